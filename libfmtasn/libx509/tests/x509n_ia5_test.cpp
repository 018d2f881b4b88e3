// IA5String names with octets above 0x7F: what was read (from an issuer
// serial, a general name, a certificate that libcrypto made) writes back
// byte-identical and keeps its signature; new text must still be IA5.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "MemFile.h"
#include "gennames.h"
#include "issuerserial.h"
#include "signcert.h"
#include "suite_asn.h"
#include "suite_ossl.h"

namespace {

using suitetest::Bytes;
using suitetest::encode;
using suitetest::hexOf;
using suitetest::readAll;
using suitetest::unhex;

// An IssuerSerial whose rfc822Name carries 0xB5.
const char kIssuerSerial[] =
    "30 17 30 12 81 10 30 0e 42 b5 00 00 06 03 55 04 03 0c 23 18 30 03 02 01 05";

TEST(IA5ReadContents, IssuerSerialWritesBackAsRead)
{
    const Bytes in = unhex(kIssuerSerial);
    IssuerSerial s;
    ASSERT_EQ(readAll(s, in), static_cast<long>(in.size()));
    const Bytes out = encode(s);
    EXPECT_EQ(hexOf(out), hexOf(in));
    IssuerSerial again;
    ASSERT_EQ(readAll(again, out), static_cast<long>(out.size()));
    EXPECT_EQ(hexOf(encode(again)), hexOf(in));
    // A copy keeps the octets too.
    IssuerSerial copy;
    copy = s;
    EXPECT_EQ(hexOf(encode(copy)), hexOf(in));
}

TEST(IA5ReadContents, EveryStringAlternativeAndItsCopy)
{
    for (const char* hex : {"81 03 61 FF 62", "82 02 80 2E", "86 04 68 74 C4 85"}) {
        SCOPED_TRACE(hex);
        const Bytes in = unhex(hex);
        GeneralName g;
        ASSERT_EQ(readAll(g, in), static_cast<long>(in.size()));
        EXPECT_EQ(hexOf(encode(g)), hexOf(in));
        GeneralName c(g);
        EXPECT_EQ(hexOf(encode(c)), hexOf(in));
        EXPECT_TRUE(c == g);
        GeneralName viaCopyObject;
        ASSERT_EQ(viaCopyObject.copyObject(&g, 0), 1);
        EXPECT_EQ(hexOf(encode(viaCopyObject)), hexOf(in));
    }
}

TEST(IA5ReadContents, NewTextIsStillChecked)
{
    GeneralName g;
    EXPECT_THROW(g.build(GeneralName::rfc822Name, "a\xB5", 2), ASNexception);
    EXPECT_THROW(g.buildFromSimpleString(GeneralName::dNSName, "\xC4\x85.pl"), ASNexception);
    EXPECT_THROW(g.buildFromSimpleString(GeneralName::uniformResourceIdentifier, "http://\x80"), ASNexception);
    // A name that was read and is then set anew is checked again.
    const Bytes in = unhex("81 02 61 FF");
    ASSERT_EQ(readAll(g, in), static_cast<long>(in.size()));
    EXPECT_THROW(g.rfc822 = std::string("b\xFF"), ASNexception);
    EXPECT_EQ(g.rfc822.build("\xFF", 1), -1);
    IA5String plain(0x81);
    ASNoctstr raw(0);
    ASSERT_EQ(raw.build("\xFF", 1), 1);
    EXPECT_ANY_THROW(plain = raw);
    g.build(GeneralName::rfc822Name, "a@b.pl", -1);
    EXPECT_EQ(hexOf(encode(g)), hexOf(unhex("81 06 61 40 62 2E 70 6C")));
}

// A self-signed certificate (P-256) whose subject alternative name is an
// rfc822Name with the octets of `mail`, which libcrypto writes as they are.
suitetest::X509Ptr certWithMail(const std::string& mail)
{
    suitetest::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return nullptr;
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 9);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME* n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ia5"), -1, -1, 0);
    X509_set_issuer_name(x, n);
    X509_set_pubkey(x, key.get());
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    GENERAL_NAME* gn = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, mail.data(), static_cast<int>(mail.size()));
    GENERAL_NAME_set0_value(gn, GEN_EMAIL, s);
    sk_GENERAL_NAME_push(names, gn);
    X509_add1_ext_i2d(x, NID_subject_alt_name, names, 0, 0);
    sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0) {
        X509_free(x);
        return nullptr;
    }
    return suitetest::X509Ptr(x);
}

TEST(IA5ReadContents, CertificateFromOthersRoundTripsAndVerifies)
{
    const std::string mail = "j\xB5r@example.test";
    suitetest::X509Ptr x = certWithMail(mail);
    ASSERT_TRUE(x);
    const Bytes der = suitetest::i2dBytes(x.get(), i2d_X509);
    ASSERT_FALSE(der.empty());

    SignedCertificate c;
    ASSERT_EQ(readAll(c, der), static_cast<long>(der.size()));
    const Bytes out = encode(c);
    EXPECT_EQ(hexOf(out), hexOf(der));
    EXPECT_EQ(c.autoVerify(), 1);
    // What we write, libcrypto still verifies.
    const unsigned char* p = out.data();
    suitetest::X509Ptr back(d2i_X509(nullptr, &p, static_cast<long>(out.size())));
    ASSERT_TRUE(back);
    EXPECT_EQ(X509_verify(back.get(), X509_get0_pubkey(x.get())), 1);

    // The name itself, decoded from the extension's value, writes back as read.
    const int at = X509_get_ext_by_NID(x.get(), NID_subject_alt_name, -1);
    ASSERT_GE(at, 0);
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(X509_get_ext(x.get(), at));
    const Bytes san(v->data, v->data + v->length);
    ASNsequenceList<GeneralName> names;
    ASSERT_EQ(readAll(names, san), static_cast<long>(san.size()));
    ASSERT_EQ(names.GetCount(), 1);
    __ListPosition* pos = names.GetHeadPosition();
    EXPECT_EQ(names.GetNext(pos)->toSimpleString(), mail);
    EXPECT_EQ(hexOf(encode(names)), hexOf(san));
    ASNsequenceList<GeneralName> copy;
    copy = names;
    EXPECT_EQ(hexOf(encode(copy)), hexOf(san));
}

}  // namespace
