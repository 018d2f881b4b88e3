// The interfaces through which the application object reaches cards: a slot
// manager that owns the slots, a slot for one reader position and a token
// that carries the card's operations, with the base behaviour a derived
// class may leave in place, and the token's shared helper routines.
#ifndef PKCS11IMPL_SLOT_H
#define PKCS11IMPL_SLOT_H

#include "PtrList.h"
#include "p11types.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"

class CPkcs11Token;

class CPkcs11Slot {
public:
  CPkcs11Slot() = default;
  virtual ~CPkcs11Slot();
  CPkcs11Slot(const CPkcs11Slot&) = delete;
  CPkcs11Slot& operator=(const CPkcs11Slot&) = delete;

  virtual CK_RV Init(CK_SLOT_ID id, bool);
  virtual void Cleanup();
  virtual CK_RV SetSlotId(CK_SLOT_ID id);
  virtual CK_RV GetSlotInfo(CK_SLOT_INFO* info);
  virtual CPkcs11Token* GetToken();
  virtual Pkcs11Lock* GetLockPointer();

  CK_SLOT_ID GetSlotId() const { return m_slotId; }

protected:
  CK_SLOT_ID m_slotId = ~0UL;
};

class CPkcs11SlotManager {
public:
  enum Option : int { OptionLogging = 0, OptionFullHotplug = 1, OptionSlotsPerReader = 2, OptionVirtualSlots = 3 };

  CPkcs11SlotManager() { m_lock.Initialize(nullptr); }
  virtual ~CPkcs11SlotManager();
  CPkcs11SlotManager(const CPkcs11SlotManager&) = delete;
  CPkcs11SlotManager& operator=(const CPkcs11SlotManager&) = delete;

  virtual CK_RV InitSlots(CK_C_INITIALIZE_ARGS* args);
  virtual CK_RV RefreshSlots();
  virtual CK_RV FreeSlots();
  virtual CPkcs11Slot* GetSlot(int index);
  virtual CPkcs11Slot* GetSlotById(CK_SLOT_ID id);
  virtual CK_ULONG GetSlotCount();
  virtual CK_RV GetOption(Option id, void* value, CK_ULONG* len);
  virtual CK_RV SetOption(Option id, const void* value, CK_ULONG len);

  static CK_RV AssignOptionValue(void* dst, CK_ULONG* dstLen, const void* src, CK_ULONG srcLen);
  static CK_RV GetOptionValueBool(const void* v, CK_ULONG len, CK_BBOOL& out);
  static CK_RV GetOptionValueUlong(const void* v, CK_ULONG len, CK_ULONG& out);

  Pkcs11Lock& GetLock() { return m_lock; }

protected:
  Pkcs11Lock m_lock;
};

// The function asked of IsMechanismSupported: the mechanism-info flag.
enum Pkcs11CryptoFunctionType : CK_FLAGS { Pkcs11CryptoDecrypt = 0x200, Pkcs11CryptoSign = 0x800 };

class CPkcs11Token {
public:
  CPkcs11Token() = default;
  virtual ~CPkcs11Token();
  CPkcs11Token(const CPkcs11Token&) = delete;
  CPkcs11Token& operator=(const CPkcs11Token&) = delete;

  virtual CK_RV GetTokenInfo(CK_TOKEN_INFO* info);
  virtual CK_RV GetMechanismList(CK_MECHANISM_TYPE* list, CK_ULONG* count);
  virtual CK_RV GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info);
  virtual CK_RV IsTokenModifiable();
  virtual CK_RV IsMechanismSupported(CK_MECHANISM_TYPE type, Pkcs11CryptoFunctionType function);
  virtual bool WasTokenReplaced();
  virtual void ClearReplacedMark();
  virtual CK_ULONG GetLastDeviceError();
  virtual const char* GetLastErrorDescription();
  virtual CK_RV IsTokenPresent();
  virtual CK_RV InitToken(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, CK_UTF8CHAR* label);
  virtual CK_RV InitTokenWithParams(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, const char* params, CK_UTF8CHAR* label);
  virtual CK_OBJECT_HANDLE GetPinHandleByType(CK_USER_TYPE type);
  virtual void* GetPinObjectByType(CK_USER_TYPE type);
  virtual CK_OBJECT_HANDLE GetPinHandle(void* pin);
  virtual void* GetPinObject(CK_OBJECT_HANDLE h);
  virtual CK_USER_TYPE GetPinTypeByHandle(CK_OBJECT_HANDLE h);
  virtual CK_USER_TYPE GetPinType(void* pin);
  virtual CK_RV Login(CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR* pin, int pinLen);
  virtual CK_RV Logout();
  // The end of the application's last session on the token: an
  // authentication that is no login (the personalisation agent's key given
  // as token data) ends on the card too.
  virtual void EndSessionAuthentications();
  virtual CK_USER_TYPE IsLoggedIn();
  virtual CK_RV LoginContextSpecific(CK_OBJECT_HANDLE key, const CK_UTF8CHAR* pin, int pinLen);
  virtual CK_RV FindProtectingPin(CK_OBJECT_HANDLE key, CK_OBJECT_HANDLE* pin);
  virtual CK_RV GetPinList(PointerList* pins);
  virtual CK_RV GetPinInfo(CK_OBJECT_HANDLE pin, CK_KARVEN_PIN_INFO* info);
  virtual CK_RV GetPinStatus(CK_OBJECT_HANDLE pin, int* status);
  virtual CK_RV ChangePin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* oldPin, CK_ULONG oldLen, CK_UTF8CHAR* newPin,
                          CK_ULONG newLen);
  virtual CK_RV UnblockPin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* puk, CK_ULONG pukLen, CK_UTF8CHAR* newPin,
                           CK_ULONG newLen);
  virtual CK_RV InitPin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* protecting, CK_ULONG protectingLen, CK_UTF8CHAR* newPin,
                        CK_ULONG newLen, CK_UTF8CHAR* puk, CK_ULONG pukLen);
  virtual CK_RV CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h) = 0;
  virtual CK_RV GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) = 0;
  virtual CK_RV SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) = 0;
  virtual CK_RV DestroyObject(CK_OBJECT_HANDLE h) = 0;
  virtual CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) = 0;
  // The token's objects as the card holds them now, where another program
  // may have made or destroyed some (before a search); the handles of
  // objects gone answer as invalid.
  virtual CK_RV RefreshObjectsFromCard();
  // A session opened: the objects are taken from the card again before the
  // next search or use of a handle (one check, not one more per session).
  virtual void RefreshObjectsBeforeUse();
  virtual CK_RV GetObjectSize(CK_OBJECT_HANDLE h, CK_ULONG* size);
  virtual CK_RV FindObjects(CK_ATTRIBUTE* tmpl, CK_ULONG count, PointerList& found, bool clear);
  virtual CK_RV SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool overwrite);
  virtual void AddHandleForObject(void* obj, CK_OBJECT_HANDLE h);
  virtual CK_RV GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const;
  virtual void CloseHandle(CK_OBJECT_HANDLE h);
  virtual void CloseAllHandles(bool);
  virtual CK_RV SeedRandom(CK_BYTE* seed, CK_ULONG len);
  virtual CK_RV GenerateRandom(CK_BYTE* out, CK_ULONG len);
  virtual CK_RV GenerateKeyPair(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount,
                                CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount, CK_OBJECT_HANDLE hPriv,
                                CK_OBJECT_HANDLE hPub, CK_BBOOL* pubOnToken);
  virtual CK_RV Sign(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE key, CK_BYTE* data, CK_ULONG len, CK_BYTE* sig,
                     CK_ULONG* sigLen);
  virtual CK_RV Decrypt(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE key, CK_BYTE* in, CK_ULONG len, CK_BYTE* out,
                        CK_ULONG* outLen);
  virtual CK_RV TerminateUsage(CK_UTF8CHAR* pin, CK_ULONG pinLen);
  virtual CK_RV Activate(CK_ULONG kind, CK_ULONG param);
  virtual CK_RV GetAdditionalCharacteristics(CK_ULONG kind, CK_ULONG* flags);
  virtual CK_RV GetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG* len);
  virtual CK_RV SetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG len);

  // ---- shared helper routines ----------------------------------------------
  static void SetPkcs11String(CK_UTF8CHAR* field, CK_ULONG fieldLen, const char* text, int textLen);
  static void SetPkcs11TokenSerialNumber(CK_UTF8CHAR* serialNumber, const CK_BYTE* serial, unsigned len);
  static bool SetPkcs11AttributeValue(CK_ATTRIBUTE* attr, const void* value, CK_ULONG len);
  static bool SetPkcs11AttributeValue(void* dst, CK_ULONG* dstLen, const void* value, CK_ULONG len);
  static CK_MECHANISM_TYPE GetDigestMechanismType(CK_MECHANISM_TYPE mech, const void* params, CK_ULONG paramsLen);
  static CK_KEY_TYPE GetKeyTypeByCryptoMechanism(CK_MECHANISM_TYPE mech, const void* params, CK_ULONG paramsLen);
  static bool IsKeyGenMechanism(CK_MECHANISM_TYPE mech, bool* isPairGenerator);
  // The key-pair templates checked for generation by the pair generator's key type.
  static CK_RV CheckGenerateKeyPairTemplates(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount,
                                             CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount);
  static CK_RV CheckGenerateKeyPairTemplatesForKeyType(CK_KEY_TYPE type, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount,
                                                       CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount);

  // Session counts and limits, kept by the application object.
  CK_FLAGS m_tokenFlags = 0;
  CK_ULONG m_sessionCount = 0;
  CK_ULONG m_rwSessionCount = 0;
  CK_ULONG m_maxSessionCount = ~0UL;
  CK_ULONG m_maxRwSessionCount = ~0UL;
  CK_USER_TYPE m_loggedInUser = ~0UL;

protected:
  // True while GetPinObject / GetPinType are the base bodies.
  virtual bool HasPinObjects() const { return false; }
  virtual bool HasPinTypes() const { return false; }
};

#endif
