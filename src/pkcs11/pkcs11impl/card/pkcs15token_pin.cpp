// The card token's PINs: which PIN object stands for a user type, login and
// logout, the context-specific login of keys that demand a fresh PIN, and the
// vendor PIN calls (list, description, status, change, unblock, init).
// Every PIN value handed to the card layer lives in a terminated copy that is
// wiped on every path.
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/pinlimits.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

// Unlike assert() this stays active in release builds. A failed condition leaves the method by a
// ZirizException, not by a CK_RV, so callers of methods that use it must expect both. The text
// must be a string literal, because it is joined to its neighbours by literal concatenation.
#define TOKEN_ASSERT(cond, text)                                                                                     \
  do {                                                                                                               \
    if (!(cond))                                                                                                     \
      throw ZirizException(std::string("Assertion " text " failed in src/pkcs11/pkcs11impl/pkcs15token"), __LINE__); \
  } while (0)

// Marker values, not addresses. They stand for PINs that have no directory record, because the
// card has no application yet or, for the agent, keeps no such object. Compare them by identity
// and never dereference them; code that needs a real SCPkcs15AuthObject asks IsValidPinHandle
// before its cast.
void* const CPkcs15Token::kDefaultSoPin = reinterpret_cast<void*>(static_cast<std::intptr_t>(-5));
void* const CPkcs15Token::kDefaultUserPin = reinterpret_cast<void*>(static_cast<std::intptr_t>(-3));
void* const CPkcs15Token::kAgentPin = reinterpret_cast<void*>(static_cast<std::intptr_t>(-7));

namespace {

// Values of SCCardInfo_t::cardType whose PIN handling differs below. cardTypeOf gives -1 without a
// card, which matches none of them.
constexpr int kCardSetCos441 = 1;
constexpr int kCardCosmopolIC = 3;
constexpr int kCardClassIC = 4;
constexpr int kCardIasEcc = 7;
// The card's life cycle as the card manager reports it: activated.
constexpr long kStateActivated = 3;

// Returns the card's type, or -1 when the reader holds no card. In that case the optional image
// stays zeroed, so InitPin sees a length range of 0 to 0 and refuses a non-empty new PIN instead
// of calculating with random limits.
int cardTypeOf(const SCReaderInfo* info, SCCardInfo_t* out = nullptr)
{
  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  // Without a card the caller reads an empty image, not stack garbage.
  if (out) *out = ci;
  SCCard* card = cardOf(info);
  if (!card) return -1;
  card->GetCardInfo(&ci);
  if (out) *out = ci;
  return static_cast<int>(ci.cardType);
}

// The condition for working with the default PINs: a card is present and its reader record is
// flagged as blank or not activated. Without a flag a missing application means an unknown card,
// and no PIN may be assumed for it.
bool markedBlankOrNotActivated(const SCReaderInfo* info)
{
  return info && cardOf(info) &&
         (info->GetFlag(READER_FLAG_CARD_NOT_INITIALIZED) || info->GetFlag(READER_FLAG_NOT_ACTIVATED));
}

// Accepts 1 to 127. Zero means no reference, and a value with the top bit set, such as 0x81 (129)
// or 0xFF, is refused.
bool validRef(unsigned char ref) { return ref >= 1 && ref <= 127; }

// A PIN value copied with its terminator; wiped when it goes.
class PinCopy {
public:
  // The buffer is one byte longer than the text and starts zeroed, so "1234" takes five bytes and
  // ends in a zero. A null text or a length of 0 yields an empty string rather than a null
  // pointer.
  PinCopy(const CK_UTF8CHAR* text, std::size_t length) : m_buf(length + 1, '\0')
  {
    if (text && length) std::memcpy(m_buf.data(), text, length);
  }
  // Runs before the vector frees its memory. The buffer is not resized after construction, so no
  // earlier allocation is left behind with the PIN in it.
  ~PinCopy() { ZeroizeMemory(m_buf.data(), m_buf.size()); }
  // Copying is barred so that the value stays in one buffer; declaring these also keeps the
  // compiler from adding a move.
  PinCopy(const PinCopy&) = delete;
  PinCopy& operator=(const PinCopy&) = delete;
  const char* get() const { return m_buf.data(); }

private:
  std::vector<char> m_buf;
};

// A wiping byte buffer for the decoded agent key.
class WipedBytes {
public:
  // The size is fixed here and may exceed the decoded key; the destructor wipes the whole buffer,
  // not just the part that was used.
  explicit WipedBytes(std::size_t size) : m_buf(size, 0) {}
  ~WipedBytes() { ZeroizeMemory(m_buf.data(), m_buf.size()); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  unsigned char* data() { return m_buf.data(); }
  std::size_t size() const { return m_buf.size(); }

private:
  std::vector<unsigned char> m_buf;
};

// Wipes a buffer of PIN texts also on the way out through an exception of
// the card layer (the normal paths wipe it right after the card call).
struct WipeOnUnwind {
  // Holds a reference, so the guard must be declared after its buffer: locals are destroyed in
  // reverse order, and the wipe has to run while the vector still owns its memory. The vector may
  // be wiped twice, which does no harm.
  std::vector<char>& v;
  ~WipeOnUnwind() { ZeroizeMemory(v.data(), v.size()); }
};

}  // namespace

// True for one card type together with one of two profile names, compared without regard to case.
// A null profile name gives false.
bool CPkcs15Token::IsQualifiedMode(int cardType) const
{
  const char* profile = GetInitProfileName();
  return cardType == kCardClassIC && profile &&
         (strcasecmp(profile, "dalvon") == 0 || strcasecmp(profile, "qualified") == 0);
}

// Supplies the PIN references assumed for a card that has no application to read them from.
// Callers also need the mode reported through the optional pointer, because in qualified mode the
// default SO PIN is not offered even if its reference is valid.
void CPkcs15Token::DefaultSecurityInfo(int cardType, SCSecurityObjectInfo& sec, bool* qualified) const
{
  const bool q = IsQualifiedMode(cardType);
  if (qualified) *qualified = q;
  SCPkcs15App::BuildDefaultSecurityInfo(cardType, sec, q ? -1 : 0);
}

// ---- PIN objects and user types ----

void* CPkcs15Token::GetPinObjectByType(CK_USER_TYPE type)
{
  // The result is either a record of the application or one of the marker pointers, and null when
  // the card has no such PIN. GetPinType goes the other way, so a change to the conditions here
  // has to be matched there and in GetPinList.
  if (!IsInitialized()) return nullptr;
  if (type != CKU_SO && type != CKU_USER && type != CKU_KARVEN_PERSONALIZATION_AGENT) return nullptr;
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return nullptr;
  // The agent is decided by card type alone, before the application is looked up, so its marker is
  // available on a card with or without an application.
  if (type == CKU_KARVEN_PERSONALIZATION_AGENT) return cardTypeOf(info) == kCardIasEcc ? kAgentPin : nullptr;
  if (SCPkcs15App* app = info->GetPkcs15App(m_appIndex)) {
    SCPkcs15AuthObject* pin = nullptr;
    // FindAuthObject takes 1 for the SO PIN and 0 for the user PIN. A successful search may still
    // leave the pointer null, which then means that there is no such PIN.
    if (app->FindAuthObject(type == CKU_SO ? 1 : 0, &pin) < 0) return nullptr;
    return pin;
  }
  if (!markedBlankOrNotActivated(info)) return nullptr;
  SCSecurityObjectInfo sec;
  bool qualified = false;
  DefaultSecurityInfo(cardTypeOf(info), sec, &qualified);
  if (type == CKU_SO) return (!qualified && validRef(sec.soPinRef)) ? kDefaultSoPin : nullptr;
  return validRef(sec.userPinRef) ? kDefaultUserPin : nullptr;
}

// Maps a PIN pointer back to its user type. The result ~0UL means unknown or no longer valid,
// while 2 marks a valid PIN that is neither the user's nor the SO's; Login refuses both with
// CKR_USER_TYPE_INVALID.
CK_USER_TYPE CPkcs15Token::GetPinType(void* pin)
{
  if (!pin) return ~0UL;
  TOKEN_ASSERT(IsInitialized(), "IsInitialized()");
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return ~0UL;
  if (pin == kAgentPin) return cardTypeOf(info) == kCardIasEcc ? CKU_KARVEN_PERSONALIZATION_AGENT : ~0UL;
  SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
  // Markers for default PINs count only while there is no application. Once one exists, the
  // pointer must pass IsValidPinHandle, so a marker kept from before is not taken for the new
  // application's PIN by its value here.
  if (!app) {
    if (!markedBlankOrNotActivated(info)) return ~0UL;
    SCSecurityObjectInfo sec;
    DefaultSecurityInfo(cardTypeOf(info), sec, nullptr);
    if (pin == kDefaultSoPin && sec.soPinRef != 0 && !(sec.soPinRef & 0x80)) return CKU_SO;
    if (pin == kDefaultUserPin && validRef(sec.userPinRef)) return CKU_USER;
    return ~0UL;
  }
  if (!app->IsValidPinHandle(pin)) return ~0UL;
  // The user PIN is compared first, so a record that serves as both user and SO PIN is reported as
  // CKU_USER.
  if (pin == GetPinObjectByType(CKU_USER)) return CKU_USER;
  if (pin == GetPinObjectByType(CKU_SO)) return CKU_SO;
  return 2;
}

// ---- login and logout ----

CK_RV CPkcs15Token::Login(CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR* pin, int pinLength)
{
  // Login first fixes the user type from the PIN object, then takes one of two separate paths: the
  // agent's key is decoded and used to authenticate, while a user or SO PIN is verified by the
  // application.
  void* object = GetPinObject(pinHandle);
  if (!object) return CKR_OBJECT_HANDLE_INVALID;
  const CK_USER_TYPE type = GetPinType(object);
  if (type != CKU_SO && type != CKU_USER && type != CKU_KARVEN_PERSONALIZATION_AGENT) return CKR_USER_TYPE_INVALID;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  // A blank or not activated card is let through at this point because the agent logs in to just
  // such cards. User and SO logins are turned away further down when the refresh did not return
  // CKR_OK.
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;

  if (type == CKU_KARVEN_PERSONALIZATION_AGENT) {
    // The agent is the user of the transport state only: on an activated
    // card the holder's PINs guard it, and an agent's login would still open
    // its private objects. The card is not asked (the secured card manager
    // would take the key).
    int cardType = 0;
    if (SCardManager::GetInstance().GetCardLifeCycleState(info, &cardType) == kStateActivated &&
        cardType == kCardIasEcc)
      return CKR_USER_TYPE_INVALID;
    if (!pin) return CKR_PIN_INVALID;
    const char* text = reinterpret_cast<const char*>(pin);
    // A negative length means that the key text is zero-terminated; otherwise the given length
    // counts and no terminator is needed.
    const std::size_t length = pinLength < 0 ? std::strlen(text) : static_cast<std::size_t>(pinLength);
    if (length == 0) return CKR_PIN_INVALID;
    // Every four characters give at most three bytes; a short tail at most two.
    WipedBytes key(length / 4 * 3 + 3);
    // For 32 characters the buffer has 32 / 4 * 3 + 3 = 27 bytes for at most 24 decoded ones; for
    // 34 characters it also has 27, for at most 26. The decoder reports the real length here, and
    // only that many bytes go to the card manager.
    std::size_t keyLength = 0;
    const CK_RV decoded = DecodeAgentKey(text, length, key.data(), key.size(), &keyLength);
    if (decoded != CKR_OK) return decoded;
    SCardManager& mgr = SCardManager::GetInstance();
    const long r =
        mgr.AuthenticatePersonalizationAgent(info, m_appIndex, key.data(), static_cast<unsigned>(keyLength), false);
    // A failed cryptographic check means the wrong key, so the caller is told of a wrong PIN
    // instead of a general error.
    if (r == SC_E_CRYPT_ERROR) return CKR_PIN_INCORRECT;
    if (r < 0) return SCardManager::MapToPkcs11Error(r, true);
    // Brings the reader record up to date after the authentication. The result is not looked at:
    // the agent is logged in even if this refresh fails.
    mgr.RefreshReaderInfo(info, m_appIndex, false);
    m_loggedInUser = CKU_KARVEN_PERSONALIZATION_AGENT;
    return CKR_OK;
  }

  // Without an activated application no PIN is verified.
  if (present != CKR_OK || !app) return CKR_USER_PIN_NOT_INITIALIZED;
  if (!pin && pinLength > 0) return CKR_ARGUMENTS_BAD;
  // A length of zero or less verifies an empty text, for which a null pointer is allowed too.
  const std::size_t length = pinLength > 0 ? static_cast<std::size_t>(pinLength) : 0;
  long r;
  {
    // The inner block ends the copy's life right after the card call, so the PIN is wiped before
    // the status queries and mapping that follow.
    PinCopy copy(pin, length);
    r = app->VerifyPin(object, copy.get(), true, nullptr);
  }
  // A PIN whose length the card refuses is reported as a wrong PIN, and NotePinAnswer then handles
  // it like one.
  const CK_RV rv = r == SC_E_INVALID_DATA_LENGTH ? CKR_PIN_INCORRECT : SCardManager::MapToPkcs11Error(r, true);
  // The answer is noted before the error return, since a failed try is what the flags have to
  // record. The session's user changes further down, on success alone, so a failed login leaves an
  // earlier one in place.
  if (type == CKU_USER) NotePinAnswer(app, object, rv, m_userPinFlags);
  if (type == CKU_SO) NotePinAnswer(app, object, rv, m_soPinFlags);
  if (rv != CKR_OK) return rv;
  m_loggedInUser = type;
  return CKR_OK;
}

// Keeps what this process learned from a login. Success clears the flags, a wrong or locked PIN
// updates them, and other results leave them alone because they say nothing about the counter. The
// SO PIN's flags are kept in the same CKF_USER_ bits as the user's.
void CPkcs15Token::NotePinAnswer(SCPkcs15App* app, void* pin, CK_RV rv, CK_FLAGS& flags)
{
  if (rv == CKR_OK) {
    flags = 0;
    // Right after a success the tries left of a card that tells no limit
    // are its limit.
    if (!dynamic_cast<SCCard_IAS*>(cardOf(GetReaderInfo()))) {
      // An empty key means that the card or the PIN can't be identified, so there is nothing to
      // file a limit under and the card isn't asked.
      const std::string key = PinLimitKey(pin);
      const long left = key.empty() ? -1 : app->GetPinStatus(pin);
      if (left > 0) pinlimits::NoteTriesLeft(key, left, true);
    }
    return;
  }
  if (rv != CKR_PIN_INCORRECT && rv != CKR_PIN_LOCKED) return;
  if (rv == CKR_PIN_INCORRECT) flags |= CKF_USER_PIN_COUNT_LOW;
  // The tries left, from a VERIFY without a PIN: it counts no try.
  const long left = rv == CKR_PIN_LOCKED ? SC_E_PIN_BLOCKED : app->GetPinStatus(pin);
  // The final-try and locked bits are worked out anew each time, while the count-low bit stays
  // until a success. A wrong PIN with 2 tries left gives count-low alone; with 1 left it gives
  // count-low and final-try.
  flags &= ~(CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED);
  if (left == SC_E_PIN_BLOCKED)
    flags |= CKF_USER_PIN_LOCKED;
  else if (left == 1)
    flags |= CKF_USER_PIN_FINAL_TRY;
}

namespace {

// The try limit an IAS-ECC card keeps in its PIN object's control
// parameters (tag 9A), read in the PIN's directory that the caller's VERIFY
// selected; -1 where it tells none.
long iasPinTryLimit(SCCard* card, const SCPkcs15AuthObject* pin)
{
  // The cast gives null for another card family as well as for a null card, and both end in "no
  // limit known".
  SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(card);
  if (!ias || !pin->typeAttributes.wasPinReference) return -1;
  // The data object's number uses the low seven bits, so PIN reference 0x81 becomes 1 and the
  // object asked for is 0xBF8101.
  const unsigned long ref = static_cast<unsigned long>(pin->typeAttributes.pinReference) & 0x7F;
  SCFileHeader_IAS sdo(0xBF8100u | static_cast<unsigned>(ref));
  if (ias->GetDataSdo(sdo, 0xA0, false) < 0) return -1;
  unsigned int n = 0;
  const unsigned char* limit = sdo.GetSdoDocpDataObject(0x9A, &n);
  // Only a single non-zero byte counts as a limit: one byte of 3 gives 3, while a missing, longer
  // or zero value gives -1.
  return limit && n == 1 && limit[0] > 0 ? static_cast<long>(limit[0]) : -1;
}

}  // namespace

// Builds the name under which a PIN's try limit is remembered: the card's serial number in hex, a
// colon and the PIN reference. Serial bytes 12 AB with reference 0x81 give "12AB:81", so two
// cards, or two PINs on one card, don't share a limit. An empty string means that no key could be
// made.
std::string CPkcs15Token::PinLimitKey(void* pin)
{
  SCReaderInfo* info = GetReaderInfo();
  SCPkcs15App* app = info ? info->GetPkcs15App(m_appIndex) : nullptr;
  if (!app || !pin || !app->IsValidPinHandle(pin)) return std::string();
  const SCPkcs15AuthObject* auth = static_cast<SCPkcs15AuthObject*>(pin);
  if (!auth->typeAttributes.wasPinReference) return std::string();
  unsigned char serial[64];
  const long n = SCardManager::GetInstance().GetPhysicalCardSerialNumber(info, serial, sizeof serial, false);
  // The upper bound keeps the loop inside the buffer should the call report a length greater than
  // the room it was given.
  if (n <= 0 || n > static_cast<long>(sizeof serial)) return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string key;
  for (long i = 0; i < n; ++i) {
    key += kHex[serial[i] >> 4];
    key += kHex[serial[i] & 0x0F];
  }
  // The top bit is kept here, unlike in iasPinTryLimit, so references 0x01 and 0x81 get different
  // keys.
  const unsigned long ref = static_cast<unsigned long>(auth->typeAttributes.pinReference) & 0xFF;
  key += ':';
  key += kHex[ref >> 4];
  key += kHex[ref & 0x0F];
  return key;
}

// Works out the PIN flags from the card's present counter, falling back to the flags this process
// collected when the card can't be asked or shows no counter. It stores no flags itself; the
// caller receives the result.
CK_FLAGS CPkcs15Token::PinCountFlags(SCCard* card, SCPkcs15App* app, void* pin, CK_FLAGS seen)
{
  if (!card || !app || !pin || !app->IsValidPinHandle(pin)) return seen;
  long left = 0, limit = -1;
  {
    // Both reads belong in one transaction: iasPinTryLimit depends on the directory selected by
    // the status query before it, and another program must not select something else in between.
    SCTransactionGuard guard(*card, true);
    // A VERIFY without a PIN: the tries left, and no try counted.
    left = app->GetPinStatus(pin);
    if (left > 0) limit = iasPinTryLimit(card, static_cast<SCPkcs15AuthObject*>(pin));
  }
  // Verified in the card's present state: the last authentication succeeded.
  if (left == SC_OK) return 0;
  // A card that tells no limit: the most tries left that the user's module
  // instances saw, or exactly those after their last successful login.
  if (left > 0 && limit <= 0) limit = pinlimits::NoteTriesLeft(PinLimitKey(pin), left, false);
  // No counter shown: what this process saw stands.
  if (left < 0 && left != SC_E_PIN_BLOCKED) return seen;
  // With a limit of 3, having 3 tries left gives 0, 2 left gives count-low, and 1 left gives
  // final-try with count-low. For a blocked PIN no limit was read, and the locked bit itself
  // brings count-low with it.
  CK_FLAGS flags = 0;
  if (left == SC_E_PIN_BLOCKED)
    flags = CKF_USER_PIN_LOCKED;
  else if (left == 1)
    flags = CKF_USER_PIN_FINAL_TRY;
  // A wrong PIN since the last success: fewer tries left than the card's
  // limit (or the one kept for it). Without a limit, a PIN blocked or left
  // with one try had one (the module's PINs start with more than one try),
  // and so had one this process saw fail.
  const bool low = limit > 0 ? left < limit : flags != 0 || (seen & CKF_USER_PIN_COUNT_LOW) != 0;
  return low ? flags | CKF_USER_PIN_COUNT_LOW : flags;
}

// Verifies the PIN that protects one private key, for keys that demand a fresh PIN. Handle, token
// and key are checked before the PIN is looked at, so an unsuitable key is reported even when the
// PIN is missing. m_loggedInUser stays as it is, whatever the result.
CK_RV CPkcs15Token::LoginContextSpecific(CK_OBJECT_HANDLE keyHandle, const CK_UTF8CHAR* pin, int pinLength)
{
  void* key = GetPointerByHandle(keyHandle);
  if (!key) return CKR_OBJECT_HANDLE_INVALID;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCPkcs15App* app = nullptr;
  const CK_RV present = IsTokenPresent(&app, nullptr);
  if (present != CKR_OK) return present;
  if (!app) return CKR_TOKEN_NOT_PRESENT;

  // The type code decides whether the object is a private key: 0x1010100, an RSA private key,
  // passes the test below, while 0x1020100, its public counterpart, fails it.
  const long type = app->GetObjectType(key);
  if (type < 0) {
    const CK_RV rv = SCardManager::MapToPkcs11Error(type, true);
    // Memory, device and token failures are passed on as they are. Other failures mean that this
    // object can't take such a login, which the caller sees as no operation waiting for one.
    switch (rv) {
      case CKR_HOST_MEMORY: case CKR_GENERAL_ERROR: case CKR_FUNCTION_FAILED: case CKR_DEVICE_ERROR:
      case CKR_DEVICE_REMOVED: case CKR_TOKEN_NOT_PRESENT: return rv;
      default: return CKR_OPERATION_NOT_INITIALIZED;
    }
  }
  // The private-key class sits in bits 16 to 23 of a key's type code.
  if (((static_cast<unsigned long>(type) >> 8) & 0xFF) != 0x01 || ((static_cast<unsigned long>(type) >> 16) & 0xFF) != 0x01)
    return CKR_OPERATION_NOT_INITIALIZED;
  {
    // Attribute 0x5 tells whether the key demands its PIN afresh. If it can't be read, is absent
    // or is zero, there is nothing for a context-specific login to unlock.
    SCPkcs15ObjectAttributeList attrs;
    if (!attrs.AddNewTail(0x5)) return CKR_HOST_MEMORY;
    std::uint32_t consent = 0;
    SCPkcs15ObjectAttribute* a = nullptr;
    if (app->GetObjectAttributes(key, &attrs) < 0 || !(a = attrs.FindAttribute(0x5)) || !a->GetInteger(&consent) ||
        consent == 0)
      return CKR_OPERATION_NOT_INITIALIZED;
  }
  // A missing PIN is the caller's fault, not a memory shortage.
  if (!pin) return CKR_ARGUMENTS_BAD;
  const std::size_t length = pinLength > 0 ? static_cast<std::size_t>(pinLength) : 0;
  SCPkcs15AuthObject* protecting = nullptr;
  // The last argument selects the PIN that guards the key's use; GetPinInfo and GetPinStatus pass
  // true to get the unblocking PIN instead.
  long r = app->FindProtectingAuthObject(key, &protecting, false);
  if (r >= 0 && protecting) {
    SCReaderInfo* info = GetReaderInfo();
    PinCopy copy(pin, length);
    r = app->VerifyPin(protecting, copy.get(), cardTypeOf(info) == kCardCosmopolIC, nullptr);
  } else if (r >= 0) {
    // The search may succeed without finding a PIN. That is turned into an error here, because a
    // result of zero would be reported as a successful login.
    r = SC_E_PKCS15_PIN_UNKNOWN;
  }
  if (r >= 0) return CKR_OK;
  const CK_RV rv = SCardManager::MapToPkcs11Error(r, true);
  // Lets through the codes a caller can act on, such as a wrong or locked PIN, and folds the rest
  // into one answer.
  switch (rv) {
    case CKR_PIN_INCORRECT: case CKR_PIN_LOCKED: case CKR_USER_PIN_NOT_INITIALIZED: case CKR_TOKEN_NOT_PRESENT:
    case CKR_HOST_MEMORY: case CKR_GENERAL_ERROR: case CKR_FUNCTION_FAILED: case CKR_DEVICE_ERROR:
    case CKR_DEVICE_MEMORY: case CKR_DEVICE_REMOVED: return rv;
    default: return CKR_OPERATION_NOT_INITIALIZED;
  }
}

// Ends the login on the card first and then in the token's own state. The object handles are
// closed on both paths past the login check, also when the card reports an error.
CK_RV CPkcs15Token::Logout()
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  if (m_loggedInUser == ~0UL) return CKR_USER_NOT_LOGGED_IN;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  // Without a reachable card there is nothing to log out of, but the token's state is still
  // cleared, so that a card inserted later does not inherit the login.
  if (present != CKR_OK || !app || !info) {
    m_loggedInUser = ~0UL;
    CloseAllHandles(true);
    return present != CKR_OK ? present : CKR_TOKEN_NOT_PRESENT;
  }
  // The card is shared by every program of the user: this application's
  // login ends on the card by the card's own logout of its PINs and of the
  // agent's session, never by a reset, which would end the other programs'
  // logins and secure channels too (a card that can forget only by a reset
  // is still reset).
  long r = app->LogoutAllPins();
  // Zero from this query means authenticated. The agent's session is ended even if the PIN logout
  // failed, and the first error is the one kept for the caller.
  if (SCardManager::IsPersonalizationAgentAuthenticated(info) == 0) {
    const long a = SCardManager::EndPersonalizationAgentSession(info);
    if (r >= 0 && a < 0) r = a;
  }
  // Asks again instead of trusting the result above: the login is kept only while the agent still
  // counts as authenticated, and is dropped otherwise even if r holds an error.
  if (SCardManager::IsPersonalizationAgentAuthenticated(info) != 0) m_loggedInUser = ~0UL;
  // A reset leaves an IAS-ECC card whose application is not its default
  // one without it selected, while the card object still names it: it is
  // selected again (without a secure channel, which the reset ended too).
  SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(cardOf(info));
  if (r >= 0 && ias && !ias->GetSMContext() && ias->IsSelectedRecognizedApplet()) (void)ias->SelectIASApplet(nullptr);
  CloseAllHandles(true);
  return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
}

// Ends the agent's session alone; PIN logins, m_loggedInUser and the handles are left untouched.
// There is no result to return, so a failure goes unreported.
void CPkcs15Token::EndSessionAuthentications()
{
  if (!IsInitialized()) return;
  SCReaderInfo* info = GetReaderInfo();
  if (info && SCardManager::IsPersonalizationAgentAuthenticated(info) == 0)
    (void)SCardManager::EndPersonalizationAgentSession(info);
}

// ---- the vendor PIN calls ----

CK_RV CPkcs15Token::GetPinList(PointerList* pinObjectList)
{
  // The list is appended to, not emptied. It receives records of the application or, on a blank or
  // not activated card, the marker pointers.
  TOKEN_ASSERT(pinObjectList != NULL, "pinObjectList != NULL");
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;
  if (!app) {
    if (!markedBlankOrNotActivated(info)) return CKR_TOKEN_NOT_RECOGNIZED;
    SCSecurityObjectInfo sec;
    bool qualified = false;
    DefaultSecurityInfo(cardTypeOf(info), sec, &qualified);
    try {
      // The same conditions as in GetPinObjectByType, so a marker listed here is one that the
      // look-up by user type would also return.
      if (!qualified && validRef(sec.soPinRef)) pinObjectList->AddTail(kDefaultSoPin);
      if (validRef(sec.userPinRef)) pinObjectList->AddTail(kDefaultUserPin);
    } catch (const std::bad_alloc&) {
      return CKR_HOST_MEMORY;
    }
    return CKR_OK;
  }
  SCPkcs15ObjectAttributeList criteria;
  // The first criterion picks PIN objects; the second wants the unblocking flag to be 0, which
  // keeps PUKs out of the list.
  if (!criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x1000700) ||
      !criteria.AddFlagsAttribute(0x1000701, 0, ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN))
    return CKR_HOST_MEMORY;
  // The last argument leaves private objects out while nobody is logged in.
  const long r = app->FindObjects(&criteria, *pinObjectList, m_loggedInUser == ~0UL);
  return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
}

namespace {

// The 112-byte PIN description at its documented offsets.
void putUlong(unsigned char* base, std::size_t at, CK_ULONG v) { std::memcpy(base + at, &v, sizeof v); }

// Writes by byte offset, so the result doesn't depend on how the compiler lays out the structure.
// The last field starts at 104 and an eight-byte CK_ULONG ends it at 112. The six bytes after the
// two lengths are cleared, so the caller's old content doesn't remain in the gap.
void writePinInfo(CK_KARVEN_PIN_INFO* out, CK_ULONG pinId, CK_ULONG pinType, const unsigned char label[64],
                  unsigned minLen, unsigned maxLen, CK_ULONG protectedBy, CK_FLAGS flags)
{
  unsigned char* p = reinterpret_cast<unsigned char*>(out);
  putUlong(p, 0, CPkcs15Token::kPinInfoSize);
  putUlong(p, 8, pinId);
  putUlong(p, 16, pinType);
  std::memcpy(p + 24, label, 64);
  p[88] = static_cast<unsigned char>(minLen);
  p[89] = static_cast<unsigned char>(maxLen);
  std::memset(p + 90, 0, 6);
  putUlong(p, 96, protectedBy);
  putUlong(p, 104, flags);
}

// Labels are padded with spaces and have no terminator. Longer text is cut at 64 bytes, counted in
// bytes and not in characters.
void blankLabel(unsigned char label[64], const char* text, std::size_t length)
{
  std::memset(label, ' ', 64);
  if (length > 64) length = 64;
  if (text && length) std::memcpy(label, text, length);
}

// Reads the last four bytes as a big-endian number: 01 02 03 04 05 gives 0x02030405, and a single
// 01 gives 1. Longer identifiers that end alike therefore give the same number. An empty
// identifier gives ~0UL.
CK_ULONG idOf(const ASNoctstr& id)
{
  const long n = id.getContentsLength();
  if (n <= 0) return ~0UL;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(id.getMemory());
  CK_ULONG v = 0;
  for (long i = (n > 4 ? n - 4 : 0); i < n; ++i) v = (v << 8) | b[i];
  return v;
}

}  // namespace

// Describes a PIN either from the fixed facts of its card type, when there is no application, or
// from its record together with the card's limits. The caller must set the structure's size field
// beforehand.
CK_RV CPkcs15Token::GetPinInfo(CK_OBJECT_HANDLE pinHandle, CK_KARVEN_PIN_INFO* out)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  void* pin = pinHandle ? GetPinObject(pinHandle) : nullptr;
  if (!pin) return CKR_OBJECT_HANDLE_INVALID;
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return CKR_GENERAL_ERROR;
  // The caller's buffer is only known to be large enough once its size is.
  if (!out) return CKR_ARGUMENTS_BAD;
  // Reads just the leading size field; nothing is written until it matches kPinInfoSize.
  CK_ULONG given = 0;
  std::memcpy(&given, out, sizeof given);
  if (given != kPinInfoSize) return CKR_ARGUMENTS_BAD;

  SCPkcs15App* app = nullptr;
  // An application is used only when the refresh succeeded.
  if (IsTokenPresent(&app, nullptr) != CKR_OK) app = nullptr;
  unsigned char label[64];
  if (!app) {
    if (!markedBlankOrNotActivated(info)) return CKR_TOKEN_NOT_RECOGNIZED;
    const int type = cardTypeOf(info);
    SCSecurityObjectInfo sec;
    bool qualified = false;
    DefaultSecurityInfo(type, sec, &qualified);
    const bool so = pin == kDefaultSoPin, user = pin == kDefaultUserPin;
    // The top bit of the reference decides whether the PIN is global: reference 0x02 sets the
    // flag, 0x82 does not.
    const CK_FLAGS soFlags = 0xA0 | ((sec.soPinRef & 0x80) ? 0 : CKF_KARVEN_PIN_GLOBAL);
    static const char kSoLabel[] = "PIN administratora";
    // The hex escape ends at the y because that is no hex digit; a letter from a to f in its place
    // would be drawn into the escape. The text has 15 characters but 16 bytes, and the byte count
    // is what blankLabel needs.
    static const char kUserLabel[] = "PIN u\xC5\xBCytkownika";
    if (so && (type == kCardCosmopolIC || type == kCardSetCos441 || (type == kCardClassIC && !qualified) ||
               type == kCardIasEcc)) {
      blankLabel(label, kSoLabel, sizeof kSoLabel - 1);
      writePinInfo(out, 2, CKU_SO, label, 4, type == kCardCosmopolIC ? 16 : type == kCardSetCos441 ? 8 : 64,
                   CK_KARVEN_PIN_ID_NOT_PROTECTED, soFlags);
      return CKR_OK;
    }
    if (user && (type == kCardCosmopolIC || type == kCardClassIC || type == kCardIasEcc)) {
      blankLabel(label, kUserLabel, sizeof kUserLabel - 1);
      CK_FLAGS flags = 0x90;
      // Protector 2 is the identifier given to the SO PIN above. In qualified mode that PIN is not
      // offered, so the user PIN, identifier 1, names itself.
      CK_ULONG protector = 2;
      if (type == kCardClassIC && qualified) {
        flags = 0x81 | ((sec.userPinRef & 0x80) ? 0 : CKF_KARVEN_PIN_GLOBAL);
        protector = 1;
      } else if (type == kCardClassIC) {
        flags = 0x80;
      }
      writePinInfo(out, 1, CKU_USER, label, 4, 64, protector, flags);
      return CKR_OK;
    }
    // Reached for PINs the card type doesn't offer, for the agent's marker and for a pointer that
    // is neither default PIN.
    return CKR_OBJECT_HANDLE_INVALID;
  }

  // Must come before the cast: the handle may still stand for a marker pointer, which has no
  // record behind it to read.
  if (!app->IsValidPinHandle(pin)) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15AuthObject* auth = static_cast<SCPkcs15AuthObject*>(pin);
  SCCardInfo_t ci;
  const int type = cardTypeOf(info, &ci);
  // The first two capability bytes are the shortest and longest PIN the card takes; they bound the
  // lengths stated in the record.
  const unsigned cardMin = ci.capabilities[0], cardMax = ci.capabilities[1];
  const ASNPkcs15PinAttributes& pa = auth->typeAttributes;
  const int pinFlags = pa.pinFlags.getBitFlags();

  const bool qualified = SCardManager::IsQualifiedPin(app, pin);
  const bool own = SCardManager::IsNovariApp(app);
  SCPkcs15AuthObject* unblocking = nullptr;
  SCPkcs15AuthObject* userPin = nullptr;
  SCPkcs15AuthObject* soPin = nullptr;
  // A failed search is read as "no such PIN", so one missing link in the directory doesn't prevent
  // the description.
  if (app->FindProtectingAuthObject(pin, &unblocking, true) < 0) unblocking = nullptr;
  if (app->FindAuthObject(0, &userPin) < 0) userPin = nullptr;
  if (app->FindAuthObject(1, &soPin) < 0) soPin = nullptr;
  SCPkcs15AuthObject* protector = nullptr;
  CK_FLAGS flags = 0;
  // The protector is chosen in steps: a qualified PIN of the own application names the user PIN;
  // otherwise the recorded protector counts; and only a user PIN without one falls back by card
  // type, to the SO PIN or to itself. The fallback is marked as applying to initialisation alone.
  if (qualified && own) {
    protector = userPin;
  } else {
    if (app->FindProtectingAuthObject(pin, &protector, false) < 0) protector = nullptr;
    if (!protector && pin == userPin) {
      if (type == kCardCosmopolIC) {
        protector = soPin;
        flags |= CKF_KARVEN_PIN_PROTECTS_FOR_INIT_ONLY;
      } else if (type == kCardClassIC) {
        protector = auth;
        flags |= CKF_KARVEN_PIN_PROTECTS_FOR_INIT_ONLY;
      }
    }
  }

  const ASNUtf8String& name = auth->commonObjectAttributes.label;
  const long nameLen = auth->commonObjectAttributes.wasLabel ? name.getContentsLength() : 0;
  std::memset(label, ' ', sizeof label);
  // At most 32 bytes of the record's label are used in the 64-byte field; the rest stays blank, as
  // does the whole field when the record has no label.
  if (nameLen > 0) std::memcpy(label, name.getMemory(), static_cast<std::size_t>(nameLen > 32 ? 32 : nameLen));

  CK_ULONG pinType = 2;
  // A qualified PIN of the own application keeps type 2, even if it is the same record as the user
  // PIN.
  if (!(qualified && own)) pinType = pin == userPin ? CKU_USER : pin == soPin ? CKU_SO : 2;
  // The stricter minimum wins: with a card minimum of 4, an object minimum of 6 gives 6 and one of
  // 2 gives 4. A value of 256 or more can't be a PIN length here and leaves the card's minimum.
  unsigned long long objMin = pa.minLength;
  if (objMin >= 256) objMin = 0;
  const unsigned minLen = static_cast<unsigned>(objMin > cardMin ? objMin : cardMin);
  // The stated maximum is used, or the stored length when it is missing or zero. With a card
  // maximum of 8, a value of 6 gives 6, while 12 or 0 gives 8.
  unsigned long long l = pa.wasMaxLength ? static_cast<unsigned long long>(pa.maxLength) : 0;
  if (l == 0) l = pa.storedLength;
  if (l > 255) l = 255;
  const unsigned maxLen = (l >= 1 && l <= cardMax) ? static_cast<unsigned>(l) : cardMax;

  if (qualified) {
    flags |= CKF_KARVEN_PIN_CAN_BE_UNBLOCKED | CKF_KARVEN_PIN_FOR_SIGNING_ONLY | CKF_KARVEN_PIN_QUALIFIED_SIGN_PIN |
             CKF_KARVEN_PIN_INIT_REQUIRE_RANDOM_PUK;
    if (own) flags |= CKF_KARVEN_PIN_PROTECTS_FOR_INIT_ONLY;
  }
  if (unblocking) flags |= CKF_KARVEN_PIN_CAN_BE_UNBLOCKED;
  // An SO PIN and a user PIN get different role flags, and an unblocking PIN gets neither. The
  // log-in flag goes only to the record that Login would use for that role.
  if (pinFlags & ASNPkcs15PinAttributes::PIN_SO_PIN) {
    flags |= CKF_KARVEN_PIN_IS_SO_PIN;
    if (pin == soPin) flags |= CKF_KARVEN_PIN_USED_FOR_LOG_IN;
    if (own && !(pinFlags & ASNPkcs15PinAttributes::PIN_LOCAL)) flags |= CKF_KARVEN_PIN_GLOBAL;
  } else if (!(pinFlags & ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN)) {
    flags |= CKF_KARVEN_PIN_IS_USER_PIN;
    if (pin == userPin) flags |= CKF_KARVEN_PIN_USED_FOR_LOG_IN;
  }
  writePinInfo(out, idOf(auth->classAttributes.authId), pinType, label, minLen, maxLen,
               protector ? idOf(protector->classAttributes.authId) : CK_KARVEN_PIN_ID_NOT_PROTECTED, flags);
  return CKR_OK;
}

// Reports the tries left without using one up. On success the status is that count, or 0 when the
// PIN counts as verified. CKR_PIN_EXPIRED also comes with a filled status; with the other errors
// it stays -1.
CK_RV CPkcs15Token::GetPinStatus(CK_OBJECT_HANDLE pinHandle, int* status)
{
  if (status) *status = -1;
  void* pin = pinHandle ? GetPinObject(pinHandle) : nullptr;
  if (!pin) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  long r = 0;
  bool expired = false;
  if (present == CKR_INTERNAL_CARD_NOT_INITIALIZED || present == CKR_INTERNAL_CARD_NOT_ACTIVATED) {
    TOKEN_ASSERT(info, "readerInfo");
    if (!markedBlankOrNotActivated(info)) return CKR_TOKEN_NOT_RECOGNIZED;
    const int type = cardTypeOf(info);
    SCSecurityObjectInfo sec;
    bool qualified = false;
    DefaultSecurityInfo(type, sec, &qualified);
    // Stays -1 for a handle that is neither default PIN, such as the agent's, so the test below
    // refuses it before the card is asked.
    int ref = -1;
    if (pin == kDefaultSoPin) ref = sec.soPinRef;
    if (pin == kDefaultUserPin) ref = sec.userPinRef;
    if (ref < 1 || ref == SC_REF_NONE) return CKR_OBJECT_HANDLE_INVALID;
    if (type == kCardClassIC || type == kCardIasEcc) {
      // On these two card types the default PINs hold no value before activation, so the answer is
      // given without a query to the card.
      if (SCardManager::GetInstance().GetCardLifeCycleState(info, nullptr) != 3) return CKR_USER_PIN_NOT_INITIALIZED;
    }
    SCCard* card = cardOf(info);
    if (!card) return CKR_TOKEN_NOT_PRESENT;
    // The default references are looked up from the card's root directory. If that can't be
    // selected, the query is skipped and the selection error is reported.
    r = card->ChangeDirToRoot(nullptr);
    if (r >= 0) {
      // A null PIN of length 0 asks for the counter and presents nothing. A card that finds no
      // data under the reference is treated as having a PIN that was not set yet.
      r = card->VerifyPin(static_cast<unsigned char>(ref), nullptr, 0);
      if (r == SC_E_NO_REFERENCED_DATA) r = SC_E_PIN_NOT_INITIALIZED;
    }
    // In qualified mode a PIN whose PUK was not set yet is reported as expired. The value 255
    // means that there is no PUK reference to ask about.
    if (r >= 0 && type == kCardClassIC && qualified && sec.userPukRef != 255) {
      long puk = card->VerifyPin(sec.userPukRef, nullptr, 0);
      if (puk == SC_E_NO_REFERENCED_DATA) puk = SC_E_PIN_NOT_INITIALIZED;
      if (puk == SC_E_PIN_NOT_INITIALIZED) expired = true;
    }
  } else {
    if (present != CKR_OK) return present;
    TOKEN_ASSERT(info && app, "readerInfo && pPkcs15App");
    if (!app->IsValidPinHandle(pin)) return CKR_OBJECT_HANDLE_INVALID;
    // The same rule for a card with an application: the user PIN counts as expired while its
    // unblocking PIN is not initialised.
    if (cardTypeOf(info) == kCardClassIC && pin == GetPinObjectByType(CKU_USER)) {
      SCPkcs15AuthObject* unblocking = nullptr;
      if (app->FindProtectingAuthObject(pin, &unblocking, true) >= 0 && unblocking) {
        const long s = app->GetPinStatus(unblocking);
        if (s == SC_E_PIN_NOT_INITIALIZED || s == SC_E_NO_REFERENCED_DATA) expired = true;
      }
    }
    r = app->GetPinStatus(pin);
  }
  if (r >= 0) {
    if (status) *status = r >= 1 ? static_cast<int>(r) : 0;
    return expired ? CKR_PIN_EXPIRED : CKR_OK;
  }
  if (r == SC_E_PIN_NOT_INITIALIZED || r == SC_E_NO_REFERENCED_DATA) return CKR_USER_PIN_NOT_INITIALIZED;
  if (r == SC_E_PIN_BLOCKED) return CKR_PIN_LOCKED;
  return SCardManager::MapToPkcs11Error(r, true);
}

// The shared body of ChangePin and UnblockPin. The first text is the old PIN for a change and the
// PUK for an unblock. A card without an activated application is refused as write-protected, since
// there is no record to work on.
CK_RV CPkcs15Token::ChangeOrUnblock(bool unblock, CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR* first, CK_ULONG firstLen,
                                    CK_UTF8CHAR* newPin, CK_ULONG newLen)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  void* pin = pinHandle ? GetPinObject(pinHandle) : nullptr;
  if (!pin) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  if (present == CKR_INTERNAL_CARD_NOT_INITIALIZED || present == CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return CKR_TOKEN_WRITE_PROTECTED;
  if (present != CKR_OK) return present;
  if (!app || !app->IsValidPinHandle(pin)) return CKR_OBJECT_HANDLE_INVALID;
  if ((!first && firstLen) || (!newPin && newLen)) return CKR_ARGUMENTS_BAD;
  // Both texts, each terminated, in one wiped buffer.
  std::vector<char> both(firstLen + newLen + 2, '\0');
  WipeOnUnwind wipeBoth{both};
  // With 4 and 6 characters the buffer has 12 bytes: the first text at 0, the new PIN at 5, and
  // zeros at 4 and 11 as terminators. The copies must leave those two bytes alone.
  if (firstLen) std::memcpy(both.data(), first, firstLen);
  if (newLen) std::memcpy(both.data() + firstLen + 1, newPin, newLen);
  long r;
  if (unblock) {
    // An IAS-ECC card resets a PIN only once its unblocking PIN has been
    // verified: its reset command carries the new PIN alone. The PUK is
    // verified first and its verification dropped again afterwards.
    SCPkcs15AuthObject* puk = nullptr;
    const bool verifyPuk = cardTypeOf(info) == kCardIasEcc && app->FindProtectingAuthObject(pin, &puk, true) >= 0 &&
                           puk != nullptr && puk != pin;
    r = verifyPuk ? app->VerifyPin(puk, both.data(), false, nullptr) : 0;
    if (r >= 0) r = app->UnblockPin(pin, both.data(), both.data() + firstLen + 1);
    // Done whether or not the unblocking worked, so that the PUK's rights don't outlast this call.
    // The result is dropped to keep the unblocking's own error in r.
    if (verifyPuk) (void)app->ForgetPin(puk, false);
  } else {
    r = app->ChangePin(pin, both.data(), both.data() + firstLen + 1);
  }
  // Wiped before the further card calls below; the guard declared above covers an exception thrown
  // earlier.
  ZeroizeMemory(both.data(), both.size());
  if (r >= 0) {
    // An unblocked PIN starts with all its tries, and so does a changed one
    // (its old value verified).
    if (pin == GetPinObjectByType(CKU_USER)) m_userPinFlags = 0;
    if (pin == GetPinObjectByType(CKU_SO)) m_soPinFlags = 0;
    return CKR_OK;
  }
  if (!unblock) {
    // On this card type an uninitialised answer to a change can come from a PIN that still has a
    // readable state. That case is reported as expired, and otherwise the status query's own error
    // is returned.
    if (r == SC_E_PIN_NOT_INITIALIZED && cardTypeOf(info) == kCardClassIC) {
      const long s = app->GetPinStatus(pin);
      return s >= 0 ? CKR_PIN_EXPIRED : SCardManager::MapToPkcs11Error(s, true);
    }
    // An empty old PIN that the card refuses is reported as a wrong PIN, not as missing rights.
    if (r == SC_E_ACCESS_DENIED && firstLen == 0) return CKR_PIN_INCORRECT;
  }
  return SCardManager::MapToPkcs11Error(r, true);
}

CK_RV CPkcs15Token::ChangePin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* oldPin, CK_ULONG oldLen, CK_UTF8CHAR* newPin,
                              CK_ULONG newLen)
{
  return ChangeOrUnblock(false, pin, oldPin, oldLen, newPin, newLen);
}

CK_RV CPkcs15Token::UnblockPin(CK_OBJECT_HANDLE pin, CK_UTF8CHAR* puk, CK_ULONG pukLen, CK_UTF8CHAR* newPin,
                               CK_ULONG newLen)
{
  return ChangeOrUnblock(true, pin, puk, pukLen, newPin, newLen);
}

// Sets a PIN anew, with an optional PUK. The lengths are checked before the card is asked to
// verify or write anything, so a refused length costs no try of the protecting PIN.
CK_RV CPkcs15Token::InitPin(CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR* protectingPin, CK_ULONG protectingLen,
                            CK_UTF8CHAR* newPin, CK_ULONG newLen, CK_UTF8CHAR* puk, CK_ULONG pukLen)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  if (!newPin || newLen == 0) return CKR_ARGUMENTS_BAD;
  void* pin = pinHandle ? GetPinObject(pinHandle) : nullptr;
  if (!pin) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(&app, &info);
  if (present == CKR_INTERNAL_CARD_NOT_INITIALIZED) return CKR_TOKEN_WRITE_PROTECTED;
  // A card waiting for its activation answers that a login is needed; without that flag the state
  // itself is returned.
  if (present == CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return (info && info->GetFlag(READER_FLAG_NOT_ACTIVATED)) ? CKR_USER_NOT_LOGGED_IN : present;
  if (present != CKR_OK) return present;
  if (!app) return CKR_TOKEN_NOT_RECOGNIZED;
  if (!app->IsValidPinHandle(pin)) return CKR_OBJECT_HANDLE_INVALID;

  const bool withPuk = puk && pukLen;
  SCCardInfo_t ci;
  const int type = cardTypeOf(info, &ci);
  const CK_ULONG cardMin = ci.capabilities[0], cardMax = ci.capabilities[1];
  if (newLen < cardMin || newLen > cardMax) return CKR_PIN_LEN_RANGE;
  if (withPuk && (pukLen < cardMin || pukLen > cardMax)) return CKR_PIN_LEN_RANGE;
  const bool qualified = SCardManager::IsQualifiedPin(app, pin);
  // A qualified PIN needs at least 6 characters and a PUK of at least 8. A missing PUK counts as
  // length 0, so it is refused here as well.
  if (qualified && (newLen < 6 || (withPuk ? pukLen : 0) < 8)) return CKR_PIN_LEN_RANGE;
  if (protectingPin == nullptr && protectingLen) return CKR_ARGUMENTS_BAD;

  // The three texts, each terminated, in one wiped buffer.
  const CK_ULONG protLen = protectingPin ? protectingLen : 0;
  const CK_ULONG pukSize = withPuk ? pukLen : 0;
  std::vector<char> texts(protLen + newLen + pukSize + 3, '\0');
  WipeOnUnwind wipeTexts{texts};
  // The three pointers lead into the vector, which must not be resized from here on. Lengths of 4,
  // 6 and 8 take 21 bytes, with the texts at 0, 5 and 12.
  char* prot = texts.data();
  char* fresh = prot + protLen + 1;
  char* pukText = fresh + newLen + 1;
  if (protLen) std::memcpy(prot, protectingPin, protLen);
  std::memcpy(fresh, newPin, newLen);
  if (pukSize) std::memcpy(pukText, puk, pukSize);

  SCCard::PinInitParams params;
  params.pukValue = withPuk ? pukText : nullptr;
  params.pukValueLength = -1;
  params.adminReference = app->GetSecurityInfo().admObjectRef;
  // A qualified PIN is set to 3 tries and a usage limit of 1, its PUK to 3 tries and 10 uses.
  // Otherwise the SO PIN gets 10 tries and another PIN 3, and the PUK's try limit is 0 when none
  // was given.
  if (qualified) {
    params.pinTryLimit = 3;
    params.pinUsageLimit = 1;
    params.pinFlags = 0x10000;
    params.pukTryLimit = 3;
    params.pukUsageLimit = 10;
  } else {
    params.pinTryLimit = GetPinType(pin) == CKU_SO ? 10 : 3;
    params.pinUsageLimit = -1;
    params.pinFlags = 0;
    params.pukTryLimit = withPuk ? 3 : 0;
    params.pukUsageLimit = 0;
  }

  long r = 0;
  const char* handOn = protectingPin ? prot : nullptr;
  void* userPin = GetPinObjectByType(CKU_USER);
  // For a qualified PIN the protecting PIN is the user PIN. It is verified here and then not
  // handed on to InitPin, which would otherwise receive it a second time.
  if (userPin && protectingPin && qualified) {
    r = app->VerifyPin(userPin, prot, false, nullptr);
    handOn = nullptr;
  } else if (!protectingPin && type == kCardCosmopolIC) {
    SCPkcs15AuthObject* so = nullptr;
    if (app->FindAuthObject(1, &so) >= 0 && so) {
      // Without a protecting PIN this card type can rely on an SO login made earlier. Having none
      // is no error at this point: r is set back to 0 and InitPin decides whether the rights
      // suffice.
      r = app->VerifyPinIfObjectMatch(so, nullptr);
      if (r == SC_E_PKCS15_PIN_UNKNOWN || r == SC_E_PKCS15_NOT_LOGGED_IN) r = 0;
    }
  }
  // Skipped when the verification above failed, so a wrong protecting PIN changes nothing on the
  // card. The texts are wiped afterwards in either case, before the error is mapped.
  if (r >= 0) r = app->InitPin(pin, handOn, fresh, params, nullptr);
  ZeroizeMemory(texts.data(), texts.size());
  if (r < 0) return SCardManager::MapToPkcs11Error(r, true);
  if (pin == userPin) m_userPinFlags = 0;
  return CKR_OK;
}
