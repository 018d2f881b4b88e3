// The long and archive forms added while an `openssl cms -sign -cades`
// message streams through re-processing: the signer is verified first, then
// extended; the archive time-stamp covers the encapsulated content info as
// the re-processed message carries it. The result still passes
// `openssl cms -verify`, a fresh analysis reads the form back (fed with the
// content info's octets that openssl's parser locates), the archive token's
// imprint is the digest that analysis computes, and both tokens pass
// `openssl ts -verify`.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/api/tests/cades/cades_forms_support.h"

using namespace formstest;

namespace {

const char kTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kCertValues[] = "1.2.840.113549.1.9.16.2.23";

class SmimeReprocessForms : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(pki.ok);
    static nettest::HttpDouble double_(pki.dir.path());
    http = &double_;
    ASSERT_NE(http->port(), 0);
  }

  // A context that trusts the PKI's root (when asked) and knows its CRL,
  // with the PKI's authority as its time-stamp server.
  std::unique_ptr<nettest::NetContext> context(bool trusted = true)
  {
    auto net = std::make_unique<nettest::NetContext>();
    if (trusted) {
      net->ctx.keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
      SignedCertRevList* crl = new SignedCertRevList();
      *crl = *pki.crl();
      if (net->ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    net->ctx.cfgManager.setIntOpt(3, 0, true);
    // The PKI's CRL is older than every signature of these tests: the forms
    // are made only when a newer one is not demanded.
    net->ctx.cfgManager.setIntOpt(35, 0, true);
    net->ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    net->addServer("tsa", SU_DAT, http->url("/tsa"));
    return net;
  }

  // init, one step over the whole input, finish; the first code above 10.
  static int reprocess(MRVctx& ctx, std::uint32_t flags, const std::string& in, std::string& out, bool bare = true)
  {
    SMIMEctx s(false, &ctx.report);
    s.mrvCtx = &ctx;
    s.streamMode = true;
    s.pkcs7Only = bare;
    MemFile o;
    int rc = s.reprocessMsgInit(flags, &o);
    MemFile input(const_cast<char*>(in.data()), static_cast<long>(in.size()), 0, 0);
    if (rc <= 10)
      rc = s.reprocessMsgStep(&input, &o);
    if (rc <= 10)
      rc = s.reprocessMsgFinish(&o);
    out = o.len > 0 ? std::string(reinterpret_cast<const char*>(o.pBuf), static_cast<std::size_t>(o.len)) : "";
    return rc > 10 ? rc : 0;
  }

  // The octets of the encapsulated content info as openssl's parser finds
  // them: the third element at depth 3 up to the fourth.
  std::string contentInfoOctets(const std::string& der)
  {
    suitetest::writeFile(pki.dir.file("parse.der"), der);
    std::string out;
    if (!suitetest::run(pki.dir, "openssl asn1parse -inform DER -in parse.der", out))
      return "";
    std::istringstream lines(out);
    std::string line;
    std::vector<long> depth3;
    while (std::getline(lines, line)) {
      const auto colon = line.find(":d=3 ");
      if (colon != std::string::npos)
        depth3.push_back(std::stol(line.substr(0, colon)));
    }
    if (depth3.size() < 4)
      return "";
    return der.substr(static_cast<std::size_t>(depth3[2]), static_cast<std::size_t>(depth3[3] - depth3[2]));
  }

  // A fresh analysis of the first signer of `der` in `ctx`, with the content
  // and content-info digests a reader would have fed.
  struct Analysis {
    SignedMessage msg;
    MsgCtx msgCtx;
    std::unique_ptr<SignaturePropertiesPkcs7> props;
    int rc = -1;
  };
  std::unique_ptr<Analysis> analyze(MRVctx& ctx, const std::string& der)
  {
    std::unique_ptr<Analysis> a(new Analysis());
    EXPECT_TRUE(readDer(a->msg, der));
    const std::string eci = contentInfoOctets(der);
    EXPECT_FALSE(eci.empty());
    a->msgCtx.digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    a->msgCtx.digests.init();
    const std::string data = octetsOf(a->msg.content.inner.encapContentInfo.content.inner);
    a->msgCtx.digests.step(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "content");
    a->msgCtx.detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    a->msgCtx.detachedDigests.init();
    a->msgCtx.detachedDigests.step(reinterpret_cast<const unsigned char*>(eci.data()), eci.size(), "eContentInfo");
    a->props.reset(new SignaturePropertiesPkcs7(&ctx, &a->msgCtx, &a->msg.content.inner, &firstSigner(a->msg),
                                                false, false));
    a->rc = a->props->analyze(ml::EN);
    return a;
  }

  bool opensslAcceptsToken(const std::string& tokenDer, const std::string& option)
  {
    suitetest::writeFile(pki.dir.file("t.tst"), tokenDer);
    std::string log;
    const bool ok = suitetest::run(
        pki.dir, "openssl ts -verify -token_in -in t.tst " + option + " -CAfile ca.pem -untrusted tsa.pem", log);
    if (!ok)
      ADD_FAILURE() << log;
    return ok;
  }

  // A signature time-stamped by our re-processing: the T form.
  std::string stamped(MRVctx& ctx, const std::string& bes)
  {
    std::string t;
    EXPECT_EQ(0, reprocess(ctx, MSG_ADD_TIME_STAMP, bes, t)) << reportOf(ctx);
    return t;
  }

  const Pki& pki = Pki::get();
  nettest::HttpDouble* http = nullptr;
};

}  // namespace

// MSG_ADD_LONG gives the X-L form (9), MSG_ADD_ARCHIVE the A form (12), on a
// small message and on one whose content streams through many chunks in
// indefinite-length segments; a second archive pass stamps over the first.
TEST_F(SmimeReprocessForms, FormsReadBackAndTheirTokensVerify)
{
  std::string big;
  for (int i = 0; big.size() < 20000; ++i)
    big += "archived line " + std::to_string(i) + "\n";
  suitetest::writeFile(pki.dir.file("big.txt"), big);
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "openssl cms -sign -cades -binary -nodetach -stream -md sha256 -in big.txt -signer leaf.pem "
                             "-inkey leaf.key -outform DER -out big.der",
                             log))
      << log;
  const std::string bigBes = suitetest::readFile<std::string>(pki.dir.file("big.der"));
  struct Case {
    const char* name;
    std::string bes;
    const std::string* content;
    std::uint32_t flags;
    int form;
    std::size_t archiveStamps;
  } cases[] = {
      {"long form", pki.signBes(), &pki.content, MSG_ADD_LONG, 9, 0},
      {"archive form", pki.signBes(), &pki.content, MSG_ADD_ARCHIVE, 12, 1},
      {"archive form of streamed content", bigBes, &big, MSG_ADD_ARCHIVE, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> net = context();
    const std::string t = stamped(net->ctx, c.bes);
    std::string out;
    ASSERT_EQ(0, reprocess(net->ctx, c.flags, t, out)) << reportOf(net->ctx);

    suitetest::writeFile(pki.dir.file("verify.der"), out);
    ASSERT_TRUE(suitetest::run(pki.dir,
                               "openssl cms -verify -binary -inform DER -in verify.der -CAfile ca.pem -out verified.txt",
                               log))
        << log;
    EXPECT_EQ(*c.content, suitetest::readFile<std::string>(pki.dir.file("verified.txt")));

    std::unique_ptr<nettest::NetContext> reader = context();
    std::unique_ptr<Analysis> a = analyze(reader->ctx, out);
    ASSERT_EQ(0, a->rc) << reportOf(reader->ctx);
    EXPECT_EQ(c.form, a->props->form);
    SignerInfo& si = firstSigner(a->msg);
    EXPECT_EQ(1u, attributesOf(si.unsignedAttrs, kTimeStamp).size());
    EXPECT_EQ(1u, attributesOf(si.unsignedAttrs, kCertValues).size());
    ASSERT_EQ(c.archiveStamps, a->props->m_archiveTimeStamps.size());

    // The signature time-stamp over the signature value.
    ASSERT_EQ(1u, a->props->m_signatureTimeStamps.size());
    suitetest::writeFile(pki.dir.file("value.sig"), octetsOf(si.signature));
    EXPECT_TRUE(opensslAcceptsToken(derOf(a->props->m_signatureTimeStamps.front()->contentInfo), "-data value.sig"));
    for (const auto& token : a->props->m_archiveTimeStamps) {
      const std::string imprint = octetsOf(token->tstInfo.messageImprint.hashedMessage);
      ASSERT_FALSE(token->digestValues.empty());
      EXPECT_EQ(token->digestValues.front(), imprint) << "the archive token covers other octets";
      EXPECT_TRUE(opensslAcceptsToken(derOf(token->contentInfo), "-digest " + hexOf(imprint)));
    }

    // The whole verification of the result: its only reservation is the
    // PKI's CRL, which is older than the signature (reason 11).
    SignatureVerifier verifier(&reader->ctx);
    SigInfo result;
    verifier.verifySignatureETSI(&result, a->props.get(), nullptr, nullptr);
    EXPECT_TRUE(result.status == 4 || (result.status == 3 && result.reason == 11))
        << "status " << result.status << " reason " << result.reason;
  }
}

namespace {

// Input of unknown length, as from a pipe: the verify step cannot read it
// again.
class UnknownLength : public GenericFile {
public:
  explicit UnknownLength(const std::string& s) : data_(s) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
  {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), data_.size() - at_);
    std::copy(data_.data() + at_, data_.data() + at_ + n, static_cast<char*>(buff));
    at_ += n;
    if (readCount != nullptr)
      *readCount = n;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(at_); }
  std::int64_t length() const override { return -1; }

private:
  const std::string& data_;
  std::size_t at_ = 0;
};

enum class Feed { Whole, Pieces, UnknownLength };

// `msg` opened through the verify steps, fed as `how` says: whole in one
// step (said to the context, as the file and memory forms say it), in
// pieces of 1 to 3000 octets, or as input of unknown length.
std::unique_ptr<SMIMEctx> openSigned(MRVctx& ctx, const std::string& msg, Feed how, int& rc)
{
  std::unique_ptr<SMIMEctx> s(new SMIMEctx(false, &ctx.report));
  s->mrvCtx = &ctx;
  s->streamMode = true;
  s->pkcs7Only = true;
  s->localPathOnly = true;
  s->wholeInputInOneStep = how == Feed::Whole;
  MemFile out;
  rc = s->unprotectMsgInit(MSG_VER_SIGN);
  if (how == Feed::UnknownLength) {
    UnknownLength in(msg);
    if (rc <= 10)
      rc = s->unprotectMsgStep(&in, &out);
  } else {
    std::size_t at = 0;
    unsigned seed = 7;
    while (rc <= 10 && at < msg.size()) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t n = std::min(how == Feed::Whole ? msg.size() : 1 + (seed >> 8) % 3000, msg.size() - at);
      MemFile in(const_cast<char*>(msg.data() + at), static_cast<long>(n), 0, 0);
      rc = s->unprotectMsgStep(&in, &out);
      at += n;
    }
  }
  if (rc <= 10)
    rc = s->unprotectMsgFinish(&out);
  return s;
}

}  // namespace

// Opening a message digests its encapsulated content info for archive
// time-stamps however the input comes: whole (the digest waits until the
// signer infos ask for it, then reads the input again), in pieces or of
// unknown length (as it comes); every archive token matches its imprint. A message without an
// archive time-stamp that comes whole keeps no such digest.
TEST_F(SmimeReprocessForms, OpeningDigestsTheContentInfoForArchiveTimeStamps)
{
  std::string big;
  for (int i = 0; big.size() < 20000; ++i)
    big += "opened line " + std::to_string(i) + "\n";
  suitetest::writeFile(pki.dir.file("big.txt"), big);
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "openssl cms -sign -cades -binary -nodetach -stream -md sha256 -in big.txt -signer leaf.pem "
                             "-inkey leaf.key -outform DER -out big.der",
                             log))
      << log;
  const std::string bigBes = suitetest::readFile<std::string>(pki.dir.file("big.der"));
  struct Case {
    const char* name;
    std::string bes;
    std::uint32_t flags;  // 0: the T form alone
    std::size_t archiveStamps;
  } cases[] = {
      {"archive form", pki.signBes(), MSG_ADD_ARCHIVE, 1},
      {"archive form of streamed content", bigBes, MSG_ADD_ARCHIVE, 1},
      {"time-stamped, no archive form", pki.signBes(), 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<nettest::NetContext> net = context();
    std::string msg = stamped(net->ctx, c.bes);
    if (c.flags != 0)
      ASSERT_EQ(0, reprocess(net->ctx, c.flags, std::string(msg), msg)) << c.name << reportOf(net->ctx);
    for (Feed how : {Feed::Whole, Feed::Pieces, Feed::UnknownLength}) {
      SCOPED_TRACE(std::string(c.name) + ", fed " +
                   (how == Feed::Whole ? "whole" : how == Feed::Pieces ? "in pieces" : "with unknown length"));
      std::unique_ptr<nettest::NetContext> reader = context();
      int rc = -1;
      std::unique_ptr<SMIMEctx> s = openSigned(reader->ctx, msg, how, rc);
      ASSERT_EQ(0, rc) << reportOf(reader->ctx);
      ASSERT_EQ(1u, s->signatureResults.size());
      const SigInfo& result = *s->signatureResults.front();
      EXPECT_TRUE(result.status == 4 || (result.status == 3 && result.reason == 11))
          << "status " << result.status << " reason " << result.reason;
      auto* props = dynamic_cast<SignaturePropertiesPkcs7*>(result.properties);
      ASSERT_NE(nullptr, props);
      ASSERT_EQ(c.archiveStamps, props->m_archiveTimeStamps.size());
      for (const auto& token : props->m_archiveTimeStamps) {
        ASSERT_FALSE(token->digestValues.empty());
        EXPECT_EQ(token->digestValues.front(), octetsOf(token->tstInfo.messageImprint.hashedMessage))
            << "the archive token does not match the content info read";
      }
      if (c.archiveStamps == 0 && how == Feed::Whole)
        EXPECT_EQ(0u, s->verifyingPipe().msgCtx.detachedDigests.size()) << "the content info was digested for nothing";
    }
  }
}

// A signer digesting with SHA-1 in a message whose digest list names
// SHA-256 alone (the list is not signed): opened whole, the content is read
// a second time with SHA-1, and the verdict is the one of the opening that
// digests SHA-1 from the start (input of unknown length) and of one in
// pieces.
TEST_F(SmimeReprocessForms, OpeningFindsAnUnlistedSha1Digest)
{
  const std::string sha1 = pki.signBes("-md sha1");
  ASSERT_FALSE(sha1.empty());
  SignedMessage m;
  ASSERT_TRUE(readDer(m, sha1));
  SignedData& sd = m.content.inner;
  sd.digestAlgorithms.clean();
  AlgorithmIdentifier* listed = new AlgorithmIdentifier();
  ASSERT_TRUE(listed->build("2.16.840.1.101.3.4.2.1", nullptr));
  ASSERT_EQ(1, sd.digestAlgorithms.Add(listed));
  const std::string msg = derOf(m);

  struct Verdict {
    long long status = -1, reason = -1;
  } verdicts[3];
  const Feed feeds[] = {Feed::UnknownLength, Feed::Whole, Feed::Pieces};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<nettest::NetContext> reader = context();
    int rc = -1;
    std::unique_ptr<SMIMEctx> s = openSigned(reader->ctx, msg, feeds[i], rc);
    ASSERT_EQ(0, rc) << reportOf(reader->ctx);
    ASSERT_EQ(1u, s->signatureResults.size());
    verdicts[i].status = s->signatureResults.front()->status;
    verdicts[i].reason = s->signatureResults.front()->reason;
  }
  EXPECT_NE(2, verdicts[0].status) << "the SHA-1 signature reads as negative";
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(verdicts[0].status, verdicts[i].status) << i;
    EXPECT_EQ(verdicts[0].reason, verdicts[i].reason) << i;
  }
}

// The archive form of a pkcs7-mime message: the CMS inside the framing is
// extended as a bare one would be; the rewritten body carries it.
TEST_F(SmimeReprocessForms, ArchiveFormInsideSinglePartFraming)
{
  std::unique_ptr<nettest::NetContext> net = context();
  const std::string t = stamped(net->ctx, pki.signBes());
  suitetest::writeFile(pki.dir.file("t.der"), t);
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir, "openssl base64 -in t.der -out t.b64", log)) << log;
  const std::string framed =
      "MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      suitetest::readFile<std::string>(pki.dir.file("t.b64"));
  std::string out;
  ASSERT_EQ(0, reprocess(net->ctx, MSG_ADD_ARCHIVE, framed, out, false)) << reportOf(net->ctx);
  suitetest::writeFile(pki.dir.file("a.eml"), out);
  ASSERT_TRUE(suitetest::run(pki.dir, "openssl smime -verify -in a.eml -CAfile ca.pem -out a.txt", log)) << log;
  EXPECT_EQ(pki.content, suitetest::readFile<std::string>(pki.dir.file("a.txt")));
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "/usr/bin/python3 -c \"import email; m=email.message_from_bytes(open('a.eml','rb').read()); "
                             "open('a.der','wb').write(m.get_payload(decode=True))\"",
                             log))
      << log;
  std::unique_ptr<nettest::NetContext> reader = context();
  std::unique_ptr<Analysis> a = analyze(reader->ctx, suitetest::readFile<std::string>(pki.dir.file("a.der")));
  ASSERT_EQ(0, a->rc) << reportOf(reader->ctx);
  EXPECT_EQ(12, a->props->form);
  ASSERT_EQ(1u, a->props->m_archiveTimeStamps.size());
  const auto& token = a->props->m_archiveTimeStamps.front();
  ASSERT_FALSE(token->digestValues.empty());
  EXPECT_EQ(token->digestValues.front(), octetsOf(token->tstInfo.messageImprint.hashedMessage));
}

// A signer whose verification is not positive gets no form and no archive
// time-stamp is asked for: a CRL older than the signature while option 35
// demands a newer one gives 156 with the report's explanation; an unknown
// root fails in the verification, whose code comes back.
TEST_F(SmimeReprocessForms, UnverifiedSignerIsRefused)
{
  std::unique_ptr<nettest::NetContext> trusted = context();
  const std::string t = stamped(trusted->ctx, pki.signBes());
  struct Case {
    const char* name;
    bool trusted;
    bool newCrlNeeded;
    std::uint32_t flags;
  } cases[] = {
      {"long form, newer CRL needed", true, true, MSG_ADD_LONG},
      {"archive form, newer CRL needed", true, true, MSG_ADD_ARCHIVE},
      {"archive form, root not trusted", false, false, MSG_ADD_ARCHIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> net = context(c.trusted);
    net->ctx.cfgManager.setIntOpt(35, c.newCrlNeeded ? 1 : 0, true);
    const int asked = http->count("/tsa");
    std::string out;
    const int rc = reprocess(net->ctx, c.flags, t, out);
    EXPECT_EQ(asked, http->count("/tsa")) << "an archive time-stamp was asked for";
    if (!c.trusted) {
      EXPECT_GT(rc, 10);
      continue;
    }
    EXPECT_EQ(156, rc);
    const std::string report = reportOf(net->ctx);
    const std::size_t at = report.find("<E>Błąd podczas tworzenia postaci archiwalnej");
    ASSERT_NE(std::string::npos, at) << report;
    EXPECT_NE(std::string::npos, report.find("<W>Podpis niekompletnie zweryfikowany</W><E>Powód: Lista CRL", at))
        << report.substr(at);
  }
}
