// The ClassIC applet driver: recognition, applet selection, identity, free
// space and the masking of security-object values in the command log.
#include "sc_card_classic.h"

#include <cstring>
#include <new>

#include "StrUtils.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "sc_atr.h"
#include "sc_buffer.h"
#include "sc_fileheader_classic.h"

namespace {

// FID of the master file. Selections that start here do not depend on the current directory, which
// is why they can be repeated after the applet was selected again.
constexpr unsigned short kMF = 0x3F00;
constexpr unsigned int kCplcLength = 42;
constexpr std::int32_t kClassICType = 4;

// 61xx counts as success next to 9000, because it reports that the command worked and that more
// response bytes are waiting.
bool isSuccess(unsigned short sw) { return sw == 0x9000 || (sw >> 8) == 0x61; }

// Compares only the bits set in the row's mask, but needs the exact length. For example, mask 70
// on the life-cycle byte lets 01, 07, 0F and 82 match the same row, since none of them has a bit
// of 70 set. A row of length 0 matches nothing.
bool rowMatches(const SCCard_ClassIC::CardRow& row, const unsigned char* atr, unsigned int length)
{
  if (row.length == 0 || row.length != length)
    return false;
  for (unsigned int i = 0; i < length; ++i)
    if (((atr[i] ^ row.atr[i]) & row.mask[i]) != 0)
      return false;
  return true;
}

// Returns true only with at least one historical byte, so callers may read hb[0] without a check
// of their own. The pointer refers to bytes found by the analysis, not to a copy made here.
bool historicalBytes(const unsigned char* atr, unsigned int length, const unsigned char** hb, size_t* hbLen)
{
  *hb = nullptr;
  *hbLen = 0;
  if (!SCAnalyzeAtr(atr, length, hb, hbLen, nullptr, nullptr, nullptr))
    return false;
  return *hb != nullptr && *hbLen != 0;
}

}  // namespace

// ---- tables ---------------------------------------------------------------------

#define FF17 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
// The order is part of the logic: rows 0 to 2 have model 0, rows 3 and 4 have model 50, and row 5
// is the fallback whose length 0 keeps it from matching an ATR. Code elsewhere tests the row
// number directly, so a row inserted or moved changes recognition, reconnecting and the card
// version. The masks ignore the last two historical bytes and, in the 21-byte rows, the final
// check byte.
const SCCard_ClassIC::CardRow SCCard_ClassIC::cardInfo[6] = {
    {"ClassIC", 0, 16,
     {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x07, 0x90, 0x00},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x00, 0x00}},
    {"ClassIC T=1", 0, 21,
     {0x3B, 0xFB, 0x96, 0x00, 0x00, 0x81, 0x31, 0xFE, 0x45, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x0F,
      0x90, 0x00, 0x8F},
     {FF17, 0x70, 0x00, 0x00, 0x00}},
    {"ClassIC T=1 115k", 0, 21,
     {0x3B, 0xFB, 0x18, 0x00, 0x00, 0x81, 0x31, 0xFE, 0x45, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x0F,
      0x90, 0x00, 0x32},
     {FF17, 0x70, 0x00, 0x00, 0x00}},
    {"ClassIC-O", 50, 16,
     {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xC0, 0x64, 0x77, 0xE9, 0x10, 0x00, 0x01, 0x90, 0x00},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x00, 0x00}},
    {"ClassIC-O T=1", 50, 21,
     {0x3B, 0xFB, 0x96, 0x00, 0x00, 0x81, 0x31, 0xFE, 0x45, 0x00, 0x31, 0xC0, 0x64, 0x77, 0xE9, 0x10, 0x00, 0x0F,
      0x90, 0x00, 0xE2},
     {FF17, 0x70, 0x00, 0x00, 0x00}},
    {"ClassIC-any", 200, 0, {}, {}},
};
#undef FF17

// The same four bytes follow the 54 in the ATRs of rows 0 to 2: compact TLV tag 5, length 4.
const unsigned char SCCard_ClassIC::karvenClassICV1IssuerData[4] = {0x27, 0xE6, 0x01, 0x00};
// The same four bytes follow the 64 in the ATRs of rows 3 and 4: compact TLV tag 6, length 4.
const unsigned char SCCard_ClassIC::oberthurClassICV1PreissuerData[4] = {0x77, 0xE9, 0x10, 0x00};
const unsigned char SCCard_ClassIC::packageAid[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00, 0x00,
                                                      0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};
const unsigned char SCCard_ClassIC::installAid[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00, 0x00,
                                                      0x07, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04};
// Sent by the recognition probe, and the AID reported when the base class has none to offer.
const unsigned char SCCard_ClassIC::appletId[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x03, 0x00,
                                                    0x06, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};

// Leaves the row at -1, so the name is "Unknown" and the model -1 until recognition fills in the
// row and the life cycle.
SCCard_ClassIC::SCCard_ClassIC() = default;

SCCard_ClassIC::SCCard_ClassIC(SCReader* r, bool readerOwnsCard) : SCCard_GlobalPlatform(r, readerOwnsCard) {}

// ---- recognition ----------------------------------------------------------------

int SCCard_ClassIC::LifeCycleFromAtr(const unsigned char* atr, unsigned int length)
{
  const unsigned char* hb = nullptr;
  size_t n = 0;
  if (!historicalBytes(atr, length, &hb, &n))
    return -1;
  // With the historical bytes 00 31 E8 54 27 E6 01 00 07 90 00, n is 11 and hb[8] gives 07; the
  // two bytes after it are a status word.
  if (hb[0] == 0x00 && n >= 4)
    return hb[n - 3];
  return 0;
}

// byTable tells an exact table match from a guess by markers. Recognition keeps a table match even
// when the applet does not answer, but drops a guess in that case.
int SCCard_ClassIC::RowFromAtr(const unsigned char* atr, unsigned int length, bool* byTable)
{
  if (byTable != nullptr)
    *byTable = false;
  // Stops before row 5, which is the result for no match and not a pattern.
  for (int row = 0; row < 5; ++row) {
    if (rowMatches(cardInfo[row], atr, length)) {
      if (byTable != nullptr)
        *byTable = true;
      return row;
    }
  }
  const unsigned char* hb = nullptr;
  size_t n = 0;
  if (!historicalBytes(atr, length, &hb, &n))
    return 5;
  // The leading 00 is the category indicator and not a compact TLV object, so the search has to
  // start behind it.
  if (hb[0] == 0x00) {
    ++hb;
    --n;
  }
  size_t vl = 0;
  // The markers cannot tell the transmission protocols apart, so a match yields the first row of
  // its family: 0 here, 3 for the pre-issuer data below.
  const unsigned char* issuer = asnCompactTlvFindObject(hb, n, 5, &vl);
  if (issuer != nullptr && vl == 4 && std::memcmp(issuer, karvenClassICV1IssuerData, 4) == 0)
    return 0;
  const unsigned char* pre = asnCompactTlvFindObject(hb, n, 6, &vl);
  if (pre != nullptr)
    return vl == 4 && std::memcmp(pre, oberthurClassICV1PreissuerData, 4) == 0 ? 3 : 5;
  return 5;
}

// Takes the row and life cycle from the ATR, then probes for the applet unless the ATR already
// says it is active. The new object goes to the caller through pNewCard, which stays null on every
// error. The object is built without a reader; this function uses the reader only for the ATR and
// the probe.
long SCCard_ClassIC::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  unsigned char atr[36];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  // An ATR too long for 36 bytes cannot match a row, so this means a foreign card and not a reader
  // failure.
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;

  bool byTable = false;
  const int row = RowFromAtr(atr, atrLen, &byTable);
  int lifeCycle = LifeCycleFromAtr(atr, atrLen);
  if (lifeCycle < 0)
    lifeCycle = 0;

  bool selected = false;
  // Life cycle 1 on rows 0 to 2 is taken to mean that the applet is already selected after reset,
  // so no command is sent. Rows 3 to 5 are probed whatever their life-cycle byte says.
  if (lifeCycle == 1 && row <= 2) {
    selected = true;
  } else {
    // SELECT by name: 00 A4 04 00, the length 10 hex and the 16 AID bytes, sent through the reader
    // because no card object exists yet.
    unsigned char cmd[5 + sizeof appletId] = {0x00, 0xA4, 0x04, 0x00, sizeof appletId};
    std::memcpy(cmd + 5, appletId, sizeof appletId);
    unsigned char resp[258];
    unsigned int respLen = sizeof resp;
    const bool log = (SCCard::GetDefaultLogFlags() & LOG_APDU) != 0;
    if (log)
      SCCard::writeLogCommandData(reader->GetName(), 0x00, 0xA4, 0x04, 0x00, appletId, sizeof appletId, nullptr,
                                  "COMMAND SENT: ", -1);
    r = reader->TransmitAPDU(cmd, sizeof cmd, resp, &respLen);
    // Only a missing card or reader subsystem ends recognition here. Any other transmission error
    // leaves sw at 0 and counts as a failed probe.
    if (r == SC_E_NO_SMARTCARD || r == SC_E_NO_READER_SUBSYSTEM)
      return r;
    unsigned short sw = 0;
    if (r >= 0 && respLen >= 2) {
      sw = static_cast<unsigned short>(resp[respLen - 2] << 8 | resp[respLen - 1]);
      if (log) {
        // The status word is logged separately, so its two bytes are taken off the length.
        unsigned short shown = static_cast<unsigned short>(respLen - 2);
        SCCard::writeLogResponseData(reader->GetName(), sw, resp, &shown, "COMMAND RESPONSE: ");
      }
    } else if (log) {
      SCCard::writeLogError(reader->GetName(), r < 0 ? r : SC_E_INVALID_DATA_FORMAT, "COMMAND RESPONSE: ");
    }
    if (isSuccess(sw)) {
      lifeCycle = 1;
      selected = true;
    } else if (!byTable) {
      // Without a table match the probe is the only proof of a ClassIC card. With one, the card is
      // accepted with the life cycle from its ATR, so a card that does not answer for its applet
      // is still recognized.
      return SC_E_CARD_UNSUPPORTED;
    }
  }

  SCCard_ClassIC* card = new (std::nothrow) SCCard_ClassIC();
  if (card == nullptr)
    return SC_E_NO_MEMORY;
  card->m_row = row;
  card->m_lifeCycle = lifeCycle;
  // Records the AID only when the applet is known to be selected; otherwise the object starts
  // without a selected application.
  if (selected) {
    std::memcpy(card->m_selectedAid, appletId, sizeof appletId);
    card->m_selectedAidLen = sizeof appletId;
  }
  *pNewCard = card;
  return SC_OK;
}

// ---- applet selection ---------------------------------------------------------

long SCCard_ClassIC::SelectClassICApplet(SCFileHeader** header)
{
  // Virtual: a derived driver's own applet takes the place of ClassIC's.
  return SelectRecognizedApplet(header);
}

// Turns the outcome of the selection into the life-cycle value that GetCardLifeStatus translates:
// 1 when selected; 7 for model 0 or 82 for other models when the applet is not found; 0 for other
// errors, which makes the next status query read the ATR again.
long SCCard_ClassIC::SelectRecognizedApplet(SCFileHeader** header)
{
  int type = -1;
  GetCardType(&type);
  long r = SCCard_GlobalPlatform::SelectRecognizedApplet(header);
  if (r >= 0)
    m_lifeCycle = 1;
  else if (r == SC_E_FILE_NOT_FOUND)
    m_lifeCycle = type != 0 ? 0x82 : 7;
  else
    m_lifeCycle = 0;
  return r;
}

// Prefers the base class's AID, cut to 16 bytes, if at least one of these is not zero. An all-zero
// or empty AID counts as unset and gives way to appletId.
const unsigned char* SCCard_ClassIC::GetRecognizedAppletAID(unsigned short* length) const
{
  unsigned short n = 0;
  const unsigned char* aid = SCCard_GlobalPlatform::GetRecognizedAppletAID(&n);
  if (aid != nullptr && n != 0) {
    const unsigned short m = n > 16 ? 16 : n;
    for (unsigned short i = 0; i < m; ++i) {
      if (aid[i] != 0) {
        if (length != nullptr)
          *length = m;
        return aid;
      }
    }
  }
  if (length != nullptr)
    *length = sizeof appletId;
  return appletId;
}

long SCCard_ClassIC::OnReconnect(unsigned long flags)
{
  long r = SCCard_GlobalPlatform::OnReconnect(flags);
  // Rows 3 to 5 need the applet selected again, and the result of that selection is the one
  // returned. This matches recognition, which never assumes a selected applet for these rows.
  if (m_row > 2)
    return SelectClassICApplet(nullptr);
  return r;
}

// Selecting the applet again loses the directory that was current. A selection starting at the MF
// can therefore be repeated (result 1), while a relative one ends in SC_E_CARD_NEEDED_REINIT, so
// that the caller rebuilds its position first.
long SCCard_ClassIC::ReselectAfterLostChannel(long first, bool repeat, bool quietNotFound)
{
  if ((logFlags & LOG_APDU) != 0)
    logError(first, "COMMAND WARNING: Probably other application deselected ClassIC applet - re-selecting it again: ");
  long r = SelectClassICApplet(nullptr);
  if (r < 0) {
    // With quietNotFound, a missing applet leaves the caller with its original error, since the
    // first failure was then not caused by a lost channel.
    if (quietNotFound && r == SC_E_FILE_NOT_FOUND)
      return first;
    if ((logFlags & LOG_APDU) != 0)
      logError(r, "COMMAND WARNING: Could't select ClassIC applet: ");
    return r;
  }
  if (repeat)
    return 1;  // the caller repeats its selection
  if ((logFlags & LOG_APDU) != 0)
    logError(SC_E_CARD_NEEDED_REINIT, "COMMAND WARNING: current card state is not known: ");
  return SC_E_CARD_NEEDED_REINIT;
}

long SCCard_ClassIC::SelectById(unsigned short fid, SCFileHeader** header)
{
  if (fid == 0xFFFF) {
    if ((logFlags & LOG_APDU) != 0)
      logData("Implementation ERROR: Select Current File not available on ClassIC card");
    return SC_E_UNSUPPORTED_FEATURE;
  }
  // The guard's scope covers the first attempt, the re-selection and the repeat.
  SCTransactionGuard guard(*this, true);
  long r = SCCard_GlobalPlatform::SelectById(fid, header);
  // 6A86 is the one status taken as a sign that another application holds the channel. Other
  // failures go back unchanged, without a re-selection.
  if (r >= 0 || lastSW != 0x6A86)
    return r;
  // FID 0 is treated like 3F00, as a selection that does not need a current directory.
  const bool root = fid == kMF || fid == 0;
  long s = ReselectAfterLostChannel(r, root, false);
  if (s != 1)
    return s;
  // Drops a header left by the first attempt before the repeat writes a new pointer over it.
  if (header != nullptr) {
    SCFileHeader::Destroy(*header);
    *header = nullptr;
  }
  return SCCard_GlobalPlatform::SelectById(fid, header);
}

long SCCard_ClassIC::SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  SCTransactionGuard guard(*this, true);
  long r = SCCard_GlobalPlatform::SelectByPath(path, count, header);
  if (r >= 0 || lastSW != 0x6A86)
    return r;
  // 3F00 5015 can be repeated after the re-selection; 5015 alone depends on the lost directory and
  // cannot.
  const bool absolute = path != nullptr && count > 1 && path[0] == kMF;
  long s = ReselectAfterLostChannel(r, absolute, true);
  if (s != 1)
    return s;
  if (header != nullptr) {
    SCFileHeader::Destroy(*header);
    *header = nullptr;
  }
  return SCCard_GlobalPlatform::SelectByPath(path, count, header);
}

long SCCard_ClassIC::Select(unsigned char p1, const unsigned short* fids, unsigned short count,
                            SCFileHeader** header)
{
  // Cleared before any check, so an early error return does not leave a stale pointer with the
  // caller.
  if (header != nullptr)
    *header = nullptr;
  if (fids == nullptr)
    count = 0;
  // Sixteen FIDs of two bytes fill the 32-byte data buffer exactly.
  if (count > 16)
    return SC_E_BAD_PARAMS;
  // P1 values 1 and 2, which ask for a child directory or a file below the current one, are sent
  // as 0, a plain selection by identifier.
  if (p1 == 1 || p1 == 2)
    p1 = 0x00;
  unsigned char data[32];
  // FIDs go out high byte first: 3F00 becomes 3F 00.
  for (unsigned int i = 0; i < count; ++i) {
    data[2 * i] = static_cast<unsigned char>(fids[i] >> 8);
    data[2 * i + 1] = static_cast<unsigned char>(fids[i]);
  }
  unsigned char response[258];
  unsigned short received = 256;
  long r = SendCommand(0x00, 0xA4, p1, 0x00, count != 0 ? data : nullptr, static_cast<unsigned short>(2 * count),
                       response, &received);
  if (r < 0)
    return r;
  if (!isSuccess(lastSW))
    return StatusCode();
  // A successful selection without response data returns SC_OK with a null header, so callers must
  // check the pointer too.
  if (header != nullptr && received != 0) {
    r = CreateAndReadFileHeader(header, response, received);
    if (r < 0)
      return r;
    // A freshly read MF header is also passed on, so that the stored MF data follows the card.
    if (*header != nullptr && (*header)->GetFid() == kMF)
      UpdateMFHeader(*header);
  }
  return SC_OK;
}

// ---- identity -------------------------------------------------------------------

SCFileHeader* SCCard_ClassIC::CreateNewFileHeader(bool fcp) const { return SCFileHeader_ClassIC::CreateNew(fcp); }

const char* SCCard_ClassIC::GetCardName() const
{
  return m_row >= 0 && m_row <= 5 ? cardInfo[m_row].name : "Unknown";
}

// Puts the row into the second-lowest byte: row 3 gives 05040300. The value is computed once, so
// the row must be set before the first call.
long SCCard_ClassIC::GetCardVersion()
{
  if (m_cardVersion == -1)
    m_cardVersion = static_cast<std::int32_t>(0x05040000u | (static_cast<std::uint32_t>(m_row) << 8));
  return m_cardVersion;
}

long SCCard_ClassIC::GetChipVersion()
{
  if (m_chipVersion == -1)
    m_chipVersion = 0x050E1100;
  return m_chipVersion;
}

// The return value is the driver's fixed type 4; the model from the table (0, 50 or 200) comes
// back through the pointer, or -1 while the row is unset.
long SCCard_ClassIC::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = m_row >= 0 && m_row <= 5 ? cardInfo[m_row].cardType : -1;
  return kClassICType;
}

long SCCard_ClassIC::GetCardInfo(SCCardInfo_t* info) const
{
  static const unsigned char caps[64] = {
      0x04, 0x7F, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x11, 0x01, 0x07, 0x03, 0x5F, 0x00, 0x03, 0x08,
      0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  // Zeroed first, so an unset row yields zero capabilities and model -1 while the call still
  // returns SC_OK.
  std::memset(info, 0, sizeof *info);
  info->cardType = kClassICType;
  info->model = -1;
  if (m_row >= 0 && m_row <= 5) {
    std::memcpy(info->capabilities, caps, sizeof caps);
    info->model = cardInfo[m_row].cardType;
  }
  return SC_OK;
}

// A stored 0 means unknown and is looked up again in the ATR. The stored values 1, 7 and 82 become
// 3, 2 and 1; others, such as 0F, give -1.
long SCCard_ClassIC::GetCardLifeStatus()
{
  if (m_lifeCycle == 0) {
    if (reader == nullptr)
      return SC_E_CARD_NOT_CONNECTED;
    unsigned char atr[40];
    unsigned int atrLen = sizeof atr;
    long r = reader->GetCardResetData(atr, &atrLen);
    // An ATR too long for the buffer is not an error here; the life cycle stays 0 and the result
    // is -1.
    if (r < 0 && r != SC_E_INSUFFICIENT_BUFFER)
      return r;
    if (r >= 0) {
      int l = LifeCycleFromAtr(atr, atrLen);
      if (l < 0)
        return -1;
      m_lifeCycle = l;
    }
  }
  switch (m_lifeCycle) {
  case 1: return 3;
  case 7: return 2;
  case 0x82: return 1;
  default: return -1;
  }
}

// Tries the issuer security domain's header first, which needs no change of application once it
// was read, and asks the card manager only when the header has no value. Returns the number of
// bytes; a null buffer asks for the length only.
long SCCard_ClassIC::ReadCardIdData(unsigned char* buffer, unsigned int size)
{
  SCTransactionGuard guard(*this, true);
  if (!WasISDHeaderRead()) {
    long r = ReadISDHeader();
    if (r < 0)
      return r;
  }
  const SCFileHeader* h = GetISDHeader();
  if (h != nullptr) {
    const unsigned char* value = nullptr;
    unsigned short n = 0;
    unsigned short templLen = 0;
    const unsigned char* templ = h->GetDataObject(0xA5, &templLen);
    if (templ != nullptr) {
      // 9F6E is preferred over 9F7F. If the A5 template exists but holds neither, the search goes
      // on with GET DATA and not with the header's top level.
      for (unsigned int tag : {0x9F6Eu, 0x9F7Fu}) {
        size_t hl = 0, vl = 0, el = 0;
        const unsigned char* o = asnBerTlvFindObject(templ, templLen, tag, &hl, &vl, &el, 0);
        // The limit keeps the length from being cut when it is stored in 16 bits. The found
        // pointer is at the tag, so the header length is added to reach the value.
        if (o != nullptr && vl <= 0xFFFF) {
          value = o + hl;
          n = static_cast<unsigned short>(vl);
          break;
        }
      }
    } else {
      value = h->GetDataObject(0x9F6E, &n);
      if (value == nullptr)
        value = h->GetDataObject(0x9F7F, &n);
    }
    if (value != nullptr) {
      if (buffer == nullptr)
        return n;
      if (size < n)
        return SC_E_INSUFFICIENT_BUFFER;
      std::memcpy(buffer, value, n);
      return n;
    }
  }

  // This takes the channel away from the ClassIC applet, so each path from here on must pass the
  // re-selection near the end.
  long r = SelectCardManagerApplet(nullptr);
  long out = r;
  bool emptyElement = false;
  if (r >= 0) {
    unsigned char resp[258];
    unsigned short received = 256;
    r = SendCommand(0x80, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &received);
    if (r < 0) {
      out = r;
    } else if (lastSW == 0x9000) {
      unsigned int tag = 0;
      const unsigned char* v = nullptr;
      size_t vl = 0;
      size_t total = asnBerTlvReadObject(resp, received, &tag, &v, &vl);
      if (total == 0 || tag != 0x9F7F || (v == nullptr && vl != 0)) {
        out = SC_E_NO_REFERENCED_DATA;
      } else if (buffer != nullptr && vl > size) {
        out = SC_E_NO_REFERENCED_DATA;
      } else {
        if (buffer != nullptr && vl != 0)
          std::memcpy(buffer, v, vl);
        out = static_cast<long>(vl);
        emptyElement = vl == 0;
      }
    } else if (received == 0) {
      out = StatusCode();
    } else if (buffer != nullptr && received > size) {
      out = SC_E_INSUFFICIENT_BUFFER;
    } else {
      if (buffer != nullptr)
        std::memcpy(buffer, resp, received);
      out = received;
    }
  }
  // Runs even when the card manager refused, to bring the applet back. A failure here normally
  // does not replace the result; only after an empty element is it reported, and a missing applet
  // not even then.
  long s = SelectClassICApplet(nullptr);
  if (emptyElement && s < 0 && s != SC_E_FILE_NOT_FOUND)
    return s;
  return out;
}

long SCCard_ClassIC::GetCardSerialNumber(unsigned char* buffer, unsigned int size)
{
  unsigned char cplc[128];
  long r = ReadCardIdData(cplc, sizeof cplc);
  if (r < 0)
    return r;
  // The fixed offsets below hold only for the 42-byte CPLC layout, so data of another length is
  // refused.
  if (r != static_cast<long>(kCplcLength))
    return SC_E_NO_REFERENCED_DATA;
  if (buffer == nullptr)
    return 8;
  if (size < 8)
    return SC_E_INSUFFICIENT_BUFFER;
  // Joins three CPLC fields in an order of its own: fabrication date (10 and 11), batch (16 and
  // 17), then the chip's serial number (12 to 15). Changing the order would change the serial
  // number of every card already known to callers.
  buffer[0] = cplc[10];
  buffer[1] = cplc[11];
  buffer[2] = cplc[16];
  buffer[3] = cplc[17];
  std::memcpy(buffer + 4, cplc + 12, 4);
  return 8;
}

// ---- free space -------------------------------------------------------------------

long SCCard_ClassIC::ReadFreeCardSpace()
{
  SCTransactionGuard guard(*this, true);
  unsigned char resp[258];
  // Five bytes fit the two-byte tag, one length byte and a two-byte value.
  unsigned short received = 5;
  long r = SendCommand(0x80, 0xCA, 0xDF, 0x64, nullptr, 0, resp, &received);
  if (r < 0)
    return r;
  // The exchange itself follows a 6Cxx that fits the 5 bytes asked for; a
  // longer one is asked once here. Any further correction ends the read.
  if ((lastSW >> 8) == 0x6C && ((lastSW & 0xFF) == 0 || (lastSW & 0xFF) > 5)) {
    // 6C07 asks again for 7 bytes; 6C00 stands for 256.
    received = (lastSW & 0xFF) != 0 ? (lastSW & 0xFF) : 256;
    r = SendCommand(0x80, 0xCA, 0xDF, 0x64, nullptr, 0, resp, &received);
    if (r < 0)
      return r;
  }
  if (lastSW != 0x9000)
    return SC_E_UNSUPPORTED_FEATURE;
  unsigned int tag = 0;
  const unsigned char* v = nullptr;
  size_t vl = 0;
  // At most four value bytes fit the 32-bit sum below; an empty value is no answer.
  if (asnBerTlvReadObject(resp, received, &tag, &v, &vl) == 0 || v == nullptr || vl < 1 || vl > 4)
    return SC_E_UNSUPPORTED_FEATURE;
  std::uint32_t space = 0;
  // High byte first: the value 12 34 gives 1234 hex, 4660.
  for (size_t i = 0; i < vl; ++i)
    space = space << 8 | v[i];
  return static_cast<long>(space);
}

long SCCard_ClassIC::GetCardFreeSpace()
{
  // -1 marks an empty cache, so the card is asked again after InvalidateFreeSpace or when no read
  // has succeeded yet.
  if (m_freeSpace != -1)
    return static_cast<long>(m_freeSpace);
  return UpdateFreeCardSpace();
}

long SCCard_ClassIC::UpdateFreeCardSpace()
{
  long r = ReadFreeCardSpace();
  // A failed read keeps the previous value in the cache and reports the error.
  if (r >= 0)
    m_freeSpace = r;
  return r;
}

// ---- command log ------------------------------------------------------------------

bool SCCard_ClassIC::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  // Covers classes 80 to 8F, so the secure-messaging form 84 is caught like 80. What is not
  // matched here is left to the base class.
  if (header != nullptr && length >= 2 && (header[0] & 0xF0) == 0x80) {
    // PUT DATA of objects with key values, the key-change command, INSTALL.
    if (header[1] == 0xDA && length > 2 && header[2] == 0x01)
      return true;
    if (header[1] == 0x24 || header[1] == 0xE6)
      return true;
  }
  return SCCard_GlobalPlatform::IsCommandSensitive(header, length);
}

unsigned int SCCard_ClassIC::BsoVisibleLength(const unsigned char* data, unsigned short lc)
{
  // The fixed front part is 83 02 with two bytes, 85 08 with eight and 86 07 with seven, 23 bytes
  // in all. Data of another shape returns 0 and is hidden completely.
  if (data == nullptr || lc < 23 || data[0] != 0x83 || data[1] != 0x02 || data[4] != 0x85 || data[5] != 0x08 ||
      data[14] != 0x86 || data[15] != 0x07)
    return 0;
  unsigned int valueAt = 0;
  // The value follows its 8F tag and length byte, at 25. With the optional CB element, two bytes
  // plus 16 condition bytes, 8F moves to 41 and the value to 43. For 41 data bytes without CB, 25
  // are shown and 16 masked. Without an 8F in either place nothing is shown.
  if (lc >= 25 && data[23] == 0x8F)
    valueAt = 25;
  else if (lc >= 43 && data[23] == 0xCB && data[41] == 0x8F)
    valueAt = 43;
  const unsigned char cls = data[2], options = data[6], type = data[8];
  // Only combination objects and the RSA modulus carry nothing secret; every
  // other value stays hidden, whatever its class.
  if (type == 0x7F || (options == 0x22 && cls == 0x20))
    return lc;
  return valueAt;
}

void SCCard_ClassIC::logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                                const char* prefix)
{
  // Any other instruction ends a chain, so a later object write is examined from its start again.
  if (ins != 0xDA) {
    m_logContinuation = false;
    SCCard_GlobalPlatform::logCommand(cla, ins, p1, p2, data, lc, responseLength, prefix);
    return;
  }
  // The mask ignores the chaining bit 10 and the secure-messaging bits 0C, so the classes 00, 10,
  // 0C and 1C all reach the masking.
  if ((cla & 0xE3) == 0x00 && p1 == 0x01 && p2 == 0x6E) {
    // A protected object write carries secure-messaging objects, which at the
    // MAC-only level hold the value in clear: nothing of it is shown.
    const bool secured = (cla & 0x0C) != 0;
    // A continuation block starts in the middle of a value. Parsing it as an object could show
    // secret bytes, so it is hidden whole.
    const unsigned int visible = m_logContinuation || secured ? 0 : BsoVisibleLength(data, lc);
    const bool hidden = visible < lc;
    logCommandData(cla, ins, p1, p2, data, lc, responseLength, prefix, hidden ? static_cast<int>(visible) : -1);
    // Stays set while a hidden write is chained: after classes 10, 10 and 00 the last block is
    // still masked and then clears the flag. The flag must be updated after the visible length was
    // computed, because that uses the state left by the block before.
    m_logContinuation = hidden && (cla & 0x10) != 0;
    return;
  }
  m_logContinuation = false;
  SCCard_GlobalPlatform::logCommand(cla, ins, p1, p2, data, lc, responseLength, prefix);
}
