// The key manager's PKCS#11 tokens: listing them, telling them by their
// descriptions, and the session, login and PIN sequence every token operation
// runs.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Logger.h"
#include "src/src/keys/keymgr_digest.h"
#include "algmap.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "src/src/names/dnutils.h"
#include "dsapukey.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "src/api/core/zirizbuffer.h"
#include "pkcs11ErrorTranslations.h"
#include "src/api/core/mrvctx.h"
#include "x509ext.h"

namespace {

// The return value PKCS#11 gives for a token it does not recognise. openPKCS11TokenSession,
// getPkcs11RsaMechanism and the two findTokenBy searches look for it in pkcs11Dev.lastRv after a
// failed call and pass over that slot, whereas another return value ends their scan with an error.
constexpr CK_RV kRvTokenNotRecognized = 0xE1;
constexpr CK_MECHANISM_TYPE kMechSha384RsaPkcs = 0x41;
constexpr CK_MECHANISM_TYPE kMechSha512RsaPkcs = 0x42;

// A message passes when the logger's level is numerically at least its severity, so a higher level
// lets more through. Callers build their text before this test is made, so a costly message is
// paid for even with logging off.
bool logOn(ILogger::Severity s)
{
    Logger& l = Logger::get();
    return l.enabled && l.level >= s;
}

void kmLog(ILogger::Severity s, const std::string& text)
{
    if (logOn(s))
        Logger::get().log(s, text.c_str());
}

// PKCS#11 text fields are padded to a fixed width and carry no terminator, hence the explicit
// length. Blanks and NULs go from both ends while inner ones stay: the six bytes of two blanks,
// "AB", a blank and a NUL give b = 2 and e = 4, so "AB". A field of padding only gives b = n, the
// second loop stops at once and the result is empty.
std::string trimmed(const char* p, std::size_t n)
{
    std::size_t b = 0;
    while (b < n && (p[b] == ' ' || p[b] == '\0'))
        ++b;
    std::size_t e = n;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0'))
        --e;
    return std::string(p + b, e - b);
}

// For states the code holds to be impossible, such as an unexpected device kind or PIN answer.
// Being noreturn, it can stand at the end of a function that returns a value.
[[noreturn]] void internalError() { throw ZirizException("Assertion 0 failed in src/src/keymgr"); }

}  // namespace

// ------------------------------------------------------------------- tokens

bool KeyManager::compareTokenData(const char* desc, const CK_TOKEN_INFO& info)
{
    if (desc == nullptr)
        return false;
    // A description is 32 characters of label followed by 16 of serial number. The bound of 49
    // tells a text of exactly 48 from a longer one: at 48 the serial number takes part, at 32 to
    // 47 or at 49 the label alone is compared, and below 32 nothing matches. An empty description
    // therefore matches no token.
    const std::size_t n = strnlen(desc, 49);
    if (n < 32)
        return false;
    const std::string label = trimmed(desc, 32);
    const std::string serial = n == 48 ? trimmed(desc + 32, 16) : std::string();
    const std::string tokenLabel = trimmed(reinterpret_cast<const char*>(info.label), sizeof info.label);
    const std::string tokenSerial =
        trimmed(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
    if (label != tokenLabel)
        return false;
    // The serial number decides only if both sides have one. A description without it, or a token
    // whose serial field is blank, is accepted on the label alone.
    return serial.empty() || tokenSerial.empty() || serial == tokenSerial;
}

// Appends one item for each slot whose token could be read and whose reader name fits. The items
// are heap objects that the caller must delete, also after an error return, because those appended
// before the error stay in the list. EKM_OK does not promise an item: with a reader name that fits
// no slot the list stays empty, and the caller has to test for that.
int KeyManager::enumerateTokens(TypedPointerList<PKCS11TokenItemManager>& tokens, const char* readerName)
{
    const int rc = pkcs11Dev.initSlots(1);
    if (rc != E_P11D_OK) {
        kmLog(ILogger::Error,
              "KeyManager::enumerateTokens. PKCS#11 init slots with tokens error: " + std::to_string(rc));
        return EKM_P11_SLOTS;
    }
    if (pkcs11Dev.slotNum < 1) {
        kmLog(ILogger::Error, "KeyManager::enumerateTokens. PKCS#11 there are no slots with tokens on device");
        if (mrvCtx != nullptr)
            mrvCtx->report << "Nie wykryto żadnego tokenu PKCS#11.";
        return EKM_CRD_NOTF;
    }
    const bool byReader = readerName != nullptr && *readerName != '\0';
    std::string line = "KeyManager::enumerateTokens. PKCS#11 there are " + std::to_string(pkcs11Dev.slotNum) +
                       " slots with tokens on device";
    if (byReader)
        line += std::string(". Required reader name: ") + readerName;
    kmLog(ILogger::Info, line);
    char wanted[64];
    if (byReader) {
        // A slot description is 64 characters padded with blanks and has no terminator, so the
        // wanted name is brought to the same form and all 64 bytes are compared. "ABC" becomes
        // those three letters and 61 blanks; a name longer than 64 is cut to 64. A name that is
        // merely the beginning of the slot's name does not match.
        std::memset(wanted, ' ', sizeof wanted);
        std::memcpy(wanted, readerName, strnlen(readerName, sizeof wanted));
    }
    for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
        CK_SLOT_INFO slot;
        std::memset(&slot, 0, sizeof slot);
        // Failing to read the slot ends the whole enumeration, while failing to read the token
        // below drops just that slot and tells the user about it. One bad token thus does not hide
        // the others.
        if (pkcs11Dev.getSlotInfo(i, &slot) != E_P11D_OK)
            return EKM_P11_SLOTS;
        if (byReader && std::memcmp(wanted, slot.slotDescription, sizeof wanted) != 0) {
            kmLog(ILogger::Warning, "KeyManager::enumerateTokens. PKCS#11 slot name: " +
                                        std::string(reinterpret_cast<const char*>(slot.slotDescription), 64) +
                                        " does not match required slot");
            continue;
        }
        CK_TOKEN_INFO info;
        std::memset(&info, 0, sizeof info);
        const int t = pkcs11Dev.getTokenInfo(i, &info);
        if (t != E_P11D_OK) {
            kmLog(ILogger::Error, "KeyManager::enumerateTokens. PKCS#11 get token info error: " +
                                      std::to_string(pkcs11Dev.lastRv) + " for slot: " + std::to_string(i));
            reportError("Pominięto token, z powodu błędu zwróconego przez bibliotekę PKCS#11: " +
                        getPKCS11LibErrTxt(pkcs11Dev.lastRv, ml::PL));
            continue;
        }
        PKCS11TokenItemManager* item = tokens.AddNewTail();
        item->slotIndex = i;
        // Label and serial number are put side by side as 48 raw bytes, the form compareTokenData
        // takes apart again. No terminator is written here, so code that needs a C string copies
        // the 48 bytes into a zeroed buffer of 49.
        std::memcpy(item->description, info.label, 32);
        std::memcpy(item->description + 32, info.serialNumber, 16);
        std::memcpy(item->label, info.label, 32);
        std::memcpy(item->slotDescription, slot.slotDescription, 64);
        // With this flag the PIN is entered on the reader or the token itself and does not pass
        // through the program.
        item->protectedAuthPath = (info.flags & CKF_PROTECTED_AUTHENTICATION_PATH) ? 1 : 0;
        kmLog(ILogger::Info, "KeyManager::enumerateTokens. PKCS#11 slot: " + std::to_string(i) +
                                 ", token label: '" + std::string(reinterpret_cast<const char*>(info.label), 32) +
                                 "', token sn: '" +
                                 std::string(reinterpret_cast<const char*>(info.serialNumber), 16) + "'");
    }
    if (mrvCtx != nullptr)
        mrvCtx->report << ("Ilość wykrytych tokenów PKCS#11, które pasują do profilu: " +
                           std::to_string(tokens.GetCount()));
    return EKM_OK;
}

// ------------------------------------------------------------------ sessions

int KeyManager::openPKCS11TokenSession(const char* tokenDesc, int slotIdx, bool readWrite)
{
    // Set when a session that is already open may go on serving. isSession is -1 when there is
    // none. A read-only session cannot serve a read-write request and is closed first; a
    // read-write one can serve both kinds. Where sessions are not kept between operations, the old
    // one is closed in either case.
    bool kept = false;
    if (pkcs11Dev.isSession != -1) {
        if (readWrite && pkcs11Dev.readOnlySession) {
            pkcs11Dev.closeSession();
        } else if (keepsTokenSession()) {
            // A session the token dropped meanwhile (or one that lost its
            // login) is opened anew; the caller then logs in again.
            pkcs11Dev.recoverSession();
            // recoverSession may leave no session behind, so its effect is read from isSession
            // afterwards. If it is -1 now, the code below opens a new session as if there had been
            // none.
            kept = pkcs11Dev.isSession != -1;
            kmLog(ILogger::Info, "KeyManager::openPKCS11TokenSession. Trying to reuse existing session " +
                                     std::to_string(pkcs11Dev.isSession));
        } else {
            pkcs11Dev.closeSession();
        }
    }
    if (pkcs11Dev.slotNum < 1)
        return EKM_CRD_NOTF;
    CK_TOKEN_INFO info;
    int found = -1;
    // A negative index searches the slots in order and takes the first token that fits the
    // description. Otherwise just the given slot is looked at, and another token found there means
    // EKM_CRD_NOTF, even if the wanted one sits in a different slot.
    if (slotIdx < 0) {
        for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
            std::memset(&info, 0, sizeof info);
            if (pkcs11Dev.getTokenInfo(i, &info) != E_P11D_OK) {
                if (pkcs11Dev.lastRv == kRvTokenNotRecognized)
                    continue;
                return EKM_CRD_COM;
            }
            if (compareTokenData(tokenDesc, info)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return EKM_CRD_NOTF;
    } else {
        std::memset(&info, 0, sizeof info);
        if (pkcs11Dev.getTokenInfo(slotIdx, &info) != E_P11D_OK)
            return pkcs11Dev.lastRv == kRvTokenNotRecognized ? EKM_CRD_NOTF : EKM_CRD_COM;
        if (!compareTokenData(tokenDesc, info))
            return EKM_CRD_NOTF;
        found = slotIdx;
    }
    // A kept session is accepted only after the description check above, so a token that was
    // exchanged or removed is noticed before the old session is used again.
    if (kept)
        return EKM_OK;
    if (pkcs11Dev.openSession(found, !readWrite) == E_P11D_OK)
        return EKM_OK;
    // A refused read-write session is reported at once; callers such as openTokenSession then ask
    // again for a read-only one. A read-only request gets a second attempt before it counts as a
    // card error.
    if (readWrite)
        return EKM_CRD_COM;
    return pkcs11Dev.openSession(found, true) == E_P11D_OK ? EKM_OK : EKM_CRD_COM;
}

// Prepares an operation without logging in: the flags decide which key is needed, its PIN is
// copied from the context unless a copy is held already, and a read-only session is opened on that
// key's token. The login belongs to openSessionAndLogin, which can fall back on the PIN copies
// made here. A kept session that is still open ends the method early, before a PIN is asked for.
int KeyManager::openSession(int flags)
{
    if (mrvCtx == nullptr) {
        // Without a context the keys are already at hand; a token profile only
        // keeps track of its session.
        if (deviceType == KDEV_PKCS11)
            sessionOpen = true;
        return EKM_OK;
    }
    if (keepsTokenSession() && pkcs11Dev.isSession != -1)
        return EKM_OK;
    const int kind = devType();
    // Other device kinds from 1 to 8 have no token session to open, so there is nothing to do for
    // them. A kind outside that range is an internal error.
    if (kind != KDEV_PKCS11) {
        if (kind >= 1 && kind <= 8)
            return EKM_OK;
        internalError();
    }
    // One bit of 0x322 is enough to need the signing key, while 0x40 needs it only when integer
    // option 3 is not zero. Flags of 0x48 with that option at zero need no signing key, but the
    // 0x8 in them asks for the decryption key. With the option set, both PINs are fetched.
    const bool needsSignKey =
        (flags & 0x322) != 0 || ((flags & 0x40) != 0 && mrvCtx->cfgManager.getIntOpt(3) != 0);
    if (sgnPin.empty() && needsSignKey) {
        if (!(keyFlags & KMF_SIGN_KEY))
            return EKM_KEY_NOT_FOUND;
        // Answer 41 means that the context has no such PIN, which the caller can put right and so
        // gets its own code. Any other failure is treated as an internal error.
        const int rc = contextPin(1, sgnPin, &externalSgnPin, false);
        if (rc == 41)
            return EKM_NO_SGN_PIN;
        if (rc != 0)
            internalError();
        // Records the token this PIN was fetched for. openSessionAndLogin compares the record
        // before using the copy, so that the PIN is not offered to a different token, where it
        // would use up one of its tries.
        std::memcpy(sgnPinToken, sgnTokenDesc, sizeof sgnPinToken);
    }
    bool decryption = (flags & 0x8) != 0;
    if (decPin.empty() && decryption) {
        if (!(keyFlags & KMF_DEC_KEY))
            return EKM_KEY_NOT_FOUND;
        const int rc = contextPin(2, decPin, &externalEncPin, false);
        if (rc == 41)
            return EKM_NO_DEC_PIN;
        if (rc != 0)
            internalError();
        std::memcpy(decPinToken, decTokenDesc, sizeof decPinToken);
    }
    // Decryption takes precedence: if the flags ask for both keys, the decryption token is opened.
    // initCardProfile accepts a profile with both keys only if their slots are the same.
    if (decryption)
        return openPKCS11TokenSession(decTokenDesc, decSlotIdx, false);
    return openPKCS11TokenSession(sgnTokenDesc, sgnSlotIdx, false);
}

int KeyManager::openSessionAndLogin(int pinKind)
{
    const bool signing = pinKind == 1;
    if (pinKind != 1 && pinKind != 2)
        return openPKCS11TokenSession("", -1, false);
    KMPin& pin = signing ? sgnPin : decPin;
    bool& external = signing ? externalSgnPin : externalEncPin;
    const char* tokenDesc = signing ? sgnTokenDesc : decTokenDesc;
    char* pinToken = signing ? sgnPinToken : decPinToken;
    // A PIN stored in the context wins; without one, the PIN that opening the
    // session took from the context for this operation (a PIN kept for one
    // use is gone from the context by now) serves the login, and only on the
    // token it was fetched for.
    KMPin fresh;
    // Declared after the PIN it points to, the guard is destroyed first, while the PIN still
    // exists. Keep this order, here and at the other guards.
    KMPinGuard freshGuard(&fresh);
    bool freshExternal = false;
    const int rc = contextPin(pinKind, fresh, &freshExternal, true);
    // A PIN from the context replaces the member copy and is recorded for this token. An external
    // PIN has no value to store, so only the flag changes and the copy stays as it is. The old
    // copy is wiped before the new one is assigned.
    if (rc == 0) {
        if (!freshExternal) {
            kmWipe(pin);
            pin.assign(fresh.data(), fresh.size());
            std::memcpy(pinToken, tokenDesc, sizeof sgnPinToken);
        }
        external = freshExternal;
    } else if (rc != 41) {
        internalError();
    } else if (pin.empty() || std::memcmp(pinToken, tokenDesc, sizeof sgnPinToken) != 0) {
        // No copy is held, or it was fetched for another token, so it is wiped. The method goes on
        // without a PIN only if a kept session is open and logged in; loginPKCS11Token then sees
        // the login, gets an empty PIN and reuses the session.
        kmWipe(pin);
        // No PIN at all: a session kept logged in serves without one; else
        // the PIN is missing.
        if (!(keepsTokenSession() && pkcs11Dev.isSession != -1 && pkcs11Dev.loggedIn))
            return signing ? EKM_NO_SGN_PIN : EKM_NO_DEC_PIN;
    }
    // The session comes before the login, because opening it can replace a session that was lost
    // and with it the login state that loginPKCS11Token tests.
    const int open = openPKCS11TokenSession(tokenDesc, signing ? sgnSlotIdx : decSlotIdx, false);
    if (open != EKM_OK)
        return open;
    // A refused PIN makes loginPKCS11Token call forgetPinCopies, which wipes the very member that
    // pin refers to. The local copy keeps the bytes handed over intact until the call is over.
    KMPin copy(pin);
    KMPinGuard guard(&copy);
    return loginPKCS11Token(reinterpret_cast<const unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                            external);
}

void KeyManager::forgetPinCopies()
{
    forgetPinCopy(1);
    forgetPinCopy(2);
}

// The PIN and the record of its token go together; a record left behind would vouch for a PIN that
// is no longer there. Kinds other than 1 and 2 are ignored.
void KeyManager::forgetPinCopy(int pinKind)
{
    if (pinKind == 1) {
        kmWipe(sgnPin);
        std::memset(sgnPinToken, 0, sizeof sgnPinToken);
    } else if (pinKind == 2) {
        kmWipe(decPin);
        std::memset(decPinToken, 0, sizeof decPinToken);
    }
}

// The PIN copies are wiped before the checks for the context and the device kind, so this happens
// on each path through the method, including the one that ends in an internal error. With no
// context, only the flag is reset and the device session is left alone.
int KeyManager::closeSession()
{
    if (wipePinsOnClose)
        forgetPinCopies();
    sessionOpen = false;
    if (mrvCtx == nullptr)
        return EKM_OK;
    const int kind = devType();
    if (kind == KDEV_PKCS11) {
        pkcs11Dev.closeSession();
        return EKM_OK;
    }
    if (kind >= 1 && kind <= 8)
        return EKM_OK;
    internalError();
}

// Logs in to the token of the open session and turns the device's answer into an EKM code. After a
// failure the session is closed, so the caller must open one again before the next attempt.
int KeyManager::loginPKCS11Token(const unsigned char* pin, int pinLen, bool externalPin)
{
    const bool noPin = pin == nullptr || pinLen <= 0;
    // An existing login is enough if there is no PIN to check or if the PIN is entered outside the
    // program. A PIN passed in is always tried against the token, even when it is logged in, since
    // a wrong one has to be noticed.
    if (pkcs11Dev.loggedIn) {
        if (noPin || externalPin) {
            kmLog(ILogger::Info, "KeyManager::loginPKCS11Token. user is already logged. Reusing session");
            return EKM_OK;
        }
        kmLog(ILogger::Info,
              "KeyManager::loginPKCS11Token. user is already logged, but pin is provided. Logging in again");
    }
    // PKCS#11 takes a null PIN pointer as a request for the token's own PIN entry. An empty
    // ordinary PIN must not look like that, so it goes as a valid pointer with length 0, and null
    // is left to the external case.
    static const unsigned char kEmpty[1] = {0};
    const int answer = externalPin ? pkcs11Dev.login(nullptr, 0, false, true)
                                   : pkcs11Dev.login(noPin ? kEmpty : pin, noPin ? 0 : pinLen, false, false);
    if (answer == E_P11D_OK) {
        kmLog(ILogger::Info, "KeyManager::loginPKCS11Token. END return 0");
        return EKM_OK;
    }
    // Read before closeSession below, whose own calls to the library may overwrite lastRv.
    const CK_RV rv = pkcs11Dev.lastRv;
    int result = EKM_CRD_COM;
    if (answer == E_P11D_MEMORY) {
        result = EKM_MEMORY;
    } else if (answer == E_P11D_PKCS) {
        // The same return value can mean different things to the user. A cancelled call is a
        // missing confirmation on a tolvo token and a cancelled PIN entry elsewhere; a device
        // error is a lost connection there and counts as a wrong PIN on other tokens. The three
        // codes from CKR_PIN_INCORRECT to CKR_PIN_LEN_RANGE are consecutive, which is why a range
        // test covers them.
        if (rv == CKR_CANCEL || rv == CKR_FUNCTION_CANCELED)
            result = tolvoToken ? EKM_NOT_CONFIRMED : EKM_CANCELLED;
        else if (rv == CKR_DEVICE_ERROR)
            result = tolvoToken ? EKM_TOLVO_CONNECT : EKM_WRONG_PIN;
        else if (rv >= CKR_PIN_INCORRECT && rv <= CKR_PIN_LEN_RANGE)
            result = EKM_WRONG_PIN;
        else if (rv == CKR_PIN_LOCKED)
            result = EKM_PIN_LOCKED;
    }
    // Closing the session discards a half-finished login state, so that the next operation begins
    // with a new session. With E_P11D_NO_SESSION there is none to close.
    if (answer != E_P11D_NO_SESSION)
        pkcs11Dev.closeSession();
    // A PIN that the token refused or that is blocked is not tried again from
    // the copies; the next operation takes its PIN from the context.
    if (result == EKM_WRONG_PIN || result == EKM_PIN_LOCKED)
        forgetPinCopies();
    kmLog(ILogger::Error, "KeyManager::loginPKCS11Token. END return " + std::to_string(result) +
                              " pkcs11Dev.login return " + std::to_string(answer) + " error " +
                              std::to_string(rv));
    return result;
}

// The result of opening the session is ignored on purpose of the flow that follows: without a
// session logout itself answers E_P11D_NO_SESSION, and this becomes EKM_CRD_COM further down.
int KeyManager::logoutPKCS11Token()
{
    kmLog(ILogger::Info, "KeyManager::logoutPKCS11Token. BEGIN");
    (void)openPKCS11TokenSession(sgnTokenDesc, sgnSlotIdx, false);
    const int answer = pkcs11Dev.logout();
    // Saved first, because closing the session can change lastRv and the mapping below needs the
    // value from the logout.
    const CK_RV rv = pkcs11Dev.lastRv;
    closeSession();
    // The key handle was obtained under the login that has just ended. Zero makes signingKeyHandle
    // search for the key again.
    sgnKeyHandle = 0;
    if (answer == E_P11D_OK) {
        kmLog(ILogger::Info, "KeyManager::logoutPKCS11Token. END return 0");
        return EKM_OK;
    }
    // closeSession() above returns before it reaches the device when there is no context, so after
    // a failed logout the device session is also closed directly.
    pkcs11Dev.closeSession();
    if (answer == E_P11D_NO_SESSION)
        return EKM_CRD_COM;
    if (answer == E_P11D_PKCS) {
        if (rv == CKR_CANCEL || rv == CKR_FUNCTION_CANCELED)
            return tolvoToken ? EKM_NOT_CONFIRMED : EKM_CANCELLED;
        if (rv == CKR_PIN_LOCKED)
            return EKM_PIN_LOCKED;
    }
    kmLog(ILogger::Error, "KeyManager::logoutPKCS11Token. END return 25 pkcs11Dev.logout return" +
                              std::to_string(answer) + " error " + std::to_string(rv));
    return EKM_CRD_COM;
}

// Without a context the recorded flag is the answer. With one, the device kind settles it, except
// for PKCS#11, where the flags stored with the PINs count.
bool KeyManager::isPinExternal() const
{
    if (mrvCtx == nullptr)
        return pinExternal;
    switch (devType()) {
    case KDEV_SFT:
    case KDEV_CSP:
    case KDEV_MEMORY:
    case KDEV_TOLVO:
    case KDEV_VARDO:
        return false;
    case KDEV_VORTA:
    case 3:
        return true;
    case KDEV_PKCS11:
        break;
    default:
        internalError();
    }
    // If one certificate serves both purposes there is a single key and a single PIN, so the two
    // flags have to agree, and a difference raises an exception. With different certificates the
    // signing PIN decides, then the decryption PIN; with no certificate at all the answer is
    // false.
    if (signCert && encCert && *signCert == *encCert) {
        if (externalSgnPin != externalEncPin)
            throw ZirizException("Assertion externalSgnPin == externalEncPin failed in src/src/keymgr");
        return externalSgnPin;
    }
    if (signCert)
        return externalSgnPin;
    if (encCert)
        return externalEncPin;
    return false;
}

// The answer is true only if each slot's token has its own PIN entry and the device is not marked
// isLuna. The first token without it settles the matter: with the flag set, clear and set in three
// slots, the loop stops at the second and returns EKM_OK with allowed false. The return code thus
// tells whether the check worked, and allowed tells its outcome.
int KeyManager::checkIfLibAllowsExternPin(bool& allowed)
{
    kmLog(ILogger::Info, "KeyManager::checkIfLibAllowsExternPin. BEGIN");
    allowed = false;
    if (pkcs11Dev.initSlots(1) != E_P11D_OK)
        return EKM_P11_SLOTS;
    if (pkcs11Dev.slotNum < 1) {
        kmLog(ILogger::Error, "KeyManager::checkIfLibAllowsExternPin. END return EKM_CRD_NOTF ");
        return EKM_CRD_NOTF;
    }
    for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
        CK_SLOT_INFO slot;
        std::memset(&slot, 0, sizeof slot);
        if (pkcs11Dev.getSlotInfo(i, &slot) != E_P11D_OK)
            return EKM_CRD_COM;
        CK_TOKEN_INFO info;
        std::memset(&info, 0, sizeof info);
        if (pkcs11Dev.getTokenInfo(i, &info) != E_P11D_OK) {
            kmLog(ILogger::Error, "KeyManager::checkIfLibAllowsExternPin. END return FALSE and EKM_CRD_COM ");
            return EKM_CRD_COM;
        }
        if (!(info.flags & CKF_PROTECTED_AUTHENTICATION_PATH) || pkcs11Dev.isLuna) {
            kmLog(ILogger::Info, "KeyManager::checkIfLibAllowsExternPin. END return FALSE");
            return EKM_OK;
        }
    }
    allowed = true;
    kmLog(ILogger::Info, "KeyManager::checkIfLibAllowsExternPin. END return TRUE");
    return EKM_OK;
}

// pinKind is one single bit of 2, 4, 8 or 16; a combination such as 6 is refused. On a token, kind
// 2 adds 16 if the key has a PIN of its own, kind 16 adds 64, and the others add nothing. The
// listed non-token kinds leave extraKinds at 0.
int KeyManager::getPINInfo(int pinKind, int* extraKinds) const
{
    if (extraKinds == nullptr || (pinKind != 2 && pinKind != 4 && pinKind != 8 && pinKind != 16))
        return EKM_BAD_ARGS;
    *extraKinds = 0;
    const int kind = devType();
    if (kind == KDEV_SFT || kind == KDEV_VORTA || kind == 3 || kind == KDEV_CSP)
        return EKM_OK;
    if (kind != KDEV_PKCS11)
        internalError();
    if (pinKind == 2 && keyPinNeeded)
        *extraKinds = 16;
    else if (pinKind == 16)
        *extraKinds = 64;
    return EKM_OK;
}

int KeyManager::getPKCS11DevicClone(PKCS11Device& target)
{
    return target.cloneDevice(pkcs11Dev) == E_P11D_OK ? EKM_OK : EKM_NO_P11_LIB;
}

// ------------------------------------------------------- signing and decryption

namespace {

// The certificate's RSA modulus as it stores it, without a leading zero.
std::vector<unsigned char> certModulus(const SignedCertificate* cert)
{
    // Stays empty without a certificate, for a key that is not RSA and for one that cannot be
    // read. Callers take empty as "nothing to compare with" and must not treat it as a match.
    std::vector<unsigned char> m;
    if (cert == nullptr || !cert->tbsCertificate.subjectPublicKeyInfo.isRsaKey())
        return m;
    RSAPublicKey key;
    if (!cert->tbsCertificate.subjectPublicKeyInfo.getRSA(key, nullptr))
        return m;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.modulus.getMemory());
    long n = key.modulus.getContentsLength();
    if (p == nullptr || n <= 0)
        return m;
    // DER integers are signed, so a modulus with its top bit set is stored with a zero byte in
    // front: 2048 bits take 257 bytes, of which 256 are returned. Tokens usually give the number
    // without that byte, and a byte comparison would otherwise fail.
    if (n > 1 && p[0] == 0) {
        ++p;
        --n;
    }
    m.assign(p, p + n);
    return m;
}

}  // namespace

// Gives 0 for a hash without an identifier, for an exception during the lookup and for a length
// outside 1 to 64, so callers have one value to test. The identifier is optional; when the caller
// passes none, a local object receives it.
int keymgr_digest::digestLength(LvHashAlgo hash, ASNobjectId* oid)
{
    ASNobjectId scratch;
    int length = 0;
    try {
        if (digestToOidAndLen(hash, oid != nullptr ? oid : &scratch, &length) == nullptr)
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    return length > 0 && length <= 64 ? length : 0;
}

bool keymgr_digest::digestInfo(LvHashAlgo hash, const unsigned char* digest, std::vector<unsigned char>& out)
{
    ASNobjectId oid;
    const int length = digestLength(hash, &oid);
    if (length == 0)
        return false;
    std::vector<char> oidDer;
    if (oid.writeToVector(oidDer) <= 0 || oidDer.size() > 100)
        return false;
    // The encoded identifier already contains its own tag and length; the 2 adds the NULL
    // parameter. For SHA-256 the identifier takes 11 bytes, so algLen is 13 and bodyLen is 2 + 13
    // + 2 + 32 = 49. The result begins 30 31 30 0D and has 51 bytes, with the digest following 05
    // 00 04 20.
    const std::size_t algLen = oidDer.size() + 2;
    const std::size_t bodyLen = 2 + algLen + 2 + static_cast<std::size_t>(length);
    out = {0x30, static_cast<unsigned char>(bodyLen), 0x30, static_cast<unsigned char>(algLen)};
    out.insert(out.end(), oidDer.begin(), oidDer.end());
    out.insert(out.end(), {0x05, 0x00, 0x04, static_cast<unsigned char>(length)});
    out.insert(out.end(), digest, digest + length);
    return true;
}


// Finds the private key in steps: by key id, then by the modulus of the certificate, then among
// all private keys. Candidates that a step leaves open are checked against the certificate's
// modulus, so without an RSA certificate just the first step can succeed.
int KeyManager::getPKCS11PrvKeyHandle(CK_OBJECT_HANDLE& handle, const SignedCertificate* cert,
                                      const unsigned char* keyId, unsigned keyIdLen)
{
    const std::vector<unsigned char> modulus = certModulus(cert);
    const int notFound = tolvoToken ? EKM_TOLVO_INTERNAL : EKM_KEY_NOT_FOUND;
    std::vector<CK_OBJECT_HANDLE> candidates;
    if (keyId != nullptr && keyIdLen > 0) {
        if (pkcs11Dev.getAllPrivateKeyHandles(candidates, nullptr, keyId, keyIdLen, nullptr, 0, nullptr, 0) !=
            E_P11D_OK)
            return EKM_CRD_COM;
        // A single key with the wanted id is taken without looking at its type or modulus. This is
        // also the way an EC key is found, because the loop below passes EC keys over.
        if (candidates.size() == 1) {
            handle = candidates[0];
            return EKM_OK;
        }
    }
    // Reached with no candidates if no id was given or the id is unknown to the token. A token may
    // not support a search by modulus and then finds nothing, so all private keys are fetched and
    // compared one by one. If the id matched several keys, these remain the candidates and no
    // wider search is made.
    if (candidates.empty()) {
        if (!modulus.empty() &&
            pkcs11Dev.getAllPrivateKeyHandles(candidates, nullptr, nullptr, 0, nullptr, 0, modulus.data(),
                                              modulus.size()) != E_P11D_OK)
            return EKM_CRD_COM;
        if (candidates.empty() &&
            pkcs11Dev.getAllPrivateKeyHandles(candidates, nullptr, nullptr, 0, nullptr, 0, nullptr, 0) != E_P11D_OK)
            return EKM_CRD_COM;
        if (candidates.empty())
            return notFound;
    }
    for (CK_OBJECT_HANDLE h : candidates) {
        CK_ULONG n = 0;
        std::unique_ptr<unsigned char[]> type;
        try {
            type.reset(pkcs11Dev.getObjectAttribute(h, CKA_KEY_TYPE, n));
        } catch (const P11DeviceException&) {
            return EKM_CRD_COM;
        }
        // A key type of an unexpected size cannot be copied into CK_KEY_TYPE, so the key is passed
        // over and not misread.
        if (n != sizeof(CK_KEY_TYPE))
            continue;
        CK_KEY_TYPE keyType = 0;
        std::memcpy(&keyType, type.get(), sizeof keyType);
        if (keyType == CKK_EC)
            continue;
        std::unique_ptr<unsigned char[]> value;
        try {
            value.reset(pkcs11Dev.getObjectAttribute(h, CKA_MODULUS, n));
        } catch (const P11DeviceException& e) {
            // A key that does not reveal its modulus cannot be compared, but the next one may fit,
            // so only other failures end the search.
            if (e.code == E_P11D_NO_ATTRIBUTE)
                continue;
            return e.code == E_P11D_MEMORY ? EKM_MEMORY : EKM_CRD_COM;
        }
        const unsigned char* p = value.get();
        // The same form certModulus uses, so that tokens giving the modulus with a leading zero
        // compare equal too.
        if (n > 0 && p[0] == 0) {
            ++p;
            --n;
        }
        if (!modulus.empty() && n == modulus.size() && std::memcmp(p, modulus.data(), n) == 0) {
            handle = h;
            return EKM_OK;
        }
    }
    return notFound;
}

// Returns the signing key's handle, from the cache where possible. cached tells the caller that
// the handle may be held in sgnKeyHandle; after a failed signature it must then set that to 0,
// since the handle may have gone with its session.
int KeyManager::signingKeyHandle(CK_OBJECT_HANDLE& handle, bool& cached)
{
    // A session held for one call only is closed after it: its handles are
    // not kept.
    cached = keepsTokenSession() && !sessionHeldForCall;
    // Zero is not a valid object handle in PKCS#11 and so can stand for "nothing cached".
    if (cached && sgnKeyHandle != 0) {
        handle = sgnKeyHandle;
        return EKM_OK;
    }
    const int rc =
        getPKCS11PrvKeyHandle(handle, signCert.get(), selectedSignKeyId.empty() ? nullptr : selectedSignKeyId.data(),
                              static_cast<unsigned>(selectedSignKeyId.size()));
    if (rc == EKM_OK && cached)
        sgnKeyHandle = handle;
    return rc;
}

// Shared by the RSA signing methods. tokenGone lets a caller have a removed token reported as
// EKM_NO_SGN_TOKEN; pkcs11RSAKeySign passes true, while the raw variants pass false and get
// EKM_CRD_COM for it.
int KeyManager::mapSignAnswer(int answer, bool tokenGone)
{
    if (answer == E_P11D_OK)
        return EKM_OK;
    if (answer == E_P11D_MEMORY)
        return EKM_MEMORY;
    if (answer == E_P11D_NO_SESSION)
        return EKM_CRD_COM;
    // The return value is taken before closeSession can overwrite it. From here on every failure
    // costs the session, so the next signature needs a new session and login; the two answers
    // handled above leave the session state as it is.
    const CK_RV rv = pkcs11Dev.lastRv;
    pkcs11Dev.closeSession();
    if (answer != E_P11D_PKCS)
        return EKM_CRD_COM;
    if (rv >= CKR_PIN_INCORRECT && rv <= CKR_PIN_LEN_RANGE)
        return EKM_KEY_PIN_WRONG;
    if (rv == CKR_PIN_EXPIRED)
        return EKM_PIN_EXPIRED;
    if (rv == CKR_PIN_LOCKED)
        return EKM_PIN_LOCKED;
    if (rv == CKR_TOKEN_NOT_PRESENT && tokenGone)
        return EKM_NO_SGN_TOKEN;
    return EKM_CRD_COM;
}

// sigLen is the buffer's capacity on entry and the signature's length after success; on failure it
// keeps its value. The digest is wrapped in a DigestInfo here, as the token only pads and signs
// what it gets. The last parameter has no effect.
int KeyManager::pkcs11RSAKeySign(CK_OBJECT_HANDLE key, const unsigned char* digest, LvHashAlgo hashAlgo,
                                 unsigned char* sig, int& sigLen, bool)
{
    if (sig == nullptr || sigLen <= 0 || digest == nullptr)
        return EKM_BAD_ARGS;
    // A hash without an object identifier has no DigestInfo.
    ASNobjectId oid;
    int length = 0;
    // The hash is looked up before the DigestInfo is built so that an unsupported one is reported
    // as a bad argument. If digestInfo fails after that, EKM_MEMORY is returned.
    try {
        if (digestToOidAndLen(hashAlgo, &oid, &length) == nullptr || length <= 0)
            return EKM_BAD_ARGS;
    } catch (const std::exception&) {
        return EKM_BAD_ARGS;
    }
    std::vector<unsigned char> info;
    if (!keymgr_digest::digestInfo(hashAlgo, digest, info))
        return EKM_MEMORY;
    CK_ULONG n = static_cast<CK_ULONG>(sigLen);
    const int answer =
        pkcs11Dev.signRSA(key, info.data(), static_cast<int>(info.size()), sig, n, nullptr, 0);
    const int rc = mapSignAnswer(answer, true);
    if (rc == EKM_OK)
        sigLen = static_cast<int>(n);
    return rc;
}

// Signs the bytes as they are given, so a caller that wants a standard PKCS#1 signature of a hash
// must pass a finished DigestInfo. sigLen is used as in pkcs11RSAKeySign.
int KeyManager::pkcs11RSAKeySignRaw(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen,
                                    unsigned char* sig, int& sigLen)
{
    if (sig == nullptr || sigLen <= 0)
        return EKM_BAD_ARGS;
    CK_ULONG n = static_cast<CK_ULONG>(sigLen);
    const int rc = mapSignAnswer(pkcs11Dev.signRSA(key, data, dataLen, sig, n, nullptr, 0), false);
    if (rc == EKM_OK)
        sigLen = static_cast<int>(n);
    return rc;
}

int KeyManager::pkcs11RSAKeySignRawWithMech(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen,
                                            unsigned char* sig, int& sigLen, CK_MECHANISM_TYPE mechanism)
{
    if (sig == nullptr || sigLen <= 0)
        return EKM_BAD_ARGS;
    CK_ULONG n = static_cast<CK_ULONG>(sigLen);
    const int rc =
        mapSignAnswer(pkcs11Dev.signRSAWithMechanism(key, data, dataLen, sig, n, mechanism, nullptr, 0), false);
    if (rc == EKM_OK)
        sigLen = static_cast<int>(n);
    return rc;
}

// Signs a digest and returns the signature as a DER sequence of two integers, although the token
// gives r and s as plain bytes. The buffer must therefore have room for the longer form: 64 plain
// bytes can become 2 + 2 * (2 + 33) = 72.
int KeyManager::pkcs11ECDSAKeySign(CK_OBJECT_HANDLE key, const unsigned char* digest, LvHashAlgo hashAlgo,
                                   unsigned char* sig, int& sigLen)
{
    if (sig == nullptr || sigLen <= 0 || digest == nullptr)
        return EKM_BAD_ARGS;
    const int digestLen = keymgr_digest::digestLength(hashAlgo);
    if (digestLen <= 0)
        return EKM_BAD_ARGS;
    CK_ULONG n = static_cast<CK_ULONG>(sigLen);
    const int answer = pkcs11Dev.signECDSA(key, digest, digestLen, sig, n, nullptr, 0);
    // Mapped here and not by mapSignAnswer, because a digest that does not suit the key's size has
    // a code of its own in this case. Again lastRv is read before the session is closed.
    if (answer != E_P11D_OK) {
        if (answer == E_P11D_MEMORY)
            return EKM_MEMORY;
        if (answer == E_P11D_NO_SESSION)
            return EKM_CRD_COM;
        const CK_RV rv = pkcs11Dev.lastRv;
        pkcs11Dev.closeSession();
        if (answer != E_P11D_PKCS)
            return EKM_CRD_COM;
        if (rv >= CKR_PIN_INCORRECT && rv <= CKR_PIN_LEN_RANGE)
            return EKM_KEY_PIN_WRONG;
        if (rv == CKR_PIN_EXPIRED)
            return EKM_PIN_EXPIRED;
        if (rv == CKR_PIN_LOCKED)
            return EKM_PIN_LOCKED;
        if (rv == CKR_KEY_SIZE_RANGE)
            return EKM_KEY_SIZE;
        return EKM_CRD_COM;
    }
    // r || s: two halves of the curve order's length each.
    std::size_t expected = 0;
    if (signCert && signCert->tbsCertificate.subjectPublicKeyInfo.isEcKey()) {
        // Each half has as many bytes as the curve order, rounded up: 521 bits give (521 + 7) / 8
        // = 66, so 132 bytes are expected. If the certificate is missing, has no EC key or does
        // not reveal the order, expected stays 0 and this comparison is left out.
        const int bits = signCert->tbsCertificate.subjectPublicKeyInfo.getCurveOrder();
        if (bits > 0)
            expected = 2 * ((static_cast<std::size_t>(bits) + 7) / 8);
    }
    // The halves are cut at n / 2, so an odd or empty answer cannot be split, and a length beyond
    // the buffer would lead to reading past its end.
    if (n == 0 || (n & 1) != 0 || (expected != 0 && n != expected) || n > static_cast<CK_ULONG>(sigLen)) {
        pkcs11Dev.closeSession();
        return EKM_CRD_COM;
    }
    DSASignature value;
    const std::size_t half = n / 2;
    // The halves are unsigned numbers. If they were taken as signed, a value with its top bit set
    // would be encoded as negative and the signature would not verify.
    if (value.r.buildNonNegative(sig, half) != 1 || value.s.buildNonNegative(sig + half, half) != 1) {
        pkcs11Dev.closeSession();
        return EKM_CRD_COM;
    }
    std::vector<char> der;
    if (value.writeToVector(der) <= 0 || der.size() > static_cast<std::size_t>(sigLen)) {
        pkcs11Dev.closeSession();
        return EKM_CRD_COM;
    }
    // The encoding is complete in der by now, so the plain signature in the caller's buffer can be
    // overwritten. The rest of the buffer is zeroed, and sigLen changes from the capacity to the
    // DER length.
    std::memset(sig, 0, static_cast<std::size_t>(sigLen));
    std::memcpy(sig, der.data(), der.size());
    sigLen = static_cast<int>(der.size());
    return EKM_OK;
}

int KeyManager::pkcs11RSASignDigest(const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig, int& sigLen)
{
    // The pkcs11 signing methods do not log in themselves; openSessionAndLogin has to run first.
    if (!pkcs11Dev.loggedIn)
        return EKM_NO_P11_LIB;
    CK_OBJECT_HANDLE key = 0;
    bool cached = false;
    int rc = signingKeyHandle(key, cached);
    if (rc != EKM_OK)
        return rc;
    rc = pkcs11RSAKeySign(key, digest, hashAlgo, sig, sigLen, false);
    // The failure may have closed the session, and the handle with it. Forgetting it makes the
    // next signature search for the key again.
    if (rc != EKM_OK && cached)
        sgnKeyHandle = 0;
    return rc;
}

int KeyManager::pkcs11RSASignRaw(const unsigned char* data, int dataLen, unsigned char* sig, int& sigLen)
{
    if (!pkcs11Dev.loggedIn)
        return EKM_NO_P11_LIB;
    CK_OBJECT_HANDLE key = 0;
    bool cached = false;
    int rc = signingKeyHandle(key, cached);
    if (rc != EKM_OK)
        return rc;
    rc = pkcs11RSAKeySignRaw(key, data, dataLen, sig, sigLen);
    if (rc != EKM_OK && cached)
        sgnKeyHandle = 0;
    return rc;
}

int KeyManager::pkcs11RSASignWithMech(const unsigned char* data, int dataLen, unsigned char* sig, int& sigLen,
                                      LvHashAlgo hashAlgo)
{
    if (!pkcs11Dev.loggedIn)
        return EKM_NO_P11_LIB;
    CK_MECHANISM_TYPE mechanism;
    // For hash 0 the token only pads, so data must already be what is to be signed. With the other
    // mechanisms the token computes the hash itself and data is the message, not its digest. An
    // unsupported hash is refused before the token is searched for the key.
    switch (static_cast<int>(hashAlgo)) {
    case 0: mechanism = CKM_RSA_PKCS; break;
    case LV_HASH_DHF_ALGO_SHA1: mechanism = CKM_SHA1_RSA_PKCS; break;
    case LV_HASH_DHF_ALGO_SHA256: mechanism = CKM_SHA256_RSA_PKCS; break;
    case LV_HASH_DHF_ALGO_SHA384: mechanism = kMechSha384RsaPkcs; break;
    case LV_HASH_DHF_ALGO_SHA512: mechanism = kMechSha512RsaPkcs; break;
    default: return EKM_BAD_ALGO;
    }
    CK_OBJECT_HANDLE key = 0;
    bool cached = false;
    int rc = signingKeyHandle(key, cached);
    if (rc != EKM_OK)
        return rc;
    rc = pkcs11RSAKeySignRawWithMech(key, data, dataLen, sig, sigLen, mechanism);
    if (rc != EKM_OK && cached)
        sgnKeyHandle = 0;
    return rc;
}

int KeyManager::pkcs11ECDSASignDigest(const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig,
                                      int& sigLen)
{
    if (!pkcs11Dev.loggedIn)
        return EKM_NO_P11_LIB;
    CK_OBJECT_HANDLE key = 0;
    bool cached = false;
    int rc = signingKeyHandle(key, cached);
    if (rc != EKM_OK)
        return rc;
    rc = pkcs11ECDSAKeySign(key, digest, hashAlgo, sig, sigLen);
    if (rc != EKM_OK && cached)
        sgnKeyHandle = 0;
    return rc;
}

int KeyManager::pkcs11RSADecryptRaw(const unsigned char* in, int inLen, unsigned char* out, unsigned& outLen)
{
    if (in == nullptr || inLen <= 0 || out == nullptr || outLen == 0)
        return EKM_BAD_ARGS;
    if (!pkcs11Dev.loggedIn)
        return EKM_NO_P11_LIB;
    CK_OBJECT_HANDLE key = 0;
    // The decryption key is looked up for each call; the handle cache serves signing only. As with
    // signing, the selected key id comes first and the certificate's modulus after it.
    const int rc = getPKCS11PrvKeyHandle(key, encCert.get(),
                                         selectedEncKeyId.empty() ? nullptr : selectedEncKeyId.data(),
                                         static_cast<unsigned>(selectedEncKeyId.size()));
    if (rc != EKM_OK)
        return rc;
    // Capacity on the way in, message length on the way out. outLen is written only on success.
    CK_ULONG n = outLen;
    const int answer = pkcs11Dev.decryptRSA(key, in, inLen, out, n);
    // An empty message is refused as a bad padding is, and so is every failure
    // of the token that may be its word on the padding; only a key it cannot
    // use at all is a card error.
    if (answer == E_P11D_OK && n > 0) {
        outLen = static_cast<unsigned>(n);
        return EKM_OK;
    }
    if (answer == E_P11D_OK || (answer == E_P11D_PKCS && !PKCS11Device::decryptionKeyUnusable(pkcs11Dev.lastRv)))
        return EKM_KEY_REFUSED;
    return EKM_CRD_COM;
}

// The result is in bits, and 0 means an invalid type or a key that is not there. Type 1 asks for
// the decryption key, types 0 and 2 for the signing key.
int KeyManager::getKeyLen(int type) const
{
    if (type < 0 || type > 2)
        return 0;
    // The key description: the token profile and key generation keep it in
    // keyPresence, the key store's analysis in the key-information record.
    std::uint32_t presence = keyPresence;
    // Bits from the key file are added to those from keyPresence, so either source is enough. The
    // count is tested first because the bit string may be shorter than three bits.
    for (long bit = 0; bit < 3; ++bit)
        if (keyFile.keyFlags.getBitCount() > bit && keyFile.keyFlags[bit] != 0)
            presence |= 1u << bit;
    // Bit 0 stands for a signing key, bit 1 for a decryption key and bit 2 for one key that does
    // both. With presence 4 and type 1, own is 2 and 4 & 6 is not zero, so the shared key counts.
    // With presence 1 the same question gives 1 & 6 = 0 and the answer 0.
    const std::uint32_t own = type == 1 ? 2u : 1u;
    if ((presence & (own | 4u)) == 0)
        return 0;
    if (type == 1)
        return decryptKeyLength * 8;
    // The certificate's key decides, else the recorded scheme, else the key
    // held in memory.
    bool ec = false;
    if (signCert)
        ec = signCert->tbsCertificate.subjectPublicKeyInfo.isEcKey();
    else if (signKeyScheme != KS_NONE)
        ec = signKeyScheme == KS_ECDSA;
    else
        ec = !rsaKey && ecKey;
    // An EC key's length is held in bits and an RSA key's in bytes: 256 stays 256 for EC but
    // becomes 2048 for RSA.
    return ec ? signKeyLength : signKeyLength * 8;
}

int KeyManager::getPkcs11RsaMechanism(int type, PKCS11RSADescr* descr)
{
    if (!moduleLoaded)
        return EKM_NO_P11_LIB;
    // Type 1 selects the decryption token, any other value the signing token. An empty description
    // means that no token has been chosen yet.
    const char* d = type == 1 ? decTokenDesc : sgnTokenDesc;
    if (d[0] == '\0')
        return EKM_CRD_NOTF;
    if (pkcs11Dev.initSlots(1) != E_P11D_OK)
        return EKM_P11_SLOTS;
    if (pkcs11Dev.slotNum < 1)
        return EKM_CRD_NOTF;
    for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
        CK_TOKEN_INFO info;
        std::memset(&info, 0, sizeof info);
        if (pkcs11Dev.getTokenInfo(i, &info) != E_P11D_OK) {
            if (pkcs11Dev.lastRv == kRvTokenNotRecognized)
                continue;
            return EKM_CRD_COM;
        }
        // The mechanism data comes from the first slot whose token fits the description; later
        // slots are not looked at.
        if (compareTokenData(d, info))
            return pkcs11Dev.getRSAMechanismInfo(i, descr) == E_P11D_OK ? EKM_OK : EKM_CRD_COM;
    }
    return EKM_CRD_COM;
}

// ------------------------------------------- keys without certificates, key ids

namespace {

std::string hexOf(const std::vector<unsigned char>& v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The 20-byte SHA-1 identifier computed from the certificate's public key, used where no id read
// from the token is at hand. Empty without a certificate or when the computation fails.
std::vector<unsigned char> defaultKeyId(const SignedCertificate* cert)
{
    unsigned char id[20];
    if (cert == nullptr || !cert->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id))
        return {};
    return std::vector<unsigned char>(id, id + 20);
}

// Brings two big-endian numbers to one form, so that padding does not make equal values differ.
// Zero itself becomes an empty vector.
std::vector<unsigned char> withoutLeadingZeros(const unsigned char* p, std::size_t n)
{
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    return std::vector<unsigned char>(p, p + n);
}

}  // namespace

// Collects the token's public keys that have no certificate in the token's lists, notes their type
// and length in keysWithoutCertsOnCard and adds their ids to the list for signing or decryption.
// The certificate search should run first, because keys it has entered in the token's lists are
// left out here.
int KeyManager::findKeysWithoutCertsOnToken(PKCS11TokenItemManager& token, bool signingKeys)
{
    const std::string description(token.description, 48);
    kmLog(ILogger::Info, "KeyManager::findKeysWithoutCertsOnToken BEGIN tokenSN:" + description);
    // The token item's description has no guaranteed terminator. The zeroed 49th byte makes it a
    // string of exactly 48 characters, the length at which compareTokenData also checks the serial
    // number.
    char desc[49] = {};
    std::memcpy(desc, token.description, 48);
    int rc = openPKCS11TokenSession(desc, token.slotIndex, true);
    if (rc != EKM_OK) {
        rc = openPKCS11TokenSession(desc, token.slotIndex, false);
        if (rc != EKM_OK)
            return rc;
    }
    // The keys are read once for each token item; a second call, for the other purpose, works from
    // the stored list. The mark is set before reading, so a failed read is not repeated either.
    if (!token.publicKeysRead) {
        token.publicKeysRead = 1;
        std::vector<CK_OBJECT_HANDLE> handles;
        if (pkcs11Dev.getAllPublicKeyHandles(handles, nullptr, nullptr, 0, nullptr, 0) != E_P11D_OK)
            return EKM_CRD_COM;
        kmLog(ILogger::Debug, "KeyManager::findKeysWithoutCertsOnToken. PKCS#11 public key handles count: " +
                                  std::to_string(handles.size()));
        if (pkcs11Dev.isLuna) {
            // These tokens show their public keys only after a login.
            KMPin pin;
            KMPinGuard guard(&pin);
            bool external = false;
            // The PIN at index 0 is preferred, then the one at index 1. With neither stored the
            // PIN stays empty and the login is tried with that.
            if (mrvCtx != nullptr && mrvCtx->pins[0].stored)
                pin.assign(mrvCtx->pins[0].value.data(), mrvCtx->pins[0].value.size());
            else if (mrvCtx != nullptr && mrvCtx->pins[1].stored)
                pin.assign(mrvCtx->pins[1].value.data(), mrvCtx->pins[1].value.size());
            const int login = loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()),
                                               static_cast<int>(pin.size()), external);
            if (login != EKM_OK)
                return pkcs11Dev.lastRv == 0x80000067UL ? EKM_WRONG_PIN : login;
            // The list from before the login is dropped, or keys that were visible both times
            // would be entered twice.
            handles.clear();
            if (pkcs11Dev.getAllPublicKeyHandles(handles, nullptr, nullptr, 0, nullptr, 0) != E_P11D_OK)
                return EKM_CRD_COM;
            kmLog(ILogger::Debug, "KeyManager::findKeysWithoutCertsOnToken. PKCS#11 public key handles count (after "
                                  "logging to token): " +
                                      std::to_string(handles.size()));
        }
        for (CK_OBJECT_HANDLE h : handles) {
            unsigned char id[512];
            // ulValueLen is the buffer's size going in and the value's length coming out, so the
            // structure has to be set up anew for each key.
            CK_ATTRIBUTE attr = {CKA_ID, id, sizeof id};
            if (pkcs11Dev.getObjectAttributeTab(h, &attr, 1) != E_P11D_OK) {
                kmLog(ILogger::Error, "KeyManager::findKeysWithoutCertsOnToken. pkcs11Dev get CKA_ID error: " +
                                          std::to_string(pkcs11Dev.lastRv));
                return EKM_CRD_COM;
            }
            // A key without an id, or with one too long for the buffer, cannot be linked to a
            // certificate or selected later, so it is left out.
            if (!isObjectAttributeFound(attr) || attr.ulValueLen > sizeof id)
                continue;
            PKCS11ObjAttributes entry;
            entry.handle = h;
            entry.id.assign(id, id + attr.ulValueLen);
            token.publicKeyObjects.push_back(std::move(entry));
        }
    }
    for (PKCS11ObjAttributes& key : token.publicKeyObjects) {
        kmLog(ILogger::Debug, "KeyManager::findKeysWithoutCertsOnToken. pkcs11Dev keyID: " + hexOf(key.id));
        if (token.idIsInKeyIdAndCertsList(TOC_SIGN, key.id) || token.idIsInKeyIdAndCertsList(TOC_ENC, key.id))
            continue;
        bool known = false;
        for (const KeyParameterWihoutCert& k : keysWithoutCertsOnCard)
            known = known || k.keyId == key.id;
        // The record of a key is shared by both purposes, the id lists are not. A key already
        // recorded in the signing pass is not read again in the decryption pass, but its id is
        // still entered in encKeyIds below.
        if (!known) {
            KeyParameterWihoutCert param;
            const int filled = fillKeyParameterWihoutCert(key, param);
            // The key type could not be read in the expected form. The key is passed over and the
            // search goes on, while other failures end it.
            if (filled == EKM_BAD_FORMAT)
                continue;
            if (filled != EKM_OK)
                return filled;
            keysWithoutCertsOnCard.push_back(param);
            kmLog(ILogger::Debug, "KeyManager::findKeysWithoutCertsOnToken. Add key: " + hexOf(key.id) +
                                      "to keysWithoutCertsOnCard");
        }
        std::vector<std::vector<unsigned char>>& ids = signingKeys ? signKeyIds : encKeyIds;
        bool listed = false;
        for (const auto& id : ids)
            listed = listed || id == key.id;
        if (!listed)
            ids.push_back(key.id);
    }
    pkcs11Dev.closeSession();
    kmLog(ILogger::Info, "KeyManager::findKeysWithoutCertsOnToken. END 0");
    return EKM_OK;
}

int KeyManager::fillKeyParameterWihoutCert(PKCS11ObjAttributes& key, KeyParameterWihoutCert& param)
{
    param.keyId = key.id;
    kmLog(ILogger::Debug, "KeyManager::fillKeyParameterWihoutCert. pkcs11Dev keyID: " + hexOf(key.id) +
                              "isOnKeysWithoutCertsList false");
    CK_ULONG n = 0;
    std::unique_ptr<unsigned char[]> type;
    try {
        type.reset(pkcs11Dev.getObjectAttribute(key.handle, CKA_KEY_TYPE, n));
    } catch (const P11DeviceException&) {
        kmLog(ILogger::Error, "KeyManager::fillKeyParameterWihoutCert. pkcs11Dev get CKA_KEY_TYPE error: " +
                                  std::to_string(pkcs11Dev.lastRv));
        return EKM_CRD_COM;
    }
    // Both callers take EKM_BAD_FORMAT as a sign to skip this key, not as a failure of the token.
    if (n != sizeof(CK_KEY_TYPE))
        return EKM_BAD_FORMAT;
    CK_KEY_TYPE keyType = 0;
    std::memcpy(&keyType, type.get(), sizeof keyType);
    unsigned length = 0;
    int rc;
    if (keyType == CKK_RSA) {
        param.keyScheme = KS_RSA;
        rc = getRSAKeyWithoutCertLength(key, length);
    } else if (keyType == CKK_EC) {
        param.keyScheme = KS_ECDSA;
        rc = getECKeyWithoutCertLength(key, length);
    } else {
        return EKM_BAD_ARGS;
    }
    // On failure the record is only partly filled, and callers do not store it.
    if (rc == EKM_OK)
        param.keyLen = length;
    return rc;
}

int KeyManager::getRSAKeyWithoutCertLength(PKCS11ObjAttributes& key, unsigned& keyLen)
{
    CK_ULONG n = 0;
    std::unique_ptr<unsigned char[]> value;
    try {
        value.reset(pkcs11Dev.getObjectAttribute(key.handle, CKA_MODULUS_BITS, n));
    } catch (const P11DeviceException&) {
        kmLog(ILogger::Error, "KeyManager::getRSAKeyWithoutCertLength. pkcs11Dev get CKA_MODULUS_BITS error: " +
                                  std::to_string(pkcs11Dev.lastRv));
        return EKM_CRD_COM;
    }
    // A value of unexpected size, or one too large for the result, leaves the length at 0 and
    // still returns EKM_OK. The key stays usable, just without a known length. The range check
    // matters where CK_ULONG is wider than unsigned.
    keyLen = 0;
    if (n == sizeof(CK_ULONG)) {
        CK_ULONG bits = 0;
        std::memcpy(&bits, value.get(), sizeof bits);
        keyLen = bits > 0xFFFFFFFFUL ? 0 : static_cast<unsigned>(bits);
    }
    return EKM_OK;
}

int KeyManager::getECKeyWithoutCertLength(PKCS11ObjAttributes& key, unsigned& keyLen)
{
    CK_ULONG n = 0;
    std::unique_ptr<unsigned char[]> value;
    try {
        value.reset(pkcs11Dev.getObjectAttribute(key.handle, CKA_EC_PARAMS, n));
    } catch (const P11DeviceException&) {
        kmLog(ILogger::Error, "KeyManager::getECKeyWithoutCertLength. pkcs11Dev get CKA_EC_PARAMS error: " +
                                  std::to_string(pkcs11Dev.lastRv));
        return EKM_CRD_COM;
    }
    // PKCS#11 has no attribute for an EC key's length, so it is derived from the curve parameters.
    // Missing or unreadable parameters, an exception while decoding and a length that is not
    // positive all end in EKM_EC_PARAMS.
    ECDomainParameters params;
    try {
        if (n == 0 || params.readFromBuff(reinterpret_cast<const char*>(value.get()), static_cast<long>(n), 0) <= 0)
            return EKM_EC_PARAMS;
        const int bits = params.keyBits();
        if (bits <= 0)
            return EKM_EC_PARAMS;
        keyLen = static_cast<unsigned>(bits);
    } catch (const std::exception&) {
        return EKM_EC_PARAMS;
    }
    return EKM_OK;
}

// Compares the public key itself and does not rely on ids. matches carries the answer and is false
// on every error; the return code only tells whether the comparison could be made.
int KeyManager::checkPublicKeyMatching(const SignedCertificate& cert, CK_OBJECT_HANDLE publicKey, bool& matches)
{
    matches = false;
    const SubPubKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
    const ASNobjectId& oid = spki.algorithm.algorithm;
    // Both identifiers denote RSA keys, the usual one from PKCS#1 and an older one from X.500. The
    // one tested further down denotes EC keys.
    if (oid == "1.2.840.113549.1.1.1" || oid == "2.5.8.1.1") {
        std::vector<unsigned char> modulus(4096), exponent(4096);
        CK_ULONG modLen = modulus.size(), expLen = exponent.size();
        if (pkcs11Dev.getRSAPublicKey(publicKey, modulus.data(), modLen, exponent.data(), expLen) != E_P11D_OK ||
            modLen > modulus.size())
            return EKM_CRD_COM;
        const std::vector<unsigned char> theirs = certModulus(&cert);
        // Only the modulus is compared; the exponent is read because the call returns both. The
        // emptiness test keeps a certificate whose key could not be read from matching a token key
        // that is empty as well.
        matches = !theirs.empty() && withoutLeadingZeros(modulus.data(), modLen) ==
                                         withoutLeadingZeros(theirs.data(), theirs.size());
        return EKM_OK;
    }
    if (oid == "1.2.840.10045.2.1") {
        ECPublicKey point;
        if (pkcs11Dev.getECPublicKey(publicKey, spki.ecParams, point) != E_P11D_OK)
            return EKM_CRD_COM;
        std::vector<char> ours, theirs;
        // Points are compared in encoded form, and both encodings must succeed, so two failures do
        // not count as equal.
        matches = point.writeToVector(ours) > 0 && spki.ecKey.writeToVector(theirs) > 0 && ours == theirs;
        return EKM_OK;
    }
    return 3;
}

// Selects a key among those already listed for its purpose; an unknown id changes nothing. The
// selection steers getPKCS11PrvKeyHandle, which looks for this id first. Any type other than
// KT_SIG means the decryption key.
int KeyManager::setKeyId(const std::vector<unsigned char>& id, int type)
{
    const std::vector<std::vector<unsigned char>>& ids = type == KT_SIG ? signKeyIds : encKeyIds;
    for (const auto& entry : ids) {
        if (entry == id) {
            (type == KT_SIG ? selectedSignKeyId : selectedEncKeyId) = id;
            return EKM_OK;
        }
    }
    return EKM_KEY_NOT_FOUND;
}

// Settles on a key id and remembers it: an earlier choice first, then the only listed id, then the
// identifier computed from the certificate, then the first of several ids. With none of these the
// result is empty. The reference points at the member, so a later setKeyId changes what the caller
// sees and the caller can change the selection through it.
std::vector<unsigned char>& KeyManager::getKeyID(int type)
{
    const bool signing = type == KT_SIG;
    std::vector<unsigned char>& selected = signing ? selectedSignKeyId : selectedEncKeyId;
    const std::vector<std::vector<unsigned char>>& ids = signing ? signKeyIds : encKeyIds;
    if (!selected.empty())
        return selected;
    if (ids.size() == 1) {
        selected = ids[0];
        return selected;
    }
    const SignedCertificate* cert = signing ? signCert.get() : encCert.get();
    if (cert != nullptr) {
        selected = defaultKeyId(cert);
        return selected;
    }
    if (!ids.empty())
        selected = ids[0];
    return selected;
}

bool KeyManager::getKeyIds(int type, std::vector<std::vector<unsigned char>>& ids)
{
    if (type == KT_NONE)
        return false;
    if (type == KT_SIG || type == KT_BOTH || type == KT_ENC) {
        const long bit = type == KT_ENC ? KMKeyFile::ENC_KEY : KMKeyFile::SIGN_KEY;
        // The key must be present either for this purpose or as a key shared by both.
        if (!keyFile.keyFlags[bit] && !keyFile.keyFlags[KMKeyFile::SHARED_KEY])
            return false;
        const std::vector<std::vector<unsigned char>>& own = type == KT_ENC ? encKeyIds : signKeyIds;
        if (own.empty()) {
            const std::vector<unsigned char> id = defaultKeyId(type == KT_ENC ? encCert.get() : signCert.get());
            if (id.empty())
                return false;
            // The computed identifier is appended to what the caller passed, whereas a list from
            // the token replaces it. Callers who want just the result should pass an empty vector.
            ids.push_back(id);
        } else {
            ids = own;
        }
    }
    return true;
}

bool KeyManager::isIdInKeyList(int type, const std::vector<unsigned char>& id) const
{
    const std::vector<std::vector<unsigned char>>& ids = type == KT_SIG ? signKeyIds : encKeyIds;
    for (const auto& entry : ids)
        if (entry == id)
            return true;
    return false;
}

// Takes 48 characters of label and serial number and adds the terminator. A shorter text is
// ignored and the former token stays chosen; anything beyond 48 is cut off.
void KeyManager::setTokenSN(const char* tokenDesc, bool signing)
{
    if (tokenDesc == nullptr || strnlen(tokenDesc, 48) < 48)
        return;
    char* target = signing ? sgnTokenDesc : decTokenDesc;
    std::memcpy(target, tokenDesc, 48);
    target[48] = '\0';
}

// Two empty ids count as equal, and then the value pointer is not touched, as it may be null.
bool KeyManager::ckaIdMatchesKey(const CK_ATTRIBUTE& attr, const std::vector<unsigned char>& id)
{
    return attr.ulValueLen == id.size() &&
           (id.empty() || (attr.pValue != nullptr && std::memcmp(attr.pValue, id.data(), id.size()) == 0));
}

bool KeyManager::isObjectAttributeFound(const CK_ATTRIBUTE& attr)
{
    // For an attribute that is missing or may not be revealed, PKCS#11 sets the length to
    // CK_UNAVAILABLE_INFORMATION, the largest possible number. This test must come before the
    // length is used to copy anything.
    return attr.ulValueLen != 0 && attr.ulValueLen != CK_UNAVAILABLE_INFORMATION;
}

bool KeyManager::areObjectAttributesFound(const CK_ATTRIBUTE* attrs, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (!isObjectAttributeFound(attrs[i]))
            return false;
    return true;
}

// ------------------------------------------------------ choosing the tokens

namespace {

// The profile's attribute as bytes: 0, 37 default value, 38 no value.
long profileBytes(const MrvProfile* profile, long id, std::vector<unsigned char>& out)
{
    out.clear();
    if (profile == nullptr)
        return 38;
    long size = 0;
    // The first call asks for the size, the second fetches the value. Answers other than 0 and 34
    // are passed on at once, among them 38 if the profile says so already here.
    long rc = profile->getAttr(id, nullptr, &size);
    // Fixed-size values (numbers) answer the size query with "short buffer".
    if (rc == 34)
        size = 8;
    else if (rc != 0)
        return rc;
    // Read into a real buffer also for an empty value: only then does the
    // profile tell a default value or no value.
    std::vector<char> raw(static_cast<std::size_t>(size) + 1);
    long length = static_cast<long>(raw.size());
    rc = profile->getAttr(id, raw.data(), &length);
    // Bytes are handed out only for a real value. For 37 and 38 out stays empty, so callers that
    // need to tell these apart must look at the return code.
    if (rc == 0 && length >= 0 && static_cast<std::size_t>(length) <= raw.size())
        out.assign(raw.begin(), raw.begin() + length);
    return rc;
}

// The lowest byte comes first: the bytes 01 02 give 0x0201, which is 513. A shorter value is
// filled up with zeros, and bytes after the eighth are ignored.
std::uint64_t le64(const std::vector<unsigned char>& v)
{
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < v.size() && i < 8; ++i)
        x |= static_cast<std::uint64_t>(v[i]) << (8 * i);
    return x;
}

// The label filter: empty accepts every token, else the token's 32 label
// bytes equal the filter (blank-padded to 32).
bool labelMatches(const PKCS11TokenItemManager& token, const std::vector<unsigned char>& label)
{
    if (label.empty())
        return true;
    if (label.size() > 32)
        return false;
    // A label stored shorter than 32 characters is padded with blanks.
    unsigned char want[32];
    std::memset(want, ' ', sizeof want);
    std::memcpy(want, label.data(), label.size());
    // This serves a filter that fills all 32 bytes and is padded with NULs: "KEY" and 29 NULs
    // become "KEY" and 29 blanks, the way a token stores it. A shorter filter has been filled with
    // blanks already, so the loop stops at once.
    for (std::size_t i = 32; i > 0 && want[i - 1] == '\0'; --i)
        want[i - 1] = ' ';
    return std::memcmp(want, token.label, 32) == 0;
}

bool hasId(const std::vector<std::vector<unsigned char>>& ids, const std::vector<unsigned char>& id)
{
    for (const auto& x : ids)
        if (x == id)
            return true;
    return false;
}

// Logs in to a token that shows its objects only after a login, with the
// signing PIN of the context, else its decryption PIN.
int lunaLogin(KeyManager& km)
{
    KMPin pin;
    KMPinGuard guard(&pin);
    if (km.mrvCtx != nullptr && km.mrvCtx->pins[0].stored)
        pin.assign(km.mrvCtx->pins[0].value.data(), km.mrvCtx->pins[0].value.size());
    else if (km.mrvCtx != nullptr && km.mrvCtx->pins[1].stored)
        pin.assign(km.mrvCtx->pins[1].value.data(), km.mrvCtx->pins[1].value.size());
    // Needs an open session on the token in question. After success the caller has to fetch its
    // object handles again, because the first list was made before the login.
    const int login =
        km.loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()), false);
    if (login != EKM_OK)
        return km.pkcs11Dev.lastRv == 0x80000067UL ? EKM_WRONG_PIN : login;
    return EKM_OK;
}

int openTokenSession(KeyManager& km, const PKCS11TokenItemManager& token)
{
    // Asks for a read-write session first and settles for a read-only one, since a write-protected
    // token refuses the former. If both fail, the code of the second attempt is returned.
    char desc[49] = {};
    std::memcpy(desc, token.description, 48);
    const int rc = km.openPKCS11TokenSession(desc, token.slotIndex, true);
    return rc == EKM_OK ? rc : km.openPKCS11TokenSession(desc, token.slotIndex, false);
}

enum KeyUsageState { KUS_UNKNOWN, KUS_KNOWN, KUS_BAD };

// The certificate's KeyUsage bits; unknown without the extension, bad when
// its value does not decode.
KeyUsageState readKeyUsage(const SignedCertificate& cert, ASNbitstr& bits)
{
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
    if (ext == nullptr)
        return KUS_UNKNOWN;
    const ASNoctstr& value = ext->extnValue;
    // 0x03 is the DER tag of a bit string. Further down the decoded length must equal that of the
    // whole value, so trailing bytes make the extension bad, as does a bit string without bits.
    if (value.lenOfBody() <= 0 || value.getMemory() == nullptr ||
        static_cast<unsigned char>(value.getMemory()[0]) != 0x03)
        return KUS_BAD;
    const long r = bits.readFromOctStr(&value, 0);
    if (r <= 0 || r != value.lenOfBody() || bits.getBitCount() == 0)
        return KUS_BAD;
    return KUS_KNOWN;
}

// DER leaves out trailing zero bits, so a short bit string is normal. A bit beyond its end counts
// as not set and must not be read.
bool bitSet(const ASNbitstr& bits, long bit) { return bit < bits.getBitCount() && bits[bit] != 0; }

std::string labelText(const std::vector<unsigned char>& label)
{
    return label.empty() ? std::string("not set, ") : std::string(label.begin(), label.end());
}

std::string idText(const std::vector<unsigned char>& id) { return id.empty() ? std::string("not set, ") : hexOf(id); }

}  // namespace

void KeyManager::readFilters4Card2ProfileMatching(bool& wantSign, bool& wantDecrypt, std::string& readerName,
                                                  std::vector<unsigned char>& signTokenLabel,
                                                  std::vector<unsigned char>& encTokenLabel,
                                                  std::vector<unsigned char>& signKeyId,
                                                  std::vector<unsigned char>& encKeyId, std::uint64_t& signUsage,
                                                  std::uint64_t& encUsage, std::vector<unsigned char>& profileCert,
                                                  std::int64_t& filterType, std::string& filterText)
{
    // The outputs are changed only for attributes the profile has, so the caller must initialise
    // them. Without a profile each query answers 38, and neither key is wanted.
    const MrvProfile* profile = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
    // Reads a token label and returns whether the key is wanted at all. A value names the token;
    // the default value leaves the label empty, which labelMatches accepts for every token; "no
    // value" means that the profile does not use this key.
    auto tokenLabel = [&](long id, std::vector<unsigned char>& label) {
        const long rc = profileBytes(profile, id, label);
        if (rc == 37)
            label.clear();
        else if (rc != 0 && rc != 38)
            internalError();
        return rc != 38;
    };
    wantSign = tokenLabel(MRVPROFILE_ATTR_SKEY_TOKEN, signTokenLabel);
    wantDecrypt = tokenLabel(MRVPROFILE_ATTR_DKEY_TOKEN, encTokenLabel);
    std::vector<unsigned char> raw;
    if (wantSign) {
        (void)profileBytes(profile, MRVPROFILE_ATTR_SKEY_ID, signKeyId);
        if (profileBytes(profile, MRVPROFILE_ATTR_SKEY_USAGE, raw) == 0)
            signUsage = le64(raw);
        (void)profileBytes(profile, MRVPROFILE_ATTR_SKEY_CERT, profileCert);
        // The filter's text makes sense only with its field, so it is read only if the field is
        // there. Both are read for the signing key, but initCardProfile hands them to the
        // decryption search as well.
        if (profileBytes(profile, MRVPROFILE_ATTR_CERT_FILTER_FIELD, raw) == 0) {
            filterType = static_cast<std::int64_t>(le64(raw));
            if (profileBytes(profile, MRVPROFILE_ATTR_CERT_FILTER, raw) == 0)
                filterText.assign(raw.begin(), raw.end());
        }
    }
    if (wantDecrypt) {
        (void)profileBytes(profile, MRVPROFILE_ATTR_DKEY_ID, encKeyId);
        if (profileBytes(profile, MRVPROFILE_ATTR_DKEY_USAGE, raw) == 0)
            encUsage = le64(raw);
    }
    if (profileBytes(profile, MRVPROFILE_ATTR_READER_NAME, raw) == 0)
        readerName.assign(raw.begin(), raw.end());
}

int KeyManager::findTokenByCertificates(PKCS11TokenItemManager*& chosen, TypedPointerList<PKCS11TokenItemManager>& tokens,
                                        bool signing, const std::vector<unsigned char>& tokenLabel,
                                        const std::vector<unsigned char>& keyId, std::uint64_t usageSpec,
                                        const std::vector<unsigned char>& profileCert, std::int64_t filterType,
                                        const std::string& filterText, NumberOfKeys count)
{
    // Reads the certificates of each token whose label fits and passes them through a chain of
    // filters: decoding, the profile's certificate, key usage, key id, e-mail, usage mask and
    // validity. The first one to pass fixes the token, and the certificates accepted go into the
    // chosen item's lists. If none passes, the caller falls back on findTokenByPublicKeys.
    static const char* const kFn = "KeyManager::findTokenByCertificates. ";
    const long now = static_cast<long>(std::time(nullptr));
    chosen = nullptr;
    kmLog(ILogger::Info, std::string(kFn) + (signing ? "Sign key" : "Enc key") + ", key usage mask: " +
                             std::to_string(usageSpec) + ", required token label: " + labelText(tokenLabel) +
                             idText(keyId));
    const bool allowExpired = acceptsCertificatesOutsidePeriod();
    bool acceptedValidNow = false;
    int position = 0;
    for (__ListPosition* p = tokens.GetHeadPosition(); p != nullptr; ++position) {
        PKCS11TokenItemManager& token = *TypedPointerList<PKCS11TokenItemManager>::GetNext(p);
        if (!labelMatches(token, tokenLabel)) {
            kmLog(ILogger::Debug, std::string(kFn) + "Skipping token: " + std::to_string(position) + ", label: '" +
                                      std::string(token.label, 32) + "' does not match required label");
            continue;
        }
        // The objects are kept in the item, so the decryption search works from what the signing
        // search has read, without another session. The mark is set first; a token passed over as
        // unrecognised simply has no objects the next time.
        if (!token.certObjectsRead) {
            token.certObjectsRead = 1;
            int rc = openTokenSession(*this, token);
            if (rc != EKM_OK && pkcs11Dev.lastRv == kRvTokenNotRecognized) {
                // An uninitialised token holds no objects.
                kmLog(ILogger::Debug, std::string(kFn) + "Skipping token: " + std::to_string(position) +
                                          ", token not recognized");
                continue;
            }
            if (rc != EKM_OK)
                return rc;
            std::vector<CK_OBJECT_HANDLE> handles;
            if (pkcs11Dev.getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) !=
                E_P11D_OK)
                return EKM_CRD_COM;
            kmLog(ILogger::Debug, std::string(kFn) + "PKCS#11 certificate handles count: " +
                                      std::to_string(handles.size()));
            // The PIN is sent to such a token only if the profile names a label, and the label has
            // been matched above. A token accepted merely because there is no filter does not cost
            // a login attempt.
            if (pkcs11Dev.isLuna && !tokenLabel.empty()) {
                rc = lunaLogin(*this);
                if (rc != EKM_OK)
                    return rc;
                handles.clear();
                if (pkcs11Dev.getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                                   0) != E_P11D_OK)
                    return EKM_CRD_COM;
                kmLog(ILogger::Debug, std::string(kFn) + "PKCS#11 certificate handles count (after logging to token): " +
                                          std::to_string(handles.size()));
            }
            // One buffer serves all certificates, and each is copied out before the next is read.
            // The attribute lengths are overwritten by every call, hence the array inside the
            // loop. A certificate above 32768 bytes is left out.
            std::vector<unsigned char> value(32768);
            for (CK_OBJECT_HANDLE h : handles) {
                unsigned char id[512];
                CK_ATTRIBUTE attrs[2] = {{CKA_VALUE, value.data(), value.size()}, {CKA_ID, id, sizeof id}};
                if (pkcs11Dev.getObjectAttributeTab(h, attrs, 2) != E_P11D_OK)
                    return EKM_CRD_COM;
                if (!isObjectAttributeFound(attrs[0]) || attrs[0].ulValueLen == 0 ||
                    attrs[0].ulValueLen > value.size())
                    continue;
                PKCS11ObjAttributes entry;
                entry.handle = h;
                entry.value.assign(value.data(), value.data() + attrs[0].ulValueLen);
                // A certificate without an id is still kept, with an empty one. It can pass only
                // where no particular key id is asked for.
                if (isObjectAttributeFound(attrs[1]) && attrs[1].ulValueLen <= sizeof id)
                    entry.id.assign(id, id + attrs[1].ulValueLen);
                token.certObjects.push_back(std::move(entry));
            }
#if defined(SUITE_MODULE_BUILD) && SUITE_MODULE_BUILD
            if (!keepsTokenSession())
                pkcs11Dev.closeSession();
#else
            pkcs11Dev.closeSession();
#endif
        }
        for (const PKCS11ObjAttributes& obj : token.certObjects) {
            const std::string objText = std::to_string(obj.handle);
            auto cert = std::make_shared<SignedCertificate>();
            bool decoded = false;
            try {
                // The decoder must use up the whole value; bytes left over count as a parsing
                // error.
                decoded = cert->readFromVector(std::vector<char>(obj.value.begin(), obj.value.end()), 0) ==
                          static_cast<long>(obj.value.size());
            } catch (const std::exception&) {
                decoded = false;
            }
            if (!decoded) {
                kmLog(ILogger::Debug, std::string(kFn) + "Skipping certificate: " + objText +
                                          ". Certificate parsing error!");
                continue;
            }
            const bool sameAsProfile = !profileCert.empty() && profileCert == obj.value;
            // A CA certificate on the token helps to build paths; whoever
            // wrote it there does not make it trusted.
            if (cert->isCaCrt() && addIntermediateCA(*cert) != 0)
                return EKM_MEMORY;
            // A self-signed CA certificate is passed over unless it is the very certificate the
            // profile names. If it is, the rule on the number of keys in the other branch does not
            // apply to it.
            if (isSelfSignedCaCert(*cert)) {
                if (profileCert.empty()) {
                    kmLog(ILogger::Debug,
                          std::string(kFn) + "Certificate set in MRVPROFILE_ATTR_SKEY_CERT is empty");
                    continue;
                }
                if (!sameAsProfile) {
                    kmLog(ILogger::Debug, std::string(kFn) +
                                              "Certificate set in MRVPROFILE_ATTR_SKEY_CERT does not match current "
                                              "certificate");
                    continue;
                }
            } else if (count == NOK_NONE || (count == NOK_ONE && (keyId.empty() || obj.id != keyId))) {
                // With NOK_NONE no ordinary certificate gets through, with NOK_ONE just those that
                // carry exactly the profile's key id, and with NOK_ANY they all go on to the next
                // checks.
                continue;
            }
            ASNbitstr usage;
            const KeyUsageState state = readKeyUsage(*cert, usage);
            const std::string skip = std::string(kFn) + "Skipping certificate: " + objText;
            if (state == KUS_BAD) {
                kmLog(ILogger::Debug, skip + ". Certificate key usage cannot be decoded!");
                continue;
            }
            // Bits 0 and 1 are digitalSignature and nonRepudiation; 2, 3 and 4 are
            // keyEncipherment, dataEncipherment and keyAgreement. One bit of the group is enough.
            // A certificate without the extension is not limited by this step and is left to
            // checkUsage.
            if (state == KUS_KNOWN) {
                // keyCertSign or cRLSign alone signs no data.
                if (signing && !bitSet(usage, 0) && !bitSet(usage, 1)) {
                    kmLog(ILogger::Debug, skip + ". Certificate key usage is not valid for signing!");
                    continue;
                }
                if (!signing && !bitSet(usage, 2) && !bitSet(usage, 3) && !bitSet(usage, 4)) {
                    kmLog(ILogger::Debug, skip + ". Certificate key usage is not valid for encryption!");
                    continue;
                }
            }
            if (signing) {
                // Entered before the remaining filters, so this list can hold signing certificates
                // that are rejected below because of their id, e-mail, usage mask or validity.
                keysAndCerts.emplace_back(obj.id, cert);
                if (!profileCert.empty() && !sameAsProfile) {
                    kmLog(ILogger::Debug, skip + ". Certificate does not match given certificate!");
                    continue;
                }
            }
            if (!keyId.empty() && keyId != obj.id) {
                kmLog(ILogger::Debug, skip + ". Certificate key id: '" + hexOf(obj.id) + "' does not match given id!");
                continue;
            }
            if (filterType == 101 && !filterText.empty()) {
                TextStringList addresses;
                getEmail(*cert, addresses, false);
                bool found = false;
                // One address that contains the filter text anywhere is enough. The comparison is
                // case-sensitive.
                for (__ListPosition* a = addresses.GetHeadPosition(); a != nullptr && !found;)
                    found = std::strstr(addresses.GetNext(a), filterText.c_str()) != nullptr;
                if (!found) {
                    kmLog(ILogger::Debug, skip + ". Certificate email does not match given email!");
                    continue;
                }
            }
            if (!checkUsage(usage, static_cast<unsigned>(usageSpec), state == KUS_UNKNOWN)) {
                kmLog(ILogger::Debug, skip + ". Certificate key usage does not match the given usage mask!");
                continue;
            }
            const bool validNow = cert->tbsCertificate.timeVerify(now) == 0;
            if (!validNow) {
                kmLog(ILogger::Debug, std::string(kFn) + "Certificate is not valid!");
                // Where certificates outside their period are accepted, such a certificate may
                // even fix the token. acceptedValidNow then stays false, so later matches are
                // still marked and logged as matches.
                if (!allowExpired)
                    continue;
            }
            // Once this is true, chosen is set, so its description can be read here. A valid match
            // on a second token is only reported; the choice stays with the first token.
            if (acceptedValidNow) {
                if (validNow && std::memcmp(token.description, chosen->description, 48) != 0)
                    kmLog(ILogger::Info,
                          std::string(kFn) + "There are more than one token with certificates matching given criteria!");
            } else {
                kmLog(ILogger::Debug, std::string(kFn) + "Certificate: " + objText + " matches given criteria");
                if (chosen == nullptr)
                    chosen = &token;
                (signing ? chosen->hasSignMatch : chosen->hasEncMatch) = 1;
            }
            acceptedValidNow = acceptedValidNow || validNow;
            if (signing) {
                // In the signing search a key id that turns up twice is taken as a pair: the first
                // certificate goes to the signing list, the second to the decryption list, and a
                // third is dropped. The decryption search fills only its own list.
                if (!chosen->idIsInKeyIdAndCertsList(TOC_SIGN, obj.id))
                    chosen->signKeysCerts.emplace_back(obj.id, cert);
                else if (!chosen->idIsInKeyIdAndCertsList(TOC_ENC, obj.id))
                    chosen->encKeysCerts.emplace_back(obj.id, cert);
            } else if (!chosen->idIsInKeyIdAndCertsList(TOC_ENC, obj.id)) {
                chosen->encKeysCerts.emplace_back(obj.id, cert);
            }
            kmLog(ILogger::Debug, std::string(kFn) + "Add key and cert: " + hexOf(obj.id));
            // The key now has a certificate, so it leaves the list of keys without one. Erasing
            // invalidates the iterator, which is why the loop must end right there.
            for (auto k = keysWithoutCertsOnCard.begin(); k != keysWithoutCertsOnCard.end(); ++k)
                if (k->keyId == obj.id) {
                    keysWithoutCertsOnCard.erase(k);
                    break;
                }
        }
    }
    if (chosen == nullptr) {
        kmLog(ILogger::Info, std::string(kFn) + "There are no certificates on tokens matching given criteria!");
        return EKM_KEY_NOT_FOUND;
    }
    return EKM_OK;
}

int KeyManager::findTokenByPublicKeys(PKCS11TokenItemManager*& chosen, TypedPointerList<PKCS11TokenItemManager>& tokens,
                                      bool signing, const std::vector<unsigned char>& tokenLabel,
                                      const std::vector<unsigned char>& keyId,
                                      const std::vector<unsigned char>& profileCert, NumberOfKeys count)
{
    // The second way to a token, for keys that have no suitable certificate on it. Public keys are
    // compared with the profile's certificate if there is one, otherwise by key id. Keys found
    // without a certificate are recorded as in findKeysWithoutCertsOnToken.
    static const char* const kFn = "KeyManager::findTokenByPublicKeys. ";
    kmLog(ILogger::Info, std::string(kFn) + (signing ? "Sign key" : "Enc key") + ", required token label: " +
                             labelText(tokenLabel) + idText(keyId));
    auto cert = std::make_shared<SignedCertificate>();
    if (!profileCert.empty()) {
        bool decoded = false;
        try {
            decoded = cert->readFromVector(std::vector<char>(profileCert.begin(), profileCert.end()), 0) ==
                      static_cast<long>(profileCert.size());
        } catch (const std::exception&) {
            decoded = false;
        }
        if (!decoded) {
            kmLog(ILogger::Error, std::string(kFn) + "cert.readFromVector() error!");
            return EKM_KEY_NOT_FOUND;
        }
    }
    const TypeOfCert purpose = signing ? TOC_SIGN : TOC_ENC;
    int position = 0;
    for (__ListPosition* p = tokens.GetHeadPosition(); p != nullptr; ++position) {
        PKCS11TokenItemManager& token = *TypedPointerList<PKCS11TokenItemManager>::GetNext(p);
        if (!labelMatches(token, tokenLabel)) {
            kmLog(ILogger::Debug, std::string(kFn) + "Skipping token: " + std::to_string(position) + ", label: '" +
                                      std::string(token.label, 32) + "' does not match required label");
            continue;
        }
        // A session is needed even if the keys were read earlier, because the comparison with the
        // profile's certificate reads the key from the token through its handle.
        int rc = openTokenSession(*this, token);
        if (rc != EKM_OK && pkcs11Dev.lastRv == kRvTokenNotRecognized) {
            kmLog(ILogger::Debug, std::string(kFn) + "Skipping token: " + std::to_string(position) +
                                      ", token not recognized");
            continue;
        }
        if (rc != EKM_OK)
            return rc;
        if (!token.publicKeysRead) {
            token.publicKeysRead = 1;
            std::vector<CK_OBJECT_HANDLE> handles;
            if (pkcs11Dev.getAllPublicKeyHandles(handles, nullptr, nullptr, 0, nullptr, 0) != E_P11D_OK)
                return EKM_CRD_COM;
            kmLog(ILogger::Debug, std::string(kFn) + "PKCS#11 public key handles count: " +
                                      std::to_string(handles.size()));
            if (pkcs11Dev.isLuna && !tokenLabel.empty()) {
                rc = lunaLogin(*this);
                if (rc != EKM_OK)
                    return rc;
                handles.clear();
                if (pkcs11Dev.getAllPublicKeyHandles(handles, nullptr, nullptr, 0, nullptr, 0) != E_P11D_OK)
                    return EKM_CRD_COM;
                kmLog(ILogger::Debug, std::string(kFn) + "PKCS#11 public key handles count (after logging to token): " +
                                          std::to_string(handles.size()));
            }
            for (CK_OBJECT_HANDLE h : handles) {
                unsigned char id[512];
                CK_ATTRIBUTE attr = {CKA_ID, id, sizeof id};
                if (pkcs11Dev.getObjectAttributeTab(h, &attr, 1) != E_P11D_OK)
                    return EKM_CRD_COM;
                PKCS11ObjAttributes entry;
                entry.handle = h;
                if (isObjectAttributeFound(attr) && attr.ulValueLen <= sizeof id)
                    entry.id.assign(id, id + attr.ulValueLen);
                // With a single wanted key, ids that begin with the wanted one are kept: for 01 02
                // also 01 02 03. Without a profile certificate the longer one is rejected below,
                // where the ids must be equal; with one, the public key itself decides. NOK_NONE
                // keeps nothing.
                const bool keep = count == NOK_ANY ||
                                  (count == NOK_ONE && entry.id.size() >= keyId.size() &&
                                   std::equal(keyId.begin(), keyId.end(), entry.id.begin()));
                if (keep)
                    token.publicKeyObjects.push_back(std::move(entry));
            }
        }
        for (PKCS11ObjAttributes& key : token.publicKeyObjects) {
            kmLog(ILogger::Debug, std::string(kFn) + "Public key: " + std::to_string(key.handle) + ", key id: '" +
                                      hexOf(key.id) + "'");
            bool matches = false;
            if (profileCert.empty()) {
                matches = keyId.empty() || key.id == keyId;
                if (!matches)
                    kmLog(ILogger::Debug, std::string(kFn) + "Skipping public key: " + std::to_string(key.handle) +
                                              ". Public key id: '" + hexOf(key.id) + "' does not match given id!");
            } else {
                rc = checkPublicKeyMatching(*cert, key.handle, matches);
                if (rc != EKM_OK)
                    return rc;
            }
            if (!matches)
                continue;
            if (chosen == nullptr) {
                kmLog(ILogger::Debug, std::string(kFn) + "Public key: " + std::to_string(key.handle) +
                                          " matches given criteria");
                chosen = &token;
            } else if (std::memcmp(chosen->description, token.description, 48) != 0) {
                kmLog(ILogger::Info,
                      std::string(kFn) + "There are more than one token with public key matching given criteria!");
                // A match on a second token makes the choice ambiguous and is an error here,
                // whereas findTokenByCertificates just logs it. Several matching keys on one token
                // are accepted.
                return 41;
            }
            if (!profileCert.empty()) {
                (signing ? chosen->hasSignMatch : chosen->hasEncMatch) = 1;
                std::vector<KeyIdAndCert>& list = signing ? token.signKeysCerts : token.encKeysCerts;
                // The profile's certificate belongs to this key, so it is entered under the key's
                // id. That also makes the condition below false, and the key is not recorded as
                // one without a certificate.
                if (!token.idIsInKeyIdAndCertsList(purpose, key.id))
                    list.emplace_back(key.id, cert);
                (signing ? token.signCertsFilled : token.encCertsFilled) = 1;
            }
            if (!token.idIsInKeyIdAndCertsList(TOC_SIGN, key.id) && !token.idIsInKeyIdAndCertsList(TOC_ENC, key.id)) {
                bool known = false;
                for (const KeyParameterWihoutCert& k : keysWithoutCertsOnCard)
                    known = known || k.keyId == key.id;
                if (!known) {
                    KeyParameterWihoutCert param;
                    rc = fillKeyParameterWihoutCert(key, param);
                    if (rc == EKM_BAD_FORMAT)
                        continue;
                    if (rc != EKM_OK)
                        return rc;
                    keysWithoutCertsOnCard.push_back(param);
                }
                // The id is entered even if the key was already recorded for the other purpose,
                // since each purpose has its own list. Clearing the filled mark makes the step
                // after the loop look at the item's certificates.
                std::vector<std::vector<unsigned char>>& ids = signing ? signKeyIds : encKeyIds;
                (signing ? chosen->hasSignMatch : chosen->hasEncMatch) = 1;
                if (!hasId(ids, key.id))
                    ids.push_back(key.id);
                (signing ? token.signCertsFilled : token.encCertsFilled) = 0;
            }
        }
        if (chosen == nullptr) {
            kmLog(ILogger::Info, std::string(kFn) + "There are no public keys on tokens matching given criteria!");
        } else if (!(signing ? chosen->signCertsFilled : chosen->encCertsFilled)) {
            std::vector<KeyIdAndCert>& list = signing ? chosen->signKeysCerts : chosen->encKeysCerts;
            // Entries are completed with the certificate the token holds under their id. An entry
            // without an id cannot be looked up and ends the loop; a certificate that cannot be
            // read ends the whole search.
            for (KeyIdAndCert& entry : list) {
                if (entry.first.empty())
                    break;
                auto found = std::make_shared<SignedCertificate>();
                if (pkcs11Dev.getCertificate(entry.first, *found) != E_P11D_OK)
                    return 38;
                entry.second = found;
            }
            (signing ? chosen->signCertsFilled : chosen->encCertsFilled) = 1;
        }
        // The next token needs a session of its own, so this one is closed before the loop goes
        // on.
        pkcs11Dev.closeSession();
    }
    return chosen != nullptr ? EKM_OK : EKM_KEY_NOT_FOUND;
}

namespace {

// The causes of a failed key search that the caller's failure text names
// after the code's own text (the desktop translates them).
const char* const kNoKeysInProfile = "w profilu nie wskazano żadnego klucza";
const char* const kNoTokenInSlot = "w slocie wskazanym w profilu nie ma tokenu";
const char* const kSignKeyInOtherSlot = "token klucza do podpisywania jest w innym slocie niż wskazany w profilu";
const char* const kEncKeyInOtherSlot = "token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu";
const char* const kNoSignKeyOnToken = "na tokenie nie ma klucza do podpisywania wskazanego w profilu";
const char* const kNoEncKeyOnToken = "na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu";

void keepCause(const char* text) { ZirizTextBuffer::getInstance()->setZirizTxt(text); }

// Profile attribute 7 or 8 read as bytes: a value names one key, "no value"
// none, anything else (the default value) lets any key serve.
NumberOfKeys keyCount(const MrvProfile* profile, long id)
{
    std::vector<unsigned char> v;
    const long rc = profileBytes(profile, id, v);
    return rc == 0 ? NOK_ONE : rc == 38 ? NOK_NONE : NOK_ANY;
}

}  // namespace

// Matches the profile with the tokens present: it reads the filters, lists the tokens, then picks
// the signing and the decryption token and copies their data into the members. keyFound and
// loginDecrypt are only ever set to true here and loginSign only once a key is found, so the
// caller must initialise all three.
int KeyManager::initCardProfile(bool& keyFound, bool& loginSign, bool& loginDecrypt)
{
    static const char* const kFn = "KeyManager::initCardProfile. ";
    const MrvProfile* profile = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
    const NumberOfKeys signCount = keyCount(profile, MRVPROFILE_ATTR_SKEY_ID);
    const NumberOfKeys encCount = keyCount(profile, MRVPROFILE_ATTR_DKEY_ID);
    bool wantSign = false, wantDecrypt = false;
    std::string readerName, filterText;
    std::vector<unsigned char> signLabel, encLabel, signKeyId, encKeyId, profileCert;
    std::uint64_t signUsage = 0, encUsage = 0;
    std::int64_t filterType = 0;
    readFilters4Card2ProfileMatching(wantSign, wantDecrypt, readerName, signLabel, encLabel, signKeyId, encKeyId,
                                     signUsage, encUsage, profileCert, filterType, filterText);
    if (!wantSign && !wantDecrypt) {
        kmLog(ILogger::Error, std::string(kFn) +
                                  "readFilters4Card2ProfileMatching: there are no defined keys in profile!");
        keepCause(kNoKeysInProfile);
        return EKM_KEY_NOT_FOUND;
    }
    TypedPointerList<PKCS11TokenItemManager> tokens;
    // The list holds plain pointers, so this guard deletes the items on each way out, early
    // returns included. t and u point to such items and must not outlive the method; whatever is
    // needed later is copied into members, and the certificates survive through their shared
    // pointers.
    struct ListGuard {
        TypedPointerList<PKCS11TokenItemManager>& list;
        ~ListGuard()
        {
            for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
                delete TypedPointerList<PKCS11TokenItemManager>::GetNext(p);
            list.RemoveAll();
        }
    } guard{tokens};
    int rc = enumerateTokens(tokens, readerName.empty() ? nullptr : readerName.c_str());
    if (rc != EKM_OK)
        return rc;
    // An empty list is not an error here. Both searches are skipped, a cause is stored if the
    // profile names a slot, and the caller learns from keyFound that there is no key.
    const bool haveTokens = tokens.GetHeadPosition() != nullptr;
    std::vector<unsigned char> wantedSignId, wantedEncId;
    if (!haveTokens && !readerName.empty())
        keepCause(kNoTokenInSlot);
    // A key not found in the profile's slot: is a token of the label the
    // profile names in another slot? The slots were read by the enumeration.
    const auto inOtherSlot = [&](const std::vector<unsigned char>& label) {
        if (readerName.empty() || label.empty())
            return false;
        for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
            bool listed = false;
            for (__ListPosition* p = tokens.GetHeadPosition(); p != nullptr && !listed;)
                listed = TypedPointerList<PKCS11TokenItemManager>::GetNext(p)->slotIndex == i;
            CK_TOKEN_INFO info;
            std::memset(&info, 0, sizeof info);
            // Slots already in the list belong to the profile's reader and have been searched.
            // Only the rest are asked, and one that cannot be read is passed over, since this
            // merely serves the text of an error.
            if (listed || pkcs11Dev.getTokenInfo(i, &info) != E_P11D_OK)
                continue;
            PKCS11TokenItemManager probe;
            std::memcpy(probe.label, info.label, 32);
            if (labelMatches(probe, label))
                return true;
        }
        return false;
    };
    const auto keyNotFound = [&](bool signing) {
        const bool elsewhere = inOtherSlot(signing ? signLabel : encLabel);
        keepCause(signing ? (elsewhere ? kSignKeyInOtherSlot : kNoSignKeyOnToken)
                          : (elsewhere ? kEncKeyInOtherSlot : kNoEncKeyOnToken));
    };

    if (wantSign && haveTokens) {
        PKCS11TokenItemManager* t = nullptr;
        rc = findTokenByCertificates(t, tokens, true, signLabel, signKeyId, signUsage, profileCert, filterType,
                                     filterText, signCount);
        if (rc == EKM_KEY_NOT_FOUND) {
            const int pk = findTokenByPublicKeys(t, tokens, true, signLabel, signKeyId, profileCert, signCount);
            if (pk != EKM_OK) {
                kmLog(ILogger::Error, std::string(kFn) + "findTokenByPublicKeys SGN return: " + std::to_string(pk));
                if (pk == EKM_KEY_NOT_FOUND)
                    keyNotFound(true);
                return pk;
            }
        } else if (rc == EKM_OK) {
            // Only if the profile leaves the key open are keys without certificates collected as
            // well. With one named key, the certificate found is enough.
            if (signCount == NOK_ANY) {
                rc = findKeysWithoutCertsOnToken(*t, true);
                if (rc != EKM_OK) {
                    kmLog(ILogger::Error,
                          std::string(kFn) + "findKeysWithoutCertsOnToken SGN return: " + std::to_string(rc));
                    return rc;
                }
            }
        } else {
            kmLog(ILogger::Error, std::string(kFn) + "findTokenByCertificates SGN return: " + std::to_string(rc));
            return rc;
        }
        if (t != nullptr && (!t->signKeysCerts.empty() || !signKeyIds.empty())) {
            keyFound = true;
            signCertCount = static_cast<std::uint32_t>(t->getCountOfCerts(TOC_SIGN));
            kmLog(ILogger::Info, std::string(kFn) + "sgnKeyAndCertsCount: " + std::to_string(signCertCount) +
                                     ", keysWithoutCertsOnCard: " + std::to_string(keysWithoutCertsOnCard.size()));
            std::memcpy(sgnTokenDesc, t->description, 48);
            sgnTokenDesc[48] = '\0';
            // Recognised by the first five characters of the slot description. The flag changes
            // how login, logout and the key search report their errors.
            tolvoToken = std::strncmp(t->slotDescription, "tolvo", 5) == 0;
            kmLog(ILogger::Info, std::string(kFn) + "signTokenIsTolvo: " + std::to_string(tolvoToken));
            sgnSlotIdx = t->slotIndex;
            wantedSignId = signKeyId;
            // The key to use is the one the profile names, else the first with a certificate, else
            // the first without. If the certificate list is empty, the condition above guarantees
            // that signKeyIds has an element.
            if (wantedSignId.empty())
                wantedSignId = !t->signKeysCerts.empty() ? t->signKeysCerts.front().first : signKeyIds.front();
            for (const KeyIdAndCert& entry : t->signKeysCerts) {
                if (!hasId(signKeyIds, entry.first)) {
                    signKeyIds.push_back(entry.first);
                    if (entry.second && !userCerts.holds(*entry.second))
                        userCerts.AddTail(new SignedCertificate(*entry.second));
                    // The first certificate is a provisional choice, so that there is one even if
                    // the wanted id has none. The certificate with the wanted id replaces it
                    // below.
                    if (!signCert)
                        signCert = entry.second;
                }
                if (entry.first == wantedSignId && entry.second)
                    signCert = entry.second;
            }
            keyPresence |= 1;
            if (signCert) {
                keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
                signKeyLength = signCert->tbsCertificate.keyLen();
                signKeyScheme = getKeyScheme(*signCert);
            } else {
                // Without a certificate the scheme is taken from the first recorded key. The
                // length is not set in this branch.
                keyFlags |= KMF_SIGN_KEY;
                if (!keysWithoutCertsOnCard.empty())
                    signKeyScheme = keysWithoutCertsOnCard.front().keyScheme;
            }
            if (!signKeyId.empty())
                signKeyIdBytes.assign(signKeyId.begin(), signKeyId.end());
            // A missing context is treated like a missing PIN. Neither is an error: the profile is
            // still set up, and loginSign tells the caller whether it can log in.
            const int pin = mrvCtx != nullptr ? mrvCtx->getPIN(1, sgnPin, &externalSgnPin, true) : 41;
            if (pin == 41) {
                loginSign = false;
                kmLog(ILogger::Info, std::string(kFn) + "Pin not present");
            } else if (pin == 0) {
                loginSign = true;
                kmLog(ILogger::Info, std::string(kFn) + "Pin ok");
            } else {
                internalError();
            }
        }
    }

    if (wantDecrypt && haveTokens) {
        PKCS11TokenItemManager* u = nullptr;
        // The profile's certificate concerns the signing key, so this search is given an empty
        // one. As a result self-signed CA certificates are all passed over, and the public key
        // search compares by id alone.
        const std::vector<unsigned char> noCert;
        rc = findTokenByCertificates(u, tokens, false, encLabel, encKeyId, encUsage, noCert, filterType, filterText,
                                     encCount);
        if (rc == EKM_OK) {
            if (encCount == NOK_ANY) {
                rc = findKeysWithoutCertsOnToken(*u, false);
                if (rc != EKM_OK) {
                    kmLog(ILogger::Error,
                          std::string(kFn) + "findKeysWithoutCertsOnToken ENC return: " + std::to_string(rc));
                    return rc;
                }
            }
        } else {
            kmLog(ILogger::Error, std::string(kFn) + "findTokenByCertificates ENC return: " + std::to_string(rc));
            if (rc != EKM_KEY_NOT_FOUND)
                return rc;
            rc = findTokenByPublicKeys(u, tokens, false, encLabel, encKeyId, noCert, encCount);
            if (rc != EKM_OK) {
                kmLog(ILogger::Error, std::string(kFn) + "findTokenByPublicKeys ENC return: " + std::to_string(rc));
                if (rc == EKM_KEY_NOT_FOUND)
                    keyNotFound(false);
                return rc;
            }
        }
        if (u != nullptr && (!u->encKeysCerts.empty() || !encKeyIds.empty())) {
            keyFound = true;
            encCertCount = static_cast<std::uint32_t>(u->getCountOfCerts(TOC_ENC));
            std::memcpy(decTokenDesc, u->description, 48);
            decTokenDesc[48] = '\0';
            decSlotIdx = u->slotIndex;
            wantedEncId = encKeyId;
            if (wantedEncId.empty())
                wantedEncId = !u->encKeysCerts.empty() ? u->encKeysCerts.front().first : encKeyIds.front();
            for (const KeyIdAndCert& entry : u->encKeysCerts) {
                if (!hasId(encKeyIds, entry.first)) {
                    encKeyIds.push_back(entry.first);
                    if (entry.second && !userCerts.holds(*entry.second))
                        userCerts.AddTail(new SignedCertificate(*entry.second));
                }
                // There is no provisional choice as there is for signing. Without a named key the
                // wanted id is that of the first entry, so that entry's certificate is found all
                // the same.
                if (entry.first == wantedEncId && entry.second)
                    encCert = entry.second;
            }
            keyPresence |= 2;
            keyFlags |= KMF_DEC_KEY;
            if (encCert) {
                keyFlags |= KMF_DEC_CRT;
                decryptKeyLength = encCert->tbsCertificate.keyLen();
            }
        }
    }

    if (wantSign && wantDecrypt) {
        // One session has to serve both keys, so a profile whose keys lie in different slots is
        // refused.
        if (decSlotIdx != sgnSlotIdx) {
            kmLog(ILogger::Error, std::string(kFn) + "sig key and enc key must be on the same pkcs#11 slot!");
            // The caller's failure text names the cause, not only the log.
            ZirizTextBuffer::getInstance()->setZirizTxt("sig key and enc key must be on the same pkcs#11 slot!");
            return EKM_KEY_NOT_FOUND;
        }
        // Equal ids mean one key for both purposes: the presence bits go from 3 to 4, and
        // getKeyLen accepts 4 for either. The test for tokens is needed because without them both
        // ids are empty and would be equal too.
        if (haveTokens && wantedSignId == wantedEncId) {
            keyPresence &= ~3u;
            keyPresence |= 4;
        }
    }
    if (wantDecrypt) {
        // A PIN that is missing or cannot be read leaves loginDecrypt as the caller set it, and
        // the method still succeeds.
        if (mrvCtx != nullptr && mrvCtx->getPIN(2, decPin, &externalEncPin, true) == 0)
            loginDecrypt = true;
    }
    return EKM_OK;
}
