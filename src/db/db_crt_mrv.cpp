/*
 * Stores certificates in tables on disk. One table holds the certificate bytes under hash and
 * e-mail keys; side tables for name fields, CA marks and further keys refer to it by record
 * number, written as hex text. Searches, browsing and changes each run inside a Session, which
 * takes the file lock, rolls back a change that was cut short, opens the tables and closes them at
 * the end. The tables share one journal, and a change lasts only if commit() is reached before the
 * Session ends. Between Sessions, m_recNo keeps the browsing place.
 */
#include "db_crt_mrv.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "ZirizException.h"
#include "dbbytes.h"

namespace {

// The key sizes below include the terminating zero: a digest of 20 bytes becomes 40 characters and
// needs 41 bytes.
constexpr int16_t kPage = 4096;
constexpr size_t kMaxDigestBytes = 20;   // digest text of 41 bytes
constexpr size_t kMaxRawKey = 40;        // raw keys of 41 bytes
constexpr size_t kMaxEmail = 128;        // e-mail key of 129 bytes
constexpr size_t kMaxFieldValue = 128;   // type + value in a key of 130 bytes
constexpr size_t kMaxNetName = 128;      // name key of 129 bytes

// A key's position in these arrays is its index number and also its place in the array passed to
// insert(), so the order here, in insertCert and in the search calls must agree.
const IndexDesc kCrtDesc[] = {{41, kPage}, {129, kPage}, {41, kPage}};
const IndexDesc kDnDesc[] = {{17, kPage}, {130, kPage}};
const IndexDesc kCaDesc[] = {{17, kPage}};
const IndexDesc kAddIdxDesc[] = {{17, kPage}, {41, kPage}, {41, kPage}};
const IndexDesc kNetDesc[] = {{129, kPage}};

[[noreturn]] void dbError() { throw std::runtime_error("Blad bazy danych"); }

// Raw bytes as a C string key: up to the first zero byte.
std::string rawKey(const std::vector<char>& bytes, const char* what)
{
  if (bytes.empty())
    return std::string();
  // The searches compare keys with strcmp, so nothing after a zero byte could take part. The
  // length limit applies to what is left after this cut.
  const std::string key(bytes.data(), ::strnlen(bytes.data(), bytes.size()));
  if (key.size() > kMaxRawKey)
    throw std::runtime_error(std::string("DbCrtMrv: za dlugi klucz ") + what + " (ponad 40 bajtow)");
  return key;
}

// Type character and value of a name field as its key. A value longer than the key
// holds is cut on a UTF-8 character boundary, alike when stored and when sought.
std::string fieldKey(char type, const std::string& value)
{
  size_t n = ::strnlen(value.c_str(), value.size());
  if (n > kMaxFieldValue) {
    n = kMaxFieldValue;
    // value[n] is the first byte to be cut off. If a two-byte character lies at 127 and 128,
    // value[128] is a continuation byte, so n drops to 127 and the whole character goes.
    while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80)
      --n;
  }
  std::string key(1, type);
  key.append(value, 0, n);
  return key;
}

std::string netName(const char* name)
{
  const std::string n = name ? name : "";
  if (n.size() > kMaxNetName)
    throw std::runtime_error("DbCrtMrv: za dluga nazwa netCertTime (ponad 128 znakow)");
  return n;
}

}  // namespace

// Each half byte becomes 0x30 plus its value, so 10 to 15 give ':' to '?' and not letters: 0x1F
// becomes "1?". Stored keys have this form, and ordinary hex text would not match them.
std::string codeDigest(const std::vector<char>& hash)
{
  if (hash.size() > kMaxDigestBytes)
    throw std::runtime_error("DbCrtMrv: za dlugi skrot (ponad 20 bajtow)");
  std::string text;
  text.reserve(hash.size() * 2);
  for (char c : hash) {
    const unsigned char b = static_cast<unsigned char>(c);
    text.push_back(static_cast<char>(0x30 + (b >> 4)));
    text.push_back(static_cast<char>(0x30 + (b & 0x0F)));
  }
  return text;
}

// Pads to at least eight upper-case digits: 4096 gives "00001000". Side table rows are sought by
// this exact text, so a change of width or case would lose the stored rows.
std::string recNoEncode(int64_t recNo)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8lX", static_cast<unsigned long>(recNo));
  return buf;
}

// Null or unreadable text gives 0, which cannot be mistaken for a certificate, since insertCert
// accepts only record numbers above 0.
int64_t recNoDecode(const char* text)
{
  unsigned long v = 0;
  if (!text || std::sscanf(text, "%lx", &v) != 1)
    return 0;
  return static_cast<int64_t>(v);
}

// The key strings belong to this object and are released with free(), so the loops below use a new
// object for each row.
MrvDbKeys::~MrvDbKeys()
{
  for (char* k : m_keys)
    std::free(k);
}

// A key left null reads as an empty string, so callers can hand the result straight to strcmp.
const char* MrvDbKeys::operator[](int index) const
{
  const int count = static_cast<int>(m_keys.size());
  ZIRIZ_ASSERT(index >= 0 && index < count);
  return m_keys[static_cast<size_t>(index)] ? m_keys[static_cast<size_t>(index)] : "";
}

MrvDbData::~MrvDbData() { std::free(m_data); }

// Result 1 gives true; -1, 2 and 3 give false, which the search loops take as no match or no more
// rows; 0 throws. Callers for whom false is a failure must throw themselves.
bool returnCode(short result)
{
  switch (result) {
  case 1:
    return true;
  case -1:
  case 2:
  case 3:
    return false;
  case 0:
    dbError();
  default:
    ZIRIZ_ASSERT(result == 1);
    return false;
  }
}

// One operation's hold on the store: lock, tables open; on leaving, uncommitted
// changes are dropped, the tables closed and the lock released.
class DbCrtMrv::Session {
public:
  // If connect throws, the destructor does not run, so connect has to undo its own work.
  Session(DbCrtMrv& store, int exclusive) : m_store(store) { m_store.connect(exclusive); }
  ~Session() { m_store.disconnect(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

private:
  DbCrtMrv& m_store;
};

// m_journal is built from m_dir, so m_dir must be declared before it in the class. Sharing one
// journal lets a single commit cover a change that spans several tables.
DbCrtMrv::DbCrtMrv(const char* directory, FileSemaphore* sem)
    : m_dir(directory ? directory : ""), m_sem(sem), m_recNo(0), m_journal(m_dir + "crt_journal", "crt")
{
  for (DataBase* t : {&m_crtTb, &m_dnTb, &m_caTb, &m_addIdxTb, &m_netTb})
    t->setJournal(&m_journal);
}

DbCrtMrv::~DbCrtMrv()
{
  m_journal.abandon();
  for (DataBase* t : {&m_crtTb, &m_dnTb, &m_caTb, &m_addIdxTb, &m_netTb})
    t->close();
}

// Creates four of the five tables; connect adds the netCertTime table when it cannot open it.
void DbCrtMrv::create()
{
  if (!m_crtTb.create(table("certific").c_str(), 3, kCrtDesc))
    throw std::runtime_error("DbCrtMrv::create. Blad tworzenia tabeli crtTb");
  if (!m_dnTb.create(table("dnfld").c_str(), 2, kDnDesc))
    throw std::runtime_error("DbCrtMrv::create. Blad tworzenia tabeli dnTb");
  if (!m_caTb.create(table("ca").c_str(), 1, kCaDesc))
    throw std::runtime_error("DbCrtMrv::create. Blad tworzenia tabeli caTb");
  if (!m_addIdxTb.create(table("addidx").c_str(), 3, kAddIdxDesc))
    throw std::runtime_error("DbCrtMrv::create. Blad tworzenia tabeli addIdxTb");
}

void DbCrtMrv::recover(int exclusive)
{
  if (!m_journal.pending())
    return;
  // A change was cut short: roll it back under the exclusive lock. A reader gives up
  // its shared hold first, so that two readers never wait for each other's upgrade.
  if (!exclusive && m_sem) {
    m_sem->v();
    if (m_sem->p(1) == 0)
      throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  }
  // Another process may have rolled the change back while this one was waiting for the exclusive
  // lock, so pending() is asked again.
  const bool ok = !m_journal.pending() || m_journal.rollback();
  if (!exclusive && m_sem && m_sem->p(0) == 0)
    throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  if (!ok)
    dbError();
}

void DbCrtMrv::connect(int exclusive)
{
  // Stands outside the try block: if the lock is not obtained, no table is open yet and there is
  // nothing to undo.
  if (m_sem && m_sem->p(exclusive) == 0)
    throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  try {
    // Has to come before the tables are opened, so that they are read in their restored state.
    recover(exclusive);
    if (!m_crtTb.open(table("certific").c_str()))
      throw std::runtime_error("DbCrtMrv::connect. Blad otwrcia tabeli crtTb");
    if (!m_dnTb.open(table("dnfld").c_str()))
      throw std::runtime_error("DbCrtMrv::connect. Blad otwrcia tabeli dnTb");
    if (!m_caTb.open(table("ca").c_str()))
      throw std::runtime_error("DbCrtMrv::connect. Blad otwrcia tabeli caTb");
    if (!m_addIdxTb.open(table("addidx").c_str()))
      throw std::runtime_error("DbCrtMrv::connect. Blad otwrcia tabeli addIdxTb");
    // A missing netCertTime table does not stop the connection. If it cannot be created either,
    // m_netOpen stays false: getNetCertTime then returns 0 and setNetCertTime throws, while
    // certificate operations work as usual.
    m_netOpen = m_netTb.open(table("netCertTime").c_str()) == 1;
    if (!m_netOpen) {
      m_netTb.create(table("netCertTime").c_str(), 1, kNetDesc);
      m_netOpen = m_netTb.open(table("netCertTime").c_str()) == 1;
    }
  } catch (...) {
    disconnect();
    throw;
  }
}

// Drops uncommitted changes first, then closes the tables and gives up the lock last, so that no
// other process gets in while the tables are still being put back. It also runs after a connect
// that got only part of the way.
void DbCrtMrv::disconnect()
{
  m_journal.abandon();
  for (DataBase* t : {&m_crtTb, &m_dnTb, &m_caTb, &m_addIdxTb, &m_netTb})
    t->close();
  m_netOpen = false;
  // The lock may be gone already, when recover released it and failed to take it again.
  if (m_sem && m_sem->isHeld())
    m_sem->v();
}

void DbCrtMrv::commit()
{
  if (!m_journal.commit())
    dbError();
}

// Needs an open Session. Equal keys stand together in the index, so the walk starts at the first
// match and ends at the first row with another key. `index` selects the index and is also the
// position of that key in the row.
void DbCrtMrv::findCertsByDigest(std::list<CrtItem>& out, const std::vector<char>& hash, short index)
{
  const std::string text = codeDigest(hash);
  m_crtTb.selectIndex(index);
  if (!returnCode(m_crtTb.seek(text.c_str())))
    return;
  for (;;) {
    MrvDbKeys keys(3);
    MrvDbData data;
    if (!returnCode(m_crtTb.data(keys.array(), data.ptr(), data.length())))
      break;
    if (std::strcmp(keys[index], text.c_str()) != 0)
      break;
    const int64_t rec = m_crtTb.recNo();
    if (rec == 0)
      dbError();
    insertCrtItem(out, static_cast<int32_t>(rec), std::vector<char>(data.data(), data.data() + data.size()));
    if (!returnCode(m_crtTb.skip(1)))
      break;
  }
}

// Walks a side table and fetches the certificate each row refers to. With a key it covers the rows
// that hold that key under searchIndex; with null it covers the whole table. Needs an open
// Session.
void DbCrtMrv::joinSeek(std::list<CrtItem>& out, DataBase& tb, int keyCount, short recNoIndex, short searchIndex,
                        const char* key)
{
  tb.selectIndex(searchIndex);
  bool more = key ? returnCode(tb.seek(key)) : returnCode(tb.top());
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  while (more) {
    MrvDbKeys keys(keyCount);
    if (!returnCode(tb.data(keys.array(), nullptr, nullptr)))
      break;
    if (key && std::strcmp(keys[searchIndex], key) != 0)
      break;
    const int64_t rec = recNoDecode(keys[recNoIndex]);
    // setRec can fail for two reasons: the record is gone, or the table could not be read. The
    // error codes below tell them apart, so a read error is not passed over as a deleted
    // certificate.
    if (m_crtTb.setRec(rec) == 1) {
      MrvDbData data;
      if (m_crtTb.data(nullptr, data.ptr(), data.length()) != 1)
        dbError();
      insertCrtItem(out, static_cast<int32_t>(rec), std::vector<char>(data.data(), data.data() + data.size()));
    } else if (m_crtTb.getDataError() != DBF_OK || m_crtTb.getIndexError() != DBF_OK) {
      dbError();
    }
    // Otherwise the row belongs to a deleted certificate: skip it.
    more = returnCode(tb.skip(1));
  }
}

void DbCrtMrv::findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  codeDigest(hash);  // refuse an oversized hash before taking the lock
  Session s(*this, 0);
  findCertsByDigest(out, hash, CRT_SER_NUM_HASH);
}

void DbCrtMrv::findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  codeDigest(hash);
  Session s(*this, 0);
  findCertsByDigest(out, hash, CRT_SBJ_DN_HASH);
}

void DbCrtMrv::findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value)
{
  const std::string key = fieldKey(type, value);
  Session s(*this, 0);
  // Key 0 of a row is the record number and key 1 the field key, as insertCert writes them. The
  // value is sought in the case given.
  joinSeek(out, m_dnTb, 2, 0, 1, key.c_str());
}

void DbCrtMrv::findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId)
{
  const std::string key = rawKey(keyId, "identyfikatora klucza");
  Session s(*this, 0);
  joinSeek(out, m_addIdxTb, 3, 0, 1, key.c_str());
}

void DbCrtMrv::findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  const std::string key = rawKey(hash, "skrotu certyfikatu");
  Session s(*this, 0);
  // The same table as for key identifiers, but searched by its third key, index 2.
  joinSeek(out, m_addIdxTb, 3, 0, 2, key.c_str());
}

void DbCrtMrv::findCaCerts(std::list<CrtItem>& out)
{
  Session s(*this, 0);
  joinSeek(out, m_caTb, 1, 0, 0, nullptr);
}

// The order is that of the serial number hash index, not of the identifiers as in the memory
// store.
void DbCrtMrv::listCerts(std::list<CrtItem>& out)
{
  Session s(*this, 0);
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  for (bool more = returnCode(m_crtTb.top()); more; more = returnCode(m_crtTb.skip(1))) {
    MrvDbData data;
    if (!returnCode(m_crtTb.data(nullptr, data.ptr(), data.length())))
      break;
    const int64_t rec = m_crtTb.recNo();
    if (rec <= 0)
      dbError();
    insertCrtItem(out, static_cast<int32_t>(rec), std::vector<char>(data.data(), data.data() + data.size()));
  }
}

void DbCrtMrv::insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                          const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string& email,
                          const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa)
{
  if (email.size() > kMaxEmail)
    throw std::runtime_error("DbCrtMrv::insertCert. Za dlugie pole email w certyfikacie");
  // Every key is checked before anything is written.
  const std::string serText = codeDigest(serNumHash);
  const std::string sbjText = codeDigest(sbjDnHash);
  const std::string keyIdKey = rawKey(keyId, "identyfikatora klucza");
  const std::string crtHashKey = rawKey(crtHash, "skrotu certyfikatu");
  std::vector<std::string> fieldKeys;
  for (const DnFld& f : fields)
    fieldKeys.push_back(fieldKey(f.type, f.value));

  // The exclusive lock covers both the search for a copy and the insert, so two processes cannot
  // store the same certificate at once.
  Session s(*this, 1);
  std::list<CrtItem> same;
  // A repeat has the same serial number hash and the same bytes. Another certificate with an equal
  // hash is still stored, whereas the memory store goes by the certificate hash.
  findCertsByDigest(same, serNumHash, CRT_SER_NUM_HASH);
  for (const CrtItem& c : same)
    if (c.certificate == certificate)
      return;  // already stored

  const char* crtKeys[3] = {serText.c_str(), email.c_str(), sbjText.c_str()};
  int64_t rec = 0;
  if (!returnCode(m_crtTb.insert(crtKeys, certificate.data(), static_cast<int64_t>(certificate.size()), &rec)))
    dbError();
  // m_recNo and CrtItem hold the record number in 32 bits. The row is already inserted at this
  // point, but it is not committed, so the Session drops it.
  if (rec <= 0 || rec > INT32_MAX)
    throw std::runtime_error("DbCrtMrv::insertCert. Plik tabeli crtTb przekracza 2 GB");
  const std::string recText = recNoEncode(rec);

  // A failure from here on leaves nothing behind: the session drops the uncommitted
  // changes of all tables together.
  for (const std::string& k : fieldKeys) {
    const char* dnKeys[2] = {recText.c_str(), k.c_str()};
    if (!returnCode(m_dnTb.insert(dnKeys, nullptr, 0, nullptr)))
      dbError();
  }
  if (isCa) {
    const char* caKeys[1] = {recText.c_str()};
    if (!returnCode(m_caTb.insert(caKeys, nullptr, 0, nullptr)))
      dbError();
  }
  // This row is written for every new certificate, even when the key identifier is empty;
  // findCertsByCrtHash would not find the certificate without it.
  const char* addKeys[3] = {recText.c_str(), keyIdKey.c_str(), crtHashKey.c_str()};
  if (!returnCode(m_addIdxTb.insert(addKeys, nullptr, 0, nullptr)))
    dbError();
  commit();
}

// Removes the side table rows of one certificate. Index 0 is the record number in all three tables
// passed here, and a certificate may have no rows, one or several, such as one for each name
// field.
void DbCrtMrv::deleteForeignKeys(DataBase& tb, int keyCount, const std::string& recNoText)
{
  tb.selectIndex(0);
  bool more = returnCode(tb.seek(recNoText.c_str()));
  while (more) {
    MrvDbKeys keys(keyCount);
    if (!returnCode(tb.data(keys.array(), nullptr, nullptr)) || std::strcmp(keys[0], recNoText.c_str()) != 0)
      break;
    if (!returnCode(tb.remove()))
      dbError();
    more = returnCode(tb.skip(1));
  }
}

// Leaves the commit to the caller, so the certificate and its side rows disappear together or not
// at all.
void DbCrtMrv::deleteCurrent()
{
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  if (m_crtTb.setRec(m_recNo) != 1)
    dbError();
  if (m_crtTb.remove() != 1)
    dbError();
  const std::string recText = recNoEncode(m_recNo);
  deleteForeignKeys(m_dnTb, 2, recText);
  deleteForeignKeys(m_caTb, 1, recText);
  deleteForeignKeys(m_addIdxTb, 3, recText);
}

// m_recNo is left as it was, unlike the memory store's cursor, which moves to the following
// certificate. Set a new place with top() or setCrtId() before browsing on.
void DbCrtMrv::deleteCert()
{
  Session s(*this, 1);
  deleteCurrent();
  commit();
}

bool DbCrtMrv::top()
{
  Session s(*this, 0);
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  if (!returnCode(m_crtTb.top()))
    return false;
  const int64_t rec = m_crtTb.recNo();
  if (rec <= 0)
    dbError();
  m_recNo = static_cast<int32_t>(rec);
  return true;
}

// Each Session opens the tables afresh, so the place is first set again from m_recNo. At either
// end the step returns false and m_recNo stays on the last certificate reached, whereas the memory
// store's cursor becomes invalid.
bool DbCrtMrv::step(long direction)
{
  Session s(*this, 0);
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  if (m_crtTb.setRec(m_recNo) != 1)
    dbError();
  if (!returnCode(m_crtTb.skip(direction)))
    return false;
  const int64_t rec = m_crtTb.recNo();
  if (rec <= 0)
    dbError();
  m_recNo = static_cast<int32_t>(rec);
  return true;
}

bool DbCrtMrv::next() { return step(1); }

bool DbCrtMrv::prev() { return step(-1); }

void DbCrtMrv::get(std::vector<char>& certificate)
{
  Session s(*this, 0);
  m_crtTb.selectIndex(CRT_SER_NUM_HASH);
  // Compared with 1 directly, because a missing record is an error here and not an empty result.
  if (m_crtTb.setRec(m_recNo) != 1)
    throw std::runtime_error("DbCrtMrv::get: blad funkcji crtTb.setRec");
  MrvDbData data;
  if (m_crtTb.data(nullptr, data.ptr(), data.length()) != 1)
    throw std::runtime_error("DbCrtMrv::get: blad funkcji crtTb.data");
  certificate.assign(data.data(), data.data() + data.size());
}

void DbCrtMrv::setNetCertTime(const char* name)
{
  const std::string key = netName(name);
  Session s(*this, 1);
  unsigned char stamp[8];
  // The time is taken once the lock is held, so a long wait does not make the stamp too old.
  dbbytes::put64(stamp, static_cast<int64_t>(std::time(nullptr)));
  if (!m_netOpen)
    dbError();
  m_netTb.selectIndex(0);
  // A known name has its stamp replaced, which keeps one row for each name.
  if (returnCode(m_netTb.seek(key.c_str()))) {
    if (!returnCode(m_netTb.update(stamp, sizeof stamp)))
      dbError();
  } else {
    const char* keys[1] = {key.c_str()};
    if (!returnCode(m_netTb.insert(keys, stamp, sizeof stamp, nullptr)))
      dbError();
  }
  commit();
}

int64_t DbCrtMrv::getNetCertTime(const char* name)
{
  const std::string key = netName(name);
  Session s(*this, 0);
  if (!m_netOpen)
    return 0;
  m_netTb.selectIndex(0);
  if (!returnCode(m_netTb.seek(key.c_str())))
    return 0;
  MrvDbData data;
  // A record that is not the 8 bytes written by setNetCertTime counts as no time, and get64 never
  // reads past the data.
  if (!returnCode(m_netTb.data(nullptr, data.ptr(), data.length())) || data.size() != 8)
    return 0;
  return dbbytes::get64(reinterpret_cast<const unsigned char*>(data.data()));
}
