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
#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "pkcs11karven.h"

class SCFileHeader;
class SCFileHeaderList;
class SCPkcs15Card;
class SCPkcs15App;
class SCPkcs15ObjectAttributeList;
class SCCard;
class ASNPkcs15Path;
class ASNPkcs15PinAttributes;
class ASNPkcs15CommonAuthObjectAttributes;
class ASNnull;
template <class ClassAttributes, class SubClassAttributes, class TypeAttributes>
class ASNPkcs15Object;
typedef ASNPkcs15Object<ASNPkcs15CommonAuthObjectAttributes, ASNnull, ASNPkcs15PinAttributes> SCPkcs15AuthObject;

// The manufacturer text of the maker's tokens.
extern const char* const labelNovariTrelkString;

// An application name from a 32-byte space-padded label (at least 33 bytes
// of room in destination).
void buildAppName(char* destination, const unsigned char* label);
bool CompareAsnPkcs15Paths(const ASNPkcs15Path& a, const ASNPkcs15Path& b, bool withIndexAndLength);
// Paths of two PIN attribute records: a missing path and 3F 00 count as unset.
bool ComparePinPaths(const ASNPkcs15PinAttributes& a, const ASNPkcs15PinAttributes& b);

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

class CfgSection;
class CfgSectionList;
struct SCSecurityObjectInfo;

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

  // ---- card contents ----
  // Brings the record's card and its PKCS#15 applications up to date;
  // appIndex -1 for the card as a whole. The result is also stored in the
  // record's entries.
  long RefreshReaderInfo(SCReaderInfo* info, int appIndex, bool force);
  // Makes the next refresh on this thread check the card again, also within
  // the same PKCS#11 call (after work that changed the card's state), and
  // the next refresh on any thread read the card's state anew.
  static void ForgetCallRefresh();
  // Only the memo of this call: the next refresh asks the reader again.
  static void ForgetCallMemo();
  // Notes a refresh that found the card unchanged and the application ready.
  static void rememberCallRefresh(SCReaderInfo* info, int appIndex);
  // The card's physical serial number: its length, or a negative code.
  long GetPhysicalCardSerialNumber(SCReaderInfo* info, unsigned char* buffer, unsigned size, bool refresh);

  // ---- master card, life cycle and personalisation agent ----
  static const unsigned char karvenMasterMFDirName[13];
  static const unsigned karvenMasterMFDirNameLength;
  static const unsigned char karvenMFDirName[6];
  static const unsigned karvenMFDirNameLength;
  static const char* const karvenName;

  long ReadMasterFileHeader(SCReaderInfo* info, bool force);
  static long IsMasterCardFileHeader(const SCFileHeader* header);
  static long IsKarvenFileHeader(const SCFileHeader* header);
  // Points the first security environment that verifies the PIN `pinRef`
  // (walked from the end when bit 7 of `pinRef` is set) at the PIN
  // `newValue`, and gives it the application identifier `aid` when one is given.
  static void UpdateSseForPinRef_IAS(SCFileHeaderList& headers, unsigned char newValue, unsigned char pinRef,
                                     const unsigned char* aid, unsigned aidLength);
  long IsMasterCardPresent(SCReaderInfo* info);
  long GetCardLifeCycleState(SCReaderInfo* info, int* cardType);
  // Answers 0 whatever the card did (its life-cycle state tells); the
  // card's own answer to the activation in `*cardResult` when given.
  long ActivateCard(SCReaderInfo* info, bool secureCardManager, long* cardResult = nullptr);
  long AuthenticatePersonalizationAgent(SCReaderInfo* info, int appIndex, const unsigned char* key, unsigned length,
                                        bool refresh);
  static long IsPersonalizationAgentAuthenticated(SCReaderInfo* info);
  static long GetPersonalizationAgentAuthKey(SCReaderInfo* info, unsigned char* buffer, unsigned size);
  static long ForgetPersonalizationAgentAuthentication(SCReaderInfo* info);
  // The agent's logout: its session ended on the card as well (the card
  // reset where it offers no other way), then forgotten here.
  static long EndPersonalizationAgentSession(SCReaderInfo* info);
  static long GetPersonalizationAgentKeyDiversificationData(SCReaderInfo* info, unsigned char* buffer, unsigned size,
                                                            int* type);
  static long IsKarvenToken(const SCCardAppInfo* appInfo, bool* isKarven);
  long IsKarvenToken(SCReaderInfo* info, int appIndex, bool* isKarven, bool refresh);
  static bool IsAppNameUsed(SCPkcs15Card* card, const char* name, const SCPkcs15App* exceptApp);
  // The security officer's PIN reference (1 to 7, or the card type's
  // default), or -1.
  int FindSoPinReference(SCReaderInfo* info, bool refresh);
  static int FindSoPinReferenceInMFHeader(const SCFileHeader* header);
  // The maker's own applications: a profile identifier of the maker's
  // profile arc in the application's directory record.
  static bool IsNovariApp(const SCPkcs15App* app);

  // ---- the qualified-signature part: key, certificate and PIN ----
  // Recognisers over the objects of one application; they keep no state and
  // never report card errors (an unreadable object is not qualified).
  static bool IsQualifiedPin(SCPkcs15App* pApp, void* hPin);
  // 0 with the PIN, SC_E_PKCS15_PIN_NOT_FOUND with null, SC_E_NO_MEMORY
  // when the search criteria cannot be built.
  static long FindPinForQualifiedPrivateKey(SCPkcs15App* pApp, SCPkcs15AuthObject** ppAuthInfo);
  static bool IsQualifiedPrivateKey(SCPkcs15App* pApp, void* hPrvKey);
  static bool IsQualifiedCertificate(SCPkcs15App* pApp, void* hCert);
  // 1 the qualified private key, 2 the qualified certificate, else 0.
  static int IsQualifiedObject(SCPkcs15App* pApp, void* hObject);
  static bool IsQualifiedRootPublicKey(SCPkcs15App* pApp, void* hObject);
  // dst pinFlags = (src AND mask) OR (dst AND NOT mask).
  static bool CopyPinFlags(ASNPkcs15PinAttributes* dst, const ASNPkcs15PinAttributes* src, unsigned long mask);

  // ---- the qualified certificate file and the qualified-part characteristics ----
  // The token-facing operations answer kQualifiedNotHandled when the object
  // is not part of the qualified part; the caller then does the ordinary
  // PKCS#15 operation itself. Any other answer is the call's final result.
  static constexpr CK_RV kQualifiedNotHandled = 8;
  // 1 when the user certificate file holds data, 0 when blank, empty or
  // absent, a negative SC error otherwise.
  static long IsQualifiedCertificateInitialized(SCCard* pCard);
  // The access word of the certificate file, or a negative SC error.
  static long AnalyzeQualifiedCertificateFileAccessConditions(SCPkcs15App* pApp);
  CK_RV WriteQualifiedCertificate(SCPkcs15App* pApp, SCPkcs15ObjectAttributeList* attrList, void** phNewCert,
                                  long accessWord);
  CK_RV CreateQualifiedCertificateIfNeeded(SCPkcs15App* pApp, SCPkcs15ObjectAttributeList* attrList,
                                           void** phNewCert);
  CK_RV DestroyQualifiedObject(SCPkcs15App* pApp, void* hObject);
  CK_RV UpdateQualifiedObject(SCPkcs15App* pApp, void* hObject, SCPkcs15ObjectAttributeList* attrList);
  // CKF_KARVEN_QUAL_* flags of the card's qualified part.
  static CK_RV GetQualifiedPartCharacteristics(SCPkcs15App* pApp, CK_ULONG* flags, bool full);
  static CK_RV GetQualifiedPartCharacteristics_SetCOS441(SCPkcs15App* pApp, CK_ULONG* flags, bool full);
  static CK_RV GetQualifiedPartCharacteristics_CosmopolIC(SCPkcs15App* pApp, CK_ULONG* flags, bool full);

  // ---- token-initialisation templates, random PINs, output PIN file ----
  static const char* GetOptionStringValue(const CfgSection* section, const char* name, const char* defaultValue);
  static const char* GetOptionStringValue(const CfgSectionList* list, const char* name, const char* sectionName,
                                          const char* defaultValue);
  static bool GetOptionBoolValue(const CfgSection* section, const char* name, bool defaultValue);
  static bool GetOptionBoolValue(const CfgSectionList* list, const char* name, const char* sectionName,
                                 bool defaultValue);
  static long GetOptionLongValue(const CfgSection* section, const char* name, long defaultValue);
  static long GetOptionLongValue(const CfgSectionList* list, const char* name, const char* sectionName,
                                 long defaultValue);
  static bool SetOptionStringValue(CfgSection* section, const char* name, const char* value);
  static bool SetOptionStringValue(CfgSectionList* list, const char* name, const char* sectionName, const char* value);
  static bool SetOptionBoolValue(CfgSection* section, const char* name, bool value);
  static bool SetOptionBoolValue(CfgSectionList* list, const char* name, const char* sectionName, bool value);
  static bool SetOptionLongValue(CfgSection* section, const char* name, long value);
  static bool SetOptionLongValue(CfgSectionList* list, const char* name, const char* sectionName, long value);
  static std::string GetTokenLabelFromCfgSections(const CfgSectionList* list, int index, const char* fallback);
  static bool IsTokenLabelUsedInCfgSections(const char* label, const CfgSectionList* list, int index,
                                            const char* fallback, bool onlyEarlier, bool ignoreCase);
  static bool IsEnvVarPresent(const char* name, const char* text, bool ignoreCase);
  static const char* ExpandConfigVariables(const char* text, const CfgSectionList* list, std::string& out, int index);
  static CK_RV GenerateRandomPin(SCReaderInfo* info, unsigned char* buffer, unsigned long* length,
                                 unsigned long count, const char* chars);
  static void SetErrorDescriptionInConfigAllAppsOnCard(SCReaderInfo* info, const char* message, const char* value,
                                                       int tokenIndex, const char* tokenLabel);
  static CK_RV CheckParametrizedTokenParams(SCReaderInfo* info, CfgSectionList* list, bool checkOutputFiles);
  static CK_RV WriteParametrizedTokenParams(SCReaderInfo* info, int tokenIndex, CfgSectionList* list,
                                            const char* path);
  static CK_RV WriteParametrizedTokenGlobalSoPinIfNeeded(SCReaderInfo* info, CfgSectionList* list, const char* path);

  // ---- standard tokens, reinitialisation, deletion, termination, template tokens ----
  // A negative PIN length means a zero-terminated text; every PIN handed in
  // is copied, and the copy is wiped on every exit.
  CK_RV AddStandardToken(SCReaderInfo* info, const char* label, const char* soPin, int soPinLength);
  CK_RV ReinitToken(SCReaderInfo* info, int tokenIndex, const char* label, const char* soPin, int soPinLength);
  // ClassIC cards: the default profile again, its SO and user PIN objects
  // taking over the attributes of the old global PIN objects of the same kind on the same path.
  CK_RV ReinitStandardToken(SCReaderInfo* info, int tokenIndex, const char* label, const char* soPin,
                            int soPinLength);
  // tokenIndex -1: every application of the card; soPin may be null.
  CK_RV DeleteToken(SCReaderInfo* info, int tokenIndex, const char* soPin, int soPinLength);
  // Card-level initialisation is not performed by this module.
  CK_RV InitCard(SCReaderInfo* info, CfgSectionList* list, const SCSecurityObjectInfo* security, const char* label,
                 int labelLength);
  // pin null: only whether termination is possible.
  CK_RV TerminateCardUsage(SCReaderInfo* info, int tokenIndex, const char* pin);
  // One token of a template; the template checks must have passed before.
  CK_RV AddParametrizedToken(SCReaderInfo* info, int tokenIndex, CfgSectionList* list, const char* soPin,
                             int soPinLength);

private:
  SCardManager() = default;
  void setFlag(std::uint32_t bit, bool on) { m_pkcs15Flags = on ? (m_pkcs15Flags | bit) : (m_pkcs15Flags & ~bit); }
  void applyBackEndLogging() const;
  unsigned connectMode() const;
  long setupSecureMessaging(SCReaderInfo* info, int appIndex, SCPkcs15App* app, long result);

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
