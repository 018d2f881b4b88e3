// Certificate comparison: bodies that kept their read octets compare those in
// place, every other pair through the DER of the bodies. The table pairs
// certificates that share signature and algorithm but not the body, a body
// read again into a kept certificate, and kept against built values.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "x509c_util.h"

namespace {

using Bytes = std::vector<char>;

// A self-signed P-256 certificate with the given serial and subject CN.
Bytes makeCert(EVP_PKEY* key, long serial, const char* cn)
{
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), key);
    EXPECT_GT(X509_sign(x.get(), key, EVP_sha256()), 0);
    return x509c::i2dVec(x.get(), i2d_X509);
}

Bytes derOf(const ASNobject& o) { return x509c::der(o); }

// DER of SEQUENCE { parts... }.
Bytes sequence(const std::vector<Bytes>& parts)
{
    Bytes body;
    for (const Bytes& p : parts)
        body.insert(body.end(), p.begin(), p.end());
    Bytes out{0x30};
    const std::size_t n = body.size();
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
    } else if (n < 0x100) {
        out.push_back(static_cast<char>(0x81));
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::unique_ptr<SignedCertificate> readCert(const Bytes& d)
{
    auto c = std::make_unique<SignedCertificate>();
    EXPECT_EQ(x509c::readInto(*c, d), static_cast<long>(d.size()));
    return c;
}

TEST(X509cEquality, KeptAndBuiltBodies)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    ASSERT_NE(key, nullptr);
    const Bytes a = makeCert(key.get(), 1, "Equal A");
    const Bytes b = makeCert(key.get(), 2, "Equal B");
    const auto ca = readCert(a);
    const auto cb = readCert(b);
    // B's body under A's signature and algorithm: only the body differs.
    const Bytes grafted =
        sequence({derOf(cb->tbsCertificate), derOf(ca->signatureAlgorithm), derOf(ca->signatureValue)});

    // A kept certificate whose body was read again from B's body.
    const auto rebodied = readCert(a);
    const Bytes bBody = derOf(cb->tbsCertificate);
    ASSERT_EQ(x509c::readInto(rebodied->tbsCertificate, bBody), static_cast<long>(bBody.size()));

    // A built copy of A: its body takes the values field by field.
    SignedCertificate built;
    built.tbsCertificate = ca->tbsCertificate;
    built.signatureAlgorithm = ca->signatureAlgorithm;
    built.signatureValue = ca->signatureValue;
    ASSERT_EQ(built.tbsCertificate.getFlags() & ASN_FLAG_CONST, 0u);

    struct Case {
        const char* name;
        const SignedCertificate* x;
        const SignedCertificate* y;
        bool equal;
    };
    const auto again = readCert(a);
    const auto graft = readCert(grafted);
    const Case cases[] = {
        {"same octets read twice", ca.get(), again.get(), true},
        {"different certificates", ca.get(), cb.get(), false},
        {"same signature, other body", ca.get(), graft.get(), false},
        {"body read again into a kept certificate", ca.get(), rebodied.get(), false},
        {"kept against built", ca.get(), &built, true},
        {"built against kept", &built, again.get(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*c.x == *c.y, c.equal) << c.name;
        EXPECT_EQ(*c.y == *c.x, c.equal) << c.name;
        EXPECT_EQ(*c.x != *c.y, !c.equal) << c.name;
    }
}

}  // namespace
