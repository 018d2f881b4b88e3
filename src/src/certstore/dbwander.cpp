// Cursors over the certificate store of a context.
#include "src/src/certstore/dbwander.h"

#include <exception>
#include <iterator>

#include "ZirizException.h"

namespace {

// Decodes the store's current record into a fresh certificate object, so that no
// part of the previous certificate survives a failed or partial decode.
int decodeCurrent(CrtDb& db, SignedCertificate*& cert)
{
  // The old object goes before the decode starts, so any pointer handed out earlier is dead from
  // here on, even when this call ends in 0 or throws.
  delete cert;
  cert = new SignedCertificate;
  try {
    return db.get(*cert) == 1 ? 1 : 0;
  } catch (const ZirizException&) {
    // Caught ahead of the general handler so that a failed internal assertion reaches the caller
    // instead of being reported as an unreadable record.
    throw;
  } catch (const std::exception&) {
    return 0;  // a stored record that does not decode
  }
}

}  // namespace

// ---- DbWander ----

DbWander::DbWander() : m_cert(new SignedCertificate) {}

DbWander::~DbWander() { delete m_cert; }

CrtDb& DbWander::db()
{
  // Binds the store front on first use and again whenever `context` has been changed. Callers test
  // `context` for null first: null equals the initial m_boundTo, so it would return a front that
  // init never saw.
  if (m_boundTo != context) {
    m_db.init(context);
    m_boundTo = context;
  }
  return m_db;
}

int DbWander::loadCurrent()
{
  if (decodeCurrent(db(), m_cert) != 1)
    return 0;
  // The identifier goes through a local, so m_recordId changes only when both steps succeed; after
  // a failure the cursor still names its former record although m_cert has already been replaced.
  int id = -1;
  if (db().getCrtId(id) != 1)
    return 0;
  m_recordId = id;
  return 1;
}

int DbWander::getFirst(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (context == nullptr)
    return 0;
  const int r = db().top();
  if (r == -1)
    return 1;
  if (r != 1 || loadCurrent() != 1)
    return 0;
  m_position = 1;
  if (out)
    *out = m_cert;
  return 1;
}

int DbWander::getNext(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  // The front has one current record, and isEmpty() leaves it on the first one, so the walk goes
  // back to its own record before it steps.
  if (context == nullptr || db().setCrtId(m_recordId) != 1)
    return 0;
  const int r = db().next();
  ZIRIZ_ASSERT(r != -1);
  if (r != 1 || loadCurrent() != 1)
    return 0;
  ++m_position;
  if (out)
    *out = m_cert;
  return 1;
}

int DbWander::getPrev(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (context == nullptr || db().setCrtId(m_recordId) != 1)
    return 0;
  const int r = db().prev();
  ZIRIZ_ASSERT(r != -1);
  if (r != 1 || loadCurrent() != 1)
    return 0;
  --m_position;
  if (out)
    *out = m_cert;
  return 1;
}

int DbWander::usun(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (context == nullptr)
    return 0;
  CrtDb& d = db();

  // Find the neighbour first: the following certificate, else the one before.
  bool hasNeighbour = false;
  int neighbour = -1;
  // Position the cursor will have afterwards. When record 3 of 5 goes, the following one moves up
  // and becomes number 3; when record 5 goes, the cursor falls back to number 4.
  long position = m_position;
  if (d.setCrtId(m_recordId) != 1)
    return 0;
  int r = d.next();
  if (r == 1) {
    hasNeighbour = true;
  } else if (r == -1) {
    if (d.setCrtId(m_recordId) != 1)
      return 0;
    r = d.prev();
    if (r == 1) {
      hasNeighbour = true;
      --position;
    } else if (r != -1) {
      return 0;
    }
  } else {
    return 0;
  }
  if (hasNeighbour && d.getCrtId(neighbour) != 1)
    return 0;

  // The search for a neighbour left the front on another record; without this seek deleteCert()
  // would remove the neighbour.
  if (d.setCrtId(m_recordId) != 1 || d.deleteCert() != 1)
    return 0;

  if (!hasNeighbour) {
    m_position = -1;
    m_recordId = -1;
    return 1;  // the database is empty now
  }
  m_position = position;
  if (d.setCrtId(neighbour) != 1 || loadCurrent() != 1)
    return 0;
  if (out)
    *out = m_cert;
  return 1;
}

int DbWander::checkNeighbourhood(bool* atFirst, bool* atLast, long* position, long* count)
{
  if (context == nullptr)
    return 0;
  CrtDb& d = db();
  int r = d.top();
  if (r == -1) {
    if (atFirst)
      *atFirst = true;
    if (atLast)
      *atLast = true;
    if (position)
      *position = 0;
    if (count)
      *count = 0;
    return 1;
  }
  // top() has only answered whether the store is empty; both probes start from the cursor's own
  // record, hence the seek before each.
  if (r != 1 || d.setCrtId(m_recordId) != 1)
    return 0;
  r = d.prev();
  if (r != 1 && r != -1)
    return 0;
  const bool first = r == -1;
  if (d.setCrtId(m_recordId) != 1)
    return 0;
  r = d.next();
  if (r != 1 && r != -1)
    return 0;
  const bool last = r == -1;
  // Leave the database on the cursor's certificate again.
  if (d.setCrtId(m_recordId) != 1)
    return 0;
  // Results are written only after every seek has worked, so a 0 leaves all four outputs
  // untouched.
  if (atFirst)
    *atFirst = first;
  if (atLast)
    *atLast = last;
  if (position)
    *position = m_position;
  if (count)
    *count = -1;
  return 1;
}

int DbWander::isEmpty(bool& empty)
{
  empty = true;
  if (context == nullptr)
    return 0;
  const int r = db().top();
  if (r == -1)
    return 1;
  if (r != 1)
    return 0;
  empty = false;
  return 1;
}

// ---- SearchWander ----

SearchWander::SearchWander() : m_cert(new SignedCertificate) {}

SearchWander::~SearchWander() { delete m_cert; }

CrtDb& SearchWander::db()
{
  if (m_boundTo != context) {
    m_db.init(context);
    m_boundTo = context;
  }
  return m_db;
}

int SearchWander::loadEntry(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (!m_hasCurrent)
    return 0;
  if (setCrt(static_cast<int>(*m_current), out) != 1)
    return 0;
  return 1;
}

int SearchWander::setCrt(int id, SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  // Replaces m_cert, so the certificate of the current hit handed out before is gone, though
  // m_current and m_index stay.
  if (context == nullptr || db().setCrtId(id) != 1 || decodeCurrent(db(), m_cert) != 1)
    return 0;
  if (out)
    *out = m_cert;
  return 1;
}

int SearchWander::getFirst(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  m_index = 0;
  if (ids.empty()) {
    m_hasCurrent = false;
    return 1;
  }
  m_current = ids.begin();
  m_hasCurrent = true;
  return loadEntry(out);
}

int SearchWander::getNext(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (!m_hasCurrent || std::next(m_current) == ids.end())
    return 0;
  ++m_current;
  ++m_index;
  return loadEntry(out);
}

int SearchWander::getPrev(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (!m_hasCurrent || m_current == ids.begin())
    return 0;
  --m_current;
  --m_index;
  return loadEntry(out);
}

int SearchWander::skipTo(int n, SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (n < 0 || static_cast<long>(n) >= getCount())
    return 0;
  m_index = n;
  m_current = std::next(ids.begin(), n);
  m_hasCurrent = true;
  return loadEntry(out);
}

int SearchWander::usun(SignedCertificate** out)
{
  if (out)
    *out = nullptr;
  if (ids.empty() || !m_hasCurrent || context == nullptr)
    return 0;
  if (db().setCrtId(static_cast<int>(*m_current)) != 1 || db().deleteCert() != 1)
    return 0;

  // The neighbour is chosen while the deleted node is still linked, since erase() invalidates the
  // iterator to that node and no other. With 3 hits, deleting index 2 moves back to index 1;
  // deleting index 0 moves on, and the following hit takes over index 0.
  const long before = getCount();
  const auto deleted = m_current;
  if (before > 1) {
    if (m_index == before - 1) {
      --m_current;
      m_index = before - 2;
    } else {
      ++m_current;
    }
  }
  ids.erase(deleted);
  if (ids.empty()) {
    m_hasCurrent = false;
    m_index = 0;
    return 1;
  }
  return loadEntry(out);
}

int SearchWander::checkNeighbourhood(bool* atFirst, bool* atLast, long* position, long* count)
{
  const long c = getCount();
  if (atFirst)
    *atFirst = m_index <= 0;
  if (atLast)
    *atLast = m_index >= c - 1;
  // m_index counts from 0 and the reported position from 1; an empty list gives position 0, with
  // atFirst and atLast both true.
  if (position)
    *position = c == 0 ? 0 : m_index + 1;
  if (count)
    *count = c;
  return 1;
}

int SearchWander::isEmpty(bool& empty)
{
  empty = ids.empty();
  return 1;
}

long SearchWander::getCount() { return static_cast<long>(ids.size()); }
