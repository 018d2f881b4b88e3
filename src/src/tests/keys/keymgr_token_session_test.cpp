// Token sessions, login and PINs of the key manager on the scripted fake
// module: the result of every login failure, when a session is kept, which
// PINs an operation fetches, and that no PIN reaches the log or the report.
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Logger.h"
#include "src/src/tests/keys/keymgr_token_support.h"

namespace {

using kmtest::ProfileSpec;

// Its six characters are the length that the PinCopiesServeOnlyTheirOwnOperation rows expect in
// login.pin_len. The value is also searched for in the report and the log, so it should stay a
// string that does not turn up there by chance.
const char kPin[] = "918273";

// Builds a token description as the key manager compares it: the label padded with blanks to 32
// characters, then the serial number padded to 16. The result has 48 characters, so callers copy
// 49 bytes to take the terminating null along. Longer arguments would be cut by resize.
std::string desc(const char* label, const char* serial)
{
  std::string l(label), s(serial);
  l.resize(32, ' ');
  s.resize(16, ' ');
  return l + s;
}

// The tests script the fake module through keys: "rv." and a function name forces that function's
// return value, and fake.calls counts how often a function ran. A forced value stays until clear
// or reset, so a test that goes on after a failure has to clear it first. ready() supplies what a
// card profile search would otherwise find, and login() is the shortcut for a login without a PIN
// pad.
class KeyMgrTokenSession : public kmtest::TokenTest {
protected:
  // A loaded module with its slots listed; the signing and decryption keys
  // known on the fake's token.
  KeyManager& ready(const ProfileSpec& want = ProfileSpec())
  {
    MRVctx& c = makeCtx(want);
    KeyManager& km = c.keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    const std::string d = desc("fake token", "0001");
    // Both roles name the same token, which is why a session kept after signing can also serve
    // decryption.
    std::memcpy(km.sgnTokenDesc, d.c_str(), 49);
    std::memcpy(km.decTokenDesc, d.c_str(), 49);
    // No initCardProfile runs in these tests, so the key flags are set by hand. Without them
    // openSession answers EKM_KEY_NOT_FOUND.
    km.keyFlags |= KMF_SIGN_KEY | KMF_DEC_KEY;
    return km;
  }
  // A null PIN and an empty one both have length 0 but are different cases for the key manager: on
  // a logged-in session the empty PIN reuses the login, while a null PIN on a session not yet
  // logged in is refused with EKM_CRD_COM.
  int login(KeyManager& km, const char* pin)
  {
    return km.loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin), pin ? int(std::strlen(pin)) : 0, false);
  }
};

TEST_F(KeyMgrTokenSession, LoginResults)
{
  // The same module error can mean different things by kind of token. CKR_DEVICE_ERROR counts as a
  // wrong PIN on a card but as a connection failure when tolvoToken is set, and CKR_CANCEL becomes
  // EKM_NOT_CONFIRMED there instead of EKM_CANCELLED.
  struct Row {
    const char* what;
    CK_RV rv;
    bool tolvo;
    int result;
  } rows[] = {
      {"accepted", CKR_OK, false, EKM_OK},
      {"PIN incorrect", CKR_PIN_INCORRECT, false, EKM_WRONG_PIN},
      {"PIN invalid", CKR_PIN_INVALID, false, EKM_WRONG_PIN},
      {"PIN length", CKR_PIN_LEN_RANGE, false, EKM_WRONG_PIN},
      {"PIN locked", CKR_PIN_LOCKED, false, EKM_PIN_LOCKED},
      {"PIN pad cancelled", CKR_CANCEL, false, EKM_CANCELLED},
      {"function cancelled", CKR_FUNCTION_CANCELED, false, EKM_CANCELLED},
      {"cancelled on a remote-signing token", CKR_CANCEL, true, EKM_NOT_CONFIRMED},
      {"device error on a card", CKR_DEVICE_ERROR, false, EKM_WRONG_PIN},
      {"device error on a remote-signing token", CKR_DEVICE_ERROR, true, EKM_TOLVO_CONNECT},
      {"anything else", CKR_PIN_EXPIRED, false, EKM_CRD_COM},
  };
  KeyManager& km = ready();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The accepted row leaves its session open and logged in, so without this the next row would
    // not start from a new login.
    km.pkcs11Dev.closeSession();
    km.tolvoToken = r.tolvo;
    if (r.rv == CKR_OK)
      fake.clear("rv.C_Login");
    else
      fake.set("rv.C_Login", r.rv);
    // The session is opened on its own and must succeed, so the result checked next comes from the
    // login alone.
    ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, false));
    EXPECT_EQ(r.result, login(km, kPin));
    // A failed login leaves no session behind.
    EXPECT_EQ(r.result == EKM_OK, km.isSessionOpen());
  }
  EXPECT_EQ(std::string::npos, reportText().find(kPin));
}

TEST_F(KeyMgrTokenSession, LoggedInClientAndPinKinds)
{
  KeyManager& km = ready();
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, false));
  ASSERT_EQ(EKM_OK, login(km, kPin));
  EXPECT_EQ(1u, fake.calls("C_Login"));
  EXPECT_EQ(std::strlen(kPin), fake.get("login.pin_len"));
  // Already logged in: no PIN reuses the login, a PIN logs in again.
  EXPECT_EQ(EKM_OK, login(km, ""));
  // Even a PIN pad login is answered from the existing login, so the module's counter stays at 1.
  EXPECT_EQ(EKM_OK, km.loginPKCS11Token(nullptr, 0, true));
  EXPECT_EQ(1u, fake.calls("C_Login"));
  EXPECT_EQ(EKM_OK, login(km, kPin));
  EXPECT_EQ(2u, fake.calls("C_Login"));

  // A PIN pad login passes no PIN; a missing PIN is refused by the client.
  km.pkcs11Dev.closeSession();
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, false));
  EXPECT_EQ(EKM_OK, km.loginPKCS11Token(nullptr, 0, true));
  EXPECT_EQ(1u, fake.get("login.pin_null"));
  km.pkcs11Dev.closeSession();
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, false));
  EXPECT_EQ(EKM_CRD_COM, login(km, nullptr));
  EXPECT_FALSE(km.isSessionOpen());
  // The refusal before closed the session, so even the right PIN fails now: loginPKCS11Token does
  // not open a session itself.
  EXPECT_EQ(EKM_CRD_COM, login(km, kPin));
}

TEST_F(KeyMgrTokenSession, FindingTheToken)
{
  KeyManager& km = ready();
  // Slot -1 searches the listed slots for the description. A given slot narrows the search but
  // does not replace the comparison, so another token in slot 0 gives EKM_CRD_NOTF. An
  // unrecognised token counts as absent, whereas a failing query is reported as EKM_CRD_COM.
  struct Row {
    const char* what;
    std::string desc;
    int slot;
    CK_RV tokenRv;
    int result;
  } rows[] = {
      {"by description", desc("fake token", "0001"), -1, CKR_OK, EKM_OK},
      {"by slot", desc("fake token", "0001"), 0, CKR_OK, EKM_OK},
      {"other serial", desc("fake token", "0002"), -1, CKR_OK, EKM_CRD_NOTF},
      {"other token in the slot", desc("card", ""), 0, CKR_OK, EKM_CRD_NOTF},
      {"unrecognised token skipped", desc("fake token", "0001"), -1, 0xE1, EKM_CRD_NOTF},
      {"unrecognised token in the slot", desc("fake token", "0001"), 0, 0xE1, EKM_CRD_NOTF},
      {"token query fails", desc("fake token", "0001"), -1, CKR_DEVICE_ERROR, EKM_CRD_COM},
      {"slot query fails", desc("fake token", "0001"), 0, CKR_DEVICE_ERROR, EKM_CRD_COM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    km.pkcs11Dev.closeSession();
    if (r.tokenRv == CKR_OK)
      fake.clear("rv.C_GetTokenInfo");
    else
      fake.set("rv.C_GetTokenInfo", r.tokenRv);
    EXPECT_EQ(r.result, km.openPKCS11TokenSession(r.desc.c_str(), r.slot, false));
    EXPECT_EQ(r.result == EKM_OK, km.isSessionOpen());
  }
  // The last row leaves C_GetTokenInfo failing, which would break the opens below.
  fake.clear("rv.C_GetTokenInfo");
  // A read-write request replaces a read-only session.
  km.pkcs11Dev.closeSession();
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, false));
  EXPECT_EQ(0u, fake.get("session.flags") & CKF_RW_SESSION);
  // The count is taken just before the request, so the later check proves that exactly one
  // session, the read-only one, was closed to make room.
  const unsigned long closes = fake.calls("C_CloseSession");
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession(km.sgnTokenDesc, -1, true));
  EXPECT_EQ(CKF_RW_SESSION, fake.get("session.flags") & CKF_RW_SESSION);
  EXPECT_EQ(closes + 1, fake.calls("C_CloseSession"));
}

TEST_F(KeyMgrTokenSession, KeptSessionsAndModulesThatNeverKeep)
{
  const std::string idprime = dir.file("libIDPrimePKCS11.so");
  // The copy has the same code as the fake and differs only in its file name, so it must be the
  // name that makes the key manager ignore keepSessionOpen.
  ASSERT_TRUE(suitetest::run(dir, std::string("cp '") + FAKEP11_PATH + "' '" + idprime + "'"));
  // Being a separate file, the copy is loaded as a second library with its own static data. Its
  // calls do not show in the counters of fake and have to be read through its own fakep11_get.
  void* copy = dlopen(idprime.c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, copy);
  auto copyGet = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(copy, "fakep11_get"));
  struct Row {
    const char* what;
    std::string lib;
    bool keep;
    // Three operations follow, so 1 means that a single session served them all and 3 that each
    // opened its own.
    unsigned long opens;
  } rows[] = {
      {"kept", FAKEP11_PATH, true, 1},
      {"not kept", FAKEP11_PATH, false, 3},
      {"a module that never keeps", idprime, true, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    ProfileSpec want;
    want.lib = r.lib;
    want.keepSessionOpen = r.keep;
    KeyManager& km = ready(want);
    // Each operation takes its PINs from the context.
    auto operation = [&](int flags) {
      // Both PINs are stored anew for each operation because openSession takes the PIN it uses out
      // of the context. Without this the second signing operation of an unkept session would find
      // none.
      EXPECT_TRUE(ctx->setPIN(1, kPin, std::strlen(kPin)));
      EXPECT_TRUE(ctx->setPIN(2, kPin, std::strlen(kPin)));
      return km.openSession(flags);
    };
    // Read after ready(), so that sessions opened while setting up do not count, and from
    // whichever library the row uses.
    const unsigned long before = r.lib == idprime ? copyGet("calls.C_OpenSession") : fake.calls("C_OpenSession");
    EXPECT_EQ(EKM_OK, operation(0x2));
    EXPECT_EQ(EKM_OK, operation(0x2));
    // The decryption token is asked for next: a kept session serves it too.
    EXPECT_EQ(EKM_OK, operation(0x8));
    const unsigned long after = r.lib == idprime ? copyGet("calls.C_OpenSession") : fake.calls("C_OpenSession");
    EXPECT_EQ(r.opens, after - before);
    km.closeSession();
  }
  // The copy stays loaded: its scripted state lives until the process ends.
}

TEST_F(KeyMgrTokenSession, PinsTheOperationNeeds)
{
  // The key is checked before the PIN: signing without a signing key gives EKM_KEY_NOT_FOUND even
  // with both PINs stored, and takes neither. For a time-stamp request, flag 0x40, option 3
  // decides: with 0 no PIN is fetched, with 1 the signing PIN is.
  struct Row {
    const char* what;
    int flags;
    std::uint64_t keys;
    bool storeSign, storeDec;
    int option3;
    int result;
    bool signFetched, decFetched;
  } rows[] = {
      {"signing without a signing key", 0x2, KMF_DEC_KEY, true, true, 0, EKM_KEY_NOT_FOUND, false, false},
      {"signing without a PIN", 0x2, KMF_SIGN_KEY, false, true, 0, EKM_NO_SGN_PIN, false, false},
      {"signing", 0x100, KMF_SIGN_KEY, true, false, 0, EKM_OK, true, false},
      {"decryption without a key", 0x8, KMF_SIGN_KEY, true, true, 0, EKM_KEY_NOT_FOUND, false, false},
      {"decryption without a PIN", 0x8, KMF_DEC_KEY, true, false, 0, EKM_NO_DEC_PIN, false, false},
      {"decryption", 0x8, KMF_DEC_KEY, false, true, 0, EKM_OK, false, true},
      {"unsigned time-stamp request", 0x40, KMF_SIGN_KEY, true, true, 0, EKM_OK, false, false},
      {"signed time-stamp request", 0x40, KMF_SIGN_KEY, true, true, 1, EKM_OK, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    KeyManager& km = ready();
    // Removes the two key bits that ready() set before the row's own are added. The complement is
    // taken in 64 bits so that the other flags survive.
    km.keyFlags &= ~std::uint64_t(KMF_SIGN_KEY | KMF_DEC_KEY);
    km.keyFlags |= r.keys;
    if (r.storeSign) {
      ASSERT_TRUE(ctx->setPIN(1, "1111", 4));
    }
    if (r.storeDec) {
      ASSERT_TRUE(ctx->setPIN(2, "2222", 4));
    }
    ctx->cfgManager.setIntOpt(3, r.option3, true);
    EXPECT_EQ(r.result, km.openSession(r.flags));
    // The two PINs differ, so these checks also catch the signing PIN ending up as the decryption
    // PIN or the other way round.
    EXPECT_EQ(r.signFetched ? "1111" : "", std::string(km.sgnPin.c_str()));
    EXPECT_EQ(r.decFetched ? "2222" : "", std::string(km.decPin.c_str()));
    // A PIN handed out is forgotten by the context.
    EXPECT_EQ(r.storeSign && !r.signFetched, ctx->pins[0].stored);
    EXPECT_EQ(r.storeDec && !r.decFetched, ctx->pins[1].stored);
  }
}

TEST_F(KeyMgrTokenSession, ClosingWipesPinsUnlessTheInterfaceKeepsThem)
{
  KeyManager& km = ready();
  ASSERT_TRUE(ctx->setPIN(1, kPin, std::strlen(kPin)));
  ASSERT_EQ(EKM_OK, km.openSessionAndLogin(1));
  EXPECT_EQ(1, km.pkcs11Dev.loggedIn);
  // Logging in through this road keeps the context's PIN.
  EXPECT_TRUE(ctx->pins[0].stored);
  // With the flag off, closing still ends the session but leaves the copied PIN in sgnPin.
  km.wipePinsOnClose = false;
  km.closeSession();
  EXPECT_EQ(kPin, std::string(km.sgnPin.c_str()));
  EXPECT_FALSE(km.isSessionOpen());
  km.wipePinsOnClose = true;
  // No session is open at this point, yet the PIN is wiped: the wiping does not depend on there
  // being a session to close.
  km.closeSession();
  EXPECT_TRUE(km.sgnPin.empty());
  // Only the kinds 1 (signing) and 2 (decryption) are used for logins here; 3 names no token and
  // gives EKM_CRD_NOTF.
  EXPECT_EQ(EKM_CRD_NOTF, km.openSessionAndLogin(3));
  // The copy was wiped above, so once the context forgets its PINs there is no source left and
  // both logins report the missing PIN.
  ctx->removePINs();
  EXPECT_EQ(EKM_NO_SGN_PIN, km.openSessionAndLogin(1));
  EXPECT_EQ(EKM_NO_DEC_PIN, km.openSessionAndLogin(2));
}

// A PIN copy serves the logins of the operation that fetched it, on the token
// it was fetched for, until it fails or the context replaces or forgets the
// PIN: a copy of another token, one the token refused or one whose PIN the
// context no longer holds is never tried.
TEST_F(KeyMgrTokenSession, PinCopiesServeOnlyTheirOwnOperation)
{
  struct Row {
    const char* what;
    // A plain function pointer, so the lambdas in the rows can capture nothing and reach the key
    // manager, the context and the fake through their parameters.
    void (*between)(KeyManager&, MRVctx&, p11test::Fake&);  // after the first openSession(0x2)
    bool secondOperation;                                   // the login follows a new openSession(0x2)
    // Expected from the login and, where secondOperation is set, from the second openSession as
    // well.
    int result;
    // The length tells which PIN was used: 6 is the copy of kPin and 4 the PIN that replaced it in
    // the context.
    unsigned long pinLen;                                   // of the one login; 0: no login
  } rows[] = {
      {"the same operation logs in with its copy", [](KeyManager&, MRVctx&, p11test::Fake&) {}, false, EKM_OK, 6},
      {"the context forgot the PIN", [](KeyManager&, MRVctx& c, p11test::Fake&) { c.setPIN(1, nullptr, 0); },
       true, EKM_NO_SGN_PIN, 0},
      {"the context holds another PIN", [](KeyManager&, MRVctx& c, p11test::Fake&) { c.setPIN(1, "5555", 4); },
       true, EKM_OK, 4},
      {"a run that keeps its PINs",
       [](KeyManager& km, MRVctx&, p11test::Fake&) {
         // The PIN has already left the context, so the second operation can succeed only with the
         // copy that this close leaves in place.
         km.wipePinsOnClose = false;
         km.closeSession();
       },
       true, EKM_OK, 6},
      {"a copy fetched for another token",
       [](KeyManager& km, MRVctx&, p11test::Fake&) {
         const std::string other = desc("other token", "0002");
         // Only the description changes, after the copy was fetched. The copy is bound to the
         // earlier token, so the login ends with EKM_NO_SGN_PIN before the module is asked.
         std::memcpy(km.sgnTokenDesc, other.c_str(), 49);
       },
       false, EKM_NO_SGN_PIN, 0},
      {"a copy the token refused",
       [](KeyManager& km, MRVctx&, p11test::Fake& f) {
         // The refusal is scripted for this one login and cleared at once, so the later failure is
         // due to the dropped copy and not to the module.
         f.set("rv.C_Login", CKR_PIN_INCORRECT);
         EXPECT_EQ(EKM_WRONG_PIN, km.openSessionAndLogin(1));
         f.clear("rv.C_Login");
       },
       false, EKM_NO_SGN_PIN, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    KeyManager& km = ready();
    ASSERT_TRUE(ctx->setPIN(1, kPin, std::strlen(kPin)));
    ASSERT_EQ(EKM_OK, km.openSession(0x2));
    // The PIN served one use: the context holds it no more.
    ASSERT_FALSE(ctx->pins[0].stored);
    r.between(km, *ctx, fake);
    if (r.secondOperation) {
      EXPECT_EQ(r.result, km.openSession(0x2));
    }
    // Counted after the row's step, so the refused login made inside between is left out.
    const unsigned long before = fake.calls("C_Login");
    EXPECT_EQ(r.result, km.openSessionAndLogin(1));
    EXPECT_EQ(r.pinLen != 0 ? 1u : 0u, fake.calls("C_Login") - before);
    if (r.pinLen != 0) {
      EXPECT_EQ(r.pinLen, fake.get("login.pin_len"));
    }
    if (r.result != EKM_OK) {
      EXPECT_TRUE(km.sgnPin.empty());
    }
    km.wipePinsOnClose = true;
    km.closeSession();
  }
}

TEST_F(KeyMgrTokenSession, Logout)
{
  KeyManager& km = ready();
  ASSERT_TRUE(ctx->setPIN(1, kPin, std::strlen(kPin)));
  ASSERT_EQ(EKM_OK, km.openSessionAndLogin(1));
  // Any value other than zero will do; it shows that the logout resets the handle.
  km.sgnKeyHandle = 7;
  EXPECT_EQ(EKM_OK, km.logoutPKCS11Token());
  EXPECT_EQ(0u, km.sgnKeyHandle);
  EXPECT_FALSE(km.isSessionOpen());
  EXPECT_TRUE(km.sgnPin.empty());
  struct Row {
    CK_RV rv;
    int result;
  } rows[] = {{CKR_PIN_LOCKED, EKM_PIN_LOCKED}, {CKR_CANCEL, EKM_CANCELLED}, {CKR_DEVICE_ERROR, EKM_CRD_COM}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rv);
    // No PIN is stored again although each logout wipes the copy: openSessionAndLogin leaves the
    // context's PIN in place, so every round can take it from there.
    ASSERT_EQ(EKM_OK, km.openSessionAndLogin(1));
    fake.set("rv.C_Logout", r.rv);
    EXPECT_EQ(r.result, km.logoutPKCS11Token());
    // The session is closed even when C_Logout fails; the error is only reported.
    EXPECT_FALSE(km.isSessionOpen());
  }
}

TEST_F(KeyMgrTokenSession, ExternalPins)
{
  suitetest::ScratchDir certs;
  ASSERT_TRUE(suitetest::run(certs, "for n in a b; do openssl req -x509 -nodes -subj /CN=$n -days 2 -newkey ec "
                                    "-pkeyopt ec_paramgen_curve:P-256 -keyout $n.pem -outform DER -out $n.der; done"));
  auto load = [&](const char* name) {
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_GT(c->readFromVector(suitetest::readFile<std::vector<char>>(certs.file(name)), 0), 0);
    return c;
  };
  const auto a = load("a.der"), b = load("b.der");
  KeyManager& km = ready();
  // With a signing certificate alone, externalSgnPin decides; with a decryption certificate alone,
  // externalEncPin does. If the two certificates differ, an external decryption PIN by itself does
  // not make the answer true.
  struct Row {
    const char* what;
    std::shared_ptr<SignedCertificate> sign, enc;
    bool extSign, extEnc, external;
  } rows[] = {
      {"no certificate", nullptr, nullptr, true, true, false},
      {"signing only", a, nullptr, true, false, true},
      {"signing and another decryption certificate", a, b, false, true, false},
      {"decryption only", nullptr, b, false, true, true},
      {"one certificate for both", a, a, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    km.signCert = r.sign;
    km.encCert = r.enc;
    km.externalSgnPin = r.extSign;
    km.externalEncPin = r.extEnc;
    EXPECT_EQ(r.external, km.isPinExternal());
  }
  // One certificate for both roles means one PIN, so the two flags must agree. Here they
  // contradict each other and the call throws instead of choosing one.
  km.signCert = km.encCert = a;
  km.externalSgnPin = true;
  km.externalEncPin = false;
  EXPECT_THROW(km.isPinExternal(), ZirizException);
}

TEST_F(KeyMgrTokenSession, ModuleAllowsExternalPins)
{
  struct Row {
    const char* what;
    unsigned long slots, pinpad, luna;
    int result;
    bool allowed;
  } rows[] = {
      {"every token has a PIN pad", 2, 1, 0, EKM_OK, true},
      {"no PIN pad", 2, 0, 0, EKM_OK, false},
      {"Luna token", 1, 1, 1, EKM_OK, false},
      {"no token", 0, 1, 0, EKM_CRD_NOTF, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    fake.set("slots", r.slots);
    fake.set("token.pinpad", r.pinpad);
    fake.set("token.luna", r.luna);
    // The context is set up without ready(), which would list the slots beforehand. The function
    // under test has to do that itself, as the failing C_GetSlotList at the end shows.
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    if (r.luna) {
      // The client learns of the Luna token when it first reads its information.
      ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
      CK_TOKEN_INFO info;
      ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.getTokenInfo(0, &info));
    }
    // Starts as the opposite of the expected answer, so a call that leaves the output unset fails
    // the check. This covers the row without a token too, where an error is returned and allowed
    // must still become false.
    bool allowed = !r.allowed;
    EXPECT_EQ(r.result, km.checkIfLibAllowsExternPin(allowed));
    EXPECT_EQ(r.allowed, allowed);
  }
  // One slot is offered again, so the error comes from the failed listing and is not mistaken for
  // the row without a token.
  fake.set("slots", 1);
  fake.set("rv.C_GetSlotList", CKR_DEVICE_ERROR);
  bool allowed = true;
  EXPECT_EQ(EKM_P11_SLOTS, ctx->keyManager.checkIfLibAllowsExternPin(allowed));
}

TEST_F(KeyMgrTokenSession, FurtherPinKinds)
{
  KeyManager& km = ready();
  // Kinds 2, 4, 8 and 16 are accepted with 0, while 1 and 3 are refused with 1. The second value
  // names a further kind, or 0 for none: kind 2 leads to 16 only if keyPinNeeded is set, and kind
  // 16 leads to 64 without it.
  struct Row {
    int kind;
    bool keyPin;
    int result, extra;
  } rows[] = {{2, false, 0, 0}, {2, true, 0, 16}, {4, true, 0, 0}, {8, true, 0, 0},
              {16, false, 0, 64}, {3, false, 1, -1}, {1, false, 1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    km.keyPinNeeded = r.keyPin;
    // No accepted kind yields -1, so finding it afterwards shows that a refused call did not touch
    // the output.
    int extra = -1;
    EXPECT_EQ(r.result, km.getPINInfo(r.kind, &extra));
    EXPECT_EQ(r.extra, extra);
  }
  EXPECT_EQ(1, km.getPINInfo(2, nullptr));
}

// A wrong-PIN, a good and a PIN-pad login. Run by the test below in a child
// process whose working directory configures the process logger.
TEST_F(KeyMgrTokenSession, DISABLED_LoginSequenceForTheLog)
{
  KeyManager& km = ready();
  // Stops the run when no logger is configured, since the parent's search of the log would then
  // prove nothing.
  ASSERT_TRUE(Logger::get().enabled);
  ASSERT_TRUE(ctx->setPIN(1, kPin, std::strlen(kPin)));
  fake.set("rv.C_Login", CKR_PIN_INCORRECT);
  EXPECT_EQ(EKM_WRONG_PIN, km.openSessionAndLogin(1));
  fake.clear("rv.C_Login");
  // The PIN need not be stored again: the refused login dropped only the copy, and the context
  // still holds its own.
  EXPECT_EQ(EKM_OK, km.openSessionAndLogin(1));
  km.closeSession();
  ASSERT_TRUE(ctx->setPinExternal(1, true));
  EXPECT_EQ(EKM_OK, km.openSessionAndLogin(1));
  km.closeSession();
  EXPECT_EQ(std::string::npos, reportText().find(kPin));
}

TEST(KeyMgrTokenSessionLog, NoPinInTheLog)
{
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("logger.conf"), "file=" + d.file("km.log") + "\nseverity=5\n");
  char self[4096];
  // readlink adds no terminating null, so one byte of the buffer is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string out;
  // The test binary runs itself again in d, where logger.conf must already lie. The filter names
  // the one disabled test, which keeps the child from starting this test again, and the extra flag
  // is needed because GoogleTest skips DISABLED_ tests otherwise.
  ASSERT_TRUE(suitetest::run(d, std::string("'") + self +
                                    "' --gtest_also_run_disabled_tests "
                                    "--gtest_filter=KeyMgrTokenSession.DISABLED_LoginSequenceForTheLog",
                             out))
      << out;
  const std::string log = suitetest::readFile<std::string>(d.file("km.log"));
  // The two END lines prove that the refused and the accepted login were really logged. Without
  // them an empty log would pass the search for the PIN.
  EXPECT_NE(std::string::npos, log.find("KeyManager::loginPKCS11Token. END return 13"));
  EXPECT_NE(std::string::npos, log.find("KeyManager::loginPKCS11Token. END return 0"));
  EXPECT_EQ(std::string::npos, log.find(kPin));
}

}  // namespace
