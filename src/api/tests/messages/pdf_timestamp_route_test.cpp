// A PDF given to the message time-stamping operation gets a document
// time-stamp appended by incremental update: the signed prefix stays as it
// was, pdfsig lists the time-stamp after the signature, and the token cut
// out with pikepdf passes `openssl ts -verify` over the byte ranges.
#include "src/pdf/tests/pdf_sign_util.h"

#include "src/api/messages/tsapi.h"
#include "src/src/tests/net/tsclient_support.h"

extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;

namespace {

using pdfsigntest::SignFixture;

class PdfTimeStampRoute : public SignFixture {
protected:
  // The signing context asking the local authority, whose root it trusts;
  // `withServer` false: it trusts the root but names no time-stamp server.
  MRVctx* stampingContext(bool withServer = true)
  {
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    if (!w.ready)
      return nullptr;
    MRVctx* ctx = signingContext();
    if (ctx == nullptr || ctx->profile == nullptr)
      return nullptr;
    SrvParams s;
    s.name = "tsa";
    s.usage = SU_DAT;
    s.url = w.url("/tsa");
    if (withServer)
      ctx->profile->addSrv(s);
    ctx->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = certpath_test::oursCrl(w.rootCrl);
    if (crl != nullptr && ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
    ctx->cfgManager.setIntOpt(3, 0, true);
    return ctx;
  }
};

TEST_F(PdfTimeStampRoute, MessageTimeStampAppendsADocumentTimeStamp)
{
  MRVctx* ctx = stampingContext();
  ASSERT_NE(nullptr, ctx);
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);

  void* buf = nullptr;
  long len = 0;
  ASSERT_EQ(0, mrvTimeStampMessageMemAPI(ctx, nullptr, signedPdf.data(), static_cast<long>(signedPdf.size()), &buf,
                                         &len))
      << ctxtest::reportOf(ctx);
  const std::string stamped(static_cast<const char*>(buf), static_cast<std::size_t>(len));
  mrvDeleteBuffer(buf, len);
  ASSERT_GT(stamped.size(), signedPdf.size());
  EXPECT_EQ(0, stamped.compare(0, signedPdf.size(), signedPdf)) << "the input is not an unchanged prefix";

  const std::vector<long> r = pdfsigntest::lastByteRange(stamped);
  ASSERT_EQ(4u, r.size());
  ASSERT_EQ(static_cast<long>(stamped.size()), r[2] + r[3]);
  suitetest::writeFile(scratch.file("stamped.pdf"), stamped);
  suitetest::writeFile(scratch.file("ranges.bin"), stamped.substr(0, static_cast<std::size_t>(r[1])) +
                                                       stamped.substr(static_cast<std::size_t>(r[2])));
  std::string out;
  suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " stamped.pdf", out);
  const std::size_t second = out.find("Signature #2:");
  ASSERT_NE(std::string::npos, second) << out;
  EXPECT_NE(std::string::npos, out.find("Total document signed", second)) << out;
  EXPECT_NE(std::string::npos, out.substr(0, second).find("Signature is Valid.")) << out;

  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "from asn1crypto import cms\n"
                             "p = pikepdf.open('stamped.pdf')\n"
                             "v = p.Root.AcroForm.Fields[-1].V\n"
                             "assert str(v.Type) == '/DocTimeStamp' and str(v.SubFilter) == '/ETSI.RFC3161'\n"
                             "c = cms.ContentInfo.load(bytes(v.Contents), strict=False)\n"
                             "open('token.der','wb').write(c.dump())\n\"",
                             out))
      << out;
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl ts -verify -token_in -in token.der -data ranges.bin -CAfile " +
                                 w.file("root.pem") + " -untrusted " + w.file("tsa.pem"),
                             out))
      << out;
}

// The document time-stamp comes from the time-stamp context's authority
// while the signing context names no time-stamp server and works offline:
// without the time-stamp context no server gives a token; with it the
// stamped document's token passes openssl ts over the byte ranges.
TEST_F(PdfTimeStampRoute, SeparateTimeStampContextGivesTheDocumentTimeStamp)
{
  MRVctx* ctx = stampingContext(false);
  ASSERT_NE(nullptr, ctx);
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  ctx->cfgManager.setIntOpt(18, 1, true);
  std::unique_ptr<nettest::NetContext> tsa = w.context();
  tsa->addServer("tsa", SU_DAT, w.url("/tsa"));

  void* buf = nullptr;
  long len = 0;
  EXPECT_GT(mrvTimeStampMessageMemAPI(ctx, nullptr, signedPdf.data(), static_cast<long>(signedPdf.size()), &buf,
                                      &len),
            10);
  EXPECT_EQ(nullptr, buf);
  ASSERT_EQ(0, mrvTimeStampMessageMemAPI(ctx, &tsa->ctx, signedPdf.data(), static_cast<long>(signedPdf.size()),
                                         &buf, &len))
      << ctxtest::reportOf(ctx);
  const std::string stamped(static_cast<const char*>(buf), static_cast<std::size_t>(len));
  mrvDeleteBuffer(buf, len);
  ASSERT_GT(stamped.size(), signedPdf.size());
  const std::vector<long> r = pdfsigntest::lastByteRange(stamped);
  ASSERT_EQ(4u, r.size());
  suitetest::writeFile(scratch.file("stamped.pdf"), stamped);
  suitetest::writeFile(scratch.file("ranges.bin"), stamped.substr(0, static_cast<std::size_t>(r[1])) +
                                                       stamped.substr(static_cast<std::size_t>(r[2])));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "from asn1crypto import cms\n"
                             "p = pikepdf.open('stamped.pdf')\n"
                             "v = p.Root.AcroForm.Fields[-1].V\n"
                             "assert str(v.Type) == '/DocTimeStamp'\n"
                             "c = cms.ContentInfo.load(bytes(v.Contents), strict=False)\n"
                             "open('token.der','wb').write(c.dump())\n\"",
                             out))
      << out;
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl ts -verify -token_in -in token.der -data ranges.bin -CAfile " +
                                 w.file("root.pem") + " -untrusted " + w.file("tsa.pem"),
                             out))
      << out;
}

}  // namespace
