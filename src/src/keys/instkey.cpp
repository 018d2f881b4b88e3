#include "src/src/keys/instkey.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "StrUtils.h"
#include "src/misc/randbytes.h"

namespace {

constexpr const char* kEnvName = "MRV_INSTALL_KEY_FILE";
constexpr const char* kDefaultFile = "~/.mrvinstall.key";

struct KeyCache {
  std::mutex lock;
  bool overridden = false;
  std::string overridePath;
  std::string cachedPath;  // empty: nothing cached
  LvOctMem key;
};

KeyCache& cache()
{
  static KeyCache* instance = new KeyCache;  // never destroyed: usable from static destructors
  return *instance;
}

std::string expandHome(const std::string& name)
{
  if (name.size() >= 2 && name[0] == '~' && name[1] == '/') {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/") + name.substr(1);
  }
  return name;
}

std::string resolvePath(const KeyCache& c)
{
  if (c.overridden)
    return expandHome(c.overridePath);
  const char* env = std::getenv(kEnvName);
  if (env && *env)
    return expandHome(env);
  return expandHome(kDefaultFile);
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err)
{
  std::string text = what + path;
  if (err)
    text += std::string(" (") + std::strerror(err) + ")";
  throw std::runtime_error(text);
}

// Reads an existing key file; false when it does not exist.
bool readKeyFile(const std::string& path, LvOctMem& key)
{
  // Non-blocking, so that a FIFO in place of the file cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return false;
    fail("Błąd otwarcia pliku klucza instalacji: ", path, errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail("Błąd odczytu pliku klucza instalacji: ", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fail("Plik klucza instalacji nie jest zwykłym plikiem: ", path, 0);
  }
  // One byte more than the key, so that a longer file is seen as such.
  unsigned char buf[INSTALLATION_KEY_OCTETS + 1];
  size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t r = ::read(fd, buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0) {
      const int err = errno;
      ::close(fd);
      ZeroizeMemory(buf, sizeof buf);
      fail("Błąd odczytu pliku klucza instalacji: ", path, err);
    }
    if (r == 0)
      break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (got != INSTALLATION_KEY_OCTETS) {
    ZeroizeMemory(buf, sizeof buf);
    fail("Plik klucza instalacji musi mieć dokładnie 16 bajtów: ", path, 0);
  }
  key = LvOctMem(buf, INSTALLATION_KEY_OCTETS, true);
  ZeroizeMemory(buf, sizeof buf);
  return true;
}

bool writeAll(int fd, const unsigned char* data, size_t n)
{
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void syncDirectoryOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Writes a new key into a private temporary file beside the target and links it
// into place, so that no process ever sees a key file only partly written. False
// when another process made the key file first.
bool createKeyFile(const std::string& path, const unsigned char* key)
{
  std::string tmpl = path + ".XXXXXX";
  const int fd = ::mkstemp(&tmpl[0]);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0)
    fail("Nie można utworzyć pliku klucza instalacji: ", path, errno);
  if (!writeAll(fd, key, INSTALLATION_KEY_OCTETS) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    fail("Błąd zapisu pliku klucza instalacji: ", path, err);
  }
  ::close(fd);
  const int linked = ::link(tmpl.c_str(), path.c_str());
  const int err = errno;
  ::unlink(tmpl.c_str());
  if (linked == 0) {
    syncDirectoryOf(path);
    return true;
  }
  if (err == EEXIST)
    return false;
  if (err != EPERM && err != ENOSYS && err != EOPNOTSUPP)
    fail("Nie można utworzyć pliku klucza instalacji: ", path, err);

  // A file system without hard links: create the file itself exclusively.
  const int direct = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (direct < 0) {
    if (errno == EEXIST)
      return false;
    fail("Nie można utworzyć pliku klucza instalacji: ", path, errno);
  }
  if (!writeAll(direct, key, INSTALLATION_KEY_OCTETS) || ::fsync(direct) != 0) {
    const int werr = errno;
    ::close(direct);
    ::unlink(path.c_str());
    fail("Błąd zapisu pliku klucza instalacji: ", path, werr);
  }
  ::close(direct);
  syncDirectoryOf(path);
  return true;
}

void loadKey(const std::string& path, LvOctMem& key)
{
  if (readKeyFile(path, key))
    return;
  LvOctMem fresh(INSTALLATION_KEY_OCTETS);
  fillWithRandomBytes(static_cast<unsigned char*>(fresh), static_cast<unsigned char*>(fresh) + INSTALLATION_KEY_OCTETS);
  if (createKeyFile(path, fresh)) {
    key = fresh;
    return;
  }
  if (!readKeyFile(path, key))
    fail("Błąd odczytu pliku klucza instalacji: ", path, ENOENT);
}

}  // namespace

void setInstallationKeyFile(const char* path)
{
  KeyCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.overridden = path && *path;
  c.overridePath = c.overridden ? path : "";
}

std::string installationKeyFilePath()
{
  KeyCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return resolvePath(c);
}

LvOctMem installationKey()
{
  KeyCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  const std::string path = resolvePath(c);
  if (c.cachedPath.empty() || c.cachedPath != path) {
    LvOctMem key;
    loadKey(path, key);
    c.key.clear();  // wipe the old key before the new one takes its place
    c.key = key;
    c.cachedPath = path;
  }
  return c.key;
}
