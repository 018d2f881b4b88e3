// OutputFile beyond what the file forms show: targets it refuses without
// touching them, the wiping of its own temporary file, reading back, and two
// outputs recognised as one target.
#include "OutputFile.h"
#include "ut_stream_testutil.h"
#include "suite_need.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uttest;

namespace {

// Refusals: fopen fails with errno, creates nothing and leaves the target.
TEST(OutputFile, RefusedTargetsAreLeftAlone)
{
  TempDir dir;
  writeFile(dir.file("readonly"), "mine");
  ASSERT_EQ(0, ::chmod(dir.file("readonly").c_str(), 0444));
  ASSERT_EQ(0, ::symlink("nowhere", dir.file("dangling").c_str()));
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0700));
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"a folder", dir.file("sub")},
      {"a link to nothing", dir.file("dangling")},
      {"a missing folder", dir.file("none/x")},
      {"a path ending in a slash", dir.file("sub/")},
      {"an empty path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile out;
    errno = 0;
    EXPECT_EQ(0, out.fopen(c.path.c_str(), "wb"));
    EXPECT_NE(0, errno);
    EXPECT_EQ(-1, out.handle);
  }
  if (!root) {  // root may write to any file
    OutputFile out;
    EXPECT_EQ(0, out.fopen(dir.file("readonly").c_str(), "wb"));
    EXPECT_EQ(EACCES, errno);
  }
  EXPECT_EQ("mine", readFile(dir.file("readonly")));
  char to[16] = {};
  EXPECT_EQ(7, ::readlink(dir.file("dangling").c_str(), to, sizeof to - 1));
  struct stat st;
  EXPECT_EQ(0, ::stat(dir.file("sub").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(0, ::access(dir.file("none").c_str(), F_OK));
}

// A temporary file that may hold decrypted content is overwritten before it
// goes; without wiping it is only removed. A second link to the temporary
// file shows what was left in its octets.
TEST(OutputFile, OwnTemporaryFileIsWipedWhenAsked)
{
  TempDir dir;
  for (const bool wipe : {true, false}) {
    SCOPED_TRACE(wipe ? "wiped" : "removed");
    const std::string peek = dir.file(wipe ? "peek1" : "peek2");
    for (const bool closedFirst : {false, true}) {
      {
        OutputFile out(wipe);
        ASSERT_EQ(1, out.fopen(dir.file("plain").c_str(), "wb"));
        ASSERT_EQ(0, out.write(10, "secret0123"));
        ASSERT_TRUE(out.flush()) << "the octets on disk, where wiping matters";
        ASSERT_EQ(0, ::link(out.tempPath().c_str(), peek.c_str()));
        if (closedFirst) {
          ASSERT_EQ(1, out.fclose());
        }
      }
      EXPECT_EQ(wipe ? std::string(10, '\0') : std::string("secret0123"), readFile(peek));
      ::unlink(peek.c_str());
      EXPECT_NE(0, ::access(dir.file("plain").c_str(), F_OK));
    }
  }
}

// "w+" reads back what was written before it is kept; two spellings of one
// target are one target; a second fopen gives up the first temporary file.
TEST(OutputFile, ReadBackAndOneTargetByTwoNames)
{
  TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0700));
  OutputFile a;
  ASSERT_EQ(1, a.fopen(dir.file("sub/x").c_str(), "w+b"));
  ASSERT_EQ(0, a.write(5, "hello"));
  ASSERT_EQ(0, a.set_pos(1));
  char buf[8] = {};
  std::uint64_t got = 0;
  ASSERT_EQ(0, a.read(4, buf, &got));
  EXPECT_EQ("ello", std::string(buf, got));

  OutputFile b;
  ASSERT_EQ(1, b.fopen((dir.file("sub") + "/../sub/./x").c_str(), "wb"));
  EXPECT_TRUE(a.sameTarget(b));
  OutputFile c;
  ASSERT_EQ(1, c.fopen(dir.file("sub/y").c_str(), "wb"));
  EXPECT_FALSE(a.sameTarget(c));
  const std::string first = c.tempPath();
  ASSERT_EQ(1, c.fopen(dir.file("sub/z").c_str(), "wb"));
  EXPECT_NE(0, ::access(first.c_str(), F_OK));

  EXPECT_EQ(0, a.commit());
  EXPECT_EQ("hello", readFile(dir.file("sub/x")));
  EXPECT_TRUE(a.tempPath().empty());
  EXPECT_EQ(0, a.commit()) << "nothing left to do";
}

// Gathered writes land as written: a run of small writes, patches back into
// what is still gathered and into what already reached the file, writes past
// the end (a hole of zeros), writes larger than a block and reads back, all
// checked against a plain string after every step; position and length are
// the caller's view throughout, and the committed file is the string.
TEST(OutputFile, GatheredWritesLandAsWritten)
{
  TempDir dir;
  for (const unsigned seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::string target = dir.file("out" + std::to_string(seed));
    OutputFile out;
    ASSERT_EQ(1, out.fopen(target.c_str(), "w+b"));
    std::string model;
    std::size_t pos = 0;
    for (int step = 0; step < 3000; ++step) {
      const std::size_t kind = below(100);
      if (kind < 80) {
        // The DER writers' pieces: a tag, a length, a short value.
        std::string piece(1 + below(9), '\0');
        for (char& c : piece) c = static_cast<char>('a' + below(26));
        ASSERT_EQ(0, out.write(piece.size(), piece.data()));
        if (model.size() < pos + piece.size()) model.resize(pos + piece.size(), '\0');
        model.replace(pos, piece.size(), piece);
        pos += piece.size();
      } else if (kind < 86) {
        // Back a few octets to patch a length, then on at the end.
        pos = pos - below(std::min<std::size_t>(pos, 64) + 1);
        ASSERT_EQ(0, out.set_pos(static_cast<std::int64_t>(pos)));
      } else if (kind < 88) {
        ASSERT_EQ(0, out.set_pos(static_cast<std::int64_t>(pos = model.size())));
      } else if (kind < 90) {
        // Far behind, into what already reached the file.
        ASSERT_EQ(0, out.set_pos(static_cast<std::int64_t>(pos = below(model.size() + 1))));
      } else if (kind < 93) {
        ASSERT_EQ(0, out.set_pos(static_cast<std::int64_t>(pos = model.size() + below(5000))));
      } else if (kind < 95) {
        std::string big(OutputFile::kBlock + below(3 * OutputFile::kBlock), static_cast<char>('A' + below(26)));
        ASSERT_EQ(0, out.write(big.size(), big.data()));
        if (model.size() < pos + big.size()) model.resize(pos + big.size(), '\0');
        model.replace(pos, big.size(), big);
        pos += big.size();
      } else {
        const std::size_t from = below(model.size() + 1);
        const std::size_t want = 1 + below(200);
        ASSERT_EQ(0, out.set_pos(static_cast<std::int64_t>(from)));
        std::string got(want, '\0');
        std::uint64_t n = 0;
        ASSERT_EQ(0, out.read(want, &got[0], &n));
        got.resize(n);
        ASSERT_EQ(model.substr(from, want), got) << "read back at " << from;
        pos = from + n;
      }
      ASSERT_EQ(static_cast<std::int64_t>(pos), out.get_pos()) << "step " << step;
      ASSERT_EQ(static_cast<std::int64_t>(model.size()), out.length()) << "step " << step;
    }
    ASSERT_EQ(0, out.commit());
    EXPECT_TRUE(readFile(target) == model) << "the committed file differs";
  }
}

// A caller that closes the output (through the File it is handed as, too)
// and then commits puts in place everything it wrote, gathered or not.
TEST(OutputFile, CloseBeforeCommitKeepsTheGatheredOutput)
{
  struct Case {
    const char* name;
    std::size_t size;
    bool asFile;
  } cases[] = {
      {"a few octets, closed as OutputFile", 5, false},
      {"a few octets, closed as File", 5, true},
      {"a block and a few octets, closed as File", OutputFile::kBlock + 7, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string target = dir.file("closed");
    std::string data(c.size, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>('a' + i % 26);
    OutputFile out;
    ASSERT_EQ(1, out.fopen(target.c_str(), "wb")) << c.name;
    for (std::size_t at = 0; at < data.size(); at += 5)
      ASSERT_EQ(0, out.write(std::min<std::size_t>(5, data.size() - at), data.data() + at)) << c.name;
    EXPECT_EQ(0, c.asFile ? static_cast<File&>(out).close() : out.close()) << c.name;
    ASSERT_EQ(0, out.commit()) << c.name;
    EXPECT_TRUE(readFile(target) == data) << c.name;
  }
}

// A write that fails when the gathered octets reach the device is reported
// by commit() and fclose() with the device's errno, and a block written at
// once fails at once; nothing is reported done that was not.
TEST(OutputFile, FailedBlockWriteIsReported)
{
  // A device of the kernel, which no package installs.
  SUITE_SKIP_UNLESS(::access("/dev/full", W_OK) == 0, "no writable /dev/full");
  {
    OutputFile out;
    ASSERT_EQ(1, out.fopen("/dev/full", "wb"));
    ASSERT_TRUE(out.direct());
    ASSERT_EQ(0, out.write(3, "abc"));
    errno = 0;
    EXPECT_EQ(-1, out.commit());
    EXPECT_EQ(ENOSPC, errno);
  }
  {
    OutputFile out;
    ASSERT_EQ(1, out.fopen("/dev/full", "wb"));
    ASSERT_EQ(0, out.write(3, "abc"));
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(0, out.fclose()) << "the failed block stays a failure";
  }
  {
    // Closed before the commit: the close writes what is gathered, and its
    // failure stays one.
    OutputFile out;
    ASSERT_EQ(1, out.fopen("/dev/full", "wb"));
    ASSERT_EQ(0, out.write(3, "abc"));
    errno = 0;
    EXPECT_EQ(-1, out.close());
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(-1, out.commit());
  }
  {
    OutputFile out;
    ASSERT_EQ(1, out.fopen("/dev/full", "wb"));
    const std::string big(OutputFile::kBlock, 'x');
    EXPECT_EQ(-1, out.write(big.size(), big.data()));
  }
}

}  // namespace

// The mode of what commit() puts in place: a replaced file keeps its own
// whatever the umask; a new one gets 0600, or 0666 less the umask in a
// process that asked for it (the desktop programs), or the caller's own
// mode; the temporary file stays private while it is written.
TEST(OutputFile, CommittedModeIsTheReplacedFilesOrTheUmasks)
{
  struct Case {
    const char* what;
    mode_t before;  // 0: no file before
    mode_t mask;
    mode_t after;
    bool umaskMode;    // the process asked for the umask's mode
    mode_t asked = 0;  // setNewFileMode's bits; 0: not called
    bool atOnce = true;  // setNewFileMode's: the temporary file takes them at once
  };
  const Case cases[] = {
      {"replaced 0644 under 077", 0644, 077, 0644, true},
      {"replaced 0640 under 022", 0640, 022, 0640, false},
      {"new by default under 022", 0, 022, 0600, false},
      {"new under 022", 0, 022, 0644, true},
      {"new under 077", 0, 077, 0600, true},
      {"new under 027", 0, 027, 0640, true},
      // A caller's own mode for a new file holding secrets, never the umask's.
      {"new, 0600 asked, under 022", 0, 022, 0600, true, 0600},
      {"replaced 0644, 0600 asked", 0644, 022, 0644, true, 0600},
      // Wider bits (a signed copy of a readable input) only at the commit.
      {"new, 0644 asked for the commit, under 077", 0, 077, 0644, false, 0644, false},
      {"new, 0604 asked for the commit", 0, 022, 0604, false, 0604, false},
      {"replaced 0640, 0644 asked for the commit", 0640, 022, 0640, false, 0644, false},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir.file("out" + std::to_string(n++));
    if (c.before != 0) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
      ASSERT_EQ(0, ::chmod(target.c_str(), c.before));
    }
    const mode_t old = ::umask(c.mask);
    OutputFile::useUmaskForNewFiles(c.umaskMode);
    OutputFile out;
    int opened = out.fopen(target.c_str(), "wb");
    if (opened == 1 && c.asked != 0)
      opened = out.setNewFileMode(c.asked, c.atOnce);
    struct stat temp {};
    const int seen = opened == 1 ? ::stat(out.tempPath().c_str(), &temp) : -1;
    const short committed = opened == 1 && out.write(2, "ok") == 0 ? out.commit() : -1;
    ::umask(old);
    OutputFile::useUmaskForNewFiles(false);
    ASSERT_EQ(1, opened);
    ASSERT_EQ(0, seen);
    EXPECT_EQ(0600u, temp.st_mode & 07777) << "the temporary file while written";
    ASSERT_EQ(0, committed);
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 07777) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ("ok", readFile(target));
  }
}
