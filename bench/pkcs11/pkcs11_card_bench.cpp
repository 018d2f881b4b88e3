// The card token through the module's function list against the same work
// done straight through the card layer, in one process and without sockets:
// the module (log off) loads the simulated reader library, which hosts the
// ClassIC card simulator. The card is personalised once per run through our
// PKCS#15 layer: the default profile with a user PIN, an RSA-2048 key made by
// openssl and imported, and 20 certificates (P-256, small: see Setup).
//  - CardSign: C_SignInit + C_Sign (RSA PKCS#1 v1.5) against the commands the
//    module sent for one signature, captured at the reader library and sent
//    again through SCCard (checked to be the same bytes).
//  - CardSignCanned: the same pair on a canned-answer card: the reader library
//    answers every recorded command from its record, so only the host's own
//    work is left (microseconds). That is no figure a user sees: a real
//    card's signature takes tens to hundreds of milliseconds, beside which
//    the host's work of either side does not show. The row shows where the
//    host's work goes and has no goal for its ratio.
//  - FindObjects: the 20 certificates found by class and their CKA_ID and
//    CKA_LABEL read, after a first read, against SoftHSM with the same 20
//    certificates as token objects.
//  - CSign: C_SignInit + C_Sign, CKM_RSA_PKCS over a SHA-256 DigestInfo with
//    an RSA-2048 key and CKM_ECDSA over a 32-byte hash with a P-256 key. Our
//    module signs only with card keys: its token is the IAS-ECC card
//    simulator in a second reader (the personalised card, its keys on it,
//    the PKCS#15 application written as the module's tests write it, in
//    plain: see kIasSecureMessaging). SoftHSM signs with session
//    keys of the same types. The card's signatures are checked once with
//    libcrypto against the simulator's keys.
// The module's signature is checked once with openssl. CARD_BENCH_MODULE_LOG
// names a file for the module's log and CARD_BENCH_SHOW prints the calls the
// reader library saw for the first signature, to see why a set-up failed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include "MemFile.h"
#include "cardsim_ias.h"
#include "fakepcsc.h"
#include "personalised_cards.h"
#include "libfmtasn/libasn/asnany.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "sc_card_classic.h"
#include "sc_card_ias.h"
#include "sc_sim.h"
#include "src/pkcs11/pkcs11.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct CardBench;
CardBench& bench();

constexpr const char* kUserPin = "4711";
constexpr const char* kSoPin = "87654321";
constexpr const char* kSofthsmPin = "1234";  // as the program's other SoftHSM token
constexpr const char* kReader = "Fake Reader 0";
constexpr const char* kIasReader = "Fake Reader 1";
// Secure messaging on the IAS-ECC card (its TokenInfo then names a key, which
// the module's default AES key set opens). Off: with it, the card's side of
// every protected command runs in this process too and is timed as ours.
constexpr int kIasSecureMessaging = 0;
constexpr unsigned char kKeyId = 0x45;
constexpr int kCerts = 20;

int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

Bytes readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The INTEGER contents of a DER SEQUENCE (without leading zero octets);
// empty for anything that does not read.
std::vector<Bytes> sequenceIntegers(const Bytes& der)
{
  std::vector<Bytes> out;
  auto length = [&](std::size_t& at, std::size_t& n) {
    if (at >= der.size()) return false;
    n = der[at++];
    if (n < 0x80) return true;
    const std::size_t count = n & 0x7F;
    if (count == 0 || count > 3) return false;
    n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at >= der.size()) return false;
      n = (n << 8) | der[at++];
    }
    return true;
  };
  std::size_t at = 0, n = 0;
  if (der.empty() || der[at++] != 0x30 || !length(at, n) || at + n != der.size()) return {};
  while (at < der.size()) {
    const unsigned char tag = der[at++];
    if (!length(at, n) || at + n > der.size() || tag != 0x02) return {};
    Bytes v(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at + n));
    while (v.size() > 1 && v[0] == 0) v.erase(v.begin());
    out.push_back(v);
    at += n;
  }
  return out;
}

bool fromHex(const std::string& s, Bytes* out)
{
  if (s.size() % 2 != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = s.substr(i, 2);
    const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return false;
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

// The commands of the reader library's call log, in order.
std::vector<Bytes> transmitted(const char* calls)
{
  std::vector<Bytes> out;
  const std::string log = calls != nullptr ? calls : "";
  std::size_t at = 0;
  while ((at = log.find("SCardTransmit ", at)) != std::string::npos) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    const std::size_t cmd = line.find(" cmd=");
    Bytes apdu;
    if (cmd != std::string::npos && fromHex(line.substr(cmd + 5), &apdu)) out.push_back(apdu);
    at = end == std::string::npos ? log.size() : end;
  }
  return out;
}

// One command cut into what SCCard::SendCommand takes.
struct Command {
  unsigned char cla, ins, p1, p2;
  Bytes data;
  bool hasLe = false;
  unsigned int le = 0;
};

bool parseCommand(const Bytes& a, Command* c)
{
  if (a.size() < 4) return false;
  *c = Command{a[0], a[1], a[2], a[3], {}, false, 0};
  if (a.size() == 4) return true;
  if (a.size() == 5) {
    c->hasLe = true;
    c->le = a[4] == 0 ? 256 : a[4];
    return true;
  }
  if (a[4] != 0) {  // short: Lc, data, [Le]
    const std::size_t lc = a[4];
    if (a.size() != 5 + lc && a.size() != 6 + lc) return false;
    c->data.assign(a.begin() + 5, a.begin() + 5 + static_cast<long>(lc));
    if (a.size() == 6 + lc) {
      c->hasLe = true;
      c->le = a[5 + lc] == 0 ? 256 : a[5 + lc];
    }
    return true;
  }
  if (a.size() < 7) return false;  // extended: 00 Lc1 Lc2, data, [Le1 Le2]
  const std::size_t lc = static_cast<std::size_t>(a[5]) << 8 | a[6];
  if (a.size() != 7 + lc && a.size() != 9 + lc) return false;
  c->data.assign(a.begin() + 7, a.begin() + 7 + static_cast<long>(lc));
  if (a.size() == 9 + lc) {
    c->hasLe = true;
    const unsigned int le = static_cast<unsigned int>(a[7 + lc]) << 8 | a[8 + lc];
    c->le = le == 0 ? 65536 : le;
  }
  return true;
}

// The run's card, module and SoftHSM; `error` says what failed to set up.
struct CardBench {
  std::string root;
  std::string error;
  std::unique_ptr<FakePcsc> fake;
  void (*setReplay)(int, int) = nullptr;
  void (*setQuiet)(int) = nullptr;
  SCReaderNolbex* reader = nullptr;
  SCCard* card = nullptr;
  CK_FUNCTION_LIST* ours = nullptr;
  CK_SESSION_HANDLE oursSession = 0;
  CK_SLOT_ID slot = 0;
  CK_OBJECT_HANDLE key = 0;
  CK_FUNCTION_LIST* softhsm = nullptr;
  CK_SESSION_HANDLE softhsmSession = 0;
  std::vector<Bytes> signCommands;  // what the module sent for one signature
  std::string sccardError;          // SCCard did not send the same bytes
  Bytes digestInfo;
  Bytes listedDer;  // the certificate listed kCerts times
  CK_RV lastRv = CKR_OK;  // of the last failed signature
  // CSign: its own set-up error, so that the other benchmarks run without it.
  std::string signError;
  CK_SESSION_HANDLE iasSession = 0;
  CK_SLOT_ID iasSlot = 0;
  CK_OBJECT_HANDLE iasRsa = 0, iasEc = 0;
  CK_OBJECT_HANDLE softhsmRsa = 0, softhsmEc = 0;
  Bytes hash;  // the 32 bytes the ECDSA benchmarks sign

  CardBench()
  {
    try {
      Setup();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  void Setup()
  {
    char dir[] = "/tmp/p11cardbenchXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    root = dir;
    std::atexit([] { sh("rm -rf '" + bench().root + "'"); });  // the run's files, last
    const std::string keyPem = root + "/card.pem";
    if (sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + keyPem + "'") != 0 ||
        sh("openssl rsa -in '" + keyPem + "' -traditional -outform DER -out '" + keyPem + ".der'") != 0)
      throw std::runtime_error("openssl cannot make the card's key");
    // The listed certificates are small (P-256): the card writes every grown
    // directory file beside the old one and gets no space back for the old,
    // so that 20 certificates of the RSA key's size outgrow the simulated
    // card's 30000 bytes.
    if (sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + root +
           "/listed.pem' -subj /CN=Listed -days 2 -outform DER -out '" + root + "/listed.der'") != 0)
      throw std::runtime_error("openssl cannot make the listed certificate");
    listedDer = readBytes(root + "/listed.der");
    // A SHA-256 DigestInfo.
    digestInfo = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
                  0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    for (unsigned char i = 0; i < 32; ++i) digestInfo.push_back(static_cast<unsigned char>(i * 5 + 1));

    fake.reset(new FakePcsc(CARD_BENCH_NOLBEX));
    auto host = reinterpret_cast<int (*)(int, int)>(dlsym(fake->handle, "fake_host_classic"));
    setReplay = reinterpret_cast<void (*)(int, int)>(dlsym(fake->handle, "fake_set_replay"));
    setQuiet = reinterpret_cast<void (*)(int)>(dlsym(fake->handle, "fake_set_quiet"));
    auto hostIas = reinterpret_cast<int (*)(int, int, int)>(dlsym(fake->handle, "fake_host_ias"));
    const char* const names[] = {kReader, kIasReader};
    fake->setReaders(names, 2);
    if (!host || !setReplay || !setQuiet || !host(0, 0)) throw std::runtime_error("the reader library hosts no card");
    Personalise(keyPem);
    try {
      if (!hostIas || !hostIas(1, cardsim::IasCard::kModelPersonalised, kIasSecureMessaging))
        throw std::runtime_error("the reader library hosts no IAS-ECC card");
      PersonaliseIas();
    } catch (const std::exception& e) {
      signError = e.what();
    }
    OpenOurs();
    OpenSofthsm();
    Capture();
    if (signError.empty()) {
      try {
        OpenSigning();
      } catch (const std::exception& e) {
        signError = e.what();
      }
    }
  }

  // The IAS-ECC card's application, written through the card layer as the
  // module's tests write it; the card is released for the module.
  void PersonaliseIas()
  {
    std::unique_ptr<SCReaderNolbex> r(new SCReaderNolbex(kIasReader));
    if (r->Init(0) != SC_OK || r->WaitForCardInsert(5000) != SC_OK)
      throw std::runtime_error("no card in the IAS-ECC reader");
    if (r->Connect(SC_RF_SHARED) != SC_OK) throw std::runtime_error("cannot connect to the IAS-ECC card");
    auto* c = dynamic_cast<SCCard_IAS*>(r->GetCard());
    const std::string error = c == nullptr ? "the card got no IAS-ECC driver" : personalised::writeIasApplication(c);
    r->Disconnect(0);
    r->Release();
    if (!error.empty()) throw std::runtime_error("IAS-ECC card: " + error);
  }

  void Personalise(const std::string& keyPem)
  {
    if (SCReaderNolbex::LoadNolbexFunctions(CARD_BENCH_NOLBEX, "Sim") != SC_OK)
      throw std::runtime_error("the card layer cannot load the reader library");
    reader = new SCReaderNolbex(kReader);
    if (reader->Init(0) != SC_OK || reader->WaitForCardInsert(5000) != SC_OK)
      throw std::runtime_error("no card in the reader");
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (reader->Connect(SC_RF_SHARED) != SC_OK) throw std::runtime_error("cannot connect");
    auto* c = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    if (c == nullptr) throw std::runtime_error("the card got no ClassIC driver");
    card = c;
    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.userPinRef = 0x03;
    info.admObjectRef = 0x04;
    SCCard::PinInitParams soInit;
    soInit.pinTryLimit = 3;
    if (c->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "BENCH", 5, nullptr, 0, kSoPin, &soInit, nullptr,
                          nullptr, nullptr, 0) != SC_OK)
      throw std::runtime_error("cannot initialise the card");
    SCPkcs15Card p15(c);
    SCPkcs15App* app = nullptr;
    if (p15.CreateNewDefaultPkcs15Profile(&app, info, "Bench Token") != 0) throw std::runtime_error("no profile");
    SCCard::PinInitParams user, so;
    user.pinTryLimit = 3;
    so.pinTryLimit = 3;
    if (p15.WritePkcs15Profile(app, kUserPin, &user, kSoPin, &so) != 0)
      throw std::runtime_error("profile not written");
    SCPkcs15AuthObject* pin = nullptr;
    if (app->FindAuthObject(0, &pin) != 0 || pin == nullptr || app->VerifyPin(pin, kUserPin, true, nullptr) != 0)
      throw std::runtime_error("user PIN refused");

    const std::vector<Bytes> parts = sequenceIntegers(readBytes(keyPem + ".der"));
    if (parts.size() != 9) throw std::runtime_error("the key does not read");
    SCPkcs15ObjectAttributeList keyAttrs;
    keyAttrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    keyAttrs.AddStringAttribute(SC_ATTR_LABEL, "Card key", 8);
    keyAttrs.AddBinaryAttribute(SC_ATTR_KEY_ID, &kKeyId, 1);
    const SCPkcs15AttributeType order[] = {
        SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
        SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
        SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
    };
    for (std::size_t i = 0; i < 8; ++i)
      keyAttrs.AddIntegerAttribute(order[i], parts[i + 1].data(), static_cast<unsigned int>(parts[i + 1].size()));
    void* handle = nullptr;
    if (app->CreateObject(&keyAttrs, &handle, 0) != 0) throw std::runtime_error("key not imported");
    // The application's default security environment (0), which the key's
    // use restores in the key's directory; the profile writer creates none.
    const unsigned short keyDf[] = {0x3F00, 0x5015, 0x6000};
    if (c->SelectByPath(keyDf, 3, nullptr) < 0 || c->CreateSeo(0, 0, 0, 0, 0, SCCard_ClassIC::SM_MODE_DEFAULT) != SC_OK)
      throw std::runtime_error("no security environment");

    for (int i = 0; i < kCerts; ++i) {
      const std::string label = "cert-" + std::to_string(i);
      const unsigned char id = static_cast<unsigned char>(0x60 + i);
      SCPkcs15ObjectAttributeList cert;
      cert.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
      cert.AddStringAttribute(SC_ATTR_LABEL, label.c_str(), static_cast<unsigned int>(label.size()));
      cert.AddBinaryAttribute(SC_ATTR_CERT_ID, &id, 1);
      ASNany any(TAG_ANY);
      MemFile in(listedDer.data(), static_cast<long>(listedDer.size()), 0);
      if (any.read(&in, static_cast<long>(listedDer.size()), 0) != static_cast<long>(listedDer.size()) ||
          cert.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any) == nullptr)
        throw std::runtime_error("certificate unread");
      const long rc = app->CreateObject(&cert, &handle, 0);
      if (rc != 0) throw std::runtime_error(label + " not written: " + std::to_string(rc));
    }
  }

  static CK_FUNCTION_LIST* load(const char* path)
  {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(std::string("dlopen ") + path);
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST* f = nullptr;
    if (!get || get(&f) != CKR_OK) throw std::runtime_error("C_GetFunctionList");
    // SoftHSM may be open already for this program's other benchmarks.
    const CK_RV rv = f->C_Initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) throw std::runtime_error("C_Initialize");
    return f;
  }

  // A logged-in session on the first token, or on the token of the slot
  // whose description begins with `reader`.
  static CK_SESSION_HANDLE open(CK_FUNCTION_LIST* f, const char* userPin, CK_SLOT_ID* slot = nullptr,
                                const char* reader = nullptr)
  {
    CK_SLOT_ID slots[8];
    CK_ULONG n = 8;
    if (f->C_GetSlotList(CK_TRUE, slots, &n) != CKR_OK || n == 0) throw std::runtime_error("no token");
    CK_ULONG at = 0;
    if (reader != nullptr) {
      for (at = 0; at < n; ++at) {
        CK_SLOT_INFO info;
        if (f->C_GetSlotInfo(slots[at], &info) == CKR_OK &&
            std::memcmp(info.slotDescription, reader, std::strlen(reader)) == 0)
          break;
      }
      if (at == n) throw std::runtime_error(std::string("no token in ") + reader);
    }
    if (slot != nullptr) *slot = slots[at];
    CK_SESSION_HANDLE s = 0;
    if (f->C_OpenSession(slots[at], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s) != CKR_OK)
      throw std::runtime_error("C_OpenSession");
    const CK_RV rv = f->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(userPin)),
                                std::strlen(userPin));
    if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN) throw std::runtime_error("C_Login: " + std::to_string(rv));
    return s;
  }

  void OpenOurs()
  {
    mkdir((root + "/.KARVEN").c_str(), 0755);
    // The log is off unless CARD_BENCH_MODULE_LOG names a file (to see why a
    // set-up failed). The library is quoted: ';' would start a comment.
    const char* log = std::getenv("CARD_BENCH_MODULE_LOG");
    std::ofstream(root + "/.KARVEN/pkcs11.conf")
        << (log != nullptr ? "EnableLogging = yes\nLogFileName = " + std::string(log) : "EnableLogging = no")
        << "\nNolbexLibrary = \"" << CARD_BENCH_NOLBEX
        << ";Sim\"\nEnabledReaderSubsystems = VORTA-SECK\nPKCS15Flags = 0x10000010\n";
    // The module reads its configuration when it is loaded.
    setenv("HOME", root.c_str(), 1);
    ours = load(CARD_BENCH_KARVENP11);
    // Run before the module's own statics go: logged out and finalised, so
    // that they have no card token to clean up.
    std::atexit([] {
      CardBench& b = bench();
      b.ours->C_Logout(b.oursSession);
      b.ours->C_CloseAllSessions(b.slot);
      if (b.iasSession != 0) {
        b.ours->C_Logout(b.iasSession);
        b.ours->C_CloseAllSessions(b.iasSlot);
      }
      b.ours->C_Finalize(nullptr);
    });
    oursSession = open(ours, kUserPin, &slot, kReader);
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    unsigned char id = kKeyId;
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, &id, 1}};
    CK_ULONG n = 0;
    if (ours->C_FindObjectsInit(oursSession, t, 2) != CKR_OK ||
        ours->C_FindObjects(oursSession, &key, 1, &n) != CKR_OK || ours->C_FindObjectsFinal(oursSession) != CKR_OK ||
        n != 1)
      throw std::runtime_error("the module finds no card key");
  }

  void OpenSofthsm()
  {
    mkdir((root + "/tokens").c_str(), 0700);
    std::ofstream(root + "/softhsm2.conf") << "directories.tokendir = " << root
                                           << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", (root + "/softhsm2.conf").c_str(), 1);
    const std::string init = std::string("softhsm2-util --init-token --free --label bench --pin ") + kSofthsmPin +
                             " --so-pin " + kSoPin;
    if (sh(init) != 0)
      throw std::runtime_error("softhsm2-util");
    softhsm = load(CARD_BENCH_SOFTHSM);
    softhsmSession = open(softhsm, kSofthsmPin);
    CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    const Bytes subject = {0x30, 0x00};
    for (int i = 0; i < kCerts; ++i) {
      const std::string label = "cert-" + std::to_string(i);
      unsigned char id = static_cast<unsigned char>(0x60 + i);
      CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                          {CKA_CERTIFICATE_TYPE, &type, sizeof type},
                          {CKA_TOKEN, &yes, 1},
                          {CKA_ID, &id, 1},
                          {CKA_LABEL, const_cast<char*>(label.data()), label.size()},
                          {CKA_SUBJECT, const_cast<unsigned char*>(subject.data()), subject.size()},
                          {CKA_VALUE, listedDer.data(), listedDer.size()}};
      CK_OBJECT_HANDLE h = 0;
      const CK_RV rv = softhsm->C_CreateObject(softhsmSession, t, 7, &h);
      if (rv != CKR_OK) throw std::runtime_error("SoftHSM C_CreateObject: " + std::to_string(rv));
    }
  }

  static CK_OBJECT_HANDLE findKey(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, unsigned char id)
  {
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, &id, 1}};
    CK_OBJECT_HANDLE key = 0;
    CK_ULONG n = 0;
    if (f->C_FindObjectsInit(s, t, 2) != CKR_OK || f->C_FindObjects(s, &key, 1, &n) != CKR_OK ||
        f->C_FindObjectsFinal(s) != CKR_OK || n != 1)
      throw std::runtime_error("no private key " + std::to_string(id));
    return key;
  }

  // C_SignInit + C_Sign; the signature's length, 0 on failure.
  static CK_ULONG sign(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE type,
                       const Bytes& data, unsigned char* sig, CK_ULONG room)
  {
    CK_MECHANISM m{type, nullptr, 0};
    if (f->C_SignInit(s, &m, key) != CKR_OK ||
        f->C_Sign(s, const_cast<unsigned char*>(data.data()), data.size(), sig, &room) != CKR_OK)
      return 0;
    return room;
  }

  // The IAS-ECC token's session and keys, SoftHSM's session keys of the
  // same types; one signature of each checked.
  void OpenSigning()
  {
    iasSession = open(ours, cardsim::IasCard::UserPin().c_str(), &iasSlot, kIasReader);
    iasRsa = findKey(ours, iasSession, personalised::IasObjects::kSignId);
    iasEc = findKey(ours, iasSession, personalised::IasObjects::kEcId);
    hash.assign(digestInfo.end() - 32, digestInfo.end());
    unsigned char sig[512];
    CK_ULONG n = sign(ours, iasSession, iasRsa, CKM_RSA_PKCS, digestInfo, sig, sizeof sig);
    if (n != 256 || !verify(cardsim::IasCard::Key(cardsim::IasCard::kRsa2048), Bytes(sig, sig + n)))
      throw std::runtime_error("the IAS-ECC card's RSA signature does not verify");
    n = sign(ours, iasSession, iasEc, CKM_ECDSA, hash, sig, sizeof sig);
    if (n != 64 || !verify(cardsim::IasCard::Key(cardsim::IasCard::kEcP256), Bytes(sig, sig + n)))
      throw std::runtime_error("the IAS-ECC card's ECDSA signature does not verify");

    if (std::getenv("CARD_BENCH_SHOW")) {  // the calls of one ECDSA signature
      setQuiet(0);
      fake->clearCalls();
      sign(ours, iasSession, iasEc, CKM_ECDSA, hash, sig, sizeof sig);
      std::fprintf(stderr, "%s", fake->calls());
      setQuiet(1);
    }
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    CK_ULONG bits = 2048;
    unsigned char e[] = {0x01, 0x00, 0x01};
    CK_MECHANISM rsaGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_ATTRIBUTE rsaPub[] = {{CKA_TOKEN, &no, 1}, {CKA_VERIFY, &yes, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits},
                             {CKA_PUBLIC_EXPONENT, e, sizeof e}};
    CK_ATTRIBUTE prv[] = {{CKA_TOKEN, &no, 1}, {CKA_PRIVATE, &yes, 1}, {CKA_SENSITIVE, &yes, 1}, {CKA_SIGN, &yes, 1}};
    CK_OBJECT_HANDLE pub = 0;
    CK_RV rv = softhsm->C_GenerateKeyPair(softhsmSession, &rsaGen, rsaPub, 4, prv, 4, &pub, &softhsmRsa);
    if (rv != CKR_OK) throw std::runtime_error("SoftHSM RSA key: " + std::to_string(rv));
    unsigned char p256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    CK_MECHANISM ecGen{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
    CK_ATTRIBUTE ecPub[] = {{CKA_TOKEN, &no, 1}, {CKA_VERIFY, &yes, 1}, {CKA_EC_PARAMS, p256, sizeof p256}};
    rv = softhsm->C_GenerateKeyPair(softhsmSession, &ecGen, ecPub, 3, prv, 4, &pub, &softhsmEc);
    if (rv != CKR_OK) throw std::runtime_error("SoftHSM EC key: " + std::to_string(rv));
    if (sign(softhsm, softhsmSession, softhsmRsa, CKM_RSA_PKCS, digestInfo, sig, sizeof sig) != 256 ||
        sign(softhsm, softhsmSession, softhsmEc, CKM_ECDSA, hash, sig, sizeof sig) != 64)
      throw std::runtime_error("SoftHSM does not sign");
  }

  // An RSA PKCS#1 v1.5 signature of digestInfo, or an ECDSA r || s of
  // hash, checked with `key`.
  bool verify(EVP_PKEY* key, const Bytes& sig) const
  {
    if (key == nullptr) return false;
    const bool ec = EVP_PKEY_base_id(key) == EVP_PKEY_EC;
    Bytes der = sig;
    if (ec) {
      ECDSA_SIG* es = ECDSA_SIG_new();
      BIGNUM* r = BN_bin2bn(sig.data(), 32, nullptr);
      BIGNUM* s = BN_bin2bn(sig.data() + 32, 32, nullptr);
      if (es == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(es, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(es);
        return false;
      }
      unsigned char* out = nullptr;
      const int n = i2d_ECDSA_SIG(es, &out);
      der.assign(out, out + (n > 0 ? n : 0));
      OPENSSL_free(out);
      ECDSA_SIG_free(es);
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
              (ec || (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                      EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1)) &&
              EVP_PKEY_verify(ctx, der.data(), der.size(), hash.data(), hash.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  }

  bool SignOurs(Bytes* sig)
  {
    CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
    sig->resize(512);
    CK_ULONG n = sig->size();
    CK_RV rv = ours->C_SignInit(oursSession, &m, key);
    if (rv == CKR_OK) rv = ours->C_Sign(oursSession, digestInfo.data(), digestInfo.size(), sig->data(), &n);
    if (rv != CKR_OK) {
      lastRv = rv;
      return false;
    }
    sig->resize(n);
    return n == 256;
  }

  // The captured commands again through SCCard in one transaction; false
  // when one fails or the card answers with an error status.
  bool SignSCCard()
  {
    if (reader->Lock() != SC_OK) return false;
    bool ok = true;
    unsigned char response[1024];
    for (const Bytes& apdu : signCommands) {
      Command c{};
      if (!parseCommand(apdu, &c)) {
        ok = false;
        break;
      }
      unsigned short length = static_cast<unsigned short>(c.le > sizeof response ? sizeof response : c.le);
      const long r = card->SendCommand(c.cla, c.ins, c.p1, c.p2, c.data.empty() ? nullptr : c.data.data(),
                                       static_cast<unsigned short>(c.data.size()), c.hasLe ? response : nullptr,
                                       c.hasLe ? &length : nullptr);
      const unsigned int sw = reader->GetLastSw();
      if (r < 0 || (sw != 0x9000 && (sw >> 8) != 0x61)) {
        ok = false;
        break;
      }
      benchmark::DoNotOptimize(response[0]);
    }
    reader->Unlock(false);
    return ok;
  }

  // openssl verifies the signature with the key's public half.
  void CheckSignature(const Bytes& sig) const
  {
    const Bytes hash(digestInfo.end() - 32, digestInfo.end());
    std::ofstream(root + "/hash.bin", std::ios::binary).write(reinterpret_cast<const char*>(hash.data()), 32);
    std::ofstream(root + "/sig.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(sig.data()), static_cast<std::streamsize>(sig.size()));
    if (sh("openssl pkey -in '" + root + "/card.pem' -pubout -out '" + root + "/card.pub'") != 0 ||
        sh("openssl pkeyutl -verify -pubin -inkey '" + root + "/card.pub' -pkeyopt digest:sha256 -in '" + root +
           "/hash.bin' -sigfile '" + root + "/sig.bin'") != 0)
      throw std::runtime_error("the card's signature does not verify");
  }

  // One signature through the module with the call log on: its commands;
  // then the same through SCCard, which must send the same bytes. Both are
  // recorded for the canned-answer card.
  void Capture()
  {
    Bytes sig;
    fake->clearCalls();
    const bool first = SignOurs(&sig);
    if (std::getenv("CARD_BENCH_SHOW")) std::fprintf(stderr, "%s", fake->calls());  // what the card saw
    if (!first)  // warms the key's records
      throw std::runtime_error("the module does not sign: " + std::to_string(lastRv));
    fake->clearCalls();
    if (!SignOurs(&sig)) throw std::runtime_error("the module does not sign");
    signCommands = transmitted(fake->calls());
    CheckSignature(sig);
    if (signCommands.empty()) throw std::runtime_error("the module sent nothing to sign");
    fake->clearCalls();
    if (!SignSCCard()) {
      sccardError = "SCCard: a captured command failed";
    } else if (transmitted(fake->calls()) != signCommands) {
      sccardError = "SCCard sent other bytes than the module";
    }
    setReplay(0, 1);
    SignOurs(&sig);
    SignSCCard();
    setReplay(0, 0);
    setQuiet(1);
  }
};

CardBench& bench()
{
  static CardBench* b = new CardBench();
  return *b;
}

bool ready(benchmark::State& state, bool sccard, int replay)
{
  CardBench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(("set-up failed: " + b.error).c_str());
    return false;
  }
  if (sccard && !b.sccardError.empty()) {
    state.SkipWithError(b.sccardError.c_str());
    return false;
  }
  b.setReplay(0, replay);
  return true;
}

void cardSignOurs(benchmark::State& state, int replay)
{
  if (!ready(state, false, replay)) return;
  CardBench& b = bench();
  Bytes sig;
  for (auto _ : state) {
    if (!b.SignOurs(&sig)) {
      state.SkipWithError("C_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig.data());
  }
  b.setReplay(0, 0);
  state.SetItemsProcessed(state.iterations());
  state.counters["commands"] = static_cast<double>(b.signCommands.size());
}

void cardSignSCCard(benchmark::State& state, int replay)
{
  if (!ready(state, true, replay)) return;
  CardBench& b = bench();
  for (auto _ : state) {
    if (!b.SignSCCard()) {
      state.SkipWithError("the commands failed");
      break;
    }
  }
  b.setReplay(0, 0);
  state.SetItemsProcessed(state.iterations());
  state.counters["commands"] = static_cast<double>(b.signCommands.size());
}

void BM_CardSign_Ours(benchmark::State& state) { cardSignOurs(state, 0); }
void BM_CardSign_SCCard(benchmark::State& state) { cardSignSCCard(state, 0); }
void BM_CardSignCanned_Ours(benchmark::State& state) { cardSignOurs(state, 2); }
void BM_CardSignCanned_SCCard(benchmark::State& state) { cardSignSCCard(state, 2); }

void findObjects(benchmark::State& state, bool ours)
{
  if (!ready(state, false, 0)) return;
  CardBench& b = bench();
  CK_FUNCTION_LIST* f = ours ? b.ours : b.softhsm;
  const CK_SESSION_HANDLE s = ours ? b.oursSession : b.softhsmSession;
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
  auto once = [&]() {
    CK_OBJECT_HANDLE found[kCerts + 1];
    CK_ULONG n = 0;
    if (f->C_FindObjectsInit(s, &t, 1) != CKR_OK || f->C_FindObjects(s, found, kCerts + 1, &n) != CKR_OK ||
        f->C_FindObjectsFinal(s) != CKR_OK || n != kCerts)
      return false;
    for (CK_ULONG i = 0; i < n; ++i) {
      unsigned char id[16];
      char label[64];
      CK_ATTRIBUTE a[] = {{CKA_ID, id, sizeof id}, {CKA_LABEL, label, sizeof label}};
      if (f->C_GetAttributeValue(s, found[i], a, 2) != CKR_OK || a[0].ulValueLen != 1) return false;
      benchmark::DoNotOptimize(label[0]);
    }
    return true;
  };
  if (!once()) {  // the first read
    state.SkipWithError("search failed");
    return;
  }
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("search failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCerts);
}

void BM_FindObjects_Ours(benchmark::State& state) { findObjects(state, true); }
void BM_FindObjects_Softhsm(benchmark::State& state) { findObjects(state, false); }

// C_Sign through `ours` or SoftHSM, with the RSA-2048 or the P-256 key.
void cSign(benchmark::State& state, bool ours, bool ec)
{
  CardBench& b = bench();
  if (!b.error.empty() || !b.signError.empty()) {
    state.SkipWithError(("set-up failed: " + (b.error.empty() ? b.signError : b.error)).c_str());
    return;
  }
  CK_FUNCTION_LIST* f = ours ? b.ours : b.softhsm;
  const CK_SESSION_HANDLE s = ours ? b.iasSession : b.softhsmSession;
  const CK_OBJECT_HANDLE key = ec ? (ours ? b.iasEc : b.softhsmEc) : (ours ? b.iasRsa : b.softhsmRsa);
  const Bytes& data = ec ? b.hash : b.digestInfo;
  const CK_MECHANISM_TYPE type = ec ? CKM_ECDSA : CKM_RSA_PKCS;
  unsigned char sig[512];
  for (auto _ : state) {
    if (CardBench::sign(f, s, key, type, data, sig, sizeof sig) == 0) {
      state.SkipWithError("C_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CSign_Rsa2048_Ours(benchmark::State& state) { cSign(state, true, false); }
void BM_CSign_Rsa2048_Softhsm(benchmark::State& state) { cSign(state, false, false); }
void BM_CSign_EcdsaP256_Ours(benchmark::State& state) { cSign(state, true, true); }
void BM_CSign_EcdsaP256_Softhsm(benchmark::State& state) { cSign(state, false, true); }

BENCHMARK(BM_CardSign_Ours);
BENCHMARK(BM_CardSign_SCCard);
BENCHMARK(BM_CardSignCanned_Ours);
BENCHMARK(BM_CardSignCanned_SCCard);
BENCHMARK(BM_FindObjects_Ours);
BENCHMARK(BM_FindObjects_Softhsm);
BENCHMARK(BM_CSign_Rsa2048_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSign_Rsa2048_Softhsm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSign_EcdsaP256_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSign_EcdsaP256_Softhsm)->Unit(benchmark::kMicrosecond);

}  // namespace
