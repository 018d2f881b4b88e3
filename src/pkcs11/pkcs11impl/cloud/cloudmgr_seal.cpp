// Remote-seal tokens: the seal password kept encrypted under a key derived
// from the PIN, the seal login and the seal signature.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "StrUtils.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "src/pkcs11/pkcs11impl/front/hashhelpers.h"
#include "sc_crypto.h"
#include "sc_smcipher.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

namespace novaricloud {

namespace {

constexpr int MaxSealBytes = 256;

// The PIN key: the first `length` bytes of SHA-1 over the PIN.
struct PinKey {
  unsigned char bytes[20] = {};
  ~PinKey() { ZeroizeMemory(bytes, sizeof bytes); }
};

void derivePinKey(const unsigned char* pin, CK_ULONG pinLength, PinKey& key)
{
  static const unsigned char none = 0;
  ZUDAVARUVO::hashData(ZUDAVARUVO::HASH_SHA1, pin ? pin : &none, pin ? pinLength : 0, key.bytes);
}

std::string upperHex(const unsigned char* bytes, int length)
{
  std::string out(static_cast<size_t>(2 * length), '\0');
  if (length > 0) Bin2Hex(bytes, length, &out[0], nullptr);
  return out;
}

void toLower(std::string& s)
{
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void wipe(std::string& s) { wipeString(s); }

}  // namespace

bool CPkcs11ColudManager::getSealPassword(const unsigned char* pin, CK_ULONG pinLength, const std::string& pwd,
                                          std::string& password)
{
  static const char F[] = "getSealPassword";
  logger.LogEntry(F, StateInfo, CKR_OK, "pinLen=%lu, passwordLen=%lu", pinLength,
                  static_cast<unsigned long>(pwd.size()));
  PinKey key;
  derivePinKey(pin, pinLength, key);
  unsigned char cipher[MaxSealBytes];
  unsigned char plain[MaxSealBytes];
  const int n = pwd.size() > 2 * MaxSealBytes + 64
                  ? -1
                  : Hex2Bin(pwd.data(), static_cast<int>(pwd.size()), cipher, MaxSealBytes);
  if (n <= 0) {
    // The encrypted password's text stays out of the log.
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "Hex to binary conversion error. Hex length = %lu",
                    static_cast<unsigned long>(pwd.size()));
    return false;
  }
  const int keyLength = std::min(std::max(sealKeyLength, 0), 20);
  unsigned int got = 0;
  if (n % 16 == 0)
    got = scDecrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NONE, key.bytes, static_cast<unsigned>(keyLength),
                    nullptr, 0, cipher, static_cast<unsigned>(n), plain, sizeof plain);
  logger.LogEntry(F, StateInfo, CKR_OK, "Password length=%ld", static_cast<long>(got));
  wipe(password);
  password = upperHex(plain, static_cast<int>(got));
  ZeroizeMemory(plain, sizeof plain);
  logger.LogEntry(F, StateInfo, CKR_OK, "END passwordLen=%lu", static_cast<unsigned long>(password.size()));
  return true;
}

std::string CPkcs11ColudManager::getSealPasswordEncrypted(const unsigned char* pin, CK_ULONG pinLength,
                                                          const std::string& password)
{
  PinKey key;
  derivePinKey(pin, pinLength, key);
  unsigned char plain[MaxSealBytes];
  unsigned char cipher[MaxSealBytes];
  const int n = password.size() > 2 * MaxSealBytes + 64
                  ? -1
                  : Hex2Bin(password.data(), static_cast<int>(password.size()), plain, MaxSealBytes);
  unsigned int got = 0;
  const int keyLength = std::min(std::max(sealKeyLength, 0), 20);
  if (n > 0 && n % 16 == 0)
    got = scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NONE, key.bytes, static_cast<unsigned>(keyLength),
                    nullptr, 0, plain, static_cast<unsigned>(n), cipher, sizeof cipher);
  ZeroizeMemory(plain, sizeof plain);
  return upperHex(cipher, static_cast<int>(got));
}

CK_RV CPkcs11ColudManager::sealLogin(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin,
                                     CK_ULONG pinLength, const LoginLockHandover* handover)
{
  static const char F[] = "sealLogin";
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
  // Copies: the service opens the session without the lock, while the slot
  // list may be rebuilt and the configuration's token records with it.
  const CK_SLOT_ID slotId = slot->slotId;
  const std::string devId = slot->devId;
  const char* dev = devId.c_str();
  vardoToken* token = slot->token && slot->token->getCloudType() == SEAL ? static_cast<vardoToken*>(slot->token)
                                                                          : nullptr;
  if (!token) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "(%s)Wrong token type", dev);
    return CKR_SESSION_HANDLE_INVALID;
  }
  const unsigned char* pinBytes = reinterpret_cast<const unsigned char*>(pin);
  const CK_ULONG pinLen = pin ? pinLength : 0;
  std::string thePin(pin ? reinterpret_cast<const char*>(pin) : "", pinLen);
  std::string password;
  std::string sealedPassword = token->password;
  WipeOnExit wipePin{thePin}, wipePassword{password}, wipeSealed{sealedPassword};
  bool derived = false;
  bool ok = true;
  CloudSlot* cur = &*slot;
  if (thePin.empty() || thePin == noRightsPin) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Login without sign rights", dev);
  } else if (!slot->sessionId.empty()) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)using existing session", dev);
  } else {
    logger.LogEntry(F, StateInfo, CKR_OK, "Session ID was empty. Start trying to open the session.");
    if (sealServer && sealServer->validConnection()) {
      if (!getSealPassword(pinBytes, pinLen, sealedPassword, password)) return CKR_GENERAL_ERROR;
      derived = true;
      logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Open session: devID=%s, passwordLen=%ld", dev, dev,
                      static_cast<long>(password.size()));
      const std::string keyId = token->devId;
      const std::string folder = token->authTokenFolder;
      std::string newId, text;
      WipeOnExit wipeNewId{newId};
      int rc = connector::RC_FAILURE;
      const CallEnd end = callSealService(handover, [&](connector::VardoServiceManager& c) {
        rc = c.openSession(keyId, &password, newId, folder, &text);
      });
      if (end == CallEnd::LockLost) return CKR_CANT_LOCK;
      // Without the lock the session may have been closed, the slots listed
      // anew or the module finalised: a session opened for nobody is closed.
      cur = sealSlot(slotId, devId);
      if (!cur || sessions.find(handle) == sessions.end() || end == CallEnd::NoClient) {
        logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "(%s)Session or slot gone while logging in", dev);
        if (end == CallEnd::Done && rc == 0 && !newId.empty() &&
            callSealService(handover, [&](connector::VardoServiceManager& c) { c.closeSession(newId, &text); }) ==
              CallEnd::LockLost)
          return CKR_CANT_LOCK;
        return CKR_SESSION_HANDLE_INVALID;
      }
      // No answer of the service (a refused connection, a TLS handshake
      // that failed or never completed, a time-out): the device's error;
      // the sessions stay as they were.
      if (rc == connector::RC_FAILURE || rc == connector::RC_SECURE_CHANNEL) {
        logger.LogEntry(F, StateError, CKR_DEVICE_ERROR, "sealServer login error = %s", text.c_str());
        return CKR_DEVICE_ERROR;
      }
      if (rc != 0) {
        logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer login error = %s", text.c_str());
        lastError = rc;
        ok = false;
        logger.LogEntry(F, StateInfo, CKR_OK, "old session: %s, new session: %s",
                        getSessionIDRepresentation(cur->sessionId, 2).c_str(),
                        getSessionIDRepresentation(newId, 2).c_str());
      } else {
        toLower(password);
        if (!cur->sessionId.empty() && cur->sessionId != newId)
          logger.LogEntry(F, StateInfo, CKR_OK, "(%s)session %s opened meanwhile is replaced", dev,
                          getSessionIDRepresentation(cur->sessionId, 2).c_str());
        cur->sessionId = newId;
        wipeString(cur->sessionPin);
        cur->sessionPin = password;
        logger.LogEntry(F, StateInfo, CKR_OK, "(%s)New session ID: %s", dev,
                        getSessionIDRepresentation(newId, 2).c_str());
      }
    }
  }
  if (!ok) {
    markSessions(slotId, handle, false, std::string());
    wipeString(cur->sessionPin);
    wipe(password);
    return CKR_GENERAL_ERROR;
  }
  if (!derived) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Fill password in session", dev);
    if (!getSealPassword(pinBytes, pinLen, sealedPassword, password)) return CKR_GENERAL_ERROR;
    toLower(password);
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Password length = %ld", dev, static_cast<long>(password.size()));
  }
  markSessions(slotId, handle, true, password);
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Session password set to length = %ld", dev,
                  static_cast<long>(password.size()));
  wipe(password);
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)END pinState=%u", dev, 1u);
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::sealSign(CK_SESSION_HANDLE handle, CloudSlot& slot, const CK_BYTE* data,
                                    CK_ULONG dataLength, const LoginLockHandover* handover)
{
  static const char F[] = "sign";
  if (!sealServer || !sealServer->validConnection()) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer invalid connection");
    return CKR_GENERAL_ERROR;
  }
  Session& session = sessions.find(handle)->second;
  // Copies: the service signs without the lock, while the session and its
  // slot may go, and the slot get another service session.
  const CK_SLOT_ID slotId = slot.slotId;
  const std::string devId = slot.devId;
  const std::string used = slot.sessionId;
  const char* dev = devId.c_str();
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)sealServer->sign passwordLen=%lu, description=%s", dev,
                  static_cast<unsigned long>(session.pin.size()), session.description.c_str());
  std::string password = session.pin;
  WipeOnExit wipePassword{password};
  std::string description = session.description;
  const std::vector<char> in(data, data + dataLength);
  std::vector<char> out;
  std::string text;
  int rc = connector::RC_FAILURE;
  const CallEnd end = callSealService(handover, [&](connector::VardoServiceManager& c) {
    rc = c.sign(used, &password, in, &description, out, &text);
  });
  wipe(password);
  if (end == CallEnd::LockLost) return CKR_CANT_LOCK;
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session closed while signing");
    return CKR_SESSION_HANDLE_INVALID;
  }
  CloudSlot* cur = sealSlot(slotId, devId);
  if (!cur) {
    logger.LogEntry(F, StateError, CKR_SESSION_HANDLE_INVALID, "Session slot gone while signing");
    return CKR_SESSION_HANDLE_INVALID;
  }
  if (it->second.userType != CKU_USER) {
    logger.LogEntry(F, StateError, CKR_USER_NOT_LOGGED_IN, "Logged out while signing");
    return CKR_USER_NOT_LOGGED_IN;
  }
  if (end == CallEnd::NoClient) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer invalid connection");
    return CKR_GENERAL_ERROR;
  }
  if (rc == 0 && !out.empty()) {
    it->second.pendingSignature.assign(out.begin(), out.end());
    it->second.description.clear();
    return CKR_OK;
  }
  const int result = rc == 0 ? 2 : rc;
  // A session the slot got meanwhile is not the one that failed.
  if (result != 2 && result != 9 && cur->sessionId == used) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "error during signing. Clear the session ID: %s",
                    getSessionIDRepresentation(used, 2).c_str());
    cur->sessionId.clear();
  }
  logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "(%s)sealServer sign return %d ,error = %s ", dev, result,
                  text.c_str());
  lastError = result;
  return CKR_GENERAL_ERROR;
}

}  // namespace novaricloud
