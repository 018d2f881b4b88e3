// The global lock in each locking mode and the call log's line format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "logapi.h"
#include "src/pkcs11/pkcs11impl/front/logger.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"

namespace {

struct Counts {
  int create = 0, destroy = 0, lock = 0, unlock = 0;
};
Counts g_counts;
int g_mutexToken;

CK_RV countCreate(CK_VOID_PTR_PTR m)
{
  ++g_counts.create;
  *m = &g_mutexToken;
  return CKR_OK;
}
CK_RV countDestroy(CK_VOID_PTR)
{
  ++g_counts.destroy;
  return CKR_OK;
}
CK_RV countLock(CK_VOID_PTR)
{
  ++g_counts.lock;
  return CKR_OK;
}
CK_RV countUnlock(CK_VOID_PTR)
{
  ++g_counts.unlock;
  return CKR_OK;
}

CK_C_INITIALIZE_ARGS callbacks(CK_FLAGS flags, int given = 4)
{
  CK_C_INITIALIZE_ARGS a{};
  a.CreateMutex = countCreate;
  a.DestroyMutex = countDestroy;
  if (given > 2) a.LockMutex = countLock;
  if (given > 3) a.UnlockMutex = countUnlock;
  a.flags = flags;
  return a;
}

TEST(Pkcs11LockTest, ModeChosenFromTheInitializeArguments)
{
  struct Row {
    const char* what;
    bool args;
    int callbacks;
    CK_FLAGS flags;
    bool enabled, system;
  } rows[] = {
      {"no arguments", false, 0, 0, false, false},
      {"all callbacks", true, 4, 0, true, false},
      {"all callbacks and OS locking", true, 4, CKF_OS_LOCKING_OK, true, true},
      {"OS locking only", true, 0, CKF_OS_LOCKING_OK, true, true},
      {"two callbacks, no flag", true, 2, 0, false, true},
      {"nothing asked", true, 0, 0, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_counts = Counts();
    CK_C_INITIALIZE_ARGS a = callbacks(r.flags, r.callbacks);
    if (r.callbacks == 0) a.CreateMutex = nullptr, a.DestroyMutex = nullptr;
    {
      Pkcs11Lock lock;
      ASSERT_EQ(lock.Initialize(r.args ? &a : nullptr), CKR_OK);
      EXPECT_EQ(lock.IsEnabled(), r.enabled);
      if (r.args) {
        EXPECT_EQ(lock.IsSystem(), r.system);
      }
      ASSERT_EQ(lock.Create(nullptr), CKR_OK);
      ASSERT_EQ(lock.Lock(), CKR_OK);
      EXPECT_EQ(lock.IsLocked(), r.enabled);
      ASSERT_EQ(lock.Unlock(), CKR_OK);
      ASSERT_EQ(lock.Destroy(), CKR_OK);
    }
    const bool viaCallbacks = r.enabled && !r.system;
    EXPECT_EQ(g_counts.create, viaCallbacks ? 1 : 0);
    EXPECT_EQ(g_counts.lock, viaCallbacks ? 1 : 0);
    EXPECT_EQ(g_counts.unlock, viaCallbacks ? 1 : 0);
    EXPECT_EQ(g_counts.destroy, viaCallbacks ? 1 : 0);
  }
}

TEST(Pkcs11LockTest, MissingMutexAndDestroyWhileLocked)
{
  CK_C_INITIALIZE_ARGS os{};
  os.flags = CKF_OS_LOCKING_OK;
  Pkcs11Lock lock;
  lock.Initialize(&os);
  EXPECT_EQ(lock.Lock(), CKR_MUTEX_BAD);
  EXPECT_EQ(lock.Unlock(), CKR_MUTEX_BAD);
  EXPECT_EQ(lock.Destroy(), CKR_MUTEX_BAD);

  g_counts = Counts();
  CK_C_INITIALIZE_ARGS cb = callbacks(0);
  Pkcs11Lock held;
  held.Initialize(&cb);
  ASSERT_EQ(held.Create(nullptr), CKR_OK);
  ASSERT_EQ(held.Lock(), CKR_OK);
  ASSERT_EQ(held.Destroy(), CKR_OK);
  EXPECT_EQ(g_counts.unlock, 1);  // unlocked before it was destroyed
  EXPECT_EQ(g_counts.destroy, 1);
  EXPECT_FALSE(held.HasMutex());
}

// The card log writes to a file of the test's own.
class LogFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    char name[] = "/tmp/p11logXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
    ASSERT_EQ(logAddFileLog(path.c_str()), 0);
  }
  void TearDown() override
  {
    logDelFileLog();
    std::remove(path.c_str());
  }
  // The lines written so far, without their time and process columns.
  std::string text()
  {
    std::ifstream in(path);
    std::stringstream all;
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t p = line.find("]: ");
      all << (p == std::string::npos ? line : line.substr(p + 3)) << "\n";
    }
    return all.str();
  }
  std::string path;
};

TEST_F(LogFile, EntryShapes)
{
  Pkcs11Logger log("P%s: ");
  log.LogEntry("Hidden", StateError, CKR_OK, nullptr);  // disabled: nothing
  log.Enable(true);
  log.LogEntry("F%n()", StateComplete, CKR_OK, nullptr);
  log.LogEntry("C_Close", StateStarting, CKR_OK, "Session: %08lX", 3UL);
  log.LogEntry("C_Close", StateError, CKR_ARGUMENTS_BAD, "plain text");
  // An empty text known only at run time (a zero-length literal format is
  // itself diagnosed); the unused argument after it marks the call as a
  // formatted one, and the text has no conversion that would read it.
  const char* empty = "";
  log.LogEntry("C_Close", StateInside, CKR_OK, empty, 0);
  log.LogEntry("C_Close", 9, CKR_OK, nullptr);
  log.LogEntry("Debug", StateDebug, CKR_OK, nullptr);
  log.EnableByState(StateDebug, true);
  log.LogEntry("Debug", StateDebug, CKR_OK, "%d", 7);
  EXPECT_EQ(text(),
            "P%s: F%n()() [complete] <CKR_OK>\n"
            "P%s: C_Close() [starting] <CKR_OK> Session: 00000003\n"
            "P%s: C_Close() [error]    <CKR_ARGUMENTS_BAD> plain text\n"
            "P%s: C_Close() [inside]   <CKR_OK>\n"
            "P%s: C_Close() <CKR_OK>\n"
            "P%s: Debug() [debug]    <CKR_OK> 7\n");
}

TEST(Pkcs11LoggerTest, PrintHelpers)
{
  struct Row {
    char* text;
    const char* want;
  };
  const unsigned char bytes[] = {0x01, 0xAB, 0x00};
  const CK_ULONG list[] = {1, 2};
  const CK_ULONG two = 2;
  const CK_ULONG mechs[] = {CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS};
  Row rows[] = {
      {Pkcs11Logger::PrintBuffer(bytes, 3), "01 AB 00"},
      {Pkcs11Logger::PrintBuffer(bytes, 0), ""},
      {Pkcs11Logger::PrintBuffer(nullptr, 3), "<null>"},
      {Pkcs11Logger::PrintUlongList(list, &two, false, true, false), "1, 2"},
      {Pkcs11Logger::PrintUlongList(list, &two, true, true, false), "00000001, 00000002"},
      {Pkcs11Logger::PrintUlongList(list, &two, false, true, true), "<len: 2>: 1, 2"},
      {Pkcs11Logger::PrintUlongList(list, &two, false, false, false), "<max: 2>"},
      {Pkcs11Logger::PrintUlongList(nullptr, &two, false, true, true), "<len: 2>: <null>"},
      {Pkcs11Logger::PrintUlongList(nullptr, nullptr, false, true, false), "<null>"},
      {Pkcs11Logger::PrintUlongList(nullptr, nullptr, false, false, true), "<len: null>"},
      {Pkcs11Logger::PrintMechanismTypeList(mechs, 2), "CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS"},
      {Pkcs11Logger::PrintMechanismTypeList(nullptr, 2), "<null>"},
  };
  for (Row& r : rows) {
    EXPECT_STREQ(r.text, r.want);
    Pkcs11Logger::FreeMemAndUnset(&r.text);
    EXPECT_EQ(r.text, nullptr);
  }
  EXPECT_EQ(Pkcs11Logger::PrintMechanismTypeList(mechs, 0), nullptr);
}

TEST(Pkcs11LoggerTest, TemplatesShowKeyMaterialByLengthOnly)
{
  unsigned char secret[] = {0xDE, 0xAD, 0xBE, 0xEF};
  unsigned char label[] = {'a', 'b'};
  CK_ATTRIBUTE t[] = {{CKA_VALUE, secret, sizeof secret}, {CKA_LABEL, label, sizeof label}};
  char* text = Pkcs11Logger::PrintTemplate(t, 2, true, "\n");
  ASSERT_NE(text, nullptr);
  const std::string s = text;
  Pkcs11Logger::FreeMem(text);
  EXPECT_EQ(s.find("DE AD"), std::string::npos) << s;
  EXPECT_EQ(s.find("DEAD"), std::string::npos) << s;
  EXPECT_NE(s.find("CKA_LABEL"), std::string::npos) << s;
}

}  // namespace
