// Configuration text files: parsing, hostile files, enumeration and the
// regenerated file written back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cfgfile.h"

#include "cfg_temp_dir.h"

namespace {

using TempDir = CfgTempDir;

// The model as text: one "[section] name=value" line per option, the top
// level first (the file writes it first, wherever it was read).
std::string dump(const CfgSectionList& sections)
{
  std::string out;
  for (int pass = 0; pass < 2; ++pass) {
    for (__ListPosition* p = sections.GetHeadPosition(); p;) {
      const CfgSection* s = CfgSectionList::GetNext(p);
      if ((*s->GetName() == 0) != (pass == 0)) continue;
      for (__ListPosition* q = s->GetHeadPosition(); q;) {
        const CfgParamAndValue* o = CfgParamAndValueList::GetNext(q);
        const char* v = nullptr;
        o->GetStringValue(v);
        out += "[" + std::string(s->GetName()) + "] " + o->GetName() + "=" + (v ? v : "<none>") + "\n";
      }
    }
  }
  return out;
}

struct ParseCase {
  const char* what;
  bool ini;
  bool levels;
  std::string text;
  std::string model;
  std::string errors;  // with "F" standing for the file's path
};

std::string expand(const std::string& text, const std::string& path)
{
  std::string out;
  for (char c : text)
    if (c == 'F')
      out += path;
    else
      out += c;
  return out;
}

class CfgFileParse : public TempDir {};

TEST_F(CfgFileParse, LinesToModel)
{
  const ParseCase cases[] = {
      {"comment cuts the value", true, false, "Name = a # b\n", "[] Name=a\n", ""},
      {"quoted comment marker stays", true, false, "Name = \"a # b\"\n", "[] Name=a # b\n", ""},
      {"semicolon comment", true, false, "; note\nx = 1 ; two\n", "[] x=1\n", ""},
      {"continued value", true, false, "x = 1 \\\n2\n", "[] x=1 2\n", ""},
      {"continued quoted value", true, false, "x = \"a\" \\\n\"b\"\n", "[] x=ab\n", ""},
      {"continuation at end of file", true, false, "x = 1 \\", "[] x=1\n", ""},
      {"value mode joins pieces", true, false, "x = a \"b c\" d\n", "[] x=a b c d\n", ""},
      {"escapes", true, false, "v = \"\\x4|\\x|\\101|\\t|\\q|\\\"\"\n", "[] v=\x04|x|A|\t|q|\"\n", ""},
      {"quoted trailing backslash", true, false, "p = \"C:\\\\\"\n", "[] p=C:\\\n", ""},
      {"separator in value", true, false, "x = a=b\n", "[] x=a=b\n", ""},
      {"crlf and blanks", true, false, "[S]\r\n\t x\t=\t1 \r\n", "[S] x=1\n", ""},
      {"headers only", true, false, "[a]\n[b]\n", "", ""},
      {"header trailing text ignored", true, false, "[S] junk # x\ny = 2\n", "[S] y=2\n", ""},
      {"quoted header", true, false, "[\"a]b\"]\nx = 1\n", "[a]b] x=1\n", ""},
      {"top level before header", true, false, "t = 0\n[S]\ns = 1\n[]\nu = 2\n", "[] t=0\n[] u=2\n[S] s=1\n", ""},
      {"sections merge ignoring case", true, false, "[S]\na = 1\n[s]\nb = 2\n", "[S] a=1\n[S] b=2\n", ""},
      {"dot level", true, true, "[S]\nA.B = 1\n", "[S\\A] B=1\n", ""},
      {"earliest separator decides", true, true, "[S]\nA\\B.C = 1\n", "[S\\A] B.C=1\n", ""},
      {"levels at top level", true, true, "A.B = 1\n", "[A] B=1\n", ""},
      {"levels refused without the flag", true, false, "[S]\nA.B = 1\n", "",
       "F(2): Can't specify sections as option names (A\\B)\nF(2): Bad syntax - line ignored\n"},
      {"empty leading level", true, true, "[S]\n\\.C = 1\n", "",
       "F(2): Empty section level in option name\nF(2): Bad syntax - line ignored\n"},
      {"empty inner level", true, true, "A\\\\B.C = 1\n\\\\D = 2\n", "",
       "F(1): Empty section level in option name\nF(1): Bad syntax - line ignored\n"
       "F(2): Empty section level in option name\nF(2): Bad syntax - line ignored\n"},
      {"path prefixes in a plain file", false, false, "Readers\\ACS\\Disabled = yes\n",
       "[Readers\\ACS] Disabled=yes\n", ""},
      {"duplicate in a section", true, false, "[S]\nx = 1\nX = 2\n", "[S] x=1\n",
       "F(3): Warning: [Section S] Duplicate option: X = 2 ignored\n"},
      {"duplicate at top level", true, false, "x = 1\nx = 2\n", "[] x=1\n",
       "F(2): Warning: Duplicate option: x = 2 ignored\n"},
      {"missing bracket", true, false, "[abc\nx = 1\n", "[] x=1\n",
       "F(1): No matching closing section character ']' in line\nF(1): Bad syntax - line ignored\n"},
      {"unterminated quote in header", true, false, "[\"abc]\n", "",
       "F(1): No closing \" character\nF(1): Bad syntax - line ignored\n"},
      {"no separator", true, false, "just text\n", "",
       "F(1): No option-value separator ('=' character) in line\nF(1): Bad syntax - line ignored\n"},
      {"unterminated quote in name", true, false, "\"abc = 1\n", "",
       "F(1): No closing \" character in line\nF(1): Bad syntax - line ignored\n"},
      {"text after quoted name", true, false, "\"a\"b = 1\n", "",
       "F(1): Invalid quoted option name\nF(1): Bad syntax - line ignored\n"},
      {"empty name", true, false, " = 1\n", "", "F(1): Empty option name\nF(1): Bad syntax - line ignored\n"},
      {"unterminated value", true, false, "x = \"abc\n", "",
       "F(1): Invalid quoted option value\nF(1): Bad syntax - line ignored\n"},
      {"zero byte by escape", true, false, "x = \"a\\0b\"\ny = \"\\x00\"\n", "",
       "F(1): Invalid quoted option value\nF(1): Bad syntax - line ignored\n"
       "F(2): Invalid quoted option value\nF(2): Bad syntax - line ignored\n"},
      {"bad continuation", true, false, "x = a \\\n\"b\n", "",
       "F(2): Invalid quoted (continued) option value\nF(2): Bad syntax - line ignored\n"},
      {"zero byte in a line", true, false, std::string("x = a\0b\ny = 1\n", 14), "[] y=1\n",
       "F(1): Invalid character (zero byte) in line\nF(1): Bad syntax - line ignored\n"},
      {"binary junk", true, false, "\xff\xfe[\x01\x02=\x80\n\x1b[0m\n", "[] \xff\xfe[\x01\x02=\x80\n",
       "F(2): No option-value separator ('=' character) in line\nF(2): Bad syntax - line ignored\n"},
  };
  for (const auto& c : cases) {
    const std::string path = put("c.conf", c.text);
    std::unique_ptr<CfgFile> f(c.ini ? new CfgIniFile(c.levels) : new CfgFile());
    f->InitializeConfig(path.c_str());
    EXPECT_TRUE(f->PrepareReading()) << c.what;
    EXPECT_EQ(dump(f->GetSections()), c.model) << c.what;
    EXPECT_EQ(f->GetErrorList(), expand(c.errors, path)) << c.what;
  }
}

TEST_F(CfgFileParse, ParseFlags)
{
  const std::string path = put("f.conf", "[A B]\nMy Opt = 1\n[a b]\nmy opt = 2\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  f.SetParseFlag(true, CfgFile::RemoveOptionSpaces | CfgFile::RemoveSectionSpaces | CfgFile::OptionCaseSensitive |
                           CfgFile::SectionCaseSensitive);
  ASSERT_TRUE(f.ParseFile());
  EXPECT_EQ(dump(f.GetSections()), "[AB] MyOpt=1\n[ab] myopt=2\n");
  EXPECT_EQ(f.ReadOptionString("AB", "myopt", "none", nullptr), "none");
  EXPECT_EQ(f.ReadOptionString("ab", "myopt", nullptr, nullptr), "2");
}

TEST_F(CfgFileParse, MissingUnreadableAndHugeFiles)
{
  CfgIniFile f;
  const std::string missing = dir + "/none.conf";
  f.InitializeConfig(missing.c_str());
  EXPECT_FALSE(f.PrepareReading());
  EXPECT_EQ(f.GetErrorList(), missing + ": Can't open config file for reading: No such file or directory\n");

  f.InitializeConfig(dir.c_str());
  EXPECT_FALSE(f.PrepareReading());
  EXPECT_EQ(f.GetErrorList(), dir + ": Can't open config file for reading: Is a directory\n");

  // A FIFO in place of the file is refused at once, never waited on.
  const std::string fifo = dir + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  f.InitializeConfig(fifo.c_str());
  EXPECT_FALSE(f.PrepareReading());
  EXPECT_EQ(f.GetErrorList(), fifo + ": Can't open config file for reading: Invalid argument\n");

  const std::string huge = dir + "/huge.conf";
  {
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(CfgFile::kMaxFileSize) + 1), 0);
    close(fd);
  }
  f.InitializeConfig(huge.c_str());
  EXPECT_FALSE(f.PrepareReading());
  EXPECT_EQ(f.GetErrorList(), huge + ": Config file is too large (more than 16777216 bytes)\n");
  EXPECT_EQ(f.GetSections().GetCount(), 0);
}

TEST_F(CfgFileParse, OverlongLineIsSkipped)
{
  std::string text = "a = 1\nlong = " + std::string(CfgFile::kMaxLineLength, 'v') + "\nb = 2\n";
  const std::string path = put("l.conf", text);
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  EXPECT_EQ(dump(f.GetSections()), "[] a=1\n[] b=2\n");
  EXPECT_EQ(f.GetErrorList(), path + "(2): Line too long (more than 1048576 characters)\n" + path +
                                  "(2): Bad syntax - line ignored\n");
  // A line just at the bound is kept.
  const std::string atBound = "x = " + std::string(CfgFile::kMaxLineLength - 4, 'w') + "\n";
  f.InitializeConfig(put("m.conf", atBound).c_str());
  ASSERT_TRUE(f.PrepareReading());
  EXPECT_EQ(f.ReadOptionString(nullptr, "x", nullptr, nullptr).size(), CfgFile::kMaxLineLength - 4);
}

TEST_F(CfgFileParse, ManyOptionsParseQuickly)
{
  // Two hundred thousand options in one section: the duplicate check must
  // not rescan the section for every line.
  std::string text = "[S]\n";
  for (int i = 0; i < 200000; ++i) text += "o" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "O7 = dup\n";
  CfgIniFile f;
  f.InitializeConfig(put("many.conf", text).c_str());
  ASSERT_TRUE(f.PrepareReading());
  EXPECT_EQ(f.GetSections().FindSection("S", false)->GetCount(), 200000);
  EXPECT_NE(f.GetErrorList().find("Duplicate option: O7 = dup ignored"), std::string::npos);
}

TEST_F(CfgFileParse, ReadsPrepareAgainAndTypedErrors)
{
  const std::string path = put("r.conf", "[S]\nb = maybe\nn = 4k\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  bool found = false;
  EXPECT_EQ(f.ReadOptionInt("s", "N", 0, &found), 4096);
  EXPECT_TRUE(found);
  EXPECT_FALSE(f.ReadOptionBool("S", "b", false, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(f.GetErrorList(), path + ": [Section S]: Error reading boolean option 'b': invalid value: 'maybe'\n");
  // The next preparation reads the file again.
  put("r.conf", "[S]\nn = 5\n");
  ASSERT_TRUE(f.PrepareReading());
  EXPECT_EQ(f.GetErrorList(), "");
  EXPECT_EQ(f.ReadOptionInt("S", "n", 0, nullptr), 5);
  EXPECT_EQ(f.ReadOptionString("S", "b", "dflt", &found), "dflt");
  EXPECT_FALSE(found);
}

TEST_F(CfgFileParse, EnumerationGuessesTypesAndEnds)
{
  const std::string path =
      put("e.conf",
          "[S]\na = 0x10\nb = 4k\nc = yes\nd = int:5\ne = bool:1\nf = hex:41\ng = 12 x\n"
          "[S\\One]\nx = 1\n[S\\One\\Deep]\ny = 1\n[S\\Two]\n z = 2\n[Other]\nw = 1\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  std::string seen;
  void* cursor = nullptr;
  std::string name;
  CfgValueType type;
  int rounds = 0;
  while (f.EnumOption("s", cursor, name, type) == 0 && ++rounds < 20) seen += name + ":" + std::to_string(type) + " ";
  EXPECT_EQ(seen, "a:1 b:1 c:0 d:1 e:2 f:3 g:0 ");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(f.EnumOption("Nope", cursor, name, type), 2);

  seen.clear();
  rounds = 0;
  while (f.EnumSection("S", cursor, name) == 0 && ++rounds < 20) seen += name + ";";
  EXPECT_EQ(seen, "One;Two;");
  EXPECT_EQ(cursor, nullptr);
  seen.clear();
  rounds = 0;
  while (f.EnumSection(nullptr, cursor, name) == 0 && ++rounds < 20) seen += name + ";";
  EXPECT_EQ(seen, "S;Other;");
}

TEST_F(CfgFileParse, DeleteOptionsAndSections)
{
  const std::string path = put("d.conf", "[A]\nx = 1\ny = 2\n[A\\B]\nz = 3\n[A\\B\\C]\nq = 4\n[D]\nw = 5\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  EXPECT_FALSE(f.DeleteOption("Missing", "x"));
  EXPECT_TRUE(f.DeleteOption("A", "X"));
  EXPECT_EQ(f.ReadOptionString("A", "x", "gone", nullptr), "gone");
  EXPECT_TRUE(f.DeleteSection("A", false));  // emptied, kept for its subsection
  EXPECT_NE(f.GetSections().FindSection("A", false), nullptr);
  EXPECT_EQ(f.ReadOptionString("A", "y", "gone", nullptr), "gone");
  EXPECT_TRUE(f.DeleteSection("A", true));
  EXPECT_EQ(dump(f.GetSections()), "[D] w=5\n");
  EXPECT_FALSE(f.DeleteSection("A", true));
  EXPECT_TRUE(f.GetSourceFlag(CfgBase::ModifiedSource));
}

class CfgFileWrite : public TempDir {};

TEST_F(CfgFileWrite, HeaderQuotingAndRoundTrip)
{
  const std::string source =
      "# hand-written\n"
      "top = plain\n"
      "[S]\n"
      "a = \"a # b\"\n"
      "b = \" lead\"\n"
      "c = \"tab\\tnl\\nquote\\\"bs\\\\\"\n"
      "d = \"\\x7f\\xff\\x01\"\n"
      "\"k=v\" = 1\n"
      "\"[x\" = 2\n"
      "e =\n"
      "[Readers\\ACS ACR38U]\n"
      "Disabled = yes\n";
  const std::string path = put("pkcs11.conf", source);
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  const std::string model = dump(f.GetSections());
  ASSERT_TRUE(f.WriteOptionString("S", "new", "x;y"));
  ASSERT_TRUE(f.Flush());
  const std::string written = slurp(path);
  const std::string header =
      "# pkcs11.conf: configuration file generated automatically.\n"
      "# Any changes made to this file will be overwritten next\n"
      "# time this config will be written\n"
      "\n"
      "top = plain\n";
  EXPECT_EQ(written.substr(0, header.size()), header);
  EXPECT_NE(written.find("a = \"a # b\"\n"), std::string::npos);
  EXPECT_NE(written.find("b = \" lead\"\n"), std::string::npos);
  EXPECT_NE(written.find("c = \"tab\\tnl\\nquote\\\"bs\\\\\"\n"), std::string::npos);
  EXPECT_NE(written.find("d = \"\x7f\\xFF\\x01\"\n"), std::string::npos);
  EXPECT_NE(written.find("new = \"x;y\"\n"), std::string::npos);
  EXPECT_NE(written.find("e = \n"), std::string::npos);
  EXPECT_NE(written.find("\n[\"Readers\\\\ACS ACR38U\"]\nDisabled = yes\n"), std::string::npos);

  // Read back: the same model; written again: the same bytes.
  CfgIniFile g;
  g.InitializeConfig(path.c_str());
  ASSERT_TRUE(g.PrepareReading());
  EXPECT_EQ(g.GetErrorList(), "");
  EXPECT_EQ(dump(g.GetSections()), dump(f.GetSections()));
  EXPECT_NE(dump(f.GetSections()), model);
  EXPECT_EQ(g.ReadOptionString("S", "k=v", nullptr, nullptr), "1");
  EXPECT_EQ(g.ReadOptionString("S", "[x", nullptr, nullptr), "2");
  EXPECT_EQ(g.ReadOptionString("S", "d", nullptr, nullptr), "\x7f\xff\x01");
  g.SetSourceFlag(true, CfgBase::ModifiedSource);
  ASSERT_TRUE(g.Flush());
  EXPECT_EQ(slurp(path), written);
}

TEST_F(CfgFileWrite, DottedNamesKeepTheirLevels)
{
  // 'A\B.C' is option B.C of S\A: written back under [S\A] it would read
  // as option C of S\A\B.
  const std::string path = put("dots.conf", "[S]\nA.B = 1\nA\\B.C = 2\n[T]\nx = 3\n");
  CfgIniFile f(true);
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  const std::string model = dump(f.GetSections());
  EXPECT_EQ(model, "[S\\A] B=1\n[S\\A] B.C=2\n[T] x=3\n");
  ASSERT_TRUE(f.UnparseFile());
  const std::string written = slurp(path);
  CfgIniFile g(true);
  g.InitializeConfig(path.c_str());
  ASSERT_TRUE(g.PrepareReading());
  EXPECT_EQ(dump(g.GetSections()), model);
  ASSERT_TRUE(g.UnparseFile());
  EXPECT_EQ(slurp(path), written);
}

TEST_F(CfgFileWrite, PlainFileWritesPathPrefixes)
{
  const std::string path = put("plain.conf", "Readers\\ACS\\Disabled = yes\ntop = 1\n");
  CfgFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  ASSERT_TRUE(f.UnparseFile());
  CfgFile g;
  g.InitializeConfig(path.c_str());
  ASSERT_TRUE(g.PrepareReading());
  EXPECT_EQ(dump(g.GetSections()), dump(f.GetSections()));
  EXPECT_EQ(g.ReadOptionString("Readers\\ACS", "Disabled", nullptr, nullptr), "yes");
}

TEST_F(CfgFileWrite, FlushOnlyWhenModified)
{
  const std::string path = put("m.conf", "x = 1\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  ASSERT_TRUE(f.WriteOptionString(nullptr, "x", "1"));  // same text: no change
  ASSERT_TRUE(f.Flush());
  EXPECT_EQ(slurp(path), "x = 1\n");
  ASSERT_TRUE(f.WriteOptionInt(nullptr, "y", 16));
  ASSERT_TRUE(f.Flush());
  EXPECT_NE(slurp(path).find("y = 0x00000010\n"), std::string::npos);
  EXPECT_FALSE(f.GetSourceFlag(CfgBase::ModifiedSource));
}

TEST_F(CfgFileWrite, ModesDirectoriesAndNoLeftovers)
{
  // A new file is the owner's alone; an existing file keeps its mode.
  const std::string fresh = dir + "/sub/deeper/new.conf";
  CfgIniFile f;
  f.InitializeConfig(fresh.c_str());
  f.WriteOptionString("S", "x", "1");
  ASSERT_TRUE(f.Flush()) << f.GetErrorList();
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string kept = put("kept.conf", "x = 1\n");
  chmod(kept.c_str(), 0640);
  CfgIniFile g;
  g.InitializeConfig(kept.c_str());
  g.WriteOptionString(nullptr, "x", "2");
  ASSERT_TRUE(g.Flush());
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link planted at the temporary name is not followed.
  const std::string victim = put("victim", "untouched");
  const std::string temp = kept + "-" + std::to_string(getpid());
  ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
  g.WriteOptionString(nullptr, "x", "3");
  ASSERT_TRUE(g.Flush()) << g.GetErrorList();
  EXPECT_EQ(slurp(victim), "untouched");
  EXPECT_NE(slurp(kept).find("x = 3\n"), std::string::npos);
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
}

TEST_F(CfgFileWrite, FailedRenameLeavesTargetAndNoTemporaryFile)
{
  // The target is a non-empty directory: the rename fails.
  const std::string target = dir + "/target.conf";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  put("target.conf/keep", "k");
  CfgIniFile f;
  f.InitializeConfig(target.c_str());
  f.WriteOptionString(nullptr, "x", "1");
  EXPECT_FALSE(f.Flush());
  const std::string temp = target + "-" + std::to_string(getpid());
  EXPECT_EQ(f.GetErrorList(),
            target + ": Cannot rename from temporary config file " + temp + ". Temp file was not deleted\n");
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
  EXPECT_EQ(slurp(target + "/keep"), "k");
  EXPECT_TRUE(f.GetSourceFlag(CfgBase::ModifiedSource));

  // The directory part exists as a file: no directory, no temporary file.
  const std::string blocked = put("plainfile", "p") + "/x.conf";
  CfgIniFile g;
  g.InitializeConfig(blocked.c_str());
  g.WriteOptionString(nullptr, "x", "1");
  EXPECT_FALSE(g.Flush());
  EXPECT_EQ(g.GetErrorList(), blocked + ": Can't open temporary file " + blocked + "-" + std::to_string(getpid()) +
                                  " for writing configuration\n");
  EXPECT_EQ(slurp(dir + "/plainfile"), "p");
}

TEST_F(CfgFileWrite, RefusesWhatCouldNotBeReadBack)
{
  // A value of high bytes is written as \xNN escapes, four times its size.
  const std::string path = put("big.conf", "x = 1\n");
  CfgIniFile f;
  f.InitializeConfig(path.c_str());
  ASSERT_TRUE(f.PrepareReading());
  const std::string value(CfgFile::kMaxLineLength / 2, '\xff');
  ASSERT_TRUE(f.WriteOptionString(nullptr, "x", value.c_str()));
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(f.GetErrorList(), path + ": Configuration is too large to write (more than 16777216 bytes or a line of "
                                     "more than 1048576)\n");
  EXPECT_EQ(slurp(path), "x = 1\n");
}

TEST(CfgFileText, QuoteDequoteAndHelpers)
{
  struct Case {
    std::string raw;
    bool need;
  };
  const Case cases[] = {{"plain", false}, {" lead", true},   {"trail ", true}, {"mid dle", false},
                        {"q\"", true},    {"s'", true},      {"b\\", true},    {"\x01", true},
                        {"\x7f", true},   {"\xc3\xa9", true}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CfgFile::needquote(c.raw.data(), c.raw.size()), c.need) << c.raw;
    std::string q, back;
    CfgFile::quote(c.raw.data(), c.raw.size(), q);
    ASSERT_TRUE(CfgFile::dequote(q.data(), q.size(), back, false)) << q;
    EXPECT_EQ(back, c.raw);
    ASSERT_TRUE(CfgFile::dequote(q.data(), q.size(), back, true)) << q;
    EXPECT_EQ(back, c.raw);
  }
  std::string out;
  EXPECT_TRUE(CfgFile::dequote("  a\\b  ", 7, out, false));
  EXPECT_EQ(out, "a\\b");  // unquoted: the backslash is an ordinary character
  EXPECT_FALSE(CfgFile::dequote("\"a\" \"b\"", 7, out, false));
  EXPECT_TRUE(CfgFile::dequote("\"a\" \"b\"", 7, out, true));
  EXPECT_EQ(out, "a b");
  EXPECT_TRUE(CfgFile::remove_spaces("a b c", 5, out));
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(CfgFile::get_digit_value('f'), 15);
  EXPECT_EQ(CfgFile::get_digit_value('g'), -1);
  EXPECT_EQ(CfgFile::hex_digit_value(11), 'B');

  CfgIniFile f;
  EXPECT_TRUE(f.CommentString(out, "one\ntwo", 7));
  EXPECT_EQ(out, "# one\n# two\n");
  EXPECT_TRUE(f.CommentString(out, "", 0));
  EXPECT_EQ(out, "#\n");
  EXPECT_TRUE(f.UncommentString(out, "# one\n  ;two\nthree", 18));
  EXPECT_EQ(out, "one\ntwo\nthree");
  std::string name;
  EXPECT_TRUE(f.ReplaceSeparators(name, "A\\B", false));
  EXPECT_EQ(name, "A\\B");  // the first separator is the backslash
}

TEST(CfgFilePaths, ExpandAndDirNames)
{
  const char* saved = std::getenv("HOME");
  const std::string keep = saved ? saved : "";
  setenv("HOME", "/home/u", 1);
  std::string out;
  EXPECT_TRUE(CfgFile::ExpandDirectoryPath(out, "~/.x/p.conf"));
  EXPECT_EQ(out, "/home/u/.x/p.conf");
  EXPECT_TRUE(CfgFile::ExpandDirectoryPath(out, "/etc/~/p"));
  EXPECT_EQ(out, "/etc/~/p");
  setenv("HOME", "", 1);
  EXPECT_TRUE(CfgFile::ExpandDirectoryPath(out, "~/p"));
  EXPECT_EQ(out, "/p");
  EXPECT_FALSE(CfgFile::ExpandDirectoryPath(out, nullptr));
  if (saved)
    setenv("HOME", keep.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_EQ(CfgFile::GetDirName(out, "/etc/KARVEN/pkcs11.conf"), "/etc/KARVEN");
  EXPECT_EQ(CfgFile::GetDirName(out, "pkcs11.conf"), "");
  CfgIniFile f;
  f.SetConfigFilePathName("/etc/KARVEN/pkcs11.conf");
  EXPECT_STREQ(f.GetConfigFileBaseName(), "pkcs11.conf");
  EXPECT_FALSE(CfgFile::CreateDir(std::string(1100, 'a').c_str(), true, 0700));
}

}  // namespace
