// The IAS-ECC driver: card personalisation (applet, MF and its security
// objects), PIN and PUK objects with their access rules, and the security
// objects of profile and user directories.
#include <cstring>
#include <vector>

#include "sc_card_ias.h"

namespace {

constexpr int kFlagNoValue = 0x20;
constexpr int kFlagMax64 = 0x08;
constexpr int kFlagNoFirstRef = 0x01;
constexpr int kFlagNoPuk = 0x02;
constexpr int kFlagMustNotExist = 0x10000;
constexpr int kFlagMustExist = 0x20000;
constexpr int kFlagNormaliseOnly = 0x8000000;

// The marked form of a reference: bit 10 added to a local-less reference.
unsigned char marked(unsigned char ref)
{
  return (ref != 0 && (ref & 0x70) == 0) ? static_cast<unsigned char>(ref | 0x10) : ref;
}

// The rule bytes for the interfaces the profile allows: 8C, 9C, both or none.
std::vector<unsigned char> forInterfaces(const std::vector<unsigned char>& rule, const SCSecurityObjectInfo* profile)
{
  std::vector<unsigned char> out;
  std::vector<unsigned char> twin = rule;
  twin[0] = 0x9C;
  const bool contact = profile == nullptr || profile->isContactInterfaceAllowed();
  const bool contactless = profile != nullptr && profile->isContactlessInterfaceAllowed();
  if (contact)
    out.insert(out.end(), rule.begin(), rule.end());
  if (contactless)
    out.insert(out.end(), twin.begin(), twin.end());
  return out;
}

int textLength(const char* s, int length)
{
  if (s == nullptr)
    return 0;
  return length < 0 ? static_cast<int>(std::strlen(s)) : length;
}

}  // namespace

long SCCard_IAS::InitializePin(unsigned char ref, PinInitParams& params, const char* pin, int pinLength,
                               const SCSecurityObjectInfo* profile)
{
  return InitializePinSdo(ref, params, pin, pinLength, profile);
}

long SCCard_IAS::CheckExistence(unsigned char ref, int flags)
{
  const bool mustExist = (flags & kFlagMustExist) != 0, mustNotExist = (flags & kFlagMustNotExist) != 0;
  if (mustExist == mustNotExist)
    return SC_OK;
  long q = VerifyPin(ref, nullptr, 0);
  if (q == SC_E_PIN_NOT_INITIALIZED || q == SC_E_NO_REFERENCED_DATA || q == SC_CardStatus(0x6A88)) {
    return mustExist ? SC_E_PIN_NOT_INITIALIZED : SC_OK;
  }
  if (q >= 0 || q == SC_E_PIN_BLOCKED) {
    if (mustNotExist)
      return SC_E_PIN_ALREADY_INITIALIZED;
    return q == SC_OK ? SC_OK : q;
  }
  return q;
}

long SCCard_IAS::InitializePinSdo(unsigned char ref, PinInitParams& params, const char* pin, int pinLength,
                                  const SCSecurityObjectInfo* profile)
{
  SCCardInfo_t info;
  GetCardInfo(&info);
  const int cardMin = info.capabilities[0] != 0 ? info.capabilities[0] : 4;
  const int cardMax = info.capabilities[1] != 0 ? info.capabilities[1] : 127;

  auto lengths = [&](int& minLen, int& maxLen, int flags) -> long {
    if (minLen == -1)
      minLen = cardMin;
    else if (minLen < 1)
      minLen = 1;
    else if (minLen > cardMax)
      return SC_E_BAD_PARAMS;
    if (maxLen == -2 || maxLen > cardMax)
      maxLen = cardMax;
    else if (maxLen == -1)
      maxLen = (flags & kFlagMax64) != 0 ? 64 : cardMax;
    return SC_OK;
  };

  // ---- PIN half ----
  int pinMin = params.pinMinLength, pinMax = params.pinMaxLength, pinFlags = params.pinFlags;
  long r = lengths(pinMin, pinMax, pinFlags);
  if (r < 0)
    return r;
  int pinTries = params.pinTryLimit;
  if (pinTries == -1)
    pinTries = 3;
  else if (pinTries == -2 || pinTries > 255)
    pinTries = 255;
  int usage = params.pinUsageLimit;
  if (usage == -2 || usage > 254)
    usage = 254;
  else if (usage < 0)
    usage = 0;
  int pl = textLength(pin, pinLength);
  if (pin == nullptr || pl == 0 || (pinFlags & kFlagNoValue) != 0 || pinTries == 0) {
    pinFlags |= kFlagNoValue;
    pinTries = 0;
    pin = nullptr;
    pl = 0;
  } else if (pl < pinMin) {
    return SC_E_PIN_TOO_SHORT;
  }
  if (pl > pinMax)
    pl = pinMax;
  int pukRef = params.pukReference;
  if (pukRef == -1 || pukRef == -2 || pukRef == 0xFF || (pinFlags & kFlagNoPuk) != 0)
    pukRef = 0xFF;

  // ---- PUK half ----
  int pukMin = params.pukMinLength, pukMax = params.pukMaxLength, pukFlags = params.pukFlags;
  r = lengths(pukMin, pukMax, pukFlags);
  if (r < 0)
    return r;
  int pukTries = params.pukTryLimit;
  if (pukTries == -1)
    pukTries = 3;
  else if (pukTries == -2 || pukTries > 255)
    pukTries = 255;
  int pukUsage = params.pinUsageLimit;
  if (pukUsage == -2 || pukUsage > 255)
    pukUsage = 255;
  else if (pukUsage < 0)
    pukUsage = 0;
  const char* puk = params.pukValue;
  int kl = textLength(puk, params.pukValueLength);
  if (puk == nullptr || kl == 0 || (pukFlags & kFlagNoValue) != 0 || pukTries == 0) {
    pukFlags |= kFlagNoValue;
    pukTries = 0;
    puk = nullptr;
    kl = 0;
  } else if (kl < pukMin) {
    return SC_E_PUK_TOO_SHORT;
  }
  if (kl > pukMax)
    kl = pukMax;

  // ---- access rules ----
  const bool firstAbsent = (pinFlags & kFlagNoFirstRef) != 0 || params.changeReference == 0xFF;
  const int first = params.changeReference < 0 ? ref : params.changeReference;
  const unsigned char a = firstAbsent ? 0xFF : marked(static_cast<unsigned char>(first));
  if (firstAbsent)
    pinFlags |= kFlagNoFirstRef;
  const bool secondPresent = params.unblockReference >= 0 && params.unblockReference != 0xFF;
  if (!secondPresent)
    pinFlags |= kFlagNoPuk;
  const unsigned char b = secondPresent ? marked(static_cast<unsigned char>(params.unblockReference)) : 0xFF;
  const bool thirdPresent = params.adminReference >= 0 && params.adminReference != 0xFF;
  const unsigned char c = thirdPresent ? marked(static_cast<unsigned char>(params.adminReference)) : 0xFF;
  const unsigned char d = secondPresent ? b : a;
  const std::vector<unsigned char> pinRule =
      forInterfaces({0x8C, 0x08, 0xF3, a, 0x00, b, c, 0x00, 0xC0, d}, profile);
  const unsigned char p = (pukRef == 0xFF || (pukFlags & kFlagNoFirstRef) != 0)
                              ? 0xFF
                              : marked(static_cast<unsigned char>(pukRef));
  const std::vector<unsigned char> pukRule = forInterfaces({0x8C, 0x06, 0xF3, p, 0x00, 0xFF, c, 0x00}, profile);

  auto store = [&]() {
    params.pinMinLength = pinMin;
    params.pinMaxLength = pinMax;
    params.pinTryLimit = pinTries;
    params.pinUsageLimit = usage;
    params.pinFlags = pinFlags;
    params.pukReference = pukRef;
  };
  if ((pinFlags & kFlagNormaliseOnly) != 0) {
    store();
    return SC_OK;
  }
  SCTransactionGuard guard(*this, true);
  r = CheckExistence(ref, pinFlags);
  if (r != SC_OK)
    return r;
  auto write = [&](unsigned char which, int tries, int maxLen, int minLen, const std::vector<unsigned char>& rule,
                   const char* value, int valueLength, const char* label, int labelLength, int uses) -> long {
    long w = PutDataSdoPin(which, tries, tries, maxLen, minLen, rule.empty() ? nullptr : rule.data(),
                           static_cast<unsigned char>(rule.size()), value, valueLength, label, labelLength, uses,
                           uses);
    if (w == SC_E_ALREADY_EXISTS || w == SC_CardStatus(0x6A89)) {
      w = DeletePin(which);
      if (w >= 0)
        w = PutDataSdoPin(which, tries, tries, maxLen, minLen, rule.empty() ? nullptr : rule.data(),
                          static_cast<unsigned char>(rule.size()), value, valueLength, label, labelLength, uses,
                          uses);
    }
    return w;
  };
  r = write(ref, pinTries, pinMax, pinMin, pinRule, pin, pl, params.pinLabel, params.pinLabelLength, usage);
  if (r < 0)
    return r;
  store();
  if (puk != nullptr && pukRef != 0xFF && (pukFlags & kFlagNormaliseOnly) == 0) {
    r = CheckExistence(static_cast<unsigned char>(pukRef), pukFlags);
    if (r != SC_OK)
      return r;
    r = write(static_cast<unsigned char>(pukRef), pukTries, pukMax, pukMin, pukRule, puk, kl, params.pukLabel,
              params.pukLabelLength, pukUsage);
    if (r < 0)
      return r;
  }
  params.pukMinLength = pukMin;
  params.pukMaxLength = pukMax;
  params.pukTryLimit = pukTries;
  params.pukUsageLimit = pukUsage;
  params.pukFlags = pukFlags;
  return SC_OK;
}

long SCCard_IAS::WriteEnvironments(const SCSecurityObjectInfo& profile, int refType, unsigned char* pinList,
                                   unsigned char* keyList)
{
  for (__ListPosition* pos = profile.objects.GetHeadPosition(); pos != nullptr;) {
    const SCFileHeader_IAS* se = dynamic_cast<const SCFileHeader_IAS*>(profile.objects.GetNext(pos));
    if (se == nullptr)
      continue;
    if (se->GetHeaderObjectTag() < 0xBFFB00 || se->GetHeaderObjectTag() > 0xBFFB7F)
      continue;
    SetSecurityPolicyPinListForSe(pinList, *se, static_cast<RefType>(refType));
    SetSecurityPolicyKeyListForSe(keyList, *se, static_cast<RefType>(refType));
    long r = PutDataSdo(*se, 0);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_IAS::WriteDhAndPolicies(const SCSecurityObjectInfo& profile, unsigned char dhRef, bool writeDh,
                                    const unsigned char* pinList, const unsigned char* keyList)
{
  const SCHashAlgo hash = profile.getSmDhHashAlgo();
  if (writeDh) {
    const SCDssParams& dh = profile.getSmDhParams();
    if (!dh.P.isEmpty() && !dh.P.isZero() && !dh.Q.isEmpty() && !dh.Q.isZero()) {
      const unsigned char hb = hash == 1 ? 0x1B : (static_cast<int>(hash) == 3 ? 0x9B : 0xFF);
      long r = PutDataDhParameters(dhRef, dh.G.getStoredNumber(), dh.G.getStoredLength(), dh.P.getStoredNumber(),
                                   dh.P.getStoredLength(), dh.Q.getStoredNumber(), dh.Q.getStoredLength(), hb, 0xFF,
                                   0x00, nullptr, 0, nullptr, 0);
      if (r < 0)
        return r;
    }
  }
  long r = PutDataSecurityPolicy(SP_PIN_LIST, pinList, 56);
  if (r >= 0)
    r = PutDataSecurityPolicy(SP_KEY_LIST, keyList, 56);
  return r;
}

long SCCard_IAS::CreateMfObjects(const SCSecurityObjectInfo& profile, const char* userPin, int userPinLength,
                                 PinInitParams* userParams, const char* soPin, int soPinLength,
                                 PinInitParams* soParams)
{
  const unsigned char dhRef = profile.getSmDhParamsRef();
  const int h = static_cast<int>(profile.getSmDhHashAlgo());
  if ((dhRef & 0x80) == 0 && h != -1 && h != 0 && h != 1 && h != 3)
    return SC_E_UNSUPPORTED_HASH_ALGO;
  SCTransactionGuard guard(*this, true);
  unsigned char pinList[56] = {}, keyList[56] = {};
  long e = WriteEnvironments(profile, 2, pinList, keyList);
  if (e < 0)
    return e;
  if (soParams != nullptr && profile.getSoPinRef() != 0xFF) {
    long r = InitializePinSdo(profile.getSoPinRef(), *soParams, soPin, soPinLength, &profile);
    if (r < 0)
      return r;
  }
  if (userParams != nullptr && profile.getUserPinRef() != 0xFF) {
    long r = InitializePinSdo(profile.getUserPinRef(), *userParams, userPin, userPinLength, &profile);
    if (r < 0)
      return r;
  }
  return WriteDhAndPolicies(profile, dhRef, (dhRef & 0x80) == 0, pinList, keyList);
}

long SCCard_IAS::CreateProfileDfBSObjects(const SCSecurityObjectInfo& profile, const char* pin, int pinLength,
                                          PinInitParams* params)
{
  const unsigned char dhRef = profile.getSmDhParamsRef();
  const int h = static_cast<int>(profile.getSmDhHashAlgo());
  if ((dhRef & 0x80) != 0 && dhRef != 0xFF && h != -1 && h != 0 && h != 1 && h != 3)
    return SC_E_UNSUPPORTED_HASH_ALGO;
  SCTransactionGuard guard(*this, true);
  unsigned char pinList[56] = {}, keyList[56] = {};
  long e = WriteEnvironments(profile, 0, pinList, keyList);
  if (e < 0)
    return e;
  if (params != nullptr && profile.getUserPinRef() != 0xFF && (profile.getSoPinRef() & 0x80) != 0) {
    long r = InitializePinSdo(profile.getUserPinRef(), *params, pin, pinLength, &profile);
    if (r < 0)
      return r;
  }
  return WriteDhAndPolicies(profile, dhRef, dhRef != 0xFF, pinList, keyList);
}

long SCCard_IAS::CreateUserDfBSObjects(const SCSecurityObjectInfo& profile, const char* pin, int pinLength,
                                       PinInitParams* params)
{
  const unsigned char otp = profile.getOtpPinRef();
  if ((otp & 0x80) == 0 || otp == 0xFF || pin == nullptr)
    return SC_OK;
  PinInitParams defaults;
  return InitializePin(otp, params != nullptr ? *params : defaults, pin, pinLength, &profile);
}

long SCCard_IAS::InitializeCard(unsigned long long objectId, const SCSecurityObjectInfo& profile,
                                SCFileLifeStatus status, const char* mfAid, int mfAidLength, const unsigned char*,
                                unsigned int, const char* soPin, PinInitParams* soParams, const char* userPin,
                                PinInitParams* userParams, const unsigned char*, unsigned int)
{
  if (profile.objects.GetCount() == 0)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  long r = InstallIasApplet(true);
  if (r < 0)
    return r;
  SetCardLifeCycleState(STATE_SELECTABLE_NO_MF, 0);
  r = SelectIASApplet(nullptr);
  if (r < 0)
    return r;
  if (smContext != nullptr) {
    r = ReSetupSM(static_cast<SCSmCtx::SecLevel>(-2), static_cast<SCSmCtx::SMMode>(0),
                  static_cast<SCSmCtx::SMModeImpl>(-1), nullptr, 0);
    if (r < 0)
      return r;
    if (smContext != nullptr) {
      smContext->SetActive(false);
      SetAutoAuthenticatePersonalizationAgent(true);
      SetPersonalizationAgentAutoAuthenticationNeeded(false);
    }
  }
  r = CreateMf(objectId, profile, reinterpret_cast<const unsigned char*>(mfAid), mfAidLength, nullptr);
  if (r < 0)
    return r;
  SetCardLifeCycleState(STATE_SELECTABLE, 0);
  r = CreateMfObjects(profile, userPin, -1, userParams, soPin, -1, soParams);
  if (r < 0)
    return r;
  if (static_cast<int>(status) == 0 || static_cast<int>(status) == 3) {
    r = Activate();
    if (r < 0)
      return r;
    SetCardLifeCycleState(STATE_PERSONALIZED, 0);
  }
  return SC_OK;
}
