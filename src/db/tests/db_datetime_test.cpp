// The date-time record taken from and given to an X.509 time.
#include <gtest/gtest.h>

#include "dbsearchutils.h"
#include "libfmtasn/libx509/x509time.h"

namespace {

TEST(DbDateTime, SixFieldsCopyBothWays)
{
  X509time t;
  t.build(2051, 2, 28, 23, 59, 58, 0, true);
  DateTime d;
  copy(d, t);
  EXPECT_EQ(d.year, 2051);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 28);
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 58);

  d.day = 1;
  d.second = 7;
  X509time back;
  copy(back, d);
  EXPECT_EQ(back.year, 2051);
  EXPECT_EQ(back.day, 1);
  EXPECT_EQ(back.second, 7);
  EXPECT_EQ(back.hour, 23);
}

}  // namespace
