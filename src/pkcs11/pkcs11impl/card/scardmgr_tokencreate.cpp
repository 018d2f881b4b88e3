// One token of a token-initialisation template: a new PKCS#15 application
// with its PIN objects, the PIN references and security layout chosen for
// the card type, generated values where the template leaves them to chance,
// and every value used recorded back into the template.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "StrUtils.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

// AddParametrizedToken handles just these four types. Any other leaves its layout switch with
// CKR_TOKEN_NOT_RECOGNIZED, so a new type needs a case there first.
constexpr int kCardTypeSetcos441 = 1;
constexpr int kCardTypeCosmopolic = 3;
constexpr int kCardTypeClassic = 4;
constexpr int kCardTypeIasEcc = 7;

// These ids link the PIN objects of one application: each object names its protector by id. A user
// PIN with a PUK points to 14, and one without a PUK but with an SO PIN points to 2, so the four
// values must stay distinct.
constexpr unsigned char kAuthIdUserPin = 1;
constexpr unsigned char kAuthIdSoPin = 2;
constexpr unsigned char kAuthIdUserPuk = 14;
constexpr unsigned char kAuthIdSoPuk = 15;

// Used on IAS-ECC cards when the search for an unused application identifier finds none.
const unsigned char kPkcs15Aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};

// Tells whether a negative result carries the given status word in its low 16 bits. For example,
// -38266 ends in the bits 0x6A86 and matches that value, while the positive number 27270, which
// has the same low bits, does not.
bool sw(long r, unsigned value) { return r < 0 && (static_cast<unsigned long long>(r) & 0xFFFFu) == value; }

// A PIN or PUK value of the run: generated values live in a fixed buffer,
// and whatever it held is wiped when it goes.
class Secret {
public:
  Secret() = default;
  ~Secret() { clear(); }
  // Copying is forbidden so that the value has a single holder that wipes it. PinSetting contains
  // two strings beside a Secret and becomes uncopyable through it, which is why settings are
  // passed by reference.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  void assign(const char* text, std::size_t n)
  {
    // The old value is wiped before the new one is copied, so the text passed in must not point
    // into this same object.
    clear();
    if (text && n) m_value.assign(text, n);
  }
  void clear()
  {
    // The wipe comes before clear(), which merely sets the length to zero and may leave the
    // characters in memory. The test for empty avoids wiping a string that has no characters.
    if (!m_value.empty()) ZeroizeMemory(&m_value[0], m_value.size());
    m_value.clear();
  }
  bool empty() const { return m_value.empty(); }
  // The pointer holds until the next assign or clear. fillRecord stores such a pointer, so the
  // setting must outlive the record and stay unchanged.
  const char* c_str() const { return m_value.c_str(); }
  int length() const { return static_cast<int>(m_value.size()); }

private:
  std::string m_value;
};

struct Limits {
  unsigned long min, max;
};

// A minimum-length key: above the maximum limit 0, below the minimum limit
// raised to it, not a number 0.
unsigned long minKey(const char* text, Limits lim)
{
  // With limits 4 to 8, a text of "2" gives 4, "6" gives 6 and "9" gives 0. A default text gives
  // 4.
  if (tokentemplate::IsDefaultValue(text)) return lim.min;
  unsigned long n = 0;
  if (!tokentemplate::ParseNumber(text, n) || n > lim.max) return 0;
  return n < lim.min ? lim.min : n;
}

// A maximum-length key: above the maximum limit lowered to it, below the
// minimum limit 0, not a number 0.
unsigned long maxKey(const char* text, Limits lim)
{
  // With limits 4 to 8, a text of "12" gives 8, "6" gives 6 and "3" gives 0. A default text gives
  // 8.
  if (tokentemplate::IsDefaultValue(text)) return lim.max;
  unsigned long n = 0;
  if (!tokentemplate::ParseNumber(text, n) || n < lim.min) return 0;
  return n > lim.max ? lim.max : n;
}

// Unlike the length keys, a text that is not a number falls back to the default here, and no card
// limit is applied.
long countKey(const char* text, long defaultValue)
{
  unsigned long n = 0;
  if (tokentemplate::IsDefaultValue(text) || !tokentemplate::ParseNumber(text, n)) return defaultValue;
  return static_cast<long>(n);
}

const char* textKey(const char* text, const char* defaultValue)
{
  return tokentemplate::IsDefaultValue(text) ? defaultValue : text;
}

// Everything resolved for one PIN or PUK.
struct PinSetting {
  PinValueOperation op = PinValueOperation::Random;
  Secret value;
  bool generated = false;
  unsigned long minLen = 0, maxLen = 0;
  // A use count of -1 stays in place for the PINs, since resolve is given a use-count key just for
  // the PUKs.
  long tries = 3, useCount = -1;
  std::string label;
  std::string chars;
};

class Creator {
public:
  Creator(SCardManager& mgr, SCReaderInfo* info, int index, CfgSectionList* list)
      : m_mgr(mgr), m_info(info), m_index(index), m_list(list)
  {
  }

  const char* lookup(const char* key, bool globalOnly = false) const
  {
    return tokentemplate::LookupString(m_list, m_index, key, globalOnly);
  }

  std::string charSet(const char* ownKey, bool globalOnly) const
  {
    const char* v = lookup(ownKey, globalOnly);
    // The fallback to the shared RandomPinChars key uses the normal lookup, even when the specific
    // key was looked up with globalOnly.
    if (tokentemplate::IsDefaultValue(v)) v = lookup("RandomPinChars");
    return get_pin_random_chars(v);
  }

  // Fills one setting from the template. The globalOnly choice covers the value and its character
  // set; lengths, tries, use count and label use the normal lookup.
  void resolve(PinSetting& s, const char* valueKey, bool valueGlobalOnly, const char* defaultValue,
               const char* charsKey, const char* minKeyName, const char* maxKeyName, const char* triesKey,
               long defaultTries, const char* useKey, const char* labelKey, const char* defaultLabel, Limits lim)
  {
    const char* v = lookup(valueKey, valueGlobalOnly);
    if (!v || !*v) v = defaultValue;
    s.op = get_pin_operation_from_pin_value(v);
    // The keywords for random and none leave the value empty. Later steps rely on this: an empty
    // value means there is no such PIN or PUK, unless generate fills it in.
    if (s.op != PinValueOperation::Random && s.op != PinValueOperation::None) s.value.assign(v, std::strlen(v));
    s.chars = charSet(charsKey, valueGlobalOnly);
    s.minLen = minKey(lookup(minKeyName), lim);
    s.maxLen = maxKey(lookup(maxKeyName), lim);
    s.tries = countKey(lookup(triesKey), defaultTries);
    if (useKey) s.useCount = countKey(lookup(useKey), -1);
    s.label = textKey(lookup(labelKey), defaultLabel);
  }

  long generate(PinSetting& s)
  {
    unsigned char buffer[255];
    unsigned long length = sizeof buffer;
    // The minimum length is what is asked for, so generated values follow the minimum key and not
    // the maximum.
    const CK_RV rv = SCardManager::GenerateRandomPin(m_info, buffer, &length, s.minLen, s.chars.c_str());
    if (rv == CKR_OK) {
      s.value.assign(reinterpret_cast<const char*>(buffer), length);
      s.generated = true;
    }
    // Wiped on failure too, since the buffer may have been partly filled.
    ZeroizeMemory(buffer, sizeof buffer);
    return static_cast<long>(rv);
  }

  SCardManager& m_mgr;
  SCReaderInfo* m_info;
  int m_index;
  CfgSectionList* m_list;
};

// Translates a setting into the record used for initialising a PIN on the card. With no PUK value,
// the PUK fields keep the record's own defaults.
void fillRecord(SCCard::PinInitParams& p, const PinSetting& pin, const PinSetting* puk, unsigned long pinFlags,
                int changeReference)
{
  p.pinTryLimit = static_cast<std::int32_t>(pin.tries);
  p.pinMinLength = static_cast<std::int32_t>(pin.minLen);
  p.pinMaxLength = static_cast<std::int32_t>(pin.maxLen);
  unsigned int flags = 0;
  SCPkcs15App::BuildPinInitParamsFlags(pinFlags, flags);
  p.pinFlags = static_cast<std::int32_t>(flags);
  if (puk && !puk->value.empty()) {
    p.pukValue = puk->value.c_str();
    p.pukValueLength = puk->value.length();
    p.pukTryLimit = static_cast<std::int32_t>(puk->tries);
    p.pukMinLength = static_cast<std::int32_t>(puk->minLen);
    p.pukMaxLength = static_cast<std::int32_t>(puk->maxLen);
    p.pukUsageLimit = static_cast<std::int32_t>(puk->useCount);
    unsigned int pukFlags = 0;
    // The same 0x2700 is given to the PUK objects created in the application, so the card record
    // and the object are built from equal flags.
    SCPkcs15App::BuildPinInitParamsFlags(0x2700, pukFlags);
    p.pukFlags = static_cast<std::int32_t>(pukFlags);
  }
  // The value -3 is a marker meaning that the caller has no reference to set; any other number, -2
  // included, is passed on.
  if (changeReference != -3) p.changeReference = changeReference;
}

CfgSection* tokenSectionFor(CfgSectionList* list, int index, const std::string& label)
{
  CfgSection* s = tokentemplate::TokenSection(list, index);
  // A template without a section for this token gets a new one named after the label, so the
  // results have a place to go. Without a list the result is null.
  if (!s && list) s = list->AddOrGetSection(label.c_str(), true);
  return s;
}

}  // namespace

// Works in a fixed order: choose references, read the PIN states, resolve the template, settle
// label and locality, generate values, build the application in memory, record the results, and
// write to the card last. A dry run still queries the card and generates values, but it builds no
// application and returns once the results are recorded.
CK_RV SCardManager::AddParametrizedToken(SCReaderInfo* info, int tokenIndex, CfgSectionList* list,
                                         const char* soPin, int soPinLength)
{
  Secret callerSo;
  // A negative length means that the text ends with a zero byte. An empty text counts as no SO PIN
  // given.
  if (soPin) callerSo.assign(soPin, soPinLength < 0 ? std::strlen(soPin) : static_cast<std::size_t>(soPinLength));
  const bool haveCallerSo = soPin != nullptr && !callerSo.empty();
  if (!info || !info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  SCPkcs15Card* p15 = info->GetPkcs15Card();
  CfgSection* global = tokentemplate::GlobalSection(list);

  // The guard lives until the function returns, so the state queries and the writes that depend on
  // them fall under the same transaction.
  SCTransactionGuard transaction(*card, true);
  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  long r = card->GetCardInfo(&ci);
  if (r < 0) return MapToPkcs11Error(r, false);
  const int type = static_cast<int>(ci.cardType);
  const Limits pinLim{ci.capabilities[0], ci.capabilities[1]};
  // PUKs on CosmopolIC cards have their own range of 4 to 16; elsewhere they share the PIN limits
  // reported by the card.
  const Limits pukLim = type == kCardTypeCosmopolic ? Limits{4, 16} : pinLim;
  const int tokenCount = tokentemplate::TokenCount(list);

  // ---- security layout and references ----
  SCSecurityObjectInfo security;
  unsigned char aid[SCPkcs15Card::kMaxAidLength];
  int aidLength = 0;
  switch (type) {
  case kCardTypeSetcos441: {
    const int so = FindSoPinReference(info, false);
    security.soPinRef = so < 0 ? SC_REF_NONE : static_cast<unsigned char>(so);
    if (tokenIndex == 0)
      security.userPinRef = 1;
    else if (tokenIndex <= 4)
      security.userPinRef = static_cast<unsigned char>(((so < 0 ? 0 : so) + tokenIndex) % 8);
    else
      security.userPinRef = 0x81;
    security.extAuthKeyRef = 1;
    break;
  }
  case kCardTypeCosmopolic:
    security.soPinRef = 4;
    // A single token takes the global PIN 1. With two or more tokens in the template each uses
    // 0x81, which fits the default at the end of blocking PIN 1.
    security.userPinRef = tokenCount < 2 ? 1 : 0x81;
    break;
  case kCardTypeClassic: {
    const char* profile = tokentemplate::LookupString(list, tokenIndex, "TokenProfile", false);
    const bool dalvon = profile && strcasecmp(profile, "dalvon") == 0;
    // The named profile replaces the card's profile count with -1; any other name, or none, keeps
    // the real count.
    SCPkcs15App::BuildDefaultSecurityInfo(type, security, dalvon ? -1 : p15->GetProfileCount());
    break;
  }
  case kCardTypeIasEcc:
    SCPkcs15App::BuildDefaultSecurityInfo(type, security, p15->GetProfileCount());
    // The identifier is needed further down, when the security entries are rewritten for a local
    // PIN reference.
    aidLength = SCPkcs15Card::FindUnusedAidOnCard(aid, p15->GetCardDir(), nullptr);
    if (aidLength <= 0) {
      std::memcpy(aid, kPkcs15Aid, sizeof kPkcs15Aid);
      aidLength = static_cast<int>(sizeof kPkcs15Aid);
    }
    break;
  default:
    return CKR_TOKEN_NOT_RECOGNIZED;
  }

  // ---- PIN states ----
  long soState = 0, userState = 0;
  // The root must be selected before the PIN queries. If this fails because the card is not yet
  // initialised or activated, that becomes the SO state and the work goes on; any other failure
  // ends it.
  r = card->ChangeDirToRoot(nullptr);
  if (r < 0) {
    if (type == kCardTypeIasEcc && sw(r, 0x6A86)) {
      soState = SC_E_PKCS15_CARD_NOT_INITIALIZED;
    } else if (r == SC_E_PKCS15_CARD_NOT_INITIALIZED || r == SC_E_PKCS15_CARD_NOT_ACTIVATED) {
      soState = r;
    } else {
      return MapToPkcs11Error(r, false);
    }
    userState = SC_E_PIN_NOT_INITIALIZED;
  } else {
    // VerifyPin with no value presents nothing and just asks for the state. A missing reference is
    // never sent to the card and gets a fixed state.
    soState = security.soPinRef == SC_REF_NONE ? SC_E_PKCS15_PIN_NOT_FOUND
                                               : card->VerifyPin(security.soPinRef, nullptr, 0);
    userState = security.userPinRef == SC_REF_NONE ? SC_E_PIN_NOT_INITIALIZED
                                                   : card->VerifyPin(security.userPinRef, nullptr, 0);
    if (type == kCardTypeIasEcc) {
      // On IAS-ECC this status word is taken to mean that the PIN has not been set up yet, so both
      // states get the common code that the later tests compare with.
      if (sw(soState, 0x6A81)) soState = SC_E_PIN_NOT_INITIALIZED;
      if (sw(userState, 0x6A81)) userState = SC_E_PIN_NOT_INITIALIZED;
    }
  }
  // From here on 0 means already verified and a negative number gives the reason why not. The user
  // state needs no such step, as it is compared just with the blocked code.
  if (soState > 0) soState = SC_E_VERIFY_FAILED;  // tries left: initialised, not verified

  // ---- keys ----
  Creator c(*this, info, tokenIndex, list);
  PinSetting userPin, userPuk, so, soPuk;
  c.resolve(userPin, "UserPin", false, "<random>", "RandomUserPinChars", "UserPinMinLen", "UserPinMaxLen",
            "UserPinMaxTries", 3, nullptr, "UserPinLabel", "PIN użytkownika", pinLim);
  c.resolve(userPuk, "UserPuk", false, "<none>", "RandomUserPukChars", "UserPukMinLen", "UserPukMaxLen",
            "UserPukMaxTries", 3, "UserPukUseCount", "UserPukLabel", "Kod PUK użytkownika", pukLim);
  // The SO PIN and SO PUK values are looked up with globalOnly, unlike the user's. Their tries
  // default to 10, against 3 for the user values.
  c.resolve(so, "SoPin", true, "<random>", "RandomSoPinChars", "SoPinMinLen", "SoPinMaxLen", "SoPinMaxTries", 10,
            nullptr, "SoPinLabel", "PIN administratora", pinLim);
  c.resolve(soPuk, "SoPuk", true, "<none>", "RandomSoPukChars", "SoPukMinLen", "SoPukMaxLen", "SoPukMaxTries", 10,
            "SoPukUseCount", "SoPukLabel", "Kod PUK administratora", pukLim);
  // An SO PIN from the caller replaces whatever the template says and turns off generation for it.
  if (haveCallerSo) {
    so.op = PinValueOperation::Explicit;
    so.value.assign(callerSo.c_str(), static_cast<std::size_t>(callerSo.length()));
  }
  bool userLocal = get_bool_value(c.lookup("UserPinIsLocal"), (security.userPinRef & 0x80) != 0);
  // A blocked PIN behind the chosen reference cannot serve the new token, so the token gets a
  // local PIN whatever the template says.
  if (type == kCardTypeCosmopolic && userState == SC_E_PIN_BLOCKED) userLocal = true;
  bool soLocal = get_bool_value(c.lookup("SoPinIsLocal"), (security.soPinRef & 0x80) != 0);

  // ---- label ----
  const bool dryRun = GetOptionBoolValue(global, "TestSettingsOnly", false);
  const std::string base = GetTokenLabelFromCfgSections(list, tokenIndex, nullptr);
  std::string label = base;
  // The suffix is added to the base label each time, not to the last attempt: "Token" is followed
  // by "Token 2" and then "Token 3".
  for (int counter = 2; counter < 100000; ++counter) {
    bool used = false;
    if (dryRun) {
      // A dry run puts no names on the card, so the label is compared with those of the earlier
      // tokens in the template. The recorded label is preferred, because it may already carry a
      // suffix.
      for (int i = 0; i < tokenIndex && !used; ++i) {
        const CfgSection* earlier = tokentemplate::TokenSection(list, i);
        const char* set = GetOptionStringValue(earlier, "__SET_TokenLabel", nullptr);
        const std::string other = set ? std::string(set) : GetTokenLabelFromCfgSections(list, i, nullptr);
        used = other == label;
      }
    } else {
      used = IsAppNameUsed(p15, label.c_str(), nullptr);
    }
    if (!used) break;
    char buffer[400];
    // Limiting the base to 360 bytes leaves room in the buffer for the space, up to five digits
    // and the final zero.
    std::snprintf(buffer, sizeof buffer, "%.360s %d", base.c_str(), counter);
    label = buffer;
  }

  // ---- IAS-ECC: the card itself must be ready ----
  if (!dryRun && type == kCardTypeIasEcc) {
    // A card that is not initialised, or the first token, is handed over to InitCard, whose result
    // is returned directly. The steps below therefore serve later tokens and dry runs on this card
    // type.
    if (soState == SC_E_PKCS15_CARD_NOT_INITIALIZED || tokenIndex == 0)
      return InitCard(info, list, &security, label.c_str(), static_cast<int>(label.size()));
    if (IsPersonalizationAgentAuthenticated(info) != 0) return CKR_TOKEN_WRITE_PROTECTED;
  }

  // ---- locality ----
  const char* localityFault = nullptr;
  bool soLocalHandled = false;
  // Settled before anything is generated or written, so a refused combination leaves no values
  // behind.
  if (userLocal) {
    if (type == kCardTypeSetcos441 || type == kCardTypeCosmopolic) {
      security.userPinRef = 0x81;
      if (soLocal) {
        localityFault = "SO Pin can't be local for non IAS-ECC cards";
        soLocalHandled = true;
      }
    } else if (type == kCardTypeClassic) {
      localityFault = "User PIN can't be local for card";
    } else {
      // A local reference is the same number with bit 0x80 added, such as 0x02 becoming 0x82. The
      // security entries are updated while the old reference is still stored, since the call needs
      // both.
      const unsigned char local = static_cast<unsigned char>(security.userPinRef | 0x80);
      UpdateSseForPinRef_IAS(security.objects, local, security.userPinRef, aid, static_cast<unsigned>(aidLength));
      security.userPinRef = local;
    }
  }
  if (!localityFault && soLocal && !soLocalHandled) {
    if (type != kCardTypeIasEcc) {
      localityFault = "SO Pin can't be local for non IAS-ECC cards";
    } else {
      const unsigned char local = static_cast<unsigned char>(security.soPinRef | 0x80);
      UpdateSseForPinRef_IAS(security.objects, local, security.soPinRef, aid, static_cast<unsigned>(aidLength));
      security.soPinRef = local;
    }
  }
  if (localityFault) {
    SetErrorDescriptionInConfigAllAppsOnCard(info, localityFault, nullptr, tokenIndex, label.c_str());
    return CKR_ARGUMENTS_BAD;
  }
  // Without a user PUK, the SO PIN becomes the protector of the user PIN, so its maximum is raised
  // to the 16 that PUKs may have on this card.
  if (type == kCardTypeCosmopolic && userPuk.op == PinValueOperation::None) so.maxLen = 16;

  // An SO PIN already set on the card needs its real value: a keyword is
  // never presented to the card, since every wrong try counts down.
  const bool soOnCard = soState != 0 && soState != SC_E_PIN_NOT_INITIALIZED && soState != SC_E_PKCS15_PIN_NOT_FOUND &&
                        security.soPinRef != SC_REF_NONE;
  // A state of 0 is exempt because that PIN is already verified, and a dry run because it never
  // presents one.
  if (!dryRun && soOnCard && so.op != PinValueOperation::Explicit) {
    SetErrorDescriptionInConfigAllAppsOnCard(info, "Admin (Security Officer) PIN value is needed for this card",
                                             nullptr, tokenIndex, label.c_str());
    return CKR_PIN_INCORRECT;
  }

  // ---- generated values ----
  int soChange = -3, userChange = -3;  // -3: the record's own default
  // A random SO PIN is made only where the card has a reference without a PIN set. In other states
  // the value stays empty, and the application is then built without an SO PIN object.
  if (soState == SC_E_PIN_NOT_INITIALIZED && so.op == PinValueOperation::Random) {
    if ((r = c.generate(so)) != CKR_OK) return static_cast<CK_RV>(r);
  }
  if (soPuk.op == PinValueOperation::Random) {
    if ((r = c.generate(soPuk)) != CKR_OK) return static_cast<CK_RV>(r);
  }
  if (type == kCardTypeClassic)
    soChange = soPuk.op == PinValueOperation::None ? -2 : security.getSoPinChangeObjectRef();
  if (userPin.op == PinValueOperation::Random) {
    if ((r = c.generate(userPin)) != CKR_OK) return static_cast<CK_RV>(r);
  }
  if (userPuk.op == PinValueOperation::Random) {
    if ((r = c.generate(userPuk)) != CKR_OK) return static_cast<CK_RV>(r);
  }
  if (type == kCardTypeClassic)
    userChange = userPuk.op == PinValueOperation::None ? -2 : security.getUserPinChangeObjectRef();

  // ---- the application in memory ----
  const bool cosmo = type == kCardTypeCosmopolic;
  // Must come after generation, since a random SO PIN has no value before it.
  const bool haveSo = !so.value.empty();
  // The bit 0x100 is set for a PIN without a PUK of its own. The exception is the user PIN on
  // CosmopolIC when an SO PIN has a value: it gets 0.
  const unsigned long userFlags = !userPuk.value.empty() ? 0 : (cosmo && haveSo) ? 0 : 0x100;
  const unsigned long soFlags = !soPuk.value.empty() ? 0x1000 : 0x1100;
  SCCard::PinInitParams userParams, soParams;
  SCPkcs15App* app = nullptr;
  SCPkcs15AuthObject* soObject = nullptr;
  if (!dryRun) {
    r = p15->CreateNewDefaultPkcs15Profile(&app, security, label.c_str());
    if (r < 0) return MapToPkcs11Error(r, false);
    ASNPkcs15TokenInfo& ti = app->GetTokenInfoFile().Record();
    const char* issuer = c.lookup("TokenIssuerId");
    const char* holder = c.lookup("TokenHolderId");
    // An identifier is marked present only when it was built, so a missing or unusable one is left
    // out without failing the token.
    if (issuer && *issuer && ti.issuerId.build(issuer, std::strlen(issuer)) == 1) ti.wasIssuerId = true;
    if (holder && *holder && ti.holderId.build(holder, std::strlen(holder)) == 1) ti.wasHolderId = true;
    // PIN objects that came with the default profile are removed first, so the application lists
    // just those created below.
    TypedPointerList<SCPkcs15PathObjectInfo>* pinFiles = app->GetDirectoryList(0xA8);
    for (__ListPosition* p = pinFiles ? pinFiles->GetHeadPosition() : nullptr; p;)
      TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->ClearObjects();

    static const unsigned short kMf[] = {0x3F00};
    auto create = [&](const PinSetting& s, unsigned char ref, unsigned char authId, unsigned char protectedBy,
                      unsigned long flags, unsigned long limit, unsigned char pathRef,
                      SCPkcs15AuthObject** out) -> long {
      // The path follows pathRef and not the object's own reference. PUKs are created with the
      // reference of their PIN here, so both end up with the same path: the root for a global PIN,
      // none for a local one.
      const bool global = (pathRef & 0x80) == 0;
      SCPkcs15AuthObject* pin = nullptr;
      const long rr = app->CreatePinObject(s.label.c_str(), ref, authId, protectedBy, static_cast<int>(s.minLen),
                                           flags, &pin, global ? kMf : nullptr, global ? 1 : 0, nullptr);
      // The maximum length is stored just where it differs from the limit passed in for this kind
      // of object.
      if (rr >= 0 && pin && s.maxLen != limit) {
        pin->typeAttributes.maxLength = static_cast<unsigned long long>(s.maxLen);
        pin->typeAttributes.wasMaxLength = true;
      }
      if (out) *out = pin;
      return rr;
    };
    const bool withUserPuk = !userPuk.value.empty() && security.userPukRef != SC_REF_NONE;
    const bool withSoPuk = !soPuk.value.empty() && security.soPukRef != SC_REF_NONE;
    // The PUK comes first as protector, then the SO PIN, and 0 stands for neither.
    const unsigned char userProtector = !userPuk.value.empty() ? kAuthIdUserPuk : haveSo ? kAuthIdSoPin : 0;
    // Each later object is created only if the previous result was not negative, so the first
    // failure is the one reported.
    r = create(userPin, security.userPinRef, kAuthIdUserPin, userProtector, userFlags, ci.capabilities[1],
               security.userPinRef, nullptr);
    if (r >= 0 && haveSo && security.soPinRef != SC_REF_NONE)
      r = create(so, security.soPinRef, kAuthIdSoPin, !soPuk.value.empty() ? kAuthIdSoPuk : 0, soFlags,
                 ci.capabilities[1], security.soPinRef, &soObject);
    if (r >= 0 && withUserPuk)
      r = create(userPuk, security.userPukRef, kAuthIdUserPuk, 0, 0x2700, pukLim.max, security.userPinRef, nullptr);
    if (r >= 0 && withSoPuk)
      r = create(soPuk, security.soPukRef, kAuthIdSoPuk, 0, 0x2700, pukLim.max, security.soPinRef, nullptr);
    if (r < 0) return MapToPkcs11Error(r, false);
  }
  fillRecord(userParams, userPin, &userPuk, userFlags, userChange);
  fillRecord(soParams, so, &soPuk, soFlags, soChange);

  // ---- results, also in a dry run ----
  CfgSection* token = tokenSectionFor(list, tokenIndex, label);
  SetOptionStringValue(token, "__SET_TokenLabel", label.c_str());
  SetOptionStringValue(token, "__SET_UserPin", userPin.value.c_str());
  SetOptionStringValue(token, "__SET_UserPinLabel", userPin.label.c_str());
  SetOptionLongValue(token, "__SET_UserPinMinLen", static_cast<long>(userPin.minLen));
  SetOptionLongValue(token, "__SET_UserPinMaxLen", static_cast<long>(userPin.maxLen));
  SetOptionLongValue(token, "__SET_UserPinMaxTries", userPin.tries);
  SetOptionStringValue(token, "__SET_UserPuk", userPuk.value.c_str());
  SetOptionStringValue(token, "__SET_UserPukLabel", userPuk.label.c_str());
  SetOptionLongValue(token, "__SET_UserPukMinLen", static_cast<long>(userPuk.minLen));
  SetOptionLongValue(token, "__SET_UserPukMaxLen", static_cast<long>(userPuk.maxLen));
  SetOptionLongValue(token, "__SET_UserPukMaxTries", userPuk.tries);
  SetOptionLongValue(token, "__SET_UserPukUseCount", userPuk.useCount);
  SetOptionBoolValue(token, "__SET_UserPinIsLocal", userLocal);
  SetOptionStringValue(token, "__SET_SoPin", so.value.c_str());
  SetOptionStringValue(token, "__SET_SoPinLabel", so.label.c_str());
  SetOptionLongValue(token, "__SET_SoPinMinLen", static_cast<long>(so.minLen));
  SetOptionLongValue(token, "__SET_SoPinMaxLen", static_cast<long>(so.maxLen));
  SetOptionLongValue(token, "__SET_SoPinMaxTries", so.tries);
  SetOptionStringValue(token, "__SET_SoPukLabel", soPuk.label.c_str());
  SetOptionLongValue(token, "__SET_SoPukMinLen", static_cast<long>(soPuk.minLen));
  SetOptionLongValue(token, "__SET_SoPukMaxLen", static_cast<long>(soPuk.maxLen));
  SetOptionLongValue(token, "__SET_SoPukMaxTries", soPuk.tries);
  SetOptionLongValue(token, "__SET_SoPukUseCount", soPuk.useCount);
  SetOptionStringValue(token, "__SET_SoPuk", soPuk.value.c_str());
  SetOptionBoolValue(token, "__SET_SoPinIsLocal", soLocal);
  if (global) {
    if (haveCallerSo) SetOptionStringValue(global, "__SET_SoPin", callerSo.c_str());
    // Both marks start as false; the one for the user PIN turns true at the very end, after the
    // block has succeeded.
    SetOptionBoolValue(global, "__SET_GlobalUserPinBlocked", false);
    SetOptionBoolValue(global, "__SET_GlobalOTPPinBlocked", false);
  }
  if (dryRun) return CKR_OK;

  // ---- the SO PIN on the card ----
  if (type != kCardTypeIasEcc && soState != 0) {
    const Secret& value = so.value.empty() ? callerSo : so.value;
    if (soState == SC_E_PIN_NOT_INITIALIZED) {
      // A new SO PIN is set from the root directory and verified straight away, because setting it
      // does not by itself count as presenting it here.
      r = card->ChangeDirToRoot(nullptr);
      if (r >= 0) r = card->InitializePin(security.soPinRef, soParams, value.c_str(), value.length(), &security);
      if (r >= 0) r = card->VerifyPin(security.soPinRef, value.c_str(), value.length());
    } else if (soObject) {
      r = app->VerifyPin(soObject, so.value.c_str(), true, nullptr);
    } else if (haveCallerSo && security.soPinRef != SC_REF_NONE) {
      r = card->ChangeDirToRoot(nullptr);
      if (r >= 0) r = card->VerifyPin(security.soPinRef, callerSo.c_str(), callerSo.length());
    } else {
      // With no SO PIN to present this is not an error; r is reset so that an older result is not
      // taken for one.
      r = 0;
    }
    if (r < 0) return MapToPkcs11Error(r, false);
  }

  r = p15->WritePkcs15Profile(app, userPin.value.c_str(), &userParams, haveSo ? so.value.c_str() : nullptr,
                              &soParams);
  if (r < 0) return MapToPkcs11Error(r, false);

  // With two or more tokens the PINs are local, so the global PIN 1 is blocked unless the template
  // says otherwise. A failed block does not fail the token: the mark stays false and the result is
  // still CKR_OK.
  const bool blockDefault = tokenCount >= 2;
  if (cosmo && GetOptionBoolValue(global, "BlockGlobalUserPin", blockDefault)) {
    if (card->ChangeDirToRoot(nullptr) >= 0 && card->BlockPin(1) >= 0 && global)
      SetOptionBoolValue(global, "__SET_GlobalUserPinBlocked", true);
  }
  return CKR_OK;
}
