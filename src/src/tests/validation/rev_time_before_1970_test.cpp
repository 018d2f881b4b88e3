// The revocation checks' times before 1970: a GeneralizedTime of 1950-1969
// (which a UTCTime may also say) comes out as the same instant in UTC, whole
// seconds, with its seconds counted back from 1970 as the C library counts
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "libfmtasn/libasn/asngent.h"
#include "src/src/validation/ocspcheck.h"
#include "x509time.h"

namespace {

struct TimeCase {
    const char* text;      // GeneralizedTime contents
    int y, mo, d, h, mi, s;  // the instant in UTC
};

const TimeCase kCases[] = {
    {"19500101000000Z", 1950, 1, 1, 0, 0, 0},
    {"19691231235959Z", 1969, 12, 31, 23, 59, 59},
    {"19600229120000.75Z", 1960, 2, 29, 12, 0, 0},
    {"19700101003000+0100", 1969, 12, 31, 23, 30, 0},
    {"19691231233000-0100", 1970, 1, 1, 0, 30, 0},
    {"19491231230000-0130", 1950, 1, 1, 0, 30, 0},
    {"20240301101112Z", 2024, 3, 1, 10, 11, 12},
};

// Seconds since 1970 by the C library.
long long libcSeconds(const TimeCase& c)
{
    std::tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = c.y - 1900;
    tm.tm_mon = c.mo - 1;
    tm.tm_mday = c.d;
    tm.tm_hour = c.h;
    tm.tm_min = c.mi;
    tm.tm_sec = c.s;
    return static_cast<long long>(timegm(&tm));
}

TEST(RevTimeBefore1970, UtcTimeOfKeepsTheInstant)
{
    for (const TimeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        ASNgenTime g;
        ASSERT_EQ(g.decodeBody(c.text, static_cast<long>(std::strlen(c.text))), 1);
        const X509time t = revmgr::utcTimeOf(g);
        EXPECT_TRUE(t.isGMTime());
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_FALSE(t.hasFraction);
        // UTCTime covers 1950-2049, so every one of these is a UTCTime.
        EXPECT_EQ(t.getType(), X509time::UTC_TIME);
        EXPECT_EQ(revmgr::utcSecondsOf(t), libcSeconds(c));
    }
}

// Times in either order across 1970 compare as instants.
TEST(RevTimeBefore1970, OrderAcross1970)
{
    ASNgenTime before, after;
    ASSERT_EQ(before.decodeBody("19691231235959Z", 15), 1);
    ASSERT_EQ(after.decodeBody("19700101000000Z", 15), 1);
    const X509time a = revmgr::utcTimeOf(before), b = revmgr::utcTimeOf(after);
    EXPECT_TRUE(a < b);
    EXPECT_EQ(revmgr::utcSecondsOf(b) - revmgr::utcSecondsOf(a), 1);
}

}  // namespace
