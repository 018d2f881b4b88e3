// Loading a signing profile through the key manager's profile initialisation:
// a table of PKCS#11 profiles over two SoftHSM tokens (label, key identifier,
// KeyUsage mask, e-mail, an expired certificate with and without the option
// that accepts it, reader, a key without certificate, two certificates on one
// key identifier, one identifier on two tokens, no match), the logins the
// context's PINs allow, a card profile that signs afterwards, the remote
// profiles' certificate, a Vorta card's certificates on a scripted device,
// and the Luna login on the fake module.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/keys/vorta.h"

namespace {

using kmtest::ProfileSpec;
using kmtest::SoftHsmTokens;
using Bytes = std::vector<unsigned char>;

// Loads signing profiles of several kinds through initProfile and checks which token, key and
// certificate the manager settles on. Two SoftHSM tokens, built once for the suite, serve the card
// tests and supply certificate files to the remote and Vorta tests; the Luna test runs on the fake
// module. The tests share one path: make a context, set attributes on its profile, perhaps store a
// PIN, call initProfile, then read flags, certificates and session. Attributes and PINs have to be
// in place before initProfile, which acts on them.
std::string usage(unsigned select, unsigned value) { return proftest::le8((static_cast<int64_t>(select) << 16) | value); }

class KeyMgrTokenProfile : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    tokens_ = new SoftHsmTokens;
    const SoftHsmTokens& t = *tokens_;
    const std::string sign = "keyUsage=digitalSignature";
    std::string why;
    // The gaps are deliberate. Key 04 has no certificate, 07 exists on both tokens without one, 05
    // has one that has already expired, and 06 has two. Tokens come before keys and keys before
    // certificates, as each step needs the one before.
    ASSERT_TRUE(t.setUp(
        {
            t.initToken("sel"),
            t.initToken("other"),
            t.keyPair("sel", "01", "rsa:2048"),
            t.keyPair("sel", "03", "rsa:1024"),
            t.keyPair("sel", "04", "EC:prime256v1"),
            t.keyPair("sel", "05", "rsa:1024"),
            t.keyPair("sel", "06", "rsa:1024"),
            t.keyPair("sel", "07", "rsa:1024"),
            t.keyPair("other", "11", "rsa:1024"),
            t.keyPair("other", "07", "rsa:1024"),
            t.cert("sel", "01", "/CN=alice", sign + "\\nsubjectAltName=email:alice@example.org"),
            t.cert("sel", "03", "/CN=nr", "keyUsage=digitalSignature,nonRepudiation"),
            t.cert("sel", "05", "/CN=expired", sign, -1),
            // Two certificates of one key under the same identifier.
            t.cert("sel", "06", "/CN=first", sign, 30, "06a"),
            t.cert("sel", "06", "/CN=second", sign, 30, "06b"),
            t.cert("other", "11", "/CN=bob", sign + "\\nsubjectAltName=email:bob@example.org"),
            "openssl x509 -in ca.crt -outform DER -out ca.der",
        },
        why))
        << why;
  }
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
  }
  void TearDown() override
  {
    kmtest::TokenTest::TearDown();
    // Module handles are static to PKCS11Device and outlive a context, so they are dropped after
    // each test; the next one may name a different library.
    PKCS11Device::unloadHandles();
  }

  // Must run before profile() or signingKey(), which work on whatever context ctx holds. Table
  // rows call it anew so that attributes set for one row do not reach the next.
  KeyManager& loaded(bool keepSession = false)
  {
    ProfileSpec want;
    want.lib = SoftHsmTokens::kModule;
    want.keepSessionOpen = keepSession;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    return km;
  }
  MrvProfile& profile() { return *ctx->cfgManager.getProfile(); }
  // A null label stores an empty value with the default flag, which stands for any token; a null
  // identifier leaves the attribute unset. An ASSERT failing in here returns from this helper,
  // while the calling test goes on.
  void signingKey(const char* label, const char* id)
  {
    if (label != nullptr) {
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string(label)));
    } else {
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_TOKEN | MRVPROFILE_ATTR_FLAG_DEFAULT, std::string()));
    }
    if (id != nullptr) {
      // The text is read as hexadecimal and becomes one octet: "11" gives 0x11, that is 17.
      const char byte = static_cast<char>(std::stoi(id, nullptr, 16));
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, byte)));
    }
  }
  // The description of the slot that holds the token, as a reader filter.
  std::string readerOf(KeyManager& km, const char* label)
  {
    // slotNum and the slot queries below need the slots initialised first.
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    for (int i = 0; i < km.pkcs11Dev.slotNum; ++i) {
      CK_TOKEN_INFO info;
      CK_SLOT_INFO slot;
      if (km.pkcs11Dev.getTokenInfo(i, &info) != E_P11D_OK || km.pkcs11Dev.getSlotInfo(i, &slot) != E_P11D_OK)
        continue;
      // The blank after the name makes this an exact match in a blank-filled field: "sel" does not
      // fit a label "select". The name must be shorter than the 32-character field.
      if (std::strncmp(reinterpret_cast<const char*>(info.label), label, std::strlen(label)) != 0 ||
          info.label[std::strlen(label)] != ' ')
        continue;
      std::string d(reinterpret_cast<const char*>(slot.slotDescription), 64);
      // Removes the fill. For a field of blanks alone find_last_not_of gives npos, npos + 1 wraps
      // to 0, and the string becomes empty.
      d.erase(d.find_last_not_of(' ') + 1);
      return d;
    }
    // The function returns a value, so ASSERT cannot be used; the failure is recorded and an empty
    // name returned.
    ADD_FAILURE() << "no slot holds " << label;
    return std::string();
  }

  static inline SoftHsmTokens* tokens_ = nullptr;
};

TEST_F(KeyMgrTokenProfile, ProfilesChooseTokenKeyAndCertificate)
{
  // usage() puts the selected bits in the upper half and their wanted values in the lower: with
  // bit 1 in both, the number is 0x20002. Certificate 03 is the one issued with nonRepudiation.
  constexpr unsigned kNonRep = 1u << 1;
  constexpr std::uint64_t kKeyAndCert = KMF_SIGN_KEY | KMF_SIGN_CRT;
  // Some rows rest on details of the set-up. "ob@exam" is a part of bob's address and not of
  // alice's. The reader of the token "other" leads to 11 although 07 is there too, since 11 has a
  // certificate. 07 without a token name is on both tokens, and the load fails instead of taking
  // the first. An expired certificate does not cost the key: it is chosen alone, with KMF_SIGN_KEY
  // as the one flag.
  struct Row {
    const char* name;
    const char* label;   // null: any token
    const char* keyId;   // null: any key
    std::string usage;   // empty: no mask
    const char* email;   // null: no filter
    const char* reader;  // null: any, "other": the slot of that token, else the name itself
    bool acceptExpired;
    int ret;
    const char* token;  // the chosen token, null when none
    const char* chosenId;
    const char* cert;  // the signing certificate, null when none; "06*": either of the two
    std::uint64_t flags;
  } rows[] = {
      {"label and key identifier", "sel", "01", "", nullptr, nullptr, false, EKM_OK, "sel", "01", "01", kKeyAndCert},
      {"identifier on the other token", nullptr, "11", "", nullptr, nullptr, false, EKM_OK, "other", "11", "11",
       kKeyAndCert},
      {"label filters the key out", "other", "01", "", nullptr, nullptr, false, EKM_KEY_NOT_FOUND, nullptr, nullptr,
       nullptr, 0},
      {"usage mask asks for nonRepudiation", "sel", nullptr, usage(kNonRep, kNonRep), nullptr, nullptr, false, EKM_OK,
       "sel", "03", "03", kKeyAndCert},
      {"e-mail", nullptr, nullptr, "", "ob@exam", nullptr, false, EKM_OK, "other", "11", "11", kKeyAndCert},
      {"expired certificate refused: the key alone", "sel", "05", "", nullptr, nullptr, false, EKM_OK, "sel", "05",
       nullptr, KMF_SIGN_KEY},
      {"expired certificate accepted by option", "sel", "05", "", nullptr, nullptr, true, EKM_OK, "sel", "05", "05",
       kKeyAndCert},
      {"reader of the other token", nullptr, nullptr, "", nullptr, "other", false, EKM_OK, "other", "11", "11",
       kKeyAndCert},
      {"reader that no slot has", nullptr, nullptr, "", nullptr, "no such reader", false, EKM_KEY_NOT_FOUND, nullptr,
       nullptr, nullptr, 0},
      {"key without certificate", nullptr, "04", "", nullptr, nullptr, false, EKM_OK, "sel", "04", nullptr,
       KMF_SIGN_KEY},
      {"two certificates on one identifier", "sel", "06", "", nullptr, nullptr, false, EKM_OK, "sel", "06", "06*",
       kKeyAndCert},
      {"one identifier on two tokens", nullptr, "07", "", nullptr, nullptr, false, 41, nullptr, nullptr, nullptr, 0},
      {"no such key", nullptr, "99", "", nullptr, nullptr, false, EKM_KEY_NOT_FOUND, nullptr, nullptr, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyManager& km = loaded();
    signingKey(r.label, r.keyId);
    if (!r.usage.empty()) {
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_USAGE, r.usage));
    }
    if (r.email != nullptr) {
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_CERT_FILTER_FIELD, proftest::le8(101)));
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_CERT_FILTER, std::string(r.email)));
    }
    if (r.reader != nullptr) {
      // "other" is a marker, not a reader name: the real slot description is looked up in the
      // running module, because the test does not know it beforehand.
      const std::string reader = std::strcmp(r.reader, "other") == 0 ? readerOf(km, "other") : r.reader;
      ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_READER_NAME, reader));
    }
    // Written as 0 as well as 1, so that no row depends on the option's default.
    ASSERT_EQ(1, ctx->cfgManager.setIntOpt(37, r.acceptExpired ? 1 : 0, true));

    ASSERT_EQ(r.ret, km.initProfile(false));
    // The low four bits tell which keys and certificates were found; the readiness bit tested
    // further down lies outside them.
    EXPECT_EQ(r.flags, km.keyFlags & 0xF);
    // No PIN in the context: nothing logged in, no PIN copy left.
    EXPECT_FALSE(km.pkcs11Dev.loggedIn);
    EXPECT_TRUE(km.sgnPin.empty());
    if (r.token == nullptr) {
      EXPECT_TRUE(km.signCert == nullptr);
      continue;
    }
    EXPECT_TRUE(ctx->userCertsPresent);
    EXPECT_NE(0u, km.keyFlags & KMF_RBG_READY);
    EXPECT_EQ(0, std::strncmp(km.sgnTokenDesc, r.token, std::strlen(r.token)));
    // The blank after the name shows that the whole label matched and not just its beginning.
    EXPECT_EQ(' ', km.sgnTokenDesc[std::strlen(r.token)]);
    EXPECT_GE(km.sgnSlotIdx, 0);
    const Bytes id = {static_cast<unsigned char>(std::stoi(r.chosenId, nullptr, 16))};
    EXPECT_TRUE(km.isIdInKeyList(KT_SIG, id));
    if (r.cert == nullptr) {
      EXPECT_TRUE(km.signCert == nullptr);
    } else if (std::strcmp(r.cert, "06*") == 0) {
      ASSERT_TRUE(km.signCert != nullptr);
      const auto a = tokens_->certificate("06a"), b = tokens_->certificate("06b");
      ASSERT_TRUE(a && b);
      // Compares certificate contents, since tokens_ returns objects of its own. Which of the two
      // is taken is left open.
      EXPECT_TRUE(*km.signCert == *a || *km.signCert == *b);
      // Both certificates of the key are signing candidates.
      int seen = 0;
      // keysAndCerts has one pair for each certificate, so the identifier 06 appears twice.
      for (const auto& kc : km.keysAndCerts)
        if (kc.first == id && kc.second && (*kc.second == *a || *kc.second == *b))
          ++seen;
      EXPECT_EQ(2, seen);
    } else {
      ASSERT_TRUE(km.signCert != nullptr);
      const auto want = tokens_->certificate(r.cert);
      ASSERT_TRUE(want);
      EXPECT_TRUE(*km.signCert == *want);
      // An empty identifier asks for no particular certificate and still gets one.
      EXPECT_TRUE(km.getUsrCrtById(Bytes()) != nullptr);
    }
    if (std::strcmp(r.chosenId, "04") == 0) {
      EXPECT_EQ(KS_ECDSA, km.signKeyScheme);
    }
  }
}

TEST_F(KeyMgrTokenProfile, PinsOfTheContextDecideTheLogin)
{
  // The two rows with the right PIN differ only in the profile's wish to keep the session, and
  // that alone decides whether the login outlasts initProfile. Without a PIN the load succeeds
  // too, with no login made.
  struct Row {
    const char* name;
    const char* pin;  // null: none stored
    bool keepSession;
    int ret;
    bool loggedIn;  // after initProfile
  } rows[] = {
      {"right PIN, session kept", SoftHsmTokens::kPin, true, EKM_OK, true},
      {"right PIN, session closed at the end", SoftHsmTokens::kPin, false, EKM_OK, false},
      {"wrong PIN", "918273", true, EKM_WRONG_PIN, false},
      {"no PIN", nullptr, true, EKM_OK, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyManager& km = loaded(r.keepSession);
    signingKey("sel", "01");
    if (r.pin != nullptr) {
      // Number 1 is the signing PIN, which lands in pins[0].
      ASSERT_TRUE(ctx->setPIN(1, r.pin, std::strlen(r.pin)));
    }
    EXPECT_EQ(r.ret, km.initProfile(false));
    EXPECT_EQ(r.loggedIn, km.pkcs11Dev.loggedIn);
    // Login and session go together on every row: a refused PIN leaves no open session behind.
    EXPECT_EQ(r.loggedIn, km.isSessionOpen());
    // The manager's PIN copies are gone on every path; the context keeps
    // its signing PIN for the operations that follow.
    EXPECT_TRUE(km.sgnPin.empty());
    EXPECT_TRUE(km.decPin.empty());
    if (r.pin != nullptr) {
      // Holds for the wrong PIN as well; a refused login does not remove what the context stores.
      EXPECT_TRUE(ctx->keepSignPin);
      EXPECT_TRUE(ctx->pins[0].stored);
      // The PIN must not show up in the report, whether the login worked or not.
      EXPECT_EQ(std::string::npos, reportText().find(r.pin));
    }
  }
}

TEST_F(KeyMgrTokenProfile, CardProfileInitialisesAndSigns)
{
  // The session is kept because the signature below uses the login that initProfile made.
  KeyManager& km = loaded(true);
  signingKey("sel", "01");
  ASSERT_TRUE(ctx->setPIN(1, SoftHsmTokens::kPin, std::strlen(SoftHsmTokens::kPin)));
  ASSERT_EQ(EKM_OK, km.initProfile(false));
  ASSERT_TRUE(km.pkcs11Dev.loggedIn);
  // The length is in octets: a 2048-bit key gives 256.
  EXPECT_EQ(256, km.signKeyLength);
  EXPECT_EQ(KS_RSA, km.signKeyScheme);

  const suitetest::ScratchDir& d = tokens_->dir;
  std::string out;
  suitetest::writeFile(d.file("profile.msg"), std::string("signed after the profile was loaded"));
  // openssl computes the hash, so the signing call receives a digest that does not come from the
  // code under test.
  ASSERT_TRUE(suitetest::run(d, "openssl dgst -sha384 -binary profile.msg > profile.h", out)) << out;
  const Bytes digest = suitetest::readFile(d.file("profile.h"));
  ASSERT_EQ(48u, digest.size());
  // len goes in as the room available, 512, and comes back as the signature's length, 256; the
  // buffer is then cut so that the file holds the signature alone.
  Bytes sig(512);
  int len = static_cast<int>(sig.size());
  ASSERT_EQ(EKM_OK, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA384, sig.data(), len));
  ASSERT_EQ(256, len);
  sig.resize(256);
  suitetest::writeFile(d.file("profile.sig"), sig);
  // The user's certificate is now found by the context's certificate searches.
  ASSERT_TRUE(km.signCert != nullptr);
  SignedCertificate found;
  // Looks the certificate up by issuer and serial number; 0 means found.
  EXPECT_EQ(0, ctx->certManager.find(found, km.signCert->tbsCertificate.issuer,
                                     km.signCert->tbsCertificate.serialNumber, false));
  EXPECT_TRUE(found == *km.signCert);
  // The public key is taken from the certificate file, so success ties the signature to that
  // certificate and not just to some key on the token. With the digest option set, pkeyutl expects
  // the hash as input, hence profile.h and not the message.
  EXPECT_TRUE(suitetest::run(d, "openssl x509 -inform DER -in cert01.der -pubkey -noout > p01.pem && openssl pkeyutl "
                                "-verify -pubin -inkey p01.pem -pkeyopt digest:sha384 -in profile.h -sigfile "
                                "profile.sig",
                             out))
      << out;
  // The profile can be loaded again over the first load.
  km.deinitProfile();
  EXPECT_FALSE(ctx->userCertsPresent);
  // Loads again on the same context without a new deviceInit; the profile's attributes and the
  // stored PIN are still there.
  ASSERT_EQ(EKM_OK, km.initProfile(false));
  EXPECT_TRUE(km.signCert != nullptr);
}

TEST_F(KeyMgrTokenProfile, WithoutAProfileNothingLoads)
{
  // Two ways to have no profile end alike: a context whose configuration was given none, and a
  // manager never tied to a context.
  ctx.reset(new MRVctx);
  ctx->cfgManager.init(ctx.get());
  ASSERT_EQ(EKM_OK, ctx->keyManager.init(ctx.get()));
  EXPECT_EQ(EKM_NO_PROFILE, ctx->keyManager.initProfile(false));
  KeyManager alone;
  EXPECT_EQ(EKM_NO_PROFILE, alone.initProfile(false));
}

// The remote services' key certificate is part of their profile.
TEST_F(KeyMgrTokenProfile, RemoteProfilesTakeTheCertificateOfTheProfile)
{
  const std::vector<char> der = suitetest::readFile<std::vector<char>>(tokens_->dir.file("cert01.der"));
  ASSERT_FALSE(der.empty());
  const auto want = tokens_->certificate("01");
  // The certificate has to fill the value exactly. The row that is not DER announces three content
  // octets and brings two, and a good certificate followed by one zero octet is refused as well.
  struct Row {
    const char* name;
    long type;
    std::string value;  // empty: not set
    int ret;
  } rows[] = {
      {"remote signing", MRVPROFILE_TYPE_TOLVO, std::string(der.begin(), der.end()), EKM_OK},
      {"remote seal", MRVPROFILE_TYPE_VARDO, std::string(der.begin(), der.end()), EKM_OK},
      {"no certificate", MRVPROFILE_TYPE_TOLVO, std::string(), EKM_KEY_NOT_FOUND},
      {"not DER", MRVPROFILE_TYPE_VARDO, std::string("\x30\x03\x02\x01", 4), EKM_KEY_NOT_FOUND},
      {"trailing octets", MRVPROFILE_TYPE_TOLVO, std::string(der.begin(), der.end()) + std::string(1, '\0'),
       EKM_KEY_NOT_FOUND},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ctx.reset(new MRVctx);
    // The unique_ptr frees the profile if an assertion leaves the test early; release() gives it
    // up when setup receives it.
    std::unique_ptr<MrvProfile> p(createProfileOfType(r.type));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_REMOTE_TEST")));
    if (!r.value.empty()) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_CERT, r.value));
    }
    ctx->cfgManager.init(ctx.get());
    ASSERT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(EKM_OK, km.init(ctx.get()));
    // No deviceInit comes first: these profiles load without a PKCS#11 module.
    ASSERT_EQ(r.ret, km.initProfile(false));
    if (r.ret != EKM_OK) {
      // A refused certificate leaves nothing behind: no signing certificate, no key flags, nothing
      // to find by identifier.
      EXPECT_TRUE(km.signCert == nullptr);
      EXPECT_EQ(0u, km.keyFlags & 0xF);
      EXPECT_TRUE(km.getUsrCrtById(Bytes()) == nullptr);
      continue;
    }
    ASSERT_TRUE(km.signCert != nullptr);
    EXPECT_TRUE(*km.signCert == *want);
    EXPECT_GT(km.signKeyLength, 0);
    // There is no key object to measure, so the length must agree with the one the certificate
    // gives.
    EXPECT_EQ(want->tbsCertificate.keyLen(), km.signKeyLength);
    EXPECT_EQ(KMF_SIGN_KEY | KMF_SIGN_CRT, km.keyFlags & 0xF);
    EXPECT_EQ(1u, km.keyPresence & 1);
    ASSERT_TRUE(km.getUsrCrtById(Bytes()) != nullptr);
    EXPECT_TRUE(*km.getUsrCrtById(Bytes()) == *want);
  }
}

// A Luna token shows its objects only after a login, which uses the
// context's signing PIN (else its decryption PIN) when the profile names the
// token.
TEST_F(KeyMgrTokenProfile, LunaTokenLogsInBeforeListingItsObjects)
{
  // The fake lists no objects, so a load that passes the login ends in EKM_KEY_NOT_FOUND.
  // EKM_WRONG_PIN therefore shows that the login came before the search and stopped the load.
  struct Row {
    const char* name;
    bool named;     // the profile names the token by its label
    CK_RV loginRv;  // the login's answer
    int ret;
  } rows[] = {
      {"named token: login first", true, CKR_OK, EKM_KEY_NOT_FOUND},
      {"named token: the module's own PIN refusal", true, 0x80000067UL, EKM_WRONG_PIN},
      {"named token: PIN incorrect", true, CKR_PIN_INCORRECT, EKM_WRONG_PIN},
      {"any token: no login", false, CKR_OK, EKM_KEY_NOT_FOUND},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fake.reset();
    fake.set("token.luna", 1);
    fake.set("find.count", 0);
    if (r.loginRv != CKR_OK)
      fake.set("rv.C_Login", r.loginRv);
    // Made without a module path, so the context uses the fake and not SoftHSM.
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    signingKey(r.named ? "fake token" : nullptr, "01");
    // Only the decryption PIN is stored, so a login on the named token has to fall back on it.
    ASSERT_TRUE(ctx->setPIN(2, "5678", 4));
    EXPECT_EQ(r.ret, km.initProfile(false));
    // Counts the calls that reached the module: with no token named, C_Login must not be called at
    // all.
    EXPECT_EQ(r.named, fake.calls("C_Login") > 0);
    EXPECT_TRUE(km.decPin.empty());
  }
}

// A scripted Vorta device: one device with one card whose certificates and
// CA list the test chooses.
namespace script {

// The function table holds plain functions, so the test passes its choices to them through these
// variables and sets them before each load.
std::uint32_t lastError = 0;
bool present = true;
std::vector<unsigned char> signDer, encDer, caList;

std::uint32_t getLastError() { return lastError; }
// Returns the number of devices written. With one present it also sets VT_INFO_LAST, which ends
// the listing after the first; with none both the count and the error are 0.
std::uint32_t getVortaInfo(void*, std::uint32_t, void* vrt)
{
  static_cast<VRT_STS_T*>(vrt)->raw[VRT_STATE_OFFSET] = 2;
  lastError = present ? VT_INFO_LAST : 0;
  return present ? 1 : 0;
}
std::uint32_t getTMRInfo(const void*, std::uint32_t, std::uint32_t, void* tmr)
{
  // Fills the card identifier to its full width with one letter and adds no terminator.
  std::memset(static_cast<TMR_STS_T*>(tmr)->raw + TMR_ID_OFFSET, 'C', TMR_ID_LENGTH);
  lastError = VT_INFO_LAST;
  return 1;
}
// Answers 0 for an empty source or a buffer that is too small and then leaves *length untouched; 1
// means the octets and their length were written.
std::uint32_t copy(const std::vector<unsigned char>& from, unsigned char* to, std::uint32_t capacity,
                   std::uint32_t* length)
{
  if (from.empty() || from.size() > capacity)
    return 0;
  std::memcpy(to, from.data(), from.size());
  *length = static_cast<std::uint32_t>(from.size());
  return 1;
}
std::uint32_t getCert(void*, const unsigned char*, std::uint8_t which, unsigned char* buffer, std::uint32_t capacity,
                      std::uint32_t* length)
{
  // The value 2 asks for the signing certificate, any other for the encryption certificate.
  return copy(which == 2 ? signDer : encDer, buffer, capacity, length);
}
std::uint32_t getCACert(void*, const void*, unsigned char* buffer, std::uint32_t capacity, std::uint32_t* length)
{
  return copy(caList, buffer, capacity, length);
}

}  // namespace script

TEST_F(KeyMgrTokenProfile, VortaProfileReadsTheCardsCertificates)
{
  const Bytes sign = suitetest::readFile(tokens_->dir.file("cert01.der"));
  const Bytes enc = suitetest::readFile(tokens_->dir.file("cert11.der"));
  // The list starts with two octets of its own before the certificate; the last check expects the
  // certificate back without them.
  Bytes caList = {0x00, 0x01};
  const Bytes ca = suitetest::readFile(tokens_->dir.file("ca.der"));
  caList.insert(caList.end(), ca.begin(), ca.end());
  ASSERT_FALSE(sign.empty() || enc.empty() || ca.empty());
  // Begins with the built-in set and replaces five entries, so the others keep their built-in
  // functions.
  VortaFunctionTable table = vortaBuiltInFunctions();
  table.getLastError = script::getLastError;
  table.getVortaInfo = script::getVortaInfo;
  table.getTMRInfo = script::getTMRInfo;
  table.getCert = script::getCert;
  table.getCACert = script::getCACert;
  // Puts the built-in set back however the test ends, also when an ASSERT returns early. It is
  // declared after table and so destroyed before it, which keeps the library from holding a
  // pointer to a dead local.
  struct Restore {
    ~Restore() { vortaSetFunctionTable(nullptr); }
  } restore;
  // The built-in set must end like an absent device. One certificate serving both keys is held
  // once, so userCerts is 1 there and not 2.
  struct Row {
    const char* name;
    bool scripted;  // false: the built-in set
    bool present;
    Bytes signDer, encDer;
    int ret;
    int userCerts;
  } rows[] = {
      {"signing and encryption certificates", true, true, sign, enc, EKM_OK, 2},
      {"one certificate for both keys", true, true, sign, sign, EKM_OK, 1},
      {"no device", true, false, sign, enc, 23, 0},
      {"unreadable signing certificate", true, true, Bytes{0x30, 0x01, 0x00}, enc, 21, 0},
      {"built-in function set", false, true, sign, enc, 23, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    script::present = r.present;
    script::signDer = r.signDer;
    script::encDer = r.encDer;
    script::caList = caList;
    // A null pointer selects the built-in set, which also undoes the table installed by an earlier
    // row.
    vortaSetFunctionTable(r.scripted ? &table : nullptr);
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_VORTA23));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_VORTA_TEST")));
    ctx->cfgManager.init(ctx.get());
    ASSERT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(EKM_OK, km.init(ctx.get()));
    ASSERT_EQ(r.ret, km.initProfile(false));
    int held = 0;
    // GetNext moves the position on, so the loop body has nothing to do but count.
    for (__ListPosition* at = km.userCerts.GetHeadPosition(); at != nullptr; km.userCerts.GetNext(at))
      ++held;
    if (r.ret != EKM_OK) {
      // In the row with an unreadable signing certificate the encryption certificate is good, yet
      // it is not kept: the load succeeds as a whole or leaves nothing.
      EXPECT_TRUE(km.encCert == nullptr);
      EXPECT_FALSE(ctx->userCertsPresent);
      continue;
    }
    EXPECT_EQ(r.userCerts, held);
    // All four low bits are set: key and certificate, for signing and for encryption.
    EXPECT_EQ(0xFu, km.keyFlags & 0xF);
    EXPECT_NE(0u, km.keyFlags & KMF_RBG_READY);
    EXPECT_TRUE(ctx->userCertsPresent);
    const auto wantSign = tokens_->certificate("01");
    ASSERT_TRUE(km.signCert && km.encCert);
    EXPECT_TRUE(*km.signCert == *wantSign);
    // Compares pointers, not contents: equal certificates must end up as one shared object,
    // different ones as two.
    EXPECT_EQ(r.signDer == r.encDer, km.signCert == km.encCert);
    EXPECT_EQ(r.signDer == r.encDer, km.isSignEncryptCrt());
    // The device's CA certificate helps to build paths but is no anchor.
    EXPECT_TRUE(km.certsWithDesc.empty());
    ASSERT_EQ(1, km.intermediateCAs.GetCount());
    std::vector<char> candidate;
    ASSERT_GT(km.intermediateCAs.GetAt(km.intermediateCAs.GetHeadPosition())->writeToVector(candidate), 0);
    EXPECT_EQ(Bytes(candidate.begin(), candidate.end()), ca);
  }
}

}  // namespace
