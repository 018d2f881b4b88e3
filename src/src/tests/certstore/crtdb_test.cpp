// The certificate database front over a memory and a file database: the lookup
// keys against the openssl command line, the finds over generated certificates
// (e-mail in subject and subjectAltName, a BMPString common name, one serial
// under two issuers, long name-field values the store cuts), removal and purge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/src/certstore/crtdb.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;
using Blob = std::vector<char>;

std::string hexOf(const Blob& b)
{
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (char c : b) {
    s += d[(static_cast<unsigned char>(c) >> 4) & 15];
    s += d[static_cast<unsigned char>(c) & 15];
  }
  return s;
}

// Upper-case hex digits of a text, every other character dropped.
std::string hexDigits(const std::string& text)
{
  std::string s;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::unique_ptr<SignedCertificate> certOf(const Blob& der)
{
  auto c = std::make_unique<SignedCertificate>();
  EXPECT_EQ(c->readFromVector(der, 0), static_cast<long>(der.size()));
  return c;
}

Blob derOf(const ASNobject& o)
{
  Blob v;
  EXPECT_GT(o.writeToVector(v), 0);
  return v;
}

// The certificates the tests use, made once with the openssl command line.
struct Certs {
  suitetest::ScratchDir dir;
  std::map<std::string, Blob> der;
  std::string longValue;  // 140 bytes, for the name field the store cuts

  bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(dir, cmd, out);
    EXPECT_TRUE(ok) << cmd << "\n" << out;
    return ok;
  }

  void ca(const std::string& name)
  {
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name + ".key -out " + name +
       ".pem -subj /CN=" + name + " -days 30 -config d.cnf -addext basicConstraints=critical,CA:TRUE");
    load(name);
  }

  // A leaf under `issuer` with the given subject, serial and extension lines.
  void leaf(const std::string& name, const std::string& issuer, const std::string& subject, const std::string& serial,
            const std::string& ext, const std::string& days = "20")
  {
    suitetest::writeFile(dir.file(name + ".ext"), "subjectKeyIdentifier=hash\n" + ext);
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
       ".key -config d.cnf -utf8 -subj '" + subject + "' -out " + name + ".csr");
    sh("openssl x509 -req -in " + name + ".csr -CA " + issuer + ".pem -CAkey " + issuer + ".key -set_serial " +
       serial + " -days " + days + " -extfile " + name + ".ext -out " + name + ".pem");
    load(name);
  }

  void load(const std::string& name)
  {
    sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    der[name] = suitetest::readFile<Blob>(dir.file(name + ".der"));
  }

  Certs()
  {
    // The default string mask writes a common name outside Latin-1 as a BMPString.
    suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\nstring_mask=default\n[dn]\n");
    longValue = std::string(130, 'q') + "tail-one";
    ca("CA1");
    ca("CA2");
    leaf("alice", "CA1", "/CN=Alice/emailAddress=Alice@Example.com", "0x1001",
         "keyUsage=digitalSignature\nsubjectAltName=email:alice@EXAMPLE.com,email:Second@Example.org\n");
    leaf("carol", "CA2", "/CN=Carol", "0x1001", "keyUsage=keyEncipherment\n");
    leaf("dave", "CA1", "/CN=Dave", "0x2002", "subjectAltName=email:Dave@Example.NET\n");
    leaf("bmp", "CA1", "/CN=Zażółć", "0x3003", "");
    leaf("long1", "CA1", "/CN=Long1/description=" + longValue, "0x4001", "");
    leaf("long2", "CA1", "/CN=Long2/description=" + std::string(130, 'q') + "tail-two", "0x4002", "");
  }
};

Certs& certs()
{
  static Certs* c = new Certs();
  return *c;
}

// ---- keys against openssl ----

// The element at the first asn1parse line that holds every one of `marks`:
// offset, header length and content length.
struct Tlv {
  long off = -1, hl = 0, len = 0;
};

Tlv tlvAt(const std::string& parse, std::initializer_list<const char*> marks)
{
  std::istringstream in(parse);
  std::string line;
  while (std::getline(in, line)) {
    bool all = true;
    for (const char* m : marks)
      all = all && line.find(m) != std::string::npos;
    if (!all)
      continue;
    Tlv t;
    if (std::sscanf(line.c_str(), " %ld:d=%*d hl=%ld l=%ld", &t.off, &t.hl, &t.len) == 3)
      return t;
  }
  return Tlv();
}

std::string opensslSha1(suitetest::ScratchDir& dir, const Blob& bytes)
{
  suitetest::writeFile(dir.file("part.bin"), std::string(bytes.begin(), bytes.end()));
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, "openssl dgst -sha1 -r part.bin", out)) << out;
  return hexDigits(out.substr(0, 40));
}

TEST(CrtDbKeys, MatchOpenssl)
{
  Certs& c = certs();
  std::vector<std::pair<std::string, Blob>> all(c.der.begin(), c.der.end());
  int system = 0;
  for (const auto& e : fs::directory_iterator("/etc/ssl/certs")) {
    if (system == 3)
      break;
    if (e.path().extension() != ".pem" || !e.is_regular_file())
      continue;
    std::string out;
    if (!suitetest::run(c.dir, "openssl x509 -in '" + e.path().string() + "' -outform DER -out sys.der", out))
      continue;
    all.emplace_back(e.path().filename().string(), suitetest::readFile<Blob>(c.dir.file("sys.der")));
    ++system;
  }
  ASSERT_GE(all.size(), 8u);

  for (const auto& [name, der] : all) {
    SCOPED_TRACE(name);
    suitetest::writeFile(c.dir.file("k.der"), std::string(der.begin(), der.end()));
    auto cert = certOf(der);
    CrtDbKeys keys;
    ASSERT_TRUE(CrtDb::computeKeys(*cert, keys));

    std::string parse;
    ASSERT_TRUE(suitetest::run(c.dir, "openssl asn1parse -inform DER -in k.der", parse));
    const Tlv ser = tlvAt(parse, {"d=2", "prim: INTEGER"});
    ASSERT_GE(ser.off, 0);
    EXPECT_EQ(hexOf(keys.serNumHash),
              opensslSha1(c.dir, Blob(der.begin() + ser.off, der.begin() + ser.off + ser.hl + ser.len)));

    // The key identifier is the SHA-1 of the subjectPublicKey bits, whatever
    // the certificate's own extension says.
    std::string pub;
    ASSERT_TRUE(suitetest::run(c.dir,
                               "openssl x509 -inform DER -in k.der -noout -pubkey | openssl pkey -pubin -outform DER "
                               "-out pub.der && openssl asn1parse -inform DER -in pub.der",
                               pub));
    const Tlv bits = tlvAt(pub, {"d=1", "BIT STRING"});
    ASSERT_GE(bits.off, 0);
    const Blob pubDer = suitetest::readFile<Blob>(c.dir.file("pub.der"));
    EXPECT_EQ(hexOf(keys.keyId), opensslSha1(c.dir, Blob(pubDer.begin() + bits.off + bits.hl + 1,
                                                         pubDer.begin() + bits.off + bits.hl + bits.len)));
    if (c.der.count(name)) {
      std::string ski;
      ASSERT_TRUE(suitetest::run(c.dir, "openssl x509 -inform DER -in k.der -noout -ext subjectKeyIdentifier", ski));
      EXPECT_EQ(hexOf(keys.keyId), hexDigits(ski.substr(ski.find('\n') + 1)));
    }

    std::string fp;
    ASSERT_TRUE(suitetest::run(c.dir, "openssl x509 -inform DER -in k.der -noout -fingerprint -sha1", fp));
    EXPECT_EQ(hexOf(keys.crtHash), hexDigits(fp.substr(fp.find('=') + 1)));
    EXPECT_EQ(keys.encoding, der);
  }
}

TEST(CrtDbKeys, NameFieldsAndEmail)
{
  Certs& c = certs();
  struct Case {
    const char* cert;
    std::vector<std::pair<char, std::string>> fields;
    const char* email;
    bool isCa;
  };
  const Case cases[] = {
      // The subject address and the first alternative differ only in case: one
      // field; the later, different alternative is the e-mail key.
      {"alice",
       {{'n', "ALICE"}, {'e', "ALICE@EXAMPLE.COM"}, {'e', "SECOND@EXAMPLE.ORG"}},
       "SECOND@EXAMPLE.ORG",
       false},
      {"dave", {{'n', "DAVE"}, {'e', "DAVE@EXAMPLE.NET"}}, "DAVE@EXAMPLE.NET", false},
      {"bmp", {{'n', "ZAŻÓŁĆ"}}, "", false},
      {"CA1", {{'n', "CA1"}}, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cert);
    auto cert = certOf(c.der[k.cert]);
    CrtDbKeys keys;
    ASSERT_TRUE(CrtDb::computeKeys(*cert, keys));
    std::vector<std::pair<char, std::string>> got;
    for (const DnFld& f : keys.fields)
      got.emplace_back(f.type, f.value);
    EXPECT_EQ(got, k.fields);
    EXPECT_EQ(keys.email, k.email);
    EXPECT_EQ(keys.isCa, k.isCa);
  }
}

TEST(CrtDbKeys, InsertUnboundAnswersZero)
{
  CrtDb db;
  auto cert = certOf(certs().der["alice"]);
  EXPECT_EQ(db.insert(*cert), 0);
}

// A front with no database behind it, never bound or bound to a context
// whose manager has no database: every operation fails with 0, nothing
// crashes or asserts.
TEST(CrtDbUnbound, EveryOperationFails)
{
  MRVctx noDb;
  for (MRVctx* ctx : {static_cast<MRVctx*>(nullptr), &noDb}) {
    SCOPED_TRACE(ctx == nullptr ? "never bound" : "manager without a database");
    CrtDb db;
    if (ctx != nullptr)
      db.init(ctx);
    EXPECT_EQ(db.top(), 0);
    EXPECT_EQ(db.next(), 0);
    EXPECT_EQ(db.prev(), 0);
    int id = 7;
    EXPECT_EQ(db.getCrtId(id), 0);
    EXPECT_EQ(db.setCrtId(1), 0);
    EXPECT_EQ(db.deleteCert(), 0);
    SignedCertificate c;
    CertificateInfo info;
    EXPECT_EQ(db.get(c), 0);
    EXPECT_EQ(db.get(c, &info), 0);
    auto alice = certOf(certs().der["alice"]);
    EXPECT_EQ(db.insert(*alice), 0);
    EXPECT_EQ(db.removeCert(*alice), 0);
    int removed = -1, kept = 0;
    EXPECT_EQ(db.removeCertsOverTime(0, &removed, &kept), 0);
    ASNsequenceList<SignedCertificate> out;
    EXPECT_EQ(db.findCaCerts(out), 0);
    EXPECT_EQ(db.find(out, nullptr, alice->tbsCertificate.serialNumber), 0);
    EXPECT_EQ(db.find(out, nullptr, alice->tbsCertificate.subject, 0), 0);
    EXPECT_EQ(db.find(out, nullptr, "alice@example.com", 0), 0);
    EXPECT_EQ(out.GetCount(), 0);
  }
}

// ---- the front over a database ----

class CrtDbTest : public ::testing::TestWithParam<bool> {
protected:
  CrtDbTest() { fresh(); }
  ~CrtDbTest() override { m_ctx.dbManager.deinit(); }

  // Binds the front to a new, empty database of the test's kind.
  void fresh()
  {
    static std::atomic<int> counter{0};
    const std::string name = "crtdb" + std::to_string(counter++);
    m_ctx.dbManager.deinit();
    if (GetParam()) {
      const std::string dir = m_dir.file(name) + "/";
      fs::create_directories(dir);
      m_config.setAttr("dbtype", "morvelan");
      m_config.setAttr("db", dir.c_str());
    } else {
      m_config.setAttr("dbtype", "w pamieci");
      m_config.setAttr("dbname", name.c_str());
    }
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    m_db.init(&m_ctx);
  }

  void insertAll()
  {
    for (const auto& [name, der] : certs().der) {
      auto c = certOf(der);
      ASSERT_EQ(m_db.insert(*c), 1) << name;
      ASSERT_EQ(m_db.insert(*c), 1) << "again " << name;
    }
  }

  // The names of the certificates in a result list, in order.
  static std::vector<std::string> namesOf(ASNsequenceList<SignedCertificate>& list)
  {
    std::vector<std::string> out;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
      const Blob der = derOf(*list.GetNext(p));
      std::string name = "?";
      for (const auto& [n, d] : certs().der)
        if (d == der)
          name = n;
      out.push_back(name);
    }
    return out;
  }

  // Every stored certificate, by walking the cursor.
  std::vector<std::string> stored()
  {
    ASNsequenceList<SignedCertificate> list;
    for (int r = m_db.top(); r == 1; r = m_db.next()) {
      auto c = std::make_unique<SignedCertificate>();
      EXPECT_EQ(m_db.get(*c), 1);
      list.AddTail(c.release());
    }
    auto names = namesOf(list);
    std::sort(names.begin(), names.end());
    return names;
  }

  suitetest::ScratchDir m_dir;
  DbConfig m_config;
  MRVctx m_ctx;
  CrtDb m_db;
};

enum class By { Email, Field, Serial, Subject, KeyId, CrtHash, Ca };

struct FindCase {
  const char* label;
  By by;
  const char* a;  // e-mail, field value, or the certificate whose key is asked for
  const char* b;  // field type, or the issuer of a key-identifier find
  int restrict;
  int result;
  std::vector<std::string> found;
};

TEST_P(CrtDbTest, Finds)
{
  insertAll();
  Certs& c = certs();
  const std::string sharedPrefix = std::string(130, 'Q') + "TAIL-THREE";
  const FindCase cases[] = {
      {"email in subject, other case", By::Email, "ALICE@example.COM", nullptr, 0, 1, {"alice"}},
      {"second alternative", By::Email, "second@EXAMPLE.org", nullptr, 0, 1, {"alice"}},
      {"email only in subjectAltName", By::Email, "dave@example.net", nullptr, 0, 1, {"dave"}},
      {"restricted, no keyUsage", By::Email, "dave@example.net", nullptr, 1, 1, {"dave"}},
      {"restricted, digitalSignature only", By::Email, "alice@example.com", nullptr, 1, 3, {}},
      {"unknown email", By::Email, "nobody@example.com", nullptr, 0, 3, {}},
      {"BMPString common name", By::Field, "zażółć", "2.5.4.3", 0, 1, {"bmp"}},
      {"common name, restricted, keyEncipherment", By::Field, "carol", "2.5.4.3", 1, 1, {"carol"}},
      {"type without a field letter", By::Field, "carol", "2.5.4.15", 0, 0, {}},
      {"cut value: only the full match", By::Field, c.longValue.c_str(), "2.5.4.13", 0, 1, {"long1"}},
      {"cut value: common prefix only", By::Field, sharedPrefix.c_str(), "2.5.4.13", 0, 3,
       {}},
      {"serial under two issuers", By::Serial, "alice", nullptr, 0, 1, {"alice", "carol"}},
      {"subject", By::Subject, "dave", nullptr, 0, 1, {"dave"}},
      {"subject, restricted", By::Subject, "alice", nullptr, 1, 3, {}},
      {"key identifier with its issuer", By::KeyId, "carol", "CA2", 0, 1, {"carol"}},
      {"key identifier, other issuer", By::KeyId, "carol", "CA1", 0, 3, {}},
      {"certificate hash", By::CrtHash, "bmp", nullptr, 0, 1, {"bmp"}},
      {"certificate hash, restricted", By::CrtHash, "alice", nullptr, 1, 3, {}},
      {"CA certificates", By::Ca, nullptr, nullptr, 0, 1, {"CA1", "CA2"}},
  };
  for (const FindCase& k : cases) {
    SCOPED_TRACE(k.label);
    ASNsequenceList<SignedCertificate> out;
    std::list<int> ids;
    int r = -99;
    std::unique_ptr<SignedCertificate> of = k.a && c.der.count(k.a) ? certOf(c.der[k.a]) : nullptr;
    switch (k.by) {
    case By::Email:
      r = m_db.find(out, &ids, k.a, k.restrict);
      break;
    case By::Field: {
      ASNobjectId type(k.b);
      r = m_db.find(out, &ids, type, k.a, k.restrict);
      break;
    }
    case By::Serial:
      r = m_db.find(out, &ids, of->tbsCertificate.serialNumber);
      break;
    case By::Subject:
      r = m_db.find(out, &ids, of->tbsCertificate.subject, k.restrict);
      break;
    case By::KeyId: {
      const Blob id = CrtDb::keyIdOf(*of);
      ASNoctstr key;
      key.build(id.data(), static_cast<long>(id.size()));
      r = m_db.find(out, &ids, certOf(c.der[k.b])->tbsCertificate.subject, key, k.restrict);
      break;
    }
    case By::CrtHash: {
      CrtDbKeys keys;
      ASSERT_TRUE(CrtDb::computeKeys(*of, keys));
      r = m_db.find(out, &ids, keys.crtHash, k.restrict);
      break;
    }
    case By::Ca:
      r = m_db.findCaCerts(out);
      break;
    }
    EXPECT_EQ(r, k.result);
    auto names = namesOf(out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, k.found);
    if (k.by != By::Ca) {
      EXPECT_EQ(ids.size(), names.size());
    }
  }
}

TEST_P(CrtDbTest, FindByIssuerAndSerialGivesFirstMatchAndItsId)
{
  insertAll();
  Certs& c = certs();
  auto carol = certOf(c.der["carol"]);
  SignedCertificate out;
  long id = -1;
  ASSERT_EQ(m_db.find(out, &id, carol->tbsCertificate.issuer, carol->tbsCertificate.serialNumber), 1);
  EXPECT_EQ(derOf(out), c.der["carol"]);
  ASSERT_EQ(m_db.setCrtId(static_cast<int>(id)), 1);
  SignedCertificate atId;
  ASSERT_EQ(m_db.get(atId), 1);
  EXPECT_EQ(derOf(atId), c.der["carol"]);

  auto dave = certOf(c.der["dave"]);
  EXPECT_EQ(m_db.find(out, nullptr, carol->tbsCertificate.issuer, dave->tbsCertificate.serialNumber), 3);
}

TEST_P(CrtDbTest, GetFillsTheSummary)
{
  Certs& c = certs();
  struct Case {
    const char* cert;
    const char* email;
    uint32_t encryptionUsage;
  };
  // The subject address comes before the alternatives, in its own case;
  // digitalSignature alone leaves the usage field as it was.
  const Case cases[] = {{"alice", "Alice@Example.com", 0}, {"carol", "", 1}, {"dave", "Dave@Example.NET", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cert);
    fresh();
    auto cert = certOf(c.der[k.cert]);
    ASSERT_EQ(m_db.insert(*cert), 1);
    ASSERT_EQ(m_db.top(), 1);
    SignedCertificate out;
    CertificateInfo info;
    ASSERT_EQ(m_db.get(out, &info), 1);
    EXPECT_STREQ(info.email, k.email);
    EXPECT_EQ(info.encryptionUsage, k.encryptionUsage);
    EXPECT_EQ(info.serialNumber.getHex(true), cert->tbsCertificate.serialNumber.getHex(true));
    const Blob& der = c.der[k.cert];
    ASSERT_EQ(info.encoding.length(), static_cast<int64_t>(der.size()));
    EXPECT_EQ(0, std::memcmp(info.encoding[0], der.data(), der.size()));

    // The old subject hash of openssl is the first four octets of that MD5, little-endian.
    suitetest::writeFile(c.dir.file("g.der"), std::string(der.begin(), der.end()));
    std::string hash;
    ASSERT_TRUE(suitetest::run(c.dir, "openssl x509 -inform DER -in g.der -noout -subject_hash_old", hash));
    char mine[9];
    std::snprintf(mine, sizeof mine, "%02x%02x%02x%02x", info.sbjDnDigest[3], info.sbjDnDigest[2],
                  info.sbjDnDigest[1], info.sbjDnDigest[0]);
    EXPECT_EQ(hash.substr(0, 8), mine);
  }
}

TEST_P(CrtDbTest, ShortCertificateHashIsRefused)
{
  insertAll();
  CrtDbKeys keys;
  ASSERT_TRUE(CrtDb::computeKeys(*certOf(certs().der["bmp"]), keys));
  ASNsequenceList<SignedCertificate> out;
  const Blob shortHash(keys.crtHash.begin(), keys.crtHash.begin() + 19);
  EXPECT_EQ(m_db.find(out, nullptr, shortHash, 0), 0);
  EXPECT_EQ(m_db.find(out, nullptr, Blob(), 0), 0);
  EXPECT_EQ(out.GetCount(), 0);
}

TEST_P(CrtDbTest, RemoveCert)
{
  auto alice = certOf(certs().der["alice"]);
  EXPECT_EQ(m_db.removeCert(*alice), 3);  // empty store
  auto carol = certOf(certs().der["carol"]);
  auto dave = certOf(certs().der["dave"]);
  ASSERT_EQ(m_db.insert(*carol), 1);
  ASSERT_EQ(m_db.insert(*dave), 1);
  // Same serial as carol, other issuer: not stored, nothing deleted.
  EXPECT_EQ(m_db.removeCert(*alice), 1);
  EXPECT_EQ(stored(), (std::vector<std::string>{"carol", "dave"}));
  EXPECT_EQ(m_db.removeCert(*carol), 1);
  EXPECT_EQ(stored(), (std::vector<std::string>{"dave"}));
  ASNsequenceList<SignedCertificate> out;
  EXPECT_EQ(m_db.find(out, nullptr, carol->tbsCertificate.serialNumber), 3);
  EXPECT_EQ(m_db.removeCert(*dave), 1);
  EXPECT_EQ(m_db.top(), -1);
}

TEST_P(CrtDbTest, PurgeRemovesFromTheMinuteAfterNotAfter)
{
  insertAll();
  // Seconds since the epoch of every leaf's notAfter, through openssl. The
  // leaves were made one after another, so their times may differ by a second.
  long firstEnd = 0, lastEnd = 0;
  for (const auto& [name, der] : certs().der) {
    if (name.rfind("CA", 0) == 0)
      continue;  // the CAs have 30 days, the leaves 20
    std::string end;
    suitetest::writeFile(certs().dir.file("p.der"), std::string(der.begin(), der.end()));
    ASSERT_TRUE(suitetest::run(certs().dir, "date -u -d \"$(openssl x509 -inform DER -in p.der -noout -enddate | "
                                            "cut -d= -f2)\" +%s",
                               end));
    const long t = std::stol(end);
    firstEnd = firstEnd == 0 ? t : std::min(firstEnd, t);
    lastEnd = std::max(lastEnd, t);
  }
  const long notAfter = firstEnd;
  const size_t total = certs().der.size();

  int removed = -5, kept = 0;
  ASSERT_EQ(m_db.removeCertsOverTime(notAfter, &removed, &kept), 1);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(kept, static_cast<int>(total));

  removed = -5;
  kept = 0;
  ASSERT_EQ(m_db.removeCertsOverTime(lastEnd + 60, &removed, &kept), 1);
  // Every leaf has 20 days: all but the two CAs go.
  EXPECT_EQ(removed, static_cast<int>(total) - 2);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(stored(), (std::vector<std::string>{"CA1", "CA2"}));

  removed = -5;
  kept = 7;
  ASSERT_EQ(m_db.rebuild(0, &removed, &kept), 1);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(kept, 9);
}

TEST_P(CrtDbTest, EmptyStore)
{
  SignedCertificate c;
  EXPECT_EQ(m_db.get(c), 0);
  int removed = -1, kept = 0;
  EXPECT_EQ(m_db.removeCertsOverTime(0, &removed, &kept), 1);
  EXPECT_EQ(removed, 0);
  ASNsequenceList<SignedCertificate> out;
  EXPECT_EQ(m_db.findCaCerts(out), 3);
}

INSTANTIATE_TEST_SUITE_P(Db, CrtDbTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

}  // namespace
