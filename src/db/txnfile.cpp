/*
 * Gives a file an open session whose changes take hold at a commit and vanish otherwise. open()
 * fixes the mode by copying m_journal into m_openJournal, and later calls branch on that copy.
 * Without a journal, beginWrite() swaps m_fd to a temporary copy that close() renames into place.
 * With one, m_fd stays on the original, writes collect in m_pages, and the journal is told through
 * enlist() and delist(). m_length is the length the caller sees, m_baseLength the one on disk that
 * journaled reads rely on.
 */
#include "txnfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dbjournal.h"

namespace {

bool writeAll(int fd, const void* bytes, size_t count, off_t offset)
{
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, p, count, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // A zero return makes no progress, so going on could loop forever.
    if (n == 0)
      return false;
    p += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool readAll(int fd, void* bytes, size_t count, off_t offset)
{
  char* p = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::pread(fd, p, count, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // Zero means end of file: a range that is only partly present counts as a failure, not as a
    // short read.
    if (n == 0)
      return false;
    p += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// A new temporary file beside `path`; its name goes to `tmp`.
int makeTemp(const std::string& path, std::string& tmp)
{
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".XXXXXX";
  // sizeof includes the terminating NUL, which mkostemp needs to find the end of the name: "/d/t"
  // becomes "/d/t.XXXXXX". Staying in the same directory lets link and rename work, since neither
  // crosses file systems.
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0)
    tmp.assign(name.data());
  return fd;
}

}  // namespace

bool txnWriteAll(int fd, const void* bytes, size_t count, off_t offset) { return writeAll(fd, bytes, count, offset); }

bool txnReadAll(int fd, void* bytes, size_t count, off_t offset) { return readAll(fd, bytes, count, offset); }

void syncParentDir(const std::string& path)
{
  const size_t slash = path.rfind('/');
  // "t" gives ".", "/t" gives "/" and "/d/t" gives "/d".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool TxnFile::createExclusive(const std::string& path, const void* bytes, size_t count, mode_t mode)
{
  struct stat st;
  // lstat also sees a dangling symbolic link as existing. This is only an early exit; the link()
  // below decides if another process creates the name meanwhile.
  if (::lstat(path.c_str(), &st) == 0)
    return false;
  std::string tmp;
  const int fd = makeTemp(path, tmp);
  if (fd < 0)
    return false;
  // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, and fchmod
  // ignores the umask. The flush comes before the file gets its final name, so that name never
  // leads to unflushed content.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, count, 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // link() refuses an existing target, so the file is created exclusively and whole.
  // A file system without hard links gets the same exclusivity from
  // renameat2(RENAME_NOREPLACE).
  bool placed = false;
  if (ok) {
    placed = ::link(tmp.c_str(), path.c_str()) == 0;
    if (!placed && errno != EEXIST)
      placed = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
  }
  // After link() the temporary name is a second name of the same file and must go; after
  // renameat2() it is already gone and the unlink has no effect.
  ok = ok && placed;
  ::unlink(tmp.c_str());
  if (ok)
    syncParentDir(path);
  return ok;
}

bool TxnFile::replaceWhole(const std::string& path, const void* bytes, size_t count, mode_t newMode)
{
  std::string tmp;
  const int fd = makeTemp(path, tmp);
  if (fd < 0)
    return false;
  struct stat st;
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : newMode;
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, count, 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok)
    ::unlink(tmp.c_str());
  else
    syncParentDir(path);
  return ok;
}

TxnFile::~TxnFile() { abandon(); }

bool TxnFile::open(const std::string& path)
{
  abandon();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  m_path = path;
  m_fd = fd;
  m_length = st.st_size;
  m_baseLength = st.st_size;
  m_dirty = false;
  // Kept for the whole session, so a setJournal() call while the file is open cannot switch modes
  // halfway.
  m_openJournal = m_journal;
  return true;
}

bool TxnFile::readAt(int64_t offset, void* buffer, size_t count)
{
  // Comparing with the remaining length avoids an overflow in offset + count. With length 100 and
  // offset 90, a count of 10 passes and 11 fails.
  if (m_fd < 0 || offset < 0 || offset > m_length || count > static_cast<uint64_t>(m_length - offset))
    return false;
  if (m_openJournal)
    return readJournaled(offset, static_cast<char*>(buffer), count);
  return readAll(m_fd, buffer, count, offset);
}

// The returned pointer stays valid while other pages are added, because a std::map does not move
// its elements; dropPages() ends its life.
std::vector<char>* TxnFile::cachedPage(int64_t pageOffset)
{
  auto it = m_pages.find(pageOffset);
  if (it != m_pages.end())
    return &it->second;
  std::vector<char> page(static_cast<size_t>(PAGE_SIZE), 0);
  // Bytes beyond the length on disk are appended ones: zero until written.
  const int64_t onDisk = std::min<int64_t>(PAGE_SIZE, m_baseLength - pageOffset);
  // With 5000 bytes on disk, the page at 4096 loads 904 bytes and keeps zeros after them; the page
  // at 8192 gets a negative count and reads nothing.
  if (onDisk > 0 && !readAll(m_fd, page.data(), static_cast<size_t>(onDisk), pageOffset))
    return nullptr;
  return &m_pages.emplace(pageOffset, std::move(page)).first->second;
}

bool TxnFile::readJournaled(int64_t offset, char* buffer, size_t count)
{
  while (count > 0) {
    // Splits the request at page borders: 4000 bytes at offset 5000 become 3192 bytes from
    // position 904 of page 4096, then 808 from the start of page 8192. Pages that are not cached
    // are read directly and not added to m_pages, which therefore holds only pages being written.
    const int64_t pageOffset = offset - offset % PAGE_SIZE;
    const size_t in = static_cast<size_t>(offset - pageOffset);
    const size_t n = std::min(count, static_cast<size_t>(PAGE_SIZE) - in);
    auto it = m_pages.find(pageOffset);
    if (it != m_pages.end()) {
      std::memcpy(buffer, it->second.data() + in, n);
    } else {
      const int64_t onDisk = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(n), m_baseLength - offset));
      if (onDisk > 0 && !readAll(m_fd, buffer, static_cast<size_t>(onDisk), offset))
        return false;
      std::memset(buffer + onDisk, 0, n - static_cast<size_t>(onDisk));
    }
    buffer += n;
    offset += static_cast<int64_t>(n);
    count -= n;
  }
  return true;
}

void TxnFile::markDirty()
{
  // The flag keeps a file that is already dirty from being enlisted a second time.
  if (!m_dirty) {
    m_dirty = true;
    m_openJournal->enlist(this);
  }
}

bool TxnFile::writeJournaled(int64_t offset, const char* buffer, size_t count)
{
  try {
    while (count > 0) {
      const int64_t pageOffset = offset - offset % PAGE_SIZE;
      const size_t in = static_cast<size_t>(offset - pageOffset);
      const size_t n = std::min(count, static_cast<size_t>(PAGE_SIZE) - in);
      std::vector<char>* page = cachedPage(pageOffset);
      // Checked before markDirty(), so a page that cannot be loaded does not by itself enlist the
      // file.
      if (!page)
        return false;
      markDirty();
      std::memcpy(page->data() + in, buffer, n);
      buffer += n;
      offset += static_cast<int64_t>(n);
      count -= n;
      if (offset > m_length)
        m_length = offset;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TxnFile::dropPages()
{
  m_pages.clear();
  // Takes back the growth from uncommitted writes and appends.
  m_length = m_baseLength;
  if (m_dirty && m_openJournal)
    m_openJournal->delist(this);
  m_dirty = false;
}

bool TxnFile::beginWrite()
{
  // In this mode a set flag means m_fd is already the temporary copy.
  if (m_dirty)
    return true;
  std::string tmp;
  const int fd = makeTemp(m_path, tmp);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = ::fstat(m_fd, &st) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
  std::vector<char> block(1 << 16);
  // Copies in 64 KiB blocks: 150000 bytes take two of 65536 and one of 18928.
  for (int64_t off = 0; ok && off < m_length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), m_length - off));
    ok = readAll(m_fd, block.data(), n, off) && writeAll(fd, block.data(), n, off);
    off += static_cast<int64_t>(n);
  }
  if (!ok) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(m_fd);
  // From here readAt() uses the copy too, so callers read back their own changes.
  m_fd = fd;
  m_tmp = tmp;
  m_dirty = true;
  return true;
}

bool TxnFile::writeAt(int64_t offset, const void* buffer, size_t count)
{
  if (m_fd >= 0 && offset >= 0 && m_openJournal)
    return writeJournaled(offset, static_cast<const char*>(buffer), count);
  if (m_fd < 0 || offset < 0 || !beginWrite())
    return false;
  if (!writeAll(m_fd, buffer, count, offset))
    return false;
  if (offset + static_cast<int64_t>(count) > m_length)
    m_length = offset + static_cast<int64_t>(count);
  return true;
}

int64_t TxnFile::append(size_t count)
{
  if (m_fd >= 0 && m_openJournal) {
    // The new bytes read as zeros until written; the commit extends the file.
    const int64_t at = m_length;
    markDirty();
    // No page is created here; readJournaled() and cachedPage() supply zeros for anything past
    // m_baseLength.
    m_length += static_cast<int64_t>(count);
    return at;
  }
  if (m_fd < 0 || !beginWrite())
    return -1;
  const int64_t at = m_length;
  static const char zeros[512] = {};
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof zeros);
    if (!writeAll(m_fd, zeros, n, at + static_cast<int64_t>(done))) {
      // Leave the length as it was: the partly grown tail is beyond what we use.
      if (::ftruncate(m_fd, at) != 0) {
      }
      return -1;
    }
    done += n;
  }
  // Raised only once all zeros are written, so a failed append leaves the visible length alone.
  m_length = at + static_cast<int64_t>(count);
  return at;
}

bool TxnFile::close()
{
  if (m_fd < 0)
    return true;
  if (m_openJournal) {
    // Changes not committed through the journal are dropped.
    dropPages();
    ::close(m_fd);
    m_fd = -1;
    m_openJournal = nullptr;
    return true;
  }
  if (!m_dirty) {
    ::close(m_fd);
    m_fd = -1;
    return true;
  }
  // The copy must reach the disk before the rename, or a crash could leave the original name on
  // incomplete data.
  bool ok = ::fsync(m_fd) == 0;
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  ok = ok && ::rename(m_tmp.c_str(), m_path.c_str()) == 0;
  if (!ok)
    ::unlink(m_tmp.c_str());
  else
    syncParentDir(m_path);
  m_dirty = false;
  m_tmp.clear();
  return ok;
}

// Does nothing when no file is open, so open() and the destructor can call it unconditionally. A
// session that ends without close() loses its uncommitted changes here.
void TxnFile::abandon()
{
  if (m_fd < 0)
    return;
  if (m_openJournal) {
    dropPages();
    ::close(m_fd);
    m_fd = -1;
    m_openJournal = nullptr;
    return;
  }
  ::close(m_fd);
  m_fd = -1;
  if (m_dirty) {
    ::unlink(m_tmp.c_str());
    m_dirty = false;
    m_tmp.clear();
  }
}
