#pragma once
// The file store of certificates: five tables of the table engine in the database
// directory, changed only under the database lock held exclusively, each change one
// atomic step over all tables (a rollback journal, "crt_journal", in the directory).
#include <cstdint>
#include <string>
#include <vector>

#include "FileSemaphore.h"
#include "database.h"
#include "db_crt_base.h"
#include "dbjournal.h"

// Digest text of a hash: two characters per byte, high half first, each half h as the
// character 0x30 + h. Hashes longer than 20 bytes do not fit the key and throw.
std::string codeDigest(const std::vector<char>& hash);
// Record numbers as keys: "%.8lX", read back with "%lx".
std::string recNoEncode(int64_t recNo);
int64_t recNoDecode(const char* text);

// The keys of one row as a table read returns them (released with free()).
class MrvDbKeys {
public:
  explicit MrvDbKeys(int count) : m_keys(static_cast<size_t>(count), nullptr) {}
  ~MrvDbKeys();
  MrvDbKeys(const MrvDbKeys&) = delete;
  MrvDbKeys& operator=(const MrvDbKeys&) = delete;
  char** array() { return m_keys.data(); }
  const char* operator[](int index) const;

private:
  std::vector<char*> m_keys;
};

// The data block of one row as a table read returns it (released with free()).
class MrvDbData {
public:
  MrvDbData() = default;
  ~MrvDbData();
  MrvDbData(const MrvDbData&) = delete;
  MrvDbData& operator=(const MrvDbData&) = delete;
  char** ptr() { return &m_data; }
  int64_t* length() { return &m_length; }
  const char* data() const { return m_data; }
  int64_t size() const { return m_length; }

private:
  char* m_data = nullptr;
  int64_t m_length = 0;
};

// Engine results: 1 true; -1, 2 and 3 false; 0 throws "Blad bazy danych".
bool returnCode(short result);

class DbCrtMrv : public DbCrtBase {
public:
  enum CrtTbIdx { CRT_SER_NUM_HASH = 0, CRT_EMAIL = 1, CRT_SBJ_DN_HASH = 2 };

  // `directory` ends in "/"; `sem` guards it (not owned; null: no locking).
  DbCrtMrv(const char* directory, FileSemaphore* sem);
  ~DbCrtMrv() override;
  DbCrtMrv(const DbCrtMrv&) = delete;
  DbCrtMrv& operator=(const DbCrtMrv&) = delete;

  // Creates the four main tables.
  void create();

  void findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value) override;
  void findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId) override;
  void findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCaCerts(std::list<CrtItem>& out) override;
  void listCerts(std::list<CrtItem>& out) override;
  void insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                  const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string& email,
                  const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa) override;
  bool top() override;
  bool next() override;
  bool prev() override;
  int32_t getCrtId() override { return m_recNo; }
  void setCrtId(int32_t id) override { m_recNo = id; }
  void get(std::vector<char>& certificate) override;
  void deleteCert() override;
  void setNetCertTime(const char* name) override;
  int64_t getNetCertTime(const char* name) override;

private:
  class Session;
  friend class Session;

  // Takes the lock, rolls back a journal left by a cut-short change, opens the tables.
  void connect(int exclusive);
  void disconnect();
  // Writes the changes of the operation as one step.
  void commit();
  void recover(int exclusive);
  void findCertsByDigest(std::list<CrtItem>& out, const std::vector<char>& hash, short index);
  void joinSeek(std::list<CrtItem>& out, DataBase& table, int keyCount, short recNoIndex, short searchIndex,
                const char* key);
  void deleteForeignKeys(DataBase& table, int keyCount, const std::string& recNoText);
  void deleteCurrent();
  bool step(long direction);
  std::string table(const char* name) const { return m_dir + name; }

  std::string m_dir;
  FileSemaphore* m_sem;
  int32_t m_recNo;
  bool m_netOpen = false;
  DbJournal m_journal;  // before the tables: they leave it when destroyed
  DataBase m_crtTb;
  DataBase m_dnTb;
  DataBase m_caTb;
  DataBase m_addIdxTb;
  DataBase m_netTb;
};
