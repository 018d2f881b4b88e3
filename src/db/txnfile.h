#pragma once
// Copy-on-write access to one file of a table. Reads go to the file itself until the
// first change; the first change copies the file to a temporary file beside it, all
// changes go there, and close() flushes it and renames it over the original. A crash
// or a full disk before the rename leaves the original file as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class TxnFile {
public:
  TxnFile() = default;
  ~TxnFile();
  TxnFile(const TxnFile&) = delete;
  TxnFile& operator=(const TxnFile&) = delete;

  // Creates `path` with the given content, failing when it exists already. The file
  // appears whole or not at all.
  static bool createExclusive(const std::string& path, const void* bytes, size_t count, mode_t mode);
  // Writes `bytes` to a temporary file beside `path`, flushes it and renames it over
  // `path`. A new file gets `newMode`; an existing one keeps its mode.
  static bool replaceWhole(const std::string& path, const void* bytes, size_t count, mode_t newMode);

  bool open(const std::string& path);
  bool isOpen() const { return m_fd >= 0; }
  // Exactly `count` bytes at `offset`, or false (also when they lie beyond the end).
  bool readAt(int64_t offset, void* buffer, size_t count);
  bool writeAt(int64_t offset, const void* buffer, size_t count);
  // Appends `count` zero bytes; the offset where they start, or -1.
  int64_t append(size_t count);
  int64_t length() const { return m_length; }
  // Commits the changes (if any) and closes; false when the commit failed, in which
  // case the original file is unchanged.
  bool close();
  // Drops the changes and closes.
  void abandon();

private:
  bool beginWrite();

  std::string m_path;
  std::string m_tmp;
  int m_fd = -1;
  int64_t m_length = 0;
  bool m_dirty = false;
};

// Flushes the directory holding `path`, so that a rename in it is durable.
void syncParentDir(const std::string& path);
