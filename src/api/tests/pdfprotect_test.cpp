// PDF signing through the core interface: the file and memory forms, and the
// document flow whose digest is signed outside (openssl pkeyutl) and whose
// second step completes a file that qpdf, pdfsig and openssl cms accept.
#include "src/pdf/tests/pdf_sign_util.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <ctime>

#include "src/api/extsigctx.h"
#include "src/api/pdfprotectapi.h"
#include "src/api/crtapi.h"

namespace {

using pdfsigntest::SignFixture;

bool exists(const std::string& path)
{
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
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
      {"wrong value", true, "in.pdf", 17},
      {"other input", false, "other.pdf", 17},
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
  pdftest::FileBuilder art;
  const std::string content = pdftest::zlibDeflate("0 0 m 40 20 l S\n");
  art.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  art.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  art.object(3, "<</Contents 4 0 R/MediaBox [0 0 40 20]/Parent 2 0 R/Type /Page>>");
  art.stream(4, "<</Filter /FlateDecode/Length " + std::to_string(content.size()) + ">>", content);
  art.startxref(art.table(4, "<</Root 1 0 R/Size 5>>"));
  PdfSigAppCtx first;
  ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&first, 20, 20, 80, 40));
  ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&first, art.text.data(), static_cast<long>(art.text.size())));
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
    const std::string doc = produce(p);
    if (doc.empty())
      continue;
    suitetest::writeFile(scratch.file("enc.pdf"), doc);
    encrypted = false;
    EXPECT_EQ(0, mrvIsPdfEncrypted(scratch.file("enc.pdf").c_str(), &encrypted)) << p.name;
    EXPECT_TRUE(encrypted) << p.name;
  }
}

}  // namespace

#include "src/src/tests/tsclient_support.h"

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

}  // namespace
