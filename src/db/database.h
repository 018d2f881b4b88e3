#pragma once
// One table: a data file and an index file with one base name, used together as a
// cursor over the live records in the order of a selected index.
#include <cstdint>
#include <string>

#include "datafile.h"
#include "indexfile.h"

class DataBase {
public:
  DataBase();
  ~DataBase();
  DataBase(const DataBase&) = delete;
  DataBase& operator=(const DataBase&) = delete;

  short create(const char* name, short indexCount, const IndexDesc* descriptors);
  // Ties both files to a journal from the next open on: their changes are then written
  // only by the journal's commit, and close() drops changes not committed. Null returns
  // to the table's own copy-on-write commit at close().
  void setJournal(DbJournal* journal)
  {
    m_data.setJournal(journal);
    m_index.setJournal(journal);
  }
  short open(const char* name);
  // Commits both files (the data file first) and closes them.
  short close();
  void selectIndex(short idx);
  short insert(const char* const* keys, const void* data, int64_t length, int64_t* recNo);
  short top();
  short bottom();
  short skip(long n);
  short seek(const char* key);
  short data(char** keys, char** data, int64_t* length);
  int64_t recNo();
  short setRec(int64_t recNo);
  short update(const void* data, int64_t length);
  short remove();
  bool isOutOfMemory() const;
  bool rebuild(const char* name);

  // 0 none, 1 index file, 2 data file.
  short getErrorSide() const { return m_side; }
  short getDataError() const { return m_data.getLastError(); }
  short getIndexError() const { return m_index.getLastError(); }

private:
  void clearErrors();
  short failIdx() { m_side = 1; return 0; }
  short failDat() { m_side = 2; return 0; }
  bool buildPaths(const char* name);
  // State of the record under the index cursor: 1 live, 2 deleted, -1 no entry, 0 failure.
  short currentState(int64_t* recNo);
  short firstLive(bool forward);

  short m_side;
  std::string m_idxPath;
  std::string m_dtaPath;
  DataFile m_data;
  IndexFile m_index;
};
