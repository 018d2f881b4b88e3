// The application object's login, PIN, object, search, signing, decryption,
// key-pair and vendor operations over a card token with PINs and keys.
// Signatures are checked with `openssl pkeyutl -verify`.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "dname.h"
#include "src/pkcs11/pkcs11impl/tests/front/key_card.h"

namespace {

using keycard::Bytes;
using keycard::card;

constexpr CK_SLOT_ID kSlotA = 0;
constexpr CK_SLOT_ID kSlotB = 1;

CK_UTF8CHAR* u(const char* s) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(s)); }

class CardOpsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    app.reset(new CPkcs11App(&keycard::makeCardManager));
    ASSERT_EQ(app->Initialize(nullptr), CKR_OK);
  }
  CK_SESSION_HANDLE open(CK_SLOT_ID slot, bool rw)
  {
    CK_SESSION_HANDLE h = 0;
    EXPECT_EQ(app->OpenSession(slot, CKF_SERIAL_SESSION | (rw ? CKF_RW_SESSION : 0), nullptr, nullptr, &h), CKR_OK);
    return h;
  }
  CK_STATE state(CK_SESSION_HANDLE h)
  {
    CK_SESSION_INFO info{};
    EXPECT_EQ(app->GetSessionInfo(h, &info), CKR_OK);
    return info.state;
  }
  CK_RV login(CK_SESSION_HANDLE h, CK_USER_TYPE type, const char* pin)
  {
    return app->Login(h, type, u(pin), std::strlen(pin));
  }
  // The handle the search gives the first object labelled `label`.
  CK_OBJECT_HANDLE find(CK_SESSION_HANDLE h, const char* label)
  {
    CK_ATTRIBUTE t{CKA_LABEL, const_cast<char*>(label), std::strlen(label)};
    EXPECT_EQ(app->FindObjectsInit(h, &t, 1), CKR_OK);
    CK_OBJECT_HANDLE found[4];
    CK_ULONG n = 0;
    EXPECT_EQ(app->FindObjects(h, found, 4, &n), CKR_OK);
    EXPECT_EQ(app->FindObjectsFinal(h), CKR_OK);
    return n ? found[0] : 0;
  }
  CK_OBJECT_HANDLE createData(CK_SESSION_HANDLE h, const char* label, bool priv, CK_RV want = CKR_OK,
                              bool onToken = false)
  {
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL token = onToken ? CK_TRUE : CK_FALSE;
    CK_BBOOL p = priv ? CK_TRUE : CK_FALSE;
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                        {CKA_TOKEN, &token, 1},
                        {CKA_PRIVATE, &p, 1},
                        {CKA_LABEL, const_cast<char*>(label), std::strlen(label)}};
    CK_OBJECT_HANDLE obj = 99;
    EXPECT_EQ(app->CreateObject(h, t, 4, &obj), want) << label;
    return obj;
  }
  std::unique_ptr<CPkcs11App> app;
};

// ---- login and the session-state table -------------------------------------------------

TEST_F(CardOpsTest, LoginAndLogoutMoveEverySessionOfTheSlot)
{
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  const CK_SESSION_HANDLE rw = open(kSlotA, true);
  const CK_SESSION_HANDLE other = open(kSlotB, true);
  struct Step {
    const char* what;
    CK_USER_TYPE type;
    const char* pin;
    CK_RV want;
    CK_STATE ro, rw;
  };
  const Step steps[] = {
      {"vendor PUK type refused", CKU_KARVEN_USER_PUK, "1234", CKR_USER_TYPE_INVALID, CKS_RO_PUBLIC_SESSION,
       CKS_RW_PUBLIC_SESSION},
      {"SO beside a read-only session", CKU_SO, "87654321", CKR_SESSION_READ_ONLY_EXISTS, CKS_RO_PUBLIC_SESSION,
       CKS_RW_PUBLIC_SESSION},
      {"wrong user PIN", CKU_USER, "0000", CKR_PIN_INCORRECT, CKS_RO_PUBLIC_SESSION, CKS_RW_PUBLIC_SESSION},
      {"user", CKU_USER, "1234", CKR_OK, CKS_RO_USER_FUNCTIONS, CKS_RW_USER_FUNCTIONS},
      {"user again", CKU_USER, "1234", CKR_USER_ALREADY_LOGGED_IN, CKS_RO_USER_FUNCTIONS, CKS_RW_USER_FUNCTIONS},
      {"SO while the user is in", CKU_SO, "87654321", CKR_USER_ANOTHER_ALREADY_LOGGED_IN, CKS_RO_USER_FUNCTIONS,
       CKS_RW_USER_FUNCTIONS},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(login(rw, s.type, s.pin), s.want) << s.what;
    EXPECT_EQ(state(ro), s.ro) << s.what;
    EXPECT_EQ(state(rw), s.rw) << s.what;
    EXPECT_EQ(state(other), CKS_RW_PUBLIC_SESSION) << s.what << ": another slot never follows";
  }
  // A session opened later sees the login.
  EXPECT_EQ(state(open(kSlotA, false)), CKS_RO_USER_FUNCTIONS);
  EXPECT_EQ(app->Logout(ro), CKR_OK);
  EXPECT_EQ(state(ro), CKS_RO_PUBLIC_SESSION);
  EXPECT_EQ(state(rw), CKS_RW_PUBLIC_SESSION);
  // A logout with nobody logged in is not refused.
  EXPECT_EQ(app->Logout(ro), CKR_OK);
}

TEST_F(CardOpsTest, SoLoginGivesTheSoStateAndInitPinNeedsIt)
{
  const CK_SESSION_HANDLE rw = open(kSlotA, true);
  EXPECT_EQ(app->InitPIN(rw, u("5555"), 4), CKR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(login(rw, CKU_SO, "87654321"), CKR_OK);
  EXPECT_EQ(state(rw), CKS_RW_SO_FUNCTIONS);
  EXPECT_EQ(app->InitPIN(rw, u("5555"), 4), CKR_OK);
  ASSERT_EQ(app->Logout(rw), CKR_OK);
  EXPECT_EQ(login(rw, CKU_USER, "5555"), CKR_OK);
  // A user session may not initialise the PIN.
  EXPECT_EQ(app->InitPIN(rw, u("6666"), 4), CKR_USER_NOT_LOGGED_IN);
}

TEST_F(CardOpsTest, LoginRefusalsByCardState)
{
  struct Case {
    const char* what;
    CK_RV present;
    CK_USER_TYPE type;
    CK_RV want;
  };
  const Case cases[] = {
      {"no PKCS#15 structure, user", CKR_INTERNAL_CARD_NOT_INITIALIZED, CKU_USER, CKR_USER_PIN_NOT_INITIALIZED},
      {"no PKCS#15 structure, context", CKR_INTERNAL_CARD_NOT_INITIALIZED, CKU_CONTEXT_SPECIFIC,
       CKR_OPERATION_NOT_INITIALIZED},
      {"not activated, context", CKR_INTERNAL_CARD_NOT_ACTIVATED, CKU_CONTEXT_SPECIFIC, CKR_OPERATION_NOT_INITIALIZED},
      {"not activated, user goes on", CKR_INTERNAL_CARD_NOT_ACTIVATED, CKU_USER, CKR_OK},
      {"context without an operation", CKR_OK, CKU_CONTEXT_SPECIFIC, CKR_OPERATION_NOT_INITIALIZED},
  };
  for (const Case& c : cases) {
    card(0).present = c.present;
    const CK_SESSION_HANDLE h = open(kSlotA, true);
    EXPECT_EQ(login(h, c.type, "1234"), c.want) << c.what;
    app->CloseAllSessions(kSlotA);
  }
}

TEST_F(CardOpsTest, ArgumentsAreCheckedBeforeAnythingReadsThem)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  CK_OBJECT_HANDLE obj;
  CK_ULONG n;
  EXPECT_EQ(app->Login(h, CKU_USER, nullptr, 4), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->SetPIN(h, nullptr, 4, u("1"), 1), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->CreateObject(h, nullptr, 2, &obj), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->FindObjectsInit(h, nullptr, 2), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GetObjectSize(h, 1, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->FindObjects(h, nullptr, 3, &n), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->Sign(h, nullptr, 5, nullptr, &n), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->Decrypt(h, nullptr, 5, nullptr, &n), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GenerateRandom(h, nullptr, 4), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->SeedRandom(h, nullptr, 0), CKR_ARGUMENTS_BAD);
  // The PIN's length goes to the card as int: a larger one never reaches it.
  EXPECT_EQ(app->Login(h, CKU_USER, u("1234"), 0x100000000UL), CKR_PIN_LEN_RANGE);
}

TEST_F(CardOpsTest, SetPinChangesThePinOfTheLoggedInUser)
{
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  EXPECT_EQ(app->SetPIN(ro, u("1234"), 4, u("4321"), 4), CKR_SESSION_READ_ONLY);
  const CK_SESSION_HANDLE rw = open(kSlotA, true);
  // Nobody logged in: the user PIN.
  EXPECT_EQ(app->SetPIN(rw, u("1234"), 4, u("4321"), 4), CKR_OK);
  EXPECT_EQ(login(rw, CKU_USER, "4321"), CKR_OK);
  card(0).present = CKR_INTERNAL_CARD_NOT_ACTIVATED;
  EXPECT_EQ(app->SetPIN(rw, u("4321"), 4, u("1234"), 4), CKR_TOKEN_WRITE_PROTECTED);
}

// ---- context-specific login and two-call signing --------------------------------------------

struct Signed {
  CK_RV rv;
  Bytes sig;
};

class SigningTest : public CardOpsTest {
protected:
  void SetUp() override
  {
    CardOpsTest::SetUp();
    h = open(kSlotA, true);
  }
  CK_OBJECT_HANDLE key(bool ec, bool always = false)
  {
    const char* label = ec ? (always ? "ec-always" : "ec") : (always ? "rsa-always" : "rsa");
    card(0).addKey(ec, CKO_PRIVATE_KEY, label, true, always);
    return find(h, label);
  }
  CK_RV signInit(CK_OBJECT_HANDLE k, CK_MECHANISM_TYPE m)
  {
    CK_MECHANISM mech{m, nullptr, 0};
    return app->SignInit(h, &mech, k);
  }
  Signed sign(const Bytes& data)
  {
    CK_ULONG n = 0;
    Signed out{app->Sign(h, const_cast<unsigned char*>(data.data()), data.size(), nullptr, &n), {}};
    if (out.rv != CKR_OK) return out;
    out.sig.resize(n);
    out.rv = app->Sign(h, const_cast<unsigned char*>(data.data()), data.size(), out.sig.data(), &n);
    out.sig.resize(n);
    return out;
  }
  CK_SESSION_HANDLE h = 0;
};

// Verifies with the openssl command line: RSA over the DigestInfo itself,
// ECDSA with the signature turned into DER.
bool opensslVerifies(EVP_PKEY* key, const Bytes& data, Bytes sig, bool ec)
{
  char dir[] = "/tmp/p11signXXXXXX";
  if (!mkdtemp(dir)) return false;
  const std::string d = dir;
  FILE* f = std::fopen((d + "/pub.pem").c_str(), "w");
  PEM_write_PUBKEY(f, key);
  std::fclose(f);
  if (ec) {
    ECDSA_SIG* es = ECDSA_SIG_new();
    ECDSA_SIG_set0(es, BN_bin2bn(sig.data(), 32, nullptr), BN_bin2bn(sig.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int n = i2d_ECDSA_SIG(es, &der);
    sig.assign(der, der + n);
    OPENSSL_free(der);
    ECDSA_SIG_free(es);
  }
  std::ofstream(d + "/data", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  std::ofstream(d + "/sig", std::ios::binary).write(reinterpret_cast<const char*>(sig.data()), sig.size());
  const std::string cmd = "openssl pkeyutl -verify -pubin -inkey " + d + "/pub.pem -in " + d + "/data -sigfile " + d +
                          "/sig >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::system(("rm -rf " + d).c_str());
  return rc == 0;
}

Bytes sha256DigestInfo()
{
  Bytes d{0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  for (int i = 0; i < 32; ++i) d.push_back(static_cast<unsigned char>(i * 7));
  return d;
}

TEST_F(SigningTest, TwoCallSigningQueryTooSmallDoneEnded)
{
  struct Case {
    bool ec;
    CK_MECHANISM_TYPE mech;
    CK_ULONG length;
  };
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  for (const Case& c : {Case{false, CKM_RSA_PKCS, 256}, Case{true, CKM_ECDSA, 64}}) {
    const CK_OBJECT_HANDLE k = key(c.ec);
    ASSERT_NE(k, 0u);
    ASSERT_EQ(signInit(k, c.mech), CKR_OK);
    const Bytes data = c.ec ? Bytes(32, 0x5A) : sha256DigestInfo();
    CK_BYTE* in = const_cast<CK_BYTE*>(data.data());
    CK_ULONG n = 0;
    ASSERT_EQ(app->Sign(h, in, data.size(), nullptr, &n), CKR_OK);
    EXPECT_EQ(n, c.length);
    Bytes sig(n);
    CK_ULONG shortLen = n - 1;
    EXPECT_EQ(app->Sign(h, in, data.size(), sig.data(), &shortLen), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(shortLen, c.length);
    ASSERT_EQ(app->Sign(h, in, data.size(), sig.data(), &n), CKR_OK) << "the operation survived the short buffer";
    EXPECT_TRUE(opensslVerifies(card(0).object(k)->key, data, sig, c.ec));
    EXPECT_EQ(app->Sign(h, in, data.size(), sig.data(), &n), CKR_OPERATION_NOT_INITIALIZED);
  }
}

TEST_F(SigningTest, KeyChecksOfSignInit)
{
  card(0).addKey(false, CKO_PUBLIC_KEY, "pub");
  card(0).addKey(false, CKO_PRIVATE_KEY, "nosign", false);
  const CK_OBJECT_HANDLE rsa = key(false);
  // A private key that is a session object (a public one: nobody is logged in).
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_KEY_TYPE kt = CKK_RSA;
  CK_BBOOL f = CK_FALSE, t = CK_TRUE;
  Bytes mod = keycard::bnBytes(keycard::sharedKey(false), "n");
  Bytes exp = keycard::bnBytes(keycard::sharedKey(false), "e");
  CK_ATTRIBUTE sessKey[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &kt, sizeof kt}, {CKA_TOKEN, &f, 1},
                            {CKA_PRIVATE, &f, 1}, {CKA_SIGN, &t, 1}, {CKA_MODULUS, mod.data(), mod.size()},
                            {CKA_PRIVATE_EXPONENT, exp.data(), exp.size()}};
  CK_OBJECT_HANDLE sessionKey = 0;
  // The module keeps no such key: it could serve no operation.
  EXPECT_EQ(app->CreateObject(h, sessKey, 7, &sessionKey), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(sessionKey, 0u);
  struct Case {
    const char* what;
    CK_OBJECT_HANDLE key;
    CK_RV want;
  };
  const Case cases[] = {
      {"public key", find(h, "pub"), CKR_KEY_TYPE_INCONSISTENT},
      {"CKA_SIGN false", find(h, "nosign"), CKR_KEY_FUNCTION_NOT_PERMITTED},
      {"unknown handle", 0x4444, CKR_KEY_HANDLE_INVALID},
      {"handle 0", 0, CKR_KEY_HANDLE_INVALID},
  };
  for (const Case& c : cases) EXPECT_EQ(signInit(c.key, CKM_RSA_PKCS), c.want) << c.what;
  CK_MECHANISM md5{0x210UL /* MD5 */, nullptr, 0};
  EXPECT_EQ(app->SignInit(h, &md5, rsa), CKR_MECHANISM_INVALID);
  EXPECT_EQ(app->SignInit(h, nullptr, rsa), CKR_ARGUMENTS_BAD);
  CK_ULONG n = 0;
  EXPECT_EQ(app->Sign(h, nullptr, 0, nullptr, &n), CKR_OPERATION_NOT_INITIALIZED);
  ASSERT_EQ(signInit(rsa, CKM_RSA_PKCS), CKR_OK);
  EXPECT_EQ(signInit(rsa, CKM_RSA_PKCS), CKR_OPERATION_ACTIVE);
  EXPECT_EQ(app->Sign(0x777, nullptr, 0, nullptr, &n), CKR_SESSION_HANDLE_INVALID);
}

TEST_F(SigningTest, ContextLoginRightWrongAndLockedPin)
{
  struct Case {
    const char* what;
    std::vector<const char*> pins;  // context logins before C_Sign
    CK_RV lastLogin;
    CK_RV sign;
    bool stillLoggedIn;
  };
  const Case cases[] = {
      {"right PIN", {"1234"}, CKR_OK, CKR_OK, true},
      {"no context login", {}, CKR_OK, CKR_USER_NOT_LOGGED_IN, true},
      {"wrong PIN", {"0000"}, CKR_PIN_INCORRECT, CKR_USER_NOT_LOGGED_IN, true},
      {"locked PIN", {"0000", "0000", "0000"}, CKR_PIN_LOCKED, CKR_USER_NOT_LOGGED_IN, false},
  };
  const CK_OBJECT_HANDLE k = key(false, true);
  for (const Case& c : cases) {
    card(0).pins[2].tries = 3;
    if (card(0).IsLoggedIn() == ~0UL) {
      ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK) << c.what;
    }
    ASSERT_EQ(signInit(k, CKM_RSA_PKCS), CKR_OK) << c.what;
    CK_RV last = CKR_OK;
    for (const char* p : c.pins) last = login(h, CKU_CONTEXT_SPECIFIC, p);
    EXPECT_EQ(last, c.lastLogin) << c.what;
    const Signed s = sign(sha256DigestInfo());
    EXPECT_EQ(s.rv, c.sign) << c.what;
    EXPECT_EQ(card(0).IsLoggedIn() == CKU_USER, c.stillLoggedIn) << c.what;
    EXPECT_EQ(state(h), c.stillLoggedIn ? CKS_RW_USER_FUNCTIONS : CKS_RW_PUBLIC_SESSION) << c.what;
    // Whatever happened, the operation is over.
    CK_ULONG n = 0;
    EXPECT_EQ(app->Sign(h, nullptr, 0, nullptr, &n), CKR_OPERATION_NOT_INITIALIZED) << c.what;
  }
}

// CKA_ALWAYS_AUTHENTICATE decides whether C_Sign wants a context login, also
// for a key that does not answer it (no login wanted) and next to the other
// key checks of C_SignInit.
TEST_F(SigningTest, AlwaysAuthenticateReadWithTheKeyChecks)
{
  struct Case {
    const char* what;
    bool sign;
    int always;  // -1: the key has no CKA_ALWAYS_AUTHENTICATE
    CK_RV init;
    CK_RV signed_;
  };
  const Case cases[] = {
      {"always false", true, 0, CKR_OK, CKR_OK},
      {"always true", true, 1, CKR_OK, CKR_USER_NOT_LOGGED_IN},
      {"no such attribute", true, -1, CKR_OK, CKR_OK},
      {"no such attribute, CKA_SIGN false", false, -1, CKR_KEY_FUNCTION_NOT_PERMITTED, CKR_OK},
      {"always true, CKA_SIGN false", false, 1, CKR_KEY_FUNCTION_NOT_PERMITTED, CKR_OK},
  };
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = "key-" + std::to_string(n++);
    keycard::KeyObject* o = card(0).addKey(false, CKO_PRIVATE_KEY, label.c_str(), c.sign, c.always == 1);
    if (c.always < 0) o->attrs.erase(CKA_ALWAYS_AUTHENTICATE);
    const CK_OBJECT_HANDLE k = find(h, label.c_str());
    ASSERT_NE(k, 0u) << c.what;
    ASSERT_EQ(signInit(k, CKM_RSA_PKCS), c.init) << c.what;
    if (c.init != CKR_OK) continue;
    const Signed s = sign(sha256DigestInfo());
    EXPECT_EQ(s.rv, c.signed_) << c.what;
    if (s.rv == CKR_OK) {
      EXPECT_TRUE(opensslVerifies(o->key, sha256DigestInfo(), s.sig, false)) << c.what;
    }
  }
}

TEST_F(SigningTest, DecryptionAndTheQualifiedKey)
{
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  card(0).addKey(false, CKO_PRIVATE_KEY, "qualified", true, false, true);
  const CK_OBJECT_HANDLE q = find(h, "qualified");
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(app->DecryptInit(h, &mech, q), CKR_KEY_FUNCTION_NOT_PERMITTED);
  const CK_OBJECT_HANDLE k = key(false);
  ASSERT_EQ(app->DecryptInit(h, &mech, k), CKR_OK);
  // Encrypted by libcrypto with the key's public half.
  const Bytes plain = {'s', 'e', 'c', 'r', 'e', 't'};
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(card(0).object(k)->key, nullptr);
  EVP_PKEY_encrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  Bytes enc(256);
  size_t encLen = enc.size();
  ASSERT_EQ(EVP_PKEY_encrypt(ctx, enc.data(), &encLen, plain.data(), plain.size()), 1);
  EVP_PKEY_CTX_free(ctx);
  Bytes out(3);
  CK_ULONG n = out.size();
  EXPECT_EQ(app->Decrypt(h, enc.data(), encLen, out.data(), &n), CKR_BUFFER_TOO_SMALL);
  out.resize(n);
  ASSERT_EQ(app->Decrypt(h, enc.data(), encLen, out.data(), &n), CKR_OK);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(app->Decrypt(h, enc.data(), encLen, out.data(), &n), CKR_OPERATION_NOT_INITIALIZED);
}

TEST_F(SigningTest, LogoutDropsPrivateObjectsSearchesAndOperations)
{
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  createData(ro, "public", false);
  createData(ro, "private", true);
  const CK_OBJECT_HANDLE k = key(false);
  ASSERT_EQ(signInit(k, CKM_RSA_PKCS), CKR_OK);
  ASSERT_EQ(app->FindObjectsInit(ro, nullptr, 0), CKR_OK);
  ASSERT_EQ(app->Logout(h), CKR_OK);
  CK_ULONG n = 0;
  EXPECT_EQ(app->Sign(h, nullptr, 0, nullptr, &n), CKR_OPERATION_NOT_INITIALIZED);
  EXPECT_EQ(app->FindObjects(ro, nullptr, 0, &n), CKR_OPERATION_NOT_INITIALIZED);
  EXPECT_NE(find(h, "public"), 0u);
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  EXPECT_EQ(find(h, "private"), 0u) << "destroyed at logout";
}

// ---- session and token objects ------------------------------------------------------------

TEST_F(CardOpsTest, SessionObjectsAreFoundAcrossSessionsAndPrivateOnesStayInTheirSlot)
{
  const CK_SESSION_HANDLE a1 = open(kSlotA, true);
  const CK_SESSION_HANDLE a2 = open(kSlotA, false);
  const CK_SESSION_HANDLE b = open(kSlotB, true);
  ASSERT_EQ(login(a1, CKU_USER, "1234"), CKR_OK);
  ASSERT_EQ(login(b, CKU_USER, "1234"), CKR_OK);
  const CK_OBJECT_HANDLE pub = createData(a1, "shared", false);
  const CK_OBJECT_HANDLE priv = createData(a1, "mine", true);
  EXPECT_EQ(find(a2, "shared"), pub);
  EXPECT_EQ(find(b, "shared"), pub) << "public session objects are seen from every slot";
  EXPECT_EQ(find(a2, "mine"), priv);
  EXPECT_EQ(find(b, "mine"), 0u) << "a user of another slot does not see them";
  char buf[16];
  CK_ATTRIBUTE label{CKA_LABEL, buf, sizeof buf};
  EXPECT_EQ(app->GetAttributeValue(b, priv, &label, 1), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(app->SetAttributeValue(b, priv, &label, 1), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(app->DestroyObject(b, priv), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(app->GetAttributeValue(a2, priv, &label, 1), CKR_OK);
  EXPECT_EQ(std::string(buf, label.ulValueLen), "mine");
  CK_ULONG size = 0;
  EXPECT_EQ(app->GetObjectSize(a2, priv, &size), CKR_OK);
  EXPECT_EQ(size, ~0UL);
  EXPECT_EQ(app->DestroyObject(a1, priv), CKR_OK);
  EXPECT_EQ(find(a2, "mine"), 0u);
}

TEST_F(CardOpsTest, SearchScopeAndItsStates)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  card(0).addKey(true, CKO_PRIVATE_KEY, "tok");
  createData(h, "sess", false);
  struct Case {
    const char* what;
    int token;  // -1 absent
    CK_ULONG want;
  };
  for (const Case& c : {Case{"token only", 1, 1}, Case{"session only", 0, 1}, Case{"both", -1, 2}}) {
    CK_BBOOL v = c.token == 1 ? CK_TRUE : CK_FALSE;
    CK_ATTRIBUTE t{CKA_TOKEN, &v, 1};
    ASSERT_EQ(app->FindObjectsInit(h, &t, c.token < 0 ? 0 : 1), CKR_OK) << c.what;
    CK_ULONG waiting = 0;
    EXPECT_EQ(app->FindObjects(h, nullptr, 0, &waiting), CKR_OK);
    EXPECT_EQ(waiting, c.want) << c.what;
    EXPECT_EQ(app->FindObjectsInit(h, &t, 1), CKR_OPERATION_ACTIVE);
    CK_OBJECT_HANDLE one;
    CK_ULONG n = 0;
    EXPECT_EQ(app->FindObjects(h, &one, 1, &n), CKR_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(app->FindObjectsFinal(h), CKR_OK);
  }
  EXPECT_EQ(app->FindObjectsFinal(h), CKR_OPERATION_NOT_INITIALIZED);
  // The handle given at the search stays with the object.
  EXPECT_EQ(find(h, "tok"), find(h, "tok"));
  // A card without PKCS#15 structure: token objects are not searched.
  card(0).present = CKR_INTERNAL_CARD_NOT_INITIALIZED;
  CK_BBOOL yes = CK_TRUE;
  CK_ATTRIBUTE onToken{CKA_TOKEN, &yes, 1};
  ASSERT_EQ(app->FindObjectsInit(h, &onToken, 1), CKR_OK);
  CK_ULONG waiting = 9;
  EXPECT_EQ(app->FindObjects(h, nullptr, 0, &waiting), CKR_OK);
  EXPECT_EQ(waiting, 0u);
}

// A private object is made only for a logged-in user, whatever call makes it
// and wherever it would live; a private key is private unless its template
// says CKA_PRIVATE false.
TEST_F(CardOpsTest, PrivateObjectsNeedALoggedInUser)
{
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  CK_OBJECT_CLASS data = CKO_DATA, privKey = CKO_PRIVATE_KEY;
  CK_KEY_TYPE rsa = CKK_RSA;
  Bytes mod = keycard::bnBytes(keycard::sharedKey(false), "n");
  Bytes exp = keycard::bnBytes(keycard::sharedKey(false), "e");
  CK_ULONG bits = 1024;
  CK_MECHANISM pairGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  CK_MECHANISM desGen{0x120UL /* CKM_DES_KEY_GEN */, nullptr, 0};
  const CK_SESSION_HANDLE so = open(kSlotB, true);
  ASSERT_EQ(login(so, CKU_SO, "87654321"), CKR_OK);
  // A public session object to copy.
  const CK_OBJECT_HANDLE original = createData(open(kSlotA, true), "original", false);
  enum Call { Create, GenerateKey, GenerateKeyPair, Copy };
  enum Session { ReadOnly, ReadWrite, SecurityOfficer };
  struct Case {
    const char* what;
    Call call;
    Session session;
    std::vector<CK_ATTRIBUTE> tmpl;      // the object's, or the private key's
    std::vector<CK_ATTRIBUTE> pubTmpl;   // GenerateKeyPair only
    CK_RV want;
  };
  const std::vector<CK_ATTRIBUTE> privateKey = {{CKA_CLASS, &privKey, sizeof privKey},
                                                {CKA_KEY_TYPE, &rsa, sizeof rsa},
                                                {CKA_TOKEN, &no, 1},
                                                {CKA_MODULUS, mod.data(), mod.size()},
                                                {CKA_PRIVATE_EXPONENT, exp.data(), exp.size()}};
  std::vector<CK_ATTRIBUTE> publicPrivateKey = privateKey;
  publicPrivateKey.push_back({CKA_PRIVATE, &no, 1});
  const std::vector<CK_ATTRIBUTE> pub = {{CKA_TOKEN, &yes, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}};
  const Case cases[] = {
      {"private session data object", Create, ReadWrite,
       {{CKA_CLASS, &data, sizeof data}, {CKA_PRIVATE, &yes, 1}}, {}, CKR_USER_NOT_LOGGED_IN},
      {"private token data object in a read-only session", Create, ReadOnly,
       {{CKA_CLASS, &data, sizeof data}, {CKA_TOKEN, &yes, 1}, {CKA_PRIVATE, &yes, 1}}, {}, CKR_USER_NOT_LOGGED_IN},
      {"private key without CKA_PRIVATE", Create, ReadWrite, privateKey, {}, CKR_USER_NOT_LOGGED_IN},
      {"private data object for the SO", Create, SecurityOfficer,
       {{CKA_CLASS, &data, sizeof data}, {CKA_PRIVATE, &yes, 1}}, {}, CKR_USER_NOT_LOGGED_IN},
      // No login is asked; the module keeps no session private key.
      {"private key said public", Create, ReadWrite, publicPrivateKey, {}, CKR_TEMPLATE_INCONSISTENT},
      {"data object without CKA_PRIVATE", Create, ReadWrite, {{CKA_CLASS, &data, sizeof data}}, {}, CKR_OK},
      {"key pair, private key by default", GenerateKeyPair, ReadWrite, {{CKA_TOKEN, &yes, 1}}, pub,
       CKR_USER_NOT_LOGGED_IN},
      {"key pair in a read-only session", GenerateKeyPair, ReadOnly, {{CKA_TOKEN, &yes, 1}}, pub,
       CKR_USER_NOT_LOGGED_IN},
      {"key pair, private public key", GenerateKeyPair, ReadWrite, {{CKA_TOKEN, &yes, 1}, {CKA_PRIVATE, &no, 1}},
       {{CKA_TOKEN, &yes, 1}, {CKA_PRIVATE, &yes, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}},
       CKR_USER_NOT_LOGGED_IN},
      {"private secret key", GenerateKey, ReadWrite, {{CKA_PRIVATE, &yes, 1}}, {}, CKR_USER_NOT_LOGGED_IN},
      {"public secret key: not offered", GenerateKey, ReadWrite, {{CKA_PRIVATE, &no, 1}}, {},
       CKR_FUNCTION_NOT_SUPPORTED},
      {"private copy", Copy, ReadWrite, {{CKA_PRIVATE, &yes, 1}}, {}, CKR_USER_NOT_LOGGED_IN},
      {"public copy: not offered", Copy, ReadWrite, {}, {}, CKR_FUNCTION_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CK_SESSION_HANDLE h = c.session == SecurityOfficer ? so : open(kSlotA, c.session == ReadWrite);
    std::vector<CK_ATTRIBUTE> t = c.tmpl;
    std::vector<CK_ATTRIBUTE> pt = c.pubTmpl;
    CK_OBJECT_HANDLE o = 7, o2 = 7;
    CK_RV rv = CKR_GENERAL_ERROR;
    switch (c.call) {
      case Create:
        rv = app->CreateObject(h, t.data(), t.size(), &o);
        break;
      case GenerateKey:
        rv = app->GenerateKey(h, &desGen, t.data(), t.size(), &o);
        break;
      case GenerateKeyPair:
        rv = app->GenerateKeyPair(h, &pairGen, pt.data(), pt.size(), t.data(), t.size(), &o2, &o);
        break;
      case Copy:
        rv = app->CopyObject(h, original, t.empty() ? nullptr : t.data(), t.size(), &o);
        break;
    }
    EXPECT_EQ(rv, c.want);
    if (rv != CKR_OK) {
      EXPECT_EQ(o, 0u) << "no handle handed out";
    }
  }
  EXPECT_TRUE(card(0).objects.empty()) << "nothing reached the card";

  // Logged in, a private key without CKA_PRIVATE goes to the card made
  // private; as a session object it is refused.
  const CK_SESSION_HANDLE user = open(kSlotA, true);
  ASSERT_EQ(login(user, CKU_USER, "1234"), CKR_OK);
  std::vector<CK_ATTRIBUTE> t = privateKey;
  CK_OBJECT_HANDLE key = 0;
  EXPECT_EQ(app->CreateObject(user, t.data(), t.size(), &key), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(key, 0u);
  EXPECT_TRUE(card(0).objects.empty());
  t[2] = {CKA_TOKEN, &yes, 1};
  ASSERT_EQ(app->CreateObject(user, t.data(), t.size(), &key), CKR_OK);
  ASSERT_EQ(card(0).objects.size(), 1u);
  CK_BBOOL isPrivate = CK_FALSE;
  CK_ATTRIBUTE read{CKA_PRIVATE, &isPrivate, 1};
  ASSERT_EQ(app->GetAttributeValue(user, key, &read, 1), CKR_OK);
  EXPECT_EQ(isPrivate, CK_TRUE);
}

TEST_F(CardOpsTest, TokenObjectWritesNeedReadWriteCardAndLogin)
{
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  const CK_SESSION_HANDLE rw = open(kSlotA, true);
  createData(ro, "t1", false, CKR_SESSION_READ_ONLY, true);
  createData(rw, "t2", false, CKR_USER_NOT_LOGGED_IN, true);
  ASSERT_EQ(login(rw, CKU_USER, "1234"), CKR_OK);
  const CK_OBJECT_HANDLE obj = createData(rw, "t3", false, CKR_OK, true);
  EXPECT_NE(card(0).object(obj), nullptr);
  EXPECT_EQ(app->DestroyObject(ro, obj), CKR_SESSION_READ_ONLY);
  card(0).present = CKR_INTERNAL_CARD_NOT_ACTIVATED;
  createData(rw, "t4", false, CKR_TOKEN_WRITE_PROTECTED, true);
  char buf[8];
  CK_ATTRIBUTE id{CKA_ID, buf, sizeof buf};
  EXPECT_EQ(app->GetAttributeValue(rw, obj, &id, 1), CKR_FUNCTION_FAILED);
  // Asking for the label first checks whether one is to be generated, which
  // needs the card's objects.
  CK_ATTRIBUTE label{CKA_LABEL, buf, sizeof buf};
  EXPECT_EQ(app->GetAttributeValue(rw, obj, &label, 1), CKR_TOKEN_NOT_RECOGNIZED);
  card(0).present = CKR_OK;
  EXPECT_EQ(app->DestroyObject(rw, obj), CKR_OK);
  EXPECT_EQ(card(0).object(obj), nullptr);
  EXPECT_EQ(app->DestroyObject(rw, obj), CKR_OBJECT_HANDLE_INVALID);
}

TEST_F(CardOpsTest, RemovedCardClosesTheSlotsSessions)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  card(0).present = CKR_DEVICE_REMOVED;
  CK_ULONG n = 0;
  EXPECT_EQ(app->FindObjectsInit(h, nullptr, 0), CKR_DEVICE_REMOVED);
  EXPECT_EQ(app->FindObjects(h, nullptr, 0, &n), CKR_SESSION_HANDLE_INVALID);
  card(0).present = CKR_OK;
  const CK_SESSION_HANDLE h2 = open(kSlotA, true);
  card(0).replaced = true;
  EXPECT_EQ(login(h2, CKU_USER, "1234"), CKR_SESSION_CLOSED);
  EXPECT_FALSE(card(0).replaced);
  EXPECT_EQ(app->Logout(h2), CKR_SESSION_HANDLE_INVALID);
}

// A card pulled in the middle of a command: the reader layer reports a
// communication error, the call answers that the device went away (the token
// is not present, to a call that names the slot) and the slot's sessions are
// closed. A card swapped for another at once is gone just the same; a failed
// command of a card still in the reader stays a device error.
TEST_F(SigningTest, CardPulledMidCommandAnswersRemoved)
{
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  const CK_OBJECT_HANDLE rsa = key(false);
  unsigned char data[32] = {1, 2, 3};
  unsigned char out[512];
  enum How { Pulled, Swapped, StillIn };
  struct Case {
    const char* what;
    How how;
    CK_RV want;
    std::function<CK_RV()> call;
  };
  const Case cases[] = {
      {"sign", Pulled, CKR_DEVICE_REMOVED,
       [&] {
         CK_ULONG n = sizeof out;
         return app->Sign(h, data, sizeof data, out, &n);
       }},
      {"sign, card swapped", Swapped, CKR_DEVICE_REMOVED,
       [&] {
         CK_ULONG n = sizeof out;
         return app->Sign(h, data, sizeof data, out, &n);
       }},
      {"attribute read", Pulled, CKR_DEVICE_REMOVED,
       [&] {
         CK_ATTRIBUTE a{CKA_MODULUS, out, sizeof out};
         return app->GetAttributeValue(h, rsa, &a, 1);
       }},
      {"random numbers", Pulled, CKR_DEVICE_REMOVED, [&] { return app->GenerateRandom(h, out, 16); }},
      {"token object", Pulled, CKR_DEVICE_REMOVED,
       [&] {
         CK_OBJECT_CLASS cls = CKO_DATA;
         CK_BBOOL yes = CK_TRUE;
         CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_TOKEN, &yes, 1}};
         CK_OBJECT_HANDLE o = 0;
         return app->CreateObject(h, t, 2, &o);
       }},
      {"token information names the slot", Pulled, CKR_TOKEN_NOT_PRESENT,
       [&] {
         CK_TOKEN_INFO ti;
         return app->GetTokenInfo(kSlotA, &ti);
       }},
      {"a failure with the card in", StillIn, CKR_DEVICE_ERROR,
       [&] {
         CK_ULONG n = sizeof out;
         return app->Sign(h, data, sizeof data, out, &n);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card(0).present = CKR_OK;
    card(0).replaced = false;
    CK_SESSION_INFO info;
    if (app->GetSessionInfo(h, &info) != CKR_OK) {
      h = open(kSlotA, true);
      ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
    }
    ASSERT_EQ(signInit(rsa, CKM_RSA_PKCS), CKR_OK);
    card(0).swapped = c.how == Swapped;
    card(0).pullAtNextCommand = c.how != StillIn;
    // Still in, the card answers the command with a fault of its own.
    if (c.how == StillIn) card(0).failNext = CKR_DEVICE_ERROR;
    EXPECT_EQ(c.call(), c.want);
    const bool closed = c.how != StillIn;
    EXPECT_EQ(app->GetSessionInfo(h, &info), closed ? CKR_SESSION_HANDLE_INVALID : CKR_OK);
    if (!closed) app->CloseSession(h);
  }
}

// A success without a signature is no signature: the call fails and the
// operation ends. The length of an ECDSA signature is the curve's (P-256:
// 64), told without the card; the signature after the query fails the same.
TEST_F(SigningTest, AnEmptySignatureIsNoSuccess)
{
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  const CK_OBJECT_HANDLE ec = key(true);
  card(0).emptySignature = true;
  for (bool query : {true, false}) {
    SCOPED_TRACE(query ? "length query first" : "signature");
    ASSERT_EQ(signInit(ec, CKM_ECDSA), CKR_OK);
    unsigned char hash[32] = {1}, sig[64];
    CK_ULONG n = 0;
    if (query) {
      EXPECT_EQ(app->Sign(h, hash, sizeof hash, nullptr, &n), CKR_OK);
      EXPECT_EQ(n, 64u);
    }
    n = sizeof sig;
    EXPECT_EQ(app->Sign(h, hash, sizeof hash, sig, &n), CKR_DEVICE_ERROR);
    EXPECT_EQ(app->Sign(h, hash, sizeof hash, sig, &n), CKR_OPERATION_NOT_INITIALIZED);
  }
}

// The card's own DER of a self-signed certificate of `key`.
Bytes certificateOf(EVP_PKEY* key)
{
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("card key"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_sign(x, key, EVP_sha256());
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  X509_free(x);
  return out;
}

// What a card leaves unsaid of a private key: without access flags the key
// stays on the card, and an EC key whose domain the card gives as an empty
// structure carries the named curve of its certificate or public key (same
// CKA_ID), also to a length query and a buffer that fits only the curve.
TEST_F(CardOpsTest, CardPrivateKeysCarryTheirCurveAndStayOnTheCard)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  // The domain the IAS-ECC card reads back for its key: parameters with empty fields.
  const Bytes empty = {0x30, 0x12, 0x02, 0x00, 0x30, 0x04, 0x06, 0x00, 0xFF, 0x00,
                       0x30, 0x04, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00};
  const Bytes p256 = keycard::ecParams();
  struct Case {
    const char* what;
    bool ec;
    CK_OBJECT_CLASS partner;  // the object of the same CKA_ID (0: none)
    bool flagsGiven;          // the card says the key is not sensitive, extractable
    Bytes params;             // CKA_EC_PARAMS expected
    CK_BBOOL sensitive, extractable;
  };
  const Case cases[] = {
      {"EC key with its certificate", true, CKO_CERTIFICATE, false, p256, CK_TRUE, CK_FALSE},
      {"EC key with its public key", true, CKO_PUBLIC_KEY, false, p256, CK_TRUE, CK_FALSE},
      {"EC key alone keeps the card's domain", true, 0, false, empty, CK_TRUE, CK_FALSE},
      {"the card's access flags are its answer", true, CKO_CERTIFICATE, true, p256, CK_FALSE, CK_TRUE},
  };
  unsigned char id = 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    const std::string label = "key-" + std::to_string(id);
    keycard::KeyObject* k = card(0).addKey(c.ec, CKO_PRIVATE_KEY, label.c_str());
    k->attrs[CKA_ID] = Bytes{id};
    k->attrs[CKA_EC_PARAMS] = empty;
    if (c.flagsGiven) {
      k->attrs[CKA_SENSITIVE] = keycard::boolBytes(false);
      k->attrs[CKA_EXTRACTABLE] = keycard::boolBytes(true);
    } else {
      // The two forms a card answers an attribute it has nothing of.
      k->noInformation = {CKA_SENSITIVE, CKA_EXTRACTABLE};
      k->emptyAnswers = c.partner == CKO_CERTIFICATE;
    }
    if (c.partner == CKO_CERTIFICATE) {
      auto cert = std::make_unique<keycard::KeyObject>();
      cert->attrs[CKA_CLASS] = keycard::ulongBytes(CKO_CERTIFICATE);
      cert->attrs[CKA_ID] = Bytes{id};
      cert->attrs[CKA_VALUE] = certificateOf(k->key);
      card(0).objects.push_back(std::move(cert));
    } else if (c.partner == CKO_PUBLIC_KEY) {
      keycard::KeyObject* pub = card(0).addKey(true, CKO_PUBLIC_KEY, ("pub-" + label).c_str());
      pub->attrs[CKA_ID] = Bytes{id};
    }
    const CK_OBJECT_HANDLE key = find(h, label.c_str());
    ASSERT_NE(key, 0u);
    unsigned char params[64];
    CK_BBOOL sensitive = 0x55, extractable = 0x55;
    CK_ATTRIBUTE t[] = {{CKA_SENSITIVE, &sensitive, 1},
                        {CKA_EC_PARAMS, params, sizeof params},
                        {CKA_EXTRACTABLE, &extractable, 1}};
    ASSERT_EQ(app->GetAttributeValue(h, key, t, 3), CKR_OK);
    EXPECT_EQ(Bytes(params, params + t[1].ulValueLen), c.params);
    EXPECT_EQ(sensitive, c.sensitive);
    EXPECT_EQ(extractable, c.extractable);
    // The length, a buffer too small for the curve, and one that fits only it.
    CK_ATTRIBUTE q{CKA_EC_PARAMS, nullptr, 0};
    EXPECT_EQ(app->GetAttributeValue(h, key, &q, 1), CKR_OK);
    EXPECT_EQ(q.ulValueLen, c.params.size());
    CK_ATTRIBUTE tiny{CKA_EC_PARAMS, params, 5};
    EXPECT_EQ(app->GetAttributeValue(h, key, &tiny, 1), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tiny.ulValueLen, ~0UL);
    if (c.params == p256) {
      CK_ATTRIBUTE fits{CKA_EC_PARAMS, params, p256.size()};
      EXPECT_EQ(app->GetAttributeValue(h, key, &fits, 1), CKR_OK);
      EXPECT_EQ(Bytes(params, params + fits.ulValueLen), p256);
    }
  }
  // An RSA key has no EC domain to be given.
  keycard::KeyObject* rsa = card(0).addKey(false, CKO_PRIVATE_KEY, "rsa-key");
  rsa->noInformation = {CKA_SENSITIVE};
  unsigned char params[16];
  CK_BBOOL sensitive = CK_FALSE;
  CK_ATTRIBUTE t[] = {{CKA_EC_PARAMS, params, sizeof params}, {CKA_SENSITIVE, &sensitive, 1}};
  EXPECT_EQ(app->GetAttributeValue(h, find(h, "rsa-key"), t, 2), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(sensitive, CK_TRUE);
}

// ---- key pairs and random numbers ---------------------------------------------------------------

TEST_F(CardOpsTest, KeyPairOnACardThatKeepsNoPublicKey)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  CK_BBOOL t = CK_TRUE;
  Bytes params = keycard::ecParams();
  CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &t, 1}, {CKA_EC_PARAMS, params.data(), params.size()}};
  CK_ATTRIBUTE priv[] = {{CKA_TOKEN, &t, 1}, {CKA_SIGN, &t, 1}};
  CK_ATTRIBUTE privNoToken[] = {{CKA_SIGN, &t, 1}};
  CK_MECHANISM mech{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE hPub = 7, hPriv = 7;
  EXPECT_EQ(app->GenerateKeyPair(h, &mech, pub, 2, privNoToken, 1, &hPub, &hPriv), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(hPub, 0u);
  EXPECT_EQ(hPriv, 0u);
  // A private key type other than the mechanism's.
  CK_KEY_TYPE rsa = CKK_RSA;
  CK_ATTRIBUTE privRsa[] = {{CKA_TOKEN, &t, 1}, {CKA_KEY_TYPE, &rsa, sizeof rsa}};
  EXPECT_EQ(app->GenerateKeyPair(h, &mech, pub, 2, privRsa, 2, &hPub, &hPriv), CKR_TEMPLATE_INCONSISTENT);
  ASSERT_EQ(app->GenerateKeyPair(h, &mech, pub, 2, priv, 2, &hPub, &hPriv), CKR_OK);
  EXPECT_EQ(hPub, hPriv + 1);
  // The session public key carries the new key's domain and point.
  unsigned char point[80], dom[16];
  CK_BBOOL onToken = CK_TRUE;
  CK_ATTRIBUTE read[] = {{CKA_EC_POINT, point, sizeof point}, {CKA_EC_PARAMS, dom, sizeof dom},
                         {CKA_TOKEN, &onToken, 1}};
  ASSERT_EQ(app->GetAttributeValue(h, hPub, read, 3), CKR_OK);
  EXPECT_EQ(Bytes(point, point + read[0].ulValueLen), card(0).object(hPriv)->attrs[CKA_EC_POINT]);
  EXPECT_EQ(Bytes(dom, dom + read[1].ulValueLen), params);
  EXPECT_EQ(onToken, CK_FALSE);
  // A read-only session generates nothing.
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  EXPECT_EQ(app->GenerateKeyPair(ro, &mech, pub, 2, priv, 2, &hPub, &hPriv), CKR_SESSION_READ_ONLY);
}

TEST_F(CardOpsTest, RsaKeyPairSessionPublicKeyTakesModulusAndExponent)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  CK_BBOOL t = CK_TRUE;
  CK_ULONG bits = 2048;
  CK_BYTE label[] = {'p', 'u', 'b'};
  // The public template names neither class nor key type, as consumers send it.
  CK_ATTRIBUTE pub[] = {{CKA_MODULUS_BITS, &bits, sizeof bits}, {CKA_LABEL, label, 3}, {CKA_TOKEN, &t, 1}};
  CK_ATTRIBUTE priv[] = {{CKA_TOKEN, &t, 1}, {CKA_SIGN, &t, 1}};
  CK_MECHANISM mech{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
  ASSERT_EQ(app->GenerateKeyPair(h, &mech, pub, 3, priv, 2, &hPub, &hPriv), CKR_OK);
  unsigned char mod[300], exp[8], got[8];
  CK_OBJECT_CLASS cls = 0;
  CK_ATTRIBUTE read[] = {{CKA_MODULUS, mod, sizeof mod},
                         {CKA_PUBLIC_EXPONENT, exp, sizeof exp},
                         {CKA_LABEL, got, sizeof got},
                         {CKA_CLASS, &cls, sizeof cls}};
  ASSERT_EQ(app->GetAttributeValue(h, hPub, read, 4), CKR_OK);
  EXPECT_EQ(Bytes(mod, mod + read[0].ulValueLen), card(0).object(hPriv)->attrs[CKA_MODULUS]);
  EXPECT_EQ(Bytes(exp, exp + read[1].ulValueLen), card(0).object(hPriv)->attrs[CKA_PUBLIC_EXPONENT]);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), read[2].ulValueLen), "pub");
  EXPECT_EQ(cls, CKO_PUBLIC_KEY);
  // The session key lives in the session: gone when it closes.
  ASSERT_EQ(app->CloseSession(h), CKR_OK);
  const CK_SESSION_HANDLE again = open(kSlotA, true);
  EXPECT_EQ(app->GetAttributeValue(again, hPub, read, 4), CKR_OBJECT_HANDLE_INVALID);
}

TEST_F(CardOpsTest, RandomNumbersComeFromTheCard)
{
  const CK_SESSION_HANDLE h = open(kSlotA, false);
  unsigned char r[32] = {};
  EXPECT_EQ(app->GenerateRandom(h, r, sizeof r), CKR_OK);
  EXPECT_NE(Bytes(r, r + 32), Bytes(32, 0));
  unsigned char seed[3] = {1, 2, 3};
  EXPECT_EQ(app->SeedRandom(h, seed, 3), CKR_OK);
  EXPECT_EQ(card(0).lastSeed, Bytes(seed, seed + 3));
  EXPECT_EQ(app->GenerateRandom(0x999, r, 4), CKR_SESSION_HANDLE_INVALID);
}

// ---- vendor PIN and token-data operations ----------------------------------------------------

TEST_F(CardOpsTest, PinListPutsUserThenSoFirstAndKeepsTheHandles)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  CK_ULONG n = 0;
  ASSERT_EQ(app->KARVEN_PKCS11_GetPinList(h, nullptr, &n), CKR_OK);
  EXPECT_EQ(n, 3u);
  CK_OBJECT_HANDLE list[3];
  CK_ULONG shortN = 2;
  EXPECT_EQ(app->KARVEN_PKCS11_GetPinList(h, list, &shortN), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(shortN, 3u);
  ASSERT_EQ(app->KARVEN_PKCS11_GetPinList(h, list, &n), CKR_OK);
  EXPECT_EQ(list[0], card(0).pins[2].handle);
  EXPECT_EQ(list[1], card(0).pins[1].handle);
  EXPECT_EQ(list[2], card(0).pins[0].handle);
  ASSERT_EQ(login(h, CKU_USER, "1234"), CKR_OK);
  CK_OBJECT_HANDLE again[3];
  ASSERT_EQ(app->KARVEN_PKCS11_GetPinList(h, again, &n), CKR_OK);
  EXPECT_EQ(std::vector<CK_OBJECT_HANDLE>(again, again + 3), std::vector<CK_OBJECT_HANDLE>(list, list + 3));
  EXPECT_EQ(app->KARVEN_PKCS11_GetPinList(h, list, nullptr), CKR_ARGUMENTS_BAD);
  CK_KARVEN_PIN_INFO info{};
  EXPECT_EQ(app->KARVEN_PKCS11_GetPinInfo(h, list[1], &info), CKR_OK);
  EXPECT_EQ(info.userType, CKU_SO);
}

TEST_F(CardOpsTest, PinStatusTable)
{
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  CK_ULONG n = 3;
  CK_OBJECT_HANDLE list[3];
  ASSERT_EQ(app->KARVEN_PKCS11_GetPinList(h, list, &n), CKR_OK);
  struct Case {
    int tries;
    bool initialised;
    CK_RV want;
    long status;
  };
  const Case cases[] = {{3, true, CKR_OK, 3}, {2, true, CKR_OK, 2}, {0, true, CKR_OK, -3}, {3, false, CKR_OK, -2}};
  for (const Case& c : cases) {
    card(0).pins[2].tries = c.tries;
    card(0).pins[2].initialised = c.initialised;
    CK_ULONG status = 77;
    EXPECT_EQ(app->KARVEN_PKCS11_GetPinStatus(h, list[0], &status), c.want);
    EXPECT_EQ(static_cast<long>(status), c.status) << c.tries << " " << c.initialised;
  }
  CK_ULONG status = 77;
  EXPECT_EQ(app->KARVEN_PKCS11_GetPinStatus(h, 0x5555, &status), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(static_cast<long>(status), -1);
}

TEST_F(CardOpsTest, VendorPinChangesAndTokenData)
{
  const CK_SESSION_HANDLE ro = open(kSlotA, false);
  CK_ULONG n = 3;
  CK_OBJECT_HANDLE list[3];
  ASSERT_EQ(app->KARVEN_PKCS11_GetPinList(ro, list, &n), CKR_OK);
  EXPECT_EQ(app->KARVEN_PKCS11_ChangePin(ro, list[0], u("1234"), 4, u("2468"), 4), CKR_OK);
  EXPECT_EQ(card(0).pins[2].value, "2468");
  EXPECT_EQ(app->KARVEN_PKCS11_UnblockPin(ro, list[0], nullptr, 3, u("1"), 1), CKR_ARGUMENTS_BAD);
  unsigned char v[2] = {1, 2};
  EXPECT_EQ(app->KARVEN_PKCS11_SetTokenData(ro, 0x42, v, 2), CKR_SESSION_READ_ONLY);
  const CK_SESSION_HANDLE rw = open(kSlotA, true);
  card(0).present = CKR_INTERNAL_CARD_NOT_ACTIVATED;
  EXPECT_EQ(app->KARVEN_PKCS11_SetTokenData(rw, 0x42, v, 2), CKR_OK) << "activation is a token-data write";
  EXPECT_EQ(card(0).tokenDataWrites, 1);
  card(0).present = CKR_OK;
  unsigned char out[2];
  CK_ULONG len = 1;
  EXPECT_EQ(app->KARVEN_PKCS11_GetTokenData(rw, 0x42, out, &len), CKR_BUFFER_TOO_SMALL);
  len = 2;
  EXPECT_EQ(app->KARVEN_PKCS11_GetTokenData(rw, 0x42, out, &len), CKR_OK);
  EXPECT_EQ(Bytes(out, out + 2), Bytes(v, v + 2));
}

// ---- card initialisation -------------------------------------------------------------------

TEST_F(CardOpsTest, InitCardFindsTheReaderByItsDescription)
{
  std::string longName = "Reader B" + std::string(56, ' ') + "and more";
  struct Case {
    const char* what;
    std::string reader;
    const char* params;
    CK_RV want;
    std::string error;
  };
  const Case cases[] = {
      {"named reader", "Reader B", "profile1", CKR_OK, ""},
      {"first 64 bytes only", longName, "profile2", CKR_OK, ""},
      {"unknown reader", "Reader Z", "p", CKR_SLOT_ID_INVALID, "Reader named 'Reader Z' not found"},
      {"token failure", "Reader A", "broken", CKR_DEVICE_ERROR, CPkcs11App::GetPkcs11ErrorString(CKR_DEVICE_ERROR)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app->InitCard(u(c.reader.c_str()), nullptr, 0, c.params), c.want) << c.what;
    const char* e = app->GetInitializeCardLastErrorDescription();
    EXPECT_EQ(std::string(e ? e : ""), c.error) << c.what;
  }
  EXPECT_EQ(card(1).initParams, "profile2");
  card(0).lastError = "card said no";
  EXPECT_EQ(app->InitCard(u("Reader A"), nullptr, 0, "broken"), CKR_DEVICE_ERROR);
  EXPECT_STREQ(app->GetInitializeCardLastErrorDescription(), "card said no");
  // A reader name cut at 100 characters in the text.
  const std::string huge(300, 'x');
  EXPECT_EQ(app->InitCard(u(huge.c_str()), nullptr, 0, "p"), CKR_SLOT_ID_INVALID);
  EXPECT_EQ(std::string(app->GetInitializeCardLastErrorDescription()),
            "Reader named '" + std::string(100, 'x') + "' not found");
  // A reader whose slot has no token: a failure, not a success.
  keycard::CardSlotManager::live()->slots[1]->withToken = false;
  EXPECT_EQ(app->InitCard(u("Reader B"), nullptr, 0, "p"), CKR_TOKEN_NOT_PRESENT);
  EXPECT_STREQ(app->GetInitializeCardLastErrorDescription(), "Brak karty w czytniku");
  keycard::CardSlotManager::live()->slots[1]->withToken = true;
  ASSERT_EQ(app->Finalize(nullptr), CKR_OK);
  EXPECT_EQ(app->GetInitializeCardLastErrorDescription(), nullptr);
  EXPECT_EQ(app->InitCard(u("Reader A"), nullptr, 0, "p"), CKR_CRYPTOKI_NOT_INITIALIZED);
}

TEST(Pkcs11ErrorString, TellingRows)
{
  struct Case {
    CK_RV rv;
    const char* text;
  };
  const Case cases[] = {
      {CKR_OK, "Operacja zakonczona pomyślnie"},
      {CKR_GENERAL_ERROR, "Poważny błąd ogólny "},
      {0x04, "Niepoprawne flagi"},
      {0x61, "Klucz jest wrażliwy, niue można z niego wyciągnąć zawartości"},
      {CKR_PIN_LOCKED, "Pin jest zablokowany"},
      {CKR_BUFFER_TOO_SMALL, "Zbyt krótki bufor na dane"},
      {0xABEC1003, "Obiekt kwalifikowany jest już zainicjowany"},
      {0xFFFFFFF2, "Atrybutu nie znaleziono"},
      {0x12345, "Nieznany kod błędu"},
  };
  for (const Case& c : cases) EXPECT_STREQ(CPkcs11App::GetPkcs11ErrorString(c.rv), c.text) << std::hex << c.rv;
}

TEST(CardOpsUninitialised, EveryOperationAnswersNotInitialised)
{
  CPkcs11App app(&keycard::makeCardManager);
  CK_ULONG n = 0;
  CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
  CK_BYTE b[4];
  CK_OBJECT_HANDLE o;
  const CK_RV got[] = {
      app.Login(1, CKU_USER, u("1"), 1),       app.Logout(1),
      app.InitPIN(1, u("1"), 1),               app.SetPIN(1, u("1"), 1, u("2"), 1),
      app.SignInit(1, &m, 1),                  app.Sign(1, b, 4, nullptr, &n),
      app.DecryptInit(1, &m, 1),               app.Decrypt(1, b, 4, nullptr, &n),
      app.FindObjectsInit(1, nullptr, 0),      app.FindObjects(1, &o, 1, &n),
      app.FindObjectsFinal(1),                 app.DestroyObject(1, 1),
      app.GetObjectSize(1, 1, &n),             app.SeedRandom(1, b, 4),
      app.GenerateRandom(1, b, 4),             app.KARVEN_PKCS11_GetPinList(1, nullptr, &n),
      app.KARVEN_PKCS11_GetTokenData(1, 1, b, &n),
  };
  for (CK_RV rv : got) EXPECT_EQ(rv, CKR_CRYPTOKI_NOT_INITIALIZED);
}

}  // namespace

// ---- generated certificate labels ---------------------------------------------------------------

namespace {

struct CertDer {
  Bytes subject;
  Bytes value;
};

CertDer makeCert()
{
  X509* x = X509_new();
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Firma"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Jan Kowalski"), -1, -1,
                             0);
  X509_set_issuer_name(x, name);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  EVP_PKEY* k = keycard::sharedKey(true);
  X509_set_pubkey(x, k);
  X509_sign(x, k, EVP_sha256());
  EVP_PKEY_free(k);
  CertDer out;
  unsigned char* der = nullptr;
  int n = i2d_X509_NAME(name, &der);
  out.subject.assign(der, der + n);
  OPENSSL_free(der);
  der = nullptr;
  n = i2d_X509(x, &der);
  out.value.assign(der, der + n);
  OPENSSL_free(der);
  X509_free(x);
  return out;
}

}  // namespace

TEST_F(CardOpsTest, GeneratedLabelsOfCertificatesWithoutLabel)
{
  const CertDer cert = makeCert();
  const CK_SESSION_HANDLE h = open(kSlotA, true);
  auto create = [&](bool withSubject) {
    CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE ct = CKC_X_509;
    CK_BBOOL f = CK_FALSE;
    std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                   {CKA_CERTIFICATE_TYPE, &ct, sizeof ct},
                                   {CKA_TOKEN, &f, 1},
                                   {CKA_VALUE, const_cast<unsigned char*>(cert.value.data()), cert.value.size()}};
    // Without a subject of its own the label comes from the certificate.
    t.push_back({CKA_SUBJECT, const_cast<unsigned char*>(cert.subject.data()), withSubject ? cert.subject.size() : 0});
    CK_OBJECT_HANDLE obj = 0;
    EXPECT_EQ(app->CreateObject(h, t.data(), static_cast<CK_ULONG>(t.size()), &obj), CKR_OK);
    return obj;
  };
  const CK_OBJECT_HANDLE withSubject = create(true);
  const CK_OBJECT_HANDLE fromValue = create(false);
  struct Case {
    int behaviour;
    CK_OBJECT_HANDLE obj;
    std::string want;  // "*" : the whole subject text
  };
  const Case cases[] = {{1, withSubject, "Jan Kowalski"}, {1, fromValue, "Jan Kowalski"}, {2, withSubject, "*"},
                        {0, withSubject, ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(app->SetGenerateCertLabelsBehaviour(c.behaviour));
    char label[300];
    CK_OBJECT_CLASS cls = 0;
    CK_ATTRIBUTE t[] = {{CKA_LABEL, label, sizeof label}, {CKA_CLASS, &cls, sizeof cls}};
    ASSERT_EQ(app->GetAttributeValue(h, c.obj, t, 2), CKR_OK) << c.behaviour;
    const std::string got(label, t[0].ulValueLen);
    if (c.want == "*") {
      EXPECT_NE(got.find("Jan Kowalski"), std::string::npos) << got;
      EXPECT_NE(got.find("Firma"), std::string::npos) << got;
      EXPECT_NE(got.find("PL"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.want) << c.behaviour;
    }
    EXPECT_EQ(cls, CKO_CERTIFICATE);
  }
  // One byte short: that entry alone fails, the others are filled.
  ASSERT_TRUE(app->SetGenerateCertLabelsBehaviour(1));
  char label[11];
  CK_OBJECT_CLASS cls = 0;
  CK_ATTRIBUTE t[] = {{CKA_LABEL, label, sizeof label}, {CKA_CLASS, &cls, sizeof cls}};
  EXPECT_EQ(app->GetAttributeValue(h, withSubject, t, 2), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(t[0].ulValueLen, ~0UL);
  EXPECT_EQ(t[1].ulValueLen, sizeof cls);
  EXPECT_EQ(cls, CKO_CERTIFICATE);
  // A size query gives the length.
  CK_ATTRIBUTE q{CKA_LABEL, nullptr, 0};
  EXPECT_EQ(app->GetAttributeValue(h, withSubject, &q, 1), CKR_OK);
  EXPECT_EQ(q.ulValueLen, 12u);
}

// ---- threads ------------------------------------------------------------------------------

static CK_RV createMutex(CK_VOID_PTR_PTR m)
{
  *m = new std::mutex();
  return CKR_OK;
}
static CK_RV destroyMutex(CK_VOID_PTR m)
{
  delete static_cast<std::mutex*>(m);
  return CKR_OK;
}
static CK_RV lockMutex(CK_VOID_PTR m)
{
  static_cast<std::mutex*>(m)->lock();
  return CKR_OK;
}
static CK_RV unlockMutex(CK_VOID_PTR m)
{
  static_cast<std::mutex*>(m)->unlock();
  return CKR_OK;
}

class CardOpsThreads : public ::testing::TestWithParam<bool> {};

// Eight sessions sign at once, under OS locking or the application's
// callbacks: every signature verifies.
TEST_P(CardOpsThreads, EightSessionsSignAtOnce)
{
  CPkcs11App app(&keycard::makeCardManager);
  CK_C_INITIALIZE_ARGS args{};
  if (GetParam()) {
    args.flags = CKF_OS_LOCKING_OK;
  } else {
    args.CreateMutex = &createMutex;
    args.DestroyMutex = &destroyMutex;
    args.LockMutex = &lockMutex;
    args.UnlockMutex = &unlockMutex;
  }
  ASSERT_EQ(app.Initialize(&args), CKR_OK);
  card(0).addKey(true, CKO_PRIVATE_KEY, "ec");
  CK_SESSION_HANDLE first = 0;
  ASSERT_EQ(app.OpenSession(kSlotA, CKF_SERIAL_SESSION, nullptr, nullptr, &first), CKR_OK);
  ASSERT_EQ(app.Login(first, CKU_USER, u("1234"), 4), CKR_OK);
  CK_ATTRIBUTE label{CKA_LABEL, const_cast<char*>("ec"), 2};
  ASSERT_EQ(app.FindObjectsInit(first, &label, 1), CKR_OK);
  CK_OBJECT_HANDLE key = 0;
  CK_ULONG n = 0;
  ASSERT_EQ(app.FindObjects(first, &key, 1, &n), CKR_OK);
  ASSERT_EQ(n, 1u);
  EVP_PKEY* pub = card(0).object(key)->key;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      CK_SESSION_HANDLE h = 0;
      if (app.OpenSession(kSlotA, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) {
        ++failures;
        return;
      }
      for (int i = 0; i < 200; ++i) {
        unsigned char digest[32];
        for (int b = 0; b < 32; ++b) digest[b] = static_cast<unsigned char>(t * 31 + i + b);
        CK_MECHANISM m{CKM_ECDSA, nullptr, 0};
        unsigned char sig[64];
        CK_ULONG len = sizeof sig;
        if (app.SignInit(h, &m, key) != CKR_OK || app.Sign(h, digest, 32, sig, &len) != CKR_OK || len != 64) {
          ++failures;
          continue;
        }
        ECDSA_SIG* es = ECDSA_SIG_new();
        ECDSA_SIG_set0(es, BN_bin2bn(sig, 32, nullptr), BN_bin2bn(sig + 32, 32, nullptr));
        unsigned char* der = nullptr;
        const int derLen = i2d_ECDSA_SIG(es, &der);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pub, nullptr);
        EVP_PKEY_verify_init(ctx);
        if (EVP_PKEY_verify(ctx, der, static_cast<size_t>(derLen), digest, 32) != 1) ++failures;
        EVP_PKEY_CTX_free(ctx);
        OPENSSL_free(der);
        ECDSA_SIG_free(es);
      }
      app.CloseSession(h);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(app.Finalize(nullptr), CKR_OK);
}

INSTANTIATE_TEST_SUITE_P(Locking, CardOpsThreads, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OsLocking" : "Callbacks"; });

TEST(GetTextFromDn, CommonNameOrTheWholeName)
{
  struct Case {
    const char* what;
    bool withCn;
    bool commonName;
    bool wholeName;  // else exactly the common name
  };
  const Case cases[] = {{"common name asked and present", true, true, false},
                        {"common name asked, none in the name", false, true, true},
                        {"whole name asked", true, false, true}};
  for (const Case& c : cases) {
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Firma"), -1, -1, 0);
    if (c.withCn)
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("Jan Kowalski"), -1, -1, 0);
    unsigned char* der = nullptr;
    const int n = i2d_X509_NAME(name, &der);
    DistinguishedName dn;
    ASSERT_EQ(dn.readFromBuff(reinterpret_cast<const char*>(der), n, 0), n) << c.what;
    OPENSSL_free(der);
    X509_NAME_free(name);
    char* text = nullptr;
    ASSERT_TRUE(CPkcs11App::GetTextFromDn(dn, &text, c.commonName)) << c.what;
    const std::string got = text;
    delete[] text;
    if (c.wholeName) {
      EXPECT_NE(got.find("Firma"), std::string::npos) << c.what << ": " << got;
      EXPECT_NE(got.find("PL"), std::string::npos) << c.what << ": " << got;
      EXPECT_LE(got.size(), 255u);
    } else {
      EXPECT_EQ(got, "Jan Kowalski") << c.what;
    }
  }
}
