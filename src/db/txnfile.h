#pragma once
// Transactional access to one file of a table, in one of two modes.
// Alone (the default): copy-on-write. Reads go to the file itself until the first
// change; the first change copies the file to a temporary file beside it, all changes
// go there, and close() flushes it and renames it over the original. A crash or a full
// disk before the rename leaves the original file as it was.
// Tied to a DbJournal (setJournal before open): changes stay in memory as 4096-byte
// pages; the journal's commit writes them in place, together with those of the other
// files tied to it, as one step that a crash cannot cut in half. close() without a
// commit drops them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class DbJournal;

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

  // Takes effect at the next open; null returns to the copy-on-write mode.
  void setJournal(DbJournal* journal) { m_journal = journal; }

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

  static constexpr int64_t PAGE_SIZE = 4096;

private:
  friend class DbJournal;
  bool beginWrite();
  // The cached page starting at `pageOffset`, loaded from the file when first used.
  std::vector<char>* cachedPage(int64_t pageOffset);
  bool readJournaled(int64_t offset, char* buffer, size_t count);
  bool writeJournaled(int64_t offset, const char* buffer, size_t count);
  void markDirty();
  // Forgets the uncommitted pages and leaves the journal's list.
  void dropPages();

  std::string m_path;
  std::string m_tmp;
  int m_fd = -1;
  int64_t m_length = 0;
  bool m_dirty = false;
  DbJournal* m_journal = nullptr;
  DbJournal* m_openJournal = nullptr;      // the journal of this open session
  std::map<int64_t, std::vector<char>> m_pages;  // changed pages, by offset
  int64_t m_baseLength = 0;                // length of the file on disk
};

// Exactly `count` bytes at `offset` of a descriptor, retrying short transfers.
bool txnWriteAll(int fd, const void* bytes, size_t count, off_t offset);
bool txnReadAll(int fd, void* bytes, size_t count, off_t offset);

// Flushes the directory holding `path`, so that a rename in it is durable.
void syncParentDir(const std::string& path);
