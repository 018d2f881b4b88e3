#include "sc_fileheader_tmr.h"

#include <cstring>
#include <new>

#include "sc_errors.h"

// ---- one entry ------------------------------------------------------------------

SCFileHeader_TMR::TmrFile::TmrFile(const unsigned char* entry)
{
  if (entry == nullptr)
    return;
  id = entry[0];
  access = entry[1];
  length = static_cast<std::uint32_t>((entry[2] << 8) | entry[3]);
}

SCFileHeader_TMR::TmrFile::TmrFile(std::uint32_t i, std::uint32_t a, std::uint32_t n, const unsigned char* d)
    : id(i), access(a), length(n)
{
  set_data(d, n);
}

SCFileHeader_TMR::TmrFile::TmrFile(const TmrFile& other) : id(other.id), access(other.access), length(other.length)
{
  set_data(other.m_data, other.length);
}

SCFileHeader_TMR::TmrFile& SCFileHeader_TMR::TmrFile::operator=(const TmrFile& other)
{
  if (this == &other)
    return *this;
  id = other.id;
  access = other.access;
  set_data(other.m_data, other.length);
  return *this;
}

SCFileHeader_TMR::TmrFile::~TmrFile() { delete[] m_data; }

bool SCFileHeader_TMR::TmrFile::set_data(const unsigned char* d, std::uint32_t n)
{
  unsigned char* fresh = nullptr;
  if (d != nullptr) {
    fresh = new (std::nothrow) unsigned char[static_cast<size_t>(n) + 1];
    if (fresh == nullptr)
      return false;
    std::memcpy(fresh, d, n);
    fresh[n] = 0;
  }
  delete[] m_data;
  m_data = fresh;
  length = n;
  return true;
}

// ---- the directory ------------------------------------------------------------------

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::append(TmrFile* file)
{
  if (file == nullptr)
    return nullptr;
  try {
    AddTail(file);
  } catch (...) {
    delete file;
    return nullptr;
  }
  return file;
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::AddNewTail(const unsigned char* entry)
{
  if (entry == nullptr)
    return nullptr;
  return append(new (std::nothrow) TmrFile(entry));
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::AddNewTail(std::uint32_t id, std::uint32_t access,
                                                                     std::uint32_t length, const unsigned char* data)
{
  TmrFile* f = new (std::nothrow) TmrFile(id, access, length, nullptr);
  if (f != nullptr && data != nullptr && !f->set_data(data, length)) {
    delete f;
    return nullptr;
  }
  return append(f);
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::AddNewTail(const TmrFile& file)
{
  TmrFile* f = new (std::nothrow) TmrFile(0, 0xFFFFFFFFu, 0, nullptr);
  if (f == nullptr)
    return nullptr;
  *f = file;
  return append(f);
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::FindById(std::uint32_t id) const
{
  for (__ListPosition* pos = GetHeadPosition(); pos != nullptr;) {
    TmrFile* f = GetNext(pos);
    if (f != nullptr && f->id == id)
      return f;
  }
  return nullptr;
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::UpdateOrAddNewTail(const unsigned char* entry)
{
  if (entry == nullptr)
    return nullptr;
  TmrFile* f = FindById(entry[0]);
  if (f == nullptr)
    return AddNewTail(entry);
  f->access = entry[1];
  f->set_data(nullptr, static_cast<std::uint32_t>((entry[2] << 8) | entry[3]));
  return f;
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::UpdateOrAddNewTail(std::uint32_t id, std::uint32_t access,
                                                                             std::uint32_t length,
                                                                             const unsigned char* data)
{
  TmrFile* f = FindById(id);
  if (f == nullptr)
    return AddNewTail(id, access, length, data);
  if (!f->set_data(data, length))
    return nullptr;
  f->access = access;
  return f;
}

SCFileHeader_TMR::TmrFile* SCFileHeader_TMR::TmrFileList::UpdateOrAddNewTail(const TmrFile& file)
{
  TmrFile* f = FindById(file.id);
  if (f == nullptr)
    return AddNewTail(file);
  *f = file;
  return f;
}

bool SCFileHeader_TMR::TmrFileList::DeleteById(std::uint32_t id)
{
  bool removed = false;
  for (__ListPosition* pos = GetHeadPosition(); pos != nullptr;) {
    __ListPosition* at = pos;
    TmrFile* f = GetNext(pos);
    if (f != nullptr && f->id == id) {
      RemoveAt(at);
      delete f;
      removed = true;
    }
  }
  return removed;
}

void SCFileHeader_TMR::TmrFileList::AppendListCopy(const TmrFileList& other)
{
  if (&other == this) {
    // Copy a snapshot first: appending while walking ourselves would not end.
    TmrFileList snapshot;
    snapshot.AppendListCopy(other);
    AppendListCopy(snapshot);
    return;
  }
  for (__ListPosition* pos = other.GetHeadPosition(); pos != nullptr;) {
    const TmrFile* f = GetNext(pos);
    if (f != nullptr)
      AddNewTail(*f);
  }
}

// ---- the header ---------------------------------------------------------------------

SCFileHeader_TMR::SCFileHeader_TMR(std::uint32_t id, std::uint32_t access, std::uint32_t size)
    : SCFileHeader(SC_FH_RAW), m_file(id, access, size, nullptr)
{
  SynchronizeBuffer();
}

SCFileHeader_TMR::~SCFileHeader_TMR() = default;

SCFileHeader_TMR* SCFileHeader_TMR::CreateNew(bool) { return new (std::nothrow) SCFileHeader_TMR(0, 0xFF, 0); }

SCFileHeader* SCFileHeader_TMR::Create(bool fcp) const { return CreateNew(fcp); }

bool SCFileHeader_TMR::SynchronizeBuffer()
{
  unsigned char entry[4];
  if (Write(entry, sizeof entry) != 4)
    return false;
  return SCFileHeader::SetHeaderData(entry, sizeof entry);
}

unsigned short SCFileHeader_TMR::GetFid() const { return static_cast<unsigned short>(m_file.id); }

bool SCFileHeader_TMR::SetFid(unsigned short fid)
{
  m_file.id = fid;
  return SynchronizeBuffer();
}

unsigned short SCFileHeader_TMR::GetType() const { return m_file.id == 0x3F00 ? SC_FT_DF : SC_FT_TRANSPARENT; }

bool SCFileHeader_TMR::SetType(unsigned short) { return false; }

unsigned short SCFileHeader_TMR::GetSize() const { return static_cast<unsigned short>(m_file.length); }

bool SCFileHeader_TMR::SetSize(unsigned short size)
{
  m_file.set_data(nullptr, size);
  return SynchronizeBuffer();
}

unsigned char SCFileHeader_TMR::GetShortFid() const { return static_cast<unsigned char>(m_file.id); }

bool SCFileHeader_TMR::SetShortFid(unsigned char) { return false; }

unsigned short SCFileHeader_TMR::GetContentType() const { return GetType(); }

SCFileLifeStatus SCFileHeader_TMR::GetLifeStatus() const
{
  return m_file.access == 0xFF ? SC_FLS_CREATION : SC_FLS_ACTIVATED;
}

bool SCFileHeader_TMR::SetLifeStatus(SCFileLifeStatus) { return false; }

const unsigned char* SCFileHeader_TMR::GetAccessConditions(unsigned short* length) const
{
  // The entry bytes are kept as the header data: the access byte is the second.
  if (length != nullptr)
    *length = m_data != nullptr ? 1 : 0;
  return m_data != nullptr ? m_data + 1 : nullptr;
}

bool SCFileHeader_TMR::SetAccessConditions(const unsigned char* value, unsigned short length)
{
  if (value != nullptr && length != 1)
    return false;
  m_file.access = value != nullptr ? value[0] : 0;
  return SynchronizeBuffer();
}

unsigned int SCFileHeader_TMR::GetDirCapacity(unsigned short* capacity) const
{
  if (capacity != nullptr)
    *capacity = 0xFFFF;
  return 256;  // the card's directory answer holds at most 256 entries
}

bool SCFileHeader_TMR::SetDirCapacity(unsigned short) { return false; }

bool SCFileHeader_TMR::SetHeaderType(unsigned int type) { return type == SC_FH_RAW; }

std::uint32_t SCFileHeader_TMR::GetHeaderType() const { return SC_FH_RAW; }

unsigned int SCFileHeader_TMR::GetHeaderSize() const { return 4; }

bool SCFileHeader_TMR::SetHeaderData(const unsigned char* bytes, unsigned int length)
{
  if (length != 4 || bytes == nullptr)
    return false;
  return Read(bytes, length) == 4;
}

long SCFileHeader_TMR::Write(unsigned char* buffer, unsigned int size) const
{
  if (buffer == nullptr)
    return 4;
  if (size < 4)
    return SC_E_INSUFFICIENT_BUFFER;
  buffer[0] = static_cast<unsigned char>(m_file.id);
  buffer[1] = static_cast<unsigned char>(m_file.access);
  buffer[2] = static_cast<unsigned char>(m_file.length >> 8);
  buffer[3] = static_cast<unsigned char>(m_file.length);
  return 4;
}

long SCFileHeader_TMR::Read(const unsigned char* bytes, unsigned int length)
{
  if (bytes == nullptr || length < 4)
    return SC_E_INVALID_DATA_FORMAT;
  m_file.id = bytes[0];
  m_file.access = bytes[1];
  m_file.set_data(nullptr, static_cast<std::uint32_t>((bytes[2] << 8) | bytes[3]));
  if (!SynchronizeBuffer())
    return SC_E_NO_MEMORY;
  return 4;
}
