// The call log: one whole line per entry, secrets masked, off unless
// MORVELAN_CALL_LOG switches it on; the log file is appended to and never
// reached through a link.
#include "src/api/core/logwriter.h"
#include "src/src/config/pcfgfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "src/api/tests/core/api_testutil.h"

namespace {

using apitest::TempDir;

// Raw system call for the kernel's thread id, the number the log prints after "tid";
// std::thread::id would not compare with it.
std::string tid() { return std::to_string(static_cast<long>(::syscall(SYS_gettid))); }

// The line with its time stamp ("YYYY-MM-DD HH:MM:SS" after the level tag)
// replaced by "<T>"; a line without one is returned marked.
std::string unstamped(const std::string& line)
{
  // In the shape a 'd' stands for a digit and any other character for itself. The closing space
  // belongs to it, so the stamp takes 20 characters.
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  const size_t tag = line.find(". ");
  // The length test comes before any indexing and keeps tag + 2 + k inside the line below. A line
  // starting with ". " has no level and is refused by tag > 0.
  bool ok = tag != std::string::npos && tag > 0 && line.size() >= tag + 2 + shape.size();
  for (size_t i = 0; ok && i < tag; ++i)
    ok = line[i] >= 'A' && line[i] <= 'Z';
  // Having ok in the condition ends the loop at the first mismatch, so a later matching character
  // cannot turn the result back to true.
  for (size_t k = 0; ok && k < shape.size(); ++k) {
    const char c = line[tag + 2 + k];
    ok = shape[k] == 'd' ? (c >= '0' && c <= '9') : c == shape[k];
  }
  if (!ok)
    return "no time stamp: " + line;
  // For "INFO. 2024-01-02 03:04:05 Funkcja" tag is 4: the first 6 characters stay, the 20 of the
  // stamp become "<T> ", and the rest is taken from index 26.
  return line.substr(0, tag + 2) + "<T> " + line.substr(tag + 2 + shape.size());
}

// Cuts `prefix` off the front of `s`; false when `s` does not start with it.
bool eat(std::string& s, const std::string& prefix)
{
  // compare() stops at the end of s, so a text shorter than the prefix counts as different, and s
  // is left as it was.
  if (s.compare(0, prefix.size(), prefix) != 0)
    return false;
  s.erase(0, prefix.size());
  return true;
}

// Cuts a decimal number off the front of `s`.
bool eatNumber(std::string& s, int& out)
{
  size_t n = 0;
  // At most nine digits are taken, so the value is no more than 999999999 and fits an int; stoi
  // cannot throw. Digits beyond the ninth stay in s and make the caller's next eat() fail.
  while (n < s.size() && n < 9 && s[n] >= '0' && s[n] <= '9')
    ++n;
  // With no digit in front, both s and out keep their values.
  if (n == 0)
    return false;
  out = std::stoi(s.substr(0, n));
  s.erase(0, n);
  return true;
}

TEST(LogWriter, EachEntryIsOneLineWithLevelStampThreadAndTexts)
{
  TempDir dir;
  const std::string path = dir.file("call.log");
  {
    // The inner scope destroys the writer before the file is read back.
    LogWriter log(path.c_str());
    ASSERT_TRUE(log.enabled());
    log.write(LogFile::Info, "BEGIN", "mrvGetProfile");
    log.write(LogFile::Error, "END. Wynik: 31", "mrvGetProfile");
    log.write(LogFile::Warning, "BEGIN", "mrvEncryptFile", "inFile: a.pdf, outFile: NULL");
    // The path holds one backslash and a tab. In the line the backslash is doubled and the tab
    // becomes \x09, so an escaped byte cannot be mistaken for the same characters in the original
    // text.
    log.write(LogFile::Debug, "BEGIN", "mrvAddServer",
              LogParams().add("name", "LDAP_1").add("port", 389).add("path", "C:\\a\tb"));
    // Texts from outside cannot start a line of their own.
    log.write(LogFile::Info, "line\nbreak", "fn\r\n", "inFile: x\ny");
  }
  const std::string t = tid();
  const std::vector<std::string> expected = {
      "INFO. <T> Funkcja: mrvGetProfile. tid " + t + ": BEGIN. ",
      "ERROR. <T> Funkcja: mrvGetProfile. tid " + t + ": END. Wynik: 31. ",
      "WARNING. <T> Funkcja: mrvEncryptFile. tid " + t + ": BEGIN. Parametry: inFile: a.pdf, outFile: NULL. ",
      "DEBUG. <T> Funkcja: mrvAddServer. tid " + t +
          ": BEGIN. Parametry: name: LDAP_1, port: 389, path: C:\\\\a\\x09b. ",
      "INFO. <T> Funkcja: fn\\x0D\\x0A. tid " + t + ": line\\x0Abreak. Parametry: inFile: x\\x0Ay. ",
  };
  const std::vector<std::string> got = apitest::lines(path);
  // Must be fatal: the loop below indexes expected by the size of got.
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(expected[i], unstamped(got[i])) << "line " << i;
}

TEST(LogWriter, LongValuesAreCutAndBytesWrittenInHex)
{
  TempDir dir;
  const std::string path = dir.file("call.log");
  // The leading zero byte shows that the length decides how much is written, not a terminator.
  const unsigned char bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
  {
    LogWriter log(path.c_str());
    // Level 0 gives an INFO line, as the concurrent test below relies on. The smallest long long
    // is written as a subtraction because its magnitude does not fit a signed literal.
    log.write(0, "BEGIN", "f",
              LogParams()
                  .add("inFile", std::string(10000, 'a'))
                  .addBytes("id", bytes, sizeof bytes)
                  .addHandle("obj", nullptr)
                  .add("dn", static_cast<const char*>(nullptr))
                  .add("max", ~0UL)
                  .add("min", static_cast<long long>(-9223372036854775807LL - 1))
                  .add("flag", true));
  }
  const std::vector<std::string> got = apitest::lines(path);
  ASSERT_EQ(1u, got.size());
  // The cut value keeps its first kMaxValue characters and is followed by its full length, so
  // 10000 still stands in the line. The pair after it starts as usual.
  EXPECT_NE(std::string::npos,
            got[0].find("inFile: " + std::string(LogParams::kMaxValue, 'a') +
                        "...(10000 bytes), id: 007FA5FF, obj: NULL, dn: NULL, max: 18446744073709551615, "
                        "min: -9223372036854775808, flag: 1. "))
      << got[0];
  EXPECT_LT(got[0].size(), 500u);
}

TEST(LogWriter, SecretsAreMaskedInEveryForm)
{
  // The searched word sits in the middle, so a value that lost some characters at either end would
  // still be found.
  const std::string secret = "Zq7-secret-Zq7";
  // A copy without a terminating zero, for the overload that takes a pointer to unsigned bytes and
  // no length.
  const std::vector<unsigned char> attrBytes(secret.begin(), secret.end());
  struct Case {
    const char* what;
    std::function<void(LogWriter&)> write;
    const char* shown;  // what stands in the line instead of the secret
  };
  // In the raw text case the mask swallows everything after "pass: ", the path too: free text does
  // not tell where a secret ends, so the expected line closes right after the stars.
  const Case cases[] = {
      {"argument named pass",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().add("pass", secret.c_str())); }, "pass: ***"},
      {"argument named proxyPass",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().add("user", "bob").add("proxyPass", secret)); },
       "user: bob, proxyPass: ***"},
      {"secret name in other case",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().add("PROXYPASS", secret)); }, "PROXYPASS: ***"},
      {"PIN by name", [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().add("newPin", secret)); },
       "newPin: ***"},
      {"password output marked by the caller",
       [&](LogWriter& l) { l.write(0, "END", "f", LogParams().add("out", LogWriter::secret(secret))); },
       "out: ***"},
      {"attribute bytes marked by the caller",
       [&](LogWriter& l) {
         l.write(0, "END", "f", LogParams().add("id", 20).add("value", LogWriter::secret(attrBytes.data())));
       },
       "id: 20, value: ***"},
      {"bytes under a secret name",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().addBytes("pass", secret.data(), secret.size())); },
       "pass: ***"},
      {"number under a secret name",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", LogParams().add("pin", 123456789)); }, "pin: ***"},
      {"raw parameter text",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", ("user: bob, pass: " + secret + ", path: /x").c_str()); },
       "Parametry: user: bob, pass: ***. "},
      {"data under a secret label",
       [&](LogWriter& l) { l.write(0, "BEGIN", "f", nullptr, "proxyPass", secret.data(), secret.size()); },
       "Parametry: proxyPass: ***. "},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so the line count below belongs to one write.
    TempDir dir;
    const std::string path = dir.file("call.log");
    {
      LogWriter log(path.c_str());
      c.write(log);
    }
    const std::string text = apitest::slurp(path);
    // No parameter name or function name written above contains this word, so a hit can come from
    // the value alone.
    EXPECT_EQ(std::string::npos, text.find("secret")) << c.what << ": " << text;
    EXPECT_NE(std::string::npos, text.find(c.shown)) << c.what << ": " << text;
    EXPECT_EQ(1u, apitest::lines(path).size()) << c.what;
  }
}

TEST(LogWriter, SecretMarkShowsOnlyAbsence)
{
  // A null pointer is shown as NULL even when marked secret, while an empty string gets the stars,
  // so the log does not tell that a password was empty. For bytes, null wins over the length of 4.
  EXPECT_EQ("pass: NULL, out: ***, data: NULL",
            LogParams()
                .add("pass", LogWriter::secret(nullptr))
                .add("out", LogWriter::secret(std::string()))
                .addBytes("data", nullptr, 4)
                .text());
  // Names that merely contain a secret word are not secret.
  EXPECT_FALSE(LogParams::isSecretName("passive"));
  // Starts with "pin" but is a harmless counter, unlike newPin above, which ends with the word.
  EXPECT_FALSE(LogParams::isSecretName("pinCount"));
  EXPECT_FALSE(LogParams::isSecretName(nullptr));
  EXPECT_TRUE(LogParams::isSecretName("vardoPassword"));
}

TEST(LogWriter, ConcurrentWritersProduceWholeLines)
{
  TempDir dir;
  const std::string path = dir.file("call.log");
  const int threads = 8, perThread = 300;
  {
    LogWriter log(path.c_str());
    // The threads share one writer by reference but take t by value, since the loop variable
    // changes while they run.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&log, t] {
        // Length and letter both depend on the thread: thread 0 writes 64 times 'a', thread 7
        // writes 176 times 'h'. Pieces of two entries mixed in one line therefore cannot pass the
        // parse below.
        const std::string filler(64 + 16 * t, static_cast<char>('a' + t));
        for (int i = 0; i < perThread; ++i)
          log.write(0, "BEGIN", "mrvWorker", LogParams().add("t", t).add("i", i).add("fill", filler));
      });
    // The join has to come before the scope ends, or threads would write through a destroyed
    // writer.
    for (std::thread& th : pool)
      th.join();
  }
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : apitest::lines(path)) {
    std::string rest = unstamped(line);
    int threadNo = 0, t = -1, i = -1;
    // The order matters: t is read and range-checked before the filler is built from it, and &&
    // stops at the first failure. The final comparison rejects anything left behind the filler.
    const bool ok = eat(rest, "INFO. <T> Funkcja: mrvWorker. tid ") && eatNumber(rest, threadNo) &&
                    eat(rest, ": BEGIN. Parametry: t: ") && eatNumber(rest, t) && eat(rest, ", i: ") &&
                    eatNumber(rest, i) && eat(rest, ", fill: ") && t >= 0 && t < threads &&
                    eat(rest, std::string(64 + 16 * t, static_cast<char>('a' + t))) && rest == ". ";
    ASSERT_TRUE(ok) << line;
    EXPECT_TRUE(seen.insert({t, i}).second) << "repeated: " << line;
  }
  // 8 threads times 300 entries make 2400 distinct pairs. As repeats are reported above, this
  // count shows that no entry was lost.
  EXPECT_EQ(static_cast<size_t>(threads * perThread), seen.size());
}

TEST(LogWriter, EarlierLogIsKeptAndAppendedTo)
{
  TempDir dir;
  const std::string path = dir.file("call.log");
  { LogWriter(path.c_str()).write(0, "FIRST", "f"); }
  { LogWriter(path.c_str()).write(0, "SECOND", "f"); }
  // Each temporary writer above ended with its statement, so the second one had to open a file
  // that already existed.
  const std::vector<std::string> got = apitest::lines(path);
  ASSERT_EQ(2u, got.size());
  EXPECT_NE(std::string::npos, got[0].find("FIRST"));
  EXPECT_NE(std::string::npos, got[1].find("SECOND"));
}

TEST(LogWriter, NewLogFileIsPrivate)
{
  TempDir dir;
  const std::string path = dir.file("call.log");
  // With the mask at 0 the kernel takes no bits away, and the test sees the mode the writer asked
  // for. Under a mask of 077 even a request for 0666 would end as 0600. The mask is process-wide,
  // so it is put back.
  const mode_t old = ::umask(0);
  { LogWriter(path.c_str()).write(0, "BEGIN", "f"); }
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

// Something else under the log's name leaves the log off and is not touched.
TEST(LogWriter, OnlyARegularFileIsOpened)
{
  struct Case {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> plant;
  } cases[] = {
      {"link to a file",
       [](const TempDir& d, const std::string& p) {
         { std::ofstream(d.file("target")) << "keep"; }
         ASSERT_EQ(0, ::symlink(d.file("target").c_str(), p.c_str()));
       }},
      {"dangling link",
       [](const TempDir& d, const std::string& p) { ASSERT_EQ(0, ::symlink(d.file("target").c_str(), p.c_str())); }},
      {"directory", [](const TempDir&, const std::string& p) { ASSERT_EQ(0, ::mkdir(p.c_str(), 0700)); }},
      {"FIFO", [](const TempDir&, const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("call.log");
    c.plant(dir, path);
    // Opening a FIFO for writing blocks while it has no reader, so a writer that did a plain open
    // would hang here instead of failing.
    LogWriter log(path.c_str());
    EXPECT_FALSE(log.enabled());
    log.write(0, "BEGIN", "f");
    std::error_code ec;
    // The target is planted in the first case alone and must keep its text. For the dangling link
    // an open that follows links would create it, and its content would then not be "keep".
    if (std::filesystem::exists(dir.file("target"), ec))
      EXPECT_EQ("keep", apitest::slurp(dir.file("target")));
    else
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("target"))));
  }
}

TEST(LogWriter, OffWritesNothing)
{
  TempDir dir;
  // The cast gives both list elements one type; nullptr and "" alone would not let the compiler
  // deduce it.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    LogWriter log(name);
    EXPECT_FALSE(log.enabled());
    log.write(0, "BEGIN", "f", "pass: x");
  }
  // A file that cannot be opened leaves the log off.
  LogWriter bad(dir.file("missing/dir/call.log").c_str());
  EXPECT_FALSE(bad.enabled());
  bad.write(0, "BEGIN", "f");
  // The missing directories of the path were not created either.
  EXPECT_TRUE(dir.empty());
}

// The process-wide writer reads its setting once, so each case runs in a child
// process of its own (re-executed, so that no earlier test made the writer). The
// child finds the parent's scratch directory through the environment.
class LogWriterSetting : public ::testing::Test {
protected:
  void SetUp() override
  {
    // In this style the child starts the test program anew and runs the test from its beginning,
    // SetUp included, up to the EXPECT_EXIT it was started for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set means this is the child: it takes the parent's directory and leaves m_own empty, so the
    // directory stays owned by the parent.
    if (const char* inherited = std::getenv(kDirVar)) {
      m_dir = inherited;
    } else {
      m_own = std::make_unique<TempDir>();
      m_dir = m_own->path();
      ::setenv(kDirVar, m_dir.c_str(), 1);
    }
  }
  // Without this the next test in the same process would take itself for a child and use a
  // directory that is no longer its own.
  void TearDown() override { ::unsetenv(kDirVar); }

  static constexpr const char* kDirVar = "MRVAPI_TEST_LOG_DIR";
  std::unique_ptr<TempDir> m_own;
  std::string m_dir;
};

// Each value of the setting, read once after the first initialisation; the
// child runs in the scratch directory, where "file" puts morvelan.log.
TEST_F(LogWriterSetting, SettingChoosesTheMode)
{
  struct Case {
    const char* value;  // null: unset
    int mode;
    bool file;
  } cases[] = {
      {nullptr, 0, false}, {"", 0, false}, {"file", 2, true}, {"syslog", 4, false}, {"FILE", 0, false},
      {"morvelan.log", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // The subdirectory is named by the index of the case, 2 for "file". The loop must go by
    // reference, since the index comes from the address of the element.
    const std::string sub = m_dir + "/" + std::to_string(&c - cases);
    // The restarted child passes here again; an existing directory is not an error for this call.
    std::filesystem::create_directory(sub);
    // Exit code 1 means a different writer or mode, 2 a failed chdir. The setting is switched to
    // one with another mode before the second Get, so a writer that read it again would be
    // noticed. _exit ends the child without running the parent's clean-up code.
    EXPECT_EXIT(
        {
          if (c.value)
            ::setenv("MORVELAN_CALL_LOG", c.value, 1);
          else
            ::unsetenv("MORVELAN_CALL_LOG");
          if (::chdir(sub.c_str()) != 0)
            ::_exit(2);
          LogWriter& log = LogWriter::Get(nullptr);
          log.write(0, "BEGIN", "mrvInitEx");
          // Later calls change nothing, the setting included.
          ::setenv("MORVELAN_CALL_LOG", c.mode == 2 ? "syslog" : "file", 1);
          const bool same = &LogWriter::Get("app") == &log && log.mode() == c.mode;
          ::_exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (c.file) {
      const std::vector<std::string> got = apitest::lines(sub + "/morvelan.log");
      ASSERT_EQ(1u, got.size());
      EXPECT_NE(std::string::npos, got[0].find("Funkcja: mrvInitEx. tid ")) << got[0];
    } else {
      // Holds for syslog mode too: its entry leaves no file in the working directory.
      EXPECT_TRUE(std::filesystem::is_empty(sub));
    }
  }
}

// The configuration record's option check writes its three lines to the call log.
TEST_F(LogWriterSetting, RecordOptionCheckIsLogged)
{
  const std::string path = m_dir + "/morvelan.log";
  const std::string dir = m_dir;
  // The record is created in the child after the setting is in place, because the first use of the
  // process-wide writer fixes its mode.
  EXPECT_EXIT(
      {
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        if (::chdir(dir.c_str()) != 0)
          ::_exit(2);
        MRVCfgFile record;
        ::_exit(record.isSuchIntOpt(17) && !record.isSuchIntOpt(15) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> got = apitest::lines(path);
  // Two checks, of options 17 and 15, with three lines each.
  ASSERT_EQ(6u, got.size());
  // The texts are searched as parts of the lines; the map size is left out, so adding an option
  // does not break the test.
  const char* const expected[] = {"Funkcja: MRVCfgFile::isSuchIntOpt: 17.",
                                  "Funkcja: m_intOptMap size: ",
                                  "Funkcja: MRVCfgFile::isSuchIntOpt return true.",
                                  "Funkcja: MRVCfgFile::isSuchIntOpt: 15.",
                                  "Funkcja: m_intOptMap size: ",
                                  "Funkcja: MRVCfgFile::isSuchIntOpt return false."};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_NE(std::string::npos, got[i].find(expected[i])) << got[i];
  EXPECT_NE(std::string::npos, got[0].find(": BEGIN")) << got[0];
}

}  // namespace
