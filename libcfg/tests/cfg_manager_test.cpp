// The configuration manager: merging sources by the per-option rules,
// enumerated sections, mandatory options, saving and hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cfgfile.h"
#include "manager.h"

#include "cfg_temp_dir.h"

namespace {

// Runs CfgManager against real INI files in a temporary directory: options and sections are
// registered first, sources are appended in order, ReadConfig merges them, and the tests then
// check values, flags and error text. The ini helper writes a file and appends it as a source,
// while str turns a lookup into a string that can be compared. Flags on options, sections and
// sources are set before ReadConfig, because the merge depends on them. Cases that compare several
// setups build a new manager for each, so no value or error text carries over.
class ManagerTest : public CfgTempDir {
protected:
  // An INI source for `content`, admin or not.
  CfgBase* ini(CfgManager& m, const std::string& name, const std::string& content, bool admin = false)
  {
    CfgBase* s = m.AddNewTail(CfgManager::KindIniFile, put(name, content).c_str());
    EXPECT_NE(s, nullptr);
    // EXPECT_NE does not stop the test, so the null check prevents a crash after a failed add.
    // Sources are added as user sources unless a test asks for an admin one.
    if (s) s->SetSourceFlag(admin, CfgBase::AdminSource);
    return s;
  }
};

std::string str(const CfgManager& m, const char* name, const char* section = nullptr)
{
  const char* v = nullptr;
  return m.GetOptionStringValue(name, v, section) ? v : "<none>";
}

TEST_F(ManagerTest, MergeRulesByOptionFlags)
{
  struct Row {
    const char* what;
    std::uint32_t flags;
    bool firstAdmin, secondAdmin;
    const char* expect;  // value that stands
    int origin;          // source that holds it: 0 first, 1 second, -1 none
  };
  const Row rows[] = {
      {"later source wins", 0, false, false, "two", 1},
      {"read once keeps the first", CfgParamAndValue::ReadOnce, false, false, "one", 0},
      {"admin only ignores user sources", CfgParamAndValue::AdminOnly, true, false, "one", 0},
      {"admin only from no admin source", CfgParamAndValue::AdminOnly, false, false, "<none>", -1},
      {"admin only, both admin: later wins", CfgParamAndValue::AdminOnly, true, true, "two", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CfgManager m;
    CfgParamAndValue* x = m.AddOption("X", nullptr, CfgString, true);
    ASSERT_NE(x, nullptr);
    // With flags 0 this call changes nothing, so the first row shows the default rule.
    x->SetFlag(true, r.flags);
    CfgBase* a = ini(m, "a.conf", "X = one\n", r.firstAdmin);
    // The lower-case x is deliberate: each row also relies on option names matching across sources
    // whatever their case.
    CfgBase* b = ini(m, "b.conf", "x = two\n", r.secondAdmin);
    ASSERT_TRUE(m.ReadConfig()) << m.GetLastErrorDescription();
    EXPECT_EQ(str(m, "X"), r.expect);
    // Origin -1 maps to null: an option that took no value must not name a source either.
    const CfgBase* origin = r.origin == 0 ? a : r.origin == 1 ? b : nullptr;
    EXPECT_EQ(x->GetConfig(), origin);
    // Loading is not a change by the caller, so Modified stays clear even where the second source
    // replaced the value of the first.
    EXPECT_FALSE(x->GetFlag(CfgParamAndValue::Modified));
  }
}

TEST_F(ManagerTest, TypedReadsAndUnreadableValues)
{
  CfgManager m;
  m.AddOption("Flag", nullptr, CfgBoolean, true);
  m.AddOption("Count", nullptr, CfgInteger, true);
  m.AddOption("Blob", nullptr, CfgBinary, true);
  m.AddOption("Huge", nullptr, CfgInteger, true);
  // 0x10 is read as hexadecimal, giving 16. Huge has 20 digits, while the largest 64-bit signed
  // value has 19.
  CfgBase* s = ini(m, "t.conf", "Flag = yes\nCount = 0x10\nBlob = hex:0102ff\nHuge = 99999999999999999999\n");
  // The read succeeds in spite of Huge, since all four options are optional.
  ASSERT_TRUE(m.ReadConfig());
  bool b = false;
  long n = 0;
  EXPECT_TRUE(m.GetOptionBoolValue("flag", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(m.GetOptionIntValue("COUNT", n));
  EXPECT_EQ(n, 16);
  const unsigned char* data = nullptr;
  unsigned len = 0;
  ASSERT_TRUE(m.GetOptionBinaryValue("Blob", data, len));
  // Binary data is compared by its length, because it may hold zero bytes and need not end in one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), std::string("\x01\x02\xff", 3));
  // A number outside long never wraps: the option stays unset and the source says why.
  n = 7;
  EXPECT_FALSE(m.GetOptionIntValue("Huge", n));
  // The 7 set beforehand shows that a failed getter leaves the caller's variable alone.
  EXPECT_EQ(n, 7);
  EXPECT_NE(s->GetErrorList().find("Huge"), std::string::npos);
}

TEST_F(ManagerTest, EnumeratedSectionsAndSubsections)
{
  CfgManager m;
  CfgSection* readers = m.AddSection("Readers");
  ASSERT_NE(readers, nullptr);
  // Only Readers is registered by hand. The enumeration flags let the options and subsections
  // below it be registered from whatever the sources contain, and the last two decide which flags
  // those options receive.
  readers->SetSectionFlag(true, CfgSection::EnumOptions | CfgSection::EnumSubsections | CfgSection::OptionalSection |
                                    CfgSection::EnumNotSaved | CfgSection::EnumReadOnce);
  ini(m, "a.conf", "[Readers\\A]\nDisabled = 1\nName = first\n[Readers\\B]\nPinpad = yes\n");
  // Readers\C has no header of its own: its level is enumerated all the same.
  ini(m, "b.conf", "[Readers\\A]\nName = second\nExtra = x\n[Readers\\C\\D]\nDeep = 1\n");
  ASSERT_TRUE(m.ReadConfig()) << m.GetLastErrorDescription();
  const CfgSection* a = m.FindSection("Readers\\A");
  ASSERT_NE(a, nullptr);
  const CfgParamAndValue* disabled = a->FindOption("Disabled", true);
  ASSERT_NE(disabled, nullptr);
  // Nobody declared a type for Disabled; it was derived from the text "1".
  EXPECT_EQ(disabled->GetType(), CfgInteger);
  long v = 0;
  EXPECT_TRUE(disabled->GetLongValue(v));
  EXPECT_EQ(v, 1);
  // Enumerated options inherit read-once, not-saved and optional.
  EXPECT_TRUE(disabled->GetFlag(CfgParamAndValue::ReadOnce));
  EXPECT_TRUE(disabled->GetFlag(CfgParamAndValue::NotSaved));
  EXPECT_TRUE(disabled->GetFlag(CfgParamAndValue::Optional));
  // Name occurs in both files and read-once keeps "first". Extra occurs only in the second, which
  // shows that a later source can still add options to a section found earlier.
  EXPECT_EQ(str(m, "Name", "Readers\\A"), "first");
  EXPECT_EQ(str(m, "Extra", "Readers\\A"), "x");
  EXPECT_NE(m.FindSection("Readers\\B"), nullptr);
  long deep = 0;
  EXPECT_TRUE(m.GetOptionIntValue("Deep", deep, "Readers\\C\\D"));
  EXPECT_EQ(deep, 1);
  // The same subsection in a later source is not registered twice.
  int count = 0;
  // A null position means start at the head, and it is null again once the list is used up. The
  // loop therefore needs both exits: without the check on p, a match in the last entry would start
  // the walk over and never end.
  for (__ListPosition* p = nullptr;;) {
    const CfgSection* s = m.GetNextSubsection("Readers", p, false);
    if (!s) break;
    ++count;
    if (!p) break;
  }
  // A, B and C are direct children. D lies one level deeper, under C, and is not counted.
  EXPECT_EQ(count, 3);
  // Section names are exact in the manager, option names are not.
  EXPECT_EQ(m.FindSection("readers"), nullptr);
  EXPECT_EQ(m.FindSection(""), nullptr);
  EXPECT_EQ(m.FindSection(nullptr), nullptr);
}

TEST_F(ManagerTest, OptionalAndMandatorySections)
{
  const std::uint64_t base = CfgSection::EnumOptions | CfgSection::EnumSubsections;
  // The file has a top-level option only, so Readers is absent both times and the result of
  // ReadConfig equals the flag: true when the section is optional, false when it is mandatory.
  for (bool optional : {true, false}) {
    SCOPED_TRACE(optional);
    CfgManager m;
    CfgSection* s = m.AddSection("Readers");
    s->SetSectionFlag(true, base | (optional ? std::uint64_t(CfgSection::OptionalSection) : 0));
    ini(m, "a.conf", "Top = 1\n");
    EXPECT_EQ(m.ReadConfig(), optional);
  }
}

TEST_F(ManagerTest, MandatoryOptionMessages)
{
  struct Row {
    const char* section;
    const char* message;
  };
  const Row rows[] = {
      {nullptr, "Error: Cannot read mandatory option 'Needed'"},
      {"Sec", "Error: [Section Sec] Cannot read mandatory option 'Needed'"},
  };
  // Other is present both at the top and in Sec, so Needed alone causes the failure and one file
  // serves both rows. A null section stands for the top level.
  for (const Row& r : rows) {
    CfgManager m;
    m.AddOption("Other", r.section, CfgString, true);
    m.AddOption("Needed", r.section, CfgString, false);
    ini(m, "a.conf", "Other = 1\n[Sec]\nOther = 2\n");
    EXPECT_FALSE(m.ReadConfig());
    EXPECT_STREQ(m.GetLastErrorDescription(), r.message);
  }
  CfgManager m;
  EXPECT_FALSE(m.CheckSection("Nowhere"));
  EXPECT_STREQ(m.GetLastErrorDescription(), "Error: Cannot read mandatory section 'Nowhere'");
}

TEST_F(ManagerTest, EmptySourceList)
{
  CfgManager optional;
  optional.AddOption("A", nullptr, CfgString, true);
  optional.AddOption("B", "S", CfgInteger, true);
  // Having no sources is no error in itself; the read fails only when a mandatory option is left
  // without a value, as B is below.
  EXPECT_TRUE(optional.ReadConfig());
  CfgManager mandatory;
  mandatory.AddOption("A", nullptr, CfgString, true);
  mandatory.AddOption("B", "S", CfgInteger, false);
  EXPECT_FALSE(mandatory.ReadConfig());
}

TEST_F(ManagerTest, SettersMakeOptionsMandatoryAndModified)
{
  CfgManager m;
  CfgParamAndValue* o = m.AddOption("EnableLogging", nullptr, CfgBoolean, true);
  ASSERT_TRUE(m.SetOptionBoolValue("EnableLogging", true));
  // The setter filled the option registered above instead of adding another: a lookup in different
  // case returns the same object.
  EXPECT_EQ(m.FindOption("enablelogging", nullptr), o);
  // The option was registered as optional, and setting a value cleared that.
  EXPECT_FALSE(o->GetFlag(CfgParamAndValue::Optional));
  EXPECT_EQ(o->GetType(), CfgBoolean);
  EXPECT_TRUE(o->GetFlag(CfgParamAndValue::Modified));
  bool b = false;
  EXPECT_TRUE(m.GetOptionBoolValue("EnableLogging", b));
  EXPECT_TRUE(b);
  // A string that reads as a boolean and as a number.
  ASSERT_TRUE(m.SetOptionStringValue("Text", "yes"));
  EXPECT_TRUE(m.GetOptionBoolValue("Text", b));
  long n = 0;
  ASSERT_TRUE(m.SetOptionStringValue("Num", "0x10"));
  EXPECT_TRUE(m.GetOptionIntValue("Num", n));
  EXPECT_EQ(n, 16);
  EXPECT_TRUE(m.DeleteOptionValue("Num"));
  // Deleting removes the value, so the getter fails from then on. Deleting under an unknown name
  // reports false.
  EXPECT_FALSE(m.GetOptionIntValue("Num", n));
  EXPECT_FALSE(m.DeleteOptionValue("Missing"));
  // An unregistered section is registered by AddOption.
  ASSERT_NE(m.AddOption("Y", "New", CfgString, true), nullptr);
  EXPECT_NE(m.FindSection("New"), nullptr);
}

TEST_F(ManagerTest, SaveWritesModifiedValuesToTheOrigin)
{
  CfgManager m;
  m.AddOption("X", nullptr, CfgString, true);
  m.AddOption("Secret", nullptr, CfgString, true)->SetFlag(true, CfgParamAndValue::AdminOnly);
  // The paths are kept because both files are read back after saving.
  const std::string pa = put("a.conf", "X = one\n");
  const std::string pb = put("b.conf", "Y = keep\n");
  m.AddNewTail(CfgManager::KindIniFile, pa.c_str());
  m.AddNewTail(CfgManager::KindIniFile, pb.c_str());
  ASSERT_TRUE(m.ReadConfig());
  ASSERT_TRUE(m.SetOptionStringValue("X", "changed"));
  ASSERT_TRUE(m.SetOptionStringValue("Secret", "never"));
  // From the last source, but the option came from the first one.
  ASSERT_TRUE(m.SaveConfig(true, true)) << m.GetLastErrorDescription();
  EXPECT_NE(slurp(pa).find("changed"), std::string::npos);
  EXPECT_EQ(slurp(pb).find("changed"), std::string::npos);
  // Secret is admin only and neither source is marked as admin, so its value reaches no file, yet
  // the save as a whole succeeds.
  EXPECT_EQ(slurp(pa).find("never"), std::string::npos);
  EXPECT_EQ(slurp(pb).find("never"), std::string::npos);

  // Without preferring the origin the last source takes it.
  ASSERT_TRUE(m.SetOptionStringValue("X", "again"));
  ASSERT_TRUE(m.SaveConfig(true, false));
  EXPECT_NE(slurp(pb).find("again"), std::string::npos);
}

TEST_F(ManagerTest, SaveReportsUnsetRequiredOptions)
{
  CfgManager m;
  m.AddOption("Must", nullptr, CfgString, false);
  m.AddOption("Must2", "S", CfgString, false);
  EXPECT_FALSE(m.SaveConfig(false, false));
  // The adjacent literals form one string. The save does not stop at the first unset option: it
  // collects a message for each, top level first, with no separator between them.
  EXPECT_STREQ(m.GetLastErrorDescription(),
               "Error: Required option Must is not set on configuration write"
               "Error: [Section S]: Required option Must2 is not set on configuration write");
}

TEST_F(ManagerTest, SaveFailureKeepsTheSourceText)
{
  CfgManager m;
  // The parent of the file is a plain file: no writer, root included, gets through.
  const std::string path = put("plain", "") + "/x.conf";
  m.AddNewTail(CfgManager::KindIniFile, path.c_str());
  // Gives the save something to write; without a changed value the bad path might never be
  // touched.
  ASSERT_TRUE(m.SetOptionStringValue("X", "v"));
  EXPECT_FALSE(m.SaveConfig(false, false));
  EXPECT_STRNE(m.GetLastErrorDescription(), "");
}

TEST_F(ManagerTest, SourcesAndDefaultFiles)
{
  EXPECT_EQ(CfgManager::CreateNewObject(2), nullptr);
  EXPECT_EQ(CfgManager::CreateNewObject(5), nullptr);
  // The caller owns what CreateNewObject returns and deletes it here, unlike sources obtained from
  // AddNewTail, which these tests leave to the manager.
  for (int kind : {1, 3, 4, 7}) {
    CfgBase* s = CfgManager::CreateNewObject(kind);
    EXPECT_NE(s, nullptr) << kind;
    delete s;
  }
  CfgManager m;
  // The registry source cannot be initialised here: nothing is added.
  EXPECT_EQ(m.AddNewTail(CfgManager::KindRegistry, "HKCU\\Software"), nullptr);
  EXPECT_EQ(m.GetCount(), 0);
  ASSERT_TRUE(m.SetApplicationParams("app", nullptr));
  const char* oldHome = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. After this oldHome
  // is only compared with null.
  const std::string saved = oldHome ? oldHome : "";
  setenv("HOME", dir.c_str(), 1);
  EXPECT_TRUE(m.CreateDefaultConfig(true));
  // The global file comes before the user's, so under the default rule the user's values win. Only
  // the global one counts as an admin source, which keeps admin-only options out of reach of the
  // home directory.
  ASSERT_EQ(m.GetCount(), 2);
  CfgBase* global = m.GetAt(m.GetHeadPosition());
  CfgBase* user = m.GetAt(m.GetTailPosition());
  EXPECT_STREQ(global->GetConfigString(), "/etc/app.conf");
  EXPECT_TRUE(global->GetSourceFlag(CfgBase::AdminSource));
  EXPECT_EQ(std::string(user->GetConfigString()), dir + "/.app.conf");
  EXPECT_FALSE(user->GetSourceFlag(CfgBase::AdminSource));
  m.SetApplicationParams("app", "VEND");
  EXPECT_TRUE(m.CreateDefaultUserConfig());
  // With a second parameter the file moves from .app.conf into a directory named after it. The new
  // source is appended, hence the look at the tail.
  EXPECT_EQ(std::string(m.GetAt(m.GetTailPosition())->GetConfigString()), dir + "/.VEND/app.conf");
  unsetenv("HOME");
  EXPECT_FALSE(m.CreateDefaultUserConfig());
  // An empty HOME is refused just like an unset one.
  setenv("HOME", "", 1);
  EXPECT_FALSE(m.CreateDefaultUserConfig());
  if (oldHome) setenv("HOME", saved.c_str(), 1);
}

TEST_F(ManagerTest, MissingAndBrokenFilesContributeNothing)
{
  CfgManager m;
  m.AddOption("X", nullptr, CfgString, true);
  CfgBase* missing = m.AddNewTail(CfgManager::KindIniFile, (dir + "/none.conf").c_str());
  // A directory given as a file is accepted as a source, as is a missing file; both fail only when
  // read, and each keeps its own error text.
  CfgBase* folder = m.AddNewTail(CfgManager::KindIniFile, dir.c_str());
  ini(m, "ok.conf", "X = fine\n");
  EXPECT_TRUE(m.ReadConfig());
  EXPECT_EQ(str(m, "X"), "fine");
  EXPECT_NE(missing->GetErrorList(), "");
  EXPECT_NE(folder->GetErrorList(), "");
}

TEST_F(ManagerTest, HostileSectionCountsAreBounded)
{
  // Many subsections and deep nesting: the manager registers a bounded number
  // and finishes.
  std::string text;
  // Goes 500 sections past the limit; the loop below adds a chain nested 100 levels deep.
  for (int i = 0; i < CfgManager::kMaxEnumeratedSections + 500; ++i)
    text += "[Readers\\r" + std::to_string(i) + "]\nA = 1\n";
  std::string deep = "Readers";
  for (int i = 0; i < 100; ++i) {
    deep += "\\d";
    text += "[" + deep + "]\nB = 2\n";
  }
  CfgManager m;
  m.AddSection("Readers")->SetSectionFlag(true, 0x37);
  ini(m, "many.conf", text);
  EXPECT_TRUE(m.ReadConfig());
  // The extra 1 allows for Readers, which was registered by hand.
  EXPECT_LE(m.GetSections().GetCount(), CfgManager::kMaxEnumeratedSections + 1);
  // Reaching the limit does not fail the read; it shows only in the error text.
  EXPECT_NE(std::string(m.GetLastErrorDescription()).find("Too many sections"), std::string::npos);
}

TEST_F(ManagerTest, TranslatorReachesMessagesAndSources)
{
  struct Upper : CfgTranslator {
    const char* Translate(const char*, const char* context) override
    {
      last = context ? context : "";
      // Whatever the message, the replacement keeps one %s for the argument, so section Q yields
      // "T:Q".
      return "T:%s";
    }
    std::string last;
  } upper;
  // Declared after upper, so the manager is destroyed first and its pointer to the translator
  // stays valid throughout.
  CfgManager m;
  CfgBase* s = ini(m, "a.conf", "");
  m.SetTranslator(&upper, true);
  // The source was added before the translator was set, so the call must have passed it on to
  // existing sources.
  EXPECT_EQ(s->GetTranslator(), &upper);
  EXPECT_FALSE(m.CheckSection("Q"));
  EXPECT_STREQ(m.GetLastErrorDescription(), "T:Q");
  EXPECT_EQ(upper.last, "manager");
}

}  // namespace
