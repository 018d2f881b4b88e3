// DSA and ECDSA signature values of a signer of SignedData that libcrypto
// signs: the value as signed verifies with the signer's certificate (and for
// ECDSA with the bare key), and no other encoding of its numbers (the
// encoding cases of the Wycheproof vectors moved onto it) nor numbers outside
// 0 < x < q verifies either way.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "continfo/continfo.h"
#include "signeddata.h"
#include "suite_sigvalue.h"

using namespace suitetest::sigvalue;
using suitetest::Bytes;
using suitetest::i2dBytes;
using suitetest::Pkey;
using suitetest::X509Ptr;

namespace {

using SignedMessage = ContentInfo<SignedData>;

struct CmsDel {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsDel>;

// The message's verification results: with the certificate, and for ECDSA
// with the certificate's key on its curve.
std::vector<std::pair<std::string, int>> results(const Bytes& der, SignedCertificate& cert, KeyKind kind)
{
    std::vector<std::pair<std::string, int>> out;
    SignedMessage m;
    EXPECT_EQ(suitetest::readAll(m, der), static_cast<long>(der.size()));
    std::string md;
    out.emplace_back("certificate", m.content.inner.verify(&cert, md));
    if (kind == KeyKind::Ecdsa) {
        ECPublicKey key;
        ECDomainParameters params(0x30);
        EXPECT_TRUE(cert.tbsCertificate.subjectPublicKeyInfo.getEC(key, &params) && key.setKeyDomain(params));
        out.emplace_back("bare key", m.content.inner.verify(&key, md));
    }
    return out;
}

class CmsSignatureValueDer : public ::testing::TestWithParam<KeyKind> {};

TEST_P(CmsSignatureValueDer, SignerInfo)
{
    Pkey key = makeKey(GetParam());
    ASSERT_TRUE(key);
    const Bytes order = orderOf(GetParam(), key.get());
    ASSERT_FALSE(order.empty());
    const std::vector<VectorCase> cases = vectorCases(vectorFileOf(GetParam()));
    ASSERT_FALSE(cases.empty()) << "no " << vectorDir() << "/" << vectorFileOf(GetParam());
    Numbers base;
    ASSERT_TRUE(vectorBase(cases, base));
    X509Ptr signer = selfSigned(key.get(), "Signature value signer");
    ASSERT_TRUE(signer);
    const Bytes signerDer = i2dBytes(signer.get(), i2d_X509);
    SignedCertificate cert;
    ASSERT_EQ(suitetest::readAll(cert, signerDer), static_cast<long>(signerDer.size()));

    // ContentInfo { type, [0] SignedData { ..., signerInfos } }; the first
    // signer's signature follows version, sid, digestAlgorithm, signedAttrs
    // and signatureAlgorithm.
    SignedObject message{{}, {1, 0, -1, 0, 5}};
    ASSERT_TRUE(signMatching(
        [&] {
            const std::string content = "signed content";
            BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
            CmsPtr cms(CMS_sign(signer.get(), key.get(), nullptr, in, CMS_BINARY));
            BIO_free(in);
            return cms ? i2dBytes(cms.get(), i2d_CMS_ContentInfo) : Bytes();
        },
        message, base));
    {
        Der root;
        ASSERT_TRUE(parse(message.der, root));
        const Der* sig = at(root, message.path);
        ASSERT_NE(sig, nullptr);
        ASSERT_EQ(sig->tag, 0x04);
    }

    for (const auto& r : results(message.der, cert, GetParam()))
        EXPECT_EQ(r.second, 1) << "the value as signed, with the " << r.first;
    for (const Variant& v : variantsOf(message.value(), cases, base, order)) {
        SCOPED_TRACE(v.name + ": " + suitetest::hexOf(v.der));
        for (const auto& r : results(message.with(v.der), cert, GetParam()))
            EXPECT_NE(r.second, 1) << "verified with the " << r.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CmsSignatureValueDer, ::testing::Values(KeyKind::Ecdsa, KeyKind::Dsa), keyKindName);

}  // namespace
