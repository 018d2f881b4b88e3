// Certification requests signed through ISigned in the module's build: an
// RSA signature that `openssl req -verify` accepts, and the refusal of an
// alternative key (a request has no extensions field to carry it).
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "isigned.h"
#include "pkcs10.h"
#include "softprivkey.h"
#include "suite_asn.h"
#include "suite_cli.h"
#include "suite_keyiface.h"

namespace {

using suitetest::Bytes;

using Rbg = suitetest::SeededRbg<2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3, 6, 0, 2, 8, 7, 4, 7,
                                 1, 3, 5, 2, 6>;

// Each test starts with a request that openssl made and signed with the stored RSA key, and with
// the same key ready as a signer. The public key inside the request therefore matches the signer,
// and new signatures can be checked against subjectPKInfo.
class RequestThroughISigned : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes der = suitetest::readFile(std::string(SUITE_SOURCE_DIR) +
                                              "/libfmtasn/libx509/tests/data/keys_rsa2048_prv.der");
        ASSERT_GT(suitetest::readAll(rsa.key, der), 0);
        // The soft key keeps only a pointer to the generator, so it must be set before the first
        // signing.
        rsa.rbg = &rbg;
        suitetest::writeFile(dir.file("rsa.der"), der);
        ASSERT_TRUE(suitetest::run(dir, "openssl rsa -inform DER -in rsa.der -out rsa.pem && "
                                        "openssl req -new -key rsa.pem -subj /CN=request -outform DER -out req.der"));
        ASSERT_GT(suitetest::readAll(req, suitetest::readFile(dir.file("req.der")), 0x02), 0);
    }

    suitetest::ScratchDir dir;
    // Declared ahead of the key that points to it, so it is destroyed after that key.
    Rbg rbg;
    SoftIRSAPrivateKey rsa;
    CertificationRequest req;
};

TEST_F(RequestThroughISigned, SignsWithTheMainKeyOnly)
{
    ISigned& s = req;
    for (bool pss : {false, true}) {
        rsa.usePss = pss;
        // A null second key asks for no alternative signature; the hash beside it is then 0.
        s.sign(&rsa, LV_HASH_DHF_ALGO_SHA384, nullptr, static_cast<LvHashAlgo>(0));
        EXPECT_EQ(s.verify(req.certificationRequestInfo.subjectPKInfo), 1) << pss;
        // The general verify accepts both paddings. The form that takes a bare RSA key answers -4
        // for PSS.
        EXPECT_EQ(s.verifyRSA(req.certificationRequestInfo.subjectPKInfo.rsaKey), pss ? -4 : 1);
        suitetest::writeFile(dir.file("signed.der"), suitetest::encode(req));
        std::string out;
        EXPECT_TRUE(suitetest::run(dir, "openssl req -inform DER -in signed.der -verify -noout", out)) << out;
        // Both calls concern the extensions field, which a request lacks, so they give an empty
        // result and null.
        EXPECT_TRUE(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField().empty());
        EXPECT_EQ(s.getExtensionField(), nullptr);
    }
}

TEST_F(RequestThroughISigned, AlternativeKeyIsRefused)
{
    ISigned& s = req;
    SoftIRSAPrivateKey alt;
    alt.key = rsa.key;
    alt.rbg = &rbg;
    // Only the signature is recorded, because the identifier does change before the refusal.
    const Bytes before = suitetest::encode(req.signature);
    try {
        s.sign(&rsa, LV_HASH_DHF_ALGO_SHA512, &alt, LV_HASH_DHF_ALGO_SHA256);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "void ISigned::sign(IPrivateKey*, LvHashAlgo, IPrivateKey*, LvHashAlgo)():Line:61:exts == "
                               "nullptr");
    }
    // The algorithm field names the main algorithm; the old signature stays.
    EXPECT_TRUE(req.signatureAlgorithm.algorithm == ASNobjectId("1.2.840.113549.1.1.13"));
    EXPECT_EQ(suitetest::encode(req.signature), before);
    SubPubKeyInfo key;
    // An alternative public key would also need the extensions field, so adding one raises too.
    EXPECT_THROW(s.addAltSubPubKeyInfo(key), std::runtime_error);
}

}  // namespace

#endif
