#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"

#include <pthread.h>

#include <new>

#include "src/pkcs11/pkcs11impl/front/logger.h"

namespace {
const char* tf(bool b) { return b ? "true" : "false"; }
}  // namespace

void Pkcs11Lock::logState(const char* function, int state, CK_RV rv) const
{
  if (!logger) return;
  logger->LogEntry(function, state, rv, "ID: %ld (%p), enabled: %s, useSystem: %s, locked: %s", ID,
                   static_cast<const void*>(this), tf(enabled), tf(useSystem), tf(locked));
}

Pkcs11Lock::~Pkcs11Lock()
{
  if (mutex && enabled) destroyMutex("Pkcs11Lock::Destroy");
}

CK_RV Pkcs11Lock::Initialize(const CK_C_INITIALIZE_ARGS* args)
{
  if (!args) {
    enabled = false;
  } else if (args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) {
    enabled = true;
    CreateMutex = args->CreateMutex;
    DestroyMutex = args->DestroyMutex;
    LockMutex = args->LockMutex;
    UnlockMutex = args->UnlockMutex;
    useSystem = (args->flags & CKF_OS_LOCKING_OK) != 0;
  } else {
    CreateMutex = nullptr;
    DestroyMutex = nullptr;
    LockMutex = nullptr;
    UnlockMutex = nullptr;
    useSystem = true;
    enabled = (args->flags & CKF_OS_LOCKING_OK) != 0;
  }
  locked = false;
  logState("Pkcs11Lock::Initialize", StateInside, CKR_OK);
  return CKR_OK;
}

CK_RV Pkcs11Lock::Create(const char*)
{
  if (!enabled) return CKR_OK;
  logState("Pkcs11Lock::Create", StateStarting, CKR_OK);
  if (mutex) destroyMutex("Pkcs11Lock::Destroy");
  CK_RV rv = CKR_OK;
  if (useSystem) {
    pthread_mutex_t* m = new (std::nothrow) pthread_mutex_t;
    if (!m) {
      rv = CKR_HOST_MEMORY;
    } else if (pthread_mutex_init(m, nullptr) != 0) {
      delete m;
      rv = CKR_CANT_LOCK;
    } else {
      mutex = m;
    }
  } else {
    void* m = nullptr;
    rv = CreateMutex(&m);
    if (rv == CKR_OK) mutex = m;
  }
  locked = false;
  logState("Pkcs11Lock::Create", rv == CKR_OK ? StateComplete : StateError, rv);
  return rv;
}

CK_RV Pkcs11Lock::Lock()
{
  if (!enabled) return CKR_OK;
  logState("Pkcs11Lock::Lock", StateStarting, CKR_OK);
  CK_RV rv;
  if (!mutex)
    rv = CKR_MUTEX_BAD;
  else if (useSystem)
    rv = pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex)) == 0 ? CKR_OK : CKR_CANT_LOCK;
  else
    rv = LockMutex(mutex);
  if (rv == CKR_OK) locked = true;
  logState("Pkcs11Lock::Lock", rv == CKR_OK ? StateComplete : StateError, rv);
  return rv;
}

CK_RV Pkcs11Lock::TryLock()
{
  if (!enabled) return CKR_OK;
  if (!mutex) return CKR_MUTEX_BAD;
  if (!useSystem || pthread_mutex_trylock(static_cast<pthread_mutex_t*>(mutex)) != 0) return CKR_CANT_LOCK;
  locked = true;
  logState("Pkcs11Lock::TryLock", StateComplete, CKR_OK);
  return CKR_OK;
}

CK_RV Pkcs11Lock::Unlock()
{
  if (!enabled) return CKR_OK;
  logState("Pkcs11Lock::Unlock", StateStarting, CKR_OK);
  CK_RV rv;
  if (!mutex) {
    rv = CKR_MUTEX_BAD;
  } else {
    locked = false;
    if (useSystem) {
      pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
      rv = CKR_OK;
    } else {
      rv = UnlockMutex(mutex);
    }
  }
  logState("Pkcs11Lock::Unlock", rv == CKR_OK ? StateComplete : StateError, rv);
  return rv;
}

CK_RV Pkcs11Lock::destroyMutex(const char* function)
{
  logState(function, StateStarting, CKR_OK);
  CK_RV rv;
  if (!mutex) {
    rv = CKR_MUTEX_BAD;
  } else {
    if (locked) {
      locked = false;
      if (useSystem)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
      else
        UnlockMutex(mutex);
    }
    if (useSystem) {
      pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
      pthread_mutex_destroy(m);
      delete m;
      rv = CKR_OK;
    } else {
      rv = DestroyMutex(mutex);
    }
    mutex = nullptr;
  }
  logState(function, rv == CKR_OK ? StateComplete : StateError, rv);
  return rv;
}

CK_RV Pkcs11Lock::Destroy()
{
  if (!enabled) return CKR_OK;
  return destroyMutex("Pkcs11Lock::Destroy");
}

void Pkcs11Lock::Abandon()
{
  mutex = nullptr;
  locked = false;
}
