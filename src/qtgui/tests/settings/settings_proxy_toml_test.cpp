// The editor of the cloud-token configuration's proxy table, read back by
// Python's tomllib: the exact values (quotes, backslashes, line breaks and
// control characters included) in a table of five keys, every other table
// as before and the bytes around the table untouched; files it must not
// change stay byte for byte; the mode is kept (0600 for a new file) and a
// link still names the file it named.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "suite_cli.h"
#include "suite_need.h"
#include "tolvo/TolvoConfig.h"

namespace {

// Checks the file against the expected proxy table and, when the old file
// is given, every other table against it.
const char kChecker[] = R"PY(
import json, sys, tomllib
after = tomllib.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))
want = json.load(open(sys.argv[2], encoding='utf-8'))
got = after.pop('CloudProxy', None)
if got != want:
    sys.exit('proxy table %r, expected %r' % (got, want))
if len(sys.argv) > 3:
    before = tomllib.loads(open(sys.argv[3], 'rb').read().decode('utf-8'))
    before.pop('CloudProxy', None)
    if before != after:
        sys.exit('other tables changed: %r -> %r' % (before, after))
print('ok')
)PY";

const std::string kFull =
    "# cloud tokens\n"
    "[tolvoActivation]\n"
    "URL = \"https://act.example/api\"\n"
    "\n"
    "[CloudProxy]\n"
    "USE_PROXY_FROM_SYSTEM = \"0\"\n"
    "HOST = \"old.example\"\n"
    "PORT = 8080\n"
    "EXTRA = 1\n"
    "\n"
    "[tolvoKeys]\n"
    "URL = \"https://keys.example/api\"\n"
    "[[tolvo.Token]]\n"
    "DEV_ID = \"d-1\"\n";

class ProxyTable : public ::testing::Test {
protected:
  void SetUp() override { SUITE_NEED_PATH("/usr/bin/python3", "python3"); }

  std::string path() const { return dir.file("novariCloud.ini"); }

  // Runs the checker; empty when it agrees.
  std::string check(bool useSystem, const std::string& host, int port, const std::string& user,
                    const std::string& password, bool compareOld)
  {
    QJsonObject want;
    want.insert(QStringLiteral("USE_PROXY_FROM_SYSTEM"), useSystem ? "1" : "0");
    want.insert(QStringLiteral("HOST"), QString::fromStdString(useSystem ? "" : host));
    want.insert(QStringLiteral("PORT"), useSystem ? 0 : port);
    want.insert(QStringLiteral("USER"), QString::fromStdString(useSystem ? "" : user));
    want.insert(QStringLiteral("PASSWORD"), QString::fromStdString(useSystem ? "" : password));
    suitetest::writeFile(dir.file("want.json"), QJsonDocument(want).toJson().toStdString());
    suitetest::writeFile(dir.file("check.py"), std::string(kChecker));
    std::string out;
    const bool ok = suitetest::run(dir, "python3 check.py novariCloud.ini want.json" +
                                            std::string(compareOld ? " old.ini" : ""),
                                   out);
    return ok ? std::string() : out.empty() ? "checker failed" : out;
  }

  static mode_t modeOf(const std::string& p)
  {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  suitetest::ScratchDir dir;
};

TEST_F(ProxyTable, WritesExactValuesAndKeepsTheRest)
{
  struct Case {
    const char* what;
    std::string before;
    bool useSystem;
    std::string host;
    int port;
    std::string user, password;
    std::string head;  // the bytes before the table, kept
    std::string tail;  // the bytes after it, kept
  } cases[] = {
      {"table in the middle replaced", kFull, false, "proxy.local", 3128, "jan", "tajne",
       kFull.substr(0, kFull.find("[CloudProxy]")), kFull.substr(kFull.find("[tolvoKeys]"))},
      {"quotes, backslashes and breaks stay inside the strings", kFull, false, "h\"ost\\", 1,
       "u\"\nPORT = 9\n[evil]\nK = \"", "C:\\path\\\"x\"\t\r\x01\x7f", kFull.substr(0, kFull.find("[CloudProxy]")),
       kFull.substr(kFull.find("[tolvoKeys]"))},
      {"Polish and other non-ASCII letters", kFull, false, "zażółć.example", 65535, "użytkownik", "hasło€𝄞",
       kFull.substr(0, kFull.find("[CloudProxy]")), kFull.substr(kFull.find("[tolvoKeys]"))},
      {"system settings write empty values and port 0", kFull, true, "ignored", 3128, "ignored", "ignored",
       kFull.substr(0, kFull.find("[CloudProxy]")), kFull.substr(kFull.find("[tolvoKeys]"))},
      // Written first, the table would take the root keys over.
      {"root keys without a final line break, no table", "TOP = 1\nNAME = \"n\"", false, "h", 80, "", "",
       "TOP = 1\nNAME = \"n\"\n", ""},
      {"last table of the file", "[a]\nX = 1\n[CloudProxy]\nHOST = \"o\"\n", false, "h", 80, "u", "p", "[a]\nX = 1\n",
       ""},
      {"header words inside a multi-line string", "[a]\nS = \"\"\"\n[CloudProxy]\nHOST = \"in\"\n\"\"\"\n", false, "h",
       80, "u", "p", "[a]\nS = \"\"\"\n[CloudProxy]\nHOST = \"in\"\n\"\"\"\n", ""},
      {"bracketed lines inside a multi-line array", "A = [\n[1, 2],\n[3],\n]\n[CloudProxy]\nHOST = \"o\"\n[b]\nY = 2\n",
       false, "h", 80, "u", "p", "A = [\n[1, 2],\n[3],\n]\n", "[b]\nY = 2\n"},
      {"quoted header with a comment", "[ \"CloudProxy\" ] # c\nHOST = \"a\"\n[z]\nQ = 2\n", false, "h", 80, "u",
       "p", "", "[z]\nQ = 2\n"},
      {"CRLF line ends", "[a]\r\nX = 1\r\n[CloudProxy]\r\nHOST = \"o\"\r\n[b]\r\nY = 2\r\n", false, "h", 80, "u",
       "p", "[a]\r\nX = 1\r\n", "[b]\r\nY = 2\r\n"},
      {"empty file", "", false, "h", 80, "u", "p", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::writeFile(path(), c.before);
    suitetest::writeFile(dir.file("old.ini"), c.before);
    ASSERT_EQ(0, ::chmod(path().c_str(), 0644));
    TolvoConfig config(path(), "", "", "", false);
    ASSERT_TRUE(config.updateProxyInConfiguration(c.useSystem, c.host, c.port, c.user, c.password));
    EXPECT_EQ("", check(c.useSystem, c.host, c.port, c.user, c.password, true));
    const std::string after = suitetest::readFile<std::string>(path());
    EXPECT_EQ(0, after.compare(0, c.head.size(), c.head)) << after;
    ASSERT_GE(after.size(), c.tail.size());
    EXPECT_EQ(c.tail, after.substr(after.size() - c.tail.size())) << after;
    // The file holds the proxy password: whatever its mode was, only its
    // owner reads it afterwards.
    EXPECT_EQ(0600u, modeOf(path()));
  }
}

TEST_F(ProxyTable, RefusesWhatItCannotWriteSafely)
{
  std::string huge(1024 * 1024 + 1, '#');
  struct Case {
    const char* what;
    std::string before;
    std::string host;
  } cases[] = {
      {"not TOML", "[[[[\n = = \"\n", "h"},
      // A bare carriage return is no line end; the new lines would complete it.
      {"a lone carriage return", "\r", "h"},
      {"an array of proxy tables", "[[CloudProxy]]\nHOST = \"a\"\n[[CloudProxy]]\nHOST = \"b\"\n", "h"},
      {"the proxy table given by dotted keys", "CloudProxy.HOST = \"a\"\n", "h"},
      {"a value that is no UTF-8", "[a]\nX = 1\n", "\xff\xfe"},
      {"a file larger than the module reads", huge, "h"},
      {"nesting deeper than the module reads", "A = " + std::string(40, '[') + std::string(40, ']') + "\n", "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::writeFile(path(), c.before);
    ASSERT_EQ(0, ::chmod(path().c_str(), 0640));
    TolvoConfig config(path(), "", "", "", false);
    EXPECT_FALSE(config.updateProxyInConfiguration(false, c.host, 80, "u", "p"));
    EXPECT_EQ(c.before, suitetest::readFile<std::string>(path()));
    EXPECT_EQ(0640u, modeOf(path()));
  }
  // No temporary file is left behind.
  std::string listing;
  ASSERT_TRUE(suitetest::run(dir, "ls -A", listing));
  EXPECT_EQ("novariCloud.ini\n", listing);
}

TEST_F(ProxyTable, NewFileIsPrivateAndLinksStayLinks)
{
  {
    SCOPED_TRACE("no file yet");
    TolvoConfig config(path(), "", "", "", false);
    ASSERT_TRUE(config.updateProxyInConfiguration(false, "h", 3128, "u", "p"));
    EXPECT_EQ("", check(false, "h", 3128, "u", "p", false));
    EXPECT_EQ(0600u, modeOf(path()));
  }
  {
    SCOPED_TRACE("a link to the file");
    ASSERT_EQ(0, ::unlink(path().c_str()));
    suitetest::writeFile(dir.file("real.ini"), "[a]\nX = 1\n");
    ASSERT_EQ(0, ::chmod(dir.file("real.ini").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("real.ini", path().c_str()));
    TolvoConfig config(path(), "", "", "", false);
    ASSERT_TRUE(config.updateProxyInConfiguration(false, "h2", 81, "", ""));
    struct stat st;
    ASSERT_EQ(0, ::lstat(path().c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("", check(false, "h2", 81, "", "", false));
    EXPECT_EQ(0600u, modeOf(dir.file("real.ini")));
  }
  {
    SCOPED_TRACE("a folder that does not exist");
    TolvoConfig config(dir.file("none/novariCloud.ini"), "", "", "", false);
    EXPECT_FALSE(config.updateProxyInConfiguration(false, "h", 80, "", ""));
  }
}

}  // namespace
