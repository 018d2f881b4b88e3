#pragma once
// The one door of the core to its certificate and CRL database. The manager makes
// its connection lazily through the configured factory, forwards every store
// operation to it and turns every exception into a result code: no exception of
// the database leaves it.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ServerUsage.h"
#include "db_crl_base.h"
#include "db_crt_base.h"

class DbBase;
class DbConfig;
struct MRVctx;

class DbManager {
public:
  DbManager() = default;
  virtual ~DbManager();
  DbManager(const DbManager&) = delete;
  DbManager& operator=(const DbManager&) = delete;

  // Finds the database configuration of a context's current profile (null when
  // it has none). The library that owns the context's configuration registers
  // it once; this library cannot see that configuration.
  using ContextConfigResolver = DbConfig* (*)(MRVctx*);
  static void setContextConfigResolver(ContextConfigResolver resolver);
  static ContextConfigResolver getContextConfigResolver();

  // Uses this configuration (not owned) for every later connection and forgets
  // the context; an existing connection is kept.
  void init(DbConfig* config);
  // Uses the configuration of the context's current profile (not owned), looked
  // up through the registered resolver at every operation, and forgets the
  // configuration. When the profile's database differs from the one the
  // connection was made for, the connection is replaced at the next operation.
  void init(MRVctx* ctx);
  // Binds the manager of a clone of the context that owns `source`, so that the
  // clone reaches the same databases: through the clone's context `ctx` (whose
  // profile is a copy of the source's) when `source` follows its context, else
  // through a copy, owned here, of the configuration `source` was given.
  void initForClone(const DbManager& source, MRVctx* ctx);
  // Deletes the connection and forgets the configuration and the context.
  void deinit();

  // 1 when a connection exists or can be made, else 0.
  int openIfNeeded();
  // State of the database: 0 complete, 2 incomplete, 46 other version, 47 none,
  // 49 no access; 2 also when no connection can be made or the check fails. The
  // connection is dropped afterwards, so the next operation connects anew.
  int isDbCreated();
  // 1 created, 0 failure.
  int createDb();
  // 1 copied, 3 the copy stopped at a file missing in the source, 0 failure.
  int copyDb(const char* sourceDir);

  // Certificate store: 1 done, 0 failure.
  int findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash);
  int findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId);
  int findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash);
  int findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash);
  int findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value);
  int findCaCerts(std::list<CrtItem>& out);
  int listCerts(std::list<CrtItem>& out);
  int insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                 const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string& email,
                 const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa);
  int deleteCert();
  int setCrtId(int32_t id);
  int get(std::vector<char>& certificate);
  // Cursor moves: 1 moved, -1 no such certificate, 0 failure.
  int top();
  int next();
  int prev();
  // 1 and the identifier of the current certificate, 0 failure.
  int getCrtId(int32_t& id);
  void setNetCertTime(const char* name);
  // The stored time in seconds since the epoch; 0 when none or on failure.
  int64_t getNetCertTime(const char* name);

  // CRL store: 1 done, 0 failure.
  int getAllCrls(std::list<std::vector<char>>& crls);
  int insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                int replacedFileNumber);
  int getCrlIndex(std::vector<char>& index, CrlDbLock& lock);
  int getCrlByFileNum(int fileNumber, std::vector<char>& crl);

  // Server store: 1 done, 0 failure.
  int delSrv(ServerUsage usage, const char* name);
  int getLastImportNr(ServerUsage usage, const char* name, int& number);
  int setLastImportNr(ServerUsage usage, const char* name, int number);

  // Receives the text of every exception the manager catches; it does nothing.
  virtual void outputDebugString(const char* text);

private:
  // Makes the connection when there is none; false when none can be made.
  bool connect();
  void dropConnection();
  // The configuration to connect with: the context's current one, or the one
  // given.
  DbConfig* currentConfig() const;
  // Runs `op` on the connection; an exception goes to outputDebugString and the
  // result is `failure`, the connection is kept.
  template <class Op>
  int forward(int failure, Op&& op);

  DbBase* m_conn = nullptr;
  DbConfig* m_config = nullptr;
  // The copy a clone's manager owns; m_config points to it then.
  std::unique_ptr<DbConfig> m_ownConfig;
  MRVctx* m_ctx = nullptr;
  // With a context: the type and attributes of the configuration the
  // connection was made with.
  std::string m_connKey;
};
