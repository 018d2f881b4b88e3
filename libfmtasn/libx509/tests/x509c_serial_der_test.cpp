// A certificate is DER, so its serial number is a minimal INTEGER: libcrypto
// makes and signs each certificate here (the serial's octets set by hand,
// the TBSCertificate signed again), and the reader takes exactly those that
// libcrypto's own certificate decoder takes.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "signcert.h"
#include "suite_sigvalue.h"

using namespace suitetest::sigvalue;
using suitetest::Bytes;
using suitetest::i2dBytes;
using suitetest::Pkey;
using suitetest::X509Ptr;

namespace {

// The certificate `base` with `serial` as its serial number's contents, its
// TBSCertificate signed again with `key` (ECDSA with SHA-256); empty on failure.
Bytes withSerial(const Bytes& base, const Bytes& serial, EVP_PKEY* key)
{
    Der root;
    if (!parse(base, root) || root.kids.size() != 3)
        return {};
    Der* number = at(root, {0, 1});
    if (number == nullptr || number->tag != 0x02)
        return {};
    number->content = serial;
    const Bytes tbs = encode(root.kids[0]);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    Bytes sig;
    bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestSign(ctx, nullptr, &size, tbs.data(), tbs.size()) == 1;
    if (ok) {
        sig.resize(size);
        ok = EVP_DigestSign(ctx, sig.data(), &size, tbs.data(), tbs.size()) == 1;
        sig.resize(size);
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return {};
    root.kids[2].content = Bytes{0x00};
    root.kids[2].content.insert(root.kids[2].content.end(), sig.begin(), sig.end());
    return encode(root);
}

struct SerialCase {
    const char* name;
    Bytes serial;
    bool der;
};

TEST(CertificateSerialDer, OnlyMinimalIntegersAreRead)
{
    Pkey key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    X509Ptr made = selfSigned(key.get(), "Serial number issuer");
    ASSERT_TRUE(made);
    const Bytes base = i2dBytes(made.get(), i2d_X509);

    const std::vector<SerialCase> cases = {
        {"two octets", {0x51, 0x51}, true},
        {"one octet", {0x07}, true},
        {"zero", {0x00}, true},
        {"zero octet the sign needs", {0x00, 0x81, 0x02}, true},
        {"negative, minimal", {0xAF, 0x01}, true},
        {"redundant leading zero", {0x00, 0x51, 0x51}, false},
        {"two redundant leading zeros", {0x00, 0x00, 0x81}, false},
        {"zero written twice", {0x00, 0x00}, false},
        {"redundant leading FF", {0xFF, 0xAF, 0x01}, false},
        {"minus one written twice", {0xFF, 0xFF}, false},
        {"no octets", {}, false},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = withSerial(base, c.serial, key.get());
        ASSERT_FALSE(der.empty());

        // Second opinion: libcrypto's certificate decoder, and for what it
        // decodes the signature over the TBSCertificate as written.
        const unsigned char* p = der.data();
        X509Ptr peer(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
        EXPECT_EQ(static_cast<bool>(peer), c.der);
        if (peer)
            EXPECT_EQ(X509_verify(peer.get(), key.get()), 1);

        SignedCertificate cert;
        const long r = suitetest::readAll(cert, der);
        if (c.der) {
            EXPECT_EQ(r, static_cast<long>(der.size()));
            EXPECT_EQ(cert.tbsCertificate.serialNumber.getContentsLength(), static_cast<long>(c.serial.size()));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

}  // namespace
