// StdioFile: reading, writing and positions over a stdio stream, the close
// on destruction, and the standard streams left open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "MemFile.h"
#include "StdioFile.h"
#include "ZirizException.h"

namespace {

// A scratch path in the test's working directory, removed afterwards.
struct ScratchPath {
  std::string path;
  explicit ScratchPath(const char* name) : path(std::string("stdiofile_") + name + "_" + std::to_string(getpid())) { std::remove(path.c_str()); }
  ~ScratchPath() { std::remove(path.c_str()); }
};

std::string contents(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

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

TEST(UtStdioFile, CreateRefusesAnExistingPathAndLeavesIt)
{
  ScratchPath scratch("create");
  {
    StdioFile file;
    ASSERT_EQ(file.create(scratch.path.c_str()), 0);
    ASSERT_EQ(file.write(6, "kept\n\n"), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(file.close(), -1);  // nothing held any more
  }
  StdioFile again;
  EXPECT_EQ(again.create(scratch.path.c_str()), -1);
  EXPECT_EQ(again.stream(), nullptr);
  EXPECT_EQ(contents(scratch.path), "kept\n\n");
  // A held stream is an internal fault, not a result.
  StdioFile held;
  ASSERT_EQ(held.open(scratch.path.c_str(), "rb"), 0);
  try {
    held.open(scratch.path.c_str(), "rb");
    FAIL() << "no exception";
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion fptr == NULL failed in "), std::string::npos) << e.what();
  }
  EXPECT_THROW(held.create("unused"), ZirizException);
  StdioFile missing;
  EXPECT_EQ(missing.open("no/such/dir/file", "rb"), -1);
}

TEST(UtStdioFile, ShortReadsAndAllocateKeepThePosition)
{
  ScratchPath scratch("alloc");
  StdioFile file;
  ASSERT_EQ(file.create(scratch.path.c_str()), 0);
  ASSERT_EQ(file.write(10, "0123456789"), 0);
  ASSERT_EQ(file.set_pos(0), 0);
  char buf[100];
  std::uint64_t got = 99;
  ASSERT_EQ(file.read(100, buf, &got), 0);
  EXPECT_EQ(got, 10u);
  ASSERT_EQ(file.read(100, buf, &got), 0);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(file.set_pos(3), 0);
  ASSERT_EQ(file.allocate(1000), 0);
  EXPECT_EQ(file.get_pos(), 3);
  EXPECT_EQ(file.length(), 1010);
  EXPECT_EQ(file.allocate(0), -1);
  ASSERT_EQ(file.close(), 0);
  const std::string bytes = contents(scratch.path);
  ASSERT_EQ(bytes.size(), 1010u);
  EXPECT_EQ(bytes.substr(0, 10), "0123456789");
  EXPECT_EQ(bytes.find_first_not_of('\0', 10), std::string::npos);
}

TEST(UtStdioFile, FormattedOutputAndTheStandardStreams)
{
  ScratchPath scratch("printf");
  StdioFile file;
  ASSERT_EQ(file.create(scratch.path.c_str()), 0);
  EXPECT_EQ(file.fprintf("%s=%d", "n", 42), 4);  // inherited fprintf goes to the stream
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(contents(scratch.path), "n=42");

  StdioFile out(stdout);
  EXPECT_EQ(out.close(), 0);  // flushed, left open
  EXPECT_NE(std::fflush(stdout), EOF);
  EXPECT_EQ(out.stream(), nullptr);
}

TEST(UtStdioFile, EveryOperationWithoutAStreamFails)
{
  StdioFile none;
  char buf[4];
  std::uint64_t got = 7;
  EXPECT_EQ(none.read(4, buf, &got), -1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(none.write(1, "x"), -1);
  EXPECT_EQ(none.set_pos(0), -1);
  EXPECT_EQ(none.get_pos(), -1);
  EXPECT_EQ(none.length(), -1);
  EXPECT_EQ(none.fprintf("%d", 1), 0);
  EXPECT_EQ(none.allocate(1), -1);
  EXPECT_EQ(none.flush(), -1);
  EXPECT_EQ(none.close(), -1);
}
