#include "File.h"
#include "GenericFile.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace uttest;

namespace {

// Records every write, to see how a text reached the stream.
class WriteLog : public GenericFile {
public:
  short read(std::uint64_t, void*, std::uint64_t* got) override
  {
    if (got) *got = 0;
    return 0;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    writes.emplace_back(static_cast<const char*>(buff), count);
    return fail ? -1 : 0;
  }
  short set_pos(std::int64_t) override { return 0; }
  std::int64_t get_pos() const override { return 0; }
  std::int64_t length() const override { return 0; }
  std::vector<std::string> writes;
  bool fail = false;
};

int accessMode(const File& f) { return fcntl(f.handle, F_GETFL) & (O_ACCMODE | O_APPEND); }

}  // namespace

TEST(StreamGeneric, CopyTo)
{
  const std::string data = randomBytes(5000, 1);
  {
    FlakyFile src(data, 0);  // any read would fail
    MemFile dst;
    std::uint64_t copied = 77;
    EXPECT_EQ(src.copyTo(dst, 0, &copied), 0);
    EXPECT_EQ(copied, 0u);
  }
  for (std::uint64_t count : {~0ULL, 4999ULL, 5000ULL, 100000ULL}) {
    MemFile src(const_cast<char*>(data.data()), 5000, 0);
    MemFile dst;
    std::uint64_t copied = 0;
    EXPECT_EQ(src.copyTo(dst, count, &copied), 0);
    const std::uint64_t expect = std::min<std::uint64_t>(count, 5000);
    EXPECT_EQ(copied, expect);
    EXPECT_EQ(memText(dst), data.substr(0, expect));
  }
  {
    FlakyFile src(data, 3000);  // the second 2048-byte read fails
    MemFile dst;
    std::uint64_t copied = 9;
    EXPECT_EQ(src.copyTo(dst, ~0ULL, &copied), -1);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(dst.len, 2048);  // what was written stays
    MemFile src2(const_cast<char*>(data.data()), 5000, 0);
    FlakyFile noRoom({}, ~0ULL, 2048);
    EXPECT_EQ(src2.copyTo(noRoom, 5000, &copied), -2);
    EXPECT_EQ(copied, 0u);
  }
}

TEST(StreamGeneric, FormattedWriting)
{
  WriteLog log;
  EXPECT_EQ(log.fprintf("%s-%d", "ab", 42), 5);
  EXPECT_EQ(log.fprintf("%s", ""), 0);  // an empty text writes nothing
  const std::string big(5000, 'x');
  EXPECT_EQ(log.fprintf("%s", big.c_str()), 5000);
  const std::string huge(3'000'000, 'y');
  EXPECT_EQ(log.fprintf("<%s>", huge.c_str()), 3'000'002);
  ASSERT_EQ(log.writes.size(), 3u);  // one write per text
  EXPECT_EQ(log.writes[0], "ab-42");
  EXPECT_EQ(log.writes[1], big);
  EXPECT_EQ(log.writes[2], "<" + huge + ">");
  log.fail = true;
  EXPECT_EQ(log.fprintf("x"), -2);
  // Texts beyond the largest buffer are refused and nothing is written.
  log.fail = false;
  log.writes.clear();
  const std::string tooBig(16u << 20, 'z');
  EXPECT_LT(log.fprintf("%s", tooBig.c_str()), 0);
  EXPECT_TRUE(log.writes.empty());
  // A stream that overrides vfprintf changes fprintf too.
  ZeroFile z;
  EXPECT_EQ(z.fprintf("%s", "abc"), 0);
  EXPECT_EQ(z.length(), 0);
}

TEST(StreamFile, ModeTexts)
{
  TempDir dir;
  const std::string p = dir.file("f");
  struct Case { const char* mode; int flags; bool truncates; } cases[] = {
      {"", O_RDONLY, false},        {"r", O_RDONLY, false},          {"rb", O_RDONLY, false},
      {"rb+", O_RDWR, false},       {"r+b", O_RDWR, false},          {"r++", O_RDWR, false},
      {"w", O_WRONLY, true},        {"w+", O_RDWR, true},            {"a", O_WRONLY | O_APPEND, false},
      {"a+b", O_RDWR | O_APPEND, false}, {"rw", O_WRONLY, true},     {"r+w", O_WRONLY, true},
      {"wr", O_RDONLY, false},      {"t", O_RDONLY, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    writeFile(p, "content");
    File f(false);
    ASSERT_EQ(f.open(p.c_str(), c.mode), 0);
    EXPECT_EQ(accessMode(f), c.flags);
    EXPECT_EQ(f.length(), c.truncates ? 0 : 7);
  }
  for (const char* bad : {"x", "rx", "+r"}) {
    File f(false);
    EXPECT_THROW(f.open(p.c_str(), bad), ZirizException) << bad;
    EXPECT_EQ(f.handle, -1);
  }
  // Creating modes create with the given permissions (umask aside).
  File w(false);
  ASSERT_EQ(w.open(dir.file("new").c_str(), "w", 0600), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  File missing(false);
  EXPECT_EQ(missing.open(dir.file("none").c_str(), "r"), -1);
  EXPECT_EQ(errno, ENOENT);
  File wide(false);
  EXPECT_EQ(wide.open(L"/dev/null", "r"), 0);
}

TEST(StreamFile, ReadWriteSeekAndClosedFile)
{
  TempDir dir;
  const std::string p = dir.file("f");
  File f(false);
  ASSERT_EQ(f.create(p.c_str()), 0);
  File again(false);
  EXPECT_EQ(again.create(p.c_str()), -1);  // exclusive creation
  EXPECT_EQ(f.write(0, "x"), 0);
  EXPECT_EQ(f.write(10, "0123456789"), 0);
  EXPECT_EQ(f.get_pos(), 10);
  EXPECT_EQ(f.set_pos(3), 0);
  char buf[16] = {};
  std::uint64_t got = 0;
  EXPECT_EQ(f.read(16, buf, &got), 0);
  EXPECT_EQ(got, 7u);
  EXPECT_STREQ(buf, "3456789");
  EXPECT_EQ(f.read(16, buf, &got), 0);
  EXPECT_EQ(got, 0u);  // the end
  EXPECT_EQ(f.set_pos(-1), -1);

  // allocate appends zeros and keeps the position.
  f.set_pos(4);
  EXPECT_EQ(f.allocate(1000), 10);
  EXPECT_EQ(f.length(), 1010);
  EXPECT_EQ(f.get_pos(), 4);
  EXPECT_EQ(readFile(p), std::string("0123456789") + std::string(1000, '\0'));
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(f.close(), 0);

  // A closed file: write fails quietly, read and set_pos are misuse.
  EXPECT_EQ(f.write(1, "x"), -1);
  EXPECT_EQ(f.get_pos(), -1);
  EXPECT_EQ(f.length(), -1);
  EXPECT_EQ(f.allocate(1), -1);
  EXPECT_THROW(f.read(1, buf, &got), ZirizException);
  EXPECT_THROW(f.set_pos(0), ZirizException);
  File open(false);
  ASSERT_EQ(open.open(p.c_str(), "r"), 0);
  EXPECT_THROW(open.read(1, nullptr, &got), ZirizException);

  // A failed system read is reported by the status; the count stays 0.
  File wo(false);
  ASSERT_EQ(wo.open(p.c_str(), "a"), 0);
  got = 5;
  EXPECT_EQ(wo.read(4, buf, &got), -1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(wo.write(3, "abc"), 0);
  EXPECT_EQ(fileLength(p.c_str()), 1013);
  EXPECT_EQ(fileLength(dir.file("none").c_str()), -1);

  // Taking over a descriptor; the destructor closes it.
  const int fd = ::open(p.c_str(), O_RDONLY);
  {
    File taken(fd, true);
    EXPECT_EQ(taken.length(), 1013);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(StreamSafeFile, RemovalModes)
{
  TempDir dir;
  struct Case { int mode; bool removed; } cases[] = {{0, false}, {1, true}, {2, true}, {7, false}};
  for (const auto& c : cases) {
    const std::string p = dir.file("g" + std::to_string(c.mode));
    writeFile(p, "data");
    { SafeFile guard(p.c_str(), c.mode); }
    EXPECT_EQ(access(p.c_str(), F_OK) != 0, c.removed) << c.mode;
  }
  {  // opened through fopen, written, then kept by disarming
    const std::string p = dir.file("kept");
    SafeFile f(2);
    ASSERT_EQ(f.fopen(p.c_str(), "wb"), 1);
    EXPECT_STREQ(static_cast<const char*>(f), p.c_str());
    EXPECT_EQ(f.fwrite("abcdef", 2, 3), 3);
    EXPECT_EQ(f.fclose(), 1);
    f.removeMode = 0;
  }
  EXPECT_EQ(readFile(dir.file("kept")), "abcdef");
  {
    SafeFile f(2);
    ASSERT_EQ(f.fopen(dir.file("kept").c_str(), "rb"), 1);
    char buf[16];
    EXPECT_EQ(f.fread(buf, 4, 4), 6);  // bytes, not items
    EXPECT_EQ(f.fwrite("x", 1, 1), -1);
    EXPECT_EQ(f.fopen(dir.file("none/x").c_str(), "rb"), 0);
    EXPECT_EQ(f.path, dir.file("kept"));  // unchanged by the failed open
  }
  EXPECT_NE(access(dir.file("kept").c_str(), F_OK), 0);
  {  // no path: nothing to remove
    SafeFile f(1);
    f.removeMode = 2;
  }
}

namespace {

struct RemovalTrace {
  std::string path;
  std::vector<std::pair<std::uint64_t, int>> steps;  // offset, byte found there
  int starts = 0, ends = 0;
  std::uint64_t length = 0;
  std::uint64_t handle = 1;
};
RemovalTrace* g_trace = nullptr;

std::uint64_t onStart(const char* title, const char*, std::uint64_t length, int)
{
  EXPECT_STREQ(title, "BEZPIECZNE KASOWANIE");
  ++g_trace->starts;
  g_trace->length = length;
  return g_trace->handle;
}
void onStep(std::uint64_t handle, std::uint64_t offset)
{
  EXPECT_EQ(handle, g_trace->handle);
  const std::string now = readFile(g_trace->path);
  g_trace->steps.emplace_back(offset, static_cast<unsigned char>(now[offset]));
}
void onEnd(std::uint64_t) { ++g_trace->ends; }

struct HookGuard {
  HookGuard()
  {
    secure_remove_start_timer = onStart;
    secure_remove_step_timer = onStep;
    secure_remove_end_timer = onEnd;
  }
  ~HookGuard()
  {
    secure_remove_start_timer = nullptr;
    secure_remove_step_timer = nullptr;
    secure_remove_end_timer = nullptr;
    g_trace = nullptr;
  }
};

}  // namespace

TEST(StreamSecureRemove, ThreePassesThenRemoval)
{
  TempDir dir;
  RemovalTrace trace;
  trace.path = dir.file("secret");
  HookGuard hooks;
  g_trace = &trace;
  writeFile(trace.path, std::string(40000, '\x5A'));
  EXPECT_EQ(secure_remove(trace.path.c_str(), "label", 1), 1);
  EXPECT_NE(access(trace.path.c_str(), F_OK), 0);
  EXPECT_EQ(trace.length, 40000u);
  EXPECT_EQ(trace.starts, 1);
  EXPECT_EQ(trace.ends, 1);
  const std::vector<std::pair<std::uint64_t, int>> expected = {
      {0, 0x00}, {32768, 0x00}, {0, 0xFF}, {32768, 0xFF}, {0, 0x00}, {32768, 0x00}};
  EXPECT_EQ(trace.steps, expected);

  // A start hook answering 0 cancels: the file stays.
  writeFile(trace.path, "keep");
  trace.handle = 0;
  EXPECT_EQ(secure_remove(trace.path.c_str(), "label", 1), 0);
  EXPECT_EQ(readFile(trace.path), "keep");
  // Without progress the hooks are not called.
  trace.steps.clear();
  EXPECT_EQ(secure_remove(trace.path.c_str()), 1);
  EXPECT_TRUE(trace.steps.empty());

  writeFile(trace.path, "");
  EXPECT_EQ(secure_remove(trace.path.c_str()), 1);
  EXPECT_NE(access(trace.path.c_str(), F_OK), 0);
  EXPECT_EQ(secure_remove(dir.file("none").c_str()), 0);
}

TEST(StreamSystemText, ErrorDescriptionAndDeclination)
{
  const std::string text = std::strerror(ENOENT);
  char buf[5];
  EXPECT_EQ(GetSystemErrorDescription(ENOENT, buf, sizeof buf), buf);
  EXPECT_EQ(std::string(buf), text.substr(0, 4));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetSystemErrorDescription(ENOENT, nullptr, 10)), text.size() + 1);
  EXPECT_EQ(std::string(GetSystemErrorDescription(ENOENT, nullptr, 0)), text);
  EXPECT_EQ(std::string(GetSystemErrorDescriptionOEM(ENOENT, buf, 0)), text);
  errno = EACCES;
  char big[256];
  EXPECT_EQ(std::string(GetSystemErrorDescription(~0ULL, big, sizeof big)), std::strerror(EACCES));

  struct Case { unsigned n; int form; } cases[] = {
      {1, 1}, {2, 2}, {3, 2}, {4, 2}, {22, 2}, {104, 2}, {0, 3}, {5, 3}, {11, 3},
      {12, 3}, {14, 3}, {21, 3}, {25, 3}, {112, 3}, {1000001, 3},
  };
  const char* forms[] = {nullptr, "plik", "pliki", "plikow"};
  for (const auto& c : cases)
    EXPECT_STREQ(getDeclinationString(c.n, forms[1], forms[2], forms[3]), forms[c.form]) << c.n;
  EXPECT_STREQ(getDeclinationString(3, "a", nullptr, "c"), "c");
}
