// The signature verifier over a signature described by a small test double:
// the signer's path is built from the carried certificates to an anchor the
// context trusts, the value is checked with the certificate's key (signed
// here by libcrypto), the path is verified with CRLs, and status and reason
// come out as the verification procedures give them.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <openssl/pem.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/net/timestamptoken.h"
#include "src/api/tests/cades/tsa_usage_support.h"

using namespace certpath_test;

namespace {

// Copies the report by its stored length, so the result doesn't depend on a terminating zero, and
// gives an empty string when there is no buffer or nothing in it. The report grows over the life
// of a context; tests that verify twice with one context note its length first and search only
// what was added after it.
std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// The result is 32 raw bytes, not hex text. It can go straight into signDigest or a token imprint,
// but a command line needs it converted first.
std::string sha256(const std::string& data)
{
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// The signature value over a SHA-256 digest: PKCS#1 v1.5, PSS with `salt`, or
// ECDSA (DER), as the key's type asks.
std::string signDigest(const Key& key, const std::string& digest, bool pss = false, int salt = 32)
{
  // The key signs `digest` as it stands: EVP_PKEY_sign does no hashing of its own. Passing the
  // document instead of its SHA-256 value would give a signature over the wrong input.
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key.get(), nullptr);
  EVP_PKEY_sign_init(c);
  // A key of the PSS-only type does not compare equal to EVP_PKEY_RSA, so for it this branch is
  // skipped and `pss` and `salt` have no effect; the parameters stored in the key apply. EC keys
  // skip it too, having no padding.
  if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA) {
    EVP_PKEY_CTX_set_rsa_padding(c, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING);
    if (pss) {
      EVP_PKEY_CTX_set_rsa_pss_saltlen(c, salt);
      EVP_PKEY_CTX_set_rsa_mgf1_md(c, EVP_sha256());
    }
  }
  // For PKCS#1 v1.5 the digest name becomes part of the padded block, so it must be set to match
  // the SHA-256 input.
  EVP_PKEY_CTX_set_signature_md(c, EVP_sha256());
  const auto* d = reinterpret_cast<const unsigned char*>(digest.data());
  std::size_t n = 0;
  // The first call, with no output buffer, only asks for the largest size the signature can have.
  EVP_PKEY_sign(c, nullptr, &n, d, digest.size());
  std::string out(n, '\0');
  EVP_PKEY_sign(c, reinterpret_cast<unsigned char*>(&out[0]), &n, d, digest.size());
  // An ECDSA signature in DER varies in length and may be shorter than the size first reported.
  // Without this cut, zero bytes would trail the value and it would no longer be a clean DER
  // encoding.
  out.resize(n);
  EVP_PKEY_CTX_free(c);
  return out;
}

// RSASSA-PSS with SHA-256, MGF1 over SHA-256 and the salt length given.
AlgorithmIdentifier pssAlgorithm(unsigned char salt)
{
  // Only the last byte varies, and it is the salt length. The callers pass 32 for ordinary
  // signatures and 32 or 20 where the salt is compared with the minimum in the key.
  const unsigned char der[] = {0x30, 0x41, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a, 0x30,
                               0x34, 0xa0, 0x0f, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04,
                               0x02, 0x01, 0x05, 0x00, 0xa1, 0x1c, 0x30, 0x1a, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                               0xf7, 0x0d, 0x01, 0x01, 0x08, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
                               0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0xa2, 0x03, 0x02, 0x01, salt};
  AlgorithmIdentifier a;
  a.readFromBuff(reinterpret_cast<const char*>(der), sizeof der, 0);
  return a;
}

// Signed attributes that carry no signing time. `hash` and `algo` keep their defaults unless a
// case fills in both, which the two signing-certificate hash cases do: once with the CA's hash,
// which must be refused, and once with the signer's.
class FakeSignedAttributes : public SignedAttributes {
public:
  long getAttributesCount() override { return 2; }
  // Returns 20 for every index and leaves all output pointers untouched.
  int getAttribute(long, SignedAttributeType*, void**, long*, ml::Lang) override { return 20; }
  std::string getSgnCertHash() const override { return hash; }
  int getSgnCertHashAlgo() const override { return algo; }
  ASNgenTime getSigningTime() const override { return ASNgenTime(); }
  int isSigningTime() const override { return 0; }

  std::string hash;
  int algo = 0;
};

// A signature as the verifier sees it, with every answer set by the test.
class FakeProperties : public SignatureProperties {
public:
  explicit FakeProperties(MRVctx* ctx, bool timeStamp = false) : SignatureProperties(ctx, timeStamp, false) {}

  // `form` gets its value only here, at the end, so a test has to set formAfterAnalysis beforehand
  // rather than `form`. The counter rises before the possible throw; a count of zero therefore
  // proves that analysis was never entered.
  int analyze(ml::Lang) override
  {
    ++analyzed;
    if (throwInAnalyze)
      throw std::runtime_error("broken");
    form = formAfterAnalysis;
    return analyzeResult;
  }
  bool isXmlSignature() const override { return false; }
  bool checkMessageDigests() const override { return digestsMatch; }
  SignedAttributes* getSignedAttributes() override { return withAttributes ? &attributes : nullptr; }
  // Works in two calls: a null buffer asks for the length, a real one receives the bytes. The copy
  // ignores `*len`, so the buffer must hold at least the length reported by the first call.
  void getSignatureValue(unsigned char* buf, unsigned* len) const override
  {
    if (buf == nullptr)
      *len = static_cast<unsigned>(value.size());
    else
      std::memcpy(buf, value.data(), value.size());
  }
  unsigned getCounterSignatureCount() const override { return 0; }
  SigInfo* getCounterSignature(unsigned) override { return nullptr; }
  // Gives the stored digest whatever algorithm is asked for. The value check succeeds only while
  // this is the digest that was signed, and the "other digest signed" case replaces it after
  // signing to break that link.
  void getMessageDigestValue(LvHashAlgo, std::string& out) const override { out = digest; }
  // Computed from the current `value` at each call and with SHA-256 for any requested algorithm,
  // so tokens over this signature must use a SHA-256 imprint, and a change to `value` after
  // stamping no longer matches them.
  void getSignatureDigestValue(TimeStampToken*, LvHashAlgo, std::string& out) const override
  {
    out = sha256(value);
  }
  void getArchiveDigestValue(TimeStampToken*, LvHashAlgo, std::list<std::string>&) override {}
  IssuerAndSerialNumber* getIssuerAndSerialNumber() const override { return const_cast<IssuerAndSerialNumber*>(&ias); }
  void replaceTimeStampToken(const TimeStampToken*, TimeStampType) override {}
  const ASNsetList<SignedCertificate>* getCertificates() const override { return &certificates; }
  SignatureCrtValues* getCrtValues() const override { return nullptr; }
  SignatureRevValues* getRevValues() const override { return nullptr; }
  SignatureCrtValues* getTstCrtValues() const override { return nullptr; }
  SignatureRevValues* getTstRevValues() const override { return nullptr; }
  SignatureCrtRefs* getCrtRefs() const override { return nullptr; }
  SignatureCrlOrOcspRefs* getCrlOrOcspRefs() const override { return nullptr; }
  // Returned by reference, so the verifier works on the same token objects the test has pushed,
  // and the test can read the verdict and the usedAsSignatureTime flag from them afterwards.
  const std::vector<std::shared_ptr<TimeStampToken>>& getSignatureTimeStampTokens() const override
  {
    return signatureTimeStamps;
  }
  const std::list<std::shared_ptr<TimeStampToken>>& getArchiveTimeStampTokens() const override
  {
    return archiveTimeStamps;
  }
  void addSignatureTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveForm(MRVctx*) override {}
  void addRefForm(const ItemsToArchive*) override {}
  void addLongForm(const ItemsToArchive*) override {}

  // The list receives a newly allocated copy, because the converted certificate in `s` is a local
  // of this call.
  void carry(const Cert& c)
  {
    auto s = ours(c);
    certificates.AddTail(new SignedCertificate(*s));
  }
  // Names the signer by issuer and serial number only and does not add the certificate. A test can
  // therefore empty `certificates` and still leave a signature that points to a signer nobody can
  // find.
  void signer(const Cert& c)
  {
    auto s = ours(c);
    ias.issuer = s->tbsCertificate.issuer;
    ias.serialNumber = s->tbsCertificate.serialNumber;
  }

  int analyzed = 0;
  // Return code of analyze; zero lets verification go on. AnalysisOutcomesAndForms shows which
  // codes turn into a verdict and which into an exception.
  int analyzeResult = 0;
  bool throwInAnalyze = false;
  // The form the verifier sees once analysis has run. Tests that push signature time stamps raise
  // it to 5 or above, and the archive tests use 12.
  SignatureForm formAfterAnalysis = 4;
  bool digestsMatch = true;
  bool withAttributes = true;
  FakeSignedAttributes attributes;
  std::string digest;
  std::string value;
  IssuerAndSerialNumber ias;
  ASNsetList<SignedCertificate> certificates;
  std::vector<std::shared_ptr<TimeStampToken>> signatureTimeStamps;
  std::list<std::shared_ptr<TimeStampToken>> archiveTimeStamps;
};

// Root, CA and signer, each CA with a current CRL, the root trusted by the
// context, the network off.
struct Pki {
  // Cases initialise this by position: `{rsaKey(2048)}` sets the key and `{Key(), {{...}}}` sets
  // the key and the extensions. Moving or inserting a member before signerExt would silently
  // change what those rows mean.
  struct Options {
    // An empty key asks the constructor for a fresh EC key.
    Key signerKey;
    std::vector<std::pair<int, std::string>> signerExt{{NID_key_usage, "critical,nonRepudiation"}};
    bool signerRevoked = false;
    // CRLReason of the signer's entry: 1 keyCompromise, 6 certificateHold.
    int signerReason = 1;
    bool caRevoked = false;
    bool leafCrl = true;
    bool rootCrl = true;
    // These four are days relative to now, negative for the past. By default the signer is valid
    // from 10 days ago and its CRL was issued yesterday, so the usual time mark of two days ago
    // lies inside the validity and before the CRL, which is what a complete verdict needs.
    long leafNotBefore = -10;
    long leafNotAfter = 365;
    long leafCrlThisUpdate = -1;
    long leafCrlNextUpdate = 30;
  };

  explicit Pki(Options o)
  {
    // The order matters: each certificate is signed with the key of the one above it, so the root
    // must exist before the CA and the CA before the signer.
    rootKey = ecKey();
    caKey = ecKey();
    signerKey = o.signerKey ? o.signerKey : ecKey();
    CertSpec r = plan("Verifier Root", 1), c = plan("Verifier CA", 2);
    // Root and CA start 40 days ago so that they also cover the cases whose signer certificate
    // starts 30 days ago. With a later start those cases could fail on the CA's validity instead
    // of the signer's.
    r.notBeforeDays = c.notBeforeDays = -40;
    r.extra = c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    ca = makeCert(c, caKey, root, rootKey);
    CertSpec s = plan("Verifier Signer", 3, false);
    s.extra = o.signerExt;
    s.notBeforeDays = o.leafNotBefore;
    s.notAfterDays = o.leafNotAfter;
    signer = makeCert(s, signerKey, ca, caKey);
    ctx.cfgManager.setIntOpt(18, 1, true);
    // Only the root is trusted through the context. The CA is deliberately not registered, so a
    // path exists only if the signature carries the CA or a test puts it in a store.
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    if (o.rootCrl) {
      // The root's CRL speaks about the CA, whose serial number is 2 from its plan above; the
      // entry `{2, 1}` revokes it with reason 1.
      CrlSpec r;
      if (o.caRevoked)
        r.revoked.push_back({2, 1});
      addCrl(makeCrl(r, root, rootKey));
    }
    if (o.leafCrl) {
      // The CA's CRL speaks about the signer, whose serial number is 3. The reason comes from the
      // options because a hold (6) must lead to another verdict than a final revocation.
      CrlSpec l;
      l.thisUpdateDays = o.leafCrlThisUpdate;
      l.nextUpdateDays = o.leafCrlNextUpdate;
      if (o.signerRevoked)
        l.revoked.push_back({3, o.signerReason});
      addCrl(makeCrl(l, ca, caKey));
    }
  }
  // A result of 0 from insertNonVer means that the manager did not take the list, so it is deleted
  // here; otherwise it now belongs to the manager and must not be touched. A CRL that could not be
  // converted arrives as null and is skipped.
  void addCrl(const Crl& c)
  {
    SignedCertRevList* crl = oursCrl(c);
    if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
  }

  // A signature by the signer over "document", carrying signer and CA.
  std::unique_ptr<FakeProperties> signature(bool pss = false)
  {
    // Everything in the returned signature agrees, so each test starts from a correct one and
    // breaks a single property. It is built on this object's context, and the tests keep the Pki
    // alive for as long as they use it.
    auto p = std::make_unique<FakeProperties>(&ctx);
    p->digestAlgorithm = LV_HASH_DHF_ALGO_SHA256;
    p->digest = sha256("document");
    p->value = signDigest(signerKey, p->digest, pss);
    // Scheme 2 goes with an EC key, 3 with PSS and 0 with PKCS#1 v1.5. A PSS-only key counts as
    // neither EC nor, without the flag, PSS, so the test that uses one sets scheme and algorithm
    // itself.
    p->signatureScheme = EVP_PKEY_get_base_id(signerKey.get()) == EVP_PKEY_EC ? 2 : (pss ? 3 : 0);
    if (pss)
      p->signatureAlgorithm = pssAlgorithm(32);
    // The root is left out on purpose, since it must come from the trusted certificates of the
    // context. Two carried certificates is also the number the net store test expects to find.
    p->carry(signer);
    p->carry(ca);
    p->signer(signer);
    return p;
  }

  Key rootKey, caKey, signerKey;
  Cert root, ca, signer;
  // Each Pki has a context of its own, so options, CRLs, cached paths and the report of one case
  // cannot influence the next.
  MRVctx ctx;
};

struct Outcome {
  long long status;
  long long reason;
};

// A time before the CRLs' issue: revocation data issued after the signature
// was made is what a complete verification asks for.
ASNgenTime daysAgo(long days)
{
  // Zero gives the present moment and 2 gives now minus 172800 seconds. The day offsets of
  // certificates and CRLs are relative to now as well, so the two can be compared directly.
  ASNgenTime mark;
  X509time t;
  t.build(static_cast<long>(std::time(nullptr) - days * 86400L), true);
  mark.assign(t);
  return mark;
}

// The verifier is new on each call. Whatever carries over between two calls with the same Pki,
// such as a cached path, does so through the context.
Outcome verify(Pki& pki, FakeProperties& p, const ASNgenTime* timemark)
{
  SignatureVerifier v(&pki.ctx);
  v.localPathOnly = true;
  SigInfo r;
  v.verifySignatureETSI(&r, &p, timemark, nullptr);
  return {r.status, r.reason};
}

// A signature time stamp that a previous verification already judged: its
// outcome is taken as stored.
std::shared_ptr<TimeStampToken> judgedToken(unsigned long long status, unsigned long long reason, long hoursAgo)
{
  auto t = std::make_shared<TimeStampToken>();
  t->verified = true;
  t->status = status;
  t->reason = reason;
  t->imprintAlgo = LV_HASH_DHF_ALGO_SHA256;
  // The age is in hours because the archive cases need tokens 6 and 12 hours old, both later than
  // yesterday's CRLs.
  X509time x;
  x.build(static_cast<long>(std::time(nullptr) - hoursAgo * 3600L), true);
  t->tstInfo.genTime.assign(x);
  return t;
}

// Two days ago is later than the signer's default start of 10 days ago and earlier than the CRL of
// yesterday, so an untouched signature comes out as `{4, 0}`. Changing this number shifts the
// outcome of many rows.
Outcome verify(Pki& pki, FakeProperties& p)
{
  const ASNgenTime mark = daysAgo(2);
  return verify(pki, p, &mark);
}

TEST(SigVerify, BasicFormOutcomes)
{
  struct Case {
    const char* name;
    Pki::Options pki;
    // Runs after signing, so it alters a signature that was correct. The lambdas must stay without
    // captures to convert to this plain function pointer.
    void (*change)(Pki&, FakeProperties&);
    bool pss;
    Outcome expected;
  };
  auto noChange = [](Pki&, FakeProperties&) {};
  // The pairs are status and reason; 4 with 0 is full success. For the expired signer, the
  // validity runs from 30 to 3 days ago and the time mark is 2 days ago, one day too late, hence
  // `{2, 7}`. A held signer alone gives `{3, 15}`, but a revoked CA above it outweighs the hold
  // and gives `{2, 6}`.
  const Case cases[] = {
      {"ECDSA correct", {}, noChange, false, {4, 0}},
      {"RSA PKCS#1 v1.5 correct", {rsaKey(2048)}, noChange, false, {4, 0}},
      {"RSA-PSS correct", {rsaKey(2048)}, noChange, true, {4, 0}},
      {"ECDSA value changed", {}, [](Pki&, FakeProperties& p) { p.value[p.value.size() - 2] ^= 1; }, false, {2, 3}},
      {"RSA value changed", {rsaKey(2048)}, [](Pki&, FakeProperties& p) { p.value[5] ^= 1; }, false, {2, 3}},
      {"RSA value cut short", {rsaKey(2048)}, [](Pki&, FakeProperties& p) { p.value.resize(100); }, false, {2, 4}},
      {"RSA value empty", {rsaKey(2048)}, [](Pki&, FakeProperties& p) { p.value.clear(); }, false, {2, 4}},
      {"ECDSA value not DER", {}, [](Pki&, FakeProperties& p) { p.value = "garbage"; }, false, {2, 4}},
      {"ECDSA value with a long-form length", {}, [](Pki&, FakeProperties& p) { p.value.insert(1, 1, '\x81'); },
       false, {2, 4}},
      {"PSS value changed", {rsaKey(2048)}, [](Pki&, FakeProperties& p) { p.value[7] ^= 1; }, true, {2, 3}},
      {"other digest signed", {}, [](Pki&, FakeProperties& p) { p.digest = sha256("other"); }, false, {2, 3}},
      {"document does not match", {}, [](Pki&, FakeProperties& p) { p.digestsMatch = false; }, false, {2, 5}},
      {"document mismatch tolerated",
       {},
       [](Pki&, FakeProperties& p) {
         p.digestsMatch = false;
         // The digests still differ; this flag alone turns the `{2, 5}` of the row before into a
         // success.
         p.ignoreDigestMismatch = true;
       },
       false,
       {4, 0}},
      {"signing-certificate hash of another certificate",
       {},
       [](Pki& k, FakeProperties& p) {
         p.attributes.algo = LV_HASH_DHF_ALGO_SHA256;
         // The attribute hash covers the whole DER certificate. Naming the CA's certificate means
         // that the signer's no longer fits the signature, so the outcome is the same `{1, 1}` as
         // for a signer that is not found.
         const std::vector<char> d = der(k.ca);
         p.attributes.hash = sha256(std::string(d.begin(), d.end()));
       },
       false,
       {1, 1}},
      {"signing-certificate hash of the signer",
       {},
       [](Pki& k, FakeProperties& p) {
         p.attributes.algo = LV_HASH_DHF_ALGO_SHA256;
         const std::vector<char> d = der(k.signer);
         p.attributes.hash = sha256(std::string(d.begin(), d.end()));
       },
       false,
       {4, 0}},
      {"key usage keyEncipherment only", {Key(), {{NID_key_usage, "critical,keyEncipherment"}}}, noChange, false,
       {1, 2}},
      {"key usage that does not decode", {Key(), {{NID_key_usage, "critical,DER:04020000"}}}, noChange, false,
       {1, 2}},
      {"digitalSignature key usage", {Key(), {{NID_key_usage, "digitalSignature"}}}, noChange, false, {4, 0}},
      {"DSA scheme with an RSA key", {rsaKey(2048)}, [](Pki&, FakeProperties& p) { p.signatureScheme = 1; }, false,
       {1, 1}},
      {"scheme without a value check", {}, [](Pki&, FakeProperties& p) { p.signatureScheme = 7; }, false, {1, 21}},
      {"signer certificate nowhere",
       {},
       [](Pki&, FakeProperties& p) {
         p.certificates.Clean();
       },
       false,
       {1, 1}},
      {"signer found, issuer missing",
       {},
       [](Pki& k, FakeProperties& p) {
         p.certificates.Clean();
         // With the signer back but the CA gone, the search for the signer succeeds and the path
         // fails, which moves the reason from 1 to 2.
         p.carry(k.signer);
       },
       false,
       {1, 2}},
      {"signer revoked", {[] { Pki::Options o; o.signerRevoked = true; return o; }()}, noChange, false, {2, 6}},
      {"CA revoked", {[] { Pki::Options o; o.caRevoked = true; return o; }()}, noChange, false, {2, 6}},
      {"signer on hold",
       {[] { Pki::Options o; o.signerRevoked = true; o.signerReason = 6; return o; }()}, noChange, false, {3, 15}},
      {"signer on hold, CA revoked",
       {[] { Pki::Options o; o.signerRevoked = true; o.signerReason = 6; o.caRevoked = true; return o; }()},
       noChange, false, {2, 6}},
      {"signer expired at the timemark",
       {[] { Pki::Options o; o.leafNotBefore = -30; o.leafNotAfter = -3; return o; }()}, noChange, false, {2, 7}},
      {"no CRL for the signer", {[] { Pki::Options o; o.leafCrl = false; return o; }()}, noChange, false, {3, 9}},
      {"no CRL for the CA", {[] { Pki::Options o; o.rootCrl = false; return o; }()}, noChange, false, {3, 12}},
      {"no CRL at all: the end entity's reason weighs more",
       {[] { Pki::Options o; o.rootCrl = false; o.leafCrl = false; return o; }()}, noChange, false, {3, 9}},
  };
  for (const Case& c : cases) {
    Pki pki(c.pki);
    auto p = pki.signature(c.pss);
    c.change(pki, *p);
    const Outcome o = verify(pki, *p);
    EXPECT_EQ(o.status, c.expected.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(o.reason, c.expected.reason) << c.name;
  }
}

// The signer's CRL against the time mark (or, without one, the signing time
// that only later evidence can follow): expired evidence gives reason 10
// also when it is older than the signing time; reason 11 is for evidence
// that is older and otherwise current.
TEST(SigVerify, ReasonsOfTheSignersCrlFreshness)
{
  struct Case {
    const char* name;
    long thisUpdate, nextUpdate;
    // A CRL proves something about the signature only if it was issued after this time, so the
    // mark decides whether the same list is accepted.
    long markDaysAgo;  // -1: no time mark
    Outcome expected;
  };
  // In the second row the CRL was issued 5 days ago and the mark is 6 days ago, so it is accepted
  // although it expired 3 days ago. In the fourth the mark is 2 days ago, later than the issue,
  // and now the expiry is reported as reason 10. The third has a current list issued a day before
  // the mark, hence reason 11.
  const Case cases[] = {
      {"current, after the time mark", -1, 30, 2, {4, 0}},
      {"expired now, after the time mark", -5, -3, 6, {4, 0}},
      {"current, before the time mark", -1, 30, 0, {3, 11}},
      {"expired and before the time mark", -5, -3, 2, {3, 10}},
      {"current, no time mark", -1, 30, -1, {3, 11}},
      {"expired, no time mark", -5, -3, -1, {3, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki::Options o;
    o.leafCrlThisUpdate = c.thisUpdate;
    o.leafCrlNextUpdate = c.nextUpdate;
    Pki pki(o);
    auto p = pki.signature();
    const ASNgenTime mark = daysAgo(c.markDaysAgo);
    // For -1 a null pointer is passed and the computed mark, which would lie in the future, is not
    // used.
    const Outcome r = verify(pki, *p, c.markDaysAgo >= 0 ? &mark : nullptr);
    EXPECT_EQ(r.status, c.expected.status) << reportOf(pki.ctx);
    EXPECT_EQ(r.reason, c.expected.reason) << reportOf(pki.ctx);
  }
}

TEST(SigVerify, TimeStampSignerMustCarryTheTimeStampingPurpose)
{
  // The signature inside a time-stamp token: its signer's certificate must
  // name id-kp-timeStamping, otherwise it is judged as a wrong key usage.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> ext;
    Outcome expected;
  };
  const Case cases[] = {
      {"timeStamping", {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}},
       {4, 0}},
      {"no extended key usage", {{NID_key_usage, "critical,digitalSignature"}}, {1, 2}},
      {"another purpose", {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "emailProtection"}},
       {1, 2}},
  };
  for (const Case& c : cases) {
    Pki::Options o;
    // Replaces the default extensions entirely, so the nonRepudiation usage is gone and each row
    // states its full set.
    o.signerExt = c.ext;
    Pki pki(o);
    auto p = pki.signature();
    // This flag alone makes the verifier treat the ordinary signature as one inside a token, so no
    // real token is needed to reach the purpose check.
    p->isTimeStamp = true;
    const Outcome r = verify(pki, *p);
    EXPECT_EQ(r.status, c.expected.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(r.reason, c.expected.reason) << c.name;
  }
}

TEST(SigVerify, WrongKeyUsageWritesBothErrors)
{
  Pki pki({Key(), {{NID_key_usage, "critical,keyEncipherment"}}});
  auto p = pki.signature();
  EXPECT_EQ(verify(pki, *p).reason, 2);
  const std::string report = reportOf(pki.ctx);
  // The verdict carries just one reason, so the two separate findings can be told apart only in
  // the report. The texts must match it byte for byte.
  EXPECT_NE(report.find("Niepoprawne zastosowanie klucza w certyfikacie do weryfikacji podpisu"), std::string::npos);
  EXPECT_NE(report.find("nie posiada zastosowania do podpisywania lub niezaprzeczalnosci"), std::string::npos);
}

TEST(SigVerify, PssKeyParametersBindTheSignature)
{
  // A key restricted to PSS with a minimum salt: a longer salt is fine, a
  // shorter one is refused as a malformed value.
  struct Case {
    int keySalt;
    int sigSalt;
    Outcome expected;
  };
  // With a minimum of 20 in the key, a salt of 32 is enough and the result is `{4, 0}`. With a
  // minimum of 32, a salt of 20 is too short and gives `{2, 4}`, the reason of a malformed value,
  // not 3 as for a wrong one.
  for (const Case& c : {Case{20, 32, {4, 0}}, Case{32, 20, {2, 4}}}) {
    // A key of this type carries its digest, MGF1 digest and minimum salt with it, and they pass
    // into the signer's certificate. That is how the verifier comes to know the restriction.
    EVP_PKEY_CTX* g = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA_PSS, nullptr);
    EVP_PKEY_keygen_init(g);
    EVP_PKEY_CTX_set_rsa_keygen_bits(g, 2048);
    EVP_PKEY_CTX_set_rsa_pss_keygen_md(g, EVP_sha256());
    EVP_PKEY_CTX_set_rsa_pss_keygen_mgf1_md(g, EVP_sha256());
    EVP_PKEY_CTX_set_rsa_pss_keygen_saltlen(g, c.keySalt);
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_keygen(g, &raw);
    EVP_PKEY_CTX_free(g);
    Key key(raw, KeyFree());
    Pki::Options o;
    o.signerKey = key;
    Pki pki(o);
    auto p = pki.signature();
    // signature() was called without its PSS flag, so scheme and algorithm are set here and the
    // value is replaced below.
    p->signatureScheme = 3;
    p->signatureAlgorithm = pssAlgorithm(static_cast<unsigned char>(c.sigSalt));
    // Signed with the salt the signature names, whatever the key demands.
    EVP_PKEY_CTX* s = EVP_PKEY_CTX_new(key.get(), nullptr);
    EVP_PKEY_sign_init(s);
    EVP_PKEY_CTX_set_rsa_padding(s, RSA_PKCS1_PSS_PADDING);
    EVP_PKEY_CTX_set_signature_md(s, EVP_sha256());
    EVP_PKEY_CTX_set_rsa_mgf1_md(s, EVP_sha256());
    EVP_PKEY_CTX_set_rsa_pss_saltlen(s, c.sigSalt);
    // 512 bytes is more than a 2048-bit key needs, as its signatures have 256. EVP_PKEY_sign reads
    // `n` as the room available and writes back the real length, to which the string is then cut.
    std::size_t n = 512;
    std::string sig(n, '\0');
    const int signedOk = EVP_PKEY_sign(s, reinterpret_cast<unsigned char*>(&sig[0]), &n,
                                       reinterpret_cast<const unsigned char*>(p->digest.data()), p->digest.size());
    EVP_PKEY_CTX_free(s);
    if (signedOk != 1) {
      // libcrypto itself refuses a salt below the key's minimum; the
      // verifier's refusal is shown with the value made for the longer salt.
      p->value = signDigest(key, p->digest, true, c.keySalt);
    } else {
      sig.resize(n);
      p->value = sig;
    }
    const Outcome r = verify(pki, *p);
    EXPECT_EQ(r.status, c.expected.status) << c.keySalt << "/" << c.sigSalt << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(r.reason, c.expected.reason) << c.keySalt << "/" << c.sigSalt;
  }
}

TEST(SigVerify, PathErrorWithOptionMathCheck)
{
  // Option 47: a correct value without a path gives reason 24, a wrong one
  // still the value's reason.
  struct Case {
    bool tamper;
    Outcome expected;
  };
  // Without the option a missing issuer gives `{1, 2}`. With it the value is checked all the same:
  // a correct one moves the reason to 24, and a tampered one makes the whole verdict `{2, 3}`.
  for (const Case& c : {Case{false, {1, 24}}, Case{true, {2, 3}}}) {
    Pki pki({});
    pki.ctx.cfgManager.setIntOpt(47, 1, true);
    auto p = pki.signature();
    // The CA is dropped so that no path can be built, while the signer stays because its key is
    // needed for the value check.
    p->certificates.Clean();
    p->carry(pki.signer);
    if (c.tamper)
      p->value[p->value.size() - 3] ^= 1;
    const Outcome o = verify(pki, *p);
    EXPECT_EQ(o.status, c.expected.status) << c.tamper << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(o.reason, c.expected.reason) << c.tamper;
  }
}

TEST(SigVerify, AnalysisOutcomesAndForms)
{
  struct Case {
    const char* name;
    int analyzeResult;
    bool throws;
    SignatureForm form;
    // When this is not zero the `expected` pair is left empty and is not compared, since the call
    // ends before there is a verdict.
    int thrown;  // 0: none, else the exception's code
    Outcome expected;
  };
  // Codes 89, 92 and 94 become a verdict, whereas 100 is thrown on with its own number. The
  // std::runtime_error of the double has to reach the caller as an MrvApiException with code 141.
  // Forms 0, 7 and 13 pass analysis and are then refused with code 89.
  const Case cases[] = {
      {"bad structure", 89, false, 4, 0, {1, 21}},
      {"unknown digest", 92, false, 4, 0, {1, 21}},
      {"bad signature value", 94, false, 4, 0, {2, 3}},
      {"other analysis code passes", 100, false, 4, 100, {}},
      {"analysis throws", 0, true, 4, 141, {}},
      {"X type 1 has no procedure", 0, false, 7, 89, {}},
      {"no form", 0, false, 0, 89, {}},
      {"form above A", 0, false, 13, 89, {}},
      {"plain CMS", 0, false, 3, 0, {4, 0}},
  };
  for (const Case& c : cases) {
    Pki pki({});
    auto p = pki.signature();
    p->analyzeResult = c.analyzeResult;
    p->throwInAnalyze = c.throws;
    p->formAfterAnalysis = c.form;
    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    SigInfo r;
    int thrown = 0;
    const ASNgenTime mark = daysAgo(2);
    // Only MrvApiException is caught, so an exception of another type escaping the verifier fails
    // the test.
    try {
      v.verifySignatureETSI(&r, p.get(), &mark, nullptr);
    } catch (const MrvApiException& e) {
      thrown = static_cast<int>(e.getCode());
    }
    EXPECT_EQ(thrown, c.thrown) << c.name;
    if (c.thrown == 0) {
      EXPECT_EQ(r.status, c.expected.status) << c.name;
      EXPECT_EQ(r.reason, c.expected.reason) << c.name;
    }
  }
}

TEST(SigVerify, FormWithoutProcedureReportsTimesFirst)
{
  Pki pki({});
  auto p = pki.signature();
  p->formAfterAnalysis = 7;
  SignatureVerifier v(&pki.ctx);
  v.localPathOnly = true;
  SigInfo r;
  EXPECT_THROW(v.verifySignatureETSI(&r, p.get(), nullptr, nullptr), MrvApiException);
  // The report belongs to the context and survives the exception. No time mark and no time stamp
  // were given, so the times are written with "brak", meaning none.
  const std::string report = reportOf(pki.ctx);
  EXPECT_NE(report.find("CAdES-C"), std::string::npos) << report;
  EXPECT_NE(report.find("brak"), std::string::npos) << report;
}

TEST(SigVerify, NullArgumentsAndContext)
{
  EXPECT_THROW(SignatureVerifier(nullptr), MrvApiException);
  MRVctx ctx;
  SignatureVerifier v(&ctx);
  SigInfo r;
  FakeProperties p(&ctx);
  EXPECT_THROW(v.verifySignatureETSI(nullptr, &p, nullptr, nullptr), MrvApiException);
  EXPECT_THROW(v.verifySignatureETSI(&r, nullptr, nullptr, nullptr), MrvApiException);
  // Neither call reached analyze, which shows that both arguments are checked before any work
  // starts.
  EXPECT_EQ(p.analyzed, 0);
  CertInfo info;
  EXPECT_THROW(v.verifyCrtStatus(&info, nullptr, nullptr, nullptr), MrvApiException);
}

TEST(SigVerify, SecondProcedureDoesNotSearchAgain)
{
  Pki pki({});
  auto p = pki.signature();
  SignatureVerifier v(&pki.ctx);
  v.localPathOnly = true;
  SigInfo r;
  const ASNgenTime mark = daysAgo(2);
  v.verifySignatureETSI(&r, p.get(), &mark, nullptr);
  ASSERT_EQ(r.status, 4);
  // The flag set by the first procedure is what the second one relies on, so the rest of the test
  // has a meaning only if it holds.
  EXPECT_TRUE(v.signatureChecked);
  // The value would no longer verify, but the checked flag skips the check.
  p->value[3] ^= 1;
  const std::size_t before = reportOf(pki.ctx).size();
  SigInfo again;
  // verify_S is called directly here, without verifySignatureETSI to prepare the result, so the
  // status a first procedure would have left is filled in by hand.
  again.status = 4;
  v.verify_S(&again, p.get(), nullptr, nullptr);
  // The search starts at the old end of the report, because the first run did write this text when
  // it looked for the certificate.
  EXPECT_EQ(reportOf(pki.ctx).find("Poszukiwanie certyfikatu", before), std::string::npos);
}

TEST(SigVerify, ExpiredSignerNeedsCrlFromItsValidity)
{
  // Signed while valid (timemark inside the validity), checked after expiry:
  // the CRL of today was issued after the certificate expired.
  Pki::Options o;
  o.leafNotBefore = -30;
  o.leafNotAfter = -2;
  Pki pki(o);
  auto p = pki.signature();
  ASNgenTime mark;
  X509time t;
  // Ten days ago lies inside the validity, which ran from 30 to 2 days ago. The default CRL dates
  // from yesterday, a day after the expiry, so it does not prove that the certificate was
  // unrevoked while valid: status 3 with reason 22.
  t.build(static_cast<long>(std::time(nullptr) - 10 * 86400L), true);
  mark.assign(t);
  const Outcome r = verify(pki, *p, &mark);
  // Without a timemark the expired certificate is judged now.
  Pki later(o);
  auto q = later.signature();
  // The same certificate without a mark is judged at the present time, 2 days after its expiry, so
  // the validity fails before the age of the CRL matters.
  const Outcome now = verify(later, *q, nullptr);
  EXPECT_EQ(now.status, 2);
  EXPECT_EQ(now.reason, 7);
  EXPECT_EQ(r.status, 3) << reportOf(pki.ctx);
  EXPECT_EQ(r.reason, 22);

  // Signature values only (option 37): no certification path and no
  // revocation evidence is asked for, so none is missing.
  Pki values(o);
  // The option must be accepted for the rest to mean anything. Certificate, CRLs and mark are
  // those of the run that gave `{3, 22}`, so the success below comes from the option alone.
  ASSERT_EQ(1, values.ctx.cfgManager.setIntOpt(37, 1, true));
  auto s = values.signature();
  const Outcome only = verify(values, *s, &mark);
  EXPECT_EQ(only.status, 4) << reportOf(values.ctx);
  EXPECT_EQ(only.reason, 0);
}

TEST(SigVerify, CorrectSignatureOffersItsCertificatesToTheNetStore)
{
  struct Case {
    bool tamper;
    int kept;
  };
  // The correct signature leaves its signer and CA in the store, 2 certificates. A tampered value
  // must leave none, so that certificates from a signature that failed are not kept for later
  // paths.
  for (const Case& c : {Case{false, 2}, Case{true, 0}}) {
    Pki pki({});
    pki.ctx.cfgManager.setIntOpt(49, 1, true);
    auto p = pki.signature();
    if (c.tamper)
      p->value[4] ^= 1;
    verify(pki, *p);
    EXPECT_EQ(pki.ctx.netStore.GetCount(), c.kept) << c.tamper;
  }
}

TEST(SigVerify, CachedPathIsTakenWithoutSearch)
{
  Pki pki({});
  pki.ctx.cfgManager.setIntOpt(23, 1, true);
  auto first = pki.signature();
  // This first run has to succeed, because it is what puts the path into the cache that the second
  // one uses.
  ASSERT_EQ(verify(pki, *first).status, 4) << reportOf(pki.ctx);
  // The issuer's current CRL keeps the cached path usable.
  SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, pki.ca, pki.caKey));
  ASSERT_NE(crl, nullptr);
  // The list is passed by reference and stays the property of the test, which deletes it itself.
  pki.ctx.crtCache.addActualCRL(*crl);
  delete crl;
  const std::size_t before = reportOf(pki.ctx).size();
  auto second = pki.signature();
  const Outcome o = verify(pki, *second);
  EXPECT_EQ(o.status, 4);
  const std::string after = reportOf(pki.ctx).substr(before);
  EXPECT_EQ(after.find("PoszukiwanieCertyfikatu"), std::string::npos) << after;
  // A changed value is still caught: the cache spares the path, not the value.
  auto third = pki.signature();
  third->value[4] ^= 1;
  // Only the value is wrong and the cached path is still usable, so this shows that the value is
  // checked again for each signature.
  EXPECT_EQ(verify(pki, *third).status, 2);
}

TEST(SigVerify, MissingTimeWarnedOnlyBeyondT)
{
  struct Case {
    SignatureForm form;
    bool warned;
  };
  // The token below has failed, so neither form has a usable time. Form 5 accepts that silently,
  // while form 6 must warn about it in the report.
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    Pki pki({});
    auto p = pki.signature();
    p->formAfterAnalysis = c.form;
    p->signatureTimeStamps.push_back(judgedToken(2, 5, 48));
    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    SigInfo r;
    v.verifySignatureETSI(&r, p.get(), nullptr, nullptr);
    EXPECT_EQ(reportOf(pki.ctx).find("Brak poprawnie zweryfikowanego znacznika czasu") != std::string::npos, c.warned)
        << c.form;
  }
}


TEST(SigVerify, TimeStampFromOpensslSuppliesTheSigningTime)
{
  Pki pki({});
  // A time-stamping authority under the same root.
  CertSpec tsaPlan = plan("Verifier Stamp", 9, false);
  // Both usages are critical and time stamping is the only purpose.
  // SignatureTimeStampNeedsAnAuthorityOfTheRightUsage shows that authorities without this profile
  // are refused.
  tsaPlan.extra = {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}};
  const Key tsaKey = ecKey();
  const Cert tsa = makeCert(tsaPlan, tsaKey, pki.root, pki.rootKey);
  TempDir dir;
  appendPem(dir.path + "/tsa.pem", tsa);
  FILE* f = std::fopen((dir.path + "/tsa.key").c_str(), "w");
  PEM_write_PrivateKey(f, tsaKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  // The openssl tool needs a policy, a digest and a serial file for a reply. The serial file must
  // exist with a number in it, so it is written just below.
  std::ofstream(dir.path + "/ts.cnf") << "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " << dir.path
                                      << "/serial\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.32473.1.1\n"
                                         "digests = sha256\ness_cert_id_alg = sha256\n";
  std::ofstream(dir.path + "/serial") << "01\n";

  // Without item collection: collecting also extends the token with its long
  // form, which the CMS properties do not write yet.
  for (const bool collect : {false}) {
    auto p = pki.signature();
    p->formAfterAnalysis = 5;
    // The imprint is the SHA-256 value of the signature bytes, the same that
    // getSignatureDigestValue returns. `-cert` makes the token carry the authority's certificate,
    // which is in no other store here, and `-token_out` writes the bare token instead of the full
    // response that would wrap it.
    const std::string cmd = "openssl ts -query -sha256 -digest " + tsausage::hexOf(sha256(p->value)) + " -cert -no_nonce -out '" +
                            dir.path + "/q.tsq' > /dev/null 2>&1 && openssl ts -reply -config '" + dir.path +
                            "/ts.cnf' -queryfile '" + dir.path + "/q.tsq' -signer '" + dir.path + "/tsa.pem' -inkey '" +
                            dir.path + "/tsa.key' -token_out -out '" + dir.path + "/t.der' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.path + "/t.der", std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto token = std::make_shared<TimeStampToken>();
    // The number of bytes read must equal the file size, which shows that the whole output is one
    // token with nothing behind it.
    ASSERT_EQ(token->contentInfo.readFromVector(std::vector<char>(der.begin(), der.end()), 0),
              static_cast<long>(der.size()));
    // Fills in the token's time information and imprint algorithm from its content. Unlike
    // judgedToken, this token is not marked verified, so the verifier has to judge it in full.
    ASSERT_TRUE(SignatureVerifier::checkTimeStamp(&token->contentInfo, &token->tstInfo, &token->imprintAlgo));
    p->signatureTimeStamps.push_back(token);
    // Revocation data issued after the time stamp: the signature was not
    // revoked at the time the stamp proves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    CrlSpec fresh;
    fresh.thisUpdateDays = 0;
    pki.addCrl(makeCrl(fresh, pki.ca, pki.caKey));
    // The root's list is needed twice: for the CA above the signer and for the time-stamping
    // authority, which the root issued directly.
    pki.addCrl(makeCrl(fresh, pki.root, pki.rootKey));

    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    v.collectArchiveItems = collect;
    SigInfo r;
    v.verifySignatureETSI(&r, p.get(), nullptr, nullptr);
    EXPECT_EQ(r.status, 4) << collect << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(token->status, 4u) << collect;
    EXPECT_TRUE(token->verified);
    EXPECT_TRUE(token->usedAsSignatureTime);
    SignedCertificate* authority = nullptr;
    token->getSigningCertificate(&authority);
    ASSERT_NE(authority, nullptr);
    EXPECT_TRUE(authority->tbsCertificate.serialNumber == ours(tsa)->tbsCertificate.serialNumber);
    X509time gen;
    // Both times go through the same type and export, so the strings can be compared although the
    // token holds its time in another form.
    gen.build(token->tstInfo.genTime);
    EXPECT_EQ(r.referenceTime.exportTime(true), gen.exportTime(true));
    EXPECT_TRUE(v.items.additional.certificates.empty()) << collect;
  }
}

// A signature time stamp counts only when its authority's certificate names
// time stamping, critically, as its only purpose: a token of another
// authority neither verifies nor supplies the signing time, also when every
// time stamp is verified or the value is checked after a path error.
TEST(SigVerify, SignatureTimeStampNeedsAnAuthorityOfTheRightUsage)
{
  Pki pki({});
  // The authorities hang under the trusted root, so a refusal comes from their usage and not from
  // an unknown issuer.
  const tsausage::Authorities authorities(pki.root, pki.rootKey);
  for (const tsausage::Authority& a : tsausage::kAuthorities) {
    for (const int option : {0, 12, 47}) {
      SCOPED_TRACE(std::string(a.name) + ", option " + std::to_string(option));
      if (option != 0)
        pki.ctx.cfgManager.setIntOpt(option, 1, true);
      auto p = pki.signature();
      p->formAfterAnalysis = 5;
      auto token = authorities.token(a.name, sha256(p->value));
      ASSERT_NE(token, nullptr);
      p->signatureTimeStamps.push_back(token);
      SignatureVerifier v(&pki.ctx);
      v.localPathOnly = true;
      SigInfo r;
      // One context serves every authority and option, so its report holds the text of earlier
      // rounds. Without this offset a message from a previous authority could satisfy the searches
      // below.
      const long before = pki.ctx.reportMem.len;
      v.verifySignatureETSI(&r, p.get(), nullptr, nullptr);
      const std::string report = reportOf(pki.ctx).substr(static_cast<std::size_t>(before));
      EXPECT_TRUE(token->verified);
      EXPECT_EQ(token->status == 4, a.accepted) << report;
      EXPECT_EQ(token->usedAsSignatureTime, a.accepted);
      if (!a.accepted) {
        EXPECT_EQ(token->status, 1u);
        EXPECT_EQ(token->reason, 2u);
        // A path refused for an unknown critical purpose is reported so; the
        // value check, where it runs, names what the usage lacks.
        if (a.pathRefuses) {
          EXPECT_NE(report.find(tsausage::kPathRefusal), std::string::npos) << report;
        }
        // The value check is reached when the path stands, or when option 47 asks for it after a
        // path error. A refused path under options 0 and 12 never gets that far.
        const bool valueChecked = !a.pathRefuses || option == 47;
        // Compared both ways: the message must be present where the check ran and absent where it
        // did not.
        EXPECT_EQ(report.find(std::string("Błąd weryfikacji znacznika czasu: ") + a.refusal) != std::string::npos,
                  valueChecked)
            << report;
      }
      if (option != 0)
        pki.ctx.cfgManager.setIntOpt(option, 0, true);
    }
  }
}

TEST(SigVerify, ReasonWeights)
{
  struct Case {
    long long a, b;
    int expected;
  };
  // The first rows go pair by pair through the order 15, 9, 12, 10, 13, 11, 14, 22, heaviest
  // first, and 1 means that the first argument weighs more. Equal reasons give 0, and so does a
  // pair with a reason outside this order, such as 6 or 0. This order is why a signature with no
  // CRL at all reports 9 and not 12.
  const Case cases[] = {{15, 9, 1}, {9, 12, 1}, {12, 10, 1}, {10, 13, 1}, {13, 11, 1}, {11, 14, 1},
                        {14, 22, 1}, {22, 14, -1}, {10, 10, 0}, {6, 9, 0},  {9, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(SignatureVerifier::reasonCmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SigVerify, CertificateStatusAgreesWithOpenssl)
{
  struct Case {
    const char* name;
    Pki::Options pki;
    int status;
    int reason;
  };
  const Case cases[] = {
      {"valid", {}, 4, 0},
      {"signer revoked", [] { Pki::Options o; o.signerRevoked = true; return o; }(), 2, 6},
      {"CA revoked", [] { Pki::Options o; o.caRevoked = true; return o; }(), 2, 6},
      {"signer expired", [] { Pki::Options o; o.leafNotBefore = -30; o.leafNotAfter = -1; return o; }(), 2, 7},
      {"signer not yet valid", [] { Pki::Options o; o.leafNotBefore = 2; return o; }(), 2, 7},
  };
  for (const Case& c : cases) {
    Pki pki(c.pki);
    LCertificateStore store;
    store.addIfNotPresent(ours(pki.ca));
    // A lone certificate brings no others with it, so the CA has to be offered through a temporary
    // store. The manager receives the address of a local, which is why it is removed again before
    // the end of the round.
    pki.ctx.certManager.addTmpStore(&store);
    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    // As the TLS check does: current revocation data suffices.
    v.ignoreRevocationTime = true;
    CertInfo info;
    v.verifyCrtStatus(&info, ours(pki.signer).get(), nullptr, nullptr);
    pki.ctx.certManager.removeTmpStore(&store);
    EXPECT_EQ(info.status, c.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(info.reason, c.reason) << c.name;
    // The CRLs the context holds, handed to openssl as well.
    std::vector<Crl> crls;
    // The lists are made anew with the same revoked entries rather than read back from the
    // context. Reason 1 matches the default of the options, which these cases leave as it is.
    CrlSpec leaf, root;
    if (c.pki.signerRevoked)
      leaf.revoked.push_back({3, 1});
    if (c.pki.caRevoked)
      root.revoked.push_back({2, 1});
    crls.push_back(makeCrl(leaf, pki.ca, pki.caKey));
    crls.push_back(makeCrl(root, pki.root, pki.rootKey));
    // openssl answers only yes or no, so the comparison is with status 4 against all others; the
    // exact reason is checked above.
    EXPECT_EQ(opensslVerify(pki.root, {pki.ca}, crls, pki.signer, std::time(nullptr)), info.status == 4) << c.name;
  }
}

TEST(SigVerify, CertificateWithoutPathIsAResult)
{
  Pki pki({});
  SignatureVerifier v(&pki.ctx);
  v.localPathOnly = true;
  CertInfo info;
  // The CA is offered nowhere, so no path can be built. The call returns normally with the same
  // `{1, 2}` that a signature without its issuer gets.
  v.verifyCrtStatus(&info, ours(pki.signer).get(), nullptr, nullptr);
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.reason, 2);
}

}  // namespace

namespace {

struct TokenRow {
  unsigned long long status;
  unsigned long long reason;
  long hoursAgo;
};

// A correct token is preferred to an incomplete one whatever their times. Between two incomplete
// ones the earlier is taken, and its reason becomes that of the signature: 48 hours beats 40,
// giving `{3, 13}`. Once a correct token is chosen, an earlier correct one does not replace it.
// Failed tokens supply no time, so yesterday's CRL is measured against now and gives reason 11.
TEST(SigVerify, SignatureTimeStampChoosesTheSigningTime)
{
  struct Case {
    const char* name;
    std::vector<TokenRow> tokens;
    int chosen;  // index of the token that supplies the time, -1 none
    Outcome expected;
  };
  const Case cases[] = {
      {"one correct", {{4, 0, 48}}, 0, {4, 0}},
      {"incomplete lowers the signature", {{3, 10, 48}}, 0, {3, 10}},
      {"earlier incomplete wins", {{3, 10, 40}, {3, 13, 48}}, 1, {3, 13}},
      {"later correct replaces incomplete", {{3, 10, 48}, {4, 0, 40}}, 1, {4, 0}},
      {"first correct stays chosen", {{4, 0, 40}, {4, 0, 48}}, 0, {4, 0}},
      {"failed token is never chosen", {{2, 5, 48}, {1, 21, 40}}, -1, {3, 11}},
  };
  for (const Case& c : cases) {
    Pki pki({});
    auto p = pki.signature();
    p->formAfterAnalysis = 5;
    for (const TokenRow& t : c.tokens)
      p->signatureTimeStamps.push_back(judgedToken(t.status, t.reason, t.hoursAgo));
    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    SigInfo r;
    v.verifySignatureETSI(&r, p.get(), nullptr, nullptr);
    EXPECT_EQ(r.status, c.expected.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(r.reason, c.expected.reason) << c.name;
    EXPECT_EQ(r.form, 5) << c.name;
    // The sizes must agree before the loop indexes both lists by the same number.
    ASSERT_EQ(r.signatureTimeStamps.size(), c.tokens.size()) << c.name;
    for (std::size_t i = 0; i < c.tokens.size(); ++i)
      EXPECT_EQ(r.signatureTimeStamps[i]->usedAsSignatureTime, static_cast<int>(i) == c.chosen) << c.name << " " << i;
    if (c.chosen >= 0) {
      X509time expected;
      expected.build(p->signatureTimeStamps[static_cast<std::size_t>(c.chosen)]->tstInfo.genTime);
      EXPECT_EQ(r.referenceTime.exportTime(true), expected.exportTime(true)) << c.name;
    }
  }
}

TEST(SigVerify, QualifiedSignerTakesOnlyQualifiedTimeStamps)
{
  struct Case {
    long long signatureType;
    int chosen;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 1}}) {
    MRVctx ctx;
    FakeProperties p(&ctx);
    auto plain = judgedToken(4, 0, 48);
    auto qualified = judgedToken(4, 0, 40);
    // This flag is what makes the token count as qualified. The plain one comes first in the list
    // and is older, so it wins wherever qualification is not asked for.
    qualified->statusFlag = 1;
    const std::vector<std::shared_ptr<TimeStampToken>> tokens{plain, qualified};
    SignatureVerifier v(&ctx);
    // The double has no value, certificates or signer, so the signature is declared checked and
    // only the choice of the token is tested.
    v.signatureChecked = true;
    SigInfo r;
    r.signatureType = c.signatureType;
    ASSERT_TRUE(v.verifySignatureTimeStamps(&r, &p, tokens, nullptr, nullptr));
    EXPECT_EQ(plain->usedAsSignatureTime, c.chosen == 0) << c.signatureType;
    EXPECT_EQ(qualified->usedAsSignatureTime, c.chosen == 1) << c.signatureType;
  }
}

// With a signature time stamp the path is judged at the token's time: a
// signer certificate valid from 30 to 2 days ago, stamped inside its
// validity, is not expired (reason 7) as it is without the stamp or with one
// made after the expiry; today's CRL, issued after the expiry, does not show
// it unrevoked while valid (3, reason 22).
TEST(SigVerify, TimeStampTimeJudgesTheExpiry)
{
  struct Case {
    const char* name;
    long hoursAgo;  // the token's time; 0 for no token
    // 240 hours is 10 days ago, inside the validity of 30 to 2 days ago, so only the late CRL is
    // held against it. 24 hours is one day ago, after the expiry, and gives the same result as
    // having no stamp.
    Outcome expected;
  } cases[] = {
      {"stamped inside the validity", 10 * 24, {3, 22}},
      {"stamped after the expiry", 24, {2, 7}},
      {"no stamp", 0, {2, 7}},
  };
  Pki::Options o;
  o.leafNotBefore = -30;
  o.leafNotAfter = -2;
  for (const Case& c : cases) {
    Pki pki(o);
    auto p = pki.signature();
    p->formAfterAnalysis = 5;
    if (c.hoursAgo != 0)
      p->signatureTimeStamps.push_back(judgedToken(4, 0, c.hoursAgo));
    const Outcome r = verify(pki, *p, nullptr);
    EXPECT_EQ(c.expected.status, r.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(c.expected.reason, r.reason) << c.name;
  }
}

TEST(SigVerify, EarlierTimemarkOverridesTheTimeStamp)
{
  Pki pki({});
  auto p = pki.signature();
  p->formAfterAnalysis = 5;
  p->signatureTimeStamps.push_back(judgedToken(4, 0, 30));
  SignatureVerifier v(&pki.ctx);
  v.localPathOnly = true;
  SigInfo r;
  // The mark is 48 hours old and the token 30, so the mark is the earlier proof and the token is
  // not used for the time. The CRLs are 24 hours old and follow either time, so the verdict stays
  // complete.
  const ASNgenTime mark = daysAgo(2);
  v.verifySignatureETSI(&r, p.get(), &mark, nullptr);
  EXPECT_EQ(r.status, 4) << reportOf(pki.ctx);
  EXPECT_FALSE(p->signatureTimeStamps[0]->usedAsSignatureTime);
}

TEST(SigVerify, ArchiveTimeStampsNewestFirst)
{
  struct Case {
    const char* name;
    std::vector<TokenRow> archive;  // newest first
    Outcome expected;
    // An incomplete newest stamp does not count as failed and passes its own status on to the
    // signature. The same incomplete stamp in second place, behind a correct one, is reported as
    // failed and leaves the verdict alone.
    bool stampFailed;  // the report names an archive time stamp that failed
  };
  // A stamp that does not verify withdraws only its own proof of existence:
  // the intact signature keeps the verdict its other evidence gives.
  const Case cases[] = {
      {"one correct", {{4, 0, 12}}, {4, 0}, false},
      {"newest incomplete, older correct", {{3, 13, 6}, {4, 0, 12}}, {3, 13}, false},
      {"older incomplete", {{4, 0, 6}, {3, 13, 12}}, {4, 0}, true},
      {"newest negative", {{2, 5, 6}}, {4, 0}, true},
      {"newest negative, older correct", {{2, 5, 6}, {4, 0, 12}}, {4, 0}, true},
      {"older cannot be verified", {{4, 0, 6}, {1, 21, 12}}, {4, 0}, true},
  };
  // A signature time stamp of three days ago gives the signing time; the CRLs
  // of yesterday lie between it and the oldest archive time stamp, at whose
  // time the long form is judged.
  for (const Case& c : cases) {
    Pki pki({});
    auto p = pki.signature();
    p->formAfterAnalysis = 12;
    // The rows are pushed in their given order, so the first token in the list is the newest, as
    // the verifier expects.
    for (const TokenRow& t : c.archive)
      p->archiveTimeStamps.push_back(judgedToken(t.status, t.reason, t.hoursAgo));
    SignatureVerifier v(&pki.ctx);
    v.localPathOnly = true;
    // 72 hours ago is before the CRLs of 24 hours ago, and these in turn are before all archive
    // stamps, which are 6 or 12 hours old. Moving one of these ages past another would change the
    // reason.
    p->signatureTimeStamps.push_back(judgedToken(4, 0, 72));
    SigInfo r;
    v.verifySignatureETSI(&r, p.get(), nullptr, nullptr);
    EXPECT_EQ(r.status, c.expected.status) << c.name << "\n" << reportOf(pki.ctx);
    EXPECT_EQ(r.reason, c.expected.reason) << c.name;
    EXPECT_EQ(c.stampFailed,
              reportOf(pki.ctx).find("Błąd weryfikacji archiwalnego znacznika czasu") != std::string::npos)
        << c.name << "\n" << reportOf(pki.ctx);
  }
}

}  // namespace
