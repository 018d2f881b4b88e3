#pragma once
// The memory store of certificates, shared by the connections of one in-memory
// database name. Every operation holds the store's recursive mutex for its whole run.
// Each connection browses through a DbCrtMemConnection, which holds its own
// cursor; the store's own cursor serves those who use the store directly.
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
  void listCerts(std::list<CrtItem>& out) override;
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

  // A browsing position: the identifier of the certificate it stands on. It
  // holds no iterator, so that another connection's deletion cannot leave it
  // dangling: the next step goes on from the identifier.
  struct Cursor {
    bool valid = false;
    int32_t id = 0;
  };
  bool top(Cursor& cursor);
  bool next(Cursor& cursor);
  bool prev(Cursor& cursor);
  int32_t getCrtId(const Cursor& cursor);
  void setCrtId(Cursor& cursor, int32_t id);
  void get(const Cursor& cursor, std::vector<char>& certificate);
  // Deletes the certificate at the cursor; the cursor moves to the following one.
  void deleteCert(Cursor& cursor);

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
  Cursor m_cursor;
};

// One connection's view of a shared memory store: the store's searches and
// changes, and a browsing cursor of the connection's own, so that connections
// browsing the same in-memory database at once do not move each other's place.
class DbCrtMemConnection : public DbCrtBase {
public:
  explicit DbCrtMemConnection(DbCrtMem& store) : m_store(store) {}

  void findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash) override
  {
    m_store.findCertsBySerNumHash(out, hash);
  }
  void findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash) override
  {
    m_store.findCertsBySbjDnHash(out, hash);
  }
  void findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value) override
  {
    m_store.findCertsBySbjDnFld(out, type, value);
  }
  void findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId) override
  {
    m_store.findCertsByKeyIdHash(out, keyId);
  }
  void findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash) override
  {
    m_store.findCertsByCrtHash(out, hash);
  }
  void findCaCerts(std::list<CrtItem>& out) override { m_store.findCaCerts(out); }
  void listCerts(std::list<CrtItem>& out) override { m_store.listCerts(out); }
  void insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                  const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string& email,
                  const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa) override
  {
    m_store.insertCert(serNumHash, sbjDnHash, crtHash, keyId, email, certificate, fields, isCa);
  }
  bool top() override { return m_store.top(m_cursor); }
  bool next() override { return m_store.next(m_cursor); }
  bool prev() override { return m_store.prev(m_cursor); }
  int32_t getCrtId() override { return m_store.getCrtId(m_cursor); }
  void setCrtId(int32_t id) override { m_store.setCrtId(m_cursor, id); }
  void get(std::vector<char>& certificate) override { m_store.get(m_cursor, certificate); }
  void deleteCert() override { m_store.deleteCert(m_cursor); }
  void setNetCertTime(const char* name) override { m_store.setNetCertTime(name); }
  int64_t getNetCertTime(const char* name) override { return m_store.getNetCertTime(name); }

  // The shared store behind this connection.
  DbCrtMem& store() const { return m_store; }

private:
  DbCrtMem& m_store;
  DbCrtMem::Cursor m_cursor;
};
