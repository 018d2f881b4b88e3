// GeneralName, OtherName, EDIPartyName, ORAddress and Name: reading and writing
// back, copies, comparisons and the simple-string forms; encodings made by
// libcrypto read and written back octet for octet.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "ZirizException.h"
#include "gennames.h"

namespace {

std::string unhex(const std::string& h)
{
    std::string r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return r;
}

std::string hexOf(const std::string& s)
{
    static const char d[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

std::string der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return std::string(v.begin(), v.end());
}

long readHex(ASNobject& o, const std::string& h)
{
    const std::string b = unhex(h);
    return o.readFromBuff(b.data(), static_cast<long>(b.size()), 0);
}

template <class F>
std::string thrown(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing)";
}

// ------------------------------------------------------------ O/R address

TEST(ORAddressRead, StructureCases)
{
    struct Case {
        const char* hex;  // contents of the address (SEQUENCE wrapped below)
        bool ok;
    } cases[] = {
        {"3000", true},
        {"30041302504C", true},                      // bare PrintableString: country name
        {"3006610413025049", false},                 // country as [APPLICATION 1]
        {"3006A30404024142", true},                  // organization-name, constructed form
        {"300483024142", false},                     // primitive [3]
        {"300EA30404024142A10604044142", false},     // [3] before [1]
        {"300C1302504C130258580402", false},         // third untagged element
        {"30041302504C300C300A13025450130456414C31", true},  // with domain-defined attributes
        {"30041302504C300C300A13025450130456414C31A000", false},  // extension attributes after them
        {"3006A2041302414", false},                  // cut short
        {"3008A2061302414243", false},               // [2] holds its string inside: not accepted
        {"300A1302504C04025858A604", false},         // ou names cut
        {"30101302504C0402585AA608130241411302424242", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        ORAddress a;
        const std::string body = unhex(c.hex);
        std::string enc = std::string("\x30", 1) + static_cast<char>(body.size()) + body;
        long r = a.readFromBuff(enc.data(), static_cast<long>(enc.size()), 0);
        EXPECT_EQ(r == static_cast<long>(enc.size()), c.ok) << r;
        if (c.ok && r > 0) {
            EXPECT_EQ(hexOf(der(a)), hexOf(enc));
        }
    }
    ORAddress e;
    ASSERT_GT(readHex(e, "30023000"), 0);
    EXPECT_EQ(e.standardAttributes.countryName, nullptr);
    EXPECT_EQ(e.domainDefinedAttributes, nullptr);
    ORAddress c;
    ASSERT_GT(readHex(c, "300630041302504C"), 0);
    ASSERT_NE(c.standardAttributes.countryName, nullptr);
    EXPECT_EQ(c.standardAttributes.countryName->getChosenIndex(), 1);
    ORAddress o;
    ASSERT_GT(readHex(o, "30083006A30404024142"), 0);
    ASSERT_NE(o.standardAttributes.organizationName, nullptr);
    EXPECT_EQ(std::string(o.standardAttributes.organizationName->getMemory(), 2), "AB");
    EXPECT_EQ(o.standardAttributes.countryName, nullptr);
    EXPECT_EQ(o.standardAttributes.administrationDomainName, nullptr);
}

TEST(NameChoice, CopyAndEmpty)
{
    Name n;
    EXPECT_EQ(n.getChosenIndex(), 0);
    EXPECT_EQ(n.dn.GetCount(), 0);
    ASSERT_TRUE(n.dn.build("C=PL,CN=x", -1, 0x800));
    Name m;
    m = n;
    EXPECT_TRUE(m.dn == n.dn);
    EXPECT_EQ(hexOf(der(m)), hexOf(der(n)));
}

// ------------------------------------------------------------ general names

TEST(GeneralNameRead, AlternativesAndSimpleStrings)
{
    GeneralName d;
    ASSERT_GT(readHex(d, "820B" + hexOf("example.com")), 0);
    EXPECT_EQ(d.getChosenType(), 2);
    EXPECT_EQ(d.toSimpleString(), "example.com");
    GeneralName ip;
    ASSERT_GT(readHex(ip, "8704C0A80001"), 0);
    EXPECT_EQ(ip.getChosenType(), 7);
    EXPECT_EQ(ip.toSimpleString(), std::string("\xC0\xA8\x00\x01", 4));
    GeneralName rid;
    ASSERT_GT(readHex(rid, "88032A0304"), 0);
    EXPECT_EQ(rid.toSimpleString(), "1.2.3.4");
    GeneralName dir;
    ASSERT_GT(readHex(dir, "A410300E310C300A06035504031303414243"), 0);
    EXPECT_EQ(dir.getChosenType(), 4);
    EXPECT_EQ(dir.toSimpleString(), "CN=ABC");
    GeneralName nothing;
    EXPECT_EQ(nothing.getChosenType(), -1);
    EXPECT_EQ(thrown([&] { nothing.toSimpleString(); }), "Typ -1 nie jest prostym typem znakowym");
    GeneralName edi;
    ASSERT_GT(readHex(edi, "A507A1050C03414243"), 0);
    EXPECT_EQ(edi.getChosenType(), 5);
    EXPECT_EQ(thrown([&] { edi.toSimpleString(); }), "Typ 5 nie jest prostym typem znakowym");
    GeneralName x;
    ASSERT_GT(readHex(x, "A3023000"), 0);
    EXPECT_EQ(x.getChosenType(), 3);
    EXPECT_EQ(thrown([&] { (void)(x == x); }), "Nieobsługiwany typ GeneralName: 3");
    EXPECT_EQ(thrown([&] { (void)(nothing == nothing); }), "Nieobsługiwany typ GeneralName: -1");
    // The constructor's tag does not reach the encoding.
    GeneralName t(0xA0), u(0);
    t.build(GeneralName::dNSName, "a.b", -1);
    u.build(GeneralName::dNSName, "a.b", -1);
    EXPECT_EQ(hexOf(der(t)), hexOf(der(u)));
    EXPECT_EQ(hexOf(der(t)), "8203612E62");
}

TEST(GeneralNameBuild, TextsAndErrors)
{
    GeneralName g;
    g.build(GeneralName::rfc822Name, "a@b.pl", -1);
    EXPECT_EQ(g.getChosenType(), 1);
    EXPECT_EQ(thrown([&] { g.build(GeneralName::uniformResourceIdentifier, "http://\xC3\xA9", -1); }),
              "Niepoprawna wartość GeneralName.UniformResourceID");
    EXPECT_EQ(thrown([&] { g.build(GeneralName::rfc822Name, "\xC3\xA9", -1); }),
              "Niepoprawna wartość GeneralName.rfc822Name");
    EXPECT_EQ(thrown([&] { g.build(GeneralName::dNSName, "\xC3\xA9", -1); }),
              "Niepoprawna wartość GeneralName.DNSName");
    EXPECT_EQ(thrown([&] { g.build(GeneralName::iPAddress, "1", -1); }),
              "Wspierane są jedynie następujące typy GeneralName: rfc822Name, dNSName, uniformResourceIdentifier");
    EXPECT_EQ(thrown([&] { g.buildFromSimpleString(GeneralName::directoryName, "x"); }),
              "Typ 4 nie jest prostym typem znakowym");
    EXPECT_EQ(thrown([&] { g.buildFromSimpleString(GeneralName::dNSName, "\xC3\xA9"); }),
              "Niepoprawny format atrybutu GeneralName.dNSName");
    EXPECT_EQ(g.getChosenType(), 2);  // chosen before the failure
    EXPECT_EQ(thrown([&] { g.buildFromSimpleString(GeneralName::uniformResourceIdentifier, "\x80"); }),
              "Niepoprawny format GeneralName.uniformResourceIdentifier");
    EXPECT_EQ(thrown([&] { g.buildFromSimpleString(GeneralName::registeredID, "x.y"); }),
              "Niepoprawny format zawartości GeneralName.RegisteredID");
    g.buildFromSimpleString(GeneralName::iPAddress, std::string("\x0A\x00\x00\x01", 4));
    EXPECT_EQ(hexOf(der(g)), "87040A000001");
    g.buildFromSimpleString(GeneralName::registeredID, "1.2.840.113549");
    EXPECT_EQ(hexOf(der(g)), "88062A864886F70D");

    GeneralName a, b;
    a.buildFromSimpleString(GeneralName::rfc822Name, "Jan@x.pl");
    b.buildFromSimpleString(GeneralName::rfc822Name, "jan@x.pl");
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    DistinguishedName dn;
    ASSERT_TRUE(dn.build("C=PL,O=Org,CN=abc", -1, 0x800));
    GeneralName dg;
    dg.build(dn);
    EXPECT_EQ(dg.toSimpleString(), "CN=abc,O=Org,C=PL");
    GeneralName dc(dg);
    EXPECT_TRUE(dc == dg);
    EXPECT_EQ(hexOf(der(dc)), hexOf(der(dg)));
    GeneralName x;
    ASSERT_GT(readHex(x, "A3083006A30404024142"), 0);
    GeneralName xc;
    xc = x;
    EXPECT_EQ(hexOf(der(xc)), hexOf(der(x)));
    // A directory name that keeps its read encoding may not be assigned to.
    GeneralName kept;
    const std::string enc = der(dg);
    ASSERT_GT(kept.readFromBuff(enc.data(), static_cast<long>(enc.size()), ASN_FLAG_CONST), 0);
    if (kept.directory.flags & ASN_FLAG_CONST) {
        std::string what = thrown([&] { kept = dg; });
        EXPECT_NE(what.find("Assertion !( flags & ASN_FLAG_CONST ) failed in libfmtasn/libx509/gennames"),
                  std::string::npos);
    }
}

TEST(GeneralNameRead, EdiAndOtherName)
{
    // Both parts hold a DirectoryString, a CHOICE: explicitly tagged.
    EDIPartyName e;
    EXPECT_GT(readHex(e, "3007A1050C03414243"), 0);
    EXPECT_FALSE(e.nameAssignerPresent);
    EDIPartyName a;
    EXPECT_LE(readHex(a, "3007A0050C03414243"), 0);
    EDIPartyName ba;
    EXPECT_GT(readHex(ba, "300EA1050C03414243A0050C03444546"), 0);
    EXPECT_TRUE(ba.nameAssignerPresent);
    EDIPartyName twice;
    EXPECT_LE(readHex(twice, "300EA1050C03414243A1050C03444546"), 0);
    EDIPartyName primitive;
    EXPECT_LE(readHex(primitive, "30058103414243"), 0);
    EDIPartyName empty;
    EXPECT_LE(readHex(empty, "3000"), 0);
    EDIPartyName universal;
    EXPECT_LE(readHex(universal, "30051303414243"), 0);
    EDIPartyName copy;
    copy = ba;
    EXPECT_TRUE(copy == ba);
    EXPECT_FALSE(copy == e);
    EXPECT_EQ(hexOf(der(copy)), "300EA0050C03444546A1050C03414243");

    OtherName o;
    ASSERT_GT(readHex(o, "300D06032A0304A0060C0461626364"), 0);
    OtherName p;
    p = o;
    EXPECT_TRUE(p == o);
    EXPECT_EQ(hexOf(der(p)), "300D06032A0304A0060C0461626364");
    OtherName trailing;
    EXPECT_LE(readHex(trailing, "300F06032A0304A0060C046162636400"), 0);
    OtherName wrongTag;
    EXPECT_LE(readHex(wrongTag, "300D06032A030461060C0461626364"), 0);
}

// Every alternative libcrypto encodes reads and writes back octet for octet.
TEST(GeneralNameOracle, LibcryptoEncodings)
{
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    auto add = [&](int type, const char* value) {
        GENERAL_NAME* g = a2i_GENERAL_NAME(nullptr, nullptr, nullptr, type, value, 0);
        ASSERT_NE(g, nullptr) << value;
        sk_GENERAL_NAME_push(names, g);
    };
    add(GEN_DNS, "www.example.com");
    add(GEN_EMAIL, "jan.kowalski@example.pl");
    add(GEN_URI, "https://example.com/a?b=c");
    add(GEN_IPADD, "192.168.10.1");
    add(GEN_IPADD, "2001:db8::1");
    add(GEN_RID, "1.3.6.1.4.1.32473.1");
    {
        X509_NAME* n = X509_NAME_new();
        X509_NAME_add_entry_by_txt(n, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Zażółć"), -1, -1, 0);
        GENERAL_NAME* g = GENERAL_NAME_new();
        GENERAL_NAME_set0_value(g, GEN_DIRNAME, n);
        sk_GENERAL_NAME_push(names, g);
    }
    {
        ASN1_TYPE* v = ASN1_TYPE_new();
        ASN1_STRING* s = ASN1_UTF8STRING_new();
        ASN1_STRING_set(s, "upn@example", -1);
        ASN1_TYPE_set(v, V_ASN1_UTF8STRING, s);
        GENERAL_NAME* g = GENERAL_NAME_new();
        ASSERT_EQ(GENERAL_NAME_set0_othername(g, OBJ_txt2obj("1.3.6.1.4.1.311.20.2.3", 1), v), 1);
        sk_GENERAL_NAME_push(names, g);
    }
    const char* simple[] = {"www.example.com", "jan.kowalski@example.pl", "https://example.com/a?b=c",
                            "\xC0\xA8\x0A\x01", nullptr, "1.3.6.1.4.1.32473.1", "C=PL,CN=Za\\C5\\BC\\C3\\B3\\C5\\82\\C4\\87"};
    const int types[] = {2, 1, 6, 7, 7, 8, 4, 0};
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        SCOPED_TRACE(i);
        unsigned char* out = nullptr;
        int n = i2d_GENERAL_NAME(sk_GENERAL_NAME_value(names, i), &out);
        ASSERT_GT(n, 0);
        const std::string enc(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        OPENSSL_free(out);
        GeneralName g;
        ASSERT_EQ(g.readFromBuff(enc.data(), n, 0), n);
        EXPECT_EQ(g.getChosenType(), types[i]);
        EXPECT_EQ(hexOf(der(g)), hexOf(enc));
        if (i < 7 && simple[i] != nullptr) {
            std::string s = g.toSimpleString();
            if (types[i] == 4) {
                // The directory name renders most specific first.
                EXPECT_EQ(s, "CN=Za\\C5\\BC\\C3\\B3\\C5\\82\\C4\\87,C=PL");
            } else {
                EXPECT_EQ(s, simple[i]);
            }
        }
        GeneralName c;
        c = g;
        EXPECT_EQ(hexOf(der(c)), hexOf(enc));
        EXPECT_TRUE(c == g);
        // What we write, libcrypto reads.
        const std::string ours = der(c);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(ours.data());
        GENERAL_NAME* back = d2i_GENERAL_NAME(nullptr, &p, static_cast<long>(ours.size()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(GENERAL_NAME_cmp(back, sk_GENERAL_NAME_value(names, i)), 0);
        GENERAL_NAME_free(back);
    }
    sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
}

}  // namespace

namespace {

TEST(GeneralNameRead, UnknownTagsAreRefused)
{
    // [9] and up are no alternatives; an alternative never takes them over.
    // Nor does one take its tag number in the other form or class.
    const char* hex[] = {"960100", "8900", "A900", "0403414243", "300100",
                         "A1040402612E",  // rfc822Name constructed
                         "A204040261",    // dNSName constructed
                         "A6020400",      // URI constructed
                         "A706040401020304",  // iPAddress constructed
                         "A803060100",    // registeredID constructed
                         "8000",          // otherName primitive
                         "8400",          // directoryName primitive
                         "410161",        // rfc822Name's number, application class
                         "C10161"};       // rfc822Name's number, private class
    for (const char* h : hex) {
        SCOPED_TRACE(h);
        GeneralName g;
        EXPECT_LE(readHex(g, h), 0);
        EXPECT_EQ(g.getChosenType(), -1);
    }
}

}  // namespace
