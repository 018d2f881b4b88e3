#include "src/pkcs11/pkcs11impl/front/hashhelpers.h"

#include <tomcrypt.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "LvHashFactory.h"
#include "LvMgf.h"
#include "StrUtils.h"

namespace ZUDAVARUVO {

const unsigned char hashDigestInfoPrologSha1[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                    0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
const unsigned char hashDigestInfoPrologSha224[19] = {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                      0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1C};
const unsigned char hashDigestInfoPrologSha256[19] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
const unsigned char hashDigestInfoPrologSha384[19] = {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                      0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
const unsigned char hashDigestInfoPrologSha512[19] = {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                      0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
const unsigned char hashDigestInfoPrologRipemd128[16] = {0x30, 0x1E, 0x30, 0x0A, 0x06, 0x06, 0x28, 0xCF,
                                                         0x06, 0x03, 0x00, 0x32, 0x05, 0x00, 0x04, 0x10};
const unsigned char hashDigestInfoPrologRipemd160[16] = {0x30, 0x22, 0x30, 0x0A, 0x06, 0x06, 0x28, 0xCF,
                                                         0x06, 0x03, 0x00, 0x31, 0x05, 0x00, 0x04, 0x14};
const unsigned char hashDigestInfoPrologMd5[18] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                                   0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
const unsigned char hashDigestInfoPrologMd2[18] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                                   0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
const unsigned char hashDigestInfoPrologMd4[18] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                                   0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10};

namespace {

struct Prolog {
  const unsigned char* bytes;
  unsigned length;
};

// Indexed by HashAlgo; the last prefix byte is the digest size.
const Prolog kProlog[11] = {{nullptr, 0},
                            {hashDigestInfoPrologSha1, 15},
                            {hashDigestInfoPrologSha224, 19},
                            {hashDigestInfoPrologSha256, 19},
                            {hashDigestInfoPrologSha384, 19},
                            {hashDigestInfoPrologSha512, 19},
                            {hashDigestInfoPrologRipemd128, 16},
                            {hashDigestInfoPrologRipemd160, 16},
                            {hashDigestInfoPrologMd5, 18},
                            {hashDigestInfoPrologMd2, 18},
                            {hashDigestInfoPrologMd4, 18}};

bool known(HashAlgo algo) { return algo >= 1 && algo <= 10; }
bool tomcrypt(HashAlgo algo) { return algo == HASH_MD2 || algo == HASH_MD4; }

// The crypto library takes lengths as unsigned int: feed longer data in pieces.
constexpr unsigned long kStepChunk = 1UL << 30;

}  // namespace

int getLvHashAlgoByHashAlgo(HashAlgo algo) { return algo >= 1 && algo <= 8 ? static_cast<int>(algo) : 0; }

HashAlgo getHashAlgoByLvHashAlgo(int lvAlgo) { return lvAlgo >= 1 && lvAlgo <= 8 ? static_cast<HashAlgo>(lvAlgo) : 0; }

HashCtx* hashInit(HashAlgo algo)
{
  if (tomcrypt(algo)) {
    hash_state* st = static_cast<hash_state*>(std::calloc(1, sizeof(hash_state)));
    if (!st) return nullptr;
    const int rc = algo == HASH_MD2 ? md2_init(st) : md4_init(st);
    HashCtx* ctx = rc == CRYPT_OK ? new (std::nothrow) HashCtx{algo, st} : nullptr;
    if (!ctx) {
      ZeroizeMemory(st, sizeof(hash_state));
      std::free(st);
    }
    return ctx;
  }
  const int lv = getLvHashAlgoByHashAlgo(algo);
  if (!lv) return nullptr;
  LvHash* h = nullptr;
  try {
    h = lvHashCreateObject(static_cast<LvHashAlgo>(lv));
    if (!h || !h->init()) {
      delete h;
      return nullptr;
    }
  } catch (...) {
    delete h;
    return nullptr;
  }
  HashCtx* ctx = new (std::nothrow) HashCtx{algo, h};
  if (!ctx) delete h;
  return ctx;
}

void hashStep(HashCtx* ctx, const unsigned char* data, unsigned long len)
{
  if (!ctx || !ctx->state || (!data && len)) return;
  while (len > 0) {
    const unsigned long n = len < kStepChunk ? len : kStepChunk;
    if (ctx->algo == HASH_MD2)
      md2_process(static_cast<hash_state*>(ctx->state), data, n);
    else if (ctx->algo == HASH_MD4)
      md4_process(static_cast<hash_state*>(ctx->state), data, n);
    else
      static_cast<LvHash*>(ctx->state)->step(data, static_cast<unsigned>(n));
    data += n;
    len -= n;
  }
}

unsigned hashFinish(HashCtx* ctx, unsigned char* out, bool clear)
{
  if (!ctx || !ctx->state) return 0;
  unsigned n = 0;
  if (tomcrypt(ctx->algo)) {
    unsigned char digest[16];
    const int rc = ctx->algo == HASH_MD2 ? md2_done(static_cast<hash_state*>(ctx->state), digest)
                                         : md4_done(static_cast<hash_state*>(ctx->state), digest);
    if (rc == CRYPT_OK) {
      n = 16;
      if (out) std::memcpy(out, digest, n);
    }
    ZeroizeMemory(digest, sizeof digest);
  } else {
    LvHash* h = static_cast<LvHash*>(ctx->state);
    try {
      h->finish();
      n = h->getHashOctets();
      if (out) h->getHash(n, out);
    } catch (...) {
      n = 0;
    }
  }
  if (clear) hashClear(ctx);
  return n;
}

void hashClear(HashCtx* ctx)
{
  if (!ctx) return;
  if (ctx->state) {
    if (tomcrypt(ctx->algo)) {
      ZeroizeMemory(ctx->state, sizeof(hash_state));
      std::free(ctx->state);
    } else {
      delete static_cast<LvHash*>(ctx->state);
    }
  }
  delete ctx;
}

unsigned hashData(HashAlgo algo, const unsigned char* data, unsigned long len, unsigned char* out)
{
  HashCtx* ctx = hashInit(algo);
  if (!ctx) return 0;
  hashStep(ctx, data, len);
  return hashFinish(ctx, out, true);
}

HashCtx* hashClone(const HashCtx* ctx)
{
  if (!ctx || !ctx->state) return nullptr;
  void* state = nullptr;
  if (tomcrypt(ctx->algo)) {
    state = std::malloc(sizeof(hash_state));
    if (!state) return nullptr;
    std::memcpy(state, ctx->state, sizeof(hash_state));
  } else {
    try {
      state = static_cast<const LvHash*>(ctx->state)->copyObject();
    } catch (...) {
      state = nullptr;
    }
    if (!state) return nullptr;
  }
  HashCtx* copy = new (std::nothrow) HashCtx{ctx->algo, state};
  if (!copy) {
    // Release the state the same way a context would.
    if (tomcrypt(ctx->algo)) {
      ZeroizeMemory(state, sizeof(hash_state));
      std::free(state);
    } else {
      delete static_cast<LvHash*>(state);
    }
  }
  return copy;
}

HashAlgo getHashAlgo(const HashCtx* ctx) { return ctx ? ctx->algo : 0; }

unsigned getHashBytes(HashAlgo algo) { return known(algo) ? kProlog[algo].bytes[kProlog[algo].length - 1] : 0; }

unsigned getHashBytes(const HashCtx* ctx) { return ctx ? getHashBytes(ctx->algo) : 0; }

void sha1Hash(const unsigned char* data, unsigned long len, unsigned char* out, unsigned long outLen)
{
  if (!out) return;
  if (outLen >= 20) {
    hashData(HASH_SHA1, data, len, out);
    return;
  }
  unsigned char digest[20];
  if (hashData(HASH_SHA1, data, len, digest) == 20) std::memcpy(out, digest, outLen);
  ZeroizeMemory(digest, sizeof digest);
}

unsigned hashEncodeDigestInfo(HashAlgo algo, const unsigned char* digest, unsigned long digestLen, unsigned char* out,
                              unsigned long outSize)
{
  if (!known(algo)) return 0;
  const Prolog& p = kProlog[algo];
  if (digestLen != getHashBytes(algo) || !digest) return 0;
  const unsigned total = p.length + static_cast<unsigned>(digestLen);
  if (out && outSize >= total) {
    std::memcpy(out, p.bytes, p.length);
    if (digestLen) std::memcpy(out + p.length, digest, digestLen);
  }
  return total;
}

int getLvMgfAlgoByMgfAlgo(MgfAlgo algo)
{
  if (algo == MGF_MGF1) return LV_MGF_ALGO_MGF1;
  if (algo == MGF_KDF2) return LV_MGF_ALGO_KDF2;
  return -1;
}

MgfAlgo getMgfAlgoByLvMgfAlgo(int lvAlgo)
{
  if (lvAlgo == LV_MGF_ALGO_MGF1) return MGF_MGF1;
  if (lvAlgo == LV_MGF_ALGO_KDF2) return MGF_KDF2;
  return 0;
}

}  // namespace ZUDAVARUVO
