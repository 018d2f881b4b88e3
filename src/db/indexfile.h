#pragma once
// Index file of a table ("<table>.idx"): up to ten B+-trees, one per key field, each
// mapping a zero-terminated key (strcmp order, equal keys allowed, the newest first)
// to a record number of the data file. Keys are never removed.
#include <cstdint>
#include <vector>

#include "datafile.h"
#include "txnfile.h"

// One node of a tree in memory. Slot 0 holds only the leftmost child; slots 1 to
// order hold entries and keys; slot order + 1 takes the extra key of a page that is
// about to split.
class Page {
public:
  struct Entry {
    int64_t recNo;
    int64_t child;
  };

  Page() = default;
  Page(int keyLength, int order) { reset(keyLength, order); }
  void reset(int keyLength, int order);

  bool isLeaf() const { return leftmost == -1; }
  char* key(int slot) { return &keys[static_cast<size_t>(slot) * static_cast<size_t>(keyLength)]; }
  const char* key(int slot) const { return &keys[static_cast<size_t>(slot) * static_cast<size_t>(keyLength)]; }
  // Copies `count` entries and keys from `src` (slots from `srcSlot`) to `dstSlot`;
  // overlapping ranges within one page are copied in the safe direction.
  void copy(const Page& src, int dstSlot, int srcSlot, int count);

  int keyLength = 0;
  int count = 0;
  int64_t nextLeaf = -1;
  int64_t prevLeaf = -1;
  int64_t leftmost = -1;
  std::vector<Entry> entries;  // order + 2 slots
  std::vector<char> keys;      // (order + 2) * keyLength bytes
};

// A key carried upward during insertion.
struct KeyObject {
  int64_t recNo = 0;
  int64_t child = -1;
  std::vector<char> key;
};

class IndexFile {
public:
  static constexpr uint64_t MAGIC = 0x12344321;
  static constexpr int64_t RESERVED = 2048;
  static constexpr int HEADER_SIZE = 416;
  // Deepest tree a descent follows; a deeper one is a damaged file.
  static constexpr int MAX_DEPTH = 64;

  IndexFile();
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  short create(const char* path, short indexCount, const IndexDesc* descriptors);
  short open(const char* path);
  short close();
  void selectIndex(short idx);
  short getSelectedIndex() const { return m_selected; }
  short getIndexCount() const { return m_indexCount; }

  // Inserts key i with the record number into every index i, then counts the record.
  short insert(const char* const* keys, int64_t recNo);
  // 1 on the first equal key, 3 on the first greater key, -1 every key is smaller
  // (the cursor is then on the last key), 0 failure.
  short seek(const char* key);
  short top();
  short bottom();
  // 1 moved one key (forward for direction > 0), -1 no key there (cursor stays), 0 failure.
  short skip(int direction);
  // 1 and the current key (into a buffer of key-length bytes) and record number,
  // -1 not positioned or no records, 0 not open.
  short data(char* key, int64_t* recNo);

  int getKeyLength() const;
  int64_t getRecordCount() const { return m_recordCount; }
  // The most entries one index of this file can hold: a walk longer than that has
  // met a cycle in a damaged file.
  int64_t entryBound() const;

  bool isOpen() const { return m_open; }
  // Ties the file to a journal from the next open on (see TxnFile).
  void setJournal(DbJournal* journal) { m_file.setJournal(journal); }
  short getLastError() const { return m_error; }
  void clearError() { m_error = DBF_OK; }

private:
  struct Slot {
    int64_t root = -1, first = -1, last = -1;
    int pageSize = 0, keyLength = 0, order = 0, half = 0;
    Page cursor;
    int pos = 0;  // 1-based position in the cursor page, 0 not positioned
    int64_t walked = 0;  // steps since the cursor was last placed by top, bottom or seek
  };

  short fail(short error, short result = 0)
  {
    m_error = error;
    return result;
  }
  // Reads and checks one page of the index: inside the file, 1 <= count <= order,
  // every key terminated within its field.
  bool read_page(const Slot& s, Page& page, int64_t offset);
  bool write_page(const Slot& s, const Page& page, int64_t offset);
  bool write_indx_desc();
  bool read_indx_desc();
  bool readLeaf(const Slot& s, Page& page, int64_t offset);
  // 0 failure, 1 inserted, 2 the page split and `up` goes to the parent.
  int insertRec(Slot& s, const char* key, int64_t recNo, int64_t pageOffset, int depth, KeyObject& up);
  int ins_to_page(Slot& s, Page& page, int64_t offset, int pos, const KeyObject& entry, KeyObject& up);
  short insertOne(Slot& s, const char* key, int64_t recNo);
  int64_t newPage(const Slot& s);

  TxnFile m_file;
  bool m_open;
  short m_indexCount;
  short m_selected;
  short m_error;
  int64_t m_recordCount;
  Slot m_slots[MAX_INDEX];
};

// Order of a page of the descriptor: the most keys it holds, even; 0 when unusable.
int indexPageOrder(const IndexDesc& desc);
