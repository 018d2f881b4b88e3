// EncryptedPrivateKeyInfo under PBES2 (PBKDF2 with an HMAC, AES or triple DES
// in CBC mode), filled and opened by the PKCS#12 encryptor and decryptor, both
// ways against `openssl pkcs8 -topk8 -v2` and `openssl pkcs8 -passin`.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "asnoids.h"
#include "p12pbe.h"
#include "pkcs8.h"
#include "pkcs8_testutil.h"
#include "suite_need.h"

using namespace pkcs8test;

namespace {

// A password with characters outside ASCII: PBES2 takes its UTF-8 octets.
const wchar_t* kPassW = L"za\u017c\u00f3\u0142\u0107 pass";
// The same text as kPassW, spelled out octet by octet: U+017C becomes C5 BC, U+00F3 C3 B3, U+0142
// C5 82 and U+0107 C4 87. The two constants must change together, since openssl gets this one and
// the decryptor the wide one. The space after \x87 also ends that escape.
const char* kPassUtf8 = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 pass";

class Pkcs8Pbes2 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!suitetest::haveProgram("openssl"))
            return;
        dir = std::make_unique<TempDir>();
        // The second command rewrites the key as unencrypted PKCS#8 DER, which is the form the
        // decrypted keys are compared with.
        if (!dir->run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem && "
                      "openssl pkcs8 -topk8 -nocrypt -in rsa.pem -outform DER -out rsa.der")) {
            // A null directory is the sign SetUp looks for, so a failed run must not leave one
            // behind.
            dir.reset();
            return;
        }
        rsaDer = dir->get("rsa.der");
    }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        SUITE_NEED(dir != nullptr, "the openssl command line could not make the keys", "openssl");
        ASSERT_GT(readAll(rsa, rsaDer), 0);
    }

    // Decrypts with the PKCS#12 decryptor: the init code, then the decryption
    // code, and the key when both succeeded and the plaintext is one PrivateKeyInfo.
    std::pair<int, int> open(const EncryptedPrivateKeyInfo& enc, const std::wstring& password, Bytes& key) const
    {
        // A new decryptor for each call, so no derived key is carried from one password to the
        // next.
        PfxDecryption d;
        const int init = d.init(enc.encryptionAlgorithm, password);
        // The second number is 0 here because no decryption ran. The same 0 also reports a padding
        // failure, so callers have to look at the first number before the second.
        if (init != 1)
            return {init, 0};
        auto r = d.decryptBc(enc.encryptedData);
        // The plaintext pointer is used after this test and not before; it is dereferenced on
        // result 1.
        if (r.first != 1)
            return {init, r.first};
        PrivateKeyInfo info;
        const Bytes plain(r.second->getMemory(), r.second->getMemory() + r.second->getContentsLength());
        // The whole plaintext has to be consumed. The code -3 is made up here, with the meaning it
        // has in decryptBcWithSha1.
        if (readAll(info, plain) != static_cast<long>(plain.size()))
            return {init, -3};
        // key is assigned on success and left alone on the other paths, so after a failed call it
        // still holds what the caller had in it.
        key = encode(info);
        return {init, 1};
    }

    static std::unique_ptr<TempDir> dir;
    static Bytes rsaDer;
    PrivateKeyInfo rsa;
};

std::unique_ptr<TempDir> Pkcs8Pbes2::dir;
Bytes Pkcs8Pbes2::rsaDer;

}  // namespace

TEST_F(Pkcs8Pbes2, OpensslEncryptionsDecryptHere)
{
    // The rows vary cipher and HMAC together, so each of the four ciphers and each of the four
    // hashes appears once.
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"aes256_sha512", "-v2 aes-256-cbc -v2prf hmacWithSHA512"},
        {"aes128_sha256", "-v2 aes-128-cbc -v2prf hmacWithSHA256"},
        {"aes192_sha1", "-v2 aes-192-cbc -v2prf hmacWithSHA1"},
        {"des3_sha384", "-v2 des3 -v2prf hmacWithSHA384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = std::string("theirs_") + c.name + ".der";
        ASSERT_TRUE(dir->run(std::string("openssl pkcs8 -topk8 ") + c.options + " -iter 1000 -in rsa.pem -passout 'pass:" +
                             kPassUtf8 + "' -outform DER -out " + f));
        const Bytes der = dir->get(f);
        EncryptedPrivateKeyInfo enc;
        ASSERT_EQ(readAll(enc, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(enc), der);
        EXPECT_TRUE(enc.encryptionAlgorithm.algorithm == OID_pkcs5PBES2);
        Bytes key;
        // (1, 1) means that the parameters were accepted and that the plaintext was exactly one
        // PrivateKeyInfo.
        EXPECT_EQ(open(enc, kPassW, key), std::make_pair(1, 1));
        EXPECT_EQ(key, rsaDer);
        // A wrong password derives another key; the padding or the key fails.
        const std::pair<int, int> wrong = open(enc, L"zazolc pass", key);
        // A wrong password cannot be noticed by init, which has no plaintext to judge; it shows in
        // the second code.
        EXPECT_EQ(wrong.first, 1);
        EXPECT_TRUE(wrong.second == 0 || wrong.second == -3) << wrong.second;
        // The PKCS#12 SHA-1 decryptor does not serve PBES2.
        PrivateKeyInfo info;
        EXPECT_EQ(enc.decryptBcWithSha1(kPassUtf8, static_cast<int>(std::strlen(kPassUtf8)), info), -2);
    }
}

TEST_F(Pkcs8Pbes2, OurEncryptionsDecryptWithOpenssl)
{
    struct Case {
        const char* name;
        PfxPbes2Config::Prf prf;
        PfxPbes2Config::Algo algo;
    } cases[] = {
        {"aes256_sha512", PfxPbes2Config::HmacSha512, PfxPbes2Config::Aes256Cbc},
        {"aes128_sha256", PfxPbes2Config::HmacSha256, PfxPbes2Config::Aes128Cbc},
        {"des3_sha1", PfxPbes2Config::HmacSha1, PfxPbes2Config::DesEde3Cbc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> salt(20, 0x5A);
        // The same 16 octets are given to the triple DES row, whose block is 8 octets. That row
        // passes if the IV written is one that openssl and the decryptor can both use.
        auto iv = std::make_shared<std::vector<char>>(16, 0x33);
        PfxPbes2Encryption encryptor(PfxPbes2Config(c.prf, c.algo, 1000, iv), kPassW, salt);
        std::unique_ptr<EncryptedPrivateKeyInfo> enc = encryptor.encrypt(rsa);
        // encrypt hands over ownership of a new object; the pointer is tested before it is
        // dereferenced below.
        ASSERT_TRUE(enc);
        const std::string f = std::string("ours_") + c.name + ".der";
        dir->put(f, encode(*enc));
        // Decrypting and wrapping again are separate commands, so that the result has the same
        // form as rsaDer whatever form the first one writes.
        ASSERT_TRUE(dir->run("openssl pkcs8 -inform DER -in " + f + " -passin 'pass:" + kPassUtf8 +
                             "' -outform DER -out plain.der && openssl pkcs8 -topk8 -nocrypt -inform DER -in "
                             "plain.der -outform DER -out plain8.der"));
        EXPECT_EQ(dir->get("plain8.der"), rsaDer);
        Bytes key;
        EXPECT_EQ(open(*enc, kPassW, key), std::make_pair(1, 1));
        EXPECT_EQ(key, rsaDer);
        // openssl refuses the wrong password too.
        EXPECT_FALSE(dir->run("openssl pkcs8 -inform DER -in " + f + " -passin pass:other -outform DER -out x.der"));
    }
}

TEST_F(Pkcs8Pbes2, ParametersRefusedBeforeDeriving)
{
    // A real openssl encryption supplies the envelope; the cases replace its identifier and
    // nothing else.
    ASSERT_TRUE(dir->run(std::string("openssl pkcs8 -topk8 -v2 aes-256-cbc -iter 100 -in rsa.pem -passout 'pass:") +
                         kPassUtf8 + "' -outform DER -out base.der"));
    const Bytes base = dir->get("base.der");
    // Rebuilds the PBES2 identifier with the given salt, count and IV.
    auto withParams = [&](const Bytes& salt, const Bytes& count, const Bytes& iv, EncryptedPrivateKeyInfo& out) {
        // The result goes out through a reference because the ASSERT macros need a function that
        // returns void.
        ASSERT_GT(readAll(out, base), 0);
        // PBKDF2 parameters in order: salt, count and the HMAC identifier with NULL parameters.
        // The optional key length between count and HMAC is left out.
        const Bytes kdf = tlv(0x30, cat({encode(OID_pBKDF2),
                                         tlv(0x30, cat({tlv(0x04, salt), tlv(0x02, count),
                                                        tlv(0x30, cat({encode(OID_HMAC_WITH_SHA256), {0x05, 0x00}}))}))}));
        const Bytes scheme = tlv(0x30, cat({encode(OID_AES256_CBC), tlv(0x04, iv)}));
        ASNany p(TAG_ANY);
        const Bytes params = tlv(0x30, cat({kdf, scheme}));
        ASSERT_GT(readAll(p, params), 0);
        ASSERT_TRUE(out.encryptionAlgorithm.build(OID_pkcs5PBES2, &p));
    };
    // The IV is one AES block, 16 octets; the two bad IVs sit below and just above that size.
    const Bytes salt(8, 0x01), iv(16, 0x02);
    // The count octets are the contents of an INTEGER: 64 is 100, and 00 98 96 81 is 10,000,001,
    // one above the limit, with a zero in front because 98 alone would make it negative.
    struct Case {
        const char* name;
        Bytes salt, count, iv;
        int init;
    } cases[] = {
        {"well formed", salt, {0x64}, iv, 1},
        {"empty salt", Bytes(), {0x64}, iv, -2},
        {"count above 10,000,000", salt, {0x00, 0x98, 0x96, 0x81}, iv, -2},
        {"IV of 8 octets for AES", salt, {0x64}, Bytes(8, 0x02), -2},
        {"IV of 17 octets", salt, {0x64}, Bytes(17, 0x02), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo enc;
        withParams(c.salt, c.count, c.iv, enc);
        PfxDecryption d;
        // The test stops at init. Even the well-formed row could not be decrypted, because its
        // salt and IV are not those the data was encrypted with.
        EXPECT_EQ(d.init(enc.encryptionAlgorithm, kPassW), c.init);
    }
}

// The password as octets: PBES2 derives from them as they are, so octets that
// are no UTF-8 open what openssl encrypted under the same octets; the PKCS#12
// scheme needs text, so there only UTF-8 octets are a password.
TEST_F(Pkcs8Pbes2, PasswordOctetsAsGiven)
{
    // Several ways of not being UTF-8: FF occurs in no UTF-8 text, C0 80 is an overlong zero, ED
    // A0 80 encodes a surrogate, and E9 at the end begins a sequence that does not follow.
    const std::string notUtf8 = "\xFF\xC0\x80 pw \xED\xA0\x80\xE9";
    struct Case {
        const char* name;
        const char* options;
        std::string password;
        int init;  // of the octet form
        bool text;  // the password is UTF-8 text, so the text form opens it too
    } cases[] = {
        {"PBES2, octets that are no UTF-8", "-v2 aes-256-cbc -v2prf hmacWithSHA256", notUtf8, 1, false},
        {"PBES2, octets of UTF-8 text", "-v2 aes-128-cbc -v2prf hmacWithSHA1", kPassUtf8, 1, true},
        {"PKCS#12 scheme, octets of UTF-8 text", "-v1 PBE-SHA1-3DES", kPassUtf8, 1, true},
        {"PKCS#12 scheme, octets that are no UTF-8", "-v1 PBE-SHA1-3DES", notUtf8, -2, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names get the same number, because the first is complete before n++ runs in the
        // second: pw0.bin goes with octets0.der.
        const std::string pw = "pw" + std::to_string(n) + ".bin", f = "octets" + std::to_string(n++) + ".der";
        // The password reaches openssl through a file, so octets that are not text need no quoting
        // and do not pass through the command line. openssl takes the first line of such a file,
        // so the password must not hold a newline.
        dir->put(pw, Bytes(c.password.begin(), c.password.end()));
        ASSERT_TRUE(dir->run(std::string("openssl pkcs8 -topk8 ") + c.options + " -iter 500 -in rsa.pem -passout file:" +
                             pw + " -outform DER -out " + f));
        const Bytes der = dir->get(f);
        EncryptedPrivateKeyInfo enc;
        ASSERT_EQ(readAll(enc, der), static_cast<long>(der.size()));
        // Octets in a vector select the init overload that takes them as given; the wide string in
        // open selects the text form.
        const std::vector<unsigned char> octets(c.password.begin(), c.password.end());
        PfxDecryption d;
        ASSERT_EQ(d.init(enc.encryptionAlgorithm, octets), c.init);
        // The refused row ends at init and has nothing to decrypt.
        if (c.init == 1) {
            auto r = d.decryptBc(enc.encryptedData);
            ASSERT_EQ(r.first, 1);
            PrivateKeyInfo info;
            const Bytes plain(r.second->getMemory(), r.second->getMemory() + r.second->getContentsLength());
            ASSERT_EQ(readAll(info, plain), static_cast<long>(plain.size()));
            EXPECT_EQ(encode(info), rsaDer);
            // One octet more is another password.
            std::vector<unsigned char> other = octets;
            // An ASCII octet is added, so a password that was UTF-8 stays UTF-8. The PKCS#12 row
            // therefore still gets past init and fails later, as a wrong password.
            other.push_back(0x21);
            PfxDecryption wrong;
            ASSERT_EQ(wrong.init(enc.encryptionAlgorithm, other), 1);
            auto w = wrong.decryptBc(enc.encryptedData);
            // A wrong key can leave padding that happens to be valid, so result 1 is allowed as
            // long as the plaintext differs. The code is tested first, which keeps the pointer
            // from being used after a failure.
            EXPECT_FALSE(w.first == 1 && Bytes(w.second->getMemory(), w.second->getMemory() +
                                                                          w.second->getContentsLength()) == plain);
        }
        if (c.text) {
            Bytes key;
            // kPassW fits because the rows marked as text use kPassUtf8, which is the same text.
            EXPECT_EQ(open(enc, kPassW, key), std::make_pair(1, 1));
            EXPECT_EQ(key, rsaDer);
        }
    }
}
