// Extending `openssl cms -sign -cades` signatures in place: complete
// references (C), certificate and revocation values (X-L) and archive time
// stamps (A). The extended signature still passes `openssl cms -verify`, and
// the analysis reads the form, the references and the values back; the
// reference digests are checked against libcrypto's. A second extension
// replaces the references and values a signer already holds. Also the
// in-memory time-stamp lists and the swap of a time stamp held in the signer.
// Time stamps come from `openssl ts -reply`, run directly or behind the HTTP
// double and asked by the time-stamp client.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cades/crlcrtrefs.h"
#include "src/api/cades/crlcrtvalues.h"
#include "src/src/validation/ltvitems.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/net/tsclient.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "suite_need.h"

using namespace formstest;

namespace {

// Unsigned attribute types as dotted text; attributesOf compares them with attrType, and build
// takes them when a test makes an attribute itself.
const char kCertRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kRevRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kRevValues[] = "1.2.840.113549.1.9.16.2.24";
const char kTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kArchiveV2[] = "1.2.840.113549.1.9.16.2.48";

// Bit flags, so kBoth is kCrl | kOcsp (1 | 2 = 3) and Items can test each kind with &.
enum Revocation { kCrl = 1, kOcsp = 2, kBoth = 3 };

// Items as the verifier collects them: the path's certificates and the
// revocation evidence, plus the time-stamp authority's certificate and a CRL
// met while verifying time stamps.
struct Items {
  // Fills the certificates and `names` in step, because the tests compare references and values
  // with `names` position by position. With kBoth and `additional` it gives three certificates
  // (leaf, root, time-stamp authority) and three pieces of revocation evidence (CRL, OCSP
  // response, the CRL again). Without `additional` the authority's certificate and the second CRL
  // are left out.
  Items(const Pki& pki, int revocation, bool additional = true)
  {
    names = {pki.leafDer, pki.caDer};
    for (const std::string& der : names)
      items.certificates.certificates.push_back(pki.cert(der));
    if (revocation & kCrl)
      items.revocationValues.values.push_back(std::make_shared<CrlOrOcspValue>(pki.crl()));
    if (revocation & kOcsp)
      items.revocationValues.values.push_back(std::make_shared<CrlOrOcspValue>(pki.ocsp()));
    // The authority's encoding is appended to `names` last, as the additional certificates are
    // expected after those of the path.
    if (additional) {
      items.additional.certificates.push_back(pki.cert(pki.tsaDer));
      items.additional.crls.push_back(std::make_shared<CrlOrOcspValue>(pki.crl()));
      names.push_back(pki.tsaDer);
    }
    // A separate copy of the leaf, not shared with the path's list. addLongForm needs it: a test
    // below resets it and gets an exception.
    items.signerCertificate.reset(new SignedCertificate(*pki.cert(pki.leafDer)));
  }

  ItemsToArchive items;
  // The certificates' encodings in the order of the references.
  std::vector<std::string> names;
};

// Handles two algorithms: anything other than SHA-1 is digested with SHA-256, so a case with a
// third hash needs its own branch here.
std::string digestWith(LvHashAlgo algo, const std::string& der)
{
  return algo == LV_HASH_DHF_ALGO_SHA1 ? sha1(der) : sha256(der);
}

std::string asString(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

// Decodes the value of an attribute that must hold exactly one. The count is tested first, so with
// none or several values `out` is not touched and the result is false.
template <class T>
bool valueOf(const Attribute& a, T& out)
{
  return a.getValueCount() == 1 && a.getValue(out, 0);
}

class CadesExtension : public ::testing::Test {
protected:
  // A failed assertion in SetUp keeps the test body from running, so a PKI that could not be built
  // shows up here and not as odd failures later.
  void SetUp() override { ASSERT_TRUE(Pki::get().ok); }
  // Initialised when the fixture is constructed, so the PKI exists before SetUp runs. All tests
  // share its scratch directory, where the tools write to fixed names such as bes.der and tok.der;
  // each helper reads its output back before the next run overwrites it.
  const Pki& pki = Pki::get();
};

// --- C and X-L ---------------------------------------------------------------------------

TEST_F(CadesExtension, ReferenceAndLongFormsReadBackAndStillVerify)
{
  // `before` is the form after the optional time stamp, `after` the one read back from the encoded
  // result. References lead to 6 and values to 9, whatever came before: the last case goes from 4
  // straight to 9 with neither a time stamp nor references.
  struct Case {
    const char* name;
    bool timeStamped;
    LvHashAlgo hash;
    int revocation;
    bool refs;
    bool values;
    SignatureForm before;
    SignatureForm after;
  };
  const Case cases[] = {
      {"BES, references with SHA-256, CRL and OCSP", false, LV_HASH_DHF_ALGO_SHA256, kBoth, true, false, 4, 6},
      {"T, references with SHA-1, CRL", true, LV_HASH_DHF_ALGO_SHA1, kCrl, true, false, 5, 6},
      {"T, references and values, OCSP", true, LV_HASH_DHF_ALGO_SHA256, kOcsp, true, true, 5, 9},
      {"T, references and values, CRL and OCSP", true, LV_HASH_DHF_ALGO_SHA256, kBoth, true, true, 5, 9},
      {"BES, values alone, CRL", false, LV_HASH_DHF_ALGO_SHA256, kCrl, false, true, 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignerUnderTest s(pki.signBes());
    ASSERT_TRUE(s.ok);
    if (c.timeStamped) {
      ASSERT_TRUE(s.addSignatureTimeStamp(pki));
    }
    // analyze() creates `props`, so it has to precede any use of them, and it follows the time
    // stamp so that the form found is 5 and not 4 in the stamped cases.
    ASSERT_EQ(s.analyze(), 0) << reportOf(s.ctx);
    EXPECT_EQ(s.props->form, c.before);

    // Set before addRefForm, since the reference digests are expected in this algorithm. No owner
    // is set here, so the properties work in s.ctx.
    ASSERT_EQ(s.ctx.cfgManager.setHashAlgo(c.hash, true, false), 1);
    Items items(pki, c.revocation);
    if (c.refs) {
      s.props->addRefForm(&items.items);
      EXPECT_EQ(s.props->form, 6);
    }
    if (c.values) {
      s.props->addLongForm(&items.items);
      EXPECT_EQ(s.props->form, 9);
    }
    // Checked after both steps, so an attribute that either of them put out of place is noticed.
    EXPECT_TRUE(writtenInDerOrder(s.signer().unsignedAttrs));

    // From here on the checks work on the encoding, decoded into a new object, so they don't
    // depend on what addRefForm and addLongForm left in the properties in memory.
    const std::string der = s.der();
    std::string log;
    EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;

    SignerUnderTest back(der);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
    EXPECT_EQ(back.props->form, c.after);
    // The last 1 is the additional CRL. CRL alone gives 1 + 0 + 1 = 2, both for the same CRL, so
    // equal evidence from the two sources is expected twice and not merged. CRL and OCSP give 3.
    const int revocations = (c.revocation & kCrl ? 1 : 0) + (c.revocation & kOcsp ? 1 : 0) + 1;

    if (c.refs) {
      // Every certificate by its digest with the hash in force, no issuer and serial.
      const std::list<SignatureCrtRef>& refs = back.props->m_crtRefs.refs;
      // Has to stop the test on a mismatch: the loop below advances `name` once per reference and
      // would run past the end of items.names.
      ASSERT_EQ(refs.size(), items.names.size());
      auto name = items.names.begin();
      for (const SignatureCrtRef& r : refs) {
        EXPECT_EQ(r.hash, c.hash);
        EXPECT_FALSE(r.hasIssuerSerial);
        // Compared in order, so this checks the sequence leaf, root, authority as well as the
        // digests.
        EXPECT_EQ(asString(r.digest), digestWith(c.hash, *name++));
      }
      const auto& entries = back.props->m_crlOrOcspRefs.entries;
      ASSERT_EQ(entries.size(), static_cast<std::size_t>(revocations));
      for (const auto& e : entries) {
        if (e.crl) {
          EXPECT_TRUE(e.crl->hasIdentifier);
          EXPECT_FALSE(e.crl->hasNumber);
          // The digest is taken over the whole DER of the CRL, as openssl wrote it to crl.der.
          EXPECT_EQ(asString(e.crl->digest), digestWith(c.hash, pki.crlDer));
          EXPECT_TRUE(e.crl->isReferenceOf(pki.crl().get()));
        } else {
          ASSERT_TRUE(e.ocsp);
          EXPECT_TRUE(e.ocsp->hasDigest);
          EXPECT_TRUE(e.ocsp->isReferenceOf(pki.ocsp().get()));
        }
      }
      // Each reference holds both lists, the unused one empty.
      const auto attrs = attributesOf(back.signer().unsignedAttrs, kRevRefs);
      ASSERT_EQ(attrs.size(), 1u);
      ASNsequenceList<CrlOcspRef> raw;
      ASSERT_TRUE(valueOf(*attrs[0], raw));
      // GetNext also moves `p` to the following element, which is why the loop header has no step.
      for (__ListPosition* p = raw.GetHeadPosition(); p != nullptr;) {
        const CrlOcspRef& r = *ASNsequenceList<CrlOcspRef>::GetNext(p);
        EXPECT_TRUE(r.crlidsPresent && r.ocspidsPresent);
        // The counts add up to 1, so an element refers to one CRL or one OCSP response, never to
        // both or to none.
        EXPECT_EQ(r.crlids.inner.crls.GetCount() + r.ocspids.inner.ocspResponses.GetCount(), 1);
      }
    }
    if (c.values) {
      const auto& certs = back.props->m_crtValues.certificates;
      ASSERT_EQ(certs.size(), items.names.size());
      auto name = items.names.begin();
      for (const auto& cert : certs)
        EXPECT_EQ(derOf(*cert), *name++);
      // The same count as for the references, so the CRL that was collected twice is stored twice
      // here too.
      EXPECT_EQ(back.props->m_revValues.values.size(), static_cast<std::size_t>(revocations));
    }
    if (c.refs && c.values) {
      // The values match the references one by one.
      ASNsequenceList<SignedCertificate> certValues;
      RevocationValues revValues;
      // at(0) throws when the attribute is missing, which fails the test cleanly where [0] would
      // be undefined behaviour.
      ASSERT_TRUE(valueOf(*attributesOf(back.signer().unsignedAttrs, kCertValues).at(0), certValues));
      ASSERT_TRUE(valueOf(*attributesOf(back.signer().unsignedAttrs, kRevValues).at(0), revValues));
      EXPECT_EQ(back.props->checkCrtCrlRefsAndValues(certValues, revValues), 0) << reportOf(back.ctx);
    }
  }
}

// The two item sets differ in size on purpose. The first has three certificates and three
// revocation items, the second two and one. Had the second extension added to the first, 5 and 4
// would be read back instead of 2 and 1.
TEST_F(CadesExtension, SecondExtensionReplacesReferencesAndValues)
{
  SignerUnderTest s(pki.signBes());
  ASSERT_TRUE(s.ok);
  ASSERT_TRUE(s.addSignatureTimeStamp(pki));
  ASSERT_EQ(s.analyze(), 0);
  Items first(pki, kBoth);
  s.props->addRefForm(&first.items);
  s.props->addLongForm(&first.items);

  // Extended again, from what a later verification collected.
  SignerUnderTest again(s.der());
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.analyze(), 0) << reportOf(again.ctx);
  // Shows that the second extension starts from a signer that already holds both references and
  // values.
  ASSERT_EQ(again.props->form, 9);
  Items second(pki, kOcsp, false);
  again.props->addRefForm(&second.items);
  again.props->addLongForm(&second.items);
  for (const char* type : {kCertRefs, kRevRefs, kCertValues, kRevValues})
    EXPECT_EQ(attributesOf(again.signer().unsignedAttrs, type).size(), 1u) << type;

  const std::string der = again.der();
  std::string log;
  EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;
  SignerUnderTest back(der);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
  EXPECT_EQ(back.props->form, 9);
  // What the second extension wrote, and nothing of the first.
  EXPECT_EQ(back.props->m_crtRefs.refs.size(), 2u);
  // Fatal, because front() on the next line needs an element.
  ASSERT_EQ(back.props->m_crlOrOcspRefs.entries.size(), 1u);
  EXPECT_TRUE(back.props->m_crlOrOcspRefs.entries.front().ocsp);
  EXPECT_EQ(back.props->m_crtValues.certificates.size(), 2u);
  EXPECT_EQ(back.props->m_revValues.values.size(), 1u);
  // The signature time stamp stays.
  EXPECT_EQ(attributesOf(back.signer().unsignedAttrs, kTimeStamp).size(), 1u);
}

// The certificate has to end up in the signed data exactly once, whether it was there before (1
// stays 1) or not (0 becomes 1). The certificates field isn't covered by the signer's signature,
// so adding to it leaves the signature valid.
TEST_F(CadesExtension, LongFormCarriesTheSignerCertificateOnce)
{
  struct Case {
    const char* name;
    const char* options;
    int before;
  };
  const Case cases[] = {
      {"signature carrying the signer's certificate", "", 1},
      {"signature without certificates", "-nocerts", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignerUnderTest s(pki.signBes(c.options));
    ASSERT_TRUE(s.ok);
    // The field is optional, so its count is read only when it is marked present; an absent field
    // counts as 0.
    ASSERT_EQ(s.sd().certificatesPresent ? s.sd().certificates.GetCount() : 0, c.before);
    ASSERT_EQ(s.analyze(), 0);
    Items items(pki, kCrl);
    s.props->addLongForm(&items.items);
    ASSERT_TRUE(s.sd().certificatesPresent);
    ASSERT_EQ(s.sd().certificates.GetCount(), 1);
    // One certificate is not enough: comparing the encoding makes sure it is the signer's and not
    // another from the items.
    EXPECT_EQ(derOf(*ASNsetList<SignedCertificate>::GetAt(s.sd().certificates.GetHeadPosition())), pki.leafDer);
    // openssl finds the signer among the carried certificates.
    std::string log;
    EXPECT_TRUE(pki.opensslVerifies(s.der(), &log)) << log;
  }
}

// Fixes the order of work in addLongForm: certificate and revocation values are written first, the
// signer's certificate comes after. A caller that catches this exception therefore holds a signer
// that has already changed.
TEST_F(CadesExtension, LongFormWithoutSignerCertificateIsAnInternalErrorAfterTheValues)
{
  SignerUnderTest s(pki.signBes());
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  Items items(pki, kCrl);
  items.items.signerCertificate.reset();
  EXPECT_THROW(s.props->addLongForm(&items.items), ZirizException);
  EXPECT_EQ(attributesOf(s.signer().unsignedAttrs, kCertValues).size(), 1u);
  EXPECT_EQ(attributesOf(s.signer().unsignedAttrs, kRevValues).size(), 1u);
}

// --- in-memory time-stamp lists ---------------------------------------------------------

std::shared_ptr<TimeStampToken> tokenOf(const std::string& der)
{
  // Decodes a token and fills tstInfo and imprintAlgo from it; the ordering tests read genTime and
  // serialNumber there. Each call gives a new object, so decoding the same DER twice yields two
  // tokens that are equal in content but differ as pointers. A decoding failure is recorded, yet
  // the result is still not null.
  auto t = std::make_shared<TimeStampToken>();
  EXPECT_TRUE(readDer(t->contentInfo, der));
  EXPECT_TRUE(recogniseTimeStampToken(&t->contentInfo, &t->tstInfo, &t->imprintAlgo));
  return t;
}

// Tokens by index: 0 is day 1, 1 is day 3, 2 is day 2, and 3 and 4 share one second of day 4, with
// 3 made first.
class CadesTimeStampLists : public CadesExtension {
protected:
  void SetUp() override
  {
    CadesExtension::SetUp();
    // Made 1, 3 and 2 days from now, then two in one second of day 4 (the
    // authority's serial numbers grow).
    static std::vector<std::string> made;
    // The encodings are static, so openssl makes the five tokens once per program, while every
    // test decodes its own objects. An empty string from a failed run stays in the list and is
    // caught by the assertion below.
    if (made.empty()) {
      const std::time_t now = std::time(nullptr);
      // Days 3 and 2 are swapped so that the order of creation is not the order of time.
      for (int day : {1, 3, 2, 4, 4}) {
        const std::time_t t = now + day * 86400L;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        // The digest is over the index as text, "0" to "4", so the imprints differ even for the
        // two tokens of one second.
        made.push_back(pki.timeStamp(sha256(std::to_string(made.size())), when));
      }
    }
    for (const std::string& der : made) {
      ASSERT_FALSE(der.empty());
      tokens.push_back(tokenOf(der));
    }
    signature.reset(new SignerUnderTest(pki.signBes()));
    ASSERT_TRUE(signature->ok);
    ASSERT_EQ(signature->analyze(), 0);
  }

  // The tokens of a list, in order.
  template <class List>
  static std::vector<std::shared_ptr<TimeStampToken>> held(const List& list)
  {
    // Copied into a vector so that lists compare with ==. The elements are shared pointers, so
    // equality means the very same objects in the same order.
    return std::vector<std::shared_ptr<TimeStampToken>>(list.begin(), list.end());
  }

  std::vector<std::shared_ptr<TimeStampToken>> tokens;
  std::unique_ptr<SignerUnderTest> signature;
};

TEST_F(CadesTimeStampLists, AdditionsKeepNewestFirstWithoutDuplicates)
{
  SignaturePropertiesPkcs7& p = *signature->props;
  // After token 0 the list is {0}; token 1 is newer and goes in front, {1, 0}; token 2 lies
  // between them, {1, 2, 0}. This covers insertion at the front and in the middle.
  for (int i : {0, 1, 2}) {
    p.addSignatureTimeStampToken(tokens[i]);
    p.addArchiveTimeStampToken(tokens[i]);
  }
  const std::vector<std::shared_ptr<TimeStampToken>> newestFirst = {tokens[1], tokens[2], tokens[0]};
  EXPECT_EQ(held(p.m_signatureTimeStamps), newestFirst);
  EXPECT_EQ(held(p.m_archiveTimeStamps), newestFirst);

  // The same token, or another object with its serial number, is not added again.
  p.addSignatureTimeStampToken(tokens[2]);
  // A freshly decoded copy, so the pointer differs and only the content can reveal the duplicate.
  // The line before covers the other case, the same pointer.
  p.addArchiveTimeStampToken(tokenOf(derOf(tokens[0]->contentInfo)));
  EXPECT_EQ(p.m_signatureTimeStamps.size(), 3u);
  EXPECT_EQ(p.m_archiveTimeStamps.size(), 3u);
}

TEST_F(CadesTimeStampLists, EqualTimesOrderByTheLowerSerial)
{
  SignaturePropertiesPkcs7& p = *signature->props;
  const std::shared_ptr<TimeStampToken>& older = tokens[3];
  const std::shared_ptr<TimeStampToken>& newer = tokens[4];
  // Preconditions of the test: with different times the serial numbers would not decide, and with
  // equal serial numbers there would be no order.
  ASSERT_TRUE(older->tstInfo.genTime == newer->tstInfo.genTime);
  ASSERT_LT(older->tstInfo.serialNumber.compare(newer->tstInfo.serialNumber), 0);
  // The higher serial number goes in first, so plain appending would leave it in front and fail
  // the test.
  p.addSignatureTimeStampToken(newer);
  p.addSignatureTimeStampToken(older);
  p.addArchiveTimeStampToken(newer);
  p.addArchiveTimeStampToken(older);
  EXPECT_EQ(p.m_signatureTimeStamps.front(), older);
  EXPECT_EQ(p.m_archiveTimeStamps.front(), older);
}

TEST_F(CadesTimeStampLists, TokensOfEqualTimeAndSerialCannotBeOrdered)
{
  SignaturePropertiesPkcs7& p = *signature->props;
  // Two copies of one token read from a signer, then one more added.
  p.m_signatureTimeStamps.push_back(tokens[0]);
  // push_back goes round the duplicate check of addSignatureTimeStampToken, which would have
  // refused this copy.
  p.m_signatureTimeStamps.push_back(tokenOf(derOf(tokens[0]->contentInfo)));
  try {
    // The token added has a time of its own; the error comes from the two equal ones already in
    // the list, so the addition has to order those as well.
    p.addSignatureTimeStampToken(tokens[1]);
    ADD_FAILURE() << "no exception";
  } catch (const MrvApiException& e) {
    EXPECT_EQ(e.getCode(), 89);
  }
}

// --- a time stamp held in the signer -----------------------------------------------------

TEST_F(CadesExtension, ReplaceTimeStampTokenSwapsOnlyTheSameToken)
{
  SignerUnderTest s(pki.signBes());
  ASSERT_TRUE(s.ok);
  ASSERT_TRUE(s.addSignatureTimeStamp(pki));
  ASSERT_EQ(s.analyze(), 0);
  const Attribute* held = attributesOf(s.signer().unsignedAttrs, kTimeStamp).at(0);
  ContentInfo<SignedData> heldToken;
  // Decoded before the loop, whose last case replaces the attribute that `held` points to.
  ASSERT_TRUE(valueOf(*held, heldToken));

  // The same token after its own long form was added (the verifier extends
  // the signer of a time stamp that way).
  auto changed = tokenOf(derOf(heldToken));
  // The addition goes to the unsigned attributes of the token's own signer. They are outside its
  // signature, so the token's time, serial number and signature stay as they were and it still
  // counts as the same token, although its encoding is longer.
  SignerInfo& tsSigner = firstSigner(changed->contentInfo);
  ASNsequenceList<SignedCertificate> values;
  *asnAddNewElement<SignedCertificate>(values) = *pki.cert(pki.tsaDer);
  Attribute* a = new Attribute();
  ASSERT_TRUE(a->build(kCertValues, values));
  // Once Add returns 1 the set owns the attribute, so it is not deleted here.
  ASSERT_EQ(tsSigner.unsignedAttrs.Add(a), 1);
  // The optional field has a presence flag of its own, set by hand after Add.
  tsSigner.unsignedAttrsPresent = 1;
  const auto other = tokenOf(pki.timeStamp(sha256("another"), ""));

  // `type` selects the kind of attribute searched: 0 for signature time stamps, 5 for archive time
  // stamps. The replacing case stands last, so the others all run against the token first stored.
  struct Case {
    const char* name;
    const TimeStampToken* token;
    TimeStampType type;
    bool replaced;
  };
  const Case cases[] = {
      {"another kind of time stamp", changed.get(), 3, false},
      {"archive time stamps, none held", changed.get(), 5, false},
      {"another token", other.get(), 0, false},
      {"the same token", changed.get(), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = s.der();
    s.props->replaceTimeStampToken(c.token, c.type);
    if (!c.replaced) {
      // Comparing the whole message also rules out side effects, such as a set rewritten in
      // another order.
      EXPECT_EQ(s.der(), before);
      continue;
    }
    const auto now = attributesOf(s.signer().unsignedAttrs, kTimeStamp);
    ASSERT_EQ(now.size(), 1u);
    ContentInfo<SignedData> stored;
    ASSERT_TRUE(valueOf(*now[0], stored));
    // `changed` includes the added certificate values, so equality shows that the stored token is
    // the new encoding.
    EXPECT_EQ(derOf(stored), derOf(changed->contentInfo));
    std::string log;
    EXPECT_TRUE(pki.opensslVerifies(s.der(), &log)) << log;
    SignerUnderTest back(s.der());
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
    EXPECT_EQ(back.props->form, 5);
  }
}

// Two attribute types can hold an archive time stamp. The replacement has to find the token under
// either and write it back under the one it had.
TEST_F(CadesExtension, ReplacedArchiveTimeStampKeepsItsIdentifier)
{
  for (const char* oid : {"1.2.840.113549.1.9.16.2.27", kArchiveV2}) {
    SCOPED_TRACE(oid);
    SignerUnderTest s(pki.signBes());
    ASSERT_TRUE(s.ok);
    // The imprint covers the identifier's text and not the signature's archive digest. analyze()
    // is still expected to return 0, so that result says nothing about whether an archive imprint
    // matches.
    const auto held = tokenOf(pki.timeStamp(sha256(oid)));
    Attribute* a = new Attribute();
    ASSERT_TRUE(a->build(oid, held->contentInfo));
    ASSERT_EQ(s.signer().unsignedAttrs.Add(a), 1);
    s.signer().unsignedAttrsPresent = 1;
    ASSERT_EQ(s.analyze(), 0);

    auto changed = tokenOf(derOf(held->contentInfo));
    SignerInfo& tsSigner = firstSigner(changed->contentInfo);
    Attribute* extra = new Attribute();
    // An empty sequence is enough here: it makes the encodings of `changed` and `held` differ.
    ASSERT_TRUE(extra->build(kCertValues, ASNsequenceList<SignedCertificate>()));
    ASSERT_EQ(tsSigner.unsignedAttrs.Add(extra), 1);
    tsSigner.unsignedAttrsPresent = 1;
    struct Step {
      TimeStampType type;
      const TimeStampToken* expected;
    };
    // As a signature time stamp the token is not looked for.
    for (const Step& step : {Step{0, held.get()}, Step{5, changed.get()}}) {
      s.props->replaceTimeStampToken(changed.get(), step.type);
      const auto now = attributesOf(s.signer().unsignedAttrs, oid);
      ASSERT_EQ(now.size(), 1u);
      ContentInfo<SignedData> stored;
      ASSERT_TRUE(valueOf(*now[0], stored));
      EXPECT_EQ(derOf(stored), derOf(step.expected->contentInfo)) << "type " << step.type;
      // The count covers all attribute types, so a copy added beside the old one or under the
      // other identifier would be noticed.
      EXPECT_EQ(s.signer().unsignedAttrs.GetCount(), 1);
    }
  }
}

TEST_F(CadesExtension, ReplaceTimeStampTokenRefusesMalformedAttributes)
{
  SignerUnderTest s(pki.signBes());
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.analyze(), 0);
  const auto token = tokenOf(pki.timeStamp(sha256("x"), ""));
  struct Case {
    const char* name;
    std::vector<std::string> values;  // DER of each value
    bool throws;
  };
  const std::string tokenDer = derOf(token->contentInfo);
  // The lengths are given explicitly because the literals contain a zero byte, at which a string
  // built from the bare literal would end: the two-byte value would shrink to one byte.
  const Case cases[] = {
      {"a null value is passed over", {std::string("\x05\x00", 2)}, false},
      {"two values", {tokenDer, std::string("\x05\x00", 2)}, true},
      {"not a time-stamp token", {std::string("\x04\x01\x00", 3)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the attribute of the previous case. Otherwise the two-value attribute could still
    // cause the exception that the last case expects for its own value.
    s.signer().unsignedAttrs.clean();
    Attribute* a = new Attribute();
    a->attrType = kTimeStamp;
    for (const std::string& v : c.values) {
      // TAG_ANY lets the attribute take a value of any type, which is how content that is no token
      // gets in.
      ASNany any(TAG_ANY);
      ASSERT_TRUE(readDer(any, v));
      ASSERT_TRUE(a->addValue(any));
    }
    ASSERT_EQ(s.signer().unsignedAttrs.Add(a), 1);
    s.signer().unsignedAttrsPresent = 1;
    if (c.throws)
      EXPECT_THROW(s.props->replaceTimeStampToken(token.get(), 0), ZirizException);
    else
      EXPECT_NO_THROW(s.props->replaceTimeStampToken(token.get(), 0));
  }
}

// --- A form ----------------------------------------------------------------------------

// The time-stamp authority of the PKI (`openssl ts -reply`) behind the HTTP
// double, and a context that asks it and trusts the PKI's root.
class CadesArchive : public CadesExtension {
protected:
  // Makes a fresh context on each call, while the HTTP double is static and shared.
  // FailedRequestThrowsItsCodeAndLeavesTheSigner calls this again for every case to drop the
  // servers of the case before.
  void SetUp() override
  {
    CadesExtension::SetUp();
    static nettest::HttpDouble double_(pki.dir.path());
    http = &double_;
    ASSERT_NE(http->port(), 0);
    net.reset(new nettest::NetContext());
    net->ctx.keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = new SignedCertRevList();
    *crl = *pki.crl();
    // A result of 0 means the manager did not take the CRL, so it is still ours to delete;
    // otherwise the manager owns it.
    if (net->ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
    // Requests go unsigned.
    net->ctx.cfgManager.setIntOpt(3, 0, true);
  }

  // A T form signature extended with references and values, its properties
  // in the authority's context. The signature time stamp comes from
  // `stamping`, a context asking the authority through the double, when given.
  std::unique_ptr<SignerUnderTest> longForm(MRVctx* stamping = nullptr)
  {
    std::unique_ptr<SignerUnderTest> s(new SignerUnderTest(pki.signBes()));
    // Set before analyze(), which hands context() to the new properties. Set later, they would
    // work in the signer's own context, which has neither the server nor the trusted root. The
    // pointer is not owning, so `net` must outlive the signer.
    s->owner = &net->ctx;
    EXPECT_TRUE(s->ok);
    // Without `stamping` the token comes straight from the command line, so no server has to
    // answer at this stage.
    if (stamping == nullptr) {
      EXPECT_TRUE(s->addSignatureTimeStamp(pki));
    } else {
      const std::string digest = sha256(octetsOf(s->signer().signature));
      TimeStampResponses responses;
      EXPECT_EQ(getTimeStampToken(stamping, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                                  static_cast<unsigned>(digest.size()), LV_HASH_DHF_ALGO_SHA256, &responses),
                0)
          << reportOf(*stamping);
      EXPECT_EQ(responses.GetCount(), 1u);
      // The expectation above does not stop the function, so the count is tested again before
      // GetHead is used. The fatal ASSERT macros can't be used here, since they need a function
      // returning void.
      if (responses.GetCount() == 1) {
        Attribute* a = new Attribute();
        EXPECT_TRUE(a->build(kTimeStamp, responses.GetHead()->timeStampToken));
        EXPECT_EQ(s->signer().unsignedAttrs.Add(a), 1);
        s->signer().unsignedAttrsPresent = 1;
      }
    }
    EXPECT_EQ(s->analyze(), 0);
    EXPECT_EQ(s->props->form, 5);
    Items items(pki, kBoth);
    s->props->addRefForm(&items.items);
    s->props->addLongForm(&items.items);
    return s;
  }

  // `openssl ts -verify` accepts the token over the digest.
  bool opensslAcceptsToken(const TimeStampToken& token, const std::string& digest)
  {
    // The file holds the bare token and not a whole response, hence -token_in below. The
    // authority's certificate is passed as untrusted, so openssl has to build its chain up to
    // ca.pem.
    suitetest::writeFile(pki.dir.file("archive.tst"), derOf(token.contentInfo));
    std::string log;
    return suitetest::run(pki.dir,
                          "openssl ts -verify -token_in -in archive.tst -digest " + hexOf(digest) +
                              " -CAfile ca.pem -untrusted tsa.pem",
                          log);
  }

  nettest::HttpDouble* http = nullptr;
  std::unique_ptr<nettest::NetContext> net;
};

TEST_F(CadesArchive, ArchiveFormsReanalyseAsFormTwelveAndCoverWhatTheyStamped)
{
  // Added before longForm, which already asks this server for the signature time stamp.
  net->addServer("tsa", SU_DAT, http->url("/tsa"));
  std::unique_ptr<SignerUnderTest> s = longForm(&net->ctx);
  ASSERT_EQ(s->props->form, 9);
  // A baseline, because the signature time stamp has used the same path. The archive form may then
  // add exactly one request.
  const int asked = http->count("/tsa");
  EXPECT_GE(asked, 1);
  s->props->addArchiveForm(nullptr);
  EXPECT_EQ(s->props->form, 12);
  EXPECT_EQ(http->count("/tsa"), asked + 1);
  EXPECT_EQ(attributesOf(s->signer().unsignedAttrs, kArchiveV2).size(), 1u);

  std::string der = s->der();
  std::string log;
  EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;

  // An archive time stamp over the first one, a second later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  SignerUnderTest again(der);
  again.owner = &net->ctx;
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.analyze(), 0) << reportOf(net->ctx);
  ASSERT_EQ(again.props->form, 12);
  again.props->addArchiveForm(nullptr);
  der = again.der();
  EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;

  // Each token's imprint is the archive digest the analysis computes for it.
  SignerUnderTest back(der);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
  EXPECT_EQ(back.props->form, 12);
  const auto& tokens = back.props->m_archiveTimeStamps;
  ASSERT_EQ(tokens.size(), 2u);
  for (const auto& t : tokens) {
    const std::string imprint = octetsOf(t->tstInfo.messageImprint.hashedMessage);
    ASSERT_FALSE(t->digestValues.empty());
    // The older token was made before the newer one existed, so its digest matches only if the
    // analysis leaves the newer stamp out when computing it.
    EXPECT_EQ(t->digestValues.front(), imprint);
    EXPECT_TRUE(opensslAcceptsToken(*t, imprint));
  }
  // The newest token is in front. genTime is compared strictly, which is why the test waits more
  // than a second between the stamps: within one second both could carry the same time.
  EXPECT_TRUE(tokens.front()->tstInfo.genTime > tokens.back()->tstInfo.genTime);
}

// The archive time stamp the A form gets carries the imprint that a short
// script computes from the signature's DER alone (the encapsulated content
// information, certificates and CRLs, every signer field with the unsigned
// attributes but the stamp, each element with its tag and length); openssl
// accepts the signature and the token over that imprint.
TEST_F(CadesArchive, ArchiveImprintIsTheOneAnIndependentComputationGives)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  net->addServer("tsa", SU_DAT, http->url("/tsa"));
  std::unique_ptr<SignerUnderTest> s = longForm(&net->ctx);
  ASSERT_EQ(s->props->form, 9);
  s->props->addArchiveForm(nullptr);
  ASSERT_EQ(s->props->form, 12);
  const std::string der = s->der();
  std::string log;
  EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;

  suitetest::writeFile(pki.dir.file("archived.der"), der);
  std::string out;
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "python3 '" + std::string(SUITE_SOURCE_DIR) +
                                 "/src/api/tests/cades/data/ats_v2_imprint.py' archived.der",
                             out))
      << out;
  // The script prints one line, the computed digest, a space and the imprint it found. For "ab
  // cd\n" the size is 6 and the space is at 2, so the parts are substr(0, 2) = "ab" and substr(3,
  // 6 - 2 - 2) = "cd", without the newline.
  const std::size_t space = out.find(' ');
  ASSERT_NE(space, std::string::npos) << out;
  // The first newline must be the last character, so a second line, meaning a second stamp, fails
  // here.
  ASSERT_EQ(out.find('\n'), out.size() - 1) << "one stamp expected: " << out;
  const std::string computed = out.substr(0, space);
  const std::string imprint = out.substr(space + 1, out.size() - space - 2);
  EXPECT_EQ(computed, imprint);

  SignerUnderTest back(der);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
  ASSERT_EQ(back.props->m_archiveTimeStamps.size(), 1u);
  const auto& token = back.props->m_archiveTimeStamps.front();
  // Ties the script's reading to ours: the imprint it took from the DER must be the one in the
  // token decoded here.
  EXPECT_EQ(hexOf(octetsOf(token->tstInfo.messageImprint.hashedMessage)), imprint);
  EXPECT_TRUE(opensslAcceptsToken(*token, octetsOf(token->tstInfo.messageImprint.hashedMessage)));
}

TEST_F(CadesArchive, FailedRequestThrowsItsCodeAndLeavesTheSigner)
{
  struct Case {
    const char* name;
    const char* path;  // null: no server configured
  };
  const Case cases[] = {
      {"answer that is no time-stamp response", "/garbage"},
      {"server without the resource", "/file/absent.tsr"},
      {"no time-stamp server", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.path != nullptr)
      net->addServer("tsa", SU_DAT, http->url(c.path));
    // Called without a context, so the signature time stamp is made directly and the broken or
    // missing server is first met by addArchiveForm.
    std::unique_ptr<SignerUnderTest> s = longForm();
    const std::string before = s->der();
    try {
      s->props->addArchiveForm(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const MrvApiException& e) {
      // All three causes give the same code, so a caller can't tell them apart by it; the report
      // is printed to help when the code is another one.
      EXPECT_EQ(e.getCode(), 128) << reportOf(net->ctx);
    }
    EXPECT_EQ(s->props->form, 9);
    // Nothing may be written before the token has arrived: neither the form nor a single byte of
    // the message changes on failure.
    EXPECT_EQ(s->der(), before);
  }
}

}  // namespace
