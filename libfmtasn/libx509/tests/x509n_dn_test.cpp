// RDname and DistinguishedName: parsing under the flag words, rendering, lookups
// and equality; the RFC 2253 string against libcrypto over the system trust
// store and over names made by openssl req.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dname.h"
#include "suite_need.h"
#include "x509n_oracle.h"

namespace {

// Exercises name parsing, rendering, searching and comparison first against fixed tables, then
// against what libcrypto prints for the same names. Two small readers turn an attribute's type and
// value into strings, so a whole name can be checked as a flat list of (dotted oid, octets) pairs;
// the RDN count is checked beside it because that list hides the grouping. The libcrypto tests
// send each X509_NAME through one checker, which encodes it, decodes it as a DistinguishedName,
// compares the two RFC 2253 texts and parses the text back. Before that comparison the OpenSSL
// text has its type labels rewritten, and names the two sides read differently by design are
// filtered out of the trust store run.
std::string content(const ASNany& v)
{
    // The length comes from the value, not from a terminating zero, so octets such as 00 62 in a
    // BMPString survive. An absent buffer is replaced by "" because std::string may not be built
    // from a null pointer.
    return std::string(v.getMemory() != nullptr ? v.getMemory() : "", static_cast<size_t>(v.lenOfBody()));
}

std::string oidText(const ASNobjectId& o)
{
    std::string s;
    o.convToString(s);
    return s;
}

// (oid, value) of every attribute in list order.
std::vector<std::pair<std::string, std::string>> fields(const DistinguishedName& dn)
{
    std::vector<std::pair<std::string, std::string>> r;
    // getNumFields counts attributes across all RDNs, while GetCount on the name counts RDNs.
    // "CN=a+O=b" as one RDN and "CN=a,O=b" as two therefore give the same list here.
    for (unsigned long i = 0; i < dn.getNumFields(); ++i) {
        const AttributeValue* a = dn.getAttributeAtIndex(i);
        r.emplace_back(oidText(a->type), content(a->value));
    }
    return r;
}

// Same type as the result of fields(), so a braced list can be compared with it directly.
typedef std::vector<std::pair<std::string, std::string>> Fields;

// ------------------------------------------------------------ RDN

TEST(RDnameText, BuildAndSeparators)
{
    RDname r;
    // The length -1 stands for the whole C string. Under 0x10000F the text splits at '+', while
    // under 0xF below everything after the first '=' is one value, "a+O=b".
    ASSERT_TRUE(r.build("CN=a+O=b", -1, false, 0x10000F));
    ASSERT_EQ(r.GetCount(), 2);
    EXPECT_EQ(content(r.getAttributeAtIndex(0)->value), "a");
    EXPECT_EQ(content(r.getAttributeAtIndex(1)->value), "b");
    // build() replaces what the object held: the count goes from 2 to 1 here, and to 0 for the
    // empty text further down.
    ASSERT_TRUE(r.build("CN=a+O=b", -1, false, 0xF));
    ASSERT_EQ(r.GetCount(), 1);
    EXPECT_EQ(content(r.getAttributeAtIndex(0)->value), "a+O=b");
    EXPECT_FALSE(r.build("CN=a+O=b", -1, false, 0x10F));  // quote mode: '+' and '=' are specials
    ASSERT_TRUE(r.build("CN=x=y", -1, false, 0x7C000F));
    ASSERT_EQ(r.GetCount(), 1);
    EXPECT_EQ(content(r.getAttributeAtIndex(0)->value), "x=y");
    EXPECT_TRUE(r.build("", 0, false, 0));
    EXPECT_EQ(r.GetCount(), 0);
    // Either outcome passes except one: success with two attributes. GetCount is read only after
    // build() has returned true.
    EXPECT_FALSE(r.build("CN=a+noequals", -1, false, 0x10000F) && r.GetCount() == 2);
    EXPECT_FALSE(r.build("justtext", -1, false, 0xF));
    // A failed attribute keeps what came before.
    EXPECT_FALSE(r.build("CN=a+C=", -1, false, 0x10000F));
    EXPECT_EQ(r.GetCount(), 1);

    RDname f;
    // The parser sees CN=a\+b+O=c. The escaped plus belongs to the value and loses its backslash;
    // the bare one starts the second attribute.
    ASSERT_TRUE(f.buildRfc2253("CN=a\\+b+O=c", -1, false));
    ASSERT_EQ(f.GetCount(), 2);
    EXPECT_EQ(content(f.getAttributeAtIndex(0)->value), "a+b");
    EXPECT_EQ(content(f.getAttributeAtIndex(1)->value), "c");
    EXPECT_TRUE(f.buildRfc2253("", 0, false));
    // Unlike build(), buildRfc2253() on an RDname appends. Empty text succeeds and leaves the two
    // attributes in place.
    EXPECT_EQ(f.GetCount(), 2);
    EXPECT_FALSE(f.buildRfc2253("CN=x+bogus", -1, false));
    // CN=x was appended before "bogus" failed, so 2 + 1 = 3 attributes remain after the false
    // result.
    EXPECT_EQ(f.GetCount(), 3);
}

TEST(RDnameText, RenderEqualityAndLookups)
{
    RDname r;
    ASSERT_TRUE(r.build("CN=a+O=b", -1, false, 0x10000F));
    std::string s;
    r.toString(s, 0);
    // An RDname puts nothing between its attributes when it renders itself; the separators appear
    // when a DistinguishedName renders.
    EXPECT_EQ(s, "CN=aO=b");
    r.toString(s, 0x10000);
    EXPECT_EQ(s, "CN = aO = b");
    char buf[8];
    // "CN=aO=b" has 7 characters and the third argument asks for a terminating zero, so 8 bytes
    // just fit. With 7 bytes the result is -7: the sign says it did not fit, the size is the text
    // length without the zero.
    EXPECT_EQ(r.toString(buf, sizeof buf, true, 0), 7);
    EXPECT_EQ(r.toString(buf, 7, true, 0), -7);
    // This overload returns an array the caller owns and must release with delete[].
    char* a = r.toString(0);
    EXPECT_STREQ(a, "CN=aO=b");
    delete[] a;
    RDname p;
    ASSERT_TRUE(p.build("CN=a+serialNumber=1", -1, false, 0x10000F));
    // This flag pads the short label with blanks ahead of '='. The label is also the renderer's
    // own spelling, SERIALNUMBER, not the one that was parsed.
    p.toString(s, 0x80000000UL);
    EXPECT_EQ(s, "CN          =aSERIALNUMBER=1");

    RDname x, y;
    ASSERT_TRUE(x.build("CN=a+O=b", -1, false, 0x10000F));
    ASSERT_TRUE(y.build("O=b+CN=a", -1, false, 0x10000F));
    // The order of attributes within an RDN does not count: CN,O equals O,CN.
    EXPECT_TRUE(x == y);
    EXPECT_TRUE(x.compare(y, nullptr));
    RDname pr, u8;
    // The first argument is the attribute index (5 is CN) and 19 is the PrintableString tag. The
    // overload without a tag, used for u8, stores a UTF8String, tag 12.
    ASSERT_NE(pr.addAttribute(5, 19, reinterpret_cast<const unsigned char*>("abc"), 3), nullptr);
    ASSERT_NE(u8.addAttribute(5, "abc", 3), nullptr);
    EXPECT_EQ(u8.getAttributeAtIndex(0)->value.getTag(), 12);
    // For an RDname, == also tells string types apart, while compare() with a null comparator
    // looks at the text. On a DistinguishedName == already accepts such a pair, as
    // EqualityLookupsAndCopies shows.
    EXPECT_FALSE(pr == u8);
    EXPECT_TRUE(pr.compare(u8, nullptr));
    // Repeated attributes compare as multisets, both ways.
    RDname m1, m2;
    // m1 holds {a, a, b} and m2 {a, b, b}. Both have three attributes and the same distinct
    // values, so a check that each value merely occurs on the other side would call them equal.
    ASSERT_TRUE(m1.build("CN=a+CN=a+O=b", -1, false, 0x10000F));
    ASSERT_TRUE(m2.build("CN=a+O=b+O=b", -1, false, 0x10000F));
    EXPECT_FALSE(m1 == m2);
    EXPECT_FALSE(m2 == m1);
    RDname m3;
    ASSERT_TRUE(m3.build("O=b+CN=a+CN=a", -1, false, 0x10000F));
    EXPECT_TRUE(m1 == m3);

    const AttributeValue* cn = x.findAttribute(5);
    ASSERT_NE(cn, nullptr);
    // Passing the last hit as second argument continues the search behind it; null means no
    // further match.
    EXPECT_EQ(x.findAttribute(5, cn), nullptr);
    // Label lookup ignores case, and the result points at the stored attribute itself, not at a
    // copy.
    EXPECT_EQ(x.findAttribute("o"), x.getAttributeAtIndex(1));
    EXPECT_EQ(x.findAttribute(5, y.getAttributeAtIndex(1)), nullptr);  // `after` of another RDN
    EXPECT_EQ(x.findAttribute(99), nullptr);
    EXPECT_EQ(x.getAttributeAtIndex(2), nullptr);
    EXPECT_EQ(x.getAttributeAtIndex(-1), nullptr);
    EXPECT_EQ(x.GetAtIndex(1), x.getAttributeAtIndex(1));
    EXPECT_EQ(RDname::GetAt(x.FindIndex(0)), x.getAttributeAtIndex(0));
    // An unknown label adds nothing and returns null, which the count of 2 on the next line
    // confirms.
    EXPECT_EQ(x.addAttribute("nolabel", "v", 1), nullptr);
    EXPECT_EQ(x.GetCount(), 2);
}

// ------------------------------------------------------------ DN parsing

struct ParseCase {
    const char* text;
    unsigned long flags;
    bool ok;
    // Compared for failed parses too, since a failing build() keeps the RDNs it had reached.
    int rdns;
    // Looked at only when ok is true; rows that must fail leave it empty.
    Fields fields;
};

TEST(DistinguishedNameText, BuildTable)
{
    // Several rows repeat a text under another flag word to isolate one effect. "CN=a+O=b" gives
    // two RDNs under 0x2800 but one under 0x20800, with identical fields. #130141 is a full
    // encoding: tag 13, length 1, "A". #4142 would be tag 41 announcing 66 octets that are not
    // there, so 0x820 refuses it, while 0x860 takes the bytes as the plain value "AB". A tail
    // without '=' joins the preceding value. postalAddress splits at '$' into two encoded
    // PrintableStrings of 4 octets each, hence the explicit length 8.
    const ParseCase cases[] = {
        {"C=PL,O=Org,CN=abc", 0x800, true, 3, {{"2.5.4.6", "PL"}, {"2.5.4.10", "Org"}, {"2.5.4.3", "abc"}}},
        {"C=PL,O=Org,CN=abc", 0x80000800UL, true, 3, {{"2.5.4.3", "abc"}, {"2.5.4.10", "Org"}, {"2.5.4.6", "PL"}}},
        {"CN=a=b,O=x", 0x800, true, 2, {{"2.5.4.3", "a=b"}, {"2.5.4.10", "x"}}},
        {"CN=\"a,b\",O=x", 0x808, true, 2, {{"2.5.4.3", "a,b"}, {"2.5.4.10", "x"}}},
        {"O=x,CN=a=b", 0x800, true, 2, {{"2.5.4.10", "x"}, {"2.5.4.3", "a=b"}}},
        {"/C=PL/O=Org", 0x10800, true, 2, {{"2.5.4.6", "PL"}, {"2.5.4.10", "Org"}}},
        {"/", 0x10800, false, 0, {}},
        {"CN=a+O=b", 0x2800, true, 2, {{"2.5.4.3", "a"}, {"2.5.4.10", "b"}}},
        {"CN=a+O=b", 0x20800, true, 1, {{"2.5.4.3", "a"}, {"2.5.4.10", "b"}}},
        {"CN=a+O=b,C=PL", 0x20800, true, 2, {{"2.5.4.3", "a"}, {"2.5.4.10", "b"}, {"2.5.4.6", "PL"}}},
        {"CN=a\\,b,O=c", 0x801, true, 2, {{"2.5.4.3", "a,b"}, {"2.5.4.10", "c"}}},
        {"CN=\\41\\42;O=c", 0x1002, true, 2, {{"2.5.4.3", "AB"}, {"2.5.4.10", "c"}}},
        {"CN=#130141,O=c", 0x820, true, 2, {{"2.5.4.3", "A"}, {"2.5.4.10", "c"}}},
        {"CN=#4142,O=c", 0x820, false, 1, {}},
        {"CN=#4142,O=c", 0x860, true, 2, {{"2.5.4.3", "AB"}, {"2.5.4.10", "c"}}},
        {"CN=x,commonName=y", 0x40000800UL, false, 2, {}},
        {"CN=x,commonName=y", 0x800, true, 2, {{"2.5.4.3", "x"}, {"2.5.4.3", "y"}}},
        {"CN=x,noequals", 0x800, true, 1, {{"2.5.4.3", "x,noequals"}}},
        {"noequals", 0x800, false, 0, {}},
        {"", 0x800, true, 0, {}},
        {"CN=a\nO=b|C=PL", 0xC000, true, 3, {{"2.5.4.3", "a"}, {"2.5.4.10", "b"}, {"2.5.4.6", "PL"}}},
        {"postalAddress=L1$L2,CN=x", 0x400800, true, 2, {{"2.5.4.16", std::string("\x13\x02L1\x13\x02L2", 8)}, {"2.5.4.3", "x"}}},
    };
    for (const ParseCase& c : cases) {
        // All rows share the same assertion lines, so the text and the decimal flag word identify
        // the failing one.
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.flags));
        DistinguishedName dn;
        EXPECT_EQ(dn.build(c.text, -1, c.flags), c.ok);
        EXPECT_EQ(dn.GetCount(), c.rdns);
        if (c.ok) {
            EXPECT_EQ(fields(dn), c.fields);
        }
    }
}

TEST(DistinguishedNameText, Rfc2253AndConstructors)
{
    DistinguishedName dn;
    ASSERT_TRUE(dn.buildRfc2253("CN=ab\\, cd,O=Org,C=PL", -1, false));
    // RFC 2253 text puts the last RDN first, so the parsed list is turned round and starts with C.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(fields(dn), (Fields{{"2.5.4.6", "PL"}, {"2.5.4.10", "Org"}, {"2.5.4.3", "ab, cd"}}));
    DistinguishedName gap;
    ASSERT_TRUE(gap.buildRfc2253("CN=a,,O=b", -1, false));
    // The empty piece between the two commas becomes an RDN without attributes: it counts among
    // the 3 RDNs but adds nothing to the 2 fields.
    ASSERT_EQ(gap.GetCount(), 3);
    EXPECT_EQ(gap.getNumFields(), 2UL);
    DistinguishedName bad;
    EXPECT_FALSE(bad.buildRfc2253("CN=a,bogus,O=b", -1, false));
    EXPECT_EQ(bad.GetCount(), 2);  // kept, not reversed
    // CN was first in the text and is still first, so the reversal is not applied when parsing
    // fails.
    EXPECT_EQ(oidText(bad.getItem(0)->type), "2.5.4.3");

    // With both trailing arguments false the comma does not separate: one RDN with the value
    // "a,O=b" results.
    DistinguishedName one("CN=a,O=b", -1, false, false);
    EXPECT_EQ(fields(one), (Fields{{"2.5.4.3", "a,O=b"}}));
    // A constructor has no result to report bad text with, so it throws, and the message carries
    // the text. FAIL() is reached only if nothing was thrown.
    try {
        DistinguishedName nope("garbage", -1, false, false);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DistinguishedName( dnText ): Unconvertable DN text: garbage");
    }
    try {
        // Here the length is given outright: 7 is the number of characters in "garbage". The
        // message differs from the untagged constructor's, which shows which one threw.
        DistinguishedName nope(0x30, "garbage", 7, false, false);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DistinguishedName( tag, dnText ): Unconvertable DN text: garbage");
    }
    DistinguishedName empty;
    EXPECT_EQ(empty.GetCount(), 0);
    DistinguishedName tagged(0xA4);
    EXPECT_EQ(tagged.getTag(), 0xA4);
}

// ------------------------------------------------------------ DN rendering

TEST(DistinguishedNameText, RenderTable)
{
    DistinguishedName dn;
    // The last RDN has two attributes, so the rows can show the separator between RDNs and the one
    // inside an RDN.
    ASSERT_TRUE(dn.build("C=PL,O=Org,CN=a+OU=u", -1, 0x20800));
    // With flags 0 a comma also stands inside the RDN, so the text no longer shows the grouping.
    // 0x9C500C75 reverses the attributes within the RDN as well as the RDNs: OU=u+CN=a. The
    // renderer reads its flag word differently from the parser: 0x40000000 pads labels to two
    // characters here, but in BuildTable the same bit makes a repeated attribute type an error. A
    // flag word for one must not be handed to the other.
    struct Case {
        unsigned long flags;
        const char* want;
    } cases[] = {
        {0, "C=PL,O=Org,CN=a,OU=u"},
        {0x9C500C75UL, "OU=u+CN=a,O=Org,C=PL"},
        {0x300000, "/C=PL/O=Org/CN=a/OU=u"},
        {0x340000, "/C=PL /O=Org /CN=a /OU=u"},
        {0x140000, "C=PL, O=Org, CN=a, OU=u"},
        {0x440000, "C=PL O=Org CN=a + OU=u"},
        {0x180000, "C=PL,\nO=Org,\nCN=a,\nOU=u"},
        {0x240000 | 0xC40000, "C=PL; O=Org; CN=a; OU=u"},
        {0x2000000, "C=PL,O=Org,CN=a\nOU=u"},
        {0xF, "PL,Org,a,u"},
        {0x1, "countryName=PL,organizationName=Org,commonName=a,organizationalUnitName=u"},
        {0x10000, "C = PL,O = Org,CN = a,OU = u"},
        {0x40000000UL, "C =PL,O =Org,CN=a,OU=u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags));
        EXPECT_EQ(dn.toString(c.flags), c.want);
    }
    // Result rule and the long text path.
    const std::string full = dn.toString(0);
    std::vector<char> buf(full.size() + 1);
    // Without a terminating zero a buffer of exactly the text length is enough. Asking for the
    // zero, or offering one byte less, gives the negative full length in both cases.
    EXPECT_EQ(dn.toString(buf.data(), static_cast<unsigned>(full.size()), false, 0), static_cast<int>(full.size()));
    EXPECT_EQ(dn.toString(buf.data(), static_cast<unsigned>(full.size()), true, 0), -static_cast<int>(full.size()));
    EXPECT_EQ(dn.toString(buf.data(), static_cast<unsigned>(full.size() - 1), false, 0), -static_cast<int>(full.size()));
    DistinguishedName empty;
    EXPECT_EQ(empty.toString(0), "");
    EXPECT_EQ(empty.toString(nullptr, 0, true, 0), 0);
    char none[1];
    // An int has no negative zero, so for an empty name the result is 0 whether or not the
    // terminator had room.
    EXPECT_EQ(empty.toString(none, 0, true, 0), -0);
    DistinguishedName big;
    const std::string longValue(3000, 'x');
    ASSERT_NE(big.addAttribute(5, longValue.c_str(), -1), nullptr);
    ASSERT_NE(big.addAttribute(3, longValue.c_str(), -1), nullptr);
    std::string s;
    // 3 for "CN=", 3000, 3 for ",O=" and 3000 again make 6006.
    EXPECT_EQ(big.toString(s, 0), 6006);
    EXPECT_EQ(s, "CN=" + longValue + ",O=" + longValue);
    // Values that are no strings render as the "#" hex of their encoding.
    DistinguishedName hex;
    ASSERT_NE(hex.addAttribute(ASNobjectId("1.2.3.4"), 4, reinterpret_cast<const unsigned char*>("\x01\x02"), 2),
              nullptr);
    // Tag 4 is OCTET STRING, so the hex shows the whole encoding: 04, length 02, then 01 02. The
    // type is printed as dotted numbers.
    EXPECT_EQ(hex.toString(0x9C500C75UL), "1.2.3.4=#04020102");
}

TEST(DistinguishedNameText, EqualityLookupsAndCopies)
{
    DistinguishedName a, b;
    ASSERT_NE(a.addAttribute(0, 19, reinterpret_cast<const unsigned char*>("PL"), 2), nullptr);
    ASSERT_NE(a.addAttribute(5, 19, reinterpret_cast<const unsigned char*>("Org"), 3), nullptr);
    ASSERT_NE(b.addAttribute(0, "PL", 2), nullptr);
    ASSERT_NE(b.addAttribute(5, "Org", 3), nullptr);
    // PrintableString values on one side and UTF8String on the other: names are equal when the
    // text agrees, whatever the string type.
    EXPECT_TRUE(a == b);
    DistinguishedName c;
    ASSERT_NE(c.addAttribute(0, "PL", 2), nullptr);
    ASSERT_NE(c.addAttribute(5, "ORG", 3), nullptr);
    EXPECT_FALSE(a == c);
    // Case is ignored only when the comparator asks for it; both == and compare() with null treat
    // "Org" and "ORG" as different.
    EXPECT_TRUE(a.compare(c, AttributeValue::compareAsciiStringsNoCase));
    EXPECT_FALSE(a.compare(c, nullptr));
    DistinguishedName d;
    ASSERT_NE(d.addAttribute(0, "PL", 2), nullptr);
    // d equals the first RDN of a and then stops, so a matching prefix is not enough.
    EXPECT_FALSE(a == d);
    // BMPString and TeletexString values equal their UTF-8 forms.
    DistinguishedName bmp, t61, u8;
    // U+0141 and 'b' as two-octet units. The length 4 must be given because the third octet is
    // zero.
    ASSERT_NE(bmp.addAttribute(5, 30, reinterpret_cast<const unsigned char*>("\x01\x41\x00\x62"), 4), nullptr);
    ASSERT_NE(t61.addAttribute(5, 20, reinterpret_cast<const unsigned char*>("\xA3\x62"), 2), nullptr);
    // The letter b is written \x62 because a plain b after \x81 would be read as another hex digit
    // of that escape.
    ASSERT_NE(u8.addAttribute(5, "\xC5\x81\x62", -1), nullptr);
    EXPECT_TRUE(bmp == u8);
    EXPECT_TRUE(t61 == u8);
    // Names equal as read, equal only once a later value is normalised, and
    // unequal in the last value.
    struct Eq {
        int tag;
        const char* org;
        bool equal;
    };
    // "Orh" has the right length and differs in its last octet, "Or" differs in length alone, and
    // tag 12 with "Org" differs only in string type.
    const Eq eqCases[] = {{19, "Org", true}, {12, "Org", true}, {19, "Orh", false}, {19, "Or", false}};
    for (const Eq& k : eqCases) {
        DistinguishedName x;
        ASSERT_NE(x.addAttribute(0, 19, reinterpret_cast<const unsigned char*>("PL"), 2), nullptr);
        ASSERT_NE(x.addAttribute(5, k.tag, reinterpret_cast<const unsigned char*>(k.org),
                                 static_cast<unsigned long>(std::strlen(k.org))),
                  nullptr);
        EXPECT_EQ(a == x, k.equal) << k.tag << " " << k.org;
        // Checked from both sides, since equality must not depend on which name is on the left.
        EXPECT_EQ(x == a, k.equal) << k.tag << " " << k.org;
    }
    // The same octets under another attribute type; a BMPString first makes
    // the later values go the long way.
    DistinguishedName title;
    ASSERT_NE(title.addAttribute(0, 19, reinterpret_cast<const unsigned char*>("PL"), 2), nullptr);
    ASSERT_NE(title.addAttribute(6, 19, reinterpret_cast<const unsigned char*>("Org"), 3), nullptr);
    EXPECT_FALSE(a == title);
    DistinguishedName bmpFirst, utfFirst;
    ASSERT_NE(bmpFirst.addAttribute(5, 30, reinterpret_cast<const unsigned char*>("\x00\x41"), 2), nullptr);
    ASSERT_NE(bmpFirst.addAttribute(5, 19, reinterpret_cast<const unsigned char*>("Org"), 3), nullptr);
    ASSERT_NE(utfFirst.addAttribute(5, "A", 1), nullptr);
    ASSERT_NE(utfFirst.addAttribute(5, "Org", 3), nullptr);
    EXPECT_TRUE(bmpFirst == utfFirst);
    EXPECT_TRUE(utfFirst == bmpFirst);

    DistinguishedName n;
    ASSERT_TRUE(n.build("CN=a,O=x,CN=b", -1, 0x800));
    const AttributeValue* first = n.findAttribute(5);
    ASSERT_NE(first, nullptr);
    const AttributeValue* second = n.findAttribute(5, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(content(second->value), "b");
    EXPECT_EQ(n.findAttribute(5, second), nullptr);
    // The start attribute belongs to another name, so the search cannot take up after it and
    // returns null.
    EXPECT_EQ(n.findAttribute(5, a.getItem(0)), nullptr);
    EXPECT_EQ(n.findAttribute("nolabel"), nullptr);
    ASNsequenceList<AttributeValue> all;
    EXPECT_TRUE(n.findAttribute(5, all));
    EXPECT_EQ(all.GetCount(), 2);
    // A search without a hit returns false and also empties the list, so the two earlier CN
    // results do not linger.
    EXPECT_FALSE(n.findAttribute("surname", all));
    EXPECT_EQ(all.GetCount(), 0);
    EXPECT_EQ(n.getItem(0), n.getAttributeAtIndex(0UL));
    EXPECT_EQ(n.getItem(static_cast<int>(n.getNumFields())), nullptr);

    DistinguishedName copy(n);
    EXPECT_TRUE(copy == n);
    EXPECT_EQ(copy.toString(0), "CN=a,O=x,CN=b");
    // The copy has its own RDN list: reversing it leaves n as it was, which the later assignment
    // from n confirms.
    copy.makeReverse();
    EXPECT_EQ(copy.toString(0), "CN=b,O=x,CN=a");
    copy = n;
    EXPECT_EQ(copy.toString(0), "CN=a,O=x,CN=b");
    n.fillDebugValue();
    // The debug text names the last RDN first, the opposite of toString(0).
    EXPECT_EQ(n.getDebugValue(), "CN=b,O=x,CN=a");

    // Encoding round trip.
    std::vector<char> der;
    n.writeToVector(der);
    DistinguishedName back;
    // The return value is the number of octets consumed, so equality with the size proves that
    // nothing was left over.
    EXPECT_EQ(back.readFromBuff(der.data(), static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
    EXPECT_TRUE(back == n);
}

// ------------------------------------------------------------ against libcrypto

std::string opensslRfc2253(X509_NAME* name, unsigned long extra = 0)
{
    BIO* b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, name, 0, XN_FLAG_RFC2253 | extra);
    char* data = nullptr;
    // data points into the BIO's own buffer and has no terminating zero, so the string is built
    // from the length, and before BIO_free releases the memory.
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, static_cast<size_t>(n));
    BIO_free(b);
    return s;
}

// Relabels the attribute types OpenSSL names by short names outside our RFC 2253
// label set with their dotted identifiers.
std::string relabel(const std::string& s)
{
    // Labels kept as they are; they stand in upper case because each type is upper-cased before
    // the lookup.
    static const std::set<std::string> ours = {"C", "L", "ST", "O", "OU", "CN", "DC", "STREET", "UID"};
    std::string out;
    size_t i = 0;
    bool inType = true;
    std::string type;
    while (i < s.size()) {
        char c = s[i];
        if (inType) {
            if (c == '=') {
                std::string up = type;
                for (char& ch : up)
                    ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
                if (ours.count(up)) {
                    out += up;
                } else {
                    ASN1_OBJECT* o = OBJ_txt2obj(type.c_str(), 0);
                    char buf[128];
                    // The last argument 1 asks for dotted numbers even when OpenSSL knows a name.
                    // A type it cannot resolve is passed through unchanged.
                    if (o != nullptr && OBJ_obj2txt(buf, sizeof buf, o, 1) > 0)
                        out += buf;
                    else
                        out += type;
                    ASN1_OBJECT_free(o);
                }
                out += '=';
                type.clear();
                inType = false;
            } else {
                type += c;
            }
            ++i;
            continue;
        }
        // An escaped pair is copied as a unit, so the comma in "\," is not mistaken for the start
        // of the next type.
        if (c == '\\' && i + 1 < s.size()) {
            out += c;
            out += s[i + 1];
            i += 2;
            continue;
        }
        if (c == ',' || c == '+')
            inType = true;
        out += c;
        ++i;
    }
    return out;
}

// Names our renderer and OpenSSL's must agree on: every attribute type known to
// OpenSSL (it dumps unknown ones as hex) and no TeletexString beyond ASCII (it
// reads those as Latin-1, this system as code page 1250).
bool comparable(X509_NAME* name)
{
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) == NID_undef)
            return false;
        ASN1_STRING* d = X509_NAME_ENTRY_get_data(e);
        if (ASN1_STRING_type(d) == V_ASN1_T61STRING) {
            const unsigned char* p = ASN1_STRING_get0_data(d);
            // Octet A3, for instance, is a pound sign in Latin-1 but U+0141 in code page 1250, so
            // the two renderings could not match.
            for (int k = 0; k < ASN1_STRING_length(d); ++k)
                if (p[k] >= 0x80)
                    return false;
        }
    }
    return true;
}

// Our RFC 2253 rendering equals OpenSSL's, and reads back to an equal name.
void checkName(X509_NAME* name, const std::string& where)
{
    SCOPED_TRACE(where);
    unsigned char* der = nullptr;
    // With der null, i2d_X509_NAME allocates the buffer, which therefore goes back through
    // OPENSSL_free.
    int n = i2d_X509_NAME(name, &der);
    ASSERT_GT(n, 0);
    DistinguishedName dn;
    ASSERT_EQ(dn.readFromBuff(reinterpret_cast<const char*>(der), n, 0), n);
    OPENSSL_free(der);
    const std::string ours = dn.toString(DistinguishedName::RFC2253_FLAGS);
    EXPECT_EQ(ours, relabel(opensslRfc2253(name)));
    DistinguishedName back;
    ASSERT_TRUE(back.buildRfc2253(ours.c_str(), -1, false)) << ours;
    // The parser may pick other string types than the original had; the name's == compares across
    // them.
    EXPECT_TRUE(back == dn) << ours;
    // Once encoded, the attributes of each RDN stand in DER order again.
    std::vector<char> enc;
    back.writeToVector(enc);
    DistinguishedName again;
    ASSERT_GT(again.readFromBuff(enc.data(), static_cast<long>(enc.size()), 0), 0);
    // Parsing the reversed text leaves multi-valued RDNs in reversed order, and DER sorts the
    // members of a SET. Only after encoding and decoding does a second rendering have to match the
    // first.
    EXPECT_EQ(again.toString(DistinguishedName::RFC2253_FLAGS), ours);
}

TEST(DistinguishedNameOracle, TrustStoreSubjects)
{
    DIR* d = opendir("/etc/ssl/certs");
    SUITE_NEED(d != nullptr, "no /etc/ssl/certs", "ca-certificates");
    std::set<std::string> seen;
    int checked = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The size test comes first: for a name under 4 characters size() - 4 would wrap round and
        // substr would throw.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".pem")
            continue;
        std::string path = "/etc/ssl/certs/" + name;
        char real[4096];
        // The directory may hold several links to one file. Resolving them and inserting into the
        // set lets each real file through once.
        if (realpath(path.c_str(), real) == nullptr || !seen.insert(real).second)
            continue;
        FILE* f = fopen(real, "r");
        if (f == nullptr)
            continue;
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        fclose(f);
        if (x == nullptr)
            continue;
        // The subject remains owned by the certificate, so x is freed only after the check.
        X509_NAME* subj = X509_get_subject_name(x);
        if (comparable(subj)) {
            checkName(subj, name);
            // Counts compared names only, so the end of the test can tell a store with nothing to
            // compare from one where names were checked.
            ++checked;
        }
        X509_free(x);
    }
    closedir(d);
    SUITE_NEED(checked > 0, "no certificates in /etc/ssl/certs", "ca-certificates");
}

TEST(DistinguishedNameOracle, ConstructedNames)
{
    struct Entry {
        const char* field;
        int type;
        std::string bytes;
        // True joins the entry to the RDN of the entry before it; false opens a new RDN. See the
        // set argument below.
        bool newSet;
    };
    // The rows cover leading and trailing blanks, special characters, a leading '#', control
    // octets and a two-attribute RDN. MBSTRING types let OpenSSL choose the stored string type;
    // V_ASN1 types store the octets as given.
    const std::vector<std::vector<Entry>> names = {
        {{"C", MBSTRING_UTF8, "PL", false}, {"O", MBSTRING_UTF8, "Zak\xC5\x82\x61\x64 \"X\", S.A.", false},
         {"CN", MBSTRING_UTF8, "  lead#+;<>\\trail ", false}},
        {{"CN", V_ASN1_BMPSTRING, std::string("\x01\x41\x00\xF3\x20\xAC", 6), false},
         {"OU", V_ASN1_T61STRING, "plain t61", false}},
        {{"CN", MBSTRING_UTF8, "#hash", false}, {"emailAddress", MBSTRING_ASC, "a@b.pl", false},
         {"serialNumber", MBSTRING_ASC, "PNOPL-123", false}, {"DC", MBSTRING_ASC, "example", false}},
        {{"CN", MBSTRING_UTF8, "a", false}, {"OU", MBSTRING_UTF8, "b", true}, {"O", MBSTRING_UTF8, "c", false}},
        {{"CN", MBSTRING_UTF8, std::string("ctl\x01\x7F", 5), false}, {"title", MBSTRING_UTF8, "=eq=", false}},
    };
    int idx = 0;
    for (const auto& entries : names) {
        X509_NAME* n = X509_NAME_new();
        for (const Entry& e : entries) {
            // For X509_NAME_add_entry_by_txt, -1 means the previous RDN and 0 a new one, so the
            // fourth row becomes CN=a+OU=b followed by O=c.
            int set = e.newSet ? -1 : 0;
            ASSERT_EQ(X509_NAME_add_entry_by_txt(n, e.field, e.type,
                                                 reinterpret_cast<const unsigned char*>(e.bytes.data()),
                                                 static_cast<int>(e.bytes.size()), -1, set),
                      1);
        }
        checkName(n, "constructed " + std::to_string(idx++));
        X509_NAME_free(n);
    }
}

TEST(DistinguishedNameOracle, MultiValuedRdnFromOpensslReq)
{
    const std::string dir = x509n::writeTemp("", ".d");
    // The file itself is not wanted; its path serves as the stem for the .crt and .key names.
    std::remove(dir.c_str());
    const std::string cert = dir + ".crt", key = dir + ".key";
    // "ok" is echoed only when openssl exits with success, which the search below relies on. The
    // escaped slash stays inside the O value instead of starting a new RDN, and the repeated OU
    // puts two attributes of one type into a single RDN.
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -utf8 -multivalue-rdn "
        "-keyout " + key + " -out " + cert +
        " -subj '/C=PL/O=Firma \\/ Oddzia\xC5\x82/OU=Dzia\xC5\x82 A+OU=Dzia\xC5\x82 B+CN=Jan Kowalski/"
        "serialNumber=123' 2>/dev/null && echo ok";
    SUITE_NEED(x509n::runCommand(cmd).find("ok") != std::string::npos, "openssl req did not run", "openssl");
    // Must run while the certificate file still exists; it is removed a few lines down.
    std::string printed = x509n::runCommand("openssl x509 -noout -subject -nameopt RFC2253 -in " + cert);
    FILE* f = fopen(cert.c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    std::remove(cert.c_str());
    std::remove(key.c_str());
    ASSERT_NE(x, nullptr);
    X509_NAME* subj = X509_get_subject_name(x);
    checkName(subj, "req");
    unsigned char* der = nullptr;
    int n = i2d_X509_NAME(subj, &der);
    DistinguishedName dn;
    ASSERT_EQ(dn.readFromBuff(reinterpret_cast<const char*>(der), n, 0), n);
    OPENSSL_free(der);
    // C, O, the OU+OU+CN group and serialNumber make 4 RDNs; the group's three attributes bring
    // the field count below to 6.
    EXPECT_EQ(dn.GetCount(), 4);
    // The command line's own text, with its labels relabelled, is ours too.
    while (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    // The prefix has 8 characters, the same 8 that substr drops before relabelling.
    ASSERT_EQ(printed.compare(0, 8, "subject="), 0) << printed;
    EXPECT_EQ(dn.toString(DistinguishedName::RFC2253_FLAGS), relabel(printed.substr(8)));
    EXPECT_EQ(dn.getNumFields(), 6UL);
    X509_free(x);
}

}  // namespace

namespace {

// Values of every string kind go out as RFC 2253 text and come back as an equal
// name (code page 1250 for TeletexString, UCS-2 and UCS-4 converted to UTF-8).
TEST(DistinguishedNameText, StringKindsRoundTrip)
{
    // Escaping follows conversion to UTF-8: the UCS-2 unit 00 2C becomes a comma and is escaped,
    // and U+1F600 becomes the four octets F0 9F 98 80, each as a hex pair. Blanks are escaped at
    // either end and '#' at the start, while '=' stays bare. The first literal is split before "d"
    // because d would otherwise extend the hex escape \xB9.
    struct Case {
        unsigned char tag;
        std::string octets;
        const char* text;
    } cases[] = {
        {20, "\xA3\xB9" "d\xBF", "CN=\\C5\\81\\C4\\85d\\C5\\BC"},
        {30, std::string("\x01\x41\x00\x2C\x20\xAC", 6), "CN=\\C5\\81\\,\\E2\\82\\AC"},
        {28, std::string("\x00\x01\xF6\x00\x00\x00\x00\x20", 8), "CN=\\F0\\9F\\98\\80\\ "},
        {12, "#a+b;c<d>e\"f\\g", "CN=\\#a\\+b\\;c\\<d\\>e\\\"f\\\\g"},
        {19, " x ", "CN=\\ x\\ "},
        {22, "a=b", "CN=a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DistinguishedName dn;
        ASSERT_NE(dn.addAttribute(5, c.tag, reinterpret_cast<const unsigned char*>(c.octets.data()),
                                  c.octets.size()),
                  nullptr);
        const std::string text = dn.toString(DistinguishedName::RFC2253_FLAGS);
        EXPECT_EQ(text, c.text);
        DistinguishedName back;
        ASSERT_TRUE(back.buildRfc2253(text.c_str(), -1, false));
        EXPECT_TRUE(back == dn);
        // Whatever string type the parser stored, rendering again must give the very same text.
        EXPECT_EQ(back.toString(DistinguishedName::RFC2253_FLAGS), text);
    }
}

}  // namespace
