// X509time taken from and given to the ASN.1 library's UTCTime.
#include <gtest/gtest.h>

#include <cstring>

#include "libfmtasn/libasn/asnutct.h"
#include "x509time.h"

namespace {

// Four texts cover a UTCTime with and without seconds, and with Z, a positive and a negative zone.
// An ASNutct passed through build() and copyTime() must come back equal.
TEST(X509timeUtct, FieldsZoneAndSecondsPresenceCarryBothWays)
{
    struct Case {
        const char* text;
    } cases[] = {{"491231235959Z"}, {"5001010000Z"}, {"2406151230+0130"}, {"240615123045-0800"}};
    for (const Case& c : cases) {
        ASNutct u;
        ASSERT_EQ(u.decodeBody(c.text, static_cast<long>(std::strlen(c.text))), 1) << c.text;
        X509time t;
        t.build(u);
        EXPECT_EQ(t.getType(), X509time::UTC_TIME);
        EXPECT_EQ(t.year, u.year);
        // "+0130" must give 1 * 3600 + 30 * 60 = 5400 seconds.
        EXPECT_EQ(t.getTimezoneOffset(), u.offsetHours * 3600L + u.offsetMinutes * 60L) << c.text;
        ASNutct back;
        t.copyTime(back);
        EXPECT_TRUE(back == u) << c.text;
    }
}

}  // namespace
