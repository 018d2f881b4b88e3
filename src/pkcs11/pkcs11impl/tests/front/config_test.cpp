// The module's configuration: which files are read in which order, the
// admin and user rules, the main file and its sources, secure execution, the
// Apps section of the running program and the profile messages.
//
// The module's admin folder is /etc/KARVEN under the tree's own system folder
// (libut/SystemRoot.h; /etc/KARVEN itself in a product build). Tests that
// need its fixed path run in a private mount namespace (unshare -m): a
// temporary directory is bound over it there (on a throw-away overlay of /etc
// where the folder is the host's and missing), so the tree's files and the
// host's are never touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "libut/SystemRoot.h"
#include "src/pkcs11/pkcs11impl/front/config.h"
#include "suite_need.h"

namespace {

// The admin folder the module reads: the tree's own.
std::string karven() { return suiteSystemPath("/etc/KARVEN"); }

// Carries the temporary directory from ModuleConfigFiles.InPrivateMountNamespace to the child
// process it starts. The child's SetUp refuses to go on without it, so the name has to be the same
// on both sides.
const char* kNsVar = "P11CFG_NAMESPACE_DIR";

// Replaces any earlier content, and the temporary stream is closed at the end of the statement, so
// a reader on the next line sees the whole text. The parent folder must already exist.
void writeFile(const std::string& path, const std::string& content)
{
  std::ofstream(path, std::ios::binary) << content;
}

// An option's value as text, whatever its type.
std::string str(const CfgManager& m, const char* name, const char* section = nullptr)
{
  const CfgParamAndValue* o = m.FindOption(name, section);
  if (!o || !o->GetFlag(CfgParamAndValue::HasValue)) return "<none>";
  const char* s = nullptr;
  long n = 0;
  bool b = false;
  // The option's type decides the form of the result: the text "yes" comes back as "true" from an
  // option of type CfgBoolean, but as "yes" from one that was stored as plain text.
  if (o->GetType() == CfgInteger && o->GetLongValue(n)) return std::to_string(n);
  if (o->GetType() == CfgBoolean && o->GetBoolValue(b)) return b ? "true" : "false";
  return o->GetStringValue(s) ? s : "<binary>";
}

// Each source as "kind:path:admin", in order.
std::vector<std::string> sources(const CfgPkcs11ApiConfig& c)
{
  std::vector<std::string> out;
  // GetNext returns the current element and moves p on; the loop ends when p becomes null. The
  // order of the list is part of what the tests compare.
  for (__ListPosition* p = c.GetHeadPosition(); p;) {
    const CfgBase* s = CfgManager::GetNext(p);
    // The number is the source's kind: in the expectations below, "ini:" entries and the standard
    // files show as 4 and a "file:" entry as 1. The path is the configured string, so a leading
    // "~" stays unexpanded.
    out.push_back(std::to_string(CfgPkcs11ApiConfig::GetConfigType(s)) + ":" + s->GetConfigString() + ":" +
                  (s->GetSourceFlag(CfgBase::AdminSource) ? "admin" : "user"));
  }
  return out;
}

// Makes the configuration believe that the process runs in secure execution, so that branch can be
// tested without starting a program with raised privileges.
class SecureConfig : public CfgPkcs11ApiConfig {
public:
  bool IsSecureExecution() const override { return true; }
};

// ---- outside the namespace ------------------------------------------------------

TEST(ModuleConfigNames, BaseAndDirNames)
{
  struct Row {
    const char* path;
    const char* suffix;
    const char* base;
  };
  // An empty suffix cuts every extension, so "libkarvenp11.so.1" becomes "libkarvenp11", while a
  // null suffix cuts nothing. Any other suffix is cut when the name ends with it: ".so" leaves
  // "libkarvenp11.so.1" whole because that name ends in ".1".
  const Row rows[] = {
      {"/usr/lib/libkarvenp11.so.1", "", "libkarvenp11"},
      {"/usr/lib/libkarvenp11.so.1", ".so.1", "libkarvenp11"},
      {"/usr/lib/libkarvenp11.so.1", nullptr, "libkarvenp11.so.1"},
      {"/usr/lib/libkarvenp11.so.1", ".so", "libkarvenp11.so.1"},
      {"/usr/lib/.so.1", ".so.1", ".so.1"},  // never the empty name
      {"plain", "", "plain"},
      {"/dir/", "", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CfgPkcs11ApiConfig::GetBaseName(r.path, r.suffix), r.base) << r.path;
  EXPECT_EQ(CfgPkcs11ApiConfig::GetDirName("/usr/lib/x.so"), "/usr/lib");
  EXPECT_EQ(CfgPkcs11ApiConfig::GetDirName("x.so"), "");
  EXPECT_FALSE(CfgPkcs11ApiConfig::GetModuleName().empty());
}

TEST(ModuleConfigNames, ProgramNameFromProc)
{
  char exe[4096];
  // readlink does not terminate the text, hence the byte kept free in the size and the zero
  // written at exe[n] after the check that n is positive.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  // The first word of the command line: ctest starts us by our full path.
  const std::string name = CfgPkcs11ApiConfig::GetProgramName();
  // The command line may hold a relative path while the link holds an absolute one, so the
  // comparison is made on base names, with a null suffix to keep any extension.
  EXPECT_EQ(CfgPkcs11ApiConfig::GetBaseName(name.c_str(), nullptr), CfgPkcs11ApiConfig::GetBaseName(exe, nullptr));
  EXPECT_EQ(CfgPkcs11ApiConfig::GetProgramBaseName(), CfgPkcs11ApiConfig::GetBaseName(exe, nullptr));
}

TEST(ModuleConfigApps, BestMatchingSection)
{
  CfgPkcs11ApiConfig c;
  // The patterns overlap on purpose: several of them fit the same program, so the rows below check
  // the choice between matches and not just the matching.
  for (const char* s : {"Apps", "Apps\\*fox", "Apps\\firefox", "Apps\\Firefox", "Apps\\*", "Apps\\thunder?ird",
                        "Apps\\/opt/*/tool", "Apps\\firefox\\Readers\\x"})
    ASSERT_NE(c.AddSection(s), nullptr);
  struct Row {
    const char* program;
    const char* section;
  };
  const Row rows[] = {
      {"/usr/bin/firefox", "Apps\\firefox"},  // '*/firefox' 16 beats '*/*fox' 8
      {"firefox", "Apps\\firefox"},           // exact, 14
      {"/usr/lib/xfox", "Apps\\*fox"},
      {"/usr/bin/thunderbird", "Apps\\thunder?ird"},
      {"/opt/a/tool", "Apps\\/opt/*/tool"},
      {"/usr/bin/other", "Apps\\*"},  // as '*/*': the slash scores 2
      {"other", ""},                  // '*' alone scores 0 and never wins
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(c.FindApplicationSectionFor(r.program, false), r.section) << r.program;
  // Equal scores: the earlier section stays.
  CfgPkcs11ApiConfig d;
  d.AddSection("Apps");
  // For "abc" both patterns have two literal characters and one '?', so they tie, and the order of
  // these two calls decides the result.
  d.AddSection("Apps\\a?c");
  d.AddSection("Apps\\?bc");
  EXPECT_EQ(d.FindApplicationSectionFor("abc", false), "Apps\\a?c");
}

class ModuleConfigTemp : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/p11cfgXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set once the directory exists. gtest calls TearDown even after a failed SetUp, and rm then
    // gets an empty name instead of the unfilled pattern.
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(ModuleConfigTemp, AppsSectionOfThisProgramFromAFile)
{
  const std::string self = CfgPkcs11ApiConfig::GetProgramBaseName();
  ASSERT_FALSE(self.empty());
  // No header names the level Apps\<self>\Readers: it is found all the same.
  writeFile(dir + "/a.conf", "[Apps\\" + self + "]\nEnableLogging = yes\n[Apps\\" + self +
                                 "\\Readers\\ACS*]\nDisabled = 1\n[Apps\\other]\nEnableLogging = no\n");
  CfgPkcs11ApiConfig c;
  // InitializeOptions is not called in this test, so the section is registered by hand, with the
  // same flags that NoFilesAtAll expects after that call.
  c.AddSection("Apps")->SetSectionFlag(true, 0x17);
  c.AddIniFileConfig((dir + "/a.conf").c_str(), false);
  ASSERT_TRUE(c.ReadConfig()) << c.GetLastErrorDescription();
  const std::string section = c.FindApplicationSection(false);
  EXPECT_EQ(section, "Apps\\" + self);
  // Starts as the opposite of the value in the file, so a call that returns true without storing
  // anything is noticed. The "no" under Apps\other must not reach this section.
  bool on = false;
  EXPECT_TRUE(c.GetOptionBoolValue("EnableLogging", on, section.c_str()));
  EXPECT_TRUE(on);
  EXPECT_EQ(str(c, "Disabled", ("Apps\\" + self + "\\Readers\\ACS*").c_str()), "1");
}

TEST_F(ModuleConfigTemp, HashOptionBooleans)
{
  // The same name appears with keys in braces and without one; each form is an entry of its own.
  // "maybe" is there as a value that is no boolean.
  writeFile(dir + "/m.conf", "Flag{1} = yes\nFlag{2} = 0\nFlag = on\nWord{1} = maybe\n");
  CfgIniFile f(false);
  ASSERT_TRUE(f.InitializeConfig((dir + "/m.conf").c_str()));
  ASSERT_TRUE(f.ParseFile());
  // The file has no section header, so all its lines belong to the top section fetched here.
  const CfgSection* top = f.GetSections().FindSection("", true);
  ASSERT_NE(top, nullptr);
  struct Row {
    const char* name;
    const char* key;
    bool found, value;
  };
  // A key that is missing does not fall back to the plain entry: Flag{3} is not found although
  // "Flag = on" exists. A value that cannot be read as a boolean, as in Word{1}, counts as not
  // found too.
  const Row rows[] = {
      {"Flag", "1", true, true}, {"Flag", "2", true, false}, {"Flag", nullptr, true, true},
      {"Flag", "3", false, false}, {"Word", "1", false, false}, {"None", nullptr, false, false},
  };
  for (const Row& r : rows) {
    bool out = false;
    EXPECT_EQ(CfgPkcs11ApiConfig::GetHashOptionBoolValue(top, r.name, r.key, out), r.found) << r.name << r.key;
    if (r.found) {
      EXPECT_EQ(out, r.value);
    }
  }
  // Starts as true so that the last check can show that a null section leaves the caller's value
  // alone.
  bool out = true;
  EXPECT_FALSE(CfgPkcs11ApiConfig::GetHashOptionBoolValue(nullptr, "Flag", nullptr, out));
  EXPECT_TRUE(out);
}

TEST_F(ModuleConfigTemp, InitProfileMessages)
{
  // The Polish and English lists hold the same names in the same order and differ in the last
  // conjunction, "lub" or "or". They are compared as part of the whole message, so a new profile
  // name has to be added to both.
  const std::string pl =
      "'standard', 'normal', '3tokens', 'dalvon', 'qualified', '3tokens-dalvon', '3tokens-qualified', "
      "'3tokens-3sopins', '3sopins', '3tokens-3sopins-qualified' lub '3sopins-dalvon'";
  const std::string en =
      "'standard', 'normal', '3tokens', 'dalvon', 'qualified', '3tokens-dalvon', '3tokens-qualified', "
      "'3tokens-3sopins', '3sopins', '3tokens-3sopins-qualified' or '3sopins-dalvon'";
  const std::string a = dir + "/a.conf", b = dir + "/b.conf";
  // One file holds a wrong value and the other lacks the option. The blocks below combine them to
  // reach the different wordings of the message.
  writeFile(a, "InitProfile = bogus\n");
  writeFile(b, "");
  {
    CfgPkcs11ApiConfig c;
    // Registered by hand because InitializeOptions, which would also add the standard files and so
    // change the file names in the messages, is not called here.
    c.AddOption("InitProfile", nullptr, CfgString, true);
    c.AddIniFileConfig(a.c_str(), true);
    ASSERT_TRUE(c.ReadConfig());
    std::string msg, eng;
    // The first argument receives the Polish text and the second the English one. The second may
    // be null, as in the loop below.
    EXPECT_FALSE(c.CheckInitProfileWasConfigured(msg, &eng));
    EXPECT_EQ(msg, "Opcja 'InitProfile' określająca sposób inicjowania kart ma niepoprawną/nieobsługiwaną wartość "
                   "'bogus' w pliku konfiguracyjnym\n" +
                       a + ".\n\nProszę zdefiniować w tym pliku wskazaną opcję ustawiając jej wartość na " + pl + ".");
    EXPECT_EQ(eng, "Option 'InitProfile' defining card initialization profile has unsupported value 'bogus' in "
                   "configuration file\n" +
                       a + ".\n\nValid option values are " + en + ".");
    // Accepted names, case ignored, the extra ones too.
    for (const char* ok : {"Qualified", "3SOPINS-dalvon", "<default>", "custom"}) {
      // Replaces the value read from the file, so each round checks the new name and not "bogus".
      c.SetOptionStringValue("InitProfile", ok);
      EXPECT_TRUE(c.CheckInitProfileWasConfigured(msg, nullptr)) << ok;
    }
  }
  {
    // A value set in code names no file.
    CfgPkcs11ApiConfig c;
    c.SetOptionStringValue("InitProfile", "x");
    std::string msg, eng;
    EXPECT_FALSE(c.CheckInitProfileWasConfigured(msg, &eng));
    EXPECT_EQ(eng, "Option 'InitProfile' defining card initialization profile has unsupported value 'x'.\n\n"
                   "Valid option values are " + en + ".");
  }
  {
    // With a single source that lacks the option, the message names that file in its sentence.
    // With two sources it changes to a list.
    CfgPkcs11ApiConfig c;
    c.AddOption("InitProfile", nullptr, CfgString, true);
    c.AddIniFileConfig(b.c_str(), true);
    ASSERT_TRUE(c.ReadConfig());
    std::string msg, eng;
    EXPECT_FALSE(c.CheckInitProfileWasConfigured(msg, &eng));
    EXPECT_EQ(eng, "No option 'InitProfile' defining card initialization profile was found in configuration file\n" +
                       b + ".\n\nValid option values are " + en + ".");
    // Added after ReadConfig and not read afterwards, so the option is still missing although
    // a.conf contains one. The file appears in the message all the same, since the list is built
    // from the sources in the order they were added.
    c.AddIniFileConfig(a.c_str(), false);
    EXPECT_FALSE(c.CheckInitProfileWasConfigured(msg, &eng));
    EXPECT_EQ(msg, "Brak opcji 'InitProfile' określającej sposób inicjowania kart.\n\nProszę zdefiniować wskazaną "
                   "opcję ustawiając jej wartość na " +
                       pl + " w jednym z poniższych plików konfiguracyjnych:\n - '" + b + "'\n - '" + a + "'\n");
    EXPECT_EQ(eng, "No option 'InitProfile' defining card initialization profile was found in any of configuration "
                   "files:\n - '" +
                       b + "'\n - '" + a + "'\nValid option values are " + en + ".");
  }
}

// The admin folder lies under the tree's own system folder: a test tree never
// reads the host's /etc/KARVEN nor shares its folder with another tree.
TEST(ModuleConfigFiles, AdminFolderIsTheTreesOwn)
{
  const std::string root = suiteSystemRoot();
  ASSERT_FALSE(root.empty()) << "a test tree has a system folder of its own";
  CfgPkcs11ApiConfig c;
  TextStringList candidates;
  // Fills the list with the candidates for the main file. The order matters: ".conf" comes before
  // ".ini", and UnusableMainFileFallsBackToTheStandardFiles relies on the second being used when
  // the first is missing.
  c.GetMainFileCfgInitProfileSearchFileList(candidates);
  std::vector<std::string> listed;
  for (__ListPosition* p = candidates.GetHeadPosition(); p;) listed.push_back(candidates.GetNext(p));
  const std::string base = root + "/etc/KARVEN/" + CfgPkcs11ApiConfig::GetModuleBaseName();
  EXPECT_EQ(listed, (std::vector<std::string>{base + ".conf", base + ".ini"}));
  const CfgBase* admin = c.AddExtraConfig("KARVEN", "pkcs11", true);
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(std::string(admin->GetConfigString()), root + "/etc/KARVEN/pkcs11.conf");
}

// Runs the DISABLED_ModuleConfigNs tests of this binary in a private mount
// namespace: they are this test's child half, not tests of their own.
TEST(ModuleConfigFiles, InPrivateMountNamespace)
{
  // The geteuid test comes first, so unshare is tried for root alone. Root is not enough by
  // itself, as a container may forbid new mount namespaces; the trial run finds that out and the
  // test is skipped instead of failing.
  SUITE_SKIP_UNLESS(geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0,
                    "no mount namespace available (needs root and unshare -m)");
  char pattern[] = "/tmp/p11nsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string t = pattern;
  // "up" and "work" serve the overlay, which needs both on one file system. "karven" is bound over
  // the admin folder, "home" becomes HOME, and "opt" holds files that lie outside both.
  for (const char* d : {"/up", "/work", "/karven", "/home", "/opt"}) ASSERT_EQ(mkdir((t + d).c_str(), 0700), 0);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  struct stat st;
  const std::string dir = karven();
  // Taken before anything is mounted, to be compared with the state at the end of the test.
  const bool hostHad = stat("/etc/KARVEN", &st) == 0;
  const bool exists = stat(dir.c_str(), &st) == 0;
  // A missing folder of the tree is made in the tree. Without /etc/KARVEN on
  // the host, a throw-away overlay on /etc gets the mount point; the
  // overlay's writes land in the temporary directory.
  std::string prepare;
  // Three cases: an existing folder needs no preparation, a missing one that is the host's own
  // /etc/KARVEN needs the overlay, and a missing one inside the tree is simply created.
  if (!exists && dir == "/etc/KARVEN")
    prepare = "mount -t overlay overlay -o lowerdir=/etc,upperdir=" + t + "/up,workdir=" + t +
              "/work /etc && mkdir -p /etc/KARVEN && ";
  else if (!exists)
    prepare = "mkdir -p '" + dir + "' && ";
  // The mounts must be made private first, or later ones could spread back to the host. Steps are
  // joined with "&&", so the tests do not start unless the bind mount succeeded. Because of exec,
  // the exit status is that of timeout, which passes on the tests' status or gives 124 after 300
  // seconds.
  const std::string script = "mount --make-rprivate / && " + prepare + "mount --bind " + t + "/karven '" + dir +
                             "' && exec env " + kNsVar + "=" + t + " timeout 300 " + exe +
                             " --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ModuleConfigNs.*' "
                             "--gtest_brief=1";
  // The script stands in double quotes here, so its own quoting has to use single quotes. Errors
  // from mount and unshare are merged into the output and appear in the failure text.
  const std::string command = "unshare -m sh -c \"" + script + "\" 2>&1";
  std::string out;
  // If popen fails, this value remains, and WIFEXITED(-1) is false, so the test fails at the
  // assertion below.
  int rc = -1;
  // The output is read to its end before pclose; a child with more output than the pipe holds
  // would otherwise block while this process waits for it.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    rc = pclose(p);
  }
  // Done before the assertions so that a failing child leaves nothing behind. The child's mounts
  // lived in its own namespace, so this removes the temporary directory and not a folder mounted
  // over another.
  std::system(("rm -rf '" + t + "'").c_str());
  ASSERT_TRUE(WIFEXITED(rc)) << out;
  EXPECT_EQ(WEXITSTATUS(rc), 0) << command << "\n" << out;
  // Every test of the child half ran and passed: none was filtered out or skipped.
  EXPECT_NE(out.find("[  PASSED  ] "), std::string::npos) << out;
  // A filter that matches nothing, or tests that skip themselves, can still end with exit status
  // 0. These two checks catch a renamed fixture or a test that did not run.
  EXPECT_EQ(out.find("[  PASSED  ] 0 tests."), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  EXPECT_EQ(hostHad, stat("/etc/KARVEN", &st) == 0) << "the host's /etc changed";
}

// ---- inside the namespace -------------------------------------------------------

class DISABLED_ModuleConfigNs : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Must stay ahead of the deletions below: started by hand without the variable, karven() would
    // be the real folder. The failed assertion leaves SetUp, and gtest then does not run the test
    // body.
    const char* t = std::getenv(kNsVar);
    ASSERT_NE(t, nullptr) << "the child half of ModuleConfigFiles.InPrivateMountNamespace runs in its namespace";
    root = t;
    home = root + "/home";
    // Empties the folder but keeps it, since it is a mount point. The wildcards stand outside the
    // quotes so that the shell expands them, and ".[!.]*" takes hidden files without matching "."
    // and "..".
    std::system(("rm -rf '" + karven() + "'/* '" + karven() + "'/.[!.]*").c_str());
    std::system(("rm -rf '" + home + "'/.KARVEN '" + root + "'/opt/*").c_str());
    mkdir((home + "/.KARVEN").c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    // Names the first candidate for the main file but does not create it. Tests that leave it
    // missing get the standard files as sources.
    mainFile = karven() + "/" + CfgPkcs11ApiConfig::GetModuleBaseName() + ".conf";
  }
  // Both helpers write the standard files, one in the admin folder and one in the private home
  // directory. A test calls them before ReadConfig, as that is where the values are taken from.
  void admin(const std::string& text) { writeFile(karven() + "/pkcs11.conf", text); }
  void user(const std::string& text) { writeFile(home + "/.KARVEN/pkcs11.conf", text); }
  std::string root, home, mainFile;
};

TEST_F(DISABLED_ModuleConfigNs, NoFilesAtAll)
{
  CfgPkcs11ApiConfig c;
  // InitializeOptions registers the options and decides on the sources; ReadConfig then reads
  // them. Neither standard file exists here, and ReadConfig still has to succeed.
  ASSERT_TRUE(c.InitializeOptions());
  EXPECT_EQ(sources(c), (std::vector<std::string>{"4:" + karven() + "/pkcs11.conf:admin", "4:~/.KARVEN/pkcs11.conf:user"}));
  ASSERT_TRUE(c.ReadConfig()) << c.GetLastErrorDescription();
  // Every option is registered, optional and unset; its default stands.
  for (std::size_t i = 0; i < CfgPkcs11ApiConfig::kOptionCount; ++i) {
    const auto& info = CfgPkcs11ApiConfig::kOptions[i];
    const CfgParamAndValue* o = c.FindOption(info.name, nullptr);
    ASSERT_NE(o, nullptr) << info.name;
    EXPECT_EQ(o->GetType(), info.type);
    EXPECT_TRUE(o->GetFlag(CfgParamAndValue::Optional));
    EXPECT_FALSE(o->GetFlag(CfgParamAndValue::HasValue));
  }
  // Defaults come from the option table and not from the configuration object, where the options
  // stay without a value. The lower-case name shows that the lookup ignores case.
  EXPECT_STREQ(CfgPkcs11ApiConfig::FindOptionInfo("logfilename")->defaultValue, "~/$L-$v-$A-$d-$t.log");
  EXPECT_STREQ(CfgPkcs11ApiConfig::FindOptionInfo("PKCS15Flags")->defaultValue, "0x200");
  EXPECT_STREQ(CfgPkcs11ApiConfig::FindOptionInfo("CloudIniName")->defaultValue, "novariCloud.ini");
  EXPECT_EQ(c.FindSection("Readers")->GetSectionFlags(), 0x37u);
  EXPECT_EQ(c.FindSection("Apps")->GetSectionFlags(), 0x17u);
}

TEST_F(DISABLED_ModuleConfigNs, AdminAndUserFiles)
{
  struct Row {
    const char* option;
    const char* adminText;  // null: no such line
    const char* userText;
    const char* expect;
  };
  const Row rows[] = {
      {"EnableLogging", "yes", "no", "false"},
      {"EnableLogging", "yes", nullptr, "true"},
      {"LogFileName", "/var/a.log", "/tmp/b.log", "/tmp/b.log"},
      {"InitProfile", "qualified", "standard", "qualified"},
      {"InitProfile", nullptr, "standard", "<none>"},
      {"InitTokenConfigFileName", "/etc/t.ini", "/tmp/u.ini", "/etc/t.ini"},
      {"ForceRecognizePkcs15Cards", "1", "0", "1"},
      {"ForceRecognizePkcs15Cards", nullptr, "1", "<none>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.option) + " " + (r.adminText ? r.adminText : "-") + " " +
                 (r.userText ? r.userText : "-"));
    // A row without text writes an empty file, which also wipes the line left by the previous row.
    admin(r.adminText ? std::string(r.option) + " = " + r.adminText + "\n" : "");
    user(r.userText ? std::string(r.option) + " = " + r.userText + "\n" : "");
    CfgPkcs11ApiConfig c;
    ASSERT_TRUE(c.InitializeOptions());
    ASSERT_TRUE(c.ReadConfig()) << c.GetLastErrorDescription();
    EXPECT_EQ(str(c, r.option), r.expect);
  }
}

TEST_F(DISABLED_ModuleConfigNs, SpacesInNamesLevelsAndReaders)
{
  // Spaces inside an option name are ignored, and a name with backslashes puts the option in that
  // section: "Readers\ACS*\Disabled" is Disabled in Readers\ACS*.
  admin("Enable Logging = yes\nReaders\\ACS*\\Disabled = 1\n[Readers\\Gemalto*]\nPinpad = yes\n");
  user("[Readers\\Gemalto*]\nPinpad = no\n[Apps\\x]\nEnableLogging = no\n");
  CfgPkcs11ApiConfig c;
  ASSERT_TRUE(c.InitializeOptions());
  ASSERT_TRUE(c.ReadConfig()) << c.GetLastErrorDescription();
  bool b = false;
  // The user's file sets EnableLogging to "no" under Apps\x. That value stays in its own section
  // and does not replace the general one.
  EXPECT_TRUE(c.GetOptionBoolValue("EnableLogging", b));
  EXPECT_TRUE(b);
  EXPECT_EQ(str(c, "Disabled", "Readers\\ACS*"), "1");
  // Reader options are read once: the administrator's stands.
  EXPECT_EQ(str(c, "Pinpad", "Readers\\Gemalto*"), "yes");
  // Gives "no" and not "false": EnableLogging is registered as a boolean at the top level, while
  // under Apps\x it is kept as text.
  EXPECT_EQ(str(c, "EnableLogging", "Apps\\x"), "no");
}

TEST_F(DISABLED_ModuleConfigNs, MainFileSources)
{
  // Lies beside the home directory and not in it, so the entries that name it count as admin
  // sources unless ConfigIsAdmin says otherwise.
  const std::string extra = root + "/opt/x.conf";
  writeFile(extra, "EnableLogging = yes\nInitProfile = dalvon\n");
  admin("LogFileName = /from/admin\n");
  user("LogFileName = /from/user\n");
  struct Row {
    const char* what;
    std::string main;
    std::vector<std::string> sources;  // after the main file
  };
  const std::string mf = "4:" + mainFile + ":admin";
  const std::vector<std::string> standard = {"4:" + karven() + "/pkcs11.conf:admin", "4:~/.KARVEN/pkcs11.conf:user"};
  // Takes the first list by value, so joining does not change the vectors passed in, and
  // "standard" can be used in several rows.
  auto with = [&](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The rules behind the rows: an entry is an admin source unless its path lies in the home
  // directory, written with "~" or in full, and ConfigIsAdmin with the same key overrides that.
  // The standard files follow when no AddConfig entry exists or ReadStandardCfg is yes.
  const Row rows[] = {
      {"one entry, no standard files", "AddConfig{1} = ini:" + extra + "\n", {"4:" + extra + ":admin"}},
      {"standard files after it", "AddConfig{1} = ini:" + extra + "\nReadStandardCfg = yes\n",
       with({"4:" + extra + ":admin"}, standard)},
      {"plain entry in the home directory", "AddConfig = ~/my.conf\n", {"4:~/my.conf:user"}},
      {"home by its path, file kind", "AddConfig{a} = file:" + home + "/f.conf\n", {"1:" + home + "/f.conf:user"}},
      {"ConfigIsAdmin overrides", "AddConfig{a} = " + home + "/f.conf\nConfigIsAdmin{a} = yes\nAddConfig{b} = " +
                                      extra + "\nConfigIsAdmin{b} = no\n",
       {"4:" + home + "/f.conf:admin", "4:" + extra + ":user"}},
      {"prefix ignores case, keys keep file order", "AddConfig{2} = INI:/b.conf\nAddConfig{1} = /a.conf\n",
       {"4:/b.conf:admin", "4:/a.conf:admin"}},
      {"hash entries win over the plain one", "AddConfig = /plain.conf\nAddConfig{1} = /hash.conf\n",
       {"4:/hash.conf:admin"}},
      {"registry entries are dropped", "AddConfig{1} = reg:HKLM\\Software\\X\nAddConfig{2} = /a.conf\n",
       {"4:/a.conf:admin"}},
      {"no entries: standard files", "InitProfile = standard\n", standard},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    writeFile(mainFile, r.main);
    CfgPkcs11ApiConfig c;
    ASSERT_TRUE(c.InitializeOptions());
    // InitializeOptions alone builds the list from the main file. ReadConfig is not called, so
    // entries such as /a.conf need not exist.
    EXPECT_EQ(sources(c), with({mf}, r.sources));
    EXPECT_NE(c.GetMainFile(), nullptr);
  }
  // Values come from the listed file; the main file's own InitProfile is
  // there for the initialisation tools.
  writeFile(mainFile, "InitProfile = 3tokens\nAddConfig{1} = " + extra + "\n");
  CfgPkcs11ApiConfig c;
  ASSERT_TRUE(c.InitializeOptions());
  ASSERT_TRUE(c.ReadConfig());
  EXPECT_STREQ(c.GetMainFileCfgInitProfileName(), "3tokens");
  EXPECT_EQ(str(c, "InitProfile"), "3tokens");  // read once, the main file comes first
  EXPECT_EQ(str(c, "LogFileName"), "<none>");   // the standard files are not read
  bool b = false;
  EXPECT_TRUE(c.GetOptionBoolValue("EnableLogging", b));
  EXPECT_TRUE(b);
}

TEST_F(DISABLED_ModuleConfigNs, UnusableMainFileFallsBackToTheStandardFiles)
{
  const std::vector<std::string> standard = {"4:" + karven() + "/pkcs11.conf:admin", "4:~/.KARVEN/pkcs11.conf:user"};
  // A directory opens for reading but does not parse; so does a FIFO, which must not block.
  ASSERT_EQ(mkdir(mainFile.c_str(), 0700), 0);
  {
    CfgPkcs11ApiConfig c;
    ASSERT_TRUE(c.InitializeOptions());
    EXPECT_EQ(sources(c), standard);
    // The configuration keeps the file object that did not parse.
    ASSERT_NE(c.GetMainFile(), nullptr);
    EXPECT_NE(c.GetMainFile()->GetErrorList(), "");
  }
  // The FIFO takes the same name, and mkfifo fails on a name that exists.
  rmdir(mainFile.c_str());
  ASSERT_EQ(mkfifo(mainFile.c_str(), 0600), 0);
  {
    CfgPkcs11ApiConfig c;
    ASSERT_TRUE(c.InitializeOptions());
    EXPECT_EQ(sources(c), standard);
  }
  // With no ".conf" left, the search moves on to the second candidate. In the cases above the
  // first candidate existed but could not be used.
  unlink(mainFile.c_str());
  // The .ini form is the second candidate.
  const std::string ini = karven() + "/" + CfgPkcs11ApiConfig::GetModuleBaseName() + ".ini";
  writeFile(ini, "AddConfig = /x.conf\n");
  CfgPkcs11ApiConfig c;
  ASSERT_TRUE(c.InitializeOptions());
  // The chosen main file is itself the first source. Its AddConfig entry replaces the standard
  // files, which therefore do not appear.
  EXPECT_EQ(sources(c), (std::vector<std::string>{"4:" + ini + ":admin", "4:/x.conf:admin"}));
}

TEST_F(DISABLED_ModuleConfigNs, SecureExecutionReadsNoUserFile)
{
  user("EnableLogging = yes\n");
  {
    SecureConfig c;
    ASSERT_TRUE(c.InitializeOptions());
    // The user's file exists and is left out of the list altogether, so its EnableLogging stays
    // without a value below.
    EXPECT_EQ(sources(c), (std::vector<std::string>{"4:" + karven() + "/pkcs11.conf:admin"}));
    ASSERT_TRUE(c.ReadConfig());
    bool b = false;
    EXPECT_FALSE(c.GetOptionBoolValue("EnableLogging", b));
  }
  // Two entries lie in the home directory, one written with "~" and one with its full path.
  // ConfigIsAdmin marks both as admin sources, which does not save them in secure execution: both
  // are dropped.
  writeFile(mainFile, "AddConfig{1} = ~/a.conf\nConfigIsAdmin{1} = yes\nAddConfig{2} = " + home +
                          "/b.conf\nConfigIsAdmin{2} = yes\nAddConfig{3} = /opt/c.conf\nReadStandardCfg = yes\n");
  SecureConfig c;
  ASSERT_TRUE(c.InitializeOptions());
  // ReadStandardCfg still adds the administrator's standard file here, but not the user's.
  EXPECT_EQ(sources(c), (std::vector<std::string>{"4:" + mainFile + ":admin", "4:/opt/c.conf:admin",
                                                  "4:" + karven() + "/pkcs11.conf:admin"}));
  // The ordinary process reads them all.
  CfgPkcs11ApiConfig plain;
  ASSERT_TRUE(plain.InitializeOptions());
  // The main file, its three entries and the two standard files: 1 + 3 + 2 = 6, against three
  // sources in secure execution.
  EXPECT_EQ(plain.GetCount(), 6);
}

TEST_F(DISABLED_ModuleConfigNs, NoHomeDirectoryNoUserFile)
{
  // Without HOME the "~" in the user file's path has nothing to stand for, so that source is left
  // out and initialisation still succeeds.
  unsetenv("HOME");
  CfgPkcs11ApiConfig c;
  ASSERT_TRUE(c.InitializeOptions());
  EXPECT_EQ(sources(c), (std::vector<std::string>{"4:" + karven() + "/pkcs11.conf:admin"}));
  // Puts the variable back for whatever runs next in this process. After an early exit from this
  // test, the next SetUp sets it again.
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
