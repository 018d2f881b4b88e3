// A step of the message context that fails while the signer digests the
// signed ranges (the signing PIN wiped under it, as an expiry or a logout
// of another caller does): the signature answers that step's own code and
// text, not the code of an unknown failure, and the input stays as it was.
#include "pdf_sign_util.h"

#include "File.h"
#include "src/api/core/pinapi.h"

namespace {

using pdfsigntest::SignFixture;

class PdfSignStep : public SignFixture {};

// The signer's input: wipes the context's signing PIN once the signer reads
// the input in its copy's blocks (a read of `block` octets or more; the
// parser's reads are smaller), so the digest of that block fails.
class PinWipingInput : public GenericFile {
public:
  PinWipingInput(GenericFile& file, MRVctx* ctx, std::uint64_t block) : file_(file), ctx_(ctx), block_(block) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    const short rc = file_.read(count, buff, readCount);
    if (count >= block_ && !wiped_) {
      wiped_ = true;
      EXPECT_EQ(0, mrvCleanPIN(ctx_, 1));
    }
    return rc;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t pos) override { return file_.set_pos(pos); }
  std::int64_t get_pos() const override { return file_.get_pos(); }
  std::int64_t length() const override { return file_.length(); }
  bool wiped() const { return wiped_; }

private:
  GenericFile& file_;
  MRVctx* ctx_;
  std::uint64_t block_;
  bool wiped_ = false;
};

TEST_F(PdfSignStep, DigestStepFailureAnswersItsOwnCode)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("in.pdf"), pdftest::baseDocument());
  const std::string before = suitetest::readFile<std::string>(scratch.file("in.pdf"));
  File in;
  File out;
  ASSERT_EQ(0, in.open(scratch.file("in.pdf").c_str(), "rb"));
  ASSERT_EQ(0, out.open(scratch.file("signed.pdf").c_str(), "w+b"));
  PinWipingInput input(in, ctx, std::uint64_t(1) << 20);
  PdfSigner signer(ctx);
  int rc = -1;
  EXPECT_NO_THROW(rc = signer.sign(&input, &out, 0));
  in.close();
  out.close();
  EXPECT_TRUE(input.wiped());
  // 22: the context is no longer authenticated for signing.
  EXPECT_EQ(22, rc) << ctxtest::reportOf(ctx);
  const std::string report = ctxtest::reportOf(ctx);
  EXPECT_NE(std::string::npos, report.find("Liczenie skrótu z PDF. Błąd wywołania funkcji mrvProcessMsgStep: 22"))
      << report;
  EXPECT_EQ(before, suitetest::readFile<std::string>(scratch.file("in.pdf")));
  // No signature was made: the output holds no /ByteRange of a signature.
  const std::string written = suitetest::readFile<std::string>(scratch.file("signed.pdf"));
  EXPECT_EQ(std::string::npos, written.find("/Contents <3082")) << written.size();

  // The context signs again once the PIN is given back.
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << ctxtest::reportOf(ctx);
  File again;
  File signedAgain;
  ASSERT_EQ(0, again.open(scratch.file("in.pdf").c_str(), "rb"));
  ASSERT_EQ(0, signedAgain.open(scratch.file("signed.pdf").c_str(), "w+b"));
  PdfSigner second(ctx);
  EXPECT_EQ(0, second.sign(&again, &signedAgain, 0)) << ctxtest::reportOf(ctx);
  again.close();
  signedAgain.close();
  std::string log;
  suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " signed.pdf", log);
  EXPECT_NE(std::string::npos, log.find("Signature is Valid.")) << log;
}

}  // namespace
