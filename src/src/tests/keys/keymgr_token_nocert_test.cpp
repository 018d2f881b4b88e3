// Keys without certificates on a token and the key identifiers of the
// profile's keys: SoftHSM keys with and without certificates, a duplicate
// CKA_ID, and on the fake module keys of unexpected types and sizes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "suite_env.h"
#include "src/src/keys/titemman.h"

namespace {

using kmtest::ProfileSpec;
using Id = std::vector<unsigned char>;

// Runs the key manager's search for keys that lack a certificate on a real SoftHSM token, then on
// the fake module with scripted attributes. The suite creates the token, its key pairs and two
// certificate files once, with command-line tools, and each test opens it through loaded() with a
// context of its own. The certificates stay in files and are not written to the token, so a test
// decides what counts as present by adding a pair to the token item.
const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

std::shared_ptr<SignedCertificate> loadCert(const std::string& path)
{
  auto c = std::make_shared<SignedCertificate>();
  EXPECT_GT(c->readFromVector(suitetest::readFile<std::vector<char>>(path), 0), 0) << path;
  return c;
}

class KeyMgrTokenNoCert : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir;
    ASSERT_EQ(0, mkdir(dir_->file("tokens").c_str(), 0700));
    suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                          "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // SoftHSM finds its configuration through this variable, so it must be set before the tools
    // run and before the module is loaded here.
    conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
    const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 ";
    // The order matters: token, key pairs, exported public keys, certificates. The certificates
    // are issued from an unrelated request, with -force_pubkey putting the token's public key in,
    // so no private key on the token has to sign. Identifier 03 is given to two pairs on purpose.
    const std::string setup[] = {
        "softhsm2-util --init-token --free --label nocert --so-pin 12345678 --pin 1234",
        tool + "--keypairgen --key-type rsa:2048 --id 01 --label withcert",
        tool + "--keypairgen --key-type EC:prime256v1 --id 02 --label ec-nocert",
        tool + "--keypairgen --key-type rsa:1024 --id 03 --label dup1",
        tool + "--keypairgen --key-type rsa:1024 --id 03 --label dup2",
        tool + "--read-object --type pubkey --id 01 -o pub01.der && openssl pkey -pubin -inform DER -in pub01.der "
               "-out pub01.pem && " + tool + "--read-object --type pubkey --id 02 -o pub02.der && openssl pkey "
               "-pubin -inform DER -in pub02.der -out pub02.pem",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 30 "
        "-out ca.crt && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj "
        "/CN=u -out t.csr && for i in 01 02; do openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 "
        "-force_pubkey pub$i.pem -outform DER -out cert$i.der || exit 1; done",
    };
    for (const std::string& c : setup) {
      std::string out;
      ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
    }
    // Other processes have just filled the token; dropping the handles makes the first test load
    // the module with this configuration and content.
    PKCS11Device::unloadHandles();
  }
  static void TearDownTestSuite()
  {
    // The module goes first, while the configuration variable and the token directory it works
    // from still exist.
    PKCS11Device::unloadHandles();
    delete conf_;
    delete dir_;
  }

  KeyManager& loaded()
  {
    ProfileSpec want;
    want.lib = kSoftHsm;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    return km;
  }

  // Static because suite set-up runs without a fixture object; every test of the suite shares the
  // directory and the variable.
  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline suitetest::EnvScope* conf_ = nullptr;
};

TEST_F(KeyMgrTokenNoCert, CollectsKeysThatHaveNoCertificateOnTheToken)
{
  KeyManager& km = loaded();
  TypedPointerList<PKCS11TokenItemManager> tokens;
  ASSERT_EQ(EKM_OK, km.enumerateTokens(tokens, nullptr));
  PKCS11TokenItemManager* token = nullptr;
  for (__ListPosition* p = tokens.GetHeadPosition(); p != nullptr;) {
    PKCS11TokenItemManager* t = TypedPointerList<PKCS11TokenItemManager>::GetNext(p);
    // Labels are blank-filled, so including the blank in the seven characters keeps out a longer
    // label that begins the same way. SoftHSM can also present a slot with no initialised token,
    // hence the search.
    if (std::memcmp(t->label, "nocert ", 7) == 0)
      token = t;
  }
  ASSERT_NE(nullptr, token);
  // Key 01 has its certificate on the token.
  token->signKeysCerts.push_back({Id{0x01}, loadCert(dir_->file("cert01.der"))});
  // Four key pairs carry three identifiers. 01 drops out through the pair added above and the two
  // pairs of 03 fall together, which leaves 02 and 03.
  ASSERT_EQ(EKM_OK, km.findKeysWithoutCertsOnToken(*token, true));
  // The module lists its objects in an order of its own.
  ASSERT_EQ(2u, km.keysWithoutCertsOnCard.size());
  // The pointers lead into keysWithoutCertsOnCard, so they must be used before the next search
  // refills it.
  auto entry = [&](const Id& id) -> const KeyParameterWihoutCert* {
    for (const KeyParameterWihoutCert& k : km.keysWithoutCertsOnCard)
      if (k.keyId == id)
        return &k;
    return nullptr;
  };
  const KeyParameterWihoutCert* ec = entry({0x02});
  const KeyParameterWihoutCert* rsa = entry({0x03});  // two keys of CKA_ID 03: one entry
  ASSERT_NE(nullptr, ec);
  ASSERT_NE(nullptr, rsa);
  EXPECT_EQ(KS_ECDSA, ec->keyScheme);
  EXPECT_EQ(256u, ec->keyLen);
  EXPECT_EQ(KS_RSA, rsa->keyScheme);
  EXPECT_EQ(1024u, rsa->keyLen);
  ASSERT_EQ(2u, km.signKeyIds.size());
  EXPECT_TRUE(km.isIdInKeyList(KT_SIG, {0x02}));
  EXPECT_TRUE(km.isIdInKeyList(KT_SIG, {0x03}));
  EXPECT_TRUE(km.encKeyIds.empty());
  // The search closes the session it needed.
  EXPECT_FALSE(km.isSessionOpen());

  // The other purpose: the same keys again, without listing the token anew.
  const std::size_t listed = token->publicKeyObjects.size();
  // The certificate of 01 was added on the signing side, yet the key stays out of the decryption
  // search as well.
  ASSERT_EQ(EKM_OK, km.findKeysWithoutCertsOnToken(*token, false));
  EXPECT_EQ(listed, token->publicKeyObjects.size());
  EXPECT_EQ(2u, km.keysWithoutCertsOnCard.size());
  EXPECT_EQ(km.signKeyIds, km.encKeyIds);
  EXPECT_TRUE(km.isIdInKeyList(KT_ENC, {0x03}));
  EXPECT_FALSE(km.isIdInKeyList(KT_ENC, {0x01}));
}

TEST_F(KeyMgrTokenNoCert, PublicKeyMatchesItsCertificate)
{
  KeyManager& km = loaded();
  ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
  // The label is given at its full width of 32 characters, blanks included. Slots have to be
  // initialised before the session is opened.
  ASSERT_EQ(EKM_OK, km.openPKCS11TokenSession("nocert                          ", -1, false));
  const auto rsaCert = loadCert(dir_->file("cert01.der"));
  const auto ecCert = loadCert(dir_->file("cert02.der"));
  CK_OBJECT_HANDLE rsaKey = 0, ecKey = 0;
  const unsigned char id1[] = {0x01}, id2[] = {0x02};
  ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.getRSAPublicKeyHandle(rsaKey, nullptr, id1, 1, nullptr, 0));
  ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.getECPublicKeyHandle(ecKey, nullptr, id2, 1, nullptr, 0));
  // A key of another type is an error, EKM_CRD_COM; a different key of the same type is a
  // successful call that answers false.
  struct Row {
    const char* what;
    std::shared_ptr<SignedCertificate> cert;
    CK_OBJECT_HANDLE key;
    int result;
    bool matches;
  } rows[] = {
      {"RSA key and its certificate", rsaCert, rsaKey, EKM_OK, true},
      {"RSA key and another certificate's", rsaCert, ecKey, EKM_CRD_COM, false},
      {"EC key and its certificate", ecCert, ecKey, EKM_OK, true},
      {"CA certificate over another EC key", nullptr, ecKey, EKM_OK, false},
  };
  const auto ca = std::make_shared<SignedCertificate>();
  {
    std::string out;
    ASSERT_TRUE(suitetest::run(*dir_, "openssl x509 -in ca.crt -outform DER -out ca.der", out));
  }
  // The row was declared with a null certificate, and the loop dereferences it, so this has to
  // come before the loop.
  rows[3].cert = loadCert(dir_->file("ca.der"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts as the opposite of the expected answer, so a call that leaves the output untouched
    // fails the test, also on the error row.
    bool matches = !r.matches;
    EXPECT_EQ(r.result, km.checkPublicKeyMatching(*r.cert, r.key, matches));
    EXPECT_EQ(r.matches, matches);
  }
}

TEST_F(KeyMgrTokenNoCert, KeyIdentifiersOfTheProfile)
{
  KeyManager& km = loaded();
  const auto cert = loadCert(dir_->file("cert01.der"));
  unsigned char sha[20];
  ASSERT_TRUE(cert->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(sha));
  const Id certId(sha, sha + 20);

  EXPECT_TRUE(km.getKeyID(KT_SIG).empty());
  km.signKeyIds = {{0x05}, {0x06}};
  // An identifier can be chosen only from the list; 07 is not among 05 and 06.
  EXPECT_EQ(EKM_KEY_NOT_FOUND, km.setKeyId({0x07}, KT_SIG));
  // Two identifiers and a certificate: the certificate's identifier.
  km.signCert = cert;
  EXPECT_EQ(certId, km.getKeyID(KT_SIG));
  km.clearSelectedKeys(true);
  km.signKeyIds = {{0x05}, {0x06}};
  // An explicit choice outranks the certificate, which is still held after the clearing: the last
  // getKeyIds for signing gives its identifier again.
  ASSERT_EQ(EKM_OK, km.setKeyId({0x06}, KT_SIG));
  EXPECT_EQ(Id{0x06}, km.getKeyID(KT_SIG));
  // One identifier is chosen without a certificate; several give the first.
  km.encKeyIds = {{0x09}};
  EXPECT_EQ(Id{0x09}, km.getKeyID(KT_ENC));
  km.clearSelectedKeys(false);
  km.encKeyIds = {{0x0A}, {0x0B}};
  EXPECT_EQ(Id{0x0A}, km.getKeyID(KT_ENC));
  EXPECT_EQ(EKM_KEY_NOT_FOUND, km.setKeyId({0x05}, KT_ENC));

  std::vector<Id> ids;
  // Two identifiers are listed, but the lookup fails until the key file's SIGN_KEY flag is set.
  EXPECT_FALSE(km.getKeyIds(KT_SIG, ids));
  km.keyFile.keyFlags.setBit(KMKeyFile::SIGN_KEY, 1);
  EXPECT_TRUE(km.getKeyIds(KT_SIG, ids));
  EXPECT_EQ(km.signKeyIds, ids);
  km.clearSelectedKeys(true);
  ids.clear();
  // With the list cleared, the certificate's identifier is the one result.
  EXPECT_TRUE(km.getKeyIds(KT_SIG, ids));
  EXPECT_EQ(std::vector<Id>{certId}, ids);
  EXPECT_FALSE(km.getKeyIds(KT_NONE, ids));

  // 4 + 28 + 16 characters make the full 48 of label and serial.
  const std::string desc = std::string("card") + std::string(28, ' ') + "0123456789ABCDEF";
  km.setTokenSN(desc.c_str(), false);
  EXPECT_EQ(desc, km.decTokenDesc);
  km.setTokenSN("short", true);
  // A description that is too short leaves an empty string, not a partial copy.
  EXPECT_EQ('\0', km.sgnTokenDesc[0]);

  unsigned char v[] = {1, 2};
  // Two kinds of nothing: a length of zero, and the PKCS#11 mark for an attribute that could not
  // be read. The zero-length one matches an empty identifier but still does not count as found.
  CK_ATTRIBUTE a = {CKA_ID, v, 2}, empty = {CKA_ID, nullptr, 0}, gone = {CKA_ID, nullptr, CK_UNAVAILABLE_INFORMATION};
  EXPECT_TRUE(KeyManager::ckaIdMatchesKey(a, {1, 2}));
  EXPECT_FALSE(KeyManager::ckaIdMatchesKey(a, {1, 3}));
  EXPECT_TRUE(KeyManager::ckaIdMatchesKey(empty, {}));
  CK_ATTRIBUTE both[] = {a, gone};
  // The second argument is the number of attributes to look at: 0 holds trivially, 1 sees the good
  // one, 2 reaches the unavailable one.
  EXPECT_TRUE(KeyManager::areObjectAttributesFound(both, 0));
  EXPECT_TRUE(KeyManager::areObjectAttributesFound(both, 1));
  EXPECT_FALSE(KeyManager::areObjectAttributesFound(both, 2));
  EXPECT_FALSE(KeyManager::isObjectAttributeFound(empty));
}

// Key objects the fake describes: the attribute length chooses what a key
// type reads as.
class KeyMgrTokenNoCertFake : public kmtest::TokenTest {};

TEST_F(KeyMgrTokenNoCertFake, KeysOfUnexpectedTypesAndSizes)
{
  struct Row {
    const char* what;
    unsigned long attrLen;
    int result;
    std::size_t keys;
  } rows[] = {
      {"key type of 4 octets: skipped", 4, EKM_OK, 0},
      {"key type neither RSA nor EC: stops", 8, EKM_BAD_ARGS, 0},
      {"no CKA_ID: ignored", 0, EKM_OK, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Handles and script are reset before the context is made, so a row meets neither the module
    // state nor the answers of the row before.
    PKCS11Device::unloadHandles();
    fake.reset();
    fake.set("attr.len", r.attrLen);
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    TypedPointerList<PKCS11TokenItemManager> tokens;
    ASSERT_EQ(EKM_OK, km.enumerateTokens(tokens, nullptr));
    ASSERT_EQ(1, tokens.GetCount());
    PKCS11TokenItemManager* token = TypedPointerList<PKCS11TokenItemManager>::GetAt(tokens.GetHeadPosition());
    EXPECT_EQ(r.result, km.findKeysWithoutCertsOnToken(*token, true));
    EXPECT_EQ(r.keys, km.keysWithoutCertsOnCard.size());
  }
  fake.set("rv.C_FindObjectsInit", CKR_DEVICE_ERROR);
  // A new item holds no object listing yet, so the manager must search the module and runs into
  // the scripted failure.
  PKCS11TokenItemManager fresh;
  std::memcpy(fresh.description, "fake token                      0001            ", 48);
  fresh.slotIndex = 0;
  // Uses the context left by the last row, whose device is already initialised.
  EXPECT_EQ(EKM_CRD_COM, ctx->keyManager.findKeysWithoutCertsOnToken(fresh, true));
}

}  // namespace
