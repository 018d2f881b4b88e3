// The long and archive forms made while a new message is signed: in the
// same pass the new signer gets its signature time-stamp, is verified, gets
// its certificate and revocation values, and with MSG_ADD_ARCHIVE an archive
// time-stamp over the encapsulated content info as the message carries it.
// The message passes `openssl cms -verify` (or `openssl smime -verify`), a
// fresh analysis fed with the content info's octets that openssl's parser
// locates reads the form back, and both tokens pass `openssl ts -verify`.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "src/api/tests/cades/cades_forms_support.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/net/netmgr_double.h"

using namespace formstest;

namespace {

const char kTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kRevValues[] = "1.2.840.113549.1.9.16.2.24";

class SmimeLongSign : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(pki.ok);
    static nettest::HttpDouble double_(pki.dir.path());
    http = &double_;
    ASSERT_NE(http->port(), 0);
    std::string log;
    ASSERT_TRUE(suitetest::run(pki.dir, "openssl pkcs8 -topk8 -nocrypt -in leaf.key -outform DER -out leaf.p8", log))
        << log;
  }

  // A context that signs with the PKI's leaf key, trusts its root (when
  // asked) and knows its CRL, with the PKI's authority as its time-stamp
  // server.
  std::unique_ptr<nettest::NetContext> signer(bool trusted = true, bool server = true)
  {
    auto net = std::make_unique<nettest::NetContext>();
    MRVctx& ctx = net->ctx;
    if (trusted) {
      ctx.keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
      SignedCertRevList* crl = new SignedCertRevList();
      *crl = *pki.crl();
      if (ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    const std::string key = suitetest::readFile<std::string>(pki.dir.file("leaf.p8"));
    EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
    ctx.keyManager.signCert = pki.cert(pki.leafDer);
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*ctx.keyManager.signCert);
    ctx.cfgManager.setIntOpt(3, 0, true);
    ctx.cfgManager.setIntOpt(52, 1, true);
    ctx.cfgManager.setIntOpt(2, 1, true);
    ctx.cfgManager.setIntOpt(28, 0, true);
    // The PKI's CRL is older than every new signature: the forms are made
    // only when a newer one is not demanded.
    ctx.cfgManager.setIntOpt(35, 0, true);
    ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    if (server)
      net->addServer("tsa", SU_DAT, http->url("/tsa"));
    return net;
  }

  struct Framing {
    bool bare;
    bool multipart;
    bool stream = true;
  };
  // A new message over `pieces` (one step call each).
  static int sign(MRVctx& ctx, std::uint32_t flags, const std::vector<std::string>& pieces, Framing f,
                  std::string& out, std::size_t* signers = nullptr)
  {
    SMIMEctx s(false, &ctx.report);
    s.mrvCtx = &ctx;
    s.streamMode = f.stream;
    s.pkcs7Only = f.bare;
    s.base64Body = !f.bare;
    s.mimeMultipart = f.multipart;
    s.mimeAttach = false;
    smimetest::MemOut o;
    const int rc = smimetest::produce(s, flags, pieces, o);
    out = o.text();
    if (signers != nullptr)
      *signers = static_cast<std::size_t>(s.signedData().signerInfos.GetCount());
    return rc;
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

  // A fresh analysis of the first signer of `der`, with the content and
  // content-info digests a reader would have fed.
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

  // The form of the first signer of `der` read back, with its tokens
  // checked by openssl.
  void expectForm(const std::string& der, int form, std::size_t archiveStamps)
  {
    std::unique_ptr<nettest::NetContext> reader = signer();
    std::unique_ptr<Analysis> a = analyze(reader->ctx, der);
    ASSERT_EQ(0, a->rc) << reportOf(reader->ctx);
    EXPECT_EQ(form, a->props->form);
    SignerInfo& si = firstSigner(a->msg);
    EXPECT_EQ(1u, attributesOf(si.unsignedAttrs, kTimeStamp).size());
    EXPECT_EQ(1u, attributesOf(si.unsignedAttrs, kCertValues).size());
    EXPECT_EQ(1u, attributesOf(si.unsignedAttrs, kRevValues).size());
    ASSERT_EQ(1u, a->props->m_signatureTimeStamps.size());
    suitetest::writeFile(pki.dir.file("value.sig"), octetsOf(si.signature));
    EXPECT_TRUE(opensslAcceptsToken(derOf(a->props->m_signatureTimeStamps.front()->contentInfo), "-data value.sig"));
    ASSERT_EQ(archiveStamps, a->props->m_archiveTimeStamps.size());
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

  const Pki& pki = Pki::get();
  nettest::HttpDouble* http = nullptr;
};

}  // namespace

// Bare CMS: the long form (9) and the archive form (12), on a small message
// and on one whose content streams through many chunks and step calls.
TEST_F(SmimeLongSign, BareMessageCarriesTheForm)
{
  std::string big;
  for (int i = 0; big.size() < 30000; ++i)
    big += "archived line " + std::to_string(i) + "\n";
  const std::vector<std::string> bigPieces = {big.substr(0, 10), big.substr(10, 9000), big.substr(9010)};
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::uint32_t flags;
    int form;
    std::size_t archiveStamps;
  } cases[] = {
      {"long form", {pki.content}, MSG_SIGN | MSG_ADD_LONG, 9, 0},
      {"archive form", {pki.content}, MSG_SIGN | MSG_ADD_ARCHIVE, 12, 1},
      {"archive form with the time-stamp flag", {pki.content}, MSG_SIGN | MSG_ADD_ARCHIVE | MSG_ADD_TIME_STAMP, 12, 1},
      {"archive form of streamed content", bigPieces, MSG_SIGN | MSG_ADD_ARCHIVE, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> net = signer();
    std::string out;
    ASSERT_EQ(0, sign(net->ctx, c.flags, c.pieces, {true, false}, out)) << reportOf(net->ctx);
    std::string content;
    for (const std::string& p : c.pieces)
      content += p;
    suitetest::writeFile(pki.dir.file("verify.der"), out);
    std::string log;
    ASSERT_TRUE(suitetest::run(pki.dir,
                               "openssl cms -verify -binary -inform DER -in verify.der -CAfile ca.pem -out verified.txt",
                               log))
        << log;
    EXPECT_EQ(content, suitetest::readFile<std::string>(pki.dir.file("verified.txt")));
    expectForm(out, c.form, c.archiveStamps);
  }
}

// Single-part S/MIME: the CMS inside the Base64 body carries the archive
// form; openssl verifies the message and the body, cut out by Python's
// email package, reads back as the A form.
TEST_F(SmimeLongSign, SinglePartMessageCarriesTheArchiveForm)
{
  std::unique_ptr<nettest::NetContext> net = signer();
  std::string out;
  ASSERT_EQ(0, sign(net->ctx, MSG_SIGN | MSG_ADD_ARCHIVE, {pki.content}, {false, false}, out)) << reportOf(net->ctx);
  suitetest::writeFile(pki.dir.file("a.eml"), out);
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir, "openssl smime -verify -in a.eml -CAfile ca.pem -out a.txt", log)) << log;
  EXPECT_NE(std::string::npos, suitetest::readFile<std::string>(pki.dir.file("a.txt")).find(pki.content));
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "/usr/bin/python3 -c \"import email; m=email.message_from_bytes(open('a.eml','rb').read()); "
                             "open('a.der','wb').write(m.get_payload(decode=True))\"",
                             log))
      << log;
  expectForm(suitetest::readFile<std::string>(pki.dir.file("a.der")), 12, 1);
}

// Signed, then enveloped, in one pass: the signed layer inside carries the
// archive form; openssl decrypts the message and verifies what it holds.
TEST_F(SmimeLongSign, SignedThenEnvelopedCarriesTheArchiveForm)
{
  std::unique_ptr<nettest::NetContext> net = signer();
  SMIMEctx s(false, &net->ctx.report);
  s.mrvCtx = &net->ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  s.recipients.push_back(pki.cert(pki.leafDer));
  smimetest::MemOut out;
  ASSERT_EQ(0, smimetest::produce(s, MSG_SIGN | MSG_ENCRYPT | MSG_ADD_ARCHIVE, {pki.content}, out))
      << reportOf(net->ctx);
  suitetest::writeFile(pki.dir.file("env.der"), out.text());
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "openssl cms -decrypt -binary -inform DER -in env.der -recip leaf.pem -inkey leaf.key "
                             "-out inner.der && openssl cms -verify -binary -inform DER -in inner.der -CAfile ca.pem "
                             "-out inner.txt",
                             log))
      << log;
  EXPECT_EQ(pki.content, suitetest::readFile<std::string>(pki.dir.file("inner.txt")));
  expectForm(suitetest::readFile<std::string>(pki.dir.file("inner.der")), 12, 1);
}

// What cannot get the form: a detached signature, or one whose structure
// the caller writes, asked for the archive form (no written content info
// with the content to cover) is refused at init with 113;
// a signer whose verification is not positive gives 156 with the report's
// explanation, or the verification's code, and leaves no signer behind; no
// time-stamp server gives 125.
TEST_F(SmimeLongSign, RefusedForms)
{
  for (Framing f : {Framing{false, true}, Framing{true, false, false}}) {
    std::unique_ptr<nettest::NetContext> net = signer();
    std::string out;
    EXPECT_EQ(113, sign(net->ctx, MSG_SIGN | MSG_ADD_ARCHIVE, {pki.content}, f, out)) << f.stream;
    EXPECT_TRUE(out.empty());
  }
  struct Case {
    const char* name;
    bool trusted;
    bool newCrlNeeded;
    bool server;
    int rc;
  } cases[] = {
      {"newer CRL needed", true, true, true, 156},
      {"root not trusted", false, false, true, -1},
      {"no time-stamp server", true, false, false, 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> net = signer(c.trusted, c.server);
    net->ctx.cfgManager.setIntOpt(35, c.newCrlNeeded ? 1 : 0, true);
    std::string out;
    std::size_t signers = 99;
    const int rc = sign(net->ctx, MSG_SIGN | MSG_ADD_ARCHIVE, {pki.content}, {true, false}, out, &signers);
    if (c.rc < 0) {
      EXPECT_GT(rc, 10);
    } else {
      EXPECT_EQ(c.rc, rc) << reportOf(net->ctx);
    }
    EXPECT_EQ(0u, signers);
    if (c.rc == 156) {
      const std::string report = reportOf(net->ctx);
      const std::size_t at = report.find("<E>Błąd podczas tworzenia postaci archiwalnej");
      ASSERT_NE(std::string::npos, at) << report;
      EXPECT_NE(std::string::npos, report.find("<W>Podpis niekompletnie zweryfikowany</W><E>Powód: Lista CRL", at))
          << report.substr(at);
    }
  }
}
