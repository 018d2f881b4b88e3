// One hash interface for the module over two engines: the crypto library's
// hash objects and LibTomCrypt for MD2 and MD4. Also digest sizes, the
// mapping of hash and mask-generation identifiers to the crypto library's,
// and the DER DigestInfo that PKCS#1 v1.5 signatures wrap around a digest.
// Nothing here throws.
#ifndef PKCS11IMPL_HASHHELPERS_H
#define PKCS11IMPL_HASHHELPERS_H

#include <cstdint>

namespace ZUDAVARUVO {

typedef std::uint32_t HashAlgo;
enum : HashAlgo {
  HASH_SHA1 = 1,
  HASH_SHA224 = 2,
  HASH_SHA256 = 3,
  HASH_SHA384 = 4,
  HASH_SHA512 = 5,
  HASH_RIPEMD128 = 6,
  HASH_RIPEMD160 = 7,
  HASH_MD5 = 8,
  HASH_MD2 = 9,
  HASH_MD4 = 10
};

typedef std::uint32_t MgfAlgo;
enum : MgfAlgo { MGF_MGF1 = 1, MGF_KDF2 = 2 };

// A running hash; the engine state is a crypto-library object (1 to 8) or
// an owned LibTomCrypt state (MD2, MD4).
struct HashCtx {
  HashAlgo algo;
  void* state;
};

extern const unsigned char hashDigestInfoPrologSha1[15];
extern const unsigned char hashDigestInfoPrologSha224[19];
extern const unsigned char hashDigestInfoPrologSha256[19];
extern const unsigned char hashDigestInfoPrologSha384[19];
extern const unsigned char hashDigestInfoPrologSha512[19];
extern const unsigned char hashDigestInfoPrologRipemd128[16];
extern const unsigned char hashDigestInfoPrologRipemd160[16];
extern const unsigned char hashDigestInfoPrologMd5[18];
extern const unsigned char hashDigestInfoPrologMd2[18];
extern const unsigned char hashDigestInfoPrologMd4[18];

int getLvHashAlgoByHashAlgo(HashAlgo algo);
HashAlgo getHashAlgoByLvHashAlgo(int lvAlgo);

HashCtx* hashInit(HashAlgo algo);
void hashStep(HashCtx* ctx, const unsigned char* data, unsigned long len);
// out must hold getHashBytes(ctx) bytes; returns the digest length.
unsigned hashFinish(HashCtx* ctx, unsigned char* out, bool clear);
void hashClear(HashCtx* ctx);
unsigned hashData(HashAlgo algo, const unsigned char* data, unsigned long len, unsigned char* out);
HashCtx* hashClone(const HashCtx* ctx);
HashAlgo getHashAlgo(const HashCtx* ctx);
unsigned getHashBytes(HashAlgo algo);
unsigned getHashBytes(const HashCtx* ctx);
void sha1Hash(const unsigned char* data, unsigned long len, unsigned char* out, unsigned long outLen);

// Prefix and digest into out when it holds them; returns the total length
// either way (0 for an unknown algorithm or a digest of the wrong size).
unsigned hashEncodeDigestInfo(HashAlgo algo, const unsigned char* digest, unsigned long digestLen, unsigned char* out,
                              unsigned long outSize);

int getLvMgfAlgoByMgfAlgo(MgfAlgo algo);
MgfAlgo getMgfAlgoByLvMgfAlgo(int lvAlgo);

}  // namespace ZUDAVARUVO

#endif
