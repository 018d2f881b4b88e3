// The core's random bytes: every byte value turns up, calls do not repeat, and
// a forked child does not replay its parent's stream.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "randbytes.h"

TEST(RandBytes, FillsWholeRangesWithoutRepeats)
{
  std::array<unsigned char, 4096> a{}, b{};
  fillWithRandomBytes(a.data(), a.data() + a.size());
  fillWithRandomBytes(b.data(), b.data() + b.size());
  EXPECT_NE(std::memcmp(a.data(), b.data(), a.size()), 0);
  // 4096 uniform bytes miss a given value with probability about 1e-7.
  std::array<int, 256> seen{};
  for (unsigned char c : a)
    ++seen[c];
  for (int v = 0; v < 256; ++v)
    EXPECT_GT(seen[v], 0) << v;

  // An empty or reversed range writes nothing; the last byte of a range is written.
  std::array<char, 3> guard{'x', 'y', 'z'};
  fillWithRandomBytes(guard.data(), guard.data());
  fillWithRandomBytes(guard.data() + 2, guard.data() + 1);
  EXPECT_EQ(std::string(guard.data(), 3), "xyz");
  std::array<unsigned char, 64> tail{};
  fillWithRandomBytes(tail.data() + 32, tail.data() + 64);
  EXPECT_EQ(std::memcmp(tail.data(), std::array<unsigned char, 32>{}.data(), 32), 0);
  EXPECT_NE(std::memcmp(tail.data() + 32, std::array<unsigned char, 32>{}.data(), 32), 0);
}

TEST(RandBytes, ForkedChildDrawsItsOwnBytes)
{
  unsigned char warm[1];
  fillWithRandomBytes(warm, warm + 1);  // the parent's generator is seeded
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsigned char mine[32];
    fillWithRandomBytes(mine, mine + sizeof mine);
    (void)!::write(fds[1], mine, sizeof mine);
    ::_exit(0);
  }
  ::close(fds[1]);
  unsigned char parent[32];
  fillWithRandomBytes(parent, parent + sizeof parent);
  unsigned char child[32];
  size_t got = 0;
  ssize_t n;
  while (got < sizeof child && (n = ::read(fds[0], child + got, sizeof child - got)) > 0)
    got += static_cast<size_t>(n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(got, sizeof child);
  EXPECT_NE(std::memcmp(parent, child, sizeof child), 0);
}
