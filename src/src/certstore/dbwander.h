// Cursors over the certificates of a context's database: `DbWander` walks the
// whole certificate store in record order, `SearchWander` walks the record
// identifiers a search found. Both reach the store only through a certificate
// database front bound to the context, and both can delete the certificate they
// stand on. Every operation answers 1 for success and 0 for failure; a null
// certificate with answer 1 means there is none. The certificate handed out is
// the cursor's own: valid until the next load, freed with the cursor.
#ifndef SRC_DBWANDER_H
#define SRC_DBWANDER_H

#include <list>

#include "src/src/certstore/crtdb.h"
#include "signcert.h"

struct MRVctx;

class Wander {
public:
  virtual ~Wander() = default;
  virtual int getFirst(SignedCertificate** out) = 0;
  virtual int getNext(SignedCertificate** out) = 0;
  virtual int getPrev(SignedCertificate** out) = 0;
  // Deletes the current certificate from the database and moves to a neighbour.
  virtual int usun(SignedCertificate** out) = 0;
  virtual int checkNeighbourhood(bool* atFirst, bool* atLast, long* position, long* count) = 0;
  virtual bool isSearch() = 0;
  virtual int isEmpty(bool& empty) = 0;
};

// Walks every stored certificate. A move past either end is a caller's error
// (ask checkNeighbourhood first) and throws ZirizException.
class DbWander : public Wander {
public:
  DbWander();
  ~DbWander() override;
  DbWander(const DbWander&) = delete;
  DbWander& operator=(const DbWander&) = delete;

  int getFirst(SignedCertificate** out) override;
  int getNext(SignedCertificate** out) override;
  int getPrev(SignedCertificate** out) override;
  int usun(SignedCertificate** out) override;
  // count is -1: the store gives no total.
  int checkNeighbourhood(bool* atFirst, bool* atLast, long* position, long* count) override;
  bool isSearch() override { return false; }
  int isEmpty(bool& empty) override;

  // Context whose certificate database is walked (not owned); set before the
  // first call.
  MRVctx* context = nullptr;

private:
  CrtDb& db();
  // Decodes the store's current record into the certificate and reads its id.
  int loadCurrent();

  SignedCertificate* m_cert;
  long m_position = -1;
  int m_recordId = -1;
  CrtDb m_db;
  MRVctx* m_boundTo = nullptr;
};

// Walks the hits of a search; the search sets `context` and appends to `ids`.
// Moves past either end answer 0 and leave the cursor where it was.
class SearchWander : public Wander {
public:
  SearchWander();
  ~SearchWander() override;
  SearchWander(const SearchWander&) = delete;
  SearchWander& operator=(const SearchWander&) = delete;

  int getFirst(SignedCertificate** out) override;
  int getNext(SignedCertificate** out) override;
  int getPrev(SignedCertificate** out) override;
  int usun(SignedCertificate** out) override;
  int checkNeighbourhood(bool* atFirst, bool* atLast, long* position, long* count) override;
  bool isSearch() override { return true; }
  int isEmpty(bool& empty) override;
  virtual long getCount();
  // Moves to the n-th hit (from 0); n outside the hits answers 0 and changes
  // nothing.
  virtual int skipTo(int n, SignedCertificate** out);

  // Loads the certificate with that record identifier without moving.
  int setCrt(int id, SignedCertificate** out);

  MRVctx* context = nullptr;
  // Record identifiers of the hits, in the search's order.
  std::list<long> ids;

private:
  CrtDb& db();
  int loadEntry(SignedCertificate** out);

  SignedCertificate* m_cert;
  long m_index = 0;
  std::list<long>::iterator m_current;
  bool m_hasCurrent = false;
  CrtDb m_db;
  MRVctx* m_boundTo = nullptr;
};

#endif
