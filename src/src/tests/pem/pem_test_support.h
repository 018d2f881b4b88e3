// Material of the RFC 1421 message tests: a small PKI made with libcrypto (an
// EC root with its CRL, RSA, DSA and EC users whose certificates carry 16-,
// 20- and top-bit 8-octet serials), a core context holding one user's key as
// a software key, an independent reader of the message text, and the openssl
// command line as the oracle of what protect writes.
#pragma once

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/src/pem/pemanalyzer.h"
#include "dsapukey.h"
#include "rsaprkey.h"
#include "pkcs8.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msginfo.h"
#include "src/src/tests/validation/certpath_support.h"
#include "suite_cli.h"

namespace pemtest {

using namespace certpath_test;

inline std::string slurp(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void spill(const std::string& path, const std::string& data)
{
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string hex(const std::string& b)
{
  static const char* d = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : b) {
    o += d[c >> 4];
    o += d[c & 15];
  }
  return o;
}

// A DSA key over fresh 2048-bit parameters with a subgroup of `qBits`.
inline Key dsaKey(int qBits)
{
  EVP_PKEY* params = nullptr;
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  if (pc != nullptr && EVP_PKEY_paramgen_init(pc) > 0 && EVP_PKEY_CTX_set_dsa_paramgen_bits(pc, 2048) > 0 &&
      EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pc, qBits) > 0)
    EVP_PKEY_paramgen(pc, &params);
  EVP_PKEY_CTX_free(pc);
  if (params != nullptr) {
    EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
    if (kc != nullptr && EVP_PKEY_keygen_init(kc) > 0)
      EVP_PKEY_keygen(kc, &key);
    EVP_PKEY_CTX_free(kc);
    EVP_PKEY_free(params);
  }
  return Key(key, KeyFree());
}

// One certificate holder: key, certificate (with the serial given in hex) and
// their files for the command line.
struct Party {
  std::string name;
  Key key;
  Cert cert;
  std::shared_ptr<SignedCertificate> ours;
  std::string keyFile, pubFile, certFile;
  std::string pkcs8;  // DER PrivateKeyInfo
};

class Pki {
public:
  Pki()
  {
    rootKey = ecKey();
    CertSpec r = plan("Dud Root", 1);
    r.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(r, rootKey, nullptr, nullptr);
    crl = makeCrl(CrlSpec{}, root, rootKey);
    rsa2048 = party("rsa2048", rsaKey(2048), "7F" + std::string(30, '1'));
    rsa4096 = party("rsa4096", rsaKey(4096), "6E" + std::string(38, '2'));
    dsa = party("dsa", dsaKey(256), "F1" + std::string(14, '3'));
    ec = party("ec", ecKey(), "0A");
    rec1 = party("rec1", rsaKey(2048), "5D" + std::string(38, '4'));
    rec2 = party("rec2", rsaKey(2048), "C3" + std::string(14, '5'));
  }

  Party party(const std::string& name, const Key& key, const std::string& serialHex)
  {
    Party p;
    p.name = name;
    p.key = key;
    CertSpec s = plan(name + " user", 2, false);
    s.keyUsage = "critical,digitalSignature,nonRepudiation,keyEncipherment";
    Cert c = makeCert(s, key, root, rootKey);
    BIGNUM* bn = nullptr;
    BN_hex2bn(&bn, serialHex.c_str());
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_set_serialNumber(c.get(), serial);
    ASN1_INTEGER_free(serial);
    BN_free(bn);
    X509_sign(c.get(), rootKey.get(), EVP_sha256());
    p.cert = c;
    p.ours = ours(c);
    p.keyFile = dir.path + "/" + name + ".key";
    p.pubFile = dir.path + "/" + name + ".pub";
    p.certFile = dir.path + "/" + name + ".crt";
    FILE* f = std::fopen(p.keyFile.c_str(), "w");
    PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen(p.pubFile.c_str(), "w");
    PEM_write_PUBKEY(f, key.get());
    std::fclose(f);
    appendPem(p.certFile, c);
    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key.get());
    const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
    if (n > 0)
      p.pkcs8.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(p8);
    return p;
  }

  TempDir dir;
  Key rootKey;
  Cert root;
  Crl crl;
  Party rsa2048, rsa4096, dsa, ec, rec1, rec2;
};

// The PKI of the whole test program, made once.
inline Pki& pki()
{
  // The PKI is never destroyed (objects of the whole program point into it);
  // its directory of key files is removed at exit all the same.
  static Pki* p = [] {
    Pki* made = new Pki();
    static std::string madeDir = made->dir.path;
    std::atexit([] {
      if (!madeDir.empty())
        std::system(("rm -rf '" + madeDir + "'").c_str());
    });
    return made;
  }();
  return *p;
}

// A core context for `user`: its key as the software signing and decryption
// key, its certificate as signing and encryption certificate, the root
// trusted with its CRL, no network, signatures verified for two days ago.
class UserCtx {
public:
  // `decrypter`, when given, holds the separate RSA encryption key and
  // certificate (a DSA signer needs one to receive).
  UserCtx(const Party& user, int addSigner = 1, bool encryptionCert = true, const Party* decrypter = nullptr)
  {
    Pki& k = pki();
    KeyManager& km = ctx.keyManager;
    PrivateKeyInfo info;
    EXPECT_GT(info.readFromBuff(user.pkcs8.data(), static_cast<long>(user.pkcs8.size()), 0), 0) << user.name;
    if (EVP_PKEY_get_base_id(user.key.get()) == EVP_PKEY_DSA) {
      auto key = std::make_unique<DSAPrivateKey>();
      EXPECT_EQ(0, info.getDSA(*key));
      km.dsaKey = std::move(key);
    } else {
      EXPECT_EQ(0, km.loadSoftwareKey(reinterpret_cast<const unsigned char*>(user.pkcs8.data()), user.pkcs8.size()))
          << user.name;
    }
    km.signCert = std::make_shared<SignedCertificate>(*user.ours);
    if (encryptionCert)
      km.encCert = km.signCert;
    if (decrypter != nullptr) {
      PrivateKeyInfo enc;
      EXPECT_GT(enc.readFromBuff(decrypter->pkcs8.data(), static_cast<long>(decrypter->pkcs8.size()), 0), 0);
      auto key = std::make_unique<RSAPrivateKey>();
      EXPECT_EQ(0, enc.getRSA(*key));
      km.encRsaKey = std::move(key);
      km.encCert = std::make_shared<SignedCertificate>(*decrypter->ours);
    }
    km.signKeyScheme = KeyManager::getKeyScheme(*km.signCert);
    ctx.userCert = new SignedCertificate(*user.ours);
    km.certsWithDesc.push_back({ours(k.root), KeyManager::KML_USER_LIST});
    SignedCertRevList* c = oursCrl(k.crl);
    if (c != nullptr && ctx.revManager.insertNonVer(c) == 0)
      delete c;
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.cfgManager.setIntOpt(2, addSigner, true);
    X509time t;
    t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
    ctx.verifyTime = new ASNgenTime();
    ctx.verifyTime->assign(t);
  }
  // Signs with this hash from now on (PKCS#1 v1.5 for RSA keys).
  void useHash(LvHashAlgo hash, bool dsa = false)
  {
    AlgorithmIdentifier id;
    if (dsa)
      id.buildDsaSignAlgoId(hash);
    else
      id.buildRsaPkcsV15SignAlgoId(hash);
    ctx.cfgManager.setSignatureAlgorithmIdentifier(id, true, true);
  }
  std::string report() const
  {
    return ctx.reportMem.len > 0 ? std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf),
                                               static_cast<std::size_t>(ctx.reportMem.len))
                                 : std::string();
  }
  MRVctx ctx;
};

// A growable output whose bytes can be read back.
class Out : public MemFile {
public:
  std::string text() const
  {
    return len > 0 ? std::string(reinterpret_cast<const char*>(pBuf), static_cast<std::size_t>(len)) : "";
  }
};

// A message read back by a reader of its own: the header fields with their
// continuation lines joined (line ends and indentation removed), the body.
struct Parsed {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  std::size_t headerEnd = 0;
  bool ok = false;
  std::vector<std::string> all(const std::string& name) const
  {
    std::vector<std::string> v;
    for (const auto& f : fields)
      if (f.first == name)
        v.push_back(f.second);
    return v;
  }
  std::string one(const std::string& name) const
  {
    const auto v = all(name);
    return v.size() == 1 ? v[0] : std::string();
  }
};

inline Parsed parseMessage(const std::string& m)
{
  Parsed p;
  const std::string begin = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n";
  const std::string end = "\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
  if (m.compare(0, begin.size(), begin) != 0)
    return p;
  std::size_t at = begin.size();
  for (;;) {
    const std::size_t eol = m.find("\r\n", at);
    if (eol == std::string::npos)
      return p;
    const std::string line = m.substr(at, eol - at);
    at = eol + 2;
    if (line.empty())
      break;
    const std::size_t colon = line.find(':');
    if (line[0] == ' ' || colon == std::string::npos) {
      if (p.fields.empty())
        return p;
      p.fields.back().second += line[0] == ' ' ? line.substr(1) : line;
    } else {
      std::string v = line.substr(colon + 1);
      if (!v.empty() && v[0] == ' ')
        v.erase(0, 1);
      p.fields.emplace_back(line.substr(0, colon), v);
    }
  }
  p.headerEnd = at;
  // An empty body: the END line follows the blank line at once.
  if (m.compare(at, std::string::npos, end, 2, std::string::npos) == 0) {
    p.ok = true;
    return p;
  }
  if (m.size() < at + end.size() || m.compare(m.size() - end.size(), end.size(), end) != 0)
    return p;
  p.body = m.substr(at, m.size() - end.size() - at);
  p.ok = true;
  return p;
}

inline std::string unbase64(const std::string& text)
{
  std::string clean;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ')
      clean += c;
  std::string out((clean.size() / 4) * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0)
    return std::string();
  std::size_t pad = 0;
  if (!clean.empty() && clean.back() == '=')
    pad = clean.size() >= 2 && clean[clean.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

struct Analysed {
  int init = -1;
  int analyse = -1;
};

// init and start_analize over a whole message.
inline Analysed analyse(MemFile& in, PEMinfo& info)
{
  Analysed a;
  PEManalyzer an;
  in.set_pos(0);
  a.init = an.init(&in);
  if (a.init == 0)
    a.analyse = an.start_analize(&info);
  return a;
}

}  // namespace pemtest
