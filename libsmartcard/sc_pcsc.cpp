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
#include "sc_pcsc_engine.h"

SCPcscLibrary pcscLibrary;

bool SCReaderPcsc::m_bEnableLog = false;
char const* const SCReaderPcsc::subsystemName = "PC/SC";

namespace {

// PC/SC status values as pcsc-lite defines them (positive longs on amd64).
constexpr long kS_SUCCESS = 0;
constexpr long kE_TIMEOUT = 0x8010000AL;
constexpr long kE_SHARING_VIOLATION = 0x8010000BL;
constexpr long kE_NO_SMARTCARD = 0x8010000CL;
constexpr long kE_INVALID_VALUE = 0x80100011L;
constexpr long kE_SYSTEM_CANCELLED = 0x80100012L;
constexpr long kE_READER_UNAVAILABLE = 0x80100017L;
constexpr long kE_READER_UNSUPPORTED = 0x8010001AL;
constexpr long kE_NO_SERVICE = 0x8010001DL;
constexpr long kE_SERVICE_STOPPED = 0x8010001EL;
constexpr long kW_REMOVED_CARD = 0x80100069L;
constexpr long kERROR_UNRECOGNIZED_MEDIA = 1785;

constexpr unsigned long kStateChanged = 0x2;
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
  {0x00000458L, "ERROR_NO_MEDIA_IN_DRIVE", "No media in drive"},
  {0x00000006L, "ERROR_INVALID_HANDLE", "Nieprawidłowe dojście"},
  {0x8010001FL, "SCARD_E_UNSUPPORTED_FEATURE", "Feature not supported"},
};
constexpr unsigned int kPcscErrorCount = sizeof(kPcscErrors) / sizeof(kPcscErrors[0]);

unsigned int hex32(long v) { return scPcscHex32(v); }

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

void pcscLogV(const char* function, bool start, long code, const char* format, va_list args)
{
  const unsigned int c = hex32(code);
  scPcscWriteLog(SCReaderPcsc::subsystemName, nullptr, function, start, c == 0, SCReaderPcsc::GetSymbolicErrorCode(c),
                 SCReaderPcsc::GetErrorDescription(c), format, args);
}

const SCPcscBackend kPcscBackend{pcscLibrary, "SCReaderPcsc", pcscLogV, &SCReaderPcsc::IsLoggingEnabled,
                                 &SCReaderPcsc::TranslatePcscError};
const SCPcscEngine kEngine(kPcscBackend);

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

void SCPcscLibrary::Clear()
{
  std::lock_guard<std::mutex> hold(BindMutex());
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

bool SCPcscLibrary::BindFunctions(const char* path)
{
  std::lock_guard<std::mutex> hold(BindMutex());
  bool known = false;
  if (StartAttempt(&known))
    return known;
  void* h = nullptr;
  if (path == nullptr || *path == '\0') {
    h = dlopen("libpcsclite.so.1", RTLD_LAZY);
    if (h == nullptr)
      h = dlopen("libpcsclite.so", RTLD_LAZY);
  } else {
    h = dlopen(path, RTLD_LAZY);
  }
  if (h == nullptr) {
    SetLoaderError();
    return false;
  }
  const SCPcscBinding table[] = {
    {"SCardEstablishContext", reinterpret_cast<void**>(&establishContext), true, false},
    {"SCardReleaseContext", reinterpret_cast<void**>(&releaseContext), true, false},
    {"SCardConnect", reinterpret_cast<void**>(&connect), true, true},
    {"SCardReconnect", reinterpret_cast<void**>(&reconnect), true, false},
    {"SCardDisconnect", reinterpret_cast<void**>(&disconnect), true, false},
    {"SCardBeginTransaction", reinterpret_cast<void**>(&beginTransaction), true, false},
    {"SCardEndTransaction", reinterpret_cast<void**>(&endTransaction), true, false},
    {"SCardStatus", reinterpret_cast<void**>(&status), true, true},
    {"SCardGetStatusChange", reinterpret_cast<void**>(&getStatusChange), true, true},
    {"SCardControl", reinterpret_cast<void**>(&control), true, false},
    {"SCardTransmit", reinterpret_cast<void**>(&transmit), true, false},
    {"SCardListReaderGroups", reinterpret_cast<void**>(&listReaderGroups), true, true},
    {"SCardListReaders", reinterpret_cast<void**>(&listReaders), true, true},
    {"SCardCancel", reinterpret_cast<void**>(&cancel), true, false},
    {"SCardGetAttrib", reinterpret_cast<void**>(&getAttrib), true, false},
    {"SCardSetAttrib", reinterpret_cast<void**>(&setAttrib), true, false},
    {"pcsc_stringify_error", reinterpret_cast<void**>(&stringifyError), false, false},
    {"SCardCancelTransaction", reinterpret_cast<void**>(&cancelTransaction), false, false},
    {"SCardSetTimeout", reinterpret_cast<void**>(&setTimeout), false, false},
    {"SCardIsValidContext", reinterpret_cast<void**>(&isValidContext), false, false},
    {"g_rgSCardT0Pci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&t0Pci)), true, false},
    {"g_rgSCardT1Pci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&t1Pci)), true, false},
    {"g_rgSCardRawPci", reinterpret_cast<void**>(const_cast<SCARD_IO_REQUEST**>(&rawPci)), true, false},
  };
  std::string missing;
  if (!SCPcscEngine::BindAll(h, nullptr, table, sizeof table / sizeof table[0], &missing)) {
    SetLoadError(missing.c_str());  // BindAll closed the library
    return false;
  }
  handle = h;
  Publish();
  return true;
}

std::mutex& SCPcscLibrary::BindMutex()
{
  static std::mutex m;
  return m;
}

bool SCPcscLibrary::StartAttempt(bool* bound)
{
  const int state = __atomic_load_n(&loadState, __ATOMIC_ACQUIRE);
  if (state != -1) {
    *bound = state == 1;
    return true;
  }
  SetLoadError(nullptr);
  loadState = 0;
  return false;
}

void SCPcscLibrary::SetLoaderError()
{
  const int savedErrno = errno;
  const char* e = dlerror();
  if (e != nullptr && *e != '\0')
    SetLoadError(e);
  else
    SetLoadError(savedErrno != 0 ? std::strerror(savedErrno) : "");
}

long SCReaderPcsc::LoadPcscFunctions(char const* path)
{
  SCPcscLibrary& lib = pcscLibrary;
  if (lib.IsLoaded())
    return SC_OK;
  LogEntry("LoadPcscFunctions", FUNC_START, 0, "Biblioteka: %s", path != nullptr && *path ? path : "<default>");
  if (!lib.BindFunctions(path)) {
    LogEntry("LoadPcscFunctions", FUNC_COMPLETE, 0xFFFFFFFFu, "%s", GetLoadErrorDescription());
    return SC_E_NO_READER_SUBSYSTEM;
  }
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
  const SCPcscErrorRow* row = scPcscFindServiceError(kPcscErrors, kPcscErrorCount, static_cast<long>(code));
  if (row != nullptr)
    return row->name;
  std::snprintf(buffer, sizeof buffer, "%08lx", static_cast<unsigned long>(code));
  return buffer;
}

char const* SCReaderPcsc::GetErrorDescription(unsigned int code)
{
  static char buffer[4096];
  const SCPcscErrorRow* row = scPcscFindServiceError(kPcscErrors, kPcscErrorCount, static_cast<long>(code));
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
  pcscLogV(function, direction == FUNC_START, code, format, args);
  va_end(args);
}

// ---- registry entry points -------------------------------------------------------------

long SCReaderPcsc::GetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  long r = LoadPcscFunctions(nullptr);
  if (r < 0)
    return r;
  return kEngine.ReaderList(buffer, size, scope, false);
}

SCReader* SCReaderPcsc::CreateReaderClass(char const* readerName) { return new SCReaderPcsc(readerName); }

// ---- the reader object --------------------------------------------------------------------

SCReaderPcsc::SCReaderPcsc(char const* readerName) : SCReaderPcscStyle(readerName, kEngine, true) {}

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

long SCReaderPcsc::_Init(unsigned long* flags)
{
  ZIRIZ_ASSERT(flags);
  long r = LoadPcscFunctions(nullptr);
  if (r < 0)
    return r;
  if (m_hContext != 0)
    return SC_E_BAD_USAGE;
  const char* name = GetName() != nullptr ? GetName() : "";
  r = kEngine.Establish(name, flags, &m_hContext);
  if (r != SC_OK)
    return r;
  LONG rv = kS_SUCCESS;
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

void SCReaderPcsc::OnContextReleased()
{
  m_rememberedState = 0;
  delete[] m_vendorName;
  m_vendorName = nullptr;
  m_readerVersion = 0;
}

namespace {
const char* const kNoName = "Należy najpierw wybrać nazwę czytnika !!!";
}  // namespace

long SCReaderPcsc::_Connect(unsigned long* flags)
{
  kEngine.ConnectPreconditions("_Connect", m_hContext, m_hCard, GetName(), flags, false);
  const char* name = GetName();
  if (kEngine.ContextLost("SCardConnect", "_Connect(%s): INVALID CONTEXT HANDLE!!!", name, m_hContext))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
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
  SCARDHANDLE h = 0;
  DWORD active = 0;
  LONG rv = kEngine.Connect(name, m_hContext, share, protocols, &h, &active, true);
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
  kEngine.ConnectPreconditions("_Reconnect", m_hContext, m_hCard, GetName(), flags, true);
  const char* name = GetName();
  if (kEngine.ContextLost("SCardReconnect", "_Reconnect(%s): INVALID CONTEXT HANDLE!!!", name, m_hContext))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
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

DWORD SCReaderPcsc::DisconnectDisposition(unsigned long f) const
{
  if (((f & SC_RF_EXCLUSIVE) != 0 && (f & SC_RF_DISPOSITION_MASK) == 0) || (f & SC_RF_RESET_CARD) != 0)
    return SCARD_RESET_CARD;
  if ((f & SC_RF_UNPOWER_CARD) != 0)
    return SCARD_UNPOWER_CARD;
  return SCARD_LEAVE_CARD;
}

const SCARD_IO_REQUEST* SCReaderPcsc::TransmitPci(SCARD_IO_REQUEST*) const
{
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
  return pci;
}

long SCReaderPcsc::GetStatusChange(unsigned long lastState, unsigned long* newState, unsigned int timeoutMs)
{
  DWORD now = *newState;
  LONG rv = kEngine.StatusChange(NameOrEmpty(), m_hContext, lastState, &now, timeoutMs, true,
                                 true);
  *newState = now;
  return rv;
}

long SCReaderPcsc::ConvertChangeFlags(unsigned long pcscState, bool withChange) const
{
  return SCPcscEngine::ConvertChangeFlags(pcscState, withChange, m_hCard != 0);
}

long SCReaderPcsc::_WaitForChange(unsigned int timeoutMs, bool remember)
{
  if (m_hContext == 0)
    kEngine.Precondition("_WaitForChange", "Należy najpierw zainicjować (z powodzeniem) klasę czytnika!!!");
  if (GetName() == nullptr || *GetName() == '\0')
    kEngine.Precondition("_WaitForChange", kNoName);
  const char* name = GetName();
  if (kEngine.ContextLost("SCardGetStatusChange", "_WaitForChange(%s): INVALID CONTEXT HANDLE!!!", name, m_hContext))
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  std::uint64_t last = 0;
  long result = 0;
  if (kEngine.WaitStart(*this, name, timeoutMs, remember, m_rememberedState, m_haveRemembered, &last, &result))
    return result;
  const bool infinite = timeoutMs == kInfinite;
  // A state query (no time to wait) asks once and needs no clock.
  const unsigned long long start = timeoutMs == 0 ? 0 : scPcscMonotonicMs();
  auto passedMs = [&]() -> unsigned long long { return timeoutMs == 0 ? 0 : scPcscMonotonicMs() - start; };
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
      unsigned long long passed = passedMs();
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
    if (!infinite && passedMs() >= timeoutMs) {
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
