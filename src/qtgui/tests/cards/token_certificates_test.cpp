// Certificates and keys on the token, on SoftHSM with pkcs11-tool, openssl
// and python3-cryptography as the independent side: what the service writes
// pkcs11-tool lists (label by key usage, CKA_ID the key identifier that
// python3-cryptography computes), what pkcs11-tool writes the service finds,
// reads and deletes (both copies of a duplicate), and the RSA public keys
// equal pkcs11-tool's SubjectPublicKeyInfo (EC keys are passed over). The
// scripted fake module for a certificate value that is no certificate.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "signcert.h"
#include "subpubki.h"
#include "softhsm_fixture.h"

namespace {

constexpr const char* kPin = "123456";

// The certificate objects of `pkcs11-tool -O --type cert`: label and ID (hex).
struct ListedCert {
  std::string label, id;
};

std::vector<ListedCert> parseCerts(const std::string& text)
{
  std::vector<ListedCert> out;
  std::istringstream in(text);
  std::string line;
  auto value = [](const std::string& l) {
    std::string v = l.substr(l.find(':') + 1);
    const std::size_t a = v.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : v.substr(a);
  };
  while (std::getline(in, line)) {
    if (line.rfind("Certificate Object", 0) == 0)
      out.push_back({});
    else if (!out.empty() && line.rfind("  label:", 0) == 0)
      out.back().label = value(line);
    else if (!out.empty() && line.rfind("  ID:", 0) == 0)
      out.back().id = value(line);
  }
  return out;
}

std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// SoftHSM with the token "certs" (an RSA key pair with CKA_ID 0a, an EC key
// pair with 0b) and the empty token "empty"; openssl certificates with four
// key usages.
class TokenCertificates : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED(suitetest::run(dir, "python3 -c 'import cryptography'"), "python3-cryptography",
               "python3-cryptography");
    suitetest::writeFile(dir.file("c.cnf"),
                         "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=holder\n"
                         "[both]\nkeyUsage=digitalSignature,keyEncipherment\n"
                         "[nonRepudiation]\nkeyUsage=nonRepudiation\n"
                         "[caOnly]\nkeyUsage=keyCertSign\nbasicConstraints=CA:true\n"
                         "[none]\nsubjectKeyIdentifier=hash\n");
    std::vector<std::string> commands = {
        std::string("softhsm2-util --init-token --free --label certs --so-pin 12345678 --pin ") + kPin,
        std::string("softhsm2-util --init-token --free --label empty --so-pin 12345678 --pin ") + kPin};
    for (const char* usage : {"both", "nonRepudiation", "caOnly", "none"})
      commands.push_back(std::string("openssl req -x509 -config c.cnf -extensions ") + usage +
                         " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + usage +
                         ".key -days 30 -outform DER -out " + usage + ".der");
    const std::string failed = suitetest::runAll(dir, commands);
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_TRUE(tokenTool("--keypairgen --key-type rsa:1024 --id 0a --label rsa"));
    ASSERT_TRUE(tokenTool("--keypairgen --key-type EC:prime256v1 --id 0b --label ec"));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    select("certs");
  }

  bool tokenTool(const std::string& arguments, std::string& out, const char* token = "certs")
  {
    return tool(std::string("--token-label ") + token + " --login --pin " + kPin + " " + arguments, out);
  }
  bool tokenTool(const std::string& arguments)
  {
    std::string out;
    return tokenTool(arguments, out);
  }
  std::vector<ListedCert> listed(const char* token = "certs")
  {
    std::string out;
    EXPECT_TRUE(tokenTool("-O --type cert", out, token)) << out;
    return parseCerts(out);
  }
  void select(const char* label)
  {
    QString l = QString::fromLatin1(label), s, d, m, f;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(l, s, d, m, f));
    token.label = l;
    token.serialNumber = s;
    token.model = m;
    token.manufacturerId = f;
  }
  std::unique_ptr<SignedCertificate> certificate(const std::string& name)
  {
    const std::string der = readBytes(dir.file(name + ".der"));
    std::unique_ptr<SignedCertificate> c(new SignedCertificate);
    EXPECT_EQ(static_cast<long>(der.size()), c->readFromBuff(der.data(), static_cast<long>(der.size()), 0)) << name;
    return c;
  }
  // The key identifier of the certificate as python3-cryptography computes it.
  std::string keyIdentifierOf(const std::string& name)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir,
                               "python3 -c \"from cryptography import x509; c = x509.load_der_x509_certificate("
                               "open('" + name + ".der', 'rb').read()); "
                               "print(x509.SubjectKeyIdentifier.from_public_key(c.public_key()).digest.hex())\"",
                               out))
        << out;
    return out.substr(0, out.find('\n'));
  }

  TokenDescription token;
};

TEST_F(TokenCertificates, WrittenCertificatesAreListedByPkcs11Tool)
{
  // No session: nothing is written.
  std::unique_ptr<SignedCertificate> both = certificate("both");
  EXPECT_EQ(Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, p11.installCert(*both, QStringLiteral("Jan")));
  EXPECT_TRUE(listed().empty());

  struct Case {
    const char* file;
    QString name;
    std::string label;
  };
  const Case cases[] = {
      {"both", QStringLiteral("Jan"), "Jan-SGN_ENC"},
      {"nonRepudiation", QString::fromUtf8("Jan"), "Jan-SGN"},
      {"caOnly", QStringLiteral("Jan"), "Jan-"},
      {"none", QStringLiteral("Jan"), "Jan-UNKNOWN"},
      {"both", QString(), ""},
  };
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kPin), CKU_USER));
  for (const Case& c : cases)
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.installCert(*certificate(c.file), c.name)) << c.file;
  const std::vector<ListedCert> objects = listed();
  ASSERT_EQ(sizeof cases / sizeof cases[0], objects.size());
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    labels.push_back(objects[i].label);
    // pkcs11-tool lists them in the order SoftHSM keeps them; find each.
    bool seen = false;
    for (const Case& c : cases)
      if (c.label == objects[i].label) {
        seen = true;
        EXPECT_EQ(keyIdentifierOf(c.file), objects[i].id) << c.label;
      }
    EXPECT_TRUE(seen) << objects[i].label;
  }
  // What pkcs11-tool reads back is the certificate as written.
  std::string out;
  ASSERT_TRUE(tokenTool("--read-object --type cert --label Jan-SGN -o back.der", out)) << out;
  EXPECT_EQ(readBytes(dir.file("nonRepudiation.der")), readBytes(dir.file("back.der")));
}

TEST_F(TokenCertificates, EveryCopyIsRemoved)
{
  ASSERT_TRUE(tokenTool("--write-object both.der --type cert --label first --id 01"));
  ASSERT_TRUE(tokenTool("--write-object both.der --type cert --label second --id 02"));
  ASSERT_TRUE(tokenTool("--write-object none.der --type cert --label other --id 03"));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kPin), CKU_USER));
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.removeCert(*certificate("both")));
  std::vector<ListedCert> left = listed();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("other", left[0].label);
  // Nothing matches any more: 2, and the other certificate stays.
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.removeCert(*certificate("both")));
  EXPECT_EQ(1u, listed().size());
}

TEST_F(TokenCertificates, CertificatesWrittenByPkcs11ToolAreFoundAndRead)
{
  std::unique_ptr<SignedCertificate> both = certificate("both"), none = certificate("none");
  bool found = true;
  unsigned long count = 7;
  SignedCertificate read;
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(both.get(), found));
  EXPECT_FALSE(found);
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED, p11.readCert(&read, count));
  EXPECT_EQ(0u, count);

  ASSERT_TRUE(tokenTool("--write-object both.der --type cert --label one --id 0a"));
  p11.deinitLibrary();  // SoftHSM reads the token anew
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
  select("certs");
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(both.get(), found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(none.get(), found));
  EXPECT_FALSE(found);
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.readCert(&read, count));
  EXPECT_EQ(1u, count);
  EXPECT_TRUE(read == *both);

  // By the key's CKA_ID on the described token.
  SignedCertificate byId;
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getCertificateFromTokenByPublickKeyID(&byId, token, std::string("\x0a", 1)));
  EXPECT_TRUE(byId == *both);
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED,
            p11.getCertificateFromTokenByPublickKeyID(&byId, token, std::string("\x0c", 1)));
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED, p11.getCertificateFromTokenByPublickKeyID(&byId, token, ""));

  // Two certificates: none is read, the count tells why.
  ASSERT_TRUE(tokenTool("--write-object none.der --type cert --label two --id 0b"));
  p11.deinitLibrary();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
  select("certs");
  SignedCertificate untouched;
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED, p11.readCert(&untouched, count));
  EXPECT_EQ(2u, count);
  EXPECT_FALSE(untouched == *both);
  // With the empty token selected the other tokens are searched too.
  select("empty");
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(both.get(), found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(certificate("caOnly").get(), found));
  EXPECT_FALSE(found);
}

TEST_F(TokenCertificates, RsaPublicKeysAreThoseThatPkcs11ToolReads)
{
  std::string out;
  ASSERT_TRUE(tokenTool("--read-object --type pubkey --id 0a -o rsa.der", out)) << out;
  std::list<std::pair<std::string, std::string>> keys;
  keys.emplace_back("kept", "kept");
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getPublicKeysFromToken(keys, token));
  ASSERT_EQ(2u, keys.size());  // the EC key is passed over
  EXPECT_EQ("kept", keys.front().first);
  EXPECT_EQ(std::string("\x0a", 1), keys.back().first);
  EXPECT_EQ(hex(readBytes(dir.file("rsa.der"))), hex(keys.back().second));
  // openssl reads it as the same key.
  suitetest::writeFile(dir.file("ours.der"), keys.back().second);
  std::string a, b;
  ASSERT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in ours.der -noout -text", a)) << a;
  ASSERT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in rsa.der -noout -text", b)) << b;
  EXPECT_EQ(b, a);
  // The description's slot is found anew from its four texts.
  const int certs = p11.selectedSlotIndex();
  EXPECT_EQ(certs, token.slotIndex);
  select("empty");
  token.slotIndex = certs;
  keys.clear();
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getPublicKeysFromToken(keys, token));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(p11.selectedSlotIndex(), token.slotIndex);
}

// A user login on a session of its own to SoftHSM's module as this process
// loaded it: the other sessions of the token (the service's) see its private
// objects while it lasts.
class SoftHsmLogin {
public:
  SoftHsmLogin(const char* label, const char* pin)
  {
    handle = dlopen(cardtest::kSoftHsm, RTLD_NOW | RTLD_LOCAL);
    auto list = handle ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList")) : nullptr;
    if (list == nullptr || list(&f) != CKR_OK)
      return;
    CK_SLOT_ID slots[16];
    CK_ULONG count = 16;
    if (f->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK)
      return;
    for (CK_ULONG i = 0; i < count && session == 0; ++i) {
      CK_TOKEN_INFO info;
      if (f->C_GetTokenInfo(slots[i], &info) != CKR_OK)
        continue;
      const std::string own(reinterpret_cast<const char*>(info.label), sizeof info.label);
      if (own.substr(0, own.find_last_not_of(' ') + 1) != label)
        continue;
      if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
        session = 0;
    }
    loggedIn = session != 0 &&
               f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin)),
                          static_cast<CK_ULONG>(std::strlen(pin))) == CKR_OK;
  }
  ~SoftHsmLogin()
  {
    if (session != 0)
      f->C_CloseSession(session);
    if (handle != nullptr)
      dlclose(handle);
  }
  SoftHsmLogin(const SoftHsmLogin&) = delete;
  SoftHsmLogin& operator=(const SoftHsmLogin&) = delete;
  bool loggedIn = false;

private:
  void* handle = nullptr;
  CK_FUNCTION_LIST* f = nullptr;
  CK_SESSION_HANDLE session = 0;
};

// The token's keys, one entry per key however many public-key objects show
// it: the RSA key's public part written again under another identifier is
// the same key; a second key pair is a key more; a public key alone counts
// only while the private keys are hidden, and after the login a key shows
// under its private key's identifier.
TEST_F(TokenCertificates, KeysAreCountedOncePerKeyNotPerObject)
{
  std::string out;
  ASSERT_TRUE(tokenTool("--read-object --type pubkey --id 0a -o rsa.der", out)) << out;
  const std::string rsa = readBytes(dir.file("rsa.der"));
  const std::string id0a("\x0a", 1), id0c("\x0c", 1), id0d("\x0d", 1), id0f("\x0f", 1);
  auto keysOf = [&](std::list<std::pair<std::string, std::string>>& keys) {
    keys.clear();
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getKeysFromToken(keys, token));
  };
  // The module loaded anew, so that it reads what pkcs11-tool wrote.
  auto reload = [&] {
    p11.deinitLibrary();
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    select("certs");
  };
  auto objects = [&] {
    std::list<std::pair<std::string, std::string>> keys;
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getPublicKeysFromToken(keys, token));
    return keys.size();
  };
  std::list<std::pair<std::string, std::string>> keys;
  keysOf(keys);
  ASSERT_EQ(1u, keys.size());  // the EC key is passed over
  EXPECT_EQ(id0a, keys.front().first);
  EXPECT_EQ(hex(rsa), hex(keys.front().second));

  // The same public key twice: two objects, one key.
  ASSERT_TRUE(tokenTool("--write-object rsa.der --type pubkey --id 0c --label again", out)) << out;
  reload();
  EXPECT_EQ(2u, objects());
  keysOf(keys);
  ASSERT_EQ(1u, keys.size());
  EXPECT_TRUE(keys.front().first == id0a || keys.front().first == id0c) << hex(keys.front().first);
  EXPECT_EQ(hex(rsa), hex(keys.front().second));

  // A public key without a private key: a key while the private keys are
  // hidden, none beside them.
  ASSERT_EQ("", suitetest::runAll(dir, {"openssl genrsa -out alone.key 1024",
                                        "openssl rsa -in alone.key -pubout -outform DER -out alone.der"}));
  ASSERT_TRUE(tokenTool("--write-object alone.der --type pubkey --id 0f --label alone", out)) << out;
  reload();
  EXPECT_EQ(3u, objects());
  keysOf(keys);
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(1, std::count_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == id0f; }));
  {
    SoftHsmLogin login("certs", kPin);
    ASSERT_TRUE(login.loggedIn);
    keysOf(keys);
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(id0a, keys.front().first) << "the private key's identifier";
    EXPECT_EQ(hex(rsa), hex(keys.front().second));
  }

  // A second key pair is a second key, before the login and after it.
  ASSERT_TRUE(tokenTool("--keypairgen --key-type rsa:1024 --id 0d --label second", out)) << out;
  reload();
  keysOf(keys);
  EXPECT_EQ(3u, keys.size());
  {
    SoftHsmLogin login("certs", kPin);
    ASSERT_TRUE(login.loggedIn);
    keysOf(keys);
    ASSERT_EQ(2u, keys.size());
    std::vector<std::string> ids;
    for (const auto& k : keys)
      ids.push_back(k.first);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<std::string>{id0a, id0d}), ids);
  }
}

// Objects that no real token would hand out, from the fake module: every
// search finds one object, every attribute value is "attr.len" bytes.
class FakeTokenObjects : public ::testing::Test {
protected:
  void SetUp() override
  {
    void* fake = dlopen(FAKEP11_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, fake) << dlerror();
    auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "fakep11_reset"));
    set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
    ASSERT_TRUE(reset != nullptr && set != nullptr);
    reset();
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString::fromLatin1(FAKEP11_PATH)));
    QList<TokenDescription> tokens;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
    ASSERT_EQ(1, tokens.size());
    token = tokens.first();
  }
  void TearDown() override
  {
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  void (*set)(const char*, unsigned long) = nullptr;
  TokenDescription token;
};

TEST_F(FakeTokenObjects, ValueThatIsNoCertificateIsNotLoaded)
{
  SignedCertificate read;
  unsigned long count = 0;
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED, p11.readCert(&read, count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(Pkcs11Utils::P11R_USER_CERT_NOT_LOADED,
            p11.getCertificateFromTokenByPublickKeyID(&read, token, std::string("\x01", 1)));
  bool found = true;
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.findUserQualCert(&read, found));
  EXPECT_FALSE(found);
}

TEST_F(FakeTokenObjects, OversizedModulusIsPassedOver)
{
  struct Case {
    unsigned long length;
    std::size_t keys;
  };
  const Case cases[] = {{100, 1}, {2048, 1}, {2049, 0}, {3000, 0}};
  for (const Case& c : cases) {
    set("attr.len", c.length);
    std::list<std::pair<std::string, std::string>> keys;
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getPublicKeysFromToken(keys, token)) << c.length;
    ASSERT_EQ(c.keys, keys.size()) << c.length;
    if (c.keys == 0)
      continue;
    EXPECT_EQ(c.length, keys.front().first.size());
    SubPubKeyInfo info;
    const std::string& der = keys.front().second;
    EXPECT_EQ(static_cast<long>(der.size()), info.readFromBuff(der.data(), static_cast<long>(der.size()), 0));
    EXPECT_TRUE(info.isRsaKey()) << c.length;
  }
}

}  // namespace
