// XML text forms: names written and read back (against libcrypto's RFC 2253
// string where the forms agree), decimal INTEGERs (against BN_bn2dec) and
// xsd:dateTime values with their errors.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "src/src/names/conv_xml.h"
#include "src/src/tests/names/names_util.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"

using names::Attr;
using names::makeDn;

namespace {

// The result code of an MrvApiException thrown by f, 0 when nothing was thrown.
template <class F>
int apiCode(F f)
{
    // Exceptions of other types are not turned into a code; they leave the helper and fail the
    // test. A text that is wrongly accepted shows up as 0 where the caller expects a code.
    try {
        f();
    } catch (const MrvApiException& e) {
        return e.getCode();
    }
    return 0;
}

std::string toXml(const DistinguishedName& dn)
{
    // The old text shows that DnToXmlString replaces its output: if it appended, these words would
    // turn up in the comparisons made through this helper.
    std::string s = "previous content";
    DnToXmlString(&dn, s);
    return s;
}

// ------------------------------------------------------------ names

TEST(NamesXmlDn, WritesMostSpecificFirstAndReadsBack)
{
    // The rows run from country to common name, the order in which the name stores its RDNs, while
    // the text lists them the other way round. Index 0 of the name read back is therefore C=PL,
    // the last component of the text.
    const DistinguishedName dn = makeDn({{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.10", 12, "Firma"}, {2, "2.5.4.3", 12, "abc"}});
    EXPECT_EQ(toXml(dn), "CN=abc,O=Firma,C=PL");

    DistinguishedName back;
    XmlStringToDn("CN=abc,O=Firma,C=PL", back);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_TRUE(back == dn);
    // The text decides the string types: country PrintableString, the rest UTF8String.
    EXPECT_EQ(back.getAttributeAtIndex(0)->value.getTag(), 19);
    EXPECT_EQ(back.getAttributeAtIndex(1)->value.getTag(), 12);
    // Equal DER is a stricter check than the operator above, since it covers the tag and length
    // octets as well as the contents.
    EXPECT_EQ(names::der(back), names::der(dn));

    // Reading appends to what the name holds.
    XmlStringToDn("CN=more", back);
    ASSERT_EQ(back.GetCount(), 4);
    EXPECT_EQ(names::content(back.getAttributeAtIndex(3)->value), "more");

    const DistinguishedName empty;
    EXPECT_EQ(toXml(empty), "");
    std::string out;
    // A null name is refused with ZirizException, not with the MrvApiException that bad text gives
    // when reading.
    EXPECT_THROW(DnToXmlString(nullptr, out), ZirizException);
}

TEST(NamesXmlDn, Escapes)
{
    // Where a character stands decides its escape. A leading # is escaped but a later one is not;
    // a leading space becomes backslash-space, while a trailing one becomes \20. The value made of
    // one space is both, and the trailing form wins. Control characters are written as a backslash
    // and two lower-case hexadecimal digits, so a newline becomes \0a.
    struct Case {
        std::string value;
        const char* text;
    } cases[] = {
        {"a,b+c", "CN=a\\,b\\+c"},
        {"ab\\", "CN=ab\\\\"},
        {" ", "CN=\\20"},
        {" x", "CN=\\ x"},
        {"x ", "CN=x\\20"},
        {"a b", "CN=a b"},
        {"#x#", "CN=\\#x#"},
        {"a=b", "CN=a=b"},
        {"a\nb", "CN=a\\0ab"},
        {"\x01\x1F", "CN=\\01\\1f"},
        {"q\"<>;", "CN=q\\\"\\<\\>\\;"},
        {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "CN=Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
    };
    for (const Case& c : cases) {
        const DistinguishedName dn = makeDn({{0, "2.5.4.3", 12, c.value}});
        EXPECT_EQ(toXml(dn), c.text) << names::hex(c.value);
        DistinguishedName back;
        XmlStringToDn(c.text, back);
        ASSERT_EQ(back.getNumFields(), 1u) << c.text;
        // Each expected text is also read, so a row ties the written form and the parsed value
        // together in both directions.
        EXPECT_EQ(names::content(back.getAttributeAtIndex(0)->value), c.value) << c.text;
    }
    // A value ending with a backslash does not swallow the separator after it.
    const DistinguishedName two = makeDn({{0, "2.5.4.10", 12, "o\\"}, {1, "2.5.4.3", 12, "c\\"}});
    const std::string text = toXml(two);
    EXPECT_EQ(text, "CN=c\\\\,O=o\\\\");
    DistinguishedName back;
    XmlStringToDn(text, back);
    EXPECT_EQ(names::der(back), names::der(two));
}

TEST(NamesXmlDn, LabelsAndHexForms)
{
    // The # form is the whole DER element in upper-case hexadecimal, tag and length included. For
    // the ISDN number, tag 18 is 12, three octets give 03, and the digits 123 are 31 32 33, so the
    // text is #1203313233. Types without a writing label appear as dotted identifiers. Values
    // holding a zero byte are built with an explicit length, or the string would end there.
    struct Case {
        const char* what;
        std::vector<Attr> rows;
        const char* text;
    } cases[] = {
        {"ISDN number as its encoding", {{0, "2.5.4.25", 18, "123"}}, "2.5.4.25=#1203313233"},
        {"unique identifier as its encoding", {{0, "2.5.4.45", 3, std::string("\x00\xA5", 2)}},
         "2.5.4.45=#030200A5"},
        {"postal address as its encoding", {{0, "2.5.4.16", 0x30, std::string("\x0C\x01x", 3)}},
         "2.5.4.16=#30030C0178"},
        {"dnQualifier under its identifier", {{0, "2.5.4.46", 19, "x"}}, "2.5.4.46=x"},
        {"uid under its identifier", {{0, "0.9.2342.19200300.100.1.1", 12, "jan"}},
         "0.9.2342.19200300.100.1.1=jan"},
        {"type outside the table", {{0, "1.3.6.1.4.1.32473.1", 12, "v"}}, "1.3.6.1.4.1.32473.1=v"},
        {"writing labels",
         {{0, "1.2.840.113549.1.9.1", 22, "a@b.pl"}, {1, "2.5.4.4", 12, "Nowak"}, {2, "2.5.4.42", 12, "Jan"},
          {3, "2.5.4.5", 19, "123"}, {4, "2.5.4.9", 12, "Ulica"}, {5, "2.5.4.20", 19, "+48"},
          {6, "0.9.2342.19200300.100.1.25", 22, "pl"}, {7, "2.5.4.97", 12, "VATPL-1"}, {8, "2.5.4.12", 12, "Dr"}},
         "T=Dr,2.5.4.97=VATPL-1,DC=pl,telephoneNumber=\\+48,STREET=Ulica,SERIALNUMBER=123,GIVENNAME=Jan,"
         "SURNAME=Nowak,EMAILADDRESS=a@b.pl"},
        // Values whose text would not read back as themselves go as their encoding.
        {"integer value", {{0, "1.2.3.4", 2, "\x05"}}, "1.2.3.4=#020105"},
        {"octet string value", {{0, "2.5.4.3", 4, "ab"}}, "CN=#04026162"},
        {"empty value", {{0, "2.5.4.3", 12, ""}}, "CN=#0C00"},
        {"zero byte inside", {{0, "2.5.4.3", 12, std::string("a\0b", 3)}}, "CN=#0C03610062"},
        {"numeric string", {{0, "2.5.4.3", 18, "12"}}, "CN=#12023132"},
    };
    for (const Case& c : cases) {
        const DistinguishedName dn = makeDn(c.rows);
        EXPECT_EQ(toXml(dn), c.text) << c.what;
        DistinguishedName back;
        // The same text has to be accepted by the reader, so a label or hexadecimal form that is
        // written but not understood fails here.
        EXPECT_NO_THROW(XmlStringToDn(c.text, back)) << c.what;
        EXPECT_TRUE(back == dn) << c.what << ": " << toXml(back);
    }
}

TEST(NamesXmlDn, RoundTrips)
{
    // Here a plus sign occurs both between attributes of one RDN and inside values, and a value
    // such as #1 must not be taken for the hexadecimal form. The second name is a single RDN with
    // three attributes, whose values contain a plus sign and a comma.
    const std::vector<std::vector<Attr>> names = {
        // Multi-valued RDNs, in the middle and at both ends.
        {{0, "2.5.4.6", 19, "PL"}, {1, "2.5.4.10", 12, "Org"}, {1, "2.5.4.11", 12, "Dzia\xC5\x82"},
         {2, "2.5.4.3", 12, "Jan"}},
        {{0, "2.5.4.3", 12, "a+b"}, {0, "2.5.4.5", 19, "1"}, {0, "1.2.3.4.5", 12, "x,y"}},
        {{0, "2.5.4.6", 19, "PL"}, {1, "1.3.6.1.4.1.32473.7", 2, "\x01"}, {1, "2.5.4.3", 12, "#1"}},
        // Other string types, spaces and specials everywhere.
        {{0, "2.5.4.3", 30, std::string("\x00\x41\x01\x05", 4)}, {1, "2.5.4.10", 20, "\xA5"},
         {2, "2.5.4.11", 22, " a , b "}, {3, "2.5.4.7", 12, "\\\"\\"}},
        {{0, "2.5.4.3", 12, "="}, {1, "2.5.4.3", 12, "+"}, {2, "2.5.4.3", 12, "\""}, {3, "2.5.4.3", 12, "  "}},
        {{0, "2.5.4.46", 19, "q"}, {1, "0.9.2342.19200300.100.1.1", 12, "u"}, {2, "2.5.4.25", 18, "99"},
         {3, "2.5.4.45", 3, std::string("\x04\xF0", 2)}},
    };
    for (const auto& rows : names) {
        const DistinguishedName dn = makeDn(rows);
        const std::string text = toXml(dn);
        DistinguishedName back;
        ASSERT_NO_THROW(XmlStringToDn(text, back)) << text;
        EXPECT_TRUE(back == dn) << text << " reads back as " << toXml(back);
        // Guards the grouping of attributes. The first name has four rows but three RDNs, because
        // O and OU share number 1; if the plus sign were read as a comma, the count would be four.
        EXPECT_EQ(back.GetCount(), dn.GetCount()) << text;
        // Writing the name again must give the identical text, so one pass through the reader
        // loses nothing that the writer shows.
        EXPECT_EQ(toXml(back), text);
    }
}

// libcrypto's RFC 2253 string (with UTF-8 left unescaped) is our text for the
// labels both know, and what it writes we read into the same name.
TEST(NamesXmlDn, AgreesWithLibcrypto)
{
    struct Entry {
        const char* field;
        const char* value;
        int set;  // -1 joins the previous RDN
    };
    // The L value is split into two literals because a d directly after \xB3 would be read as
    // another digit of that escape. The variable does not get in the way of names::fromOpenssl
    // below, since a lookup before :: ignores variables.
    const std::vector<std::vector<Entry>> names = {
        {{"C", "PL", 0}, {"O", "Firma, S.A.", 0}, {"CN", "Jan Kowalski", 0}},
        {{"C", "PL", 0}, {"O", "Org", 0}, {"OU", "A+B", -1}, {"CN", "x", 0}},
        {{"DC", "pl", 0}, {"DC", "example", 0}, {"CN", "a;b<c>d\"e\\f", 0}},
        {{"ST", "mazowieckie", 0}, {"L", "\xC5\x81\xC3\xB3""d\xC5\xBA", 0}, {"CN", "#hash", 0}},
        {{"CN", "a=b", 0}, {"CN", "in ner", -1}, {"O", "Z", -1}},
    };
    // The RFC 2253 flags also make libcrypto print the RDNs in reverse order, as our text does.
    // Clearing ESC_MSB keeps bytes above 0x7F as they are; otherwise the first letter of the L
    // value would come out as \C5\81.
    const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    for (const auto& entries : names) {
        X509_NAME* x = X509_NAME_new();
        // Of the two -1 arguments before the set number, the first has libcrypto take the length
        // up to the terminating zero and the second appends the entry at the end of the name.
        for (const Entry& e : entries)
            ASSERT_EQ(X509_NAME_add_entry_by_txt(x, e.field, MBSTRING_UTF8,
                                                 reinterpret_cast<const unsigned char*>(e.value), -1, -1, e.set),
                      1);
        // Through DER, so that both sides see each RDN in its DER order.
        const DistinguishedName dn = names::fromOpenssl(x);
        X509_NAME_free(x);
        // The expected string is printed from a name decoded out of our own DER, not from x, so it
        // describes exactly what dn holds.
        X509_NAME* y = names::toOpenssl(dn);
        ASSERT_NE(y, nullptr);
        const std::string theirs = names::printName(y, flags);
        X509_NAME_free(y);
        EXPECT_EQ(toXml(dn), theirs);
        DistinguishedName back;
        // Reading libcrypto's own output shows that the parser accepts its escapes as well as
        // ours.
        ASSERT_NO_THROW(XmlStringToDn(theirs, back)) << theirs;
        EXPECT_TRUE(back == dn) << theirs;
    }
}

TEST(NamesXmlDn, ReadingForms)
{
    // A plus sign separates attributes if a usable type and an equals sign follow it. In CN=a+b
    // nothing follows that could be a type, and in CN=C+D=x the label D is unknown, so both stay
    // one value. Fields are listed from the end of the text: in the row of reading labels, c@d
    // comes first and a@b last.
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::pair<std::string, std::string>> fields;  // (type, value) in DN order
    } cases[] = {
        {"OID. prefix", "OID.2.5.4.3=x", {{"2.5.4.3", "x"}}},
        {"oid. prefix on a label", "oid.CN=x", {{"2.5.4.3", "x"}}},
        {"reading labels", "E=a@b,S=maz,G=Jan,SN=Nowak,OI=1,emailAddress=c@d",
         {{"1.2.840.113549.1.9.1", "c@d"}, {"2.5.4.97", "1"}, {"2.5.4.4", "Nowak"}, {"2.5.4.42", "Jan"},
          {"2.5.4.8", "maz"}, {"1.2.840.113549.1.9.1", "a@b"}}},
        {"quoted comma", "CN=\"a,b\",O=x", {{"2.5.4.10", "x"}, {"2.5.4.3", "a,b"}}},
        {"text after the closing quote dropped", "CN=\"ab\"cd", {{"2.5.4.3", "ab"}}},
        {"white space around the type", "CN=a, O =b", {{"2.5.4.10", "b"}, {"2.5.4.3", "a"}}},
        {"space before a comma stays", "CN=a ,O=b", {{"2.5.4.10", "b"}, {"2.5.4.3", "a "}}},
        {"plus without a type after it is a character", "CN=a+b", {{"2.5.4.3", "a+b"}}},
        {"plus before an unknown label is a character", "CN=C+D=x", {{"2.5.4.3", "C+D=x"}}},
        {"hex form with spaces", "CN=#0C 02 41 42", {{"2.5.4.3", "AB"}}},
        {"escaped specials", "CN=\\#\\ \\\"\\+\\,\\;\\<\\>\\\\", {{"2.5.4.3", "# \"+,;<>\\"}}},
        {"hex escapes", "CN=\\C5\\BCx", {{"2.5.4.3", "\xC5\xBCx"}}},
    };
    for (const Case& c : cases) {
        DistinguishedName dn;
        ASSERT_NO_THROW(XmlStringToDn(c.text, dn)) << c.what;
        // Fatal on a mismatch, because the loop below uses the expected count to index the
        // attributes.
        ASSERT_EQ(dn.getNumFields(), c.fields.size()) << c.what;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            std::string oid;
            dn.getAttributeAtIndex(i)->type.convToString(oid, ".");
            EXPECT_EQ(oid, c.fields[i].first) << c.what;
            EXPECT_EQ(names::content(dn.getAttributeAtIndex(i)->value), c.fields[i].second) << c.what;
        }
    }
    DistinguishedName multi;
    XmlStringToDn("CN=a+O=b,C=PL", multi);
    // The comma makes two RDNs and the plus sign none. C=PL is last in the text and so gets index
    // 0, which leaves the pair a and b together at index 1.
    ASSERT_EQ(multi.GetCount(), 2);
    EXPECT_EQ(DistinguishedName::GetAt(multi.FindIndex(1))->GetCount(), 2);
}

TEST(NamesXmlDn, RefusedTexts)
{
    // Two of the hexadecimal rows differ in which way the length is wrong. 0C05 announces five
    // octets and has none, while 0C0141FF is a complete one-octet element with FF left over.
    const char* texts[] = {
        "",                       // no component
        "CN=a,",                  // trailing comma
        "CN=a,,O=b",              // empty component
        "justtext",               // no '='
        "cn=x",                   // labels are case-sensitive
        "XX=x",                   // unknown label
        "1.2..3=x",               // not an identifier
        "CN=",                    // empty value
        "CN=\"\"",                // empty quoted value
        "CN=\"abc",               // quote not closed
        "CN=\"a\"\"b\"",          // second quoted section
        "CN=#0C02GG",             // bad hexadecimal
        "CN=#",                   // no octets
        "CN=#0C05",               // no complete element
        "CN=#0C0141FF",           // octets after the element
        "CN=a\\",                 // backslash at the end
        "CN=a\\=b",               // escaped '='
        "CN=\\zz",                // escape without hexadecimal digits
        "CN=\\4x",                // one hexadecimal digit
        "O=ok,CN=",               // one bad component among good ones
        "CN=a+O=",                // bad attribute inside an RDN
    };
    for (const char* t : texts) {
        // The name starts with one RDN so that a partial result would be visible. For O=ok,CN= the
        // good component must not be left behind when the other one is refused.
        DistinguishedName dn = makeDn({{0, "2.5.4.6", 19, "PL"}});
        const std::string before = names::der(dn);
        EXPECT_EQ(apiCode([&] { XmlStringToDn(t, dn); }), 89) << t;
        EXPECT_EQ(names::der(dn), before) << t << ": the name changed";
    }
}

// ------------------------------------------------------------ integers

TEST(NamesXmlInteger, FromText)
{
    // INTEGER contents are signed, so a value whose top bit would be set gets a zero octet in
    // front: 127 is 7F, but 128 is 00 80 and 255 is 00 FF. The last row is 2 to the power 64, one
    // more than a 64-bit number can hold, and takes nine octets.
    struct Case {
        const char* text;
        std::string content;
    } cases[] = {
        {"123456789", std::string("\x07\x5B\xCD\x15", 4)},
        {"255", std::string("\x00\xFF", 2)},
        {"127", "\x7F"},
        {"128", std::string("\x00\x80", 2)},
        {"0", std::string("\x00", 1)},
        {"000", std::string("\x00", 1)},
        {"010", "\x0A"},  // decimal, not octal
        {"18446744073709551616", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9)},
    };
    for (const Case& c : cases) {
        ASNinteger i;
        XmlStringToASNpositiveInteger(c.text, i);
        // The contents may hold zero octets, so the string is built with an explicit length;
        // comparing as hexadecimal keeps failure messages readable.
        EXPECT_EQ(names::hex(std::string(i.getMemory(), i.getContentsLength())), names::hex(c.content)) << c.text;
    }
    // Nothing but decimal digits is accepted: signs, spaces, a hexadecimal prefix and a decimal
    // point are refused, and so is the empty string.
    for (const char* bad : {"", "-1", "0x10", "12a", " 1", "1 ", "+1", "1.5"}) {
        ASNinteger i;
        EXPECT_EQ(apiCode([&] { XmlStringToASNpositiveInteger(bad, i); }), 89) << bad;
    }
}

TEST(NamesXmlInteger, ToTextAndBack)
{
    // Contents go in as raw octets, including forms the text reader would not produce. FF gives
    // 255, not -1, and empty contents give 0.
    struct Case {
        std::string content;
        const char* text;
    } cases[] = {
        {std::string("\x00\xFF", 2), "255"},
        {"\xFF", "255"},  // the octets read unsigned
        {std::string("\x00", 1), "0"},
        {"", "0"},
        {std::string("\x01\x00", 2), "256"},
    };
    for (const Case& c : cases) {
        ASNinteger i;
        i.build(c.content.data(), c.content.size());
        std::string s = "old";
        ASNintegerToXmlString(&i, s);
        EXPECT_EQ(s, c.text) << names::hex(c.content);
    }
    std::string s;
    EXPECT_THROW(ASNintegerToXmlString(nullptr, s), ZirizException);

    // Serial numbers up to 40 octets, against libcrypto's decimal form.
    BIGNUM* bn = BN_new();
    // The sizes lie around octet and 64-bit boundaries, up to 320 bits, which is 40 octets.
    // BN_RAND_TOP_ONE sets the highest bit, so each number has exactly the stated length and is
    // never zero.
    for (int bits : {1, 7, 8, 63, 64, 65, 159, 160, 320}) {
        ASSERT_EQ(BN_rand(bn, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY), 1);
        std::vector<unsigned char> bytes(BN_num_bytes(bn));
        BN_bn2bin(bn, bytes.data());
        char* dec = BN_bn2dec(bn);
        ASNinteger i;
        i.build(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASNintegerToXmlString(&i, s);
        EXPECT_EQ(s, dec);
        ASNinteger back;
        XmlStringToASNpositiveInteger(dec, back);
        std::string expected(bytes.begin(), bytes.end());
        // For 8, 64, 160 and 320 bits the first octet has its top bit set, so the reader must put
        // a zero octet before it. The other sizes leave that bit clear and the octets come back
        // unchanged.
        if (bytes[0] & 0x80)
            expected.insert(expected.begin(), '\0');
        EXPECT_EQ(names::hex(std::string(back.getMemory(), back.getContentsLength())), names::hex(expected)) << dec;
        OPENSSL_free(dec);
    }
    BN_free(bn);
}

// ------------------------------------------------------------ times

// Sets TZ for one test and restores it afterwards.
class ZoneScope {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // the change. tzset then makes the C library take up the new zone.
    explicit ZoneScope(const char* tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Running from the destructor restores the zone even when a failed ASSERT leaves the test
    // early.
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty string; the two can select different zones, so
    // restoring must not mix them up.
    bool m_had = false;
    std::string m_old;
};

// A POSIX zone rule, where the sign counts hours west, so CET-1 is one hour ahead of UTC. Summer
// time is two hours ahead, from the last Sunday of March to the last Sunday of October at 03:00.
// Written out like this, it needs no time zone database.
const char* const kWarsaw = "CET-1CEST,M3.5.0,M10.5.0/3";

struct Fields {
    int y, mo, d, h, mi, s;
    bool operator==(const Fields& o) const
    {
        return y == o.y && mo == o.mo && d == o.d && h == o.h && mi == o.mi && s == o.s;
    }
};

// Lets gtest print the six numbers when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s;
}

Fields parse(const std::string& text)
{
    // Starts from -1, which no accepted text yields, so a field the function does not set makes
    // the comparison fail.
    Fields f{-1, -1, -1, -1, -1, -1};
    XmlDateTimeToTime(text, f.y, f.mo, f.d, f.h, f.mi, f.s);
    return f;
}

TEST(NamesXmlTime, FromText)
{
    // Needed for the two rows without a zone: 10:00 in May is summer time and becomes 08:00, while
    // 00:30 on 15 January is one hour ahead and becomes 23:30 on the 14th.
    ZoneScope zone(kWarsaw);
    // The offset is subtracted to reach UTC and may carry through day, month and year. 23:30 at
    // -01:00 on 29 February 2024 is 24:30, so 00:30 on 1 March; midnight on 1 January at +14:00 is
    // 10:00 on 31 December. Fractions of a second are dropped, and seconds 60 and 61 are kept.
    struct Case {
        const char* text;
        Fields utc;
    } cases[] = {
        {"2024-05-01T10:00:00Z", {2024, 5, 1, 10, 0, 0}},
        {"2024-02-29T23:30:00-01:00", {2024, 3, 1, 0, 30, 0}},
        {"2023-12-31T23:30:00-01:00", {2024, 1, 1, 0, 30, 0}},
        {"2024-03-01T00:15:00+01:00", {2024, 2, 29, 23, 15, 0}},
        {"2023-03-01T00:15:00+01:00", {2023, 2, 28, 23, 15, 0}},
        {"2024-01-01T00:00:00+14:00", {2023, 12, 31, 10, 0, 0}},
        {"2024-06-30T20:00:00-05:30", {2024, 7, 1, 1, 30, 0}},
        {"2024-05-01T10:00:00.123Z", {2024, 5, 1, 10, 0, 0}},
        {"2024-05-01T10:00:00.5+02:00", {2024, 5, 1, 8, 0, 0}},
        {"2024-12-31T23:59:60Z", {2024, 12, 31, 23, 59, 60}},
        {"2024-12-31T23:59:61Z", {2024, 12, 31, 23, 59, 61}},
        // Without a zone: local time.
        {"2024-05-01T10:00:00", {2024, 5, 1, 8, 0, 0}},
        {"2024-01-15T00:30:00", {2024, 1, 14, 23, 30, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text), c.utc) << c.text;
}

TEST(NamesXmlTime, RefusedTexts)
{
    // Several rows sit just past an accepted value: second 62 where 61 passes, hour 24, minute 60.
    // A fraction is refused unless a zone follows it, though the same time without the fraction is
    // accepted. The very long numbers must end in the ordinary error too.
    for (const char* bad : {
             "", "2024", "2024-05-01", "2024-05-01T10:00", "0000-05-01T10:00:00Z", "2024-13-01T10:00:00Z",
             "2024-00-01T10:00:00Z", "2024-05-32T10:00:00Z", "2024-05-00T10:00:00Z", "2024-05-01T24:00:00Z",
             "2024-05-01T10:60:00Z", "2024-05-01T10:00:62Z", "2024/05/01T10:00:00Z", "2024-05-01 10:00:00Z",
             "2024-05-01T10-00:00Z", "2024-05-01T10:00:00.123", "2024-05-01T10:00:00.Z",
             "2024-05-01T10:00:00.99999999999Z", "2024-05-01T10:00:00X", "2024-05-01T10:00:00+01",
             "2024-05-01T10:00:00+01-00", "2024-05-01T10:00:00+24:00", "2024-05-01T10:00:00+01:60",
             "2024-05-01T10:00:00+2147483647:00", "99999999999-05-01T10:00:00Z", "2024-05-01T10:00:00..1Z"}) {
        int y, mo, d, h, mi, s;
        EXPECT_EQ(apiCode([&] { XmlDateTimeToTime(bad, y, mo, d, h, mi, s); }), 89) << bad;
    }
}

TEST(NamesXmlTime, IntoTimeObjects)
{
    X509time x;
    XmlDateTimeToTime("2024-02-29T23:30:00-01:00", x);
    EXPECT_EQ(x.year, 2024);
    EXPECT_EQ(x.month, 3);
    EXPECT_EQ(x.day, 1);
    EXPECT_EQ(x.hour, 0);
    EXPECT_EQ(x.minute, 30);
    // The offset has already been applied to the fields, so the object is marked as UTC and is
    // written back with Z.
    EXPECT_TRUE(x.utc);
    std::string s;
    TimeToXmlDateTime(&x, s);
    EXPECT_EQ(s, "2024-03-01T00:30:00Z");

    ASNgenTime g;
    XmlDateTimeToTime("2050-01-02T03:04:05Z", g);
    EXPECT_EQ(g.year, 2050);
    EXPECT_EQ(g.second, 5);
    EXPECT_EQ(g.offsetHours, 0);
    TimeToXmlDateTime(&g, s);
    EXPECT_EQ(s, "2050-01-02T03:04:05Z");

    int y, mo, d, h, mi, sec;
    EXPECT_EQ(apiCode([&] { XmlDateTimeToTime("bad", x); }), 89);
    EXPECT_EQ(apiCode([&] { XmlDateTimeToTime("bad", g); }), 89);
    (void)y, (void)mo, (void)d, (void)h, (void)mi, (void)sec;
}

TEST(NamesXmlTime, ToText)
{
    ZoneScope zone(kWarsaw);
    std::string s;
    const ASNgenTime plain(2024, 5, 1, 8, 5, 9, 0, 0);
    TimeToXmlDateTime(&plain, s);
    EXPECT_EQ(s, "2024-05-01T08:05:09Z");
    const ASNgenTime early(999, 1, 2, 3, 4, 5, 0, 0);
    // Years below 1000 are padded to four digits.
    TimeToXmlDateTime(&early, s);
    EXPECT_EQ(s, "0999-01-02T03:04:05Z");

    // Times with an offset or held as local time are written in UTC.
    ASNgenTime offset(2024, 5, 1, 0, 30, 0, 0, 0);
    offset.offsetHours = 2;
    // Two hours before 00:30 on 1 May is 22:30 on 30 April, so the date has to be recomputed along
    // with the hour.
    TimeToXmlDateTime(&offset, s);
    EXPECT_EQ(s, "2024-04-30T22:30:00Z");
    X509time local;
    // The last argument false means local time, here under the zone set above: noon in July is
    // 10:00 UTC, and 00:30 on 1 January falls in the previous year.
    local.build(2024, 7, 1, 12, 0, 0, 0, false);
    TimeToXmlDateTime(&local, s);
    EXPECT_EQ(s, "2024-07-01T10:00:00Z");
    X509time winter;
    winter.build(2024, 1, 1, 0, 30, 0, 0, false);
    TimeToXmlDateTime(&winter, s);
    EXPECT_EQ(s, "2023-12-31T23:30:00Z");
    X509time utc;
    utc.build(2024, 7, 1, 12, 0, 0, 0, true);
    TimeToXmlDateTime(&utc, s);
    EXPECT_EQ(s, "2024-07-01T12:00:00Z");

    // The cast picks the overload; a bare nullptr would fit both pointer types.
    EXPECT_THROW(TimeToXmlDateTime(static_cast<const X509time*>(nullptr), s), ZirizException);
    EXPECT_THROW(TimeToXmlDateTime(static_cast<const ASNgenTime*>(nullptr), s), ZirizException);

    // What is written reads back as the same instant.
    for (const char* t : {"2024-02-29T23:30:00-01:00", "2024-07-01T12:00:00", "1999-12-31T23:59:59+05:45"}) {
        X509time x;
        XmlDateTimeToTime(t, x);
        TimeToXmlDateTime(&x, s);
        // Both sides are reduced to UTC fields, so different spellings of one instant compare
        // equal: 23:59:59 at +05:45 must match 18:14:59Z.
        EXPECT_EQ(parse(s), parse(t)) << t;
    }
}

TEST(NamesXmlTime, CalendarHelpers)
{
    // 1900 is not a leap year although it divides by 4, while 2000 is one because it divides by
    // 400. Months outside 1 to 12 give -1 instead of a day count.
    struct Case {
        int year, month, days;
    } cases[] = {{2024, 1, 31}, {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2024, 4, 30},
                 {2024, 12, 31}, {2024, 0, -1}, {2024, 13, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(numberOfDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;

    int y = 2024, mo = 13, d = 1, h = 0, mi = 0;
    // A month that does not exist cannot be normalized and is reported by the return value.
    EXPECT_FALSE(normalizeHoursAndMins(y, mo, d, h, mi));
    y = 2024, mo = 1, d = 1, h = -1, mi = 30;
    // The arguments are both input and output. Hour -1 with 30 minutes is half an hour before
    // midnight, so 1 January 2024 becomes 23:30 on 31 December 2023.
    ASSERT_TRUE(normalizeHoursAndMins(y, mo, d, h, mi));
    EXPECT_EQ((Fields{y, mo, d, h, mi, 0}), (Fields{2023, 12, 31, 23, 30, 0}));
    y = 2024, mo = 2, d = 29, h = 23, mi = 75;
    // 75 minutes carry one hour, the resulting hour 24 carries one day, and since 2024 is a leap
    // year 29 February rolls over to 1 March at 00:15.
    ASSERT_TRUE(normalizeHoursAndMins(y, mo, d, h, mi));
    EXPECT_EQ((Fields{y, mo, d, h, mi, 0}), (Fields{2024, 3, 1, 0, 15, 0}));
}

}  // namespace
