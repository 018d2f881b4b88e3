// The one lock of every program that rewrites a configuration file in place
// of the old one (the module, the desktop programs, the core's profile and
// settings writers): an exclusive flock on the file itself, held for the
// scope across the read and the replace. Every writer replaces the file by a
// rename, so a lock got on a file that the path no longer names is let go
// and taken on the file it names now.
#ifndef LIBUT_CONFIGFILELOCK_H
#define LIBUT_CONFIGFILELOCK_H

#include <string>

class ConfigFileLock {
public:
  // Tries for about five seconds. `held` stays false when the file does not
  // exist, cannot be opened, or another writer keeps it all that time.
  explicit ConfigFileLock(const std::string& path);
  ~ConfigFileLock();
  ConfigFileLock(const ConfigFileLock&) = delete;
  ConfigFileLock& operator=(const ConfigFileLock&) = delete;
  bool held = false;
  // Why the lock is not held: ENOENT no file, EWOULDBLOCK another writer
  // kept it, else the error of the open or the flock; 0 when held.
  int error = 0;

private:
  int fd_ = -1;
};

#endif
