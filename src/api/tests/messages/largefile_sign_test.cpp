// A 1 GiB file signed through the interface with the key on the SoftHSM
// token: the detached signature passes openssl over the whole file, and
// one changed byte at the far end makes openssl refuse it. The file is
// sparse, so it takes no disk space.
#include <gtest/gtest.h>

#include <string>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/detachedapi_int.h"

namespace {

class LargeFile : public protecttest::TrustedBase {};

TEST_F(LargeFile, OneGibOnTokenPassesOpenssl)
{
  MRVctx* ctx = token();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "truncate -s 1G big.bin", log)) << log;
  const int rc = mrvDetachedSignMessageFile(ctx, scratch.file("big.bin").c_str(), scratch.file("big.p7s").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in big.p7s -content big.bin -CAfile " +
                                 caFile() + " -out /dev/null 2>&1",
                             log))
      << log;
  ASSERT_TRUE(suitetest::run(scratch, "printf x | dd of=big.bin bs=1 seek=1073741823 conv=notrunc 2>/dev/null", log));
  EXPECT_FALSE(suitetest::run(scratch,
                              "openssl cms -verify -binary -inform DER -in big.p7s -content big.bin -CAfile " +
                                  caFile() + " -out /dev/null 2>&1",
                              log));
}

}  // namespace
