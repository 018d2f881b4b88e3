// The built module through dlopen: exports, start as a program, a
// conformance table, locking modes with threads, fork, and configuration
// and environment seen in the log.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "module_harness.h"

namespace {

std::string run(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(ModuleExports, ExactlyTheModuleFunctions)
{
  std::set<std::string> got;
  std::istringstream in(run(std::string("nm -D --defined-only ") + KARVENP11_PATH));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t sp = line.rfind(' ');
    if (sp != std::string::npos) got.insert(line.substr(sp + 1));
  }
  std::set<std::string> want = {"KARVEN_PKCS11_GetVersionString", "KARVEN_PKCS11_GetPinList", "KARVEN_PKCS11_GetPinInfo",
                                "KARVEN_PKCS11_GetPinStatus",     "KARVEN_PKCS11_InitPin",    "KARVEN_PKCS11_ChangePin",
                                "KARVEN_PKCS11_UnblockPin",       "KARVEN_PKCS11_GetTokenData",
                                "KARVEN_PKCS11_SetTokenData",     "InitializeCard",           "GetLastErrorString"};
#define P11_NAME(name, args) want.insert(#name);
  SUITE_P11_FUNCTIONS(P11_NAME)
#undef P11_NAME
  EXPECT_EQ(want.size(), 79u);
  // The shared SOAP runtime's callbacks into the module (karvenp11.map).
  for (const char* name : {"namespaces", "soap_getelement", "soap_putelement", "soap_markelement", "soap_dupelement",
                           "soap_delelement", "_Z13soap_getfaultP4soap", "_Z13soap_putfaultP4soap",
                           "_Z14soap_faultcodeP4soap", "_Z14soap_getheaderP4soap", "_Z14soap_putheaderP4soap",
                           "_Z16soap_faultdetailP4soap", "_Z16soap_faultstringP4soap", "_Z17soap_fault_detailP4soap",
                           "_Z17soap_fault_stringP4soap", "_Z17soap_faultsubcodeP4soap", "_Z18soap_fault_subcodeP4soap",
                           "_Z19soap_serializefaultP4soap", "_Z20soap_serializeheaderP4soap"})
    want.insert(name);
  EXPECT_EQ(got, want);
}

TEST(ModuleExports, StartedAsAProgramPrintsItsVersion)
{
  const std::string out = run(std::string(KARVENP11_PATH) + "; echo rc=$?");
  EXPECT_EQ(out.rfind("KARVEN PKCS#11/cloud 4.99", 0), 0u) << out;
  EXPECT_NE(out.find("\nrc=0\n"), std::string::npos) << out;
  // Two lines of version text, then the status.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

// ---- conformance table --------------------------------------------------------------------

struct Ctx {
  CK_FUNCTION_LIST* f;
  CK_SLOT_ID slot;
  // A read-only and a read/write session on the slot, for initialised rows.
  CK_SESSION_HANDLE ro = 0;
  CK_SESSION_HANDLE rw = 0;
};

struct Row {
  const char* what;
  bool initialised;
  CK_RV want;
  // PKCS#11 v2.40 fixes the answer (SoftHSM must give it too); otherwise
  // the module keeps its own.
  bool standard;
  std::function<CK_RV(Ctx&)> call;
};

CK_UTF8CHAR* pin()
{
  static CK_UTF8CHAR p[] = "1234";
  return p;
}

std::vector<Row> conformanceRows()
{
  static CK_INFO info;
  static CK_SLOT_INFO si;
  static CK_SESSION_INFO sei;
  return {
      {"GetFunctionList(NULL)", false, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetFunctionList(nullptr); }},
      {"GetInfo(NULL)", false, CKR_ARGUMENTS_BAD, false, [](Ctx& c) { return c.f->C_GetInfo(nullptr); }},
      {"GetInfo before Initialize", false, CKR_OK, false, [](Ctx& c) { return c.f->C_GetInfo(&info); }},
      {"GetSlotList before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_ULONG n;
         return c.f->C_GetSlotList(CK_FALSE, nullptr, &n);
       }},
      {"Finalize before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_Finalize(nullptr); }},
      {"OpenSession before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h);
       }},
      {"Initialize with two callbacks", false, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_C_INITIALIZE_ARGS a{};
         a.CreateMutex = [](CK_VOID_PTR_PTR) -> CK_RV { return CKR_OK; };
         a.LockMutex = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
         return c.f->C_Initialize(&a);
       }},
      {"nested Initialize counts", true, CKR_OK, false, [](Ctx& c) { return c.f->C_Initialize(nullptr); }},
      {"GetSlotList(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetSlotList(CK_FALSE, nullptr, nullptr); }},
      {"GetSlotList short buffer", true, CKR_BUFFER_TOO_SMALL, true,
       [](Ctx& c) {
         CK_SLOT_ID ids[1];
         CK_ULONG n = 0;
         return c.f->C_GetSlotList(CK_FALSE, ids, &n);
       }},
      {"GetSlotInfo(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetSlotInfo(c.slot, nullptr); }},
      {"GetSlotInfo unknown slot", true, CKR_SLOT_ID_INVALID, true,
       [](Ctx& c) { return c.f->C_GetSlotInfo(0x7777, &si); }},
      {"GetTokenInfo(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetTokenInfo(c.slot, nullptr); }},
      {"GetMechanismList(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetMechanismList(c.slot, nullptr, nullptr); }},
      {"GetMechanismInfo(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetMechanismInfo(c.slot, CKM_RSA_PKCS, nullptr); }},
      {"OpenSession without serial flag", true, CKR_SESSION_PARALLEL_NOT_SUPPORTED, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(c.slot, CKF_RW_SESSION, nullptr, nullptr, &h);
       }},
      {"OpenSession(NULL handle)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_OpenSession(c.slot, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr); }},
      {"OpenSession unknown slot", true, CKR_SLOT_ID_INVALID, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(0x7777, CKF_SERIAL_SESSION, nullptr, nullptr, &h);
       }},
      {"OpenSession with unknown flag", true, CKR_ARGUMENTS_BAD, false,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(c.slot, CKF_SERIAL_SESSION | 0x80, nullptr, nullptr, &h);
       }},
      {"CloseSession(0)", true, CKR_SESSION_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_CloseSession(0); }},
      {"CloseSession unknown", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_CloseSession(0x5151); }},
      {"GetSessionInfo unknown", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_GetSessionInfo(0x5151, &sei); }},
      {"Finalize(non-null)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // With the counter at one the argument is checked.
         static int x;
         return c.f->C_Finalize(&x);
       }},
      {"Digest is not offered", true, CKR_FUNCTION_NOT_SUPPORTED, false,
       [](Ctx& c) {
         CK_ULONG n = 0;
         return c.f->C_Digest(1, nullptr, 0, nullptr, &n);
       }},
      {"WaitForSlotEvent is not offered", false, CKR_FUNCTION_NOT_SUPPORTED, false,
       [](Ctx& c) { return c.f->C_WaitForSlotEvent(0, nullptr, nullptr); }},
      // ---- login, objects, search, signing, random numbers ----
      {"Login before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_Login(1, CKU_USER, pin(), 4); }},
      {"Sign before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_ULONG n = 0;
         return c.f->C_Sign(1, nullptr, 0, nullptr, &n);
       }},
      {"SignInit before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_SignInit(1, &m, 1);
       }},
      {"Login unknown session", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_Login(0x5151, CKU_USER, pin(), 4); }},
      {"Login vendor PUK type", true, CKR_USER_TYPE_INVALID, true,
       [](Ctx& c) { return c.f->C_Login(c.rw, 0xABEC1002UL, pin(), 4); }},
      {"Logout with nobody logged in", true, CKR_USER_NOT_LOGGED_IN, false, [](Ctx& c) { return c.f->C_Logout(c.rw); }},
      {"Logout unknown session", true, CKR_SESSION_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_Logout(0); }},
      {"InitPIN outside an SO session", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) { return c.f->C_InitPIN(c.rw, pin(), 4); }},
      {"SetPIN in a read-only session", true, CKR_SESSION_READ_ONLY, true,
       [](Ctx& c) { return c.f->C_SetPIN(c.ro, pin(), 4, pin(), 4); }},
      {"CreateObject(NULL template)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_OBJECT_HANDLE o;
         return c.f->C_CreateObject(c.rw, nullptr, 2, &o);
       }},
      {"CreateObject token object in a read-only session", true, CKR_SESSION_READ_ONLY, true,
       [](Ctx& c) {
         CK_OBJECT_CLASS cls = CKO_DATA;
         CK_BBOOL t = CK_TRUE;
         CK_ATTRIBUTE a[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_TOKEN, &t, 1}};
         CK_OBJECT_HANDLE o;
         return c.f->C_CreateObject(c.ro, a, 2, &o);
       }},
      {"DestroyObject(0)", true, CKR_OBJECT_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_DestroyObject(c.rw, 0); }},
      {"GetAttributeValue unknown object", true, CKR_OBJECT_HANDLE_INVALID, true,
       [](Ctx& c) {
         CK_OBJECT_CLASS cls;
         CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof cls};
         return c.f->C_GetAttributeValue(c.rw, 0x4242, &a, 1);
       }},
      {"GetAttributeValue(NULL template)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetAttributeValue(c.rw, 1, nullptr, 1); }},
      {"GetObjectSize(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetObjectSize(c.rw, 1, nullptr); }},
      {"FindObjectsInit(NULL template, 2)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_FindObjectsInit(c.rw, nullptr, 2); }},
      {"FindObjects without init", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_OBJECT_HANDLE o[2];
         CK_ULONG n;
         return c.f->C_FindObjects(c.rw, o, 2, &n);
       }},
      {"FindObjectsFinal without init", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_FindObjectsFinal(c.rw); }},
      {"second FindObjectsInit", true, CKR_OPERATION_ACTIVE, true,
       [](Ctx& c) {
         c.f->C_FindObjectsInit(c.rw, nullptr, 0);
         return c.f->C_FindObjectsInit(c.rw, nullptr, 0);
       }},
      {"FindObjects(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_OBJECT_HANDLE o[2];
         c.f->C_FindObjectsInit(c.rw, nullptr, 0);
         return c.f->C_FindObjects(c.rw, o, 2, nullptr);
       }},
      {"SignInit(NULL mechanism)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_SignInit(c.rw, nullptr, 1); }},
      // v2.40 names CKR_KEY_HANDLE_INVALID; SoftHSM answers CKR_OBJECT_HANDLE_INVALID.
      {"SignInit unknown key", true, CKR_KEY_HANDLE_INVALID, false,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_SignInit(c.rw, &m, 0x4242);
       }},
      {"DecryptInit unknown key", true, CKR_KEY_HANDLE_INVALID, false,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_DecryptInit(c.rw, &m, 0x4242);
       }},
      {"Sign without SignInit", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_BYTE d[4] = {};
         CK_ULONG n = 0;
         return c.f->C_Sign(c.rw, d, 4, nullptr, &n);
       }},
      {"Decrypt without DecryptInit", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_BYTE d[4] = {};
         CK_ULONG n = 0;
         return c.f->C_Decrypt(c.rw, d, 4, nullptr, &n);
       }},
      {"Sign(NULL length)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_BYTE d[4] = {};
         return c.f->C_Sign(c.rw, d, 4, nullptr, nullptr);
       }},
      {"InitToken(NULL label)", true, CKR_ARGUMENTS_BAD, false,
       [](Ctx& c) { return c.f->C_InitToken(c.slot, pin(), 4, nullptr); }},
      {"GenerateRandom(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GenerateRandom(c.rw, nullptr, 8); }},
      {"SeedRandom(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_SeedRandom(c.rw, nullptr, 8); }},
      {"GenerateKeyPair(NULL mechanism)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_BBOOL t = CK_TRUE;
         CK_ATTRIBUTE a{CKA_TOKEN, &t, 1};
         CK_OBJECT_HANDLE pub, priv;
         return c.f->C_GenerateKeyPair(c.rw, nullptr, &a, 1, &a, 1, &pub, &priv);
       }},
  };
}

// Runs every row (or the standard ones) against a loaded module.
int runRows(CK_FUNCTION_LIST* f, bool standardOnly)
{
  int failures = 0;
  Ctx c{f, 0};
  for (const Row& r : conformanceRows()) {
    if (standardOnly && !r.standard) continue;
    if (r.initialised) {
      if (f->C_Initialize(nullptr) != CKR_OK) return 90;
      CK_SLOT_ID ids[8];
      CK_ULONG n = 8;
      if (f->C_GetSlotList(CK_FALSE, ids, &n) != CKR_OK || n == 0) return 91;
      c.slot = ids[0];
      c.ro = c.rw = 0;
      if (f->C_OpenSession(c.slot, CKF_SERIAL_SESSION, nullptr, nullptr, &c.ro) != CKR_OK) return 92;
      if (f->C_OpenSession(c.slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &c.rw) != CKR_OK) return 93;
    }
    const CK_RV rv = r.call(c);
    if (rv != r.want) {
      std::fprintf(stderr, "row '%s': 0x%lX, want 0x%lX\n", r.what, rv, r.want);
      ++failures;
    }
    // Back to the not-initialised state, however many times it was initialised.
    while (f->C_Finalize(nullptr) == CKR_OK) {
    }
  }
  return failures;
}

TEST(ModuleConformance, Table)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {}, [](CK_FUNCTION_LIST* f, FakePcsc*) { return runRows(f, false); }), 0);
}

TEST(ModuleConformance, SoftHsmGivesTheStandardAnswers)
{
  SUITE_NEED(*SOFTHSM_PATH != '\0' && suitetest::havePath(SOFTHSM_PATH), "SoftHSM's module libsofthsm2.so", "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  ModuleHome home;
  mkdir((home.root + "/tokens").c_str(), 0700);
  {
    std::ofstream conf(home.root + "/softhsm2.conf");
    conf << "directories.tokendir = " << home.root << "/tokens\nobjectstore.backend = file\n";
  }
  // The session rows need a token with PINs.
  ASSERT_EQ(std::system(("SOFTHSM2_CONF=" + home.root +
                         "/softhsm2.conf softhsm2-util --init-token --free --label rows --pin 1234 --so-pin 87654321 "
                         ">/dev/null")
                            .c_str()),
            0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    setenv("SOFTHSM2_CONF", (home.root + "/softhsm2.conf").c_str(), 1);
    void* h = dlopen(SOFTHSM_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!h) _exit(101);
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST* f = nullptr;
    if (!get || get(&f) != CKR_OK) _exit(102);
    _exit(runRows(f, true));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ModuleLifecycle, NestedInitializeAndFinalizeInTheLog)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
                         CK_FUNCTION_LIST* again = nullptr;
                         CHILD_EXPECT_RV(bad, f->C_GetFunctionList(&again), CKR_OK);
                         CHILD_EXPECT(bad, again == f && f->version.major == 2 && f->version.minor == 1);
                         return bad;
                       }),
            0);
  const std::string log = home.readLog();
  EXPECT_NE(log.find("Cryptoki was already initialized, Counter: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("initCounter = 1, not really finalized"), std::string::npos);
  EXPECT_NE(log.find("C_Finalize() [error]    <CKR_CRYPTOKI_NOT_INITIALIZED>"), std::string::npos);
}

TEST(ModuleLifecycle, DisableLockingRefusesLockingRequests)
{
  ModuleHome home;
  home.writeConfig("DisableLocking = yes\n", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CK_C_INITIALIZE_ARGS os{};
                         os.flags = CKF_OS_LOCKING_OK;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&os), CKR_CANT_LOCK);
                         CK_C_INITIALIZE_ARGS none{};
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&none), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
  EXPECT_NE(home.readLog().find("Locking disabled in configuration"), std::string::npos);
}

// ---- locking with threads --------------------------------------------------------------------

std::atomic<int> g_creates{0}, g_destroys{0}, g_locks{0}, g_unlocks{0};
CK_RV cbCreate(CK_VOID_PTR_PTR m)
{
  ++g_creates;
  auto* mutex = new pthread_mutex_t;
  pthread_mutex_init(mutex, nullptr);
  *m = mutex;
  return CKR_OK;
}
CK_RV cbDestroy(CK_VOID_PTR m)
{
  ++g_destroys;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
  delete static_cast<pthread_mutex_t*>(m);
  return CKR_OK;
}
CK_RV cbLock(CK_VOID_PTR m)
{
  ++g_locks;
  return pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)) == 0 ? CKR_OK : CKR_CANT_LOCK;
}
CK_RV cbUnlock(CK_VOID_PTR m)
{
  ++g_unlocks;
  return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)) == 0 ? CKR_OK : CKR_GENERAL_ERROR;
}

// 8 threads open, query and close sessions; `serialise` when the mode
// leaves serialising to the application.
int hammer(CK_FUNCTION_LIST* f, bool serialise)
{
  std::atomic<int> bad{0};
  std::mutex appLock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        std::unique_lock<std::mutex> g(appLock, std::defer_lock);
        if (serialise) g.lock();
        CK_SESSION_HANDLE h = 0;
        CK_SESSION_INFO info;
        CK_ULONG n = 0;
        if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++bad;
        if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) {
          ++bad;
          continue;
        }
        if (f->C_GetSessionInfo(h, &info) != CKR_OK || info.slotID != 0) ++bad;
        CK_SLOT_INFO slot;
        CK_TOKEN_INFO token;
        if (f->C_GetSlotInfo(0, &slot) != CKR_OK || !(slot.flags & CKF_TOKEN_PRESENT)) ++bad;
        if (f->C_GetTokenInfo(0, &token) != CKR_OK) ++bad;
        if (f->C_CloseSession(h) != CKR_OK) ++bad;
      }
    });
  for (std::thread& t : threads) t.join();
  return bad;
}

TEST(ModuleLocking, EightThreadsInEachMode)
{
  struct Mode {
    const char* what;
    int kind;  // 0 none, 1 OS locking, 2 counted callbacks, 3 callbacks and OS locking
    bool serialise;
    bool lockLog;  // the lock's own calls logged, with its state
  } modes[] = {{"no locking", 0, true, false},
               {"OS locking", 1, false, false},
               {"callbacks", 2, false, false},
               {"callbacks with OS locking", 3, false, false},
               {"OS locking, lock calls logged", 1, false, true},
               {"callbacks, lock calls logged", 2, false, true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    ModuleHome home;
    home.writeConfig(m.lockLog ? "EnableLockLogging = yes\n" : "", true);
    const int kind = m.kind;
    const bool serialise = m.serialise;
    EXPECT_EQ(runInChild(home, {},
                         [kind, serialise](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                           int bad = 0;
                           fake->setCard(0, 1, 0);
                           CK_C_INITIALIZE_ARGS a{};
                           if (kind >= 2) {
                             a.CreateMutex = cbCreate;
                             a.DestroyMutex = cbDestroy;
                             a.LockMutex = cbLock;
                             a.UnlockMutex = cbUnlock;
                           }
                           if (kind == 1 || kind == 3) a.flags = CKF_OS_LOCKING_OK;
                           CHILD_EXPECT_RV(bad, f->C_Initialize(kind == 0 ? nullptr : &a), CKR_OK);
                           bad += hammer(f, serialise);
                           CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                           if (kind == 2) {
                             // One mutex for the global lock, one for the slot manager's.
                             CHILD_EXPECT(bad, g_creates == 2 && g_destroys == 2);
                             CHILD_EXPECT(bad, g_locks > 0 && g_locks == g_unlocks);
                           } else {
                             CHILD_EXPECT(bad, g_creates == 0 && g_locks == 0);
                           }
                           return bad;
                         }),
              0);
    if (m.lockLog) {
      EXPECT_NE(home.readLog().find("Pkcs11Lock::Lock"), std::string::npos);
    }
  }
}

// Threads that each initialise and finalise the library themselves, all
// starting at once: the first C_Initialize of one races the nested ones of
// the others, and a last C_Finalize races a new first C_Initialize. Every
// call between a thread's own C_Initialize and C_Finalize must work.
TEST(ModuleLocking, EveryThreadInitialisesAndFinalisesItself)
{
  struct Mode {
    const char* what;
    bool callbacks;
  } modes[] = {{"OS locking", false}, {"callbacks", true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    ModuleHome home;
    home.writeConfig("", true);
    const bool callbacks = m.callbacks;
    EXPECT_EQ(runInChild(home, {},
                         [callbacks](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                           int bad = 0;
                           fake->setCard(0, 1, 0);
                           CK_C_INITIALIZE_ARGS a{};
                           if (callbacks) {
                             a.CreateMutex = cbCreate;
                             a.DestroyMutex = cbDestroy;
                             a.LockMutex = cbLock;
                             a.UnlockMutex = cbUnlock;
                           } else {
                             a.flags = CKF_OS_LOCKING_OK;
                           }
                           std::atomic<int> failed{0}, waiting{8};
                           std::vector<std::thread> threads;
                           for (int t = 0; t < 8; ++t)
                             threads.emplace_back([&] {
                               --waiting;
                               while (waiting > 0) std::this_thread::yield();
                               for (int i = 0; i < 10; ++i) {
                                 CK_FUNCTION_LIST* own = nullptr;
                                 if (f->C_GetFunctionList(&own) != CKR_OK || own != f) ++failed;
                                 if (f->C_Initialize(&a) != CKR_OK) {
                                   ++failed;
                                   continue;
                                 }
                                 CK_INFO libraryInfo;
                                 if (f->C_GetInfo(&libraryInfo) != CKR_OK) ++failed;
                                 CK_ULONG n = 0;
                                 CK_SESSION_HANDLE h = 0;
                                 CK_SESSION_INFO info;
                                 if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++failed;
                                 if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) ++failed;
                                 if (f->C_GetSessionInfo(h, &info) != CKR_OK) ++failed;
                                 if (f->C_CloseSession(h) != CKR_OK) ++failed;
                                 if (f->C_Finalize(nullptr) != CKR_OK) ++failed;
                               }
                             });
                           for (std::thread& t : threads) t.join();
                           CHILD_EXPECT(bad, failed == 0);
                           CK_ULONG n = 0;
                           CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                           // Every mutex made was destroyed by a last C_Finalize.
                           CHILD_EXPECT(bad, g_creates == g_destroys && g_locks == g_unlocks);
                           CHILD_EXPECT(bad, callbacks ? g_creates >= 2 : g_creates == 0);
                           return bad;
                         }),
              0);
  }
}

// A first user initialises the module without arguments; other users of the
// same process (threads here, each of its own) initialise it again with OS
// locking and call it at the same time as the first. Counted users cannot
// promise each other to call one at a time, so every call must work and,
// under the sanitiser, touch no card state that another call freed.
TEST(ModuleLocking, UsersWithLockingBesideAFirstUserWithout)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_C_INITIALIZE_ARGS os{};
                         os.flags = CKF_OS_LOCKING_OK;
                         std::atomic<int> failed{0}, waiting{5};
                         auto calls = [&] {
                           for (int i = 0; i < 25; ++i) {
                             CK_ULONG n = 0;
                             if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++failed;
                             CK_SLOT_INFO slot;
                             if (f->C_GetSlotInfo(0, &slot) != CKR_OK || !(slot.flags & CKF_TOKEN_PRESENT)) ++failed;
                             CK_TOKEN_INFO token;
                             if (f->C_GetTokenInfo(0, &token) != CKR_OK) ++failed;
                             CK_SESSION_HANDLE h = 0;
                             if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) {
                               ++failed;
                               continue;
                             }
                             if (f->C_CloseSession(h) != CKR_OK) ++failed;
                           }
                         };
                         std::vector<std::thread> users;
                         for (int t = 0; t < 4; ++t)
                           users.emplace_back([&] {
                             --waiting;
                             while (waiting > 0) std::this_thread::yield();
                             if (f->C_Initialize(&os) != CKR_OK) {
                               ++failed;
                               return;
                             }
                             calls();
                             if (f->C_Finalize(nullptr) != CKR_OK) ++failed;
                           });
                         --waiting;
                         while (waiting > 0) std::this_thread::yield();
                         calls();
                         for (std::thread& t : users) t.join();
                         CHILD_EXPECT(bad, failed == 0);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                         return bad;
                       }),
            0);
}

// A process forked while another thread is inside C_Initialize: the child
// must neither wait for that thread nor reuse the half-built state.
TEST(ModuleLocking, ForkWhileAnotherThreadInitialises)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         // The first mutex the module asks for stalls its C_Initialize
                         // until the process has forked.
                         static std::atomic<int> stage{0};
                         CK_C_INITIALIZE_ARGS a{};
                         a.CreateMutex = [](CK_VOID_PTR_PTR m) -> CK_RV {
                           int expected = 0;
                           if (stage.compare_exchange_strong(expected, 1))
                             while (stage.load() != 2) std::this_thread::yield();
                           return cbCreate(m);
                         };
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         CK_RV initRv = CKR_GENERAL_ERROR;
                         std::thread initialiser([&] { initRv = f->C_Initialize(&a); });
                         while (stage.load() != 1) std::this_thread::yield();
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           CK_ULONG n = 0;
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(nullptr), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT(cbad, n == 1);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           std::fflush(nullptr);
                           _exit(cbad);
                         }
                         stage = 2;
                         initialiser.join();
                         CHILD_EXPECT_RV(bad, initRv, CKR_OK);
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- fork --------------------------------------------------------------------------------------

TEST(ModuleFork, ChildStartsAfreshAndTheParentKeepsItsSession)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CK_C_INITIALIZE_ARGS a{};
                         a.CreateMutex = cbCreate;
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&a), CKR_OK);
                         CK_SESSION_HANDLE h = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
                         // Hold the module's own mutexes across fork: the child must not wait for them.
                         std::vector<pthread_mutex_t*> held;
                         g_creates = 0;
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           CK_ULONG n = 0;
                           CK_SESSION_INFO info;
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CHILD_EXPECT_RV(cbad, f->C_GetSessionInfo(h, &info), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CK_INFO li;
                           CHILD_EXPECT_RV(cbad, f->C_GetInfo(&li), CKR_OK);
                           CK_C_INITIALIZE_ARGS os{};
                           os.flags = CKF_OS_LOCKING_OK;
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(&os), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_GetSessionInfo(h, &info), CKR_SESSION_HANDLE_INVALID);
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
                           std::fflush(nullptr);
                           _exit(cbad);
                         }
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CK_SESSION_INFO info;
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

TEST(ModuleFork, LockHeldAtForkDoesNotBlockTheChild)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         static pthread_mutex_t* last = nullptr;
                         CK_C_INITIALIZE_ARGS a{};
                         a.CreateMutex = [](CK_VOID_PTR_PTR m) -> CK_RV {
                           const CK_RV rv = cbCreate(m);
                           last = static_cast<pthread_mutex_t*>(*m);
                           return rv;
                         };
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&a), CKR_OK);
                         // The global lock's mutex is the last one made; another thread of
                         // the parent holds it while the process forks.
                         pthread_mutex_lock(last);
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(nullptr), CKR_OK);
                           CK_ULONG n = 0;
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           std::fflush(nullptr);
                           _exit(cbad);
                         }
                         pthread_mutex_unlock(last);
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- card removal -----------------------------------------------------------------------------

TEST(ModuleCards, RemovedCardClosesSessionsAndHotplugGivesNewIds)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_SESSION_HANDLE h = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
                         CK_TOKEN_INFO ti;
                         CHILD_EXPECT_RV(bad, f->C_GetTokenInfo(0, &ti), CKR_OK);
                         CHILD_EXPECT(bad, std::string(reinterpret_cast<char*>(ti.label), 32) ==
                                               "KARVEN" + std::string(26, ' '));
                         CHILD_EXPECT(bad, (ti.flags & CKF_WRITE_PROTECTED) != 0);
                         fake->setCard(0, 0, 0);
                         CK_SESSION_INFO info;
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_SESSION_CLOSED);
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_SESSION_HANDLE_INVALID);
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h),
                                         CKR_TOKEN_NOT_PRESENT);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                         CHILD_EXPECT(bad, n == 0);
                         // A second reader comes: with hotplug on, the size query shows its
                         // three slots after the first reader's three.
                         const char* names[] = {"Fake Reader 0", "Fake Reader 1"};
                         fake->setReaders(names, 2);
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                         CK_SLOT_ID ids[8] = {};
                         n = 8;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, ids, &n), CKR_OK);
                         CHILD_EXPECT(bad, n == 6);
                         for (CK_ULONG i = 0; i < n && i < 8; ++i) CHILD_EXPECT(bad, ids[i] == i);
                         CK_SLOT_INFO si;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotInfo(ids[3], &si), CKR_OK);
                         CHILD_EXPECT(bad, std::string(reinterpret_cast<char*>(si.slotDescription), 13) == "Fake Reader 1");
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- configuration and environment in the log ----------------------------------------------------

TEST(ModuleConfiguration, EnvironmentOverridesSeenInTheLog)
{
  ModuleHome home;
  home.writeConfig("Hotplug = full\n", true);
  EXPECT_EQ(runInChild(home,
                       {{"KARVEN_PKCS11_HOTPLUG", "sideways"},
                        {"KARVEN_PKCS11_PKCS15_FLAGS", "0x3000"},
                        {"KARVEN_PKCS11_INIT_PROFILE", "qualified"}},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
  const std::string log = home.readLog();
  EXPECT_NE(log.find("env(KARVEN_PKCS11_HOTPLUG)=sideways, ignored invalid"), std::string::npos) << log;
  EXPECT_NE(log.find("Hotplug: full"), std::string::npos) << log;
  EXPECT_NE(log.find("env(KARVEN_PKCS11_PKCS15_FLAGS)=0x3000 (0x3000)"), std::string::npos);
  EXPECT_NE(log.find("InitProfile: 'qualified'"), std::string::npos);
  EXPECT_NE(log.find("Reading options from  user config file: ~/.KARVEN/pkcs11.conf"), std::string::npos);
  EXPECT_NE(log.find("----- MARKER -----"), std::string::npos);
}

TEST(ModuleConfiguration, LoggingSwitchedOffByTheEnvironment)
{
  struct Row {
    const char* value;
    bool logged;
  } rows[] = {{"no", false}, {"OFF", false}, {"", true}, {"1", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    ModuleHome home;
    home.writeConfig("", true);
    EXPECT_EQ(runInChild(home, {{"KARVEN_PKCS11_ENABLE_LOGGING", r.value}},
                         [](CK_FUNCTION_LIST* f, FakePcsc*) {
                           CK_INFO info;
                           return f->C_GetInfo(&info) == CKR_OK ? 0 : 1;
                         }),
              0);
    EXPECT_EQ(home.readLog().find("C_GetInfo()") != std::string::npos, r.logged);
  }
}

TEST(ModuleConfiguration, DelayedAndVerboseInitialisation)
{
  ModuleHome home;
  home.writeConfig("", true);
  const std::string err = home.root + "/stderr.txt";
  EXPECT_EQ(runInChild(home, {{"KARVEN_PKCS11_DELAYED_INIT", "1"}, {"KARVEN_PKCS11_VERBOSE_INIT", "yes"}},
                       [err](CK_FUNCTION_LIST* f, FakePcsc*) {
                         // The first C_GetFunctionList (in the harness) ran the delayed initialisation.
                         if (!std::freopen(err.c_str(), "w", stderr)) return 1;
                         CK_INFO info;
                         return f->C_GetInfo(&info) == CKR_OK ? 0 : 1;
                       }),
            0);
  const std::string log = home.readLog();
  EXPECT_NE(log.find("Loading app: '"), std::string::npos);
  // The program's path only: its arguments could hold PINs.
  EXPECT_EQ(log.find("--gtest"), std::string::npos) << log;
}

}  // namespace
