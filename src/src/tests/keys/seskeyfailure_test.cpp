// The interface codes of a session key the key manager could not unwrap:
// every decryption path (CMS, RFC 1421, XML Encryption) answers the same.
#include <gtest/gtest.h>

#include "src/api/core/mrvctx.h"
#include "src/src/keys/keymgr.h"
#include "src/src/keys/seskeyfailure.h"

namespace {

struct Row {
  int answer;
  int code;
};

TEST(SessionKeyFailure, EveryKeyManagerAnswerHasItsCode)
{
  const Row rows[] = {
      {EKM_BAD_ARGS, 20},      {EKM_NO_KEY, 113},          {EKM_NO_DEVICE_OP, 113}, {EKM_MEMORY, 100},
      {EKM_KEY_REFUSED, 80},   {EKM_BAD_SES_KEY, 77},      {EKM_CRD_NOTF, 43},      {EKM_CRD_COM, 44},
      {EKM_PIN_LOCKED, 45},    {EKM_NO_P11_LIB, 44},       {EKM_KEY_NOT_FOUND, 131}, {EKM_NO_ENC_CRT, 131},
      {EKM_NO_DEC_CTX_KEY, 131}, {EKM_NO_DEC_PIN, 36},     {EKM_CANCELLED, 165},    {EKM_BAD_ALGO, 80},
      {EKM_EC_KEY_UNUSABLE, 80},
  };
  MRVctx ctx;
  ctx.authDone = 1;
  for (const Row& r : rows)
    EXPECT_EQ(r.code, sessionKeyFailureCode(&ctx, r.answer)) << "answer " << r.answer;
  // No failure: the caller decides.
  EXPECT_EQ(0, sessionKeyFailureCode(&ctx, EKM_OK));
}

// Without its key a context that is not authenticated (a key file whose PIN
// was wiped) answers as every operation that needs the key does there.
TEST(SessionKeyFailure, MissingKeyOfAnUnauthenticatedContextIsNotAuthenticated)
{
  MRVctx ctx;
  EXPECT_EQ(22, sessionKeyFailureCode(&ctx, EKM_NO_DEC_CTX_KEY));
  EXPECT_EQ(131, sessionKeyFailureCode(&ctx, EKM_KEY_NOT_FOUND));
}

TEST(SessionKeyFailure, RefusedPinIsForgotten)
{
  MRVctx ctx;
  ASSERT_TRUE(ctx.setPIN(2, "1234", 4));
  ASSERT_TRUE(ctx.setPIN(1, "5678", 4));
  EXPECT_EQ(46, sessionKeyFailureCode(&ctx, EKM_WRONG_PIN));
  KMPin pin;
  EXPECT_EQ(41, ctx.getPIN(2, pin, nullptr, true));
  EXPECT_EQ(41, ctx.getPIN(1, pin, nullptr, true));
  // Other failures keep the PINs.
  ASSERT_TRUE(ctx.setPIN(2, "1234", 4));
  EXPECT_EQ(43, sessionKeyFailureCode(&ctx, EKM_CRD_NOTF));
  EXPECT_EQ(0, ctx.getPIN(2, pin, nullptr, true));
}

}  // namespace
