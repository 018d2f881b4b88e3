// libcrypto as the independent oracle of the card crypto tests: hex helpers,
// raw block-cipher modes (single DES through the legacy provider) and the
// block-cipher MAC constructions built from them.
#ifndef LIBSMARTCARD_TESTS_SM_ORACLE_H
#define LIBSMARTCARD_TESTS_SM_ORACLE_H

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "sc_crypto.h"
#include "suite_ossl.h"

namespace smoracle {

using Bytes = std::vector<unsigned char>;

inline Bytes unhex(const std::string& h) {
  Bytes out;
  std::string digits;
  for (char c : h)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string hex(const unsigned char* p, size_t n) {
  std::string s;
  char cell[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, "%02x", p[i]);
    s += cell;
  }
  return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// Loads the legacy provider (single DES) next to the default one, once.
inline bool legacyLoaded() {
  static suitetest::LegacyProviders providers;
  return providers.legacy != nullptr && providers.deflt != nullptr;
}

inline const char* cipherName(SCBcAlgo bc, SCEncAlgo mode) {
  const bool cbc = mode == SC_ENC_ALGO_CBC;
  switch (bc) {
    case SC_BC_ALGO_DES: return cbc ? "DES-CBC" : "DES-ECB";
    case SC_BC_ALGO_3DES112: return cbc ? "DES-EDE-CBC" : "DES-EDE-ECB";
    case SC_BC_ALGO_3DES: return cbc ? "DES-EDE3-CBC" : "DES-EDE3-ECB";
    case SC_BC_ALGO_AES: return cbc ? "AES-128-CBC" : "AES-128-ECB";
    case SC_BC_ALGO_AES192: return cbc ? "AES-192-CBC" : "AES-192-ECB";
    case SC_BC_ALGO_AES256: return cbc ? "AES-256-CBC" : "AES-256-ECB";
    default: return nullptr;
  }
}

// Raw encryption or decryption; pkcs selects PKCS#7 padding, else none.
inline Bytes crypt(bool enc, SCBcAlgo bc, SCEncAlgo mode, const Bytes& key, const Bytes& iv, const Bytes& in,
                   bool pkcs = false) {
  legacyLoaded();
  EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, cipherName(bc, mode), nullptr);
  if (!c) throw std::runtime_error("cipher not available");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes zero(16, 0);
  EVP_CipherInit_ex(ctx, c, nullptr, key.data(), mode == SC_ENC_ALGO_CBC ? (iv.empty() ? zero.data() : iv.data())
                                                                        : nullptr,
                    enc ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, pkcs ? 1 : 0);
  Bytes out(in.size() + 32);
  int n = 0, f = 0;
  bool ok = EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, out.data() + n, &f) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(c);
  if (!ok) throw std::runtime_error("cipher failed");
  out.resize(n + f);
  return out;
}

// 0x80 then zeros up to the next multiple of b (always at least one byte).
inline Bytes guardPad(Bytes in, size_t b) {
  in.push_back(0x80);
  while (in.size() % b) in.push_back(0);
  return in;
}

// Last block of the CBC chain (CBC-MAC) of already padded data.
inline Bytes cbcMac(SCBcAlgo bc, const Bytes& key, const Bytes& padded, const Bytes& icv = {}) {
  Bytes c = crypt(true, bc, SC_ENC_ALGO_CBC, key, icv, padded);
  const size_t b = scGetBcBlockBytes(bc);
  return Bytes(c.end() - b, c.end());
}

// ISO/IEC 9797-1 MAC algorithm 3 over single DES: CBC-MAC under K1, then
// decrypt under K2 and encrypt under K1.
inline Bytes retailMac(const Bytes& key16, const Bytes& padded, const Bytes& icv = {}) {
  Bytes k1(key16.begin(), key16.begin() + 8), k2(key16.begin() + 8, key16.end());
  Bytes m = cbcMac(SC_BC_ALGO_DES, k1, padded, icv);
  m = crypt(false, SC_BC_ALGO_DES, SC_ENC_ALGO_ECB, k2, {}, m);
  return crypt(true, SC_BC_ALGO_DES, SC_ENC_ALGO_ECB, k1, {}, m);
}

// MAC algorithm 2: CBC-MAC under the first half of the key, then one more
// encryption under the second half.
inline Bytes emac(SCBcAlgo bc, const Bytes& key, const Bytes& padded, const Bytes& icv = {}) {
  const size_t h = key.size() / 2;
  Bytes k1(key.begin(), key.begin() + h), k2(key.begin() + h, key.end());
  Bytes m = cbcMac(bc, k1, padded, icv);
  return crypt(true, bc, SC_ENC_ALGO_ECB, k2, {}, m);
}

inline Bytes digest(const char* name, const Bytes& in) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) throw std::runtime_error("digest not available");
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_Digest(in.data(), in.size(), out.data(), &n, md, nullptr);
  EVP_MD_free(md);
  out.resize(n);
  return out;
}

}  // namespace smoracle

#endif
