// Signing through an authenticated context of the key-file (PKCS#12)
// profile: the message context takes the user's key and certificate from
// the key manager as authentication left them.
#include <gtest/gtest.h>

#include "MemFile.h"
#include "src/api/tests/core/ctx_fixture.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/cms/smimectx.h"

namespace {

// Signs a short text through SMIMEctx on an MRVctx that was authenticated beforehand, then lets
// the openssl command line verify the DER and compares the recovered content with the input. Both
// tests take the same path: create the context, store the PIN, authenticate, then run init, step
// and finish into one MemFile. They differ in the profile given to init and in a further PIN store
// before the token signs.
class SmimeProfile : public ctxtest::CoreCtx {};

}  // namespace

TEST_F(SmimeProfile, KeyFileProfileSignsAndOpensslVerifies)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
  int rc = mrvAuthenticateEx(ctx, 0);
  // Code 158 is answered by creating the database and authenticating once more, with the PIN
  // stored anew for the second attempt. Another nonzero code goes straight to the assertion below,
  // which prints the report.
  if (rc == 158) {
    // createDb reports success as 1, while the mrv calls around it report it as 0.
    ASSERT_EQ(1, ctx->dbManager.createDb());
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
    rc = mrvAuthenticateEx(ctx, 0);
  }
  ASSERT_EQ(0, rc) << ctxtest::reportOf(ctx);

  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  const std::string data = "signed through the key file\r\n";
  // The explicit size keeps the terminating NUL out of the signed content: 29 octets here, CR LF
  // included.
  MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
  MemFile out;
  ASSERT_EQ(0, s.processMsgInit(MSG_SIGN, &out)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, s.processMsgStep(&in, &out));
  ASSERT_EQ(0, s.processMsgFinish(&out)) << ctxtest::reportOf(ctx);
  // All three calls get the same output, so it is collected only after finish. With pkcs7Only set
  // it has no MIME framing, hence -inform DER.
  suitetest::writeFile(scratch.file("k.der"),
                       suitetest::Bytes(out.pBuf, out.pBuf + static_cast<std::size_t>(out.len)));
  std::string log;
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in k.der -CAfile " +
                                 material_->dir.file("ca.crt") + " -out got.txt",
                             log))
      << log;
  EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));
}

// The same on the SoftHSM token profile: the EC key on the token signs.
TEST_F(SmimeProfile, TokenProfileSignsAndOpensslVerifies)
{
  MRVctx* ctx = init(tokenProfile(ctxtest::kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
  int rc = mrvAuthenticateEx(ctx, 0);
  if (rc == 158) {
    ASSERT_EQ(1, ctx->dbManager.createDb());
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
    rc = mrvAuthenticateEx(ctx, 0);
  }
  ASSERT_EQ(0, rc) << ctxtest::reportOf(ctx);
  // Unlike in the key-file test, the PIN is stored again after a successful authentication, so it
  // is set afresh before signing starts.
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  const std::string data = "signed on the token\r\n";
  MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
  MemFile out;
  ASSERT_EQ(0, s.processMsgInit(MSG_SIGN, &out)) << ctxtest::reportOf(ctx);
  ASSERT_EQ(0, s.processMsgStep(&in, &out));
  ASSERT_EQ(0, s.processMsgFinish(&out)) << ctxtest::reportOf(ctx);
  suitetest::writeFile(scratch.file("t.der"),
                       suitetest::Bytes(out.pBuf, out.pBuf + static_cast<std::size_t>(out.len)));
  std::string log;
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in t.der -CAfile " +
                                 material_->dir.file("ca.crt") + " -out got.txt",
                             log))
      << log;
  EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));
}
