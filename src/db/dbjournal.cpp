#include "dbjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbbytes.h"
#include "dbcrash.h"
#include "txnfile.h"

// Journal file: "MRVJRNL1", u32 file count; per file: u16 name length, the name (a
// file of the journal's directory), i64 old length, u32 region count; per region:
// i64 offset, u32 length, the old bytes. Then a 64-bit FNV-1a sum of everything
// before it and "MRVJEND1". Numbers are little-endian.

namespace {

const char kHead[8] = {'M', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
const char kTail[8] = {'M', 'R', 'V', 'J', 'E', 'N', 'D', '1'};
constexpr size_t kMaxName = 255;

uint64_t fnv1a(const unsigned char* p, size_t n)
{
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

void put32(std::string& out, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

void put64(std::string& out, int64_t v)
{
  unsigned char b[8];
  dbbytes::put64(b, v);
  out.append(reinterpret_cast<const char*>(b), 8);
}

// Bounded reader over the journal's bytes.
struct Reader {
  const unsigned char* p;
  size_t left;
  bool take(size_t n, const unsigned char*& at)
  {
    if (n > left)
      return false;
    at = p;
    p += n;
    left -= n;
    return true;
  }
  bool u16(uint32_t& v)
  {
    const unsigned char* a;
    if (!take(2, a))
      return false;
    v = static_cast<uint32_t>(a[0] | (a[1] << 8));
    return true;
  }
  bool u32(uint32_t& v)
  {
    const unsigned char* a;
    if (!take(4, a))
      return false;
    v = static_cast<uint32_t>(a[0]) | (static_cast<uint32_t>(a[1]) << 8) | (static_cast<uint32_t>(a[2]) << 16) |
        (static_cast<uint32_t>(a[3]) << 24);
    return true;
  }
  bool i64(int64_t& v)
  {
    const unsigned char* a;
    if (!take(8, a))
      return false;
    v = dbbytes::get64(a);
    return true;
  }
};

struct Region {
  int64_t offset;
  const unsigned char* bytes;
  uint32_t length;
};

struct FileEntry {
  std::string name;
  int64_t oldLength;
  std::vector<Region> regions;
};

// Parses a complete journal; false when it is short, damaged or not one of ours.
bool parseJournal(const std::vector<unsigned char>& j, std::vector<FileEntry>& files)
{
  if (j.size() < sizeof kHead + 4 + 8 + sizeof kTail)
    return false;
  const size_t bodyLen = j.size() - 8 - sizeof kTail;
  if (std::memcmp(j.data(), kHead, sizeof kHead) != 0 ||
      std::memcmp(j.data() + j.size() - sizeof kTail, kTail, sizeof kTail) != 0 ||
      static_cast<uint64_t>(dbbytes::get64(j.data() + bodyLen)) != fnv1a(j.data(), bodyLen))
    return false;
  Reader r{j.data() + sizeof kHead, bodyLen - sizeof kHead};
  uint32_t count = 0;
  if (!r.u32(count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    FileEntry f;
    uint32_t nameLen = 0, regions = 0;
    const unsigned char* name;
    if (!r.u16(nameLen) || nameLen == 0 || nameLen > kMaxName || !r.take(nameLen, name))
      return false;
    f.name.assign(reinterpret_cast<const char*>(name), nameLen);
    if (f.name.find('/') != std::string::npos || f.name.find('\0') != std::string::npos || f.name == "." ||
        f.name == "..")
      return false;
    if (!r.i64(f.oldLength) || f.oldLength < 0 || !r.u32(regions))
      return false;
    for (uint32_t k = 0; k < regions; ++k) {
      Region g;
      if (!r.i64(g.offset) || g.offset < 0 || !r.u32(g.length) || !r.take(g.length, g.bytes))
        return false;
      f.regions.push_back(g);
    }
    files.push_back(std::move(f));
  }
  return r.left == 0;
}

bool readWhole(const std::string& path, std::vector<unsigned char>& out)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    ok = txnReadAll(fd, out.data(), out.size(), 0);
  }
  ::close(fd);
  return ok;
}

std::string baseName(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DbJournal::DbJournal(std::string path, std::string stepPrefix) : m_path(std::move(path)), m_prefix(std::move(stepPrefix))
{
  const size_t slash = m_path.rfind('/');
  m_dir = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
}

DbJournal::~DbJournal() { abandon(); }

void DbJournal::crashPoint(const char* step) const
{
  const std::string name = m_prefix + "." + step;
  dbCrashPoint(name.c_str());
}

bool DbJournal::pending() const
{
  struct stat st;
  return ::lstat(m_path.c_str(), &st) == 0;
}

void DbJournal::enlist(TxnFile* file)
{
  if (std::find(m_files.begin(), m_files.end(), file) == m_files.end())
    m_files.push_back(file);
}

void DbJournal::delist(TxnFile* file) { m_files.erase(std::remove(m_files.begin(), m_files.end(), file), m_files.end()); }

void DbJournal::abandon()
{
  const std::vector<TxnFile*> files = m_files;
  for (TxnFile* f : files)
    f->dropPages();
  m_files.clear();
}

bool DbJournal::rollback()
{
  std::vector<unsigned char> bytes;
  if (!readWhole(m_path, bytes))
    return !pending();
  std::vector<FileEntry> files;
  if (parseJournal(bytes, files)) {
    for (const FileEntry& f : files) {
      const std::string path = m_dir + f.name;
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT)
          continue;
        return false;
      }
      bool ok = true;
      for (const Region& g : f.regions)
        ok = ok && txnWriteAll(fd, g.bytes, g.length, g.offset);
      ok = ok && ::ftruncate(fd, f.oldLength) == 0 && ::fsync(fd) == 0;
      ok = (::close(fd) == 0) && ok;
      if (!ok)
        return false;
    }
  }
  // An incomplete journal was cut short before any file was touched.
  if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
    return false;
  syncParentDir(m_path);
  return true;
}

bool DbJournal::writeJournal(const std::vector<TxnFile*>& files)
{
  std::string j(kHead, sizeof kHead);
  put32(j, static_cast<uint32_t>(files.size()));
  std::vector<char> old(static_cast<size_t>(TxnFile::PAGE_SIZE));
  for (TxnFile* f : files) {
    const std::string name = baseName(f->m_path);
    if (name.empty() || name.size() > kMaxName || m_dir + name != f->m_path)
      return false;
    j.push_back(static_cast<char>(name.size() & 0xFF));
    j.push_back(static_cast<char>(name.size() >> 8));
    j += name;
    put64(j, f->m_baseLength);
    uint32_t regions = 0;
    for (const auto& page : f->m_pages)
      if (page.first < f->m_baseLength)
        ++regions;
    put32(j, regions);
    for (const auto& page : f->m_pages) {
      if (page.first >= f->m_baseLength)
        continue;
      const size_t n = static_cast<size_t>(std::min<int64_t>(TxnFile::PAGE_SIZE, f->m_baseLength - page.first));
      if (!txnReadAll(f->m_fd, old.data(), n, page.first))
        return false;
      put64(j, page.first);
      put32(j, static_cast<uint32_t>(n));
      j.append(old.data(), n);
    }
  }
  put64(j, static_cast<int64_t>(fnv1a(reinterpret_cast<const unsigned char*>(j.data()), j.size())));
  j.append(kTail, sizeof kTail);

  const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  bool ok = txnWriteAll(fd, j.data(), j.size(), 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(m_path.c_str());
    return false;
  }
  syncParentDir(m_path);
  return true;
}

bool DbJournal::commit()
{
  std::vector<TxnFile*> files;
  for (TxnFile* f : m_files)
    if (f->m_dirty && f->m_fd >= 0)
      files.push_back(f);
  if (files.empty()) {
    abandon();
    return true;
  }
  bool ok = false;
  try {
    ok = writeJournal(files);
  } catch (const std::bad_alloc&) {
    ::unlink(m_path.c_str());
    ok = false;
  }
  if (!ok) {
    abandon();
    return false;
  }
  crashPoint("journal");

  for (TxnFile* f : files) {
    if (f->m_length > f->m_baseLength && ::ftruncate(f->m_fd, f->m_length) != 0)
      ok = false;
    for (const auto& page : f->m_pages) {
      if (!ok)
        break;
      const int64_t n = std::min<int64_t>(TxnFile::PAGE_SIZE, f->m_length - page.first);
      if (n > 0)
        ok = txnWriteAll(f->m_fd, page.second.data(), static_cast<size_t>(n), page.first);
    }
    ok = ok && ::fsync(f->m_fd) == 0;
    if (!ok)
      break;
  }
  if (!ok) {
    // Put back what was written; if even that fails the journal stays for the next
    // opener to roll back.
    abandon();
    rollback();
    return false;
  }
  crashPoint("inplace");

  if (::unlink(m_path.c_str()) != 0) {
    abandon();
    rollback();
    return false;
  }
  syncParentDir(m_path);
  crashPoint("done");

  for (TxnFile* f : files) {
    f->m_baseLength = f->m_length;
    f->m_pages.clear();
    f->m_dirty = false;
  }
  m_files.clear();
  return true;
}
