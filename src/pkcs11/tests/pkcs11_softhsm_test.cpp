// The client against another vendor's module (SoftHSM) on a private token made
// once for this suite, cross-checked both ways with the openssl command line,
// pkcs11-tool and p11tool.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asnobjid.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "pkcs11_test_support.h"
#include "signcert.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

using p11test::Report;
using suitetest::Bytes;

namespace {

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
const unsigned char kPin[] = "1234";
const unsigned char kRsaId[] = {0x01}, kP256Id[] = {0x02}, kP384Id[] = {0x03}, kAlwaysAuthId[] = {0x04};
const unsigned char kDupId[] = {0x05}, kToolCertId[] = {0x09}, kBigCertId[] = {0x0B};

Bytes sha256(const std::string& s)
{
  Bytes d(32);
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d.data(), &n, EVP_sha256(), nullptr);
  return d;
}

Bytes sha384(const std::string& s)
{
  Bytes d(48);
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d.data(), &n, EVP_sha384(), nullptr);
  return d;
}

// DER DigestInfo of a SHA-256 digest, as the key manager passes it to signRSA.
Bytes digestInfoSha256(const Bytes& digest)
{
  Bytes d = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
             0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  d.insert(d.end(), digest.begin(), digest.end());
  return d;
}

Bytes derInteger(const unsigned char* p, std::size_t n)
{
  while (n > 1 && p[0] == 0) {
    ++p;
    --n;
  }
  Bytes v(p, p + n);
  if (v[0] & 0x80)
    v.insert(v.begin(), 0);
  Bytes out = {0x02, static_cast<unsigned char>(v.size())};
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

// ECDSA-Sig-Value from the token's r || s.
Bytes ecdsaDer(const Bytes& rs)
{
  const std::size_t h = rs.size() / 2;
  Bytes body = derInteger(rs.data(), h);
  const Bytes s = derInteger(rs.data() + h, h);
  body.insert(body.end(), s.begin(), s.end());
  Bytes out = {0x30};
  if (body.size() >= 0x80)
    out.push_back(0x81);
  out.push_back(static_cast<unsigned char>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class Pkcs11SoftHsm : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // SoftHSM holds the keys; its own tool, pkcs11-tool, p11tool and openssl
    // put them and the certificates in place.
    const struct {
      bool present;
      const char* what;
      const char* package;
    } needs[] = {
        {suitetest::havePath(kSoftHsm), "SoftHSM's module libsofthsm2.so", "softhsm2"},
        {suitetest::haveProgram("softhsm2-util"), "no program softhsm2-util", "softhsm2"},
        {suitetest::haveProgram("pkcs11-tool"), "no program pkcs11-tool", "opensc"},
        {suitetest::haveProgram("p11tool"), "no program p11tool", "gnutls-bin"},
        {suitetest::haveProgram("openssl"), "no program openssl", "openssl"},
    };
    for (const auto& n : needs)
      if (!n.present) {
        need_ = suitetest::need(false, n.what, n.package);
        return;
      }
    dir_ = new suitetest::ScratchDir;
    const std::string& d = dir_->path();
    ASSERT_EQ(mkdir(dir_->file("tokens").c_str(), 0700), 0);
    suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + d +
                                                          "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
    const char* const setup[] = {
        "softhsm2-util --init-token --free --label suite --so-pin 12345678 --pin 1234",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --keypairgen --key-type rsa:2048 "
        "--id 01 --label rsa",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --keypairgen --key-type "
        "EC:prime256v1 --id 02 --label p256",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --keypairgen --key-type "
        "EC:secp384r1 --id 03 --label p384",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --keypairgen --key-type rsa:1024 "
        "--id 04 --label always --always-auth",
        "for i in 01 02; do pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --read-object --type pubkey "
        "--id $i -o pub$i.der && openssl pkey -pubin -inform DER -in pub$i.der -out pub$i.pem || exit 1; done",
        // This pkcs11-tool cannot export a P-384 key; p11tool can.
        "GNUTLS_PIN=1234 p11tool --provider /usr/lib/softhsm/libsofthsm2.so --export-pubkey "
        "'pkcs11:token=suite;id=%03;type=public' > pub03.pem && openssl pkey -pubin -in pub03.pem -outform DER "
        "-out pub03.der",
        // Certificates written by the other tools: one with pkcs11-tool, two
        // sharing one CKA_ID, one with p11tool.
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c1.key -subj /CN=tool-cert "
        "-days 30 -outform DER -out c1.der",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c2.key -subj /CN=dup-a "
        "-days 30 -outform DER -out c2.der",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c3.key -subj /CN=dup-b "
        "-days 30 -outform DER -out c3.der",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c4.key -subj /CN=p11tool-cert "
        "-days 30 -out c4.pem",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --write-object c1.der --type cert "
        "--id 09 --label tool-cert",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --write-object c2.der --type cert "
        "--id 05 --label dup-a",
        "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 1234 --write-object c3.der --type cert "
        "--id 05 --label dup-b",
        "GNUTLS_PIN=1234 p11tool --provider /usr/lib/softhsm/libsofthsm2.so --login --write --load-certificate "
        "c4.pem --label p11tool-cert --id 0a 'pkcs11:token=suite'",
        // A certificate above the client's first 4096-byte read.
        "printf '[e]\\nsubjectAltName=@alt\\n[alt]\\n' > big.cnf && for i in $(seq 1 240); do "
        "echo \"DNS.$i=host-$i.example.test\" >> big.cnf; done && openssl req -x509 -newkey rsa:2048 -nodes "
        "-keyout big.key -subj /CN=big -days 30 -extensions e -config big.cnf -outform DER -out big.der",
    };
    for (const char* c : setup) {
      std::string out;
      ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
    }
    PKCS11Device::unloadHandles();
  }

  static void TearDownTestSuite()
  {
    PKCS11Device::unloadHandles();
    delete conf_;
    delete dir_;
  }

  void SetUp() override
  {
    SUITE_APPLY_NEED(need_);
    dev.report = report.get();
    ASSERT_EQ(dev.initLib(kSoftHsm), 0);
    ASSERT_EQ(dev.initSlots(1), 0);
    for (int i = 0; i < dev.slotNum && dev.isSession == -1; ++i) {
      CK_TOKEN_INFO ti;
      if (dev.getTokenInfo(i, &ti) == 0 && std::memcmp(ti.label, "suite ", 6) == 0) {
        ASSERT_EQ(dev.openSession(i, false), 0);
      }
    }
    ASSERT_NE(dev.isSession, -1);
    ASSERT_EQ(dev.login(kPin, 4, false, false), 0);
  }

  void TearDown() override
  {
    dev.logout();
    dev.closeSession();
  }

  static Bytes file(const std::string& name) { return suitetest::readFile(dir_->file(name)); }
  static std::string path(const std::string& name) { return dir_->file(name); }
  static bool run(const std::string& cmd, std::string* out = nullptr)
  {
    std::string o;
    const bool ok = suitetest::run(*dir_, cmd, o);
    if (out)
      *out = o;
    return ok;
  }

  CK_OBJECT_HANDLE privateKey(const unsigned char* id, bool ec)
  {
    CK_OBJECT_HANDLE h = 0;
    const int r = ec ? dev.getECPrivateKeyHandle(h, nullptr, id, 1, nullptr, 0, nullptr, 0)
                     : dev.getRSAPrivateKeyHandle(h, nullptr, id, 1, nullptr, 0, nullptr, 0);
    EXPECT_EQ(r, 0);
    return h;
  }

  static inline suitetest::NeedVerdict need_{suitetest::NeedOutcome::Run, ""};
  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline suitetest::EnvScope* conf_ = nullptr;
  Report report;
  PKCS11Device dev;
};

TEST_F(Pkcs11SoftHsm, RsaSignatureVerifiesWithOpenssl)
{
  const Bytes digest = sha256("document to sign");
  const Bytes di = digestInfoSha256(digest);
  Bytes sig(512);
  CK_ULONG len = sig.size();
  ASSERT_EQ(dev.signRSA(privateKey(kRsaId, false), di.data(), static_cast<int>(di.size()), sig.data(), len, nullptr, 0),
            0);
  ASSERT_EQ(len, 256u);
  sig.resize(len);
  suitetest::writeFile(path("rsa.dgst"), digest);
  suitetest::writeFile(path("rsa.sig"), sig);
  std::string out;
  EXPECT_TRUE(run("openssl pkeyutl -verify -pubin -inkey pub01.pem -pkeyopt digest:sha256 -in rsa.dgst -sigfile "
                  "rsa.sig",
                  &out))
      << out;

  // The token verifies its own signature and refuses a changed one.
  CK_OBJECT_HANDLE pub = 0;
  ASSERT_EQ(dev.getRSAPublicKeyHandle(pub, nullptr, kRsaId, 1, nullptr, 0), 0);
  EXPECT_EQ(dev.verifyRSA(pub, di.data(), static_cast<int>(di.size()), sig.data(), len), 0);
  sig[10] ^= 1;
  EXPECT_EQ(dev.verifyRSA(pub, di.data(), static_cast<int>(di.size()), sig.data(), len), 1);
  EXPECT_EQ(dev.lastRv, CKR_SIGNATURE_INVALID);
  EXPECT_NE(report.text().find("verifyRSA: C_Verify zwróciła błąd: Błąd biblioteki PKCS#11: Błędny podpis "
                               "(CKR_SIGNATURE_INVALID)"),
            std::string::npos);
}

struct EcCase {
  const char* name;
  const unsigned char* id;
  std::size_t sigLen;
  const char* pubFile;
  Bytes (*hash)(const std::string&);
};

TEST_F(Pkcs11SoftHsm, EcdsaSignaturesVerifyWithOpenssl)
{
  const EcCase cases[] = {{"P-256", kP256Id, 64, "pub02.pem", sha256}, {"P-384", kP384Id, 96, "pub03.pem", sha384}};
  for (const EcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes digest = c.hash(std::string("ecdsa message ") + c.name);
    Bytes sig(132);
    CK_ULONG len = sig.size();
    ASSERT_EQ(dev.signECDSA(privateKey(c.id, true), digest.data(), static_cast<int>(digest.size()), sig.data(), len,
                            nullptr, 0),
              0);
    ASSERT_EQ(len, c.sigLen);
    sig.resize(len);
    suitetest::writeFile(path("ec.dgst"), digest);
    suitetest::writeFile(path("ec.sig"), ecdsaDer(sig));
    std::string out;
    EXPECT_TRUE(run(std::string("openssl pkeyutl -verify -pubin -inkey ") + c.pubFile +
                        " -in ec.dgst -sigfile ec.sig",
                    &out))
        << out;
  }
}

TEST_F(Pkcs11SoftHsm, DecryptsWhatOpensslEncrypts)
{
  const Bytes secret = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF};
  suitetest::writeFile(path("plain.bin"), secret);
  ASSERT_TRUE(run("openssl pkeyutl -encrypt -pubin -inkey pub01.pem -in plain.bin -out enc.bin"));
  const Bytes enc = file("enc.bin");
  Bytes out(256);
  CK_ULONG len = out.size();
  ASSERT_EQ(dev.decryptRSA(privateKey(kRsaId, false), enc.data(), static_cast<int>(enc.size()), out.data(), len), 0);
  out.resize(len);
  EXPECT_EQ(out, secret);
}

TEST_F(Pkcs11SoftHsm, EcdhSecretEqualsOpensslDerive)
{
  ASSERT_TRUE(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out peer.pem && openssl pkey -in "
                  "peer.pem -pubout -outform DER -out peer.pub.der && openssl pkeyutl -derive -inkey peer.pem "
                  "-peerkey pub02.pem -out shared.bin"));
  const Bytes spki = file("peer.pub.der");
  ASSERT_GT(spki.size(), 65u);
  const Bytes point(spki.end() - 65, spki.end());
  const Bytes expected = file("shared.bin");
  ASSERT_EQ(expected.size(), 32u);

  Bytes secret(32);
  CK_ULONG len = secret.size();
  ASSERT_EQ(dev.generateDHSecret(point.data(), point.size(), privateKey(kP256Id, true), secret.data(), len), 0);
  EXPECT_EQ(secret, expected);

  Bytes byId(32);
  ASSERT_EQ(dev.deriveECKey(byId.data(), 32, point.data(), 65, kP256Id, 1), 0);
  EXPECT_EQ(byId, expected);
  const unsigned char none[] = {0x7F};
  EXPECT_EQ(dev.deriveECKey(byId.data(), 32, point.data(), 65, none, 1), -7);
}

TEST_F(Pkcs11SoftHsm, AlwaysAuthenticateKeyTakesOnlyTheRightContextPin)
{
  const Bytes di = digestInfoSha256(sha256("per-use PIN"));
  const CK_OBJECT_HANDLE aa = privateKey(kAlwaysAuthId, false);
  struct {
    const char* name;
    CK_OBJECT_HANDLE key;
    const unsigned char* pin;
    int code;
  } cases[] = {{"right PIN", aa, kPin, 0},
               {"wrong PIN", aa, reinterpret_cast<const unsigned char*>("9999"), 1},
               {"needless PIN", privateKey(kRsaId, false), kPin, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes sig(256);
    CK_ULONG len = sig.size();
    EXPECT_EQ(dev.signRSA(c.key, di.data(), static_cast<int>(di.size()), sig.data(), len, c.pin, 4), c.code);
  }
  EXPECT_NE(report.text().find("signRSA: C_Login for CKU_CONTEXT_SPECIFIC zwróciła błąd: Błąd biblioteki PKCS#11: "
                               "Błędny PIN (CKR_PIN_INCORRECT)"),
            std::string::npos);
  // The failed attempt ended the operation: the next signature works.
  Bytes sig(256);
  CK_ULONG len = sig.size();
  EXPECT_EQ(dev.signRSA(aa, di.data(), static_cast<int>(di.size()), sig.data(), len, kPin, 4), 0);
}

TEST_F(Pkcs11SoftHsm, ObjectsWrittenByOtherToolsAreFound)
{
  std::vector<CK_OBJECT_HANDLE> certs;
  ASSERT_EQ(dev.getAllKeyCertHandles(certs, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_GE(certs.size(), 4u);

  CK_OBJECT_HANDLE h = 0;
  EXPECT_EQ(dev.getKeyCertHandle(h, nullptr, kDupId, 1, nullptr, 0, nullptr, 0), -8);
  EXPECT_EQ(dev.getKeyCertHandle(h, "p11tool-cert", nullptr, 0, nullptr, 0, nullptr, 0), 0);
  const unsigned char p11toolId[] = {0x0A};
  CK_OBJECT_HANDLE byId = 0;
  EXPECT_EQ(dev.getKeyCertHandle(byId, nullptr, p11toolId, 1, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(byId, h);

  SignedCertificate cert;
  ASSERT_EQ(dev.getCertificate(std::vector<unsigned char>(kToolCertId, kToolCertId + 1), cert), 0);
  std::vector<char> der;
  cert.writeToVector(der);
  const Bytes expected = file("c1.der");
  EXPECT_EQ(Bytes(der.begin(), der.end()), expected);
  EXPECT_EQ(dev.getCertificate(std::vector<unsigned char>{0x6F}, cert), -7);

  std::vector<CK_OBJECT_HANDLE> keys;
  ASSERT_EQ(dev.getAllPrivateKeyHandles(keys, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_GE(keys.size(), 4u);
  std::vector<CK_OBJECT_HANDLE> pubs;
  ASSERT_EQ(dev.getAllPublicKeyHandles(pubs, "p256", nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(pubs.size(), 1u);

  // The public EC key as the core reads it holds the point pkcs11-tool exported.
  ECDomainParameters domain;
  domain = ASNobjectId("1.2.840.10045.3.1.7");
  ECPublicKey key;
  ASSERT_EQ(dev.getECPublicKey(pubs[0], domain, key), 0);
  const Bytes spki = file("pub02.der");
  const Bytes point(spki.end() - 65, spki.end());
  ASSERT_EQ(key.getContentsLength(), 66);
  EXPECT_EQ(0, std::memcmp(key.getMemory() + 1, point.data(), 65));

  // An attribute the object lacks is answered with length 0.
  unsigned char label[64];
  CK_ATTRIBUTE tab[2] = {{CKA_LABEL, label, sizeof label}, {CKA_MODULUS, nullptr, 0}};
  ASSERT_EQ(dev.getObjectAttributeTab(h, tab, 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(label), tab[0].ulValueLen), "p11tool-cert");
  EXPECT_EQ(tab[1].ulValueLen, 0u);
}

TEST_F(Pkcs11SoftHsm, ObjectsTheClientWritesAreListedByPkcs11Tool)
{
  const Bytes big = file("big.der");
  ASSERT_GT(big.size(), 6000u);
  SignedCertificate parsed;
  ASSERT_GT(parsed.readFromBuff(reinterpret_cast<const char*>(big.data()), static_cast<long>(big.size()), 0), 0);
  std::vector<char> subject;
  parsed.tbsCertificate.subject.writeToVector(subject);

  CK_OBJECT_HANDLE cert = 0;
  EXPECT_EQ(dev.addKeyCertificate(cert, big.data(), big.size(), nullptr, 0, "big-cert", kBigCertId, 1, nullptr, 0,
                                  nullptr, 0),
            -10);
  ASSERT_EQ(dev.addKeyCertificate(cert, big.data(), big.size(), reinterpret_cast<const unsigned char*>(subject.data()),
                                  subject.size(), "big-cert", kBigCertId, 1, nullptr, 0, nullptr, 0),
            0);
  const std::string cfg = "signed configuration";
  CK_OBJECT_HANDLE data = 0;
  ASSERT_EQ(dev.createDataObject(data, "MVSftCfg", 1, 1, "suite",
                                 reinterpret_cast<const unsigned char*>(cfg.data()), cfg.size()),
            0);

  std::string listing;
  ASSERT_TRUE(run(std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 --list-objects", &listing));
  EXPECT_NE(listing.find("big-cert"), std::string::npos) << listing;
  EXPECT_NE(listing.find("MVSftCfg"), std::string::npos) << listing;

  // Read back above the first buffer: the value is read again at its size.
  CK_ULONG len = 0;
  std::unique_ptr<unsigned char[]> value(dev.getObjectAttribute(cert, CKA_VALUE, len));
  EXPECT_EQ(Bytes(value.get(), value.get() + len), big);
  SignedCertificate back;
  EXPECT_EQ(dev.getCertificate(std::vector<unsigned char>(kBigCertId, kBigCertId + 1), back), 0);

  CK_OBJECT_HANDLE found = 0;
  ASSERT_EQ(dev.getDataObjectHandle(found, "MVSftCfg"), 0);
  EXPECT_EQ(found, data);
  CK_ULONG dlen = 0;
  std::unique_ptr<unsigned char[]> dv(dev.getObjectAttribute(found, CKA_VALUE, dlen));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dv.get()), dlen), cfg);
  const char relabel[] = "MVSftCfg-0B";
  EXPECT_EQ(dev.setObjectAttribute(found, CKA_LABEL, relabel, sizeof relabel - 1), 0);
  EXPECT_EQ(dev.getDataObjectHandle(found, "MVSftCfg"), -7);
  ASSERT_EQ(dev.getDataObjectHandle(found, relabel), 0);

  EXPECT_EQ(dev.deleteObject(data), 0);
  EXPECT_EQ(dev.deleteObject(cert), 0);
  EXPECT_EQ(dev.getDataObjectHandle(found, relabel), -7);
  ASSERT_TRUE(run(std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 --list-objects", &listing));
  EXPECT_EQ(listing.find("big-cert"), std::string::npos);
}

TEST_F(Pkcs11SoftHsm, WrapsWithAesKeyWrapAndUnwrapsAgain)
{
  // A token AES key of known value, so that libcrypto can check the wrap.
  const unsigned char kek[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE kt = CKK_AES;
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &kt, sizeof kt},   {CKA_TOKEN, &no, 1},
                      {CKA_WRAP, &yes, 1},           {CKA_UNWRAP, &yes, 1},            {CKA_SENSITIVE, &no, 1},
                      {CKA_VALUE, const_cast<unsigned char*>(kek), sizeof kek}};
  CK_OBJECT_HANDLE kekHandle = 0;
  ASSERT_EQ(dev.module->functions.C_CreateObject(dev.hSession, t, 7, &kekHandle), CKR_OK);

  const unsigned char sessionKey[32] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                        17,   18,   19,   20,   21,   22,   23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  Bytes wrapped(64);
  CK_ULONG len = wrapped.size();
  ASSERT_EQ(dev.wrapKey(kekHandle, sessionKey, sizeof sessionKey, wrapped.data(), len), 0);
  ASSERT_EQ(len, 40u);
  wrapped.resize(len);

  Bytes expected(48);
  int outl = 0, fin = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, kek, nullptr), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &outl, sessionKey, sizeof sessionKey), 1);
  ASSERT_EQ(EVP_EncryptFinal_ex(ctx, expected.data() + outl, &fin), 1);
  EVP_CIPHER_CTX_free(ctx);
  expected.resize(static_cast<std::size_t>(outl + fin));
  EXPECT_EQ(wrapped, expected);

  // No temporary key is left behind.
  CK_ATTRIBUTE byLabel[] = {{CKA_LABEL, const_cast<char*>("session key"), 11}};
  std::vector<CK_OBJECT_HANDLE> left;
  ASSERT_EQ(dev.getAllHandlesInt(left, byLabel, 1), 0);
  EXPECT_TRUE(left.empty());

  CK_OBJECT_HANDLE unwrapped = 0;
  ASSERT_EQ(dev.unwrapKey(kekHandle, wrapped.data(), wrapped.size(), unwrapped, 0), 0);
  CK_ULONG vlen = 0;
  std::unique_ptr<unsigned char[]> v(dev.getObjectAttribute(unwrapped, CKA_VALUE, vlen));
  EXPECT_EQ(Bytes(v.get(), v.get() + vlen), Bytes(sessionKey, sessionKey + sizeof sessionKey));
}

TEST_F(Pkcs11SoftHsm, SessionTokenAndKeyGeneration)
{
  CK_SESSION_INFO si;
  EXPECT_EQ(dev.getSessionInfo(&si), dev.isSession);
  EXPECT_EQ(si.state, CKS_RW_USER_FUNCTIONS);
  EXPECT_EQ(dev.getLastError(), 0);  // no cloud extension in this module
  EXPECT_FALSE(dev.isLuna);
  unsigned char rnd[32] = {};
  EXPECT_EQ(dev.generateRandom(rnd, sizeof rnd), 0);

  const unsigned char e[] = {1, 0, 1};
  const unsigned char id[] = {0x33};
  CK_OBJECT_HANDLE prv = 0, pub = 0;
  ASSERT_EQ(dev.generateRSAKeyPair(prv, pub, 1024, e, 3, 1, 1, "generated", id, 1, nullptr, 0), 0);
  CK_OBJECT_HANDLE found = 0;
  EXPECT_EQ(dev.getRSAPrivateKeyHandle(found, "generated", id, 1, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(found, prv);
  CK_ULONG modLen = 0, expLen = 0;
  ASSERT_EQ(dev.getRSAPublicKey(pub, nullptr, modLen, nullptr, expLen), 0);
  EXPECT_EQ(modLen, 128u);
  Bytes mod(modLen), exp(expLen);
  ASSERT_EQ(dev.getRSAPublicKey(pub, mod.data(), modLen, exp.data(), expLen), 0);
  EXPECT_EQ(exp, Bytes(e, e + 3));
  EXPECT_EQ(dev.getRSAPrivateKeyHandle(found, nullptr, nullptr, 0, nullptr, 0, mod.data(), mod.size()), 0);
  EXPECT_EQ(found, prv);
  EXPECT_EQ(dev.deleteObject(prv), 0);
  EXPECT_EQ(dev.deleteObject(pub), 0);

  // Logging out and in with a wrong PIN.
  EXPECT_EQ(dev.logout(), 0);
  EXPECT_EQ(dev.login(reinterpret_cast<const unsigned char*>("0000"), 4, false, false), 1);
  EXPECT_NE(report.text().find("login: C_Login PIN zwróciła błąd: Błąd biblioteki PKCS#11: Błędny PIN "
                               "(CKR_PIN_INCORRECT)"),
            std::string::npos);
  EXPECT_EQ(dev.login(kPin, 4, false, false), 0);
}

}  // namespace
