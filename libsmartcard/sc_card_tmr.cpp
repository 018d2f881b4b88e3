// The TMR 4.0 driver.
#include "sc_card_tmr.h"

#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "sc_buffer.h"

namespace {

constexpr unsigned short kRoot = 0x3F00;
constexpr unsigned long kTmrEpoch = 915148800UL;  // 1999-01-01 00:00:00 UTC
constexpr unsigned int kMaxRead = 65535;
constexpr unsigned int kMaxListedFiles = 255;
// Sent with the date when the caller gives no identifier of its own.
const unsigned char kDefaultIdentifier[4] = {0x00, 0x00, 0x00, 0x01};

// Switches the reader's automatic GET RESPONSE off for one procedure.
class AutoGetResponseOff {
public:
  explicit AutoGetResponseOff(SCReader* reader) : m_reader(reader)
  {
    if (m_reader != nullptr) {
      m_saved = m_reader->GetAutoGetResponse();
      m_reader->SetAutoGetResponse(false);
    }
  }
  ~AutoGetResponseOff()
  {
    if (m_reader != nullptr)
      m_reader->SetAutoGetResponse(m_saved);
  }
  AutoGetResponseOff(const AutoGetResponseOff&) = delete;
  AutoGetResponseOff& operator=(const AutoGetResponseOff&) = delete;

private:
  SCReader* m_reader;
  bool m_saved = true;
};

void pinBlock(const char* pin, int length, unsigned char out[8])
{
  std::memset(out, 0, 8);
  if (pin == nullptr)
    return;
  size_t n = length < 0 ? std::strlen(pin) : static_cast<size_t>(length);
  std::memcpy(out, pin, n < 8 ? n : 8);
}

long mapFileError(long r)
{
  if (r == SC_CardStatus(0x6B0E) || r == SC_CardStatus(0x6B0F))
    return SC_E_ACCESS_DENIED;
  if (r == SC_CardStatus(0x6B15))
    return SC_E_FILE_NOT_FOUND;
  return r;
}

}  // namespace

SCCard_TMR::SCCard_TMR() = default;

SCCard_TMR::~SCCard_TMR() { m_files.Clean(); }

unsigned char SCCard_TMR::TmrBuildFileAaccessConditions(unsigned long long permissions)
{
  const bool write = (permissions & 0x2022ULL) != 0;
  if ((permissions & 0x0001ULL) != 0)
    return write ? 0x00 : 0x0C;
  if ((permissions & 0x0010ULL) != 0)
    return write ? 0x05 : 0x0D;
  if ((permissions & 0x1000ULL) != 0)
    return write ? 0x0A : 0x0E;
  return write ? 0x0B : 0x0F;
}

// ---- recognition ---------------------------------------------------------------------

long SCCard_TMR::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  // Room for more than the 10 bytes wanted, so that a longer ATR is never
  // taken for its first 10 bytes.
  unsigned char atr[40];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;
  static const unsigned char prefix[6] = {0x3B, 0x75, 0x11, 0x00, 0xFF, 0x14};
  if (atrLen != 10 || std::memcmp(atr, prefix, 6) != 0 || atr[6] > 0x03 || atr[7] != 0x04 ||
      (atr[8] != 0xA5 && atr[8] != 0x2D) || atr[9] > 0x01)
    return SC_E_CARD_UNSUPPORTED;

  SCCard_TMR* card = new (std::nothrow) SCCard_TMR();
  if (card == nullptr)
    return SC_E_NO_MEMORY;
  card->reader = reader;
  r = card->TmrSendDateAndSerial(nullptr, nullptr);
  card->reader = nullptr;
  if (r == SC_E_NO_SMARTCARD || r == SC_E_NO_READER_SUBSYSTEM) {
    delete card;
    return r;
  }
  card->m_currentFile = kRoot;
  card->m_files.Clean();
  card->m_blockSize = atr[5];
  card->m_lifeStatus = atr[6] == 0x02 ? 3 : -1;
  card->m_variant = atr[8] == 0xA5 ? 0 : 1;
  *pNewCard = card;
  return SC_OK;
}

long SCCard_TMR::OnReconnect(unsigned long flags)
{
  long r = SCCard::OnReconnect(flags);
  TmrSendDateAndSerial(nullptr, nullptr);
  return r;
}

SCFileHeader* SCCard_TMR::CreateNewFileHeader(bool fcp) const { return SCFileHeader_TMR::CreateNew(fcp); }

bool SCCard_TMR::IsCommandSensitive(const unsigned char* header, unsigned int length) const
{
  if (header != nullptr && length >= 2 && header[0] == 0xA0 && (header[1] == 0x74 || header[1] == 0x58))
    return true;
  return SCCard::IsCommandSensitive(header, length);
}

// ---- command procedures ----------------------------------------------------------------

long SCCard_TMR::TmrReadDataFromCard(unsigned char ins, unsigned char* buffer, unsigned short length,
                                     unsigned char p1, unsigned char p2)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  AutoGetResponseOff noAuto(reader);
  SCTransactionGuard guard(*this, true);
  std::vector<unsigned char> work;
  unsigned char chunk[258];
  const unsigned int first = length > 255 ? 255 : length;
  unsigned short got = static_cast<unsigned short>(first);
  long r = SendCommand(0xA0, ins, p1, p2, nullptr, 0, first != 0 ? chunk : nullptr, first != 0 ? &got : nullptr);
  // More than was asked for in one answer is a malformed answer, not a short
  // buffer of the caller's (which callers take as a filled buffer).
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_INVALID_DATA_FORMAT;
  if (r < 0)
    return r;
  if (first != 0)
    work.insert(work.end(), chunk, chunk + got);
  if ((lastSW >> 8) == 0x61) {
    unsigned int remaining = (lastSW & 0xFF) != 0 ? (lastSW & 0xFF) : length;
    while (remaining > 0 && work.size() <= length && work.size() < kMaxRead) {
      unsigned int ask = remaining > 255 ? 255 : remaining;
      got = static_cast<unsigned short>(ask);
      r = SendCommand(0x00, 0xC0, 0x00, 0x00, nullptr, 0, chunk, &got);
      if (r < 0) {
        if (!work.empty())
          ZeroizeMemory(work.data(), work.size());
        return r == SC_E_INSUFFICIENT_BUFFER ? SC_E_INVALID_DATA_FORMAT : r;
      }
      const unsigned int arrived = got;
      unsigned int room = kMaxRead - static_cast<unsigned int>(work.size());
      work.insert(work.end(), chunk, chunk + (arrived < room ? arrived : room));
      if (lastSW == 0x9000)
        break;
      if ((lastSW >> 8) == 0x61) {
        // A round that brings nothing would repeat for ever.
        if (arrived == 0)
          break;
        remaining = (lastSW & 0xFF) != 0 ? (lastSW & 0xFF) : (remaining > arrived ? remaining - arrived : 0);
        continue;
      }
      if (!work.empty())
        ZeroizeMemory(work.data(), work.size());
      if (lastSW == 0x6B15)
        return SC_E_FILE_NOT_FOUND;
      if (lastSW == 0x6B10)
        return SC_E_ACCESS_DENIED;
      return StatusCode();
    }
  } else if (lastSW != 0x9000) {
    return StatusCode();
  }
  ZeroizeMemory(chunk, sizeof chunk);
  const unsigned int n = static_cast<unsigned int>(work.size());
  long result;
  if (buffer == nullptr) {
    result = n;
  } else if (n > length) {
    std::memcpy(buffer, work.data(), length);
    result = SC_E_INSUFFICIENT_BUFFER;
  } else {
    if (n != 0)
      std::memcpy(buffer, work.data(), n);
    result = n;
  }
  if (!work.empty())
    ZeroizeMemory(work.data(), work.size());
  return result;
}

long SCCard_TMR::TmrWriteDataToCard(unsigned char ins, const unsigned char* data, unsigned short length,
                                    unsigned char p1, unsigned char p2)
{
  if (data == nullptr)
    length = 0;
  if (p1 == 0xFF && p2 == 0xFF) {
    p1 = static_cast<unsigned char>(length >> 8);
    p2 = static_cast<unsigned char>(length);
  }
  SCTransactionGuard guard(*this, true);
  const unsigned short first = length > 255 ? 255 : length;
  long r = SendCommand(0xA0, ins, p1, p2, first != 0 ? data : nullptr, first, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  // 6C00 names no block size: it stays the card's refusal.
  if ((lastSW >> 8) != 0x6C || (lastSW & 0xFF) == 0)
    return StatusCode();
  m_blockSize = lastSW & 0xFF;
  if (length == 0)
    return StatusCode();
  const unsigned int block = static_cast<unsigned int>(m_blockSize);
  unsigned int done = 0;
  while (done < length) {
    unsigned int n = length - done < block ? length - done : block;
    r = SendCommand(0xA0, ins, p1, p2, data + done, static_cast<unsigned short>(n), nullptr, nullptr);
    if (r < 0)
      return r;
    done += n;
    if (lastSW == 0x9000)
      continue;
    if ((lastSW >> 8) != 0x6C)
      return StatusCode();
    if (done >= length)
      return StatusCode();
  }
  return SC_OK;
}

long SCCard_TMR::TmrSendDateAndSerial(const unsigned char* identifier4, const unsigned long* time)
{
  unsigned long t = 0;
  if (time != nullptr) {
    t = *time;
  } else {
    std::time_t now = std::time(nullptr);
    t = static_cast<unsigned long>(now) - kTmrEpoch;
  }
  unsigned char data[8] = {static_cast<unsigned char>(t >> 24), static_cast<unsigned char>(t >> 16),
                           static_cast<unsigned char>(t >> 8), static_cast<unsigned char>(t)};
  std::memcpy(data + 4, identifier4 != nullptr ? identifier4 : kDefaultIdentifier, 4);
  long r = SendCommand(0xA0, 0x40, 0x00, 0x00, data, 8, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_TMR::TmrChangeBH1(unsigned int blockSize)
{
  if (blockSize >= 256)
    return SC_E_BAD_PARAMS;
  long r = SendCommand(0xA0, 0x00, 0x00, static_cast<unsigned char>(blockSize), nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  m_blockSize = static_cast<int>(blockSize);
  return SC_OK;
}

long SCCard_TMR::TmrReadCurrentBH1()
{
  unsigned char b = 0;
  long r = TmrReadDataFromCard(0x22, &b, 1, 0, 0);
  if (r < 0)
    return r;
  if (r != 1)
    return SC_E_INVALID_DATA_FORMAT;
  m_blockSize = b;
  return b;
}

long SCCard_TMR::TmrReadUserId(unsigned char out[64])
{
  unsigned char buf[64] = {};
  long r = TmrReadDataFromCard(0x12, buf, 64, 0, 0);
  if (r < 0)
    return r;
  std::memcpy(out, buf, 64);
  return 64;
}

long SCCard_TMR::TmrReadFileList(SCFileHeader_TMR::TmrFileList& list)
{
  list.Clean();
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  AutoGetResponseOff noAuto(reader);
  SCTransactionGuard guard(*this, true);
  long r = SendCommand(0xA0, 0x10, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x6104)
    return lastSW == 0x9000 ? SC_OK : StatusCode();
  // The card holds at most 255 files: the list ends there whatever it answers.
  for (unsigned int rounds = 0; lastSW == 0x6104 && rounds < kMaxListedFiles; ++rounds) {
    unsigned char rec[8];
    unsigned short got = 4;
    r = SendCommand(0x00, 0xC0, 0x00, 0x00, nullptr, 0, rec, &got);
    if (r < 0 && r != SC_E_INSUFFICIENT_BUFFER)
      return r;
    if (r < 0 || got != 4)
      break;
    if (lastSW != 0x6104 && lastSW != 0x9000)
      return StatusCode();
    if (rec[1] != 0xFF && list.AddNewTail(rec) == nullptr)
      return SC_E_NO_MEMORY;
  }
  return SC_OK;
}

// ---- identity and life ----------------------------------------------------------------

long SCCard_TMR::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = -1;
  return 5;
}

long SCCard_TMR::GetCardInfo(SCCardInfo_t* info) const
{
  static const unsigned char caps[12] = {0x08, 0x08, 0x00, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x01, 0x30, 0x02, 0x00};
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  std::memcpy(info->capabilities, caps, sizeof caps);
  info->capabilities[60] = 0x01;
  info->cardType = 5;
  info->model = -1;
  return SC_OK;
}

long SCCard_TMR::GetCardLifeStatus()
{
  if (m_lifeStatus == -1) {
    unsigned char b = 0;
    long r = TmrReadDataFromCard(0x42, &b, 1, 0, 0);
    if (r < 0)
      return r;
    if (r != 1)
      return SC_E_INVALID_DATA_FORMAT;
    m_lifeStatus = b;
  }
  return m_lifeStatus >= 1 && m_lifeStatus <= 3 ? m_lifeStatus : -1;
}

long SCCard_TMR::InitializeCard(const unsigned char* data, unsigned int length)
{
  if (data == nullptr || length != 17)
    return SC_E_INVALID_DATA_LENGTH;
  long r = TmrWriteDataToCard(0x3E, data, 17, 0x00, 0x11);
  if (r == SC_CardStatus(0x6B0B))
    return SC_E_INVALID_DATA_VALUE;
  if (r == SC_CardStatus(0x6985))
    return SC_E_ALREADY_INITIALIZED;
  if (r == 0)
    m_lifeStatus = 3;
  return r;
}

long SCCard_TMR::DeleteCard()
{
  long r = SendCommand(0xA0, 0x80, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6985)
    return SC_E_ALREADY_INITIALIZED;
  if (lastSW != 0x9000)
    return StatusCode();
  r = TmrSendDateAndSerial(nullptr, nullptr);
  m_lifeStatus = r == 0 ? 2 : -1;
  m_files.Clean();
  MakeCurrent(kRoot);
  return r;
}

long SCCard_TMR::DeleteDir(unsigned short fid)
{
  if (fid != kRoot)
    return SC_E_FILE_NOT_FOUND;
  return DeleteCard();
}

long SCCard_TMR::WriteCardIdData(const unsigned char* data, unsigned int length)
{
  if (data == nullptr || length != 152)
    return SC_E_INVALID_DATA_LENGTH;
  if (data[16] < 3 || data[16] > 7)
    return SC_E_INVALID_DATA_VALUE;
  long r = TmrWriteDataToCard(0x4A, data, 152, 0x00, 0x98);
  if (r == SC_CardStatus(0x6B0B))
    return SC_E_INVALID_DATA_VALUE;
  if (r == SC_CardStatus(0x6985))
    return SC_E_ALREADY_INITIALIZED;
  if (r == SC_CardStatus(0x6B02))
    return SC_E_VERIFY_FAILED;
  if (r == SC_CardStatus(0x6B0C))
    return SC_E_PIN_BLOCKED;
  if (r == 0)
    m_lifeStatus = 3;
  return r;
}

long SCCard_TMR::ReadCardIdData(unsigned char* buffer, unsigned int size)
{
  unsigned char id[64];
  long r = TmrReadUserId(id);
  if (r < 0)
    return r;
  if (buffer == nullptr)
    return 64;
  if (size < 64)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, id, 64);
  return 64;
}

long SCCard_TMR::GetCardSerialNumber(unsigned char* buffer, unsigned int size)
{
  unsigned char serial[16] = {};
  long r = TmrReadDataFromCard(0x26, serial, 8, 0, 0);
  if (r < 0)
    return r;
  unsigned int n = 16;
  r = TmrReadDataFromCard(0x28, serial + 8, 8, 0, 0);
  if (r == SC_CardStatus(0x6985))
    n = 8;
  else if (r < 0)
    return r;
  if (buffer == nullptr)
    return n;
  if (size < n)
    return SC_E_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, serial, n);
  return n;
}

// ---- PINs -----------------------------------------------------------------------------

long SCCard_TMR::VerifyPin(unsigned char, const char* pin, int length)
{
  if (pin == nullptr) {
    unsigned char tries = 0;
    long r = TmrReadDataFromCard(0x24, &tries, 1, 0, 0);
    if (r == SC_CardStatus(0x6B03))
      return SC_E_PIN_BLOCKED;
    if (r < 0)
      return r;
    return tries == 0 ? SC_E_PIN_BLOCKED : static_cast<long>(tries);
  }
  unsigned char block[8];
  pinBlock(pin, length, block);
  long r = SendCommand(0xA0, 0x74, 0x00, 0x00, block, 8, nullptr, nullptr);
  ZeroizeMemory(block, sizeof block);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: return SC_OK;
  case 0x6B04: return SC_E_VERIFY_FAILED;
  case 0x6B03: return SC_E_PIN_BLOCKED;
  default: return StatusCode();
  }
}

long SCCard_TMR::ChangePin(unsigned char, const char* oldPin, const char* newPin, int oldLength, int newLength)
{
  unsigned char data[16];
  pinBlock(oldPin, oldLength, data);
  pinBlock(newPin, newLength, data + 8);
  long r = SendCommand(0xA0, 0x58, 0x00, 0x00, data, 16, nullptr, nullptr);
  ZeroizeMemory(data, sizeof data);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: return SC_OK;
  case 0x6B03: return SC_E_PIN_BLOCKED;
  case 0x6B04: return SC_E_VERIFY_FAILED;
  default: return StatusCode();
  }
}

// ---- files ------------------------------------------------------------------------------

void SCCard_TMR::MakeCurrent(unsigned short fid)
{
  m_currentFile = fid;
  if (fid == kRoot) {
    m_current = SCFileHeader_TMR::TmrFile(0, 0xFFFFFFFFu, 0, nullptr);
    return;
  }
  if (const SCFileHeader_TMR::TmrFile* f = m_files.FindById(fid))
    m_current = SCFileHeader_TMR::TmrFile(f->id, f->access, f->length, nullptr);
  else
    m_current = SCFileHeader_TMR::TmrFile(fid, 0xFFFFFFFFu, 0, nullptr);
}

long SCCard_TMR::ChangeDirToRoot(SCFileHeader** header)
{
  MakeCurrent(kRoot);
  if (header != nullptr) {
    SCFileHeader_TMR* h = new (std::nothrow) SCFileHeader_TMR(kRoot, 0xFF, 256);
    if (h == nullptr) {
      *header = nullptr;
      return SC_E_NO_MEMORY;
    }
    *header = h;
    UpdateMFHeader(h->Duplicate());
  }
  return SC_OK;
}

long SCCard_TMR::ChangeDirById(unsigned short fid, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (fid != kRoot)
    return SC_E_FILE_NOT_FOUND;
  return ChangeDirToRoot(header);
}

long SCCard_TMR::ChangeDirByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (path == nullptr)
    count = 0;
  if (count > 1 || (count == 1 && path[0] != kRoot))
    return SC_E_FILE_NOT_FOUND;
  return ChangeDirToRoot(header);
}

long SCCard_TMR::SelectFileById(unsigned short fid, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (fid > 254)
    return SC_E_FILE_NOT_FOUND;
  MakeCurrent(fid);
  if (header != nullptr) {
    const SCFileHeader_TMR::TmrFile* f = m_files.FindById(fid);
    SCFileHeader_TMR* h = new (std::nothrow) SCFileHeader_TMR(fid, f != nullptr ? f->access : 0xFF,
                                                              f != nullptr ? f->length : 0);
    if (h == nullptr)
      return SC_E_NO_MEMORY;
    *header = h;
  }
  return SC_OK;
}

long SCCard_TMR::SelectById(unsigned short fid, SCFileHeader** header) { return SelectFileById(fid, header); }

long SCCard_TMR::SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (path == nullptr)
    count = 0;
  if (count == 0 || (count == 1 && path[0] == kRoot))
    return ChangeDirToRoot(header);
  if (count == 1)
    return SelectById(path[0], header);
  if (count == 2 && path[0] == kRoot && path[1] != kRoot)
    return SelectById(path[1], header);
  return SC_E_FILE_NOT_FOUND;
}

long SCCard_TMR::SelectFileByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  return SelectByPath(path, count, header);
}

long SCCard_TMR::SelectFileByPath(const unsigned short* path, unsigned short count, unsigned short fid,
                                  SCFileHeader** header)
{
  long r = ChangeDirByPath(path, count, nullptr);
  if (r < 0)
    return r;
  return SelectFileById(fid, header);
}

long SCCard_TMR::ReadFileRaw(unsigned short fid, unsigned char* buffer, unsigned short size)
{
  if (fid >= 256)
    return SC_E_FILE_NOT_FOUND;
  return TmrReadDataFromCard(0x7A, buffer, size, static_cast<unsigned char>(fid), 0x00);
}

long SCCard_TMR::CheckFileExistence(unsigned short fid)
{
  if (fid > 255)
    return SC_E_FILE_NOT_FOUND;
  long r = ReadFileRaw(fid, nullptr, 0);
  if (r < 0 && r != SC_E_INSUFFICIENT_BUFFER)
    return mapFileError(r);
  MakeCurrent(fid);
  return SC_OK;
}

long SCCard_TMR::ReadBinaryFile(unsigned short fid, unsigned char* buffer, unsigned short size, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  long r = ReadFileRaw(fid, buffer, size);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    r = size;
  if (r < 0)
    return mapFileError(r);
  MakeCurrent(fid);
  return r;
}

long SCCard_TMR::ReadBinaryFile(unsigned char* buffer, unsigned short size)
{
  if (m_currentFile == kRoot)
    return SC_E_FILE_NOT_FOUND;
  return ReadBinaryFile(m_currentFile, buffer, size, nullptr);
}

long SCCard_TMR::ReadBinaryFilePart(unsigned short fid, unsigned short offset, unsigned char* buffer,
                                    unsigned short size, SCFileHeader** header)
{
  const unsigned int total = static_cast<unsigned int>(offset) + size;
  if (total > 0xFFFF)
    return SC_E_BAD_PARAMS;
  std::vector<unsigned char> work(total != 0 ? total : 1);
  long r = ReadBinaryFile(fid, work.data(), static_cast<unsigned short>(total), header);
  if (r >= 0 && static_cast<unsigned int>(r) < offset)
    r = SC_E_INVALID_FILE_OFFSET;
  if (r >= 0) {
    unsigned int n = static_cast<unsigned int>(r) - offset;
    if (n != 0 && buffer != nullptr)
      std::memcpy(buffer, work.data() + offset, n);
    r = n;
  }
  ZeroizeMemory(work.data(), work.size());
  return r;
}

long SCCard_TMR::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size)
{
  if (m_currentFile == kRoot)
    return SC_E_FILE_NOT_FOUND;
  return ReadBinaryFilePart(m_currentFile, offset, buffer, size, nullptr);
}

long SCCard_TMR::CreateFile(const unsigned char* data, unsigned short length)
{
  if (data == nullptr || length < 2)
    return SC_E_BAD_PARAMS;
  long r = TmrWriteDataToCard(0x78, data, length, 0xFF, 0xFF);
  if (r == 0) {
    m_files.UpdateOrAddNewTail(data[0], data[1], length - 2u, nullptr);
    return SC_OK;
  }
  if (r == SC_CardStatus(0x6985))
    return SC_E_WRITE_PROTECTED;
  if (r == SC_CardStatus(0x6B0E) || r == SC_CardStatus(0x6B0F) || r == SC_CardStatus(0x6B13))
    return SC_E_ACCESS_DENIED;
  if (r == SC_CardStatus(0x6B12))
    return SC_E_ALREADY_EXISTS;
  if (r == SC_CardStatus(0x6B14))
    return SC_E_NO_SPACE_ON_CARD;
  return r;
}

long SCCard_TMR::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long permissions,
                                  const SCSecurityObjectInfo&, SCFileHeader** header)
{
  long r = SelectFileById(fid, header);
  if (r < 0)
    return r;
  m_current = SCFileHeader_TMR::TmrFile(fid, TmrBuildFileAaccessConditions(permissions),
                                        size > 0 ? static_cast<std::uint32_t>(size) : 0, nullptr);
  return SC_OK;
}

long SCCard_TMR::CreateAndWriteBinaryFile(const unsigned char* data, unsigned short size, unsigned short fid,
                                          SCFileLifeStatus, unsigned long long permissions,
                                          const SCSecurityObjectInfo&, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (fid >= 256)
    return SC_CardStatus(0x6A80);
  if (data == nullptr)
    size = 0;
  if (size > 0xFFFF - 2)
    return SC_E_BAD_PARAMS;
  std::vector<unsigned char> work(2u + size);
  work[0] = static_cast<unsigned char>(fid);
  work[1] = TmrBuildFileAaccessConditions(permissions);
  if (size != 0)
    std::memcpy(work.data() + 2, data, size);
  long r = CreateFile(work.data(), static_cast<unsigned short>(work.size()));
  ZeroizeMemory(work.data(), work.size());
  return r;
}

long SCCard_TMR::WriteBinaryFile(const unsigned char* data, unsigned short size)
{
  if (m_currentFile > 255)
    return SC_E_FILE_NOT_FOUND;
  static const SCSecurityObjectInfo tmrSecInfo(0, 1, 255);
  return CreateAndWriteBinaryFile(data, size, m_currentFile, SC_FLS_DEFAULT, 0x21, tmrSecInfo, nullptr);
}

long SCCard_TMR::WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size)
{
  if (offset != 0)
    return SC_E_UNSUPPORTED_FEATURE;
  return WriteBinaryFile(data, size);
}

long SCCard_TMR::DeleteFileById(unsigned short fid)
{
  if (fid == 0xFFFF)
    fid = m_currentFile;
  if (fid > 255)
    return SC_E_FILE_NOT_FOUND;
  long r = SendCommand(0xA0, 0x7E, static_cast<unsigned char>(fid), 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6B0E)
    return SC_E_ACCESS_DENIED;
  if (lastSW == 0x6B15)
    return SC_E_FILE_NOT_FOUND;
  if (lastSW != 0x9000)
    return StatusCode();
  MakeCurrent(kRoot);
  while (m_files.DeleteById(fid)) {
  }
  return SC_OK;
}

long SCCard_TMR::ListFiles(unsigned short* ids, unsigned short count)
{
  SCFileHeader_TMR::TmrFileList fresh;
  long r = TmrReadFileList(fresh);
  if (r < 0)
    return mapFileError(r) == SC_E_ACCESS_DENIED ? SC_E_ACCESS_DENIED : r;
  m_files.Clean();
  m_files.AppendListCopy(fresh);
  unsigned int written = 0;
  for (__ListPosition* p = m_files.GetHeadPosition(); p != nullptr && written < count;) {
    const SCFileHeader_TMR::TmrFile* f = SCFileHeader_TMR::TmrFileList::GetNext(p);
    if (ids != nullptr)
      ids[written] = static_cast<unsigned short>(f->id);
    ++written;
  }
  return written;
}
