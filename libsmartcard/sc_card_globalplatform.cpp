// The GlobalPlatform card-manager driver: selection, the card manager's header,
// Card Recognition Data, identity and the secure-channel choice.
#include "sc_card_globalplatform.h"

#include <cstring>
#include <string>

#include "FileConfiguration.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "StrUtils.h"
#include "sc_buffer.h"

namespace {

SCFileHeader_GlobalPlatform* const kAbsentCrd = reinterpret_cast<SCFileHeader_GlobalPlatform*>(SCFileHeader::NoneMarker());

// The built-in value of the setting "defaultGpKey".
constexpr const char* kDefaultGpKeySetting = "defaultGpKey";
constexpr const char* kDefaultGpKeyDefault = "e7c31b95a0d46f28b5e9c307a1d84f62";
const IConfiguration* g_configuration = nullptr;

int hexNibble(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Exactly 32 hex digits into 16 bytes; nothing written otherwise.
bool parseKey16(const std::string& text, unsigned char out[16])
{
  if (text.size() != 32)
    return false;
  unsigned char tmp[16];
  for (int i = 0; i < 16; ++i) {
    int hi = hexNibble(text[2 * i]), lo = hexNibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      ZeroizeMemory(tmp, sizeof tmp);
      return false;
    }
    tmp[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  std::memcpy(out, tmp, 16);
  ZeroizeMemory(tmp, sizeof tmp);
  return true;
}

bool sameAid(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen)
{
  return aLen == bLen && (aLen == 0 || std::memcmp(a, b, aLen) == 0);
}

bool allZero(const unsigned char* p, unsigned int n)
{
  for (unsigned int i = 0; i < n; ++i)
    if (p[i] != 0)
      return false;
  return true;
}

}  // namespace

const unsigned char SCCard_GlobalPlatform::oberthurCardManagerAidV70[7] = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
const unsigned char SCCard_GlobalPlatform::oberthurCardManagerAid[8] = {0xA0, 0x00, 0x00, 0x00,
                                                                        0x03, 0x00, 0x00, 0x00};

void SCCard_GlobalPlatform::SetConfiguration(const IConfiguration* configuration) { g_configuration = configuration; }

bool SCCard_GlobalPlatform::GetDefaultGpKey(unsigned char key[16])
{
  if (key == nullptr)
    return false;
  if (g_configuration != nullptr) {
    std::string text;
    bool found = g_configuration->getValue("smartcard", kDefaultGpKeySetting, text);
    bool ok = found && parseKey16(text, key);
    ZeroizeMemory(&text[0], text.size());
    if (ok)
      return true;
  }
  return parseKey16(kDefaultGpKeyDefault, key);
}

// ---- construction ------------------------------------------------------------------

SCCard_GlobalPlatform::SCCard_GlobalPlatform() = default;

SCCard_GlobalPlatform::SCCard_GlobalPlatform(SCReader* r, bool readerOwnsCard) : SCCard(r, readerOwnsCard) {}

SCCard_GlobalPlatform::~SCCard_GlobalPlatform()
{
  DestroyISDHeader();
  DestroyCardRecognitionData();
}

long SCCard_GlobalPlatform::CopySharedClassState(SCCard_GlobalPlatform* to, const SCCard_GlobalPlatform* from)
{
  if (to == nullptr || from == nullptr)
    return SC_E_BAD_USAGE;
  if (to == from)
    return SC_OK;
  if (from->m_recognizedAidLen != 0) {
    std::memcpy(to->m_recognizedAid, from->m_recognizedAid, sizeof to->m_recognizedAid);
    to->m_recognizedAidLen = from->m_recognizedAidLen;
  }
  to->DestroyISDHeader();
  if (from->m_isdHeader == SCFileHeader::NoneMarker())
    to->m_isdHeader = SCFileHeader::NoneMarker();
  else if (from->m_isdHeader != nullptr)
    to->m_isdHeader = from->m_isdHeader->Duplicate();
  to->DestroyCardRecognitionData();
  if (from->m_crd == kAbsentCrd)
    to->m_crd = kAbsentCrd;
  else if (from->m_crd != nullptr)
    to->m_crd = static_cast<SCFileHeader_GlobalPlatform*>(from->m_crd->Duplicate());
  to->logFlags = from->logFlags;
  to->selectSupport = from->selectSupport;
  std::memcpy(to->m_selectedAid, from->m_selectedAid, sizeof to->m_selectedAid);
  to->m_selectedAidLen = from->m_selectedAidLen;
  // The secure-messaging context has no copy operation: a target keeps its own
  // context when the source has one, and loses it when the source has none.
  if (from->smContext == nullptr)
    to->DestroySMContext();
  return SC_OK;
}

// ---- recognition -------------------------------------------------------------------

long SCCard_GlobalPlatform::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  SCCard_GlobalPlatform* card = new (std::nothrow) SCCard_GlobalPlatform();
  if (card == nullptr)
    return SC_E_NO_MEMORY;
  // The probe borrows the reader; the object is handed out detached.
  card->reader = reader;
  long r = card->GPCheckIfCompatible();
  card->reader = nullptr;
  if (r != 0) {
    delete card;
    return r;
  }
  *pNewCard = card;
  return SC_OK;
}

long SCCard_GlobalPlatform::OnReconnect(unsigned long flags) { return SCCard::OnReconnect(flags); }

SCFileHeader* SCCard_GlobalPlatform::CreateNewFileHeader(bool fcp) const { return SCFileHeader::CreateNew(fcp); }

// ---- selection ----------------------------------------------------------------------

long SCCard_GlobalPlatform::ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char p2,
                                            SCFileHeader** header)
{
  if (aid == nullptr)
    length = 0;
  if (header != nullptr)
    *header = nullptr;
  if (length > 255)
    return SC_E_BAD_PARAMS;
  unsigned char response[258];
  unsigned short received = 256;
  long r = SendCommand_noSM(0x00, 0xA4, 0x04, p2, length != 0 ? aid : nullptr, length, response, &received);
  if (r < 0)
    return r;
  if (lastSW != 0x9000 && (lastSW >> 8) != 0x61)
    return StatusCode();
  long headerResult = SC_OK;
  if (received != 0 && header != nullptr)
    headerResult = CreateAndReadFileHeader(header, response, received);

  bool dfNameFound = false;
  if (received != 0) {
    size_t hl = 0, vl = 0, el = 0;
    const unsigned char* name = asnBerTlvFindObject(response, received, 0x84, &hl, &vl, &el, 1);
    if (name != nullptr) {
      unsigned int n = vl > 16 ? 16 : vl;
      std::memset(m_selectedAid, 0, sizeof m_selectedAid);
      std::memcpy(m_selectedAid, name + hl, n);
      m_selectedAidLen = static_cast<unsigned short>(n);
      dfNameFound = true;
    }
    const unsigned char* cm = GetCardManagerAppletAID();
    unsigned short cmLen = GetCardManagerAppletAIDLen();
    if (length == 0 || (cm != nullptr && cmLen != 0 && sameAid(aid, length, cm, cmLen)))
      UpdateISDHeaderFromData(response, received);
  }
  if (!dfNameFound) {
    unsigned int n = length > 16 ? 16 : length;
    std::memset(m_selectedAid, 0, sizeof m_selectedAid);
    if (n != 0)
      std::memcpy(m_selectedAid, aid, n);
    m_selectedAidLen = static_cast<unsigned short>(n);
  }
  ZeroizeMemory(response, sizeof response);
  if (headerResult < 0)
    return headerResult;
  return SC_OK;
}

bool SCCard_GlobalPlatform::UpdateISDHeaderFromData(const unsigned char* data, unsigned int length)
{
  SCFileHeader_GlobalPlatform* h = new (std::nothrow) SCFileHeader_GlobalPlatform(SC_FH_FCI);
  if (h == nullptr)
    return false;
  if (h->Read(data, length) < 0) {
    delete h;
    return false;
  }
  DestroyISDHeader();
  m_isdHeader = h;
  return true;
}

void SCCard_GlobalPlatform::DestroyISDHeader()
{
  SCFileHeader::Destroy(m_isdHeader);
  m_isdHeader = nullptr;
}

void SCCard_GlobalPlatform::DestroyCardRecognitionData()
{
  if (m_crd != kAbsentCrd)
    delete m_crd;
  m_crd = nullptr;
}

long SCCard_GlobalPlatform::ReselectApplet(const unsigned char* aid, unsigned short length)
{
  if (length == 0 || sameAid(aid, length, m_selectedAid, m_selectedAidLen))
    return SC_OK;
  long r = ChangeDirByName(aid, length, 0, nullptr);
  return r == SC_E_FILE_NOT_FOUND ? SC_OK : r;
}

long SCCard_GlobalPlatform::ReadISDHeader()
{
  unsigned char remembered[16];
  std::memcpy(remembered, m_selectedAid, sizeof remembered);
  const unsigned short rememberedLen = m_selectedAidLen;
  SCFileHeader* h = nullptr;
  long r = SelectCardManagerApplet(&h);
  // The header is kept in the GlobalPlatform class, whose accessors read the
  // recognition data inside it.
  if (h != nullptr && dynamic_cast<SCFileHeader_GlobalPlatform*>(h) == nullptr) {
    SCFileHeader_GlobalPlatform* gp = new (std::nothrow) SCFileHeader_GlobalPlatform(SC_FH_FCI);
    if (gp != nullptr && gp->Copy(*h) < 0) {
      delete gp;
      gp = nullptr;
    }
    SCFileHeader::Destroy(h);
    h = gp;
  }
  if (h != m_isdHeader)
    DestroyISDHeader();
  m_isdHeader = h != nullptr ? h : SCFileHeader::NoneMarker();
  if (r < 0)
    return r;
  return ReselectApplet(remembered, rememberedLen);
}

SCFileHeader* SCCard_GlobalPlatform::GetISDHeader()
{
  if (m_isdHeader == nullptr)
    ReadISDHeader();
  return m_isdHeader == SCFileHeader::NoneMarker() ? nullptr : m_isdHeader;
}

const unsigned char* SCCard_GlobalPlatform::GetCardManagerAppletAID() const
{
  if (m_isdHeader == nullptr || m_isdHeader == SCFileHeader::NoneMarker())
    return nullptr;
  unsigned short n = 0;
  const unsigned char* aid = m_isdHeader->GetAid(&n);
  return n != 0 ? aid : nullptr;
}

unsigned short SCCard_GlobalPlatform::GetCardManagerAppletAIDLen() const
{
  if (m_isdHeader == nullptr || m_isdHeader == SCFileHeader::NoneMarker())
    return 0;
  unsigned short n = 0;
  return m_isdHeader->GetAid(&n) != nullptr ? n : 0;
}

const unsigned char* SCCard_GlobalPlatform::GetRecognizedAppletAID(unsigned short* length) const
{
  if (length != nullptr)
    *length = m_recognizedAidLen;
  return m_recognizedAidLen != 0 ? m_recognizedAid : nullptr;
}

long SCCard_GlobalPlatform::SelectRecognizedApplet(SCFileHeader** header)
{
  unsigned short n = 0;
  const unsigned char* aid = GetRecognizedAppletAID(&n);
  if (aid == nullptr || n == 0 || allZero(aid, n))
    return SC_E_UNSUPPORTED_FEATURE;
  return ChangeDirByName(aid, n, 0, header);
}

long SCCard_GlobalPlatform::SelectCardManagerApplet(SCFileHeader** header)
{
  return ChangeDirByName(nullptr, 0, 0, header);
}

bool SCCard_GlobalPlatform::IsSelectedRecognizedApplet() const
{
  unsigned short n = 0;
  const unsigned char* aid = GetRecognizedAppletAID(&n);
  return aid != nullptr && n != 0 && m_selectedAidLen != 0 && !allZero(m_selectedAid, m_selectedAidLen) &&
         sameAid(aid, n, m_selectedAid, m_selectedAidLen);
}

bool SCCard_GlobalPlatform::IsSelectedCardManagerApplet() const
{
  if (m_selectedAidLen == 0 || allZero(m_selectedAid, m_selectedAidLen))
    return true;
  if (IsSelectedRecognizedApplet())
    return false;
  const unsigned char* cm = GetCardManagerAppletAID();
  unsigned short cmLen = GetCardManagerAppletAIDLen();
  if (cm == nullptr || cmLen == 0)
    return true;
  return sameAid(cm, cmLen, m_selectedAid, m_selectedAidLen);
}

// ---- GET DATA and the Card Recognition Data ----------------------------------------

long SCCard_GlobalPlatform::GPGetData(unsigned short tag, unsigned char* buffer, unsigned short size)
{
  SCTransactionGuard guard(*this, true);
  unsigned char internal[258];
  const bool direct = buffer != nullptr && size >= 256;
  unsigned char* dst = direct ? buffer : internal;
  unsigned short received = 256;
  const unsigned char p1 = static_cast<unsigned char>(tag >> 8), p2 = static_cast<unsigned char>(tag);
  // The security domain's data: inside its own channel the command goes
  // under that channel, never under the applet's secure messaging, which
  // the security domain does not take (the card then answers as the applet).
  const bool appletChannel = smContext != nullptr && (smContext->GetMode() < SCSmCtx::mode_gp_scp01 ||
                                                      smContext->GetMode() > SCSmCtx::mode_gp_scp03);
  auto send = [&](unsigned char cla, unsigned char* out, unsigned short* length) {
    return appletChannel ? SendCommand_noSM(cla, 0xCA, p1, p2, nullptr, 0, out, length)
                         : SendCommand(cla, 0xCA, p1, p2, nullptr, 0, out, length);
  };
  long r = send(0x80, dst, &received);
  if (r < 0)
    return r;
  if (lastSW == 0x6E00) {
    received = 256;
    r = send(0x00, internal, &received);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return StatusCode();
    // The class-00 form answers the bare value: wrap it under the tag.
    size_t need = asnBerTlvGetLengthOfObject(tag, received);
    long out = SC_E_INSUFFICIENT_BUFFER;
    if (buffer != nullptr && need <= size) {
      std::memmove(internal + (need - received), internal, received);
      size_t hl = asnBerTlvWriteHeader(tag, received, buffer, size);
      std::memcpy(buffer + hl, internal + (need - received), received);
      out = static_cast<long>(need);
    }
    ZeroizeMemory(internal, sizeof internal);
    return out;
  }
  if (lastSW != 0x9000)
    return StatusCode();
  if (!direct) {
    long out = received;
    if (buffer != nullptr && received > 0) {
      if (size >= received)
        std::memcpy(buffer, internal, received);
      else
        out = SC_E_INSUFFICIENT_BUFFER;
    }
    ZeroizeMemory(internal, sizeof internal);
    return out;
  }
  return received;
}

long SCCard_GlobalPlatform::GPGetData(unsigned short tag, SCFileHeader* header)
{
  unsigned char buffer[258];
  long r = GPGetData(tag, buffer, 256);
  if (r < 0)
    return r;
  if (header != nullptr) {
    long p = header->Read(buffer, static_cast<unsigned int>(r));
    if (p < 0)
      return p;
  }
  return r;
}

long SCCard_GlobalPlatform::GPGetCardData(SCFileHeader* header) { return GPGetData(0x0066, header); }

long SCCard_GlobalPlatform::ReadCardRecognitionData()
{
  SCFileHeader_GlobalPlatform fresh(SC_FH_FCI);
  long r = GPGetCardData(&fresh);
  DestroyCardRecognitionData();
  if (r < 0) {
    m_crd = kAbsentCrd;
    return r;
  }
  SCFileHeader* dup = fresh.Duplicate();
  m_crd = dup != nullptr ? static_cast<SCFileHeader_GlobalPlatform*>(dup) : kAbsentCrd;
  return r;
}

const SCFileHeader* SCCard_GlobalPlatform::GetCardRecognitionData()
{
  if (m_crd != nullptr)
    return m_crd == kAbsentCrd ? nullptr : m_crd;
  if (SCFileHeader* isd = GetISDHeader())
    return isd;
  ReadCardRecognitionData();
  return m_crd == kAbsentCrd ? nullptr : m_crd;
}

long SCCard_GlobalPlatform::GetCardRecognitionData(const SCFileHeader_GlobalPlatform** crd)
{
  if (crd != nullptr)
    *crd = nullptr;
  unsigned char remembered[16];
  std::memcpy(remembered, m_selectedAid, sizeof remembered);
  const unsigned short rememberedLen = m_selectedAidLen;
  SCFileHeader* h = nullptr;
  long r = SelectCardManagerApplet(&h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  ReselectApplet(remembered, rememberedLen);

  if (h != nullptr) {
    if (m_isdHeader == nullptr || m_isdHeader == SCFileHeader::NoneMarker()) {
      m_isdHeader = new (std::nothrow) SCFileHeader_GlobalPlatform(SC_FH_FCI);
    }
    if (m_isdHeader == nullptr || m_isdHeader->Copy(*h) < 0) {
      SCFileHeader::Destroy(m_isdHeader);
      m_isdHeader = SCFileHeader::NoneMarker();
    }
    SCFileHeader::Destroy(h);
  } else {
    DestroyISDHeader();
    m_isdHeader = SCFileHeader::NoneMarker();
  }

  SCFileHeader_GlobalPlatform* isd = nullptr;
  if (m_isdHeader != SCFileHeader::NoneMarker() && m_isdHeader != nullptr)
    isd = dynamic_cast<SCFileHeader_GlobalPlatform*>(m_isdHeader);
  if (isd != nullptr && isd->GetCRDGlobalPlatformVersion() != 0) {
    DestroyCardRecognitionData();
    SCFileHeader* dup = isd->Duplicate();
    m_crd = dup != nullptr ? static_cast<SCFileHeader_GlobalPlatform*>(dup) : kAbsentCrd;
    if (crd != nullptr && m_crd != kAbsentCrd)
      *crd = m_crd;
    return m_crd != kAbsentCrd ? SC_OK : SC_E_NO_MEMORY;
  }
  r = ReadCardRecognitionData();
  if (r < 0)
    return r;
  if (crd != nullptr && m_crd != kAbsentCrd)
    *crd = m_crd;
  return SC_OK;
}

long SCCard_GlobalPlatform::GPCheckIfCompatible()
{
  const SCFileHeader_GlobalPlatform* crd = nullptr;
  long r = GetCardRecognitionData(&crd);
  if (r < 0)
    return r;
  return crd != nullptr && crd->IsCRDGlobalPlatformHeader() ? SC_OK : SC_E_CARD_UNSUPPORTED;
}

// ---- identity ------------------------------------------------------------------------

const char* SCCard_GlobalPlatform::GetCardName() const { return "Global Platform Card"; }

namespace {
const SCFileHeader_GlobalPlatform* asGp(const SCFileHeader* h)
{
  return dynamic_cast<const SCFileHeader_GlobalPlatform*>(h);
}
}  // namespace

long SCCard_GlobalPlatform::GetCardVersion()
{
  const SCFileHeader_GlobalPlatform* crd = asGp(GetCardRecognitionData());
  return crd != nullptr ? static_cast<long>(crd->GetCRDGlobalPlatformVersion()) : 0;
}

long SCCard_GlobalPlatform::GetChipVersion()
{
  const SCFileHeader_GlobalPlatform* crd = asGp(GetCardRecognitionData());
  unsigned char protocol = 0, option = 0;
  if (crd == nullptr || !crd->GetCRDSecureChannelProtocol(protocol, option))
    return 0;
  return static_cast<long>(static_cast<unsigned long>(protocol) << 24 | static_cast<unsigned long>(option) << 16);
}

long SCCard_GlobalPlatform::GetCardType(int* model) const
{
  if (model != nullptr) {
    *model = 0;
    const SCFileHeader_GlobalPlatform* crd =
        m_crd != nullptr && m_crd != kAbsentCrd ? m_crd
        : (m_isdHeader != nullptr && m_isdHeader != SCFileHeader::NoneMarker()) ? asGp(m_isdHeader)
                                                                                : nullptr;
    unsigned char protocol = 0, option = 0;
    if (crd != nullptr && crd->GetCRDSecureChannelProtocol(protocol, option))
      *model = protocol * 256 + option;
  }
  return 6;
}

long SCCard_GlobalPlatform::GetCardInfo(SCCardInfo_t* info) const
{
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  info->capabilities[11] = 0x03;
  int model = 0;
  info->cardType = GetCardType(&model);
  info->model = model;
  return SC_OK;
}

long SCCard_GlobalPlatform::InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus,
                                           const char*, int, const unsigned char*, unsigned int, const char*,
                                           PinInitParams*, const char*, PinInitParams*, const unsigned char*,
                                           unsigned int)
{
  return SC_E_UNSUPPORTED_FEATURE;
}

long SCCard_GlobalPlatform::DeleteCard() { return SC_E_UNSUPPORTED_FEATURE; }

long SCCard_GlobalPlatform::TerminateCard() { return SC_E_UNSUPPORTED_FEATURE; }

long SCCard_GlobalPlatform::ReadCardIdData(unsigned char* buffer, unsigned int size)
{
  const SCFileHeader_GlobalPlatform* crd = nullptr;
  long r = GetCardRecognitionData(&crd);
  if (r < 0)
    return r;
  unsigned int n = 0;
  const unsigned char* body = crd != nullptr ? crd->GetCardRecognitionDataBody(n) : nullptr;
  if (body == nullptr)
    return SC_E_NO_REFERENCED_DATA;
  if (buffer == nullptr)
    return n;
  if (size < n)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, body, n);
  return n;
}

long SCCard_GlobalPlatform::GetCardSerialNumber(unsigned char* buffer, unsigned int size)
{
  const SCFileHeader_GlobalPlatform* crd = nullptr;
  long r = GetCardRecognitionData(&crd);
  if (r < 0)
    return r;
  unsigned short n = 0;
  const unsigned char* cplc = nullptr;
  if (crd != nullptr) {
    cplc = crd->GetDataObject(0x9F6E, &n);
    if (cplc == nullptr)
      cplc = crd->GetDataObject(0x9F7F, &n);
  }
  SCFileHeader_GlobalPlatform temp(SC_FH_GP_CARD_DATA);
  if (cplc == nullptr) {
    r = GPGetData(0x9F7F, &temp);
    if (r < 0)
      return r;
    // The answer is the 9F7F object itself; its value is the CPLC data.
    cplc = temp.GetDataObject(0x9F7F, &n);
    if (cplc == nullptr) {
      unsigned int len = 0;
      cplc = temp.GetHeaderData(&len);
      n = static_cast<unsigned short>(len);
    }
  }
  if (cplc == nullptr || n != 42)
    return SC_E_NO_REFERENCED_DATA;
  if (size < 8)
    return SC_E_INSUFFICIENT_BUFFER;
  if (buffer != nullptr) {
    buffer[0] = cplc[10];
    buffer[1] = cplc[11];
    buffer[2] = cplc[16];
    buffer[3] = cplc[17];
    std::memcpy(buffer + 4, cplc + 12, 4);
  }
  return 8;
}

// ---- secure messaging ------------------------------------------------------------------

bool SCCard_GlobalPlatform::ResolveSMMode(SCSmCtx::SMMode& mode, SCSmCtx::SMModeImpl& impl)
{
  if (mode != SCSmCtx::mode_default && impl != SCSmCtx::impl_default)
    return true;
  const SCFileHeader_GlobalPlatform* crd = asGp(GetCardRecognitionData());
  unsigned char protocol = 0, option = 0;
  if (crd == nullptr || !crd->GetCRDSecureChannelProtocol(protocol, option))
    return false;
  if (mode == SCSmCtx::mode_default) {
    switch (protocol) {
    case 0x01: mode = SCSmCtx::mode_gp_scp01; break;
    case 0x02: mode = SCSmCtx::mode_gp_scp02; break;
    case 0x10: mode = static_cast<SCSmCtx::SMMode>(5); break;
    default: return false;
    }
  }
  if (impl == SCSmCtx::impl_default)
    impl = static_cast<SCSmCtx::SMModeImpl>(option);
  return true;
}

bool SCCard_GlobalPlatform::CreateSMContext(SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl)
{
  if (!ResolveSMMode(mode, impl))
    return false;
  if (smContext != nullptr) {
    bool same = smContext->GetMode() == mode && smContext->GetModeImpl() == impl;
    return smContext->SetupMode(mode, impl, same);
  }
  SCSmCtx* ctx = new (std::nothrow) SCSmCtx(mode, impl);
  if (ctx == nullptr)
    return false;
  DestroySMContext();
  smContext = ctx;
  return true;
}

bool SCCard_GlobalPlatform::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  if (SCCard::IsCommandSensitive(header, length))
    return true;
  return header != nullptr && length >= 2 && (header[0] & 0xF0) == 0x80 && (header[1] == 0xD8 || header[1] == 0xE6);
}
