// Certificate type attributes and trusted usage: entries made by the openssl
// generator read, write back, copy and parse there; usage equality rules.
#include <gtest/gtest.h>

#include "libpkcs15/asnpkcs15usage.h"
#include "libpkcs15/asnpkcs15x509certificateattributes.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::Bytes;
using suitetest::hexOf;

namespace {

const char* const kSections =
    "[path]\np=FORMAT:HEX,OCTETSTRING:3F0050154301\n"
    "[name]\nrdn=SET:rdn\n[rdn]\natv=SEQUENCE:atv\n[atv]\no=OID:commonName\nv=UTF8:Urzad\n"
    "[usage]\nku=FORMAT:BITLIST,BITSTRING:0,5\neku=SEQUENCE:eku\n[eku]\no1=OID:clientAuth\no2=OID:emailProtection\n"
    "[ekuonly]\neku=SEQUENCE:eku\n"
    "[bits2]\nk1=FORMAT:BITLIST,BITSTRING:0\nk2=FORMAT:BITLIST,BITSTRING:1\n"
    "[three]\nku=FORMAT:BITLIST,BITSTRING:0\neku=SEQUENCE:eku\nx=NULL\n"
    "[reversed]\neku=SEQUENCE:eku\nku=FORMAT:BITLIST,BITSTRING:0\n"
    "[empty]\n";

Bytes gen(const std::string& top) { return genconf("asn1=" + top + "\n[x]\n" + kSections); }

Bytes certAttrs(const std::string& fields) { return genconf("asn1=SEQUENCE:x\n[x]\n" + fields + kSections); }

}  // namespace

TEST(Pkcs15X509CertificateAttributes, ReadTable)
{
    struct Case {
        const char* name;
        std::string fields;
        long result;  // 1 read, 0 refused, negative: that error
        int value;    // chosen value alternative
        bool subject, issuer, serial, issuerExplicit;
    } cases[] = {
        {"indirect value only", "v=SEQUENCE:path\n", 1, 0, false, false, false, false},
        {"subject, implicit issuer, serial",
         "v=SEQUENCE:path\ns=SEQUENCE:name\ni=IMPLICIT:0C,SEQUENCE:name\nn=INTEGER:0x1234\n", 1, 0, true, true, true,
         false},
        {"explicit issuer", "v=SEQUENCE:path\ni=EXPLICIT:0C,SEQUENCE:name\n", 1, 0, false, true, false, true},
        {"direct certificate 0x80", "v=IMPLICIT:0,FORMAT:HEX,OCTETSTRING:3003020101\ns=SEQUENCE:name\n", 1, 1,
         true, false, false, false},
        {"indirect-protected path", "v=IMPLICIT:1C,SEQUENCE:path\n", 1, 2, false, false, false, false},
        {"direct-protected value", "v=IMPLICIT:2,FORMAT:HEX,OCTETSTRING:00\n", -4, -1, false, false, false, false},
        {"serial before issuer", "v=SEQUENCE:path\nn=INTEGER:1\ni=IMPLICIT:0C,SEQUENCE:name\n", 0, -1, false, false,
         false, false},
        {"issuer before subject", "v=SEQUENCE:path\ni=IMPLICIT:0C,SEQUENCE:name\ns=SEQUENCE:name\n", 0, -1, false,
         false, false, false},
        {"fourth element", "v=SEQUENCE:path\ns=SEQUENCE:name\ni=IMPLICIT:0C,SEQUENCE:name\nn=INTEGER:1\nx=NULL\n",
         0, -1, false, false, false, false},
        {"two serial numbers", "v=SEQUENCE:path\nn=INTEGER:1\nm=INTEGER:2\n", 0, -1, false, false, false, false},
        {"value missing", "s=SEQUENCE:name\n", 0, -1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = certAttrs(c.fields);
        ASSERT_FALSE(der.empty());
        ASNPkcs15X509CertificateAttributes a;
        const long r = readHex(a, hexOf(der));
        if (c.result < 0) {
            EXPECT_EQ(r, c.result);
            continue;
        }
        if (c.result == 0) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_GT(r, 0);
        EXPECT_EQ(a.value.getChosenIndex(), c.value);
        EXPECT_EQ(a.wasSubject, c.subject);
        EXPECT_EQ(a.wasIssuer, c.issuer);
        EXPECT_EQ(a.wasSerialNumber, c.serial);
        EXPECT_EQ(a.issuerIsExplicit(), c.issuerExplicit);
        const Bytes out = suitetest::written(a);
        EXPECT_EQ(hexOf(out), hexOf(der));
        EXPECT_TRUE(opensslParses(out));
        ASNPkcs15X509CertificateAttributes copy;
        copy = a;
        EXPECT_EQ(hexOut(copy), hexOf(der));
        EXPECT_EQ(copy.issuerIsExplicit(), c.issuerExplicit);
        copy.clean();
        EXPECT_FALSE(copy.wasSubject || copy.wasIssuer || copy.wasSerialNumber);
        EXPECT_EQ(copy.value.getChosenIndex(), 0);
    }
}

TEST(Pkcs15X509CertificateAttributes, ConstTargetRefusesAssignment)
{
    ASNPkcs15X509CertificateAttributes a, b;
    b.setFlags(b.getFlags() | ASN_FLAG_CONST);
    EXPECT_EQ(zirizText([&] { b = a; }).rfind(
                  "Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15x509certificateattributes", 0),
              0u);
}

TEST(Pkcs15Usage, ReadTable)
{
    struct Case {
        const char* name;
        std::string top;
        bool ok;
        bool keyUsage, extKeyUsage;
    } cases[] = {
        {"empty", "SEQUENCE:empty", true, false, false},
        {"both", "SEQUENCE:usage", true, true, true},
        {"extKeyUsage only", "SEQUENCE:ekuonly", true, false, true},
        {"as [0] of the public-key attributes", "IMPLICIT:0C,SEQUENCE:usage", true, true, true},
        {"as [1] of the certificate attributes", "IMPLICIT:1C,SEQUENCE:usage", true, true, true},
        {"extKeyUsage before keyUsage", "SEQUENCE:reversed", false, false, false},
        {"two BIT STRINGs", "SEQUENCE:bits2", false, false, false},
        {"third element", "SEQUENCE:three", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = gen(c.top);
        ASSERT_FALSE(der.empty());
        ASNPkcs15Usage u(der[0]);
        const long r = readHex(u, hexOf(der));
        if (!c.ok) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_GT(r, 0);
        EXPECT_EQ(u.wasKeyUsage, c.keyUsage);
        EXPECT_EQ(u.wasExtKeyUsage, c.extKeyUsage);
        const Bytes out = suitetest::written(u);
        EXPECT_EQ(hexOf(out), hexOf(der));
        EXPECT_TRUE(opensslParses(out));
        ASNPkcs15Usage copy(der[0]);
        copy = u;
        EXPECT_EQ(hexOut(copy), hexOf(der));
        EXPECT_TRUE(copy == u);
    }
}

TEST(Pkcs15Usage, Equality)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"same bits, same identifiers", "30 0A 03 02 05 A0 30 04 06 02 2A 03", "30 0A 03 02 05 A0 30 04 06 02 2A 03",
         true},
        {"identifiers in another order", "30 0A 30 08 06 02 2A 03 06 02 2A 04", "30 0A 30 08 06 02 2A 04 06 02 2A 03",
         false},
        {"keyUsage present on one side", "30 0A 03 02 05 A0 30 04 06 02 2A 03", "30 06 30 04 06 02 2A 03", false},
        {"different bits", "30 04 03 02 05 A0", "30 04 03 02 05 20", false},
        {"one identifier more", "30 06 30 04 06 02 2A 03", "30 0A 30 08 06 02 2A 03 06 02 2A 04", false},
        {"bits beyond the 32nd not compared", "30 08 03 06 07 00 00 00 00 80", "30 08 03 06 07 00 00 00 00 00", true},
        {"both empty", "30 00", "30 00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15Usage a, b;
        ASSERT_GT(readHex(a, c.a), 0);
        ASSERT_GT(readHex(b, c.b), 0);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
    }
}
