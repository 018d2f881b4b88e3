// Verification of PDF signatures: our own and another signer's signatures
// verify, newest first; a signature that does not cover the whole file is
// reported with what was appended; hand-written attacks never pass as a
// clean whole-document signature; byte ranges that do not frame their own
// /Contents make that one signature invalid.
#include "pdf_sign_util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>


#include "ocspresp.h"
#include "pdfdss.h"
#include "pdfverifyint.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/pdf/pdfdssapi.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using pdfsigntest::SignFixture;
using pdfsigntest::appendRevision;
using pdfsigntest::bytesOf;

// A sound signature without a time-mark, checked against the CA's CRL: the
// CRL is older than the moment of verification, which leaves it incomplete
// (status 3, reason 11) but never negative.
constexpr long long kSound = 3;
constexpr long long kSoundReason = 11;

bool reportHas(const MRVctx* ctx, const std::string& text);

// The local time-stamp authority as the context's time-stamp server, its root
// trusted with its CRL; the authority is asked over loopback.
void useLocalAuthority(MRVctx* c, const tstest::TsaWorld& w)
{
  SrvParams srv;
  srv.name = "tsa";
  srv.usage = SU_DAT;
  srv.url = w.url("/tsa");
  c->profile->addSrv(srv);
  c->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
  SignedCertRevList* crl = certpath_test::oursCrl(w.rootCrl);
  if (crl != nullptr && c->revManager.insertNonVer(crl) == 0)
    delete crl;
  c->cfgManager.setIntOpt(3, 0, true);
  c->cfgManager.setIntOpt(35, 0, true);
  c->cfgManager.setIntOpt(18, 0, true);
}

class PdfVerify : public SignFixture {
protected:
  static void SetUpTestSuite()
  {
    SignFixture::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    std::string out;
    if (!suitetest::run(material_->dir,
                        "mkdir -p cadb && : > cadb/index.txt && echo 01 > cadb/crlnumber && "
                        "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=cadb/index.txt\\ncrlnumber=cadb/crlnumber\\n"
                        "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf && "
                        "openssl x509 -in ca.crt -outform DER -out ca.der && "
                        "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt -out fresh.pem && "
                        "openssl crl -in fresh.pem -outform DER -out fresh.crl",
                        out))
      material_->failed = "crl: " + out;
  }

  // The signing context, trusting the material's CA without the network;
  // with `crl` it also knows the CA's current CRL.
  MRVctx* verifyingContext(bool crl = true, const std::string& crlFile = "fresh.crl")
  {
    MRVctx* ctx = signingContext();
    if (ctx == nullptr)
      return nullptr;
    ctx->cfgManager.setIntOpt(18, 1, true);
    const auto ca = suitetest::readFile(material_->dir.file("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    EXPECT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    if (crl) {
      const auto der = suitetest::readFile(crlFile[0] == '/' ? crlFile : material_->dir.file(crlFile));
      auto* c = new SignedCertRevList();
      EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
      if (ctx->revManager.insertNonVer(c) == 0)
        delete c;
    }
    return ctx;
  }

  // Verifies `pdf`; the result code, the results in `out`.
  int verifyBytes(MRVctx* ctx, const std::string& pdf, std::vector<std::unique_ptr<SigInfo>>& out)
  {
    std::string in = pdf;
    MemFile file(&in[0], static_cast<long>(in.size()), 0);
    PdfSigner signer(ctx);
    // As the entry points do: the mask of this call only.
    ctx->warnings = 0;
    const int rc = signer.verify(&file, out);
    EXPECT_EQ(nullptr, ctx->pdfLtvValues.certificates);
    EXPECT_EQ(nullptr, ctx->pdfLtvValues.revocations);
    // Success with warnings always names them.
    if (rc == 10) {
      EXPECT_NE(0u, ctx->warnings) << ctxtest::reportOf(ctx);
    }
    return rc;
  }

  // Verifies `signedPdf` (sound alone) and `later`, a later revision of it:
  // `changed` is what the report says of a change the signature does not
  // allow; null when it allows them all.
  void verdict(MRVctx* ctx, const std::string& signedPdf, const std::string& later, const char* changed)
  {
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    ASSERT_EQ(0, verifyBytes(ctx, signedPdf, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);

    resetApiCtx(ctx);
    results.clear();
    EXPECT_EQ(10, verifyBytes(ctx, later, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    const bool isChanged = changed != nullptr;
    EXPECT_EQ(isChanged, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << ctxtest::reportOf(ctx);
    EXPECT_NE(0u, ctx->warnings & WARN_PDF_LATER_REVISIONS);
    EXPECT_EQ(isChanged, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
    if (isChanged) {
      EXPECT_TRUE(reportHas(ctx, changed)) << ctxtest::reportOf(ctx);
    }
  }

  // `input` signed (with `app`, visibly) with a signature time-stamp, in
  // `once`, and the context `ctx` that verifies it fully (status 4): its
  // CRL was issued after the signing.
  void fullyValidSignature(MRVctx*& ctx, std::string& once, const std::string& input = pdftest::baseDocument(),
                           PdfSigAppCtx* app = nullptr)
  {
    ctx = nullptr;
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    ASSERT_TRUE(w.ready);
    auto withAuthority = [&](MRVctx* c) { useLocalAuthority(c, w); };
    MRVctx* signer = verifyingContext();
    ASSERT_NE(nullptr, signer);
    ASSERT_NE(nullptr, signer->profile);
    withAuthority(signer);
    ASSERT_EQ(0, signBytes(signer, input, app, once, 1)) << ctxtest::reportOf(signer);
    std::string out;
    ASSERT_TRUE(suitetest::run(material_->dir, "sleep 2 && openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt "
                                               "-out later.pem && openssl crl -in later.pem -outform DER -out " +
                                                   scratch.file("later.crl"),
                               out))
        << out;
    MRVctx* verifying = verifyingContext(true, scratch.file("later.crl"));
    ASSERT_NE(nullptr, verifying);
    withAuthority(verifying);
    std::vector<std::unique_ptr<SigInfo>> plain;
    ASSERT_EQ(0, verifyBytes(verifying, once, plain)) << ctxtest::reportOf(verifying);
    ASSERT_EQ(1u, plain.size());
    ASSERT_EQ(4, plain[0]->status) << ctxtest::reportOf(verifying);
    ctx = verifying;
  }

  // What pdfsig says of the last signature of `pdf`: whether it is valid and
  // whether it covers the whole document.
  void pdfsigSays(const std::string& pdf, bool& valid, bool& total)
  {
    suitetest::writeFile(scratch.file("peer.pdf"), pdf);
    std::string out;
    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " peer.pdf", out);
    const std::size_t last = out.rfind("Signature #");
    const std::string tail = last == std::string::npos ? out : out.substr(last);
    valid = tail.find("Signature is Valid.") != std::string::npos;
    total = tail.find("Total document signed") != std::string::npos;
    // The first signature is the one the attacks aim at.
    const std::size_t first = out.find("Signature #1");
    const std::string head = first == std::string::npos ? out : out.substr(first, out.find("Signature #2") - first);
    valid = head.find("Signature is Valid.") != std::string::npos;
    total = head.find("Total document signed") != std::string::npos;
  }
};

// A document with an /adbe.pkcs7.sha1 signature field, its value's byte
// ranges written (ten digits each) and its /Contents zeros from `a`; the
// bytes the ranges cover go to `ranges`.
std::string encapsulatingDocument(const std::string& ranges, std::size_t& a)
{
  const std::string zeros(kPdfContentsWidth - 2, '0');
  std::string doc = appendRevision(
      pdftest::baseDocument(),
      {{1, "<</AcroForm <</Fields [10 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>"},
       {10, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (sha1)/Type /Annot/V 11 0 R>>"},
       {11, "<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <" + zeros +
                ">/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.sha1/Type /Sig>>"}});
  a = doc.find("<" + zeros);
  const std::size_t b = a + kPdfContentsWidth;
  const std::size_t range = doc.find("[0 0000000000");
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "[0 %010zu %010zu %010zu]", a, b, doc.size() - b);
  doc.replace(range, std::strlen(numbers), numbers);
  suitetest::writeFile(ranges, doc.substr(0, a) + doc.substr(b));
  return doc;
}

// `doc` with the DER CMS of file `der` in its /Contents at `a`; empty when
// it does not fit.
std::string withContents(std::string doc, std::size_t a, const std::string& der)
{
  const std::string cms = suitetest::readFile<std::string>(der);
  std::string hex;
  bin2Hex(cms.data(), static_cast<int>(cms.size()), false, hex);
  if (cms.empty() || hex.size() > static_cast<std::size_t>(kPdfContentsWidth - 2))
    return std::string();
  doc.replace(a + 1, hex.size(), hex);
  return doc;
}

// The text of object `n` as last written in `pdf` (between "obj" and "endobj").
std::string objectText(const std::string& pdf, int n)
{
  const std::string head = "\n" + std::to_string(n) + " 0 obj";
  const std::size_t at = pdf.rfind(head);
  if (at == std::string::npos)
    return std::string();
  const std::size_t begin = at + head.size();
  const std::size_t end = pdf.find("endobj", begin);
  return pdf.substr(begin, end - begin);
}

// The object number whose text holds `needle`, last version; -1 when none.
int objectWith(const std::string& pdf, const std::string& needle)
{
  const std::size_t at = pdf.rfind(needle);
  if (at == std::string::npos)
    return -1;
  const std::size_t obj = pdf.rfind(" 0 obj", at);
  std::size_t start = pdf.rfind('\n', obj);
  return std::stoi(pdf.substr(start + 1, obj - start - 1));
}

bool reportHas(const MRVctx* ctx, const std::string& text)
{
  return ctxtest::reportOf(ctx).find(text) != std::string::npos;
}

TEST_F(PdfVerify, OwnSignaturesVerifyNewestFirst)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once, twice;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  std::vector<std::unique_ptr<SigInfo>> r;
  ASSERT_EQ(0, verifyBytes(ctx, once, r)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(kSound, r[0]->status) << ctxtest::reportOf(ctx);
  EXPECT_EQ(kSoundReason, r[0]->reason);
  const long long single = r[0]->status;
  EXPECT_EQ(4, r[0]->form);

  // One signed byte changed in place: the signature no longer verifies.
  {
    std::string changed = once;
    const std::size_t at = changed.find("(two");
    ASSERT_NE(std::string::npos, at);
    changed[at + 1] = 'T';
    std::vector<std::unique_ptr<SigInfo>> bad;
    // A negative signature is no success: the warning of a failed one.
    EXPECT_EQ(10, verifyBytes(ctx, changed, bad)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, bad.size());
    EXPECT_EQ(2, bad[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(WARN_PDF_SIG_NOT_VERIFIED, ctx->warnings) << std::hex << ctx->warnings;
  }

  ASSERT_EQ(0, signBytes(ctx, once, nullptr, twice)) << ctxtest::reportOf(ctx);
  r.clear();
  // The first signature no longer covers the whole file: a warning, and
  // what came after it is named, none of it a change of the document.
  ASSERT_EQ(10, verifyBytes(ctx, twice, r)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(single, r[0]->status);
  EXPECT_EQ(single, r[1]->status);
  EXPECT_TRUE(reportHas(ctx, "Podpis nie obejmuje całego dokumentu")) << ctxtest::reportOf(ctx);
  EXPECT_TRUE(reportHas(ctx, "wartość podpisu"));
  EXPECT_FALSE(reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
  // Allowed later revisions: the result 10 says why.
  EXPECT_EQ(WARN_PDF_LATER_REVISIONS, ctx->warnings) << std::hex << ctx->warnings;
}

// Attacks on a signed file, each written as a hand-made revision: never a
// clean whole-document signature, and in step with pdfsig's verdict.
TEST_F(PdfVerify, AppendedRevisionAttacks)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  const int value = objectWith(once, "/ETSI.CAdES.detached");
  const int widget = objectWith(once, "/FT /Sig");
  ASSERT_GT(value, 0);
  ASSERT_GT(widget, 0);
  const std::string valueText = objectText(once, value);
  const std::string widgetText = objectText(once, widget);
  const std::vector<long> r = pdfsigntest::lastByteRange(once);
  ASSERT_EQ(4u, r.size());
  const std::string vRef = " " + std::to_string(value) + " 0 R";
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string changedContent = "BT /F1 12 Tf 72 720 Td (Changed) Tj ET";
  std::string byteRange = "/ByteRange [0 " + std::to_string(r[1] - 40) + " " + std::to_string(r[2]) + " " +
                          std::to_string(r[3]) + "]";

  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;
    long long status;        // of the attacked signature
    const char* reportText;  // what the report must say
    bool peerTotal;          // what pdfsig says of the attacked signature
  } cases[] = {
      {"page content changed",
       {{4, "<</Length " + std::to_string(changedContent.size()) + ">>\nstream\n" + changedContent + "\nendstream"}},
       kSound,
       "Dokument zmieniono po podpisaniu",
       false},
      {"value moved to a new dictionary reusing /Contents and /ByteRange",
       {{widget, replaced(widgetText, vRef, " 20 0 R")}, {20, valueText}},
       2,
       "nie należy do tego słownika podpisu",
       false},
      {"byte range framing other bytes",
       {{widget, replaced(widgetText, vRef, " 20 0 R")},
        {20, valueText.substr(0, valueText.find("/ByteRange")) + byteRange +
                 valueText.substr(valueText.find(']', valueText.find("/ByteRange")) + 1)}},
       2,
       "Niepoprawny zakres /ByteRange",
       false},
      {"widget appearance swapped",
       {{21, "<</BBox [0 0 100 100]/Length 8/Subtype /Form/Type /XObject>>\nstream\n0 0 m S\n\nendstream"},
        {widget, replaced(widgetText, "/Type /Annot", "/AP <</N 21 0 R>>/Type /Annot")}},
       kSound,
       "Dokument zmieniono po podpisaniu",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string attacked = appendRevision(once, c.objects);
    std::vector<std::unique_ptr<SigInfo>> results;
    const int rc = verifyBytes(ctx, attacked, results);
    EXPECT_EQ(10, rc) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    if (c.status == 2) {
      EXPECT_EQ(5, results[0]->reason);
    }
    EXPECT_TRUE(reportHas(ctx, c.reportText)) << ctxtest::reportOf(ctx);
    bool valid = false, total = true;
    pdfsigSays(attacked, valid, total);
    EXPECT_EQ(c.peerTotal, total);
  }
}

// One signature (or document time-stamp) with a bad frame or an unknown
// sub-filter does not stop the others: the earlier signature still
// verifies, and the result 10 carries WARN_PDF_SIG_NOT_VERIFIED.
TEST_F(PdfVerify, OneBadSignatureLeavesTheOthers)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  const int widget = objectWith(once, "/FT /Sig");
  ASSERT_GT(widget, 0);
  std::string catalog = objectText(once, 1);
  const std::string fields = std::to_string(widget) + " 0 R]";
  ASSERT_NE(std::string::npos, catalog.find(fields)) << catalog;
  catalog.replace(catalog.find(fields), fields.size(), std::to_string(widget) + " 0 R 30 0 R]");
  const std::string contents = "<" + std::string(64, '0') + ">";
  struct Case {
    const char* name;
    std::string value;
    long long status, reason;
    const char* reportText;
  } cases[] = {
      {"five numbers in /ByteRange", "<</ByteRange [0 1 2 3 4]/Contents " + contents +
                                         "/Filter /Adobe.PPKLite/SubFilter /ETSI.CAdES.detached/Type /Sig>>",
       2, 5, "Niepoprawny zakres /ByteRange"},
      {"negative /ByteRange", "<</ByteRange [0 -1 2 3]/Contents " + contents +
                                  "/Filter /Adobe.PPKLite/SubFilter /ETSI.CAdES.detached/Type /Sig>>",
       2, 5, "Niepoprawny zakres /ByteRange"},
      {"range past the end", "<</ByteRange [0 10 20 99999999]/Contents " + contents +
                                 "/Filter /Adobe.PPKLite/SubFilter /ETSI.CAdES.detached/Type /Sig>>",
       2, 5, "wychodzi poza plik"},
      {"unknown sub-filter", "<</ByteRange [0 1 2 3]/Contents " + contents +
                                 "/Filter /Adobe.PPKLite/SubFilter /x.unknown/Type /Sig>>",
       1, 21, "Nieobsługiwany format podpisu /SubFilter: /x.unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = appendRevision(
        once, {{1, catalog}, {30, "<</FT /Sig/F 132/Rect [0 0 0 0]/Subtype /Widget/T (x)/Type /Annot/P 3 0 R/V 31 0 R>>"},
               {31, c.value}});
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, doc, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.reason, results[0]->reason);
    EXPECT_EQ(kSound, results[1]->status) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, c.reportText)) << ctxtest::reportOf(ctx);
    // The signature left unverified is the warning; the earlier one only
    // has a later revision.
    EXPECT_EQ(WARN_PDF_SIG_NOT_VERIFIED | WARN_PDF_LATER_REVISIONS, ctx->warnings) << std::hex << ctx->warnings;
  }

  // A document time-stamp with a bad frame is left out, with the same bit;
  // it is one by its sub-filter whatever /Type says.
  for (const char* type : {"/Type /DocTimeStamp", "/Type /Sig", ""}) {
    SCOPED_TRACE(type);
    std::string doc = appendRevision(
        once, {{1, catalog}, {30, "<</FT /Sig/F 132/Rect [0 0 0 0]/Subtype /Widget/T (x)/Type /Annot/P 3 0 R/V 31 0 R>>"},
               {31, "<</ByteRange [0 1 2 3 4]/Contents " + contents + "/Filter /Adobe.PPKLite/SubFilter /ETSI.RFC3161" +
                        type + ">>"}});
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, doc, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, "Znacznik czasu dokumentu pominięty")) << ctxtest::reportOf(ctx);
    EXPECT_EQ(WARN_PDF_SIG_NOT_VERIFIED | WARN_PDF_LATER_REVISIONS, ctx->warnings) << std::hex << ctx->warnings;
  }

  // One value dictionary that two fields name is one signature.
  std::string twoFields = catalog;
  twoFields.replace(twoFields.find("30 0 R]"), 7, "30 0 R 32 0 R]");
  const std::string doc = appendRevision(
      once, {{1, twoFields},
             {30, "<</FT /Sig/F 132/Rect [0 0 0 0]/Subtype /Widget/T (x)/Type /Annot/P 3 0 R/V 31 0 R>>"},
             {32, "<</FT /Sig/F 132/Rect [0 0 0 0]/Subtype /Widget/T (y)/Type /Annot/P 3 0 R/V 31 0 R>>"},
             {31, "<</ByteRange [0 1 2 3]/Contents " + contents +
                      "/Filter /Adobe.PPKLite/SubFilter /x.unknown/Type /Sig>>"}});
  std::vector<std::unique_ptr<SigInfo>> results;
  EXPECT_EQ(10, verifyBytes(ctx, doc, results)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(1, results[0]->status);
  EXPECT_EQ(kSound, results[1]->status) << ctxtest::reportOf(ctx);
}

// A file that another program cuts short while its signed ranges are read,
// after its structure and the signature's frame were checked: the signature
// is invalid with the frame's reason (2/5), never judged on a digest of fewer
// bytes than its /ByteRange names; an uncut read of the same file is sound.
TEST_F(PdfVerify, FileCutInsideASignedRangeIsNoDigest)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  // A first range above the reader's window of 64 KiB: the digest reads it
  // in one block larger than any read of the structure before it.
  const std::string large =
      appendRevision(pdftest::baseDocument(), {{20, "(" + std::string(100 * 1024, 'x') + ")"}});
  std::string once;
  ASSERT_EQ(0, signBytes(ctx, large, nullptr, once)) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(once);
  ASSERT_EQ(4u, r.size());
  ASSERT_GT(r[1], 100 * 1024);
  const std::int64_t end = r[2] + r[3];
  struct Case {
    const char* name;
    std::int64_t endAt;
    int rc;
    long long status, reason;
  } cases[] = {
      {"not cut", end, 0, kSound, kSoundReason},
      {"inside the first range", r[1] / 2, 10, 2, 5},
      {"one byte before the end of the last range", end - 1, 10, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(ctx);
    ctx->warnings = 0;
    std::string in = once;
    MemFile inner(&in[0], static_cast<long>(in.size()), 0);
    pdfsigntest::ShrinkingFile file(inner, c.endAt, static_cast<std::uint64_t>(r[1]));
    std::vector<std::unique_ptr<SigInfo>> results;
    PdfSigner signer(ctx);
    EXPECT_EQ(c.rc, signer.verify(&file, results)) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(file.shrunk());
    ASSERT_EQ(1u, results.size()) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.reason, results[0]->reason);
    if (c.rc != 0) {
      EXPECT_TRUE(reportHas(ctx, "Niepoprawny zakres /ByteRange: Błąd odczytu pliku PDF: plik kończy się na bajcie " +
                                     std::to_string(c.endAt)))
          << ctxtest::reportOf(ctx);
      EXPECT_EQ(WARN_PDF_SIG_NOT_VERIFIED, ctx->warnings & WARN_PDF_SIG_NOT_VERIFIED);
    }
  }
}

// A second signature that openssl made over the ranges of its own frame,
// placed in /Contents with the usual zero padding behind it: BER with
// indefinite lengths (cms -stream) verifies as its DER form does, as openssl
// finds both; a value that is no CMS at all fails alone, and the earlier
// signature keeps its result.
TEST_F(PdfVerify, ContentsReadAsBerOrDer)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  const int widget = objectWith(once, "/FT /Sig");
  ASSERT_GT(widget, 0);
  std::string catalog = objectText(once, 1);
  const std::string fields = std::to_string(widget) + " 0 R]";
  ASSERT_NE(std::string::npos, catalog.find(fields)) << catalog;
  catalog.replace(catalog.find(fields), fields.size(), std::to_string(widget) + " 0 R 30 0 R]");
  const std::string zeros(kPdfContentsWidth - 2, '0');
  std::string doc = appendRevision(
      once, {{1, catalog},
             {30, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (peer)/Type /Annot/V 31 0 R>>"},
             {31, "<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <" + zeros +
                      ">/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.detached/Type /Sig>>"}});
  const std::size_t a = doc.rfind("<" + zeros);
  const std::size_t b = a + kPdfContentsWidth;
  const std::size_t range = doc.find("[0 0000000000");
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "[0 %010zu %010zu %010zu]", a, b, doc.size() - b);
  doc.replace(range, std::strlen(numbers), numbers);
  suitetest::writeFile(scratch.file("ranges.bin"), doc.substr(0, a) + doc.substr(b));
  const std::string sign = "openssl cms -sign -binary -md sha256 -in ranges.bin -signer " +
                           material_->dir.file("soft.pem") + " -inkey " + material_->dir.file("soft.key") +
                           " -outform DER -out sig.der";
  // openssl streams (indefinite lengths) only with the content inside; the
  // detached DER is written again as a streaming writer does: ContentInfo,
  // its [0] and SignedData with indefinite lengths.
  suitetest::writeFile(scratch.file("indefinite.py"),
                       "import sys\n"
                       "def tlv(b):\n"
                       "    n = b[1]; i = 2\n"
                       "    if n & 0x80:\n"
                       "        i = 2 + (n & 0x7f); n = int.from_bytes(b[2:i], 'big')\n"
                       "    return b[i:i + n], b[i + n:]\n"
                       "def indefinite(tag, content):\n"
                       "    return bytes([tag, 0x80]) + content + b'\\0\\0'\n"
                       "d = open('sig.der', 'rb').read()\n"
                       "info, _ = tlv(d)\n"
                       "oid = info[:2 + info[1]]\n"
                       "explicit, _ = tlv(info[len(oid):])\n"
                       "signed, _ = tlv(explicit)\n"
                       "open('sig.der', 'wb').write(indefinite(0x30, oid + indefinite(0xa0, indefinite(0x30, signed))))\n");

  struct Case {
    const char* name;
    std::string command;  // writes sig.der
    bool indefinite;      // the outer length is the indefinite form
    long long status;
  } cases[] = {
      {"BER, indefinite lengths", sign + " && /usr/bin/python3 indefinite.py", true, kSound},
      {"DER", sign, false, kSound},
      {"no CMS", "printf '\060\200\002\001' > sig.der", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch, c.command, out)) << out;
    const std::string der = suitetest::readFile<std::string>(scratch.file("sig.der"));
    ASSERT_GE(der.size(), 2u);
    EXPECT_EQ(c.indefinite, static_cast<unsigned char>(der[1]) == 0x80);
    if (c.status != 1) {
      EXPECT_TRUE(suitetest::run(scratch,
                                 "openssl cms -verify -binary -inform DER -in sig.der -content ranges.bin -CAfile " +
                                     material_->dir.file("ca.crt") + " -purpose any -out /dev/null",
                                 out))
          << out;
    }
    std::string hex;
    bin2Hex(der.data(), static_cast<int>(der.size()), false, hex);
    ASSERT_LE(hex.size(), zeros.size());
    std::string signedDoc = doc;
    signedDoc.replace(a + 1, hex.size(), hex);
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, signedDoc, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(kSound, results[1]->status) << ctxtest::reportOf(ctx);
    EXPECT_FALSE(reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
  }
}

// A signature whose CMS encapsulates the SHA-1 digest of the byte ranges,
// made by openssl: it verifies; one over another digest is negative with
// reason 5, one that encapsulates 32 bytes cannot be checked (reason 21).
// The report's verdict is the result's, not the one of the CMS alone.
TEST_F(PdfVerify, EncapsulatedDigestSignatures)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::size_t a = 0;
  const std::string doc = encapsulatingDocument(scratch.file("ranges.bin"), a);

  struct Case {
    const char* name;
    const char* content;  // shell command writing the content to encapsulate to c.bin
    long long status, reason;
    int rc;  // a negative signature is no success
    const char* verdict;
  } cases[] = {
      {"SHA-1 of the ranges", "openssl dgst -sha1 -binary ranges.bin > c.bin", kSound, kSoundReason, 0,
       "Podpis niekompletnie zweryfikowany"},
      {"SHA-1 of other bytes", "printf other | openssl dgst -sha1 -binary > c.bin", 2, 5, 10,
       "Podpis negatywnie zweryfikowany"},
      {"SHA-256 of the ranges", "openssl dgst -sha256 -binary ranges.bin > c.bin", 1, 21, 0,
       "Brak możliwości przystąpienia do weryfikacji podpisu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(ctx);
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch,
                               std::string(c.content) + " && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                                   material_->dir.file("soft.pem") + " -inkey " + material_->dir.file("soft.key") +
                                   " -outform DER -out sig.der",
                               out))
        << out;
    const std::string signedDoc = withContents(doc, a, scratch.file("sig.der"));
    ASSERT_FALSE(signedDoc.empty());
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(c.rc, verifyBytes(ctx, signedDoc, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.reason, results[0]->reason);
    for (const Case& other : cases)
      EXPECT_EQ(&other == &c, reportHas(ctx, other.verdict)) << other.verdict << "\n" << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, std::string("Powód: ") + mrvReasonText(static_cast<int>(c.reason))))
        << ctxtest::reportOf(ctx);
  }
}

// Another signer's signature (pdfsig's own, listed on its page only)
// verifies here, and the message interface hands out the same result.
TEST_F(PdfVerify, PeerSignatureAndTheMessageInterface)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string peer = pdfsigSignedBase(scratch, "pre.pdf");
  ASSERT_FALSE(peer.empty());
  std::vector<std::unique_ptr<SigInfo>> results;
  ASSERT_EQ(0, verifyBytes(ctx, peer, results)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);

  // Ours on top of it: both verify, newest (ours) first.
  std::string both;
  ASSERT_EQ(0, signBytes(ctx, peer, nullptr, both)) << ctxtest::reportOf(ctx);
  MemFile in(&both[0], static_cast<long>(both.size()), 0);
  MemFile sink;
  MsgInfo* info = nullptr;
  ASSERT_EQ(10, mrvUnprotectMessageGF(ctx, &in, &sink, &info, false)) << ctxtest::reportOf(ctx);
  std::unique_ptr<MsgInfo> owned(info);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(SIG_PDF, info->fileFormat);
  EXPECT_EQ(kSound, info->status);
  EXPECT_EQ(2, info->GetCount());
  EXPECT_EQ(0, sink.len) << "nothing is written for a PDF";
}

// The long-term form with the CA's CRL known locally and the network off:
// the store holds the certificates and the CRL under the signature's VRI
// key, other readers decode them, and a context that knows no CRL verifies
// the signature from the store alone (form 9). A second run keeps the
// first store's contents.
TEST_F(PdfVerify, LongTermFormFromTheStore)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);

  // Without the CRL the signature cannot be told unrevoked.
  MRVctx* bare = verifyingContext(false);
  ASSERT_NE(nullptr, bare);
  std::vector<std::unique_ptr<SigInfo>> before;
  ASSERT_EQ(0, verifyBytes(bare, signedPdf, before)) << ctxtest::reportOf(bare);
  ASSERT_EQ(1u, before.size());
  EXPECT_NE(kSoundReason, before[0]->reason) << ctxtest::reportOf(bare);

  // The CRL at hand is older than the moment of verification; the long form
  // takes it when option 35 does not ask for a newer one.
  ctx->cfgManager.setIntOpt(35, 0, true);
  auto addLong = [&](const std::string& input, std::string& output) {
    std::string in = input;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    const int rc = signer.addLong(&inFile, &outFile);
    output = bytesOf(outFile);
    return rc;
  };
  std::string ltv;
  ASSERT_LE(addLong(signedPdf, ltv), 10) << ctxtest::reportOf(ctx);
  ASSERT_GT(ltv.size(), signedPdf.size());
  EXPECT_EQ(0, ltv.compare(0, signedPdf.size(), signedPdf));
  suitetest::writeFile(scratch.file("ltv.pdf"), ltv);
  std::string out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check ltv.pdf", out)) << out;
  EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;
  {
    bool valid = false, total = true;
    pdfsigSays(ltv, valid, total);
    EXPECT_TRUE(valid);
  }
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf, hashlib\n"
                             "p = pikepdf.open('ltv.pdf')\n"
                             "d = p.Root.DSS\n"
                             "assert len(d.Certs) >= 1 and len(d.CRLs) >= 1, (len(d.Certs), len(d.CRLs))\n"
                             "sig = [f for f in p.Root.AcroForm.Fields if str(f.FT) == '/Sig'][0].V\n"
                             "key = '/' + hashlib.sha1(bytes(sig.Contents)).hexdigest().upper()\n"
                             "assert key in d.VRI.keys(), (key, list(d.VRI.keys()))\n"
                             "e = d.VRI[key]\n"
                             "assert len(e.Cert) >= 1 and len(e.CRL) >= 1\n"
                             "for i, c in enumerate(d.Certs): open('cert%d.der' % i, 'wb').write(c.read_bytes())\n"
                             "for i, c in enumerate(d.CRLs): open('crl%d.der' % i, 'wb').write(c.read_bytes())\n"
                             "print(len(d.Certs), len(d.CRLs), len(d.VRI.keys()))\n\"",
                             out))
      << out;
  unsigned certs = 0, crls = 0, keys = 0;
  ASSERT_EQ(3, std::sscanf(out.c_str(), "%u %u %u", &certs, &crls, &keys)) << out;
  for (unsigned i = 0; i < certs; ++i)
    EXPECT_TRUE(suitetest::run(scratch, "openssl x509 -inform DER -noout -in cert" + std::to_string(i) + ".der", out))
        << out;
  for (unsigned i = 0; i < crls; ++i)
    EXPECT_TRUE(suitetest::run(scratch, "openssl crl -inform DER -noout -in crl" + std::to_string(i) + ".der", out))
        << out;

  // The store alone gives the CRL: the same verdict as with it known, form 9.
  std::vector<std::unique_ptr<SigInfo>> after;
  ASSERT_LE(verifyBytes(bare, ltv, after), 10) << ctxtest::reportOf(bare);
  ASSERT_EQ(1u, after.size());
  EXPECT_EQ(kSound, after[0]->status) << ctxtest::reportOf(bare);
  EXPECT_EQ(kSoundReason, after[0]->reason);
  EXPECT_EQ(9, after[0]->form);
  EXPECT_FALSE(reportHas(bare, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(bare);

  // Twice: every stream and VRI key of the first store is still referenced.
  std::string again;
  ASSERT_LE(addLong(ltv, again), 10) << ctxtest::reportOf(ctx);
  suitetest::writeFile(scratch.file("again.pdf"), again);
  EXPECT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "a = pikepdf.open('ltv.pdf').Root.DSS\n"
                             "b = pikepdf.open('again.pdf').Root.DSS\n"
                             "for k in ('/Certs', '/CRLs'):\n"
                             "    old = set(o.objgen for o in a[k]); new = set(o.objgen for o in b[k])\n"
                             "    assert old <= new, (k, old, new)\n"
                             "assert set(a.VRI.keys()) <= set(b.VRI.keys())\n\"",
                             out))
      << out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check again.pdf", out)) << out;
}

// Local responders started for one test, stopped by their PIDs when it ends.
class Responders {
public:
  explicit Responders(const suitetest::ScratchDir& dir) : m_dir(dir) {}
  ~Responders() { stop(); }
  // Starts `command` in the background; its PID goes to <name>.pid.
  bool start(const std::string& name, const std::string& command)
  {
    m_names.push_back(name);
    return suitetest::run(m_dir, "(" + command + ") </dev/null >" + name + ".log 2>&1 & echo $! > " + name + ".pid");
  }
  // Waits (bounded, about 10 s) until 127.0.0.1:port accepts connections.
  bool waitFor(int port)
  {
    return suitetest::run(m_dir, "/usr/bin/python3 -c \"\n"
                                 "import socket, time\n"
                                 "for i in range(100):\n"
                                 "    try:\n"
                                 "        socket.create_connection(('127.0.0.1', " +
                                     std::to_string(port) +
                                     "), 0.2).close(); raise SystemExit(0)\n"
                                     "    except OSError: time.sleep(0.1)\n"
                                     "raise SystemExit(1)\n\"");
  }
  // Waits (bounded, about 10 s) until the OCSP responder on 127.0.0.1:port
  // answers a real request for `cert`. A bare connection is no probe here:
  // the responder serves one connection at a time and stays stuck on one
  // that closes without a request.
  bool waitForOcsp(int port, const std::string& issuer, const std::string& cert)
  {
    return suitetest::run(m_dir, "for i in $(seq 1 50); do openssl ocsp -issuer " + issuer + " -cert " + cert +
                                     " -url http://127.0.0.1:" + std::to_string(port) +
                                     "/ -no_nonce -noverify -timeout 2 && exit 0; sleep 0.2; done; exit 1");
  }
  void stop()
  {
    for (const std::string& n : m_names)
      suitetest::run(m_dir, "test -s " + n + ".pid && kill $(cat " + n + ".pid); rm -f " + n + ".pid");
    m_names.clear();
  }

private:
  const suitetest::ScratchDir& m_dir;
  std::vector<std::string> m_names;
};

// The long form fetching its data live, for a document pdfsig signed: the
// signer's certificate names a CRL distribution point on a local HTTP server
// and an OCSP responder in its authority information access, and no CRL is
// known beforehand. The store gets what came over the wire, under the
// signature's VRI key, and serves a verification without the network.
TEST_F(PdfVerify, LongTermFormFromLiveResponders)
{
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import socket\n"
                             "a = socket.socket(); a.bind(('127.0.0.1', 0))\n"
                             "b = socket.socket(); b.bind(('127.0.0.1', 0))\n"
                             "print(a.getsockname()[1], b.getsockname()[1])\n\"",
                             out))
      << out;
  int crlPort = 0, ocspPort = 0;
  ASSERT_EQ(2, std::sscanf(out.c_str(), "%d %d", &crlPort, &ocspPort)) << out;
  const std::string ca = material_->dir.file("ca.crt");
  const std::string caKey = material_->dir.file("ca.key");
  ASSERT_TRUE(suitetest::run(
      scratch,
      "cp " + material_->dir.file("fresh.crl") + " ca.crl && "
      "printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n"
      "crlDistributionPoints=URI:http://127.0.0.1:" + std::to_string(crlPort) + "/ca.crl\\n"
      "authorityInfoAccess=OCSP;URI:http://127.0.0.1:" + std::to_string(ocspPort) + "/\\n' > live.ext && "
      "openssl req -newkey rsa:2048 -nodes -keyout live.key -subj '/CN=Live Signer' -out live.csr && "
      "openssl x509 -req -in live.csr -CA " + ca + " -CAkey " + caKey +
      " -set_serial 0x5151 -days 30 -extfile live.ext -out live.pem && "
      "printf 'V\\t%sZ\\t\\t5151\\tunknown\\t/CN=Live Signer\\n' $(date -u -d '+30 days' +%y%m%d%H%M%S) > index.txt && "
      "mkdir -p nss && certutil -N -d sql:nss --empty-password && certutil -A -d sql:nss -n ca -t CT,C,C -i " + ca +
      " && openssl pkcs12 -export -in live.pem -inkey live.key -passout pass: -name live -out live.p12 && "
      "pk12util -i live.p12 -d sql:nss -W ''",
      out))
      << out;
  ASSERT_TRUE(suitetest::run(scratch, "cp " + material_->dir.file("base.pdf") +
                                          " b.pdf && pdfsig -add-signature -nssdir sql:nss -nick live b.pdf live.pdf",
                             out))
      << "pdfsig did not sign: " << out;
  const std::string signedPdf = suitetest::readFile<std::string>(scratch.file("live.pdf"));

  // Status data from whichever source answers: the OCSP responder first;
  // with it stopped (the server then counts as unreachable), the CRL.
  struct Case {
    const char* name;
    bool ocspUp;
  } cases[] = {{"OCSP responder answers", true}, {"only the CRL server", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responders responders(scratch);
    suitetest::run(scratch, ": > http.log && : > ocsp.log");
    ASSERT_TRUE(responders.start("http", "exec /usr/bin/python3 -m http.server " + std::to_string(crlPort) +
                                             " --bind 127.0.0.1 --directory ."));
    ASSERT_TRUE(responders.waitFor(crlPort)) << suitetest::readFile<std::string>(scratch.file("http.log"));
    if (c.ocspUp) {
      ASSERT_TRUE(responders.start("ocsp", "exec openssl ocsp -index index.txt -port " + std::to_string(ocspPort) +
                                               " -rsigner " + ca + " -rkey " + caKey + " -CA " + ca + " -ndays 1"));
      ASSERT_TRUE(responders.waitForOcsp(ocspPort, ca, "live.pem"))
          << suitetest::readFile<std::string>(scratch.file("ocsp.log"));
    }

    MRVctx* ctx = verifyingContext(false);
    ASSERT_NE(nullptr, ctx);
    ctx->cfgManager.setIntOpt(18, 0, true);
    ctx->cfgManager.setIntOpt(35, 0, true);
    ctx->netManager.timeoutMs = 5000;
    std::string in = signedPdf;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    int rc = 0;
    {
      PdfSigner signer(ctx);
      rc = signer.addLong(&inFile, &outFile);
    }
    const std::string ltv = bytesOf(outFile);
    responders.stop();
    ASSERT_LE(rc, 10) << ctxtest::reportOf(ctx);
    std::string served;
    suitetest::run(scratch, "cat http.log ocsp.log", served);

    suitetest::writeFile(scratch.file("ltv.pdf"), ltv);
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check ltv.pdf", out)) << out;
    {
      bool valid = false, total = true;
      pdfsigSays(ltv, valid, total);
      EXPECT_TRUE(valid);
    }
    ASSERT_TRUE(suitetest::run(scratch,
                               "/usr/bin/python3 -c \"\n"
                               "import pikepdf, hashlib\n"
                               "d = pikepdf.open('ltv.pdf').Root.DSS\n"
                               "p = pikepdf.open('ltv.pdf')\n"
                               "sig = [a for a in p.pages[0].Annots if a.get('/FT') == '/Sig'][0].V\n"
                               "assert len(p.Root.AcroForm.get('/Fields', [])) == 0\n"
                               "key = '/' + hashlib.sha1(bytes(sig.Contents)).hexdigest().upper()\n"
                               "assert key in d.VRI.keys(), (key, list(d.VRI.keys()))\n"
                               "crls = list(d.get('/CRLs', [])); ocsps = list(d.get('/OCSPs', []))\n"
                               "for i, c in enumerate(crls): open('got%d.crl' % i, 'wb').write(c.read_bytes())\n"
                               "for i, c in enumerate(ocsps): open('got%d.ocsp' % i, 'wb').write(c.read_bytes())\n"
                               "print(len(crls), len(ocsps))\n\"",
                               out))
        << out;
    unsigned crls = 0, ocsps = 0;
    ASSERT_EQ(2, std::sscanf(out.c_str(), "%u %u", &crls, &ocsps)) << out;
    if (c.ocspUp) {
      EXPECT_GE(ocsps, 1u) << served << ctxtest::reportOf(ctx);
    } else {
      // No CRL was known beforehand: it came over the wire.
      EXPECT_EQ(0u, ocsps);
      EXPECT_GE(crls, 1u) << served << ctxtest::reportOf(ctx);
      EXPECT_NE(std::string::npos, served.find("GET /ca.crl")) << served;
    }
    for (unsigned i = 0; i < crls; ++i)
      EXPECT_TRUE(suitetest::run(scratch, "cmp got" + std::to_string(i) + ".crl ca.crl", out)) << out;
    for (unsigned i = 0; i < ocsps; ++i) {
      EXPECT_TRUE(suitetest::run(scratch, "openssl ocsp -respin got" + std::to_string(i) + ".ocsp -CAfile " + ca +
                                              " -issuer " + ca + " -cert live.pem -no_nonce",
                                 out))
          << out;
      EXPECT_NE(std::string::npos, out.find("live.pem: good")) << out;
    }

    // The signature is named only by the page's /Annots (the form's /Fields
    // is empty). With the responders stopped and the network off, the
    // verifier reads the store under the same VRI key: form 9, never
    // negative.
    MRVctx* offline = verifyingContext(false);
    ASSERT_NE(nullptr, offline);
    std::vector<std::unique_ptr<SigInfo>> before, after;
    ASSERT_LE(verifyBytes(offline, signedPdf, before), 10) << ctxtest::reportOf(offline);
    ASSERT_EQ(1u, before.size());
    EXPECT_EQ(4, before[0]->form);
    ASSERT_LE(verifyBytes(offline, ltv, after), 10) << ctxtest::reportOf(offline);
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(9, after[0]->form) << ctxtest::reportOf(offline);
    EXPECT_LE(3, after[0]->status) << ctxtest::reportOf(offline);
    if (!c.ocspUp) {
      EXPECT_EQ(kSound, after[0]->status) << ctxtest::reportOf(offline);
      EXPECT_EQ(kSoundReason, after[0]->reason) << ctxtest::reportOf(offline);
    }
    EXPECT_FALSE(reportHas(offline, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(offline);
  }
}

// Encrypted documents: the store's streams are encrypted with their own
// keys, other readers decrypt them to DER, and the verifier reads them back
// on its one pass (form 9, the CRL from the store).
TEST_F(PdfVerify, LongTermFormOfEncryptedDocuments)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setIntOpt(35, 0, true);
  MRVctx* bare = verifyingContext(false);
  ASSERT_NE(nullptr, bare);
  for (const pdftest::Producer& p : pdftest::producers()) {
    const std::string name = p.name;
    if (name != "rc4-128" && name != "aes-128-objstm" && name != "aes-256-objstm")
      continue;
    SCOPED_TRACE(name);
    SUITE_APPLY_NEED(pdftest::needOf(p));
    const std::string input = produce(p);
    if (input.empty())
      continue;
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf)) << ctxtest::reportOf(ctx);
    std::string in = signedPdf;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    ASSERT_LE(signer.addLong(&inFile, &outFile), 10) << ctxtest::reportOf(ctx);
    const std::string ltv = bytesOf(outFile);
    suitetest::writeFile(scratch.file("ltv.pdf"), ltv);
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check ltv.pdf", out)) << out;
    {
      bool valid = false, total = true;
      pdfsigSays(ltv, valid, total);
      EXPECT_TRUE(valid);
    }
    EXPECT_TRUE(suitetest::run(scratch,
                               "/usr/bin/python3 -c \"\n"
                               "import pikepdf\n"
                               "d = pikepdf.open('ltv.pdf').Root.DSS\n"
                               "open('c.der', 'wb').write(d.Certs[0].read_bytes())\n"
                               "open('l.der', 'wb').write(d.CRLs[0].read_bytes())\n\" && "
                               "openssl x509 -inform DER -noout -in c.der && openssl crl -inform DER -noout -in l.der",
                               out))
        << out;
    std::vector<std::unique_ptr<SigInfo>> results;
    ASSERT_LE(verifyBytes(bare, ltv, results), 10) << ctxtest::reportOf(bare);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(9, results[0]->form) << ctxtest::reportOf(bare);
    EXPECT_EQ(kSoundReason, results[0]->reason) << ctxtest::reportOf(bare);
  }
}

// An OCSP response made by openssl for the signer goes into the store as a
// successful OCSPResponse that openssl reads back, under its VRI entry, and
// the store reader hands it out again, also when the form lists no field.
TEST_F(PdfVerify, StoreWritesAndReadsOcspResponses)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "S=$(openssl x509 -in " + material_->dir.file("soft.pem") +
                                 " -noout -serial | cut -d= -f2) && "
                                 "printf 'V\\t351231000000Z\\t\\t%s\\tunknown\\t/CN=bob\\n' $S > index.txt && "
                                 "openssl ocsp -issuer " + material_->dir.file("ca.crt") + " -cert " +
                                 material_->dir.file("soft.pem") + " -no_nonce -reqout req.der && "
                                 "openssl ocsp -index index.txt -rsigner " + material_->dir.file("ca.crt") + " -rkey " +
                                 material_->dir.file("ca.key") + " -CA " + material_->dir.file("ca.crt") +
                                 " -reqin req.der -respout resp.der",
                             out))
      << out;
  const std::string der = suitetest::readFile<std::string>(scratch.file("resp.der"));
  OCSPResponse response;
  ASSERT_GT(response.readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0);
  ASSERT_TRUE(response.responseBytesPresent);
  auto basic = std::make_shared<BasicOCSPResponse>();
  ASSERT_GT(basic->readFromOctStr(&response.responseBytes.inner.response, 0), 0);

  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  const std::string key(40, 'B');
  PdfDssMap map;
  map[key] = std::make_shared<PdfDssData>();
  map[key]->revocations.values.push_back(std::make_shared<CrlOrOcspValue>(basic));
  std::string in = signedPdf;
  MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
  MemFile outFile;
  {
    PdfDocument doc;
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(&doc, &inFile);
    ASSERT_NE(nullptr, newest);
    PdfSignatureObjects objects;
    std::vector<std::shared_ptr<PdfIndirectReference>> pages;
    PdfSigner::analyze(doc, *newest->trailer, &objects, pages, nullptr);
    PdfSigner signer(ctx);
    ASSERT_EQ(0, signer.addDss(&objects, &doc, &map, &inFile, &outFile));
  }
  const std::string stored = bytesOf(outFile);
  suitetest::writeFile(scratch.file("ocsp.pdf"), stored);
  EXPECT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"\n"
                             "import pikepdf\n"
                             "d = pikepdf.open('ocsp.pdf').Root.DSS\n"
                             "assert len(d.OCSPs) == 1\n"
                             "assert len(d.VRI['/" + key + "'].OCSP) == 1\n"
                             "open('o.der', 'wb').write(d.OCSPs[0].read_bytes())\n\" && "
                             "openssl ocsp -respin o.der -resp_text -noverify | grep -q 'Response Status: successful'",
                             out))
      << out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check ocsp.pdf", out)) << out;

  // The store is read back whether the form lists the signature field or
  // only the page's /Annots names it (an empty /Fields, as pdfsig writes).
  std::string catalog = objectText(stored, 1);
  const std::size_t fields = catalog.find("/Fields [");
  ASSERT_NE(std::string::npos, fields) << catalog;
  catalog.replace(fields, catalog.find(']', fields) + 1 - fields, "/Fields []");
  const std::string pageOnly = appendRevision(stored, {{1, catalog}});
  for (const std::string* doc : {&pageOnly, &stored}) {
    pdftest::OpenDoc reread(*doc);
    std::vector<PdfSigOrTst> list;
    PdfDssMap back;
    PdfSigner::findSignatures(reread.doc, *reread.doc.crossRefDicts.front().trailer, list, &back, false);
    EXPECT_EQ(doc == &stored ? 1u : 0u, list.size());
    ASSERT_EQ(1u, back.count(key));
    ASSERT_EQ(1u, back[key]->revocations.values.size());
  }
  pdftest::OpenDoc reread(stored);
  std::vector<PdfSigOrTst> list;
  PdfDssMap back;
  PdfSigner::findSignatures(reread.doc, *reread.doc.crossRefDicts.front().trailer, list, &back, false);
  ASSERT_EQ(1u, back.count(key));
  ASSERT_EQ(1u, back[key]->revocations.values.size());
  ASSERT_TRUE(back[key]->revocations.values.front()->m_ocsp);
  MemFile a, b;
  back[key]->revocations.values.front()->m_ocsp->write(&a);
  basic->write(&b);
  ASSERT_EQ(a.len, b.len);
  EXPECT_EQ(0, std::memcmp(a.pBuf, b.pBuf, static_cast<std::size_t>(a.len)));
}

// No signature to complete: 156, nothing written.
TEST_F(PdfVerify, LongTermFormNeedsASignature)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string in = pdftest::baseDocument();
  MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
  MemFile outFile;
  PdfSigner signer(ctx);
  EXPECT_EQ(156, signer.addLong(&inFile, &outFile));
  EXPECT_EQ(0, outFile.len);
}

}  // namespace

namespace {

// The archive form: a document time-stamp from the local authority and the
// long form, in the order the signature's own time-stamp asks; the signature
// verifies in form 12 and the token with it. A renewed long form offers
// that token to the signature, a long form outside a document never.
TEST_F(PdfVerify, ArchiveFormAddsADocumentTimeStamp)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  ASSERT_NE(nullptr, ctx->profile);
  useLocalAuthority(ctx, w);

  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "openssl x509 -in " + w.file("tsa.pem") + " -noout -subject", out)) << out;
  const std::string tsaSubject = out;

  // A signature without a time-stamp is dated by the document time-stamp
  // that comes first, and the store after it holds the authority's data
  // too; a time-stamped one gets the store first and the document
  // time-stamp over it.
  struct Case {
    const char* name;
    int signatureTimeStamp;
    bool stampFirst;
  } cases[] = {{"no signature time-stamp", 0, true}, {"signature time-stamp", 1, false}};
  std::string signedPdf, archived;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string signedOne;
    ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedOne, c.signatureTimeStamp))
        << ctxtest::reportOf(ctx);
    std::string in = signedOne;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    ASSERT_LE(signer.addArchive(&inFile, &outFile), 10) << ctxtest::reportOf(ctx);
    const std::string result = bytesOf(outFile);
    EXPECT_EQ(0, result.compare(0, signedOne.size(), signedOne));
    suitetest::writeFile(scratch.file("archived.pdf"), result);
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check archived.pdf", out)) << out;
    // pdfsig: the signature still valid, the time-stamp the second field.
    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " archived.pdf", out);
    const std::size_t second = out.find("Signature #2:");
    ASSERT_NE(std::string::npos, second) << out;
    EXPECT_NE(std::string::npos, out.find("Field Name: DocTimestamp_2_", second)) << out;
    EXPECT_NE(std::string::npos, out.substr(0, second).find("Signature is Valid.")) << out;
    ASSERT_TRUE(suitetest::run(scratch,
                               "/usr/bin/python3 -c \"\n"
                               "import pikepdf\n"
                               "p = pikepdf.open('archived.pdf')\n"
                               "assert '/DSS' in p.Root\n"
                               "assert str(p.Root.AcroForm.Fields[-1].V.Type) == '/DocTimeStamp'\n"
                               "for i, c in enumerate(p.Root.DSS.Certs): open('a%d.der' % i, 'wb').write(c.read_bytes())\n"
                               "print(len(p.Root.DSS.Certs))\n\"",
                               out))
        << out;
    const int certs = std::atoi(out.c_str());
    std::string subjects;
    for (int i = 0; i < certs; ++i) {
      std::string one;
      EXPECT_TRUE(suitetest::run(scratch, "openssl x509 -inform DER -in a" + std::to_string(i) + ".der -noout -subject",
                                 one))
          << one;
      subjects += one;
    }
    // Where the document time-stamp's range ends, and where the store stands.
    const std::vector<long> r = pdfsigntest::lastByteRange(result);
    ASSERT_EQ(4u, r.size());
    const std::size_t dss = result.rfind("/Type /DSS");
    ASSERT_NE(std::string::npos, dss);
    if (c.stampFirst) {
      EXPECT_LT(r[2] + r[3], static_cast<long>(result.size()));
      EXPECT_GT(dss, static_cast<std::size_t>(r[2] + r[3]));
      // The signature's long form was built with the time-stamp offered:
      // the authority's certificate is in the store.
      EXPECT_NE(std::string::npos, subjects.find(tsaSubject)) << subjects << " / " << tsaSubject;
    } else {
      EXPECT_EQ(static_cast<long>(result.size()), r[2] + r[3]);
      EXPECT_LT(dss, static_cast<std::size_t>(r[1]));
    }

    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_LE(verifyBytes(ctx, result, results), 10) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(12, results[0]->form);
    EXPECT_LE(3, results[0]->status) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, ctx->docTimeStamps.size());
    EXPECT_EQ(4u, ctx->docTimeStamps[0]->status) << ctxtest::reportOf(ctx);
    if (c.stampFirst) {
      signedPdf = signedOne;
      archived = result;
    }
  }
  const std::vector<long> r0 = pdfsigntest::lastByteRange(signedPdf);
  ASSERT_EQ(4u, r0.size());

  // Renewing the archived document: its long form offers the document
  // time-stamp after the signature to the signature's verification, which
  // checks the token over its own ranges and takes its time as the time of
  // the signature.
  {
    std::string again = archived;
    MemFile againIn(&again[0], static_cast<long>(again.size()), 0);
    MemFile renewed;
    PdfSigner renewer(ctx);
    ASSERT_LE(renewer.addLong(&againIn, &renewed), 10) << ctxtest::reportOf(ctx);
    EXPECT_EQ(nullptr, ctx->pdfLtvValues.certificates);
    suitetest::writeFile(scratch.file("renewed.pdf"), bytesOf(renewed));
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check renewed.pdf", out)) << out;
  }
  ASSERT_EQ(1u, ctx->docTimeStamps.size());
  const std::shared_ptr<TimeStampToken> left = ctx->docTimeStamps[0];
  EXPECT_TRUE(left->verified);
  EXPECT_EQ(4u, left->status) << ctxtest::reportOf(ctx);
  EXPECT_TRUE(left->usedAsSignatureTime) << ctxtest::reportOf(ctx);

  // The token stays on the context, but a long form outside a PDF document
  // (the caller holds only /Contents) is never offered it.
  left->verified = false;
  left->status = 1;
  left->usedAsSignatureTime = false;
  const std::string hex = signedPdf.substr(static_cast<std::size_t>(r0[1] + 1), static_cast<std::size_t>(r0[2] - r0[1] - 2));
  suitetest::writeFile(scratch.file("ranges.bin"), signedPdf.substr(0, static_cast<std::size_t>(r0[1])) +
                                                       signedPdf.substr(static_cast<std::size_t>(r0[2])));
  std::string digest;
  ASSERT_TRUE(suitetest::run(scratch, "openssl dgst -sha256 -binary ranges.bin | base64 -w0", digest)) << digest;
  while (!digest.empty() && digest.back() == '\n')
    digest.pop_back();
  HashPairList pairs;
  pairs.init(std::list<std::pair<HashAlgo, std::string>>{{HASH_ALGO_SHA256, digest}});
  OCSPPdfDssMap* map = nullptr;
  EXPECT_EQ(0, mrvGetLongForSigFromPdfAPI(ctx, hex.data(), static_cast<long>(hex.size()), &pairs, nullptr, &map))
      << ctxtest::reportOf(ctx);
  EXPECT_EQ(0, mrvDeleteObject(map));
  EXPECT_FALSE(left->verified);
  EXPECT_FALSE(left->usedAsSignatureTime);
}

// The DSS map interface: the caller holds only /Contents and the digest of
// the byte ranges; every key read back gives texts that decode with openssl.
TEST_F(PdfVerify, DssMapInterface)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setIntOpt(35, 0, true);
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
  ASSERT_EQ(4u, r.size());
  const std::string hex = signedPdf.substr(static_cast<std::size_t>(r[1] + 1), static_cast<std::size_t>(r[2] - r[1] - 2));
  suitetest::writeFile(scratch.file("ranges.bin"), signedPdf.substr(0, static_cast<std::size_t>(r[1])) +
                                                       signedPdf.substr(static_cast<std::size_t>(r[2])));
  suitetest::writeFile(scratch.file("contents.hex"), hex);
  std::string digest, sigKey;
  ASSERT_TRUE(suitetest::run(scratch, "openssl dgst -sha256 -binary ranges.bin | base64 -w0", digest)) << digest;
  ASSERT_TRUE(suitetest::run(scratch,
                             "/usr/bin/python3 -c \"import binascii,sys; "
                             "sys.stdout.buffer.write(binascii.unhexlify(open('contents.hex').read()))\" | "
                             "openssl dgst -sha1 -r | cut -c1-40 | tr a-f A-F",
                             sigKey))
      << sigKey;
  while (!sigKey.empty() && (sigKey.back() == '\n' || sigKey.back() == ' '))
    sigKey.pop_back();
  while (!digest.empty() && digest.back() == '\n')
    digest.pop_back();

  auto fill = [&](const std::string& value, OCSPPdfDssMap** map) {
    HashPairList pairs;
    pairs.init(std::list<std::pair<HashAlgo, std::string>>{{HASH_ALGO_SHA256, value}});
    return mrvGetLongForSigFromPdfAPI(ctx, hex.data(), static_cast<long>(hex.size()), &pairs, nullptr, map);
  };
  OCSPPdfDssMap* map = nullptr;
  ASSERT_EQ(0, fill(digest, &map)) << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, map);

  char* text = nullptr;
  long length = 0;
  ASSERT_EQ(0, mrvGetAllKeysFromDSSAPI(map, &text, &length));
  const std::string keys(text, static_cast<std::size_t>(length));
  mrvDeleteBuffer(text, length);
  std::vector<std::string> split;
  for (std::size_t at = 0; at <= keys.size();) {
    const std::size_t semi = std::min(keys.find(';', at), keys.size());
    split.push_back(keys.substr(at, semi - at));
    at = semi + 1;
  }
  ASSERT_NE(split.end(), std::find(split.begin(), split.end(), sigKey)) << keys << " / " << sigKey;
  unsigned crls = 0;
  for (const std::string& k : split) {
    SCOPED_TRACE(k);
    EXPECT_EQ(40u, k.size());
    ASSERT_EQ(0, mrvGetTimeFromDSSForKeyAPI(map, k.data(), static_cast<long>(k.size()), &text, &length));
    const std::string tu(text, static_cast<std::size_t>(length));
    mrvDeleteBuffer(text, length);
    EXPECT_EQ(19u, tu.size());
    EXPECT_EQ(0u, tu.find("(D:")) << tu;
    length = 0;
    ASSERT_EQ(0, mrvGetCRLsFromDSSForKeyAPI(map, k.data(), static_cast<long>(k.size()), &text, &length));
    if (length > 0) {
      const std::string list(text, static_cast<std::size_t>(length));
      mrvDeleteBuffer(text, length);
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t semi = std::min(list.find(';', at), list.size());
        suitetest::writeFile(scratch.file("crl.b64"), list.substr(at, semi - at));
        std::string out;
        EXPECT_TRUE(suitetest::run(scratch, "base64 -d crl.b64 > crl.der && openssl crl -inform DER -noout -in crl.der",
                                   out))
            << out;
        ++crls;
        at = semi + 1;
      }
    }
  }
  EXPECT_GE(crls, 1u);

  long count = -1;
  MrvCertificatesIterator* it = nullptr;
  ASSERT_EQ(0, mrvGetCertificatesFromDSSForKeyAPI(map, sigKey.data(), static_cast<long>(sigKey.size()), &count, &it));
  ASSERT_NE(nullptr, it);
  EXPECT_GE(count, 1);
  for (long i = 0; i < count; ++i) {
    SignedCertificate* c = nullptr;
    ASSERT_EQ(0, mrvGetNextCertificateAPI(it, &c));
    MemFile der;
    ASSERT_GT(c->write(&der), 0);
    suitetest::writeFile(scratch.file("c.der"), std::string(reinterpret_cast<const char*>(der.pBuf),
                                                            static_cast<std::size_t>(der.len)));
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "openssl x509 -inform DER -noout -in c.der", out)) << out;
    EXPECT_EQ(0, mrvDeleteObject(c));
  }
  SignedCertificate* none = nullptr;
  EXPECT_EQ(141, mrvGetNextCertificateAPI(it, &none));
  EXPECT_EQ(0, mrvDeleteObject(it));

  // A key not in the map: empty answers, not errors.
  const std::string absent(40, 'A');
  length = 7;
  text = nullptr;
  EXPECT_EQ(0, mrvGetCRLsFromDSSForKeyAPI(map, absent.data(), 40, &text, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(nullptr, text);

  // Refusals.
  EXPECT_EQ(20, mrvGetCertificatesFromDSSForKeyAPI(map, sigKey.data(), 40, nullptr, &it));
  EXPECT_EQ(20, mrvGetCertificatesFromDSSForKeyAPI(map, sigKey.data(), 40, &count, nullptr));
  EXPECT_EQ(20, mrvGetTimeFromDSSForKeyAPI(map, sigKey.data(), 0, &text, &length));
  EXPECT_EQ(20, mrvGetAllKeysFromDSSAPI(nullptr, &text, &length));
  EXPECT_EQ(0, mrvDeleteObject(map));
  struct Bad {
    const char* name;
    std::string digest;
  } bad[] = {
      {"not Base64", "%%%%"},
      {"too short", digest.substr(0, 8)},
      {"empty", ""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    OCSPPdfDssMap* m = nullptr;
    EXPECT_EQ(20, fill(b.digest, &m));
    EXPECT_EQ(nullptr, m);
  }
  HashPairList pairs;
  EXPECT_EQ(20, mrvGetLongForSigFromPdfAPI(ctx, hex.data(), 0, &pairs, nullptr, &map));

  // The logged entries answer as their implementations do. One digest list
  // serves both fills: reading it must not use it up.
  HashPairList shared;
  shared.init(std::list<std::pair<HashAlgo, std::string>>{{HASH_ALGO_SHA256, digest}});
  // A map's time is the second it was built in: when the two builds straddle
  // a second, both are built again.
  OCSPPdfDssMap* viaApi = nullptr;
  OCSPPdfDssMap* viaEntry = nullptr;
  auto timeOf = [&](const OCSPPdfDssMap* m) {
    char* t = nullptr;
    long l = 0;
    if (mrvGetTimeFromDSSForKeyAPI(m, sigKey.data(), static_cast<long>(sigKey.size()), &t, &l) != 0 || t == nullptr)
      return std::string("<none>");
    const std::string text(t, static_cast<std::size_t>(l));
    mrvDeleteBuffer(t, l);
    return text;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (viaApi != nullptr) {
      EXPECT_EQ(0, mrvDeleteObject(viaApi));
      EXPECT_EQ(0, mrvDeleteObject(viaEntry));
      viaApi = viaEntry = nullptr;
    }
    ASSERT_EQ(0, mrvGetLongForSigFromPdfAPI(ctx, hex.data(), static_cast<long>(hex.size()), &shared, nullptr, &viaApi))
        << ctxtest::reportOf(ctx);
    ASSERT_EQ(0, mrvGetLongForSigFromPdf(ctx, hex.data(), static_cast<long>(hex.size()), &shared, nullptr, &viaEntry))
        << ctxtest::reportOf(ctx);
    if (timeOf(viaApi) == timeOf(viaEntry))
      break;
  }
  OCSPPdfDssMap* refused = nullptr;
  EXPECT_EQ(mrvGetLongForSigFromPdfAPI(ctx, hex.data(), 0, &shared, nullptr, &refused),
            mrvGetLongForSigFromPdf(ctx, hex.data(), 0, &shared, nullptr, &refused));
  EXPECT_EQ(mrvGetLongForSigFromPdfAPI(nullptr, hex.data(), 1, &shared, nullptr, &refused),
            mrvGetLongForSigFromPdf(nullptr, hex.data(), 1, &shared, nullptr, &refused));
  EXPECT_EQ(nullptr, refused);

  using TextQuery = int (*)(const OCSPPdfDssMap*, const char*, long, char**, long*);
  auto allKeysApi = [](const OCSPPdfDssMap* m, const char*, long, char** t, long* l) {
    return mrvGetAllKeysFromDSSAPI(m, t, l);
  };
  auto allKeysEntry = [](const OCSPPdfDssMap* m, const char*, long, char** t, long* l) {
    return mrvGetAllKeysFromDSS(m, t, l);
  };
  const struct {
    const char* name;
    TextQuery api;
    TextQuery entry;
  } queries[] = {
      {"keys", allKeysApi, allKeysEntry},
      {"time", mrvGetTimeFromDSSForKeyAPI, mrvGetTimeFromDSSForKey},
      {"crls", mrvGetCRLsFromDSSForKeyAPI, mrvGetCRLsFromDSSForKey},
      {"ocsps", mrvGetOCSPsFromDSSForKeyAPI, mrvGetOCSPsFromDSSForKey},
  };
  const struct {
    const char* name;
    const OCSPPdfDssMap* apiMap;
    const OCSPPdfDssMap* entryMap;
    std::string key;
    long keyLength;
  } inputs[] = {
      {"signature key", viaApi, viaEntry, sigKey, static_cast<long>(sigKey.size())},
      {"absent key", viaApi, viaEntry, absent, 40},
      {"key length 0", viaApi, viaEntry, sigKey, 0},
      {"no map", nullptr, nullptr, sigKey, 40},
  };
  auto answer = [](TextQuery q, const OCSPPdfDssMap* m, const std::string& key, long keyLength) {
    char* t = nullptr;
    long l = 0;
    const int rc = q(m, key.data(), keyLength, &t, &l);
    std::string text = t != nullptr ? std::string(t, static_cast<std::size_t>(l)) : "<none>";
    if (t != nullptr)
      mrvDeleteBuffer(t, l);
    return std::make_pair(rc, text);
  };
  for (const auto& q : queries)
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(q.name) + " / " + in.name);
      const auto a = answer(q.api, in.apiMap, in.key, in.keyLength);
      const auto e = answer(q.entry, in.entryMap, in.key, in.keyLength);
      EXPECT_EQ(a.first, e.first);
      EXPECT_EQ(a.second, e.second);
    }
  // The signature key's answers are not empty, so the comparison above saw data.
  EXPECT_EQ(0, answer(mrvGetCRLsFromDSSForKey, viaEntry, sigKey, 40).first);
  EXPECT_NE("<none>", answer(mrvGetCRLsFromDSSForKey, viaEntry, sigKey, 40).second);

  long apiCount = -1, entryCount = -2;
  MrvCertificatesIterator* apiIt = nullptr;
  MrvCertificatesIterator* entryIt = nullptr;
  ASSERT_EQ(0, mrvGetCertificatesFromDSSForKeyAPI(viaApi, sigKey.data(), 40, &apiCount, &apiIt));
  ASSERT_EQ(0, mrvGetCertificatesFromDSSForKey(viaEntry, sigKey.data(), 40, &entryCount, &entryIt));
  EXPECT_EQ(apiCount, entryCount);
  EXPECT_GE(entryCount, 1);
  EXPECT_EQ(20, mrvGetCertificatesFromDSSForKey(viaEntry, sigKey.data(), 40, nullptr, &entryIt));
  for (long i = 0; i <= entryCount; ++i) {
    SignedCertificate* a = nullptr;
    SignedCertificate* e = nullptr;
    const int ra = mrvGetNextCertificateAPI(apiIt, &a);
    EXPECT_EQ(ra, mrvGetNextCertificate(entryIt, &e));
    EXPECT_EQ(i < entryCount ? 0 : 141, ra);
    if (a != nullptr && e != nullptr) {
      MemFile da, de;
      ASSERT_GT(a->write(&da), 0);
      ASSERT_GT(e->write(&de), 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.pBuf), static_cast<std::size_t>(da.len)),
                std::string(reinterpret_cast<const char*>(de.pBuf), static_cast<std::size_t>(de.len)));
    }
    mrvDeleteObject(a);
    mrvDeleteObject(e);
  }
  EXPECT_EQ(mrvGetNextCertificateAPI(nullptr, nullptr), mrvGetNextCertificate(nullptr, nullptr));
  EXPECT_EQ(0, mrvDeleteObject(apiIt));
  EXPECT_EQ(0, mrvDeleteObject(entryIt));
  EXPECT_EQ(0, mrvDeleteObject(viaApi));
  EXPECT_EQ(0, mrvDeleteObject(viaEntry));
}

// What a later revision may change is what the signature allows; this
// approval signature (no DocMDP) allows annotations, never other content. A
// change beyond that lowers the fully valid signature to 3 with the warning
// bit and the report saying so, through the verifier and the interface's
// file form alike; an allowed one leaves it at 4. pdfsig sees both as not
// covering the whole document.
TEST_F(PdfVerify, LaterRevisionsJudgedByThePermissions)
{
  // Time-stamped at signing, verified with a CRL issued after it: the
  // signature is fully valid.
  MRVctx* ctx = nullptr;
  std::string once;
  fullyValidSignature(ctx, once);
  ASSERT_NE(nullptr, ctx);

  // The invisible signature left page 1 without annotations.
  const std::string page = objectText(once, 3);
  ASSERT_EQ(std::string::npos, page.find("/Annots")) << page;
  std::string withNote = page;
  ASSERT_NE(std::string::npos, withNote.find("<<")) << page;
  withNote.insert(withNote.find("<<") + 2, "/Annots [30 0 R]");
  std::string withNewArray = page;
  withNewArray.insert(withNewArray.find("<<") + 2, "/Annots 33 0 R");
  std::string newContents = page;
  ASSERT_NE(std::string::npos, newContents.find("/Contents 4 0 R")) << page;
  newContents.replace(newContents.find("/Contents 4 0 R"), 15, "/Contents 32 0 R");
  const std::string text = "BT /F1 12 Tf 72 720 Td (Changed) Tj ET";
  const std::string stream = "<</Length " + std::to_string(text.size()) + ">>\nstream\n" + text + "\nendstream";
  const std::string note = "<</Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>";
  const std::string noteWithLook =
      "<</AP <</N 31 0 R>>/Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>";
  const std::string look = "<</BBox [0 0 40 40]/Length 8/Subtype /Form/Type /XObject>>\nstream\n0 0 m S\n\nendstream";

  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;
    bool changed;          // beyond what the signature allows
    const char* kindText;  // how the report names an appended object
  } cases[] = {
      {"page 1 contents replaced", {{4, stream}}, true, "zmieniony po podpisaniu"},
      {"page 1 pointed at new contents", {{3, newContents}, {32, stream}}, true, "zmieniony po podpisaniu"},
      {"note added", {{3, withNote}, {30, note}}, false, "adnotacja"},
      {"note with its appearance added", {{3, withNote}, {30, noteWithLook}, {31, look}}, false, "adnotacja"},
      {"note added, contents replaced", {{3, withNote}, {30, note}, {4, stream}}, true, "adnotacja"},
      {"note added through a new /Annots array object", {{3, withNewArray}, {33, "[30 0 R]"}, {30, note}}, false,
       "adnotacja"},
      {"contents listed in a new /Annots array object", {{3, withNewArray}, {33, "[4 0 R]"}}, true,
       "zmieniony po podpisaniu"},
      {"signed appearance reused by a note", {{3, withNote},
        {30, "<</AP <</N 4 0 R>>/Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>"},
        {4, stream}},
       true, "zmieniony po podpisaniu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string later = appendRevision(once, c.objects);
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, later, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.changed ? 3 : 4, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.changed, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << std::hex << ctx->warnings;
    EXPECT_EQ(c.changed, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, "Podpis nie obejmuje całego dokumentu")) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, c.kindText)) << ctxtest::reportOf(ctx);

    // The file form keeps the verdict and the warning bit.
    suitetest::writeFile(scratch.file("later.pdf"), later);
    MsgInfo* info = nullptr;
    EXPECT_EQ(10, mrvUnprotectMessageFile(ctx, scratch.file("later.pdf").c_str(), nullptr, &info))
        << ctxtest::reportOf(ctx);
    std::unique_ptr<MsgInfo> owned(info);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(c.changed ? 3 : 4, info->status);
    EXPECT_EQ(c.changed, (mrvGetWarnings(ctx) & WARN_PDF_CHANGED_AFTER_SIGN) != 0);
    EXPECT_EQ(c.changed, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);

    bool valid = false, total = true;
    pdfsigSays(later, valid, total);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(total);
  }
}

// Everything written to a context's report while it lives, also what a later
// step might take back out of the report: the report's stream, tapped.
class ReportTap : public GenericFile {
public:
  explicit ReportTap(MRVctx* c) : ctx(c) { ctx->report.out = this; }
  ~ReportTap() override { ctx->report.out = &ctx->reportMem; }
  ReportTap(const ReportTap&) = delete;
  ReportTap& operator=(const ReportTap&) = delete;
  short read(std::uint64_t count, void* buff, std::uint64_t* got) override { return ctx->reportMem.read(count, buff, got); }
  short write(std::uint64_t count, const void* buff) override
  {
    written.append(static_cast<const char*>(buff), static_cast<std::size_t>(count));
    return ctx->reportMem.write(count, buff);
  }
  short set_pos(std::int64_t pos) override { return ctx->reportMem.set_pos(pos); }
  std::int64_t get_pos() const override { return ctx->reportMem.get_pos(); }
  std::int64_t length() const override { return ctx->reportMem.length(); }

  MRVctx* ctx;
  std::string written;
};

// A change after signing that the signature does not allow is the reason of
// the lowered verdict (25, "Dokument zmieniono po podpisaniu"), for the
// basic form (sound at 3 with reason 11 alone, which callers may raise) and
// the time-stamped one (4 alone) alike, through the verifier and the file
// form; an allowed change keeps the verdict as it was. The report is made
// from the final result: a lowered one was never written as valid.
TEST_F(PdfVerify, ChangeAfterSigningIsTheReasonOfEveryForm)
{
  MRVctx* stamped = nullptr;
  std::string stampedPdf;
  fullyValidSignature(stamped, stampedPdf);
  ASSERT_NE(nullptr, stamped);
  MRVctx* basic = verifyingContext();
  ASSERT_NE(nullptr, basic);
  std::string basicPdf;
  ASSERT_EQ(0, signBytes(basic, pdftest::baseDocument(), nullptr, basicPdf)) << ctxtest::reportOf(basic);

  const std::string text = "BT /F1 12 Tf 72 720 Td (Changed) Tj ET";
  const std::string stream = "<</Length " + std::to_string(text.size()) + ">>\nstream\n" + text + "\nendstream";
  const std::string note = "<</Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>";
  struct Form {
    const char* name;
    MRVctx* ctx;
    const std::string* pdf;
    long long status, reason;  // alone
  } forms[] = {
      {"basic", basic, &basicPdf, kSound, kSoundReason},
      {"time-stamped", stamped, &stampedPdf, 4, 0},
  };
  for (const Form& f : forms) {
    std::string withNote = objectText(*f.pdf, 3);
    ASSERT_NE(std::string::npos, withNote.find("<<")) << withNote;
    withNote.insert(withNote.find("<<") + 2, "/Annots [30 0 R]");
    struct Change {
      const char* name;
      std::vector<std::pair<int, std::string>> objects;
      bool changed;
    } changes[] = {
        {"contents replaced", {{4, stream}}, true},
        {"note added", {{3, withNote}, {30, note}}, false},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.name);
      const std::string later = appendRevision(*f.pdf, c.objects);
      const long long status = c.changed ? 3 : f.status, reason = c.changed ? 25 : f.reason;
      resetApiCtx(f.ctx);
      std::vector<std::unique_ptr<SigInfo>> results;
      // What the verification ever wrote: a valid verdict only where the
      // final result is valid, never one written and taken back.
      const char* valid = "Podpis poprawnie zweryfikowany";
      ReportTap tap(f.ctx);
      EXPECT_EQ(10, verifyBytes(f.ctx, later, results)) << ctxtest::reportOf(f.ctx);
      EXPECT_EQ(status == 4, tap.written.find(valid) != std::string::npos) << tap.written;
      ASSERT_EQ(1u, results.size());
      EXPECT_EQ(status, results[0]->status) << ctxtest::reportOf(f.ctx);
      EXPECT_EQ(reason, results[0]->reason) << ctxtest::reportOf(f.ctx);
      if (c.changed) {
        // The report states this result's verdict, with its reason, and
        // never calls the signature valid.
        const std::string report = ctxtest::reportOf(f.ctx);
        const std::size_t partly = report.rfind("Podpis niekompletnie zweryfikowany");
        ASSERT_NE(std::string::npos, partly) << report;
        EXPECT_EQ(std::string::npos, report.find("Podpis poprawnie zweryfikowany")) << report;
        EXPECT_NE(std::string::npos, report.find("Powód: Dokument zmieniono po podpisaniu", partly)) << report;

        // Under signature values only (option 37) too.
        ASSERT_EQ(1, f.ctx->cfgManager.setIntOpt(37, 1, true));
        resetApiCtx(f.ctx);
        std::vector<std::unique_ptr<SigInfo>> values;
        tap.written.clear();
        EXPECT_EQ(10, verifyBytes(f.ctx, later, values)) << ctxtest::reportOf(f.ctx);
        EXPECT_EQ(std::string::npos, tap.written.find(valid)) << tap.written;
        ASSERT_EQ(1u, values.size());
        EXPECT_EQ(3, values[0]->status) << ctxtest::reportOf(f.ctx);
        EXPECT_EQ(25, values[0]->reason) << ctxtest::reportOf(f.ctx);
        const std::string valuesReport = ctxtest::reportOf(f.ctx);
        EXPECT_EQ(std::string::npos, valuesReport.find("Podpis poprawnie zweryfikowany")) << valuesReport;
        EXPECT_NE(std::string::npos, valuesReport.find("Powód: Dokument zmieniono po podpisaniu")) << valuesReport;
        ASSERT_EQ(1, f.ctx->cfgManager.setIntOpt(37, 0, true));
        resetApiCtx(f.ctx);
      }

      suitetest::writeFile(scratch.file("later.pdf"), later);
      MsgInfo* info = nullptr;
      tap.written.clear();
      EXPECT_EQ(10, mrvUnprotectMessageFile(f.ctx, scratch.file("later.pdf").c_str(), nullptr, &info))
          << ctxtest::reportOf(f.ctx);
      EXPECT_EQ(status == 4, tap.written.find(valid) != std::string::npos) << tap.written;
      std::unique_ptr<MsgInfo> owned(info);
      ASSERT_NE(nullptr, info);
      ASSERT_EQ(1, info->GetCount());
      long st = -1, qualified = -1, why = -1;
      ASSERT_EQ(0, mrvSignatureStatus(MsgInfo::GetAt(info->FindIndex(0)), &st, &qualified, &why));
      EXPECT_EQ(status, st);
      EXPECT_EQ(reason, why);
      if (c.changed) {
        EXPECT_STREQ("Dokument zmieniono po podpisaniu", mrvReasonText(static_cast<int>(why)));
      }
    }
  }
}

}  // namespace

namespace {

// A document with no signature, and a signed one whose signed revision was
// cut away in part or in whole, have no signature to answer for: 89 with
// the reason in the report, from the verifier and the file form alike,
// never a positive result. pdfsig finds no signature where the whole
// signed revision is gone.
TEST_F(PdfVerify, NoSignatureLeftToVerify)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string base = pdftest::baseDocument();
  std::string once;
  ASSERT_EQ(0, signBytes(ctx, base, nullptr, once)) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(once);
  ASSERT_EQ(4u, r.size());
  ASSERT_EQ(once.size(), static_cast<std::size_t>(r[2] + r[3]));
  const std::size_t eof = once.rfind("%%EOF");
  ASSERT_NE(std::string::npos, eof);

  struct Case {
    const char* name;
    std::string pdf;
    bool peerFindsNone;  // pdfsig: "does not contain any signatures"
  } cases[] = {
      {"unsigned document", base, true},
      {"signed revision cut away whole", once.substr(0, base.size()), true},
      {"cut inside the signed revision", once.substr(0, base.size() + (static_cast<std::size_t>(r[1]) - base.size()) / 2),
       false},
      {"cut inside /Contents", once.substr(0, static_cast<std::size_t>(r[1] + 100)), false},
      {"cut after /Contents", once.substr(0, static_cast<std::size_t>(r[2] + 10)), false},
      {"final %%EOF cut off", once.substr(0, eof), false},
      {"last byte cut off", once.substr(0, once.size() - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    const int rc = verifyBytes(ctx, c.pdf, results);
    EXPECT_EQ(89, rc) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(reportHas(ctx, "Dokument nie zawiera podpisu")) << ctxtest::reportOf(ctx);

    suitetest::writeFile(scratch.file("cut.pdf"), c.pdf);
    MsgInfo* info = nullptr;
    EXPECT_EQ(89, mrvUnprotectMessageFile(ctx, scratch.file("cut.pdf").c_str(), nullptr, &info))
        << ctxtest::reportOf(ctx);
    std::unique_ptr<MsgInfo> owned(info);
    EXPECT_EQ(nullptr, info);
    EXPECT_TRUE(reportHas(ctx, "Dokument nie zawiera podpisu")) << ctxtest::reportOf(ctx);

    if (c.peerFindsNone) {
      std::string out;
      suitetest::run(scratch, "pdfsig cut.pdf", out);
      EXPECT_NE(std::string::npos, out.find("does not contain any signatures")) << out;
    }
  }
}

}  // namespace

namespace {

// A hand-made signature over base.pdf with a text field "name" and the
// given /Reference entries (empty: none), signed by openssl over the byte
// ranges; the signature dictionary is object 11, the text field 12, the
// array of page 1's contents 13. `extra` objects are signed too, the
// references in `fields` and `annots` listed after the others in the form's
// /Fields and page 1's /Annots.
std::string referencedSignature(const suitetest::ScratchDir& scratch, const std::string& material,
                                const std::string& reference, bool certify,
                                const std::vector<std::pair<int, std::string>>& extra = {},
                                const std::string& fields = "", const std::string& annots = "")
{
  const std::string zeros(kPdfContentsWidth - 2, '0');
  std::vector<std::pair<int, std::string>> objects = {
      {1, std::string("<</AcroForm <</Fields [10 0 R 12 0 R") + fields + "]/SigFlags 3>>/Pages 2 0 R" +
              (certify ? "/Perms <</DocMDP 11 0 R>>" : "") + "/Type /Catalog>>"},
      {3, "<</Annots [10 0 R 12 0 R" + annots +
              "]/Contents 13 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
              "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>"},
      {10, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (sig)/Type /Annot/V 11 0 R>>"},
      {11, "<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <" + zeros + ">/Filter /Adobe.PPKLite" +
               (reference.empty() ? std::string() : "/Reference [" + reference + "]") +
               "/SubFilter /adbe.pkcs7.detached/Type /Sig>>"},
      {12, "<</FT /Tx/F 4/P 3 0 R/Rect [100 100 200 120]/Subtype /Widget/T (name)/Type /Annot/V ()>>"},
      {13, "[4 0 R]"}};
  objects.insert(objects.end(), extra.begin(), extra.end());
  std::string doc = appendRevision(pdftest::baseDocument(), objects);
  const std::size_t a = doc.find("<" + zeros);
  const std::size_t b = a + kPdfContentsWidth;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "[0 %010zu %010zu %010zu]", a, b, doc.size() - b);
  doc.replace(doc.find("[0 0000000000"), std::strlen(numbers), numbers);
  suitetest::writeFile(scratch.file("ranges.bin"), doc.substr(0, a) + doc.substr(b));
  std::string out;
  if (!suitetest::run(scratch, "openssl cms -sign -binary -in ranges.bin -signer " + material + "/soft.pem -inkey " +
                                   material + "/soft.key -outform DER -out sig.der",
                      out)) {
    ADD_FAILURE() << out;
    return std::string();
  }
  const std::string der = suitetest::readFile<std::string>(scratch.file("sig.der"));
  std::string hex;
  bin2Hex(der.data(), static_cast<int>(der.size()), false, hex);
  if (hex.size() > zeros.size()) {
    ADD_FAILURE() << "the signature does not fit";
    return std::string();
  }
  doc.replace(a + 1, hex.size(), hex);
  return doc;
}

// The signature's DocMDP or FieldMDP transform decides what a later revision
// may do: a note needs P 3, a filled-in field P 2 and no lock on the field;
// a certification binds through the catalog's /Perms as well.
TEST_F(PdfVerify, ModificationPermissionsOfTheSignature)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string docMdp = "<</TransformMethod /DocMDP/TransformParams <</P %d/Type /TransformParams/V /1.2>>"
                             "/Type /SigRef>>";
  auto mdp = [&docMdp](int p) {
    char text[160];
    std::snprintf(text, sizeof text, docMdp.c_str(), p);
    return std::string(text);
  };
  const std::string page =
      "<</Annots [10 0 R 12 0 R 30 0 R]/Contents 13 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
      "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>";
  const std::vector<std::pair<int, std::string>> note = {
      {3, page}, {30, "<</Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>"}};
  // The note's appearance drawn into the page as well: its stream appended
  // to the page's content array.
  const std::vector<std::pair<int, std::string>> drawn = {
      {3, page},
      {30, "<</AP <</N 31 0 R>>/Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>"},
      {31, "<</BBox [0 0 40 40]/Length 8/Subtype /Form/Type /XObject>>\nstream\n0 0 m S\n\nendstream"},
      {13, "[4 0 R 31 0 R]"}};
  const std::vector<std::pair<int, std::string>> filled = {
      {12, "<</FT /Tx/F 4/P 3 0 R/Rect [100 100 200 120]/Subtype /Widget/T (name)/Type /Annot/V (Bob)>>"}};
  const std::string lockName = "<</TransformMethod /FieldMDP/TransformParams <</Action /Include/Fields [(name)]"
                               "/Type /TransformParams/V /1.2>>/Type /SigRef>>";
  const std::string lockOthers = "<</TransformMethod /FieldMDP/TransformParams <</Action /Exclude/Fields [(name)]"
                                 "/Type /TransformParams/V /1.2>>/Type /SigRef>>";
  struct Case {
    const char* name;
    std::string reference;
    bool certify;
    std::vector<std::pair<int, std::string>> later;
    const char* changed;  // what the report says of a change not allowed; null: allowed
  } cases[] = {
      {"no restriction, note added", "", false, note, nullptr},
      {"no restriction, field filled in", "", false, filled, nullptr},
      {"no restriction, note drawn into the page", "", false, drawn, "zmieniony po podpisaniu"},
      {"P 3, note added", mdp(3), true, note, nullptr},
      {"P 2, note added", mdp(2), true, note, "wykraczają poza uprawnienia podpisu (P=2)"},
      {"P 2, field filled in", mdp(2), true, filled, nullptr},
      {"P 1, field filled in", mdp(1), true, filled, "wykraczają poza uprawnienia podpisu (P=1)"},
      {"P 2 without /Perms, note added", mdp(2), false, note, "wykraczają poza uprawnienia podpisu (P=2)"},
      {"field locked, filled in", lockName, false, filled, "wykraczają poza uprawnienia podpisu (P=3)"},
      {"other fields locked, filled in", lockOthers, false, filled, nullptr},
      {"field locked, note added", lockName, false, note, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signedPdf = referencedSignature(scratch, material_->dir.path(), c.reference, c.certify);
    ASSERT_FALSE(signedPdf.empty());
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    ASSERT_EQ(0, verifyBytes(ctx, signedPdf, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);

    resetApiCtx(ctx);
    results.clear();
    EXPECT_EQ(10, verifyBytes(ctx, appendRevision(signedPdf, c.later), results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);
    const bool changed = c.changed != nullptr;
    EXPECT_EQ(changed, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0);
    EXPECT_EQ(changed, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
    if (changed) {
      EXPECT_TRUE(reportHas(ctx, c.changed)) << ctxtest::reportOf(ctx);
    } else {
      EXPECT_FALSE(reportHas(ctx, "wykraczają poza uprawnienia podpisu")) << ctxtest::reportOf(ctx);
    }
  }
}


// In an encrypted document the FieldMDP lock names and the names of the
// fields a later revision fills in are compared as text, each string
// decrypted with the key of the object holding it: the lock of the field's
// own name holds, a lock of the other fields leaves it free. The document is
// encrypted by qpdf (AES-128, empty user password), which renumbers the
// objects and leaves the signature's /Contents in clear.
TEST_F(PdfVerify, FieldLocksOfEncryptedDocuments)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string zeros(kPdfContentsWidth - 2, '0');
  const std::string placeholder = "1111111111 2222222222 3333333333";
  const struct {
    const char* name;
    const char* action;
    bool changed;
  } cases[] = {
      {"field locked, filled in", "/Include", true},
      {"other fields locked, filled in", "/Exclude", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = appendRevision(
        pdftest::baseDocument(),
        {{1, "<</AcroForm <</Fields [10 0 R 12 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>"},
         {3, "<</Annots [10 0 R 12 0 R]/Contents 13 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
             "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>"},
         {10, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (sig)/Type /Annot/V 11 0 R>>"},
         {11, "<</ByteRange [0 " + placeholder + "]/Contents <" + zeros +
                  ">/Filter /Adobe.PPKLite/Reference [<</TransformMethod /FieldMDP/TransformParams <</Action " +
                  c.action + "/Fields [(name)]/Type /TransformParams/V /1.2>>/Type /SigRef>>]"
                  "/SubFilter /adbe.pkcs7.detached/Type /Sig>>"},
         {12, "<</FT /Tx/F 4/P 3 0 R/Rect [100 100 200 120]/Subtype /Widget/T (name)/Type /Annot/V ()>>"},
         {13, "[4 0 R]"}});
    suitetest::writeFile(scratch.file("plain.pdf"), plain);
    std::string out;
    ASSERT_TRUE(suitetest::run(
        scratch, "qpdf --object-streams=disable --encrypt '' owner 128 --use-aes=y -- plain.pdf enc.pdf", out))
        << out;
    std::string doc = suitetest::readFile<std::string>(scratch.file("enc.pdf"));
    // The names are no longer in clear.
    ASSERT_EQ(std::string::npos, doc.find("(name)"));
    const std::size_t a = doc.find("<" + zeros + ">");
    const std::size_t range = doc.find(placeholder);
    ASSERT_NE(std::string::npos, a);
    ASSERT_NE(std::string::npos, range);
    const std::size_t b = a + kPdfContentsWidth;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%010zu %010zu %010zu", a, b, doc.size() - b);
    doc.replace(range, placeholder.size(), numbers);
    suitetest::writeFile(scratch.file("ranges.bin"), doc.substr(0, a) + doc.substr(b));
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl cms -sign -binary -in ranges.bin -signer " + material_->dir.file("soft.pem") +
                                   " -inkey " + material_->dir.file("soft.key") + " -outform DER -out sig.der",
                               out))
        << out;
    const std::string der = suitetest::readFile<std::string>(scratch.file("sig.der"));
    std::string hex;
    bin2Hex(der.data(), static_cast<int>(der.size()), false, hex);
    ASSERT_LE(hex.size(), zeros.size());
    doc.replace(a + 1, hex.size(), hex);
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    ASSERT_EQ(0, verifyBytes(ctx, doc, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);

    // The text field filled in: its value becomes its own (encrypted) name,
    // a string of the same object and so under the same key.
    const std::size_t ft = doc.find("/FT /Tx");
    ASSERT_NE(std::string::npos, ft);
    const std::size_t head = doc.rfind(" 0 obj\n", ft);
    ASSERT_NE(std::string::npos, head);
    const int number = std::stoi(doc.substr(doc.rfind('\n', head) + 1));
    const std::size_t body = head + 7, end = doc.find("\nendobj", ft);
    std::string field = doc.substr(body, end - body);
    const std::size_t t = field.find("/T <"), v = field.find("/V <");
    ASSERT_NE(std::string::npos, t);
    ASSERT_NE(std::string::npos, v);
    const std::string name = field.substr(t + 3, field.find('>', t) - t - 2);
    field.replace(v + 3, field.find('>', v) - v - 2, name);
    std::string later = appendRevision(doc, {{number, field}});
    // The update's trailer names the encryption as every trailer must.
    const std::size_t id = doc.rfind("/ID [");
    const std::size_t encrypt = doc.rfind("/Encrypt ");
    ASSERT_NE(std::string::npos, id);
    ASSERT_NE(std::string::npos, encrypt);
    const std::string keys = doc.substr(id, doc.find(']', id) + 1 - id) + " " +
                             doc.substr(encrypt, doc.find(" R", encrypt) + 2 - encrypt);
    later.insert(later.rfind("trailer\n<<") + 10, keys);
    suitetest::writeFile(scratch.file("later.pdf"), later);
    ASSERT_TRUE(suitetest::run(scratch, "qpdf --check later.pdf", out)) << out;

    resetApiCtx(ctx);
    results.clear();
    EXPECT_EQ(10, verifyBytes(ctx, later, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.changed, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.changed, reportHas(ctx, "wykraczają poza uprawnienia podpisu (P=3)")) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, "wartość pola")) << ctxtest::reportOf(ctx);
  }
}

}  // namespace

namespace {

// The newest revision cut short: the revisions before it are verified, and
// the signature there is told the document changed after it. A file with
// no complete revision fails with the reader's code and its reason.
TEST_F(PdfVerify, CutNewestRevisionLeavesTheEarlierSignature)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  std::string once, twice;
  ASSERT_EQ(0, signBytes(ctx, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, signBytes(ctx, once, nullptr, twice)) << ctxtest::reportOf(ctx);
  const std::vector<long> r = pdfsigntest::lastByteRange(twice);
  ASSERT_EQ(4u, r.size());

  resetApiCtx(ctx);
  std::vector<std::unique_ptr<SigInfo>> results;
  EXPECT_EQ(10, verifyBytes(ctx, twice.substr(0, static_cast<std::size_t>(r[2] + 10)), results))
      << ctxtest::reportOf(ctx);
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);
  EXPECT_NE(0u, ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN);
  EXPECT_TRUE(reportHas(ctx, "Ostatnia wersja dokumentu jest niekompletna")) << ctxtest::reportOf(ctx);
  EXPECT_TRUE(reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);

  resetApiCtx(ctx);
  results.clear();
  EXPECT_EQ(233, verifyBytes(ctx, "%PDF-1.7\n1 0 obj\n<</Type /Catalog>>\nendobj\n", results));
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(reportHas(ctx, "Błędny format pliku PDF")) << ctxtest::reportOf(ctx);
}

}  // namespace

namespace {

// Bytes after the last revision that was read, which no cross-reference
// section names, may change anything: a later revision cut inside (or
// before) its trailer, or objects appended after "%%EOF", leave the
// signature valid over what it signed, but the document changed after it
// (status 3 and WARN_PDF_CHANGED_AFTER_SIGN), from the verifier and the file
// form alike; so does a complete incremental update that changes content.
// White space and line ends after the final "%%EOF" end the file as every
// reader takes it: no change and no later revision (0, the signature still
// 4). pdfsig, reading the same files, finds the signature valid.
TEST_F(PdfVerify, DataAfterTheLastRevisionIsAChange)
{
  MRVctx* ctx = nullptr;
  std::string once;
  fullyValidSignature(ctx, once);
  ASSERT_NE(nullptr, ctx);
  const std::string text = "BT /F1 12 Tf 72 720 Td (Changed) Tj ET";
  const std::string stream = "<</Length " + std::to_string(text.size()) + ">>\nstream\n" + text + "\nendstream";
  const std::string later = appendRevision(once, {{4, stream}});
  const std::size_t trailer = later.rfind("trailer");
  const std::size_t xref = later.rfind("\nxref\n");
  ASSERT_NE(std::string::npos, trailer);
  ASSERT_NE(std::string::npos, xref);
  // The signature covers the file up to its final "%%EOF" and line end.
  ASSERT_EQ(0u, once.compare(once.size() - 6, 6, "%%EOF\n"));

  struct Case {
    const char* name;
    std::string pdf;
    bool changed;
    bool unread;  // bytes that no cross-reference section names
  } cases[] = {
      {"revision cut inside its trailer", later.substr(0, trailer + 12), true, true},
      {"revision cut after its trailer", later.substr(0, later.rfind("startxref")), true, true},
      {"revision cut before its cross-reference table", later.substr(0, xref + 1), true, true},
      {"object appended after %%EOF", once + "4 0 obj\n" + stream + "\nendobj\n", true, true},
      {"incremental update after %%EOF", later, true, false},
      {"blank lines after %%EOF", once + "\n\r\n \t\n", false, false},
      {"LF after %%EOF", once + "\n", false, false},
      {"CR LF after %%EOF", once + "\r\n", false, false},
      {"spaces after %%EOF", once + "   ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(c.changed ? 10 : 0, verifyBytes(ctx, c.pdf, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.changed ? 3 : 4, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.changed, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << std::hex << ctx->warnings;
    EXPECT_EQ(c.changed, (ctx->warnings & WARN_PDF_LATER_REVISIONS) != 0) << std::hex << ctx->warnings;
    EXPECT_EQ(c.changed, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.changed, reportHas(ctx, "Podpis nie obejmuje całego dokumentu")) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.unread, reportHas(ctx, "są dane spoza jej tablicy odsyłaczy")) << ctxtest::reportOf(ctx);

    suitetest::writeFile(scratch.file("tail.pdf"), c.pdf);
    MsgInfo* info = nullptr;
    EXPECT_EQ(c.changed ? 10 : 0, mrvUnprotectMessageFile(ctx, scratch.file("tail.pdf").c_str(), nullptr, &info))
        << ctxtest::reportOf(ctx);
    std::unique_ptr<MsgInfo> owned(info);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(c.changed ? 3 : 4, info->status);
    EXPECT_EQ(c.changed, (mrvGetWarnings(ctx) & WARN_PDF_CHANGED_AFTER_SIGN) != 0);
    EXPECT_EQ(c.changed, (mrvGetWarnings(ctx) & WARN_PDF_LATER_REVISIONS) != 0);

    bool valid = false, total = true;
    pdfsigSays(c.pdf, valid, total);
    EXPECT_TRUE(valid);
    if (c.changed) {
      EXPECT_FALSE(total);
    }
  }
}

// The warning bits of PDF verification have texts of their own.
TEST(PdfVerifyWarnings, BitsHaveTheirTexts)
{
  struct Case {
    unsigned long bit;
    const char* text;
  } cases[] = {
      {WARN_PDF_CHANGED_AFTER_SIGN, "Dokument PDF zmieniono po podpisaniu w sposób niedozwolony przez podpis !!!"},
      {WARN_PDF_LATER_REVISIONS, "Podpis dokumentu PDF nie obejmuje całego pliku: dokument ma późniejsze wersje !!!"},
      {WARN_PDF_SIG_NOT_VERIFIED,
       "Co najmniej jednego podpisu lub znacznika czasu dokumentu PDF nie można było zweryfikować !!!"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.text, mrvWarningTextAPI(nullptr, c.bit)) << std::hex << c.bit;
}

}  // namespace

namespace {

std::string docMdp(int p)
{
  return "<</TransformMethod /DocMDP/TransformParams <</P " + std::to_string(p) +
         "/Type /TransformParams/V /1.2>>/Type /SigRef>>";
}

std::string fieldMdp(const char* action, const std::string& names)
{
  return std::string("<</TransformMethod /FieldMDP/TransformParams <</Action /") + action + "/Fields [" + names +
         "]/Type /TransformParams/V /1.2>>/Type /SigRef>>";
}

// `pdf` whose last cross-reference table frees the objects `numbers` too.
std::string freeing(std::string pdf, const std::vector<int>& numbers)
{
  const std::size_t at = pdf.rfind("\nxref\n");
  EXPECT_NE(std::string::npos, at);
  if (at == std::string::npos)
    return pdf;
  std::string rows;
  for (int n : numbers)
    rows += std::to_string(n) + " 1\n0000000000 00001 f \n";
  pdf.insert(at + 6, rows);
  return pdf;
}


// Deleting annotations is judged by /P: a note may go at P 3 only (taken
// off the page's /Annots, or freed as well, with its appearance), never at
// P 1 or 2; a widget taken off the page, or a freed object of the signed
// revision that is no note, is a change at any /P.
TEST_F(PdfVerify, AnnotationDeletionNeedsP3)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::vector<std::pair<int, std::string>> note = {
      {14, "<</AP <</N 15 0 R>>/Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>"},
      {15, "<</BBox [0 0 40 40]/Length 8/Subtype /Form/Type /XObject>>\nstream\n0 0 m S\n\nendstream"}};
  const std::string pageRest = "]/Contents 13 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
                               "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>"
                               "/Type /Page>>";
  const std::vector<std::pair<int, std::string>> noteOff = {{3, "<</Annots [10 0 R 12 0 R" + pageRest}};
  const std::vector<std::pair<int, std::string>> widgetOff = {{3, "<</Annots [12 0 R 14 0 R" + pageRest}};
  struct Case {
    const char* name;
    int p;
    std::vector<std::pair<int, std::string>> later;
    std::vector<int> freed;
    const char* changed;  // what the report says of a change not allowed; null: allowed
  } cases[] = {
      {"P 1, note taken off the page", 1, noteOff, {}, "wykraczają poza uprawnienia podpisu (P=1)"},
      {"P 2, note taken off the page", 2, noteOff, {}, "wykraczają poza uprawnienia podpisu (P=2)"},
      {"P 3, note taken off the page", 3, noteOff, {}, nullptr},
      {"P 2, note and its appearance freed", 2, noteOff, {14, 15}, "Obiekt 14 usunięty: adnotacja"},
      {"P 3, note and its appearance freed", 3, noteOff, {14, 15}, nullptr},
      {"P 3, signature widget taken off the page", 3, widgetOff, {}, "Obiekt 3 zmieniony: zmieniony po podpisaniu"},
      {"P 3, page contents freed", 3, noteOff, {14, 4}, "Obiekt 4 usunięty: zmieniony po podpisaniu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signedPdf =
        referencedSignature(scratch, material_->dir.path(), docMdp(c.p), true, note, "", " 14 0 R");
    ASSERT_FALSE(signedPdf.empty());
    verdict(ctx, signedPdf, freeing(appendRevision(signedPdf, c.later), c.freed), c.changed);
  }
}

// FieldMDP names fields by their full names: a lock on "person.name" holds
// for the field "name" below "person" and not for the field "name" at the
// top of the form, and a lock on "name" only for the latter. Names written
// in hexadecimal are the same names.
TEST_F(PdfVerify, FieldLocksNameFullNames)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string kid = "<</F 4/P 3 0 R/Parent 14 0 R/Rect [100 130 200 150]/Subtype /Widget/T (name)/Type /Annot/V ";
  const std::vector<std::pair<int, std::string>> person = {{14, "<</FT /Tx/Kids [15 0 R]/T (person)>>"},
                                                           {15, kid + "()>>"}};
  const std::vector<std::pair<int, std::string>> nested = {{15, kid + "(Bob)>>"}};
  const std::vector<std::pair<int, std::string>> top = {
      {12, "<</FT /Tx/F 4/P 3 0 R/Rect [100 100 200 120]/Subtype /Widget/T (name)/Type /Annot/V (Bob)>>"}};
  const char* locked = "wykraczają poza uprawnienia podpisu (P=3)";
  struct Case {
    const char* name;
    std::string reference;
    std::vector<std::pair<int, std::string>> later;
    const char* changed;
  } cases[] = {
      {"person.name locked, filled in", fieldMdp("Include", "(person.name)"), nested, locked},
      {"person.name locked, top name filled in", fieldMdp("Include", "(person.name)"), top, nullptr},
      {"name locked, person.name filled in", fieldMdp("Include", "(name)"), nested, nullptr},
      {"name locked, filled in", fieldMdp("Include", "(name)"), top, locked},
      {"person.name locked in hexadecimal, filled in", fieldMdp("Include", "<706572736F6E2E6E616D65>"), nested,
       locked},
      {"all but person.name locked, it filled in", fieldMdp("Exclude", "(person.name)"), nested, nullptr},
      {"all but person.name locked, top name filled in", fieldMdp("Exclude", "(person.name)"), top, locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signedPdf =
        referencedSignature(scratch, material_->dir.path(), c.reference, false, person, " 14 0 R", " 15 0 R");
    ASSERT_FALSE(signedPdf.empty());
    verdict(ctx, signedPdf, appendRevision(signedPdf, c.later), c.changed);
  }
}

// A document that ghostscript made, signed with a time-stamp: its first
// page as the place of a visible signature, and a picture ghostscript drew.
std::string peerDocument(suitetest::ScratchDir& dir, std::string& picture)
{
  std::string out;
  EXPECT_TRUE(suitetest::run(dir,
                             "printf '%%!PS\\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hello) show "
                             "showpage\\n' > a.ps && ps2pdf a.ps peer.pdf && "
                             "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -r12 -sOutputFile=pic.jpg a.ps",
                             out))
      << out;
  picture = suitetest::readFile<std::string>(dir.file("pic.jpg"));
  return suitetest::readFile<std::string>(dir.file("peer.pdf"));
}

// A second signature, visible with a picture, over a first one that is
// invisible or visible itself: its field, widget, appearance forms (/FRM,
// /n0, /n2), the picture and the page's new /Annots are signing, which an
// approval signature permits; the first signature stays fully valid, as
// pdfsig finds both valid.
TEST_F(PdfVerify, SecondVisibleSignatureLeavesTheFirst)
{
  SUITE_NEED_PROGRAM("ps2pdf", "ghostscript");
  std::string picture;
  const std::string input = peerDocument(scratch, picture);
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(picture.empty());
  struct Case {
    const char* name;
    bool firstVisible;
  } cases[] = {{"visible over invisible", false}, {"visible over visible", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSigAppCtx first;
    ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&first, picture.data(), static_cast<int>(picture.size()), 100, 60));
    ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&first, 100, 50, 150, 40));
    MRVctx* ctx = nullptr;
    std::string once, twice;
    fullyValidSignature(ctx, once, input, c.firstVisible ? &first : nullptr);
    ASSERT_NE(nullptr, ctx);
    PdfSigAppCtx second;
    ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&second, picture.data(), static_cast<int>(picture.size()), 100, 60));
    ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&second, 100, 300, 150, 40));
    ASSERT_EQ(0, signBytes(ctx, once, &second, twice, 1)) << ctxtest::reportOf(ctx);

    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, twice, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(2u, results.size());
    // Newest first: the first signature is the last result.
    EXPECT_EQ(4, results[1]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(0u, ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) << std::hex << ctx->warnings;
    EXPECT_FALSE(reportHas(ctx, "zmieniony po podpisaniu")) << ctxtest::reportOf(ctx);
    EXPECT_TRUE(reportHas(ctx, "pole podpisu")) << ctxtest::reportOf(ctx);

    suitetest::writeFile(scratch.file("twice.pdf"), twice);
    std::string out;
    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " twice.pdf", out);
    std::size_t valid = 0;
    for (std::size_t at = out.find("Signature is Valid."); at != std::string::npos;
         at = out.find("Signature is Valid.", at + 1))
      ++valid;
    EXPECT_EQ(2u, valid) << out;
  }
}

// A signature that openssl made over a document whose signed revision ends
// with "%%EOF" and no end of line, and a later revision that another writer
// put right behind it: the later revision is found by its cross-reference
// section, the signature verifies as the one it is, and openssl verifies it.
TEST_F(PdfVerify, RevisionRightAfterEofWithoutEndOfLine)
{
  MRVctx* ctx = verifyingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string zeros(kPdfContentsWidth - 2, '0');
  std::string doc = appendRevision(
      pdftest::baseDocument(),
      {{1, "<</AcroForm <</Fields [10 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>"},
       {10, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (peer)/Type /Annot/V 11 0 R>>"},
       {11, "<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <" + zeros +
                ">/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.detached/Type /Sig>>"}});
  ASSERT_EQ('\n', doc.back());
  doc.pop_back();
  const std::size_t a = doc.rfind("<" + zeros);
  const std::size_t b = a + kPdfContentsWidth;
  const std::size_t range = doc.find("[0 0000000000");
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "[0 %010zu %010zu %010zu]", a, b, doc.size() - b);
  doc.replace(range, std::strlen(numbers), numbers);
  suitetest::writeFile(scratch.file("ranges.bin"), doc.substr(0, a) + doc.substr(b));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -sign -binary -md sha256 -in ranges.bin -signer " +
                                 material_->dir.file("soft.pem") + " -inkey " + material_->dir.file("soft.key") +
                                 " -outform DER -out sig.der && openssl cms -verify -binary -inform DER -in sig.der "
                                 "-content ranges.bin -CAfile " +
                                 material_->dir.file("ca.crt") + " -purpose any -out /dev/null",
                             out))
      << out;
  const std::string der = suitetest::readFile<std::string>(scratch.file("sig.der"));
  std::string hex;
  bin2Hex(der.data(), static_cast<int>(der.size()), false, hex);
  ASSERT_LE(hex.size(), zeros.size());
  doc.replace(a + 1, hex.size(), hex);

  // Alone, then with the page written again (its numbers in another form)
  // right behind its "%%EOF".
  std::string page = objectText(doc, 3);
  ASSERT_NE(std::string::npos, page.find("841.89")) << page;
  page.replace(page.find("841.89"), 6, "841.890");
  const std::size_t sx = doc.rfind("startxref");
  const long prev = std::stol(doc.substr(sx + 10));
  std::string later = doc;
  const std::size_t objectAt = later.size();
  later += "3 0 obj\n" + page + "\nendobj\n";
  const std::size_t xref = later.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectAt);
  later += std::string("xref\n3 1\n") + entry + "trailer\n<</Prev " + std::to_string(prev) +
           "/Root 1 0 R/Size 12>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  ASSERT_EQ(0, later.compare(objectAt - 5, 6, "%%EOF3"));
  suitetest::writeFile(scratch.file("later.pdf"), later);
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check later.pdf", out)) << out;
  for (const std::string* pdf : {&doc, &later}) {
    SCOPED_TRACE(pdf == &doc ? "signed revision alone" : "with the later revision");
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(pdf == &doc ? 0 : 10, verifyBytes(ctx, *pdf, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(kSound, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_FALSE(reportHas(ctx, "niekompletna")) << ctxtest::reportOf(ctx);
    EXPECT_FALSE(reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);
  }
}

// Updates that other writers append after a signature, each written by a
// short script over pikepdf's reading of the signed document (a ghostscript
// file signed with a time-stamp; a document certified with DocMDP P 2 or
// P 3 by openssl): what PAdES writers and form fillers add leaves the
// signature as it was alone, judged by value (a page written again with its
// numbers as reals is the same page); a page added, a content changed, a
// DSS that names a changed page, a new title, the signature's widget shown
// anew (a spoofed appearance), a field laid over the signed one under its
// name (shadowed) or, below P 3, an annotation over the content is a
// change, 3 with reason 25, the object named. qpdf finds every file sound,
// pdfsig the signature intact.
TEST_F(PdfVerify, PeerUpdatesJudgedByValue)
{
  SUITE_NEED_PROGRAM("ps2pdf", "ghostscript");
  SUITE_NEED_PATH("/usr/lib/python3/dist-packages/pikepdf", "python3-pikepdf");
  std::string picture;
  const std::string input = peerDocument(scratch, picture);
  ASSERT_FALSE(input.empty());
  MRVctx* ctx = nullptr;
  std::string once;
  fullyValidSignature(ctx, once, input);
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("signed.pdf"), once);
  // What each signed file verifies to alone.
  struct Alone {
    long long status, reason;
  };
  std::map<std::string, Alone> alone = {{"signed", {4, 0}}};
  for (int p : {2, 3}) {
    const std::string name = "certified-p" + std::to_string(p);
    const std::string certified = referencedSignature(scratch, material_->dir.path(), docMdp(p), true);
    ASSERT_FALSE(certified.empty());
    suitetest::writeFile(scratch.file(name + ".pdf"), certified);
    alone[name] = {kSound, kSoundReason};
  }
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "cp " + material_->dir.file("ca.der") + " ca.der && /usr/bin/python3 " +
                                 std::string(SUITE_SOURCE_DIR) + "/src/pdf/tests/pdf_peer_updates.py",
                             out))
      << out;
  std::istringstream lines(suitetest::readFile<std::string>(scratch.file("cases.txt")));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    // name, signed file, refused, then the report's line on the object:
    // number, state, kind.
    std::istringstream fields(line);
    std::string name, signedName, state, kind;
    int changed = 0, number = 0;
    ASSERT_TRUE(static_cast<bool>(fields >> name >> signedName >> changed >> number >> state)) << line;
    std::getline(fields >> std::ws, kind);
    SCOPED_TRACE(name);
    seen.insert(name);
    ASSERT_EQ(1u, alone.count(signedName)) << line;
    const Alone expected = changed ? Alone{3, 25} : alone[signedName];
    const std::string later = suitetest::readFile<std::string>(scratch.file(name + ".pdf"));
    resetApiCtx(ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, later, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(expected.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(expected.reason, results[0]->reason) << ctxtest::reportOf(ctx);
    if (changed) {
      EXPECT_TRUE(reportHas(ctx, "Obiekt " + std::to_string(number) + " " + state + ": " + kind))
          << ctxtest::reportOf(ctx);
    }
    EXPECT_EQ(changed != 0, (ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << std::hex << ctx->warnings;
    EXPECT_EQ(changed != 0, reportHas(ctx, "Dokument zmieniono po podpisaniu")) << ctxtest::reportOf(ctx);

    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check " + name + ".pdf", out)) << out;
    bool valid = false, total = true;
    pdfsigSays(later, valid, total);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(total);
  }
  for (const char* expected :
       {"info-new", "catalog-esic-dss", "metadata-new", "page-numbers-as-reals", "dss-superseded",
        "stamp-field-and-form-fonts", "page-added", "content-changed", "dss-names-the-page", "info-title-changed",
        "form-font-replaced", "signature-appearance-spoofed", "annotation-over-content-p2",
        "annotation-over-content-p3", "field-shadowed-p2", "field-shadowed-p3"})
    EXPECT_EQ(1u, seen.count(expected)) << expected;
}

// A signature under a later document time-stamp (made by openssl ts and
// appended by a script) is judged at its earliest proof of existence, with
// the evidence at hand now: without a time-stamp of its own at the document
// stamp's time, with its own signature time-stamp (from the openssl ts
// authority) at that token's time. A CRL issued after the document stamp,
// configured or in a DSS before or after it, gives a final answer, and a
// revocation dated after the time that dates the signature leaves it valid.
// A CRL from before that time leaves it incomplete, and no CRL is refused as
// issued in the future. pdfsig finds the signature valid and lists the stamp
// without verifying it.
TEST_F(PdfVerify, DocumentTimeStampOverASignatureKeepsThePresent)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  MRVctx* signer = verifyingContext();
  ASSERT_NE(nullptr, signer);
  std::string once;
  ASSERT_EQ(0, signBytes(signer, pdftest::baseDocument(), nullptr, once)) << ctxtest::reportOf(signer);
  suitetest::writeFile(scratch.file("signed.pdf"), once);
  // The same document signed with a signature time-stamp of its own.
  useLocalAuthority(signer, w);
  std::string own;
  ASSERT_EQ(0, signBytes(signer, pdftest::baseDocument(), nullptr, own, 1)) << ctxtest::reportOf(signer);
  suitetest::writeFile(scratch.file("signed-ts.pdf"), own);
  // And signed by openssl in the form whose CMS encapsulates the SHA-1
  // digest of the ranges, without a time-stamp; openssl verifies the CMS.
  std::size_t a = 0;
  const std::string sha1Doc = encapsulatingDocument(scratch.file("sha1-ranges.bin"), a);
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl dgst -sha1 -binary sha1-ranges.bin > sha1.bin && openssl cms -sign -binary "
                             "-nodetach -in sha1.bin -signer " + material_->dir.file("soft.pem") + " -inkey " +
                                 material_->dir.file("soft.key") + " -outform DER -out sha1.der && "
                                 "openssl cms -verify -binary -inform DER -in sha1.der -CAfile " +
                                 material_->dir.file("ca.crt") + " -purpose any -out sha1-out.bin && "
                                 "cmp sha1.bin sha1-out.bin",
                             out))
      << out;
  const std::string sha1Signed = withContents(sha1Doc, a, scratch.file("sha1.der"));
  ASSERT_FALSE(sha1Signed.empty());
  suitetest::writeFile(scratch.file("signed-sha1.pdf"), sha1Signed);
  // A second between the signatures and the stamps, recorded for a
  // revocation then. Stamped alone, and stamped over a DSS with the CA's CRL
  // from before.
  const std::string script = "/usr/bin/python3 " + std::string(SUITE_SOURCE_DIR) + "/src/pdf/tests/pdf_peer_stamp.py ";
  const std::string fresh = material_->dir.file("fresh.crl");
  ASSERT_TRUE(suitetest::run(scratch,
                             "sleep 1 && date -u +%y%m%d%H%M%SZ > between.time && sleep 1 && " + script +
                                 "signed-sha1.pdf stamped-sha1.pdf " + w.dir.path + " stamp && " + script +
                                 "signed.pdf stamped.pdf " + w.dir.path + " stamp && " + script +
                                 "signed-ts.pdf stamped-ts.pdf " + w.dir.path + " stamp && " + script +
                                 "signed.pdf dss-before.pdf " + w.dir.path + " dss=" + fresh + " stamp",
                             out))
      << out;
  // The CRLs issued after the stamps: nothing revoked; the signer revoked
  // then; the signer revoked an hour before the signatures; the signer
  // revoked between the signatures and the stamps. The newest also in a DSS
  // after the stamp.
  const std::string ca = " -keyfile " + material_->dir.file("ca.key") + " -cert " + material_->dir.file("ca.crt");
  const std::string soft = material_->dir.file("soft.pem");
  ASSERT_TRUE(suitetest::run(
      scratch,
      "sleep 2 && for d in later after before between; do mkdir -p $d && : > $d/index.txt && echo 01 > $d/crlnumber && "
      "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase='$d'/index.txt\\ncrlnumber='$d'/crlnumber\\n"
      "default_md=sha256\\ndefault_crl_days=30\\n' > $d.cnf; done && "
      "openssl ca -config after.cnf -revoke " + soft + ca + " && openssl ca -config before.cnf -revoke " + soft + ca +
          " && openssl ca -config between.cnf -revoke " + soft + ca +
          " && sed -i \"s/^\\(R\t[0-9]*Z\t\\)[0-9]*Z/\\1$(date -u -d '-1 hour' +%y%m%d%H%M%SZ)/\" before/index.txt && "
          "sed -i \"s/^\\(R\t[0-9]*Z\t\\)[0-9]*Z/\\1$(cat between.time)/\" between/index.txt && "
          "for d in later after before between; do openssl ca -config $d.cnf -gencrl" + ca +
          " -out $d.pem && openssl crl -in $d.pem -outform DER -out $d.crl || exit 1; done && "
          "openssl crl -in before.pem -noout -text | grep -A1 'Serial Number' && " +
          script + "stamped.pdf dss-after.pdf " + w.dir.path + " dss=later.crl",
      out))
      << out;

  struct Case {
    const char* name;
    const char* pdf;
    const char* crl;  // the CRL the context knows; null: none
    long long status, reason;
  } cases[] = {
      {"a CRL issued after the stamp", "stamped.pdf", "later.crl", 4, 0},
      {"revoked after the stamp", "stamped.pdf", "after.crl", 4, 0},
      {"revoked before the stamp", "stamped.pdf", "before.crl", 2, 6},
      {"the DSS's CRL from before the stamp, a later one configured", "dss-before.pdf", "later.crl", 4, 0},
      {"a CRL issued after the stamp in a DSS after it", "dss-after.pdf", nullptr, 4, 0},
      {"only a CRL from before the stamp", "stamped.pdf", "fresh", 3, 11},
      {"revoked between the signature and the stamp", "stamped.pdf", "between.crl", 2, 6},
      {"own time-stamp: a CRL issued after the stamp", "stamped-ts.pdf", "later.crl", 4, 0},
      {"own time-stamp: revoked after the stamp", "stamped-ts.pdf", "after.crl", 4, 0},
      {"own time-stamp: revoked between it and the stamp", "stamped-ts.pdf", "between.crl", 4, 0},
      {"own time-stamp: revoked before it", "stamped-ts.pdf", "before.crl", 2, 6},
      {"own time-stamp: only a CRL from before it", "stamped-ts.pdf", "fresh", 3, 11},
      {"encapsulated SHA-1: a CRL issued after the stamp", "stamped-sha1.pdf", "later.crl", 4, 0},
      {"encapsulated SHA-1: revoked after the stamp", "stamped-sha1.pdf", "after.crl", 4, 0},
      {"encapsulated SHA-1: revoked between the signature and the stamp", "stamped-sha1.pdf", "between.crl", 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = suitetest::readFile<std::string>(scratch.file(c.pdf));
    ASSERT_FALSE(pdf.empty());
    EXPECT_TRUE(suitetest::run(scratch, std::string("qpdf --check ") + c.pdf, out)) << out;
    const bool known = c.crl != nullptr;
    MRVctx* ctx = verifyingContext(known, !known || std::string(c.crl) == "fresh" ? std::string("fresh.crl")
                                                                                   : scratch.file(c.crl));
    ASSERT_NE(nullptr, ctx);
    useLocalAuthority(ctx, w);
    std::vector<std::unique_ptr<SigInfo>> results;
    EXPECT_EQ(10, verifyBytes(ctx, pdf, results)) << ctxtest::reportOf(ctx);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.status, results[0]->status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.reason, results[0]->reason) << ctxtest::reportOf(ctx);
    EXPECT_EQ(0u, ctx->warnings & WARN_PDF_CHANGED_AFTER_SIGN) << std::hex << ctx->warnings;
    EXPECT_FALSE(reportHas(ctx, "czas jej utworzenia jest późniejszy niż czas aktualny")) << ctxtest::reportOf(ctx);
    // The signature's own time-stamp verifies and dates it.
    const bool ownStamp = std::string(c.pdf) == "stamped-ts.pdf";
    ASSERT_EQ(ownStamp ? 1u : 0u, results[0]->signatureTimeStamps.size());
    if (ownStamp) {
      EXPECT_EQ(4u, results[0]->signatureTimeStamps[0]->status) << ctxtest::reportOf(ctx);
      EXPECT_TRUE(results[0]->signatureTimeStamps[0]->usedAsSignatureTime);
    }
    ASSERT_EQ(1u, ctx->docTimeStamps.size());
    EXPECT_EQ(4u, ctx->docTimeStamps[0]->status) << ctxtest::reportOf(ctx);

    // pdfsig: the signature valid; the stamp a second one by the authority,
    // which pdfsig lists but does not verify. The encapsulated form pdfsig
    // only lists (openssl verified its CMS above).
    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " " + c.pdf, out);
    const std::size_t second = out.find("Signature #2:");
    ASSERT_NE(std::string::npos, second) << out;
    const bool encapsulated = std::string(c.pdf) == "stamped-sha1.pdf";
    EXPECT_NE(std::string::npos,
              out.substr(0, second).find(encapsulated ? "Signature Type: adbe.pkcs7.sha1" : "Signature is Valid."))
        << out;
    EXPECT_NE(std::string::npos, out.find("Common Name: Stamp Authority", second)) << out;
  }
}

}  // namespace
