// User key generation: RSA, DSA and EC keys made in software are real key
// pairs for the openssl command line and are recorded as the role's key; RSA
// keys made on a SoftHSM token carry the profile's label and identifier, and
// deleteNewGeneratedKey takes them off the token again. Refusals of both
// paths in tables.
#include <gtest/gtest.h>

#include <openssl/sha.h>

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

Bytes derOf(const ASNobject& o)
{
  std::vector<char> der;
  EXPECT_GT(o.writeToVector(der), 0);
  return Bytes(der.begin(), der.end());
}

Bytes sha1Of(const Bytes& data)
{
  Bytes out(SHA_DIGEST_LENGTH);
  SHA1(data.data(), data.size(), out.data());
  return out;
}

std::string hexOf(const Bytes& b)
{
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

bool holds(const std::vector<std::vector<unsigned char>>& ids, const Bytes& id)
{
  for (const auto& e : ids)
    if (e == std::vector<unsigned char>(id.begin(), id.end()))
      return true;
  return false;
}

// What `openssl <tool> -inform DER -text -noout <extra>` says of a key,
// empty when it refuses the key.
std::string opensslText(const ASNobject& key, const std::string& tool, const std::string& extra = "")
{
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("k.der"), derOf(key));
  std::string out;
  if (!suitetest::run(d, "openssl " + tool + " -inform DER -in k.der -text -noout " + extra, out))
    return std::string();
  return out;
}

// A key manager on a key-store profile with seeded generators.
class KeyMgrDeviceKeyGenSoft : public ::testing::Test {
protected:
  void SetUp() override
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_KEYGEN")));
    ctx->cfgManager.init(ctx.get());
    ASSERT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    ASSERT_EQ(0, km().init(ctx.get()));
    ASSERT_EQ(0, km().initRBGFromTheSeed());
  }
  KeyManager& km() { return ctx->keyManager; }
  std::unique_ptr<MRVctx> ctx;
};

TEST_F(KeyMgrDeviceKeyGenSoft, RsaKeysAreRealPairsRecordedInTheirRole)
{
  struct Row {
    const char* what;
    KeyType type;
    int exponent;  // the crypto library's exponent code
    KeyScheme scheme;
    const char* openssl;  // the exponent as openssl prints it
    std::uint64_t flags;
    std::uint32_t presence;
  } rows[] = {
      {"signing", KT_SIG, 9, KS_RSA, "65537 (0x10001)", KMF_SIGN_KEY, 1},
      {"signing RSA-PSS", KT_SIG, 8, KS_RSAPSS, "65537 (0x10001)", KMF_SIGN_KEY, 1},
      {"encryption, exponent 17", KT_ENC, 4, KS_RSA, "17 (0x11)", KMF_DEC_KEY, 2},
      {"both roles", KT_BOTH, 9, KS_RSA, "65537 (0x10001)", KMF_SIGN_KEY | KMF_DEC_KEY, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Certificate bits of the role go; those of the other role stay.
    km().keyFlags = KMF_SIGN_CRT | KMF_DEC_CRT;
    ASSERT_EQ(0, km().generateRsaUserKey(r.type, r.exponent, 1024, r.scheme));
    const bool enc = r.type == KT_ENC;
    if (enc) {
      // The encryption key is a complete RSA key for openssl.
      ASSERT_NE(nullptr, km().encRsaKey);
      const std::string text = opensslText(*km().encRsaKey, "rsa", "-check");
      EXPECT_NE(std::string::npos, text.find("Private-Key: (1024 bit")) << text;
      EXPECT_NE(std::string::npos, text.find("RSA key ok")) << text;
    }
    // The public key as the key's own request carries it; openssl accepts
    // the request's signature, so the key pair holds together.
    ASNobject* out = nullptr;
    ASSERT_EQ(0, km().prepareCrtRequest(r.type, KeyManager::RT_PKCS10, &out, nullptr, LV_HASH_DHF_ALGO_SHA256,
                                        enc ? KS_RSA : KS_NONE, false));
    std::unique_ptr<ASNobject> owned(out);
    const SubPubKeyInfo& spki = static_cast<CertificationRequest*>(out)->certificationRequestInfo.subjectPKInfo;
    {
      suitetest::ScratchDir d;
      suitetest::writeFile(d.file("r.der"), derOf(*out));
      std::string text;
      EXPECT_TRUE(suitetest::run(d, "openssl req -inform DER -in r.der -verify -text -noout", text)) << text;
      EXPECT_NE(std::string::npos, text.find("Public-Key: (1024 bit)")) << text;
      EXPECT_NE(std::string::npos, text.find("Exponent: " + std::string(r.openssl))) << text;
    }
    // The identifier is SHA-1 of the DER RSAPublicKey.
    RSAPublicKey pub;
    ASSERT_TRUE(r.scheme == KS_RSAPSS ? spki.getRSAPss(pub, nullptr) : spki.getRSA(pub, nullptr));
    const Bytes id = sha1Of(derOf(pub));
    EXPECT_EQ(!enc, holds(km().signKeyIds, id));
    EXPECT_EQ(enc || r.type == KT_BOTH, holds(km().encKeyIds, id));
    EXPECT_EQ(enc ? 0 : 128, km().signKeyLength);
    EXPECT_EQ(r.type == KT_SIG ? 0 : 128, km().decryptKeyLength);
    const std::uint64_t certBits = r.type == KT_SIG ? KMF_DEC_CRT : r.type == KT_ENC ? KMF_SIGN_CRT : std::uint64_t{0};
    EXPECT_EQ(r.flags | certBits, km().keyFlags & 0xF);
    EXPECT_EQ(r.presence, km().keyPresence);
    for (long bit = 0; bit < 3; ++bit)
      EXPECT_EQ((r.presence >> bit) & 1u, static_cast<unsigned>(km().keyFile.keyFlags[bit])) << bit;
    EXPECT_EQ(enc ? KS_NONE : r.scheme, km().signKeyScheme);
    EXPECT_EQ(r.type, km().newKeyType);

    ASSERT_EQ(0, km().deleteNewGeneratedKey());
    EXPECT_EQ(nullptr, km().encRsaKey);
    EXPECT_EQ(0, km().signKeyLength);
    EXPECT_EQ(0, km().decryptKeyLength);
    EXPECT_EQ(0u, km().keyFlags & (KMF_SIGN_KEY | KMF_DEC_KEY));
    EXPECT_EQ(0u, km().keyPresence);
    EXPECT_TRUE(km().signKeyIds.empty());
    EXPECT_TRUE(km().encKeyIds.empty());
    EXPECT_EQ(KS_NONE, km().signKeyScheme);
    EXPECT_EQ(KT_NONE, km().newKeyType);
  }
}

TEST_F(KeyMgrDeviceKeyGenSoft, DsaKeyOnFreshDomain)
{
  ASSERT_EQ(0, km().generateDsaUserKey(1024));
  ASSERT_NE(nullptr, km().dsaKey);
  const std::string text = opensslText(*km().dsaKey, "dsa");
  EXPECT_NE(std::string::npos, text.find("Private-Key: (1024 bit)")) << text;
  // q of 160 bits: 21 octets with the sign octet in openssl's listing, one
  // colon after "Q" and one between each two octets.
  const std::size_t q = text.find("Q:");
  const std::size_t g = text.find("G:");
  ASSERT_NE(std::string::npos, q);
  ASSERT_NE(std::string::npos, g);
  const std::string qHex = text.substr(q, g - q);
  EXPECT_EQ(21, std::count(qHex.begin(), qHex.end(), ':')) << qHex;
  EXPECT_EQ(qHex.find('\n') + 1, qHex.find("    00:")) << qHex;
  // The key pair itself is consistent (y = g^x mod p).
  EXPECT_FALSE(opensslText(*km().dsaKey, "pkey", "-check").empty());

  DSAPublicKey y;
  ASSERT_TRUE(km().dsaKey->exportPublic(y));
  EXPECT_TRUE(holds(km().signKeyIds, sha1Of(derOf(y))));
  EXPECT_EQ(128, km().signKeyLength);
  EXPECT_EQ(KS_DSA, km().signKeyScheme);
  EXPECT_EQ(KT_SIG, km().newKeyType);
  EXPECT_EQ(KMF_SIGN_KEY, km().keyFlags & 0xF);
  EXPECT_EQ(1u, km().keyPresence);

  ASSERT_EQ(0, km().deleteNewGeneratedKey());
  EXPECT_EQ(nullptr, km().dsaKey);
  EXPECT_EQ(0, km().signKeyLength);
}

TEST_F(KeyMgrDeviceKeyGenSoft, EcKeysNamedAndExplicit)
{
  struct Row {
    const char* what;
    StdECId curve;
    bool explicitParams;
    KeyType type;
    int bits;             // the key length, counted as a certificate's keyLen counts it
    int orderBits;        // openssl's size of the private key
    const char* openssl;  // how openssl names the curve or the domain
  } rows[] = {
      {"P-256 named", 69, false, KT_SIG, 256, 256, "ASN1 OID: prime256v1"},
      {"P-384 explicit", 14, true, KT_SIG, 384, 384, "Field Type: prime-field"},
      {"P-256 for encryption", 69, false, KT_ENC, 256, 256, "ASN1 OID: prime256v1"},
      {"binary K-233 named", 25, false, KT_SIG, 233, 232, "ASN1 OID: sect233k1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(0, km().generateECDsaUserKey(r.type, r.curve, r.explicitParams));
    const bool enc = r.type == KT_ENC;
    const ECPrivateKey* key = km().softDecryptionEcKey();  // the signing key while no other is held
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(key->hasParameters);
    EXPECT_TRUE(key->hasPublicKey);
    EXPECT_EQ(r.explicitParams ? 1 : 2, key->parameters.inner.getType());
    // openssl checks that the stored point is the private scalar's.
    const std::string text = opensslText(*key, "ec", "-check -param_enc explicit");
    EXPECT_NE(std::string::npos, text.find("Private-Key: (" + std::to_string(r.orderBits) + " bit)")) << text;
    EXPECT_NE(std::string::npos, opensslText(*key, "ec").find(r.openssl));

    ASNoctstr point;
    ASSERT_TRUE(key->publicKey.inner.pubExport(point));
    const Bytes p(point.getMemory(), point.getMemory() + point.getContentsLength());
    EXPECT_EQ(0x04, p[0]);
    EXPECT_TRUE(holds(enc ? km().encKeyIds : km().signKeyIds, sha1Of(p)));
    EXPECT_EQ(r.bits, enc ? km().decryptKeyLength : km().signKeyLength);
    EXPECT_EQ(enc ? KS_NONE : KS_ECDSA, km().signKeyScheme);
    EXPECT_EQ(enc ? KT_ENC : KT_SIG, km().newKeyType);

    // Deleting forgets the EC key too: the next generation of the role is
    // allowed and the old key does not linger.
    ASSERT_EQ(0, km().deleteNewGeneratedKey());
    EXPECT_EQ(nullptr, km().softDecryptionEcKey());
    EXPECT_EQ(nullptr, km().encEcKey);
    EXPECT_EQ(0u, km().keyPresence);
  }
}

TEST_F(KeyMgrDeviceKeyGenSoft, Refusals)
{
  // Codes.
  struct Code {
    const char* what;
    int expected;
    std::function<int(KeyManager&)> call;
  } codes[] = {
      {"curve with no domain", 5, [](KeyManager& k) { return k.generateECDsaUserKey(KT_SIG, 77, false); }},
      {"curve id outside the registry", 5, [](KeyManager& k) { return k.generateECDsaUserKey(KT_SIG, 0, false); }},
      {"nothing generated: nothing to delete", 0, [](KeyManager& k) { return k.deleteNewGeneratedKey(); }},
  };
  for (const Code& c : codes) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.call(km()));
    EXPECT_EQ(KT_NONE, km().newKeyType);
    EXPECT_EQ(0u, km().keyFlags & (KMF_SIGN_KEY | KMF_DEC_KEY));
  }

  // Internal errors, nothing recorded.
  struct Fault {
    const char* what;
    std::function<void(KeyManager&)> call;
  } faults[] = {
      {"RSA-PSS for encryption", [](KeyManager& k) { k.generateRsaUserKey(KT_ENC, 9, 1024, KS_RSAPSS); }},
      {"RSA-PSS for both roles", [](KeyManager& k) { k.generateRsaUserKey(KT_BOTH, 9, 1024, KS_RSAPSS); }},
      {"DSA scheme for RSA", [](KeyManager& k) { k.generateRsaUserKey(KT_SIG, 9, 1024, KS_DSA); }},
      {"unknown role", [](KeyManager& k) { k.generateRsaUserKey(static_cast<KeyType>(3), 9, 1024, KS_RSA); }},
      {"RSA below 1024 bits", [](KeyManager& k) { k.generateRsaUserKey(KT_SIG, 9, 512, KS_RSA); }},
      {"RSA above 16384 bits", [](KeyManager& k) { k.generateRsaUserKey(KT_SIG, 9, 16392, KS_RSA); }},
      {"DSA of 2048 bits", [](KeyManager& k) { k.generateDsaUserKey(2048); }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    EXPECT_THROW(f.call(km()), ZirizException);
    EXPECT_EQ(KT_NONE, km().newKeyType);
    EXPECT_EQ(0, km().signKeyLength);
  }

  // A second key for a role, without deleting the first.
  ASSERT_EQ(0, km().generateECDsaUserKey(KT_SIG, 69, false));
  EXPECT_THROW(km().generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA), ZirizException);
  EXPECT_THROW(km().generateDsaUserKey(1024), ZirizException);
  EXPECT_THROW(km().generateECDsaUserKey(KT_BOTH, 69, false), ZirizException);
  EXPECT_EQ(KS_ECDSA, km().signKeyScheme);
  // The encryption role is still free.
  EXPECT_EQ(0, km().generateECDsaUserKey(KT_ENC, 69, false));
  EXPECT_THROW(km().generateRsaUserKey(KT_ENC, 9, 1024, KS_RSA), ZirizException);

  // Generators never seeded: no key comes from them.
  {
    MRVctx bare;
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_UNSEEDED")));
    bare.cfgManager.init(&bare);
    ASSERT_EQ(0, bare.cfgManager.setup(p.release(), false));
    KeyManager& k = bare.keyManager;
    ASSERT_EQ(0, k.init(&bare));
    EXPECT_THROW(k.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA), ZirizException);
    EXPECT_THROW(k.generateECDsaUserKey(KT_SIG, 69, false), ZirizException);
    EXPECT_EQ(0, k.signKeyLength);
    EXPECT_EQ(KT_NONE, k.newKeyType);
  }

  // Devices without key generation.
  KeyManager other;
  other.deviceType = KDEV_VORTA;
  EXPECT_THROW(other.generateRsaUserKey(KT_SIG, 9, 1024, KS_RSA), ZirizException);
}

// ---------------------------------------------------------------- token

class KeyMgrDeviceKeyGenToken : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    tokens_ = new kmtest::SoftHsmTokens;
    (void)tokens_->setUp({tokens_->initToken("gen")}, why_);
  }
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
  }
  // A PKCS#11 profile named `name` on SoftHSM, both roles on the token "gen",
  // the PINs in the context when asked for.
  KeyManager& onToken(const std::string& name, bool signPin = true, bool decPin = true)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, name));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kmtest::SoftHsmTokens::kModule)));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    EXPECT_EQ(0, km.init(ctx.get()));
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::string label("gen");
    label.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, label.c_str());
    std::strcpy(km.decTokenDesc, label.c_str());
    if (signPin) {
      EXPECT_TRUE(ctx->setPIN(1, kmtest::SoftHsmTokens::kPin, 4));
    }
    if (decPin) {
      EXPECT_TRUE(ctx->setPIN(2, kmtest::SoftHsmTokens::kPin, 4));
    }
    return km;
  }
  // The token's objects as pkcs11-tool lists them.
  static std::string objects()
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("gen") + "--list-objects", out)) << out;
    return out;
  }
  // The usage line of the private key labelled `label`.
  static std::string privateKeyUsage(const std::string& listed, const std::string& label)
  {
    for (std::size_t at = listed.find("Private Key Object"); at != std::string::npos;
         at = listed.find("Private Key Object", at + 1)) {
      const std::size_t end = listed.find(" Object;", at + std::strlen("Private Key Object"));
      const std::string block = listed.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (block.find("label:      " + label + "\n") == std::string::npos)
        continue;
      const std::size_t u = block.find("Usage:");
      return u == std::string::npos ? std::string() : block.substr(u, block.find('\n', u) - u);
    }
    return std::string();
  }
  static std::size_t count(const std::string& text, const std::string& what)
  {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }

  static inline kmtest::SoftHsmTokens* tokens_ = nullptr;
  static inline std::string why_;
};

TEST_F(KeyMgrDeviceKeyGenToken, KeysCarryTheProfileLabelAndAreDeletedAgain)
{
  ASSERT_TRUE(why_.empty()) << why_;
  struct Row {
    KeyType type;
    KeyScheme scheme;
    const char* label;
    bool decrypts;  // the private key may decrypt
  } rows[] = {
      {KT_SIG, KS_RSAPSS, "ABC-SGN", false},
      {KT_ENC, KS_RSA, "ABC-ENC", true},
      {KT_BOTH, KS_RSA, "ABC-SGN_ENC", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    KeyManager& km = onToken("ABC");
    ASSERT_EQ(0, km.generateRsaUserKey(r.type, 9, 2048, r.scheme));
    const std::vector<unsigned char>& id = r.type == KT_ENC ? km.selectedEncKeyId : km.selectedSignKeyId;
    ASSERT_EQ(20u, id.size());
    const std::string listed = objects();
    // The private and the public key, both with the label and the identifier.
    EXPECT_EQ(2u, count(listed, std::string("label:      ") + r.label + "\n")) << listed;
    EXPECT_EQ(2u, count(listed, "ID:         " + hexOf(Bytes(id.begin(), id.end())))) << listed;
    const std::string usage = privateKeyUsage(listed, r.label);
    EXPECT_NE(std::string::npos, usage.find("sign")) << listed;
    EXPECT_EQ(r.decrypts, usage.find("decrypt") != std::string::npos) << listed;
    EXPECT_EQ(r.type == KT_ENC ? 0 : 256, km.signKeyLength);
    EXPECT_EQ(r.type == KT_SIG ? 0 : 256, km.decryptKeyLength);
    // A token key signs PKCS#1 v1.5 whatever was asked for.
    EXPECT_EQ(r.type == KT_ENC ? KS_NONE : KS_RSA, km.signKeyScheme);
    EXPECT_EQ(r.type, km.newKeyType);

    ASSERT_EQ(0, km.deleteNewGeneratedKey());
    const std::string after = objects();
    EXPECT_EQ(std::string::npos, after.find(r.label)) << after;
    EXPECT_EQ(0u, km.keyFlags & (KMF_SIGN_KEY | KMF_DEC_KEY));
    EXPECT_TRUE(km.signKeyIds.empty());
    EXPECT_TRUE(km.encKeyIds.empty());
  }
}

TEST_F(KeyMgrDeviceKeyGenToken, TwoKeysOfOneSecondGetTheirOwnIdentifiers)
{
  ASSERT_TRUE(why_.empty()) << why_;
  KeyManager& km = onToken("TWO");
  ASSERT_EQ(0, km.generateRsaUserKey(KT_SIG, 9, 2048, KS_RSA));
  ASSERT_EQ(0, km.generateRsaUserKey(KT_ENC, 9, 2048, KS_RSA));
  ASSERT_EQ(20u, km.selectedSignKeyId.size());
  EXPECT_NE(km.selectedSignKeyId, km.selectedEncKeyId);
  const std::string listed = objects();
  EXPECT_EQ(2u, count(listed, "label:      TWO-SGN\n")) << listed;
  EXPECT_EQ(2u, count(listed, "label:      TWO-ENC\n")) << listed;
  // Only the last generation is undone; the signing key stays for now.
  ASSERT_EQ(0, km.deleteNewGeneratedKey());
  const std::string after = objects();
  EXPECT_EQ(std::string::npos, after.find("TWO-ENC")) << after;
  EXPECT_EQ(2u, count(after, "label:      TWO-SGN\n")) << after;
  ASSERT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("gen") + "--delete-object --type privkey --label TWO-SGN && " +
                                               tokens_->tool("gen") + "--delete-object --type pubkey --label TWO-SGN"));
}

TEST_F(KeyMgrDeviceKeyGenToken, EmptyProfileNameGivesNoLabel)
{
  ASSERT_TRUE(why_.empty()) << why_;
  KeyManager& km = onToken("");
  // A profile may have an empty name; the key then gets no label suffix.
  ASSERT_EQ("", ctx->cfgManager.getProfileName());
  ASSERT_EQ(0, km.generateRsaUserKey(KT_SIG, 9, 2048, KS_RSA));
  const std::string listed = objects();
  EXPECT_EQ(std::string::npos, listed.find("-SGN")) << listed;
  ASSERT_EQ(0, km.deleteNewGeneratedKey());
}

TEST_F(KeyMgrDeviceKeyGenToken, Refusals)
{
  ASSERT_TRUE(why_.empty()) << why_;
  const std::string before = objects();
  struct Row {
    const char* what;
    KeyType type;
    int exponent;
    bool signPin, decPin;
    bool unload;
    int expected;
  } rows[] = {
      {"exponent code 8 is 65537 only in software", KT_SIG, 8, true, true, false, 33},
      {"exponent 17", KT_ENC, 4, true, true, false, 33},
      {"no signing PIN", KT_SIG, 9, false, true, false, 48},
      {"no decryption PIN", KT_ENC, 9, true, false, false, 49},
      {"both roles take the signing PIN", KT_BOTH, 9, false, true, false, 48},
      {"no module", KT_SIG, 9, true, true, true, 31},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = onToken("REF", r.signPin, r.decPin);
    if (r.unload)
      km.moduleLoaded = 0;
    EXPECT_EQ(r.expected, km.generateRsaUserKey(r.type, r.exponent, 2048, KS_RSA));
    EXPECT_EQ(KT_NONE, km.newKeyType);
    EXPECT_EQ(0u, km.keyFlags & (KMF_SIGN_KEY | KMF_DEC_KEY));
  }
  EXPECT_EQ(before, objects());

  // The scripted module: a generation the token refuses, and a token where
  // every new identifier is taken already (the search stays bounded).
  struct Scripted {
    const char* what;
    unsigned long found;  // keys every search finds
    bool refuse;
    int expected;
    unsigned long searches;
  } scripted[] = {
      {"generation refused", 0, true, 5, 1},
      {"every identifier taken", 1, false, 25, 16},
  };
  for (const Scripted& f : scripted) {
    SCOPED_TRACE(f.what);
    fake.reset();
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::string label("fake token");
    label.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, label.c_str());
    ASSERT_TRUE(ctx->setPIN(1, "0000", 4));
    fake.set("find.count", f.found);
    if (f.refuse)
      fake.set("rv.C_GenerateKeyPair", CKR_FUNCTION_FAILED);
    EXPECT_EQ(f.expected, km.generateRsaUserKey(KT_SIG, 9, 2048, KS_RSA));
    EXPECT_EQ(f.searches, fake.calls("C_FindObjectsInit"));
    EXPECT_EQ(KT_NONE, km.newKeyType);
    EXPECT_EQ(0u, km.keyFlags & KMF_SIGN_KEY);
    // Every failure the module reports closes the session.
    EXPECT_FALSE(km.isSessionOpen());
  }

  // Objects already deleted by hand are skipped.
  KeyManager& gone = onToken("HAND");
  ASSERT_EQ(0, gone.generateRsaUserKey(KT_SIG, 9, 2048, KS_RSA));
  ASSERT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("gen") + "--delete-object --type privkey --label HAND-SGN && " +
                                               tokens_->tool("gen") + "--delete-object --type pubkey --label HAND-SGN"));
  EXPECT_EQ(0, gone.deleteNewGeneratedKey());
  EXPECT_EQ(0u, gone.keyFlags & KMF_SIGN_KEY);

  // Without a session there is nothing to delete with.
  KeyManager& closed = onToken("SHUT");
  ASSERT_EQ(0, closed.generateRsaUserKey(KT_SIG, 9, 2048, KS_RSA));
  ASSERT_EQ(0, closed.closeSession());
  EXPECT_EQ(31, closed.deleteNewGeneratedKey());
  EXPECT_NE(std::string::npos, objects().find("SHUT-SGN"));
  ASSERT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("gen") + "--delete-object --type privkey --label SHUT-SGN && " +
                                               tokens_->tool("gen") + "--delete-object --type pubkey --label SHUT-SGN"));
}

}  // namespace
