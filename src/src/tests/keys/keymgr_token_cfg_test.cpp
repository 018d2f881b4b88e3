// The signed configuration record on the user's token: the data object that
// saving writes on SoftHSM (label, application, a SignedData whose signature
// the openssl command line verifies over the record's SHA-1), the check of
// such a record with the user's key, the profile load that reads, checks and
// applies the token's record, a second save replacing the first, reading the
// object back; on the fake module the order of writing and deleting, the
// fallback to the decryption token and the failures; the label and the
// module-name tests.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "libut/ZirizException.h"

namespace {

using kmtest::ProfileSpec;
using kmtest::SoftHsmTokens;
using Bytes = std::vector<unsigned char>;

std::vector<char> derOf(const ASNobject& o)
{
  std::vector<char> v;
  EXPECT_GT(o.writeToVector(v), 0);
  return v;
}

Bytes bytesOf(const MemFile& m)
{
  return m.pBuf == nullptr ? Bytes() : Bytes(m.pBuf, m.pBuf + m.len);
}

bool readSignedData(const Bytes& der, SignedData& out)
{
  return !der.empty() && out.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()),
                                          0) == static_cast<long>(der.size());
}

class KeyMgrTokenCfg : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    tokens_ = new SoftHsmTokens;
    const SoftHsmTokens& t = *tokens_;
    std::string why;
    ASSERT_TRUE(t.setUp(
        {
            t.initToken("cfg"),
            t.keyPair("cfg", "01", "rsa:2048"),
            t.keyPair("cfg", "08", "EC:prime256v1"),
            t.cert("cfg", "01", "/CN=rsa signer", "keyUsage=digitalSignature"),
            t.cert("cfg", "08", "/CN=ec signer", "keyUsage=digitalSignature"),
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
  // Every test starts from a token without records: a record saved by one
  // test is read and applied by the next one's profile load otherwise.
  void SetUp() override
  {
    kmtest::TokenTest::SetUp();
    for (const char* label : {"MVSftCfg-01", "MVSftCfg-08"}) {
      std::string out;
      while (count(dataObjects(), std::string("label:          '") + label + "'") > 0)
        ASSERT_TRUE(suitetest::run(tokens_->dir,
                                   tokens_->tool("cfg") + "--delete-object --type data --label " + label, out))
            << out;
    }
  }
  void TearDown() override
  {
    kmtest::TokenTest::TearDown();
    PKCS11Device::unloadHandles();
  }

  // A token profile for the key <id>, loaded with the signing PIN as the
  // interface loads it (the key identifier is selected afterwards).
  KeyManager& loaded(const char* id)
  {
    ProfileSpec want;
    want.lib = SoftHsmTokens::kModule;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    MrvProfile& p = *ctx->cfgManager.getProfile();
    EXPECT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("cfg")));
    const std::string keyId(1, static_cast<char>(std::stoi(id, nullptr, 16)));
    EXPECT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_ID, keyId));
    EXPECT_TRUE(ctx->setPIN(1, SoftHsmTokens::kPin, std::strlen(SoftHsmTokens::kPin)));
    EXPECT_EQ(EKM_OK, km.initProfile(false));
    EXPECT_EQ(EKM_OK, km.setKeyId(std::vector<unsigned char>(keyId.begin(), keyId.end()), KT_SIG));
    return km;
  }
  // The value of the token's data object, read with the command line.
  static Bytes tokenObject(const std::string& label)
  {
    std::string out;
    (void)std::remove(tokens_->dir.file("object.der").c_str());
    if (!suitetest::run(tokens_->dir, tokens_->tool("cfg") + "--read-object --type data --label " + label +
                                          " -o object.der",
                        out))
      return Bytes();
    return suitetest::readFile(tokens_->dir.file("object.der"));
  }
  static std::string dataObjects()
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(tokens_->dir, tokens_->tool("cfg") + "--list-objects --type data", out)) << out;
    return out;
  }
  static int count(const std::string& text, const std::string& what)
  {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  // Adds the set's CA to the context's configuration record.
  void trustCa()
  {
    const auto ca = std::make_shared<SignedCertificate>();
    const std::vector<char> der = suitetest::readFile<std::vector<char>>(tokens_->dir.file("ca.der"));
    ASSERT_EQ(static_cast<long>(der.size()), ca->readFromVector(der, 0));
    ASSERT_EQ(EKM_OK, ctx->keyManager.addTrustedCA(ca, KeyManager::KML_USER_LIST));
  }

  static inline SoftHsmTokens* tokens_ = nullptr;
};

TEST_F(KeyMgrTokenCfg, SavedRecordIsASignedDataObjectThatVerifies)
{
  struct Row {
    const char* id;
    const char* label;
    const char* sigAlgo;  // as openssl asn1parse names it
    int scheme;
  } rows[] = {
      {"01", "MVSftCfg-01", "sha1WithRSAEncryption", KS_RSA},
      {"08", "MVSftCfg-08", "ecdsa-with-SHA1", KS_ECDSA},
  };
  const suitetest::ScratchDir& d = tokens_->dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    KeyManager& km = loaded(r.id);
    ASSERT_EQ(r.scheme, km.signKeyScheme);
    trustCa();
    ASSERT_EQ(EKM_OK, km.saveConf());
    EXPECT_NE(0u, km.keyFlags & KMF_CFG_SETTLED);
    EXPECT_EQ(0, std::memcmp(km.cfgToken, km.sgnTokenDesc, 48));
    EXPECT_EQ(km.sgnSlotIdx, km.cfgSlot);

    const std::string listing = dataObjects();
    EXPECT_EQ(1, count(listing, std::string("label:          '") + r.label + "'")) << listing;
    EXPECT_NE(std::string::npos, listing.find("application:    'MORVELAN'")) << listing;
    const Bytes value = tokenObject(r.label);
    ASSERT_FALSE(value.empty());

    // The form: SignedData without ContentInfo, digested-data content, SHA-1.
    suitetest::writeFile(d.file("record.der"), value);
    std::string parsed;
    ASSERT_TRUE(suitetest::run(d, "openssl asn1parse -inform DER -in record.der", parsed)) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("pkcs7-digestData")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find(":sha1")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find(r.sigAlgo)) << parsed;
    EXPECT_EQ(std::string::npos, parsed.find("pkcs7-signedData")) << parsed;

    SignedData record;
    ASSERT_TRUE(readSignedData(value, record));
    ASSERT_TRUE(record.encapContentInfo.contentPresent);
    const ASNoctstr& content = record.encapContentInfo.content.inner;
    const std::vector<char> cfg = derOf(ctx->cfgManager.getCfgFile());
    ASSERT_EQ(static_cast<long>(cfg.size()), content.getContentsLength());
    EXPECT_EQ(0, std::memcmp(cfg.data(), content.getMemory(), cfg.size()));
    EXPECT_FALSE(record.certificatesPresent);
    ASSERT_EQ(1, record.signerInfos.GetCount());
    __ListPosition* p = record.signerInfos.GetHeadPosition();
    SignerInfo& signer = *record.signerInfos.GetNext(p);
    EXPECT_FALSE(signer.signedAttrsPresent);
    EXPECT_TRUE(signer.issuerAndSerialNumber.serialNumber == km.signCert->tbsCertificate.serialNumber);
    EXPECT_TRUE(signer.issuerAndSerialNumber.issuer == km.signCert->tbsCertificate.issuer);

    // The signature is the key's over the SHA-1 of the record's DER.
    suitetest::writeFile(d.file("record.content"), std::string(cfg.begin(), cfg.end()));
    suitetest::writeFile(d.file("record.sig"),
                         std::string(signer.signature.getMemory(),
                                     static_cast<std::size_t>(signer.signature.getContentsLength())));
    std::string out;
    EXPECT_TRUE(suitetest::run(d, std::string("openssl dgst -sha1 -binary record.content > record.h && openssl x509 "
                                              "-inform DER -in cert") +
                                      r.id + ".der -pubkey -noout > record.pem && openssl pkeyutl -verify -pubin "
                                             "-inkey record.pem -pkeyopt digest:sha1 -in record.h -sigfile record.sig",
                               out))
        << out;
    KMPin pin(SoftHsmTokens::kPin);
    EXPECT_EQ(EKM_OK, km.verifySignedData(pin, false, record));
  }
}

TEST_F(KeyMgrTokenCfg, SecondSaveReplacesTheObject)
{
  KeyManager& km = loaded("01");
  ASSERT_EQ(EKM_OK, km.saveConf());
  const Bytes first = tokenObject("MVSftCfg-01");
  ASSERT_FALSE(first.empty());
  trustCa();
  ASSERT_EQ(EKM_OK, km.saveConf());
  const Bytes second = tokenObject("MVSftCfg-01");
  EXPECT_NE(first, second);
  EXPECT_EQ(1, count(dataObjects(), "label:          'MVSftCfg-01'"));
  SignedData record;
  ASSERT_TRUE(readSignedData(second, record));
  const std::vector<char> cfg = derOf(ctx->cfgManager.getCfgFile());
  const ASNoctstr& content = record.encapContentInfo.content.inner;
  ASSERT_EQ(static_cast<long>(cfg.size()), content.getContentsLength());
  EXPECT_EQ(0, std::memcmp(cfg.data(), content.getMemory(), cfg.size()));

  // Read back through the key manager: the same bytes; no such label: 56.
  MemFile back;
  ASSERT_EQ(EKM_OK, km.readFromSftToken(back, "MVSftCfg-01", true));
  EXPECT_EQ(second, bytesOf(back));
  MemFile none;
  EXPECT_EQ(56, km.readFromSftToken(none, "MVSftCfg-7F", false));
  EXPECT_EQ(0, none.len);
}

TEST_F(KeyMgrTokenCfg, VerificationRefusesWhatTheKeyDidNotSign)
{
  KeyManager& km = loaded("01");
  ASSERT_EQ(EKM_OK, km.saveConf());
  const Bytes value = tokenObject("MVSftCfg-01");
  KMPin pin(SoftHsmTokens::kPin);
  enum Change { NONE, CONTENT, SIGNATURE, NO_SIGNER, NO_KEY, OTHER_KEY };
  struct Row {
    const char* name;
    Change change;
    int ret;
  } rows[] = {
      {"as saved", NONE, EKM_OK},
      {"content changed", CONTENT, 17},
      {"signature changed", SIGNATURE, 17},
      {"no signer", NO_SIGNER, 17},
      {"no signing key", NO_KEY, EKM_NO_KEY},
      {"signed by another key of the token", OTHER_KEY, 17},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SignedData record;
    ASSERT_TRUE(readSignedData(value, record));
    const std::uint64_t flags = km.keyFlags;
    auto candidates = km.keysAndCerts;
    __ListPosition* p = record.signerInfos.GetHeadPosition();
    SignerInfo* signer = record.signerInfos.GetNext(p);
    switch (r.change) {
    case CONTENT: {
      std::string c(record.encapContentInfo.content.inner.getMemory(),
                    static_cast<std::size_t>(record.encapContentInfo.content.inner.getContentsLength()));
      c.back() ^= 1;
      ASSERT_GT(record.encapContentInfo.content.inner.build(c), 0);
      break;
    }
    case SIGNATURE: {
      std::string s(signer->signature.getMemory(), static_cast<std::size_t>(signer->signature.getContentsLength()));
      s[s.size() / 2] ^= 0x40;
      ASSERT_GT(signer->signature.build(s), 0);
      break;
    }
    case NO_SIGNER:
      record.signerInfos.Clean();
      break;
    case NO_KEY:
      km.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY);
      break;
    case OTHER_KEY: {
      // Only the EC key's certificate is a candidate.
      km.keysAndCerts.clear();
      const auto ec = tokens_->certificate("08");
      ASSERT_TRUE(ec);
      km.keysAndCerts.emplace_back(Bytes{0x08}, ec);
      break;
    }
    case NONE:
      break;
    }
    EXPECT_EQ(r.ret, km.verifySignedData(pin, false, record));
    km.keyFlags = flags;
    km.keysAndCerts = candidates;
  }
}

// A token profile reads its record from the token when it loads and checks it
// with the signing key before anything of it reaches the context: an intact
// record is applied (its trusted CAs become the user's), one that the key did
// not sign, or that is no SignedData, stops the load and leaves the context's
// configuration as it was.
TEST_F(KeyMgrTokenCfg, ProfileLoadReadsChecksAndAppliesTheTokensRecord)
{
  const suitetest::ScratchDir& d = tokens_->dir;
  {
    KeyManager& km = loaded("01");
    ASSERT_EQ(0, km.trustedCAs.GetCount());
    trustCa();
    ASSERT_EQ(EKM_OK, km.saveConf());
  }
  const Bytes saved = tokenObject("MVSftCfg-01");
  ASSERT_FALSE(saved.empty());
  // The same content signed by a key that is not on the token (the set's
  // CA, with the command line).
  Bytes foreign;
  {
    SignedData record;
    ASSERT_TRUE(readSignedData(saved, record));
    const ASNoctstr& content = record.encapContentInfo.content.inner;
    suitetest::writeFile(d.file("foreign.content"),
                         std::string(content.getMemory(), static_cast<std::size_t>(content.getContentsLength())));
    std::string out;
    ASSERT_TRUE(suitetest::run(d, "openssl dgst -sha1 -binary foreign.content > foreign.h && openssl pkeyutl -sign "
                                  "-inkey ca.key -in foreign.h -out foreign.sig",
                               out))
        << out;
    const Bytes sig = suitetest::readFile(d.file("foreign.sig"));
    __ListPosition* p = record.signerInfos.GetHeadPosition();
    SignerInfo* signer = record.signerInfos.GetNext(p);
    record.attrForECDsa(signer, LV_HASH_DHF_ALGO_SHA1);
    ASSERT_GT(signer->signature.build(reinterpret_cast<const char*>(sig.data()), sig.size()), 0);
    const std::vector<char> der = derOf(record);
    foreign.assign(der.begin(), der.end());
  }

  enum Change { NONE, CONTENT, SIGNATURE, OTHER_KEY, NOT_SIGNED_DATA, ABSENT };
  struct Row {
    const char* name;
    Change change;
    int ret;
  } rows[] = {
      {"record as saved", NONE, EKM_OK},
      {"content changed", CONTENT, 47},
      {"signature changed", SIGNATURE, 47},
      {"signed by a key that is not on the token", OTHER_KEY, 47},
      {"an object that is no SignedData", NOT_SIGNED_DATA, EKM_BAD_FORMAT},
      {"no record on the token", ABSENT, EKM_OK},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The token's object as the row wants it, written with the command line.
    Bytes value = r.change == OTHER_KEY ? foreign : saved;
    if (r.change == CONTENT || r.change == SIGNATURE) {
      SignedData record;
      ASSERT_TRUE(readSignedData(value, record));
      if (r.change == CONTENT) {
        ASNoctstr& content = record.encapContentInfo.content.inner;
        std::string c(content.getMemory(), static_cast<std::size_t>(content.getContentsLength()));
        c.back() ^= 1;
        ASSERT_GT(content.build(c), 0);
      } else {
        __ListPosition* p = record.signerInfos.GetHeadPosition();
        SignerInfo* signer = record.signerInfos.GetNext(p);
        std::string sig(signer->signature.getMemory(),
                        static_cast<std::size_t>(signer->signature.getContentsLength()));
        sig[sig.size() / 2] ^= 0x40;
        ASSERT_GT(signer->signature.build(sig), 0);
      }
      const std::vector<char> der = derOf(record);
      value.assign(der.begin(), der.end());
    } else if (r.change == NOT_SIGNED_DATA) {
      value = {0x04, 0x03, 0x01, 0x02, 0x03};
    }
    std::string out;
    while (count(dataObjects(), "label:          'MVSftCfg-01'") > 0)
      ASSERT_TRUE(suitetest::run(d, tokens_->tool("cfg") + "--delete-object --type data --label MVSftCfg-01", out))
          << out;
    if (r.change != ABSENT) {
      suitetest::writeFile(d.file("object.der"), value);
      ASSERT_TRUE(suitetest::run(d, tokens_->tool("cfg") + "--write-object object.der --type data --label "
                                                          "MVSftCfg-01 --application-label MORVELAN",
                                 out))
          << out;
    }

    ProfileSpec want;
    want.lib = SoftHsmTokens::kModule;
    KeyManager& km = makeCtx(want).keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    MrvProfile& p = *ctx->cfgManager.getProfile();
    ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("cfg")));
    ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    ASSERT_TRUE(ctx->setPIN(1, SoftHsmTokens::kPin, std::strlen(SoftHsmTokens::kPin)));
    const std::vector<char> before = derOf(ctx->cfgManager.getCfgFile());
    EXPECT_EQ(r.ret, km.initProfile(false));
    // A refused record stays read and unchecked; an applied one is settled.
    EXPECT_EQ(r.ret == 47 ? std::uint64_t{KMF_CFG_READ} : 0u, km.keyFlags & KMF_CFG_READ);
    ASNsequenceList<SignedCertificate> cas;
    EXPECT_EQ(1, ctx->cfgManager.getCfgFile().getTrustedCAs(cas));
    if (r.change == NONE) {
      // Applied: the record's CA is the user's, on the list and in the
      // context's configuration; the token that held it is remembered.
      EXPECT_NE(0u, km.keyFlags & KMF_CFG_SETTLED);
      ASSERT_EQ(1, km.trustedCAs.GetCount());
      bool userListed = false;
      for (const auto& e : km.certsWithDesc)
        userListed = userListed || e.location == KeyManager::KML_USER_LIST;
      EXPECT_TRUE(userListed);
      EXPECT_EQ(1, cas.GetCount());
      EXPECT_EQ(0, std::memcmp(km.cfgToken, km.sgnTokenDesc, 48));
    } else {
      // Nothing of the record reached the context.
      EXPECT_EQ(0, km.trustedCAs.GetCount());
      EXPECT_EQ(0, cas.GetCount());
      EXPECT_EQ(before, derOf(ctx->cfgManager.getCfgFile()));
      for (const auto& e : km.certsWithDesc)
        EXPECT_NE(KeyManager::KML_USER_LIST, e.location);
    }
    EXPECT_TRUE(km.sgnPin.empty());
  }
}

// Without the signing PIN the record is read but neither checked nor
// applied; a profile that keeps its configuration elsewhere does not read it.
TEST_F(KeyMgrTokenCfg, UncheckedRecordsStayOutOfTheContext)
{
  {
    KeyManager& km = loaded("01");
    trustCa();
    ASSERT_EQ(EKM_OK, km.saveConf());
  }
  struct Row {
    const char* name;
    bool pin;
    bool ignoreSftFile;
    std::uint64_t read;  // KMF_CFG_READ after the load
  } rows[] = {
      {"no signing PIN", false, false, KMF_CFG_READ},
      {"configuration kept elsewhere", true, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProfileSpec want;
    want.lib = SoftHsmTokens::kModule;
    KeyManager& km = makeCtx(want).keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    MrvProfile& p = *ctx->cfgManager.getProfile();
    ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("cfg")));
    ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, proftest::le8(r.ignoreSftFile ? 1 : 0)));
    if (r.pin) {
      ASSERT_TRUE(ctx->setPIN(1, SoftHsmTokens::kPin, std::strlen(SoftHsmTokens::kPin)));
    }
    EXPECT_EQ(EKM_OK, km.initProfile(false));
    EXPECT_EQ(r.read, km.keyFlags & KMF_CFG_READ);
    EXPECT_EQ(0, km.trustedCAs.GetCount());
    ASNsequenceList<SignedCertificate> cas;
    EXPECT_EQ(1, ctx->cfgManager.getCfgFile().getTrustedCAs(cas));
    EXPECT_EQ(0, cas.GetCount());
  }
}

// The remote services' records are checked with the certificate of the
// profile (here the set's CA, whose key signs with the command line).
TEST_F(KeyMgrTokenCfg, RemoteProfilesCheckWithTheProfileCertificate)
{
  const suitetest::ScratchDir& d = tokens_->dir;
  const std::string content = "\x30\x03\x02\x01\x07";
  suitetest::writeFile(d.file("remote.content"), content);
  std::string out;
  ASSERT_TRUE(suitetest::run(d, "openssl dgst -sha1 -binary remote.content > remote.h && openssl pkeyutl -sign "
                                "-inkey ca.key -in remote.h -out remote.sig",
                             out))
      << out;
  const Bytes sig = suitetest::readFile(d.file("remote.sig"));
  const std::vector<char> caDer = suitetest::readFile<std::vector<char>>(d.file("ca.der"));
  SignedCertificate ca;
  ASSERT_EQ(static_cast<long>(caDer.size()), ca.readFromVector(caDer, 0));

  enum Change { NONE, CONTENT, UNKNOWN_ALGORITHM, RSA_ALGORITHM };
  struct Row {
    const char* name;
    long type;
    Change change;
    int ret;
  } rows[] = {
      {"remote signing", MRVPROFILE_TYPE_TOLVO, NONE, EKM_OK},
      {"remote seal", MRVPROFILE_TYPE_VARDO, NONE, EKM_OK},
      {"content changed", MRVPROFILE_TYPE_TOLVO, CONTENT, 17},
      {"signature algorithm unknown", MRVPROFILE_TYPE_TOLVO, UNKNOWN_ALGORITHM, 17},
      {"signature algorithm of another key type", MRVPROFILE_TYPE_VARDO, RSA_ALGORITHM, 17},
      {"software key: the store's record is not checked", MRVPROFILE_TYPE_PKCS12, CONTENT, EKM_OK},
      {"Vorta device: cannot be checked here", MRVPROFILE_TYPE_VORTA23, NONE, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SignedData record;
    record.version = 0ULL;
    record.addDigestAlgorithmToSignedData(LV_HASH_DHF_ALGO_SHA1);
    ASSERT_TRUE(record.encapContentInfo.contentType.build("1.2.840.113549.1.7.5"));
    ASSERT_GT(record.encapContentInfo.content.inner.build(r.change == CONTENT ? std::string("\x30\x03\x02\x01\x08")
                                                                               : content),
              0);
    record.encapContentInfo.contentPresent = 1;
    auto signer = std::make_unique<SignerInfo>();
    signer->version = 0ULL;
    signer->issuerAndSerialNumber.issuer = ca.tbsCertificate.issuer;
    signer->issuerAndSerialNumber.serialNumber = ca.tbsCertificate.serialNumber;
    if (r.change == UNKNOWN_ALGORITHM) {
      ASNobjectId unknown;
      ASSERT_TRUE(unknown.build("1.3.6.1.4.1.32473.99.1"));
      ASSERT_TRUE(signer->signatureAlgorithm.build(unknown, nullptr));
    } else if (r.change == RSA_ALGORITHM) {
      record.attrForPkcs(signer.get(), LV_HASH_DHF_ALGO_SHA1);
    } else {
      record.attrForECDsa(signer.get(), LV_HASH_DHF_ALGO_SHA1);
    }
    ASSERT_GT(signer->signature.build(reinterpret_cast<const char*>(sig.data()), sig.size()), 0);
    ASSERT_EQ(1, record.signerInfos.Add(signer.get()));
    signer.release();

    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(r.type));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_REMOTE_CFG")));
    if (r.type == MRVPROFILE_TYPE_TOLVO || r.type == MRVPROFILE_TYPE_VARDO) {
      ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_CERT, std::string(caDer.begin(), caDer.end())));
    }
    ctx->cfgManager.init(ctx.get());
    ASSERT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(EKM_OK, km.init(ctx.get()));
    km.signCert = std::make_shared<SignedCertificate>(ca);
    km.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
    EXPECT_EQ(r.ret, km.verifySignedData(KMPin(), false, record));
    EXPECT_EQ(r.change == UNKNOWN_ALGORITHM, reportText().find("nieznany algorytm podpisu") != std::string::npos);
  }
}

// ---------------------------------------------------------------- fake module

std::string desc(const char* label, const char* serial)
{
  std::string l(label), s(serial);
  l.resize(32, ' ');
  s.resize(16, ' ');
  return l + s;
}

class KeyMgrTokenCfgFake : public kmtest::TokenTest {
protected:
  // The fake's token as the signing (and, when asked, decryption) token.
  KeyManager& ready(bool decryptionToo)
  {
    KeyManager& km = makeCtx().keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    const std::string d = desc("fake token", "0001");
    std::memcpy(km.sgnTokenDesc, d.c_str(), 49);
    if (decryptionToo)
      std::memcpy(km.decTokenDesc, d.c_str(), 49);
    EXPECT_TRUE(ctx->setPIN(1, "1111", 4));
    EXPECT_TRUE(ctx->setPIN(2, "2222", 4));
    return km;
  }
  static void record(MemFile& m)
  {
    static const unsigned char bytes[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    ASSERT_EQ(0, m.write(sizeof bytes, bytes));
  }
};

TEST_F(KeyMgrTokenCfgFake, WritingTheObject)
{
  struct Row {
    const char* name;
    bool decryptionToo;
    const char* failing;  // a module function that fails
    unsigned long found;  // data objects the lookup finds
    int ret;
    unsigned long creates, destroys;
  } rows[] = {
      {"replaces the old object after writing the new one", false, nullptr, 1, EKM_OK, 1, 1},
      {"first object", false, nullptr, 0, EKM_OK, 1, 0},
      {"refused creation keeps the old object", false, "C_CreateObject", 1, 7, 1, 0},
      {"refused creation, then the decryption token", true, "C_CreateObject", 1, 7, 2, 0},
      {"old object that cannot go: the new one goes again", false, "C_DestroyObject", 1, EKM_CRD_COM, 1, 2},
      {"two objects under the label", false, nullptr, 2, EKM_CRD_COM, 0, 0},
      {"lookup fails", false, "C_FindObjectsInit", 1, EKM_CRD_COM, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fake.reset();
    KeyManager& km = ready(r.decryptionToo);
    fake.set("find.count", r.found);
    if (r.failing != nullptr)
      fake.set(std::string("rv.") + r.failing, CKR_FUNCTION_FAILED);
    MemFile m;
    record(m);
    EXPECT_EQ(r.ret, km.writeToSftToken(m, "MVSftCfg-01", true));
    EXPECT_EQ(r.creates, fake.calls("C_CreateObject"));
    EXPECT_EQ(r.destroys, fake.calls("C_DestroyObject"));
    if (r.creates > 0 && r.failing == nullptr) {
      EXPECT_EQ(1u, fake.get("create.token"));
      EXPECT_EQ(0u, fake.get("create.private"));
    }
    // Only a stored object makes its token the remembered one.
    EXPECT_EQ(r.ret == EKM_OK, km.cfgToken[0] != '\0');
  }
}

TEST_F(KeyMgrTokenCfgFake, TokensAndPinsOfTheWrite)
{
  MemFile m;
  record(m);
  {
    SCOPED_TRACE("no signing PIN");
    KeyManager& km = ready(false);
    ctx->setPIN(1, nullptr, 0);
    EXPECT_EQ(EKM_NO_SGN_PIN, km.writeToSftToken(m, "MVSftCfg", true));
  }
  {
    SCOPED_TRACE("only a decryption token, without its PIN");
    KeyManager& km = ready(true);
    km.sgnTokenDesc[0] = '\0';
    ctx->setPIN(2, nullptr, 0);
    EXPECT_EQ(EKM_NO_DEC_PIN, km.writeToSftToken(m, "MVSftCfg", true));
  }
  {
    SCOPED_TRACE("no token at all");
    KeyManager& km = ready(false);
    km.sgnTokenDesc[0] = '\0';
    EXPECT_EQ(7, km.writeToSftToken(m, "MVSftCfg", true));
  }
  {
    SCOPED_TRACE("wrong PIN");
    KeyManager& km = ready(false);
    fake.set("rv.C_Login", CKR_PIN_INCORRECT);
    EXPECT_EQ(EKM_WRONG_PIN, km.writeToSftToken(m, "MVSftCfg", true));
    fake.clear("rv.C_Login");
  }
  {
    SCOPED_TRACE("a remembered token is the only one tried");
    fake.reset();
    KeyManager& km = ready(true);
    ASSERT_EQ(EKM_OK, km.writeToSftToken(m, "MVSftCfg", true));
    fake.set("rv.C_CreateObject", CKR_FUNCTION_FAILED);
    const unsigned long before = fake.calls("C_CreateObject");
    EXPECT_EQ(7, km.writeToSftToken(m, "MVSftCfg", true));
    EXPECT_EQ(before + 1, fake.calls("C_CreateObject"));
    // A remembered token that is neither of the profile's is impossible.
    km.cfgToken[0] = 'X';
    EXPECT_THROW(km.writeToSftToken(m, "MVSftCfg", true), ZirizException);
  }
}

TEST_F(KeyMgrTokenCfgFake, SavingOnTheFake)
{
  // A signing certificate for the record's signer identifier.
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -subj /CN=fake -days 2 "
                                  "-outform DER -out c.der",
                             out))
      << out;
  const std::vector<char> der = suitetest::readFile<std::vector<char>>(dir.file("c.der"));
  auto prepare = [&](KeyManager& km) {
    km.signCert = std::make_shared<SignedCertificate>();
    ASSERT_EQ(static_cast<long>(der.size()), km.signCert->readFromVector(der, 0));
    km.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
    km.signKeyScheme = KS_RSA;
    km.signKeyLength = 128;
    km.selectedSignKeyId = {0x01};
  };
  {
    SCOPED_TRACE("the profile keeps its configuration elsewhere");
    fake.reset();
    KeyManager& km = ready(false);
    prepare(km);
    ASSERT_EQ(0, ctx->cfgManager.getProfile()->setAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, proftest::le8(1)));
    EXPECT_EQ(EKM_OK, km.saveConf());
    EXPECT_EQ(0u, fake.calls("C_OpenSession"));
  }
  {
    SCOPED_TRACE("no signing PIN");
    fake.reset();
    KeyManager& km = ready(false);
    prepare(km);
    ctx->setPIN(1, nullptr, 0);
    EXPECT_EQ(EKM_NO_SGN_PIN, km.saveConf());
  }
  {
    SCOPED_TRACE("no signing key: nothing stored");
    fake.reset();
    KeyManager& km = ready(false);
    EXPECT_EQ(EKM_OK, km.saveConf());
    EXPECT_EQ(0u, fake.calls("C_CreateObject"));
  }
  {
    SCOPED_TRACE("a first save the token refuses fails");
    fake.reset();
    KeyManager& km = ready(false);
    prepare(km);
    km.keyFlags &= ~static_cast<std::uint64_t>(KMF_CFG_SETTLED);
    fake.set("rv.C_CreateObject", CKR_FUNCTION_FAILED);
    EXPECT_EQ(7, km.saveConf());
    EXPECT_EQ(0u, km.keyFlags & KMF_CFG_SETTLED);
    EXPECT_EQ('\0', km.cfgToken[0]);
    EXPECT_EQ(0u, fake.calls("C_DestroyObject"));
  }
  {
    SCOPED_TRACE("a key scheme without a record signature");
    fake.reset();
    KeyManager& km = ready(false);
    prepare(km);
    km.signKeyScheme = KS_DSA;
    EXPECT_THROW(km.saveConf(), ZirizException);
  }
  {
    SCOPED_TRACE("stored; the session closes afterwards");
    fake.reset();
    KeyManager& km = ready(false);
    prepare(km);
    EXPECT_EQ(EKM_OK, km.saveConf());
    EXPECT_EQ(1u, fake.calls("C_CreateObject"));
    EXPECT_EQ(1u, fake.calls("C_Sign"));
    EXPECT_FALSE(km.isSessionOpen());
  }
}

TEST(KeyMgrTokenCfgNames, LabelsOfTheRecord)
{
  struct Row {
    const char* name;
    std::string id;
    const char* label;
  } rows[] = {
      {"MVSftCfg", std::string(), "MVSftCfg"},
      {"MVSftCfg", std::string("\x01\xAB", 2), "MVSftCfg-01AB"},
      {"MVSftCfg", std::string("\x00\x0f\xff", 3), "MVSftCfg-000FFF"},
      {"x", std::string(1, '\x7f'), "x-7F"},
  };
  for (const Row& r : rows) {
    std::string label = "old";
    KeyManager::getPKCS11SftLabel(r.name, r.id, label);
    EXPECT_EQ(r.label, label);
  }
  std::string label = "kept";
  KeyManager::getPKCS11SftLabel(nullptr, "\x01", label);
  EXPECT_EQ("kept", label);
}

TEST(KeyMgrTokenCfgNames, SuitesOwnModule)
{
  struct Row {
    const char* path;
    bool ours;
  } rows[] = {
      {"/usr/lib/libkarvenp11.so", true},
      {"/usr/lib/LIBKARVENP11.SO", true},
      {"/opt/x/libkarvenp11.so.2.1", true},
      {"C:\\Windows\\System32\\NovariP11.dll", true},
      {"/Library/libkarvenp11.dylib", true},
      {"/Library/libkarvenp11_arm.dylib", true},
      {"/usr/lib/softhsm/libsofthsm2.so", false},
      {"/usr/lib/libkarvenp11", false},
      {"/usr/lib/libkarven.so", false},
      {"", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.ours, KeyManager::isKarvenLib(r.path)) << r.path;
}

}  // namespace
