// The context record and the call frame: handle checks, the reset, the
// exception mapping of both forms and the warning rule.
#include "src/api/core/callframe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "libfmtasn/libx509/signcert.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/zirizbuffer.h"

namespace {

void keep(const char* text) { ZirizTextBuffer::getInstance()->setZirizTxt(text); }

std::string kept()
{
  std::string s;
  ZirizTextBuffer::getInstance()->getZirizTxt(s);
  return s;
}

std::string reportOf(MRVctx& ctx)
{
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Something a caller may pass that is not a context, as large as one.
struct Foreign {
  explicit Foreign(const char* head)
  {
    std::memset(bytes, 'A', sizeof bytes);
    std::memcpy(bytes, head, std::strlen(head) + 1);
  }
  char bytes[sizeof(MRVctx)];
};

TEST(ContextRecord, ConstructionAndTag)
{
  MRVctx ctx;
  EXPECT_STREQ(ctx.magic, API_MAGIC);
  EXPECT_EQ(std::strlen(API_MAGIC), 16u);
  EXPECT_EQ(static_cast<const void*>(ctx.magic), static_cast<const void*>(&ctx));
  EXPECT_EQ(checkMRVctx(&ctx), 0);
  EXPECT_EQ(ctx.initDone, 0);
  EXPECT_EQ(ctx.authDone, 0);
  EXPECT_EQ(ctx.funAvailable, 0u);
  EXPECT_EQ(ctx.warnings, 0u);
  EXPECT_EQ(ctx.userCert, nullptr);
  EXPECT_EQ(ctx.attachName, nullptr);
  EXPECT_EQ(ctx.profileMedia, 2);
  EXPECT_EQ(&ctx.reportBuf, &ctx.reportMem);
  EXPECT_EQ(&ctx.netCertStore, &ctx.netStore);

  // Destruction releases the user certificate (the leak check sees it) and
  // drops the tag, so a stale handle is no context.
  auto storage = std::make_unique<unsigned char[]>(sizeof(MRVctx) + alignof(MRVctx));
  void* place = storage.get() + (alignof(MRVctx) - reinterpret_cast<std::uintptr_t>(storage.get()) % alignof(MRVctx)) %
                                    alignof(MRVctx);
  MRVctx* held = new (place) MRVctx;
  held->userCert = new SignedCertificate;
  held->~MRVctx();
  EXPECT_EQ(checkMRVctx(place), 21);
}

TEST(CallFrame, BadHandlesGive20Or21AndTouchNoReport)
{
  MRVctx live;
  live.report << "earlier";
  live.warnings = WARN_CRT_UN;
  const std::string before = reportOf(live);
  ASSERT_FALSE(before.empty());

  std::string almost(API_MAGIC);
  almost.back() = '?';
  Foreign wrongTag(almost.c_str());
  Foreign prefix("MRVctx");
  Foreign empty("");
  struct Case {
    const char* what;
    void* handle;
    int code;
  } cases[] = {
      {"null", nullptr, 20},
      {"last tag byte differs", &wrongTag, 21},
      {"a prefix of the tag", &prefix, 21},
      {"an empty string", &empty, 21},
  };
  for (const Case& c : cases) {
    MRVctx* h = static_cast<MRVctx*>(c.handle);
    bool ran = false;
    auto body = [&]() {
      ran = true;
      return 0;
    };
    EXPECT_EQ(checkMRVctx(c.handle), c.code) << c.what;
    EXPECT_EQ(mrvApiCallBasic(h, body), c.code) << c.what;
    EXPECT_EQ(mrvApiCallPrepared(h, body), c.code) << c.what;
    EXPECT_FALSE(ran) << c.what;
    try {
      prepareApiCtx(h);
      ADD_FAILURE() << c.what;
    } catch (const MrvApiException& e) {
      EXPECT_EQ(e.getCode(), c.code) << c.what;
      EXPECT_STREQ(e.what(), "") << c.what;
    }
    EXPECT_EQ(mrvGetWarningsAPI(h), 0u) << c.what;
    EXPECT_EQ(mrvGetLastServerErrorAPI(h), -1) << c.what;
    EXPECT_STREQ(mrvReportTextAPI(h), "") << c.what;
    mrvAddTextToReportAPI(h, "text", 4);
    logErr(h, 141);
    EXPECT_NE(mrvErrorTextAPI(h, 141), nullptr) << c.what;
    EXPECT_NE(mrvWarningTextAPI(h, WARN_CRT_UN), nullptr) << c.what;
  }
  EXPECT_EQ(reportOf(live), before);
  EXPECT_EQ(live.warnings, WARN_CRT_UN);
  EXPECT_EQ(std::string(wrongTag.bytes), almost);
}

// What each form makes of each kind of failure, and which text it keeps.
TEST(CallFrame, ExceptionsBecomeCodes)
{
  const std::string assertion = ZirizException("Assertion 0 failed in x", 12).what();
  struct Case {
    const char* what;
    void (*raise)();
    int basic;
    const char* basicKept;  // null: the earlier text stays
    int prepared;
    const char* preparedKept;
  } cases[] = {
      {"assertion", [] { throw ZirizException("Assertion 0 failed in x", 12); }, 141, assertion.c_str(), 141,
       assertion.c_str()},
      {"code with text", [] { throw MrvApiException(55, "Zły plik"); }, 161, nullptr, 55, "Zły plik"},
      {"code without text", [] { throw MrvApiException(89); }, 161, nullptr, 89, ""},
      {"standard exception", [] { throw std::runtime_error("boom"); }, 161, nullptr, 141, "boom"},
      {"out of memory", [] { throw std::bad_alloc(); }, 161, nullptr, 141, std::bad_alloc().what()},
      {"not an exception", [] { throw 7; }, 161, nullptr, 161, nullptr},
  };
  for (const Case& c : cases) {
    MRVctx ctx;
    keep("before");
    EXPECT_EQ(mrvApiCallBasic(&ctx, [&]() -> int {
                c.raise();
                return 0;
              }),
              c.basic)
        << c.what;
    EXPECT_EQ(kept(), c.basicKept ? c.basicKept : "before") << c.what;
    keep("before");
    EXPECT_EQ(mrvApiCallPrepared(&ctx, [&]() -> int {
                c.raise();
                return 0;
              }),
              c.prepared)
        << c.what;
    EXPECT_EQ(kept(), c.preparedKept ? c.preparedKept : "before") << c.what;
  }
  keep("");
}

// An assertion failure seen through the error text of the code its call
// answered, in both forms; a success after it leaves the table text alone.
TEST(CallFrame, AssertionTextShownByTheErrorTextOfItsCall)
{
  MRVctx ctx;
  keep("");
  const std::string text = ZirizException("Assertion p failed in y", 3).what();
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "basic");
    const auto fail = []() -> int { throw ZirizException("Assertion p failed in y", 3); };
    const int rc = prepared ? mrvApiCallPrepared(&ctx, fail) : mrvApiCallBasic(&ctx, fail);
    ASSERT_EQ(rc, 141);
    EXPECT_EQ(std::string(mrvErrorTextAPI(&ctx, rc)), "Wewnętrzny błąd Morvelan !!!: " + text);
    EXPECT_STREQ(mrvErrorTextAPI(&ctx, 0), "OK");
    ASSERT_EQ(0, mrvApiCallBasic(&ctx, [] { return 0; }));
    EXPECT_STREQ(mrvErrorTextAPI(&ctx, rc), "Wewnętrzny błąd Morvelan !!!");
  }
  keep("");
}

TEST(CallFrame, WarningRuleAndReset)
{
  struct Case {
    int result;
    unsigned long warnings;
    int basic;
    int withoutRule;
  } cases[] = {
      {0, WARN_CRT_PTERM, 10, 0}, {1, WARN_TS_VERIF, 10, 1}, {5, 0x1, 10, 5}, {10, 0x1, 10, 10},
      {55, WARN_CRT_UN, 55, 55},  {11, 0x1, 11, 11},         {0, 0, 0, 0},    {-1, 0x1, -1, -1},
  };
  for (const Case& c : cases) {
    MRVctx ctx;
    auto work = [&]() {
      ctx.warnings |= c.warnings;
      return c.result;
    };
    EXPECT_EQ(mrvApiCallBasic(&ctx, work), c.basic) << c.result;
    EXPECT_EQ(mrvApiCallPrepared(&ctx, work), c.basic) << c.result;
    EXPECT_EQ(mrvApiCallBasic(&ctx, work, false), c.withoutRule) << c.result;
    EXPECT_EQ(mrvApiCallPrepared(&ctx, work, false), c.withoutRule) << c.result;
  }

  // Each call starts with an empty report and no warnings, whatever the last
  // one left.
  MRVctx ctx;
  ASSERT_EQ(mrvApiCallBasic(&ctx,
                            [&]() {
                              ctx.report << "pierwsze";
                              ctx.warnings = WARN_CRT_ZAW;
                              return 0;
                            }),
            10);
  EXPECT_NE(reportOf(ctx), "");
  for (int prepared = 0; prepared < 2; ++prepared) {
    ctx.report << "left over";
    ctx.warnings = WARN_CRT_ZAW;
    auto seen = [&]() { return static_cast<int>(ctx.reportMem.len) + static_cast<int>(ctx.warnings); };
    EXPECT_EQ(prepared ? mrvApiCallPrepared(&ctx, seen) : mrvApiCallBasic(&ctx, seen), 0) << prepared;
  }
}

}  // namespace
