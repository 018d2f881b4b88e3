#pragma once
// Lock on a lock file, shared for readers and exclusive for writers. It excludes
// other processes (open-file-description record locks) and other threads of this
// process (one process-wide state per lock path). Locks taken again by the thread
// that already holds the path never wait for that thread's own holdings.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace dbfilelock { struct PathLock; }

class FileSemaphore {
public:
  // With `disabled` non-zero the lock does nothing and the path is not used; an
  // empty path otherwise throws std::runtime_error.
  FileSemaphore(const std::string& lockFile, int disabled = 0);
  ~FileSemaphore();
  FileSemaphore(const FileSemaphore&) = delete;
  FileSemaphore& operator=(const FileSemaphore&) = delete;

  // Takes the lock (exclusive when non-zero), waiting as long as it takes; called
  // while held, it converts the lock to the new mode. 1 on success, 0 on failure.
  int p(int exclusive);
  // Releases the lock: 1, or 0 when it is not held.
  int v();

  bool isHeld() const { return m_mode != 0; }

private:
  std::string m_path;
  bool m_disabled;
  std::shared_ptr<dbfilelock::PathLock> m_lock;
  int m_mode;  // 0 not held, 1 shared, 2 exclusive
  std::thread::id m_owner;
};

// Holds a FileSemaphore for its scope.
class SemGuard {
public:
  // Throws std::runtime_error "FileSemaphore::p: blad zajecia semafora" when p fails.
  SemGuard(FileSemaphore& sem, int exclusive);
  ~SemGuard();
  SemGuard(const SemGuard&) = delete;
  SemGuard& operator=(const SemGuard&) = delete;

private:
  FileSemaphore& m_sem;
};

// Closes a C stream at the end of its scope.
class FileGuard {
public:
  explicit FileGuard(FILE* file) : m_file(file) {}
  ~FileGuard()
  {
    if (m_file)
      std::fclose(m_file);
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;

private:
  FILE* m_file;
};
