// The configuration store: the text format read line by line, save and load round
// trips, values the format cannot hold, path tests, the iterator and check lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "config/univcfgmgr.h"

namespace {

// A scratch directory tied to the object's lifetime: the constructor makes it and the destructor
// deletes it with everything in it, so paths from file() are good only while the object is in
// scope.
class CfgTempDir {
public:
  CfgTempDir()
  {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array;
    // after success tmpl holds the name of the new directory.
    char tmpl[] = "/tmp/cfg_test_XXXXXX";
    m_path = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~CfgTempDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string file(const std::string& n) const { return m_path + "/" + n; }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

// Reads the bytes unchanged: binary mode and rdbuf() keep line ends as they were written, so tests
// can compare whole files exactly. A file that cannot be opened gives an empty string.
std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before a caller loads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Returns the message of the runtime_error that f throws, or an empty string when f returns
// normally, so comparing with a message also proves that the call threw. Exceptions of other types
// pass through and fail the test.
std::string errorOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(CfgStoreLine, SampleLines)
{
  // One input line and what analyzeLine makes of it. The result is 1 for a line it accepts and 0
  // for a syntax error; -1, for a path defined twice, is tested after the loop. Comment and blank
  // lines are accepted too but carry a null text, because they add no entry.
  struct Case {
    const char* line;
    int result;
    UCMNodeType type;
    const char* text;  // string value, or hex of binary
    long number;
  } cases[] = {
      {"\\P\\N[s] = \"a # b\"", 1, UCM_STRING, "a # b", 0},
      {"\\P\\N[s] = a   # note", 1, UCM_STRING, "a", 0},
      {"\\P\\N[s] = #x", 1, UCM_STRING, "", 0},
      {"\\P\\N[s] = a b", 0, UCM_STRING, nullptr, 0},
      {"\\P\\N [ L ] = 10", 1, UCM_LONG, nullptr, 10},
      {"\\P\\N[l] = 0x10", 1, UCM_LONG, nullptr, 16},
      {"\\P\\N[l] = 1F", 1, UCM_LONG, nullptr, 31},
      {"\\P\\N[l] = 12ab", 1, UCM_LONG, nullptr, 0x12AB},
      {"\\P\\N[l] = -7", 1, UCM_LONG, nullptr, -7},
      {"\\P\\N[l] = 1 0", 0, UCM_LONG, nullptr, 0},
      {"\\P\\N[l] =", 0, UCM_LONG, nullptr, 0},
      {"\\P\\N[x] = 1", 0, UCM_LONG, nullptr, 0},
      {"\\P\\N[b] = 0a ff", 1, UCM_BINARY, "0AFF", 0},
      {"\\P\\N[b] = A B", 1, UCM_BINARY, "0A0B", 0},
      {"\\P\\N[b] = ABC", 1, UCM_BINARY, "AB0C", 0},
      {"\\P\\N[b] = 0G", 0, UCM_BINARY, nullptr, 0},
      {"\\P\\N[b] = ", 1, UCM_BINARY, "", 0},
      {"\\P\\N", 0, UCM_STRING, nullptr, 0},
      {"\\P\\N[s] = \"open", 0, UCM_STRING, nullptr, 0},
      {"\\P\\N[s] = \"x\" y", 0, UCM_STRING, nullptr, 0},
      {"\\P\\N[s] = \"x\"  # c", 1, UCM_STRING, "x", 0},
      {"\\p\\n[s] = x", 1, UCM_STRING, "x", 0},
      {"   # comment", 1, UCM_STRING, nullptr, 0},
      {" \t ", 1, UCM_STRING, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::map<std::string, NodeDesc> m;
    // The parser gets a writable copy of the line and not the string literal itself.
    std::string line = c.line;
    EXPECT_EQ(c.result, UniversalConfMgr::analyzeLine(&line[0], m)) << c.line;
    // Goes on to the entry only when there should be one. Rejected lines, comments and blank lines
    // stop here; a UCM_LONG row passes without a text because its value is in number.
    if (c.result != 1 || (!c.text && c.type != UCM_LONG) || (c.type == UCM_STRING && !c.text))
      continue;
    auto it = m.find("\\P\\N");
    ASSERT_NE(m.end(), it) << c.line;
    EXPECT_EQ(c.type, it->second.type) << c.line;
    if (c.type == UCM_STRING) {
      EXPECT_EQ(c.text, it->second.sValue) << c.line;
    }
    if (c.type == UCM_LONG) {
      EXPECT_EQ(c.number, it->second.lValue) << c.line;
    }
    if (c.type == UCM_BINARY) {
      std::string hex;
      for (char b : it->second.bValue) {
        char h[3];
        // Without the cast a negative char would be sign-extended: 0xAB would print as FFFFFFAB
        // and the three-byte buffer would keep FF instead of AB.
        std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(b));
        hex += h;
      }
      EXPECT_EQ(c.text, hex) << c.line;
    }
  }
  std::map<std::string, NodeDesc> m;
  // The two paths differ in case and the two types differ, yet the second line is a duplicate:
  // entries are keyed by the upper-case path alone.
  std::string a = "\\p[s] = 1", b = "\\P[l] = 2";
  EXPECT_EQ(1, UniversalConfMgr::analyzeLine(&a[0], m));
  EXPECT_EQ(-1, UniversalConfMgr::analyzeLine(&b[0], m));
}

TEST(CfgStoreFile, SaveWritesSortedUpperCaseLines)
{
  CfgTempDir dir;
  UniversalConfMgr s;
  EXPECT_FALSE(s.isPendingChanges());
  s.setData("\\p\\n", "x");
  s.setData("\\P\\A", 5L);
  s.setData("\\P\\B", "\x0a\xff", 2);
  s.setData("\\P\\E", "", 0);
  s.setData("\\P1\\X", -3L);
  EXPECT_TRUE(s.isPendingChanges());
  const std::string path = dir.file("cfg.txt");
  s.seveToFile(path.c_str());
  // Lines come in byte order of their paths, so \P1\X precedes \P\A because '1' (0x31) is less
  // than the backslash (0x5C). The empty binary value keeps its type tag and the space after the
  // equals sign, a form that the parser accepts as empty.
  EXPECT_EQ("\\P1\\X[l] = -3\n\\P\\A[l] = 5\n\\P\\B[b] = 0AFF\n\\P\\E[b] = \n\\P\\N[s] = \"x\"\n", readText(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);  // a new store is private to its owner

  UniversalConfMgr r;
  r.loadFromFile(path.c_str());
  EXPECT_EQ(2u, r.getProfileMedia());
  // Loading fills the store but does not count as a change that still has to be saved.
  EXPECT_FALSE(r.isPendingChanges());
  std::string str;
  long n = 0;
  std::vector<char> bin;
  EXPECT_TRUE(r.getData("\\p\\n", str, true));
  EXPECT_EQ("x", str);
  EXPECT_TRUE(r.getData("\\P1\\X", n, true));
  EXPECT_EQ(-3, n);
  EXPECT_TRUE(r.getData("\\P\\B", bin, true));
  EXPECT_EQ(std::vector<char>({'\x0a', '\xff'}), bin);
  // A string read as bytes is appended.
  EXPECT_TRUE(r.getData("\\P\\N", bin, true));
  // Two bytes from \P\B and then the single character of "x"; no terminator is added.
  EXPECT_EQ(3u, bin.size());
  // With false as the last argument a missing path is an answer, not an error, and n keeps the -3
  // read earlier. With true the same lookup throws, and the message repeats the path as the caller
  // spelled it.
  EXPECT_FALSE(r.getData("\\NONE", n, false));
  EXPECT_EQ(-3, n);
  EXPECT_EQ("getData(): opcja nie znaleziona: \\none", errorOf([&] { r.getData("\\none", n, true); }));
  EXPECT_EQ("getData( long ): niezgodny typ: \\P\\N", errorOf([&] { r.getData("\\P\\N", n, true); }));
  EXPECT_EQ("getData( string ): niezgodny typ: \\P\\A", errorOf([&] { r.getData("\\P\\A", str, true); }));
  EXPECT_EQ("getData( binary|string ): niezgodny typ: \\P\\A", errorOf([&] { r.getData("\\P\\A", bin, true); }));

  // Saving over an existing file keeps that file's mode.
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  r.seveToFile(path.c_str());
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST(CfgStoreFile, LoadErrorsAndLineEnds)
{
  CfgTempDir dir;
  const std::string path = dir.file("c.txt");
  struct Case {
    const char* text;
    const char* error;  // after "Plik: <path>", or empty for success
    size_t entries;
  } cases[] = {
      {"", "", 0},
      {"# only\n\n   \n", "", 0},
      {"\\A[l] = 1\r\n\\B[s] = \"x\"\r\n\\C[l] = 3", "", 3},
      {"\\A[l] = 1\n\n\\B[s] = a b\n", ": Blad skladni w linii: 3", 1},
      {"\\p\\x[l] = 1\n\\P\\X[l] = 2\n", ": Podwojna definicja wartosci w linii: 2", 1},
  };
  for (const Case& c : cases) {
    writeText(path, c.text);
    UniversalConfMgr s;
    // An entry from before the load, which must be gone afterwards even when the load fails:
    // loading replaces the content and does not merge into it.
    s.setData("\\OLD", 1L);
    const std::string err = errorOf([&] { s.loadFromFile(path.c_str()); });
    EXPECT_EQ(*c.error ? "Plik: " + path + c.error : std::string(), err) << c.text;
    EXPECT_FALSE(s.doesPathExist("\\OLD"));
    // The iterator visits direct children of the root. In the duplicate case \P\X is seen as the
    // one child key P\, so the count still equals the number of entries.
    size_t count = 0;
    UniversalConfMgr::Iterator it;
    if (s.getIterator(it, "\\", UCMNodeType(15)))
      for (; !it.atEnd; ++it)
        ++count;
    EXPECT_EQ(c.entries, count) << c.text;
  }
  UniversalConfMgr s;
  EXPECT_EQ("Błąd otwarcia pliku konfiguracyjnego: " + dir.file("none"),
            errorOf([&] { s.loadFromFile(dir.file("none").c_str()); }));
  // The parent directory "no" does not exist, and saving does not create it.
  EXPECT_EQ("Blad otwarcia pliku: " + dir.file("no/dir"), errorOf([&] { s.seveToFile(dir.file("no/dir").c_str()); }));
}

// Values the text form cannot hold are refused instead of being written as lines
// that read back as something else; what is accepted survives a round trip.
TEST(CfgStoreFile, HostileValues)
{
  CfgTempDir dir;
  UniversalConfMgr s;
  for (const char* bad : {"a\"b", "line\nbreak", "cr\rhere", "\"\n\\EVIL[s] = \"x"})
    EXPECT_THROW(s.setData("\\P\\V", bad), std::runtime_error) << bad;
  // Each path would break the line format: a bracket starts the type tag, a line end splits the
  // line, and a space at the end would be lost, since the parser allows spaces before the bracket.
  for (const char* bad : {"\\P[X", "\\P\nQ", "\\P\r", "\\P "})
    EXPECT_THROW(s.setData(bad, 1L), std::runtime_error) << bad;
  EXPECT_EQ("parametr path nie moze byc NULL", errorOf([&] { s.setData(nullptr, 1L); }));
  EXPECT_EQ("parametr path musi zaczynac sie znakiem \\", errorOf([&] { s.setData("P\\N", 1L); }));
  // None of the refused calls may leave an entry or a change mark behind.
  EXPECT_FALSE(s.isPendingChanges());

  const std::string longValue(5000, 'v');
  const std::string odd = "tab\there # not a comment 'single' ;=[]";
  std::string allBytes;
  // Covers the 255 byte values from 1 to 255. The counter is an int because a char could not reach
  // the limit of 256.
  for (int c = 1; c < 256; ++c)
    allBytes.push_back(static_cast<char>(c));
  s.setData("\\P\\LONG", longValue.c_str());
  s.setData("\\P\\ODD", odd.c_str());
  s.setData("\\P\\BIN", allBytes.data(), static_cast<long>(allBytes.size()));
  // The smallest 64-bit long is written as a subtraction because its magnitude does not fit a long
  // literal.
  s.setData("\\P\\MIN", static_cast<long>(-9223372036854775807L - 1));
  s.setData("\\P\\T\tAB", 1L);
  const std::string path = dir.file("h.txt");
  s.seveToFile(path.c_str());
  UniversalConfMgr r;
  r.loadFromFile(path.c_str());
  std::string v;
  ASSERT_TRUE(r.getData("\\P\\LONG", v, true));
  EXPECT_EQ(longValue, v);  // lines of any length load whole
  ASSERT_TRUE(r.getData("\\P\\ODD", v, true));
  EXPECT_EQ(odd, v);
  std::vector<char> b;
  ASSERT_TRUE(r.getData("\\P\\BIN", b, true));
  EXPECT_EQ(allBytes, std::string(b.begin(), b.end()));
  long n = 0;
  ASSERT_TRUE(r.getData("\\P\\MIN", n, true));
  EXPECT_EQ(-9223372036854775807L - 1, n);
  EXPECT_TRUE(r.getData("\\P\\T\tAB", n, true));
}

// An unquoted value read from a file may hold a double quote; saving refuses it
// rather than writing a line that would not load, and the old file stays.
TEST(CfgStoreFile, UnwritableLoadedValueLeavesFileIntact)
{
  CfgTempDir dir;
  const std::string path = dir.file("q.txt");
  const std::string text = "\\A[s] = a\"b\n\\B[l] = 1\n";
  writeText(path, text);
  UniversalConfMgr s;
  // setData refuses a double quote, so the value has to come in through a file, where an unquoted
  // string may contain one.
  s.loadFromFile(path.c_str());
  std::string v;
  ASSERT_TRUE(s.getData("\\A", v, true));
  EXPECT_EQ("a\"b", v);
  EXPECT_EQ("Niepoprawna wartosc dla sciezki: \\A", errorOf([&] { s.seveToFile(path.c_str()); }));
  EXPECT_EQ(text, readText(path));
  std::error_code ec;
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(1u, files);  // no temporary file left behind
}

TEST(CfgStoreFile, HomeExpansion)
{
  CfgTempDir dir;
  const char* old = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. The old pointer is later
  // tested only for null, to tell an unset HOME from an empty one.
  const std::string saved = old ? old : "";
  setenv("HOME", dir.path().c_str(), 1);
  UniversalConfMgr s;
  s.setData("\\A", 1L);
  s.seveToFile("~/home.txt");
  EXPECT_TRUE(std::filesystem::exists(dir.file("home.txt")));
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

// A path exists when it is an entry or has entries below it, and removing it
// takes exactly those, however its neighbours sort ("\P1\..." and "\PX"
// sort between "\P" and "\P\...").
TEST(CfgStorePaths, RemoveAndExists)
{
  UniversalConfMgr s;
  EXPECT_EQ("Niepoprawna sciezka", errorOf([&] { s.doesPathExist(""); }));
  for (const char* p : {"\\P\\A", "\\P\\B\\C", "\\P1\\A", "\\PX"})
    s.setData(p, 1L);
  EXPECT_EQ("Niepoprawna sciezka", errorOf([&] { s.doesPathExist(""); }));
  EXPECT_TRUE(s.doesPathExist("\\P"));
  EXPECT_TRUE(s.doesPathExist("\\p\\"));
  EXPECT_TRUE(s.doesPathExist("\\P\\B"));
  EXPECT_FALSE(s.doesPathExist("\\P\\B\\C\\D"));
  // \P\B\C2 merely extends the text of the entry \P\B\C; a match has to end at a path separator.
  EXPECT_FALSE(s.doesPathExist("\\P\\B\\"  "C2"));
  s.remove("\\P");
  EXPECT_FALSE(s.doesPathExist("\\p\\a"));
  EXPECT_FALSE(s.doesPathExist("\\P\\B\\C"));
  EXPECT_FALSE(s.doesPathExist("\\P"));
  EXPECT_TRUE(s.doesPathExist("\\P1\\A"));
  EXPECT_TRUE(s.doesPathExist("\\PX"));
  s.remove("\\P1\\");
  EXPECT_FALSE(s.doesPathExist("\\P1"));
  s.setData("\\P\\Q", 1L);
  EXPECT_TRUE(s.doesPathExist("\\P"));
  s.remove("\\PX");
  EXPECT_FALSE(s.doesPathExist("\\PX"));
  EXPECT_TRUE(s.doesPathExist("\\P\\Q"));
}

TEST(CfgStoreIterator, WalksDirectChildren)
{
  UniversalConfMgr s;
  s.setData("\\A\\X", "x");
  for (const char* p : {"\\A\\Y\\1", "\\A\\Y\\2\\Q", "\\A\\Z\\1", "\\AB\\W\\1", "\\B\\1"})
    s.setData(p, 1L);
  auto walk = [&](const char* prefix, uint32_t mask) {
    std::vector<std::string> out;
    UniversalConfMgr::Iterator it;
    if (!s.getIterator(it, prefix, UCMNodeType(mask)))
      return std::vector<std::string>{"<none>"};
    for (; !it.atEnd; ++it) {
      std::string path, name;
      UCMNodeType type;
      it.getDescr(&path, &name, &type);
      out.push_back(name + "|" + path + "|" + std::to_string(type));
    }
    return out;
  };
  using V = std::vector<std::string>;
  // \A\Y\1 and \A\Y\2\Q lie at different depths but give a single child Y\. Child keys are
  // reported with a backslash at the end and type 1.
  EXPECT_EQ((V{"Y\\|\\A\\Y\\|1", "Z\\|\\A\\Z\\|1"}), walk("\\a\\", 1));
  EXPECT_EQ((V{"X|\\A\\X|4"}), walk("\\A\\", 4));
  EXPECT_EQ((V{"<none>"}), walk("\\A\\", 2));
  EXPECT_EQ((V{"X|\\A\\X|4", "Y\\|\\A\\Y\\|1", "Z\\|\\A\\Z\\|1"}), walk("\\A\\", 15));
  EXPECT_EQ((V{"AB\\|\\AB\\|1", "A\\|\\A\\|1", "B\\|\\B\\|1"}), walk("\\", 1));
  EXPECT_EQ((V{"B\\|\\AB\\|1", "\\|\\A\\|1"}), walk("\\A", 1));
  EXPECT_EQ((V{"<none>"}), walk("\\C\\", 1));

  UniversalConfMgr::Iterator it;
  ASSERT_TRUE(s.getIterator(it, "\\A\\", UCM_STRING));
  std::string v;
  it.getData(v);
  EXPECT_EQ("x", v);
  long n;
  EXPECT_EQ("getData( long ): niezgodny typ: \\A\\X", errorOf([&] { it.getData(n); }));
}

TEST(CfgStoreCheck, CheckLists)
{
  UniversalConfMgr s;
  s.setData("\\A\\X", "x");
  s.setData("\\A\\Y\\1", 1L);
  // A list ends at the null path. The result is 1 when every element fits, 0 when the first one
  // fails and -1 when a later one does. Type bits are alternatives, and UCM_OPTIONAL excuses a
  // missing entry but not one of the wrong type, as the last row shows.
  struct Case {
    UniversalConfMgr::CheckList list[3];
    int result;
  } cases[] = {
      {{{"\\A\\", UCM_KEY}, {"\\A\\X", UCM_STRING}, {nullptr, 0}}, 1},
      {{{"\\A\\", UCM_KEY}, {"\\A\\X", UCM_LONG}, {nullptr, 0}}, -1},
      {{{"\\A\\", UCM_KEY}, {"\\A\\N", UCM_STRING | UCM_OPTIONAL}, {nullptr, 0}}, 1},
      {{{"\\C\\", UCM_KEY}, {"\\A\\X", UCM_STRING}, {nullptr, 0}}, 0},
      {{{"\\a", UCM_KEY}, {"\\a\\x", UCM_STRING | UCM_LONG}, {nullptr, 0}}, 1},
      {{{"\\A\\X", UCM_LONG | UCM_OPTIONAL}, {nullptr, 0}, {nullptr, 0}}, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(c.result, s.checkConf(c.list)) << c.list[0].path;
}
