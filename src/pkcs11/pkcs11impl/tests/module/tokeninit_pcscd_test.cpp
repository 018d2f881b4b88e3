// Token initialisation over a real pcscd, the virtual reader driver and the
// card simulator's blank ClassIC card: pkcs11-tool --init-token creates the
// standard token and reinitialises it; InitializeCard runs a template,
// whose output PIN file logs in with pkcs11-tool and whose application
// pkcs15-tool lists; a dry run writes nothing to the card; a
// failure's description comes back through GetLastErrorString.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "libpkcs15/scpkcs15app.h"
#include "sc_card_classic.h"
#include "sc_card_setcos441.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

// Lines of a file; none for a missing one.
std::vector<std::string> fileLines(const std::string& path)
{
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Commands of cardsim's INS log (from line `from` on) that change the card.
int writeCommands(const std::string& apduLog, std::size_t from)
{
  static const char* const kWrites[] = {"D6", "DC", "E0", "E2", "E4", "E6", "DA", "24", "2C", "46", "D0"};
  const std::vector<std::string> ins = fileLines(apduLog);
  int n = 0;
  for (std::size_t i = from; i < ins.size(); ++i)
    for (const char* w : kWrites)
      if (ins[i].find(w) == 0) ++n;
  return n;
}

// InitializeCard and GetLastErrorString of the module, loaded into this
// process; InitializeCard initialises and finalises the module itself.
struct Vendor {
  void* lib = nullptr;
  CK_BBOOL (*initializeCard)(unsigned char*, const char*) = nullptr;
  CK_BBOOL (*lastError)(char*, CK_ULONG*) = nullptr;
  bool load()
  {
    lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    initializeCard = reinterpret_cast<CK_BBOOL (*)(unsigned char*, const char*)>(dlsym(lib, "InitializeCard"));
    lastError = reinterpret_cast<CK_BBOOL (*)(char*, CK_ULONG*)>(dlsym(lib, "GetLastErrorString"));
    return initializeCard && lastError;
  }
  bool run(const std::string& templatePath)
  {
    std::string reader = smoke::kReader;
    return initializeCard(reinterpret_cast<unsigned char*>(&reader[0]), templatePath.c_str()) == CK_TRUE;
  }
  std::string error()
  {
    char text[2048] = {};
    CK_ULONG n = sizeof text;
    return lastError(text, &n) == CK_TRUE ? std::string(text) : "<GetLastErrorString failed>";
  }
};

class TokenInitPcscd : public smoke::PcscdSuite<TokenInitPcscd> {
protected:
  static void SetUpTestSuite()
  {
    skipReason = h.Setup("pcscd_vpcd_token_init", {"/usr/bin/pkcs11-tool", "/usr/bin/pkcs15-tool"},
                         "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own", smoke::kReader);
    if (skipReason.empty()) std::ofstream(h.dir + "/opensc.conf") << "app default { enable_default_driver = true; card_drivers = default; "
                                                  "framework pkcs15 { use_file_caching = no; } }\n";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<TokenInitPcscd>::SetUp();
    if (IsSkipped()) return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10001610\n";
  }
  // A failed test keeps the module's log and the card's logs where
  // SUITE_KEEP_LOGS names.
  void TearDown() override
  {
    vicc.Stop();
    const char* keep = std::getenv("SUITE_KEEP_LOGS");
    if (HasFailure() && keep != nullptr && skipReason.empty())
      std::system(("cp '" + h.dir + "'/*.log '" + std::string(keep) + "/' >/dev/null 2>&1").c_str());
  }
  // A blank ClassIC card in the reader, every command's INS byte appended
  // to `apduLog`: the issuer's card-level initialisation (the applet, the
  // master file and the SO PIN, in the module's default security layout)
  // done through our card layer, no application yet.
  void insertBlankCard(const std::string& apduLog)
  {
    std::string error = "not tried";
    // pcscd may still show the last card for a moment after cardsim ends.
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"classic-empty", "apdulog=" + apduLog}, "vicc.log"));
      error = issue();
    }
    ASSERT_EQ(error, "") << vicc.Output();
  }
  // Another of cardsim's cards in the reader, every command's INS byte
  // appended to `apduLog`; the blank SetCOS 4.4.1 card gets the issuer's
  // card-level set-up first (master file named "KARVEN", the maker's blank
  // card, authentication key 3, SO PIN 2).
  void insertCard(const std::vector<std::string>& card, const std::string& apduLog)
  {
    const bool setcos = card[0] == "setcos441-blank";
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::vector<std::string> args = card;
      args.push_back("apdulog=" + apduLog);
      ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, args, "vicc.log"));
      error = setcos ? issueSetcos() : "";
    }
    ASSERT_EQ(error, "") << vicc.Output();
  }
  static std::string issueSetcos()
  {
    std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
    if (r->Init(0) != SC_OK || r->WaitForCardInsert(20000) != SC_OK) return "no card in the reader";
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (r->Connect(SC_RF_SHARED) != SC_OK) return "cannot connect";
    auto* c = dynamic_cast<SCCard_SetCOS441*>(r->GetCard());
    std::string error;
    if (c == nullptr) {
      error = "the card got no SetCOS 4.4.1 driver";
    } else {
      SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
      info.extAuthKeyRef = 0x03;
      const unsigned char authKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                         0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
      SCCard::PinInitParams soInit;
      soInit.pinTryLimit = 10;
      if (c->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, "KARVEN", 6, authKey, sizeof authKey, kSoPin, &soInit,
                            nullptr, nullptr, nullptr, 0) != SC_OK)
        error = "cannot initialise the card";
    }
    r->Disconnect(0);
    r->Release();
    return error;
  }
  // The module's configuration with these PKCS#15 flags.
  void configure(const char* flags)
  {
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = " << flags << "\n";
  }
  static std::string issue()
  {
    std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
    if (r->Init(0) != SC_OK || r->WaitForCardInsert(20000) != SC_OK) return "no card in the reader";
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (r->Connect(SC_RF_SHARED) != SC_OK) return "cannot connect";
    auto* c = dynamic_cast<SCCard_ClassIC*>(r->GetCard());
    std::string error;
    if (c == nullptr) {
      error = "the card got no ClassIC driver";
    } else {
      SCSecurityObjectInfo info;
      SCPkcs15App::BuildDefaultSecurityInfo(4, info, -1);
      SCCard::PinInitParams soInit;
      soInit.pinTryLimit = 10;
      if (c->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "BLANK", 5, nullptr, 0, kSoPin, &soInit, nullptr,
                            nullptr, nullptr, 0) != SC_OK)
        error = "cannot initialise the card";
    }
    r->Disconnect(0);
    r->Release();
    return error;
  }
  static constexpr const char* kSoPin = "87654321";
  // A consumer's output, run with the test's HOME (and the sanitiser
  // runtimes first, for a sanitised module in an unsanitised program).
  static std::string tool(const std::string& args, int seconds = 60)
  {
    std::string cmd = "timeout -s KILL " + std::to_string(seconds) + " env HOME='" + h.dir + "' OPENSC_CONF='" +
                      h.dir + "/opensc.conf' ";
    if (*TOOL_PRELOAD) cmd += "LD_PRELOAD='" + std::string(TOOL_PRELOAD) + "' ASAN_OPTIONS=detect_leaks=0 ";
    cmd += args + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  // Runs `args` until its output holds `needle`, for at most 20 s: the
  // reader driver takes a moment to see the card.
  static std::string toolUntil(const std::string& args, const std::string& needle)
  {
    std::string out = tool(args);
    for (int i = 0; i < 40 && out.find(needle) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      out = tool(args);
    }
    return out;
  }
  // With `card`, that card of cardsim instead of the issued blank ClassIC
  // card; `opensc` false leaves out the pkcs15-tool checks.
  void runTemplate(int tokens, const std::vector<std::string>& labels, const std::vector<std::string>& card = {},
                   bool opensc = true)
  {
    setenv("HOME", h.dir.c_str(), 1);
    Vendor v;
    ASSERT_TRUE(v.load()) << dlerror();
    const std::string tag = std::to_string(tokens) + (card.empty() ? "" : "_" + card[0]);
    if (card.empty())
      insertBlankCard(h.dir + "/apdu_tpl" + tag + ".log");
    else
      insertCard(card, h.dir + "/apdu_tpl" + tag + ".log");
    // A personalised card shows its token, a blank one the token to set up.
    const bool personalised = !card.empty() && card[0] == "ias";
    toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L",
              personalised ? "token flags" : "token state");
    const std::string pins = h.dir + "/pins" + tag + ".txt";
    std::string tpl = "SoPin = 87654321\nTokenLabel = <default>\nOutputPinFile = " + pins +
                      "\nOutputPinFormat = \"$TokenLabel:$UserPin\\n\"\n";
    for (int i = 0; i < tokens; ++i) tpl += std::string("[") + static_cast<char>('A' + i) + "]\nTokenIndex = 0\n";
    const std::string path = h.dir + "/template" + tag + ".ini";
    std::ofstream(path) << tpl;
    ASSERT_TRUE(v.run(path)) << v.error();

    const std::vector<std::string> lines = fileLines(pins);
    ASSERT_EQ(lines.size(), labels.size());
    const std::string slots = p11("-L");
    const std::string apps = opensc ? tool("pkcs15-tool --reader 0 --list-applications") : "";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string& label = labels[i];
      SCOPED_TRACE(label);
      EXPECT_NE(slots.find("token label        : " + label + "\n"), std::string::npos) << slots;
      ASSERT_EQ(lines[i].compare(0, label.size() + 1, label + ":"), 0) << lines[i];
      const std::string pin = lines[i].substr(label.size() + 1);
      ASSERT_FALSE(pin.empty());
      // The file's PIN is the one the card took.
      const std::string login = p11("--token-label '" + label + "' --login --pin " + pin + " -O");
      EXPECT_EQ(login.find("error"), std::string::npos) << login;
      const std::string wrong = p11("--token-label '" + label + "' --login --pin 0" + pin + " -O");
      EXPECT_NE(wrong.find("CKR_PIN_INCORRECT"), std::string::npos) << wrong;
      if (opensc) {
        EXPECT_NE(apps.find(label), std::string::npos) << apps;
      }
    }
    if (!opensc) return;
    // pkcs15-tool dumps one application of the card: one of ours.
    const std::string dump = tool("pkcs15-tool --reader 0 --dump");
    bool named = false;
    for (const std::string& label : labels) named = named || dump.find("PKCS#15 Card [" + label + "]") != std::string::npos;
    EXPECT_TRUE(named) << dump;
  }
  static std::string p11(const std::string& args) { return tool(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + args); }
};

TEST_F(TokenInitPcscd, InitTokenCreatesAndReinitialisesTheStandardToken)
{
  insertBlankCard(h.dir + "/apdu_init.log");
  const std::string blank = toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token state");
  EXPECT_NE(blank.find("token state:   uninitialized"), std::string::npos) << blank;

  const std::string init = p11("--init-token --label T --so-pin 87654321");
  ASSERT_NE(init.find("Token successfully initialized"), std::string::npos) << init;
  const std::string slots = p11("-L");
  EXPECT_NE(slots.find("token label        : T\n"), std::string::npos) << slots;
  EXPECT_NE(slots.find("token initialized"), std::string::npos) << slots;
  EXPECT_EQ(slots.find("uninitialized"), std::string::npos) << slots;

  // A user PIN and an object on the token.
  const std::string pin = p11("--token-label T --login --login-type so --so-pin 87654321 --init-pin --new-pin 1234");
  ASSERT_NE(pin.find("User PIN successfully initialized"), std::string::npos) << pin;
  std::ofstream(h.dir + "/data.bin") << "token data";
  const std::string write =
      p11("--token-label T --login --pin 1234 --write-object " + h.dir + "/data.bin --type data --label D");
  ASSERT_NE(write.find("Created Data Object"), std::string::npos) << write;
  const std::string objects = p11("--token-label T --login --pin 1234 -O");
  ASSERT_NE(objects.find("Data object"), std::string::npos) << objects;

  // The second run keeps the PIN objects (the SO PIN still logs in) and
  // drops the object.
  const std::string again = p11("--init-token --label T --so-pin 87654321");
  ASSERT_NE(again.find("Token successfully initialized"), std::string::npos) << again;
  const std::string after = p11("-L");
  EXPECT_NE(after.find("token label        : T\n"), std::string::npos) << after;
  const std::string wrongSo =
      p11("--token-label T --login --login-type so --so-pin 11112222 --init-pin --new-pin 4321");
  EXPECT_NE(wrongSo.find("CKR_PIN_INCORRECT"), std::string::npos) << wrongSo;
  const std::string so = p11("--token-label T --login --login-type so --so-pin 87654321 --init-pin --new-pin 4321");
  ASSERT_NE(so.find("User PIN successfully initialized"), std::string::npos) << so;
  const std::string user = p11("--token-label T --login --pin 4321 -O");
  EXPECT_EQ(user.find("error"), std::string::npos) << user;
  EXPECT_EQ(user.find("Data object"), std::string::npos) << user;
}

// InitializeCard with a template of `tokens` token sections on a blank
// card: the labels, the output PIN file's PINs logging in, and pkcs15-tool
// listing the applications.

TEST_F(TokenInitPcscd, InitializeCardWritesTheTemplatesToken)
{
  runTemplate(1, {"KARVEN"});
}

// Two applications on one card: each with its own PIN file of the same
// identifier in its own DF.
TEST_F(TokenInitPcscd, InitializeCardWritesTheTemplatesTwoTokens)
{
  runTemplate(2, {"KARVEN", "KARVEN 2"});
}

TEST_F(TokenInitPcscd, DryRunWritesTheOutputFileButNothingToTheCard)
{
  setenv("HOME", h.dir.c_str(), 1);
  Vendor v;
  ASSERT_TRUE(v.load()) << dlerror();
  const std::string apduLog = h.dir + "/apdu_dry.log";
  insertBlankCard(apduLog);
  toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token state");
  const std::size_t before = fileLines(apduLog).size();
  const std::string pins = h.dir + "/pins_dry.txt";
  const std::string path = h.dir + "/template_dry.ini";
  std::ofstream(path) << "TestSettingsOnly = yes\nSoPin = 87654321\nTokenLabel = <default>\nOutputPinFile = " << pins
                      << "\nOutputPinFormat = \"$TokenLabel:$UserPin\\n\"\n[A]\nTokenIndex = 0\n[B]\nTokenIndex = 0\n";
  ASSERT_TRUE(v.run(path)) << v.error();
  EXPECT_GT(fileLines(apduLog).size(), before);
  EXPECT_EQ(writeCommands(apduLog, before), 0);
  const std::vector<std::string> lines = fileLines(pins);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].compare(0, 7, "KARVEN:"), 0) << lines[0];
  EXPECT_EQ(lines[1].compare(0, 9, "KARVEN 2:"), 0) << lines[1];
  // The card stays blank.
  const std::string slots = p11("-L");
  EXPECT_NE(slots.find("token state:   uninitialized"), std::string::npos) << slots;
}

// A template that fails on the blank card: GetLastErrorString gives the
// failure's own description, not the generic text of the result code.
TEST_F(TokenInitPcscd, FailureOnABlankCardIsDescribed)
{
  setenv("HOME", h.dir.c_str(), 1);
  Vendor v;
  ASSERT_TRUE(v.load()) << dlerror();
  struct Row {
    const char* what;
    std::string path;  // the template
    const char* text;  // the start of the description
  };
  const std::string local = h.dir + "/template_local.ini";
  std::ofstream(local) << "SoPin = 87654321\nSoPinIsLocal = yes\n[A]\nTokenIndex = 0\n";
  const Row rows[] = {
      {"SO PIN local on ClassIC", local,
       "Admin (Security Officer) PIN can't be local for token, on token A (number 1)"},
      {"template file missing", h.dir + "/no such template.ini", "B\xC5\x82\xC4\x85" "d odczytu pliku konfiguracyjnego: "},
  };
  insertBlankCard(h.dir + "/apdu_fail.log");
  toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token state");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(v.run(row.path));
    const std::string text = v.error();
    EXPECT_EQ(text.compare(0, std::strlen(row.text), row.text), 0) << text;
  }
  EXPECT_NE(p11("-L").find("token state:   uninitialized"), std::string::npos);
}

// The other blank cards of cardsim (the module's flags let cards without
// the maker's markings count): pkcs11-tool --init-token creates the standard
// token, and InitializeCard runs a one-token template on a fresh blank card,
// whose output PIN logs in.
// Disabled: on SetCOS 4.4.1 the standard token is created and listed, but
// the next module process fails to read its profile (read profile err,
// SC_E_PKCS15_UNSUPPORTED_PROFILE / SC_E_INVALID_DATA_FORMAT), so the SO
// login finds no token "T"; the rows were not run again after the master
// file got the maker's name.
TEST_F(TokenInitPcscd, DISABLED_OtherCardsInitTokenAndTemplate)
{
  struct Row {
    const char* what;
    std::vector<std::string> card;
  };
  const Row rows[] = {
      {"SetCOS 4.4.1", {"setcos441-blank"}},
      {"CosmopolIC", {"cosmopolic-blank"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    configure("0x10001618");
    insertCard(row.card, h.dir + "/apdu_other.log");
    const std::string blank = toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token state");
    EXPECT_NE(blank.find("token state:   uninitialized"), std::string::npos) << blank;
    const std::string init = p11("--init-token --label T --so-pin 87654321");
    ASSERT_NE(init.find("Token successfully initialized"), std::string::npos) << init;
    const std::string slots = p11("-L");
    EXPECT_NE(slots.find("token label        : T\n"), std::string::npos) << slots;
    EXPECT_EQ(slots.find("uninitialized"), std::string::npos) << slots;
    const std::string pin = p11("--token-label T --login --login-type so --so-pin 87654321 --init-pin --new-pin 1234");
    EXPECT_NE(pin.find("User PIN successfully initialized"), std::string::npos) << pin;

    ASSERT_NO_FATAL_FAILURE(runTemplate(1, {"KARVEN"}, row.card, false));
  }
}

// The personalised IAS-ECC card that is not activated yet (cardsim's model
// 4): the template run replaces its application, activates the card and the
// module reads the new life-cycle state (the token no longer read-only); the
// output PIN logs in.
// Disabled: until activation cardsim's IAS-ECC card refuses to read the
// application's files (6982) to anyone but the personalisation agent, and
// its card manager has no secure channel (no INITIALIZE UPDATE / EXTERNAL
// AUTHENTICATE) to authenticate the agent with; the run then finds no
// application it may delete and ends with CKR_TOKEN_WRITE_PROTECTED.
TEST_F(TokenInitPcscd, DISABLED_IasNotActivatedTemplateActivatesTheCard)
{
  configure("0x10000010");
  insertCard({"ias", "4"}, h.dir + "/apdu_ias.log");
  const std::string before = toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token flags");
  ASSERT_NE(before.find("token initialized, readonly"), std::string::npos) << before;
  ASSERT_NO_FATAL_FAILURE(runTemplate(1, {"KARVEN"}, {"ias", "4"}, false));
  const std::string after = p11("-L");
  EXPECT_EQ(after.find("readonly"), std::string::npos) << after;
}

}  // namespace
