// PKCS#9 attribute helpers over both collection types: friendly names,
// local key identifiers, extension requests and challenge passwords, with the
// value encodings they write and the hostile values they must refuse.
#include <gtest/gtest.h>

#include <string>

#include "../../libasn/tests/asnc_testutil.h"
#include "asnint.h"
#include "asnoids.h"
#include "asnstr.h"
#include "pkcs9attr.h"

using asnc::encodeHex;
using asnc::hex;
using asnc::toHex;

namespace {

// Both collection types run the same cases.
template <class L>
class Pkcs9 : public ::testing::Test {
public:
    // gtest builds a new fixture for each test, so the list starts empty. Tests reach it through
    // this-> because the base class depends on the type parameter.
    L list;
};
using ListTypes = ::testing::Types<ASNsetList<Attribute>, TypedPointerList<Attribute>>;
TYPED_TEST_SUITE(Pkcs9, ListTypes);

// An attribute of `type` with one raw value given in hex.
Attribute* rawAttribute(const ASNobjectId& type, const std::string& valueHex)
{
    Attribute* a = new Attribute(0x30);
    a->attrType = type;
    ASNany* v = new ASNany(TAG_ANY);
    std::vector<char> der = hex(valueHex);
    // EXPECT and not ASSERT, since this function returns a value. The hex text is logged to
    // identify the row that failed to parse.
    EXPECT_GT(asnc::readFrom(*v, der), 0) << valueHex;
    a->attrValues.Add(v);
    return a;
}

template <class L>
void append(L& list, Attribute* a)
{
    list.AddTail(a);
}

TYPED_TEST(Pkcs9, FriendlyNameRoundTripAndReplacement)
{
    // A length of -1 takes the whole string. The stored BMPString has three 16-bit units and,
    // unlike a PKCS#12 password, no terminator.
    ASSERT_TRUE(addAttributeFriendlyName(this->list, "abc", -1));
    ASNoctstr bmp(0x1E);
    ASSERT_TRUE(getAttribute(this->list, OID_friendlyName, bmp, 0));
    EXPECT_EQ(encodeHex(bmp), "1E 06 00 61 00 62 00 63");
    ASSERT_TRUE(addAttributeFriendlyName(this->list, "Zażółć", -1));
    // Adding a name again replaces the old one: still one attribute, and still one value inside
    // it.
    EXPECT_EQ(this->list.GetCount(), 1);
    EXPECT_EQ(findAttribute(this->list, OID_friendlyName)->getValueCount(), 1u);
    std::string out;
    ASSERT_TRUE(getAttributeFriendlyName(this->list, out));
    EXPECT_EQ(out, "Zażółć");
    // An empty name adds nothing.
    EXPECT_FALSE(addAttributeFriendlyName(this->list, "", 0));
    EXPECT_TRUE(getAttributeFriendlyName(this->list, out));
    EXPECT_EQ(out, "Zażółć");
}

TEST(ReadFriendlyName, Values)
{
    // Three octets do not divide into 16-bit units and are refused, while an empty value is valid
    // and clears the output. Surrogates are not joined: D83D and DE00 each become three UTF-8
    // octets instead of four for the pair.
    struct {
        const char* name;
        const char* der;
        bool ok;
        std::string text;
    } rows[] = {
        {"three octets", "1E 03 00 61 00", false, ""},
        {"empty", "1E 00", true, ""},
        {"surrogate pair as two units", "1E 04 D8 3D DE 00", true, "\xED\xA0\xBD\xED\xB8\x80"},
        {"not a BMPString", "0C 02 61 62", false, ""},
    };
    for (const auto& r : rows) {
        ASNoctstr v(TAG_ANY);
        v.setTag(TAG_ANY);
        ASSERT_GT(asnc::readFrom(v, hex(r.der)), 0) << r.name;
        // A marker that must survive every refused row, proving that the output is written only on
        // success.
        std::string out = "unchanged";
        EXPECT_EQ(readFriendlyName(v, out), r.ok) << r.name;
        EXPECT_EQ(out, r.ok ? r.text : std::string("unchanged")) << r.name;
    }
}

TYPED_TEST(Pkcs9, LocalKeyId)
{
    // The zero octet in the middle checks that the identifier is handled by length and not as a C
    // string.
    const unsigned char a[] = {1, 2, 3, 0, 4}, b[] = {9};
    std::string out = "x";
    EXPECT_FALSE(getAttributeLocalKeyId(this->list, out));
    EXPECT_EQ(out, "x");
    ASSERT_TRUE(addAttributeLocalKeyId(this->list, a, sizeof a));
    ASSERT_TRUE(getAttributeLocalKeyId(this->list, out));
    EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(a), sizeof a));
    ASSERT_TRUE(addAttributeLocalKeyId(this->list, b, sizeof b));
    ASSERT_TRUE(getAttributeLocalKeyId(this->list, out));
    EXPECT_EQ(out, "\x09");
    EXPECT_EQ(this->list.GetCount(), 1);
}

TYPED_TEST(Pkcs9, ExtensionRequestOneByOne)
{
    ASNinteger v1, v2, v3;
    v1 = 1u;
    v2 = 2u;
    v3 = 3u;
    ASSERT_TRUE(addAttributeExtensionRequest(this->list, "2.5.29.15", v1, false));
    ASSERT_TRUE(addAttributeExtensionRequest(this->list, "2.5.29.17", v2, false));
    ASSERT_TRUE(addAttributeExtensionRequest(this->list, "2.5.29.15", v3, true));
    Extensions exts;
    ASSERT_TRUE(getAttributeExtensionRequest(this->list, exts));
    // Three additions leave two extensions, 15 + 12 = 27 octets (1B). The first carries the
    // BOOLEAN 01 01 FF; the second leaves it out, because false is the default.
    ASSERT_EQ(exts.GetCount(), 2);
    // The replaced extension keeps its first place, with its new value and criticality.
    EXPECT_EQ(encodeHex(exts), "30 1B 30 0D 06 03 55 1D 0F 01 01 FF 04 03 02 01 03 30 0A 06 03 55 1D 11 04 03 02 01 02");
    ASNinteger got;
    bool critical = false;
    ASSERT_TRUE(getAttributeExtensionRequest(this->list, "2.5.29.15", got, &critical));
    EXPECT_TRUE(critical);
    EXPECT_EQ(static_cast<unsigned long long>(got), 3u);
    ASSERT_TRUE(getAttributeExtensionRequest(this->list, "2.5.29.17", got, &critical));
    EXPECT_FALSE(critical);
    // Starts as true so that a write would be noticed: a lookup that finds nothing must leave the
    // criticality flag alone.
    bool untouched = true;
    EXPECT_FALSE(getAttributeExtensionRequest(this->list, "2.5.29.19", got, &untouched));
    EXPECT_TRUE(untouched);
    // Text that is not an OID is reported as std::bad_alloc and not through the false return, so
    // callers must be ready for both.
    EXPECT_THROW(addAttributeExtensionRequest(this->list, "not an oid", v1, false), std::bad_alloc);
}

TYPED_TEST(Pkcs9, ExtensionValueMustFillExtnValue)
{
    Extensions exts;
    Extension* e = new Extension();
    e->extnID = "2.5.29.15";
    e->extnValue.build("\x02\x01\x05\x00", 4);  // an INTEGER and a stray octet
    exts.AddTail(e);
    ASSERT_TRUE(addAttributeExtensionRequest(this->list, exts));
    ASNinteger got;
    // The INTEGER takes three of the four octets, and the leftover one makes the whole lookup
    // fail. A null criticality pointer is allowed.
    EXPECT_FALSE(getAttributeExtensionRequest(this->list, "2.5.29.15", got, nullptr));
}

TYPED_TEST(Pkcs9, ChallengePassword)
{
    // An asterisk lies outside the PrintableString set but is accepted, whereas a control octet is
    // not. UniversalString takes four octets per character and is refused above FFFF. In C3 28 the
    // second octet is no UTF-8 continuation. The segments "ab" and "cd" of the constructed string
    // are joined.
    struct {
        const char* name;
        const char* value;
        bool ok;
        std::string text;
        unsigned long tag;
    } rows[] = {
        {"PrintableString", "13 04 61 62 31 32", true, "ab12", 0x13},
        {"PrintableString with a control octet", "13 02 61 07", false, "", 0x13},
        {"PrintableString with an asterisk", "13 02 61 2A", true, "a*", 0x13},
        {"UniversalString", "1C 04 00 00 00 41", true, "A", 0x1C},
        {"UniversalString beyond 16 bits", "1C 04 00 01 F6 00", false, "", 0x1C},
        {"UniversalString of six octets", "1C 06 00 00 00 41 00 00", false, "", 0x1C},
        {"VisibleString", "1A 01 41", false, "", 0x1A},
        {"UTF8String invalid", "0C 02 C3 28", false, "", 0x0C},
        {"TeletexString 8-bit", "14 01 E9", false, "", 0x14},
        {"IA5String", "16 02 41 42", true, "AB", 0x16},
        {"BMPString", "1E 02 00 42", true, "B", 0x1E},
        {"constructed UTF8String", "2C 08 04 02 61 62 04 02 63 64", true, "abcd", 0x2C},
    };
    for (const auto& r : rows) {
        TypeParam list;
        append(list, rawAttribute(OID_CHALLENGE_PASSWORD, r.value));
        std::string out = "unchanged";
        unsigned long tag = 99;
        EXPECT_EQ(getAttributeChallengePassword(list, out, &tag), r.ok) << r.name;
        // The tag is reported even when the value is refused, so a caller can tell which string
        // type was found. The constructed form keeps its own tag 2C.
        EXPECT_EQ(tag, r.tag) << r.name;
        EXPECT_EQ(out, r.ok ? r.text : std::string("unchanged")) << r.name;
    }
    unsigned long tag = 99;
    std::string out;
    EXPECT_FALSE(getAttributeChallengePassword(this->list, out, &tag));
    // Without the attribute the tag is set to 0, which replaces the 99 placed there before the
    // call.
    EXPECT_EQ(tag, 0u);
    ASSERT_TRUE(addAttributeChallengePassword(this->list, "sekret", -1));
    ASSERT_TRUE(addAttributeChallengePassword(this->list, "inne", 4));
    ASSERT_TRUE(getAttributeChallengePassword(this->list, out, &tag));
    EXPECT_EQ(out, "inne");
    // Passwords are written as UTF8String, and the second addition has replaced the first.
    EXPECT_EQ(tag, 0x0Cu);
    EXPECT_EQ(this->list.GetCount(), 1);
}

}  // namespace
