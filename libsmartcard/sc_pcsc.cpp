#include "sc_pcsc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>

#include "File.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "logapi.h"

SCPcscLibrary pcscLibrary;

bool SCReaderPcsc::m_bEnableLog = false;
char const* const SCReaderPcsc::subsystemName = "PC/SC";

namespace {

// PC/SC status values as pcsc-lite defines them (positive longs on amd64).
constexpr long kS_SUCCESS = 0;
constexpr long kE_INVALID_HANDLE = 0x80100003L;
constexpr long kE_INSUFFICIENT_BUFFER = 0x80100008L;
constexpr long kE_TIMEOUT = 0x8010000AL;
constexpr long kE_SHARING_VIOLATION = 0x8010000BL;
constexpr long kE_NO_SMARTCARD = 0x8010000CL;
constexpr long kE_INVALID_VALUE = 0x80100011L;
constexpr long kE_SYSTEM_CANCELLED = 0x80100012L;
constexpr long kF_UNKNOWN_ERROR = 0x80100014L;
constexpr long kE_READER_UNAVAILABLE = 0x80100017L;
constexpr long kE_READER_UNSUPPORTED = 0x8010001AL;
constexpr long kE_NO_SERVICE = 0x8010001DL;
constexpr long kE_SERVICE_STOPPED = 0x8010001EL;
constexpr long kE_NO_READERS_AVAILABLE = 0x8010002EL;
constexpr long kW_UNRESPONSIVE_CARD = 0x80100066L;
constexpr long kW_REMOVED_CARD = 0x80100069L;
constexpr long kERROR_UNRECOGNIZED_MEDIA = 1785;

constexpr unsigned long kStateChanged = 0x2;
constexpr unsigned long kStateEmpty = 0x10;
constexpr unsigned long kStatePresent = 0x20;
constexpr unsigned long kStateExclusive = 0x80;
constexpr unsigned long kStateInUse = 0x100;
constexpr unsigned long kStateMute = 0x200;
// Bits that never count as a change of the reader: ignore, changed, unknown,
// ATR match, exclusive, in use, unpowered.
constexpr unsigned long kStateNoise = 0x5C7;

constexpr unsigned int kInfinite = 0xFFFFFFFFu;
// Reader attributes read by the probe: vendor name, interface-device version.
constexpr DWORD kAttrVendorName = 0x10100;
constexpr DWORD kAttrVendorIfdVersion = 0x10102;
constexpr std::size_t kLogLineMax = 4096;

const SCPcscErrorRow kPcscErrors[] = {
  {0x00000000L, "SCARD_S_SUCCESS", "OK"},
  {0xFFFFFFFFL, "ERR_NO_PCSC_LIBRARY", "Błąd ładowania biblioteki PC/SC"},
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
  {0x00000458L, "ERROR_NO_MEDIA_IN_DRIVE", "No media in drive"},
  {0x00000006L, "ERROR_INVALID_HANDLE", "Nieprawidłowe dojście"},
  {0x8010001FL, "SCARD_E_UNSUPPORTED_FEATURE", "Feature not supported"},
};
constexpr unsigned int kPcscErrorCount = sizeof(kPcscErrors) / sizeof(kPcscErrors[0]);

unsigned long long monotonicMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

unsigned int hex32(long v) { return static_cast<unsigned int>(static_cast<unsigned long>(v) & 0xFFFFFFFFul); }

const char* shareWord(unsigned long flags) { return (flags & SC_RF_EXCLUSIVE) != 0 ? "exclusive" : "shared"; }

unsigned long activeProtocolBit(DWORD active)
{
  switch (active) {
  case SCARD_PROTOCOL_T0: return SC_RF_PROTO_T0;
  case SCARD_PROTOCOL_T1: return SC_RF_PROTO_T1;
  case SCARD_PROTOCOL_RAW: return SC_RF_PROTO_RAW;
  default: return 0;
  }
}

void recordConnection(unsigned long* flags, DWORD share, DWORD active)
{
  *flags &= ~(SC_RF_EXCLUSIVE | SC_RF_SHARED | SC_RF_PROTO_MASK);
  *flags |= share == SCARD_SHARE_EXCLUSIVE ? SC_RF_EXCLUSIVE : SC_RF_SHARED;
  *flags |= activeProtocolBit(active);
}

std::string vformat(const char* format, va_list args)
{
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0)
    return std::string();
  if (static_cast<std::size_t>(n) < sizeof small)
    return std::string(small, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

void SCPcscLibrary::Clear()
{
  if (handle != nullptr)
    dlclose(handle);
  delete[] loadError;
  *this = SCPcscLibrary();
}

void SCPcscLibrary::SetLoadError(const char* text)
{
  delete[] loadError;
  loadError = nullptr;
  if (text == nullptr)
    return;
  std::size_t n = std::strlen(text);
  loadError = new char[n + 1];
  std::memcpy(loadError, text, n + 1);
}

const SCPcscErrorRow* scPcscFindErrorRow(const SCPcscErrorRow* table, unsigned int count, long code)
{
  for (unsigned int i = 0; i < count; ++i)
    if (table[i].code == code)
      return &table[i];
  return nullptr;
}

void scPcscWriteLog(char const* subsystem, char const* prefix, char const* function, bool start, bool ok,
                    char const* name, char const* text, char const* format, va_list args)
{
  std::string head = std::string(subsystem) + ": " + (prefix != nullptr ? prefix : "") + function + "() ";
  if (start)
    head += "[start   ]";
  else if (ok)
    head += "[complete]: OK";
  else
    head += std::string("[error   ]: ") + name + " (" + text + ")";
  if (format == nullptr || *format == '\0') {
    logWrite(subsystem, 0, head.c_str());
    return;
  }
  std::string detail = std::strchr(format, '%') != nullptr ? vformat(format, args) : std::string(format);
  if (head.size() + 2 + detail.size() < kLogLineMax) {
    logWrite(subsystem, 0, (head + ": " + detail).c_str());
    return;
  }
  logWrite(subsystem, 0, (head + "... \\").c_str());
  logWrite(subsystem, 0, detail.c_str());
}

void scPcscJoinNames(char const* list, unsigned long length, char* out, std::size_t outSize)
{
  if (outSize == 0)
    return;
  std::size_t o = 0;
  bool first = true;
  unsigned long i = 0;
  while (list != nullptr && i < length && list[i] != '\0') {
    if (!first && o + 1 < outSize)
      out[o++] = ',';
    first = false;
    while (i < length && list[i] != '\0') {
      if (o + 1 < outSize)
        out[o++] = list[i];
      ++i;
    }
    ++i;
  }
  out[o] = '\0';
}

void* scPcscBindSymbol(void* handle, char const* prefix, char const* name, bool withA)
{
  std::string full = std::string(prefix != nullptr ? prefix : "") + name;
  dlerror();
  void* p = dlsym(handle, full.c_str());
  if (p == nullptr && withA) {
    dlerror();
    p = dlsym(handle, (full + "A").c_str());
  }
  return p;
}

// ---- library ---------------------------------------------------------------------------

long SCReaderPcsc::LoadPcscFunctions(char const* path)
{
  SCPcscLibrary& lib = pcscLibrary;
  if (lib.loadState == 1)
    return SC_OK;
  LogEntry("LoadPcscFunctions", FUNC_START, 0, "Biblioteka: %s", path != nullptr && *path ? path : "<default>");
  if (lib.loadState == 0) {
    LogEntry("LoadPcscFunctions", FUNC_COMPLETE, 0xFFFFFFFFu, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
  lib.SetLoadError(nullptr);
  lib.loadState = 0;
  void* h = nullptr;
  if (path == nullptr || *path == '\0') {
    h = dlopen("libpcsclite.so.1", RTLD_LAZY);
    if (h == nullptr)
      h = dlopen("libpcsclite.so", RTLD_LAZY);
  } else {
    h = dlopen(path, RTLD_LAZY);
  }
  if (h == nullptr) {
    const char* e = dlerror();
    lib.SetLoadError(e != nullptr ? e : "");
    LogEntry("LoadPcscFunctions", FUNC_COMPLETE, 0xFFFFFFFFu, "%s", GetLoadErrorDescription());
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
    {"SCardReconnect", reinterpret_cast<void**>(&bound.reconnect), true, false},
    {"SCardDisconnect", reinterpret_cast<void**>(&bound.disconnect), true, false},
    {"SCardBeginTransaction", reinterpret_cast<void**>(&bound.beginTransaction), true, false},
    {"SCardEndTransaction", reinterpret_cast<void**>(&bound.endTransaction), true, false},
    {"SCardControl", reinterpret_cast<void**>(&bound.control), true, false},
    {"SCardTransmit", reinterpret_cast<void**>(&bound.transmit), true, false},
    {"SCardCancel", reinterpret_cast<void**>(&bound.cancel), true, false},
    {"SCardGetAttrib", reinterpret_cast<void**>(&bound.getAttrib), true, false},
    {"SCardSetAttrib", reinterpret_cast<void**>(&bound.setAttrib), true, false},
    {"SCardConnect", reinterpret_cast<void**>(&bound.connect), true, true},
    {"SCardStatus", reinterpret_cast<void**>(&bound.status), true, true},
    {"SCardGetStatusChange", reinterpret_cast<void**>(&bound.getStatusChange), true, true},
    {"SCardListReaderGroups", reinterpret_cast<void**>(&bound.listReaderGroups), true, true},
    {"SCardListReaders", reinterpret_cast<void**>(&bound.listReaders), true, true},
    {"pcsc_stringify_error", reinterpret_cast<void**>(&bound.stringifyError), false, false},
    {"SCardSetTimeout", reinterpret_cast<void**>(&bound.setTimeout), false, false},
    {"SCardCancelTransaction", reinterpret_cast<void**>(&bound.cancelTransaction), false, false},
    {"SCardIsValidContext", reinterpret_cast<void**>(&bound.isValidContext), false, false},
    {"g_rgSCardT0Pci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&bound.t0Pci)), true, false},
    {"g_rgSCardT1Pci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&bound.t1Pci)), true, false},
    {"g_rgSCardRawPci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&bound.rawPci)), true, false},
  };
  for (const Binding& b : table) {
    *b.slot = scPcscBindSymbol(h, nullptr, b.name, b.withA);
    if (*b.slot == nullptr && b.required) {
      const char* e = dlerror();
      std::string text = e != nullptr ? e : std::string("undefined symbol: ") + b.name;
      dlclose(h);
      lib.SetLoadError(text.c_str());
      LogEntry("LoadPcscFunctions", FUNC_COMPLETE, 0xFFFFFFFFu, "%s", GetLoadErrorDescription());
      return SC_E_NO_READER_SUBSYSTEM;
    }
  }
  bound.handle = h;
  bound.loadState = 1;
  lib = bound;
  bound.handle = nullptr;  // ownership moved to the global record
  LogEntry("LoadPcscFunctions", FUNC_COMPLETE, 0, nullptr);
  return SC_OK;
}

void SCReaderPcsc::UnloadPcscFunctions()
{
  LogEntry("UnloadPcscFunctions", FUNC_START, 0, nullptr);
  pcscLibrary.Clear();
  LogEntry("UnloadPcscFunctions", FUNC_COMPLETE, 0, nullptr);
}

char const* SCReaderPcsc::GetLoadErrorDescription()
{
  return pcscLibrary.loadError != nullptr ? pcscLibrary.loadError : "";
}

bool SCReaderPcsc::IsLibraryLoaded() { return pcscLibrary.IsLoaded(); }

void SCReaderPcsc::EnableLogging(bool on) { m_bEnableLog = on; }
bool SCReaderPcsc::IsLoggingEnabled() { return m_bEnableLog; }

char const* SCReaderPcsc::GetSymbolicErrorCode(unsigned int code)
{
  static char buffer[64];
  const SCPcscErrorRow* row = scPcscFindErrorRow(kPcscErrors, kPcscErrorCount, static_cast<long>(code));
  if (row != nullptr)
    return row->name;
  std::snprintf(buffer, sizeof buffer, "%08lx", static_cast<unsigned long>(code));
  return buffer;
}

char const* SCReaderPcsc::GetErrorDescription(unsigned int code)
{
  static char buffer[4096];
  const SCPcscErrorRow* row = scPcscFindErrorRow(kPcscErrors, kPcscErrorCount, static_cast<long>(code));
  if (row != nullptr)
    return row->text;
  if (pcscLibrary.IsLoaded() && pcscLibrary.stringifyError != nullptr) {
    const char* t = pcscLibrary.stringifyError(static_cast<LONG>(code));
    if (t != nullptr)
      return t;
  }
  return GetSystemErrorDescription(code, buffer, sizeof buffer - 1);
}

long SCReaderPcsc::TranslatePcscError(long code)
{
  switch (code) {
  case 0: return SC_OK;
  case 0x80100003L:
  case 6: return SC_E_READER_SUBSYSTEM_RESTARTED;
  case 0x80100006L: return SC_E_NO_MEMORY;
  case 0x80100008L: return SC_E_INSUFFICIENT_BUFFER;
  case 0x80100009L: return SC_E_READER_NOT_FOUND;
  case 0x8010000BL: return SC_E_CARD_IS_USED;
  case 0x8010000CL:
  case 1112: return SC_E_NO_SMARTCARD;
  case 0x8010000DL:
  case 0x80100015L:
  case 0x8010001CL:
  case 0x80100065L:
  case 0x80100066L:
  case 1785: return SC_E_CARD_UNSUPPORTED;
  case 0x8010000FL:
  case 50: return SC_E_CARD_PROTO_MISMATCH;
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
  default: return SC_E_COMM_FAILED;
  }
}

void SCReaderPcsc::LogEntry(char const* function, FuncDir direction, unsigned int code, char const* format, ...)
{
  if (!m_bEnableLog)
    return;
  va_list args;
  va_start(args, format);
  scPcscWriteLog(subsystemName, nullptr, function, direction == FUNC_START, code == 0, GetSymbolicErrorCode(code),
                 GetErrorDescription(code), format, args);
  va_end(args);
}

// ---- registry entry points -------------------------------------------------------------

long SCReaderPcsc::GetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  long r = LoadPcscFunctions(nullptr);
  if (r < 0)
    return r;
  const SCPcscLibrary& lib = pcscLibrary;
  SCARDCONTEXT ctx = 0;
  const bool noContext = (scope & 0x3) == 3;
  if (!noContext) {
    const bool system = (scope & 0x3) == 2;
    LogEntry("SCardEstablishContext", FUNC_START, 0, "GetReaderList(): dwScope: %s",
             system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
    LONG rv = lib.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
    LogEntry("SCardEstablishContext", FUNC_COMPLETE, hex32(rv), "GetReaderList(): hContext: %08x", hex32(ctx));
    if (rv != kS_SUCCESS)
      return TranslatePcscError(rv);
  }
  DWORD n = size != nullptr ? *size : 0;
  LogEntry("SCardListReaders", FUNC_START, 0, "hContext: %08x, buffer: %08x, *bufsize: %d", hex32(ctx),
           hex32(reinterpret_cast<long>(buffer)), size != nullptr ? static_cast<int>(*size) : -1);
  const DWORD capacity = n;
  LONG rv = lib.listReaders(ctx, nullptr, buffer, &n);
  if (m_bEnableLog) {
    if (rv == kS_SUCCESS && buffer != nullptr) {
      std::string joined(4096, '\0');
      scPcscJoinNames(buffer, n < capacity ? n : capacity, &joined[0], joined.size());
      LogEntry("SCardListReaders", FUNC_COMPLETE, 0, "*bufsize: %d, readers: %s", static_cast<int>(n),
               joined.c_str());
    } else {
      LogEntry("SCardListReaders", FUNC_COMPLETE, hex32(rv), "*bufsize: %d", static_cast<int>(n));
    }
  }
  if (size != nullptr)
    *size = static_cast<unsigned int>(n > 0xFFFFFFFFul ? 0xFFFFFFFFul : n);
  if (!noContext) {
    LogEntry("SCardReleaseContext", FUNC_START, 0, "hContext: %08x", hex32(ctx));
    LONG rr = lib.releaseContext(ctx);
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, hex32(rr), nullptr);
  }
  return TranslatePcscError(rv);
}

SCReader* SCReaderPcsc::CreateReaderClass(char const* readerName) { return new SCReaderPcsc(readerName); }

// ---- the reader object --------------------------------------------------------------------

SCReaderPcsc::SCReaderPcsc(char const* readerName) : SCReader(readerName) {}

SCReaderPcsc::~SCReaderPcsc()
{
  // A destructor must not throw: a reader whose card handle was lost mid-way
  // would make the disconnect's preconditions fire.
  try {
    Release();
  } catch (...) {
  }
  delete[] m_vendorName;
}

bool SCReaderPcsc::IsValidContext(CardContext* context) const
{
  if (context == nullptr || *context == 0 || *context == -1 || !pcscLibrary.IsLoaded())
    return false;
  if (pcscLibrary.isValidContext != nullptr && pcscLibrary.isValidContext(*context) == kS_SUCCESS)
    return true;
  if (pcscLibrary.listReaders != nullptr) {
    DWORD n = 0;
    LONG rv = pcscLibrary.listReaders(*context, nullptr, nullptr, &n);
    // A context without readers is still a context.
    return rv == kS_SUCCESS || rv == kE_NO_READERS_AVAILABLE;
  }
  return false;
}

long SCReaderPcsc::_Init(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  long r = LoadPcscFunctions(nullptr);
  if (r < 0)
    return r;
  if (m_hContext != 0)
    return SC_E_BAD_USAGE;
  const char* name = GetName() != nullptr ? GetName() : "";
  const bool system = (*flags & SC_RF_SCOPE_MASK) == SC_RF_SCOPE_SYSTEM;
  LogEntry("SCardEstablishContext", FUNC_START, 0, "_Init (%s): dwScope: %s", name,
           system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
  SCARDCONTEXT ctx = 0;
  LONG rv = pcscLibrary.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
  LogEntry("SCardEstablishContext", FUNC_COMPLETE, hex32(rv), "_Init (%s): hContext: %08x", name, hex32(ctx));
  if (rv != kS_SUCCESS)
    return TranslatePcscError(rv);
  *flags = (*flags & ~SC_RF_SCOPE_MASK) | (system ? SC_RF_SCOPE_SYSTEM : SC_RF_SCOPE_USER);
  m_hContext = ctx;
  delete[] m_vendorName;
  m_vendorName = nullptr;
  m_readerVersion = 0;
  if ((*flags & SC_RF_NO_PROBE) != 0)
    return SC_OK;

  // Probe the reader for its vendor name and version: a shared connection when
  // a card answers, else a direct one.
  SCARDHANDLE h = 0;
  DWORD active = 0;
  auto attempt = [&](DWORD share, DWORD protocols, const char* text) {
    LogEntry("SCardConnect", FUNC_START, 0, text, name, 0x10000u);
    LONG s = pcscLibrary.connect(m_hContext, name, share, protocols, &h, &active);
    LogEntry("SCardConnect", FUNC_COMPLETE, hex32(s), "_Init (%s): hCard: %08x, activeProtocol: %08lx", name,
             hex32(h), static_cast<unsigned long>(active));
    return s;
  };
  // Every probe text takes the reader name; the last one also the protocol.
  const char* sharedText = "_Init (%s): sharemode: SCARD_SHARE_SHARED, protocol: SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1";
  rv = attempt(SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, sharedText);
  if (rv == kE_NO_SMARTCARD || rv == kW_REMOVED_CARD) {
    rv = attempt(SCARD_SHARE_DIRECT, 0, "_Init (%s): sharemode: SCARD_SHARE_DIRECT, protocols: 0");
  } else if (rv == kE_INVALID_VALUE) {
    rv = attempt(SCARD_SHARE_DIRECT, SCARD_PROTOCOL_RAW,
                 "_Init (%s): sharemode: SCARD_SHARE_DIRECT, protocol: SCARD_PROTOCOL_RAW");
    if (rv == kE_INVALID_VALUE)
      rv = attempt(SCARD_SHARE_DIRECT, 0x10000,
                   "_Init (%s): sharemode: SCARD_SHARE_DIRECT, protocol: SCARD_PROTOCOL_RAW (other: %04x)");
  } else if (rv == kE_SHARING_VIOLATION) {
    rv = attempt(SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, sharedText);
  }
  if (rv == kS_SUCCESS) {
    unsigned char vendor[256];
    DWORD n = sizeof vendor;
    LogEntry("SCardGetAttrib", FUNC_START, 0, "_Init (%s): SCARD_ATTR_VENDOR_NAME", name);
    LONG a = pcscLibrary.getAttrib(h, kAttrVendorName, vendor, &n);
    if (a == kS_SUCCESS && n > sizeof vendor)
      n = sizeof vendor;
    std::size_t len = a == kS_SUCCESS ? strnlen(reinterpret_cast<const char*>(vendor), n) : 0;
    if (len != 0) {
      m_vendorName = new char[len + 1];
      std::memcpy(m_vendorName, vendor, len);
      m_vendorName[len] = '\0';
      LogEntry("SCardGetAttrib", FUNC_COMPLETE, 0, "_Init (%s), vendor_name: %s", name, m_vendorName);
    } else {
      LogEntry("SCardGetAttrib", FUNC_COMPLETE, hex32(a), "_Init (%s)", name);
    }
    unsigned char version[8] = {};
    n = sizeof version;
    LogEntry("SCardGetAttrib", FUNC_START, 0, "_Init (%s): SCARD_ATTR_VENDOR_IFD_VERSION", name);
    a = pcscLibrary.getAttrib(h, kAttrVendorIfdVersion, version, &n);
    if (a == kS_SUCCESS) {
      std::uint64_t v = 0;
      std::memcpy(&v, version, sizeof v);
      m_readerVersion = static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
    }
    LogEntry("SCardGetAttrib", FUNC_COMPLETE, hex32(a), "_Init (%s), version: %08lx", name,
             static_cast<unsigned long>(m_readerVersion));
    LogEntry("SCardDisconnect", FUNC_START, 0, "_Init (%s): SCARD_LEAVE_CARD", name);
    LONG d = pcscLibrary.disconnect(h, SCARD_LEAVE_CARD);
    LogEntry("SCardDisconnect", FUNC_COMPLETE, hex32(d), nullptr);
    return SC_OK;
  }
  if (rv == kE_SYSTEM_CANCELLED || rv == kE_READER_UNAVAILABLE || rv == kE_READER_UNSUPPORTED ||
      rv == kE_NO_SERVICE || rv == kE_SERVICE_STOPPED) {
    LogEntry("SCardReleaseContext", FUNC_START, 0, "_Init(%s), hContext: %08x", name, hex32(m_hContext));
    LONG rr = pcscLibrary.releaseContext(m_hContext);
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, hex32(rr), "_Init(%s)", name);
    m_hContext = 0;
    return TranslatePcscError(rv);
  }
  return SC_OK;
}

long SCReaderPcsc::_Release()
{
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("_Release", FUNC_COMPLETE, 0xFFFFFFFFu, "_Release(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (m_hContext == 0)
    return SC_OK;
  LONG rv = kS_SUCCESS;
  if (IsValidContext(&m_hContext)) {
    LogEntry("SCardReleaseContext", FUNC_START, 0, "_Release(%s), hContext: %08x", name, hex32(m_hContext));
    rv = pcscLibrary.releaseContext(m_hContext);
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, hex32(rv), "_Release(%s)", name);
  } else {
    LogEntry("SCardReleaseContext", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE),
             "_Release( %s), hContext: %08x: INVALID !!!", name, hex32(m_hContext));
  }
  m_hContext = 0;
  m_hCard = 0;
  m_haveRemembered = false;
  m_rememberedState = 0;
  delete[] m_vendorName;
  m_vendorName = nullptr;
  m_readerVersion = 0;
  return TranslatePcscError(rv);
}

namespace {
void throwPrecondition(const char* function, const char* text)
{
  throw ZirizException((std::string("SCReaderPcsc::") + function + "(): " + text).c_str());
}
const char* const kLibNotLoaded = "Biblioteka PC/SC powinna być wcześniej załadowana !!!";
const char* const kNoContext = "Należy najpierw zainicjować klasę czytnika!!!";
const char* const kSecondConnect = "Nie można podłączyć karty drugi raz bez wcześniejszego jej odłączenia !!!";
const char* const kNoName = "Należy najpierw wybrać nazwę czytnika !!!";
const char* const kNullParams = "Błędne parametry (NULL)!!!";
}  // namespace

long SCReaderPcsc::_Connect(unsigned long* flags)
{
  if (!pcscLibrary.IsLoaded())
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
    LogEntry("SCardConnect", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_Connect(%s): INVALID CONTEXT HANDLE!!!",
             name);
    m_hContext = -1;
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  DWORD protocols = 0;
  const unsigned long f = *flags;
  if ((f & SC_RF_PROTO_MASK) == 0)
    protocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
  else if ((f & SC_RF_PROTO_T0) != 0)
    protocols = (f & SC_RF_PROTO_T1) != 0 ? SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
  else if ((f & SC_RF_PROTO_T1) != 0)
    protocols = SCARD_PROTOCOL_T1;
  else if ((f & SC_RF_PROTO_RAW) != 0)
    protocols = SCARD_PROTOCOL_RAW;
  const DWORD share = (f & SC_RF_EXCLUSIVE) != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
  LogEntry("SCardConnect", FUNC_START, 0, "_Connect(%s), hContext: %08x, share: %s, protos: %08x", name,
           hex32(m_hContext), shareWord(f), static_cast<unsigned int>(protocols));
  SCARDHANDLE h = 0;
  DWORD active = 0;
  LONG rv = pcscLibrary.connect(m_hContext, name, share, protocols, &h, &active);
  if (rv == kW_UNRESPONSIVE_CARD && protocols == (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)) {
    LogEntry("SCardConnect", FUNC_COMPLETE, hex32(rv),
             "_Connect(%s) failed with unresponsive card, retrying with proto T=0", name);
    h = 0;
    active = 0;
    rv = pcscLibrary.connect(m_hContext, name, share, SCARD_PROTOCOL_T0, &h, &active);
  }
  LogEntry("SCardConnect", FUNC_COMPLETE, hex32(rv), "_Connect(%s), hCard: %08lx, Active proto: %08lx", name,
           static_cast<unsigned long>(h), static_cast<unsigned long>(active));
  if (rv == kW_REMOVED_CARD)
    return SC_E_NO_SMARTCARD;
  if (rv != kS_SUCCESS)
    return TranslatePcscError(rv);
  recordConnection(flags, share, active);
  m_hCard = h;
  return SC_OK;
}

long SCReaderPcsc::_Reconnect(unsigned long* flags)
{
  if (!pcscLibrary.IsLoaded())
    throwPrecondition("_Reconnect", kLibNotLoaded);
  if (m_hContext == 0)
    throwPrecondition("_Reconnect", kNoContext);
  if (m_hCard == 0)
    throwPrecondition("_Reconnect", kSCCardNotConnected);
  if (GetName() == nullptr || *GetName() == '\0')
    throwPrecondition("_Reconnect", kNoName);
  if (flags == nullptr)
    throwPrecondition("_Reconnect", kNullParams);
  const char* name = GetName();
  if (!IsValidContext(&m_hContext)) {
    LogEntry("SCardReconnect", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE),
             "_Reconnect(%s): INVALID CONTEXT HANDLE!!!", name);
    m_hContext = -1;
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  const unsigned long f = *flags;
  DWORD protocols = SCARD_PROTOCOL_T1;
  if ((f & SC_RF_PROTO_MASK) == 0)
    protocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
  else if ((f & SC_RF_PROTO_T0) != 0)
    protocols = (f & SC_RF_PROTO_T1) != 0 ? SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
  const DWORD share = (f & SC_RF_EXCLUSIVE) != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
  DWORD disposition = SCARD_LEAVE_CARD;
  if ((f & SC_RF_EXCLUSIVE) != 0 && (f & SC_RF_DISPOSITION_MASK) == 0)
    disposition = SCARD_RESET_CARD;
  else if ((f & SC_RF_UNPOWER_CARD) != 0)
    disposition = SCARD_UNPOWER_CARD;
  else if ((f & SC_RF_RESET_CARD) != 0)
    disposition = SCARD_RESET_CARD;
  LogEntry("SCardReconnect", FUNC_START, 0, "_Reconnect(%s), hContext: %08x, share: %s, protos: %08x, %s%s", name,
           hex32(m_hCard), shareWord(f), static_cast<unsigned int>(protocols),
           disposition == SCARD_LEAVE_CARD ? "leave card" : "reset card",
           disposition == SCARD_UNPOWER_CARD ? " (unpower)" : "");
  DWORD active = 0;
  LONG rv = pcscLibrary.reconnect(m_hCard, share, protocols, disposition, &active);
  if (rv == kERROR_UNRECOGNIZED_MEDIA) {
    LogEntry("SCardReconnect", FUNC_COMPLETE, hex32(rv),
             "_Reconnect(%s) FAILED !!! - ERROR_UNRECOGNIZED_MEDIA; hCard: %08lx; Trying to reconnect (disconnect "
             "and connect)",
             name, static_cast<unsigned long>(m_hCard));
    pcscLibrary.disconnect(m_hCard, disposition);
    m_hCard = 0;
    SCARDHANDLE h = 0;
    active = 0;
    rv = pcscLibrary.connect(m_hContext, name, share, protocols, &h, &active);
    if (rv == kS_SUCCESS)
      m_hCard = h;
  }
  LogEntry("SCardReconnect", FUNC_COMPLETE, hex32(rv), "_Reconnect(%s), hCard: %08lx, Active proto: %08lx", name,
           static_cast<unsigned long>(m_hCard), static_cast<unsigned long>(active));
  if (rv != kS_SUCCESS)
    return TranslatePcscError(rv);
  recordConnection(flags, share, active);
  return SC_OK;
}

long SCReaderPcsc::_Disconnect(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("SCardDisconnect", FUNC_COMPLETE, 0xFFFFFFFFu, "_Disconnect(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (m_hCard == 0)
    return SC_OK;
  if (!IsValidContext(&m_hContext)) {
    m_hCard = 0;
    m_hContext = -1;
    LogEntry("SCardDisconnect", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_Disconnect(%s), Card Context INVALID!!!",
             name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  const unsigned long f = *flags;
  DWORD disposition = SCARD_LEAVE_CARD;
  if (((f & SC_RF_EXCLUSIVE) != 0 && (f & SC_RF_DISPOSITION_MASK) == 0) || (f & SC_RF_RESET_CARD) != 0)
    disposition = SCARD_RESET_CARD;
  else if ((f & SC_RF_UNPOWER_CARD) != 0)
    disposition = SCARD_UNPOWER_CARD;
  LogEntry("SCardDisconnect", FUNC_START, 0, "_Disconnect(%s), hCard: %08x, %s", name, hex32(m_hCard),
           disposition == SCARD_LEAVE_CARD ? "leave card" : "reset card");
  LONG rv = pcscLibrary.disconnect(m_hCard, disposition);
  LogEntry("SCardDisconnect", FUNC_COMPLETE, hex32(rv), "_Disconnect(%s)", name);
  m_hCard = 0;
  return TranslatePcscError(rv);
}

long SCReaderPcsc::_Lock()
{
  if (m_hCard == 0)
    throwPrecondition("_Lock", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("SCardBeginTransaction", FUNC_COMPLETE, 0xFFFFFFFFu, "_Lock(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!IsValidContext(&m_hContext)) {
    m_hContext = -1;
    LogEntry("SCardBeginTransaction", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_Lock(%s), Card Context INVALID!!!",
             name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  LogEntry("SCardBeginTransaction", FUNC_START, 0, "_Lock(%s), hCard: %08x", name, hex32(m_hCard));
  LONG rv = pcscLibrary.beginTransaction(m_hCard);
  LogEntry("SCardBeginTransaction", FUNC_COMPLETE, hex32(rv), "_Lock(%s)", name);
  return TranslatePcscError(rv);
}

long SCReaderPcsc::_Unlock()
{
  if (m_hCard == 0)
    throwPrecondition("_Unlock", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("SCardEndTransaction", FUNC_COMPLETE, 0xFFFFFFFFu, "_Unlock(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!IsValidContext(&m_hContext)) {
    m_hContext = -1;
    LogEntry("SCardEndTransaction", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_Unlock(%s), Card Context INVALID!!!",
             name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  LogEntry("SCardEndTransaction", FUNC_START, 0, "_Unlock(%s), hCard: %08x", name, hex32(m_hCard));
  LONG rv = pcscLibrary.endTransaction(m_hCard, SCARD_LEAVE_CARD);
  LogEntry("SCardEndTransaction", FUNC_COMPLETE, hex32(rv), "_Unlock(%s)", name);
  return TranslatePcscError(rv);
}

long SCReaderPcsc::_TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                                 unsigned int* respLen)
{
  if (m_hCard == 0)
    throwPrecondition("_TransmitAPDU", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("SCardTransmit", FUNC_COMPLETE, 0xFFFFFFFFu, "_TransmitAPDU(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!IsValidContext(&m_hContext)) {
    m_hContext = -1;
    LogEntry("SCardTransmit", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_TransmitAPDU(%s), Card Context INVALID!!!",
             name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  const SCARD_IO_REQUEST* pci = nullptr;
  if ((m_flags & SC_RF_PROTO_T1) != 0)
    pci = pcscLibrary.t1Pci;
  else if ((m_flags & SC_RF_PROTO_T0) != 0)
    pci = pcscLibrary.t0Pci;
  else if ((m_flags & SC_RF_PROTO_RAW) != 0)
    pci = pcscLibrary.rawPci;
  if (pci == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "PC/SC: Niepoprawny protokol komunikacji z karta, flagi: %08lx", m_flags);
    throw ZirizException(text);
  }
  char expected[24] = "<null>";
  if (respLen != nullptr)
    std::snprintf(expected, sizeof expected, "%u", *respLen);
  LogEntry("SCardTransmit", FUNC_START, 0, "_TransmitAPDU(%s), hCard: %08x, cmdsize: %d, expected: %s", name,
           hex32(m_hCard), static_cast<int>(cmdLen), expected);
  DWORD n = respLen != nullptr ? *respLen : 0;
  const DWORD capacity = n;
  LONG rv = pcscLibrary.transmit(m_hCard, pci, cmd, cmdLen, nullptr, resp, &n);
  // A library that claims more than the buffer held is not believed.
  if (rv == kS_SUCCESS && n > capacity) {
    rv = kE_INSUFFICIENT_BUFFER;
    n = capacity;
  }
  LogEntry("SCardTransmit", FUNC_COMPLETE, hex32(rv), "_TransmitAPDU(%s), received: %lu", name,
           static_cast<unsigned long>(n));
  if (respLen != nullptr)
    *respLen = static_cast<unsigned int>(n);
  return TranslatePcscError(rv);
}

long SCReaderPcsc::CheckCardState(unsigned char* atr, unsigned int* atrLen)
{
  const char* name = GetName() != nullptr ? GetName() : "";
  char names[512];
  DWORD namesLen = sizeof names;
  unsigned char atrBuf[MAX_ATR_SIZE];
  DWORD atrBufLen = sizeof atrBuf;
  DWORD state = 0;
  DWORD protocol = 0;
  LogEntry("SCardStatus", FUNC_START, 0, "CheckCardState(%s), hCard: %08x, atr: %p, atrlen: %p", name,
           hex32(m_hCard), static_cast<void*>(atr), static_cast<void*>(atrLen));
  LONG rv = pcscLibrary.status(m_hCard, names, &namesLen, &state, &protocol, atrBuf, &atrBufLen);
  if (rv != kS_SUCCESS) {
    LogEntry("SCardStatus", FUNC_COMPLETE, hex32(rv), "CheckCardState(%s)", name);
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

long SCReaderPcsc::_CardState(unsigned char* atr, unsigned int* atrLen)
{
  if (m_hCard == 0)
    throwPrecondition("_CardState", kSCCardNotConnected);
  const char* name = GetName() != nullptr ? GetName() : "";
  if (!pcscLibrary.IsLoaded()) {
    LogEntry("SCardStatus", FUNC_COMPLETE, 0xFFFFFFFFu, "_CardState(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (!IsValidContext(&m_hContext)) {
    m_hContext = -1;
    LogEntry("SCardStatus", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE), "_CardState(%s), Card Context INVALID!!!",
             name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  return TranslatePcscError(CheckCardState(atr, atrLen));
}

long SCReaderPcsc::GetStatusChange(unsigned long lastState, unsigned long* newState, unsigned int timeoutMs)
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
      std::snprintf(timeout, sizeof timeout, "%lu ms", static_cast<unsigned long>(timeoutMs));
    LogEntry("SCardGetStatusChange", FUNC_START, 0, "GetStatusChange(%s), hContext: %p, timeout: %s, lastState: %08lx",
             name, reinterpret_cast<void*>(m_hContext), timeout, lastState);
  }
  LONG rv = pcscLibrary.getStatusChange(m_hContext, timeoutMs, &rec, 1);
  *newState = rec.dwEventState;
  LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv), "GetStatusChange(%s), newState: %08lx", name,
           static_cast<unsigned long>(*newState));
  if (rv == kS_SUCCESS && pcscLibrary.stringifyError == nullptr &&
      (*newState & (kStateChanged | kStateEmpty)) == (kStateChanged | kStateEmpty)) {
    // Some implementations report a card briefly gone; look once more at once.
    SCARD_READERSTATE again{};
    again.szReader = name;
    again.dwCurrentState = rec.dwEventState;
    LogEntry("SCardGetStatusChange", FUNC_START, 0,
             "GetStatusChange(%s)[2], hContext: %08x, timeout: SC_STATUS_WAIT_TIMEOUT, currentState: %08x", name,
             hex32(m_hContext), static_cast<unsigned int>(again.dwCurrentState));
    LONG rv2 = pcscLibrary.getStatusChange(m_hContext, 0, &again, 1);
    LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv2),
             "GetStatusChange(%s)[2], hContext: %08x, timeout: SC_STATUS_WAIT_TIMEOUT, eventState: %08x", name,
             hex32(m_hContext), static_cast<unsigned int>(again.dwEventState));
    if (rv2 == kS_SUCCESS && (again.dwEventState & kStateEmpty) != 0) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, 0,
               "GetStatusChange(%s)[3],  - przywrocenie poprzedniego stanu %08x (win32 bug)", name,
               static_cast<unsigned int>(rec.dwEventState));
      *newState = rec.dwEventState;
    } else {
      *newState = again.dwEventState;
    }
  }
  return rv;
}

long SCReaderPcsc::ConvertChangeFlags(unsigned long pcscState, bool withChange) const
{
  if (!withChange)
    pcscState &= ~kStateChanged;
  if ((pcscState & kStatePresent) == 0) {
    if (m_hCard != 0)
      return 0;
    return (pcscState & kStateChanged) != 0 ? SC_RS_CHANGED : 0;
  }
  long s = SC_RS_PRESENT;
  if ((pcscState & kStateMute) != 0)
    s |= SC_RS_MUTE;
  if ((pcscState & kStateInUse) != 0)
    s |= SC_RS_IN_USE;
  if ((pcscState & kStateExclusive) != 0)
    s |= SC_RS_EXCLUSIVE;
  if ((pcscState & kStateChanged) != 0)
    s |= SC_RS_CHANGED;
  return s;
}

long SCReaderPcsc::_WaitForChange(unsigned int timeoutMs, bool remember)
{
  if (m_hContext == 0)
    throwPrecondition("_WaitForChange", "Należy najpierw zainicjować (z powodzeniem) klasę czytnika!!!");
  if (GetName() == nullptr || *GetName() == '\0')
    throwPrecondition("_WaitForChange", kNoName);
  const char* name = GetName();
  if (!IsValidContext(&m_hContext)) {
    LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(kE_INVALID_HANDLE),
             "_WaitForChange(%s): INVALID CONTEXT HANDLE!!!", name);
    m_hContext = -1;
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  unsigned long last = static_cast<unsigned long>(m_rememberedState);
  if (!m_haveRemembered || !remember) {
    unsigned long now = 0;
    LONG rv = GetStatusChange(0, &now, 0);
    if (rv != kS_SUCCESS && rv != kE_TIMEOUT) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv),
               "_WaitForChange(%s): rvPcsc not SCARD_S_SUCCESS or SCARD_E_TIMEOUT!", name);
      return TranslatePcscError(rv);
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
  const bool infinite = timeoutMs == kInfinite;
  const unsigned long long start = monotonicMs();
  const bool compareBits = (m_params.flags & PF_STATE_BITS_COMPARE) != 0;
  auto keep = [&](unsigned long s) {
    if (remember) {
      m_rememberedState = s;
      m_haveRemembered = true;
    }
  };
  // The service is asked at least once, also with no time left: a state
  // remembered earlier is never reported as if it were current.
  bool asked = false;
  while (true) {
    unsigned int remaining = kInfinite;
    if (!infinite) {
      unsigned long long passed = monotonicMs() - start;
      if (passed >= timeoutMs && asked)
        return ConvertChangeFlags(last, false);
      remaining = passed >= timeoutMs ? 0 : static_cast<unsigned int>(timeoutMs - passed);
    }
    asked = true;
    unsigned long fresh = last;
    LONG rv = GetStatusChange(last, &fresh, remaining);
    LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv), "_WaitForChange(%s): rvPcsc :%08x, SCARD_E_TIMEOUT, %08x!!",
             name, hex32(rv), hex32(kE_TIMEOUT));
    if (rv == kE_TIMEOUT) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv), "_WaitForChange(%s):switch SCARD_E_TIMEOUT!", name);
      keep(fresh);
      return ConvertChangeFlags(fresh, false);
    }
    if (rv != kS_SUCCESS) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, hex32(rv), "_WaitForChange(%s):switch default!", name);
      return TranslatePcscError(rv);
    }
    bool changed;
    if (compareBits) {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, 0, "_WaitForChange(%s):switch SCARD_S_SUCCESS!", name);
      changed = ((last ^ fresh) & ~kStateNoise) != 0;
    } else {
      LogEntry("SCardGetStatusChange", FUNC_COMPLETE, 0, "_WaitForChange(%s):switch linux!", name);
      changed = (((last ^ fresh) >> 16) & 0xFFFFu) != 0;
    }
    if (changed) {
      keep(fresh);
      return ConvertChangeFlags(fresh | kStateChanged, true);
    }
    // Wait from what the service reports now, so that the next call blocks
    // instead of answering the same difference again; a library that answers
    // at once without a change is not allowed to spin this loop.
    last = fresh;
    if (!infinite && monotonicMs() - start >= timeoutMs) {
      keep(fresh);
      return ConvertChangeFlags(fresh, false);
    }
    WaitMiliseconds(1);
  }
}

long SCReaderPcsc::PcscCheckPinpadPresent(CardContext* context, char const*)
{
  // No pin-pad control codes are known for the readers reached here.
  return IsValidContext(context) ? SC_E_UNSUPPORTED_FEATURE : SC_E_READER_SUBSYSTEM_RESTARTED;
}

long SCReaderPcsc::CheckForPinpadPresent()
{
  m_params.flags &= ~PF_PINPAD_FOUND;
  return PcscCheckPinpadPresent(&m_hContext, GetName());
}

long SCReaderPcsc::PerformPinOperation(PinOperationType, unsigned char const*, unsigned short, int, int, int, int,
                                       PinType, unsigned int, unsigned short, PinpadCallback, void*, unsigned char*,
                                       unsigned short*)
{
  return SC_E_UNSUPPORTED_FEATURE;
}
