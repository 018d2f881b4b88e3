/*
 * Searches an LDAP directory and decodes the attribute values found into certificates or
 * revocation lists. Each search opens its own connection on a helper thread, binds if a user is
 * configured, reads the result page by page and drops the connection when it returns. `findCrl`
 * and both `findCerts` go through `findAttrList`; the variants taking a name first fill the
 * server's filter template with escaped fields of that name. Waiting for the server is cut into
 * slices where a cancel flag has to be watched. Page, value and byte limits bound what one search
 * may collect.
 */
#include "src/src/net/ldapclient.h"

#include <ldap.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/time.h>

#include "Logger.h"
#include "ZirizException.h"
#include "src/src/names/dnutils.h"
#include "src/src/net/srvdsc.h"
#include "zudavaruvo/Abs_Sync.h"
#include "zudavaruvo/Abs_Thread.h"
#include "zudavaruvo/CancelWait.h"

namespace {

// CommonError codes produced here.
enum : int {
  LC_OK = 0,
  // Comes from `findCrl` alone: the search itself worked, but the list holds no revocation list.
  LC_CRL_NOT_FOUND = 16,
  LC_CONNECT = 17,
  LC_BAD_CREDENTIALS = 18,
  // Also reported for a cancelled search.
  LC_TIMEOUT = 21,
  // Either the server's size limit or one of the client's own limits on pages, values and bytes.
  LC_TOO_LARGE = 22,
  LC_BAD_PARAMETER = 33,
  LC_OTHER = 40,
  LC_NO_OBJECT = 42
};

// Shared by a search and its connecting thread. Whoever comes second, as
// decided under the mutex by `finished`, frees it.
struct LdapConnectRecord {
  ZUDAVARUVO::Abs_Mutex mutex{true, false};
  ZUDAVARUVO::Abs_Cond cond{0, 1, 0};
  // Set by the side that gets there first: by the thread once its result is stored, or by the
  // caller when it gives up.
  bool finished = false;
  // Null with `finished` set by the thread means that the connection failed.
  LDAP* ld = nullptr;
  // Copies: the descriptor may be gone when a late thread ends.
  std::string host;
  int port = 0;
};

void unbind(LDAP* ld)
{
  // Unbinding also frees the handle, so it is needed even for one that never connected. `ld` must
  // not be used afterwards.
  if (ld != nullptr)
    ldap_unbind_ext_s(ld, nullptr, nullptr);
}

bool isCancelled(const std::atomic<bool>* flag)
{
  // A null flag means that the operation cannot be cancelled.
  return flag != nullptr && flag->load(std::memory_order_acquire);
}

// Opens the connection on a thread and waits for it at most `timeout`
// seconds (0 or less: no limit) or until the cancel flag reads true; null on
// failure, timeout or cancel.
LDAP* openConnection(const SrvDsc& server, int timeout, const std::atomic<bool>* cancel)
{
  // On the heap because it may outlive this call: after a timeout the thread can still be
  // connecting and goes on using it.
  LdapConnectRecord* rec = new LdapConnectRecord;
  rec->host = server.address;
  rec->port = server.port;
  ZUDAVARUVO::Abs_Thread* thread = nullptr;
  try {
    thread = ZUDAVARUVO::Abs_Thread::CreateThread(rec, ldapThreadProc, 1);
  } catch (const std::exception&) {
    // Without a thread nobody else knows the record, so it is freed here.
    delete rec;
    return nullptr;
  }
  // The thread frees its own object once it ends; it starts only on this.
  thread->startCounter.inc();
  // Without a cancel flag nothing has to be polled, and one wait on the condition is enough. With
  // a flag this stays false and the loop below decides.
  bool given = cancel == nullptr ? rec->cond.wait_eq(1, timeout > 0 ? timeout : 0) == 0 : false;
  if (cancel != nullptr) {
    // In slices, so that a cancel is seen while the thread connects.
    using Clock = std::chrono::steady_clock;
    // Used only when `timeout` is positive; otherwise the loop runs until the thread finishes or a
    // cancel is seen.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 0);
    while (!isCancelled(cancel) && (timeout <= 0 || Clock::now() < until)) {
      rec->mutex.lock();
      given = rec->finished;
      rec->mutex.unlock();
      if (given)
        break;
      ::poll(nullptr, 0, ZUDAVARUVO::kCancelSliceMs);
    }
  }
  if (!given) {
    // The thread may have finished between the last look and this lock, so `finished` is read
    // again. If it is still false, setting it hands the record to the thread, and it must not be
    // touched after the unlock. If it is true, the thread is done with the record, and the late
    // connection and the record are released here.
    rec->mutex.lock();
    if (!rec->finished) {
      rec->finished = true;
      rec->mutex.unlock();
      return nullptr;
    }
    LDAP* late = rec->ld;
    rec->mutex.unlock();
    unbind(late);
    delete rec;
    return nullptr;
  }
  // The thread signals while it holds the mutex, so locking here waits until it has left its
  // locked section; only then is the record deleted. The result may still be null if connecting
  // failed.
  rec->mutex.lock();
  LDAP* ld = rec->ld;
  rec->mutex.unlock();
  delete rec;
  return ld;
}

// Waits for the whole result of request `msgid` at most `seconds` (0 or less:
// no limit), in slices that watch the cancel flag. 1 with the result in `out`;
// 0 on time-out or cancel, the request abandoned; -1 when the connection failed.
int awaitResult(LDAP* ld, int msgid, int seconds, const std::atomic<bool>* cancel, LDAPMessage** out)
{
  using Clock = std::chrono::steady_clock;
  // Fixed once before the loop, so the slices do not renew the limit. It can be overrun by about
  // one slice, because it is tested between slices.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
  *out = nullptr;
  for (;;) {
    if (isCancelled(cancel) || (seconds > 0 && Clock::now() >= until)) {
      // Tells the library and the server to drop the request, so that no late answer piles up on
      // the connection.
      ldap_abandon_ext(ld, msgid, nullptr, nullptr);
      return 0;
    }
    timeval slice{0, ZUDAVARUVO::kCancelSliceMs * 1000};
    // LDAP_MSG_ALL delivers the entries and the final result together as one chain. A return of 0
    // only means that the slice ran out. The chain belongs to the caller, which frees it with
    // `ldap_msgfree`.
    const int rc = ldap_result(ld, msgid, LDAP_MSG_ALL, &slice, out);
    if (rc > 0)
      return 1;
    if (rc < 0)
      return -1;
  }
}

int mapSearchResult(int rc)
{
  // A time limit reported by the server and the LDAP_TIMEOUT that `findAttrList` sets after
  // `awaitResult` gives up both become LC_TIMEOUT. A lost connection falls under LC_OTHER.
  switch (rc) {
  case LDAP_TIMELIMIT_EXCEEDED: return LC_TIMEOUT;
  case LDAP_SIZELIMIT_EXCEEDED: return LC_TOO_LARGE;
  case LDAP_NO_SUCH_OBJECT: return LC_NO_OBJECT;
  case LDAP_FILTER_ERROR: return LC_BAD_PARAMETER;
  case LDAP_TIMEOUT: return LC_TIMEOUT;
  default: return LC_OTHER;
  }
}

void logDebug(const std::string& text)
{
  Logger& log = Logger::get();
  if (log.enabled && log.level > 3)
    log.debug(text.c_str());
}

} // namespace

// ---------------------------------------------------------------- guard

LdapGuard::~LdapGuard()
{
  // Message and controls go first, while the handle they came from still exists.
  freeControls();
  freeMessage();
  unbind(ld);
}

void LdapGuard::freeMessage()
{
  if (message != nullptr)
    ldap_msgfree(message);
  // Reset so that the guard can take the next page's message, and so that a second call, such as
  // the destructor's, frees nothing twice.
  message = nullptr;
}

void LdapGuard::freeControls()
{
  if (controls != nullptr)
    ldap_controls_free(controls);
  controls = nullptr;
}

// ---------------------------------------------------------------- filter variables

LdapDnFilterItem::LdapDnFilterItem(const std::string& caption_, const std::string& variable_,
                                   const std::string& attribute_, const std::string& oid_)
    : caption(caption_), variable(variable_), attribute(attribute_), oid(oid_),
      filter("(" + attribute_ + "=" + variable_ + ")")
{
}

// The first match wins in `fillFilterWithDnFields`. With "$c" ahead of "$cn", the text "$cn" would
// turn into the country followed by a stray "n". The table is built on the first call, so it is
// ready even for callers that run during static initialization.
const std::vector<LdapDnFilterItem>& fillLdapDnFilters()
{
  // A longer variable that begins with a shorter one comes first.
  static const std::vector<LdapDnFilterItem> filters = {
      {"Nazwa powszechna", "$cn", "cn", "2.5.4.3"},
      {"Kraj", "$c", "c", "2.5.4.6"},
      {"Jednostka organizacyjna", "$ou", "ou", "2.5.4.11"},
      {"Organizacja", "$o", "o", "2.5.4.10"},
      {"Nazwisko", "$sn", "sn", "2.5.4.4"},
      {"Województwo", "$st", "st", "2.5.4.8"},
      {"Adres e-mail", "$mail", "mail", "1.2.840.113549.1.9.1"},
      {"userPrincipalName", "$mail", "userPrincipalName", "1.2.840.113549.1.9.1"},
      {"Lokalizacja", "$l", "l", "2.5.4.7"},
  };
  return filters;
}

const std::vector<LdapDnFilterItem>& ldapDnFiltersRef = fillLdapDnFilters();

// Writes no terminating NUL and does not check the room in `out`, which must hold 3 * `length`
// bytes. "a*b" becomes "a\2ab", so 3 bytes in give 5 out. Other bytes, those of UTF-8 sequences
// included, are copied unchanged.
int convSpecChars(char* out, const char* in, int length)
{
  static const char hex[] = "0123456789abcdef";
  int n = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == 0 || c == '(' || c == ')' || c == '*' || c == '\\') {
      out[n++] = '\\';
      out[n++] = hex[c >> 4];
      out[n++] = hex[c & 15];
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  return n;
}

std::string ldapFilterValue(const std::string& value)
{
  // Three bytes for each input byte is the worst case; the extra one keeps the vector from being
  // empty for an empty value.
  std::vector<char> out(3 * value.size() + 1);
  const int n = convSpecChars(out.data(), value.data(), static_cast<int>(value.size()));
  return std::string(out.data(), static_cast<size_t>(n));
}

// Returns the value already escaped for a filter, so callers must not escape it again. A missing,
// empty or unconvertible field gives an empty string.
std::string findDnField(const DistinguishedName& name, const char* oid)
{
  const ASNobjectId type(oid);
  const AttributeValue* attr = name.findAttribute(type, nullptr);
  if (attr == nullptr)
    return std::string();
  // Its size asked first, so that no conversion can outgrow the buffer.
  unsigned long size = 0;
  long code = 0;
  // This call has no output buffer and serves only to learn the size, so its return code is not
  // looked at.
  attrValueToUtf8(*attr, &code, nullptr, &size, nullptr);
  if (size == 0)
    return std::string();
  std::vector<char> text(size, 0);
  unsigned long length = size;
  const int rc = attrValueToUtf8(*attr, &code, text.data(), &length, nullptr);
  if (rc != DNU_OK && rc != DNU_HEX && rc != DNU_UNKNOWN_TYPE)
    return std::string();
  // The returned length, not the first NUL: a value with an embedded NUL must
  // not shrink to a prefix that matches other entries.
  return ldapFilterValue(std::string(text.data(), std::min<unsigned long>(length, size)));
}

// With the common name "Test (A)", "(cn=$cn)" becomes "(cn=Test \28A\29)". Only the variables'
// values are escaped; the template's own brackets and stars keep their meaning.
std::string fillFilterWithDnFields(const std::string& filterTemplate, const DistinguishedName& name)
{
  std::string filter = filterTemplate;
  size_t pos = 0;
  while ((pos = filter.find('$', pos)) != std::string::npos) {
    const LdapDnFilterItem* match = nullptr;
    for (const LdapDnFilterItem& item : fillLdapDnFilters()) {
      if (filter.compare(pos, item.variable.size(), item.variable) == 0) {
        match = &item;
        break;
      }
    }
    // An unknown variable stays as it is. Stepping over its "$" is what lets the loop go on, since
    // `find` would return the same position again.
    if (match == nullptr) {
      ++pos;
      continue;
    }
    const std::string value = findDnField(name, match->oid.c_str());
    // When the name lacks the field, the variable remains in the filter as literal text instead of
    // being replaced by nothing.
    if (value.empty()) {
      ++pos;
      continue;
    }
    filter.replace(pos, match->variable.size(), value);
    // The inserted value is not scanned again.
    pos += value.size();
  }
  return filter;
}

// ---------------------------------------------------------------- connecting thread

void ldapThreadProc(void* record)
{
  // From here on the thread shares the record with `openConnection`, which may give up at any
  // moment; no field but the fixed `host` and `port` is touched without the mutex.
  LdapConnectRecord* rec = static_cast<LdapConnectRecord*>(record);
  LDAP* ld = nullptr;
  const std::string uri = "ldap://" + rec->host + ":" + std::to_string(rec->port) + "/";
  // This only creates the handle. The network connection is made by `ldap_connect` below, which
  // can block and is the reason for the separate thread.
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS)
    ld = nullptr;
  if (ld != nullptr) {
    // Chosen before connecting; the paged-results control used by the search exists only in
    // version 3.
    int version = LDAP_VERSION3;
    if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS
        || ldap_connect(ld) != LDAP_SUCCESS) {
      unbind(ld);
      ld = nullptr;
    }
  }
  rec->mutex.lock();
  if (rec->finished) {
    // The caller gave up: this connection is nobody's.
    rec->mutex.unlock();
    unbind(ld);
    delete rec;
    return;
  }
  // The handle is stored before the condition is raised, so a woken caller finds it. After the
  // unlock the caller may delete the record, so the thread does not touch it again.
  rec->ld = ld;
  rec->cond.inc();
  rec->finished = true;
  rec->mutex.unlock();
}

// ---------------------------------------------------------------- searches

std::vector<char*> LdapClient::getVectorCharFromListStr(const std::list<std::string>& names)
{
  // The pointers lead into the strings of `names`, which must outlive the result and stay
  // unchanged. The closing null is the end mark the LDAP library expects. No names give an empty
  // vector, which `findAttrList` passes on as null to ask for all user attributes.
  std::vector<char*> out;
  if (names.empty())
    return out;
  for (const std::string& n : names)
    out.push_back(const_cast<char*>(n.c_str()));
  out.push_back(nullptr);
  return out;
}

std::vector<char*> LdapClient::getVectorCharFromListStr(const std::vector<std::string>& names)
{
  return getVectorCharFromListStr(std::list<std::string>(names.begin(), names.end()));
}

int LdapClient::findAttrList(const SrvDsc* server, const char* filter, std::list<std::vector<char>>& values,
                             int* timeLimit)
{
  ZIRIZ_ASSERT(server != nullptr);
  // Malformed requests are refused before anything is sent.
  int scope = 0;
  switch (server->ldapScope) {
  case SrvDsc::SCOPE_BASE: scope = LDAP_SCOPE_BASE; break;
  case SrvDsc::SCOPE_ONE: scope = LDAP_SCOPE_ONELEVEL; break;
  case SrvDsc::SCOPE_SUB: scope = LDAP_SCOPE_SUBTREE; break;
  default: return LC_BAD_PARAMETER;
  }
  if (timeLimit != nullptr && *timeLimit < 0)
    return LC_BAD_PARAMETER;
  // A given filter takes precedence over the server's, even when it is empty; an empty one then
  // matches every entry that has an object class.
  std::string searchFilter = filter != nullptr ? filter : server->ldapFilter;
  if (searchFilter.empty())
    searchFilter = "(objectClass=*)";

  // Owns the handle, message and controls, so each early return below releases them.
  LdapGuard guard;
  guard.ld = openConnection(*server, connectTimeout, cancelFlag);
  // A cancel is reported as LC_TIMEOUT, but a connect that ran out of time as LC_CONNECT.
  if (guard.ld == nullptr)
    return isCancelled(cancelFlag) ? LC_TIMEOUT : LC_CONNECT;
  if (networkTimeout > 0) {
    timeval tv{networkTimeout, 0};
    ldap_set_option(guard.ld, LDAP_OPT_TIMEOUT, &tv);
  }

  // Without a user no bind is sent and the search runs anonymously.
  if (!server->user.empty()) {
    berval cred;
    cred.bv_val = const_cast<char*>(server->password.data());
    cred.bv_len = server->password.size();
    int msgid = 0;
    // The asynchronous call is used so that the wait goes through `awaitResult` and can be
    // cancelled. `rc` first tells whether the request was sent; `ldap_parse_result` then
    // overwrites it with the server's verdict.
    int rc = ldap_sasl_bind(guard.ld, server->user.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, &msgid);
    if (rc == LDAP_SUCCESS) {
      const int got = awaitResult(guard.ld, msgid, networkTimeout, cancelFlag, &guard.message);
      if (got == 0)
        rc = LDAP_TIMEOUT;
      else if (got < 0 || ldap_parse_result(guard.ld, guard.message, &rc, nullptr, nullptr, nullptr, nullptr, 0)
                              != LDAP_SUCCESS)
        rc = LDAP_SERVER_DOWN;
      guard.freeMessage();
    }
    if (rc != LDAP_SUCCESS) {
      logDebug("LdapClient: bind as " + server->user + " failed: " + ldap_err2string(rc));
      return rc == LDAP_TIMEOUT ? LC_TIMEOUT : LC_BAD_CREDENTIALS;
    }
  }

  // Kept in a local variable because `attrs` points into these strings for every page request.
  std::list<std::string> names(server->ldapAttributes.begin(), server->ldapAttributes.end());
  std::vector<char*> attrs = getVectorCharFromListStr(names);
  timeval limit{timeLimit != nullptr ? *timeLimit : 0, 0};

  berval cookie{0, nullptr};
  // Holds a reference, so at any return it frees the cookie current at that moment. Being declared
  // after `guard`, it runs before the connection is dropped.
  struct CookieGuard {
    berval& c;
    ~CookieGuard()
    {
      if (c.bv_val != nullptr)
        ber_memfree(c.bv_val);
    }
  } cookieGuard{cookie};

  uint64_t valueCount = 0;
  uint64_t byteCount = 0;
  for (int page = 0;; ++page) {
    // With `maxPages` at 3, three requests are sent; if the server still has more, the fourth
    // round ends here. Values already collected stay in `values`.
    if (page >= maxPages)
      return LC_TOO_LARGE;
    LDAPControl* pageControl = nullptr;
    // The 1 marks the control as critical: a server that cannot page has to refuse the search
    // rather than ignore the control. The first page goes without a cookie.
    if (ldap_create_page_control(guard.ld, PageSize, cookie.bv_val != nullptr ? &cookie : nullptr, 1, &pageControl)
        != LDAP_SUCCESS)
      return LC_OTHER;
    LDAPControl* serverControls[2] = {pageControl, nullptr};
    int msgid = 0;
    int rc = ldap_search_ext(guard.ld, server->ldapRootDn.c_str(), scope, searchFilter.c_str(),
                             attrs.empty() ? nullptr : attrs.data(), 0, serverControls, nullptr,
                             timeLimit != nullptr ? &limit : nullptr, LDAP_NO_LIMIT, &msgid);
    // The request is already encoded, so the control can go whether or not sending worked.
    ldap_control_free(pageControl);
    if (rc == LDAP_SUCCESS) {
      const int got = awaitResult(guard.ld, msgid, networkTimeout, cancelFlag, &guard.message);
      if (got == 0)
        rc = LDAP_TIMEOUT;
      else if (got < 0)
        rc = LDAP_SERVER_DOWN;
      else if (ldap_parse_result(guard.ld, guard.message, &rc, nullptr, nullptr, nullptr, &guard.controls, 0)
               != LDAP_SUCCESS)
        return LC_OTHER;
    }
    // Partial results are accepted and their entries are read like those of a full answer.
    if (rc != LDAP_SUCCESS && rc != LDAP_PARTIAL_RESULTS) {
      guard.freeMessage();
      guard.freeControls();
      logDebug("LdapClient: search of " + server->ldapRootDn + " failed: " + ldap_err2string(rc));
      return mapSearchResult(rc);
    }
    LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, guard.controls, nullptr);
    if (response == nullptr)
      return LC_OTHER;
    berval next{0, nullptr};
    ber_int_t estimate = 0;
    if (ldap_parse_pageresponse_control(guard.ld, response, &estimate, &next) != LDAP_SUCCESS)
      return LC_OTHER;
    // The old cookie is freed only now because the request for this page needed it. The new one
    // passes to `cookieGuard` through the assignment.
    if (cookie.bv_val != nullptr)
      ber_memfree(cookie.bv_val);
    cookie = next;

    for (LDAPMessage* e = ldap_first_entry(guard.ld, guard.message); e != nullptr;
         e = ldap_next_entry(guard.ld, e)) {
      BerElement* ber = nullptr;
      for (char* a = ldap_first_attribute(guard.ld, e, &ber); a != nullptr; a = ldap_next_attribute(guard.ld, e, ber)) {
        berval** vals = ldap_get_values_len(guard.ld, e, a);
        ldap_memfree(a);
        bool over = false;
        for (berval** v = vals; v != nullptr && *v != nullptr; ++v) {
          // Tested before copying, with totals that run over all pages. With `maxBytes` at 1000
          // and 900 collected, a value of 100 bytes is taken and one of 101 ends the search.
          if (valueCount >= maxValues || byteCount + (*v)->bv_len > maxBytes) {
            over = true;
            break;
          }
          ++valueCount;
          byteCount += (*v)->bv_len;
          values.emplace_back((*v)->bv_val, (*v)->bv_val + (*v)->bv_len);
        }
        if (vals != nullptr)
          ldap_value_free_len(vals);
        if (over) {
          // The 0 keeps the underlying buffer, which belongs to the message and is freed with it.
          if (ber != nullptr)
            ber_free(ber, 0);
          return LC_TOO_LARGE;
        }
      }
      if (ber != nullptr)
        ber_free(ber, 0);
    }
    guard.freeMessage();
    guard.freeControls();
    // An empty cookie is the server's sign that this was the last page.
    if (cookie.bv_val == nullptr || cookie.bv_len == 0)
      return LC_OK;
  }
}

int LdapClient::findAttrList(const SrvDsc* server, const DistinguishedName& name,
                             std::list<std::vector<char>>& values)
{
  ZIRIZ_ASSERT(server != nullptr);
  // The filled filter is a local string, so the pointer passed on is valid for the whole search.
  // No time limit is sent to the server.
  const std::string filter = fillFilterWithDnFields(server->ldapFilter, name);
  return findAttrList(server, filter.c_str(), values, nullptr);
}

namespace {

// Appends every value that reads as one whole T; others are skipped.
template <class T>
void decodeValues(const std::list<std::vector<char>>& values, ASNsequenceList<T>& out)
{
  for (const std::vector<char>& v : values) {
    if (v.empty())
      continue;
    std::unique_ptr<T> item(new T());
    // A value with bytes left over after the object is skipped: 900 bytes read out of 905 do not
    // count.
    if (item->readFromVector(v, 0) != static_cast<long>(v.size()))
      continue;
    // Released only after the list has taken the pointer, so an exception from `AddTail` does not
    // leak the object.
    out.AddTail(item.get());
    item.release();
  }
}

} // namespace

int LdapClient::findCrl(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls)
{
  ZIRIZ_ASSERT(server != nullptr);
  std::list<std::vector<char>> values;
  // The filter is filled from the issuer name configured for the server, `caDn`.
  const int rc = findAttrList(server, server->caDn, values);
  if (rc != LC_OK)
    return rc;
  decodeValues(values, crls);
  // Counts the whole list, including entries the caller had put there before. Values that could
  // not be decoded lead to LC_CRL_NOT_FOUND when nothing else is in it.
  return crls.GetCount() == 0 ? LC_CRL_NOT_FOUND : LC_OK;
}

int LdapClient::findCerts(const SrvDsc* server, const char* filter, ASNsequenceList<SignedCertificate>& certs,
                          int* timeLimit)
{
  ZIRIZ_ASSERT(server != nullptr);
  std::list<std::vector<char>> values;
  const int rc = findAttrList(server, filter, values, timeLimit);
  if (rc != LC_OK)
    return rc;
  // Unlike in `findCrl`, finding no certificate is still LC_OK, so the caller has to look at
  // `certs`.
  decodeValues(values, certs);
  return LC_OK;
}

int LdapClient::findCerts(const SrvDsc* server, DistinguishedName& name, ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(server != nullptr);
  std::list<std::vector<char>> values;
  // Searches with the server's filter template filled from `name`, whereas the other overload
  // takes a ready filter.
  const int rc = findAttrList(server, name, values);
  if (rc != LC_OK)
    return rc;
  decodeValues(values, certs);
  return LC_OK;
}
