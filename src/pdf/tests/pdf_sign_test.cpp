// Signing by incremental update, checked from outside: every producer file
// signed invisibly passes qpdf, pdfsig (trusting the test CA), openssl cms
// over the byte ranges, and keeps the input as an unchanged prefix.
#include "pdf_sign_util.h"

#include <ctime>

namespace {

using pdfsigntest::SignFixture;

class PdfSign : public SignFixture {};

TEST_F(PdfSign, EveryProducerFileSignsInvisibly)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  for (const pdftest::Producer& p : pdftest::producers()) {
    SUITE_APPLY_NEED(pdftest::needOf(p));
    const std::string input = produce(p);
    if (input.empty())
      continue;
    std::string out;
    ASSERT_EQ(0, signBytes(ctx, input, nullptr, out)) << p.name << ctxtest::reportOf(ctx);
    checkSigned(input, out, p.name);
    if (HasFatalFailure())
      return;

    // The field as a reader sees it: an invisible widget listed only in
    // /Fields, the form flagged for signatures, no page touched.
    std::string py;
    suitetest::writeFile(scratch.file("check.py"),
                         "import pikepdf, sys\n"
                         "p = pikepdf.open('signed.pdf')\n"
                         "f = p.Root.AcroForm\n"
                         "assert int(f.SigFlags) == 3, f.SigFlags\n"
                         "w = f.Fields[-1]\n"
                         "assert str(w.FT) == '/Sig'\n"
                         "assert str(w.T).startswith('Signature_1_'), str(w.T)\n"
                         "assert [float(x) for x in w.Rect] == [0, 0, 0, 0]\n"
                         "assert str(w.V.SubFilter) == '/ETSI.CAdES.detached'\n"
                         "assert str(w.V.M).startswith('D:') and str(w.V.M).endswith('Z'), str(w.V.M)\n"
                         "assert all('/Annots' not in pg.obj or all(a.objgen != w.objgen for a in pg.obj.Annots)"
                         " for pg in p.pages)\n");
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << p.name << py;
  }
}

// A signed file signed again: both signatures stay valid, the field number
// counts the earlier signature, and only the newest covers the whole file.
TEST_F(PdfSign, SecondSignatureKeepsTheFirstValid)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once, twice;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, signBytes(ctx, once, nullptr, twice)) << ctxtest::reportOf(ctx);
  checkSigned(once, twice, "twice", 2);
  std::string py;
  suitetest::writeFile(scratch.file("check.py"),
                       "import pikepdf\n"
                       "p = pikepdf.open('signed.pdf')\n"
                       "names = [str(f.T) for f in p.Root.AcroForm.Fields]\n"
                       "assert names[0].startswith('Signature_1_') and names[1].startswith('Signature_2_'), names\n");
  EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << py;
}

// A file signed by another signer first (pdfsig's own signing).
TEST_F(PdfSign, FileSignedByAnotherToolSignsAgain)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdfsigSignedBase(scratch, "pre.pdf");
  ASSERT_FALSE(input.empty());
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  // That signer lists its field on the page only, not in /Fields: ours is
  // counted as the first, and both verify.
  checkSigned(input, signedPdf, "after pdfsig", 2);
}

// Strings new in an encrypted document are encrypted: qpdf decrypts the
// field name and the signing time back to their text.
TEST_F(PdfSign, EncryptedDocumentsGetEncryptedStrings)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  for (const pdftest::Producer& p : pdftest::producers()) {
    if (std::string(p.command).find("--encrypt") == std::string::npos)
      continue;
    SUITE_APPLY_NEED(pdftest::needOf(p));
    const std::string input = produce(p);
    if (input.empty())
      continue;
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf)) << p.name;
    EXPECT_EQ(std::string::npos, signedPdf.find("(Signature_1_", input.size())) << p.name << ": name in clear";
    EXPECT_EQ(std::string::npos, signedPdf.find("(D:", input.size())) << p.name << ": /M in clear";
    suitetest::writeFile(scratch.file("signed.pdf"), signedPdf);
    std::string py;
    suitetest::writeFile(scratch.file("check.py"),
                         "import pikepdf\n"
                         "p = pikepdf.open('signed.pdf')\n"
                         "w = p.Root.AcroForm.Fields[-1]\n"
                         "assert str(w.T).startswith('Signature_1_'), repr(bytes(w.T))\n"
                         "assert str(w.V.M).startswith('D:20'), repr(bytes(w.V.M))\n"
                         "assert str(p.Root.AcroForm.get('/DA', '(/Helv 0 Tf 0 g )')).startswith('/Helv') or "
                         "'/DA' not in p.Root.AcroForm\n");
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << p.name << py;
    std::string q;
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check signed.pdf", q)) << p.name << q;
  }
}

// The form of every starting point ends flagged for signatures and lists the
// new field after the ones it had; a form that asks the reader to draw its
// fields keeps asking.
TEST_F(PdfSign, FormFlagsAndNeedAppearances)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  struct Case {
    const char* name;
    const char* form;
    const char* check;
  } cases[] = {
      {"no form", "", "assert len(f.Fields) == 1 and int(f.SigFlags) == 3 and str(f.DA).startswith('/Helv')"},
      {"need appearances", "/AcroForm <</Fields []/NeedAppearances true/SigFlags 1>>",
       "assert bool(f.NeedAppearances) is True and int(f.SigFlags) == 3"},
      {"indirect fields", "/AcroForm <</Fields 7 0 R>>", "assert len(f.Fields) == 2"},
      {"indirect form", "/AcroForm 8 0 R", "assert len(f.Fields) == 1 and int(f.SigFlags) == 3"},
  };
  for (const Case& c : cases) {
    pdftest::FileBuilder b;
    b.object(1, std::string("<<") + c.form + "/Pages 2 0 R/Type /Catalog>>");
    b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
    b.object(3, "<</MediaBox [0 0 200 200]/Parent 2 0 R/Type /Page>>");
    b.object(7, "[9 0 R]");
    b.object(8, "<</Fields []>>");
    b.object(9, "<</FT /Tx/T (text)>>");
    const std::size_t at = b.table(9, "<</Root 1 0 R/Size 10>>");
    b.startxref(at);
    std::string out;
    ASSERT_EQ(0, signBytes(ctx, b.text, nullptr, out)) << c.name << ctxtest::reportOf(ctx);
    checkSigned(b.text, out, c.name);
    std::string py;
    suitetest::writeFile(scratch.file("check.py"), std::string("import pikepdf\np = pikepdf.open('signed.pdf')\n"
                                                               "f = p.Root.AcroForm\n") +
                                                       c.check + "\n");
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << c.name << py;
  }
}

// With an external-signature state, /M comes from its stored time, and a
// state without one is a fault.
TEST_F(PdfSign, ExternalStateKeepsTheSigningTime)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  ctx->extSigCtx = new ExternalSigCtx;
  PdfSigner signer(ctx);
  PdfDocument doc;
  EXPECT_THROW(signer.createSignatureValue(&doc, false, 1, 0), ZirizException);
  ctx->extSigCtx->signingTime = 1797502502;  // 17 Dec 2026 10:15:02 UTC
  auto v = signer.createSignatureValue(&doc, false, 1, 0);
  EXPECT_EQ("(D:20261217101502Z)", static_cast<PdfString&>(*v->get("/M")).value);
  // Two runs of the same state give the same field name and time.
  std::string first, second;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, first)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, second));
  const auto nameOf = [](const std::string& pdf) {
    const std::size_t at = pdf.find("(Signature_1_");
    return at == std::string::npos ? std::string() : pdf.substr(at, pdf.find(')', at) - at);
  };
  EXPECT_FALSE(nameOf(first).empty());
  EXPECT_EQ(nameOf(first), nameOf(second));
  EXPECT_NE(std::string::npos, first.find("(D:20261217101502Z)"));
  delete ctx->extSigCtx;
  ctx->extSigCtx = nullptr;
}

}  // namespace

#include "src/src/tests/net/tsclient_support.h"

namespace {

// B-T: the signature carries a signature time-stamp from the local
// authority, which openssl accepts over the signature value.
TEST_F(PdfSign, TimeStampedSignature)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  ASSERT_NE(nullptr, ctx->profile);
  SrvParams s;
  s.name = "tsa";
  s.usage = SU_DAT;
  s.url = w.url("/tsa");
  ctx->profile->addSrv(s);
  ctx->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
  ctx->cfgManager.setIntOpt(3, 0, true);
  const std::string input = pdftest::baseDocument();
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf, 1)) << ctxtest::reportOf(ctx);
  checkSigned(input, signedPdf, "B-T");
  const std::string printed = suitetest::readFile<std::string>(scratch.file("cms.txt"));
  EXPECT_NE(std::string::npos, printed.find("id-smime-aa-timeStampToken")) << printed;
  // The token alone, checked by openssl over the signature value.
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "from asn1crypto import cms\n"
                             "ci = cms.ContentInfo.load(open('sig.der','rb').read())\n"
                             "si = ci['content']['signer_infos'][0]\n"
                             "open('value.bin','wb').write(si['signature'].native)\n"
                             "tok = [a for a in si['unsigned_attrs'] if a['type'].dotted == '1.2.840.113549.1.9.16.2.14']\n"
                             "open('token.der','wb').write(tok[0]['values'][0].dump())\n\"",
                             out))
      << out;
  EXPECT_TRUE(suitetest::run(scratch, "openssl ts -verify -token_in -in token.der -data value.bin -CAfile " +
                                          w.file("root.pem") + " -untrusted " + w.file("tsa.pem"),
                             out))
      << out;
}

}  // namespace
