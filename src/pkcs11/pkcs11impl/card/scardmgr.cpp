#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "libpkcs15/scpkcs15err.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_pcsc.h"
#include "libsmartcard/sc_sim.h"
#include "src/pkcs11/pkcs11impl/front/scutils.h"
#include "src/pkcs11/pkcs11impl/card/smkeysets.h"

const SCardManagerError scardmgr_errormap[9] = {
    {SC_E_PKCS15_NO_APPLICATION, "SC_E_PKCS15_NO_APPLICATION",
     "We wskazanym slocie nie ma karty z aplikacją PKCS#15"},
    {SC_E_PKCS15_NEED_CREATE_THREADS, "SC_E_PKCS15_NEED_CREATE_THREADS",
     "Biblioteka wymaga utworzenia nowych wątków, a aplikacja nie zezwala na to"},
    {SC_E_PKCS15_CANT_LOCK, "SC_E_PKCS15_CANT_LOCK",
     "Aplikacja nie zezwala na użycie mechanizmów wykluczania z systemu, a nie podała funkcji do obsługi wykluczania"},
    {SC_E_PKCS15_BAD_READER_SUBSYSTEM, "SC_E_PKCS15_BAD_READER_SUBSYSTEM",
     "Niepoprawny lub błędnie skonfigurowany podsystem czytników kart"},
    {SC_E_PKCS15_CARD_NOT_INITIALIZED, "SC_E_PKCS15_CARD_NOT_INITIALIZED", "Karta nie jest zainicjowana"},
    {SC_E_PKCS15_IGNORE_READER, "SC_E_PKCS15_IGNORE_READER", "Wybrany czytnik jest zaznaczony jako do ignorowania"},
    {SC_E_PKCS15_BAD_CONFIG, "SC_E_PKCS15_BAD_CONFIG", "Niepoprawna konfiguracja"},
    {SC_E_PKCS15_CARD_NOT_ACTIVATED, "SC_E_PKCS15_CARD_NOT_ACTIVATED", "Karta nie jest aktywowana"},
    {SC_E_PKCS15_GENERAL_WARNING, "SC_E_PKCS15_GENERAL_WARNING", "Są ostrzeżenia dotyczące ostatniego przetwarzania"},
};

void SCReaderConfig::ApplyTo(SCReader::Params& params) const
{
  params.flags = flags;
  if (maxT0Send) params.maxT0Send = static_cast<std::int16_t>(maxT0Send);
  if (maxT0Recv) params.maxT0Recv = static_cast<std::int16_t>(maxT0Recv);
  if (maxT1Send) params.maxT1Send = maxT1Send;
  if (maxT1Recv) params.maxT1Recv = maxT1Recv;
  if (apduWaitTime) params.apduWaitTime = static_cast<std::int32_t>(apduWaitTime);
}

SCardManager& SCardManager::GetInstance()
{
  // Never destroyed: the slot manager, itself owned by a static object,
  // releases the readers through it while the process exits.
  static SCardManager* instance = new SCardManager();
  return *instance;
}

SCardManager::~SCardManager()
{
  m_readers.Clean();
  SCReader::ReleaseDriverSubsystems();
}

// ---- life cycle ----

long SCardManager::Initialize()
{
  if (m_bInitialized) return 0;
  const long r = InitReaderSubsystems();
  if (r == 0) m_bInitialized = true;
  return r;
}

void SCardManager::applyBackEndLogging() const
{
  SCReaderPcsc::EnableLogging((m_pkcs15Flags & CF_PCSC_LOGGING) != 0);
  SCReaderNolbex::EnableLogging((m_pkcs15Flags & CF_NOLBEX_LOGGING) != 0);
}

long SCardManager::InitReaderSubsystems()
{
  static const char* const fn = "SCardManager::InitReaderSubsystems";
  applyBackEndLogging();
  std::uint16_t cardLog = 0;
  if (m_pkcs15Flags & CF_SEND_CMD_LOGGING) cardLog |= 0x01;
  if (m_pkcs15Flags & CF_SM_CMD_LOGGING) cardLog |= 0x02;
  if (m_pkcs15Flags & CF_TRANSITION_LOGGING) cardLog |= 0x08;
  if (m_pkcs15Flags & CF_TRANSACTION_LOGGING) cardLog |= 0x10;
  if (m_pkcs15Flags & CF_SM_SETUP_LOGGING) cardLog |= 0x20;
  SCCard::SetDefaultLogFlags(cardLog);

  // Connected readers get their card objects from the card library.
  SCReader::SetCardFactory(SCCard::CreateCard);
  SCReader::ReleaseDriverSubsystems();
  const char* list = GetEnabledReaderSubsystems();
  if (!SCReader::SetDriverSubsystemList(list)) {
    LogEntry(SC_E_PKCS15_BAD_READER_SUBSYSTEM, "%s: niepoprawnie ustawiona lista aktywnych podsystemów czytników kart: %s",
             fn, list ? list : "<null>");
    return SC_E_PKCS15_BAD_READER_SUBSYSTEM;
  }
  // A key-set file that is refused stops the start: its keys were asked for.
  std::string why;
  if (!loadSmKeySetFile(GetSmKeySetFile(), &why)) {
    LogEntry(SC_E_PKCS15_BAD_CONFIG, "%s: SmKeySetFile '%s' refused: %s", fn, m_smKeySetFile.c_str(), why.c_str());
    return SC_E_PKCS15_BAD_CONFIG;
  }
  const bool fatal = (m_pkcs15Flags & CF_RETURN_SUBSYSTEM_ERRORS) != 0;
  if (SCReader::IsDriverSubsystemEnabled("PC/SC")) {
    const long r = SCReaderPcsc::LoadPcscFunctions(GetPcscLibraryPath());
    if (r < 0) {
      const char* why = SCReaderPcsc::GetLoadErrorDescription();
      LogEntry(r, "%s: Błąd przy wczytywaniu biblioteki PC/SC '%s': %s", fn,
               GetPcscLibraryPath() ? GetPcscLibraryPath() : "<default>", why ? why : "");
      if (fatal) return r;
    }
  }
  if (SCReader::IsDriverSubsystemEnabled("VORTA-SECK")) {
    // "path;prefix": the prefix follows the last ';'.
    std::string path;
    std::string prefix;
    bool hasPrefix = false;
    try {
      path = m_nolbex;
      const std::size_t semi = path.rfind(';');
      if (semi != std::string::npos) {
        prefix = path.substr(semi + 1);
        path.resize(semi);
        hasPrefix = true;
      }
    } catch (...) {
      LogEntry(SC_E_NO_MEMORY, "%s: Błąd przy wczytywaniu biblioteki Nolbex: %s", fn, "out of memory");
      return SC_E_NO_MEMORY;
    }
    const long r = SCReaderNolbex::LoadNolbexFunctions(m_nolbex.empty() ? nullptr : path.c_str(),
                                                       hasPrefix ? prefix.c_str() : nullptr);
    if (r < 0) {
      const char* why = SCReaderNolbex::GetLoadErrorDescription();
      LogEntry(r, "%s: Błąd przy wczytywaniu biblioteki Nolbex '%s': %s", fn,
               m_nolbex.empty() ? "<default>" : m_nolbex.c_str(), why ? why : "");
      if (fatal) return r;
    }
  }
  return 0;
}

void SCardManager::ReleaseReaderSubsystems()
{
  SCReader::ReleaseDriverSubsystems();
  LogEntry(0, "%s: Zwolnienie podsystemu czytników", "SCardManager::ReleaseReaderSubsystems");
}

long SCardManager::Release()
{
  m_readers.Clean();
  ReleaseReaderSubsystems();
  m_bInitialized = false;
  return 0;
}

// ---- strings ----

bool SCardManager::AllocString(char** dst, const char* src) { return SCUtils::AllocString(dst, src); }

bool SCardManager::SetInitProfileName(const char* name)
{
  m_hasInitProfile = name != nullptr;
  m_initProfile = name ? name : "";
  return true;
}

bool SCardManager::SetPcscLibraryPath(const char* path)
{
  m_pcsc = path ? path : "";
  return true;
}

bool SCardManager::SetNolbexLibraryPath(const char* path)
{
  m_nolbex = path ? path : "";
  return true;
}

bool SCardManager::SetSmKeySetFile(const char* path)
{
  m_smKeySetFile = path ? path : "";
  return true;
}

bool SCardManager::SetEnabledReaderSubsystems(const char* text)
{
  m_subsystems = text ? text : "";
  return true;
}

// ---- flags ----

void SCardManager::SetAllPkcs15ConfigFlags(unsigned flags)
{
  m_pkcs15Flags = flags;
  applyBackEndLogging();
}

void SCardManager::SetEnablePCSCLogging(bool on)
{
  setFlag(CF_PCSC_LOGGING, on);
  SCReaderPcsc::EnableLogging(on);
}

void SCardManager::SetEnableNolbexLogging(bool on)
{
  setFlag(CF_NOLBEX_LOGGING, on);
  SCReaderNolbex::EnableLogging(on);
}

void SCardManager::SetSmConfigFlags(unsigned value, unsigned mask)
{
  if (mask == 0) mask = ~0u;
  m_smFlags = (m_smFlags & ~mask) | (value & mask);
}

void SCardManager::SetSmConfigReference(std::uint8_t ref)
{
  if (ref == 255)
    m_smFlags &= ~0x010000FFu;
  else
    m_smFlags = (m_smFlags & ~0xFFu) | ref | 0x01000000u;
}

std::uint8_t SCardManager::GetSmConfigReference() const
{
  return IsSmConfigReferenceValid() ? static_cast<std::uint8_t>(m_smFlags & 0xFFu) : 255;
}

namespace {
unsigned restrictMask(unsigned mask, unsigned field) { return (mask & field) ? (mask & field) : field; }
}  // namespace

void SCardManager::SetSmConfigReadFlags(unsigned value, unsigned mask)
{
  SetSmConfigFlags(value, restrictMask(mask, 0xFF00u));
}

unsigned SCardManager::GetSmConfigReadFlags(unsigned mask) const { return m_smFlags & restrictMask(mask, 0xFF00u); }

void SCardManager::SetSmConfigCreateFlags(unsigned value, unsigned mask)
{
  SetSmConfigFlags(value, restrictMask(mask, 0xFF0000u));
}

unsigned SCardManager::GetSmConfigCreateFlags(unsigned mask) const
{
  return m_smFlags & restrictMask(mask, 0xFF0000u);
}

// ---- reader options and admission ----

namespace {

// The allowed-list decision: -1 when a list exists and nothing on it matches,
// else the deciding pattern's score (0 for no list).
int allowedScore(TextStringList& allowed, const char* name)
{
  if (allowed.IsEmpty()) return 0;
  for (__ListPosition* p = allowed.GetHeadPosition(); p;) {
    const int score = SCUtils::MatchWildcard(name, TextStringList::GetNext(p), false);
    if (score >= 0) return score;
  }
  return -1;
}

}  // namespace

bool SCardManager::IsReaderAllowed(const char* name) const
{
  if (!name) return false;
  const int score = allowedScore(*m_allowed, name);
  if (score < 0) return false;
  const SCReaderConfig* c = MatchReaderOptions(name);
  // A reader the allowed list names with a positive score is used even when
  // its option set disables it.
  return !(c && score == 0 && (c->flags2 & 0x1));
}

long SCardManager::CheckSetupAndInitReader(SCReader* reader)
{
  if (!reader) return SC_E_BAD_PARAMS;
  const char* name = reader->GetName();
  if (!IsReaderAllowed(name)) return SC_E_PKCS15_IGNORE_READER;
  if (const SCReaderConfig* c = MatchReaderOptions(name)) c->ApplyTo(reader->GetParams());
  return InitReader(reader);
}

long SCardManager::InitReader(SCReader* reader)
{
  if (!reader) return SC_E_BAD_PARAMS;
  const bool noProbe = (reader->GetParams().flags & SCReader::PF_STATE_BITS_COMPARE) != 0;
  return reader->Init(noProbe ? SC_RF_NO_PROBE : 0);
}

void SCardManager::CleanReaderOptions() { m_readerOptions.Clean(); }

SCReaderConfig* SCardManager::FindReaderOptions(const char* pattern) const
{
  if (!pattern) return nullptr;
  for (__ListPosition* p = m_readerOptions.GetHeadPosition(); p;) {
    SCReaderConfig* c = TypedPointerList<SCReaderConfig>::GetNext(p);
    if (c->pattern == pattern) return c;
  }
  return nullptr;
}

SCReaderConfig* SCardManager::AddReaderOptions(const char* pattern, bool ignoreCase)
{
  if (!pattern) return nullptr;
  SCReaderConfig* c = m_readerOptions.AddNewTail();
  if (!c) return nullptr;
  c->pattern = pattern;
  c->ignoreCase = ignoreCase;
  return c;
}

bool SCardManager::DeleteReaderOptions(const char* pattern)
{
  SCReaderConfig* c = FindReaderOptions(pattern);
  if (!c) return false;
  m_readerOptions.Delete(c);
  return true;
}

const SCReaderConfig* SCardManager::MatchReaderOptions(const char* readerName) const
{
  const SCReaderConfig* best = nullptr;
  int bestScore = -1;
  for (__ListPosition* p = m_readerOptions.GetHeadPosition(); p;) {
    const SCReaderConfig* c = TypedPointerList<SCReaderConfig>::GetNext(p);
    const int score = SCUtils::MatchWildcard(readerName, c->pattern.c_str(), c->ignoreCase);
    if (score > bestScore) {
      bestScore = score;
      best = c;
    }
  }
  return best;
}

// ---- result codes ----

namespace {

const SCardManagerError* ownError(long code)
{
  for (const SCardManagerError& e : scardmgr_errormap)
    if (e.code == code) return &e;
  return nullptr;
}

const char* copyOut(const char* text, char* buffer, unsigned size)
{
  if (!buffer || size == 0) return text;
  std::snprintf(buffer, size, "%s", text);
  return buffer;
}

struct RvRow {
  long code;
  CK_RV rv;
};

// CK_RV for the named codes; the removed-token row is handled apart.
constexpr RvRow kRvMap[] = {
    {SC_E_NO_MEMORY, CKR_HOST_MEMORY},
    {SC_E_NO_READER_SUBSYSTEM, CKR_FUNCTION_FAILED},
    {SC_E_READER_SUBSYSTEM_NOT_RUNNING, CKR_FUNCTION_FAILED},
    {SC_E_PKCS15_FILE, CKR_FUNCTION_FAILED},
    {SC_E_PKCS15_NEED_CREATE_THREADS, CKR_NEED_TO_CREATE_THREADS},
    {SC_E_PKCS15_CANT_LOCK, CKR_CANT_LOCK},
    {SC_E_PKCS15_ATTRIBUTE_READ_ONLY, CKR_ATTRIBUTE_READ_ONLY},
    {SC_E_PKCS15_OBJECT_READ_ONLY, CKR_ATTRIBUTE_READ_ONLY},
    {SC_E_PKCS15_ATTR_UNEXTRACTABLE, CKR_ATTRIBUTE_SENSITIVE},
    {SC_E_PKCS15_INVALID_ATTR, CKR_ATTRIBUTE_TYPE_INVALID},
    {SC_E_PKCS15_UNSUPPORTED_ATTR, CKR_ATTRIBUTE_TYPE_INVALID},
    {SC_E_INVALID_EXPONENT, CKR_ATTRIBUTE_VALUE_INVALID},
    {SC_E_INVALID_KEY, CKR_ATTRIBUTE_VALUE_INVALID},
    {SC_E_INVALID_DATA_VALUE, CKR_ATTRIBUTE_VALUE_INVALID},
    {SC_E_INVALID_DATA_LENGTH, CKR_ATTRIBUTE_VALUE_INVALID},
    {SC_E_PKCS15_INVALID_ATTR_VALUE, CKR_ATTRIBUTE_VALUE_INVALID},
    {SC_E_TRANSMISSION_FAILED, CKR_DEVICE_ERROR},
    {SC_E_COMM_FAILED, CKR_DEVICE_ERROR},
    {SC_E_TOO_MUCH_DATA, CKR_DEVICE_ERROR},
    {SC_E_NOT_DIR, CKR_DEVICE_ERROR},
    {SC_E_NOT_FILE, CKR_DEVICE_ERROR},
    {SC_E_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
    {SC_E_AID_TOO_LONG, CKR_DEVICE_ERROR},
    {SC_E_FILE_STATUS_UNKNOWN, CKR_DEVICE_ERROR},
    {SC_E_INVALID_FILE_TYPE, CKR_DEVICE_ERROR},
    {SC_E_UNKNOWN_AC_TEMPLATE, CKR_DEVICE_ERROR},
    {SC_E_LIFE_STATUS_CHANGE, CKR_DEVICE_ERROR},
    {SC_E_FILE_DEACTIVATED, CKR_DEVICE_ERROR},
    {SC_E_UNSUPPORTED_FEATURE, CKR_DEVICE_ERROR},
    {SC_E_PIN_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
    {SC_E_INVALID_KEY_LENGTH, CKR_DEVICE_ERROR},
    {SC_E_KEY_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
    {SC_E_KEY_CONTAINS_NO_DATA, CKR_DEVICE_ERROR},
    {SC_E_CARDS_MISMATCH, CKR_DEVICE_ERROR},
    {SC_E_CARD_INCORRECTLY_INITIALIZED, CKR_DEVICE_ERROR},
    {SC_E_INVALID_FILE_OFFSET, CKR_DEVICE_ERROR},
    {SC_E_INVALID_DATA_FORMAT, CKR_DEVICE_ERROR},
    {SC_E_MISMATCHED_HEADER, CKR_DEVICE_ERROR},
    {SC_E_FILE_NOT_FOUND, CKR_DEVICE_ERROR},
    {SC_E_NO_REFERENCED_DATA, CKR_DEVICE_ERROR},
    {SC_E_AUTH_FAILED, CKR_DEVICE_ERROR},
    {SC_W_INVALID_FILEHDR_FORMAT, CKR_DEVICE_ERROR},
    {SC_W_UNKNOWN_DATA_OBJECT, CKR_DEVICE_ERROR},
    {SC_W_FEATURE_NOT_REQUIRED, CKR_DEVICE_ERROR},
    // Ordinary refusals of the card or of its secure messaging: the token
    // stays usable, so they are no general error.
    {SC_E_ALREADY_EXISTS, CKR_DEVICE_ERROR},
    {SC_E_CARD_WAS_RESET, CKR_DEVICE_ERROR},
    {SC_E_DIR_NOT_EMPTY, CKR_DEVICE_ERROR},
    {SC_E_CSE_NOT_SET, CKR_DEVICE_ERROR},
    {SC_E_SECURE_MESSAGING_CORRUPTED, CKR_DEVICE_ERROR},
    {SC_E_SECURE_MESSAGING_TOO_LONG, CKR_DEVICE_ERROR},
    {SC_E_SECURE_CHANNEL_CLOSED, CKR_DEVICE_ERROR},
    {SC_E_PIN_NOT_BLOCKED, CKR_FUNCTION_FAILED},
    {SC_E_FILE_TOO_SMALL, CKR_DEVICE_MEMORY},
    {SC_E_NO_SPACE_ON_CARD, CKR_DEVICE_MEMORY},
    {SC_E_CRYPT_ERROR, CKR_ENCRYPTED_DATA_INVALID},
    {SC_E_PKCS15_WRONG_HANDLE_TYPE, CKR_KEY_HANDLE_INVALID},
    {SC_E_PKCS15_KEY_UNSUPPORTED, CKR_KEY_HANDLE_INVALID},
    {SC_E_PKCS15_INVALID_HANDLE, CKR_OBJECT_HANDLE_INVALID},
    {SC_E_VERIFY_FAILED, CKR_PIN_INCORRECT},
    {SC_E_PIN_TOO_SHORT, CKR_PIN_LEN_RANGE},
    {SC_E_PUK_TOO_SHORT, CKR_PIN_LEN_RANGE},
    {SC_E_PIN_BLOCKED, CKR_PIN_LOCKED},
    {SC_E_PKCS15_TEMPLATE_INCOMPLETE, CKR_TEMPLATE_INCOMPLETE},
    {SC_E_UNSUPPORTED_KEY_LENGTH, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_UNSUPPORTED_EXPONENT, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_UNSUPPORTED_RSA_ALGO, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_UNSUPPORTED_HASH_ALGO, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_INSUFFICIENT_DATA, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_INCONSISTENT_DATA, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_PKCS15_TEMPLATE_INCONSISTENT, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_PKCS15_UNSUPPORTED_TYPE, CKR_TEMPLATE_INCONSISTENT},
    {SC_E_PKCS15_UNSUPPORTED_CURVE, CKR_CURVE_NOT_SUPPORTED},
    {SC_E_PKCS15_NO_APPLICATION, CKR_TOKEN_NOT_PRESENT},
    {SC_E_CARD_UNSUPPORTED, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_CARD_IS_USED, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_CARD_PROTO_MISMATCH, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_ASN_UNIMPLEMENTED, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_PKCS15_NO_PROFILES, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_PKCS15_UNSUPPORTED_PROFILE, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_PKCS15_UNSUPPORTED_OBJECT, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_PKCS15_PIN_UNKNOWN, CKR_TOKEN_NOT_RECOGNIZED},
    {SC_E_WRITE_PROTECTED, CKR_TOKEN_WRITE_PROTECTED},
    {SC_E_ACCESS_DENIED, CKR_USER_NOT_LOGGED_IN},
    {SC_E_PKCS15_NOT_LOGGED_IN, CKR_USER_NOT_LOGGED_IN},
    {SC_E_PIN_NOT_INITIALIZED, CKR_USER_PIN_NOT_INITIALIZED},
    {SC_E_PKCS15_PIN_NOT_FOUND, CKR_USER_PIN_NOT_INITIALIZED},
    {SC_E_INSUFFICIENT_BUFFER, CKR_BUFFER_TOO_SMALL},
    {SC_E_PKCS15_LIB_NOT_INITIATED, CKR_CRYPTOKI_NOT_INITIALIZED},
    {SC_E_PKCS15_CARD_NOT_INITIALIZED, CKR_INTERNAL_CARD_NOT_INITIALIZED},
    {SC_E_PKCS15_CARD_NOT_ACTIVATED, CKR_INTERNAL_CARD_NOT_ACTIVATED},
};

constexpr long kRemovedCodes[] = {SC_E_READER_NOT_FOUND, SC_E_READER_NOT_AVAILABLE, SC_E_NO_SMARTCARD,
                                  SC_E_CARD_REMOVED, SC_E_CARD_NOT_CONNECTED};

bool hasBits(long code, unsigned long long bits)
{
  return (static_cast<unsigned long long>(code) & bits) == bits;
}

}  // namespace

const char* SCardManager::GetSymbolicErrorCode(long code, char* buffer, unsigned size)
{
  if (const SCardManagerError* e = ownError(code)) return copyOut(e->name, buffer, size);
  return SCPkcs15_GetSymbolicErrorCode(code, buffer, size);
}

const char* SCardManager::GetErrorDescription(long code, char* buffer, unsigned size)
{
  if (const SCardManagerError* e = ownError(code)) return copyOut(e->text, buffer, size);
  return SCPkcs15_GetErrorDescription(code, buffer, size);
}

CK_RV SCardManager::MapToPkcs11Error(long code, bool tokenAbsentAsNotPresent)
{
  if (code >= 0) return CKR_OK;
  // A card operation failed: a later refresh in the same call checks the
  // card again instead of taking the earlier check's word.
  ForgetCallRefresh();
  for (long c : kRemovedCodes)
    if (c == code) return tokenAbsentAsNotPresent ? CKR_TOKEN_NOT_PRESENT : CKR_DEVICE_REMOVED;
  for (const RvRow& row : kRvMap)
    if (row.code == code) return row.rv;
  if (hasBits(code, 0x2000000000020000ULL)) return CKR_GENERAL_ERROR;
  if (hasBits(code, 0x2000000000010000ULL)) return CKR_DEVICE_ERROR;
  return CKR_GENERAL_ERROR;
}

void SCardManager::LogEntry(long code, const char* format, ...)
{
  if (!(m_pkcs15Flags & CF_PKCS15_LOGGING) || !format) return;
  char nameBuf[128];
  const char* name = GetSymbolicErrorCode(code, nameBuf, sizeof nameBuf);
  if (!name) name = "";
  // The code's name is spliced into the format itself; '%' in it is doubled
  // so that it can never act as a conversion.
  std::string escaped;
  for (const char* p = name; *p; ++p) {
    escaped += *p;
    if (*p == '%') escaped += '%';
  }
  char line[1200];
  const char* fmt = format;
  if (std::strlen(format) + escaped.size() < 1187) {
    std::snprintf(line, sizeof line, "%s%s (%s)", "PKCS#15: ", format, escaped.c_str());
    fmt = line;
  }
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  logWriteArgPtr("PKCS15", 0, fmt, args);
#pragma GCC diagnostic pop
  va_end(args);
}
