// The card token's vendor operations on the card as a whole: the token data
// items (activation, personalisation agent, secure messaging), the
// qualified-part characteristics and the end of a card's use.
#include <cstring>
#include <memory>

#include "StrUtils.h"
#include "libpkcs15/scpkcs15app.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "libsmartcard/sc_smctx.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

constexpr int kCardTypeIasEcc = 7;
constexpr long kStateNotActivated = 2;
// Longer PIN texts are refused before anything is copied.
constexpr CK_ULONG kMaxPinLength = 0xFFFF;

CK_RV putBool(CK_BYTE* data, CK_ULONG* len, bool value)
{
  const CK_BBOOL b = value ? CK_TRUE : CK_FALSE;
  return CPkcs11Token::SetPkcs11AttributeValue(data, len, &b, sizeof b) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}

CK_RV putUlong(CK_BYTE* data, CK_ULONG* len, CK_ULONG value)
{
  return CPkcs11Token::SetPkcs11AttributeValue(data, len, &value, sizeof value) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}

// Life-cycle errors of the activation items.
CK_RV lifeCycleError(long r)
{
  return r == SC_E_UNIMPLEMENTED_FEATURE ? CKR_ATTRIBUTE_TYPE_INVALID : SCardManager::MapToPkcs11Error(r, true);
}

bool allNonZero(const SCDssParams& p)
{
  return !p.P.isEmpty() && !p.P.isZero() && !p.Q.isEmpty() && !p.Q.isZero() && !p.G.isEmpty() && !p.G.isZero();
}

}  // namespace

CK_RV CPkcs15Token::OpenVendorOperation(SCPkcs15App** app, SCReaderInfo** info) { return IsTokenPresent(app, info); }

CK_RV CPkcs15Token::GetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG* len)
{
  if (!len) return CKR_ARGUMENTS_BAD;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV open = OpenVendorOperation(&app, &info);
  if (open != CKR_OK && open != CKR_INTERNAL_CARD_NOT_INITIALIZED && open != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return open;
  SCardManager& mgr = SCardManager::GetInstance();
  switch (type) {
  case CKA_KARVEN_NOT_ACTIVATED: {
    int cardType = 0;
    const long state = mgr.GetCardLifeCycleState(info, &cardType);
    if (state < 0) return lifeCycleError(state);
    return putBool(data, len, state == kStateNotActivated && cardType == kCardTypeIasEcc);
  }
  case CKA_KARVEN_ACTIVATE_FOLLOWS_INITIALIZE: {
    int cardType = 0;
    const long state = mgr.GetCardLifeCycleState(info, &cardType);
    if (state < 0) return lifeCycleError(state);
    return putBool(data, len, false);
  }
  case CKA_KARVEN_SYSAUTH_KEY: {
    // The key goes straight to the caller's buffer when it fits; a smaller
    // or null buffer learns the length only, never "too small".
    unsigned char key[64];
    const long r = SCardManager::GetPersonalizationAgentAuthKey(info, key, sizeof key);
    if (r < 0) {
      ZeroizeMemory(key, sizeof key);
      if (r == SC_E_PKCS15_TEMPLATE_INCONSISTENT) return CKR_ATTRIBUTE_VALUE_INVALID;
      if (r == SC_E_PKCS15_NOT_LOGGED_IN) return CKR_ATTRIBUTE_SENSITIVE;
      if (r == SC_E_UNIMPLEMENTED_FEATURE) return CKR_ATTRIBUTE_TYPE_INVALID;
      return SCardManager::MapToPkcs11Error(r, true);
    }
    const CK_ULONG n = static_cast<CK_ULONG>(r);
    if (data && *len >= n && n) std::memcpy(data, key, n);
    ZeroizeMemory(key, sizeof key);
    *len = n;
    return CKR_OK;
  }
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA:
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE: {
    unsigned char buffer[64];
    int kind = 0;
    const long r = SCardManager::GetPersonalizationAgentKeyDiversificationData(info, buffer, sizeof buffer, &kind);
    if (r == SC_E_UNIMPLEMENTED_FEATURE) return CKR_ATTRIBUTE_TYPE_INVALID;
    if (r < 0) return SCardManager::MapToPkcs11Error(r, true);
    if (type == CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE) return putUlong(data, len, static_cast<CK_ULONG>(kind));
    const CK_ULONG n = static_cast<CK_ULONG>(r) < sizeof buffer ? static_cast<CK_ULONG>(r) : sizeof buffer;
    return SetPkcs11AttributeValue(data, len, buffer, n) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
  }
  case CKA_KARVEN_AGENT_AUTHENTICATED: {
    const long r = SCardManager::IsPersonalizationAgentAuthenticated(info);
    if (r == 0) return putBool(data, len, true);
    if (r == SC_E_PKCS15_NOT_LOGGED_IN) return putBool(data, len, false);
    if (r == SC_E_UNIMPLEMENTED_FEATURE) return CKR_ATTRIBUTE_TYPE_INVALID;
    return SCardManager::MapToPkcs11Error(r, true);
  }
  case CKA_KARVEN_NOVARI_TOKEN: {
    // A blank or not yet activated card counts as the maker's own.
    bool own = SCardManager::IsNovariApp(app);
    if (!own) {
      int cardType = 0;
      own = mgr.GetCardLifeCycleState(info, &cardType) == kStateNotActivated ||
            (info && info->GetFlag(READER_FLAG_CARD_NOT_INITIALIZED));
    }
    return putBool(data, len, own);
  }
  case CKA_KARVEN_SECURE_MESSAGING_AVAILABLE:
    return putBool(data, len, app && allNonZero(app->GetSecurityInfo().getSmDhParams()));
  case CKA_KARVEN_SECURE_MESSAGING_ENABLED: {
    SCCard* card = cardOf(info);
    const SCSmCtx* ctx = card ? card->GetSMContext() : nullptr;
    return putBool(data, len, ctx && ctx->GetMode() == SCSmCtx::mode_iso7816 && ctx->IsAutoSmEnabled());
  }
  default:
    return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}

CK_RV CPkcs15Token::SetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG len)
{
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV open = OpenVendorOperation(&app, &info);
  if (open != CKR_OK && open != CKR_INTERNAL_CARD_NOT_ACTIVATED) return open;
  SCardManager& mgr = SCardManager::GetInstance();
  switch (type) {
  case CKA_KARVEN_SYSAUTH_KEY: {
    const long r = mgr.AuthenticatePersonalizationAgent(info, m_appIndex, data, static_cast<unsigned>(len), true);
    if (r >= 0) return CKR_OK;
    if (r == SC_E_UNSUPPORTED_FEATURE) return CKR_KEY_FUNCTION_NOT_PERMITTED;
    if (r == SC_E_PIN_TOO_SHORT) return CKR_DATA_LEN_RANGE;
    // A key the card does not hold: on a GlobalPlatform channel the card's
    // cryptogram does not verify (SC_E_CRYPT_ERROR), as the agent's login
    // sees it too.
    if (r == SC_E_AUTH_FAILED || r == SC_E_VERIFY_FAILED || r == SC_E_CRYPT_ERROR) return CKR_ATTRIBUTE_VALUE_INVALID;
    return SCardManager::MapToPkcs11Error(r, true);
  }
  case CKA_KARVEN_NOT_ACTIVATED: {
    if (!data || len != 1) return CKR_ATTRIBUTE_VALUE_INVALID;
    int cardType = 0;
    const long state = mgr.GetCardLifeCycleState(info, &cardType);
    if (state >= 0 && !(state == kStateNotActivated && cardType == kCardTypeIasEcc)) return CKR_ATTRIBUTE_READ_ONLY;
    if (data[0] != CK_FALSE) return CKR_OK;
    const bool secure = !mgr.GetConfigFlag(SCardManager::CF_SKIP_CARDMANAGER_SECURING);
    const long r = mgr.ActivateCard(info, secure);
    if (r < 0) return SCardManager::MapToPkcs11Error(r, true);
    // The reset of the activation ended the agent's session and the card
    // view went with it: no login and no handle of its objects stays (a
    // logout would only reset the card once more).
    m_loggedInUser = ~0UL;
    CloseAllHandles(false);
    // The activation answers success whatever the card did: the card's own
    // state tells whether it moved on.
    int typeAfter = 0;
    if (mgr.GetCardLifeCycleState(info, &typeAfter) == kStateNotActivated) return CKR_FUNCTION_FAILED;
    return CKR_OK;
  }
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA:
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE:
  case CKA_KARVEN_AGENT_AUTHENTICATED:
  case CKA_KARVEN_NOVARI_TOKEN:
  case CKA_KARVEN_ACTIVATE_FOLLOWS_INITIALIZE:
  case CKA_KARVEN_SECURE_MESSAGING_AVAILABLE:
  case CKA_KARVEN_SECURE_MESSAGING_ENABLED:
    return CKR_ATTRIBUTE_READ_ONLY;
  default:
    return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}

CK_RV CPkcs15Token::GetAdditionalCharacteristics(CK_ULONG kind, CK_ULONG* flags)
{
  if (kind != 1 && kind != 2) return CKR_FUNCTION_NOT_SUPPORTED;
  if (!flags) return CKR_ARGUMENTS_BAD;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV open = OpenVendorOperation(&app, &info);
  if (open != CKR_OK) return open;
  return SCardManager::GetQualifiedPartCharacteristics(app, flags, kind == 2);
}

CK_RV CPkcs15Token::TerminateUsage(CK_UTF8CHAR* pin, CK_ULONG pinLen)
{
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  const CK_RV open = OpenVendorOperation(&app, &info);
  if (open != CKR_OK) return open;
  SCardManager& mgr = SCardManager::GetInstance();
  if (!pin) return mgr.TerminateCardUsage(info, m_appIndex, nullptr);
  if (pinLen > kMaxPinLength) return CKR_PIN_LEN_RANGE;
  // A zero-terminated copy, on the stack for short PINs, wiped after use.
  char small[33];
  std::unique_ptr<char[]> large;
  char* copy = small;
  if (pinLen > 32) {
    large.reset(new (std::nothrow) char[pinLen + 1]);
    if (!large) return CKR_HOST_MEMORY;
    copy = large.get();
  }
  if (pinLen) std::memcpy(copy, pin, pinLen);
  copy[pinLen] = '\0';
  const CK_RV rv = mgr.TerminateCardUsage(info, m_appIndex, copy);
  ZeroizeMemory(copy, pinLen + 1);
  return rv;
}

CK_RV CPkcs15Token::Activate(CK_ULONG, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
