// A cancel of the context's calls during a long PDF signature: the signer
// stops between two blocks of the input with 165 and makes no signature;
// the input stays as it was. The same large file signed without a cancel
// is verified by pdfsig.
#include "pdf_sign_util.h"

#include "File.h"
#include "src/api/core/ctxapi.h"

#include <sys/statvfs.h>

namespace {

using pdfsigntest::SignFixture;

class PdfCancel : public SignFixture {};

// The signer's input: cancels the context's calls once the octets read
// reach `cancelAt` (the signer's progress through the file, not a time).
class CancellingInput : public GenericFile {
public:
  CancellingInput(GenericFile& file, MRVctx* ctx, std::int64_t cancelAt) : file_(file), ctx_(ctx), cancelAt_(cancelAt)
  {
  }
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    std::uint64_t got = 0;
    const short rc = file_.read(count, buff, &got);
    if (readCount != nullptr)
      *readCount = got;
    read_ += static_cast<std::int64_t>(got);
    if (cancelAt_ >= 0 && read_ >= cancelAt_ && !cancelled_) {
      cancelled_ = true;
      EXPECT_EQ(0, mrvCancelPendingCalls(ctx_, 1));
    }
    return rc;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t pos) override { return file_.set_pos(pos); }
  std::int64_t get_pos() const override { return file_.get_pos(); }
  std::int64_t length() const override { return file_.length(); }
  bool cancelled() const { return cancelled_; }

private:
  GenericFile& file_;
  MRVctx* ctx_;
  std::int64_t cancelAt_;
  std::int64_t read_ = 0;
  bool cancelled_ = false;
};

TEST_F(PdfCancel, CancelDuringALargeSignatureStopsItAndLeavesTheInput)
{
  struct statvfs fs {};
  // Each signing writes up to the whole file (256 MB) beside the sparse input.
  const bool room = statvfs(scratch.path().c_str(), &fs) == 0 &&
                    static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize > (std::uint64_t(2) << 30);
  SUITE_SKIP_UNLESS(room, "too little free disk for the 256 MB signed file");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
  suitetest::writeFile(scratch.file("large.py"), pdfsigntest::sparsePdfScript("large.pdf", 256ull * 1024 * 1024));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "/usr/bin/python3 large.py && qpdf --check large.pdf && sha256sum large.pdf > sum",
                             out))
      << out;
  ASSERT_EQ(std::string::npos, out.find("WARNING")) << out;

  struct Case {
    int percent;  // of the input read when the cancel comes; -1 none
    int rc;
  };
  const Case cases[] = {{10, 165}, {50, 165}, {99, 165}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ASSERT_EQ(0, mrvCancelPendingCalls(ctx, 0));
    File in;
    File signedFile;
    ASSERT_EQ(0, in.open(scratch.file("large.pdf").c_str(), "rb"));
    const std::int64_t size = in.length();
    ASSERT_GT(size, std::int64_t(256) << 20);
    ASSERT_EQ(0, signedFile.open(scratch.file("signed.pdf").c_str(), "w+b"));
    CancellingInput input(in, ctx, c.percent < 0 ? -1 : size / 100 * c.percent);
    PdfSigner signer(ctx);
    EXPECT_EQ(c.rc, signer.sign(&input, &signedFile, 0)) << ctxtest::reportOf(ctx);
    const std::int64_t written = signedFile.length();
    in.close();
    signedFile.close();
    if (c.percent >= 0) {
      EXPECT_TRUE(input.cancelled());
      // The copy stopped after the block under way: not even the whole
      // input reached the output, let alone a signature.
      EXPECT_LT(written, size);
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Przerwano na żądanie użytkownika"))
          << ctxtest::reportOf(ctx);
    } else {
      EXPECT_FALSE(input.cancelled());
      suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " signed.pdf", out);
      EXPECT_NE(std::string::npos, out.find("Signature is Valid.")) << out;
      EXPECT_NE(std::string::npos, out.find("Total document signed")) << out;
    }
    EXPECT_TRUE(suitetest::run(scratch, "sha256sum -c sum && rm -f signed.pdf", out)) << out;
  }
  EXPECT_EQ(0, mrvCancelPendingCalls(ctx, 0));
  EXPECT_TRUE(suitetest::run(scratch, "rm -f large.pdf", out)) << out;
}

}  // namespace
