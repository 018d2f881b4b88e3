// Algorithm identifiers of the card library. Drivers and secure messaging name
// algorithms only through these, never through the crypto library's own types.
#ifndef LIBSMARTCARD_SC_CRYPTO_H
#define LIBSMARTCARD_SC_CRYPTO_H

#include <cstdint>

// Unscoped, so these values convert silently to int, which the MAC functions below rely on. In all
// five enums -1 means DEFAULT and 0 means NONE, while SCAlgorithm has them the other way round (0
// default, -1 none), so neither marker may be copied from an enum into a suite number.
enum SCHashAlgo : std::int32_t {
  SC_HASH_ALGO_DEFAULT = -1,
  SC_HASH_ALGO_NONE = 0,
  SC_HASH_ALGO_SHA1 = 1,
  SC_HASH_ALGO_SHA224 = 2,
  SC_HASH_ALGO_SHA256 = 3,
  SC_HASH_ALGO_SHA384 = 4,
  SC_HASH_ALGO_SHA512 = 5,
  SC_HASH_ALGO_MD5 = 6,
  SC_HASH_ALGO_MD2 = 7,
  SC_HASH_ALGO_RIPEMD128 = 8,
  SC_HASH_ALGO_RIPEMD160 = 9,
};

// Key length is part of the identifier: the AES sizes, and two-key and three-key triple DES, are
// separate values. Code that asks only for the family must therefore accept several of them.
enum SCBcAlgo : std::int32_t {
  SC_BC_ALGO_DEFAULT = -1,
  SC_BC_ALGO_NONE = 0,
  SC_BC_ALGO_DES = 1,
  SC_BC_ALGO_3DES112 = 2,
  SC_BC_ALGO_3DES = 3,
  SC_BC_ALGO_AES = 4,
  SC_BC_ALGO_AES192 = 5,
  SC_BC_ALGO_AES256 = 6,
  SC_BC_ALGO_RC2 = 7,
};

// ECB and CBC work on whole blocks, so the data length has to be a multiple of the block size or
// be padded. OFB, CFB and CTR use the cipher as a key stream and can take a length that is not.
enum SCEncAlgo : std::int32_t {
  SC_ENC_ALGO_DEFAULT = -1,
  SC_ENC_ALGO_NONE = 0,
  SC_ENC_ALGO_ECB = 1,
  SC_ENC_ALGO_CBC = 2,
  SC_ENC_ALGO_OFB = 3,
  SC_ENC_ALGO_CFB = 4,
  SC_ENC_ALGO_CTR = 5,
};

// HMAC is built on a hash function, the other four algorithms on a block cipher. This decides how
// the int that accompanies a SCMacAlgo is to be read.
enum SCMacAlgo : std::int32_t {
  SC_MAC_ALGO_DEFAULT = -1,
  SC_MAC_ALGO_NONE = 0,
  SC_MAC_ALGO_RETAIL = 1,
  SC_MAC_ALGO_CBC = 2,
  SC_MAC_ALGO_HMAC = 3,
  SC_MAC_ALGO_CMAC = 4,
  SC_MAC_ALGO_EMAC = 5,
};

// NOPAD (1) is a value of its own, distinct from NONE (0). PKCS#5 padding adds at least one byte
// even to aligned data: 16 bytes in 8-byte blocks become 24. Zero padding cannot be told apart
// from data that itself ends in zero bytes.
enum SCPadAlgo : std::int32_t {
  SC_PAD_ALGO_DEFAULT = -1,
  SC_PAD_ALGO_NONE = 0,
  SC_PAD_ALGO_NOPAD = 1,
  SC_PAD_ALGO_GUARDPAD = 2,
  SC_PAD_ALGO_ZEROPAD = 3,
  SC_PAD_ALGO_PKCS5 = 4,
};

// A combined card-authentication and secure-messaging suite (101 ... 273,
// 0 the default, -1 none).
typedef std::int32_t SCAlgorithm;

// The longest symmetric key the card library derives or stores.
constexpr unsigned int SC_MAX_SYM_KEY_LENGTH = 128;

// ---- Functions over the vocabulary (sc_crypto.cpp) ----
// Plain functions; boolean results are true on success. No exception of the
// crypto library passes through any of them.
#include <cstddef>

// Forward declarations suffice because only pointers and references to these types appear below.
// Including sc_cryptotypes.h for SCBigNum and SCDssParams would be circular, since that header
// includes this one.
class LvRbg;
class LvRbgDss32;
class SCBigNum;
struct SCDssParams;
struct SCHashCtx;

unsigned int scGetHashBytes(SCHashAlgo algo);
unsigned int scGetBcBlockBytes(SCBcAlgo algo);
unsigned int scGetBcKeyBytes(SCBcAlgo algo);
// algo is a plain int so that it can carry either a SCHashAlgo or a SCBcAlgo. The numbers overlap
// (3 is both SC_HASH_ALGO_SHA256 and SC_BC_ALGO_3DES), so only mac tells which one is meant.
unsigned int scGetMacBytes(SCMacAlgo mac, int algo);
unsigned int scGetMacKeyBytes(SCMacAlgo mac, int algo);
bool scBcIsAes(SCBcAlgo algo);
bool scBcIs3Des(SCBcAlgo algo);
SCBcAlgo scBcAlgoByAesKeyLength(unsigned int len);
SCBcAlgo scBcAlgoByDesKeyLength(unsigned int len);
const char* scGetHashAlgoName(SCHashAlgo algo);
const char* scGetBcAlgoName(SCBcAlgo algo);
const char* scGetEncAlgoName(SCEncAlgo algo);
const char* scGetMacAlgoName(SCMacAlgo algo);
const char* scGetPadAlgoName(SCPadAlgo algo);
// The 32 in the parameter is not enforced: the array decays to a pointer, so the caller has to
// supply at least 32 bytes. The same holds for scFormatEncAlgoName.
int scFormatMacAlgoName(char buf[32], SCMacAlgo mac, int algo, SCPadAlgo pad);
int scFormatEncAlgoName(char buf[32], SCEncAlgo mode, SCBcAlgo cipher, SCPadAlgo pad);

// PKCS#1 DigestInfo prologs.
int scGetDigestInfo(SCHashAlgo algo, const unsigned char** prolog, int* prologLen);
// A DigestInfo is the fixed prolog followed by the hash itself. For SHA-256 that is 19 + 32 = 51
// bytes, which out has to hold.
int scWriteDigestInfo(SCHashAlgo algo, const unsigned char* hash, int hashLen, unsigned char* out,
                      unsigned int outSize);
SCHashAlgo scRecognizeHashAlgo(const unsigned char* data, int len);
// A length does not identify a hash uniquely: 16 bytes fit MD5, MD2 and RIPEMD-128, and 20 bytes
// fit both SHA-1 and RIPEMD-160.
SCHashAlgo scRecognizeHashAlgoByLength(unsigned int len);

// Combined suites of scAlgoMap.
const char* scAlgorithmGetName(SCAlgorithm id);
SCAlgorithm scAlgorithmGetByName(const char* name);
SCBcAlgo scAlgorithmGetBcAlgo(SCAlgorithm id);
SCHashAlgo scAlgorithmGetKdfHashAlgo(SCAlgorithm id);
SCMacAlgo scAlgorithmGetMacAlgo(SCAlgorithm id);
SCBcAlgo scAlgorithmGetMacBcAlgo(SCAlgorithm id);
SCPadAlgo scAlgorithmGetMacPadAlgo(SCAlgorithm id);
SCEncAlgo scAlgorithmGetEncAlgo(SCAlgorithm id);
SCPadAlgo scAlgorithmGetEncPadAlgo(SCAlgorithm id);
// The MAC triple comes first, then the encryption triple, then the hash for key derivation. Both
// ciphers have the same type, and so do both paddings, so swapping them compiles without a
// warning.
SCAlgorithm scAlgorithmBuild(SCMacAlgo mac, SCBcAlgo macCipher, SCPadAlgo macPad, SCEncAlgo enc,
                             SCBcAlgo encCipher, SCPadAlgo encPad, SCHashAlgo kdfHash);

// Blocks.
void scXorBlocks(const unsigned char* a, const unsigned char* b, unsigned char* out, unsigned int len);
void scIncrementBlockBe(unsigned char* block, unsigned int len);
void scIncrementBlockLe(unsigned char* block, unsigned int len);

// Identifiers of the crypto library (-1 where there is none; hashes 0).
int scGetLvBcAlgoFromSCBcAlgo(SCBcAlgo algo);
int scGetLvEncAlgoFromSCEncAlgo(SCEncAlgo algo);
int scGetLvMacAlgoFromSCMacAlgo(SCMacAlgo algo);
// One SCPadAlgo has two translations, one for encryption and one for MACs, so the caller picks the
// function by the use of the padding.
int scGetLvEncPadAlgoFromSCPadAlgo(SCPadAlgo algo);
int scGetLvMacPadAlgoFromSCPadAlgo(SCPadAlgo algo);
// Absence is reported as 0 here, not as the -1 of the five mappings above, so a test for a
// negative result would miss it.
int scGetLvHashAlgoFromSCHashAlgo(SCHashAlgo algo);
SCHashAlgo scGetSCHashAlgoByLvHashAlgo(int lvAlgo);

// Hash contexts.
SCHashCtx* scHashCreate(SCHashAlgo algo);
void scHashDestroy(SCHashCtx* ctx);
bool scHashInit(SCHashCtx* ctx);
bool scHashStep(SCHashCtx* ctx, const unsigned char* data, unsigned int len);
unsigned int scHashFinish(SCHashCtx* ctx, unsigned char* out, unsigned int outSize);
SCHashCtx* scHashClone(const SCHashCtx* ctx);
SCHashAlgo scGetHashAlgo(const SCHashCtx* ctx);
unsigned int scHashCtxGetHashBytes(const SCHashCtx* ctx);
unsigned int scHashData(SCHashAlgo algo, const unsigned char* data, unsigned int len, unsigned char* out,
                        unsigned int outSize);
unsigned int scHashDataSha1(const unsigned char* data, unsigned int len, unsigned char* out, unsigned int outSize);

// Key derivation.
bool scDeriveKeyKdf1(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z, unsigned int zLen,
                     unsigned int counterStart, const unsigned char* otherInfo, unsigned int otherInfoLen);
// The counter is passed here as ready bytes, while scDeriveKeyKdf3Counter takes a start value and
// a size. Signedness of the lengths also differs between the derivation functions, so check
// conversions when switching from one to another.
bool scDeriveKeyKdf3(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z, int zLen,
                     const unsigned char* counter, unsigned int counterLen, const unsigned char* otherInfo,
                     int otherInfoLen);
bool scDeriveKeyKdf3Counter(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z,
                            unsigned int zLen, int counterStart, unsigned int counterSize,
                            const unsigned char* otherInfo, int otherInfoLen);

// Random generators. The operating system's generator is getrandom(2), then
// the random devices; any error or short read is a failure.
bool scOsGenRandom(void* buf, std::size_t len);
// This returns a LvRbgDss32, but the generating and destroying functions take a LvRbg. Both
// classes are incomplete here, so a caller needs their definitions before one pointer converts to
// the other.
LvRbgDss32* scRbgCtxCreate(const unsigned char* extra, std::size_t extraLen);
bool scRbgCtxPrepare(LvRbgDss32* rbg, const unsigned char* extra, std::size_t extraLen);
bool scRbgCtxInit(LvRbgDss32* rbg, const unsigned char* seed, std::size_t seedLen);
bool scRbgCtxGenRandom(LvRbg* rbg, unsigned char* buf, std::size_t len);
// Nonzero bytes are needed, for example, in PKCS#1 v1.5 encryption padding, where a zero byte
// marks the end of the padding.
bool scRbgCtxGenNonzeroRandom(LvRbg* rbg, unsigned char* buf, std::size_t len);
void scRbgCtxDestroy(LvRbg* rbg);
bool scGenRandom(unsigned char* buf, std::size_t len, const unsigned char* extra, std::size_t extraLen);
bool scGenNonzeroRandom(unsigned char* buf, std::size_t len, const unsigned char* extra, std::size_t extraLen);

// Diffie-Hellman over GF(p).
typedef int (*SCDhProgressCallback)(void* context);
bool scDhGenerateParamsFromSeed(const unsigned char* seed, int seedLen, unsigned int pBits, unsigned int qBits,
                                SCDssParams& out, SCDhProgressCallback callback, void* context);
bool scDhGenerateParams(unsigned int pBits, unsigned int qBits, SCDssParams& out, LvRbg* rbg,
                        SCDhProgressCallback callback, void* context);
// In Diffie-Hellman Y is G raised to X modulo P, so publicY goes to the peer while privateX stays
// here for scDhGenerateSecret.
bool scDhGenerateKeyPair(const SCDssParams& params, SCBigNum& privateX, SCBigNum& publicY, LvRbg* rbg);
// Refuses a peer value outside 1 < Y < P - 1 or outside the subgroup of
// order Q (a missing Q included).
bool scDhGenerateSecret(const SCDssParams& params, const SCBigNum& privateX, const SCBigNum& peerY,
                        SCBigNum& secret);

#endif
