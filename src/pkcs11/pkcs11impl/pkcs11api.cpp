// The exported PKCS#11 functions: each logs its start and result, forwards
// to the application object and turns any escaping exception into
// CKR_GENERAL_ERROR.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "app.h"
#include "main.h"
#include "p11dump.h"

// Most calls run through entry, which fetches the application object, runs the given body and logs
// its result; sessionCall and unsupported supply the body for calls that need only a session
// handle and for those answered with a refusal. C_GetFunctionList, C_Initialize, C_Finalize and
// C_GetInfo write the pattern out themselves, with extra log entries and early returns.
// C_Initialize and C_Finalize share initializationCounter under g_initMutex, so several users in
// one process can each make their own pair of calls. The function list is built on first use from
// the exported functions.
#define P11_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// C_Initialize and C_Finalize run one at a time, whatever locking the
// application chose: threads that each initialise the library would
// otherwise build the slot manager and the lock twice, or see a last
// C_Finalize tear down what a new first C_Initialize just counted on.
std::mutex g_initMutex;

// A child process gets the mutex afresh: a thread of the parent may have
// held it at fork, and that thread does not exist in the child.
void renewInitMutexInChild() { new (&g_initMutex) std::mutex(); }

// The constructor runs with the library's other static objects, so the handler is registered
// before a program normally gets to call C_Initialize and fork. The prepare and parent slots stay
// null: the parent goes on using its mutex as it is.
struct InitMutexForkHandler {
  InitMutexForkHandler() { pthread_atfork(nullptr, nullptr, &renewInitMutexInChild); }
} g_initMutexForkHandler;

void finish(CPkcs11App* app, const char* name, CK_RV rv)
{
  app->GetLogger().LogEntry(name, rv == CKR_OK ? StateComplete : StateError, rv, nullptr);
}

// The shape of an entry point; `body` returns the application's result.
template <class Body>
CK_RV entry(const char* name, const char* exceptionText, Body&& body)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    // The body logs its own StateStarting entry; only the closing one is added here. Its return
    // code reaches the caller unchanged.
    const CK_RV rv = body(app);
    finish(app, name, rv);
    return rv;
  } catch (...) {
    // The logger may be what threw, so this second attempt is guarded too: an exception must not
    // leave an extern "C" function for a C caller. A failed log entry is dropped and the caller
    // still gets the error code.
    try {
      app->GetLogger().LogEntry(name, StateError, CKR_GENERAL_ERROR, exceptionText);
    } catch (...) {
    }
    return CKR_GENERAL_ERROR;
  }
}

constexpr const char* kCaught = "Exception caught!!";
// Like kCaught, this is passed to LogEntry in the place of the format, so neither text may contain
// a percent sign.
constexpr const char* kCaughtUnknown = "Caugth unknown exception";

// One of the functions the module does not offer: in a child process
// after fork it is not initialised either.
CK_RV unsupported(const char* name)
{
  return entry(name, kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK, nullptr);
    return app->IsForkedChild() ? CKR_CRYPTOKI_NOT_INITIALIZED : CKR_FUNCTION_NOT_SUPPORTED;
  });
}

// A session operation served by the card tokens' own layers.
CK_RV sessionCall(const char* name, CK_SESSION_HANDLE h, const char* exceptionText = kCaught)
{
  // Only the handle is passed on, so the result is whatever SessionOperation says about that
  // session. A different exceptionText changes the log, not the code returned.
  return entry(name, exceptionText, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK, "Session: %08lX", h);
    return app->SessionOperation(h);
  });
}

// The module's function list, filled once: programs ask for it from
// several threads at once.
CK_FUNCTION_LIST* functionList();

}  // namespace

// Programs call this before C_Initialize to find the other entry points, so it sets up the global
// data if needed and does not ask whether the library is initialised. The caller receives a
// pointer to the module's one shared list and must not free it.
P11_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList)
{
  if (!initialized) Pkcs11InitializeGlobalData();
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    app->GetLogger().LogEntry("C_GetFunctionList", StateStarting, CKR_OK, "ppFunctionList: %p",
                              static_cast<void*>(ppFunctionList));
    if (!ppFunctionList) {
      app->GetLogger().LogEntry("C_GetFunctionList", StateError, CKR_ARGUMENTS_BAD, "ppFunctionList = <null> !!");
      return CKR_ARGUMENTS_BAD;
    }
    *ppFunctionList = functionList();
    // Written out by hand and shown as 2.01, these numbers have to change together with
    // list.version in makeFunctionList.
    app->GetLogger().LogEntry("C_GetFunctionList", StateComplete, CKR_OK, "PKCS#11 function list version: %u.%02u",
                              2u, 1u);
    return CKR_OK;
  } catch (...) {
    return CKR_GENERAL_ERROR;
  }
}

// Repeated calls are counted. After three of them the counter has gone 1, 2, 3 and each returned
// CKR_OK; the next two C_Finalize calls bring it to 2 and 1, and the third does the real work. A
// request refused for its locking arguments returns before the mutex is taken and leaves the
// counter alone, even if the library is already initialised.
P11_EXPORT CK_RV C_Initialize(CK_VOID_PTR pInitArgs)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  if (!initialized) Pkcs11InitializeGlobalData();
  try {
    bool disableLocking = false;
    GetModuleConfig().GetOptionBoolValue("DisableLocking", disableLocking);
    const CK_C_INITIALIZE_ARGS* args = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
    if (app->GetLogger().IsEnabled()) {
      char dump[16 * 1024];
      // The limit passed is 16380 of the 16384 bytes. A needed length of 16380 or more is read as
      // a cut text, and the dots added to the copy show that in the log.
      const int need = GetPkcs11InitializeArgsDumpString(args, dump, 16380, "\n    ", false);
      std::string text = dump;
      if (need >= 16380) text += "...";
      app->GetLogger().LogEntry("C_Initialize", StateStarting, CKR_OK, "\n  Initialize args:%s%s%s\n  DisableLocking: %s",
                                args ? "\n  ( " : " ", text.c_str(), args ? "\n  )" : "",
                                disableLocking ? "true" : "false");
    }
    // Null args, or a structure with neither callbacks nor the flag, ask for no locking and pass.
    // This test comes before the callback check: CKF_OS_LOCKING_OK with only two callbacks gives
    // CKR_CANT_LOCK here when locking is disabled, and CKR_ARGUMENTS_BAD below when it is not.
    if (disableLocking && args &&
        ((args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) ||
         (args->flags & CKF_OS_LOCKING_OK))) {
      app->GetLogger().LogEntry("C_Initialize", StateError, CKR_CANT_LOCK, "Locking disabled in configuration");
      return CKR_CANT_LOCK;
    }
    // Some but not all four callbacks is no locking request PKCS#11 knows.
    if (args && !(args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) &&
        (args->CreateMutex || args->DestroyMutex || args->LockMutex || args->UnlockMutex)) {
      finish(app, "C_Initialize", CKR_ARGUMENTS_BAD);
      return CKR_ARGUMENTS_BAD;
    }
    // Held until the function returns, so the answer from Initialize and the change of the counter
    // form one step. std::mutex is not recursive: nothing called from here on may enter
    // C_Initialize or C_Finalize on the same thread.
    std::lock_guard<std::mutex> serial(g_initMutex);
    CK_RV rv = app->Initialize(pInitArgs);
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      // The counter is only read and written with g_initMutex held.
      const int counter = ++initializationCounter;
      app->GetLogger().LogEntry("C_Initialize", StateError, CKR_OK, "Cryptoki was already initialized, Counter: %d",
                                counter);
      return CKR_OK;
    }
    // Set to 1, not incremented, so a fresh start drops an older count, such as one copied from
    // the parent at fork. If Initialize fails, the counter keeps its value.
    if (rv == CKR_OK) initializationCounter = 1;
    finish(app, "C_Initialize", rv);
    return rv;
  } catch (...) {
    app->GetLogger().LogEntry("C_Initialize", StateError, CKR_GENERAL_ERROR, kCaught);
    return CKR_GENERAL_ERROR;
  }
}

// A count above 1 means other users remain, so it is lowered and the application object is not
// finalised; pReserved is then only logged. With a count of 1 or 0 the call goes on to
// app->Finalize, which also decides the answer when no C_Initialize came before.
P11_EXPORT CK_RV C_Finalize(CK_VOID_PTR pReserved)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    app->GetLogger().LogEntry("C_Finalize", StateStarting, CKR_OK, "pReserved: %p", pReserved);
    // Without this early return a child that inherited a count of 2 would lower it to 1 and be
    // told CKR_OK.
    if (app->IsForkedChild()) {
      // The parent's counter and lock are not this process's.
      finish(app, "C_Finalize", CKR_CRYPTOKI_NOT_INITIALIZED);
      return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::lock_guard<std::mutex> serial(g_initMutex);
    if (initializationCounter > 1) {
      const int counter = --initializationCounter;
      app->GetLogger().LogEntry("C_Finalize", StateComplete, CKR_OK, "initCounter = %d, not really finalized",
                                counter);
      return CKR_OK;
    }
    // Cleared before the call, so the count is 0 even if Finalize fails or throws. A further
    // C_Finalize then reaches app->Finalize again instead of just counting down.
    initializationCounter = 0;
    const CK_RV rv = app->Finalize(pReserved);
    finish(app, "C_Finalize", rv);
    return rv;
  } catch (...) {
    app->GetLogger().LogEntry("C_Finalize", StateError, CKR_GENERAL_ERROR, kCaught);
    return CKR_GENERAL_ERROR;
  }
}

P11_EXPORT CK_RV C_GetInfo(CK_INFO_PTR pInfo)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  if (!initialized) Pkcs11InitializeGlobalData();
  try {
    app->GetLogger().LogEntry("C_GetInfo", StateStarting, CKR_OK, "pInfo: %p", static_cast<void*>(pInfo));
    const CK_RV rv = app->GetInfo(pInfo);
    // The dump reads pInfo, so it waits for CKR_OK; after a failure the structure may not be
    // filled. With the log off, a successful call skips both branches and saves the formatting.
    if (rv == CKR_OK && app->GetLogger().IsEnabled()) {
      char dump[16 * 1024];
      GetPkcs11LibraryInfoDumpString(pInfo, &functionList()->version, dump, sizeof dump, "\n    ");
      app->GetLogger().LogEntry("C_GetInfo", StateComplete, CKR_OK, "\n  Library info:\n  ( %s\n  )", dump);
    } else if (rv != CKR_OK) {
      finish(app, "C_GetInfo", rv);
    }
    return rv;
  } catch (...) {
    app->GetLogger().LogEntry("C_GetInfo", StateError, CKR_GENERAL_ERROR, kCaught);
    return CKR_GENERAL_ERROR;
  }
}

// The pointers are not tested here, only logged as addresses and passed on, so the answer for a
// null one comes from the application object. The slot, token, mechanism and session information
// calls below work the same way.
P11_EXPORT CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount)
{
  return entry("C_GetSlotList", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetSlotList", StateStarting, CKR_OK, "tokenPresent: %s, pSlotList: %p, pulCount: %p",
                              tokenPresent ? "TRUE" : "FALSE", static_cast<void*>(pSlotList),
                              static_cast<void*>(pulCount));
    return app->GetSlotList(tokenPresent, pSlotList, pulCount);
  });
}

P11_EXPORT CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo)
{
  return entry("C_GetSlotInfo", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetSlotInfo", StateStarting, CKR_OK, "slotID: %lu, pInfo: %p", slotID,
                              static_cast<void*>(pInfo));
    return app->GetSlotInfo(slotID, pInfo);
  });
}

P11_EXPORT CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo)
{
  return entry("C_GetTokenInfo", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetTokenInfo", StateStarting, CKR_OK, "slotID: %lu, pInfo: %p", slotID,
                              static_cast<void*>(pInfo));
    return app->GetTokenInfo(slotID, pInfo);
  });
}

P11_EXPORT CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount)
{
  return entry("C_GetMechanismList", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetMechanismList", StateStarting, CKR_OK, "slotID: %lu, pMechanismList: %p",
                              slotID, static_cast<void*>(pMechanismList));
    return app->GetMechanismList(slotID, pMechanismList, pulCount);
  });
}

P11_EXPORT CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo)
{
  return entry("C_GetMechanismInfo", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetMechanismInfo", StateStarting, CKR_OK, "slotID: %lu, type: %08lX, pInfo: %p",
                              slotID, type, static_cast<void*>(pInfo));
    return app->GetMechanismInfo(slotID, type, pInfo);
  });
}

// The log gets the address and length of the PIN, not its characters. Keep it so when changing the
// format.
P11_EXPORT CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel)
{
  return entry("C_InitToken", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_InitToken", StateStarting, CKR_OK, "slotID: %lu, pPin: %p, ulPinLen: %lu", slotID,
                              static_cast<void*>(pPin), ulPinLen);
    return app->InitToken(slotID, pPin, ulPinLen, pLabel);
  });
}

// The flags are logged as at least eight hex digits: CKF_RW_SESSION with CKF_SERIAL_SESSION is 2 |
// 4, shown as 00000006.
P11_EXPORT CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                               CK_SESSION_HANDLE_PTR phSession)
{
  return entry("C_OpenSession", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_OpenSession", StateStarting, CKR_OK, "slotID: %lu, flags: %08lX, phSession: %p",
                              slotID, flags, static_cast<void*>(phSession));
    return app->OpenSession(slotID, flags, pApplication, Notify, phSession);
  });
}

P11_EXPORT CK_RV C_CloseSession(CK_SESSION_HANDLE hSession)
{
  return entry("C_CloseSession", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_CloseSession", StateStarting, CKR_OK, "Session: %08lX", hSession);
    return app->CloseSession(hSession);
  });
}

P11_EXPORT CK_RV C_CloseAllSessions(CK_SLOT_ID slotID)
{
  return entry("C_CloseAllSessions", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_CloseAllSessions", StateStarting, CKR_OK, "slotID: %lu", slotID);
    return app->CloseAllSessions(slotID);
  });
}

P11_EXPORT CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo)
{
  return entry("C_GetSessionInfo", kCaughtUnknown, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_GetSessionInfo", StateStarting, CKR_OK, "Session: %08lX, pInfo: %p", hSession,
                              static_cast<void*>(pInfo));
    return app->GetSessionInfo(hSession, pInfo);
  });
}

// Here and in the session calls down to C_GenerateRandom, parameters other than the handle have no
// names: this layer neither reads nor writes through them, and sessionCall gets the handle alone.
P11_EXPORT CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR, CK_ULONG)
{
  return sessionCall("C_InitPIN", hSession);
}

P11_EXPORT CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG)
{
  return sessionCall("C_SetPIN", hSession);
}

// The user type and PIN stay unnamed, so they cannot slip into the log entry written by
// sessionCall.
P11_EXPORT CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE, CK_UTF8CHAR_PTR, CK_ULONG)
{
  return sessionCall("C_Login", hSession, kCaughtUnknown);
}

P11_EXPORT CK_RV C_Logout(CK_SESSION_HANDLE hSession) { return sessionCall("C_Logout", hSession, kCaughtUnknown); }

P11_EXPORT CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR)
{
  return sessionCall("C_CreateObject", hSession);
}

P11_EXPORT CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE)
{
  return sessionCall("C_DestroyObject", hSession);
}

P11_EXPORT CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_ULONG_PTR)
{
  return sessionCall("C_GetObjectSize", hSession);
}

P11_EXPORT CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG)
{
  return sessionCall("C_GetAttributeValue", hSession);
}

P11_EXPORT CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG)
{
  return sessionCall("C_SetAttributeValue", hSession);
}

// The order of C_FindObjectsInit, C_FindObjects and C_FindObjectsFinal is not tracked in this
// layer; each is a separate sessionCall with no state shared between them here.
P11_EXPORT CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR, CK_ULONG)
{
  return sessionCall("C_FindObjectsInit", hSession);
}

P11_EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR, CK_ULONG, CK_ULONG_PTR)
{
  return sessionCall("C_FindObjects", hSession);
}

P11_EXPORT CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) { return sessionCall("C_FindObjectsFinal", hSession); }

P11_EXPORT CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR, CK_OBJECT_HANDLE)
{
  return sessionCall("C_DecryptInit", hSession);
}

P11_EXPORT CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return sessionCall("C_Decrypt", hSession);
}

P11_EXPORT CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR, CK_OBJECT_HANDLE)
{
  return sessionCall("C_SignInit", hSession);
}

P11_EXPORT CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return sessionCall("C_Sign", hSession);
}

P11_EXPORT CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG,
                                   CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR, CK_OBJECT_HANDLE_PTR)
{
  return sessionCall("C_GenerateKeyPair", hSession);
}

P11_EXPORT CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG)
{
  return sessionCall("C_SeedRandom", hSession);
}

P11_EXPORT CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG)
{
  return sessionCall("C_GenerateRandom", hSession);
}

// ---- the functions the module does not offer ------------------------------------------------

#define P11_UNSUPPORTED(name, params) \
  P11_EXPORT CK_RV name params { return unsupported(#name); }
#define P11_ARGS_IGNORED(...)

// Each use defines one exported function. The macro turns the name into the log text, and the
// parentheses round the parameter types keep their commas inside one macro argument. The arguments
// are never read, so null pointers get the same refusal as valid ones. To implement one of these
// functions, remove its line first, since a second definition does not compile.
P11_UNSUPPORTED(C_CopyObject, (CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_GetFunctionStatus, (CK_SESSION_HANDLE))
P11_UNSUPPORTED(C_CancelFunction, (CK_SESSION_HANDLE))
P11_UNSUPPORTED(C_WaitForSlotEvent, (CK_FLAGS, CK_SLOT_ID_PTR, CK_VOID_PTR))
P11_UNSUPPORTED(C_SignUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_SignFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_VerifyInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_Verify, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_VerifyUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_VerifyFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_EncryptInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_Encrypt, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_EncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_EncryptFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_SignRecoverInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_SignRecover, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_VerifyRecoverInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_VerifyRecover, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DigestEncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptDigestUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_SignEncryptUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DecryptVerifyUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_GenerateKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_DeriveKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                              CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_WrapKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE, CK_BYTE_PTR,
                            CK_ULONG_PTR))
P11_UNSUPPORTED(C_UnwrapKey, (CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                              CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR))
P11_UNSUPPORTED(C_DigestInit, (CK_SESSION_HANDLE, CK_MECHANISM_PTR))
P11_UNSUPPORTED(C_Digest, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_DigestUpdate, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG))
P11_UNSUPPORTED(C_DigestKey, (CK_SESSION_HANDLE, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_DigestFinal, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))
P11_UNSUPPORTED(C_SetOperationState, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE))
P11_UNSUPPORTED(C_GetOperationState, (CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR))

namespace {
// The structure starts zeroed, so a function member that SUITE_P11_FUNCTIONS does not name stays
// null.
CK_FUNCTION_LIST makeFunctionList()
{
  CK_FUNCTION_LIST list{};
  list.version = {2, 1};
// For C_Login this yields list.C_Login = &::C_Login; args is dropped. The leading :: looks the
// name up in the global namespace, where the exported functions live, so each listed name needs a
// function there.
#define P11_FILL(name, args) list.name = &::name;
  SUITE_P11_FUNCTIONS(P11_FILL)
#undef P11_FILL
  return list;
}

// C++ builds a local static once even when several threads arrive together; the others wait until
// it is ready. Each call returns the same address, valid while the library stays loaded. The list
// is not const, so a write through the pointer would be seen by every user in the process.
CK_FUNCTION_LIST* functionList()
{
  static CK_FUNCTION_LIST list = makeFunctionList();
  return &list;
}
}  // namespace
