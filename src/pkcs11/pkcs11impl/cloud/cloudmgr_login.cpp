// Logins and signatures on cloud slots, with the remote-signing branch of
// each; the dynamic remote-signing token and the services' proxy.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "Base64.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "signcert.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"
#include "src/src/net/soapcryptctx.h"

namespace novaricloud {

namespace {

// Used for the log lines of heldSessionUsable. The buffer starts zeroed, so a time localtime_r
// cannot convert gives an empty text; a date with a four-digit year takes 19 of the 32 characters.
std::string localTimeText(time_t t)
{
  struct tm tmv;
  char text[32] = {};
  if (localtime_r(&t, &tmv)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tmv);
  return text;
}

// Equal over the PIN's bytes; the time does not depend on where they differ.
bool samePin(const std::string& a, const std::string& b)
{
  // Different lengths answer at once; the byte loop runs for equal lengths only, and two empty
  // PINs are equal.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // A bit set by one differing pair stays set to the end: '1' against '3' is 0x31 ^ 0x33 = 0x02,
  // so diff ends nonzero whatever the other bytes give.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// Login state belongs to the token, so each session record on the slot changes state, while the
// caller's alone changes its user type. signInit and sign test that user type, not the state.
// `pin` must not be the `pin` field of one of these records: the field is wiped before it is
// assigned, and the value would be lost for the records that follow.
void CPkcs11ColudManager::markSessions(CK_SLOT_ID slotId, CK_SESSION_HANDLE caller, bool ok, const std::string& pin)
{
  for (auto& r : sessions) {
    Session& s = r.second;
    if (s.slotId != slotId) continue;
    const bool rw = (s.flags & CKF_RW_SESSION) != 0;
    if (ok) {
      s.pinState = 1;
      // Wiped first, since an assignment may leave the tail of a longer old PIN in the buffer or
      // hand the buffer back unwiped.
      wipeString(s.pin);
      s.pin = pin;
      s.state = rw ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
    } else {
      // Logged out: the PIN of an earlier login has no use any more.
      s.pinState = 2;
      wipeString(s.pin);
      s.state = rw ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
    // A failed login also takes away the user type the caller had from an earlier one, so its next
    // signInit answers CKR_USER_NOT_LOGGED_IN.
    if (r.first == caller) s.userType = ok ? CKU_USER : ~0UL;
  }
}

CK_RV CPkcs11ColudManager::login(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin,
                                 CK_ULONG pinLength, const LoginLockHandover* handover)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("login", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  // The token pointer is null once its configuration is gone, so it is tested before the kind is
  // asked; such a slot gives the same answer as an unknown session.
  if (slot == slots.end() || !slot->token) {
    logger.LogEntry("login", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  if (slot->token->getCloudType() == SIGN) return signLogin(handle, userType, pin, pinLength, handover);
  return sealLogin(handle, userType, pin, pinLength, handover);
}

// Ends in one of three ways: a login without sign rights, which asks nothing of the service; the
// reuse of the service session the slot holds; or a new one from openValidSession. The module's
// lock may be let go in several places, and after each one slot and session are looked up again by
// id, since iterators and pointers from before may be stale. Success and a wrong PIN reach
// markSessions; other failures return earlier and leave the login state of the records to the
// steps already run.
CK_RV CPkcs11ColudManager::signLogin(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin,
                                     CK_ULONG pinLength, const LoginLockHandover* handover)
{
  static const char F[] = "signLogin";
  logger.LogEntry(F, StateInfo, CKR_OK, "hSession=%lu, userType=%lu, ulPinLen=%lu", handle, userType, pinLength);
  if (userType != CKU_USER) {
    logger.LogEntry(F, StateError, CKR_USER_TYPE_INVALID, "Wrong user type. Required CKU_USER");
    return CKR_USER_TYPE_INVALID;
  }
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  // Copies: the slot list may be rebuilt while the login waits for the
  // phone's approval without the lock.
  const CK_SLOT_ID slotId = slot->slotId;
  const std::string devId = slot->devId;
  const char* dev = devId.c_str();
  if (!slot->token || slot->token->getCloudType() != SIGN) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "(%s)Wrong token type", dev);
    return CKR_SESSION_HANDLE_INVALID;
  }
  // The PIN comes with a length and need not end in a zero byte; a null pointer counts as an empty
  // PIN whatever the length says. WipeOnExit is declared after the copy, so it runs before the
  // string is destroyed, on every return below.
  std::string thePin(pin ? reinterpret_cast<const char*>(pin) : "", pin ? pinLength : 0);
  WipeOnExit wipePin{thePin};
  bool ok = true;
  // `ok` stays true here, so the records become logged in although no service session was opened.
  // lastSignPin takes this PIN too: after logins with "1234", then an empty PIN, then "1234"
  // again, the last one finds a different lastSignPin and opens a new service session instead of
  // reusing the old.
  if (thePin.empty() || samePin(thePin, noRightsPin)) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Login without sign rights", dev);
  } else {
    if (!signServer || !signServer->validConnection()) {
      logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "unsupported state");
      return CKR_GENERAL_ERROR;
    }
    // Every call at the service below lets the module's lock go: the
    // registration lets a close of the session or slot, or C_Finalize,
    // cancel the login meanwhile.
    LoginRegistration registration(*this, handle, slotId);
    bool valid = false;
    if (heldSessionUsable(*slot, thePin)) {
      // The lambda below runs without the module's lock, when the slot may already be gone, so it
      // works on a copy of the id.
      const std::string held = slot->sessionId;
      connector::TolvoSessionState st;
      int src = -1;
      const CallEnd end = callSignService(&registration.wait, handover, [&](connector::TolvoServiceManager& c) {
        src = c.getSignSessionState(held, st);
      });
      if (end == CallEnd::LockLost) return CKR_CANT_LOCK;
      // `slot` may be stale from here on. The cancel flag, the slot and the session are tested
      // apart, because each can go without the others: the slots may be listed anew while the
      // session's record stands.
      CloudSlot* now = signSlot(slotId, devId);
      if (loginCancelled(registration.wait) || !now || sessions.find(handle) == sessions.end()) {
        logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "User cancelled operation");
        return CKR_FUNCTION_CANCELED;
      }
      if (end != CallEnd::Done || src != 0) {
        logger.LogEntry("hasValidSession", StateInfo, CKR_OK, "signServer login getSignSessionState failed. Return false");
      } else if (st.state != connector::SESSION_OPEN) {
        logger.LogEntry("hasValidSession", StateInfo, CKR_OK, "session exists but is in state: %d. Return false",
                        st.state);
      } else {
        now->sessionId = st.sessionHsmId;
        logger.LogEntry("hasValidSession", StateInfo, CKR_OK, "reusing session %s. Return true",
                        getSessionIDRepresentation(now->sessionId, 2).c_str());
        // Confirms only that the service still has the session open; the reuse below also asks
        // that the PIN is that of the last successful login.
        valid = true;
      }
    }
    CloudSlot* cur = signSlot(slotId, devId);
    if (!cur) return CKR_FUNCTION_CANCELED;
    if (!cur->sessionId.empty() && valid && samePin(thePin, lastSignPin)) {
      logger.LogEntry(F, StateInfo, CKR_OK, "using old Session: %s",
                      getSessionIDRepresentation(cur->sessionId, 2).c_str());
    } else {
      const bool hadSession = !cur->sessionId.empty();
      if (hadSession) logger.LogEntry(F, StateInfo, CKR_OK, "sessionId isn't empty");
      logger.LogEntry(F, StateInfo, CKR_OK, "pwd isn't empty");
      if (!valid) logger.LogEntry(F, StateInfo, CKR_OK, "session isn't valid");
      // A session opened under another PIN is ended before the new one is opened. With the same
      // PIN this step is skipped, and openValidSession just clears the old id from the slot.
      if (hadSession && !samePin(thePin, lastSignPin)) {
        const CK_RV out = logoutSession(handle, true, handover);
        if (out == CKR_CANT_LOCK) return out;
        // The service closed the old session without the lock.
        if (loginCancelled(registration.wait) || !signSlot(slotId, devId) || sessions.find(handle) == sessions.end()) {
          logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "User cancelled operation");
          return CKR_FUNCTION_CANCELED;
        }
      }
      std::string sid;
      connector::TolvoSessionState state;
      const CK_RV rc = openValidSession(handle, slotId, sid, thePin, state, handover, registration.wait);
      // The lock was lost: nothing of the manager is touched any more.
      if (rc == CKR_CANT_LOCK) return rc;
      if (rc == CKR_FUNCTION_CANCELED) {
        logger.LogEntry(F, StateError, rc, "User cancelled operation");
        return rc;
      }
      if (rc == CKR_DEVICE_ERROR) {
        logger.LogEntry(F, StateError, rc, "Connection error");
        return rc;
      }
      // Only the service's answer that the PIN is wrong counts as a wrong
      // PIN; every other failure is returned as it is.
      if (rc != CKR_OK && rc != CKR_PIN_INCORRECT) return rc;
      ok = rc == CKR_OK;
    }
  }
  markSessions(slotId, handle, ok, thePin);
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)END pinState=%u", dev, ok ? 1u : 2u);
  if (!ok) return CKR_PIN_INCORRECT;
  // Reached by successful logins only. The value is one for the whole manager, so a remote-signing
  // login on another slot replaces it as well.
  wipeString(lastSignPin);
  lastSignPin = thePin;
  return CKR_OK;
}

// The module's lock is let go before the wait and taken back after loginWaitMutex is free again.
// Taking it back inside the inner block could deadlock with a thread that holds the module's lock
// and wants loginWaitMutex to cancel this login. With `seconds` at 0 or below nothing is let go
// and just the cancel flag is read.
CPkcs11ColudManager::PauseEnd CPkcs11ColudManager::pauseLogin(LoginWait& wait, long seconds,
                                                             const LoginLockHandover* handover)
{
  if (seconds > 0) {
    if (handover) handover->release();
    {
      std::unique_lock<std::mutex> hold(loginWaitMutex);
      // The predicate is tested before the first sleep too, so a cancel that came between the
      // release and this line ends the pause at once; it also sends a login woken for another
      // login's cancel back to sleep.
      loginWaitWake.wait_for(hold, std::chrono::seconds(seconds), [&wait] { return wait.cancelled.load(); });
    }
    if (handover && !handover->retake()) return PauseEnd::LockLost;
  }
  // Read again after the lock is back: a cancel may have come after the pause ran out, while this
  // thread was waiting for the module's lock.
  std::lock_guard<std::mutex> hold(loginWaitMutex);
  return wait.cancelled ? PauseEnd::Cancelled : PauseEnd::Resumed;
}

// `match` runs with loginWaitMutex held, so it must not call anything that takes that mutex, such
// as loginCancelled. Waits cancelled earlier are passed over, so a second close of the same slot
// wakes and logs nothing.
void CPkcs11ColudManager::cancelLoginWaits(const std::function<bool(const LoginWait&)>& match)
{
  bool any = false;
  {
    std::lock_guard<std::mutex> hold(loginWaitMutex);
    for (LoginWait* w : loginWaits)
      if (!w->cancelled && match(*w)) {
        // Set under the mutex the pause sleeps on; otherwise a login that had just tested the flag
        // could fall asleep after the notification and notice the cancel only when its pause ran
        // out.
        w->cancelled = true;
        any = true;
      }
  }
  if (any) {
    logger.LogEntry("cancelLoginWaits", StateInfo, CKR_OK, "a login waiting for acceptance is cancelled");
    // The waiting logins share one condition variable, so all are woken and each looks at its own
    // flag.
    loginWaitWake.notify_all();
  }
}

// The device id is compared as well, because after the slots are listed anew the same number may
// stand for another device. The pointer holds only as long as the module's lock is kept; after
// each release the slot must be asked for again.
CloudSlot* CPkcs11ColudManager::signSlot(CK_SLOT_ID slotId, const std::string& devId)
{
  auto slot = getSlot(slotId);
  if (slot == slots.end() || slot->kind != SIGN || !slot->token || slot->devId != devId) return nullptr;
  return &*slot;
}

CPkcs11ColudManager::LoginRegistration::LoginRegistration(CPkcs11ColudManager& m, CK_SESSION_HANDLE h,
                                                          CK_SLOT_ID s)
    : manager(m), wait{h, s, false, false, std::string()}
{
  // The list keeps the address of `wait`, so the registration has to stay in place for the whole
  // login; its copy operations are deleted for that reason.
  std::lock_guard<std::mutex> hold(manager.loginWaitMutex);
  manager.loginWaits.push_back(&wait);
}

CPkcs11ColudManager::LoginRegistration::~LoginRegistration()
{
  // Needs loginWaitMutex alone, so it also works on the returns where the module's lock was lost.
  // If forgetLoginWaits has emptied the list, remove finds nothing and does no harm.
  std::lock_guard<std::mutex> hold(manager.loginWaitMutex);
  manager.loginWaits.remove(&wait);
}

bool CPkcs11ColudManager::loginCancelled(LoginWait& wait)
{
  std::lock_guard<std::mutex> hold(loginWaitMutex);
  return wait.cancelled;
}

// The caller holds signServiceMutex, which keeps `client` alive and its context to one call. For a
// login that is neither cancelled nor giving up this does nothing.
void CPkcs11ColudManager::closeLoginServiceSession(connector::TolvoServiceManager& client, LoginWait& wait)
{
  std::string id;
  {
    std::lock_guard<std::mutex> hold(loginWaitMutex);
    if (!wait.cancelled && !wait.ending) return;
    // The id is taken out under the mutex, so a session is closed at most once, and the service is
    // called after the mutex is free, so that cancelling another login does not wait for the
    // network. A close that fails is logged and not tried again, the id being gone from the wait.
    id.swap(wait.serviceSession);
  }
  if (id.empty()) return;
  std::string text;
  const int rc = client.closeSignSession(id, text);
  logger.LogEntry("closeLoginServiceSession", rc == 0 ? StateInfo : StateError, rc == 0 ? CKR_OK : CKR_GENERAL_ERROR,
                  "the abandoned login's service session %s closed: %d %s",
                  getSessionIDRepresentation(id, 2).c_str(), rc, text.c_str());
  wipeString(id);
}

// The order of the locks matters: the module's lock is let go before signServiceMutex is taken,
// and taken back after that one is free. Otherwise this thread could hold the client while waiting
// for the module's lock, and another thread the reverse. `call` runs without the module's lock, so
// it should touch its captures and the client, not the slots or sessions. LockLost outranks the
// result of the call.
CPkcs11ColudManager::CallEnd CPkcs11ColudManager::callSignService(
    LoginWait* wait, const LoginLockHandover* handover,
    const std::function<void(connector::TolvoServiceManager&)>& call)
{
  if (handover) handover->release();
  bool called = false;
  {
    std::lock_guard<std::mutex> hold(signServiceMutex);
    if (connector::TolvoServiceManager* client = currentSignServer()) {
      // A cancel of the login ends the call's waits for the service at
      // once; the close of its service session below is not cancelled.
      struct Watch {
        // The destructor covers a `call` that leaves by an exception: the transport must not keep
        // a pointer to the flag of a login whose registration is about to go. A signature passes
        // no wait and so sets no flag.
        SoapCryptCtx* transport;
        ~Watch()
        {
          if (transport) transport->cancelFlag = nullptr;
        }
      } watch{wait ? client->getTransport() : nullptr};
      if (watch.transport) watch.transport->cancelFlag = &wait->cancelled;
      call(*client);
      // Must come before the close below. After a cancel the flag is still true and would end the
      // waits of that close as well, leaving the session open at the service.
      if (watch.transport) watch.transport->cancelFlag = nullptr;
      called = true;
      if (wait) closeLoginServiceSession(*client, *wait);
    }
  }
  if (handover && !handover->retake()) return CallEnd::LockLost;
  return called ? CallEnd::Done : CallEnd::NoClient;
}

namespace {

// One openSignSession call shared by the login and the thread that makes it.
struct OpenCall {
  // Guards the flags and the result below while both threads run. The login and its thread each
  // hold the object by shared_ptr, since a cancelled login returns before the thread has ended.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  bool called = false;
  // The thread has begun the call with `pin` (it had the client first).
  bool started = false;
  int rc = connector::RC_FAILURE;
  connector::TolvoOpenSessionInfo info;
  // The thread's copy of the PIN, wiped once the request is out, or by the
  // cancel of a login whose call has not begun (still waiting for the
  // client another call holds).
  std::string pin;
  // Set by a cancel of the login: until the request is out it ends the call,
  // which has asked nothing of the service yet.
  std::atomic<bool> cancel{false};
  ~OpenCall() { wipeString(pin); }
};

}  // namespace

// The login watches the worker thread in short slices instead of making the call itself, so a
// cancel returns control while the service is still working. Whoever is left at the end owns the
// opened session: the login, which records it in `wait`, or the abandoned thread, which closes it.
CPkcs11ColudManager::CallEnd CPkcs11ColudManager::openLoginSession(LoginWait& wait,
                                                                   const LoginLockHandover* handover,
                                                                   const std::string& devId, const std::string& pin,
                                                                   int& rc, connector::TolvoOpenSessionInfo& info)
{
  auto call = std::make_shared<OpenCall>();
  call->pin = pin;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Collects threads of earlier cancelled logins that have set `ended`; those still in their call
  // are left alone, so this hardly waits.
  joinAbandonedCalls(false);
  if (handover) handover->release();
  std::thread worker;
  try {
    // `call`, `ended` and `devId` are captured by value because the thread may outlive this
    // function. It uses the manager through `this`, so the manager must outlive it; hence it is
    // kept joinable in abandonedCalls rather than detached.
    worker = std::thread([this, call, ended, devId] {
      {
        std::lock_guard<std::mutex> hold(signServiceMutex);
        connector::TolvoServiceManager* client = currentSignServer();
        int r = connector::RC_FAILURE;
        connector::TolvoOpenSessionInfo got;
        // A login cancelled while this call waited for the client asks
        // nothing of the service (its PIN copy is already wiped).
        {
          // The login sets `abandoned` and reads `started` under this same mutex, so one of two
          // things holds: the cancel came first, the login wipes the PIN and no call is made; or
          // the call began first, and from then on the PIN is touched by this thread alone.
          std::lock_guard<std::mutex> hold(call->mutex);
          if (call->abandoned) client = nullptr;
          call->started = client != nullptr;
        }
        if (client) {
          std::string description;
          // Once the request is out, the call keeps no PIN and waits on for
          // the session it may open (closed below when the login is gone),
          // a cancel no longer ending it.
          SoapCryptCtx* transport = client->getTransport();
          transport->cancelFlag = &call->cancel;
          r = client->openSession(devId, call->pin, &description, got, [&call, transport] {
            wipeString(call->pin);
            transport->cancelFlag = nullptr;
          });
          // For a call that ended before its request was out, where the callback never cleared the
          // pointer.
          transport->cancelFlag = nullptr;
        }
        wipeString(call->pin);
        bool abandoned;
        {
          // Setting `done` and reading `abandoned` in one step leaves no gap between the two
          // threads. Either the login sees `done` and takes over the session, or this thread sees
          // `abandoned` and closes it below; it cannot be left without an owner or be closed by
          // both.
          std::lock_guard<std::mutex> hold(call->mutex);
          call->done = true;
          call->called = client != nullptr;
          call->rc = r;
          call->info = got;
          abandoned = call->abandoned;
        }
        call->finished.notify_all();
        // The login is gone: the session opened for it is closed at once.
        if (abandoned && client && r == 0 && !got.internalId.empty()) {
          std::string text;
          const int closed = client->closeSignSession(got.internalId, text);
          logger.LogEntry("openLoginSession", closed == 0 ? StateInfo : StateError,
                          closed == 0 ? CKR_OK : CKR_GENERAL_ERROR,
                          "the cancelled login's service session %s closed: %d %s",
                          getSessionIDRepresentation(got.internalId, 2).c_str(), closed, text.c_str());
        }
      }
      *ended = true;
    });
  } catch (const std::system_error&) {
    // The thread could not be started, but the module's lock is already let go and must be taken
    // back before returning. openValidSession treats NoClient as a cancelled login.
    if (handover && !handover->retake()) return CallEnd::LockLost;
    return CallEnd::NoClient;
  }
  bool cancelled = false;
  {
    std::unique_lock<std::mutex> hold(call->mutex);
    // `done` is tested before the cancel flag, so an answer that is already there is always taken
    // over by the login, even if it was cancelled in the same moment; openValidSession then finds
    // the cancel and has the session closed.
    while (!call->done) {
      if (loginCancelled(wait)) {
        call->abandoned = true;
        call->cancel = true;
        // A call that has not begun keeps no PIN for the time it would wait
        // for the client.
        if (!call->started) wipeString(call->pin);
        cancelled = true;
        break;
      }
      // A cancel wakes no one here: it is seen within a slice.
      call->finished.wait_for(hold, std::chrono::milliseconds(50));
    }
  }
  bool called = true;
  // `rc` and `info` stay as the caller set them and the result is still Done; the caller learns of
  // the cancel from the flag of its wait.
  if (cancelled) {
    std::lock_guard<std::mutex> hold(abandonedMutex);
    abandonedCalls.push_back(AbandonedCall{std::move(worker), ended});
  } else {
    // After the join the thread has ended and released signServiceMutex, so the results are read
    // without call->mutex.
    worker.join();
    rc = call->rc;
    info = call->info;
    called = call->called;
    if (rc == 0 && !info.internalId.empty()) {
      std::lock_guard<std::mutex> hold(loginWaitMutex);
      // From here on a cancel or a failure of the login closes this session through
      // closeLoginServiceSession.
      wait.serviceSession = info.internalId;
    }
  }
  if (handover && !handover->retake()) return CallEnd::LockLost;
  return called ? CallEnd::Done : CallEnd::NoClient;
}

// The chosen threads are moved to a local list under the mutex and joined outside it, so that
// another login can file its thread meanwhile. Must not be called with signServiceMutex held: a
// thread that still waits for the client would never end.
void CPkcs11ColudManager::joinAbandonedCalls(bool all)
{
  std::list<AbandonedCall> done;
  {
    std::lock_guard<std::mutex> hold(abandonedMutex);
    for (auto it = abandonedCalls.begin(); it != abandonedCalls.end();) {
      if (all || *it->ended) {
        // The iterator is advanced before the node moves; afterwards it would walk on in the other
        // list.
        done.splice(done.end(), abandonedCalls, it++);
      } else {
        ++it;
      }
    }
  }
  for (AbandonedCall& c : done)
    if (c.thread.joinable()) c.thread.join();
}

// Takes and frees the locks in the order of callSignService, but has no login wait: nothing here
// ends the call early or closes a session after it. The caller has to look up slot and session
// again afterwards.
CPkcs11ColudManager::CallEnd CPkcs11ColudManager::callSealService(
    const LoginLockHandover* handover, const std::function<void(connector::VardoServiceManager&)>& call)
{
  if (handover) handover->release();
  bool called = false;
  {
    std::lock_guard<std::mutex> hold(sealServiceMutex);
    if (connector::VardoServiceManager* client = currentSealServer()) {
      call(*client);
      called = true;
    }
  }
  if (handover && !handover->retake()) return CallEnd::LockLost;
  return called ? CallEnd::Done : CallEnd::NoClient;
}

CloudSlot* CPkcs11ColudManager::sealSlot(CK_SLOT_ID slotId, const std::string& devId)
{
  auto slot = getSlot(slotId);
  if (slot == slots.end() || slot->kind != SEAL || !slot->token || slot->devId != devId) return nullptr;
  return &*slot;
}

CK_RV CPkcs11ColudManager::giveUpLogin(LoginWait& wait, const LoginLockHandover* handover, CK_RV rv)
{
  bool open;
  {
    std::lock_guard<std::mutex> hold(loginWaitMutex);
    // Set before the call below, because closeLoginServiceSession closes nothing for a login that
    // is neither ending nor cancelled.
    wait.ending = true;
    open = !wait.serviceSession.empty();
  }
  // The empty call is there for what callSignService does after it, the close of the wait's
  // session. With no session open the service is not asked and the module's lock stays held. A
  // close that fails does not change `rv`.
  if (open && callSignService(&wait, handover, [](connector::TolvoServiceManager&) {}) == CallEnd::LockLost)
    return CKR_CANT_LOCK;
  return rv;
}

// Opens a session at the service, then polls its state until it is open, ended, cancelled or the
// wait limit is reached. On success the slot owns the service session; on the other ways out the
// session is closed through giveUpLogin, or the service itself has ended it, or none was opened.
// `wait` must be registered, or a cancel could not find this login.
CK_RV CPkcs11ColudManager::openValidSession(CK_SESSION_HANDLE handle, CK_SLOT_ID slotId, std::string& sid,
                                            const std::string& pin, connector::TolvoSessionState& state,
                                            const LoginLockHandover* handover, LoginWait& wait)
{
  static const char F[] = "openValidSession";
  CloudSlot* slot = nullptr;
  {
    auto found = getSlot(slotId);
    if (found == slots.end()) return CKR_SESSION_HANDLE_INVALID;
    slot = &*found;
  }
  const std::string devId = slot->devId;
  const char* dev = devId.c_str();
  logger.LogEntry(F, StateInfo, CKR_OK, "Clearing session (%s)", dev);
  // Cleared before the attempt, so a failed login leaves the slot without a service session and a
  // later signature cannot use the old one.
  slot->sessionId.clear();
  connector::TolvoOpenSessionInfo info;
  int rc = connector::RC_FAILURE;
  const CallEnd opened = openLoginSession(wait, handover, devId, pin, rc, info);
  if (opened == CallEnd::LockLost) return CKR_CANT_LOCK;
  // Without the lock the slots may have been listed anew, the session
  // closed or the module finalised: the login goes on only where all stand.
  auto gone = [&] {
    // Also renews `slot` for the code that follows, so gone() has to be called after each release
    // of the module's lock and before `slot` is used.
    slot = signSlot(slotId, devId);
    return opened == CallEnd::NoClient || loginCancelled(wait) || !slot || sessions.find(handle) == sessions.end() ||
           !signServer;
  };
  if (gone()) {
    logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login cancelled", dev);
    return giveUpLogin(wait, handover, CKR_FUNCTION_CANCELED);
  }
  // Tested after gone(), since a cancelled open returns with rc still at RC_FAILURE and would
  // otherwise be reported as a connection error. No session was recorded for a failed open, so
  // these returns need no giveUpLogin.
  if (rc != 0) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "(%s)signServer login error = %s, number: %d", dev,
                    info.errorText.c_str(), rc);
    // No answer of the service (a refused connection, a TLS handshake that
    // failed or never completed, a time-out): the device's error, never a
    // PIN's answer.
    if (rc == connector::RC_FAILURE || rc == connector::RC_SECURE_CHANNEL) return CKR_DEVICE_ERROR;
    // Of the service's own answers this one alone becomes a wrong PIN; the others are kept for
    // getLastError and returned as CKR_GENERAL_ERROR.
    if (rc == 53) return CKR_PIN_INCORRECT;
    lastError = rc;
    return CKR_GENERAL_ERROR;
  }
  logger.LogEntry(F, StateInfo, CKR_OK, "openSession returned session internal id: %s",
                  getSessionIDRepresentation(info.internalId, 2).c_str());
  // Every poll counts at least one second, so that the wait always ends.
  const long step = sessionPollInterval > 0 ? sessionPollInterval : 1;
  // With the defaults, 120 and a step of 5, `remaining` runs 120, 115, ... 5: 24 polls with a
  // pause of 5 seconds after each. The time the calls take is not counted, so the real wait can be
  // longer. A limit below 1 makes no poll and gives the login up at once.
  for (long remaining = sessionWaitLimit; remaining >= 1; remaining -= step) {
    int src = connector::RC_FAILURE;
    const CallEnd polled = callSignService(&wait, handover, [&](connector::TolvoServiceManager& c) {
      src = c.getSignSessionState(info.internalId, state);
      // The id is brought up to date inside the call, because callSignService looks at it right
      // afterwards: a login cancelled during this poll must close the session by the id that is
      // valid now.
      std::lock_guard<std::mutex> hold(loginWaitMutex);
      if (src != 0 || state.state == connector::SESSION_AWAITING_ACCEPTANCE) return;
      // Open: the session to close is the HSM's; any other state is the
      // service's own end of the session.
      if (state.state == connector::SESSION_OPEN && !state.sessionHsmId.empty())
        wait.serviceSession = state.sessionHsmId;
      else if (state.state != connector::SESSION_OPEN)
        wait.serviceSession.clear();
    });
    if (polled == CallEnd::LockLost) return CKR_CANT_LOCK;
    if (gone()) {
      logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login: cancelled, or the slot or session is gone",
                      dev);
      return giveUpLogin(wait, handover, CKR_FUNCTION_CANCELED);
    }
    if (src != 0) {
      logger.LogEntry(F, StateError, CKR_FUNCTION_FAILED, "signServer login getSignSessionState failed");
      return giveUpLogin(wait, handover, CKR_FUNCTION_FAILED);
    }
    if (state.state == connector::SESSION_OPEN) {
      {
        // The slot holds the service session from now on.
        std::lock_guard<std::mutex> hold(loginWaitMutex);
        // Emptied so that a cancel arriving from now on does not close the session the slot is
        // about to take over.
        wipeString(wait.serviceSession);
      }
      wipeString(slot->sessionPin);
      // heldSessionUsable compares the next login's PIN with this copy; a different PIN does not
      // get the open session.
      slot->sessionPin = pin;
      slot->sessionId = state.sessionHsmId;
      // A value of 0 makes heldSessionUsable refuse the session, so each login then opens a new
      // one. The inactivity time itself starts with the first signature, in signRemote.
      slot->maxInactivity = state.ttlAfterSign;
      slot->inactivityExpiry = 0;
      // The service states validUntil in seconds since 1970, as time().
      slot->validTo = static_cast<time_t>(state.validUntil);
      sid = getSessionIDRepresentation(slot->sessionId, 2);
      logger.LogEntry(F, StateInfo, CKR_OK, "(%s)New session ID: %s", dev, sid.c_str());
      logger.LogEntry(F, StateInfo, CKR_OK, "(%s)maxInactivity: %d, validTo: %lu", dev, slot->maxInactivity,
                      static_cast<unsigned long>(slot->validTo));
      return CKR_OK;
    }
    slot->maxInactivity = 0;
    slot->inactivityExpiry = 0;
    if (state.state == connector::SESSION_AWAITING_ACCEPTANCE) {
      logger.LogEntry(F, StateInfo, CKR_OK, "(%s)signServer waiting for acceptance", dev);
      // Gets the interval as configured, not `step`: with an interval of 0 there is no pause, and
      // the step of 1 still brings the loop to its end.
      const PauseEnd pause = pauseLogin(wait, sessionPollInterval, handover);
      if (pause == PauseEnd::LockLost) return CKR_CANT_LOCK;
      if (pause == PauseEnd::Cancelled || gone()) {
        logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login cancelled while waiting", dev);
        return giveUpLogin(wait, handover, CKR_FUNCTION_CANCELED);
      }
      continue;
    }
    // The service has ended the session in these states and the poll has already emptied
    // wait.serviceSession, so they return without giveUpLogin. The wrong PIN is the one state that
    // makes signLogin mark the slot's sessions as logged out.
    switch (state.state) {
      case connector::SESSION_TRANSACTION_REJECTED:
        logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login error session rejected", dev);
        return CKR_FUNCTION_CANCELED;
      case connector::SESSION_TRANSACTION_TIMED_OUT:
        logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login error session timed out", dev);
        return CKR_FUNCTION_CANCELED;
      case connector::SESSION_CLOSED_BY_USER:
        logger.LogEntry(F, StateError, CKR_FUNCTION_FAILED, "(%s)signServer login error session closed by user", dev);
        return CKR_FUNCTION_FAILED;
      case connector::SESSION_EXPIRED:
        logger.LogEntry(F, StateError, CKR_FUNCTION_FAILED, "(%s)signServer login error session expired", dev);
        return CKR_FUNCTION_FAILED;
      case connector::SESSION_WRONG_PIN:
        logger.LogEntry(F, StateError, CKR_PIN_INCORRECT, "(%s)signServer login error wrong pin", dev);
        return CKR_PIN_INCORRECT;
      default:
        logger.LogEntry(F, StateError, CKR_FUNCTION_FAILED, "(%s)signServer login error", dev);
        return CKR_FUNCTION_FAILED;
    }
  }
  logger.LogEntry(F, StateError, CKR_FUNCTION_CANCELED, "(%s)signServer login error pkcs11 timed out (2 min) ", dev);
  // The session is still waiting for approval here, so its internal id is in the wait and
  // giveUpLogin closes it; an approval given later finds no login that would use it.
  return giveUpLogin(wait, handover, CKR_FUNCTION_CANCELED);
}

bool CPkcs11ColudManager::heldSessionUsable(const CloudSlot& slot, const std::string& pin)
{
  static const char F[] = "hasValidSession";
  const std::string masked = getSessionIDRepresentation(slot.sessionId, 2);
  if (slot.sessionId.empty()) {
    logger.LogEntry(F, StateInfo, CKR_OK, "sessionID is empty. Return false");
    return false;
  }
  if (!samePin(slot.sessionPin, pin)) {
    logger.LogEntry(F, StateInfo, CKR_OK, "password is diffrent. Return false");
    return false;
  }
  if (slot.maxInactivity == 0) {
    logger.LogEntry(F, StateInfo, CKR_OK, "session %s has 0 validity time. Return false", masked.c_str());
    return false;
  }
  const time_t now = time(nullptr);
  // The last second still counts: with validTo 1000 the session is usable at 1000 and refused at
  // 1001.
  if (slot.validTo < now) {
    logger.LogEntry(F, StateInfo, CKR_OK, "session %s is expired. ValidTo: %s, Now: %s. Return false", masked.c_str(),
                    localTimeText(slot.validTo).c_str(), localTimeText(now).c_str());
    return false;
  }
  return true;
}

// Makes the checks signLogin makes for itself, but without letting the module's lock go, so `slot`
// stays valid throughout. False means not confirmed and does not prove that the session is closed.
bool CPkcs11ColudManager::hasValidSession(CloudSlot& slot, const std::string& pin)
{
  static const char F[] = "hasValidSession";
  if (!heldSessionUsable(slot, pin)) return false;
  if (!signServer) return false;
  connector::TolvoSessionState state;
  int rc;
  {
    // Under the module's lock: a call in flight on the client (a signature,
    // a login's poll) is not waited for, the session is then not confirmed.
    std::unique_lock<std::mutex> hold(signServiceMutex, std::try_to_lock);
    if (!hold.owns_lock()) {
      logger.LogEntry(F, StateInfo, CKR_OK, "signServer busy. Return false");
      return false;
    }
    rc = signServer->getSignSessionState(slot.sessionId, state);
  }
  if (rc != 0) {
    logger.LogEntry(F, StateInfo, CKR_OK, "signServer login getSignSessionState failed. Return false");
    return false;
  }
  if (state.state != connector::SESSION_OPEN) {
    logger.LogEntry(F, StateInfo, CKR_OK, "session exists but is in state: %d. Return false", state.state);
    return false;
  }
  slot.sessionId = state.sessionHsmId;
  logger.LogEntry(F, StateInfo, CKR_OK, "reusing session %s. Return true",
                  getSessionIDRepresentation(slot.sessionId, 2).c_str());
  return true;
}

CK_RV CPkcs11ColudManager::signInit(CK_SESSION_HANDLE handle, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE)
{
  static const char F[] = "signInit";
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  if (it->second.userType != CKU_USER) {
    logger.LogEntry(F, StateError, CKR_USER_NOT_LOGGED_IN, "User not logged in");
    return CKR_USER_NOT_LOGGED_IN;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  // A new signature starts without the result kept from an earlier one, even when the mechanism is
  // refused below.
  it->second.pendingSignature.clear();
  it->second.pendingData.clear();
  const CK_KEY_TYPE keyType = slot->certInfo.keyType;
  // A null mechanism becomes a value that matches neither pair and is answered with
  // CKR_MECHANISM_INVALID.
  const CK_MECHANISM_TYPE m = mechanism ? mechanism->mechanism : ~0UL;
  // Neither mechanism hashes: the caller brings the finished digest, for RSA already wrapped in
  // its DigestInfo where the signature scheme asks for one.
  if (!((keyType == CKK_RSA && m == CKM_RSA_PKCS) || (keyType == CKK_EC && m == CKM_ECDSA))) {
    logger.LogEntry(F, StateError, CKR_MECHANISM_INVALID, "Invalid mechanism keyType = %ld ,mechanism = %ld",
                    static_cast<long>(keyType), static_cast<long>(m));
    return CKR_MECHANISM_INVALID;
  }
  logger.LogEntry(F, StateInfo, CKR_OK, "END");
  return CKR_OK;
}

// Leaves the signature in the session's pendingSignature, from where sign delivers it. `slot` must
// not be used after the service call; `cur` is the slot as found again under the lock.
CK_RV CPkcs11ColudManager::signRemote(CK_SESSION_HANDLE handle, CloudSlot& slot, const CK_BYTE* data,
                                      CK_ULONG dataLength, const LoginLockHandover* handover)
{
  static const char F[] = "sign";
  if (!signServer || !signServer->validConnection()) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "signServer invalid connection");
    return CKR_GENERAL_ERROR;
  }
  // Taken before the call, so the inactivity time counts from the start of the signature: begun at
  // 1000 with maxInactivity 300 and lasting 8 seconds, it gives an expiry of 1300, not 1308.
  const time_t now = time(nullptr);
  // Any nonzero start value does: a slot without a service session skips the call and must end in
  // the failure branch below.
  int rc = 5;
  std::string text;
  std::vector<char> out;
  // Copies: the service signs without the lock, while the session and its
  // slot may go, and the slot get another service session.
  const CK_SLOT_ID slotId = slot.slotId;
  const std::string devId = slot.devId;
  const std::string used = slot.sessionId;
  CloudSlot* cur = &slot;
  if (!used.empty()) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)signServer->sign", devId.c_str());
    const std::vector<char> in(data, data + dataLength);
    const CallEnd end = callSignService(nullptr, handover, [&](connector::TolvoServiceManager& c) {
      rc = c.sign(used, in, out, &text);
    });
    if (end == CallEnd::LockLost) return CKR_CANT_LOCK;
    auto it = sessions.find(handle);
    if (it == sessions.end()) {
      logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session closed while signing");
      return CKR_SESSION_HANDLE_INVALID;
    }
    cur = signSlot(slotId, devId);
    if (!cur) {
      logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session slot gone while signing");
      return CKR_SESSION_HANDLE_INVALID;
    }
    // A logout during the call keeps the session record but takes its user type; the signature
    // that arrived is then dropped.
    if (it->second.userType != CKU_USER) {
      logger.LogEntry(F, StateError, CKR_USER_NOT_LOGGED_IN, "Logged out while signing");
      return CKR_USER_NOT_LOGGED_IN;
    }
    if (end == CallEnd::NoClient) {
      logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "signServer invalid connection");
      return CKR_GENERAL_ERROR;
    }
  }
  // The handle is known to exist: it was looked up again after the call, or no call was made and
  // the lock was held since sign found it.
  Session& session = sessions.find(handle)->second;
  if (rc == 0 && !out.empty()) {
    session.pendingSignature.assign(out.begin(), out.end());
    cur->inactivityExpiry = cur->maxInactivity >= 1 ? now + cur->maxInactivity : 0;
    session.description.clear();
    return CKR_OK;
  }
  // An answer without signature bytes counts as a failure, like a refused call or a slot without a
  // service session.
  if (rc == 0) text = "empty signature";
  logger.LogEntry(F, StateError, CKR_TOKEN_NOT_PRESENT, "signServer sign return %d ,error = %s. Clear the session id.",
                  rc, text.c_str());
  session.pendingSignature.clear();
  // A session the slot got meanwhile is not the one that failed.
  if (cur->sessionId == used) {
    cur->sessionId.clear();
    cur->maxInactivity = 0;
    cur->inactivityExpiry = 0;
  }
  logout(handle);
  return CKR_TOKEN_NOT_PRESENT;
}

// Runs in two stages: a signature is made, or one kept from an earlier call is found, and then it
// is copied out. The service is asked at most once for the same data, even when the caller first
// asks for the length or brings too small a buffer. signatureLength must not be null.
CK_RV CPkcs11ColudManager::sign(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG dataLength, CK_BYTE* signature,
                                CK_ULONG* signatureLength, const LoginLockHandover* handover)
{
  static const char F[] = "sign";
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  if (it->second.userType != CKU_USER) {
    logger.LogEntry(F, StateError, CKR_USER_NOT_LOGGED_IN, "User not logged in");
    return CKR_USER_NOT_LOGGED_IN;
  }
  // Empty data may come with a null pointer; `none` then stands in, so that the comparison and the
  // copy below get a valid address for zero bytes.
  if (!data && dataLength) return CKR_ARGUMENTS_BAD;
  static const CK_BYTE none = 0;
  const CK_BYTE* in = data ? data : &none;
  // A signature kept for a buffer too small goes to the same data only.
  Session& kept = it->second;
  if (!kept.pendingSignature.empty() &&
      (kept.pendingData.size() != dataLength || !std::equal(in, in + dataLength, kept.pendingData.begin()))) {
    kept.pendingSignature.clear();
    kept.pendingData.clear();
  }
  if (it->second.pendingSignature.empty()) {
    auto slot = slotOf(it->second);
    if (slot == slots.end()) {
      logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
      return CKR_SESSION_HANDLE_INVALID;
    }
    // The length a signature with the key has is answered, for a length query
    // and a buffer too small, before the service is asked: it signs only for
    // the call that can take the signature.
    const CK_ULONG expected = slot->certInfo.signatureLength;
    // For a 2048-bit RSA key `expected` is 256: a buffer of 128 gets CKR_BUFFER_TOO_SMALL and the
    // length 256 without a service call. If the length is not known (0), the service signs first
    // and the result is kept for the next call.
    if (expected != 0 && (!signature || *signatureLength < expected)) {
      const bool query = !signature;
      *signatureLength = expected;
      if (query) return CKR_OK;
      logger.LogEntry(F, StateError, CKR_BUFFER_TOO_SMALL, "buffer too small");
      return CKR_BUFFER_TOO_SMALL;
    }
    const CK_RV rv = slot->kind == SEAL ? sealSign(handle, *slot, in, dataLength, handover)
                                        : signRemote(handle, *slot, in, dataLength, handover);
    if (rv != CKR_OK) return rv;
    // The record as it stands after a call without the lock.
    it = sessions.find(handle);
    if (it == sessions.end()) return CKR_SESSION_HANDLE_INVALID;
    // Remembered with the signature, so that the next call can tell whether it asks for the same
    // data.
    it->second.pendingData.assign(in, in + dataLength);
  }
  Session& s = it->second;
  const CK_ULONG length = static_cast<CK_ULONG>(s.pendingSignature.size());
  if (!signature) {
    *signatureLength = length;
    return CKR_OK;
  }
  // Reached with a length that was not known beforehand or a signature longer than expected. The
  // signature stays kept, and a second call with a large enough buffer gets it without signing
  // again.
  if (*signatureLength < length) {
    logger.LogEntry(F, StateError, CKR_BUFFER_TOO_SMALL, "buffer too small");
    *signatureLength = length;
    return CKR_BUFFER_TOO_SMALL;
  }
  std::memcpy(signature, s.pendingSignature.data(), length);
  *signatureLength = length;
  // Delivered once: the next call with the same data makes a new signature.
  s.pendingSignature.clear();
  s.pendingData.clear();
  logger.LogEntry(F, StateInfo, CKR_OK, "END hSession=%lu", handle);
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::SetTolvoParams(const char* devId, CK_ULONG devIdLength, const unsigned char* certificate,
                                          CK_ULONG certificateLength, const LoginLockHandover* handover)
{
  static const char F[] = "SetTolvoParams";
  if (!config.onlyDynamicDevId) {
    logger.LogEntry(F, StateInfo, CKR_OK, "function disable. set ONLY_DYNAMIC_DEV_ID true");
    return CKR_OK;
  }
  if (!devId || !devIdLength || !certificate || !certificateLength) {
    logger.LogEntry(F, StateInfo, CKR_OK, "Clear dynamic configuration");
    // Logins still waiting at the service are cancelled first, so that none goes on while
    // closeAllSession lets the module's lock go.
    cancelLoginWaits([](const LoginWait&) { return true; });
    // The slots' sessions end with them, here and at the service.
    std::vector<CK_SLOT_ID> ids;
    // Ids are collected first, because the slot list may change while closeAllSession lets the
    // lock go, and an iterator over it would not survive that.
    for (const CloudSlot& s : slots) ids.push_back(s.slotId);
    for (CK_SLOT_ID id : ids)
      if (closeAllSession(id, handover) == CKR_CANT_LOCK) return CKR_CANT_LOCK;
    // The slots go before the token they point to.
    slots.clear();
    dynamicToken.reset();
    return CKR_OK;
  }
  if (certificateLength > 0x7fffffffUL) {
    logger.LogEntry(F, StateError, CKR_ARGUMENTS_BAD, "Invalid certificate");
    return CKR_ARGUMENTS_BAD;
  }
  SignedCertificate cert;
  const long n = static_cast<long>(certificateLength);
  try {
    // The certificate must fill the buffer exactly: bytes left over after it are refused like an
    // unreadable one.
    if (cert.readFromBuff(reinterpret_cast<const char*>(certificate), n, 0) != n) {
      logger.LogEntry(F, StateError, CKR_ARGUMENTS_BAD, "Invalid certificate");
      return CKR_ARGUMENTS_BAD;
    }
  } catch (const std::exception&) {
    logger.LogEntry(F, StateError, CKR_ARGUMENTS_BAD, "Invalid certificate");
    return CKR_ARGUMENTS_BAD;
  }
  // Base64 makes 4 characters of every 3 bytes begun: 1000 bytes give 4 * 334 = 1336. The string
  // is cut below to what was really written.
  std::string b64(static_cast<size_t>(4 * ((certificateLength + 2) / 3)), '\0');
  const long written = base64_encode_buffer(certificate, n, &b64[0]);
  if (written <= 0) {
    logger.LogEntry(F, StateError, CKR_ARGUMENTS_BAD, "Invalid b64 conversion");
    return CKR_ARGUMENTS_BAD;
  }
  b64.resize(static_cast<size_t>(written));
  // The sessions are closed only after certificate and conversion have passed, so a refused call
  // leaves the logins as they were.
  std::vector<CK_SLOT_ID> ids;
  for (const CloudSlot& s : slots) ids.push_back(s.slotId);
  for (CK_SLOT_ID id : ids)
    if (closeAllSession(id, handover) == CKR_CANT_LOCK) return CKR_CANT_LOCK;
  std::unique_ptr<tolvoToken> token(new tolvoToken());
  token->devId.assign(devId, devIdLength);
  token->crt = b64;
  // Serves as an address to compare with; nothing is read through it after the new token has taken
  // its place.
  const tolvoToken* old = dynamicToken.get();
  dynamicToken = std::move(token);
  for (CloudSlot& s : slots)
    if (s.token == old) s.token = nullptr;
  // A single slot is bound to the new token at once; with no slot or several, the token is just
  // kept in dynamicToken.
  if (slots.size() == 1) {
    CloudSlot& s = slots.front();
    s.token = dynamicToken.get();
    s.devId = dynamicToken->devId;
    s.kind = SIGN;
    setCertInfo(s, OWN_CERT, nullptr);
  }
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user,
                                          CK_ULONG userLength, const char* password, CK_ULONG passwordLength)
{
  static const char F[] = "SetRemoteProxy";
  const bool valid = url && urlLength && port != 0 && port <= 65535;
  // Overwritten before it is assigned or cleared, as neither is sure to remove the old characters
  // from memory.
  std::fill(proxy.password.begin(), proxy.password.end(), '\0');
  if (!valid) {
    // A refused setting leaves no proxy, in the clients too.
    logger.LogEntry(F, StateError, CKR_ATTRIBUTE_VALUE_INVALID, "Invalid proxy configuration");
    proxy.host.clear();
    proxy.user.clear();
    proxy.password.clear();
    proxy.port = 0;
  } else {
    proxy.host.assign(url, urlLength);
    proxy.port = static_cast<std::int32_t>(port);
    // User and password count as a pair: with one of them missing or empty the proxy is used
    // without credentials, and those of an earlier setting are cleared.
    if (user && userLength && password && passwordLength) {
      proxy.user.assign(user, userLength);
      proxy.password.assign(password, passwordLength);
    } else {
      proxy.user.clear();
      proxy.password.clear();
    }
  }
  // A call in flight on a client (without the module's lock) takes the
  // settings where it ends; this call does not wait for it.
  if (signServer) {
    std::unique_lock<std::mutex> hold(signServiceMutex, std::try_to_lock);
    if (hold.owns_lock())
      signServer->setProxy(proxy);
    else
      signServer->requestProxy(proxy);
  }
  if (sealServer) {
    std::unique_lock<std::mutex> hold(sealServiceMutex, std::try_to_lock);
    if (hold.owns_lock())
      sealServer->setProxy(proxy);
    else
      sealServer->requestProxy(proxy);
  }
  // The clients have been told by now in both cases, so a refused setting has already removed the
  // earlier proxy when the error is returned.
  return valid ? CKR_OK : CKR_ATTRIBUTE_VALUE_INVALID;
}

}  // namespace novaricloud
