// File forms over a 1 GiB file on disk, ours through the interface against
// libcrypto: password-encrypted files (the same format made with EVP: the
// iterated SHA-1 derivation, the check value and a streamed DES-EDE3-CBC
// body in 16 KiB pieces), the SHA-256 digest of a file (EVP in 40,960-byte
// reads) and Base64 of a file (EVP_EncodeUpdate). rss_mib is the growth of
// the peak resident set over the run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_tmp.h"
#include "api_bench_support.h"
#include "src/api/core/base64api.h"
#include "src/api/core/hashapi.h"
#include "src/api/protect/pwdcrypt_int.h"

namespace {

using namespace apibench;

const char* const kPassword = "benchmark password";
constexpr int kIterations = 10000;
constexpr std::size_t kPiece = 16384;

struct PwdMaterial {
  PwdMaterial()
  {
    dir = benchtmp::makeDir("pwdbench.");
    if (dir.empty()) {
      failed = "no scratch directory";
      return;
    }
    plain = dir + "/plain.bin";
    ours = dir + "/ours.enc";
    theirs = dir + "/theirs.enc";
    out = dir + "/out.bin";
    if (!writeContentFile(plain) || mrvEncryptFileAPI(plain.c_str(), ours.c_str(), kPassword) != 0)
      failed = "the plaintext or the encrypted file could not be written";
  }
  ~PwdMaterial()
  {
    for (const std::string& p : {plain, ours, theirs, out})
      if (!p.empty())
        std::remove(p.c_str());
    if (!dir.empty())
      ::rmdir(dir.c_str());
  }
  std::string failed, dir, plain, ours, theirs, out;
};

PwdMaterial& material()
{
  static PwdMaterial m;
  return m;
}

void sha1(const unsigned char* in, std::size_t n, unsigned char out[20])
{
  unsigned int len = 0;
  EVP_Digest(in, n, out, &len, EVP_sha1(), nullptr);
}

// Key, check IV and body IV from the password, salt and count.
void derive(const unsigned char salt[8], int count, unsigned char t[20], unsigned char key[24],
            unsigned char civ[8], unsigned char biv[8])
{
  std::string ps(kPassword);
  ps.append(reinterpret_cast<const char*>(salt), 8);
  sha1(reinterpret_cast<const unsigned char*>(ps.data()), ps.size(), t);
  for (int i = 2; i < count; ++i)
    sha1(t, 20, t);
  unsigned char a[20], b[20];
  sha1(t, 20, a);
  sha1(a, 20, b);
  std::memcpy(key, a, 20);
  std::memcpy(key + 20, b, 4);
  for (int i = 0; i < 24; ++i) {
    unsigned char x = key[i] & 0xFE;
    key[i] = static_cast<unsigned char>(x | (__builtin_popcount(x) % 2 == 0 ? 1 : 0));
  }
  std::memcpy(civ, b + 4, 8);
  std::memcpy(biv, key + 8, 8);
}

// The body of `in` from `offset` through DES-EDE3-CBC into `out`.
bool cryptStream(std::FILE* in, std::FILE* out, const unsigned char* key, const unsigned char* iv, int enc)
{
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  bool ok = c != nullptr && EVP_CipherInit_ex(c, EVP_des_ede3_cbc(), nullptr, key, iv, enc) == 1;
  std::vector<unsigned char> buf(kPiece), res(kPiece + 16);
  int n = 0;
  std::size_t got;
  while (ok && (got = std::fread(buf.data(), 1, kPiece, in)) > 0)
    ok = EVP_CipherUpdate(c, res.data(), &n, buf.data(), static_cast<int>(got)) == 1 &&
         std::fwrite(res.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
  ok = ok && EVP_CipherFinal_ex(c, res.data(), &n) == 1 &&
       std::fwrite(res.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
  EVP_CIPHER_CTX_free(c);
  return ok;
}

bool checkValue(const unsigned char key[24], const unsigned char civ[8], const unsigned char* in, unsigned char* out,
                int enc)
{
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  bool ok = c != nullptr && EVP_CipherInit_ex(c, EVP_des_ede3_cbc(), nullptr, key, civ, enc) == 1 &&
            EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_CipherUpdate(c, out, &n, in, 16) == 1 &&
            EVP_CipherFinal_ex(c, out + n, &m) == 1 && n + m == 16;
  EVP_CIPHER_CTX_free(c);
  return ok;
}

bool opensslEncrypt(const PwdMaterial& m)
{
  unsigned char salt[8], t[20], key[24], civ[8], biv[8], chk[16];
  if (RAND_bytes(salt, 8) != 1)
    return false;
  derive(salt, kIterations, t, key, civ, biv);
  if (!checkValue(key, civ, t, chk, 1))
    return false;
  unsigned char head[53] = {0x30, 0x33, 0x04, 0x06, 'N', 'C', 'R', 'Y', 'P', 'T', 0x02, 0x01, 0x02, 0x04, 0x10};
  std::memcpy(head + 15, chk, 16);
  const unsigned char mid[] = {0x30, 0x14, 0x06, 0x02, 0x50, 0x02, 0x30, 0x0E, 0x04, 0x08};
  std::memcpy(head + 31, mid, sizeof mid);
  std::memcpy(head + 41, salt, 8);
  const unsigned char cnt[] = {0x02, 0x02, 0x27, 0x10};
  std::memcpy(head + 49, cnt, 4);
  std::FILE* in = std::fopen(m.plain.c_str(), "rb");
  std::FILE* out = std::fopen(m.theirs.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr && std::fwrite(head, 1, 53, out) == 53 && cryptStream(in, out, key, biv, 1);
  if (in != nullptr)
    std::fclose(in);
  if (out != nullptr)
    ok = std::fclose(out) == 0 && ok;
  return ok;
}

bool opensslDecrypt(const PwdMaterial& m)
{
  std::FILE* in = std::fopen(m.ours.c_str(), "rb");
  std::FILE* out = std::fopen(m.out.c_str(), "wb");
  unsigned char head[53];
  bool ok = in != nullptr && out != nullptr && std::fread(head, 1, 53, in) == 53;
  if (ok) {
    unsigned char t[20], key[24], civ[8], biv[8], chk[16];
    derive(head + 41, (head[51] << 8) | head[52], t, key, civ, biv);
    ok = checkValue(key, civ, head + 15, chk, 0) && std::memcmp(chk, t, 16) == 0 && cryptStream(in, out, key, biv, 0);
  }
  if (in != nullptr)
    std::fclose(in);
  if (out != nullptr)
    ok = std::fclose(out) == 0 && ok;
  return ok;
}

template <class Body>
void measure(benchmark::State& state, Body body)
{
  PwdMaterial& m = material();
  if (!m.failed.empty()) {
    state.SkipWithError(m.failed.c_str());
    return;
  }
  benchrss::resetPeakRss();
  const long base = benchrss::rssKiB("VmHWM");
  for (auto _ : state) {
    if (!body(m)) {
      state.SkipWithError("the operation failed");
      break;
    }
  }
  finishMsgBench(state, base);
}

void BM_PwdEncryptFile_Ours(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) { return mrvEncryptFileAPI(m.plain.c_str(), m.theirs.c_str(), kPassword) == 0; });
}

void BM_PwdEncryptFile_OpenSSL(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) { return opensslEncrypt(m); });
}

void BM_PwdDecryptFile_Ours(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) { return mrvDecryptFileAPI(m.ours.c_str(), m.out.c_str(), kPassword) == 0; });
}

void BM_PwdDecryptFile_OpenSSL(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) { return opensslDecrypt(m); });
}

void BM_HashFile_Ours(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) {
    unsigned char digest[32];
    long len = sizeof digest;
    return mrvHashFileAPI(m.plain.c_str(), 4, digest, &len) == 0;
  });
}

void BM_HashFile_OpenSSL(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) {
    std::FILE* in = std::fopen(m.plain.c_str(), "rb");
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    bool ok = in != nullptr && c != nullptr && EVP_DigestInit_ex(c, EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buf(40960);
    std::size_t got;
    while (ok && (got = std::fread(buf.data(), 1, buf.size(), in)) > 0)
      ok = EVP_DigestUpdate(c, buf.data(), got) == 1;
    unsigned char digest[32];
    unsigned int n = 0;
    ok = ok && EVP_DigestFinal_ex(c, digest, &n) == 1;
    EVP_MD_CTX_free(c);
    if (in != nullptr)
      std::fclose(in);
    return ok;
  });
}

void BM_Base64EncodeFile_Ours(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) { return mrvBase64EncodeFileAPI(m.plain.c_str(), m.out.c_str(), 64) == 0; });
}

void BM_Base64EncodeFile_OpenSSL(benchmark::State& state)
{
  measure(state, [](PwdMaterial& m) {
    std::FILE* in = std::fopen(m.plain.c_str(), "rb");
    std::FILE* out = std::fopen(m.out.c_str(), "wb");
    EVP_ENCODE_CTX* c = EVP_ENCODE_CTX_new();
    bool ok = in != nullptr && out != nullptr && c != nullptr;
    if (ok)
      EVP_EncodeInit(c);
    std::vector<unsigned char> buf(2400), text(2400 * 2 + 80);
    std::size_t got;
    int n = 0;
    while (ok && (got = std::fread(buf.data(), 1, buf.size(), in)) > 0)
      ok = EVP_EncodeUpdate(c, text.data(), &n, buf.data(), static_cast<int>(got)) == 1 &&
           std::fwrite(text.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
    if (ok) {
      EVP_EncodeFinal(c, text.data(), &n);
      ok = std::fwrite(text.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
    }
    EVP_ENCODE_CTX_free(c);
    if (in != nullptr)
      std::fclose(in);
    if (out != nullptr)
      ok = std::fclose(out) == 0 && ok;
    return ok;
  });
}

}  // namespace

// Each also for processor time and on one core (bench_cpu.h).
const auto twice = [](benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
};
const auto once = [](benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
};
BENCH_METERED(BM_HashFile_Ours, twice);
BENCH_METERED(BM_HashFile_OpenSSL, twice);
BENCH_METERED(BM_Base64EncodeFile_Ours, twice);
BENCH_METERED(BM_Base64EncodeFile_OpenSSL, twice);
BENCH_METERED(BM_PwdEncryptFile_Ours, once);
BENCH_METERED(BM_PwdEncryptFile_OpenSSL, once);
BENCH_METERED(BM_PwdDecryptFile_Ours, once);
BENCH_METERED(BM_PwdDecryptFile_OpenSSL, once);
