// The card manager: the process-wide settings of the card layer that the
// module configuration hands over (reader libraries and subsystems, PKCS#15
// and secure-messaging flags, allowed readers, per-reader options), the
// records of the readers it tracks, and the mapping of card-layer result
// codes to CK_RV.
#ifndef PKCS11IMPL_SCARDMGR_H
#define PKCS11IMPL_SCARDMGR_H

#include <cstdint>
#include <memory>
#include <string>

#include "PtrList.h"
#include "cardrecord.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "pkcs11karven.h"

// The card manager's own result codes.
constexpr long SC_E_PKCS15_NO_APPLICATION = sc_detail::code(0xE000000000021388ULL);
constexpr long SC_E_PKCS15_NEED_CREATE_THREADS = sc_detail::code(0xE000000000021389ULL);
constexpr long SC_E_PKCS15_CANT_LOCK = sc_detail::code(0xE00000000002138AULL);
constexpr long SC_E_PKCS15_BAD_READER_SUBSYSTEM = sc_detail::code(0xE00000000002138BULL);
constexpr long SC_E_PKCS15_CARD_NOT_INITIALIZED = sc_detail::code(0xE00000000002138CULL);
constexpr long SC_E_PKCS15_IGNORE_READER = sc_detail::code(0xE00000000002138DULL);
constexpr long SC_E_PKCS15_BAD_CONFIG = sc_detail::code(0xE00000000002138EULL);
constexpr long SC_E_PKCS15_CARD_NOT_ACTIVATED = sc_detail::code(0xE00000000002138FULL);
constexpr long SC_E_PKCS15_GENERAL_WARNING = sc_detail::code(0xA000000000021388ULL);

struct SCardManagerError {
  long code;
  const char* name;
  const char* text;
};
extern const SCardManagerError scardmgr_errormap[9];

// Per-reader options of one reader-name pattern. Lengths of 0 leave the
// reader's own defaults in place.
struct SCReaderConfig {
  std::string pattern;
  bool ignoreCase = false;
  std::uint32_t flags = 0;  // reader parameter flags (SCReader::PF_*)
  std::uint16_t maxT0Send = 0;
  std::uint16_t maxT0Recv = 0;
  std::uint16_t maxT1Send = 0;
  std::uint16_t maxT1Recv = 0;
  std::uint32_t apduWaitTime = 0;
  std::uint32_t flags2 = 0;  // 0x1: reader disabled

  // Copies the configured parameters into a reader's parameter record.
  void ApplyTo(SCReader::Params& params) const;
};

class SCardManager {
public:
  // PKCS#15 configuration flags.
  static constexpr std::uint32_t CF_FORCE_CONNECT_SHARED = 0x1;
  static constexpr std::uint32_t CF_FORCE_CONNECT_EXCLUSIVE = 0x2;
  static constexpr std::uint32_t CF_RECOGNIZE_OTHER_CARDS = 0x8;
  static constexpr std::uint32_t CF_CONNECT_UNKNOWN_CARDS = 0x10;
  static constexpr std::uint32_t CF_RETURN_SUBSYSTEM_ERRORS = 0x40;
  static constexpr std::uint32_t CF_PKCS15_INIT_LOGGING = 0x200;
  static constexpr std::uint32_t CF_PKCS15_LOGGING = 0x400;
  static constexpr std::uint32_t CF_SM_SETUP_LOGGING = 0x800;
  static constexpr std::uint32_t CF_SEND_CMD_LOGGING = 0x1000;
  static constexpr std::uint32_t CF_SM_CMD_LOGGING = 0x2000;
  static constexpr std::uint32_t CF_TRANSITION_LOGGING = 0x4000;
  static constexpr std::uint32_t CF_TRANSACTION_LOGGING = 0x8000;
  static constexpr std::uint32_t CF_PCSC_LOGGING = 0x10000;
  static constexpr std::uint32_t CF_NOLBEX_LOGGING = 0x20000;
  static constexpr std::uint32_t CF_SKIP_CARDMANAGER_SECURING = 0x100000;
  static constexpr std::uint32_t CF_READER_CHANGE_TRACKING = 0x08000000;
  static constexpr std::uint32_t CF_PROFILE_LIST_FLAG = 0x10000000;
  static constexpr std::uint32_t CF_USE_GLOBAL_CACHE = 0x20000000;

  static SCardManager& GetInstance();
  ~SCardManager();

  // ---- life cycle of the reader back ends ----
  long Initialize();
  long InitReaderSubsystems();
  void ReleaseReaderSubsystems();
  long Release();
  bool IsInitialized() const { return m_bInitialized; }

  // ---- strings ----
  const char* GetInitProfileName() const { return m_hasInitProfile ? m_initProfile.c_str() : nullptr; }
  bool SetInitProfileName(const char* name);
  bool SetPcscLibraryPath(const char* path);
  bool SetNolbexLibraryPath(const char* path);
  bool SetEnabledReaderSubsystems(const char* text);
  const char* GetPcscLibraryPath() const { return m_pcsc.empty() ? nullptr : m_pcsc.c_str(); }
  const char* GetNolbexLibraryPath() const { return m_nolbex.empty() ? nullptr : m_nolbex.c_str(); }
  const char* GetEnabledReaderSubsystems() const { return m_subsystems.empty() ? nullptr : m_subsystems.c_str(); }
  static bool AllocString(char** dst, const char* src);
  // Secure-messaging key-set file (null: the default sets); read when the
  // reader back ends start.
  bool SetSmKeySetFile(const char* path);
  const char* GetSmKeySetFile() const { return m_smKeySetFile.empty() ? nullptr : m_smKeySetFile.c_str(); }

  // ---- PKCS#15 configuration flags ----
  void SetAllPkcs15ConfigFlags(unsigned flags);
  unsigned GetPkcs15ConfigFlags() const { return m_pkcs15Flags; }
  bool GetConfigFlag(std::uint32_t bit) const { return (m_pkcs15Flags & bit) != 0; }
  void SetForceConnectShared(bool on) { setFlag(CF_FORCE_CONNECT_SHARED, on); }
  void SetForceConnectExclusive(bool on) { setFlag(CF_FORCE_CONNECT_EXCLUSIVE, on); }
  void SetRecognizeOtherCards(bool on) { setFlag(CF_RECOGNIZE_OTHER_CARDS, on); }
  void SetReturnErrorOnReaderSubsystemInitError(bool on) { setFlag(CF_RETURN_SUBSYSTEM_ERRORS, on); }
  void SetEnablePkcs15InitLogging(bool on) { setFlag(CF_PKCS15_INIT_LOGGING, on); }
  void SetEnablePkcs15Logging(bool on) { setFlag(CF_PKCS15_LOGGING, on); }
  void SetEnableSmSetupLogging(bool on) { setFlag(CF_SM_SETUP_LOGGING, on); }
  void SetEnableSendCmdLogging(bool on) { setFlag(CF_SEND_CMD_LOGGING, on); }
  void SetEnableSecureMessagingCmdLogging(bool on) { setFlag(CF_SM_CMD_LOGGING, on); }
  void SetEnableCardTransitionLogging(bool on) { setFlag(CF_TRANSITION_LOGGING, on); }
  void SetEnableCardTransactionsLogging(bool on) { setFlag(CF_TRANSACTION_LOGGING, on); }
  void SetSkipCardmanagerSecuring(bool on) { setFlag(CF_SKIP_CARDMANAGER_SECURING, on); }
  void SetEnableReaderChangeTracking(bool on) { setFlag(CF_READER_CHANGE_TRACKING, on); }
  void SetUseGlobalCache(bool on) { setFlag(CF_USE_GLOBAL_CACHE, on); }
  void SetEnablePCSCLogging(bool on);
  void SetEnableNolbexLogging(bool on);
  void SetUseNovariHints(bool) {}

  // ---- secure-messaging configuration word ----
  void SetSmConfigFlags(unsigned value, unsigned mask);
  unsigned GetSmConfigFlags(unsigned mask = 0) const { return m_smFlags & (mask ? mask : ~0u); }
  void SetSmConfigReference(std::uint8_t ref);
  std::uint8_t GetSmConfigReference() const;
  bool IsSmConfigReferenceValid() const { return (m_smFlags & 0x01000000u) != 0; }
  void SetSmConfigReadFlags(unsigned value, unsigned mask);
  unsigned GetSmConfigReadFlags(unsigned mask = 0) const;
  void SetSmConfigCreateFlags(unsigned value, unsigned mask);
  unsigned GetSmConfigCreateFlags(unsigned mask = 0) const;
  long SetAppSmFlags(void*, unsigned, unsigned) { return 0; }

  // ---- readers admitted and their options ----
  TextStringList& GetAllowedReaderList() { return *m_allowed; }
  void ClearAllowedReaderList() { m_allowed.reset(new TextStringList()); }
  // Whether a reader is admitted by the allowed list and its option set
  // (the first step of CheckSetupAndInitReader, without the reader object).
  bool IsReaderAllowed(const char* name) const;

  void CleanReaderOptions();
  SCReaderConfig* FindReaderOptions(const char* pattern) const;
  SCReaderConfig* AddReaderOptions(const char* pattern, bool ignoreCase);
  bool DeleteReaderOptions(const char* pattern);
  // The record whose pattern matches the reader best, or null.
  const SCReaderConfig* MatchReaderOptions(const char* readerName) const;
  int GetReaderOptionsCount() const { return m_readerOptions.GetCount(); }

  long CheckSetupAndInitReader(SCReader* reader);
  long InitReader(SCReader* reader);
  void SetupDefaultReaderWorkarounds(SCReader*) {}

  // ---- reader records and card state ----
  long RefreshReaderList();
  long CheckCardStateAndReconnectIfNeeded(SCReaderInfo* info);
  SCReaderInfoList& GetReaders() { return m_readers; }
  SCReaderInfo* FindReaderInfoByName(const char* name) { return m_readers.FindReaderInfoByName(name); }
  SCReaderInfo* GetReaderInfoByIndex(int i) { return m_readers.FindReaderInfoByIndex(i); }
  SCReaderInfo* FindReaderInfoByCard(const SCReaderCardLink* card) { return m_readers.FindReaderInfoByCard(card); }
  SCReaderInfo* FindReaderInfoByPkcs15App(const SCPkcs15App* app, int* appIndex)
  {
    return m_readers.FindReaderInfoByPkcs15App(app, appIndex);
  }

  // ---- result codes ----
  static const char* GetSymbolicErrorCode(long code, char* buffer, unsigned size);
  static const char* GetErrorDescription(long code, char* buffer, unsigned size);
  static CK_RV MapToPkcs11Error(long code, bool tokenAbsentAsNotPresent);
  void LogEntry(long code, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
  SCardManager() = default;
  void setFlag(std::uint32_t bit, bool on) { m_pkcs15Flags = on ? (m_pkcs15Flags | bit) : (m_pkcs15Flags & ~bit); }
  void applyBackEndLogging() const;
  unsigned connectMode() const;

  bool m_hasInitProfile = false;
  std::string m_initProfile;
  std::string m_pcsc;
  std::string m_nolbex;
  std::string m_subsystems;
  std::string m_smKeySetFile;
  unsigned m_pkcs15Flags = CF_PROFILE_LIST_FLAG;
  unsigned m_smFlags = 0;
  bool m_bInitialized = false;
  std::unique_ptr<TextStringList> m_allowed{new TextStringList()};
  TypedPointerList<SCReaderConfig> m_readerOptions{true};
  SCReaderInfoList m_readers;
};

#endif
