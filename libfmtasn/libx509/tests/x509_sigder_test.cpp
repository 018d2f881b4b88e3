// DSA and ECDSA signature values of a certificate and a revocation list that
// libcrypto signs: the value as signed verifies through every verifier, and
// no other encoding of its numbers (BER lengths, padded or negative
// integers, other identifiers, octets after or inside the value, elements
// added or dropped, the encoding cases of the Wycheproof vectors) nor numbers
// outside 0 < x < q verifies through any.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "crl.h"
#include "signcert.h"
#include "suite_sigvalue.h"

using namespace suitetest::sigvalue;
using suitetest::Bytes;
using suitetest::i2dBytes;
using suitetest::Pkey;
using suitetest::X509Ptr;

namespace {

struct CrlDel {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
using CrlPtr = std::unique_ptr<X509_CRL, CrlDel>;

// A self-signed issuer of each key kind, the vector file's valid value and
// encoding cases, and the group order.
class SignatureValueDer : public ::testing::TestWithParam<KeyKind> {
protected:
    void SetUp() override
    {
        key = makeKey(GetParam());
        ASSERT_TRUE(key);
        order = orderOf(GetParam(), key.get());
        ASSERT_FALSE(order.empty());
        cases = vectorCases(vectorFileOf(GetParam()));
        ASSERT_FALSE(cases.empty()) << "no " << vectorDir() << "/" << vectorFileOf(GetParam());
        ASSERT_TRUE(vectorBase(cases, base));
        ca = selfSigned(key.get(), "Signature value issuer");
        ASSERT_TRUE(ca);
        const Bytes der = i2dBytes(ca.get(), i2d_X509);
        ASSERT_EQ(suitetest::readAll(issuer, der), static_cast<long>(der.size()));
    }

    Pkey key;
    Bytes order;
    std::vector<VectorCase> cases;
    Numbers base;
    X509Ptr ca;
    SignedCertificate issuer;
};

TEST_P(SignatureValueDer, Certificate)
{
    SignedObject cert{{}, {2}};
    ASSERT_TRUE(signMatching(
        [&] {
            X509_sign(ca.get(), key.get(), hashOf(GetParam()));
            return i2dBytes(ca.get(), i2d_X509);
        },
        cert, base));
    expectOnlyTheDerVerifies<SignedCertificate>(cert, issuer, GetParam(), cases, base, order);
}

TEST_P(SignatureValueDer, RevocationList)
{
    CrlPtr crl(X509_CRL_new());
    ASSERT_TRUE(crl);
    ASSERT_EQ(X509_CRL_set_version(crl.get(), 1), 1);
    ASSERT_EQ(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca.get())), 1);
    ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
    ASN1_TIME* next = X509_gmtime_adj(nullptr, 86400);
    ASSERT_EQ(X509_CRL_set1_lastUpdate(crl.get(), now), 1);
    ASSERT_EQ(X509_CRL_set1_nextUpdate(crl.get(), next), 1);
    X509_REVOKED* revoked = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, 0x1234);
    X509_REVOKED_set_serialNumber(revoked, serial);
    X509_REVOKED_set_revocationDate(revoked, now);
    ASN1_INTEGER_free(serial);
    ASN1_TIME_free(now);
    ASN1_TIME_free(next);
    ASSERT_EQ(X509_CRL_add0_revoked(crl.get(), revoked), 1);

    SignedObject list{{}, {2}};
    ASSERT_TRUE(signMatching(
        [&] {
            X509_CRL_sign(crl.get(), key.get(), hashOf(GetParam()));
            return i2dBytes(crl.get(), i2d_X509_CRL);
        },
        list, base));
    expectOnlyTheDerVerifies<SignedCertRevList>(list, issuer, GetParam(), cases, base, order);
}

INSTANTIATE_TEST_SUITE_P(Keys, SignatureValueDer, ::testing::Values(KeyKind::Ecdsa, KeyKind::Dsa), keyKindName);

}  // namespace
