// CRLs built and signed here with RSA (PKCS#1 v1.5 and PSS), ECDSA and DSA, by
// keys held in memory and through the key interfaces, checked by the openssl
// command line against the issuer certificate, by libcrypto's lookups and by
// our own verification; the failure results and texts of the signing family.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "LvRbgHashIso18031.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "ecprvkey.h"
#include "keyiface.h"
#include "rsaprkey.h"
#include "signcert.h"
#include "subpubki.h"
#include "suite_keyiface.h"
#include "x509crl_util.h"
#include "suite_need.h"

using namespace crltest;

namespace {

// Has the openssl command line make an RSA and an EC key, takes a stored DSA key, and gives each a
// self-signed certificate, once for the whole fixture, as files in a shared scratch directory.
// build() then fills a CRL body with reproducible entries under the subject name of one of these
// certificates, and the main test signs it, encodes it, reads it back and compares the outcome
// with openssl's. The scratch file crl.der carries state between steps: opensslVerifies()
// overwrites it, and the later PEM conversion takes what it left. The last test pins refusals to
// exact numbers and texts.
const int hookInstalled = installReadHook();

using TestRbg = suitetest::SeededRbg<9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32>;
using suitetest::loadKeyFile;
using suitetest::OpensslEcKey;
using suitetest::OpensslRsaKey;
using suitetest::PkeyPtr;

// The value indexes kKeyNames, and the name found there is also the stem of the key and
// certificate files, so the enumerators must keep the order of that array.
enum KeyKind { RSA_KEY, EC_KEY, DSA_KEY };
const char* const kKeyNames[] = {"rsa", "ec", "dsa"};

// The directory and the success flag are static because the suite-wide setup runs before a fixture
// object exists. After that setup the key files are only read, while crl.der and crl.pem are
// rewritten by the tests.
class SignedByUs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new Scratch();
        // The DSA key comes from the test data, and the copy must be in place before the script
        // converts dsa.der to PEM.
        writeFile(dir->file("dsa.der"), readFile(std::string(SUITE_TESTDATA_DIR) + "/keys_dsa_prv.der"));
        std::string out;
        // Each key ends up in several forms: .pem for openssl, .key as the DER that the key
        // objects read, .p8 for the key interfaces, .crt and .cer for the certificate in PEM and
        // DER, and .spki for the bare public key. The exit 1 inside the loop matters: a shell loop
        // returns the status of its last pass, so a failure for rsa would otherwise be hidden by a
        // success for dsa.
        ok = dir->run(
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem && "
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out ec.pem && "
            "openssl dsa -inform DER -in dsa.der -out dsa.pem && "
            "openssl rsa -in rsa.pem -traditional -outform DER -out rsa.key && "
            "openssl ec -in ec.pem -outform DER -out ec.key && cp dsa.der dsa.key && "
            "for k in rsa ec dsa; do "
            "openssl req -x509 -new -key $k.pem -sha256 -days 30 -subj \"/C=PL/O=CRL Signer/CN=Issuer $k\" -out $k.crt && "
            "openssl x509 -in $k.crt -outform DER -out $k.cer && "
            "openssl x509 -in $k.crt -noout -pubkey | openssl pkey -pubin -outform DER -out $k.spki && "
            "openssl pkcs8 -topk8 -nocrypt -in $k.pem -outform DER -out $k.p8 || exit 1; done",
            &out);
        ASSERT_TRUE(ok) << out;
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        SUITE_NEED(ok, "the openssl command line could not make the keys", "openssl");
    }

    // A CRL of the issuer of `kind` with `count` entries; the serials are put
    // into `serials` as hexadecimal text.
    static void build(SignedCertRevList& crl, KeyKind kind, int count, std::vector<std::string>& serials)
    {
        TBSCertRevList& t = crl.tbsCertList;
        // The encoded number is one less than the version's name, so 1 means v2, which entry
        // extensions and CRL extensions require.
        t.version = 1ULL;
        const Bytes cert = readFile(dir->file(std::string(kKeyNames[kind]) + ".cer"));
        // d2i_X509 moves the pointer it is given past the octets it has read, hence the separate
        // variable.
        const unsigned char* p = cert.data();
        std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(cert.size())), X509_free);
        ASSERT_TRUE(x);
        unsigned char* name = nullptr;
        // The issuer must equal the certificate's subject, since openssl finds the certificate by
        // that name. Given a null pointer, i2d_X509_NAME allocates the buffer itself, so the
        // octets are copied out and the buffer goes back through OPENSSL_free.
        const int n = i2d_X509_NAME(X509_get_subject_name(x.get()), &name);
        ASSERT_GT(n, 0);
        const Bytes nameDer(name, name + n);
        OPENSSL_free(name);
        ASSERT_EQ(readAll(t.issuer, nameDer, 0), n);
        t.thisUpdate.build(2024, 5, 6, 7, 8, 9, 0, true);
        t.thisUpdate.setType(X509time::UTC_TIME);
        // UTCTime has two-digit years, which X.509 reads as 1950 to 2049, so 2051 would come back
        // as 1951. From 2050 on GeneralizedTime is required, and the CRL thus holds both time
        // types.
        t.nextUpdate.build(2051, 1, 2, 3, 4, 5, 0, true);
        t.nextUpdate.setType(X509time::GENERALIZED_TIME);
        t.nextUpdatePresent = 1;
        uint32_t state = 12345;
        std::set<Bytes> seen;
        for (int i = 0; i < count; ++i) {
            CRLentry e;
            Bytes serial;
            // Distinct values of 1 to 20 octets, about half with the high bit set.
            do {
                serial.clear();
                // The length follows the index: entry 0 gets 1 octet, entry 19 gets 20 and entry
                // 20 gets 1 again. Among 300 entries 15 have a single octet, so repeats are
                // possible and the seen set has to reject them.
                const int len = 1 + i % 20;
                for (int k = 0; k < len; ++k) {
                    // The unsigned product wraps modulo 2 to the 32nd, as this kind of generator
                    // needs. Bits 16 to 23 are used because its low bits repeat after short
                    // periods.
                    state = state * 1103515245u + 12345u;
                    serial.push_back(static_cast<uint8_t>(state >> 16));
                }
                // With a leading zero octet, two serials of different octets could be the same
                // integer. The replacement comes before the insert, so a clash it causes is caught
                // too: a 00 turned into 01 is drawn again if 01 is taken.
                if (serial[0] == 0)
                    serial[0] = 1;
            } while (!seen.insert(serial).second);
            // The octets are an unsigned magnitude: 80 means 128, whose DER INTEGER is 00 80,
            // since a bare 80 would be negative.
            ASSERT_EQ(e.userCertificate.buildNonNegative(serial.data(), serial.size()), 1);
            std::string hex;
            char b[3];
            for (uint8_t v : serial) {
                snprintf(b, sizeof b, "%02X", v);
                hex += b;
            }
            serials.push_back(hex);
            // The remainders keep each field in range for any index, and day 28 exists in every
            // month. Entry 27, for instance, is revoked on 28 April 2023 at 03:27.
            e.revocationDate.build(2023, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0, 0, true);
            e.revocationDate.setType(X509time::UTC_TIME);
            // RFC 5280 leaves reason 7 unused, so it becomes 0, and 0 is expressed by leaving the
            // extension out. Entries 0, 7, 11 and 18 therefore have no extension, while entry 10
            // carries reason 10.
            const uint8_t reason = static_cast<uint8_t>(i % 11 == 7 ? 0 : i % 11);
            if (reason != 0) {
                Extension* ext = new Extension();
                // The extension is filled in after it was added, which relies on the list holding
                // this very object and not a copy.
                e.crlEntryExtensions.AddTail(ext);
                ext->extnID = OID_REASON_CODE;
                // This is a DER ENUMERATED with one content octet. The largest reason is 10, so
                // the value never reaches the sign bit.
                const char value[3] = {0x0A, 0x01, static_cast<char>(reason)};
                ext->extnValue.build(value, 3);
            }
            t.revokedCertificates.add(e);
        }
        t.revokedCertificatesPresent = 1;
        Extension* number = new Extension();
        t.crlExtensions.inner.AddTail(number);
        number->extnID = OID_CRL_NUMBER;
        // The extension value is a complete DER element, here the INTEGER 42 with its tag and
        // length.
        number->extnValue.build("\x02\x01\x2A", 3);
    }

    static bool opensslVerifies(const Bytes& der, KeyKind kind, std::string* out)
    {
        // The file stays behind after the call, and the signing test converts it to PEM later.
        writeFile(dir->file("crl.der"), der);
        // A zero exit status alone is not taken as proof that the signature matched; the output
        // must say so as well.
        return dir->run(std::string("openssl crl -inform DER -in crl.der -noout -CAfile ") + kKeyNames[kind] + ".crt",
                        out) &&
               out->find("verify OK") != std::string::npos;
    }

    static Scratch* dir;
    static bool ok;
};

Scratch* SignedByUs::dir = nullptr;
bool SignedByUs::ok = false;

// The LIB_ values sign with key objects decoded from the .key files, the IFACE_ values with
// wrappers around an EVP_PKEY. SHORT refers to the overload without mask and salt arguments, not
// to a short salt.
enum Method { LIB_PKCS, LIB_PSS, LIB_PSS_SHORT, LIB_PSS_ZERO, IFACE_PKCS, IFACE_PSS, IFACE_PSS_SHORT, LIB_ECDSA, IFACE_ECDSA, LIB_DSA };

TEST_F(SignedByUs, OpensslVerifiesAndLooksUpTheSameEntries)
{
    struct Case {
        const char* name;
        KeyKind kind;
        Method method;
        LvHashAlgo hash;
    };
    // On P-384 the three ECDSA rows cover digests equal to, shorter than and longer than the group
    // order; of the 512-bit digest ECDSA uses the leftmost 384 bits. DSA stays with SHA-1, as
    // signDSA() answers -3 for SHA-256 with the same key in the failure test.
    const Case cases[] = {
        {"RSA PKCS#1 SHA-256 key object", RSA_KEY, LIB_PKCS, LV_HASH_DHF_ALGO_SHA256},
        {"RSA PKCS#1 SHA-512 key object", RSA_KEY, LIB_PKCS, LV_HASH_DHF_ALGO_SHA512},
        {"RSA PSS SHA-256 salt 20 key object", RSA_KEY, LIB_PSS, LV_HASH_DHF_ALGO_SHA256},
        {"RSA PSS SHA-384 key object", RSA_KEY, LIB_PSS_SHORT, LV_HASH_DHF_ALGO_SHA384},
        {"RSA PSS SHA-256 salt 0 key object", RSA_KEY, LIB_PSS_ZERO, LV_HASH_DHF_ALGO_SHA256},
        {"RSA PKCS#1 SHA-384 interface", RSA_KEY, IFACE_PKCS, LV_HASH_DHF_ALGO_SHA384},
        {"RSA PSS SHA-256 salt 20 interface", RSA_KEY, IFACE_PSS, LV_HASH_DHF_ALGO_SHA256},
        {"RSA PSS SHA-512 interface", RSA_KEY, IFACE_PSS_SHORT, LV_HASH_DHF_ALGO_SHA512},
        {"ECDSA SHA-384 key object", EC_KEY, LIB_ECDSA, LV_HASH_DHF_ALGO_SHA384},
        {"ECDSA SHA-256 key object", EC_KEY, LIB_ECDSA, LV_HASH_DHF_ALGO_SHA256},
        {"ECDSA SHA-512 interface", EC_KEY, IFACE_ECDSA, LV_HASH_DHF_ALGO_SHA512},
        {"DSA SHA-1 key object", DSA_KEY, LIB_DSA, LV_HASH_DHF_ALGO_SHA1},
    };
    TestRbg rbg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = kKeyNames[c.kind];
        SignedCertRevList crl;
        std::vector<std::string> serials;
        // 25 entries already cover the 20 serial lengths and the whole cycle of 11 reasons; 300
        // entries repeat them in a longer list.
        build(crl, c.kind, c.method == LIB_PKCS ? 300 : 25, serials);
        // The interface wrappers below are built on the raw pointer, so evp has to live until the
        // end of the row.
        PkeyPtr evp = loadKeyFile(dir->file(k + ".p8"));
        ASSERT_TRUE(evp);
        switch (c.method) {
        case LIB_PKCS:
        case LIB_PSS:
        case LIB_PSS_SHORT:
        case LIB_PSS_ZERO: {
            RSAPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file("rsa.key")), 0), 0);
            // The last branch serves LIB_PSS_SHORT. Salts of 20 and 0 octets both differ from the
            // 32 octets of a SHA-256 digest, so a verifier that took the salt length from the
            // digest would reject these signatures.
            const int r = c.method == LIB_PKCS       ? crl.signRSAPkcs(key, c.hash, rbg)
                          : c.method == LIB_PSS      ? crl.SignRSAPss(key, c.hash, rbg, LV_MGF_ALGO_MGF1, c.hash, 20)
                          : c.method == LIB_PSS_ZERO ? crl.SignRSAPss(key, c.hash, rbg, LV_MGF_ALGO_MGF1, c.hash, 0)
                                                     : crl.SignRSAPss(key, c.hash, rbg);
            ASSERT_EQ(r, 1);
            // The whole identifier goes into the signed body.
            EXPECT_TRUE(crl.tbsCertList.signature == crl.signatureAlgorithm);
            break;
        }
        case IFACE_PKCS:
        case IFACE_PSS:
        case IFACE_PSS_SHORT: {
            OpensslRsaKey key(evp.get());
            // The signer fills the body's identifier like the outer one,
            // whatever the body held before.
            if (c.method == IFACE_PKCS) {
                // The body starts with an ECDSA identifier although an RSA key signs, so the
                // comparison below holds only if signRSAPkcs() replaces it. The interface forms
                // report failure by an exception, which is why no result is checked here.
                ASSERT_TRUE(crl.tbsCertList.signature.buildEcdsaSignAlgoId(c.hash));
                crl.signRSAPkcs(key, c.hash);
            } else {
                RsaPssParams params;
                // 64 octets is the digest size of SHA-512, the hash of the row that takes the
                // short call.
                const unsigned long salt = c.method == IFACE_PSS ? 20 : 64;
                ASSERT_TRUE(params.build(c.hash, LV_MGF_ALGO_MGF1, c.hash, salt, 1));
                ASSERT_TRUE(crl.tbsCertList.signature.build(OID_RSASSA_PSS, &params));
                if (c.method == IFACE_PSS)
                    crl.signRSAPss(key, c.hash, LV_MGF_ALGO_MGF1, 20);
                else
                    crl.signRSAPss(key, c.hash);
            }
            EXPECT_TRUE(crl.tbsCertList.signature == crl.signatureAlgorithm);
            break;
        }
        case LIB_ECDSA: {
            ECPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file("ec.key")), 0), 0);
            // The second argument may be null because ec.key carries its curve parameters; the
            // failure test shows -4 for a key without them.
            ASSERT_EQ(crl.signECDSA(key, nullptr, c.hash, &rbg), 1);
            EXPECT_TRUE(crl.tbsCertList.signature == crl.signatureAlgorithm);
            break;
        }
        case IFACE_ECDSA: {
            OpensslEcKey key(evp.get());
            ASSERT_TRUE(crl.tbsCertList.signature.buildEcdsaSignAlgoId(c.hash));
            crl.signECDSA(key, c.hash);
            EXPECT_TRUE(crl.tbsCertList.signature == crl.signatureAlgorithm);
            break;
        }
        case LIB_DSA: {
            DSAPrivateKey key;
            ASSERT_GT(readAll(key, readFile(dir->file("dsa.key")), 0), 0);
            // Parameters left in the body's field from before are replaced too.
            crl.tbsCertList.signature.setNullParameters();
            ASSERT_EQ(crl.signDSA(key, c.hash, rbg), 1);
            // Algorithm and parameters alike, as RFC 5280 asks.
            EXPECT_TRUE(crl.tbsCertList.signature == crl.signatureAlgorithm);
            break;
        }
        }
        const Bytes der = encode(crl);
        ASSERT_FALSE(der.empty());
        EXPECT_EQ(crl.getLength(), static_cast<long>(der.size()));
        std::string out;
        EXPECT_TRUE(opensslVerifies(der, c.kind, &out)) << out;

        // Our verification with the issuer's key, in the general and the
        // key-specific forms.
        SubPubKeyInfo spki;
        ASSERT_GT(readAll(spki, readFile(dir->file(k + ".spki"))), 0);
        // Verification runs on a CRL decoded from the encoding and not on crl, so it also shows
        // that reading preserves the signed octets.
        SignedCertRevList back;
        ASSERT_EQ(readAll(back, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(back), der);
        EXPECT_EQ(back.verify(spki), 1);
        SignedCertificate issuer;
        ASSERT_GT(readAll(issuer, readFile(dir->file(k + ".cer"))), 0);
        EXPECT_EQ(back.verify(issuer), 1);
        if (c.kind == RSA_KEY)
            EXPECT_EQ(back.verifyRSA(spki.rsaKey), 1);
        else if (c.kind == EC_KEY)
            EXPECT_EQ(back.verifyECDSA(spki.ecKey, spki.ecParams), 1);
        else
            EXPECT_EQ(back.verifyDSA(spki.dsaKey, spki.dsaParams), 1);
        if (c.kind != RSA_KEY) {
            // Octets after the signature value make it unreadable.
            SignedCertRevList tampered;
            tampered = crl;
            // The untouched copy has to verify first, or the refusal below could have another
            // cause.
            EXPECT_EQ(tampered.verify(spki), 1);
            // The first content octet of a BIT STRING counts unused bits, so the signature starts
            // one octet later: from 00 30 and so on, the copy begins at 30. RSA is left out
            // because its signature is a bare number, without a DER structure that could end
            // early.
            Bytes sig(tampered.signatureValue.getMemory() + 1,
                      tampered.signatureValue.getMemory() + tampered.signatureValue.getContentsLength());
            sig.push_back(0);
            tampered.signatureValue.build(reinterpret_cast<const char*>(sig.data()), static_cast<long>(sig.size()), 0);
            EXPECT_NE(tampered.verify(spki), 1);
        }

        // libcrypto and we agree on every listed serial and on unlisted ones.
        const unsigned char* p = der.data();
        std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> ossl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())),
                                                                X509_CRL_free);
        ASSERT_TRUE(ossl);
        // The appended 01 turns a serial s into 256 times s plus 1. Such a value might be listed
        // by chance, so the expected answer comes from libcrypto and is not assumed.
        std::vector<std::string> asked = serials;
        for (const std::string& s : serials)
            asked.push_back(s + "01");
        const RevokedCertificates& list = back.tbsCertList.revokedCertificates;
        // The first pass searches the list as read, the second repeats the questions after sort()
        // has built the lookup map, which must not change an answer.
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted)
                list.sort();
            for (const std::string& s : asked) {
                BIGNUM* bn = nullptr;
                BN_hex2bn(&bn, s.c_str());
                ASN1_INTEGER* ai = BN_to_ASN1_INTEGER(bn, nullptr);
                BN_free(bn);
                X509_REVOKED* rev = nullptr;
                // The result is 0 for no entry, 1 for an entry and 2 for an entry with reason
                // removeFromCRL, code 8, which build() also produces, so anything but 0 counts as
                // found. rev points into ossl and must not be freed.
                const int theirs = X509_CRL_get0_by_serial(ossl.get(), &rev, ai);
                ASNinteger serial;
                serial.build(reinterpret_cast<const char*>(ai->data), static_cast<unsigned long>(ai->length));
                // An ASN1_INTEGER keeps only the magnitude in data and its sign elsewhere, so a
                // positive 80 is rebuilt as 00 80 to stay 128.
                if (ai->data[0] & 0x80) {
                    const Bytes v = cat({{0x00}, Bytes(ai->data, ai->data + ai->length)});
                    serial.build(reinterpret_cast<const char*>(v.data()), v.size());
                }
                ASN1_INTEGER_free(ai);
                X509time date;
                CRLReasonEnum reason = CRLR_UNSPECIFIED;
                ASSERT_EQ(list.findRevocation(serial, date, reason), theirs != 0 ? 1 : 0) << s;
                if (theirs == 0)
                    continue;
                // An absent extension gives a null pointer, for which reason 0 is expected.
                // ASN1_ENUMERATED_free accepts null.
                ASN1_ENUMERATED* e =
                    static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(rev, NID_crl_reason, nullptr, nullptr));
                EXPECT_EQ(static_cast<long>(reason), e ? ASN1_ENUMERATED_get(e) : 0L) << s;
                ASN1_ENUMERATED_free(e);
                const ASN1_TIME* t = X509_REVOKED_get0_revocationDate(rev);
                char text[32];
                // The times are compared as text without tag and length, 230101000000Z for the
                // first serial. A failed encode gives an empty string, which cannot match.
                const int n = date.encode(text, sizeof text);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->data), static_cast<size_t>(t->length)),
                          std::string(text, n > 0 ? static_cast<size_t>(n) : 0))
                    << s;
            }
        }

        // openssl's PEM of our CRL reads through the hook to the same octets.
        ASSERT_TRUE(dir->run("openssl crl -inform DER -in crl.der -outform PEM -out crl.pem", &out)) << out;
        SignedCertRevList fromPem;
        const Bytes pem = readFile(dir->file("crl.pem"));
        ASSERT_GT(readAll(fromPem, pem), 0);
        EXPECT_EQ(encode(fromPem), der);
        EXPECT_EQ(fromPem.verify(spki), 1);

        // A changed revocation breaks the signature for openssl and for us.
        SignedCertRevList changed;
        changed = fromPem;
        __ListPosition* head = changed.tbsCertList.revokedCertificates.GetHeadPosition();
        ASSERT_NE(head, nullptr);
        // The stored entry is edited in place. Its date moves from 1 to 2 January 2023 and keeps
        // its encoded length, so the CRL still parses and only the signature can fail.
        RevokedCertificates::GetAt(head)->revocationDate.addDays(1);
        const Bytes bad = encode(changed);
        // This call overwrites crl.der with the changed CRL, so it belongs at the end of the row.
        EXPECT_FALSE(opensslVerifies(bad, c.kind, &out));
        EXPECT_NE(changed.verify(spki), 1);
    }
}

TEST_F(SignedByUs, DigestToBeSignedIsTheBodyHash)
{
    SignedCertRevList crl;
    std::vector<std::string> serials;
    build(crl, RSA_KEY, 3, serials);
    // The body names SHA-256 while the digest is requested with SHA-384: the argument decides, and
    // the identifier is merely part of the hashed octets.
    ASSERT_TRUE(crl.tbsCertList.signature.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    const Bytes tbs = encode(crl.tbsCertList);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(tbs.data(), tbs.size(), md, &n, EVP_sha384(), nullptr);
    const std::vector<char> ours = crl.createVectorDataToBeSigned(LV_HASH_DHF_ALGO_SHA384);
    EXPECT_EQ(Bytes(ours.begin(), ours.end()), Bytes(md, md + n));
    try {
        crl.createVectorDataToBeSigned(static_cast<LvHashAlgo>(0));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // A search from position 0 backwards can match only at the start, so the text is checked
        // as a prefix and the error number behind it stays open.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "SignedCertRevList::createVectorDataToBeSigned Nie udalo zapisac sie do wektora. Numer bledu: ", 0),
                  0u);
    }
}

TEST_F(SignedByUs, FailureResultsAndTexts)
{
    TestRbg rbg;
    RSAPrivateKey rsa;
    ASSERT_GT(readAll(rsa, readFile(dir->file("rsa.key")), 0), 0);
    DSAPrivateKey dsa;
    ASSERT_GT(readAll(dsa, readFile(dir->file("dsa.key")), 0), 0);
    ECPrivateKey ec;
    ASSERT_GT(readAll(ec, readFile(dir->file("ec.key")), 0), 0);
    PkeyPtr evpRsa = loadKeyFile(dir->file("rsa.p8"));
    PkeyPtr evpEc = loadKeyFile(dir->file("ec.p8"));
    // The wrappers use the keys held by evpRsa and evpEc, which are declared earlier and therefore
    // destroyed later.
    OpensslRsaKey irsa(evpRsa.get());
    OpensslEcKey iec(evpEc.get());

    SignedCertRevList crl;
    std::vector<std::string> serials;
    build(crl, RSA_KEY, 2, serials);
    // The forms with key objects answer a refused hash with a negative number, where the interface
    // forms further down throw for the same hashes.
    EXPECT_EQ(crl.signRSAPkcs(rsa, LV_HASH_DHF_ALGO_RIPEMD128, rbg), -1);
    EXPECT_EQ(crl.SignRSAPss(rsa, LV_HASH_DHF_ALGO_RIPEMD128, rbg), -1);
    EXPECT_EQ(crl.signDSA(dsa, LV_HASH_DHF_ALGO_SHA256, rbg), -3);
    EXPECT_EQ(crl.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_MD5, &rbg), -1);
    ECPrivateKey bare;
    ASSERT_GT(readAll(bare, readFile(dir->file("ec.key")), 0), 0);
    // The flag is cleared on a separately read key, so ec stays usable. With the null second
    // argument the signer is then left without a curve.
    bare.hasParameters = false;
    EXPECT_EQ(crl.signECDSA(bare, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg), -4);

    struct Throwing {
        const char* text;
        std::function<void()> call;
    };
    // The lambdas capture locals by reference and run within this test. The texts are compared
    // whole, so rewording a message in the library needs a change here too.
    const Throwing throwing[] = {
        {"SignedCertRevList::signRSAPkcs Brak pamieci", [&] { crl.signRSAPkcs(irsa, LV_HASH_DHF_ALGO_RIPEMD128); }},
        {"SignedCertRevList::signECDSA Zle parametry", [&] { crl.signECDSA(iec, LV_HASH_DHF_ALGO_MD5); }},
        {"SignedCertRevList::signRSAPss Zle parametry", [&] { crl.signRSAPss(irsa, LV_HASH_DHF_ALGO_RIPEMD128); }},
    };
    for (const Throwing& t : throwing) {
        try {
            t.call();
            ADD_FAILURE() << t.text << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), t.text);
        }
    }

    // Verification results of broken CRLs.
    ASSERT_EQ(crl.signRSAPkcs(rsa, LV_HASH_DHF_ALGO_SHA256, rbg), 1);
    SubPubKeyInfo spki;
    ASSERT_GT(readAll(spki, readFile(dir->file("rsa.spki"))), 0);
    ASSERT_EQ(crl.verify(spki), 1);
    SignedCertRevList empty;
    empty = crl;
    // The same defect has different numbers in the two forms, -3 from verify() and -1 from
    // verifyRSA(), so a caller cannot interpret both alike.
    ASSERT_EQ(empty.signatureValue.build("", 0, 0), 1);
    EXPECT_EQ(empty.verify(spki), -3);
    EXPECT_EQ(empty.verifyRSA(spki.rsaKey), -1);
    SignedCertRevList mixed;
    mixed = crl;
    // Only the outer identifier changes to SHA-384; the body still says SHA-256 and the signature
    // still fits it. The key-specific forms refuse this.
    ASSERT_TRUE(mixed.signatureAlgorithm.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA384));
    EXPECT_EQ(mixed.verifyRSA(spki.rsaKey), -2);
    // ecKey and dsaKey sit in a public key info that was read from an RSA key, so this call and
    // the next ask for an algorithm the CRL does not name.
    EXPECT_EQ(mixed.verifyECDSA(spki.ecKey, OID_CERTICOM_ECC_EP_384_R1), -3);
    EXPECT_EQ(mixed.verifyDSA(spki.dsaKey, spki.dsaParams), -2);
    // The general form uses the body's identifier only.
    EXPECT_EQ(mixed.verify(spki), 1);
    SubPubKeyInfo ecSpki;
    ASSERT_GT(readAll(ecSpki, readFile(dir->file("ec.spki"))), 0);
    // An EC key offered for an RSA signature gives -1, distinct from the -3 for an empty
    // signature.
    EXPECT_EQ(crl.verify(ecSpki), -1);
}

}  // namespace
