#include "FileSemaphore.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace dbfilelock {

// The process's holdings of one lock path. Threads of the process are ordered like a
// reader-writer lock (a thread is never blocked by its own holdings); the process as
// a whole holds one open-file-description lock on the file, exclusive while any
// thread holds the path exclusively, shared while only readers hold it.
struct PathLock {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id writer;
  int writerCount = 0;
  std::map<std::thread::id, int> readers;
  int fd = -1;
  short fdType = F_UNLCK;
};

namespace {

std::mutex& registryMutex()
{
  static std::mutex* m = new std::mutex;  // never destroyed: usable during exit
  return *m;
}

std::map<std::string, std::shared_ptr<PathLock>>*& registry()
{
  static std::map<std::string, std::shared_ptr<PathLock>>* r =
      new std::map<std::string, std::shared_ptr<PathLock>>;
  return r;
}

// A child process starts with none of its parent's holdings: the parent's threads do
// not exist there, and its lock descriptors belong to the parent's holders.
void atforkPrepare() { registryMutex().lock(); }
void atforkParent() { registryMutex().unlock(); }
void atforkChild()
{
  new (&registryMutex()) std::mutex;  // the parent's mutex state is meaningless here
  registry() = new std::map<std::string, std::shared_ptr<PathLock>>;  // old one leaks
}

std::shared_ptr<PathLock> lockFor(const std::string& path)
{
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(atforkPrepare, atforkParent, atforkChild); });
  std::lock_guard<std::mutex> g(registryMutex());
  auto& slot = (*registry())[path];
  if (!slot)
    slot = std::make_shared<PathLock>();
  return slot;
}

bool otherReaders(const PathLock& l, std::thread::id self)
{
  for (const auto& r : l.readers)
    if (r.first != self && r.second > 0)
      return true;
  return false;
}

bool setFileLock(int fd, short type, bool wait)
{
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

// Brings the process's file lock to what its holders need. Called with l.m held.
bool syncFileLock(PathLock& l, const std::string& path)
{
  short want = F_UNLCK;
  if (l.writerCount > 0)
    want = F_WRLCK;
  else if (!l.readers.empty())
    want = F_RDLCK;

  if (want == F_UNLCK) {
    if (l.fd >= 0) {
      setFileLock(l.fd, F_UNLCK, false);
      ::close(l.fd);
      l.fd = -1;
      l.fdType = F_UNLCK;
    }
    return true;
  }
  if (l.fd < 0) {
    l.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (l.fd < 0)
      return false;
    l.fdType = F_UNLCK;
  }
  if (l.fdType == want)
    return true;
  // Downgrading never waits; taking or upgrading waits for other processes.
  if (!setFileLock(l.fd, want, want == F_WRLCK || l.fdType == F_UNLCK)) {
    if (l.fdType == F_UNLCK) {
      ::close(l.fd);
      l.fd = -1;
    }
    return false;
  }
  l.fdType = want;
  return true;
}

}  // namespace
void dropHolding(PathLock& l, int mode, std::thread::id who)
{
  if (mode == 2) {
    if (--l.writerCount == 0)
      l.writer = std::thread::id();
  } else if (mode == 1) {
    auto it = l.readers.find(who);
    if (it != l.readers.end() && --it->second == 0)
      l.readers.erase(it);
  }
}
namespace {
}  // namespace

using ::dbfilelock::PathLock;
}  // namespace dbfilelock

using dbfilelock::PathLock;

FileSemaphore::FileSemaphore(const std::string& lockFile, int disabled)
    : m_path(lockFile), m_disabled(disabled != 0), m_mode(0)
{
  if (m_disabled)
    return;
  if (m_path.empty())
    throw std::runtime_error("Could not create FileSemaphore on empty file");
  m_lock = dbfilelock::lockFor(m_path);
}

FileSemaphore::~FileSemaphore()
{
  if (m_mode != 0)
    v();
}

int FileSemaphore::p(int exclusive)
{
  if (m_disabled)
    return 1;
  PathLock& l = *m_lock;
  const std::thread::id self = std::this_thread::get_id();
  const int mode = exclusive ? 2 : 1;

  std::unique_lock<std::mutex> g(l.m);
  const int oldMode = m_mode;
  const std::thread::id oldOwner = m_owner;
  if (oldMode != 0) {
    // Converting: give up the old holding first, like a record lock being replaced.
    dbfilelock::dropHolding(l, oldMode, oldOwner);
    m_mode = 0;
    l.cv.notify_all();
  }
  if (mode == 2) {
    l.cv.wait(g, [&] {
      return (l.writerCount == 0 || l.writer == self) && !dbfilelock::otherReaders(l, self);
    });
    l.writer = self;
    ++l.writerCount;
  } else {
    l.cv.wait(g, [&] { return l.writerCount == 0 || l.writer == self; });
    ++l.readers[self];
  }
  if (!dbfilelock::syncFileLock(l, m_path)) {
    dbfilelock::dropHolding(l, mode, self);
    dbfilelock::syncFileLock(l, m_path);
    l.cv.notify_all();
    return 0;
  }
  m_mode = mode;
  m_owner = self;
  return 1;
}

int FileSemaphore::v()
{
  if (m_disabled)
    return 1;
  if (m_mode == 0)
    return 0;
  PathLock& l = *m_lock;
  std::lock_guard<std::mutex> g(l.m);
  dbfilelock::dropHolding(l, m_mode, m_owner);
  m_mode = 0;
  dbfilelock::syncFileLock(l, m_path);
  l.cv.notify_all();
  return 1;
}

SemGuard::SemGuard(FileSemaphore& sem, int exclusive) : m_sem(sem)
{
  if (m_sem.p(exclusive) == 0)
    throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
}

SemGuard::~SemGuard() { m_sem.v(); }
