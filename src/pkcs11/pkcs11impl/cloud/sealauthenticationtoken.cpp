// The seal authentication-token store. The token is a credential: another
// user's object or file, or one that others may write, could hand us a
// planted token or take ours, so such stores are refused as if empty.
#include "src/pkcs11/pkcs11impl/cloud/sealauthenticationtoken.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libut/SystemRoot.h"

namespace connector {

const std::string SHARED_MEMORY_NAME = "NovariCloudShered";

namespace {

// Tries of the create-or-open race before giving up (the object vanishing
// between the exclusive create and the open each time).
constexpr int kOpenTries = 16;

// One per system; a test tree's own (libut/SystemRoot.h), so that two trees
// running their tests never share it.
std::string objectName() { return "/" + SHARED_MEMORY_NAME + suiteSystemTag(); }

std::string tokenPath(const std::string& folder)
{
  if (folder.empty())
    return SHARED_MEMORY_NAME;
  if (folder.back() == '/')
    return folder + SHARED_MEMORY_NAME;
  return folder + "/" + SHARED_MEMORY_NAME;
}

// The caller's own, and writable by nobody else.
bool trusted(const struct stat& st)
{
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// The shared-memory object opened for writing: created exclusively (0600),
// or the existing one when it is the caller's. -1 on failure.
int openForWriting()
{
  const std::string name = objectName();
  for (int i = 0; i < kOpenTries; ++i) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      // Independent of the process's file-creation mask.
      if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST)
      return -1;
    fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) {
      if (errno == ENOENT)
        continue;
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

}  // namespace

bool setToken(const std::string& token)
{
  if (token.size() >= SHARED_MEMORY_SIZE)
    return false;
  Fd fd(openForWriting());
  if (fd.get() < 0)
    return false;
  if (ftruncate(fd.get(), static_cast<off_t>(SHARED_MEMORY_SIZE)) != 0)
    return false;
  void* map = mmap(nullptr, SHARED_MEMORY_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED)
    return false;
  std::memset(map, 0, SHARED_MEMORY_SIZE);
  if (!token.empty())
    std::memcpy(map, token.data(), token.size());
  munmap(map, SHARED_MEMORY_SIZE);
  return true;
}

std::string getToken()
{
  Fd fd(shm_open(objectName().c_str(), O_RDONLY, 0));
  if (fd.get() < 0)
    return std::string();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !trusted(st) || st.st_size <= 0)
    return std::string();
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED)
    return std::string();
  const char* bytes = static_cast<const char*>(map);
  const void* nul = std::memchr(bytes, 0, size);
  const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  std::string token;
  try {
    token.assign(bytes, length);
  } catch (...) {
    token.clear();
  }
  munmap(map, size);
  return token;
}

bool removeToken()
{
  (void)shm_unlink(objectName().c_str());
  return true;
}

bool setToken(const std::string& token, const std::string& folder)
{
  if (token.size() > TOKEN_FILE_MAX)
    return false;
  // Not truncated on open: another user's file keeps its content.
  Fd fd(::open(tokenPath(folder).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
               S_IRUSR | S_IWUSR));
  if (fd.get() < 0)
    return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
    return false;
  // The result is the open's: a failing write leaves it unchanged.
  if (ftruncate(fd.get(), 0) != 0)
    return true;
  std::size_t done = 0;
  while (done < token.size()) {
    const ssize_t n = ::write(fd.get(), token.data() + done, token.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string getTokenFromFile(const std::string& folder)
{
  // Non-blocking, so that a FIFO put in the file's place cannot hold us.
  Fd fd(::open(tokenPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return std::string();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st) || st.st_size <= 0 ||
      static_cast<unsigned long long>(st.st_size) > TOKEN_FILE_MAX)
    return std::string();
  std::string token(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  // Stops early only when the file yields no more bytes.
  while (done < token.size()) {
    const ssize_t n = ::read(fd.get(), &token[done], token.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  token.resize(done);
  return token;
}

}  // namespace connector
