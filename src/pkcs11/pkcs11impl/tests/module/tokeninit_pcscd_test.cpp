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

#include "libpkcs11obj/pkcs11karven.h"
#include "libpkcs15/scpkcs15app.h"
#include "sc_card_classic.h"
#include "sc_card_ias.h"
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

using Bytes = std::vector<unsigned char>;

// The module's vendor token data through its own entry points, in a
// read-write session on the first slot once its token shows.
struct TokenData {
  CK_FUNCTION_LIST* f = nullptr;
  CK_RV (*get)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG*) = nullptr;
  CK_RV (*set)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG) = nullptr;
  CK_SLOT_ID slot = 0;
  CK_SESSION_HANDLE session = 0;
  bool initialised = false;
  std::string open()
  {
    void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return dlerror();
    auto list = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
    get = reinterpret_cast<decltype(get)>(dlsym(lib, "KARVEN_PKCS11_GetTokenData"));
    set = reinterpret_cast<decltype(set)>(dlsym(lib, "KARVEN_PKCS11_SetTokenData"));
    if (!list || !get || !set || list(&f) != CKR_OK) return "no vendor entry points";
    if (f->C_Initialize(nullptr) != CKR_OK) return "C_Initialize failed";
    initialised = true;
    CK_SLOT_ID ids[16];
    CK_ULONG count = 16;
    if (f->C_GetSlotList(CK_FALSE, ids, &count) != CKR_OK || count < 1) return "no slot";
    slot = ids[0];
    CK_TOKEN_INFO ti;
    CK_RV rv = f->C_GetTokenInfo(slot, &ti);
    for (int i = 0; i < 40 && rv != CKR_OK; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      rv = f->C_GetTokenInfo(slot, &ti);
    }
    if (rv != CKR_OK) return "no token";
    if (f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK)
      return "no read-write session";
    return "";
  }
  void close()
  {
    if (!initialised) return;
    if (session) f->C_CloseSession(session);
    session = 0;
    f->C_Finalize(nullptr);
    initialised = false;
  }
  ~TokenData() { close(); }
  CK_RV put(CK_ATTRIBUTE_TYPE type, Bytes value) { return set(session, type, value.data(), value.size()); }
  CK_RV read(CK_ATTRIBUTE_TYPE type, Bytes* out)
  {
    out->assign(64, 0);
    CK_ULONG n = out->size();
    const CK_RV rv = get(session, type, out->data(), &n);
    out->resize(rv == CKR_OK ? n : 0);
    return rv;
  }
  // A boolean item: 1 or 0, -1 when it cannot be read.
  int flag(CK_ATTRIBUTE_TYPE type)
  {
    Bytes b;
    return read(type, &b) == CKR_OK && b.size() == 1 ? (b[0] != 0 ? 1 : 0) : -1;
  }
  CK_FLAGS tokenFlags()
  {
    CK_TOKEN_INFO ti;
    return f->C_GetTokenInfo(slot, &ti) == CKR_OK ? ti.flags : 0;
  }
};

Bytes repeated(const Bytes& key, int times)
{
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), key.begin(), key.end());
  return out;
}

// The agent's login text: the key in Base64.
std::string base64(const Bytes& b)
{
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    const unsigned v = (static_cast<unsigned>(b[i]) << 16) | (i + 1 < b.size() ? b[i + 1] << 8 : 0) |
                       (i + 2 < b.size() ? b[i + 2] : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// The personalisation agent's key set of cardsim's IAS-ECC cards.
const Bytes kAgentKey{0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};

class TokenInitPcscd : public smoke::PcscdSuite<TokenInitPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (SetupOrLack("pcscd_vpcd_token_init", {"/usr/bin/pkcs11-tool", "/usr/bin/pkcs15-tool"},
                    "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      std::ofstream(h.dir + "/opensc.conf") << "app default { enable_default_driver = true; card_drivers = default; "
                                                  "framework pkcs15 { use_file_caching = no; } }\n";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<TokenInitPcscd>::SetUp();
    if (Ended()) return;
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
    if (HasFailure() && keep != nullptr && Ready())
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
  // The card layer replaces the IAS-ECC card's agent key set (key version
  // 20 becomes 21) with PUT KEY inside a session opened with `old`.
  static std::string changeAgentKeys(const Bytes& old, const Bytes& enc, const Bytes& mac, const Bytes& dek)
  {
    std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
    if (r->Init(0) != SC_OK || r->WaitForCardInsert(20000) != SC_OK) return "no card in the reader";
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (r->Connect(SC_RF_SHARED) != SC_OK) return "cannot connect";
    auto* c = dynamic_cast<SCCard_IAS*>(r->GetCard());
    std::string error;
    if (c == nullptr) {
      error = "the card got no IAS-ECC driver";
    } else if (c->SelectIASApplet(nullptr) != SC_OK ||
               c->SetupGPSM(0, 0, nullptr, 0, old.data(), nullptr, nullptr, SCSmCtx::level_none,
                            SCSmCtx::mode_default, SCSmCtx::impl_default, 0) != SC_OK) {
      error = "the agent's session did not open";
    } else if (c->GPPutSecureChannelKeys(0x20, 0x21, SCCard_GlobalPlatform::KT_DES_IMPLICIT, enc.data(), mac.data(),
                                         dek.data(), 0) != 0x21) {
      error = "PUT KEY failed";
    }
    r->Disconnect(0);
    r->Release();
    return error;
  }
  // The card manager's life-cycle byte of the IAS-ECC card's ATR (07
  // initialised, 0F secured); 0 when the card cannot be reached.
  static unsigned char cardManagerState()
  {
    std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
    if (r->Init(0) != SC_OK || r->WaitForCardInsert(20000) != SC_OK) return 0;
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (r->Connect(SC_RF_SHARED) != SC_OK) return 0;
    unsigned char atr[64];
    unsigned int n = sizeof atr;
    const bool read = r->GetCardResetData(atr, &n) >= 0 && n >= 4;
    r->Disconnect(0);
    r->Release();
    return read ? atr[n - 4] : 0;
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
  // InitializeCard with the template at `path`, in a process of its own:
  // the module reads its configuration once per process, and this test's
  // process may have loaded it under other PKCS#15 flags. The output holds
  // "InitializeCard: ok" or "InitializeCard: failed", then GetLastErrorString.
  static std::string initializeCardInChild(const std::string& path)
  {
    const std::string script = h.dir + "/initialize_card.py";
    std::ofstream(script) << "import ctypes, sys\n"
                             "m = ctypes.CDLL(sys.argv[1])\n"
                             "m.InitializeCard.restype = ctypes.c_ubyte\n"
                             "m.InitializeCard.argtypes = [ctypes.c_char_p, ctypes.c_char_p]\n"
                             "m.GetLastErrorString.restype = ctypes.c_ubyte\n"
                             "ok = m.InitializeCard(sys.argv[2].encode(), sys.argv[3].encode())\n"
                             "text = ctypes.create_string_buffer(2048)\n"
                             "n = ctypes.c_ulong(2048)\n"
                             "m.GetLastErrorString(text, ctypes.byref(n))\n"
                             "print('InitializeCard: ' + ('ok' if ok == 1 else 'failed'))\n"
                             "print(text.value.decode('utf-8', 'replace'))\n";
    return tool("/usr/bin/python3 '" + script + "' '" + KARVENP11_PATH + "' '" + smoke::kReader + "' '" + path + "'", 120);
  }
  // With `card`, that card of cardsim instead of the issued blank ClassIC
  // card; `opensc` false leaves out the pkcs15-tool checks.
  void runTemplate(int tokens, const std::vector<std::string>& labels, const std::vector<std::string>& card = {},
                   bool opensc = true)
  {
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
    const std::string run = initializeCardInChild(path);
    ASSERT_NE(run.find("InitializeCard: ok\n"), std::string::npos) << run;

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
// whose output PIN logs in. The blank SetCOS 4.4.1 card has no
// identification data and so no serial number: its token is read again by
// the next module process all the same (the SO login finds token "T").
TEST_F(TokenInitPcscd, OtherCardsInitTokenAndTemplate)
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
// 4): its application is written already, so a template run has the
// activation left to do, which the card's rules allow without the agent.
// The activated token is no longer read-only and shows its user PIN set up
// (its card manager is secured by the agent only). A card that refuses the
// activation fails the run with its own answer (not the module's write
// protection) and stays as it was.
TEST_F(TokenInitPcscd, IasNotActivatedTemplateRunActivatesTheCard)
{
  struct Row {
    const char* what;
    bool refused;
  };
  const Row rows[] = {
      {"activated", false},
      {"activation refused by the card", true},
  };
  setenv("HOME", h.dir.c_str(), 1);
  configure("0x10000010");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.refused)
      setenv("CARDSIM_IAS_REFUSE_ACTIVATE", "1", 1);
    insertCard({"ias", "4"}, h.dir + "/apdu_ias.log");
    unsetenv("CARDSIM_IAS_REFUSE_ACTIVATE");
    const std::string before = toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token flags");
    ASSERT_NE(before.find("token initialized, readonly"), std::string::npos) << before;
    Vendor v;
    ASSERT_TRUE(v.load()) << dlerror();
    const std::string pins = h.dir + "/pins_ias.txt";
    const std::string path = h.dir + "/template_ias.ini";
    std::ofstream(path) << "SoPin = 87654321\nTokenLabel = <default>\nOutputPinFile = " << pins
                        << "\nOutputPinFormat = \"$TokenLabel:$UserPin\\n\"\n[A]\nTokenIndex = 0\n";
    if (row.refused) {
      EXPECT_FALSE(v.run(path));
      const std::string text = v.error();
      const std::string reason = "Aktywacja karty nie powiod\xC5\x82" "a si\xC4\x99: ";
      EXPECT_EQ(text.compare(0, reason.size(), reason), 0) << text;
      EXPECT_GT(text.size(), reason.size()) << "the card's answer is missing";
      EXPECT_EQ(cardManagerState(), 0x07);
      TokenData td;
      ASSERT_EQ(td.open(), "");
      EXPECT_EQ(td.flag(CKA_KARVEN_NOT_ACTIVATED), 1);
      continue;
    }
    EXPECT_TRUE(v.run(path)) << v.error();
    {
      TokenData td;
      ASSERT_EQ(td.open(), "");
      EXPECT_EQ(td.flag(CKA_KARVEN_NOT_ACTIVATED), 0);
    }
    const std::string after = p11("-L");
    EXPECT_EQ(after.find("readonly"), std::string::npos) << after;
    EXPECT_NE(after.find("PIN initialized"), std::string::npos) << after;
  }
}

// Activation through the token data: the personalisation agent
// authenticates with its key, CKA_KARVEN_NOT_ACTIVATED written FALSE
// activates the card and secures its card manager; the life-cycle state is
// read again (activated), the agent is logged out and the token is no
// longer read-only. A card that refuses the activation answers
// CKR_FUNCTION_FAILED and stays as it was.
TEST_F(TokenInitPcscd, IasNotActivatedCardIsActivatedThroughTokenData)
{
  struct Row {
    const char* what;
    bool refused;
    CK_RV want;
  };
  const Row rows[] = {
      {"activated", false, CKR_OK},
      {"activation refused by the card", true, CKR_FUNCTION_FAILED},
  };
  setenv("HOME", h.dir.c_str(), 1);
  configure("0x10000010");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.refused)
      setenv("CARDSIM_IAS_REFUSE_ACTIVATE", "1", 1);
    insertCard({"ias", "4"}, h.dir + "/apdu_activate.log");
    unsetenv("CARDSIM_IAS_REFUSE_ACTIVATE");
    EXPECT_EQ(cardManagerState(), 0x07);
    TokenData td;
    ASSERT_EQ(td.open(), "");
    EXPECT_NE(td.tokenFlags() & CKF_WRITE_PROTECTED, 0u);
    EXPECT_EQ(td.flag(CKA_KARVEN_NOT_ACTIVATED), 1);
    // Only the agent may activate.
    EXPECT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, kAgentKey), CKR_OK);
    EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 1);
    EXPECT_EQ(td.put(CKA_KARVEN_NOT_ACTIVATED, {CK_TRUE}), CKR_OK) << "TRUE changes nothing";
    EXPECT_EQ(td.flag(CKA_KARVEN_NOT_ACTIVATED), 1);
    EXPECT_EQ(td.put(CKA_KARVEN_NOT_ACTIVATED, {CK_FALSE}), row.want);
    EXPECT_EQ(td.flag(CKA_KARVEN_NOT_ACTIVATED), row.refused ? 1 : 0);
    if (!row.refused) {
      EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0) << "logged out";
      EXPECT_EQ(td.put(CKA_KARVEN_NOT_ACTIVATED, {CK_FALSE}), CKR_ATTRIBUTE_READ_ONLY) << "activated once";
      // The secured card manager takes the agent on a channel with C-MAC and C-ENC.
      EXPECT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, kAgentKey), CKR_OK);
      EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 1);
    }
    td.close();
    const std::string after = p11("-L");
    EXPECT_EQ(after.find("readonly") == std::string::npos, !row.refused) << after;
    // The activated token's user PIN shows as set up.
    EXPECT_EQ(after.find("PIN initialized") != std::string::npos, !row.refused) << after;
    EXPECT_EQ(cardManagerState(), row.refused ? 0x07 : 0x0F) << "secured with the activation";
  }
}

// The agent-key round trip: the key written as token data authenticates the
// personalisation agent and reads back as the channel's key set (one key
// for all three); after the card layer replaced the card's key set, the new
// set authenticates and the old key is refused, as token data and through
// the agent's login.
TEST_F(TokenInitPcscd, IasAgentKeyRoundTrip)
{
  setenv("HOME", h.dir.c_str(), 1);
  configure("0x10000010");
  insertCard({"ias", "4"}, h.dir + "/apdu_agent.log");
  const Bytes enc{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10};
  const Bytes mac{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x20};
  const Bytes dek{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x30};
  Bytes newSet = enc;
  newSet.insert(newSet.end(), mac.begin(), mac.end());
  newSet.insert(newSet.end(), dek.begin(), dek.end());
  {
    TokenData td;
    ASSERT_EQ(td.open(), "");
    Bytes key;
    EXPECT_EQ(td.read(CKA_KARVEN_SYSAUTH_KEY, &key), CKR_ATTRIBUTE_SENSITIVE);
    EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0);
    EXPECT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, mac), CKR_ATTRIBUTE_VALUE_INVALID) << "a key the card does not hold";
    EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0);
    EXPECT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, Bytes(32, 0x40)), CKR_DATA_LEN_RANGE);
    ASSERT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, kAgentKey), CKR_OK);
    EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 1);
    ASSERT_EQ(td.read(CKA_KARVEN_SYSAUTH_KEY, &key), CKR_OK);
    EXPECT_EQ(key, repeated(kAgentKey, 3));
  }
  ASSERT_EQ(changeAgentKeys(kAgentKey, enc, mac, dek), "");
  TokenData td;
  ASSERT_EQ(td.open(), "");
  EXPECT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, kAgentKey), CKR_ATTRIBUTE_VALUE_INVALID) << "the old key";
  EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0);
  ASSERT_EQ(td.put(CKA_KARVEN_SYSAUTH_KEY, newSet), CKR_OK);
  EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 1);
  Bytes key;
  ASSERT_EQ(td.read(CKA_KARVEN_SYSAUTH_KEY, &key), CKR_OK);
  EXPECT_EQ(key, newSet);
  // The agent written as token data is the token's logged-in user; logout
  // forgets it. The agent's login takes the same keys, as Base64 text.
  EXPECT_EQ(td.f->C_Logout(td.session), CKR_OK);
  EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0);
  std::string text = base64(kAgentKey);
  EXPECT_EQ(td.f->C_Login(td.session, CKU_KARVEN_PERSONALIZATION_AGENT, reinterpret_cast<CK_UTF8CHAR*>(&text[0]),
                          text.size()),
            CKR_PIN_INCORRECT)
      << "the old key";
  text = base64(newSet);
  EXPECT_EQ(td.f->C_Login(td.session, CKU_KARVEN_PERSONALIZATION_AGENT, reinterpret_cast<CK_UTF8CHAR*>(&text[0]),
                          text.size()),
            CKR_OK);
  EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 1);
  EXPECT_EQ(td.f->C_Logout(td.session), CKR_OK);
  EXPECT_EQ(td.flag(CKA_KARVEN_AGENT_AUTHENTICATED), 0);
}

// The card's connection ends in the middle of a three-token run on the blank
// ClassIC card (the card comes back at once with what it had): the run fails
// with a description, the output PIN file holds the lines of the tokens made
// before and of the one cut short, the tokens made stay on the card, and no
// token after the one cut short is attempted.
TEST_F(TokenInitPcscd, RunCutShortKeepsTheTokensBefore)
{
  setenv("HOME", h.dir.c_str(), 1);
  Vendor v;
  ASSERT_TRUE(v.load()) << dlerror();
  const std::vector<std::string> labels = {"KARVEN", "KARVEN 2", "KARVEN 3"};
  // One run on a fresh blank card, the card ended at command `endAt` (0:
  // never); the number of commands the card-level set-up took.
  auto run = [&](const std::string& tag, unsigned long endAt, std::size_t* setup, bool* done) {
    const std::string apduLog = h.dir + "/apdu_cut" + tag + ".log";
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      std::remove(apduLog.c_str());
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::vector<std::string> args = {"classic-empty", "apdulog=" + apduLog};
      if (endAt) args.insert(args.end(), {"endat=" + std::to_string(endAt), "reinsert=300"});
      ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, args, "vicc_cut" + tag + ".log"));
      error = issue();
    }
    ASSERT_EQ(error, "") << vicc.Output();
    *setup = fileLines(apduLog).size();
    const std::string pins = h.dir + "/pins_cut" + tag + ".txt";
    std::string tpl = "SoPin = 87654321\nTokenLabel = <default>\nOutputPinFile = " + pins +
                      "\nOutputPinFormat = \"$TokenLabel:$UserPin\\n\"\n";
    for (int i = 0; i < 3; ++i) tpl += std::string("[") + static_cast<char>('A' + i) + "]\nTokenIndex = 0\n";
    const std::string path = h.dir + "/template_cut" + tag + ".ini";
    std::ofstream(path) << tpl;
    *done = v.run(path);
  };

  std::size_t setup = 0;
  bool done = false;
  ASSERT_NO_FATAL_FAILURE(run("_whole", 0, &setup, &done));
  ASSERT_TRUE(done) << v.error();
  const std::size_t total = fileLines(h.dir + "/apdu_cut_whole.log").size();
  ASSERT_EQ(fileLines(h.dir + "/pins_cut_whole.txt").size(), 3u);
  ASSERT_GT(total, setup + 10);

  // Cuts in the first, second and third part of the run's commands.
  for (int part = 1; part <= 3; ++part) {
    const unsigned long at = static_cast<unsigned long>(setup + (total - setup) * part / 4);
    const std::string tag = "_" + std::to_string(at);
    SCOPED_TRACE("cut at command " + std::to_string(at) + " of " + std::to_string(total));
    std::size_t s = 0;
    ASSERT_NO_FATAL_FAILURE(run(tag, at, &s, &done));
    ASSERT_EQ(s, setup) << "the card-level set-up took another number of commands";
    EXPECT_FALSE(done) << "a run cut short reported success";
    const std::string text = v.error();
    EXPECT_FALSE(text.empty());
    // Each token attempted has its line, the one cut short too.
    const std::size_t lines = fileLines(h.dir + "/pins_cut" + tag + ".txt").size();
    ASSERT_GE(lines, 1u);
    const std::size_t made = lines - 1;
    // The card is back: the tokens before the cut are there, none after the
    // one cut short.
    const std::string slots = toolUntil(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -L", "token");
    for (std::size_t i = 0; i < made; ++i)
      EXPECT_NE(slots.find("token label        : " + labels[i] + "\n"), std::string::npos) << slots;
    for (std::size_t i = lines; i < labels.size(); ++i)
      EXPECT_EQ(slots.find("token label        : " + labels[i] + "\n"), std::string::npos) << slots;
    std::printf("cut at %lu: %zu token(s) made; \"%s\"\n", at, made, text.c_str());
  }
}

}  // namespace
