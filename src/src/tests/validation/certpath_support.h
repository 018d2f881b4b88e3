// Test chains made with libcrypto: keys, certificates with the extensions the
// path tests need and CRLs, handed over in DER, and the `openssl verify`
// command line as the oracle of a chain's verdict.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "crl.h"
#include "signcert.h"

namespace certpath_test {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct CrlFree {
  void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
using Key = std::shared_ptr<EVP_PKEY>;
using Cert = std::shared_ptr<X509>;
using Crl = std::shared_ptr<X509_CRL>;

inline Key ecKey() { return Key(EVP_EC_gen("P-256"), KeyFree()); }
inline Key rsaKey(unsigned bits) { return Key(EVP_RSA_gen(bits), KeyFree()); }

// What a made certificate holds besides its names and key.
struct CertSpec {
  std::string subject;     // one CN
  // The serial is what a Revoked entry names, so certificates of one issuer need distinct serials
  // when one of them is to be revoked.
  long serial = 1;
  bool ca = true;
  long notBeforeDays = -30;  // relative to now
  long notAfterDays = 365;
  std::string keyUsage;      // e.g. "critical,keyCertSign,cRLSign"; empty: none
  std::string aiaUrl;        // caIssuers URI, empty: none
  std::string cdpUrl;        // distribution point URI, empty: none
  // A certificate issued under this one copies this identifier into its authority key identifier;
  // with no identifier here, "keyid:always" fails and addExt leaves that extension out.
  bool subjectKeyId = true;
  bool authorityKeyId = true;
  // When false, `ca` has no effect on the certificate, since only this extension carries it.
  bool basicConstraints = true;
  // Further extensions in the openssl configuration syntax, by NID.
  std::vector<std::pair<int, std::string>> extra;
};

inline CertSpec plan(const std::string& subject, long serial, bool ca = true)
{
  CertSpec s;
  s.subject = subject;
  s.serial = serial;
  s.ca = ca;
  return s;
}

// `nid` 0: `value` is "dotted-oid|generic value" (e.g. "1.2.3.4|critical,DER:0500").
inline void addExt(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value)
{
  X509_EXTENSION* e = nullptr;
  if (nid == 0) {
    const std::string::size_type bar = value.find('|');
    e = X509V3_EXT_nconf(nullptr, ctx, value.substr(0, bar).c_str(), value.substr(bar + 1).c_str());
  } else {
    e = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  }
  // A value libcrypto cannot turn into an extension gives null and is left out silently, so a
  // mistyped one shows only as a missing extension.
  if (e != nullptr) {
    // Position -1 appends without replacing an extension of the same NID, which is how `extra` can
    // produce repeated extensions. The certificate takes a copy, so the extension is freed here.
    X509_add_ext(cert, e, -1);
    X509_EXTENSION_free(e);
  }
}

// A certificate for `key` issued by (issuer, issuerKey); a null issuer makes it self-signed.
inline Cert makeCert(const CertSpec& s, const Key& key, const Cert& issuer, const Key& issuerKey)
{
  X509* c = X509_new();
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), s.serial);
  // The offset is in seconds from now: -30 days gives -2592000, a certificate that became valid a
  // month ago.
  X509_gmtime_adj(X509_getm_notBefore(c), s.notBeforeDays * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(c), s.notAfterDays * 86400L);
  X509_NAME* n = X509_NAME_new();
  X509_NAME_add_entry_by_txt(n, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Path Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(s.subject.c_str()), -1,
                             -1, 0);
  X509_set_subject_name(c, n);
  // Both name setters copy, so `n` can serve as subject and issuer of a self-signed certificate
  // and still be freed below.
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer.get()) : n);
  X509_NAME_free(n);
  // The key has to be in place before the extensions, because the "hash" subject key identifier is
  // computed from it.
  X509_set_pubkey(c, key.get());
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer ? issuer.get() : c, c, nullptr, nullptr, 0);
  if (s.basicConstraints)
    addExt(c, &ctx, NID_basic_constraints, s.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  for (const auto& e : s.extra)
    addExt(c, &ctx, e.first, e.second);
  if (!s.keyUsage.empty())
    addExt(c, &ctx, NID_key_usage, s.keyUsage);
  if (s.subjectKeyId)
    addExt(c, &ctx, NID_subject_key_identifier, "hash");
  if (s.authorityKeyId && issuer)
    addExt(c, &ctx, NID_authority_key_identifier, "keyid:always");
  if (!s.aiaUrl.empty())
    addExt(c, &ctx, NID_info_access, "caIssuers;URI:" + s.aiaUrl);
  if (!s.cdpUrl.empty())
    addExt(c, &ctx, NID_crl_distribution_points, "URI:" + s.cdpUrl);
  // Signing comes last because the signature covers every field and extension set above. Without
  // an issuer key the certificate's own key signs.
  X509_sign(c, issuerKey ? issuerKey.get() : key.get(), EVP_sha256());
  return Cert(c, CertFree());
}

struct Revoked {
  long serial;
  int reason;  // CRL reason code; 6 certificateHold
};

struct CrlSpec {
  long thisUpdateDays = -1;
  long nextUpdateDays = 30;
  std::vector<Revoked> revoked;
  bool criticalDeltaIndicator = false;
  bool breakSignature = false;
};

// Unlike makeCert, this needs both an issuer and its key; there is no self-signed fallback.
inline Crl makeCrl(const CrlSpec& s, const Cert& issuer, const Key& issuerKey)
{
  X509_CRL* crl = X509_CRL_new();
  // Also counted from zero: 1 means a version 2 CRL, needed for the CRL and entry extensions.
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer.get()));
  // One time object serves every date in the CRL: it is rewritten in place, and each setter stores
  // a copy.
  ASN1_TIME* t = ASN1_TIME_adj(nullptr, std::time(nullptr), static_cast<int>(s.thisUpdateDays), 0);
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_adj(t, std::time(nullptr), static_cast<int>(s.nextUpdateDays), 0);
  X509_CRL_set1_nextUpdate(crl, t);
  for (const Revoked& r : s.revoked) {
    X509_REVOKED* rv = X509_REVOKED_new();
    ASN1_INTEGER* sn = ASN1_INTEGER_new();
    ASN1_INTEGER_set(sn, r.serial);
    X509_REVOKED_set_serialNumber(rv, sn);
    ASN1_INTEGER_free(sn);
    // Two days ago falls before the default thisUpdate of one day ago, so the entry predates the
    // list that reports it.
    ASN1_TIME_adj(t, std::time(nullptr), -2, 0);
    X509_REVOKED_set_revocationDate(rv, t);
    ASN1_ENUMERATED* e = ASN1_ENUMERATED_new();
    ASN1_ENUMERATED_set(e, r.reason);
    X509_REVOKED_add1_ext_i2d(rv, NID_crl_reason, e, 0, 0);
    ASN1_ENUMERATED_free(e);
    // The CRL takes ownership of the entry, so it is not freed here.
    X509_CRL_add0_revoked(crl, rv);
  }
  ASN1_TIME_free(t);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer.get(), nullptr, nullptr, crl, 0);
  X509_EXTENSION* aki = X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
  if (aki != nullptr) {
    X509_CRL_add_ext(crl, aki, -1);
    X509_EXTENSION_free(aki);
  }
  ASN1_INTEGER* number = ASN1_INTEGER_new();
  ASN1_INTEGER_set(number, 1);
  X509_CRL_add1_ext_i2d(crl, NID_crl_number, number, 0, 0);
  // The same number 1 then serves as the base CRL number, in an extension marked critical.
  if (s.criticalDeltaIndicator)
    X509_CRL_add1_ext_i2d(crl, NID_delta_crl, number, 1, 0);
  ASN1_INTEGER_free(number);
  // Sorting reorders the entries by serial and so changes the signed bytes; it must precede the
  // signature.
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, issuerKey.get(), EVP_sha256());
  if (s.breakSignature) {
    const ASN1_BIT_STRING* sig = nullptr;
    X509_CRL_get0_signature(crl, &sig, nullptr);
    ASN1_BIT_STRING* w = const_cast<ASN1_BIT_STRING*>(sig);
    // XOR with a non-zero value always changes the byte, and only the signature is touched: the
    // names, dates and entries stay as signed.
    w->data[w->length / 2] ^= 0x5A;
  }
  return Crl(crl, CrlFree());
}

inline std::vector<char> der(const Cert& c)
{
  unsigned char* p = nullptr;
  const int n = i2d_X509(c.get(), &p);
  // On an encoding error `n` is negative and the result is an empty vector.
  std::vector<char> v(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return v;
}

inline std::vector<char> der(const Crl& c)
{
  unsigned char* p = nullptr;
  const int n = i2d_X509_CRL(c.get(), &p);
  std::vector<char> v(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return v;
}

inline std::shared_ptr<SignedCertificate> ours(const Cert& c)
{
  auto s = std::make_shared<SignedCertificate>();
  const std::vector<char> d = der(c);
  // The reader must consume exactly the whole encoding; a failure or leftover bytes give null,
  // which callers can test for.
  if (s->readFromVector(d, 0) != static_cast<long>(d.size()))
    return nullptr;
  return s;
}

// The caller owns the returned object and must delete it unless something else takes it over.
inline SignedCertRevList* oursCrl(const Crl& c)
{
  auto* s = new SignedCertRevList();
  const std::vector<char> d = der(c);
  if (s->readFromVector(d, 0) != static_cast<long>(d.size())) {
    delete s;
    return nullptr;
  }
  return s;
}

// A temporary directory removed with its files at the end of the scope.
class TempDir {
public:
  TempDir()
  {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/certpath_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path = d != nullptr ? d : "";
  }
  ~TempDir()
  {
    // The error code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!path.empty())
      std::filesystem::remove_all(path, ec);
  }
  // Two copies would each remove the same directory, the first while the other still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

inline void appendPem(const std::string& file, const Cert& c)
{
  // Append mode lets repeated calls collect several certificates in one PEM file, as opensslVerify
  // does for the intermediates.
  FILE* f = std::fopen(file.c_str(), "a");
  PEM_write_X509(f, c.get());
  std::fclose(f);
}
inline void appendPem(const std::string& file, const Crl& c)
{
  FILE* f = std::fopen(file.c_str(), "a");
  PEM_write_X509_CRL(f, c.get());
  std::fclose(f);
}

// `openssl verify -x509_strict -crl_check_all -attime T` of the end entity over
// the anchor, the intermediates and the CRLs: true when it accepts.
inline bool opensslVerify(const Cert& anchor, const std::vector<Cert>& intermediates, const std::vector<Crl>& crls,
                          const Cert& ee, std::time_t at)
{
  TempDir dir;
  const std::string root = dir.path + "/root.pem";
  const std::string inter = dir.path + "/inter.pem";
  const std::string crlFile = dir.path + "/crls.pem";
  const std::string leaf = dir.path + "/ee.pem";
  appendPem(root, anchor);
  for (const Cert& c : intermediates)
    appendPem(inter, c);
  for (const Crl& c : crls)
    appendPem(crlFile, c);
  appendPem(leaf, ee);
  std::string cmd = "openssl verify -x509_strict -crl_check_all -attime " + std::to_string(static_cast<long long>(at)) +
                    " -CAfile '" + root + "'";
  // The file exists only if something was appended to it, so the option is passed only then; the
  // CRL file below follows the same rule.
  if (!intermediates.empty())
    cmd += " -untrusted '" + inter + "'";
  if (!crls.empty())
    cmd += " -CRLfile '" + crlFile + "'";
  cmd += " '" + leaf + "' > /dev/null 2>&1";
  // Only exit status 0 counts as acceptance, so a command that cannot be run also reads as a
  // refusal.
  return std::system(cmd.c_str()) == 0;
}

}  // namespace certpath_test
