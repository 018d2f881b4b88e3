// The PKCS#11 token of a card slot: one PKCS#15 application, chosen by its
// index, of the card in one named reader. The token keeps no card data: every
// operation finds its reader record through the card manager and refreshes
// it, so that a changed or re-inserted card is read again.
#ifndef PKCS11IMPL_PKCS15TOKEN_H
#define PKCS11IMPL_PKCS15TOKEN_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/handles.h"
#include "src/pkcs11/pkcs11impl/front/slot.h"

class SCardManager;
class SCReaderInfo;
class SCPkcs15App;
class SCCard;
class SCPkcs15ObjectAttribute;
class SCPkcs15ObjectAttributeList;
struct SCSecurityObjectInfo;

class CPkcs15Token : public CPkcs11Token {
public:
  CPkcs15Token();
  ~CPkcs15Token() override;

  // Binds the token to a reader and an application index.
  long Setup(const char* readerName, int index);
  // Logs out when somebody is logged in, then unbinds.
  long Cleanup();
  bool IsInitialized() const;
  const char* GetReaderName() const { return m_readerName; }
  int GetAppIndex() const { return m_appIndex; }

  static SCardManager* GetCardManager();
  SCReaderInfo* GetReaderInfo() const;
  SCPkcs15App* GetPkcs15App() const;
  const char* GetInitProfileName() const;
  Pkcs11Lock* GetLock() const { return nullptr; }
  void SetLock(Pkcs11Lock*) {}

  CK_RV GetTokenInfo(CK_TOKEN_INFO* info) override;
  CK_RV IsTokenModifiable() override;
  bool WasTokenReplaced() override;
  void ClearReplacedMark() override;
  CK_ULONG GetLastDeviceError() override;
  const char* GetLastErrorDescription() override;
  CK_RV IsTokenPresent() override;
  // The presence check, handing out the application and the reader record.
  CK_RV IsTokenPresent(SCPkcs15App** app, SCReaderInfo** info);

  CK_OBJECT_HANDLE GetPinHandle(void* pin) override;
  void* GetPinObject(CK_OBJECT_HANDLE h) override;

  CK_RV CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h) override;
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) override;
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) override;
  CK_RV DestroyObject(CK_OBJECT_HANDLE h) override;
  CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) override;
  CK_RV RefreshObjectsFromCard() override;
  void RefreshObjectsBeforeUse() override { m_refreshObjects = true; }

  CK_RV SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool replace) override;
  void AddHandleForObject(void* obj, CK_OBJECT_HANDLE h) override;
  CK_RV GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const override;
  void CloseHandle(CK_OBJECT_HANDLE h) override;
  void CloseAllHandles(bool privateOnly) override;
  void* GetPointerByHandle(CK_OBJECT_HANDLE h) const;
  CK_OBJECT_HANDLE GetHandleByPointer(void* obj) const;
  const CPkcs11ObjectHandleMap& GetHandleMap() const { return m_handles; }

  // The maker's full company name, shown as the manufacturer of its own
  // applications whose TokenInfo names none.
  static const char* const kMakerCompanyName;

  // ---- attribute translation between PKCS#11 templates and PKCS#15 lists ----
  // Object kinds are PKCS#15 object type codes (family in bits 8-15, key
  // class in bits 16-23, kind in bits 24-31; 0 = any object).
  // A search template that no object can match.
  static constexpr CK_RV kFindNothingCanMatch = static_cast<CK_RV>(-15);
  // The PKCS#15 attribute id of a PKCS#11 attribute for an object kind; 0
  // accepted and ignored, -1 unsupported.
  static long GetPkcs15TypeByPkcs11Type(std::uint32_t objectType, CK_ATTRIBUTE_TYPE type);
  static CK_RV CopyPkcs11AttributeValueToPkcs15(std::uint32_t objectType, bool withValue, const CK_ATTRIBUTE* attr,
                                                SCPkcs15ObjectAttribute* p15);
  // Adds one attribute to `list` or merges it with the one present.
  static CK_RV UpdatePkcs15Attribute(const CK_ATTRIBUTE* attr, std::uint32_t objectType, std::uint64_t id,
                                     SCPkcs15ObjectAttributeList* list, bool withValue);
  static CK_RV CreatePkcs15AttributeList(std::uint32_t objectType, bool withValue, const CK_ATTRIBUTE* tmpl,
                                         CK_ULONG count, SCPkcs15ObjectAttributeList* list);
  // kFindNothingCanMatch when the class and types can match no object.
  static CK_RV CreatePkcs15FindAttributeList(const CK_ATTRIBUTE* tmpl, CK_ULONG count,
                                             SCPkcs15ObjectAttributeList* list);
  static CK_RV CreatePkcs15GeneratePrvKeyPairAttributeList(CK_MECHANISM_TYPE mech, const CK_ATTRIBUTE* privTmpl,
                                                           CK_ULONG privCount, const CK_ATTRIBUTE* pubTmpl,
                                                           CK_ULONG pubCount, SCPkcs15ObjectAttributeList* privList,
                                                           SCPkcs15ObjectAttributeList* pubList);
  static CK_RV CopyPkcs15ToPkcs11AttributeValue(std::uint32_t objectType, const SCPkcs15ObjectAttribute* p15,
                                                CK_ATTRIBUTE* attr);
  static CK_RV UpdatePkcs11Template(std::uint32_t objectType, const SCPkcs15ObjectAttributeList* list,
                                    CK_ATTRIBUTE* tmpl, CK_ULONG count);
  // The attributes the token answers itself, for an object of the token's
  // application or of `app`.
  CK_RV GetPkcs11SpecificObjectAttributes(void* object, CK_ATTRIBUTE* tmpl, CK_ULONG count);
  static CK_RV GetPkcs11SpecificObjectAttributes(SCPkcs15App* app, void* object, CK_ATTRIBUTE* tmpl, CK_ULONG count);
  static CK_RV UpdateUnsupportedAttributes(CK_ATTRIBUTE* tmpl, CK_ULONG count);

  // ---- PINs and login ----
  // The reserved PIN identities: the default SO and user PINs of a card
  // without an application, and the personalisation agent of IAS-ECC cards.
  static void* const kDefaultSoPin;
  static void* const kDefaultUserPin;
  static void* const kAgentPin;
  // The size of the PIN description callers hand in.
  static constexpr CK_ULONG kPinInfoSize = 112;

  void* GetPinObjectByType(CK_USER_TYPE type) override;
  CK_USER_TYPE GetPinType(void* pin) override;
  // A negative pinLength: the text runs up to its terminator (agent PIN).
  CK_RV Login(CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR* pin, int pinLength) override;
  CK_RV LoginContextSpecific(CK_OBJECT_HANDLE keyHandle, const CK_UTF8CHAR* pin, int pinLength) override;
  CK_RV Logout() override;
  void EndSessionAuthentications() override;
  CK_RV GetPinList(PointerList* pinObjectList) override;
  CK_RV GetPinInfo(CK_OBJECT_HANDLE pinHandle, CK_KARVEN_PIN_INFO* info) override;
  CK_RV GetPinStatus(CK_OBJECT_HANDLE pinHandle, int* status) override;
  CK_RV ChangePin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* oldPin, CK_ULONG oldLen, CK_UTF8CHAR* newPin,
                  CK_ULONG newLen) override;
  CK_RV UnblockPin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* puk, CK_ULONG pukLen, CK_UTF8CHAR* newPin,
                   CK_ULONG newLen) override;
  CK_RV InitPin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* protectingPin, CK_ULONG protectingLen, CK_UTF8CHAR* newPin,
                CK_ULONG newLen, CK_UTF8CHAR* puk, CK_ULONG pukLen) override;
  // The agent key from its Base64 text into `out` (wiped on failure):
  // CKR_PIN_INVALID for bad text, CKR_PIN_LEN_RANGE beyond 48 octets.
  static CK_RV DecodeAgentKey(const char* text, std::size_t length, unsigned char* out, std::size_t outSize,
                              std::size_t* outLength);

  // ---- mechanisms, signing, decryption and random numbers ----
  CK_RV GetMechanismList(CK_MECHANISM_TYPE* list, CK_ULONG* count) override;
  CK_RV GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info) override;
  CK_RV IsMechanismSupported(CK_MECHANISM_TYPE type, Pkcs11CryptoFunctionType function) override;
  CK_RV Sign(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE key, CK_BYTE* data, CK_ULONG len, CK_BYTE* sig,
             CK_ULONG* sigLen) override;
  CK_RV Decrypt(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE key, CK_BYTE* in, CK_ULONG len, CK_BYTE* out,
                CK_ULONG* outLen) override;
  CK_RV GenerateRandom(CK_BYTE* out, CK_ULONG len) override;
  CK_RV SeedRandom(CK_BYTE* seed, CK_ULONG len) override;

  // ---- key-pair generation ----
  // A key pair generated on the card; the handles chosen by the module
  // front are recorded for the new objects.
  CK_RV GenerateKeyPair(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount, CK_ATTRIBUTE* pubTmpl,
                        CK_ULONG pubCount, CK_OBJECT_HANDLE hPriv, CK_OBJECT_HANDLE hPub,
                        CK_BBOOL* pubOnToken) override;
  // The public-key object of a new private key that came without one: its
  // modulus and exponent under the public key's attributes, created as a
  // local key. When that fails (but for want of memory) the private key is
  // destroyed again.
  static CK_RV CreatePublicKeyFromPrivateKey(SCPkcs15App* app, void* privateKey, SCPkcs15ObjectAttributeList* pubList,
                                             void** pubObj);

  // ---- token initialisation ----
  CK_RV InitToken(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, CK_UTF8CHAR* label) override;
  // An empty or null template path is InitToken.
  CK_RV InitTokenWithParams(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, const char* params, CK_UTF8CHAR* label) override;

  // ---- vendor token data, qualified-part characteristics, termination ----
  CK_RV GetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG* len) override;
  CK_RV SetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG len) override;
  CK_RV GetAdditionalCharacteristics(CK_ULONG kind, CK_ULONG* flags) override;
  CK_RV TerminateUsage(CK_UTF8CHAR* pin, CK_ULONG pinLen) override;
  CK_RV Activate(CK_ULONG kind, CK_ULONG param) override;

  // ---- object search, creation, attributes and destruction ----
  CK_RV FindObjects(CK_ATTRIBUTE* tmpl, CK_ULONG count, PointerList& found, bool clearFirst) override;
  CK_RV GetObjectSize(CK_OBJECT_HANDLE h, CK_ULONG* size) override;
  // False without a reader record or application; true for an object no
  // list holds; otherwise unless its list calls it read-only.
  bool IsModifiableObject(void* object);
  bool IsPrivateObject(void* object);
  // Private objects exist for the user and the personalisation agent only.
  bool AllowPrivateObjects() const;

protected:
  bool HasPinObjects() const override { return true; }
  bool HasPinTypes() const override { return true; }

private:
  // The agent session of a not yet activated IAS-ECC card.
  void applyAgentSession(SCReaderInfo* info);
  void logoutForCleanup();
  void unbind();
  // Qualified mode of the default profile, and the default security layout.
  bool IsQualifiedMode(int cardType) const;
  void DefaultSecurityInfo(int cardType, SCSecurityObjectInfo& sec, bool* qualified) const;
  struct Caps_t {
    int cardType;
  };
  // The key of a handle, the login it needs and a refreshed card.
  CK_RV PrepareKeyOperation(CK_OBJECT_HANDLE keyHandle, void** key, SCPkcs15App** app, SCReaderInfo** info,
                            SCCard** card);
  CK_RV AfterRsaOperation(SCPkcs15App* app, const Caps_t& caps, void* key, long result);
  // The opening of the vendor token-data operations: the presence check
  // with the card-not-initialised and card-not-activated answers kept.
  CK_RV OpenVendorOperation(SCPkcs15App** app, SCReaderInfo** info);
  // After an initialisation: the personalisation agent as the logged-in
  // user when it is authenticated.
  void AfterInitialization(SCReaderInfo* info);
  CK_RV ChangeOrUnblock(bool unblock, CK_OBJECT_HANDLE pin, CK_UTF8CHAR* first, CK_ULONG firstLen,
                        CK_UTF8CHAR* newPin, CK_ULONG newLen);

  // ---- public-key objects of private keys without one of their own ----
  // A card key often has no public-key entry: its public key is in its
  // certificate or on the card. The token shows such a key's public-key
  // object itself, made of the private key's public values; it names the
  // private key and lives as long as the token.
  struct DerivedPublicKey {
    void* privateKey;
  };
  // The derived object behind `object`, or null for the application's own.
  DerivedPublicKey* DerivedOf(void* object);
  // The derived objects of the application's private keys that lack a
  // public-key entry (RSA and EC keys), in the order of the private keys.
  CK_RV DerivedPublicKeys(SCPkcs15App* app, std::vector<DerivedPublicKey*>& out);
  // Whether the public values of a private key of the kind are known.
  bool HasPublicValues(SCPkcs15App* app, void* privateKey, unsigned kind);
  // Whether the derived object matches every attribute of a search template.
  bool DerivedMatches(SCPkcs15App* app, DerivedPublicKey* key, const CK_ATTRIBUTE* tmpl, CK_ULONG count);
  CK_RV GetDerivedAttributes(SCPkcs15App* app, DerivedPublicKey* key, CK_ATTRIBUTE* tmpl, CK_ULONG count);
  // The attributes of an object of the application, without the login check.
  CK_RV ReadObjectAttributes(SCPkcs15App* app, void* object, CK_ATTRIBUTE* tmpl, CK_ULONG count);

  // The card refreshed for an object operation, and its application.
  CK_RV RefreshForObjects(SCPkcs15App** app);
  // The object of a handle on a refreshed card, with its type code.
  CK_RV OpenObject(CK_OBJECT_HANDLE h, void** object, SCPkcs15App** app, long* type);

  // The user PIN's state as the card last told it at a login: COUNT_LOW
  // after a wrong PIN, FINAL_TRY with one try left, LOCKED when blocked;
  // cleared by a successful login, an unblock or a new card. The token's
  // state, kept while the token is bound (not only while a session lasts);
  // the token information asks the card's own counter and keeps these only
  // where the card shows none. m_soPinFlags the same for the SO PIN, in the
  // user PIN's bits.
  void NotePinAnswer(SCPkcs15App* app, void* pin, CK_RV rv, CK_FLAGS& flags);
  // The COUNT_LOW, FINAL_TRY and LOCKED bits of a PIN (user PIN bits) from
  // the card's retry counter and, where the card tells it, its try limit;
  // `seen` where the card shows no counter.
  CK_FLAGS PinCountFlags(SCCard* card, SCPkcs15App* app, void* pin, CK_FLAGS seen);
  // The PIN's name in the kept try limits: the card's serial number and the
  // PIN's reference; empty where either is unknown.
  std::string PinLimitKey(void* pin);
  CK_FLAGS m_userPinFlags = 0;
  CK_FLAGS m_soPinFlags = 0;

  char* m_readerName = nullptr;
  int m_appIndex = -1;
  CPkcs11ObjectHandleMap m_handles;
  // By private key; the map's nodes keep the objects' addresses stable.
  std::map<void*, DerivedPublicKey> m_derived;
  // A session was opened since the objects were last taken from the card.
  bool m_refreshObjects = false;
};

#endif
