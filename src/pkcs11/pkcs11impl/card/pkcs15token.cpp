#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/front/constants.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/front/scutils.h"

const char* const CPkcs15Token::kMakerCompanyName = "NOVARI TRELK Sp. z o.o.";

namespace {

// The SO PIN's count flags of the token information.
constexpr CK_FLAGS kSoPinCountLow = 0x00100000UL;
constexpr CK_FLAGS kSoPinFinalTry = 0x00200000UL;
constexpr CK_FLAGS kSoPinLocked = 0x00400000UL;

std::uint32_t capsWord(const SCCardInfo_t& ci, int at)
{
  return static_cast<std::uint32_t>(ci.capabilities[at]) | (static_cast<std::uint32_t>(ci.capabilities[at + 1]) << 8) |
         (static_cast<std::uint32_t>(ci.capabilities[at + 2]) << 16) |
         (static_cast<std::uint32_t>(ci.capabilities[at + 3]) << 24);
}

// A UTF8String's own bytes: the token fields are UTF-8 themselves.
std::string utf8(const ASNoctstr& s)
{
  return s.getContentsLength() > 0 ? std::string(s.getMemory(), static_cast<std::size_t>(s.getContentsLength()))
                                   : std::string();
}

void setText(CK_UTF8CHAR* field, CK_ULONG size, const std::string& text)
{
  CPkcs11Token::SetPkcs11String(field, size, text.c_str(), static_cast<int>(text.size()));
}

constexpr int kCardTypeIasEcc = 7;

// An IAS-ECC application that lists no PIN objects: whether the card holds
// its user PIN (at the reference of the card's defaults) set up, blocked or
// not.
bool iasUserPinSetUp(SCCard* card)
{
  SCSecurityObjectInfo defaults;
  if (!SCPkcs15App::BuildDefaultSecurityInfo(kCardTypeIasEcc, defaults, 0) || defaults.userPinRef == SC_REF_NONE)
    return false;
  const long status = card->VerifyPin(defaults.userPinRef, nullptr, 0);
  return status >= 0 || status == SC_E_PIN_BLOCKED;
}

}  // namespace

CPkcs15Token::CPkcs15Token()
{
  m_loggedInUser = ~0UL;
  m_maxSessionCount = 0;
  m_maxRwSessionCount = 0;
}

CPkcs15Token::~CPkcs15Token()
{
  if (IsInitialized() && m_loggedInUser != ~0UL) logoutForCleanup();
  unbind();
  m_handles.FreeMemory();
}

long CPkcs15Token::Setup(const char* readerName, int index)
{
  m_loggedInUser = ~0UL;
  SCUtils::AllocString(&m_readerName, readerName);
  m_appIndex = index;
  return 0;
}

long CPkcs15Token::Cleanup()
{
  if (IsInitialized() && m_loggedInUser != ~0UL) logoutForCleanup();
  unbind();
  return 0;
}

void CPkcs15Token::unbind()
{
  std::free(m_readerName);
  m_readerName = nullptr;
  m_appIndex = -1;
  m_userPinFlags = 0;
  m_soPinFlags = 0;
}

bool CPkcs15Token::IsInitialized() const { return m_readerName && *m_readerName && m_appIndex >= 0; }

SCardManager* CPkcs15Token::GetCardManager() { return &SCardManager::GetInstance(); }

SCReaderInfo* CPkcs15Token::GetReaderInfo() const
{
  return m_readerName ? SCardManager::GetInstance().FindReaderInfoByName(m_readerName) : nullptr;
}

SCPkcs15App* CPkcs15Token::GetPkcs15App() const
{
  SCReaderInfo* info = GetReaderInfo();
  return info ? info->GetPkcs15App(m_appIndex) : nullptr;
}

const char* CPkcs15Token::GetInitProfileName() const { return SCardManager::GetInstance().GetInitProfileName(); }

void CPkcs15Token::logoutForCleanup()
{
  // Runs from the destructor too, also at process exit when the reader
  // library may already be gone: nothing it meets may escape.
  try {
    SCPkcs15App* app = nullptr;
    SCReaderInfo* info = nullptr;
    if (IsTokenPresent(&app, &info) != CKR_OK || !app) {
      m_loggedInUser = ~0UL;
      return;
    }
    app->ForgetAllPins(false);
    SCardManager::ForgetPersonalizationAgentAuthentication(info);
    if (SCardManager::IsPersonalizationAgentAuthenticated(info) != 0) m_loggedInUser = ~0UL;
    CloseAllHandles(true);
  } catch (...) {
    m_loggedInUser = ~0UL;
  }
}

// ---- presence ----

void CPkcs15Token::applyAgentSession(SCReaderInfo* info)
{
  if (m_loggedInUser != ~0UL) return;
  if (SCardManager::IsPersonalizationAgentAuthenticated(info) != 0) return;
  int type = 0;
  if (SCardManager::GetInstance().GetCardLifeCycleState(info, &type) == 2 && type == 7)
    m_loggedInUser = CKU_KARVEN_PERSONALIZATION_AGENT;
}

CK_RV CPkcs15Token::IsTokenPresent(SCPkcs15App** appOut, SCReaderInfo** infoOut)
{
  if (appOut) *appOut = nullptr;
  if (infoOut) *infoOut = nullptr;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* info = mgr.FindReaderInfoByName(m_readerName);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  if (infoOut) *infoOut = info;
  const long r = mgr.RefreshReaderInfo(info, m_appIndex, false);
  if (r < 0) {
    SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
    if (appOut) *appOut = app;
    if (r == SC_E_PKCS15_CARD_NOT_INITIALIZED)
      return m_appIndex == 0 ? CKR_INTERNAL_CARD_NOT_INITIALIZED : CKR_TOKEN_NOT_PRESENT;
    if (r == SC_E_PKCS15_CARD_NOT_ACTIVATED)
      return m_appIndex == 0 ? CKR_INTERNAL_CARD_NOT_ACTIVATED : CKR_TOKEN_NOT_PRESENT;
    if (!app && m_appIndex != 0) return CKR_TOKEN_NOT_PRESENT;
    return SCardManager::MapToPkcs11Error(r, true);
  }
  applyAgentSession(info);
  SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  if (appOut) *appOut = app;
  return CKR_OK;
}

CK_RV CPkcs15Token::IsTokenPresent() { return IsTokenPresent(nullptr, nullptr); }

// ---- replaced mark and errors ----

bool CPkcs15Token::WasTokenReplaced()
{
  if (!IsInitialized()) return false;
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return false;
  if (info->GetFlag(READER_FLAG_CARD_REINSERTED)) return true;
  SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
  return app && (app->GetFlags() & 0x100u) != 0;
}

void CPkcs15Token::ClearReplacedMark()
{
  if (!IsInitialized()) return;
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return;
  // The PIN flags are the card's: only another card starts them anew (the
  // mark is also cleared as the last session closes).
  if (WasTokenReplaced()) {
    m_userPinFlags = 0;
    m_soPinFlags = 0;
  }
  info->SetFlag(false, READER_FLAG_CARD_REINSERTED);
  if (SCPkcs15App* app = info->GetPkcs15App(m_appIndex)) app->SetOptionFlags(0, 0x100u);
  CloseAllHandles(false);
}

const char* CPkcs15Token::GetLastErrorDescription()
{
  if (!IsInitialized()) return nullptr;
  SCReaderInfo* info = GetReaderInfo();
  // A blank card has no application entry: the reader record holds the text.
  return info ? info->GetErrorDescription(info->GetAppInfoByIndex(m_appIndex) ? m_appIndex : -1) : nullptr;
}

CK_ULONG CPkcs15Token::GetLastDeviceError()
{
  if (!IsInitialized()) return static_cast<CK_ULONG>(SC_E_BAD_USAGE);
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return static_cast<CK_ULONG>(SC_E_READER_NOT_FOUND);
  if (!info->GetAppInfoByIndex(m_appIndex)) return static_cast<CK_ULONG>(SC_E_PKCS15_NO_APPLICATION);
  return static_cast<CK_ULONG>(info->GetErrorCode(m_appIndex));
}

// ---- handles ----

void CPkcs15Token::AddHandleForObject(void* obj, CK_OBJECT_HANDLE h)
{
  if (obj && h) m_handles.Add(obj, h);
}

CK_RV CPkcs15Token::SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool replace)
{
  if (h == 0) return m_handles.Remove(obj) ? CKR_OK : CKR_NO_EVENT;
  CPkcs11ObjectHandleMap::MapElement* e = m_handles.Find(obj);
  if (!e) return m_handles.Add(obj, h) ? CKR_OK : CKR_HOST_MEMORY;
  if (e->handle != 0 && e->handle != h && !replace) return CKR_NO_EVENT;
  e->handle = h;
  return CKR_OK;
}

CK_RV CPkcs15Token::GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const
{
  if (!obj) return CKR_OBJECT_HANDLE_INVALID;
  if (h) *h = m_handles.GetHandleByPointer(obj);
  return CKR_OK;
}

void CPkcs15Token::CloseHandle(CK_OBJECT_HANDLE h) { m_handles.RemoveAll(h); }

void CPkcs15Token::CloseAllHandles(bool privateOnly)
{
  if (m_handles.GetCount() == 0) return;
  if (!privateOnly) {
    m_handles.Clean();
    return;
  }
  SCPkcs15App* app = GetPkcs15App();
  if (!app) return;
  for (int i = m_handles.GetCount() - 1; i >= 0; --i) {
    CPkcs11ObjectHandleMap::MapElement* e = m_handles.GetAtIndex(i);
    if (!e || !e->object) continue;
    SCPkcs15PathObjectInfo* list = app->FindListWithObject(e->object);
    if (list && list->IsPrivateObject(e->object) > 0) {
      m_handles.RemoveAll(e->object);
      if (i > m_handles.GetCount()) i = m_handles.GetCount();
    }
  }
}

void* CPkcs15Token::GetPointerByHandle(CK_OBJECT_HANDLE h) const { return h ? m_handles.GetPointerByHandle(h) : nullptr; }

CK_OBJECT_HANDLE CPkcs15Token::GetHandleByPointer(void* obj) const
{
  return obj ? m_handles.GetHandleByPointer(obj) : 0;
}

void* CPkcs15Token::GetPinObject(CK_OBJECT_HANDLE h) { return GetPointerByHandle(h); }
CK_OBJECT_HANDLE CPkcs15Token::GetPinHandle(void* pin) { return GetHandleByPointer(pin); }

// ---- token information ----

CK_RV CPkcs15Token::GetTokenInfo(CK_TOKEN_INFO* info)
{
  if (!info) return CKR_ARGUMENTS_BAD;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* rec = nullptr;
  const CK_RV present = IsTokenPresent(&app, &rec);
  if (present != CKR_OK && present != CKR_TOKEN_NOT_RECOGNIZED && present != CKR_INTERNAL_CARD_NOT_INITIALIZED &&
      present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;
  SCCard* card = cardOf(rec);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  SCardManager& mgr = SCardManager::GetInstance();

  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  card->GetCardInfo(&ci);
  const bool rng = (capsWord(ci, 8) & 0x10u) != 0;
  const bool writable = (capsWord(ci, 8) & 0x01u) != 0;

  std::memset(info->label, ' ', sizeof info->label);
  std::memset(info->manufacturerID, ' ', sizeof info->manufacturerID);
  std::memset(info->model, ' ', sizeof info->model);
  std::memset(info->serialNumber, ' ', sizeof info->serialNumber);
  const unsigned long chip = static_cast<unsigned long>(card->GetChipVersion());
  info->hardwareVersion.major = static_cast<CK_BYTE>((chip >> 24) & 0xFF);
  info->hardwareVersion.minor = static_cast<CK_BYTE>((chip >> 16) & 0xFF);
  const unsigned long ver = static_cast<unsigned long>(card->GetCardVersion());
  info->firmwareVersion.major = static_cast<CK_BYTE>((ver >> 24) & 0xFF);
  info->firmwareVersion.minor = static_cast<CK_BYTE>(((ver >> 16) & 0xFF) * 10 + ((ver >> 8) & 0xFF));
  std::memset(info->utcTime, ' ', sizeof info->utcTime);
  info->ulMaxSessionCount = info->ulSessionCount = CK_UNAVAILABLE_INFORMATION;
  info->ulMaxRwSessionCount = info->ulRwSessionCount = CK_UNAVAILABLE_INFORMATION;
  info->ulMaxPinLen = ci.capabilities[1];
  info->ulMinPinLen = ci.capabilities[0];
  const long freeSpace = card->GetCardFreeSpace();
  info->ulFreePublicMemory = info->ulFreePrivateMemory =
      freeSpace >= 0 ? static_cast<CK_ULONG>(freeSpace) : CK_UNAVAILABLE_INFORMATION;
  const std::uint32_t total = capsWord(ci, 4);
  info->ulTotalPublicMemory = info->ulTotalPrivateMemory = total ? total : CK_UNAVAILABLE_INFORMATION;

  const char* cardName = card->GetCardName();
  const std::string model = cardName && *cardName ? cardName : "Generic Card";
  unsigned char serial[512];
  const long serialLen = mgr.GetPhysicalCardSerialNumber(rec, serial, sizeof serial, false);
  const long lastError = rec->GetErrorCode(m_appIndex);

  CK_FLAGS flags = 0;
  CK_RV answer = CKR_TOKEN_NOT_RECOGNIZED;
  bool fallback = lastError == SC_E_CARD_UNSUPPORTED;
  const bool blank = lastError == SC_E_PKCS15_CARD_NOT_INITIALIZED || present == CKR_INTERNAL_CARD_NOT_INITIALIZED;
  const bool notActivated =
      lastError == SC_E_PKCS15_CARD_NOT_ACTIVATED || present == CKR_INTERNAL_CARD_NOT_ACTIVATED;
  if (!fallback && (blank || notActivated)) {
    setText(info->label, sizeof info->label, SCardManager::karvenName);
    setText(info->manufacturerID, sizeof info->manufacturerID, labelNovariTrelkString);
    setText(info->model, sizeof info->model, model);
    if (serialLen > 0)
      SetPkcs11TokenSerialNumber(info->serialNumber, serial, static_cast<unsigned>(serialLen));
    flags = blank ? CKF_WRITE_PROTECTED : (CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_WRITE_PROTECTED);
    answer = CKR_OK;
  } else if (!fallback && present == CKR_OK && app) {
    const ASNPkcs15TokenInfo* ti = rec->GetAsnPkcs15TokenInfo(m_appIndex);
    if (!ti) return CKR_TOKEN_NOT_RECOGNIZED;
    char label[256];
    const long n = app->GetApplicationLabel(label, sizeof label - 1);
    const bool own = SCardManager::IsNovariApp(app);
    if (n > 0)
      SetPkcs11String(info->label, sizeof info->label, label, static_cast<int>(n));
    else
      setText(info->label, sizeof info->label, own ? SCardManager::karvenName : "Generic PKCS#15 R/O Token");
    if (ti->wasManufacturerID)
      setText(info->manufacturerID, sizeof info->manufacturerID, utf8(ti->manufacturerID));
    else
      setText(info->manufacturerID, sizeof info->manufacturerID, own ? kMakerCompanyName : "unknown");
    setText(info->model, sizeof info->model, model);
    if (ti->wasSerialNumber && ti->serialNumber.getContentsLength() > 0)
      SetPkcs11TokenSerialNumber(info->serialNumber, reinterpret_cast<const CK_BYTE*>(ti->serialNumber.getMemory()),
                                 static_cast<unsigned>(ti->serialNumber.getContentsLength()));
    else if (serialLen > 0)
      SetPkcs11TokenSerialNumber(info->serialNumber, serial, static_cast<unsigned>(serialLen));
    flags = CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED;
    int type = 0;
    if (m_loggedInUser == CKU_KARVEN_PERSONALIZATION_AGENT && SCardManager::IsPersonalizationAgentAuthenticated(rec) == 0 &&
        mgr.GetCardLifeCycleState(rec, &type) == 2 && type == 7)
      flags &= ~static_cast<CK_FLAGS>(CKF_LOGIN_REQUIRED);
    if (!writable || !(app->GetFlags() & SCPkcs15App::FLAG_WRITABLE) || ti->tokenflags[0]) flags |= CKF_WRITE_PROTECTED;
    SCPkcs15AuthObject* pin = nullptr;
    if (app->FindAuthObject(0, &pin) == 0 && pin) {
      if (pin->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_INITIALIZED)
        flags |= CKF_USER_PIN_INITIALIZED;
    } else if (static_cast<int>(ci.cardType) == kCardTypeIasEcc && iasUserPinSetUp(card)) {
      flags |= CKF_USER_PIN_INITIALIZED;
    }
    // The PIN flags from the card's counters: the token's state, seen by
    // every session and process alike.
    if (pin) m_userPinFlags = PinCountFlags(card, app, pin, m_userPinFlags);
    flags |= m_userPinFlags;
    SCPkcs15AuthObject* so = nullptr;
    if (app->FindAuthObject(1, &so) == 0 && so) {
      m_soPinFlags = PinCountFlags(card, app, so, m_soPinFlags);
      if (m_soPinFlags & CKF_USER_PIN_COUNT_LOW) flags |= kSoPinCountLow;
      if (m_soPinFlags & CKF_USER_PIN_FINAL_TRY) flags |= kSoPinFinalTry;
      if (m_soPinFlags & CKF_USER_PIN_LOCKED) flags |= kSoPinLocked;
    }
    answer = CKR_OK;
  } else {
    fallback = true;
  }

  if (fallback) {
    bool haveSerial = false, haveLabel = false, haveManufacturer = false;
    if (app) {
      if (!(app->GetFlags() & SCPkcs15App::FLAG_FILES_LOCATED)) app->ReadProfile(false);
      unsigned char ps[256];
      const long psn = app->GetProfileSerialNumber(ps, sizeof ps);
      if (psn > 0) {
        SetPkcs11TokenSerialNumber(info->serialNumber, ps, static_cast<unsigned>(psn));
        haveSerial = true;
      }
      char label[256];
      const long n = app->GetApplicationLabel(label, sizeof label - 1);
      if (n > 0) {
        SetPkcs11String(info->label, sizeof info->label, label, static_cast<int>(n));
        haveLabel = true;
      }
      const ASNPkcs15TokenInfo& ti = app->GetTokenInfoFile().Record();
      if (ti.wasManufacturerID) {
        setText(info->manufacturerID, sizeof info->manufacturerID, utf8(ti.manufacturerID));
        haveManufacturer = true;
      }
    }
    const int cardType = static_cast<int>(ci.cardType);
    if (cardType != 0) setText(info->model, sizeof info->model, model);
    if (!haveSerial && serialLen > 0) SetPkcs11TokenSerialNumber(info->serialNumber, serial, static_cast<unsigned>(serialLen));
    mgr.ReadMasterFileHeader(rec, false);
    const SCFileHeader* mf = rec->GetMfHeader();
    const bool noHeader = !mf || rec->IsMfHeaderAbsent();
    if (noHeader && cardType == 1) {
      setText(info->label, sizeof info->label, "KARVEN empty");
      setText(info->manufacturerID, sizeof info->manufacturerID, labelNovariTrelkString);
      haveLabel = true;
    } else if (!noHeader && SCardManager::IsMasterCardFileHeader(mf) == 0) {
      setText(info->label, sizeof info->label, "KARVEN master");
      setText(info->manufacturerID, sizeof info->manufacturerID, labelNovariTrelkString);
      haveLabel = true;
    } else if (!noHeader && SCardManager::IsKarvenFileHeader(mf) == 0) {
      if (!haveLabel) setText(info->label, sizeof info->label, SCardManager::karvenName);
      haveLabel = true;
      if (!haveManufacturer) setText(info->manufacturerID, sizeof info->manufacturerID, labelNovariTrelkString);
    } else if (!noHeader && cardType == 3 && !haveManufacturer) {
      if (ci.model == 0 || ci.model == 1)
        setText(info->manufacturerID, sizeof info->manufacturerID, labelNovariTrelkString);
      else if (ci.model == 50 || ci.model == 51)
        setText(info->manufacturerID, sizeof info->manufacturerID, "Oberthur Card Systems");
    }
    if (!haveLabel) {
      unsigned char atr[40];
      unsigned int atrLen = sizeof atr;
      if (rec->GetReader()->GetCardResetData(atr, &atrLen) >= 0 && atrLen > 0) {
        if (atrLen > sizeof atr) atrLen = sizeof atr;
        std::string text = "ATR:";
        char hex[4];
        for (unsigned i = 0; i < atrLen && i < 15; ++i) {
          std::snprintf(hex, sizeof hex, "%02X", atr[i]);
          text += hex;
        }
        text += ' ';
        if (text.size() > sizeof info->label) text.resize(sizeof info->label);
        if (atrLen > 15) {
          text.resize(sizeof info->label - 3);
          text += "...";
        }
        setText(info->label, sizeof info->label, text);
      }
    }
    flags = CKF_WRITE_PROTECTED;
    answer = CKR_TOKEN_NOT_RECOGNIZED;
  }
  if (rng) flags |= CKF_RNG;
  m_tokenFlags = flags;
  info->flags = flags;
  if (answer == CKR_OK) {
    info->ulMaxSessionCount = m_maxSessionCount;
    info->ulSessionCount = m_sessionCount;
    info->ulMaxRwSessionCount = m_maxRwSessionCount;
    info->ulRwSessionCount = m_rwSessionCount;
  }
  return answer;
}

CK_RV CPkcs15Token::IsTokenModifiable()
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* info = mgr.FindReaderInfoByName(m_readerName);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  const long r = mgr.RefreshReaderInfo(info, m_appIndex, false);
  SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
  if (r < 0) {
    if (!app) {
      if (m_appIndex != 0) return CKR_TOKEN_NOT_PRESENT;
      if (r == SC_E_PKCS15_CARD_NOT_INITIALIZED || r == SC_E_PKCS15_CARD_NOT_ACTIVATED)
        return info->GetFlag(READER_FLAG_WRITE_PROTECTED) ? CKR_TOKEN_WRITE_PROTECTED : CKR_OK;
      return SCardManager::MapToPkcs11Error(r, true);
    }
  } else {
    applyAgentSession(info);
    if (!app) return CKR_TOKEN_NOT_PRESENT;
  }
  return (app->GetFlags() & SCPkcs15App::FLAG_WRITABLE) ? CKR_OK : CKR_TOKEN_WRITE_PROTECTED;
}
