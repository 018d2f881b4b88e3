/*
 * Takes a non-blocking flock on the named file in a retry loop and keeps the descriptor open until
 * the destructor, so the lock lasts as long as the object.
 */
#include "ConfigFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ConfigFileLock::ConfigFileLock(const std::string& path)
{
  error = EWOULDBLOCK;
  // 250 tries with 20 ms pauses give the five seconds.
  for (int attempt = 0; attempt < 250; ++attempt) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno;
      return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // A lock counts only if descriptor and path still name the same inode.
      struct stat locked, named;
      if (::fstat(fd_, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
          locked.st_ino == named.st_ino) {
        held = true;
        error = 0;
        return;
      }
      // Replaced while we waited: the lock is taken again on the new file.
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      error = errno;
      break;
    } else {
      ::usleep(20000);
    }
    ::close(fd_);
    fd_ = -1;
  }
}

ConfigFileLock::~ConfigFileLock()
{
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}
