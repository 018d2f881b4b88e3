// The card log: off by default, to a file (mode 0600, appended line by line) or
// to standard error.
#include "logapi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& text)
{
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

bool isTime(const std::string& t)
{
  // "2026-12-28, 09:17:18.123"
  const std::string shape = "dddd-dd-dd, dd:dd:dd.ddd";
  if (t.size() != shape.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
  return true;
}

struct Line {
  long pid = -1, tid = -1;
  std::string text;
};

// Parses "<time> [<pid>, <tid>]: <text>", the numbers right-aligned in 6 columns.
bool parseLine(const std::string& l, Line& out)
{
  if (l.size() < 24 || !isTime(l.substr(0, 24)) || l.compare(24, 2, " [") != 0) return false;
  const size_t comma = l.find(", ", 26);
  const size_t close = l.find("]: ", 26);
  if (comma == std::string::npos || close == std::string::npos || comma > close) return false;
  const std::string pid = l.substr(26, comma - 26), tid = l.substr(comma + 2, close - comma - 2);
  if (pid.size() < 6 || tid.size() < 6) return false;
  out.pid = std::stol(pid);
  out.tid = std::stol(tid);
  out.text = l.substr(close + 3);
  return out.pid > 0 && out.tid > 0;
}

class CardLog : public ::testing::Test {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/sclogXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    logDelFileLog();
  }
  void TearDown() override
  {
    logDelFileLog();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(CardLog, OffUntilADestinationIsChosen)
{
  logWrite("sc", 0, "lost");
  logWriteVar("sc", 0, "lost %d", 1);
  const std::string path = dir_ + "/card.log";
  ASSERT_EQ(logAddFileLog(path.c_str()), 0);
  logWrite("sc", 0, "kept");
  logDelFileLog();
  logWrite("sc", 0, "lost again");
  const auto l = lines(slurp(path));
  ASSERT_EQ(l.size(), 1u);
  Line m;
  ASSERT_TRUE(parseLine(l[0], m)) << l[0];
  EXPECT_EQ(m.text, "kept");
}

TEST_F(CardLog, FileLinesAppendWithPidAndThread)
{
  const std::string path = dir_ + "/card.log";
  {
    std::ofstream pre(path);
    pre << "earlier\n";
  }
  ::chmod(path.c_str(), 0600);
  ASSERT_EQ(logAddFileLog(path.c_str()), 0);
  logWrite("sc", 1, "=> 00 A4 04 00 07 A0 00 00 00 63 50 4B");
  logWriteVar("sc", 1, "SW=%04X %s", 0x9000, "OK");
  const std::string big(5000, 'x');
  logWriteVar("sc", 1, "%s", big.c_str());
  const auto l = lines(slurp(path));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "earlier");
  const char* texts[] = {"=> 00 A4 04 00 07 A0 00 00 00 63 50 4B", "SW=9000 OK", big.c_str()};
  for (size_t i = 0; i < 3; ++i) {
    Line m;
    ASSERT_TRUE(parseLine(l[i + 1], m)) << l[i + 1].substr(0, 80);
    EXPECT_EQ(m.pid, static_cast<long>(::getpid()));
    EXPECT_EQ(m.text, texts[i]);
  }
}

TEST_F(CardLog, NewFileIsPrivate)
{
  const std::string path = dir_ + "/fresh.log";
  const mode_t old = ::umask(0);
  const int rc = logAddFileLog(path.c_str());
  ::umask(old);
  ASSERT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CardLog, UnwritablePathKeepsThePreviousDestination)
{
  const std::string good = dir_ + "/good.log";
  ASSERT_EQ(logAddFileLog(good.c_str()), 0);
  EXPECT_EQ(logAddFileLog((dir_ + "/missing/dir/x.log").c_str()), ENOENT);
  EXPECT_EQ(logAddFileLog(dir_.c_str()), EISDIR);
  logWrite("sc", 0, "still here");
  const auto l = lines(slurp(good));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("]: still here"), std::string::npos);
}

TEST_F(CardLog, LongPathIsCutAt1024)
{
  // Directories so that a file name completes the path at exactly 1024 characters.
  std::string d = dir_;
  while (d.size() < 1024 - 300) {
    d += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0) << errno;
  }
  const std::string cut = d + "/" + std::string(1024 - d.size() - 1, 'f');
  ASSERT_EQ(cut.size(), 1024u);
  const std::string full = cut + "-beyond";
  ASSERT_EQ(logAddFileLog(full.c_str()), 0);
  logWrite("sc", 0, "cut");
  EXPECT_EQ(::access(full.c_str(), F_OK), -1);
  EXPECT_NE(slurp(cut).find("]: cut"), std::string::npos);
}

TEST_F(CardLog, EmptyPathMeansStandardError)
{
  const std::string path = dir_ + "/stderr.txt";
  fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  const int rcEmpty = logAddFileLog("");
  logWrite("sc", 0, "to stderr");
  const int rcNull = logAddFileLog(nullptr);
  logWriteVar("sc", 0, "code %ld", -1L);
  logDelFileLog();
  // Without a standard error the choice is refused.
  ::close(STDERR_FILENO);
  const int rcClosed = logAddFileLog("");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(rcEmpty, 0);
  EXPECT_EQ(rcNull, 0);
  EXPECT_EQ(rcClosed, 2);
  const auto l = lines(slurp(path));
  ASSERT_EQ(l.size(), 2u);
  Line m;
  ASSERT_TRUE(parseLine(l[0], m)) << l[0];
  EXPECT_EQ(m.text, "to stderr");
  ASSERT_TRUE(parseLine(l[1], m)) << l[1];
  EXPECT_EQ(m.text, "code -1");
}

TEST(CardLogTime, Format)
{
  char buffer[50];
  EXPECT_EQ(getStrCurrentTime(buffer), buffer);
  EXPECT_TRUE(isTime(buffer)) << buffer;
  EXPECT_EQ(logInitialize(), 0);
  EXPECT_EQ(logAddModule("sc"), 0);
}

}  // namespace
