#include "sc_sim.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>

#include "File.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "sc_pcsc_engine.h"

SCNolbexLibrary nolbexLibrary;

bool SCReaderNolbex::m_bEnableLog = false;
char const* const SCReaderNolbex::subsystemName = "VORTA-SECK";

namespace {

constexpr long kS_SUCCESS = SCPcscEngine::kSuccess;
constexpr long kE_TIMEOUT = SCPcscEngine::kTimeout;
constexpr long kNoLibrary = SCPcscEngine::kNoLibrary;

constexpr unsigned int kStateChanged = 0x2;
constexpr unsigned int kStateNoise = 0x5C7;
constexpr std::size_t kPrefixMax = 60;

char UsedFuncPrefix[kPrefixMax + 1] = "";

const SCPcscErrorRow kNolbexErrors[] = {
  {0x00000000L, "SCARD_S_SUCCESS", "OK"},
  {-1L, "ERR_NO_NOLBEX_LIBRARY", "Błąd ładowania biblioteki Nolbex"},
  {0x8010001FL, "SCARD_E_UNSUPPORTED_FEATURE", "Feature not supporte"},
};
constexpr unsigned int kNolbexErrorCount = sizeof(kNolbexErrors) / sizeof(kNolbexErrors[0]);

const char* const kLibNotLoaded = "Biblioteka PC/SC powinna być wcześniej załadowana !!!";
const char* const kNoContext = "Należy najpierw zainicjować klasę czytnika!!!";
const char* const kNoName = "Należy najpierw wybrać nazwę czytnika !!!";

void nolbexLogV(const char* function, bool start, long code, const char* format, va_list args)
{
  scPcscWriteLog(SCReaderNolbex::subsystemName, UsedFuncPrefix, function, start, code == 0,
                 SCReaderNolbex::GetSymbolicErrorCode(code), SCReaderNolbex::GetErrorDescription(code), format, args);
}

const SCPcscBackend kNolbexBackend{nolbexLibrary, "SCReaderNolbex", nolbexLogV, &SCReaderNolbex::IsLoggingEnabled,
                                   &SCReaderNolbex::TranslateNolbexError};
const SCPcscEngine kEngine(kNolbexBackend);

}  // namespace

// ---- library ------------------------------------------------------------------------------

bool SCNolbexLibrary::BindFunctions(const char* path, const char* prefix)
{
  std::lock_guard<std::mutex> hold(BindMutex());
  bool known = false;
  if (StartAttempt(&known))
    return known;
  const char* pfx = prefix != nullptr ? prefix : "";
  if (std::strlen(pfx) > kPrefixMax) {
    SetLoadError((std::string("Function prefix too long: ") + pfx).c_str());
    return false;
  }
  std::memcpy(UsedFuncPrefix, pfx, std::strlen(pfx) + 1);
  void* h = dlopen(path != nullptr && *path != '\0' ? path : "libnolbex.so", RTLD_LAZY);
  if (h == nullptr) {
    SetLoaderError();
    return false;
  }
  const SCPcscBinding table[] = {
    {"SCardEstablishContext", reinterpret_cast<void**>(&establishContext), true, false},
    {"SCardReleaseContext", reinterpret_cast<void**>(&releaseContext), true, false},
    {"SCardConnect", reinterpret_cast<void**>(&connect), true, true},
    {"SCardDisconnect", reinterpret_cast<void**>(&disconnect), true, false},
    {"SCardBeginTransaction", reinterpret_cast<void**>(&beginTransaction), true, false},
    {"SCardEndTransaction", reinterpret_cast<void**>(&endTransaction), true, false},
    {"SCardStatus", reinterpret_cast<void**>(&status), true, true},
    {"SCardGetStatusChange", reinterpret_cast<void**>(&getStatusChange), true, true},
    {"SCardControl", reinterpret_cast<void**>(&control), false, false},
    {"SCardTransmit", reinterpret_cast<void**>(&transmit), true, false},
    {"SCardListReaders", reinterpret_cast<void**>(&listReaders), true, true},
    {"SCardGetAttrib", reinterpret_cast<void**>(&getAttrib), false, false},
    {"SCardIsValidContext", reinterpret_cast<void**>(&isValidContext), false, false},
    {"GetVersion", reinterpret_cast<void**>(&getVersion), false, false},
  };
  std::string missing;
  if (!SCPcscEngine::BindAll(h, UsedFuncPrefix, table, sizeof table / sizeof table[0], &missing)) {
    SetLoadError(missing.c_str());  // BindAll closed the library
    return false;
  }
  handle = h;
  Publish();
  return true;
}

long SCReaderNolbex::LoadNolbexFunctions(char const* path, char const* prefix)
{
  SCNolbexLibrary& lib = nolbexLibrary;
  if (lib.IsLoaded())
    return SC_OK;
  LogEntry("LoadNolbexFunctions", FUNC_START, 0, "Biblioteka: %s, Prefiks: '%s'",
           path != nullptr ? path : "<default>", prefix != nullptr ? prefix : "<default>");
  if (!lib.BindFunctions(path, prefix)) {
    LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, kNoLibrary, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
  LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, 0, nullptr);
  return SC_OK;
}

void SCReaderNolbex::UnloadNolbexFunctions()
{
  LogEntry("UnloadNolbexFunctions", FUNC_START, 0, nullptr);
  nolbexLibrary.Clear();
  LogEntry("UnloadNolbexFunctions", FUNC_COMPLETE, 0, nullptr);
}

char const* SCReaderNolbex::GetLoadErrorDescription()
{
  return nolbexLibrary.loadError != nullptr ? nolbexLibrary.loadError : "";
}

bool SCReaderNolbex::IsLibraryLoaded() { return nolbexLibrary.IsLoaded(); }
char const* SCReaderNolbex::GetFunctionPrefix() { return UsedFuncPrefix; }
void SCReaderNolbex::EnableLogging(bool on) { m_bEnableLog = on; }
bool SCReaderNolbex::IsLoggingEnabled() { return m_bEnableLog; }

char const* SCReaderNolbex::GetSymbolicErrorCode(long code)
{
  static char buffer[20];
  const SCPcscErrorRow* row = scPcscFindServiceError(kNolbexErrors, kNolbexErrorCount, code);
  if (row != nullptr)
    return row->name;
  std::snprintf(buffer, sizeof buffer, "%08lx", static_cast<unsigned long>(code));
  return buffer;
}

char const* SCReaderNolbex::GetErrorDescription(long code)
{
  static char buffer[4096];
  const SCPcscErrorRow* row = scPcscFindServiceError(kNolbexErrors, kNolbexErrorCount, code);
  if (row != nullptr)
    return row->text;
  return GetSystemErrorDescription(static_cast<std::uint64_t>(code), buffer, sizeof buffer - 1);
}

long SCReaderNolbex::TranslateNolbexError(long code)
{
  switch (code) {
  case 0: return SC_OK;
  case 0x80100003L: return SC_E_READER_SUBSYSTEM_RESTARTED;
  case 0x80100006L: return SC_E_NO_MEMORY;
  case 0x80100008L: return SC_E_INSUFFICIENT_BUFFER;
  case 0x80100009L: return SC_E_READER_NOT_FOUND;
  case 0x8010000BL: return SC_E_CARD_IS_USED;
  case 0x8010000CL: return SC_E_NO_SMARTCARD;
  case 0x8010000DL:
  case 0x80100015L:
  case 0x8010001CL:
  case 0x80100065L:
  case 0x80100066L: return SC_E_CARD_UNSUPPORTED;
  case 0x80100010L:
  case 0x80100017L:
  case 0x8010001AL:
  case 0x8010001BL:
  case 0x8010002EL: return SC_E_READER_NOT_AVAILABLE;
  case 0x80100012L:
  case 0x8010001DL:
  case 0x8010001EL: return SC_E_READER_SUBSYSTEM_NOT_RUNNING;
  case 0x80100013L: return SC_E_TRANSMISSION_FAILED;
  case 0x80100067L:
  case 0x80100068L: return SC_E_CARD_WAS_RESET;
  case 0x80100069L: return SC_E_CARD_REMOVED;
  default: return SC_E_COMM_FAILED;  // protocol mismatch included
  }
}

void SCReaderNolbex::LogEntry(char const* function, FuncDir direction, long code, char const* format, ...)
{
  if (!m_bEnableLog)
    return;
  va_list args;
  va_start(args, format);
  nolbexLogV(function, direction == FUNC_START, code, format, args);
  va_end(args);
}

long SCReaderNolbex::GetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  long r = LoadNolbexFunctions(nullptr, nullptr);
  if (r < 0)
    return r;
  return kEngine.ReaderList(buffer, size, scope, true);
}

SCReader* SCReaderNolbex::CreateReaderClass(char const* readerName) { return new SCReaderNolbex(readerName); }

// ---- the reader object ------------------------------------------------------------------

SCReaderNolbex::SCReaderNolbex(char const* readerName) : SCReaderPcscStyle(readerName, kEngine, false) {}

SCReaderNolbex::~SCReaderNolbex()
{
  try {
    Release();
  } catch (...) {
  }
}



long SCReaderNolbex::_Init(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  long r = LoadNolbexFunctions(nullptr, nullptr);
  if (r < 0)
    return r;
  if (m_hContext != 0)
    return SC_E_BAD_USAGE;
  return kEngine.Establish(GetName() != nullptr ? GetName() : "", flags, &m_hContext);
}

long SCReaderNolbex::_Connect(unsigned long* flags)
{
  kEngine.ConnectPreconditions("_Connect", m_hContext, m_hCard, GetName(), flags, false);
  const char* name = GetName();
  if (kEngine.ContextLost("SCardConnect", "_Connect(%s): INVALID CONTEXT HANDLE!!!", name, m_hContext))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  const unsigned long f = *flags;
  const unsigned long p = f & (SC_RF_PROTO_T0 | SC_RF_PROTO_T1);
  DWORD protocols = SCARD_PROTOCOL_T1;
  if ((f & SC_RF_PROTO_MASK) == 0 || p == (SC_RF_PROTO_T0 | SC_RF_PROTO_T1))
    protocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
  else if (p == SC_RF_PROTO_T0)
    protocols = SCARD_PROTOCOL_T0;
  const DWORD share = (f & SC_RF_EXCLUSIVE) != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
  SCARDHANDLE h = 0;
  DWORD active = 0;
  LONG rv = kEngine.Connect(name, m_hContext, share, protocols, &h, &active, false);
  if (rv != kS_SUCCESS)
    return TranslateNolbexError(rv);
  *flags &= ~(SC_RF_EXCLUSIVE | SC_RF_SHARED | SC_RF_PROTO_MASK);
  *flags |= share == SCARD_SHARE_EXCLUSIVE ? SC_RF_EXCLUSIVE : SC_RF_SHARED;
  if (active == SCARD_PROTOCOL_T0)
    *flags |= SC_RF_PROTO_T0;
  else if (active == SCARD_PROTOCOL_T1)
    *flags |= SC_RF_PROTO_T1;
  m_hCard = h;
  return SC_OK;
}

DWORD SCReaderNolbex::DisconnectDisposition(unsigned long f) const
{
  if ((f & (SC_RF_EXCLUSIVE | SC_RF_RESET_CARD)) != 0)
    return SCARD_RESET_CARD;
  if ((f & SC_RF_UNPOWER_CARD) != 0)
    return SCARD_UNPOWER_CARD;
  return SCARD_LEAVE_CARD;
}

const SCARD_IO_REQUEST* SCReaderNolbex::TransmitPci(SCARD_IO_REQUEST* local) const
{
  local->cbPciLength = 8;
  if ((m_flags & SC_RF_PROTO_T0) != 0)
    local->dwProtocol = SCARD_PROTOCOL_T0;
  else if ((m_flags & SC_RF_PROTO_T1) != 0)
    local->dwProtocol = SCARD_PROTOCOL_T1;
  else
    throw ZirizException("Niepoprawny protokol komunikacji z karta");
  return local;
}

long SCReaderNolbex::GetStatusChange(unsigned int lastState, unsigned int* newState, unsigned int timeoutMs)
{
  DWORD now = *newState;
  LONG rv = kEngine.StatusChange(NameOrEmpty(), m_hContext, lastState, &now, timeoutMs, false,
                                 false);
  *newState = static_cast<unsigned int>(now);
  return rv;
}

long SCReaderNolbex::ConvertChangeFlags(unsigned int state, bool withChange) const
{
  return SCPcscEngine::ConvertChangeFlags(state, withChange, m_hCard != 0);
}

long SCReaderNolbex::_WaitForChange(unsigned int timeoutMs, bool remember)
{
  if (!nolbexLibrary.IsLoaded())
    kEngine.Precondition("_WaitForChange", kLibNotLoaded);
  if (m_hContext == 0)
    kEngine.Precondition("_WaitForChange", kNoContext);
  if (GetName() == nullptr || *GetName() == '\0')
    kEngine.Precondition("_WaitForChange", kNoName);
  const char* name = GetName();
  if (kEngine.ContextLost("SCardGetStatusChange", "_WaitForChange(%s): INVALID CONTEXT HANDLE!!!", name, m_hContext))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  std::uint32_t last = 0;
  long result = 0;
  if (kEngine.WaitStart(*this, name, timeoutMs, remember, m_rememberedState, m_haveRemembered, &last, &result))
    return result;
  auto keep = [&](unsigned int s) {
    if (remember) {
      m_rememberedState = s;
      m_haveRemembered = true;
    }
  };
  // The simulated library is polled; between polls the thread sleeps a
  // millisecond so that a long wait does not hold a processor.
  const bool infinite = timeoutMs == 0xFFFFFFFFu;
  // A state query (no time to wait) polls once and needs no clock.
  const unsigned long long start = timeoutMs == 0 ? 0 : scPcscMonotonicMs();
  while (true) {
    unsigned int fresh = last;
    LONG rv = GetStatusChange(last, &fresh, 0);
    if (rv != kS_SUCCESS && rv != kE_TIMEOUT)
      return TranslateNolbexError(rv);
    if (rv == kS_SUCCESS && ((last ^ fresh) & ~kStateNoise) != 0) {
      keep(fresh);
      return ConvertChangeFlags(fresh | kStateChanged, true);
    }
    if (!infinite && (timeoutMs == 0 || scPcscMonotonicMs() - start >= timeoutMs)) {
      keep(last);
      return ConvertChangeFlags(last, false);
    }
    WaitMiliseconds(1);
  }
}
