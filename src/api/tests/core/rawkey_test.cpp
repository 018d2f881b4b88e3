// The verification times of a context and the raw-key operations, checked
// against the openssl command line: raw signatures equal `pkeyutl -sign`
// (PKCS#1 v1.5 is deterministic) and pass `pkeyutl -verify`, a SoftHSM token
// hashes and signs in one mechanism, `pkeyutl -encrypt` output decrypts, and
// the ECIES secret equals `pkeyutl -derive` through the X9.63 SHA-256 KDF
// computed in Python.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/api/tests/cms/smime_testutil.h"
#include "src/api/messages/addrlist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace {

using smimetest::KeyCtx;
using smimetest::Material;

std::string bytesOf(const void* p, long n) { return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)); }

Material& material()
{
  static Material m;
  return m;
}

// A software-key context that may sign and decrypt.
struct RawCtx : KeyCtx {
  RawCtx(const Material& m, const std::string& name) : KeyCtx(m, name)
  {
    ctx.authDone = 1;
    ctx.funAvailable = 0xF;
    ctx.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_DEC_KEY;
    ctx.keyManager.encCert = ctx.keyManager.signCert;
  }
};

// A buffer handed out by the interface, released at the end.
struct Out {
  ~Out()
  {
    if (p != nullptr)
      (void)mrvDeleteBufferAPI(p, n);
  }
  std::string str() const { return p != nullptr ? bytesOf(p, n) : std::string(); }
  void* p = nullptr;
  long n = 0;
};

// ---- verification times

TEST(VerifyTime, SetGetAndRemove)
{
  MRVctx ctx;
  long f[6] = {-1, -1, -1, -1, -1, -1};
  auto get = [&] { return mrvGetVerifyTime(&ctx, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]); };
  EXPECT_EQ(0, get());
  EXPECT_EQ(-1, f[0]) << "no time: the outputs stay as they were";

  ASSERT_EQ(0, mrvSetVerifyTime(&ctx, 2024, 1, 30, 23, 59, 59));
  ASSERT_EQ(0, get());
  EXPECT_EQ((std::vector<long>{2024, 1, 30, 23, 59, 59}), std::vector<long>(f, f + 6));

  struct Bad {
    const char* name;
    long v[6];
  };
  const Bad bad[] = {
      {"month 13", {2024, 13, 1, 0, 0, 0}},   {"day 32", {2024, 1, 32, 0, 0, 0}},
      {"hour 24", {2024, 1, 1, 24, 0, 0}},    {"minute 60", {2024, 1, 1, 0, 60, 0}},
      {"second 60", {2024, 1, 1, 0, 0, 60}},  {"negative minute", {2024, 1, 1, 0, -1, 0}},
      {"negative year", {-1, 1, 1, 0, 0, 0}}, {"month 0", {2024, 0, 5, 0, 0, 0}},
      {"day 0", {2024, 5, 0, 0, 0, 0}},
      // A day the month does not have is refused too.
      {"30 February", {2024, 2, 30, 0, 0, 0}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(20, mrvSetVerifyTime(&ctx, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5]));
    ASSERT_EQ(0, get());
    EXPECT_EQ(2024, f[0]);
    EXPECT_EQ(30, f[2]) << "the previous time is kept";
  }

  ASSERT_EQ(0, mrvSetVerifyTime(&ctx, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(nullptr, ctx.verifyTime);
  long g[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(0, mrvGetVerifyTime(&ctx, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]));
  EXPECT_EQ(7, g[0]);

  // The current time has its own slot, and no reader.
  ASSERT_EQ(0, mrvSetCurrentTime(&ctx, 2030, 1, 2, 3, 4, 5));
  ASSERT_NE(nullptr, ctx.currentTime);
  EXPECT_EQ(2030, ctx.currentTime->year);
  EXPECT_EQ(nullptr, ctx.verifyTime);
  EXPECT_EQ(20, mrvSetCurrentTime(&ctx, 2030, 1, 2, 3, 4, 61));
  EXPECT_EQ(2030, ctx.currentTime->year);
  ASSERT_EQ(0, mrvSetCurrentTime(&ctx, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(nullptr, ctx.currentTime);

  EXPECT_EQ(20, mrvSetVerifyTime(nullptr, 2024, 1, 1, 0, 0, 0));
  EXPECT_EQ(20, mrvGetVerifyTime(&ctx, nullptr, &f[1], &f[2], &f[3], &f[4], &f[5]));
  char notACtx[32] = "not a context";
  EXPECT_EQ(21, mrvSetCurrentTime(reinterpret_cast<MRVctx*>(notACtx), 2024, 1, 1, 0, 0, 0));
}

// ---- raw signatures with software keys

class RawSoft : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(material().failed.empty()) << material().failed; }
  const suitetest::ScratchDir& dir() const { return material().dir; }
  std::string file(const std::string& name) const { return dir().file(name); }
  void write(const std::string& name, const std::string& data) const { suitetest::writeFile(file(name), data); }
  std::string read(const std::string& name) const { return suitetest::readFile<std::string>(file(name)); }
  bool run(const std::string& command) const
  {
    std::string out;
    const bool ok = suitetest::run(dir(), command, out);
    if (!ok)
      ADD_FAILURE() << command << "\n" << out;
    return ok;
  }
  std::string digest(const std::string& algo, const std::string& data) const
  {
    write("d.in", data);
    run("openssl dgst -" + algo + " -binary -out d.out d.in");
    return read("d.out");
  }
};

// Modes 0 and 1 on RSA: exactly the signature openssl makes, verified by
// openssl too.
TEST_F(RawSoft, RsaModesEqualOpensslSignatures)
{
  RawCtx k(material(), "rsa");
  const std::string message = "raw signature input";
  const std::string sha256 = digest("sha256", message);
  // A DigestInfo of SHA-256, as a caller of mode 0 supplies it.
  const std::string digestInfo = std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                                             19) + sha256;
  struct Case {
    const char* name;
    RawSigMode mode;
    HashAlgo hash;
    std::string data;
    std::string pkeyopt;
  };
  const std::vector<Case> cases = {
      {"mode 0, the bytes as given", RAW_SIG_DATA, HASH_ALGO_NONE, digestInfo, ""},
      {"mode 0, short arbitrary bytes", RAW_SIG_DATA, HASH_ALGO_NONE, "abc", ""},
      {"mode 1, SHA-256", RAW_SIG_DIGEST, HASH_ALGO_SHA256, sha256, "-pkeyopt digest:sha256"},
      {"mode 1, SHA-1", RAW_SIG_DIGEST, HASH_ALGO_SHA1, digest("sha1", message), "-pkeyopt digest:sha1"},
      {"mode 1, SHA-512", RAW_SIG_DIGEST, HASH_ALGO_SHA512, digest("sha512", message), "-pkeyopt digest:sha512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Out sig;
    ASSERT_EQ(0, mrvSignRawMem(&k.ctx, c.mode, c.hash, c.data.data(), static_cast<long>(c.data.size()), &sig.p,
                               &sig.n));
    write("raw.in", c.data);
    write("raw.sig", sig.str());
    ASSERT_TRUE(run("openssl pkeyutl -sign -inkey rsa.key " + c.pkeyopt + " -in raw.in -out ossl.sig"));
    EXPECT_EQ(read("ossl.sig"), sig.str());
    EXPECT_TRUE(run("openssl pkeyutl -verify -certin -inkey rsa.crt " + c.pkeyopt + " -in raw.in -sigfile raw.sig"));
  }
}

TEST_F(RawSoft, EcDigestSignatureVerifies)
{
  RawCtx k(material(), "ec");
  const std::string sha256 = digest("sha256", "ec raw");
  Out sig;
  ASSERT_EQ(0, mrvSignRawMem(&k.ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, sha256.data(), 32, &sig.p, &sig.n));
  write("ec.in", sha256);
  write("ec.sig", sig.str());
  EXPECT_TRUE(run("openssl pkeyutl -verify -certin -inkey ec.crt -in ec.in -sigfile ec.sig"));
  // The mode does not matter for EC keys; a digest of another length does.
  Out again;
  EXPECT_EQ(0, mrvSignRawMem(&k.ctx, RAW_SIG_DATA, HASH_ALGO_SHA256, sha256.data(), 32, &again.p, &again.n));
  Out wrong;
  EXPECT_EQ(141, mrvSignRawMem(&k.ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, sha256.data(), 20, &wrong.p, &wrong.n));
  EXPECT_EQ(nullptr, wrong.p);
}

TEST_F(RawSoft, SignatureRefusals)
{
  RawCtx k(material(), "rsa");
  const std::string d32(32, '\x01');
  struct Case {
    const char* name;
    RawSigMode mode;
    HashAlgo hash;
    long length;
    int result;
  };
  const Case cases[] = {
      {"digest shorter than SHA-256", RAW_SIG_DIGEST, HASH_ALGO_SHA256, 20, 20},
      {"mode 2 does not exist", static_cast<RawSigMode>(2), HASH_ALGO_SHA256, 32, 141},
      {"mode 3 needs a token", RAW_SIG_MESSAGE, HASH_ALGO_SHA256, 32, 20},
      {"no data", RAW_SIG_DATA, HASH_ALGO_NONE, 0, 20},
      {"a count above 32 bits", RAW_SIG_DATA, HASH_ALGO_NONE, static_cast<long>(INT_MAX) + 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Out sig;
    EXPECT_EQ(c.result, mrvSignRawMem(&k.ctx, c.mode, c.hash, d32.data(), c.length, &sig.p, &sig.n));
    EXPECT_EQ(nullptr, sig.p);
  }

  Out sig;
  // Before an authentication every signature answers 22, these too.
  k.ctx.authDone = 0;
  EXPECT_EQ(22, mrvSignRawMem(&k.ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, d32.data(), 32, &sig.p, &sig.n));
  EXPECT_EQ(nullptr, sig.p);
  k.ctx.authDone = 1;
  k.ctx.funAvailable = 0x5;
  EXPECT_EQ(25, mrvSignRawMem(&k.ctx, RAW_SIG_DATA, HASH_ALGO_NONE, d32.data(), 32, &sig.p, &sig.n));
  k.ctx.funAvailable = 0xF;
  k.ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY);
  EXPECT_EQ(30, mrvSignRawMem(&k.ctx, RAW_SIG_DATA, HASH_ALGO_NONE, d32.data(), 32, &sig.p, &sig.n));
  k.ctx.keyManager.keyFlags |= KMF_SIGN_KEY;
  // The remote services sign message digests only: nothing is handed out.
  for (KDEV remote : {KDEV_TOLVO, KDEV_VARDO}) {
    k.ctx.keyManager.deviceType = remote;
    EXPECT_EQ(137, mrvSignRawMem(&k.ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, d32.data(), 32, &sig.p, &sig.n));
    EXPECT_EQ(nullptr, sig.p);
  }
  EXPECT_EQ(20, mrvSignRawMem(nullptr, RAW_SIG_DATA, HASH_ALGO_NONE, d32.data(), 32, &sig.p, &sig.n));
}

// ---- raw decryption and the ECIES secret

TEST_F(RawSoft, DecryptsOpensslEncryption)
{
  RawCtx k(material(), "rsa");
  write("secret.bin", std::string("session key 0123456789abcdef", 28));
  ASSERT_TRUE(run("openssl pkeyutl -encrypt -certin -inkey rsa.crt -in secret.bin -out secret.enc"));
  const std::string enc = read("secret.enc");
  ASSERT_EQ(256u, enc.size());
  Out plain;
  ASSERT_EQ(0, mrvDecryptRawMem(&k.ctx, enc.data(), static_cast<long>(enc.size()), &plain.p, &plain.n));
  EXPECT_EQ(read("secret.bin"), plain.str());

  struct Case {
    const char* name;
    std::string input;
    int result;
  };
  std::string flipped = enc;
  flipped[100] ^= 0x40;
  const Case cases[] = {
      {"a changed ciphertext", flipped, 80},
      {"longer than the modulus", enc + "x", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Out out;
    EXPECT_EQ(c.result, mrvDecryptRawMem(&k.ctx, c.input.data(), static_cast<long>(c.input.size()), &out.p, &out.n));
    EXPECT_EQ(nullptr, out.p);
  }
  Out out;
  EXPECT_EQ(20, mrvDecryptRawMem(&k.ctx, enc.data(), -1, &out.p, &out.n));
  k.ctx.authDone = 0;
  EXPECT_EQ(22, mrvDecryptRawMem(&k.ctx, enc.data(), static_cast<long>(enc.size()), &out.p, &out.n));
  k.ctx.authDone = 1;
  k.ctx.funAvailable = 0x7;
  EXPECT_EQ(25, mrvDecryptRawMem(&k.ctx, enc.data(), static_cast<long>(enc.size()), &out.p, &out.n));
  k.ctx.funAvailable = 0xF;
  k.ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_DEC_KEY);
  EXPECT_EQ(30, mrvDecryptRawMem(&k.ctx, enc.data(), static_cast<long>(enc.size()), &out.p, &out.n));
  EXPECT_EQ(nullptr, out.p);
}

TEST_F(RawSoft, EciesSecretEqualsX963OfOpensslDerive)
{
  RawCtx k(material(), "ec");
  ASSERT_TRUE(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out peer.key && "
                  "openssl pkey -in peer.key -pubout -outform DER -out peer.der && "
                  "openssl x509 -in ec.crt -pubkey -noout > ec.pub && "
                  "openssl pkeyutl -derive -inkey peer.key -peerkey ec.pub -out z.bin"));
  const std::string peer = read("peer.der");
  for (int bits : {128, 256, 384}) {
    SCOPED_TRACE(bits);
    Out secret;
    ASSERT_EQ(0, mrvGenerateSecretECIESMem(&k.ctx, peer.data(), static_cast<long>(peer.size()), bits, &secret.p,
                                           &secret.n));
    ASSERT_EQ(bits / 8, secret.n);
    ASSERT_TRUE(run("/usr/bin/python3 -c \"import hashlib,sys; z=open('z.bin','rb').read(); n=" + std::to_string(bits / 8) +
                    "; k=b''.join(hashlib.sha256(z+i.to_bytes(4,'big')).digest() for i in range(1,(n+31)//32+1));"
                    " open('kdf.bin','wb').write(k[:n])\""));
    EXPECT_EQ(read("kdf.bin"), secret.str());
  }

  ASSERT_TRUE(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out far.key && "
                  "openssl pkey -in far.key -pubout -outform DER -out far.der"));
  const std::string far = read("far.der");
  Out out;
  EXPECT_GT(mrvGenerateSecretECIESMem(&k.ctx, far.data(), static_cast<long>(far.size()), 256, &out.p, &out.n), 10)
      << "a peer key of another curve";
  EXPECT_EQ(20, mrvGenerateSecretECIESMem(&k.ctx, "\x30\x03\x02\x01\x01", 5, 256, &out.p, &out.n));
  EXPECT_EQ(20, mrvGenerateSecretECIESMem(&k.ctx, peer.data(), static_cast<long>(peer.size()), 0, &out.p, &out.n));
  k.ctx.authDone = 0;
  EXPECT_EQ(22, mrvGenerateSecretECIESMem(&k.ctx, peer.data(), static_cast<long>(peer.size()), 256, &out.p, &out.n))
      << "before an authentication";
  EXPECT_EQ(nullptr, out.p);
}

// Every entry point of this file with a null and a foreign handle: 20 and
// 21, the foreign memory untouched and nothing handed out.
TEST(RawEntryPoints, RefuseBadHandles)
{
  long f[6] = {};
  void* out = nullptr;
  long n = 0;
  CertificateList* certs = nullptr;
  const char data[32] = {};
  struct Row {
    const char* name;
    std::function<int(MRVctx*)> call;
  };
  const std::vector<Row> rows = {
      {"mrvSetVerifyTime", [&](MRVctx* c) { return mrvSetVerifyTime(c, 2024, 1, 1, 0, 0, 0); }},
      {"mrvSetCurrentTime", [&](MRVctx* c) { return mrvSetCurrentTime(c, 2024, 1, 1, 0, 0, 0); }},
      {"mrvGetVerifyTime", [&](MRVctx* c) { return mrvGetVerifyTime(c, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]); }},
      {"mrvSignRawMem",
       [&](MRVctx* c) { return mrvSignRawMem(c, RAW_SIG_DATA, HASH_ALGO_NONE, data, 32, &out, &n); }},
      {"mrvDecryptRawMem", [&](MRVctx* c) { return mrvDecryptRawMem(c, data, 32, &out, &n); }},
      {"mrvGenerateSecretECIESMem",
       [&](MRVctx* c) { return mrvGenerateSecretECIESMem(c, data, 32, 128, &out, &n); }},
      {"mrvGetRecipientCertificates", [&](MRVctx* c) { return mrvGetRecipientCertificates(c, "a@b.pl", &certs); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(20, r.call(nullptr));
    char foreign[64] = "no context here";
    const std::string before(foreign, sizeof foreign);
    EXPECT_EQ(21, r.call(reinterpret_cast<MRVctx*>(foreign)));
    EXPECT_EQ(before, std::string(foreign, sizeof foreign));
  }
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, certs);
}

// ---- mode 3 on a token

inline constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";

// A SoftHSM token "raw" holding an RSA key with its certificate under PIN
// 1234.
class TokenMaterial {
public:
  TokenMaterial()
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    const std::string tool = std::string("pkcs11-tool --module ") + kModule + " --login --pin 1234 --token-label raw ";
    const std::vector<std::string> commands = {
        "mkdir -p tokens",
        "softhsm2-util --init-token --free --label raw --so-pin 12345678 --pin 1234",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 30 "
        "-out ca.crt",
        tool + "--keypairgen --key-type rsa:2048 --id 01 --label k01",
        tool + "--read-object --type pubkey --id 01 -o pub.der",
        "openssl pkey -pubin -inform DER -in pub.der -out pub.pem",
        "openssl req -new -newkey rsa:2048 -nodes -keyout t.key -subj /CN=u -out t.csr",
        "printf 'keyUsage=digitalSignature\\n' > ext.cnf",
        "openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey pub.pem -subj /CN=raw "
        "-extfile ext.cnf -outform DER -out cert.der",
        tool + "--write-object cert.der --type cert --id 01 --label c01",
    };
    failed = suitetest::runAll(dir, commands);
    PKCS11Device::unloadHandles();
  }
  ~TokenMaterial() { PKCS11Device::unloadHandles(); }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

std::string le8(std::int64_t v)
{
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

TEST(RawToken, MessageModeHashesAndSignsOnTheToken)
{
  TokenMaterial m;
  ASSERT_TRUE(m.failed.empty()) << m.failed;
  suitetest::ScratchDir home;
  suitetest::EnvScope homeEnv("HOME", home.path().c_str());
  suitetest::EnvScope runEnv("XDG_RUNTIME_DIR", home.path().c_str());

  MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS11);
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("RAW_TOKEN")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kModule)));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(0)));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("raw")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
  MRVctx* ctx = nullptr;
  // A token profile initialises with 2: the PIN is still to come.
  ASSERT_EQ(2, mrvInitEx(&ctx, p));
  ASSERT_NE(nullptr, ctx);
  struct End {
    ~End() { (void)mrvDeinit(c); }
    MRVctx* c;
  } end{ctx};
  ctx->keepPins = true;
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, "1234"));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0));

  const std::string message = "hashed and signed by the token";
  suitetest::writeFile(m.dir.file("msg.bin"), message);
  struct Case {
    HashAlgo hash;
    const char* name;
  };
  for (const Case& c : {Case{HASH_ALGO_SHA256, "sha256"}, Case{HASH_ALGO_SHA512, "sha512"}}) {
    SCOPED_TRACE(c.name);
    Out sig;
    ASSERT_EQ(0, mrvSignRawMem(ctx, RAW_SIG_MESSAGE, c.hash, message.data(), static_cast<long>(message.size()),
                               &sig.p, &sig.n));
    suitetest::writeFile(m.dir.file("msg.sig"), sig.str());
    std::string out;
    EXPECT_TRUE(suitetest::run(m.dir,
                               std::string("openssl dgst -") + c.name + " -verify pub.pem -signature msg.sig msg.bin",
                               out))
        << out;
  }
  // Modes 0 and 1 use the token's raw mechanism.
  const std::string sha256 = suitetest::runCommand("printf '%s' '" + message + "' | openssl dgst -sha256 -binary");
  ASSERT_EQ(32u, sha256.size());
  Out sig;
  ASSERT_EQ(0, mrvSignRawMem(ctx, RAW_SIG_DIGEST, HASH_ALGO_SHA256, sha256.data(), 32, &sig.p, &sig.n));
  suitetest::writeFile(m.dir.file("msg.sig"), sig.str());
  std::string out;
  EXPECT_TRUE(suitetest::run(m.dir, "openssl dgst -sha256 -verify pub.pem -signature msg.sig msg.bin", out)) << out;
  // A hash without a mechanism is an internal error.
  Out none;
  EXPECT_EQ(141, mrvSignRawMem(ctx, RAW_SIG_MESSAGE, HASH_ALGO_MD5, message.data(), static_cast<long>(message.size()),
                               &none.p, &none.n));
  EXPECT_EQ(nullptr, none.p);
}

}  // namespace
