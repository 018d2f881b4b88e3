// OCSP responses: those of the openssl responder (by name and by key hash, RSA
// and ECDSA, with and without certificates and nonce) read, written back byte
// for byte, copied, verified against the responder's certificate, with the
// statuses of the CA database; responses built and signed here (key objects,
// and key interfaces used by the caller) pass `openssl ocsp -respin`; the
// shapes of bodies and single responses that read and those that do not.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <ctime>
#include <memory>
#include <stdexcept>

#include "LvRbgHashIso18031.h"
#include "ZirizException.h"
#include "ecprvkey.h"
#include "keyiface.h"
#include "ocsp_test_util.h"
#include "ocspresp.h"
#include "rsaprkey.h"
#include "suite_keyiface.h"
#include "suite_need.h"

using namespace ocsptest;

namespace {

using TestRbg = suitetest::SeededRbg<7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31>;

// A GeneralizedTime element from its text, without the terminating zero. "20240102030405Z" has 15
// characters and gives 18 0F followed by the text.
Bytes genTime(const char* text) { return tlv(0x18, Bytes(text, text + std::char_traits<char>::length(text))); }

using suitetest::loadKeyDer;
using suitetest::OpensslEcKey;
using suitetest::OpensslRsaKey;
using suitetest::PkeyPtr;

// ---------------------------------------------------------------------------
// Responses of the openssl responder

class OcspResponseOpenssl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before every test of this fixture and of OurResponses, which inherits it, so both
        // stop with the command log when there is no CA to work with.
        SUITE_NEED(Pki::get().ok(), "the openssl command line could not make the CA: " + Pki::get().log(), "openssl");
    }
    const Pki& pki() const { return Pki::get(); }

    // The basic response inside the openssl response `file`, read by us.
    void basicOf(const std::string& file, BasicOCSPResponse& basic) const
    {
        // Two reads in a row: the outer OCSPResponse, then the basic response held inside its
        // OCTET STRING. The assertions return only from this helper, not from the calling test, so
        // a caller has to check the result itself, as the copy test does with its assertion on the
        // optional parts.
        const Bytes der = pki().bytes(file);
        OCSPResponse resp;
        ASSERT_EQ(readAll(resp, der), static_cast<long>(der.size()));
        ASSERT_TRUE(resp.responseBytesPresent);
        const ASNoctstr& octets = resp.responseBytes.inner.response;
        ASSERT_EQ(basic.readFromOctStr(&octets, 0), octets.getContentsLength());
    }
};

// The values are the indexes that getChosenIndex gives for certStatus, so the tests can compare
// them after a plain cast. Reordering them would break those comparisons.
enum Status { GOOD = 0, REVOKED = 1, UNKNOWN = 2 };

TEST_F(OcspResponseOpenssl, ReadVerifyAndGiveTheStatusesOfTheDatabase)
{
    // One response file, the request it answers and the certificate that signed it. The statuses
    // stand in the order of the certificates in that request, and their number is also the
    // expected number of single responses.
    struct Case {
        const char* file;
        const char* request;
        const char* signer;
        bool byKey;
        bool certs;
        bool nonce;
        std::vector<Status> statuses;
    };
    const Case cases[] = {
        {"resp_name.der", "req3.der", "resp", false, true, false, {GOOD, REVOKED, UNKNOWN}},
        {"resp_key.der", "req3.der", "resp", true, true, false, {GOOD, REVOKED, UNKNOWN}},
        {"resp_ec.der", "req_nonce.der", "ecresp", false, true, true, {GOOD}},
        {"resp_nocerts.der", "req_sha256.der", "resp", false, false, false, {GOOD, REVOKED}},
    };
    SignedCertificate ca;
    ASSERT_TRUE(pki().cert("ca", ca));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes der = pki().bytes(c.file);
        OCSPResponse resp;
        ASSERT_EQ(readAll(resp, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(resp), der);
        EXPECT_EQ(resp.getLength(), static_cast<long>(der.size()));
        EXPECT_TRUE(resp.responseStatus == 0);
        ASSERT_TRUE(resp.responseBytesPresent);
        EXPECT_TRUE(resp.responseBytes.inner.responseType == OID_PKIX_OCSP_BASIC);

        // The decoded basic response owns its octets: it outlives the outer one.
        std::unique_ptr<BasicOCSPResponse> basic(new BasicOCSPResponse(0x30));
        // A copy of the octets of the basic response, needed because the string they come from is
        // destroyed with outer at the end of the block below.
        Bytes inner;
        {
            OCSPResponse outer;
            ASSERT_EQ(readAll(outer, der), static_cast<long>(der.size()));
            const ASNoctstr& octets = outer.responseBytes.inner.response;
            inner.assign(octets.getMemory(), octets.getMemory() + octets.getContentsLength());
            ASSERT_EQ(basic->readFromOctStr(&octets, 0), static_cast<long>(inner.size()));
        }
        // By now outer is gone, so this write would fail or differ if the basic response still
        // leaned on the outer object's memory.
        EXPECT_EQ(encode(*basic), inner);
        const ResponseData& t = basic->tbsResponseData;
        EXPECT_FALSE(t.versionPresent);

        SignedCertificate signer;
        ASSERT_TRUE(pki().cert(c.signer, signer));
        if (c.byKey) {
            ASSERT_EQ(t.responderID.getChosenIndex(), 1);
            unsigned char keyHash[20];
            // The byKey form carries the SHA-1 hash of the responder's public key, which is always
            // 20 octets, whatever hash the signature uses.
            ASSERT_TRUE(signer.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyHash));
            const ASNoctstr& byKey = t.responderID.byKey.inner;
            EXPECT_EQ(Bytes(byKey.getMemory(), byKey.getMemory() + byKey.getContentsLength()),
                      Bytes(keyHash, keyHash + 20));
        } else {
            ASSERT_EQ(t.responderID.getChosenIndex(), 0);
            EXPECT_TRUE(t.responderID.byName.inner == signer.tbsCertificate.subject);
            // The CA's name must differ. Without this line a comparison that called any two names
            // equal would pass the check above.
            EXPECT_FALSE(t.responderID.byName.inner == ca.tbsCertificate.subject);
        }
        EXPECT_EQ(basic->certsPresent, c.certs);
        if (c.certs) {
            ASSERT_EQ(basic->certs.inner.GetCount(), 1);
            EXPECT_TRUE(*nth(basic->certs.inner) == signer);
        }

        // The responder's key verifies it, in every form; another key does not.
        EXPECT_EQ(basic->verify(signer), 1);
        SubPubKeyInfo& spki = signer.tbsCertificate.subjectPublicKeyInfo;
        EXPECT_EQ(basic->verify(spki), 1);
        if (spki.isRsaKey()) {
            EXPECT_EQ(basic->verifyRSA(spki.rsaKey), 1);
        } else {
            EXPECT_EQ(basic->verifyECDSA(spki.ecKey, spki.ecParams), 1);
        }
        // The failure code follows the signature algorithm: -3 for the response signed by RSA, -1
        // for the one signed by ECDSA. Both simply mean that the CA's key does not verify it.
        EXPECT_EQ(basic->verify(ca), spki.isRsaKey() ? -3 : -1);

        // One single response per requested certificate, in the request's
        // order and with its CertID, holding the database's status.
        OCSPRequest req;
        const Bytes reqDer = pki().bytes(c.request);
        ASSERT_EQ(readAll(req, reqDer), static_cast<long>(reqDer.size()));
        // Asserted before the loop, because the loop uses the same index for the statuses, the
        // single responses and the requests.
        ASSERT_EQ(t.responses.GetCount(), static_cast<int>(c.statuses.size()));
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            SCOPED_TRACE(i);
            const SingleResponse* s = nth(t.responses, static_cast<int>(i));
            // The CertIDs are compared as written octets, which also covers the hash algorithm.
            // That matters for req_sha256.der, whose identifiers do not use the SHA-1 of the other
            // requests.
            EXPECT_EQ(encode(s->certID), encode(nth(req.tbsRequest.requestList, static_cast<int>(i))->reqCert));
            ASSERT_EQ(s->certStatus.getChosenIndex(), static_cast<int>(c.statuses[i]));
            EXPECT_TRUE(s->nextUpdatePresent);
            EXPECT_TRUE(s->nextUpdate.inner > s->thisUpdate);
            EXPECT_FALSE(s->singleExtensionsPresent);
            if (c.statuses[i] == REVOKED) {
                const RevokedInfo& r = s->certStatus.revoked;
                // The database's time is compared in encoded form, so the tag and the exact text
                // have to match, not only the moment they stand for.
                EXPECT_EQ(hex(encode(r.revocationTime)), hex(genTime(Pki::revocationTime())));
                ASSERT_TRUE(r.revocationReasonPresent);
                EXPECT_TRUE(r.revocationReason.inner == 1);  // keyCompromise
            }
        }
        EXPECT_EQ(t.responseExtensionsPresent, c.nonce);
        if (c.nonce) {
            const Extension* ours = Extension::findExtension(t.responseExtensions.inner, OID_PKIX_OCSP_NONCE);
            const Extension* asked =
                Extension::findExtension(req.tbsRequest.requestExtensions.inner, OID_PKIX_OCSP_NONCE);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(asked, nullptr);
            // The responder repeats the nonce of the request, so the whole extension value must be
            // equal, including its inner encoding.
            EXPECT_TRUE(ours->extnValue == asked->extnValue);
        }

        // Copies write the same octets and verify alike.
        BasicOCSPResponse copied(*basic);
        BasicOCSPResponse assigned(0x30);
        // Assigned from the copy and not from the original, so both ways of copying are chained
        // and an error in either one shows in the last checks.
        assigned = copied;
        // The source is destroyed before the copies are used, so a copy that still pointed into it
        // could not pass unnoticed.
        basic.reset();
        EXPECT_EQ(encode(copied), inner);
        EXPECT_EQ(encode(assigned), inner);
        EXPECT_EQ(assigned.verify(signer), 1);
    }
}

// A kept response copied onto one that held another response (with a version,
// extensions and certificates) becomes the source exactly.
TEST_F(OcspResponseOpenssl, CopyOntoAUsedResponseGivesTheSource)
{
    BasicOCSPResponse a(0x30), b(0x30);
    basicOf("resp_ec.der", a);
    basicOf("resp_nocerts.der", b);
    // Makes sure the target has extensions and certificates to lose. Without them the checks after
    // the assignment would prove nothing. It also catches a failed basicOf, whose assertions do
    // not stop this test.
    ASSERT_TRUE(a.tbsResponseData.responseExtensionsPresent && a.certsPresent);
    a = b;
    EXPECT_EQ(encode(a), encode(b));
    EXPECT_FALSE(a.tbsResponseData.responseExtensionsPresent);
    EXPECT_FALSE(a.certsPresent);
    // resp_nocerts.der answers two certificates and resp_ec.der one, so a count of 2 means that
    // the old list was replaced: appending would give 3.
    EXPECT_EQ(a.tbsResponseData.responses.GetCount(), 2);
    // A response built in memory cannot be assigned field by field into one
    // that writes kept octets.
    BasicOCSPResponse built(0x30);
    // The target here was read from octets and the source was not. Assigning a built response to a
    // freshly constructed one works, as CopiesOfABuiltResponse shows, so use a new object in such
    // a case.
    EXPECT_THROW(a = built, ZirizException);
}

// ---------------------------------------------------------------------------
// Responses signed here

class OurResponses : public OcspResponseOpenssl {
protected:
    // A response for valid, revoked and unknown with the responder identified
    // by name or key, the database's statuses and a nonce.
    void build(BasicOCSPResponse& basic, const SignedCertificate& signer, bool byKey, bool withCert)
    {
        // The assertions in this function return from it alone. The caller has to look at
        // HasFatalFailure() afterwards, or it would go on with a half-filled response.
        SignedCertificate ca;
        ASSERT_TRUE(pki().cert("ca", ca));
        ResponseData& t = basic.tbsResponseData;
        if (byKey) {
            unsigned char keyHash[20];
            ASSERT_TRUE(signer.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyHash));
            ASSERT_GT(t.responderID.byKey.inner.build(reinterpret_cast<const char*>(keyHash), 20), 0);
            // Filling an alternative does not select it. setChosen takes the address of a member
            // of this same object, and that choice decides which form is written.
            t.responderID.setChosen(&t.responderID.byKey);
        } else {
            t.responderID.byName.inner = signer.tbsCertificate.subject;
            t.responderID.setChosen(&t.responderID.byName);
        }
        // All times derive from this one reading of the clock: thisUpdate is 60 seconds back and
        // nextUpdate 86400 seconds, one day, ahead. The response is therefore current when openssl
        // checks it, even if the clock moves a little in between.
        const long now = static_cast<long>(std::time(nullptr));
        ASSERT_EQ(t.producedAt.build(now, true), 1);
        const Status statuses[] = {GOOD, REVOKED, UNKNOWN};
        // Runs parallel to statuses. The order is relied on elsewhere: the test with the changed
        // response takes index 1 as the revoked certificate.
        const char* names[] = {"valid", "revoked", "unknown"};
        for (int i = 0; i < 3; ++i) {
            SignedCertificate cert;
            ASSERT_TRUE(pki().cert(names[i], cert));
            SingleResponse* s = asnAddNewElement<SingleResponse>(t.responses);
            ASSERT_TRUE(certIdOf(cert, ca, s->certID));
            CertStatus& st = s->certStatus;
            if (statuses[i] == GOOD) {
                st.setChosen(&st.good);
            } else if (statuses[i] == UNKNOWN) {
                st.setChosen(&st.unknown);
            } else {
                // One second past midnight on 1 January 2024. The test compares it with openssl's
                // printed text, so the two must be changed together.
                ASSERT_EQ(st.revoked.revocationTime.build(2024, 1, 1, 0, 0, 1, 0, 0), 1);
                st.revoked.revocationReason.inner = 1ULL;
                st.revoked.revocationReasonPresent = true;
                // Selected last, once the time and the reason are in place. The reason has a
                // present flag of its own, as it is optional within the revoked form.
                st.setChosen(&st.revoked);
            }
            ASSERT_EQ(s->thisUpdate.build(now - 60, true), 1);
            ASSERT_EQ(s->nextUpdate.inner.build(now + 86400, true), 1);
            // Without the flag the time set above would not be written, because nextUpdate is
            // optional.
            s->nextUpdatePresent = true;
        }
        Extension* nonce = new Extension();
        t.responseExtensions.inner.AddTail(nonce);
        nonce->extnID = OID_PKIX_OCSP_NONCE;
        // The extension value is itself an encoded OCTET STRING: two octets of header and four of
        // nonce make the length 6.
        ASSERT_GT(nonce->extnValue.build("\x04\x04\x0A\x0B\x0C\x0D", 6), 0);
        t.responseExtensionsPresent = true;
        // The certificates lie outside the signed body, so adding one does not change the digest.
        // It only spares the recipient from having to know the signer already.
        if (withCert) {
            SignedCertificate* c = asnAddNewElement<SignedCertificate>(basic.certs.inner);
            *c = signer;
            basic.certsPresent = true;
        }
    }

    // The OCSPResponse around `basic`.
    static Bytes wrap(const BasicOCSPResponse& basic)
    {
        // Status 0 is the successful one and the only one that comes with response bytes. A
        // failure to write the basic response gives an empty result, which the caller can test
        // for.
        OCSPResponse resp;
        resp.responseStatus = 0ULL;
        resp.responseBytes.inner.responseType = OID_PKIX_OCSP_BASIC;
        if (basic.writeToOctStr(&resp.responseBytes.inner.response) <= 0)
            return Bytes();
        resp.responseBytesPresent = true;
        return encode(resp);
    }

    // `openssl ocsp -respin` over the response, trusting `trust`; its output.
    bool opensslAccepts(const Bytes& der, const std::string& trust, std::string& out) const
    {
        // The file is written into the CA directory under a fixed name and overwritten by each
        // call. The command refers to it and to the certificates by relative names, so it has to
        // run there.
        writeFile(pki().file("ours.der"), der);
        // openssl makes its own request from the -cert options and would add a fresh nonce to it,
        // which could not match the one in our response; -no_nonce prevents that. The issuer has
        // to come before the certificates, since openssl needs it to form each CertID.
        const bool ok = pki().run("openssl ocsp -respin ours.der " + trust +
                                      " -no_nonce -issuer ca.pem -cert valid.pem -cert revoked.pem -cert unknown.pem",
                                  out);
        // Both the command's success and the printed verdict are required, so a run that ends
        // normally without having verified the response is not accepted.
        return ok && out.find("Response verify OK") != std::string::npos;
    }
};

TEST_F(OurResponses, PassOpensslVerificationWithTheirStatuses)
{
    // The LIB methods sign through the response object with a key object. The IFACE methods take
    // the digest, have a key interface sign it and fill in the fields by hand; they share the
    // default branch of the switch below.
    enum Method { LIB_PKCS, LIB_PSS, LIB_ECDSA, IFACE_PKCS, IFACE_PSS, IFACE_ECDSA };
    struct Case {
        const char* name;
        Method method;
        LvHashAlgo hash;
        bool byKey;
        bool chain;  // certificate included, checked up to the CA
    };
    const Case cases[] = {
        {"RSA PKCS#1 SHA-256 key object by name", LIB_PKCS, LV_HASH_DHF_ALGO_SHA256, false, false},
        {"RSA PKCS#1 SHA-512 key object by key, CA chain", LIB_PKCS, LV_HASH_DHF_ALGO_SHA512, true, true},
        {"RSA PSS SHA-256 key object", LIB_PSS, LV_HASH_DHF_ALGO_SHA256, false, false},
        {"ECDSA SHA-256 key object by key", LIB_ECDSA, LV_HASH_DHF_ALGO_SHA256, true, false},
        {"ECDSA SHA-384 key object, CA chain", LIB_ECDSA, LV_HASH_DHF_ALGO_SHA384, false, true},
        {"RSA PKCS#1 SHA-384 interface", IFACE_PKCS, LV_HASH_DHF_ALGO_SHA384, false, false},
        {"RSA PSS SHA-256 interface by key", IFACE_PSS, LV_HASH_DHF_ALGO_SHA256, true, false},
        {"ECDSA SHA-512 interface, CA chain", IFACE_ECDSA, LV_HASH_DHF_ALGO_SHA512, false, true},
    };
    TestRbg rbg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lists each RSA method by name. A new one left out here would be paired with the EC
        // signer and the EC key file.
        const bool rsa = c.method == LIB_PKCS || c.method == LIB_PSS || c.method == IFACE_PKCS || c.method == IFACE_PSS;
        const std::string signerName = rsa ? "resp" : "ecresp";
        SignedCertificate signer;
        ASSERT_TRUE(pki().cert(signerName, signer));
        BasicOCSPResponse basic(0x30);
        build(basic, signer, c.byKey, c.chain);
        // An assertion that failed inside build ended only build, so the test has to stop here
        // itself.
        if (HasFatalFailure())
            return;
        // The smart pointer keeps the key alive for the whole case. The interface objects below
        // receive only the raw pointer.
        const PkeyPtr evp = loadKeyDer(pki().bytes(rsa ? "resp.rsa" : "ecresp.ec"));
        ASSERT_TRUE(evp);
        switch (c.method) {
        case LIB_PKCS:
        case LIB_PSS: {
            RSAPrivateKey key;
            const Bytes k = pki().bytes("resp.rsa");
            ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
            // The PSS call is the short form, so the salt is as long as the hash output, 32 octets
            // for SHA-256. The interface branch uses the same length explicitly.
            ASSERT_EQ(c.method == LIB_PKCS ? basic.signRSAPkcs(key, c.hash, rbg) : basic.SignRSAPss(key, c.hash, rbg),
                      1);
            break;
        }
        case LIB_ECDSA: {
            ECPrivateKey key;
            const Bytes k = pki().bytes("ecresp.ec");
            ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
            ASSERT_EQ(basic.signECDSA(key, nullptr, c.hash, &rbg), 1);
            break;
        }
        default: {
            // The caller signs the body's digest through the interface and
            // fills identifier and signature itself.
            std::vector<char> digest(c.hash == LV_HASH_DHF_ALGO_SHA256 ? 32 : c.hash == LV_HASH_DHF_ALGO_SHA384 ? 48 : 64);
            // The digest covers only tbsResponseData. The algorithm identifier lies outside it, so
            // it can be filled in afterwards without invalidating the digest; a change to the body
            // after this point would.
            ASSERT_EQ(basic.tbsResponseData.computeDigest(c.hash, reinterpret_cast<unsigned char*>(digest.data()),
                                                          static_cast<long>(digest.size())),
                      1);
            std::vector<char> sig;
            if (c.method == IFACE_PKCS) {
                ASSERT_TRUE(basic.signatureAlgorithm.buildRsaPkcsV15SignAlgoId(c.hash));
                sig = OpensslRsaKey(evp.get()).signPkcs(c.hash, digest);
            } else if (c.method == IFACE_PSS) {
                // The parameters in the identifier and those given to signPss have to agree in
                // hash, MGF and salt length. A verifier knows only the identifier, so a difference
                // would make a correct signature fail.
                RsaPssParams params;
                ASSERT_TRUE(params.build(c.hash, LV_MGF_ALGO_MGF1, c.hash, digest.size(), 1));
                ASSERT_TRUE(basic.signatureAlgorithm.build(OID_RSASSA_PSS, &params));
                sig = OpensslRsaKey(evp.get()).signPss(c.hash, digest, LV_MGF_ALGO_MGF1, digest.size());
            } else {
                ASSERT_TRUE(basic.signatureAlgorithm.buildEcdsaSignAlgoId(c.hash));
                sig = OpensslEcKey(evp.get()).sign(c.hash, digest);
            }
            ASSERT_GT(basic.signature.build(sig.data(), static_cast<long>(sig.size()), 0), 0);
            break;
        }
        }
        EXPECT_EQ(basic.verify(signer), 1);
        const Bytes der = wrap(basic);
        ASSERT_FALSE(der.empty());
        std::string out;
        // With chain, the certificate travels in the response and openssl checks it up to the CA.
        // Otherwise the response has none, and -VAfile both supplies the signer's certificate and
        // declares it trusted.
        ASSERT_TRUE(opensslAccepts(der, c.chain ? "-CAfile ca.pem" : "-VAfile " + signerName + ".pem", out)) << out;
        EXPECT_NE(out.find("valid.pem: good"), std::string::npos) << out;
        EXPECT_NE(out.find("revoked.pem: revoked"), std::string::npos) << out;
        EXPECT_NE(out.find("Reason: keyCompromise"), std::string::npos) << out;
        // openssl pads the day to two places, hence the two spaces before the 1.
        EXPECT_NE(out.find("Revocation Time: Jan  1 00:00:01 2024 GMT"), std::string::npos) << out;
        EXPECT_NE(out.find("unknown.pem: unknown"), std::string::npos) << out;

        // Read back: the same octets, and the signature holds.
        OCSPResponse resp;
        ASSERT_EQ(readAll(resp, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(resp), der);
        BasicOCSPResponse back(0x30);
        const ASNoctstr& octets = resp.responseBytes.inner.response;
        ASSERT_EQ(back.readFromOctStr(&octets, 0), octets.getContentsLength());
        // Compared with the object that was signed, so neither the wrapping nor the reading has
        // altered an octet that the signature covers.
        EXPECT_EQ(encode(back), encode(basic));
        EXPECT_EQ(back.verify(signer), 1);
        EXPECT_EQ(back.tbsResponseData.responderID.getChosenIndex(), c.byKey ? 1 : 0);
    }
}

TEST_F(OurResponses, AChangedResponseFailsForOpensslAndForUs)
{
    SignedCertificate signer;
    ASSERT_TRUE(pki().cert("resp", signer));
    BasicOCSPResponse basic(0x30);
    build(basic, signer, false, false);
    RSAPrivateKey key;
    const Bytes k = pki().bytes("resp.rsa");
    ASSERT_EQ(readAll(key, k), static_cast<long>(k.size()));
    TestRbg rbg;
    ASSERT_EQ(basic.signRSAPkcs(key, LV_HASH_DHF_ALGO_SHA256, rbg), 1);
    // The revoked certificate claimed good after signing.
    CertStatus& st = nth(basic.tbsResponseData.responses, 1)->certStatus;
    // Only the choice changes; the signature stays as it was. The written body now says good for
    // this certificate, so its digest no longer matches.
    st.setChosen(&st.good);
    EXPECT_EQ(basic.verify(signer), -3);
    std::string out;
    // The output has no part in the result here and is printed only if openssl unexpectedly
    // accepts the response.
    EXPECT_FALSE(opensslAccepts(wrap(basic), "-VAfile resp.pem", out)) << out;
}

// ---------------------------------------------------------------------------
// Shapes

const Bytes kCertId = tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, {0x2B, 0x0E, 0x03, 0x02, 0x1A}), {0x05, 0x00}})),
                                     tlv(0x04, Bytes(20, 0x11)), tlv(0x04, Bytes(20, 0x22)), tlv(0x02, {0x05})}));
const Bytes kTime = genTime("20240102030405Z");
// One day after kTime, so a nextUpdate built from it is later than the thisUpdate in single().
const Bytes kLater = genTime("20240103030405Z");
// An implicitly tagged NULL: context number 0, primitive, no contents. The table of bad single
// responses varies each of these properties in turn.
const Bytes kGood = {0x80, 0x00};
const Bytes kVersion0 = tlv(0xA0, tlv(0x02, {0x00}));
// The responder tags start at [1], as [0] belongs to the version, while the chosen index starts at
// 0. So [1] by name is index 0 and [2] by key is index 1.
const Bytes kByName = tlv(0xA1, tlv(0x30, tlv(0x31, tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}),
                                                                    tlv(0x0C, {'r', 'e', 's', 'p'})})))));
const Bytes kByKey = tlv(0xA2, tlv(0x04, Bytes(20, 0x33)));
// Kept without its context tag so that the tests can put it under the right one, 0xA1, or under
// wrong ones such as 0xA5 and 0x81.
const Bytes kExtList = tlv(0x30, tlv(0x30, cat({tlv(0x06, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02}),
                                                 tlv(0x04, tlv(0x04, {9, 8, 7}))})));

// The mandatory parts in their fixed order, with the status as the variable one. What may follow
// thisUpdate, namely the next update and the extensions, goes into rest.
Bytes single(const Bytes& status, const Bytes& rest = Bytes()) { return tlv(0x30, cat({kCertId, status, kTime, rest})); }

TEST(OcspResponseShape, StatusWithoutResponseBytes)
{
    OCSPResponse built(0x30);
    built.responseStatus = 1ULL;
    const Bytes der = encode(built);
    // The SEQUENCE has 3 octets of contents: tag 0A for ENUMERATED, length 1 and value 1. With its
    // own header that makes the 5 octets read back below.
    EXPECT_EQ(der, Bytes({0x30, 0x03, 0x0A, 0x01, 0x01}));
    OCSPResponse back(0x30);
    ASSERT_EQ(readAll(back, der), 5);
    EXPECT_FALSE(back.responseBytesPresent);
    EXPECT_TRUE(back.responseStatus == OCSP_MALFORMED_REQUEST);
    // The status is an ENUMERATED, not an INTEGER.
    EXPECT_LE(readAll(back, {0x30, 0x03, 0x02, 0x01, 0x01}), 0);
}

TEST(OcspResponseShape, BodiesThatReadAndTheirDerForm)
{
    const Bytes responses = tlv(0x30, single(kGood));
    struct Case {
        const char* name;
        Bytes body;
        int responder;
        bool version;
        bool extensions;
    };
    // The last row has an empty list of responses, which is readable. Leaving the list out
    // altogether is not, as the next test shows.
    const Case cases[] = {
        {"by name", cat({kByName, kTime, responses}), 0, false, false},
        {"by key", cat({kByKey, kTime, responses}), 1, false, false},
        {"version 0 kept", cat({kVersion0, kByName, kTime, responses}), 0, true, false},
        {"extensions", cat({kByKey, kTime, responses, tlv(0xA1, kExtList)}), 1, false, true},
        {"no responses", cat({kByName, kTime, tlv(0x30, {})}), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = tlv(0x30, c.body);
        ResponseData d(0x30);
        ASSERT_EQ(readAll(d, in), static_cast<long>(in.size()));
        EXPECT_EQ(d.responderID.getChosenIndex(), c.responder);
        EXPECT_EQ(d.versionPresent, c.version);
        EXPECT_EQ(d.responseExtensionsPresent, c.extensions);
        // Read without kept octets, the body is written again as it came.
        EXPECT_EQ(hex(encode(d)), hex(in));
        EXPECT_EQ(d.getLength(), static_cast<long>(in.size()));
    }
}

TEST(OcspResponseShape, BodiesThatDoNotRead)
{
    const Bytes responses = tlv(0x30, single(kGood));
    struct Case {
        const char* name;
        Bytes body;
    };
    // The order is strict here. A version behind the responder is refused, whereas the request
    // reader accepts a version behind the list. The other rows omit or repeat a part, give it a
    // wrong number, drop the constructed bit, or put something unexpected inside the tag.
    const Case cases[] = {
        {"no responder", cat({kTime, responses})},
        {"two versions", cat({kVersion0, kVersion0, kByName, kTime, responses})},
        {"version after the responder", cat({kByName, kVersion0, kTime, responses})},
        {"responder [3]", cat({tlv(0xA3, tlv(0x04, Bytes(20, 0))), kTime, responses})},
        {"key hash primitive", cat({tlv(0x82, tlv(0x04, Bytes(20, 0))), kTime, responses})},
        {"version primitive", cat({tlv(0x80, tlv(0x02, {0x00})), kByName, kTime, responses})},
        {"extensions under [5]", cat({kByName, kTime, responses, tlv(0xA5, kExtList)})},
        {"key hash with trailing octets", cat({tlv(0xA2, cat({tlv(0x04, Bytes(20, 0)), {0x05, 0x00}})), kTime, responses})},
        {"name that is not a Name", cat({tlv(0xA1, tlv(0x04, {1})), kTime, responses})},
        {"no producedAt", cat({kByName, responses})},
        {"no responses", cat({kByName, kTime})},
        {"two extension lists", cat({kByName, kTime, responses, tlv(0xA1, kExtList), tlv(0xA1, kExtList)})},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseData d(0x30);
        EXPECT_LE(readAll(d, tlv(0x30, c.body)), 0);
    }
}

TEST(OcspResponseShape, SingleResponses)
{
    const Bytes revokedAt = genTime("20230405060708Z");
    struct Case {
        const char* name;
        Bytes in;
        int status;
        bool nextUpdate;
        bool extensions;
        bool reason;
        Bytes rewritten;  // DER written after a read without kept octets
    };
    // In the revoked rows the tag A1 takes the place of the SEQUENCE tag, so the time follows
    // directly inside it. The optional reason is wrapped explicitly: A0 03 0A 01 04 carries the
    // value 4, which is checked in the loop.
    const Case cases[] = {
        {"good", single(kGood), 0, false, false, false, single(kGood)},
        {"unknown", single({0x82, 0x00}), 2, false, false, false, single({0x82, 0x00})},
        {"revoked without reason", single(tlv(0xA1, revokedAt)), 1, false, false, false, single(tlv(0xA1, revokedAt))},
        {"revoked with reason", single(tlv(0xA1, cat({revokedAt, tlv(0xA0, {0x0A, 0x01, 0x04})}))), 1, false, false,
         true, single(tlv(0xA1, cat({revokedAt, tlv(0xA0, {0x0A, 0x01, 0x04})})))},
        {"next update", single(kGood, tlv(0xA0, kLater)), 0, true, false, false, single(kGood, tlv(0xA0, kLater))},
        {"next update and extensions", single(kGood, cat({tlv(0xA0, kLater), tlv(0xA1, kExtList)})), 0, true, true,
         false, single(kGood, cat({tlv(0xA0, kLater), tlv(0xA1, kExtList)}))},
        {"extensions", single(kGood, tlv(0xA1, kExtList)), 0, false, true, false, single(kGood, tlv(0xA1, kExtList))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleResponse s;
        ASSERT_EQ(readAll(s, c.in), static_cast<long>(c.in.size()));
        EXPECT_EQ(s.certStatus.getChosenIndex(), c.status);
        EXPECT_EQ(s.nextUpdatePresent, c.nextUpdate);
        EXPECT_EQ(s.singleExtensionsPresent, c.extensions);
        // The revoked fields mean something only when that alternative is chosen, so they are
        // looked at for index 1 alone.
        if (c.status == 1) {
            EXPECT_EQ(encode(s.certStatus.revoked.revocationTime), revokedAt);
            EXPECT_EQ(s.certStatus.revoked.revocationReasonPresent, c.reason);
            if (c.reason) {
                EXPECT_TRUE(s.certStatus.revoked.revocationReason.inner == 4);
            }
        }
        EXPECT_EQ(hex(encode(s)), hex(c.rewritten));
        SingleResponse kept;
        // The second read keeps the octets, so writing goes a different way but must end with the
        // same result.
        ASSERT_EQ(readAll(kept, c.in, 3), static_cast<long>(c.in.size()));
        EXPECT_EQ(encode(kept), c.in);
    }

    // Borrows Case for its name and input alone; the loop below does not look at the other
    // columns. In the primitive revoked row the length octet is written by hand: the time element
    // has 2 + 15 = 17 octets, which fits the one-octet length form.
    const Case bad[] = {
        {"status [3]", single({0x83, 0x00}), 0, false, false, false, {}},
        {"good constructed", single({0xA0, 0x00}), 0, false, false, false, {}},
        {"good with contents", single({0x80, 0x01, 0x00}), 0, false, false, false, {}},
        {"revoked primitive", single(cat({{0x81, static_cast<uint8_t>(revokedAt.size())}, revokedAt})), 0, false,
         false, false, {}},
        {"next update twice", single(kGood, cat({tlv(0xA0, kLater), tlv(0xA0, kLater)})), 0, false, false, false, {}},
        {"next update after extensions", single(kGood, cat({tlv(0xA1, kExtList), tlv(0xA0, kLater)})), 0, false, false,
         false, {}},
        {"next update with trailing octets", single(kGood, tlv(0xA0, cat({kLater, {0x05, 0x00}}))), 0, false, false,
         false, {}},
        {"no thisUpdate", tlv(0x30, cat({kCertId, kGood})), 0, false, false, false, {}},
        {"extensions under [5]", single(kGood, tlv(0xA5, kExtList)), 0, false, false, false, {}},
        {"extensions primitive", single(kGood, tlv(0x81, kExtList)), 0, false, false, false, {}},
        {"next update primitive", single(kGood, tlv(0x80, kLater)), 0, false, false, false, {}},
        {"extensions under [5] after next update", single(kGood, cat({tlv(0xA0, kLater), tlv(0xA5, kExtList)})), 0,
         false, false, false, {}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        SingleResponse s;
        EXPECT_LE(readAll(s, c.in), 0);
    }
}

// A basic response built here: by key, one good single response, a version.
void buildBasic(BasicOCSPResponse& b)
{
    // The single response is a revoked one with reason 3, and extensions are present both in it
    // and in the response as a whole, so copies have nested optional parts to carry over.
    // Assertions here return only from this function.
    ResponseData& t = b.tbsResponseData;
    t.version.inner = 0ULL;
    t.versionPresent = true;
    // The length comes from the string object, 20 octets, the size of a SHA-1 key hash.
    ASSERT_GT(t.responderID.byKey.inner.build(std::string(20, '\x44')), 0);
    t.responderID.setChosen(&t.responderID.byKey);
    ASSERT_EQ(t.producedAt.build(2024, 2, 3, 4, 5, 6, 0, 0), 1);
    SingleResponse* s = asnAddNewElement<SingleResponse>(t.responses);
    ASSERT_EQ(readAll(s->certID, kCertId), static_cast<long>(kCertId.size()));
    ASSERT_EQ(s->certStatus.revoked.revocationTime.build(2023, 1, 1, 0, 0, 0, 0, 0), 1);
    s->certStatus.revoked.revocationReason.inner = 3ULL;
    s->certStatus.revoked.revocationReasonPresent = true;
    s->certStatus.setChosen(&s->certStatus.revoked);
    ASSERT_EQ(s->thisUpdate.build(2024, 2, 3, 4, 0, 0, 0, 0), 1);
    ASSERT_EQ(readAll(s->singleExtensions.inner, kExtList), static_cast<long>(kExtList.size()));
    s->singleExtensionsPresent = true;
    ASSERT_EQ(readAll(t.responseExtensions.inner, kExtList), static_cast<long>(kExtList.size()));
    t.responseExtensionsPresent = true;
    ASSERT_TRUE(b.signatureAlgorithm.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    // Eight fixed octets that no key has produced. They serve for writing, copying and reading,
    // but no test can expect this response to verify.
    ASSERT_GT(b.signature.build("\x30\x06\x02\x01\x01\x02\x01\x01", 8, 0), 0);
}

TEST(OcspResponseShape, CopiesOfABuiltResponse)
{
    BasicOCSPResponse built(0x30);
    buildBasic(built);
    const Bytes der = encode(built);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(built.getLength(), static_cast<long>(der.size()));
    BasicOCSPResponse copied(built);
    EXPECT_EQ(hex(encode(copied)), hex(der));
    BasicOCSPResponse assigned(0x30);
    // Both copies start from a response built in memory and go into objects that hold no octets of
    // an earlier read.
    assigned = built;
    EXPECT_EQ(hex(encode(assigned)), hex(der));
    // The copy holds its own values.
    nth(built.tbsResponseData.responses)->certStatus.setChosen(&nth(built.tbsResponseData.responses)->certStatus.good);
    // The source is altered in a nested choice and in a flag. The assigned copy must still write
    // the earlier octets, which it could not do if it shared the list elements.
    built.tbsResponseData.responseExtensionsPresent = false;
    EXPECT_EQ(hex(encode(assigned)), hex(der));

    // Read back keeping its octets, the version written as it came.
    BasicOCSPResponse back(0x30);
    ASSERT_EQ(readAll(back, der), static_cast<long>(der.size()));
    EXPECT_TRUE(back.tbsResponseData.versionPresent);
    const SingleResponse* s = nth(back.tbsResponseData.responses);
    // Asserted first, because the reason checked next belongs to the revoked alternative.
    ASSERT_EQ(s->certStatus.getChosenIndex(), 1);
    EXPECT_TRUE(s->certStatus.revoked.revocationReason.inner == 3);
    EXPECT_EQ(encode(back), der);
}

TEST(OcspResponseShape, VerifyWithoutSignatureOrWithAnUnknownAlgorithm)
{
    SubPubKeyInfo spki;
    const Bytes k = readFile(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_rsapss_spki.der");
    ASSERT_EQ(readAll(spki, k), static_cast<long>(k.size()));
    BasicOCSPResponse b(0x30);
    buildBasic(b);
    // An empty signature can be built without error, so it is left to verify to refuse it, with
    // -3.
    ASSERT_GT(b.signature.build("", 0, 0), 0);
    EXPECT_EQ(b.verify(spki), -3);
    ASSERT_TRUE(b.signatureAlgorithm.build("1.2.3.4", nullptr));
    // The signature is made non-empty again, so that -4 can only be due to the identifier and not
    // to the missing signature tested above.
    ASSERT_GT(b.signature.build("\x01\x02", 2, 0), 0);
    EXPECT_EQ(b.verify(spki), -4);
}

// Reading again shows nothing of what an earlier read held.
TEST(OcspResponseShape, ReadingAgainShowsNothingOfTheEarlierResponse)
{
    // The two bodies differ in each part that can vary: version, form of the responder, number of
    // responses and extensions. Anything left over from the first read would therefore show in the
    // second.
    const Bytes full = tlv(0x30, cat({kVersion0, kByName, kTime, tlv(0x30, single(kGood, tlv(0xA0, kLater))),
                                      tlv(0xA1, kExtList)}));
    const Bytes bare = tlv(0x30, cat({kByKey, kTime, tlv(0x30, {})}));
    ResponseData d(0x30);
    ASSERT_EQ(readAll(d, full), static_cast<long>(full.size()));
    ASSERT_TRUE(d.versionPresent && d.responseExtensionsPresent);
    ASSERT_EQ(readAll(d, bare), static_cast<long>(bare.size()));
    EXPECT_FALSE(d.versionPresent || d.responseExtensionsPresent);
    // The choice has to move from by name, index 0, to by key, index 1, and not stay with the
    // alternative filled first.
    EXPECT_EQ(d.responderID.getChosenIndex(), 1);
    // Equality with bare also proves that the earlier single response is gone, since the list
    // written here is empty.
    EXPECT_EQ(encode(d), bare);
}

}  // namespace
