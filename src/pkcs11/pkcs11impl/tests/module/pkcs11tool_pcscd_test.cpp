// The card token of the module driven by pkcs11-tool and p11tool over a real
// pcscd, the virtual reader driver and cardsim's ClassIC card, which the test
// personalises first through our PKCS#15 layer (default profile, SO and user
// PIN, an RSA-2048 key of openssl and its certificate). openssl checks every
// signature and made every ciphertext; a small client of the module's vendor
// PIN calls counts PIN tries down and unblocks the user PIN.
#include <dlfcn.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "consumer_run.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "personalised_card.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

using personalised::Bytes;
using personalised::readBytes;
using personalised::writeBytes;

class ToolPcscd : public smoke::PcscdSuite<ToolPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_vpcd_pkcs11_tool", {"/usr/bin/pkcs11-tool", "/usr/bin/p11tool", "/usr/bin/openssl"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf")
        << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10000010\n";
    key = h.dir + "/card.pem";
    cert = h.dir + "/card.der";
    if (sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + key + "'") != 0 ||
        sh("openssl rsa -in '" + key + "' -traditional -outform DER -out '" + key + ".der'") != 0 ||
        sh("openssl req -x509 -key '" + key + "' -subj /CN=Tool -days 2 -outform DER -out '" + cert + "'") != 0 ||
        sh("openssl pkey -in '" + key + "' -pubout -out '" + h.dir + "/card.pub'") != 0)
      Lacks("openssl cannot make the card's key", "openssl");
  }

  // A fresh ClassIC card, personalised, in the reader.
  void Personalise()
  {
    std::string error;
    // pcscd may still show the last card for a moment after cardsim ends.
    for (int attempt = 0; attempt < 3; ++attempt) {
      vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"classic-empty", "apdulog=" + h.dir + "/apdu.log"}, "vicc.log"));
      error = personalised::personaliseClassic(smoke::kReader, card, key, cert);
      if (error.compare(0, 6, "cannot") != 0) break;
    }
    ASSERT_EQ(error, "") << vicc.Output();
    // The module reads the card as soon as pkcs11-tool lists it.
    const std::string slots = toolUntil("-L", "token label        : Tool Token");
    ASSERT_NE(slots.find("token label        : Tool Token"), std::string::npos) << slots;
  }

  // A failed test keeps the module's log where SUITE_KEEP_LOGS names.
  void TearDown() override
  {
    const char* keep = std::getenv("SUITE_KEEP_LOGS");
    if (HasFailure() && keep != nullptr && Ready())
      sh("cp '" + h.dir + "/module.log' '" + h.dir + "/apdu.log' '" + std::string(keep) + "/'");
  }

  static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

  // A consumer's output in the test's directory; bounded.
  static std::string run(const std::string& args, int seconds = 60)
  {
    return consumer::run(h.dir, TOOL_PRELOAD, args, seconds);
  }
  static bool unrecognised(const std::string& out)
  {
    return out.find("CKR_TOKEN_NOT_RECOGNIZED") != std::string::npos ||
           out.find("(token not recognized)") != std::string::npos;
  }
  // pkcs11-tool's output.
  static std::string tool(const std::string& args)
  {
    return run(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + args);
  }
  static std::string toolUntil(const std::string& args, const std::string& needle)
  {
    return consumer::until([&] { return tool(args); }, needle);
  }
  static std::string p11tool(const std::string& args)
  {
    return run(std::string("GNUTLS_PIN=4711 p11tool --provider ") + KARVENP11_PATH + " " + args, 15);
  }
  static std::string path(const std::string& name) { return h.dir + "/" + name; }

  static std::string key;
  static std::string cert;
  personalised::Card card;
};
std::string ToolPcscd::key;
std::string ToolPcscd::cert;

using consumer::sha256;
const Bytes& kSha256DigestInfo = consumer::sha256DigestInfo();

// Listing, login, signatures, decryption and random data: each row runs
// pkcs11-tool once and checks its output, or what openssl says of it.
TEST_F(ToolPcscd, ClassicCardRows)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  const Bytes data = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
  ASSERT_TRUE(writeBytes(path("data.bin"), data));
  const Bytes hash = sha256(data);
  ASSERT_TRUE(writeBytes(path("hash.bin"), hash));

  const std::string login = "--login --pin 4711 ";
  struct Row {
    const char* what;
    std::string args;                 // pkcs11-tool's arguments
    std::vector<std::string> shown;   // texts its output holds
    std::vector<std::string> absent;  // texts it must not hold
    std::string check;                // a command that must succeed afterwards (empty: none)
  };
  const Row rows[] = {
      {"slots", "-L", {"token label        : Tool Token", "login required", "token initialized"}, {}, ""},
      {"public objects", "-O",
       {"Certificate Object", "label:      Card cert", "ID:         45", "Public Key Object; RSA 2048 bits"},
       {"Private Key Object"}, ""},
      {"mechanisms", "-M", {"RSA-PKCS,", "sign", "decrypt"}, {}, ""},
      {"random data", "--generate-random 48 -o random.bin", {}, {"error"}, "test $(stat -c %s random.bin) -eq 48"},
      {"more random data", "--generate-random 48 -o random2.bin", {}, {"error"}, "test $(stat -c %s random2.bin) -eq 48"},
      // The card key was given to the card (imported), not made on it: it
      // is sensitive, but neither always sensitive nor never extractable.
      {"objects after login", login + "-O",
       {"Private Key Object; RSA", "label:      Card key", "ID:         45", "Public Key Object; RSA 2048 bits",
        "Access:     sensitive\n"},
       {"always sensitive", "never extractable"},
       ""},
      {"RSA-PKCS-PSS is not offered",
       login + "-s -m RSA-PKCS-PSS --hash-algorithm SHA256 --mgf MGF1-SHA256 --id 45 -i hash.bin -o pss_sig.bin",
       {"CKR_MECHANISM_INVALID"}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = tool(row.args);
    for (const std::string& s : row.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& a : row.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
    if (!row.check.empty()) {
      EXPECT_EQ(sh("cd '" + h.dir + "' && " + row.check), 0) << row.check << "\n" << out;
    }
  }
  // Two random runs differ.
  EXPECT_NE(readBytes(path("random.bin")), readBytes(path("random2.bin")));
}

// Signatures and decryption with the card's key, checked by openssl in both
// directions: PKCS #1 v1.5 over a SHA-256 DigestInfo, decryption of what
// openssl encrypted, and raw RSA over an EMSA-PSS block the test made.
// pkcs11-tool calls C_Sign and C_Decrypt for input this short (the module
// offers no multi-part calls). Afterwards the module still recognises the
// card.
TEST_F(ToolPcscd, ClassicCardKeySignsAndDecrypts)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  const Bytes data = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
  ASSERT_TRUE(writeBytes(path("data.bin"), data));
  const Bytes hash = sha256(data);
  ASSERT_TRUE(writeBytes(path("hash.bin"), hash));
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  ASSERT_TRUE(writeBytes(path("di.bin"), digestInfo));
  ASSERT_TRUE(writeBytes(path("pss.bin"), consumer::emsaPss(data, Bytes(32, 0x5A), 2048)));
  const Bytes plain = {'s', 'e', 'c', 'r', 'e', 't'};
  ASSERT_TRUE(writeBytes(path("plain.bin"), plain));
  ASSERT_EQ(sh("openssl pkeyutl -encrypt -pubin -inkey '" + path("card.pub") + "' -in '" + path("plain.bin") +
               "' -out '" + path("ct.bin") + "'"),
            0);
  const std::string mechanisms = tool("-M");
  ASSERT_NE(mechanisms.find("RSA-X-509"), std::string::npos) << "the card offers raw RSA\n" << mechanisms;

  const std::string login = "--login --pin 4711 ";
  const std::string verify = "openssl pkeyutl -verify -pubin -inkey card.pub -pkeyopt digest:sha256 -in hash.bin ";
  struct Row {
    const char* what;
    std::string args;   // pkcs11-tool's arguments
    std::string check;  // a command that must succeed afterwards
  };
  const Row rows[] = {
      {"RSA-PKCS over a DigestInfo", login + "-s -m RSA-PKCS --id 45 -i di.bin -o sig.bin",
       verify + "-sigfile sig.bin"},
      {"raw RSA over an EMSA-PSS block", login + "-s -m RSA-X-509 --id 45 -i pss.bin -o raw_sig.bin",
       verify + "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -sigfile raw_sig.bin"},
      {"RSA-PKCS decryption", login + "--decrypt -m RSA-PKCS --id 45 -i ct.bin -o dec.bin", "cmp -s dec.bin plain.bin"},
      {"the same signature again", login + "-s -m RSA-PKCS --id 45 -i di.bin -o sig2.bin", "cmp -s sig.bin sig2.bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = tool(row.args);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(sh("cd '" + h.dir + "' && " + row.check), 0) << row.check << "\n" << out;
  }
  EXPECT_EQ(readBytes(path("dec.bin")), plain);
  const std::string slots = tool("-L");
  EXPECT_FALSE(unrecognised(slots)) << slots;
  EXPECT_NE(slots.find("token label        : Tool Token"), std::string::npos) << slots;
}

// p11tool lists the card's key and certificate after login.
TEST_F(ToolPcscd, ClassicCardP11toolListsAll)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  const std::string all = p11tool("--list-all --login");
  EXPECT_NE(all.find("Label: Card key"), std::string::npos) << all;
  EXPECT_NE(all.find("Label: Card cert"), std::string::npos) << all;
  EXPECT_NE(all.find("Type: Private key"), std::string::npos) << all;
  EXPECT_NE(all.find("Type: X.509 Certificate"), std::string::npos) << all;
}

// p11tool signs with the card key, the user PIN is changed, and set anew by
// the SO. p11tool signs and checks the signature against the private key's
// values, then against the key's public key object, which the module shows
// for the key that has only its certificate on the card. (With the sanitiser
// runtimes preloaded, p11tool's exit hangs in its own library's clean-up
// whatever the module, and the run ends at its time bound; what it printed
// before is checked.)
TEST_F(ToolPcscd, ClassicCardPinsAndTestSign)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  const std::string all = p11tool("--list-all --login");
  std::string url;
  {
    const std::size_t at = all.find("URL: pkcs11:");
    ASSERT_NE(at, std::string::npos) << all;
    // The private key's URL: the entry with the card key's label.
    const std::size_t keyAt = all.find("Label: Card key");
    const std::size_t urlAt = all.rfind("URL: ", keyAt);
    ASSERT_NE(urlAt, std::string::npos);
    url = all.substr(urlAt + 5, all.find('\n', urlAt) - urlAt - 5);
  }
  const std::string test = p11tool("--test-sign --login '" + url + "'");
  EXPECT_NE(test.find("Signing using RSA-SHA256... ok"), std::string::npos) << test;
  EXPECT_NE(test.find("Verifying against private key parameters... ok"), std::string::npos) << test;
  EXPECT_NE(test.find("Verifying against public key in the token... ok"), std::string::npos) << test;
  EXPECT_EQ(test.find("Error"), std::string::npos) << test;

  struct Row {
    const char* what;
    std::string args;
    std::string loginPin;  // the user PIN that logs in afterwards
    std::string oldPin;    // one that no longer does
  };
  const Row rows[] = {
      {"change-pin", "--login --pin 4711 --change-pin --new-pin 2468", "2468", "4711"},
      {"init-pin by the SO", "--login --login-type so --so-pin 87654321 --init-pin --new-pin 1357", "1357", "2468"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = tool(row.args);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::string ok = tool("--login --pin " + row.loginPin + " -O");
    EXPECT_NE(ok.find("Private Key Object"), std::string::npos) << ok;
    const std::string bad = tool("--login --pin " + row.oldPin + " -O");
    EXPECT_NE(bad.find("CKR_PIN_INCORRECT"), std::string::npos) << bad;
  }
}

// A small client of the module and its vendor PIN calls.
struct Client {
  void* lib = nullptr;
  CK_FUNCTION_LIST* f = nullptr;
  CK_SLOT_ID slot = 0;
  CK_SESSION_HANDLE session = 0;
  CK_RV (*getPinList)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE*, CK_ULONG*) = nullptr;
  CK_RV (*getPinInfo)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_KARVEN_PIN_INFO*) = nullptr;
  CK_RV (*getPinStatus)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG*) = nullptr;
  CK_RV (*unblockPin)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG) = nullptr;

  void Open()
  {
    lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
    ASSERT_NE(get, nullptr);
    getPinList = reinterpret_cast<decltype(getPinList)>(dlsym(lib, "KARVEN_PKCS11_GetPinList"));
    getPinInfo = reinterpret_cast<decltype(getPinInfo)>(dlsym(lib, "KARVEN_PKCS11_GetPinInfo"));
    getPinStatus = reinterpret_cast<decltype(getPinStatus)>(dlsym(lib, "KARVEN_PKCS11_GetPinStatus"));
    unblockPin = reinterpret_cast<decltype(unblockPin)>(dlsym(lib, "KARVEN_PKCS11_UnblockPin"));
    ASSERT_TRUE(getPinList && getPinInfo && getPinStatus && unblockPin);
    ASSERT_EQ(get(&f), CKR_OK);
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    CK_SLOT_ID ids[16];
    CK_ULONG n = 16;
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, ids, &n), CKR_OK);
    ASSERT_GE(n, 1u);
    slot = ids[0];
    ASSERT_EQ(f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), CKR_OK);
  }
  ~Client()
  {
    if (f) f->C_Finalize(nullptr);
    // The module stays loaded: its threads may outlive C_Finalize.
  }
  CK_RV Login(CK_USER_TYPE who, const std::string& pin)
  {
    return f->C_Login(session, who, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())), pin.size());
  }
  // The handle of the user PIN among the vendor PIN list.
  CK_OBJECT_HANDLE UserPin()
  {
    CK_OBJECT_HANDLE pins[16];
    CK_ULONG n = 16;
    if (getPinList(session, pins, &n) != CKR_OK) return 0;
    for (CK_ULONG i = 0; i < n; ++i) {
      CK_KARVEN_PIN_INFO info;
      std::memset(&info, 0, sizeof info);
      // The calls take the record's size as the module defines it, 112
      // bytes (the header's struct is larger).
      info.ulStructSize = 112;
      if (getPinInfo(session, pins[i], &info) == CKR_OK && info.userType == CKU_USER) return pins[i];
    }
    return 0;
  }
  long Status(CK_OBJECT_HANDLE pin)
  {
    CK_ULONG s = 0;
    if (getPinStatus(session, pin, &s) != CKR_OK) return -100;
    return static_cast<long>(s);
  }
  CK_ULONG Count(CK_OBJECT_CLASS cls)
  {
    CK_ATTRIBUTE t = {CKA_CLASS, &cls, sizeof cls};
    if (f->C_FindObjectsInit(session, &t, 1) != CKR_OK) return 999;
    CK_OBJECT_HANDLE found[16];
    CK_ULONG n = 0;
    f->C_FindObjects(session, found, 16, &n);
    f->C_FindObjectsFinal(session);
    return n;
  }
};

// What a consumer gets wrong: wrong PINs count down and block, the PUK
// unblocks, a wrong SO PIN, signing and private objects before login.
TEST_F(ToolPcscd, ClassicCardNegativeRows)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  setenv("HOME", h.dir.c_str(), 1);
  Client c;
  ASSERT_NO_FATAL_FAILURE(c.Open());
  const CK_OBJECT_HANDLE pin = c.UserPin();
  ASSERT_NE(pin, 0u);

  struct Row {
    const char* what;
    CK_USER_TYPE who;
    const char* pin;
    CK_RV rv;
    long statusAfter;  // the user PIN's status afterwards (-100: not checked)
  };
  const Row rows[] = {
      {"private objects hidden before login", CKU_USER, nullptr, CKR_OK, 3},
      {"wrong SO PIN", CKU_SO, "11111111", CKR_PIN_INCORRECT, -100},
      {"first wrong user PIN", CKU_USER, "0000", CKR_PIN_INCORRECT, 2},
      {"second wrong user PIN", CKU_USER, "0001", CKR_PIN_INCORRECT, 1},
      {"third wrong user PIN", CKU_USER, "0002", CKR_PIN_INCORRECT, CKS_KARVEN_PIN_BLOCKED},
      {"blocked, also for the right PIN", CKU_USER, "4711", CKR_PIN_LOCKED, CKS_KARVEN_PIN_BLOCKED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.pin == nullptr) {
      EXPECT_EQ(c.Count(CKO_PRIVATE_KEY), 0u);
      EXPECT_EQ(c.Count(CKO_CERTIFICATE), 1u);
    } else {
      EXPECT_EQ(c.Login(row.who, row.pin), row.rv);
    }
    if (row.statusAfter != -100) {
      EXPECT_EQ(c.Status(pin), row.statusAfter);
    }
  }
  // Signing without login: pkcs11-tool finds no private key to use.
  const std::string unsigned_ = tool("-s -m RSA-PKCS --id 45 -i /dev/null -o nosig.bin");
  EXPECT_TRUE(readBytes(path("nosig.bin")).empty()) << unsigned_;

  // The SO PIN guards the user PIN: it unblocks it with a new value.
  std::string so = card.soPin, fresh = "9753";
  EXPECT_EQ(c.unblockPin(c.session, pin, reinterpret_cast<CK_UTF8CHAR*>(so.data()), so.size(),
                         reinterpret_cast<CK_UTF8CHAR*>(fresh.data()), fresh.size()),
            CKR_OK);
  EXPECT_EQ(c.Status(pin), 3);
}

// The user PIN set anew three ways, each new value logging in afterwards and
// the one before refused: pkcs11-tool changes it and the SO sets it, then the
// vendor call unblocks it with the SO PIN and a new value.
TEST_F(ToolPcscd, ClassicCardPinsAreSetAnew)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  struct Row {
    const char* what;
    std::string args;
    std::string loginPin;  // the user PIN that logs in afterwards
    std::string oldPin;    // one that no longer does
  };
  const Row rows[] = {
      {"change-pin", "--login --pin 4711 --change-pin --new-pin 2468", "2468", "4711"},
      {"init-pin by the SO", "--login --login-type so --so-pin 87654321 --init-pin --new-pin 1357", "1357", "2468"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = tool(row.args);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::string bad = tool("--login --pin " + row.oldPin + " -O");
    EXPECT_NE(bad.find("CKR_PIN_INCORRECT"), std::string::npos) << bad;
    const std::string ok = tool("--login --pin " + row.loginPin + " -O");
    EXPECT_NE(ok.find("Private Key Object"), std::string::npos) << ok;
  }

  // Blocked by wrong PINs, unblocked with the SO PIN and a new value.
  setenv("HOME", h.dir.c_str(), 1);
  Client c;
  ASSERT_NO_FATAL_FAILURE(c.Open());
  const CK_OBJECT_HANDLE pin = c.UserPin();
  ASSERT_NE(pin, 0u);
  for (const char* wrong : {"0000", "0001", "0002"}) EXPECT_EQ(c.Login(CKU_USER, wrong), CKR_PIN_INCORRECT);
  EXPECT_EQ(c.Login(CKU_USER, "1357"), CKR_PIN_LOCKED);
  std::string so = card.soPin, fresh = "9753";
  ASSERT_EQ(c.unblockPin(c.session, pin, reinterpret_cast<CK_UTF8CHAR*>(so.data()), so.size(),
                         reinterpret_cast<CK_UTF8CHAR*>(fresh.data()), fresh.size()),
            CKR_OK);
  EXPECT_EQ(c.Login(CKU_USER, "1357"), CKR_PIN_INCORRECT);
  EXPECT_EQ(c.Login(CKU_USER, fresh), CKR_OK);
  EXPECT_EQ(c.Count(CKO_PRIVATE_KEY), 1u);
}

// Objects written by pkcs11-tool after login are read back as written and
// deleted; a software private key written to the card signs (C_Sign of the
// module's own client: pkcs11-tool signs in parts, which the module does not
// offer) as openssl signs with it.
TEST_F(ToolPcscd, ClassicCardWritesReadsAndDeletesObjects)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  const std::string login = "--login --pin 4711 ";
  ASSERT_EQ(sh("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Written -days 2 -keyout '" + path("w.pem") +
               "' -outform DER -out '" + path("w.der") + "'"),
            0);
  ASSERT_EQ(sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + path("soft.pem") + "'"), 0);
  ASSERT_EQ(sh("openssl pkey -in '" + path("soft.pem") + "' -outform DER -out '" + path("soft.der") + "'"), 0);
  ASSERT_TRUE(writeBytes(path("value.bin"), {'o', 'b', 'j', 'e', 'c', 't', ' ', 'v', 'a', 'l', 'u', 'e'}));
  const Bytes tbs = {'t', 'o', ' ', 'b', 'e', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
  ASSERT_TRUE(writeBytes(path("tbs.bin"), tbs));
  ASSERT_EQ(sh("openssl pkeyutl -sign -inkey '" + path("soft.pem") + "' -pkeyopt rsa_padding_mode:pkcs1 -in '" +
               path("tbs.bin") + "' -out '" + path("soft_ossl.bin") + "'"),
            0);

  struct Row {
    const char* what;
    std::string write;   // pkcs11-tool's arguments writing the object
    std::string read;    // reading it back to read.bin (empty: not read)
    std::string expect;  // the file read.bin equals
    std::string listed;  // the text -O shows after login
    std::string remove;  // deleting it
  };
  const Row rows[] = {
      {"certificate", "--write-object w.der --type cert --id 47 --label Written", "--read-object --type cert --id 47",
       "w.der", "label:      Written", "--delete-object --type cert --id 47"},
      {"data object",
       "--write-object value.bin --type data --label Opaque --application-label tools --private",
       "--read-object --type data --label Opaque", "value.bin", "label:          'Opaque'",
       "--delete-object --type data --label Opaque"},
      {"software private key", "--write-object soft.der --type privkey --id 48 --label Soft", "", "", "label:      Soft",
       "--delete-object --type privkey --id 48"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string written = tool(login + row.write);
    EXPECT_EQ(written.find("error"), std::string::npos) << written;
    EXPECT_FALSE(unrecognised(written)) << written;
    const std::string listed = tool(login + "-O");
    EXPECT_NE(listed.find(row.listed), std::string::npos) << listed;
    if (!row.read.empty()) {
      std::remove(path("read.bin").c_str());
      const std::string out = tool(login + row.read + " -o read.bin");
      EXPECT_EQ(readBytes(path("read.bin")), readBytes(path(row.expect))) << out;
    }
    if (row.remove.find("privkey") != std::string::npos) {
      // PKCS #1 v1.5 is deterministic: the card's signature equals openssl's.
      setenv("HOME", h.dir.c_str(), 1);
      Client c;
      ASSERT_NO_FATAL_FAILURE(c.Open());
      ASSERT_EQ(c.Login(CKU_USER, card.userPin), CKR_OK);
      CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
      CK_BYTE id = 0x48;
      CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, &id, 1}};
      CK_OBJECT_HANDLE key = 0;
      CK_ULONG n = 0;
      ASSERT_EQ(c.f->C_FindObjectsInit(c.session, t, 2), CKR_OK);
      EXPECT_EQ(c.f->C_FindObjects(c.session, &key, 1, &n), CKR_OK);
      c.f->C_FindObjectsFinal(c.session);
      ASSERT_EQ(n, 1u);
      CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
      ASSERT_EQ(c.f->C_SignInit(c.session, &m, key), CKR_OK);
      Bytes in = tbs, sig(512);
      CK_ULONG length = sig.size();
      EXPECT_EQ(c.f->C_Sign(c.session, in.data(), in.size(), sig.data(), &length), CKR_OK);
      sig.resize(length);
      EXPECT_EQ(sig, readBytes(path("soft_ossl.bin")));
    }
    const std::string removed = tool(login + row.remove);
    EXPECT_EQ(removed.find("error"), std::string::npos) << removed;
    EXPECT_EQ(tool(login + "-O").find(row.listed), std::string::npos);
  }

  // A key pair generated on the card signs for its read-back public key. The
  // card's public-key records hold at most 251 octets: 1024 bits.
  const std::string gen = tool(login + "--keypairgen --key-type rsa:1024 --id 49 --label Generated");
  EXPECT_NE(gen.find("Key pair generated"), std::string::npos) << gen;
  const std::string pub = tool("--read-object --type pubkey --id 49 -o gen_pub.der");
  ASSERT_FALSE(readBytes(path("gen_pub.der")).empty()) << pub;
  const std::string signed_ = tool(login + "-s -m RSA-PKCS --id 49 -i tbs.bin -o gen_sig.bin");
  EXPECT_EQ(sh("openssl pkeyutl -verify -pubin -keyform DER -inkey '" + path("gen_pub.der") +
               "' -pkeyopt rsa_padding_mode:pkcs1 -in '" + path("tbs.bin") + "' -sigfile '" + path("gen_sig.bin") +
               "'"),
            0)
      << signed_;
}

// Consumers one after the other, the card not reset between them: each
// sees the same token, never CKR_TOKEN_NOT_RECOGNIZED.
TEST_F(ToolPcscd, ConsumerAfterConsumerSeesTheToken)
{
  ASSERT_NO_FATAL_FAILURE(Personalise());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string out = tool("-L");
    EXPECT_FALSE(unrecognised(out)) << out;
    EXPECT_NE(out.find("token label        : Tool Token"), std::string::npos) << out;
  }
}

}  // namespace
