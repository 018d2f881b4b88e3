// Contexts end to end through the logged entry points: a SoftHSM token profile
// and a PKCS#12 key-file profile are initialised, given PINs, authenticated,
// probed, cloned and ended; the failures a caller meets on the way (bad
// arguments, a wrong PIN, an absent token, a module that does not load) come
// back as their codes.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/ctxapi_int.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_cli.h"
#include "suite_env.h"

#include "src/api/tests/core/ctx_fixture.h"

namespace {

using ctxtest::CoreCtx;
using ctxtest::kModule;
using ctxtest::kPin;
using ctxtest::reportOf;

// Both kinds of profile go the whole way; a clone carries the PINs and their
// times over (a token's authentication too; a key file's clone authenticates
// itself, as the file's keys stay with its source), starts with an empty
// report, works on its own and outlives its source.
TEST_F(CoreCtx, ProfilesAuthenticateCloneAndEnd)
{
  struct Row {
    const char* name;
    bool token;
    int initResult;
  } rows[] = {
      {"SoftHSM token", true, 2},
      {"PKCS#12 key file", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* ctx = init(r.token ? tokenProfile(kModule, "main") : fileProfile(), r.initResult);
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(1, ctx->initDone);
    EXPECT_EQ(0x5u, ctx->funAvailable);
    // Probing the device needs authentication first.
    EXPECT_EQ(22, mrvIsKeyDevPresent(ctx));

    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_NE(0, ctx->pins[0].storedAt);
    EXPECT_EQ(ctx->pins[0].storedAt, ctx->sessionStart);
    ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
    EXPECT_EQ(1, ctx->authDone);
    ASSERT_NE(nullptr, ctx->userCert);
    EXPECT_NE(0u, ctx->funAvailable & 0x2) << "the certificate signs";
    if (r.token) {
      EXPECT_EQ(0, mrvIsKeyDevPresent(ctx));
    }

    mrvAddTextToReport(ctx, "before the clone", -1);
    MRVctx* clone = nullptr;
    ASSERT_EQ(0, mrvCloneCtx(ctx, &clone));
    ASSERT_NE(nullptr, clone);
    live.insert(live.begin(), clone);
    EXPECT_NE(ctx, clone);
    EXPECT_EQ(1, clone->initDone);
    EXPECT_EQ(r.token ? 1 : 0, clone->authDone);
    EXPECT_EQ(r.token ? ctx->funAvailable : 0x5u, clone->funAvailable);
    EXPECT_TRUE(reportOf(clone).empty());
    ASSERT_NE(nullptr, clone->profile);
    EXPECT_NE(ctx->profile, clone->profile) << "the clone owns a copy of the profile";
    EXPECT_EQ(ctx->sessionStart, clone->sessionStart);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ctx->pins[i].stored, clone->pins[i].stored) << i;
      EXPECT_EQ(ctx->pins[i].storedAt, clone->pins[i].storedAt) << i;
      EXPECT_EQ(std::string(ctx->pins[i].value.data(), ctx->pins[i].value.size()),
                std::string(clone->pins[i].value.data(), clone->pins[i].value.size()))
          << i;
    }
    ASSERT_NE(nullptr, clone->userCert);
    EXPECT_NE(ctx->userCert, clone->userCert) << "a deep copy";
    EXPECT_TRUE(*ctx->userCert == *clone->userCert);

    // The clone authenticates on its own and survives its source.
    EXPECT_EQ(0, mrvAuthenticateEx(clone, 0));
    live.erase(live.end() - 1);
    EXPECT_EQ(0, mrvDeinit(ctx));
    if (r.token) {
      EXPECT_EQ(0, mrvIsKeyDevPresent(clone));
    }
    live.erase(live.begin());
    EXPECT_EQ(0, mrvDeinit(clone));
  }
}

// The ways authentication fails: a wrong PIN (its cache wiped, so it is not
// offered again), no token with the profile's key (the context still counts
// as authenticated then), and for the key file a wrong password.
TEST_F(CoreCtx, AuthenticationFailuresGiveTheirCodes)
{
  struct Row {
    const char* name;
    bool token;
    const char* label;
    const char* pin;
    int result;
    int authDone;
  } rows[] = {
      {"wrong token PIN", true, "main", "918273", 46, 0},
      {"no token with the label", true, "nosuchtoken", kPin, 131, 1},
      {"wrong key-file password", false, nullptr, "918273", 46, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* ctx = init(r.token ? tokenProfile(kModule, r.label) : fileProfile(), r.token ? 2 : 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, r.pin));
    EXPECT_EQ(r.result, mrvAuthenticateEx(ctx, 0));
    EXPECT_EQ(r.authDone, ctx->authDone);
    if (r.result == 46) {
      EXPECT_FALSE(ctx->pins[0].stored);
      EXPECT_EQ(0, ctx->pins[0].storedAt);
      EXPECT_EQ(0, ctx->sessionStart);
      EXPECT_EQ(std::string::npos, reportOf(ctx).find(r.pin));
    }
    EXPECT_EQ(0, mrvDeinit(ctx));
    live.pop_back();
    PKCS11Device::unloadHandles();
  }
}

// A token deleted after authentication: SoftHSM still lists its slot and
// fails the token query, which the probe answers as a communication error.
TEST_F(CoreCtx, TokenRemovedAfterAuthenticationIsAbsent)
{
  const std::string tool =
      std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label gone ";
  std::string out;
  ASSERT_TRUE(suitetest::run(material_->dir,
                             std::string("softhsm2-util --init-token --free --label gone --so-pin 12345678 --pin ") +
                                 kPin + " && " + tool + "--keypairgen --key-type EC:prime256v1 --id 01 --label k01 && " +
                                 tool + "--write-object cert.der --type cert --id 01 --label c01",
                             out))
      << out;
  PKCS11Device::unloadHandles();
  MRVctx* ctx = init(tokenProfile(kModule, "gone"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
  ASSERT_EQ(0, mrvIsKeyDevPresent(ctx));
  ASSERT_TRUE(suitetest::run(material_->dir, "softhsm2-util --delete-token --token gone", out)) << out;
  EXPECT_EQ(44, mrvIsKeyDevPresent(ctx));
}

// A module that shows no token at all: authentication answers 43 and leaves
// the context authenticated.
TEST_F(CoreCtx, NoTokenInAnySlotIsAbsent)
{
  const std::string module = FAKEP11_PATH;
  void* fake = dlopen(module.c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, fake) << module;
  auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "fakep11_reset"));
  auto set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
  ASSERT_TRUE(reset != nullptr && set != nullptr);
  reset();
  set("slots", 0);
  MRVctx* ctx = init(tokenProfile(module, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  EXPECT_EQ(43, mrvAuthenticateEx(ctx, 0));
  EXPECT_EQ(1, ctx->authDone);
  EXPECT_EQ(0, mrvDeinit(ctx));
  live.clear();
  reset();
  PKCS11Device::unloadHandles();
  dlclose(fake);
}

// Initialisation refuses what it cannot use and hands out no context then; the
// profile is deleted on every path (the sanitizer's leak check sees it).
TEST_F(CoreCtx, InitialisationFailuresHandOutNoContext)
{
  MRVctx* const sentinel = reinterpret_cast<MRVctx*>(0x1);
  struct Row {
    const char* name;
    bool nullOut;
    MrvProfile* profile;
    int result;
  } rows[] = {
      {"no profile", false, nullptr, 20},
      {"no output", true, fileProfile(), 20},
      {"module that does not load", false, tokenProfile(scratch.file("missing.so"), "main"), 130},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* out = sentinel;
    EXPECT_EQ(r.result, mrvInitEx(r.nullOut ? nullptr : &out, r.profile));
    EXPECT_EQ(sentinel, out);
  }
}

// Bad arguments and foreign handles are answered before anything is touched.
TEST_F(CoreCtx, ArgumentsAndHandlesAreChecked)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  char foreign[64] = "not a context";
  MRVctx* bogus = reinterpret_cast<MRVctx*>(foreign);
  MRVctx* out = nullptr;
  EXPECT_EQ(20, mrvCloneCtx(nullptr, &out));
  EXPECT_EQ(20, mrvCloneCtx(ctx, nullptr));
  EXPECT_EQ(21, mrvCloneCtx(bogus, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(20, mrvDeinit(nullptr));
  EXPECT_EQ(21, mrvDeinit(bogus));
  EXPECT_EQ(21, mrvIsKeyDevPresent(bogus));
  EXPECT_EQ(21, mrvAuthenticateEx(bogus, 0));
  EXPECT_EQ(21, mrvStorePIN(bogus, 1, kPin));
  EXPECT_EQ(21, mrvCleanPIN(bogus, 1));
  EXPECT_STREQ("not a context", foreign);
}

// Which PIN types may be stored and cleaned, and what a clean leaves behind.
TEST_F(CoreCtx, PinsAreStoredAndCleanedByType)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  // The remote-seal password (64) is stored in UTF-8 only.
  struct StoreRow {
    long type;
    const char* pin;
    int codePage;
    int utf8;
  } stores[] = {
      {1, "1111", 0, 0},   {2, "2222", 0, 0}, {8, "", 0, 0},   {16, "1616", 0, 0},
      {64, "6464", 20, 0}, {4, "x", 20, 20},  {0, "x", 20, 20}, {1, nullptr, 20, 20},
  };
  for (const StoreRow& s : stores) {
    SCOPED_TRACE(s.type);
    EXPECT_EQ(s.codePage, mrvStorePIN(ctx, s.type, s.pin));
    EXPECT_EQ(s.utf8, mrvStorePINUtf8(ctx, s.type, s.pin));
  }
  EXPECT_TRUE(ctx->pins[4].stored);
  EXPECT_EQ("6464", std::string(ctx->pins[4].value.data(), ctx->pins[4].value.size()));
  EXPECT_TRUE(ctx->pins[2].stored) << "an empty PIN is stored empty";
  EXPECT_EQ(0u, ctx->pins[2].value.size());
  EXPECT_EQ(121, mrvStorePIN(ctx, 1, std::string(32768, '7').c_str()));
  EXPECT_TRUE(ctx->pins[0].stored) << "a refused PIN leaves the old one";

  EXPECT_EQ(20, mrvCleanPIN(ctx, 0x04));
  EXPECT_TRUE(ctx->pins[0].stored);
  EXPECT_EQ(0, mrvCleanPIN(ctx, 0x01 | 0x10 | 0x40));
  for (int slot : {0, 3}) {
    EXPECT_FALSE(ctx->pins[slot].stored) << slot;
    EXPECT_EQ(0u, ctx->pins[slot].value.size()) << slot;
    EXPECT_EQ(0, ctx->pins[slot].storedAt) << slot;
  }
  EXPECT_EQ(0, ctx->sessionStart);
  EXPECT_TRUE(ctx->pins[1].stored) << "types not in the mask stay";
  EXPECT_FALSE(ctx->pins[4].stored) << "the seal password was in the mask";
  EXPECT_EQ(0u, ctx->pins[4].value.size());
  EXPECT_EQ(0, mrvCleanPIN(ctx, 0x5b));
  for (const MRVctx::StoredPin& p : ctx->pins)
    EXPECT_FALSE(p.stored);
}

// The mask of "all" that callers write (0xff, ~0) wipes every stored PIN; bits
// of no PIN type are ignored beside known ones, and a mask of none is refused.
TEST_F(CoreCtx, CleanPinMaskActsOnTheBitsItKnows)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  struct Row {
    long mask;
    int rc;
    std::vector<int> keptSlots;  // slots of types 1, 2, 8, 16, 64: 0..4
  } rows[] = {
      {MRV_PIN_ALL, 0, {}},
      {-1L, 0, {}},
      {0x80 | MRV_PIN_DECRYPT_TOKEN, 0, {0, 2, 3, 4}},
      {0x04 | 0x20 | 0x80, 20, {0, 1, 2, 3, 4}},
      {0, 20, {0, 1, 2, 3, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mask);
    for (long type : {1L, 2L, 8L, 16L})
      ASSERT_EQ(0, mrvStorePIN(ctx, type, "1234"));
    ASSERT_EQ(0, mrvStorePINUtf8(ctx, 64, "1234"));
    EXPECT_EQ(r.rc, mrvCleanPIN(ctx, r.mask));
    for (int slot = 0; slot < 5; ++slot) {
      const bool kept = std::find(r.keptSlots.begin(), r.keptSlots.end(), slot) != r.keptSlots.end();
      EXPECT_EQ(kept, ctx->pins[slot].stored) << "slot " << slot;
    }
  }
}

// A reserved argument is refused inside the report level, which is closed.
TEST_F(CoreCtx, AuthenticationRefusesReservedFlags)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  EXPECT_EQ(137, mrvAuthenticateEx(ctx, 1));
  const std::string report = reportOf(ctx);
  EXPECT_NE(std::string::npos, report.find("<RaportInicjowaniaPakietu>")) << report;
  EXPECT_NE(std::string::npos, report.find("</RaportInicjowaniaPakietu>")) << report;
  EXPECT_EQ(0, ctx->authDone);
}

// What authentication checks besides the keys: the profile's database must
// exist (a missing one fails before the keys are looked at), and the hash in
// force must suit the signing key (the context is authenticated then, but the
// call fails and names the hash in the report). The key identifier of the
// profile selects the token's key.
TEST_F(CoreCtx, AuthenticationChecksTheDatabaseAndTheHash)
{
  struct Row {
    const char* name;
    bool token;
    bool missingDb;
    long hashOption;  // option 15 before authentication, 0 to leave it
    int result;
    int authDone;
    const char* reportHas;
  } rows[] = {
      {"key file, database missing", false, true, 0, 158, 0, nullptr},
      {"token, database missing", true, true, 0, 158, 0, nullptr},
      {"token, RIPEMD-160 with an EC key", true, false, 8, 159, 1,
       " nie jest wspierana z aktualnym schematem klucza do podpisywania"},
      {"token, SHA-384 with an EC key", true, false, 5, 0, 1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrvProfile* p = r.token ? tokenProfile(kModule, "main") : fileProfile();
    if (r.missingDb) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("morvelan")));
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB, scratch.file("no-such-db")));
    }
    MRVctx* ctx = init(p, r.token ? 2 : 0);
    ASSERT_NE(nullptr, ctx);
    if (r.hashOption != 0) {
      ASSERT_EQ(0, mrvSetOption(ctx, 15, r.hashOption));
    }
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_EQ(r.result, mrvAuthenticateEx(ctx, 0));
    EXPECT_EQ(r.authDone, ctx->authDone);
    const std::string report = reportOf(ctx);
    if (r.reportHas != nullptr) {
      EXPECT_NE(std::string::npos, report.find("Funkcja skrótu RIPEMD-160")) << report;
      EXPECT_NE(std::string::npos, report.find(r.reportHas)) << report;
    }
    if (r.missingDb) {
      EXPECT_EQ(nullptr, ctx->userCert) << "the keys were not looked at";
    }
    if (r.token && r.authDone == 1) {
      EXPECT_EQ(std::vector<unsigned char>{0x01}, ctx->keyManager.selectedSignKeyId);
    }
    EXPECT_EQ(0, mrvDeinit(ctx));
    live.pop_back();
    PKCS11Device::unloadHandles();
  }
}

// The cache's delivery rules: with option 5 at 0 a PIN serves one request
// (the next answers 41) unless the caller or the context keeps it; with option
// 5 set it stays. A PIN-pad flag of the profile makes the device ask instead,
// only while flag 29 leaves the flags to the module.
TEST_F(CoreCtx, CachedPinServesOneUseUnlessKept)
{
  struct Row {
    const char* name;
    long rememberMinutes;
    bool keepArg;
    bool keepPins;
    std::int64_t pinPad;  // profile flag 21, -1 unset
    std::int64_t configured;  // profile flag 29, -1 unset
    bool external;
    int second;  // the answer of a second request
  } rows[] = {
      {"one use", 0, false, false, -1, -1, false, 41},
      {"kept by the caller", 0, true, false, -1, -1, false, 0},
      {"kept by the context", 0, false, true, -1, -1, false, 0},
      {"remembered", 10, false, false, -1, -1, false, 0},
      {"PIN pad of the module", 0, false, false, 1, 0, true, 0},
      {"PIN pad flag while configured", 0, false, false, 1, 1, false, 41},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrvProfile* p = tokenProfile(kModule, "main");
    if (r.pinPad >= 0) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_EXTERN_SPIN, ctxtest::le8(r.pinPad)));
    }
    if (r.configured >= 0) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_AUTO_EXTERN_PINS, ctxtest::le8(r.configured)));
    }
    MRVctx* ctx = init(p, 2);
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOption(ctx, 5, r.rememberMinutes));
    ASSERT_EQ(0, mrvStorePINUtf8(ctx, 1, kPin));
    ctx->keepPins = r.keepPins;
    KMPin pin;
    bool external = !r.external;
    EXPECT_EQ(0, ctx->getPIN(1, pin, &external, r.keepArg));
    EXPECT_EQ(r.external, external);
    EXPECT_EQ(r.external ? std::string() : std::string(kPin), std::string(pin.data(), pin.size()));
    KMPin again;
    EXPECT_EQ(r.second, ctx->getPIN(1, again, &external, false));
    if (r.second == 41) {
      EXPECT_FALSE(ctx->pins[0].stored);
      EXPECT_EQ(0u, ctx->pins[0].value.size());
    }
    EXPECT_EQ(0, mrvDeinit(ctx));
    live.pop_back();
    PKCS11Device::unloadHandles();
  }
}

// A key-file session authenticates again with its key already open: the
// password in the cache opens the store once more, a wrong one stored before
// is refused as wrong, and the manager's lists hold what one load brought;
// the key then signs what openssl verifies with the certificate.
TEST_F(CoreCtx, KeyFileAuthenticatesAgainInItsSession)
{
  struct Row {
    const char* name;
    const char* between;  // stored before the second authentication; null: none
    int second;
  } rows[] = {
      {"password stored once", nullptr, 0},
      {"password stored again", kPin, 0},
      {"wrong password stored between", "918273", 46},
  };
  suitetest::writeFile(scratch.file("msg.bin"), std::string("signed after the second authentication"));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl x509 -in '" + material_->dir.file("soft.pem") +
                                 "' -pubkey -noout > pub.pem && openssl dgst -sha256 -binary msg.bin > msg.sha",
                             out))
      << out;
  const std::string digest = suitetest::readFile<std::string>(scratch.file("msg.sha"));
  ASSERT_EQ(32u, digest.size());

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* ctx = init(fileProfile(), 0);
    ASSERT_NE(nullptr, ctx);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, mrvStorePINUtf8(ctx, 1, kPin));
    ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));
    ASSERT_EQ(1, km.userCerts.GetCount());
    const int cas = km.storeCaCerts.GetCount();
    const int intermediates = km.intermediateCAs.GetCount();
    const int trusted = km.trustedCAs.GetCount();
    const int loose = km.keysWithoutCerts.GetCount();
    ASSERT_NE(nullptr, ctx->userCert);
    const SignedCertificate first = *ctx->userCert;

    if (r.between != nullptr) {
      ASSERT_EQ(0, mrvStorePINUtf8(ctx, 1, r.between));
    }
    EXPECT_EQ(r.second, mrvAuthenticateEx(ctx, 0));
    if (r.second != 0) {
      EXPECT_FALSE(ctx->pins[0].stored) << "a refused password is not offered again";
      ASSERT_EQ(0, mrvStorePINUtf8(ctx, 1, kPin));
      EXPECT_EQ(0, mrvAuthenticateEx(ctx, 0)) << "the right password after the wrong one";
    }
    EXPECT_EQ(1, ctx->authDone);
    EXPECT_EQ(1, km.userCerts.GetCount());
    EXPECT_EQ(cas, km.storeCaCerts.GetCount());
    EXPECT_EQ(intermediates, km.intermediateCAs.GetCount());
    EXPECT_EQ(trusted, km.trustedCAs.GetCount());
    EXPECT_EQ(loose, km.keysWithoutCerts.GetCount());
    ASSERT_NE(nullptr, ctx->userCert);
    EXPECT_TRUE(first == *ctx->userCert) << "the same certificate";
    ASSERT_TRUE(km.signCert);
    EXPECT_TRUE(first == *km.signCert);

    void* sig = nullptr;
    long sigLength = 0;
    ASSERT_EQ(0, mrvSignRawMem(ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, digest.data(), 32, &sig, &sigLength));
    suitetest::writeFile(scratch.file("msg.sig"),
                         std::string(static_cast<const char*>(sig), static_cast<std::size_t>(sigLength)));
    EXPECT_EQ(0, mrvDeleteBuffer(sig, sigLength));
    EXPECT_TRUE(suitetest::run(scratch, "openssl dgst -sha256 -verify pub.pem -signature msg.sig msg.bin", out))
        << out;
    EXPECT_EQ(0, mrvDeinit(ctx));
    live.pop_back();
  }
}

}  // namespace
