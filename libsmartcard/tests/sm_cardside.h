// The card's half of ISO/IEC 7816-4 secure messaging, on libcrypto only:
// opens protected commands (checking their MAC) and builds protected answers.
#ifndef LIBSMARTCARD_TESTS_SM_CARDSIDE_H
#define LIBSMARTCARD_TESTS_SM_CARDSIDE_H

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <initializer_list>

#include "sm_oracle.h"

namespace smcard {

using smoracle::Bytes;
using smoracle::hex;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes tlv(unsigned char tag, const Bytes& v) {
  Bytes out{tag};
  if (v.size() >= 0x80) out.push_back(0x81);
  out.push_back(static_cast<unsigned char>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

inline void increment(Bytes& c) {
  for (size_t i = c.size(); i-- > 0;)
    if (++c[i] != 0) break;
}

inline Bytes libcryptoCmac(const Bytes& key, const Bytes& msg) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", const_cast<char*>("AES-128-CBC"), 0),
                         OSSL_PARAM_construct_end()};
  Bytes out(16);
  size_t n = 0;
  EVP_MAC_init(ctx, key.data(), key.size(), params);
  EVP_MAC_update(ctx, msg.data(), msg.size());
  EVP_MAC_final(ctx, out.data(), &n, out.size());
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

// ---- ISO card side -------------------------------------------------------------

// The card's half of ISO/IEC 7816-4 secure messaging: 3DES-CBC (zero IV) and the
// retail MAC, or with aes set AES-CBC (IV = E(K, SSC)) and AES-CMAC cut to 8.
struct IsoCard {
  Bytes kEnc, kMac, ssc;
  bool aes = false;
  bool fixedCounter = false;  // the challenge variant: the host sets the counter
  bool plainAnswers = false;  // MAC-only sessions answer with 81 objects

  size_t block() const { return aes ? 16 : 8; }
  Bytes mac(const Bytes& input) {
    const Bytes padded = smoracle::guardPad(input, block());
    if (aes) {
      Bytes m = libcryptoCmac(kMac, padded);
      m.resize(8);
      return m;
    }
    return smoracle::retailMac(kMac, padded);
  }
  Bytes iv() {
    if (!aes) return {};
    return smoracle::crypt(true, SC_BC_ALGO_AES, SC_ENC_ALGO_ECB, kEnc, {}, ssc);
  }
  SCBcAlgo bc() const { return aes ? SC_BC_ALGO_AES : SC_BC_ALGO_3DES112; }

  // Checks the MAC of a protected command and returns its plain data; the
  // test fails on a wrong MAC.
  Bytes open(const Bytes& header, const Bytes& field, Bytes* leObj = nullptr) {
    if (!fixedCounter) increment(ssc);
    size_t off = 0;
    Bytes dos, plain, gotMac;
    bool encrypted = false;
    while (off < field.size()) {
      const unsigned char tag = field[off];
      size_t len = field[off + 1], h = 2;
      if (len == 0x81) {
        len = field[off + 2];
        h = 3;
      }
      const Bytes whole(field.begin() + off, field.begin() + off + h + len);
      const Bytes value(whole.begin() + h, whole.end());
      if (tag == 0x8E) {
        gotMac = value;
      } else {
        dos.insert(dos.end(), whole.begin(), whole.end());
        if (tag == 0x87) plain = smoracle::crypt(false, bc(), SC_ENC_ALGO_CBC, kEnc, iv(), Bytes(value.begin() + 1, value.end()));
        if (tag == 0x85) plain = smoracle::crypt(false, bc(), SC_ENC_ALGO_CBC, kEnc, iv(), value);
        encrypted = encrypted || tag == 0x87 || tag == 0x85;
        if (tag == 0x81) plain = value;
        if (tag == 0x97 && leObj) *leObj = whole;
      }
      off += h + len;
    }
    const Bytes want = mac(cat({ssc, smoracle::guardPad(header, block()), dos}));
    EXPECT_EQ(hex(want), hex(gotMac)) << "command MAC";
    if (plain.empty() || !encrypted) return plain;
    // Strip the 80 00.. padding.
    while (!plain.empty() && plain.back() == 0) plain.pop_back();
    EXPECT_FALSE(plain.empty());
    if (!plain.empty()) plain.pop_back();
    return plain;
  }

  // A protected answer: 87 (when data), 99 and 8E over both.
  Bytes answer(const Bytes& data, unsigned short sw) {
    if (!fixedCounter) increment(ssc);
    Bytes dos;
    if (!data.empty() && plainAnswers) {
      dos = tlv(0x81, data);
    } else if (!data.empty()) {
      const Bytes ct = smoracle::crypt(true, bc(), SC_ENC_ALGO_CBC, kEnc, iv(), smoracle::guardPad(data, block()));
      dos = tlv(0x87, cat({Bytes{0x01}, ct}));
    }
    dos = cat({dos, tlv(0x99, Bytes{static_cast<unsigned char>(sw >> 8), static_cast<unsigned char>(sw)})});
    return cat({dos, tlv(0x8E, mac(cat({ssc, dos})))});
  }
};

// ---- ISO static-key authentication, card side ----------------------------------------

// The card's half of ISO/IEC 7816-4 static-key authentication: the host sends
// CBC(K, X || H) with X its challenge XORed with the blocks of H; the card
// answers CBC(K, Y || K.ICC) with Y chosen so that the blocks of its plaintext
// XOR to the first block of the host's cryptogram. The session keys are the
// host's cryptogram XOR K.ICC past the first block, the counter that block.
struct IsoAuthCard {
  Bytes key;
  SCBcAlgo bc = SC_BC_ALGO_3DES112;
  Bytes challenge;
  Bytes kIcc;  // the card's key halves

  size_t b() const { return scGetBcBlockBytes(bc); }
  // The host data the cryptogram carries; false when its XOR check fails.
  bool open(const Bytes& c, Bytes& hostData) const {
    if (c.size() < b() || c.size() % b()) return false;
    const Bytes p = smoracle::crypt(false, bc, SC_ENC_ALGO_CBC, key, {}, c);
    Bytes x(p.begin(), p.begin() + b());
    for (size_t off = b(); off < p.size(); ++off) x[off % b()] ^= p[off];
    hostData.assign(p.begin() + b(), p.end());
    return x == challenge;
  }
  Bytes answer(const Bytes& c) const {
    Bytes y(c.begin(), c.begin() + b());
    for (size_t i = 0; i < kIcc.size(); ++i) y[i % b()] ^= kIcc[i];
    return smoracle::crypt(true, bc, SC_ENC_ALGO_CBC, key, {}, cat({y, kIcc}));
  }
  Bytes sessionKey(const Bytes& c, size_t from, size_t len) const {
    Bytes k(len);
    for (size_t i = 0; i < len; ++i) k[i] = c[b() + from + i] ^ kIcc[from + i];
    return k;
  }
};

}  // namespace smcard

#endif
