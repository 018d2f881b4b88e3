// PKCS11Device: the client through which the suite reaches a PKCS#11 token. A
// module named by path is loaded once per process and shared by every client
// (or, in counted mode, use-counted per library handle); each client holds at
// most one session. Module calls of different processes are serialised by a lock
// file named after the module, unless the module runs with OS locking.
#ifndef SRC_PKCS11_PKCS11DEV_H
#define SRC_PKCS11_PKCS11DEV_H

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libut/zudavaruvo/Abs_Sync.h"
#include "pkcs11.h"
#include "pkcs11ErrorTranslations.h"

class InfoFile;
class SignedCertificate;
class ECDomainParameters;
class ECPublicKey;

// Client result codes.
enum : int {
  E_P11D_OK = 0,
  E_P11D_PKCS = 1,           // a module call failed; its code is in lastRv
  E_P11D_MEMORY = -1,
  E_P11D_LOAD = -2,
  E_P11D_NO_INTERFACE = -3,
  E_P11D_SLOT_INDEX = -4,
  E_P11D_SESSION_EXISTS = -5,
  E_P11D_NO_SESSION = -6,
  E_P11D_NOT_FOUND = -7,
  E_P11D_TOO_MANY = -8,
  E_P11D_NO_ATTRIBUTE = -9,
  E_P11D_PARAMS = -10,
  E_P11D_NO_TOKEN = -11,
  E_P11D_ALREADY_INIT = -12,
  E_P11D_REFUSED = -13,      // the module does not initialise this token (unsupported, write-protected)
  E_P11D_BAD_CERT = -14,
};

// Extractability of an unwrapped key: 0 extractable, 1 not, other values leave
// it to the module.
typedef int UNWRAP_TYPE;

// Thrown by attribute reading with a client result code.
class P11DeviceException : public std::exception {
public:
  explicit P11DeviceException(int code) : code(code) {}
  int code;
};

struct PKCS11RSADescr {
  int32_t canGenerate;
  int32_t canSign;
  int32_t canVerify;
  int32_t canEncrypt;
  int32_t canDecrypt;
  int32_t minKeySize;
  int32_t maxKeySize;
};

struct PKCS11DSADescr {
  int32_t canGenerate;
  int32_t canGenerateParams;
  int32_t canSign;
  int32_t canVerify;
  int32_t minKeySize;
  int32_t maxKeySize;
};

// One loaded module: a copy of its function list and the library handle, closed
// when the record goes.
struct PKCS11LibInfo {
  PKCS11LibInfo() : functions(), handle(nullptr) {}
  ~PKCS11LibInfo();
  PKCS11LibInfo(const PKCS11LibInfo&) = delete;
  PKCS11LibInfo& operator=(const PKCS11LibInfo&) = delete;

  CK_FUNCTION_LIST functions;
  void* handle;
};

// One use-count entry of counted mode. It holds an open of the library of its
// own, so that its close never outnumbers the opens.
struct Pkcs11LibraryInfo {
  Pkcs11LibraryInfo() : handle(nullptr), count(0), ownOpen(nullptr) {}
  ~Pkcs11LibraryInfo();
  Pkcs11LibraryInfo(const Pkcs11LibraryInfo&) = delete;
  Pkcs11LibraryInfo& operator=(const Pkcs11LibraryInfo&) = delete;

  void* handle;
  int32_t count;
  void* ownOpen;
};

// Use counts per library handle; callers of the counting operations hold
// PKCS11Device::moduleCountersMutex.
class Pkcs11LibraryManager {
public:
  ~Pkcs11LibraryManager() { clear(); }
  int getCount(void* handle) const;
  void incrementCount(void* handle);
  void decrementCount(void* handle);
  void clear();

private:
  std::map<void*, std::shared_ptr<Pkcs11LibraryInfo>> entries;
};

// The lock-file name of a module: its file name upper-cased ("" for a null path
// or one ending in '/').
std::string convertPathToSyncName(const char* path);

class PKCS11Device {
public:
  PKCS11Device();
  virtual ~PKCS11Device();
  PKCS11Device(const PKCS11Device&) = delete;
  PKCS11Device& operator=(const PKCS11Device&) = delete;

  // State of a token's user PIN, as the vendor device classes report it.
  enum PINState : int {
    PINSTATE_OK = 0,
    PINSTATE_UNKNOWN = 1,
    PINSTATE_NOT_INITIALIZED = 2,
    PINSTATE_BLOCKED = 3,
    PINSTATE_EXPIRED = 4,  // the module reports the user PIN as expired (a new card in transport state)
  };

  // Loading.
  virtual int initLib(const char* path, bool useOsLocking);
  virtual int initLib(const char* path);
  int initLibMap(const char* path, bool useOsLocking);
  int initLibCounter(const char* path, bool useOsLocking);
  static bool getHandle(const char* path, std::shared_ptr<PKCS11LibInfo>& out);
  static void putHandle(const char* path, const std::shared_ptr<PKCS11LibInfo>& record);
  static void unloadHandles();

  int cloneDevice(PKCS11Device& source);

  // Errors.
  void reportError(const char* operation, const char* what, int code, CK_RV rv);
  virtual int getLastError();

  // Slots and tokens (slot arguments are indexes into slotList).
  virtual int initSlots(int tokenPresent);
  virtual int getSlotInfo(int slotIdx, CK_SLOT_INFO* info);
  int getTokenInfo(int slotIdx, CK_TOKEN_INFO* info);
  void getLibInfo(int& cryptokiMajor, int& cryptokiMinor, char* manufacturer, char* description,
                  int& libraryMajor, int& libraryMinor);
  int getRSAMechanismInfo(int slotIdx, PKCS11RSADescr* descr);
  int getDSAMechanismInfo(int slotIdx, PKCS11DSADescr* descr);

  // Sessions and login.
  int openSession(int slotIdx, bool readOnly);
  int closeSession();
  int closeSession(CK_SESSION_HANDLE h);
  // After a failed call on the session, or before a kept session is used
  // again: a session the token no longer knows is opened anew on its slot
  // (none is kept when that fails), and one that lost its login is marked
  // logged out, so that the caller logs in again. lastRv is left as it was.
  void recoverSession();
  int getSessionInfo(CK_SESSION_INFO* info);
  int getReadOnlySession(bool& readOnly);
  int login(const unsigned char* pin, int pinLen, bool asSO, bool externalPin);
  int login(const unsigned char* pin, int pinLen, CK_USER_TYPE userType);
  int logout();
  // Changes the PIN of the user (four-argument form, or user type CKU_USER)
  // or of the security officer (CKU_SO) in the open read-write session:
  // C_Login with the old PIN unless the user is logged in, C_SetPIN, and
  // C_Logout when the login was its own. 0; -6 without a session; -10 for a
  // missing PIN or another user type; 1 with the module's code in lastRv.
  virtual int changePIN(const unsigned char* oldPin, int oldLen, const unsigned char* newPin, int newLen);
  virtual int changePIN(const unsigned char* oldPin, int oldLen, const unsigned char* newPin, int newLen,
                        unsigned int userType);
  // Sets a new user PIN (for instance to unblock it) as the security officer
  // in the open read-write session: C_Login as CKU_SO, C_InitPIN, C_Logout.
  // Results as for changePIN.
  int initPIN(const unsigned char* soPin, int soPinLen, const unsigned char* newPin, int newLen);
  // Initialises the token of the slot with its security officer's PIN (in the
  // system's character set; none on a token with a PIN pad), keeping its
  // label: every object goes and the user PIN is no longer initialised. This
  // client's session on the token is closed first. 0; -4 for a bad slot index;
  // -10 without a PIN; -11 without a token; -13 when the module does not
  // initialise the token; 1 with the module's code in lastRv.
  int terminateToken(int slotIdx, const unsigned char* pin, int pinLen);

  // Object search.
  int getRSAPublicKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                            const unsigned char* subject, CK_ULONG subjectLen);
  int getECPublicKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                           const unsigned char* subject, CK_ULONG subjectLen);
  int getRSAPrivateKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, CK_ULONG idLen,
                             const unsigned char* subject, CK_ULONG subjectLen, const unsigned char* modulus,
                             CK_ULONG modulusLen);
  int getECPrivateKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, CK_ULONG idLen,
                            const unsigned char* subject, CK_ULONG subjectLen, const unsigned char* modulus,
                            CK_ULONG modulusLen);
  int getKeyCertHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                       const unsigned char* issuer, CK_ULONG issuerLen, const unsigned char* serialNumber,
                       CK_ULONG serNumLen);
  int getDataObjectHandle(CK_OBJECT_HANDLE& h, const char* label);
  int getAllPrivateKeyHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label, const unsigned char* id,
                              CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen,
                              const unsigned char* modulus, CK_ULONG modulusLen);
  int getAllPublicKeyHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label, const unsigned char* id,
                             CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen);
  int getAllKeyCertHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label, const unsigned char* id,
                           CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen,
                           const unsigned char* issuer, CK_ULONG issuerLen, const unsigned char* serialNumber,
                           CK_ULONG serNumLen);
  int getAllHandlesInt(std::vector<CK_OBJECT_HANDLE>& out, CK_ATTRIBUTE* tmpl, int count);

  // Attributes and objects. getObjectAttribute returns an array to be released
  // with delete[]; it throws P11DeviceException on failure.
  unsigned char* getObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_ULONG& length);
  int getObjectAttributeTab(CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attrTab, CK_ULONG attrTabLen);
  int setObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length);
  int createDataObject(CK_OBJECT_HANDLE& h, const char* label, int modifiable, int isPrivate,
                       const char* application, const unsigned char* value, CK_ULONG valueLen);
  int deleteObject(CK_OBJECT_HANDLE object);
  int addKeyCertificate(CK_OBJECT_HANDLE& h, const unsigned char* certificate, CK_ULONG certLen,
                        const unsigned char* subject, CK_ULONG subjectLen, const char* label,
                        const unsigned char* id, int idLen, const unsigned char* issuer, CK_ULONG issuerLen,
                        const unsigned char* serialNumber, CK_ULONG serNumLen);
  int getCertificate(const std::vector<unsigned char>& ckaId, SignedCertificate& certificate);
  int getRSAPublicKey(CK_OBJECT_HANDLE key, unsigned char* modulus, CK_ULONG& modulusLen, unsigned char* exponent,
                      CK_ULONG& exponentLen);
  int getECPublicKey(CK_OBJECT_HANDLE key, const ECDomainParameters& domain, ECPublicKey& publicKey);
  static void addAttribute(CK_ATTRIBUTE* table, int index, CK_ATTRIBUTE_TYPE type, const void* value,
                           CK_ULONG length);

  // Private-key operations and random numbers. Output lengths carry the buffer's
  // capacity in and the result's length out.
  int signRSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* signature,
              CK_ULONG& signatureLen, const unsigned char* contextPin, int contextPinLen);
  int signRSAWithMechanism(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* signature,
                           CK_ULONG& signatureLen, CK_MECHANISM_TYPE mechanism, const unsigned char* contextPin,
                           int contextPinLen);
  int signECDSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* signature,
                CK_ULONG& signatureLen, const unsigned char* contextPin, int contextPinLen);
  int verifyRSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, const unsigned char* signature,
                CK_ULONG signatureLen);
  // PKCS#1 v1.5 decryption. A failure of C_Decrypt other than one of
  // decryptionKeyUnusable is the token's word on the ciphertext (a bad
  // padding among them) and is not written to the report: the caller goes on
  // as with any wrong key, and the report must not tell the two apart.
  int decryptRSA(CK_OBJECT_HANDLE key, const unsigned char* encrypted, int encryptedLen, unsigned char* out,
                 CK_ULONG& outLen);
  // Answers of a token to a decryption that say its key cannot be used at
  // all, whatever the ciphertext: the token or its session is gone, the user
  // is not logged in, or the key may not decrypt. Every other failure may be
  // the token's word on the padding (some answer CKR_GENERAL_ERROR to it).
  static bool decryptionKeyUnusable(CK_RV rv);
  int generateRandom(unsigned char* out, CK_ULONG length);

  // Key generation, key agreement and wrapping.
  int generateRSAKeyPair(CK_OBJECT_HANDLE& hPrivateKey, CK_OBJECT_HANDLE& hPublicKey, CK_ULONG modulusBits,
                         const unsigned char* publicExponent, int publicExponentLen, int canSign, int canDecrypt,
                         const char* label, const unsigned char* id, int idLen, const unsigned char* subject,
                         CK_ULONG subjectLen);
  int generateDHSecret(const unsigned char* peerPoint, CK_ULONG peerPointLen, CK_OBJECT_HANDLE privateKey,
                       unsigned char* secret, CK_ULONG& secretLen);
  int deriveECKey(unsigned char* out, unsigned int outLen, const unsigned char* peerPoint, unsigned int peerPointLen,
                  const unsigned char* keyId, unsigned int keyIdLen);
  int generateSessionKey(const unsigned char* value, CK_ULONG valueLen, CK_OBJECT_HANDLE& h);
  int wrapKey(CK_OBJECT_HANDLE wrappingKey, const unsigned char* keyValue, CK_ULONG keyValueLen,
              unsigned char* wrapped, CK_ULONG& wrappedLen);
  int unwrapKey(CK_OBJECT_HANDLE unwrappingKey, const unsigned char* wrapped, CK_ULONG wrappedLen,
                CK_OBJECT_HANDLE& h, UNWRAP_TYPE type);

  // Process-wide tables.
  static ZUDAVARUVO::Abs_Mutex pkcs11libraryMutex;
  static ZUDAVARUVO::Abs_Mutex moduleCountersMutex;
  static std::map<std::string, std::shared_ptr<PKCS11LibInfo>> pkcs11libraries;
  static Pkcs11LibraryManager moduleCounters;

  bool cloneUncounted;
  bool libLoaded;
  std::shared_ptr<PKCS11LibInfo> module;
  bool cloned;
  std::string libPath;
  std::vector<CK_SLOT_ID> slotList;
  int32_t slotNum;
  CK_SESSION_HANDLE hSession;
  int32_t isSession;
  bool readOnlySession;
  int32_t loggedIn;
  std::string syncName;
  bool useOsLocking;
  bool isLuna;
  InfoFile* report;
  CK_RV lastRv;

private:
  const CK_FUNCTION_LIST* fl() const { return module ? &module->functions : nullptr; }
  bool noSession(const char* operation);
  int setPin(const char* operation, CK_USER_TYPE userType, const unsigned char* oldPin, int oldLen,
             const unsigned char* newPin, int newLen);
  void closeLoadedSession();
  int findOne(const char* operation, CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE& h);
  // The one token public or private key of the type that matches the values
  // given (a null or empty value is not searched for).
  int findPublicKey(const char* operation, CK_KEY_TYPE type, CK_OBJECT_HANDLE& h, const char* label,
                    const unsigned char* id, int idLen, const unsigned char* subject, CK_ULONG subjectLen);
  int findPrivateKey(const char* operation, CK_KEY_TYPE type, CK_OBJECT_HANDLE& h, const char* label,
                     const unsigned char* id, CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen,
                     const unsigned char* modulus, CK_ULONG modulusLen);
  int sign(const char* operation, CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key, const unsigned char* data,
           int dataLen, unsigned char* signature, CK_ULONG& signatureLen, const unsigned char* contextPin,
           int contextPinLen);
  int deriveAndRead(const char* operation, CK_OBJECT_HANDLE baseKey, const unsigned char* peerPoint,
                    CK_ULONG peerPointLen, CK_ATTRIBUTE* tmpl, CK_ULONG count, unsigned char* out,
                    CK_ULONG wantLen);
};

// Text form of a handle in log lines: "0x" and at least 8 lower-case hex digits.
std::string handleToHexString(CK_ULONG handle);

#endif
