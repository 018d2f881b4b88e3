#include "datafile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "dbbytes.h"

using namespace dbbytes;

DataFile::DataFile() : m_open(false), m_indexCount(0), m_desc(), m_keyArea(0), m_error(DBF_OK) {}

DataFile::~DataFile() { close(); }

short DataFile::create(const char* path, short idxNumb, const IndexDesc* desc)
{
  ZIRIZ_ASSERT(idxNumb <= MAX_INDEX);
  if (idxNumb < 0 || (idxNumb > 0 && !desc))
    return fail(DBF_FORMAT);
  unsigned char hdr[HEADER_SIZE] = {};
  put64(hdr, static_cast<int64_t>(MAGIC));
  put16(hdr + 8, idxNumb);
  for (int i = 0; i < idxNumb; ++i) {
    if (desc[i].keyLength < 1)
      return fail(DBF_FORMAT);
    put16(hdr + 10 + 4 * i, desc[i].keyLength);
    put16(hdr + 12 + 4 * i, desc[i].pageSize);
  }
  if (!TxnFile::createExclusive(path, hdr, sizeof hdr, 0600))
    return fail(DBF_IO);
  return 1;
}

short DataFile::open(const char* path)
{
  close();
  if (!m_file.open(path))
    return fail(DBF_IO);
  unsigned char hdr[HEADER_SIZE];
  if (!m_file.readAt(0, hdr, sizeof hdr)) {
    m_file.abandon();
    return fail(DBF_IO);
  }
  const short n = get16(hdr + 8);
  if (static_cast<uint64_t>(get64(hdr)) != MAGIC || n < 0 || n > MAX_INDEX) {
    m_file.abandon();
    return fail(DBF_FORMAT);
  }
  int64_t area = 0;
  for (int i = 0; i < MAX_INDEX; ++i) {
    m_desc[i].keyLength = i < n ? get16(hdr + 10 + 4 * i) : 0;
    m_desc[i].pageSize = i < n ? get16(hdr + 12 + 4 * i) : 0;
    if (i < n && m_desc[i].keyLength < 1) {
      m_file.abandon();
      return fail(DBF_FORMAT);
    }
    area += m_desc[i].keyLength;
  }
  m_indexCount = n;
  m_keyArea = area;
  m_open = true;
  return 1;
}

short DataFile::close()
{
  if (!m_open)
    return 1;
  m_open = false;
  if (!m_file.close())
    return fail(DBF_IO);
  return 1;
}

bool DataFile::readRecordHeader(int64_t recNo, RecordHeader& h)
{
  unsigned char b[RECORD_HEADER_SIZE];
  if (recNo < HEADER_SIZE || !m_file.readAt(recNo, b, sizeof b)) {
    m_error = DBF_IO;
    return false;
  }
  if (static_cast<uint64_t>(get64(b + 8)) != MAGIC) {
    m_error = DBF_FORMAT;
    return false;
  }
  h.deleted = b[0] != 0;
  h.length = get64(b + 16);
  h.capacity = get64(b + 24);
  if (h.capacity < 0 || h.length < 0 || h.length > h.capacity) {
    m_error = DBF_FORMAT;
    return false;
  }
  // The record must end inside the file; compare without overflowing.
  const int64_t room = m_file.length() - recNo - RECORD_HEADER_SIZE - m_keyArea;
  if (room < 0 || h.capacity > room) {
    m_error = DBF_IO;
    return false;
  }
  return true;
}

bool DataFile::writeRecordHeader(int64_t recNo, const RecordHeader& h)
{
  unsigned char b[RECORD_HEADER_SIZE] = {};
  b[0] = h.deleted ? 1 : 0;
  put64(b + 8, static_cast<int64_t>(MAGIC));
  put64(b + 16, h.length);
  put64(b + 24, h.capacity);
  if (!m_file.writeAt(recNo, b, sizeof b)) {
    m_error = DBF_IO;
    return false;
  }
  return true;
}

int64_t DataFile::insert(const char* const* keys, const void* data, int64_t length)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  if (length < 0 || (length > 0 && !data) || (m_indexCount > 0 && !keys))
    return fail(DBF_FORMAT);
  // Build the whole record first: a key that does not fit its field is refused, so
  // nothing is written beyond a key field.
  std::vector<unsigned char> rec;
  try {
    rec.assign(static_cast<size_t>(RECORD_HEADER_SIZE + m_keyArea), 0);
  } catch (const std::bad_alloc&) {
    return fail(DBF_NOMEM);
  }
  put64(rec.data() + 8, static_cast<int64_t>(MAGIC));
  put64(rec.data() + 16, length);
  put64(rec.data() + 24, length);
  size_t at = RECORD_HEADER_SIZE;
  for (int i = 0; i < m_indexCount; ++i) {
    const char* k = keys[i] ? keys[i] : "";
    const size_t len = std::strlen(k);
    if (len >= static_cast<size_t>(m_desc[i].keyLength))
      return fail(DBF_FORMAT);
    std::memcpy(rec.data() + at, k, len);
    at += static_cast<size_t>(m_desc[i].keyLength);
  }
  const int64_t recNo = m_file.append(rec.size() + static_cast<size_t>(length));
  if (recNo < 0)
    return fail(DBF_IO);
  if (!m_file.writeAt(recNo, rec.data(), rec.size()) ||
      (length > 0 && !m_file.writeAt(recNo + static_cast<int64_t>(rec.size()), data, static_cast<size_t>(length))))
    return fail(DBF_IO);
  return recNo;
}

short DataFile::update(int64_t recNo, const void* data, int64_t length)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  if (length < 0 || (length > 0 && !data))
    return fail(DBF_FORMAT);
  RecordHeader h;
  if (!readRecordHeader(recNo, h))
    return 0;
  if (h.deleted)
    return 2;
  if (h.capacity < length)
    return 4;
  h.length = length;
  if (!writeRecordHeader(recNo, h))
    return 0;
  if (length > 0 && !m_file.writeAt(recNo + RECORD_HEADER_SIZE + m_keyArea, data, static_cast<size_t>(length)))
    return fail(DBF_IO);
  return 1;
}

short DataFile::data(int64_t recNo, char** keys, char** data, int64_t* length, bool includeDeleted)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  RecordHeader h;
  if (!readRecordHeader(recNo, h))
    return 0;
  if (h.deleted && !includeDeleted)
    return 2;

  std::vector<char*> gotKeys(static_cast<size_t>(m_indexCount), nullptr);
  char* gotData = nullptr;
  auto release = [&] {
    for (char* k : gotKeys)
      std::free(k);
    std::free(gotData);
  };
  if (keys) {
    int64_t at = recNo + RECORD_HEADER_SIZE;
    for (int i = 0; i < m_indexCount; ++i) {
      const int w = m_desc[i].keyLength;
      gotKeys[i] = static_cast<char*>(std::malloc(static_cast<size_t>(w)));
      if (!gotKeys[i]) {
        release();
        return fail(DBF_NOMEM);
      }
      if (!m_file.readAt(at, gotKeys[i], static_cast<size_t>(w))) {
        release();
        return fail(DBF_IO);
      }
      if (!terminated(reinterpret_cast<unsigned char*>(gotKeys[i]), w)) {
        release();
        return fail(DBF_FORMAT);
      }
      at += w;
    }
  }
  if (data) {
    // One byte more than needed so that an empty block is a valid allocation too.
    gotData = static_cast<char*>(std::malloc(static_cast<size_t>(h.length) + 1));
    if (!gotData) {
      release();
      return fail(DBF_NOMEM);
    }
    if (!m_file.readAt(recNo + RECORD_HEADER_SIZE + m_keyArea, gotData, static_cast<size_t>(h.length))) {
      release();
      return fail(DBF_IO);
    }
  }
  if (keys)
    for (int i = 0; i < m_indexCount; ++i)
      keys[i] = gotKeys[i];
  if (data)
    *data = gotData;
  if (length)
    *length = h.length;
  return h.deleted ? 2 : 1;
}

short DataFile::remove(int64_t recNo)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  RecordHeader h;
  if (!readRecordHeader(recNo, h))
    return 0;
  h.deleted = true;
  return writeRecordHeader(recNo, h) ? 1 : 0;
}

short DataFile::top(int64_t* first)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  const int64_t len = m_file.length();
  if (len < HEADER_SIZE)
    return fail(DBF_IO);
  if (len == HEADER_SIZE)
    return -1;
  if (first)
    *first = HEADER_SIZE;
  return 1;
}

short DataFile::next(int64_t recNo, int64_t* following)
{
  if (!m_open)
    return fail(DBF_NOT_OPEN);
  const int64_t len = m_file.length();
  if (recNo == len)
    return -1;
  RecordHeader h;
  if (!readRecordHeader(recNo, h))
    return 0;
  const int64_t after = recNo + RECORD_HEADER_SIZE + m_keyArea + h.capacity;
  if (after == len)
    return -1;
  if (following)
    *following = after;
  return 1;
}
