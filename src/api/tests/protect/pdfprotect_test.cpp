// PDF signing through the core interface: the file and memory forms, and the
// document flow whose digest is signed outside (openssl pkeyutl) and whose
// second step completes a file that qpdf, pdfsig and openssl cms accept.
#include "src/pdf/tests/pdf_sign_util.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <memory>

#include "src/api/pdf/extsigctx.h"
#include "src/api/pdf/pdfextapi.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/cms/smimectx.h"

namespace {

using pdfsigntest::SignFixture;

bool exists(const std::string& path)
{
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A one-page vector drawing for visible signatures.
std::string vectorArt()
{
  pdftest::FileBuilder art;
  const std::string content = pdftest::zlibDeflate("0 0 m 40 20 l S\n");
  art.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  art.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  art.object(3, "<</Contents 4 0 R/MediaBox [0 0 40 20]/Parent 2 0 R/Type /Page>>");
  art.stream(4, "<</Filter /FlateDecode/Length " + std::to_string(content.size()) + ">>", content);
  art.startxref(art.table(4, "<</Root 1 0 R/Size 5>>"));
  return art.text;
}

class PdfProtectApi : public SignFixture {
protected:
  void SetUp() override
  {
    SignFixture::SetUp();
    suitetest::writeFile(scratch.file("in.pdf"), pdftest::baseDocument());
    suitetest::writeFile(scratch.file("text.txt"), std::string("plain text, no document\n"));
  }

  // The raw digest signed with the key file's RSA key, as an outside signer
  // holding the certificate's key would (PKCS#1 v1.5 over SHA-256).
  std::string signDigest(const std::string& digest)
  {
    suitetest::writeFile(scratch.file("digest.bin"), digest);
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "openssl pkeyutl -sign -inkey " + material_->dir.file("soft.key") +
                                            " -pkeyopt digest:sha256 -in digest.bin -out value.bin",
                               out))
        << out;
    return suitetest::readFile<std::string>(scratch.file("value.bin"));
  }

  // Step one on `ctx` for `cert`: the digest handed out, or empty.
  std::string digestStep(MRVctx* ctx, const SignedCertificate* cert, const std::string& in, ExternalSigCtx** handle,
                         PdfSigAppCtx* app = nullptr)
  {
    void* buffer = nullptr;
    long length = 0;
    const int rc = mrvDigestPdfFile(ctx, scratch.file(in).c_str(), scratch.file("prep.pdf").c_str(), cert, &buffer,
                                    &length, handle, app);
    EXPECT_EQ(0, rc) << ctxtest::reportOf(ctx);
    EXPECT_FALSE(exists(scratch.file("prep.pdf"))) << "the scratch file stayed";
    if (rc != 0 || buffer == nullptr)
      return std::string();
    const std::string digest(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
    delete[] static_cast<char*>(buffer);
    return digest;
  }

  int completeStep(MRVctx* ctx, ExternalSigCtx* handle, const std::string& value, const std::string& in, int type = 2)
  {
    return mrvCreateExternalPdfSignatureFile(ctx, handle, value.data(), static_cast<long>(value.size()),
                                             scratch.file(in).c_str(), scratch.file("out.pdf").c_str(), type, nullptr);
  }
};

// The type rules and the failures of the file form; a failed call leaves no
// output, a refused output naming the input leaves the input whole.
TEST_F(PdfProtectApi, FileFormTypesAndFailures)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdftest::baseDocument();
  struct Case {
    const char* name;
    int type;
    const char* in;
    const char* out;
    int rc;
  } cases[] = {
      {"sign", 0x2, "in.pdf", "out.pdf", 0},
      {"other bits are ignored", 0x2002, "in.pdf", "out.pdf", 0},
      {"sign and encrypt", 0x3, "in.pdf", "out.pdf", 20},
      {"time-stamp without signature", 0x40, "in.pdf", "out.pdf", 20},
      {"no signature", 0x0, "in.pdf", "out.pdf", 20},
      {"signature value only", 0x102, "in.pdf", "out.pdf", 20},
      {"not a PDF", 0x2, "text.txt", "out.pdf", 89},
      {"missing input", 0x2, "none.pdf", "out.pdf", 56},
      {"output over the input", 0x2, "in.pdf", "in.pdf", 57},
      {"output in a missing folder", 0x2, "in.pdf", "no/such/out.pdf", 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(scratch.file("out.pdf").c_str());
    EXPECT_EQ(c.rc, mrvProtectPdfFile(ctx, nullptr, scratch.file(c.in).c_str(), scratch.file(c.out).c_str(), c.type,
                                      nullptr))
        << ctxtest::reportOf(ctx);
    EXPECT_EQ(input, suitetest::readFile<std::string>(scratch.file("in.pdf")));
    if (c.rc != 0) {
      EXPECT_FALSE(exists(scratch.file("out.pdf")));
      continue;
    }
    checkSigned(input, suitetest::readFile<std::string>(scratch.file("out.pdf")), c.name);
  }
  EXPECT_EQ(20, mrvProtectPdfFile(nullptr, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(),
                                  2, nullptr));
  EXPECT_EQ(20, mrvProtectPdfFile(ctx, nullptr, nullptr, scratch.file("out.pdf").c_str(), 2, nullptr));
}

TEST_F(PdfProtectApi, MemoryForm)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdftest::baseDocument();
  void* out = nullptr;
  long outLen = 0;
  EXPECT_EQ(20, mrvProtectPdfMem(ctx, nullptr, input.data(), -1, &out, &outLen, 2, nullptr));
  EXPECT_EQ(20, mrvProtectPdfMem(ctx, nullptr, input.data(), static_cast<long>(input.size()), &out, &outLen, 1,
                                 nullptr));
  const std::string text = "%!PS not a document";
  EXPECT_EQ(89, mrvProtectPdfMem(ctx, nullptr, text.data(), static_cast<long>(text.size()), &out, &outLen, 2,
                                 nullptr));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(0, mrvProtectPdfMem(ctx, nullptr, input.data(), static_cast<long>(input.size()), &out, &outLen, 2,
                                nullptr))
      << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, out);
  const std::string signedPdf(static_cast<const char*>(out), static_cast<std::size_t>(outLen));
  mrvDeleteBufferAPI(out, outLen);
  checkSigned(input, signedPdf, "memory");
}

// Both steps on a context that was initialised but never authenticated: the
// digest signed outside completes a valid file that carries the first
// step's signing time; a wrong value or a changed input is refused with no
// output, and the state is gone after the second step either way.
TEST_F(PdfProtectApi, DocumentFlowWithAnOutsideValue)
{
  MRVctx* owner = signingContext();
  ASSERT_NE(nullptr, owner);
  ASSERT_NE(nullptr, owner->userCert);
  const SignedCertificate cert(*owner->userCert);
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, ctx->authDone);
  const std::string input = pdftest::baseDocument();

  // Without a prepared state the second step has nothing to complete.
  ExternalSigCtx* handle = nullptr;
  const std::string some(256, 'x');
  ExternalSigCtx* fake = reinterpret_cast<ExternalSigCtx*>(&handle);
  EXPECT_EQ(113, completeStep(ctx, fake, some, "in.pdf"));
  EXPECT_EQ(20, completeStep(ctx, nullptr, some, "in.pdf"));
  EXPECT_EQ(20, completeStep(ctx, fake, std::string(), "in.pdf"));
  // Ordinary signing still needs authentication.
  EXPECT_EQ(22, mrvProtectPdfFile(ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(), 2,
                                  nullptr));

  struct Case {
    const char* name;
    bool tamper;       // the value altered
    const char* again; // the input of the second step
    int rc;
  } cases[] = {
      {"wrong value", true, "in.pdf", 94},
      {"other input", false, "other.pdf", 94},
      {"valid", false, "in.pdf", 0},
  };
  suitetest::writeFile(scratch.file("other.pdf"), input + "% another revision of the file\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle = nullptr;
    const std::string digest = digestStep(ctx, &cert, "in.pdf", &handle);
    ASSERT_EQ(32u, digest.size());
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(ctx->extSigCtx, handle);
    EXPECT_NE(0, handle->signingTime);
    const std::time_t when = handle->signingTime;
    std::string value = signDigest(digest);
    ASSERT_EQ(256u, value.size());
    if (c.tamper)
      value[17] = static_cast<char>(value[17] ^ 0x20);
    EXPECT_EQ(c.rc, completeStep(ctx, handle, value, c.again)) << ctxtest::reportOf(ctx);
    EXPECT_EQ(nullptr, ctx->extSigCtx) << "the prepared state outlived the second step";
    EXPECT_EQ(113, completeStep(ctx, handle, value, c.again));
    if (c.rc != 0) {
      EXPECT_FALSE(exists(scratch.file("out.pdf")));
      continue;
    }
    const std::string signedPdf = suitetest::readFile<std::string>(scratch.file("out.pdf"));
    checkSigned(input, signedPdf, c.name);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char m[32];
    std::strftime(m, sizeof m, "(D:%Y%m%d%H%M%SZ)", &utc);
    EXPECT_NE(std::string::npos, signedPdf.find(m, input.size())) << m;
  }
  // Ordinary signing of the context is back to needing authentication.
  EXPECT_EQ(22, mrvProtectPdfFile(ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(), 2,
                                  nullptr));
}

// The first step's failures keep nothing on disk; a new first step replaces
// the state of an earlier one.
TEST_F(PdfProtectApi, DigestStepFailures)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  void* buffer = nullptr;
  long length = 0;
  ExternalSigCtx* handle = nullptr;
  const std::string in = scratch.file("in.pdf"), prep = scratch.file("prep.pdf");
  EXPECT_EQ(20, mrvDigestPdfFile(ctx, in.c_str(), prep.c_str(), nullptr, &buffer, &length, &handle, nullptr));
  EXPECT_EQ(20, mrvDigestPdfFile(ctx, in.c_str(), nullptr, ctx->userCert, &buffer, &length, &handle, nullptr));
  EXPECT_EQ(20, mrvDigestPdfFile(ctx, in.c_str(), prep.c_str(), ctx->userCert, &buffer, &length, nullptr, nullptr));
  EXPECT_EQ(89, mrvDigestPdfFile(ctx, scratch.file("text.txt").c_str(), prep.c_str(), ctx->userCert, &buffer, &length,
                                 &handle, nullptr));
  EXPECT_FALSE(exists(prep));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(57, mrvDigestPdfFile(ctx, in.c_str(), in.c_str(), ctx->userCert, &buffer, &length, &handle, nullptr));
  EXPECT_EQ(pdftest::baseDocument(), suitetest::readFile<std::string>(in));

  const std::string first = digestStep(ctx, ctx->userCert, "in.pdf", &handle);
  ASSERT_FALSE(first.empty());
  handle->signingTime -= 3600;  // a state of an hour ago
  const std::time_t earlier = handle->signingTime;
  const std::string second = digestStep(ctx, ctx->userCert, "in.pdf", &handle);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(earlier, handle->signingTime) << "the earlier state's time was reused";
  // The replacing state completes.
  EXPECT_EQ(0, completeStep(ctx, handle, signDigest(second), "in.pdf")) << ctxtest::reportOf(ctx);
  checkSigned(pdftest::baseDocument(), suitetest::readFile<std::string>(scratch.file("out.pdf")), "replaced");
}

// A visible signature in the document flow: the second step, with settings
// equal to the first's, rebuilds the same artwork, and the settings hold the
// digest of the signed byte ranges.
TEST_F(PdfProtectApi, VisibleDocumentFlow)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string art = vectorArt();
  PdfSigAppCtx first;
  ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&first, 20, 20, 80, 40));
  ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&first, art.data(), static_cast<long>(art.size())));
  PdfSigAppCtx second(first);

  ExternalSigCtx* handle = nullptr;
  const std::string digest = digestStep(ctx, ctx->userCert, "in.pdf", &handle, &first);
  ASSERT_EQ(32u, digest.size());
  ASSERT_EQ(0, mrvCreateExternalPdfSignatureFile(ctx, handle, signDigest(digest).data(), 256,
                                                 scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(), 2,
                                                 &second))
      << ctxtest::reportOf(ctx);
  const std::string input = pdftest::baseDocument();
  const std::string signedPdf = suitetest::readFile<std::string>(scratch.file("out.pdf"));
  checkSigned(input, signedPdf, "visible external");
  EXPECT_NE(std::string::npos, signedPdf.find("/Annots", input.size())) << "the widget is not on its page";

  HashAlgo algo = static_cast<HashAlgo>(0);
  char* buffer = nullptr;
  long length = 0;
  ASSERT_EQ(0, mrvGetPdfDigestAPI(&second, &algo, &buffer, &length));
  ASSERT_EQ(32, length);
  const std::string held(buffer, 32);
  delete[] buffer;
  EXPECT_EQ(HASH_ALGO_SHA256, algo);
  const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
  ASSERT_EQ(4u, r.size());
  const std::string ranges = signedPdf.substr(0, static_cast<std::size_t>(r[1])) +
                             signedPdf.substr(static_cast<std::size_t>(r[2]));
  unsigned char expected[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(ranges.data()), ranges.size(), expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected), held);
}

// A state left pending by either external flow does not turn the file or
// memory form into a capture: both sign with the context's key and write a
// complete /Contents.
TEST_F(PdfProtectApi, PendingExternalStateIsReleasedBySigning)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdftest::baseDocument();
  const std::string digest(32, '\x5a');  // the digest flow only needs its length
  for (const char* flow : {"document flow", "digest flow"}) {
    for (const char* form : {"file", "memory"}) {
      SCOPED_TRACE(std::string(flow) + ", " + form);
      std::unique_ptr<SMIMEctx> message;
      if (std::string(flow) == "document flow") {
        ExternalSigCtx* handle = nullptr;
        ASSERT_FALSE(digestStep(ctx, ctx->userCert, "in.pdf", &handle).empty());
      } else {
        char* buffer = nullptr;
        long length = 0;
        SMIMEctx* m = nullptr;
        ASSERT_EQ(0, mrvGetAttributesDigestAndCreateMsgCtxAPI(ctx, digest.data(), 32, HASH_ALGO_SHA256,
                                                              ctx->userCert, false, &buffer, &length, &m))
            << ctxtest::reportOf(ctx);
        message.reset(m);
        delete[] buffer;
      }
      ASSERT_NE(nullptr, ctx->extSigCtx);
      std::string signedPdf;
      if (std::string(form) == "file") {
        std::remove(scratch.file("out.pdf").c_str());
        ASSERT_EQ(0, mrvProtectPdfFile(ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(),
                                       2, nullptr))
            << ctxtest::reportOf(ctx);
        signedPdf = suitetest::readFile<std::string>(scratch.file("out.pdf"));
      } else {
        void* out = nullptr;
        long outLen = 0;
        ASSERT_EQ(0, mrvProtectPdfMem(ctx, nullptr, input.data(), static_cast<long>(input.size()), &out, &outLen, 2,
                                      nullptr))
            << ctxtest::reportOf(ctx);
        signedPdf.assign(static_cast<const char*>(out), static_cast<std::size_t>(outLen));
        mrvDeleteBufferAPI(out, outLen);
      }
      EXPECT_EQ(nullptr, ctx->extSigCtx);
      checkSigned(input, signedPdf, std::string(flow) + ", " + form);
    }
  }
}

// The flow over a digest: the caller builds the update itself, with a slot
// of 16382 hexadecimal characters, digests its byte ranges, signs the
// attributes' DigestInfo with openssl and fills the slot with the text
// handed back; qpdf and pdfsig accept the result. On a context that was
// never authenticated, with the certificate of another. A value that does
// not verify gives 94, nothing handed out, and the state is gone.
TEST_F(PdfProtectApi, DigestFlowFillsASlotTheCallerMade)
{
  MRVctx* owner = signingContext();
  ASSERT_NE(nullptr, owner);
  ASSERT_NE(nullptr, owner->userCert);
  const SignedCertificate cert(*owner->userCert);
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, ctx->authDone);

  // The update: catalog and page with the widget, the signature dictionary
  // with a /ByteRange placeholder and the empty slot, the widget, and a
  // cross-reference section for the objects it changes or adds.
  const std::string base = pdftest::baseDocument();
  const std::size_t sx = base.rfind("startxref\n");
  ASSERT_NE(std::string::npos, sx);
  const long prev = std::stol(base.substr(sx + 10));
  std::string pdf = base;
  std::map<int, std::size_t> at;
  auto object = [&](int n, const std::string& body) {
    at[n] = pdf.size();
    pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<</AcroForm <</Fields [8 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>");
  object(3, "<</Annots [8 0 R]/Contents 4 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
            "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>");
  const std::string placeholder = "[0 0 0 0" + std::string(32, ' ') + "]";
  object(7, "<</ByteRange " + placeholder + "/Contents <" + std::string(kPdfContentsWidth - 2, '0') +
                ">/Filter /Adobe.PPKLite/M (D:20260101120000Z)/SubFilter /ETSI.CAdES.detached/Type /Sig>>");
  object(8, "<</F 132/FT /Sig/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (Signature1)/Type /Annot/V 7 0 R>>");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 2\n" + pdftest::FileBuilder::entry(0, 65535, 'f') + pdftest::FileBuilder::entry(at[1], 0, 'n') +
         "3 1\n" + pdftest::FileBuilder::entry(at[3], 0, 'n') + "7 2\n" + pdftest::FileBuilder::entry(at[7], 0, 'n') +
         pdftest::FileBuilder::entry(at[8], 0, 'n') +
         "trailer\n<</ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]/Info 6 0 R/Prev " +
         std::to_string(prev) + "/Root 1 0 R/Size 9>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::size_t slot = pdf.find("/Contents <", at[7]) + 10;
  const std::size_t after = slot + kPdfContentsWidth;
  std::string ranges = "[0 " + std::to_string(slot) + " " + std::to_string(after) + " " +
                       std::to_string(pdf.size() - after);
  ranges += std::string(placeholder.size() - 1 - ranges.size(), ' ') + "]";
  pdf.replace(pdf.find(placeholder, at[7]), placeholder.size(), ranges);
  const std::string data = pdf.substr(0, slot) + pdf.substr(after);
  unsigned char fileDigest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), fileDigest);

  // Step one: the DigestInfo of the signed attributes and a message context.
  auto firstStep = [&](std::unique_ptr<SMIMEctx>& message) {
    char* buffer = nullptr;
    long length = 0;
    SMIMEctx* m = nullptr;
    EXPECT_EQ(0, mrvGetAttributesDigestAndCreateMsgCtxAPI(ctx, reinterpret_cast<const char*>(fileDigest),
                                                          SHA256_DIGEST_LENGTH, HASH_ALGO_SHA256, &cert, false,
                                                          &buffer, &length, &m))
        << ctxtest::reportOf(ctx);
    message.reset(m);
    const std::string info = buffer != nullptr ? std::string(buffer, static_cast<std::size_t>(length)) : "";
    delete[] buffer;
    suitetest::writeFile(scratch.file("di.der"), info);
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "openssl pkeyutl -sign -inkey " + material_->dir.file("soft.key") +
                                            " -in di.der -out value.bin",
                               out))
        << out;
    return suitetest::readFile<std::string>(scratch.file("value.bin"));
  };

  std::unique_ptr<SMIMEctx> message;
  std::string value = firstStep(message);
  ASSERT_EQ(256u, value.size());
  ASSERT_NE(nullptr, message);
  value[40] = static_cast<char>(value[40] ^ 0x01);
  char* contents = nullptr;
  long contentsLength = 0;
  EXPECT_EQ(94, mrvGetContentsFromSignatureForPDFAPI(ctx, message.get(), value.data(), static_cast<long>(value.size()),
                                                     HASH_ALGO_SHA256, nullptr, &contents, &contentsLength, false));
  EXPECT_EQ(nullptr, contents);
  EXPECT_EQ(nullptr, ctx->extSigCtx) << "the refused step kept the state";

  value = firstStep(message);
  ASSERT_NE(nullptr, message);
  ASSERT_EQ(0, mrvGetContentsFromSignatureForPDFAPI(ctx, message.get(), value.data(), static_cast<long>(value.size()),
                                                    HASH_ALGO_SHA256, nullptr, &contents, &contentsLength, false))
      << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, contents);
  const std::string hex(contents, static_cast<std::size_t>(contentsLength));
  delete[] contents;
  EXPECT_EQ(nullptr, ctx->extSigCtx);
  ASSERT_EQ(static_cast<std::size_t>(kPdfContentsWidth - 2), hex.size());
  pdf.replace(slot + 1, hex.size(), hex);
  checkSigned(base, pdf, "slot made by the caller");
}

TEST_F(PdfProtectApi, EncryptionTest)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  bool encrypted = true;
  EXPECT_EQ(0, mrvIsPdfEncrypted(scratch.file("in.pdf").c_str(), &encrypted));
  EXPECT_FALSE(encrypted);
  EXPECT_EQ(205, mrvIsPdfEncrypted(scratch.file("text.txt").c_str(), &encrypted));
  EXPECT_EQ(56, mrvIsPdfEncrypted(scratch.file("none.pdf").c_str(), &encrypted));
  EXPECT_EQ(20, mrvIsPdfEncrypted(nullptr, &encrypted));
  for (const pdftest::Producer& p : pdftest::producers()) {
    if (std::string(p.command).find("--encrypt") == std::string::npos)
      continue;
    SUITE_APPLY_NEED(pdftest::needOf(p));
    const std::string doc = produce(p);
    if (doc.empty())
      continue;
    suitetest::writeFile(scratch.file("enc.pdf"), doc);
    encrypted = false;
    EXPECT_EQ(0, mrvIsPdfEncrypted(scratch.file("enc.pdf").c_str(), &encrypted)) << p.name;
    EXPECT_TRUE(encrypted) << p.name;
  }
}

// The verdict on a file this form signed, through the unprotect forms: a
// later revision that replaces page 1's contents keeps the warning (10),
// its bit and a status below 4; one that only adds a note sets no bit; an
// unsigned file and one cut back to before its signature have no signature
// (89, the reason in the report) in the file and the memory form alike.
TEST_F(PdfProtectApi, VerdictOfTheUnprotectForms)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvProtectPdfFile(ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(), 2,
                                 nullptr))
      << ctxtest::reportOf(ctx);
  const std::string base = pdftest::baseDocument();
  const std::string signedPdf = suitetest::readFile<std::string>(scratch.file("out.pdf"));
  const std::string text = "BT /F1 12 Tf 72 720 Td (Changed) Tj ET";
  const std::size_t pageAt = base.find("3 0 obj\n");
  ASSERT_NE(std::string::npos, pageAt);
  std::string page = base.substr(pageAt + 8, base.find("\nendobj", pageAt) - pageAt - 8);
  ASSERT_EQ(0u, page.find("<<")) << page;
  page.insert(2, "/Annots [30 0 R]");

  struct Case {
    const char* name;
    std::string pdf;
    int rc;
    bool changed;
    const char* reportText;
  } cases[] = {
      {"as signed", signedPdf, -1, false, nullptr},
      {"page 1 contents replaced",
       pdfsigntest::appendRevision(signedPdf, {{4, "<</Length " + std::to_string(text.size()) + ">>\nstream\n" + text +
                                                       "\nendstream"}}),
       10, true, "Dokument zmieniono po podpisaniu"},
      {"note added",
       pdfsigntest::appendRevision(
           signedPdf, {{3, page}, {30, "<</Contents (note)/P 3 0 R/Rect [10 10 50 50]/Subtype /Text/Type /Annot>>"}}),
       10, false, "adnotacja"},
      {"unsigned", base, 89, false, "Dokument nie zawiera podpisu"},
      {"cut back to before the signature", signedPdf.substr(0, base.size()), 89, false,
       "Dokument nie zawiera podpisu"},
  };
  int asSigned = -1;
  long long signedStatus = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suitetest::writeFile(scratch.file("check.pdf"), c.pdf);
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, scratch.file("check.pdf").c_str(), nullptr, &info);
    std::unique_ptr<MsgInfo> owned(info);
    const unsigned long warnings = mrvGetWarnings(ctx);
    if (c.rc < 0) {
      ASSERT_LE(rc, 10) << ctxtest::reportOf(ctx);
      ASSERT_NE(nullptr, info);
      asSigned = rc;
      signedStatus = info->status;
    } else {
      EXPECT_EQ(c.rc, rc) << ctxtest::reportOf(ctx);
    }
    EXPECT_EQ(c.changed, (warnings & WARN_PDF_CHANGED_AFTER_SIGN) != 0) << std::hex << warnings;
    if (c.reportText != nullptr) {
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find(c.reportText)) << ctxtest::reportOf(ctx);
    }
    if (rc > 10) {
      EXPECT_EQ(nullptr, info);
    } else if (c.rc >= 0) {
      ASSERT_NE(nullptr, info);
      EXPECT_EQ(1, info->GetCount());
      EXPECT_EQ(c.changed ? std::min<long long>(signedStatus, 3) : signedStatus, info->status);
    }

    // The memory form answers alike.
    void* out = nullptr;
    long outLen = 0;
    MsgInfo* memInfo = nullptr;
    const int memRc =
        mrvUnprotectMessageMem(ctx, c.pdf.data(), static_cast<long>(c.pdf.size()), &out, &outLen, &memInfo);
    std::unique_ptr<MsgInfo> memOwned(memInfo);
    if (out != nullptr)
      mrvDeleteBufferAPI(out, outLen);
    EXPECT_EQ(c.rc < 0 ? asSigned : c.rc, memRc) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.changed, (mrvGetWarnings(ctx) & WARN_PDF_CHANGED_AFTER_SIGN) != 0);
  }
}

}  // namespace

#include "src/src/tests/net/tsclient_support.h"

namespace {

// The time-stamp bit: the file form and the second step of the document
// flow both put a signature time-stamp from the local authority into the
// CMS signature, which openssl accepts over the signature value.
TEST_F(PdfProtectApi, TimeStampBit)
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
  for (const char* flow : {"file form", "document flow"}) {
    SCOPED_TRACE(flow);
    std::remove(scratch.file("out.pdf").c_str());
    if (std::string(flow) == "file form") {
      ASSERT_EQ(0, mrvProtectPdfFile(ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(),
                                     0x42, nullptr))
          << ctxtest::reportOf(ctx);
    } else {
      ExternalSigCtx* handle = nullptr;
      const std::string digest = digestStep(ctx, ctx->userCert, "in.pdf", &handle);
      ASSERT_FALSE(digest.empty());
      ASSERT_EQ(0, completeStep(ctx, handle, signDigest(digest), "in.pdf", 0x42)) << ctxtest::reportOf(ctx);
    }
    checkSigned(input, suitetest::readFile<std::string>(scratch.file("out.pdf")), flow);
    const std::string printed = suitetest::readFile<std::string>(scratch.file("cms.txt"));
    EXPECT_NE(std::string::npos, printed.find("id-smime-aa-timeStampToken")) << printed;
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
}

// The logged file form with the SoftHSM token's EC key as well as the key
// file, invisible and visible, and with the time-stamp bit over the local
// authority: every output passes qpdf, pdfsig and openssl cms.
TEST_F(PdfProtectApi, TokenAndKeyFileThroughTheEntryPoint)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(w.ready);
  MRVctx* keyFile = signingContext();
  ASSERT_NE(nullptr, keyFile);
  // Initialisation of a token profile answers with a warning code of its own.
  MRVctx* token = nullptr;
  (void)mrvInitEx(&token, tokenProfile(ctxtest::kModule, "main"));
  ASSERT_NE(nullptr, token);
  live.push_back(token);
  ASSERT_EQ(0, mrvStorePIN(token, 1, ctxtest::kPin));
  ASSERT_EQ(0, mrvStorePIN(token, 2, ctxtest::kPin));
  int rc = mrvAuthenticateEx(token, 0);
  if (rc == 158) {
    ASSERT_EQ(1, token->dbManager.createDb());
    ASSERT_EQ(0, mrvStorePIN(token, 1, ctxtest::kPin));
    ASSERT_EQ(0, mrvStorePIN(token, 2, ctxtest::kPin));
    rc = mrvAuthenticateEx(token, 0);
  }
  ASSERT_EQ(0, rc) << ctxtest::reportOf(token);
  ASSERT_NE(nullptr, token->profile);
  SrvParams s;
  s.name = "tsa";
  s.usage = SU_DAT;
  s.url = w.url("/tsa");
  token->profile->addSrv(s);
  token->keyManager.certsWithDesc.push_back({certpath_test::ours(w.root), KeyManager::KML_USER_LIST});
  token->cfgManager.setIntOpt(3, 0, true);

  const std::string art = vectorArt();
  const std::string input = pdftest::baseDocument();
  struct Case {
    const char* name;
    MRVctx* ctx;
    bool visible;
    int type;
  } cases[] = {
      {"key file, visible", keyFile, true, 2},
      {"token, invisible", token, false, 2},
      {"token, visible", token, true, 2},
      {"token, time-stamped", token, false, 0x42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSigAppCtx app;
    if (c.visible) {
      ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 20, 20, 80, 40));
      ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, art.data(), static_cast<long>(art.size())));
    }
    std::remove(scratch.file("out.pdf").c_str());
    ASSERT_EQ(0, mrvProtectPdfFile(c.ctx, nullptr, scratch.file("in.pdf").c_str(), scratch.file("out.pdf").c_str(),
                                   c.type, c.visible ? &app : nullptr))
        << ctxtest::reportOf(c.ctx);
    const std::string signedPdf = suitetest::readFile<std::string>(scratch.file("out.pdf"));
    checkSigned(input, signedPdf, c.name);
    EXPECT_EQ(c.visible, signedPdf.find("/Annots", input.size()) != std::string::npos);
    const std::string printed = suitetest::readFile<std::string>(scratch.file("cms.txt"));
    EXPECT_EQ(c.type == 0x42, printed.find("id-smime-aa-timeStampToken") != std::string::npos);
  }
}

// One appearance context for two signings of a page with a crop box away
// from the origin and a rotation: both widgets get the same rectangle, and
// the context keeps the settings the caller gave (the signing turned them
// into page coordinates in place, so the second signature moved).
TEST_F(PdfProtectApi, AppearanceSettingsStayAsGivenAcrossSignings)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string input = pdfsigntest::appendRevision(
      pdftest::baseDocument(),
      {{3, "<</Contents 4 0 R/CropBox [30 40 565 800]/MediaBox [0 0 595.276 841.89]/Parent 2 0 R/Rotate 90"
           "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>"}});
  const std::string art = vectorArt();
  PdfSigAppCtx app;
  ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 60, 70, 120, 50));
  ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, art.data(), static_cast<long>(art.size())));
  const PdfSigAppCtx given(app);
  std::string rects[2];
  for (std::string& rect : rects) {
    void* out = nullptr;
    long outLen = 0;
    ASSERT_EQ(0, mrvProtectPdfMem(ctx, nullptr, input.data(), static_cast<long>(input.size()), &out, &outLen, 2, &app))
        << ctxtest::reportOf(ctx);
    const std::string signedPdf(static_cast<const char*>(out), static_cast<std::size_t>(outLen));
    mrvDeleteBufferAPI(out, outLen);
    checkSigned(input, signedPdf, "rotated and cropped");
    const std::size_t at = signedPdf.find("/Rect [", input.size());
    ASSERT_NE(std::string::npos, at);
    rect = signedPdf.substr(at, signedPdf.find(']', at) - at);
    EXPECT_EQ(app.x, given.x);
    EXPECT_EQ(app.y, given.y);
    EXPECT_EQ(app.width, given.width);
    EXPECT_EQ(app.height, given.height);
    EXPECT_EQ(app.page, given.page);
    EXPECT_EQ(32u, app.digest.size()) << "the signature's digest goes back to the caller";
  }
  EXPECT_EQ(rects[0], rects[1]);
}

}  // namespace
