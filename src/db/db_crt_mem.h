#pragma once
// The memory store of certificates, shared by the connections of one in-memory
// database name. Every operation holds the store's recursive mutex for its whole run.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "db_crt_base.h"
#include "libut/zudavaruvo/Abs_Sync.h"

class DbCrtMem : public DbCrtBase {
public:
  DbCrtMem();
  DbCrtMem(DbCrtMem&& other);
  DbCrtMem(const DbCrtMem&) = delete;
  DbCrtMem& operator=(const DbCrtMem&) = delete;
  ~DbCrtMem() override = default;

  void findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value) override;
  void findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId) override;
  void findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash) override;
  void findCaCerts(std::list<CrtItem>& out) override;
  void insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                  const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string& email,
                  const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa) override;
  bool top() override;
  bool next() override;
  bool prev() override;
  int32_t getCrtId() override;
  void setCrtId(int32_t id) override;
  void get(std::vector<char>& certificate) override;
  void deleteCert() override;
  void setNetCertTime(const char*) override {}
  int64_t getNetCertTime(const char*) override { return 0; }

private:
  using KeyMap = std::multimap<std::vector<char>, int32_t>;
  class Lock;

  void findIn(const KeyMap& map, std::list<CrtItem>& out, const std::vector<char>& key);
  static void eraseId(KeyMap& map, int32_t id);

  ZUDAVARUVO::Abs_Mutex m_mutex;
  std::map<int32_t, std::vector<char>> m_certs;
  int32_t m_nextId = 0;
  KeyMap m_serNum;
  KeyMap m_sbjDn;
  KeyMap m_keyId;
  KeyMap m_crtHash;
  std::multimap<std::string, int32_t> m_fields;  // type character followed by value
  std::list<int32_t> m_ca;                        // in insertion order
  std::map<int32_t, std::vector<char>>::iterator m_cursor;
};
