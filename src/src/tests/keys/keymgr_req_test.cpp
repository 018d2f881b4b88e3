// Certification requests for generated keys: every request verifies with
// `openssl req -verify` and carries exactly the KeyUsage of its role (DER
// named-bit form, not critical); RSA, RSA-PSS with and without parameters,
// DSA and EC keys in software, RSA keys on a SoftHSM token. Refusals in one
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "libut/ZirizException.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "pkcs10.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

// extnID id-ce-keyUsage, then the OCTET STRING around the BIT STRING: no
// critical flag between them.
const Bytes kKeyUsageSig = {0x06, 0x03, 0x55, 0x1D, 0x0F, 0x04, 0x04, 0x03, 0x02, 0x07, 0x80};
// Key encipherment and data encipherment are bits 2 and 3, 0x20 | 0x10 = 0x30. DER cuts a
// named-bit string after its last set bit, so 4 bits of the one content octet are unused, against
// 7 for the lone top bit of the signing value.
const Bytes kKeyUsageEnc = {0x06, 0x03, 0x55, 0x1D, 0x0F, 0x04, 0x04, 0x03, 0x02, 0x04, 0x30};
// Digital signature (0x80) joined with the two encipherment bits (0x30) gives 0xB0. The lowest set
// bit is the same as for encryption, so the unused count stays 4.
const Bytes kKeyUsageBoth = {0x06, 0x03, 0x55, 0x1D, 0x0F, 0x04, 0x04, 0x03, 0x02, 0x04, 0xB0};

// Looks for `needle` as one unbroken run of octets. A critical flag encoded between the
// extension's identifier and its OCTET STRING would split the run and make the KeyUsage constants
// miss.
bool contains(const Bytes& hay, const Bytes& needle)
{
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The request in DER, checked by the command line: `verified` tells whether
// `openssl req -verify` accepts it, `text` is its `-text` listing.
struct Checked {
  // Kept so that tests can search the exact octets and hand the same request to further openssl
  // commands.
  Bytes der;
  bool verified = false;
  std::string text;
};

// Borrows `request`; the caller goes on owning it. A failed verification is only recorded in
// `verified`, which leaves the verdict to the test, while a request that cannot be encoded or
// listed fails the test right here.
Checked check(ASNobject* request)
{
  Checked c;
  std::vector<char> der;
  EXPECT_GT(request->writeToVector(der), 0);
  c.der.assign(der.begin(), der.end());
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("r.der"), c.der);
  std::string out;
  c.verified = suitetest::run(d, "openssl req -inform DER -in r.der -verify -noout", out);
  // A second run, separate from the verification, so that a request with a bad signature still
  // yields a listing for the failure message.
  EXPECT_TRUE(suitetest::run(d, "openssl req -inform DER -in r.der -text -noout", c.text)) << c.text;
  return c;
}

// The KeyUsage line of the listing.
std::string keyUsageOf(const std::string& text)
{
  // The header line may end in "critical" and would still be found, as only the line after it is
  // returned. That the extension is not critical is therefore proved by the DER constants, not by
  // this text.
  const std::size_t at = text.find("X509v3 Key Usage:");
  if (at == std::string::npos)
    return std::string();
  // The search starts at the newline that ends the header and skips it together with the
  // indentation of the value line.
  const std::size_t start = text.find_first_not_of(" \n", text.find('\n', at));
  return text.substr(start, text.find('\n', start) - start);
}

// Builds a name with a single common name by hand. The lengths are one-octet short form, at most
// 127, and the outermost counts 11 octets besides the text, so `cn` may have up to 116 octets.
DistinguishedName subjectOf(const std::string& cn)
{
  // SEQUENCE { SET { SEQUENCE { OID commonName, UTF8String } } }
  Bytes der = {0x30, 0, 0x31, 0, 0x30, 0, 0x06, 0x03, 0x55, 0x04, 0x03, 0x0C, static_cast<unsigned char>(cn.size())};
  der.insert(der.end(), cn.begin(), cn.end());
  // The three containers all end at the last octet, so each length is the total less what stands
  // up to and including that length octet. For "request test" (12 octets) the total is 25 and the
  // lengths are 23, 21 and 19.
  der[1] = static_cast<unsigned char>(der.size() - 2);
  der[3] = static_cast<unsigned char>(der.size() - 4);
  der[5] = static_cast<unsigned char>(der.size() - 6);
  DistinguishedName dn;
  // The reader has to consume exactly the whole encoding; a smaller count would mean that one of
  // the patched lengths is wrong.
  EXPECT_EQ(static_cast<long>(der.size()),
            dn.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0));
  return dn;
}

class KeyMgrDeviceRequestSoft : public ::testing::Test {
protected:
  void SetUp() override { fresh(); }
  // A new key manager on a key-store profile with seeded generators.
  KeyManager& fresh()
  {
    // Destroys the previous context together with its key manager, so a reference returned by an
    // earlier call must not be used after this.
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_REQ")));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
    // Has to come before any key is made in software: generation on unseeded generators throws.
    EXPECT_EQ(0, ctx->keyManager.initRBGFromTheSeed());
    return ctx->keyManager;
  }
  // The report of the current context, copied by its stored length and not up to a terminator.
  // Since fresh() replaces the context, a row cannot see the message of the row before it.
  std::string reportText() const
  {
    if (ctx->reportMem.pBuf == nullptr || ctx->reportMem.len <= 0)
      return std::string();
    return std::string(reinterpret_cast<const char*>(ctx->reportMem.pBuf), static_cast<std::size_t>(ctx->reportMem.len));
  }
  std::unique_ptr<MRVctx> ctx;
};

// Each row makes one key, requests a certificate for it and checks the result twice: through
// openssl's listing, and through the raw octets of the KeyUsage extension.
TEST_F(KeyMgrDeviceRequestSoft, RequestsVerifyWithTheirRolesKeyUsage)
{
  struct Row {
    const char* what;
    std::function<int(KeyManager&)> generate;
    KeyType type;
    LvHashAlgo hash;
    // With KS_NONE a signing key is used with the scheme it was generated for, so an RSA-PSS key
    // signs RSA-PSS. KS_RSAPSS on a plain RSA key changes the signature only; the public key stays
    // rsaEncryption. Rows for encryption keys name a scheme, since generating such a key records
    // no signing scheme.
    KeyScheme scheme;
    // Whether the public key of an RSA-PSS key carries parameter restrictions; the two RSA-PSS key
    // rows expect openssl to report them as present and as absent.
    bool pssParams;
    const char* sigAlgo;     // openssl's name of the signature algorithm
    const char* keyAlgo;     // ... of the public-key algorithm
    // For the plain RSA key signing RSA-PSS the text comes from the signature instead: salt length
    // 0x20 is 32 octets, the size of a SHA-256 digest.
    const char* keyDetail;   // a line of the key's listing that shows its form
    const Bytes* usageDer;
    const char* usage;
  } rows[] = {
      {"RSA signing key", [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA); }, KT_SIG,
       LV_HASH_DHF_ALGO_SHA256, KS_NONE, false, "sha256WithRSAEncryption", "rsaEncryption", "Exponent: 65537",
       &kKeyUsageSig, "Digital Signature"},
      {"RSA key of both roles", [](KeyManager& k) { return k.generateRsaUserKey(KT_BOTH, 9, 1024, KS_RSA); }, KT_BOTH,
       LV_HASH_DHF_ALGO_SHA384, KS_NONE, false, "sha384WithRSAEncryption", "rsaEncryption", "Exponent: 65537",
       &kKeyUsageBoth, "Digital Signature, Key Encipherment, Data Encipherment"},
      {"RSA encryption key", [](KeyManager& k) { return k.generateRsaUserKey(KT_ENC, 9, 1024, KS_RSA); }, KT_ENC,
       LV_HASH_DHF_ALGO_SHA256, KS_RSA, false, "sha256WithRSAEncryption", "rsaEncryption", "Exponent: 65537",
       &kKeyUsageEnc, "Key Encipherment, Data Encipherment"},
      {"RSA key signing RSA-PSS", [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA); }, KT_SIG,
       LV_HASH_DHF_ALGO_SHA256, KS_RSAPSS, false, "rsassaPss", "rsaEncryption", "Salt Length: 0x20", &kKeyUsageSig,
       "Digital Signature"},
      {"RSA-PSS key with parameters", [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSAPSS); },
       KT_SIG, LV_HASH_DHF_ALGO_SHA256, KS_NONE, true, "rsassaPss", "rsassaPss", "PSS parameter restrictions:",
       &kKeyUsageSig, "Digital Signature"},
      {"RSA-PSS key without parameters",
       [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSAPSS); }, KT_SIG, LV_HASH_DHF_ALGO_SHA384,
       KS_RSAPSS, false, "rsassaPss", "rsassaPss", "No PSS parameter restrictions", &kKeyUsageSig,
       "Digital Signature"},
      {"DSA key", [](KeyManager& k) { return k.generateDsaUserKey(1024); }, KT_SIG, LV_HASH_DHF_ALGO_SHA1, KS_NONE,
       false, "dsaWithSHA1", "dsaEncryption", "Q:", &kKeyUsageSig, "Digital Signature"},
      {"EC key on a named curve", [](KeyManager& k) { return k.generateECDsaUserKey(KT_SIG, 69, false); }, KT_SIG,
       LV_HASH_DHF_ALGO_SHA256, KS_NONE, false, "ecdsa-with-SHA256", "id-ecPublicKey", "NIST CURVE: P-256",
       &kKeyUsageSig, "Digital Signature"},
      {"EC key with explicit parameters", [](KeyManager& k) { return k.generateECDsaUserKey(KT_BOTH, 14, true); },
       KT_BOTH, LV_HASH_DHF_ALGO_SHA384, KS_NONE, false, "ecdsa-with-SHA384", "id-ecPublicKey",
       "Field Type: prime-field", &kKeyUsageBoth, "Digital Signature, Key Encipherment, Data Encipherment"},
      {"EC encryption key", [](KeyManager& k) { return k.generateECDsaUserKey(KT_ENC, 69, false); }, KT_ENC,
       LV_HASH_DHF_ALGO_SHA256, KS_ECDSA, false, "ecdsa-with-SHA256", "id-ecPublicKey", "NIST CURVE: P-256",
       &kKeyUsageEnc, "Key Encipherment, Data Encipherment"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new manager for each row, because generating a second key for a role that already holds
    // one throws.
    KeyManager& km = fresh();
    ASSERT_EQ(0, r.generate(km));
    const DistinguishedName subject = subjectOf("request test");
    ASNobject* out = nullptr;
    ASSERT_EQ(0, km.prepareCrtRequest(r.type, KeyManager::RT_PKCS10, &out, &subject, r.hash, r.scheme, r.pssParams));
    ASSERT_NE(nullptr, out);
    // The request belongs to the caller. Taking it over at once frees it even when a later ASSERT
    // leaves the test early.
    std::unique_ptr<ASNobject> owned(out);
    ASSERT_NE(nullptr, dynamic_cast<CertificationRequest*>(out));
    const Checked c = check(out);
    EXPECT_TRUE(c.verified) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Signature Algorithm: " + std::string(r.sigAlgo))) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Public Key Algorithm: " + std::string(r.keyAlgo))) << c.text;
    EXPECT_NE(std::string::npos, c.text.find(r.keyDetail)) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Subject: CN = request test")) << c.text;
    // PKCS#10 encodes its first version as 0; openssl prints the number plus one and the raw value
    // in brackets.
    EXPECT_NE(std::string::npos, c.text.find("Version: 1 (0x0)")) << c.text;
    // Compares the whole line, so a usage bit too many fails as well as one too few.
    EXPECT_EQ(r.usage, keyUsageOf(c.text)) << c.text;
    EXPECT_TRUE(contains(c.der, *r.usageDer));
  }
}

TEST_F(KeyMgrDeviceRequestSoft, WithoutSubjectTheNameIsEmpty)
{
  KeyManager& km = fresh();
  ASSERT_EQ(0, km.generateECDsaUserKey(KT_SIG, 69, false));
  ASNobject* out = nullptr;
  ASSERT_EQ(0, km.prepareCrtRequest(KT_SIG, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256, KS_NONE,
                                    false));
  std::unique_ptr<ASNobject> owned(out);
  const Checked c = check(out);
  EXPECT_TRUE(c.verified) << c.text;
  // The line break directly after the label shows that the name holds no attribute at all.
  EXPECT_NE(std::string::npos, c.text.find("Subject: \n")) << c.text;
}

// A key from elsewhere (openssl) on a manager whose generators were never
// seeded: the request seeds them for its signature and carries that key.
TEST_F(KeyMgrDeviceRequestSoft, UnseededGeneratorsAreSeededForTheSignature)
{
  suitetest::ScratchDir d;
  // Three forms of one key: PEM as generated, unencrypted PKCS#8 in DER for loadSoftwareKey, and
  // the public half in PEM for the comparison at the end.
  ASSERT_TRUE(suitetest::run(d, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem && openssl pkcs8 "
                                "-topk8 -nocrypt -in k.pem -outform DER -out k.der && openssl pkey -in k.pem -pubout "
                                "-out pub.pem"));
  // Set up by hand instead of through fresh(), which would seed the generators and take away the
  // condition under test.
  ctx.reset(new MRVctx);
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_REQ_UNSEEDED")));
  ctx->cfgManager.init(ctx.get());
  ASSERT_EQ(0, ctx->cfgManager.setup(p.release(), false));
  KeyManager& km = ctx->keyManager;
  ASSERT_EQ(0, km.init(ctx.get()));
  const Bytes key = suitetest::readFile(d.file("k.der"));
  ASSERT_EQ(0, km.loadSoftwareKey(key.data(), key.size()));
  // The request below passes KS_NONE and so names no scheme itself; the manager has to hold one
  // for the loaded key.
  km.signKeyScheme = KS_RSA;
  unsigned char probe[1];
  // Proves the starting condition. Were the generators seeded already, the request would succeed
  // without showing that it seeds them.
  ASSERT_EQ(EKM_RBG_NOT_INITED, km.rbgFill(probe, 1));

  ASNobject* out = nullptr;
  ASSERT_EQ(0, km.prepareCrtRequest(KT_SIG, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256, KS_NONE,
                                    false));
  std::unique_ptr<ASNobject> owned(out);
  // The same call that was refused above now works, so the seeding outlasts the request.
  EXPECT_EQ(0, km.rbgFill(probe, 1));
  const Checked c = check(out);
  EXPECT_TRUE(c.verified) << c.text;
  suitetest::writeFile(d.file("r.der"), c.der);
  // The exit status of the pipe is that of cmp, so this holds only when the public key in the
  // request equals the generated one octet for octet.
  EXPECT_TRUE(suitetest::run(d, "openssl req -inform DER -in r.der -pubkey -noout | cmp - pub.pem"));
}

TEST_F(KeyMgrDeviceRequestSoft, Refusals)
{
  // A marker that is neither null nor a real object and must not be dereferenced. It tells an
  // output left alone from one that was set to null.
  ASNobject* const untouched = reinterpret_cast<ASNobject*>(0x1);
  struct Row {
    const char* what;
    std::function<int(KeyManager&)> generate;  // null: no key
    KeyType type;
    int reqType;
    LvHashAlgo hash;
    KeyScheme scheme;
    // The salt row in numbers: RSA-PSS needs digest, salt and 2 more octets, 64 + 64 + 2 = 130,
    // but a 1024-bit modulus gives 128. SHA-384 needs 48 + 48 + 2 = 98 and fits.
    int expected;
    // Text that the context's report must contain, or null where the row does not look at the
    // report. It is compared octet by octet, so the encoding of this source file matters for the
    // Polish letters.
    const char* report;
  } rows[] = {
      {"request type 2", [](KeyManager& k) { return k.generateECDsaUserKey(KT_SIG, 69, false); }, KT_SIG,
       KeyManager::RT_OTHER, LV_HASH_DHF_ALGO_SHA256, KS_NONE, 3, nullptr},
      {"request type 0 builds nothing", [](KeyManager& k) { return k.generateECDsaUserKey(KT_SIG, 69, false); },
       KT_SIG, KeyManager::RT_NONE, LV_HASH_DHF_ALGO_SHA256, KS_NONE, 0, nullptr},
      {"MD5 with an RSA-PSS key", [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSAPSS); },
       KT_SIG, KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_MD5, KS_NONE, 59,
       "Funkcja skrótu MD5 nie jest wspierana z aktualnym schematem klucza do podpisywania"},
      {"SHA-256 with a DSA key", [](KeyManager& k) { return k.generateDsaUserKey(1024); }, KT_SIG,
       KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_SHA256, KS_NONE, 59,
       "Funkcja skrótu SHA-256 nie jest wspierana z aktualnym schematem klucza do podpisywania"},
      {"no signing key", nullptr, KT_SIG, KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_SHA256, KS_NONE, 37, nullptr},
      {"no encryption key", [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA); }, KT_ENC,
       KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_SHA256, KS_RSA, 37, nullptr},
      {"no EC encryption key", [](KeyManager& k) { return k.generateRsaUserKey(KT_ENC, 9, 1024, KS_RSA); }, KT_ENC,
       KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_SHA256, KS_ECDSA, 37, nullptr},
      // Neither a key nor a signature would be in it.
      {"encryption key with the DSA scheme", [](KeyManager& k) { return k.generateRsaUserKey(KT_ENC, 9, 1024, KS_RSA); },
       KT_ENC, KeyManager::RT_PKCS10, LV_HASH_DHF_ALGO_SHA256, KS_DSA, 3, nullptr},
      // 64 octets of SHA-512 and as many of salt do not fit 1024 bits.
      {"RSA-PSS salt the modulus cannot hold",
       [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSAPSS); }, KT_SIG, KeyManager::RT_PKCS10,
       LV_HASH_DHF_ALGO_SHA512, KS_NONE, 14, nullptr},
      {"RSA-PSS key asked for PKCS#1 v1.5",
       [](KeyManager& k) { return k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSAPSS); }, KT_SIG, KeyManager::RT_PKCS10,
       LV_HASH_DHF_ALGO_SHA256, KS_RSA, 69, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = fresh();
    // A std::function made from null tests as false; calling it would throw
    // std::bad_function_call.
    if (r.generate) {
      ASSERT_EQ(0, r.generate(km));
    }
    ASNobject* out = untouched;
    EXPECT_EQ(r.expected, km.prepareCrtRequest(r.type, r.reqType, &out, nullptr, r.hash, r.scheme, false));
    // Holds for request type 0 too, which returns 0 without building anything: a return of 0 alone
    // does not mean that there is a request to read.
    EXPECT_EQ(untouched, out);
    if (r.report != nullptr) {
      EXPECT_NE(std::string::npos, reportText().find(r.report)) << reportText();
    }
  }

  // A role outside the table, and no place for the request.
  KeyManager& km = fresh();
  // With a usable signing key in place, the exceptions below can only come from the bad arguments
  // and not from a missing key.
  ASSERT_EQ(0, km.generateECDsaUserKey(KT_SIG, 69, false));
  ASNobject* out = untouched;
  EXPECT_THROW(km.prepareCrtRequest(static_cast<KeyType>(3), KeyManager::RT_PKCS10, &out, nullptr,
                                    LV_HASH_DHF_ALGO_SHA256, KS_NONE, false),
               ZirizException);
  EXPECT_EQ(untouched, out);
  EXPECT_THROW(km.prepareCrtRequest(KT_SIG, KeyManager::RT_PKCS10, nullptr, nullptr, LV_HASH_DHF_ALGO_SHA256,
                                    KS_NONE, false),
               ZirizException);

  // Device kinds without requests.
  for (KDEV kind : {KDEV_VORTA, KDEV_CSP}) {
    // Neither init() nor a key is needed here: the device kind alone decides, and the code is the
    // one an unsupported request type gets.
    KeyManager other;
    other.deviceType = kind;
    out = untouched;
    EXPECT_EQ(3, other.prepareCrtRequest(KT_SIG, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256,
                                         KS_NONE, false));
    EXPECT_EQ(untouched, out);
  }
}

// ---------------------------------------------------------------- token

class KeyMgrDeviceRequestToken : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    // One token serves the whole suite. A setup failure does not stop here; its reason is left in
    // `why_`, which every test asserts to be empty before it touches the token.
    tokens_ = new kmtest::SoftHsmTokens;
    (void)tokens_->setUp({tokens_->initToken("req")}, why_);
  }
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
  }
  KeyManager& onToken(bool signPin = true, bool decPin = true)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("REQ")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kmtest::SoftHsmTokens::kModule)));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    EXPECT_EQ(0, km.init(ctx.get()));
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::string label("req");
    // PKCS#11 token labels are 32 characters, padded with blanks, so "req" gets 29 of them. With
    // the terminator strcpy then writes 33 octets into each description field.
    label.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, label.c_str());
    std::strcpy(km.decTokenDesc, label.c_str());
    // Number 1 is the signing PIN and 2 the decryption PIN. Leaving one out lets a test reach the
    // refusal codes 48 and 49.
    if (signPin) {
      EXPECT_TRUE(ctx->setPIN(1, kmtest::SoftHsmTokens::kPin, 4));
    }
    if (decPin) {
      EXPECT_TRUE(ctx->setPIN(2, kmtest::SoftHsmTokens::kPin, 4));
    }
    return km;
  }
  // Generates a key of the role, then forgets everything but its identifier,
  // as a later profile that found the key on the token would know it.
  KeyManager& withTokenKey(KeyType type)
  {
    KeyManager& km = onToken();
    EXPECT_EQ(0, km.generateRsaUserKey(type, 9, 2048, KS_RSA));
    // Closing the session forces the request to open its own. The selected identifiers stay in the
    // manager, and the tests compare the request with the key listed under them.
    EXPECT_EQ(0, km.closeSession());
    // Both PINs are put into the context again after the close, since a request without the PIN of
    // its role is refused before it reaches the key.
    EXPECT_TRUE(ctx->setPIN(1, kmtest::SoftHsmTokens::kPin, 4));
    EXPECT_TRUE(ctx->setPIN(2, kmtest::SoftHsmTokens::kPin, 4));
    return km;
  }
  static void removeKeys()
  {
    // The labels are the profile name plus a suffix for the role. All three are tried whichever
    // exist, so failures are ignored, and ";" lets the public key go even when there is no private
    // one.
    for (const char* l : {"REQ-SGN", "REQ-ENC", "REQ-SGN_ENC"})
      (void)suitetest::run(tokens_->dir, tokens_->tool("req") + "--delete-object --type privkey --label " + l + " ; " +
                                             tokens_->tool("req") + "--delete-object --type pubkey --label " + l);
  }
  void TearDown() override
  {
    // Runs after a failed ASSERT too, so keys of a broken test do not stay on the shared token. It
    // comes before the base class tears down its part.
    removeKeys();
    kmtest::TokenTest::TearDown();
  }

  static inline kmtest::SoftHsmTokens* tokens_ = nullptr;
  static inline std::string why_;
};

TEST_F(KeyMgrDeviceRequestToken, TokenRequestsAreSignedPkcs1ByTheKey)
{
  ASSERT_TRUE(why_.empty()) << why_;
  struct Row {
    const char* what;
    KeyType type;
    KeyScheme scheme;
    LvHashAlgo hash;
    const char* sigAlgo;
    const Bytes* usageDer;
    const char* usage;
  } rows[] = {
      {"signing key", KT_SIG, KS_NONE, LV_HASH_DHF_ALGO_SHA256, "sha256WithRSAEncryption", &kKeyUsageSig,
       "Digital Signature"},
      // The scheme is not consulted on a token.
      {"signing key, RSA-PSS asked", KT_SIG, KS_RSAPSS, LV_HASH_DHF_ALGO_SHA384, "sha384WithRSAEncryption",
       &kKeyUsageSig, "Digital Signature"},
      {"encryption key", KT_ENC, KS_NONE, LV_HASH_DHF_ALGO_SHA256, "sha256WithRSAEncryption", &kKeyUsageEnc,
       "Key Encipherment, Data Encipherment"},
      {"key of both roles", KT_BOTH, KS_NONE, LV_HASH_DHF_ALGO_SHA512, "sha512WithRSAEncryption", &kKeyUsageBoth,
       "Digital Signature, Key Encipherment, Data Encipherment"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = withTokenKey(r.type);
    ASNobject* out = nullptr;
    const DistinguishedName subject = subjectOf("token key");
    // Parameters for RSA-PSS are asked for in every row, yet the key is expected as plain
    // rsaEncryption: like the scheme, the flag has no effect on a token key.
    ASSERT_EQ(0, km.prepareCrtRequest(r.type, KeyManager::RT_PKCS10, &out, &subject, r.hash, r.scheme, true));
    std::unique_ptr<ASNobject> owned(out);
    const Checked c = check(out);
    EXPECT_TRUE(c.verified) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Signature Algorithm: " + std::string(r.sigAlgo))) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Public Key Algorithm: rsaEncryption")) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Public-Key: (2048 bit)")) << c.text;
    EXPECT_EQ(r.usage, keyUsageOf(c.text)) << c.text;
    EXPECT_TRUE(contains(c.der, *r.usageDer));

    // The request carries the token's key: the one the token lists under the
    // new identifier.
    const std::vector<unsigned char>& id = r.type == KT_ENC ? km.selectedEncKeyId : km.selectedSignKeyId;
    // pkcs11-tool takes the identifier as hex digits, two for each octet with the high half first:
    // 0xAB becomes "ab".
    std::string hex;
    for (unsigned char b : id) {
      static const char* d = "0123456789abcdef";
      hex += d[b >> 4];
      hex += d[b & 15];
    }
    // Written to the token's directory because the commands below run there and also leave the
    // exported public key in it.
    suitetest::writeFile(tokens_->dir.file("r.der"), c.der);
    // Reads the public key from the token by identifier, turns it into PEM and compares it with
    // the key openssl extracts from the request. Any failing step of the chain fails the check.
    EXPECT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("req") + "--read-object --type pubkey --id " + hex +
                                                 " -o tokpub.der && openssl pkey -pubin -inform DER -in tokpub.der "
                                                 "-out tokpub.pem && openssl req -inform DER -in r.der -pubkey "
                                                 "-noout | cmp - tokpub.pem"));
    // The first two rows both create REQ-SGN; without this the second would find the objects of
    // the first still on the token.
    removeKeys();
  }
}

TEST_F(KeyMgrDeviceRequestToken, Refusals)
{
  ASSERT_TRUE(why_.empty()) << why_;
  ASNobject* const untouched = reinterpret_cast<ASNobject*>(0x1);
  // PINs missing from the context: nothing is asked of the token.
  struct Row {
    const char* what;
    KeyType type;
    bool signPin, decPin;
    int expected;
  } rows[] = {
      {"no signing PIN", KT_SIG, false, true, 48},
      {"both roles take the signing PIN", KT_BOTH, false, true, 48},
      {"no decryption PIN", KT_ENC, true, false, 49},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = onToken(r.signPin, r.decPin);
    // Made-up identifiers, so that a key seems to be selected for both roles and the missing PIN
    // is what stops the request.
    km.selectedSignKeyId = km.selectedEncKeyId = std::vector<unsigned char>(20, 0xAB);
    ASNobject* out = untouched;
    EXPECT_EQ(r.expected,
              km.prepareCrtRequest(r.type, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256, KS_NONE, false));
    EXPECT_EQ(untouched, out);
  }

  // The key's objects are gone from the token.
  KeyManager& km = withTokenKey(KT_SIG);
  // The manager still knows the identifier, but nothing on the token answers to it any more: the
  // lookup fails with 25, and the session opened for it must be closed again.
  removeKeys();
  ASNobject* out = untouched;
  EXPECT_EQ(25, km.prepareCrtRequest(KT_SIG, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256, KS_NONE,
                                     false));
  EXPECT_EQ(untouched, out);
  EXPECT_FALSE(km.isSessionOpen());
}

}  // namespace
