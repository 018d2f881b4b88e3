// libcurl and the LDAP client library, loaded on their first call. Only the
// network operations use them, and loading them with their TLS, Kerberos,
// SASL and HTTP/2 dependencies costs a process that never goes on the network
// (a one-file signature) a large part of its start-up; so the program does
// not link them and these definitions of the functions the code calls load
// the library once (dlopen, thread-safe) and forward to it. When the library
// cannot be loaded every call fails the way that library reports failures
// (CURLE_FAILED_INIT, LDAP_OTHER, a null handle), which the clients already
// handle as an unreachable service.
//
// The file names are the libraries' sonames, read at configuration time
// (NET_CURL_SONAME, NET_LDAP_SONAME); liblber's functions come through the
// LDAP library, which depends on it.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <ldap.h>

#include <dlfcn.h>

#include <cstdarg>

#include "src/src/net/netlibs.h"

namespace {

void* curlLibrary()
{
  static void* const handle = ::dlopen(NET_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* ldapLibrary()
{
  static void* const handle = ::dlopen(NET_LDAP_SONAME, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// The library's own definition of `name` (searched in the library and its
// dependencies only, never in this program), or null.
template <typename Fn>
Fn* resolve(void* library, const char* name)
{
  return library != nullptr ? reinterpret_cast<Fn*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// The library's function of the same name as the enclosing definition,
// resolved once.
#define NET_REAL(library, name) static auto* const real = resolve<decltype(::name)>(library(), #name)

bool netLibraryLoaded(NetLibrary which)
{
  void* handle = ::dlopen(which == NetLibrary::Curl ? NET_CURL_SONAME : NET_LDAP_SONAME, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  ::dlclose(handle);
  return true;
}

// ------------------------------------------------------------------ libcurl

extern "C" {

CURLcode curl_global_init(long flags)
{
  NET_REAL(curlLibrary, curl_global_init);
  return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
  NET_REAL(curlLibrary, curl_global_cleanup);
  if (real != nullptr)
    real();
}

curl_version_info_data* curl_version_info(CURLversion age)
{
  NET_REAL(curlLibrary, curl_version_info);
  return real != nullptr ? real(age) : nullptr;
}

CURL* curl_easy_init(void)
{
  NET_REAL(curlLibrary, curl_easy_init);
  return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
  NET_REAL(curlLibrary, curl_easy_cleanup);
  if (real != nullptr)
    real(curl);
}

// va_start after an enum parameter: the enums of these two declarations
// have int's size, so the promotion the compiler warns of changes nothing
// (libcurl's own definitions do the same).
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int), "enum arguments promote to int");
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The argument's type follows from the option's number range, as libcurl
// itself reads it: a long, an object or callback pointer, a curl_off_t, or a
// blob's pointer.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
  NET_REAL(curlLibrary, curl_easy_setopt);
  if (real == nullptr)
    return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  const int n = static_cast<int>(option);
  if (n < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(curl, option, va_arg(args, long));
  } else if (n < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = real(curl, option, va_arg(args, void*));
  } else if (n < CURLOPTTYPE_OFF_T) {
    using Callback = void (*)();
    rc = real(curl, option, va_arg(args, Callback));
  } else if (n < CURLOPTTYPE_BLOB) {
    rc = real(curl, option, va_arg(args, curl_off_t));
  } else {
    rc = real(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every item is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
  NET_REAL(curlLibrary, curl_easy_getinfo);
  if (real == nullptr)
    return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return real(curl, info, out);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL* curl)
{
  NET_REAL(curlLibrary, curl_easy_perform);
  return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
  NET_REAL(curlLibrary, curl_easy_strerror);
  return real != nullptr ? real(code) : "libcurl could not be loaded";
}

char* curl_easy_escape(CURL* curl, const char* text, int length)
{
  NET_REAL(curlLibrary, curl_easy_escape);
  return real != nullptr ? real(curl, text, length) : nullptr;
}

void curl_free(void* p)
{
  NET_REAL(curlLibrary, curl_free);
  if (real != nullptr)
    real(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
  NET_REAL(curlLibrary, curl_slist_append);
  return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
  NET_REAL(curlLibrary, curl_slist_free_all);
  if (real != nullptr)
    real(list);
}

curl_mime* curl_mime_init(CURL* easy)
{
  NET_REAL(curlLibrary, curl_mime_init);
  return real != nullptr ? real(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime)
{
  NET_REAL(curlLibrary, curl_mime_free);
  if (real != nullptr)
    real(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime)
{
  NET_REAL(curlLibrary, curl_mime_addpart);
  return real != nullptr ? real(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name)
{
  NET_REAL(curlLibrary, curl_mime_name);
  return real != nullptr ? real(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size)
{
  NET_REAL(curlLibrary, curl_mime_data);
  return real != nullptr ? real(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* part, const char* filename)
{
  NET_REAL(curlLibrary, curl_mime_filedata);
  return real != nullptr ? real(part, filename) : CURLE_FAILED_INIT;
}

// --------------------------------------------------------------- libldap

int ldap_initialize(LDAP** ld, LDAP_CONST char* url)
{
  NET_REAL(ldapLibrary, ldap_initialize);
  if (real == nullptr) {
    if (ld != nullptr)
      *ld = nullptr;
    return LDAP_OTHER;
  }
  return real(ld, url);
}

char* ldap_err2string(int err)
{
  NET_REAL(ldapLibrary, ldap_err2string);
  static char unloaded[] = "the LDAP library could not be loaded";
  return real != nullptr ? real(err) : unloaded;
}

int ldap_set_option(LDAP* ld, int option, LDAP_CONST void* value)
{
  NET_REAL(ldapLibrary, ldap_set_option);
  return real != nullptr ? real(ld, option, value) : LDAP_OPT_ERROR;
}

int ldap_connect(LDAP* ld)
{
  NET_REAL(ldapLibrary, ldap_connect);
  return real != nullptr ? real(ld) : LDAP_OTHER;
}

int ldap_sasl_bind(LDAP* ld, LDAP_CONST char* dn, LDAP_CONST char* mechanism, struct berval* cred,
                   LDAPControl** serverControls, LDAPControl** clientControls, int* msgidp)
{
  NET_REAL(ldapLibrary, ldap_sasl_bind);
  return real != nullptr ? real(ld, dn, mechanism, cred, serverControls, clientControls, msgidp) : LDAP_OTHER;
}

int ldap_search_ext(LDAP* ld, LDAP_CONST char* base, int scope, LDAP_CONST char* filter, char** attrs,
                    int attrsonly, LDAPControl** serverControls, LDAPControl** clientControls,
                    struct timeval* timeout, int sizelimit, int* msgidp)
{
  NET_REAL(ldapLibrary, ldap_search_ext);
  return real != nullptr
             ? real(ld, base, scope, filter, attrs, attrsonly, serverControls, clientControls, timeout, sizelimit, msgidp)
             : LDAP_OTHER;
}

int ldap_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result)
{
  NET_REAL(ldapLibrary, ldap_result);
  if (real == nullptr) {
    if (result != nullptr)
      *result = nullptr;
    return -1;
  }
  return real(ld, msgid, all, timeout, result);
}

int ldap_abandon_ext(LDAP* ld, int msgid, LDAPControl** serverControls, LDAPControl** clientControls)
{
  NET_REAL(ldapLibrary, ldap_abandon_ext);
  return real != nullptr ? real(ld, msgid, serverControls, clientControls) : LDAP_OTHER;
}

int ldap_parse_result(LDAP* ld, LDAPMessage* res, int* errcodep, char** matcheddnp, char** diagmsgp,
                      char*** referralsp, LDAPControl*** serverctrls, int freeit)
{
  NET_REAL(ldapLibrary, ldap_parse_result);
  return real != nullptr ? real(ld, res, errcodep, matcheddnp, diagmsgp, referralsp, serverctrls, freeit)
                         : LDAP_OTHER;
}

int ldap_create_page_control(LDAP* ld, ber_int_t pagesize, struct berval* cookie, int iscritical,
                             LDAPControl** ctrlp)
{
  NET_REAL(ldapLibrary, ldap_create_page_control);
  return real != nullptr ? real(ld, pagesize, cookie, iscritical, ctrlp) : LDAP_OTHER;
}

int ldap_parse_pageresponse_control(LDAP* ld, LDAPControl* ctrl, ber_int_t* count, struct berval* cookie)
{
  NET_REAL(ldapLibrary, ldap_parse_pageresponse_control);
  return real != nullptr ? real(ld, ctrl, count, cookie) : LDAP_OTHER;
}

LDAPControl* ldap_control_find(LDAP_CONST char* oid, LDAPControl** ctrls, LDAPControl*** nextctrlp)
{
  NET_REAL(ldapLibrary, ldap_control_find);
  return real != nullptr ? real(oid, ctrls, nextctrlp) : nullptr;
}

void ldap_control_free(LDAPControl* ctrl)
{
  NET_REAL(ldapLibrary, ldap_control_free);
  if (real != nullptr)
    real(ctrl);
}

void ldap_controls_free(LDAPControl** ctrls)
{
  NET_REAL(ldapLibrary, ldap_controls_free);
  if (real != nullptr)
    real(ctrls);
}

LDAPMessage* ldap_first_entry(LDAP* ld, LDAPMessage* chain)
{
  NET_REAL(ldapLibrary, ldap_first_entry);
  return real != nullptr ? real(ld, chain) : nullptr;
}

LDAPMessage* ldap_next_entry(LDAP* ld, LDAPMessage* entry)
{
  NET_REAL(ldapLibrary, ldap_next_entry);
  return real != nullptr ? real(ld, entry) : nullptr;
}

char* ldap_first_attribute(LDAP* ld, LDAPMessage* entry, BerElement** ber)
{
  NET_REAL(ldapLibrary, ldap_first_attribute);
  return real != nullptr ? real(ld, entry, ber) : nullptr;
}

char* ldap_next_attribute(LDAP* ld, LDAPMessage* entry, BerElement* ber)
{
  NET_REAL(ldapLibrary, ldap_next_attribute);
  return real != nullptr ? real(ld, entry, ber) : nullptr;
}

struct berval** ldap_get_values_len(LDAP* ld, LDAPMessage* entry, LDAP_CONST char* target)
{
  NET_REAL(ldapLibrary, ldap_get_values_len);
  return real != nullptr ? real(ld, entry, target) : nullptr;
}

void ldap_value_free_len(struct berval** vals)
{
  NET_REAL(ldapLibrary, ldap_value_free_len);
  if (real != nullptr)
    real(vals);
}

void ldap_memfree(void* p)
{
  NET_REAL(ldapLibrary, ldap_memfree);
  if (real != nullptr)
    real(p);
}

int ldap_msgfree(LDAPMessage* lm)
{
  NET_REAL(ldapLibrary, ldap_msgfree);
  return real != nullptr ? real(lm) : -1;
}

int ldap_unbind_ext_s(LDAP* ld, LDAPControl** serverControls, LDAPControl** clientControls)
{
  NET_REAL(ldapLibrary, ldap_unbind_ext_s);
  return real != nullptr ? real(ld, serverControls, clientControls) : LDAP_OTHER;
}

void ber_free(BerElement* ber, int freebuf)
{
  NET_REAL(ldapLibrary, ber_free);
  if (real != nullptr)
    real(ber, freebuf);
}

void ber_memfree(void* p)
{
  NET_REAL(ldapLibrary, ber_memfree);
  if (real != nullptr)
    real(p);
}

}  // extern "C"
