// Signing and decryption with token keys: signatures from SoftHSM keys that
// the openssl command line verifies, decryption of what it encrypts, the key
// chosen among keys sharing a CKA_ID, and on the scripted fake module every
// failure of the token and the cached signing-key handle.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asnoids.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "suite_env.h"

namespace {

using kmtest::ProfileSpec;
using suitetest::Bytes;

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

std::shared_ptr<SignedCertificate> loadCert(const std::string& path)
{
  auto c = std::make_shared<SignedCertificate>();
  EXPECT_GT(c->readFromVector(suitetest::readFile<std::vector<char>>(path), 0), 0) << path;
  return c;
}

std::string label32(const char* label)
{
  std::string l(label);
  l.resize(32, ' ');
  return l;
}

class KeyMgrTokenSignSoftHsm : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir;
    ASSERT_EQ(0, mkdir(dir_->file("tokens").c_str(), 0700));
    suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                          "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
    const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 ";
    const std::string certFor =  // a certificate over the token's public key $1, id $2
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 30 "
        "-out ca.crt 2>/dev/null; cert() { " + tool + "--read-object --type pubkey --id $2 -o pub$1.der && "
        "openssl pkey -pubin -inform DER -in pub$1.der -out pub$1.pem && openssl req -new -newkey ec -pkeyopt "
        "ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=user$1 -out t.csr && openssl x509 -req -in t.csr "
        "-CA ca.crt -CAkey ca.key -days 30 -force_pubkey pub$1.pem -outform DER -out cert$1.der; }; ";
    const std::string setup[] = {
        "softhsm2-util --init-token --free --label suite --so-pin 12345678 --pin 1234",
        tool + "--keypairgen --key-type rsa:2048 --id 01 --label rsa",
        tool + "--keypairgen --key-type EC:prime256v1 --id 02 --label p256",
        // Two RSA keys share CKA_ID 05; the certificate belongs to the second.
        tool + "--keypairgen --key-type rsa:2048 --id 05 --label dup-a",
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out dupb.pem && openssl pkey -in dupb.pem "
        "-pubout -out pubdupb.pem && " + tool + "--write-object dupb.pem --type privkey --id 05 --label dup-b",
        certFor + "cert rsa 01 && cert ec 02",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=dupb -out "
        "t2.csr 2>/dev/null; openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
        "-subj /CN=ca -days 30 -out ca.crt 2>/dev/null && openssl x509 -req -in t2.csr -CA ca.crt -CAkey ca.key "
        "-days 30 -force_pubkey pubdupb.pem -outform DER -out certdupb.der",
    };
    for (const std::string& c : setup) {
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

  // Logged in to the suite's token, with the certificate of `name` as the
  // signing and decryption certificate.
  KeyManager& loggedIn(const std::string& name, bool keep = false)
  {
    ProfileSpec want;
    want.lib = kSoftHsm;
    want.keepSessionOpen = keep;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::strcpy(km.sgnTokenDesc, label32("suite").c_str());
    std::strcpy(km.decTokenDesc, km.sgnTokenDesc);
    km.signCert = km.encCert = loadCert(dir_->file("cert" + name + ".der"));
    EXPECT_TRUE(ctx->setPIN(1, "1234", 4));
    EXPECT_EQ(EKM_OK, km.openSessionAndLogin(1));
    return km;
  }
  static bool verify(const std::string& command, const Bytes& data, const Bytes& sig)
  {
    suitetest::writeFile(dir_->file("in.bin"), data);
    suitetest::writeFile(dir_->file("sig.bin"), sig);
    std::string out;
    const bool ok = suitetest::run(*dir_, command, out);
    EXPECT_TRUE(ok) << command << "\n" << out;
    return ok;
  }

  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline suitetest::EnvScope* conf_ = nullptr;
};

Bytes digestOf(const char* name, const std::string& text)
{
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("t"), text);
  std::string out;
  EXPECT_TRUE(suitetest::run(d, std::string("openssl dgst -") + name + " -binary t > h", out));
  return suitetest::readFile(d.file("h"));
}

TEST_F(KeyMgrTokenSignSoftHsm, RsaDigestSignaturesVerifyWithOpenssl)
{
  struct Row {
    const char* name;
    LvHashAlgo hash;
  } rows[] = {{"sha1", LV_HASH_DHF_ALGO_SHA1},
              {"sha224", LV_HASH_DHF_ALGO_SHA224},
              {"sha256", LV_HASH_DHF_ALGO_SHA256},
              {"sha384", LV_HASH_DHF_ALGO_SHA384},
              {"sha512", LV_HASH_DHF_ALGO_SHA512}};
  KeyManager& km = loggedIn("rsa");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes digest = digestOf(r.name, "signed on the token");
    Bytes sig(512);
    int len = static_cast<int>(sig.size());
    ASSERT_EQ(EKM_OK, km.pkcs11RSASignDigest(digest.data(), r.hash, sig.data(), len));
    ASSERT_EQ(256, len);
    sig.resize(256);
    verify(std::string("openssl pkeyutl -verify -pubin -inkey pubrsa.pem -pkeyopt digest:") + r.name +
               " -in in.bin -sigfile sig.bin",
           digest, sig);
  }
  // Hash-and-sign on the token; SHA-224 has no mechanism here.
  const std::string text = "hashed by the module";
  Bytes sig(256);
  int len = 256;
  ASSERT_EQ(EKM_OK, km.pkcs11RSASignWithMech(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size()), sig.data(), len, LV_HASH_DHF_ALGO_SHA384));
  verify("openssl dgst -sha384 -verify pubrsa.pem -signature sig.bin in.bin", Bytes(text.begin(), text.end()), sig);
  EXPECT_EQ(EKM_BAD_ALGO, km.pkcs11RSASignWithMech(reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<int>(text.size()), sig.data(), len,
                                                   LV_HASH_DHF_ALGO_SHA224));
  // Prepared data: a DigestInfo the caller built.
  Bytes info = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
                0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  const Bytes d256 = digestOf("sha256", text);
  info.insert(info.end(), d256.begin(), d256.end());
  len = 256;
  ASSERT_EQ(EKM_OK, km.pkcs11RSASignRaw(info.data(), static_cast<int>(info.size()), sig.data(), len));
  verify("openssl pkeyutl -verify -pubin -inkey pubrsa.pem -pkeyopt digest:sha256 -in in.bin -sigfile sig.bin", d256,
         sig);
  EXPECT_EQ(2048, [&] {
    km.keyFile.keyFlags.setBit(KMKeyFile::SIGN_KEY, 1);
    km.signKeyLength = 256;
    return km.getKeyLen(KT_SIG);
  }());
  EXPECT_EQ(0, km.getKeyLen(KT_ENC));
}

TEST_F(KeyMgrTokenSignSoftHsm, EcdsaSignatureVerifiesWithOpenssl)
{
  KeyManager& km = loggedIn("ec");
  const unsigned char id[] = {0x02};
  km.selectedSignKeyId.assign(id, id + 1);
  const Bytes digest = digestOf("sha256", "an ECDSA signature");
  Bytes sig(80);
  int len = static_cast<int>(sig.size());
  ASSERT_EQ(EKM_OK, km.pkcs11ECDSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
  sig.resize(static_cast<std::size_t>(len));
  EXPECT_EQ(0x30, sig[0]);
  verify("openssl pkeyutl -verify -pubin -inkey pubec.pem -in in.bin -sigfile sig.bin", digest, sig);
  // Without an identifier an EC key is not found by its modulus.
  km.selectedSignKeyId.clear();
  len = 80;
  EXPECT_EQ(EKM_KEY_NOT_FOUND, km.pkcs11ECDSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
}

// A PIN stored for one use is taken from the context when the session opens;
// the message signature on the token then logs in with that PIN. Without a
// PIN anywhere the signature is refused as a missing signing PIN.
TEST_F(KeyMgrTokenSignSoftHsm, MessageSignatureUsesThePinTakenForTheSession)
{
  for (const char* scheme : {"ec", "rsa"}) {
    SCOPED_TRACE(scheme);
    const bool ec = std::string(scheme) == "ec";
    ProfileSpec want;
    want.lib = kSoftHsm;
    KeyManager& km = makeCtx(want).keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    ASSERT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::strcpy(km.sgnTokenDesc, label32("suite").c_str());
    km.signCert = loadCert(dir_->file(std::string("cert") + scheme + ".der"));
    km.selectedSignKeyId = {static_cast<unsigned char>(ec ? 0x02 : 0x01)};
    km.keyFlags |= KMF_SIGN_KEY;
    const Bytes digest = digestOf("sha256", "signed attributes");
    MsgCtx msg;
    Bytes sig(32768);
    int len = static_cast<int>(sig.size());
    EXPECT_EQ(EKM_NO_SGN_PIN, km.createMsgSignature(&msg, digest.data(), 32, sig.data(), len,
                                                    LV_HASH_DHF_ALGO_SHA256, nullptr));

    ASSERT_TRUE(ctx->setPIN(1, "1234", 4));
    ASSERT_EQ(EKM_OK, km.openSession(0x2));
    ASSERT_FALSE(ctx->pins[0].stored) << "the PIN was meant for one use";
    ASSERT_EQ(EKM_OK, km.createMsgSignature(&msg, digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA256,
                                            nullptr));
    sig.resize(static_cast<std::size_t>(len));
    verify(std::string("openssl pkeyutl -verify -pubin -inkey pub") + scheme + ".pem" +
               (ec ? "" : " -pkeyopt digest:sha256") + " -in in.bin -sigfile sig.bin",
           digest, sig);
  }
}

TEST_F(KeyMgrTokenSignSoftHsm, DecryptsWhatOpensslEncrypts)
{
  KeyManager& km = loggedIn("rsa");
  const Bytes secret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  suitetest::writeFile(dir_->file("secret.bin"), secret);
  ASSERT_TRUE(suitetest::run(*dir_, "openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in secret.bin -out enc.bin"));
  const Bytes enc = suitetest::readFile(dir_->file("enc.bin"));
  Bytes out(256);
  unsigned n = 256;
  ASSERT_EQ(EKM_OK, km.pkcs11RSADecryptRaw(enc.data(), static_cast<int>(enc.size()), out.data(), n));
  EXPECT_EQ(secret, Bytes(out.begin(), out.begin() + n));
  n = 0;
  EXPECT_EQ(EKM_BAD_ARGS, km.pkcs11RSADecryptRaw(enc.data(), static_cast<int>(enc.size()), out.data(), n));
}

// The premaster secret of an RSA key exchange on the token: SoftHSM removes
// the padding and answers CKR_GENERAL_ERROR to a bad one; every wrong block
// goes on with the substitute like a message of the wrong length.
TEST_F(KeyMgrTokenSignSoftHsm, PremasterIsTheMessageOrTheSubstitute)
{
  KeyManager& km = loggedIn("rsa");
  km.keyFlags |= KMF_DEC_KEY;
  const Bytes substitute(48, 0xA5);
  struct Row {
    const char* what;
    std::string make;  // writes pm.bin (the message) and pm.enc
    bool message;
  } rows[] = {
      {"48-octet message", "openssl rand -out pm.bin 48 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in pm.bin "
                           "-out pm.enc", true},
      {"47-octet message", "openssl rand -out pm.bin 47 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in pm.bin "
                           "-out pm.enc", false},
      {"one-octet message", "openssl rand -out pm.bin 1 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in pm.bin "
                            "-out pm.enc", false},
      {"no padding at all", "{ printf '\\000\\001'; openssl rand 254; } > pm.bin && openssl pkeyutl -encrypt -pubin "
                            "-inkey pubrsa.pem -pkeyopt rsa_padding_mode:none -in pm.bin -out pm.enc", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(suitetest::run(*dir_, r.make));
    const Bytes message = suitetest::readFile(dir_->file("pm.bin"));
    const Bytes enc = suitetest::readFile(dir_->file("pm.enc"));
    Bytes out(48, 0);
    ASSERT_TRUE(ctx->setPIN(2, "1234", 4));
    EXPECT_EQ(EKM_OK, km.decryptRSAPremaster(enc.data(), static_cast<int>(enc.size()), substitute.data(), out.data(),
                                             48));
    EXPECT_EQ(r.message ? message : substitute, out);
  }
}

TEST_F(KeyMgrTokenSignSoftHsm, KeySharingAnIdentifierIsChosenByModulus)
{
  KeyManager& km = loggedIn("dupb");
  const unsigned char id[] = {0x05};
  km.selectedSignKeyId.assign(id, id + 1);
  const Bytes digest = digestOf("sha256", "which key?");
  Bytes sig(256);
  int len = 256;
  ASSERT_EQ(EKM_OK, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
  verify("openssl pkeyutl -verify -pubin -inkey pubdupb.pem -pkeyopt digest:sha256 -in in.bin -sigfile sig.bin",
         digest, sig);
  // An EC certificate finds neither of them.
  km.signCert = loadCert(dir_->file("certec.der"));
  len = 256;
  EXPECT_EQ(EKM_KEY_NOT_FOUND, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
  // Not logged in.
  km.closeSession();
  EXPECT_EQ(EKM_NO_P11_LIB, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
}

// The fake module: the signing key is found by its identifier alone.
class KeyMgrTokenSignFake : public kmtest::TokenTest {
protected:
  KeyManager& loggedIn(bool keep)
  {
    ProfileSpec want;
    want.keepSessionOpen = keep;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
    std::strcpy(km.sgnTokenDesc, label32("fake token").c_str());
    km.selectedSignKeyId = {0x01};
    EXPECT_TRUE(ctx->setPIN(1, "1234", 4));
    EXPECT_EQ(EKM_OK, km.openSessionAndLogin(1));
    return km;
  }
  // The decryption key 01 of the fake token, with the decryption PIN in the
  // context for one use.
  KeyManager& decryptionKey()
  {
    KeyManager& km = loggedIn(false);
    std::strcpy(km.decTokenDesc, km.sgnTokenDesc);
    km.keyFlags |= KMF_DEC_KEY;
    km.selectedEncKeyId = {0x01};
    EXPECT_TRUE(ctx->setPIN(2, "1234", 4));
    return km;
  }
  int signDigest(KeyManager& km, bool ecdsa)
  {
    const Bytes digest(32, 0x11);
    Bytes sig(512);
    int len = static_cast<int>(sig.size());
    return ecdsa ? km.pkcs11ECDSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len)
                 : km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len);
  }
};

TEST_F(KeyMgrTokenSignFake, SignatureFailures)
{
  struct Row {
    const char* what;
    CK_RV rv;
    int rsa, ecdsa;
  } rows[] = {
      {"PIN incorrect", CKR_PIN_INCORRECT, EKM_KEY_PIN_WRONG, EKM_KEY_PIN_WRONG},
      {"PIN length", CKR_PIN_LEN_RANGE, EKM_KEY_PIN_WRONG, EKM_KEY_PIN_WRONG},
      {"PIN expired", CKR_PIN_EXPIRED, EKM_PIN_EXPIRED, EKM_PIN_EXPIRED},
      {"PIN locked", CKR_PIN_LOCKED, EKM_PIN_LOCKED, EKM_PIN_LOCKED},
      {"card removed", CKR_TOKEN_NOT_PRESENT, EKM_NO_SGN_TOKEN, EKM_CRD_COM},
      {"key size", CKR_KEY_SIZE_RANGE, EKM_CRD_COM, EKM_KEY_SIZE},
      {"device error", CKR_DEVICE_ERROR, EKM_CRD_COM, EKM_CRD_COM},
  };
  for (const Row& r : rows) {
    for (bool ecdsa : {false, true}) {
      SCOPED_TRACE(std::string(r.what) + (ecdsa ? " ECDSA" : " RSA"));
      PKCS11Device::unloadHandles();
      fake.reset();
      KeyManager& km = loggedIn(false);
      fake.set("rv.C_Sign", r.rv);
      EXPECT_EQ(ecdsa ? r.ecdsa : r.rsa, signDigest(km, ecdsa));
      EXPECT_FALSE(km.isSessionOpen());
    }
  }
  // Arguments refused before the token is asked.
  PKCS11Device::unloadHandles();
  fake.reset();
  KeyManager& km = loggedIn(false);
  const Bytes digest(32, 0x11);
  Bytes sig(512);
  int len = static_cast<int>(sig.size());
  EXPECT_EQ(EKM_BAD_ARGS, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_GHASH128, sig.data(), len));
  int none = 0;
  EXPECT_EQ(EKM_BAD_ARGS, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), none));
  EXPECT_EQ(EKM_BAD_ARGS, km.pkcs11ECDSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, nullptr, len));
  EXPECT_EQ(EKM_BAD_ALGO, km.pkcs11RSASignWithMech(digest.data(), 32, sig.data(), len, LV_HASH_DHF_ALGO_SHA224));
  EXPECT_EQ(0u, fake.calls("C_SignInit"));
  EXPECT_EQ(512, len);
  EXPECT_TRUE(km.isSessionOpen());
}

// The premaster secret on the scripted token: whatever the token answers to
// the ciphertext (a message of another length, a refusal, an error that may
// be its word on the padding) the substitute stands in with EKM_OK; only a
// key the token cannot use at all fails, with the substitute in the output.
TEST_F(KeyMgrTokenSignFake, PremasterFailuresOfTheToken)
{
  struct Row {
    const char* what;
    const char* knob;
    unsigned long value;
    int result;
    bool message;
  } rows[] = {
      {"a 48-octet message", "decrypt.len", 48, EKM_OK, true},
      {"an empty message", "decrypt.len", 0, EKM_OK, false},
      {"a 47-octet message", "decrypt.len", 47, EKM_OK, false},
      {"a 49-octet message", "decrypt.len", 49, EKM_OK, false},
      {"ciphertext refused", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_INVALID, EKM_OK, false},
      {"ciphertext length refused", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_LEN_RANGE, EKM_OK, false},
      {"general error", "rv.C_Decrypt", CKR_GENERAL_ERROR, EKM_OK, false},
      {"device error", "rv.C_Decrypt", CKR_DEVICE_ERROR, EKM_OK, false},
      {"card removed", "rv.C_Decrypt", CKR_DEVICE_REMOVED, EKM_CRD_COM, false},
      {"token gone", "rv.C_Decrypt", CKR_TOKEN_NOT_PRESENT, EKM_CRD_COM, false},
      {"session gone", "rv.C_Decrypt", CKR_SESSION_HANDLE_INVALID, EKM_CRD_COM, false},
      {"key handle gone", "rv.C_DecryptInit", CKR_KEY_HANDLE_INVALID, EKM_CRD_COM, false},
      {"key may not decrypt", "rv.C_DecryptInit", CKR_KEY_FUNCTION_NOT_PERMITTED, EKM_CRD_COM, false},
  };
  const Bytes substitute(48, 0xA5);
  const Bytes ciphertext(256, 0x33);
  Bytes fromToken(48);
  for (std::size_t i = 0; i < fromToken.size(); ++i)
    fromToken[i] = static_cast<unsigned char>('d' + i);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    KeyManager& km = decryptionKey();
    fake.set(r.knob, r.value);
    Bytes out(48, 0);
    EXPECT_EQ(r.result, km.decryptRSAPremaster(ciphertext.data(), static_cast<int>(ciphertext.size()),
                                               substitute.data(), out.data(), 48));
    EXPECT_EQ(r.message ? fromToken : substitute, out);
    EXPECT_EQ(1u, fake.calls("C_DecryptInit"));
  }
  // Without the decryption PIN the token is not asked.
  PKCS11Device::unloadHandles();
  fake.reset();
  KeyManager& km = decryptionKey();
  ASSERT_TRUE(ctx->setPIN(2, nullptr, 0));
  Bytes out(48, 0);
  EXPECT_NE(EKM_OK, km.decryptRSAPremaster(ciphertext.data(), static_cast<int>(ciphertext.size()),
                                                   substitute.data(), out.data(), 48));
  EXPECT_EQ(substitute, out);
  EXPECT_EQ(0u, fake.calls("C_DecryptInit"));
}

// The RSA-transported session key of a message on the scripted token: a key
// of the content cipher's length is installed as the token gives it; any
// other answer to the ciphertext (a message of another length, a refusal, an
// error that may be the token's word on the padding) installs one stand-in
// key with EKM_OK and leaves the report as a good answer does, so that the
// message fails only at its content, as with a wrong key. A removed card or a
// lost key answers the card error and installs nothing.
TEST_F(KeyMgrTokenSignFake, SessionKeyFailuresOfTheToken)
{
  suitetest::ScratchDir d;
  ASSERT_TRUE(suitetest::run(d, "openssl req -x509 -nodes -subj /CN=r -days 2 -newkey rsa:2048 -keyout k.pem "
                                "-outform DER -out c.der 2>/dev/null"));
  const std::shared_ptr<SignedCertificate> cert = loadCert(d.file("c.der"));
  struct Row {
    const char* what;
    const char* knob;
    unsigned long value;
    int result;
    bool message;
  } rows[] = {
      {"a 32-octet key", "decrypt.len", 32, EKM_OK, true},
      {"an empty message", "decrypt.len", 0, EKM_OK, false},
      {"a 16-octet key for AES-256", "decrypt.len", 16, EKM_OK, false},
      {"a 31-octet message", "decrypt.len", 31, EKM_OK, false},
      {"a 33-octet message", "decrypt.len", 33, EKM_OK, false},
      {"a length above the buffer", "out.mode", 2, EKM_OK, false},
      {"ciphertext refused", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_INVALID, EKM_OK, false},
      {"ciphertext length refused", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_LEN_RANGE, EKM_OK, false},
      {"general error", "rv.C_Decrypt", CKR_GENERAL_ERROR, EKM_OK, false},
      {"function failed", "rv.C_Decrypt", CKR_FUNCTION_FAILED, EKM_OK, false},
      {"device error", "rv.C_Decrypt", CKR_DEVICE_ERROR, EKM_OK, false},
      {"card removed", "rv.C_Decrypt", CKR_DEVICE_REMOVED, EKM_CRD_COM, false},
      {"token gone", "rv.C_Decrypt", CKR_TOKEN_NOT_PRESENT, EKM_CRD_COM, false},
      {"session gone", "rv.C_Decrypt", CKR_SESSION_HANDLE_INVALID, EKM_CRD_COM, false},
      {"logged out", "rv.C_Decrypt", CKR_USER_NOT_LOGGED_IN, EKM_CRD_COM, false},
      {"key handle gone", "rv.C_DecryptInit", CKR_KEY_HANDLE_INVALID, EKM_CRD_COM, false},
      {"key may not decrypt", "rv.C_DecryptInit", CKR_KEY_FUNCTION_NOT_PERMITTED, EKM_CRD_COM, false},
      {"no PKCS#1 v1.5 on the token", "rv.C_DecryptInit", CKR_MECHANISM_INVALID, EKM_CRD_COM, false},
  };
  const Bytes encrypted(256, 0x33);
  Bytes fromToken(32);
  for (std::size_t i = 0; i < fromToken.size(); ++i)
    fromToken[i] = static_cast<unsigned char>('d' + i);
  Bytes standIn;
  std::string goodReport;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    KeyManager& km = decryptionKey();
    km.encCert = cert;
    fake.set(r.knob, r.value);
    MsgCtx msg;
    SessionKeyData kd;
    kd.encryptedKey.assign(encrypted.begin(), encrypted.end());
    kd.contentAlgorithm = OID_AES256_CBC;
    const TBSCertificate& tbs = cert->tbsCertificate;
    EXPECT_EQ(r.result, km.decryptSesKey(tbs.issuer, tbs.serialNumber, &msg, kd));
    EXPECT_EQ(1u, fake.calls("C_DecryptInit"));
    const std::string report = reportText();
    if (r.result != EKM_OK) {
      // The report names the call the token failed ("rv.C_Decrypt" names C_Decrypt).
      EXPECT_EQ(0, msg.sesKeyReady);
      EXPECT_NE(std::string::npos, report.find(std::string("decryptRSA: ") + (r.knob + 3) + " ")) << report;
      continue;
    }
    ASSERT_NE(0, msg.sesKeyReady);
    ASSERT_EQ(32, msg.sesKeyLen);
    const Bytes key(msg.sesKey, msg.sesKey + 32);
    if (r.message) {
      EXPECT_EQ(fromToken, key);
      goodReport = report;
      continue;
    }
    EXPECT_NE(fromToken, key);
    // The stand-in depends on the encrypted key alone: every refusal of the
    // same ciphertext installs the same key.
    if (standIn.empty())
      standIn = key;
    EXPECT_EQ(standIn, key);
    EXPECT_EQ(goodReport, report);
  }
}

// The raw decryption on the scripted token answers as the software one does:
// a refused block, an empty message or an error that may be the token's word
// on the padding is EKM_KEY_REFUSED; only a key it cannot use is a card error.
TEST_F(KeyMgrTokenSignFake, RawDecryptionFailuresOfTheToken)
{
  struct Row {
    const char* what;
    const char* knob;
    unsigned long value;
    int result;
  } rows[] = {
      {"a 16-octet message", "decrypt.len", 16, EKM_OK},
      {"an empty message", "decrypt.len", 0, EKM_KEY_REFUSED},
      {"ciphertext refused", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_INVALID, EKM_KEY_REFUSED},
      {"general error", "rv.C_Decrypt", CKR_GENERAL_ERROR, EKM_KEY_REFUSED},
      {"card removed", "rv.C_Decrypt", CKR_DEVICE_REMOVED, EKM_CRD_COM},
      {"key may not decrypt", "rv.C_DecryptInit", CKR_KEY_FUNCTION_NOT_PERMITTED, EKM_CRD_COM},
  };
  const Bytes ciphertext(256, 0x33);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    KeyManager& km = decryptionKey();
    fake.set(r.knob, r.value);
    Bytes out(256);
    unsigned n = 256;
    EXPECT_EQ(r.result, km.pkcs11RSADecryptRaw(ciphertext.data(), static_cast<int>(ciphertext.size()), out.data(), n));
    EXPECT_EQ(r.result == EKM_OK ? 16u : 256u, n);
  }
}

TEST_F(KeyMgrTokenSignFake, EcdsaAnswerLengths)
{
  suitetest::ScratchDir d;
  ASSERT_TRUE(suitetest::run(d, "openssl req -x509 -nodes -subj /CN=e -days 2 -newkey ec -pkeyopt "
                                "ec_paramgen_curve:P-256 -keyout k.pem -outform DER -out c.der"));
  struct Row {
    const char* what;
    unsigned long length;
    int result;
  } rows[] = {{"r || s of a P-256 key", 64, EKM_OK}, {"odd", 65, EKM_CRD_COM}, {"even but not the curve's", 66,
                                                                               EKM_CRD_COM}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PKCS11Device::unloadHandles();
    fake.reset();
    fake.set("sign.len", r.length);
    KeyManager& km = loggedIn(false);
    km.signCert = loadCert(d.file("c.der"));
    const Bytes digest(32, 0x22);
    Bytes sig(80);
    int len = static_cast<int>(sig.size());
    EXPECT_EQ(r.result, km.pkcs11ECDSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
    EXPECT_EQ(r.result == EKM_OK, km.isSessionOpen());
    if (r.result == EKM_OK) {
      // The fake answers 's', 't', ...: r from octets 0-31, s from 32-63
      // (whose first octet has its high bit set, so s gains a zero).
      ASSERT_EQ(71, len);
      EXPECT_EQ((Bytes{0x30, 0x45, 0x02, 0x20, 's', 't'}), Bytes(sig.begin(), sig.begin() + 6));
      EXPECT_EQ((Bytes{0x02, 0x21, 0x00, 's' + 32}), Bytes(sig.begin() + 36, sig.begin() + 40));
      EXPECT_EQ('s' + 63, sig[70]);
    }
  }
}

TEST_F(KeyMgrTokenSignFake, KeptSessionSearchesTheKeyOnce)
{
  KeyManager& km = loggedIn(true);
  const unsigned long finds = fake.calls("C_FindObjectsInit");
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(EKM_OK, signDigest(km, false));
  EXPECT_EQ(finds + 1, fake.calls("C_FindObjectsInit"));
  EXPECT_EQ(3u, fake.calls("C_SignInit"));
  EXPECT_EQ(3u, fake.calls("C_Sign"));
  EXPECT_NE(0u, km.sgnKeyHandle);
  // A failed signature drops the handle: the next one searches again.
  fake.set("rv.C_Sign", CKR_DEVICE_ERROR);
  EXPECT_EQ(EKM_CRD_COM, signDigest(km, false));
  EXPECT_EQ(0u, km.sgnKeyHandle);
  fake.clear("rv.C_Sign");
  ASSERT_EQ(EKM_OK, km.openSessionAndLogin(1));
  ASSERT_EQ(EKM_OK, signDigest(km, false));
  EXPECT_EQ(finds + 2, fake.calls("C_FindObjectsInit"));

  // Without the kept session every signature searches.
  PKCS11Device::unloadHandles();
  fake.reset();
  KeyManager& plain = loggedIn(false);
  ASSERT_EQ(EKM_OK, signDigest(plain, false));
  ASSERT_EQ(EKM_OK, signDigest(plain, false));
  EXPECT_EQ(2u, fake.calls("C_FindObjectsInit"));
  EXPECT_EQ(0u, plain.sgnKeyHandle);
}

}  // namespace
