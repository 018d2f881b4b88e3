// EncryptedPrivateKeyInfo under the PKCS#12 SHA-1 schemes, both ways against
// the openssl command line (`pkcs8 -topk8 -v1`, `pkcs8 -passin`), and its
// refusals: wrong passwords, tampered data and parameters out of range.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "ZirizException.h"
#include "asnbool.h"
#include "asnoids.h"
#include "pbesha1.h"
#include "pkcs8.h"
#include "pkcs8_testutil.h"
#include "suite_need.h"

using namespace pkcs8test;

namespace {

// The password holds a space, so the shell commands below put it in single quotes.
const char* kPass = "s3cret pass";
// openssl 3 keeps RC2 in its legacy provider.
const char* kProviders = "-provider legacy -provider default";

// Each row drives one round in the tests that loop over the schemes. openssl is told the scheme by
// opensslName, while encryptBcWithSha1 picks it from the cipher together with keyLength, which
// counts octets: RC2 with 5 is the 40-bit scheme, RC2 with 16 the 128-bit one. A new row needs
// these fields to agree.
struct Scheme {
    const char* name;
    const char* opensslName;
    LvBcAlgo cipher;
    int keyLength;
    bool decryptsHere;  // decryptBcWithSha1 serves it
};

// The last row is one-way: encryptBcWithSha1 returns 1 for 128-bit RC2, while decryptBcWithSha1
// answers -2 for the same scheme.
const Scheme kSchemes[] = {
    {"tdes", "PBE-SHA1-3DES", LV_BC_ALGO_TDES, 24, true},
    {"rc2_40", "PBE-SHA1-RC2-40", LV_BC_ALGO_RC2, 5, true},
    {"rc2_128", "PBE-SHA1-RC2-128", LV_BC_ALGO_RC2, 16, false},
};

class Pkcs8Pbes1 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaving early keeps dir null, and that null is how SetUp learns that there are no keys
        // to test with.
        if (!suitetest::haveProgram("openssl"))
            return;
        dir = std::make_unique<TempDir>();
        // The commands are joined with &&, so one failure fails the whole run. Both keys end as
        // unencrypted PKCS#8 DER, the form in which the tests compare decrypted keys octet by
        // octet.
        if (!dir->run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem && "
                      "openssl pkcs8 -topk8 -nocrypt -in rsa.pem -outform DER -out rsa.der && "
                      "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem && "
                      "openssl pkcs8 -topk8 -nocrypt -in ec.pem -outform DER -out ec.der")) {
            // SetUp looks at dir and not at the key bytes, so a half-finished set-up has to give
            // the directory up.
            dir.reset();
            return;
        }
        rsaDer = dir->get("rsa.der");
        ecDer = dir->get("ec.der");
    }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        // This has to come before the reads: with a null dir both rsaDer and ecDer are still
        // empty.
        SUITE_NEED(dir != nullptr, "the openssl command line could not make the keys", "openssl");
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // rsa and ec without checking them again.
        ASSERT_GT(readAll(rsa, rsaDer), 0);
        ASSERT_GT(readAll(ec, ecDer), 0);
    }

    // Our encryption decrypted by openssl and written again as its own
    // PrivateKeyInfo; empty when openssl refuses it.
    Bytes opensslDecrypts(const EncryptedPrivateKeyInfo& enc) const
    {
        dir->put("ours.der", encode(enc));
        // A plain.der left by an earlier call is deleted first, so what is read at the end was
        // written by this run.
        std::remove(dir->path("plain.der").c_str());
        // The first command takes the encryption off, the second writes the key with the options
        // SetUpTestSuite used for rsa.der and ec.der. Without that second step the output need not
        // have the same form, and comparing octets would mean nothing.
        if (!dir->run(std::string("openssl pkcs8 ") + kProviders + " -inform DER -in ours.der -passin 'pass:" +
                      kPass + "' -outform DER -out key.der && openssl pkcs8 -topk8 -nocrypt -inform DER -in key.der "
                              "-outform DER -out plain.der"))
            return Bytes();
        return dir->get("plain.der");
    }

    static std::unique_ptr<TempDir> dir;
    static Bytes rsaDer, ecDer;
    PrivateKeyInfo rsa, ec;
    // A BMPString has two octets for each character, and for ASCII text one of them is zero. The
    // password therefore travels as pointer and size; a length taken up to the first zero octet
    // would be wrong.
    const std::string bmp = bmpPassword(kPass);
    // Eight octets; EncryptionRefusals passes that 8 as a literal, so a salt of another length has
    // to be changed there too.
    const std::string salt = std::string("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
};

std::unique_ptr<TempDir> Pkcs8Pbes1::dir;
Bytes Pkcs8Pbes1::rsaDer, Pkcs8Pbes1::ecDer;

// The results the tests expect: 1 for a decrypted key, 0 when the ciphertext length or the padding
// is wrong, -1 for parameters that do not parse, -2 for a scheme or a parameter value that is not
// served, -3 when the padding holds but the plaintext is not exactly one PrivateKeyInfo.
int decrypt(const EncryptedPrivateKeyInfo& enc, const std::string& password, PrivateKeyInfo& out)
{
    return enc.decryptBcWithSha1(password.data(), static_cast<int>(password.size()), out);
}

}  // namespace

TEST_F(Pkcs8Pbes1, OpensslEncryptionsDecryptHere)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.name);
        const std::string f = std::string("theirs_") + s.name + ".der";
        ASSERT_TRUE(dir->run(std::string("openssl pkcs8 ") + kProviders + " -topk8 -v1 " + s.opensslName +
                             " -iter 2048 -in rsa.pem -passout 'pass:" + kPass + "' -outform DER -out " + f));
        EncryptedPrivateKeyInfo enc;
        const Bytes der = dir->get(f);
        // readAll returns the number of octets read, so equality with the file size also shows
        // that nothing was left over.
        ASSERT_EQ(readAll(enc, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(enc), der);
        PrivateKeyInfo plain;
        if (!s.decryptsHere) {
            // The envelope of an unserved scheme still reads and re-encodes; the refusal comes
            // from the decryption. The checks after this need a decrypted key, hence the continue.
            EXPECT_EQ(decrypt(enc, bmp, plain), -2);
            continue;
        }
        ASSERT_EQ(decrypt(enc, bmp, plain), 1);
        EXPECT_EQ(encode(plain), rsaDer);
        // A wrong password nearly always breaks the padding; when the padding
        // happens to hold, the plaintext is no PrivateKeyInfo.
        const int wrong = decrypt(enc, bmpPassword("s3cret pasS"), plain);
        EXPECT_TRUE(wrong == 0 || wrong == -3) << wrong;
        // The password without its BMPString form is another password.
        const int ascii = decrypt(enc, kPass, plain);
        EXPECT_TRUE(ascii == 0 || ascii == -3) << ascii;
    }
}

TEST_F(Pkcs8Pbes1, OurEncryptionsDecryptWithOpenssl)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.name);
        EncryptedPrivateKeyInfo enc;
        // This holds for all three rows, including the one that cannot be decrypted here; for that
        // row openssl is the judge of the ciphertext.
        ASSERT_EQ(enc.encryptBcWithSha1(s.cipher, s.keyLength, bmp.data(), static_cast<int>(bmp.size()),
                                        salt.data(), static_cast<int>(salt.size()), 2048, rsa),
                  1);
        EXPECT_EQ(opensslDecrypts(enc), rsaDer);
        // The identifier written: the scheme and { salt, 2048 }.
        PbeParameters params;
        // The parameters are held as an untyped element, so they are parsed into PbeParameters
        // before salt and count can be compared.
        ASSERT_EQ(params.readAny(&enc.encryptionAlgorithm.parameters), 1);
        EXPECT_EQ(std::string(params.salt.getMemory(), params.salt.getContentsLength()), salt);
        EXPECT_TRUE(params.iterations == 2048);
        PrivateKeyInfo back;
        EXPECT_EQ(decrypt(enc, bmp, back), s.decryptsHere ? 1 : -2);
        if (s.decryptsHere) {
            EXPECT_EQ(encode(back), rsaDer);
        }
    }
    // The short form takes 24 octets for triple DES and 5 for RC2.
    EncryptedPrivateKeyInfo shortTdes, shortRc2;
    ASSERT_EQ(shortTdes.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                          static_cast<int>(salt.size()), 1, ec),
              1);
    // The identifier is what tells the chosen key length apart: 5 octets of RC2 must be announced
    // as the 40-bit scheme, or openssl would derive a key of another size.
    EXPECT_TRUE(shortTdes.encryptionAlgorithm.algorithm == OID_pbeWithSHAAnd3_KeyTripleDES_CBC);
    EXPECT_EQ(opensslDecrypts(shortTdes), ecDer);
    ASSERT_EQ(shortRc2.encryptBcWithSha1(LV_BC_ALGO_RC2, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                         static_cast<int>(salt.size()), 1, ec),
              1);
    EXPECT_TRUE(shortRc2.encryptionAlgorithm.algorithm == OID_pbeWithSHAAnd40BitRC2_CBC);
    EXPECT_EQ(opensslDecrypts(shortRc2), ecDer);
}

TEST_F(Pkcs8Pbes1, TypedKeysEncryptAndDecrypt)
{
    RSAPrivateKey rsaKey;
    // The getters of PrivateKeyInfo return 0 for success, whereas encryptBcWithSha1 and
    // decryptBcWithSha1 return 1. Both conventions meet in this test.
    ASSERT_EQ(rsa.getRSA(rsaKey), 0);
    EncryptedPrivateKeyInfo enc;
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 100, rsaKey),
              1);
    // The typed overload wraps the key itself; equality with rsaDer shows that the envelope it
    // makes matches the one openssl writes.
    EXPECT_EQ(opensslDecrypts(enc), rsaDer);
    RSAPrivateKey rsaBack;
    ASSERT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), rsaBack), 1);
    EXPECT_TRUE(rsaBack == rsaKey);
    // Not an EC key, nor a DSA key.
    ECPrivateKey ecWrong;
    DSAPrivateKey dsaWrong;
    // The code for a key of another type depends on the overload: over this RSA key the EC form
    // answers -3 and the DSA form -2, and further down the RSA form answers -2 over an EC key.
    EXPECT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), ecWrong), -3);
    EXPECT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), dsaWrong), -2);

    ECPrivateKey ecKey;
    ASSERT_EQ(ec.getECDSA(ecKey), 0);
    // The same enc is filled again; each encryption replaces the identifier and the data of the
    // one before.
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_RC2, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 100, ecKey),
              1);
    EXPECT_EQ(opensslDecrypts(enc), ecDer);
    ECPrivateKey ecBack;
    ASSERT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), ecBack), 1);
    EXPECT_TRUE(ecBack.privateKey == ecKey.privateKey);
    EXPECT_TRUE(ecBack.hasParameters);
    EXPECT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), rsaBack), -2);

    // DSA travels as the whole key under NULL parameters.
    DSAPrivateKey dsaKey;
    // SEQUENCE of 18 octets (0x12), six INTEGERs of three octets each: version 0, p = 23, q = 11,
    // g = 4, y = 18, x = 3. The numbers fit together, as 4^3 = 64 = 2 * 23 + 18.
    const Bytes small = unhex("3012 020100 020117 02010B 020104 020112 020103");
    ASSERT_GT(readAll(dsaKey, small), 0);
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 100, dsaKey),
              1);
    DSAPrivateKey dsaBack;
    ASSERT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), dsaBack), 1);
    EXPECT_EQ(encode(dsaBack), small);
    // The RFC 5208 form (x under Dss-Parms) is not the typed form.
    PrivateKeyInfo rfc;
    ASSERT_TRUE(rfc.buildDSA(dsaKey));
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 100, rfc),
              1);
    EXPECT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), dsaBack), -3);
    // A version other than 0 is refused by the typed forms.
    PrivateKeyInfo v1;
    ASSERT_TRUE(v1.buildRSA(rsaKey));
    // The version is changed after buildRSA, so the key inside is still a good one and the version
    // alone causes the refusal.
    v1.version = 1ULL;
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 100, v1),
              1);
    EXPECT_EQ(enc.decryptBcWithSha1(bmp.data(), static_cast<int>(bmp.size()), rsaBack), -2);
}

TEST_F(Pkcs8Pbes1, WrongPasswordAndTamperedData)
{
    EncryptedPrivateKeyInfo enc;
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 10, rsa),
              1);
    // Each case reads its own envelope from these octets, so one case's damage does not carry over
    // to the next.
    const Bytes good = encode(enc);
    PrivateKeyInfo out;
    const int wrong = decrypt(enc, bmpPassword("other"), out);
    EXPECT_TRUE(wrong == 0 || wrong == -3) << wrong;
    // An empty password is not turned away as an argument; it derives a key like another wrong
    // password and fails at the same places.
    const int none = enc.decryptBcWithSha1("", 0, out);
    EXPECT_TRUE(none == 0 || none == -3) << none;

    // In CBC mode with padding this is a multiple of the 8-octet block. That is why n - 1 must
    // fail on length alone, while n - 8 is still whole blocks and fails on the padding or, if the
    // padding happens to hold, on the shortened key.
    const long n = enc.encryptedData.getContentsLength();
    // Flipping a ciphertext octet in CBC mode garbles its own plaintext block and flips the same
    // bit in the block after it. The position therefore decides the result: header, key numbers or
    // padding.
    struct Case {
        const char* name;
        long flip;     // octet of encryptedData to flip, -1 none
        long newSize;  // encryptedData cut to this length, -1 unchanged
        bool exact;    // the result must be `code`; otherwise 0 or -3
        int code;
    } cases[] = {
        // A flipped first block garbles the DER header; the padding holds.
        {"first octet flipped", 0, -1, true, -3},
        // PBES1 has no integrity check: a flip inside the key's numbers
        // decrypts to another key.
        {"octet in the middle flipped", n / 2, -1, true, 1},
        {"last octet flipped", n - 1, -1, false, 0},
        {"one octet short", -1, n - 1, true, 0},
        {"one block short", -1, n - 8, false, 0},
        {"empty", -1, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo t;
        ASSERT_GT(readAll(t, good), 0);
        // n was measured on enc, and it fits here because good is the encoding of that same enc.
        Bytes data(t.encryptedData.getMemory(), t.encryptedData.getMemory() + n);
        if (c.flip >= 0)
            data[static_cast<size_t>(c.flip)] ^= 0x01;
        // Zero is a real size, the "empty" case, so -1 has to stand for unchanged.
        if (c.newSize >= 0)
            data.resize(static_cast<size_t>(c.newSize));
        ASSERT_GE(t.encryptedData.build(reinterpret_cast<const char*>(data.data()), data.size()), 0);
        const int r = decrypt(t, bmp, out);
        if (c.exact) {
            EXPECT_EQ(r, c.code);
            // Result 1 means the damage went unnoticed, so the key that came out has to differ
            // from the one encrypted.
            if (r == 1) {
                EXPECT_NE(encode(out), rsaDer);
            }
        } else {
            EXPECT_TRUE(r == 0 || r == -3) << r;
        }
    }
}

TEST_F(Pkcs8Pbes1, ParametersThatAreRefusedBeforeDeriving)
{
    EncryptedPrivateKeyInfo enc;
    ASSERT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), static_cast<int>(bmp.size()), salt.data(),
                                    static_cast<int>(salt.size()), 10, rsa),
              1);
    // The tagged salt is shared by the rows, so a row differs from the accepted one just in the
    // element it tests.
    const Bytes saltTlv = tlv(0x04, Bytes(salt.begin(), salt.end()));
    // Code -1 stands for parameters of the wrong structure, -2 for parameters that are absent, a
    // scheme not served or a value out of range. Worked values: 00 98 96 81 is 10,000,001, one
    // above the limit, with a leading zero to keep it positive; F6 is -10; the nine-octet count is
    // 2^64 + 10, which cut to 64 bits would pass as the valid count 10.
    struct Case {
        const char* name;
        const ASNobjectId* scheme;
        Bytes params;  // empty: absent
        int code;
    } cases[] = {
        {"accepted as made", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A}})), 1},
        {"128-bit RC2", &OID_pbeWithSHAAnd128BitRC2, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A}})), -2},
        {"128-bit RC4", &OID_pbeWithSHAAnd128BitRC4_CBC, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A}})), -2},
        {"two-key triple DES", &OID_pbeWithSHAAnd2_KeyTripleDES_CBC, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A}})),
         -2},
        {"PBES2 identifier", &OID_pkcs5PBES2, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A}})), -2},
        {"parameters absent", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, Bytes(), -2},
        {"NULL parameters", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, {0x05, 0x00}, -1},
        {"salt missing", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, tlv(0x30, {0x02, 0x01, 0x0A}), -1},
        {"element after the count", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC,
         tlv(0x30, cat({saltTlv, {0x02, 0x01, 0x0A, 0x05, 0x00}})), -1},
        {"empty salt", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, tlv(0x30, {0x04, 0x00, 0x02, 0x01, 0x0A}), -2},
        {"count above 10,000,000", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC,
         tlv(0x30, cat({saltTlv, {0x02, 0x04, 0x00, 0x98, 0x96, 0x81}})), -2},
        {"count of nine octets", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC,
         tlv(0x30, cat({saltTlv, {0x02, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0A}})), -2},
        {"negative count", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, tlv(0x30, cat({saltTlv, {0x02, 0x01, 0xF6}})), -2},
        {"empty count", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, tlv(0x30, cat({saltTlv, {0x02, 0x00}})), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo t;
        // The copy keeps the encrypted data, so after the identifier is rebuilt the first row
        // still decrypts. That row shows that the rebuilding itself is not what causes the
        // refusals.
        t = enc;
        // Absent parameters and NULL parameters are different cases with different codes, -2 and
        // -1, so absence cannot be written as 05 00.
        if (c.params.empty()) {
            ASSERT_TRUE(t.encryptionAlgorithm.build(*c.scheme, nullptr));
        } else {
            ASNany p(TAG_ANY);
            ASSERT_EQ(readAll(p, c.params), static_cast<long>(c.params.size()));
            ASSERT_TRUE(t.encryptionAlgorithm.build(*c.scheme, &p));
        }
        // Through the encoding, as a file would bring it.
        EncryptedPrivateKeyInfo read;
        const Bytes der = encode(t);
        ASSERT_EQ(readAll(read, der), static_cast<long>(der.size()));
        PrivateKeyInfo out;
        EXPECT_EQ(decrypt(read, bmp, out), c.code);
    }
}

TEST_F(Pkcs8Pbes1, PlaintextMustBeExactlyOnePrivateKeyInfo)
{
    // Encrypted here with the derivation and libcrypto's triple DES.
    auto encryptRaw = [&](const Bytes& plain, EncryptedPrivateKeyInfo& enc) {
        char key[24], iv[8];
        // The two derivations differ in the output length and in the identifier octet, 1 for the
        // key and 2 for the IV, as PKCS#12 defines them. Password, salt and count must be the same
        // in both.
        pbeWithSHA1(key, 24, 1, bmp.data(), static_cast<int>(bmp.size()), salt.data(), static_cast<int>(salt.size()), 3);
        pbeWithSHA1(iv, 8, 2, bmp.data(), static_cast<int>(bmp.size()), salt.data(), static_cast<int>(salt.size()), 3);
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        // Padding adds between 1 and 8 octets with an 8-octet block, so 16 spare octets are
        // enough.
        Bytes out(plain.size() + 16);
        int n1 = 0, n2 = 0;
        EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<unsigned char*>(key),
                           reinterpret_cast<unsigned char*>(iv));
        EVP_EncryptUpdate(ctx.get(), out.data(), &n1, plain.data(), static_cast<int>(plain.size()));
        // The last block goes right behind the n1 octets already written. For an empty plaintext
        // n1 is 0 and n2 is 8, a whole block of padding, so that case passes the padding check and
        // ends in -3, not 0.
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2);
        out.resize(static_cast<size_t>(n1 + n2));
        PbeParameters params;
        params.salt.build(salt.data(), salt.size());
        // The count written must equal the 3 used in both derivations above, or decryption would
        // derive another key.
        params.iterations = 3ULL;
        enc.encryptionAlgorithm.build(OID_pbeWithSHAAnd3_KeyTripleDES_CBC, &params);
        enc.encryptedData.build(reinterpret_cast<const char*>(out.data()), out.size());
    };
    // The padding is right in each row, so -3 comes from the check of the plaintext itself. One
    // octet too many is refused just as one too few.
    struct Case {
        const char* name;
        Bytes plain;
        int code;
    } cases[] = {
        {"the key", rsaDer, 1},
        {"an octet after the key", cat({rsaDer, {0x00}}), -3},
        {"the key cut short", Bytes(rsaDer.begin(), rsaDer.end() - 1), -3},
        {"an INTEGER", {0x02, 0x01, 0x00}, -3},
        {"an empty plaintext", Bytes(), -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo enc;
        encryptRaw(c.plain, enc);
        PrivateKeyInfo out;
        EXPECT_EQ(decrypt(enc, bmp, out), c.code);
    }
}

TEST_F(Pkcs8Pbes1, EncryptionRefusals)
{
    EncryptedPrivateKeyInfo enc;
    const int pl = static_cast<int>(bmp.size());
    // Parameters the decryption would refuse are not written.
    EXPECT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), pl, salt.data(), 0, 10, rsa), -1);
    // The limit is 10,000,000, the same one the decryption applies, and this is the first value
    // above it.
    EXPECT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), pl, salt.data(), 8, 10000001L, rsa), -1);
    EXPECT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 24, bmp.data(), pl, salt.data(), 8, -1, rsa), -1);
    // A key length the cipher does not take.
    EXPECT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, 7, bmp.data(), pl, salt.data(), 8, 10, rsa), -1);
    ECPrivateKey noKey;
    // A default-constructed EC key cannot be wrapped, and the failure shows as -1 before there is
    // anything to encrypt.
    EXPECT_EQ(enc.encryptBcWithSha1(LV_BC_ALGO_TDES, bmp.data(), pl, salt.data(), 8, 10, noKey), -1);

    // Other ciphers are an assertion failure of this unit.
    const std::string prefix = "Assertion 0 failed in libfmtasn/libpkcs12/encpkinf:";
    // Each form has its own try block, so an exception from one does not keep the others from
    // running. RC2 with 8 octets raises here, whereas triple DES with 7 octets returned -1 above.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        try {
            if (form == 0)
                enc.encryptBcWithSha1(LV_BC_ALGO_AES, 16, bmp.data(), pl, salt.data(), 8, 10, rsa);
            else if (form == 1)
                enc.encryptBcWithSha1(LV_BC_ALGO_RC2, 8, bmp.data(), pl, salt.data(), 8, 10, rsa);
            else
                enc.encryptBcWithSha1(LV_BC_ALGO_DES, bmp.data(), pl, salt.data(), 8, 10, rsa);
            ADD_FAILURE() << "no exception";
        } catch (const ZirizException& e) {
            // The comparison stops at the colon, so the text that follows it may change without
            // breaking the test.
            EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
        }
    }
}

// A plain TEST without the fixture: nothing is decrypted, so it runs without the openssl program
// and the data need not be real ciphertext.
TEST(Pkcs8Encrypted, EncodingRoundTripsAndCopies)
{
    const Bytes alg = tlv(0x30, cat({encode(OID_pbeWithSHAAnd3_KeyTripleDES_CBC),
                                     tlv(0x30, cat({tlv(0x04, {1, 2, 3}), {0x02, 0x01, 0x05}}))}));
    const Bytes der = tlv(0x30, cat({alg, tlv(0x04, {9, 9, 9, 9, 9, 9, 9, 9})}));
    EncryptedPrivateKeyInfo enc;
    ASSERT_EQ(readAll(enc, der), static_cast<long>(der.size()));
    EXPECT_EQ(encode(enc), der);
    EncryptedPrivateKeyInfo copy;
    copy = enc;
    EXPECT_EQ(encode(copy), der);
    // getLength has to count the outer tag and length too, and must be right on a copy that was
    // assigned and not read.
    EXPECT_EQ(copy.getLength(), static_cast<long>(der.size()));
    struct Case {
        const char* name;
        Bytes der;
    } bad[] = {
        {"no data", tlv(0x30, alg)},
        {"element after the data", tlv(0x30, cat({alg, tlv(0x04, {9}), {0x05, 0x00}}))},
        {"data not an octet string", tlv(0x30, cat({alg, {0x02, 0x01, 0x09}}))},
        {"empty", {0x30, 0x00}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EncryptedPrivateKeyInfo e;
        // A refusal shows as zero or a negative number, while a successful read returns the octets
        // consumed.
        EXPECT_LE(readAll(e, c.der), 0);
    }
}
