// PIN changes, PIN queries and expiry, the device session and the key
// manager's generator, through the logged entry points on SoftHSM tokens and
// PKCS#12 key files. The clock-dependent cases run again in a child process
// under libfaketime, whose clock they move through its timestamp file.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/api/tests/core/ctx_fixture.h"
#include "suite_need.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/messages/msgctxapi.h"
#include "src/api/xml/mvxmlapi.h"
#include "suite_faketime.h"

namespace {

using ctxtest::CoreCtx;
using ctxtest::kModule;
using ctxtest::kPin;
using ctxtest::le8;
using ctxtest::reportOf;

using suitetest::kFaketimeLib;
// Set in the child run: the path of the file libfaketime reads the clock from.
constexpr const char* kClockFileVar = "MRV_TEST_FAKETIME_CLOCK";

const char* clockFile() { return std::getenv(kClockFileVar); }

// Freezes the child's clock at `when` ("YYYY-MM-DD hh:mm:ss", UTC).
void setClock(const std::string& when) { suitetest::writeFile(clockFile(), when + "\n"); }

// Runs the current test again in a child process with the variables of `env`
// added, and fails when the child fails.
void rerunInChild(const std::vector<std::pair<std::string, std::string>>& env)
{
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (const auto& v : env)
      ::setenv(v.first.c_str(), v.second.c_str(), 1);
    ::unsetenv("GTEST_OUTPUT");
    ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "the child run ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the child run failed (its output is above)";
}

// Runs the current test again under libfaketime, its clock frozen at `start`
// and read from a file that the child finds in kClockFileVar.
void rerunUnderFaketime(const std::string& start)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  suitetest::ScratchDir dir;
  const std::string file = dir.file("clock");
  suitetest::writeFile(file, start + "\n");
  std::string preload = kFaketimeLib;
  if (const char* old = std::getenv("LD_PRELOAD"))
    preload += std::string(":") + old;
  // The sanitizer runtime need not come first among the preloaded libraries.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"))
    asan = std::string(old) + ":" + asan;
  rerunInChild({{"LD_PRELOAD", preload},
                {"ASAN_OPTIONS", asan},
                {"FAKETIME_TIMESTAMP_FILE", file},
                {"FAKETIME_NO_CACHE", "1"},
                {kClockFileVar, file}});
}

std::vector<std::string> lines(const std::string& path)
{
  std::vector<std::string> out;
  std::istringstream in(suitetest::readFile<std::string>(path));
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

// "2030-01-01 00:00:00" plus `seconds`, in the clock file's form.
std::string at(long seconds)
{
  std::time_t t = 1893456000 + seconds;  // 2030-01-01 00:00:00 UTC
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string utcText(std::time_t t)
{
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S00", &tm);
  return text;
}

// An 8-byte flag of the context's profile.
std::string profileFlag(const MRVctx* ctx, long id)
{
  char value[8] = {};
  long length = sizeof value;
  const MrvProfile* p = ctx->cfgManager.getProfile();
  if (p == nullptr || p->getAttr(id, value, &length) != 0)
    return "<none>";
  return std::string(value, sizeof value);
}

std::string reportText(MRVctx* ctx)
{
  const char* text = mrvReportText(ctx);
  return text != nullptr ? text : "";
}

// The fake PKCS#11 module and its knobs, reset when the scope ends.
class FakeModule {
public:
  FakeModule() : handle_(dlopen(FAKEP11_PATH, RTLD_NOW))
  {
    if (handle_ != nullptr) {
      reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "fakep11_reset"));
      set_ = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(handle_, "fakep11_set"));
    }
    if (reset_ != nullptr)
      reset_();
  }
  ~FakeModule()
  {
    if (reset_ != nullptr)
      reset_();
    PKCS11Device::unloadHandles();
    if (handle_ != nullptr)
      dlclose(handle_);
  }
  FakeModule(const FakeModule&) = delete;
  FakeModule& operator=(const FakeModule&) = delete;

  bool ok() const { return reset_ != nullptr && set_ != nullptr; }
  void set(const char* knob, unsigned long value) { set_(knob, value); }
  static std::string path() { return FAKEP11_PATH; }

private:
  void* handle_;
  void (*reset_)() = nullptr;
  void (*set_)(const char*, unsigned long) = nullptr;
};

class PinSession : public CoreCtx {
protected:
  // A profile for a copy of the suite's key file, so that a PIN change does not
  // reach the other tests.
  MrvProfile* keyFileCopy(const std::string& path)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(material_->dir, "cp soft.p12 '" + path + "'", out)) << out;
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("PIN_SESSION_FILE")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, path));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    return p;
  }
  // An authenticated context of the key file at `path`.
  MRVctx* authenticatedFile(const std::string& path, const char* pin = kPin)
  {
    MRVctx* ctx = init(keyFileCopy(path), 0);
    if (ctx == nullptr)
      return nullptr;
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, pin));
    EXPECT_EQ(0, mrvAuthenticateEx(ctx, 0));
    return ctx;
  }
  // Whether openssl opens every bag of the key file with `pin`.
  static bool opensslOpens(const std::string& path, const std::string& pin)
  {
    std::string out;
    return suitetest::run(material_->dir,
                          "openssl pkcs12 -legacy -in '" + path + "' -passin 'pass:" + pin + "' -nodes -out /dev/null", out);
  }
  void end(MRVctx* ctx)
  {
    for (auto it = live.begin(); it != live.end(); ++it)
      if (*it == ctx) {
        live.erase(it);
        break;
      }
    EXPECT_EQ(0, mrvDeinit(ctx));
  }
};

// A changed PIN re-encrypts the key file: openssl opens it with the new PIN
// only, the cache holds the new PIN, and a fresh context authenticates with it
// and refuses the old one.
TEST_F(PinSession, NewPinReencryptsTheKeyFile)
{
  struct Row {
    const char* name;
    bool utf8;
    const char* newPin;
  } rows[] = {
      {"system code page", false, "5678"},
      {"UTF-8 with Polish letters", true, "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = scratch.file("copy" + std::to_string(n++) + ".p12");
    MRVctx* ctx = authenticatedFile(path);
    ASSERT_NE(nullptr, ctx);
    mrvAddTextToReport(ctx, "kept", 4);
    ASSERT_EQ(0, r.utf8 ? mrvSetNewPINUtf8(ctx, r.newPin) : mrvSetNewPIN(ctx, r.newPin));
    EXPECT_NE(std::string::npos, reportText(ctx).find("kept")) << "the report is not the call's";
    EXPECT_TRUE(opensslOpens(path, r.newPin));
    EXPECT_FALSE(opensslOpens(path, kPin));
    ASSERT_TRUE(ctx->pins[0].stored);
    EXPECT_EQ(r.newPin, std::string(ctx->pins[0].value.data(), ctx->pins[0].value.size()));
    end(ctx);

    MrvProfile* again = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    ASSERT_EQ(0, again->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, path));
    ASSERT_EQ(0, again->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    MRVctx* fresh = init(again, 0);
    ASSERT_NE(nullptr, fresh);
    ASSERT_EQ(0, mrvStorePIN(fresh, 1, kPin));
    EXPECT_EQ(46, mrvAuthenticateEx(fresh, 0));
    ASSERT_EQ(0, mrvStorePINUtf8(fresh, 1, r.newPin));
    EXPECT_EQ(0, mrvAuthenticateEx(fresh, 0));
    end(fresh);
  }
}

// What a PIN change refuses, before the key file is touched.
TEST_F(PinSession, NewPinRefusals)
{
  const std::string path = scratch.file("refusals.p12");
  MRVctx* notAuth = init(keyFileCopy(path), 0);
  ASSERT_NE(nullptr, notAuth);
  MRVctx* token = init(tokenProfile(kModule, "main"), 2);
  ASSERT_NE(nullptr, token);
  ASSERT_EQ(0, mrvStorePIN(token, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(token, 0));
  MRVctx* cleaned = authenticatedFile(scratch.file("cleaned.p12"));
  ASSERT_NE(nullptr, cleaned);
  ASSERT_EQ(0, mrvCleanPIN(cleaned, 1));
  char foreign[64] = "not a context";

  struct Row {
    const char* name;
    MRVctx* ctx;
    const char* pin;
    int result;
  } rows[] = {
      {"null PIN", cleaned, nullptr, 20},
      {"empty PIN", cleaned, "", 20},
      {"foreign handle", reinterpret_cast<MRVctx*>(foreign), "5678", 21},
      {"not authenticated", notAuth, "5678", 22},
      {"token profile", token, "5678", 137},
      {"no PIN in the cache", cleaned, "5678", 22},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.result, mrvSetNewPIN(r.ctx, r.pin));
    EXPECT_EQ(r.result, mrvSetNewPINUtf8(r.ctx, r.pin));
  }
  EXPECT_TRUE(opensslOpens(path, kPin));
  EXPECT_TRUE(opensslOpens(scratch.file("cleaned.p12"), kPin));
  EXPECT_STREQ("not a context", foreign);
}

// Which PINs an operation still needs, by profile, cache and PIN pad.
TEST_F(PinSession, PinInfoNamesTheMissingPins)
{
  struct Row {
    const char* name;
    bool token;
    int operation;
    long storeType;  // 0: none
    int rememberMinutes;
    bool keepPins;
    int configuredPad;  // -1: derived from the module; else attribute 21
    long needed;
    long fileKey;
    bool stillStored;
  } rows[] = {
      {"key file, nothing cached", false, 2, 0, 0, false, -1, 1, 1, false},
      {"key file, PIN remembered", false, 2, 1, 10, false, -1, 0, 1, true},
      {"key file, one-use PIN stays for its use", false, 2, 1, 0, false, -1, 0, 1, true},
      {"key file, PIN kept for the key manager", false, 2, 1, 0, true, -1, 0, 1, true},
      {"key file, trust-point medium", false, 8, 0, 0, false, -1, 0, 0, false},
      {"token, signing", true, 2, 0, 0, false, -1, 1, 0, false},
      {"token, signing PIN remembered", true, 2, 1, 10, false, -1, 0, 0, true},
      {"token, sealing", true, 16, 0, 0, false, -1, 64, 0, false},
      {"token, sealing password remembered", true, 16, 64, 10, false, -1, 0, 0, false},
      {"token, configured PIN pad", true, 2, 0, 0, false, 1, 0, 0, false},
      {"token, configured without PIN pad", true, 2, 0, 0, false, 0, 1, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrvProfile* p = r.token ? tokenProfile(kModule, "main") : fileProfile();
    if (r.configuredPad >= 0) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_AUTO_EXTERN_PINS, le8(1)));
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_EXTERN_SPIN, le8(r.configuredPad)));
    }
    MRVctx* ctx = init(p, r.token ? 2 : 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 5, r.rememberMinutes));
    if (r.storeType != 0) {
      // The seal's password is taken in UTF-8 only.
      ASSERT_EQ(0, r.storeType == 64 ? mrvStorePINUtf8(ctx, r.storeType, kPin) : mrvStorePIN(ctx, r.storeType, kPin));
    }
    ctx->keepPins = r.keepPins;
    long needed = -1, fileKey = -1;
    EXPECT_EQ(0, mrvGetPINInfo(ctx, r.operation, &needed, &fileKey));
    EXPECT_EQ(r.needed, needed);
    EXPECT_EQ(r.fileKey, fileKey);
    EXPECT_EQ(r.stillStored, ctx->pins[0].stored);
    EXPECT_FALSE(ctx->keepPins) << "the query ends the key manager's hold";
    if (r.token && r.configuredPad < 0) {
      EXPECT_EQ(le8(0), profileFlag(ctx, MRVPROFILE_ATTR_EXTERN_SPIN)) << "SoftHSM has no PIN pad";
      EXPECT_EQ(le8(0), profileFlag(ctx, MRVPROFILE_ATTR_EXTERN_DPIN));
    }
    end(ctx);
    PKCS11Device::unloadHandles();
  }

  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  long needed = 0, fileKey = 0;
  EXPECT_EQ(20, mrvGetPINInfo(ctx, 3, &needed, &fileKey));
  EXPECT_EQ(20, mrvGetPINInfo(ctx, 2, nullptr, &fileKey));
  EXPECT_EQ(20, mrvGetPINInfo(ctx, 2, &needed, nullptr));
  char foreign[64] = "not a context";
  EXPECT_EQ(21, mrvGetPINInfo(reinterpret_cast<MRVctx*>(foreign), 2, &needed, &fileKey));
}

// A PIN that serves one use (option 5 at 0) is not erased by asking which
// PINs are missing: it stays through any number of queries and the
// authentication, signs once on the token without being stored again, and
// is gone after that use: the next query names it and the next signature
// finds it missing. A PIN stored again goes with the logout, as does the key
// manager's copy.
TEST_F(PinSession, OneUsePinOutlivesQueriesUntilItsUse)
{
  MRVctx* ctx = init(tokenProfile(kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOption(ctx, 5, 0));
  ASSERT_EQ(0, mrvSetOption(ctx, 46, 0));
  auto needed = [&]() {
    long n = -1, fileKey = -1;
    EXPECT_EQ(0, mrvGetPINInfo(ctx, 2, &n, &fileKey));
    return n;
  };
  const std::vector<unsigned char> digest(32, 0x5a);
  auto sign = [&]() {
    void* sig = nullptr;
    long length = 0;
    const int rc = mrvSignRawMem(ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, digest.data(), 32, &sig, &length);
    if (sig != nullptr)
      EXPECT_EQ(0, mrvDeleteBuffer(sig, length));
    return rc;
  };
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  EXPECT_EQ(0, needed());
  EXPECT_EQ(0, needed());
  EXPECT_TRUE(ctx->pins[0].stored);
  // The authentication reads the token without a login and keeps it.
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
  EXPECT_EQ(0, needed());
  EXPECT_TRUE(ctx->pins[0].stored);
  EXPECT_EQ(0, sign()) << reportOf(ctx);
  EXPECT_FALSE(ctx->pins[0].stored);
  EXPECT_EQ(1, needed());
  EXPECT_EQ(35, sign());

  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  EXPECT_EQ(0, needed());
  EXPECT_EQ(0, mrvLogoutDevice(ctx));
  EXPECT_FALSE(ctx->pins[0].stored);
  EXPECT_TRUE(ctx->pins[0].value.empty());
  EXPECT_TRUE(ctx->keyManager.sgnPin.empty());
  EXPECT_EQ(1, needed());
  end(ctx);
}

// A PIN kept for later use (remembered for minutes) goes with the logout,
// together with the key manager's copy; the trust-point password stays.
TEST_F(PinSession, LogoutEndsTheTokenPins)
{
  MrvProfile* p = tokenProfile(kModule, "main");
  MRVctx* ctx = init(p, 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOption(ctx, 5, 10));
  ASSERT_EQ(0, mrvSetOption(ctx, 46, 1));
  auto needed = [&]() {
    long n = -1, fileKey = -1;
    EXPECT_EQ(0, mrvGetPINInfo(ctx, 2, &n, &fileKey));
    return n;
  };
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvStorePIN(ctx, 8, "trust"));
  // The authentication logs in with it; the key manager keeps a copy.
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  EXPECT_EQ(0, needed());
  EXPECT_FALSE(ctx->keyManager.sgnPin.empty());
  EXPECT_EQ(0, mrvLogoutDevice(ctx));
  EXPECT_FALSE(ctx->pins[0].stored);
  EXPECT_TRUE(ctx->pins[0].value.empty());
  EXPECT_TRUE(ctx->keyManager.sgnPin.empty());
  EXPECT_TRUE(ctx->pins[2].stored);
  EXPECT_EQ(1, needed());
  end(ctx);
}

// The token's login state as PKCS#11 reports it to a session of its own of
// the same process: the login is the application's, not one session's.
class TokenLoginState {
public:
  TokenLoginState()
  {
    handle_ = dlopen(kModule, RTLD_NOW);
    CK_C_GetFunctionList get =
        handle_ != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle_, "C_GetFunctionList")) : nullptr;
    if (get != nullptr && get(&f_) != CKR_OK)
      f_ = nullptr;
  }
  ~TokenLoginState()
  {
    if (handle_ != nullptr)
      dlclose(handle_);
  }
  TokenLoginState(const TokenLoginState&) = delete;
  TokenLoginState& operator=(const TokenLoginState&) = delete;

  // CKS_RO_USER_FUNCTIONS while the user is logged in to the token "main",
  // CKS_RO_PUBLIC_SESSION when not; ~0 when it cannot be asked.
  CK_STATE state() const
  {
    CK_ULONG count = 0;
    if (f_ == nullptr || f_->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
      return ~CK_STATE(0);
    std::vector<CK_SLOT_ID> slots(count);
    if (f_->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
      return ~CK_STATE(0);
    for (CK_ULONG i = 0; i < count; ++i) {
      CK_TOKEN_INFO info{};
      if (f_->C_GetTokenInfo(slots[i], &info) != CKR_OK ||
          std::string(reinterpret_cast<const char*>(info.label), 5) != "main ")
        continue;
      CK_SESSION_HANDLE session = 0;
      if (f_->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
        return ~CK_STATE(0);
      CK_SESSION_INFO si{};
      const CK_RV rv = f_->C_GetSessionInfo(session, &si);
      (void)f_->C_CloseSession(session);
      return rv == CKR_OK ? si.state : ~CK_STATE(0);
    }
    return ~CK_STATE(0);
  }

private:
  void* handle_ = nullptr;
  CK_FUNCTION_LIST* f_ = nullptr;
};

// A token profile that keeps its session logged in between operations: the
// wipe of a token PIN and the logout log the token out (C_Logout), so that
// its next use logs in with the PIN stored then; without one a signature
// answers 35. The wipe of the decryption PIN logs out as well, and the next
// signature logs in again with the signing PIN still stored; the wipe of a
// PIN that logged nothing in leaves the token logged in.
TEST_F(PinSession, WipeAndLogoutLogTheTokenOut)
{
  struct Row {
    const char* name;
    long mask;  // 0: mrvLogoutDevice
    bool loggedOut;
    int signRc;  // of the next signature
  } rows[] = {
      {"wipe of the signing PIN", MRV_PIN_SIGN_TOKEN, true, 35},
      {"wipe of every PIN", MRV_PIN_ALL, true, 35},
      {"wipe of the decryption PIN", MRV_PIN_DECRYPT_TOKEN, true, 0},
      {"logout", 0, true, 35},
      {"wipe of the trust-point password", MRV_PIN_TRUST_STORE, false, 0},
  };
  const std::vector<unsigned char> digest(32, 0x3c);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrvProfile* p = tokenProfile(kModule, "main");
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(1)));
    MRVctx* ctx = init(p, 2);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 5, 10));
    ASSERT_EQ(0, mrvSetOption(ctx, 46, 1));
    auto sign = [&]() {
      void* sig = nullptr;
      long length = 0;
      const int rc = mrvSignRawMem(ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, digest.data(), 32, &sig, &length);
      if (sig != nullptr)
        EXPECT_EQ(0, mrvDeleteBuffer(sig, length));
      return rc;
    };
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    ASSERT_EQ(0, mrvStorePIN(ctx, 2, kPin));
    ASSERT_EQ(0, mrvStorePIN(ctx, 8, "trust"));
    ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
    ASSERT_EQ(0, sign()) << reportOf(ctx);
    TokenLoginState token;
    ASSERT_EQ(CKS_RO_USER_FUNCTIONS, token.state()) << "the session kept is logged in";
    EXPECT_EQ(0, r.mask != 0 ? mrvCleanPIN(ctx, r.mask) : mrvLogoutDevice(ctx));
    EXPECT_EQ(r.loggedOut ? CKS_RO_PUBLIC_SESSION : CKS_RO_USER_FUNCTIONS, token.state());
    EXPECT_EQ(r.signRc, sign()) << reportOf(ctx);
    // The PIN stored again logs in for the next signature.
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_EQ(0, sign()) << reportOf(ctx);
    EXPECT_EQ(CKS_RO_USER_FUNCTIONS, token.state());
    EXPECT_EQ(0, mrvLogoutDevice(ctx));
    end(ctx);
    PKCS11Device::unloadHandles();
  }
}

// A signing PIN stored while the profile named one token is not offered once
// the profile names another: the query reports it missing and it is gone.
TEST_F(PinSession, SigningPinOfAnotherTokenIsNotOffered)
{
  MRVctx* ctx = init(tokenProfile(kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOption(ctx, 5, 10));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  long needed = -1, fileKey = -1;
  ASSERT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
  EXPECT_EQ(0, needed);
  MrvProfile* profile = ctx->cfgManager.getProfile();
  ASSERT_NE(nullptr, profile);
  ASSERT_EQ(0, profile->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("second")));
  ASSERT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
  EXPECT_EQ(1, needed);
  EXPECT_FALSE(ctx->pins[0].stored);
  KMPin pin;
  bool external = false;
  EXPECT_EQ(41, ctx->getPIN(1, pin, &external, true));
  end(ctx);
}

// A module whose tokens have a PIN pad: the profile learns it, and the signing
// PIN is not asked for.
TEST_F(PinSession, PinPadOfTheModuleIsLearnt)
{
  FakeModule fake;
  ASSERT_TRUE(fake.ok());
  fake.set("token.pinpad", 1);
  MRVctx* ctx = init(tokenProfile(FakeModule::path(), "fake token"), 2);
  ASSERT_NE(nullptr, ctx);
  long needed = -1, fileKey = -1;
  EXPECT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
  EXPECT_EQ(0, needed);
  EXPECT_EQ(le8(1), profileFlag(ctx, MRVPROFILE_ATTR_EXTERN_SPIN));
  EXPECT_EQ(le8(1), profileFlag(ctx, MRVPROFILE_ATTR_EXTERN_DPIN));
  end(ctx);
}

// Under a moved clock: a PIN outlives the remembering time less the margin by
// one second and is erased by the next query, one second short of it stays;
// a remote-signing token's PINs all go when its session is over, one-use PINs
// too, which otherwise no query erases.
TEST_F(PinSession, PinsExpireWithTheClock)
{
  if (clockFile() == nullptr)
    return rerunUnderFaketime(at(0));
  struct Row {
    const char* name;
    int rememberMinutes;
    int margin;
    int sessionSeconds;
    bool remoteToken;
    long age;
    bool kept;
  } rows[] = {
      {"541 s against 10 min less 60 s", 10, 60, 86400, false, 541, false},
      {"539 s against 10 min less 60 s", 10, 60, 86400, false, 539, true},
      {"remote session of 1 h less 60 s, 3541 s on", 600, 60, 3600, true, 3541, false},
      {"remote session of 1 h less 60 s, 3539 s on", 600, 60, 3600, true, 3539, true},
      {"a local token has no session window", 600, 60, 3600, false, 3541, true},
      {"one-use PIN, remote session of 1 h less 60 s, 3541 s on", 0, 60, 3600, true, 3541, false},
      {"one-use PIN, remote session of 1 h less 60 s, 3539 s on", 0, 60, 3600, true, 3539, true},
      {"one-use PIN of a local token, however old", 0, 60, 3600, false, 86400, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setClock(at(0));
    MRVctx* ctx = init(fileProfile(), 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 5, r.rememberMinutes));
    ASSERT_EQ(0, mrvSetOption(ctx, 50, r.margin));
    ASSERT_EQ(0, mrvSetOption(ctx, 51, r.sessionSeconds));
    ctx->keyManager.tolvoToken = r.remoteToken;
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    ASSERT_EQ(0, mrvStorePIN(ctx, 8, "trust"));
    ASSERT_EQ(1893456000, ctx->pins[0].storedAt) << "the clock is not the faked one";
    setClock(at(r.age));
    long needed = -1, fileKey = -1;
    ASSERT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
    EXPECT_EQ(r.kept, ctx->pins[0].stored);
    EXPECT_EQ(r.kept, ctx->pins[2].stored) << "the trust-point PIN ages alike";
    EXPECT_EQ(r.kept ? 0 : 1, needed);
    EXPECT_EQ(r.kept || !r.remoteToken ? 1893456000 : 0, ctx->sessionStart);
    end(ctx);
  }
}

// After the wipe of a key file's signing PIN every signing path answers 22
// (authenticate again): a signature begun before the wipe at its finish and
// at its signature, a stream begun after it, the detached and the XML
// signature; verification goes on without the PIN; stored again and
// authenticated, the context signs again.
TEST_F(PinSession, EverySigningPathAsksForTheWipedPin)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOption(ctx, 18, 1));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
  char data[] = "the data of a wiped PIN";
  const long dataLen = static_cast<long>(sizeof data - 1);
  struct Msg {
    SMIMEctx* m = nullptr;
    ~Msg()
    {
      if (m != nullptr)
        EXPECT_EQ(0, mrvDeleteObject(m));
    }
  };
  const auto release = [](void* p, long n) {
    if (p != nullptr)
      EXPECT_EQ(0, mrvDeleteBuffer(p, n));
  };
  const auto step = [&](SMIMEctx* m) {
    void* out = nullptr;
    long outLen = 0;
    const int rc = mrvProcessMsgStep(m, data, dataLen, &out, &outLen);
    release(out, outLen);
    return rc;
  };
  const auto finish = [&](SMIMEctx* m) {
    void* out = nullptr;
    long outLen = 0;
    const int rc = mrvProcessMsgFinish(m, &out, &outLen);
    release(out, outLen);
    return rc;
  };
  const auto signature = [&](SMIMEctx* m) {
    void* sig = nullptr;
    long sigLen = 0;
    const int rc = mrvCreateMsgSignature(m, &sig, &sigLen);
    release(sig, sigLen);
    return rc;
  };
  const auto detached = [&]() {
    void* sig = nullptr;
    long sigLen = 0;
    const int rc = mrvDetachedSignMessageMem(ctx, data, dataLen, &sig, &sigLen, 0);
    release(sig, sigLen);
    return rc == 10 ? 0 : rc;
  };
  const auto xml = [&]() {
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    MVxmlDoc* d = nullptr;
    const char doc[] = "<Doc>wiped</Doc>";
    EXPECT_EQ(0, mvXmlLoadDocMem(x, doc, static_cast<long>(sizeof doc - 1), nullptr, XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    EXPECT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    const int rc = mvXmlSign(ctx, x, nullptr, nullptr, 0);
    mvXmlFreeCtx(x);
    return rc == 10 ? 0 : rc;
  };

  // Verification needs no PIN: a signature made before the wipe verifies
  // after it as before.
  void* made = nullptr;
  long madeLen = 0;
  const int signedRc = mrvDetachedSignMessageMem(ctx, data, dataLen, &made, &madeLen, 0);
  ASSERT_TRUE(signedRc == 0 || signedRc == 10) << reportOf(ctx);
  const std::vector<unsigned char> madeSignature(static_cast<unsigned char*>(made),
                                                 static_cast<unsigned char*>(made) + madeLen);
  release(made, madeLen);
  const auto verify = [&]() {
    MsgInfo* info = nullptr;
    const int rc = mrvVerifyDetachedSignatureMem(ctx, data, dataLen, madeSignature.data(),
                                                 static_cast<long>(madeSignature.size()), &info);
    if (info != nullptr)
      EXPECT_EQ(0, mrvDeleteObject(info));
    return rc;
  };
  const int verifiedRc = verify();
  ASSERT_LE(verifiedRc, 10) << reportOf(ctx);

  Msg begun;
  ASSERT_EQ(0, mrvCreateMsgCtx(&begun.m, ctx));
  ASSERT_EQ(0, mrvProcessMsgInit(begun.m, MSG_SIGN));
  ASSERT_EQ(0, step(begun.m));
  ASSERT_EQ(0, mrvCleanPIN(ctx, MRV_PIN_SIGN_TOKEN));
  EXPECT_EQ(22, finish(begun.m)) << reportOf(ctx);
  EXPECT_EQ(22, signature(begun.m)) << reportOf(ctx);
  Msg after;
  ASSERT_EQ(0, mrvCreateMsgCtx(&after.m, ctx));
  EXPECT_EQ(22, mrvProcessMsgInit(after.m, MSG_SIGN));
  EXPECT_EQ(22, detached());
  EXPECT_EQ(22, xml()) << reportOf(ctx);
  EXPECT_EQ(verifiedRc, verify()) << reportOf(ctx);
  Msg verifying;
  ASSERT_EQ(0, mrvCreateMsgCtx(&verifying.m, ctx));
  EXPECT_EQ(0, mrvProcessMsgInit(verifying.m, MSG_VER_SIGN)) << reportOf(ctx);

  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
  EXPECT_EQ(0, detached()) << reportOf(ctx);
  EXPECT_EQ(0, xml()) << reportOf(ctx);
  ASSERT_EQ(0, mrvProcessMsgInit(after.m, MSG_SIGN)) << reportOf(ctx);
  ASSERT_EQ(0, step(after.m));
  EXPECT_EQ(0, finish(after.m)) << reportOf(ctx);
  EXPECT_EQ(0, signature(after.m)) << reportOf(ctx);
}

// Under a moved clock, a signing PIN that expires takes what it opened with
// it, as its wipe does: a key file's keys go and the context is no longer
// authenticated (a signature answers 22), a token's kept login is logged out
// (a signature answers 35 without a PIN); the query lists the PIN as needed,
// and the PIN stored again (and, for the key file, the authentication) signs
// again. One second short of the time the key still signs. The remembering
// time is the option's smallest unit (a minute, no margin); a remote-signing
// token's session ends its PINs the same way.
TEST_F(PinSession, ExpiredPinTakesItsKey)
{
  if (clockFile() == nullptr)
    return rerunUnderFaketime(at(0));
  struct Row {
    const char* name;
    bool token;
    int rememberMinutes;
    int margin;
    int sessionSeconds;
    bool remoteToken;
    long age;
    int signRc;  // of the signature at `age`
  } rows[] = {
      {"key file, 61 s against 1 min", false, 1, 0, 86400, false, 61, 22},
      {"key file, 59 s against 1 min", false, 1, 0, 86400, false, 59, 0},
      {"key file, remote session of 1 h less 60 s, 3541 s on", false, 600, 60, 3600, true, 3541, 22},
      {"token kept logged in, 61 s against 1 min", true, 1, 0, 86400, false, 61, 35},
      {"token kept logged in, 59 s against 1 min", true, 1, 0, 86400, false, 59, 0},
  };
  const std::vector<unsigned char> digest(32, 0x5a);
  const std::string data = "the data of an expired PIN";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setClock(at(0));
    MrvProfile* p = r.token ? tokenProfile(kModule, "main") : fileProfile();
    if (r.token) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(1)));
    }
    MRVctx* ctx = init(p, r.token ? 2 : 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 18, 1));
    ASSERT_EQ(0, mrvSetOption(ctx, 7, 1));
    ASSERT_EQ(0, mrvSetOption(ctx, 5, r.rememberMinutes));
    ASSERT_EQ(0, mrvSetOption(ctx, 50, r.margin));
    ASSERT_EQ(0, mrvSetOption(ctx, 51, r.sessionSeconds));
    if (r.token) {
      ASSERT_EQ(0, mrvSetOption(ctx, 46, 1));
    }
    auto sign = [&]() {
      void* sig = nullptr;
      long length = 0;
      const int rc = r.token ? mrvSignRawMem(ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, digest.data(), 32, &sig, &length)
                             : mrvDetachedSignMessageMem(ctx, data.data(), static_cast<long>(data.size()), &sig,
                                                         &length, 0);
      if (sig != nullptr) {
        EXPECT_TRUE(rc == 0 || rc == 10) << "a refused signature handed out bytes";
        EXPECT_EQ(0, mrvDeleteBuffer(sig, length));
      }
      return rc == 10 ? 0 : rc;
    };
    auto needed = [&]() {
      long n = -1, fileKey = -1;
      EXPECT_EQ(0, mrvGetPINInfo(ctx, 2, &n, &fileKey));
      return n & MRV_PIN_SIGN_TOKEN;
    };
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
    ctx->keyManager.tolvoToken = r.remoteToken;
    ASSERT_EQ(0, sign()) << reportOf(ctx);
    TokenLoginState token;
    if (r.token) {
      ASSERT_EQ(CKS_RO_USER_FUNCTIONS, token.state()) << "the session kept is logged in";
    }
    setClock(at(r.age));
    EXPECT_EQ(r.signRc, sign()) << reportOf(ctx);
    if (r.signRc == 0) {
      EXPECT_EQ(0, needed());
      end(ctx);
      continue;
    }
    EXPECT_FALSE(ctx->pins[0].stored);
    EXPECT_TRUE(ctx->keyManager.sgnPin.empty());
    if (r.token) {
      EXPECT_EQ(CKS_RO_PUBLIC_SESSION, token.state()) << "the expiry logs the token out";
    } else {
      EXPECT_EQ(0, ctx->authDone);
    }
    EXPECT_EQ(MRV_PIN_SIGN_TOKEN, needed());
    EXPECT_EQ(r.signRc, sign()) << "nothing signs until the PIN is stored again";
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    if (!r.token) {
      ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << reportOf(ctx);
    }
    EXPECT_EQ(0, needed());
    EXPECT_EQ(0, sign()) << reportOf(ctx);
    if (r.token) {
      EXPECT_EQ(CKS_RO_USER_FUNCTIONS, token.state());
      EXPECT_EQ(0, mrvLogoutDevice(ctx));
    }
    end(ctx);
    PKCS11Device::unloadHandles();
  }
}

// Under a moved clock, the context's own PIN answer honours the remembering
// time whoever asks and whether or not the caller keeps the PIN: one second
// past it the PIN is wiped (with the key manager's copy) and answers 41, one
// second short of it the PIN comes out. A PIN for one use (option 5 at 0)
// has no age limit and still serves exactly one use.
TEST_F(PinSession, GetPinHonoursTheRememberingTime)
{
  if (clockFile() == nullptr)
    return rerunUnderFaketime(at(0));
  struct Row {
    const char* name;
    int kind;
    int rememberMinutes;
    long age;
    bool keep;
    int rc;        // of the first answer
    int secondRc;  // of the answer after it
  } rows[] = {
      {"signing PIN 541 s against 10 min less 60 s, kept", 1, 10, 541, true, 41, 41},
      {"signing PIN 539 s against 10 min less 60 s, kept", 1, 10, 539, true, 0, 0},
      {"signing PIN 541 s, not kept", 1, 10, 541, false, 41, 41},
      {"trust-point password 541 s", 8, 10, 541, false, 41, 41},
      {"trust-point password 539 s", 8, 10, 539, false, 0, 0},
      {"one-use signing PIN a day old", 1, 0, 86400, false, 0, 41},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setClock(at(0));
    MRVctx* ctx = init(fileProfile(), 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 5, r.rememberMinutes));
    ASSERT_EQ(0, mrvSetOption(ctx, 50, 60));
    const char* stored = r.kind == 1 ? kPin : "trust";
    ASSERT_EQ(0, mrvStorePIN(ctx, r.kind, stored));
    // The key manager's copy of the signing PIN, as a log-in leaves it.
    if (r.kind == 1)
      ctx->keyManager.sgnPin.assign(kPin, std::strlen(kPin));
    setClock(at(r.age));
    const int slot = MRVctx::pinSlot(r.kind);
    for (int round = 0; round < 2; ++round) {
      KMPin pin;
      bool external = true;
      const int rc = ctx->getPIN(r.kind, pin, &external, r.keep);
      EXPECT_EQ(round == 0 ? r.rc : r.secondRc, rc) << "answer " << round;
      EXPECT_FALSE(external);
      if (rc == 0) {
        EXPECT_EQ(std::string(stored), std::string(pin.data(), pin.size()));
      } else {
        EXPECT_TRUE(pin.empty());
      }
    }
    if (r.rc == 41) {
      EXPECT_FALSE(ctx->pins[slot].stored);
      EXPECT_TRUE(ctx->pins[slot].value.empty());
      if (r.kind == 1) {
        EXPECT_TRUE(ctx->keyManager.sgnPin.empty()) << "the key manager's copy goes with it";
      }
    }
    end(ctx);
  }
}

// A key file whose certificate is outside its validity period is refused at
// the log-in, past it and before it with their own codes and texts, unless
// option 37 takes such certificates, as it does for the token search. The
// suite's key file is made at the frozen start, valid for 30 days.
TEST_F(PinSession, KeyFileOutsideItsPeriodIsRefusedAtLogIn)
{
  if (clockFile() == nullptr)
    return rerunUnderFaketime(at(0));
  const long day = 86400;
  struct Row {
    const char* name;
    long when;
    bool allowed;  // option 37
    int rc;
    const char* text;  // null: none checked
  } rows[] = {
      {"within its period", day, false, 0, nullptr},
      {"past its period", 40 * day, false, 64, "Przeterminowany certyfikat !!!"},
      {"before its period", -day, false, 65, "Certyfikat przed okresem ważności !!!"},
      {"past its period, allowed", 40 * day, true, 0, nullptr},
      {"before its period, allowed", -day, true, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setClock(at(r.when));
    MRVctx* ctx = init(fileProfile(), 0);
    ASSERT_NE(nullptr, ctx);
    if (r.allowed) {
      ASSERT_EQ(0, mrvSetOption(ctx, 37, 1));
    }
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_EQ(r.rc, mrvAuthenticateEx(ctx, 0));
    if (r.text != nullptr) {
      EXPECT_STREQ(r.text, mrvErrorText(ctx, r.rc));
    }
    end(ctx);
  }
}

// The end of the session: the service's end while it comes first, else the
// local end (session start plus option 51), and the failures of the query.
TEST_F(PinSession, SessionValidityComparesTheTwoEnds)
{
  MRVctx* ctx = init(tokenProfile(kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  // The slot that holds the token, as its module describes it.
  std::string slot;
  PKCS11Device& dev = ctx->keyManager.pkcs11Dev;
  ASSERT_EQ(0, dev.initSlots(1));
  for (int i = 0; i < dev.slotNum; ++i) {
    CK_SLOT_INFO s{};
    CK_TOKEN_INFO t{};
    if (dev.getSlotInfo(i, &s) == 0 && dev.getTokenInfo(i, &t) == 0 &&
        std::string(reinterpret_cast<char*>(t.label), 32).rfind("main ", 0) == 0) {
      slot.assign(reinterpret_cast<char*>(s.slotDescription), 64);
      slot.erase(slot.find_last_not_of(' ') + 1);
    }
  }
  ASSERT_FALSE(slot.empty());

  struct Row {
    const char* name;
    int sessionSeconds;
    bool valid;
  } rows[] = {
      {"the service ends first", 86400, true},
      {"the local session ends first", 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(0, mrvSetOption(ctx, 51, r.sessionSeconds));
    char* end = nullptr;
    bool valid = !r.valid;
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(0, mrvGetSessionValidity(ctx, slot.c_str(), "main", &end, &valid));
    ASSERT_NE(nullptr, end);
    const std::string text(end);
    EXPECT_EQ(0, mrvDeleteBuffer(end, static_cast<long>(text.size() + 1)));
    EXPECT_EQ(r.valid, valid);
    ASSERT_EQ(16u, text.size()) << text;
    EXPECT_EQ("00", text.substr(14));
    if (r.valid)
      EXPECT_LE(utcText(before), text) << "the token's clock";
    else
      EXPECT_EQ(utcText(static_cast<std::time_t>(ctx->sessionStart)), text);
  }

  char* end = nullptr;
  bool valid = false;
  EXPECT_EQ(20, mrvGetSessionValidity(ctx, slot.c_str(), "main", nullptr, &valid));
  EXPECT_EQ(194, mrvGetSessionValidity(ctx, slot.c_str(), "nosuchtoken", &end, &valid));
  EXPECT_EQ(194, mrvGetSessionValidity(ctx, "another reader", "main", &end, &valid));
  EXPECT_EQ(nullptr, end);
  MRVctx* file = init(fileProfile(), 0);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(130, mrvGetSessionValidity(file, "", "main", &end, &valid)) << "no module";
  EXPECT_EQ(nullptr, end);
}

// A module that leaves the session end empty: the session counts as valid
// and the answer is empty.
TEST_F(PinSession, EmptyServiceEndIsValid)
{
  FakeModule fake;
  ASSERT_TRUE(fake.ok());
  MRVctx* ctx = init(tokenProfile(FakeModule::path(), "fake token"), 2);
  ASSERT_NE(nullptr, ctx);
  char* text = nullptr;
  bool valid = false;
  ASSERT_EQ(0, mrvGetSessionValidity(ctx, "Fake reader", "fake token", &text, &valid));
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);
  EXPECT_TRUE(valid);
  EXPECT_EQ(0, mrvDeleteBuffer(text, 1));
  end(ctx);
}

// The path of the user's signing certificate: one whose CA is not trusted has
// no path (28, with the report's error entry); without a certificate 72.
TEST_F(PinSession, UserCertificateStatus)
{
  long present = -1, status = -1;
  MRVctx* notAuth = init(fileProfile(), 0);
  ASSERT_NE(nullptr, notAuth);
  EXPECT_EQ(22, mrvUserSgnCrtStatus(notAuth, &present, &status));

  const std::string dbDir = scratch.file("db");
  ASSERT_EQ(0, ::mkdir(dbDir.c_str(), 0700));
  MrvProfile* p = tokenProfile(kModule, "main");
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("morvelan")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB, dbDir));
  MRVctx* ctx = init(p, 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  EXPECT_EQ(158, mrvAuthenticateEx(ctx, 0)) << "the profile's database is not created yet";
  EXPECT_EQ(22, mrvUserSgnCrtStatus(ctx, &present, &status));
  ASSERT_EQ(0, mrvCreateDB(dbDir.c_str()));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  EXPECT_EQ(20, mrvUserSgnCrtStatus(ctx, nullptr, &status));
  EXPECT_EQ(20, mrvUserSgnCrtStatus(ctx, &present, nullptr));
  EXPECT_EQ(28, mrvUserSgnCrtStatus(ctx, &present, &status)) << "the CA is not installed";
  EXPECT_EQ(1, present);
  const std::string report = reportOf(ctx);
  EXPECT_NE(std::string::npos, report.find("Brak możliwości zbudowania ścieżki certyfikatów")) << report;

  // With its CA trusted the path is built; the certificate carries no
  // qualified-certificate statements and no trusted-list entry backs it.
  SignedCertificate* ca = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile(material_->dir.file("ca.crt").c_str(), &ca));
  ASSERT_EQ(0, ctx->keyManager.addTrustedCA(*ca, KeyManager::KML_USER_LIST));
  EXPECT_EQ(0, mrvDeleteObject(ca));
  status = -1;
  EXPECT_EQ(0, mrvUserSgnCrtStatus(ctx, &present, &status));
  EXPECT_EQ(1, present);
  EXPECT_EQ(0, status);

  MRVctx* noCert = init(tokenProfile(kModule, "nosuchtoken"), 2);
  ASSERT_NE(nullptr, noCert);
  ASSERT_EQ(0, mrvStorePIN(noCert, 1, kPin));
  ASSERT_EQ(131, mrvAuthenticateEx(noCert, 0));
  EXPECT_EQ(72, mrvUserSgnCrtStatus(noCert, &present, &status));
  EXPECT_EQ(0, present);
}

// Logging out passes the key manager's answer on and leaves the report and
// the warning mask of the context alone.
TEST_F(PinSession, LogoutLeavesTheReport)
{
  MrvProfile* p = tokenProfile(kModule, "main");
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(1)));
  MRVctx* ctx = init(p, 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOption(ctx, 46, 1));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  mrvAddTextToReport(ctx, "kept", 4);
  ctx->warnings = 0x1;
  EXPECT_EQ(0, mrvLogoutDevice(ctx));
  EXPECT_NE(std::string::npos, reportText(ctx).find("kept"));
  EXPECT_EQ(0x1u, ctx->warnings);
  char foreign[64] = "not a context";
  EXPECT_EQ(21, mrvLogoutDevice(reinterpret_cast<MRVctx*>(foreign)));
  EXPECT_EQ(20, mrvLogoutDevice(nullptr));
}

// The key manager's generator: nothing before it is seeded; two contexts given
// the same seed still draw different bytes, because system bytes join it.
TEST_F(PinSession, GeneratorIsSeededBeforeUse)
{
  MRVctx* a = init(fileProfile(), 0);
  MRVctx* b = init(fileProfile(), 0);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  char buf[64] = {};
  EXPECT_EQ(31, mrvRbgFill(a, buf, sizeof buf));
  const char seed[] = "the same seed for both contexts";
  struct Row {
    const char* name;
    const void* seed;
    int len;
    int result;
  } refused[] = {
      {"null seed", nullptr, 8, 20},
      {"empty seed", seed, 0, 20},
      {"negative length", seed, -1, 20},
  };
  for (const Row& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.result, mrvRbgInit(a, r.seed, r.len));
  }
  EXPECT_EQ(31, mrvRbgFill(a, buf, sizeof buf)) << "a refused seed seeds nothing";
  ASSERT_EQ(0, mrvRbgInit(a, seed, sizeof seed));
  ASSERT_EQ(0, mrvRbgInit(b, seed, sizeof seed));
  EXPECT_EQ(20, mrvRbgFill(a, nullptr, 8));
  EXPECT_EQ(20, mrvRbgFill(a, buf, 0));
  char fromA[64] = {}, fromB[64] = {}, again[64] = {};
  ASSERT_EQ(0, mrvRbgFill(a, fromA, sizeof fromA));
  ASSERT_EQ(0, mrvRbgFill(b, fromB, sizeof fromB));
  ASSERT_EQ(0, mrvRbgFill(a, again, sizeof again));
  EXPECT_NE(0, std::memcmp(fromA, fromB, sizeof fromA));
  EXPECT_NE(0, std::memcmp(fromA, again, sizeof fromA));
  EXPECT_NE(std::string(64, '\0'), std::string(fromA, sizeof fromA));

  // A clone draws its own stream.
  MRVctx* clone = nullptr;
  ASSERT_EQ(0, mrvCloneCtx(a, &clone));
  live.insert(live.begin(), clone);
  char fromClone[64] = {};
  ASSERT_EQ(0, mrvRbgFill(clone, fromClone, sizeof fromClone));
  ASSERT_EQ(0, mrvRbgFill(a, fromA, sizeof fromA));
  EXPECT_NE(0, std::memcmp(fromA, fromClone, sizeof fromA));
}

// Set in the child run of the call-log session: the directory of its log.
constexpr const char* kLogDirVar = "MRV_TEST_CALL_LOG_DIR";
constexpr const char* kNewPin = "Ch4ngedPIN77";

// A log line without its time stamp and thread id ("INFO. Funkcja: f. BEGIN. ");
// a line of another shape comes back marked.
std::string unstamped(const std::string& line)
{
  const std::size_t tag = line.find(". ");
  const std::size_t stamp = 20;  // "YYYY-MM-DD HH:MM:SS "
  const std::size_t thread = line.find(". tid ");
  const std::size_t colon = thread == std::string::npos ? thread : line.find(": ", thread);
  if (tag == std::string::npos || colon == std::string::npos || thread < tag + 2 + stamp ||
      line.compare(tag + 2 + stamp, 9, "Funkcja: ") != 0)
    return "odd line: " + line;
  return line.substr(0, tag + 2) + line.substr(tag + 2 + stamp, thread + 2 - (tag + 2 + stamp)) +
         line.substr(colon + 2);
}

// With the call log on, the new entry points write their BEGIN and END
// entries, initialisation's module choice logs the entry points it calls
// inside its own, and no PIN reaches the log.
TEST_F(PinSession, EntryPointsAreLogged)
{
  const char* logDir = std::getenv(kLogDirVar);
  if (logDir == nullptr) {
    suitetest::ScratchDir dir;
    rerunInChild({{"MORVELAN_CALL_LOG", "file"}, {kLogDirVar, dir.path()}});
    const std::vector<std::string> expected = {
        "INFO. Funkcja: mrvCreateDB. BEGIN. ",
        "ERROR. Funkcja: mrvCreateDB. END. Wynik: 20. ",
        "INFO. Funkcja: mrvInitEx. BEGIN. ",
        "INFO. Funkcja: mrvSetConfigPkcsLib. BEGIN. ",
        "INFO. Funkcja: mrvSetConfigPkcsLib. END. Wynik: 0. ",
        "INFO. Funkcja: mrvReloadDevice. BEGIN. ",
        "INFO. Funkcja: mrvReloadDevice. END. Wynik: 0. ",
        "ERROR. Funkcja: mrvInitEx. END. Wynik: 195. ",
        "INFO. Funkcja: mrvStorePIN. BEGIN. ",
        "INFO. Funkcja: mrvStorePIN. END. Wynik: 0. ",
        "INFO. Funkcja: mrvGetPINInfo. BEGIN. ",
        // The PIN information asks the logged entry whether the token signs remotely.
        "INFO. Funkcja: mrvSignTokenIsTolvo. BEGIN. ",
        "INFO. Funkcja: mrvSignTokenIsTolvo. END. Wynik: 0. ",
        "INFO. Funkcja: mrvGetPINInfo. END. Wynik: 0. ",
        "INFO. Funkcja: mrvSetNewPIN. BEGIN. ",
        "ERROR. Funkcja: mrvSetNewPIN. END. Wynik: 22. ",
        "INFO. Funkcja: mrvSetNewPINUtf8. BEGIN. ",
        "ERROR. Funkcja: mrvSetNewPINUtf8. END. Wynik: 22. ",
        "INFO. Funkcja: mrvUserSgnCrtStatus. BEGIN. ",
        "ERROR. Funkcja: mrvUserSgnCrtStatus. END. Wynik: 22. ",
        "INFO. Funkcja: mrvGetSessionValidity. BEGIN. ",
        "ERROR. Funkcja: mrvGetSessionValidity. END. Wynik: 20. ",
        "INFO. Funkcja: mrvRbgFill. BEGIN. ",
        "ERROR. Funkcja: mrvRbgFill. END. Wynik: 31. ",
        "INFO. Funkcja: mrvRbgInit. BEGIN. ",
        "INFO. Funkcja: mrvRbgInit. END. Wynik: 0. ",
        "INFO. Funkcja: mrvRbgFill. BEGIN. ",
        "INFO. Funkcja: mrvRbgFill. END. Wynik: 0. ",
        "INFO. Funkcja: mrvLogoutDevice. BEGIN. ",
        "ERROR. Funkcja: mrvLogoutDevice. END. Wynik: 21. ",
        "INFO. Funkcja: mrvDeinit. BEGIN. ",
        "INFO. Funkcja: mrvDeinit. END. Wynik: 0. ",
    };
    const std::string path = dir.file("morvelan.log");
    std::vector<std::string> got;
    for (const std::string& line : lines(path))
      got.push_back(unstamped(line));
    for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i)
      EXPECT_EQ(i < expected.size() ? expected[i] : "(none)", i < got.size() ? got[i] : "(none)") << "entry " << i;
    const std::string text = suitetest::readFile<std::string>(path);
    EXPECT_EQ(std::string::npos, text.find(kPin));
    EXPECT_EQ(std::string::npos, text.find(kNewPin));
    return;
  }

  ASSERT_EQ(0, ::chdir(logDir));
  EXPECT_EQ(20, mrvCreateDB(nullptr));
  MrvProfile* p = tokenProfile(kModule, "main");
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SELECT_TOLVO_LIB, le8(1)));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, std::string(kModule)));
  MRVctx* ctx = nullptr;
  ASSERT_EQ(195, mrvInitEx(&ctx, p));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  long needed = 0, fileKey = 0;
  EXPECT_EQ(0, mrvGetPINInfo(ctx, 2, &needed, &fileKey));
  EXPECT_EQ(22, mrvSetNewPIN(ctx, kNewPin));
  EXPECT_EQ(22, mrvSetNewPINUtf8(ctx, kNewPin));
  long present = 0, status = 0;
  EXPECT_EQ(22, mrvUserSgnCrtStatus(ctx, &present, &status));
  bool valid = false;
  EXPECT_EQ(20, mrvGetSessionValidity(ctx, "", "", nullptr, &valid));
  char buf[16];
  EXPECT_EQ(31, mrvRbgFill(ctx, buf, sizeof buf));
  EXPECT_EQ(0, mrvRbgInit(ctx, kPin, 4));
  EXPECT_EQ(0, mrvRbgFill(ctx, buf, sizeof buf));
  char foreign[64] = "not a context";
  EXPECT_EQ(21, mrvLogoutDevice(reinterpret_cast<MRVctx*>(foreign)));
  EXPECT_EQ(0, mrvDeinit(ctx));
}

// A SoftHSM profile authenticated through the entry points with the call log
// on: every call writes its BEGIN and END entries in order, the error text
// that logErr puts into the report is fetched through its logged entry point,
// and the PIN never reaches the log.
TEST_F(PinSession, AuthenticationIsLoggedCallByCall)
{
  const char* logDir = std::getenv(kLogDirVar);
  if (logDir == nullptr) {
    suitetest::ScratchDir dir;
    rerunInChild({{"MORVELAN_CALL_LOG", "file"}, {kLogDirVar, dir.path()}});
    const std::vector<std::string> expected = {
        "INFO. Funkcja: mrvInitEx. BEGIN. ",
        "INFO. Funkcja: mrvInitEx. END. Wynik: 2. ",
        "INFO. Funkcja: mrvStorePIN. BEGIN. ",
        "INFO. Funkcja: mrvStorePIN. END. Wynik: 0. ",
        "INFO. Funkcja: mrvAuthenticateEx. BEGIN. ",
        "INFO. Funkcja: mrvAuthenticateEx. END. Wynik: 0. ",
        "INFO. Funkcja: mrvIsKeyDevPresent. BEGIN. ",
        "INFO. Funkcja: mrvIsKeyDevPresent. END. Wynik: 0. ",
        "INFO. Funkcja: mrvErrorText. BEGIN. kod: 43. ",
        "INFO. Funkcja: mrvErrorText. END. Wynik: != NULL. ",
        "INFO. Funkcja: mrvCloneCtx. BEGIN. ",
        "INFO. Funkcja: mrvCloneCtx. END. Wynik: 0. ",
        "INFO. Funkcja: mrvDeinit. BEGIN. ",
        "INFO. Funkcja: mrvDeinit. END. Wynik: 0. ",
        "INFO. Funkcja: mrvAuthenticateEx. BEGIN. ",
        "ERROR. Funkcja: mrvAuthenticateEx. END. Wynik: 137. ",
        "INFO. Funkcja: mrvDeinit. BEGIN. ",
        "INFO. Funkcja: mrvDeinit. END. Wynik: 0. ",
    };
    const std::string path = dir.file("morvelan.log");
    std::vector<std::string> got;
    for (const std::string& line : lines(path))
      got.push_back(unstamped(line));
    for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i)
      EXPECT_EQ(i < expected.size() ? expected[i] : "(none)", i < got.size() ? got[i] : "(none)") << "entry " << i;
    EXPECT_EQ(std::string::npos, suitetest::readFile<std::string>(path).find(kPin));
    return;
  }

  ASSERT_EQ(0, ::chdir(logDir));
  MRVctx* ctx = nullptr;
  ASSERT_EQ(2, mrvInitEx(&ctx, tokenProfile(kModule, "main")));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  EXPECT_EQ(0, mrvIsKeyDevPresent(ctx));
  logErr(ctx, 43);
  EXPECT_NE(std::string::npos, reportOf(ctx).find(mrvcodes::errorText(nullptr, 43))) << reportOf(ctx);
  MRVctx* clone = nullptr;
  ASSERT_EQ(0, mrvCloneCtx(ctx, &clone));
  EXPECT_EQ(0, mrvDeinit(clone));
  EXPECT_EQ(137, mrvAuthenticateEx(ctx, 1));
  EXPECT_EQ(0, mrvDeinit(ctx));
}

}  // namespace
