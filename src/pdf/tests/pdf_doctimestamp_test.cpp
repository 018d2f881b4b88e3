// Document time-stamps from the local authority (openssl ts -reply behind the
// HTTP double): the file passes qpdf and pdfsig, the token taken out with
// pikepdf passes openssl ts -verify over the byte ranges, and verification
// offers it to the signature before it as an archive time-stamp.
#include "pdf_sign_util.h"

#include "src/api/messages/siginfo.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using pdfsigntest::SignFixture;
using pdfsigntest::bytesOf;

class PdfDocTimestamp : public SignFixture {
protected:
  static void SetUpTestSuite()
  {
    SignFixture::SetUpTestSuite();
    std::string out;
    if (material_->failed.empty() &&
        !suitetest::run(material_->dir, "openssl x509 -in ca.crt -outform DER -out ca.der", out))
      material_->failed = "ca.der: " + out;
  }

  // The signing context asking the local authority, whose root it trusts.
  MRVctx* stampingContext()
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
    ctx->profile->addSrv(s);
    ctx->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = certpath_test::oursCrl(w.rootCrl);
    if (crl != nullptr && ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
    // The signer's CA too, for the signature the time-stamp follows.
    const auto ca = suitetest::readFile(material_->dir.file("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    EXPECT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    ctx->cfgManager.setIntOpt(3, 0, true);
    return ctx;
  }

  int stamp(MRVctx* ctx, const std::string& input, std::string& out, int sequence = -1)
  {
    std::string in = input;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    const int rc = signer.addDocumentTimestamp(&inFile, &outFile, sequence);
    out = bytesOf(outFile);
    return rc;
  }
};

TEST_F(PdfDocTimestamp, StampedFilePassesThePeersAndVerifies)
{
  MRVctx* ctx = stampingContext();
  ASSERT_NE(nullptr, ctx);
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  std::string signedPdf, stamped;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, stamp(ctx, signedPdf, stamped)) << ctxtest::reportOf(ctx);
  ASSERT_GT(stamped.size(), signedPdf.size());
  EXPECT_EQ(0, stamped.compare(0, signedPdf.size(), signedPdf)) << "the input is not an unchanged prefix";

  const std::vector<long> r = pdfsigntest::lastByteRange(stamped);
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ(0, r[0]);
  EXPECT_EQ(r[1] + kPdfContentsWidth, r[2]);
  EXPECT_EQ(static_cast<long>(stamped.size()), r[2] + r[3]);
  EXPECT_EQ('<', stamped[static_cast<std::size_t>(r[1])]);
  EXPECT_EQ('>', stamped[static_cast<std::size_t>(r[2] - 1)]);

  suitetest::writeFile(scratch.file("stamped.pdf"), stamped);
  suitetest::writeFile(scratch.file("ranges.bin"), stamped.substr(0, static_cast<std::size_t>(r[1])) +
                                                       stamped.substr(static_cast<std::size_t>(r[2])));
  std::string out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check stamped.pdf", out)) << out;
  EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;
  // pdfsig lists the time-stamp as the second field covering the whole
  // file (this version names its type "unknown"); the signature stays valid.
  suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " stamped.pdf", out);
  const std::size_t second = out.find("Signature #2:");
  ASSERT_NE(std::string::npos, second) << out;
  EXPECT_NE(std::string::npos, out.find("Field Name: DocTimestamp_2_", second)) << out;
  EXPECT_NE(std::string::npos, out.find("Total document signed", second)) << out;
  EXPECT_NE(std::string::npos, out.substr(0, second).find("Signature is Valid.")) << out;

  // The token, as another reader takes it out (the slot's zero padding cut
  // off by its DER length), over the byte ranges.
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "from asn1crypto import cms\n"
                             "p = pikepdf.open('stamped.pdf')\n"
                             "f = p.Root.AcroForm.Fields[-1]\n"
                             "assert str(f.FT) == '/Sig'\n"
                             "assert str(f.T).startswith('DocTimestamp_2_'), str(f.T)\n"
                             "v = f.V\n"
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

  // Verification: the signature before the time-stamp gets the archive form.
  std::vector<std::unique_ptr<SigInfo>> results;
  MemFile file(&stamped[0], static_cast<long>(stamped.size()), 0);
  PdfSigner verifier(ctx);
  const int rc = verifier.verify(&file, results);
  EXPECT_LE(rc, 10) << ctxtest::reportOf(ctx);
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(12, results[0]->form);
  ASSERT_EQ(1u, ctx->docTimeStamps.size());
  EXPECT_TRUE(ctx->docTimeStamps[0]->verified) << ctxtest::reportOf(ctx);
  EXPECT_EQ(4u, ctx->docTimeStamps[0]->status) << ctxtest::reportOf(ctx);
  EXPECT_GE(results[0]->status, 3) << ctxtest::reportOf(ctx);
}

// A time-stamp over a document that has no signature and no form: the form
// is created, and the sequence number given is the one in the name.
TEST_F(PdfDocTimestamp, UnsignedDocumentGetsAFormAndTheNamedSequence)
{
  MRVctx* ctx = stampingContext();
  ASSERT_NE(nullptr, ctx);
  pdftest::FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  b.object(3, "<</MediaBox [0 0 200 200]/Parent 2 0 R/Type /Page>>");
  b.startxref(b.table(3, "<</Root 1 0 R/Size 4>>"));
  std::string stamped;
  ASSERT_EQ(0, stamp(ctx, b.text, stamped, 7)) << ctxtest::reportOf(ctx);
  suitetest::writeFile(scratch.file("stamped.pdf"), stamped);
  std::string out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check stamped.pdf", out)) << out;
  EXPECT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "p = pikepdf.open('stamped.pdf')\n"
                             "f = p.Root.AcroForm.Fields\n"
                             "assert len(f) == 1\n"
                             "assert str(f[0].T).startswith('DocTimestamp_7_'), str(f[0].T)\n\"",
                             out))
      << out;
  // No signature to verify: no result, and the token is listed.
  std::vector<std::unique_ptr<SigInfo>> results;
  MemFile file(&stamped[0], static_cast<long>(stamped.size()), 0);
  PdfSigner verifier(ctx);
  EXPECT_EQ(0, verifier.verify(&file, results)) << ctxtest::reportOf(ctx);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(1u, ctx->docTimeStamps.size());
}

// Reading back: a CMS signature that is no time-stamp token is refused with
// the system's text; a time-stamp whose byte range frames other bytes is
// passed over, with the reason in the report.
TEST_F(PdfDocTimestamp, ReadingRefusesWhatIsNoToken)
{
  MRVctx* ctx = stampingContext();
  ASSERT_NE(nullptr, ctx);
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
  ASSERT_EQ(4u, r.size());
  const std::string contents = signedPdf.substr(static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2] - r[1]));
  auto dict = std::static_pointer_cast<PdfDictionary>(pdftest::parsed(
      "<</ByteRange [0 " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " + std::to_string(r[3]) +
      "]/Contents " + contents + "/Type /DocTimeStamp>>"));
  ASSERT_TRUE(dict);
  MemFile file(&signedPdf[0], static_cast<long>(signedPdf.size()), 0);
  PdfSigner reader(ctx);
  try {
    reader.getDocTimestamp(&file, dict.get());
    ADD_FAILURE() << "a signature read as a time-stamp token";
  } catch (const PdfFmtException& e) {
    EXPECT_STREQ("Błędny format archiwalnego znacznika czasu DocTimeStamp", e.what());
  }
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Błędny format archiwalnego znacznika czasu DocTimeStamp"));

  // A real token whose range is shifted by one byte.
  std::string stamped;
  ASSERT_EQ(0, stamp(ctx, signedPdf, stamped)) << ctxtest::reportOf(ctx);
  const std::vector<long> t = pdfsigntest::lastByteRange(stamped);
  ASSERT_EQ(4u, t.size());
  const std::string tokenText = stamped.substr(static_cast<std::size_t>(t[1]), static_cast<std::size_t>(t[2] - t[1]));
  auto shifted = std::static_pointer_cast<PdfDictionary>(pdftest::parsed(
      "<</ByteRange [0 " + std::to_string(t[1] + 1) + " " + std::to_string(t[2]) + " " + std::to_string(t[3]) +
      "]/Contents " + tokenText + "/Type /DocTimeStamp>>"));
  MemFile stampedFile(&stamped[0], static_cast<long>(stamped.size()), 0);
  EXPECT_EQ(nullptr, reader.getDocTimestamp(&stampedFile, shifted.get()));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Niepoprawny zakres /ByteRange"));
}

// An authority whose tokens carry two dozen extra certificates: a token above
// the 8191 bytes of the slot is refused with 233 before anything is written
// into the slot, which keeps its placeholder.
TEST_F(PdfDocTimestamp, OversizedTokenIsRefused)
{
  MRVctx* ctx = stampingContext();
  ASSERT_NE(nullptr, ctx);
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "mkdir -p big && cd big && cp " + w.file("tsa.pem") + " " + w.file("tsa.key") + " " +
                                 w.file("root.pem") + " . && echo 01 > tsaserial && : > extra.pem && "
                                 "for i in $(seq 1 24); do openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                 "-nodes -keyout k.pem "
                                 "-subj /CN=extra$i -days 2 -out c.pem 2>/dev/null && cat c.pem >> extra.pem; done && "
                                 "cat root.pem >> extra.pem && sed 's#^certs = .*#certs = ./extra.pem#' " +
                                 w.file("tsa.cnf") + " > tsa.cnf",
                             out))
      << out;
  nettest::HttpDouble big(scratch.file("big"));
  ASSERT_NE(0, big.port());
  ASSERT_NE(nullptr, ctx->profile);
  // The big authority first: its token is the one taken.
  SrvParams s;
  s.name = "big";
  s.usage = SU_DAT;
  s.url = big.url("/tsa");
  ctx->profile->delSrv("tsa");
  ctx->profile->addSrv(s);
  std::string stamped;
  EXPECT_EQ(233, stamp(ctx, pdftest::baseDocument(), stamped)) << ctxtest::reportOf(ctx);
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("za duży dla pola /Contents")) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(stamped);
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ("<1234567890", stamped.substr(static_cast<std::size_t>(r[1]), 11)) << "the slot was written";
}

}  // namespace

// Without a time-stamp server the document time-stamp and the archive form
// answer 125, as a CMS signature with a time-stamp does, and write nothing.
TEST_F(PdfDocTimestamp, NoServerAnswersAsTheCmsPath)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  const struct {
    const char* name;
    bool archive;
  } cases[] = {{"document time-stamp", false}, {"archive form", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = signedPdf;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    EXPECT_EQ(125, c.archive ? signer.addArchive(&inFile, &outFile) : signer.addDocumentTimestamp(&inFile, &outFile, -1));
    EXPECT_EQ(0, outFile.len);
    EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("brak zdefiniowanych serwerów znakowania czasem"))
        << ctxtest::reportOf(ctx);
  }
}
