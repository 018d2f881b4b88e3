// The iteration limit of password-based key derivation and the remembered MAC
// check: files of the openssl command line with counts above the default limit
// are refused before any derivation and read once the caller raises the limit,
// writers refuse counts above it, and a PKCS#12 object derives its MAC key once
// per password and contents.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "ZirizException.h"
#include "pfx_testutil.h"

using pfxt::Bytes;
using pfxt::hex;
using suitetest::ScratchDir;

namespace {

const std::wstring kPassword = L"limit";
const char* const kCount = "2000001";  // one above the default limit

// Restores the iteration limit however a test leaves.
struct LimitGuard {
    unsigned long saved = pbeMaxIterations();
    ~LimitGuard() { setPbeMaxIterations(saved); }
};

class PbeLimit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new ScratchDir();
        material = new pfxt::Material();
        if (!pfxt::makeMaterial(*dir, *material))
            return;
        const std::string pass = " -passout pass:limit -iter ";
        const std::string v1 = "openssl pkcs8 -topk8 -in ec.key -v1 PBE-SHA1-3DES -outform DER";
        const std::string v2 = "openssl pkcs8 -topk8 -in ec.key -v2 aes-128-cbc -v2prf hmacWithSHA1 -outform DER";
        // The keys come with the count above the default limit and with a small
        // one, which a lowered limit refuses and which is quick to open.
        material->ok =
            suitetest::run(*dir, "openssl pkcs12 -export -in ec.pem -inkey ec.key -keypbe NONE -certpbe NONE" +
                                     pass + kCount + " -out mac.p12") &&
            suitetest::run(*dir, v1 + pass + kCount + " -out pbes1_big.p8") &&
            suitetest::run(*dir, v2 + pass + kCount + " -out pbes2_big.p8") &&
            suitetest::run(*dir, v1 + pass + "4096 -out pbes1.p8") &&
            suitetest::run(*dir, v2 + pass + "4096 -out pbes2.p8");
    }
    static void TearDownTestSuite()
    {
        delete material;
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(material->ok); }

    // A file of ours with the EC key and certificate, 2048 iterations everywhere.
    static Bytes ourFile()
    {
        PrivateKeyInfo key;
        SignedCertificate cert;
        EXPECT_GT(pfxt::readDer(key, material->ec.pkcs8), 0);
        EXPECT_GT(pfxt::readDer(cert, material->ec.certDer), 0);
        Pfx pfx;
        pfx.init();
        EXPECT_EQ(pfx.update(&key), 1);
        EXPECT_EQ(pfx.update(&cert), 1);
        EXPECT_EQ(pfx.final(LV_BC_ALGO_TDES, kPassword, "seed", 4), 1);
        return pfxt::der(pfx);
    }

    static ScratchDir* dir;
    static pfxt::Material* material;
};

ScratchDir* PbeLimit::dir = nullptr;
pfxt::Material* PbeLimit::material = nullptr;

// A MAC count above the limit: refused with -2 before any derivation, however
// the file is asked; read whole once the caller allows the count.
TEST_F(PbeLimit, OpensslFileWithMacCountAboveTheLimit)
{
    LimitGuard guard;
    const Bytes file = suitetest::readFile(dir->file("mac.p12"));
    Pfx pfx;
    ASSERT_EQ(pfxt::readDer(pfx, file), static_cast<long>(file.size()));
    ASSERT_EQ(pfx.macData.iterations, 2000001ull);

    EXPECT_EQ(pfx.checkMac(kPassword), -2);
    EXPECT_FALSE(pfx.verifyPassword(kPassword));
    pfxt::Read refused;
    refused.from(pfx, kPassword);
    EXPECT_EQ(refused.result, -2);
    EXPECT_EQ(refused.keys.GetCount() + refused.certs.GetCount(), 0);
    EXPECT_EQ(pfx.getMacDerivationCount(), 0ul);

    setPbeMaxIterations(2000001);
    EXPECT_TRUE(pfx.verifyPassword(kPassword));
    pfxt::Read r;
    r.from(pfx, kPassword);
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.keys.GetCount(), 1);
    EXPECT_EQ(hex(pfxt::bareKey(*r.keys.GetAt(r.keys.GetHeadPosition()))), hex(material->ec.pkcs8));
    ASSERT_EQ(r.certs.GetCount(), 1);
    EXPECT_EQ(pfx.getMacDerivationCount(), 1ul);

    // Lowered again, the remembered outcome does not let the count through.
    setPbeMaxIterations(2000000);
    EXPECT_EQ(pfx.checkMac(kPassword), -2);
}

// PKCS#8 keys of the openssl command line under PBES1 and PBES2 (PBKDF2): every
// reader refuses a count above the limit, the default one or a lowered one,
// with its code for refused parameters, and opens the key once the limit
// allows the count.
TEST_F(PbeLimit, OpensslKeysWithCountsAboveTheLimit)
{
    LimitGuard guard;
    const std::vector<char> bmp = detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(kPassword);
    // The reader's code and, when it opened the key, its DER.
    using Reader = std::function<int(const EncryptedPrivateKeyInfo&, Bytes&)>;
    const Reader pkcs8Reader = [&](const EncryptedPrivateKeyInfo& enc, Bytes& key) {
        PrivateKeyInfo info;
        const int r = enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), info);
        if (r == 1)
            key = pfxt::bareKey(info);
        return r;
    };
    const Reader pkcs12Reader = [](const EncryptedPrivateKeyInfo& enc, Bytes& key) {
        PfxDecryption d;
        const int r = d.init(enc.encryptionAlgorithm, kPassword);
        if (r != 1)
            return r;
        auto plain = d.decryptBc(enc.encryptedData);
        if (plain.first != 1)
            return plain.first;
        PrivateKeyInfo info;
        const Bytes octets = pfxt::octets(*plain.second);
        if (pfxt::readDer(info, octets) != static_cast<long>(octets.size()))
            return -99;
        key = pfxt::bareKey(info);
        return 1;
    };
    struct Case {
        const char* name;
        const char* scheme;  // the files <scheme>_big.p8 and <scheme>.p8
        Reader read;
    } cases[] = {
        {"PBES1, PKCS#8 decryption", "pbes1", pkcs8Reader},
        {"PBES1, PKCS#12 decryptor", "pbes1", pkcs12Reader},
        {"PBES2 with PBKDF2, PKCS#12 decryptor", "pbes2", pkcs12Reader},
    };
    auto load = [](const std::string& name, EncryptedPrivateKeyInfo& enc) {
        const Bytes der = suitetest::readFile(dir->file(name));
        ASSERT_FALSE(der.empty());
        ASSERT_EQ(pfxt::readDer(enc, der), static_cast<long>(der.size()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo big, small;
        load(std::string(c.scheme) + "_big.p8", big);
        load(std::string(c.scheme) + ".p8", small);
        Bytes key;
        setPbeMaxIterations(PBE_DEFAULT_MAX_ITERATIONS);
        EXPECT_EQ(c.read(big, key), -2);
        setPbeMaxIterations(4095);
        EXPECT_EQ(c.read(small, key), -2);
        EXPECT_TRUE(key.empty());
        setPbeMaxIterations(4096);
        EXPECT_EQ(c.read(small, key), 1);
        EXPECT_EQ(hex(key), hex(material->ec.pkcs8));
    }
}

// Writers refuse a count above the limit with their usual failure, so that
// nothing is written that the readers under the same limit refuse; at the
// limit they write.
TEST_F(PbeLimit, WritersRefuseCountsAboveTheLimit)
{
    LimitGuard guard;
    PrivateKeyInfo key;
    ASSERT_GT(pfxt::readDer(key, material->ec.pkcs8), 0);
    const std::vector<char> bmp = detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(kPassword);
    const int n = 2048;
    auto iv = std::make_shared<std::vector<char>>(16, 'i');
    // True when the writer wrote, false when it refused as documented.
    struct Case {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"PKCS#8 PBES1",
         [&] {
             EncryptedPrivateKeyInfo enc;
             return enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), static_cast<int>(bmp.size()), "saltsalt",
                                          8, n, key) == 1;
         }},
        {"PKCS#12 PBES1 encryptor",
         [&] {
             std::vector<char> salt(20, 's');
             PfxPbes1Encryption enc(PfxPbes1Config(n, PfxPbes1Config::TripleDes), kPassword, salt);
             return enc.encrypt(key) != nullptr;
         }},
        {"PKCS#12 PBES2 encryptor",
         [&] {
             std::vector<char> salt(20, 's');
             PfxPbes2Encryption enc(PfxPbes2Config(PfxPbes2Config::HmacSha256, PfxPbes2Config::Aes128Cbc, n, iv),
                                    kPassword, salt);
             try {
                 return enc.encrypt(key) != nullptr;
             } catch (const std::runtime_error&) {
                 return false;
             }
         }},
        {"PKCS#12 MAC",
         [&] {
             std::vector<char> salt(16, 's');
             PfxMacHandler mac(PfxMacConfig(n, PfxMacConfig::Sha256), kPassword, salt);
             ASNoctstr content(0);
             content.build("data", 4);
             try {
                 return mac.computeMac(content) != nullptr;
             } catch (const ZirizException&) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPbeMaxIterations(n - 1);
        EXPECT_FALSE(c.write());
        setPbeMaxIterations(n);
        EXPECT_TRUE(c.write());
    }
}

// verifyPassword and getContents derive the MAC key once for one password; a
// different password derives again, and so does a changed or newly read file.
TEST_F(PbeLimit, MacKeyDerivedOncePerPasswordAndContents)
{
    const Bytes file = ourFile();
    Pfx pfx;
    ASSERT_EQ(pfxt::readDer(pfx, file), static_cast<long>(file.size()));
    EXPECT_EQ(pfx.getMacDerivationCount(), 0ul);

    EXPECT_FALSE(pfx.verifyPassword(L"wrong"));
    EXPECT_EQ(pfx.getMacDerivationCount(), 1ul);
    EXPECT_TRUE(pfx.verifyPassword(kPassword));
    EXPECT_EQ(pfx.getMacDerivationCount(), 2ul);
    pfxt::Read r;
    r.from(pfx, kPassword);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.keys.GetCount(), 1);
    EXPECT_EQ(r.certs.GetCount(), 1);
    EXPECT_EQ(pfx.checkMac(kPassword), 1);
    EXPECT_EQ(pfx.getMacDerivationCount(), 2ul);

    // Back to the wrong password: it is not the remembered one.
    pfxt::Read wrong;
    wrong.from(pfx, L"wrong");
    EXPECT_EQ(wrong.result, 0);
    EXPECT_EQ(wrong.keys.GetCount() + wrong.certs.GetCount(), 0);
    EXPECT_EQ(pfx.getMacDerivationCount(), 3ul);
    EXPECT_TRUE(pfx.verifyPassword(kPassword));
    EXPECT_EQ(pfx.getMacDerivationCount(), 4ul);

    // A field of the MAC changed in place: another file, checked again.
    const Bytes salt = pfxt::octets(pfx.macData.macSalt);
    pfx.macData.macSalt.build("0123456789abcdef", 16);
    EXPECT_FALSE(pfx.verifyPassword(kPassword));
    EXPECT_EQ(pfx.getMacDerivationCount(), 5ul);
    pfx.macData.macSalt.build(reinterpret_cast<const char*>(salt.data()), salt.size());
    EXPECT_TRUE(pfx.verifyPassword(kPassword));
    EXPECT_EQ(pfx.getMacDerivationCount(), 6ul);

    // A new read of the same octets forgets the outcome.
    ASSERT_EQ(pfxt::readDer(pfx, file), static_cast<long>(file.size()));
    EXPECT_TRUE(pfx.verifyPassword(kPassword));
    EXPECT_EQ(pfx.getMacDerivationCount(), 7ul);

    // So does a rebuild, under another password.
    PrivateKeyInfo key;
    ASSERT_GT(pfxt::readDer(key, material->ec.pkcs8), 0);
    ASSERT_EQ(pfx.init(), 1);
    ASSERT_EQ(pfx.update(&key), 1);
    ASSERT_EQ(pfx.final(LV_BC_ALGO_TDES, L"other", "seed", 4), 1);
    EXPECT_FALSE(pfx.verifyPassword(kPassword));
    EXPECT_TRUE(pfx.verifyPassword(L"other"));
    EXPECT_EQ(pfx.getMacDerivationCount(), 9ul);
}

}  // namespace
