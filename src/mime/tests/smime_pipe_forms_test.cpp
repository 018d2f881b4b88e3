// The long and archive forms added by the pipe's reprocess job to an
// `openssl cms -sign -cades` message, time-stamped first by the same job,
// the old message fed in chunks of random size; the time-stamp authority is
// `openssl ts -reply` behind the HTTP double. The result still passes
// `openssl cms -verify`, a fresh analysis reads the form back (fed with the
// content info's octets that openssl's parser locates), and the archive
// token's imprint is the digest of exactly those octets and passes
// `openssl ts -verify`. Base64 output covers the raw octets, not the text.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/api/cms/smimectx.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "src/mime/protmsgpipe.h"
#include "src/src/tests/net/netmgr_double.h"

using namespace formstest;

namespace {

const char kArchiveV2[] = "1.2.840.113549.1.9.16.2.48";

class SmimePipeForms : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(pki.ok);
    static nettest::HttpDouble double_(pki.dir.path());
    http = &double_;
    ASSERT_NE(http->port(), 0);
  }

  // Trusts the PKI's root, knows its CRL (older than the signatures, which
  // option 35 allows) and asks the PKI's authority for time-stamps.
  std::unique_ptr<nettest::NetContext> context()
  {
    auto net = std::make_unique<nettest::NetContext>();
    net->ctx.keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = new SignedCertRevList();
    *crl = *pki.crl();
    if (net->ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
    net->ctx.cfgManager.setIntOpt(3, 0, true);
    net->ctx.cfgManager.setIntOpt(35, 0, true);
    net->ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    net->addServer("tsa", SU_DAT, http->url("/tsa"));
    return net;
  }

  // One reprocess job of the first pipe over `in`, fed in chunks of 1 to
  // 700 octets (seed 0: whole); the first code above 10, else 0.
  static int reprocess(MRVctx& ctx, int flags, const std::string& in, unsigned seed, bool base64, std::string& out)
  {
    SMIMEctx s(false, &ctx.report);
    s.mrvCtx = &ctx;
    s.streamMode = true;
    s.pkcs7Only = !base64;
    s.base64Body = base64;
    s.msgFlags = static_cast<std::uint32_t>(flags);
    ProtectMessagePipe& p = s.innerPipe;
    p.streamMode = true;
    int rc = s.initSignedData(s.reprocessedContentInfo.content.inner);
    if (rc <= 10)
      rc = p.startReprocessMsg(&s, flags, &s.signedContentInfo, &s.reprocessedContentInfo);
    MemFile o;
    std::mt19937 rng(seed);
    int first = 1;
    for (std::size_t at = 0; rc <= 10 && at < in.size();) {
      std::size_t n = in.size() - at;
      if (seed != 0)
        n = std::min<std::size_t>(n, rng() % 700 + 1);
      MemFile chunk(const_cast<char*>(in.data() + at), static_cast<long>(n), 0, 0);
      at += n;
      rc = p.stepReprocessMsg(&chunk, &o, std::exchange(first, 0));
    }
    if (rc <= 10)
      rc = p.finishReprocessMsg(&o);
    out = o.len > 0 ? std::string(reinterpret_cast<const char*>(o.pBuf), static_cast<std::size_t>(o.len)) : "";
    return rc > 10 ? rc : 0;
  }

  // The octets of the encapsulated content info as openssl's parser finds
  // them: the third element at depth 3 up to the fourth.
  std::string contentInfoOctets(const std::string& der)
  {
    suitetest::writeFile(pki.dir.file("pf.der"), der);
    std::string out;
    if (!suitetest::run(pki.dir, "openssl asn1parse -inform DER -in pf.der", out))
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

  const Pki& pki = Pki::get();
  nettest::HttpDouble* http = nullptr;
};

}  // namespace

TEST_F(SmimePipeForms, LongAndArchiveFormsThroughTheReprocessJob)
{
  std::string big;
  for (int i = 0; big.size() < 20000; ++i)
    big += "piped line " + std::to_string(i) + "\n";
  suitetest::writeFile(pki.dir.file("pf-big.txt"), big);
  std::string log;
  ASSERT_TRUE(suitetest::run(pki.dir,
                             "openssl cms -sign -cades -binary -nodetach -stream -md sha256 -in pf-big.txt -signer "
                             "leaf.pem -inkey leaf.key -outform DER -out pf-big.der",
                             log))
      << log;
  const std::string bigBes = suitetest::readFile<std::string>(pki.dir.file("pf-big.der"));
  struct Case {
    const char* name;
    const std::string* bes;
    const std::string* content;
    int flags;
    int form;
    std::size_t archiveStamps;
    unsigned seed;
    bool base64;
  } cases[] = {
      {"long form, whole", &bigBes, &big, MSG_ADD_LONG, 9, 0, 0, false},
      {"archive form, small chunks", &bigBes, &big, MSG_ADD_ARCHIVE, 12, 1, 7, false},
      {"archive form with other flags set", &bigBes, &big, MSG_ADD_ARCHIVE | MSG_ADD_TIME_STAMP, 12, 1, 3, false},
      {"archive form, Base64 output", &bigBes, &big, MSG_ADD_ARCHIVE, 12, 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> net = context();
    std::string stamped;
    ASSERT_EQ(0, reprocess(net->ctx, MSG_ADD_TIME_STAMP, *c.bes, c.seed, false, stamped)) << reportOf(net->ctx);
    std::string out;
    ASSERT_EQ(0, reprocess(net->ctx, c.flags, stamped, c.seed, c.base64, out)) << reportOf(net->ctx);
    if (c.base64) {
      ASSERT_EQ(std::string::npos, out.find('\0'));
      suitetest::writeFile(pki.dir.file("pf.b64"), out);
      ASSERT_TRUE(suitetest::run(pki.dir, "openssl base64 -d -in pf.b64 -out pf.bin", log)) << log;
      out = suitetest::readFile<std::string>(pki.dir.file("pf.bin"));
    }

    suitetest::writeFile(pki.dir.file("pf-verify.der"), out);
    ASSERT_TRUE(suitetest::run(
        pki.dir, "openssl cms -verify -binary -inform DER -in pf-verify.der -CAfile ca.pem -out pf-verified.txt", log))
        << log;
    EXPECT_EQ(*c.content, suitetest::readFile<std::string>(pki.dir.file("pf-verified.txt")));

    // A fresh analysis fed as a reader would feed it.
    std::unique_ptr<nettest::NetContext> reader = context();
    SignedMessage msg;
    ASSERT_TRUE(readDer(msg, out));
    const std::string eci = contentInfoOctets(out);
    ASSERT_FALSE(eci.empty());
    MsgCtx fed;
    fed.digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    fed.digests.init();
    const std::string data = octetsOf(msg.content.inner.encapContentInfo.content.inner);
    fed.digests.step(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "content");
    fed.detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    fed.detachedDigests.init();
    fed.detachedDigests.step(reinterpret_cast<const unsigned char*>(eci.data()), eci.size(), "eContentInfo");
    SignaturePropertiesPkcs7 props(&reader->ctx, &fed, &msg.content.inner, &firstSigner(msg), false, false);
    ASSERT_EQ(0, props.analyze(ml::EN)) << reportOf(reader->ctx);
    EXPECT_EQ(c.form, props.form);
    EXPECT_EQ(c.archiveStamps, attributesOf(firstSigner(msg).unsignedAttrs, kArchiveV2).size());
    ASSERT_EQ(c.archiveStamps, props.m_archiveTimeStamps.size());
    for (const auto& token : props.m_archiveTimeStamps) {
      const std::string imprint = octetsOf(token->tstInfo.messageImprint.hashedMessage);
      ASSERT_FALSE(token->digestValues.empty());
      EXPECT_EQ(token->digestValues.front(), imprint) << "the archive token covers other octets";
      suitetest::writeFile(pki.dir.file("pf.tst"), derOf(token->contentInfo));
      EXPECT_TRUE(suitetest::run(pki.dir,
                                 "openssl ts -verify -token_in -in pf.tst -digest " + hexOf(imprint) +
                                     " -CAfile ca.pem -untrusted tsa.pem",
                                 log))
          << log;
    }
  }
}

// A signer that cannot be verified gets no form: the context's refusal
// comes back from the finish and nothing is asked of the authority.
TEST_F(SmimePipeForms, UnverifiedSignerIsRefused)
{
  std::unique_ptr<nettest::NetContext> net = context();
  std::string stamped;
  ASSERT_EQ(0, reprocess(net->ctx, MSG_ADD_TIME_STAMP, pki.signBes(), 0, false, stamped)) << reportOf(net->ctx);
  // Option 35 demands a CRL newer than the signature; the PKI's is older.
  net->ctx.cfgManager.setIntOpt(35, 1, true);
  std::string out;
  EXPECT_EQ(156, reprocess(net->ctx, MSG_ADD_ARCHIVE, stamped, 9, false, out));
}
