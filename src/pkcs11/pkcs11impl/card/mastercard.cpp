// The card as a physical object: the maker's master card and cards known by
// the name of their master file, the card's life cycle and activation, the
// personalisation agent of IAS-ECC cards, and the small name and path helpers
// of the token layer.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15path.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_card_globalplatform.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_crypto.h"
#include "libsmartcard/sc_fileheader.h"
#include "libsmartcard/sc_smctx.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

const unsigned char SCardManager::karvenMasterMFDirName[13] = {'K', 'A', 'R', 'V', 'E', 'N', ' ',
                                                               'M', 'A', 'S', 'T', 'E', 'R'};
const unsigned SCardManager::karvenMasterMFDirNameLength = sizeof karvenMasterMFDirName;
const unsigned char SCardManager::karvenMFDirName[6] = {'K', 'A', 'R', 'V', 'E', 'N'};
const unsigned SCardManager::karvenMFDirNameLength = sizeof karvenMFDirName;
const char* const SCardManager::karvenName = "KARVEN";
const char* const labelNovariTrelkString = "NOVARI TRELK Sp. z o.o.";

namespace {

// Profile identifiers of the maker's applications lie under this arc.
const char kNovariProfileArc[] = "1.3.6.1.4.1.32473.9.2.7";

// True when encoded OID octets name an identifier below kNovariProfileArc:
// the arc's own octets, then at least one well-formed subidentifier (none
// starting with 0x80, none longer than the text conversion takes, the last
// complete). Compared as octets: the check runs on every presence check of a
// card token, and the text conversion is arbitrary-precision arithmetic.
bool belowNovariProfileArc(const unsigned char* p, std::size_t n)
{
  static const std::vector<unsigned char> arc = ASNobjectId::convertOidTextToBin(kNovariProfileArc);
  constexpr std::size_t kMaxSubidOctets = 1200;
  if (p == nullptr || arc.empty() || n <= arc.size() || std::memcmp(p, arc.data(), arc.size()) != 0) return false;
  if ((p[n - 1] & 0x80) != 0) return false;
  std::size_t start = arc.size();
  for (std::size_t i = arc.size(); i < n; ++i) {
    if (i == start && p[i] == 0x80) return false;
    if ((p[i] & 0x80) == 0) {
      if (i + 1 - start > kMaxSubidOctets) return false;
      start = i + 1;
    }
  }
  return true;
}

bool hasDirName(const SCFileHeader* header, const unsigned char* name, unsigned length)
{
  if (!header || SCReaderInfo::IsMfHeaderAbsent(header)) return false;
  unsigned short n = 0;
  const unsigned char* aid = header->GetAid(&n);
  return aid && n == length && std::memcmp(aid, name, length) == 0;
}

bool isGlobalPlatformMode(const SCSmCtx* ctx)
{
  return ctx && ctx->GetMode() >= SCSmCtx::mode_gp_scp01 && ctx->GetMode() <= SCSmCtx::mode_gp_scp03;
}

void setAutoAgent(SCCard* card, bool on)
{
  if (SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(card)) ias->SetAutoAuthenticatePersonalizationAgent(on);
}

}  // namespace

// ---- master file and master card ----

long SCardManager::ReadMasterFileHeader(SCReaderInfo* info, bool force)
{
  if (!info || !info->GetReader()) return SC_E_BAD_USAGE;
  if (!force && (info->GetMfHeader() || info->IsMfHeaderAbsent())) return 0;
  if (!info->GetReader()->IsConnected()) return SC_E_CARD_NOT_CONNECTED;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_CARD_UNSUPPORTED;
  SCFileHeader* header = nullptr;
  const long r = card->ChangeDirToRoot(&header);
  if (header)
    info->SetMfHeader(header);
  else
    info->SetMfHeaderAbsent();
  return r;
}

long SCardManager::IsMasterCardFileHeader(const SCFileHeader* header)
{
  return hasDirName(header, karvenMasterMFDirName, karvenMasterMFDirNameLength) ? 0 : SC_E_CARD_UNSUPPORTED;
}

long SCardManager::IsKarvenFileHeader(const SCFileHeader* header)
{
  return hasDirName(header, karvenMFDirName, karvenMFDirNameLength) ? 0 : SC_E_CARD_UNSUPPORTED;
}

long SCardManager::IsMasterCardPresent(SCReaderInfo* info)
{
  const long r = RefreshReaderInfo(info, -1, false);
  if (r < 0 && r != SC_E_CARD_UNSUPPORTED) return r;
  if (!info->GetReader()) return SC_E_BAD_USAGE;
  if (!info->GetMfHeader() && !info->IsMfHeaderAbsent()) {
    const long h = ReadMasterFileHeader(info, false);
    if (h < 0) return h;
  }
  return IsMasterCardFileHeader(info->GetMfHeader());
}

int SCardManager::FindSoPinReference(SCReaderInfo* info, bool refresh)
{
  if (!info) return -1;
  if (refresh) RefreshReaderInfo(info, -1, false);
  if (info->GetReader() && !info->GetMfHeader() && !info->IsMfHeaderAbsent()) ReadMasterFileHeader(info, false);
  SCCard* card = cardOf(info);
  if (!card) return -1;
  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  card->GetCardInfo(&ci);
  switch (ci.cardType) {
    case 3: return 4;
    case 1: {
      const SCFileHeader* h = info->GetMfHeader();
      return (h && !info->IsMfHeaderAbsent()) ? FindSoPinReferenceInMFHeader(h) : -1;
    }
    default: {
      SCSecurityObjectInfo sec;
      if (!SCPkcs15App::BuildDefaultSecurityInfo(static_cast<int>(ci.cardType), sec, 0)) return -1;
      return sec.getSoPinRef() == SC_REF_NONE ? -1 : sec.getSoPinRef();
    }
  }
}

int SCardManager::FindSoPinReferenceInMFHeader(const SCFileHeader* header)
{
  if (!header || SCReaderInfo::IsMfHeaderAbsent(header)) return -1;
  for (unsigned char ref = 1; ref <= 7; ++ref) {
    if (!header->IsPinReferencePresent(ref)) continue;
    const std::uint16_t byPin = static_cast<std::uint16_t>(0xC000u | ref);
    bool both = true;
    for (std::uint32_t kind : {static_cast<std::uint32_t>(SC_AK_CREATE_DF), static_cast<std::uint32_t>(SC_AK_CREATE_EF)}) {
      SCAccessInfo access;
      access.operation = kind;
      if (header->AnalyseAccessConditions(access, nullptr) < 0 ||
          !(access.IsConditionPresent(byPin) || access.IsConditionPresent(0)))
        both = false;
    }
    if (both) return ref;
  }
  return -1;
}

// ---- life cycle ----

long SCardManager::GetCardLifeCycleState(SCReaderInfo* info, int* cardType)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_NO_SMARTCARD;
  if (cardType) *cardType = static_cast<int>(card->GetCardType(nullptr));
  return card->GetCardLifeStatus();
}

long SCardManager::ActivateCard(SCReaderInfo* info, bool secureCardManager, long* cardResult)
{
  static const char* const fn = "SCardManager::ActivateCard";
  if (cardResult) *cardResult = 0;
  // The card may be reset and its secure channel dropped: the next refresh
  // checks it again.
  ForgetCallRefresh();
  if (!info) return SC_E_READER_NOT_FOUND;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_NO_SMARTCARD;
  SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(card);
  long r = 0;
  if (!ias) {
    r = card->Activate();
  } else {
    // The IAS applet must be the selected one, with the session the context holds.
    if (!ias->IsSelectedRecognizedApplet()) {
      r = ias->SelectIASApplet(nullptr);
      if (r >= 0) r = ias->ReSetupSM(SCSmCtx::level_none, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0);
    }
    if (r >= 0) r = ias->Activate();
    if (r >= 0 && !secureCardManager) {
      ias->ResetCard();
      ias->DestroySMContext();
    } else if (r >= 0) {
      if (ias->IsCardManagerSecured()) {
        r = ias->UpdateCardManagerLifeCycleStateFlags();
      } else {
        r = ias->SelectCardManagerApplet(nullptr);
        if (r >= 0) {
          r = ias->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0);
          if (r == SC_E_ACCESS_DENIED || (r < 0 && (static_cast<unsigned long long>(r) & 0xFFFFu) == 0x6985u)) {
            r = ias->ReSetupSM(SCSmCtx::level_none, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0);
            if (r >= 0) r = ias->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0);
          }
        }
        const long f = ias->UpdateCardManagerLifeCycleStateFlags();
        if (r >= 0) r = f;
      }
      if (r >= 0) {
        ias->ResetCard();
        ias->DestroySMContext();
        r = ias->SelectIASApplet(nullptr);
      }
    }
    if (r < 0 && secureCardManager) ias->UpdateCardManagerLifeCycleStateFlags();
    ias->UpdateCardLifeCycleState();
  }
  // The card was reset through this connection, which the reader service
  // does not report as a change: the card view read before (for the agent,
  // on the card in transport state) is dropped, so that the next refresh
  // reads the card as a new connection would.
  info->DiscardCardStateInfo(false);
  if (r < 0) LogEntry(r, "%s(%s): Unable to change card life cycle", fn, info->GetName() ? info->GetName() : "");
  if (cardResult) *cardResult = r;
  return 0;
}

// ---- personalisation agent ----

long SCardManager::AuthenticatePersonalizationAgent(SCReaderInfo* info, int appIndex, const unsigned char* key,
                                                    unsigned length, bool refresh)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  if (refresh) {
    // A card that is not activated yet is the one the agent opens: that
    // answer of the refresh does not stop the authentication.
    const long r = RefreshReaderInfo(info, appIndex, false);
    if (r != 0 && r != SC_E_PKCS15_CARD_NOT_ACTIVATED) return r;
  }
  // A new secure channel: the next refresh checks the card again.
  ForgetCallRefresh();
  SCCard_GlobalPlatform* gp = dynamic_cast<SCCard_GlobalPlatform*>(cardOf(info));
  if (!gp) return SC_E_UNSUPPORTED_FEATURE;
  if (!key || (length != 16 && length != 48)) return SC_E_PIN_TOO_SHORT;
  const unsigned char* mac = length == 16 ? key : key + 16;
  const unsigned char* enc = key;
  const unsigned char* dek = length == 16 ? key : key + 32;
  SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(gp);
  const bool secured = ias && ias->IsCardManagerSecured();
  long r = gp->SetupGPSM(0, 0, nullptr, 0, mac, enc, dek, secured ? SCSmCtx::level_default : SCSmCtx::level_none,
                         SCSmCtx::mode_default, SCSmCtx::impl_default, 0);
  if (r >= 0 && !secured) {
    setAutoAgent(gp, true);
    return 0;
  }
  if (r < 0) {
    r = gp->SetupGPSM(0, 0, nullptr, 0, mac, enc, dek, SCSmCtx::level_default, SCSmCtx::mode_default,
                      SCSmCtx::impl_default, 0);
    if (ias) ias->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0);
  }
  if (SCSmCtx* ctx = gp->GetSMContext()) ctx->SetActive(false);
  setAutoAgent(gp, true);
  return r;
}

long SCardManager::IsPersonalizationAgentAuthenticated(SCReaderInfo* info)
{
  SCCard* card = cardOf(info);
  const SCSmCtx* ctx = card ? card->GetSMContext() : nullptr;
  if (!isGlobalPlatformMode(ctx) || !ctx->GetStaticMacOrBaseKey()) return SC_E_PKCS15_NOT_LOGGED_IN;
  const bool enc = ctx->GetStaticEncKey() != nullptr;
  const bool dek = ctx->GetStaticDekKey() != nullptr;
  return enc == dek ? 0 : SC_E_PKCS15_TEMPLATE_INCONSISTENT;
}

long SCardManager::GetPersonalizationAgentAuthKey(SCReaderInfo* info, unsigned char* buffer, unsigned size)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_NO_SMARTCARD;
  const SCSmCtx* ctx = card->GetSMContext();
  if (!isGlobalPlatformMode(ctx)) return SC_E_PKCS15_NOT_LOGGED_IN;
  unsigned macLen = 0, encLen = 0, dekLen = 0;
  const unsigned char* mac = ctx->GetStaticMacOrBaseKey(&macLen);
  const unsigned char* enc = ctx->GetStaticEncKey(&encLen);
  const unsigned char* dek = ctx->GetStaticDekKey(&dekLen);
  if (!mac) return ctx->IsInitiated() ? 0 : SC_E_PKCS15_NOT_LOGGED_IN;
  if (enc || dek) {
    if (!enc || !dek || encLen != macLen || dekLen != macLen) return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
    if (buffer && size >= 3 * macLen) {
      std::memcpy(buffer, enc, encLen);
      std::memcpy(buffer + macLen, mac, macLen);
      std::memcpy(buffer + 2 * macLen, dek, dekLen);
    }
    return 3 * static_cast<long>(macLen);
  }
  if (buffer && size >= macLen) std::memcpy(buffer, mac, macLen);
  return macLen;
}

long SCardManager::ForgetPersonalizationAgentAuthentication(SCReaderInfo* info)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_NO_SMARTCARD;
  if (!isGlobalPlatformMode(card->GetSMContext())) return SC_E_PKCS15_NOT_LOGGED_IN;
  ForgetCallRefresh();
  setAutoAgent(card, false);
  card->DestroySMContext();
  return 0;
}

long SCardManager::EndPersonalizationAgentSession(SCReaderInfo* info)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  SCCard* card = cardOf(info);
  if (!card) return SC_E_NO_SMARTCARD;
  if (!isGlobalPlatformMode(card->GetSMContext())) return SC_E_PKCS15_NOT_LOGGED_IN;
  long r = SC_E_UNSUPPORTED_FEATURE;
  {
    SCTransactionGuard guard(*card, true);
    // INITIALIZE UPDATE with no EXTERNAL AUTHENTICATE after it: the security
    // domain drops the session it had for one that is never authenticated.
    // The PINs and the applet's secure messaging of the other programs on
    // the card stay as they are.
    SCCard_GlobalPlatform* gp = dynamic_cast<SCCard_GlobalPlatform*>(card);
    unsigned char host[8];
    if (gp && scGenRandom(host, sizeof host, nullptr, 0)) {
      unsigned char answer[64];
      r = gp->GPInitializeUpdate(0x00, 0x00, host, sizeof host, answer, sizeof answer);
    }
    // A card that will not take it forgets the agent only by a reset.
    if (r < 0 && r != SC_E_NO_SMARTCARD && r != SC_E_CARD_REMOVED) {
      GetInstance().LogEntry(r, "SCardManager::EndPersonalizationAgentSession(%s): resetting the card",
                             info->GetName() ? info->GetName() : "");
      r = card->ResetCard();
    }
  }
  ForgetPersonalizationAgentAuthentication(info);
  return r < 0 ? r : 0;
}

long SCardManager::GetPersonalizationAgentKeyDiversificationData(SCReaderInfo*, unsigned char*, unsigned, int*)
{
  return SC_E_UNIMPLEMENTED_FEATURE;
}

// ---- maker's tokens and names ----

bool SCardManager::IsNovariApp(const SCPkcs15App* app)
{
  if (!app) return false;
  const ASNPkcs15DIRRecord* rec = app->GetDirRecord();
  if (!rec || !rec->wasDdo || !rec->ddo.wasOid) return false;
  const long length = rec->ddo.oid.lenOfBody();
  return length > 0 && belowNovariProfileArc(rec->ddo.oid.getMemory(), static_cast<std::size_t>(length));
}

long SCardManager::IsKarvenToken(const SCCardAppInfo* appInfo, bool* isKarven)
{
  if (!appInfo || !appInfo->m_app) return SC_E_PKCS15_UNSUPPORTED_PROFILE;
  bool karven = IsNovariApp(appInfo->m_app);
  const ASNPkcs15TokenInfo& ti = appInfo->m_app->GetTokenInfoFile().Record();
  if (!karven && ti.wasManufacturerID) {
    const std::string m(ti.manufacturerID.getMemory(), static_cast<std::size_t>(ti.manufacturerID.getContentsLength()));
    const std::size_t n = std::strlen(labelNovariTrelkString);
    karven = m.size() >= n && strncasecmp(m.c_str(), labelNovariTrelkString, n) == 0;
  }
  if (isKarven) *isKarven = karven;
  return 0;
}

long SCardManager::IsKarvenToken(SCReaderInfo* info, int appIndex, bool* isKarven, bool refresh)
{
  if (!info) return SC_E_READER_NOT_FOUND;
  if (refresh) {
    const long r = RefreshReaderInfo(info, appIndex, false);
    if (r != 0) return r;
  }
  return IsKarvenToken(info->GetAppInfoByIndex(appIndex), isKarven);
}

bool SCardManager::IsAppNameUsed(SCPkcs15Card* card, const char* name, const SCPkcs15App* exceptApp)
{
  if (!card || !name) return false;
  const std::size_t n = std::strlen(name);
  char label[1024];
  for (int i = 0; i < card->GetProfileCount(); ++i) {
    const SCPkcs15App* app = card->GetProfile(i);
    if (!app || app == exceptApp) continue;
    const long len = app->GetApplicationLabel(label, sizeof label);
    if (len > 0 && static_cast<std::size_t>(len) == n && std::memcmp(label, name, n) == 0) return true;
  }
  return false;
}

void buildAppName(char* destination, const unsigned char* label)
{
  if (!destination) return;
  std::size_t n = 0;
  if (label) {
    std::memcpy(destination, label, 32);
    n = 32;
    while (n > 0 && destination[n - 1] == ' ') --n;
    // A NUL left inside the text would cut the name short.
    for (std::size_t i = 0; i < n; ++i)
      if (destination[i] == '\0') destination[i] = '_';
  }
  if (n == 0) {
    std::strcpy(destination, SCardManager::karvenName);
    return;
  }
  destination[n] = '\0';
}

namespace {

// -1 absent, 0 a value too large for a machine integer, 1 a value in `out`.
int intValue(const ASNinteger& v, bool present, unsigned long long* out)
{
  if (!present) {
    *out = 0;
    return -1;
  }
  if (v.significantBytes() > 8) return 0;
  *out = static_cast<unsigned long long>(v);
  return 1;
}

bool sameOptionalInt(const ASNinteger& a, bool wasA, const ASNinteger& b, bool wasB)
{
  unsigned long long va = 0, vb = 0;
  const int ka = intValue(a, wasA, &va);
  const int kb = intValue(b, wasB, &vb);
  if (ka != 0 && kb != 0) return va == vb;
  // A value too large for a machine integer: same presence and encoding.
  if (wasA != wasB) return false;
  return a.getContentsLength() == b.getContentsLength() &&
         std::memcmp(a.getMemory(), b.getMemory(), static_cast<std::size_t>(a.getContentsLength())) == 0;
}

bool sameOctets(const ASNoctstr& a, const ASNoctstr& b)
{
  return a.getContentsLength() == b.getContentsLength() &&
         (a.getContentsLength() == 0 ||
          std::memcmp(a.getMemory(), b.getMemory(), static_cast<std::size_t>(a.getContentsLength())) == 0);
}

bool pathUnset(const ASNPkcs15PinAttributes& p)
{
  if (!p.wasPath || p.path.path.getContentsLength() == 0) return true;
  const char* m = p.path.path.getMemory();
  return p.path.path.getContentsLength() == 2 && static_cast<unsigned char>(m[0]) == 0x3F && m[1] == 0;
}

}  // namespace

bool CompareAsnPkcs15Paths(const ASNPkcs15Path& a, const ASNPkcs15Path& b, bool withIndexAndLength)
{
  if (!sameOctets(a.path, b.path)) return false;
  if (!withIndexAndLength) return true;
  return sameOptionalInt(a.index, a.wasIndex, b.index, b.wasIndex) &&
         sameOptionalInt(a.length, a.wasLength, b.length, b.wasLength);
}

bool ComparePinPaths(const ASNPkcs15PinAttributes& a, const ASNPkcs15PinAttributes& b)
{
  const bool ua = pathUnset(a);
  const bool ub = pathUnset(b);
  if (ua || ub) return ua && ub;
  return sameOctets(a.path.path, b.path.path);
}
