// PKCS#12 password-based encryption: password encodings, the key derivation
// over a chosen hash against `openssl kdf PKCS12KDF`, the PBES1 and PBES2
// encryptors and the decryptor cross-checked with libcrypto both ways, files
// made by `openssl pkcs12 -export`, and the parameters a hostile file may hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LvSha1.h"
#include "LvSha2.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "p12_testutil.h"
#include "p12pbe.h"

using asnc::encode;
using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;
using p12t::bytesOf;

namespace {

// Defined at namespace scope, so its constructor has run before the first test here and its
// destructor runs after the last one.
const p12t::Providers kProviders;

std::string hexOf(const std::vector<char>& v) { return toHex(v); }

// Runs the openssl command line tool as an independent reference for the PKCS#12 KDF. Its output
// is parsed and printed again through toHex, so both sides of a comparison have the same format.
// If the command cannot start, the text stays empty and the caller's comparison fails instead of
// the helper reporting an error.
std::string opensslKdfHex(const std::vector<char>& pass, const std::vector<char>& salt, int iter, int id, int n,
                          const char* digest)
{
    // toHex separates octets with spaces. Left in, they would split the shell command into extra
    // words, so "00 41" has to become "0041".
    auto plain = [](const std::vector<char>& v) {
        std::string h = toHex(v), s;
        for (char c : h)
            if (c != ' ')
                s += c;
        return s;
    };
    // The password goes in as hexpass because a BMPString of Latin text is full of zero octets,
    // which a command argument cannot carry.
    std::string cmd = "openssl kdf -keylen " + std::to_string(n) + " -kdfopt hexpass:" + plain(pass) +
                      " -kdfopt hexsalt:" + plain(salt) + " -kdfopt iter:" + std::to_string(iter) + " -kdfopt id:" +
                      std::to_string(id) + " -kdfopt digest:" + digest + " PKCS12KDF 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    std::vector<char> bytes = hex(out);
    return toHex(bytes);
}

TEST(PasswordForms, BmpAndUtf8)
{
    using detail::ConvertUtils;
    // This form ends with a two-octet zero terminator, which PKCS#12 counts as part of the
    // password, so even an empty password gives two octets.
    EXPECT_EQ(hexOf(ConvertUtils::convertUtf16LePasswordToUtf16Be(L"")), "00 00");
    EXPECT_EQ(hexOf(ConvertUtils::convertUtf16LePasswordToUtf16Be(L"Ab")), "00 41 00 62 00 00");
    // With false the low octet comes first and no terminator is added: 'A' gives 41 00. The empty
    // string therefore converts to nothing at all.
    EXPECT_EQ(hexOf(ConvertUtils::convertToUTF16BE(false, L"Ab")), "41 00 62 00");
    EXPECT_TRUE(ConvertUtils::convertToUTF16BE(true, L"").empty());
    // Above U+FFFF only the low 16 bits count.
    EXPECT_EQ(hexOf(ConvertUtils::convertUtf16LePasswordToUtf16Be(std::wstring(1, static_cast<wchar_t>(0x1F600)))),
              "F6 00 00 00");
}

struct CustomHashCase {
    const char* digest;
    LvHashAlgo algo;
    int outLen;
    // Passed both to the library as a PbeId and to openssl as its id option, so the two numberings
    // must agree. PKCS#12 uses 1 for key material, 2 for an IV and 3 for a MAC key.
    int id;
};

TEST(PbeWithCustomHash, MatchesOpenssl)
{
    // Lengths above the digest size force further rounds: 40 octets from SHA-256 take 32 + 8, and
    // 130 from SHA-512 take 64 + 64 + 2. These rows check how one block of output feeds the next,
    // which the rows of exactly one digest do not reach.
    const CustomHashCase rows[] = {
        {"SHA1", LV_HASH_DHF_ALGO_SHA1, 20, 3},     {"SHA224", LV_HASH_DHF_ALGO_SHA224, 28, 3},
        {"SHA256", LV_HASH_DHF_ALGO_SHA256, 40, 1}, {"SHA384", LV_HASH_DHF_ALGO_SHA384, 48, 3},
        {"SHA512", LV_HASH_DHF_ALGO_SHA512, 64, 3}, {"SHA512", LV_HASH_DHF_ALGO_SHA512, 130, 2},
    };
    // The 80 characters become 162 octets with the terminator. That exceeds both block sizes, so
    // the password spans three 64-octet blocks or two 128-octet ones and is never just repeated
    // inside a single block.
    std::vector<char> pw = detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(
        L"a long password of more than sixty-four characters, for the 128-octet blocks too");
    std::vector<char> salt = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
    for (const auto& r : rows) {
        // The factory returns a raw pointer, so the unique_ptr frees the hash at the end of each
        // row and no digest state carries over to the next.
        std::unique_ptr<LvHash> h(lvHashCreateObject(r.algo));
        std::vector<char> out(static_cast<std::size_t>(r.outLen));
        pbeWithCustomHash(out.data(), r.outLen, static_cast<PbeId>(r.id), pw, salt, 1000, *h);
        EXPECT_EQ(hexOf(out), opensslKdfHex(pw, salt, 1000, r.id, r.outLen, r.digest)) << r.digest;
    }
}

// A digest length without a PKCS#12 block length is refused.
class Hash24 : public LvDhf {
public:
    LvHash* copyObject() const override { return new Hash24(); }
    // The only value that matters here: 24 is not the length of any digest the KDF test above
    // uses.
    unsigned int getHashOctets() const override { return 24; }
    unsigned int getBlockOctets() const override { return 64; }
    // Reports a known algorithm, so the expected refusal must come from the digest length and not
    // from the identifier.
    LvHashAlgo getHashAlgo() const override { return LV_HASH_DHF_ALGO_SHA1; }
    // Left empty because the refusal is expected before any digest is needed.
    void transform(const unsigned char*) override {}
    void finalTransform() override {}
};

TEST(PbeWithCustomHash, UnsupportedDigestLength)
{
    Hash24 h;
    std::vector<char> out(24), pw(2, 0), salt(8, 1);
    try {
        pbeWithCustomHash(out.data(), 24, PbeId::Key, pw, salt, 1, h);
        // Reached only if the call returns normally. An exception of another type is not caught
        // below and gtest reports it as a failure too.
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_STREQ(e.what(), "Nieprawidłowa wartość bajtów funkcji hashującej!");
    }
}

std::unique_ptr<ASNoctstr> makeContent(const std::string& s)
{
    std::unique_ptr<ASNoctstr> o(new ASNoctstr(0));
    o->build(s);
    return o;
}
// The octet string is a temporary that dies at the end of the full expression. Use this only
// directly as a call argument; a reference bound to it would dangle, which is why the longer tests
// keep the unique_ptr in a holder.
#define contentOf(s) (*makeContent(s))

// --- PBES1 ------------------------------------------------------------------

struct Pbes1Case {
    // Becomes the suffix of the gtest test name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    PfxPbes1Config::Algo algo;
    const char* oid;
};

const Pbes1Case kPbes1[] = {
    {"TripleDes", PfxPbes1Config::TripleDes, "1.2.840.113549.1.12.1.3"},
    {"Rc2_128", PfxPbes1Config::Rc2With128Bits, "1.2.840.113549.1.12.1.5"},
    {"Rc2_40", PfxPbes1Config::Rc2With40Bits, "1.2.840.113549.1.12.1.6"},
};

class Pbes1 : public ::testing::TestWithParam<Pbes1Case> {};

// Encrypts once and decrypts twice, with libcrypto and with PfxDecryption, so an error shared by
// the library's own encryptor and decryptor would still show. The salt and iteration count reach
// both readers only through the algorithm identifier.
TEST_P(Pbes1, EncryptorReadByOpensslAndDecryptor)
{
    const Pbes1Case& c = GetParam();
    const std::wstring password = L"zażółć gęślą jaźń, a password longer than thirty-two";
    std::vector<char> salt(20, 7);
    // The encryptor works on the caller's salt vector and rewrites it with each encryption, so the
    // vector must outlive it. The salt really used has to be taken from the algorithm identifier,
    // not from the initial twenty sevens.
    PfxPbes1Encryption enc(PfxPbes1Config(2048, c.algo), password, salt);
    auto holder = makeContent("the safe contents of a PKCS#12 file");
    ASNoctstr& content = *holder;
    std::unique_ptr<EncryptedData> ed = enc.encrypt(content);
    ASSERT_TRUE(ed);
    const EncryptedContentInfo& eci = ed->encryptedContentInfo;
    EXPECT_TRUE(eci.contentEncryptionAlgorithm.algorithm == c.oid);
    std::vector<char> plain;
    // libcrypto takes the password as UTF-8 and makes the BMPString itself.
    ASSERT_TRUE(p12t::opensslPbe(encode(eci.contentEncryptionAlgorithm),
                                 "zażółć gęślą jaźń, a password longer than thirty-two", bytesOf(eci.encryptedContent),
                                 false, plain));
    // What gets encrypted is the whole DER encoding of the content, tag and length included, not
    // just its text.
    EXPECT_EQ(toHex(plain), encodeHex(content));

    PfxDecryption dec;
    // init returns 1 on success and a negative code on refusal. It must succeed before decryptBc
    // is called, since it supplies the key and the IV.
    ASSERT_EQ(dec.init(eci.contentEncryptionAlgorithm, password), 1);
    auto r = dec.decryptBc(eci.encryptedContent);
    ASSERT_EQ(r.first, 1);
    EXPECT_EQ(toHex(bytesOf(*r.second)), encodeHex(content));

    // Differs from the right password only in the last character, well past the thirty-second, so
    // an implementation that cut off long passwords would derive the same key and fail here.
    PfxDecryption wrong;
    ASSERT_EQ(wrong.init(eci.contentEncryptionAlgorithm, L"zażółć gęślą jaźń, a password longer than thirty-tw0"),
              1);
    auto w = wrong.decryptBc(eci.encryptedContent);
    // A wrong key usually breaks the CBC padding, but about once in 256 the last octet happens to
    // look like valid padding. Decryption then succeeds with garbage, so both outcomes are
    // accepted as long as the plaintext differs.
    EXPECT_TRUE(w.first == 0 || (w.first == 1 && bytesOf(*w.second) != encode(content)));
}

TEST_P(Pbes1, OpensslEncryptionDecrypted)
{
    // Indexed by the Algo enumerator, so the order must follow its values: TripleDes 0,
    // Rc2With128Bits 1, Rc2With40Bits 2. Reordering either one would pair a case with the wrong
    // cipher.
    static const int nids[] = {NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And128BitRC2_CBC,
                               NID_pbe_WithSHA1And40BitRC2_CBC};
    const Pbes1Case& c = GetParam();
    std::vector<char> salt = hex("11 22 33 44 55 66 77 88");
    std::vector<char> alg = p12t::algorDer(PKCS5_pbe_set(nids[c.algo], 777,
                                                         reinterpret_cast<const unsigned char*>(salt.data()), 8));
    // 45 is not a multiple of the 8-octet block, so three padding octets bring the ciphertext to
    // 48 and the decryptor must strip them.
    std::vector<char> msg(45, 'm'), ct;
    ASSERT_TRUE(p12t::opensslPbe(alg, "secret", msg, true, ct));
    AlgorithmIdentifier id;
    ASSERT_GT(readFrom(id, alg), 0);
    PfxDecryption dec;
    ASSERT_EQ(dec.init(id, L"secret"), 1);
    ASNoctstr enc(0);
    enc.build(ct.data(), ct.size());
    auto r = dec.decryptBc(enc);
    ASSERT_EQ(r.first, 1);
    // The message is plain text and not DER, which shows that decryptBc returns the octets as they
    // are without parsing them.
    EXPECT_EQ(bytesOf(*r.second), msg);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Pbes1, ::testing::ValuesIn(kPbes1),
                         [](const ::testing::TestParamInfo<Pbes1Case>& i) { return std::string(i.param.name); });

TEST(Pbes1Encryption, EachEncryptionGetsTheDigestOfTheLastSalt)
{
    std::vector<char> salt(20, 1);
    PfxPbes1Encryption enc(PfxPbes1Config(1, PfxPbes1Config::TripleDes), L"pw", salt);
    auto holder = makeContent("x");
    ASNoctstr& content = *holder;
    auto first = enc.encrypt(content);
    // Snapshot of the salt the first encryption left behind. It must be taken before the second
    // call, which overwrites the vector.
    std::vector<char> s1 = salt;
    auto second = enc.encrypt(content);
    ASSERT_TRUE(first && second);
    LvSha1 sha1;
    sha1.process(reinterpret_cast<const unsigned char*>(s1.data()), static_cast<unsigned>(s1.size()));
    std::vector<char> expected(20);
    sha1.getHash(20, reinterpret_cast<unsigned char*>(expected.data()));
    // The second salt is the SHA-1 digest of the first. Each encryption thus moves the salt on,
    // and two encryptions with the same password do not share a key and IV.
    EXPECT_EQ(salt, expected);
    EXPECT_NE(encodeHex(first->encryptedContentInfo.contentEncryptionAlgorithm),
              encodeHex(second->encryptedContentInfo.contentEncryptionAlgorithm));
}

// --- PBES2 ------------------------------------------------------------------

struct Pbes2Case {
    const char* name;
    PfxPbes2Config::Prf prf;
    PfxPbes2Config::Algo algo;
};

// Pairs every PRF at least once with a cipher and covers AES, DES, triple DES and RC2, so both
// 8-octet and 16-octet IVs and both shapes of scheme parameters are written.
const Pbes2Case kPbes2[] = {
    {"Sha1_Aes128", PfxPbes2Config::HmacSha1, PfxPbes2Config::Aes128Cbc},
    {"Sha224_Aes192", PfxPbes2Config::HmacSha224, PfxPbes2Config::Aes192Cbc},
    {"Sha256_Aes256", PfxPbes2Config::HmacSha256, PfxPbes2Config::Aes256Cbc},
    {"Sha384_Des", PfxPbes2Config::HmacSha384, PfxPbes2Config::DesCbc},
    {"Sha512_Des3", PfxPbes2Config::HmacSha512, PfxPbes2Config::DesEde3Cbc},
    {"Sha256_Rc2_40", PfxPbes2Config::HmacSha256, PfxPbes2Config::Rc2Cbc40},
    {"Sha256_Rc2_64", PfxPbes2Config::HmacSha256, PfxPbes2Config::Rc2Cbc64},
};

class Pbes2 : public ::testing::TestWithParam<Pbes2Case> {};

TEST_P(Pbes2, EncryptorReadByOpensslAndDecryptor)
{
    const Pbes2Case& c = GetParam();
    // Shared with the encryptor through the config. The buffer is a seed and not the IV itself, so
    // its 20 octets need not match a block size.
    auto iv = std::make_shared<std::vector<char>>(20, 'i');
    std::vector<char> salt(20, 's');
    const std::wstring password = L"hasło ąę";
    PfxPbes2Encryption enc(PfxPbes2Config(c.prf, c.algo, 1000, iv), password, salt);
    // Encodes to 39 octets with tag and length, which pad to 40 for the 8-octet block ciphers and
    // to 48 for AES.
    auto holder = makeContent(std::string(37, 'q'));
    ASNoctstr& content = *holder;
    std::unique_ptr<EncryptedData> ed = enc.encrypt(content);
    ASSERT_TRUE(ed);
    const EncryptedContentInfo& eci = ed->encryptedContentInfo;
    std::vector<char> plain;
    ASSERT_TRUE(p12t::opensslPbe(encode(eci.contentEncryptionAlgorithm), "hasło ąę", bytesOf(eci.encryptedContent),
                                 false, plain));
    EXPECT_EQ(toHex(plain), encodeHex(content));
    PfxDecryption dec;
    ASSERT_EQ(dec.init(eci.contentEncryptionAlgorithm, password), 1);
    auto r = dec.decryptBc(eci.encryptedContent);
    ASSERT_EQ(r.first, 1);
    EXPECT_EQ(toHex(bytesOf(*r.second)), encodeHex(content));
}

INSTANTIATE_TEST_SUITE_P(Schemes, Pbes2, ::testing::ValuesIn(kPbes2),
                         [](const ::testing::TestParamInfo<Pbes2Case>& i) { return std::string(i.param.name); });

TEST(Pbes2Encryption, DefaultsFromAnIvBufferAlone)
{
    auto iv = std::make_shared<std::vector<char>>(8, 'v');
    std::vector<char> salt(20, 's');
    // Given only an IV buffer, the config picks the rest: AES-256-CBC, HMAC-SHA-256 and 2048
    // iterations, as the checks below read back from the written parameters.
    PfxPbes2Encryption enc(PfxPbes2Config(iv), L"pw", salt);
    std::unique_ptr<EncryptedData> ed = enc.encrypt(contentOf("abc"));
    ASSERT_TRUE(ed);
    // Both caller buffers are resized in place: the salt grows from 20 to 32 octets, the size of a
    // SHA-256 digest, and the IV from 8 to the 16 that AES needs.
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(iv->size(), 16u);
    const AlgorithmIdentifier& alg = ed->encryptedContentInfo.contentEncryptionAlgorithm;
    ASSERT_TRUE(alg.algorithm == "1.2.840.113549.1.5.13");
    // The parameters are nested ANY values, so they are read from the outside in: first the PBES2
    // pair, then the PBKDF2 parameters held in its key derivation function.
    Pbe2Parameters p;
    ASSERT_EQ(p.readAny(&alg.parameters), 1);
    EXPECT_TRUE(p.encryptionScheme.algorithm == "2.16.840.1.101.3.4.1.42");
    Pbkdf2Params kdf;
    ASSERT_EQ(kdf.readAny(&p.keyDerivationFunc.parameters), 1);
    EXPECT_EQ(static_cast<unsigned long long>(kdf.iterationCount), 2048u);
    // keyLength is optional in PBKDF2, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(kdf.keyLength);
    EXPECT_EQ(static_cast<unsigned long long>(*kdf.keyLength), 32u);
    EXPECT_TRUE(kdf.prf.value.algorithm == "1.2.840.113549.2.9");
    EXPECT_EQ(kdf.salt.specified.getContentsLength(), 32);
    // A second IV from the same buffer hashes the first.
    std::vector<char> firstIv = *iv;
    enc.createIvAsnStr(16);
    EXPECT_NE(*iv, firstIv);
    // With an empty buffer there is nothing to hash into a new IV, and the call must throw instead
    // of producing a constant one.
    iv->clear();
    EXPECT_THROW(enc.createIvAsnStr(16), std::runtime_error);
}

TEST(Pbes2Encryption, HmacSha1PrfIsWrittenWithNull)
{
    auto iv = std::make_shared<std::vector<char>>(8, 'v');
    std::vector<char> salt(20, 's');
    PfxPbes2Encryption enc(PfxPbes2Config(PfxPbes2Config::HmacSha1, PfxPbes2Config::Aes128Cbc, 5, iv), L"", salt);
    // HMAC-SHA-1 is the PBKDF2 default, which DER would normally leave out. Here it is built in
    // full: 0C counts the ten octets of the OID and the two of the NULL.
    AlgorithmIdentifier prf = enc.createPrf();
    EXPECT_EQ(encodeHex(prf), "30 0C 06 08 2A 86 48 86 F7 0D 02 07 05 00");
    std::unique_ptr<Pbkdf2Params> kdf = enc.createPbkdf2Params();
    // Searches the complete PBKDF2 encoding to show that the PRF is still written there although
    // it equals the default.
    EXPECT_NE(encodeHex(*kdf).find("06 08 2A 86 48 86 F7 0D 02 07 05 00"), std::string::npos);
}

// What libcrypto encrypts with PBES2, we decrypt, with and without prf and keyLength.
TEST(PfxDecryption, OpensslPbes2)
{
    struct {
        const char* name;
        const EVP_CIPHER* (*cipher)();
        int prfNid;
    } rows[] = {
        {"AES-256 HMAC-SHA-256", EVP_aes_256_cbc, NID_hmacWithSHA256},
        {"AES-128 HMAC-SHA-1 (prf absent)", EVP_aes_128_cbc, NID_hmacWithSHA1},
        {"3DES HMAC-SHA-512", EVP_des_ede3_cbc, NID_hmacWithSHA512},
    };
    std::vector<char> salt = hex("0F 0E 0D 0C 0B 0A 09 08");
    for (const auto& r : rows) {
        // A null IV makes libcrypto choose a random one and store it in the identifier, so the
        // decryptor can only learn it from there.
        std::vector<char> alg = p12t::algorDer(PKCS5_pbe2_set_iv(r.cipher(), 1500,
                                                                 reinterpret_cast<unsigned char*>(salt.data()),
                                                                 8, nullptr, r.prfNid));
        ASSERT_FALSE(alg.empty()) << r.name;
        std::vector<char> msg(33, 'z'), ct;
        ASSERT_TRUE(p12t::opensslPbe(alg, "pw", msg, true, ct)) << r.name;
        AlgorithmIdentifier id;
        ASSERT_GT(readFrom(id, alg), 0);
        PfxDecryption dec;
        ASSERT_EQ(dec.init(id, L"pw"), 1) << r.name;
        ASNoctstr enc(0);
        enc.build(ct.data(), ct.size());
        auto res = dec.decryptBc(enc);
        ASSERT_EQ(res.first, 1) << r.name;
        EXPECT_EQ(bytesOf(*res.second), msg) << r.name;
    }
}

// Hand-made PBES2 identifiers around one scheme; `kdf` and `scheme` in hex.
AlgorithmIdentifier pbes2(const std::string& kdf, const std::string& scheme)
{
    // Both parts are joined into the body of one SEQUENCE. For the plain case that is 29 + 31 = 60
    // octets, giving the header 30 3C.
    std::vector<char> body = hex(kdf + " " + scheme);
    std::vector<char> params = hex("30");
    // A single length octet, valid only while the body stays below 128 octets. The longest case in
    // the table, the 32-octet IV, reaches 76.
    params.push_back(static_cast<char>(body.size()));
    params.insert(params.end(), body.begin(), body.end());
    ASNany any(TAG_ANY);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and does not compile
    // in a function that returns one.
    EXPECT_GT(readFrom(any, params), 0);
    AlgorithmIdentifier id;
    id.build(OID_pkcs5PBES2, &any);
    return id;
}

// PBKDF2 { salt 8 octets, count, [keyLength], [prf] }.
std::string pbkdf2(const std::string& count = "02 02 03 E8", const std::string& rest = "")
{
    std::vector<char> body = hex("04 08 01 02 03 04 05 06 07 08 " + count + " " + rest);
    std::vector<char> seq = hex("30");
    // Short-form length again: the default salt and count take 10 + 4 = 14 octets, giving 30 0E.
    // The default count 02 02 03 E8 is INTEGER 1000.
    seq.push_back(static_cast<char>(body.size()));
    seq.insert(seq.end(), body.begin(), body.end());
    std::vector<char> inner = hex("06 09 2A 86 48 86 F7 0D 01 05 0C");
    inner.insert(inner.end(), seq.begin(), seq.end());
    std::vector<char> out = hex("30");
    out.push_back(static_cast<char>(inner.size()));
    out.insert(out.end(), inner.begin(), inner.end());
    return toHex(out);
}

const std::string kAes128Iv16 = "30 1D 06 09 60 86 48 01 65 03 04 01 02 04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";

TEST(PfxDecryption, Pbes2ParametersFromAFile)
{
    // An explicit keyLength of 24 replaces the 32 octets AES-256 would take. RC2 version 58 means
    // 128 bits, and an absent version 32 bits. The count 00 98 96 81 is 10,000,001, so the limit
    // lies no higher than ten million; its leading zero keeps the INTEGER positive. Value 7F FF FF
    // FF still fits an int and must be refused all the same.
    struct {
        const char* name;
        std::string kdf, scheme;
        int code;
        // Compared only where init succeeds; the -1 in the refused rows is a filler that nothing
        // reads.
        int keyLength;
    } rows[] = {
        {"plain", pbkdf2(), kAes128Iv16, 1, 16},
        {"explicit keyLength wins", pbkdf2("02 02 03 E8", "02 01 18"),
         "30 1D 06 09 60 86 48 01 65 03 04 01 2A 04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 1, 24},
        {"RC2 without version: 32 bits", pbkdf2(), "30 16 06 08 2A 86 48 86 F7 0D 03 02 30 0A 04 08 01 02 03 04 05 06 07 08", 1, 4},
        {"RC2 version 58: 128 bits", pbkdf2(),
         "30 19 06 08 2A 86 48 86 F7 0D 03 02 30 0D 02 01 3A 04 08 01 02 03 04 05 06 07 08", 1, 16},
        {"IV of 15 octets", pbkdf2(),
         "30 1C 06 09 60 86 48 01 65 03 04 01 02 04 0F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", -2, -1},
        {"IV of 32 octets", pbkdf2(),
         "30 2D 06 09 60 86 48 01 65 03 04 01 02 04 20 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 01 02 03 "
         "04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
         -2, -1},
        {"iterations above the limit", pbkdf2("02 04 00 98 96 81"), kAes128Iv16, -2, -1},
        {"keyLength the cipher cannot take", pbkdf2("02 02 03 E8", "02 04 7F FF FF FF"), kAes128Iv16, -2, -1},
        {"unknown PRF", pbkdf2("02 02 03 E8", "30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00"), kAes128Iv16, -2, -1},
        {"unknown scheme", pbkdf2(), "30 1D 06 09 60 86 48 01 65 03 04 01 06 04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", -2, -1},
        {"KDF other than PBKDF2",
         "30 12 06 09 2A 86 48 86 F7 0D 01 05 0D 30 05 04 01 01 02 00", kAes128Iv16, -1, -1},
    };
    for (const auto& r : rows) {
        PfxDecryption dec;
        EXPECT_EQ(dec.init(pbes2(r.kdf, r.scheme), L"pw"), r.code) << r.name;
        if (r.code == 1) {
            EXPECT_EQ(dec.keyLength, r.keyLength) << r.name;
        }
    }
}

TEST(PfxDecryption, Pbes1ParametersFromAFile)
{
    struct {
        const char* name;
        const ASNobjectId* oid;
        const char* params;
        // -2 marks parameters that parse but are refused, such as the count 02 01 80, which is
        // -128. -3 marks parameters that do not parse, here a SEQUENCE without its iteration
        // count.
        int code;
    } rows[] = {
        {"RC4 128 refused", &OID_pbeWithSHAAnd128BitRC4_CBC, "30 0D 04 08 01 02 03 04 05 06 07 08 02 01 01", -2},
        {"RC4 40 refused", &OID_pbeWithSHAAnd40BitRC4, "30 0D 04 08 01 02 03 04 05 06 07 08 02 01 01", -2},
        {"two-key 3DES refused", &OID_pbeWithSHAAnd2_KeyTripleDES_CBC, "30 0D 04 08 01 02 03 04 05 06 07 08 02 01 01",
         -2},
        {"empty salt", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, "30 05 04 00 02 01 01", -2},
        {"iterations above the limit", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC,
         "30 10 04 08 01 02 03 04 05 06 07 08 02 04 00 98 96 81", -2},
        {"negative iterations", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, "30 0D 04 08 01 02 03 04 05 06 07 08 02 01 80", -2},
        {"wrong shape", &OID_pbeWithSHAAnd3_KeyTripleDES_CBC, "30 0A 04 08 01 02 03 04 05 06 07 08", -3},
        {"accepted", &OID_pbeWithSHAAnd40BitRC2_CBC, "30 0D 04 08 01 02 03 04 05 06 07 08 02 01 01", 1},
    };
    for (const auto& r : rows) {
        ASNany any(TAG_ANY);
        ASSERT_GT(readFrom(any, hex(r.params)), 0) << r.name;
        AlgorithmIdentifier id;
        id.build(*r.oid, &any);
        PfxDecryption dec;
        EXPECT_EQ(dec.init(id, L"pw"), r.code) << r.name;
    }
}

TEST(PfxPbeConfig, Alternatives)
{
    auto iv = std::make_shared<std::vector<char>>(4, 1);
    PfxPbeConfig a{PfxPbes1Config(2048, PfxPbes1Config::TripleDes)};
    PfxPbeConfig b{PfxPbes2Config(iv)};
    EXPECT_EQ(a.getAlternativeType(), 0);
    EXPECT_EQ(b.getAlternativeType(), 1);
    // Asking for the alternative that is not held throws std::logic_error, so callers check
    // getAlternativeType first: 0 for PBES1, 1 for PBES2.
    EXPECT_THROW(a.getPbes2Config(), std::logic_error);
    EXPECT_THROW(b.getPbes1Config(), std::logic_error);
    // Copying a config copies the shared pointer and not the octets, so all copies advance one
    // common IV buffer.
    PfxPbeConfig c = b;
    EXPECT_EQ(c.getPbes2Config().iv.get(), iv.get());
}

// The encrypted safe and the shrouded key of files made by openssl decrypt.
TEST(PfxDecryption, ExportedFiles)
{
    // The three option sets cover the old PBES1 schemes, the defaults of the installed openssl,
    // and PBES2 with explicitly named ciphers.
    for (const char* options : {"-legacy", "", "-certpbe AES-128-CBC -keypbe AES-256-CBC -macalg sha512"}) {
        p12t::ExportedFile f;
        p12t::exportFile(options, "Haslo123", f);
        ASSERT_TRUE(f.ok) << options;
        int opened = 0;
        for (__ListPosition* p = f.safes.GetHeadPosition(); p;) {
            // GetNext returns the current element and moves p on, so the continue below cannot
            // loop forever on the same entry.
            ContentInfo<ASNany>* ci = f.safes.GetNext(p);
            if (!(ci->contentType == OID_PKCS7_ENCRYPTED_DATA))
                continue;
            EncryptedData ed;
            ASSERT_EQ(ed.readAny(&ci->content.inner), 1) << options;
            PfxDecryption dec;
            ASSERT_EQ(dec.init(ed.encryptedContentInfo.contentEncryptionAlgorithm, L"Haslo123"), 1) << options;
            auto r = dec.decryptBc(ed.encryptedContentInfo.encryptedContent);
            ASSERT_EQ(r.first, 1) << options;
            // The plaintext is a SafeContents: a SEQUENCE that fills it.
            ASNsequenceList<ASNany> bags;
            std::vector<char> plain = bytesOf(*r.second);
            // readFrom returns the number of octets consumed. Equality with the size proves that
            // the padding is gone and nothing trails the SEQUENCE.
            EXPECT_EQ(readFrom(bags, plain), static_cast<long>(plain.size())) << options;
            ++opened;
        }
        // Guards against a loop that skipped every entry and so checked nothing.
        EXPECT_EQ(opened, 1) << options;
    }
}

}  // namespace

namespace {

TEST(Pbes2Encryption, InvalidSettings)
{
    auto iv = std::make_shared<std::vector<char>>(8, 'v');
    std::vector<char> salt(4, 's');
    // The constructor takes an enumerator out of range without complaint; the error appears only
    // when a getter has to translate it.
    PfxPbes2Encryption badAlgo(
        PfxPbes2Config(PfxPbes2Config::HmacSha1, static_cast<PfxPbes2Config::Algo>(7), 1, iv), L"", salt);
    // Returns the exception's message, or an empty string if nothing was thrown, so a call that
    // wrongly succeeds fails the comparison.
    auto textOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(textOf([&] { badAlgo.getKeyLength(); }), "Invalid PfxPbes2Config::Algo!");
    EXPECT_EQ(textOf([&] { badAlgo.getEncryptionSchemeAlgoOid(); }), "Invalid EncryptionSchemeAlgorithm!");
    PfxPbes2Encryption badPrf(
        PfxPbes2Config(static_cast<PfxPbes2Config::Prf>(5), PfxPbes2Config::Aes128Cbc, 1, iv), L"", salt);
    EXPECT_EQ(textOf([&] { badPrf.getHashFromPrf(); }), "Invalid PfxPbes2Config::Prf!");
    EXPECT_EQ(textOf([&] { badPrf.getPrfAlgoId(); }), "Invalid PfxPbes2Config::Prf!");
    // RC2 carries a version next to its IV while AES has the bare IV as its parameter. Each
    // builder therefore refuses the other kind of cipher. Only the start of the message is
    // compared, because it goes on after the colon.
    PfxPbes2Encryption rc2(PfxPbes2Config(PfxPbes2Config::HmacSha1, PfxPbes2Config::Rc2Cbc40, 1, iv), L"", salt);
    EXPECT_EQ(textOf([&] { rc2.createIvParam(); }).rfind("Assertion false failed in libfmtasn/libpkcs12/pfxpbes2encryption:", 0),
              0u);
    PfxPbes2Encryption aes(PfxPbes2Config(PfxPbes2Config::HmacSha1, PfxPbes2Config::Aes128Cbc, 1, iv), L"", salt);
    EXPECT_EQ(textOf([&] { aes.createRc2Parameters(); }).rfind("Assertion false failed in libfmtasn/libpkcs12/pfxpbes2encryption:", 0),
              0u);
    std::unique_ptr<Rc2CbcParameter> p = rc2.createRc2Parameters();
    // RC2 does not write the key size as such: 160 is the standard version number for 40 effective
    // bits.
    EXPECT_EQ(static_cast<unsigned long long>(*p->rc2ParameterVersion), 160u);
    EXPECT_EQ(p->iv.getContentsLength(), 8);
}

}  // namespace
