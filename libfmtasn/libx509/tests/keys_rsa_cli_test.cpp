// RSA operations against the openssl command line (pkeyutl) in a temporary
// directory: its signatures and ciphertexts verify and decrypt here, ours
// verify and decrypt there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "keys_testutil.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "suite_need.h"

using namespace keystest;

namespace {

// Both sides work on one RSA key pair: the fixture reads it into prv and pub, and the command line
// gets the file paths. Data crosses between them as files with short names in dir, written by
// put(), read by get() and named the same way in the arguments of pkeyutl().
class RSAKeysCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_NEED_PROGRAM("openssl", "openssl");
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/keys_rsa_cli_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The commands run after a cd into dir, so a relative path here would be looked up in the
        // temporary directory.
        prvFile = std::string(SUITE_TESTDATA_DIR) + "/keys_rsa2048_prv.der";
        pubFile = std::string(SUITE_TESTDATA_DIR) + "/keys_rsa2048_pub.der";
        ASSERT_GT(readAll(prv, readFixture("keys_rsa2048_prv.der")), 0);
        ASSERT_GT(readAll(pub, readFixture("keys_rsa2048_pub.der")), 0);
    }
    void TearDown() override
    {
        // TearDown() also runs when SetUp() stopped early; dir is then still empty and there is
        // nothing to remove.
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    std::string path(const char* name) const { return dir + "/" + name; }
    void put(const char* name, const Bytes& b) const
    {
        // Replaces an earlier file of that name. The stream closes on return, so the content is
        // complete before the next command reads it.
        std::ofstream f(path(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes get(const char* name) const
    {
        // A file that can't be opened gives empty Bytes, not an error.
        std::ifstream f(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Runs `openssl pkeyutl` with the arguments; true for exit status 0.
    bool pkeyutl(const std::string& args) const
    {
        // The quotes keep spaces in dir together, but a single quote inside the path would end
        // them.
        const std::string cmd = "cd '" + dir + "' && openssl pkeyutl " + args + " > /dev/null 2>&1";
        const int st = std::system(cmd.c_str());
        // A shell that could not be started (-1), a death by signal and a non-zero exit status all
        // count as failure.
        return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }

    std::string dir, prvFile, pubFile;
    RSAPrivateKey prv;
    RSAPublicKey pub;
};

const LvHashAlgo kSha256 = LV_HASH_DHF_ALGO_SHA256;

}  // namespace

TEST_F(RSAKeysCli, TheirSignaturesVerifyHere)
{
    const Bytes digest = digestOf(kSha256, Bytes{'a', 'b', 'c'});
    put("digest", digest);
    struct Case {
        const char* opts;
        bool pss;
        // Salt octets the verification is told to expect, unused for the PKCS #1 v1.5 row. The
        // maximum for a 256-octet modulus is 256 - 32 (hash) - 2 (the 01 separator and the BC
        // trailer) = 222.
        long salt;
    } cases[] = {{"", false, 0},
                 {"-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:0", true, 0},
                 {"-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:20", true, 20},
                 {"-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32", true, 32},
                 {"-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:max", true, 256 - 32 - 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opts);
        // Has to be fatal: the sig file of the previous row is still there and would be read
        // instead.
        ASSERT_TRUE(pkeyutl("-sign -inkey '" + prvFile + "' -keyform DER -in digest -out sig -pkeyopt digest:sha256 " +
                            c.opts));
        const Bytes sig = get("sig");
        const int r = c.pss ? pub.verifySignatureDigestPkcsPss(digest.data(), digest.size(), kSha256, sig.data(),
                                                               sig.size(), LV_MGF_ALGO_MGF1, kSha256, c.salt)
                            : pub.verifySignatureDigestPkcsV15(digest.data(), digest.size(), kSha256, sig.data(),
                                                               sig.size());
        EXPECT_EQ(r, 0);
    }
}

TEST_F(RSAKeysCli, OurSignaturesVerifyThere)
{
    TestRbg rbg;
    const Bytes digest = digestOf(kSha256, Bytes{'x'});
    put("digest", digest);
    // Salts are random, so signatures can't be compared with fixed octets; the command line checks
    // each with the exact salt length. All three stay below the maximum of 222.
    for (unsigned int salt : {20u, 32u, 100u}) {
        SCOPED_TRACE(salt);
        MemFile out;
        ASSERT_EQ(prv.signRsaPss(digest.data(), digest.size(), kSha256, rbg, out, LV_MGF_ALGO_MGF1, kSha256, salt), 0);
        put("sig", memFileBytes(out));
        EXPECT_TRUE(pkeyutl("-verify -pubin -inkey '" + pubFile +
                            "' -keyform DER -in digest -sigfile sig -pkeyopt digest:sha256 "
                            "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" +
                            std::to_string(salt)));
    }
    MemFile out;
    ASSERT_EQ(prv.signRsaPkcs(digest.data(), digest.size(), kSha256, rbg, out), 0);
    put("sig", memFileBytes(out));
    EXPECT_TRUE(pkeyutl("-verify -pubin -inkey '" + pubFile + "' -keyform DER -in digest -sigfile sig -pkeyopt digest:sha256"));
    Bytes bad = memFileBytes(out);
    // RSA maps different values below the modulus to different blocks, so one flipped bit can't
    // give back the expected padding and digest.
    bad[7] ^= 1;
    put("sig", bad);
    // Same command as the accepted one above, so the refusal comes from the changed octet and not
    // from the arguments.
    EXPECT_FALSE(pkeyutl("-verify -pubin -inkey '" + pubFile + "' -keyform DER -in digest -sigfile sig -pkeyopt digest:sha256"));
}

TEST_F(RSAKeysCli, CiphertextsDecryptBothWays)
{
    TestRbg rbg;
    // Ten octets fit both paddings: OAEP with SHA-256 leaves 256 - 2·32 - 2 = 190, PKCS #1 v1.5
    // leaves 256 - 11 = 245.
    const Bytes msg = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'k', 'e', 'y'};
    const Bytes label = {'l', 'a', 'b', 'e', 'l'};
    put("msg", msg);
    // pkeyutl takes the label in hex; it must spell the same octets as `label`, or OAEP decryption
    // fails.
    const std::string oaep = "-pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256 "
                             "-pkeyopt rsa_oaep_label:6c6162656c";
    // Theirs, decrypted here.
    ASSERT_TRUE(pkeyutl("-encrypt -pubin -inkey '" + pubFile + "' -keyform DER -in msg -out ct " + oaep));
    Bytes ct = get("ct");
    MemFile pt;
    ASSERT_EQ(prv.decryptRsaOaep(ct.data(), ct.size(), pt, kSha256, LV_MGF_ALGO_MGF1, kSha256, label.data(),
                                 label.size()),
              0);
    EXPECT_EQ(memFileBytes(pt), msg);
    // Without a padding option pkeyutl uses PKCS #1 v1.5.
    ASSERT_TRUE(pkeyutl("-encrypt -pubin -inkey '" + pubFile + "' -keyform DER -in msg -out ct"));
    ct = get("ct");
    ASSERT_EQ(prv.decryptRsaPkcs(ct.data(), ct.size(), pt), 0);
    EXPECT_EQ(memFileBytes(pt), msg);

    // Ours, decrypted there.
    MemFile out;
    ASSERT_EQ(pub.encryptRSAPkcsOaep(msg.data(), msg.size(), rbg, out, kSha256, LV_MGF_ALGO_MGF1, kSha256,
                                     label.data(), label.size()),
              0);
    put("ct", memFileBytes(out));
    ASSERT_TRUE(pkeyutl("-decrypt -inkey '" + prvFile + "' -keyform DER -in ct -out pt " + oaep));
    EXPECT_EQ(get("pt"), msg);
    ASSERT_EQ(pub.encryptRSAPkcsV15(msg.data(), msg.size(), rbg, out), 0);
    put("ct", memFileBytes(out));
    // The pt file of the OAEP round holds the same message, so only the exit status shows that
    // this decryption worked.
    ASSERT_TRUE(pkeyutl("-decrypt -inkey '" + prvFile + "' -keyform DER -in ct -out pt"));
    EXPECT_EQ(get("pt"), msg);
}
