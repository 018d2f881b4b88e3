// CPkcs11App: the one object of the module that answers every PKCS#11 call.
// It owns the card slot manager, the cloud manager, the open sessions, the
// slot-id table, the counters of slot ids and session and object handles,
// the global lock and the options the module configuration sets.
#ifndef PKCS11IMPL_APP_H
#define PKCS11IMPL_APP_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "PtrList.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "src/pkcs11/pkcs11impl/front/logger.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"
#include "src/pkcs11/pkcs11impl/front/session.h"
#include "src/pkcs11/pkcs11impl/front/slot.h"

class DistinguishedName;

class CPkcs11App {
public:
  // Makes the slot manager that Initialize installs.
  using SlotManagerFactory = CPkcs11SlotManager* (*)();

  explicit CPkcs11App(SlotManagerFactory factory);
  virtual ~CPkcs11App();
  CPkcs11App(const CPkcs11App&) = delete;
  CPkcs11App& operator=(const CPkcs11App&) = delete;

  // The process's object, with the card slot manager.
  static CPkcs11App* getInstance();

  CK_RV Initialize(void* pInitArgs);
  CK_RV Finalize(void* pReserved);
  // Initialised in this process (a child after fork is not).
  bool IsApiInit() const;
  // Initialised by the parent of this process, never here.
  bool IsForkedChild() const;
  void Cleanup();

  // ---- options ----------------------------------------------------------------
  bool SetHotplugType(int type);
  int GetHotplugType() const { return m_HotplugType; }
  void SetVirtualSlotPerPhysicalCount(int count);
  int GetVirtualSlotPerPhysicalCount() const { return m_VirtualSlotsPerPhysical; }
  bool SetGenerateCertLabelsBehaviour(int behaviour);
  int GetGenerateCertLabelsBehaviour() const { return m_GenerateCertLabels; }
  bool SetInitTokenConfigFilename(const char* name);
  const char* GetInitTokenConfigFilename() const { return m_InitTokenConfigFile.c_str(); }
  bool SetInitProfileName(const char* name);
  const char* GetInitProfileName() const;
  void SetCloudConfigurationPath(const char* path);
  const std::string& GetCloudConfigurationPath() const { return m_CloudConfigPath; }

  const char* GetInitializeCardLastErrorDescription() const { return m_pszInitCardLastError; }
  void SetInitializeCardLastErrorDescription(const char* text);

  // ---- information, slots and tokens ---------------------------------------------
  CK_RV GetInfo(CK_INFO* pInfo);
  CK_RV GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* pSlotList, CK_ULONG* pulCount);
  CK_RV GetSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO* pInfo);
  CK_RV GetTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO* pInfo);
  CK_RV GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE* pList, CK_ULONG* pulCount);
  CK_RV GetMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* pInfo);
  CK_RV InitToken(CK_SLOT_ID slotId, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen, CK_UTF8CHAR* pLabel);
  void UpdateSlotIdTable();

  // ---- sessions ---------------------------------------------------------------------
  CK_RV OpenSession(CK_SLOT_ID slotId, CK_FLAGS flags, void* pApplication, CK_NOTIFY notify, CK_SESSION_HANDLE* ph);
  CK_RV CloseSession(CK_SESSION_HANDLE h);
  CK_RV CloseAllSessions(CK_SLOT_ID slotId);
  // A cloud slot's service session is closed with `handover`'s lock let go
  // (none: kept).
  CK_RV CloseAllSessions_unlocked(CK_SLOT_ID slotId, const novaricloud::LoginLockHandover* handover = nullptr);
  CK_RV GetSessionInfo(CK_SESSION_HANDLE h, CK_SESSION_INFO* pInfo);
  CK_SESSION_HANDLE GetNextFreeSessionHandleAndUpdate();
  bool ExistSession(CK_SLOT_ID slot, CK_STATE state) const;
  bool ExistRoSession(CK_SLOT_ID slot) const;
  bool ExistRwSession(CK_SLOT_ID slot) const;
  bool ExistAnySession(CK_SLOT_ID slot) const;
  bool ExistSessionOfUser(CK_SLOT_ID slot, CK_USER_TYPE user) const;
  void SetSessionsState(CK_SLOT_ID slot, CK_STATE state);

  // ---- login and PINs ------------------------------------------------------------------
  CK_RV Login(CK_SESSION_HANDLE h, CK_USER_TYPE userType, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen);
  CK_RV Logout(CK_SESSION_HANDLE h);
  CK_RV InitPIN(CK_SESSION_HANDLE h, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen);
  CK_RV SetPIN(CK_SESSION_HANDLE h, CK_UTF8CHAR* pOld, CK_ULONG ulOldLen, CK_UTF8CHAR* pNew, CK_ULONG ulNewLen);
  void SetSessionsUserLoginStatus(CK_SLOT_ID slot, CK_USER_TYPE user);

  // ---- objects and search ----------------------------------------------------------------
  CK_RV CreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE* phObject);
  // Not offered: the session, the object and the login a private copy needs
  // are checked first.
  CK_RV CopyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                   CK_OBJECT_HANDLE* phNewObject);
  CK_RV SetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  CK_RV DestroyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject);
  CK_RV GetObjectSize(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ULONG* pulSize);
  CK_RV GetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  CK_RV GetAttributeValue_unlocked(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                   CK_ULONG ulCount);
  CK_RV GetTextSubjectAttribute(CPkcs11Session* owner, CPkcs11Token* token, CK_OBJECT_HANDLE hObject,
                                CK_ATTRIBUTE* attr, bool commonNameOnly);
  // The text of a subject name: its first common name, or the whole name
  // (at most 255 characters). The caller frees *text with delete[].
  static bool GetTextFromDn(const DistinguishedName& name, char** text, bool commonName);
  CK_RV FindObjectsInit(CK_SESSION_HANDLE h, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  CK_RV FindObjects(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE* phObject, CK_ULONG ulMax, CK_ULONG* pulCount);
  CK_RV FindObjectsFinal(CK_SESSION_HANDLE h);

  // ---- random numbers, signing, decryption, key pairs ----------------------------------------
  CK_RV SeedRandom(CK_SESSION_HANDLE h, CK_BYTE* pSeed, CK_ULONG ulSeedLen);
  CK_RV GenerateRandom(CK_SESSION_HANDLE h, CK_BYTE* pRandom, CK_ULONG ulLen);
  CK_RV SignInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey);
  CK_RV Sign(CK_SESSION_HANDLE h, CK_BYTE* pData, CK_ULONG ulDataLen, CK_BYTE* pSignature, CK_ULONG* pulSignatureLen);
  // Verification with an RSA public-key object of a token (CKM_RSA_PKCS and
  // CKM_RSA_X_509), computed here from the key's modulus and exponent.
  CK_RV VerifyInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey);
  CK_RV Verify(CK_SESSION_HANDLE h, CK_BYTE* pData, CK_ULONG ulDataLen, CK_BYTE* pSignature, CK_ULONG ulSignatureLen);
  // A failed part of a multi-part signature or decryption ends the session's
  // operation of that kind (CPkcs11OperationState::OperationType), so that
  // the next initialisation succeeds.
  void EndOperation(CK_SESSION_HANDLE h, int operation);
  CK_RV DecryptInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey);
  CK_RV Decrypt(CK_SESSION_HANDLE h, CK_BYTE* pEncrypted, CK_ULONG ulLen, CK_BYTE* pData, CK_ULONG* pulDataLen);
  // Not offered: the session and the login a private key needs are checked first.
  CK_RV GenerateKey(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                    CK_OBJECT_HANDLE* phKey);
  CK_RV GenerateKeyPair(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_ATTRIBUTE* pPublicTemplate,
                        CK_ULONG ulPublicCount, CK_ATTRIBUTE* pPrivateTemplate, CK_ULONG ulPrivateCount,
                        CK_OBJECT_HANDLE* phPublicKey, CK_OBJECT_HANDLE* phPrivateKey);

  // ---- vendor PIN and token-data operations, card initialisation ---------------------------
  CK_RV KARVEN_PKCS11_GetPinList(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE* pPinList, CK_ULONG* pulCount);
  CK_RV KARVEN_PKCS11_GetPinInfo(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_KARVEN_PIN_INFO* pPinInfo);
  CK_RV KARVEN_PKCS11_GetPinStatus(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_ULONG* pPinStatus);
  CK_RV KARVEN_PKCS11_InitPin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pProtectingPin,
                              CK_ULONG ulProtectingPinLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen,
                              CK_UTF8CHAR* pPuk, CK_ULONG ulPukLen);
  CK_RV KARVEN_PKCS11_ChangePin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pOldPin, CK_ULONG ulOldPinLen,
                                CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen);
  CK_RV KARVEN_PKCS11_UnblockPin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pPuk, CK_ULONG ulPukLen,
                                 CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen);
  CK_RV KARVEN_PKCS11_GetTokenData(CK_SESSION_HANDLE h, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData,
                                   CK_ULONG* pulDataLen);
  CK_RV KARVEN_PKCS11_SetTokenData(CK_SESSION_HANDLE h, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData, CK_ULONG ulDataLen);
  CK_RV InitCard(CK_UTF8CHAR* readerName, CK_UTF8CHAR* soPin, CK_ULONG soPinLen, const char* params);

  // ---- vendor calls of the cloud tokens (defined, not exported) ----------------------------
  CK_RV KARVEN_PKCS_CLOUD_SetTolvoParams(const char* devId, CK_ULONG devIdLength, const unsigned char* certificate,
                                         CK_ULONG certificateLength);
  CK_RV KARVEN_PKCS_CLOUD_SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user,
                                         CK_ULONG userLength, const char* password, CK_ULONG passwordLength);
  int KARVEN_PKCS_CLOUD_GetLastError();
  static const char* GetPkcs11ErrorString(CK_RV rv);

  // ---- object handles -------------------------------------------------------------
  void UpdateLastUsedObjectHandle();
  CK_OBJECT_HANDLE GetNextFreeObjectHandleAndUpdate();
  // A handle above every one given so far, for a cloud object: free without
  // asking the card tokens, which a call on a cloud slot does not reach.
  CK_OBJECT_HANDLE NewHandleAboveAll();
  CK_OBJECT_HANDLE GetNextFreeObjectHandle() const;
  CK_OBJECT_HANDLE FindNextFreeObjectHandle(CK_OBJECT_HANDLE from) const;
  void GetNextFreeObjectHandles(CK_OBJECT_HANDLE* out, CK_ULONG n) const;
  void GetNextTwoFreeObjectHandles(CK_OBJECT_HANDLE* a, CK_OBJECT_HANDLE* b) const;
  bool UpdateLastUsedTwoObjectHandles(CK_OBJECT_HANDLE a, CK_OBJECT_HANDLE b);
  bool UpdateLastUsedObjectHandleTo(CK_OBJECT_HANDLE h);
  bool UpdateLastUsedObjectHandles(const CK_OBJECT_HANDLE* list, CK_ULONG n);
  bool IsObjectHandleFree(CK_OBJECT_HANDLE h) const;
  bool IsObjectHandleInUse(CK_OBJECT_HANDLE h) const;
  CK_RV IsValidObjectHandle(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CPkcs11Session** owner);
  bool IsValidSessionObjectHandle(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) const;
  CPkcs11Session* FindSessionOfObject(CK_OBJECT_HANDLE h) const;
  CPkcs11Token* FindTokenOfObject(CK_OBJECT_HANDLE h) const;

  // ---- look-ups (callers hold the lock) ---------------------------------------------
  CPkcs11Session* FindSession(CK_SESSION_HANDLE h, __ListPosition** out = nullptr) const;
  CPkcs11Token* FindTokenBySlotId(CK_SLOT_ID id) const;
  CPkcs11Slot* FindSlot(CK_SLOT_ID id) const;
  CK_ULONG GetSlotCount() const;
  CPkcs11Slot* GetSlotByIndex(int index) const;
  CPkcs11Token* GetTokenBySlotIndex(int index) const;
  CPkcs11Slot* FindSlotBySessionId(CK_SESSION_HANDLE h) const;
  // The answer of a card operation of the slot's token: a card that went
  // away (or came back another card) while the operation failed answers as
  // removed, CKR_TOKEN_NOT_PRESENT to a call that names the slot
  // (`namesSlot`), else CKR_DEVICE_REMOVED; a removed card closes the slot's
  // sessions.
  CK_RV CleanupIfNeeded(CK_RV rv, CK_SLOT_ID slot, bool namesSlot = false);
  CK_RV CleanupIfNeeded_Session(CK_RV rv, CK_SESSION_HANDLE h);
  CK_ULONG AcquireUnusedSlotId() { return m_ulNextSlotId++; }
  bool IsCloudSlot(CK_SLOT_ID id) const { return id >= m_CloudManager.firstCloudSlotId(); }

  Pkcs11Logger& GetLogger() { return m_Logger; }
  Pkcs11Lock& GetLock() { return m_Lock; }
  CPkcs11SlotManager* GetSlotManager() const { return m_pSlotManager; }
  novaricloud::CPkcs11ColudManager& GetCloudManager() { return m_CloudManager; }
  int GetSessionCount() const { return m_Sessions.GetCount(); }
  CK_ULONG GetSlotIdCount() const { return m_ulSlotIdCount; }

  bool m_bHideUnsupportedSlots = false;

private:
  // What a call may reach of the card layer, which is not made for threads:
  // the card of a session's slot, of a named slot, every card, or none.
  enum class Reach { None, Session, Slot, All };

  // The locks of one call. A call that may reach a card takes the card lock
  // before the module's lock and never waits for it while it holds the
  // module's; so the module's lock can be let go while a card works, and
  // calls that need no card go on meanwhile.
  class CallLock {
  public:
    CallLock(CPkcs11App& app, Reach reach, CK_ULONG id = 0);
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

    bool HoldsCards() const { return m_cards; }
    // The module's lock goes while the card lock stays, and comes back.
    void LetModuleGo();
    CK_RV TakeModuleAgain();

    CK_RV rv = CKR_OK;

  private:
    CPkcs11App& m_app;
    bool m_module = false;
    bool m_cards = false;
    bool m_scope = false;
  };

  // Counts a call that may let the module's lock go while the remote-signing
  // service works (C_Login, C_Sign, C_Logout) for its whole call, locks
  // included: C_Finalize keeps the locks until every such call has left.
  class ServicePass {
  public:
    explicit ServicePass(CPkcs11App& app);
    ~ServicePass();
    ServicePass(const ServicePass&) = delete;
    ServicePass& operator=(const ServicePass&) = delete;

  private:
    CPkcs11App& m_app;
  };
  // Waits, holding no lock, until no such call is inside the module.
  void WaitForServiceCalls();

  // Under the module's lock: whether a call of this reach needs the card lock.
  bool ReachesCard(Reach reach, CK_ULONG id) const;
  // Reads a template from a session object (`owner`) or from a card object
  // (`token`, whose presence answer is `card`); a certificate without label
  // gets one from its subject when `labels` (the option) asks. Touches no
  // state of the module, so a card object is read with the card lock alone.
  CK_RV ReadObjectAttributes(CPkcs11Session* owner, CPkcs11Token* token, CK_RV card, CK_OBJECT_HANDLE hObject,
                             CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, int labels);
  // What a card leaves unsaid of a private key, completed in a template the
  // card has answered (`rv`, the answer): a key without access flags stays
  // on the card (CKA_SENSITIVE true, CKA_EXTRACTABLE false), and an EC key
  // whose domain the card does not name gets the named curve of the public
  // key or certificate of the same CKA_ID. `room` holds the lengths the
  // caller gave. May give handles: under the module's lock.
  CK_RV CompleteCardPrivateKey(CPkcs11Token* token, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                               CK_ULONG ulCount, const std::vector<CK_ULONG>& room, CK_RV rv);
  // The EC domain (DER) of the public key or certificate with the CKA_ID of
  // the card's private key; empty when neither names one.
  std::vector<unsigned char> CardKeyDomain(CPkcs11Token* token, CK_OBJECT_HANDLE hPrivate);
  // The length of an ECDSA signature (r and s) of a card key, from its
  // curve; 0 when the curve is not known.
  CK_ULONG CardEcSignatureLength(CPkcs11Token* token, CK_OBJECT_HANDLE hPrivate);

  void UpdateSlotManagerOptions();
  CK_RV InitializeSlotManager(void* pInitArgs);
  void CleanupSlotManager();
  void DropInheritedState();
  void ResetCounters();
  void DeleteSession(CPkcs11Session* s);
  // The card of a card slot is no longer the one the sessions knew: gone, or
  // replaced.
  bool CardWentAway(CK_SLOT_ID slot);
  // The card token of a slot, present and not replaced; *card gets the
  // presence answer (CKR_OK or one of the two internal card codes). A
  // failure has already gone through CleanupIfNeeded.
  CK_RV CheckCardToken(CK_SLOT_ID slot, CPkcs11Token** token, CK_RV* card);
  // The PIN object's handle, given one on first need.
  CK_OBJECT_HANDLE PinHandle(CPkcs11Token* token, void* pin);
  // A private session object is reached only through a session of its own
  // slot in a user state.
  static bool MayReachSessionObject(const CPkcs11Session* caller, const CPkcs11Session* owner, CK_OBJECT_HANDLE h);
  // Whether a template makes a private object. Where it leaves CKA_PRIVATE
  // out, the default is the token's: private keys (of class `cls` unless the
  // template names one) are private, other objects public.
  static bool TemplateMakesPrivate(const CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_CLASS cls);
  // A user (or the personalisation agent) is logged in on the session's
  // token: only then may it make private objects.
  bool MayMakePrivateObjects(CK_SESSION_HANDLE h, const CPkcs11Session* s);
  // With `alwaysAuthenticate`, CKA_ALWAYS_AUTHENTICATE is read in the same
  // pass: 0 or 1, or -1 when the key does not answer it.
  CK_RV CheckKeyForOperation(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hKey, bool sign, int* alwaysAuthenticate = nullptr);
  CK_RV MakeSessionPublicKey(CPkcs11Session* s, CPkcs11Token* token, CK_KEY_TYPE type, CK_OBJECT_HANDLE hPriv,
                             CK_OBJECT_HANDLE hPub, const CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount);

  char* m_pszInitCardLastError = nullptr;
  CK_ULONG m_ulNextSlotId = 0;
  CK_SESSION_HANDLE m_ulLastSessionHandle = 0;
  CK_OBJECT_HANDLE m_ulLastObjectHandle = 0;
  CK_OBJECT_HANDLE m_ulMaxObjectHandle = 0;
  Pkcs11Logger m_Logger{"PKCS#11: "};
  CK_ULONG m_InitPid = 0;
  // The process inside Initialize or Finalize, 0 between them: a child
  // forked meanwhile by another thread sees the parent's id here.
  CK_ULONG m_BusyPid = 0;
  CPkcs11SlotManager* m_pSlotManager = nullptr;
  novaricloud::CPkcs11ColudManager m_CloudManager;
  std::string m_CloudConfigPath = "novariCloud.ini";
  Pkcs11Lock m_Lock;
  // Serialises the card layer (every token and the card manager); taken
  // before m_Lock, in the locking mode the application chose.
  Pkcs11Lock m_CardLock;
  std::mutex m_LoginsMutex;
  std::condition_variable m_LoginsLeft;
  int m_Logins = 0;
  TypedPointerList<CPkcs11Session> m_Sessions{true};
  CK_SLOT_ID* m_pSlotIds = nullptr;
  CK_ULONG m_ulSlotIdCount = 0;
  int m_HotplugType = 1;
  int m_GenerateCertLabels = 2;
  int m_VirtualSlotsPerPhysical = 1;
  std::string m_InitTokenConfigFile;
  SlotManagerFactory m_factory;
};

// The cloud vendor calls on the process's object; the module does not
// export them, so that no application reaches them by name.
CK_RV KARVEN_PKCS_CLOUD_SetTolvoParams(const char* devId, CK_ULONG devIdLength, const unsigned char* certificate,
                                       CK_ULONG certificateLength);
CK_RV KARVEN_PKCS_CLOUD_SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user,
                                       CK_ULONG userLength, const char* password, CK_ULONG passwordLength);
int KARVEN_PKCS_CLOUD_GetLastError();

#endif
