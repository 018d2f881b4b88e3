// The client against the project's own scripted module: loading and sharing,
// the module lock across processes, and every misbehaviour of a module turned
// into the client's code and report text.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pkcs11_test_support.h"
#include "suite_env.h"

using p11test::Fake;
using p11test::Report;

// Opens and closes of one library handle, counted where the client makes them:
// this binary's own dlopen and dlclose stand in front of the loader's.
namespace {
std::atomic<long> g_opens{0};
std::atomic<long> g_closes{0};
std::atomic<void*> g_watched{nullptr};
}  // namespace

extern "C" void* dlopen(const char* file, int mode)
{
  static auto real = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
  void* h = real(file, mode);
  if (h != nullptr && h == g_watched.load())
    ++g_opens;
  return h;
}

extern "C" int dlclose(void* h)
{
  static auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
  if (h == g_watched.load())
    ++g_closes;
  return real(h);
}

namespace {

// Counts the client's opens and closes of the fake module for its scope.
class OpenBalance {
public:
  explicit OpenBalance(Fake& f) : opens_(g_opens.load()), closes_(g_closes.load()) { g_watched = f.handle(); }
  ~OpenBalance() { g_watched = nullptr; }
  long opens() const { return g_opens.load() - opens_; }
  long closes() const { return g_closes.load() - closes_; }

private:
  long opens_, closes_;
};

const auto* const kWorkDir = ::testing::AddGlobalTestEnvironment(new p11test::WorkDirEnvironment);

bool fileExists(const std::string& p)
{
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Every test starts from a module that no client has loaded yet.
class Pkcs11FakeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    PKCS11Device::unloadHandles();
    fake.reset();
  }
  void TearDown() override { PKCS11Device::unloadHandles(); }

  Fake fake;
};

// ---------------------------------------------------------------------------
// Loading and sharing

using Pkcs11Loading = Pkcs11FakeTest;

TEST_F(Pkcs11Loading, TwoClientsShareOneInitialisation)
{
  PKCS11Device a, b;
  ASSERT_EQ(a.initLib(FAKEP11_PATH), 0);
  ASSERT_EQ(b.initLib(FAKEP11_PATH), 0);
  EXPECT_EQ(fake.calls("C_GetFunctionList"), 1u);
  EXPECT_EQ(fake.calls("C_Initialize"), 1u);
  EXPECT_EQ(a.module, b.module);
  EXPECT_TRUE(a.libLoaded && b.libLoaded);
  EXPECT_EQ(a.syncName, "LIBFAKEP11.SO");
}

TEST_F(Pkcs11Loading, UnloadFinalisesAndReloadInitialisesAgain)
{
  PKCS11Device a;
  ASSERT_EQ(a.initLib(FAKEP11_PATH), 0);
  PKCS11Device::unloadHandles();
  EXPECT_EQ(fake.calls("C_Finalize"), 1u);
  EXPECT_TRUE(PKCS11Device::pkcs11libraries.empty());
  PKCS11Device b;
  ASSERT_EQ(b.initLib(FAKEP11_PATH), 0);
  EXPECT_EQ(fake.calls("C_Initialize"), 2u);
  EXPECT_NE(a.module, b.module);
}

TEST_F(Pkcs11Loading, NullPathClosesTheSessionButKeepsTheModule)
{
  PKCS11Device a;
  ASSERT_EQ(a.initLib(FAKEP11_PATH), 0);
  ASSERT_EQ(a.initSlots(1), 0);
  ASSERT_EQ(a.openSession(0, true), 0);
  EXPECT_EQ(a.initLibMap(nullptr, false), 0);
  EXPECT_EQ(fake.calls("C_CloseSession"), 1u);
  EXPECT_EQ(a.isSession, -1);
  EXPECT_EQ(a.slotNum, 0);
  EXPECT_FALSE(a.libLoaded);
  EXPECT_EQ(fake.calls("C_Finalize"), 0u);
  EXPECT_EQ(PKCS11Device::pkcs11libraries.count(FAKEP11_PATH), 1u);
}

TEST_F(Pkcs11Loading, InitialiseArgumentsAndLockFile)
{
  const std::string lockFile = p11test::WorkDirEnvironment::lockDir() + "/LIBFAKEP11.SO";
  ::unlink(lockFile.c_str());
  {
    PKCS11Device a;
    ASSERT_EQ(a.initLib(FAKEP11_PATH, true), 0);
    EXPECT_EQ(fake.get("init.null"), 0u);
    EXPECT_EQ(fake.get("init.flags"), CKF_OS_LOCKING_OK);
    EXPECT_EQ(fake.get("init.mutexes"), 0u);
    ASSERT_EQ(a.initSlots(1), 0);
    ASSERT_EQ(a.openSession(0, false), 0);
    EXPECT_FALSE(fileExists(lockFile));
  }
  PKCS11Device::unloadHandles();
  PKCS11Device b;
  ASSERT_EQ(b.initLib(FAKEP11_PATH, false), 0);
  EXPECT_EQ(fake.get("init.null"), 1u);
  EXPECT_TRUE(fileExists(lockFile));
}

// A lock file planted as a symbolic link is not followed: nothing is created at
// its target, and the call goes on without the lock.
TEST_F(Pkcs11Loading, LockFileIsNeverFollowedThroughALink)
{
  const std::string dir = p11test::WorkDirEnvironment::lockDir();
  const std::string target = dir + "/planted-target";
  ::unlink((dir + "/LIBFAKEP11.SO").c_str());
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/LIBFAKEP11.SO").c_str()), 0);
  PKCS11Device a;
  EXPECT_EQ(a.initLib(FAKEP11_PATH), 0);
  EXPECT_EQ(a.initSlots(1), 0);
  EXPECT_FALSE(fileExists(target));
  ::unlink((dir + "/LIBFAKEP11.SO").c_str());
}

struct LoadCase {
  const char* name;
  const char* path;
  const char* knob;
  unsigned long value;
  int code;
  const char* report;
};

const LoadCase kLoadCases[] = {
    {"missing library", "/nonexistent/libnothing.so", nullptr, 0, -2,
     "initLib: LoadLibrary zwróciła błąd: Błąd ładowania biblioteki"},
    {"no C_GetFunctionList", FAKEP11_NOLIST_PATH, nullptr, 0, -3,
     "initLib: GetProcAddress zwróciła błąd: Biblioteka nie zawiera interfejsu PKCS#11"},
    {"path ending in a slash", "/usr/lib/", nullptr, 0, -2,
     "initLib: convertPathToSyncName zwróciła błąd: Błąd ładowania biblioteki"},
    {"C_GetFunctionList failing", FAKEP11_PATH, "rv.C_GetFunctionList", CKR_GENERAL_ERROR, 1,
     "initLib: pFunctionList zwróciła błąd: Błąd biblioteki PKCS#11: Błąd ogólny (CKR_GENERAL_ERROR)"},
    {"C_Initialize failing", FAKEP11_PATH, "init.rv", CKR_DEVICE_ERROR, 1,
     "initLib: C_Initialize zwróciła błąd: Błąd biblioteki PKCS#11: Błąd urządzenia (CKR_DEVICE_ERROR)"},
    {"already initialised", FAKEP11_PATH, "init.rv", CKR_CRYPTOKI_ALREADY_INITIALIZED, 0, ""},
};

TEST_F(Pkcs11Loading, FailuresGiveTheirCodeAndText)
{
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    PKCS11Device::unloadHandles();
    fake.reset();
    if (c.knob)
      fake.set(c.knob, c.value);
    Report r;
    PKCS11Device d;
    d.report = r.get();
    EXPECT_EQ(d.initLib(c.path), c.code);
    EXPECT_EQ(d.libLoaded, c.code == 0);
    const std::string text = r.text();
    if (*c.report)
      EXPECT_NE(text.find(c.report), std::string::npos) << text;
    else
      EXPECT_EQ(text, "");
  }
}

TEST_F(Pkcs11Loading, FailedInitialisationIsRetriedByTheNextLoad)
{
  fake.set("init.rv", CKR_DEVICE_ERROR);
  PKCS11Device a;
  EXPECT_EQ(a.initLib(FAKEP11_PATH), 1);
  EXPECT_EQ(a.lastRv, CKR_DEVICE_ERROR);
  fake.clear("init.rv");
  PKCS11Device b;
  EXPECT_EQ(b.initLib(FAKEP11_PATH), 0);
  EXPECT_EQ(fake.calls("C_Initialize"), 2u);
}

TEST_F(Pkcs11Loading, CountedModeInitialisesForTheFirstAndFinalisesForTheLast)
{
  OpenBalance balance(fake);
  auto a = std::make_unique<PKCS11Device>();
  auto b = std::make_unique<PKCS11Device>();
  ASSERT_EQ(a->initLibCounter(FAKEP11_PATH, false), 0);
  ASSERT_EQ(b->initLibCounter(FAKEP11_PATH, false), 0);
  void* handle = a->module->handle;
  EXPECT_EQ(fake.calls("C_Initialize"), 1u);
  EXPECT_EQ(PKCS11Device::moduleCounters.getCount(handle), 2);
  ASSERT_EQ(b->initSlots(1), 0);
  ASSERT_EQ(b->openSession(0, true), 0);
  EXPECT_EQ(b->initLibCounter(nullptr, false), 0);
  EXPECT_EQ(fake.calls("C_CloseAllSessions"), 1u);
  EXPECT_EQ(fake.calls("C_Finalize"), 0u);
  EXPECT_EQ(PKCS11Device::moduleCounters.getCount(handle), 1);
  EXPECT_EQ(a->initLibCounter(nullptr, false), 0);
  EXPECT_EQ(fake.calls("C_Finalize"), 1u);
  EXPECT_EQ(PKCS11Device::moduleCounters.getCount(handle), 0);
  // Loading again after the last user left initialises again; every open of
  // the library is closed by whoever made it (the sanitizer build checks it).
  ASSERT_EQ(a->initLibCounter(FAKEP11_PATH, false), 0);
  EXPECT_EQ(fake.calls("C_Initialize"), 2u);
  a.reset();
  b.reset();
  PKCS11Device::moduleCounters.clear();
  EXPECT_GT(balance.opens(), 0);
  EXPECT_EQ(balance.opens(), balance.closes());
}

TEST_F(Pkcs11Loading, CloneSharesTheModuleAndRegistersAUse)
{
  OpenBalance balance(fake);
  {
    PKCS11Device src;
    ASSERT_EQ(src.initLib(FAKEP11_PATH), 0);
    ASSERT_EQ(src.initSlots(1), 0);
    ASSERT_EQ(src.openSession(0, false), 0);
    PKCS11Device clone;
    ASSERT_EQ(clone.cloneDevice(src), 0);
    EXPECT_EQ(clone.module, src.module);
    EXPECT_EQ(clone.slotNum, 1);
    EXPECT_EQ(clone.isSession, -1);
    EXPECT_EQ(PKCS11Device::moduleCounters.getCount(src.module->handle), 1);
    EXPECT_EQ(clone.cloneDevice(src), -12);
    PKCS11Device loaded;
    ASSERT_EQ(loaded.initLib(FAKEP11_PATH), 0);
    EXPECT_EQ(loaded.cloneDevice(src), -12);

    ASSERT_EQ(clone.openSession(0, true), 0);
    EXPECT_NE(clone.hSession, src.hSession);
    EXPECT_EQ(clone.closeSession(), 0);
    EXPECT_EQ(src.isSession, 0);
  }
  // The use entry the clone made closes only the open it made itself.
  PKCS11Device::unloadHandles();
  EXPECT_EQ(fake.calls("C_Finalize"), 1u);
  EXPECT_EQ(balance.opens(), 2);
  EXPECT_EQ(balance.closes(), 2);
}

TEST(Pkcs11SyncName, UpperCasedFileName)
{
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/lib/libtoken.so", "LIBTOKEN.SO"}, {"libx.so.1", "LIBX.SO.1"}, {"a/b/", ""},
      {"", ""}, {"./MiXeD-1.so", "MIXED-1.SO"}};
  for (const auto& c : cases)
    EXPECT_EQ(convertPathToSyncName(c.first), c.second) << c.first;
  EXPECT_EQ(convertPathToSyncName(nullptr), "");
}

// ---------------------------------------------------------------------------
// Misbehaving modules: one row per misbehaviour, with the client's code and the
// report text it leaves.

class Pkcs11Misbehaviour : public Pkcs11FakeTest {
protected:
  void open()
  {
    dev.report = report.get();
    ASSERT_EQ(dev.initLib(FAKEP11_PATH), 0);
    ASSERT_EQ(dev.initSlots(1), 0);
    ASSERT_EQ(dev.openSession(0, false), 0);
  }

  PKCS11Device dev;
  Report report;
};

int signWith(PKCS11Device& d, CK_ULONG cap, CK_ULONG* outLen = nullptr)
{
  std::vector<unsigned char> sig(cap);
  CK_ULONG len = cap;
  const unsigned char digestInfo[51] = {0x30};
  const int r = d.signRSA(7, digestInfo, sizeof digestInfo, sig.data(), len, nullptr, 0);
  if (outLen)
    *outLen = len;
  return r;
}

struct MisCase {
  const char* name;
  std::vector<std::pair<const char*, unsigned long>> script;
  std::function<int(PKCS11Device&)> call;
  int code;
  const char* report;  // empty: nothing reported
};

const std::string kLib = ": Błąd biblioteki PKCS#11: ";

const std::vector<MisCase>& misCases()
{
  static const std::vector<MisCase> cases = {
      {"device removed on sign",
       {{"rv.C_Sign", CKR_DEVICE_REMOVED}},
       [](PKCS11Device& d) { return signWith(d, 256); },
       1,
       "signRSA: C_Sign zwróciła błąd: Błąd biblioteki PKCS#11: Urządzenie zostało usunięte (CKR_DEVICE_REMOVED)"},
      {"token not present",
       {{"rv.C_GetTokenInfo", CKR_TOKEN_NOT_PRESENT}},
       [](PKCS11Device& d) {
         CK_TOKEN_INFO ti;
         return d.getTokenInfo(0, &ti);
       },
       -11,
       "getTokenInfo: C_GetTokenInfo zwróciła błąd: Brak tokenu urządzeniu: Brak tokenu w urządzeniu "
       "(CKR_TOKEN_NOT_PRESENT)"},
      {"token not recognised",
       {{"rv.C_GetTokenInfo", CKR_TOKEN_NOT_RECOGNIZED}},
       [](PKCS11Device& d) {
         CK_TOKEN_INFO ti;
         return d.getTokenInfo(0, &ti);
       },
       1,
       "getTokenInfo: C_GetTokenInfo zwróciła błąd: Błąd biblioteki PKCS#11: Token nierozpoznany "
       "(CKR_TOKEN_NOT_RECOGNIZED)"},
      {"PIN locked",
       {{"rv.C_Login", CKR_PIN_LOCKED}},
       [](PKCS11Device& d) { return d.login(reinterpret_cast<const unsigned char*>("1234"), 4, false, false); },
       1,
       "login: C_Login PIN zwróciła błąd: Błąd biblioteki PKCS#11: PIN zablokowany (CKR_PIN_LOCKED)"},
      {"PIN expired on the PIN pad",
       {{"rv.C_Login", CKR_PIN_EXPIRED}},
       [](PKCS11Device& d) { return d.login(nullptr, 0, false, true); },
       1,
       "login: C_Login external PIN zwróciła błąd: Błąd biblioteki PKCS#11: PIN nieważny (CKR_PIN_EXPIRED)"},
      {"user already logged in",
       {{"rv.C_Login", CKR_USER_ALREADY_LOGGED_IN}},
       [](PKCS11Device& d) {
         const int r = d.login(reinterpret_cast<const unsigned char*>("1234"), 4, false, false);
         return r == 0 && d.loggedIn == 1 ? 0 : 99;
       },
       0,
       ""},
      {"logout answering user not logged in",
       {{"rv.C_Logout", CKR_USER_NOT_LOGGED_IN}},
       [](PKCS11Device& d) {
         d.loggedIn = 1;
         const int r = d.logout();
         return d.loggedIn == 0 ? r : 99;
       },
       1,
       "logout: C_Logout zwróciła błąd: Błąd biblioteki PKCS#11: Użytkownik nie był zalogowany "
       "(CKR_USER_NOT_LOGGED_IN)"},
      {"signature too small with its length",
       {{"sign.len", 512}},
       [](PKCS11Device& d) { return signWith(d, 256); },
       1,
       "signRSA: C_Sign zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
      {"signature too small without a length",
       {{"out.mode", 1}, {"sign.len", 512}},
       [](PKCS11Device& d) { return signWith(d, 256); },
       1,
       "signRSA: C_Sign zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
      {"signature length above the buffer",
       {{"out.mode", 2}},
       [](PKCS11Device& d) {
         CK_ULONG len = 0;
         const int r = signWith(d, 256, &len);
         return len == 0 ? r : 99;
       },
       1,
       "signRSA: C_Sign zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
      {"odd ECDSA answer longer than the curve's signature",
       {{"sign.len", 73}},
       [](PKCS11Device& d) {
         unsigned char sig[64];
         CK_ULONG len = sizeof sig;
         const unsigned char digest[32] = {1};
         return d.signECDSA(7, digest, sizeof digest, sig, len, nullptr, 0);
       },
       1,
       "signECDSA: C_Sign zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
      {"odd ECDSA answer of odd length",
       {{"sign.len", 63}},
       [](PKCS11Device& d) {
         unsigned char sig[64];
         CK_ULONG len = sizeof sig;
         const unsigned char digest[32] = {1};
         const int r = d.signECDSA(7, digest, sizeof digest, sig, len, nullptr, 0);
         return r == 0 && len == 63 ? 0 : 99;  // passed on as given: the caller judges it
       },
       0,
       ""},
      // An answer to the ciphertext is not reported: a bad padding must read
      // as a wrong key does. Only a key the token cannot use is.
      {"decryption length above the buffer",
       {{"out.mode", 2}},
       [](PKCS11Device& d) {
         unsigned char in[256] = {}, out[256];
         CK_ULONG len = sizeof out;
         const int r = d.decryptRSA(7, in, sizeof in, out, len);
         return len == 0 && d.lastRv == CKR_BUFFER_TOO_SMALL ? r : 99;
       },
       1,
       ""},
      {"decryption refused with a general error",
       {{"rv.C_Decrypt", CKR_GENERAL_ERROR}},
       [](PKCS11Device& d) {
         unsigned char in[256] = {}, out[256];
         CK_ULONG len = sizeof out;
         return d.decryptRSA(7, in, sizeof in, out, len);
       },
       1,
       ""},
      {"decryption on a removed card",
       {{"rv.C_Decrypt", CKR_DEVICE_REMOVED}},
       [](PKCS11Device& d) {
         unsigned char in[256] = {}, out[256];
         CK_ULONG len = sizeof out;
         return d.decryptRSA(7, in, sizeof in, out, len);
       },
       1,
       "decryptRSA: C_Decrypt zwróciła błąd: Błąd biblioteki PKCS#11: Urządzenie zostało usunięte "
       "(CKR_DEVICE_REMOVED)"},
      {"wrapped key longer than the buffer",
       {{"out.mode", 2}},
       [](PKCS11Device& d) {
         unsigned char key[32] = {}, out[40];
         CK_ULONG len = sizeof out;
         return d.wrapKey(9, key, sizeof key, out, len);
       },
       1,
       "wrapKey: C_WrapKey zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
      {"two certificates with one CKA_ID",
       {{"find.count", 2}},
       [](PKCS11Device& d) {
         CK_OBJECT_HANDLE h = 0;
         const unsigned char id[] = {1, 2, 3};
         return d.getKeyCertHandle(h, nullptr, id, 3, nullptr, 0, nullptr, 0);
       },
       -8,
       ""},
      {"no certificate with the CKA_ID",
       {{"find.count", 0}},
       [](PKCS11Device& d) {
         CK_OBJECT_HANDLE h = 0;
         const unsigned char id[] = {1, 2, 3};
         return d.getKeyCertHandle(h, nullptr, id, 3, nullptr, 0, nullptr, 0);
       },
       -7,
       ""},
      {"search answering more handles than asked",
       {{"find.over", 5}},
       [](PKCS11Device& d) {
         CK_OBJECT_HANDLE h = 0;
         return d.getDataObjectHandle(h, "MVSftCfg");
       },
       1,
       "getDataObjectHandle: C_FindObjects zwróciła błąd: Błąd biblioteki PKCS#11"},
      {"endless search",
       {{"find.endless", 1}},
       [](PKCS11Device& d) {
         std::vector<CK_OBJECT_HANDLE> out;
         const int r = d.getAllKeyCertHandles(out, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
         return out.empty() ? r : 99;
       },
       1,
       ""},
      {"find init failing",
       {{"rv.C_FindObjectsInit", CKR_SESSION_HANDLE_INVALID}},
       [](PKCS11Device& d) {
         CK_OBJECT_HANDLE h = 0;
         return d.getRSAPrivateKeyHandle(h, "k", nullptr, 0, nullptr, 0, nullptr, 0);
       },
       1,
       "getRSAPrivateKeyHandle: C_FindObjectsInit zwróciła błąd: Błąd biblioteki PKCS#11: Błędny uchwyt do sesji "
       "(CKR_SESSION_HANDLE_INVALID)"},
      {"wrong context PIN",
       {{"login.ctx_rv", CKR_PIN_INCORRECT}},
       [](PKCS11Device& d) {
         unsigned char sig[256];
         CK_ULONG len = sizeof sig;
         const unsigned char data[51] = {0x30};
         return d.signRSA(7, data, sizeof data, sig, len, reinterpret_cast<const unsigned char*>("0000"), 4);
       },
       1,
       "signRSA: C_Login for CKU_CONTEXT_SPECIFIC zwróciła błąd: Błąd biblioteki PKCS#11: Błędny PIN "
       "(CKR_PIN_INCORRECT)"},
      {"needless context PIN",
       {{"login.ctx_rv", CKR_OPERATION_NOT_INITIALIZED}},
       [](PKCS11Device& d) {
         unsigned char sig[256];
         CK_ULONG len = sizeof sig;
         const unsigned char data[51] = {0x30};
         return d.signRSA(7, data, sizeof data, sig, len, reinterpret_cast<const unsigned char*>("1234"), 4);
       },
       0,
       ""},
      {"attribute value of a huge length",
       {{"attr.len", 64UL * 1024 * 1024}},
       [](PKCS11Device& d) {
         CK_ULONG len = 0;
         try {
           delete[] d.getObjectAttribute(7, CKA_VALUE, len);
         } catch (const P11DeviceException& e) {
           return e.code;
         }
         return 0;
       },
       1,
       "getObjectAttribute: C_GetAttributeValue zwróciła błąd: Błąd biblioteki PKCS#11"},
      {"attribute length above the buffer",
       {{"attr.mode", 2}},
       [](PKCS11Device& d) {
         CK_ULONG len = 0;
         try {
           delete[] d.getObjectAttribute(7, CKA_VALUE, len);
         } catch (const P11DeviceException& e) {
           return e.code;
         }
         return 0;
       },
       1,
       "getObjectAttribute: C_GetAttributeValue zwróciła błąd: Błąd biblioteki PKCS#11: Zbyt mały bufor"},
      {"attribute unavailable",
       {{"attr.mode", 3}},
       [](PKCS11Device& d) {
         CK_ULONG len = 0;
         try {
           delete[] d.getObjectAttribute(7, CKA_LABEL, len);
         } catch (const P11DeviceException& e) {
           return e.code;
         }
         return 0;
       },
       -9,
       "getObjectAttribute: readAttr.ulValueLen == -1 zwróciła błąd: Nie znaleziono atrybutu"},
      {"ECDH secret of 48 bytes",
       {{"derive.len", 48}},
       [](PKCS11Device& d) {
         unsigned char point[65] = {4}, secret[32];
         CK_ULONG len = sizeof secret;
         return d.generateDHSecret(point, sizeof point, 7, secret, len);
       },
       1,
       ""},
      {"session lost under the client",
       {{"rv.C_GetSessionInfo", CKR_SESSION_HANDLE_INVALID}},
       [](PKCS11Device& d) {
         CK_SESSION_INFO si;
         const int r = d.getSessionInfo(&si);
         return d.isSession == -1 && d.loggedIn == 0 ? r : 99;
       },
       -1,
       ""},
      {"context login of the caller's user type",
       {{"rv.C_Login", CKR_PIN_INCORRECT}},
       [](PKCS11Device& d) {
         return d.login(reinterpret_cast<const unsigned char*>("1234"), 4, CKU_CONTEXT_SPECIFIC);
       },
       1,
       ""},
      {"closing a foreign session handle",
       {{"rv.C_CloseSession", CKR_SESSION_HANDLE_INVALID}},
       [](PKCS11Device& d) { return d.closeSession(CK_SESSION_HANDLE(77)); },
       1,
       "closeSession: C_CloseSession zwróciła błąd: Błąd biblioteki PKCS#11: Błędny uchwyt do sesji "
       "(CKR_SESSION_HANDLE_INVALID)"},
      {"token termination that the module does not support",
       {},
       [](PKCS11Device& d) {
         const int r = d.terminateToken(0, reinterpret_cast<const unsigned char*>("1234"), 4);
         // The client's own session went first: C_InitToken refuses beside one.
         return d.isSession == -1 ? r : 99;
       },
       E_P11D_REFUSED,
       "terminateToken: C_InitToken zwróciła błąd: Nierozpoznany błąd: Funkcja niedostępna "
       "(CKR_FUNCTION_NOT_SUPPORTED)"},
      {"token termination without a PIN on a token without a PIN pad",
       {},
       [](PKCS11Device& d) { return d.terminateToken(0, nullptr, 0); },
       E_P11D_PARAMS,
       ""},
      {"token termination of a slot that is not there",
       {},
       [](PKCS11Device& d) { return d.terminateToken(5, reinterpret_cast<const unsigned char*>("1234"), 4); },
       E_P11D_SLOT_INDEX,
       "terminateToken: slotIdx < 0 || slotIdx >= slotNum"},
      {"PIN change with a blocked PIN",
       {{"rv.C_Login", CKR_PIN_LOCKED}},
       [](PKCS11Device& d) {
         return d.changePIN(reinterpret_cast<const unsigned char*>("1234"), 4,
                            reinterpret_cast<const unsigned char*>("5678"), 4);
       },
       1,
       "changePIN: C_Login PIN zwróciła błąd: Błąd biblioteki PKCS#11: PIN zablokowany (CKR_PIN_LOCKED)"},
      {"PIN change that the module refuses undoes its own login",
       {},
       [](PKCS11Device& d) {
         p11test::Fake f;
         const int r = d.changePIN(reinterpret_cast<const unsigned char*>("1234"), 4,
                                   reinterpret_cast<const unsigned char*>("5678"), 4);
         return f.calls("C_Login") == 1 && f.calls("C_Logout") == 1 && d.loggedIn == 0 &&
                        d.lastRv == CKR_FUNCTION_NOT_SUPPORTED
                    ? r
                    : 99;
       },
       1,
       "changePIN: C_SetPIN zwróciła błąd: Błąd biblioteki PKCS#11: Funkcja niedostępna "
       "(CKR_FUNCTION_NOT_SUPPORTED)"},
      {"PIN change without the new PIN calls nothing",
       {},
       [](PKCS11Device& d) {
         p11test::Fake f;
         const int r = d.changePIN(reinterpret_cast<const unsigned char*>("1234"), 4, nullptr, 0);
         return f.calls("C_Login") == 0 ? r : 99;
       },
       E_P11D_PARAMS,
       ""},
      {"PIN change of a user type other than user or security officer",
       {},
       [](PKCS11Device& d) {
         return d.changePIN(reinterpret_cast<const unsigned char*>("1234"), 4,
                            reinterpret_cast<const unsigned char*>("5678"), 4, CKU_CONTEXT_SPECIFIC);
       },
       E_P11D_PARAMS,
       ""},
      {"user PIN set by a security officer whose PIN is wrong",
       {{"rv.C_Login", CKR_PIN_INCORRECT}},
       [](PKCS11Device& d) {
         p11test::Fake f;
         const int r = d.initPIN(reinterpret_cast<const unsigned char*>("12345678"), 8,
                                 reinterpret_cast<const unsigned char*>("5678"), 4);
         return f.calls("C_Login") == 1 && f.calls("C_Logout") == 0 ? r : 99;
       },
       1,
       "initPIN: C_Login PIN zwróciła błąd: Błąd biblioteki PKCS#11: Błędny PIN (CKR_PIN_INCORRECT)"},
      {"cloud module's last error",
       {{"cloud.error", 4711}},
       [](PKCS11Device& d) { return d.getLastError(); },
       4711,
       ""},
  };
  return cases;
}

TEST_F(Pkcs11Misbehaviour, EachGivesItsCodeAndReportText)
{
  for (const MisCase& c : misCases()) {
    SCOPED_TRACE(c.name);
    PKCS11Device::unloadHandles();
    fake.reset();
    PKCS11Device d;
    Report r;
    d.report = r.get();
    ASSERT_EQ(d.initLib(FAKEP11_PATH), 0);
    ASSERT_EQ(d.initSlots(1), 0);
    ASSERT_EQ(d.openSession(0, false), 0);
    for (const auto& k : c.script)
      fake.set(k.first, k.second);
    EXPECT_EQ(c.call(d), c.code);
    const std::string text = r.text();
    if (*c.report)
      EXPECT_NE(text.find(c.report), std::string::npos) << text;
    else
      EXPECT_EQ(text, "");
  }
}

// A private-key operation that fails for another reason than its input
// looks at the session: one the module dropped is opened anew, one that lost
// its login is no longer taken as logged in, so that the caller's next try
// logs in again instead of failing on the same session.
struct RecoveryCase {
  const char* name;
  const char* failing;  // the scripted function
  CK_RV rv;
  bool sessionGone;  // C_GetSessionInfo answers CKR_SESSION_HANDLE_INVALID
  std::function<int(PKCS11Device&)> call;
  bool looked;  // the session was looked at
};

int deriveWith(PKCS11Device& d)
{
  unsigned char point[65] = {4}, secret[32];
  CK_ULONG len = sizeof secret;
  return d.generateDHSecret(point, sizeof point, 7, secret, len);
}

int ecdsaWith(PKCS11Device& d)
{
  unsigned char sig[64];
  CK_ULONG len = sizeof sig;
  const unsigned char digest[32] = {1};
  return d.signECDSA(7, digest, sizeof digest, sig, len, nullptr, 0);
}

int decryptWith(PKCS11Device& d)
{
  unsigned char in[256] = {}, out[256];
  CK_ULONG len = sizeof out;
  return d.decryptRSA(7, in, sizeof in, out, len);
}

TEST_F(Pkcs11Misbehaviour, FailedPrivateKeyOperationsRecoverTheSession)
{
  auto rsa = [](PKCS11Device& d) { return signWith(d, 256); };
  const RecoveryCase cases[] = {
      {"RSA signature, general error, session gone", "rv.C_Sign", CKR_GENERAL_ERROR, true, rsa, true},
      {"RSA signature, general error, login lost", "rv.C_Sign", CKR_GENERAL_ERROR, false, rsa, true},
      {"RSA signature, session handle invalid", "rv.C_Sign", CKR_SESSION_HANDLE_INVALID, true, rsa, true},
      {"ECDSA signature, token gone", "rv.C_Sign", CKR_TOKEN_NOT_PRESENT, false, ecdsaWith, true},
      {"signature start, general error", "rv.C_SignInit", CKR_GENERAL_ERROR, true, rsa, true},
      {"signature of refused data", "rv.C_Sign", CKR_DATA_LEN_RANGE, true, rsa, false},
      {"key agreement, general error, session gone", "rv.C_DeriveKey", CKR_GENERAL_ERROR, true, deriveWith, true},
      {"key agreement, general error, login lost", "rv.C_DeriveKey", CKR_GENERAL_ERROR, false, deriveWith, true},
      {"key agreement, secret unreadable", "rv.C_GetAttributeValue", CKR_DEVICE_ERROR, true, deriveWith, true},
      {"key agreement with a refused peer point", "rv.C_DeriveKey", CKR_MECHANISM_PARAM_INVALID, true, deriveWith,
       false},
      {"decryption, general error, session gone", "rv.C_Decrypt", CKR_GENERAL_ERROR, true, decryptWith, true},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    PKCS11Device::unloadHandles();
    fake.reset();
    PKCS11Device d;
    Report r;
    d.report = r.get();
    ASSERT_EQ(d.initLib(FAKEP11_PATH), 0);
    ASSERT_EQ(d.initSlots(1), 0);
    ASSERT_EQ(d.openSession(0, false), 0);
    ASSERT_EQ(d.login(reinterpret_cast<const unsigned char*>("1234"), 4, false, false), 0);
    ASSERT_EQ(d.loggedIn, 1);
    const CK_SESSION_HANDLE before = d.hSession;
    fake.set("derive.len", 32);
    fake.set(c.failing, c.rv);
    if (c.sessionGone)
      fake.set("rv.C_GetSessionInfo", CKR_SESSION_HANDLE_INVALID);
    EXPECT_NE(c.call(d), 0);
    // The caller reads the operation's own answer.
    EXPECT_EQ(d.lastRv, c.rv);
    if (!c.looked) {
      EXPECT_EQ(fake.calls("C_GetSessionInfo"), 0u);
      EXPECT_EQ(d.hSession, before);
      EXPECT_EQ(d.loggedIn, 1);
      continue;
    }
    EXPECT_GE(fake.calls("C_GetSessionInfo"), 1u);
    // The public session the fake reports, or a new one: no login either way.
    EXPECT_EQ(d.loggedIn, 0);
    EXPECT_EQ(d.isSession, 0);
    if (c.sessionGone) {
      EXPECT_EQ(fake.calls("C_OpenSession"), 2u);
      EXPECT_NE(d.hSession, before);
    } else {
      EXPECT_EQ(fake.calls("C_OpenSession"), 1u);
      EXPECT_EQ(d.hSession, before);
    }
  }
}

TEST_F(Pkcs11Misbehaviour, WithoutSessionEveryOperationRefuses)
{
  dev.report = report.get();
  ASSERT_EQ(dev.initLib(FAKEP11_PATH), 0);
  unsigned char buf[64];
  CK_ULONG len = sizeof buf;
  CK_OBJECT_HANDLE h = 0;
  EXPECT_EQ(dev.signRSA(1, buf, 8, buf, len, nullptr, 0), -6);
  EXPECT_EQ(dev.logout(), -6);
  EXPECT_EQ(dev.getDataObjectHandle(h, "x"), -6);
  EXPECT_EQ(dev.wrapKey(1, buf, 16, buf, len), -6);
  EXPECT_THROW(dev.getObjectAttribute(1, CKA_VALUE, len), P11DeviceException);
  const std::string text = report.text();
  EXPECT_NE(text.find("signRSA: isSession == -1 zwróciła błąd: Sesja nie była otwarta"), std::string::npos);
  EXPECT_NE(text.find("wrapKey: isSession == -1"), std::string::npos);
  EXPECT_EQ(fake.calls("C_SignInit") + fake.calls("C_Logout") + fake.calls("C_FindObjectsInit"), 0u);
}

TEST_F(Pkcs11Misbehaviour, SlotsSessionsAndLogin)
{
  fake.set("slots", 0);
  dev.report = report.get();
  ASSERT_EQ(dev.initLib(FAKEP11_PATH), 0);
  EXPECT_EQ(dev.initSlots(1), 0);
  EXPECT_EQ(dev.slotNum, 0);
  CK_SLOT_INFO si;
  EXPECT_EQ(dev.getSlotInfo(0, &si), -4);
  EXPECT_EQ(dev.openSession(0, true), -4);
  EXPECT_NE(report.text().find("openSession: slotIdx < 0 || slotIdx >= slotNum zwróciła błąd: "
                               "Niewłaściwy indeks urządzenia"),
            std::string::npos);

  fake.set("slots", 2);
  ASSERT_EQ(dev.initSlots(1), 0);
  ASSERT_EQ(dev.openSession(1, true), 0);
  EXPECT_EQ(fake.get("session.flags"), CKF_SERIAL_SESSION);
  const CK_SESSION_HANDLE first = dev.hSession;
  EXPECT_EQ(dev.openSession(0, false), -5);
  EXPECT_EQ(dev.hSession, first);
  bool ro = false;
  EXPECT_EQ(dev.getReadOnlySession(ro), 0);
  EXPECT_TRUE(ro);

  // Login without a PIN calls nothing; with the PIN pad a null PIN of length 0
  // goes to the module whatever PIN was given.
  EXPECT_EQ(dev.login(nullptr, 0, false, false), -10);
  EXPECT_EQ(fake.calls("C_Login"), 0u);
  EXPECT_EQ(dev.login(reinterpret_cast<const unsigned char*>("1234"), 4, true, true), 0);
  EXPECT_EQ(fake.get("login.pin_null"), 1u);
  EXPECT_EQ(fake.get("login.pin_len"), 0u);
  EXPECT_EQ(fake.get("login.user"), CKU_SO);
  EXPECT_EQ(dev.loggedIn, 1);

  // A failed signature stays in lastRv for its caller; the close that follows
  // answers for C_CloseSession alone.
  fake.set("rv.C_SignInit", CKR_KEY_HANDLE_INVALID);
  EXPECT_EQ(signWith(dev, 256), 1);
  report.text();
  EXPECT_EQ(dev.closeSession(), 0);
  EXPECT_EQ(dev.lastRv, CKR_KEY_HANDLE_INVALID);
  EXPECT_EQ(dev.isSession, -1);
  EXPECT_EQ(dev.loggedIn, 0);
  EXPECT_EQ(report.text().find("closeSession: C_CloseSession"), std::string::npos);
  EXPECT_EQ(dev.closeSession(), -6);

  // A close the module refuses is reported with its own code.
  ASSERT_EQ(dev.openSession(1, true), 0);
  fake.set("rv.C_CloseSession", CKR_KEY_HANDLE_INVALID);
  EXPECT_EQ(dev.closeSession(), 1);
  EXPECT_EQ(dev.lastRv, CKR_KEY_HANDLE_INVALID);
  EXPECT_EQ(dev.isSession, -1);
  EXPECT_NE(report.text().find("closeSession: C_CloseSession zwróciła błąd: Błąd biblioteki PKCS#11: "
                               "Błędny uchwyt klucza (CKR_KEY_HANDLE_INVALID)"),
            std::string::npos);
  fake.set("rv.C_CloseSession", CKR_OK);
}

TEST_F(Pkcs11Misbehaviour, TokenLibraryAndMechanismDescriptions)
{
  fake.set("token.luna", 1);
  fake.set("token.pinpad", 1);
  fake.set("lib.karven", 1);
  fake.set("mech.hw", 0);
  open();
  CK_TOKEN_INFO ti;
  ASSERT_EQ(dev.getTokenInfo(0, &ti), 0);
  EXPECT_TRUE(dev.isLuna);
  EXPECT_TRUE(ti.flags & CKF_LOGIN_REQUIRED);
  EXPECT_TRUE(ti.flags & CKF_PROTECTED_AUTHENTICATION_PATH);
  EXPECT_EQ(dev.login(nullptr, 0, false, true), 0);
  EXPECT_EQ(fake.get("login.pin_null"), 1u);
  CK_SLOT_INFO si;
  ASSERT_EQ(dev.getSlotInfo(0, &si), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(si.slotDescription), 5), "tolvo");
  int cMaj, cMin, lMaj, lMin;
  char manufacturer[33], description[33];
  dev.getLibInfo(cMaj, cMin, manufacturer, description, lMaj, lMin);
  EXPECT_STREQ(description, "KARVEN PKCS#11/cloud");
  EXPECT_STREQ(manufacturer, "KARVEN");
  EXPECT_EQ(cMaj * 100 + cMin, 240);
  EXPECT_EQ(lMaj * 100 + lMin, 107);
  PKCS11RSADescr rsa;
  ASSERT_EQ(dev.getRSAMechanismInfo(0, &rsa), 0);
  EXPECT_EQ(rsa.canGenerate, 1);
  EXPECT_EQ(rsa.canSign, 0);  // CKM_RSA_PKCS without CKF_HW
  EXPECT_EQ(rsa.maxKeySize, 4096);
  PKCS11DSADescr dsa;
  ASSERT_EQ(dev.getDSAMechanismInfo(0, &dsa), 0);
  EXPECT_EQ(dsa.canGenerate + dsa.canSign, 0);
  EXPECT_EQ(dev.getRSAMechanismInfo(0, nullptr), -7);
}

struct KeyPairCase {
  bool luna;
  int canSign;
  unsigned long pubCount, prvCount, prvSign, prvExtractable;
};

TEST_F(Pkcs11Misbehaviour, KeyPairTemplatesFollowTheTokenModel)
{
  const KeyPairCase cases[] = {{false, 0, 5, 7, 0, 2}, {false, 1, 5, 7, 1, 2}, {true, 0, 8, 9, 1, 0}};
  open();
  const unsigned char e[] = {1, 0, 1};
  for (const KeyPairCase& c : cases) {
    dev.isLuna = c.luna;
    CK_OBJECT_HANDLE prv = 0, pub = 0;
    ASSERT_EQ(dev.generateRSAKeyPair(prv, pub, 2048, e, 3, c.canSign, 1, nullptr, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(fake.get("genpub.count"), c.pubCount) << c.luna;
    EXPECT_EQ(fake.get("genprv.count"), c.prvCount) << c.luna;
    EXPECT_EQ(fake.get("genprv.sign"), c.prvSign) << c.luna;
    EXPECT_EQ(fake.get("genprv.extractable"), c.prvExtractable) << c.luna;
    EXPECT_NE(prv, pub);
  }
  const unsigned char id[] = {9, 9};
  CK_OBJECT_HANDLE prv = 0, pub = 0;
  ASSERT_EQ(dev.generateRSAKeyPair(prv, pub, 2048, e, 3, 1, 1, "lbl", id, 2, id, 2), 0);
  EXPECT_EQ(fake.get("genprv.count"), 12u);
}

TEST_F(Pkcs11Misbehaviour, WrappingUsesAShortLivedSessionKey)
{
  open();
  unsigned char key[32] = {1}, out[40];
  CK_ULONG len = sizeof out;
  ASSERT_EQ(dev.wrapKey(9, key, sizeof key, out, len), 0);
  EXPECT_EQ(len, 40u);
  EXPECT_EQ(fake.get("wrap.mech"), CKM_AES_KEY_WRAP);
  EXPECT_EQ(fake.get("create.token"), 0u);
  EXPECT_EQ(fake.get("create.sensitive"), 1u);
  EXPECT_EQ(fake.get("create.extractable"), 1u);
  EXPECT_EQ(fake.get("objects.live"), 0u);
  // A failing wrap still destroys the temporary key.
  fake.set("rv.C_WrapKey", CKR_KEY_NOT_WRAPPABLE);
  len = sizeof out;
  EXPECT_EQ(dev.wrapKey(9, key, sizeof key, out, len), 1);
  EXPECT_EQ(dev.lastRv, CKR_KEY_NOT_WRAPPABLE);
  EXPECT_EQ(fake.get("objects.live"), 0u);

  const std::pair<int, unsigned long> unwrapCases[] = {{0, 1}, {1, 0}, {5, 2}};
  for (const auto& c : unwrapCases) {
    CK_OBJECT_HANDLE h = 0;
    ASSERT_EQ(dev.unwrapKey(9, out, 40, h, c.first), 0);
    EXPECT_EQ(fake.get("unwrap.mech"), CKM_AES_KEY_WRAP);
    EXPECT_EQ(fake.get("unwrap.extractable"), c.second) << c.first;
    EXPECT_EQ(fake.get("unwrap.token"), 0u);
  }
}

TEST_F(Pkcs11Misbehaviour, DerivedSecretsDoNotStayInTheSession)
{
  open();
  unsigned char point[65] = {4}, secret[32];
  CK_ULONG len = sizeof secret;
  fake.set("derive.len", 32);
  ASSERT_EQ(dev.generateDHSecret(point, sizeof point, 7, secret, len), 0);
  EXPECT_EQ(len, 32u);
  EXPECT_EQ(fake.get("objects.live"), 0u);
  EXPECT_EQ(fake.get("derive.count"), 6u);

  unsigned char out[24];
  const unsigned char id[] = {0xAB};
  fake.set("derive.len", 24);
  ASSERT_EQ(dev.deriveECKey(out, sizeof out, point, sizeof point, id, 1), 0);
  EXPECT_EQ(fake.get("derive.count"), 10u);
  EXPECT_EQ(fake.get("derive.token"), 0u);
  EXPECT_EQ(fake.get("objects.live"), 0u);

  fake.set("find.count", 0);
  EXPECT_EQ(dev.deriveECKey(out, sizeof out, point, sizeof point, id, 1), -7);
  EXPECT_EQ(fake.calls("C_DeriveKey"), 2u);
}

TEST_F(Pkcs11Misbehaviour, ListSearchesAppendEveryRound)
{
  open();
  fake.set("find.count", 100);
  std::vector<CK_OBJECT_HANDLE> out = {1, 2, 3};
  ASSERT_EQ(dev.getAllKeyCertHandles(out, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(out.size(), 103u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(fake.calls("C_FindObjects"), 3u);  // 64, 36, then none
  EXPECT_EQ(fake.get("find.template"), 3u);

  // The endless search stops at the handle limit and finalises.
  fake.set("find.endless", 1);
  const unsigned long before = fake.calls("C_FindObjects");
  out.clear();
  EXPECT_EQ(dev.getAllPrivateKeyHandles(out, "x", nullptr, 0, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(fake.calls("C_FindObjects") - before, 65536u / 64 + 1);
  EXPECT_EQ(fake.calls("C_FindObjectsFinal"), 2u);
}

struct AttrCase {
  const char* name;
  unsigned long len, mode;
  int callsExpected;
};

TEST_F(Pkcs11Misbehaviour, AttributeReadsFindTheRightSize)
{
  open();
  const AttrCase cases[] = {{"fits", 100, 0, 1}, {"too small with length", 6000, 0, 2},
                            {"too small without length", 6000, 1, 3}};
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    fake.set("attr.len", c.len);
    fake.set("attr.mode", c.mode);
    CK_ULONG len = 0;
    std::unique_ptr<unsigned char[]> v(dev.getObjectAttribute(7, CKA_VALUE, len));
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(v[c.len - 1], static_cast<unsigned char>('a' + c.len - 1));
    EXPECT_EQ(fake.calls("C_GetAttributeValue"), static_cast<unsigned long>(c.callsExpected));
  }
}

// ---------------------------------------------------------------------------
// The module lock across processes

std::vector<std::pair<long long, long long>> readIntervals(const std::string& path)
{
  std::vector<std::pair<long long, long long>> v;
  std::ifstream f(path);
  int pid;
  long long s, e;
  while (f >> pid >> s >> e)
    v.emplace_back(s, e);
  std::sort(v.begin(), v.end());
  return v;
}

// Forks the signing processes, each loading the module itself, and returns
// their C_Sign intervals. Each runs in a working directory of its own.
std::vector<std::pair<long long, long long>> runSigners(const std::string& dir, bool osLocking)
{
  const std::string log = dir + "/sign.log";
  suitetest::EnvScope logEnv("FAKEP11_SIGNLOG", log.c_str());
  suitetest::EnvScope sleepEnv("FAKEP11_SIGN_SLEEP_US", "15000");
  std::vector<pid_t> kids;
  for (int k = 0; k < 3; ++k) {
    const std::string cwd = dir + "/cwd" + std::to_string(k);
    EXPECT_EQ(mkdir(cwd.c_str(), 0700), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      int rc = 1;
      if (chdir(cwd.c_str()) == 0) {
        PKCS11Device d;
        if (d.initLib(FAKEP11_PATH, osLocking) == 0 && d.initSlots(1) == 0 && d.openSession(0, false) == 0) {
          rc = 0;
          for (int i = 0; i < 4; ++i)
            if (signWith(d, 256) != 0)
              rc = 1;
        }
      }
      _exit(rc);
    }
    kids.push_back(pid);
  }
  for (pid_t p : kids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return readIntervals(log);
}

// The lock file lies in the user's lock folder ($XDG_RUNTIME_DIR, else
// ~/.cache, made when missing), the same for processes in other working
// directories, and never in a working directory.
TEST_F(Pkcs11FakeTest, ModuleLockSerialisesProcesses)
{
  struct Case {
    const char* what;
    bool runtimeDir;
    const char* lockFolder;  // under the case's folder
  } cases[] = {
      {"XDG_RUNTIME_DIR set", true, "/run"},
      {"no XDG_RUNTIME_DIR", false, "/home/.cache"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = p11test::WorkDirEnvironment::path() + "/locked" + std::to_string(n++);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string run = dir + "/run", home = dir + "/home";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    suitetest::EnvScope homeEnv("HOME", home.c_str());
    suitetest::EnvScope runtimeEnv("XDG_RUNTIME_DIR", c.runtimeDir ? run.c_str() : nullptr);
    const auto v = runSigners(dir, false);
    ASSERT_EQ(v.size(), 12u);
    for (std::size_t i = 1; i < v.size(); ++i)
      EXPECT_GE(v[i].first, v[i - 1].second) << "calls " << i - 1 << " and " << i << " overlap";
    EXPECT_TRUE(fileExists(dir + c.lockFolder + "/LIBFAKEP11.SO"));
    for (int k = 0; k < 3; ++k)
      EXPECT_FALSE(fileExists(dir + "/cwd" + std::to_string(k) + "/LIBFAKEP11.SO"));
  }
}

TEST_F(Pkcs11FakeTest, OsLockingUsesNoLockFile)
{
  const std::string dir = p11test::WorkDirEnvironment::path() + "/oslocking";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  suitetest::EnvScope runtimeEnv("XDG_RUNTIME_DIR", dir.c_str());
  const auto v = runSigners(dir, true);
  EXPECT_EQ(v.size(), 12u);
  EXPECT_FALSE(fileExists(dir + "/LIBFAKEP11.SO"));
  for (int k = 0; k < 3; ++k)
    EXPECT_FALSE(fileExists(dir + "/cwd" + std::to_string(k) + "/LIBFAKEP11.SO"));
}

}  // namespace
