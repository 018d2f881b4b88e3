// The shared exception mapping of the C interface's profile, server, seal,
// database and trusted-list functions: one table over the kinds of exception,
// for both forms, with the kept error text.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "src/api/core/MrvApiException.h"
#include "ZirizException.h"
#include "src/api/core/mrvexception.h"
#include "src/api/core/zirizbuffer.h"

namespace {

struct Case {
  const char* what;
  void (*raise)();
  int code;          // of the result-code form
  const char* text;  // kept error text
};

const Case kCases[] = {
  {"MrvApiException", [] { throw MrvApiException(20, "bad attribute"); }, 20, "bad attribute"},
  {"ZirizException", [] { throw ZirizException("Assertion x failed in y"); }, 141, "Assertion x failed in y"},
  {"bad_alloc", [] { throw std::bad_alloc(); }, 100, "std::bad_alloc"},
  {"other std::exception", [] { throw std::runtime_error("broken"); }, 141, "broken"},
  {"an int", [] { throw 7; }, 161, "catched unknown exception"},
};

std::string keptText()
{
  std::string text;
  ZirizTextBuffer::getInstance()->getZirizTxt(text);
  return text;
}

TEST(ApiExceptionMapping, EveryKindForBothForms)
{
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    MrvError code = -1;
    try {
      c.raise();
    } catch (...) {
      code = mrvHandleException<MrvError>();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(keptText(), c.text);

    ZirizTextBuffer::getInstance()->setZirizTxt("previous");
    MrvProfile* profile = reinterpret_cast<MrvProfile*>(1);
    try {
      c.raise();
    } catch (...) {
      profile = mrvHandleException<MrvProfile*>();
    }
    EXPECT_EQ(profile, nullptr);
    EXPECT_EQ(keptText(), c.text);  // replaces the previous text
  }
}

// The family's guard: the mapping above in the module's build; in the signer's
// the prepared form's, where a failed allocation counts as an internal error
// and a foreign exception leaves no text.
TEST(ApiExceptionMapping, FamilyGuardOfThisBuild)
{
#ifdef SUITE_MODULE_BUILD
  const int badAlloc = 100;
  const std::string unknownText = "catched unknown exception";
#else
  const int badAlloc = 141;
  const std::string unknownText = "";
#endif
  EXPECT_EQ(mrvGuardFamily([]() -> int { return 5; }), 5);
  EXPECT_EQ(mrvGuardFamily([]() -> int { throw MrvApiException(20, "t"); }), 20);
  EXPECT_EQ(mrvGuardFamily([]() -> int { throw std::bad_alloc(); }), badAlloc);
  ZirizTextBuffer::getInstance()->setZirizTxt("");
  EXPECT_EQ(mrvGuardFamily([]() -> int { throw 1; }), 161);
  EXPECT_EQ(keptText(), unknownText);
}

}  // namespace
