// Two-step signing with a value made outside: the caller digests its own
// byte ranges, signs the DigestInfo of the signed attributes with openssl,
// and places the returned /Contents text into its reserved slot.
#include "pdf_sign_util.h"

#include <openssl/sha.h>

#include "src/api/core/optapi_int.h"
#include "src/api/pdf/pdfextapi.h"
#include "src/api/cms/smimectx.h"

namespace {

using pdfsigntest::SignFixture;

class PdfExternal : public SignFixture {
protected:
  // A document with the fixed slot a caller of the two steps reserves, and
  // its byte ranges.
  void prepared(MRVctx* ctx, std::string& pdf, std::vector<long>& range)
  {
    if (ctx->userCert == nullptr)
      ASSERT_EQ(0, ctx->loadUserCertificate()) << ctxtest::reportOf(ctx);
    pdf = pdfsigntest::callerSlotDocument(range);
    ASSERT_EQ(range, pdfsigntest::lastByteRange(pdf));
  }

  static std::string rangesDigest(const std::string& pdf, const std::vector<long>& r)
  {
    const std::string data =
        pdf.substr(0, static_cast<std::size_t>(r[1])) + pdf.substr(static_cast<std::size_t>(r[2]));
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
  }

  // The DigestInfo signed with the key file's RSA key (PKCS#1 v1.5).
  std::string signOutside(const std::string& digestInfo)
  {
    suitetest::writeFile(scratch.file("di.der"), digestInfo);
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "openssl pkeyutl -sign -inkey " + material_->dir.file("soft.key") +
                                            " -in di.der -out sig.bin",
                               out))
        << out;
    return suitetest::readFile<std::string>(scratch.file("sig.bin"));
  }
};

TEST_F(PdfExternal, OutsideValueCompletesTheSignature)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  std::string pdf;
  std::vector<long> range;
  prepared(ctx, pdf, range);
  if (HasFatalFailure())
    return;
  const std::string digest = rangesDigest(pdf, range);

  PdfSigner signer(ctx);
  SMIMEctx* message = nullptr;
  MemFile info;
  // A digest of another length than the algorithm's is refused.
  EXPECT_EQ(20, signer.getAttributesDigest(digest.data(), 20, HASH_ALGO_SHA256, ctx->userCert, false, &message, &info));
  delete message;
  message = nullptr;
  char* buffer = nullptr;
  long bufferLength = 0;
  EXPECT_EQ(20, mrvGetAttributesDigestAndCreateMsgCtxAPI(ctx, nullptr, 32, HASH_ALGO_SHA256, ctx->userCert, false,
                                                         &buffer, &bufferLength, &message));
  EXPECT_EQ(20, mrvGetAttributesDigestAndCreateMsgCtxAPI(ctx, digest.data(), 32, HASH_ALGO_SHA256, ctx->userCert,
                                                         false, nullptr, &bufferLength, &message));
  ASSERT_EQ(0, mrvGetAttributesDigestAndCreateMsgCtxAPI(ctx, digest.data(), static_cast<long>(digest.size()),
                                                        HASH_ALGO_SHA256, ctx->userCert, false, &buffer,
                                                        &bufferLength, &message))
      << ctxtest::reportOf(ctx);
  std::unique_ptr<SMIMEctx> owner(message);
  ASSERT_NE(nullptr, buffer);
  info.write(static_cast<std::uint64_t>(bufferLength), buffer);
  delete[] buffer;
  long option = -1;
  ASSERT_EQ(0, mrvGetOptionInt(ctx, 14, &option));
  EXPECT_EQ(1, option);
  ASSERT_EQ(0, mrvGetOptionInt(ctx, 52, &option));
  EXPECT_EQ(0, option);
  const std::string digestInfo = pdfsigntest::bytesOf(info);
  ASSERT_EQ(51u, digestInfo.size()) << "SHA-256 DigestInfo";

  std::string value = signOutside(digestInfo);
  ASSERT_EQ(256u, value.size());

  // A value that does not verify with the certificate is refused, nothing written.
  std::string wrong = value;
  wrong[100] = static_cast<char>(wrong[100] ^ 1);
  MemFile refused;
  EXPECT_EQ(94, signer.getContentsFromSignature(message, wrong.data(), static_cast<long>(wrong.size()),
                                                HASH_ALGO_SHA256, &refused, false));
  EXPECT_EQ(0, refused.len);

  ASSERT_EQ(0, mrvGetContentsFromSignatureForPDFAPI(ctx, message, value.data(), static_cast<long>(value.size()),
                                                    HASH_ALGO_SHA256, ctx->userCert, &buffer, &bufferLength, false))
      << ctxtest::reportOf(ctx);
  const std::string hex(buffer, static_cast<std::size_t>(bufferLength));
  delete[] buffer;
  ASSERT_EQ(static_cast<std::size_t>(kPdfContentsWidth - 2), hex.size());
  pdf.replace(static_cast<std::size_t>(range[1] + 1), hex.size(), hex);
  const std::string input = pdftest::baseDocument();
  checkSigned(input, pdf, "external");
  // The completed signature releases the first step's state: the context
  // signs with its own key again.
  EXPECT_EQ(nullptr, ctx->extSigCtx);
  std::string again;
  ASSERT_EQ(0, signBytes(ctx, input, nullptr, again)) << ctxtest::reportOf(ctx);
  checkSigned(input, again, "ordinary signing after the external one");

  // A CMS signature too large for the slot (here by certificates enough to
  // pass 8191 bytes) is refused and nothing is written.
  for (int i = 0; i < 40; ++i) {
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate(*ctx->userCert));
    ASSERT_EQ(1, message->signedData().certificates.Add(copy.get()));
    copy.release();
  }
  MemFile tooLarge;
  EXPECT_EQ(233, signer.getContentsFromSignature(message, value.data(), static_cast<long>(value.size()),
                                                 HASH_ALGO_SHA256, &tooLarge, false));
  EXPECT_EQ(0, tooLarge.len);
}

}  // namespace
