/*
 * Checks helper functions for Polish text encodings, short strings, file copies and directory
 * creation by comparing return values and results. plStandard picks an encoding mode that later pl
 * calls use, so the language tests that change it hold an EnvGuard, which resets the mode and the
 * locale variables on exit. The file tests build their inputs in a TempDir. For copies, 1 means
 * done, -1 a source that cannot be opened, -2 a target that cannot be, -3 short or failed input
 * and -4 failed output.
 */
#include "File.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "no_oop.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace uttest;

namespace {

// Sets or clears environment variables for one test and restores them.
class EnvGuard {
public:
  EnvGuard()
  {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      // The text is copied at once, because a later setenv or unsetenv may invalidate the pointer
      // getenv returned. The flag keeps a variable set to "" apart from one that was not set.
      saved_.push_back(old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string()));
      unsetenv(v);
    }
  }
  // Restores by index, so saved_ must hold its entries in the order of kVars.
  ~EnvGuard()
  {
    for (std::size_t i = 0; i < 4; ++i) {
      if (saved_[i].first)
        setenv(kVars[i], saved_[i].second.c_str(), 1);
      else
        unsetenv(kVars[i]);
    }
    // The mode chosen by plStandard outlives the test that set it, so it is put back here as well.
    plStandard("UTF8");
  }
  static constexpr const char* kVars[4] = {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_ALL"};

private:
  std::vector<std::pair<bool, std::string>> saved_;
};
// Before C++17 a static constexpr array that is looped over or indexed needs this definition, or
// linking can fail.
constexpr const char* EnvGuard::kVars[4];

bool isDir(const std::string& p)
{
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(FileHelpersLanguage, ReadLanguageCode)
{
  // "ISO8859-15" begins with "ISO8859-1" yet must give 0, so matching a mere prefix would fail
  // here.
  struct Case { const char* text; char code; } cases[] = {
      {"pl_PL.UTF-8", 'U'}, {"pl_PL.utf8", 'U'}, {"pl_PL.ISO8859-2", 'L'}, {"pl_PL.iso88592", 'L'},
      {"pl_PL.CP1250", 'W'}, {"x.Windows-1250", 'W'}, {"C", 'B'}, {"POSIX", 'B'}, {"en_US.ISO8859-1", 'B'},
      {"pl_PL", 0}, {"pl_PL.ISO8859-15", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(readLanguageCode(c.text), c.code) << c.text;
  EXPECT_EQ(readLanguageCode(nullptr), 0);
}

TEST(FileHelpersLanguage, PlStandardFromNamesAndEnvironment)
{
  EnvGuard env;
  // Plain names follow other rules than locale strings: "cp1250" gives 'B' here, while
  // "pl_PL.CP1250" gives 'W' in readLanguageCode.
  struct Case { const char* name; char code; } names[] = {
      {"latin2", 'L'}, {"WINDOWS", 'W'}, {"utf-8", 'U'}, {"cp1250", 'B'}, {"anything", 'B'},
  };
  for (const auto& c : names) EXPECT_EQ(plStandard(c.name), c.code) << c.name;
  EXPECT_EQ(plStandard(nullptr), 'U');  // none of the four variables set
  setenv("LC_ALL", "pl_PL.UTF-8", 1);
  setenv("LANG", "pl_PL.ISO8859-2", 1);
  EXPECT_EQ(plStandard(nullptr), 'L');  // LANG comes first
  unsetenv("LANG");
  // LC_ALL still names UTF-8, so 'B' shows that LC_MESSAGES is looked at before it.
  setenv("LC_MESSAGES", "C", 1);
  EXPECT_EQ(plStandard(nullptr), 'B');
  // LC_MESSAGES is still "C", which would give 'B'; the search therefore ends at the first
  // variable set, even if its value is unknown.
  setenv("LANGUAGE", "pl_PL", 1);  // set but unknown: stays 'U'
  EXPECT_EQ(plStandard(nullptr), 'U');
}

TEST(FileHelpersLanguage, PolishTextConversion)
{
  EnvGuard env;
  // Windows-1250 octets. The 'd' is written as \x64 because a plain d after \xF3 would be read as
  // one more hex digit.
  const std::string lodz = "\xA3\xF3\x64\xBF";
  plStandard("other");  // 'B'
  EXPECT_EQ(pl(lodz.c_str()), "Lodz");
  EXPECT_EQ(pl("\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF\x80!"),
            "AaCcEeLlNnOoSsZzZz\x80!");
  plStandard("LATIN2");
  EXPECT_EQ(pl(lodz.c_str()), lodz);
  // These six letters have different codes in Windows-1250 and ISO 8859-2, for example 0xB9
  // becomes 0xB1. The letters of lodz share theirs, so that text came back unchanged.
  EXPECT_EQ(pl("\x8C\x8F\x9C\x9F\xA5\xB9"), "\xA6\xAC\xB6\xBC\xA1\xB1");
  plStandard("WINDOWS");
  EXPECT_EQ(pl("\xB9"), "\xB9");
  // The mode is still WINDOWS, in which pl keeps Polish letters; replaceNoPolish replaces them all
  // the same. The wide form leaves U+00F4 alone, as it is not a Polish letter.
  EXPECT_EQ(replaceNoPolish('\xB3'), 'l');
  EXPECT_EQ(replaceNoPolish('x'), 'x');
  EXPECT_EQ(replaceNoPolish(L'\u017B'), L'Z');
  EXPECT_EQ(replaceNoPolish(L'\u00F3'), L'o');
  EXPECT_EQ(replaceNoPolish(L'\u00F4'), L'\u00F4');
}

TEST(FileHelpersText, SmallUtilities)
{
  EXPECT_EQ(toLower('Q'), 'q');
  EXPECT_EQ(toLower('q'), 'q');
  EXPECT_EQ(toLower(0xC0), 0xC0);
  struct Case { const char* in; const char* out; } spaces[] = {
      {"  a b ", "a b"}, {"    ", ""}, {"", ""}, {"x", "x"}, {"\ta ", "\ta"},
  };
  for (const auto& c : spaces) {
    std::string buf = c.in;
    // Works in place and does not change buf.size(), so the result is compared as a C string up to
    // its terminator. Tabs are not stripped.
    removeSpaces(&buf[0]);
    EXPECT_STREQ(buf.c_str(), c.out) << '[' << c.in << ']';
  }
  char out[64];
  // The result counts the terminator: "/home/u/x" has 9 characters, so 10. The slash ending the
  // home path and the one after '~' become one.
  EXPECT_EQ(expandPath("~/x", "/home/u/", out, 64), 10);
  EXPECT_STREQ(out, "/home/u/x");
  // A '~' at the end is replaced too, not just the leading one.
  EXPECT_EQ(expandPath("~/a~", "/h", out, 64), 7);
  EXPECT_STREQ(out, "/h/a/h");
  EXPECT_EQ(expandPath("~/x", "", out, 64), 3);
  EXPECT_STREQ(out, "/x");
  // Too small: cut to size - 1 octets, terminated; the result is not below size.
  std::memset(out, 'z', sizeof out);
  EXPECT_GE(expandPath("~/xyz", "/home/u", out, 6), 6);
  EXPECT_STREQ(out, "/home");
  EXPECT_EQ(out[6], 'z');
}

TEST(FileHelpersText, CodeDigest)
{
  const unsigned char digest[2] = {0x1A, 0xF0};
  // codeDigest writes two characters per octet and no terminator; the fifth octet left by this
  // initializer ends the string. Each half octet is added to '0', so 0x1A gives '1' and ':' (48 +
  // 10).
  char out[5] = "....";
  codeDigest(out, 4, digest, 2);
  EXPECT_STREQ(out, "1:?0");
  char small[3] = {'a', 'b', 'c'};
  try {
    codeDigest(small, 3, digest, 2);
    FAIL() << "no exception";
  } catch (const ZirizException& e) {
    // The text contains the source path and line of the assertion, so moving that assertion
    // changes what is expected here.
    EXPECT_STREQ(e.what(), "Assertion dstLen >= 2*digestLen failed in src/misc/no_oop.cpp:584");
  }
  EXPECT_EQ(std::string(small, 3), "abc");
  const unsigned char all[3] = {0x00, 0x9B, 0xCD};
  char six[6];
  codeDigest(six, 6, all, 3);
  EXPECT_EQ(std::string(six, 6), "009;<=");
}

TEST(FileHelpersFiles, CopyAndAppend)
{
  TempDir dir;
  const std::string data = randomBytes(5000, 2);
  writeFile(dir.file("src"), data);
  writeFile(dir.file("empty"), "");
  EXPECT_EQ(copyFile(dir.file("src").c_str(), dir.file("dst").c_str()), 1);
  EXPECT_EQ(readFile(dir.file("dst")), data);
  EXPECT_EQ(appendFile(dir.file("src").c_str(), dir.file("dst").c_str()), 1);
  EXPECT_EQ(readFile(dir.file("dst")), data + data);
  EXPECT_EQ(copyFile(dir.file("src").c_str(), dir.file("dst").c_str()), 1);  // truncates
  EXPECT_EQ(readFile(dir.file("dst")), data);
  EXPECT_EQ(copyFile(dir.file("empty").c_str(), dir.file("e2").c_str()), 1);
  EXPECT_EQ(fileLength(dir.file("e2").c_str()), 0);
  EXPECT_EQ(copyFile(dir.file("missing").c_str(), dir.file("x").c_str()), -1);
  EXPECT_EQ(copyFile(dir.file("src").c_str(), dir.file("no/such/dir").c_str()), -2);

  // Stream forms: to the end, an exact count, short input and failing output.
  FILE* in = std::fopen(dir.file("src").c_str(), "rb");
  FILE* out = std::fopen(dir.file("f").c_str(), "wb");
  // A count of 0 means copy until the input ends.
  EXPECT_EQ(copyFile(in, out, 0), 1);
  std::fclose(out);
  EXPECT_EQ(readFile(dir.file("f")), data);
  std::rewind(in);
  out = std::fopen(dir.file("f").c_str(), "wb");
  EXPECT_EQ(copyFile(in, out, 3000), 1);
  EXPECT_EQ(copyFile(in, out, 3000), -3);  // only 2000 left
  std::fclose(out);
  std::fclose(in);

  // The last 0 makes this a view that does not wipe; a wiping one would clear data when it goes.
  MemFile src(const_cast<char*>(data.data()), 5000, 0);
  MemFile dst;
  EXPECT_EQ(copyFile(&src, &dst, 0), 1);
  EXPECT_EQ(memText(dst), data);
  src.set_pos(0);
  MemFile part;
  EXPECT_EQ(copyFile(&src, &part, 2049), 1);
  EXPECT_EQ(memText(part), data.substr(0, 2049));
  // The stream stands at 2049, so 2951 octets are left of the 5000 asked for.
  EXPECT_EQ(copyFile(&src, &part, 5000), -3);
  FlakyFile failingIn(data, 0);
  EXPECT_EQ(copyFile(&failingIn, &dst, 0), -3);
  src.set_pos(0);
  FlakyFile failingOut({}, ~0ULL, 100);
  EXPECT_EQ(copyFile(&src, &failingOut, 0), -4);
  src.set_pos(0);
  FlakyFile tinyOut({}, ~0ULL, 5);
  EXPECT_EQ(copyFile(&src, &tinyOut, 10), -4);
}

TEST(FileHelpersFiles, CreateDirectoryPath)
{
  TempDir dir;
  const std::string ab = dir.file("a/b");
  EXPECT_EQ(createDirectoryPath(ab.c_str(), false), 1);
  EXPECT_TRUE(isDir(dir.file("a")));
  EXPECT_TRUE(isDir(ab));
  EXPECT_EQ(createDirectoryPath(ab.c_str(), true), 1);  // already there
  EXPECT_EQ(createDirectoryPath((dir.file("c/d") + "/").c_str(), false), 1);
  EXPECT_TRUE(isDir(dir.file("c/d")));
  // A relative name without a slash is refused.
  EXPECT_EQ(createDirectoryPath("a", false), 0);
  writeFile(dir.file("file"), "x");
  EXPECT_EQ(createDirectoryPath(dir.file("file/sub").c_str(), false), 0);

  // 254 characters fit the path buffer; 255 are refused and create nothing.
  std::string longPath = dir.path + "/";
  while (longPath.size() < 254) longPath += 'q';
  EXPECT_EQ(createDirectoryPath(longPath.c_str(), false), 1);
  EXPECT_TRUE(isDir(longPath));
  // The parent "n" would exist if the length were checked after the first directory was made.
  const std::string tooLong = dir.path + "/n/" + std::string(254 - dir.path.size() - 2, 'r');
  ASSERT_EQ(tooLong.size(), 255u);
  EXPECT_EQ(createDirectoryPath(tooLong.c_str(), false), 0);
  EXPECT_FALSE(isDir(dir.file("n")));
}
