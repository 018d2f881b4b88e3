// Signing by incremental update, checked from outside: every producer file
// signed invisibly passes qpdf, pdfsig (trusting the test CA), openssl cms
// over the byte ranges, and keeps the input as an unchanged prefix.
#include "pdf_sign_util.h"

#include <ctime>
#include <fstream>

#include "src/api/core/mrventry.h"
#include "src/api/core/pinapi.h"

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

// A file that another program cuts short while it is signed: the input
// before it is copied whole, or the output before its ranges are digested.
// The signing fails with the read error and the place where the file ended,
// and nothing in the output is a signature; a file that is not cut signs.
TEST_F(PdfSign, FileCutShortWhileSignedIsNotSigned)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdftest::baseDocument();
  const std::int64_t size = static_cast<std::int64_t>(input.size());
  const std::int64_t never = std::int64_t(1) << 40;
  struct Case {
    const char* name;
    std::int64_t inputEnd, outputEnd;
    int rc;
    std::int64_t endsAt;
  } cases[] = {
      {"nothing cut", never, never, 0, 0},
      {"input cut while it is copied", size / 2, never, 59, size / 2},
      {"output cut inside the first range", never, size + 16, 59, size + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(ctx);
    std::string in = input;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    // The copy reads the input in blocks of a mebibyte, above the reader's
    // window: the input is cut once its structure was read.
    pdfsigntest::ShrinkingFile source(inFile, c.inputEnd, 1 << 20);
    pdfsigntest::ShrinkingFile target(outFile, c.outputEnd, 1);
    PdfSigner signer(ctx);
    EXPECT_EQ(c.rc, signer.sign(&source, &target, 0)) << ctxtest::reportOf(ctx);
    EXPECT_EQ(input, in);
    const std::string out = pdfsigntest::bytesOf(outFile);
    if (c.rc == 0) {
      checkSigned(input, out, c.name);
      continue;
    }
    const std::string report = ctxtest::reportOf(ctx);
    EXPECT_NE(std::string::npos,
              report.find("Błąd odczytu pliku PDF: plik kończy się na bajcie " + std::to_string(c.endsAt)))
        << report;
    // No signature value: the output ends inside the input, or its slot
    // still holds the placeholder (its ten digits, then zeros).
    const std::vector<long> r = pdfsigntest::lastByteRange(out);
    if (r.size() == 4 && r[1] > 0) {
      ASSERT_LE(static_cast<std::size_t>(r[2]), out.size());
      const std::string slot = out.substr(r[1] + 1, r[2] - r[1] - 2);
      EXPECT_EQ(0u, slot.find("1234567890")) << slot.substr(0, 40);
      EXPECT_EQ(std::string::npos, slot.find_first_not_of('0', 10)) << slot.substr(0, 40);
    } else {
      EXPECT_LT(out.size(), input.size());
    }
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

namespace {

// The width of the last signature's /Contents slot and the DER length of
// the CMS signature in it (sig.der, as checkSigned wrote it).
struct Slot {
  long width = 0;
  long der = 0;
};

// A time-stamp signer of the authority whose certificate carries a long
// comment: its tokens are far larger than the room an estimate gives one.
void makeLargeStampSigner(const tstest::TsaWorld& w)
{
  using namespace certpath_test;
  if (std::ifstream(w.file("bigstamp.pem")).good())
    return;
  Key k = ecKey();
  auto cert = plan("Stamp Signer bigstamp", 90, false);
  cert.notBeforeDays = -40;
  cert.extra = {{NID_key_usage, "critical,digitalSignature"},
                {NID_ext_key_usage, "critical,timeStamping"},
                {NID_netscape_comment, std::string(7000, 'c')}};
  appendPem(w.file("bigstamp.pem"), makeCert(cert, k, w.root, w.rootKey));
  tstest::writePemKey(w.file("bigstamp.key"), k);
}

// A time-stamp signer at the end of a long chain of intermediate
// authorities under the root, whose tokens carry the whole chain (the
// double's certs=chain): far above the room an estimate gives a token.
void makeLongChainSigner(const tstest::TsaWorld& w)
{
  using namespace certpath_test;
  if (std::ifstream(w.file("longchain.pem")).good())
    return;
  Cert issuer = w.root;
  Key issuerKey = w.rootKey;
  for (long i = 0; i < 12; ++i) {
    Key k = ecKey();
    auto cert = plan("Stamp Intermediate " + std::to_string(i + 1), 200 + i);
    cert.notBeforeDays = -40;
    cert.keyUsage = "critical,keyCertSign,cRLSign";
    issuer = makeCert(cert, k, issuer, issuerKey);
    issuerKey = k;
    appendPem(w.file("longchain-chain.pem"), issuer);
  }
  Key k = ecKey();
  auto cert = plan("Stamp Signer longchain", 300, false);
  cert.notBeforeDays = -40;
  cert.extra = {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}};
  tstest::writePemKey(w.file("longchain.key"), k);
  appendPem(w.file("longchain.pem"), makeCert(cert, k, issuer, issuerKey));
}

// The /Contents slot is sized to the signature made: tight without a
// time-stamp, with room for a token when one is asked for, and made larger
// (the signature made again) when the token does not fit that room. Every
// result passes qpdf, pdfsig and openssl cms over its byte ranges.
TEST_F(PdfSign, ContentsSlotFitsTheSignatureMade)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  makeLargeStampSigner(w);
  makeLongChainSigner(w);
  SUITE_NEED_PROGRAM("ps2pdf", "ghostscript");
  // Vector artwork with text in an embedded font: the font and its program
  // (objects of their own) go into the update with the stamp.
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "printf '%%!PS\\n/NimbusMonoPS-Regular findfont 14 scalefont setfont 10 20 moveto "
                                      "(Signed) show showpage\\n' > art.ps && ps2pdf -dDEVICEWIDTHPOINTS=100 "
                                      "-dDEVICEHEIGHTPOINTS=60 art.ps art.pdf",
                             out))
      << out;
  const std::string art = suitetest::readFile<std::string>(scratch.file("art.pdf"));
  ASSERT_NE(std::string::npos, art.find("/FontFile")) << "the artwork embeds no font";
  struct Case {
    const char* name;
    const char* tsaPath;  // null: no time-stamp
    bool stamp;           // visible, with the vector artwork
    long minWidth, maxWidth;
  } cases[] = {
      // Far below the 16 KB slot of a fixed width.
      {"no time-stamp", nullptr, false, 0, kPdfContentsWidth / 2},
      {"a token of the usual size", "/tsa", false, 0, kPdfContentsWidth},
      // A token of some 8 KB: no fixed 16 KB slot holds it.
      {"a token above its room", "/tsa?signer=bigstamp", false, kPdfContentsWidth, 2 * kPdfContentsWidth},
      // Made again, the update carries the artwork and its font once more.
      {"a stamp and a token above its room", "/tsa?signer=bigstamp", true, kPdfContentsWidth, 2 * kPdfContentsWidth},
      // A token with a chain of 12 authorities: some 7 KB, above its room
      // and beyond a fixed 16 KB slot too.
      {"a token with a long chain", "/tsa?signer=longchain&certs=chain", false, kPdfContentsWidth,
       2 * kPdfContentsWidth},
  };
  const std::string input = pdftest::baseDocument();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSigAppCtx app;
    if (c.stamp) {
      ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, art.data(), static_cast<long>(art.size())));
      ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 100, 50, 150, 40));
    }
    MRVctx* ctx = signingContext();
    ASSERT_NE(nullptr, ctx);
    ASSERT_NE(nullptr, ctx->profile);
    if (c.tsaPath != nullptr) {
      SrvParams s;
      s.name = "tsa";
      s.usage = SU_DAT;
      s.url = w.url(c.tsaPath);
      ctx->profile->addSrv(s);
      ctx->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
      ctx->cfgManager.setIntOpt(3, 0, true);
    }
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, c.stamp ? &app : nullptr, signedPdf, c.tsaPath != nullptr ? 1 : 0))
        << ctxtest::reportOf(ctx);
    checkSigned(input, signedPdf, c.name);
    EXPECT_EQ(c.stamp, signedPdf.find("/FontFile", input.size()) != std::string::npos) << "the stamp's font";
    const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
    ASSERT_EQ(4u, r.size());
    Slot slot{r[2] - r[1], static_cast<long>(suitetest::readFile<std::string>(scratch.file("sig.der")).size())};
    ASSERT_GT(slot.der, 0);
    EXPECT_LE(2 * slot.der + 2, slot.width);
    EXPECT_GE(slot.width, c.minWidth);
    EXPECT_LE(slot.width, c.maxWidth);
    const std::string printed = suitetest::readFile<std::string>(scratch.file("cms.txt"));
    EXPECT_EQ(c.tsaPath != nullptr, printed.find("id-smime-aa-timeStampToken") != std::string::npos) << printed;
    if (c.minWidth > 0) {
      // Made again at its real size: little room is left unused.
      EXPECT_LT(slot.width - 2 - 2 * slot.der, 4096);
    }
  }
}

// A time-stamp token above the slot's room on a SoftHSM token: the
// signature is made again in a slot of its real size, also where the PIN is
// for one use (gone from the context after the first signature: the token
// logs in with the copy it took) and where the token's session stays logged
// in, a PIN pad's too: a session logged in asks nothing at the reader. The
// files pass qpdf, pdfsig and openssl cms.
TEST_F(PdfSign, TokenSignsAgainAtTheRealSize)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  makeLargeStampSigner(w);
  const struct Case {
    const char* what;
    int rememberMinutes;  // option 5; 0: a PIN for one use
    bool keepSession;
    bool pinPad;  // the PIN taken at the reader once the session is logged in
  } cases[] = {
      {"the PIN remembered for 10 minutes", 10, false, false},
      {"a PIN for one use", 0, false, false},
      {"the session kept logged in", 0, true, false},
      {"a PIN pad, the session kept logged in", 0, true, true},
  };
  const std::string input = pdftest::baseDocument();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MrvProfile* profile = tokenProfile(ctxtest::kModule, "main");
    ASSERT_EQ(0, profile->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, ctxtest::le8(c.keepSession ? 1 : 0)));
    MRVctx* ctx = nullptr;
    // Initialisation of a token profile answers with a warning code of its own.
    (void)mrvInitEx(&ctx, profile);
    ASSERT_NE(nullptr, ctx);
    live.push_back(ctx);
    ctx->cfgManager.setIntOpt(5, c.rememberMinutes, true);
    // As a program does before it signs: it asks which PINs are needed and
    // stores the one the user gives.
    long needed = -1, fileKey = -1;
    ASSERT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
    int rc = mrvAuthenticateEx(ctx, 0);
    if (rc == 158) {
      ASSERT_EQ(1, ctx->dbManager.createDb());
      ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
      rc = mrvAuthenticateEx(ctx, 0);
    }
    ASSERT_EQ(0, rc) << ctxtest::reportOf(ctx);
    if (c.pinPad)
      ASSERT_TRUE(ctx->setPinExternal(1, true));
    ASSERT_NE(nullptr, ctx->profile);
    SrvParams s;
    s.name = "tsa";
    s.usage = SU_DAT;
    s.url = w.url("/tsa?signer=bigstamp");
    ctx->profile->addSrv(s);
    ctx->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
    ctx->cfgManager.setIntOpt(3, 0, true);
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf, 1)) << ctxtest::reportOf(ctx);
    checkSigned(input, signedPdf, c.what);
    const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
    ASSERT_EQ(4u, r.size());
    EXPECT_GT(r[2] - r[1], kPdfContentsWidth) << "not made again in a larger slot";
  }
}

// A one-page document signed with a large picture in its stamp stays
// under 60 KB: the slot does not add a fixed 16 KB to it.
TEST_F(PdfSign, LargeVisibleStampKeepsTheFileSmall)
{
  SUITE_NEED_PROGRAM("gs", "ghostscript");
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "printf '%%!PS\\n<< /PageSize [300 120] >> setpagedevice 1 srand "
                             "0 6 294 { /x exch def 0 6 114 { /y exch def rand 256 mod 255 div rand 256 mod 255 div "
                             "rand 256 mod 255 div setrgbcolor x y 6 6 rectfill } for } for showpage\\n' > s.ps && "
                             "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -r155 -sOutputFile=stamp.jpg s.ps",
                             out))
      << out;
  const std::string picture = suitetest::readFile<std::string>(scratch.file("stamp.jpg"));
  // Large enough that a fixed 16 KB slot would take the file above 60 KB.
  ASSERT_GT(picture.size(), 40000u);
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  PdfSigAppCtx app;
  ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&app, picture.data(), static_cast<int>(picture.size()), 300, 120));
  ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 50, 600, 300, 120));
  const std::string input = pdftest::baseDocument();
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, input, &app, signedPdf)) << ctxtest::reportOf(ctx);
  checkSigned(input, signedPdf, "large stamp");
  EXPECT_NE(std::string::npos, signedPdf.find("/DCTDecode")) << "the picture is not in the stamp";
  EXPECT_LT(signedPdf.size(), 60000u);
}

}  // namespace
