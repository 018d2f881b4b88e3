// Name text utilities: attribute values and names as UTF-8 under the buffer
// protocol, names in the locale's 8-bit encoding, attribute values built from
// text, and the small helpers. The UTF-8 names are cross-checked with libcrypto.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/src/names/dnutils.h"
#include "libfmtasn/libasn/asnoids.h"
#include "src/src/tests/names/names_util.h"
#include "oidtbl.h"
#include "suite_need.h"

using names::Attr;
using names::makeDn;

namespace {

// The bytes are the content alone; tag and length octets are not part of them. A test that needs
// the full encoding passes the result to names::der.
ASNany anyOf(unsigned char tag, const std::string& bytes)
{
    ASNany v(TAG_ANY);
    v.build(tag, bytes.data(), static_cast<long>(bytes.size()));
    return v;
}

// Goes through a name with one RDN to get a complete attribute. The attribute is returned by value
// because the name that holds it ends with this function.
AttributeValue attrOf(const char* oid, unsigned char tag, const std::string& bytes)
{
    DistinguishedName dn = makeDn({{0, oid, tag, bytes}});
    return *dn.getAttributeAtIndex(0);
}

// The text and result of one renderer call into a buffer of the needed size.
template <class F>
std::pair<std::string, int> render(F f)
{
    // First a size query with a null buffer, then the rendering with exactly the size it reported.
    // Both calls must return the same code, so a function whose query answers differently cannot
    // be tested through here; attrTypeToUtf8 on an unknown type is such a case.
    unsigned long need = 0;
    const int q = f(nullptr, &need);
    if (q == DNU_UNDECODABLE)
        return {std::string(), q};
    // The filler is not zero, so the terminator found at buf[len] below must have been written by
    // the call.
    std::vector<char> buf(need + 8, '\x7f');
    unsigned long len = need;
    const int r = f(buf.data(), &len);
    EXPECT_EQ(q, r) << "a size query and the rendering disagree";
    // The query counts the terminator and the rendering does not: for "abcd" need is 5 and len is
    // 4.
    EXPECT_EQ(len + 1, need);
    EXPECT_EQ(buf[len], 0);
    return {std::string(buf.data(), len), r};
}

// ------------------------------------------------------------ values

TEST(NamesValueText, ByUniversalTag)
{
    // Hexadecimal output spells the content octets, so the NumericString "123" gives 313233. In
    // code page 1250 A5 is U+0104 and B9 is U+0105, hence C4 84 C4 85. A BMPString takes two
    // octets per character: 00 41 01 05 is "A" and U+0105. Contents with a zero octet are built
    // with an explicit length, as the string would otherwise stop there.
    struct Case {
        const char* what;
        unsigned char tag;
        std::string bytes;
        std::string text;
        int result;
    } cases[] = {
        {"bit string without its unused-bits octet", 3, std::string("\x00\xAB", 2), "AB", DNU_OK},
        {"octet string copied", 4, "AB", "AB", DNU_OK},
        {"utf8 copied", 12, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", DNU_OK},
        {"printable copied", 19, "Org 1", "Org 1", DNU_OK},
        {"ia5 copied", 22, "a@b.pl", "a@b.pl", DNU_OK},
        {"numeric string in hex", 18, "123", "313233", DNU_HEX},
        {"visible string in hex", 26, "ab", "6162", DNU_HEX},
        {"teletex as code page 1250", 20, "\xA5\xB9", "\xC4\x84\xC4\x85", DNU_OK},
        {"bmp string", 30, std::string("\x00\x41\x01\x05", 4), "A\xC4\x85", DNU_OK},
        {"bmp string of odd length", 30, std::string("\x00\x41\x01", 3), "", DNU_HEX},
        {"empty bmp string", 30, "", "", DNU_HEX},
        {"empty teletex", 20, "", "", DNU_HEX},
        {"integer in hex", 2, std::string("\x01\x00", 2), "0100", DNU_HEX},
    };
    for (const Case& c : cases) {
        // Going through render checks each row twice, as a size query and as a rendering.
        const ASNany v = anyOf(c.tag, c.bytes);
        const auto r = render([&](char* b, unsigned long* l) { return asnStringToUtf8(v, b, l); });
        EXPECT_EQ(r.first, c.text) << c.what;
        EXPECT_EQ(r.second, c.result) << c.what;
    }
}

// The length is both input and output. On entry it is the capacity; after a query or a too small
// buffer it is the need with the terminator, 5 for "abcd"; after success it is the text's length
// without it, 4.
TEST(NamesValueText, BufferProtocol)
{
    const ASNany v = anyOf(12, "abcd");
    unsigned long len = 0;
    EXPECT_EQ(asnStringToUtf8(v, nullptr, &len), DNU_OK);
    EXPECT_EQ(len, 5u);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // Four bytes would hold the letters but not the terminator, so this is already too small.
    len = 4;
    EXPECT_EQ(asnStringToUtf8(v, buf, &len), DNU_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(buf[4], 'x') << "nothing written past the capacity";
    len = 5;
    EXPECT_EQ(asnStringToUtf8(v, buf, &len), DNU_OK);
    EXPECT_EQ(len, 4u);
    EXPECT_STREQ(buf, "abcd");
    // A capacity of 0 with a real buffer is not a size query. The null pointer is what makes one.
    len = 0;
    EXPECT_EQ(asnStringToUtf8(v, buf, &len), DNU_BUFFER_TOO_SMALL);
}

// Joins the encoded lines into the content of the SEQUENCE. The outer tag 0x30 is supplied by the
// caller through attrOf, which lets other tests leave it out or break it.
std::string postal(const std::vector<std::pair<unsigned char, std::string>>& lines)
{
    std::string body;
    for (const auto& l : lines)
        body += names::der(anyOf(l.first, l.second));
    return body;
}

TEST(NamesValueText, PostalAddressLines)
{
    unsigned long warn = 0;
    long code = 0;
    const AttributeValue two = attrOf("2.5.4.16", 0x30, postal({{12, "Ulica 1"}, {19, "00-950 W"}}));
    unsigned long need = 0;
    EXPECT_EQ(attrValueToUtf8(two, &code, nullptr, &need, &warn), DNU_OK);
    // 7 characters for "Ulica 1", 1 for the comma, 8 for "00-950 W" and 1 for the terminator.
    EXPECT_EQ(need, 17u);
    EXPECT_EQ(code, 'a');
    char buf[32];
    unsigned long len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(two, &code, buf, &len, &warn), DNU_OK);
    EXPECT_EQ(len, 16u);
    EXPECT_STREQ(buf, "Ulica 1,00-950 W");
    EXPECT_EQ(warn, 0u);
    // The capacity equals the text's length, which leaves no room for the terminator.
    len = 16;
    EXPECT_EQ(attrValueToUtf8(two, &code, buf, &len, &warn), DNU_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 17u);

    // The second line is a NumericString, so it comes out in hexadecimal. One such line turns the
    // whole result into DNU_HEX and sets the warning bit, while the first line stays readable.
    const AttributeValue hexLine = attrOf("2.5.4.16", 0x30, postal({{12, "A"}, {18, "12"}}));
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(hexLine, nullptr, buf, &len, &warn), DNU_HEX);
    EXPECT_STREQ(buf, "A,3132");
    EXPECT_EQ(warn, static_cast<unsigned long>(DNU_WARN_HEX_POSTAL_LINE));

    // A SEQUENCE without lines is valid and gives an empty text that needs one byte for the
    // terminator. These calls also show that the code and the warning may be null.
    const AttributeValue none = attrOf("2.5.4.16", 0x30, "");
    need = 0;
    EXPECT_EQ(attrValueToUtf8(none, nullptr, nullptr, &need, nullptr), DNU_OK);
    EXPECT_EQ(need, 1u);
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(none, nullptr, buf, &len, nullptr), DNU_OK);
    EXPECT_EQ(len, 0u);
    EXPECT_STREQ(buf, "");

    // A postal address that is no SEQUENCE OF lines cannot be decoded.
    const AttributeValue plain = attrOf("2.5.4.16", 12, "Ulica");
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(plain, nullptr, buf, &len, nullptr), DNU_UNDECODABLE);
    // The inner length octet claims 5 octets where 2 follow. The literal is split so that the
    // letters a and b are not read as further digits of the \x05 escape.
    const AttributeValue broken = attrOf("2.5.4.16", 0x30, std::string("\x0C\x05""ab", 4));
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(broken, nullptr, buf, &len, nullptr), DNU_UNDECODABLE);
}

// The last argument picks the label: true gives the short one, such as C, false the Polish name,
// such as Kraj.
TEST(NamesValueText, TypeLabelsAndUnknownTypes)
{
    const AttributeValue c = attrOf("2.5.4.6", 19, "PL");
    const AttributeValue l = attrOf("2.5.4.7", 12, "Gda\xC5\x84sk");
    const AttributeValue unknown = attrOf("1.2.3.4", 12, "x");

    EXPECT_EQ(render([&](char* b, unsigned long* n) { return attrTypeToUtf8(c, b, n, true); }).first, "C");
    EXPECT_EQ(render([&](char* b, unsigned long* n) { return attrTypeToUtf8(c, b, n, false); }).first, "Kraj");
    EXPECT_EQ(render([&](char* b, unsigned long* n) { return attrTypeToUtf8(l, b, n, false); }).first,
              "Miejscowo\xC5\x9B\xC4\x87");

    char buf[64];
    unsigned long len = 0;
    // The label of an unknown type is its dotted identifier, 7 characters and the terminator. The
    // query answers DNU_OK and the rendering DNU_UNKNOWN_TYPE, which is why this pair is called
    // directly and not through render.
    EXPECT_EQ(attrTypeToUtf8(unknown, nullptr, &len, true), DNU_OK);
    EXPECT_EQ(len, 8u);
    len = sizeof buf;
    EXPECT_EQ(attrTypeToUtf8(unknown, buf, &len, true), DNU_UNKNOWN_TYPE);
    EXPECT_STREQ(buf, "1.2.3.4");

    unsigned long warn = 0;
    // Starts from 99 to show that the call really writes the 0 that stands for a type without a
    // code.
    long code = 99;
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(unknown, &code, buf, &len, &warn), DNU_UNKNOWN_TYPE);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(warn, static_cast<unsigned long>(DNU_WARN_UNKNOWN_TYPE));
    // Unlike the label alone, the whole item reports the unknown type in the size query too, so
    // render can be used.
    EXPECT_EQ(render([&](char* b, unsigned long* n) { return attrTypeAndValueToUtf8(unknown, b, n, true); }),
              std::make_pair(std::string("1.2.3.4=x"), static_cast<int>(DNU_UNKNOWN_TYPE)));

    // A value in hexadecimal keeps its 35, and sets no warning bit.
    warn = 0;
    const AttributeValue num = attrOf("2.5.4.3", 18, "12");
    len = sizeof buf;
    EXPECT_EQ(attrValueToUtf8(num, &code, buf, &len, &warn), DNU_HEX);
    EXPECT_EQ(code, 'n');
    EXPECT_EQ(warn, 0u);
}

TEST(NamesValueText, ItemIntoShortBuffers)
{
    const AttributeValue cn = attrOf("2.5.4.3", 12, "abc");
    // Every capacity below the need reports the full need and never writes past it.
    for (unsigned long cap = 0; cap < 7; ++cap) {
        // Four bytes beyond the stated capacity serve as guards. They also keep the vector from
        // being empty at capacity 0, where data() could be null and turn the call into a size
        // query.
        std::vector<char> buf(cap + 4, '\x7f');
        unsigned long len = cap;
        EXPECT_EQ(attrTypeAndValueToUtf8(cn, buf.data(), &len, true), DNU_BUFFER_TOO_SMALL) << cap;
        EXPECT_EQ(len, 7u) << cap;
        // The check starts at cap because bytes below it may hold a partial text.
        for (unsigned long i = cap; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], '\x7f') << "capacity " << cap << " overrun at " << i;
    }
    // The smallest capacity that works: 6 characters of "CN=abc" and the terminator.
    char buf[7];
    unsigned long len = 7;
    EXPECT_EQ(attrTypeAndValueToUtf8(cn, buf, &len, true), DNU_OK);
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(buf, "CN=abc");
}

// ------------------------------------------------------------ names

TEST(NamesDnText, SeparatorsAndLabels)
{
    const DistinguishedName dn = makeDn({{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.10", 12, "X"}});
    unsigned long need = 0;
    EXPECT_EQ(dnToUtf8(dn, nullptr, &need, false, true, ','), DNU_OK);
    // "C=PL" and "O=X" take 4 and 3 characters, the separator with its space 2, the terminator 1.
    EXPECT_EQ(need, 10u);
    auto r = render([&](char* b, unsigned long* l) { return dnToUtf8(dn, b, l, false, true, ','); });
    EXPECT_EQ(r.first, "C=PL, O=X");
    // With the first flag set, items are parted by CR LF and the separator character passed in
    // plays no part. Without it, the character is followed by a space.
    r = render([&](char* b, unsigned long* l) { return dnToUtf8(dn, b, l, true, true, ','); });
    EXPECT_EQ(r.first, "C=PL\r\nO=X");
    r = render([&](char* b, unsigned long* l) { return dnToUtf8(dn, b, l, false, false, ';'); });
    EXPECT_EQ(r.first, "Kraj=PL; Organizacja=X");
    EXPECT_EQ(dnToUtf8String(dn, false, true, ','), "C=PL, O=X");

    // One byte short: 34, the full need, and the items that fitted are there.
    char buf[16];
    unsigned long len = 9;
    EXPECT_EQ(dnToUtf8(dn, buf, &len, false, true, ','), DNU_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(std::string(buf, 4), "C=PL");

    // A name without RDNs is valid: the text is empty and one byte is needed.
    const DistinguishedName empty;
    need = 0;
    EXPECT_EQ(dnToUtf8(empty, nullptr, &need, false, true, ','), DNU_OK);
    EXPECT_EQ(need, 1u);
    len = sizeof buf;
    // The marker shows that the terminator is written even when there is no text.
    buf[0] = 'x';
    EXPECT_EQ(dnToUtf8(empty, buf, &len, false, true, ','), DNU_OK);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(dnToUtf8String(empty, false, true, ','), "");
}

TEST(NamesDnText, ResultsOfTheItems)
{
    // The last 35 or 36 met is the result; a postal address that does not decode stops at once.
    const DistinguishedName mixed =
        makeDn({{0, "2.5.4.3", 18, "1"}, {1, "1.2.3.4", 12, "u"}, {2, "2.5.4.6", 19, "PL"}});
    // The first item gives DNU_HEX, the second DNU_UNKNOWN_TYPE and the third is in order. The
    // good item at the end does not reset the result.
    auto r = render([&](char* b, unsigned long* l) { return dnToUtf8(mixed, b, l, false, true, ','); });
    EXPECT_EQ(r.first, "CN=31, 1.2.3.4=u, C=PL");
    EXPECT_EQ(r.second, DNU_UNKNOWN_TYPE);

    const DistinguishedName bad = makeDn({{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.16", 12, "x"}});
    unsigned long need = 0;
    EXPECT_EQ(dnToUtf8(bad, nullptr, &need, false, true, ','), DNU_UNDECODABLE);
    // An undecodable name gives the same empty string as an empty name. A caller that has to tell
    // them apart needs dnToUtf8's result code.
    EXPECT_EQ(dnToUtf8String(bad, false, true, ','), "");
    // A pointer that is neither null nor usable shows that a failed call sets the output to null.
    // It must not be freed or read.
    char* ansi = reinterpret_cast<char*>(1);
    EXPECT_FALSE(dnToAnsi(bad, &ansi, false, true));
    EXPECT_EQ(ansi, nullptr);
}

TEST(NamesDnText, MultiValuedRdnsKeepEveryAttribute)
{
    // Rows with the same first number share an RDN, so O and OU belong together here.
    const DistinguishedName dn = makeDn({{0, "2.5.4.6", 19, "PL"},
                                         {1, "2.5.4.10", 12, "Org"},
                                         {1, "2.5.4.11", 12, "Dzial"},
                                         {2, "2.5.4.3", 12, "abc"}});
    // The whole name puts the same separator between attributes of one RDN as between RDNs, so the
    // grouping cannot be read back from the text. rdnToUtf8 below uses "; " instead.
    EXPECT_EQ(dnToUtf8String(dn, false, true, ','), "C=PL, O=Org, OU=Dzial, CN=abc");
    const RDname* rdn = DistinguishedName::GetAt(dn.FindIndex(1));
    auto r = render([&](char* b, unsigned long* l) { return rdnToUtf8(*rdn, b, l, false, true); });
    EXPECT_EQ(r.first, "O=Org; OU=Dzial");
    r = render([&](char* b, unsigned long* l) { return rdnToUtf8(*rdn, b, l, true, false); });
    EXPECT_EQ(r.first, "Organizacja=Org\r\nJednostka organizacyjna=Dzial");
}

// libcrypto prints single-valued names in DN order with ", " and no escapes the
// way dnToUtf8 does for the labels both share.
TEST(NamesDnText, AgreesWithLibcrypto)
{
    // The values contain commas, plus and equals signs, semicolons, quotes and a backslash, which
    // must come out as they are on both sides. The last name is a BMPString, so its conversion to
    // UTF-8 is compared as well.
    const std::vector<std::vector<Attr>> names = {
        {{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.8", 12, "mazowieckie"}, {2, "2.5.4.7", 12, "Warszawa"},
         {3, "2.5.4.10", 12, "Firma, S.A."}, {4, "2.5.4.11", 12, "IT+Dev"}, {5, "2.5.4.3", 12, "Jan Kowalski"}},
        {{0, "2.5.4.3", 12, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84"}},
        {{0, "2.5.4.10", 19, "a=b;c"}, {1, "2.5.4.3", 22, "x\"y\\z"}},
        {{0, "2.5.4.3", 30, std::string("\x00\x41\x01\x05\x04\x10", 6)}},
    };
    // No escape flag is given, which keeps special characters bare, and no reversing flag, which
    // keeps the DN order. This separator style writes " + " inside a multi-valued RDN, where
    // dnToUtf8 writes ", ", so each row above has an RDN of its own.
    const unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT;
    for (const auto& rows : names) {
        const DistinguishedName dn = makeDn(rows);
        // toOpenssl hands over a new X509_NAME, which the loop has to free.
        X509_NAME* x = names::toOpenssl(dn);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(dnToUtf8String(dn, false, true, ','), names::printName(x, flags));
        X509_NAME_free(x);
    }
}

// ------------------------------------------------------------ 8-bit forms

// The child half of NamesAnsi.AsciiLocale, under LC_ALL=C: only ASCII converts.
TEST(NamesAnsiChild, DISABLED_AsciiLocale)
{
    // The DISABLED_ prefix keeps this out of ordinary runs. If disabled tests are run by hand, the
    // missing variable makes it fail at once instead of testing under the wrong locale.
    const char* mode = std::getenv("NAMES_ANSI_CHILD");
    ASSERT_TRUE(mode != nullptr && std::strcmp(mode, "ascii") == 0) << "started by NamesAnsi.AsciiLocale";
    const DistinguishedName ascii = makeDn({{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.10", 12, "X"}});
    char* out = nullptr;
    // On success the text is an array the caller releases with delete[]. There is no separator
    // argument: items are parted by "; ", or by CR LF when the first flag is set.
    ASSERT_TRUE(dnToAnsi(ascii, &out, false, true));
    EXPECT_STREQ(out, "C=PL; O=X");
    delete[] out;
    const DistinguishedName polish = makeDn({{0, "2.5.4.3", 12, "\xC5\xBC"}});
    out = reinterpret_cast<char*>(1);
    EXPECT_FALSE(dnToAnsi(polish, &out, false, true));
    EXPECT_EQ(out, nullptr);
    // Nor is the long label of the locality.
    const DistinguishedName city = makeDn({{0, "2.5.4.7", 12, "Lodz"}});
    ASSERT_TRUE(dnToAnsi(city, &out, false, true));
    EXPECT_STREQ(out, "L=Lodz");
    delete[] out;
    // The value Lodz is plain ASCII, but the long label Miejscowość ends in two letters that are
    // not, and that is enough to fail the call.
    out = reinterpret_cast<char*>(1);
    EXPECT_FALSE(dnToAnsi(city, &out, false, false));
    EXPECT_EQ(out, nullptr);
}

// The child half of NamesAnsi.Latin2Locale, under an ISO-8859-2 locale.
TEST(NamesAnsiChild, DISABLED_Latin2Locale)
{
    // The same guard as in the ASCII child: the expected bytes hold only under the locale the
    // parent sets up.
    const char* mode = std::getenv("NAMES_ANSI_CHILD");
    ASSERT_TRUE(mode != nullptr && std::strcmp(mode, "latin2") == 0) << "started by NamesAnsi.Latin2Locale";
    const DistinguishedName dn =
        makeDn({{0, "2.5.4.7", 12, "\xC5\x81\xC3\xB3""d\xC5\xBA"}, {0, "2.5.4.3", 12, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}});
    char* out = nullptr;
    ASSERT_TRUE(dnToAnsi(dn, &out, false, true));
    // In ISO-8859-2 each Polish letter is one byte: A3 F3 64 BC is the four-letter city name,
    // which takes 7 bytes in UTF-8.
    EXPECT_STREQ(out, "L=\xA3\xF3""d\xBC; CN=Za\xBF\xF3\xB3\xE6");
    delete[] out;
    ASSERT_TRUE(dnToAnsi(dn, &out, true, false));
    EXPECT_STREQ(out, "Miejscowo\xB6\xE6=\xA3\xF3""d\xBC\r\nNazwa powszechna=Za\xBF\xF3\xB3\xE6");
    delete[] out;
    // Both attributes were given RDN number 0, so the first RDN is the whole name and must give
    // the same text as dnToAnsi.
    const RDname* rdn = DistinguishedName::GetAt(dn.GetHeadPosition());
    ASSERT_TRUE(rdnToAnsi(*rdn, &out, false, true));
    EXPECT_STREQ(out, "L=\xA3\xF3""d\xBC; CN=Za\xBF\xF3\xB3\xE6");
    delete[] out;

    // A character the encoding lacks fails the whole call.
    const DistinguishedName euro = makeDn({{0, "2.5.4.3", 12, "\xE2\x82\xAC"}});
    out = reinterpret_cast<char*>(1);
    EXPECT_FALSE(dnToAnsi(euro, &out, false, true));
    EXPECT_EQ(out, nullptr);

    // Text of the locale's encoding is converted to UTF-8 when added.
    DistinguishedName added;
    // The text kind 0 stands for the locale's encoding, where the other tests pass 1 for UTF-8. BF
    // becomes C5 BC, F3 becomes C3 B3, B3 becomes C5 82 and w stays, so 4 octets grow to 7.
    EXPECT_EQ(addFieldToDN(added, 'n', "\xBF\xF3\xB3w", 4, 0, 0), DNU_FIELD_ADDED);
    ASSERT_EQ(added.getNumFields(), 1u);
    EXPECT_EQ(names::content(added.getAttributeAtIndex(0)->value), "\xC5\xBC\xC3\xB3\xC5\x82w");
    EXPECT_EQ(added.getAttributeAtIndex(0)->value.getTag(), 12);
}

// Each test starts this program again as a child with its own LC_ALL, so the locale under test
// does not affect the tests in this process. The fixture also keeps the directory with the
// compiled Polish locale.
class NamesAnsi : public ::testing::Test {
protected:
    // Gives the directory holding the locale, made at the first successful call and remembered for
    // later ones. An empty string means it could not be made, and callers must check for that.
    static std::string localeDir()
    {
        static std::string dir;
        if (dir.empty()) {
            // mkdtemp writes the chosen name over the X characters, so this has to be a writable
            // array.
            char tmpl[] = "/tmp/names_locale_XXXXXX";
            if (mkdtemp(tmpl) == nullptr)
                return dir;
            const std::string d = tmpl;
            // -c: the definition names characters ISO-8859-2 lacks; localedef
            // warns about them and writes the locale only when told to go on.
            const std::string cmd =
                "localedef -c -i pl_PL -f ISO-8859-2 " + d + "/pl_PL.ISO-8859-2 > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                dir = d;
        }
        return dir;
    }
    // googletest calls this once, after the suite's last test, so the children are done with the
    // locale by then. The error code overload keeps a failed removal from throwing.
    static void TearDownTestSuite()
    {
        if (!localeDir().empty()) {
            std::error_code ec;
            std::filesystem::remove_all(localeDir(), ec);
        }
    }
};

TEST_F(NamesAnsi, AsciiLocale)
{
    std::string out;
    EXPECT_EQ(names::runSelf("NamesAnsiChild.DISABLED_AsciiLocale", {"NAMES_ANSI_CHILD=ascii", "LC_ALL=C"}, out), 0)
        << out;
    // The exit status is not enough, because googletest also returns 0 when a filter matches no
    // test. This line proves that the child test ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST_F(NamesAnsi, Latin2Locale)
{
    // localedef reads the language definition and the character map from these two places.
    SUITE_NEED_PATH("/usr/share/i18n/locales/pl_PL", "locales");
    SUITE_NEED_PATH("/usr/share/i18n/charmaps/ISO-8859-2.gz", "locales");
    const std::string dir = localeDir();
    SUITE_NEED(!dir.empty(), "localedef could not make an ISO-8859-2 locale from pl_PL", "locales");
    // The C library keeps the locale search path it builds for LOCPATH until exit.
    const std::string supp = dir + "/lsan.supp";
    // The suppression file is put in the locale's directory, so it is removed together with it.
    if (FILE* f = std::fopen(supp.c_str(), "w")) {
        std::fputs("leak:argz_add_sep\n", f);
        std::fclose(f);
    }
    std::string out;
    // LOCPATH makes the C library look in the new directory first, and the LC_ALL value must match
    // the name localedef wrote there.
    EXPECT_EQ(names::runSelf("NamesAnsiChild.DISABLED_Latin2Locale",
                             {"NAMES_ANSI_CHILD=latin2", "LOCPATH=" + dir, "LC_ALL=pl_PL.ISO-8859-2",
                              "LSAN_OPTIONS=suppressions=" + supp},
                             out),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// ------------------------------------------------------------ adding fields

TEST(NamesAddField, ValueTypesByAttribute)
{
    // Expected values are full encodings: tag, length, content. For code k trailing zeros are
    // stripped: 01 00 loses its second octet and has no unused bits, giving 00 01, while 80 keeps
    // its top bit and marks the other seven as unused, giving 07 80. In the last row the der flag
    // is 1, so the BMPString goes in unchanged although code n would otherwise produce a
    // UTF8String.
    struct Case {
        const char* what;
        char code;
        std::string bytes;
        int textKind;
        int der;
        std::string valueDer;  // expected encoding of the value
    } cases[] = {
        {"country as PrintableString", 'c', "PL", 1, 0, std::string("\x13\x02PL", 4)},
        {"e-mail as IA5String", 'e', "a@b.pl", 1, 0, std::string("\x16\x06""a@b.pl", 8)},
        {"ISDN number as NumericString", 'm', "123", 1, 0, std::string("\x12\x03""123", 5)},
        {"unique identifier as normalised BIT STRING", 'k', std::string("\x01\x00", 2), 1, 0,
         std::string("\x03\x02\x00\x01", 4)},
        {"unique identifier keeps trailing zero bits", 'k', "\x80", 1, 0, std::string("\x03\x02\x07\x80", 4)},
        {"common name as UTF8String", 'n', "Zo\xC5\x9B", 1, 0, std::string("\x0C\x04Zo\xC5\x9B", 6)},
        {"no character check against the type", 'c', "P_", 1, 0, std::string("\x13\x02P_", 4)},
        {"DER element as it stands", 'n', std::string("\x1E\x02\x00\x41", 4), 1, 1,
         std::string("\x1E\x02\x00\x41", 4)},
    };
    for (const Case& c : cases) {
        DistinguishedName dn;
        ASSERT_EQ(addFieldToDN(dn, c.code, c.bytes.data(), static_cast<long>(c.bytes.size()), c.textKind, c.der),
                  DNU_FIELD_ADDED)
            << c.what;
        ASSERT_EQ(dn.GetCount(), 1) << c.what;
        const AttributeValue* a = dn.getAttributeAtIndex(0);
        // The identifier is taken from the code's own mapping, so the row need not repeat it and
        // the two functions are checked against each other.
        ASNobjectId expected;
        charTypeToObjId(c.code, expected);
        EXPECT_TRUE(a->type == expected) << c.what;
        EXPECT_EQ(names::hex(names::der(a->value)), names::hex(c.valueDer)) << c.what;
    }
    // A second field is a new RDN at the end.
    DistinguishedName dn;
    // The arguments after the text are its length, the text kind and the der flag.
    addFieldToDN(dn, 'c', "PL", 2, 1, 0);
    addFieldToDN(dn, 'n', "x", 1, 1, 0);
    EXPECT_EQ(dn.GetCount(), 2);
    EXPECT_EQ(dnToUtf8String(dn, false, true, ','), "C=PL, CN=x");
}

TEST(NamesAddField, RefusedInput)
{
    // In the fifth row the length octet claims 5 octets and 2 follow. In the sixth the element
    // ends after a, which leaves b over.
    struct Case {
        const char* what;
        char code;
        const char* text;
        long length;
        int der;
        int result;
    } cases[] = {
        {"null text", 'c', nullptr, 2, 0, DNU_FIELD_BAD_INPUT},
        {"zero length", 'c', "PL", 0, 0, DNU_FIELD_BAD_INPUT},
        {"negative length", 'c', "PL", -1, 0, DNU_FIELD_BAD_INPUT},
        {"code without a row", 'Q', "PL", 2, 0, DNU_FIELD_BAD_INPUT},
        {"DER that is no element", 'n', "\x0C\x05""ab", 4, 1, DNU_FIELD_BAD_INPUT},
        {"DER with octets after the element", 'n', "\x0C\x01""ab", 4, 1, DNU_FIELD_BAD_INPUT},
    };
    for (const Case& c : cases) {
        // Starting from a name that already has a field, the encodings before and after show that
        // a refusal adds nothing and leaves the existing field alone.
        DistinguishedName dn = makeDn({{0, "2.5.4.6", 19, "PL"}});
        const std::string before = names::der(dn);
        EXPECT_EQ(addFieldToDN(dn, c.code, c.text, c.length, 1, c.der), c.result) << c.what;
        EXPECT_EQ(names::der(dn), before) << c.what << ": the name changed";
    }
}

// ------------------------------------------------------------ helpers

TEST(NamesHelpers, HexForms)
{
    // Each octet takes two digits and a terminator follows, so 3 octets need 7 bytes. No octets
    // still give a terminated empty string.
    char out[16];
    bufToHex("\x01\xAB\xFF", 3, out);
    EXPECT_STREQ(out, "01ABFF");
    bufToHex("", 0, out);
    EXPECT_STREQ(out, "");

    // One leading zero octet is dropped, provided another octet follows: 00 80 gives 80, but a
    // single 00 stays. A second zero is kept, as 00 00 01 gives 0001. Empty content reads as 00.
    struct Case {
        std::string content;
        const char* hex;
    } cases[] = {
        {std::string("\x00\x80", 2), "80"},
        {std::string("\x00", 1), "00"},
        {std::string("\x01\x00", 2), "0100"},
        {"", "00"},
        {std::string("\x00\x00\x01", 3), "0001"},
    };
    for (const Case& c : cases) {
        ASNinteger i;
        i.build(c.content.data(), c.content.size());
        char buf[16];
        asnIntToHex(i, buf);
        EXPECT_STREQ(buf, c.hex) << names::hex(c.content);
    }
}

TEST(NamesHelpers, PrintableStringTest)
{
    // A length of 0 or -1 means the text up to its terminator; "under_score" with 0 is refused
    // because of a character in its middle. A positive length limits the check, so "abc_def"
    // passes with 3. The empty text counts as printable.
    struct Case {
        const char* text;
        long length;
        bool printable;
    } cases[] = {
        {"", 0, true},
        {"Jan Kowalski-Nowak", 0, true},
        {"a'()+,-./:=?", -1, true},
        {"under_score", 0, false},
        {"a@b", 0, false},
        {"ab*", 0, false},
        {"Zo\xC5\x9B", 0, false},
        {"abc_def", 3, true},  // only the given length counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(isASN1PrnString(c.text, c.length), c.printable) << c.text;
    // Every character PrintableString allows, against libcrypto's table.
    for (int ch = 1; ch < 128; ++ch) {
        // The length 1 is passed explicitly on both sides, so exactly this character decides the
        // answer.
        const char s[2] = {static_cast<char>(ch), 0};
        // libcrypto returns the narrowest string type that fits, so a character outside
        // PrintableString gives a different type and compares as false.
        const bool theirs = ASN1_PRINTABLE_type(reinterpret_cast<const unsigned char*>(s), 1) == V_ASN1_PRINTABLESTRING;
        EXPECT_EQ(isASN1PrnString(s, 1), theirs) << "character " << ch;
    }
}

}  // namespace
