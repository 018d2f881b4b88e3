// The frame of the logged entry points: BEGIN and END entries, their levels and
// parameter texts, nested entry points, exceptions turned into codes, and the
// log switched off.
#include "src/api/core/calllog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/tests/core/api_testutil.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/api/core/zirizbuffer.h"

namespace {

using apitest::TempDir;

TEST(MessageProtType, FlagTextsInTableOrder)
{
  const struct {
    int flags;
    const char* text;
  } cases[] = {
      {0, ""},
      {0x2 | 0x40, "MSG_SIGN MSG_ADD_TIME_STAMP "},
      {0x8002, "MSG_SIGN MSG_COUNTER_SIGN "},
      // Bits without a text, alone and beside named ones.
      {0x400 | 0x800, ""},
      {0x400 | 0x1 | 0x10000, "MSG_ENCRYPT "},
      {0xFFFF,
       "MSG_ENCRYPT MSG_SIGN MSG_VER_SIGN MSG_DECRYPT MSG_ENCAPS MSG_IS_TIME_STAMP MSG_ADD_TIME_STAMP "
       "MSG_TIME_STAMP_REQ MSG_SIGN_SIG_ONLY MSG_SIGN_RAW MSG_VER_SIG_ONLY MSG_ADD_LONG MSG_ADD_ARCHIVE "
       "MSG_COUNTER_SIGN "},
      {-1,
       "MSG_ENCRYPT MSG_SIGN MSG_VER_SIGN MSG_DECRYPT MSG_ENCAPS MSG_IS_TIME_STAMP MSG_ADD_TIME_STAMP "
       "MSG_TIME_STAMP_REQ MSG_SIGN_SIG_ONLY MSG_SIGN_RAW MSG_VER_SIG_ONLY MSG_ADD_LONG MSG_ADD_ARCHIVE "
       "MSG_COUNTER_SIGN "},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    out << "<";
    messageProtTypeToStream(c.flags, out);
    EXPECT_EQ(std::string("<") + c.text, out.str()) << std::hex << c.flags;
  }
}

TEST(CallLogParams, TextOfNamesAndFlags)
{
  using calllog::Params;
  EXPECT_EQ("inFile: a.pdf, outFile: b.pdf, type: MSG_SIGN MSG_ADD_TIME_STAMP ",
            Params().file("inFile", "a.pdf").file("outFile", "b.pdf").type(0x42).str());
  EXPECT_EQ("inFile: a.pdf, outFile: NULL, type: ",
            Params().file("inFile", "a.pdf").file("outFile", nullptr).type(0).str());
  EXPECT_EQ("crtFile: NULL", Params().file("crtFile", nullptr).str());
  EXPECT_EQ("inFile: x, inDetachedSignatureFile: y, outFile: z",
            Params().file("inFile", "x").file("inDetachedSignatureFile", "y").file("outFile", "z").str());
}

// Escaping exceptions become the entry point's failure answer; with the log
// off, so this runs in the test process.
TEST(CallLogGuard, EscapingExceptionsBecomeCodes)
{
  const struct {
    const char* what;
    std::function<int()> impl;
    int code;
    const char* kept;  // the last failure's text afterwards; null: not checked
  } cases[] = {
      {"code exception", []() -> int { throw MrvApiException(46, "zly PIN"); }, 46, "zly PIN"},
      {"memory", []() -> int { throw std::bad_alloc(); }, 100, nullptr},
      {"std::exception", []() -> int { throw std::runtime_error("w srodku"); }, 141, "w srodku"},
      {"anything else", []() -> int { throw 5; }, 161, nullptr},
      {"no exception", [] { return 37; }, 37, nullptr},
  };
  for (const auto& c : cases) {
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    EXPECT_EQ(c.code, calllog::callInteger("f", c.impl)) << c.what;
    if (c.kept) {
      std::string kept;
      ZirizTextBuffer::getInstance()->getZirizTxt(kept);
      EXPECT_EQ(c.kept, kept) << c.what;
    }
  }
  EXPECT_EQ(nullptr, calllog::callPointer("f", []() -> const char* { throw std::runtime_error("x"); }));
  EXPECT_EQ(nullptr, calllog::callPointer("f", []() -> const char* { throw 1; }));
  // Results keep their full width.
  EXPECT_EQ((1LL << 40) + 5, calllog::callInteger("f", [] { return (1LL << 40) + 5; }));
  EXPECT_EQ(~0ULL, calllog::callInteger("f", [] { return ~0ULL; }));
}

// ---------------------------------------------------------------- sessions in a child

const char kSecret[] = "WalkSecret42";

// The calls of one session; the answer is 0 when every call returned what it
// must, else the number of the first that did not. Runs with the log on and off.
int session(const std::string& confDir)
{
  int step = 0;
  auto expect = [&](bool ok) {
    ++step;
    return ok ? 0 : step;
  };
  int bad = 0;
  auto check = [&](bool ok) {
    const int r = expect(ok);
    if (bad == 0)
      bad = r;
  };
  using namespace calllog;
  check(callInteger("ten", [] { return 10; }) == 10);
  check(callInteger("eleven", [] { return 11; }) == 11);
  check(callInteger("minusOne", [] { return -1L; }) == -1L);
  check(callInteger("wide", [] { return (1LL << 40) + 5; }) == (1LL << 40) + 5);
  static const char text[] = "t";
  check(callPointer("nullText", []() -> const char* { return nullptr; }) == nullptr);
  check(callPointer("someText", [] { return text; }) == text);
  check(callInteger("throws", []() -> int { throw std::runtime_error("x"); }) == 141);
  check(callIntegerWithParams(
            "mrvProtectPdfFile", [] { return Params().file("inFile", "a.pdf").file("outFile", nullptr).type(0); },
            [] { return 0; }) == 0);
  check(callIntegerWithParams(
            "mrvProtectMessageFile",
            [] { return Params().file("inFile", "a.pdf").file("outFile", "b.pdf").type(0x8042 | 0x400); },
            [] { return 12; }) == 12);
  beginCode("mrvErrorText", -5);
  endPointer("mrvErrorText", nullptr);
  begin("mrvGetTextOption");
  endText("mrvGetTextOption", nullptr);
  endText("mrvGetTextOption", "tekst");

  // Real entry points: a failure code, a profile kept in the user's file, and a
  // walk over the profiles that runs entry points inside an entry point.
  check(mrvDeleteObject(nullptr) == 20);
  check(mrvDeleteBuffer(nullptr, 0) == 20);
  check(mrvDeleteBuffer(new char[4], 4) == 0);
  // A 64-bit mask keeps its top bit, in the result and in the entry.
  check(callInteger("mask", [] { return 1UL << 63; }) == 1UL << 63);
  check(mrvGetWarnings(nullptr) == 0);
  check(mrvErrorValue("NO_SUCH_CODE_NAME") == -1);
  // Entry points without a result write no END entry.
  mrvAddTextToReport(nullptr, "x", 1);
  char* global = nullptr;
  mrvReportTextGlobal(&global);
  if (global)
    mrvDeleteBuffer(global, 0);
  setDefaultCfgFileName(PROFILE_MEDIA_USER, (confDir + "/user.conf").c_str());
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  check(p != nullptr);
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_NAME, "WALK", 4) == 0);
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS12_DATA, kSecret, sizeof kSecret - 1) == 0);
  check(mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr) == 0);
  check(mrvDeleteObject(p) == 0);
  MrvProfile* found = mrvGetProfileByName("walk", 0);
  check(found != nullptr);
  check(mrvDeleteObject(found) == 0);

  // Attributes 7 and 8 at their default value, and another attribute so.
  MrvProfile* t = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  char buffer[64];
  long length = sizeof buffer;
  check(mrvGetProfileAttr(t, MRVPROFILE_ATTR_SKEY_ID, buffer, &length) == 133);
  length = sizeof buffer;
  check(mrvGetProfileAttr(t, MRVPROFILE_ATTR_DKEY_ID, buffer, &length) == 133);
  check(mrvSetProfileAttr(t, MRVPROFILE_ATTR_SKEY_TOKEN | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 0) == 0);
  length = sizeof buffer;
  check(mrvGetProfileAttr(t, MRVPROFILE_ATTR_SKEY_TOKEN, buffer, &length) == 133);
  check(mrvDeleteObject(t) == 0);
  return bad;
}

// A log line without its time stamp and thread id: "INFO. Funkcja: f. BEGIN. ";
// a line of another shape is returned marked.
std::string unstamped(const std::string& line)
{
  const std::size_t tag = line.find(". ");
  const std::size_t stampLength = 20;  // "YYYY-MM-DD HH:MM:SS "
  const std::size_t thread = line.find(". tid ");
  const std::size_t colon = thread == std::string::npos ? thread : line.find(": ", thread);
  if (tag == std::string::npos || colon == std::string::npos || thread < tag + 2 + stampLength ||
      line.compare(tag + 2 + stampLength, 9, "Funkcja: ") != 0)
    return "odd line: " + line;
  return line.substr(0, tag + 2) + line.substr(tag + 2 + stampLength, thread + 2 - (tag + 2 + stampLength)) +
         line.substr(colon + 2);
}

std::vector<std::string> entries(const std::string& path)
{
  std::vector<std::string> out;
  for (const std::string& line : apitest::lines(path))
    out.push_back(unstamped(line));
  return out;
}

// The process-wide writer reads its setting once, so each session runs in a
// re-executed child; the child finds the parent's scratch directory through the
// environment.
class CallLogSession : public ::testing::Test {
protected:
  void SetUp() override
  {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = std::getenv(kDirVar)) {
      m_dir = inherited;
    } else {
      m_own = std::make_unique<TempDir>();
      m_dir = m_own->path();
      ::setenv(kDirVar, m_dir.c_str(), 1);
    }
    std::filesystem::create_directories(m_dir + "/cwd");
    std::filesystem::create_directories(m_dir + "/conf");
  }
  void TearDown() override { ::unsetenv(kDirVar); }

  // Runs the session in a child with the call log set to `setting` (null:
  // unset), in the directory cwd/.
  void runSession(const char* setting)
  {
    const std::string dir = m_dir;
    EXPECT_EXIT(
        {
          ::setenv("HOME", (dir + "/conf").c_str(), 1);
          if (setting)
            ::setenv("MORVELAN_CALL_LOG", setting, 1);
          else
            ::unsetenv("MORVELAN_CALL_LOG");
          if (::chdir((dir + "/cwd").c_str()) != 0)
            ::_exit(99);
          ::_exit(session(dir + "/conf"));
        },
        ::testing::ExitedWithCode(0), "");
  }

  static constexpr const char* kDirVar = "MRVAPI_CALLLOG_TEST_DIR";
  std::unique_ptr<TempDir> m_own;
  std::string m_dir;
};

TEST_F(CallLogSession, LinesOfASession)
{
  runSession("file");
  const std::vector<std::string> expected = {
      "INFO. Funkcja: ten. BEGIN. ",
      "INFO. Funkcja: ten. END. Wynik: 10. ",
      "INFO. Funkcja: eleven. BEGIN. ",
      "ERROR. Funkcja: eleven. END. Wynik: 11. ",
      "INFO. Funkcja: minusOne. BEGIN. ",
      "INFO. Funkcja: minusOne. END. Wynik: -1. ",
      "INFO. Funkcja: wide. BEGIN. ",
      "ERROR. Funkcja: wide. END. Wynik: 1099511627781. ",
      "INFO. Funkcja: nullText. BEGIN. ",
      "ERROR. Funkcja: nullText. END. Wynik: NULL. ",
      "INFO. Funkcja: someText. BEGIN. ",
      "INFO. Funkcja: someText. END. Wynik: != NULL. ",
      "INFO. Funkcja: throws. BEGIN. ",
      "ERROR. Funkcja: throws. END. Wynik: 141. ",
      "INFO. Funkcja: mrvProtectPdfFile. BEGIN. Parametry: inFile: a.pdf, outFile: NULL, type: . ",
      "INFO. Funkcja: mrvProtectPdfFile. END. Wynik: 0. ",
      "INFO. Funkcja: mrvProtectMessageFile. BEGIN. Parametry: inFile: a.pdf, outFile: b.pdf, type: MSG_SIGN "
      "MSG_ADD_TIME_STAMP MSG_COUNTER_SIGN . ",
      "ERROR. Funkcja: mrvProtectMessageFile. END. Wynik: 12. ",
      "INFO. Funkcja: mrvErrorText. BEGIN. kod: -5. ",
      "ERROR. Funkcja: mrvErrorText. END. Wynik: NULL. ",
      "INFO. Funkcja: mrvGetTextOption. BEGIN. ",
      "INFO. Funkcja: mrvGetTextOption. END. Wynik: <brak>. ",
      "INFO. Funkcja: mrvGetTextOption. END. Wynik: tekst. ",
      "INFO. Funkcja: mrvDeleteObject. BEGIN. ",
      "ERROR. Funkcja: mrvDeleteObject. END. Wynik: 20. ",
      "INFO. Funkcja: mrvDeleteBuffer. BEGIN. ",
      "ERROR. Funkcja: mrvDeleteBuffer. END. Wynik: 20. ",
      "INFO. Funkcja: mrvDeleteBuffer. BEGIN. ",
      "INFO. Funkcja: mrvDeleteBuffer. END. Wynik: 0. ",
      "INFO. Funkcja: mask. BEGIN. ",
      "ERROR. Funkcja: mask. END. Wynik: 9223372036854775808. ",
      "INFO. Funkcja: mrvGetWarnings. BEGIN. ",
      "INFO. Funkcja: mrvGetWarnings. END. Wynik: 0. ",
      "INFO. Funkcja: mrvErrorValue. BEGIN. ",
      "INFO. Funkcja: mrvErrorValue. END. Wynik: -1. ",
      "INFO. Funkcja: mrvAddTextToReport. BEGIN. ",
      "INFO. Funkcja: mrvReportTextGlobal. BEGIN. ",
      "INFO. Funkcja: mrvCreateProfile. BEGIN. ",
      "INFO. Funkcja: mrvCreateProfile. END. Wynik: != NULL. ",
      "INFO. Funkcja: mrvSetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvSetProfileAttr. END. Wynik: 0. ",
      "INFO. Funkcja: mrvSetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvSetProfileAttr. END. Wynik: 0. ",
      "INFO. Funkcja: mrvWriteProfile. BEGIN. ",
      "INFO. Funkcja: mrvWriteProfile. END. Wynik: 0. ",
      "INFO. Funkcja: mrvDeleteObject. BEGIN. ",
      "INFO. Funkcja: mrvDeleteObject. END. Wynik: 0. ",
      // The walk: the entry points it calls log inside its own BEGIN and END.
      "INFO. Funkcja: mrvGetProfileByName. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileCount. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileIterator. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileIterator. END. Wynik: 0. ",
      "INFO. Funkcja: mrvGetProfileCount. END. Wynik: 1. ",
      "INFO. Funkcja: mrvGetProfile. BEGIN. ",
      "INFO. Funkcja: mrvGetProfile. END. Wynik: != NULL. ",
      "INFO. Funkcja: mrvGetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileAttr. END. Wynik: 0. ",
      "INFO. Funkcja: mrvGetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileAttr. END. Wynik: 0. ",
      "INFO. Funkcja: mrvGetProfileByName. END. Wynik: != NULL. ",
      "INFO. Funkcja: mrvDeleteObject. BEGIN. ",
      "INFO. Funkcja: mrvDeleteObject. END. Wynik: 0. ",
      "INFO. Funkcja: mrvCreateProfile. BEGIN. ",
      "INFO. Funkcja: mrvCreateProfile. END. Wynik: != NULL. ",
      "INFO. Funkcja: mrvGetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileAttr. END. Wynik: 133. ",
      "INFO. Funkcja: mrvGetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvGetProfileAttr. END. Wynik: 133. ",
      "INFO. Funkcja: mrvSetProfileAttr. BEGIN. ",
      "INFO. Funkcja: mrvSetProfileAttr. END. Wynik: 0. ",
      "INFO. Funkcja: mrvGetProfileAttr. BEGIN. ",
      "ERROR. Funkcja: mrvGetProfileAttr. END. Wynik: 133. ",
      "INFO. Funkcja: mrvDeleteObject. BEGIN. ",
      "INFO. Funkcja: mrvDeleteObject. END. Wynik: 0. ",
  };
  const std::string path = m_dir + "/cwd/morvelan.log";
  const std::vector<std::string> got = entries(path);
  for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i)
    EXPECT_EQ(i < expected.size() ? expected[i] : "(none)", i < got.size() ? got[i] : "(none)") << "entry " << i;
  EXPECT_EQ(std::string::npos, apitest::slurp(path).find(kSecret));
}

TEST_F(CallLogSession, LogOffWritesNoFile)
{
  for (const char* setting : {static_cast<const char*>(nullptr), "", "off"}) {
    SCOPED_TRACE(setting ? setting : "(unset)");
    runSession(setting);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir + "/cwd"));
    std::filesystem::remove(m_dir + "/conf/user.conf");
  }
}

}  // namespace
