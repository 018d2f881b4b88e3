// DSA and ECDSA signature values of a certification request that libcrypto
// signs: the value as signed verifies with the request's key, and no other
// encoding of its numbers (the encoding cases of the Wycheproof vectors moved
// onto it) nor numbers outside 0 < x < q verifies.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "pkcs10.h"
#include "signcert.h"
#include "suite_sigvalue.h"

using namespace suitetest::sigvalue;
using suitetest::Bytes;
using suitetest::i2dBytes;
using suitetest::Pkey;
using suitetest::X509Ptr;

namespace {

struct ReqDel {
    void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
using ReqPtr = std::unique_ptr<X509_REQ, ReqDel>;

class RequestSignatureValueDer : public ::testing::TestWithParam<KeyKind> {};

TEST_P(RequestSignatureValueDer, CertificationRequest)
{
    Pkey key = makeKey(GetParam());
    ASSERT_TRUE(key);
    const Bytes order = orderOf(GetParam(), key.get());
    ASSERT_FALSE(order.empty());
    const std::vector<VectorCase> cases = vectorCases(vectorFileOf(GetParam()));
    ASSERT_FALSE(cases.empty()) << "no " << vectorDir() << "/" << vectorFileOf(GetParam());
    Numbers base;
    ASSERT_TRUE(vectorBase(cases, base));
    // A certificate of the same key gives the verifiers their key.
    X509Ptr holder = selfSigned(key.get(), "Signature value requester");
    ASSERT_TRUE(holder);
    const Bytes holderDer = i2dBytes(holder.get(), i2d_X509);
    SignedCertificate keyCert;
    ASSERT_EQ(suitetest::readAll(keyCert, holderDer), static_cast<long>(holderDer.size()));

    ReqPtr req(X509_REQ_new());
    ASSERT_TRUE(req);
    ASSERT_EQ(X509_REQ_set_version(req.get(), 0), 1);
    ASSERT_EQ(X509_REQ_set_subject_name(req.get(), X509_get_subject_name(holder.get())), 1);
    ASSERT_EQ(X509_REQ_set_pubkey(req.get(), key.get()), 1);
    SignedObject request{{}, {2}};
    ASSERT_TRUE(signMatching(
        [&] {
            X509_REQ_sign(req.get(), key.get(), hashOf(GetParam()));
            return i2dBytes(req.get(), i2d_X509_REQ);
        },
        request, base));
    expectOnlyTheDerVerifies<CertificationRequest>(request, keyCert, GetParam(), cases, base, order);
}

INSTANTIATE_TEST_SUITE_P(Keys, RequestSignatureValueDer, ::testing::Values(KeyKind::Ecdsa, KeyKind::Dsa), keyKindName);

}  // namespace
