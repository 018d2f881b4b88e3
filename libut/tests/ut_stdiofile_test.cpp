// StdioFile: reading, writing and positions over a stdio stream, the close
// on destruction, and the standard streams left open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "MemFile.h"
#include "StdioFile.h"

TEST(UtStdioFile, ReadWritePositions)
{
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  StdioFile file(f);
  ASSERT_EQ(file.write(5, "hello"), 0);
  EXPECT_EQ(file.length(), 5);  // pending output counted
  EXPECT_EQ(file.get_pos(), 5);
  ASSERT_EQ(file.set_pos(1), 0);
  char buf[8] = {0};
  std::uint64_t got = 0;
  ASSERT_EQ(file.read(8, buf, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_STREQ(buf, "ello");
  ASSERT_EQ(file.read(8, buf, &got), 0);
  EXPECT_EQ(got, 0u);  // at the end
  EXPECT_EQ(file.set_pos(-1), -1);
  // Copies through the generic interface.
  ASSERT_EQ(file.set_pos(0), 0);
  MemFile mem;
  ASSERT_EQ(file.copyTo(mem), 0);
  EXPECT_EQ(mem.length(), 5);
}

TEST(UtStdioFile, ClosesItsStreamButNotTheStandardOnes)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    StdioFile w(fdopen(fds[1], "w"));
    ASSERT_EQ(w.write(3, "abc"), 0);  // buffered until the close
    EXPECT_EQ(w.length(), -1);       // a pipe has no length
  }
  char buf[8] = {0};
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 3);  // flushed and closed: data, then end
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0);
  ::close(fds[0]);
  { StdioFile out(stdout); }
  { StdioFile err(stderr); }
  EXPECT_NE(std::fprintf(stderr, "%s", ""), -1);
  EXPECT_GE(std::fflush(stdout), 0);
  StdioFile none(nullptr);
  EXPECT_EQ(none.write(1, "x"), -1);
  EXPECT_EQ(none.read(1, buf), -1);
  EXPECT_EQ(none.length(), -1);
}
