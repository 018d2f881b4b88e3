// Token initialisation in the card manager: tokens from a template on a card
// double (PIN references, labels, locality, the SO PIN), dry runs, the
// standard token, reinitialisation, deletion and termination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15err.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"
#include "src/pkcs11/pkcs11impl/tests/card/tokeninit_card.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "pkcs11karven.h"

using initcard::Record;
using templatecard::Template;

namespace {

constexpr int kSetcos = 1;
constexpr int kCosmo = 3;
constexpr int kClassic = 4;
constexpr int kIas = 7;

SCardManager& mgr() { return SCardManager::GetInstance(); }

// Token sections A, B, C... (the INI reader keeps no empty section).
std::string sections(int n, const std::string& body = "TokenIndex = 0\n")
{
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("[") + static_cast<char>('A' + i) + "]\n" + body;
  return s;
}

std::string option(CfgSectionList& list, const char* section, const char* name)
{
  const char* v = SCardManager::GetOptionStringValue(&list, name, section, nullptr);
  return v ? v : "<missing>";
}

unsigned userPinReference(SCPkcs15App* app)
{
  SCPkcs15AuthObject* pin = nullptr;
  if (!app || app->ReadProfile(false) < 0 || app->FindAuthObject(0, &pin) < 0 || !pin) return 0xFFFF;
  return app->GetPinReference(pin);
}

std::string appLabel(SCPkcs15App* app)
{
  char text[128] = {};
  const long n = app ? app->GetApplicationLabel(text, sizeof text - 1) : -1;
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

TEST(TokenInitManager, RecordsWithoutCardOrPkcs15View)
{
  SCReaderInfo noCard("Nothing");
  templatecard::CardRecord noPkcs15(4, 8, kSetcos, false);
  Template t("[A]\nUserPin = 1234\n");
  ASSERT_TRUE(t.ok());
  SCardManager& m = mgr();
  struct Case {
    const char* name;
    CK_RV got, want;
  };
  const Case cases[] = {
      {"standard, no record", m.AddStandardToken(nullptr, "T", "1234", -1), CKR_FUNCTION_FAILED},
      {"standard, no PKCS#15 view", m.AddStandardToken(&noPkcs15.info, "T", "1234", -1), CKR_FUNCTION_FAILED},
      {"reinit without SO PIN, no record", m.ReinitToken(nullptr, 0, "T", nullptr, 0), CKR_PIN_INCORRECT},
      {"reinit, no record", m.ReinitToken(nullptr, 0, "T", "1234", -1), CKR_FUNCTION_FAILED},
      {"reinit, no PKCS#15 view", m.ReinitToken(&noPkcs15.info, 0, "T", "1234", -1), CKR_FUNCTION_FAILED},
      {"delete, no record", m.DeleteToken(nullptr, -1, nullptr, 0), CKR_TOKEN_NOT_PRESENT},
      {"delete, no card", m.DeleteToken(&noCard, -1, nullptr, 0), CKR_TOKEN_NOT_PRESENT},
      {"init card, no record", m.InitCard(nullptr, nullptr, nullptr, "T", 1), CKR_FUNCTION_FAILED},
      {"terminate, no record", m.TerminateCardUsage(nullptr, 0, nullptr), CKR_FUNCTION_FAILED},
      {"template token, no record", m.AddParametrizedToken(nullptr, 0, &t.sections(), nullptr, 0),
       CKR_FUNCTION_FAILED},
      {"template token, no PKCS#15 view", m.AddParametrizedToken(&noPkcs15.info, 0, &t.sections(), nullptr, 0),
       CKR_FUNCTION_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TokenInitManager, SetcosTokensTakeReferencesAfterTheSoPinAndUniqueLabels)
{
  Record rec(kSetcos, 2);
  rec.pin(2, "87654321");
  Template t("SoPin = 87654321\nTokenLabel = <default>\n" + sections(6));
  ASSERT_TRUE(t.ok());
  struct Case {
    const char* section;
    unsigned reference;
    const char* label;
  };
  const Case cases[] = {{"A", 1, "KARVEN"},   {"B", 3, "KARVEN 2"}, {"C", 4, "KARVEN 3"},
                        {"D", 5, "KARVEN 4"}, {"E", 6, "KARVEN 5"}, {"F", 0x81, "KARVEN 6"}};
  for (int i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.section);
    ASSERT_EQ(mgr().AddParametrizedToken(&rec.info, i, &t.sections(), nullptr, 0), CKR_OK) << rec.card->log();
    ASSERT_EQ(rec.p15().GetProfileCount(), i + 1);
    SCPkcs15App* app = rec.p15().GetProfile(i);
    EXPECT_EQ(userPinReference(app), c.reference);
    EXPECT_EQ(appLabel(app), c.label);
    EXPECT_EQ(option(t.sections(), c.section, "__SET_TokenLabel"), c.label);
    // A generated user PIN of the card's minimum length, set on the card and
    // recorded for the output file.
    const std::string userPin = option(t.sections(), c.section, "__SET_UserPin");
    EXPECT_EQ(userPin.size(), 4u);
    EXPECT_EQ(rec.card->pins[static_cast<unsigned char>(c.reference)].value, userPin);
    EXPECT_EQ(SCardManager::GetOptionBoolValue(&t.sections(), "__SET_UserPinIsLocal", c.section, false),
              c.reference == 0x81);
  }
  EXPECT_EQ(rec.card->pins[2].value, "87654321");
}

TEST(TokenInitManager, CosmopolicTwoTokensAreLocalAndBlockTheGlobalUserPin)
{
  Record rec(kCosmo);
  rec.pin(4, "87654321");
  rec.pin(1, "1111");
  Template t("SoPin = 87654321\n" + sections(2));
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(mgr().AddParametrizedToken(&rec.info, i, &t.sections(), nullptr, 0), CKR_OK) << rec.card->log();
    EXPECT_EQ(userPinReference(rec.p15().GetProfile(i)), 0x81u);
    EXPECT_EQ(std::count(rec.card->commands.begin(), rec.card->commands.end(), "BLOCK 01"), i + 1);
  }
  EXPECT_EQ(rec.card->pins[1].tries, 0);
  EXPECT_TRUE(SCardManager::GetOptionBoolValue(&t.sections(), "__SET_GlobalUserPinBlocked", "", false));
  EXPECT_EQ(rec.card->pins[4].value, "87654321");
}

// Which SO PIN a token run presents: a keyword never reaches the card.
TEST(TokenInitManager, SoPinValueOfARun)
{
  struct Case {
    const char* name;
    bool soOnCard;           // the card's SO PIN is set (else not initialised)
    std::string globalKeys;  // of the template
    const char* callerSo;
    CK_RV rv;
    const char* soSet;  // expected __SET_SoPin of the token; null: any 6 digits
  };
  const Case cases[] = {
      {"keyword with the SO PIN set on the card", true, "", nullptr, CKR_PIN_INCORRECT, ""},
      {"explicit keyword with the SO PIN set", true, "SoPin = <random>\n", nullptr, CKR_PIN_INCORRECT, ""},
      {"the caller's SO PIN", true, "", "87654321", CKR_OK, "87654321"},
      {"the template's SO PIN", true, "SoPin = 87654321\n", nullptr, CKR_OK, "87654321"},
      {"the caller's before the template's", true, "SoPin = 12121212\n", "87654321", CKR_OK, "87654321"},
      {"generated for a card without SO PIN", false, "SoPinMinLen = 6\n", nullptr, CKR_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec(kSetcos, 2);
    rec.pin(2, c.soOnCard ? "87654321" : "", c.soOnCard);
    Template t("WriteAllPins = no\n" + c.globalKeys + sections(1, "UserPin = 1234\n"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(mgr().AddParametrizedToken(&rec.info, 0, &t.sections(), c.callerSo, -1), c.rv) << rec.card->log();
    if (c.rv != CKR_OK) {
      EXPECT_EQ(rec.card->valuesSent(), 0) << "a PIN value reached the card";
      EXPECT_EQ(rec.card->writes(), "");
      EXPECT_EQ(rec.card->pins[2].tries, 3);
      EXPECT_NE(rec.errors().find("on token A (number 1)"), std::string::npos) << rec.errors();
      continue;
    }
    const std::string so = option(t.sections(), "A", "__SET_SoPin");
    if (c.soSet) {
      EXPECT_EQ(so, c.soSet);
    } else {
      EXPECT_EQ(so.size(), 6u);
      EXPECT_EQ(so.find_first_not_of("0123456789"), std::string::npos);
    }
    EXPECT_EQ(rec.card->pins[2].value, so);
    EXPECT_EQ(option(t.sections(), "", "__SET_SoPin"), c.callerSo ? c.callerSo : "<missing>");
  }
}

TEST(TokenInitManager, DryRunChangesNothingOnTheCard)
{
  Record rec(kSetcos, 2);
  rec.pin(2, "", false);
  Template t("TestSettingsOnly = yes\nSoPinMinLen = 6\nUserPuk = <random>\nTokenLabel = Same\n" + sections(2));
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(mgr().AddParametrizedToken(&rec.info, i, &t.sections(), nullptr, 0), CKR_OK);
  EXPECT_EQ(rec.card->writes(), "");
  EXPECT_EQ(rec.card->valuesSent(), 0);
  EXPECT_EQ(rec.p15().GetProfileCount(), 0);
  // Labels are unique among the template's tokens; the generated values are
  // recorded all the same.
  EXPECT_EQ(option(t.sections(), "A", "__SET_TokenLabel"), "Same");
  EXPECT_EQ(option(t.sections(), "B", "__SET_TokenLabel"), "Same 2");
  EXPECT_EQ(option(t.sections(), "A", "__SET_SoPin").size(), 6u);
  EXPECT_EQ(option(t.sections(), "A", "__SET_UserPin").size(), 4u);
  EXPECT_EQ(option(t.sections(), "B", "__SET_UserPuk").size(), 4u);
}

TEST(TokenInitManager, LocalityFaults)
{
  struct Case {
    const char* name;
    int type;
    std::string keys;
    std::string errors;
  };
  const Case cases[] = {
      {"local user PIN on ClassIC", kClassic, "UserPinIsLocal = yes\n",
       "User PIN can't be local for card, on token A (number 1)\n"},
      {"local user and SO PIN on SetCOS", kSetcos, "UserPinIsLocal = yes\nSoPinIsLocal = yes\n",
       "SO Pin can't be local for non IAS-ECC cards, on token A (number 1)\n"},
      {"local SO PIN on CosmopolIC", kCosmo, "SoPinIsLocal = yes\n",
       "SO Pin can't be local for non IAS-ECC cards, on token A (number 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec(c.type, 2);
    Template t("SoPin = 87654321\n" + sections(1, c.keys));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(mgr().AddParametrizedToken(&rec.info, 0, &t.sections(), nullptr, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(rec.errors(), c.errors);
    EXPECT_EQ(rec.card->writes(), "");
    EXPECT_EQ(rec.card->valuesSent(), 0);
  }
}

TEST(TokenInitManager, IasEccCardLevelOperationsAreRefused)
{
  Record rec(kIas);
  Template t("SoPin = 87654321\n" + sections(2));
  ASSERT_TRUE(t.ok());
  struct Case {
    const char* name;
    CK_RV got;
  };
  const Case cases[] = {
      {"token 0 needs card-level initialisation", mgr().AddParametrizedToken(&rec.info, 0, &t.sections(), nullptr, 0)},
      {"token 1 without the personalisation agent",
       mgr().AddParametrizedToken(&rec.info, 1, &t.sections(), nullptr, 0)},
      {"deleting every application", mgr().DeleteToken(&rec.info, -1, nullptr, 0)},
      {"card-level initialisation", mgr().InitCard(&rec.info, &t.sections(), nullptr, "T", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, CKR_TOKEN_WRITE_PROTECTED);
  }
  EXPECT_EQ(rec.card->writes(), "");
}

TEST(TokenInitManager, StandardTokenReinitialisationAndDeletion)
{
  Record rec(kSetcos, 2);
  rec.pin(2, "87654321");
  ASSERT_EQ(mgr().AddStandardToken(&rec.info, "Token", "87654321", -1), CKR_OK) << rec.card->log();
  ASSERT_EQ(rec.p15().GetProfileCount(), 1);
  SCPkcs15App* app = rec.p15().GetProfile(0);
  EXPECT_EQ(appLabel(app), "Token");
  const unsigned userRef = userPinReference(app);
  EXPECT_NE(userRef, 0xFFFFu);

  // A wrong SO PIN costs one try and changes nothing else.
  rec.card->clearLog();
  const int tries = rec.card->pins[2].tries;
  EXPECT_EQ(mgr().ReinitToken(&rec.info, 0, "Other", "00000000", -1), CKR_PIN_INCORRECT);
  EXPECT_EQ(rec.card->pins[2].tries, tries - 1);
  EXPECT_EQ(rec.card->writes(), "");
  EXPECT_EQ(appLabel(app), "Token");
  EXPECT_EQ(mgr().ReinitToken(&rec.info, 0, "Other", nullptr, 0), CKR_PIN_INCORRECT);

  // With the right one the application is rebuilt under the new label and
  // keeps its PINs.
  rec.card->soRule = 2;
  rec.pin(static_cast<unsigned char>(userRef), "1234");
  rec.card->addFile({0x3F00, 0x5015, 0x5000, 0x4401}, {1, 2, 3});
  ASSERT_EQ(mgr().ReinitToken(&rec.info, 0, "Other", "87654321", -1), CKR_OK) << rec.card->log();
  app = rec.p15().GetProfile(0);
  EXPECT_EQ(appLabel(app), "Other");
  EXPECT_EQ(userPinReference(app), userRef);
  EXPECT_EQ(rec.card->pins[2].value, "87654321");
  EXPECT_EQ(rec.card->file({0x3F00, 0x5015, 0x5000, 0x4401}), nullptr) << "a user object survived";
  // The user PIN is set up again without a value, and no PIN stays verified.
  EXPECT_FALSE(rec.card->pins[static_cast<unsigned char>(userRef)].initialised);
  EXPECT_FALSE(app->IsPinRemembered(static_cast<const SCPkcs15AuthObject*>(nullptr)));

  // Deleting the only application removes EF.DIR as well.
  ASSERT_EQ(mgr().DeleteToken(&rec.info, 0, "87654321", -1), CKR_OK) << rec.card->log();
  EXPECT_EQ(rec.p15().GetProfileCount(), 0);
  EXPECT_EQ(rec.card->file({0x3F00, 0x2F00}), nullptr);
}

TEST(TokenInitManager, StandardTokenLabelIsMadeUnique)
{
  Record rec(kSetcos, 2);
  rec.pin(2, "87654321");
  for (const char* want : {"Token", "Token 2", "Token 3"}) {
    SCOPED_TRACE(want);
    ASSERT_EQ(mgr().AddStandardToken(&rec.info, "Token", "87654321", -1), CKR_OK) << rec.card->log();
    EXPECT_EQ(appLabel(rec.p15().GetProfile(rec.p15().GetProfileCount() - 1)), want);
  }
}

// A card whose PIN objects exist only once they are set up: the state of a
// missing one is "no referenced data", as the ClassIC applet answers.
class NoPinObjectCard : public initcard::InitCard {
public:
  long VerifyPin(unsigned char ref, const char* value, int length) override
  {
    if (pins.find(ref) == pins.end()) {
      commands.push_back("VERIFY " + hex2(ref) + " absent");
      return SC_E_NO_REFERENCED_DATA;
    }
    return InitCard::VerifyPin(ref, value, length);
  }
};

// The standard token sets the SO PIN up when the card has none: a PIN object
// not initialised and a PIN object the card does not hold alike.
TEST(TokenInitManager, StandardTokenSetsUpAMissingSoPin)
{
  struct Case {
    const char* name;
    bool objectExists;  // the SO PIN object is on the card, not initialised
  } cases[] = {
      {"SO PIN not initialised", true},
      {"no SO PIN object", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCReaderInfo info{"Init Reader"};
    auto* reader = new templatecard::QuietReader(info.GetName());
    info.SetReader(reader);
    reader->Init(0);
    reader->Connect(SC_RF_NO_CARD_OBJECT);
    auto* card = new NoPinObjectCard();
    card->cardType = kSetcos;
    card->freeId = [card](unsigned short start) -> long {
      for (unsigned id = start; id < 0xFFFF; ++id) {
        p15test::FakeCard::Path p = card->cwd;
        p.push_back(static_cast<unsigned short>(id));
        if (card->fs.find(p) == card->fs.end()) return static_cast<long>(id);
      }
      return SC_E_FILE_NOT_FOUND;
    };
    card->AttachToReader(reader, true);
    info.SetPkcs15Card(new SCPkcs15Card(card));
    if (c.objectExists) initcard::setPin(card, 2, "", false);
    ASSERT_EQ(mgr().AddStandardToken(&info, "Token", "87654321", -1), CKR_OK) << card->log();
    ASSERT_EQ(info.GetPkcs15Card()->GetProfileCount(), 1);
    ASSERT_TRUE(card->pins.count(2));
    EXPECT_TRUE(card->pins[2].initialised);
    EXPECT_EQ(card->pins[2].value, "87654321");
  }
}

TEST(TokenInitManager, Termination)
{
  struct Case {
    const char* name;
    int type;
    unsigned char terminator;  // PIN reference the master file lets terminate
    const char* pin;
    CK_RV rv;
    bool terminated;
  };
  const Case cases[] = {
      {"null PIN only asks", kSetcos, 1, nullptr, CKR_OK, false},
      {"right PIN", kSetcos, 1, "1234", CKR_OK, true},
      {"empty PIN terminates at once", kSetcos, 1, "", CKR_OK, true},
      {"wrong PIN", kSetcos, 1, "9999", CKR_PIN_INCORRECT, false},
      {"the user PIN may not terminate", kSetcos, 5, "1234", CKR_TOKEN_WRITE_PROTECTED, false},
      {"not a SetCOS 4.4.1 card", kCosmo, 1, "1234", CKR_FUNCTION_NOT_SUPPORTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec(c.type, 2, c.terminator);
    rec.pin(c.type == kCosmo ? 4 : 2, "87654321");
    Template t("SoPin = 87654321\n" + sections(1, "UserPin = 1234\nUserPinIsLocal = no\n"));
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(mgr().AddParametrizedToken(&rec.info, 0, &t.sections(), nullptr, 0), CKR_OK) << rec.card->log();
    ASSERT_EQ(rec.info.GetAppInfoCount() >= 0, true);
    // The application is found through the record's entries.
    if (rec.info.GetAppInfoCount() == 0) rec.info.AddAppInfo(rec.p15().GetProfile(0));
    rec.card->clearLog();
    EXPECT_EQ(mgr().TerminateCardUsage(&rec.info, 0, c.pin), c.rv) << rec.card->log();
    EXPECT_EQ(std::count(rec.card->commands.begin(), rec.card->commands.end(), "TERMINATE"), c.terminated ? 1 : 0);
  }
}

// ---- through the card token ----

class TokenInitRun : public slotsim::Fixture {
protected:
  void insert(int type, unsigned char soRef)
  {
    info = mgr().GetReaders().AddCardInfo("Init Reader");
    ASSERT_NE(info, nullptr);
    card = initcard::attach(*info, type, soRef, 0);
    ASSERT_EQ(token.Setup("Init Reader", 0), 0);
  }
  // A template file of the test's directory.
  std::string templateFile(const std::string& text)
  {
    const std::string path = dir.file("template.ini");
    std::ofstream(path) << text;
    return path;
  }
  std::string description() const
  {
    const char* t = info ? info->GetErrorDescription(-1) : nullptr;
    return t ? t : "";
  }
  int profiles() const { return info && info->GetPkcs15Card() ? info->GetPkcs15Card()->GetProfileCount() : -1; }
  std::vector<std::string> pinFileLines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(templatecard::readAll(dir.file("pins.txt")));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  templatecard::TempDir dir;
  SCReaderInfo* info = nullptr;
  initcard::InitCard* card = nullptr;
  CPkcs15Token token;
};

TEST_F(TokenInitRun, BlankCardGetsOneTokenPerSection)
{
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  const std::string path = templateFile("SoPin = 87654321\nTokenLabel = <default>\nOutputPinFile = " +
                                        dir.file("pins.txt") +
                                        "\nOutputPinFormat = \"$TokenLabel:$UserPin\\n\"\n" + sections(3));
  ASSERT_EQ(token.InitTokenWithParams(nullptr, 0, path.c_str(), nullptr), CKR_OK) << description() << card->log();
  ASSERT_EQ(profiles(), 3);
  const std::vector<std::string> lines = pinFileLines();
  ASSERT_EQ(lines.size(), 3u);
  const char* labels[] = {"KARVEN", "KARVEN 2", "KARVEN 3"};
  const unsigned char refs[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(labels[i]);
    EXPECT_EQ(appLabel(info->GetPkcs15Card()->GetProfile(i)), labels[i]);
    // The PIN in the output file is the one the card took.
    const std::string& line = lines[static_cast<std::size_t>(i)];
    ASSERT_EQ(line.compare(0, std::strlen(labels[i]) + 1, std::string(labels[i]) + ":"), 0) << line;
    const std::string pin = line.substr(std::strlen(labels[i]) + 1);
    EXPECT_EQ(pin.size(), 4u);
    EXPECT_EQ(card->pins[refs[i]].value, pin);
  }
  // The token sees its new application after the run.
  EXPECT_EQ(token.IsTokenPresent(), CKR_OK);
}

TEST_F(TokenInitRun, EmptyPathIsTheStandardToken)
{
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  CK_UTF8CHAR so[] = "87654321";
  CK_UTF8CHAR label[33];
  std::memset(label, ' ', 32);
  std::memcpy(label, "Podpis", 6);
  // A length no PIN can have is refused before anything is read.
  EXPECT_EQ(token.InitToken(so, ~0UL, label), CKR_PIN_LEN_RANGE);
  EXPECT_EQ(token.InitTokenWithParams(so, ~0UL, "/nonexistent", label), CKR_PIN_LEN_RANGE);
  CPkcs15Token second;
  ASSERT_EQ(second.Setup("Init Reader", 1), 0);
  EXPECT_EQ(second.InitToken(so, 8, label), CKR_TOKEN_NOT_PRESENT);
  ASSERT_EQ(token.InitTokenWithParams(so, 8, "", label), CKR_OK) << card->log();
  ASSERT_EQ(profiles(), 1);
  EXPECT_EQ(appLabel(info->GetPkcs15Card()->GetProfile(0)), "Podpis");

  // Token 1 of a card with one application is not there either.
  EXPECT_EQ(second.InitToken(so, 8, label), CKR_TOKEN_NOT_PRESENT);
}

TEST_F(TokenInitRun, FaultyTemplatesLeaveTheCardAlone)
{
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    const char* descriptionStart;
  };
  const Case cases[] = {
      {"no template file", "", "Błąd odczytu pliku konfiguracyjnego: "},
      {"a check fails", "SoPin = 87654321\n[A]\nRandomUserPinChars = 1111\n",
       "Invalid value for random chars for user PIN: 1111, on token A (number 1)\n"},
  };
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.text.empty() ? dir.file("missing.ini") : templateFile(c.text);
    EXPECT_EQ(token.InitTokenWithParams(nullptr, 0, path.c_str(), nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(description().compare(0, std::strlen(c.descriptionStart), c.descriptionStart), 0) << description();
    EXPECT_EQ(card->writes(), "");
    EXPECT_EQ(card->valuesSent(), 0);
  }
}

TEST_F(TokenInitRun, DryRunWritesOnlyTheOutputFile)
{
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  const std::string real =
      templateFile("SoPin = 87654321\nOutputPinFile = " + dir.file("first.txt") + "\n" + sections(1));
  ASSERT_EQ(token.InitTokenWithParams(nullptr, 0, real.c_str(), nullptr), CKR_OK) << card->log();
  ASSERT_EQ(profiles(), 1);
  card->clearLog();
  const std::string dry = templateFile("TestSettingsOnly = yes\nSoPin = 87654321\nOutputPinFile = " +
                                       dir.file("pins.txt") + "\n" + sections(2));
  ASSERT_EQ(token.InitTokenWithParams(nullptr, 0, dry.c_str(), nullptr), CKR_OK) << description();
  EXPECT_EQ(card->writes(), "");
  EXPECT_EQ(profiles(), 1);
  EXPECT_EQ(pinFileLines().size(), 2u);

  // On a card with an application the token hands the check's description
  // to the module front.
  const std::string faulty = templateFile("[A]\nUserPinMinLen = 9\n");
  EXPECT_EQ(token.InitTokenWithParams(nullptr, 0, faulty.c_str(), nullptr), CKR_ARGUMENTS_BAD);
  const char* last = token.GetLastErrorDescription();
  EXPECT_NE(std::string(last ? last : "").find("Invalid value for minimum user pin length (valid lengths are from 4 "
                                                "to 8): 9, on token A (number 1)\n"),
            std::string::npos)
      << (last ? last : "<none>");
  EXPECT_EQ(card->writes(), "");
}

TEST_F(TokenInitRun, FailingTokenEndsTheRun)
{
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  card->initRefusal[3] = SC_E_ACCESS_DENIED;  // the second token's user PIN
  const std::string path = templateFile("SoPin = 87654321\nOutputPinFile = " + dir.file("pins.txt") +
                                        "\nOutputPinFormat = \"$TokenLabel\\n\"\n" + sections(3));
  EXPECT_NE(token.InitTokenWithParams(nullptr, 0, path.c_str(), nullptr), CKR_OK);
  const std::vector<std::string> lines = pinFileLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(appLabel(info->GetPkcs15Card()->GetProfile(0)), "A");
  EXPECT_EQ(card->pins[1].value.size(), 4u) << "the first token's user PIN stays";
  EXPECT_EQ(card->pins.count(4), 0u) << "the third token was attempted";
}

TEST_F(TokenInitRun, KeywordSoPinIsNeverPresented)
{
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  const std::string path = templateFile("SoPin = <random>\nOutputPinFile = " + dir.file("pins.txt") + "\n" +
                                        sections(1));
  EXPECT_EQ(token.InitTokenWithParams(nullptr, 0, path.c_str(), nullptr), CKR_PIN_INCORRECT);
  EXPECT_EQ(card->valuesSent(), 0);
  EXPECT_EQ(card->pins[2].tries, 3);
  EXPECT_EQ(card->writes(), "");
}

// Deleting the tokens already on the card: a card that wants the SO PIN is
// asked again with the template's SO PIN only when that is a real value.
TEST_F(TokenInitRun, DeletionRetriesOnlyWithARealSoPin)
{
  struct Case {
    const char* name;
    const char* soPin;
    int valuesSent;  // SO PIN verifications of the deletion
  };
  const Case cases[] = {
      {"keyword", "<random>", 0},
      {"explicit value", "87654321", 1},
  };
  insert(kSetcos, 2);
  initcard::setPin(card, 2, "87654321", true);
  const std::string first =
      templateFile("SoPin = 87654321\nOutputPinFile = " + dir.file("first.txt") + "\n" + sections(1));
  ASSERT_EQ(token.InitTokenWithParams(nullptr, 0, first.c_str(), nullptr), CKR_OK) << card->log();
  card->failDelete[0x5015] = SC_E_ACCESS_DENIED;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card->pinData.clear();
    card->pins[2].tries = 3;
    const std::string path = templateFile(std::string("SoPin = ") + c.soPin + "\nOutputPinFile = " +
                                          dir.file("pins.txt") + "\n" + sections(1));
    EXPECT_EQ(token.InitTokenWithParams(nullptr, 0, path.c_str(), nullptr), CKR_USER_NOT_LOGGED_IN);
    EXPECT_EQ(card->valuesSent(), c.valuesSent);
    EXPECT_GE(card->pins[2].tries, 3) << "a wrong SO PIN was tried";
    EXPECT_EQ(profiles(), 1);
  }
}

}  // namespace
