// Pkcs11Lock: the mutex with which the module serialises an application's
// calls, of the kind the application chose in C_Initialize: its four mutex
// callbacks, a mutex of the operating system, or none. Not recursive.
#ifndef PKCS11IMPL_PKCS11LOCK_H
#define PKCS11IMPL_PKCS11LOCK_H

#include <atomic>

#include "p11types.h"

class Pkcs11Logger;

class Pkcs11Lock {
public:
  Pkcs11Lock() = default;
  ~Pkcs11Lock();
  Pkcs11Lock(const Pkcs11Lock&) = delete;
  Pkcs11Lock& operator=(const Pkcs11Lock&) = delete;

  CK_RV Initialize(const CK_C_INITIALIZE_ARGS* args);
  CK_RV Create(const char* name);
  CK_RV Lock();
  // Takes the mutex only when that needs no wait: CKR_CANT_LOCK when another
  // holds it, or when the application's callbacks guard it (they cannot try).
  CK_RV TryLock();
  CK_RV Unlock();
  CK_RV Destroy();
  // Forgets the mutex without touching it: a child process after fork holds
  // a copy of a mutex that another thread of the parent may own.
  void Abandon();

  bool IsEnabled() const { return enabled; }
  bool IsSystem() const { return useSystem; }
  bool IsLocked() const { return locked; }
  bool HasMutex() const { return mutex != nullptr; }
  void SetLogger(const Pkcs11Logger* l) { logger = l; }
  const Pkcs11Logger* GetLogger() const { return logger; }

  bool enabled = false;
  bool useSystem = false;
  // Written by the holder, read by the log of any thread that waits for
  // the mutex: atomic, so that the log shows a state and no torn read.
  std::atomic<bool> locked{false};
  void* mutex = nullptr;
  CK_CREATEMUTEX CreateMutex = nullptr;
  CK_DESTROYMUTEX DestroyMutex = nullptr;
  CK_LOCKMUTEX LockMutex = nullptr;
  CK_UNLOCKMUTEX UnlockMutex = nullptr;
  const Pkcs11Logger* logger = nullptr;
  long ID = 0;

private:
  void logState(const char* function, int state, CK_RV rv) const;
  CK_RV destroyMutex(const char* function);
};

// The PKCS#11 call the calling thread is in: the outermost lock guard opens
// it, so nested guards (the slot manager's under the module's) stay in the
// same call. Work that needs doing once per call keys on `Current()`; 0 means
// no call is open (code run outside the module's entry points).
class Pkcs11CallScope {
public:
  static void Enter()
  {
    if (depth()++ == 0) id() = ++last();
  }
  static void Leave()
  {
    if (depth() > 0 && --depth() == 0) id() = 0;
  }
  static unsigned long long Current() { return id(); }

private:
  static unsigned& depth()
  {
    thread_local unsigned d = 0;
    return d;
  }
  static unsigned long long& id()
  {
    thread_local unsigned long long i = 0;
    return i;
  }
  static unsigned long long& last()
  {
    thread_local unsigned long long n = 0;
    return n;
  }
};

// Holds a lock for a scope; `rv` tells whether taking it worked.
class Pkcs11LockGuard {
public:
  explicit Pkcs11LockGuard(Pkcs11Lock& lock) : m_lock(lock), rv(lock.Lock())
  {
    if (rv == CKR_OK) Pkcs11CallScope::Enter();
  }
  ~Pkcs11LockGuard()
  {
    if (rv == CKR_OK) {
      Pkcs11CallScope::Leave();
      m_lock.Unlock();
    }
  }
  Pkcs11LockGuard(const Pkcs11LockGuard&) = delete;
  Pkcs11LockGuard& operator=(const Pkcs11LockGuard&) = delete;

private:
  Pkcs11Lock& m_lock;

public:
  const CK_RV rv;
};

#endif
