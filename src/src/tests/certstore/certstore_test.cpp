// The in-memory certificate stores over certificates made with the openssl
// command line: a table of finds by e-mail address (whole addresses only, the
// domain without regard to case), subject, issuer and serial, and issuer and
// key identifier (the identifier openssl writes as subjectKeyIdentifier=hash),
// with and without the key-usage check, run over both store kinds; copies
// handed out, malformed KeyUsage values, shared and non-owning storage.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/certstore/certstore.h"
#include "suite_cli.h"

namespace {

using Blob = std::vector<char>;

// The input for one certificate. The name serves as file stem and as key of the maps, and an empty
// keyUsage leaves the extension out.
struct CertSpec {
  std::string name, subject, serial, keyUsage;
};

// The certificates of the tests, made once: self-signed, so issuer = subject.
struct Certs {
  suitetest::ScratchDir dir;
  std::map<std::string, Blob> der;
  std::map<std::string, Blob> keyId;  // subjectKeyIdentifier as openssl wrote it

  // Reads pairs of hex digits and skips every other character, so colons and line ends need no
  // handling: "3A:0F" gives the bytes 0x3A and 0x0F. half holds the first digit of a pair, or -1
  // between pairs; a single digit left at the end is dropped.
  static Blob hexBytes(const std::string& text)
  {
    Blob b;
    int half = -1;
    for (char c : text) {
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else
        continue;
      if (half < 0) {
        half = v;
      } else {
        b.push_back(static_cast<char>(half * 16 + v));
        half = -1;
      }
    }
    return b;
  }

  // Returns void because the ASSERT macros require it. A failed assertion leaves only this
  // function, and the constructor goes on to the next certificate. One whose first command failed
  // is missing from der, so cert() later throws from at().
  void make(const CertSpec& s)
  {
    // Each call makes a new P-256 key, so two certificates with the same subject still differ in
    // key identifier. The serial is fixed, because the tests recognise their results by it.
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + s.name +
                      ".key -out " + s.name + ".pem -subj '" + s.subject + "' -days 30 -config d.cnf -set_serial " +
                      s.serial + " -addext subjectKeyIdentifier=hash";
    if (!s.keyUsage.empty())
      cmd += " -addext 'keyUsage=" + s.keyUsage + "'";
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, cmd + " && openssl x509 -in " + s.name + ".pem -outform DER -out " + s.name +
                                        ".der",
                               out))
        << cmd << "\n" << out;
    der[s.name] = suitetest::readFile<Blob>(dir.file(s.name + ".der"));
    ASSERT_TRUE(suitetest::run(dir, "openssl x509 -in " + s.name + ".pem -noout -ext subjectKeyIdentifier", out));
    // Cuts off the heading, whose letters a to f would otherwise be read as hex digits.
    const std::size_t colon = out.find(':');
    ASSERT_NE(colon, std::string::npos) << out;
    keyId[s.name] = hexBytes(out.substr(colon + 1));
    // The identifier is a SHA-1 value of 20 bytes; the 19 and 21 byte cases of the find table are
    // built on that length.
    ASSERT_EQ(keyId[s.name].size(), 20u) << out;
  }

  Certs()
  {
    // With a configuration of its own, openssl takes no extensions from the system's file, so
    // KeyUsage is present only where a spec asks for it.
    suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n");
    // alice and alice2 share a subject, and therefore an issuer, but neither key nor serial. bob's
    // key may only sign, carol's may only encipher data, and dave has no KeyUsage at all.
    const CertSpec specs[] = {
        {"alice", "/CN=Alice/emailAddress=alice@Example.com/emailAddress=al2@example.org", "0x11",
         "keyEncipherment"},
        {"bob", "/CN=Bob/emailAddress=bob@example.com", "0x22", "digitalSignature"},
        {"carol", "/CN=Carol/emailAddress=carol@example.com", "0x33", "dataEncipherment"},
        {"dave", "/CN=Dave/emailAddress=dave@example.com", "0x44", ""},
        {"alice2", "/CN=Alice/emailAddress=alice@Example.com/emailAddress=al2@example.org", "0x55",
         "digitalSignature,keyEncipherment"},
        // KeyUsage values that are not a BIT STRING, and a truncated one.
        {"eve", "/CN=Eve/emailAddress=eve@example.com", "0x66", "DER:05:00"},
        {"frank", "/CN=Frank/emailAddress=frank@example.com", "0x77", "DER:03:05:00"},
    };
    for (const CertSpec& s : specs)
      make(s);
  }

  // Decodes a new object on each call, so a test may release or hand over its copy without
  // affecting another. The decoder has to consume the whole encoding; if it does not, the test
  // fails but still receives the object.
  std::unique_ptr<SignedCertificate> cert(const std::string& name) const
  {
    auto c = std::make_unique<SignedCertificate>();
    const Blob& d = der.at(name);
    EXPECT_EQ(c->readFromVector(d, 0), static_cast<long>(d.size())) << name;
    return c;
  }
};

// A local static, so the openssl commands run once, at the first use inside a test, and not during
// static initialisation.
Certs& certs()
{
  static Certs c;
  return c;
}

// Results are compared in this order. eve and frank are left out: the find for eve's subject
// relies on her absence, and a find with the check on could throw at her KeyUsage.
const std::vector<std::string> kStoreOrder = {"alice", "bob", "carol", "dave", "alice2"};

// The serial numbers of a find's results, to name the certificates.
std::vector<unsigned long long> serials(const ASNsequenceList<SignedCertificate>& list)
{
  std::vector<unsigned long long> v;
  // GetNext returns the element at p and moves p on; the walk ends when p becomes null.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    v.push_back(static_cast<unsigned long long>(ASNsequenceList<SignedCertificate>::GetNext(p)->tbsCertificate.serialNumber));
  return v;
}

// Has to agree with the serials in the specs of Certs, since results are compared through these
// numbers.
const std::map<std::string, unsigned long long> kSerial = {{"alice", 0x11}, {"bob", 0x22},   {"carol", 0x33},
                                                           {"dave", 0x44},  {"alice2", 0x55}, {"eve", 0x66},
                                                           {"frank", 0x77}};

std::vector<unsigned long long> serialsOf(const std::vector<std::string>& names)
{
  std::vector<unsigned long long> v;
  for (const auto& n : names)
    v.push_back(kSerial.at(n));
  return v;
}

// Both store kinds filled with the same certificates in the same order.
struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<CertificateStore>(const std::vector<std::string>&)> make;
};

const StoreKind kStores[] = {
    {"ListCertificateStore",
     [](const std::vector<std::string>& names) -> std::unique_ptr<CertificateStore> {
       // The list takes plain pointers and by default owns them, hence the release() below.
       // Constructed with false, as in the non-owning test, it leaves them to the caller.
       auto s = std::make_unique<ListCertificateStore>();
       for (const auto& n : names)
         s->AddTail(certs().cert(n).release());
       return s;
     }},
    {"LCertificateStore",
     [](const std::vector<std::string>& names) -> std::unique_ptr<CertificateStore> {
       // This kind shares ownership through shared_ptr and skips a certificate equal to one it
       // holds. The names in kStoreOrder are all different certificates, so both kinds end up with
       // the same contents.
       auto s = std::make_unique<LCertificateStore>();
       for (const auto& n : names)
         s->addIfNotPresent(std::shared_ptr<SignedCertificate>(certs().cert(n).release()));
       return s;
     }},
};

DistinguishedName subjectOf(const std::string& name) { return certs().cert(name)->tbsCertificate.subject; }

// Makes an octet string from plain bytes in a single expression, so that it can be passed to find
// as a temporary.
struct Octets : ASNoctstr {
  explicit Octets(const Blob& b) { build(b.data(), b.size()); }
};

struct Serial : ASNinteger {
  // The base operator is named in full because the struct's own implicit assignment operators hide
  // it.
  explicit Serial(unsigned long long v) { ASNinteger::operator=(v); }
};

// ---- the table of finds ----

struct ListCase {
  // One row of the table. find runs one search and appends to the list; expected is its return
  // code, 0 for a hit and 14 for none; found names the certificates in the order they must appear.
  const char* what;
  std::function<CommonError(CertificateStore&, ASNsequenceList<SignedCertificate>&)> find;
  int expected;
  std::vector<std::string> found;
};

std::vector<ListCase> listCases()
{
  // These helpers return closures that outlive the call, so the arguments are captured by value.
  // The pointer from c_str() then refers to the closure's own string.
  auto byEmail = [](std::string email, int ku) {
    return [email, ku](CertificateStore& s, ASNsequenceList<SignedCertificate>& f) {
      return s.find(f, email.c_str(), ku);
    };
  };
  auto bySubject = [](std::string cert, int ku) {
    return [cert, ku](CertificateStore& s, ASNsequenceList<SignedCertificate>& f) {
      return s.find(f, subjectOf(cert), ku);
    };
  };
  // The issuer is given by certificate name. Its subject can stand in for the issuer name because
  // the certificates are self-signed.
  auto byKeyId = [](std::string issuer, Blob keyId, int ku) {
    return [issuer, keyId, ku](CertificateStore& s, ASNsequenceList<SignedCertificate>& f) {
      return s.find(f, subjectOf(issuer), Octets(keyId), ku);
    };
  };
  const Blob aliceId = certs().keyId.at("alice");
  const Blob alice2Id = certs().keyId.at("alice2");
  const Blob bobId = certs().keyId.at("bob");
  // One byte less and one zero byte more than alice's identifier. A comparison over the shorter of
  // the two lengths would wrongly accept both.
  Blob short19(aliceId.begin(), aliceId.end() - 1);
  Blob long21 = aliceId;
  long21.push_back(0);

  // The last argument switches the key-usage check. With 1, bob's digitalSignature alone gives 14,
  // while alice's keyEncipherment, carol's dataEncipherment and dave's missing extension give 0.
  return {
      // E-mail: the whole address, either address of the subject, the domain
      // without regard to case.
      {"email", byEmail("alice@Example.com", 0), 0, {"alice", "alice2"}},
      {"email, domain in other case", byEmail("alice@EXAMPLE.COM", 0), 0, {"alice", "alice2"}},
      {"email, second address", byEmail("al2@example.org", 0), 0, {"alice", "alice2"}},
      {"email, local part in other case", byEmail("Alice@Example.com", 0), 14, {}},
      {"email, address longer than the value", byEmail("alice@Example.com.evil.net", 0), 14, {}},
      {"email, prefix of the value", byEmail("alice@Example.co", 0), 14, {}},
      {"email, local part only", byEmail("alice", 0), 14, {}},
      {"email, empty", byEmail("", 0), 14, {}},
      {"email, signing-only key, check off", byEmail("bob@example.com", 0), 0, {"bob"}},
      {"email, signing-only key, check on", byEmail("bob@example.com", 1), 14, {}},
      {"email, dataEncipherment, check on", byEmail("carol@example.com", 1), 0, {"carol"}},
      {"email, no KeyUsage, check on", byEmail("dave@example.com", 1), 0, {"dave"}},
      // Subject.
      {"subject, check on", bySubject("alice", 1), 0, {"alice", "alice2"}},
      {"subject, signing-only key, check off", bySubject("bob", 0), 0, {"bob"}},
      {"subject, signing-only key, check on", bySubject("bob", 1), 14, {}},
      {"subject, no KeyUsage, check on", bySubject("dave", 1), 0, {"dave"}},
      {"subject, not held", bySubject("eve", 0), 14, {}},
      // Issuer and key identifier.
      {"key id", byKeyId("alice", aliceId, 1), 0, {"alice"}},
      {"key id of the other key", byKeyId("alice", alice2Id, 0), 0, {"alice2"}},
      {"key id, 19 bytes", byKeyId("alice", short19, 0), 14, {}},
      {"key id, 21 bytes", byKeyId("alice", long21, 0), 14, {}},
      {"key id under another issuer", byKeyId("bob", aliceId, 0), 14, {}},
      {"key id, signing-only key, check off", byKeyId("bob", bobId, 0), 0, {"bob"}},
      {"key id, signing-only key, check on", byKeyId("bob", bobId, 1), 14, {}},
  };
}

// Both store kinds must give the same codes, certificates and order for every row.
TEST(CertStore, ListFinds)
{
  const std::vector<ListCase> cases = listCases();
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    // Filled once and used for all rows, so a find that changed the store would show up in a later
    // row.
    auto store = kind.make(kStoreOrder);
    for (const ListCase& c : cases) {
      ASNsequenceList<SignedCertificate> found;
      EXPECT_EQ(c.find(*store, found), c.expected) << c.what;
      EXPECT_EQ(serials(found), serialsOf(c.found)) << c.what;
    }
    // An empty store finds nothing.
    auto empty = kind.make({});
    // The rows are reused with their expected values ignored: even a search that hits above must
    // return 14 here and append nothing.
    for (const ListCase& c : cases) {
      ASNsequenceList<SignedCertificate> found;
      EXPECT_EQ(c.find(*empty, found), 14) << c.what;
      EXPECT_EQ(found.GetCount(), 0) << c.what;
    }
  }
}

// This overload fills in one certificate instead of appending to a list. Issuer and serial must
// both match: alice with 0x22 gives 14 although bob's certificate has that serial.
TEST(CertStore, FindByIssuerAndSerial)
{
  struct Case {
    const char* issuer;
    unsigned long long serial;
    int expected;
    const char* found;
  } cases[] = {
      {"alice", 0x11, 0, "alice"},
      {"alice", 0x55, 0, "alice2"},  // same issuer, the other serial
      {"alice", 0x22, 14, nullptr},  // a serial of another issuer
      {"bob", 0x22, 0, "bob"},
      {"eve", 0x66, 14, nullptr},    // not held
  };
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    auto store = kind.make(kStoreOrder);
    for (const Case& c : cases) {
      SignedCertificate found;
      EXPECT_EQ(store->find(found, subjectOf(c.issuer), Serial(c.serial)), c.expected) << c.issuer << c.serial;
      // After a miss only the return code is checked, not the content of found.
      if (c.found != nullptr) {
        EXPECT_TRUE(found == *certs().cert(c.found)) << c.found;
      }
    }
  }
}

TEST(CertStore, FindsAppendIndependentCopies)
{
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    auto store = kind.make(kStoreOrder);
    ASNsequenceList<SignedCertificate> first, second;
    ASSERT_EQ(store->find(first, subjectOf("dave"), 0), 0);
    ASSERT_EQ(store->find(second, subjectOf("bob"), 0), 0);
    ASSERT_EQ(store->find(second, subjectOf("dave"), 0), 0);
    const SignedCertificate* a = first.GetAt(first.GetHeadPosition());
    // second received bob and then dave, so its tail is the same certificate as the head of first.
    // The two must be different objects with equal content.
    const SignedCertificate* b = second.GetAt(second.GetTailPosition());
    EXPECT_NE(a, b);
    EXPECT_TRUE(*a == *b);
    // Freeing one result leaves the other and the store whole (AddressSanitizer
    // sees any memory they shared).
    first.Clean();
    // b points into second, which has not been touched, so it must still equal a freshly decoded
    // dave.
    EXPECT_TRUE(*b == *certs().cert("dave"));
    ASNsequenceList<SignedCertificate> third;
    ASSERT_EQ(store->find(third, subjectOf("dave"), 0), 0);
    EXPECT_TRUE(*third.GetAt(third.GetHeadPosition()) == *b);
    // The results were appended to what the caller's list held; a miss leaves it as it was.
    EXPECT_EQ(serials(second), serialsOf({"bob", "dave"}));
    // The address belongs to no certificate, so the two entries found earlier must remain, with
    // nothing added.
    EXPECT_EQ(store->find(second, "nobody@example.com", 0), 14);
    EXPECT_EQ(serials(second), serialsOf({"bob", "dave"}));
  }
}

TEST(CertStore, MalformedKeyUsage)
{
  // Neither certificate is in the usual stores. The filters are static and judge one certificate
  // at a time, returning 0 to accept it and 14 to reject it, so they are called here without a
  // store.
  auto eve = certs().cert("eve");      // KeyUsage is a NULL
  auto frank = certs().cert("frank");  // KeyUsage is a truncated BIT STRING
  const DistinguishedName eveName = eve->tbsCertificate.subject;
  const DistinguishedName frankName = frank->tbsCertificate.subject;

  // The name filters reject what does not decode, and ignore it with the check off.
  EXPECT_EQ(CertificateStore::usrDnFilter(eve.get(), eveName, 1), 14);
  EXPECT_EQ(CertificateStore::usrDnFilter(frank.get(), frankName, 1), 14);
  EXPECT_EQ(CertificateStore::issuerDnFilter(eve.get(), eveName, 1), 14);
  EXPECT_EQ(CertificateStore::usrDnFilter(eve.get(), eveName, 0), 0);
  // The e-mail filter counts a truncated value as no usage, and refuses one
  // that is no BIT STRING with the assertion.
  EXPECT_EQ(CertificateStore::emailFilter(frank.get(), "frank@example.com", 1), 14);
  EXPECT_EQ(CertificateStore::emailFilter(frank.get(), "frank@example.com", 0), 0);
  EXPECT_THROW(CertificateStore::emailFilter(eve.get(), "eve@example.com", 1), ZirizException);
  EXPECT_EQ(CertificateStore::emailFilter(eve.get(), "eve@example.com", 0), 0);

  LCertificateStore store;
  store.addIfNotPresent(std::shared_ptr<SignedCertificate>(certs().cert("eve").release()));
  ASNsequenceList<SignedCertificate> found;
  // The exception also passes through the store's own find, and the caller's list must stay empty
  // when it does.
  EXPECT_THROW(store.find(found, "eve@example.com", 1), ZirizException);
  EXPECT_EQ(found.GetCount(), 0);
}

TEST(CertStore, AddIfNotPresentKeepsOneOfEqualCertificates)
{
  LCertificateStore store;
  std::shared_ptr<SignedCertificate> first(certs().cert("alice").release());
  store.addIfNotPresent(first);
  // Equality goes by content and not by address, so this separately decoded copy must be
  // recognised and dropped.
  store.addIfNotPresent(std::shared_ptr<SignedCertificate>(certs().cert("alice").release()));  // equal, read again
  store.addIfNotPresent(first);
  ASSERT_EQ(store.certificates.size(), 1u);
  // Compares pointers: the store must keep the object added first and not replace it with the
  // equal one.
  EXPECT_EQ(store.certificates.front(), first);
  // One reference is held here and one by the store, so adding the same pointer again must not
  // leave another behind.
  EXPECT_EQ(first.use_count(), 2);  // shared with the store
  // Has alice's subject but another serial and key, so it counts as a different certificate and is
  // added.
  store.addIfNotPresent(std::shared_ptr<SignedCertificate>(certs().cert("alice2").release()));
  EXPECT_EQ(store.certificates.size(), 2u);
}

TEST(CertStore, NonOwningListLeavesCertificatesToTheirOwner)
{
  // Declared outside the block so that it outlives the store.
  auto held = certs().cert("dave");
  {
    ListCertificateStore store(false);
    // get() leaves ownership with held; a store that owned its elements would free the certificate
    // at the end of the block, and held would free it a second time.
    store.AddTail(held.get());
    ASNsequenceList<SignedCertificate> found;
    EXPECT_EQ(store.find(found, "dave@example.com", 1), 0);
  }
  // The store is gone; the certificate is still ours (AddressSanitizer would
  // report a double free or a use after free otherwise).
  EXPECT_EQ(static_cast<unsigned long long>(held->tbsCertificate.serialNumber), 0x44u);
}

TEST(CertStore, NetStoreIsASetOfCertificates)
{
  ListCertificateStore store;
  store.AddTail(certs().cert("bob").release());
  store.AddTail(certs().cert("alice").release());
  std::vector<char> der;
  ASSERT_GT(store.writeToVector(der), 0);
  ASSERT_FALSE(der.empty());
  // 0x31 is the DER tag of a SET: number 0x11 with the constructed bit 0x20. A SEQUENCE would
  // begin with 0x30.
  EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x31);
  ListCertificateStore back;
  // Reading must consume exactly the bytes that were written, with none left over.
  ASSERT_EQ(back.readFromVector(der, 0), static_cast<long>(der.size()));
  ASNsequenceList<SignedCertificate> found;
  // Searches the decoded store by alice's second address with the domain in another case. Only she
  // matches, so the result does not depend on the order of the certificates in the encoding.
  EXPECT_EQ(back.find(found, "al2@EXAMPLE.org", 0), 0);
  EXPECT_EQ(serials(found), serialsOf({"alice"}));
}

} // namespace
