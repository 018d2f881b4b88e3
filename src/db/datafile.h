#pragma once
// Data file of a table ("<table>.dta"): a 56-byte header and records appended one
// after another. A record is addressed by the byte offset of its header (its record
// number, never below 56); deleted records keep their place until a rebuild.
#include <cstdint>

#include "txnfile.h"

#define MAX_INDEX 10

// Descriptor of one index, as stored in both files of a table.
struct IndexDesc {
  int16_t keyLength;  // key field size, terminating zero included
  int16_t pageSize;   // index page size in bytes
};

// Last-error codes of the data and index files.
enum DbFileError : short {
  DBF_OK = 0,
  DBF_IO = 1,
  DBF_NOMEM = 2,
  DBF_NOT_OPEN = 3,
  DBF_FORMAT = 4
};

class DataFile {
public:
  static constexpr uint64_t MAGIC = 0x12344321;
  static constexpr int64_t HEADER_SIZE = 56;
  static constexpr int64_t RECORD_HEADER_SIZE = 32;

  DataFile();
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Creates the file exclusively with its header; leaves the object closed.
  short create(const char* path, short indexCount, const IndexDesc* descriptors);
  short open(const char* path);
  // Commits the changes of this session to the file and closes it.
  short close();

  // Appends a record; its number, or 0. `keys` holds one string per index.
  int64_t insert(const char* const* keys, const void* data, int64_t length);
  // 1 rewritten, 2 deleted record, 4 does not fit the record's capacity, 0 failure.
  short update(int64_t recNo, const void* data, int64_t length);
  // 1 live, 2 deleted, 0 failure. Outputs may be null; buffers are released with free().
  short data(int64_t recNo, char** keys, char** data, int64_t* length, bool includeDeleted);
  short remove(int64_t recNo);
  // 1 and the first record number, -1 no records, 0 failure.
  short top(int64_t* first);
  // 1 and the following record number, -1 none, 0 failure.
  short next(int64_t recNo, int64_t* following);

  bool isOpen() const { return m_open; }
  // Ties the file to a journal from the next open on (see TxnFile).
  void setJournal(DbJournal* journal) { m_file.setJournal(journal); }
  short getLastError() const { return m_error; }
  void clearError() { m_error = DBF_OK; }
  short getIndexCount() const { return m_indexCount; }
  const IndexDesc* getDescriptors() const { return m_desc; }

private:
  struct RecordHeader {
    bool deleted;
    int64_t length;
    int64_t capacity;
  };
  short fail(short error, short result = 0)
  {
    m_error = error;
    return result;
  }
  // Reads and checks the header of the record at `recNo`: inside the file, magic,
  // 0 <= length <= capacity, and the record's end not beyond the end of the file.
  bool readRecordHeader(int64_t recNo, RecordHeader& h);
  bool writeRecordHeader(int64_t recNo, const RecordHeader& h);

  TxnFile m_file;
  bool m_open;
  short m_indexCount;
  IndexDesc m_desc[MAX_INDEX];
  int64_t m_keyArea;
  short m_error;
};
