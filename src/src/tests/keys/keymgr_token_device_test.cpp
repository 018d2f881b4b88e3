// The key manager bound to a PKCS#11 profile: loading the profile's module or
// one of its alternatives, seeding the generators, and the key scheme of a
// certificate.
#include <openssl/sha.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>
#include <string>

#include "src/src/tests/keys/keymgr_token_support.h"

namespace {

using kmtest::ProfileSpec;

// Adds nothing to the shared fixture; it gives these tests their own suite name, while contexts,
// the scratch directory and the fake module's call counts come from the base.
class KeyMgrTokenDevice : public kmtest::TokenTest {};

// Each row gives the profile's module, the semicolon-separated alternatives, the expected result
// and the module path the configuration holds afterwards. In the second row the list splits into
// two empty entries, the missing module, the fake one and later.so: the search stops at the fake
// one and writes its path back. When nothing loads, the configured path stays as it was.
TEST_F(KeyMgrTokenDevice, LoadsTheModuleOrTheFirstAlternativeThatLoads)
{
  const std::string bad = dir.file("missing.so");
  const std::string fakePath = FAKEP11_PATH;
  struct Row {
    const char* what;
    std::string lib;
    std::string list;
    long result;
    std::string libAfter;
  } rows[] = {
      {"the profile's module loads", fakePath, "", EKM_OK, fakePath},
      {"empty entries skipped, first that loads kept", bad, ";;" + bad + ";" + fakePath + ";" + dir.file("later.so"),
       EKM_OK, fakePath},
      {"no alternative", bad, "", EKM_NO_P11_LIB, bad},
      {"every alternative fails", bad, ";" + bad + ";" + dir.file("other.so"), EKM_NO_P11_LIB, bad},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Called on the class, not an object, so it acts on state the rows share; a module loaded by
    // an earlier row must not answer for this one.
    PKCS11Device::unloadHandles();
    ProfileSpec want;
    want.lib = r.lib;
    want.libList = r.list;
    MRVctx& c = makeCtx(want);
    EXPECT_EQ(r.result, c.keyManager.deviceInit());
    EXPECT_EQ(r.result == EKM_OK ? 1u : 0u, c.keyManager.moduleLoaded);
    EXPECT_EQ(r.libAfter, c.cfgManager.getPkcs11Lib());
    // Holds for the failing rows too: the device type follows from the profile and not from a
    // successful load.
    EXPECT_EQ(KDEV_PKCS11, c.keyManager.deviceType);
  }
}

TEST_F(KeyMgrTokenDevice, WithoutAContextThereIsNothingToLoad)
{
  // A key manager on its own has no profile to read, so deviceInit succeeds with nothing done and
  // deviceDeinit answers 1. With a context, deviceDeinit returns EKM_OK and clears moduleLoaded.
  KeyManager km;
  EXPECT_EQ(EKM_OK, km.deviceInit());
  EXPECT_EQ(1, km.deviceDeinit());
  MRVctx& c = makeCtx();
  ASSERT_EQ(EKM_OK, c.keyManager.deviceInit());
  EXPECT_EQ(EKM_OK, c.keyManager.deviceDeinit());
  EXPECT_EQ(0u, c.keyManager.moduleLoaded);
}

// The seed the context keeps: the first 20 octets of SHA-256 applied three
// times to the mixing block (time, SHA-256 of the caller's bytes, zeros).
std::string expectedSeed(std::int64_t t, const std::string& data)
{
  // 72 octets: 8 of time in the machine's byte order, 32 of digest, and 32 that stay zero from the
  // initialiser. The zeros are hashed too, so the size matters as much as the content.
  unsigned char block[72] = {};
  std::memcpy(block, &t, 8);
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), block + 8);
  unsigned char s[32];
  SHA256(block, sizeof block, s);
  // Hashing in place works because the input is consumed before the digest is written.
  SHA256(s, 32, s);
  SHA256(s, 32, s);
  return std::string(reinterpret_cast<char*>(s), 20);
}

TEST_F(KeyMgrTokenDevice, GeneratorsRefuseUntilSeededAndSeedTheContext)
{
  MRVctx& c = makeCtx();
  KeyManager& km = c.keyManager;
  unsigned char a[48], b[48];
  // Before rbgInit the generator must return an error instead of output, and neither the ready
  // flag nor the seed flag may be set.
  EXPECT_EQ(EKM_RBG_NOT_INITED, km.rbgFill(a, sizeof a));
  EXPECT_EQ(0u, km.keyFlags & (KMF_RBG_READY | KMF_SEED_HELD));

  const std::string data = "caller seed material";
  // rbgInit reads the clock itself, so the exact second is unknown here. Taking the time on both
  // sides bounds it: if before is 100 and after is 101, the seed must match the one computed for
  // 100 or for 101.
  const std::int64_t before = std::time(nullptr);
  ASSERT_EQ(EKM_OK, km.rbgInit(data.data(), static_cast<int>(data.size())));
  const std::int64_t after = std::time(nullptr);
  const std::string seed(reinterpret_cast<const char*>(c.seed), 20);
  bool matched = false;
  for (std::int64_t t = before; t <= after; ++t)
    matched = matched || seed == expectedSeed(t, data);
  EXPECT_TRUE(matched);
  EXPECT_EQ(KMF_RBG_READY | KMF_SEED_HELD, km.keyFlags & (KMF_RBG_READY | KMF_SEED_HELD));

  ASSERT_EQ(EKM_OK, km.rbgFill(a, sizeof a));
  ASSERT_EQ(EKM_OK, km.rbgFill(b, sizeof b));
  // Two successive fills must differ, which shows that the generator's state advances between
  // calls.
  EXPECT_NE(0, std::memcmp(a, b, sizeof a));
  // A null buffer with a non-zero length is rejected even once the generator is seeded.
  EXPECT_EQ(EKM_BAD_ARGS, km.rbgFill(nullptr, 4));
}

TEST_F(KeyMgrTokenDevice, SeedingFromTheSystemWithoutAToken)
{
  MRVctx& c = makeCtx();
  ASSERT_EQ(EKM_OK, c.keyManager.deviceInit());
  // The system seed cannot be predicted, so the test can only require that the context's 20 octets
  // are not all zero.
  const unsigned char zeros[20] = {};
  ASSERT_EQ(EKM_OK, c.keyManager.initRBGFromTheSeed());
  EXPECT_NE(0, std::memcmp(zeros, c.seed, 20));
  unsigned char out[16];
  EXPECT_EQ(EKM_OK, c.keyManager.rbgFill(out, sizeof out));
  // No session was open, so the token was not asked.
  EXPECT_EQ(0u, fake.calls("C_GenerateRandom"));
}

TEST_F(KeyMgrTokenDevice, KeySchemeOfCertificates)
{
  // The RSA and RSA-PSS rows use the same key size, so only the key's algorithm tells them apart.
  // Ed25519 parses as a certificate but maps to KS_NONE.
  struct Row {
    const char* what;
    const char* keygen;
    int scheme;
  } rows[] = {
      {"RSA", "-newkey rsa:2048", KS_RSA},
      {"RSA-PSS key", "-newkey rsa-pss -pkeyopt rsa_keygen_bits:2048", KS_RSAPSS},
      {"EC", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", KS_ECDSA},
      {"DSA", "-newkey dsa:dsa.pem", KS_DSA},
      {"Ed25519", "-newkey ed25519", KS_NONE},
  };
  // The DSA row reads its parameters from dsa.pem, so the file has to exist before the loop
  // starts.
  ASSERT_TRUE(suitetest::run(dir, "openssl dsaparam -out dsa.pem 2048"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row overwrites k.pem and c.der. Stopping on failure keeps a row from being judged by
    // the certificate the previous one left behind.
    ASSERT_TRUE(suitetest::run(dir, std::string("openssl req -x509 -nodes -subj /CN=k -days 2 -keyout k.pem ") +
                                        r.keygen + " -outform DER -out c.der"));
    const auto der = suitetest::readFile<std::vector<char>>(dir.file("c.der"));
    SignedCertificate cert;
    ASSERT_GT(cert.readFromVector(der, 0), 0);
    EXPECT_EQ(r.scheme, KeyManager::getKeyScheme(cert));
  }
}

// Makes a P-256 key and request for the name, then a self-signed issuer, then signs the request
// with it and parses the DER result. Files are named after both arguments, and the issuer is
// generated afresh on each call, so reusing an issuer name replaces its key and certificate.
std::shared_ptr<SignedCertificate> makeCert(const suitetest::ScratchDir& d, const std::string& name,
                                            const std::string& issuer)
{
  // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(suitetest::run(d, "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
                                    ".key -subj /CN=" + name + " -out " + name + ".csr && openssl req -x509 -newkey "
                                    "ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + issuer + ".key -subj /CN=" +
                                    issuer + " -days 2 -out " + issuer + ".crt && openssl x509 -req -in " + name +
                                    ".csr -CA " + issuer + ".crt -CAkey " + issuer + ".key -days 2 -outform DER -out " +
                                    name + ".der"));
  auto c = std::make_shared<SignedCertificate>();
  EXPECT_GT(c->readFromVector(suitetest::readFile<std::vector<char>>(d.file(name + ".der")), 0), 0);
  return c;
}

TEST_F(KeyMgrTokenDevice, UserCertificatesAndTheirIssuers)
{
  // Different issuers let the table show which of the two certificates an answer came from.
  const auto sign = makeCert(dir, "signer", "caA"), enc = makeCert(dir, "decrypter", "caB");
  KeyManager km;
  auto issuerOf = [](const DistinguishedName* n) { return n == nullptr ? std::string("null") : n->toString(DistinguishedName::RFC2253_FLAGS); };
  struct Row {
    const char* what;
    std::shared_ptr<SignedCertificate> s, e;
    std::string ca0, ca1, ca2;
    // signOnly and encOnly are not exclusive: with two different certificates both are true and
    // both is false. KT_BOTH follows the signing certificate, so the decryption-only row expects
    // null for it although an encryption certificate is set.
    bool signOnly, encOnly, both;
  } rows[] = {
      {"signing only", sign, nullptr, "CN=caA", "null", "CN=caA", true, false, false},
      {"one certificate for both", sign, sign, "CN=caA", "CN=caA", "CN=caA", false, false, true},
      {"two certificates", sign, enc, "CN=caA", "CN=caB", "CN=caA", true, true, false},
      {"decryption only", nullptr, enc, "null", "CN=caB", "null", false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    km.signCert = r.s;
    km.encCert = r.e;
    EXPECT_EQ(r.ca0, issuerOf(km.getCADN(KT_SIG)));
    EXPECT_EQ(r.ca1, issuerOf(km.getCADN(KT_ENC)));
    EXPECT_EQ(r.ca2, issuerOf(km.getCADN(KT_BOTH)));
    EXPECT_EQ(r.signOnly, km.isSignOnlyCrt());
    EXPECT_EQ(r.encOnly, km.isEncryptOnlyCrt());
    EXPECT_EQ(r.both, km.isSignEncryptCrt());
  }
  km.signCert = sign;
  km.encCert = sign;
  // Comparing addresses shows that the getter points into the held certificate and returns no
  // copy.
  EXPECT_EQ(&sign->tbsCertificate.serialNumber, km.getUserEncCrtNumber());
  km.signCert.reset();
  km.encCert.reset();
  // Without certificates the key description answers, when it names a subject.
  EXPECT_EQ(nullptr, km.getUserSignCrtNumber());
  EXPECT_EQ(nullptr, km.getUserSignDN());
  // Setting the subject alone is enough for the serial number to be returned as well. The
  // encryption side has its own subject, still empty, so getUserEncDN stays null.
  km.keyFile.signSubject = sign->tbsCertificate.subject;
  EXPECT_EQ(&km.keyFile.signSerial, km.getUserSignCrtNumber());
  EXPECT_EQ(&km.keyFile.signSubject, km.getUserSignDN());
  EXPECT_EQ(nullptr, km.getUserEncDN());

  // An empty identifier selects the first certificate in the list, or null when the list is empty.
  EXPECT_EQ(nullptr, km.getUsrCrtById({}));
  km.userCerts.AddTail(new SignedCertificate(*sign));
  km.userCerts.AddTail(new SignedCertificate(*enc));
  unsigned char id[20];
  ASSERT_TRUE(enc->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id));
  ASSERT_NE(nullptr, km.getUsrCrtById({}));
  EXPECT_EQ(*sign, *km.getUsrCrtById({}));
  ASSERT_NE(nullptr, km.getUsrCrtById(std::vector<unsigned char>(id, id + 20)));
  EXPECT_EQ(*enc, *km.getUsrCrtById(std::vector<unsigned char>(id, id + 20)));
  // One flipped bit must give null: an identifier that matches nothing does not fall back to the
  // first certificate.
  id[0] ^= 1;
  EXPECT_EQ(nullptr, km.getUsrCrtById(std::vector<unsigned char>(id, id + 20)));
}

TEST_F(KeyMgrTokenDevice, ForgettingTheProfile)
{
  MRVctx& c = makeCtx();
  KeyManager& km = c.keyManager;
  // Every piece of state checked below is first given a non-default value, so a field that
  // deinitProfile skips shows up as a failure.
  km.keyFlags = KMF_SIGN_KEY | KMF_SIGN_CRT | KMF_RBG_READY;
  km.signCert = makeCert(dir, "user", "ca");
  km.signKeyIds = {{1}};
  km.selectedSignKeyId = {1};
  km.sgnSlotIdx = 2;
  std::strcpy(km.sgnTokenDesc, "token");
  km.keyFile.keyFlags.setBit(KMKeyFile::SIGN_KEY, 1);
  km.keysWithoutCertsOnCard.push_back({});
  c.userCertsPresent = true;
  // The PIN copies go also when the interface keeps them on close.
  km.wipePinsOnClose = false;
  km.sgnPin = "1234";
  km.decPin = "5678";
  km.deinitProfile();
  EXPECT_EQ(0u, km.keyFlags);
  EXPECT_FALSE(km.isSignCrt());
  EXPECT_TRUE(km.signKeyIds.empty());
  EXPECT_TRUE(km.selectedSignKeyId.empty());
  EXPECT_TRUE(km.keysWithoutCertsOnCard.empty());
  EXPECT_EQ(-1, km.sgnSlotIdx);
  EXPECT_EQ('\0', km.sgnTokenDesc[0]);
  EXPECT_EQ(0, km.keyFile.keyFlags[KMKeyFile::SIGN_KEY]);
  EXPECT_TRUE(km.sgnPin.empty());
  EXPECT_TRUE(km.decPin.empty());
  // This flag lives in the context, so deinitProfile has to reach beyond the key manager's own
  // fields.
  EXPECT_FALSE(c.userCertsPresent);
}

TEST(KeyMgrTokenPin, WipeClearsTheWholeBuffer)
{
  KMPin pin;
  // Makes the buffer much larger than the 17 characters stored, so that wiping only the used
  // length would not cover it.
  pin.reserve(64);
  pin.assign("secret-pin-123456");
  const char* data = pin.data();
  const std::size_t capacity = pin.capacity();
  kmWipe(pin);
  EXPECT_TRUE(pin.empty());
  // The loop below reads through the old pointer, so it may run only if the wipe kept the same
  // buffer.
  ASSERT_EQ(data, pin.data());
  for (std::size_t i = 0; i < capacity; ++i)
    ASSERT_EQ('\0', data[i]) << i;
}

}  // namespace
