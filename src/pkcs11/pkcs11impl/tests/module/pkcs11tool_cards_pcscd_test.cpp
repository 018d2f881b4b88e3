// The card token of the module driven by pkcs11-tool and p11tool over a real
// pcscd, the virtual reader driver and cardsim's SetCOS 4.4.1, CosmopolIC and
// IAS-ECC cards (the IAS-ECC card with secure messaging), each personalised
// first through our PKCS#15 layer. One table of rows runs on every card:
// listing, login, signatures checked by openssl, decryption of openssl's
// ciphertext, key-pair generation, random data, the PIN change, the
// context-specific login of a key that needs the user's consent, and
// p11tool. The qualified part of the SetCOS 4.4.1 and CosmopolIC cards
// follows in its own rows.
#include <dlfcn.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cardsim_scp02.h"
#include "consumer_run.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "personalised_cards.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

using personalised::Bytes;
using personalised::readBytes;
using personalised::writeBytes;

// The key-set file line and the card's static key for the IAS-ECC card's
// secure messaging.
const char* const kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
const char* const kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

enum class Kind { Setcos441, Cosmopolic, Ias, Classic };

// One card of the table and what it offers.
struct CardKind {
  const char* what;
  Kind kind;
  std::vector<std::string> sim;  // cardsim's arguments
  const char* flags;             // PKCS15Flags
  const char* userPin;
  int rsaBits;            // the size of the RSA keys the card holds and generates
  std::string keyId;      // the RSA key that signs and decrypts, as --id takes it
  std::string keyPub;     // its public key (PEM), in the test's directory
  std::string consentId;  // a key that needs the user's consent (empty: none)
  std::string consentPub;
  std::string ecId;  // a P-256 key (empty: none)
  std::string ecPub;
};

struct KeyRoomRow;

class ToolCardsPcscd : public smoke::PcscdSuite<ToolCardsPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_vpcd_pkcs11_tool_cards", {"/usr/bin/pkcs11-tool", "/usr/bin/p11tool", "/usr/bin/openssl"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    // card.pem (RSA-2048) and card1024.pem, each with its certificate
    // (.der) and public key (.pub).
    for (const char* bits : {"2048", "1024"}) {
      const std::string base = h.dir + (std::string(bits) == "2048" ? "/card" : "/card1024");
      if (sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::string(bits) + " -out '" + base +
             ".pem'") != 0 ||
          sh("openssl rsa -in '" + base + ".pem' -traditional -outform DER -out '" + base + ".pem.der'") != 0 ||
          sh("openssl req -x509 -key '" + base + ".pem' -subj /CN=Tool -days 2 -outform DER -out '" + base +
             ".der'") != 0 ||
          sh("openssl pkey -in '" + base + ".pem' -pubout -out '" + base + ".pub'") != 0) {
        Lacks("openssl cannot make the card's key", "openssl");
        return;
      }
    }
    struct Pub {
      unsigned char ref;
      const char* name;
    };
    for (const Pub& p : {Pub{cardsim::IasCard::kRsa2048, "ias_rsa"}, Pub{cardsim::IasCard::kRsa1024, "ias_consent"},
                         Pub{cardsim::IasCard::kEcP256, "ias_ec"}}) {
      const std::string der = h.dir + "/" + p.name + ".der";
      if (!writeBytes(der, cardsim::IasCard::PublicKeyDer(p.ref)) ||
          sh("openssl pkey -pubin -inform DER -in '" + der + "' -out '" + h.dir + "/" + p.name + ".pub'") != 0)
        Lacks("openssl cannot read the IAS-ECC card's public keys", "openssl");
    }
  }

  // The module's configuration for `c`; the IAS-ECC card's secure messaging
  // takes its key set from a file.
  void Configure(const CardKind& c)
  {
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = " << c.flags << "\n";
    if (c.kind == Kind::Ias) {
      const std::string sets = h.dir + "/smkeys";
      std::ofstream(sets) << kIasSmKeySet << "\n";
      ::chmod(sets.c_str(), 0600);
      conf << "SmKeySetFile = " << sets << "\n";
    }
  }

  // A fresh card of kind `c`, personalised, in the reader; `qualified` asks
  // for the qualified part where the card has one.
  void Personalise(const CardKind& c, bool qualified = false, const char* listed = "token initialized")
  {
    Configure(c);
    std::string error;
    std::vector<std::string> args = c.sim;
    args.push_back("apdulog=" + h.dir + "/apdu.log");
    if (c.kind == Kind::Ias) args.push_back("cmdlog=" + h.dir + "/ias_cmds.log");
    // pcscd may still show the last card for a moment after cardsim ends.
    for (int attempt = 0; attempt < 3; ++attempt) {
      vicc.Stop();
      std::remove((h.dir + "/ias_cmds.log").c_str());
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (c.kind == Kind::Ias) setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = h.StartVicc(vicc, smoke::kViccPort, args, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      // The key the card holds: card.pem, or card1024.pem where card.pub is
      // not named.
      const std::string base = path(c.keyPub == "card.pub" ? "card" : "card1024");
      switch (c.kind) {
      case Kind::Setcos441:
        error = personalised::personaliseSetcos(smoke::kReader, card, base + ".pem", base + ".der", qualified);
        break;
      case Kind::Cosmopolic:
        error = personalised::personaliseCosmopolic(smoke::kReader, card, base + ".pem", base + ".der", qualified);
        break;
      case Kind::Ias: error = personalised::personaliseIas(smoke::kReader, iasPuk); break;
      case Kind::Classic:
        error = personalised::personaliseClassic(smoke::kReader, card, base + ".pem", base + ".der");
        break;
      }
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader") break;
    }
    const std::string sim = vicc.Output();
    ASSERT_EQ(error, "") << sim.substr(sim.size() > 4000 ? sim.size() - 4000 : 0);
    const std::string slots = toolUntil("-L", listed);
    ASSERT_NE(slots.find(listed), std::string::npos) << slots;
  }

  // A failed test keeps the module's log where SUITE_KEEP_LOGS names.
  void TearDown() override
  {
    const char* keep = std::getenv("SUITE_KEEP_LOGS");
    if (HasFailure() && keep != nullptr && Ready())
      sh("cp '" + h.dir + "/module.log' '" + h.dir + "/apdu.log' '" + std::string(keep) + "/'; cp '" + h.dir +
         "/ias_cmds.log' '" + std::string(keep) + "/'");
  }

  static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

  // A consumer's output in the test's directory; bounded.
  static std::string run(const std::string& args, int seconds = 60)
  {
    return consumer::run(h.dir, TOOL_PRELOAD, args, seconds);
  }
  static std::string tool(const std::string& args)
  {
    return run(std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + args);
  }
  static std::string toolUntil(const std::string& args, const std::string& needle)
  {
    return consumer::until([&] { return tool(args); }, needle);
  }
  static std::string p11tool(const std::string& pin, const std::string& args)
  {
    return run("GNUTLS_PIN=" + pin + " p11tool --provider " + KARVENP11_PATH + " " + args, 20);
  }
  static std::string path(const std::string& name) { return h.dir + "/" + name; }

  void RunRows(const CardKind& c);
  // `rows` chooses among the card kind's rows (all of them when null).
  void KeyRoomRounds(const CardKind& c, const char* contentsVar, bool (*rows)(const KeyRoomRow&) = nullptr);
  void PinFlagRows(const CardKind& c, const char* wrongSo, const char* rightSo, CK_FLAGS outside);

  personalised::Card card;
  // The IAS-ECC card's PIN directory names its PUK as well.
  bool iasPuk = false;
};

using consumer::sha256;
const Bytes& kSha256DigestInfo = consumer::sha256DigestInfo();

// A small client of the module: C_Decrypt in one part (the module offers no
// multi-part decryption, which pkcs11-tool uses).
struct Client {
  void* lib = nullptr;
  CK_FUNCTION_LIST* f = nullptr;
  CK_SLOT_ID slot = 0;
  CK_SESSION_HANDLE session = 0;

  void Open()
  {
    lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
    ASSERT_NE(get, nullptr);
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
  // The first object of class `cls` with the ID `id` (0: none).
  CK_OBJECT_HANDLE Find(CK_OBJECT_CLASS cls, const Bytes& id)
  {
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, const_cast<unsigned char*>(id.data()), id.size()}};
    if (f->C_FindObjectsInit(session, t, 2) != CKR_OK) return 0;
    CK_OBJECT_HANDLE found = 0;
    CK_ULONG n = 0;
    f->C_FindObjects(session, &found, 1, &n);
    f->C_FindObjectsFinal(session);
    return n == 1 ? found : 0;
  }
  CK_BBOOL Flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
  {
    CK_BBOOL value = CK_FALSE;
    CK_ATTRIBUTE a = {type, &value, sizeof value};
    if (f->C_GetAttributeValue(session, object, &a, 1) != CKR_OK) return 0xFF;
    return value;
  }
  CK_ULONG Count(CK_OBJECT_CLASS cls, const Bytes& id)
  {
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, const_cast<unsigned char*>(id.data()), id.size()}};
    if (f->C_FindObjectsInit(session, t, 2) != CKR_OK) return 999;
    CK_OBJECT_HANDLE found[16];
    CK_ULONG n = 0;
    f->C_FindObjects(session, found, 16, &n);
    f->C_FindObjectsFinal(session);
    return n;
  }
  // Every object the session finds, sorted; {0} when the search fails.
  std::vector<CK_OBJECT_HANDLE> All()
  {
    if (f->C_FindObjectsInit(session, nullptr, 0) != CKR_OK) return {0};
    std::vector<CK_OBJECT_HANDLE> all;
    CK_OBJECT_HANDLE found[32];
    CK_ULONG n = 0;
    for (int i = 0; i < 32 && f->C_FindObjects(session, found, 32, &n) == CKR_OK && n > 0; ++i)
      all.insert(all.end(), found, found + n);
    f->C_FindObjectsFinal(session);
    std::sort(all.begin(), all.end());
    return all;
  }
  CK_RV Sign(CK_OBJECT_HANDLE key, const Bytes& in)
  {
    CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
    CK_RV rv = f->C_SignInit(session, &m, key);
    if (rv != CKR_OK) return rv;
    unsigned char sig[512];
    CK_ULONG n = sizeof sig;
    return f->C_Sign(session, const_cast<unsigned char*>(in.data()), in.size(), sig, &n);
  }
  CK_RV Decrypt(CK_OBJECT_HANDLE key, const Bytes& in, Bytes* out)
  {
    CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
    CK_RV rv = f->C_DecryptInit(session, &m, key);
    if (rv != CKR_OK) return rv;
    out->assign(512, 0);
    CK_ULONG n = out->size();
    rv = f->C_Decrypt(session, const_cast<unsigned char*>(in.data()), in.size(), out->data(), &n);
    out->resize(rv == CKR_OK ? n : 0);
    return rv;
  }
};

Bytes idBytes(const std::string& hex) { return {static_cast<unsigned char>(std::stoul(hex, nullptr, 16))}; }

// The EC public key object `id` of the token as a SubjectPublicKeyInfo (DER),
// from its CKA_EC_PARAMS and CKA_EC_POINT (a DER OCTET STRING); empty when
// either does not read.
Bytes ecPublicKeyInfo(Client& client, const Bytes& id)
{
  const CK_OBJECT_HANDLE key = client.Find(CKO_PUBLIC_KEY, id);
  if (key == 0) return {};
  Bytes params(256, 0), point(256, 0);
  CK_ATTRIBUTE a[] = {{CKA_EC_PARAMS, params.data(), params.size()}, {CKA_EC_POINT, point.data(), point.size()}};
  if (client.f->C_GetAttributeValue(client.session, key, a, 2) != CKR_OK) return {};
  params.resize(a[0].ulValueLen);
  point.resize(a[1].ulValueLen);
  // The point itself: the OCTET STRING's contents (short or one-byte long form).
  if (point.size() < 2 || point[0] != 0x04) return {};
  const std::size_t header = point[1] == 0x81 ? 3 : 2;
  if (point.size() < header || point.size() - header != (header == 3 ? point[2] : point[1])) return {};
  Bytes bits = {0x00};
  bits.insert(bits.end(), point.begin() + static_cast<long>(header), point.end());
  const Bytes ecPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
  return personalised::tlv(
      0x30, personalised::cat({personalised::tlv(0x30, personalised::cat({ecPublicKey, params})),
                               personalised::tlv(0x03, bits)}));
}

// ---- another program on the same card ----

// This test program run again with KARVEN_TEST_PEER set is a second
// application of the module: a module instance of its own in a process of
// its own, that answers one line for each command line it reads:
//   open PIN          C_Initialize, a read-only session, C_Login   -> rv
//   sign ID           C_SignInit + C_Sign with key ID (RSA PKCS#1) -> rv
//   state             C_GetSessionInfo                             -> rv state
//   count data LABEL  the token's data objects labelled LABEL      -> rv count handle
//   count key ID      the private keys with CKA_ID ID (hex)        -> rv count handle
//   attr HANDLE       C_GetAttributeValue(CKA_CLASS) of HANDLE     -> rv
//   session           a new read-only session, the current one now -> rv
//   ecsign HANDLE     C_SignInit + C_Sign with key HANDLE (ECDSA)  -> rv
//   init              C_Initialize only                            -> rv
//   agent             a new read-write session, the current one
//                     now, given the personalisation agent's key
//                     as token data                                -> rv
//   closeall          C_CloseAllSessions of the slot               -> rv
//   quit              C_Finalize, the program ends                 -> rv
int peerMain()
{
  void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return 2;
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  if (get == nullptr || get(&f) != CKR_OK) return 2;
  CK_SESSION_HANDLE session = 0;
  std::string line;
  char answer[160];
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd >> arg;
    CK_RV rv = CKR_OK;
    answer[0] = '\0';
    if (cmd == "open") {
      rv = f->C_Initialize(nullptr);
      CK_SLOT_ID ids[16];
      CK_ULONG n = 16;
      if (rv == CKR_OK) rv = f->C_GetSlotList(CK_TRUE, ids, &n);
      if (rv == CKR_OK && n == 0) rv = CKR_TOKEN_NOT_PRESENT;
      if (rv == CKR_OK) rv = f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session);
      if (rv == CKR_OK)
        rv = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(arg.data())), arg.size());
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "sign") {
      const CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
      unsigned char id = static_cast<unsigned char>(std::stoul(arg, nullptr, 16));
      CK_ATTRIBUTE t[] = {{CKA_CLASS, const_cast<CK_OBJECT_CLASS*>(&cls), sizeof cls}, {CKA_ID, &id, 1}};
      CK_OBJECT_HANDLE key = 0;
      CK_ULONG n = 0;
      rv = f->C_FindObjectsInit(session, t, 2);
      if (rv == CKR_OK) {
        rv = f->C_FindObjects(session, &key, 1, &n);
        f->C_FindObjectsFinal(session);
      }
      if (rv == CKR_OK && n != 1) rv = CKR_KEY_HANDLE_INVALID;
      CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
      if (rv == CKR_OK) rv = f->C_SignInit(session, &m, key);
      unsigned char digestInfo[51] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04,
                                      0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
      unsigned char sig[512];
      CK_ULONG sigLen = sizeof sig;
      if (rv == CKR_OK) rv = f->C_Sign(session, digestInfo, sizeof digestInfo, sig, &sigLen);
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "state") {
      CK_SESSION_INFO si{};
      rv = f->C_GetSessionInfo(session, &si);
      std::snprintf(answer, sizeof answer, "%lu %lu", rv, si.state);
    } else if (cmd == "count") {
      std::string value;
      in >> value;
      const bool data = arg == "data";
      CK_OBJECT_CLASS cls = data ? CKO_DATA : CKO_PRIVATE_KEY;
      unsigned char id = data ? 0 : static_cast<unsigned char>(std::stoul(value, nullptr, 16));
      CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                          data ? CK_ATTRIBUTE{CKA_LABEL, &value[0], value.size()} : CK_ATTRIBUTE{CKA_ID, &id, 1}};
      CK_OBJECT_HANDLE found[16] = {};
      CK_ULONG n = 0;
      rv = f->C_FindObjectsInit(session, t, 2);
      if (rv == CKR_OK) {
        rv = f->C_FindObjects(session, found, 16, &n);
        f->C_FindObjectsFinal(session);
      }
      std::snprintf(answer, sizeof answer, "%lu %lu %lu", rv, n, found[0]);
    } else if (cmd == "attr") {
      CK_OBJECT_CLASS cls = 0;
      CK_ATTRIBUTE a = {CKA_CLASS, &cls, sizeof cls};
      rv = f->C_GetAttributeValue(session, std::stoul(arg), &a, 1);
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "session") {
      CK_SLOT_ID ids[16];
      CK_ULONG n = 16;
      rv = f->C_GetSlotList(CK_TRUE, ids, &n);
      if (rv == CKR_OK && n == 0) rv = CKR_TOKEN_NOT_PRESENT;
      if (rv == CKR_OK) rv = f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session);
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "ecsign") {
      CK_MECHANISM m = {CKM_ECDSA, nullptr, 0};
      rv = f->C_SignInit(session, &m, std::stoul(arg));
      unsigned char hash[32] = {1, 2, 3};
      unsigned char sig[256];
      CK_ULONG sigLen = sizeof sig;
      if (rv == CKR_OK) rv = f->C_Sign(session, hash, sizeof hash, sig, &sigLen);
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "init") {
      rv = f->C_Initialize(nullptr);
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "agent" || cmd == "closeall") {
      CK_SLOT_ID ids[16];
      CK_ULONG n = 16;
      rv = f->C_GetSlotList(CK_TRUE, ids, &n);
      if (rv == CKR_OK && n == 0) rv = CKR_TOKEN_NOT_PRESENT;
      if (rv == CKR_OK && cmd == "closeall") rv = f->C_CloseAllSessions(ids[0]);
      if (rv == CKR_OK && cmd == "agent")
        rv = f->C_OpenSession(ids[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
      auto setTokenData = reinterpret_cast<CK_RV (*)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG)>(
          dlsym(lib, "KARVEN_PKCS11_SetTokenData"));
      if (rv == CKR_OK && cmd == "agent") {
        Bytes key = cardsim::Scp02Card::StaticKey();
        rv = setTokenData ? setTokenData(session, CKA_KARVEN_SYSAUTH_KEY, key.data(), key.size()) : CKR_GENERAL_ERROR;
      }
      std::snprintf(answer, sizeof answer, "%lu", rv);
    } else if (cmd == "quit") {
      std::cout << f->C_Finalize(nullptr) << std::endl;
      break;
    }
    std::cout << answer << std::endl;
  }
  return 0;
}

// The peer's part ends the program before the tests run.
// KARVEN_TEST_PEER names the test's pcscd socket: this program's own
// start-up may have chosen another one.
[[maybe_unused]] const bool kPeerRan = [] {
  const char* socket = std::getenv("KARVEN_TEST_PEER");
  if (socket == nullptr) return false;
  ::setenv("PCSCLITE_CSOCK_NAME", socket, 1);
  std::_Exit(peerMain());
}();

// The test's side of a peer program: its commands written, each answer read
// (bounded: an answer that does not come in 60 s ends the peer).
class Peer {
public:
  bool Start(const std::string& home)
  {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const char* socket = std::getenv("PCSCLITE_CSOCK_NAME");
    std::vector<std::string> env = {"KARVEN_TEST_PEER=" + std::string(socket ? socket : "/run/pcscd/pcscd.comm"),
                                    "HOME=" + home, "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* name : {"PCSCLITE_CSOCK_NAME", "PATH", "LD_LIBRARY_PATH", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    const int rc = posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_in = toChild[1];
    m_out = ::fdopen(fromChild[0], "r");
    return rc == 0 && m_out != nullptr;
  }
  // The answer to `command` as its numbers; empty when the peer gave none.
  std::vector<unsigned long> Ask(const std::string& command)
  {
    const std::string line = command + "\n";
    if (m_pid <= 0 || ::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    std::thread watchdog;
    const pid_t pid = m_pid;
    bool answered = false;
    std::mutex mu;
    std::condition_variable cv;
    watchdog = std::thread([&] {
      std::unique_lock<std::mutex> lock(mu);
      if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return answered; })) ::kill(pid, SIGKILL);
    });
    char buf[256];
    const bool got = std::fgets(buf, sizeof buf, m_out) != nullptr;
    {
      std::lock_guard<std::mutex> lock(mu);
      answered = true;
    }
    cv.notify_all();
    watchdog.join();
    std::vector<unsigned long> values;
    if (!got) return values;
    std::istringstream in(buf);
    unsigned long v;
    while (in >> v) values.push_back(v);
    return values;
  }
  unsigned long Rv(const std::string& command)
  {
    const std::vector<unsigned long> a = Ask(command);
    return a.empty() ? ~0UL : a[0];
  }
  ~Peer()
  {
    if (m_pid > 0) {
      Ask("quit");
      ::close(m_in);
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
      }
    }
    if (m_out) std::fclose(m_out);
  }

private:
  pid_t m_pid = -1;
  int m_in = -1;
  FILE* m_out = nullptr;
};

// The status word the card answers `apdu` with on a connection of its own (0
// when the card cannot be reached).
unsigned cardAnswer(const Bytes& apdu)
{
  std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
  unsigned sw = 0;
  if (r->Init(0) == SC_OK && r->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) == SC_OK) {
    unsigned char answer[258];
    unsigned int n = sizeof answer;
    if (r->TransmitAPDU(apdu.data(), static_cast<unsigned>(apdu.size()), answer, &n) >= 0) sw = r->GetLastSw();
    r->Disconnect(0);
  }
  r->Release();
  return sw;
}

// Whether the IAS-ECC card holds its user PIN verified: VERIFY without a
// value answers 9000, or 63Cx with the tries left when it is not.
bool iasUserPinVerified() { return cardAnswer({0x00, 0x20, 0x00, cardsim::IasCard::kUserPin}) == 0x9000u; }

// A write only the personalisation agent may make on the IAS-ECC card, on a
// connection of its own inside one card transaction: the card manager's
// SET STATUS to SECURED (where an activated card stands already). The card
// answers 9000 inside the agent's session and 6982 outside it; 0 when the
// card cannot be reached. The applet is selected again afterwards, as the
// module's programs left the card.
unsigned agentWrite()
{
  std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(smoke::kReader));
  unsigned sw = 0;
  if (r->Init(0) == SC_OK && r->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) == SC_OK) {
    if (r->Lock() >= 0) {
      auto send = [&](const Bytes& apdu) {
        unsigned char answer[258];
        unsigned int n = sizeof answer;
        return r->TransmitAPDU(apdu.data(), static_cast<unsigned>(apdu.size()), answer, &n) >= 0 ? r->GetLastSw()
                                                                                                   : 0u;
      };
      auto select = [](const Bytes& aid) {
        Bytes apdu = {0x00, 0xA4, 0x04, 0x0C, static_cast<unsigned char>(aid.size())};
        apdu.insert(apdu.end(), aid.begin(), aid.end());
        return apdu;
      };
      if (send(select(cardsim::IasCard::CardManagerAid())) == 0x9000u) sw = send({0x80, 0xF0, 0x80, 0x0F});
      send(select(cardsim::IasCard::AppletAid()));
      r->Unlock(true);
    }
    r->Disconnect(0);
  }
  r->Release();
  return sw;
}

// The IAS-ECC card with its PUK; its RSA-2048 key 45 signs.
const CardKind kIasWithPuk = {"IAS-ECC", Kind::Ias,         {"ias", "3"}, "0x10000010",      "1234", 2048,
                              "45",      "ias_rsa.pub",     "46",         "ias_consent.pub", "47",   "ias_ec.pub"};

// Two programs on one IAS-ECC card, each with its own module instance: A
// logs in once and signs through everything B does. B's login, signature,
// logout and last closed session, and a third program's login
// (pkcs11-tool --login -O), end nothing of A's: A's session stays a user
// session and signs.
TEST_F(ToolCardsPcscd, IasProgramsKeepTheirOwnLogins)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Peer a;
  ASSERT_TRUE(a.Start(h.dir));
  ASSERT_EQ(a.Rv("open 1234"), CKR_OK);
  const std::vector<unsigned long> userSession = {CKR_OK, CKS_RO_USER_FUNCTIONS};
  auto aSigns = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(a.Rv("sign 45"), CKR_OK);
    EXPECT_EQ(a.Ask("state"), userSession);
  };
  aSigns("A's own login");

  Client b;
  ASSERT_NO_FATAL_FAILURE(b.Open());
  const Bytes digestInfo = [] {
    Bytes d = kSha256DigestInfo;
    d.resize(d.size() + 32, 0x5A);
    return d;
  }();
  const CK_OBJECT_HANDLE bKey = [&] {
    EXPECT_EQ(b.Login(CKU_USER, "1234"), CKR_OK);
    return b.Find(CKO_PRIVATE_KEY, idBytes("45"));
  }();
  aSigns("B's login");
  ASSERT_NE(bKey, 0u);
  EXPECT_EQ(b.Sign(bKey, digestInfo), CKR_OK);
  aSigns("B's signature");
  EXPECT_TRUE(iasUserPinVerified());
  EXPECT_EQ(b.f->C_Logout(b.session), CKR_OK);
  EXPECT_FALSE(iasUserPinVerified()) << "B's logout logs the PIN out on the card";
  aSigns("B's logout");
  EXPECT_EQ(b.Find(CKO_PRIVATE_KEY, idBytes("45")), 0u) << "B logged out: its private keys are hidden";
  EXPECT_EQ(b.Login(CKU_USER, "1234"), CKR_OK);
  EXPECT_EQ(b.f->C_CloseSession(b.session), CKR_OK);
  EXPECT_FALSE(iasUserPinVerified()) << "B's last session closed";
  aSigns("B's last session closed while logged in");

  // A third program logs in, lists the objects and ends.
  const std::string listed = tool("--login --pin 1234 -O");
  EXPECT_NE(listed.find("Private Key Object"), std::string::npos) << listed;
  EXPECT_FALSE(iasUserPinVerified()) << "pkcs11-tool ended";
  aSigns("pkcs11-tool --login -O");
}

// The personalisation agent's key given as token data on the activated
// IAS-ECC card (no login there) authenticates the agent for this
// application's sessions only: the agent's write succeeds while they are
// open, and once the application's last session closed, after its
// C_Finalize (and a new C_Initialize), or when a second program that
// authenticated the agent closes its sessions, the same write is refused.
// A third program logged in as the user signs throughout.
TEST_F(ToolCardsPcscd, IasAgentSessionEndsWithTheApplications)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Peer a;
  ASSERT_TRUE(a.Start(h.dir));
  ASSERT_EQ(a.Rv("open 1234"), CKR_OK);
  auto aSigns = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(a.Rv("sign 45"), CKR_OK);
    EXPECT_EQ(a.Ask("state"), (std::vector<unsigned long>{CKR_OK, CKS_RO_USER_FUNCTIONS}));
  };
  ASSERT_EQ(agentWrite(), 0x6982u) << "no agent's session before";

  setenv("HOME", h.dir.c_str(), 1);
  Client b;
  ASSERT_NO_FATAL_FAILURE(b.Open());
  auto setTokenData = reinterpret_cast<CK_RV (*)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG)>(
      dlsym(b.lib, "KARVEN_PKCS11_SetTokenData"));
  ASSERT_NE(setTokenData, nullptr);
  Bytes agentKey = cardsim::Scp02Card::StaticKey();
  enum End { LastSessionClosed, Finalized, OtherProgramCloses };
  struct Row {
    const char* what;
    End end;
  };
  const Row rows[] = {
      {"this application's last session closed", LastSessionClosed},
      {"C_Finalize, then a new C_Initialize", Finalized},
      {"a second program's sessions closed", OtherProgramCloses},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Peer other;
    if (row.end == OtherProgramCloses) {
      ASSERT_TRUE(other.Start(h.dir));
      ASSERT_EQ(other.Rv("init"), CKR_OK);
      ASSERT_EQ(other.Rv("agent"), CKR_OK);
    } else {
      if (b.session == 0)
        ASSERT_EQ(b.f->C_OpenSession(b.slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &b.session),
                  CKR_OK);
      ASSERT_EQ(setTokenData(b.session, CKA_KARVEN_SYSAUTH_KEY, agentKey.data(), agentKey.size()), CKR_OK);
    }
    EXPECT_EQ(agentWrite(), 0x9000u) << "the agent's write while the session is open";
    aSigns("the agent authenticated");
    switch (row.end) {
    case LastSessionClosed:
      ASSERT_EQ(b.f->C_CloseSession(b.session), CKR_OK);
      b.session = 0;
      break;
    case Finalized:
      ASSERT_EQ(b.f->C_Finalize(nullptr), CKR_OK);
      b.session = 0;
      break;
    case OtherProgramCloses: ASSERT_EQ(other.Rv("closeall"), CKR_OK); break;
    }
    EXPECT_EQ(agentWrite(), 0x6982u) << "the agent's session ended";
    aSigns("the agent's session ended");
    if (row.end == Finalized) {
      ASSERT_EQ(b.f->C_Initialize(nullptr), CKR_OK);
      ASSERT_EQ(b.f->C_OpenSession(b.slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &b.session),
                CKR_OK);
      EXPECT_EQ(agentWrite(), 0x6982u) << "a new C_Initialize authenticates no agent";
    }
  }
}

// The rows every card runs, in order: each runs pkcs11-tool (or p11tool)
// once and checks its output, and what openssl says of the file it wrote.
void ToolCardsPcscd::RunRows(const CardKind& c)
{
  const Bytes data = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
  ASSERT_TRUE(writeBytes(path("data.bin"), data));
  const Bytes hash = sha256(data);
  ASSERT_TRUE(writeBytes(path("hash.bin"), hash));
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  ASSERT_TRUE(writeBytes(path("di.bin"), digestInfo));
  ASSERT_TRUE(writeBytes(path("pss.bin"), consumer::emsaPss(data, Bytes(32, 0x5A), static_cast<std::size_t>(c.rsaBits))));
  const std::string pin = c.userPin;
  const std::string login = "--login --pin " + pin + " ";
  const std::string mechanisms = tool("-M");
  const bool rawRsa = mechanisms.find("RSA-X-509") != std::string::npos;

  struct Row {
    const char* what;
    std::string args;                 // pkcs11-tool's arguments (empty: row not run)
    std::vector<std::string> shown;   // texts its output holds
    std::vector<std::string> absent;  // texts it must not hold
    std::string check;                // a command that must succeed afterwards (empty: none)
    std::function<std::string()> run = {};  // runs instead of pkcs11-tool when set; its output
  };
  const std::string verify = "openssl pkeyutl -verify -pubin -inkey ";
  // pkcs11-tool cannot export an EC public key here (it reads freed memory
  // while it builds the key), so the token's EC parameters and point are
  // read through the API and openssl reads the key made of them.
  const auto readEcPublicKey = [&]() -> std::string {
    setenv("HOME", h.dir.c_str(), 1);
    Client client;
    client.Open();
    if (::testing::Test::HasFatalFailure()) return "error: the module does not open";
    const Bytes der = ecPublicKeyInfo(client, idBytes("52"));
    if (der.empty() || !writeBytes(path("gen_ec.der"), der)) return "error: no EC public key object 52";
    return "";
  };
  const Row rows[] = {
      {"slots", "-L", {"login required", "token initialized"}, {"(token not recognized)"}, ""},
      {"public objects", "-O", {"Certificate Object"}, {"Private Key Object"}, ""},
      {"mechanisms", "-M", {"RSA-PKCS,", "sign"}, {}, ""},
      {"objects after login", login + "-O", {"Private Key Object; RSA", "ID:         " + c.keyId}, {}, ""},
      {"RSA-PKCS over a SHA-256 DigestInfo", login + "-s -m RSA-PKCS --id " + c.keyId + " -i di.bin -o sig.bin",
       {},
       {"error"},
       verify + c.keyPub + " -pkeyopt digest:sha256 -in hash.bin -sigfile sig.bin"},
      {"RSA-X-509 over an EMSA-PSS block",
       rawRsa ? login + "-s -m RSA-X-509 --id " + c.keyId + " -i pss.bin -o raw_sig.bin" : "",
       {},
       {"error"},
       verify + c.keyPub +
           " -pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -in hash.bin -sigfile "
           "raw_sig.bin"},
      {"RSA-PKCS-PSS is not offered",
       login + "-s -m RSA-PKCS-PSS --hash-algorithm SHA256 --mgf MGF1-SHA256 --id " + c.keyId +
           " -i hash.bin -o pss_sig.bin",
       {"CKR_MECHANISM_INVALID"},
       {},
       ""},
      {"ECDSA in openssl's format",
       c.ecId.empty() ? ""
                      : login + "-s -m ECDSA --signature-format openssl --id " + c.ecId + " -i hash.bin -o ec_sig.der",
       {},
       {"error"},
       "openssl dgst -sha256 -verify " + c.ecPub + " -signature ec_sig.der data.bin"},
      {"context-specific login of the consent key",
       c.consentId.empty() ? "" : login + "-s -m RSA-PKCS --id " + c.consentId + " -i di.bin -o consent_sig.bin",
       {},
       {"error"},
       verify + c.consentPub + " -pkeyopt digest:sha256 -in hash.bin -sigfile consent_sig.bin"},
      {"random data", "--generate-random 48 -o random.bin", {}, {"error"}, "test $(stat -c %s random.bin) -eq 48"},
      {"RSA key pair generated",
       login + "--keypairgen --key-type rsa:" + std::to_string(c.rsaBits) + " --id 51 --label GenRsa",
       {"Key pair generated"}, {"error"}, ""},
      {"the generated RSA public key read back", "--read-object --type pubkey --id 51 -o gen_rsa.der", {}, {"error"},
       "openssl pkey -pubin -inform DER -in gen_rsa.der -out gen_rsa.pub"},
      {"the generated RSA key signs", login + "-s -m RSA-PKCS --id 51 -i di.bin -o gen_rsa_sig.bin", {}, {"error"},
       verify + "gen_rsa.pub -pkeyopt digest:sha256 -in hash.bin -sigfile gen_rsa_sig.bin"},
      {"EC key pair generated",
       c.ecId.empty() ? "" : login + "--keypairgen --key-type EC:prime256v1 --id 52 --label GenEc",
       {"Key pair generated"}, {"error"}, ""},
      {"the generated EC public key read back", "", {}, {"error"},
       "openssl pkey -pubin -inform DER -in gen_ec.der -out gen_ec.pub",
       c.ecId.empty() ? std::function<std::string()>() : readEcPublicKey},
      {"the generated EC key signs",
       c.ecId.empty() ? "" : login + "-s -m ECDSA --signature-format openssl --id 52 -i hash.bin -o gen_ec_sig.der",
       {}, {"error"}, "openssl dgst -sha256 -verify gen_ec.pub -signature gen_ec_sig.der data.bin"},
  };
  for (const Row& row : rows) {
    if (row.args.empty() && !row.run) continue;
    SCOPED_TRACE(row.what);
    const std::string out = row.run ? row.run() : tool(row.args);
    for (const std::string& s : row.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& a : row.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
    if (!row.check.empty()) {
      EXPECT_EQ(sh("cd '" + h.dir + "' && " + row.check), 0) << row.check << "\n" << out;
    }
  }

  // Decryption of openssl's ciphertext, in one part.
  {
    SCOPED_TRACE("decryption of pkeyutl -encrypt output");
    const Bytes plain = {'s', 'e', 'c', 'r', 'e', 't'};
    ASSERT_TRUE(writeBytes(path("plain.bin"), plain));
    ASSERT_EQ(sh("cd '" + h.dir + "' && openssl pkeyutl -encrypt -pubin -inkey " + c.keyPub +
                 " -in plain.bin -out ct.bin"),
              0);
    setenv("HOME", h.dir.c_str(), 1);
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, pin), CKR_OK);
    const CK_OBJECT_HANDLE k = client.Find(CKO_PRIVATE_KEY, idBytes(c.keyId));
    ASSERT_NE(k, 0u);
    Bytes out;
    EXPECT_EQ(client.Decrypt(k, readBytes(path("ct.bin")), &out), CKR_OK);
    EXPECT_EQ(out, plain);
  }

  // p11tool lists the objects after login and signs with the key.
  {
    SCOPED_TRACE("p11tool");
    const std::string all = p11tool(pin, "--list-all --login");
    EXPECT_NE(all.find("Type: Private key"), std::string::npos) << all;
    EXPECT_NE(all.find("Type: X.509 Certificate"), std::string::npos) << all;
    const std::size_t idAt = all.find("ID: " + c.keyId);
    std::size_t urlAt = idAt == std::string::npos ? idAt : all.rfind("URL: ", idAt);
    ASSERT_NE(urlAt, std::string::npos) << all;
    const std::string url = all.substr(urlAt + 5, all.find('\n', urlAt) - urlAt - 5);
    // p11tool checks the signature against the key's own modulus; a
    // separate public key object, which these cards do not have for every
    // key, it looks for afterwards.
    const std::string test = p11tool(pin, "--test-sign --login '" + url + "'");
    EXPECT_NE(test.find("Signing using RSA-SHA256... ok"), std::string::npos) << test;
    EXPECT_NE(test.find("Verifying against private key parameters... ok"), std::string::npos) << test;
  }

  // The user PIN changed: the new one logs in, the old one no longer.
  {
    SCOPED_TRACE("change-pin");
    const std::string fresh = pin == "2468" ? "1357" : "2468";
    const std::string out = tool(login + "--change-pin --new-pin " + fresh);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::string ok = tool("--login --pin " + fresh + " -O");
    EXPECT_NE(ok.find("Private Key Object"), std::string::npos) << ok;
    const std::string bad = tool(login + "-O");
    EXPECT_NE(bad.find("CKR_PIN_INCORRECT"), std::string::npos) << bad;
  }
}

TEST_F(ToolCardsPcscd, SetcosCardRows)
{
  // The module reads this card's application without a system key (the
  // card's authentication key 3 is not the default one): the files of new
  // objects and generated keys get no rule for it.
  const CardKind c = {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  RunRows(c);
}

TEST_F(ToolCardsPcscd, CosmopolicCardRows)
{
  // The card's keys are RSA-1024 here; the RSA-2048 key has its own test.
  const CardKind c = {"CosmopolIC", Kind::Cosmopolic, {"cosmopolic-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  RunRows(c);
}

// openssl's RSA-2048 key imported into the CosmopolIC card through our
// PKCS#15 layer: the token shows it with its whole 256-byte modulus, its
// signature equals openssl's, and it decrypts openssl's ciphertext (a
// cryptogram the card takes in two chained parts). A key pair generated at
// 2048 bits reads back and its signature verifies.
TEST_F(ToolCardsPcscd, CosmopolicRsa2048Keys)
{
  const CardKind c = {"CosmopolIC", Kind::Cosmopolic, {"cosmopolic-blank"}, "0x10000018", "4711", 2048, "45",
                      "card.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  const Bytes data = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
  const Bytes hash = sha256(data);
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  ASSERT_TRUE(writeBytes(path("hash.bin"), hash));
  ASSERT_TRUE(writeBytes(path("di.bin"), digestInfo));
  const std::string login = "--login --pin " + std::string(c.userPin) + " ";

  const std::string signedOut = tool(login + "-s -m RSA-PKCS --id 45 -i di.bin -o sig.bin");
  EXPECT_EQ(signedOut.find("error"), std::string::npos) << signedOut;
  ASSERT_EQ(sh("cd '" + h.dir + "' && openssl pkeyutl -sign -inkey card.pem -pkeyopt digest:sha256 -in hash.bin "
               "-out ossl_sig.bin"),
            0);
  const Bytes ours = readBytes(path("sig.bin"));
  EXPECT_EQ(ours.size(), 256u);
  EXPECT_EQ(ours, readBytes(path("ossl_sig.bin")));

  const std::string gen = tool(login + "--keypairgen --key-type rsa:2048 --id 51 --label GenRsa");
  EXPECT_NE(gen.find("Key pair generated"), std::string::npos) << gen;
  const std::string read = tool("--read-object --type pubkey --id 51 -o gen_rsa.der");
  EXPECT_EQ(sh("cd '" + h.dir + "' && openssl pkey -pubin -inform DER -in gen_rsa.der -out gen_rsa.pub && "
               "openssl pkey -pubin -in gen_rsa.pub -text -noout | grep -q 'Public-Key: (2048 bit)'"),
            0)
      << read;
  const std::string genSigned = tool(login + "-s -m RSA-PKCS --id 51 -i di.bin -o gen_sig.bin");
  EXPECT_EQ(sh("cd '" + h.dir + "' && openssl pkeyutl -verify -pubin -inkey gen_rsa.pub -pkeyopt digest:sha256 "
               "-in hash.bin -sigfile gen_sig.bin"),
            0)
      << genSigned;

  const Bytes plain = {'s', 'e', 'c', 'r', 'e', 't'};
  ASSERT_TRUE(writeBytes(path("plain.bin"), plain));
  ASSERT_EQ(sh("cd '" + h.dir + "' && openssl pkeyutl -encrypt -pubin -inkey card.pub -in plain.bin -out ct.bin"), 0);
  setenv("HOME", h.dir.c_str(), 1);
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
  const CK_OBJECT_HANDLE k = client.Find(CKO_PRIVATE_KEY, idBytes(c.keyId));
  ASSERT_NE(k, 0u);
  Bytes out;
  EXPECT_EQ(client.Decrypt(k, readBytes(path("ct.bin")), &out), CKR_OK);
  EXPECT_EQ(out, plain);

  // The modulus the token shows is openssl's, all 256 bytes of it.
  Bytes modulus(512, 0);
  CK_ATTRIBUTE a = {CKA_MODULUS, modulus.data(), modulus.size()};
  ASSERT_EQ(client.f->C_GetAttributeValue(client.session, k, &a, 1), CKR_OK);
  modulus.resize(a.ulValueLen);
  Bytes expected;
  if (FILE* f = std::fopen(path("card.pub").c_str(), "r")) {
    EVP_PKEY* pub = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    BIGNUM* n = nullptr;
    if (pub != nullptr && EVP_PKEY_get_bn_param(pub, "n", &n) == 1) {
      expected.resize(static_cast<std::size_t>(BN_num_bytes(n)));
      BN_bn2bin(n, expected.data());
    }
    BN_free(n);
    EVP_PKEY_free(pub);
  }
  EXPECT_EQ(expected.size(), 256u);
  EXPECT_EQ(modulus, expected);
}

TEST_F(ToolCardsPcscd, IasCardRows)
{
  // Every row runs here: the certificates show before login and the keys
  // only after it, the key pairs generated on the card read back and verify,
  // and the card's RSA-2048 key decrypts openssl's ciphertext (two chained
  // commands under secure messaging) after the generations.
  const CardKind c = {"IAS-ECC", Kind::Ias, {"ias", "3"}, "0x10000010", "1234", 2048, "45", "ias_rsa.pub", "46",
                      "ias_consent.pub", "47", "ias_ec.pub"};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  RunRows(c);
  // The card saw the module's commands protected by secure messaging, and
  // the 256-byte cryptogram in a chain of PSO DECIPHER commands.
  std::ifstream in(path("ias_cmds.log"));
  std::string cla, ins, rest;
  int mutual = 0, protectedCommands = 0, chainedDecipher = 0;
  while (in >> cla >> ins && std::getline(in, rest)) {
    if (ins == "82") ++mutual;
    if ((std::stoul(cla, nullptr, 16) & 0x0C) == 0x0C) ++protectedCommands;
    if ((std::stoul(cla, nullptr, 16) & 0x10) != 0 && ins == "2A" && rest.rfind(" 80 86 ", 0) == 0) ++chainedDecipher;
  }
  EXPECT_GE(mutual, 1);
  EXPECT_GT(protectedCommands, 0);
  EXPECT_GE(chainedDecipher, 1);
}

// The IAS-ECC card's P-256 key as consumers use it: the private key carries
// its named curve and keeps its value on the card, an ECDSA signature is
// never empty, openssl's PKCS#11 engine makes a certificate request with the
// key that openssl verifies, and pkcs11-tool's test of the token finds no
// error.
TEST_F(ToolCardsPcscd, IasEcKeyServesTheEngineAndTheToolsTest)
{
  std::string engines = run("openssl version -e");
  const std::size_t quote = engines.find('"');
  engines = quote == std::string::npos ? std::string() : engines.substr(quote + 1, engines.find('"', quote + 1) - quote - 1);
  const std::string engine = engines + "/pkcs11.so";
  SUITE_NEED_PATH(engine.c_str(), "libengine-pkcs11-openssl");
  const CardKind c = {"IAS-ECC", Kind::Ias, {"ias", "3"}, "0x10000010", "1234", 2048, "45", "ias_rsa.pub", "46",
                      "ias_consent.pub", "47", "ias_ec.pub"};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  {
    SCOPED_TRACE("the private key object");
    setenv("HOME", h.dir.c_str(), 1);
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
    const CK_OBJECT_HANDLE key = client.Find(CKO_PRIVATE_KEY, idBytes(c.ecId));
    ASSERT_NE(key, 0u);
    Bytes params(64, 0);
    CK_ATTRIBUTE a{CKA_EC_PARAMS, params.data(), params.size()};
    ASSERT_EQ(client.f->C_GetAttributeValue(client.session, key, &a, 1), CKR_OK);
    params.resize(a.ulValueLen);
    EXPECT_EQ(params, (Bytes{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07})) << "prime256v1";
    EXPECT_EQ(client.Flag(key, CKA_SENSITIVE), CK_TRUE);
    EXPECT_EQ(client.Flag(key, CKA_EXTRACTABLE), CK_FALSE);
    // ECDSA over a SHA-256 hash: the length asked first (room enough), then
    // r and s.
    CK_MECHANISM m = {CKM_ECDSA, nullptr, 0};
    Bytes hash = sha256({'e', 'c'});
    ASSERT_EQ(client.f->C_SignInit(client.session, &m, key), CKR_OK);
    CK_ULONG n = 0;
    ASSERT_EQ(client.f->C_Sign(client.session, hash.data(), hash.size(), nullptr, &n), CKR_OK);
    EXPECT_GE(n, 64u);
    Bytes sig(n, 0);
    n = sig.size();
    ASSERT_EQ(client.f->C_Sign(client.session, hash.data(), hash.size(), sig.data(), &n), CKR_OK);
    EXPECT_EQ(n, 64u);
    sig.resize(n);
    EXPECT_NE(sig, Bytes(n, 0));
  }
  {
    SCOPED_TRACE("a certificate request through the engine");
    std::ofstream(path("engine.cnf")) << "openssl_conf = openssl_init\n[openssl_init]\nengines = engine_section\n"
                                      << "[engine_section]\npkcs11 = pkcs11_section\n[pkcs11_section]\n"
                                      << "engine_id = pkcs11\ndynamic_path = " << engine << "\nMODULE_PATH = "
                                      << KARVENP11_PATH << "\ninit = 0\n";
    const std::string out =
        run("env OPENSSL_CONF=engine.cnf openssl req -new -engine pkcs11 -keyform engine -key "
            "'pkcs11:id=%" + c.ecId + ";type=private;pin-value=" + c.userPin + "' -subj /CN=EcCard -out ec.csr");
    EXPECT_EQ(sh("cd '" + h.dir + "' && openssl req -in ec.csr -verify -noout"), 0) << out;
    // The request carries the card's key.
    EXPECT_EQ(sh("cd '" + h.dir + "' && openssl req -in ec.csr -pubkey -noout | openssl pkey -pubin -outform DER "
                 "-out csr_pub.der && openssl pkey -pubin -in " + c.ecPub + " -outform DER -out card_pub.der && "
                 "cmp csr_pub.der card_pub.der"),
              0)
        << out;
  }
  {
    SCOPED_TRACE("pkcs11-tool --test");
    const std::string out = tool("--test --login --pin " + std::string(c.userPin));
    EXPECT_NE(out.find("No errors"), std::string::npos) << out;
  }
}

// The qualified part of the SetCOS 4.4.1 card (the SigG directory with its
// key file EFD5, certificate file C000 and root key file B000): the
// qualified key is marked, does not decrypt, and can be neither changed nor
// destroyed; the first certificate written for it goes into C000.
TEST_F(ToolCardsPcscd, SetcosQualifiedPartRows)
{
  const CardKind c = {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c, true));
  ASSERT_EQ(sh("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=First -days 2 -keyout '" + path("q1.pem") +
               "' -outform DER -out '" + path("q1.der") + "'"),
            0);
  const Bytes qid = {personalised::kQualifiedKeyId};
  setenv("HOME", h.dir.c_str(), 1);
  {
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
    const CK_OBJECT_HANDLE q = client.Find(CKO_PRIVATE_KEY, qid);
    ASSERT_NE(q, 0u);
    const CK_OBJECT_HANDLE ordinary = client.Find(CKO_PRIVATE_KEY, idBytes(c.keyId));
    ASSERT_NE(ordinary, 0u);
    EXPECT_EQ(client.Flag(q, CKA_KARVEN_QUALIFIED_OBJECT), CK_TRUE);
    EXPECT_EQ(client.Flag(ordinary, CKA_KARVEN_QUALIFIED_OBJECT), CK_FALSE);

    struct Row {
      const char* what;
      std::function<CK_RV()> call;
      bool refused;  // the call must fail (else: succeed)
      CK_RV rv;      // the failure, when it must be this one (0: any)
    };
    CK_MECHANISM rsa = {CKM_RSA_PKCS, nullptr, 0};
    char label[] = "Renamed";
    CK_ATTRIBUTE rename = {CKA_LABEL, label, sizeof label - 1};
    const Row rows[] = {
        {"the qualified key does not decrypt", [&] { return client.f->C_DecryptInit(client.session, &rsa, q); },
         true, 0},
        {"the qualified key is not changed",
         [&] { return client.f->C_SetAttributeValue(client.session, q, &rename, 1); }, true,
         CKR_TOKEN_WRITE_PROTECTED},
        {"the qualified key is not destroyed", [&] { return client.f->C_DestroyObject(client.session, q); }, true,
         CKR_TOKEN_WRITE_PROTECTED},
        {"an ordinary key is changed",
         [&] { return client.f->C_SetAttributeValue(client.session, ordinary, &rename, 1); }, false, 0},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      const CK_RV rv = row.call();
      if (!row.refused) {
        EXPECT_EQ(rv, CKR_OK);
      } else if (row.rv != 0) {
        EXPECT_EQ(rv, row.rv);
      } else {
        EXPECT_NE(rv, CKR_OK);
      }
    }
    EXPECT_NE(client.Find(CKO_PRIVATE_KEY, qid), 0u) << "the qualified key is gone";
  }

  // Certificates for the qualified key, written by pkcs11-tool.
  const std::string login = "--login --pin " + std::string(c.userPin) + " ";
  const std::string first = tool(login + "--write-object q1.der --type cert --id 46 --label First");
  EXPECT_EQ(first.find("error"), std::string::npos) << first;
  const Bytes q1 = readBytes(path("q1.der"));
  Bytes inC000 = personalised::readCardFile(smoke::kReader, {0x3F00, 0xDF01, 0xC000}, 2048);
  ASSERT_GE(inC000.size(), q1.size());
  EXPECT_TRUE(std::equal(q1.begin(), q1.end(), inC000.begin())) << "the first certificate is not in C000";
  // The token reads it back from there as written.
  const std::string out = tool("--read-object --type cert --label First -o read.der");
  EXPECT_EQ(readBytes(path("read.der")), q1) << out;
}

// The second certificate for the qualified key is an ordinary object in a
// file of its own, and C000 keeps the first.
TEST_F(ToolCardsPcscd, SetcosSecondQualifiedCertificateIsOrdinary)
{
  const CardKind c = {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c, true));
  for (const char* name : {"q1", "q2"})
    ASSERT_EQ(sh("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=" + std::string(name) + " -days 2 -keyout '" +
                 path(std::string(name) + ".pem") + "' -outform DER -out '" + path(std::string(name) + ".der") + "'"),
              0);
  const std::string login = "--login --pin " + std::string(c.userPin) + " ";
  const std::string first = tool(login + "--write-object q1.der --type cert --id 46 --label First");
  ASSERT_EQ(first.find("error"), std::string::npos) << first;
  const Bytes q1 = readBytes(path("q1.der"));
  Bytes inC000;
  const std::string second = tool(login + "--write-object q2.der --type cert --id 46 --label Second");
  EXPECT_EQ(second.find("error"), std::string::npos) << second;
  inC000 = personalised::readCardFile(smoke::kReader, {0x3F00, 0xDF01, 0xC000}, 2048);
  ASSERT_GE(inC000.size(), q1.size());
  EXPECT_TRUE(std::equal(q1.begin(), q1.end(), inC000.begin())) << "C000 was written again";
  const std::string listed = tool(login + "-O");
  EXPECT_NE(listed.find("label:      First"), std::string::npos) << listed;
  EXPECT_NE(listed.find("label:      Second"), std::string::npos) << listed;
  // Both read back as written.
  for (const char* name : {"First", "Second"}) {
    SCOPED_TRACE(name);
    std::remove(path("read.der").c_str());
    const std::string out = tool(std::string("--read-object --type cert --label ") + name + " -o read.der");
    EXPECT_EQ(readBytes(path("read.der")), readBytes(path(std::string(name) == "First" ? "q1.der" : "q2.der")))
        << out;
  }
}

// The qualified PIN of the CosmopolIC card (named so by its label) and the
// key that needs the user's consent under it, the qualified key: the key is
// marked and always asks for the PIN, and the PIN is forgotten after every
// signature with it.
TEST_F(ToolCardsPcscd, CosmopolicQualifiedPinRows)
{
  const CardKind c = {"CosmopolIC", Kind::Cosmopolic, {"cosmopolic-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  ASSERT_NO_FATAL_FAILURE(Personalise(c, true));
  const Bytes data = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
  Bytes digestInfo = kSha256DigestInfo;
  const Bytes hash = sha256(data);
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  setenv("HOME", h.dir.c_str(), 1);
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
  const CK_OBJECT_HANDLE q = client.Find(CKO_PRIVATE_KEY, idBytes(c.keyId));
  ASSERT_NE(q, 0u);
  EXPECT_EQ(client.Flag(q, CKA_KARVEN_QUALIFIED_OBJECT), CK_TRUE);
  EXPECT_EQ(client.Flag(q, CKA_ALWAYS_AUTHENTICATE), CK_TRUE);
  const CK_OBJECT_HANDLE cert = client.Find(CKO_CERTIFICATE, idBytes(c.keyId));
  ASSERT_NE(cert, 0u);
  EXPECT_EQ(client.Flag(cert, CKA_KARVEN_QUALIFIED_OBJECT), CK_TRUE);

  // A signature with the context-specific login, then one without it.
  CK_MECHANISM rsa = {CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(client.f->C_SignInit(client.session, &rsa, q), CKR_OK);
  ASSERT_EQ(client.Login(CKU_CONTEXT_SPECIFIC, c.userPin), CKR_OK);
  unsigned char sig[512];
  CK_ULONG n = sizeof sig;
  EXPECT_EQ(client.f->C_Sign(client.session, digestInfo.data(), digestInfo.size(), sig, &n), CKR_OK);
  EXPECT_EQ(n, 128u);
  EXPECT_NE(client.Sign(q, digestInfo), CKR_OK) << "the qualified PIN was kept after the signature";
}

// The module's vendor PIN and token-data functions on a client's session,
// and the handles of the token's user and administrator PINs.
struct VendorPins {
  explicit VendorPins(Client& c) : client(c)
  {
    auto fn = [&](auto& f, const char* name) { f = reinterpret_cast<std::decay_t<decltype(f)>>(dlsym(c.lib, name)); };
    fn(getPinList, "KARVEN_PKCS11_GetPinList");
    fn(getPinInfo, "KARVEN_PKCS11_GetPinInfo");
    fn(getPinStatus, "KARVEN_PKCS11_GetPinStatus");
    fn(unblockPin, "KARVEN_PKCS11_UnblockPin");
    fn(initPin, "KARVEN_PKCS11_InitPin");
    fn(getData, "KARVEN_PKCS11_GetTokenData");
    fn(setData, "KARVEN_PKCS11_SetTokenData");
  }
  bool Bound() const
  {
    return getPinList && getPinInfo && getPinStatus && unblockPin && initPin && getData && setData;
  }
  static CK_UTF8CHAR* Text(const char* s) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(s)); }
  // The listed PINs: exactly a user and an administrator PIN; the user PIN
  // must say it can be unblocked.
  void ReadPins()
  {
    user = admin = 0;
    CK_ULONG handles[8];
    CK_ULONG n = 8;
    ASSERT_EQ(getPinList(client.session, handles, &n), CKR_OK);
    ASSERT_EQ(n, 2u);
    for (CK_ULONG i = 0; i < n; ++i) {
      CK_KARVEN_PIN_INFO info;
      std::memset(&info, 0, sizeof info);
      info.ulStructSize = sizeof info;
      ASSERT_EQ(getPinInfo(client.session, handles[i], &info), CKR_OK);
      if (info.userType == CKU_USER) {
        user = handles[i];
        EXPECT_NE(info.flags & CKF_KARVEN_PIN_CAN_BE_UNBLOCKED, 0u) << std::hex << info.flags;
      } else if (info.userType == CKU_SO) {
        admin = handles[i];
        EXPECT_EQ(info.flags & CKF_KARVEN_PIN_IS_SO_PIN, CKF_KARVEN_PIN_IS_SO_PIN) << std::hex << info.flags;
      }
    }
    ASSERT_NE(user, 0u);
    ASSERT_NE(admin, 0u);
  }
  long UserStatus()
  {
    CK_ULONG st = 99;
    EXPECT_EQ(getPinStatus(client.session, user, &st), CKR_OK);
    return static_cast<long>(st);
  }
  int NotActivated()
  {
    CK_BYTE b = 0xFF;
    CK_ULONG n = 1;
    EXPECT_EQ(getData(client.session, CKA_KARVEN_NOT_ACTIVATED, &b, &n), CKR_OK);
    return static_cast<int>(b);
  }
  // A new session on the first slot, after another process or the module
  // itself reset the card.
  void Reopen()
  {
    client.f->C_CloseSession(client.session);
    CK_SLOT_ID slot = 0;
    CK_ULONG slots = 1;
    ASSERT_EQ(client.f->C_GetSlotList(CK_TRUE, &slot, &slots), CKR_OK);
    ASSERT_EQ(client.f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &client.session),
              CKR_OK);
  }

  Client& client;
  CK_RV (*getPinList)(CK_SESSION_HANDLE, CK_ULONG*, CK_ULONG*) = nullptr;
  CK_RV (*getPinInfo)(CK_SESSION_HANDLE, CK_ULONG, CK_KARVEN_PIN_INFO*) = nullptr;
  CK_RV (*getPinStatus)(CK_SESSION_HANDLE, CK_ULONG, CK_ULONG*) = nullptr;
  CK_RV (*unblockPin)(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG) = nullptr;
  CK_RV (*initPin)(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*,
                   CK_ULONG) = nullptr;
  CK_RV (*getData)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG*) = nullptr;
  CK_RV (*setData)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG) = nullptr;
  CK_ULONG user = 0, admin = 0;
};

// The IAS-ECC card of the table, its PIN directory naming the PUK as well.
// The vendor PIN functions of the module on the IAS-ECC card whose PIN
// directory names the PUK (reference 2) as the user PIN's unblocking PIN and
// as the administrator PIN. The card resets a PIN only after the PUK was
// verified: the module verifies it, resets the counter with the new PIN and
// lets the card forget the PUK again; a wrong PUK leaves the PIN blocked.
// The administrator sets a new user PIN. pkcs11-tool, a process of its own,
// logs in with each new PIN.
TEST_F(ToolCardsPcscd, IasPukUnblocksAndSetsTheUserPin)
{
  iasPuk = true;
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  VendorPins v(client);
  ASSERT_TRUE(v.Bound());
  // The user PIN and the administrator PIN are listed, the PUK is not.
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());

  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Login(CKU_USER, "0000"), CKR_PIN_INCORRECT);
  EXPECT_EQ(v.UserStatus(), CKS_KARVEN_PIN_BLOCKED);
  EXPECT_EQ(client.Login(CKU_USER, "1234"), CKR_PIN_LOCKED);

  // A wrong PUK: refused, the PIN stays blocked.
  EXPECT_EQ(v.unblockPin(client.session, v.user, v.Text("87654321"), 8, v.Text("5678"), 4), CKR_PIN_INCORRECT);
  EXPECT_EQ(v.UserStatus(), CKS_KARVEN_PIN_BLOCKED);
  // The card's PIN commands of one call (VERIFY and RESET RETRY COUNTER, as
  // "INS P1 P2": under secure messaging the data lengths differ), from its
  // command log.
  std::size_t logged = readBytes(path("ias_cmds.log")).size();
  auto pinCommands = [&] {
    const Bytes all = readBytes(path("ias_cmds.log"));
    std::istringstream in(std::string(all.begin() + static_cast<long>(std::min(logged, all.size())), all.end()));
    logged = all.size();
    std::vector<std::string> seen;
    std::string cla, ins, p1, p2, rest;
    while (in >> cla >> ins >> p1 >> p2 && std::getline(in, rest))
      if (ins == "20" || ins == "2C") seen.push_back(ins + " " + p1 + " " + p2);
    return seen;
  };
  ASSERT_EQ(v.unblockPin(client.session, v.user, v.Text("12345678"), 8, v.Text("5678"), 4), CKR_OK);
  // The PUK verified, the counter reset with the new PIN, the PUK forgotten.
  const std::vector<std::string> resetWithPuk = {"20 00 02", "2C 02 01", "2C FF 02"};
  EXPECT_EQ(pinCommands(), resetWithPuk);
  EXPECT_EQ(v.UserStatus(), 3);
  std::string out = tool("--login --pin 5678 -O");
  EXPECT_NE(out.find("Private Key Object"), std::string::npos) << out;
  out = tool("--login --pin 1234 -O");
  EXPECT_NE(out.find("CKR_PIN_INCORRECT"), std::string::npos) << out;

  // The other process reset the card. The administrator (the PUK) sets the
  // user PIN.
  ASSERT_NO_FATAL_FAILURE(v.Reopen());
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());
  EXPECT_EQ(client.Login(CKU_SO, "87654321"), CKR_PIN_INCORRECT);
  ASSERT_EQ(client.Login(CKU_SO, "12345678"), CKR_OK);
  EXPECT_EQ(v.initPin(client.session, v.user, nullptr, 0, v.Text("4321"), 4, nullptr, 0), CKR_OK);
  EXPECT_EQ(client.f->C_Logout(client.session), CKR_OK);
  out = tool("--login --pin 4321 -O");
  EXPECT_NE(out.find("Private Key Object"), std::string::npos) << out;
}

// The IAS-ECC card in transport state with the same PIN directory: its files
// open to the personalisation agent only. After the agent's login the
// module lists the application's user and administrator PINs; the
// administrator PIN gets its first value and the card is activated through
// the token data.
TEST_F(ToolCardsPcscd, IasTransportCardActivates)
{
  CardKind c = kIasWithPuk;
  c.sim = {"ias", "4"};
  iasPuk = true;
  ASSERT_NO_FATAL_FAILURE(Personalise(c, false, "Slot 0"));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  VendorPins v(client);
  ASSERT_TRUE(v.Bound());
  EXPECT_EQ(v.NotActivated(), 1);

  ASSERT_EQ(client.Login(CKU_KARVEN_PERSONALIZATION_AGENT, "QEFCQ0RFRkdISUpLTE1OTw=="), CKR_OK);
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());
  ASSERT_EQ(v.initPin(client.session, v.admin, nullptr, 0, v.Text("24681357"), 8, nullptr, 0), CKR_OK);
  CK_BYTE zero = 0;
  ASSERT_EQ(v.setData(client.session, CKA_KARVEN_NOT_ACTIVATED, &zero, 1), CKR_OK);
  EXPECT_EQ(v.NotActivated(), 0);

  // In a new session too; pkcs11-tool sees the user PIN initialised. The
  // transport state is over: the agent's key no longer logs in, though the
  // secured card manager would still take it.
  ASSERT_NO_FATAL_FAILURE(v.Reopen());
  EXPECT_EQ(v.NotActivated(), 0);
  EXPECT_EQ(client.Login(CKU_KARVEN_PERSONALIZATION_AGENT, "QEFCQ0RFRkdISUpLTE1OTw=="), CKR_USER_TYPE_INVALID);
  CK_SESSION_INFO session;
  ASSERT_EQ(client.f->C_GetSessionInfo(client.session, &session), CKR_OK);
  EXPECT_EQ(session.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
  const std::string out = tool("-L");
  EXPECT_NE(out.find("PIN initialized"), std::string::npos) << out;
}

// The activation programs' sequence in one process: the agent activates the
// card, which resets it; in the same session the administrator logs in with
// the PIN just set and gives the user a PIN, and the user logs in with it.
// The module reloaded in the process shows the token again at once, and
// pkcs11-tool logs in with the new PIN.
TEST_F(ToolCardsPcscd, IasActivatedCardTakesItsPinsInTheSameProcess)
{
  CardKind c = kIasWithPuk;
  c.sim = {"ias", "4"};
  iasPuk = true;
  ASSERT_NO_FATAL_FAILURE(Personalise(c, false, "Slot 0"));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  VendorPins v(client);
  ASSERT_TRUE(v.Bound());
  ASSERT_EQ(client.Login(CKU_KARVEN_PERSONALIZATION_AGENT, "QEFCQ0RFRkdISUpLTE1OTw=="), CKR_OK);
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());
  ASSERT_EQ(v.initPin(client.session, v.admin, nullptr, 0, v.Text("24681357"), 8, nullptr, 0), CKR_OK);
  CK_BYTE zero = 0;
  ASSERT_EQ(v.setData(client.session, CKA_KARVEN_NOT_ACTIVATED, &zero, 1), CKR_OK);
  // The agent's session ended with the activation, and the session says so.
  CK_SESSION_INFO session;
  ASSERT_EQ(client.f->C_GetSessionInfo(client.session, &session), CKR_OK);
  EXPECT_EQ(session.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
  EXPECT_EQ(client.Login(CKU_KARVEN_PERSONALIZATION_AGENT, "QEFCQ0RFRkdISUpLTE1OTw=="), CKR_USER_TYPE_INVALID);

  // The reset card's PIN list reads again; the administrator's wrong PIN is
  // the card's refusal, the right one opens it.
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());
  EXPECT_EQ(client.Login(CKU_SO, "13572468"), CKR_PIN_INCORRECT);
  ASSERT_EQ(client.Login(CKU_SO, "24681357"), CKR_OK);
  ASSERT_EQ(client.f->C_InitPIN(client.session, v.Text("5678"), 4), CKR_OK);
  EXPECT_EQ(client.f->C_Logout(client.session), CKR_OK);
  EXPECT_EQ(client.Login(CKU_USER, "1234"), CKR_PIN_INCORRECT);
  ASSERT_EQ(client.Login(CKU_USER, "5678"), CKR_OK);
  EXPECT_EQ(v.NotActivated(), 0);
  EXPECT_EQ(client.f->C_Logout(client.session), CKR_OK);

  // The module reloaded in this process: the token is there within a few
  // seconds, its user PIN initialised.
  ASSERT_EQ(client.f->C_Finalize(nullptr), CKR_OK);
  ASSERT_EQ(client.f->C_Initialize(nullptr), CKR_OK);
  CK_TOKEN_INFO info;
  CK_RV rv = CKR_TOKEN_NOT_PRESENT;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    CK_SLOT_ID slot = 0;
    CK_ULONG n = 1;
    std::memset(&info, 0, sizeof info);
    rv = client.f->C_GetSlotList(CK_TRUE, &slot, &n);
    if (rv == CKR_OK) rv = n == 1 ? client.f->C_GetTokenInfo(slot, &info) : CKR_TOKEN_NOT_PRESENT;
    if (rv != CKR_OK) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (rv != CKR_OK && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(rv, CKR_OK);
  EXPECT_NE(info.flags & CKF_USER_PIN_INITIALIZED, 0u) << std::hex << info.flags;
  client.f->C_Finalize(nullptr);
  client.f = nullptr;

  const std::string out = tool("--login --pin 5678 -O");
  EXPECT_NE(out.find("Private Key Object"), std::string::npos) << out;
}

// The components of a public key of openssl (DER SubjectPublicKeyInfo):
// modulus and public exponent, or the P-256 point as a DER OCTET STRING.
struct PublicParts {
  Bytes modulus, exponent, point;
};
PublicParts publicParts(const Bytes& spki)
{
  PublicParts out;
  const unsigned char* p = spki.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
  if (key == nullptr) return out;
  auto bn = [&](const char* name) {
    Bytes v;
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &n) == 1) {
      v.resize(static_cast<std::size_t>(BN_num_bytes(n)));
      BN_bn2bin(n, v.data());
    }
    BN_free(n);
    return v;
  };
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
    out.modulus = bn("n");
    out.exponent = bn("e");
  } else {
    unsigned char point[133];
    std::size_t n = 0;
    if (EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point, sizeof point, &n) == 1)
      out.point = personalised::tlv(0x04, Bytes(point, point + n));
  }
  EVP_PKEY_free(key);
  return out;
}

// Each key of the IAS-ECC card has its public-key object, found by the key's
// CKA_ID, before login as well: the RSA-2048 key and the P-256 key with a
// certificate, the RSA-1024 consent key without one (its public key comes
// from the card). The public values equal the card's keys as openssl reads
// them, and the private keys' own public values too; every private key is
// sensitive and never extractable, whatever its kind. The module verifies
// RSA signatures with the public key objects. pkcs11-tool's test of the
// token signs with every RSA key and verifies, and p11tool's signing test
// checks against the public key object.
TEST_F(ToolCardsPcscd, IasPublicKeyObjectsAndKeyFlags)
{
  const CardKind c = {"IAS-ECC", Kind::Ias, {"ias", "3"}, "0x10000010", "1234", 2048, "45", "ias_rsa.pub", "46",
                      "ias_consent.pub", "47", "ias_ec.pub"};
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  struct KeyCase {
    const char* what;
    unsigned char reference;  // the card's key
    std::string id;
    CK_KEY_TYPE type;
    CK_BBOOL encrypt;  // the public key encrypts (its private key decrypts)
  };
  const KeyCase cases[] = {
      {"RSA with a certificate", cardsim::IasCard::kRsa2048, c.keyId, CKK_RSA, CK_TRUE},
      {"RSA without a certificate", cardsim::IasCard::kRsa1024, c.consentId, CKK_RSA, CK_FALSE},
      {"EC with a certificate", cardsim::IasCard::kEcP256, c.ecId, CKK_EC, CK_FALSE},
  };
  const Bytes p256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  setenv("HOME", h.dir.c_str(), 1);
  {
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    auto bytes = [&](CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type) {
      Bytes v(1024, 0);
      CK_ATTRIBUTE a = {type, v.data(), v.size()};
      const CK_RV rv = client.f->C_GetAttributeValue(client.session, o, &a, 1);
      v.resize(rv == CKR_OK && a.ulValueLen <= v.size() ? a.ulValueLen : 0);
      return v;
    };
    auto ulong = [&](CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type) {
      CK_ULONG v = ~0UL;
      CK_ATTRIBUTE a = {type, &v, sizeof v};
      return client.f->C_GetAttributeValue(client.session, o, &a, 1) == CKR_OK ? v : ~0UL;
    };
    for (const bool loggedIn : {false, true}) {
      if (loggedIn) ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
      for (const KeyCase& k : cases) {
        SCOPED_TRACE(std::string(k.what) + (loggedIn ? ", logged in" : ", before login"));
        const Bytes id = idBytes(k.id);
        const PublicParts card = publicParts(cardsim::IasCard::PublicKeyDer(k.reference));
        ASSERT_TRUE(!card.modulus.empty() || !card.point.empty());
        EXPECT_EQ(client.Count(CKO_PUBLIC_KEY, id), 1u);
        const CK_OBJECT_HANDLE pub = client.Find(CKO_PUBLIC_KEY, id);
        ASSERT_NE(pub, 0u);
        EXPECT_EQ(ulong(pub, CKA_CLASS), CKO_PUBLIC_KEY);
        EXPECT_EQ(ulong(pub, CKA_KEY_TYPE), k.type);
        EXPECT_EQ(bytes(pub, CKA_ID), id);
        EXPECT_EQ(client.Flag(pub, CKA_TOKEN), CK_TRUE);
        EXPECT_EQ(client.Flag(pub, CKA_PRIVATE), CK_FALSE);
        EXPECT_EQ(client.Flag(pub, CKA_VERIFY), CK_TRUE);
        EXPECT_EQ(client.Flag(pub, CKA_ENCRYPT), k.encrypt);
        if (k.type == CKK_RSA) {
          EXPECT_EQ(bytes(pub, CKA_MODULUS), card.modulus);
          EXPECT_EQ(bytes(pub, CKA_PUBLIC_EXPONENT), card.exponent);
          EXPECT_EQ(ulong(pub, CKA_MODULUS_BITS), card.modulus.size() * 8);
        } else {
          EXPECT_EQ(bytes(pub, CKA_EC_PARAMS), p256);
          EXPECT_EQ(bytes(pub, CKA_EC_POINT), card.point);
        }
        // The private key, once visible, links to it and shows the same values.
        const CK_OBJECT_HANDLE priv = client.Find(CKO_PRIVATE_KEY, id);
        if (!loggedIn) {
          EXPECT_EQ(priv, 0u);
          continue;
        }
        ASSERT_NE(priv, 0u);
        EXPECT_NE(priv, pub);
        EXPECT_EQ(ulong(priv, CKA_KEY_TYPE), k.type);
        if (k.type == CKK_RSA) {
          EXPECT_EQ(bytes(priv, CKA_MODULUS), card.modulus);
          EXPECT_EQ(bytes(priv, CKA_PUBLIC_EXPONENT), card.exponent);
        } else {
          EXPECT_EQ(bytes(priv, CKA_EC_PARAMS), p256);
        }
        const std::pair<CK_ATTRIBUTE_TYPE, CK_BBOOL> flags[] = {{CKA_SENSITIVE, CK_TRUE},
                                                                 {CKA_ALWAYS_SENSITIVE, CK_TRUE},
                                                                 {CKA_NEVER_EXTRACTABLE, CK_TRUE},
                                                                 {CKA_EXTRACTABLE, CK_FALSE}};
        for (const auto& f : flags) EXPECT_EQ(client.Flag(priv, f.first), f.second) << "attribute 0x" << std::hex << f.first;
      }
    }
    // Verification with the public key objects, against signatures of the
    // card and of openssl with the card's key; multi-part calls, which the
    // module does not offer, end their operation.
    {
      const CK_OBJECT_HANDLE priv = client.Find(CKO_PRIVATE_KEY, idBytes(c.keyId));
      const CK_OBJECT_HANDLE pub = client.Find(CKO_PUBLIC_KEY, idBytes(c.keyId));
      const CK_OBJECT_HANDLE ecPub = client.Find(CKO_PUBLIC_KEY, idBytes(c.ecId));
      ASSERT_NE(priv, 0u);
      ASSERT_NE(pub, 0u);
      Bytes digestInfo = kSha256DigestInfo;
      const Bytes hash = sha256({'v', 'e', 'r', 'i', 'f', 'y'});
      digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
      CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
      Bytes cardSig(256, 0);
      CK_ULONG n = cardSig.size();
      ASSERT_EQ(client.f->C_SignInit(client.session, &pkcs, priv), CKR_OK);
      ASSERT_EQ(client.f->C_Sign(client.session, digestInfo.data(), digestInfo.size(), cardSig.data(), &n), CKR_OK);
      cardSig.resize(n);
      Bytes opensslSig(256, 0);
      {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(cardsim::IasCard::Key(cardsim::IasCard::kRsa2048), nullptr);
        std::size_t len = opensslSig.size();
        ASSERT_TRUE(ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
                    EVP_PKEY_sign(ctx, opensslSig.data(), &len, hash.data(), hash.size()) == 1);
        EVP_PKEY_CTX_free(ctx);
        opensslSig.resize(len);
      }
      Bytes flipped = opensslSig;
      flipped[100] ^= 0x01;
      const Bytes other = [&] {
        Bytes d = digestInfo;
        d.back() ^= 0x80;
        return d;
      }();
      auto verify = [&](CK_MECHANISM* m, CK_OBJECT_HANDLE key, const Bytes& data, const Bytes& sig) {
        const CK_RV rv = client.f->C_VerifyInit(client.session, m, key);
        if (rv != CKR_OK) return rv;
        return client.f->C_Verify(client.session, const_cast<unsigned char*>(data.data()), data.size(),
                                  const_cast<unsigned char*>(sig.data()), sig.size());
      };
      CK_MECHANISM raw = {CKM_RSA_X_509, nullptr, 0};
      CK_MECHANISM sha256Pkcs = {CKM_SHA256_RSA_PKCS, nullptr, 0};
      // The raw block of openssl's signature: 00 01 FF .. 00 DigestInfo.
      Bytes block(256, 0xFF);
      block[0] = 0x00;
      block[1] = 0x01;
      block[256 - digestInfo.size() - 1] = 0x00;
      std::copy(digestInfo.begin(), digestInfo.end(), block.end() - static_cast<long>(digestInfo.size()));
      struct Row {
        const char* what;
        std::function<CK_RV()> call;
        CK_RV rv;
      };
      const Row rows[] = {
          {"the card's signature", [&] { return verify(&pkcs, pub, digestInfo, cardSig); }, CKR_OK},
          {"openssl's signature", [&] { return verify(&pkcs, pub, digestInfo, opensslSig); }, CKR_OK},
          {"openssl's signature as a raw block", [&] { return verify(&raw, pub, block, opensslSig); }, CKR_OK},
          {"a changed signature", [&] { return verify(&pkcs, pub, digestInfo, flipped); }, CKR_SIGNATURE_INVALID},
          {"other data", [&] { return verify(&pkcs, pub, other, opensslSig); }, CKR_SIGNATURE_INVALID},
          {"a short signature",
           [&] { return verify(&pkcs, pub, digestInfo, Bytes(cardSig.begin() + 1, cardSig.end())); },
           CKR_SIGNATURE_LEN_RANGE},
          {"after a failed C_Verify the operation is over",
           [&] {
             return client.f->C_Verify(client.session, digestInfo.data(), digestInfo.size(), cardSig.data(),
                                       cardSig.size());
           },
           CKR_OPERATION_NOT_INITIALIZED},
          {"the private key does not verify", [&] { return client.f->C_VerifyInit(client.session, &pkcs, priv); },
           CKR_KEY_TYPE_INCONSISTENT},
          {"the EC public key does not verify RSA",
           [&] { return client.f->C_VerifyInit(client.session, &pkcs, ecPub); }, CKR_KEY_TYPE_INCONSISTENT},
          {"hashing mechanisms are not offered",
           [&] { return client.f->C_VerifyInit(client.session, &sha256Pkcs, pub); }, CKR_MECHANISM_INVALID},
          {"C_SignUpdate is refused", [&] {
             const CK_RV rv = client.f->C_SignInit(client.session, &pkcs, priv);
             return rv != CKR_OK ? rv : client.f->C_SignUpdate(client.session, digestInfo.data(), digestInfo.size());
           }, CKR_FUNCTION_NOT_SUPPORTED},
          {"and ended the signature", [&] { return client.f->C_SignInit(client.session, &pkcs, priv); }, CKR_OK},
          {"which signs in one part", [&] {
             Bytes sig(256, 0);
             CK_ULONG len = sig.size();
             return client.f->C_Sign(client.session, digestInfo.data(), digestInfo.size(), sig.data(), &len);
           }, CKR_OK},
          {"C_DecryptUpdate is refused", [&] {
             const CK_RV rv = client.f->C_DecryptInit(client.session, &pkcs, priv);
             Bytes out(256, 0);
             CK_ULONG len = out.size();
             return rv != CKR_OK ? rv
                                 : client.f->C_DecryptUpdate(client.session, cardSig.data(), cardSig.size(), out.data(),
                                                             &len);
           }, CKR_FUNCTION_NOT_SUPPORTED},
          {"and ended the decryption", [&] {
             const CK_RV rv = client.f->C_DecryptInit(client.session, &pkcs, priv);
             // Ended again by a refused final part.
             CK_ULONG len = 0;
             if (rv == CKR_OK && client.f->C_DecryptFinal(client.session, nullptr, &len) != CKR_FUNCTION_NOT_SUPPORTED)
               return CKR_GENERAL_ERROR;
             return rv;
           }, CKR_OK},
          {"C_VerifyUpdate is refused", [&] {
             const CK_RV rv = client.f->C_VerifyInit(client.session, &pkcs, pub);
             return rv != CKR_OK ? rv : client.f->C_VerifyUpdate(client.session, digestInfo.data(), digestInfo.size());
           }, CKR_FUNCTION_NOT_SUPPORTED},
          {"and ended the verification", [&] { return verify(&pkcs, pub, digestInfo, cardSig); }, CKR_OK},
      };
      for (const Row& row : rows) EXPECT_EQ(row.call(), row.rv) << row.what;
    }

    // The public key objects are the card's: not to be changed or destroyed.
    const CK_OBJECT_HANDLE pub = client.Find(CKO_PUBLIC_KEY, idBytes(c.consentId));
    char label[] = "Renamed";
    CK_ATTRIBUTE rename = {CKA_LABEL, label, sizeof label - 1};
    EXPECT_NE(client.f->C_SetAttributeValue(client.session, pub, &rename, 1), CKR_OK);
    EXPECT_NE(client.f->C_DestroyObject(client.session, pub), CKR_OK);
    EXPECT_EQ(client.Count(CKO_PUBLIC_KEY, idBytes(c.consentId)), 1u);
  }

  // pkcs11-tool's test: it finds the public key of every RSA key, signs
  // with both and verifies in the token and against the public key object's
  // values, and decrypts with the key that decrypts. What it skips is the
  // P-256 key (it tests RSA keys only) and the decryption with the key that
  // only signs.
  {
    SCOPED_TRACE("pkcs11-tool --test");
    const std::string out = tool("--test --login --pin " + std::string(c.userPin));
    EXPECT_NE(out.find("No errors"), std::string::npos) << out;
    auto section = [&](const char* from, const char* to) {
      const std::size_t at = out.find(from);
      if (at == std::string::npos) return std::string();
      const std::size_t end = to ? out.find(to, at) : std::string::npos;
      return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    auto count = [](const std::string& text, const std::string& what) {
      int n = 0;
      for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    struct Section {
      const char* from;
      const char* to;
      int ok;  // keys that pass its RSA-PKCS test
    };
    for (const Section& part : {Section{"Signatures", "Verify", 2}, Section{"Verify", "Decryption", 2},
                                Section{"Decryption", nullptr, 1}}) {
      SCOPED_TRACE(part.from);
      const std::string text = section(part.from, part.to);
      EXPECT_EQ(count(text, "RSA-PKCS: OK"), part.ok) << out;
      EXPECT_EQ(count(text, "ERR"), 0) << out;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("skipping") == std::string::npos) continue;
      const bool expected = line.find("(IAS EC)") != std::string::npos
                                ? line.find("non-RSA, skipping") != std::string::npos
                                : line.find("(IAS consent) -- can't be used to decrypt, skipping") != std::string::npos;
      EXPECT_TRUE(expected) << line << "\n" << out;
    }
  }
  // p11tool finds the public key object of the key it signed with.
  {
    SCOPED_TRACE("p11tool --test-sign");
    const std::string all = p11tool(c.userPin, "--list-all --login");
    const std::size_t keyAt = all.find("Label: IAS RSA\n");
    const std::size_t urlAt = keyAt == std::string::npos ? keyAt : all.rfind("URL: ", keyAt);
    ASSERT_NE(urlAt, std::string::npos) << all;
    const std::string url = all.substr(urlAt + 5, all.find('\n', urlAt) - urlAt - 5);
    EXPECT_NE(all.find("Type: Public key"), std::string::npos) << all;
    const std::string test = p11tool(c.userPin, "--test-sign --login '" + url + "'");
    EXPECT_NE(test.find("Signing using RSA-SHA256... ok"), std::string::npos) << test;
    EXPECT_NE(test.find("Verifying against public key in the token... ok"), std::string::npos) << test;
    EXPECT_EQ(test.find("Cannot find"), std::string::npos) << test;
  }
}

// The PUT DATA commands to the card's data objects (3FFF) in the IAS-ECC
// card's command log, whether protected or not: the commands that write key
// objects.
int putDataCount(const std::string& log)
{
  std::ifstream in(log);
  std::string cla, ins, p1, p2, rest;
  int n = 0;
  while (in >> cla >> ins >> p1 >> p2 && std::getline(in, rest))
    if (ins == "DB" && p1 == "3F" && p2 == "FF") ++n;
  return n;
}

std::string hexByte(int v)
{
  char t[3];
  std::snprintf(t, sizeof t, "%02x", v & 0xFF);
  return t;
}

// The ECDSA signature r || s as openssl's DER form; empty for an odd length.
Bytes ecdsaDer(const Bytes& rs)
{
  if (rs.empty() || rs.size() % 2 != 0) return {};
  const int half = static_cast<int>(rs.size() / 2);
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(rs.data(), half, nullptr);
  BIGNUM* s = BN_bin2bn(rs.data() + half, half, nullptr);
  Bytes der;
  if (sig != nullptr && r != nullptr && s != nullptr && ECDSA_SIG_set0(sig, r, s) == 1) {
    r = s = nullptr;
    unsigned char* out = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &out);
    if (n > 0) der.assign(out, out + n);
    OPENSSL_free(out);
  }
  BN_free(r);
  BN_free(s);
  ECDSA_SIG_free(sig);
  return der;
}

// Private keys imported onto the IAS-ECC card by pkcs11-tool, a table of key
// kinds and sizes or curves: a key the card holds is written to the card (its
// PUT DATA commands in the card's log), reads back sensitive, extractable as
// asked, and neither always sensitive, never extractable nor local, as a key
// that was given is; it signs, in a later process, what openssl verifies
// with the key's own public half. A key the card does not hold is refused
// with the code PKCS#11 names, before any command to the card, and leaves
// no object.
TEST_F(ToolCardsPcscd, IasPrivateKeyImport)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  const std::string login = std::string("--login --pin ") + kIasWithPuk.userPin + " ";
  const Bytes hash = sha256({'i', 'm', 'p', 'o', 'r', 't'});
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  ASSERT_TRUE(writeBytes(path("hash.bin"), hash));
  ASSERT_TRUE(writeBytes(path("di.bin"), digestInfo));
  struct Case {
    const char* what;
    std::string genpkey;  // openssl genpkey's key options
    const char* form;     // openssl's output form of the key
    const char* asked;    // pkcs11-tool's attribute options
    CK_RV refusal;        // the code pkcs11-tool shows (CKR_OK: the key is written)
  };
  const std::string ec = "-algorithm EC -pkeyopt ec_paramgen_curve:";
  const Case cases[] = {
      {"RSA-2048, PKCS#8", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "pkey -outform DER", "", CKR_OK},
      {"RSA-1024, PKCS#1", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024", "rsa -traditional -outform DER", "",
       CKR_OK},
      {"RSA-2048, extractable", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "pkey -outform DER",
       "--extractable", CKR_OK},
      {"RSA-3072, larger than the card holds", "-algorithm RSA -pkeyopt rsa_keygen_bits:3072", "pkey -outform DER", "",
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"RSA-512, smaller than the card holds", "-algorithm RSA -pkeyopt rsa_keygen_bits:512", "pkey -outform DER", "",
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"EC P-256, PKCS#8", ec + "P-256", "pkey -outform DER", "", CKR_OK},
      {"EC P-256, extractable", ec + "P-256", "pkey -outform DER", "--extractable", CKR_OK},
      {"EC P-384", ec + "P-384", "pkey -outform DER", "", CKR_OK},
      {"EC P-521", ec + "P-521", "pkey -outform DER", "", CKR_OK},
      {"EC brainpoolP256r1", ec + "brainpoolP256r1", "pkey -outform DER", "", CKR_OK},
      {"EC secp256k1, a curve the card does not take", ec + "secp256k1", "pkey -outform DER", "",
       CKR_CURVE_NOT_SUPPORTED},
  };
  int id = 0x5A;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string hexId = hexByte(id++);
    const bool isEc = k.genpkey.find("EC") != std::string::npos;
    const std::string key = path("import" + hexId + ".pem");
    ASSERT_EQ(sh("(openssl genpkey " + k.genpkey + " -out '" + key + "' && openssl pkey -in '" + key +
                 "' -pubout -out '" + key + ".pub' && openssl " + k.form + " -in '" + key + "' -out '" + key +
                 ".der')"),
              0);
    const std::string before = tool(login + "-O");
    ASSERT_NE(before.find("Private Key Object"), std::string::npos) << before;
    const int putsBefore = putDataCount(path("ias_cmds.log"));
    const std::string label = "Imported" + hexId;
    const std::string out = tool(login + "--write-object '" + key + ".der' --type privkey --id " + hexId +
                                 " --label " + label + " " + k.asked);
    EXPECT_EQ(out.find("CKR_GENERAL_ERROR"), std::string::npos) << out;
    const int puts = putDataCount(path("ias_cmds.log")) - putsBefore;
    const std::string after = tool(login + "-O");
    if (k.refusal != CKR_OK) {
      // pkcs11-tool names the code in hexadecimal, also where it has no name for it.
      char code[24];
      std::snprintf(code, sizeof code, "(0x%lx)", static_cast<unsigned long>(k.refusal));
      EXPECT_NE(out.find("C_CreateObject failed"), std::string::npos) << out;
      EXPECT_NE(out.find(code), std::string::npos) << out;
      EXPECT_EQ(puts, 0) << "the card was written to";
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_NE(out.find("Created private key"), std::string::npos) << out;
    EXPECT_GE(puts, 2) << "the key never reached the card";
    EXPECT_NE(after.find("label:      " + label + "\n  ID:         " + hexId), std::string::npos) << after;
    {
      setenv("HOME", h.dir.c_str(), 1);
      Client client;
      ASSERT_NO_FATAL_FAILURE(client.Open());
      ASSERT_EQ(client.Login(CKU_USER, kIasWithPuk.userPin), CKR_OK);
      const CK_OBJECT_HANDLE object = client.Find(CKO_PRIVATE_KEY, idBytes(hexId));
      ASSERT_NE(object, 0u);
      CK_KEY_TYPE type = ~0UL;
      CK_ATTRIBUTE t = {CKA_KEY_TYPE, &type, sizeof type};
      EXPECT_EQ(client.f->C_GetAttributeValue(client.session, object, &t, 1), CKR_OK);
      EXPECT_EQ(type, isEc ? CKK_EC : CKK_RSA);
      EXPECT_EQ(client.Flag(object, CKA_SENSITIVE), CK_TRUE);
      EXPECT_EQ(client.Flag(object, CKA_EXTRACTABLE), *k.asked != 0 ? CK_TRUE : CK_FALSE);
      EXPECT_EQ(client.Flag(object, CKA_ALWAYS_SENSITIVE), CK_FALSE);
      EXPECT_EQ(client.Flag(object, CKA_NEVER_EXTRACTABLE), CK_FALSE);
      EXPECT_EQ(client.Flag(object, CKA_LOCAL), CK_FALSE);
      EXPECT_EQ(client.Flag(object, CKA_SIGN), CK_TRUE);
    }
    const std::string sig = "sig" + hexId + ".bin";
    const std::string signing =
        isEc ? tool(login + "-s -m ECDSA -f openssl --id " + hexId + " -i '" + path("hash.bin") + "' -o '" +
                    path(sig) + "'")
             : tool(login + "-s -m RSA-PKCS --id " + hexId + " -i '" + path("di.bin") + "' -o '" + path(sig) + "'");
    EXPECT_EQ(signing.find("error"), std::string::npos) << signing;
    EXPECT_EQ(sh("openssl pkeyutl -verify -pubin -inkey '" + key + ".pub' " +
                 (isEc ? std::string() : std::string("-pkeyopt digest:sha256 ")) + "-in '" + path("hash.bin") +
                 "' -sigfile '" + path(sig) + "'"),
              0)
        << signing;
  }
}

// The token's label as pkcs11-tool lists the first slot.
std::string tokenLabel(const std::string& slots)
{
  const std::string key = "token label        : ";
  const std::size_t at = slots.find(key);
  if (at == std::string::npos) return {};
  std::string label = slots.substr(at + key.size(), slots.find('\n', at) - at - key.size());
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

std::size_t countOf(const std::string& text, const std::string& needle)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// PKCS#12 files of openssl imported onto the IAS-ECC card by NSS's pk12util:
// a key the card holds is written to the card and, with its certificate,
// signs a CMS message through cmsutil that openssl verifies; a key on a
// curve the card does not take makes pk12util fail and leaves no key.
TEST_F(ToolCardsPcscd, IasPkcs12ImportThroughNss)
{
  for (const char* tool : {"/usr/bin/pk12util", "/usr/bin/certutil", "/usr/bin/modutil", "/usr/bin/cmsutil"})
    SUITE_NEED_PATH(tool, "libnss3-tools");
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  const std::string login = std::string("--login --pin ") + kIasWithPuk.userPin + " ";
  const std::string token = tokenLabel(tool("-L"));
  ASSERT_FALSE(token.empty());
  ASSERT_EQ(sh("cd '" + h.dir + "' && rm -rf nssdb && mkdir nssdb && certutil -N -d sql:nssdb --empty-password"), 0);
  const std::string added = run("modutil -dbdir sql:nssdb -force -add Karven -libfile " + std::string(KARVENP11_PATH));
  ASSERT_NE(added.find("Module \"Karven\" added to database."), std::string::npos) << added;
  std::ofstream(path("cms.txt")) << "signed through NSS\n";
  std::ofstream(path("pin.txt")) << kIasWithPuk.userPin << "\n";
  struct Case {
    const char* what;
    const char* genpkey;
    bool imported;
  };
  const Case cases[] = {
      {"RSA-2048", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", true},
      {"EC P-256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", true},
      {"EC P-384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", true},
      {"EC secp256k1, a curve the card does not take", "-algorithm EC -pkeyopt ec_paramgen_curve:secp256k1", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "nss" + std::to_string(++n);
    ASSERT_EQ(sh("cd '" + h.dir + "' && openssl genpkey " + c.genpkey + " -out " + name + ".pem && openssl req -x509 -key " +
                 name + ".pem -subj /CN=" + name + " -days 2 -out " + name + ".crt && openssl pkcs12 -export -inkey " +
                 name + ".pem -in " + name + ".crt -name " + name + " -passout pass:p12pass -out " + name + ".p12"),
              0);
    const std::string before = tool(login + "-O");
    const int putsBefore = putDataCount(path("ias_cmds.log"));
    const std::string out = run("pk12util -i " + name + ".p12 -d sql:nssdb -h '" + token + "' -K " +
                                    kIasWithPuk.userPin + " -W p12pass",
                                120);
    const int puts = putDataCount(path("ias_cmds.log")) - putsBefore;
    const std::string after = tool(login + "-O");
    if (!c.imported) {
      EXPECT_EQ(out.find("PKCS12 IMPORT SUCCESSFUL"), std::string::npos) << out;
      EXPECT_EQ(countOf(after, "Private Key Object"), countOf(before, "Private Key Object")) << after;
      continue;
    }
    ASSERT_NE(out.find("PKCS12 IMPORT SUCCESSFUL"), std::string::npos) << out;
    EXPECT_GE(puts, 2) << "the key never reached the card";
    EXPECT_EQ(countOf(after, "Private Key Object"), countOf(before, "Private Key Object") + 1) << after;
    // The self-signed certificate is trusted for the signature.
    const std::string trusted =
        run("certutil -M -d sql:nssdb -f pin.txt -n '" + token + ":" + name + "' -t CP,CP,CP", 60);
    const std::string signing = trusted + run("cmsutil -S -H SHA256 -N '" + token + ":" + name + "' -d sql:nssdb -p " +
                                        kIasWithPuk.userPin + " -i cms.txt -o " + name + ".p7s",
                                    120);
    EXPECT_EQ(sh("cd '" + h.dir + "' && openssl cms -verify -inform DER -in " + name + ".p7s -noverify -out " + name +
                 ".out && cmp cms.txt " + name + ".out"),
              0)
        << signing;
  }
}

// The attributes a C_CreateObject template asks of an EC key for the
// IAS-ECC card: the key is written with them, or refused with the code
// PKCS#11 names and nothing left behind. The card holds only sensitive keys;
// extractable is as asked.
TEST_F(ToolCardsPcscd, IasEcImportTemplateAttributes)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  ASSERT_EQ(sh("cd '" + h.dir + "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out tmpl.pem && "
               "openssl pkey -in tmpl.pem -pubout -out tmpl.pub && openssl ecparam -name prime256v1 -outform DER "
               "-out tmpl_curve.der"),
            0);
  const Bytes curve = readBytes(path("tmpl_curve.der"));
  ASSERT_FALSE(curve.empty());
  Bytes scalar;
  EVP_PKEY* pkey = nullptr;
  {
    FILE* f = std::fopen(path("tmpl.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(pkey, nullptr);
    BIGNUM* d = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, "priv", &d), 1);
    scalar.resize(32);
    BN_bn2binpad(d, scalar.data(), 32);
    BN_clear_free(d);
  }
  const CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  enum Given { Absent, True, False };
  struct Case {
    const char* what;
    Given sensitive, extractable;
    bool withValue, withCurve;
    CK_RV rv;
    CK_BBOOL readSensitive, readExtractable;  // read back when written
  };
  const Case cases[] = {
      {"neither asked: sensitive, not extractable", Absent, Absent, true, true, CKR_OK, CK_TRUE, CK_FALSE},
      {"sensitive and extractable", True, True, true, true, CKR_OK, CK_TRUE, CK_TRUE},
      {"sensitive, not extractable", True, False, true, true, CKR_OK, CK_TRUE, CK_FALSE},
      {"not sensitive: the card gives no value out", False, Absent, true, true, CKR_ATTRIBUTE_VALUE_INVALID, 0, 0},
      {"not sensitive, extractable", False, True, true, true, CKR_ATTRIBUTE_VALUE_INVALID, 0, 0},
      {"no private value", True, Absent, false, true, CKR_TEMPLATE_INCOMPLETE, 0, 0},
      {"no curve", True, Absent, true, false, CKR_TEMPLATE_INCOMPLETE, 0, 0},
  };
  setenv("HOME", h.dir.c_str(), 1);
  int id = 0x70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes keyId = {static_cast<unsigned char>(id++)};
    const int putsBefore = putDataCount(path("ias_cmds.log"));
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, kIasWithPuk.userPin), CKR_OK);
    const CK_ULONG keysBefore = client.Count(CKO_PRIVATE_KEY, keyId);
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_KEY_TYPE type = CKK_EC;
    std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                   {CKA_KEY_TYPE, &type, sizeof type},
                                   {CKA_TOKEN, const_cast<CK_BBOOL*>(&yes), 1},
                                   {CKA_PRIVATE, const_cast<CK_BBOOL*>(&yes), 1},
                                   {CKA_SIGN, const_cast<CK_BBOOL*>(&yes), 1},
                                   {CKA_ID, const_cast<unsigned char*>(keyId.data()), keyId.size()}};
    if (c.withCurve) t.push_back({CKA_EC_PARAMS, const_cast<unsigned char*>(curve.data()), curve.size()});
    if (c.withValue) t.push_back({CKA_VALUE, scalar.data(), scalar.size()});
    auto given = [&](CK_ATTRIBUTE_TYPE a, Given g) {
      if (g == Absent) return;
      CK_ATTRIBUTE attr = {a, const_cast<CK_BBOOL*>(g == True ? &yes : &no), 1};
      t.push_back(attr);
    };
    given(CKA_SENSITIVE, c.sensitive);
    given(CKA_EXTRACTABLE, c.extractable);
    CK_OBJECT_HANDLE object = 0;
    EXPECT_EQ(client.f->C_CreateObject(client.session, t.data(), t.size(), &object), c.rv);
    const int puts = putDataCount(path("ias_cmds.log")) - putsBefore;
    if (c.rv != CKR_OK) {
      EXPECT_EQ(client.Count(CKO_PRIVATE_KEY, keyId), keysBefore);
      EXPECT_EQ(puts, 0) << "the card was written to";
      continue;
    }
    EXPECT_GE(puts, 2) << "the key never reached the card";
    ASSERT_NE(object, 0u);
    EXPECT_EQ(client.Flag(object, CKA_SENSITIVE), c.readSensitive);
    EXPECT_EQ(client.Flag(object, CKA_EXTRACTABLE), c.readExtractable);
    EXPECT_EQ(client.Flag(object, CKA_ALWAYS_SENSITIVE), CK_FALSE);
    EXPECT_EQ(client.Flag(object, CKA_NEVER_EXTRACTABLE), CK_FALSE);
    EXPECT_EQ(client.Flag(object, CKA_LOCAL), CK_FALSE);
    // The value stays on the card.
    Bytes value(64, 0);
    CK_ATTRIBUTE v = {CKA_VALUE, value.data(), value.size()};
    EXPECT_EQ(client.f->C_GetAttributeValue(client.session, object, &v, 1), CKR_ATTRIBUTE_SENSITIVE);
    // ECDSA on the card over a SHA-256 hash, checked by openssl.
    CK_MECHANISM m = {CKM_ECDSA, nullptr, 0};
    Bytes hash = sha256({'t', 'm', 'p', 'l'});
    ASSERT_EQ(client.f->C_SignInit(client.session, &m, object), CKR_OK);
    Bytes rs(64, 0);
    CK_ULONG n = rs.size();
    ASSERT_EQ(client.f->C_Sign(client.session, hash.data(), hash.size(), rs.data(), &n), CKR_OK);
    rs.resize(n);
    const Bytes der = ecdsaDer(rs);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(EVP_PKEY_verify_init(ctx), 1);
    EXPECT_EQ(EVP_PKEY_verify(ctx, der.data(), der.size(), hash.data(), hash.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    // Destroyed, the key leaves nothing on the card that keeps it from being
    // written again.
    if (c.sensitive != Absent) continue;
    ASSERT_EQ(client.f->C_DestroyObject(client.session, object), CKR_OK);
    EXPECT_EQ(client.Count(CKO_PRIVATE_KEY, keyId), keysBefore);
    EXPECT_EQ(client.f->C_CreateObject(client.session, t.data(), t.size(), &object), CKR_OK);
    EXPECT_EQ(client.Count(CKO_PRIVATE_KEY, keyId), keysBefore + 1);
    ASSERT_EQ(client.f->C_SignInit(client.session, &m, object), CKR_OK);
    n = rs.size();
    EXPECT_EQ(client.f->C_Sign(client.session, hash.data(), hash.size(), rs.data(), &n), CKR_OK);
  }
  EVP_PKEY_free(pkey);
}

// The big-endian value of `key`'s number parameter `name`; empty when it
// does not read.
Bytes keyNumber(EVP_PKEY* key, const char* name)
{
  BIGNUM* b = nullptr;
  Bytes out;
  if (EVP_PKEY_get_bn_param(key, name, &b) == 1) {
    out.resize(BN_num_bytes(b));
    BN_bn2bin(b, out.data());
  }
  BN_clear_free(b);
  return out;
}

EVP_PKEY* readPrivateKey(const std::string& file)
{
  FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return key;
}

// Session objects that C_CreateObject is asked for on the IAS-ECC card's
// token. Only the card signs and decrypts, so a private key as a session
// object (CKA_TOKEN false, or absent) is a template the token cannot honour:
// refused with CKR_TEMPLATE_INCONSISTENT and nothing left behind. Public
// keys, data objects and certificates are kept in the session; none of them
// reaches the card.
TEST_F(ToolCardsPcscd, IasSessionObjectsOfCreateObject)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  ASSERT_EQ(sh("cd '" + h.dir + "' && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out sess_rsa.pem && "
               "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out sess_ec.pem && "
               "openssl ecparam -name prime256v1 -outform DER -out sess_curve.der"),
            0);
  EVP_PKEY* rsaKey = readPrivateKey(path("sess_rsa.pem"));
  EVP_PKEY* ecKey = readPrivateKey(path("sess_ec.pem"));
  ASSERT_NE(rsaKey, nullptr);
  ASSERT_NE(ecKey, nullptr);
  const Bytes n = keyNumber(rsaKey, "n"), e = keyNumber(rsaKey, "e"), d = keyNumber(rsaKey, "d");
  Bytes scalar(32, 0);
  {
    BIGNUM* priv = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(ecKey, "priv", &priv), 1);
    BN_bn2binpad(priv, scalar.data(), 32);
    BN_clear_free(priv);
  }
  Bytes point(65, 0);
  std::size_t pointLen = 0;
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(ecKey, "pub", point.data(), point.size(), &pointLen), 1);
  point.resize(pointLen);
  const Bytes ecPoint = personalised::tlv(0x04, point);
  EVP_PKEY_free(rsaKey);
  EVP_PKEY_free(ecKey);
  const Bytes curve = readBytes(path("sess_curve.der"));
  ASSERT_FALSE(curve.empty());
  // The suite's self-signed certificate and its subject.
  const Bytes certificate = readBytes(path("card.der"));
  Bytes subject;
  {
    const unsigned char* p = certificate.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
    ASSERT_NE(x, nullptr);
    unsigned char* der = nullptr;
    const int len = i2d_X509_NAME(X509_get_subject_name(x), &der);
    if (len > 0) subject.assign(der, der + len);
    OPENSSL_free(der);
    X509_free(x);
  }
  ASSERT_FALSE(subject.empty());

  const CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  const CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY, publicKey = CKO_PUBLIC_KEY, data = CKO_DATA,
                        cert = CKO_CERTIFICATE;
  const CK_KEY_TYPE rsa = CKK_RSA, ec = CKK_EC;
  const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  const std::string label = "session", application = "tests", value = "kept in the session";
  auto attr = [](CK_ATTRIBUTE_TYPE type, const void* v, std::size_t len) {
    return CK_ATTRIBUTE{type, const_cast<void*>(v), len};
  };
  auto bytes = [&](CK_ATTRIBUTE_TYPE type, const Bytes& b) { return attr(type, b.data(), b.size()); };
  const std::vector<CK_ATTRIBUTE> rsaPrivate = {
      attr(CKA_CLASS, &privateKey, sizeof privateKey), attr(CKA_KEY_TYPE, &rsa, sizeof rsa),
      attr(CKA_SIGN, &yes, 1), attr(CKA_DECRYPT, &yes, 1), bytes(CKA_MODULUS, n), bytes(CKA_PUBLIC_EXPONENT, e),
      bytes(CKA_PRIVATE_EXPONENT, d)};
  const std::vector<CK_ATTRIBUTE> ecPrivate = {attr(CKA_CLASS, &privateKey, sizeof privateKey),
                                               attr(CKA_KEY_TYPE, &ec, sizeof ec), attr(CKA_SIGN, &yes, 1),
                                               bytes(CKA_EC_PARAMS, curve), bytes(CKA_VALUE, scalar)};
  enum Token { Absent, False };
  struct Case {
    const char* what;
    std::vector<CK_ATTRIBUTE> tmpl;
    Token token;
    CK_OBJECT_CLASS cls;
    CK_RV rv;
  };
  const Case cases[] = {
      {"RSA private key, CKA_TOKEN false", rsaPrivate, False, CKO_PRIVATE_KEY, CKR_TEMPLATE_INCONSISTENT},
      {"RSA private key, CKA_TOKEN absent", rsaPrivate, Absent, CKO_PRIVATE_KEY, CKR_TEMPLATE_INCONSISTENT},
      {"EC private key, CKA_TOKEN false", ecPrivate, False, CKO_PRIVATE_KEY, CKR_TEMPLATE_INCONSISTENT},
      {"EC private key, CKA_TOKEN absent", ecPrivate, Absent, CKO_PRIVATE_KEY, CKR_TEMPLATE_INCONSISTENT},
      {"RSA public key",
       {attr(CKA_CLASS, &publicKey, sizeof publicKey), attr(CKA_KEY_TYPE, &rsa, sizeof rsa),
        attr(CKA_VERIFY, &yes, 1), bytes(CKA_MODULUS, n), bytes(CKA_PUBLIC_EXPONENT, e)},
       False, CKO_PUBLIC_KEY, CKR_OK},
      {"EC public key, CKA_TOKEN absent",
       {attr(CKA_CLASS, &publicKey, sizeof publicKey), attr(CKA_KEY_TYPE, &ec, sizeof ec),
        attr(CKA_VERIFY, &yes, 1), bytes(CKA_EC_PARAMS, curve), bytes(CKA_EC_POINT, ecPoint)},
       Absent, CKO_PUBLIC_KEY, CKR_OK},
      {"data object",
       {attr(CKA_CLASS, &data, sizeof data), attr(CKA_LABEL, label.data(), label.size()),
        attr(CKA_APPLICATION, application.data(), application.size()), attr(CKA_VALUE, value.data(), value.size())},
       False, CKO_DATA, CKR_OK},
      {"certificate",
       {attr(CKA_CLASS, &cert, sizeof cert), attr(CKA_CERTIFICATE_TYPE, &x509, sizeof x509),
        bytes(CKA_VALUE, certificate), bytes(CKA_SUBJECT, subject)},
       False, CKO_CERTIFICATE, CKR_OK},
  };
  const std::string login = std::string("--login --pin ") + kIasWithPuk.userPin + " ";
  const std::string cardBefore = tool(login + "-O");
  ASSERT_NE(cardBefore.find("Private Key Object"), std::string::npos) << cardBefore;
  const int putsBefore = putDataCount(path("ias_cmds.log"));
  setenv("HOME", h.dir.c_str(), 1);
  {
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, kIasWithPuk.userPin), CKR_OK);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<CK_ATTRIBUTE> t = c.tmpl;
      if (c.token == False) t.push_back(attr(CKA_TOKEN, &no, 1));
      const std::vector<CK_OBJECT_HANDLE> before = client.All();
      ASSERT_FALSE(before.empty());
      CK_OBJECT_HANDLE object = 0;
      EXPECT_EQ(client.f->C_CreateObject(client.session, t.data(), t.size(), &object), c.rv);
      const std::vector<CK_OBJECT_HANDLE> after = client.All();
      if (c.rv != CKR_OK) {
        EXPECT_EQ(object, 0u);
        EXPECT_EQ(after, before) << "an object was left behind";
        continue;
      }
      ASSERT_NE(object, 0u);
      std::vector<CK_OBJECT_HANDLE> expected = before;
      expected.push_back(object);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(after, expected);
      CK_OBJECT_CLASS cls = ~0UL;
      CK_BBOOL onToken = 0xFF;
      CK_ATTRIBUTE read[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_TOKEN, &onToken, 1}};
      EXPECT_EQ(client.f->C_GetAttributeValue(client.session, object, read, 2), CKR_OK);
      EXPECT_EQ(cls, c.cls);
      EXPECT_EQ(onToken, CK_FALSE);
      EXPECT_EQ(client.f->C_DestroyObject(client.session, object), CKR_OK);
      EXPECT_EQ(client.All(), before);
    }
  }
  EXPECT_EQ(putDataCount(path("ias_cmds.log")), putsBefore) << "the card was written to";
  EXPECT_EQ(tool(login + "-O"), cardBefore);
}

// The cards without EC keys of their own refuse an EC key with nothing left
// behind: the SetCOS 4.4.1 and CosmopolIC cards hold RSA keys only.
TEST_F(ToolCardsPcscd, CardsWithoutEcKeysRefuseThem)
{
  const CardKind kinds[] = {
      {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45", "card1024.pub", "", "",
       "", ""},
      {"CosmopolIC", Kind::Cosmopolic, {"cosmopolic-blank"}, "0x10000018", "4711", 1024, "45", "card1024.pub", "", "",
       "", ""},
  };
  ASSERT_EQ(sh("cd '" + h.dir + "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out noec.pem && "
               "openssl pkey -in noec.pem -outform DER -out noec.der"),
            0);
  for (const CardKind& c : kinds) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Personalise(c));
    const std::string login = std::string("--login --pin ") + c.userPin + " ";
    const std::string before = tool(login + "-O");
    const std::string out =
        tool(login + "--write-object '" + path("noec.der") + "' --type privkey --id 66 --label NoEc");
    EXPECT_NE(out.find("CKR_TEMPLATE_INCONSISTENT"), std::string::npos) << out;
    EXPECT_EQ(tool(login + "-O"), before);
  }
}

// The token flags follow what the IAS-ECC card says of the user PIN's tries
// left: a wrong PIN sets COUNT_LOW, the last try left FINAL_TRY, the blocked
// PIN LOCKED; a right PIN clears them, and so does unblocking the PIN with
// the PUK.
TEST_F(ToolCardsPcscd, IasPinFlagsFollowTheTriesLeft)
{
  iasPuk = true;
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  CK_SESSION_INFO si;
  ASSERT_EQ(client.f->C_GetSessionInfo(client.session, &si), CKR_OK);
  const CK_FLAGS pinFlags = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED;
  auto flags = [&] {
    CK_TOKEN_INFO ti;
    EXPECT_EQ(client.f->C_GetTokenInfo(si.slotID, &ti), CKR_OK);
    return ti.flags & pinFlags;
  };
  struct Step {
    const char* what;
    const char* pin;
    CK_RV rv;
    CK_FLAGS flags;  // the PIN flags after the step
  };
  const Step steps[] = {
      {"fresh card", nullptr, CKR_OK, 0},
      {"first wrong PIN", "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
      {"right PIN", "1234", CKR_OK, 0},
      {"wrong PIN after the right one", "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
      {"second wrong PIN", "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
      {"third wrong PIN", "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_LOCKED},
      {"right PIN when blocked", "1234", CKR_PIN_LOCKED, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_LOCKED},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.pin) {
      EXPECT_EQ(client.Login(CKU_USER, s.pin), s.rv);
      if (s.rv == CKR_OK) EXPECT_EQ(client.f->C_Logout(client.session), CKR_OK);
    }
    EXPECT_EQ(flags(), s.flags);
  }
  VendorPins v(client);
  ASSERT_TRUE(v.Bound());
  ASSERT_NO_FATAL_FAILURE(v.ReadPins());
  ASSERT_EQ(v.unblockPin(client.session, v.user, v.Text("12345678"), 8, v.Text("5678"), 4), CKR_OK);
  EXPECT_EQ(flags(), 0u);
  EXPECT_EQ(client.Login(CKU_USER, "5678"), CKR_OK);
  EXPECT_EQ(flags(), 0u);
}

// The PIN flags are the token's, not a session's: each PIN is tried in a
// session of its own (open, login, close), and the flags are read in a new
// session, by a fresh C_Initialize and by another process (pkcs11-tool -T),
// from the card's counter. COUNT_LOW: a wrong PIN since the last successful
// login; FINAL_TRY: one try left; LOCKED: blocked. The SO PIN's flags the
// same. `outside` is what a fresh C_Initialize and another process are
// asked to know.
void ToolCardsPcscd::PinFlagRows(const CardKind& c, const char* wrongSo, const char* rightSo, CK_FLAGS outside)
{
  const CK_FLAGS soCountLow = 0x00100000UL, soFinalTry = 0x00200000UL, soLocked = 0x00400000UL;
  const CK_FLAGS pinFlags =
      CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED | soCountLow | soFinalTry | soLocked;
  // One login in a session of its own (none without a PIN), then the flags
  // in a new session of the same module.
  auto tryPin = [&](CK_USER_TYPE who, const char* pin, CK_RV* rv) {
    Client client;
    client.Open();
    CK_SESSION_INFO si;
    EXPECT_EQ(client.f->C_GetSessionInfo(client.session, &si), CKR_OK);
    if (pin) {
      *rv = client.Login(who, pin);
      if (*rv == CKR_OK) EXPECT_EQ(client.f->C_Logout(client.session), CKR_OK);
    }
    EXPECT_EQ(client.f->C_CloseSession(client.session), CKR_OK);
    CK_SESSION_HANDLE s = 0;
    EXPECT_EQ(client.f->C_OpenSession(si.slotID, CKF_SERIAL_SESSION, nullptr, nullptr, &s), CKR_OK);
    CK_TOKEN_INFO ti;
    EXPECT_EQ(client.f->C_GetTokenInfo(si.slotID, &ti), CKR_OK);
    EXPECT_EQ(client.f->C_CloseSession(s), CKR_OK);
    return ti.flags & pinFlags;
  };
  // The flags after a fresh C_Initialize, with no session.
  auto afterInitialize = [&] {
    Client fresh;
    fresh.Open();
    CK_SESSION_INFO si;
    EXPECT_EQ(fresh.f->C_GetSessionInfo(fresh.session, &si), CKR_OK);
    EXPECT_EQ(fresh.f->C_CloseSession(fresh.session), CKR_OK);
    CK_TOKEN_INFO ti;
    EXPECT_EQ(fresh.f->C_GetTokenInfo(si.slotID, &ti), CKR_OK);
    return ti.flags & pinFlags;
  };
  // pkcs11-tool's names of the flags on its "token flags" line.
  auto inOtherProcess = [&] {
    const std::string out = tool("-T");
    const std::size_t at = out.find("token flags");
    EXPECT_NE(at, std::string::npos) << out;
    const std::string line = at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
    CK_FLAGS f = 0;
    if (line.find("user PIN count low") != std::string::npos) f |= CKF_USER_PIN_COUNT_LOW;
    if (line.find("final user PIN try") != std::string::npos) f |= CKF_USER_PIN_FINAL_TRY;
    if (line.find("user PIN locked") != std::string::npos) f |= CKF_USER_PIN_LOCKED;
    if (line.find("SO PIN count low") != std::string::npos) f |= soCountLow;
    if (line.find("final SO PIN try") != std::string::npos) f |= soFinalTry;
    if (line.find("SO PIN locked") != std::string::npos) f |= soLocked;
    return f;
  };
  struct Step {
    const char* what;
    CK_USER_TYPE who;
    const char* pin;
    CK_RV rv;
    CK_FLAGS flags;  // the PIN flags after the step
  };
  const CK_FLAGS blocked = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_LOCKED;
  std::vector<Step> steps = {
      {"fresh card", CKU_USER, nullptr, CKR_OK, 0},
      {"one wrong PIN", CKU_USER, "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
      {"right PIN", CKU_USER, c.userPin, CKR_OK, 0},
      {"wrong PIN after the right one", CKU_USER, "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
      {"two wrong PINs", CKU_USER, "0000", CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
      {"three wrong PINs", CKU_USER, "0000", CKR_PIN_INCORRECT, blocked},
      {"right PIN when blocked", CKU_USER, c.userPin, CKR_PIN_LOCKED, blocked},
  };
  if (wrongSo) {
    steps.push_back({"wrong SO PIN", CKU_SO, wrongSo, CKR_PIN_INCORRECT, blocked | soCountLow});
    steps.push_back({"right SO PIN", CKU_SO, rightSo, CKR_OK, blocked});
  }
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    CK_RV rv = CKR_OK;
    EXPECT_EQ(tryPin(s.who, s.pin, &rv), s.flags) << std::hex << "in a new session";
    EXPECT_EQ(rv, s.rv);
    EXPECT_EQ(afterInitialize() & outside, s.flags & outside) << std::hex << "after C_Initialize";
    EXPECT_EQ(inOtherProcess() & outside, s.flags & outside) << std::hex << "in pkcs11-tool";
  }
}

TEST_F(ToolCardsPcscd, IasPinFlagsStayWithTheTokenAcrossSessionsAndProcesses)
{
  iasPuk = true;
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  PinFlagRows(kIasWithPuk, "87654321", "12345678", ~0UL);
}

// The SetCOS 4.4.1 card tells the tries left, not its limit: the limit is
// the most tries left that the user's module instances saw (the test's own
// runtime directory keeps it), so COUNT_LOW after one wrong PIN of three is
// seen after C_Initialize and by pkcs11-tool as well.
TEST_F(ToolCardsPcscd, SetcosPinFlagsStayWithTheTokenAcrossSessionsAndProcesses)
{
  const CardKind c = {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45",
                      "card1024.pub", "", "", "", ""};
  const std::string run = path("run-setcos");
  ASSERT_EQ(sh("rm -rf '" + run + "' && mkdir -m 0700 '" + run + "'"), 0);
  struct RuntimeDir {
    std::string before;
    bool had;
    explicit RuntimeDir(const std::string& dir) : had(std::getenv("XDG_RUNTIME_DIR") != nullptr)
    {
      if (had) before = std::getenv("XDG_RUNTIME_DIR");
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RuntimeDir()
    {
      if (had)
        setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
      else
        unsetenv("XDG_RUNTIME_DIR");
    }
  } runtimeDir(run);
  ASSERT_NO_FATAL_FAILURE(Personalise(c));
  PinFlagRows(c, nullptr, nullptr, ~0UL);
}

}  // namespace

namespace {

// The length convention of the output calls and the rules of attributes, as
// one table on the IAS-ECC card: each row makes its call and says the code
// and the length it answered. A buffer too small and a length query answer
// the exact length of the result (r and s of P-256: 64 octets; the
// RSA-2048 signature: 256); an object's class cannot be set; a template
// naming one attribute twice with different values is inconsistent, with
// the same value twice it is taken; a complete EC public key the card's
// profile cannot write as a token object is inconsistent, not incomplete.
TEST_F(ToolCardsPcscd, IasOutputLengthsAndAttributeRules)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  ASSERT_EQ(client.Login(CKU_USER, "1234"), CKR_OK);
  const CK_OBJECT_HANDLE ecKey = client.Find(CKO_PRIVATE_KEY, idBytes("47"));
  const CK_OBJECT_HANDLE rsaKey = client.Find(CKO_PRIVATE_KEY, idBytes("45"));
  ASSERT_NE(ecKey, 0u);
  ASSERT_NE(rsaKey, 0u);
  CK_FUNCTION_LIST* f = client.f;
  const CK_SESSION_HANDLE s = client.session;
  Bytes hash = sha256({'r', 'o', 'w'});
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  // A signature of `key` by `mech` into `room` octets (none: a length query).
  auto sign = [&](CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE key, Bytes& in, long room, CK_ULONG* n) {
    CK_MECHANISM m = {mech, nullptr, 0};
    CK_RV rv = f->C_SignInit(s, &m, key);
    if (rv != CKR_OK) return rv;
    Bytes out(room > 0 ? static_cast<std::size_t>(room) : 1, 0);
    *n = room > 0 ? static_cast<CK_ULONG>(room) : 0;
    rv = f->C_Sign(s, in.data(), in.size(), room >= 0 ? out.data() : nullptr, n);
    // The operation a too small buffer or a query kept ends with room for
    // any signature.
    if (rv == CKR_BUFFER_TOO_SMALL || (rv == CKR_OK && room < 0)) {
      Bytes full(512, 0);
      CK_ULONG m2 = full.size();
      f->C_Sign(s, in.data(), in.size(), full.data(), &m2);
    }
    return rv;
  };
  CK_OBJECT_CLASS dataClass = CKO_DATA, certClass = CKO_CERTIFICATE;
  CK_BBOOL no = CK_FALSE;
  char one[] = "one", two[] = "two";
  auto makeData = [&](CK_ATTRIBUTE* extra, CK_ULONG extraCount, CK_OBJECT_HANDLE* made) {
    std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &dataClass, sizeof dataClass}, {CKA_TOKEN, &no, sizeof no}};
    t.insert(t.end(), extra, extra + extraCount);
    *made = 0;
    return f->C_CreateObject(s, t.data(), t.size(), made);
  };
  CK_OBJECT_HANDLE data = 0;
  {
    CK_ATTRIBUTE label[] = {{CKA_LABEL, one, 3}};
    ASSERT_EQ(makeData(label, 1, &data), CKR_OK);
  }
  struct Row {
    const char* what;
    std::function<CK_RV(CK_ULONG*)> call;
    CK_RV rv;
    CK_ULONG length;  // ~0: not looked at
  };
  const CK_ULONG any = ~0UL;
  const std::vector<Row> rows = {
      {"ECDSA length query", [&](CK_ULONG* n) { return sign(CKM_ECDSA, ecKey, hash, -1, n); }, CKR_OK, 64},
      {"ECDSA into 8 octets", [&](CK_ULONG* n) { return sign(CKM_ECDSA, ecKey, hash, 8, n); }, CKR_BUFFER_TOO_SMALL,
       64},
      {"ECDSA into 63 octets", [&](CK_ULONG* n) { return sign(CKM_ECDSA, ecKey, hash, 63, n); }, CKR_BUFFER_TOO_SMALL,
       64},
      {"ECDSA into 64 octets", [&](CK_ULONG* n) { return sign(CKM_ECDSA, ecKey, hash, 64, n); }, CKR_OK, 64},
      {"RSA length query", [&](CK_ULONG* n) { return sign(CKM_RSA_PKCS, rsaKey, digestInfo, -1, n); }, CKR_OK, 256},
      {"RSA into 8 octets", [&](CK_ULONG* n) { return sign(CKM_RSA_PKCS, rsaKey, digestInfo, 8, n); },
       CKR_BUFFER_TOO_SMALL, 256},
      {"the class of a data object set",
       [&](CK_ULONG*) {
         CK_ATTRIBUTE a = {CKA_CLASS, &certClass, sizeof certClass};
         return f->C_SetAttributeValue(s, data, &a, 1);
       },
       CKR_ATTRIBUTE_READ_ONLY, any},
      {"the class of a data object after the refusal",
       [&](CK_ULONG* n) {
         CK_OBJECT_CLASS now = 0;
         CK_ATTRIBUTE a = {CKA_CLASS, &now, sizeof now};
         const CK_RV rv = f->C_GetAttributeValue(s, data, &a, 1);
         *n = now;
         return rv;
       },
       CKR_OK, CKO_DATA},
      {"the class of a private key set",
       [&](CK_ULONG*) {
         CK_ATTRIBUTE a = {CKA_CLASS, &dataClass, sizeof dataClass};
         return f->C_SetAttributeValue(s, rsaKey, &a, 1);
       },
       CKR_ATTRIBUTE_READ_ONLY, any},
      {"a label twice with different values made",
       [&](CK_ULONG*) {
         CK_ATTRIBUTE t[] = {{CKA_LABEL, one, 3}, {CKA_LABEL, two, 3}};
         CK_OBJECT_HANDLE made = 0;
         const CK_RV rv = makeData(t, 2, &made);
         if (made) f->C_DestroyObject(s, made);
         return rv;
       },
       CKR_TEMPLATE_INCONSISTENT, any},
      {"a label twice with the same value made",
       [&](CK_ULONG*) {
         CK_ATTRIBUTE t[] = {{CKA_LABEL, one, 3}, {CKA_LABEL, one, 3}};
         CK_OBJECT_HANDLE made = 0;
         const CK_RV rv = makeData(t, 2, &made);
         if (made) f->C_DestroyObject(s, made);
         return rv;
       },
       CKR_OK, any},
      {"an EC public key on the token as NSS writes it after an import",
       [&](CK_ULONG*) {
         const CK_OBJECT_HANDLE cardPub = client.Find(CKO_PUBLIC_KEY, idBytes("47"));
         Bytes point(128, 0);
         CK_ATTRIBUTE p = {CKA_EC_POINT, point.data(), point.size()};
         if (cardPub == 0 || f->C_GetAttributeValue(s, cardPub, &p, 1) != CKR_OK) return CKR_GENERAL_ERROR;
         point.resize(p.ulValueLen);
         Bytes curve = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
         CK_OBJECT_CLASS pub = CKO_PUBLIC_KEY;
         CK_KEY_TYPE ec = CKK_EC;
         CK_BBOOL yes = CK_TRUE;
         unsigned char id[] = {0x60};
         CK_ATTRIBUTE t[] = {{CKA_CLASS, &pub, sizeof pub},          {CKA_KEY_TYPE, &ec, sizeof ec},
                             {CKA_TOKEN, &yes, 1},                   {CKA_ID, id, 1},
                             {CKA_DERIVE, &yes, 1},                  {CKA_VERIFY, &yes, 1},
                             {CKA_EC_PARAMS, curve.data(), curve.size()}, {CKA_EC_POINT, point.data(), point.size()}};
         CK_OBJECT_HANDLE made = 0;
         const CK_RV rv = f->C_CreateObject(s, t, 8, &made);
         if (made) f->C_DestroyObject(s, made);
         return rv;
       },
       CKR_TEMPLATE_INCONSISTENT, any},
      {"a label twice with different values set",
       [&](CK_ULONG*) {
         CK_ATTRIBUTE t[] = {{CKA_LABEL, two, 3}, {CKA_LABEL, one, 3}};
         return f->C_SetAttributeValue(s, data, t, 2);
       },
       CKR_TEMPLATE_INCONSISTENT, any},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CK_ULONG n = any;
    EXPECT_EQ(row.call(&n), row.rv);
    if (row.length != any) EXPECT_EQ(n, row.length);
  }
}

}  // namespace

namespace {

// The key types of each card kind the module makes keys on, each made by
// import (openssl's key through C_CreateObject) and by generation on the
// card, and destroyed again, round after round: one table over the card
// kinds and key types. The IAS-ECC card takes RSA-2048 and EC keys on each
// of its named curves; SetCOS 4.4.1 RSA-1024; CosmopolIC RSA-1024 and
// RSA-2048; ClassIC RSA-2048 and RSA-1024, generated at 1024 bits (the
// simulated ClassIC card's public-key records hold no longer modulus).
// Each card's own key size (and P-256) runs 40
// rounds, more than the IAS-ECC card has key references, so that a
// reference a destroyed key kept taken runs the card out of room; the
// other sizes and curves run 3, each checked against the card's own view
// after every round where the double tells it.
struct KeyRoomRow {
  Kind kind;
  const char* what;
  bool generate;      // C_GenerateKeyPair, else C_CreateObject of openssl's key
  int rsaBits;        // an RSA key of this size; 0: an EC key
  const char* curve;  // the EC key's curve as openssl names it
  int rounds;
};
const KeyRoomRow kKeyRoom[] = {
    {Kind::Ias, "RSA-2048 import", false, 2048, nullptr, 40},
    {Kind::Ias, "RSA-2048 generation", true, 2048, nullptr, 40},
    {Kind::Ias, "EC P-256 import", false, 0, "prime256v1", 40},
    {Kind::Ias, "EC P-256 generation", true, 0, "prime256v1", 40},
    {Kind::Ias, "EC P-384 import", false, 0, "secp384r1", 3},
    {Kind::Ias, "EC P-384 generation", true, 0, "secp384r1", 3},
    {Kind::Ias, "EC P-521 import", false, 0, "secp521r1", 3},
    {Kind::Ias, "EC P-521 generation", true, 0, "secp521r1", 3},
    {Kind::Ias, "EC P-192 import", false, 0, "prime192v1", 3},
    {Kind::Ias, "EC P-192 generation", true, 0, "prime192v1", 3},
    {Kind::Ias, "EC P-224 import", false, 0, "secp224r1", 3},
    {Kind::Ias, "EC P-224 generation", true, 0, "secp224r1", 3},
    {Kind::Ias, "EC brainpoolP256r1 import", false, 0, "brainpoolP256r1", 3},
    {Kind::Ias, "EC brainpoolP256r1 generation", true, 0, "brainpoolP256r1", 3},
    {Kind::Ias, "EC brainpoolP384r1 import", false, 0, "brainpoolP384r1", 3},
    {Kind::Ias, "EC brainpoolP384r1 generation", true, 0, "brainpoolP384r1", 3},
    {Kind::Ias, "EC brainpoolP512r1 import", false, 0, "brainpoolP512r1", 3},
    {Kind::Ias, "EC brainpoolP512r1 generation", true, 0, "brainpoolP512r1", 3},
    {Kind::Setcos441, "RSA-1024 import", false, 1024, nullptr, 40},
    {Kind::Setcos441, "RSA-1024 generation", true, 1024, nullptr, 40},
    {Kind::Cosmopolic, "RSA-2048 import", false, 2048, nullptr, 40},
    {Kind::Cosmopolic, "RSA-2048 generation", true, 2048, nullptr, 40},
    {Kind::Cosmopolic, "RSA-1024 import", false, 1024, nullptr, 3},
    {Kind::Cosmopolic, "RSA-1024 generation", true, 1024, nullptr, 3},
    {Kind::Classic, "RSA-2048 import", false, 2048, nullptr, 40},
    {Kind::Classic, "RSA-1024 generation", true, 1024, nullptr, 40},
    {Kind::Classic, "RSA-1024 import", false, 1024, nullptr, 3},
};

}  // namespace

// The rows of kKeyRoom for the card `c`: rounds of a key made, used to
// sign and destroyed. A key whose objects stayed under its
// reference kept it taken, so the rounds run out of room (the IAS-ECC card
// has 31 key references) unless every object a key's creation wrote is
// deleted with it. Every call answers CKR_OK, the token's objects are what
// they were after each round, and a fresh module instance reads the same
// from the card: no destroyed key comes back from a directory written from
// an old copy. Where the card double tells what it holds (`contentsVar`
// names its file), its files and security objects after each round are
// what they were before the first: nothing is left under a freed key
// reference.
void ToolCardsPcscd::KeyRoomRounds(const CardKind& c, const char* contentsVar, bool (*rows)(const KeyRoomRow&))
{
  const std::string contents = path("card_contents.txt");
  std::remove(contents.c_str());
  if (contentsVar != nullptr) setenv(contentsVar, contents.c_str(), 1);
  Personalise(c);
  if (contentsVar != nullptr) unsetenv(contentsVar);
  if (HasFatalFailure()) return;
  // The card's security objects ("O" lines) or its files ("F" lines).
  auto cardView = [&](char what) {
    std::vector<std::string> things;
    std::ifstream in(contents);
    for (std::string line; std::getline(in, line);)
      if (line.size() > 2 && line[0] == what && line[1] == ' ') things.push_back(line);
    return things;
  };
  const Bytes hash = sha256({'r', 'o', 'o', 'm'});
  Bytes digestInfo = kSha256DigestInfo;
  digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
  setenv("HOME", h.dir.c_str(), 1);
  CK_ULONG start = 0;
  {
    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
    start = client.All().size();
    ASSERT_GT(start, 0u);
  }
  const std::vector<std::string> objectsAtStart = cardView('O'), filesAtStart = cardView('F');
  if (contentsVar != nullptr) ASSERT_FALSE(filesAtStart.empty()) << "the card tells what it holds";
  const CK_BBOOL yes = CK_TRUE;
  CK_BBOOL* y = const_cast<CK_BBOOL*>(&yes);
  const char* rsaNames[] = {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                            "rsa-coefficient1"};
  // CKA_PRIME_1 … CKA_COEFFICIENT (0x124 … 0x128): the header names none of them.
  const CK_ATTRIBUTE_TYPE rsaTypes[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, 0x124UL,
                                        0x125UL,     0x126UL,             0x127UL,              0x128UL};
  int rowsRun = 0;
  for (const KeyRoomRow& row : kKeyRoom) {
    if (row.kind != c.kind || (rows != nullptr && !rows(row))) continue;
    ++rowsRun;
    SCOPED_TRACE(std::string(c.what) + ": " + row.what);
    const bool rsa = row.rsaBits != 0;
    // openssl's key of the row, its curve's parameters and its parts.
    const std::string pem = path("room_key.pem");
    const std::string make =
        rsa ? "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(row.rsaBits) + " -out '" +
                  pem + "'"
            : "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:" + std::string(row.curve) +
                  " -pkeyopt ec_param_enc:named_curve -out '" + pem + "' && openssl ecparam -name " + row.curve +
                  " -outform DER -out '" + path("room_curve.der") + "'";
    ASSERT_EQ(sh(make), 0) << make;
    const Bytes curve = rsa ? Bytes() : readBytes(path("room_curve.der"));
    EVP_PKEY* key = readPrivateKey(pem);
    ASSERT_NE(key, nullptr);
    std::vector<Bytes> parts;
    if (rsa) {
      for (const char* name : rsaNames) parts.push_back(keyNumber(key, name));
    } else {
      BIGNUM* d = nullptr;
      ASSERT_EQ(EVP_PKEY_get_bn_param(key, "priv", &d), 1);
      Bytes scalar(static_cast<std::size_t>((EVP_PKEY_get_bits(key) + 7) / 8), 0);
      BN_bn2binpad(d, scalar.data(), static_cast<int>(scalar.size()));
      BN_clear_free(d);
      parts.push_back(scalar);
    }
    EVP_PKEY_free(key);
    for (const Bytes& part : parts) ASSERT_FALSE(part.empty());

    Client client;
    ASSERT_NO_FATAL_FAILURE(client.Open());
    ASSERT_EQ(client.Login(CKU_USER, c.userPin), CKR_OK);
    const Bytes keyId = {0x7E};
    CK_OBJECT_CLASS prvClass = CKO_PRIVATE_KEY;
    CK_KEY_TYPE type = rsa ? CKK_RSA : CKK_EC;
    CK_ULONG bits = static_cast<CK_ULONG>(row.rsaBits);
    CK_ATTRIBUTE idAttr = {CKA_ID, const_cast<unsigned char*>(keyId.data()), keyId.size()};
    std::vector<CK_ATTRIBUTE> prv = {{CKA_TOKEN, y, 1}, {CKA_PRIVATE, y, 1}, {CKA_SENSITIVE, y, 1},
                                     {CKA_SIGN, y, 1},  idAttr};
    std::vector<CK_ATTRIBUTE> pub = {{CKA_TOKEN, y, 1}, {CKA_VERIFY, y, 1}, idAttr};
    if (rsa)
      pub.push_back({CKA_MODULUS_BITS, &bits, sizeof bits});
    else
      pub.push_back({CKA_EC_PARAMS, const_cast<unsigned char*>(curve.data()), curve.size()});
    std::vector<CK_ATTRIBUTE> imported = prv;
    imported.push_back({CKA_CLASS, &prvClass, sizeof prvClass});
    imported.push_back({CKA_KEY_TYPE, &type, sizeof type});
    if (rsa) {
      for (std::size_t i = 0; i < parts.size(); ++i) imported.push_back({rsaTypes[i], parts[i].data(), parts[i].size()});
    } else {
      imported.push_back({CKA_EC_PARAMS, const_cast<unsigned char*>(curve.data()), curve.size()});
      imported.push_back({CKA_VALUE, parts[0].data(), parts[0].size()});
    }
    std::size_t filesAfterFirst = 0;
    for (int round = 0; round < row.rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      CK_OBJECT_HANDLE prvKey = 0, pubKey = 0;
      if (row.generate) {
        CK_MECHANISM gen = {rsa ? CKM_RSA_PKCS_KEY_PAIR_GEN : CKM_EC_KEY_PAIR_GEN, nullptr, 0};
        ASSERT_EQ(client.f->C_GenerateKeyPair(client.session, &gen, pub.data(), pub.size(), prv.data(), prv.size(),
                                              &pubKey, &prvKey),
                  CKR_OK);
      } else {
        ASSERT_EQ(client.f->C_CreateObject(client.session, imported.data(), imported.size(), &prvKey), CKR_OK);
      }
      ASSERT_NE(prvKey, 0u);
      CK_MECHANISM m = {rsa ? CKM_RSA_PKCS : CKM_ECDSA, nullptr, 0};
      const Bytes& in = rsa ? digestInfo : hash;
      ASSERT_EQ(client.f->C_SignInit(client.session, &m, prvKey), CKR_OK);
      Bytes sig(512, 0);
      CK_ULONG n = sig.size();
      ASSERT_EQ(client.f->C_Sign(client.session, const_cast<unsigned char*>(in.data()), in.size(), sig.data(), &n),
                CKR_OK);
      ASSERT_EQ(client.f->C_DestroyObject(client.session, prvKey), CKR_OK);
      // A generated pair's public key is an object of its own, unless it
      // went with the private key.
      CK_OBJECT_CLASS cls = 0;
      CK_ATTRIBUTE a = {CKA_CLASS, &cls, sizeof cls};
      if (pubKey != 0 && client.f->C_GetAttributeValue(client.session, pubKey, &a, 1) == CKR_OK)
        ASSERT_EQ(client.f->C_DestroyObject(client.session, pubKey), CKR_OK);
      // The search takes the card's directories: nothing of the key stays.
      ASSERT_EQ(client.All().size(), start);
      if (contentsVar == nullptr) continue;
      ASSERT_EQ(cardView('O'), objectsAtStart) << "the card's security objects";
      // The first key of a kind may leave the object directory made for
      // it (named in the ODF, empty again), and a directory may move to a
      // file beside it when written; no file stays per key.
      const std::size_t files = cardView('F').size();
      if (round == 0) {
        ASSERT_LE(files, filesAtStart.size() + 1) << "one directory more at most";
        filesAfterFirst = files;
      }
      ASSERT_EQ(files, filesAfterFirst) << "the card's files";
    }
  }
  ASSERT_GT(rowsRun, 0) << "the table names the card";
  // A fresh instance reads the directories from the card.
  Client fresh;
  ASSERT_NO_FATAL_FAILURE(fresh.Open());
  ASSERT_EQ(fresh.Login(CKU_USER, c.userPin), CKR_OK);
  EXPECT_EQ(fresh.All().size(), start);
  EXPECT_EQ(fresh.Count(CKO_PRIVATE_KEY, {0x7E}), 0u);
  EXPECT_EQ(fresh.Count(CKO_PUBLIC_KEY, {0x7E}), 0u);
}

// The IAS-ECC card's rows in five tests that run side by side: RSA and
// P-256 keys imported and generated, 40 rounds each, and the other curves;
// the other card kinds' rows in two each, imported and generated keys.
namespace {
bool rsaImport(const KeyRoomRow& r) { return r.rsaBits != 0 && !r.generate; }
bool rsaGeneration(const KeyRoomRow& r) { return r.rsaBits != 0 && r.generate; }
bool p256(const KeyRoomRow& r) { return r.curve != nullptr && std::strcmp(r.curve, "prime256v1") == 0; }
bool p256Import(const KeyRoomRow& r) { return p256(r) && !r.generate; }
bool p256Generation(const KeyRoomRow& r) { return p256(r) && r.generate; }
bool otherCurves(const KeyRoomRow& r) { return r.curve != nullptr && !p256(r); }
bool imported(const KeyRoomRow& r) { return !r.generate; }
bool generated(const KeyRoomRow& r) { return r.generate; }
}  // namespace

TEST_F(ToolCardsPcscd, IasImportedRsaKeysGiveTheirRoomBack)
{
  KeyRoomRounds(kIasWithPuk, "CARDSIM_IAS_CONTENTS", rsaImport);
}
TEST_F(ToolCardsPcscd, IasGeneratedRsaKeysGiveTheirRoomBack)
{
  KeyRoomRounds(kIasWithPuk, "CARDSIM_IAS_CONTENTS", rsaGeneration);
}
TEST_F(ToolCardsPcscd, IasImportedP256KeysGiveTheirRoomBack)
{
  KeyRoomRounds(kIasWithPuk, "CARDSIM_IAS_CONTENTS", p256Import);
}
TEST_F(ToolCardsPcscd, IasGeneratedP256KeysGiveTheirRoomBack)
{
  KeyRoomRounds(kIasWithPuk, "CARDSIM_IAS_CONTENTS", p256Generation);
}
TEST_F(ToolCardsPcscd, IasOtherCurvesKeysGiveTheirRoomBack)
{
  KeyRoomRounds(kIasWithPuk, "CARDSIM_IAS_CONTENTS", otherCurves);
}

// SetCOS 4.4.1 and CosmopolIC: their doubles tell nothing of what they
// hold, the module's view and the room left on the card show it.
namespace {
CardKind setcosCard()
{
  return {"SetCOS 4.4.1", Kind::Setcos441, {"setcos441-blank"}, "0x10000018", "4711", 1024, "45",
          "card1024.pub", "", "", "", ""};
}
CardKind cosmopolicCard()
{
  return {"CosmopolIC", Kind::Cosmopolic, {"cosmopolic-blank"}, "0x10000018", "4711", 2048, "45", "card.pub",
          "", "", "", ""};
}
CardKind classicCard()
{
  return {"ClassIC", Kind::Classic, {"classic-empty"}, "0x10000010", "4711", 2048, "45", "card.pub", "", "", "", ""};
}
}  // namespace

TEST_F(ToolCardsPcscd, SetcosImportedKeysGiveTheirRoomBack) { KeyRoomRounds(setcosCard(), nullptr, imported); }
TEST_F(ToolCardsPcscd, SetcosGeneratedKeysGiveTheirRoomBack) { KeyRoomRounds(setcosCard(), nullptr, generated); }
TEST_F(ToolCardsPcscd, CosmopolicImportedKeysGiveTheirRoomBack)
{
  KeyRoomRounds(cosmopolicCard(), nullptr, imported);
}
TEST_F(ToolCardsPcscd, CosmopolicGeneratedKeysGiveTheirRoomBack)
{
  KeyRoomRounds(cosmopolicCard(), nullptr, generated);
}
TEST_F(ToolCardsPcscd, ClassicImportedKeysGiveTheirRoomBack)
{
  KeyRoomRounds(classicCard(), "CARDSIM_CLASSIC_CONTENTS", imported);
}
TEST_F(ToolCardsPcscd, ClassicGeneratedKeysGiveTheirRoomBack)
{
  KeyRoomRounds(classicCard(), "CARDSIM_CLASSIC_CONTENTS", generated);
}

namespace {

// Attribute types the shared header does not name.
constexpr CK_ATTRIBUTE_TYPE kKeyGenMechanism = 0x166UL, kCopyable = 0x171UL, kDestroyable = 0x172UL;

// One module of the length and attribute table: a logged-in read/write
// session, an RSA-2048 and a P-256 key pair whose private halves are
// sensitive and unextractable, a session data object and an unmodifiable
// one, and the public keys as openssl reads them from the module's objects.
struct RuleSide {
  const char* name = "";
  CK_FUNCTION_LIST* f = nullptr;
  CK_SESSION_HANDLE s = 0;
  CK_OBJECT_HANDLE rsa = 0, rsaPub = 0, ec = 0, ecPub = 0, data = 0, fixedData = 0;
  EVP_PKEY* rsaKey = nullptr;
  EVP_PKEY* ecKey = nullptr;
  ~RuleSide()
  {
    EVP_PKEY_free(rsaKey);
    EVP_PKEY_free(ecKey);
  }

  Bytes Value(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const
  {
    Bytes out(1024, 0);
    CK_ATTRIBUTE a = {type, out.data(), out.size()};
    if (f->C_GetAttributeValue(s, object, &a, 1) != CKR_OK) return {};
    out.resize(a.ulValueLen);
    return out;
  }
  // The two data objects and the public keys for openssl.
  void Finish()
  {
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL no = CK_FALSE;
    char label[] = "rules";
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                        {CKA_TOKEN, &no, sizeof no},
                        {CKA_LABEL, label, 5},
                        {CKA_MODIFIABLE, &no, sizeof no}};
    ASSERT_EQ(f->C_CreateObject(s, t, 3, &data), CKR_OK) << name;
    ASSERT_EQ(f->C_CreateObject(s, t, 4, &fixedData), CKR_OK) << name;
    const Bytes n = Value(rsaPub, CKA_MODULUS), e = Value(rsaPub, CKA_PUBLIC_EXPONENT);
    ASSERT_EQ(n.size(), 256u) << name;
    ASSERT_FALSE(e.empty()) << name;
    BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
    BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* b = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM* p = OSSL_PARAM_BLD_to_param(b);
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (EVP_PKEY_fromdata_init(c) != 1 || EVP_PKEY_fromdata(c, &rsaKey, EVP_PKEY_PUBLIC_KEY, p) != 1) rsaKey = nullptr;
    EVP_PKEY_CTX_free(c);
    OSSL_PARAM_free(p);
    OSSL_PARAM_BLD_free(b);
    BN_free(bn);
    BN_free(be);
    ASSERT_NE(rsaKey, nullptr) << name;
    // The point is a DER OCTET STRING of 65 octets.
    const Bytes point = Value(ecPub, CKA_EC_POINT), params = Value(ecPub, CKA_EC_PARAMS);
    ASSERT_EQ(point.size(), 67u) << name;
    const Bytes ecPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    Bytes bits = {0x00};
    bits.insert(bits.end(), point.begin() + 2, point.end());
    const Bytes spki = personalised::tlv(
        0x30, personalised::cat({personalised::tlv(0x30, personalised::cat({ecPublicKey, params})),
                                 personalised::tlv(0x03, bits)}));
    const unsigned char* at = spki.data();
    ecKey = d2i_PUBKEY(nullptr, &at, static_cast<long>(spki.size()));
    ASSERT_NE(ecKey, nullptr) << name;
  }
};

// Whether openssl accepts `sig` of `in` by the side's key for `mech`.
bool opensslAccepts(const RuleSide& side, CK_MECHANISM_TYPE mech, const Bytes& in, const Bytes& sig)
{
  if (mech == CKM_SHA256_RSA_PKCS) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, side.rsaKey) == 1 &&
                    EVP_DigestVerify(md, sig.data(), sig.size(), in.data(), in.size()) == 1;
    EVP_MD_CTX_free(md);
    return ok;
  }
  Bytes der = sig;
  if (mech == CKM_ECDSA) {
    if (sig.size() != 64) return false;
    ECDSA_SIG* rs = ECDSA_SIG_new();
    ECDSA_SIG_set0(rs, BN_bin2bn(sig.data(), 32, nullptr), BN_bin2bn(sig.data() + 32, 32, nullptr));
    unsigned char* out = nullptr;
    const int n = i2d_ECDSA_SIG(rs, &out);
    der.assign(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    ECDSA_SIG_free(rs);
  }
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(mech == CKM_ECDSA ? side.ecKey : side.rsaKey, nullptr);
  bool ok = EVP_PKEY_verify_init(c) == 1;
  if (ok && mech == CKM_RSA_PKCS) ok = EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) == 1;
  if (ok && mech == CKM_RSA_X_509) ok = EVP_PKEY_CTX_set_rsa_padding(c, RSA_NO_PADDING) == 1;
  ok = ok && EVP_PKEY_verify(c, der.data(), der.size(), in.data(), in.size()) == 1;
  EVP_PKEY_CTX_free(c);
  return ok;
}

// The message openssl encrypts to each side's RSA key (PKCS#1 v1.5) for the
// decryption rows: 32 octets.
const Bytes kRulePlain = {'3', '2', ' ', 'o', 'c', 't', 'e', 't', 's', ' ', 'o', 'f', ' ', 'p', 'l', 'a',
                          'i', 'n', ' ', 't', 'e', 'x', 't', ' ', 'f', 'o', 'r', ' ', 'r', 'o', 'w', 's'};

Bytes opensslEncrypt(const RuleSide& side)
{
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(side.rsaKey, nullptr);
  Bytes out(256, 0);
  std::size_t n = out.size();
  if (EVP_PKEY_encrypt_init(c) != 1 || EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(c, out.data(), &n, kRulePlain.data(), kRulePlain.size()) != 1)
    n = 0;
  EVP_PKEY_CTX_free(c);
  out.resize(n);
  return out;
}

// One row of the table: the call on a side, the code it answers and the
// lengths it reports, each within [lo, hi].
constexpr CK_RV kSame = ~0UL;
struct RuleRow {
  const char* what;
  std::function<CK_RV(RuleSide&, std::vector<CK_ULONG>&)> call;
  CK_RV rv;
  // SoftHSM's code where it differs, as the comment at the row says; kSame:
  // none.
  CK_RV softHsmRv;
  std::vector<std::pair<CK_ULONG, CK_ULONG>> lengths;
};

enum class Out { Sign, Decrypt };

// An output call of `mech` with `key` into `room` octets (-1: a length
// query). The first call's length is reported, then, where it left the
// operation for the call with the buffer (a query, a buffer too small), that
// call's with room for any result; a result is checked by openssl, and after
// it the operation has ended.
std::function<CK_RV(RuleSide&, std::vector<CK_ULONG>&)> outputCall(Out op, CK_MECHANISM_TYPE mech, bool ecKey,
                                                                    long room)
{
  return [=](RuleSide& side, std::vector<CK_ULONG>& lengths) {
    CK_FUNCTION_LIST* f = side.f;
    const CK_OBJECT_HANDLE key = ecKey ? side.ec : side.rsa;
    Bytes in;
    const Bytes hash = sha256({'r', 'u', 'l', 'e', 's'});
    if (op == Out::Decrypt) {
      in = opensslEncrypt(side);
    } else if (mech == CKM_ECDSA) {
      in = hash;
    } else if (mech == CKM_RSA_PKCS) {
      in = kSha256DigestInfo;
      in.insert(in.end(), hash.begin(), hash.end());
    } else if (mech == CKM_RSA_X_509) {
      // A block below the modulus.
      in.assign(256, 0x5A);
      in[0] = 0x00;
    } else {
      in = {'r', 'u', 'l', 'e', 's'};
    }
    CK_MECHANISM m = {mech, nullptr, 0};
    CK_RV rv = op == Out::Sign ? f->C_SignInit(side.s, &m, key) : f->C_DecryptInit(side.s, &m, key);
    if (rv != CKR_OK) return rv;
    auto once = [&](CK_BYTE* out, CK_ULONG* n) {
      return op == Out::Sign ? f->C_Sign(side.s, in.data(), in.size(), out, n)
                             : f->C_Decrypt(side.s, in.data(), in.size(), out, n);
    };
    Bytes out(room > 0 ? static_cast<std::size_t>(room) : 1, 0);
    CK_ULONG n = room > 0 ? static_cast<CK_ULONG>(room) : 0;
    rv = once(room >= 0 ? out.data() : nullptr, &n);
    lengths.push_back(n);
    if (rv == CKR_BUFFER_TOO_SMALL || (rv == CKR_OK && room < 0)) {
      out.assign(512, 0);
      n = out.size();
      const CK_RV full = once(out.data(), &n);
      EXPECT_EQ(full, CKR_OK) << side.name << ": the call after the first one found no operation";
      if (full != CKR_OK) n = 0;
    } else if (rv != CKR_OK) {
      return rv;
    }
    lengths.push_back(n);
    out.resize(n);
    if (op == Out::Decrypt)
      EXPECT_EQ(out, kRulePlain) << side.name;
    else
      EXPECT_TRUE(opensslAccepts(side, mech, in, out)) << side.name << ": openssl refuses the signature";
    // The result ends the operation.
    CK_ULONG again = 512;
    out.assign(512, 0);
    EXPECT_EQ(once(out.data(), &again), CKR_OPERATION_NOT_INITIALIZED) << side.name;
    return rv;
  };
}

// C_GetAttributeValue of `object` for the attributes `types`, each into
// `room` octets (-1: no buffer); the length of each is reported.
std::function<CK_RV(RuleSide&, std::vector<CK_ULONG>&)> readCall(CK_OBJECT_HANDLE RuleSide::*object,
                                                                  std::vector<std::pair<CK_ATTRIBUTE_TYPE, long>> types)
{
  return [=](RuleSide& side, std::vector<CK_ULONG>& lengths) {
    std::vector<Bytes> room;
    std::vector<CK_ATTRIBUTE> t;
    for (const auto& a : types) room.emplace_back(a.second > 0 ? static_cast<std::size_t>(a.second) : 1, 0);
    for (std::size_t i = 0; i < types.size(); ++i)
      t.push_back({types[i].first, types[i].second >= 0 ? room[i].data() : nullptr,
                   types[i].second > 0 ? static_cast<CK_ULONG>(types[i].second) : 0});
    const CK_RV rv = side.f->C_GetAttributeValue(side.s, side.*object, t.data(), t.size());
    for (const CK_ATTRIBUTE& a : t) lengths.push_back(a.ulValueLen);
    return rv;
  };
}

// C_SetAttributeValue of `object`'s attribute `type` to a CK_BBOOL or a
// CK_ULONG value; reported: 1 when the object's value after the call is the
// one it had.
std::function<CK_RV(RuleSide&, std::vector<CK_ULONG>&)> setCall(CK_OBJECT_HANDLE RuleSide::*object,
                                                                 CK_ATTRIBUTE_TYPE type, CK_ULONG value, bool flag)
{
  return [=](RuleSide& side, std::vector<CK_ULONG>& lengths) {
    CK_BBOOL b = value ? CK_TRUE : CK_FALSE;
    CK_ULONG u = value;
    CK_ATTRIBUTE a = {type, flag ? static_cast<void*>(&b) : static_cast<void*>(&u), flag ? sizeof b : sizeof u};
    const Bytes before = side.Value(side.*object, type);
    const CK_RV rv = side.f->C_SetAttributeValue(side.s, side.*object, &a, 1);
    lengths.push_back(side.Value(side.*object, type) == before ? 1 : 0);
    return rv;
  };
}

// A label set on a data object; its label after the call is reported as
// its length.
std::function<CK_RV(RuleSide&, std::vector<CK_ULONG>&)> labelCall(CK_OBJECT_HANDLE RuleSide::*object)
{
  return [=](RuleSide& side, std::vector<CK_ULONG>& lengths) {
    char label[] = "a longer label";
    CK_ATTRIBUTE a = {CKA_LABEL, label, sizeof label - 1};
    const CK_RV rv = side.f->C_SetAttributeValue(side.s, side.*object, &a, 1);
    lengths.push_back(side.Value(side.*object, CKA_LABEL).size());
    return rv;
  };
}

std::vector<RuleRow> ruleRows()
{
  const CK_ULONG none = CK_UNAVAILABLE_INFORMATION;
  const std::pair<CK_ULONG, CK_ULONG> sig256 = {256, 256}, sig64 = {64, 64}, plain = {32, 32}, plainQuery = {32, 256},
                                      unavailable = {none, none}, eight = {8, 8}, done = {1, 1};
  // An attribute that stays as it was.
  auto ro = [&](const char* what, CK_OBJECT_HANDLE RuleSide::*object, CK_ATTRIBUTE_TYPE type, CK_ULONG value,
                bool flag) {
    return RuleRow{what, setCall(object, type, value, flag), CKR_ATTRIBUTE_READ_ONLY, kSame, {done}};
  };
  return {
      // The length convention of the output calls: a query and a buffer too
      // small keep the operation for the call with the buffer.
      {"RSA PKCS#1 signature, length query", outputCall(Out::Sign, CKM_RSA_PKCS, false, -1), CKR_OK, kSame,
       {sig256, sig256}},
      {"RSA PKCS#1 signature into 8 octets", outputCall(Out::Sign, CKM_RSA_PKCS, false, 8), CKR_BUFFER_TOO_SMALL,
       kSame, {sig256, sig256}},
      {"RSA PKCS#1 signature into 255 octets", outputCall(Out::Sign, CKM_RSA_PKCS, false, 255), CKR_BUFFER_TOO_SMALL,
       kSame, {sig256, sig256}},
      {"RSA PKCS#1 signature into 256 octets", outputCall(Out::Sign, CKM_RSA_PKCS, false, 256), CKR_OK, kSame,
       {sig256, sig256}},
      {"ECDSA, length query", outputCall(Out::Sign, CKM_ECDSA, true, -1), CKR_OK, kSame, {sig64, sig64}},
      {"ECDSA into 8 octets", outputCall(Out::Sign, CKM_ECDSA, true, 8), CKR_BUFFER_TOO_SMALL, kSame, {sig64, sig64}},
      {"ECDSA into 63 octets", outputCall(Out::Sign, CKM_ECDSA, true, 63), CKR_BUFFER_TOO_SMALL, kSame,
       {sig64, sig64}},
      {"ECDSA into 64 octets", outputCall(Out::Sign, CKM_ECDSA, true, 64), CKR_OK, kSame, {sig64, sig64}},
      // A decryption's query may answer the modulus length, the most it
      // can give, and so may a buffer too small.
      {"RSA PKCS#1 decryption, length query", outputCall(Out::Decrypt, CKM_RSA_PKCS, false, -1), CKR_OK, kSame,
       {plainQuery, plain}},
      {"RSA PKCS#1 decryption into 8 octets", outputCall(Out::Decrypt, CKM_RSA_PKCS, false, 8), CKR_BUFFER_TOO_SMALL,
       kSame, {plainQuery, plain}},
      {"RSA PKCS#1 decryption into 31 octets", outputCall(Out::Decrypt, CKM_RSA_PKCS, false, 31),
       CKR_BUFFER_TOO_SMALL, kSame, {plainQuery, plain}},
      // SoftHSM asks for room of the modulus's length before it decrypts;
      // the module decrypts into room of the message's.
      {"RSA PKCS#1 decryption into 32 octets", outputCall(Out::Decrypt, CKM_RSA_PKCS, false, 32), CKR_OK,
       CKR_BUFFER_TOO_SMALL, {plain, plain}},
      {"RSA PKCS#1 decryption into 256 octets", outputCall(Out::Decrypt, CKM_RSA_PKCS, false, 256), CKR_OK, kSame,
       {plain, plain}},
      // Attribute values: each attribute answers for itself.
      {"the modulus's length", readCall(&RuleSide::rsaPub, {{CKA_MODULUS, -1}}), CKR_OK, kSame, {sig256}},
      {"the modulus into 8 octets", readCall(&RuleSide::rsaPub, {{CKA_MODULUS, 8}}), CKR_BUFFER_TOO_SMALL, kSame,
       {unavailable}},
      {"the modulus into 256 octets", readCall(&RuleSide::rsaPub, {{CKA_MODULUS, 256}}), CKR_OK, kSame, {sig256}},
      {"a private exponent", readCall(&RuleSide::rsa, {{CKA_PRIVATE_EXPONENT, 512}}), CKR_ATTRIBUTE_SENSITIVE, kSame,
       {unavailable}},
      {"a private exponent beside the modulus's length and the key type",
       readCall(&RuleSide::rsa, {{CKA_MODULUS, -1}, {CKA_PRIVATE_EXPONENT, 512}, {CKA_KEY_TYPE, 8}}),
       CKR_ATTRIBUTE_SENSITIVE, kSame, {sig256, unavailable, eight}},
      {"an EC key's modulus beside its point's length and the key type",
       readCall(&RuleSide::ecPub, {{CKA_EC_POINT, -1}, {CKA_MODULUS, 256}, {CKA_KEY_TYPE, 8}}),
       CKR_ATTRIBUTE_TYPE_INVALID, kSame, {{67, 67}, unavailable, eight}},
      {"an EC point into 8 octets beside the key type",
       readCall(&RuleSide::ecPub, {{CKA_EC_POINT, 8}, {CKA_KEY_TYPE, 8}}), CKR_BUFFER_TOO_SMALL, kSame,
       {unavailable, eight}},
      {"a data object's label into 2 octets beside its class",
       readCall(&RuleSide::data, {{CKA_LABEL, 2}, {CKA_CLASS, 8}}), CKR_BUFFER_TOO_SMALL, kSame, {unavailable, eight}},
      // What may change of a private key.
      ro("a private key's class", &RuleSide::rsa, CKA_CLASS, CKO_DATA, false),
      ro("a private key's key type", &RuleSide::rsa, CKA_KEY_TYPE, CKK_EC, false),
      ro("a private key's CKA_TOKEN", &RuleSide::rsa, CKA_TOKEN, 0, true),
      ro("a private key's CKA_PRIVATE", &RuleSide::rsa, CKA_PRIVATE, 0, true),
      ro("a private key's CKA_MODIFIABLE", &RuleSide::rsa, CKA_MODIFIABLE, 0, true),
      ro("a private key's CKA_COPYABLE", &RuleSide::rsa, kCopyable, 0, true),
      ro("a private key's CKA_DESTROYABLE", &RuleSide::rsa, kDestroyable, 0, true),
      ro("a private key's CKA_LOCAL", &RuleSide::rsa, CKA_LOCAL, 0, true),
      ro("a private key's CKA_KEY_GEN_MECHANISM", &RuleSide::rsa, kKeyGenMechanism, CKM_EC_KEY_PAIR_GEN, false),
      ro("a private key's CKA_ALWAYS_SENSITIVE", &RuleSide::rsa, CKA_ALWAYS_SENSITIVE, 0, true),
      ro("a private key's CKA_NEVER_EXTRACTABLE", &RuleSide::rsa, CKA_NEVER_EXTRACTABLE, 0, true),
      ro("a sensitive key made not sensitive", &RuleSide::rsa, CKA_SENSITIVE, 0, true),
      ro("an unextractable key made extractable", &RuleSide::rsa, CKA_EXTRACTABLE, 1, true),
      ro("a sensitive EC key made not sensitive", &RuleSide::ec, CKA_SENSITIVE, 0, true),
      ro("an unextractable EC key made extractable", &RuleSide::ec, CKA_EXTRACTABLE, 1, true),
      // A key already sensitive (unextractable) has nothing left to change.
      ro("a sensitive key made sensitive", &RuleSide::rsa, CKA_SENSITIVE, 1, true),
      ro("an unextractable key made unextractable", &RuleSide::rsa, CKA_EXTRACTABLE, 0, true),
      // Data objects.
      ro("a data object's class", &RuleSide::data, CKA_CLASS, CKO_CERTIFICATE, false),
      ro("a data object's CKA_TOKEN", &RuleSide::data, CKA_TOKEN, 1, true),
      ro("a data object's CKA_PRIVATE", &RuleSide::data, CKA_PRIVATE, 1, true),
      ro("a data object's CKA_MODIFIABLE", &RuleSide::data, CKA_MODIFIABLE, 0, true),
      // The module's session objects have the attributes of its own
      // version, which names neither; SoftHSM's hold them read-only.
      {"a data object's CKA_COPYABLE", setCall(&RuleSide::data, kCopyable, 0, true), CKR_ATTRIBUTE_TYPE_INVALID,
       CKR_ATTRIBUTE_READ_ONLY, {done}},
      {"a data object's CKA_DESTROYABLE", setCall(&RuleSide::data, kDestroyable, 0, true), CKR_ATTRIBUTE_TYPE_INVALID,
       CKR_ATTRIBUTE_READ_ONLY, {done}},
      {"a data object's label", labelCall(&RuleSide::data), CKR_OK, kSame, {{14, 14}}},
      // An unmodifiable object takes no change: SoftHSM answers the later
      // code CKR_ACTION_PROHIBITED, the module the read-only code its
      // other refusals give.
      {"an unmodifiable data object's label", labelCall(&RuleSide::fixedData), CKR_ATTRIBUTE_READ_ONLY,
       CKR_ACTION_PROHIBITED, {{5, 5}}},
      {"an unmodifiable data object's application",
       [](RuleSide& side, std::vector<CK_ULONG>& lengths) {
         char app[] = "rules";
         CK_ATTRIBUTE a = {CKA_APPLICATION, app, 5};
         const CK_RV rv = side.f->C_SetAttributeValue(side.s, side.fixedData, &a, 1);
         lengths.push_back(side.Value(side.fixedData, CKA_APPLICATION).size());
         return rv;
       },
       CKR_ATTRIBUTE_READ_ONLY, CKR_ACTION_PROHIBITED, {{0, 0}}},
  };
}

void runRuleRows(RuleSide& side, bool softHsm)
{
  for (const RuleRow& row : ruleRows()) {
    SCOPED_TRACE(std::string(side.name) + ": " + row.what);
    std::vector<CK_ULONG> lengths;
    const CK_RV rv = row.call(side, lengths);
    EXPECT_EQ(rv, softHsm && row.softHsmRv != kSame ? row.softHsmRv : row.rv);
    // SoftHSM's other answer leaves its lengths unlooked at.
    if (softHsm && row.softHsmRv != kSame) continue;
    if (row.lengths.empty()) continue;
    ASSERT_EQ(lengths.size(), row.lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      EXPECT_GE(lengths[i], row.lengths[i].first) << "length " << i;
      EXPECT_LE(lengths[i], row.lengths[i].second) << "length " << i;
    }
  }
}

// The length convention of every output call the module offers and the
// rules of what an object lets change, as one table run on SoftHSM (the
// oracle: each row it runs must answer there as it does here) and on the
// module over the IAS-ECC card (the card's RSA-2048 and P-256 keys). A
// length query answers at least the result's length and at most the key's
// (a decryption's query may answer the modulus length); a buffer too small
// answers CKR_BUFFER_TOO_SMALL with the same, and the operation waits for
// the call with the buffer, whose result openssl checks. C_GetAttributeValue
// answers each attribute for itself: its length, or CK_UNAVAILABLE_INFORMATION
// for one too small, sensitive or unknown, beside the others' values.
// Attributes fixed once an object exists answer CKR_ATTRIBUTE_READ_ONLY and
// stay as they were; a key may become sensitive or unextractable, not the
// other way; an unmodifiable object takes no change.
TEST_F(ToolCardsPcscd, OutputLengthsAndAttributeRulesAsSoftHsmAnswers)
{
  SUITE_NEED(*SOFTHSM_PATH != '\0' && suitetest::havePath(SOFTHSM_PATH), "SoftHSM's module libsofthsm2.so",
             "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  const std::string tokens = path("softhsm_tokens");
  ::mkdir(tokens.c_str(), 0700);
  std::ofstream(path("softhsm2.conf")) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\n";
  setenv("SOFTHSM2_CONF", path("softhsm2.conf").c_str(), 1);
  ASSERT_EQ(sh("softhsm2-util --init-token --free --label rules --pin 1234 --so-pin 87654321"), 0);

  RuleSide soft;
  soft.name = "SoftHSM";
  void* lib = dlopen(SOFTHSM_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  ASSERT_NE(get, nullptr);
  ASSERT_EQ(get(&soft.f), CKR_OK);
  ASSERT_EQ(soft.f->C_Initialize(nullptr), CKR_OK);
  {
    // The token made above, beside SoftHSM's empty slot.
    CK_SLOT_ID slots[8];
    CK_ULONG n = 8;
    ASSERT_EQ(soft.f->C_GetSlotList(CK_TRUE, slots, &n), CKR_OK);
    CK_SLOT_ID slot = ~0UL;
    for (CK_ULONG i = 0; i < n; ++i) {
      CK_TOKEN_INFO ti;
      if (soft.f->C_GetTokenInfo(slots[i], &ti) == CKR_OK && (ti.flags & CKF_TOKEN_INITIALIZED)) slot = slots[i];
    }
    ASSERT_NE(slot, ~0UL);
    ASSERT_EQ(soft.f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &soft.s), CKR_OK);
    CK_UTF8CHAR pin[] = "1234";
    ASSERT_EQ(soft.f->C_Login(soft.s, CKU_USER, pin, 4), CKR_OK);
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    CK_ULONG bits = 2048;
    CK_BYTE e[] = {0x01, 0x00, 0x01};
    CK_BYTE curve[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    CK_ATTRIBUTE rsaPub[] = {{CKA_TOKEN, &no, 1},
                             {CKA_VERIFY, &yes, 1},
                             {CKA_ENCRYPT, &yes, 1},
                             {CKA_MODULUS_BITS, &bits, sizeof bits},
                             {CKA_PUBLIC_EXPONENT, e, sizeof e}};
    CK_ATTRIBUTE prv[] = {{CKA_TOKEN, &no, 1},     {CKA_PRIVATE, &yes, 1},     {CKA_SENSITIVE, &yes, 1},
                          {CKA_EXTRACTABLE, &no, 1}, {CKA_SIGN, &yes, 1},      {CKA_DECRYPT, &yes, 1}};
    CK_MECHANISM rsaGen = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    ASSERT_EQ(soft.f->C_GenerateKeyPair(soft.s, &rsaGen, rsaPub, 5, prv, 6, &soft.rsaPub, &soft.rsa), CKR_OK);
    CK_ATTRIBUTE ecPub[] = {{CKA_TOKEN, &no, 1}, {CKA_VERIFY, &yes, 1}, {CKA_EC_PARAMS, curve, sizeof curve}};
    CK_MECHANISM ecGen = {CKM_EC_KEY_PAIR_GEN, nullptr, 0};
    ASSERT_EQ(soft.f->C_GenerateKeyPair(soft.s, &ecGen, ecPub, 3, prv, 5, &soft.ecPub, &soft.ec), CKR_OK);
  }
  ASSERT_NO_FATAL_FAILURE(soft.Finish());
  runRuleRows(soft, true);
  soft.f->C_Finalize(nullptr);

  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Client client;
  ASSERT_NO_FATAL_FAILURE(client.Open());
  ASSERT_EQ(client.Login(CKU_USER, kIasWithPuk.userPin), CKR_OK);
  RuleSide ours;
  ours.name = "the module";
  ours.f = client.f;
  ours.s = client.session;
  ours.rsa = client.Find(CKO_PRIVATE_KEY, idBytes(kIasWithPuk.keyId));
  ours.rsaPub = client.Find(CKO_PUBLIC_KEY, idBytes(kIasWithPuk.keyId));
  ours.ec = client.Find(CKO_PRIVATE_KEY, idBytes(kIasWithPuk.ecId));
  ours.ecPub = client.Find(CKO_PUBLIC_KEY, idBytes(kIasWithPuk.ecId));
  ASSERT_TRUE(ours.rsa && ours.rsaPub && ours.ec && ours.ecPub);
  ASSERT_NO_FATAL_FAILURE(ours.Finish());
  runRuleRows(ours, false);
}

}  // namespace

// Objects one program makes or destroys on the IAS-ECC card are seen so by
// another with its own module instance, without C_Finalize: A (a second
// process) searched the token before; B makes a data object and a key pair
// and A's next search finds them, in its session and in a new one; B
// destroys them and A's handles answer CKR_OBJECT_HANDLE_INVALID (A opened
// a session only, no search) and its searches find nothing. A's handles of
// the objects that stay keep working: its key signs throughout.
TEST_F(ToolCardsPcscd, IasProgramsSeeEachOthersObjects)
{
  ASSERT_NO_FATAL_FAILURE(Personalise(kIasWithPuk));
  Peer a;
  ASSERT_TRUE(a.Start(h.dir));
  ASSERT_EQ(a.Rv("open 1234"), CKR_OK);
  Client b;
  ASSERT_NO_FATAL_FAILURE(b.Open());
  ASSERT_EQ(b.Login(CKU_USER, "1234"), CKR_OK);

  const CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  CK_BBOOL* y = const_cast<CK_BBOOL*>(&yes);
  CK_BBOOL* n = const_cast<CK_BBOOL*>(&no);
  CK_OBJECT_CLASS dataClass = CKO_DATA;
  std::string label = "shared", application = "both", value = "made by B";
  const Bytes curve = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};  // P-256
  unsigned char keyId = 0x77;
  struct Row {
    const char* what;
    std::string search;  // A's count command
    bool pair;           // a generated key pair, else a data object
  };
  const Row rows[] = {
      {"a data object", "count data shared", false},
      {"a key pair", "count key 77", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(a.Ask(row.search), (std::vector<unsigned long>{CKR_OK, 0, 0})) << "not there before";
    std::vector<CK_OBJECT_HANDLE> made;
    if (row.pair) {
      CK_ATTRIBUTE pub[] = {{CKA_TOKEN, y, 1}, {CKA_VERIFY, y, 1}, {CKA_ID, &keyId, 1},
                            {CKA_EC_PARAMS, const_cast<unsigned char*>(curve.data()), curve.size()}};
      CK_ATTRIBUTE prv[] = {{CKA_TOKEN, y, 1}, {CKA_PRIVATE, y, 1}, {CKA_SENSITIVE, y, 1}, {CKA_SIGN, y, 1},
                            {CKA_ID, &keyId, 1}};
      CK_MECHANISM gen = {CKM_EC_KEY_PAIR_GEN, nullptr, 0};
      CK_OBJECT_HANDLE pubKey = 0, prvKey = 0;
      ASSERT_EQ(b.f->C_GenerateKeyPair(b.session, &gen, pub, 4, prv, 5, &pubKey, &prvKey), CKR_OK);
      made = {prvKey, pubKey};
    } else {
      CK_ATTRIBUTE t[] = {{CKA_CLASS, &dataClass, sizeof dataClass},
                          {CKA_TOKEN, y, 1},
                          {CKA_PRIVATE, n, 1},
                          {CKA_LABEL, &label[0], label.size()},
                          {CKA_APPLICATION, &application[0], application.size()},
                          {CKA_VALUE, &value[0], value.size()}};
      CK_OBJECT_HANDLE object = 0;
      ASSERT_EQ(b.f->C_CreateObject(b.session, t, 6, &object), CKR_OK);
      made = {object};
    }
    // B makes, A finds: in its session, and in a new one.
    const std::vector<unsigned long> found = a.Ask(row.search);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], CKR_OK);
    EXPECT_EQ(found[1], 1u) << "B's new object";
    const unsigned long handle = found[2];
    EXPECT_EQ(a.Rv("attr " + std::to_string(handle)), CKR_OK);
    EXPECT_EQ(a.Rv("sign 45"), CKR_OK) << "A's own key stays usable";
    EXPECT_EQ(a.Rv("session"), CKR_OK);
    const std::vector<unsigned long> again = a.Ask(row.search);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1], 1u) << "in a new session";
    EXPECT_EQ(again[2], handle) << "the same object, the same handle";

    // B destroys, A's handle is invalid once A opens a session, and A finds
    // nothing.
    for (CK_OBJECT_HANDLE object : made)
      if (object != 0) EXPECT_EQ(b.f->C_DestroyObject(b.session, object), CKR_OK);
    EXPECT_EQ(a.Rv("session"), CKR_OK);
    EXPECT_EQ(a.Rv("attr " + std::to_string(handle)), CKR_OBJECT_HANDLE_INVALID) << "destroyed by B";
    EXPECT_EQ(a.Ask(row.search), (std::vector<unsigned long>{CKR_OK, 0, 0})) << "destroyed by B";
    EXPECT_EQ(a.Rv("sign 45"), CKR_OK) << "A's own key stays usable";
  }
}

namespace {

// A key reference another program freed and gave to a new key: B (this
// process) makes an EC key pair, A (a second process, logged in) finds its
// private key; B destroys the pair and makes a new one, which the card
// stores under the reference just freed. A's handle of the destroyed key
// answers CKR_OBJECT_HANDLE_INVALID and signs with nothing, whether A next
// opens a session or searches; A's search finds the new key under a new
// handle, which signs. The new key has another ID, or the destroyed key's
// ID under another label.
TEST_F(ToolCardsPcscd, IasReusedKeyReferenceIsAnotherObject)
{
  const std::string contents = path("ias_contents.txt");
  setenv("CARDSIM_IAS_CONTENTS", contents.c_str(), 1);
  Personalise(kIasWithPuk);
  unsetenv("CARDSIM_IAS_CONTENTS");
  if (HasFatalFailure()) return;
  auto cardObjects = [&] {
    std::vector<std::string> objects;
    std::ifstream in(contents);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, 2, "O ") == 0) objects.push_back(line);
    return objects;
  };
  Peer a;
  ASSERT_TRUE(a.Start(h.dir));
  ASSERT_EQ(a.Rv("open 1234"), CKR_OK);
  setenv("HOME", h.dir.c_str(), 1);
  Client b;
  ASSERT_NO_FATAL_FAILURE(b.Open());
  ASSERT_EQ(b.Login(CKU_USER, "1234"), CKR_OK);

  const CK_BBOOL yes = CK_TRUE;
  CK_BBOOL* y = const_cast<CK_BBOOL*>(&yes);
  const Bytes curve = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};  // P-256
  // A pair with ID `id` and label `label`; its private and public key's handles.
  auto generate = [&](unsigned char id, std::string label) -> std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> {
    CK_ATTRIBUTE pub[] = {{CKA_TOKEN, y, 1}, {CKA_VERIFY, y, 1}, {CKA_ID, &id, 1},
                          {CKA_LABEL, &label[0], label.size()},
                          {CKA_EC_PARAMS, const_cast<unsigned char*>(curve.data()), curve.size()}};
    CK_ATTRIBUTE prv[] = {{CKA_TOKEN, y, 1}, {CKA_PRIVATE, y, 1}, {CKA_SENSITIVE, y, 1},
                          {CKA_SIGN, y, 1},  {CKA_ID, &id, 1},    {CKA_LABEL, &label[0], label.size()}};
    CK_MECHANISM gen = {CKM_EC_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE pubKey = 0, prvKey = 0;
    EXPECT_EQ(b.f->C_GenerateKeyPair(b.session, &gen, pub, 5, prv, 6, &pubKey, &prvKey), CKR_OK);
    return {prvKey, pubKey};
  };
  auto destroy = [&](std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> pair) {
    EXPECT_EQ(b.f->C_DestroyObject(b.session, pair.first), CKR_OK);
    if (b.Count(CKO_PUBLIC_KEY, {0x71}) + b.Count(CKO_PUBLIC_KEY, {0x72}) != 0)
      EXPECT_EQ(b.f->C_DestroyObject(b.session, pair.second), CKR_OK);
  };
  struct Row {
    const char* what;
    unsigned char newId;
    const char* newLabel;
    bool aOpensSession;  // else A's next call is a search
  };
  const Row rows[] = {
      {"a new key with another ID, A opens a session", 0x72, "reused", true},
      {"a new key with the same ID under another label, A searches", 0x71, "reused again", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto first = generate(0x71, "reused");
    ASSERT_NE(first.first, 0u);
    const std::vector<std::string> withFirst = cardObjects();
    const std::vector<unsigned long> found = a.Ask("count key 71");
    ASSERT_EQ(found.size(), 3u);
    ASSERT_EQ(found[1], 1u) << "A finds B's key";
    const unsigned long old = found[2];
    ASSERT_EQ(a.Rv("ecsign " + std::to_string(old)), CKR_OK);

    destroy(first);
    const auto second = generate(row.newId, row.newLabel);
    ASSERT_NE(second.first, 0u);
    ASSERT_EQ(cardObjects(), withFirst) << "the new key is under the freed reference";

    std::vector<unsigned long> now;
    if (row.aOpensSession) {
      ASSERT_EQ(a.Rv("session"), CKR_OK);
    } else {
      now = a.Ask("count key " + std::string(row.newId == 0x71 ? "71" : "72"));
    }
    EXPECT_EQ(a.Rv("attr " + std::to_string(old)), CKR_OBJECT_HANDLE_INVALID) << "the destroyed key's handle";
    const unsigned long signedOld = a.Rv("ecsign " + std::to_string(old));
    EXPECT_TRUE(signedOld == CKR_KEY_HANDLE_INVALID || signedOld == CKR_OBJECT_HANDLE_INVALID) << signedOld;
    if (now.empty()) now = a.Ask("count key " + std::string(row.newId == 0x71 ? "71" : "72"));
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[1], 1u) << "A finds the new key";
    EXPECT_NE(now[2], old) << "under a handle of its own";
    EXPECT_EQ(a.Rv("ecsign " + std::to_string(now[2])), CKR_OK);
    EXPECT_EQ(a.Rv("sign 45"), CKR_OK) << "A's own key stays usable";
    destroy(second);
  }
}

// The private-key directory changed on the card behind the module, as a
// writer that failed halfway or damage would leave it, and a card that
// refuses to read it: each before the next search (and, in a new session,
// before the next use of a handle). The module keeps the objects it had,
// takes nothing of what does not decode, its keys sign, and once the
// directory decodes again it takes what the card holds: a directory with
// the EC key's record gone no longer shows that key, the directory as it
// was shows it again.
TEST_F(ToolCardsPcscd, IasDirectoryThatDoesNotReadKeepsTheObjects)
{
  const std::string alterFile = path("alter.txt");
  setenv("CARDSIM_IAS_ALTER", alterFile.c_str(), 1);
  Personalise(kIasWithPuk);
  unsetenv("CARDSIM_IAS_ALTER");
  if (HasFatalFailure()) return;
  // The lines reach the card before its next command.
  auto alter = [&](const std::string& lines) {
    std::remove((alterFile + ".done").c_str());
    std::remove((alterFile + ".bad").c_str());
    std::ofstream(alterFile + ".part") << lines;
    return std::rename((alterFile + ".part").c_str(), alterFile.c_str()) == 0;
  };
  auto applied = [&] { return ::access((alterFile + ".done").c_str(), F_OK) == 0; };
  const Bytes digestInfo = [] {
    Bytes d = kSha256DigestInfo;
    d.resize(d.size() + 32, 0x5A);
    return d;
  }();
  const std::string prkdf = "5015/4402";
  setenv("HOME", h.dir.c_str(), 1);
  Client a;
  ASSERT_NO_FATAL_FAILURE(a.Open());
  ASSERT_EQ(a.Login(CKU_USER, "1234"), CKR_OK);
  const std::vector<CK_OBJECT_HANDLE> before = a.All();
  const CK_OBJECT_HANDLE key = a.Find(CKO_PRIVATE_KEY, idBytes("45"));
  ASSERT_NE(key, 0u);
  ASSERT_EQ(a.Count(CKO_PRIVATE_KEY, idBytes("47")), 1u);

  struct Row {
    const char* what;
    std::string change;
  };
  const Row rows[] = {
      {"a length past the file's end", "W " + prkdf + " 30FFFFFFFF0102"},
      {"a record cut short after a sound one", "W " + prkdf + " 3003020101A0820400300A"},
      {"an indefinite length", "W " + prkdf + " 30800201010000"},
      {"reads refused: security status", "R " + prkdf + " 6982"},
      {"reads refused: the card's error", "R " + prkdf + " 6F00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(alter("B " + prkdf + "\nR " + prkdf + " 0000\n" + row.change + "\n"));
    EXPECT_EQ(a.All(), before) << "the objects the module had";
    EXPECT_TRUE(applied());
    EXPECT_EQ(a.Count(CKO_PRIVATE_KEY, idBytes("47")), 1u);
    EXPECT_EQ(a.Sign(key, digestInfo), CKR_OK);
    // A new session: the handle's next use checks the card first.
    ASSERT_EQ(a.f->C_OpenSession(a.slot, CKF_SERIAL_SESSION, nullptr, nullptr, &a.session), CKR_OK);
    EXPECT_EQ(a.Sign(key, digestInfo), CKR_OK);
    EXPECT_EQ(a.All(), before);
  }

  // Sound again, without the EC key's record; then as it was.
  ASSERT_TRUE(alter("B " + prkdf + "\nR " + prkdf + " 0000\nK " + prkdf + " 2\n"));
  EXPECT_EQ(a.Count(CKO_PRIVATE_KEY, idBytes("47")), 0u) << "the card's directory, decoded again";
  EXPECT_TRUE(applied());
  EXPECT_EQ(a.Find(CKO_PRIVATE_KEY, idBytes("45")), key) << "the records that stay keep their handles";
  EXPECT_EQ(a.Sign(key, digestInfo), CKR_OK);
  ASSERT_TRUE(alter("B " + prkdf + "\n"));
  EXPECT_EQ(a.Count(CKO_PRIVATE_KEY, idBytes("47")), 1u) << "the directory as it was";
  EXPECT_TRUE(applied());
  EXPECT_EQ(a.Find(CKO_PRIVATE_KEY, idBytes("45")), key);
}

}  // namespace
