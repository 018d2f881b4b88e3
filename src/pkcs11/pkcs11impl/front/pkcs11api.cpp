// The exported PKCS#11 functions: each logs its start and result, forwards
// to the application object and turns any escaping exception into
// CKR_GENERAL_ERROR.
#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/front/main.h"
#include "p11dump.h"
#include "p11names.h"
#include "pkcs11karven.h"

// Puts the PKCS#11 C interface on top of the single CPkcs11App object. Most calls go through one
// of three wrappers: entry, which maps and logs the result itself; resultEntry, whose body does
// both; and unsupportedCall, which logs and refuses. C_Initialize, C_Finalize and C_GetInfo are
// written out, because they hold g_initMutex around the application call. The helpers for text
// turn arguments into log lines and mostly run only when logging is on. At the end the exported
// functions are gathered into the list that C_GetFunctionList hands out.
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

// The one object of this type exists for its constructor, which registers the child handler while
// the library's static objects are set up, before a program can call an exported function.
struct InitMutexForkHandler {
  // The first two arguments are the handlers to run before the fork and in the parent afterwards;
  // neither is needed. The child handler builds a new mutex in the same storage without destroying
  // the old one, because destroying a mutex that may be locked is undefined.
  InitMutexForkHandler() { pthread_atfork(nullptr, nullptr, &renewInitMutexInChild); }
} g_initMutexForkHandler;

// The object layer's and the card token's internal codes never leave the
// module.
CK_RV publicCode(CK_RV rv)
{
  // The bounds are inclusive: 0xFFFFFFF0 to 0xFFFFFFF2 and the two named codes turn into
  // CKR_GENERAL_ERROR, and any other value is returned as it came. A new internal code has to be
  // added here, or it would reach the calling program.
  if ((rv >= 0xFFFFFFF0UL && rv <= 0xFFFFFFF2UL) || rv == CKR_INTERNAL_CARD_NOT_INITIALIZED ||
      rv == CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return CKR_GENERAL_ERROR;
  return rv;
}

// Writes the closing entry for calls that have nothing to add to the code: CKR_OK is logged as
// complete, any other code as an error, and the null format means no detail text.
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
    // The code is mapped before it is logged, so the log shows the value that the program
    // receives. A body run through this wrapper can therefore return the application's result
    // directly.
    const CK_RV rv = publicCode(body(app));
    finish(app, name, rv);
    return rv;
  } catch (...) {
    // The logger may throw too, for example for lack of memory. An exception leaving a function
    // with C linkage would end in a caller that cannot catch it, so the second one is dropped and
    // the code below is still returned.
    try {
      app->GetLogger().LogEntry(name, StateError, CKR_GENERAL_ERROR, "%s", exceptionText);
    } catch (...) {
    }
    return CKR_GENERAL_ERROR;
  }
}

// C_Initialize, C_Finalize and C_GetInfo pass this directly as the format string, so it must stay
// free of percent signs. The wrappers print it through "%s".
constexpr const char* kCaught = "Exception caught!!";
constexpr const char* kCaughtUnknown = "Caugth unknown exception";

// The shape of an entry point whose body writes its own result entry.
template <class Body>
CK_RV resultEntry(const char* name, const char* exceptionText, Body&& body)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    // The body's code goes out unchanged and unlogged. Unlike a body given to entry, one given
    // here must call publicCode itself and write its own closing entry.
    return body(app);
  } catch (...) {
    try {
      app->GetLogger().LogEntry(name, StateError, CKR_GENERAL_ERROR, "%s", exceptionText);
    } catch (...) {
    }
    return CKR_GENERAL_ERROR;
  }
}

// Separates the fields of a dump: each starts on a new line, indented by four spaces to stand
// inside the brackets of the surrounding log text.
constexpr const char* kSep = "\n    ";

// A text of the logger's Print helpers, freed with the scope.
class OwnedText {
public:
  // Takes over a text that a Print helper allocated. The pointer must come from the logger,
  // because the destructor gives it back through FreeMem and not through delete or free.
  explicit OwnedText(char* text) : m_text(text) {}
  ~OwnedText() { Pkcs11Logger::FreeMem(m_text); }
  // A copy would hold the same pointer, and both destructors would then release it, so copying is
  // ruled out at compile time.
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  // A null text reads as an empty string, since printing a null pointer with %s is undefined. The
  // result is valid only as long as the object lives, so it must not be kept beyond the log call.
  const char* c() const { return m_text ? m_text : ""; }

private:
  char* m_text;
};

// Returns a text that the caller must own, in practice by wrapping it in OwnedText. With
// withValues false the attribute values are left out, which C_GetAttributeValue uses before the
// call, when the caller's buffers have not been filled yet.
char* templateText(const CK_ATTRIBUTE* t, CK_ULONG n, bool withValues)
{
  // A null template also gets its text from the logger rather than from a literal, because
  // OwnedText hands whatever it holds to FreeMem.
  if (!t) return Pkcs11Logger::PrintBuffer(nullptr, 0);
  return Pkcs11Logger::PrintTemplate(t, n, withValues, kSep);
}

// A template as the call returned it. An entry whose length grew beyond what
// the caller gave (or a template the log did not record) shows no value, so
// that the dump never reads past the caller's buffer.
char* returnedTemplateText(const CK_ATTRIBUTE* t, CK_ULONG n, const std::vector<CK_ULONG>& given)
{
  if (!t) return Pkcs11Logger::PrintBuffer(nullptr, 0);
  // Works on a copy of the entries: clearing pValue in the caller's own template would take away
  // the buffers that the program is about to read. The copy is shallow, so values still come from
  // the caller's memory.
  std::vector<CK_ATTRIBUTE> shown(t, t + n);
  for (CK_ULONG i = 0; i < n; ++i) {
    // Lengths are recorded only if logging was on before the call. If it was switched on in
    // between, given is empty, the size of the buffers is unknown and no value is shown.
    const bool known = i < given.size();
    // With given lengths of 16 and 4 and returned lengths of 16 and 20, the first value is printed
    // and the second loses its pointer. A returned length of ~0UL is PKCS#11's mark for an
    // unavailable attribute, not a size, and is left out of the comparison.
    if (!known || (shown[i].ulValueLen != ~0UL && shown[i].ulValueLen > given[i])) shown[i].pValue = nullptr;
  }
  return Pkcs11Logger::PrintTemplate(shown.data(), n, true, kSep);
}

// The attribute makes the compiler check the arguments against the format: the format is parameter
// 1 and the values begin at parameter 2. It stands on a separate declaration because GCC does not
// accept it in this place on a definition.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatText(const char* fmt, ...)
{
  // The result holds at most 127 characters; vsnprintf cuts off the rest and terminates the text.
  // Hex dumps, templates and mechanisms can be longer, so callers append those with + and use this
  // function just for the short pieces around them.
  char buf[128];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// Prints as signed, so a count of ~0UL, which PKCS#11 uses for unavailable information, shows as
// -1. A null pointer gives "<null>" without being read.
std::string countText(const CK_ULONG* p) { return p ? formatText("%ld", static_cast<long>(*p)) : "<null>"; }

// Describes an output length as the caller passed it. A length of 256 reads "maxlen: 256" when
// there is a buffer, as it is then the room available, and "len: 256" when the buffer is null,
// which is how a program asks for the size.
std::string lengthText(const void* buffer, const CK_ULONG* len)
{
  if (!len) return "len: <null>";
  return formatText("%slen: %ld", buffer ? "max" : "", static_cast<long>(*len));
}

// Handles are padded to at least eight hex digits, so 0x1A shows as 0000001A; a larger value is
// printed in full. The null check allows the caller to pass an output pointer without testing it
// first.
std::string handleText(const CK_OBJECT_HANDLE* h) { return h ? formatText("%08lX", *h) : "<null>"; }

// The handles 1 and 0x2A give "00000001, 0000002A". With n equal to 0 the list is never read, so a
// null list is allowed together with a zero count.
std::string handleList(const CK_ULONG* list, CK_ULONG n)
{
  std::string out;
  for (CK_ULONG i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += formatText("%08lX", list[i]);
  }
  return out;
}

// The error entry of a call with an output length.
void lengthResult(Pkcs11Logger& log, const char* name, CK_RV rv, const CK_ULONG* len, const std::string& before)
{
  // The length is read again after the call because the function may have replaced it with the
  // size it needs. The text built before the call serves only when there is no length pointer, and
  // then it says "len: <null>".
  if (len)
    log.LogEntry(name, StateError, rv, "%s", formatText("len: %ld", static_cast<long>(*len)).c_str());
  else
    log.LogEntry(name, StateError, rv, "%s", before.c_str());
}

// The module's function list, filled once: programs ask for it from
// several threads at once.
CK_FUNCTION_LIST* functionList();

}  // namespace

// Can be called before C_Initialize, which a program normally reaches through the list obtained
// here. The list is filled on the first request, and later requests return the same pointer.
P11_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList)
{
  // The global setup may have been put off when the library was loaded, so it is made up for here.
  // It has to come before the first log entry, which depends on the logging configuration being
  // read.
  if (!initialized) Pkcs11InitializeGlobalData();
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    app->GetLogger().LogEntry("C_GetFunctionList", StateStarting, CKR_OK, "ppFunctionList: %p",
                              static_cast<void*>(ppFunctionList));
    // The null check follows the starting entry on purpose, so that the log still shows the bad
    // call. Nothing has been written through the pointer at this point.
    if (!ppFunctionList) {
      app->GetLogger().LogEntry("C_GetFunctionList", StateError, CKR_ARGUMENTS_BAD, "ppFunctionList = <null> !!");
      return CKR_ARGUMENTS_BAD;
    }
    *ppFunctionList = functionList();
    // The numbers are written out here and must be kept equal to the version in makeFunctionList.
    // The minor part is printed with two digits, so 2 and 1 read "2.01".
    app->GetLogger().LogEntry("C_GetFunctionList", StateComplete, CKR_OK, "PKCS#11 function list version: %u.%02u",
                              2u, 1u);
    return CKR_OK;
  } catch (...) {
    return CKR_GENERAL_ERROR;
  }
}

// Works in a fixed order: read the configuration, log the arguments, refuse requests that conflict
// with the settings or the standard, choose the locking to pass on, and only then take the mutex
// and initialise. A refusal therefore leaves the state of the library untouched.
P11_EXPORT CK_RV C_Initialize(CK_VOID_PTR pInitArgs)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  if (!initialized) Pkcs11InitializeGlobalData();
  try {
    bool disableLocking = false;
    GetModuleConfig().GetOptionBoolValue("DisableLocking", disableLocking);
    const CK_C_INITIALIZE_ARGS* args = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
    if (app->GetLogger().IsEnabled()) {
      // The helper is told 16380 bytes, and a returned need of that size or more is taken to mean
      // that the dump was cut. The dots go onto the std::string and not into the buffer: a need of
      // 20000 logs the shortened dump followed by "...".
      char dump[16 * 1024];
      const int need = GetPkcs11InitializeArgsDumpString(args, dump, 16380, "\n    ", false);
      std::string text = dump;
      if (need >= 16380) text += "...";
      app->GetLogger().LogEntry("C_Initialize", StateStarting, CKR_OK, "\n  Initialize args:%s%s%s\n  DisableLocking: %s",
                                args ? "\n  ( " : " ", text.c_str(), args ? "\n  )" : "",
                                disableLocking ? "true" : "false");
    }
    // A caller asks for locking either with all four callbacks or with CKF_OS_LOCKING_OK. When the
    // configuration forbids locking, the request is refused instead of ignored, since the program
    // would otherwise go on to use several threads without protection. Null arguments ask for
    // nothing and pass.
    if (disableLocking && args &&
        ((args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) ||
         (args->flags & CKF_OS_LOCKING_OK))) {
      app->GetLogger().LogEntry("C_Initialize", StateError, CKR_CANT_LOCK, "Locking disabled in configuration");
      return CKR_CANT_LOCK;
    }
    // Some but not all four callbacks is no locking request PKCS#11 knows;
    // its reserved field must be null.
    if (args && ((!(args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) &&
                  (args->CreateMutex || args->DestroyMutex || args->LockMutex || args->UnlockMutex)) ||
                 args->pReserved != nullptr)) {
      finish(app, "C_Initialize", CKR_ARGUMENTS_BAD);
      return CKR_ARGUMENTS_BAD;
    }
    // Several users in one process (a program and the libraries it loads, or
    // its threads) cannot promise each other not to call at the same time. A
    // caller that brings no locking of its own therefore gets the system's
    // mutex, unless the configuration turns locking off.
    const bool asksLocking =
        args && ((args->CreateMutex && args->DestroyMutex && args->LockMutex && args->UnlockMutex) ||
                 (args->flags & CKF_OS_LOCKING_OK));
    // Starts zeroed, so that null arguments become a structure with no callbacks and a null
    // reserved field. Given arguments are copied, which keeps their other flags and leaves the
    // caller's structure unmodified when the locking flag is added.
    CK_C_INITIALIZE_ARGS osLocking{};
    if (args) osLocking = *args;
    osLocking.flags |= CKF_OS_LOCKING_OK;
    // The caller's own pointer is used if it asked for locking or if locking is disabled. For null
    // arguments with locking allowed, the substitute is passed, in which CKF_OS_LOCKING_OK is the
    // only thing set.
    void* initArgs = asksLocking || disableLocking ? pInitArgs : &osLocking;
    // Taken after the argument checks, which read nothing the threads share, and held until the
    // function returns. A second thread initialising at the same moment waits here and then sees
    // the finished state.
    std::lock_guard<std::mutex> serial(g_initMutex);
    CK_RV rv = app->Initialize(initArgs);
    // Handled apart from the other results to give the log entry its own text. A program that
    // shares the process with another user of the library will commonly meet this code, and it
    // must not answer it with an extra C_Finalize.
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      // A refused call changes nothing: the next C_Finalize ends the library.
      app->GetLogger().LogEntry("C_Initialize", StateError, rv, "Cryptoki was already initialized");
      return rv;
    }
    finish(app, "C_Initialize", rv);
    return rv;
  } catch (...) {
    app->GetLogger().LogEntry("C_Initialize", StateError, CKR_GENERAL_ERROR, kCaught);
    return CKR_GENERAL_ERROR;
  }
}

// Ends the library under the same mutex that C_Initialize holds, so neither can observe the other
// half done. The lock is released by its guard on each way out, including an exception.
P11_EXPORT CK_RV C_Finalize(CK_VOID_PTR pReserved)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    app->GetLogger().LogEntry("C_Finalize", StateStarting, CKR_OK, "pReserved: %p", pReserved);
    // Whether the module is initialised, and by whom, is read beside the
    // C_Finalize of another thread that ends it.
    std::lock_guard<std::mutex> serial(g_initMutex);
    // This check must come before Finalize. In a child process the application object is a copy of
    // the parent's memory, and ending it would work on sessions and a lock that were set up for
    // the parent.
    if (app->IsForkedChild()) {
      // The parent's state and lock are not this process's.
      finish(app, "C_Finalize", CKR_CRYPTOKI_NOT_INITIALIZED);
      return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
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
  // Like C_GetFunctionList, this makes up for a setup that was delayed at load, so that the logger
  // is configured before it is used.
  if (!initialized) Pkcs11InitializeGlobalData();
  try {
    app->GetLogger().LogEntry("C_GetInfo", StateStarting, CKR_OK, "pInfo: %p", static_cast<void*>(pInfo));
    CK_RV rv;
    {
      // Whether the module is initialised is read beside C_Initialize and
      // C_Finalize of other threads.
      std::lock_guard<std::mutex> serial(g_initMutex);
      // The inner block limits the mutex to the application call. Building and writing the dump
      // below can take a while and needs no protection, because it reads the caller's structure
      // and the constant function list version.
      rv = app->GetInfo(pInfo);
    }
    if (rv == CKR_OK && app->GetLogger().IsEnabled()) {
      char dump[16 * 1024];
      // The library info and the version of the function list are dumped together; the latter is
      // taken from the list itself, so the log cannot differ from what programs were given.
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

// Follows the PKCS#11 habit of two calls: with a null pSlotList the count alone is returned, and
// with an array the count tells its room on the way in and the number of slots on the way out.
P11_EXPORT CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount)
{
  return resultEntry("C_GetSlotList", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    char list[32];
    // The address is put into text first, so that a null pointer can be shown as "<null>" as
    // elsewhere in the log; what %p prints for null depends on the C library.
    std::snprintf(list, sizeof list, "%p", static_cast<void*>(pSlotList));
    log.LogEntry("C_GetSlotList", StateStarting, CKR_OK, "Token present: %d, pSlotList: %s, pulCount: %s",
                 static_cast<int>(tokenPresent), pSlotList ? list : "<null>", countText(pulCount).c_str());
    const CK_RV rv = publicCode(app->GetSlotList(tokenPresent, pSlotList, pulCount));
    // Leaves before the texts below are assembled. The result is already mapped, so skipping the
    // log does not change what the caller gets.
    if (!log.IsEnabled()) return rv;
    if (rv != CKR_OK) {
      log.LogEntry("C_GetSlotList", StateError, rv, "Slot count: %s", countText(pulCount).c_str());
    } else {
      std::string ids = "<null>";
      // The ids are read only after success and with both pointers set. Slots 0 and 1 give "slots:
      // (0, 1)"; a count query shows "<null>", and an array with no slots found shows empty
      // brackets.
      if (pSlotList && pulCount) {
        ids.clear();
        for (CK_ULONG i = 0; i < *pulCount; ++i) ids += formatText("%s%lu", i ? ", " : "", pSlotList[i]);
      }
      log.LogEntry("C_GetSlotList", StateComplete, rv, "Slot count: %s, slots: (%s)", countText(pulCount).c_str(),
                   ids.c_str());
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo)
{
  return resultEntry("C_GetSlotInfo", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry("C_GetSlotInfo", StateStarting, CKR_OK, "SlotId: %ld, info %p", static_cast<long>(slotID),
                 static_cast<void*>(pInfo));
    const CK_RV rv = publicCode(app->GetSlotInfo(slotID, pInfo));
    // The structure is dumped only when the call succeeded, since on an error its fields need not
    // hold anything meaningful. The other cases log the code alone.
    if (rv == CKR_OK && pInfo && log.IsEnabled()) {
      char dump[2048];
      // Makes the buffer a valid empty string before the helper runs, so that %s never meets
      // uninitialised characters. The other info calls do the same.
      dump[0] = '\0';
      GetPkcs11SlotInfoDumpString(pInfo, dump, sizeof dump, kSep);
      log.LogEntry("C_GetSlotInfo", StateComplete, rv, "\n  Slot info:\n  ( %s\n  )", dump);
    } else {
      finish(app, "C_GetSlotInfo", rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo)
{
  return resultEntry("C_GetTokenInfo", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry("C_GetTokenInfo", StateStarting, CKR_OK, "SlotId: %ld, info: %p", static_cast<long>(slotID),
                 static_cast<void*>(pInfo));
    const CK_RV rv = publicCode(app->GetTokenInfo(slotID, pInfo));
    // CKR_TOKEN_NOT_RECOGNIZED is dumped as well as success, so the log shows what the structure
    // holds for a card the module does not know. The entry is still marked as an error, because
    // the program receives that code.
    if ((rv == CKR_OK || rv == CKR_TOKEN_NOT_RECOGNIZED) && pInfo && log.IsEnabled()) {
      char dump[4096];
      dump[0] = '\0';
      GetPkcs11TokenInfoDumpString(pInfo, dump, sizeof dump, kSep);
      log.LogEntry("C_GetTokenInfo", rv == CKR_OK ? StateComplete : StateError, rv, "\n  Token info:\n  ( %s\n  )",
                   dump);
    } else {
      finish(app, "C_GetTokenInfo", rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount)
{
  return resultEntry("C_GetMechanismList", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The text made by formatText is a temporary that lives until the end of the whole LogEntry
    // statement, which is why its c_str() may be passed here. Storing that pointer in a variable
    // first would leave it dangling.
    if (log.IsEnabled())
      log.LogEntry("C_GetMechanismList", StateStarting, CKR_OK, "SlotId: %ld, pMechanismList: %p, pulCount: %s",
                   static_cast<long>(slotID), static_cast<void*>(pMechanismList),
                   pulCount ? formatText("%s%ld", pMechanismList ? "max " : "", static_cast<long>(*pulCount)).c_str()
                            : "<null>");
    const CK_RV rv = publicCode(app->GetMechanismList(slotID, pMechanismList, pulCount));
    if (!log.IsEnabled()) return rv;
    // On an error the count is shown with its present value, which after CKR_BUFFER_TOO_SMALL is
    // where PKCS#11 puts the number of entries needed.
    if (rv != CKR_OK) {
      log.LogEntry("C_GetMechanismList", StateError, rv, "%s",
                   pulCount ? formatText("*pulCount = %lu", *pulCount).c_str() : "pulCount = <null>");
    } else if (!pulCount) {
      log.LogEntry("C_GetMechanismList", StateComplete, rv, "pulCount = <null>");
    } else {
      // The names are fetched only with a list and a count above zero; a query for the count has
      // no array to read. The returned text is handed to OwnedText at once, so it is released even
      // if logging throws.
      char* names = pMechanismList && *pulCount ? Pkcs11Logger::PrintMechanismTypeList(pMechanismList, *pulCount)
                                                : nullptr;
      const OwnedText t(names);
      log.LogEntry("C_GetMechanismList", StateComplete, rv, "OK, %ld mechanims: (%s)", static_cast<long>(*pulCount),
                   names ? t.c() : "<alloc error>");
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo)
{
  return resultEntry("C_GetMechanismInfo", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // The name helper is given a local buffer, so threads that log at the same time do not share
      // one.
      char name[96];
      log.LogEntry("C_GetMechanismInfo", StateStarting, CKR_OK, "SlotId: %ld, type: %s, info: %p",
                   static_cast<long>(slotID), GetPkcs11MechanismName(type, name, sizeof name), static_cast<void*>(pInfo));
    }
    const CK_RV rv = publicCode(app->GetMechanismInfo(slotID, type, pInfo));
    if (rv == CKR_OK && pInfo && log.IsEnabled()) {
      char dump[512];
      dump[0] = '\0';
      // The mechanism type is passed along because CK_MECHANISM_INFO holds key sizes and flags but
      // does not say which mechanism they belong to.
      GetPkcs11MechanismInfoDumpString(type, pInfo, dump, sizeof dump, kSep, true);
      log.LogEntry("C_GetMechanismInfo", StateComplete, rv, "\n  Mechanism info:\n  ( %s\n  )", dump);
    } else {
      finish(app, "C_GetMechanismInfo", rv);
    }
    return rv;
  });
}

// The PIN appears in the log as an address and a length; its characters are not written. The
// result entry and the mapping of the code are left to the wrapper, so the body ends with the
// application call.
P11_EXPORT CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel)
{
  return entry("C_InitToken", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // A PKCS#11 token label is a field of exactly 32 characters, padded with blanks and without
      // a terminating zero. Building the string with an explicit length stops it there; treating
      // the pointer as a C string would read on past the field.
      const std::string label =
          pLabel ? "'" + std::string(reinterpret_cast<const char*>(pLabel), 32) + "'" : std::string("<null>");
      log.LogEntry("C_InitToken", StateStarting, CKR_OK, "slotId: %ld, pin: %p, pinLen: %ld, label: %s",
                   static_cast<long>(slotID), static_cast<void*>(pPin), static_cast<long>(ulPinLen), label.c_str());
    }
    return app->InitToken(slotID, pPin, ulPinLen, pLabel);
  });
}

P11_EXPORT CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                               CK_SESSION_HANDLE_PTR phSession)
{
  return resultEntry("C_OpenSession", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // Ends the buffer before the names are collected, so that flags for which nothing is written
      // still log as an empty text.
      char names[256];
      names[0] = '\0';
      GetPkcs11SessionFlagsNames(flags, names, sizeof names);
      log.LogEntry("C_OpenSession", StateStarting, CKR_OK, "slotID: %ld, flags: %s, app: %p, notify: %p, phSession: %p",
                   static_cast<long>(slotID), names, pApplication, reinterpret_cast<void*>(Notify),
                   static_cast<void*>(phSession));
    }
    const CK_RV rv = publicCode(app->OpenSession(slotID, flags, pApplication, Notify, phSession));
    // The new handle is read only after success and through a pointer that is set. Success with a
    // null phSession is logged as a warning, as the program then has no handle with which to use
    // or close the session.
    if (rv != CKR_OK)
      finish(app, "C_OpenSession", rv);
    else if (!phSession)
      log.LogEntry("C_OpenSession", StateWarning, rv, "phSession = <null> !!!");
    else
      log.LogEntry("C_OpenSession", StateComplete, rv, "New session handle: %08lX", *phSession);
    return rv;
  });
}

P11_EXPORT CK_RV C_CloseSession(CK_SESSION_HANDLE hSession)
{
  // A body for entry in its shortest form: log the handle, return the application's code. The
  // closing entry, the mapping and the handling of exceptions all come from the wrapper.
  return entry("C_CloseSession", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_CloseSession", StateStarting, CKR_OK, "Session: %08lX", hSession);
    return app->CloseSession(hSession);
  });
}

P11_EXPORT CK_RV C_CloseAllSessions(CK_SLOT_ID slotID)
{
  // Works on a slot, not on a session: the number identifies the slot whose sessions are to be
  // closed, which is why it is logged in decimal and not as a hex handle.
  return resultEntry("C_CloseAllSessions", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_CloseAllSessions", StateStarting, CKR_OK, "slotId: %ld", static_cast<long>(slotID));
    const CK_RV rv = publicCode(app->CloseAllSessions(slotID));
    app->GetLogger().LogEntry("C_CloseAllSessions", StateComplete, rv, nullptr);
    return rv;
  });
}

P11_EXPORT CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo)
{
  return resultEntry("C_GetSessionInfo", kCaughtUnknown, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) log.LogEntry("C_GetSessionInfo", StateStarting, CKR_OK, "Session: %08lX", hSession);
    const CK_RV rv = publicCode(app->GetSessionInfo(hSession, pInfo));
    // Needs success, a structure and an enabled log before the dump is made; otherwise finish
    // writes the bare code. The session handle is repeated in the entry, so that it can be matched
    // when several threads write to the log.
    if (rv == CKR_OK && pInfo && log.IsEnabled()) {
      char dump[1024];
      dump[0] = '\0';
      GetPkcs11SessionInfoDumpString(pInfo, dump, sizeof dump, kSep);
      log.LogEntry("C_GetSessionInfo", StateComplete, rv, "Session %08lX:\n  Session info:\n  ( %s\n  )", hSession, dump);
    } else {
      finish(app, "C_GetSessionInfo", rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)
{
  return entry("C_InitPIN", kCaught, [&](CPkcs11App* app) {
    // Address and length are enough to tell a missing PIN from an empty or a wrongly sized one,
    // without the PIN itself being recorded.
    app->GetLogger().LogEntry("C_InitPIN", StateStarting, CKR_OK, "Session: %08lX, pin: %p, pinLen: %lu", hSession,
                              static_cast<void*>(pPin), ulPinLen);
    return app->InitPIN(hSession, pPin, ulPinLen);
  });
}

P11_EXPORT CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen,
                          CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen)
{
  // Old and new PIN are logged in the same guarded way as in C_InitPIN. The pointers go on
  // unchecked; judging null values and lengths is left to the application object.
  return entry("C_SetPIN", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_SetPIN", StateStarting, CKR_OK,
                              "Session: %08lX, oldpin: %p, oldLen: %lu, newpin: %p, newLen: %lu", hSession,
                              static_cast<void*>(pOldPin), ulOldLen, static_cast<void*>(pNewPin), ulNewLen);
    return app->SetPIN(hSession, pOldPin, ulOldLen, pNewPin, ulNewLen);
  });
}

P11_EXPORT CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)
{
  return entry("C_Login", kCaughtUnknown, [&](CPkcs11App* app) {
    // Finding the name of the user type is the only costly part of this entry, so it is skipped
    // when logging is off. A null PIN stays visible through %p; PKCS#11 allows one when the PIN is
    // entered on the reader itself.
    if (app->GetLogger().IsEnabled()) {
      char name[64];
      app->GetLogger().LogEntry("C_Login", StateStarting, CKR_OK, "Session: %08lX, userType: %s, pin: %p, pinLen: %ld",
                                hSession, GetPkcs11UserTypeName(userType, name, sizeof name),
                                static_cast<void*>(pPin), static_cast<long>(ulPinLen));
    }
    return app->Login(hSession, userType, pPin, ulPinLen);
  });
}

P11_EXPORT CK_RV C_Logout(CK_SESSION_HANDLE hSession)
{
  return entry("C_Logout", kCaughtUnknown, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_Logout", StateStarting, CKR_OK, "Session: %08lX", hSession);
    return app->Logout(hSession);
  });
}

P11_EXPORT CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                                CK_OBJECT_HANDLE_PTR phObject)
{
  return resultEntry("C_CreateObject", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The text of the template lives in this block and is released before the application is
    // called, so it does not occupy memory during a slow card operation.
    if (log.IsEnabled()) {
      const OwnedText t(templateText(pTemplate, ulCount, true));
      log.LogEntry("C_CreateObject", StateStarting, CKR_OK, "Session: %08lX,\n  Template:\n  ( %s\n  )", hSession,
                   t.c());
    }
    const CK_RV rv = publicCode(app->CreateObject(hSession, pTemplate, ulCount, phObject));
    // The handle is read only after success. The last branch covers a null phObject, where there
    // is no place to read a handle from and the entry shows the pointer instead.
    if (rv != CKR_OK)
      finish(app, "C_CreateObject", rv);
    else if (phObject)
      log.LogEntry("C_CreateObject", StateComplete, rv, "New object: %08lx", *phObject);
    else
      log.LogEntry("C_CreateObject", StateComplete, rv, "New object ptr: %p", static_cast<void*>(phObject));
    return rv;
  });
}

P11_EXPORT CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject)
{
  return entry("C_DestroyObject", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_DestroyObject", StateStarting, CKR_OK, "Session: %08lx, hObject: %08lx", hSession,
                              hObject);
    return app->DestroyObject(hSession, hObject);
  });
}

P11_EXPORT CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize)
{
  return resultEntry("C_GetObjectSize", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled())
      log.LogEntry("C_GetObjectSize", StateStarting, CKR_OK, "Session: %08lX, hObject %08lX, pulSize: %p", hSession,
                   hObject, static_cast<void*>(pulSize));
    const CK_RV rv = publicCode(app->GetObjectSize(hSession, hObject, pulSize));
    // The size is read through countText, which accepts a null pointer, so one statement serves
    // success and failure; the state is chosen from the code.
    if (log.IsEnabled())
      log.LogEntry("C_GetObjectSize", rv == CKR_OK ? StateComplete : StateError, rv, "Object size: %s",
                   countText(pulSize).c_str());
    return rv;
  });
}

P11_EXPORT CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                     CK_ULONG ulCount)
{
  return resultEntry("C_GetAttributeValue", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // Remembers how much room the caller gave for each attribute. The call overwrites ulValueLen
    // in place, so the original lengths would otherwise be gone when the returned template is
    // logged.
    std::vector<CK_ULONG> given;
    if (log.IsEnabled()) {
      const OwnedText t(templateText(pTemplate, ulCount, false));
      log.LogEntry("C_GetAttributeValue", StateStarting, CKR_OK,
                   "Session: %08lX, hObject: %08lX,\n  Template requested:\n  ( %s\n  )", hSession, hObject, t.c());
      // One length is stored per entry, in template order, so that index i in given belongs to
      // index i in the template. A null template stores none.
      if (pTemplate)
        for (CK_ULONG i = 0; i < ulCount; ++i) given.push_back(pTemplate[i].ulValueLen);
    }
    const CK_RV rv = publicCode(app->GetAttributeValue(hSession, hObject, pTemplate, ulCount));
    if (log.IsEnabled()) {
      // The template is logged after errors too. For codes such as CKR_ATTRIBUTE_SENSITIVE or
      // CKR_BUFFER_TOO_SMALL, PKCS#11 still fills the attributes it can and marks the others, so
      // the entries explain which one caused the code.
      const OwnedText t(returnedTemplateText(pTemplate, ulCount, given));
      log.LogEntry("C_GetAttributeValue", rv == CKR_OK ? StateComplete : StateError, rv,
                   "\n  Template returned:\n  (%s\n  )", t.c());
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                     CK_ULONG ulCount)
{
  return resultEntry("C_SetAttributeValue", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      const OwnedText t(templateText(pTemplate, ulCount, true));
      log.LogEntry("C_SetAttributeValue", StateStarting, CKR_OK, "Session %08lX, hObject %08lX,\n  Template:\n  ( %s\n  )",
                   hSession, hObject, t.c());
    }
    const CK_RV rv = publicCode(app->SetAttributeValue(hSession, hObject, pTemplate, ulCount));
    log.LogEntry("C_SetAttributeValue", StateComplete, rv, nullptr);
    return rv;
  });
}

// Opens a search, which C_FindObjects then reads in portions and C_FindObjectsFinal closes. The
// template holds the attributes to match; in PKCS#11 a count of 0 matches every object that the
// session can see.
P11_EXPORT CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount)
{
  return entry("C_FindObjectsInit", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      const OwnedText t(templateText(pTemplate, ulCount, true));
      log.LogEntry("C_FindObjectsInit", StateStarting, CKR_OK, "Session %08lX,\n  Template:\n  ( %s\n  )", hSession,
                   t.c());
    }
    return app->FindObjectsInit(hSession, pTemplate, ulCount);
  });
}

P11_EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,
                               CK_ULONG_PTR pulObjectCount)
{
  return resultEntry("C_FindObjects", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry("C_FindObjects", StateStarting, CKR_OK, "Session %08lx, ulMaxObjectCount: %ld, pulObjectCount: %p",
                 hSession, static_cast<long>(ulMaxObjectCount), static_cast<void*>(pulObjectCount));
    const CK_RV rv = publicCode(app->FindObjects(hSession, phObject, ulMaxObjectCount, pulObjectCount));
    if (!log.IsEnabled()) return rv;
    if (rv != CKR_OK) {
      log.LogEntry("C_FindObjects", StateError, rv, nullptr);
    } else if (!pulObjectCount) {
      log.LogEntry("C_FindObjects", StateWarning, rv, "pulObjectsCount = <null>");
    } else {
      // Limits the listing to the caller's array: with room for 3 handles and a reported count of
      // 5, three are printed, though the count in the text stays 5. A null phObject gives 0, so
      // handleList reads nothing.
      const CK_ULONG n = phObject ? std::min(*pulObjectCount, ulMaxObjectCount) : 0;
      log.LogEntry("C_FindObjects", StateComplete, rv, "Objects returned %ld: (%s)",
                   static_cast<long>(*pulObjectCount), handleList(phObject, n).c_str());
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession)
{
  return entry("C_FindObjectsFinal", kCaught, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry("C_FindObjectsFinal", StateStarting, CKR_OK, "Session %08lx", hSession);
    return app->FindObjectsFinal(hSession);
  });
}

P11_EXPORT CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  return resultEntry("C_DecryptInit", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // The mechanism is turned into text before the call, with its parameters laid out by the
      // logger. OwnedText releases the result when the block ends.
      const OwnedText m(Pkcs11Logger::PrintMechanism(pMechanism, kSep));
      log.LogEntry("C_DecryptInit", StateStarting, CKR_OK, "Session %08lX, hKey %08lX,\n  Mechanism:\n  ( %s\n  )",
                   hSession, hKey, m.c());
    }
    const CK_RV rv = publicCode(app->DecryptInit(hSession, pMechanism, hKey));
    log.LogEntry("C_DecryptInit", StateComplete, rv, nullptr);
    return rv;
  });
}

P11_EXPORT CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,
                           CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)
{
  return resultEntry("C_Decrypt", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // Built even when logging is off, since lengthResult takes it after the call. It has to be
    // made now, because *pulDataLen may be replaced by the length of the result.
    const std::string before = lengthText(pData, pulDataLen);
    if (log.IsEnabled()) {
      // Only the encrypted input is dumped here, together with the address and room of the output
      // buffer.
      const OwnedText hex(Pkcs11Logger::PrintBuffer(pEncryptedData, ulEncryptedDataLen));
      log.LogEntry("C_Decrypt", StateStarting, CKR_OK,
                   "Session %08lX\n  Data to decrypt [len=%lu]: %s,\n  Decrypt buffer: %p, %s", hSession,
                   ulEncryptedDataLen, hex.c(), static_cast<void*>(pData), before.c_str());
    }
    const CK_RV rv = publicCode(app->Decrypt(hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen));
    // The plaintext itself never reaches the log.
    if (rv != CKR_OK)
      lengthResult(log, "C_Decrypt", rv, pulDataLen, before);
    else if (!pulDataLen)
      log.LogEntry("C_Decrypt", StateWarning, rv, "pulDataLen = <null> !!!");
    else
      log.LogEntry("C_Decrypt", StateComplete, rv, "Decrypted data len: %lu", *pulDataLen);
    return rv;
  });
}

P11_EXPORT CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  // Unlike C_Sign, this has no output to report, so entry can write the closing line by itself.
  // The mechanism and key accepted here are what the following C_Sign works with.
  return entry("C_SignInit", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      const OwnedText m(Pkcs11Logger::PrintMechanism(pMechanism, kSep));
      log.LogEntry("C_SignInit", StateStarting, CKR_OK, "Session: %08lX, hKey: %08lX,\n  Mechanism:\n  ( %s\n  )",
                   hSession, hKey, m.c());
    }
    return app->SignInit(hSession, pMechanism, hKey);
  });
}

P11_EXPORT CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                        CK_ULONG_PTR pulSignatureLen)
{
  return resultEntry("C_Sign", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // Keeps the room offered by the caller, as the call overwrites the length. It is 0 for a null
    // pointer, in which case the signature is not printed at all.
    const CK_ULONG given = pulSignatureLen ? *pulSignatureLen : 0;
    if (log.IsEnabled()) {
      const OwnedText hex(Pkcs11Logger::PrintBuffer(pData, ulDataLen));
      log.LogEntry("C_Sign", StateStarting, CKR_OK, "Session %08lX,\n  Data to sign [len=%lu]: %s", hSession, ulDataLen,
                   hex.c());
    }
    const CK_RV rv = publicCode(app->Sign(hSession, pData, ulDataLen, pSignature, pulSignatureLen));
    // CKR_BUFFER_TOO_SMALL is treated with success because both leave a meaningful length behind.
    // Other errors, and calls without a length pointer, fall through to the plain entry.
    if ((rv == CKR_OK || rv == CKR_BUFFER_TOO_SMALL) && pulSignatureLen) {
      if (!log.IsEnabled()) return rv;
      // Printing *pulSignatureLen bytes is allowed only if they fit into the caller's buffer. With
      // 128 bytes given and a length of 256 returned, a dump would run 128 bytes past the end, so
      // that case logs the length alone.
      if (rv == CKR_BUFFER_TOO_SMALL || (pSignature && *pulSignatureLen > given)) {
        // The caller's buffer is shorter than the length: only the length shows.
        log.LogEntry("C_Sign", StateComplete, rv, "\n  Signed data[len=%lu]", *pulSignatureLen);
      } else {
        const OwnedText hex(Pkcs11Logger::PrintBuffer(pSignature, *pulSignatureLen));
        log.LogEntry("C_Sign", StateComplete, rv, "\n  Signed data[len=%lu]: %s", *pulSignatureLen, hex.c());
      }
    } else {
      finish(app, "C_Sign", rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                   CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,
                                   CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,
                                   CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey)
{
  return resultEntry("C_GenerateKeyPair", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      const OwnedText m(Pkcs11Logger::PrintMechanism(pMechanism, kSep));
      // Three separate texts are alive together until the entry has been written. As each has its
      // own owner, an exception while the second or third is made still releases those before it.
      const OwnedText pub(templateText(pPublicKeyTemplate, ulPublicKeyAttributeCount, true));
      const OwnedText priv(templateText(pPrivateKeyTemplate, ulPrivateKeyAttributeCount, true));
      log.LogEntry("C_GenerateKeyPair", StateStarting, CKR_OK,
                   "Session: %08lX,\n  Mechanism:\n  ( %s,\n  ),\n  Public Key Template:\n  ( %s,\n  ),\n  Private Key "
                   "Template:\n  ( %s,\n  ),\n  phPublicKey: %p,\n  phPrivateKey: %p",
                   hSession, m.c(), pub.c(), priv.c(), static_cast<void*>(phPublicKey),
                   static_cast<void*>(phPrivateKey));
    }
    const CK_RV rv = publicCode(app->GenerateKeyPair(hSession, pMechanism, pPublicKeyTemplate, ulPublicKeyAttributeCount,
                                                     pPrivateKeyTemplate, ulPrivateKeyAttributeCount, phPublicKey,
                                                     phPrivateKey));
    // The handles are meaningful only after success. handleText prints "<null>" for an output
    // pointer that was not given, so neither has to be tested here.
    if (rv != CKR_OK)
      finish(app, "C_GenerateKeyPair", rv);
    else
      log.LogEntry("C_GenerateKeyPair", StateComplete, rv, "hPubKey: %s, hPrivKey: %s", handleText(phPublicKey).c_str(),
                   handleText(phPrivateKey).c_str());
    return rv;
  });
}

P11_EXPORT CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen)
{
  return entry("C_SeedRandom", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The entry names the length of the seed and not its bytes, which could help to predict the
    // random numbers drawn from it.
    if (log.IsEnabled())
      log.LogEntry("C_SeedRandom", StateStarting, CKR_OK, "Session: %08lX, seed len: %lu", hSession, ulSeedLen);
    return app->SeedRandom(hSession, pSeed, ulSeedLen);
  });
}

P11_EXPORT CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pRandomData, CK_ULONG ulRandomLen)
{
  return resultEntry("C_GenerateRandom", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry("C_GenerateRandom", StateStarting, CKR_OK, "Session: %08lX, data: %p, len: %ld", hSession,
                 static_cast<void*>(pRandomData), static_cast<long>(ulRandomLen));
    const CK_RV rv = publicCode(app->GenerateRandom(hSession, pRandomData, ulRandomLen));
    // The generated bytes stay out of the log in both branches, because programs may turn them
    // into keys. The number reported is the one requested, since the function has no output
    // length.
    if (rv != CKR_OK)
      finish(app, "C_GenerateRandom", rv);
    else
      log.LogEntry("C_GenerateRandom", StateComplete, rv, "Generated %lu bytes", ulRandomLen);
    return rv;
  });
}

// ---- the functions the module does not offer ------------------------------------------------

namespace {

// One of the functions the module does not offer: its starting entry (built
// only when logging is on), then the error entry, with the length result
// where the function has an output length. In a child process after fork it
// is not initialised either.
template <class Start>
CK_RV unsupportedCall(const char* name, Start&& start, const CK_ULONG* outLen = nullptr, bool hasOutLen = false,
                      const void* outBuf = nullptr)
{
  return resultEntry(name, kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // An empty text is enough for functions without an output length, as it is not used for them
    // below. For the others the length is described before the error entry, in the form
    // lengthResult expects.
    const std::string before = hasOutLen ? lengthText(outBuf, outLen) : std::string();
    if (log.IsEnabled()) {
      // start is called here and nowhere else, so hex dumps and templates are not built for a
      // silent log. The finished text goes through "%s", because it may contain percent signs that
      // must not be read as a format.
      const std::string text = start();
      log.LogEntry(name, StateStarting, CKR_OK, "%s", text.c_str());
    }
    // Both codes are standard PKCS#11 values, so no mapping through publicCode is needed. The
    // application object is asked for nothing but the fork state.
    const CK_RV rv = app->IsForkedChild() ? CKR_CRYPTOKI_NOT_INITIALIZED : CKR_FUNCTION_NOT_SUPPORTED;
    if (hasOutLen)
      lengthResult(log, name, rv, outLen, before);
    else
      log.LogEntry(name, StateError, rv, nullptr);
    return rv;
  });
}

// A part call of a multi-part operation the module does not offer: refused
// like the other unsupported calls, and, as for any failed part, the
// session's operation of that kind ends.
template <typename Start>
CK_RV unsupportedPart(const char* name, CK_SESSION_HANDLE session, int operation, Start&& start,
                      const CK_ULONG* outLen = nullptr, bool hasOutLen = false, const void* outBuf = nullptr)
{
  // The refusal comes first, with its log entries, and its code is what the caller gets, whatever
  // happens while the operation is ended.
  const CK_RV rv = unsupportedCall(name, std::forward<Start>(start), outLen, hasOutLen, outBuf);
  // The operation is ended only after a real refusal. In a child process the code is
  // CKR_CRYPTOKI_NOT_INITIALIZED, and the session state copied from the parent must not be
  // touched. The wrapper is there to catch exceptions from EndOperation; its own result is not
  // used.
  if (rv == CKR_FUNCTION_NOT_SUPPORTED) resultEntry(name, kCaught, [&](CPkcs11App* app) {
      app->EndOperation(session, operation);
      return CKR_OK;
    });
  return rv;
}

std::string mechanismText(const CK_MECHANISM* m)
{
  // The text is copied into the returned string before t is destroyed, so the result stays valid
  // after the logger's memory has been released. The next two helpers rely on the same order.
  const OwnedText t(Pkcs11Logger::PrintMechanism(m, kSep));
  return t.c();
}

std::string templateString(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  // Includes the attribute values, as the templates described through this helper are supplied by
  // the caller as input.
  const OwnedText s(templateText(t, n, true));
  return s.c();
}

std::string hexText(const CK_BYTE* p, CK_ULONG n)
{
  // Gives the whole buffer in hex. The length is unbounded, so the result is joined to other text
  // with + and never passed through formatText, which would cut it.
  const OwnedText s(Pkcs11Logger::PrintBuffer(p, n));
  return s.c();
}

std::string sessionKeyMechanism(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE k, const CK_MECHANISM* m)
{
  // Shared by the Init functions that take a key. The opening bracket comes from formatText and
  // the closing one is appended, with the mechanism text of any length placed between them.
  return formatText("Session %08lX, hKey %08lX,\n  Mechanism:\n  ( ", h, k) + mechanismText(m) + "\n  )";
}

// "Session %08lX" and the length of data given for encryption, the output
// buffer and its length text: the data itself is never written.
std::string encryptText(CK_SESSION_HANDLE h, CK_ULONG len, const void* out, const CK_ULONG* outLen)
{
  // Takes the length of the input but not its address, so the callers cannot log the data by
  // accident. The end of the text depends on the buffer: "maxlen: 64" when there is one, "len: 64"
  // for a size query.
  return formatText("Session %08lX, data len: %lu, out: %p, ", h, len, out) + lengthText(out, outLen);
}

// Describes a call that turns one buffer into another: the input is labelled and dumped in hex,
// the output is given by name, address and room. The label and bufName must be short, as they pass
// through the 127 characters of formatText.
std::string dataBufferText(CK_SESSION_HANDLE h, const char* label, const CK_BYTE* p, CK_ULONG n, const char* bufName,
                           const void* out, const CK_ULONG* outLen)
{
  return formatText("Session %08lX\n  %s [len=%lu]: ", h, label, n) + hexText(p, n) +
         formatText(",\n  %s: %p, ", bufName, out) + lengthText(out, outLen);
}

}  // namespace

P11_EXPORT CK_RV C_CopyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                              CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject)
{
  // Not refused here like most functions of this part, but forwarded to the application object,
  // which decides on the result.
  return resultEntry("C_CopyObject", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The arguments are evaluated before LogEntry can look at its own setting, so the template
    // text is guarded here. The temporary string lasts until the statement ends, which keeps its
    // c_str() valid for the call.
    log.LogEntry("C_CopyObject", StateStarting, CKR_OK, "Session: %08lX, object: %08lX,\n  Template:\n  ( %s\n  )",
                 hSession, hObject, log.IsEnabled() ? templateString(pTemplate, ulCount).c_str() : "");
    const CK_RV rv = publicCode(app->CopyObject(hSession, hObject, pTemplate, ulCount, phNewObject));
    log.LogEntry("C_CopyObject", StateError, rv, "New object ptr: %p", static_cast<void*>(phNewObject));
    return rv;
  });
}

P11_EXPORT CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession)
{
  // Has no output length, so the defaults of unsupportedCall apply and the error entry holds the
  // code without further text. The lambda runs during the call, so capturing the parameters by
  // reference is sound.
  return unsupportedCall("C_GetFunctionStatus", [&] { return formatText("hSession: %08lX", hSession); });
}

P11_EXPORT CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession)
{
  return unsupportedCall("C_CancelFunction", [&] { return formatText("hSession: %08lX", hSession); });
}

P11_EXPORT CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved)
{
  // Written out instead of using unsupportedCall, because its error entry also shows the slot. No
  // code here writes to pSlot, so the value logged is the one the caller left there, or "<null>".
  return resultEntry("C_WaitForSlotEvent", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry("C_WaitForSlotEvent", StateStarting, CKR_OK, "Flags: %08lx, pSlot: %p, pReserved: %p", flags,
                 static_cast<void*>(pSlot), pReserved);
    const CK_RV rv = app->IsForkedChild() ? CKR_CRYPTOKI_NOT_INITIALIZED : CKR_FUNCTION_NOT_SUPPORTED;
    log.LogEntry("C_WaitForSlotEvent", StateError, rv, "slot: %s", countText(pSlot).c_str());
    return rv;
  });
}

P11_EXPORT CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)
{
  // Signing is offered in one step through C_Sign. A refused part ends the operation that
  // C_SignInit began, so the program has to call C_SignInit again before it can sign.
  return unsupportedPart("C_SignUpdate", hSession, CPkcs11OperationState::OperationSign, [&] {
    return formatText("Session %08lX,\n  Data to sign [part len: %ld]: ", hSession, static_cast<long>(ulPartLen)) +
           hexText(pPart, ulPartLen);
  });
}

P11_EXPORT CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen)
{
  // The buffer and the length are passed besides the lambda, so that the error entry can show the
  // length. Neither is written to: a program asking for the size here gets the refusal and an
  // unchanged length.
  return unsupportedPart(
      "C_SignFinal", hSession, CPkcs11OperationState::OperationSign,
      [&] {
        return formatText("Session %08lX, pSignature: %p, pulSignatureLen: ", hSession, static_cast<void*>(pSignature)) +
               (pulSignatureLen ? formatText("%lu", *pulSignatureLen) : std::string("<null>"));
      },
      pulSignatureLen, true, pSignature);
}

P11_EXPORT CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  // Verification in one step is forwarded to the application, unlike C_VerifyUpdate and
  // C_VerifyFinal, which are refused below.
  return entry("C_VerifyInit", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      const std::string text = sessionKeyMechanism(hSession, hKey, pMechanism);
      log.LogEntry("C_VerifyInit", StateStarting, CKR_OK, "%s", text.c_str());
    }
    return app->VerifyInit(hSession, pMechanism, hKey);
  });
}

P11_EXPORT CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                          CK_ULONG ulSignatureLen)
{
  return entry("C_Verify", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // The entry shows the signature and leaves out the data it is checked against. The hex text
      // is added outside formatText, as a signature of 256 bytes takes at least 512 characters.
      const std::string text =
          formatText("Session %08lX,\n  Signature to verify[len=%lu]: ", hSession, ulSignatureLen) +
          hexText(pSignature, ulSignatureLen);
      log.LogEntry("C_Verify", StateStarting, CKR_OK, "%s", text.c_str());
    }
    return app->Verify(hSession, pData, ulDataLen, pSignature, ulSignatureLen);
  });
}

P11_EXPORT CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)
{
  // Ends the verify operation of the session and leaves operations of another kind alone, since
  // the kind is passed to EndOperation.
  return unsupportedPart("C_VerifyUpdate", hSession, CPkcs11OperationState::OperationVerify, [&] {
    return formatText("Session %08lX,\n  Part to verify[len=%lu]: ", hSession, ulPartLen) + hexText(pPart, ulPartLen);
  });
}

P11_EXPORT CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen)
{
  // The signature is an input of this function, so there is no output length to report and the
  // default arguments are kept.
  return unsupportedPart("C_VerifyFinal", hSession, CPkcs11OperationState::OperationVerify, [&] {
    return formatText("Session %08lX,\n  Signature to verify[len=%lu]: ", hSession, ulSignatureLen) +
           hexText(pSignature, ulSignatureLen);
  });
}

P11_EXPORT CK_RV C_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  // The refusal never reaches the application object, so no encrypt operation is ever started. The
  // encrypting functions below therefore use unsupportedCall and have nothing to end.
  return unsupportedCall("C_EncryptInit", [&] { return sessionKeyMechanism(hSession, hKey, pMechanism); });
}

// Defines one refused function for each name given. The input pointer has no name because it is
// never used, and #name supplies the text for the log, so the exported name and the logged one
// cannot drift apart.
#define P11_ENCRYPT_LIKE(name)                                                                                   \
  P11_EXPORT CK_RV name(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG ulLen, CK_BYTE_PTR pOut,               \
                        CK_ULONG_PTR pulOutLen)                                                                  \
  {                                                                                                              \
    return unsupportedCall(                                                                                      \
        #name, [&] { return encryptText(hSession, ulLen, pOut, pulOutLen); }, pulOutLen, true, pOut);            \
  }
// These four share one parameter list: session, input with length, output with length. A function
// with other parameters, such as C_EncryptFinal, has to be written out.
P11_ENCRYPT_LIKE(C_Encrypt)
P11_ENCRYPT_LIKE(C_EncryptUpdate)
P11_ENCRYPT_LIKE(C_DigestEncryptUpdate)
P11_ENCRYPT_LIKE(C_SignEncryptUpdate)
#undef P11_ENCRYPT_LIKE

P11_EXPORT CK_RV C_EncryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen)
{
  // Has no input data, so its starting text differs from that of the macro above. The length
  // appears in the starting entry and again in the error entry.
  return unsupportedCall(
      "C_EncryptFinal",
      [&] {
        return formatText("Session %08lX, pLastPart: %p, ", hSession, static_cast<void*>(pLastPart)) +
               lengthText(pLastPart, pulLastPartLen);
      },
      pulLastPartLen, true, pLastPart);
}

P11_EXPORT CK_RV C_DecryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen)
{
  // Decryption is offered in one step through C_Decrypt. Refusing the final part ends the
  // operation that C_DecryptInit began, so the key has to be set up anew.
  return unsupportedPart(
      "C_DecryptFinal", hSession, CPkcs11OperationState::OperationDecrypt,
      [&] {
        return formatText("Session %08lX, pLastPart: %p, ", hSession, static_cast<void*>(pLastPart)) +
               lengthText(pLastPart, pulLastPartLen);
      },
      pulLastPartLen, true, pLastPart);
}

#define P11_DATA_BUFFER(name, label, bufName)                                                                     \
  P11_EXPORT CK_RV name(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pIn, CK_ULONG ulInLen, CK_BYTE_PTR pOut,          \
                        CK_ULONG_PTR pulOutLen)                                                                   \
  {                                                                                                               \
    return unsupportedCall(                                                                                       \
        #name, [&] { return dataBufferText(hSession, label, pIn, ulInLen, bufName, pOut, pulOutLen); }, pulOutLen, \
        true, pOut);                                                                                              \
  }
#undef P11_DATA_BUFFER
P11_EXPORT CK_RV C_DecryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pIn, CK_ULONG ulInLen, CK_BYTE_PTR pOut,
                                 CK_ULONG_PTR pulOutLen)
{
  // Written out rather than made by the macro below, because a decrypt operation may be open in
  // the session and must be ended with the refusal; the macro uses unsupportedCall, which leaves
  // the session alone.
  return unsupportedPart(
      "C_DecryptUpdate", hSession, CPkcs11OperationState::OperationDecrypt,
      [&] { return dataBufferText(hSession, "Data part to decrypt", pIn, ulInLen, "Decrypt buffer", pOut, pulOutLen); },
      pulOutLen, true, pOut);
}
// The counterpart of the encrypting macro for functions whose input may be logged: pIn has a name
// here and is dumped in hex. The label and the buffer name are parameters, as they differ from one
// function to the next.
#define P11_DATA_BUFFER(name, label, bufName)                                                                     \
  P11_EXPORT CK_RV name(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pIn, CK_ULONG ulInLen, CK_BYTE_PTR pOut,          \
                        CK_ULONG_PTR pulOutLen)                                                                   \
  {                                                                                                               \
    return unsupportedCall(                                                                                       \
        #name, [&] { return dataBufferText(hSession, label, pIn, ulInLen, bufName, pOut, pulOutLen); }, pulOutLen, \
        true, pOut);                                                                                              \
  }
// C_Digest joins the two combined update calls because it has the same parameters, though it is
// not a part call. The labels appear in the log just as they are written here.
P11_DATA_BUFFER(C_DecryptDigestUpdate, "Data part to decrypt and digest", "Decrypt buffer")
P11_DATA_BUFFER(C_DecryptVerifyUpdate, "Data part to decrypt and verify", "Decrypt buffer")
P11_DATA_BUFFER(C_Digest, "Data to digest", "Digest buffer")
#undef P11_DATA_BUFFER

P11_EXPORT CK_RV C_SignRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  // Signing with recovery is not offered, so this logs the mechanism and refuses before any
  // operation begins.
  return unsupportedCall("C_SignRecoverInit", [&] { return sessionKeyMechanism(hSession, hKey, pMechanism); });
}

P11_EXPORT CK_RV C_SignRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,
                               CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen)
{
  // The text is put together from short formatted pieces with the hex dump between them. The
  // output buffer is described by its address and room, as nothing is ever written into it.
  return unsupportedCall(
      "C_SignRecover",
      [&] {
        return formatText("Session %08lX\n  Data to sign with recover [len=%lu]: ", hSession, ulDataLen) +
               hexText(pData, ulDataLen) +
               formatText("\n  Signature buffer: %p, ", static_cast<void*>(pSignature)) +
               lengthText(pSignature, pulSignatureLen);
      },
      pulSignatureLen, true, pSignature);
}

P11_EXPORT CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
  // Takes the same arguments as C_SignRecoverInit and uses the same text helper, so both read
  // alike in the log.
  return unsupportedCall("C_VerifyRecoverInit", [&] { return sessionKeyMechanism(hSession, hKey, pMechanism); });
}

P11_EXPORT CK_RV C_VerifyRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen,
                                 CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)
{
  // The roles of the buffers are reversed compared with C_SignRecover: the signature is the input
  // and is dumped, and the data is the output, so pData and pulDataLen go to the length report.
  return unsupportedCall(
      "C_VerifyRecover",
      [&] {
        return formatText("Session %08lX\n  Data to verify with recover [len=%lu]: ", hSession, ulSignatureLen) +
               hexText(pSignature, ulSignatureLen) +
               formatText("\n  Recovered signature buffer: %p, ", static_cast<void*>(pData)) +
               lengthText(pData, pulDataLen);
      },
      pulDataLen, true, pData);
}

P11_EXPORT CK_RV C_GenerateKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate,
                               CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey)
{
  return resultEntry("C_GenerateKey", kCaught, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      // Joined with + because the mechanism and the template can each exceed the limit of
      // formatText. The request itself goes on to the application object, like that of
      // C_CopyObject.
      const std::string text = formatText("Session %08lX,\n  Mechanism:\n  ( ", hSession) + mechanismText(pMechanism) +
                               "\n  ),\n  Template:\n  ( " + templateString(pTemplate, ulCount) + "\n  )";
      log.LogEntry("C_GenerateKey", StateStarting, CKR_OK, "%s", text.c_str());
    }
    const CK_RV rv = publicCode(app->GenerateKey(hSession, pMechanism, pTemplate, ulCount, phKey));
    log.LogEntry("C_GenerateKey", StateError, rv, nullptr);
    return rv;
  });
}

P11_EXPORT CK_RV C_DeriveKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey,
                             CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR)
{
  // The pointer for the new key has no name in the parameter list, as the function never creates a
  // key and so never writes a handle.
  return unsupportedCall("C_DeriveKey", [&] {
    return formatText("Session %08lX, baseKey %08lX,\n  Mechanism:\n  ( ", hSession, hBaseKey) +
           mechanismText(pMechanism) + "\n  ),\n  Template:\n  ( " + templateString(pTemplate, ulCount) + "\n  )";
  });
}

P11_EXPORT CK_RV C_WrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey,
                           CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen)
{
  // The key to be wrapped and the wrapping key are logged by handle alone. With a buffer of 256
  // bytes the starting text ends in "wrapped key buffer maxlen: 256".
  return unsupportedCall(
      "C_WrapKey",
      [&] {
        return formatText("Session %08lX, wrappingKey: %08lX, key: %08lX,\n  Mechanism:\n  ( ", hSession, hWrappingKey,
                          hKey) +
               mechanismText(pMechanism) +
               formatText("\n  ),\n  wrapped key buffer: %p\n  wrapped key buffer ", static_cast<void*>(pWrappedKey)) +
               lengthText(pWrappedKey, pulWrappedKeyLen);
      },
      pulWrappedKeyLen, true, pWrappedKey);
}

P11_EXPORT CK_RV C_UnwrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey,
                             CK_BYTE_PTR, CK_ULONG, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                             CK_OBJECT_HANDLE_PTR phKey)
{
  // The wrapped key and its length are left unnamed and do not appear in the log. phKey is shown
  // as an address and is not written to.
  return unsupportedCall("C_UnwrapKey", [&] {
    return formatText("Session: %08lX, unwrappingKey: %08lX,\n  Mechanism:\n  ( ", hSession, hUnwrappingKey) +
           mechanismText(pMechanism) + "\n  ),\n  Template:\n  ( " + templateString(pTemplate, ulCount) +
           formatText("\n  )\n  phKey: %p", static_cast<void*>(phKey));
  });
}

P11_EXPORT CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism)
{
  // A digest takes no key, so the session text is built here instead of with sessionKeyMechanism,
  // which would need a key handle.
  return unsupportedCall("C_DigestInit", [&] {
    return formatText("Session %08lX,\n  Mechanism:\n  ( ", hSession) + mechanismText(pMechanism) + "\n  )";
  });
}

P11_EXPORT CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)
{
  // Uses unsupportedCall and not unsupportedPart: C_DigestInit is refused as well, so no digest
  // operation can be open that would have to be ended.
  return unsupportedCall("C_DigestUpdate", [&] {
    return formatText("Session %08lX\n  Data part to digest [len=%lu]: ", hSession, ulPartLen) +
           hexText(pPart, ulPartLen);
  });
}

P11_EXPORT CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey)
{
  // Names the key by its handle only; the application object is not asked for the key or its
  // value.
  return unsupportedCall("C_DigestKey", [&] { return formatText("Session %08lX, hKey %08lX", hSession, hKey); });
}

P11_EXPORT CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen)
{
  // Gives the digest buffer and its length to unsupportedCall, so the error entry ends with the
  // caller's unchanged length or "len: <null>".
  return unsupportedCall(
      "C_DigestFinal",
      [&] {
        return formatText("Session %08lX, pDigest: %p, ", hSession, static_cast<void*>(pDigest)) +
               lengthText(pDigest, pulDigestLen);
      },
      pulDigestLen, true, pDigest);
}

P11_EXPORT CK_RV C_SetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG ulOperationStateLen,
                                     CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey)
{
  // The state is unnamed and just its length is logged, as a saved state can contain data of the
  // operation it came from.
  return unsupportedCall("C_SetOperationState", [&] {
    return formatText("Session: %08lX, encKey: %08lX, authKey: %08lX, state len: %lu", hSession, hEncryptionKey,
                      hAuthenticationKey, ulOperationStateLen);
  });
}

P11_EXPORT CK_RV C_GetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState,
                                     CK_ULONG_PTR pulOperationStateLen)
{
  return unsupportedCall(
      "C_GetOperationState",
      [&] {
        // Builds its own length text for the starting entry, which names the parameter if it is
        // null. The error entry still uses the common form from lengthText and lengthResult.
        const std::string len = pulOperationStateLen
                                    ? formatText("%s: %ld", pOperationState ? "maxlen " : "len",
                                                 static_cast<long>(*pulOperationStateLen))
                                    : std::string("pulOperationStateLen: <null>");
        return formatText("Session: %08lX, state: %p, ", hSession, static_cast<void*>(pOperationState)) + len;
      },
      pulOperationStateLen, true, pOperationState);
}

namespace {
CK_FUNCTION_LIST makeFunctionList()
{
  // Zeroed first, so that a member which the macro list below does not fill is a null pointer and
  // not a random address.
  CK_FUNCTION_LIST list{};
  // This is the version that programs read from the list and that C_GetInfo logs.
  // C_GetFunctionList writes the same numbers in its own entry, so the two places must change
  // together.
  list.version = {2, 1};
// SUITE_P11_FUNCTIONS calls this macro with each function's name and parameter list; the list is
// ignored here. Each name has to be both a member of CK_FUNCTION_LIST and a global function, which
// the leading :: selects.
#define P11_FILL(name, args) list.name = &::name;
  SUITE_P11_FUNCTIONS(P11_FILL)
#undef P11_FILL
  return list;
}

CK_FUNCTION_LIST* functionList()
{
  // C++ guarantees that a local static is initialised once even if several threads arrive
  // together; the others wait until it is filled. The object lasts until the library is unloaded,
  // so programs may keep the pointer, and it is the same for each of them.
  static CK_FUNCTION_LIST list = makeFunctionList();
  return &list;
}
}  // namespace
