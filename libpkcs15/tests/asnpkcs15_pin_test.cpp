// PIN attributes: building, strict reading and write-back.
#include <gtest/gtest.h>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "pkcs15_testutil.h"

using namespace p15test;
typedef ASNPkcs15PinAttributes PA;

namespace {
// Contents of a valid value without the outer SEQUENCE header: flags with bit 0 set (03 02 07 80,
// seven unused bits), pinType 1, minLength 4, storedLength 8.
const char* kMandatory = "03 02 07 80 0A 01 01 02 01 04 02 01 08";

// Appends optional fields to the mandatory ones and computes the outer length. Rows that drop a
// mandatory field or change flags therefore spell out the whole encoding instead.
std::string seq(const std::string& rest)
{
    Bytes body = suitetest::cat({suitetest::unhex(kMandatory), suitetest::unhex(rest)});
    return suitetest::hexOf(suitetest::tlv(0x30, body));
}
}  // namespace

TEST(Pkcs15PinAttributes, Build)
{
    const unsigned short ids[] = {0x3F00, 0x0001};
    struct Case {
        const char* name;
        unsigned long flags;
        const unsigned short* path;
        unsigned long pathCount;
        int minLen, storedLen, maxLen;
        // A zero ref leaves the reference out, just as a zero maxLen leaves out maxLength. 0x81 is
        // written as 80 02 00 81, because its top bit would otherwise make the INTEGER negative.
        unsigned long ref;
        // Written when flags has 0x20. Flags 0x21 set bits 0 and 5, which gives 03 02 02 84 and
        // then 04 01 FF; with 0x01 the same pad byte is dropped.
        unsigned char pad;
        const char* der;
    } cases[] = {
        {"typical", 0x01, nullptr, 0, 4, 8, 8, 0x81, 0,
         "30 14 03 02 07 80 0A 01 01 02 01 04 02 01 08 02 01 08 80 02 00 81"},
        {"minLength raised to 4, no max, no ref", 0x01, nullptr, 0, 2, 8, 0, 0, 0,
         "30 0D 03 02 07 80 0A 01 01 02 01 04 02 01 08"},
        {"padding", 0x21, nullptr, 0, 4, 8, 0, 0, 0xFF,
         "30 10 03 02 02 84 0A 01 01 02 01 04 02 01 08 04 01 FF"},
        {"no padding flag, pad byte ignored", 0x01, nullptr, 0, 4, 8, 0, 0, 0xFF,
         "30 0D 03 02 07 80 0A 01 01 02 01 04 02 01 08"},
        {"path at the end", 0x01, ids, 2, 4, 8, 0, 0, 0,
         "30 15 03 02 07 80 0A 01 01 02 01 04 02 01 08 30 06 04 04 3F 00 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PA v;
        ASSERT_TRUE(v.build(c.flags, PA::ascii_numeric, c.path, c.pathCount, c.minLen, c.storedLen, c.maxLen,
                            c.ref, c.pad));
        EXPECT_EQ(hexOut(v), norm(c.der));
        EXPECT_TRUE(opensslParses(suitetest::written(v)));
        PA back;
        // Reading the expected bytes into a second value ties the builder to the reader, so a
        // change to one that the other does not follow shows up here.
        ASSERT_GT(readHex(back, c.der), 0);
        EXPECT_EQ(hexOut(back), norm(c.der));
    }
}

TEST(Pkcs15PinAttributes, ReadTable)
{
    struct Case {
        const char* name;
        std::string der;
        bool ok;
    } cases[] = {
        {"mandatory only", seq(""), true},
        {"all optional", seq("02 01 08 80 01 01 04 01 FF 18 0F 32 30 32 34 30 31 30 31 30 30 30 30 30 30 5A"
                             " 30 04 04 02 3F 00"),
         true},
        {"explicit pinReference", seq("A0 03 02 01 01"), true},
        {"explicit pinReference around a private tag", seq("A0 03 D1 01 00"), false},
        {"lastPinChange before padChar", seq("18 0F 32 30 32 34 30 31 30 31 30 30 30 30 30 30 5A 04 01 FF"),
         false},
        {"maxLength after pinReference", seq("80 01 01 02 01 08"), false},
        {"constructed padChar", seq("24 03 04 01 FF"), false},
        {"repeated path", seq("30 04 04 02 3F 00 30 04 04 02 3F 00"), false},
        {"storedLength missing", "30 0A 03 02 07 80 0A 01 01 02 01 04", false},
        {"pinType missing", "30 0A 03 02 07 80 02 01 04 02 01 08", false},
        {"odd path inside", seq("30 03 04 01 3F"), false},
        {"path of indefinite length", seq("30 80 04 02 3F 00 00 00"), false},
        {"path octets with an indefinite segment", seq("30 0A 24 08 24 80 04 02 3F 00 00 00"), false},
        {"path octets constructed, definite", seq("30 08 24 06 04 04 3F 00 50 15"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PA v;
        // A positive result means the value was read. Zero and negative results both count as
        // refusal, so the rows don't say which of the two they get.
        long r = readHex(v, c.der);
        if (c.ok) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(c.der));
            PA copy;
            // The was... members decide what is written, so an assignment that missed one would
            // drop or add a field in the copy's output.
            copy = v;
            EXPECT_EQ(hexOut(copy), norm(c.der));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

TEST(Pkcs15PinAttributes, MandatoryOnlyLeavesOptionalsAbsent)
{
    PA v;
    // Fills maxLength 12, reference 3 and another pinType first, so that the read below has old
    // state to clear. On a fresh value the check would prove little.
    ASSERT_TRUE(v.build(0x21, PA::utf8, nullptr, 0, 4, 8, 12, 3, 0x00));
    ASSERT_GT(readHex(v, seq("")), 0);
    EXPECT_FALSE(v.wasMaxLength || v.wasPinReference || v.wasPadChar || v.wasLastPinChange || v.wasPath);
    EXPECT_EQ(static_cast<unsigned long long>(v.pinType), 1u);
}

TEST(Pkcs15PinAttributes, ConstRefusesBuild)
{
    PA v;
    v.flags |= ASN_FLAG_CONST;
    try {
        v.build(0, PA::bcd, nullptr, 0, 4, 8, 0, 0, 0);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        // rfind with position 0 is a prefix test: the text after the unit name may change freely.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15pinattributes", 0),
                  0u);
    }
}
