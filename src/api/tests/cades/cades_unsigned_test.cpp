// The unsigned attributes of a CMS signer and the forms they give (fixtures
// of analysis/, built outside with asn1crypto and openssl ts: mkanalysis.sh),
// the candidate archive digests, whose first variant the fixture script
// computed itself, and the check of values held apart against the references.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/cades/crlcrtrefs.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/keys/msgctx.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;
using SignedMessage = ContentInfo<SignedData>;

const std::string kData = std::string(SUITE_TESTDATA_DIR) + "/cades/analysis/";
const char kPrefix[] = "Błąd podczas analizy podpisu: ";

// Copies by pointer and length, so the buffer needs no terminating zero. Tests stream the result
// into failure messages and search it for the markers <E> and <W>.
std::string reportOf(const MRVctx& ctx)
{
  // A null buffer or a length of zero or less gives an empty string; a negative length cast to
  // size_t would otherwise turn into a huge one.
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// True only if the decoder consumes exactly as many bytes as it was given, so a fixture with
// trailing bytes counts as a failure and not as a partial success.
template <class T>
bool readDer(T& o, const Bytes& der)
{
  // MemFile takes a non-const pointer, hence the cast. It is given der's own storage, so der has
  // to outlive the read; a temporary passed as the argument does.
  MemFile m(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
  return o.read(&m, static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
}

Bytes fixture(const std::string& name) { return suitetest::readFile<Bytes>(kData + name); }

// Built from pointer and length because digests and signature values may contain zero bytes. An
// empty octet string gives an empty result without its memory being touched.
std::string octetsOf(const ASNoctstr& s)
{
  return s.getContentsLength() > 0 ? std::string(s.getMemory(), static_cast<std::size_t>(s.getContentsLength()))
                                   : std::string();
}

// Computes the digest straight through OpenSSL, apart from the message context, so it can serve as
// an independent expected value. Returns 32 raw bytes, not hex.
std::string sha256(const std::string& s)
{
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

// The signer of a fixture with the message context fed as the pipe feeds it:
// the content and the encapsulated content information, with SHA-256.
struct Signer {
  // Decodes the fixture and then feeds both digest sets. In each set the algorithm is added before
  // init() and init() comes before step(), because a digest has to exist and be started before it
  // can take data.
  explicit Signer(const std::string& name) : msg(new SignedMessage())
  {
    // Googletest's fatal assertions cannot be used in a constructor, so the outcome is kept in ok
    // and each test asserts it before going on.
    ok = readDer(*msg, fixture(name));
    msgCtx.digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    msgCtx.digests.init();
    // Fed as a single block. If the message carries no content, octetsOf gives an empty string and
    // the step gets zero bytes.
    const std::string content = octetsOf(sd().encapContentInfo.content.inner);
    msgCtx.digests.step(reinterpret_cast<const unsigned char*>(content.data()), content.size(), "content");
    msgCtx.detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    msgCtx.detachedDigests.init();
    // This set takes the whole encapsulated structure, not just the content octets fed above.
    msgCtx.detachedDigests.step(&sd().encapContentInfo);
  }
  SignedData& sd() { return msg->content.inner; }
  // The first signer info of the set, returned by reference into msg, so a change made through it
  // is what the analysis later reads.
  SignerInfo& signer() { return *ASNsetList<SignerInfo>::GetAt(sd().signerInfos.GetHeadPosition()); }
  // Built on first use and the same object afterwards. A test can therefore alter msg or the
  // signer before the analyser exists, and later calls see the results of the earlier analysis.
  SignaturePropertiesPkcs7& props()
  {
    if (!p)
      p.reset(new SignaturePropertiesPkcs7(&ctx, &msgCtx, &sd(), &signer(), false, false));
    return *p;
  }
  // Gives 0 on success. Attributes that are merely skipped also give 0, so tests that care look at
  // the report as well.
  int analyze() { return props().analyze(ml::EN); }

  bool ok = false;
  MRVctx ctx;
  std::unique_ptr<SignedMessage> msg;
  MsgCtx msgCtx;
  // Declared last, so it is destroyed first: it holds pointers to ctx, msgCtx and objects inside
  // msg, which must all outlive it. Keep it below them.
  std::unique_ptr<SignaturePropertiesPkcs7> p;
};

// Unsigned attributes changed by hand.
const char kTs[] = "1.2.840.113549.1.9.16.2.14";
const char kCertRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kRevRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kRevValues[] = "1.2.840.113549.1.9.16.2.24";
const char kArchiveV2[] = "1.2.840.113549.1.9.16.2.48";
const char kCounter[] = "1.2.840.113549.1.9.6";

// Gives the first attribute of the type in list order, or null if there is none. The list still
// owns the result, so callers must neither delete it nor use it after dropping it.
Attribute* findAttribute(ASNsetList<Attribute>& list, const char* oid)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == oid)
      return a;
  }
  return nullptr;
}
// Removes every attribute of the type, not just the first; nothing happens if there is none.
void dropAttribute(ASNsetList<Attribute>& list, const char* oid)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    // GetNext moves p on, so the current position is saved first. By the time the node is removed,
    // p already points past it and the walk can continue.
    __ListPosition* here = p;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == oid) {
      // RemoveAt only unlinks the node and the attribute itself remains, so it is deleted here.
      // Other tests rely on the same behaviour to move an attribute to the tail.
      list.RemoveAt(here);
      delete a;
    }
  }
}
// A copy of the attribute, or one of its type with the given value.
void addCopy(ASNsetList<Attribute>& list, const Attribute& a)
{
  Attribute* copy = new Attribute();
  *copy = a;
  ASSERT_EQ(list.Add(copy), 1);
}
// With count 2 the attribute gets two equal values, which breaks the rule of a single value. A
// failed ASSERT returns from this helper only; the calling test carries on.
void addWithValue(ASNsetList<Attribute>& list, const char* oid, const Bytes& value, int count = 1)
{
  Attribute* a = new Attribute();
  a->attrType = oid;
  for (int i = 0; i < count; ++i) {
    // ASNany takes an element of whatever type, so a value that is wrong for the attribute can
    // still be stored here and fails only when the analysis decodes it.
    ASNany* v = new ASNany(TAG_ANY);
    ASSERT_TRUE(readDer(*v, value));
    ASSERT_EQ(a->attrValues.Add(v), 1);
  }
  ASSERT_EQ(list.Add(a), 1);
}
// The second value equals the first, so an attribute that was valid becomes invalid by its number
// of values alone and not by their content.
void duplicateValue(Attribute& a)
{
  ASNany* v = new ASNany(TAG_ANY);
  *v = *ASNsetList<ASNany>::GetAt(a.attrValues.GetHeadPosition());
  ASSERT_EQ(a.attrValues.Add(v), 1);
}

// --- forms -----------------------------------------------------------------------------

struct FormCase {
  const char* file;
  // The value that analysis leaves in form. In the table below it is 4 with no unsigned attributes
  // counted, 5 with a signature time stamp, 6 with references too, 9 with values and 12 with an
  // archive time stamp.
  int form;
  std::size_t signatureTimeStamps;
  std::size_t certRefs;
  std::size_t revRefs;
  std::size_t certValues;
  std::size_t revValues;
  std::size_t archiveTimeStamps;
};

// T, then C, then X-L, then A: a later form overrides an earlier one.
const FormCase kForms[] = {
    {"bes.der", 4, 0, 0, 0, 0, 0, 0}, {"t.der", 5, 1, 0, 0, 0, 0, 0},  {"c.der", 6, 1, 2, 2, 0, 0, 0},
    {"xl.der", 9, 1, 2, 2, 2, 2, 0},  {"a.der", 12, 1, 2, 2, 2, 2, 1}, {"a2.der", 12, 1, 2, 2, 2, 2, 2},
};

class CadesForm : public ::testing::TestWithParam<FormCase> {};

// Checks one fixture from end to end: the form, the number of items taken from each attribute, a
// clean error report, and the time stamp imprints against recomputed digests.
TEST_P(CadesForm, UnsignedAttributesGiveTheForm)
{
  const FormCase& c = GetParam();
  Signer s(c.file);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0) << reportOf(s.ctx);
  SignaturePropertiesPkcs7& p = s.props();
  EXPECT_EQ(p.form, c.form);
  EXPECT_EQ(p.getSignatureTimeStampTokens().size(), c.signatureTimeStamps);
  // The certificate references are null when the attribute is absent, which counts as 0. The other
  // getters are dereferenced directly, so they must give an object even for bes.der.
  EXPECT_EQ(p.getCrtRefs() ? p.getCrtRefs()->refs.size() : 0u, c.certRefs);
  EXPECT_EQ(p.getCrlOrOcspRefs()->count(), c.revRefs);
  EXPECT_EQ(p.getCrtValues()->certificates.size(), c.certValues);
  EXPECT_EQ(p.getRevValues()->values.size(), c.revValues);
  EXPECT_EQ(p.getArchiveTimeStampTokens().size(), c.archiveTimeStamps);
  EXPECT_TRUE(p.checkMessageDigests());
  // A return of 0 does not rule out an error entry, since skipped attributes are reported too; the
  // report therefore has to be searched separately.
  EXPECT_EQ(reportOf(s.ctx).find("<E>"), std::string::npos) << reportOf(s.ctx);
  // The authority stamped the digest of the signature value.
  for (const auto& t : p.getSignatureTimeStampTokens()) {
    std::string expected;
    // The digest is recomputed with the token's own imprint algorithm, so the comparison does not
    // depend on the SHA-256 chosen in Signer.
    p.getSignatureDigestValue(t.get(), t->imprintAlgo, expected);
    EXPECT_EQ(octetsOf(t->tstInfo.messageImprint.hashedMessage), expected);
  }
  // Each archive time stamp's imprint, which the fixture script computed, is
  // among its candidate digests.
  for (const auto& t : p.getArchiveTimeStampTokens()) {
    const std::string imprint = octetsOf(t->tstInfo.messageImprint.hashedMessage);
    // One digest for each of the five variants. Only the front one is compared with the imprint.
    ASSERT_EQ(t->digestValues.size(), 5u);
    EXPECT_EQ(t->digestValues.front(), imprint);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CadesForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& i) {
                           // Googletest allows no dot in a test name, so the extension is cut off:
                           // "a2.der" becomes "a2".
                           std::string n = i.param.file;
                           return n.substr(0, n.find('.'));
                         });

// Compares the converted references with the real certificates, CRL and OCSP response read from
// their own files, which ties each reference to its object and not merely to a count.
TEST(CadesReferences, ConvertedReferencesDesignateTheirValues)
{
  Signer s("xl.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  SignaturePropertiesPkcs7& p = s.props();
  SignedCertificate ca, ocspCert;
  SignedCertRevList crl;
  OCSPResponse response;
  ASSERT_TRUE(readDer(ca, fixture("ca.der")));
  ASSERT_TRUE(readDer(ocspCert, fixture("ocsp.der")));
  ASSERT_TRUE(readDer(crl, fixture("crl.der")));
  ASSERT_TRUE(readDer(response, fixture("ocspresp.der")));
  BasicOCSPResponse basic;
  // The outer OCSP response carries the basic response as an octet string, so it takes a second
  // decoding. The references designate the inner one.
  ASSERT_GT(basic.readFromOctStr(&response.responseBytes.inner.response, 0), 0);

  const auto& refs = p.getCrtRefs()->refs;
  ASSERT_EQ(refs.size(), 2u);
  // The two references cover both shapes: the first has issuer and serial with a SHA-256 digest,
  // the second has a bare SHA-1 digest.
  EXPECT_TRUE(refs.front().hasIssuerSerial);
  EXPECT_EQ(refs.front().hash, LV_HASH_DHF_ALGO_SHA256);
  EXPECT_FALSE(refs.back().hasIssuerSerial);
  EXPECT_EQ(refs.back().hash, LV_HASH_DHF_ALGO_SHA1);
  EXPECT_TRUE(refs.front().isReferenceOf(&ca));
  EXPECT_TRUE(refs.back().isReferenceOf(&ocspCert));
  // The counter-check: a reference that matched every certificate would pass the two lines above.
  EXPECT_FALSE(refs.front().isReferenceOf(&ocspCert));

  const auto& rev = p.getCrlOrOcspRefs()->entries;
  ASSERT_EQ(rev.size(), 2u);
  // Each entry holds either a CRL reference or an OCSP reference, never both, and here the CRL
  // comes first.
  ASSERT_TRUE(rev.front().crl && !rev.front().ocsp);
  ASSERT_TRUE(rev.back().ocsp && !rev.back().crl);
  EXPECT_TRUE(rev.front().crl->hasIdentifier);
  EXPECT_TRUE(rev.front().crl->isReferenceOf(&crl));
  EXPECT_TRUE(rev.back().ocsp->hasDigest);
  EXPECT_TRUE(rev.back().ocsp->isReferenceOf(&basic));

  // The values are copies of what the signer carries, in order.
  EXPECT_TRUE(*p.getCrtValues()->certificates.front() == ca);
  EXPECT_TRUE(p.getRevValues()->values.front()->m_crl != nullptr);
  EXPECT_TRUE(p.getRevValues()->values.back()->m_ocsp != nullptr);
}

// The form follows from the strongest evidence present, not from an unbroken chain. Dropping the
// time stamp from c.der still gives 6, and dropping both reference attributes from a.der still
// gives 12.
TEST(CadesForms, LaterFormsNeedNoEarlierOnes)
{
  struct Case {
    const char* file;
    // Both reference attributes are dropped together on purpose: with just one of them gone,
    // analysis reports an error and the form falls back to 5, as the malformed cases show.
    std::vector<const char*> drop;
    int form;
  } cases[] = {
      // Values without references: X-L; with an archive time stamp: A.
      {"xl.der", {kCertRefs, kRevRefs}, 9},
      {"a.der", {kCertRefs, kRevRefs}, 12},
      // References and values without a signature time stamp.
      {"xl.der", {kTs}, 9},
      {"c.der", {kTs}, 6},
  };
  for (const Case& c : cases) {
    Signer s(c.file);
    ASSERT_TRUE(s.ok);
    for (const char* oid : c.drop)
      dropAttribute(s.signer().unsignedAttrs, oid);
    ASSERT_EQ(s.analyze(), 0) << c.file << reportOf(s.ctx);
    EXPECT_EQ(s.props().form, c.form) << c.file;
    EXPECT_EQ(reportOf(s.ctx).find("<E>"), std::string::npos) << reportOf(s.ctx);
  }
}

TEST(CadesForms, TwoSignatureTimeStampsAreKeptInAttributeOrder)
{
  Signer s("t.der");
  ASSERT_TRUE(s.ok);
  // A second token: the first one again after another attribute.
  Attribute* ts = findAttribute(s.signer().unsignedAttrs, kTs);
  ASSERT_NE(ts, nullptr);
  // An attribute of an unknown type sits between the two tokens, so this also shows that such an
  // attribute neither stops the walk nor disturbs the order.
  addWithValue(s.signer().unsignedAttrs, "1.2.3.4", {0x05, 0x00});
  addCopy(s.signer().unsignedAttrs, *ts);
  ASSERT_EQ(s.analyze(), 0);
  const auto& tokens = s.props().getSignatureTimeStampTokens();
  ASSERT_EQ(tokens.size(), 2u);
  // Two separate objects with equal content: the repeated token is neither merged with the first
  // nor rejected as a duplicate.
  EXPECT_NE(tokens[0].get(), tokens[1].get());
  EXPECT_TRUE(TimeStampToken::compareTimeStampTokens(tokens[0].get(), tokens[1].get()));
  EXPECT_EQ(s.props().form, 5);
}

TEST(CadesArchiveDigest, CertificatesEnterEveryVariant)
{
  // The same signer with and without its certificates: every variant covers
  // them, and without them none feeds anything in their place.
  Signer with("a.der"), without("a.der");
  ASSERT_TRUE(with.ok && without.ok);
  // Only the presence flag is cleared; the certificates stay in memory. It has to happen before
  // analyze(), which fills in digestValues.
  without.sd().certificatesPresent = false;
  ASSERT_EQ(with.analyze(), 0);
  ASSERT_EQ(without.analyze(), 0);
  const std::list<std::string>& a = with.props().getArchiveTimeStampTokens().front()->digestValues;
  const std::list<std::string>& b = without.props().getArchiveTimeStampTokens().front()->digestValues;
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 5u);
  // The two lists are walked in step. The sizes were asserted equal above, so x cannot run past
  // its end.
  auto x = a.begin();
  for (auto y = b.begin(); y != b.end(); ++x, ++y)
    EXPECT_NE(*x, *y);
}

// --- archive digests ---------------------------------------------------------------------

TEST(CadesArchiveDigest, OlderArchiveTimeStampsStayInTheInputOfNewerOnes)
{
  Signer s("a2.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  const auto& tokens = s.props().getArchiveTimeStampTokens();
  // The tests use front() as the newer token and back() as the older one, so both the count and
  // the order matter to what follows.
  ASSERT_EQ(tokens.size(), 2u);
  // Newest first.
  EXPECT_EQ(tokens.front()->tstInfo.genTime.day, 3);
  EXPECT_EQ(tokens.back()->tstInfo.genTime.day, 2);
  // Each one covers its own input: the newer includes the older, the older
  // drops the newer and itself.
  EXPECT_EQ(tokens.front()->digestValues.front(), octetsOf(tokens.front()->tstInfo.messageImprint.hashedMessage));
  EXPECT_EQ(tokens.back()->digestValues.front(), octetsOf(tokens.back()->tstInfo.messageImprint.hashedMessage));
  // Shows that the two matches above are not one digest compared twice: each token was computed
  // over an input of its own.
  EXPECT_NE(tokens.front()->digestValues.front(), tokens.back()->digestValues.front());
}

TEST(CadesArchiveDigest, ReceivedOrderReachesOnlyTheVariantsThatKeepIt)
{
  Signer s("a2.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  // A plain pointer to a token that props() owns. It stays usable because the signer is not
  // analysed again in this test.
  TimeStampToken* older = s.props().getArchiveTimeStampTokens().back().get();
  const std::string imprint = octetsOf(older->tstInfo.messageImprint.hashedMessage);
  // The unsigned attributes as received in another order than DER's.
  SignerInfo& si = s.signer();
  Attribute* head = ASNsetList<Attribute>::GetAt(si.unsignedAttrs.GetHeadPosition());
  // Unlinks the head and appends the same object, so the content is unchanged and only the order
  // differs. The head was fetched before the removal because its position is gone afterwards.
  si.unsignedAttrs.RemoveAt(si.unsignedAttrs.GetHeadPosition());
  si.unsignedAttrs.AddTail(head);
  // Makes the set write its elements in the order held and not sorted; without it the rotation
  // would not show in the encoding.
  si.unsignedAttrs.keepReadOrder = true;
  std::list<std::string> base;
  s.props().getArchiveDigestValue(older, LV_HASH_DHF_ALGO_SHA256, base);
  // Copied into a vector so that variants can be addressed by index; v[0] is the first variant and
  // v[4] the fifth.
  const std::vector<std::string> v(base.begin(), base.end());
  ASSERT_EQ(v.size(), 5u);
  // Dropping the newer token writes the rest in DER order in the first
  // variant, as the outside computation did; the fourth keeps the order held.
  EXPECT_EQ(v[0], imprint);
  EXPECT_NE(v[3], imprint);
  EXPECT_NE(v[1], v[0]);
  EXPECT_NE(v[2], v[0]);
  EXPECT_NE(v[2], v[1]);
  // The certificates are held in DER order, so the fifth variant's copy
  // writes what the second variant feeds.
  EXPECT_EQ(v[4], v[1]);

  // Option 33 moves the chosen variant to the front and leaves the others in their usual order.
  // With 2 the result is 2, 0, 1, 3, 4. A value outside 0 to 4, such as 7 or -1, gives the default
  // order.
  struct Case {
    int option;
    std::vector<int> order;
  } cases[] = {{0, {0, 1, 2, 3, 4}}, {1, {1, 0, 2, 3, 4}}, {2, {2, 0, 1, 3, 4}},
               {3, {3, 0, 1, 2, 4}}, {4, {4, 0, 1, 2, 3}}, {7, {0, 1, 2, 3, 4}}, {-1, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    s.ctx.cfgManager.setIntOpt(33, c.option, true);
    std::list<std::string> out;
    s.props().getArchiveDigestValue(older, LV_HASH_DHF_ALGO_SHA256, out);
    std::vector<std::string> expected;
    // Turns the indices into the digests computed before the option was set, so only the order can
    // make the comparison fail.
    for (int i : c.order)
      expected.push_back(v[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), expected) << c.option;
  }
}

TEST(CadesArchiveDigest, NewArchiveInputSortsTheSetsAndIsStable)
{
  Signer s("xl.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  // The sets in an order other than DER's: a new time stamp covers DER order.
  SignerInfo& si = s.signer();
  // Sorting first makes the starting point known: moving the first element of a sorted set to the
  // end then gives an order other than DER's.
  ASSERT_GT(si.unsignedAttrs.sort(), 0);
  Attribute* first = ASNsetList<Attribute>::GetAt(si.unsignedAttrs.GetHeadPosition());
  si.unsignedAttrs.RemoveAt(si.unsignedAttrs.GetHeadPosition());
  si.unsignedAttrs.AddTail(first);
  si.unsignedAttrs.keepReadOrder = true;
  std::list<std::string> a, b;
  // A null token asks for the input of a time stamp still to be made, so there is no existing
  // token to leave out.
  s.props().getArchiveDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, a);
  // The call sorts the signer's own set and clears the flag, so it changes the message it reads. A
  // caller cannot expect the received order to survive.
  EXPECT_FALSE(si.unsignedAttrs.keepReadOrder);
  s.props().getArchiveDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, b);
  // The second call starts from the set the first one sorted. Equal results show that the first
  // had already hashed the sorted state.
  EXPECT_EQ(a, b);
  // Without a message context there is nothing to continue.
  SignaturePropertiesPkcs7 detached(&s.ctx, nullptr, &s.sd(), &si, false, false);
  std::list<std::string> none;
  // The missing context is signalled by an exception, not by an empty list or a result code.
  EXPECT_THROW(detached.getArchiveDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, none), ZirizException);
}

// --- counter-signatures ------------------------------------------------------------------

TEST(CadesCounterSignature, IsAnalysedOverTheSignatureValue)
{
  Signer s("counter.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0) << reportOf(s.ctx);
  SignaturePropertiesPkcs7& p = s.props();
  EXPECT_EQ(p.form, 5);
  ASSERT_EQ(p.getCounterSignatureCount(), 1u);
  SigInfo* info = p.getCounterSignature(0);
  ASSERT_NE(info, nullptr);
  // properties is held as a more general type, so the cast both reaches the PKCS#7 members and
  // checks the actual type; a wrong type gives null.
  auto* counter = dynamic_cast<SignaturePropertiesPkcs7*>(info->properties);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->nestingLevel, 2);
  EXPECT_TRUE(counter->m_contentGiven);
  // A counter-signature covers the signature octets of the outer signer, not the message content,
  // so those octets are handed over as its content.
  EXPECT_EQ(counter->m_content, octetsOf(s.signer().signature));
  // Analysing the outer signer only prepares the counter-signature; its own analysis is a separate
  // call, and the form below is valid only after it.
  ASSERT_EQ(counter->analyze(ml::EN), 0) << reportOf(s.ctx);
  EXPECT_EQ(counter->form, 3);
  // What the counter-signer signed: the digest of the signature value.
  std::string digest;
  counter->getMessageDigestValue(LV_HASH_DHF_ALGO_SHA256, digest);
  EXPECT_EQ(digest, sha256(octetsOf(s.signer().signature)));
}

// Calls the attribute walk directly on a fresh object, without analyze(). Reading
// counter-signatures alone leaves the form at 0, while the full analysis of the same fixture gives
// 5.
TEST(CadesCounterSignature, CountersOnlyReadsNothingElse)
{
  Signer s("counter.der");
  ASSERT_TRUE(s.ok);
  // A malformed signature time stamp is not looked at in this mode.
  addWithValue(s.signer().unsignedAttrs, kTs, {0x04, 0x01, 0x00}, 2);
  EXPECT_EQ(s.props().analyzeUnsignedAttributes(true), 0);
  EXPECT_EQ(s.props().getCounterSignatureCount(), 1u);
  EXPECT_TRUE(s.props().getSignatureTimeStampTokens().empty());
  EXPECT_EQ(s.props().form, 0);
}

// --- malformed unsigned attributes ---------------------------------------------------------

struct MalformedCase {
  const char* name;
  const char* file;
  // Runs on the decoded signer before the analyser is built, so the change is seen as if it had
  // been received that way.
  std::function<void(SignerInfo&)> change;
  // 0 when the attribute is reported and skipped, 89 when it ends the analysis.
  int result;
  // The form is checked even after a failure. Attributes rejected as such leave it at 4, although
  // the fixture may hold a time stamp; references rejected for their content leave it at 5.
  int form;
  const char* message;  // after the Polish prefix; null: no error entry
};

std::vector<MalformedCase> malformedCases()
{
  // Readable as ASNany, which addWithValue asserts, but not as the types the attributes need. The
  // lambdas capture it by value because they run after this function has returned.
  const Bytes notDecoding = {0x04, 0x01, 0x00};
  return {
      {"SecondCertValuesEndsTheAnalysis", "xl.der",
       [](SignerInfo& si) { addCopy(si.unsignedAttrs, *findAttribute(si.unsignedAttrs, kCertValues)); }, 89, 4,
       "Błędny format atrybutu 'id-aa-ets-certValues'"},
      {"UndecodableCertValuesAloneIsSkipped", "t.der",
       [=](SignerInfo& si) { addWithValue(si.unsignedAttrs, kCertValues, notDecoding); }, 0, 5,
       "Błędny format atrybutu 'id-aa-ets-certValues'"},
      {"RevValuesWithTwoValues", "xl.der",
       [](SignerInfo& si) { duplicateValue(*findAttribute(si.unsignedAttrs, kRevValues)); }, 89, 4,
       "Błędny format atrybutu 'id-aa-ets-revocationValues'"},
      {"CertRefsWithoutRevRefs", "c.der", [](SignerInfo& si) { dropAttribute(si.unsignedAttrs, kRevRefs); }, 0, 5,
       "Obecny atrybut 'id-aa-ets-certificateRefs', a brak atrybutu 'id-aa-ets-revocationRefs'"},
      {"RevRefsWithoutCertRefs", "c.der", [](SignerInfo& si) { dropAttribute(si.unsignedAttrs, kCertRefs); }, 0, 5,
       "Obecny atrybut 'id-aa-ets-revocationRefs', a brak atrybutu 'id-aa-ets-certificateRefs'"},
      {"EmptyCertRefs", "c.der",
       [](SignerInfo& si) {
         // The valid attribute is removed first, so the empty list is the only one of its type and
         // the error comes from its content, not from a repeated attribute.
         dropAttribute(si.unsignedAttrs, kCertRefs);
         addWithValue(si.unsignedAttrs, kCertRefs, {0x30, 0x00});
       },
       89, 5, "Lista referencji w atrybutach 'id-aa-ets-revocationRefs' lub 'id-aa-ets-certificateRefs' jest pusta"},
      {"CertRefIssuerNotADirectoryName", "c.der",
       [](SignerInfo& si) {
         dropAttribute(si.unsignedAttrs, kCertRefs);
         // OtherCertID { sha1Hash, IssuerSerial { [1] rfc822Name "a", serial 1 } }
         addWithValue(si.unsignedAttrs, kCertRefs,
                      {0x30, 0x12, 0x30, 0x10, 0x04, 0x04, 1, 2, 3, 4, 0x30, 0x08, 0x30, 0x03, 0x81, 0x01, 'a', 0x02,
                       0x01, 0x01});
       },
       89, 5, "Błędny format referencji w atrybucie 'id-aa-ets-certificateRefs'"},
      {"CertRefUnknownDigest", "c.der",
       [](SignerInfo& si) {
         dropAttribute(si.unsignedAttrs, kCertRefs);
         // OtherCertID { OtherHashAlgAndValue { 1.2.3.4, 0x01 } }
         addWithValue(si.unsignedAttrs, kCertRefs,
                      {0x30, 0x0E, 0x30, 0x0C, 0x30, 0x0A, 0x30, 0x05, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x04, 0x01, 0x01});
       },
       89, 5, "Nieznany algorytm skrótu w atrybucie 'id-aa-ets-certificateRefs'"},
      {"TimeStampWithTwoValues", "t.der", [](SignerInfo& si) { duplicateValue(*findAttribute(si.unsignedAttrs, kTs)); },
       89, 4, "Błędny format atrybutu 'id-aa-signatureTimeStampToken'"},
      {"TimeStampNotDecodingIsSkipped", "bes.der", [=](SignerInfo& si) { addWithValue(si.unsignedAttrs, kTs, notDecoding); },
       0, 4, "Błędny format ASN.1 atrybutu 'id-aa-signatureTimeStampToken'"},
      {"TimeStampThatIsNoTimeStamp", "bes.der",
       [](SignerInfo& si) {
         // A ContentInfo of plain data decodes but is no token.
         addWithValue(si.unsignedAttrs, kTs,
                      {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01});
       },
       89, 4, "Błędny format atrybutu 'id-aa-signatureTimeStampToken'"},
      {"ArchiveThatIsNoTimeStampAfterTheOthers", "a.der",
       [](SignerInfo& si) {
         // The references and values of a.der stay intact, yet the expected form is 4 and not the
         // 9 they would give: one bad archive time stamp costs all the later forms.
         dropAttribute(si.unsignedAttrs, kArchiveV2);
         addWithValue(si.unsignedAttrs, kArchiveV2,
                      {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01});
       },
       89, 4, "Błędny format atrybutu 'id-aa-ets-archiveTimestamp'"},
      {"CounterSignatureNotDecodingIsSkipped", "t.der",
       [=](SignerInfo& si) { addWithValue(si.unsignedAttrs, kCounter, notDecoding); }, 0, 5,
       "Błędny format atrybutu 'id-countersignature'"},
      {"CounterSignatureWithTwoValues", "counter.der",
       [](SignerInfo& si) { duplicateValue(*findAttribute(si.unsignedAttrs, kCounter)); }, 89, 4,
       "Błędny format atrybutu 'id-countersignature'"},
  };
}

class CadesMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CadesMalformed, ReportsAndEndsOrSkips)
{
  const MalformedCase& c = GetParam();
  Signer s(c.file);
  ASSERT_TRUE(s.ok);
  c.change(s.signer());
  // The presence flag is separate from the set, so a signer decoded without unsigned attributes
  // needs it switched on once a case has added one. It is left alone when the set is empty.
  if (s.signer().unsignedAttrs.GetCount() > 0)
    s.signer().unsignedAttrsPresent = 1;
  // The attributes are walked in the order the set holds them.
  EXPECT_EQ(s.analyze(), c.result) << reportOf(s.ctx);
  EXPECT_EQ(s.props().form, c.form);
  // Searches for prefix and message as one string, so the text has to belong to a single entry,
  // while other entries may stand around it.
  EXPECT_NE(reportOf(s.ctx).find(std::string(kPrefix) + c.message), std::string::npos) << reportOf(s.ctx);
}

INSTANTIATE_TEST_SUITE_P(Attributes, CadesMalformed, ::testing::ValuesIn(malformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& i) { return std::string(i.param.name); });

// Unlike references, where a missing partner is an error and lowers the form, one kind of values
// alone gives just a warning and still counts as form 9.
TEST(CadesValues, ValuesWithoutTheirPartnerWarnButCount)
{
  for (const char* missing : {kRevValues, kCertValues}) {
    // A new signer for each pass, since dropping an attribute changes the message and props()
    // keeps its first analysis.
    Signer s("xl.der");
    ASSERT_TRUE(s.ok);
    dropAttribute(s.signer().unsignedAttrs, missing);
    ASSERT_EQ(s.analyze(), 0);
    EXPECT_EQ(s.props().form, 9);
    const std::string report = reportOf(s.ctx);
    EXPECT_NE(report.find("<W>"), std::string::npos) << report;
    EXPECT_EQ(report.find("<E>"), std::string::npos) << report;
  }
}

// --- values held apart against the references ----------------------------------------------

struct Held {
  // Certificates and revocation data held outside the signer, in the two shapes
  // checkCrtCrlRefsAndValues takes.
  ASNsequenceList<SignedCertificate> certs;
  RevocationValues rev;
};

// The order of the names matters: values are compared with the references by position, and the
// references in c.der name ca.der first and ocsp.der second.
void holdCerts(Held& h, std::initializer_list<const char*> names)
{
  for (const char* n : names) {
    SignedCertificate* c = new SignedCertificate();
    ASSERT_TRUE(readDer(*c, fixture(n)));
    ASSERT_EQ((h.certs.AddTail(c), 1), 1);
  }
}
void holdCrl(Held& h)
{
  SignedCertRevList* crl = new SignedCertRevList();
  ASSERT_TRUE(readDer(*crl, fixture("crl.der")));
  ASSERT_EQ((h.rev.crlVals.inner.AddTail(crl), 1), 1);
  // The flag stands beside the list and is set by hand, so that the optional field counts as
  // present.
  h.rev.crlValsPresent = 1;
}
// Each call decodes a new response and appends it, so calling it twice gives two equal responses.
void holdOcsp(Held& h)
{
  OCSPResponse response;
  ASSERT_TRUE(readDer(response, fixture("ocspresp.der")));
  BasicOCSPResponse* basic = new BasicOCSPResponse();
  ASSERT_GT(basic->readFromOctStr(&response.responseBytes.inner.response, 0), 0);
  ASSERT_EQ((h.rev.ocspVals.inner.AddTail(basic), 1), 1);
  h.rev.ocspValsPresent = 1;
}

struct ConsistencyCase {
  const char* name;
  std::function<void(Held&)> hold;
  // Applied after the signer has been analysed, so it affects only the check of the values.
  std::function<void(SignedData&)> change;
  int result;
  // The counts show how far the check got. A certificate mismatch leaves 0 and 0, a revocation
  // mismatch 2 and 0, and a missing signer certificate 2 and 2: what passed an earlier stage is
  // kept although the result is 89.
  std::size_t crtValues;
  std::size_t revValues;
  const char* message;
};

std::vector<ConsistencyCase> consistencyCases()
{
  auto none = [](SignedData&) {};
  return {
      {"MatchingValuesAreKept",
       [](Held& h) {
         holdCerts(h, {"ca.der", "ocsp.der"});
         holdCrl(h);
         holdOcsp(h);
       },
       none, 0, 2, 2, nullptr},
      {"CertificatesInReverseOrder",
       [](Held& h) {
         // The right two certificates, so the count agrees with the references; it is the digest
         // at the first position that fails.
         holdCerts(h, {"ocsp.der", "ca.der"});
         holdCrl(h);
         holdOcsp(h);
       },
       none, 89, 0, 0,
       "Niezgodność skrótu z certyfikatu ze skrótem zapisanym na liście referencji do certyfikatów"},
      {"OneCertificateTooFew",
       [](Held& h) {
         holdCerts(h, {"ca.der"});
         holdCrl(h);
         holdOcsp(h);
       },
       none, 89, 0, 0, "Liczba referencji do certyfikatów nie zgadza się z liczbą wartości certyfikatów"},
      {"CrlMissing",
       [](Held& h) {
         holdCerts(h, {"ca.der", "ocsp.der"});
         holdOcsp(h);
       },
       none, 89, 2, 0, "Liczba referencji do informacji o unieważnieniach nie zgadza się z liczbą wartości unieważnień"},
      {"TwoResponsesWhereACrlIsReferenced",
       [](Held& h) {
         // Two responses against two references agree in total, yet the check fails: CRLs and
         // responses are counted separately, here 0 against 1 and 2 against 1.
         holdCerts(h, {"ca.der", "ocsp.der"});
         holdOcsp(h);
         holdOcsp(h);
       },
       none, 89, 2, 0, "Liczba referencji do informacji o unieważnieniach nie zgadza się z liczbą wartości unieważnień"},
      {"NoCarriedCertificates",
       [](Held& h) {
         holdCerts(h, {"ca.der", "ocsp.der"});
         holdCrl(h);
         holdOcsp(h);
       },
       [](SignedData& sd) { sd.certificatesPresent = false; }, 89, 2, 2,
       "Brak certyfikatu użytkownika do weryfikacji podpisu"},
      {"SignerCertificateNotCarried",
       [](Held& h) {
         // The values match, so the check reaches its last stage. The presence flag stays set and
         // only the list is emptied, the other way for the signer's certificate to be absent.
         holdCerts(h, {"ca.der", "ocsp.der"});
         holdCrl(h);
         holdOcsp(h);
       },
       [](SignedData& sd) { sd.certificates.Clean(); }, 89, 2, 2,
       "Brak certyfikatu użytkownika do weryfikacji podpisu"},
  };
}

class CadesConsistency : public ::testing::TestWithParam<ConsistencyCase> {};

TEST_P(CadesConsistency, ValuesAreCheckedAgainstTheReferences)
{
  const ConsistencyCase& c = GetParam();
  Signer s("c.der");
  ASSERT_TRUE(s.ok);
  // The analysis has to come first, because it converts the references that the held values are
  // compared with.
  ASSERT_EQ(s.analyze(), 0);
  Held held;
  c.hold(held);
  c.change(s.sd());
  EXPECT_EQ(s.props().checkCrtCrlRefsAndValues(held.certs, held.rev), c.result);
  EXPECT_EQ(s.props().getCrtValues()->certificates.size(), c.crtValues);
  EXPECT_EQ(s.props().getRevValues()->values.size(), c.revValues);
  const std::string report = reportOf(s.ctx);
  // A null message stands for a case that must report no error, and it must not reach the string
  // concatenation in the other branch.
  if (c.message == nullptr)
    EXPECT_EQ(report.find("<E>"), std::string::npos) << report;
  else
    EXPECT_NE(report.find(std::string("Błąd podczas weryfikacji postaci archiwalnej: ") + c.message), std::string::npos)
        << report;
}

INSTANTIATE_TEST_SUITE_P(Values, CadesConsistency, ::testing::ValuesIn(consistencyCases()),
                         [](const ::testing::TestParamInfo<ConsistencyCase>& i) { return std::string(i.param.name); });

// t.der is analysed without error but carries no references. Asking for the comparison then
// throws, whereas values that do not match give 89 and a report entry.
TEST(CadesConsistencyRefs, WithoutCertificateReferencesIsAnInternalError)
{
  Signer s("t.der");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  Held held;
  EXPECT_THROW(s.props().checkCrtCrlRefsAndValues(held.certs, held.rev), ZirizException);
}

}  // namespace
