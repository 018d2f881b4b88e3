// The SetCOS 4.4.1 driver: recognition, use and the access analysis.
#include "sc_card_setcos441.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "sc_buffer.h"
#include "sc_fileheader_setcos441.h"

namespace {

[[noreturn]] void assertionFailed(const char* expression, int line)
{
  throw ZirizException(std::string("Assertion ") + expression + " failed in libsmartcard/sc_card_setcos441", line);
}
#define SC441_CHECK(cond, text)        \
  do {                                 \
    if (!(cond))                       \
      assertionFailed(text, __LINE__); \
  } while (0)

// Above this offset P1 bit 7 of READ/UPDATE/ERASE BINARY selects a short EF.
constexpr unsigned int kOffsetLimit = 0x8000;
constexpr unsigned int kCardIdLength = 16;

int measured(const char* text, int length)
{
  if (text == nullptr)
    return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

}  // namespace

// ATR 3B 9F 00 80 1F C3 00 68 1x 44 05 01 <tag> C8 xx 90 00 00. Rows 3 to 5
// carry 4E 4F 56 52 31 where the card's own ASCII tag stands; they have not
// been checked against real cards and are kept here, in one place, so that a
// row can be corrected.
const SCSetCOS441Row SCCard_SetCOS441::rows[kRowCount] = {
    {"SetCOS 4.4.1a",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x10, 0x44, 0x05, 0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8,
      0x00, 0x90, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x00, 0xFF, 0xFF, 0x00},
     0x040401A2, 0x01050000},
    {"SetCOS 4.4.1b",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x11, 0x44, 0x05, 0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8,
      0x00, 0x90, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x00, 0xFF, 0xFF, 0x00},
     0x040401B1, 0x01050000},
    {"SetCOS 4.4.1BAD",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x10, 0x44, 0x05, 0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8,
      0x00, 0x60, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x00, 0xF0, 0x00, 0x00},
     0x040401A2, 0x01050000},
    {"SetCOS 4.4.1a E",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x10, 0x44, 0x05, 0x01, 0x4E, 0x4F, 0x56, 0x52, 0x31, 0xC8,
      0x60, 0x90, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x60, 0xFF, 0xFF, 0x00},
     0x040401A2, 0x01050000},
    {"SetCOS 4.4.1b E",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x11, 0x44, 0x05, 0x01, 0x4E, 0x4F, 0x56, 0x52, 0x31, 0xC8,
      0x60, 0x90, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x60, 0xFF, 0xFF, 0x00},
     0x040401B1, 0x01050000},
    {"SetCOS 4.4.1BADE",
     {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x10, 0x44, 0x05, 0x01, 0x4E, 0x4F, 0x56, 0x52, 0x31, 0xC8,
      0x60, 0x60, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x60, 0x60, 0x00, 0x00},
     0x040401A2, 0x01050000},
};

SCCard_SetCOS441::SCCard_SetCOS441(int cardType) : m_cardType(cardType) {}

SCCard_SetCOS441::~SCCard_SetCOS441() = default;

long SCCard_SetCOS441::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  SC441_CHECK(reader && pNewCard, "reader && pNewCard");
  *pNewCard = nullptr;
  unsigned char atr[100];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;
  if (atrLen != kAtrLength)
    return SC_E_CARD_UNSUPPORTED;
  for (int row = 0; row < kRowCount; ++row) {
    bool match = true;
    for (unsigned int i = 0; i < kAtrLength && match; ++i)
      match = ((atr[i] ^ rows[row].atr[i]) & rows[row].mask[i]) == 0;
    if (!match)
      continue;
    SCCard_SetCOS441* card = new (std::nothrow) SCCard_SetCOS441(row);
    if (card == nullptr)
      return SC_E_NO_MEMORY;
    *pNewCard = card;
    return SC_OK;
  }
  return SC_E_CARD_UNSUPPORTED;
}

// ---- identity ---------------------------------------------------------------------

SCFileHeader* SCCard_SetCOS441::CreateNewFileHeader(bool fcp) const { return SCFileHeader_SetCOS441::CreateNew(fcp); }

const char* SCCard_SetCOS441::GetCardName() const
{
  return m_cardType >= 0 && m_cardType < kRowCount ? rows[m_cardType].name : "Unknown";
}

long SCCard_SetCOS441::GetCardVersion()
{
  return m_cardType >= 0 && m_cardType < kRowCount ? static_cast<long>(rows[m_cardType].cardVersion) : 0;
}

long SCCard_SetCOS441::GetChipVersion()
{
  return m_cardType >= 0 && m_cardType < kRowCount ? static_cast<long>(rows[m_cardType].chipVersion) : 0;
}

long SCCard_SetCOS441::GetCardInfo(SCCardInfo_t* info) const
{
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  const bool bad = m_cardType == 2 || m_cardType == 5;
  const bool importing = m_cardType == 1 || m_cardType == 4;
  const std::uint32_t words[16] = {0x00000804, 0x00008000, bad ? 0x00012310u : 0x00012311u,
                                   importing ? 0x00038055u : 0x00038051u, 0x200, 0x400, 2, 0x80,
                                   0, 0, 0, 0, 0, 0, 0, 0};
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  for (unsigned int i = 0; i < 16; ++i)
    for (unsigned int b = 0; b < 4; ++b)
      info->capabilities[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
  info->cardType = 1;
  info->model = m_cardType;
  return SC_OK;
}

bool SCCard_SetCOS441::ImportAllowed() const
{
  SCCardInfo_t info;
  if (GetCardInfo(&info) != SC_OK)
    return false;
  return (info.capabilities[12] & 0x04) != 0;
}

long SCCard_SetCOS441::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = m_cardType;
  return 1;
}

long SCCard_SetCOS441::UpgradeCardATR() { return SC_E_ALREADY_INITIALIZED; }

long SCCard_SetCOS441::GetAuthParams(unsigned short* keyLength, unsigned short* challengeLength) const
{
  if (keyLength != nullptr)
    *keyLength = 16;
  if (challengeLength != nullptr)
    *challengeLength = 8;
  return SC_OK;
}

bool SCCard_SetCOS441::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  if (SCCard::IsCommandSensitive(header, length))
    return true;
  if (header == nullptr || length < 4)
    return false;
  if (header[1] == 0xDA && header[2] == 0x01 &&
      (header[3] == 0x01 || header[3] == 0x02 || header[3] == 0x09 || header[3] == 0x0A))
    return true;
  // Key generation and import share one header; an import carries p and q.
  return header[0] == 0x00 && header[1] == 0x46 && header[2] == 0x00 && header[3] == 0x00;
}

// ---- free space -------------------------------------------------------------------

long SCCard_SetCOS441::GetCardFreeSpace()
{
  if (m_freeSpace >= 0)
    return m_freeSpace;
  long r = ReadFreeCardSpace();
  if (r >= 0)
    m_freeSpace = r;
  return r;
}

long SCCard_SetCOS441::ReadFreeCardSpace()
{
  SCFileHeader* h = nullptr;
  long r = ChangeDirById(0xFFFF, &h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  if (h == nullptr || h == SCFileHeader::NoneMarker())
    return SC_E_UNSUPPORTED_FEATURE;
  long size = h->GetSize();
  SCFileHeader::Destroy(h);
  return size;
}

long SCCard_SetCOS441::UpdateFreeCardSpace()
{
  m_freeSpace = -1;
  return GetCardFreeSpace();
}

// ---- listing and selection ----------------------------------------------------------

long SCCard_SetCOS441::ListFiles(unsigned short* ids, unsigned short count)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  unsigned int le = (ids != nullptr && count < 128) ? 2u * count : 256;
  unsigned int maximum = reader->GetMaxApduRecvBytes() & ~1u;
  if (le > maximum)
    le = maximum;
  if (le < 2)
    le = 2;
  unsigned char resp[258];
  unsigned short got = static_cast<unsigned short>(le);
  long r = SendCommand(0x80, 0xAA, 0x00, 0x00, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6A82)
    return 0;
  if (lastSW != 0x9000)
    return StatusCode();
  const unsigned int n = got / 2u;
  if (ids != nullptr)
    for (unsigned int i = 0; i < n && i < count; ++i)
      ids[i] = static_cast<unsigned short>(resp[2 * i] << 8 | resp[2 * i + 1]);
  return n;
}

long SCCard_SetCOS441::ChangeDirByName(const unsigned char* name, unsigned short length, unsigned char option,
                                       SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (name == nullptr)
    length = 0;
  if (length > 255)
    return SC_E_BAD_PARAMS;
  unsigned char resp[258];
  unsigned short got = 256;
  const unsigned char p2 = static_cast<unsigned char>(header != nullptr ? (option & 3) : ((option & 3) | 0x0C));
  long r = SendCommand(0x00, 0xA4, 0x04, p2, length != 0 ? name : nullptr, length,
                       header != nullptr ? resp : nullptr, header != nullptr ? &got : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000 && (lastSW >> 8) != 0x61)
    return StatusCode();
  if (header != nullptr && got != 0) {
    r = CreateAndReadFileHeader(header, resp, got);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_SetCOS441::ReadCurrentFCITemplate(SCFileHeader_SetCOS441* header)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  unsigned short le = reader->GetMaxApduRecvBytes();
  if (le > 255)
    le = 255;
  unsigned char resp[258];
  unsigned short got = le;
  long r = SendCommand(0x00, 0xCA, 0x00, 0x6F, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  if (header != nullptr) {
    r = header->Read(resp, got);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_SetCOS441::GetCurrentFileSize()
{
  SCFileHeader_SetCOS441 h;
  long r = ReadCurrentFCITemplate(&h);
  return r < 0 ? r : static_cast<long>(h.GetSize());
}

long SCCard_SetCOS441::GetCurrentFileType()
{
  SCFileHeader_SetCOS441 h;
  long r = ReadCurrentFCITemplate(&h);
  return r < 0 ? r : static_cast<long>(h.GetType());
}

// ---- transparent files ---------------------------------------------------------------

unsigned int SCCard_SetCOS441::ReadChunk() const
{
  const unsigned int limit = reader->GetMaxApduRecvBytes();
  const bool sm = smContext != nullptr;
  if (limit >= 256)
    return sm ? 224 : 256;
  if (!sm)
    return limit != 0 ? limit : 1;
  return limit <= 32 ? 1 : limit - 32;
}

unsigned int SCCard_SetCOS441::WriteChunk() const
{
  const unsigned int limit = reader->GetMaxApduSendBytes();
  const bool sm = smContext != nullptr;
  if (limit >= 255)
    return sm ? 223 : 255;
  if (!sm)
    return limit != 0 ? limit : 1;
  return limit <= 32 ? 1 : limit - 32;
}

long SCCard_SetCOS441::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size)
{
  if (buffer == nullptr)
    return SC_E_BAD_USAGE;
  if (size == 0)
    return 0;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (static_cast<unsigned int>(offset) + size > kOffsetLimit)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  const unsigned int chunk = ReadChunk();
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
    if (lastSW == 0x6B00) {
      if (done == 0)
        return SC_E_INVALID_FILE_OFFSET;
      break;
    }
    if (lastSW != 0x9000)
      return StatusCode();
    const unsigned int n = got < want ? got : want;
    std::memcpy(buffer + done, resp, n);
    done += n;
    if (n < want)
      break;
  }
  return static_cast<long>(done);
}

long SCCard_SetCOS441::ReadBinaryFile(unsigned char* buffer, unsigned short size)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (buffer == nullptr)
    return GetCurrentFileSize();
  SCTransactionGuard guard(*this, true);
  const unsigned int chunk = ReadChunk();
  unsigned int total = 0;
  bool overflow = false;
  unsigned char resp[258];
  // The file cannot reach past the short-EF boundary: a card that never answers
  // short is read no further than that.
  while (total < kOffsetLimit) {
    const unsigned int want = kOffsetLimit - total < chunk ? kOffsetLimit - total : chunk;
    unsigned short got = static_cast<unsigned short>(want);
    long r = SendCommand(0x00, 0xB0, static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total),
                         nullptr, 0, resp, &got);
    if (r < 0)
      return r;
    if (lastSW == 0x6B00)
      break;
    if (lastSW != 0x9000)
      return StatusCode();
    const unsigned int n = got < want ? got : want;
    if (total < size) {
      const unsigned int fit = size - total < n ? size - total : n;
      std::memcpy(buffer + total, resp, fit);
      if (fit < n)
        overflow = true;
    } else if (n != 0) {
      overflow = true;
    }
    total += n;
    if (n < want)
      break;
  }
  if (overflow)
    return SC_E_INSUFFICIENT_BUFFER;
  return static_cast<long>(total);
}

long SCCard_SetCOS441::WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (size == 0)
    return 0;
  if (data == nullptr || static_cast<unsigned int>(offset) + size > kOffsetLimit)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  const unsigned int chunk = WriteChunk();
  // Highest chunk first: a file too small fails before anything is changed.
  unsigned int end = static_cast<unsigned int>(offset) + size;
  while (end > offset) {
    const unsigned int start = end - offset > chunk ? end - chunk : offset;
    long r = SendCommand(0x00, 0xD6, static_cast<unsigned char>(start >> 8), static_cast<unsigned char>(start),
                         data + (start - offset), static_cast<unsigned short>(end - start), nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6700)
      return SC_E_FILE_TOO_SMALL;
    if (lastSW != 0x9000)
      return StatusCode();
    end = start;
  }
  return SC_OK;
}

long SCCard_SetCOS441::EraseBinaryFilePart(unsigned short offset, unsigned short length)
{
  if (offset >= kOffsetLimit)
    return SC_E_BAD_PARAMS;
  if (length > 0) {
    SCBytes zeros(length, 0);
    if (zeros.getData() == nullptr)
      return SC_E_NO_MEMORY;
    long r = WriteBinaryFilePart(offset, zeros.getData(), length);
    return r == SC_E_UNIMPLEMENTED_FEATURE ? SC_E_UNSUPPORTED_FEATURE : r;
  }
  long r = SendCommand(0x00, 0x0E, static_cast<unsigned char>(offset >> 8), static_cast<unsigned char>(offset),
                       nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_SetCOS441::ResizeBinaryFile(unsigned short fid, int newSize, SCFileHeader**)
{
  if (newSize < 0)
    return SC_E_BAD_PARAMS;
  if (newSize > static_cast<int>(kOffsetLimit))
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  long free = GetCardFreeSpace();
  SCFileHeader* h = nullptr;
  long r = SelectFileById(fid, &h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  SCFileHeader* pNewHeader = h == SCFileHeader::NoneMarker() ? nullptr : h;
  // The header comes from the card: a selection answered without one is the
  // card's fault, not the caller's.
  if (pNewHeader == nullptr)
    return SC_E_UNSUPPORTED_FEATURE;
  const int oldSize = pNewHeader->GetSize();
  if (oldSize == newSize) {
    SCFileHeader::Destroy(pNewHeader);
    return SC_OK;
  }
  unsigned char encoded[256];
  if (free >= 0) {
    long hl = pNewHeader->Write(nullptr, 0);
    if (hl < 0) {
      SCFileHeader::Destroy(pNewHeader);
      return hl;
    }
    const long before = (hl + 75 + oldSize) / 64 * 64;
    const long after = (hl + 75 + newSize) / 64 * 64;
    if (free + before < after) {
      SCFileHeader::Destroy(pNewHeader);
      return SC_E_NO_SPACE_ON_CARD;
    }
  }
  r = SCCard::DeleteFileById(0xFFFF);
  ClearFreeSpace();
  if (r < 0) {
    SCFileHeader::Destroy(pNewHeader);
    return lastSW == 0x6400 ? SC_E_FILE_DEACTIVATED : r;
  }
  pNewHeader->SetSize(static_cast<unsigned short>(newSize));
  long n = pNewHeader->Write(encoded, 255);
  SCFileHeader::Destroy(pNewHeader);
  if (n < 0)
    return n;
  r = CreateFile(encoded, static_cast<unsigned short>(n));
  if (r < 0 && lastSW == 0x6A84)
    return sc_detail::code(0xE000000000000027ULL);
  return r < 0 ? r : SC_OK;
}

long SCCard_SetCOS441::CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size)
{
  if (size < 0 || size > static_cast<int>(kOffsetLimit) || newFid == fid || newFid == 0x3F00 || newFid == 0xFFFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  SCFileHeader* h = nullptr;
  long r = SelectFileById(fid, &h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> header(h == SCFileHeader::NoneMarker() ? nullptr : h,
                                                                SCFileHeader::Destroy);
  if (!header)
    return SC_E_UNSUPPORTED_FEATURE;
  if (header->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  if (!header->SetSize(static_cast<unsigned short>(size == 0 ? 1 : size)) || !header->SetFid(newFid))
    return SC_E_NO_MEMORY;
  unsigned char encoded[255];
  const long n = header->Write(encoded, sizeof encoded);
  if (n < 2)
    return n < 0 ? n : SC_E_INVALID_DATA_FORMAT;
  // Created in the DF of `fid`, which the selection left current.
  r = CreateFile(encoded, static_cast<unsigned short>(n));
  ClearFreeSpace();
  if (r < 0 && lastSW == 0x6A84)
    return SC_E_NO_SPACE_ON_CARD;
  if (r < 0 && lastSW == 0x6A89)
    return SC_E_ALREADY_EXISTS;
  return r < 0 ? r : SC_OK;
}

long SCCard_SetCOS441::DeleteFileById(unsigned short fid)
{
  SCTransactionGuard guard(*this, true);
  long r = SCCard::DeleteFileById(fid);
  if (r < 0)
    return lastSW == 0x6400 ? SC_E_FILE_DEACTIVATED : r;
  ClearFreeSpace();
  return SC_OK;
}

long SCCard_SetCOS441::DeleteDir(unsigned short fid)
{
  SCTransactionGuard guard(*this, true);
  long r = SCCard::DeleteDir(fid);
  if (r < 0)
    return lastSW == 0x6400 ? SC_E_FILE_DEACTIVATED : r;
  ClearFreeSpace();
  return SC_OK;
}

// ---- RSA ------------------------------------------------------------------------------

long SCCard_SetCOS441::ReadKeyInfo(unsigned int* modulusBits, unsigned int* exponentBits, unsigned int* marker)
{
  unsigned char resp[8];
  unsigned short got = 6;
  long r = SendCommand(0x00, 0xCA, 0x01, 0x00, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6A88)
    return SC_E_INVALID_FILE_TYPE;
  if (lastSW != 0x9000)
    return StatusCode();
  if (got < 6)
    return SC_E_INVALID_DATA_FORMAT;
  *marker = static_cast<unsigned int>(resp[0]) << 8 | resp[1];
  *modulusBits = static_cast<unsigned int>(resp[2]) << 8 | resp[3];
  *exponentBits = static_cast<unsigned int>(resp[4]) << 8 | resp[5];
  return SC_OK;
}

long SCCard_SetCOS441::ReadKeyPart(unsigned char p2, unsigned int length, unsigned char* out)
{
  if (length + 2 > reader->GetMaxApduSendBytes() || length + 2 > 258)
    return SC_E_TOO_MUCH_DATA;
  unsigned char resp[260];
  unsigned short got = static_cast<unsigned short>(length + 2);
  long r = SendCommand(0x00, 0xCA, 0x01, p2, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6A88)
    return SC_E_KEY_CONTAINS_NO_DATA;
  if (lastSW != 0x9000)
    return StatusCode();
  if (got != length + 2)
    return SC_E_INVALID_DATA_FORMAT;
  std::memcpy(out, resp + 2, length);
  return SC_OK;
}

long SCCard_SetCOS441::RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength,
                                       unsigned char* modulus, unsigned char* exponent, SCRsaKeyOrigin* origin,
                                       unsigned char)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  SCTransactionGuard guard(*this, true);
  unsigned int modBits = 0, expBits = 0, marker = 0;
  long r = ReadKeyInfo(&modBits, &expBits, &marker);
  if (r < 0)
    return r;
  const unsigned int modBytes = (modBits + 7) / 8, expBytes = (expBits + 7) / 8;
  if (expBits == 0) {
    if (exponentLength != nullptr)
      *exponentLength = 0;
    if (modulusLength != nullptr)
      *modulusLength = static_cast<unsigned short>(modBytes);
    if (origin != nullptr)
      *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
    return SC_E_KEY_CONTAINS_NO_DATA;
  }
  if (origin != nullptr)
    *origin = marker == 0x9200   ? SC_RSA_KEY_ORIGIN_GENERATED
              : marker == 0x9A00 ? SC_RSA_KEY_ORIGIN_IMPORTED
                                 : static_cast<SCRsaKeyOrigin>(-1);
  const unsigned int expRoom = exponentLength != nullptr ? *exponentLength : 0;
  const unsigned int modRoom = modulusLength != nullptr ? *modulusLength : 0;
  if (exponentLength != nullptr)
    *exponentLength = static_cast<unsigned short>(expBytes);
  if (modulusLength != nullptr)
    *modulusLength = static_cast<unsigned short>(modBytes);
  if (exponent != nullptr) {
    if (exponentLength == nullptr || expRoom < expBytes)
      return SC_E_INSUFFICIENT_BUFFER;
    r = ReadKeyPart(0x02, expBytes, exponent);
    if (r < 0)
      return r;
  }
  if (modulus != nullptr) {
    if (modulusLength == nullptr || modRoom < modBytes)
      return SC_E_INSUFFICIENT_BUFFER;
    r = ReadKeyPart(0x01, modBytes, modulus);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

namespace {

// MSE SET data: algorithm, then the key file's id or the key reference.
unsigned short buildMse(unsigned char alg, const unsigned short* path, unsigned short pathLength,
                        unsigned char keyRef, unsigned char out[7])
{
  out[0] = 0x80;
  out[1] = 0x01;
  out[2] = alg;
  if (path != nullptr && pathLength != 0) {
    const unsigned short fid = path[pathLength - 1];
    out[3] = 0x81;
    out[4] = 0x02;
    out[5] = static_cast<unsigned char>(fid >> 8);
    out[6] = static_cast<unsigned char>(fid);
    return 7;
  }
  out[3] = 0x84;
  out[4] = 0x01;
  out[5] = keyRef;
  return 6;
}

}  // namespace

long SCCard_SetCOS441::RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                               SCRsaSignType type, SCHashAlgo hash, unsigned short, const unsigned char* data,
                               unsigned short dataLength, unsigned char* out, unsigned short* outLength)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (path == nullptr)
    pathLength = 0;
  unsigned char alg = 0;
  unsigned char digestInfo[128];
  const unsigned char* payload = data;
  unsigned short payloadLength = dataLength;
  switch (static_cast<unsigned int>(type)) {
  case 1: alg = 0x00; break;
  case 2: alg = 0x02; break;
  case 0x102:
    if (hash == SC_HASH_ALGO_SHA1) {
      alg = 0x12;
    } else {
      alg = 0x02;
      if (scGetHashBytes(hash) == 0)
        return SC_E_UNSUPPORTED_HASH_ALGO;
      int n = scWriteDigestInfo(hash, data, dataLength, digestInfo, sizeof digestInfo);
      if (n < 0)
        return SC_E_UNSUPPORTED_HASH_ALGO;
      if (n == 0)
        return SC_E_INVALID_DATA_LENGTH;
      payload = digestInfo;
      payloadLength = static_cast<unsigned short>(n);
    }
    break;
  default: return SC_E_UNSUPPORTED_RSA_ALGO;
  }
  SCTransactionGuard guard(*this, true);
  long r;
  if (pathLength != 0 || keyRef != 0) {
    if (pathLength >= 2) {
      r = ChangeDirByPath(path, static_cast<unsigned short>(pathLength - 1), nullptr);
      if (r < 0)
        return r;
    }
    unsigned char mse[7];
    unsigned short mseLength = buildMse(alg, path, pathLength, keyRef, mse);
    r = ManageSecurityEnvironment(0x41, 0xB6, mse, mseLength);
    if (r < 0)
      return r;
  }
  unsigned char resp[258];
  unsigned short got = 128;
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
      if (*outLength < got)
        return SC_E_INSUFFICIENT_BUFFER;
      std::memcpy(out, resp, got);
    }
    *outLength = got;
  }
  return SC_OK;
}

long SCCard_SetCOS441::RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                                  SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength,
                                  unsigned char* out, unsigned short* outLength)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (path == nullptr)
    pathLength = 0;
  unsigned char alg;
  switch (static_cast<unsigned int>(type)) {
  case 1: alg = 0x00; break;
  case 2: alg = 0x02; break;
  default: return SC_E_UNSUPPORTED_RSA_ALGO;
  }
  if (dataLength > 128)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  if (data == nullptr && dataLength != 0)
    return SC_E_BAD_PARAMS;
  if (static_cast<unsigned int>(dataLength) + 1 > reader->GetMaxApduSendBytes())
    return SC_E_TOO_MUCH_DATA;
  SCTransactionGuard guard(*this, true);
  long r;
  if (pathLength != 0 || keyRef != 0) {
    if (pathLength >= 2) {
      r = ChangeDirByPath(path, static_cast<unsigned short>(pathLength - 1), nullptr);
      if (r < 0)
        return r;
    }
    unsigned char mse[7];
    unsigned short mseLength = buildMse(alg, path, pathLength, keyRef, mse);
    r = ManageSecurityEnvironment(0x41, 0xB8, mse, mseLength);
    if (r < 0)
      return r;
  }
  unsigned char work[129];
  unsigned char resp[258];
  ZeroizedMemFile wipeWork(work, sizeof work);
  ZeroizedMemFile wipeResp(resp, sizeof resp);
  work[0] = 0x00;
  if (dataLength != 0)
    std::memcpy(work + 1, data, dataLength);
  unsigned short got = 128;
  r = SendCommand(0x00, 0x2A, 0x80, 0x86, work, static_cast<unsigned short>(dataLength + 1), resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6A80)
    return SC_E_CRYPT_ERROR;
  if (lastSW == 0x6981)
    return SC_E_INVALID_FILE_TYPE;
  if (lastSW != 0x9000)
    return StatusCode();
  if (outLength != nullptr) {
    if (out != nullptr) {
      if (*outLength < got)
        return SC_E_INSUFFICIENT_BUFFER;
      std::memcpy(out, resp, got);
    }
    *outLength = got;
  }
  return SC_OK;
}

// ---- PINs -----------------------------------------------------------------------------

long SCCard_SetCOS441::VerifyPin(unsigned char reference, const char* pin, int length)
{
  long r = SCCard::VerifyPin(reference, pin, length);
  if (!SC_IsCardStatus(r))
    return r;
  if (lastSW == 0x6700 || lastSW == 0x6A80)
    return SC_E_VERIFY_FAILED;
  if (lastSW == 0x6A88)
    return SC_E_PIN_NOT_INITIALIZED;
  return r;
}

long SCCard_SetCOS441::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                                 int newLength)
{
  SCTransactionGuard guard(*this, true);
  long r = VerifyPin(reference, oldPin, oldLength);
  if (r != SC_OK)
    return r;
  r = SCCard::ChangePin(reference, oldPin, newPin, oldLength, newLength);
  if (!SC_IsCardStatus(r))
    return r;
  if (lastSW == 0x6700 || lastSW == 0x6A80)
    return SC_E_PIN_TOO_SHORT;
  if (lastSW == 0x6A88)
    return SC_E_PIN_NOT_INITIALIZED;
  return r;
}

long SCCard_SetCOS441::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                                  int newPinLength)
{
  if (measured(newPin, newPinLength) < 4)
    return SC_E_PIN_TOO_SHORT;
  long r = SCCard::UnblockPin(reference, puk, newPin, pukLength, newPinLength);
  if (!SC_IsCardStatus(r))
    return r;
  if (lastSW == 0x6700 || lastSW == 0x6A80)
    return SC_E_VERIFY_FAILED;
  if (lastSW == 0x6A88)
    return SC_E_PIN_NOT_INITIALIZED;
  if (lastSW == 0x6985)
    return SC_E_PIN_NOT_BLOCKED;
  return r;
}

// ---- card identification data -----------------------------------------------------------

long SCCard_SetCOS441::ReadCardIdData(unsigned char* buffer, unsigned int length)
{
  if (buffer == nullptr)
    return kCardIdLength;
  if (length < kCardIdLength)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memset(buffer, 0, length);
  unsigned char resp[258];
  unsigned short got = kCardIdLength;
  long r = SendCommand(0x00, 0xCA, 0x01, 0x81, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  const unsigned int n = got < length ? got : length;
  std::memcpy(buffer, resp, n);
  unsigned char any = 0;
  for (unsigned int i = 0; i < n; ++i)
    any |= buffer[i];
  if (any == 0)
    return SC_E_NO_REFERENCED_DATA;
  return static_cast<long>(n);
}

long SCCard_SetCOS441::WriteCardIdData(const unsigned char* cardId, unsigned int length)
{
  SC441_CHECK(cardId != NULL, "cardId != NULL");
  if (length > kCardIdLength)
    return SC_E_TOO_MUCH_DATA;
  unsigned char data[kCardIdLength] = {};
  std::memcpy(data, cardId, length);
  long r = SendCommand(0x00, 0xDA, 0x01, 0x11, data, kCardIdLength, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6985)
    return SC_E_ALREADY_INITIALIZED;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_SetCOS441::GetCardSerialNumber(unsigned char* buffer, unsigned int length)
{
  unsigned char id[128];
  long n = ReadCardIdData(id, sizeof id);
  if (n < 0)
    return n;
  const size_t total = static_cast<size_t>(n);
  const unsigned char* serial = nullptr;
  size_t serialLength = 0;
  unsigned int firstTag = 0;
  const unsigned char* firstValue = nullptr;
  size_t firstLength = 0;
  if (asnCompactTlvReadObject(id, total, &firstTag, &firstValue, &firstLength) != 0 && firstTag == 5 && total > 1)
    serial = asnCompactTlvFindObject(id + 1, total - 1, 12, &serialLength);
  else if ((serial = asnCompactTlvFindObject(id, total, 6, &serialLength)) == nullptr)
    serial = asnCompactTlvFindObject(id, total, 5, &serialLength);
  if (serial == nullptr) {
    serial = id;
    serialLength = total;
  }
  if (buffer == nullptr || length < serialLength)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, serial, serialLength);
  return static_cast<long>(serialLength);
}

// ---- access analysis --------------------------------------------------------------------

long SCCard_SetCOS441::AnalyseAccessConditions(const unsigned short* path, unsigned short count,
                                               SCAccessInfo* infos, int infoCount, SCFileHeader** headers,
                                               int headerCount, bool keepHeaders, const SCSecurityObjectInfo* info)
{
  if (path == nullptr || count == 0 || path[0] != 0x3F00)
    return SC_E_BAD_USAGE;
  SCFileHeader* fileHeader = headers != nullptr && headerCount > 0 ? headers[0] : nullptr;
  SCFileHeader* dirHeader = headers != nullptr && headerCount > 1 ? headers[1] : nullptr;
  if (fileHeader != nullptr && fileHeader->GetFid() != path[count - 1])
    return SC_E_MISMATCHED_HEADER;
  if (dirHeader != nullptr && (count < 2 || dirHeader->GetFid() != path[count - 2]))
    return SC_E_MISMATCHED_HEADER;
  SCFileHeader* ownFile = nullptr;
  SCFileHeader* ownDir = nullptr;
  struct Cleanup {
    SCFileHeader*& a;
    SCFileHeader*& b;
    ~Cleanup()
    {
      SCFileHeader::Destroy(a);
      SCFileHeader::Destroy(b);
    }
  } cleanup{ownFile, ownDir};

  SCTransactionGuard guard(*this, true);
  long rv = SC_OK;
  if (fileHeader == nullptr) {
    rv = SelectFileByPath(path, count, &ownFile);
    if (ownFile == SCFileHeader::NoneMarker())
      ownFile = nullptr;
    if (rv < 0)
      return rv;
    if (ownFile == nullptr)
      return SC_E_UNSUPPORTED_FEATURE;  // selected, but the card sent no header
    fileHeader = ownFile;
  }
  bool wantDir = false;
  for (int i = 0; i < infoCount && infos != nullptr; ++i)
    if (infos[i].operation == 7 || (infos[i].operation == 11 && fileHeader->IsBinaryFile()))
      wantDir = true;
  if (count >= 2 && wantDir && dirHeader == nullptr) {
    rv = ChangeDirByPath(path, static_cast<unsigned short>(count - 1), &ownDir);
    if (ownDir == SCFileHeader::NoneMarker())
      ownDir = nullptr;
    if (rv < 0)
      return rv;
    if (ownDir == nullptr)
      return SC_E_UNSUPPORTED_FEATURE;
    dirHeader = ownDir;
  }
  if (keepHeaders && headers != nullptr) {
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
    long r;
    if (a.operation == 7 && dirHeader != nullptr) {
      SCAccessInfo d, f;
      d.operation = 8;
      f.operation = 7;
      r = dirHeader->AnalyseAccessConditions(d, info);
      if (r >= 0)
        r = fileHeader->AnalyseAccessConditions(f, info);
      if (r >= 0 && !a.Intersection2(d, f))
        r = SC_E_NO_MEMORY;
    } else if (a.operation == 11 && dirHeader != nullptr && fileHeader->IsBinaryFile()) {
      SCAccessInfo d8, d4, f;
      d8.operation = 8;
      d4.operation = 4;
      f.operation = 7;
      r = dirHeader->AnalyseAccessConditions(d8, info);
      if (r >= 0)
        r = dirHeader->AnalyseAccessConditions(d4, info);
      if (r >= 0)
        r = fileHeader->AnalyseAccessConditions(f, info);
      if (r >= 0 && !a.Intersection3(d8, d4, f))
        r = SC_E_NO_MEMORY;
    } else {
      r = fileHeader->AnalyseAccessConditions(a, info);
    }
    if (r < 0)
      return r;
  }
  return SC_OK;
}
