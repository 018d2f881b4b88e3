// Certification requests: requests of the openssl command line read, written
// back octet for octet and verified here; requests built and signed here (RSA
// PKCS#1 v1.5 and PSS, ECDSA, DSA; keys in memory and behind the key
// interfaces) verified and shown by openssl; attribute handling and the
// failure results of signing and verification.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "asnany.h"
#include "asnoids.h"
#include "pkcs10.h"
#include "rsaparam.h"
#include "rsapukey.h"
#include "suite_asn.h"
#include "suite_cli.h"
#include "suite_keyiface.h"
#include "suite_need.h"

using suitetest::Bytes;
using suitetest::loadKeyFile;
using suitetest::OpensslEcKey;
using suitetest::OpensslRsaKey;
using suitetest::PkeyPtr;
using suitetest::readFile;
using suitetest::writeFile;

namespace {

using suitetest::readAll;
using suitetest::tlv;

Bytes encode(const ASNobject& obj) { return suitetest::written(obj); }

// The contents octets of one DER element.
Bytes contentsOf(const Bytes& der)
{
    // Expects a one-octet tag and a definite length. In the long form the low seven bits count the
    // length octets: 0x82 adds 2, so the contents start at offset 4.
    size_t at = 2;
    if (der[1] & 0x80)
        at += der[1] & 0x7F;
    return Bytes(der.begin() + static_cast<long>(at), der.end());
}

// The left operand is taken by value and extended, so both arguments keep their contents.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Looks at every position, not only at element starts. A match may therefore lie inside some other
// value, while a miss proves that the octets occur nowhere.
bool contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

#ifndef SUITE_MODULE_BUILD
// The module's build has no signing or verification of requests.

using TestRbg = suitetest::SeededRbg<3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                     2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5>;

// The key files of every kind: <k>.pem (openssl), <k>.key (our key
// structure's DER), <k>.p8 (PKCS#8 for libcrypto), <k>.spki.
class Pkcs10Keys : public ::testing::Test {
protected:
    // Runs once for the suite, so all tests share the same keys. The tests read the key files and
    // overwrite only the request files they make in the same directory.
    static void SetUpTestSuite()
    {
        dir = new suitetest::ScratchDir();
        // This DSA key is stored, not generated. The same octets serve as input for openssl and,
        // copied to dsa.key, as the structure that DSAPrivateKey reads.
        writeFile(dir->file("dsa.der"),
                  readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_dsa_prv.der"));
        // The section "req" names an attribute list and "bare" does not, so "-section bare" gives
        // a request without a challenge password. The non-ASCII common name is why the requests
        // are made with -utf8.
        writeFile(dir->file("req.cnf"),
                  std::string("[req]\nprompt = no\ndistinguished_name = dn\nattributes = attrs\n"
                              "[dn]\nC = PL\nO = Request Maker\nCN = Zażółć request\n"
                              "[attrs]\nchallengePassword = s3cret-pass\n"
                              "[bare]\nprompt = no\ndistinguished_name = dn\n"));
        std::string out;
        // The traditional RSA form is needed because RSAPrivateKey reads the bare key structure,
        // not PKCS#8. Inside the loop "|| exit 1" matters: a shell loop returns the status of its
        // last round, so an earlier failure would otherwise go unnoticed.
        ok = suitetest::run(*dir,
                    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem && "
                    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.pem && "
                    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem && "
                    "openssl dsa -inform DER -in dsa.der -out dsa.pem && "
                    "openssl rsa -in rsa.pem -traditional -outform DER -out rsa.key && "
                    "openssl ec -in p256.pem -outform DER -out p256.key && "
                    "openssl ec -in p384.pem -outform DER -out p384.key && cp dsa.der dsa.key && "
                    "for k in rsa p256 p384 dsa; do "
                    "openssl pkey -in $k.pem -pubout -outform DER -out $k.spki && "
                    "openssl pkcs8 -topk8 -nocrypt -in $k.pem -outform DER -out $k.p8 || exit 1; done",
                    out);
        ASSERT_TRUE(ok) << out;
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        SUITE_NEED(ok, "the openssl command line could not make the keys", "openssl");
    }

    // A pointer, because the directory is made only when the suite runs and has to be reachable
    // from the static set-up and tear-down.
    static suitetest::ScratchDir* dir;
    // Stays false until every command has succeeded; SetUp looks at it before each test.
    static bool ok;
};

suitetest::ScratchDir* Pkcs10Keys::dir = nullptr;
bool Pkcs10Keys::ok = false;

// The values index kKeyNames, so both lists must keep the same order: P384_KEY is 2, which gives
// "p384" and so the files p384.pem, p384.key, p384.p8 and p384.spki.
enum KeyKind { RSA_KEY, P256_KEY, P384_KEY, DSA_KEY };
const char* const kKeyNames[] = {"rsa", "p256", "p384", "dsa"};

// Checks the request with the key-specific verification of its kind.
int verifyByKind(const CertificationRequest& req, SubPubKeyInfo& spki, KeyKind kind)
{
    // The key info must have been read from a key of the same kind, since each branch uses only
    // the members that belong to that kind.
    switch (kind) {
    case RSA_KEY:
        return req.verifyRSA(spki.rsaKey);
    case P256_KEY:
    case P384_KEY:
        return req.verifyECDSA(spki.ecKey, spki.ecParams);
    case DSA_KEY:
        return req.verifyDSA(spki.dsaKey, spki.dsaParams);
    }
    // Reached only for a value outside the enumeration. The callers expect 1, so 0 fails their
    // check.
    return 0;
}

// The expected extnValue octets of the -addext options used below.
const Bytes kKeyUsageDer = {0x03, 0x02, 0x05, 0xA0};  // digitalSignature, keyEncipherment
// Serves both as the value expected from openssl's requests and as the source of the extension
// that buildRequest makes.
const Bytes kAltNameDer = {0x30, 0x0B, 0x82, 0x09, 'a', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e'};

// For each key kind openssl makes a request, which is read here, written back and verified by
// three routes. libcrypto then reads the same octets to give independent values for the subject
// and the password, and altered copies must stop verifying.
TEST_F(Pkcs10Keys, OpensslRequestsReadWriteBackAndVerify)
{
    struct Case {
        const char* name;
        KeyKind kind;
        const char* options;
        bool attributes;  // challenge password and extensions requested
    };
    const Case cases[] = {
        {"RSA SHA-256 with attributes", RSA_KEY, "-sha256", true},
        {"RSA SHA-512 without attributes", RSA_KEY, "-sha512", false},
        {"RSA PSS salt 32", RSA_KEY, "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32", true},
        {"EC P-256 SHA-256", P256_KEY, "-sha256", true},
        {"EC P-384 SHA-384", P384_KEY, "-sha384", false},
        {"DSA SHA-1", DSA_KEY, "-sha1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = kKeyNames[c.kind];
        // The bare section drops the challenge password. As the extension options are also left
        // out in that case, the request then has no attribute at all.
        std::string cmd = std::string("openssl req -new -key ") + k + ".pem -utf8 -outform DER -out r.der " +
                          c.options + (c.attributes ? " -config req.cnf" : " -config req.cnf -section bare");
        // Only the key usage is marked critical, so the two extensions also test both values of
        // that flag below.
        if (c.attributes)
            cmd += " -addext keyUsage=critical,digitalSignature,keyEncipherment -addext subjectAltName=DNS:a.example";
        std::string out;
        ASSERT_TRUE(suitetest::run(*dir, cmd, out)) << out;
        const Bytes der = readFile(dir->file("r.der"));

        // The same octets are read without flags and with them, because neither writing back nor
        // verifying may depend on whether the object kept its encoding.
        for (unsigned char flags : {0, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
            SCOPED_TRACE(static_cast<int>(flags));
            CertificationRequest req;
            // The result is the number of octets read, so equality with the size also rules out
            // leftover octets.
            ASSERT_EQ(readAll(req, der, flags), static_cast<long>(der.size()));
            EXPECT_EQ(encode(req), der);
            EXPECT_EQ(req.getLength(), static_cast<long>(der.size()));
            // The key first comes from the request itself. The next checks use the separately
            // exported public key, once through the general form and once through the form for its
            // kind.
            EXPECT_EQ(req.autoVerify(), 1);
            SubPubKeyInfo spki;
            ASSERT_GT(readAll(spki, readFile(dir->file(k + ".spki"))), 0);
            EXPECT_EQ(req.verify(spki), 1);
            EXPECT_EQ(verifyByKind(req, spki, c.kind), 1);
            EXPECT_TRUE(req.certificationRequestInfo.version == 0);
            // A copy holds the same values, whether or not the source kept its encoding.
            const CertificationRequest copy(req);
            EXPECT_EQ(encode(copy), der);
            EXPECT_TRUE(copy == req);
            // autoVerify is not const and the copy is, so a second, temporary copy is verified.
            // This also checks copying from a copy.
            EXPECT_EQ(CertificationRequest(copy).autoVerify(), 1);
        }

        CertificationRequest req;
        ASSERT_EQ(readAll(req, der), static_cast<long>(der.size()));
        const CertificationRequestInfo& info = req.certificationRequestInfo;
        // openssl writes an empty [0] set for a request without attributes.
        EXPECT_TRUE(info.attributesPresent);
        // Two attributes, although three items were requested: both extensions share the single
        // extensionRequest attribute.
        EXPECT_EQ(info.attributes.GetCount(), c.attributes ? 2 : 0);
        EXPECT_EQ(info.isChallengePasswordAttributePresent(), c.attributes);
        EXPECT_EQ(info.isExtensionRequestAttributePresent(), c.attributes);
        // Subject and attribute values as libcrypto sees them.
        const unsigned char* p = der.data();
        // d2i_X509_REQ advances the pointer it is given, so it gets a separate variable and the
        // buffer stays usable.
        std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> x(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())),
                                                              X509_REQ_free);
        ASSERT_TRUE(x);
        unsigned char* name = nullptr;
        // With a null output pointer i2d_X509_NAME allocates the buffer itself, which is why
        // OPENSSL_free follows the comparison.
        const int nameLen = i2d_X509_NAME(X509_REQ_get_subject_name(x.get()), &name);
        ASSERT_GT(nameLen, 0);
        EXPECT_EQ(encode(info.subject), Bytes(name, name + nameLen));
        OPENSSL_free(name);
        if (c.attributes) {
            const int at = X509_REQ_get_attr_by_NID(x.get(), NID_pkcs9_challengePassword, -1);
            ASSERT_GE(at, 0);
            const ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(X509_REQ_get_attr(x.get(), at), 0);
            std::string password;
            // Starts at a value that the comparison below would not accept, so a call that leaves
            // it untouched is noticed.
            unsigned long tag = 99;
            ASSERT_TRUE(info.getChallengePasswordAttribute(password, &tag));
            EXPECT_EQ(password, "s3cret-pass");
            // For string types libcrypto's type number equals the universal tag number, for
            // example 12 for a UTF8String, so the two can be compared directly.
            EXPECT_EQ(tag, static_cast<unsigned long>(t->type));

            Extensions exts;
            ASSERT_TRUE(info.getExtensionRequestAttribute(exts));
            EXPECT_EQ(exts.GetCount(), 2);
            // Accepts an element of whatever type, so the comparison covers the complete DER of
            // the extension value, tag and length included.
            ASNany value(TAG_ANY);
            // Set to the opposite of the expected answer, here and again before the second read,
            // so that a call which never writes it fails.
            bool critical = false;
            ASSERT_TRUE(info.getExtensionRequest(OID_KEY_USAGE, value, &critical));
            EXPECT_TRUE(critical);
            EXPECT_EQ(encode(value), kKeyUsageDer);
            critical = true;
            ASSERT_TRUE(info.getExtensionRequest(OID_SUBJECT_ALT_NAME, value, &critical));
            EXPECT_FALSE(critical);
            EXPECT_EQ(encode(value), kAltNameDer);
            EXPECT_TRUE(info.isExtensionRequestPresent(OID_SUBJECT_ALT_NAME));
            EXPECT_FALSE(info.isExtensionRequestPresent(OID_BASIC_CONSTRAINTS));
        }

        // Any change of the signed information breaks the signature.
        CertificationRequest changed(req);
        EXPECT_TRUE(changed == req);
        // In the cases without attributes this creates the first one. Attributes are part of the
        // signed information, so in every case the digest changes and the old signature must fail.
        ASSERT_TRUE(changed.certificationRequestInfo.addChallengePasswordAttribute("other", -1));
        EXPECT_FALSE(changed == req);
        EXPECT_EQ(changed.autoVerify(), -1);
        Bytes flipped = der;
        // The changed octet may lie in a header, in the key or in a plain value. The result is
        // therefore checked only if the request still reads in full, and then only for not being
        // 1.
        flipped[flipped.size() / 3] ^= 0x01;
        CertificationRequest broken;
        if (readAll(broken, flipped) == static_cast<long>(flipped.size())) {
            EXPECT_NE(broken.autoVerify(), 1);
        }
    }
}

// LIB_ methods sign with a key structure held in memory, IFACE_ methods through a key interface.
// The rest of the name picks the operation and, for PSS, how the salt length is given.
enum Method { LIB_PKCS, LIB_PSS, LIB_PSS_DEFAULT, LIB_PSS_NO_SALT, IFACE_PKCS, IFACE_PSS, IFACE_PSS_DEFAULT,
              LIB_ECDSA, IFACE_ECDSA, LIB_DSA };

// A request of version 0 for the key of `kind` with a subject made by
// libcrypto, a key-usage and an alternative-name extension and a challenge
// password.
void buildRequest(CertificationRequest& req, const suitetest::ScratchDir& dir, KeyKind kind)
{
    // Returns nothing because the ASSERT macros need a void function. It fills only the
    // information, leaving identifier and signature to the signing that follows.
    CertificationRequestInfo& info = req.certificationRequestInfo;
    info.version = 0ULL;
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    X509_NAME_add_entry_by_txt(name.get(), "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Wydział Próśb"), -1, -1, 0);
    const std::string cn = std::string("Signed here ") + kKeyNames[kind];
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                               -1, 0);
    unsigned char* n = nullptr;
    const int len = i2d_X509_NAME(name.get(), &n);
    ASSERT_GT(len, 0);
    const Bytes nameDer(n, n + len);
    OPENSSL_free(n);
    // The name was encoded by libcrypto, so reading exactly its length shows that nothing was left
    // over.
    ASSERT_EQ(readAll(info.subject, nameDer), len);
    ASSERT_GT(readAll(info.subjectPKInfo, readFile(dir.file(std::string(kKeyNames[kind]) + ".spki"))), 0);

    ASNbitstr usage;
    // Bit i of the number becomes named bit i of the string: 0x5 is binary 101, so bits 0 and 2
    // are set.
    ASSERT_EQ(usage.build(0x5UL), 1);  // digitalSignature, keyEncipherment
    ASSERT_TRUE(info.addExtensionRequest(OID_KEY_USAGE, usage, false));
    ASNany altName(TAG_ANY);
    // build takes the contents and makes the header itself, so the two header octets of the
    // constant are skipped: 13 octets less 2 leaves 11.
    ASSERT_EQ(altName.build(0x30, reinterpret_cast<const char*>(kAltNameDer.data()) + 2,
                            static_cast<long>(kAltNameDer.size() - 2)),
              1);
    ASSERT_TRUE(info.addExtensionRequest(OID_SUBJECT_ALT_NAME, altName, false));
    ASSERT_TRUE(info.addChallengePasswordAttribute("hasło-1", -1));
}

// Every signing form runs once on a newly built request. openssl must verify and display the
// result, the octets must read back equal and verify here, and a change made afterwards must be
// refused by both sides.
TEST_F(Pkcs10Keys, SignedHereOpensslVerifiesAndShows)
{
    struct Case {
        const char* name;
        KeyKind kind;
        Method method;
        LvHashAlgo hash;
        const char* shown;  // in the openssl text of the request
    };
    // openssl prints the salt length in hexadecimal: 0x14 is the 20 passed explicitly. The default
    // forms follow the digest, so SHA-384 shows 0x30 (48) and SHA-512 shows 0x40 (64).
    const Case cases[] = {
        {"RSA PKCS#1 SHA-256 key object", RSA_KEY, LIB_PKCS, LV_HASH_DHF_ALGO_SHA256, "sha256WithRSAEncryption"},
        {"RSA PKCS#1 SHA-512 key object", RSA_KEY, LIB_PKCS, LV_HASH_DHF_ALGO_SHA512, "sha512WithRSAEncryption"},
        {"RSA PSS SHA-256 salt 20 key object", RSA_KEY, LIB_PSS, LV_HASH_DHF_ALGO_SHA256, "Salt Length: 0x14"},
        {"RSA PSS SHA-384 key object", RSA_KEY, LIB_PSS_DEFAULT, LV_HASH_DHF_ALGO_SHA384, "Salt Length: 0x30"},
        {"RSA PSS SHA-256 empty salt key object", RSA_KEY, LIB_PSS_NO_SALT, LV_HASH_DHF_ALGO_SHA256,
         "Salt Length: 0x00"},
        {"RSA PKCS#1 SHA-384 interface", RSA_KEY, IFACE_PKCS, LV_HASH_DHF_ALGO_SHA384, "sha384WithRSAEncryption"},
        {"RSA PSS SHA-256 salt 32 interface", RSA_KEY, IFACE_PSS, LV_HASH_DHF_ALGO_SHA256, "Salt Length: 0x20"},
        {"RSA PSS SHA-512 interface", RSA_KEY, IFACE_PSS_DEFAULT, LV_HASH_DHF_ALGO_SHA512, "Salt Length: 0x40"},
        {"ECDSA P-256 SHA-256 key object", P256_KEY, LIB_ECDSA, LV_HASH_DHF_ALGO_SHA256, "ecdsa-with-SHA256"},
        {"ECDSA P-384 SHA-384 key object", P384_KEY, LIB_ECDSA, LV_HASH_DHF_ALGO_SHA384, "ecdsa-with-SHA384"},
        {"ECDSA P-384 SHA-512 interface", P384_KEY, IFACE_ECDSA, LV_HASH_DHF_ALGO_SHA512, "ecdsa-with-SHA512"},
        {"ECDSA P-256 SHA-256 interface", P256_KEY, IFACE_ECDSA, LV_HASH_DHF_ALGO_SHA256, "ecdsa-with-SHA256"},
        {"DSA SHA-1 key object", DSA_KEY, LIB_DSA, LV_HASH_DHF_ALGO_SHA1, "dsaWithSHA1"},
    };
    // One generator serves all cases, so what a case draws depends on the cases before it.
    TestRbg rbg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = kKeyNames[c.kind];
        CertificationRequest req;
        buildRequest(req, *dir, c.kind);
        // Taken before signing, to show later that signing changes only the identifier and the
        // signature.
        const Bytes infoBefore = encode(req.certificationRequestInfo);
        // Loaded for every case though only the interface methods use it. It lives until the end
        // of the round, longer than the key wrappers built on its raw pointer.
        PkeyPtr evp = loadKeyFile(dir->file(k + ".p8"));
        ASSERT_TRUE(evp);
        switch (c.method) {
        case LIB_PKCS:
        case LIB_PSS:
        case LIB_PSS_DEFAULT:
        case LIB_PSS_NO_SALT: {
            RSAPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file("rsa.key"))), 0);
            // The last branch calls the short overload, which chooses mask and salt itself. An
            // explicit salt of 0 is a valid request for an empty salt and must not be taken as
            // "use the default".
            const int r = c.method == LIB_PKCS   ? req.signRSAPkcs(key, c.hash, rbg)
                          : c.method == LIB_PSS  ? req.SignRSAPss(key, c.hash, rbg, LV_MGF_ALGO_MGF1, c.hash, 20)
                          : c.method == LIB_PSS_NO_SALT ? req.SignRSAPss(key, c.hash, rbg, LV_MGF_ALGO_MGF1, c.hash, 0)
                                                        : req.SignRSAPss(key, c.hash, rbg);
            ASSERT_EQ(r, 1);
            break;
        }
        case IFACE_PKCS: {
            OpensslRsaKey key(evp.get());
            req.signRSAPkcs(key, c.hash);
            break;
        }
        case IFACE_PSS: {
            OpensslRsaKey key(evp.get());
            // The mask hash named here is not used: MGF1 goes over the signing hash.
            req.signRSAPss(key, c.hash, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1, 32);
            // The expected parameters name the signing hash twice, although SHA-1 was passed as
            // mask hash. Comparing the whole identifier shows that the unused argument does not
            // get into the output.
            RsaPssParams expected;
            ASSERT_TRUE(expected.build(c.hash, LV_MGF_ALGO_MGF1, c.hash, 32, 1));
            AlgorithmIdentifier algo;
            ASSERT_TRUE(algo.build(OID_RSASSA_PSS, &expected));
            EXPECT_TRUE(req.signatureAlgorithm == algo);
            break;
        }
        case IFACE_PSS_DEFAULT: {
            OpensslRsaKey key(evp.get());
            req.signRSAPss(key, c.hash);
            break;
        }
        case LIB_ECDSA: {
            ECPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file(k + ".key"))), 0);
            // With a null domain the curve is taken from the key file, which names it.
            ASSERT_EQ(req.signECDSA(key, nullptr, c.hash, &rbg), 1);
            break;
        }
        case IFACE_ECDSA: {
            OpensslEcKey key(evp.get());
            req.signECDSA(key, c.hash);
            break;
        }
        case LIB_DSA: {
            DSAPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file("dsa.key"))), 0);
            ASSERT_EQ(req.signDSA(key, c.hash, rbg), 1);
            break;
        }
        }
        // Signing leaves the information as it was.
        EXPECT_EQ(encode(req.certificationRequestInfo), infoBefore);
        const Bytes der = encode(req);
        ASSERT_FALSE(der.empty());
        // The computed length must agree with what was written, since enclosing headers are made
        // from computed lengths.
        EXPECT_EQ(req.getLength(), static_cast<long>(der.size()));

        writeFile(dir->file("ours.der"), der);
        std::string out;
        // The PEM wrapping only encodes our octets in base64 between two marker lines. The first
        // program to parse them is therefore openssl req in the next step.
        ASSERT_TRUE(suitetest::run(*dir,
                           "(echo '-----BEGIN CERTIFICATE REQUEST-----'; openssl base64 -in ours.der; "
                           "echo '-----END CERTIFICATE REQUEST-----') > ours.pem",
                           out))
            << out;
        // Success is judged by the printed verdict as well as by the exit status.
        EXPECT_TRUE(suitetest::run(*dir, "openssl req -verify -noout -in ours.pem", out)) << out;
        EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
        EXPECT_EQ(out.find("verify failure"), std::string::npos) << out;
        // The utf8 name option prints the Polish letters as they are; escaped output would not
        // match the texts searched for below.
        ASSERT_TRUE(suitetest::run(*dir, "openssl req -text -noout -nameopt utf8,sep_comma_plus_space -in ours.pem", out))
            << out;
        for (const std::string& shown :
             {std::string("C=PL, O=Wydział Próśb, CN=Signed here ") + k, std::string("Digital Signature, Key Encipherment"),
              std::string("DNS:a.example"), std::string("challengePassword"), std::string("hasło-1"),
              std::string(c.shown)})
            EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;

        // Our own verification of what we wrote, read back.
        CertificationRequest back;
        // Reads what was written with no flags set, so the comparisons that follow concern decoded
        // values, not the object that did the signing.
        ASSERT_EQ(readAll(back, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(back), der);
        EXPECT_TRUE(back == req);
        EXPECT_EQ(back.autoVerify(), 1);
        SubPubKeyInfo spki;
        ASSERT_GT(readAll(spki, readFile(dir->file(k + ".spki"))), 0);
        EXPECT_EQ(back.verify(spki), 1);
        EXPECT_EQ(verifyByKind(back, spki, c.kind), 1);

        // openssl verifies a change as we do: not.
        CertificationRequest changed(back);
        // The extension request stays, so the [0] element is still written and only its contents
        // differ from what was signed.
        ASSERT_TRUE(changed.certificationRequestInfo.removeChallengePasswordAttribute());
        EXPECT_NE(changed.autoVerify(), 1);
        writeFile(dir->file("ours.der"), encode(changed));
        // The return value of the command is left aside here; the printed verdict decides.
        suitetest::run(*dir, "openssl req -inform DER -verify -noout -in ours.der", out);
        EXPECT_NE(out.find("verify failure"), std::string::npos) << out;
    }
}

// Compares the digest to be signed with one that libcrypto makes from the written information,
// then checks the error raised for a hash that does not exist.
TEST_F(Pkcs10Keys, DigestToBeSignedIsTheInformationHash)
{
    CertificationRequest req;
    buildRequest(req, *dir, RSA_KEY);
    const Bytes info = encode(req.certificationRequestInfo);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(info.data(), info.size(), md, &n, EVP_sha384(), nullptr);
    const std::vector<char> ours = req.createVectorDataToBeSigned(LV_HASH_DHF_ALGO_SHA384);
    EXPECT_EQ(Bytes(ours.begin(), ours.end()), Bytes(md, md + n));
    try {
        req.createVectorDataToBeSigned(static_cast<LvHashAlgo>(0));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The number at the end is the result code appended to the fixed text, so both parts are
        // checked together.
        EXPECT_EQ(std::string(e.what()),
                  "CertificationRequest::createVectorDataToBeSigned Nie udalo zapisac sie do wektora nr bledu:0");
    }
}

// Failing calls are made on a request that already carries a valid signature, and after them its
// encoding must be unchanged. Failures of the in-memory keys are told by return codes, those
// behind the interfaces by exceptions.
TEST_F(Pkcs10Keys, SigningFailuresLeaveTheRequest)
{
    TestRbg rbg;
    RSAPrivateKey rsa;
    ASSERT_GT(readAll(rsa, readFile(dir->file("rsa.key"))), 0);
    DSAPrivateKey dsa;
    ASSERT_GT(readAll(dsa, readFile(dir->file("dsa.key"))), 0);
    ECPrivateKey ec;
    ASSERT_GT(readAll(ec, readFile(dir->file("p256.key"))), 0);
    PkeyPtr evpRsa = loadKeyFile(dir->file("rsa.p8"));
    PkeyPtr evpEc = loadKeyFile(dir->file("p256.p8"));
    OpensslRsaKey irsa(evpRsa.get());
    OpensslEcKey iec(evpEc.get());

    CertificationRequest req;
    buildRequest(req, *dir, RSA_KEY);
    // Without this first signature there would be no earlier identifier and value whose loss could
    // be noticed.
    ASSERT_EQ(req.signRSAPkcs(rsa, LV_HASH_DHF_ALGO_SHA256, rbg), 1);
    const Bytes signedDer = encode(req);

    struct Coded {
        const char* name;
        // The calls capture by reference and all work on the same request, so damage done by one
        // case would also show in those after it.
        std::function<int()> call;
        int expected;
    };
    ECPrivateKey bare;
    ASSERT_GT(readAll(bare, readFile(dir->file("p256.key"))), 0);
    // The key still holds its private number, but its curve parameters now count as absent, which
    // leaves signing with a null domain nothing to work on.
    bare.hasParameters = false;
    ECPrivateKey implicitCa;
    ASSERT_GT(readAll(implicitCa, readFile(dir->file("p256.key"))), 0);
    // The DER NULL selects the implicitlyCA choice: the key says that its curve is known from
    // elsewhere, so none can be derived from it. The type check below confirms that this choice
    // was read.
    ASSERT_GT(readAll(implicitCa.parameters.inner, Bytes{0x05, 0x00}), 0);
    ASSERT_EQ(implicitCa.parameters.inner.getType(), 3);
    const Coded coded[] = {
        {"PKCS#1 hash without OID", [&] { return req.signRSAPkcs(rsa, LV_HASH_DHF_ALGO_RIPEMD128, rbg); }, -1},
        {"PSS hash without OID", [&] { return req.SignRSAPss(rsa, LV_HASH_DHF_ALGO_RIPEMD128, rbg); }, -1},
        {"DSA hash without dsa-with OID", [&] { return req.signDSA(dsa, LV_HASH_DHF_ALGO_SHA256, rbg); }, -3},
        {"ECDSA hash without OID", [&] { return req.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_MD5, &rbg); }, -1},
        {"ECDSA key without curve", [&] { return req.signECDSA(bare, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg); }, -4},
        {"ECDSA implicitlyCA key", [&] { return req.signECDSA(implicitCa, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg); },
         -4},
    };
    for (const Coded& c : coded) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        // Identifier and signature are left as they were.
        EXPECT_EQ(encode(req), signedDer);
    }

    struct Throwing {
        const char* text;
        std::function<void()> call;
    };
    const Throwing throwing[] = {
        {"CertificationRequest::signRSAPkcs rsasign_no_memory",
         [&] { req.signRSAPkcs(irsa, LV_HASH_DHF_ALGO_RIPEMD128); }},
        {"CertificationRequest::signECDSA Zle parametry", [&] { req.signECDSA(iec, LV_HASH_DHF_ALGO_MD5); }},
        {"CertificationRequest::signECDSA Zle parametry",
         [&] { req.signECDSA(static_cast<const IECDSAPrivateKey*>(nullptr), LV_HASH_DHF_ALGO_SHA256); }},
        {"CertificationRequest::signRSAPss Zle parametry", [&] { req.signRSAPss(irsa, LV_HASH_DHF_ALGO_RIPEMD128); }},
    };
    for (const Throwing& t : throwing) {
        // The text is compared in full because callers can tell these failures apart only by the
        // message; the exception type is the same for all.
        try {
            t.call();
            ADD_FAILURE() << t.text << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), t.text);
        }
    }
    // Checked once after all throwing calls, so it covers them together.
    EXPECT_EQ(encode(req), signedDer);
}

// The signature octets after the unused-bits octet.
Bytes signatureOctetsOf(const CertificationRequest& req)
{
    // Needs a signature that is present, since the first octet is skipped without a check. For
    // RSA-2048 the contents are 257 octets and 256 are returned.
    const uint8_t* m = reinterpret_cast<const uint8_t*>(req.signature.getMemory());
    return Bytes(m + 1, m + req.signature.getContentsLength());
}

// Starts from one valid RSA and one valid ECDSA request. Each check below alters a copy in one
// respect, or pairs a request with an unfitting key, and names the exact result code.
TEST_F(Pkcs10Keys, VerificationResultsOfBrokenSignatures)
{
    TestRbg rbg;
    RSAPrivateKey rsa;
    ASSERT_GT(readAll(rsa, readFile(dir->file("rsa.key"))), 0);
    ECPrivateKey ec;
    ASSERT_GT(readAll(ec, readFile(dir->file("p256.key"))), 0);
    SubPubKeyInfo rsaSpki;
    ASSERT_GT(readAll(rsaSpki, readFile(dir->file("rsa.spki"))), 0);
    SubPubKeyInfo ecSpki;
    ASSERT_GT(readAll(ecSpki, readFile(dir->file("p256.spki"))), 0);

    CertificationRequest rsaReq;
    buildRequest(rsaReq, *dir, RSA_KEY);
    ASSERT_EQ(rsaReq.signRSAPkcs(rsa, LV_HASH_DHF_ALGO_SHA256, rbg), 1);
    CertificationRequest ecReq;
    buildRequest(ecReq, *dir, P256_KEY);
    ASSERT_EQ(ecReq.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg), 1);
    // Confirms the starting point, so that the failures below come from the alterations.
    ASSERT_EQ(ecReq.verifyECDSA(ecSpki.ecKey, ecSpki.ecParams), 1);

    // A first octet other than 0 is handed on with the signature by the
    // general form, and skipped by the RSA form.
    const Bytes sig = signatureOctetsOf(rsaReq);
    CertificationRequest unused(rsaReq);
    // The BIT STRING is assembled by hand to give it a count of 1 unused bit. Its length takes two
    // octets: 256 signature octets plus the count make 257, written 0x01 0x01.
    Bytes bitsDer = {0x03, 0x82, static_cast<uint8_t>((sig.size() + 1) >> 8), static_cast<uint8_t>(sig.size() + 1),
                     0x01};
    bitsDer.insert(bitsDer.end(), sig.begin(), sig.end());
    ASSERT_EQ(readAll(unused.signature, bitsDer), static_cast<long>(bitsDer.size()));
    EXPECT_EQ(unused.verify(rsaSpki), -1);
    EXPECT_EQ(unused.verifyRSA(rsaSpki.rsaKey), 1);

    // No signature octets.
    CertificationRequest empty(rsaReq);
    // Only the count octet remains as contents, so the general form stops at its length check
    // before using the key.
    ASSERT_EQ(empty.signature.build("", 0, 0), 1);
    EXPECT_EQ(empty.verify(rsaSpki), -1);
    EXPECT_EQ(empty.verifyRSA(rsaSpki.rsaKey), -1);
    EXPECT_EQ(empty.verifyECDSA(ecSpki.ecKey, ecSpki.ecParams), -1);

    // Key and algorithm that do not fit.
    EXPECT_EQ(ecReq.verifyRSA(rsaSpki.rsaKey), -3);
    EXPECT_EQ(rsaReq.verify(ecSpki), -3);
    // The DSA members of an RSA key info hold no key. That does not matter here, because the
    // identifier is checked first and ends the call with -2.
    EXPECT_EQ(rsaReq.verifyDSA(rsaSpki.dsaKey, rsaSpki.dsaParams), -2);
    ECDomainParameters implicitCa;
    ASSERT_GT(readAll(implicitCa, Bytes{0x05, 0x00}), 0);
    // The two curve failures differ: parameters that name no curve give -2, while an identifier
    // that matches no known curve gives -4.
    EXPECT_EQ(ecReq.verifyECDSA(ecSpki.ecKey, implicitCa), -2);
    ASNobjectId notACurve("1.2.3.4");
    EXPECT_EQ(ecReq.verifyECDSA(ecSpki.ecKey, notACurve), -4);

    // ECDSA octets that are not SEQUENCE { INTEGER, INTEGER }.
    CertificationRequest notSeq(ecReq);
    // The element is well formed, but its tag 0x04 is that of an OCTET STRING, so the value cannot
    // be read as a pair of numbers.
    ASSERT_EQ(notSeq.signature.build("\x04\x02\x01\x02", 4, 0), 1);
    EXPECT_EQ(notSeq.verifyECDSA(ecSpki.ecKey, ecSpki.ecParams), -1);
    // A valid SEQUENCE followed by a stray octet.
    const Bytes trailing = signatureOctetsOf(ecReq) + Bytes{0x00};
    // The two numbers themselves are still correct. The value is refused because the encoding has
    // to fill the signature octets exactly.
    ASSERT_EQ(notSeq.signature.build(reinterpret_cast<const char*>(trailing.data()), static_cast<long>(trailing.size()),
                                     0),
              1);
    EXPECT_EQ(notSeq.verifyECDSA(ecSpki.ecKey, ecSpki.ecParams), -1);
    // Another key's signature.
    CertificationRequest other(ecReq);
    // The signature value stays as it was and the information under it changes, so the value still
    // decodes and it is the comparison with the new digest that fails.
    ASSERT_TRUE(other.certificationRequestInfo.addChallengePasswordAttribute("changed", -1));
    EXPECT_EQ(other.verifyECDSA(ecSpki.ecKey, ecSpki.ecParams), -1);
    EXPECT_EQ(other.autoVerify(), -1);
}

// A request under an RSA key too short for the DigestInfo of its hash (the
// crypto library refuses the encoding): every verification form reports an
// invalid signature, and nothing is raised.
TEST(Pkcs10Verify, KeyTooShortForTheDigestIsInvalid)
{
    // RSAPublicKey { n = 0x01000209, e = 23 }.
    const Bytes shortKey = {0x30, 0x09, 0x02, 0x04, 0x01, 0x00, 0x02, 0x09, 0x02, 0x01, 0x17};
    // The modulus has 4 octets. PKCS#1 v1.5 with SHA-256 needs 51 octets of DigestInfo and at
    // least 11 of padding, 62 in all, so no valid signature can exist under this key.
    RSAPublicKey key;
    ASSERT_EQ(readAll(key, shortKey), static_cast<long>(shortKey.size()));
    CertificationRequest req;
    req.certificationRequestInfo.version = 0ULL;
    ASSERT_TRUE(req.certificationRequestInfo.subjectPKInfo.buildRSA(key));
    // There is no private key to sign with, so identifier and signature are set directly.
    ASSERT_TRUE(req.signatureAlgorithm.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    // As long as the modulus, so that the check reaches the crypto library.
    ASSERT_EQ(req.signature.build("\x00\x5A\x5A\x5A", 4, 0), 1);
    SubPubKeyInfo& spki = req.certificationRequestInfo.subjectPKInfo;
    struct Entry {
        const char* name;
        std::function<int()> verify;
    } entries[] = {
        {"key info", [&] { return req.verify(spki); }},
        {"own key", [&] { return req.autoVerify(); }},
        {"RSA key", [&] { return req.verifyRSA(spki.rsaKey); }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // Starts at the value that means valid, so a call that throws leaves it there and fails
        // the comparison as well.
        int r = 1;
        EXPECT_NO_THROW(r = e.verify());
        EXPECT_EQ(r, -1);
    }
}

#endif  // SUITE_MODULE_BUILD

// ---------------------------------------------------------------------------
// Structure and attributes

CertificationRequestInfo smallInfo()
{
    // Gives a request information without attributes. It returns a value, so only EXPECT checks
    // are possible: a failed read is reported, but the caller goes on.
    CertificationRequestInfo info;
    info.version = 0ULL;
    const Bytes name = {0x30, 0x0F, 0x31, 0x0D, 0x30, 0x0B, 0x06, 0x03, 0x55, 0x04, 0x03,
                        0x0C, 0x04, 'T', 'e', 's', 't'};
    EXPECT_EQ(readAll(info.subject, name), static_cast<long>(name.size()));
    const Bytes spki = readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_rsa1024_pub.der");
    RSAPublicKey rsa;
    EXPECT_GT(readAll(rsa, spki), 0);
    // The key is built from its two numbers, so this helper needs no openssl command and works in
    // both builds.
    EXPECT_TRUE(info.subjectPKInfo.buildRSA(rsa.modulus, rsa.publicExponent));
    return info;
}

// Follows the presence flag through reading, adding and removing. The flag, not the number of
// attributes, decides whether the [0] element is written, so an absent element and an empty one
// must stay distinct.
TEST(Pkcs10Info, AttributeSetPresenceFollowsItsContents)
{
    CertificationRequestInfo info = smallInfo();
    EXPECT_FALSE(info.attributesPresent);
    const Bytes bare = encode(info);
    ASSERT_FALSE(bare.empty());
    // The search covers all octets, so it works only as long as neither the name nor the key of
    // the small information contains 0xA0.
    EXPECT_FALSE(contains(bare, Bytes{0xA0}));

    // Without the [0] element the flag reads clear and nothing is added back.
    CertificationRequestInfo read;
    // The object is given an attribute before reading, so that the read has something old to clear
    // away.
    ASSERT_TRUE(read.addChallengePasswordAttribute("left over", -1));
    ASSERT_EQ(readAll(read, bare), static_cast<long>(bare.size()));
    EXPECT_FALSE(read.attributesPresent);
    EXPECT_FALSE(read.isChallengePasswordAttributePresent());
    EXPECT_EQ(encode(read), bare);

    // An empty [0] set reads with the flag set and is written back.
    const Bytes withEmpty = tlv(0x30, contentsOf(bare) + Bytes{0xA0, 0x00});
    CertificationRequestInfo emptySet;
    ASSERT_EQ(readAll(emptySet, withEmpty), static_cast<long>(withEmpty.size()));
    EXPECT_TRUE(emptySet.attributesPresent);
    EXPECT_EQ(emptySet.attributes.GetCount(), 0);
    EXPECT_EQ(encode(emptySet), withEmpty);

    // Removing the only attribute clears the flag.
    ASSERT_TRUE(info.addChallengePasswordAttribute("pw", 2));
    EXPECT_TRUE(info.attributesPresent);
    EXPECT_TRUE(contains(encode(info), Bytes{0xA0}));
    // Removing an attribute that is not there answers false and must leave the flag alone, since
    // the password is still in the set.
    EXPECT_FALSE(info.removeExtensionRequestAttribute());
    EXPECT_TRUE(info.attributesPresent);
    ASSERT_TRUE(info.removeChallengePasswordAttribute());
    EXPECT_FALSE(info.attributesPresent);
    EXPECT_EQ(encode(info), bare);
    // A second removal finds nothing and says so.
    EXPECT_FALSE(info.removeChallengePasswordAttribute());
}

// Edits single extensions inside the one attribute. Each edit works on the decoded list, so the
// test also covers an attribute whose value cannot be decoded as such a list.
TEST(Pkcs10Info, ExtensionRequestEditing)
{
    CertificationRequestInfo info = smallInfo();
    ASNbitstr usage;
    ASSERT_EQ(usage.build(0x1UL), 1);
    ASNany alt(TAG_ANY);
    // The text is three octets long: x is not a hexadecimal digit, so the escape before it ends at
    // 01 and x stands for itself.
    ASSERT_EQ(alt.build(0x30, "\x82\x01x", 3), 1);
    // With no extensionRequest attribute at all the answer is false, the same as for an extension
    // missing from an existing list.
    EXPECT_FALSE(info.removeExtensionRequest(OID_KEY_USAGE));

    ASSERT_TRUE(info.addExtensionRequest(OID_KEY_USAGE, usage, false));
    ASSERT_TRUE(info.addExtensionRequest(OID_SUBJECT_ALT_NAME, alt, false));
    // Replacing keeps the place and takes the new criticality.
    ASSERT_TRUE(info.addExtensionRequest(OID_KEY_USAGE, usage, true));
    Extensions exts;
    ASSERT_TRUE(info.getExtensionRequestAttribute(exts));
    ASSERT_EQ(exts.GetCount(), 2);
    // The key usage was added first and replaced last. Finding it at the head shows that it was
    // not deleted and appended again.
    const Extension* first = Extensions::GetAt(exts.GetHeadPosition());
    EXPECT_TRUE(first->extnID == OID_KEY_USAGE);
    EXPECT_TRUE(static_cast<int>(first->critical) != 0);

    // Removing one of two leaves the other; removing the last removes the attribute.
    EXPECT_FALSE(info.removeExtensionRequest(OID_BASIC_CONSTRAINTS));
    ASSERT_TRUE(info.removeExtensionRequest(OID_KEY_USAGE));
    EXPECT_TRUE(info.isExtensionRequestAttributePresent());
    EXPECT_FALSE(info.isExtensionRequestPresent(OID_KEY_USAGE));
    ASNany value(TAG_ANY);
    // Preset to true because the extension was added as not critical, so the call has to write the
    // flag for the check to pass.
    bool critical = true;
    ASSERT_TRUE(info.getExtensionRequest(OID_SUBJECT_ALT_NAME, value, &critical));
    EXPECT_FALSE(critical);
    EXPECT_EQ(encode(value), (Bytes{0x30, 0x03, 0x82, 0x01, 'x'}));
    // Removing the last extension removes the attribute, and as that was the last attribute, the
    // presence flag is cleared too.
    ASSERT_TRUE(info.removeExtensionRequest(OID_SUBJECT_ALT_NAME));
    EXPECT_FALSE(info.isExtensionRequestAttributePresent());
    EXPECT_FALSE(info.attributesPresent);

    // A whole Extensions value; an undecodable one answers false everywhere.
    ASSERT_TRUE(info.addExtensionRequestAttribute(exts));
    EXPECT_TRUE(info.isExtensionRequestPresent(OID_SUBJECT_ALT_NAME));
    ASNinteger notExtensions;
    notExtensions = 5ULL;
    // Replaces the list with an INTEGER under the same attribute type. Presence of the attribute
    // depends on the type alone and stays true, while everything that has to decode the list
    // answers false.
    ASSERT_TRUE(info.addAttribute(OID_PKCS10_CERT_EXT_REQUEST, notExtensions, true));
    EXPECT_TRUE(info.isExtensionRequestAttributePresent());
    EXPECT_FALSE(info.isExtensionRequestPresent(OID_SUBJECT_ALT_NAME));
    EXPECT_FALSE(info.removeExtensionRequest(OID_SUBJECT_ALT_NAME));
    EXPECT_FALSE(info.getExtensionRequestAttribute(exts));
    ASNinteger back;
    EXPECT_TRUE(info.getAttribute(OID_PKCS10_CERT_EXT_REQUEST, back, 0));
    // The attribute has one value, so index 1 is just past the end.
    EXPECT_FALSE(info.getAttribute(OID_PKCS10_CERT_EXT_REQUEST, back, 1));
    EXPECT_TRUE(back == 5);
    // Adding without replacing gives a second value.
    ASSERT_TRUE(info.addAttribute(OID_PKCS10_CERT_EXT_REQUEST, notExtensions, false));
    ASSERT_NE(info.findAttribute(OID_PKCS10_CERT_EXT_REQUEST), nullptr);
    EXPECT_EQ(info.findAttribute(OID_PKCS10_CERT_EXT_REQUEST)->getValueCount(), 2u);
}

// Checks that equality ignores the order of attributes but not their contents, and that copying
// and assignment take over neither too little nor too much.
TEST(Pkcs10Info, CopyAndComparison)
{
    CertificationRequestInfo a = smallInfo();
    ASNbitstr usage;
    ASSERT_EQ(usage.build(0x1UL), 1);
    ASSERT_TRUE(a.addChallengePasswordAttribute("pw", -1));
    ASSERT_TRUE(a.addExtensionRequest(OID_KEY_USAGE, usage, false));
    CertificationRequestInfo b = smallInfo();
    ASSERT_TRUE(b.addExtensionRequest(OID_KEY_USAGE, usage, false));
    ASSERT_TRUE(b.addChallengePasswordAttribute("pw", -1));
    // Same attributes in another order.
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(b.addChallengePasswordAttribute("other", -1));
    EXPECT_FALSE(a == b);
    CertificationRequestInfo fewer = smallInfo();
    ASSERT_TRUE(fewer.addChallengePasswordAttribute("pw", -1));
    // Compared in both directions, because a test that merely looked for one side's attributes in
    // the other would accept a subset one way round.
    EXPECT_FALSE(a == fewer);
    EXPECT_FALSE(fewer == a);

    // A copy writes its attributes under [0] like the original.
    const CertificationRequestInfo copy(a);
    EXPECT_EQ(encode(copy), encode(a));
    EXPECT_TRUE(copy == a);
    // The set is written with the implicit tag [0] instead of the universal SET tag, so a copy has
    // to keep that tag.
    EXPECT_EQ(copy.attributes.getTag(), 0xA0);

    // Copying a source without attributes leaves none behind that a later
    // addition could bring back.
    CertificationRequestInfo target(a);
    target = smallInfo();
    EXPECT_FALSE(target.attributesPresent);
    EXPECT_EQ(encode(target), encode(smallInfo()));
    ASSERT_TRUE(target.addChallengePasswordAttribute("new", -1));
    // Exactly one attribute after the addition shows that the old ones were deleted and not merely
    // hidden by the cleared flag.
    EXPECT_EQ(target.attributes.GetCount(), 1);
    EXPECT_FALSE(target.isExtensionRequestAttributePresent());

    // A version that fits no C++ integer is kept and compared as octets.
    CertificationRequestInfo big = smallInfo();
    // The value is 1 followed by ten zero octets, which is 2 to the power of 80 and too large for
    // a 64-bit integer.
    const Bytes huge = {0x02, 0x0B, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(readAll(big.version, huge), static_cast<long>(huge.size()));
    const Bytes bigDer = encode(big);
    CertificationRequestInfo bigBack;
    ASSERT_EQ(readAll(bigBack, bigDer), static_cast<long>(bigDer.size()));
    EXPECT_TRUE(bigBack == big);
    EXPECT_FALSE(bigBack == smallInfo());
}

// Checks first how the constructors treat tags, then that damaged requests are refused as a whole.
TEST(Pkcs10Info, TagsAndHostileInput)
{
    // A tag that is not universal keeps its class and number and gains the constructed bit 0x20:
    // 0x81 becomes 0xA1, and below 0x42 becomes 0x62.
    CertificationRequestInfo tagged(0x81);
    EXPECT_EQ(tagged.getTag(), 0xA1);
    CertificationRequestInfo universal(0x10);
    EXPECT_EQ(universal.getTag(), 0x30);
    CertificationRequest app(0x42);
    EXPECT_EQ(app.getTag(), 0x62);

    CertificationRequest req;
    req.certificationRequestInfo = smallInfo();
    ASSERT_TRUE(req.signatureAlgorithm.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    // The value need not verify, as only the structure matters here. Its three octets encode to
    // six: tag, length 4, the unused-bits octet and the three themselves.
    ASSERT_EQ(req.signature.build("\x01\x02\x03", 3, 0), 1);
    const Bytes der = encode(req);
    ASSERT_FALSE(der.empty());

    struct Case {
        const char* name;
        Bytes input;
    };
    const Bytes body = contentsOf(der);
    // Cuts off exactly those six octets of the signature element and wraps the rest in a correct
    // new header, so the missing element is the only defect.
    const Bytes noSignature = tlv(0x30, Bytes(body.begin(), body.end() - 6));
    // In the first case the header promises one octet more than there is. The rewrapped cases have
    // correct lengths and fail for their contents instead.
    const Case cases[] = {
        {"cut short", Bytes(der.begin(), der.end() - 1)},
        {"element after the signature", tlv(0x30, body + Bytes{0x05, 0x00})},
        {"the information only", tlv(0x30, encode(req.certificationRequestInfo))},
        {"signature missing", noSignature},
        {"empty", Bytes()},
        {"only a header", Bytes{0x30, 0x00}},
    };
    // Shows that the helper reproduces the original encoding, so the rewrapped cases differ from a
    // valid request only where intended.
    ASSERT_EQ(tlv(0x30, body), der);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CertificationRequest r;
        // A failed read gives zero or a negative number. Which of them is left open, as the cases
        // fail at different points.
        EXPECT_LE(readAll(r, c.input), 0);
    }
}

}  // namespace

#ifndef SUITE_MODULE_BUILD
namespace {

// The fuzz target's DSA seed reaches the DSA-SHA-1 verification of its
// request: libcrypto and our reader both verify its self-signature. Its
// 1024-bit p is the smallest the DSA key check takes: a smaller seed would
// stop at that check and no longer reach the verification.
TEST(Pkcs10Seeds, DsaSeedReachesTheVerification)
{
    const Bytes seed =
        readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libpkix/fuzz/corpus/pkcs10_read/dsa_sha1");
    ASSERT_GT(seed.size(), 1u);
    // The first octet is a selector for the fuzz target and not part of the DER; an even value
    // means that a whole request follows.
    ASSERT_EQ(seed[0] % 2, 0) << "the first octet picks the whole request";
    const Bytes der(seed.begin() + 1, seed.end());
    const unsigned char* p = der.data();
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> x(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())),
                                                          X509_REQ_free);
    ASSERT_TRUE(x);
    EVP_PKEY* key = X509_REQ_get0_pubkey(x.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_DSA);
    // Pins the key size, so that replacing the seed with a smaller one fails here and does not
    // silently lose the verification.
    EXPECT_EQ(EVP_PKEY_get_bits(key), 1024);
    // libcrypto confirms the signature first, so a failure of the last check would lie in the
    // reading or verifying done here and not in the seed.
    EXPECT_EQ(X509_REQ_verify(x.get(), key), 1);
    CertificationRequest req;
    ASSERT_EQ(readAll(req, der), static_cast<long>(der.size()));
    EXPECT_EQ(req.autoVerify(), 1);
}

}  // namespace
#endif  // SUITE_MODULE_BUILD
