// The C interface moves what the background downloads left in their cache
// directories into the context's databases at the start of its message,
// signature, time-stamp, verification and PDF operations: a certificate file
// written into a registered directory is taken by the next such call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>

#include "dbconfig.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/net/netthreads.h"
#include "signcert.h"
#include "src/api/core/crlapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/seals/sealapi_int.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;

// Binary mode matters, since DER compared by length would break under newline translation. A path
// that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each test gets its own scratch directory, file database and registered cache directory. The
// registry belongs to the whole process, so what SetUp adds to it TearDown must take out again.
class CacheAtEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
                                        " -keyout u.key -out u.pem -subj '/C=PL/CN=Cached User' -days 30"
                                        " -set_serial 1"));
        // These reuse the key and subject of the first certificate and differ in serial, so a
        // lookup by issuer and serial tells them apart. Serial 2 becomes the user's certificate
        // and 3 to 8 are dropped into the cache.
        for (int n = 2; n <= 8; ++n)
            ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -key u.key -subj '/C=PL/CN=Cached User' -days 30"
                                            " -set_serial " + std::to_string(n) + " -outform DER -out c" +
                                            std::to_string(n) + ".der"));
        fs::create_directories(dir.file("db"));
        config.setAttr("dbtype", "morvelan");
        config.setAttr("db", (dir.file("db") + "/").c_str());
        net.ctx.dbManager.init(&config);
        ASSERT_EQ(net.ctx.dbManager.createDb(), 1);
        cacheDir = makeCachePath(dir.file("db").c_str(), "http://srv/c", SU_CRT);
        // The directory must exist before drop() writes into it.
        ASSERT_TRUE(prepareAndLockCacheDirectory(cacheDir.c_str()));
        NetGlobalCache& g = NetGlobalCache::getInstance();
        // Worker threads share this registry, so it is changed under its mutex. Without the insert
        // the move would pass the directory by.
        std::lock_guard<std::recursive_mutex> lock(g.mutex);
        g.certDirs.insert(cacheDir);
    }
    void TearDown() override
    {
        {
            NetGlobalCache& g = NetGlobalCache::getInstance();
            std::lock_guard<std::recursive_mutex> lock(g.mutex);
            g.certDirs.clear();
        }
        net.ctx.dbManager.deinit();
    }
    // The certificate of serial n as the background thread leaves it.
    std::string drop(int n)
    {
        // The name follows the worker's pattern of a padded hex number, an underscore and a
        // counter: serial 3 gives 0x00000003_1.crt.
        const std::string file = cacheDir + "/" + getAddrTxt(n) + "_1.crt";
        suitetest::writeFile(file, slurp(dir.file("c" + std::to_string(n) + ".der")));
        return file;
    }
    // Decodes the fixture file for its issuer and serial, then asks the database for that pair. A
    // file that does not decode in full counts as not stored.
    bool stored(int n)
    {
        const std::string der = slurp(dir.file("c" + std::to_string(n) + ".der"));
        SignedCertificate c;
        if (c.readFromBuff(der.data(), static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
            return false;
        SignedCertificate got;
        return net.ctx.certManager.find(got, c.tbsCertificate.issuer, c.tbsCertificate.serialNumber, false) == 0;
    }

    // Members are destroyed in reverse order, so the context goes before the configuration it was
    // given, and the directory holding the database goes last.
    suitetest::ScratchDir dir;
    DbConfig config;
    nettest::NetContext net;
    std::string cacheDir;
};

TEST_F(CacheAtEntry, EveryOperationTakesTheCacheFirst)
{
    MRVctx* ctx = &net.ctx;
    // The fixture performs no login, so the flag is set by hand.
    ctx->authDone = 1;
    const std::string u = slurp(dir.file("c2.der"));
    SignedCertificate user;
    ASSERT_EQ(static_cast<long>(u.size()), user.readFromBuff(u.data(), static_cast<long>(u.size()), 0));
    // A heap copy, because the fixture's context outlives the local `user`.
    ctx->userCert = new SignedCertificate(user);
    SignedCertRevList crl;
    char* der = nullptr;
    int len = 0;
    long verified = 0, present = 0, status = 0;
    bool expired = false;
    // The operations' own results do not matter here (most fail for want of
    // a CRL or a seal service); the move happens before them.
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"mrvGetVerifiedCrlAPI", [&] { mrvGetVerifiedCrlAPI(ctx, &user, &der, &len); }},
        {"mrvGetVerifiedCrlForIssuerAPI",
         [&] { mrvGetVerifiedCrlForIssuerAPI(ctx, &user.tbsCertificate.issuer, 0, &der, &len); }},
        {"mrvVerifyCrlAPI", [&] { mrvVerifyCrlAPI(ctx, &crl, &verified, &expired); }},
        {"mrvUserSgnCrtStatusAPI", [&] { mrvUserSgnCrtStatusAPI(ctx, &present, &status); }},
        {"mrvTimestampSealAPI",
         [&] { mrvTimestampSealAPI(ctx, dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()); }},
        {"mrvSignSealAPI",
         [&] {
             mrvSignSealAPI(ctx, dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str(), "PADES", "ENVELOPED",
                            "BES", nullptr);
         }},
    };
    // Six cases use up serials 3 to 8, the last one SetUp makes. Another case needs a higher limit
    // in that loop.
    int n = 3;
    for (const Case& c : cases) {
        const std::string file = drop(n);
        // A serial that was already stored would prove nothing, hence a fresh one for each case.
        ASSERT_FALSE(stored(n)) << c.name;
        c.call();
        EXPECT_FALSE(fs::exists(file)) << c.name << " left the cached file";
        EXPECT_TRUE(stored(n)) << c.name << " did not store the cached certificate";
        // The CRL calls share this output pointer. Resetting it keeps a later case that leaves it
        // alone from causing a second delete.
        delete[] der;
        der = nullptr;
        ++n;
    }
}

TEST_F(CacheAtEntry, ARefusedCallMovesNothing)
{
    // A call refused for its arguments does no work, the move included.
    const std::string file = drop(8);
    // Null paths are turned down with code 20 before the move, so the file has to stay and the
    // database has to lack serial 8.
    EXPECT_EQ(20, mrvTimestampSealAPI(&net.ctx, nullptr, nullptr));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(stored(8));
}

}  // namespace
