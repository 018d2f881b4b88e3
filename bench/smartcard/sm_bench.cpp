// ISO/IEC 7816-4 secure messaging, one exchange per iteration: protection of a
// 255-byte command (87, 97 and 8E objects) and unprotection of a 256-byte
// answer (87, 99, 8E), with 3DES-CBC and the retail MAC, and with AES-128-CBC
// and CMAC in the AES variant (IV = E(K, SSC), MAC cut to 8 bytes). Ours is
// SCSmCtx; the peer does the same with libcrypto and reused EVP contexts.
// Both start every exchange from the same counter, so one answer serves all.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

#include "sc_smctx.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kEnc = {0x97, 0x9E, 0xC1, 0x3B, 0x1C, 0xBF, 0xE9, 0xDC, 0xD0, 0x1A, 0xB0, 0xFE, 0xD3, 0x07, 0xEA, 0xE5};
const Bytes kMac = {0xF1, 0xCB, 0x1F, 0x1F, 0xB5, 0xAD, 0xF2, 0x08, 0x80, 0x6B, 0x89, 0xDC, 0x57, 0x9D, 0xC1, 0xF8};

// Single DES lives in the legacy provider; both are unloaded at exit.
struct Providers {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  ~Providers() {
    if (legacy) OSSL_PROVIDER_unload(legacy);
    if (deflt) OSSL_PROVIDER_unload(deflt);
  }
};

bool providers() {
  static Providers p;
  return p.legacy != nullptr && p.deflt != nullptr;
}

void increment(unsigned char* c, size_t n) {
  for (size_t i = n; i-- > 0;)
    if (++c[i] != 0) break;
}

size_t guardPad(unsigned char* p, size_t n, size_t b) {
  p[n++] = 0x80;
  while (n % b) p[n++] = 0;
  return n;
}

size_t header(unsigned char* p, unsigned char tag, size_t len) {
  p[0] = tag;
  if (len < 0x80) {
    p[1] = static_cast<unsigned char>(len);
    return 2;
  }
  if (len < 0x100) {
    p[1] = 0x81;
    p[2] = static_cast<unsigned char>(len);
    return 3;
  }
  p[1] = 0x82;
  p[2] = static_cast<unsigned char>(len >> 8);
  p[3] = static_cast<unsigned char>(len);
  return 4;
}

// The libcrypto side: keys set once, contexts reused for every operation.
struct Peer {
  bool aes;
  size_t b;
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* ecb = EVP_CIPHER_CTX_new();    // AES: E(K, SSC); 3DES: single DES under K1
  EVP_CIPHER_CTX* chain = EVP_CIPHER_CTX_new();  // 3DES: single-DES CBC under K1
  EVP_CIPHER_CTX* k2 = EVP_CIPHER_CTX_new();     // 3DES: single-DES decryption under K2
  EVP_MAC* macAlgo = nullptr;
  EVP_MAC_CTX* cmac = nullptr;
  Bytes ssc, work = Bytes(1024), work2 = Bytes(1024);

  explicit Peer(bool a) : aes(a), b(a ? 16 : 8), ssc(a ? 16 : 8, 0) {
    providers();
    const unsigned char zero[16] = {0};
    if (aes) {
      EVP_EncryptInit_ex(enc, EVP_aes_128_cbc(), nullptr, kEnc.data(), zero);
      EVP_DecryptInit_ex(dec, EVP_aes_128_cbc(), nullptr, kEnc.data(), zero);
      EVP_EncryptInit_ex(ecb, EVP_aes_128_ecb(), nullptr, kEnc.data(), nullptr);
      macAlgo = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
      cmac = EVP_MAC_CTX_new(macAlgo);
      OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", const_cast<char*>("AES-128-CBC"), 0),
                             OSSL_PARAM_construct_end()};
      EVP_MAC_init(cmac, kMac.data(), kMac.size(), params);
    } else {
      EVP_EncryptInit_ex(enc, EVP_des_ede_cbc(), nullptr, kEnc.data(), zero);
      EVP_DecryptInit_ex(dec, EVP_des_ede_cbc(), nullptr, kEnc.data(), zero);
      EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
      EVP_CIPHER* desEcb = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
      EVP_EncryptInit_ex(chain, des, nullptr, kMac.data(), zero);
      EVP_EncryptInit_ex(ecb, desEcb, nullptr, kMac.data(), nullptr);
      EVP_DecryptInit_ex(k2, desEcb, nullptr, kMac.data() + 8, nullptr);
      EVP_CIPHER_free(des);
      EVP_CIPHER_free(desEcb);
    }
    for (EVP_CIPHER_CTX* c : {enc, dec, ecb, chain, k2}) EVP_CIPHER_CTX_set_padding(c, 0);
  }
  ~Peer() {
    for (EVP_CIPHER_CTX* c : {enc, dec, ecb, chain, k2}) EVP_CIPHER_CTX_free(c);
    EVP_MAC_CTX_free(cmac);
    EVP_MAC_free(macAlgo);
  }

  void iv(unsigned char* out) {
    int n = 0;
    if (aes)
      EVP_EncryptUpdate(ecb, out, &n, ssc.data(), static_cast<int>(b));
    else
      std::memset(out, 0, b);
  }
  int cipher(EVP_CIPHER_CTX* c, const unsigned char* in, size_t n, unsigned char* out) {
    unsigned char v[16];
    iv(v);
    EVP_CipherInit_ex(c, nullptr, nullptr, nullptr, v, -1);
    int len = 0;
    EVP_CipherUpdate(c, out, &len, in, static_cast<int>(n));
    return len;
  }
  // The MAC of already padded input, 8 bytes.
  void mac(const unsigned char* in, size_t n, unsigned char* out) {
    if (aes) {
      unsigned char full[16];
      size_t len = 0;
      EVP_MAC_init(cmac, nullptr, 0, nullptr);
      EVP_MAC_update(cmac, in, n);
      EVP_MAC_final(cmac, full, &len, sizeof full);
      std::memcpy(out, full, 8);
      return;
    }
    const unsigned char zero[8] = {0};
    EVP_EncryptInit_ex(chain, nullptr, nullptr, nullptr, zero);
    int len = 0;
    EVP_EncryptUpdate(chain, work2.data(), &len, in, static_cast<int>(n));
    unsigned char t[8];
    EVP_DecryptUpdate(k2, t, &len, work2.data() + n - 8, 8);
    EVP_EncryptUpdate(ecb, out, &len, t, 8);
  }

  // 87 (01 || cryptogram), 97 01 00, 8E 08 MAC.
  size_t protect(const unsigned char hdr[4], const unsigned char* data, size_t n, unsigned char* out) {
    increment(ssc.data(), ssc.size());
    std::memcpy(work.data(), data, n);
    const size_t padded = guardPad(work.data(), n, b);
    size_t len = header(out, 0x87, padded + 1);
    out[len++] = 0x01;
    len += cipher(enc, work.data(), padded, out + len);
    out[len++] = 0x97;
    out[len++] = 0x01;
    out[len++] = 0x00;
    size_t m = 0;
    std::memcpy(work.data(), ssc.data(), b);
    m += b;
    std::memcpy(work.data() + m, hdr, 4);
    work[m] |= 0x0C;
    m = guardPad(work.data(), m + 4, b);
    std::memcpy(work.data() + m, out, len);
    m = guardPad(work.data(), m + len, b);
    out[len++] = 0x8E;
    out[len++] = 0x08;
    mac(work.data(), m, out + len);
    return len + 8;
  }

  // Checks the MAC first, then decrypts; the plain length, or 0 on failure.
  size_t unprotect(const unsigned char* in, size_t n, unsigned char* out) {
    increment(ssc.data(), ssc.size());
    if (n < 10 || in[n - 10] != 0x8E || in[n - 9] != 0x08) return 0;
    std::memcpy(work.data(), ssc.data(), b);
    std::memcpy(work.data() + b, in, n - 10);
    const size_t m = guardPad(work.data(), b + n - 10, b);
    unsigned char want[8];
    mac(work.data(), m, want);
    if (CRYPTO_memcmp(want, in + n - 8, 8) != 0) return 0;
    if (in[0] != 0x87 || in[1] != 0x82) return 0;
    const size_t vlen = (static_cast<size_t>(in[2]) << 8) | in[3];
    const size_t p = cipher(dec, in + 5, vlen - 1, out);
    size_t k = p;
    while (k > 0 && out[k - 1] == 0) --k;
    return k > 0 && out[k - 1] == 0x80 ? k - 1 : 0;
  }

  // The card's answer: 87 with the data, 99 90 00, 8E over both.
  size_t answer(const unsigned char* data, size_t n, unsigned char* out) {
    increment(ssc.data(), ssc.size());
    std::memcpy(work.data(), data, n);
    const size_t padded = guardPad(work.data(), n, b);
    size_t len = header(out, 0x87, padded + 1);
    out[len++] = 0x01;
    len += cipher(enc, work.data(), padded, out + len);
    const unsigned char status[4] = {0x99, 0x02, 0x90, 0x00};
    std::memcpy(out + len, status, 4);
    len += 4;
    std::memcpy(work.data(), ssc.data(), b);
    std::memcpy(work.data() + b, out, len);
    const size_t m = guardPad(work.data(), b + len, b);
    out[len++] = 0x8E;
    out[len++] = 0x08;
    mac(work.data(), m, out + len);
    return len + 8;
  }
};

struct Exchange {
  bool aes;
  Bytes command = Bytes(255), reply = Bytes(256), answer = Bytes(512);
  size_t answerLen = 0;
  explicit Exchange(bool a) : aes(a) {
    for (size_t i = 0; i < command.size(); ++i) command[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<unsigned char>(i * 5 + 3);
    // The answer to the first exchange from a zero counter: counter 2.
    Peer card(aes);
    increment(card.ssc.data(), card.ssc.size());
    answerLen = card.answer(reply.data(), reply.size(), answer.data());
  }
};

void ours(benchmark::State& state, bool aes) {
  providers();
  Exchange x(aes);
  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(aes ? 4 : 0));
  const Bytes zero(aes ? 16 : 8, 0);
  const SCBcAlgo bc = aes ? SC_BC_ALGO_AES : SC_BC_ALGO_3DES112;
  if (ctx.SetupIso7816(0x03, aes ? SC_MAC_ALGO_CMAC : SC_MAC_ALGO_RETAIL, aes ? SC_BC_ALGO_AES : SC_BC_ALGO_DES,
                       SC_PAD_ALGO_GUARDPAD, kMac.data(), 16, zero.data(), static_cast<unsigned int>(zero.size()),
                       SC_ENC_ALGO_CBC, bc, SC_PAD_ALGO_GUARDPAD, kEnc.data(), 16, nullptr, 0) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  Bytes out(1024), plain(512);
  for (auto _ : state) {
    ctx.SetMacCounter(zero.data(), static_cast<unsigned int>(zero.size()));
    unsigned char cla = 0x00, ins = 0xD6, p1 = 0, p2 = 0;
    unsigned int le = 256, outLen = static_cast<unsigned int>(out.size());
    long r = ctx.ProtectCommand(cla, ins, p1, p2, le, x.command.data(), 255, out.data(), outLen);
    unsigned int plainLen = static_cast<unsigned int>(plain.size());
    unsigned short sw = 0;
    r |= ctx.UnprotectResponse(x.answer.data(), static_cast<unsigned int>(x.answerLen), plain.data(), plainLen, sw);
    if (r != 0 || plainLen != 256 || sw != 0x9000) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (255 + 256));
}

void peer(benchmark::State& state, bool aes) {
  Exchange x(aes);
  Peer p(aes);
  Bytes out(1024), plain(512);
  const unsigned char hdr[4] = {0x00, 0xD6, 0x00, 0x00};
  for (auto _ : state) {
    std::fill(p.ssc.begin(), p.ssc.end(), 0);
    const size_t n = p.protect(hdr, x.command.data(), 255, out.data());
    const size_t got = p.unprotect(x.answer.data(), x.answerLen, plain.data());
    if (n == 0 || got != 256) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (255 + 256));
}

void BM_SmWrap3Des_Ours(benchmark::State& state) { ours(state, false); }
void BM_SmWrap3Des_OpenSSL(benchmark::State& state) { peer(state, false); }
void BM_SmWrapAes_Ours(benchmark::State& state) { ours(state, true); }
void BM_SmWrapAes_OpenSSL(benchmark::State& state) { peer(state, true); }

BENCHMARK(BM_SmWrap3Des_Ours);
BENCHMARK(BM_SmWrap3Des_OpenSSL);
BENCHMARK(BM_SmWrapAes_Ours);
BENCHMARK(BM_SmWrapAes_OpenSSL);

}  // namespace
