// Name constraints over a path: a CA's permitted and excluded subtrees of
// every form we check against the names of the certificate below it (its
// subject, the e-mail attribute in it, its alternative names). Certificates
// are made by libcrypto, whose own path validation is the oracle of each
// verdict; a critical constraint on a form we do not check stops the path
// while it is built.
#include <gtest/gtest.h>

#include <openssl/conf.h>
#include <openssl/objects.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <utility>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/validation/nameconstr.h"

using namespace certpath_test;

namespace {

// Sections the extension values may name (dirName:...).
const char* const kSections =
    "[allowed]\nO = Path Tests\nOU = Allowed\n"
    "[allowedCaps]\nO = PATH TESTS\nOU = allowed\n"
    "[banned]\nO = Path Tests\n0.OU = Allowed\n1.OU = Banned\n"
    "[elsewhere]\nO = Path Tests\nOU = Other\n";

using Subject = std::vector<std::pair<const char*, const char*>>;

// A certificate with the subject `subject` and the extensions `exts` (NID,
// value in the openssl configuration syntax), issued by (issuer, issuerKey);
// self-signed without an issuer.
Cert make(const Subject& subject, bool ca, const std::vector<std::pair<int, std::string>>& exts, const Key& key,
          const Cert& issuer, const Key& issuerKey, long serial)
{
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -86400L);
  X509_gmtime_adj(X509_getm_notAfter(c), 86400L * 30);
  X509_NAME* n = X509_NAME_new();
  for (const auto& e : subject)
    X509_NAME_add_entry_by_txt(n, e.first, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(e.second), -1, -1,
                               0);
  X509_set_subject_name(c, n);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer.get()) : n);
  X509_NAME_free(n);
  X509_set_pubkey(c, key.get());
  CONF* conf = NCONF_new(nullptr);
  BIO* b = BIO_new_mem_buf(kSections, -1);
  long line = 0;
  NCONF_load_bio(conf, b, &line);
  BIO_free(b);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer ? issuer.get() : c, c, nullptr, nullptr, 0);
  X509V3_set_nconf(&ctx, conf);
  std::vector<std::pair<int, std::string>> all = {{NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE"}};
  all.insert(all.end(), exts.begin(), exts.end());
  for (const auto& e : all) {
    X509_EXTENSION* x = X509V3_EXT_nconf_nid(conf, &ctx, e.first, e.second.c_str());
    EXPECT_NE(x, nullptr) << e.second;
    if (x != nullptr) {
      X509_add_ext(c, x, -1);
      X509_EXTENSION_free(x);
    }
  }
  NCONF_free(conf);
  X509_sign(c, issuerKey ? issuerKey.get() : key.get(), EVP_sha256());
  return Cert(c, CertFree());
}

// libcrypto's verdict on root -> ca -> ee with the root trusted.
bool libcryptoAccepts(const Cert& root, const Cert& ca, const Cert& ee)
{
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root.get());
  STACK_OF(X509)* chain = sk_X509_new_null();
  sk_X509_push(chain, ca.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, ee.get(), chain);
  const bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  sk_X509_free(chain);
  X509_STORE_free(store);
  return ok;
}

const Subject kInside = {{"O", "Path Tests"}, {"OU", "Allowed"}, {"CN", "End Entity"}};

TEST(NameConstraints, SubtreesOfEveryCheckedForm)
{
  struct Case {
    const char* what;
    const char* constraints;  // the CA's nameConstraints value
    Subject subject;          // the end entity's subject
    const char* altNames;     // its subjectAltName value, or null
    bool allowed;
  };
  const Case cases[] = {
      {"DNS name in the permitted domain", "critical,permitted;DNS:example.com", kInside, "DNS:www.example.com", true},
      {"DNS name equal to the permitted domain", "critical,permitted;DNS:example.com", kInside, "DNS:Example.COM", true},
      {"DNS name outside the permitted domain", "critical,permitted;DNS:example.com", kInside, "DNS:example.org",
       false},
      {"DNS name that only ends in the same letters", "critical,permitted;DNS:example.com", kInside,
       "DNS:badexample.com", false},
      {"DNS name in an excluded domain", "critical,excluded;DNS:bad.example.com", kInside, "DNS:x.bad.example.com",
       false},
      {"DNS name beside an excluded domain", "critical,excluded;DNS:bad.example.com", kInside,
       "DNS:good.example.com", true},
      {"e-mail at a permitted host", "critical,permitted;email:example.com", kInside, "email:anna@example.com", true},
      {"e-mail at a host below a permitted host only", "critical,permitted;email:example.com", kInside,
       "email:anna@mail.example.com", false},
      {"e-mail in a permitted domain", "critical,permitted;email:.example.com", kInside,
       "email:anna@mail.example.com", true},
      {"permitted mailbox", "critical,permitted;email:anna@example.com", kInside, "email:anna@example.com", true},
      {"another mailbox at the host of a permitted mailbox", "critical,permitted;email:anna@example.com", kInside,
       "email:olga@example.com", false},
      {"excluded e-mail host", "critical,excluded;email:evil.org", kInside, "email:x@evil.org", false},
      {"e-mail attribute of the subject outside the permitted host", "critical,permitted;email:example.com",
       {{"O", "Path Tests"}, {"CN", "End Entity"}, {"emailAddress", "x@evil.org"}}, nullptr, false},
      {"e-mail attribute of the subject at the permitted host", "critical,permitted;email:example.com",
       {{"O", "Path Tests"}, {"CN", "End Entity"}, {"emailAddress", "x@example.com"}}, nullptr, true},
      {"IPv4 address in the permitted range", "critical,permitted;IP:10.0.0.0/255.0.0.0", kInside, "IP:10.1.2.3",
       true},
      {"IPv4 address outside the permitted range", "critical,permitted;IP:10.0.0.0/255.0.0.0", kInside,
       "IP:11.0.0.1", false},
      {"IPv4 address in an excluded range", "critical,excluded;IP:192.168.0.0/255.255.0.0", kInside,
       "IP:192.168.7.1", false},
      {"IPv4 address beside an excluded range", "critical,excluded;IP:192.168.0.0/255.255.0.0", kInside,
       "IP:192.169.0.1", true},
      {"IPv6 address in the permitted range", "critical,permitted;IP:2001:db8::/ffff:ffff::", kInside,
       "IP:2001:db8::1", true},
      {"IPv6 address outside the permitted range", "critical,permitted;IP:2001:db8::/ffff:ffff::", kInside,
       "IP:2001:db9::1", false},
      {"IPv4 address under an IPv6 range only", "critical,permitted;IP:2001:db8::/ffff:ffff::", kInside,
       "IP:10.0.0.1", false},
      {"URI at the permitted host", "critical,permitted;URI:host.example.com", kInside,
       "URI:http://host.example.com/path", true},
      {"URI at another host", "critical,permitted;URI:host.example.com", kInside, "URI:http://other.example.com/",
       false},
      {"URI with a port in a permitted domain", "critical,permitted;URI:.example.com", kInside,
       "URI:https://a.example.com:8443/x", true},
      {"URI at an excluded host", "critical,excluded;URI:.evil.org", kInside, "URI:http://user@www.evil.org/", false},
      {"subject in the permitted directory subtree", "critical,permitted;dirName:allowed", kInside, nullptr, true},
      {"subject in the permitted subtree written in other capitals", "critical,permitted;dirName:allowedCaps",
       kInside, nullptr, true},
      {"subject outside the permitted directory subtree", "critical,permitted;dirName:allowed",
       {{"O", "Path Tests"}, {"OU", "Other"}, {"CN", "End Entity"}}, nullptr, false},
      {"subject in an excluded directory subtree", "critical,excluded;dirName:banned",
       {{"O", "Path Tests"}, {"OU", "Allowed"}, {"OU", "Banned"}, {"CN", "End Entity"}}, nullptr, false},
      {"directory name among the alternative names outside the subtree", "critical,permitted;dirName:allowed",
       kInside, "dirName:elsewhere", false},
      {"alternative name that escapes the DNS constraint of a permitted subject",
       "critical,permitted;dirName:allowed,permitted;DNS:example.com", kInside, "DNS:www.example.org", false},
      {"a form the CA does not constrain is free", "critical,permitted;DNS:example.com", kInside,
       "email:anyone@anywhere.org", true},
  };
  const Key rootKey = ecKey();
  const Key caKey = ecKey();
  const Key eeKey = ecKey();
  const Cert root = make({{"O", "Path Tests"}, {"CN", "Root"}}, true, {}, rootKey, nullptr, nullptr, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Cert ca = make({{"O", "Path Tests"}, {"CN", "Constraining CA"}}, true,
                         {{NID_name_constraints, c.constraints}}, caKey, root, rootKey, 2);
    std::vector<std::pair<int, std::string>> eeExts;
    if (c.altNames != nullptr)
      eeExts.push_back({NID_subject_alt_name, c.altNames});
    const Cert ee = make(c.subject, false, eeExts, eeKey, ca, caKey, 3);
    ASSERT_EQ(libcryptoAccepts(root, ca, ee), c.allowed) << "the oracle disagrees with the table";

    PathNameConstraints names;
    ASSERT_TRUE(names.take(*ours(ca)));
    std::string why;
    EXPECT_EQ(names.allows(*ours(ee), why), c.allowed) << why;
    EXPECT_EQ(why.empty(), c.allowed) << why;
  }
}

TEST(NameConstraints, ConstraintsOfTwoCertificatesBothBind)
{
  // The second CA narrows the first one's domain: a name must lie in both.
  const Key key = ecKey();
  const Cert outer = make({{"CN", "Outer"}}, true, {{NID_name_constraints, "critical,permitted;DNS:example.com"}},
                          key, nullptr, nullptr, 1);
  const Cert inner = make({{"CN", "Inner"}}, true,
                          {{NID_name_constraints, "critical,permitted;DNS:org,permitted;DNS:a.example.com"}}, key,
                          outer, key, 2);
  PathNameConstraints names;
  ASSERT_TRUE(names.take(*ours(outer)));
  ASSERT_TRUE(names.take(*ours(inner)));
  struct Case {
    const char* dns;
    bool allowed;
  } cases[] = {{"DNS:x.a.example.com", true}, {"DNS:b.example.com", false}, {"DNS:example.org", false}};
  for (const Case& c : cases) {
    const Cert ee = make({{"CN", "End Entity"}}, false, {{NID_subject_alt_name, c.dns}}, key, inner, key, 3);
    std::string why;
    EXPECT_EQ(names.allows(*ours(ee), why), c.allowed) << c.dns << ": " << why;
  }
}

TEST(NameConstraints, UnreadableAlternativeNamesOnlyMatterUnderConstraints)
{
  const Key key = ecKey();
  const Cert free = make({{"CN", "Free"}}, true, {}, key, nullptr, nullptr, 1);
  const Cert bound = make({{"CN", "Bound"}}, true, {{NID_name_constraints, "critical,permitted;DNS:example.com"}},
                          key, nullptr, nullptr, 2);
  const Cert ee = make({{"CN", "End Entity"}}, false, {{NID_subject_alt_name, "DER:300582017830"}}, key, free, key, 3);
  std::string why;
  PathNameConstraints none;
  ASSERT_TRUE(none.take(*ours(free)));
  EXPECT_TRUE(none.allows(*ours(ee), why)) << why;
  PathNameConstraints some;
  ASSERT_TRUE(some.take(*ours(bound)));
  EXPECT_FALSE(some.allows(*ours(ee), why));
  EXPECT_EQ(why, "subjectAltName does not read");
}

TEST(NameConstraints, UncheckedFormsAndUnreadableValues)
{
  struct Case {
    const char* what;
    const char* constraints;
    bool accepted;
    const char* text;  // in the report when refused
  } cases[] = {
      {"critical otherName constraint", "critical,permitted;otherName:1.3.6.1.4.1.32473.5;UTF8:x", false,
       "Nieobsługiwana forma nazwy w krytycznym rozszerzeniu NameConstraints: otherName"},
      {"critical registeredID constraint", "critical,excluded;RID:1.3.6.1.4.1.32473.6", false,
       "Nieobsługiwana forma nazwy w krytycznym rozszerzeniu NameConstraints: registeredID"},
      {"the same forms when not critical", "permitted;otherName:1.3.6.1.4.1.32473.5;UTF8:x", true, nullptr},
      {"critical constraints of checked forms", "critical,permitted;DNS:example.com,excluded;IP:10.0.0.0/255.0.0.0",
       true, nullptr},
      {"an IP range without its mask", "critical,DER:3008A006300487020102", false,
       "Błędny format rozszerzenia certyfikatu: 2.5.29.30"},
      {"a value that is no NameConstraints", "critical,DER:0500", false,
       "Błędny format rozszerzenia certyfikatu: 2.5.29.30"},
  };
  const Key key = ecKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MRVctx ctx;
    const Cert ca = make({{"CN", "Constraining CA"}}, true, {{NID_name_constraints, c.constraints}}, key, nullptr,
                         nullptr, 1);
    const auto cert = ours(ca);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(ctx.certManager.hasValidExtensions(*cert, PATH_TYPE_CERTIFICATE), c.accepted);
    const std::string report(reinterpret_cast<const char*>(ctx.reportMem.pBuf),
                             static_cast<std::size_t>(ctx.reportMem.length()));
    if (c.text != nullptr) {
      EXPECT_NE(report.find(c.text), std::string::npos) << report;
    }
  }
}

}  // namespace
