// The generic ISO/IEC 7816-4 commands of the card object: selection, transparent
// and record files, data objects, creation and deletion, the MF header cache,
// PINs, the security environment, random data and the generic key forms.
#include <cstring>
#include <new>
#include <vector>

#include "StrUtils.h"
#include "sc_card.h"

namespace {

constexpr unsigned short kMF = 0x3F00;
constexpr unsigned int kSelectResponse = 256;
constexpr unsigned int kMaxPathFids = 127;  // two bytes each in one short command
// Offsets with bit 15 set would turn P1 into a short file identifier.
constexpr unsigned int kOffsetLimit = 0x8000;
constexpr int kRecordRounds = 256;
constexpr int kBlockPinPresentations = 64;

bool sw63Counter(unsigned int sw, unsigned int* x)
{
  if ((sw & 0xFFF0) == 0x63C0 || ((sw & 0xFFF0) == 0x6300 && (sw & 0x0F) != 0)) {
    *x = sw & 0x0F;
    return true;
  }
  return false;
}

int textLength(const char* text, int length)
{
  if (text == nullptr)
    return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

const unsigned char* bytesOf(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

// ---- file headers -----------------------------------------------------------------

long SCCard::CreateAndReadFileHeader(SCFileHeader** header, const unsigned char* data, unsigned short length)
{
  if (header == nullptr)
    return SC_OK;
  *header = nullptr;
  SCFileHeader* h = CreateNewFileHeader(true);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  long r = h->Read(data, length);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  *header = h;
  return SC_OK;
}

SCFileHeader* SCCard::GetMFHeader() const
{
  return mfHeader != SCFileHeader::NoneMarker() ? mfHeader : nullptr;
}

void SCCard::DestroyMFHeader()
{
  SCFileHeader::Destroy(mfHeader);
  mfHeader = nullptr;
}

void SCCard::UpdateMFHeader(SCFileHeader* header)
{
  if (header == mfHeader && header != nullptr && header != SCFileHeader::NoneMarker())
    return;
  if (header == nullptr || header == SCFileHeader::NoneMarker()) {
    SCFileHeader::Destroy(mfHeader);
    mfHeader = header;
    return;
  }
  SCFileHeader* copy = header->Duplicate();
  SCFileHeader::Destroy(mfHeader);
  mfHeader = copy;
}

bool SCCard::UpdateMFHeader(const unsigned char* data, unsigned short length)
{
  SCFileHeader* h = nullptr;
  if (CreateAndReadFileHeader(&h, data, length) < 0 || h == nullptr)
    return false;
  SCFileHeader::Destroy(mfHeader);
  mfHeader = h;
  return true;
}

long SCCard::ReadMFHeader()
{
  SCFileHeader* before = mfHeader;
  mfHeader = nullptr;
  SCFileHeader* h = nullptr;
  long r;
  try {
    r = ChangeDirToRoot(&h);
  } catch (...) {
    if (mfHeader == nullptr)
      mfHeader = before;
    else
      SCFileHeader::Destroy(before);
    SCFileHeader::Destroy(h);
    throw;
  }
  if (mfHeader != nullptr) {
    SCFileHeader::Destroy(h);
  } else if (h != nullptr) {
    mfHeader = h;
  } else if (before != nullptr) {
    mfHeader = before;
    before = nullptr;
  } else {
    mfHeader = SCFileHeader::NoneMarker();
  }
  if (before != mfHeader)
    SCFileHeader::Destroy(before);
  return r;
}

// ---- selection ---------------------------------------------------------------------

long SCCard::SelectCommand(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length,
                           SCFileHeader** header)
{
  unsigned char response[kSelectResponse];
  unsigned short received = header != nullptr ? sizeof response : 0;
  long r = SendCommand(0x00, 0xA4, p1, p2, length != 0 ? data : nullptr, length,
                       header != nullptr ? response : nullptr, header != nullptr ? &received : nullptr);
  if (r < 0)
    return r;
  if (header != nullptr && received != 0) {
    r = CreateAndReadFileHeader(header, response, received);
    if (r < 0)
      return r;
    if (*header != nullptr && (*header)->GetFid() == kMF)
      UpdateMFHeader(*header);
  }
  if (lastSW == 0x9000 || (lastSW >> 8) == 0x61)
    return SC_OK;
  return StatusCode();
}

long SCCard::Select(unsigned char p1, const unsigned short* fids, unsigned short count, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (fids == nullptr)
    count = 0;
  if (count > kMaxPathFids)
    return SC_E_BAD_PARAMS;
  unsigned char data[2 * kMaxPathFids] = {};
  for (unsigned int i = 0; i < count; ++i) {
    data[2 * i] = static_cast<unsigned char>(fids[i] >> 8);
    data[2 * i + 1] = static_cast<unsigned char>(fids[i]);
  }
  return SelectCommand(p1, header != nullptr ? 0x00 : 0x0C, data, static_cast<unsigned short>(2 * count), header);
}

long SCCard::SelectById(unsigned short fid, SCFileHeader** header)
{
  if (fid == 0 || fid == kMF)
    return ChangeDirToRoot(header);
  if (fid == 0xFFFF)
    return Select(9, nullptr, 0, header);
  return Select(0, &fid, 1, header);
}

long SCCard::ChangeDirById(unsigned short fid, SCFileHeader** header) { return SelectById(fid, header); }

long SCCard::SelectFileById(unsigned short fid, SCFileHeader** header) { return Select(2, &fid, 1, header); }

long SCCard::CheckFileExistence(unsigned short fid) { return SelectFileById(fid, nullptr); }

long SCCard::SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  if (path == nullptr || count == 0)
    return ChangeDirToRoot(header);
  if (path[0] == kMF) {
    if (count == 1)
      return ChangeDirToRoot(header);
    long r = Select(8, path + 1, static_cast<unsigned short>(count - 1), header);
    if (r == SC_OK)
      selectSupport = (selectSupport & ~0x3000u) | 0x1000u;
    return r;
  }
  long r = Select(9, path, count, header);
  if (r == SC_OK)
    selectSupport = (selectSupport & ~0xC000u) | 0x4000u;
  return r;
}

long SCCard::ChangeDirByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  return SelectByPath(path, count, header);
}

long SCCard::SelectFileByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  return SelectByPath(path, count, header);
}

long SCCard::SelectFileByPath(const unsigned short* path, unsigned short count, unsigned short fid,
                              SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (path == nullptr)
    count = 0;
  if (count >= kMaxPathFids)
    return SC_E_BAD_PARAMS;
  unsigned short full[kMaxPathFids];
  if (count != 0)
    std::memcpy(full, path, sizeof(unsigned short) * count);
  full[count] = fid;
  return SelectFileByPath(full, static_cast<unsigned short>(count + 1), header);
}

long SCCard::ChangeDirUp(SCFileHeader** header) { return Select(3, nullptr, 0, header); }

long SCCard::ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char p2, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (aid == nullptr)
    length = 0;
  return SelectCommand(0x04, p2, aid, length, header);
}

long SCCard::ChangeDirToRoot(SCFileHeader** header)
{
  SCTransactionGuard guard(*this, true);
  const unsigned short mf = kMF;
  long r = Select(0, &mf, 1, header);
  if (r < 0 && SC_IsCardStatus(r) && r != SC_E_FILE_NOT_FOUND) {
    if (header != nullptr) {
      SCFileHeader::Destroy(*header);
      *header = nullptr;
    }
    r = Select(0, nullptr, 0, header);
  }
  return r < 0 ? r : SC_OK;
}

// ---- transparent files ----------------------------------------------------------------

long SCCard::ReadBinaryFile(unsigned char* buffer, unsigned short size) { return ReadBinaryFilePart(0, buffer, size); }

long SCCard::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (size == 0)
    return 0;
  if (offset >= kOffsetLimit)
    return SC_E_INVALID_FILE_OFFSET;
  unsigned int piece = reader->GetMaxApduRecvBytes();
  if (piece > 128)
    piece = 128;
  if (piece == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  SCTransactionGuard guard(*this, true);
  // A read stops where offsets can no longer be addressed.
  const unsigned int end = offset + size < kOffsetLimit ? offset + size : kOffsetLimit;
  unsigned char chunk[128];
  unsigned int pos = offset;
  unsigned int total = 0;
  while (pos < end) {
    const unsigned int wanted = end - pos;
    const unsigned int le = piece < wanted ? piece : wanted;
    unsigned short received = static_cast<unsigned short>(le);
    long r = SendCommand(0x00, 0xB0, static_cast<unsigned char>(pos >> 8), static_cast<unsigned char>(pos), nullptr,
                         0, chunk, &received);
    if (r < 0)
      return r;
    if (lastSW == 0x9000) {
      const unsigned int take = received < wanted ? received : wanted;
      if (buffer != nullptr && take != 0)
        std::memcpy(buffer + total, chunk, take);
      total += take;
      if (received >= wanted || received < le)
        return total;
      pos += received;
    } else if (lastSW == 0x6700) {
      piece /= 2;
      if (piece == 0)
        return SC_E_UNSUPPORTED_FEATURE;
    } else if (lastSW == 0x6B00 || lastSW == 0x9402) {
      return pos == offset ? SC_E_INVALID_FILE_OFFSET : static_cast<long>(total);
    } else {
      return StatusCode();
    }
  }
  return total;
}

long SCCard::ReadBinaryFile(unsigned short fid, unsigned char* buffer, unsigned short size, SCFileHeader** header)
{
  long r = SelectFileById(fid, header);
  if (r < 0)
    return r;
  return ReadBinaryFile(buffer, size);
}

long SCCard::ReadBinaryFilePart(unsigned short fid, unsigned short offset, unsigned char* buffer, unsigned short size,
                                SCFileHeader** header)
{
  long r = SelectFileById(fid, header);
  if (r < 0)
    return r;
  return ReadBinaryFilePart(offset, buffer, size);
}

long SCCard::WriteBinaryFile(const unsigned char* data, unsigned short size) { return WriteBinaryFilePart(0, data, size); }

long SCCard::WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (size == 0)
    return 0;
  if (data == nullptr || static_cast<unsigned int>(offset) + size > kOffsetLimit)
    return SC_E_BAD_PARAMS;
  unsigned int piece = reader->GetMaxApduSendBytes();
  if (piece > 128)
    piece = 128;
  if (piece == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  SCTransactionGuard guard(*this, true);
  // From the end towards the start; the piece at the start holds what remains.
  const unsigned int first = size % piece != 0 ? size % piece : piece;
  unsigned int pos = offset + size;
  while (pos > offset) {
    const unsigned int length = pos - offset == first ? first : piece;
    pos -= length;
    long r = SendCommand(0x00, 0xD6, static_cast<unsigned char>((pos >> 8) & 0x7F), static_cast<unsigned char>(pos),
                         data + (pos - offset), static_cast<unsigned short>(length), nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6700)
      return SC_E_FILE_TOO_SMALL;
    if (lastSW != 0x9000)
      return StatusCode();
  }
  return SC_OK;
}

long SCCard::EraseBinaryFilePart(unsigned short offset, unsigned short length)
{
  if ((offset & 0x8000) != 0)
    return SC_E_BAD_PARAMS;
  const unsigned int end = static_cast<unsigned int>(offset) + length;
  if (end > 0xFFFF)
    return SC_E_BAD_PARAMS;
  const unsigned char data[2] = {static_cast<unsigned char>(end >> 8), static_cast<unsigned char>(end)};
  long r = SendCommand(0x00, 0x0E, static_cast<unsigned char>(offset >> 8), static_cast<unsigned char>(offset),
                       length != 0 ? data : nullptr, length != 0 ? 2 : 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6700)
    return SC_E_UNSUPPORTED_FEATURE;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::EraseBinaryFile() { return EraseBinaryFilePart(0, 0); }

// ---- records --------------------------------------------------------------------------

long SCCard::ReadRecord(int record, unsigned char* buffer, unsigned short* length)
{
  SCTransactionGuard guard(*this, true);
  if (record < 0 || record > 0xFF)
    return SC_E_BAD_PARAMS;
  const unsigned int maximum = reader->GetMaxApduRecvBytes();
  const bool sm = IsSmActive();
  unsigned int le;
  if (maximum > 256) {
    le = sm ? 232 : 256;
  } else {
    le = sm ? (maximum > 24 ? maximum - 24 : 0) : maximum;
    if (le < 4)
      le = 4;
  }
  const unsigned int capacity = length != nullptr ? *length : 0;
  unsigned long total = 0;
  unsigned char chunk[256];
  bool corrected = false;
  for (int round = 0; round < kRecordRounds; ++round) {
    unsigned short received = static_cast<unsigned short>(le);
    long r = SendCommand(0x00, 0xB2, static_cast<unsigned char>(record), 0x04, nullptr, 0, chunk, &received);
    if (r < 0)
      return r;
    const unsigned int sw = lastSW;
    if (sw == 0x9000 || sw == 0x6282 || sw == 0x9402 || sw == 0x6310) {
      if (buffer != nullptr && total < capacity) {
        unsigned long room = capacity - total;
        std::memcpy(buffer + total, chunk, received < room ? received : room);
      }
      total += received;
      // More data is followed only while it arrives.
      if (sw == 0x6310 && received != 0)
        continue;
      break;
    }
    if ((sw >> 8) == 0x6C && !corrected) {
      le = (sw & 0xFF) != 0 ? (sw & 0xFF) : 256;
      corrected = true;
      continue;
    }
    if (sw == 0x6A83)
      return SC_E_NO_REFERENCED_DATA;
    return StatusCode();
  }
  if (length != nullptr)
    *length = static_cast<unsigned short>(total > 0xFFFF ? 0xFFFF : total);
  if (buffer != nullptr && total > capacity)
    return SC_E_INSUFFICIENT_BUFFER;
  return SC_OK;
}

long SCCard::UpdateRecord(int record, const unsigned char* data, unsigned short length)
{
  if (record < 0 || record > 0xFF)
    return SC_E_BAD_PARAMS;
  long r = SendCommand(0x00, 0xDC, static_cast<unsigned char>(record), 0x04, data, data != nullptr ? length : 0,
                       nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::AppendRecord(const unsigned char* data, unsigned short length)
{
  long r = SendCommand(0x00, 0xE2, 0x00, 0x00, data, data != nullptr ? length : 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

// ---- data objects -------------------------------------------------------------------------

long SCCard::GetData(unsigned char p1, unsigned char p2, unsigned char* buffer, unsigned short* length)
{
  unsigned char response[256];
  unsigned short received = sizeof response;
  long r = SendCommand(0x00, 0xCA, p1, p2, nullptr, 0, response, &received);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  if (length == nullptr)
    return SC_OK;
  const unsigned short capacity = *length;
  *length = received;
  if (buffer != nullptr) {
    if (capacity < received)
      return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, response, received);
  }
  return SC_OK;
}

long SCCard::GetData(unsigned int tag, unsigned char* buffer, unsigned short* length)
{
  if (tag > 0xFFFF)
    return SC_E_BAD_PARAMS;
  return GetData(static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag), buffer, length);
}

long SCCard::PutData(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length)
{
  long r = SendCommand(0x00, 0xDA, p1, p2, data, data != nullptr ? length : 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::PutData(unsigned int tag, const unsigned char* data, unsigned short length)
{
  if (tag > 0xFFFF)
    return SC_E_BAD_PARAMS;
  return PutData(static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag), data, length);
}

// ---- creation, life cycle, deletion -----------------------------------------------------------

long SCCard::CreateFile(const unsigned char* fcp, unsigned short length)
{
  long r = SendCommand(0x00, 0xE0, 0x00, 0x00, fcp, fcp != nullptr ? length : 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::CreateAndWriteBinaryFile(const unsigned char* data, unsigned short size, unsigned short fid,
                                      SCFileLifeStatus lifeStatus, unsigned long long accessConditions,
                                      const SCSecurityObjectInfo& securityInfo, SCFileHeader** header)
{
  long r = CreateBinaryFile(size, fid, lifeStatus, accessConditions, securityInfo, header);
  if (r < 0)
    return r;
  return WriteBinaryFile(data, size);
}

long SCCard::Activate()
{
  long r = SendCommand(0x00, 0x44, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::Deactivate()
{
  long r = SendCommand(0x00, 0x04, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::DeleteDir(unsigned short fid)
{
  const unsigned char data[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
  long r = SendCommand(0x00, 0xE4, 0x00, 0x00, data, 2, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6B00) {
    r = SendCommand(0x00, 0xE4, 0x01, 0x00, data, 2, nullptr, nullptr);
    if (r < 0)
      return r;
  }
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::DeleteFileById(unsigned short fid)
{
  const unsigned char data[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
  const unsigned char* d = fid != 0xFFFF ? data : nullptr;
  const unsigned short n = fid != 0xFFFF ? 2 : 0;
  long r = SendCommand(0x00, 0xE4, 0x00, 0x00, d, n, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6700)
    return SC_E_UNSUPPORTED_FEATURE;
  if (lastSW == 0x6B00) {
    r = SendCommand(0x00, 0xE4, 0x02, 0x00, d, n, nullptr, nullptr);
    if (r < 0)
      return r;
  }
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo& securityInfo,
                                   const unsigned short* children, unsigned short count, unsigned long long)
{
  long r = DeleteDir(fid);
  if (r != SC_E_DIR_NOT_EMPTY)
    return r;
  r = ChangeDirById(fid, nullptr);
  if (r < 0)
    return r;
  for (unsigned int i = 0; children != nullptr && i < count; ++i) {
    r = DeleteFileById(children[i]);
    if (r == SC_E_DIR_NOT_EMPTY)
      r = DeleteDirWithContents(children[i], securityInfo, nullptr, 0, 0xFFFFFFFFull);
    if (r < 0)
      break;
  }
  r = ChangeDirUp(nullptr);
  if (r < 0)
    return r;
  return DeleteDir(fid);
}

long SCCard::FindUnusedFileIdentifier(const unsigned short* path, unsigned short count, unsigned short start)
{
  const unsigned short first = start >= 0x0100 && start <= 0xEFFF ? start : 0x0100;
  SCTransactionGuard guard(*this, true);
  long r = ChangeDirByPath(path, count, nullptr);
  if (r == SC_E_FILE_NOT_FOUND)
    return first;
  if (r < 0)
    return SC_E_FILE_NOT_FOUND;
  unsigned int candidate = first;
  do {
    if (candidate != 0x2F00 && candidate != kMF) {
      r = SelectById(static_cast<unsigned short>(candidate), nullptr);
      if (r == SC_E_FILE_NOT_FOUND)
        return static_cast<long>(candidate);
      if (r < 0)
        return SC_E_FILE_NOT_FOUND;
      // The selection may have entered a sub-directory.
      r = ChangeDirByPath(path, count, nullptr);
      if (r < 0)
        return SC_E_FILE_NOT_FOUND;
    }
    candidate = candidate + 1 >= 0xF000 ? 0x0100 : candidate + 1;
  } while (candidate != first);
  return SC_E_FILE_NOT_FOUND;
}

// ---- card state and access conditions -------------------------------------------------------

long SCCard::GetCardLifeStatus()
{
  SCFileHeader* h = nullptr;
  long r = ChangeDirToRoot(&h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r == SC_E_FILE_NOT_FOUND ? SC_E_CARD_INCORRECTLY_INITIALIZED : r;
  }
  if (h == nullptr)
    return -1;
  long status = h->GetLifeStatus();
  SCFileHeader::Destroy(h);
  return status;
}

long SCCard::AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos,
                                     int infoCount, SCFileHeader** headers, int headerCount, bool keepHeader,
                                     const SCSecurityObjectInfo* securityInfo)
{
  if (path == nullptr)
    count = 0;
  if (count > 0 && path[0] != kMF)
    return SC_E_BAD_USAGE;
  const bool supplied = headers != nullptr && headerCount > 0;
  if (supplied) {
    for (int i = 0; i < headerCount; ++i) {
      if (headers[i] == nullptr)
        continue;
      if (i >= count || headers[i]->GetFid() != path[count - 1 - i])
        return SC_E_MISMATCHED_HEADER;
    }
  }
  SCFileHeader* header = supplied ? headers[0] : nullptr;
  SCFileHeader* selected = nullptr;
  if (header == nullptr) {
    long r = SelectByPath(path, count, &selected);
    if (r < 0) {
      SCFileHeader::Destroy(selected);
      return r;
    }
    if (selected == nullptr)
      return SC_E_UNSUPPORTED_FEATURE;
    header = selected;
    if (supplied && keepHeader) {
      headers[0] = selected;
      selected = nullptr;
    }
  }
  long r = SC_OK;
  if (infos != nullptr && infoCount > 0) {
    for (int i = 0; i < infoCount; ++i)
      infos[i].SetConditionNever();
    for (int i = 0; i < infoCount && r == SC_OK; ++i)
      r = header->AnalyseAccessConditions(infos[i], securityInfo);
  }
  SCFileHeader::Destroy(selected);
  return r;
}

// ---- PINs ---------------------------------------------------------------------------------------

long SCCard::VerifyPin(unsigned char reference, const char* pin, int length)
{
  const int n = textLength(pin, length);
  if (n > 0xFFFF)
    return SC_E_BAD_PARAMS;
  long r = SendCommand(0x00, 0x20, 0x00, reference, pin != nullptr ? bytesOf(pin) : nullptr,
                       static_cast<unsigned short>(n), nullptr, nullptr);
  if (r < 0)
    return r;
  unsigned int x = 0;
  if (lastSW == 0x9000)
    return SC_OK;
  if (lastSW == 0x6300)
    return SC_E_VERIFY_FAILED;
  if (sw63Counter(lastSW, &x)) {
    if (pin != nullptr)
      return SC_E_VERIFY_FAILED;
    return x != 0 ? static_cast<long>(x) : SC_E_PIN_BLOCKED;
  }
  return StatusCode();
}

long SCCard::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength, int newLength)
{
  if (newPin == nullptr)
    return SC_E_BAD_PARAMS;
  const int o = textLength(oldPin, oldLength);
  const int n = textLength(newPin, newLength);
  if (o + n > 0xFFFF)
    return SC_E_BAD_PARAMS;
  long r;
  if (oldPin != nullptr) {
    // Both texts in one wiping buffer, gone right after the command.
    SCBytes both(static_cast<std::uint64_t>(o + n), 0);
    if (both.getData() == nullptr)
      return SC_E_NO_MEMORY;
    std::memcpy(both.getData(), oldPin, static_cast<size_t>(o));
    std::memcpy(both.getData() + o, newPin, static_cast<size_t>(n));
    r = SendCommand(0x00, 0x24, 0x00, reference, both.getData(), static_cast<unsigned short>(o + n), nullptr,
                    nullptr);
  } else {
    r = SendCommand(0x00, 0x24, 0x01, reference, bytesOf(newPin), static_cast<unsigned short>(n), nullptr, nullptr);
  }
  if (r < 0)
    return r;
  unsigned int x = 0;
  if (lastSW == 0x9000)
    return SC_OK;
  if (lastSW == 0x6300 || sw63Counter(lastSW, &x))
    return SC_E_VERIFY_FAILED;
  return StatusCode();
}

long SCCard::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                        int newPinLength)
{
  const int k = textLength(puk, pukLength);
  const int n = textLength(newPin, newPinLength);
  if (k + n > 0xFFFF)
    return SC_E_BAD_PARAMS;
  const bool hasPuk = puk != nullptr && k > 0;
  const bool hasPin = newPin != nullptr && n > 0;
  long r;
  if (hasPuk && hasPin) {
    SCBytes both(static_cast<std::uint64_t>(k + n), 0);
    if (both.getData() == nullptr)
      return SC_E_NO_MEMORY;
    std::memcpy(both.getData(), puk, static_cast<size_t>(k));
    std::memcpy(both.getData() + k, newPin, static_cast<size_t>(n));
    r = SendCommand(0x00, 0x2C, 0x00, reference, both.getData(), static_cast<unsigned short>(k + n), nullptr,
                    nullptr);
  } else if (hasPuk) {
    r = SendCommand(0x00, 0x2C, 0x01, reference, bytesOf(puk), static_cast<unsigned short>(k), nullptr, nullptr);
  } else if (hasPin) {
    r = SendCommand(0x00, 0x2C, 0x02, reference, bytesOf(newPin), static_cast<unsigned short>(n), nullptr, nullptr);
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
  if (sw63Counter(lastSW, &x)) {
    if (puk != nullptr)
      return SC_E_VERIFY_FAILED;
    return x != 0 ? static_cast<long>(x) : SC_E_PIN_BLOCKED;
  }
  return StatusCode();
}

long SCCard::BlockPin(unsigned char reference)
{
  static const unsigned char kCommonLengths[] = {4, 8, 16, 64, 5, 6, 7, 24, 32, 40, 48, 56, 9, 10, 11, 12, 13, 14, 15, 20};
  SCCardInfo_t info;
  long r = GetCardInfo(&info);
  if (r < 0)
    return r;
  const unsigned int minimum = info.capabilities[0];
  const unsigned int maximum = info.capabilities[1];
  auto within = [&](unsigned int n) { return (minimum == 0 || n >= minimum) && (maximum == 0 || n <= maximum); };
  size_t next = 0;
  // The next common length within the card's bounds; 0 when none is left.
  auto nextLength = [&]() -> unsigned int {
    while (next < sizeof kCommonLengths) {
      unsigned int n = kCommonLengths[next++];
      if (within(n))
        return n;
    }
    return 0;
  };
  unsigned char value[255];
  std::memset(value, 0x20, sizeof value);
  unsigned int length = minimum;
  int tries = 32;
  bool accepted = false;
  for (int presented = 0; presented < kBlockPinPresentations; ++presented) {
    r = SendCommand(0x00, 0x20, 0x00, reference, length != 0 ? value : nullptr, static_cast<unsigned short>(length),
                    nullptr, nullptr);
    if (r < 0)
      return r;
    const unsigned int sw = lastSW;
    if (sw == 0x6983)
      return SC_OK;
    if ((sw & 0xFFF0) == 0x63C0) {
      tries = static_cast<int>(sw & 0x0F) + 1;
      // A presentation without data only asks for the counter: present a value.
      if (length == 0 && (length = nextLength()) == 0)
        return SC_E_PIN_NOT_BLOCKED;
      continue;
    }
    if (sw == 0x6300) {
      if (--tries <= 0)
        return SC_E_PIN_NOT_BLOCKED;
      continue;
    }
    if (sw == 0x9000) {
      if (accepted || length == 0)
        return SC_E_PIN_NOT_BLOCKED;
      accepted = true;
      ++value[0];
      continue;
    }
    if (sw == 0x6700) {
      length = nextLength();
      if (length == 0)
        return SC_E_PIN_NOT_BLOCKED;
      std::memset(value, 0x20, sizeof value);
      accepted = false;
      continue;
    }
    return StatusCode();
  }
  return SC_E_PIN_NOT_BLOCKED;
}

// ---- security environment, random data ------------------------------------------------------

long SCCard::ManageSecurityEnvironment(unsigned char p1, unsigned char p2, const unsigned char* data,
                                       unsigned short length)
{
  if (data == nullptr)
    length = 0;
  unsigned int room = 255;
  if (IsSmActive()) {
    unsigned int overhead = smContext->GetSMCommandOverhead(length, 0);
    room = overhead < 255 ? 255 - overhead : 1;
  }
  if (length <= room) {
    long r = SendCommand(0x00, 0x22, p1, p2, data, length, nullptr, nullptr);
    if (r < 0)
      return r;
    return lastSW == 0x9000 ? SC_OK : StatusCode();
  }
  SCTransactionGuard guard(*this, true);
  unsigned int offset = 0;
  while (length - offset > room) {
    long r = SendCommand(0x10, 0x22, p1, p2, data + offset, static_cast<unsigned short>(room), nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return StatusCode();
    offset += room;
  }
  long r = SendCommand(0x00, 0x22, p1, p2, data + offset, static_cast<unsigned short>(length - offset), nullptr,
                       nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard::GetAuthParams(unsigned short* keyLength, unsigned short* challengeLength) const
{
  if (keyLength != nullptr)
    *keyLength = 16;
  if (challengeLength != nullptr)
    *challengeLength = 8;
  return SC_OK;
}

long SCCard::GetChallenge(unsigned char* buffer, unsigned short length)
{
  unsigned short received = length;
  long r = SendCommand(0x00, 0x84, 0x00, 0x00, nullptr, 0, buffer, buffer != nullptr ? &received : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  return buffer != nullptr ? received : 0;
}

long SCCard::GenerateRandomData(unsigned char* buffer, unsigned int length)
{
  if (length == 0)
    return 0;
  if (buffer == nullptr)
    return SC_E_BAD_PARAMS;
  unsigned short keyLength = 0, piece = 0;
  long r = GetAuthParams(&keyLength, &piece);
  if (r < 0)
    return r;
  if (piece == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  SCTransactionGuard guard(*this, true);
  SCBytes scratch(piece, 0);
  if (scratch.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned int filled = 0;
  while (filled < length) {
    long n = GetChallenge(scratch.getData(), piece);
    if (n < 0)
      return n;
    if (n == 0)
      return SC_E_UNSUPPORTED_FEATURE;
    unsigned int take = static_cast<unsigned int>(n < piece ? n : piece);
    if (take > length - filled)
      take = length - filled;
    std::memcpy(buffer + filled, scratch.getData(), take);
    filled += take;
  }
  return SC_OK;
}

// ---- generic key forms --------------------------------------------------------------------

long SCCard::RsaVerify(const unsigned short* path, unsigned short count, unsigned char reference, SCRsaVerifyType type,
                       SCHashAlgo hash, const unsigned char* signature, unsigned short length,
                       const unsigned char* data, unsigned short dataLength)
{
  SCBytes recovered(2048, 0);
  if (recovered.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned short n = 2048;
  long r = RsaVerifyRecover(path, count, reference, type, hash, signature, length, recovered.getData(), &n);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  if (r < 0)
    return r;
  if (n != dataLength || n > 2048 || (n != 0 && (data == nullptr || std::memcmp(recovered.getData(), data, n) != 0)))
    return SC_E_CRYPT_ERROR;
  return SC_OK;
}

long SCCard::DhGetPublicKey(SCBigNum& key, unsigned char reference, SCHashAlgo* hash)
{
  SCBytes buffer(2048, 0);
  if (buffer.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned short n = 2048;
  long r = DhGetPublicKey(buffer.getData(), &n, reference, hash);
  if (r < 0)
    return r;
  if (n > 2048 || !key.setNumber(buffer.getData(), n))
    return SC_E_NO_MEMORY;
  return r;
}

long SCCard::DhSetPublicKey(const SCBigNum& key, unsigned char reference, SCHashAlgo hash)
{
  if (key.getLength() > 0xFFFF)
    return SC_E_BAD_PARAMS;
  return DhSetPublicKey(key.getNumber(), static_cast<unsigned short>(key.getLength()), reference, hash);
}

long SCCard::DhGroupRead(SCDssParams& params, unsigned char reference, SCHashAlgo* hash)
{
  SCBytes p(2048, 0), q(2048, 0), g(2048, 0);
  if (p.getData() == nullptr || q.getData() == nullptr || g.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned short pn = 2048, qn = 2048, gn = 2048;
  long r = DhGroupRead(p.getData(), &pn, q.getData(), &qn, g.getData(), &gn, reference, hash);
  if (r < 0)
    return r;
  if (pn > 2048 || qn > 2048 || gn > 2048)
    return SC_E_INSUFFICIENT_BUFFER;
  params.P.setNumber(p.getData(), pn);
  params.Q.setNumber(q.getData(), qn);
  params.G.setNumber(g.getData(), gn);
  return r;
}

long SCCard::DhGroupImport(const SCDssParams& params, unsigned short id, unsigned char reference, unsigned short value,
                           unsigned long long accessConditions, const SCSecurityObjectInfo* securityInfo)
{
  return DhGroupImport(params.P.getNumber(), static_cast<int>(params.P.getLength() * 8), params.Q.getNumber(),
                       static_cast<int>(params.Q.getLength() * 8), params.G.getNumber(),
                       static_cast<int>(params.G.getLength() * 8), id, reference, value, accessConditions,
                       securityInfo);
}

// ---- operations the generic card does not have -----------------------------------------------

#define SC_BASE_ANSWER(signature, code) \
  long SCCard::signature { return code; }

SC_BASE_ANSWER(GetCardFreeSpace(), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus, const char*, int,
                              const unsigned char*, unsigned int, const char*, PinInitParams*, const char*,
                              PinInitParams*, const unsigned char*, unsigned int),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(InitializeCard(const unsigned char*, unsigned int), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(DeleteCard(), SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(TerminateCard(), SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(ListFiles(unsigned short*, unsigned short), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(CreateDir(int, unsigned short, const unsigned char*, unsigned short, SCFileLifeStatus,
                         unsigned long long, const SCSecurityObjectInfo&, SCFileHeader**),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(CreateBinaryFile(int, unsigned short, SCFileLifeStatus, unsigned long long,
                                const SCSecurityObjectInfo&, SCFileHeader**),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(CreateKeyFile(unsigned short, int, int, unsigned short, SCFileLifeStatus, unsigned short,
                             unsigned long long, const SCSecurityObjectInfo&, unsigned char, SCFileHeader**),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(CreateRecordFile(int, int, unsigned short, SCFileLifeStatus, unsigned long long,
                                const SCSecurityObjectInfo&, SCFileHeader**),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(ResizeBinaryFile(unsigned short, int, SCFileHeader**), SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(DeleteKeyById(unsigned char, unsigned short), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(InitializePin(unsigned char, PinInitParams&, const char*, int, const SCSecurityObjectInfo*),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(DeletePin(unsigned char), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(ForgetPin(unsigned char), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(InitializeAuthKey(unsigned char, const unsigned char*, unsigned short, unsigned int),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(ForgetAuthStatus(unsigned char), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(RsaGeneratePublicKeyPair(int, unsigned short, unsigned short, unsigned char, unsigned char, int,
                                        const unsigned char*, MemFile*, MemFile*),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(RsaImportPrivateKey(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                                   const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                                   const unsigned char*, int, const unsigned char*, int, unsigned short,
                                   unsigned char, unsigned short, unsigned long long, const SCSecurityObjectInfo*),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(RsaImportPublicKey(const unsigned char*, int, const unsigned char*, int, unsigned short, unsigned char,
                                  unsigned short, unsigned long long, const SCSecurityObjectInfo*),
               SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(RsaGetPublicKey(unsigned short*, unsigned short*, unsigned char*, unsigned char*, SCRsaKeyOrigin*,
                               unsigned char),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(RsaSign(const unsigned short*, unsigned short, unsigned char, SCRsaSignType, SCHashAlgo,
                       unsigned short, const unsigned char*, unsigned short, unsigned char*, unsigned short*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(RsaVerifyRecover(const unsigned short*, unsigned short, unsigned char, SCRsaVerifyType, SCHashAlgo,
                                const unsigned char*, unsigned short, unsigned char*, unsigned short*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(RsaDecrypt(const unsigned short*, unsigned short, unsigned char, SCRsaDecryptType,
                          const unsigned char*, unsigned short, unsigned char*, unsigned short*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(RsaEncrypt(const unsigned short*, unsigned short, unsigned char, SCRsaEncryptType,
                          const unsigned char*, unsigned short, unsigned char*, unsigned short*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(EcCommonSecret(const unsigned short*, unsigned short, unsigned char, const unsigned char*,
                              unsigned short, unsigned char*, unsigned short*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(DhGroupImport(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                             unsigned short, unsigned char, unsigned short, unsigned long long,
                             const SCSecurityObjectInfo*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(DhGroupRead(unsigned char*, unsigned short*, unsigned char*, unsigned short*, unsigned char*,
                           unsigned short*, unsigned char, SCHashAlgo*),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(DhSetPublicKey(const unsigned char*, unsigned short, unsigned char, SCHashAlgo),
               SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(DhGetPublicKey(unsigned char*, unsigned short*, unsigned char, SCHashAlgo*), SC_E_UNIMPLEMENTED_FEATURE)
SC_BASE_ANSWER(UpgradeCardATR(), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(WriteCardIdData(const unsigned char*, unsigned int), SC_E_UNSUPPORTED_FEATURE)
SC_BASE_ANSWER(ReadCardIdData(unsigned char*, unsigned int), SC_E_UNSUPPORTED_FEATURE)

#undef SC_BASE_ANSWER
