#include "sc_sim.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>

#include "File.h"
#include "StrUtils.h"
#include "ZirizException.h"

SCPcscLibrary nolbexLibrary;

bool SCReaderNolbex::m_bEnableLog = false;
char const* const SCReaderNolbex::subsystemName = "VORTA-SECK";

namespace {

constexpr long kS_SUCCESS = 0;
constexpr long kE_INVALID_HANDLE = 0x80100003L;
constexpr long kE_INSUFFICIENT_BUFFER = 0x80100008L;
constexpr long kE_TIMEOUT = 0x8010000AL;
constexpr long kF_UNKNOWN_ERROR = 0x80100014L;
constexpr long kE_NO_READERS_AVAILABLE = 0x8010002EL;
constexpr long kW_REMOVED_CARD = 0x80100069L;
constexpr long kNoLibrary = -1;

constexpr unsigned int kStateChanged = 0x2;
constexpr unsigned int kStatePresent = 0x20;
constexpr unsigned int kStateExclusive = 0x80;
constexpr unsigned int kStateInUse = 0x100;
constexpr unsigned int kStateMute = 0x200;
constexpr unsigned int kStateNoise = 0x5C7;
constexpr unsigned int kInfinite = 0xFFFFFFFFu;
constexpr std::size_t kPrefixMax = 60;

char UsedFuncPrefix[kPrefixMax + 1] = "";

const SCPcscErrorRow kNolbexErrors[] = {
  {0x00000000L, "SCARD_S_SUCCESS", "OK"},
  {-1L, "ERR_NO_NOLBEX_LIBRARY", "Błąd ładowania biblioteki Nolbex"},
  {0x80100002L, "SCARD_E_CANCELLED", "Akcja została przerwana"},
  {0x8010000EL, "SCARD_E_CANT_DISPOSE",
   "System nie może wykorzystać karty w żądany sposób.\nByć może karta jest niesformatowana"},
  {0x8010001CL, "SCARD_E_CARD_UNSUPPORTED", "Karta nie spełnia minimalnym wymagań i nie może byc obsłużona"},
  {0x8010001BL, "SCARD_E_DUPLICATE_READER", "Czytnik nie podał unikalnej nazwy"},
  {0x80100008L, "SCARD_E_INSUFFICIENT_BUFFER", "Bufor na dane powrotne jest zbyt mały"},
  {0x80100015L, "SCARD_E_INVALID_ATR", "Błędny ATR"},
  {0x80100003L, "SCARD_E_INVALID_HANDLE", "Dostaczony uchwyt nie jest ważny"},
  {0x80100004L, "SCARD_E_INVALID_PARAMETER", "Co najmniej jeden parametr nie może być poprawnie zinterpretowany"},
  {0x80100005L, "SCARD_E_INVALID_TARGET", "Informacje startowe zostały usuniete lub są nieważne"},
  {0x80100011L, "SCARD_E_INVALID_VALUE",
   "Co najmniej jedna wartość parametru nie może być poprawnie zinterpretowany"},
  {0x80100010L, "SCARD_E_NOT_READY", "Czytnik lub karta nie są gotowe do przyjmowania komend"},
  {0x80100016L, "SCARD_E_NOT_TRANSACTED", "Próba dostępu do nieistniejacej transakcji"},
  {0x80100006L, "SCARD_E_NO_MEMORY", "Brak pamięci do zakończenia komendy"},
  {0x8010001DL, "SCARD_E_NO_SERVICE", "Smart Card Resource Manager nie został uruchomiony"},
  {0x8010000CL, "SCARD_E_NO_SMARTCARD", "Brak karty w czytniku"},
  {0x80100019L, "SCARD_E_PCI_TOO_SMALL", "Bufor na dane powrotne jest zbyt mały"},
  {0x8010000FL, "SCARD_E_PROTO_MISMATCH", "Żądany protokół nie jest zgodny z protokołem aktualnym"},
  {0x80100017L, "SCARD_E_READER_UNAVAILABLE", "Czytnik nie jest gotowy do użycia"},
  {0x8010001AL, "SCARD_E_READER_UNSUPPORTED",
   "Sterownik czytnika nie spełnia minimalnym wymagań i nie może byc obsłużona"},
  {0x8010001EL, "SCARD_E_SERVICE_STOPPED", "Smart Card Resource Manager zakończył pracę"},
  {0x8010000BL, "SCARD_E_SHARING_VIOLATION", "Brak dostępu do karty z powodu innych powiązań zewnętrznych"},
  {0x80100012L, "SCARD_E_SYSTEM_CANCELLED", "Akcja została zatrzymana przez system"},
  {0x8010000AL, "SCARD_E_TIMEOUT", "Przekroczony limit czasu oczekiwania"},
  {0x8010000DL, "SCARD_E_UNKNOWN_CARD", "Karta o wymienionej nazwie nie została odnaleziona"},
  {0x80100009L, "SCARD_E_UNKNOWN_READER", "Czytnik o wymienionej nazwie nie został odnaleziony"},
  {0x80100013L, "SCARD_F_COMM_ERROR", "Wewnętrzny bład komunikacji"},
  {0x80100001L, "SCARD_F_INTERNAL_ERROR", "Wewnętrzny bład integralności"},
  {0x80100014L, "SCARD_F_UNKNOWN_ERROR", "Nieznany błąd związany z kartą"},
  {0x80100007L, "SCARD_F_WAITED_TOO_LONG", "Przekroczony wewnętrzny limit czasu oczekiwania"},
  {0x00000000L, "SCARD_S_SUCCESS", "Operacja wykonana poprawnie"},
  {0x80100069L, "SCARD_W_REMOVED_CARD", "Brak karty w czytniku"},
  {0x80100068L, "SCARD_W_RESET_CARD", "Karta została zresetowana, a więc informacje wpółdzielone są nieaktualne"},
  {0x80100067L, "SCARD_W_UNPOWERED_CARD", "Brak zasilania karty"},
  {0x80100066L, "SCARD_W_UNRESPONSIVE_CARD", "Karta nie odpowiada na reset"},
  {0x80100065L, "SCARD_W_UNSUPPORTED_CARD",
   "Czytnik nie może się skomunikować z kartą z powodu konfliktu łańcucha ATR"},
  {0x8010002EL, "SCARD_E_NO_READERS_AVAILABLE", "Brak dostępnych czytników kart inteligentnych"},
  {0x8010001FL, "SCARD_E_UNSUPPORTED_FEATURE", "Feature not supporte"},
};
constexpr unsigned int kNolbexErrorCount = sizeof(kNolbexErrors) / sizeof(kNolbexErrors[0]);

unsigned long long monotonicMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

unsigned int hex32(long v) { return static_cast<unsigned int>(static_cast<unsigned long>(v) & 0xFFFFFFFFul); }

void throwPrecondition(const char* function, const char* text)
{
  throw ZirizException((std::string("SCReaderNolbex::") + function + "(): " + text).c_str());
}
const char* const kLibNotLoaded = "Biblioteka PC/SC powinna być wcześniej załadowana !!!";
const char* const kNoContext = "Należy najpierw zainicjować klasę czytnika!!!";
const char* const kSecondConnect = "Nie można podłączyć karty drugi raz bez wcześniejszego jej odłączenia !!!";
const char* const kNoName = "Należy najpierw wybrać nazwę czytnika !!!";
const char* const kNullParams = "Błędne parametry (NULL)!!!";

}  // namespace

// ---- library ------------------------------------------------------------------------------

long SCReaderNolbex::LoadNolbexFunctions(char const* path, char const* prefix)
{
  SCPcscLibrary& lib = nolbexLibrary;
  if (lib.loadState == 1)
    return SC_OK;
  LogEntry("LoadNolbexFunctions", FUNC_START, 0, "Biblioteka: %s, Prefiks: '%s'",
           path != nullptr ? path : "<default>", prefix != nullptr ? prefix : "<default>");
  if (lib.loadState == 0) {
    LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, kNoLibrary, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
  lib.SetLoadError(nullptr);
  lib.loadState = 0;
  const char* pfx = prefix != nullptr ? prefix : "";
  if (std::strlen(pfx) > kPrefixMax) {
    lib.SetLoadError((std::string("Function prefix too long: ") + pfx).c_str());
    LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, kNoLibrary, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
  std::memcpy(UsedFuncPrefix, pfx, std::strlen(pfx) + 1);
  void* h = dlopen(path != nullptr && *path != '\0' ? path : "libnolbex.so", RTLD_LAZY);
  if (h == nullptr) {
    const char* e = dlerror();
    lib.SetLoadError(e != nullptr ? e : "");
    LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, kNoLibrary, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
  struct Binding {
    const char* name;
    void** slot;
    bool required;
    bool withA;
  };
  SCPcscLibrary bound;
  const Binding table[] = {
    {"SCardEstablishContext", reinterpret_cast<void**>(&bound.establishContext), true, false},
    {"SCardReleaseContext", reinterpret_cast<void**>(&bound.releaseContext), true, false},
    {"SCardDisconnect", reinterpret_cast<void**>(&bound.disconnect), true, false},
    {"SCardBeginTransaction", reinterpret_cast<void**>(&bound.beginTransaction), true, false},
    {"SCardEndTransaction", reinterpret_cast<void**>(&bound.endTransaction), true, false},
    {"SCardTransmit", reinterpret_cast<void**>(&bound.transmit), true, false},
    {"SCardConnect", reinterpret_cast<void**>(&bound.connect), true, true},
    {"SCardStatus", reinterpret_cast<void**>(&bound.status), true, true},
    {"SCardGetStatusChange", reinterpret_cast<void**>(&bound.getStatusChange), true, true},
    {"SCardListReaders", reinterpret_cast<void**>(&bound.listReaders), true, true},
    {"SCardControl", reinterpret_cast<void**>(&bound.control), false, false},
    {"SCardGetAttrib", reinterpret_cast<void**>(&bound.getAttrib), false, false},
    {"SCardIsValidContext", reinterpret_cast<void**>(&bound.isValidContext), false, false},
    {"GetVersion", reinterpret_cast<void**>(&bound.getVersion), false, false},
  };
  for (const Binding& b : table) {
    *b.slot = scPcscBindSymbol(h, UsedFuncPrefix, b.name, b.withA);
    if (*b.slot == nullptr && b.required) {
      const char* e = dlerror();
      std::string text = e != nullptr ? e : std::string("undefined symbol: ") + UsedFuncPrefix + b.name;
      dlclose(h);
      lib.SetLoadError(text.c_str());
      LogEntry("LoadNolbexFunctions", FUNC_COMPLETE, kNoLibrary, "%s", GetLoadErrorDescription());
      return SC_E_NO_READER_SUBSYSTEM;
    }
  }
  bound.handle = h;
  bound.loadState = 1;
  lib = bound;
  bound.handle = nullptr;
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
  const SCPcscErrorRow* row = scPcscFindErrorRow(kNolbexErrors, kNolbexErrorCount, code);
  if (row != nullptr)
    return row->name;
  std::snprintf(buffer, sizeof buffer, "%08lx", static_cast<unsigned long>(code));
  return buffer;
}

char const* SCReaderNolbex::GetErrorDescription(long code)
{
  static char buffer[4096];
  const SCPcscErrorRow* row = scPcscFindErrorRow(kNolbexErrors, kNolbexErrorCount, code);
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
  scPcscWriteLog(subsystemName, UsedFuncPrefix, function, direction == FUNC_START, code == 0,
                 GetSymbolicErrorCode(code), GetErrorDescription(code), format, args);
  va_end(args);
}

long SCReaderNolbex::GetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  long r = LoadNolbexFunctions(nullptr, nullptr);
  if (r < 0)
    return r;
  const SCPcscLibrary& lib = nolbexLibrary;
  SCARDCONTEXT ctx = 0;
  const bool noContext = (scope & 0x3) == 3;
  if (!noContext) {
    const bool system = (scope & 0x3) == 2;
    LogEntry("SCardEstablishContext", FUNC_START, 0, "GetReaderList(): dwScope: %s",
             system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
    LONG rv = lib.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
    LogEntry("SCardEstablishContext", FUNC_COMPLETE, rv, "GetReaderList(): hContext: %08x", hex32(ctx));
    if (rv != kS_SUCCESS)
      return TranslateNolbexError(rv);
  }
  DWORD n = size != nullptr ? *size : 0;
  const DWORD capacity = n;
  LogEntry("SCardListReaders", FUNC_START, 0, "hContext: %08x, buffer: %08x, *bufsize: %d", hex32(ctx),
           hex32(reinterpret_cast<long>(buffer)), size != nullptr ? static_cast<int>(*size) : -1);
  LONG rv = lib.listReaders(ctx, nullptr, size != nullptr ? buffer : nullptr, &n);
  if (m_bEnableLog) {
    if (rv == kS_SUCCESS && buffer != nullptr && size != nullptr) {
      std::string joined(4096, '\0');
      scPcscJoinNames(buffer, n < capacity ? n : capacity, &joined[0], joined.size());
      LogEntry("SCardListReaders", FUNC_COMPLETE, 0, "*bufsize: %d, readers: %s", static_cast<int>(n),
               joined.c_str());
    } else {
      LogEntry("SCardListReaders", FUNC_COMPLETE, rv, "*bufsize: %d", static_cast<int>(n));
    }
  }
  if (size != nullptr)
    *size = static_cast<unsigned int>(n > 0xFFFFFFFFul ? 0xFFFFFFFFul : n);
  if (!noContext) {
    LogEntry("SCardReleaseContext", FUNC_START, 0, "hContext: %08x", hex32(ctx));
    LONG rr = lib.releaseContext(ctx);
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, rr, nullptr);
  }
  return TranslateNolbexError(rv);
}

SCReader* SCReaderNolbex::CreateReaderClass(char const* readerName) { return new SCReaderNolbex(readerName); }

// ---- the reader object ------------------------------------------------------------------

SCReaderNolbex::SCReaderNolbex(char const* readerName) : SCReader(readerName) {}

SCReaderNolbex::~SCReaderNolbex()
{
  try {
    Release();
  } catch (...) {
  }
}

bool SCReaderNolbex::IsValidContext(CardContext* context) const
{
  if (context == nullptr || *context == 0 || *context == -1 || !nolbexLibrary.IsLoaded())
    return false;
  if (nolbexLibrary.isValidContext != nullptr && nolbexLibrary.isValidContext(*context) == kS_SUCCESS)
    return true;
  DWORD n = 0;
  LONG rv = nolbexLibrary.listReaders(*context, nullptr, nullptr, &n);
  return rv == kS_SUCCESS || rv == kE_NO_READERS_AVAILABLE;
}

bool SCReaderNolbex::CheckContext(char const* function, char const* what)
{
  if (IsValidContext(&m_hContext))
    return true;
  m_hContext = -1;
  LogEntry(function, FUNC_COMPLETE, kE_INVALID_HANDLE, "%s(%s), Card Context INVALID!!!", what,
           GetName() != nullptr ? GetName() : "");
  return false;
}

long SCReaderNolbex::_Init(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  long r = LoadNolbexFunctions(nullptr, nullptr);
  if (r < 0)
    return r;
  if (m_hContext != 0)
    return SC_E_BAD_USAGE;
  const char* name = GetName() != nullptr ? GetName() : "";
  const bool system = (*flags & SC_RF_SCOPE_MASK) == SC_RF_SCOPE_SYSTEM;
  LogEntry("SCardEstablishContext", FUNC_START, 0, "_Init (%s): dwScope: %s", name,
           system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
  SCARDCONTEXT ctx = 0;
  LONG rv = nolbexLibrary.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
  LogEntry("SCardEstablishContext", FUNC_COMPLETE, rv, "_Init (%s): hContext: %08x", name, hex32(ctx));
  if (rv != kS_SUCCESS)
    return TranslateNolbexError(rv);
  *flags = (*flags & ~SC_RF_SCOPE_MASK) | (system ? SC_RF_SCOPE_SYSTEM : SC_RF_SCOPE_USER);
  m_hContext = ctx;
  return SC_OK;
}

long SCReaderNolbex::_Release()
{
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("_Release", FUNC_COMPLETE, kNoLibrary, "_Release(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (m_hContext == 0)
    return SC_OK;
  LONG rv = kS_SUCCESS;
  if (IsValidContext(&m_hContext)) {
    LogEntry("SCardReleaseContext", FUNC_START, 0, "_Release(%s), hContext: %08x", name, hex32(m_hContext));
    rv = nolbexLibrary.releaseContext(m_hContext);
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, rv, "_Release(%s)", name);
  } else {
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, kE_INVALID_HANDLE, "_Release( %s), hContext: %08x: INVALID !!!",
             name, hex32(m_hContext));
  }
  m_hContext = 0;
  m_hCard = 0;
  m_haveRemembered = false;
  m_rememberedState = 0;
  return TranslateNolbexError(rv);
}

long SCReaderNolbex::_Connect(unsigned long* flags)
{
  if (!nolbexLibrary.IsLoaded())
    throwPrecondition("_Connect", kLibNotLoaded);
  if (m_hContext == 0)
    throwPrecondition("_Connect", kNoContext);
  if (m_hCard != 0)
    throwPrecondition("_Connect", kSecondConnect);
  if (GetName() == nullptr || *GetName() == '\0')
    throwPrecondition("_Connect", kNoName);
  if (flags == nullptr)
    throwPrecondition("_Connect", kNullParams);
  const char* name = GetName();
  if (!IsValidContext(&m_hContext)) {
    LogEntry("SCardConnect", FUNC_COMPLETE, kE_INVALID_HANDLE, "_Connect(%s): INVALID CONTEXT HANDLE!!!", name);
    m_hContext = -1;
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  const unsigned long f = *flags;
  const unsigned long p = f & (SC_RF_PROTO_T0 | SC_RF_PROTO_T1);
  DWORD protocols = SCARD_PROTOCOL_T1;
  if ((f & SC_RF_PROTO_MASK) == 0 || p == (SC_RF_PROTO_T0 | SC_RF_PROTO_T1))
    protocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
  else if (p == SC_RF_PROTO_T0)
    protocols = SCARD_PROTOCOL_T0;
  const DWORD share = (f & SC_RF_EXCLUSIVE) != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
  LogEntry("SCardConnect", FUNC_START, 0, "_Connect(%s), hContext: %08x, share: %s, protos: %08x", name,
           hex32(m_hContext), share == SCARD_SHARE_EXCLUSIVE ? "exclusive" : "shared",
           static_cast<unsigned int>(protocols));
  SCARDHANDLE h = 0;
  DWORD active = 0;
  LONG rv = nolbexLibrary.connect(m_hContext, name, share, protocols, &h, &active);
  LogEntry("SCardConnect", FUNC_COMPLETE, rv, "_Connect(%s), hCard: %08lx, Active proto: %08lx", name,
           static_cast<unsigned long>(h), static_cast<unsigned long>(active));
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

long SCReaderNolbex::_Disconnect(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("SCardDisconnect", FUNC_COMPLETE, kNoLibrary, "_Disconnect(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (m_hCard == 0)
    return SC_OK;
  if (!IsValidContext(&m_hContext)) {
    m_hCard = 0;
    m_hContext = -1;
    LogEntry("SCardDisconnect", FUNC_COMPLETE, kE_INVALID_HANDLE, "_Disconnect(%s), Card Context INVALID!!!", name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  const unsigned long f = *flags;
  DWORD disposition = SCARD_LEAVE_CARD;
  if ((f & (SC_RF_EXCLUSIVE | SC_RF_RESET_CARD)) != 0)
    disposition = SCARD_RESET_CARD;
  else if ((f & SC_RF_UNPOWER_CARD) != 0)
    disposition = SCARD_UNPOWER_CARD;
  LogEntry("SCardDisconnect", FUNC_START, 0, "_Disconnect(%s), hCard: %08x, %s", name, hex32(m_hCard),
           disposition == SCARD_LEAVE_CARD ? "leave card" : "reset card");
  LONG rv = nolbexLibrary.disconnect(m_hCard, disposition);
  LogEntry("SCardDisconnect", FUNC_COMPLETE, rv, "_Disconnect(%s)", name);
  m_hCard = 0;
  return TranslateNolbexError(rv);
}

long SCReaderNolbex::_Lock()
{
  if (m_hCard == 0)
    throwPrecondition("_Lock", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("SCardBeginTransaction", FUNC_COMPLETE, kNoLibrary, "_Lock(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!CheckContext("SCardBeginTransaction", "_Lock"))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  LogEntry("SCardBeginTransaction", FUNC_START, 0, "_Lock(%s), hCard: %08x", name, hex32(m_hCard));
  LONG rv = nolbexLibrary.beginTransaction(m_hCard);
  LogEntry("SCardBeginTransaction", FUNC_COMPLETE, rv, "_Lock(%s)", name);
  return TranslateNolbexError(rv);
}

long SCReaderNolbex::_Unlock()
{
  if (m_hCard == 0)
    throwPrecondition("_Unlock", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("SCardEndTransaction", FUNC_COMPLETE, kNoLibrary, "_Unlock(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!CheckContext("SCardEndTransaction", "_Unlock"))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  LogEntry("SCardEndTransaction", FUNC_START, 0, "_Unlock(%s), hCard: %08x", name, hex32(m_hCard));
  LONG rv = nolbexLibrary.endTransaction(m_hCard, SCARD_LEAVE_CARD);
  LogEntry("SCardEndTransaction", FUNC_COMPLETE, rv, "_Unlock(%s)", name);
  return TranslateNolbexError(rv);
}

long SCReaderNolbex::_TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                                   unsigned int* respLen)
{
  if (m_hCard == 0)
    throwPrecondition("_TransmitAPDU", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("SCardTransmit", FUNC_COMPLETE, kNoLibrary, "_TransmitAPDU(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!CheckContext("SCardTransmit", "_TransmitAPDU"))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  SCARD_IO_REQUEST pci{};
  pci.cbPciLength = 8;
  if ((m_flags & SC_RF_PROTO_T0) != 0)
    pci.dwProtocol = SCARD_PROTOCOL_T0;
  else if ((m_flags & SC_RF_PROTO_T1) != 0)
    pci.dwProtocol = SCARD_PROTOCOL_T1;
  else
    throw ZirizException("Niepoprawny protokol komunikacji z karta");
  char expected[24] = "<null>";
  if (respLen != nullptr)
    std::snprintf(expected, sizeof expected, "%u", *respLen);
  LogEntry("SCardTransmit", FUNC_START, 0, "_TransmitAPDU(%s), hCard: %08x, cmdsize: %d, expected: %s", name,
           hex32(m_hCard), static_cast<int>(cmdLen), expected);
  DWORD n = respLen != nullptr ? *respLen : 0;
  const DWORD capacity = n;
  LONG rv = nolbexLibrary.transmit(m_hCard, &pci, cmd, cmdLen, nullptr, resp, &n);
  if (rv == kS_SUCCESS && n > capacity) {
    rv = kE_INSUFFICIENT_BUFFER;
    n = capacity;
  }
  LogEntry("SCardTransmit", FUNC_COMPLETE, rv, "_TransmitAPDU(%s), received: %lu", name,
           static_cast<unsigned long>(n));
  if (respLen != nullptr)
    *respLen = static_cast<unsigned int>(n);
  return TranslateNolbexError(rv);
}

long SCReaderNolbex::CheckCardState(unsigned char* atr, unsigned int* atrLen)
{
  const char* name = GetName() != nullptr ? GetName() : "";
  LogEntry("SCardStatus", FUNC_START, 0, "CheckCardState(%s), hCard: %08x", name, hex32(m_hCard));
  char names[512];
  DWORD namesLen = sizeof names;
  unsigned char atrBuf[MAX_ATR_SIZE];
  DWORD atrBufLen = sizeof atrBuf;
  DWORD state = 0;
  DWORD protocol = 0;
  LONG rv = nolbexLibrary.status(m_hCard, names, &namesLen, &state, &protocol, atrBuf, &atrBufLen);
  if (rv != kS_SUCCESS) {
    LogEntry("SCardStatus", FUNC_COMPLETE, rv, "CheckCardState(%s)", name);
    if (rv == kE_INSUFFICIENT_BUFFER && namesLen > sizeof names)
      return kF_UNKNOWN_ERROR;
    return rv;
  }
  // An ATR longer than any ATR can be is no answer.
  if (atrBufLen > sizeof atrBuf)
    return kF_UNKNOWN_ERROR;
  if (namesLen > sizeof names)
    namesLen = sizeof names;
  if (m_bEnableLog) {
    char joined[600];
    scPcscJoinNames(names, namesLen, joined, sizeof joined);
    char hex[3 * MAX_ATR_SIZE + 1] = "";
    int hn = Bin2Hex(atrBuf, static_cast<int>(atrBufLen), hex, " ");
    hex[hn >= 0 && hn < static_cast<int>(sizeof hex) ? hn : 0] = '\0';
    LogEntry("SCardStatus", FUNC_COMPLETE, 0, "CheckCardState(%s), names: %s, state: %d (%08x), protocol: %d%s%s",
             name, joined, static_cast<int>(state), static_cast<unsigned int>(state), static_cast<int>(protocol),
             (", ATR [len=" + std::to_string(atrBufLen) + "]: ").c_str(), hex);
  }
  if ((state & SCARD_ABSENT) != 0)
    return kW_REMOVED_CARD;
  if (atrLen != nullptr) {
    if (atr != nullptr && *atrLen < atrBufLen) {
      *atrLen = static_cast<unsigned int>(atrBufLen);
      return kE_INSUFFICIENT_BUFFER;
    }
    if (atr != nullptr)
      std::memcpy(atr, atrBuf, atrBufLen);
    *atrLen = static_cast<unsigned int>(atrBufLen);
  }
  return kS_SUCCESS;
}

long SCReaderNolbex::_CardState(unsigned char* atr, unsigned int* atrLen)
{
  if (m_hCard == 0)
    throwPrecondition("_CardState", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!nolbexLibrary.IsLoaded()) {
    LogEntry("SCardStatus", FUNC_COMPLETE, kNoLibrary, "_CardState(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!CheckContext("SCardStatus", "_CardState"))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  return TranslateNolbexError(CheckCardState(atr, atrLen));
}

long SCReaderNolbex::GetStatusChange(unsigned int lastState, unsigned int* newState, unsigned int timeoutMs)
{
  const char* name = GetName() != nullptr ? GetName() : "";
  SCARD_READERSTATE rec{};
  rec.szReader = name;
  rec.dwCurrentState = lastState & ~kStateChanged;
  rec.dwEventState = *newState;
  if (m_bEnableLog) {
    char timeout[32];
    if (timeoutMs == kInfinite)
      std::snprintf(timeout, sizeof timeout, "infinite");
    else
      std::snprintf(timeout, sizeof timeout, "%u ms", timeoutMs);
    LogEntry("SCardGetStatusChange", FUNC_START, 0, "GetStatusChange(%s), hContext: %08x, timeout: %s, lastState: %08x",
             name, hex32(m_hContext), timeout, lastState);
  }
  LONG rv = nolbexLibrary.getStatusChange(m_hContext, timeoutMs, &rec, 1);
  *newState = static_cast<unsigned int>(rec.dwEventState);
  LogEntry("SCardGetStatusChange", FUNC_COMPLETE, rv, "GetStatusChange(%s), newState: %08x", name, *newState);
  return rv;
}

long SCReaderNolbex::ConvertChangeFlags(unsigned int state, bool withChange) const
{
  if (!withChange)
    state &= ~kStateChanged;
  if ((state & kStatePresent) == 0) {
    if (m_hCard != 0)
      return 0;
    return (state & kStateChanged) != 0 ? SC_RS_CHANGED : 0;
  }
  long s = SC_RS_PRESENT;
  if ((state & kStateMute) != 0)
    s |= SC_RS_MUTE;
  if ((state & kStateInUse) != 0)
    s |= SC_RS_IN_USE;
  if ((state & kStateExclusive) != 0)
    s |= SC_RS_EXCLUSIVE;
  if ((state & kStateChanged) != 0)
    s |= SC_RS_CHANGED;
  return s;
}

long SCReaderNolbex::_WaitForChange(unsigned int timeoutMs, bool remember)
{
  if (!nolbexLibrary.IsLoaded())
    throwPrecondition("_WaitForChange", kLibNotLoaded);
  if (m_hContext == 0)
    throwPrecondition("_WaitForChange", kNoContext);
  if (GetName() == nullptr || *GetName() == '\0')
    throwPrecondition("_WaitForChange", kNoName);
  const char* name = GetName();
  if (!IsValidContext(&m_hContext)) {
    LogEntry("SCardGetStatusChange", FUNC_COMPLETE, kE_INVALID_HANDLE, "_WaitForChange(%s): INVALID CONTEXT HANDLE!!!",
             name);
    m_hContext = -1;
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  unsigned int last = m_rememberedState;
  if (!m_haveRemembered || !remember) {
    unsigned int now = 0;
    LONG rv = GetStatusChange(0, &now, 0);
    if (rv != kS_SUCCESS && rv != kE_TIMEOUT) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, rv,
               "_WaitForChange(%s): rvPcsc not SCARD_S_SUCCESS or SCARD_E_TIMEOUT!", name);
      return TranslateNolbexError(rv);
    }
    if (timeoutMs == 0) {
      if (remember) {
        m_rememberedState = now;
        m_haveRemembered = true;
      }
      return ConvertChangeFlags(now, true);
    }
    last = now;
  }
  auto keep = [&](unsigned int s) {
    if (remember) {
      m_rememberedState = s;
      m_haveRemembered = true;
    }
  };
  // The simulated library is polled; between polls the thread sleeps a
  // millisecond so that a long wait does not hold a processor.
  const bool infinite = timeoutMs == kInfinite;
  const unsigned long long start = monotonicMs();
  while (true) {
    unsigned int fresh = last;
    LONG rv = GetStatusChange(last, &fresh, 0);
    if (rv != kS_SUCCESS && rv != kE_TIMEOUT)
      return TranslateNolbexError(rv);
    if (rv == kS_SUCCESS && ((last ^ fresh) & ~kStateNoise) != 0) {
      keep(fresh);
      return ConvertChangeFlags(fresh | kStateChanged, true);
    }
    if (!infinite && monotonicMs() - start >= timeoutMs) {
      keep(last);
      return ConvertChangeFlags(last, false);
    }
    WaitMiliseconds(1);
  }
}
