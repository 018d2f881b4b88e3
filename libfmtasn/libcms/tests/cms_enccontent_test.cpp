// EncryptedContentInfo and EncryptedData: the three readers and the writers,
// and the PKCS#12 password-based encryption cross-checked with libcrypto's
// PKCS12_pbe_crypt in both directions.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "encdata.h"
#include "enccontent.h"
#include "pbesha1.h"
#include "suite_ossl.h"

using asnc::encode;
using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;

namespace {

// RC2 lives in the legacy provider of OpenSSL 3.
const suitetest::LegacyProviders kProviders;

// Widens an ASCII password to the form PKCS#12 key derivation takes: two octets per character,
// high octet first, and a closing pair of zeros. "pw" becomes 00 70 00 77 00 00. "x" gives 4
// octets, the length passed as a literal in some tests.
std::vector<char> bmp(const std::string& ascii)
{
    std::vector<char> v;
    for (char c : ascii) {
        v.push_back(0);
        v.push_back(c);
    }
    v.push_back(0);
    v.push_back(0);
    return v;
}

// Runs PKCS12_pbe_crypt over the DER of an AlgorithmIdentifier; false on failure.
bool opensslPbe(const std::vector<char>& algDer, const std::string& password, const std::vector<char>& in,
                bool encrypt, std::vector<char>& out)
{
    // The password goes over as plain text, because PKCS12_pbe_crypt does the widening itself;
    // passing the bmp() form would widen it twice.
    return suitetest::pkcs12PbeCrypt(algDer, password, in, encrypt, out);
}

// The DER of an AlgorithmIdentifier for a PKCS#12 scheme, made by libcrypto.
std::vector<char> opensslAlg(int nid, int iterations, const std::vector<char>& salt)
{
    return suitetest::algorDer(
        PKCS5_pbe_set(nid, iterations, reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size())));
}

// An OCTET STRING of n octets: its DER is the content encrypted below.
std::unique_ptr<ASNoctstr> contentOf(std::size_t n)
{
    // The DER of n octets is n + 2 long for n below 128, which is what the padded lengths in the
    // tests are based on.
    std::string s(n, 'c');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    std::unique_ptr<ASNoctstr> o(new ASNoctstr(0));
    o->build(s);
    return o;
}

// One PKCS#12 scheme as both sides name it: cipher and key length for our calls, nid for
// libcrypto, oid for what must end up in the algorithm. keyLength is in octets and tells the two
// RC2 schemes apart (5 is 40 bits, 16 is 128).
struct SchemeCase {
    const char* name;
    LvBcAlgo algo;
    int keyLength;
    int nid;
    const char* oid;
};

const SchemeCase kSchemes[] = {
    {"TripleDes", LV_BC_ALGO_TDES, 24, NID_pbe_WithSHA1And3_Key_TripleDES_CBC, "1.2.840.113549.1.12.1.3"},
    {"Rc2_40", LV_BC_ALGO_RC2, 5, NID_pbe_WithSHA1And40BitRC2_CBC, "1.2.840.113549.1.12.1.6"},
    {"Rc2_128", LV_BC_ALGO_RC2, 16, NID_pbe_WithSHA1And128BitRC2_CBC, "1.2.840.113549.1.12.1.5"},
};

class PbeScheme : public ::testing::TestWithParam<SchemeCase> {};

// What we encrypt, libcrypto decrypts back to the DER of the content.
TEST_P(PbeScheme, OursDecryptedByOpenssl)
{
    const SchemeCase& c = GetParam();
    // 52 characters become 106 octets, more than one 64-octet SHA-1 block, so the derivation has
    // to handle a password spanning several blocks.
    const std::string password = "a password that is longer than thirty-two characters";
    std::vector<char> pw = bmp(password);
    std::vector<char> salt = hex("01 23 45 67 89 AB CD EF 10 32 54 76 98 BA DC FE 00 11 22 33");
    // With the 2 header octets the plaintexts are 2, 7, 16, 17 and 102 long. 16 is a multiple of
    // the 8-octet cipher block and needs a full block of padding.
    for (std::size_t n : {0u, 5u, 14u, 15u, 100u}) {
        auto content = contentOf(n);
        EncryptedContentInfo eci;
        ASSERT_EQ(eci.encryptBcWithSha1(c.algo, c.keyLength, pw.data(), static_cast<int>(pw.size()), salt.data(),
                                        static_cast<int>(salt.size()), 2048, *content),
                  1);
        EXPECT_TRUE(eci.contentType == OID_PKCS7_DATA_TXT);
        EXPECT_TRUE(eci.contentEncryptionAlgorithm.algorithm == c.oid);
        std::vector<char> plain;
        // libcrypto takes salt and count from the parameters that our encryption wrote, so this
        // checks the algorithm identifier along with the ciphertext.
        ASSERT_TRUE(opensslPbe(encode(eci.contentEncryptionAlgorithm), password,
                               std::vector<char>(eci.encryptedContent.getMemory(),
                                                 eci.encryptedContent.getMemory() +
                                                     eci.encryptedContent.getContentsLength()),
                               false, plain))
            << n;
        EXPECT_EQ(toHex(plain), encodeHex(*content)) << n;
    }
}

// What libcrypto encrypts, we decrypt (the short form's two schemes).
TEST_P(PbeScheme, OpensslDecryptedByUs)
{
    const SchemeCase& c = GetParam();
    const std::string password = "pw";
    std::vector<char> salt = hex("A1 B2 C3 D4 E5 F6 07 18");
    std::vector<char> alg = opensslAlg(c.nid, 1000, salt);
    ASSERT_FALSE(alg.empty());
    std::vector<char> message = encode(*contentOf(33)), ct;
    ASSERT_TRUE(opensslPbe(alg, password, message, true, ct));

    EncryptedContentInfo eci;
    eci.contentType = OID_PKCS7_DATA;
    ASSERT_EQ(readFrom(eci.contentEncryptionAlgorithm, alg), static_cast<long>(alg.size()));
    eci.encryptedContent.build(ct.data(), ct.size());
    std::vector<char> pw = bmp(password);
    ASNoctstr plain;
    int r = eci.decryptBcWithSha1(c.algo, pw.data(), static_cast<int>(pw.size()), plain);
    // The decryption call has no key length argument; the 128-bit RC2 scheme is turned down with
    // -2 rather than decrypted with a shorter key.
    if (c.keyLength == 16) {
        // The decryption of the short form knows 40-bit RC2 only.
        EXPECT_EQ(r, -2);
        return;
    }
    ASSERT_EQ(r, 1);
    // The result is still the DER of the OCTET STRING, header included; decryption does not unwrap
    // it.
    EXPECT_EQ(std::string(plain.getMemory(), plain.getContentsLength()),
              std::string(message.data(), message.size()));
    // A wrong password fails the padding check (or, rarely, yields other octets).
    std::vector<char> wrong = bmp("pX");
    ASNoctstr other;
    int w = eci.decryptBcWithSha1(c.algo, wrong.data(), static_cast<int>(wrong.size()), other);
    EXPECT_TRUE(w == 0 || (w == 1 && std::string(other.getMemory(), other.getContentsLength()) !=
                                         std::string(message.data(), message.size())));
}

// The case name becomes the test's suffix, as in OursDecryptedByOpenssl/TripleDes; gtest wants it
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Schemes, PbeScheme, ::testing::ValuesIn(kSchemes),
                         [](const ::testing::TestParamInfo<SchemeCase>& i) { return std::string(i.param.name); });

TEST(EncryptBcWithSha1, PaddedLengths)
{
    std::vector<char> pw = bmp("x");
    const char salt[] = "saltsalt";
    // Padding adds 1 to 8 octets to the DER: 14 + 2 = 16 goes to 24, 15 + 2 = 17 also to 24, 6 + 2
    // = 8 to 16 and 0 + 2 = 2 to 8.
    struct {
        std::size_t contentOctets;  // OCTET STRING contents; its DER is 2 more
        long encrypted;
    } rows[] = {{14, 24}, {15, 24}, {6, 16}, {0, 8}};
    for (const auto& row : rows) {
        EncryptedContentInfo eci;
        // A salt length of 8 leaves out the terminating zero of the array; a single iteration is
        // enough, as the encrypted length does not depend on the count.
        ASSERT_EQ(eci.encryptBcWithSha1(LV_BC_ALGO_TDES, pw.data(), static_cast<int>(pw.size()), salt, 8, 1,
                                        *contentOf(row.contentOctets)),
                  1);
        EXPECT_EQ(eci.encryptedContent.getContentsLength(), row.encrypted) << row.contentOctets;
    }
}

TEST(EncryptBcWithSha1, UnsupportedCipherIsAnAssertion)
{
    EncryptedContentInfo eci;
    std::vector<char> pw = bmp("x");
    try {
        // AES is not among the PKCS#12 schemes, so there is no identifier to write, and the call
        // raises instead of returning a code.
        eci.encryptBcWithSha1(LV_BC_ALGO_AES, 16, pw.data(), 4, "s", 1, 1, *contentOf(1));
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Assertion 0 failed in libfmtasn/libcms/encntinf:", 0), 0u)
            << e.what();
    }
    // The cipher alone is not enough: the RC2 schemes take 5 or 16 octets of key, and 8 fits
    // neither.
    EXPECT_THROW(eci.encryptBcWithSha1(LV_BC_ALGO_RC2, 8, pw.data(), 4, "s", 1, 1, *contentOf(1)), ZirizException);
}

// Restores the iteration limit however a test leaves.
struct LimitGuard {
    // Taken when the guard is made, so a test has to declare it before its first
    // setPbeMaxIterations. The limit outlives a single test, and a leftover value would change the
    // results of later ones.
    unsigned long saved = pbeMaxIterations();
    ~LimitGuard() { setPbeMaxIterations(saved); }
};

// One setting bounds every count read from parameters: 2,000,000 unless a
// caller raises or lowers it; counts beyond an int stay refused whatever it is.
TEST(PbeIterationLimit, DefaultRaisedAndLowered)
{
    LimitGuard guard;
    EXPECT_EQ(pbeMaxIterations(), 2000000ul);
    // 1E 84 80 is 2,000,000 and the bound is inclusive; 1E 84 81 is one more and needs the raised
    // limit. The leading 00 in 00 98 30 81 keeps the INTEGER positive. 7F FF FF FF is the largest
    // int, and the value after it is refused even though the limit would allow it. A count of 0 is
    // accepted.
    struct {
        unsigned long limit;
        const char* count;  // contents octets of the INTEGER
        int expect;         // the count read, or -1 when refused
    } rows[] = {
        {2000000, "1E 84 80", 2000000},
        {2000000, "1E 84 81", -1},
        {2000001, "1E 84 81", 2000001},
        {2000001, "00 98 30 81", -1},
        {1000, "03 E8", 1000},
        {1000, "03 E9", -1},
        {1000, "00", 0},
        {0, "01", -1},
        {0xFFFFFFFFul, "7F FF FF FF", 0x7FFFFFFF},
        {0xFFFFFFFFul, "00 80 00 00 00", -1},
    };
    for (const auto& row : rows) {
        setPbeMaxIterations(row.limit);
        const std::vector<char> octets = hex(row.count);
        ASNinteger n;
        ASSERT_EQ(n.build(octets.data(), octets.size()), 1) << row.count;
        int it = -1;
        EXPECT_EQ(pbeIterationsFromAsn(n, it), row.expect >= 0) << row.limit << " " << row.count;
        if (row.expect >= 0) {
            EXPECT_EQ(it, row.expect) << row.count;
        }
    }
    // The writers' check: the same bound, and nothing below one count.
    setPbeMaxIterations(1000);
    EXPECT_FALSE(pbeIterationsAboveLimit(1000));
    EXPECT_TRUE(pbeIterationsAboveLimit(1001));
    // The sign has to count in the comparison: -5 turned into an unsigned long would come out
    // above the limit.
    EXPECT_FALSE(pbeIterationsAboveLimit(-5));
    setPbeMaxIterations(0xFFFFFFFFul);
    EXPECT_FALSE(pbeIterationsAboveLimit(0x7FFFFFFF));
    // LL states a width that holds this value, one more than the largest int; int stays the upper
    // bound when the limit itself is larger.
    EXPECT_TRUE(pbeIterationsAboveLimit(0x80000000LL));
}

// The reader and the writer of the PKCS#12 scheme follow the setting: a count
// above it is neither decrypted (libcrypto's file) nor written.
TEST(PbeIterationLimit, ReaderAndWriterOfEncryptedContent)
{
    LimitGuard guard;
    const std::vector<char> salt = hex("A1 B2 C3 D4 E5 F6 07 18");
    const std::vector<char> alg = opensslAlg(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 1000, salt);
    ASSERT_FALSE(alg.empty());
    const std::vector<char> message = encode(*contentOf(20));
    std::vector<char> ct;
    ASSERT_TRUE(opensslPbe(alg, "pw", message, true, ct));
    const std::vector<char> pw = bmp("pw");
    // The parameters carry a count of 1000, so the two limits lie on either side of the inclusive
    // bound.
    for (unsigned long limit : {999ul, 1000ul}) {
        SCOPED_TRACE(limit);
        setPbeMaxIterations(limit);
        EncryptedContentInfo eci;
        ASSERT_EQ(readFrom(eci.contentEncryptionAlgorithm, alg), static_cast<long>(alg.size()));
        eci.encryptedContent.build(ct.data(), ct.size());
        ASNoctstr plain;
        // A refused count gives -2 from the reader but -1 from the writer, so the two results need
        // separate checks.
        EXPECT_EQ(eci.decryptBcWithSha1(LV_BC_ALGO_TDES, pw.data(), static_cast<int>(pw.size()), plain),
                  limit < 1000 ? -2 : 1);
        EncryptedContentInfo out;
        EXPECT_EQ(out.encryptBcWithSha1(LV_BC_ALGO_TDES, pw.data(), static_cast<int>(pw.size()), salt.data(),
                                        static_cast<int>(salt.size()), 1000, *contentOf(20)),
                  limit < 1000 ? -1 : 1);
    }
}

// Parameters read from a file: an empty salt, a huge or negative count and a
// wrong shape are refused before any key is derived.
TEST(DecryptBcWithSha1, HostileParameters)
{
    // 1E 84 81 is 2,000,001, one above the default limit, which has to be in force here; 00 98 96
    // 81 is 10,000,001 and FF is -1. The last row is the salt without a SEQUENCE around it.
    struct {
        const char* name;
        const char* params;
    } rows[] = {
        {"empty salt", "30 05 04 00 02 01 01"},
        {"count above the limit", "30 0C 04 08 01 02 03 04 05 06 07 08 02 03 1E 84 81"},
        {"count far above the limit", "30 0D 04 08 01 02 03 04 05 06 07 08 02 04 00 98 96 81"},
        {"negative count", "30 0B 04 08 01 02 03 04 05 06 07 08 02 01 FF"},
        {"no count", "30 0A 04 08 01 02 03 04 05 06 07 08"},
        {"not a sequence", "04 08 01 02 03 04 05 06 07 08"},
    };
    std::vector<char> pw = bmp("x");
    for (const auto& row : rows) {
        EncryptedContentInfo eci;
        // Read as an element of any tag, so that the malformed shapes get into the algorithm and
        // it is the decryption that has to refuse them.
        ASNany params(TAG_ANY);
        ASSERT_GT(readFrom(params, hex(row.params)), 0) << row.name;
        ASSERT_TRUE(eci.contentEncryptionAlgorithm.build(OID_pbeWithSHAAnd3_KeyTripleDES_CBC, &params));
        // Eight octets are one full cipher block, so the refusal cannot come from the ciphertext's
        // length.
        eci.encryptedContent.build("01234567", 8);
        ASNoctstr plain;
        EXPECT_EQ(eci.decryptBcWithSha1(LV_BC_ALGO_TDES, pw.data(), 4, plain), -2) << row.name;
    }
    EncryptedContentInfo none;
    // Null leaves the parameters out altogether, and this gets the same -2 as malformed ones.
    none.contentEncryptionAlgorithm.build(OID_pbeWithSHAAnd3_KeyTripleDES_CBC, nullptr);
    ASNoctstr plain;
    EXPECT_EQ(none.decryptBcWithSha1(LV_BC_ALGO_TDES, pw.data(), 4, plain), -2);
}

// Encodings: oid data, 3DES PBE with params, content 8 octets.
const char* kAlg = "30 1C 06 0A 2A 86 48 86 F7 0D 01 0C 01 03 30 0E 04 08 01 02 03 04 05 06 07 08 02 02 08 00";
// 11 octets, followed by the 30 of kAlg: 41 octets stand in front of the content in the encodings
// built from the two.
const char* kType = "06 09 2A 86 48 86 F7 0D 01 07 01";

// Wraps the type, the algorithm and the given content in a SEQUENCE with a one-octet length, which
// holds for bodies up to 127 octets. With 80 03 01 02 03 the body is 41 + 5 = 46 and the whole is
// 48.
std::string definite(const std::string& content)
{
    std::vector<char> body = hex(std::string(kType) + " " + kAlg + " " + content);
    std::vector<char> all = hex("30");
    all.push_back(static_cast<char>(body.size()));
    all.insert(all.end(), body.begin(), body.end());
    return toHex(all);
}

struct ReadCase {
    const char* name;
    std::string der;
    bool present;
    std::string contents;  // hex of the joined encrypted content
};

// The content is an implicit [0]: 80 when primitive, A0 when made of OCTET STRING segments, as in
// A0 0C with 5 + 7 octets. The contents column lists the joined octets without segment headers.
std::vector<ReadCase> readCases()
{
    // Every form is written back as it was received.
    return {
        {"definite with content", definite("80 08 11 22 33 44 55 66 77 88"), true, "11 22 33 44 55 66 77 88"},
        {"definite without content", definite(""), false, ""},
        {"constructed content in segments", definite("A0 0C 04 03 11 22 33 04 05 44 55 66 77 88"), true,
         "11 22 33 44 55 66 77 88"},
        {"indefinite with content", "30 80 " + std::string(kType) + " " + kAlg + " 80 02 AA BB 00 00", true, "AA BB"},
        {"indefinite without content", "30 80 " + std::string(kType) + " " + kAlg + " 00 00", false, ""},
        {"indefinite constructed content",
         "30 80 " + std::string(kType) + " " + kAlg + " A0 80 04 01 AA 04 01 BB 00 00 00 00", true, "AA BB"},
    };
}

std::string joined(const ASNoctstr& o)
{
    return toHex(std::vector<char>(o.getMemory(), o.getMemory() + o.getContentsLength()));
}

TEST(EncryptedContentInfoRead, OneShot)
{
    for (const ReadCase& c : readCases()) {
        std::vector<char> der = hex(c.der);
        EncryptedContentInfo eci;
        ASSERT_EQ(readFrom(eci, der), static_cast<long>(der.size())) << c.name;
        EXPECT_EQ(eci.encryptedContentPresent, c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(joined(eci.encryptedContent), toHex(hex(c.contents))) << c.name;
        }
        EXPECT_TRUE(eci.contentEncryptionAlgorithm.algorithm == OID_pbeWithSHAAnd3_KeyTripleDES_CBC_TXT);
        // Equality here means that the object keeps the received length form and segmentation, not
        // just the joined octets.
        EXPECT_EQ(encodeHex(eci), toHex(der)) << c.name;
    }
}

// Every split of the input gives the object of the one-shot read.
TEST(EncryptedContentInfoRead, ChunkByChunk)
{
    for (const ReadCase& c : readCases()) {
        std::vector<char> der = hex(c.der);
        // 1000 exceeds the length of each message, so the last size gives the whole input at once.
        for (std::size_t chunkSize : {1u, 2u, 3u, 7u, 1000u}) {
            EncryptedContentInfo eci;
            MemFile sink;
            long r = asnc::streamIn(eci, der, chunkSize, sink);
            ASSERT_EQ(r, static_cast<long>(der.size())) << c.name << " chunk " << chunkSize;
            EXPECT_EQ(eci.encryptedContentPresent, c.present) << c.name << " chunk " << chunkSize;
            if (c.present) {
                EXPECT_EQ(joined(eci.encryptedContent), toHex(hex(c.contents))) << c.name << " chunk " << chunkSize;
            }
        }
    }
}

TEST(EncryptedContentInfoRead, Mismatches)
{
    // The lengths are right in these rows (2D is 41 + 4, 2F is 41 + 4 + 2, 0B the type alone), so
    // the refusal comes from the structure itself.
    const char* rows[] = {
        // a universal OCTET STRING where [0] belongs
        "30 2D 06 09 2A 86 48 86 F7 0D 01 07 01 30 1C 06 0A 2A 86 48 86 F7 0D 01 0C 01 03 30 0E 04 08 01 02 03 04 "
        "05 06 07 08 02 02 08 00 04 02 AA BB",
        // trailing element after the content
        "30 2F 06 09 2A 86 48 86 F7 0D 01 07 01 30 1C 06 0A 2A 86 48 86 F7 0D 01 0C 01 03 30 0E 04 08 01 02 03 04 "
        "05 06 07 08 02 02 08 00 80 02 AA BB 05 00",
        // type alone
        "30 0B 06 09 2A 86 48 86 F7 0D 01 07 01",
    };
    for (const char* h : rows) {
        EncryptedContentInfo eci;
        EXPECT_LE(readFrom(eci, hex(h)), 0) << h;
        // A second object, so that the streamed reader starts from nothing and has to refuse the
        // input by itself.
        EncryptedContentInfo streamed;
        MemFile sink;
        EXPECT_LE(asnc::streamIn(streamed, hex(h), 3, sink), 0) << h;
    }
}

TEST(EncryptedContentInfoWrite, StreamedWriteMatchesDer)
{
    for (bool present : {true, false}) {
        EncryptedContentInfo eci;
        ASSERT_EQ(readFrom(eci, hex(definite("80 03 01 02 03"))), 48);
        // Clearing the flag leaves the octets in the object but keeps them out of the output: 43
        // octets instead of 48.
        eci.encryptedContentPresent = present;
        MemFile in, out;
        long r = eci.doWriteData(in, true, &out);
        ASSERT_GT(r, 0);
        EXPECT_EQ(toHex(std::vector<char>(out.pBuf, out.pBuf + out.len)), encodeHex(eci));
        EXPECT_EQ(r, eci.getLength()) << present;
    }
    EncryptedContentInfo fresh;
    // No stream state was set up, so the call must throw before it touches the null files.
    EXPECT_THROW(fresh.doReadContents(nullptr, 1, nullptr), ZirizException);
}

TEST(EncryptedData, DefiniteAndIndefinite)
{
    const std::string eci = definite("80 02 AA BB");
    std::vector<char> eciDer = hex(eci);
    std::vector<char> def = hex("30");
    // The version, 02 01 00, puts 3 octets before the 47 of the encrypted content info, so the
    // length is 50 and still fits one octet.
    def.push_back(static_cast<char>(eciDer.size() + 3));
    def.push_back(2);
    def.push_back(1);
    def.push_back(0);
    def.insert(def.end(), eciDer.begin(), eciDer.end());
    EncryptedData ed;
    ASSERT_EQ(readFrom(ed, def), static_cast<long>(def.size()));
    EXPECT_EQ(encodeHex(ed), toHex(def));

    std::vector<char> ndef = hex("30 80 02 01 00");
    ndef.insert(ndef.end(), eciDer.begin(), eciDer.end());
    ndef.push_back(0);
    ndef.push_back(0);
    ndef.push_back(0x05);  // the next value's first octet stays unread
    EncryptedData ed2;
    // The limit covers the extra octet too, so the reader has to stop at the 00 00 by itself and
    // report one octet less.
    MemFile m(ndef.data(), static_cast<long>(ndef.size()), 0, 0);
    ASSERT_EQ(ed2.read(&m, static_cast<long>(ndef.size()), 0), static_cast<long>(ndef.size() - 1));
    ndef.pop_back();
    EXPECT_EQ(encodeHex(ed2), toHex(ndef));

    // unprotectedAttrs [1] is not held: its octets make the read fail
    std::vector<char> attrs = def;
    // The outer length grows by the 2 octets of A1 00, so the attributes lie inside the sequence
    // and cannot pass as data behind it.
    attrs[1] = static_cast<char>(attrs[1] + 2);
    attrs.push_back(static_cast<char>(0xA1));
    attrs.push_back(0);
    EncryptedData ed3;
    EXPECT_LE(readFrom(ed3, attrs), 0);
}

}  // namespace
