// The cloud-token manager of the application object: every configured remote
// token (remote signing or remote seal) as one PKCS#11 slot after the card
// slots, the PKCS#11 sessions opened on those slots, their objects, the
// logins at the services and the signatures made there.
#ifndef PKCS11IMPL_CLOUDMGR_H
#define PKCS11IMPL_CLOUDMGR_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "src/pkcs11/pkcs11impl/front/logger.h"
#include "p11types.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/cloud/remotetoken.h"

#include "src/src/net/vardoconnector.h"  // CtxProxyParam

struct MRVctx;
class SignedCertificate;
namespace connector {
class TolvoServiceManager;
struct TolvoOpenSessionInfo;
class VardoServiceManager;
struct TolvoSessionState;
}  // namespace connector

// Vendor attributes of cloud objects.
constexpr CK_ATTRIBUTE_TYPE CKA_KARVEN_CLOUD_OBJECT = 0xABEC100AUL;
constexpr CK_ATTRIBUTE_TYPE CKA_KARVEN_OBJECT_DESCRIPTION = 0xABEC100BUL;
// The standard attribute (PKCS#11 v2.20) beyond the interface header.
constexpr CK_ATTRIBUTE_TYPE CKA_CLOUD_WRAP_WITH_TRUSTED = 0x210UL;

namespace novaricloud {

enum CertType { OWN_CERT = 0, CA_CERT = 1 };

// Kinds of object a cloud slot shows; the value is also the order in which
// a search tries them apart from the data object.
enum CardObject { PRIVATE_KEY = 1, CERTIFICATE = 2, CA_CERTIFICATE = 3, PUBLIC_KEY = 4, DATA_OBJECT = 5 };

// The decoded content of one certificate; the attribute lists of the slot
// point into these fields.
struct CardObjectInfo {
  CK_KEY_TYPE keyType = CK_UNAVAILABLE_INFORMATION;
  std::vector<unsigned char> value;
  std::vector<unsigned char> serialNumber;
  std::vector<unsigned char> issuer;
  std::vector<unsigned char> id;
  std::vector<unsigned char> subject;
  std::vector<unsigned char> label;
  std::vector<unsigned char> modulus;
  std::vector<unsigned char> publicExponent;
  // The length of a signature with the key: the modulus, or r and s of the
  // curve's order (0: not known).
  CK_ULONG signatureLength = 0;
  CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
  CK_BBOOL trueValue = CK_TRUE;
  CK_BBOOL falseValue = CK_FALSE;
  CK_CERTIFICATE_TYPE certificateType = CKC_X_509;
  CK_OBJECT_CLASS privateKeyClass = CKO_PRIVATE_KEY;
  CK_OBJECT_CLASS publicKeyClass = CKO_PUBLIC_KEY;
};

// One cloud slot. Its attribute lists point into its own fields, so a slot
// is built in place and never copied or moved.
struct CloudSlot {
  static constexpr CK_ULONG CertAttributeCount = 14;
  static constexpr CK_ULONG KeyAttributeCount = 24;

  CloudSlot() = default;
  // The password of a login (sessionPin) goes wiped with the slot.
  ~CloudSlot();
  CloudSlot(const CloudSlot&) = delete;
  CloudSlot& operator=(const CloudSlot&) = delete;

  CK_SLOT_ID slotId = 0;
  std::string label;
  remoteToken* token = nullptr;  // not owned; null once its configuration is gone
  std::string sessionId;
  std::string sessionPin;
  int maxInactivity = 0;
  time_t inactivityExpiry = 0;
  time_t validTo = 0;
  CK_ATTRIBUTE certAttributes[CertAttributeCount] = {};
  CardObjectInfo certInfo;
  CK_ATTRIBUTE caAttributes[CertAttributeCount] = {};
  CardObjectInfo caInfo;
  CK_ATTRIBUTE privateKeyAttributes[KeyAttributeCount] = {};
  CK_ATTRIBUTE publicKeyAttributes[KeyAttributeCount] = {};
  std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> addData;

  // The slot's own copies of what identifies its token: the configuration
  // rebuilds its token records on every reload.
  std::string devId;
  CloudType kind = SIGN;
  // Entries in use of each list (0: the object is not there).
  CK_ULONG certCount = 0;
  CK_ULONG caCount = 0;
  CK_ULONG privateKeyCount = 0;
  CK_ULONG publicKeyCount = 0;
};

// One PKCS#11 session on a cloud slot.
struct Session {
  unsigned int pinState = 0;
  std::string pin;
  std::string description;
  CK_SLOT_ID slotId = 0;
  CK_STATE state = CKS_RO_PUBLIC_SESSION;
  CK_FLAGS flags = 0;
  CK_ULONG deviceError = 0;
  // The objects the session has met, with the handle each got there.
  std::vector<CardObject> objects;
  std::vector<CK_OBJECT_HANDLE> handles;
  std::vector<CK_OBJECT_HANDLE> found;
  // A signature the service made that the caller's buffer could not take,
  // and the data it was made over: delivered by the next C_Sign of the same
  // data.
  std::vector<unsigned char> pendingSignature;
  std::vector<unsigned char> pendingData;
  CK_USER_TYPE userType = ~0UL;

  ~Session();
};

// The masked form of a service session id for log lines: the first and the
// last n characters around "**"; shorter ids stay as they are.
std::string getSessionIDRepresentation(std::string id, int n);
std::string getSessionIDRepresentation(long long id, int n);
// The module front's lock, let go while a login pauses between two polls of
// the phone's approval, so that the module's other calls (another thread's,
// or the close that ends the login) go on meanwhile.
struct LoginLockHandover {
  std::function<void()> release;
  // Takes the lock back; false when that failed and the lock is not held.
  std::function<bool()> retake;
};

// Overwrites the whole buffer of a string that held a secret, then empties it.
void wipeString(std::string& s);
// Wipes a local copy of a secret when it goes out of scope.
struct WipeOnExit {
  std::string& s;
  ~WipeOnExit() { wipeString(s); }
};
// True when the file can be opened for reading.
bool exists_test(const std::string& path);
// Fills one entry of an attribute list.
void addAttribute(CK_ATTRIBUTE* list, CK_ULONG at, CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length);

class CPkcs11ColudManager {
public:
  CPkcs11ColudManager();
  explicit CPkcs11ColudManager(const std::string& path);
  ~CPkcs11ColudManager();
  CPkcs11ColudManager(const CPkcs11ColudManager&) = delete;
  CPkcs11ColudManager& operator=(const CPkcs11ColudManager&) = delete;

  static const std::string& getConfFile();

  void init(const std::string& path);
  bool reload(const std::string& path);
  void setSlotNumbers(const CK_SLOT_ID& firstId);
  CK_ULONG getSlotCount() const;
  std::list<CloudSlot>::iterator getSlot(CK_SLOT_ID id);

  CK_RV getSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO* info);
  CK_RV getTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO* info);
  CK_RV getTokenAttribute(CK_SESSION_HANDLE h, CK_ULONG type, CK_BYTE* data, CK_ULONG* len);
  CK_RV GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE* list, CK_ULONG* count);
  CK_RV GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info);
  int getLastError() const { return lastError; }
  bool setCertInfo(CloudSlot& slot, CertType type, SignedCertificate* cert);
  bool setTlsMrvCtx(CloudType kind, const std::string& rootPath, const std::string& subPath);
  // Ends the service clients and their TLS contexts; the next reload makes
  // them again. Both steps below, one after the other.
  void releaseServices();
  // C_Finalize, under the module's lock: both service clients are taken out
  // of use (no call begins on them any more), with their TLS contexts and the
  // service sessions endAllSessions left to close. A call in flight on one
  // goes on.
  void detachServices();
  // Without the module's lock: waits for the call in flight on each detached
  // client, aborting it once it has taken serviceCallGrace; then closes the
  // sessions left at the service (after an abort on a new connection, with
  // short time-outs, until a close gets no answer) and ends the client and
  // its TLS context. A
  // call that an abort did not end within serviceAbortWait keeps its client
  // (and context), which are then left unfreed.
  void finishReleasedServices();

  // ---- sessions and objects ----
  void addSession(const CK_SESSION_HANDLE& handle, CK_SLOT_ID slotId, CK_STATE& state, const CK_FLAGS& flags,
                  const CK_ULONG& deviceError);
  CK_RV getSession(CK_SESSION_HANDLE handle, CK_SESSION_INFO* info);
  CK_RV closeSession(CK_SESSION_HANDLE handle);
  // The slot's records go first; the service session the slot holds is then
  // closed with `handover`'s lock let go (none: kept). CKR_CANT_LOCK when the
  // lock could not be taken back.
  CK_RV closeAllSession(CK_SLOT_ID slotId, const LoginLockHandover* handover = nullptr);
  // C_Finalize: every session and every login ends, the services' sessions
  // included (those of the remote-signing service are closed by the release
  // of the services, without the module's lock); the slots keep their numbers.
  void endAllSessions();
  CK_ULONG getOpenSessionCount(const CK_SLOT_ID& slotId) const;
  bool closeSlotServerSession(const CK_SLOT_ID& slotId);
  // A remote-signing service session is closed with `handover`'s lock let go
  // (none: kept); CKR_CANT_LOCK when it could not be taken back.
  CK_RV logout(CK_SESSION_HANDLE handle, const LoginLockHandover* handover = nullptr);
  CK_RV findObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* templ, CK_ULONG count,
                        std::vector<CK_OBJECT_HANDLE>& found);
  CK_RV findObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE* list, CK_ULONG max, CK_ULONG* count);
  CK_RV findObjectsFinal(CK_SESSION_HANDLE handle);
  void addFoundObject(CardObject kind, Session& session);
  CK_RV isValidObjectHandle(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object) const;
  // Some session holds the handle for one of its objects.
  bool holdsObjectHandle(CK_OBJECT_HANDLE object) const;
  CK_RV getObjectSize(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ULONG* size);
  CK_RV getAttributeValue_unlocked(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ,
                                   CK_ULONG count);
  CK_RV copyAddData(CK_ATTRIBUTE* templ, CK_ULONG count, std::list<CloudSlot>::iterator slot);
  // C_GetAttributeValue's answer for each attribute of `templ`, `find`
  // giving the object's attribute of a type (null: none).
  CK_RV answerAttributes(CK_ATTRIBUTE* templ, CK_ULONG count,
                         const std::function<const CK_ATTRIBUTE*(CK_ATTRIBUTE_TYPE)>& find);
  CK_RV SetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ, CK_ULONG count);
  CK_RV CreateObject(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* templ, CK_ULONG count, CK_OBJECT_HANDLE* object);
  bool setcertAtr(CK_ATTRIBUTE* attributes, CardObjectInfo& info);
  bool setprvKeyAtr(CloudSlot& slot);
  bool setpublKeyAtr(CloudSlot& slot);
  void setAddData(CloudSlot& slot);
  bool getSignedCertificate(SignedCertificate& cert, CertType type, CloudSlot& slot);
  CK_ULONG getObjectAtr(CardObject kind, const CloudSlot& slot) const;

  // ---- login and signing ----
  // A remote-signing login waits for the phone's approval, polling the
  // service; between two polls it lets `handover`'s lock go (none: it keeps
  // what it holds). The wait ends with CKR_FUNCTION_CANCELED when the login's
  // session or slot is closed or the module finalised meanwhile (at once, not
  // at the next poll), and when the wait limit is reached; CKR_CANT_LOCK when
  // the lock could not be taken back (nothing of the manager touched then).
  CK_RV login(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin, CK_ULONG pinLength,
              const LoginLockHandover* handover = nullptr);
  CK_RV signLogin(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin, CK_ULONG pinLength,
                  const LoginLockHandover* handover = nullptr);
  // Whether the slot's service session may serve a login with `pin`: the
  // local checks, then its state at the service (asked under the lock held).
  // False without waiting while another call is in flight on the client.
  bool hasValidSession(CloudSlot& slot, const std::string& pin);
  CK_RV signInit(CK_SESSION_HANDLE handle, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key);
  // The remote-signing service signs with `handover`'s lock let go (none:
  // kept); a session closed or logged out, or a slot gone, meanwhile gets no
  // signature. CKR_CANT_LOCK when the lock could not be taken back.
  CK_RV sign(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG dataLength, CK_BYTE* signature,
             CK_ULONG* signatureLength, const LoginLockHandover* handover = nullptr);
  // The sessions of every slot are closed first, one slot after the other,
  // each slot's service session with `handover`'s lock let go (none: kept),
  // so that a call in flight on one slot holds up neither this call nor the
  // others; CKR_CANT_LOCK when the lock could not be taken back.
  CK_RV SetTolvoParams(const char* devId, CK_ULONG devIdLength, const unsigned char* certificate,
                       CK_ULONG certificateLength, const LoginLockHandover* handover = nullptr);
  CK_RV SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user, CK_ULONG userLength,
                       const char* password, CK_ULONG passwordLength);

  // A child after fork: the logins the parent's threads were waiting in are
  // not in this process.
  void forgetLoginWaits() { loginWaits.clear(); }

  // ---- remote seal ----
  // The seal service opens its session with `handover`'s lock let go (none:
  // kept); a session closed or a slot gone meanwhile gets no login.
  CK_RV sealLogin(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin, CK_ULONG pinLength,
                  const LoginLockHandover* handover = nullptr);
  bool getSealPassword(const unsigned char* pin, CK_ULONG pinLength, const std::string& pwd, std::string& password);
  std::string getSealPasswordEncrypted(const unsigned char* pin, CK_ULONG pinLength, const std::string& password);

  // ---- what the module front asks besides the operations above ----
  bool isLoaded() const { return configured; }
  bool hidePhysTokens() const { return configured && config.hidePhysTokens; }
  CloudConfig& getConfig() { return config; }
  CK_SLOT_ID firstCloudSlotId() const { return firstSlotId; }

  std::string manufacturer = "NOVARI";
  std::string labelBase = "KARVEN";
  std::string noRightsPin;
  int sealKeyLength = 16;
  std::string lastSignPin;
  long sessionWaitLimit = 120;
  long sessionPollInterval = 5;
  // What finishReleasedServices gives a call in flight before it aborts it,
  // and then the aborted call to return.
  std::chrono::milliseconds serviceCallGrace{3000};
  std::chrono::milliseconds serviceAbortWait{40000};
  bool forceSignLogout = false;
  std::list<CloudSlot> slots;
  int lastError = 0;
  Pkcs11Logger logger{"CPkcs11ColudManager : "};
  CloudConfig config{std::string()};
  MRVctx* sealTlsCtx = nullptr;
  std::unique_ptr<connector::VardoServiceManager> sealServer;
  MRVctx* signTlsCtx = nullptr;
  std::unique_ptr<connector::TolvoServiceManager> signServer;
  CtxProxyParam proxy;
  CK_ULONG sessionCount = 0;
  CK_ULONG rwSessionCount = 0;
  std::map<CK_SESSION_HANDLE, Session> sessions;
  bool configured = false;
  CK_SLOT_ID firstSlotId = ~0UL;
  CK_SLOT_ID nextSlotId = 0;
  std::unique_ptr<tolvoToken> dynamicToken;
  // Where the handles of cloud objects come from: the module front hands out
  // one numbering for card, session and cloud objects, so that no handle of
  // one kind reaches an object of another. Unset (the manager alone), each
  // session numbers its objects from 1.
  std::function<CK_OBJECT_HANDLE()> newObjectHandle;

private:
  // A remote-signing login, registered for its calls at the service.
  struct LoginWait {
    CK_SESSION_HANDLE session;
    CK_SLOT_ID slot;
    // Written under loginWaitMutex; atomic, since the transport of the
    // login's service call reads it without the mutex to end its waits.
    std::atomic<bool> cancelled;
    // The login gives up (failure, wait limit): its service session goes.
    bool ending = false;
    // The service's session the login has opened and not yet handed to its
    // slot (the internal id, then the HSM id once open); closed at the
    // service when the login is cancelled or gives up.
    std::string serviceSession;
  };
  // Registers a login's wait for its scope.
  struct LoginRegistration {
    LoginRegistration(CPkcs11ColudManager& m, CK_SESSION_HANDLE h, CK_SLOT_ID s);
    ~LoginRegistration();
    LoginRegistration(const LoginRegistration&) = delete;
    LoginRegistration& operator=(const LoginRegistration&) = delete;
    CPkcs11ColudManager& manager;
    LoginWait wait;
  };
  enum class CallEnd { Done, LockLost, NoClient };
  // One call of the remote-signing client: the module's lock let go
  // (`handover`; none: kept), the client's own mutex held. A login that is
  // cancelled or gives up meanwhile has its service session closed right
  // after the call. NoClient: the client is gone (nothing called).
  CallEnd callSignService(LoginWait* wait, const LoginLockHandover* handover,
                          const std::function<void(connector::TolvoServiceManager&)>& call);
  // A login's openSignSession, on a thread of its own, the module's lock let
  // go meanwhile: a cancel of the login ends its wait at once while the call
  // goes on to the service's answer, which alone names the session the
  // service opened for the login; that session is then closed. The answer
  // in `rc` and `info` when the call ended before a cancel.
  CallEnd openLoginSession(LoginWait& wait, const LoginLockHandover* handover, const std::string& devId,
                           const std::string& pin, int& rc, connector::TolvoOpenSessionInfo& info);
  // The threads of the openSignSession calls that cancelled logins left;
  // `ended` is set as the thread's last step.
  struct AbandonedCall {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex abandonedMutex;
  std::list<AbandonedCall> abandonedCalls;
  // Joins the threads that have ended (all of them: waits for each).
  void joinAbandonedCalls(bool all);
  // Under signServiceMutex: closes the wait's service session when the
  // login is cancelled or gives up.
  void closeLoginServiceSession(connector::TolvoServiceManager& client, LoginWait& wait);
  // The login gives up: its service session is closed; CKR_CANT_LOCK when
  // the lock could not be taken back, else `rv`.
  CK_RV giveUpLogin(LoginWait& wait, const LoginLockHandover* handover, CK_RV rv);
  bool loginCancelled(LoginWait& wait);
  // The local checks of hasValidSession (no service call).
  bool heldSessionUsable(const CloudSlot& slot, const std::string& pin);
  CK_RV openValidSession(CK_SESSION_HANDLE handle, CK_SLOT_ID slotId, std::string& sid, const std::string& pin,
                         connector::TolvoSessionState& state, const LoginLockHandover* handover, LoginWait& wait);
  enum class PauseEnd { Resumed, Cancelled, LockLost };
  // The pause of `seconds` between two polls, the lock let go meanwhile;
  // ends early when the wait is cancelled.
  PauseEnd pauseLogin(LoginWait& wait, long seconds, const LoginLockHandover* handover);
  // Cancels the waits that `match` picks and wakes them.
  void cancelLoginWaits(const std::function<bool(const LoginWait&)>& match);
  // The remote-signing slot `slotId` if it still stands for device `devId`.
  CloudSlot* signSlot(CK_SLOT_ID slotId, const std::string& devId);

  // The waiting logins and their cancel flags: read by a login while it
  // pauses without the module's lock.
  std::mutex loginWaitMutex;
  std::condition_variable loginWaitWake;
  std::list<LoginWait*> loginWaits;
  // The remote-signing client has one SOAP context: one call at a time. A
  // login, a signature and a logout call it without the module's lock; every
  // other user holds the module's lock and takes this one after it (never
  // the other way round). Held, it keeps the client it found from being freed.
  std::mutex signServiceMutex;
  // signServer is replaced under the module's lock and this one; a call
  // without the module's lock reads it under this one.
  std::mutex signClientMutex;
  // The service sessions of the slots that endAllSessions ended, closed when
  // the services are released.
  std::vector<std::string> signSessionsToClose;
  // What detachServices took out of use, for finishReleasedServices.
  std::mutex retiredMutex;
  std::unique_ptr<connector::TolvoServiceManager> retiredSignServer;
  MRVctx* retiredSignTlsCtx = nullptr;
  std::vector<std::string> retiredSignSessions;
  // The remote-signing client a call can use now, or none.
  connector::TolvoServiceManager* currentSignServer();

  // The seal client, as the remote-signing one: one call at a time under
  // sealServiceMutex, taken after the module's lock or without it; sealServer
  // is replaced under the module's lock and sealClientMutex.
  std::mutex sealServiceMutex;
  std::mutex sealClientMutex;
  std::vector<std::string> sealSessionsToClose;
  std::unique_ptr<connector::VardoServiceManager> retiredSealServer;
  MRVctx* retiredSealTlsCtx = nullptr;
  std::vector<std::string> retiredSealSessions;
  connector::VardoServiceManager* currentSealServer();
  // One call of the seal client: the module's lock let go (`handover`; none:
  // kept), sealServiceMutex held. NoClient: the client is gone.
  CallEnd callSealService(const LoginLockHandover* handover,
                          const std::function<void(connector::VardoServiceManager&)>& call);
  // The remote-seal slot `slotId` if it still stands for device `devId`.
  CloudSlot* sealSlot(CK_SLOT_ID slotId, const std::string& devId);

  // The object a session knows by this handle; false when it knows none.
  static bool objectOf(const Session& session, CK_OBJECT_HANDLE object, CardObject& kind);
  void setDefaults();
  // Points every slot at its token in the configuration just read (by kind
  // and device id), or at none.
  void relinkSlotTokens();
  // The slot of a session record, or the end of the list.
  std::list<CloudSlot>::iterator slotOf(const Session& session) { return getSlot(session.slotId); }
  // Marks every record of the slot after a login: logged in, or the login
  // failed; `caller` gets the user type.
  void markSessions(CK_SLOT_ID slotId, CK_SESSION_HANDLE caller, bool ok, const std::string& pin);
  CK_RV signRemote(CK_SESSION_HANDLE handle, CloudSlot& slot, const CK_BYTE* data, CK_ULONG dataLength,
                   const LoginLockHandover* handover);
  // closeSlotServerSession with the remote-signing session closed whatever
  // forceSignLogout says (`force`), its call made with `handover`'s lock let
  // go; `lockLost` tells that the lock could not be taken back.
  bool closeSlotServerSession(CK_SLOT_ID slotId, bool force, const LoginLockHandover* handover, bool& lockLost);
  CK_RV logoutSession(CK_SESSION_HANDLE handle, bool force, const LoginLockHandover* handover);
  CK_RV sealSign(CK_SESSION_HANDLE handle, CloudSlot& slot, const CK_BYTE* data, CK_ULONG dataLength,
                 const LoginLockHandover* handover);
  const CK_ATTRIBUTE* objectAttributes(CardObject kind, const CloudSlot& slot, CK_ULONG& count) const;
};

}  // namespace novaricloud

#endif
