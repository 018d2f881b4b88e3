// UTCTime fields: text decoding with the 1950-2049 window, encoding, DER round trips.
#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <cstring>
#include <string>

#include "MemFile.h"
#include "asn_testutil.h"
#include "asnutct.h"

namespace {

// Checks ASNutct from three sides. Table texts go through decodeBody and, once accepted, back
// through encodeBody, which has to give the same text again. A zero numeric offset is the case
// where the text written differs from the one read, because it comes out as Z. The last test
// builds a value, has both libcrypto and readFromBuff parse its DER form, and then tries a year
// past the window.
struct TextCase {
    const char* text;
    bool ok;
    // Rejected rows stop after ok, so these defaults are not compared for them. The sign sits in
    // offH: -0800 is -8 and 0.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, withSeconds = 0, offH = 0, offM = 0;
};

// Years 50 to 99 fall in the 1900s and 00 to 49 in the 2000s, so 500101 is 1950 and 491231 is
// 2049.
const TextCase kTexts[] = {
    {"991231235959Z", true, 1999, 12, 31, 23, 59, 59, 1, 0, 0},
    {"491231235959Z", true, 2049, 12, 31, 23, 59, 59, 1, 0, 0},
    {"500101000000Z", true, 1950, 1, 1, 0, 0, 0, 1, 0, 0},
    {"0002290101Z", true, 2000, 2, 29, 1, 1, 0, 0, 0, 0},
    {"2406151230+0130", true, 2024, 6, 15, 12, 30, 0, 0, 1, 30},
    {"240615123045-0800", true, 2024, 6, 15, 12, 30, 45, 1, -8, 0},
    {"010229000000Z", false},   // 2001 is no leap year
    {"991331235959Z", false},   // month 13
    {"991231245959Z", false},   // hour 24
    {"991231235959", false},    // no zone
    {"99123123595Z", false},    // odd seconds
    {"9912312359a9Z", false},   // letter in seconds
    {"991231235959+2400", false},
    {"991231235959Zjunk", false},
    {"", false},
};

TEST(AsnUtcTime, DecodesTextsWithTheCenturyWindow)
{
    for (const TextCase& c : kTexts) {
        ASNutct t;
        int r = t.decodeBody(c.text, static_cast<long>(std::strlen(c.text)));
        ASSERT_EQ(r == 1, c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(t.year, c.year) << c.text;
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.secondsPresent, c.withSeconds);
        EXPECT_EQ(t.offsetHours, c.offH);
        EXPECT_EQ(t.offsetMinutes, c.offM);

        char out[32];
        long n = t.encodeBody(out, sizeof out);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text);
        // A buffer of n bytes is one too small: the 13 characters of 991231235959Z need 14.
        EXPECT_EQ(t.encodeBody(out, static_cast<size_t>(n)), -1) << "no room for the terminating zero";
    }
}

TEST(AsnUtcTime, ZeroOffsetReadsAsUtcAndWritesZ)
{
    ASNutct t;
    ASSERT_EQ(t.decodeBody("2402151230-0000", 15), 1);
    char out[32];
    long n = t.encodeBody(out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "2402151230Z");
}

TEST(AsnUtcTime, DerRoundTripAgreesWithLibcrypto)
{
    ASNutct t;
    ASSERT_EQ(t.build(2049, 12, 31, 23, 59, 58, true), 1);
    std::vector<char> der = encode(t);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_ASN1_UTCTIME advances the pointer it is given, so it gets p and not the buffer's own
    // start.
    ASN1_UTCTIME* theirs = d2i_ASN1_UTCTIME(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(theirs, nullptr);
    struct tm tm {};
    ASSERT_EQ(ASN1_TIME_to_tm(theirs, &tm), 1);
    // tm_year counts from 1900, so 2049 arrives as 149.
    EXPECT_EQ(tm.tm_year + 1900, 2049);
    EXPECT_EQ(tm.tm_sec, 58);
    ASN1_UTCTIME_free(theirs);

    ASNutct back;
    ASSERT_GT(back.readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0);
    EXPECT_TRUE(back == t);

    EXPECT_EQ(t.build(2050, 1, 1, 0, 0, 0, true), 0) << "UTCTime stops at 2049";
    EXPECT_EQ(t.year, 2049) << "a refused build leaves the value";
}

}  // namespace
