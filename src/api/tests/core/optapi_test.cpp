// Context options on a context without a profile: the translated ids, the
// session values of the configuration, the process-wide option, text options,
// the token choice and the library information string.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/api/tests/core/api_testutil.h"

#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/src/tsl/tslmanager.h"

namespace {

// Takes the report by its stored length and does not count on a closing zero.
std::string reportOf(MRVctx& ctx)
{
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Something a caller may pass that is not a context, as large as one.
struct Foreign {
  // The filler is not zero, so this differs from an empty context as well as from a real one. The
  // last byte ends any reading of the bytes as text.
  Foreign() { std::memset(bytes, 'A', sizeof bytes); bytes[sizeof bytes - 1] = 0; }
  char bytes[sizeof(MRVctx)];
};

// Restores the process-wide option after a test that changes it.
struct WgetGuard {
  // The value is read when the guard is created, so the guard has to stand before the first
  // change. The destructor also runs when a failed ASSERT leaves the test early.
  bool saved = TSLManager::getInstance()->useWget();
  ~WgetGuard() { TSLManager::getInstance()->setUseWget(saved); }
};

struct OptCase {
  const char* name;
  long id;
  long value;
  int setRc;
  // Differs from setRc when a set is refused but the option has a value anyway: a refused hash
  // gives 20, then reads 0 with the default 4. Option 25 has no default, so after a refused set
  // its read gives 100.
  int getRc;     // of the read after the set
  // For option 25 the high byte is the scheme and the low byte the hash in the numbering of option
  // 15: 0x0305 is ECDSA with SHA-384. The rows 0x10104 and 0x100000000 would look valid if their
  // upper bits were dropped, so their refusal shows that the whole value is checked.
  long readBack; // when getRc is 0
};

// Each row on a fresh context: set, then read back.
const OptCase kOptCases[] = {
    {"no option", 1, 0, 20, 20, 0},
    {"signer mode put", 2, 4, 0, 0, 4},
    {"signer mode not put", 2, 3, 0, 0, 3},
    {"signer mode raw 1 refused", 2, 1, 20, 0, 4},
    {"signer mode raw 0 refused", 2, 0, 20, 0, 4},
    {"hash SHA-256", 15, 4, 0, 0, 4},
    {"hash SHA-1", 15, 1, 0, 0, 1},
    {"hash RIPEMD-160", 15, 8, 0, 0, 8},
    {"hash SHA3-512", 15, 12, 0, 0, 12},
    {"hash MD5 refused", 15, 2, 20, 0, 4},
    {"hash RIPEMD-128 refused", 15, 7, 20, 0, 4},
    {"hash 0 refused", 15, 0, 20, 0, 4},
    {"hash 13 refused", 15, 13, 20, 0, 4},
    {"second hash SHA-384", 53, 5, 0, 0, 5},
    {"second hash MD5 refused", 53, 2, 20, 0, 4},
    {"sym 3DES", 21, 2, 0, 0, 2},
    {"sym AES-128", 21, 4, 0, 0, 4},
    {"sym AES-192", 21, 5, 0, 0, 5},
    {"sym AES-256", 21, 6, 0, 0, 6},
    {"sym 3 refused", 21, 3, 20, 0, 6},
    {"sym 1 refused", 21, 1, 20, 0, 6},
    {"remember-PIN time passes through", 5, 7, 0, 0, 7},
    {"value beyond int refused", 5, 0x100000000L, 20, 0, 0},
    {"RSA PKCS#1 v1.5 SHA-256 without a key", 25, 0x0104, 0, 0, 0x0104},
    {"RSA-PSS SHA-256 without a key", 25, 0x0404, 0, 0, 0x0404},
    {"ECDSA SHA-384 without a key", 25, 0x0305, 0, 0, 0x0305},
    {"DSA RIPEMD-160 without a key", 25, 0x0208, 0, 0, 0x0208},
    {"DSA SHA-256 has no signature algorithm", 25, 0x0204, 159, 100, 0},
    {"ECDSA RIPEMD-160 has no signature algorithm", 25, 0x0308, 159, 100, 0},
    {"scheme 5 refused", 25, 0x0504, 20, 100, 0},
    {"scheme 0 refused", 25, 0x0004, 20, 100, 0},
    {"scheme with MD5 refused", 25, 0x0102, 20, 100, 0},
    {"scheme with hash 0 refused", 25, 0x0300, 20, 100, 0},
    {"scheme value beyond two bytes", 25, 0x10104, 20, 100, 0},
    {"negative scheme value", 25, -1, 20, 100, 0},
    {"unknown id", 9999, 1, 20, 20, 0},
    {"negative id", -3, 1, 20, 20, 0},
};

}  // namespace

TEST(CoreOptTable, SetThenReadBack)
{
  for (const OptCase& c : kOptCases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop, so that no row sees what the one before it has set.
    MRVctx ctx;
    EXPECT_EQ(mrvSetOptionAPI(&ctx, c.id, c.value), c.setRc);
    // No option reads as -77, so finding it afterwards proves that a failed read did not write to
    // the output.
    long out = -77;
    EXPECT_EQ(mrvGetOptionAPI(&ctx, c.id, &out), c.getRc);
    if (c.getRc == 0)
      EXPECT_EQ(out, c.readBack);
    else
      EXPECT_EQ(out, -77);
  }
}

TEST(CoreOptTable, TranslatedValuesReachTheConfiguration)
{
  MRVctx ctx;
  // The interface numbering differs from the library's: option 12 is SHA3-512.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 15, 12), 0);
  // The last argument selects between the two hashes: false for option 15, true for option 53 as
  // used below.
  EXPECT_EQ(ctx.cfgManager.getHashAlgo(false, true, false), LV_HASH_DHF_ALGO_SHA3_512);
  // The second hash is its own value.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 53, 1), 0);
  EXPECT_EQ(ctx.cfgManager.getHashAlgo(false, true, true), LV_HASH_DHF_ALGO_SHA1);
  EXPECT_EQ(ctx.cfgManager.getHashAlgo(false, true, false), LV_HASH_DHF_ALGO_SHA3_512);
  long out = 0;
  // Setting option 53 in between has not disturbed option 15.
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 15, &out), 0);
  EXPECT_EQ(out, 12);

  // Signer mode 4 is stored as 1 and 3 as 0.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 2, 3), 0);
  EXPECT_EQ(ctx.cfgManager.getIntOpt(2), 0);
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 2, 4), 0);
  EXPECT_EQ(ctx.cfgManager.getIntOpt(2), 1);
  // A stored mode outside 0 and 1 reads as 0.
  ctx.cfgManager.setIntOpt(2, 9, true);
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 2, &out), 0);
  EXPECT_EQ(out, 0);

  ASSERT_EQ(mrvSetOptionAPI(&ctx, 21, 4), 0);
  // The interface's number 4 has to arrive as the identifier of AES-128 in CBC mode.
  EXPECT_TRUE(ctx.cfgManager.getCfgFile().getSymAlgo(false) == OID_AES128_CBC);
}

TEST(CoreOptTable, SignatureSchemeSetsTheSessionHash)
{
  MRVctx ctx;
  // Starts from SHA-1, so the 6 read below can only come from the scheme.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 15, 1), 0);
  // 0x0306 is scheme 3, ECDSA, with hash 6, SHA-512. Setting it also moves the session hash, and
  // the algorithm identifier below is built from the same choice.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 25, 0x0306), 0);
  long out = 0;
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 15, &out), 0);
  EXPECT_EQ(out, 6);
  AlgorithmIdentifier id;
  ASSERT_TRUE(ctx.cfgManager.getSignatureAlgorithmIdentifier(id, false));
  EXPECT_TRUE(id.algorithm == "1.2.840.10045.4.3.4");  // ecdsa-with-SHA512
  // A later hash choice rewrites the scheme's hash.
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 15, 4), 0);
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 25, &out), 0);
  EXPECT_EQ(out, 0x0304);
  // Authentication without a signing key leaves nothing to check against.
  ctx.authDone = 1;
  EXPECT_EQ(mrvSetOptionAPI(&ctx, 25, 0x0104), 0);
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 25, &out), 0);
  EXPECT_EQ(out, 0x0104);
}

TEST(CoreOptTable, PassThroughValuesAreSessionOnly)
{
  MRVctx ctx;
  // The starting value is read from the configuration instead of being written into the test, and
  // adding 3 makes sure that the session value differs from it.
  const int stored = ctx.cfgManager.getCfgFile().getIntOpt(5);
  ASSERT_EQ(mrvSetOptionAPI(&ctx, 5, stored + 3), 0);
  EXPECT_EQ(ctx.cfgManager.getIntOpt(5), stored + 3);
  // The set lands in the session layer of cfgManager; the configuration below it keeps its value,
  // which is also what a new context reads.
  EXPECT_EQ(ctx.cfgManager.getCfgFile().getIntOpt(5), stored);
  // Another context does not see it.
  MRVctx other;
  long out = 0;
  EXPECT_EQ(mrvGetOptionAPI(&other, 5, &out), 0);
  EXPECT_EQ(out, stored);
}

TEST(CoreOptTable, SkipSigInfoLivesInTheContext)
{
  MRVctx ctx;
  long out = -77;
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 31, &out), 0);
  EXPECT_EQ(out, 0);
  // The option is kept as a flag: any value but 0 turns it on, so 5 reads back as 1. The inner
  // call at the end treats -1 the same way.
  EXPECT_EQ(mrvSetOptionAPI(&ctx, 31, 5), 0);
  EXPECT_TRUE(ctx.skipSigInfo);
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 31, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(mrvSetOptionAPI(&ctx, 31, 0), 0);
  EXPECT_FALSE(ctx.skipSigInfo);
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 31, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(mrvSetCtxOption(&ctx, 31, -1), 0);
  EXPECT_TRUE(ctx.skipSigInfo);
}

TEST(CoreOptGlobal, DownloadMethodIsProcessWide)
{
  WgetGuard guard;
  long out = -1;
  // Option 44 works without a context, whereas an ordinary id with a null context gives 20.
  EXPECT_EQ(mrvSetOptionAPI(nullptr, 44, 1), 0);
  EXPECT_EQ(mrvGetOptionAPI(nullptr, 44, &out), 0);
  EXPECT_EQ(out, 1);
  MRVctx a;
  MRVctx b;
  out = -1;
  EXPECT_EQ(mrvGetOptionAPI(&b, 44, &out), 0);
  EXPECT_EQ(out, 1);
  // Set through one context and read through the other: the value lives in the one TSLManager, not
  // in a or b.
  EXPECT_EQ(mrvSetOptionAPI(&a, 44, 0), 0);
  EXPECT_FALSE(TSLManager::getInstance()->useWget());
  EXPECT_EQ(mrvGetOptionAPI(&b, 44, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(mrvGetOptionAPI(nullptr, 44, nullptr), 20);
  EXPECT_TRUE(isGlobalOption(44));
  EXPECT_FALSE(isGlobalOption(5));
  EXPECT_EQ(mrvSetGlobalOption(5, 1), 20);
  EXPECT_EQ(mrvGetGlobalOption(5, &out), 20);
  // The context forms do not know it.
  EXPECT_EQ(mrvSetCtxOption(&a, 44, 1), a.cfgManager.getCfgFile().isSuchIntOpt(44) ? 0 : 20);
  EXPECT_FALSE(TSLManager::getInstance()->useWget());
}

TEST(CoreOptFrame, BadHandlesAndArguments)
{
  Foreign foreign;
  MRVctx* bad = reinterpret_cast<MRVctx*>(&foreign);
  // Stays 5 to the end of the refused calls, which shows that none of them wrote an answer.
  long out = 5;
  EXPECT_EQ(mrvSetOptionAPI(nullptr, 5, 1), 20);
  EXPECT_EQ(mrvSetOptionAPI(bad, 5, 1), 21);
  EXPECT_EQ(mrvGetOptionAPI(nullptr, 5, &out), 20);
  EXPECT_EQ(mrvGetOptionAPI(bad, 5, &out), 21);
  // The outer and the inner forms are called directly, since each has to check the handle itself:
  // 20 for null, 21 for something that is not a context.
  EXPECT_EQ(mrvSetCtxOption(bad, 5, 1), 21);
  EXPECT_EQ(mrvGetCtxOption(nullptr, 5, &out), 20);
  EXPECT_EQ(mrvSetOption(bad, 5, 1), 21);
  EXPECT_EQ(mrvGetOption(nullptr, 5, &out), 20);
  EXPECT_EQ(mrvSetTextOptionAPI(bad, 36, "x"), 21);
  // The text getters have no return code, so a bad handle shows as a null pointer.
  EXPECT_EQ(mrvGetTextOptionAPI(bad, 36), nullptr);
  EXPECT_EQ(mrvGetTextOption(nullptr, 36), nullptr);
  EXPECT_EQ(mrvSetTokenSnAPI(bad, "x", 1), 21);
  EXPECT_EQ(out, 5);
  MRVctx ctx;
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 5, nullptr), 20);
  EXPECT_EQ(mrvGetCtxOption(&ctx, 5, nullptr), 20);
}

TEST(CoreOptFrame, CallResetsReportAndWarnings)
{
  MRVctx ctx;
  mrvAddTextToReportAPI(&ctx, "old", 3);
  ctx.warnings = 4;
  // The reset happens at the start of a call, so after a successful one the old report and
  // warnings are gone. The read below does the same but keeps the option value 2 that was set
  // here.
  EXPECT_EQ(mrvSetOptionAPI(&ctx, 5, 2), 0);
  EXPECT_EQ(reportOf(ctx), "");
  EXPECT_EQ(ctx.warnings, 0u);

  mrvAddTextToReportAPI(&ctx, "old", 3);
  ctx.warnings = 4;
  long out = 0;
  EXPECT_EQ(mrvGetOptionAPI(&ctx, 5, &out), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(reportOf(ctx), "");
  EXPECT_EQ(ctx.warnings, 0u);
}

TEST(CoreOptText, SetAndReadSessionTexts)
{
  MRVctx ctx;
  // An option that was not set reads as null, not as an empty text. Setting null later brings it
  // back to this state.
  EXPECT_EQ(mrvGetTextOptionAPI(&ctx, 36), nullptr);
  EXPECT_EQ(mrvSetTextOptionAPI(&ctx, 36, "value one"), 0);
  EXPECT_STREQ(mrvGetTextOptionAPI(&ctx, 36), "value one");
  EXPECT_STREQ(mrvGetTextOption(&ctx, 36), "value one");
  EXPECT_EQ(mrvSetTextOption(&ctx, 36, nullptr), 0);
  EXPECT_EQ(mrvGetTextOptionAPI(&ctx, 36), nullptr);
  // Ids that are no text options are refused.
  EXPECT_EQ(mrvSetTextOptionAPI(&ctx, 5, "x"), 20);
  EXPECT_EQ(mrvSetTextOptionAPI(&ctx, -1, "x"), 20);
  // For the getter, an id that is no text option looks the same as an unset one; only the setter
  // tells them apart with 20.
  EXPECT_EQ(mrvGetTextOptionAPI(&ctx, 5), nullptr);
}

TEST(CoreOptToken, IdentificationChecks)
{
  // 48 characters are the least that is accepted: 47 are refused with 20, and of a longer text the
  // first 48 are kept.
  const std::string ident48(48, 'S');
  const std::string ident47(47, 'S');
  MRVctx ctx;
  // The text is valid here, so the 22 comes from the missing login alone.
  EXPECT_EQ(mrvSetTokenSnAPI(&ctx, ident48.c_str(), 1), 22);
  ctx.authDone = 1;
  EXPECT_EQ(mrvSetTokenSnAPI(&ctx, ident47.c_str(), 1), 20);
  EXPECT_EQ(mrvSetTokenSnAPI(&ctx, nullptr, 1), 20);
  // The two refused calls have left the descriptor empty.
  EXPECT_EQ(ctx.keyManager.sgnTokenDesc[0], '\0');
  const std::string longer = ident48 + "tail";
  EXPECT_EQ(mrvSetTokenSn(&ctx, longer.c_str(), 1), 0);
  EXPECT_EQ(std::string(ctx.keyManager.sgnTokenDesc), ident48);
  const std::string dec(48, 'D');
  // The last argument picks the token: 1 sets the one for signing, 0 the one for decryption.
  // Setting one leaves the other as it was.
  EXPECT_EQ(mrvSetTokenSnAPI(&ctx, dec.c_str(), 0), 0);
  EXPECT_EQ(std::string(ctx.keyManager.sgnTokenDesc), ident48);
  EXPECT_EQ(std::string(ctx.keyManager.decTokenDesc), dec);
}

TEST(CoreOptLibraryInfo, TextAndBufferSize)
{
  const std::string expected = "MORVELAN 3.9.26.31 (K.2025112802, 0000-00-00#000000000) "
                               "Copyright (C) 2025 MORVELAN developers. All rights reserved.";
  // The eight extra characters lie beyond the size that is passed in, so a write past the end
  // shows as a changed '#'.
  std::string buf(expected.size() + 8, '#');
  // Exactly the string's length leaves no room for the zero: untouched.
  EXPECT_EQ(mrvLibraryInfoAPI(&buf[0], static_cast<int>(expected.size())), 20);
  EXPECT_EQ(buf, std::string(expected.size() + 8, '#'));
  // One byte more than the text is the smallest size that works, because the closing zero needs
  // room too.
  EXPECT_EQ(mrvLibraryInfo(&buf[0], static_cast<int>(expected.size()) + 1), 0);
  EXPECT_STREQ(buf.c_str(), expected.c_str());
  EXPECT_EQ(buf[expected.size() + 1], '#');
  EXPECT_EQ(mrvLibraryInfoAPI(nullptr, 100), 20);
  EXPECT_EQ(mrvLibraryInfoAPI(&buf[0], 0), 20);
  EXPECT_EQ(mrvLibraryInfoAPI(&buf[0], -5), 20);
}

namespace {

// A log line without its time stamp and thread id.
std::string unstamped(const std::string& line)
{
  const std::size_t tag = line.find(". ");
  const std::size_t stampLength = 20;  // "YYYY-MM-DD HH:MM:SS "
  const std::size_t thread = line.find(". tid ");
  const std::size_t colon = thread == std::string::npos ? thread : line.find(": ", thread);
  // The last condition keeps the length computed below from going under zero, which would wrap to
  // a huge value in an unsigned type. A line of another shape comes back marked, so it shows up in
  // the comparison instead of being cut wrongly.
  if (tag == std::string::npos || colon == std::string::npos || thread < tag + 2 + stampLength)
    return "odd line: " + line;
  return line.substr(0, tag + 2) + line.substr(tag + 2 + stampLength, thread + 2 - (tag + 2 + stampLength)) +
         line.substr(colon + 2);
}

// The reads of one session; 0 when every answer is as expected.
int optionSession()
{
  MRVctx ctx;
  long v = 0;
  if (mrvGetOption(&ctx, 5, &v) != 0)
    return 1;
  if (mrvGetOption(&ctx, 9999, &v) != 20)
    return 2;
  if (mrvGetOption(&ctx, 5, nullptr) != 20)
    return 3;
  if (mrvSetOption(&ctx, 15, 2) != 20)
    return 4;
  return 0;
}

}  // namespace

// The setting of the call log is read once per process, so the session runs in
// a child.
TEST(CoreOptLog, ReadWritesBeginAndEndOfTheInnerCall)
{
  // In this style the child starts the test program again and runs this test from its beginning,
  // so the lines before EXPECT_EXIT are executed in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes the parent's directory to the child. Without it the child would make a directory of its
  // own, and the parent would look for the log in the wrong place.
  const char* kDirVar = "MRVAPI_OPTLOG_TEST_DIR";
  // Stays null in the child, so the parent alone owns the directory and it lasts until the log has
  // been read.
  std::unique_ptr<apitest::TempDir> own;
  std::string dir;
  if (const char* inherited = std::getenv(kDirVar)) {
    dir = inherited;
  } else {
    own = std::make_unique<apitest::TempDir>();
    dir = own->path();
    ::setenv(kDirVar, dir.c_str(), 1);
  }
  // Both processes come through here; create_directories accepts a directory that already exists.
  std::filesystem::create_directories(dir + "/cwd");
  std::filesystem::create_directories(dir + "/conf");
  // HOME and the log setting are changed in the child alone, before the first library call of the
  // session. The log goes to the working directory, hence the chdir. The code 99 lies outside the
  // numbers of optionSession, so a failed chdir can be told from a wrong answer.
  EXPECT_EXIT(
      {
        ::setenv("HOME", (dir + "/conf").c_str(), 1);
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        if (::chdir((dir + "/cwd").c_str()) != 0)
          ::_exit(99);
        ::_exit(optionSession());
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kDirVar);
  std::vector<std::string> got;
  for (const std::string& line : apitest::lines(dir + "/cwd/morvelan.log"))
    got.push_back(unstamped(line));
  // An unknown id returns early: no end entry of the inner call. A null
  // output never reaches it.
  const std::vector<std::string> expected = {
      "INFO. Funkcja: mrvGetOption. BEGIN. ",
      "INFO. Funkcja: mrvGetOptionInt optionType: 5. BEGIN. ",
      // The configuration's own lines for the question whether the id is known.
      "INFO. Funkcja: MRVCfgFile::isSuchIntOpt: 5. BEGIN. ",
      "INFO. Funkcja: m_intOptMap size: 45. MRVCfgFile::isSuchIntOpt. ",
      "INFO. Funkcja: MRVCfgFile::isSuchIntOpt return true. END . ",
      "INFO. Funkcja: mrvGetOptionInt. MRV_OK. ",
      "INFO. Funkcja: mrvGetOption. END. Wynik: 0. ",
      "INFO. Funkcja: mrvGetOption. BEGIN. ",
      "INFO. Funkcja: mrvGetOptionInt optionType: 9999. BEGIN. ",
      "INFO. Funkcja: MRVCfgFile::isSuchIntOpt: 9999. BEGIN. ",
      "INFO. Funkcja: m_intOptMap size: 45. MRVCfgFile::isSuchIntOpt. ",
      "INFO. Funkcja: MRVCfgFile::isSuchIntOpt return false. END . ",
      "ERROR. Funkcja: mrvGetOption. END. Wynik: 20. ",
      "INFO. Funkcja: mrvGetOption. BEGIN. ",
      "ERROR. Funkcja: mrvGetOption. END. Wynik: 20. ",
      "INFO. Funkcja: mrvSetOption. BEGIN. ",
      "ERROR. Funkcja: mrvSetOption. END. Wynik: 20. ",
  };
  // Compares the whole log, so an extra, missing or moved line fails as well. The refused set of
  // option 15 leaves just its outer pair of lines. The texts include the size 45 of the option
  // map, so a change of that count has to be carried over to them.
  EXPECT_EQ(got, expected);
}
