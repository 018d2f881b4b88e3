// The IAS-ECC driver: recognition, identity, PINs, life cycle, the command path
// of the personalisation agent and the APDU log rules.
#include "sc_card_ias.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "StrUtils.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "sc_atr.h"

namespace {

constexpr unsigned int kMaxPin = 127;

int textLength(const char* s, int length)
{
  if (s == nullptr)
    return 0;
  return length < 0 ? static_cast<int>(std::strlen(s)) : length;
}

bool sw63Count(unsigned short sw, unsigned int* x)
{
  if ((sw & 0xFFF0) == 0x63C0 || ((sw & 0xFFF0) == 0x6300 && sw != 0x6300)) {
    *x = sw & 0x0F;
    return true;
  }
  return false;
}

// The card-manager life-cycle byte from the historical bytes: the third from
// the end when there are at least 4 and the category indicator is 00.
unsigned char cardManagerByte(const unsigned char* hist, size_t n)
{
  if (hist == nullptr || n < 4 || hist[0] != 0x00)
    return 0;
  return hist[n - 3];
}

}  // namespace

// ---- tables ----------------------------------------------------------------------------------

#define IAS_MASK                                                                                                    \
  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, \
   0xFF, 0xFF, 0x00}

const SCCard_IAS::ModelInfo SCCard_IAS::cardInfo[4] = {
    {{0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x04, 0x00,
      0x07, 0x90, 0x00, 0x84},
     IAS_MASK, 22, "IAS-ECC", 0},
    {{0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x05, 0x00,
      0x07, 0x90, 0x00, 0x85},
     IAS_MASK, 22, "IAS-ECC V8", 1},
    {{0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xC0, 0x64, 0x1F, 0x18, 0x01, 0x00,
      0x07, 0x90, 0x00, 0x5F},
     IAS_MASK, 22, "Oberthur IAS-ECC", 50},
    {{0}, {0}, 0, "ECC-IAS other", 200},
};
#undef IAS_MASK

const unsigned char SCCard_IAS::karvenIasV1IssuerData[4] = {0x27, 0xE6, 0x04, 0x00};
const unsigned char SCCard_IAS::karvenIasV2IssuerData[4] = {0x27, 0xE6, 0x05, 0x00};
const unsigned char SCCard_IAS::oberthurIasV1PreissuerData[4] = {0x1F, 0x18, 0x01, 0x00};
const unsigned char SCCard_IAS::appletId[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00,
                                                0x07, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x01, 0x00};
const unsigned char SCCard_IAS::packageAid[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00,
                                                  0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E};
const unsigned char SCCard_IAS::installAid[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00,
                                                  0x07, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0E};
const unsigned char SCCard_IAS::packageAidV8[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00,
                                                    0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13};
const unsigned char SCCard_IAS::installAidV8[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00,
                                                    0x07, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x13};

SCCard_IAS::SCCard_IAS() = default;
SCCard_IAS::SCCard_IAS(SCReader* r, bool readerOwnsCard) : SCCard_GlobalPlatform(r, readerOwnsCard) {}
SCCard_IAS::~SCCard_IAS() = default;

// ---- recognition -----------------------------------------------------------------------------

long SCCard_IAS::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  unsigned char atr[36];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;
  if (atrLen > sizeof atr)
    atrLen = sizeof atr;

  int index = 0;
  for (; cardInfo[index].length != 0; ++index) {
    const ModelInfo& m = cardInfo[index];
    if (atrLen != m.length)
      continue;
    bool match = true;
    for (unsigned int i = 0; i < atrLen && match; ++i)
      match = ((atr[i] ^ m.atr[i]) & m.mask[i]) == 0;
    if (match)
      break;
  }
  const bool byAtr = index != 3;

  const unsigned char* hist = nullptr;
  size_t histLen = 0;
  if (!SCAnalyzeAtr(atr, atrLen, &hist, &histLen, nullptr, nullptr, nullptr)) {
    hist = nullptr;
    histLen = 0;
  }
  const unsigned char cmByte = cardManagerByte(hist, histLen);

  const unsigned char* tag5 = nullptr;
  const unsigned char* tag6 = nullptr;
  size_t tag5Len = 0, tag6Len = 0;
  if (hist != nullptr && histLen != 0) {
    const unsigned char* objects = hist[0] == 0x00 ? hist + 1 : hist;
    const size_t objectsLen = hist[0] == 0x00 ? histLen - 1 : histLen;
    tag5 = asnCompactTlvFindObject(objects, objectsLen, 5, &tag5Len);
    tag6 = asnCompactTlvFindObject(objects, objectsLen, 6, &tag6Len);
  }

  bool accept = false;
  if (index == 3 && tag5 != nullptr && tag5Len == 4 && std::memcmp(tag5, karvenIasV1IssuerData, 4) == 0) {
    index = 0;
    accept = true;
  } else if (index == 3 && tag5 != nullptr && tag5Len == 4 && std::memcmp(tag5, karvenIasV2IssuerData, 4) == 0) {
    index = 1;
    accept = true;
  } else if (index == 3 && tag6 != nullptr) {
    index = (tag6Len == 4 && std::memcmp(tag6, oberthurIasV1PreissuerData, 4) == 0) ? 2 : 3;
  } else if (index == 0 || index == 1) {
    accept = true;
  }

  bool withAid = true;
  if (!accept) {
    // Probe: does the card answer a SELECT of the applet?
    const bool log = (SCCard::GetDefaultLogFlags() & LOG_APDU) != 0;
    if (log)
      SCCard::writeLogCommandData(reader->GetName(), 0x00, 0xA4, 0x04, 0x00, appletId, sizeof appletId, nullptr,
                                  "COMMAND SENT: ", -1);
    r = reader->SendCommand(0x00, 0xA4, 0x04, 0x00, appletId, sizeof appletId, nullptr, nullptr);
    const unsigned short sw = reader->GetLastSw();
    if (log) {
      unsigned short none = 0;
      if (r < 0)
        SCCard::writeLogError(reader->GetName(), r, "COMMAND RESPONSE: ");
      else
        SCCard::writeLogResponseData(reader->GetName(), sw, nullptr, &none, "COMMAND RESPONSE: ");
    }
    if (r == SC_E_NO_SMARTCARD || r == SC_E_NO_READER_SUBSYSTEM)
      return r;
    const bool ok = r >= 0 && (sw == 0x9000 || (sw >> 8) == 0x61);
    if (!ok) {
      if (!byAtr)
        return SC_E_CARD_UNSUPPORTED;
      withAid = false;
    }
  }

  SCCard_IAS* card = new (std::nothrow) SCCard_IAS();
  if (card == nullptr)
    return SC_E_NO_MEMORY;
  card->m_model = index;
  if (withAid) {
    std::memcpy(card->m_recognizedAid, appletId, sizeof appletId);
    card->m_recognizedAidLen = sizeof appletId;
  }
  card->m_lifeCycle = (card->m_lifeCycle & ~0xFF00u) | (static_cast<unsigned int>(cmByte) << 8);
  *pNewCard = card;
  return SC_OK;
}

// ---- identity --------------------------------------------------------------------------------

SCFileHeader* SCCard_IAS::CreateNewFileHeader(bool fcp) const { return SCFileHeader_IAS::CreateNew(fcp); }

const char* SCCard_IAS::GetCardName() const
{
  if (m_model < 0 || m_model > 3)
    return "Unknown";
  return cardInfo[m_model].name;
}

long SCCard_IAS::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = (m_model < 0 || m_model > 3) ? -1 : cardInfo[m_model].modelCode;
  return 7;
}

long SCCard_IAS::GetCardVersion()
{
  if (m_cardVersion == -1)
    m_cardVersion = m_model == 1 ? 0x08000100 : static_cast<std::int32_t>(0x07000000u | (static_cast<unsigned>(m_model) << 8));
  return m_cardVersion;
}

long SCCard_IAS::GetChipVersion()
{
  if (m_chipVersion == -1)
    m_chipVersion = 0x050E1100;
  return m_chipVersion;
}

long SCCard_IAS::GetCardInfo(SCCardInfo_t* info) const
{
  // Word 11 (bytes 44..47): EC keys generated (01) and imported (04) on the
  // card, addressed by reference.
  static const unsigned char image[64] = {
      0x04, 0x7F, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x11, 0x01, 0x73, 0x03, 0x5D, 0x80, 0x01, 0x0C,
      0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x08,
      0xA0, 0x00, 0x00, 0x00, 0x09, 0x02, 0x00, 0x00, 0x32, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
  if (info == nullptr)
    return SC_OK;
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  info->cardType = 7;
  info->model = -1;
  if (m_model >= 0 && m_model <= 3) {
    std::memcpy(info->capabilities, image, sizeof image);
    info->model = cardInfo[m_model].modelCode;
  }
  return SC_OK;
}

const unsigned char* SCCard_IAS::GetRecognizedAppletAID(unsigned short* length) const
{
  unsigned short n = m_recognizedAidLen > 16 ? 16 : m_recognizedAidLen;
  bool any = false;
  for (unsigned short i = 0; i < n; ++i)
    any = any || m_recognizedAid[i] != 0;
  if (any) {
    if (length != nullptr)
      *length = n;
    return m_recognizedAid;
  }
  if (length != nullptr)
    *length = sizeof appletId;
  return appletId;
}

long SCCard_IAS::ReadCardIdData(unsigned char* buffer, unsigned int size)
{
  if (!WasISDHeaderRead()) {
    long r = ReadISDHeader();
    if (r < 0)
      return r;
  }
  SCFileHeader* isd = GetISDHeader();
  const unsigned char* value = nullptr;
  size_t valueLen = 0;
  if (isd != nullptr) {
    unsigned short n = 0;
    const unsigned char* a5 = isd->GetDataObject(0xA5, &n);
    if (a5 != nullptr) {
      size_t hl = 0, vl = 0, el = 0;
      const unsigned char* o = asnBerTlvFindObject(a5, n, 0x9F6E, &hl, &vl, &el, 2);
      if (o == nullptr)
        o = asnBerTlvFindObject(a5, n, 0x9F7F, &hl, &vl, &el, 2);
      if (o != nullptr) {
        value = o + hl;
        valueLen = vl;
      }
    } else {
      const unsigned char* o = isd->GetDataObject(0x9F6E, &n);
      if (o == nullptr)
        o = isd->GetDataObject(0x9F7F, &n);
      if (o != nullptr) {
        value = o;
        valueLen = n;
      }
    }
  }
  if (value != nullptr) {
    if (buffer == nullptr || size < valueLen)
      return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, value, valueLen);
    return static_cast<long>(valueLen);
  }

  SCTransactionGuard guard(*this, true);
  long result = SelectCardManagerApplet(nullptr);
  bool foundEmpty = false;
  if (result >= 0) {
    unsigned char resp[258];
    unsigned short got = 256;
    result = SendCommand(0x80, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &got);
    if (result >= 0) {
      if (lastSW == 0x9000) {
        unsigned int tag = 0;
        std::uint64_t len = 0;
        size_t hl = asnBerTlvReadHeader(resp, got, &tag, &len);
        if (hl != 0 && tag == 0x9F7F && len != SC_TLV_INDEFINITE && len <= got - hl) {
          if (buffer == nullptr || size < len) {
            result = SC_E_INSUFFICIENT_BUFFER;
          } else {
            std::memcpy(buffer, resp + hl, static_cast<size_t>(len));
            result = static_cast<long>(len);
            foundEmpty = len == 0;
          }
        } else {
          result = SC_E_NO_REFERENCED_DATA;
        }
      } else if (got == 0) {
        result = StatusCode();
      } else if (buffer == nullptr || size < got) {
        result = SC_E_INSUFFICIENT_BUFFER;
      } else {
        std::memcpy(buffer, resp, got);
        result = got;
      }
    }
  }
  const long back = SelectIASApplet(nullptr);
  if (foundEmpty && back != SC_E_FILE_NOT_FOUND)
    result = back;
  return result;
}

long SCCard_IAS::GetCardSerialNumber(unsigned char* buffer, unsigned int size)
{
  unsigned char cplc[128];
  long n = ReadCardIdData(cplc, sizeof cplc);
  if (n < 0)
    return n;
  if (n != 42)
    return SC_E_NO_REFERENCED_DATA;
  if (buffer == nullptr)
    return 8;
  if (size < 8)
    return SC_E_INSUFFICIENT_BUFFER;
  buffer[0] = cplc[10];
  buffer[1] = cplc[11];
  buffer[2] = cplc[16];
  buffer[3] = cplc[17];
  std::memcpy(buffer + 4, cplc + 12, 4);
  return 8;
}

// ---- PINs ------------------------------------------------------------------------------------

long SCCard_IAS::VerifyPin(unsigned char reference, const char* pin, int length)
{
  int n = textLength(pin, length);
  const bool query = pin == nullptr || n == 0;
  if (n > static_cast<int>(kMaxPin))
    n = kMaxPin;
  long r = SendCommand(0x00, 0x20, 0x00, reference, query ? nullptr : reinterpret_cast<const unsigned char*>(pin),
                       query ? 0 : static_cast<unsigned short>(n), nullptr, nullptr);
  if (r < 0)
    return r;
  unsigned int x = 0;
  switch (lastSW) {
  case 0x9000:
    return SC_OK;
  case 0x6A86:
    return SC_E_NO_REFERENCED_DATA;
  case 0x6984:
    return SC_E_PIN_NOT_INITIALIZED;
  case 0x6700:
    return SC_E_VERIFY_FAILED;
  case 0x6300:
    return query ? SC_E_PIN_BLOCKED : SC_E_VERIFY_FAILED;
  default:
    if ((lastSW & 0xFFF0) == 0x63C0) {
      x = lastSW & 0x0F;
      if (!query)
        return SC_E_VERIFY_FAILED;
      return x != 0 ? static_cast<long>(x) : SC_E_PIN_BLOCKED;
    }
    return StatusCode();
  }
}

long SCCard_IAS::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                           int newLength)
{
  int n = textLength(newPin, newLength);
  if (newPin == nullptr || n == 0)
    return SC_E_BAD_PARAMS;
  int o = textLength(oldPin, oldLength);
  if (n > static_cast<int>(kMaxPin))
    n = kMaxPin;
  if (o > static_cast<int>(kMaxPin))
    o = kMaxPin;
  SCTransactionGuard guard(*this, false);
  if (oldPin != nullptr && o != 0) {
    guard.BeginTransaction();
    long v = VerifyPin(reference, oldPin, o);
    if (v < 0)
      return v;
  }
  long r = SCCard::ChangePin(reference, o != 0 ? oldPin : nullptr, newPin, o, n);
  if (r == SC_CardStatus(0x6A86) && (reference & 0x60) != 0)
    return SC_E_NO_REFERENCED_DATA;
  if (r == SC_CardStatus(0x6A80))
    return SC_E_PIN_TOO_SHORT;
  if (r == SC_CardStatus(0x6984))
    return SC_E_PIN_NOT_INITIALIZED;
  unsigned int x = 0;
  if (r < 0 && (lastSW == 0x6300 || sw63Count(lastSW, &x)))
    return SC_E_VERIFY_FAILED;
  return r;
}

long SCCard_IAS::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                            int newPinLength)
{
  const bool hasPuk = puk != nullptr && textLength(puk, pukLength) != 0;
  const int n = textLength(newPin, newPinLength);
  long r;
  if (newPin != nullptr && n != 0) {
    SCBytes copy(static_cast<std::uint64_t>(n), 0);
    if (copy.getData() == nullptr)
      return SC_E_NO_MEMORY;
    std::memcpy(copy.getData(), newPin, static_cast<size_t>(n));
    r = SendCommand(0x00, 0x2C, 0x02, reference, copy.getData(), static_cast<unsigned short>(n), nullptr, nullptr);
  } else {
    r = SendCommand(0x00, 0x2C, 0x03, reference, nullptr, 0, nullptr, nullptr);
  }
  if (r < 0)
    return r;
  unsigned int x = 0;
  if (lastSW == 0x9000)
    return SC_OK;
  if (lastSW == 0x6300)
    return SC_E_VERIFY_FAILED;
  if (sw63Count(lastSW, &x)) {
    if (hasPuk)
      return SC_E_VERIFY_FAILED;
    return x != 0 ? static_cast<long>(x) : SC_E_PIN_BLOCKED;
  }
  return StatusCode();
}

long SCCard_IAS::ForgetPin(unsigned char reference)
{
  long r = SendCommand(0x00, 0x2C, 0xFF, reference, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

// ---- life cycle -------------------------------------------------------------------------------

void SCCard_IAS::SetCardLifeCycleState(unsigned int value, unsigned int mask)
{
  if (mask == 0)
    mask = 0xFFFFFFFFu;
  m_lifeCycle = (m_lifeCycle & ~mask) | (value & mask);
}

const char* SCCard_IAS::GetCardLifeCycleStateName(unsigned int state)
{
  static char buffer[40];
  switch (state) {
  case 0: return "STATE_UNKNOWN";
  case 1: return "NOT INSTALLED";
  case 2: return "SELECTABLE NO MF";
  case 3: return "SELECTABLE";
  case 4: return "PERSONALIZED";
  default:
    std::snprintf(buffer, sizeof buffer, "INVALID STATE: %d", static_cast<int>(state & 0xFFFF00FFu & 0xFFFFu));
    return buffer;
  }
}

const char* SCCard_IAS::GetCardManLifeCycleStateName(unsigned int flags)
{
  static char buffer[40];
  switch (flags & 0xFF00u) {
  case 0x0100: return "OP_READY";
  case 0x0700: return "INITIALIZED";
  case 0x0F00: return "SECURED";
  case 0x7F00: return "CARD_LOCKED";
  case 0xFF00: return "TERMINATED";
  case 0x0000: return "STATE UNKNOWN";
  default:
    std::snprintf(buffer, sizeof buffer, "INVALID STATE: %d", static_cast<int>(flags & 0xFF00u));
    return buffer;
  }
}

long SCCard_IAS::UpdateCardLifeCycleState()
{
  SetCardLifeCycleState(STATE_UNKNOWN, 0xFFFF00FFu);
  SCTransactionGuard guard(*this, true);
  // A card that keeps answering 6A86 after a successful GET CHALLENGE would
  // loop: the MF selection is repeated at most once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    long r = SCCard::SelectById(0x3F00, nullptr);
    if (r == SC_CardStatus(0x6A86)) {
      SelectIASApplet(nullptr);
      SetCardLifeCycleState(STATE_NOT_INSTALLED, 0xFFFF00FFu);
      return SC_OK;
    }
    if (r == SC_CardStatus(0x6A82) || r == SC_E_FILE_NOT_FOUND) {
      SetCardLifeCycleState(STATE_SELECTABLE_NO_MF, 0xFFFF00FFu);
      return SC_OK;
    }
    if (r < 0)
      return r;
    unsigned char challenge[8];
    r = GetChallenge(challenge, sizeof challenge);
    if (r == SC_CardStatus(0x6A81) || r == SC_E_UNSUPPORTED_FEATURE) {
      SetCardLifeCycleState(STATE_SELECTABLE, 0xFFFF00FFu);
      return SC_OK;
    }
    if (r >= 0) {
      SetCardLifeCycleState(STATE_PERSONALIZED, 0xFFFF00FFu);
      return SC_OK;
    }
    if (r != SC_CardStatus(0x6A86))
      return r;
  }
  return SC_E_CARD_NEEDED_REINIT;
}

long SCCard_IAS::GetCardLifeStatus()
{
  if (GetCardLifeCycleState() == STATE_UNKNOWN) {
    long r = UpdateCardLifeCycleState();
    if (r < 0)
      return r;
  }
  switch (GetCardLifeCycleState()) {
  case 1:
  case 2: return 1;
  case 3: return 2;
  case 4: return 3;
  default: return -1;
  }
}

long SCCard_IAS::UpdateCardManagerLifeCycleStateFlags()
{
  ZIRIZ_ASSERT(reader);
  unsigned char atr[64];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r < 0)
    return r;
  const unsigned char* hist = nullptr;
  size_t histLen = 0;
  if (!SCAnalyzeAtr(atr, atrLen, &hist, &histLen, nullptr, nullptr, nullptr))
    hist = nullptr;
  const unsigned char b = cardManagerByte(hist, histLen);
  m_lifeCycle = (m_lifeCycle & ~0xFF00u) | (static_cast<unsigned int>(b) << 8);
  return SC_OK;
}

long SCCard_IAS::OnReconnect(unsigned long flags)
{
  long r = SCCard_GlobalPlatform::OnReconnect(flags);
  if (reader != nullptr)
    UpdateCardManagerLifeCycleStateFlags();
  if ((flags & 0x6000ul) != 0)
    SetPersonalizationAgentAutoAuthenticationNeeded(true);
  return r;
}

long SCCard_IAS::InstallIasAppletOnCosmo7(unsigned char privileges)
{
  static const unsigned char params[2] = {0xC9, 0x00};
  return GPInstallForInstallAndMakeSelectable(packageAid, sizeof packageAid, installAid, sizeof installAid, appletId,
                                              sizeof appletId, privileges, params, sizeof params, nullptr, 0, false);
}

long SCCard_IAS::InstallIasAppletOnCosmo8(unsigned char privileges)
{
  static const unsigned char params[2] = {0xC9, 0x00};
  return GPInstallForInstallAndMakeSelectable(packageAidV8, sizeof packageAidV8, installAidV8, sizeof installAidV8,
                                              appletId, sizeof appletId, privileges, params, sizeof params, nullptr,
                                              0, false);
}

long SCCard_IAS::InstallIasApplet(bool defaultSelected)
{
  SetPersonalizationAgentAutoAuthenticationNeeded(false);
  const unsigned char privileges = defaultSelected ? 0x04 : 0x00;
  auto mapped = [](long r) {
    return (r == SC_CardStatus(0x6D00) || r == SC_CardStatus(0x6E00)) ? SC_E_ALREADY_INITIALIZED : r;
  };
  if (m_model != 1) {
    long r = InstallIasAppletOnCosmo7(privileges);
    if (r != SC_E_NO_REFERENCED_DATA && r != SC_CardStatus(0x6A88))
      return mapped(r);
  }
  return mapped(InstallIasAppletOnCosmo8(privileges));
}

long SCCard_IAS::InitializeCard(const unsigned char* d, unsigned int len)
{
  if (d == nullptr || len < 24 || len > 57)
    return SC_E_INVALID_DATA_LENGTH;
  unsigned int pos = 0;
  const unsigned char* aids[3];
  unsigned int aidLens[3];
  for (int i = 0; i < 3; ++i) {
    if (pos >= len)
      return SC_E_INVALID_DATA_VALUE;
    unsigned int n = d[pos++];
    if (n < 5 || n > 16 || pos + n > len)
      return SC_E_INVALID_DATA_VALUE;
    aids[i] = d + pos;
    aidLens[i] = n;
    pos += n;
  }
  if (pos + 3 > len || d[pos] != 0x01)
    return SC_E_INVALID_DATA_VALUE;
  const unsigned char privileges = d[pos + 1];
  const unsigned int paramsLen = d[pos + 2];
  pos += 3;
  if (paramsLen < 2 || pos + paramsLen + 1 != len || d[pos + paramsLen] != 0x00)
    return SC_E_INVALID_DATA_VALUE;
  return GPInstallForInstallAndMakeSelectable(aids[0], aidLens[0], aids[1], aidLens[1], aids[2], aidLens[2],
                                              privileges, d + pos, paramsLen, nullptr, 0, false);
}

long SCCard_IAS::DeleteCard()
{
  SCTransactionGuard guard(*this, false);
  const bool remembered = IsPersonalizationAgentAutoAuthenticationNeeded();
  SetPersonalizationAgentAutoAuthenticationNeeded(false);
  auto incorrect = [](long r) {
    return (r == SC_E_FILE_NOT_FOUND || r == SC_E_NO_REFERENCED_DATA) ? SC_E_CARD_INCORRECTLY_INITIALIZED : r;
  };
  if (!IsSelectedCardManagerApplet()) {
    guard.BeginTransaction();
    long r = SelectCardManagerApplet(nullptr);
    if (r >= 0 && smContext != nullptr)
      r = ReSetupSM(static_cast<SCSmCtx::SecLevel>(-2), static_cast<SCSmCtx::SMMode>(0),
                    static_cast<SCSmCtx::SMModeImpl>(-1), nullptr, 0);
    if (r < 0) {
      SetPersonalizationAgentAutoAuthenticationNeeded(remembered);
      return incorrect(r);
    }
  }
  long r = GPDeleteApplet(appletId, sizeof appletId);
  if (r >= 0) {
    SetCardLifeCycleState(STATE_NOT_INSTALLED, 0xFFFF00FFu);
    return r;
  }
  SetPersonalizationAgentAutoAuthenticationNeeded(remembered);
  return incorrect(r);
}

long SCCard_IAS::TerminateCard()
{
  SCTransactionGuard guard(*this, true);
  long r = ChangeDirToRoot(nullptr);
  if (r < 0)
    return r;
  r = SendCommand(0x00, 0xE6, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_IAS::ReadFreeCardSpace()
{
  SCTransactionGuard guard(*this, true);
  const unsigned char* cm = GetCardManagerAppletAID();
  const bool stay = cm != nullptr && GetCardManagerAppletAIDLen() != 0 && IsSelectedCardManagerApplet() &&
                    m_selectedAidLen != 0;
  long r = SC_OK;
  if (!stay) {
    r = SelectCardManagerApplet(nullptr);
    if (r < 0) {
      SelectIASApplet(nullptr);
      return r;
    }
  }
  unsigned char resp[258];
  unsigned short got = 256;
  r = SendCommand(0x80, 0xCA, 0xDF, 0x64, nullptr, 0, resp, &got);
  // A card that names another length is asked once more with it.
  if (r >= 0 && (lastSW >> 8) == 0x6C) {
    got = static_cast<unsigned short>(lastSW & 0xFF);
    if (got == 0)
      got = 256;
    r = SendCommand(0x80, 0xCA, 0xDF, 0x64, nullptr, 0, resp, &got);
  }
  long result = r;
  if (r >= 0) {
    result = SC_E_UNSUPPORTED_FEATURE;
    if (lastSW == 0x9000) {
      unsigned int tag = 0;
      std::uint64_t len = 0;
      size_t hl = asnBerTlvReadHeader(resp, got, &tag, &len);
      if (hl != 0 && len != SC_TLV_INDEFINITE && len <= 4 && hl + len == got) {
        unsigned long v = 0;
        for (size_t i = 0; i < len; ++i)
          v = (v << 8) | resp[hl + i];
        result = static_cast<long>(v);
      }
    }
  }
  if (!stay)
    SelectIASApplet(nullptr);
  return result;
}

long SCCard_IAS::UpdateFreeCardSpace()
{
  long r = ReadFreeCardSpace();
  if (r >= 0)
    m_freeSpace = static_cast<std::int32_t>(r);
  return r;
}

long SCCard_IAS::GetCardFreeSpace()
{
  if (m_freeSpace != -1)
    return m_freeSpace;
  return UpdateFreeCardSpace();
}

// ---- personalisation agent and command path ------------------------------------------------------

bool SCCard_IAS::SmIsGpChannel() const
{
  if (smContext == nullptr || !smContext->IsInitiated())
    return false;
  const std::int32_t mode = smContext->GetMode();
  return mode == SCSmCtx::mode_gp_scp01 || mode == SCSmCtx::mode_gp_scp02 || mode == SCSmCtx::mode_gp_scp03;
}

bool SCCard_IAS::GetAutoAuthenticatePersonalizationAgent() const
{
  return SmIsGpChannel() && smContext->IsAutoAuthEnabled();
}

bool SCCard_IAS::SetAutoAuthenticatePersonalizationAgent(bool on)
{
  if (!SmIsGpChannel())
    return false;
  smContext->SetAutoAuthEnabled(on);
  return true;
}

bool SCCard_IAS::IsPersonalizationAgentAutoAuthenticationNeeded() const
{
  return SmIsGpChannel() && smContext->IsReAuthRequired();
}

bool SCCard_IAS::SetPersonalizationAgentAutoAuthenticationNeeded(bool on)
{
  if (!SmIsGpChannel())
    return false;
  smContext->SetReAuthRequired(on);
  return true;
}

long SCCard_IAS::RenewAgentSessionIfRequired()
{
  SCSmCtx* ctx = smContext;
  if (!GetAutoAuthenticatePersonalizationAgent() || !ctx->IsReAuthRequired())
    return SC_OK;
  ctx->SetAutoAuthEnabled(false);
  const long rs = ReSetupSM(static_cast<SCSmCtx::SecLevel>(-2), static_cast<SCSmCtx::SMMode>(0),
                            static_cast<SCSmCtx::SMModeImpl>(-1), nullptr, 0);
  ctx = smContext;
  if (ctx == nullptr)
    return rs < 0 ? rs : SC_E_BAD_USAGE;
  ctx->SetAutoAuthEnabled(true);
  ctx->SetReAuthRequired(false);
  if (rs < 0)
    return rs;
  ctx->SetActive(false);
  return SC_OK;
}

long SCCard_IAS::SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                             const unsigned char* data, unsigned short lc, unsigned char* response,
                             unsigned short* responseLength)
{
  SCTransactionGuard guard(*this, true);
  const bool iasSelected = IsSelectedRecognizedApplet();
  const bool autoAuth = GetAutoAuthenticatePersonalizationAgent();
  SCSmCtx* ctx = smContext;
  const bool wasActive = ctx != nullptr && ctx->IsActive();
  long r;
  if (iasSelected && autoAuth) {
    const long rs = RenewAgentSessionIfRequired();
    if (rs < 0)
      return rs;
    r = SCCard::SendCommand(cla, ins, p1, p2, data, lc, response, responseLength);
    if (wasActive && smContext != nullptr)
      smContext->SetActive(true);
  } else if (iasSelected) {
    r = SCCard::SendCommand(cla, ins, p1, p2, data, lc, response, responseLength);
    if (wasActive && smContext != nullptr)
      smContext->SetActive(true);
  } else if (ctx != nullptr) {
    if (!SmIsGpChannel())
      ctx->SetActive(false);
    r = SCCard::SendCommand(cla, ins, p1, p2, data, lc, response, responseLength);
    if (wasActive && smContext != nullptr)
      smContext->SetActive(true);
    return r;
  } else {
    return SCCard::SendCommand(cla, ins, p1, p2, data, lc, response, responseLength);
  }
  if (r < 0)
    return r;
  ctx = smContext;
  if (GetAutoAuthenticatePersonalizationAgent() && lastSW != 0x9000 && (lastSW >> 8) != 0x61) {
    ctx->SetReAuthRequired(true);
    return SC_OK;
  }
  if (ctx != nullptr && ctx->IsInitiated() && ctx->IsActive() && ctx->IsAutoSmEnabled() && lastSW == 0x6985)
    return SC_E_SECURE_CHANNEL_CLOSED;
  return SC_OK;
}

// ---- log rules -------------------------------------------------------------------------------

bool SCCard_IAS::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  // Class 0C data is protected by secure messaging only while the context
  // encrypts command data; at MAC-only level a PIN still travels in clear.
  if (header != nullptr && length >= 1 && header[0] == 0x0C && smContext != nullptr &&
      (smContext->GetSecurityLevel() & 0x02) != 0)
    return false;
  if (header != nullptr && length >= 2 && header[0] == 0x0C &&
      (header[1] == 0x20 || header[1] == 0x24 || header[1] == 0x2C))
    return true;
  return SCCard_GlobalPlatform::IsCommandSensitive(header, length);
}

bool SCCard_IAS::IsCommandDataSensitive(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                        const unsigned char* data, unsigned short lc) const
{
  const unsigned char header[4] = {cla, ins, p1, p2};
  if (IsCommandSensitive(header, 4))
    return true;
  if (ins != 0xDB || (cla != 0x00 && cla != 0x10 && cla != 0x0C && cla != 0x1C) || p1 != 0x3F || p2 != 0xFF)
    return false;
  if (m_secretChain)
    return true;
  // The SDO inside 70 / 4D { 70 }, or bare: BF cc rr with cc the class.
  const unsigned char* p = data;
  size_t n = data != nullptr ? lc : 0;
  for (int depth = 0; depth < 3 && n >= 2; ++depth) {
    unsigned int tag = 0;
    std::uint64_t len = 0;
    size_t hl = asnBerTlvReadHeader(p, n, &tag, &len);
    if (hl == 0)
      return true;  // unreadable: mask rather than risk a secret in clear
    if (tag == 0x70 || tag == 0x4D) {
      p += hl;
      n -= hl;
      continue;
    }
    if ((tag & 0xFF0000u) == 0xBF0000u) {
      const unsigned int cls = (tag >> 8) & 0xFF;
      return cls == 0x81 || cls == 0x8A || cls == 0x8B || cls == 0x90 || cls == 0x92;
    }
    return false;
  }
  return n != 0;
}

void SCCard_IAS::logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                            const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                            const char* prefix)
{
  const bool secret = IsCommandDataSensitive(cla, ins, p1, p2, data, lc);
  if (ins == 0xDB && p1 == 0x3F && p2 == 0xFF) {
    // A chained part (class bit 10) keeps the mark for the parts after it.
    m_secretChain = secret && (cla & 0x10) != 0;
  }
  logCommandData(cla, ins, p1, p2, data, lc, responseLength, prefix, secret ? 0 : -1);
}

bool SCCard_IAS::IsResponseSensitive(const unsigned char* header, unsigned int length) const
{
  return SCCard_GlobalPlatform::IsResponseSensitive(header, length);
}

void SCCard_IAS::warn(long code, const char* text)
{
  if ((logFlags & LOG_APDU) != 0)
    logError(code, text);
}
