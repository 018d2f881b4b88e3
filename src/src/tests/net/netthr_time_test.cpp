// The time text of the download cache's time files: what reads, what does
// not, and that a written time reads back as itself, in a zone with
// daylight-saving changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "src/src/net/netthr.h"

namespace {

// Runs the test in the given zone and restores the previous one.
class Zone {
public:
  explicit Zone(const char* tz)
  {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (m_had)
      m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~Zone()
  {
    if (m_had)
      ::setenv("TZ", m_old.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  bool m_had = false;
  std::string m_old;
};

TEST(NetThrTimeText, ReadsOnlyWellFormedTimes)
{
  Zone utc("UTC");
  struct Case {
    const char* text;
    time_t expected;  // 0: no time
  };
  const Case cases[] = {
      {"2024.01.05 09:07:00", 1704445620},
      {"2024.1.5 9:7:0", 1704445620},
      {"  2024 . 01 . 05 \t 09 : 07 : 00", 1704445620},
      {"2024.01.05 09:07:00 and whatever follows", 1704445620},
      {"2016.12.31 23:59:60", 1483228800},
      {"1970.01.01 00:00:01", 1},
      {"0000.01.01 00:00:00", 0},
      {"2024.00.05 09:07:00", 0},
      {"2024.13.05 09:07:00", 0},
      {"2024.01.00 09:07:00", 0},
      {"2024.01.32 09:07:00", 0},
      {"2024.01.05 24:00:00", 0},
      {"2024.01.05 09:60:00", 0},
      {"2024.01.05 09:07:62", 0},
      {"2024-01-05 09:07:00", 0},
      {"2024.01.05 09.07.00", 0},
      {"2024.01.05 09:07", 0},
      {"99999999999.01.05 09:07:00", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(string2time_t(c.text), c.expected) << c.text;
  EXPECT_EQ(string2time_t(nullptr), 0);
}

TEST(NetThrTimeText, WrittenTimesReadBack)
{
  Zone warsaw("Europe/Warsaw");
  EXPECT_EQ(time_t2string(1704445620), "2024.01.05 10:07:00");
  // Summer time, and the hours around both changes of 2024.
  for (const time_t t : {time_t(1720000000), time_t(1711846800 - 1), time_t(1711846800), time_t(1729990800 - 3601),
                         time_t(1729990800 + 3600)}) {
    const std::string text = time_t2string(t);
    EXPECT_EQ(string2time_t(text.c_str()), t) << text;
  }
  EXPECT_EQ(time_t2string(string2time_t("0900.02.03 04:05:06")), "0900.02.03 04:05:06");
}

}  // namespace
