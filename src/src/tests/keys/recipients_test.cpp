// Recipient lookup for encryption: the two forms of the address list, read
// entry by entry (well-formed and damaged entries, with and without option
// 30), and the lookup over a small PKI made with libcrypto: a trusted root, a
// CA, encryption certificates of several recipients (valid, revoked, expired,
// signing-only, from an untrusted root) in the database and in a store, and
// on a certificate server (slapd, the LDAP double).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/net/netclient_double.h"
#include "oidtbl.h"
#include "src/src/keys/recipients.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/src/profiles/srvparams.h"
#include "suite_cli.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

// ------------------------------------------------------------------ list builders

std::string len8(std::uint64_t n)
{
  // The count goes out as eight raw bytes in the machine's own order, so len8(3) on a
  // little-endian machine is 03 followed by seven zero bytes.
  std::string s(8, '\0');
  std::memcpy(&s[0], &n, 8);
  return s;
}
// Layout shared by types with one body: a zero byte, the type byte, an eight-byte length, then the
// body. entry(4, "abc") is thus 1 + 1 + 8 + 3 = 13 bytes.
std::string entry(int type, const std::string& body) { return std::string(1, '\0') + char(type) + len8(body.size()) + body; }
// Type 5 puts both lengths ahead of both texts. With "CN=CA" and "CN=Bob" that is 2 + 8 + 8 + 5 +
// 6 = 29 bytes.
std::string entry5(const std::string& issuer, const std::string& subject)
{
  return std::string(1, '\0') + char(5) + len8(issuer.size()) + len8(subject.size()) + issuer + subject;
}
// Type 2 has no total length. Each field is a code byte, a one-byte length and the value, and the
// run ends at the next zero byte, which belongs to the following entry or to the terminator. A
// field code therefore can't be zero.
std::string entry2(const std::vector<std::pair<char, std::string>>& fields)
{
  std::string s(1, '\0');
  s += char(2);
  for (const auto& f : fields)
    s += std::string(1, f.first) + char(static_cast<unsigned char>(f.second.size())) + f.second;
  return s;
}
// The length is given explicitly because a plain "\0\0" literal would be cut at its first NUL and
// yield no terminator at all.
const std::string kEnd("\0\0", 2);

// DER holds zero bytes, so the string is built from the iterator range; the length must be taken
// from size() and not from a C-string scan.
std::string derOf(const SignedCertificate& c)
{
  std::vector<char> v;
  c.writeToVector(v);
  return std::string(v.begin(), v.end());
}
std::string derOf(const DistinguishedName& dn)
{
  std::vector<char> v;
  dn.writeToVector(v);
  return std::string(v.begin(), v.end());
}
std::string xmlOf(const DistinguishedName& dn)
{
  std::string t;
  DnToXmlString(&dn, t);
  return t;
}

// ------------------------------------------------------------------ the reader

TEST(AddressListReader, EntriesAndTheirSizes)
{
  const std::string v128(128, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    int rc;
    long consumed;  // -1: every byte before the list's terminator
    int type;
  };
  // Two kinds of refusal are kept apart by the consumed count. An entry whose extent is known but
  // whose content is refused (a 129-byte field, no field at all) reports its full size, so a
  // caller can step over it. One whose extent can't be known (a length past the end, an unknown
  // type) reports 0, which leaves no place to continue from.
  const Case cases[] = {
      {"fields", entry2({{'O', "Org"}, {'N', "Name"}}) + kEnd, adrlist::ENTRY_OK, -1, 2},
      {"field value of 128 bytes", entry2({{'N', v128}}) + kEnd, adrlist::ENTRY_OK, -1, 2},
      {"field value of 129 bytes: refused, stepped over", entry2({{'N', v128 + "y"}}) + kEnd, adrlist::ENTRY_BAD, -1,
       2},
      {"fields not ended", entry2({{'N', "Name"}}), adrlist::ENTRY_BAD, 0, 2},
      {"no field", entry2({}) + kEnd, adrlist::ENTRY_BAD, -1, 2},
      {"DER name", entry(3, "0\x03\x31\x01\x00") + kEnd, adrlist::ENTRY_OK, -1, 3},
      {"certificate", entry(4, "abc") + kEnd, adrlist::ENTRY_OK, -1, 4},
      {"XML subject", entry(6, "CN=Bob") + kEnd, adrlist::ENTRY_OK, -1, 6},
      {"issuer and subject", entry5("CN=CA", "CN=Bob") + kEnd, adrlist::ENTRY_OK, -1, 5},
      {"length past the end", std::string(1, '\0') + char(3) + len8(100) + "abc", adrlist::ENTRY_BAD, 0, 3},
      {"length beyond 2^31", std::string(1, '\0') + char(4) + len8(std::uint64_t(1) << 40) + kEnd,
       adrlist::ENTRY_BAD, 0, 4},
      {"length cut short", std::string(1, '\0') + char(6) + "\x05\x00\x00", adrlist::ENTRY_BAD, 0, 6},
      {"second length past the end", std::string(1, '\0') + char(5) + len8(1) + len8(50) + "ab",
       adrlist::ENTRY_BAD, 0, 5},
      {"unknown type", entry(7, "abc") + kEnd, adrlist::ENTRY_BAD, 0, 7},
      {"type 1", entry(1, "abc") + kEnd, adrlist::ENTRY_BAD, 0, 1},
  };
  for (const Case& c : cases) {
    adrlist::Entry e;
    // Starts at a value no case expects, so a refusal that leaves the count unwritten shows up as
    // 99 instead of passing for 0.
    std::size_t consumed = 99;
    EXPECT_EQ(adrlist::readEntry(c.bytes.data(), c.bytes.size(), e, consumed), c.rc) << c.name;
    // For -1 the terminator's two bytes are taken off: entry(4, "abc") + kEnd is 15 bytes long and
    // must consume 13.
    const long want = c.consumed < 0 ? static_cast<long>(c.bytes.size() - kEnd.size()) : c.consumed;
    EXPECT_EQ(static_cast<long>(consumed), want) << c.name;
    // The type is checked for refused entries as well, so the reader has to fill it in before it
    // rejects the rest.
    EXPECT_EQ(e.type, c.type) << c.name;
  }
}

TEST(AddressListReader, FieldValuesEndAtTheirFirstNul)
{
  // The first value declares five bytes with a NUL in third place, and the string is built with
  // its length so that the NUL and "cd" really reach the list.
  const std::string list = entry2({{'N', std::string("ab\0cd", 5)}, {'O', std::string(128, 'q')}}) + kEnd;
  adrlist::Entry e;
  std::size_t consumed = 0;
  ASSERT_EQ(adrlist::readEntry(list.data(), list.size(), e, consumed), adrlist::ENTRY_OK);
  ASSERT_EQ(e.fields.size(), 2u);
  EXPECT_EQ(e.fields[0].value, "ab");
  EXPECT_EQ(e.fields[1].value, std::string(128, 'q'));
  // Cutting the value to "ab" must not shorten the step: 2 bytes of header, 2 + 5 for the first
  // field and 2 + 128 for the second give 139. Advancing by the cut length would read "cd" as the
  // next field.
  EXPECT_EQ(consumed, 2u + 7u + 130u);
}

// Reading and decoding are separate stages. Each entry here is framed correctly, so readEntry
// accepts it, and it is left to the decoders to answer 20 for content that is not exactly one name
// or certificate.
TEST(AddressListReader, NamesAndCertificatesDecodeExactly)
{
  DistinguishedName dn;
  XmlStringToDn("CN=Bob,O=Org", dn);
  const std::string der = derOf(dn);
  struct Case {
    const char* name;
    std::string bytes;
    int rc;
  };
  const Case cases[] = {
      {"DER name", entry(3, der) + kEnd, 0},
      {"DER name with a trailing byte", entry(3, der + "x") + kEnd, 20},
      {"DER name cut short", entry(3, der.substr(0, der.size() - 1)) + kEnd, 20},
      {"empty DER", entry(3, "") + kEnd, 20},
      {"XML subject", entry(6, "CN=Bob,O=Org") + kEnd, 0},
      {"XML text that names nothing", entry(6, "nonsense") + kEnd, 20},
      {"XML issuer that names nothing", entry5("", "CN=Bob") + kEnd, 20},
      {"fields", entry2({{shortDescrToCharType("O"), "Org"}, {shortDescrToCharType("CN"), "Bob"}}) + kEnd, 0},
      {"unknown field code", entry2({{'\x7f', "Bob"}}) + kEnd, 20},
  };
  for (const Case& c : cases) {
    adrlist::Entry e;
    std::size_t consumed = 0;
    // A framing failure would make the decode result meaningless, hence the fatal check before the
    // entry is used.
    ASSERT_EQ(adrlist::readEntry(c.bytes.data(), c.bytes.size(), e, consumed), adrlist::ENTRY_OK) << c.name;
    DistinguishedName subject, issuer;
    EXPECT_EQ(adrlist::decodeNames(e, subject, issuer), c.rc) << c.name;
    // The subject is compared just on success; after a refusal nothing is expected of the output
    // names.
    if (c.rc == 0) {
      EXPECT_TRUE(subject == dn) << c.name;
    }
  }

  adrlist::Entry e;
  std::size_t consumed = 0;
  // The header bytes 30 82 01 00 announce 0x0100 = 256 bytes of content, but three follow. The
  // entry's own length is right, so the damage surfaces in decodeCertificate.
  const std::string damaged = entry(4, std::string("\x30\x82\x01\x00", 4) + "abc") + kEnd;
  ASSERT_EQ(adrlist::readEntry(damaged.data(), damaged.size(), e, consumed), adrlist::ENTRY_OK);
  SignedCertificate cert;
  EXPECT_EQ(adrlist::decodeCertificate(e, cert), 20);
}

// The splitter fills two parallel vectors, one flag for each item kept. Blank items appear in
// neither, so " a , , b" gives two items and two flags.
TEST(AddressListReader, TextItemsAreTrimmedAndLongOnesMarked)
{
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> items;
    std::vector<bool> tooLong;
  };
  // The boundary is pinned from both sides: 263 characters are the longest that fit. A
  // 264-character item is still returned whole with its flag set, so the caller can refuse it
  // instead of looking up a shortened address.
  const std::string a263(263, 'a'), a264(264, 'a');
  const Case cases[] = {
      {"three items, the middle one blank", " a@x.example , ,  b@x.example", {"a@x.example", "b@x.example"},
       {false, false}},
      {"empty items", ",,", {}, {}},
      {"263 characters fit", a263 + ",b", {a263, "b"}, {false, false}},
      {"264 characters do not", a264 + ",b", {a264, "b"}, {true, false}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items;
    std::vector<bool> tooLong;
    adrlist::splitTextList(c.list.c_str(), items, tooLong);
    EXPECT_EQ(items, c.items) << c.name;
    EXPECT_EQ(tooLong, c.tooLong) << c.name;
  }
}

// ------------------------------------------------------------------ the PKI

struct Pki {
  Key rootKey = ecKey(), caKey = ecKey(), otherKey = ecKey();
  Cert root, ca, other;
  Crl rootCrl, caCrl, caCrlExpired;
  std::map<std::string, Cert> leaves;

  // Shared by Rita's certificate and the CA's CRL; the revoked case holds only while both use the
  // same serial.
  static constexpr long kRevokedSerial = 14;

  Pki()
  {
    CertSpec r = plan("Recipients Root", 1);
    r.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(r, rootKey, nullptr, nullptr);
    CertSpec c = plan("Recipients CA", 2);
    c.keyUsage = "critical,keyCertSign,cRLSign";
    ca = makeCert(c, caKey, root, rootKey);
    // A second root that fresh() does not put among the trusted certificates, so a chain ending
    // here has no trust point.
    CertSpec o = plan("Untrusted Root", 3);
    o.keyUsage = "critical,keyCertSign,cRLSign";
    other = makeCert(o, otherKey, nullptr, nullptr);
    // Alice has two certificates under one name and address that differ in serial and usage.
    // Lookups for her are expected to give two candidates, which is why several cases list "Alice"
    // twice.
    leaf("alice1", "Alice", "alice@rcp.example", 10, "keyEncipherment,dataEncipherment", ca, caKey);
    leaf("alice2", "Alice", "alice@rcp.example", 11, "keyEncipherment", ca, caKey);
    leaf("bob", "Bob", "bob@rcp.example", 12, "keyEncipherment", ca, caKey);
    leaf("dora", "Dora", "dora@rcp.example", 17, "keyEncipherment", ca, caKey);
    leaf("dave", "Dave", "dave@rcp.example", 18, "keyEncipherment", ca, caKey);
    // Carol's certificate is valid but allows digitalSignature alone, so what rules her out is the
    // key usage and not the path.
    leaf("carol", "Carol", "carol@rcp.example", 13, "digitalSignature", ca, caKey);
    leaf("rita", "Rita", "rita@rcp.example", kRevokedSerial, "keyEncipherment", ca, caKey);
    leaf("eve", "Eve", "eve@rcp.example", 15, "keyEncipherment", ca, caKey, true);
    leaf("mallory", "Mallory", "mallory@rcp.example", 16, "keyEncipherment", other, otherKey);
    rootCrl = makeCrl(CrlSpec{}, root, rootKey);
    CrlSpec cs;
    cs.revoked.push_back({kRevokedSerial, 1});
    caCrl = makeCrl(cs, ca, caKey);
    // The window runs from 20 to 10 days ago, and the list names no revoked serial. What it can
    // cause is therefore an expiry warning, not a revocation.
    CrlSpec old;
    old.thisUpdateDays = -20;
    old.nextUpdateDays = -10;
    caCrlExpired = makeCrl(old, ca, caKey);
  }

  void leaf(const std::string& id, const std::string& cn, const std::string& mail, long serial,
            const std::string& usage, const Cert& issuer, const Key& issuerKey, bool expired = false)
  {
    CertSpec s = plan(cn, serial, false);
    s.keyUsage = "critical," + usage;
    s.extra.push_back({NID_subject_alt_name, "email:" + mail});
    // An expired leaf ran from 60 to 2 days ago.
    if (expired) {
      s.notBeforeDays = -60;
      s.notAfterDays = -2;
    }
    // The key made here is dropped once the certificate is signed; the lookups work on
    // certificates and need no private key. A repeated id would overwrite the earlier leaf.
    leaves[id] = makeCert(s, ecKey(), issuer, issuerKey);
  }
  // Hands back a copy that the caller can keep. An id that leaf() was not given makes at() throw
  // std::out_of_range.
  SignedCertificate cert(const std::string& id) const { return *ours(leaves.at(id)); }
};

const Pki& pki()
{
  // Built on first use and shared by both fixtures, since making keys and signatures for each test
  // would be slow. The object is not deleted, and callers get it as const, so no test can alter
  // what the next one sees.
  static const Pki* p = new Pki();
  return *p;
}

// A context that trusts the root, knows the CA from a store and holds the
// recipients' certificates: Dora's in the store, every other in the database.
// The network is off; CRLs are those handed to the revocation manager.
class RecipientsTest : public ::testing::Test {
protected:
  enum CrlSet { kAllCrls, kNoRootCrl, kExpiredCaCrl };

  struct World {
    // The store outlives the context that lists it.
    LCertificateStore store;
    // Declared after the store and so destroyed before it, because members are destroyed in
    // reverse order. Swapping the two would leave the context listing a store that is already
    // gone.
    revtest::Context env;
  };

  void SetUp() override { fresh(kAllCrls); }

  // Rebuilds the whole world, and is called once per case inside the tests as well as from SetUp.
  // Options, warnings, report, hooks and servers set earlier are lost, so they must be set again
  // afterwards.
  void fresh(CrlSet crls)
  {
    // The old world goes first; with the second reset alone, the new one would be constructed
    // while the old was still alive.
    world.reset();
    world.reset(new World());
    MRVctx& c = ctx();
    // Option 18 at 1 keeps the network off; RecipientsNetTest::online() puts it back to 0.
    c.cfgManager.setIntOpt(18, 1, true);
    c.keyManager.certsWithDesc.push_back({ours(pki().root), KeyManager::KML_USER_LIST});
    // The CA is merely known, not trusted: a path to a recipient has to pick it up from the store
    // and carry on to the root.
    world->store.addIfNotPresent(ours(pki().ca));
    world->store.addIfNotPresent(ours(pki().leaves.at("dora")));
    c.certManager.addTmpStore(&world->store);
    // Dave is missing from this list and from the store, so a lookup that finds him must have used
    // the directory.
    for (const char* id : {"alice1", "alice2", "bob", "carol", "rita", "eve", "mallory"}) {
      SignedCertificate s = pki().cert(id);
      // A failed ASSERT leaves fresh() alone and not its caller. From SetUp the recorded fatal
      // failure still keeps the test body from running.
      ASSERT_EQ(c.certManager.insert(s), 0) << id;
    }
    std::vector<const Crl*> list;
    if (crls != kNoRootCrl)
      list.push_back(&pki().rootCrl);
    // One CA list is loaded in every set, either the current or the expired one, so recipients
    // issued by the CA have revocation data in all three.
    list.push_back(crls == kExpiredCaCrl ? &pki().caCrlExpired : &pki().caCrl);
    for (const Crl* crl : list) {
      SignedCertRevList* ours = oursCrl(*crl);
      ASSERT_NE(ours, nullptr);
      // On 0 the manager has not kept the list and it is freed here; on any other answer it must
      // not be deleted.
      if (c.revManager.insertNonVer(ours) == 0)
        delete ours;
    }
  }

  MRVctx& ctx() { return world->env.ctx; }
  std::string report() { return revtest::reportOf(ctx()); }
  void option(int id, int value) { ctx().cfgManager.setIntOpt(id, value, true); }

  // The subject CNs of the first certificates of the paths, in order.
  static std::vector<std::string> subjects(const RecipientPaths& paths)
  {
    std::vector<std::string> out;
    for (__ListPosition* p = paths.GetHeadPosition(); p != nullptr;) {
      // GetNext returns the path at p and moves p on, which is why the loop header has no step of
      // its own.
      const CertificatePath* path = RecipientPaths::GetNext(p);
      const std::string text = xmlOf(path->first()->certificate.tbsCertificate.subject);
      const std::string::size_type cn = text.find("CN=");
      // In "CN=Bob,O=Org" the name starts at 0 and the comma is at 6, giving substr(3, 3) = "Bob".
      // If the CN comes last, find answers npos, the count becomes huge and substr stops at the
      // end of the text. Each subject must have a CN.
      out.push_back(text.substr(cn + 3, text.find(',', cn) - cn - 3));
    }
    return out;
  }

  std::unique_ptr<World> world;
};

TEST_F(RecipientsTest, TextLists)
{
  // 250 + 17 = 267 characters, above the 263 that splitTextList accepts; the assertion below
  // guards this if the text is edited.
  const std::string longItem = std::string(250, 'z') + "@rcp.example.long";
  ASSERT_GE(longItem.size(), 264u);
  struct Case {
    const char* name;
    std::string list;
    bool ignoreErrors;  // option 30
    int rc;
    std::vector<std::string> paths;
    bool recipientFailed;  // WARN_ENCR_RECIP_FAIL
    const char* reportHas;
  };
  // Without option 30 the first failing item decides the code: 91 when no usable certificate is
  // found, 20 when the item itself is refused. Paths gathered before the failure stay in the list,
  // as with Bob before the unknown address. With option 30 the walk goes on and ends with 10 and
  // the recipient warning.
  const Case cases[] = {
      {"two recipients around a blank item", "bob@rcp.example,   , alice@rcp.example ", false, 0,
       {"Bob", "Alice", "Alice"}, false, "Liczba certyfikatów znaleziona w lokalnej bazie danych: 2"},
      {"one recipient with two certificates", "alice@rcp.example", false, 0, {"Alice", "Alice"},
       false, "Certyfikat korespondenta jest ważny"},
      {"signing-only certificate is no candidate", "carol@rcp.example", false, 91, {}, false,
       "Nie znaleziono ważnego certyfikatu klucza szyfrującego dla adresu sieciowego carol@rcp.example"},
      {"revoked", "rita@rcp.example", false, 91, {}, false, "Certyfikat korespondenta jest nieważny: 68"},
      {"expired", "eve@rcp.example", false, 91, {}, false, "Certyfikat korespondenta jest nieważny: 64"},
      {"untrusted root", "mallory@rcp.example", false, 91, {}, false,
       "Certyfikat korespondenta nie znaleziony w punktach zaufania"},
      {"unknown address passed under option 30", "bob@rcp.example,nobody@rcp.example", true, 10, {"Bob"}, true,
       "Nie znaleziono ważnego certyfikatu klucza szyfrującego dla adresu sieciowego nobody@rcp.example"},
      {"unknown address ends the walk", "bob@rcp.example,nobody@rcp.example", false, 91, {"Bob"}, false, ""},
      {"unknown address first ends the walk", "nobody@rcp.example,bob@rcp.example", false, 91, {}, false, ""},
      {"over-long item refused, not cut", longItem + ",bob@rcp.example", false, 20, {}, false,
       "Zbyt długi adres sieciowy"},
      {"over-long item passed under option 30", longItem + ",bob@rcp.example", true, 10, {"Bob"}, true, ""},
      {"only blank items", " , ", false, 91, {}, false, ""},
  };
  for (const Case& c : cases) {
    // Warnings and report build up in the context, so each case needs a new one or it would be
    // judged on entries left by the previous case.
    fresh(kAllCrls);
    option(30, c.ignoreErrors ? 1 : 0);
    RecipientPaths paths;
    EXPECT_EQ(prepareRecipientsList(paths, c.list.c_str(), &ctx()), c.rc) << c.name << "\n" << report();
    EXPECT_EQ(subjects(paths), c.paths) << c.name;
    EXPECT_EQ((ctx().warnings & WARN_ENCR_RECIP_FAIL) != 0, c.recipientFailed) << c.name;
    EXPECT_NE(report().find(c.reportHas), std::string::npos) << c.name << "\n" << report();
  }
}

// A null pointer is treated as a list that names nobody, and both lookup forms answer 91.
TEST_F(RecipientsTest, NullListFindsNoName)
{
  RecipientPaths paths;
  EXPECT_EQ(prepareRecipientsList(paths, nullptr, &ctx()), 91);
  ASNsequenceList<SignedCertificate> found;
  EXPECT_EQ(prepareRecipientsListNoPath(found, nullptr, &ctx()), 91);
}

TEST_F(RecipientsTest, BinaryLists)
{
  const SignedCertificate bob = pki().cert("bob");
  const SignedCertificate alice = pki().cert("alice1");
  const SignedCertificate mallory = pki().cert("mallory");
  // These references point into the local copies above, so the copies must stay in scope as long
  // as the names are used.
  const DistinguishedName& bobDn = bob.tbsCertificate.subject;
  const DistinguishedName& caDn = alice.tbsCertificate.issuer;
  const DistinguishedName& otherDn = mallory.tbsCertificate.issuer;
  // Forty bytes cut off Bob's certificate, framed with a correct length of 40. The entry can thus
  // be stepped over although its content can't be decoded.
  const std::string damagedCert = entry(4, derOf(bob).substr(0, 40));
  const std::string badName = entry(3, derOf(bobDn) + "x");
  struct Case {
    const char* name;
    std::string list;
    bool ignoreErrors;
    int rc;
    std::vector<std::string> paths;
  };
  // Naming a certificate outright does not spare it the path check: Mallory's own certificate
  // still gives 91. Under option 30, bad names, damaged certificates and over-long fields are
  // skipped because their size is known, while an unknown type stops the walk with 20, as there is
  // no telling where the next entry starts.
  const Case cases[] = {
      {"subject in DER", entry(3, derOf(bobDn)) + kEnd, false, 0, {"Bob"}},
      {"certificate", entry(4, derOf(bob)) + kEnd, false, 0, {"Bob"}},
      {"certificate from an untrusted root", entry(4, derOf(mallory)) + kEnd, false, 91, {}},
      {"issuer and subject", entry5(xmlOf(caDn), xmlOf(alice.tbsCertificate.subject)) + kEnd, false, 0,
       {"Alice", "Alice"}},
      {"subject under another issuer", entry5(xmlOf(otherDn), xmlOf(alice.tbsCertificate.subject)) + kEnd, false,
       91, {}},
      {"subject in XML text", entry(6, xmlOf(bobDn)) + kEnd, false, 0, {"Bob"}},
      {"subject held by a store", entry(6, xmlOf(pki().cert("dora").tbsCertificate.subject)) + kEnd, false, 0,
       {"Dora"}},
      {"subject field by field",
       entry2({{shortDescrToCharType("O"), "Path Tests"}, {shortDescrToCharType("CN"), "Bob"}}) + kEnd, false, 0,
       {"Bob"}},
      {"two entries", entry(4, derOf(bob)) + entry(6, xmlOf(alice.tbsCertificate.subject)) + kEnd, false, 0,
       {"Bob", "Alice", "Alice"}},
      {"empty list", kEnd, false, 91, {}},
      {"unreadable name, then a good entry", badName + entry(4, derOf(bob)) + kEnd, false, 20, {}},
      {"unreadable name stepped over under option 30", badName + entry(4, derOf(bob)) + kEnd, true, 10, {"Bob"}},
      {"damaged certificate stepped over under option 30", damagedCert + entry(3, derOf(bobDn)) + kEnd, true, 10,
       {"Bob"}},
      {"unknown type ends the walk under option 30", entry(9, "abc") + entry(4, derOf(bob)) + kEnd, true, 20, {}},
      {"over-long field stepped over under option 30",
       entry2({{shortDescrToCharType("CN"), std::string(129, 'B')}}) + entry(4, derOf(bob)) + kEnd, true, 10,
       {"Bob"}},
  };
  for (const Case& c : cases) {
    fresh(kAllCrls);
    option(30, c.ignoreErrors ? 1 : 0);
    RecipientPaths paths;
    EXPECT_EQ(prepareRecipientsListBounded(paths, c.list.data(), c.list.size(), &ctx()), c.rc) << c.name << "\n"
                                                                                               << report();
    EXPECT_EQ(subjects(paths), c.paths) << c.name;
    // The unbounded form walks the same list alike.
    RecipientPaths again;
    // This call gets no size and has to stop at the terminator by itself, so each list here must
    // end with kEnd. It runs in the context already used by the first call, so only its return
    // code is compared.
    EXPECT_EQ(prepareRecipientsList(again, c.list.data(), &ctx()), c.rc) << c.name;
  }
}

TEST_F(RecipientsTest, BinaryEntryReportsBytesConsumed)
{
  const std::string list = entry(4, derOf(pki().cert("bob"))) + kEnd;
  RecipientPaths paths;
  long consumed = 0;
  EXPECT_EQ(addRecipient(paths, list.data(), &ctx(), &consumed), 0);
  // The two bytes taken off are kEnd: one call handles one entry and leaves the terminator unread.
  EXPECT_EQ(consumed, static_cast<long>(list.size() - 2));
  // addRecipient takes binary entries only; a text address makes it throw instead of returning a
  // code.
  EXPECT_THROW(addRecipient(paths, "bob@rcp.example", &ctx(), &consumed), ZirizException);
}

// Missing or outdated revocation evidence does not cost the recipient his path: the lookup still
// returns 0, and the shortfall shows in the warning bits and the report.
TEST_F(RecipientsTest, EvidenceWarnings)
{
  struct Case {
    const char* name;
    CrlSet crls;
    unsigned long warning;
    const char* text;
  };
  // The root's CRL covers the CA certificate and the CA's CRL covers Bob, so leaving out the first
  // and ageing the second give different warnings.
  const Case cases[] = {
      {"all CRLs", kAllCrls, 0, nullptr},
      {"no CRL over the CA certificate", kNoRootCrl, WARN_NO_ARL_FOR_ENCR,
       "Brak listy ARL lub odpowiedzi OCSP przy weryfikacji ścieżki adresata !!!"},
      {"expired CRL over the recipient", kExpiredCaCrl, WARN_CRL_EXPIRED_FOR_ENCR,
       "Przeterminowana lista CRL lub odpowiedź OCSP przy weryfikacji ścieżki adresata !!!"},
  };
  for (const Case& c : cases) {
    fresh(c.crls);
    RecipientPaths paths;
    const int rc = prepareRecipientsList(paths, "bob@rcp.example", &ctx());
    EXPECT_EQ(rc, 0) << c.name << "\n" << report();
    // The whole word is compared, not a single bit, so any additional warning fails the case too.
    EXPECT_EQ(ctx().warnings, c.warning) << c.name;
    if (c.text != nullptr) {
      EXPECT_NE(report().find(std::string(c.text) + " - ostrzeżenie o ścieżce zbudowanej dla: "), std::string::npos)
          << c.name << "\n" << report();
    }
  }
}

// What the revocation check answers decides the candidate: device, memory
// and database errors end the candidate list with their error entry, a
// suspended certificate is refused with its code, and any other answer of the
// verification drops the candidate instead of keeping an unverified path.
TEST_F(RecipientsTest, PathVerificationOutcomes)
{
  struct Case {
    const char* name;
    int hookResult;
    std::uint32_t status;  // left in the item by the hook
    const char* reportHas;
    int entries;  // occurrences of the entry: two candidates unless the first ends the list
  };
  // Alice's two candidates make the difference visible. A device error at the first one ends the
  // list, so its entry appears once; a suspended certificate costs just that candidate, so the
  // second is tried and the entry appears twice. Results 9, 1 and 2 are reported as 39, 100 and
  // 158, while 33 is reported unchanged.
  const Case cases[] = {
      {"device error", 9, CRT_STATUS_VALID, "<E>Błąd funkcji buildRecipientPath: 39</E>", 1},
      {"lack of memory", 1, CRT_STATUS_VALID, "<E>Błąd funkcji buildRecipientPath: 100</E>", 1},
      {"database error", 2, CRT_STATUS_VALID, "<E>Błąd funkcji buildRecipientPath: 158</E>", 1},
      {"suspended", 0, CRT_STATUS_SUSPENDED, "<W>Certyfikat korespondenta jest nieważny: 69</W>", 2},
      {"unexpected answer", 33, CRT_STATUS_VALID, "<W>Certyfikat korespondenta jest nieważny: 33</W>", 2},
  };
  for (const Case& c : cases) {
    fresh(kAllCrls);
    // The hook refers to c, so it must not outlive the case; the next fresh() discards it together
    // with its context.
    ctx().revManager.setStatusHook([&](CertificateItem& item, int& result) {
      item.certStatus = c.status;
      item.revocationCheck = REV_OK;
      result = c.hookResult;
      return true;
    });
    RecipientPaths paths;
    // The caller gets 91 in each case, even after a device or memory error; the particular cause
    // is found in the report.
    EXPECT_EQ(prepareRecipientsList(paths, "alice@rcp.example", &ctx()), 91) << c.name << "\n" << report();
    EXPECT_TRUE(paths.IsEmpty()) << c.name;
    std::size_t n = 0;
    // Searching on from at + 1 counts every occurrence of the entry.
    for (std::size_t at = report().find(c.reportHas); at != std::string::npos; at = report().find(c.reportHas, at + 1))
      ++n;
    EXPECT_EQ(n, static_cast<std::size_t>(c.entries)) << c.name << "\n" << report();
    EXPECT_EQ(report().find("Certyfikat korespondenta jest ważny"), std::string::npos) << c.name;
  }
}

// Mallory gives 91 in TextLists because her root is not trusted. In server mode the same address
// succeeds: the candidate becomes a path of one certificate, marked valid, with no chain built to
// a trust point.
TEST_F(RecipientsTest, ServerModeTakesCandidatesWithoutPaths)
{
  ctx().serverMode = true;
  RecipientPaths paths;
  EXPECT_EQ(prepareRecipientsList(paths, "mallory@rcp.example", &ctx()), 0);
  ASSERT_EQ(paths.GetCount(), 1);
  const CertificatePath* path = RecipientPaths::GetAt(paths.GetHeadPosition());
  EXPECT_EQ(path->GetCount(), 1);
  EXPECT_EQ(path->first()->certStatus, static_cast<std::uint32_t>(CRT_STATUS_VALID));
}

TEST_F(RecipientsTest, CandidatesWithoutPaths)
{
  // The entry carries Mallory's certificate, which a path check would turn down, so finding it
  // shows that this form makes no such check.
  const std::string bobEntry = entry(4, derOf(pki().cert("mallory")));
  struct Case {
    const char* name;
    std::string list;
    int rc;
    int found;
  };
  // Finding nobody is no error here: an unknown address gives 0 with an empty result. Alice's two
  // certificates and Rita's revoked one make the 3. An unreadable entry still stops the walk,
  // before the good entry behind it is reached.
  const Case cases[] = {
      {"nothing local, network not asked", "nobody@rcp.example", 0, 0},
      {"every local candidate, valid or not", "alice@rcp.example,rita@rcp.example", 0, 3},
      {"certificate entry taken as it is", bobEntry + kEnd, 0, 1},
      {"unreadable entry stops the walk", entry(3, "x") + bobEntry + kEnd, 20, 0},
  };
  for (const Case& c : cases) {
    ASNsequenceList<SignedCertificate> found;
    EXPECT_EQ(prepareRecipientsListNoPath(found, c.list.c_str(), &ctx()), c.rc) << c.name;
    EXPECT_EQ(found.GetCount(), c.found) << c.name;
  }
  // The cases share one context, so this covers all the calls above.
  EXPECT_EQ(ctx().warnings, 0ul);
}

// ------------------------------------------------------------------ the network

// slapd (the LDAP double) holds Dave, whom no local store knows, and Bob, whose
// certificate the database holds too; the CA's certificate server points at it.
class RecipientsNetTest : public RecipientsTest {
protected:
  // Runs once for the whole suite, so the tests share one directory server and only read from it.
  // Failures are kept in s_failed, and SetUp turns them into a failure of each test.
  static void SetUpTestSuite()
  {
    s_dir = new suitetest::ScratchDir();
    s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120);
    if (s_double->port() <= 0) {
      s_failed = "the LDAP double did not start";
      return;
    }
    // The parent entry has to come first, since a directory refuses a child whose parent does not
    // exist yet.
    std::string ldif = "dn: ou=rcp,c=US\nobjectClass: organizationalUnit\nou: rcp\n\n";
    for (const char* id : {"dave", "bob"}) {
      const SignedCertificate c = pki().cert(id);
      const std::string cn = id == std::string("dave") ? "Dave" : "Bob";
      // The certificate is binary, so it goes into a file of its own, and the LDIF line with ":<"
      // makes ldapadd load the value from there.
      suitetest::writeFile(s_dir->file(std::string(id) + ".der"), derOf(c));
      ldif += "dn: cn=" + cn + ",ou=rcp,c=US\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: " + cn + "\nmail: " +
              id + "@rcp.example\nuserCertificate;binary:< file://" + s_dir->file(std::string(id) + ".der") + "\n\n";
    }
    suitetest::writeFile(s_dir->file("add.ldif"), ldif);
    std::string out;
    if (!suitetest::run(*s_dir,
                        "/usr/bin/ldapadd -x -H ldap://127.0.0.1:" + std::to_string(s_double->port()) +
                            "/ -D cn=admin,c=US -w tajne-haslo -f add.ldif",
                        out))
      s_failed = out;
  }
  static void TearDownTestSuite()
  {
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(s_failed.empty()) << s_failed;
    // The cache is static and outlives the context, so fresh() does not clear it. It is emptied
    // before and after each test so that an answer fetched by one test can't serve another.
    NetworkManager::cacheMgr.cleanCache();
    fresh(kAllCrls);
    // Must follow fresh(), which turns the network off again and starts with a profile that lacks
    // this server.
    online();
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  void online()
  {
    option(18, 0);
    option(17, 2);
    ctx().netManager.timeoutMs = 2000;
    SrvParams s;
    s.name = "directory";
    s.usage = SU_CRT;
    // Parts of the LDAP URL in order: search base, attribute to return, scope (the whole subtree)
    // and filter, with $cn as its placeholder.
    s.url = "ldap://127.0.0.1:" + std::to_string(s_double->port()) + "/ou=rcp,c=US?userCertificate;binary?sub?(cn=$cn)";
    // The server is registered under the name of the CA that issued both Bob and Dave, which ties
    // it to lookups for that authority's recipients.
    s.caName = xmlOf(pki().cert("bob").tbsCertificate.issuer);
    ctx().profile->addSrv(s);
  }
  // Tells from the report whether a network search was started, so it covers everything since the
  // last fresh().
  bool askedNetwork() { return report().find("<SzukamCertyfikatowNaSerwerzeSieciowym>") != std::string::npos; }

  static suitetest::ScratchDir* s_dir;
  static nctest::ScriptDouble* s_double;
  static std::string s_failed;
};

suitetest::ScratchDir* RecipientsNetTest::s_dir = nullptr;
nctest::ScriptDouble* RecipientsNetTest::s_double = nullptr;
std::string RecipientsNetTest::s_failed;

TEST_F(RecipientsNetTest, CertificateServersOfTheAuthorities)
{
  const std::string daveByName = entry(6, xmlOf(pki().cert("dave").tbsCertificate.subject)) + kEnd;
  struct Case {
    const char* name;
    std::string list;
    int fromNet;     // option 6
    int freshness;   // option 32; the memory database keeps no look-up time
    int rc;
    std::vector<std::string> paths;
    bool asked;
  };
  // The network is asked when nothing local fits, or when the local find counts as stale. With
  // freshness 3600, Bob's certificate is stale because no look-up time is stored, so the server is
  // asked; with 0 his local certificate is enough. Option 6 at 0 rules the network out, and Dave
  // then gives 91.
  const Case cases[] = {
      {"unknown locally, found by address", "dave@rcp.example", 1, 0, 0, {"Dave"}, true},
      {"unknown locally, found by subject", daveByName, 1, 0, 0, {"Dave"}, true},
      {"network look-up switched off", "dave@rcp.example", 0, 0, 91, {}, false},
      {"valid locally and no freshness rule", "bob@rcp.example", 1, 0, 0, {"Bob"}, false},
      // The server gives the certificate the database holds: no second path.
      {"valid locally but stale", "bob@rcp.example", 1, 3600, 0, {"Bob"}, true},
  };
  for (const Case& c : cases) {
    fresh(kAllCrls);
    online();
    option(49, 1);
    option(6, c.fromNet);
    option(32, c.freshness);
    RecipientPaths paths;
    EXPECT_EQ(prepareRecipientsList(paths, c.list.c_str(), &ctx()), c.rc) << c.name << "\n" << report();
    EXPECT_EQ(subjects(paths), c.paths) << c.name;
    EXPECT_EQ(askedNetwork(), c.asked) << c.name;
    // Only Dave comes from the network alone. His certificate must also end up in the context's
    // network store, where it is looked up by issuer and serial number.
    if (c.asked && c.paths == std::vector<std::string>{"Dave"}) {
      EXPECT_NE(report().find("Certyfikaty poprawnie pobrane"), std::string::npos) << c.name;
      SignedCertificate held;
      const SignedCertificate dave = pki().cert("dave");
      EXPECT_EQ(ctx().netStore.find(held, dave.tbsCertificate.issuer, dave.tbsCertificate.serialNumber), 0) << c.name;
    }
  }
}

TEST_F(RecipientsNetTest, CandidatesWithoutPathsFromTheNetwork)
{
  // SetUp has already brought the network up and registered the server; this option adds
  // permission for the lookup to use it.
  option(6, 1);
  ASNsequenceList<SignedCertificate> found;
  EXPECT_EQ(prepareRecipientsListNoPath(found, "dave@rcp.example", &ctx()), 0) << report();
  ASSERT_EQ(found.GetCount(), 1);
  // The whole certificate is compared, so it has to survive the trip through the directory
  // unchanged.
  EXPECT_TRUE(*ASNsequenceList<SignedCertificate>::GetAt(found.GetHeadPosition()) == pki().cert("dave"));
}

}  // namespace
