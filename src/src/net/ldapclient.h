// LdapClient: searches the LDAP directory of a server descriptor and returns
// raw attribute values, certificates or CRLs. Filters are templates whose
// variables ("$cn", "$o", ...) are filled from a distinguished name. The
// connection is opened on a short-lived thread so that the caller can give up
// after connectTimeout or at its cancel; the bind and the paged search run on
// the caller's thread, as requests whose results are awaited in slices.
#ifndef SRC_LDAPCLIENT_H
#define SRC_LDAPCLIENT_H

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libx509/crl.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/signcert.h"

class SrvDsc;

// Handles of libldap, declared as its header does.
typedef struct ldap LDAP;
typedef struct ldapmsg LDAPMessage;
typedef struct ldapcontrol LDAPControl;

// Owns, for one search, the connection, a result message and the server
// controls of a result; each is released when set.
class LdapGuard {
public:
  LdapGuard() = default;
  ~LdapGuard();
  LdapGuard(const LdapGuard&) = delete;
  LdapGuard& operator=(const LdapGuard&) = delete;

  void freeMessage();
  void freeControls();

  LDAP* ld = nullptr;
  LDAPMessage* message = nullptr;
  LDAPControl** controls = nullptr;
};

// One variable of the filter templates.
struct LdapDnFilterItem {
  LdapDnFilterItem(const std::string& caption, const std::string& variable, const std::string& attribute,
                   const std::string& oid);

  std::string caption;
  std::string variable;
  std::string attribute;
  std::string oid;
  std::string filter;  // "(" attribute "=" variable ")"
};

class LdapClient {
public:
  // A page of the paged search.
  static constexpr int PageSize = 1000;

  int findAttrList(const SrvDsc* server, const char* filter, std::list<std::vector<char>>& values, int* timeLimit);
  int findAttrList(const SrvDsc* server, const DistinguishedName& name, std::list<std::vector<char>>& values);
  // 16 when the search succeeds without a value that reads as a CRL.
  int findCrl(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls);
  int findCerts(const SrvDsc* server, const char* filter, ASNsequenceList<SignedCertificate>& certs, int* timeLimit);
  int findCerts(const SrvDsc* server, DistinguishedName& name, ASNsequenceList<SignedCertificate>& certs);

  // Pointers to the names' characters in order and a final null; an empty
  // array for no names (the search then asks for every attribute).
  static std::vector<char*> getVectorCharFromListStr(const std::list<std::string>& names);
  static std::vector<char*> getVectorCharFromListStr(const std::vector<std::string>& names);

  // Seconds to wait for the connection; 0 or less waits without limit.
  int connectTimeout = 30;
  // Seconds one exchange with a connected server may take (LDAP_OPT_TIMEOUT);
  // 0 or less waits without limit.
  int networkTimeout = 45;
  // The owner's cancel flag (not owned), or null: once it reads true the
  // connection wait, the bind and the search end within one slice of
  // kCancelSliceMs, the request abandoned, with 21.
  const std::atomic<bool>* cancelFlag = nullptr;
  // Bounds of one search, whatever cookies the server sends: more gives 22.
  int maxPages = 1000;
  uint64_t maxValues = 1000000;
  uint64_t maxBytes = uint64_t(256) << 20;
};

// The process-wide variables of the filter templates, in matching order.
const std::vector<LdapDnFilterItem>& fillLdapDnFilters();
extern const std::vector<LdapDnFilterItem>& ldapDnFiltersRef;

// The template with each variable that the name has replaced by the name's
// escaped value; variables without a value stay as written.
std::string fillFilterWithDnFields(const std::string& filterTemplate, const DistinguishedName& name);
// The escaped UTF-8 value of the first attribute of type `oid`, or "".
std::string findDnField(const DistinguishedName& name, const char* oid);
// RFC 4515 escaping of `length` bytes: NUL ( ) * \ become \00 \28 \29 \2a \5c.
// `out` holds 3 * length bytes; returns the output length.
int convSpecChars(char* out, const char* in, int length);
// The same for a whole value, embedded NULs included.
std::string ldapFilterValue(const std::string& value);
// The body of the connecting thread.
void ldapThreadProc(void* record);

#endif
