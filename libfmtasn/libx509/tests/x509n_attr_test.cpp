// AttributeValue: table lookups, string-type choice, conversions, normalisation
// and the text forms (decoding, building, rendering, comparison).
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>
#include <string>
#include <vector>

#include "attrvalue.h"

namespace {

// Gives upper-case hex digits, two for an octet. The loop variable is unsigned so that an octet
// such as 0xC5 yields the table indexes 12 and 5 instead of a negative one.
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

// Returns the content octets without tag and length. The length is passed explicitly so that
// embedded NULs survive, and a null memory pointer is replaced because std::string cannot be built
// from one.
std::string content(const ASNany& v)
{
    return std::string(v.getMemory() != nullptr ? v.getMemory() : "", static_cast<size_t>(v.lenOfBody()));
}

// Returns the whole encoding, tag and length included, unlike content().
std::string der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return std::string(v.begin(), v.end());
}

// Wraps raw content octets in a value with the given tag. Nothing checks here that the content
// suits the tag, which lets the tests build malformed values, such as a UniversalString of three
// octets.
ASNany anyValue(unsigned char tag, const std::string& data)
{
    ASNany a(TAG_ANY);
    a.build(tag, data.data(), static_cast<long>(data.size()));
    return a;
}

// Goes through the std::string overload, so buffer sizes play no part; RenderResultRule covers the
// overloads that take a buffer.
std::string render(const ASNany& v, unsigned long flags)
{
    std::string s;
    AttributeValue::attrValueToString(v, s, flags);
    return s;
}

// Checks the attribute table against libcrypto and then the lookups by label, dotted text and type
// number.
TEST(AttributeValueTable, LookupsAndLabels)
{
    const AttributeValue::StdItem* items = AttributeValue::attrValueStdItems();
    for (int i = 0; i < AttributeValue::ATTR_COUNT; ++i) {
        // The row number and the type number must agree, so a new row has to go where its type
        // number puts it.
        EXPECT_EQ(items[i].type, i);
        // Every row's identifier is the one libcrypto knows for its dotted text.
        std::string dotted;
        items[i].oid.convToString(dotted);
        EXPECT_EQ(dotted, items[i].oidText);
        // The 1 makes libcrypto accept dotted numbers only, so a name in oidText would fail here.
        // The object returned is owned by the test and freed below.
        ASN1_OBJECT* o = OBJ_txt2obj(items[i].oidText, 1);
        ASSERT_NE(o, nullptr);
        // Dropping two octets removes the tag and the one-octet length, leaving the content octets
        // that libcrypto stores. This holds while an identifier has fewer than 128 content octets.
        EXPECT_EQ(der(items[i].oid).substr(2),
                  std::string(reinterpret_cast<const char*>(OBJ_get0_data(o)), OBJ_length(o)));
        ASN1_OBJECT_free(o);
    }
    // A kind of -1 searches without limiting the kind of label. With kind 5 the label ST is found
    // but S is not, while a dotted identifier is found under kind 8 as well. Letter case is
    // ignored, and an unknown or empty label gives -1.
    struct Case {
        const char* name;
        int kind;
        int want;
    } cases[] = {
        {"e-mail", -1, 8}, {"EMAIL", -1, 8}, {"cn", -1, 5}, {"2.5.4.3", -1, 5}, {"S", -1, 2}, {"ST", 5, 2},
        {"S", 5, -1}, {"Kraj", -1, 0}, {"serial", -1, 12}, {"rfc822Mailbox", -1, 22}, {"2.5.4.3", 8, 5},
        {"commonname", 1, 5}, {"x", -1, -1}, {"1.2.3", -1, -1}, {"", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttributeValue::getType(c.name, -1, c.kind), c.want);
    }
    EXPECT_STREQ(AttributeValue::getName(7, 0), "postalAddress");
    // A type can lack a name of some kind, and the result is then null. Callers need another label
    // for it; toString uses the dotted identifier.
    EXPECT_EQ(AttributeValue::getName(12, 5), nullptr);
    EXPECT_STREQ(AttributeValue::getName(8, 3), "emailAddress");
    EXPECT_STREQ(AttributeValue::getName(2, 7), "S");
    EXPECT_STREQ(AttributeValue::getName("2.5.4.42", 2), "Imię");
    EXPECT_EQ(AttributeValue::getStdItem(25), nullptr);
    // An unknown type yields a marker identifier to compare with, while getStdItem gives null for
    // its unknown type, so the two results need different tests.
    EXPECT_TRUE(AttributeValue::getOid(99) == AttributeValue::oidNotFound());
    EXPECT_EQ(AttributeValue::getMaxValueLen(0), 2UL);
    EXPECT_EQ(AttributeValue::getValueType(99), 0);
}

// Checks which string tag is chosen for a value type and a text; 0 means that the text is refused.
// For value type 1, "abc" gives 19 (PrintableString), the same text with utf8Only gives 12
// (UTF8String), and a broken UTF-8 sequence gives 0.
TEST(AttributeValueTable, StringTypeChoice)
{
    struct Case {
        int vt;
        const char* text;
        bool utf8Only, validate;
        int want;
    } cases[] = {
        {2, "PL", false, true, 19},
        {2, "P\xC5\x81", false, true, 0},
        {2, "P\xC5\x81", false, false, 19},
        {2, "", false, true, 0},
        {1, "abc", false, true, 19},
        {1, "abc", true, true, 12},
        {1, "\xC5\xBC\xC3\xB3\xC5\x82w", false, true, 12},
        {1, "\xC3\x28", false, true, 0},
        {1, "", false, true, 12},
        {9, "a*b", false, true, 22},
        {9, "ab", false, true, 19},
        {9, "\xC3\xA9", false, true, 12},
        {4, "\xC3\xA9", false, true, 0},
        {4, "a@b", false, true, 22},
        {5, "abc", false, true, 0},
        {5, "ab", false, true, 30},
        {6, "12 34", false, true, 18},
        {6, "12a", false, true, 0},
        {12, "240229120000Z", false, true, 23},
        {12, "20240229120000Z", false, true, 24},
        {12, "junk", false, true, 0},
        {12, "junk", false, false, 23},
        {11, "20240229120000Z", false, true, 24},
        {11, "240229120000Z", false, true, 0},
        {13, "", false, true, 0},
        {7, "x", false, true, 4},
        {10, "x", false, true, 48},
        {14, "x", false, true, 2},
        {0, "x", false, true, 0},
        {15, "x", false, true, 0},
    };
    // Validation is what refuses unsuitable text. Without it, value type 2 keeps tag 19 for a
    // letter outside PrintableString, and value type 12 gives 23 (UTCTime) for "junk". With it,
    // the length separates 13-character UTCTime from 15-character GeneralizedTime.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vt) + " " + c.text);
        EXPECT_EQ(AttributeValue::getTagFromValueType(c.vt, c.text, -1, c.utf8Only, c.validate), c.want);
    }
    // A null text skips every test.
    EXPECT_EQ(AttributeValue::getTagFromValueType(2, nullptr, 0, false, true), 19);
}

// Covers the conversions between UTF-8, code points and UniversalString, with the results for
// malformed input and for buffers that are too small.
TEST(AttributeValueConvert, Utf8AndUcs)
{
    unsigned long cp = 0;
    const char e9[] = "\xC3\xA9";
    // Success returns the position after the character, so a caller can step through a text. C3 A9
    // gives 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(AttributeValue::utf8ToUniChar(e9, 2, cp), e9 + 2);
    EXPECT_EQ(cp, 0xE9UL);
    // C1 81 would decode to 0x41, which fits in one octet. Overlong forms like this and the next
    // one are refused, so a character has a single accepted spelling.
    EXPECT_EQ(AttributeValue::utf8ToUniChar("\xC1\x81", 2, cp), nullptr);
    EXPECT_EQ(AttributeValue::utf8ToUniChar("\xE0\x80\x80", 3, cp), nullptr);
    EXPECT_EQ(AttributeValue::utf8ToUniChar("\x80", 1, cp), nullptr);
    EXPECT_EQ(AttributeValue::utf8ToUniChar("\xE2\x82", 2, cp), nullptr);  // cut short
    EXPECT_EQ(AttributeValue::utf8ToUniChar("\xE2\x82", -1, cp), nullptr);  // NUL inside
    wchar_t w = 0;
    // The wchar_t form refuses U+1F600, which lies above 0xFFFF, while the code point form accepts
    // the same four octets.
    EXPECT_EQ(AttributeValue::utf8ToWcharT("\xF0\x9F\x98\x80", 4, w), nullptr);
    EXPECT_NE(AttributeValue::utf8ToUniChar("\xF0\x9F\x98\x80", 4, cp), nullptr);
    EXPECT_EQ(cp, 0x1F600UL);
    char out[8];
    // A negative result is the number of octets needed: U+20AC takes three and the buffer is said
    // to hold two.
    EXPECT_EQ(AttributeValue::uniCharToUtf8(0x20AC, out, 2), -3);
    ASSERT_EQ(AttributeValue::uniCharToUtf8(0x20AC, out, 8), 3);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    // Zero means that the value cannot be encoded, since six octets carry at most 31 bits. A null
    // buffer, as in the next call, only asks for the length.
    EXPECT_EQ(AttributeValue::uniCharToUtf8(0x80000000UL, out, 8), 0);
    EXPECT_EQ(AttributeValue::uniCharToUtf8(0x7FFFFFFFUL, nullptr, 0), 6);
    // Round trip of every length class.
    const unsigned long cps[] = {0x41, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    // Apart from 0x41, the values are the largest that fit in two to six octets, so an error at a
    // length boundary shows up. The last three lie beyond Unicode but are still encoded.
    for (unsigned long c : cps) {
        int n = AttributeValue::uniCharToUtf8(c, out, 8);
        unsigned long back = 0;
        EXPECT_EQ(AttributeValue::utf8ToUniChar(out, n, back), out + n);
        EXPECT_EQ(back, c);
    }
    const unsigned char ucs4[] = {0, 0, 0, 0x41, 0, 0, 0x20, 0xAC};
    char u8[16];
    EXPECT_EQ(AttributeValue::universalStringToUtf8String(ucs4, 8, u8, sizeof u8), 4);
    EXPECT_EQ(std::string(u8, 4), "A\xE2\x82\xAC");
    // Too small a buffer again gives the needed length negated, here one octet for A and three for
    // the euro sign.
    EXPECT_EQ(AttributeValue::universalStringToUtf8String(ucs4, 8, u8, 2), -4);
    // Seven octets are not a whole number of four-octet characters. The case after it fails with
    // the same -1, because 0x80000000 is above the 31-bit limit.
    EXPECT_EQ(AttributeValue::universalStringToUtf8String(ucs4, 7, u8, sizeof u8), -1);
    const unsigned char bad[] = {0x80, 0, 0, 0};
    EXPECT_EQ(AttributeValue::universalStringToUtf8String(bad, 4, u8, sizeof u8), -1);
}

// Builds values from plain text, where the type is given as a number, an identifier or a name, and
// checks equality and the encoding.
TEST(AttributeValueBuild, PlainTextAndEquality)
{
    AttributeValue cn;
    ASSERT_TRUE(cn.build(5, "abc", 3, false));
    EXPECT_EQ(cn.value.getTag(), 19);
    AttributeValue cnU;
    ASSERT_TRUE(cnU.build(5, "abc", 3, true));
    EXPECT_EQ(cnU.value.getTag(), 12);
    // Equality takes the string tag into account, so the same text as PrintableString and as
    // UTF8String differs. The copies compare equal once normalize has turned both into UTF8String.
    EXPECT_FALSE(cn == cnU);
    AttributeValue a(cn), b(cnU);
    ASSERT_TRUE(a.normalize());
    ASSERT_TRUE(b.normalize());
    EXPECT_TRUE(a == b);
    AttributeValue other;
    ASNobjectId oid("1.2.3.4");
    // An identifier outside the table is accepted, also as dotted text below, because it can be
    // written as it is. A type number or name outside the table fails, since it leads to no
    // identifier.
    ASSERT_TRUE(other.build(oid, "x", 1, false));
    EXPECT_EQ(other.value.getTag(), 19);
    EXPECT_FALSE(other.build(99, "x", 1, false));
    EXPECT_TRUE(other.build("mail", "a@b", -1, false));
    EXPECT_EQ(other.value.getTag(), 22);
    EXPECT_FALSE(other.build("nosuchname", "x", 1, false));
    EXPECT_TRUE(other.build("1.2.3", "x", 1, false));
    // A country text that cannot be printable still gets a value: plain text never fails.
    AttributeValue c;
    EXPECT_TRUE(c.build(0, "\xC5\x81", -1, false));
    // The tag stays PrintableString although the letter is outside its character set. The labelled
    // form is stricter: BuildAttributeText expects "C=P" followed by this letter to be refused.
    EXPECT_EQ(c.value.getTag(), 19);
    // The encoding is SEQUENCE { OID, value } and reads back.
    const std::string enc = der(cn);
    EXPECT_EQ(hexOf(enc), "300A0603550403130361626" "3");
    AttributeValue back;
    EXPECT_EQ(back.readFromBuff(enc.data(), static_cast<long>(enc.size()), 0), static_cast<long>(enc.size()));
    EXPECT_TRUE(back == cn);
    // Trailing octets inside the SEQUENCE are refused.
    std::string longer = "\x30\x0B" + enc.substr(2) + std::string(1, '\0');
    AttributeValue t2;
    // The outer length was raised from 10 to 11 to cover the added zero octet, so the surplus lies
    // inside the SEQUENCE and not behind it.
    EXPECT_LE(t2.readFromBuff(longer.data(), static_cast<long>(longer.size()), 0), 0);
}

// Normalising turns the character string types into UTF8String so that values can be compared by
// content, and leaves an OCTET STRING as it is.
TEST(AttributeValueBuild, NormaliseValues)
{
    // The BIT STRING row drops trailing zero bits: of the 16 bits in 80 00 only the first is set,
    // so one octet remains with 7 unused bits. The UniversalString of three octets cannot be
    // converted and is kept unchanged, which still counts as success.
    struct Case {
        unsigned char tag;
        std::string in;
        unsigned char outTag;
        std::string out;
    } cases[] = {
        {30, std::string("\x00\x41", 2), 12, "A"},
        {28, std::string("\x00\x00\x00\x41\x00\x00\x00\x42", 8), 12, "AB"},
        {28, std::string("\x00\x00\x41", 3), 28, std::string("\x00\x00\x41", 3)},
        {20, "\xA3", 12, "\xC5\x81"},  // code page 1250
        {19, "Org", 12, "Org"},
        {22, "a@b", 12, "a@b"},
        {26, "v", 12, "v"},
        {4, "oct", 4, "oct"},
        {3, std::string("\x00\x80\x00", 3), 3, std::string("\x07\x80", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexOf(c.in));
        ASNany v = anyValue(c.tag, c.in);
        ASSERT_TRUE(normalizeValue(v));
        EXPECT_EQ(v.getTag(), c.outTag);
        EXPECT_EQ(content(v), c.out);
    }
    // A SEQUENCE of strings is normalised element by element.
    ASNany seq = anyValue(0x30, std::string("\x13\x02L1\x1E\x02\x00\x41", 8));
    ASSERT_TRUE(normalizeValue(seq));
    // The BMPString A shrinks from two content octets to one, so the lengths are rebuilt: the
    // content goes from 8 octets to 7.
    EXPECT_EQ(hexOf(content(seq)), "0C024C310C0141");
    // The inner string claims five octets but only two follow. The call fails and the value keeps
    // its SEQUENCE tag.
    ASNany broken = anyValue(0x30, std::string("\x13\x05L1", 4));
    EXPECT_FALSE(normalizeValue(broken));
    EXPECT_EQ(broken.getTag(), 0x30);
}

// ------------------------------------------------------------ decoding

TEST(AttributeValueText, DecodeValue)
{
    // A result of 1 means character text, 2 means octets given in hex and 0 means refused. The
    // flags switch on single notations: 0x10 backslash before a special character, 0x100 quotes,
    // 0x400 and 0x800 a leading '#', 0x2000 spaces between hex pairs and 0x4000 hex without '#'.
    struct Case {
        const char* text;
        unsigned long flags;
        int result;
        std::string out;
    } cases[] = {
        {"\\41\\4a", 0x20, 1, "AJ"},
        {"\\41\\4a", 0x40, 1, "AJ"},
        {"\\41", 0, 1, "\\41"},
        {"\\x41", 0x80, 1, "A"},
        {"a\\,b", 0x10, 1, "a,b"},
        {"a\\,b", 0, 1, "a\\,b"},
        {"\"a,b\"", 0x100, 1, "a,b"},
        {"a,b", 0x100, 0, ""},
        {"a,b", 0, 1, "a,b"},
        {"\"\"", 0x100, 1, ""},
        {"  ab  ", 0, 1, "ab"},
        {" ab\\ ", 0x10, 1, "ab "},
        {"ab\\", 0x10, 1, "ab\\"},
        {"a\\qb", 0x10, 1, "a\\qb"},
        {"#41424", 0x400, 0, ""},         // even length with '#'
        {"#4142", 0x400, 2, "AB"},
        {"#414243", 0x400, 2, "ABC"},
        {"#41 42", 0x800, 0, ""},         // spaces not allowed
        {"#41 42 43", 0x2800, 2, "ABC"},
        {"#4G4", 0x800, 0, ""},
        {"#414", 0, 1, "#414"},           // no hex flag
        {"41 42 43", 0x6000, 1, "41 42 43"},  // even length: characters
        {"41 42", 0x6000, 2, "AB"},
        {"41 42", 0x4000, 1, "41 42"},
        {"\xC3\xA9", 0x10, 1, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.flags));
        std::string out;
        EXPECT_EQ(AttributeValue::decodeValue(out, c.text, -1, c.flags), c.result);
        // The output is compared only on success, so the empty text in the refused rows promises
        // nothing about what the call leaves there.
        if (c.result != 0) {
            EXPECT_EQ(out, c.out);
        }
    }
    std::string t, v;
    // The OID. prefix and the blanks around type and value are removed, and the escaped comma
    // becomes part of the value.
    EXPECT_EQ(AttributeValue::decodeRfc2253(t, v, " OID.2.5.4.3 = a\\, b ", -1), 1);
    EXPECT_EQ(t, "2.5.4.3");
    EXPECT_EQ(v, "a, b");
    // A missing type or equals sign fails, and so does an unescaped comma in the value, as it
    // would start another attribute.
    EXPECT_EQ(AttributeValue::decodeRfc2253(t, v, "=x", -1), 0);
    EXPECT_EQ(AttributeValue::decodeRfc2253(t, v, "x", -1), 0);
    EXPECT_EQ(AttributeValue::decodeRfc2253(t, v, " =x", -1), 0);
    EXPECT_EQ(AttributeValue::decodeRfc2253(t, v, "CN=a,b", -1), 0);
}

// Covers the helpers that find where a text is split, with and without regard to escapes and
// quotes, and the blank trimming.
TEST(AttributeValueText, SeparatorsAndTrim)
{
    // Six separators and the closing NUL take seven of the eight places. The mask below sets seven
    // bits, so one of them adds no character of its own.
    char seps[8];
    makeSeparators(seps, 0x1FC0000);
    EXPECT_STREQ(seps, "$|,;\n+");
    makeSeparators(seps, 0);
    EXPECT_STREQ(seps, "");
    const char* s = "a\\,b\",c\",d";
    // The comma at index 2 is escaped and the one at index 5 stands in quotes, so index 8 is the
    // only one that separates. The search from the end must find the same place.
    EXPECT_EQ(AttributeValue::findNextUnescapedSeparator(s, -1, ","), s + 8);
    EXPECT_EQ(AttributeValue::findLastUnescapedSeparator(s, -1, ","), s + 8);
    const char* q = "a,b\\,c";
    // A null set stands for a default one that contains the comma. The later comma is escaped, so
    // the last separator is the one at index 1.
    EXPECT_EQ(AttributeValue::findLastUnescapedSeparator(q, -1, nullptr), q + 1);
    EXPECT_EQ(AttributeValue::findNextUnescapedSeparator("abc", -1, nullptr), nullptr);
    const char* plain = "a\\,b";
    // This search ignores escapes, so it stops at the comma that the functions above would pass
    // over.
    EXPECT_EQ(AttributeValue::findNextCharacterFromSet(plain, -1, ","), plain + 2);
    EXPECT_EQ(AttributeValue::findNextCharacterFromSet("abc", -1, nullptr), nullptr);
    char t1[] = "  Ab \t Cd  ";
    // Blanks at both ends go, and the inner run of blank, tab, blank becomes one blank.
    EXPECT_STREQ(trimString(t1), "Ab Cd");
    char t2[] = "   ";
    EXPECT_STREQ(trimString(t2), "");
    char t3[] = "";
    EXPECT_STREQ(trimString(t3), "");
}

// One row of the test below. The fields oid, tag and value describe a successful build only, which
// is why refused rows can hold a null oid.
struct BuildCase {
    const char* text;
    unsigned long flags;
    bool utf8Only;
    bool ok;
    const char* oid;
    int tag;
    std::string value;
};

// Builds attributes from labelled text. The low four flag bits say which labels are accepted: 15
// takes short names, long names and dotted identifiers, while 5 takes CN but not commonName.
TEST(AttributeValueText, BuildAttributeText)
{
    const BuildCase cases[] = {
        {"C=PL", 15, false, true, "2.5.4.6", 19, "PL"},
        {"C=", 15, false, false, nullptr, 0, ""},
        {"C=P\xC5\x81", 15, false, false, nullptr, 0, ""},
        {"CN=", 15, false, true, "2.5.4.3", 12, ""},
        {"CN=abc", 15, false, true, "2.5.4.3", 19, "abc"},
        {"CN=abc", 15, true, true, "2.5.4.3", 12, "abc"},
        {"CN=\xC5\xBC\xC3\xB3\xC5\x82w", 15, false, true, "2.5.4.3", 12, "\xC5\xBC\xC3\xB3\xC5\x82w"},
        {"E=\xC3\xA9@x", 15, false, false, nullptr, 0, ""},
        {"emailAddress=a@b", 15, false, true, "1.2.840.113549.1.9.1", 22, "a@b"},
        {" cn = ab cd ", 15, false, true, "2.5.4.3", 19, "ab cd"},
        {"CN=ab\\ ", 0x1F, false, true, "2.5.4.3", 12, "ab\\"},
        {"OID:2.5.4.3=x", 15, false, true, "2.5.4.3", 19, "x"},
        {"oid: 2.5.4.3=x", 15, false, true, "2.5.4.3", 19, "x"},
        {"2.5.4.3=x", 15, false, true, "2.5.4.3", 19, "x"},
        {"1.2.3.4=#040141", 0x80F, false, true, "1.2.3.4", 4, "A"},
        {"CN=#4142", 0x40F, false, false, nullptr, 0, ""},
        {"CN=#414243", 0x80F, false, true, "2.5.4.3", 19, "ABC"},
        {"CN=#130141", 0x40F, false, true, "2.5.4.3", 19, "A"},
        {"nolabel=x", 15, false, false, nullptr, 0, ""},
        {"noequals", 15, false, false, nullptr, 0, ""},
        {"CN=x", 5, false, true, "2.5.4.3", 19, "x"},
        {"commonName=x", 5, false, false, nullptr, 0, ""},
        {"2,5,4,3=x", 5, false, false, nullptr, 0, ""},
        {"2,5,4,3=x", 15, false, true, "2.5.4.3", 19, "x"},
        {"ISDNPhone=12a", 15, false, false, nullptr, 0, ""},
        {"ISDNPhone=123", 15, false, true, "2.5.4.25", 18, "123"},
        {"CN=a,b", 0x10F, false, false, nullptr, 0, ""},
        {"CN=\"a,b\"", 0x11F, false, true, "2.5.4.3", 19, "a,b"},
        {"CN=\\41", 0x2F, false, true, "2.5.4.3", 19, "A"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.flags));
        AttributeValue a;
        bool ok = a.build(c.text, -1, c.utf8Only, c.flags);
        EXPECT_EQ(ok, c.ok);
        // Both results are tested because a row that should fail has a null oid, which must not be
        // compared with a std::string if the build succeeds after all.
        if (!ok || !c.ok)
            continue;
        std::string oid;
        a.type.convToString(oid);
        EXPECT_EQ(oid, c.oid);
        EXPECT_EQ(a.value.getTag(), c.tag);
        EXPECT_EQ(content(a.value), c.value);
    }
}

// A value with several components is stored as a SEQUENCE of strings. The flag bits from 0x40000
// upwards choose the separators, both when text is split and when a value is rendered.
TEST(AttributeValueText, MultiComponentValues)
{
    AttributeValue pa;
    // 0x400000 selects the dollar sign as separator, and the low bits 15 accept any kind of label.
    ASSERT_TRUE(pa.build("postalAddress=L1$L2", -1, false, 0x40000F));
    EXPECT_EQ(pa.value.getTag(), 0x30);
    EXPECT_EQ(hexOf(content(pa.value)), "13024C3113024C32");
    EXPECT_EQ(render(pa.value, 0x40000), "L1,L2");
    EXPECT_EQ(render(pa.value, 0xC00000), "L1 $ L2");
    // With the whole separator mask set, the components are not joined as text and the content
    // octets appear in hex.
    EXPECT_EQ(render(pa.value, 0x1FC0000), "#13024C3113024C32");
    EXPECT_EQ(render(pa.value, 0x1040000), "L1,\nL2");
    // 0xC00 shows the complete encoding, so the header 30 08 comes before the two strings.
    EXPECT_EQ(render(pa.value, 0xC00), "#300813024C3113024C32");
    // Without a separator in the value it is one DirectoryString.
    ASSERT_TRUE(pa.build("postalAddress=L1", -1, false, 0x40000F));
    EXPECT_EQ(pa.value.getTag(), 19);
    // Any type splits with 0x2000000.
    AttributeValue cn;
    ASSERT_TRUE(cn.build("CN=a,b", -1, false, 0x204000F));
    EXPECT_EQ(cn.value.getTag(), 0x30);
    // Without 0x2000000 the comma flag alone does not split a common name, and the comma becomes
    // part of one PrintableString.
    ASSERT_TRUE(cn.build("CN=a,b", -1, false, 0x4000F));
    EXPECT_EQ(cn.value.getTag(), 19);
    ASNanySequence parts;
    ASSERT_TRUE(AttributeValue::decodeMultiValue(parts, "a|\\|b|", -1, false, 0x200010));
    // The escaped bar does not separate, and the empty piece after the last bar adds no entry, so
    // two remain.
    ASSERT_EQ(parts.GetCount(), 2);
    // '|' is no special character: its backslash stays.
    EXPECT_EQ(content(*ASNanySequence::GetAt(parts.FindIndex(1))), "\\|b");
    // The list still holds two entries from the call above; a count of zero shows that it is
    // emptied first.
    ASSERT_TRUE(AttributeValue::decodeMultiValue(parts, "", -1, false, 0x200010));
    EXPECT_EQ(parts.GetCount(), 0);
    // One component with broken UTF-8 makes the whole call fail, although the first component is
    // valid.
    EXPECT_FALSE(AttributeValue::decodeMultiValue(parts, "a|\xC3", -1, false, 0x200000));
}

// The last argument of buildRfc2253 selects the strict mode. It refuses some labels and notations
// that the lenient mode accepts, as the pairs of calls on the same text show.
TEST(AttributeValueText, Rfc2253Build)
{
    AttributeValue a;
    ASSERT_TRUE(a.buildRfc2253("CN=a\\+b", -1, false, true));
    EXPECT_EQ(content(a.value), "a+b");
    ASSERT_TRUE(a.buildRfc2253("2.5.4.5=123", -1, false, true));
    EXPECT_EQ(a.getType(), 12);
    EXPECT_EQ(a.value.getTag(), 19);
    ASSERT_TRUE(a.buildRfc2253("1.2.3.4=#0403414243", -1, false, true));
    EXPECT_EQ(a.value.getTag(), 4);
    EXPECT_EQ(content(a.value), "ABC");
    // In strict mode the long name is refused although the dotted form of the same type passed
    // above.
    EXPECT_FALSE(a.buildRfc2253("serialNumber=1", -1, false, true));
    EXPECT_TRUE(a.buildRfc2253("serialNumber=1", -1, false, false));
    // Strict mode needs a complete encoding after '#', and 41 42 43 is none, as the length 0x42
    // exceeds what follows. Lenient mode takes the three octets as the content instead.
    EXPECT_FALSE(a.buildRfc2253("CN=#414243", -1, false, true));
    EXPECT_TRUE(a.buildRfc2253("CN=#414243", -1, false, false));
    EXPECT_EQ(content(a.value), "ABC");
    // Escaped blanks at the ends belong to the value and survive trimming, unlike in the
    // flag-driven build.
    EXPECT_TRUE(a.buildRfc2253("CN=\\ lead and trail\\ ", -1, false, true));
    EXPECT_EQ(content(a.value), " lead and trail ");
    // Two escaped octets join into one UTF-8 character, which PrintableString cannot hold.
    EXPECT_TRUE(a.buildRfc2253("CN=\\C3\\A9", -1, false, true));
    EXPECT_EQ(a.value.getTag(), 12);
    EXPECT_EQ(content(a.value), "\xC3\xA9");
    EXPECT_FALSE(a.buildRfc2253("CN=a;b", -1, false, true));
    // A postal address in the lenient mode splits at newline, '|' and ','.
    EXPECT_TRUE(a.buildRfc2253("postalAddress=L1|L2", -1, false, false));
    EXPECT_EQ(a.value.getTag(), 0x30);
    EXPECT_FALSE(a.buildRfc2253("postalAddress=L1|L2", -1, false, true));
    // With the dotted label strict mode accepts the text but does not split it. The bar stays in
    // the value and rules out PrintableString.
    EXPECT_TRUE(a.buildRfc2253("2.5.4.16=L1|L2", -1, false, true));
    EXPECT_EQ(a.value.getTag(), 12);
    // The last argument is the tag given to character text. A value after '#' brings its own tag,
    // so 13 01 41 stays a PrintableString.
    EXPECT_TRUE(a.buildValueRfc2253("#130141", -1, 12));
    EXPECT_EQ(a.value.getTag(), 19);
    EXPECT_TRUE(a.buildValueRfc2253("x\\2Cy", -1, 12));
    EXPECT_EQ(a.value.getTag(), 12);
    EXPECT_EQ(content(a.value), "x,y");
}

// ------------------------------------------------------------ rendering

TEST(AttributeValueText, RenderValue)
{
    // The escaping depends on the position: '#' is escaped only at the start and a blank only at
    // the ends. With 0x100 quotes replace the escapes, though a quote inside still gets its
    // backslash. Content that does not fit its type, such as a BMPString of one octet, is shown in
    // hex even without a hex flag.
    struct Case {
        unsigned char tag;
        std::string data;
        unsigned long flags;
        std::string want;
    } cases[] = {
        {19, "#x", 0x10, "\\#x"},
        {19, "x#", 0x10, "x#"},
        {19, " a ", 0x10, "\\ a\\ "},
        {19, "a=b", 0x10, "a=b"},
        {19, "a,b", 0x110, "\"a,b\""},
        {19, "a\"b", 0x110, "\"a\\\"b\""},
        {12, "a\\b<c>;+", 0x10, "a\\\\b\\<c\\>\\;\\+"},
        {12, "\xC3\xA9\x01\x7F", 0x70, "\\C3\\A9\\01\\7F"},
        {12, "\xC3\xA9\x01", 0x80, "\\xC3\\xA9\\x01"},
        {12, "\xC3\xA9\x01", 0xC0, "\xC3\xA9\\x01"},
        {12, "a  \t b", 0x8000, "a b"},
        {4, "\x01\x02", 0x800, "#0102"},
        {4, "\x01\x02", 0x6800, "01 02"},
        {4, "\x01\x02", 0xC00, "#04020102"},
        {4, "AB", 0, "AB"},
        {30, std::string("\x00", 1), 0, "#00"},
        {30, std::string("\x00\x41\x01\x05", 4), 0x40, "A\\C4\\85"},
        {20, "\xA3", 0x40, "\\C5\\81"},
        {28, std::string("\x00\x00\x00\x41", 4), 0, "A"},
        {28, std::string("\x00\x00\x41", 3), 0, "#000041"},
        {3, std::string("\x00\x41", 2), 0, "A"},
        {3, std::string("\x00\x41", 2), 0x800, "#0041"},
        {2, "\x05", 0x800, "#05"},
        {2, "\x05", 0xC00, "#020105"},
        {19, "abc", 0x1000, "#616263"},
        {19, "", 0x10, ""},
        {4, "", 0x800, "#"},
        {0x30, "", 0, "0\\00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexOf(c.data) + " " + std::to_string(c.flags));
        ASNany v = anyValue(c.tag, c.data);
        // An empty SEQUENCE is rendered from its encoding 30 00. The first octet is the character
        // 0, and the added 0x20 makes the NUL visible as \00.
        EXPECT_EQ(render(v, c.flags | (c.tag == 0x30 ? 0x20 : 0)), c.want);
    }
    // A constructed OCTET STRING renders its segments joined.
    ASNany cons(TAG_ANY);
    // The literals are split because A to D are hex digits: written in one piece, "\x02AB" would
    // be read as a single escape.
    const char seg[] = "\x24\x08\x04\x02" "AB" "\x04\x02" "CD";
    ASSERT_GT(cons.readFromBuff(seg, 10, 0), 0);
    EXPECT_EQ(render(cons, 0), "ABCD");
}

// A result is the text length without the terminator, or that length negated when the buffer is
// too small. The rest of the test covers the label forms of toString and attrToString.
TEST(AttributeValueText, RenderResultRule)
{
    ASNany v = anyValue(19, "abc");
    char buf[8];
    EXPECT_EQ(AttributeValue::attrValueToString(v, nullptr, 0, false, 0), 3);
    EXPECT_EQ(AttributeValue::attrValueToString(v, buf, 3, false, 0), 3);
    // With a terminator asked for, "abc" needs four places, so three are too few although the same
    // size was enough without it.
    EXPECT_EQ(AttributeValue::attrValueToString(v, buf, 3, true, 0), -3);
    EXPECT_EQ(AttributeValue::attrValueToString(v, buf, 4, true, 0), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(AttributeValue::attrValueToString(v, buf, 2, false, 0), -3);
    // This overload returns an array that the caller must release with delete[].
    char* a = AttributeValue::attrValueToString(v, 0);
    EXPECT_STREQ(a, "abc");
    delete[] a;
    // Long values take the allocating path whole.
    std::string big(5000, 'x');
    ASNany bv = anyValue(19, big);
    char* b = AttributeValue::attrValueToString(bv, 0);
    EXPECT_EQ(std::strlen(b), 5000u);
    delete[] b;

    AttributeValue cn;
    ASSERT_TRUE(cn.build(5, "abc", 3, false));
    std::string s;
    cn.toString(s, 0);
    EXPECT_EQ(s, "CN=abc");
    // The low bits choose the label, where 1 is the long name, and 0x10000 puts blanks around the
    // equals sign. Below, 15 leaves the label out and 8 gives the dotted identifier.
    cn.toString(s, 0x10001);
    EXPECT_EQ(s, "commonName = abc");
    cn.toString(s, 15);
    EXPECT_EQ(s, "abc");
    cn.toString(s, 8);
    EXPECT_EQ(s, "2.5.4.3=abc");
    AttributeValue sn;
    ASSERT_TRUE(sn.build(12, "123", 3, false));
    // Type 12 has no name of kind 5, as LookupsAndLabels shows, so the dotted identifier takes its
    // place.
    sn.toString(s, 5);
    EXPECT_EQ(s, "2.5.4.5=123");
    sn.typeToString(s, 5);
    EXPECT_EQ(s, "2.5.4.5");
    sn.typeToString(s, 15);
    EXPECT_EQ(s, "");
    // A known label is replaced by the name the flags select, so "e-mail" becomes E. With 14, or
    // when the label is unknown, the text is used as it was given.
    AttributeValue::attrToString("e-mail", v, s, 0);
    EXPECT_EQ(s, "E=abc");
    AttributeValue::attrToString("whatever", v, s, 14);
    EXPECT_EQ(s, "whatever=abc");
    AttributeValue::attrToString("unknown", v, s, 0);
    EXPECT_EQ(s, "unknown=abc");
    AttributeValue::attrToString(99, v, s, 0);
    // The string held "unknown=abc" before the call, so an unknown type number clears the output
    // instead of leaving the old text.
    EXPECT_EQ(s, "");
    AttributeValue::attrToString(ASNobjectId("1.2.3"), v, s, 0);
    EXPECT_EQ(s, "1.2.3=abc");

    unsigned long size = 2;
    // A result of 2 reports a short buffer, and size then holds the room needed: three characters
    // and the NUL. As size is both input and output, it has to be set again before the next call.
    EXPECT_EQ(AttributeValue::AsnStringToUtf8(v, buf, &size), 2);
    EXPECT_EQ(size, 4UL);
    size = sizeof buf;
    EXPECT_EQ(AttributeValue::AsnStringToUtf8(v, buf, &size), 0);
    EXPECT_STREQ(buf, "abc");
    ASNany oct = anyValue(4, "\x01\x02");
    size = sizeof buf;
    // A result of 1 marks a value that is not a character string; its octets are given as hex
    // pairs separated by blanks.
    EXPECT_EQ(AttributeValue::AsnStringToUtf8(oct, buf, &size), 1);
    EXPECT_STREQ(buf, "01 02");
}

// ------------------------------------------------------------ comparison

TEST(AttributeValueText, CompareAndCallbacks)
{
    // The two values differ in letter case, blanks and string tag. The callback ignores these
    // differences, while a comparison without a callback does not.
    AttributeValue a, b;
    ASSERT_TRUE(a.build(5, "Ab  Cd", -1, false));
    ASSERT_TRUE(b.build(5, " ab cd", -1, true));
    EXPECT_TRUE(a.compare(b, AttributeValue::compareAsciiStringsNoCase));
    EXPECT_FALSE(a.compare(b, nullptr));
    AttributeValue o;
    // The text matches, but the attribute type is another one, and no callback makes different
    // types equal.
    ASSERT_TRUE(o.build(3, "Ab Cd", -1, false));
    EXPECT_FALSE(a.compare(o, AttributeValue::compareAsciiStringsNoCase));
    AttributeValue pl1, pl2;
    ASSERT_TRUE(pl1.build(5, "\xC5\xBC\xC3\xB3\xC5\x82w", -1, false));  // żółw
    ASSERT_TRUE(pl2.build(5, "\xC5\xBB\xC3\x93\xC5\x81W", -1, false));  // ŻÓŁW
    EXPECT_TRUE(pl1.compare(pl2, AttributeValue::compareUtf8StringsNoCase));
    // The ASCII callback folds only the letters A to Z, so the Polish capitals remain different.
    EXPECT_FALSE(pl1.compare(pl2, AttributeValue::compareAsciiStringsNoCase));

    EXPECT_EQ(AttributeValue::compareAsciiStringsNoCase("abc", -1, "ABC", -1), 0);
    // The result is positive although "abc" sorts before "abd", and so it is for the shorter text
    // below. Treat it as equal or different, not as an order.
    EXPECT_GT(AttributeValue::compareAsciiStringsNoCase("abc", -1, "abd", -1), 0);
    EXPECT_GT(AttributeValue::compareAsciiStringsNoCase("ab", -1, "abc", -1), 0);
    // The UTF-8 comparison does give an order here: a text that is the beginning of the other one
    // comes first.
    EXPECT_EQ(AttributeValue::compareUtf8StringsNoCase("ab", -1, "abc", -1), -1);
    EXPECT_EQ(AttributeValue::compareUtf8StringsNoCase("abc", -1, "ab", -1), 1);
    // Both texts end in a lead octet without its continuation. The comparison copes with that,
    // folds the letter before it and finds the rest equal.
    EXPECT_EQ(AttributeValue::compareUtf8StringsNoCase("a\xC3", -1, "A\xC3", -1), 0);
}

}  // namespace
