// The driver of the AuthentIC applet on CosmopolIC cards: recognition and use.
#include "sc_card_cosmopolic.h"

#include <cstring>
#include <new>
#include <string>

#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "sc_buffer.h"
#include "sc_fileheader_cosmopolic.h"

namespace {

// Never returns, so code after a passed COSMO_CHECK can rely on its condition. The line number is
// supplied by the macro and names the failed check, not this helper.
[[noreturn]] void assertionFailed(const char* expression, int line)
{
  throw ZirizException(std::string("Assertion ") + expression + " failed in libsmartcard/sc_card_cosmopolic", line);
}
// The do/while wrapper makes the check one statement, so it also works as the body of an unbraced
// if with an else. __LINE__ expands where the macro is used.
#define COSMO_CHECK(cond, text)        \
  do {                                 \
    if (!(cond))                       \
      assertionFailed(text, __LINE__); \
  } while (0)

// In READ BINARY a set top bit of P1 means a short EF identifier instead of an offset, so byte
// offsets must stay within 0x0000 to 0x7FFF.
constexpr unsigned int kOffsetLimit = 0x8000;
// Upper bound for each PIN block. SendPinCommand sizes its buffer from it, so textLength must
// apply this cap before a PIN gets there.
constexpr unsigned int kMaxPin = 64;
constexpr unsigned int kPukBlock = 16;
constexpr unsigned short kMF = 0x3F00;
// Block lengths tried, in order, after the card answered 6700 to the first.
constexpr unsigned int kRetryLengths[] = {64, 16, 8, 24, 32, 40, 48, 56};

// A negative length means NUL-terminated text; a length of zero or more is used as given, without
// looking for a terminator. Null text counts as 0. With cap 64, "1234" and length -1 give 4, while
// a length of 70 gives 64.
unsigned int textLength(const char* text, int length, unsigned int cap)
{
  if (text == nullptr)
    return 0;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  return static_cast<unsigned int>(n > cap ? cap : n);
}

// Rounds up to a multiple of 8: 0 stays 0, 4 becomes 8, 8 stays 8 and 9 becomes 16. Since kMaxPin
// is itself such a multiple, a capped PIN length never rounds past it.
unsigned int roundUp8(unsigned int n) { return (n + 7) & ~7u; }

}  // namespace

// Used to probe cards during recognition, and as the answer of GetRecognizedAppletAID when the
// object holds no AID of its own.
const unsigned char SCCard_CosmopolIC::defaultCosmopolICAppletId[16] = {
    0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x03, 0x03, 0x00, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x00, 0x02};

// Shorthand for the masks of the table below; undefined right after it so that the names don't
// leak into the rest of the file.
#define FF4 0xFF, 0xFF, 0xFF, 0xFF
#define FF8 FF4, FF4
// Each row holds an ATR, its mask, the length of both, a name and a model value. The row index is
// stored in m_cardType and compared with fixed numbers elsewhere, so rows must not be reordered.
// Rows 0 to 2 are accepted on the ATR alone. Mask bits of 0 are ignored: 0xF0 compares the high
// nibble only, 0x00 skips the byte.
const SCCosmopolICRow SCCard_CosmopolIC::cardInfo[kRowCount] = {
    {{0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x00, 0x00, 0x01, 0x90, 0x00},
     {FF8, FF4, 0xFF, 0x70, 0x00, 0x00},
     16, "CosmopolIC", 1},
    {{0x3B, 0x7F, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x53, 0x27, 0xE6, 0x00, 0x64, 0x90, 0xE3, 0x11, 0x00, 0x82, 0x90,
      0x00},
     {FF8, 0xFF, 0xFF, 0xFF, 0xF0, FF4, 0xFF, 0x70, 0x00, 0x00},
     20, "CosmopolIC-32", 0},
    {{0x3B, 0x7F, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x53, 0x27, 0xE6, 0x00, 0x64, 0x77, 0xE9, 0x10, 0x00, 0x01, 0x90,
      0x00},
     {FF8, 0xFF, 0xFF, 0xFF, 0xF0, FF4, 0xFF, 0xF9, 0xFF, 0xFF},
     20, "CosmopolIC-64", 1},
    {{0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xC0, 0x64, 0x90, 0xE3, 0x11, 0x00, 0x82, 0x90, 0x00},
     {FF8, FF4, 0xFF, 0x70, 0x00, 0x00},
     16, "CosmopolIC-32(2)", 50},
    {{0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xC0, 0x64, 0x77, 0xE9, 0x10, 0x00, 0x01, 0x90, 0x00},
     {FF8, FF8},
     16, "CosmopolIC-64(2)", 51},
};
#undef FF8
#undef FF4

SCCard_CosmopolIC::SCCard_CosmopolIC() = default;

SCCard_CosmopolIC::SCCard_CosmopolIC(SCReader* reader, bool readerOwnsCard)
    : SCCard_GlobalPlatform(reader, readerOwnsCard)
{
}

SCCard_CosmopolIC::~SCCard_CosmopolIC() = default;

// Matches the ATR against cardInfo first and falls back to selecting the applet. On success the
// caller receives a new object that was built without the reader; on every error return *pNewCard
// is null.
long SCCard_CosmopolIC::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  COSMO_CHECK(reader && pNewCard, "reader && pNewCard");
  *pNewCard = nullptr;
  // An ATR has at most 33 bytes, so one that doesn't fit here can't belong to a known card and is
  // reported as unsupported, not as a buffer error.
  unsigned char atr[36];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;
  int row = -1;
  for (int i = 0; i < kRowCount && row < 0; ++i) {
    if (atrLen != cardInfo[i].length)
      continue;
    bool match = true;
    // XOR leaves the differing bits and the mask keeps those that matter. In row 0, byte 13 is
    // 0x01 with mask 0x70: a card byte 0x81 gives 0x80 & 0x70 = 0 and matches, while 0x11 gives
    // 0x10 and fails.
    for (unsigned int k = 0; k < atrLen && match; ++k)
      match = ((atr[k] ^ cardInfo[i].atr[k]) & cardInfo[i].mask[k]) == 0;
    if (match)
      row = i;
  }
  // No ATR match, or a match in the later rows, isn't proof enough, so the applet itself has to
  // answer. Rows 0 to 2 skip this exchange with the card.
  if (row < 0 || row > 2) {
    // Ask the card whether it carries the applet.
    SCTransactionGuard guard(*reader, true);
    unsigned char resp[258];
    unsigned short le = reader->GetMaxApduRecvBytes();
    // Keeps the requested length within a short response and within resp, even when the reader can
    // receive more.
    if (le > 256)
      le = 256;
    unsigned short got = le;
    // No card object exists yet, so the class-wide default flags decide about logging, not the
    // flags of an instance.
    const bool log = (SCCard::GetDefaultLogFlags() & 0x01) != 0;
    if (log)
      SCCard::writeLogCommandData(reader->GetName(), 0x00, 0xA4, 0x04, 0x00, defaultCosmopolICAppletId, 16, &got,
                                  "COMMAND SENT: ", -1);
    r = reader->SendCommand(0x00, 0xA4, 0x04, 0x00, defaultCosmopolICAppletId, 16, resp, &got);
    if (r < 0)
      return SC_E_CARD_UNSUPPORTED;
    const unsigned int sw = reader->GetLastSw();
    if (log)
      SCCard::writeLogResponseData(reader->GetName(), static_cast<unsigned short>(sw), resp, &got,
                                   "COMMAND RESPONSE: ");
    // 61xx (more data waiting) and 6Cxx (other length expected) also show that the applet was
    // found, as does the 6282 warning. Only the selection matters here; the response data isn't
    // parsed.
    if (sw != 0x9000 && sw != 0x6282 && (sw >> 8) != 0x61 && (sw >> 8) != 0x6C)
      return SC_E_CARD_UNSUPPORTED;
    row = 4;
    // Looks for the bytes 54 27 E6 00 after the first two ATR bytes, with at least two more bytes
    // behind them. In the ATR of row 0 they start at index 8, and 8 + 6 = 14 fits in its 16 bytes.
    // A hit selects row 0 in place of row 4.
    for (unsigned int at = 2; atrLen > 7 && at + 6 <= atrLen; ++at)
      if (atr[at] == 0x54 && atr[at + 1] == 0x27 && atr[at + 2] == 0xE6 && atr[at + 3] == 0x00) {
        row = 0;
        break;
      }
  }
  // The nothrow form turns a failed allocation into an error code, which the null check below
  // depends on.
  SCCard_CosmopolIC* card = new (std::nothrow) SCCard_CosmopolIC();
  if (card == nullptr)
    return SC_E_NO_MEMORY;
  card->m_cardType = row;
  std::memcpy(card->m_recognizedAid, defaultCosmopolICAppletId, 16);
  card->m_recognizedAidLen = 16;
  *pNewCard = card;
  return SC_OK;
}

// ---- identity -----------------------------------------------------------------------------

SCFileHeader* SCCard_CosmopolIC::CreateNewFileHeader(bool fcp) const { return SCFileHeader_CosmopolIC::CreateNew(fcp); }

// Row indexes outside the table, such as that of an object not made by recognition, give "Unknown"
// instead of reading past cardInfo.
const char* SCCard_CosmopolIC::GetCardName() const
{
  return m_cardType >= 0 && m_cardType < kRowCount ? cardInfo[m_cardType].name : "Unknown";
}

// The return value is the fixed card type, the same 3 that GetCardInfo reports. The model is the
// value from the table, not the row index: row 3 reports 50. An unknown row reports -1.
long SCCard_CosmopolIC::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = m_cardType >= 0 && m_cardType < kRowCount ? cardInfo[m_cardType].typeValue : -1;
  return 3;
}

// The value is a constant and no command goes to the card; -1 marks the field as not yet set.
long SCCard_CosmopolIC::GetChipVersion()
{
  if (m_chipVersion == -1)
    m_chipVersion = 0x050E1100;
  return m_chipVersion;
}

long SCCard_CosmopolIC::GetCardVersion()
{
  // -1 means not asked yet. A failed query leaves 0 behind, which is cached as well, so the card
  // is asked only once per object.
  if (m_cardVersion != -1)
    return m_cardVersion;
  m_cardVersion = 0;
  unsigned char resp[258];
  unsigned short got = 5;
  long r = SendCommand(0x80, 0xCA, 0xDF, 0x65, nullptr, 0, resp, &got);
  // The first three answer bytes are skipped and the next two are spread over the result. For 05
  // 23: 0x05 << 20 is 0x500000, 0x20 << 12 is 0x20000 and 0x03 << 8 is 0x300, together 0x520300.
  if (r >= 0 && lastSW == 0x9000 && got >= 5)
    m_cardVersion = static_cast<std::int32_t>(static_cast<std::uint32_t>(resp[3]) << 20 |
                                              static_cast<std::uint32_t>(resp[4] & 0xF0) << 12 |
                                              static_cast<std::uint32_t>(resp[4] & 0x0F) << 8);
  return m_cardVersion;
}

long SCCard_CosmopolIC::GetCardInfo(SCCardInfo_t* info) const
{
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  info->cardType = 3;
  // An unknown row is not an error: the caller gets SC_OK with all capabilities zero and model -1,
  // so it has to look at the model.
  if (m_cardType < 0 || m_cardType >= kRowCount) {
    info->model = -1;
    return SC_OK;
  }
  const int t = cardInfo[m_cardType].typeValue;
  // Only two words depend on the model: values 0 and 50 get 0x8000 and 0x200, values 1 and 51 get
  // 0x10000 and 0x400.
  const std::uint32_t words[16] = {0x00FF4004,
                                   (t == 0 || t == 50) ? 0x8000u : 0x10000u,
                                   0x03001111,
                                   0x000300FF,
                                   (t == 1 || t == 51) ? 0x400u : 0x200u,
                                   0x800, 2, 0x100, 0x3C, 0x200, 0x400, 0, 0, 0, 0x3232, 0};
  // Writes each word low byte first whatever the byte order of the host: 0x00FF4004 becomes 04 40
  // FF 00. Word i starts at byte 4 * i, which ImportAllowed relies on.
  for (unsigned int i = 0; i < 16; ++i)
    for (unsigned int b = 0; b < 4; ++b)
      info->capabilities[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
  info->model = t;
  return SC_OK;
}

bool SCCard_CosmopolIC::ImportAllowed() const
{
  SCCardInfo_t info;
  // Byte 12 is the low byte of word 3, 0xFF for each row of the table, so the bit is set for every
  // known card. An unknown row has zeroed capabilities and yields false.
  return GetCardInfo(&info) == SC_OK && (info.capabilities[12] & 0x04) != 0;
}

long SCCard_CosmopolIC::DeleteCard() { return SC_E_UNSUPPORTED_FEATURE; }

long SCCard_CosmopolIC::TerminateCard() { return SC_E_UNSUPPORTED_FEATURE; }

// Returns a pointer to memory of this object or of the class; the caller must not free it, nor use
// it after the card object is gone.
const unsigned char* SCCard_CosmopolIC::GetRecognizedAppletAID(unsigned short* length) const
{
  const unsigned short n = m_recognizedAidLen > 16 ? 16 : m_recognizedAidLen;
  // One nonzero byte is enough to treat the stored AID as present. If there is none, the default
  // AID is reported with its full length of 16.
  for (unsigned short i = 0; i < n; ++i)
    if (m_recognizedAid[i] != 0) {
      if (length != nullptr)
        *length = n;
      return m_recognizedAid;
    }
  if (length != nullptr)
    *length = 16;
  return defaultCosmopolICAppletId;
}

long SCCard_CosmopolIC::SelectCardManagerApplet(SCFileHeader** header)
{
  return SCCard_GlobalPlatform::SelectCardManagerApplet(header);
}

long SCCard_CosmopolIC::SelectCosmopolICApplet(SCFileHeader** header) { return SelectRecognizedApplet(header); }

long SCCard_CosmopolIC::OnReconnect(unsigned long flags)
{
  long r = SCCard_GlobalPlatform::OnReconnect(flags);
  // A card reset drops the applet selection, so for these rows the applet is selected again, after
  // the base class has done its own reconnect work.
  if (m_cardType == 3 || m_cardType == 4)
    return SelectCosmopolICApplet(nullptr);
  return r;
}

bool SCCard_CosmopolIC::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  if (SCCard_GlobalPlatform::IsCommandSensitive(header, length))
    return true;
  // Adds instruction D8, which is PUT KEY in GlobalPlatform, for the classes 80 and 90. Two bytes
  // are enough, since only class and instruction are looked at.
  return header != nullptr && length >= 2 && (header[0] == 0x80 || header[0] == 0x90) && header[1] == 0xD8;
}

// ---- free space ----------------------------------------------------------------------

long SCCard_CosmopolIC::GetCardFreeSpace()
{
  // A negative value means unknown. The methods that resize or delete files set it to -1, which
  // makes the next call ask the card again.
  if (m_freeSpace >= 0)
    return static_cast<long>(m_freeSpace);
  long r = ReadFreeCardSpace();
  // Errors are not cached, unlike in GetCardVersion, so a later call tries again.
  if (r >= 0)
    m_freeSpace = r;
  return r;
}

long SCCard_CosmopolIC::ReadFreeCardSpace()
{
  unsigned char resp[258];
  unsigned short got = 5;
  long r = SendCommand(0x80, 0xCA, 0xDF, 0x64, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000 || got < 5)
    return SC_E_UNSUPPORTED_FEATURE;
  // The two bytes after the three skipped ones are the size, high byte first: 1F 40 gives 8000.
  // The result can't exceed 65535.
  return static_cast<long>(resp[3]) << 8 | resp[4];
}

long SCCard_CosmopolIC::UpdateFreeCardSpace()
{
  m_freeSpace = -1;
  return GetCardFreeSpace();
}

// ---- selection -----------------------------------------------------------------------

long SCCard_CosmopolIC::ReselectAfterLoss(long first, bool absolute, SCFileHeader** header,
                                          const std::function<long()>& again)
{
  const bool log = (logFlags & LOG_APDU) != 0;
  if (log)
    logError(first, "COMMAND WARNING: Probably other application deselected AuthentIC applet - re-selecting it again: ");
  // The applet must be selected before anything is repeated. If that fails, its error is returned
  // instead of the first one, because no retry is possible.
  long r = SelectCosmopolICApplet(nullptr);
  if (r < 0) {
    if (log)
      logError(r, "COMMAND WARNING: Could't select AuthentIC applet: ");
    return r;
  }
  // Selecting the applet loses the current directory. Only a selection that starts at the MF still
  // means the same afterwards; a relative one could reach a different file.
  if (absolute) {
    if (header != nullptr) {
      // Releases a header left by the failed attempt, which would leak when the retry stores a new
      // one.
      SCFileHeader::Destroy(*header);
      *header = nullptr;
    }
    // The callers pass the base class method here, not their own override, so a second failure is
    // returned and can't start another repair.
    return again();
  }
  if (log)
    logError(SC_E_CARD_NEEDED_REINIT, "COMMAND WARNING: current card state is not known: ");
  // The applet is selected again, but the directory the caller was in is lost. This error tells it
  // to rebuild its position before going on.
  return SC_E_CARD_NEEDED_REINIT;
}

long SCCard_CosmopolIC::SelectById(unsigned short fid, SCFileHeader** header)
{
  // FFFF is the identifier for the current file. It is refused before any command is sent.
  if (fid == 0xFFFF) {
    if ((logFlags & LOG_APDU) != 0)
      logError(SC_E_UNSUPPORTED_FEATURE, "Implementation ERROR: Select Current File not available on AuthentIC card");
    return SC_E_UNSUPPORTED_FEATURE;
  }
  // Holds one transaction over the failed selection, the repair and the retry, so that no other
  // application can change the selection in between.
  SCTransactionGuard guard(*this, true);
  long r = SCCard::SelectById(fid, header);
  // 6A86 is taken as the sign that another applet is selected. A lone identifier depends on the
  // current directory, so only the MF counts as absolute and is repeated.
  if (r == SC_CardStatus(0x6A86))
    return ReselectAfterLoss(r, fid == kMF, header, [&] { return SCCard::SelectById(fid, header); });
  return r;
}

long SCCard_CosmopolIC::SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  SCTransactionGuard guard(*this, true);
  long r = SCCard::SelectByPath(path, count, header);
  if (r == SC_CardStatus(0x6A86)) {
    // A path is repeatable when it starts with the MF and names something below it, such as 3F00
    // 5015.
    const bool absolute = path != nullptr && count >= 2 && path[0] == kMF;
    return ReselectAfterLoss(r, absolute, header, [&] { return SCCard::SelectByPath(path, count, header); });
  }
  return r;
}

// The MF selection of the PKCS#15 layer comes here directly, not through
// SelectById: it repairs a lost applet the same way, once.
long SCCard_CosmopolIC::ChangeDirToRoot(SCFileHeader** header)
{
  SCTransactionGuard guard(*this, true);
  const long r = SCCard::ChangeDirToRoot(header);
  if (r != SC_CardStatus(0x6A86))
    return r;
  return ReselectAfterLoss(r, true, header, [&] { return SCCard::ChangeDirToRoot(header); });
}

// Returns the number of identifiers, or a negative error. With a null ids it only counts;
// otherwise it stores at most count entries and returns how many it stored. One response carries
// at most 128 of them.
long SCCard_CosmopolIC::ListFiles(unsigned short* ids, unsigned short count)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  SCTransactionGuard guard(*this, true);
  // Each identifier takes two bytes, so 10 entries ask for 20 bytes. From 128 entries on, or when
  // only counting, a full response of 256 is requested.
  unsigned int le = (ids != nullptr && count < 128) ? 2u * count : 256;
  // Clears the lowest bit so that a reader with an odd limit doesn't cut an identifier in half:
  // 255 becomes 254.
  const unsigned int maximum = reader->GetMaxApduRecvBytes() & ~1u;
  if (le > maximum)
    le = maximum;
  if (le < 2)
    le = 2;
  unsigned char resp[258];
  unsigned short got = static_cast<unsigned short>(le);
  long r = SendCommand(0x80, 0x34, 0x00, 0x00, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  // File not found is not treated as a failure here; an answer without data then gives a count of
  // 0.
  if (lastSW == 0x6A82)
    return got / 2;
  if (lastSW != 0x9000)
    return StatusCode();
  const unsigned int n = got / 2u;
  if (ids == nullptr)
    return n;
  unsigned int copied = 0;
  for (; copied < n && copied < count; ++copied)
    ids[copied] = static_cast<unsigned short>(resp[2 * copied] << 8 | resp[2 * copied + 1]);
  return copied;
}

// ---- transparent files -------------------------------------------------------------------

long SCCard_CosmopolIC::ReadBinaryFile(unsigned char* buffer, unsigned short size)
{
  // A file ends before the short-EF boundary; a larger buffer reads no further.
  return ReadBinaryFilePart(0, buffer, size > kOffsetLimit ? static_cast<unsigned short>(kOffsetLimit) : size);
}

// Returns the number of bytes read, which is smaller than size when the file ends early. On an
// error in a later chunk the buffer may already hold the earlier ones.
long SCCard_CosmopolIC::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size)
{
  if (buffer == nullptr)
    return SC_E_BAD_USAGE;
  if (size == 0)
    return 0;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  // The sum is formed in unsigned int and so can't wrap. Offset 0x7FF0 with size 0x10 reaches
  // exactly 0x8000 and is allowed; size 0x11 is refused.
  if (static_cast<unsigned int>(offset) + size > kOffsetLimit)
    return SC_E_BAD_PARAMS;
  const unsigned int limit = reader->GetMaxApduRecvBytes();
  const bool sm = smContext != nullptr;
  // Secure messaging needs room for its wrapping, so 32 bytes are held back: 256 becomes 224, and
  // a limit of 100 becomes 68. At 32 or less, where the subtraction would give 0 or wrap, single
  // bytes are read.
  unsigned int chunk = limit >= 256 ? (sm ? 224 : 256) : (!sm ? limit : (limit <= 32 ? 1 : limit - 32));
  // A reader limit of 0 would otherwise request nothing and end the read at once.
  if (chunk == 0)
    chunk = 1;
  SCTransactionGuard guard(*this, true);
  unsigned int done = 0;
  unsigned char resp[258];
  while (done < size) {
    const unsigned int want = size - done < chunk ? size - done : chunk;
    const unsigned int at = offset + done;
    unsigned short got = static_cast<unsigned short>(want);
    long r = SendCommand(0x00, 0xB0, static_cast<unsigned char>(at >> 8), static_cast<unsigned char>(at), nullptr, 0,
                         resp, &got);
    if (r < 0)
      return r;
    // An offset beyond the end is an error only for the first chunk. Later it means the file ended
    // exactly on a chunk boundary, and what was read so far is the result.
    if (lastSW == 0x6B00) {
      if (done == 0)
        return SC_E_INVALID_FILE_OFFSET;
      break;
    }
    if (lastSW == 0x6981)
      return SC_E_INVALID_FILE_TYPE;
    if (lastSW != 0x9000)
      return StatusCode();
    // Limits the copy to what was asked for, so an overlong answer can't run past the caller's
    // buffer.
    const unsigned int n = got < want ? got : want;
    std::memcpy(buffer + done, resp, n);
    done += n;
    // A short chunk marks the end of the file. This also ends the loop for an empty answer, which
    // would otherwise repeat forever.
    if (n < want)
      break;
  }
  return static_cast<long>(done);
}

long SCCard_CosmopolIC::ResizeBinaryFile(unsigned short fid, int newSize, SCFileHeader** out)
{
  if (out != nullptr)
    *out = nullptr;
  // The new size travels in P1 and P2 and is held to the same 15-bit range as read offsets.
  if (newSize < 0 || newSize > 0x7FFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  // The resize command carries no identifier and acts on the current file, so the file has to be
  // selected first, in the same transaction.
  long r = SelectFileById(fid, nullptr);
  if (r < 0)
    return r;
  r = SendCommand(0x80, 0xD4, static_cast<unsigned char>(newSize >> 8), static_cast<unsigned char>(newSize), nullptr,
                  0, nullptr, nullptr);
  // Cleared before the result is checked: after a transport error the card may still have carried
  // out the command.
  m_freeSpace = -1;
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: break;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x6A84: return SC_E_NO_SPACE_ON_CARD;
  case 0x6B00: return SC_E_BAD_PARAMS;
  default: return StatusCode();
  }
  if (out != nullptr) {
    // Selects the file again so that the returned header describes it after the resize. An error
    // here doesn't undo the resize.
    r = SelectFileById(fid, out);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_CosmopolIC::DeleteDir(unsigned short fid)
{
  const unsigned char data[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
  // P1 tells the kinds apart: 01 deletes a directory, 02 in DeleteFileById deletes a file.
  long r = SendCommand(0x00, 0xE4, 0x01, 0x00, data, 2, nullptr, nullptr);
  m_freeSpace = -1;
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_CosmopolIC::DeleteFileById(unsigned short fid)
{
  // FFFF stands for the current file and not for a real identifier, so it must not go out as the
  // file to delete.
  if (fid == 0xFFFF)
    return SC_E_UNSUPPORTED_FEATURE;
  const unsigned char data[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
  long r = SendCommand(0x00, 0xE4, 0x02, 0x00, data, 2, nullptr, nullptr);
  m_freeSpace = -1;
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

// ---- card production data ---------------------------------------------------------------

long SCCard_CosmopolIC::ReadCardIdData(unsigned char* buffer, unsigned int size)
{
  SCFileHeader* cm = nullptr;
  long r = SelectCardManagerApplet(&cm);
  if (r < 0) {
    SCFileHeader::Destroy(cm);
    return r;
  }
  unsigned char answer[258];
  unsigned int answerLength = 0;
  long result = SC_OK;
  bool found = false;
  // The marker is a sentinel for "no header" and not an object to read from. In both cases the
  // search is skipped and the data is requested by command below.
  if (cm != nullptr && cm != SCFileHeader::NoneMarker()) {
    unsigned int hl = 0;
    const unsigned char* h = cm->GetHeaderData(&hl);
    const unsigned char* scope = h;
    size_t scopeLength = hl;
    size_t a = 0, v = 0, e = 0;
    // When the header has an A5 template, the search is narrowed to its contents: a is the size of
    // tag and length, v the size of the value. Otherwise the whole header is searched.
    const unsigned char* fci = h != nullptr ? asnBerTlvFindObject(h, hl, 0xA5, &a, &v, &e, 1) : nullptr;
    if (fci != nullptr) {
      scope = fci + a;
      scopeLength = v;
    }
    // The first tag found wins, so 9F7F is only looked for when 9F6E is absent or too large for
    // answer.
    for (unsigned int tag : {0x9F6Eu, 0x9F7Fu}) {
      if (found || scope == nullptr)
        break;
      const unsigned char* o = asnBerTlvFindObject(scope, scopeLength, tag, &a, &v, &e, 0);
      if (o != nullptr && v <= sizeof answer) {
        std::memcpy(answer, o + a, v);
        answerLength = static_cast<unsigned int>(v);
        found = true;
      }
    }
  }
  // The found object points into this header, which is why its value was copied to answer first.
  SCFileHeader::Destroy(cm);
  if (!found) {
    unsigned char resp[258];
    unsigned short got = 256;
    r = SendCommand(0x80, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &got);
    if (r < 0) {
      result = r;
    } else if (lastSW == 0x9000) {
      size_t a = 0, v = 0, e = 0;
      const unsigned char* o = asnBerTlvFindObject(resp, got, 0x9F7F, &a, &v, &e, 0);
      // The object must start at the first byte and fill the answer exactly. For 9F 7F 2A with 42
      // bytes of data, a is 3 and v is 42, which must add up to the 45 bytes received.
      if (o == resp && a + v + e == got) {
        std::memcpy(answer, o + a, v);
        answerLength = static_cast<unsigned int>(v);
      } else {
        result = SC_E_NO_REFERENCED_DATA;
      }
    } else if (got != 0) {
      std::memcpy(answer, resp, got);
      answerLength = got;
    } else {
      result = StatusCode();
    }
  }
  // A null buffer asks for the length only. When the buffer is too small, nothing is copied.
  if (result == SC_OK && buffer != nullptr) {
    if (size < answerLength)
      result = SC_E_INSUFFICIENT_BUFFER;
    else
      std::memcpy(buffer, answer, answerLength);
  }
  // Runs whether or not the data was found. Without it, later file commands would go to the card
  // manager instead of the applet.
  long reselect = SelectCosmopolICApplet(nullptr);
  if (result < 0)
    return result;
  return answerLength != 0 ? static_cast<long>(answerLength) : reselect;
}

long SCCard_CosmopolIC::GetCardSerialNumber(unsigned char* buffer, unsigned int size)
{
  unsigned char cplc[128];
  long n = ReadCardIdData(cplc, sizeof cplc);
  if (n < 0)
    return n;
  // The offsets used below hold only for the standard 42-byte production record, so an answer of
  // another length is refused.
  if (n != 42)
    return SC_E_NO_REFERENCED_DATA;
  if (buffer == nullptr || size < 8)
    return SC_E_INSUFFICIENT_BUFFER;
  // IC fabrication date, IC batch identifier, IC serial number.
  buffer[0] = cplc[10];
  buffer[1] = cplc[11];
  buffer[2] = cplc[16];
  buffer[3] = cplc[17];
  // The serial number sits before the batch identifier in the record, at bytes 12 to 15, but goes
  // last in the result. The eight bytes are thus record bytes 10, 11, 16, 17, 12, 13, 14, 15.
  std::memcpy(buffer + 4, cplc + 12, 4);
  return 8;
}

// ---- access analysis ---------------------------------------------------------------------

long SCCard_CosmopolIC::AnalyseAccessConditions(const unsigned short* path, unsigned short count,
                                                SCAccessInfo* infos, int infoCount, SCFileHeader** headers,
                                                int headerCount, bool keepHeaders, const SCSecurityObjectInfo* info)
{
  if (path == nullptr)
    count = 0;
  if (count > 0 && path[0] != kMF)
    return SC_E_BAD_USAGE;
  SCFileHeader* fileHeader = headers != nullptr && headerCount > 0 ? headers[0] : nullptr;
  SCFileHeader* dirHeader = headers != nullptr && headerCount > 1 ? headers[1] : nullptr;
  // Headers supplied by the caller must belong to this path: headers[0] to its last element and
  // headers[1] to the one before. Rules of a different file would give wrong answers.
  if (fileHeader != nullptr && (count < 1 || fileHeader->GetFid() != path[count - 1]))
    return SC_E_MISMATCHED_HEADER;
  if (dirHeader != nullptr && (count < 2 || dirHeader->GetFid() != path[count - 2]))
    return SC_E_MISMATCHED_HEADER;
  SCFileHeader* ownFile = nullptr;
  SCFileHeader* ownDir = nullptr;
  // Frees the headers read here on every way out. It holds references, so a pointer set to null
  // when its header is handed to the caller is no longer freed.
  struct Cleanup {
    SCFileHeader*& a;
    SCFileHeader*& b;
    ~Cleanup()
    {
      SCFileHeader::Destroy(a);
      SCFileHeader::Destroy(b);
    }
  } cleanup{ownFile, ownDir};
  {
    // The inner block ends the transaction once the headers are read; the evaluation below works
    // on them.
    SCTransactionGuard guard(*this, true);
    if (fileHeader == nullptr) {
      long rv = SelectByPath(path, count, &ownFile);
      if (ownFile == SCFileHeader::NoneMarker())
        ownFile = nullptr;
      if (rv < 0)
        return rv;
      if (ownFile == nullptr)
        return SC_E_UNSUPPORTED_FEATURE;  // selected, but the card sent no header
      fileHeader = ownFile;
    }
    // The parent directory's rules decide about deleting a file and about writing keys into a key
    // file. Other operations need only the file's own header, which saves a selection.
    bool wantDir = false;
    for (int i = 0; i < infoCount && infos != nullptr; ++i)
      if (infos[i].operation == SC_AK_DELETE || (infos[i].operation == SC_AK_WRITE_KEY && fileHeader->IsKeyFile()))
        wantDir = true;
    if (count > 1 && wantDir && dirHeader == nullptr) {
      long rv = ChangeDirByPath(path, static_cast<unsigned short>(count - 1), &ownDir);
      if (ownDir == SCFileHeader::NoneMarker())
        ownDir = nullptr;
      if (rv < 0)
        return rv;
      if (ownDir == nullptr)
        return SC_E_UNSUPPORTED_FEATURE;
      dirHeader = ownDir;
    }
  }
  if (keepHeaders && headers != nullptr) {
    // Ownership passes to the caller, and only for slots that were empty. fileHeader and dirHeader
    // still point to the same objects, so the loop below can go on using them, and the caller
    // keeps them even if that loop fails.
    if (headerCount > 0 && headers[0] == nullptr && ownFile != nullptr) {
      headers[0] = ownFile;
      ownFile = nullptr;
    }
    if (headerCount > 1 && headers[1] == nullptr && ownDir != nullptr) {
      headers[1] = ownDir;
      ownDir = nullptr;
    }
  }
  for (int i = 0; i < infoCount && infos != nullptr; ++i) {
    SCAccessInfo& a = infos[i];
    // Denial is the starting value, so an entry that is skipped or lacks a parent header stays
    // "never".
    a.SetConditionNever();
    long r = SC_OK;
    if (a.operation == SC_AK_DELETE) {
      if (fileHeader->GetFid() == kMF)
        continue;
      // Deleting is a right of the parent, so the operation is rewritten before asking it. The
      // change stays in the caller's array: after the call the entry reads SC_AK_DELETE_CHILD.
      a.operation = SC_AK_DELETE_CHILD;
      if (dirHeader != nullptr)
        r = dirHeader->AnalyseAccessConditions(a, info);
    } else if (a.operation == SC_AK_WRITE_KEY && fileHeader->IsKeyFile()) {
      if (dirHeader != nullptr)
        r = dirHeader->AnalyseAccessConditions(a, info);
    } else {
      r = fileHeader->AnalyseAccessConditions(a, info);
    }
    if (r < 0)
      return r;
  }
  return SC_OK;
}

// ---- PINs --------------------------------------------------------------------------------

long SCCard_CosmopolIC::PinStatus(bool unblocking) const
{
  // Translates the status left by the last command, so it must be called directly after the PIN
  // command, before anything else is sent.
  if (lastSW == 0x9000)
    return SC_OK;
  if (lastSW == 0x6A86)
    return SC_E_NO_REFERENCED_DATA;
  if (lastSW == 0x6A88)
    return SC_E_PIN_NOT_INITIALIZED;
  // The low digit of 63Cx is the number of tries left and is masked off: 63C2 & FFF0 is 63C0. The
  // count is not passed on through the return value.
  if (lastSW == 0x6700 || lastSW == 0x6300 || (lastSW & 0xFFF0) == 0x63C0)
    return SC_E_VERIFY_FAILED;
  // 6985 has this meaning only for an unblock command; for verify and change it falls through to
  // the general translation.
  if (unblocking && lastSW == 0x6985)
    return SC_E_PIN_NOT_BLOCKED;
  return StatusCode();
}

long SCCard_CosmopolIC::SendPinCommand(unsigned char ins, unsigned char p1, unsigned char p2,
                                       const unsigned char* prefix, unsigned int prefixLength, const char* pinA,
                                       unsigned int lengthA, const char* pinB, unsigned int lengthB,
                                       unsigned int blockLength)
{
  // prefix (a PUK block), then one or two PIN blocks of blockLength bytes.
  unsigned char data[kPukBlock + 2 * kMaxPin];
  // Clears the PINs from the stack on every return.
  ZeroizedMemFile wipe(data, sizeof data);
  const unsigned int blocks = pinB != nullptr ? 2 : 1;
  unsigned int length = blockLength;
  size_t retry = 0;
  long r = SC_OK;
  for (;;) {
    // Refills the buffer for each attempt. The second PIN moves with the block length, so bytes of
    // the previous layout would otherwise remain in the padding.
    std::memset(data, 0xFF, sizeof data);
    if (prefixLength != 0)
      std::memcpy(data, prefix, prefixLength);
    std::memcpy(data + prefixLength, pinA, lengthA < length ? lengthA : length);
    if (pinB != nullptr)
      std::memcpy(data + prefixLength + length, pinB, lengthB < length ? lengthB : length);
    r = SendCommand(0x00, ins, p1, p2, data, static_cast<unsigned short>(prefixLength + blocks * length), nullptr,
                    nullptr);
    // SC_OK only means that the card answered with something other than a length error. The PIN
    // may still have been refused, so callers must go on to PinStatus.
    if (r >= 0 && lastSW != 0x6700)
      return SC_OK;
    // A wrong length, or a transport failure: the next block length.
    while (retry < sizeof kRetryLengths / sizeof kRetryLengths[0] && kRetryLengths[retry] <= blockLength)
      ++retry;
    // Candidates up to the first block length are skipped, so a retry never cuts a PIN. A block of
    // 8 is followed by 64, 16, 24, 32, 40, 48 and 56; a block of 64 has no retry. When the list is
    // used up, the last result is returned with lastSW still set.
    if (retry == sizeof kRetryLengths / sizeof kRetryLengths[0])
      return r;
    length = kRetryLengths[retry++];
  }
}

long SCCard_CosmopolIC::VerifyPin(unsigned char reference, const char* pin, int length)
{
  // Without a PIN the command has no data and only asks for the state: 9000 means already
  // verified, and 63Cx comes back as SC_E_VERIFY_FAILED although nothing was tried.
  if (pin == nullptr) {
    long r = SendCommand(0x00, 0x20, 0x00, reference, nullptr, 0, nullptr, nullptr);
    if (r < 0)
      return r;
    return PinStatus(false);
  }
  const unsigned int n = textLength(pin, length, kMaxPin);
  // A PIN of 4 characters goes out as 8 bytes, the text followed by four FF.
  long r = SendPinCommand(0x20, 0x00, reference, nullptr, 0, pin, n, nullptr, 0, roundUp8(n));
  if (r < 0)
    return r;
  return PinStatus(false);
}

long SCCard_CosmopolIC::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                                  int newLength)
{
  const unsigned int o = textLength(oldPin, oldLength, kMaxPin), n = textLength(newPin, newLength, kMaxPin);
  // Stands in for a null PIN. SendPinCommand takes a null second PIN as "one block only", and the
  // change command needs both blocks.
  static const char kEmpty[1] = {0};
  // Both blocks get the same length, that of the longer PIN: 4 and 10 characters give two blocks
  // of 16, so 32 bytes are sent.
  long r = SendPinCommand(0x24, 0x00, reference & 0x7F, nullptr, 0, oldPin != nullptr ? oldPin : kEmpty, o,
                          newPin != nullptr ? newPin : kEmpty, n, roundUp8(o > n ? o : n));
  if (r < 0)
    return r;
  return PinStatus(false);
}

long SCCard_CosmopolIC::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                                   int newPinLength)
{
  if (puk == nullptr)
    return SC_E_UNSUPPORTED_FEATURE;
  unsigned char block[kPukBlock];
  ZeroizedMemFile wipe(block, sizeof block);
  std::memset(block, 0xFF, sizeof block);
  std::memcpy(block, puk, textLength(puk, pukLength, kPukBlock));
  long r;
  // Without a new PIN, P1 is 01 and only the PUK block is sent, which resets the retry counter.
  // With one, P1 is 00 and the new PIN follows the PUK.
  if (newPin == nullptr) {
    r = SendCommand(0x00, 0x2C, 0x01, reference & 0x7F, block, kPukBlock, nullptr, nullptr);
  } else {
    const unsigned int n = textLength(newPin, newPinLength, kMaxPin);
    r = SendPinCommand(0x2C, 0x00, reference & 0x7F, block, kPukBlock, newPin, n, nullptr, 0, roundUp8(n));
  }
  if (r < 0)
    return r;
  return PinStatus(true);
}

long SCCard_CosmopolIC::ForgetPin(unsigned char reference)
{
  // Keeps the low five bits of the reference and sets bit 0x20, so 0x81 is sent as 0x21.
  long r = SendCommand(0x80, 0x2E, 0x00, static_cast<unsigned char>((reference & 0x1F) | 0x20), nullptr, 0, nullptr,
                       nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_CosmopolIC::ForgetAuthStatus(unsigned char reference) { return ForgetPin(reference); }

// ---- RSA -----------------------------------------------------------------------------------

long SCCard_CosmopolIC::Mse(unsigned char p2, unsigned char alg, const unsigned short* path,
                            unsigned short pathLength, unsigned char keyRef)
{
  // Room for the largest case: three bytes for the algorithm, two for tag and length, and a path
  // of eight identifiers. The check on pathLength protects this size.
  unsigned char data[5 + 2 * 8];
  data[0] = 0x80;
  data[1] = 0x01;
  data[2] = alg;
  unsigned short n = 3;
  // A path takes precedence and keyRef is then ignored. The path 3F00 5015 is encoded as 81 04 3F
  // 00 50 15; a key reference as 84 01 and the byte.
  if (path != nullptr && pathLength != 0) {
    if (pathLength > 8)
      return SC_E_BAD_PARAMS;
    data[n++] = 0x81;
    data[n++] = static_cast<unsigned char>(2 * pathLength);
    for (unsigned short i = 0; i < pathLength; ++i) {
      data[n++] = static_cast<unsigned char>(path[i] >> 8);
      data[n++] = static_cast<unsigned char>(path[i]);
    }
  } else {
    data[n++] = 0x84;
    data[n++] = 0x01;
    data[n++] = keyRef;
  }
  long r = SendCommand(0x00, 0x22, 0x41, p2, data, n, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_CosmopolIC::RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                                SCRsaSignType type, SCHashAlgo hash, unsigned short, const unsigned char* data,
                                unsigned short dataLength, unsigned char* out, unsigned short* outLength)
{
  // This type runs as a decryption, so the length rules of RsaDecrypt apply: a multiple of 8 and
  // at most 256 bytes.
  if (static_cast<unsigned int>(type) == 1)
    return RsaDecrypt(path, pathLength, keyRef, static_cast<SCRsaDecryptType>(1), data, dataLength, out, outLength);
  unsigned char digestInfo[256];
  const unsigned char* payload = data;
  unsigned short payloadLength = dataLength;
  // Here data is a bare hash that gets wrapped in a DigestInfo: a 20-byte SHA-1 value becomes 35
  // bytes. For type 2 the data is sent as it is.
  if (static_cast<unsigned int>(type) == 0x102) {
    const unsigned int hashLength = scGetHashBytes(hash);
    if (hashLength == 0)
      return SC_E_UNSUPPORTED_HASH_ALGO;
    if (dataLength != hashLength)
      return SC_E_INVALID_DATA_LENGTH;
    int n = scWriteDigestInfo(hash, data, dataLength, digestInfo, sizeof digestInfo);
    if (n <= 0)
      return SC_E_UNSUPPORTED_HASH_ALGO;
    payload = digestInfo;
    payloadLength = static_cast<unsigned short>(n);
  } else if (static_cast<unsigned int>(type) != 2) {
    return SC_E_UNSUPPORTED_RSA_ALGO;
  }
  if (path == nullptr)
    pathLength = 0;
  SCTransactionGuard guard(*this, true);
  long r;
  // With neither path nor key reference, the security environment already set on the card is used.
  // Otherwise it is set within the same transaction as the signature, so nobody can change it in
  // between.
  if (pathLength != 0 || keyRef != 0) {
    r = Mse(0xB6, 0x11, path, pathLength, keyRef);
    if (r < 0)
      return r;
  }
  unsigned char resp[258];
  unsigned short got = 256;
  r = SendCommand(0x00, 0x2A, 0x9E, 0x9A, payload, payloadLength, resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6700)
    return SC_E_INVALID_DATA_LENGTH;
  if (lastSW == 0x6981)
    return SC_E_INVALID_FILE_TYPE;
  if (lastSW != 0x9000)
    return StatusCode();
  if (outLength != nullptr) {
    if (out != nullptr) {
      // The needed length is reported so that the caller can retry with a larger buffer. By then
      // the card has already signed, and a retry signs again.
      if (*outLength < got) {
        *outLength = got;
        return SC_E_INSUFFICIENT_BUFFER;
      }
      std::memcpy(out, resp, got);
    }
    *outLength = got;
  }
  return SC_OK;
}

long SCCard_CosmopolIC::RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                                   SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength,
                                   unsigned char* out, unsigned short* outLength)
{
  if (dataLength > 256 || dataLength % 8 != 0 || (data == nullptr && dataLength != 0))
    return SC_E_INVALID_DATA_LENGTH;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (path == nullptr)
    pathLength = 0;
  // The type matters only when the environment is set here; without path and key reference it
  // isn't even checked.
  const bool setEnvironment = pathLength != 0 || keyRef != 0;
  unsigned char alg = 0;
  if (setEnvironment) {
    switch (static_cast<unsigned int>(type)) {
    case 1: alg = 0x12; break;
    case 2: alg = 0x11; break;
    default: return SC_E_UNSUPPORTED_RSA_ALGO;
    }
  }
  // A short command carries at most 255 data bytes, so a 256-byte cryptogram is split into 8 and
  // 248 bytes. Smaller ones go in a single command.
  const bool chained = dataLength == 256;
  const unsigned int sendLimit = reader->GetMaxApduSendBytes();
  if ((chained && (8 > sendLimit || 248 > sendLimit)) || (!chained && dataLength > sendLimit))
    return SC_E_TOO_MUCH_DATA;
  SCTransactionGuard guard(*this, true);
  unsigned char resp[258];
  // resp receives the decrypted data and is cleared on every return.
  ZeroizedMemFile wipe(resp, sizeof resp);
  long r;
  if (setEnvironment) {
    r = Mse(0xB8, alg, path, pathLength, keyRef);
    if (r < 0)
      return r;
  }
  const unsigned char* rest = data;
  unsigned short restLength = dataLength;
  if (chained) {
    // Class 10 marks a chained command with more data to follow. The second part below uses class
    // 00, which completes the chain and returns the result.
    r = SendCommand(0x10, 0x2A, 0x80, 0x86, data, 8, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6884)
      return SC_E_INVALID_DATA_LENGTH;
    if (lastSW == 0x6981)
      return SC_E_INVALID_FILE_TYPE;
    if (lastSW != 0x9000)
      return StatusCode();
    rest = data + 8;
    restLength = 248;
  }
  unsigned short got = 256;
  r = SendCommand(0x00, 0x2A, 0x80, 0x86, rest, restLength, resp, &got);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: break;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x6A80: return SC_E_CRYPT_ERROR;
  // After a freshly set environment and a single command, this status is attributed to the data
  // length; in other cases the cause is open and the general translation is used.
  case 0x6985:
    if (setEnvironment && !chained)
      return SC_E_INVALID_DATA_LENGTH;
    return StatusCode();
  default: return StatusCode();
  }
  if (outLength != nullptr) {
    if (out != nullptr) {
      if (*outLength < got) {
        *outLength = got;
        return SC_E_INSUFFICIENT_BUFFER;
      }
      std::memcpy(out, resp, got);
    }
    *outLength = got;
  }
  return SC_OK;
}

long SCCard_CosmopolIC::ReadPublicComponent(int component, unsigned short* length, unsigned char* buffer)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  // Only the low nibble goes to the card: 0x12 sends 2 and 0x31 sends 1. The full value is needed
  // further down to look up the expected size.
  const unsigned char p1 = static_cast<unsigned char>(component & 0x0F);
  const unsigned int limit = reader->GetMaxApduRecvBytes();
  unsigned char value[258];
  unsigned int total = 0;
  if (limit >= 256) {
    unsigned short got = 256;
    long r = SendCommand_noSM(0x80, 0xB4, p1, 0x00, nullptr, 0, value, &got);
    // A card that answers more than Le sent a bad answer; the caller's buffer is not short.
    if (r == SC_E_INSUFFICIENT_BUFFER)
      return SC_E_INVALID_DATA_FORMAT;
    if (r < 0)
      return r;
    switch (lastSW) {
    case 0x9000: break;
    case 0x6981:
    case 0x6986: return SC_E_INVALID_FILE_TYPE;
    case 0x6A81: return SC_E_KEY_CONTAINS_NO_DATA;
    case 0x6A86: return SC_E_NO_REFERENCED_DATA;
    default: return StatusCode();
    }
    total = got > 256 ? 256 : got;
  } else {
    // A reader that can't take 256 bytes reads in pieces, and the loop has to know when to stop,
    // so each component has a fixed size here.
    unsigned int expected;
    switch (component) {
    case 0x12: expected = 32; break;
    case 0xC1:
    case 0xC3:
    case 0x44: expected = 128; break;
    case 0xC2: expected = 20; break;
    case 0x31: expected = 256; break;
    default: return SC_E_NO_REFERENCED_DATA;
    }
    // Only component 0x31 is read in several pieces; the others must fit in one response.
    if (component != 0x31 && limit < expected)
      return SC_E_TOO_MUCH_DATA;
    if (limit == 0)
      return SC_E_TOO_MUCH_DATA;
    while (total < expected) {
      const unsigned int want = expected - total < limit ? expected - total : limit;
      unsigned short got = static_cast<unsigned short>(want);
      // P2 is the offset of the piece. With a limit of 100, the 256 bytes come as 100, 100 and 56
      // at offsets 0, 100 and 200. Inside the loop total is below 256, so it fits in one byte.
      long r = SendCommand_noSM(0x80, 0xB4, p1, static_cast<unsigned char>(total), nullptr, 0, value + total, &got);
      if (r == SC_E_INSUFFICIENT_BUFFER)
        return SC_E_INVALID_DATA_FORMAT;
      if (r < 0)
        return r;
      // At offset 0 this means there is no data at all; later it only marks the end of a shorter
      // component. 6A86 is handled the same way below.
      if (lastSW == 0x6282) {
        if (total == 0)
          return SC_E_KEY_CONTAINS_NO_DATA;
        break;
      }
      if (lastSW == 0x6A86) {
        if (total == 0)
          return SC_E_NO_REFERENCED_DATA;
        break;
      }
      if (lastSW == 0x6981 || lastSW == 0x6986)
        return SC_E_INVALID_FILE_TYPE;
      if (lastSW == 0x6A81)
        return SC_E_KEY_CONTAINS_NO_DATA;
      if (lastSW != 0x9000)
        return StatusCode();
      const unsigned int n = got < want ? got : want;
      total += n;
      if (n < want)
        break;
    }
  }
  // Strips leading zero bytes, so the reported length is that of the number itself: 00 01 00 01
  // becomes 01 00 01 with length 3. A value of zeros only ends up with length 0.
  unsigned int skip = 0;
  while (skip < total && value[skip] == 0)
    ++skip;
  const unsigned int n = total - skip;
  // Without a length pointer the call only tests whether the component can be read, and the buffer
  // is not filled. With a length but no buffer it reports the size.
  if (length == nullptr)
    return SC_OK;
  if (buffer != nullptr) {
    if (*length < n) {
      *length = static_cast<unsigned short>(n);
      return SC_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, value + skip, n);
  }
  *length = static_cast<unsigned short>(n);
  return SC_OK;
}

long SCCard_CosmopolIC::RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength,
                                        unsigned char* modulus, unsigned char* exponent, SCRsaKeyOrigin* origin,
                                        unsigned char)
{
  // The origin starts as -1 and is set to SC_RSA_KEY_ORIGIN_UNKNOWN only when the card reports a
  // key without data. After success it is still -1.
  if (origin != nullptr)
    *origin = static_cast<SCRsaKeyOrigin>(-1);
  SCTransactionGuard guard(*this, true);
  long r = SC_OK;
  // When neither length is wanted, reading the exponent serves as a test that the key exists and
  // has data.
  if (modulusLength == nullptr && exponentLength == nullptr) {
    unsigned short probe = 0;
    r = ReadPublicComponent(0x12, &probe, nullptr);
  } else {
    if (exponentLength != nullptr)
      r = ReadPublicComponent(0x12, exponentLength, exponent);
    // The modulus is read only if the exponent succeeded or wasn't requested, so the first error
    // is the one returned.
    if (r >= 0 && modulusLength != nullptr)
      r = ReadPublicComponent(0x31, modulusLength, modulus);
  }
  if (r == SC_E_KEY_CONTAINS_NO_DATA && origin != nullptr)
    *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
  return r;
}
