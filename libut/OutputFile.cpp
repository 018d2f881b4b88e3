#include "OutputFile.h"

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Overwrites the whole of an open file with 0x00, 0xFF and 0x00.
void overwrite(int fd)
{
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  const std::size_t kPiece = 32768;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kPiece]);
  static const unsigned char kPasses[3] = {0x00, 0xFF, 0x00};
  for (unsigned char fill : kPasses) {
    std::memset(buf.get(), fill, kPiece);
    for (off_t off = 0; off < st.st_size;) {
      const std::size_t n = static_cast<std::size_t>(st.st_size - off) < kPiece ? static_cast<std::size_t>(st.st_size - off) : kPiece;
      const ssize_t w = ::pwrite(fd, buf.get(), n, off);
      if (w <= 0) return;
      off += w;
    }
    (void)::fdatasync(fd);
  }
}

// The folder part of `path` ("." when it names none) and its last component.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The mode a new file gets from open(2) with 0666: the process's umask read
// from /proc (reading it through umask(2) would change it for every thread
// for a moment); 022 where /proc does not say.
mode_t newFileMode()
{
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(status);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

std::atomic<bool> umaskForNewFiles{false};

}  // namespace

void OutputFile::useUmaskForNewFiles(bool on) { umaskForNewFiles.store(on); }

OutputFile::OutputFile(bool wipe) : File(false), m_wipe(wipe) {}

int OutputFile::setNewFileMode(unsigned mode, bool atOnce)
{
  if (m_hadTarget || m_direct || m_temp.empty())
    return 1;
  if (atOnce && handle >= 0 && ::fchmod(handle, static_cast<mode_t>(mode & 07777)) != 0)
    return 0;
  m_targetMode = mode & 07777;
  m_umaskModePending = false;
  return 1;
}

OutputFile::~OutputFile()
{
  if (!m_temp.empty()) {
    discard();
  } else {
    // A device written in place gets what was written, as without gathering.
    (void)flush();
    (void)close();
  }
  dropGathered();
}

int OutputFile::fopen(const char* target, const char* mode)
{
  if (!m_temp.empty()) discard();
  (void)close();
  dropGathered();
  m_pos = 0;
  m_filePos = 0;
  m_writeFailed = false;
  m_direct = false;
  m_spooled = false;
  m_hadTarget = false;
  m_umaskModePending = false;
  m_target.clear();
  if (target == nullptr || *target == '\0' || mode == nullptr) {
    errno = EINVAL;
    return 0;
  }
  const bool readBack = std::strchr(mode, '+') != nullptr;

  std::string resolved = target;
  struct stat st;
  if (::lstat(target, &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // The link stays; the file it names is the one replaced. A link that
      // names nothing is refused rather than guessed at.
      char* real = ::realpath(target, nullptr);
      if (real == nullptr) return 0;
      resolved = real;
      std::free(real);
      if (::stat(resolved.c_str(), &st) != 0) return 0;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device is written in place; reading back is offered by a character
      // device only.
      m_direct = true;
      m_target = target;
      if (!S_ISFIFO(st.st_mode)) {
        const int access = readBack && S_ISCHR(st.st_mode) ? O_RDWR : O_WRONLY;
        const int fd = ::open(target, access | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return 0;
        if (!S_ISCHR(st.st_mode) || ::lseek(fd, 0, SEEK_CUR) >= 0) {
          handle = fd;
          return 1;
        }
        (void)::close(fd);
      }
      // A FIFO or a terminal cannot go back over what was written, and its
      // reader must not see the output of an operation that fails: the
      // output is spooled to a private file and copied over on commit.
      return spool() ? 1 : 0;
    }
    // The target must be writable as it stands: a read-only file is not
    // replaced behind its owner's back.
    const int probe = ::open(resolved.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return 0;
    (void)::close(probe);
    m_hadTarget = true;
    m_targetMode = static_cast<unsigned>(st.st_mode & 07777);
    m_targetUid = static_cast<unsigned>(st.st_uid);
    m_targetGid = static_cast<unsigned>(st.st_gid);
  } else if (errno != ENOENT) {
    return 0;
  }

  std::string folder;
  std::string name;
  splitPath(resolved, folder, name);
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return 0;
  }
  // The folder resolved, so that two outputs of one call naming the same
  // file in different words are seen to be one (targetPath()).
  char* realFolder = ::realpath(folder.c_str(), nullptr);
  if (realFolder == nullptr) return 0;
  folder = realFolder;
  std::free(realFolder);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  resolved = (folder == "/" ? std::string() : folder) + "/" + name;
  // Hidden and short enough to leave room for the unique suffix.
  std::string tmpl = (folder == "/" ? std::string() : folder) + "/." + name.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkostemp(&tmpl[0], O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) return 0;
  struct stat created;
  if (::fstat(fd, &created) != 0) {
    const int err = errno;
    (void)::close(fd);
    (void)::unlink(tmpl.c_str());
    errno = err;
    return 0;
  }
  handle = fd;
  m_dev = static_cast<unsigned long long>(created.st_dev);
  m_ino = static_cast<unsigned long long>(created.st_ino);
  m_temp = tmpl;
  m_target = resolved;
  // A new file gets 0600, or where the process asked for it the mode any
  // program's output gets; an existing one keeps its own on commit. The
  // umask is read at the commit, and only when no mode of the caller's
  // (setNewFileMode) has taken its place: most outputs of the desktop take
  // their input's bits, and the read costs a file of /proc per output.
  if (!m_hadTarget) {
    m_targetMode = 0600u;
    m_umaskModePending = umaskForNewFiles.load();
  }
  return 1;
}

int OutputFile::fclose()
{
  bool ok = flush() && !m_writeFailed;
  const int err = errno;
  if (ok && handle >= 0 && !m_temp.empty()) ok = ::fsync(handle) == 0;
  if (close() != 0) ok = false;
  if (!ok && errno == 0) errno = err;
  return ok ? 1 : 0;
}

short OutputFile::close()
{
  const bool written = flush();
  const int err = errno;
  if (File::close() != 0) return -1;
  if (!written) {
    errno = err;
    return -1;
  }
  return 0;
}

bool OutputFile::flush()
{
  if (m_gatheredLen == 0) return !m_writeFailed;
  bool ok = handle >= 0;
  if (ok && m_filePos != m_gatheredAt) {
    ok = ::lseek(handle, static_cast<off_t>(m_gatheredAt), SEEK_SET) >= 0;
    m_filePos = ok ? m_gatheredAt : -1;
  }
  for (std::size_t done = 0; ok && done < m_gatheredLen;) {
    const ssize_t w = ::write(handle, m_gathered.get() + done, m_gatheredLen - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<std::size_t>(w);
  }
  const int err = errno;
  m_filePos = ok ? m_gatheredAt + static_cast<std::int64_t>(m_gatheredLen) : -1;
  dropGathered();
  if (!ok) {
    m_writeFailed = true;
    errno = err != 0 ? err : EIO;
  }
  return ok;
}

void OutputFile::dropGathered()
{
  if (m_wipe && m_gathered) ::explicit_bzero(m_gathered.get(), kBlock);
  m_gatheredLen = 0;
}

short OutputFile::write(std::uint64_t count, const void* buff)
{
  if (handle < 0) return -1;
  if (count == 0) return 0;
  if (buff == nullptr) return -1;
  const std::int64_t end = m_gatheredAt + static_cast<std::int64_t>(m_gatheredLen);
  // Only a write that continues or overlaps what is gathered joins it.
  if (m_gatheredLen != 0 && (m_pos < m_gatheredAt || m_pos > end || m_pos - m_gatheredAt + count > kBlock)) {
    if (!flush()) return -1;
  }
  if (m_gatheredLen == 0 && count >= kBlock) {
    // A block of its own goes through at once.
    if (m_filePos != m_pos && ::lseek(handle, static_cast<off_t>(m_pos), SEEK_SET) < 0) return -1;
    m_filePos = m_pos;
    if (File::write(count, buff) != 0) {
      m_filePos = -1;
      return -1;
    }
    m_pos += static_cast<std::int64_t>(count);
    m_filePos = m_pos;
    return 0;
  }
  if (!m_gathered) m_gathered.reset(new unsigned char[kBlock]);
  if (m_gatheredLen == 0) m_gatheredAt = m_pos;
  const std::size_t at = static_cast<std::size_t>(m_pos - m_gatheredAt);
  std::memcpy(m_gathered.get() + at, buff, static_cast<std::size_t>(count));
  if (at + count > m_gatheredLen) m_gatheredLen = at + static_cast<std::size_t>(count);
  m_pos += static_cast<std::int64_t>(count);
  if (m_gatheredLen == kBlock && !flush()) return -1;
  return 0;
}

short OutputFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (readCount) *readCount = 0;
  if (handle < 0 || buff == nullptr || !flush()) return -1;
  if (m_filePos != m_pos && ::lseek(handle, static_cast<off_t>(m_pos), SEEK_SET) < 0) return -1;
  m_filePos = m_pos;
  std::uint64_t got = 0;
  if (File::read(count, buff, &got) != 0) {
    m_filePos = -1;
    return -1;
  }
  m_pos += static_cast<std::int64_t>(got);
  m_filePos = m_pos;
  if (readCount) *readCount = got;
  return 0;
}

short OutputFile::set_pos(std::int64_t pos)
{
  if (handle < 0 || pos < 0) return -1;
  m_pos = pos;
  return 0;
}

std::int64_t OutputFile::get_pos() const { return handle < 0 ? -1 : m_pos; }

std::int64_t OutputFile::length() const
{
  const std::int64_t written = File::length();
  if (written < 0 || m_gatheredLen == 0) return written;
  const std::int64_t end = m_gatheredAt + static_cast<std::int64_t>(m_gatheredLen);
  return end > written ? end : written;
}

bool OutputFile::spool()
{
  std::string tmpl = std::string(P_tmpdir) + "/.output.XXXXXX";
  const int fd = ::mkostemp(&tmpl[0], O_CLOEXEC);
  if (fd < 0) return false;
  struct stat created;
  if (::fstat(fd, &created) != 0) {
    const int err = errno;
    (void)::close(fd);
    (void)::unlink(tmpl.c_str());
    errno = err;
    return false;
  }
  handle = fd;
  m_dev = static_cast<unsigned long long>(created.st_dev);
  m_ino = static_cast<unsigned long long>(created.st_ino);
  m_temp = tmpl;
  m_spooled = true;
  return true;
}

bool OutputFile::copySpoolToTarget()
{
  const int in = ::open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  bool ok = ::fstat(in, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == m_dev &&
            static_cast<unsigned long long>(st.st_ino) == m_ino;
  const int out = ok ? ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
  ok = ok && out >= 0;
  const std::size_t kPiece = 65536;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kPiece]);
  while (ok) {
    const ssize_t r = ::read(in, buf.get(), kPiece);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < r;) {
      const ssize_t w = ::write(out, buf.get() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  const int err = errno;
  if (out >= 0 && ::close(out) != 0) ok = false;
  (void)::close(in);
  errno = err;
  return ok;
}

short OutputFile::commit()
{
  if (m_spooled && !m_temp.empty()) {
    const bool ok = fclose() == 1 && copySpoolToTarget();
    const int err = errno;
    discard();
    m_spooled = false;
    errno = err;
    return ok ? 0 : -1;
  }
  if (m_temp.empty()) {
    const bool written = flush() && !m_writeFailed;
    return close() == 0 && written ? 0 : -1;
  }
  if (m_umaskModePending) {
    m_targetMode = static_cast<unsigned>(newFileMode());
    m_umaskModePending = false;
  }
  bool ok = true;
  if (handle >= 0) {
    if (m_hadTarget) {
      // Best effort: another owner is given only by a privileged process. The
      // mode follows, as a change of owner clears the set-ID bits.
      (void)!::fchown(handle, static_cast<uid_t>(m_targetUid), static_cast<gid_t>(m_targetGid));
    }
    ok = ::fchmod(handle, static_cast<mode_t>(m_targetMode)) == 0;
    ok = ok && fclose() == 1;
  } else if (ownsTemp()) {
    // Closed by the caller: what is still gathered goes to the file now.
    if (m_gatheredLen > 0) {
      const int fd = ::open(m_temp.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == m_dev &&
          static_cast<unsigned long long>(st.st_ino) == m_ino) {
        handle = fd;
        m_filePos = -1;
        ok = fclose() == 1;
      } else {
        if (fd >= 0) (void)::close(fd);
        ok = false;
      }
      if (!ok) m_writeFailed = true;
    }
    ok = !m_writeFailed;
    if (ok && m_hadTarget)
      (void)!::lchown(m_temp.c_str(), static_cast<uid_t>(m_targetUid), static_cast<gid_t>(m_targetGid));
    ok = ok && ::chmod(m_temp.c_str(), static_cast<mode_t>(m_targetMode)) == 0;
    if (m_writeFailed) errno = EIO;
  }
  // Only the file this object created is moved.
  ok = ok && ownsTemp() && ::rename(m_temp.c_str(), m_target.c_str()) == 0;
  if (!ok) {
    const int err = errno;
    discard();
    errno = err;
    return -1;
  }
  m_temp.clear();
  return 0;
}

bool OutputFile::ownsTemp() const
{
  struct stat st;
  return ::lstat(m_temp.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == m_dev &&
         static_cast<unsigned long long>(st.st_ino) == m_ino;
}

void OutputFile::discard()
{
  dropGathered();
  if (m_temp.empty()) {
    (void)close();
    return;
  }
  if (m_wipe) {
    if (handle < 0) {
      const int fd = ::open(m_temp.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == m_dev &&
          static_cast<unsigned long long>(st.st_ino) == m_ino)
        overwrite(fd);
      if (fd >= 0) (void)::close(fd);
    } else {
      overwrite(handle);
    }
  }
  (void)close();
  if (ownsTemp()) (void)::unlink(m_temp.c_str());
  m_temp.clear();
}
