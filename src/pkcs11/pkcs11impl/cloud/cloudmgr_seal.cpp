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
                                     CK_ULONG pinLength)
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
  const char* dev = slot->devId.c_str();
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
  WipeOnExit wipePin{thePin}, wipePassword{password};
  bool derived = false;
  bool ok = true;
  if (thePin.empty() || thePin == noRightsPin) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Login without sign rights", dev);
  } else if (!slot->sessionId.empty()) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)using existing session", dev);
  } else {
    logger.LogEntry(F, StateInfo, CKR_OK, "Session ID was empty. Start trying to open the session.");
    if (sealServer && sealServer->validConnection()) {
      if (!getSealPassword(pinBytes, pinLen, token->password, password)) return CKR_GENERAL_ERROR;
      derived = true;
      logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Open session: devID=%s, passwordLen=%ld", dev, dev,
                      static_cast<long>(password.size()));
      std::string newId, text;
      const int rc = sealServer->openSession(token->devId, &password, newId, token->authTokenFolder, &text);
      if (rc != 0) {
        logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer login error = %s", text.c_str());
        lastError = rc;
        ok = false;
        logger.LogEntry(F, StateInfo, CKR_OK, "old session: %s, new session: %s",
                        getSessionIDRepresentation(slot->sessionId, 2).c_str(),
                        getSessionIDRepresentation(newId, 2).c_str());
      } else {
        toLower(password);
        slot->sessionId = newId;
        wipeString(slot->sessionPin);
        slot->sessionPin = password;
        logger.LogEntry(F, StateInfo, CKR_OK, "(%s)New session ID: %s", dev,
                        getSessionIDRepresentation(newId, 2).c_str());
      }
    }
  }
  if (!ok) {
    markSessions(slot->slotId, handle, false, std::string());
    wipeString(slot->sessionPin);
    wipe(password);
    return CKR_GENERAL_ERROR;
  }
  if (!derived) {
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Fill password in session", dev);
    if (!getSealPassword(pinBytes, pinLen, token->password, password)) return CKR_GENERAL_ERROR;
    toLower(password);
    logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Password length = %ld", dev, static_cast<long>(password.size()));
  }
  markSessions(slot->slotId, handle, true, password);
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)Session password set to length = %ld", dev,
                  static_cast<long>(password.size()));
  wipe(password);
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)END pinState=%u", dev, 1u);
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::sealSign(Session& session, CloudSlot& slot, const CK_BYTE* data, CK_ULONG dataLength)
{
  static const char F[] = "sign";
  if (!sealServer || !sealServer->validConnection()) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer invalid connection");
    return CKR_GENERAL_ERROR;
  }
  const char* dev = slot.devId.c_str();
  logger.LogEntry(F, StateInfo, CKR_OK, "(%s)sealServer->sign passwordLen=%lu, description=%s", dev,
                  static_cast<unsigned long>(session.pin.size()), session.description.c_str());
  std::string password = session.pin;
  std::string description = session.description;
  std::vector<char> out;
  std::string text;
  const int rc = sealServer->sign(slot.sessionId, &password, std::vector<char>(data, data + dataLength), &description,
                                  out, &text);
  wipe(password);
  if (rc == 0 && !out.empty()) {
    session.pendingSignature.assign(out.begin(), out.end());
    session.description.clear();
    return CKR_OK;
  }
  const int result = rc == 0 ? 2 : rc;
  if (result != 2 && result != 9) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "error during signing. Clear the session ID: %s",
                    getSessionIDRepresentation(slot.sessionId, 2).c_str());
    slot.sessionId.clear();
  }
  logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "(%s)sealServer sign return %d ,error = %s ", dev, result,
                  text.c_str());
  lastError = result;
  return CKR_GENERAL_ERROR;
}

}  // namespace novaricloud
