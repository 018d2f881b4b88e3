// The certificate search: finds the stored certificates of a context that
// satisfy a search filter and leaves their record identifiers in a search
// cursor. The walk over the store is chosen by what the filter asks for: the
// serial-number, e-mail or name-field index when an exact value allows it, the
// whole store otherwise (always when a value is a wildcard pattern). Every
// candidate is tested against every criterion that is switched on, the
// revocation check last.
#ifndef SRC_CRTFIND_H
#define SRC_CRTFIND_H

#include <atomic>
#include <list>

#include "src/src/certstore/crtdb.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "signcert.h"

class SearchWander;
struct MRVctx;

// One running search over a context's certificate store.
class DbSearch {
public:
  // The index a search can start from.
  enum FindIdx { FIND_EMAIL = 0, FIND_SER_NUM = 1 };

  // The result list, the context and the filter are not owned; the filter may
  // be null (every certificate is accepted).
  DbSearch(std::list<long>* results, MRVctx* ctx, const DbSearchFilter* filter);

  // Empties the result list, runs the chosen walk and sets the stop flag: false
  // on a failure of the store or of a criterion's test. Identifiers found
  // before a failure stay in the list.
  bool filterSearch();

  // True when a switched-on e-mail or name criterion holds a well-formed
  // wildcard pattern.
  bool testWildcards() const;
  // True when the certificate satisfies every switched-on criterion; *error is
  // set when a criterion cannot be decided (an undecodable keyUsage, a failed
  // revocation check).
  bool isFitToFilter(SignedCertificate& cert, bool* error, bool wildcards);

  bool seekOverIndex(FindIdx idx);
  bool seekOverDn();
  bool simpleSeek();
  bool seekWithWildcards();

  // Set by the search when it has finished; set by a progress callback to ask
  // it to stop after the certificate it is testing.
  std::atomic<bool> stop{false};
  // Number of identifiers in the result list.
  std::atomic<int> found{0};

private:
  void add(long id);
  // Tests the certificates of a find's result, each with its identifier.
  bool testFound(ASNsequenceList<SignedCertificate>& certs, const std::list<int>& ids);

  MRVctx* m_ctx;
  std::list<long>* m_results;
  const DbSearchFilter* m_filter;
  CrtDb m_db;
};

// What the search thread receives and gives back.
struct SearchParams {
  DbSearch* search = nullptr;
  bool result = false;
};

// The body of the search thread: runs filterSearch and stores its result.
void searchThread(void* params);

// Progress callback of findCerts, run on the calling thread while the search
// runs: it may read the found count and set the stop flag; the search sets the
// flag itself when it has finished, and the callback should return then.
typedef void (*SearchProgress)(std::atomic<bool>* stop, std::atomic<int>* found);

// Searches on the calling thread, filling the cursor's identifier list; true
// when the search succeeded (also with nothing found).
bool findCertsInDb(MRVctx* ctx, SearchWander* cursor, const DbSearchFilter* filter);
// The same on a thread of its own while `progress` (may be null) runs here;
// false also when the thread cannot be started.
bool findCerts(MRVctx* ctx, SearchWander* cursor, DbSearchFilter* filter, SearchProgress progress);

#endif
