// X509time::getDate over the whole range of its argument: the seconds of the
// day stay in 0..86399 and the date is that of the floored day, at both ends
// of long long as well (where days * 86400 no longer fits).
#include <gtest/gtest.h>

#include <climits>

#include "x509time.h"

namespace {

TEST(X509timeGetDate, SecondsOfTheDayOverTheWholeRange)
{
    const struct {
        long long t;
        long sod;
    } cases[] = {
        {0, 0},
        {-1, 86399},
        {-86400, 0},
        {-86401, 86399},
        {86399, 86399},
        {LLONG_MAX, LLONG_MAX % 86400},
        {LLONG_MIN, (LLONG_MIN % 86400) + 86400},
        {X509time::TIME_ERROR + 1, ((X509time::TIME_ERROR + 1) % 86400) + 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        int y = 0, mo = 0, d = 0;
        EXPECT_EQ(X509time::getDate(c.t, &y, &mo, &d), c.sod);
        EXPECT_GE(mo, 1);
        EXPECT_LE(mo, 12);
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 31);
    }
    int y = 0, mo = 0, d = 0;
    X509time::getDate(-1LL, &y, &mo, &d);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19691231);
    X509time::getDate(-631152000LL, &y, &mo, &d);  // 1950-01-01
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19500101);
}

}  // namespace
