// Look-ups of certificates and CRLs by name in the databases, file and memory:
// names that differ only in case, in insignificant white space or in the
// string type (PrintableString or UTF8String) find each other both ways,
// other names do not; the stored names stay as they were written. A file
// store written before name matching opens and finds what it found.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crl.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "src/src/certstore/crldb.h"
#include "src/src/certstore/crtdb.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;
using Blob = std::vector<char>;

// One attribute of a name: its field, string type and value.
struct Field {
  const char* field;
  int type;
  const char* value;
};
using Name = std::vector<Field>;

X509_NAME* opensslName(const Name& name)
{
  X509_NAME* n = X509_NAME_new();
  for (const Field& f : name)
    X509_NAME_add_entry_by_txt(n, f.field, f.type, reinterpret_cast<const unsigned char*>(f.value), -1, -1, 0);
  return n;
}

std::shared_ptr<EVP_PKEY> signingKey()
{
  static std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  return key;
}

template <class T, class F>
Blob derOf(T* object, F i2d)
{
  unsigned char* out = nullptr;
  const int n = i2d(object, &out);
  Blob b(out, out + (n > 0 ? n : 0));
  OPENSSL_free(out);
  return b;
}

// A certificate of `subject` issued under the name `issuer`: a CA's, or an
// end entity's.
Blob makeCert(const Name& issuer, const Name& subject, long serial, bool ca = true)
{
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -86400L);
  X509_gmtime_adj(X509_getm_notAfter(c), 365 * 86400L);
  X509_NAME* i = opensslName(issuer);
  X509_NAME* s = opensslName(subject);
  X509_set_issuer_name(c, i);
  X509_set_subject_name(c, s);
  X509_NAME_free(i);
  X509_NAME_free(s);
  X509_set_pubkey(c, signingKey().get());
  X509V3_CTX v3;
  X509V3_set_ctx(&v3, c, c, nullptr, nullptr, 0);
  X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  X509_add_ext(c, bc, -1);
  X509_EXTENSION_free(bc);
  X509_sign(c, signingKey().get(), EVP_sha256());
  const Blob der = derOf(c, i2d_X509);
  X509_free(c);
  return der;
}

// A CRL of `issuer` issued `age` seconds ago.
Blob makeCrl(const Name& issuer, long age = 3600)
{
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_NAME* i = opensslName(issuer);
  X509_CRL_set_issuer_name(crl, i);
  X509_NAME_free(i);
  ASN1_TIME* now = X509_gmtime_adj(nullptr, -age);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 30 * 86400L);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, next);
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  X509_CRL_sign(crl, signingKey().get(), EVP_sha256());
  const Blob der = derOf(crl, i2d_X509_CRL);
  X509_CRL_free(crl);
  return der;
}

DistinguishedName oursOf(const Name& name)
{
  X509_NAME* n = opensslName(name);
  const Blob der = derOf(n, i2d_X509_NAME);
  X509_NAME_free(n);
  DistinguishedName dn;
  EXPECT_EQ(dn.readFromVector(der, 0), static_cast<long>(der.size()));
  return dn;
}

template <class T>
std::unique_ptr<T> decoded(const Blob& der)
{
  auto o = std::make_unique<T>();
  EXPECT_EQ(o->readFromVector(der, 0), static_cast<long>(der.size()));
  return o;
}

constexpr int kPrintable = V_ASN1_PRINTABLESTRING;
constexpr int kUtf8 = V_ASN1_UTF8STRING;

// The name of the stores, as PrintableString throughout.
const Name kStored = {{"C", kPrintable, "US"}, {"O", kPrintable, "Test Certificates 2011"},
                      {"CN", kPrintable, "Good CA"}};
// The name the CA certificate of the stores is issued under.
const Name kRoot = {{"C", kPrintable, "US"}, {"O", kPrintable, "Test Certificates 2011"},
                    {"CN", kPrintable, "Trust Anchor"}};
constexpr long kSerial = 0x4711;
// What storing a CRL older than the one of its series answers.
constexpr CommonError kOutdated = static_cast<CommonError>(6);

// The subject of the end entity stored beside a CA of `name`: that name and
// one attribute more.
Name endEntityOf(Name name)
{
  name.push_back({"OU", kPrintable, "People"});
  return name;
}

// What the look-ups by one name find.
struct Found {
  bool crl = false, crlByIssuer = false, byIssuerSerial = false, byIssuerKeyId = false, bySubject = false,
       endEntityBySubject = false;
};

// A database behind a context, with the certificate and CRL fronts over it.
class NameStore : public ::testing::Test {
protected:
  NameStore() : crls(&ctx) {}
  ~NameStore() override { ctx.dbManager.deinit(); }

  // Binds the fronts to a new, empty database, or to the file store at `dir`.
  void open(const std::string& dir = std::string())
  {
    static std::atomic<int> counter{0};
    const std::string name = "dbnamematch" + std::to_string(counter++);
    ctx.dbManager.deinit();
    if (fileDb || !dir.empty()) {
      const std::string at = dir.empty() ? scratch.file(name) + "/" : dir;
      fs::create_directories(at);
      config.setAttr("dbtype", "morvelan");
      config.setAttr("db", at.c_str());
    } else {
      config.setAttr("dbtype", "w pamieci");
      config.setAttr("dbname", name.c_str());
    }
    ctx.dbManager.init(&config);
    if (dir.empty()) {
      EXPECT_EQ(ctx.dbManager.createDb(), 1);
    }
    certs.init(&ctx);
  }

  // Stores a CA certificate of `name` (issued under kRoot), one issued under
  // `name` with kSerial, an end entity's of endEntityOf(name) and a CRL of
  // `name`.
  void store(const Name& name)
  {
    auto person = decoded<SignedCertificate>(makeCert(kRoot, endEntityOf(name), 2, false));
    ASSERT_EQ(certs.insert(*person), 1);
    auto ca = decoded<SignedCertificate>(makeCert(kRoot, name, 1));
    auto ee = decoded<SignedCertificate>(makeCert(name, {{"CN", kUtf8, "Subordinate"}}, kSerial));
    auto crl = decoded<SignedCertRevList>(makeCrl(name));
    ASSERT_EQ(certs.insert(*ca), 1);
    ASSERT_EQ(certs.insert(*ee), 1);
    ASSERT_EQ(crls.insert(*crl), CE_OK);
  }

  // What the look-ups by `name` find: the CRL through both CRL finds, the
  // certificate issued under it by issuer and serial and by issuer and key
  // identifier, the CA certificate by subject.
  Found lookUp(const Name& name)
  {
    const DistinguishedName dn = oursOf(name);
    Found f;
    SignedCertRevList* crl = nullptr;
    EXPECT_EQ(crls.find(&crl, dn, true, nullptr, nullptr), CE_OK);
    f.crl = crl != nullptr;
    delete crl;
    ASNsequenceList<SignedCertRevList> list;
    EXPECT_EQ(crls.findCrlsByIssuer(dn, list), CE_OK);
    f.crlByIssuer = list.GetCount() == 1;
    ASNinteger serial;
    serial.buildHex("4711");
    SignedCertificate cert;
    f.byIssuerSerial = certs.find(cert, nullptr, dn, serial) == 1;
    ASNsequenceList<SignedCertificate> bySubject;
    f.bySubject = certs.find(bySubject, nullptr, dn, 0) == 1 && bySubject.GetCount() == 1;
    ASNsequenceList<SignedCertificate> endEntity;
    f.endEntityBySubject =
        certs.find(endEntity, nullptr, oursOf(endEntityOf(name)), 0) == 1 && endEntity.GetCount() == 1;
    if (f.byIssuerSerial) {
      const std::vector<char> id = CrtDb::keyIdOf(cert);
      ASNoctstr keyId;
      keyId.build(id.data(), static_cast<unsigned long>(id.size()));
      ASNsequenceList<SignedCertificate> byKey;
      f.byIssuerKeyId = certs.find(byKey, nullptr, dn, keyId, 0) == 1 && byKey.GetCount() >= 1;
    }
    return f;
  }

  bool fileDb = true;
  suitetest::ScratchDir scratch;
  MRVctx ctx;
  DbConfig config;
  CrtDb certs;
  CRLdb crls;
};

// Both database kinds: file and memory.
class DbNameMatch : public NameStore, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override { fileDb = GetParam(); }
};

Name withValues(int type, const char* o, const char* cn)
{
  return {{"C", kPrintable, "US"}, {"O", type, o}, {"CN", type, cn}};
}

struct Variant {
  const char* what;
  Name name;
  bool matches;
};

const std::vector<Variant> kVariants = {
    {"case", withValues(kPrintable, "TEST CERTIFICATES 2011", "good ca"), true},
    {"white space", withValues(kPrintable, "  Test   Certificates 2011 ", "Good  CA "), true},
    {"UTF8String", withValues(kUtf8, "Test Certificates 2011", "Good CA"), true},
    {"case, white space and UTF8String", withValues(kUtf8, "test certificates  2011", " GOOD CA"), true},
    {"another common name", withValues(kPrintable, "Test Certificates 2011", "Good CB"), false},
    {"a space inside a word", withValues(kPrintable, "Test Certificates 2011", "Go od CA"), false},
    {"one attribute less", {{"C", kPrintable, "US"}, {"CN", kPrintable, "Good CA"}}, false},
};

// `withEndEntity`: the store holds the end entity of store().
void expectFound(const char* way, const Found& f, bool expected, bool withEndEntity = true)
{
  SCOPED_TRACE(way);
  EXPECT_EQ(f.crl, expected);
  EXPECT_EQ(f.crlByIssuer, expected);
  EXPECT_EQ(f.byIssuerSerial, expected);
  EXPECT_EQ(f.byIssuerKeyId, expected);
  EXPECT_EQ(f.bySubject, expected);
  EXPECT_EQ(f.endEntityBySubject, expected && withEndEntity);
}

TEST_P(DbNameMatch, NamesFindEachOtherBothWays)
{
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.what);
    open();
    store(kStored);
    expectFound("stored name", lookUp(kStored), true);
    expectFound("variant looked up", lookUp(v.name), v.matches);
    open();
    store(v.name);
    expectFound("variant stored", lookUp(kStored), v.matches);
  }
}

// A certificate stored under one spelling and a CRL under another: the CRL
// is found for the certificate's issuer and the stored issuer keeps its
// spelling and string type.
TEST_P(DbNameMatch, StoredNamesKeepTheirSpelling)
{
  open();
  store(kVariants[3].name);
  ASNinteger serial;
  serial.buildHex("4711");
  SignedCertificate cert;
  ASSERT_EQ(certs.find(cert, nullptr, oursOf(kStored), serial), 1);
  std::vector<char> issuer, written;
  ASSERT_GT(cert.tbsCertificate.issuer.writeToVector(issuer), 0);
  ASSERT_GT(oursOf(kVariants[3].name).writeToVector(written), 0);
  EXPECT_EQ(issuer, written);
  SignedCertRevList* crl = nullptr;
  ASSERT_EQ(crls.find(&crl, cert.tbsCertificate.issuer, false, nullptr, nullptr), CE_OK);
  ASSERT_NE(crl, nullptr);
  std::unique_ptr<SignedCertRevList> owned(crl);
  std::vector<char> crlIssuer;
  ASSERT_GT(owned->tbsCertList.issuer.writeToVector(crlIssuer), 0);
  EXPECT_EQ(crlIssuer, written);
}

// A CRL issued under another spelling of a stored CRL's issuer belongs to the
// same series: a newer one replaces it, an older one is refused as outdated;
// under another name it starts a series of its own.
TEST_P(DbNameMatch, NewCrlJoinsTheSeriesOfItsIssuer)
{
  struct Row {
    const char* what;
    const Variant& variant;
    long age;  // of the new CRL, the stored one is an hour old
    CommonError inserted;
    int stored;  // CRLs in the store afterwards
    bool newKept;
  };
  const Row rows[] = {
      {"newer, case", kVariants[0], 60, CE_OK, 1, true},
      {"newer, white space and UTF8String", kVariants[3], 60, CE_OK, 1, true},
      {"older, white space", kVariants[1], 7200, kOutdated, 1, false},
      {"newer, another name", kVariants[4], 60, CE_OK, 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    open();
    auto first = decoded<SignedCertRevList>(makeCrl(kStored));
    ASSERT_EQ(crls.insert(*first), CE_OK);
    const Blob der = makeCrl(r.variant.name, r.age);
    auto second = decoded<SignedCertRevList>(der);
    EXPECT_EQ(crls.insert(*second), r.inserted);
    ASNsequenceList<SignedCertRevList> all;
    ASSERT_EQ(crls.getAllCRLs(all), CE_OK);
    EXPECT_EQ(all.GetCount(), r.stored);
    bool newFound = false;
    for (__ListPosition* p = all.GetHeadPosition(); p != nullptr;) {
      std::vector<char> bytes;
      ASSERT_GT(all.GetNext(p)->writeToVector(bytes), 0);
      newFound = newFound || bytes == der;
    }
    EXPECT_EQ(newFound, r.newKept);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbNameMatch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "File" : "Memory"; });

// A file store written before names were matched (its certificate and CRL
// under kStored, as the store() of this test writes them): it opens as it is,
// finds what it found, finds the variants now, and the look-ups leave its
// files as they were.
TEST_F(NameStore, OldStoreFindsWhatItFound)
{
  const fs::path from = fs::path(SUITE_TESTDATA_DIR) / "name-store";
  const fs::path dir = fs::path(scratch.path()) / "old";
  fs::copy(from, dir, fs::copy_options::recursive);
  auto contents = [&] {
    std::vector<std::pair<std::string, Blob>> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "db.lck")
        files.emplace_back(e.path().filename().string(), suitetest::readFile<Blob>(e.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = contents();
  ASSERT_GT(before.size(), 5u);
  open(dir.string() + "/");
  expectFound("stored name", lookUp(kStored), true, false);
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.what);
    expectFound("variant", lookUp(v.name), v.matches, false);
  }
  ctx.dbManager.deinit();
  EXPECT_TRUE(contents() == before) << "the look-ups changed the store";
}

}  // namespace
