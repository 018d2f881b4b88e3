// OBJECT IDENTIFIER octets and dotted text, cross-checked with libcrypto.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>
#include <random>
#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asnobjid.h"

namespace {

// Checks OBJECT IDENTIFIER values from dotted text to content octets and back, against octets
// written out by hand and libcrypto's decoder. Text enters through build or convertOidTextToBin
// and returns through convToString or convertOidBinToText, while whole encodings come in through
// readHex under several flags. The random and digit-boundary tests use opensslText as an
// independent judge. The remaining tests pin down how failures are reported, which differs by
// entry point: a zero or negative result, an empty result or an exception.
TEST(ASNobjectIdText, PublishedEncodings)
{
    // The first two arcs share one subidentifier, 40 * first + second. For 2.999 that is 1079 = 8
    // * 128 + 55, hence 88 37; for 1.39 it is 79, hence 4F.
    struct Case {
        const char* text;
        const char* der;
    } cases[] = {
        {"1.2.840.113549", "2A 86 48 86 F7 0D"},
        {"2.999.1", "88 37 01"},
        {"0.9.2342.19200300.100.1.25", "09 92 26 89 93 F2 2C 64 01 19"},
        {"1,2,840", "2A 86 48"},
        {"1 2 840", "2A 86 48"},
        {"2.40", "78"},
        {"1.39", "4F"},
        {"1.2.0", "2A 00"},
        {"001.02.0840", "2A 86 48"},
    };
    for (const auto& c : cases) {
        ASNobjectId o;
        ASSERT_EQ(o.build(c.text), 1) << c.text;
        EXPECT_EQ(toHex(o.getMemory(), o.lenOfBody()), normHex(c.der)) << c.text;
        EXPECT_TRUE(o == c.text);
    }
    ASNobjectId hy;
    // An explicit separator replaces the default ones, so the dotted form is refused below.
    EXPECT_EQ(hy.build("1-3-6", "-"), 1);
    EXPECT_EQ(toHex(hy.getMemory(), 2), "2B 06");
    EXPECT_EQ(hy.build("1.3.6", "-"), 0);
}

TEST(ASNobjectIdText, RefusedTexts)
{
    // Each text breaks a rule: mixed separators, a foreign character, an empty arc at the start,
    // middle or end, a single arc, a first arc above 2, or a second arc of 40 under a first arc of
    // 1.
    for (const char* t : {"1.2,840", "1.2x840", "1..2", "1.2.", "1", "3.1", "1.40", "", ".1.2", "1.2 ", "a.1", "1. 2"}) {
        ASNobjectId o;
        EXPECT_EQ(o.build(t), 0) << t;
        EXPECT_TRUE(ASNobjectId::convertOidTextToBin(t).empty()) << t;
        EXPECT_FALSE(o == t);
    }
    ASNobjectId o;
    EXPECT_EQ(o.build(static_cast<const char*>(nullptr)), 0);
    // A constructor has no result to return, so a refused text surfaces as std::bad_alloc.
    EXPECT_THROW(ASNobjectId bad("1"), std::bad_alloc);
    EXPECT_FALSE(o == static_cast<const char*>(nullptr));
    // Against a null text both operators give false, so here != is not the negation of ==.
    EXPECT_FALSE(o != static_cast<const char*>(nullptr));
}

std::string opensslText(const std::vector<unsigned char>& contents)
{
    // The length is written as one octet, which holds for contents below 128 octets. The longest
    // random identifier stays well under that.
    std::vector<unsigned char> der = {0x06, static_cast<unsigned char>(contents.size())};
    der.insert(der.end(), contents.begin(), contents.end());
    // d2i_ASN1_OBJECT advances the pointer it is given, so it gets a separate one.
    const unsigned char* p = der.data();
    ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(der.size()));
    if (obj == nullptr)
        return "(refused)";
    char buf[1024];
    // The final 1 asks for numbers even where libcrypto knows a name for the identifier.
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    ASN1_OBJECT_free(obj);
    return buf;
}

TEST(ASNobjectIdText, RandomIdentifiersAgreeWithOpenssl)
{
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937_64 rng(5);
    for (int round = 0; round < 300; ++round) {
        // Under a first arc of 0 or 1 the second must stay below 40, or the shared subidentifier
        // would be ambiguous. Under 2 it may be larger.
        unsigned first = rng() % 3;
        std::string text = std::to_string(first) + "." +
                           std::to_string(first < 2 ? rng() % 40 : rng() % 100000);
        int arcs = 1 + rng() % 6;
        // Shifting a 64-bit number right by 0 to 63 places spreads the arcs over many lengths
        // instead of leaving nearly all of them huge.
        for (int i = 0; i < arcs; ++i)
            text += "." + std::to_string(rng() >> (rng() % 64));
        std::vector<unsigned char> bin = ASNobjectId::convertOidTextToBin(text.c_str());
        ASSERT_FALSE(bin.empty()) << text;
        EXPECT_EQ(opensslText(bin), text);
        EXPECT_EQ(ASNobjectId::convertOidBinToText(reinterpret_cast<const char*>(bin.data()), bin.size()), text);
    }
}

TEST(ASNobjectIdText, ArcsAroundEighteenDigits)
{
    // Leading zeros add digits without adding value, so a padded 7 must come out as 7 on either
    // side of the boundary, and a padded 40 after 0 must still be refused. 18446744073709551615 is
    // the largest 64-bit value.
    struct Case {
        const char* text;
        const char* canonical;  // null: refused
    } cases[] = {
        {"1.2.999999999999999999", "1.2.999999999999999999"},
        {"1.2.1000000000000000000", "1.2.1000000000000000000"},
        {"2.999999999999999999", "2.999999999999999999"},
        {"2.9999999999999999999", "2.9999999999999999999"},
        {"1.2.000000000000000007.5", "1.2.7.5"},
        {"1.2.0000000000000000007.5", "1.2.7.5"},
        {"1.39.18446744073709551615", "1.39.18446744073709551615"},
        {"000000000000000001.000000000000000039", "1.39"},
        {"0.000000000000000040", nullptr},
        {"0.0000000000000000040", nullptr},
        {"000000000000000003.1", nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bin = ASNobjectId::convertOidTextToBin(c.text);
        if (c.canonical == nullptr) {
            EXPECT_TRUE(bin.empty()) << c.text;
            continue;
        }
        ASSERT_FALSE(bin.empty()) << c.text;
        EXPECT_EQ(opensslText(bin), c.canonical) << c.text;
    }
}

TEST(ASNobjectIdText, HugeArcsRoundTrip)
{
    // 2^70 = 1180591620717411303424
    const char* text = "1.2.1180591620717411303424.7";
    ASNobjectId o;
    ASSERT_EQ(o.build(text), 1);
    std::string back;
    EXPECT_TRUE(o.convToString(back));
    EXPECT_EQ(back, text);
    // 2^70 is a one followed by ten groups of seven zero bits: 81, nine times 80, then 00 without
    // the continuation bit.
    EXPECT_EQ(toHex(o.getMemory(), o.lenOfBody()), "2A 81 80 80 80 80 80 80 80 80 80 00 07");
    // Here the large arc shares its subidentifier with the 2, so 80 is added on the way in and
    // taken off on the way out, beyond 64 bits.
    std::string hugeFirst = "2.1180591620717411303424";
    ASNobjectId h;
    ASSERT_EQ(h.build(hugeFirst.c_str()), 1);
    EXPECT_TRUE(h.convToString(back));
    EXPECT_EQ(back, hugeFirst);
}

TEST(ASNobjectIdRead, OctetChecks)
{
    // A last octet with the top bit set, as in 2A 86, leaves a subidentifier unfinished and is
    // refused. A lone 00 is a complete arc of zero. Accepted input returns the whole length, tag
    // and length octets included.
    struct Case {
        const char* input;
        long expected;
        const char* text;
    } cases[] = {
        {"06 00", 0, nullptr},
        {"06 02 2A 86", 0, nullptr},
        {"06 02 2A 00", 4, "1.2.0"},
        {"06 02 80 01", 0, nullptr},        // leading 0x80 in the first subidentifier
        {"06 03 2A 80 01", 0, nullptr},     // and in a later one
        {"06 03 2A 86 48", 5, "1.2.840"},
        {"26 03 2A 86 48", 0, nullptr},     // constructed
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
            ASNobjectId o;
            EXPECT_EQ(readHex(o, in, -1, rf), c.expected) << c.input << " flags " << int(rf);
            if (c.text) {
                std::string s;
                o.convToString(s);
                EXPECT_EQ(s, c.text);
                EXPECT_EQ(encodeHex(o), normHex(c.input));
            }
        }
    }
}

TEST(ASNobjectIdText, ConversionNeverThrows)
{
    const char* inputs[] = {"\x2A\x86", "\x80\x01", "\x81", "\x2A\x80\x01", "\x80\x80\x01"};
    for (const char* in : inputs) {
        EXPECT_NO_THROW({
            std::string t = ASNobjectId::convertOidBinToText(in, std::strlen(in));
            EXPECT_TRUE(t.empty()) << toHex(in, std::strlen(in));
        });
    }
    // An identifier built from such octets prints as empty text.
    ASNobjectId o;
    // Building from octets accepts a leading 80 but refuses an unfinished end, so the first of
    // these faults shows up only when the text is asked for.
    ASSERT_EQ(o.build(reinterpret_cast<const unsigned char*>("\x80\x01"), 2), 1);
    std::string s = "x";
    EXPECT_FALSE(o.convToString(s));
    EXPECT_EQ(o.build(reinterpret_cast<const unsigned char*>("\x2A\x86"), 2), 0);
    // 2A stands for two arcs and 86 48 for one, which gives 3.
    EXPECT_EQ(getOidNumberCount(reinterpret_cast<const unsigned char*>("\x2A\x86\x48"), 3), 3);
    EXPECT_EQ(getOidNumberCount(reinterpret_cast<const unsigned char*>("\x2A\x86"), 2), -1);
    EXPECT_EQ(getOidNumberCount(nullptr, 0), 0);
}

TEST(ASNobjectIdText, ConvToStringSizes)
{
    ASNobjectId o("1.2.840");
    char buf[16];
    // The result counts the terminating zero: seven characters and one more. A buffer too small
    // gives the needed size negated, -8, and stays untouched. Without the terminator, seven octets
    // are enough.
    EXPECT_EQ(o.convToString(buf, 8, true), 8);
    EXPECT_STREQ(buf, "1.2.840");
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(o.convToString(buf, 7, true), -8);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(o.convToString(buf, 7, false), 7);
    EXPECT_EQ(o.convToString(buf, 16, true, "-"), 8);
    EXPECT_STREQ(buf, "1-2-840");
    EXPECT_EQ(o.getNumberCount(), 3);
    o.fillDebugValue();
    EXPECT_EQ(o.getDebugValue(), "1.2.840");
}

TEST(ASNobjectIdValue, CopiesAndKeptObjects)
{
    std::vector<char> in = hexBytes("06 03 2A 86 48");
    ASNobjectId kept;
    ASSERT_EQ(readHex(kept, in, -1, ASN_FLAG_CONST), 5);
    ASNobjectId copy(kept);
    EXPECT_EQ(copy.getFlags() & ASN_FLAG_CONST, 0u);
    // Wiping the input after copying proves that the copy has octets of its own.
    in.assign(in.size(), 0);
    EXPECT_TRUE(copy == "1.2.840");
    ASNobjectId other("1.2.840");
    EXPECT_TRUE(other == copy);
    EXPECT_FALSE(other != copy);
    try {
        kept = "1.2.3";
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion ! ( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asnobjid"),
                  std::string::npos);
    }
    ASNobjectId empty;
    // An empty identifier can be written, although reading 06 00 is refused.
    EXPECT_EQ(encodeHex(empty), "06 00");
}

}  // namespace
