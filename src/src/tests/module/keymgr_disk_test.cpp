// Message signatures with a software key file in the module's core, checked
// by the openssl command line: RSA PKCS#1 v1.5, RSA-PSS with and without the
// certificate's parameters, DSA and ECDSA; the certificate's digest rule,
// short buffers, the DSA re-seed loop and the caller's mapping of exceptions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/msgctx.h"
#include "pkcs8.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

// Keys and self-signed certificates made once by the command line: X.p8
// (DER PKCS#8), X.der (the certificate) and X.pub (its public key).
class Material {
public:
  Material()
  {
    const std::string req = "openssl req -x509 -nodes -days 2 -outform DER ";
    const std::string cmds[] = {
        req + "-newkey rsa:2048 -keyout rsa.key -subj /CN=rsa -out rsa.der",
        // SHA-256, MGF1 with SHA-256, salt 20 in the key's parameters.
        req + "-newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 -pkeyopt "
              "rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:20 -keyout pss.key -subj /CN=pss "
              "-out pss.der",
        req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout ec.key -subj /CN=ec -out ec.der",
        "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256 "
        "-out dsap.pem && openssl genpkey -paramfile dsap.pem -out dsa.key && " + req +
            "-key dsa.key -sha256 -subj /CN=dsa -out dsa.der",
        req + "-newkey ed25519 -keyout ed.key -subj /CN=ed -out ed.der",
        "for k in rsa pss ec dsa ed; do openssl pkcs8 -topk8 -nocrypt -in $k.key -outform DER -out $k.p8 && "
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
  bool verifies(const std::string& name, const Bytes& digest, const Bytes& sig, const std::string& opts) const
  {
    suitetest::writeFile(dir.file("in.bin"), digest);
    suitetest::writeFile(dir.file("sig.bin"), sig);
    return suitetest::run(dir, "openssl pkeyutl -verify -pubin -inkey " + name + ".pub " + opts +
                                   " -in in.bin -sigfile sig.bin");
  }

  suitetest::ScratchDir dir;
  std::string failed;
};

Material& material()
{
  static Material* m = new Material;
  return *m;
}

std::shared_ptr<SignedCertificate> certOf(const Bytes& der)
{
  auto c = std::make_shared<SignedCertificate>();
  if (der.empty() || c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0) !=
                         static_cast<long>(der.size()))
    return nullptr;
  return c;
}

std::string reportOf(MRVctx& c)
{
  if (c.reportMem.pBuf == nullptr || c.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(c.reportMem.pBuf), static_cast<std::size_t>(c.reportMem.len));
}

class KeyMgrDisk : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(material().failed.empty()) << material().failed; }

  // A context on a key-file profile holding the key and certificate `name`.
  KeyManager& withKey(const std::string& name)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_DISK")));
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
    } else if (name != "ed") {
      EXPECT_EQ(0, km.loadSoftwareKey(key.data(), key.size()));
    }
    km.signCert = certOf(material().read(name + ".der"));
    EXPECT_NE(nullptr, km.signCert);
    return km;
  }
  int sign(KeyManager& km, const Bytes& digest, LvHashAlgo hash, Bytes& sig, int capacity = 512, int mode = 0,
           const AlgorithmIdentifier* algo = nullptr)
  {
    MsgCtx msg;
    msg.processMode = mode;
    sig.assign(static_cast<std::size_t>(capacity), 0xA5);
    int len = capacity;
    const int rc = km.createMsgSignature(&msg, digest.data(), static_cast<int>(digest.size()), sig.data(), len, hash,
                                         algo);
    if (rc == 0)
      sig.resize(static_cast<std::size_t>(len));
    return rc;
  }

  std::unique_ptr<MRVctx> ctx;
};

TEST_F(KeyMgrDisk, SignaturesOfEverySchemeVerifyWithOpenssl)
{
  struct Row {
    const char* what;
    const char* key;
    int digestLen;
    LvHashAlgo algo;
    int mode;
    bool certAlgo;  // the certificate's key algorithm passed as the signature algorithm
    const char* opts;
  } rows[] = {
      {"RSA PKCS#1 v1.5", "rsa", 32, LV_HASH_DHF_ALGO_SHA256, 0, false, "-pkeyopt digest:sha256"},
      // A PKCS#1 key's own identifier is not RSASSA-PSS: nothing changes.
      {"RSA PKCS#1 v1.5 with its identifier", "rsa", 48, LV_HASH_DHF_ALGO_SHA384, 0, true, "-pkeyopt digest:sha384"},
      // Forced to PSS without an identifier: the requested hash, salt as long as the digest.
      {"RSA forced to PSS", "rsa", 48, LV_HASH_DHF_ALGO_SHA384, 0x400, false,
       "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:48 -pkeyopt digest:sha384"},
      // The certificate names SHA-256 and salt 20; the salt stays the digest's length.
      {"PSS certificate", "pss", 32, LV_HASH_DHF_ALGO_SHA256, 0, true,
       "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256 -pkeyopt rsa_mgf1_md:sha256"},
      {"DSA", "dsa", 32, LV_HASH_DHF_ALGO_SHA256, 0, false, ""},
      {"ECDSA", "ec", 32, LV_HASH_DHF_ALGO_SHA256, 0, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyManager& km = withKey(r.key);
    const Bytes digest(static_cast<std::size_t>(r.digestLen), 0x5C);
    Bytes sig;
    const AlgorithmIdentifier* algo = r.certAlgo ? &km.signCert->tbsCertificate.subjectPublicKeyInfo.algorithm : nullptr;
    ASSERT_EQ(0, sign(km, digest, r.algo, sig, 512, r.mode, algo));
    EXPECT_TRUE(material().verifies(r.key, digest, sig, r.opts));
    if (std::string(r.key) == "dsa" || std::string(r.key) == "ec")
      EXPECT_EQ(0x30, sig[0]);  // DER Dss-Sig-Value
    else
      EXPECT_EQ(256u, sig.size());
  }
}

TEST_F(KeyMgrDisk, CertificateRulesAndShortBuffers)
{
  // SHA-384 against a certificate whose parameters name SHA-256: refused,
  // reported, nothing written.
  KeyManager& pss = withKey("pss");
  const Bytes d384(48, 0x11);
  Bytes sig;
  EXPECT_EQ(59, sign(pss, d384, LV_HASH_DHF_ALGO_SHA384, sig, 512, 0,
                     &pss.signCert->tbsCertificate.subjectPublicKeyInfo.algorithm));
  EXPECT_EQ(Bytes(512, 0xA5), sig);
  EXPECT_NE(std::string::npos,
            reportOf(*ctx).find("Algorytm skrótu niezgodny z algorytmem wymuszonym w certyfikacie użytkownika"));

  // id-RSASSA-PSS with an OCTET STRING where its parameters belong.
  const unsigned char der[] = {0x30, 0x0F, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                               0x0D, 0x01, 0x01, 0x0A, 0x04, 0x02, 0x01, 0x02};
  AlgorithmIdentifier broken;
  ASSERT_EQ(static_cast<long>(sizeof der), broken.readFromBuff(reinterpret_cast<const char*>(der), sizeof der, 0));
  const Bytes d256(32, 0x22);
  EXPECT_EQ(1, sign(pss, d256, LV_HASH_DHF_ALGO_SHA256, sig, 512, 0, &broken));
  EXPECT_NE(std::string::npos, reportOf(*ctx).find("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika"));

  // ECDSA and DSA into 8 octets: 1, the length left as it was.
  for (const char* name : {"ec", "dsa"}) {
    SCOPED_TRACE(name);
    KeyManager& km = withKey(name);
    km.msgKeyScheme = std::string(name) == "ec" ? KS_ECDSA : KS_DSA;
    unsigned char out[8];
    int len = sizeof out;
    EXPECT_EQ(1, km.createMsgSignatureDisk(d256.data(), d256.size(), out, &len, LV_HASH_DHF_ALGO_SHA256, nullptr));
    EXPECT_EQ(8, len);
  }
}

TEST_F(KeyMgrDisk, UnknownSchemesAndKeyFailuresBecomeSeventeen)
{
  // A certificate whose key has no scheme reaches the disk operation, which
  // refuses it; the caller answers 17.
  KeyManager& km = withKey("ed");
  const Bytes d256(32, 0x33);
  Bytes sig;
  EXPECT_EQ(17, sign(km, d256, LV_HASH_DHF_ALGO_SHA256, sig));

  KeyManager& rsa = withKey("rsa");
  rsa.msgKeyScheme = 7;
  unsigned char out[512];
  int len = sizeof out;
  try {
    rsa.createMsgSignatureDisk(d256.data(), d256.size(), out, &len, LV_HASH_DHF_ALGO_SHA256, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Invalid signAlgo", e.what());
  }
  // A digest that does not fit the hash: the software key throws, the caller answers 17.
  const Bytes d20(20, 0x44);
  EXPECT_EQ(17, sign(rsa, d20, LV_HASH_DHF_ALGO_SHA256, sig));
}

TEST(KeyMgrDiskReseed, DsaSignerIsReseededAtMostThreeTimes)
{
  struct Row {
    const char* what;
    std::vector<int> answers;  // sign's answers in turn (the last repeats)
    int reseedFails;           // the re-seed that fails (1-based), 0 none
    int result;
    int reseedResult;
    int signs;
    int reseeds;
  } rows[] = {
      {"signs at once", {0}, 0, 0, 0, 1, 0},
      {"one re-seed", {6, 0}, 0, 0, 0, 2, 1},
      {"three re-seeds", {6, 6, 6, 0}, 0, 0, 0, 4, 3},
      {"never signs", {6}, 0, 6, 0, 4, 3},
      {"re-seed fails", {6}, 1, 6, 46, 1, 1},
      {"second re-seed fails", {6}, 2, 6, 46, 2, 2},
      {"key unusable", {2}, 0, 2, 0, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int signs = 0, reseeds = 0, reseedResult = -1;
    const int rc = KeyManager::dsaSignWithReseed(
        [&] {
          const std::size_t i = std::min(static_cast<std::size_t>(signs), r.answers.size() - 1);
          ++signs;
          return r.answers[i];
        },
        [&] {
          ++reseeds;
          return reseeds == r.reseedFails ? 46 : 0;
        },
        reseedResult);
    EXPECT_EQ(r.result, rc);
    EXPECT_EQ(r.reseedResult, reseedResult);
    EXPECT_EQ(r.signs, signs);
    EXPECT_EQ(r.reseeds, reseeds);
  }
}

}  // namespace
