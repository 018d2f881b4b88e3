// OCSP requests: those of the openssl command line (with and without nonce,
// several certificates, SHA-256 identifiers, signed by RSA and EC signers)
// read and written back identically and verified; requests built here from
// our certificates equal openssl's and, once signed, pass libcrypto's
// verification; the shapes of the body that read and those that do not.
#include <gtest/gtest.h>

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <memory>

#include "LvRbgHashIso18031.h"
#include "ZirizException.h"
#include "dsapukey.h"
#include "ecprvkey.h"
#include "ocsp_test_util.h"
#include "ocspreq.h"
#include "rsaprkey.h"
#include "suite_keyiface.h"
#include "suite_need.h"

using namespace ocsptest;

namespace {

using TestRbg = suitetest::SeededRbg<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32>;

// Fixture for the tests that need files made by the openssl command line. Pki::get() hands out the
// CA directory with its certificates, keys, requests and responses, and pki() is the tests'
// read-only way to it. The shape tests further down use plain TEST instead, because they assemble
// their octets by hand and need no CA.
class OcspRequestOpenssl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before each test body, so a missing tool or a CA that could not be made is
        // reported once with the command log, not as a row of empty files.
        SUITE_NEED(Pki::get().ok(), "the openssl command line could not make the CA: " + Pki::get().log(), "openssl");
    }
    const Pki& pki() const { return Pki::get(); }
};

TEST_F(OcspRequestOpenssl, ReadsWritesBackAndVerifiesTheirRequests)
{
    // One request file and what it must decode to. The nonce is the sole extension these files are
    // made with, so the nonce flag also states whether the extension list is present at all.
    struct Case {
        const char* file;
        int requests;
        bool nonce;
        const char* signer;  // certificate that signed it, or null
    };
    const Case cases[] = {
        {"req1.der", 1, false, nullptr},
        {"req_nonce.der", 1, true, nullptr},
        {"req3.der", 3, false, nullptr},
        {"req_sha256.der", 2, false, nullptr},
        {"req_signed.der", 1, true, "resp"},
        {"req_ecsigned.der", 1, false, "ecresp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes der = pki().bytes(c.file);
        ASSERT_FALSE(der.empty());
        // A fresh object is used for each flag value. The files are already DER in the standard's
        // element order, so writing from the fields and writing from kept octets must give the
        // same result; the shape tests below show where the two differ. The cast to int in the
        // messages prints a number where an unsigned char would print as a character.
        for (unsigned char flags : {0, 1, 3}) {
            OCSPRequest req;
            ASSERT_EQ(readAll(req, der, flags), static_cast<long>(der.size())) << int(flags);
            EXPECT_EQ(encode(req), der) << int(flags);
            EXPECT_EQ(req.getLength(), static_cast<long>(der.size()));
        }
        OCSPRequest req;
        // A successful read returns the number of octets consumed, so comparing it with the file
        // size also proves that nothing was left over at the end.
        ASSERT_EQ(readAll(req, der), static_cast<long>(der.size()));
        const TBSRequest& t = req.tbsRequest;
        // Version 0 is the default and these files leave it out. The flag is what tells an omitted
        // version from an explicit 0, since the value is 0 in both cases.
        EXPECT_FALSE(t.versionPresent);
        EXPECT_EQ(t.requestList.GetCount(), c.requests);
        EXPECT_EQ(t.requestExtensionsPresent, c.nonce);
        if (c.nonce) {
            EXPECT_NE(Extension::findExtension(t.requestExtensions.inner, OID_PKIX_OCSP_NONCE), nullptr);
        }
        EXPECT_EQ(req.optionalSignaturePresent, c.signer != nullptr);
        // The signed files name their requestor and the unsigned ones do not, so one table column
        // settles both flags.
        EXPECT_EQ(t.requestorNamePresent, c.signer != nullptr);
        if (c.signer == nullptr) {
            SignedCertificate resp;
            ASSERT_TRUE(pki().cert("resp", resp));
            // The two entry points report a missing signature with different numbers: the general
            // verify gives -3, the RSA one -1. A caller cannot compare codes across them; only 1
            // means verified in both.
            EXPECT_EQ(req.verify(resp), -3);
            EXPECT_EQ(req.verifyRSA(resp.tbsCertificate.subjectPublicKeyInfo.rsaKey), -1);
            continue;
        }
        const Signature& sig = req.optionalSignature.inner;
        // Asserted, not merely expected, because the next steps take the first certificate out of
        // the list.
        ASSERT_TRUE(sig.certsPresent);
        ASSERT_EQ(sig.certs.inner.GetCount(), 1);
        SignedCertificate signer;
        ASSERT_TRUE(pki().cert(c.signer, signer));
        EXPECT_TRUE(*nth(sig.certs.inner) == signer);
        EXPECT_EQ(req.verify(signer), 1);
        SubPubKeyInfo& spki = signer.tbsCertificate.subjectPublicKeyInfo;
        // The signer's key type decides which specific verifier applies. Each must agree with the
        // general verify above, which picks the algorithm by itself.
        if (spki.isRsaKey()) {
            EXPECT_EQ(req.verifyRSA(spki.rsaKey), 1);
        } else {
            EXPECT_EQ(req.verifyECDSA(spki.ecKey, spki.ecParams), 1);
        }
        // Another key does not verify it.
        SignedCertificate ca;
        ASSERT_TRUE(pki().cert("ca", ca));
        // Only "not 1" is asked here, because the failure code depends on the signature algorithm:
        // the response tests get -3 or -1 for this same mismatch.
        EXPECT_NE(req.verify(ca), 1);
    }
}

TEST_F(OcspRequestOpenssl, RequestBuiltFromOurCertificatesEqualsTheirs)
{
    SignedCertificate ca;
    ASSERT_TRUE(pki().cert("ca", ca));
    OCSPRequest req;
    // The order matters: the requests are written in list order, and req3.der holds these three
    // certificates in this sequence.
    for (const char* name : {"valid", "revoked", "unknown"}) {
        SignedCertificate cert;
        ASSERT_TRUE(pki().cert(name, cert)) << name;
        // The element joins the list before it is filled, so the assertion below can leave the
        // test without the pointer being held by nothing but a local variable. The test never
        // deletes it.
        Request* r = new Request(0x30);
        req.tbsRequest.requestList.AddTail(r);
        ASSERT_TRUE(certIdOf(cert, ca, r->reqCert)) << name;
    }
    // Compared as hex text so that a mismatch prints readable octets.
    EXPECT_EQ(hex(encode(req)), hex(pki().bytes("req3.der")));
    EXPECT_EQ(req.getLength(), static_cast<long>(pki().bytes("req3.der").size()));
}

// Requests signed here with the signer's name as requestorName, checked by
// libcrypto (signature only, the signer given) and by ourselves.
TEST_F(OcspRequestOpenssl, OurSignedRequestsPassLibcrypto)
{
    enum Method { PKCS, PSS, PSS_SALT0, ECDSA };
    struct Case {
        const char* name;
        Method method;
        LvHashAlgo hash;
    };
    // The signer follows from the method: the RSA rows use the "resp" certificate and key, the
    // ECDSA rows "ecresp". The two PSS rows differ in salt length, which travels in the algorithm
    // identifier, so libcrypto has to find the right value there.
    const Case cases[] = {
        {"RSA PKCS#1 SHA-256", PKCS, LV_HASH_DHF_ALGO_SHA256},
        {"RSA PKCS#1 SHA-1", PKCS, LV_HASH_DHF_ALGO_SHA1},
        {"RSA PSS SHA-384", PSS, LV_HASH_DHF_ALGO_SHA384},
        {"RSA PSS SHA-256 empty salt", PSS_SALT0, LV_HASH_DHF_ALGO_SHA256},
        {"ECDSA SHA-256", ECDSA, LV_HASH_DHF_ALGO_SHA256},
        {"ECDSA SHA-512", ECDSA, LV_HASH_DHF_ALGO_SHA512},
    };
    SignedCertificate ca, valid;
    ASSERT_TRUE(pki().cert("ca", ca));
    ASSERT_TRUE(pki().cert("valid", valid));
    TestRbg rbg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rsa = c.method != ECDSA;
        const std::string signerName = rsa ? "resp" : "ecresp";
        SignedCertificate signer;
        ASSERT_TRUE(pki().cert(signerName, signer));
        OCSPRequest req;
        Request* r = new Request(0x30);
        req.tbsRequest.requestList.AddTail(r);
        ASSERT_TRUE(certIdOf(valid, ca, r->reqCert));
        // The name belongs to the signed body, so it must be set before signing. libcrypto also
        // needs it: OCSP_request_verify looks the signer up by a directory name in requestorName
        // and fails when there is none. The present flag is set as well, since the flag decides
        // whether the optional part is written.
        req.tbsRequest.requestorName.inner.build(signer.tbsCertificate.subject);
        req.tbsRequest.requestorNamePresent = true;
        int result = 0;
        if (rsa) {
            RSAPrivateKey key;
            const Bytes k = pki().bytes("resp.rsa");
            ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
            // In ocspsign the short PSS form means MGF1 with the same hash and a salt as long as
            // the hash output, 48 octets for SHA-384. The long form is called here with salt
            // length 0.
            result = c.method == PKCS  ? req.signRSAPkcs(key, c.hash, rbg)
                     : c.method == PSS ? req.SignRSAPss(key, c.hash, rbg)
                                       : req.SignRSAPss(key, c.hash, rbg, LV_MGF_ALGO_MGF1, c.hash, 0);
        } else {
            ECPrivateKey key;
            const Bytes k = pki().bytes("ecresp.ec");
            ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
            // No domain is passed, so signing has to manage with what the key file itself holds.
            result = req.signECDSA(key, nullptr, c.hash, &rbg);
        }
        ASSERT_EQ(result, 1);
        ASSERT_TRUE(req.optionalSignaturePresent);
        // Signing attaches no certificate, which is why the signer's certificate has to be handed
        // to libcrypto separately below.
        EXPECT_FALSE(req.optionalSignature.inner.certsPresent);
        const Bytes der = encode(req);
        ASSERT_FALSE(der.empty());

        // d2i functions move the pointer they are given past the octets they read, so they get a
        // copy and never the start of the buffer itself.
        const unsigned char* p = der.data();
        std::unique_ptr<OCSP_REQUEST, decltype(&OCSP_REQUEST_free)> theirs(
            d2i_OCSP_REQUEST(nullptr, &p, static_cast<long>(der.size())), OCSP_REQUEST_free);
        ASSERT_TRUE(theirs);
        const Bytes signerDer = pki().bytes(signerName + ".der");
        const unsigned char* q = signerDer.data();
        X509* x = d2i_X509(nullptr, &q, static_cast<long>(signerDer.size()));
        ASSERT_NE(x, nullptr);
        STACK_OF(X509)* certs = sk_X509_new_null();
        // The stack takes the certificate over, and sk_X509_pop_free later releases both. Freeing
        // x separately would release it twice.
        sk_X509_push(certs, x);
        X509_STORE* store = X509_STORE_new();
        // OCSP_NOVERIFY leaves out the chain check on the signer's certificate, so an empty store
        // is enough, while the signature itself is still checked.
        EXPECT_EQ(OCSP_request_verify(theirs.get(), certs, store, OCSP_NOVERIFY), 1);
        X509_STORE_free(store);
        sk_X509_pop_free(certs, X509_free);

        OCSPRequest back;
        ASSERT_EQ(readAll(back, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(back), der);
        EXPECT_EQ(back.verify(signer), 1);
        // A changed body no longer verifies.
        nth(back.tbsRequest.requestList)->reqCert.serialNumber = 12345ULL;
        // An unsigned request also gives -3, so this number alone would not prove that the
        // signature was compared. The result 1 just before the change does.
        EXPECT_EQ(back.verify(signer), -3);
    }
}

// ---------------------------------------------------------------------------
// Shapes of the body

const Bytes kCertId = tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, {0x2B, 0x0E, 0x03, 0x02, 0x1A}), {0x05, 0x00}})),
                                     tlv(0x04, Bytes(20, 0x11)), tlv(0x04, Bytes(20, 0x22)), tlv(0x02, {0x01})}));
// Two nested SEQUENCEs: the outer one is the list, the inner one its single Request, which holds
// nothing but the CertID.
const Bytes kList = tlv(0x30, tlv(0x30, kCertId));
const Bytes kVersion0 = tlv(0xA0, tlv(0x02, {0x00}));
// An explicit [1] around a GeneralName that is itself context tagged, so the octets run A1 06 82
// 04 and then the four letters.
const Bytes kName = tlv(0xA1, tlv(0x82, {'a', '.', 'p', 'l'}));
const Bytes kExts =
    tlv(0xA2, tlv(0x30, tlv(0x30, cat({tlv(0x06, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02}),
                                       tlv(0x04, tlv(0x04, {1, 2, 3, 4}))}))));

// The outer SEQUENCE holds the body SEQUENCE followed by rest, the place of the optional
// signature. An empty body with no rest gives 30 02 30 00.
Bytes requestOf(const Bytes& body, const Bytes& rest = Bytes()) { return tlv(0x30, cat({tlv(0x30, body), rest})); }

// The lengths inside stay as they were, so the outer SEQUENCE claims one octet more than there is.
// The input must not be empty.
Bytes dropLast(Bytes b)
{
    b.pop_back();
    return b;
}

TEST(OcspRequestShape, BodiesThatReadAndTheirDerForm)
{
    struct Case {
        const char* name;
        Bytes body;
        Bytes rewritten;  // the DER written after a read with flags 0
        bool version;
    };
    // The written order is version, name, list, extensions, whatever order was read. The reader
    // accepts a version behind the list, but extensions ahead of the list are refused in the next
    // test.
    const Case cases[] = {
        {"list only", kList, kList, false},
        {"requestor name, list, version", cat({kName, kList, kVersion0}), cat({kVersion0, kName, kList}), true},
        {"explicit version 0 kept", cat({kVersion0, kList}), cat({kVersion0, kList}), true},
        {"list then extensions", cat({kList, kExts}), cat({kList, kExts}), false},
        {"version after list", cat({kList, kVersion0}), cat({kVersion0, kList}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = requestOf(c.body);
        OCSPRequest req;
        ASSERT_EQ(readAll(req, in), static_cast<long>(in.size()));
        EXPECT_EQ(req.tbsRequest.versionPresent, c.version);
        EXPECT_TRUE(req.tbsRequest.version.inner == 0);
        EXPECT_EQ(hex(encode(req)), hex(requestOf(c.rewritten)));
        // Reordering does not change the size, so this checks the length computation and cannot
        // tell the two orders apart.
        EXPECT_EQ(req.getLength(), static_cast<long>(requestOf(c.rewritten).size()));
        // Kept octets come back as they were.
        OCSPRequest kept;
        // With flags 3 the input order survives even where it is not the DER order. For "version
        // after list" the plain read above writes the version first, and this one writes it last.
        ASSERT_EQ(readAll(kept, in, 3), static_cast<long>(in.size()));
        EXPECT_EQ(encode(kept), in);
    }
}

TEST(OcspRequestShape, BodiesThatDoNotRead)
{
    struct Case {
        const char* name;
        Bytes in;
    };
    // Each row departs from a readable request. The tag rows turn on the identifier's bits: 0xA0
    // is context class 0x80 plus the constructed bit 0x20 plus number 0; 0x80 lacks the
    // constructed bit, 0x60 has the application class, and 0x10 is SEQUENCE without the
    // constructed bit.
    const Case cases[] = {
        {"extensions before the list", requestOf(cat({kExts, kList}))},
        {"two versions", requestOf(cat({kVersion0, kVersion0, kList}))},
        {"two requestor names", requestOf(cat({kName, kName, kList}))},
        {"two lists", requestOf(cat({kList, kList}))},
        {"no list", requestOf(cat({kVersion0, kName}))},
        {"empty body", requestOf(Bytes())},
        {"fifth element", requestOf(cat({kVersion0, kName, kList, kExts, kExts}))},
        {"unknown context tag", requestOf(cat({tlv(0xA3, tlv(0x02, {0})), kList}))},
        // The tagged parts are explicit: a primitive or other-class identifier
        // with their number is none of them.
        {"primitive [0] holding the version", requestOf(cat({tlv(0x80, tlv(0x02, {0x00})), kList}))},
        {"primitive [1] holding the name", requestOf(cat({tlv(0x81, tlv(0x82, {'a'})), kList}))},
        {"primitive [2] holding the extensions", requestOf(cat({kList, tlv(0x82, tlv(0x30, {}))}))},
        {"application [0] holding the version", requestOf(cat({tlv(0x60, tlv(0x02, {0x00})), kList}))},
        {"list as a primitive SEQUENCE", requestOf(tlv(0x10, {}))},
        {"universal element", requestOf(cat({tlv(0x02, {0}), kList}))},
        {"version with trailing octets", requestOf(cat({tlv(0xA0, cat({tlv(0x02, {0}), {0x00}})), kList}))},
        {"a NULL after the body", requestOf(kList, {0x05, 0x00})},
        {"octets after the signature", requestOf(kList, cat({tlv(0xA0, tlv(0x30, cat({tlv(0x30, tlv(0x06, {0x2A, 0x03})),
                                                                                  tlv(0x03, {0x00, 0x01})}))),
                                                             {0x05, 0x00}}))},
        {"truncated", dropLast(requestOf(kList))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OCSPRequest req;
        // A positive count would fail here too, so stopping early and reporting a short read does
        // not count as refusing the input.
        EXPECT_LE(readAll(req, c.in), 0);
    }
}

TEST(OcspRequestShape, BuiltRequestSignatureAndEmptyVerification)
{
    OCSPRequest req;
    Request* r = new Request(0x30);
    req.tbsRequest.requestList.AddTail(r);
    ASSERT_EQ(readAll(r->reqCert, kCertId), static_cast<long>(kCertId.size()));
    // Nothing but the list: no version, name, extensions or signature.
    EXPECT_EQ(hex(encode(req)), hex(requestOf(kList)));

    RSAPublicKey rsa;
    ECPublicKey ec;
    DSAPublicKey dsa;
    DSAParameters dsaParams;
    SubPubKeyInfo spki;
    ASNobjectId curve;
    ASSERT_EQ(curve.build("1.2.840.10045.3.1.7", nullptr), 1);
    // Empty keys are enough, because with no signature present the answer is expected before any
    // key matters. The curve identifier only selects the named-curve overload.
    EXPECT_EQ(req.verifyRSA(rsa), -1);
    EXPECT_EQ(req.verifyECDSA(ec, curve), -1);
    EXPECT_EQ(req.verifyDSA(dsa, dsaParams), -1);
    EXPECT_EQ(req.verify(spki), -3);

    RSAPrivateKey key;
    const Bytes k = readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_rsa2048_prv.der");
    ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
    TestRbg rbg;
    // A hash without an RSA signature identifier leaves the request unsigned.
    EXPECT_EQ(req.signRSAPkcs(key, static_cast<LvHashAlgo>(99), rbg), -1);
    // A failed signing must not leave the flag set, or a later write would include a signature
    // part that was never made.
    EXPECT_FALSE(req.optionalSignaturePresent);
    ASSERT_EQ(req.signRSAPkcs(key, LV_HASH_DHF_ALGO_SHA256, rbg), 1);
    const Bytes der = encode(req);
    // [0] { SEQUENCE { sha256WithRSAEncryption NULL } BIT STRING 00 ... }, no certs.
    const Bytes body = requestOf(kList);
    ASSERT_GT(der.size(), body.size());
    const Bytes algo = tlv(0x30, cat({tlv(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}), {0x05, 0x00}}));
    const Bytes sigBits(req.optionalSignature.inner.signature.getMemory(),
                        req.optionalSignature.inner.signature.getMemory() +
                            req.optionalSignature.inner.signature.getContentsLength());
    // One octet for the count of unused bits and 256 for the signature, as a 2048-bit modulus
    // takes 2048 / 8 octets.
    ASSERT_EQ(sigBits.size(), 257u);
    EXPECT_EQ(sigBits[0], 0);
    const Bytes expected = tlv(0x30, cat({tlv(0x30, kList), tlv(0xA0, tlv(0x30, cat({algo, tlv(0x03, sigBits)})))}));
    EXPECT_EQ(hex(der), hex(expected));
    // The key's public half verifies it.
    RSAPublicKey pub;
    const Bytes pk = readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_rsa2048_pub.der");
    ASSERT_EQ(readAll(pub, pk), static_cast<long>(pk.size()));
    EXPECT_EQ(req.verifyRSA(pub), 1);
}

TEST(OcspRequestShape, SignatureOnlyUnderItsOwnIdentifier)
{
    // Reading does not check the signature value, so two arbitrary octets after the unused-bits
    // octet are enough.
    const Bytes sig = tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}),
                                                    {0x05, 0x00}})),
                                     tlv(0x03, {0x00, 0x01, 0x02})}));
    const Bytes good = requestOf(kList, tlv(0xA0, sig));
    OCSPRequest req;
    ASSERT_EQ(readAll(req, good), static_cast<long>(good.size()));
    EXPECT_TRUE(req.optionalSignaturePresent);
    EXPECT_EQ(encode(req), good);
    // Another context number, a universal tag or the primitive form in its
    // place is no signature.
    for (unsigned char id : {0xA3, 0x30, 0x80}) {
        // Cast to int so that the trace shows a number and not a raw character.
        SCOPED_TRACE(static_cast<int>(id));
        const Bytes bad = requestOf(kList, tlv(id, sig));
        OCSPRequest other;
        EXPECT_LE(readAll(other, bad), 0);
    }
}

// A request read into an object that held one with optional parts shows only
// what the new input holds.
TEST(OcspRequestShape, ReadingAgainShowsNothingOfTheEarlierRequest)
{
    const Bytes full = requestOf(cat({kVersion0, kName, kList, kExts}),
                                 tlv(0xA0, tlv(0x30, cat({tlv(0x30, tlv(0x06, {0x2A, 0x03})),
                                                          tlv(0x03, {0x00, 0x01}), tlv(0xA0, tlv(0x30, {}))}))));
    const Bytes bare = requestOf(kList);
    // One object reads full, bare and full again. The second step shows that old optional parts
    // disappear, the third that they can come back without list entries piling up. The certificate
    // list in full is empty yet present, so its flag is tested apart from its count.
    OCSPRequest req;
    ASSERT_EQ(readAll(req, full), static_cast<long>(full.size()));
    EXPECT_TRUE(req.tbsRequest.versionPresent && req.tbsRequest.requestorNamePresent &&
                req.tbsRequest.requestExtensionsPresent && req.optionalSignaturePresent &&
                req.optionalSignature.inner.certsPresent);
    ASSERT_EQ(readAll(req, bare), static_cast<long>(bare.size()));
    EXPECT_FALSE(req.tbsRequest.versionPresent || req.tbsRequest.requestorNamePresent ||
                 req.tbsRequest.requestExtensionsPresent || req.optionalSignaturePresent);
    EXPECT_EQ(encode(req), bare);
    ASSERT_EQ(readAll(req, full), static_cast<long>(full.size()));
    EXPECT_EQ(encode(req), full);
}

TEST(OcspRequestShape, DsaSignsAndVerifies)
{
    DSAPrivateKey key;
    const Bytes k = readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_dsa_prv.der");
    ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
    OCSPRequest req;
    Request* r = new Request(0x30);
    req.tbsRequest.requestList.AddTail(r);
    ASSERT_EQ(readAll(r->reqCert, kCertId), static_cast<long>(kCertId.size()));
    TestRbg rbg;
    // Only SHA-1 and RIPEMD-160 have DSA signature identifiers.
    EXPECT_EQ(req.signDSA(key, LV_HASH_DHF_ALGO_SHA256, rbg), -3);
    EXPECT_FALSE(req.optionalSignaturePresent);
    ASSERT_EQ(req.signDSA(key, LV_HASH_DHF_ALGO_SHA1, rbg), 1);
    EXPECT_TRUE(req.optionalSignaturePresent);
    DSAPublicKey pub;
    DSAParameters params;
    // A DSA public key is verified together with its group parameters, which are a separate
    // argument, so both are taken from the private key.
    ASSERT_TRUE(key.exportPublic(pub));
    ASSERT_TRUE(key.exportGroup(params));
    EXPECT_EQ(req.verifyDSA(pub, params), 1);
    nth(req.tbsRequest.requestList)->reqCert.serialNumber = 2ULL;
    // The serial number is part of the signed body, so the digest changes. verifyDSA reports this
    // as -1, where the general verify gave -3 for a changed RSA or ECDSA request.
    EXPECT_EQ(req.verifyDSA(pub, params), -1);
    // An identifier that names no DSA signature.
    ASSERT_TRUE(req.optionalSignature.inner.signatureAlgorithm.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA1));
    // The body is still the changed one from above, which gave -1 a moment ago. Getting -2 now
    // shows that the identifier is judged before the signature value.
    EXPECT_EQ(req.verifyDSA(pub, params), -2);
}

}  // namespace
