#pragma once
// The server front of a context: walks, finds, reorders and deletes the servers of
// the context's signing profile, saving the profile after each change, and keeps
// the import numbers of certificate servers in the context's database. Results
// are CommonError codes: 0 success, 2 database error, 30 server exists, 31 server
// not found.
#include <map>

#include "src/db/ServerUsage.h"
#include "src/src/net/srvdsc.h"
#include "src/src/profiles/srvparams.h"

struct MRVctx;
class MrvProfile;
class DistinguishedName;

// A result of the database manager: 1 done, 0 failure (and the wider codes the
// mapping knows).
typedef int DB_RET;

// The cursor of one walk over the servers of one usage, in the profile's order.
// The network layer derives its own cursor from it.
class SrvSeekCtx {
public:
  SrvSeekCtx() = default;
  virtual ~SrvSeekCtx();
  SrvSeekCtx(const SrvSeekCtx&) = delete;
  SrvSeekCtx& operator=(const SrvSeekCtx&) = delete;

private:
  friend class SrvDb;

  // The servers the walk found, by their number in the profile.
  std::map<int, SrvParams> m_table;
  std::map<int, SrvParams>::const_iterator m_pos;
  bool m_hasPos = false;
};

class SrvDb {
public:
  // Binds the front to a context (not owned); every operation below but the two
  // static ones needs it, and a context with a profile.
  void setup(MRVctx* ctx) { m_ctx = ctx; }

  // Starts a walk over the servers of `usage` (only those whose CA name is
  // `caName`'s text form when it is given): 0 and the first server, or 31 when
  // there is none. A cursor serves one walk.
  int getFirst(SrvSeekCtx* cursor, ServerUsage usage, const DistinguishedName* caName, SrvDsc& out);
  // The next server of the walk: 0, or 31 at the end (and after it).
  int getNext(SrvSeekCtx* cursor, SrvDsc& out);
  // The server of that name: 0, or 31 when the profile has none.
  int find(const char* name, SrvDsc& out);

  // These change the profile and save it to its medium; the profile's exception
  // for an unknown name (and a failure to save) reaches the caller. delSrv also
  // forgets the server's import number; whether that succeeds is not looked at.
  int delSrv(ServerUsage usage, const char* name);
  int moveFirst(const char* name);
  int moveLast(const char* name);

  // The import number of a server in the database: 0, or 2 when the database
  // fails (an unknown server included). `number` is left as it was on failure.
  int getLastImportNr(ServerUsage usage, const char* name, int& number);
  int setLastImportNr(ServerUsage usage, const char* name, int number);

  // 1 → 0, 2 → 2, 3 → 31, 4 → 2, 5 → 30, anything else → 2.
  static int mapRetCodes(DB_RET ret);

  // Fills a descriptor from separate values. A null name or address or a type of
  // 0 is an internal assertion. The CA name (with its hash) is set when given;
  // null user, password and path keep the descriptor's values.
  static void createSrvDsc(SrvDsc& out, ServerUsage usage, DistinguishedName* caName, const char* name,
                           SrvTypes type, const char* address, int port, const char* user,
                           const char* password, const char* path, int last);

private:
  MrvProfile& profile() const;
  void saveProfile() const;

  MRVctx* m_ctx = nullptr;
};

// True when `name` is not empty and holds only ASCII letters, digits and '_'.
bool checkSrvName(const char* name);
