#pragma once
// Rollback journal that makes the changes of several table files one atomic step.
//
// Files tied to the journal (TxnFile::setJournal) keep their changes in memory as
// pages. commit() first writes the old bytes of every page about to be overwritten
// and the old length of every changed file to the journal file and flushes it; then
// it writes the pages in place, flushes the files and removes the journal, which is
// the moment the change becomes durable. A crash before that leaves the journal
// behind, and rollback() restores the files from it.
//
// The journal does no locking: its user holds the database lock exclusively while it
// commits or rolls back, and checks pending() when it takes the lock.
#include <cstdint>
#include <string>
#include <vector>

class TxnFile;

class DbJournal {
public:
  // `path`: the journal file, in the directory of the files it covers. `stepPrefix`
  // names the crash-hook steps ("<prefix>.journal", "<prefix>.inplace", "<prefix>.done").
  DbJournal(std::string path, std::string stepPrefix);
  ~DbJournal();
  DbJournal(const DbJournal&) = delete;
  DbJournal& operator=(const DbJournal&) = delete;

  const std::string& path() const { return m_path; }
  // True when a journal file is present: a commit was cut short.
  bool pending() const;
  // Restores the files from a complete journal and removes it; a journal that was not
  // completed (its files are untouched) is just removed. False when the files could not
  // be restored; the journal then stays for the next try.
  bool rollback();
  // Writes the changes of the tied files as one step; false when they could not be
  // written, in which case the files are as before and the changes are dropped.
  bool commit();
  // Drops the uncommitted changes of the tied files.
  void abandon();

  // Called by TxnFile: a tied file got its first change, or dropped its changes.
  void enlist(TxnFile* file);
  void delist(TxnFile* file);

private:
  bool writeJournal(const std::vector<TxnFile*>& files);
  void crashPoint(const char* step) const;

  std::string m_path;
  std::string m_dir;  // with a trailing "/"
  std::string m_prefix;
  std::vector<TxnFile*> m_files;
};
