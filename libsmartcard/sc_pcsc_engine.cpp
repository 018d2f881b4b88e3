#include "sc_pcsc_engine.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

#include "StrUtils.h"
#include "ZirizException.h"

namespace {

constexpr long kF_UNKNOWN_ERROR = 0x80100014L;
constexpr long kE_NO_READERS_AVAILABLE = 0x8010002EL;
constexpr long kW_UNRESPONSIVE_CARD = 0x80100066L;
constexpr long kW_REMOVED_CARD = 0x80100069L;

constexpr unsigned long kStateChanged = 0x2;
constexpr unsigned long kStateEmpty = 0x10;
constexpr unsigned long kStatePresent = 0x20;
constexpr unsigned long kStateExclusive = 0x80;
constexpr unsigned long kStateInUse = 0x100;
constexpr unsigned long kStateMute = 0x200;
constexpr unsigned int kInfinite = 0xFFFFFFFFu;

const char* const kLibNotLoaded = "Biblioteka PC/SC powinna być wcześniej załadowana !!!";
const char* const kNoContext = "Należy najpierw zainicjować klasę czytnika!!!";
const char* const kSecondConnect = "Nie można podłączyć karty drugi raz bez wcześniejszego jej odłączenia !!!";
const char* const kNoName = "Należy najpierw wybrać nazwę czytnika !!!";
const char* const kNullParams = "Błędne parametry (NULL)!!!";

// The status rows both back ends name and describe alike, in table order.
const SCPcscErrorRow kServiceErrors[] = {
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
};

}  // namespace

const SCPcscErrorRow* scPcscFindServiceError(const SCPcscErrorRow* own, unsigned int ownCount, long code)
{
  const SCPcscErrorRow* row = scPcscFindErrorRow(own, ownCount, code);
  return row != nullptr ? row : scPcscFindErrorRow(kServiceErrors, sizeof kServiceErrors / sizeof kServiceErrors[0], code);
}

unsigned int scPcscHex32(long v) { return static_cast<unsigned int>(static_cast<unsigned long>(v) & 0xFFFFFFFFul); }

unsigned long long scPcscMonotonicMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

void SCPcscEngine::Log(const char* function, bool start, long code, const char* format, ...) const
{
  if (!m_be.logEnabled())
    return;
  va_list args;
  va_start(args, format);
  m_be.logv(function, start, code, format, args);
  va_end(args);
}

void SCPcscEngine::Precondition(const char* function, const char* text) const
{
  throw ZirizException((std::string(m_be.className) + "::" + function + "(): " + text).c_str());
}

bool SCPcscEngine::BindAll(void* handle, const char* prefix, const SCPcscBinding* table, std::size_t count,
                           std::string* error)
{
  const char* pfx = prefix != nullptr ? prefix : "";
  for (std::size_t i = 0; i < count; ++i) {
    const SCPcscBinding& b = table[i];
    *b.slot = scPcscBindSymbol(handle, pfx, b.name, b.withA);
    if (*b.slot == nullptr && b.required) {
      const char* e = dlerror();
      *error = e != nullptr ? e : std::string("undefined symbol: ") + pfx + b.name;
      dlclose(handle);
      return false;
    }
  }
  return true;
}

long SCPcscEngine::ReaderList(char* buffer, unsigned int* size, unsigned int scope, bool bufferNeedsSize) const
{
  const SCPcscLibrary& lib = m_be.lib;
  SCARDCONTEXT ctx = 0;
  const bool noContext = (scope & 0x3) == 3;
  if (!noContext) {
    const bool system = (scope & 0x3) == 2;
    Log("SCardEstablishContext", true, 0, "GetReaderList(): dwScope: %s",
        system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
    LONG rv = lib.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
    Log("SCardEstablishContext", false, rv, "GetReaderList(): hContext: %08x", scPcscHex32(ctx));
    if (rv != kSuccess)
      return m_be.translate(rv);
  }
  DWORD n = size != nullptr ? *size : 0;
  const DWORD capacity = n;
  Log("SCardListReaders", true, 0, "hContext: %08x, buffer: %08x, *bufsize: %d", scPcscHex32(ctx),
      scPcscHex32(reinterpret_cast<long>(buffer)), size != nullptr ? static_cast<int>(*size) : -1);
  char* out = bufferNeedsSize && size == nullptr ? nullptr : buffer;
  LONG rv = lib.listReaders(ctx, nullptr, out, &n);
  if (m_be.logEnabled()) {
    if (rv == kSuccess && out != nullptr) {
      std::string joined(4096, '\0');
      scPcscJoinNames(buffer, n < capacity ? n : capacity, &joined[0], joined.size());
      Log("SCardListReaders", false, 0, "*bufsize: %d, readers: %s", static_cast<int>(n), joined.c_str());
    } else {
      Log("SCardListReaders", false, rv, "*bufsize: %d", static_cast<int>(n));
    }
  }
  if (size != nullptr)
    *size = static_cast<unsigned int>(n > 0xFFFFFFFFul ? 0xFFFFFFFFul : n);
  if (!noContext) {
    Log("SCardReleaseContext", true, 0, "hContext: %08x", scPcscHex32(ctx));
    LONG rr = lib.releaseContext(ctx);
    Log("SCardReleaseContext", false, rr, nullptr);
  }
  return m_be.translate(rv);
}

bool SCPcscEngine::IsValidContext(const SCARDCONTEXT* context) const
{
  const SCPcscLibrary& lib = m_be.lib;
  if (context == nullptr || *context == 0 || *context == -1 || !lib.IsLoaded())
    return false;
  if (lib.isValidContext != nullptr && lib.isValidContext(*context) == kSuccess)
    return true;
  if (lib.listReaders == nullptr)
    return false;
  DWORD n = 0;
  LONG rv = lib.listReaders(*context, nullptr, nullptr, &n);
  // A context without readers is still a context.
  return rv == kSuccess || rv == kE_NO_READERS_AVAILABLE;
}

long SCPcscEngine::Establish(const char* name, unsigned long* flags, SCARDCONTEXT* context) const
{
  const bool system = (*flags & SC_RF_SCOPE_MASK) == SC_RF_SCOPE_SYSTEM;
  Log("SCardEstablishContext", true, 0, "_Init (%s): dwScope: %s", name,
      system ? "SCARD_SCOPE_SYSTEM" : "SCARD_SCOPE_USER");
  SCARDCONTEXT ctx = 0;
  LONG rv = m_be.lib.establishContext(system ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
  Log("SCardEstablishContext", false, rv, "_Init (%s): hContext: %08x", name, scPcscHex32(ctx));
  if (rv != kSuccess)
    return m_be.translate(rv);
  *flags = (*flags & ~SC_RF_SCOPE_MASK) | (system ? SC_RF_SCOPE_SYSTEM : SC_RF_SCOPE_USER);
  *context = ctx;
  return SC_OK;
}

long SCPcscEngine::ReleaseContext(const char* name, SCARDCONTEXT& context, bool* released) const
{
  *released = false;
  if (!m_be.lib.IsLoaded()) {
    Log("_Release", false, kNoLibrary, "_Release(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (context == 0)
    return SC_OK;
  LONG rv = kSuccess;
  if (IsValidContext(&context)) {
    Log("SCardReleaseContext", true, 0, "_Release(%s), hContext: %08x", name, scPcscHex32(context));
    rv = m_be.lib.releaseContext(context);
    Log("SCardReleaseContext", false, rv, "_Release(%s)", name);
  } else {
    Log("SCardReleaseContext", false, kInvalidHandle, "_Release( %s), hContext: %08x: INVALID !!!", name,
        scPcscHex32(context));
  }
  context = 0;
  *released = true;
  return m_be.translate(rv);
}

bool SCPcscEngine::ContextLost(const char* pcscFunction, const char* text, const char* name,
                               SCARDCONTEXT& context) const
{
  if (IsValidContext(&context))
    return false;
  context = -1;
  // The text holds one "%s", the reader name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  Log(pcscFunction, false, kInvalidHandle, text, name);
#pragma GCC diagnostic pop
  return true;
}

long SCPcscEngine::Enter(const char* pcscFunction, const char* function, const char* name, SCARDCONTEXT& context,
                         SCARDHANDLE card) const
{
  if (card == 0)
    Precondition(function, kSCCardNotConnected);
  if (!m_be.lib.IsLoaded()) {
    Log(pcscFunction, false, kNoLibrary, "%s(%s), PC/SC not loaded !!!", function, name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (IsValidContext(&context))
    return 0;
  context = -1;
  Log(pcscFunction, false, kInvalidHandle, "%s(%s), Card Context INVALID!!!", function, name);
  return SC_E_READER_SUBSYSTEM_RESTARTED;
}

void SCPcscEngine::ConnectPreconditions(const char* function, SCARDCONTEXT context, SCARDHANDLE card,
                                        const char* name, const unsigned long* flags, bool reconnect) const
{
  if (!m_be.lib.IsLoaded())
    Precondition(function, kLibNotLoaded);
  if (context == 0)
    Precondition(function, kNoContext);
  if (reconnect && card == 0)
    Precondition(function, kSCCardNotConnected);
  if (!reconnect && card != 0)
    Precondition(function, kSecondConnect);
  if (name == nullptr || *name == '\0')
    Precondition(function, kNoName);
  if (flags == nullptr)
    Precondition(function, kNullParams);
}

LONG SCPcscEngine::Connect(const char* name, SCARDCONTEXT context, DWORD share, DWORD protocols, SCARDHANDLE* card,
                           DWORD* active, bool retryT0) const
{
  Log("SCardConnect", true, 0, "_Connect(%s), hContext: %08x, share: %s, protos: %08x", name, scPcscHex32(context),
      share == SCARD_SHARE_EXCLUSIVE ? "exclusive" : "shared", static_cast<unsigned int>(protocols));
  *card = 0;
  *active = 0;
  LONG rv = m_be.lib.connect(context, name, share, protocols, card, active);
  if (retryT0 && rv == kW_UNRESPONSIVE_CARD && protocols == (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)) {
    Log("SCardConnect", false, rv, "_Connect(%s) failed with unresponsive card, retrying with proto T=0", name);
    *card = 0;
    *active = 0;
    rv = m_be.lib.connect(context, name, share, SCARD_PROTOCOL_T0, card, active);
  }
  Log("SCardConnect", false, rv, "_Connect(%s), hCard: %08lx, Active proto: %08lx", name,
      static_cast<unsigned long>(*card), static_cast<unsigned long>(*active));
  return rv;
}

long SCPcscEngine::Disconnect(const char* name, SCARDCONTEXT& context, SCARDHANDLE& card, DWORD disposition) const
{
  if (!m_be.lib.IsLoaded()) {
    Log("SCardDisconnect", false, kNoLibrary, "_Disconnect(%s), PC/SC not loaded !!!", name);
    return SC_E_NO_READER_SUBSYSTEM;
  }
  if (card == 0)
    return SC_OK;
  if (!IsValidContext(&context)) {
    card = 0;
    context = -1;
    Log("SCardDisconnect", false, kInvalidHandle, "_Disconnect(%s), Card Context INVALID!!!", name);
    return SC_E_READER_SUBSYSTEM_RESTARTED;
  }
  Log("SCardDisconnect", true, 0, "_Disconnect(%s), hCard: %08x, %s", name, scPcscHex32(card),
      disposition == SCARD_LEAVE_CARD ? "leave card" : "reset card");
  LONG rv = m_be.lib.disconnect(card, disposition);
  Log("SCardDisconnect", false, rv, "_Disconnect(%s)", name);
  card = 0;
  return m_be.translate(rv);
}

long SCPcscEngine::Transaction(bool begin, const char* name, SCARDCONTEXT& context, SCARDHANDLE card) const
{
  const char* pcscFunction = begin ? "SCardBeginTransaction" : "SCardEndTransaction";
  const char* function = begin ? "_Lock" : "_Unlock";
  long r = Enter(pcscFunction, function, name, context, card);
  if (r != 0)
    return r;
  Log(pcscFunction, true, 0, "%s(%s), hCard: %08x", function, name, scPcscHex32(card));
  LONG rv = begin ? m_be.lib.beginTransaction(card) : m_be.lib.endTransaction(card, SCARD_LEAVE_CARD);
  Log(pcscFunction, false, rv, "%s(%s)", function, name);
  return m_be.translate(rv);
}

long SCPcscEngine::Transmit(const char* name, SCARDCONTEXT&, SCARDHANDLE card, const SCARD_IO_REQUEST* pci,
                            unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                            unsigned int* respLen) const
{
  // The expected length is only put into words for the log.
  if (m_be.logEnabled()) {
    char expected[24] = "<null>";
    if (respLen != nullptr)
      std::snprintf(expected, sizeof expected, "%u", *respLen);
    Log("SCardTransmit", true, 0, "_TransmitAPDU(%s), hCard: %08x, cmdsize: %d, expected: %s", name,
        scPcscHex32(card), static_cast<int>(cmdLen), expected);
  }
  DWORD n = respLen != nullptr ? *respLen : 0;
  const DWORD capacity = n;
  LONG rv = m_be.lib.transmit(card, pci, cmd, cmdLen, nullptr, resp, &n);
  // A library that claims more than the buffer held is not believed.
  if (rv == kSuccess && n > capacity) {
    rv = kInsufficientBuffer;
    n = capacity;
  }
  Log("SCardTransmit", false, rv, "_TransmitAPDU(%s), received: %lu", name, static_cast<unsigned long>(n));
  if (respLen != nullptr)
    *respLen = static_cast<unsigned int>(n);
  return m_be.translate(rv);
}

long SCPcscEngine::Status(const char* name, SCARDHANDLE card, unsigned char* atr, unsigned int* atrLen,
                          bool logBuffers) const
{
  if (logBuffers)
    Log("SCardStatus", true, 0, "CheckCardState(%s), hCard: %08x, atr: %p, atrlen: %p", name, scPcscHex32(card),
        static_cast<void*>(atr), static_cast<void*>(atrLen));
  else
    Log("SCardStatus", true, 0, "CheckCardState(%s), hCard: %08x", name, scPcscHex32(card));
  char names[512];
  DWORD namesLen = sizeof names;
  unsigned char atrBuf[MAX_ATR_SIZE];
  DWORD atrBufLen = sizeof atrBuf;
  DWORD state = 0;
  DWORD protocol = 0;
  LONG rv = m_be.lib.status(card, names, &namesLen, &state, &protocol, atrBuf, &atrBufLen);
  if (rv != kSuccess) {
    Log("SCardStatus", false, rv, "CheckCardState(%s)", name);
    if (rv == kInsufficientBuffer && namesLen > sizeof names)
      return kF_UNKNOWN_ERROR;
    return rv;
  }
  // An ATR longer than any ATR can be is no answer.
  if (atrBufLen > sizeof atrBuf)
    return kF_UNKNOWN_ERROR;
  if (namesLen > sizeof names)
    namesLen = sizeof names;
  if (m_be.logEnabled()) {
    char joined[600];
    scPcscJoinNames(names, namesLen, joined, sizeof joined);
    char hex[3 * MAX_ATR_SIZE + 1] = "";
    int hn = Bin2Hex(atrBuf, static_cast<int>(atrBufLen), hex, " ");
    hex[hn >= 0 && hn < static_cast<int>(sizeof hex) ? hn : 0] = '\0';
    Log("SCardStatus", false, 0, "CheckCardState(%s), names: %s, state: %d (%08x), protocol: %d%s%s", name, joined,
        static_cast<int>(state), static_cast<unsigned int>(state), static_cast<int>(protocol),
        (", ATR [len=" + std::to_string(atrBufLen) + "]: ").c_str(), hex);
  }
  if ((state & SCARD_ABSENT) != 0)
    return kW_REMOVED_CARD;
  if (atrLen != nullptr) {
    if (atr != nullptr && *atrLen < atrBufLen) {
      *atrLen = static_cast<unsigned int>(atrBufLen);
      return kInsufficientBuffer;
    }
    if (atr != nullptr)
      std::memcpy(atr, atrBuf, atrBufLen);
    *atrLen = static_cast<unsigned int>(atrBufLen);
  }
  return kSuccess;
}

long SCPcscEngine::CardState(const char* name, SCARDCONTEXT& context, SCARDHANDLE card, unsigned char* atr,
                             unsigned int* atrLen, bool logBuffers) const
{
  long r = Enter("SCardStatus", "_CardState", name, context, card);
  if (r != 0)
    return r;
  return m_be.translate(Status(name, card, atr, atrLen, logBuffers));
}

LONG SCPcscEngine::StatusChange(const char* name, SCARDCONTEXT context, DWORD last, DWORD* now,
                                unsigned int timeoutMs, bool contextAsPointer, bool retryEmpty) const
{
  SCARD_READERSTATE rec{};
  rec.szReader = name;
  rec.dwCurrentState = last & ~kStateChanged;
  rec.dwEventState = *now;
  if (m_be.logEnabled()) {
    char timeout[32];
    if (timeoutMs == kInfinite)
      std::snprintf(timeout, sizeof timeout, "infinite");
    else
      std::snprintf(timeout, sizeof timeout, "%u ms", timeoutMs);
    if (contextAsPointer)
      Log("SCardGetStatusChange", true, 0, "GetStatusChange(%s), hContext: %p, timeout: %s, lastState: %08lx", name,
          reinterpret_cast<void*>(context), timeout, static_cast<unsigned long>(last));
    else
      Log("SCardGetStatusChange", true, 0, "GetStatusChange(%s), hContext: %08x, timeout: %s, lastState: %08lx",
          name, scPcscHex32(context), timeout, static_cast<unsigned long>(last));
  }
  LONG rv = m_be.lib.getStatusChange(context, timeoutMs, &rec, 1);
  *now = rec.dwEventState;
  Log("SCardGetStatusChange", false, rv, "GetStatusChange(%s), newState: %08lx", name,
      static_cast<unsigned long>(*now));
  if (retryEmpty && rv == kSuccess && m_be.lib.stringifyError == nullptr &&
      (*now & (kStateChanged | kStateEmpty)) == (kStateChanged | kStateEmpty)) {
    // Some implementations report a card briefly gone; look once more at once.
    SCARD_READERSTATE again{};
    again.szReader = name;
    again.dwCurrentState = rec.dwEventState;
    Log("SCardGetStatusChange", true, 0,
        "GetStatusChange(%s)[2], hContext: %08x, timeout: SC_STATUS_WAIT_TIMEOUT, currentState: %08x", name,
        scPcscHex32(context), static_cast<unsigned int>(again.dwCurrentState));
    LONG rv2 = m_be.lib.getStatusChange(context, 0, &again, 1);
    Log("SCardGetStatusChange", false, rv2,
        "GetStatusChange(%s)[2], hContext: %08x, timeout: SC_STATUS_WAIT_TIMEOUT, eventState: %08x", name,
        scPcscHex32(context), static_cast<unsigned int>(again.dwEventState));
    if (rv2 == kSuccess && (again.dwEventState & kStateEmpty) != 0) {
      Log("SCardGetStatusChange", false, 0,
          "GetStatusChange(%s)[3],  - przywrocenie poprzedniego stanu %08x (win32 bug)", name,
          static_cast<unsigned int>(rec.dwEventState));
      *now = rec.dwEventState;
    } else {
      *now = again.dwEventState;
    }
  }
  return rv;
}

long SCPcscEngine::ConvertChangeFlags(unsigned long state, bool withChange, bool connected)
{
  if (!withChange)
    state &= ~kStateChanged;
  if ((state & kStatePresent) == 0) {
    if (connected)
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
