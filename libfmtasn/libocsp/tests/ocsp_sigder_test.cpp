// DSA and ECDSA signature values of a basic OCSP response that libcrypto
// signs: the value as signed verifies through every verifier of the
// response, and no other encoding of its numbers (the encoding cases of the
// Wycheproof vectors moved onto it) nor numbers outside 0 < x < q verifies
// through any.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <memory>

#include "ocspresp.h"
#include "signcert.h"
#include "suite_sigvalue.h"

using namespace suitetest::sigvalue;
using suitetest::Bytes;
using suitetest::i2dBytes;
using suitetest::Pkey;
using suitetest::X509Ptr;

namespace {

struct BasicDel {
    void operator()(OCSP_BASICRESP* b) const { OCSP_BASICRESP_free(b); }
};
using BasicPtr = std::unique_ptr<OCSP_BASICRESP, BasicDel>;

class OcspSignatureValueDer : public ::testing::TestWithParam<KeyKind> {};

TEST_P(OcspSignatureValueDer, BasicResponse)
{
    Pkey key = makeKey(GetParam());
    ASSERT_TRUE(key);
    const Bytes order = orderOf(GetParam(), key.get());
    ASSERT_FALSE(order.empty());
    const std::vector<VectorCase> cases = vectorCases(vectorFileOf(GetParam()));
    ASSERT_FALSE(cases.empty()) << "no " << vectorDir() << "/" << vectorFileOf(GetParam());
    Numbers base;
    ASSERT_TRUE(vectorBase(cases, base));

    // The responder is the certificate's own issuer, and answers for it.
    X509Ptr responder = selfSigned(key.get(), "Signature value responder");
    ASSERT_TRUE(responder);
    const Bytes responderDer = i2dBytes(responder.get(), i2d_X509);
    SignedCertificate issuer;
    ASSERT_EQ(suitetest::readAll(issuer, responderDer), static_cast<long>(responderDer.size()));

    BasicPtr basic(OCSP_BASICRESP_new());
    ASSERT_TRUE(basic);
    OCSP_CERTID* id = OCSP_cert_to_id(nullptr, responder.get(), responder.get());
    ASSERT_NE(id, nullptr);
    ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
    ASN1_TIME* next = X509_gmtime_adj(nullptr, 86400);
    const bool added = OCSP_basic_add1_status(basic.get(), id, V_OCSP_CERTSTATUS_GOOD, 0, nullptr, now, next) != nullptr;
    OCSP_CERTID_free(id);
    ASN1_TIME_free(now);
    ASN1_TIME_free(next);
    ASSERT_TRUE(added);

    SignedObject response{{}, {2}};
    ASSERT_TRUE(signMatching(
        [&] {
            OCSP_basic_sign(basic.get(), responder.get(), key.get(), hashOf(GetParam()), nullptr, OCSP_NOCERTS);
            return i2dBytes(basic.get(), i2d_OCSP_BASICRESP);
        },
        response, base));
    expectOnlyTheDerVerifies<BasicOCSPResponse>(response, issuer, GetParam(), cases, base, order);
}

INSTANTIATE_TEST_SUITE_P(Keys, OcspSignatureValueDer, ::testing::Values(KeyKind::Ecdsa, KeyKind::Dsa), keyKindName);

}  // namespace
