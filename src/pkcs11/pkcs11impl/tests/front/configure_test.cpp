// Applying the module configuration: option parsers, the log file name's
// expansion and what Configure hands to the card manager and the
// application object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/front/config.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/front/scripted_slots.h"

namespace {

// The second argument, 5, is the default, and no other row wants it, so a result of 5 shows that
// the text was refused. Case and a dash inside a name do not matter, a unique beginning is enough,
// and digits may have letters after them: "2abc" gives 2, yet "0 x" gives 5.
TEST(ConfigureParsersTest, Hotplug)
{
  struct Row {
    const char* text;
    int want;
  } rows[] = {{"exp", 2},      {"o", 5 /* default */}, {"7", 5}, {"0", 0},     {"2abc", 2}, {"0x3", 3},
              {"Full", 3},     {"co-mpat", 1},         {"", 5},  {"00", 0},    {"0 x", 5},  {nullptr, 5}};
  for (const Row& r : rows)
    EXPECT_EQ(CfgPkcs11ApiConfig::ParseHotplugOption(r.text, 5), r.want) << (r.text ? r.text : "<null>");
  // The name lookup reports a text it can't settle as -1. ParseHotplugOption turns the same "o"
  // into the caller's default above.
  EXPECT_EQ(CfgPkcs11ApiConfig::parseEnumOptionValue(CfgPkcs11ApiConfig::HotplugNameValues, "o"), -1);
  EXPECT_STREQ(CfgPkcs11ApiConfig::GetHotplugOptionValue(2), "expanding");
  EXPECT_STREQ(CfgPkcs11ApiConfig::GetHotplugOptionValue(0), "disable");
  EXPECT_STREQ(CfgPkcs11ApiConfig::GetHotplugOptionValue(9), "<invalid: 9>");
}

// The results lie in the bits 0xF00, so the digit "3" becomes 0x300. The default is -1 because 0
// is a real result here, that of "yes".
TEST(ConfigureParsersTest, SecureMessaging)
{
  struct Row {
    const char* text;
    int want;
  } rows[] = {{"off", 0x200}, {"yes", 0}, {"required", 0x400}, {"3", 0x300}, {"0", 0x200 /* a boolean word */}, {"bogus", -1}, {"ifsup", 0x300}};
  for (const Row& r : rows) EXPECT_EQ(CfgPkcs11ApiConfig::ParseSecureMessagingOption(r.text, -1), r.want) << r.text;
  // Bits outside 0xF00 are ignored, so 0x1300 reads as 0x300. An unknown value is printed whole
  // and in decimal: 0x500 is 1280.
  EXPECT_STREQ(CfgPkcs11ApiConfig::GetSecureMessagingOptionValue(0x1300), "enable");
  EXPECT_STREQ(CfgPkcs11ApiConfig::GetSecureMessagingOptionValue(0x500), "<invalid: 1280>");
}

// A doubled dollar sign yields one, while an unknown letter such as $x and a dollar sign at the
// very end stay as they are. The process id is written as eight hex digits padded with zeros.
TEST(ConfigureParsersTest, LogFileNameExpansion)
{
  char pid[16];
  std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(getpid()));
  EXPECT_EQ(CfgPkcs11ApiConfig::ExpandLogFileName("/tmp/p11-$P-$$.log"), std::string("/tmp/p11-") + pid + "-$.log");
  EXPECT_EQ(CfgPkcs11ApiConfig::ExpandLogFileName("/tmp/a-$V-$v-$K-$O$o-$x-$"), "/tmp/a-4.99-4.99.5.25-2025112701-Linuxx64-$x-$");
  EXPECT_EQ(CfgPkcs11ApiConfig::ExpandLogFileName("/plain/name.log"), "/plain/name.log");
  EXPECT_EQ(CfgPkcs11ApiConfig::ExpandLogFileName(nullptr), "");
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(CfgPkcs11ApiConfig::ExpandLogFileName("~/x.log"), std::string(home) + "/x.log");
  }
}

// A configuration read from one file of the test's own.
class ConfigureTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/p11confXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    tmp = dir;
    script() = SlotScript();
    app.reset(new CPkcs11App(&makeScriptedManager));
  }
  // The card manager is a singleton that outlives the fixture, so its lists are emptied here or
  // they would reach the next test. The file goes before the directory because rmdir removes only
  // an empty one.
  void TearDown() override
  {
    SCardManager::GetInstance().ClearAllowedReaderList();
    SCardManager::GetInstance().CleanReaderOptions();
    std::remove((tmp + "/p.conf").c_str());
    rmdir(tmp.c_str());
  }
  // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
  void configure(const std::string& text)
  {
    const std::string path = tmp + "/p.conf";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_TRUE(cfg.InitializeOptions());
    // Only this file: the machine's and the user's files stay out.
    while (cfg.GetCount() > 0) delete static_cast<CfgBase*>(cfg.RemoveTail());
    ASSERT_NE(cfg.AddIniFileConfig(path.c_str(), true), nullptr);
    cfg.ReadConfig();
    ASSERT_TRUE(cfg.Configure(*app));
  }
  std::string tmp;
  CfgPkcs11ApiConfig cfg;
  std::unique_ptr<CPkcs11App> app;
};

TEST_F(ConfigureTest, DefaultsWithoutOptions)
{
  configure("");
  EXPECT_EQ(app->GetHotplugType(), 1);
  EXPECT_EQ(app->GetVirtualSlotPerPhysicalCount(), 3);
  EXPECT_EQ(app->GetGenerateCertLabelsBehaviour(), 1);
  EXPECT_FALSE(app->GetLogger().IsEnabled());
  EXPECT_EQ(SCardManager::GetInstance().GetPkcs15ConfigFlags(), 0u);
  EXPECT_EQ(SCardManager::GetInstance().GetSmConfigFlags() & 0xF00u, 0u);
}

TEST_F(ConfigureTest, HotplugTokenCountAndReaders)
{
  // Empty parts of the reader list are dropped, so "A|B||C|" leaves three names. The text after
  // the backslash in the section name is the key for FindReaderOptions.
  configure("Hotplug = full\nPKCS15MaxTokenCount = 20\nAllowedReaderList = A|B||C|\nEnableSecureMessaging = off\n"
            "[Readers\\ACS*]\nDisablePinpad = no\nForceEnablePinpad = yes\nMaxSendBytes = 255\n");
  EXPECT_EQ(app->GetHotplugType(), 3);
  EXPECT_EQ(app->GetVirtualSlotPerPhysicalCount(), 20);
  TextStringList& allowed = SCardManager::GetInstance().GetAllowedReaderList();
  ASSERT_EQ(allowed.GetCount(), 3);
  std::string joined;
  for (__ListPosition* p = allowed.GetHeadPosition(); p;) joined += TextStringList::GetNext(p);
  EXPECT_EQ(joined, "ABC");
  EXPECT_EQ(SCardManager::GetInstance().GetSmConfigFlags() & 0xF00u, 0x200u);
  const SCReaderConfig* rec = SCardManager::GetInstance().FindReaderOptions("ACS*");
  ASSERT_NE(rec, nullptr);
  // Of the two low bits only the one for the forced pinpad is set, as DisablePinpad is "no".
  EXPECT_EQ(rec->flags & 0x3u, 2u);
  EXPECT_EQ(rec->maxT1Send, 255);
  EXPECT_EQ(rec->maxT0Send, 0);
}

// A count of 20 survives in mode 3 above but becomes 10 in mode 1. The second Hotplug line holds a
// text the parser refuses, and the mode is still 1.
TEST_F(ConfigureTest, CompatModeCapsTheTokenCount)
{
  configure("Hotplug = compat\nPKCS15MaxTokenCount = 20\nHotplug = o\n");
  EXPECT_EQ(app->GetHotplugType(), 1);
  EXPECT_EQ(app->GetVirtualSlotPerPhysicalCount(), 10);
}

}  // namespace
