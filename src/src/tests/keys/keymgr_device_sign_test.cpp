// Message signatures of the key manager on every device kind, checked by the
// openssl command line: software RSA, RSA-PSS under the certificate's
// parameters, DSA and ECDSA; SoftHSM RSA and EC keys; the remote-signing
// service (the REST double) and the remote-seal service (a scripted
// connector) answering with the test key's signature of the DigestInfo they
// received, and each of their refusals; the Vorta device's streamed
// signature. Also the remote services' set-up and the token questions of the
// suite's own module.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/msgctx.h"
#include "pkcs8.h"
#include "src/src/tests/net/rest_double.h"
#include "src/api/core/base64api.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"
#include "suite_cli.h"
#include "src/src/keys/vorta.h"
#include "src/src/tests/net/vardo_server.h"
#include "src/src/tests/keys/vorta_test_support.h"

namespace {

using suitetest::Bytes;

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

std::string b64(const Bytes& bytes)
{
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::shared_ptr<SignedCertificate> certOf(const Bytes& der)
{
  auto c = std::make_shared<SignedCertificate>();
  if (der.empty() || c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0) !=
                         static_cast<long>(der.size()))
    return nullptr;
  return c;
}

// Keys and self-signed certificates made once by the command line: X.key,
// X.p8 (DER PKCS#8), X.der (the certificate) and X.pub (its public key).
class Material {
public:
  Material()
  {
    const std::string req = "openssl req -x509 -nodes -days 2 -outform DER ";
    const std::string cmds[] = {
        req + "-newkey rsa:2048 -keyout rsa.key -subj /CN=rsa -out rsa.der",
        req + "-newkey rsa:2048 -keyout other.key -subj /CN=other -out other.der",
        // SHA-256, MGF1 with SHA-256, salt 20 in the key's parameters.
        req + "-newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 -pkeyopt "
              "rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:20 -keyout pss.key -subj /CN=pss "
              "-out pss.der",
        req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout ec.key -subj /CN=ec -out ec.der",
        "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256 "
        "-out dsap.pem && openssl genpkey -paramfile dsap.pem -out dsa.key && " + req +
            "-key dsa.key -sha256 -subj /CN=dsa -out dsa.der",
        "for k in rsa other pss ec dsa; do openssl pkcs8 -topk8 -nocrypt -in $k.key -outform DER -out $k.p8 && "
        "openssl x509 -inform DER -in $k.der -pubkey -noout > $k.pub || exit 1; done",
    };
    for (const std::string& c : cmds) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        failed = c + "\n" + out;
        return;
      }
    }
  }
  Bytes read(const std::string& name) const { return suitetest::readFile(dir.file(name)); }
  // `openssl pkeyutl -verify` of `sig` over `digest` with the public key of
  // `name` and the options.
  bool verifies(const std::string& name, const Bytes& digest, const Bytes& sig, const std::string& opts) const
  {
    suitetest::writeFile(dir.file("in.bin"), digest);
    suitetest::writeFile(dir.file("sig.bin"), sig);
    return suitetest::run(dir, "openssl pkeyutl -verify -pubin -inkey " + name + ".pub " + opts +
                                   " -in in.bin -sigfile sig.bin");
  }
  // PKCS#1 v1.5 signature of a SHA-256 digest by the key `name`.
  Bytes rsaSign(const std::string& name, const Bytes& digest) const
  {
    suitetest::writeFile(dir.file("d.bin"), digest);
    if (!suitetest::run(dir, "openssl pkeyutl -sign -inkey " + name + ".key -pkeyopt digest:sha256 -in d.bin -out s.bin"))
      return Bytes();
    return read("s.bin");
  }

  suitetest::ScratchDir dir;
  std::string failed;
};

Material& material()
{
  static Material* m = new Material;
  return *m;
}

Bytes digestOf(const char* name, const std::string& text)
{
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("t"), text);
  EXPECT_TRUE(suitetest::run(d, std::string("openssl dgst -") + name + " -binary t > h"));
  return suitetest::readFile(d.file("h"));
}

// Report text, XML escapes of the quotes undone.
std::string reportOf(MRVctx& c)
{
  if (c.reportMem.pBuf == nullptr || c.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(c.reportMem.pBuf), static_cast<std::size_t>(c.reportMem.len));
}

// ---------------------------------------------------------------- software keys

class KeyMgrDeviceSoft : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(material().failed.empty()) << material().failed; }

  // A context on a key-store profile holding the key and certificate `name`.
  KeyManager& withKey(const std::string& name)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_DEVICE_SOFT")));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    KeyManager& km = ctx->keyManager;
    EXPECT_EQ(0, km.init(ctx.get()));
    const Bytes key = material().read(name + ".p8");
    if (name == "dsa") {
      PrivateKeyInfo info;
      EXPECT_GT(info.readFromBuff(reinterpret_cast<const char*>(key.data()), static_cast<long>(key.size()), 0), 0);
      km.dsaKey.reset(new DSAPrivateKey);
      EXPECT_EQ(0, info.getDSA(*km.dsaKey));
    } else {
      EXPECT_EQ(0, km.loadSoftwareKey(key.data(), key.size()));
    }
    km.signCert = certOf(material().read(name + ".der"));
    EXPECT_NE(nullptr, km.signCert);
    return km;
  }
  int sign(KeyManager& km, const Bytes& digest, LvHashAlgo hash, Bytes& sig, int capacity = 512, int mode = 0,
           const AlgorithmIdentifier* certKeyAlgo = nullptr)
  {
    MsgCtx msg;
    msg.processMode = mode;
    sig.assign(static_cast<std::size_t>(capacity), 0);
    int len = capacity;
    const int rc = km.createMsgSignature(&msg, digest.data(), static_cast<int>(digest.size()), sig.data(), len, hash,
                                         certKeyAlgo);
    if (rc == 0)
      sig.resize(static_cast<std::size_t>(len));
    return rc;
  }

  std::unique_ptr<MRVctx> ctx;
};

TEST_F(KeyMgrDeviceSoft, SignaturesOfEveryKeyVerifyWithOpenssl)
{
  struct Row {
    const char* what;
    const char* key;
    const char* hash;
    LvHashAlgo algo;
    int mode;
    const char* opts;
  } rows[] = {
      {"RSA PKCS#1 v1.5", "rsa", "sha256", LV_HASH_DHF_ALGO_SHA256, 0, "-pkeyopt digest:sha256"},
      {"RSA PKCS#1 v1.5 SHA-384", "rsa", "sha384", LV_HASH_DHF_ALGO_SHA384, 0, "-pkeyopt digest:sha384"},
      // processMode exactly 0x400: PSS, MGF1 of the hash, salt as long as the digest.
      {"RSA forced to PSS", "rsa", "sha256", LV_HASH_DHF_ALGO_SHA256, 0x400,
       "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256"},
      // The certificate says salt 20: the larger, 32, is used.
      {"PSS certificate", "pss", "sha256", LV_HASH_DHF_ALGO_SHA256, 0,
       "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256 -pkeyopt rsa_mgf1_md:sha256"},
      {"DSA", "dsa", "sha256", LV_HASH_DHF_ALGO_SHA256, 0, ""},
      {"ECDSA", "ec", "sha256", LV_HASH_DHF_ALGO_SHA256, 0, ""},
      {"ECDSA SHA-512", "ec", "sha512", LV_HASH_DHF_ALGO_SHA512, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = withKey(r.key);
    const Bytes digest = digestOf(r.hash, std::string("signed by ") + r.what);
    Bytes sig;
    const AlgorithmIdentifier* keyAlgo =
        std::strcmp(r.key, "pss") == 0 ? &km.signCert->tbsCertificate.subjectPublicKeyInfo.algorithm : nullptr;
    ASSERT_EQ(0, sign(km, digest, r.algo, sig, 512, r.mode, keyAlgo));
    EXPECT_TRUE(material().verifies(r.key, digest, sig, r.opts));
    if (std::string(r.key) == "dsa" || std::string(r.key) == "ec")
      EXPECT_EQ(0x30, sig[0]);  // DER Dss-Sig-Value
    else
      EXPECT_EQ(256u, sig.size());
  }
}

TEST_F(KeyMgrDeviceSoft, CapacityAndCertificateConstraints)
{
  const Bytes d256(32, 0x42);
  Bytes sig;
  KeyManager& km = withKey("rsa");
  // 2048 bits: 255 octets are refused before anything is signed.
  EXPECT_EQ(1, sign(km, d256, LV_HASH_DHF_ALGO_SHA256, sig, 255));
  EXPECT_EQ(0, sign(km, d256, LV_HASH_DHF_ALGO_SHA256, sig, 256));
  EXPECT_EQ(256u, sig.size());

  // A SHA-1 digest against a certificate that forces SHA-256.
  KeyManager& pss = withKey("pss");
  const Bytes d1(20, 0x11);
  EXPECT_EQ(59, sign(pss, d1, LV_HASH_DHF_ALGO_SHA1, sig, 512, 0,
                     &pss.signCert->tbsCertificate.subjectPublicKeyInfo.algorithm));
  EXPECT_NE(std::string::npos,
            reportOf(*ctx).find("Algorytm skrótu niezgodny z algorytmem wymuszonym w certyfikacie użytkownika"));
  // Without the caller's identifier the certificate still rules.
  EXPECT_EQ(59, sign(pss, d1, LV_HASH_DHF_ALGO_SHA1, sig));

  // Parameters that do not decode.
  // id-RSASSA-PSS with an OCTET STRING where its parameters belong.
  const unsigned char der[] = {0x30, 0x0F, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                               0x0D, 0x01, 0x01, 0x0A, 0x04, 0x02, 0x01, 0x02};
  AlgorithmIdentifier broken;
  ASSERT_EQ(static_cast<long>(sizeof der), broken.readFromBuff(reinterpret_cast<const char*>(der), sizeof der, 0));
  ASSERT_TRUE(broken.parametersPresent);
  EXPECT_EQ(1, sign(pss, d256, LV_HASH_DHF_ALGO_SHA256, sig, 512, 0, &broken));
  EXPECT_NE(std::string::npos, reportOf(*ctx).find("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika"));

  // No signing certificate and no key; a context that is not one.
  KeyManager& none = withKey("rsa");
  none.signCert.reset();
  none.clearKeys();
  EXPECT_EQ(38, sign(none, d256, LV_HASH_DHF_ALGO_SHA256, sig));
  unsigned char out[512];
  int len = sizeof out;
  EXPECT_EQ(1, none.createMsgSignature(nullptr, d256.data(), 32, out, len, LV_HASH_DHF_ALGO_SHA256, nullptr));
  MsgCtx dead;
  std::memset(dead.tag, 0, sizeof dead.tag);
  EXPECT_EQ(1, none.createMsgSignature(&dead, d256.data(), 32, out, len, LV_HASH_DHF_ALGO_SHA256, nullptr));
  std::memcpy(dead.tag, MSG_CTX_MAGIC, sizeof dead.tag);
}

TEST_F(KeyMgrDeviceSoft, RawRsaSignatures)
{
  KeyManager& km = withKey("rsa");
  const Bytes digest = digestOf("sha256", "raw");
  Bytes sig(256);
  int len = 256;
  // The digest wrapped in its DigestInfo: an ordinary PKCS#1 v1.5 signature.
  ASSERT_EQ(0, km.createRSARawSignature(MSG_SIGN_SIG_ONLY, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256));
  EXPECT_TRUE(material().verifies("rsa", digest, sig, "-pkeyopt digest:sha256"));
  // The bytes as they are (no DigestInfo): openssl recovers them.
  len = 256;
  ASSERT_EQ(0, km.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA1));
  EXPECT_TRUE(material().verifies("rsa", digest, sig, ""));
  // A 20-byte digest of SHA-256; the token-only form; no flag; too small.
  len = 256;
  EXPECT_EQ(1, km.createRSARawSignature(MSG_SIGN_SIG_ONLY, digest.data(), 20, sig.data(), len, LV_HASH_DHF_ALGO_SHA256));
  EXPECT_EQ(1, km.createRSARawSignature(0x10000, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256));
  EXPECT_EQ(1, km.createRSARawSignature(0, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256));
  len = 255;
  EXPECT_EQ(1, km.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA1));

  KeyManager& ec = withKey("ec");
  Bytes der(80);
  len = 80;
  ASSERT_EQ(0, ec.createECDSARawSignature(0, digest.data(), 32, der.data(), len, LV_HASH_DHF_ALGO_SHA256));
  der.resize(static_cast<std::size_t>(len));
  EXPECT_TRUE(material().verifies("ec", digest, der, ""));
  len = 8;
  EXPECT_EQ(1, ec.createECDSARawSignature(0, digest.data(), 32, der.data(), len, LV_HASH_DHF_ALGO_SHA256));
}

TEST_F(KeyMgrDeviceSoft, SchemeQueries)
{
  struct Row {
    const char* key;
    int scheme;
  } rows[] = {{"rsa", KS_RSA}, {"pss", KS_RSAPSS}, {"dsa", KS_DSA}, {"ec", KS_ECDSA}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    KeyManager& km = withKey(r.key);
    EXPECT_EQ(r.scheme, KeyManager::getKeyScheme(*km.signCert));
    EXPECT_EQ(r.scheme, km.getSignAlgo());
    EXPECT_EQ(r.scheme, KeyManager::getSignAlgo(km.signCert.get()));
    // The system's table pairs DSA with SHA-1 and RIPEMD-160 only.
    EXPECT_EQ(r.scheme != KS_DSA, km.isHashAlgoSupportedWithSigKey(LV_HASH_DHF_ALGO_SHA256));
    EXPECT_TRUE(km.isHashAlgoSupportedWithSigKey(LV_HASH_DHF_ALGO_SHA1));
  }
  EXPECT_EQ(KS_NONE, KeyManager::getSignAlgo(nullptr));
  KeyManager& km = withKey("rsa");
  km.signCert.reset();
  km.clearKeys();
  km.signKeyScheme = KS_NONE;
  EXPECT_EQ(KS_NONE, km.getSignAlgo());
  // No signing key at all: any hash.
  EXPECT_TRUE(km.isHashAlgoSupportedWithSigKey(LV_HASH_DHF_ALGO_GHASH128));
  km.encCertCount = 3;
  km.signCertCount = 5;
  EXPECT_EQ(5, km.getMaxCountOfCertsAndKeys());
}

TEST_F(KeyMgrDeviceSoft, KindsWithoutSigning)
{
  KeyManager km;
  km.signCert = certOf(material().read("rsa.der"));
  const Bytes digest(32, 9);
  Bytes sig;
  // A key container has no signing here: refused rather than an empty success.
  km.deviceType = KDEV_CSP;
  EXPECT_EQ(3, sign(km, digest, LV_HASH_DHF_ALGO_SHA256, sig));
  int len = 512;
  sig.assign(512, 0);
  EXPECT_EQ(1, km.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA1));
  for (int kind : {0, 3}) {
    SCOPED_TRACE(kind);
    km.deviceType = static_cast<KDEV>(kind);
    EXPECT_THROW(sign(km, digest, LV_HASH_DHF_ALGO_SHA256, sig), ZirizException);
    EXPECT_THROW(km.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA1),
                 ZirizException);
  }
}

// ---------------------------------------------------------------- Base64 buffers of the interface

TEST(KeyMgrDeviceBase64, BuffersRoundTripAndRefuseBadInput)
{
  const Bytes data = {0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};
  char* text = nullptr;
  long n = 0;
  ASSERT_EQ(0, mrvBase64EncodeMem(data.data(), static_cast<long>(data.size()), &text, &n, 0));
  EXPECT_EQ(b64(data), std::string(text, static_cast<std::size_t>(n)));
  EXPECT_EQ('\0', text[n]);
  void* back = nullptr;
  long m = 0;
  ASSERT_EQ(0, mrvBase64DecodeMem(text, n, &back, &m));
  EXPECT_EQ(data, Bytes(static_cast<unsigned char*>(back), static_cast<unsigned char*>(back) + m));
  EXPECT_EQ(0, mrvDeleteBuffer(back, m));
  EXPECT_EQ(0, mrvDeleteBuffer(text, n));

  // Line length 4: CR LF between full lines, none at the end; decoding skips them.
  ASSERT_EQ(0, mrvBase64EncodeMem(data.data(), static_cast<long>(data.size()), &text, &n, 4));
  EXPECT_EQ("AP8Q\r\nIDBA\r\nUA==", std::string(text, static_cast<std::size_t>(n)));
  ASSERT_EQ(0, mrvBase64DecodeMem(text, n, &back, &m));
  EXPECT_EQ(data, Bytes(static_cast<unsigned char*>(back), static_cast<unsigned char*>(back) + m));
  mrvDeleteBuffer(back, m);
  mrvDeleteBuffer(text, n);

  struct Row {
    const char* text;
    int code;
  } bad[] = {{"@@@@", 164}, {"QUJ", 164}, {"\r\n", 164}};
  for (const Row& r : bad) {
    SCOPED_TRACE(r.text);
    back = nullptr;
    EXPECT_EQ(r.code, mrvBase64DecodeMem(r.text, static_cast<long>(std::strlen(r.text)), &back, &m));
    EXPECT_EQ(nullptr, back);
  }
  EXPECT_EQ(20, mrvBase64DecodeMem(nullptr, 4, &back, &m));
  EXPECT_EQ(20, mrvBase64DecodeMem("QUJD", 0, &back, &m));
  EXPECT_EQ(20, mrvBase64EncodeMem(data.data(), 0, &text, &n, 0));
  EXPECT_EQ(20, mrvBase64EncodeMem(data.data(), 3, nullptr, &n, 0));
  EXPECT_EQ(20, mrvBase64EncodeMem(data.data(), 3, &text, &n, -1));
}

// ---------------------------------------------------------------- remote signing and remote seal

// A remote-seal connector scripted by the test; it records what it received.
struct ScriptedSeal : VardoSealConnector {
  struct State {
    int initCalls = 0;
    MRVctx* tlsCtx = nullptr;
    std::string address;
    std::string sealId;
    Bytes received;
    int result = 0;
    Bytes signature;
  };
  explicit ScriptedSeal(State& s) : state(s) {}
  int init(MRVctx* ctx, const std::string& a) override
  {
    ++state.initCalls;
    state.tlsCtx = ctx;
    state.address = a;
    return 0;
  }
  int sign(std::string& out, std::string id, const std::vector<unsigned char>& info) override
  {
    state.sealId = id;
    state.received = info;
    if (state.result == 0)
      out.assign(state.signature.begin(), state.signature.end());
    return state.result;
  }
  State& state;
};

// SHA-256 DigestInfo prefix (RFC 8017, 9.2 note 1).
const Bytes kSha256Prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                             0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

class KeyMgrDeviceRemote : public ::testing::Test {
protected:
  static void SetUpTestSuite() { service = new resttest::RestDouble(); }
  static void TearDownTestSuite()
  {
    delete service;
    service = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(material().failed.empty()) << material().failed;
    ASSERT_GT(service->port(), 0) << "the REST double did not start";
  }

  // A context on a remote-signing (tolvo) or remote-seal profile with the
  // certificate of the rsa key; an empty text leaves its attribute unset.
  MRVctx& makeCtx(bool tolvo, const std::string& url, const std::string& id, bool withCert = true)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(tolvo ? MRVPROFILE_TYPE_TOLVO : MRVPROFILE_TYPE_VARDO));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_DEVICE_REMOTE")));
    if (!url.empty()) {
      EXPECT_EQ(0, p->setAttr(tolvo ? MRVPROFILE_ATTR_TOLVO_URL : MRVPROFILE_ATTR_VARDO_URL, url));
    }
    if (!id.empty()) {
      EXPECT_EQ(0, p->setAttr(tolvo ? MRVPROFILE_ATTR_TOLVO_PARAM : MRVPROFILE_ATTR_VARDO_PARAM, id));
    }
    if (withCert) {
      const Bytes der = material().read("rsa.der");
      EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_CERT, std::string(der.begin(), der.end())));
    }
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
    return *ctx;
  }
  MRVctx& sealCtx(ScriptedSeal::State& state)
  {
    MRVctx& c = makeCtx(false, "https://seal.test/service", "seal-7");
    c.keyManager.vardoConnector.reset(new ScriptedSeal(state));
    EXPECT_EQ(0, c.keyManager.deviceInit());
    EXPECT_EQ(0, c.keyManager.initProfile(false));
    return c;
  }
  static std::string endpoint(const std::string& scenario) { return service->base(scenario) + "/sign"; }
  void answer(const std::string& scenario, int status, const std::string& body)
  {
    service->scenario(scenario, "{\"sign\": {\"status\": " + std::to_string(status) +
                                    ", \"body\": " + resttest::quoted(body) + "}}");
  }
  static int sign(KeyManager& km, const Bytes& digest, Bytes& sig, int capacity = 512)
  {
    MsgCtx msg;
    sig.assign(static_cast<std::size_t>(capacity), 0xEE);
    int len = capacity;
    const int rc = km.createMsgSignature(&msg, digest.data(), static_cast<int>(digest.size()), sig.data(), len,
                                         LV_HASH_DHF_ALGO_SHA256, nullptr);
    if (rc == 0)
      sig.resize(static_cast<std::size_t>(len));
    return rc;
  }

  static resttest::RestDouble* service;
  std::unique_ptr<MRVctx> ctx;
};

resttest::RestDouble* KeyMgrDeviceRemote::service = nullptr;

TEST_F(KeyMgrDeviceRemote, BothServicesSignTheDigestInfoTheyReceive)
{
  const Bytes digest = digestOf("sha256", "remotely signed");
  Bytes info = kSha256Prefix;
  info.insert(info.end(), digest.begin(), digest.end());
  const Bytes good = material().rsaSign("rsa", digest);
  ASSERT_EQ(256u, good.size());

  // Remote signing over the REST double.
  answer("good", 200, "{\"signData\":\"" + b64(good) + "\",\"sessionValidUntil\":\"x\",\"remainingSignatures\":3}");
  MRVctx& c = makeCtx(true, endpoint("good"), "hsm-session-1");
  ASSERT_EQ(0, c.keyManager.deviceInit());
  ASSERT_NE(nullptr, c.keyManager.tlsCtx);
  ASSERT_EQ(0, c.keyManager.initProfile(false));
  Bytes sig;
  ASSERT_EQ(0, sign(c.keyManager, digest, sig));
  EXPECT_TRUE(material().verifies("rsa", digest, sig, "-pkeyopt digest:sha256"));
  const auto seen = service->seen("good", "sign");
  EXPECT_EQ(resttest::quoted(b64(info)), seen.at("body.json.data"));
  EXPECT_EQ(resttest::quoted("hsm-session-1"), seen.at("body.json.sessionHsmId"));
  // The remote kinds sign digests only.
  int len = 512;
  EXPECT_EQ(3, c.keyManager.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, sig.data(), len,
                                                  LV_HASH_DHF_ALGO_SHA256));
  // Device de-initialisation ends the TLS context.
  EXPECT_EQ(0, c.keyManager.deviceDeinit());
  EXPECT_EQ(nullptr, c.keyManager.tlsCtx);

  // Remote seal: the connector gets the DigestInfo and a copy of the seal id.
  ScriptedSeal::State state;
  state.signature = good;
  MRVctx& s = sealCtx(state);
  EXPECT_EQ(1, state.initCalls);
  EXPECT_EQ(s.keyManager.tlsCtx, state.tlsCtx);
  EXPECT_EQ("https://seal.test/service", state.address);
  ASSERT_EQ(0, sign(s.keyManager, digest, sig));
  EXPECT_TRUE(material().verifies("rsa", digest, sig, "-pkeyopt digest:sha256"));
  EXPECT_EQ(info, state.received);
  EXPECT_EQ("seal-7", state.sealId);
  // Forgetting the profile keeps the TLS context the connector works over;
  // the next authentication signs again without a new set-up.
  MRVctx* tls = s.keyManager.tlsCtx;
  s.keyManager.deinitProfile();
  EXPECT_EQ(tls, s.keyManager.tlsCtx);
  ASSERT_EQ(0, s.keyManager.initProfile(false));
  ASSERT_EQ(0, sign(s.keyManager, digest, sig));
  EXPECT_EQ(1, state.initCalls);
}

TEST_F(KeyMgrDeviceRemote, EachRefusalGivesItsCode)
{
  const Bytes digest = digestOf("sha256", "refused");
  const Bytes good = material().rsaSign("rsa", digest);
  const Bytes wrongKey = material().rsaSign("other", digest);
  const Bytes overLong(300, 0x5A);
  ASSERT_EQ(256u, good.size());
  ASSERT_EQ(256u, wrongKey.size());
  // Remote signing: the HTTP status, each "code" of the service, and replies
  // of success without a signature that is the user's.
  struct Tolvo {
    const char* scenario;
    int status;
    std::string body;
    int code;
  } tolvo[] = {
      {"t401", 401, R"({"code":"KEY_BLOCKED"})", 13},
      {"blocked", 500, R"({"code":"KEY_BLOCKED"})", 83},
      {"nosession", 404, R"({"code":"SESSION_NOT_FOUND"})", 91},
      {"improper", 400, R"({"code":"IMPROPER_SIGN_SESSION_STATUS"})", 81},
      {"svcerror", 500, R"({"code":"SIGN_SERVICE_ERROR"})", 82},
      {"nokey", 400, R"({"code":"NO_KEY_TO_SIGN"})", 37},
      {"internal", 500, R"({"code":"INTERNAL_ERROR"})", 92},
      {"unknown", 500, R"({"code":"SOMETHING_ELSE"})", 92},
      {"nosig", 200, R"({"sessionValidUntil":"x"})", 82},
      {"emptysig", 200, R"({"signData":""})", 82},
      {"notb64", 200, R"({"signData":"@@@@"})", 82},
      {"overlong", 200, "{\"signData\":\"" + b64(overLong) + "\"}", 82},
      {"wrongkey", 200, "{\"signData\":\"" + b64(wrongKey) + "\"}", 82},
      {"good", 200, "{\"signData\":\"" + b64(good) + "\"}", 0},
  };
  for (const Tolvo& t : tolvo) {
    SCOPED_TRACE(t.scenario);
    answer(t.scenario, t.status, t.body);
    MRVctx& c = makeCtx(true, endpoint(t.scenario), "s");
    ASSERT_EQ(0, c.keyManager.deviceInit());
    ASSERT_EQ(0, c.keyManager.initProfile(false));
    Bytes sig;
    EXPECT_EQ(t.code, sign(c.keyManager, digest, sig));
    if (t.code != 0) {
      EXPECT_EQ(Bytes(512, 0xEE), sig);  // the caller's buffer stays as it was
    }
  }

  // Remote seal: every connector result with its code (a reply without a
  // signature and a key outside its usage time among the failures), one the
  // table does not know, and successes whose signature is not the user's.
  const int sealCodes[] = {0,  82, 84, 86, 85, 86, 13, 82, 87, 88, 88,
                           88, 84, 88, 72, 82, 89, 84, 90, 90, 82, 82};
  for (int result = 0; result <= 21; ++result) {
    SCOPED_TRACE("seal result " + std::to_string(result));
    ScriptedSeal::State state;
    state.result = result;
    state.signature = good;
    MRVctx& s = sealCtx(state);
    Bytes sig;
    EXPECT_EQ(sealCodes[result], sign(s.keyManager, digest, sig));
  }
  struct Seal {
    const char* what;
    Bytes signature;
    int capacity;
    int code;
  } seal[] = {{"empty", Bytes(), 512, 82},
              {"over-long", overLong, 512, 82},
              {"wrong key", wrongKey, 512, 82},
              {"fits exactly", good, 256, 0}};
  for (const Seal& r : seal) {
    SCOPED_TRACE(r.what);
    ScriptedSeal::State state;
    state.signature = r.signature;
    MRVctx& s = sealCtx(state);
    Bytes sig;
    EXPECT_EQ(r.code, sign(s.keyManager, digest, sig, r.capacity));
  }
  // A capacity below the modulus is refused before the service is asked.
  ScriptedSeal::State state;
  state.signature = good;
  MRVctx& s = sealCtx(state);
  Bytes sig;
  EXPECT_EQ(1, sign(s.keyManager, digest, sig, 255));
  EXPECT_TRUE(state.received.empty());
}

TEST_F(KeyMgrDeviceRemote, SetUpReadsTheProfileAndCarriesTheProxy)
{
  // Address and identifier are needed before any profile is made.
  struct Row {
    bool tolvo;
    const char* url;
    const char* id;
    int code;
  } rows[] = {{false, "", "seal", 31}, {false, "https://seal.test/x", "", 31}, {true, "", "sess", 31},
              {true, "http://127.0.0.1:1/sign", "", 31}, {true, "http://127.0.0.1:1/sign", "sess", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.tolvo ? "tolvo " : "vardo ") + r.url + "|" + r.id);
    MRVctx& c = makeCtx(r.tolvo, r.url, r.id);
    ScriptedSeal::State state;
    if (!r.tolvo)
      c.keyManager.vardoConnector.reset(new ScriptedSeal(state));
    EXPECT_EQ(r.code, c.keyManager.deviceInit());
    EXPECT_EQ(r.code == 0, c.keyManager.tlsCtx != nullptr);
    EXPECT_EQ(0, state.initCalls);
  }

  // The user's proxy goes to the TLS context's profile; port 0 adds none,
  // but the use-system switch is copied either way.
  for (int port : {3128, 0}) {
    SCOPED_TRACE(port);
    MRVctx& c = makeCtx(true, "http://127.0.0.1:1/sign", "sess");
    MrvProfile* own = const_cast<MrvProfile*>(c.cfgManager.getProfile());
    if (port != 0) {
      ASSERT_EQ(0, mrvAddProxy(own, "proxy.test", port, "puser", "ppass"));
    }
    ASSERT_EQ(0, mrvSetUseSystemProxySettings(own, true));
    ASSERT_EQ(0, c.keyManager.deviceInit());
    ASSERT_NE(nullptr, c.keyManager.tlsCtx);
    const MrvProfile* tls = c.keyManager.tlsCtx->cfgManager.getProfile();
    ASSERT_NE(nullptr, tls);
    EXPECT_EQ(KDEV_MEMORY, c.keyManager.tlsCtx->cfgManager.getDevType());
    std::string host, user, pass;
    int p = -1;
    bool useSystem = false;
    tls->getProxy(host, p, user, pass, useSystem);
    EXPECT_EQ(port, p);
    EXPECT_EQ(port != 0 ? "proxy.test" : "", host);
    EXPECT_EQ(port != 0 ? "puser" : "", user);
    EXPECT_TRUE(useSystem);
  }

  // No certificate in the profile: nothing to sign with.
  MRVctx& c = makeCtx(true, "http://127.0.0.1:1/sign", "sess", false);
  ASSERT_EQ(0, c.keyManager.deviceInit());
  EXPECT_EQ(37, c.keyManager.initProfile(false));
  const Bytes digest(32, 1);
  Bytes sig;
  EXPECT_EQ(38, sign(c.keyManager, digest, sig));
}

#ifdef VARDO_SEAL_SERVER
// The product's own SOAP client against the remote-seal service double: it
// signs the DigestInfo it receives with the test key, or refuses as the seal
// identifier asks.
TEST_F(KeyMgrDeviceRemote, SoapSealServiceSignsAndRefuses)
{
  VardoSealServer server({"--key", material().dir.file("rsa.key"), "--count", "40"});
  ASSERT_GT(server.port, 0) << "the seal double did not start";
  VardoSealServer unkeyed({"--count", "10"});
  ASSERT_GT(unkeyed.port, 0) << "the seal double did not start";
  const Bytes digest = digestOf("sha256", "sealed by the service");
  struct Row {
    const char* sealId;
    bool keyed;
    int code;
  } rows[] = {
      // (Each connector result's code: EachRefusalGivesItsCode; how the
      // client classifies the service's faults: its own tests.)
      {"seal-ok", true, 0},
      {"noreturn", true, 82},  // success without a signature
      {"nodetail", true, 82},
      {"seal-ok", false, 82},  // bytes that are no signature of the user's key
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.sealId) + (r.keyed ? "" : " unkeyed"));
    MRVctx& c = makeCtx(false, (r.keyed ? server : unkeyed).url(), r.sealId);
    ASSERT_EQ(0, c.keyManager.deviceInit());
    ASSERT_EQ(0, c.keyManager.initProfile(false));
    Bytes sig;
    EXPECT_EQ(r.code, sign(c.keyManager, digest, sig));
    if (r.code == 0) {
      EXPECT_TRUE(material().verifies("rsa", digest, sig, "-pkeyopt digest:sha256"));
    }
  }
  Bytes info = kSha256Prefix;
  info.insert(info.end(), digest.begin(), digest.end());
  std::string hex;
  for (unsigned char b : info) {
    static const char d[] = "0123456789abcdef";
    hex += d[b >> 4];
    hex += d[b & 15];
  }
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  const std::string first = requests.front();
  EXPECT_NE(std::string::npos, first.find("session=seal-ok ")) << first;
  // The hash of the request is the DigestInfo (either case of hex digits).
  std::string lower = first;
  for (char& ch : lower)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(std::string::npos, lower.find("hash=" + hex)) << first;
}
#endif

// ---------------------------------------------------------------- tokens

class KeyMgrDeviceToken : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    tokens_ = new kmtest::SoftHsmTokens;
    const kmtest::SoftHsmTokens& t = *tokens_;
    const std::string ku = "keyUsage=critical,digitalSignature,nonRepudiation";
    if (!t.setUp({t.initToken("dev"), t.keyPair("dev", "01", "rsa:2048"), t.keyPair("dev", "02", "EC:prime256v1"),
                  t.cert("dev", "01", "/CN=rsa on token", ku), t.cert("dev", "02", "/CN=ec on token", ku)},
                 why_))
      return;
  }
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
  }
  // Ready to sign with the token key `id` (the PIN in the context).
  KeyManager& onToken(const std::string& id)
  {
    kmtest::ProfileSpec want;
    want.lib = kSoftHsm;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::string label("dev");
    label.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, label.c_str());
    km.signCert = tokens_->certificate(id);
    EXPECT_NE(nullptr, km.signCert);
    km.selectedSignKeyId = {static_cast<unsigned char>(std::stoi(id))};
    EXPECT_TRUE(ctx->setPIN(1, kmtest::SoftHsmTokens::kPin, 4));
    return km;
  }

  static inline kmtest::SoftHsmTokens* tokens_ = nullptr;
  static inline std::string why_;
};

TEST_F(KeyMgrDeviceToken, SoftHsmSignaturesVerifyWithOpenssl)
{
  ASSERT_TRUE(why_.empty()) << why_;
  struct Row {
    const char* id;
    const char* opts;
  } rows[] = {{"01", "-pkeyopt digest:sha256"}, {"02", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    KeyManager& km = onToken(r.id);
    const Bytes digest = digestOf("sha256", std::string("on the token ") + r.id);
    MsgCtx msg;
    Bytes sig(512);
    int len = 512;
    ASSERT_EQ(0, km.createMsgSignature(&msg, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256, nullptr));
    sig.resize(static_cast<std::size_t>(len));
    const suitetest::ScratchDir& d = tokens_->dir;
    suitetest::writeFile(d.file("in.bin"), digest);
    suitetest::writeFile(d.file("sig.bin"), sig);
    EXPECT_TRUE(suitetest::run(d, std::string("openssl pkeyutl -verify -pubin -inkey pub") + r.id + ".pem " + r.opts +
                                      " -in in.bin -sigfile sig.bin"));
    // The profile does not keep its session: closed after the signature.
    EXPECT_FALSE(km.isSessionOpen());
  }
  // A signature that must be RSA-PSS is not made as PKCS#1 v1.5 by the token.
  KeyManager& km = onToken("01");
  MsgCtx msg;
  msg.processMode = 0x400;
  const Bytes digest(32, 3);
  Bytes sig(512);
  int len = 512;
  EXPECT_EQ(EKM_BAD_ALGO, km.createMsgSignature(&msg, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256,
                                                nullptr));
}

// The scripted module: a token that went away (73) is reopened and signed
// once more only when it is a remote-signing token of the suite's module.
TEST_F(KeyMgrDeviceToken, MissingTokenIsRetriedOnceOnARemoteSigningToken)
{
  ASSERT_TRUE(material().failed.empty()) << material().failed;
  for (bool tolvo : {false, true}) {
    SCOPED_TRACE(tolvo ? "tolvo token" : "other token");
    PKCS11Device::unloadHandles();
    fake.reset();
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::string desc("fake token");
    desc.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, desc.c_str());
    km.selectedSignKeyId = {0x01};
    km.signCert = certOf(material().read("rsa.der"));
    km.tolvoToken = tolvo;
    ASSERT_TRUE(ctx->setPIN(1, "1234", 4));
    fake.set("rv.C_Sign", CKR_TOKEN_NOT_PRESENT);
    const unsigned long opened = fake.calls("C_OpenSession");
    MsgCtx msg;
    const Bytes digest(32, 7);
    Bytes sig(512);
    int len = 512;
    EXPECT_EQ(73, km.createMsgSignature(&msg, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256, nullptr));
    EXPECT_EQ(tolvo ? 2u : 1u, fake.calls("C_Sign"));
    EXPECT_EQ(opened + (tolvo ? 2u : 1u), fake.calls("C_OpenSession"));
    EXPECT_EQ(tolvo ? 2u : 1u, fake.calls("C_Login"));
  }
}

TEST_F(KeyMgrDeviceToken, SuiteModuleAndRemoteSessionTime)
{
  // Only the suite's own module (by its library description) signs remotely.
  for (bool karven : {false, true}) {
    PKCS11Device::unloadHandles();
    fake.reset();
    if (karven)
      fake.set("lib.karven", 1);
    KeyManager& km = makeCtx().keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(karven, km.isTolvoSupported());
  }
  ASSERT_TRUE(material().failed.empty()) << material().failed;
  {
    MRVctx soft;
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    soft.cfgManager.init(&soft);
    ASSERT_EQ(0, soft.cfgManager.setup(p.release(), false));
    ASSERT_EQ(0, soft.keyManager.init(&soft));
    EXPECT_FALSE(soft.keyManager.isTolvoSupported());
  }

  // The module's "tolvo" slot and its token "fake token".
  struct Row {
    const char* what;
    const char* slot;
    const char* label;
    bool load;
    int code;
  } rows[] = {
      {"by slot and label", "tolvo", "fake token", true, 0},
      {"label from the profile", "tolvo", nullptr, true, 0},
      {"another slot", "vardo", "fake token", true, 73},
      {"another label", "tolvo", "other", true, 73},
      {"no module", "tolvo", "fake token", false, 31},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    fake.set("lib.karven", 1);
    KeyManager& km = makeCtx().keyManager;
    MrvProfile* own = const_cast<MrvProfile*>(ctx->cfgManager.getProfile());
    ASSERT_EQ(0, own->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("  fake token")));
    if (r.load) {
      ASSERT_EQ(EKM_OK, km.deviceInit());
    }
    std::string time = "unchanged";
    EXPECT_EQ(r.code, km.getSessionTime(r.slot, r.label, time));
    EXPECT_EQ(r.code == 0 ? "" : "unchanged", time);
    if (r.slot != nullptr && std::string(r.slot) == "tolvo" && r.label == nullptr) {
      time = "unchanged";
      EXPECT_EQ(0, km.getTolvoSessionTime(time));
      EXPECT_EQ("", time);
    }
  }
}

// ---------------------------------------------------------------- the Vorta device

// The scripted device signs the SHA-256 digest of the attributes it reads
// through the callback with the rsa test key.
struct VortaSigner {
  static VortaSigner& get()
  {
    static VortaSigner s;
    return s;
  }
  Bytes read;
  std::uint8_t hash = 0;
  bool fail = false;
  std::uint32_t error = 0;
  int calls = 0;
};

std::uint32_t scriptedSignMsg(void*, const unsigned char*, std::uint8_t hash, std::uint32_t, unsigned char* result,
                              std::uint32_t capacity, std::uint32_t* resultLength, VtCallback cb, void* cbCtx)
{
  VortaSigner& s = VortaSigner::get();
  ++s.calls;
  s.hash = hash;
  s.read.clear();
  for (int i = 0; i < 1000; ++i) {
    RET_CALL_T rc{nullptr, 0};
    const int answer = cb(&rc, 0, VT_EV_INPUT, 4096, 0, cbCtx);
    if (answer == VT_CB_STOP)
      return 0;
    const unsigned char* p = static_cast<const unsigned char*>(rc.data);
    s.read.insert(s.read.end(), p, p + rc.length);
    if (answer == VT_CB_LAST)
      break;
  }
  const Bytes digest = [&] {
    Bytes d(32);
    unsigned n = 0;
    EVP_Digest(s.read.data(), s.read.size(), d.data(), &n, EVP_sha256(), nullptr);
    return d;
  }();
  const Bytes sig = material().rsaSign("rsa", digest);
  if (sig.size() > capacity)
    return 0;
  std::memcpy(result, sig.data(), sig.size());
  *resultLength = static_cast<std::uint32_t>(sig.size());
  if (s.fail) {
    vtest::lastError() = s.error;
    return 0;
  }
  return 1;
}

class KeyMgrDeviceVorta : public vtest::VortaTest {};

TEST_F(KeyMgrDeviceVorta, DeviceSignsTheAttributesItReads)
{
  ASSERT_TRUE(material().failed.empty()) << material().failed;
  static const VortaFunctionTable table = [] {
    VortaFunctionTable t = vtest::scriptedTable();
    t.signMsg = scriptedSignMsg;
    return t;
  }();
  vortaSetFunctionTable(&table);
  const std::string attributes(5000, 'A');  // more than one chunk
  struct Row {
    const char* what;
    bool fail;
    std::uint32_t error;
    int code;
  } rows[] = {{"signed", false, 0, 0}, {"stopped after the last chunk", true, 0x10000 | 522, 0},
              {"device failure", true, 17, 20}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    VortaSigner::get() = VortaSigner();
    VortaSigner::get().fail = r.fail;
    VortaSigner::get().error = r.error;
    MRVctx& c = makeVortaCtx();
    c.keyManager.signCert = certOf(material().read("rsa.der"));
    MsgCtx msg;
    ASSERT_EQ(0, msg.attributesToSign.write(static_cast<long>(attributes.size()), attributes.data()));
    msg.isAttributesToSign = true;
    Bytes sig(512);
    int len = 512;
    EXPECT_EQ(r.code, c.keyManager.createMsgSignature(&msg, nullptr, 0, sig.data(), len, LV_HASH_DHF_ALGO_SHA256,
                                                      nullptr));
    EXPECT_EQ(Bytes(attributes.begin(), attributes.end()), VortaSigner::get().read);
    EXPECT_EQ(dhfAlgo2Vt(LV_HASH_DHF_ALGO_SHA256), VortaSigner::get().hash);
    if (r.code == 0) {
      sig.resize(static_cast<std::size_t>(len));
      EXPECT_TRUE(material().verifies("rsa", digestOf("sha256", attributes), sig, "-pkeyopt digest:sha256"));
    } else {
      EXPECT_EQ(1, reportCount("KeyManager::createMsgSignature: VtSignMsg nie powiodlo sie"));
      EXPECT_EQ(r.error, c.lastDevError);
    }
  }
  // Without the signed attributes handed over there is nothing to sign.
  MRVctx& c = makeVortaCtx();
  c.keyManager.signCert = certOf(material().read("rsa.der"));
  MsgCtx msg;
  Bytes sig(512);
  int len = 512;
  EXPECT_THROW(c.keyManager.createMsgSignature(&msg, nullptr, 0, sig.data(), len, LV_HASH_DHF_ALGO_SHA256, nullptr),
               ZirizException);
}

}  // namespace
