// Pure computations of ISO/IEC 7816-4 static-key authentication: the host
// cryptogram, the check of the card's answer with the key halves it carries,
// the session they give, and the IAS-ECC mutual-authentication check.
#include <cstring>
#include <new>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smcipher.h"
#include "sc_smctx.h"

namespace {

// Builds and checks the cryptograms of a static-key mutual authentication and turns a matching
// answer into session keys. PrepareIso7816ExtAuthData makes the host cryptogram;
// VerifyIso7816ExtAuthData compares the card's answer with it and XORs the key halves of both
// sides; VerifyIso7816ExtAuthDataAndSetup hands the result to SetupIso7816.
// VerifyIso7816IasEccMutualAuthData handles another layout, with a MAC and keys derived by a KDF,
// and just fills the caller's buffers. Decrypted text is held in Scratch buffers, which are wiped
// on every way out.
void wipe(void* p, std::size_t n) {
  // The volatile access keeps the compiler from dropping the writes as dead stores just before the
  // memory is freed or leaves scope.
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

bool same(const unsigned char* a, const unsigned char* b, unsigned int n) {
  // Differences are collected over the whole length without an early exit, so the running time
  // does not tell where the first mismatch is.
  unsigned char d = 0;
  for (unsigned int i = 0; i < n; ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// A heap buffer that is wiped before it is freed.
struct Scratch {
  unsigned char* p = nullptr;
  unsigned int n = 0;
  // A failed allocation leaves `p` null and `n` zero, so callers test `p` before use and the
  // destructor has nothing to do.
  explicit Scratch(unsigned int len) : p(len ? new (std::nothrow) unsigned char[len] : nullptr), n(p ? len : 0) {}
  ~Scratch() {
    if (p) {
      wipe(p, n);
      delete[] p;
    }
  }
  // A copy would wipe and free the same memory twice.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

unsigned int cbcDecrypt(SCBcAlgo bc, const unsigned char* key, unsigned int keyLen, const unsigned char* in,
                        unsigned int n, unsigned char* out) {
  // The null IV gives an all-zero start block. Without padding, a length that is not a multiple of
  // the block gives 0, which the callers see as a result different from `n`.
  return scDecrypt(SC_ENC_ALGO_CBC, bc, SC_PAD_ALGO_NOPAD, key, keyLen, nullptr, 0, in, n, out, n);
}

}  // namespace

long SCSmCtx::PrepareIso7816ExtAuthData(SCBcAlgo bc, const unsigned char* key, unsigned int keyLen,
                                        const unsigned char* challenge, unsigned int challengeLen,
                                        const unsigned char* hostData, unsigned int hostDataLen, unsigned char* out,
                                        unsigned int& outLen) {
  // The size is checked before the other arguments, so a call with a null `out` is a length query.
  // A 16-byte challenge with 32 bytes of host data needs 48.
  const unsigned int need = challengeLen + hostDataLen;
  if (!out || outLen < need) {
    outLen = need;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  const unsigned int b = scGetBcBlockBytes(bc);
  if (b == 0 || !challenge || challengeLen != b || (hostDataLen && !hostData) || hostDataLen % b != 0)
    return SC_E_BAD_PARAMS;
  Scratch x(need);
  if (!x.p) return SC_E_NO_MEMORY;
  std::memcpy(x.p, challenge, b);
  // The first block becomes the challenge XORed with each host data block. The receiver can
  // therefore XOR the whole decrypted text together and get the challenge back.
  for (unsigned int off = 0; off < hostDataLen; off += b)
    for (unsigned int i = 0; i < b; ++i) x.p[i] ^= hostData[off + i];
  if (hostDataLen) std::memcpy(x.p + b, hostData, hostDataLen);
  const unsigned int e =
      scEncrypt(SC_ENC_ALGO_CBC, bc, SC_PAD_ALGO_NOPAD, key, keyLen, nullptr, 0, x.p, need, out, outLen);
  if (e != need) {
    // A partial cryptogram is not left in the caller's buffer.
    wipe(out, outLen);
    return SC_E_BAD_PARAMS;
  }
  outLen = e;
  return 0;
}

long SCSmCtx::VerifyIso7816ExtAuthData(SCBcAlgo bc, const unsigned char* key, unsigned int keyLen,
                                       const unsigned char* cardData, unsigned int cardDataLen,
                                       const unsigned char* expected, unsigned int expectedLen,
                                       unsigned char* firstBlockOut, unsigned int firstBlockLen,
                                       unsigned char* macKeyOut, unsigned int macKeyLen, unsigned char* encKeyOut,
                                       unsigned int encKeyLen, bool expectedAsSent) {
  const unsigned int b = scGetBcBlockBytes(bc);
  if (!cardData || !expected || cardDataLen == 0 || cardDataLen != expectedLen || b == 0 || b > cardDataLen)
    return SC_E_BAD_PARAMS;
  // When the first block is wanted, the data must be exactly one block plus both keys: 16 + 16 +
  // 16 = 48 bytes for AES-128 keys. Otherwise longer data is accepted.
  if (firstBlockOut && (firstBlockLen != b || cardDataLen != b + macKeyLen + encKeyLen)) return SC_E_BAD_PARAMS;
  if ((macKeyOut && macKeyLen + b > cardDataLen) || (encKeyOut && b + macKeyLen + encKeyLen > cardDataLen))
    return SC_E_BAD_PARAMS;
  // `e` receives the host's plain text and `p` the card's.
  Scratch e(cardDataLen), p(cardDataLen);
  if (!e.p || !p.p) return SC_E_NO_MEMORY;
  // With `expectedAsSent` the host data is already plain text; otherwise it is the cryptogram and
  // is decrypted with the same key.
  if (expectedAsSent)
    std::memcpy(e.p, expected, cardDataLen);
  else if (cbcDecrypt(bc, key, keyLen, expected, expectedLen, e.p) != cardDataLen)
    return SC_E_CRYPT_ERROR;
  if (cbcDecrypt(bc, key, keyLen, cardData, cardDataLen, p.p) != cardDataLen) return SC_E_CRYPT_ERROR;
  unsigned char f[32] = {0};
  if (b > sizeof f) return SC_E_BAD_PARAMS;
  // Folds the card's blocks into one. This undoes the masking of the first block, and the result
  // must equal the first block of the host's plain text.
  for (unsigned int off = 0; off < cardDataLen; off += b)
    for (unsigned int i = 0; i < b && off + i < cardDataLen; ++i) f[i] ^= p.p[off + i];
  if (!same(f, e.p, b)) {
    wipe(f, sizeof f);
    return SC_E_CRYPT_ERROR;
  }
  if (firstBlockOut) std::memcpy(firstBlockOut, f, b);
  // Keys are written after the comparison has succeeded, so a wrong answer leaves the output
  // buffers untouched. Each key is the XOR of both sides' halves: MAC key first, then encryption
  // key.
  if (macKeyOut)
    for (unsigned int i = 0; i < macKeyLen; ++i) macKeyOut[i] = static_cast<unsigned char>(e.p[b + i] ^ p.p[b + i]);
  if (encKeyOut)
    for (unsigned int i = 0; i < encKeyLen; ++i)
      encKeyOut[i] = static_cast<unsigned char>(e.p[b + macKeyLen + i] ^ p.p[b + macKeyLen + i]);
  wipe(f, sizeof f);
  return 0;
}

long SCSmCtx::VerifyIso7816ExtAuthDataAndSetup(std::int32_t level, const unsigned char* cardData,
                                               unsigned int cardDataLen, const unsigned char* hostData,
                                               unsigned int hostDataLen, const unsigned char* key, unsigned int keyLen,
                                               SCBcAlgo authCipher, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad,
                                               SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad, bool expectedAsSent) {
  const unsigned int m = scGetMacKeyBytes(mac, macBc);
  const unsigned int t = scGetBcKeyBytes(encBc);
  unsigned int macLen = 0, encLen = 0;
  // Level -1 is settled by the algorithms given: no MAC gives 0, a MAC alone 0x01, a MAC with
  // encryption 0x03. The key lengths follow the level and fix how long the card's data must be.
  if (level == -1) {
    if (mac <= 0 || macBc <= 0) {
      level = 0;
    } else if (enc > 0 && encBc > 0) {
      level = 0x03;
      macLen = m;
      encLen = t;
    } else {
      level = 0x01;
      macLen = m;
      enc = SC_ENC_ALGO_NONE;
    }
  } else if (level == 0x01) {
    macLen = m;
    enc = SC_ENC_ALGO_NONE;
  } else if (level == 0x03) {
    macLen = m;
    encLen = t;
  } else if (level != 0) {
    return SC_E_BAD_PARAMS;
  }
  const unsigned int b = scGetBcBlockBytes(authCipher);
  // Laid out as first block, MAC key, encryption key. The first block later serves as the start
  // value of the session counter.
  Scratch buf(b + macLen + encLen);
  if (!buf.p) return SC_E_NO_MEMORY;
  long r = VerifyIso7816ExtAuthData(authCipher, key, keyLen, cardData, cardDataLen, hostData, hostDataLen, buf.p, b,
                                    macLen ? buf.p + b : nullptr, macLen, encLen ? buf.p + b + macLen : nullptr,
                                    encLen, expectedAsSent);
  if (r != 0) return r;
  return SetupIso7816(level, mac, macBc, macPad, macLen ? buf.p + b : nullptr, macLen, buf.p, b, enc, encBc, encPad,
                      encLen ? buf.p + b + macLen : nullptr, encLen, nullptr, 0);
}

long SCSmCtx::VerifyIso7816IasEccMutualAuthData(SCAlgorithm algo, const unsigned char* encKey,
                                                unsigned int encKeyLen, const unsigned char* macKey,
                                                unsigned int macKeyLen, const unsigned char* cardData,
                                                unsigned int cardDataLen, const unsigned char* hostData,
                                                unsigned int hostDataLen, unsigned char* sscOut, unsigned int sscLen,
                                                unsigned char* kEncOut, unsigned int kEncLen, unsigned char* kMacOut,
                                                unsigned int kMacLen, unsigned char* kMac2Out, unsigned int kMac2Len) {
  const SCBcAlgo bc = scAlgorithmGetBcAlgo(algo);
  const SCHashAlgo hash = scAlgorithmGetKdfHashAlgo(algo);
  const SCMacAlgo macAlgo = scAlgorithmGetMacAlgo(algo);
  const SCBcAlgo macBc = scAlgorithmGetMacBcAlgo(algo);
  const unsigned int b = scGetBcBlockBytes(bc);
  // The card data carries the MAC block after the cryptogram of the host's
  // plaintext length, so the two lengths differ by b; both are checked below.
  if (!hostData || !cardData || cardDataLen == 0 || hostDataLen == 0 || bc <= 0 || hash <= 0 ||
      macAlgo <= 0 || b == 0 || b > cardDataLen || (sscLen != 0 && sscLen != b) || !encKey || encKeyLen == 0)
    return SC_E_BAD_PARAMS;
  // Without a MAC key of its own, the exchange is authenticated with the encryption key.
  if (!macKey || macKeyLen == 0) {
    macKey = encKey;
    macKeyLen = encKeyLen;
  }
  const unsigned int rest = cardDataLen - b;
  // The MAC is checked before anything is decrypted. The verifier returns the compared length, so
  // success is exactly `b`.
  if (scVerifyCBCMac(macAlgo, macBc, SC_PAD_ALGO_GUARDPAD, macKey, macKeyLen, nullptr, 0, cardData, rest,
                     cardData + rest, b) != b)
    return SC_E_CRYPT_ERROR;
  // Two nonces of `b` bytes, two 8-byte serial numbers and a 32-byte key half: 64 bytes for an
  // 8-byte block, 80 for a 16-byte block.
  if (rest != 2 * b + 48 || hostDataLen < rest) return SC_E_BAD_PARAMS;
  Scratch r(rest);
  if (!r.p) return SC_E_NO_MEMORY;
  if (cbcDecrypt(bc, encKey, encKeyLen, cardData, rest, r.p) != rest) return SC_E_CRYPT_ERROR;
  // The card echoes RND.IFD || SN.IFD in its second half and sends RND.ICC || SN.ICC first.
  if (!same(r.p, hostData + b + 8, b + 8) || !same(r.p + b + 8, hostData, b + 8)) return SC_E_CRYPT_ERROR;
  if (sscOut && sscLen) {
    // The counter joins the last half block of the card's nonce and of the host's nonce. For an
    // 8-byte block these are bytes 4 to 7 of each.
    const unsigned int half = sscLen / 2, k = half < b ? half : b;
    std::memset(sscOut, 0, sscLen);
    std::memcpy(sscOut, r.p + b - k, k);
    std::memcpy(sscOut + half, hostData + b - k, k);
  }
  unsigned char seed[32];
  for (unsigned int i = 0; i < 32; ++i)
    seed[i] = static_cast<unsigned char>(hostData[2 * b + 16 + i] ^ r.p[2 * b + 16 + i]);
  bool ok = true;
  // KDF counter 1 gives the encryption key and counter 2 the MAC keys, so the same seed yields
  // separate values.
  if (kEncOut && kEncLen) ok = scDeriveKeyKdf1(kEncOut, static_cast<int>(kEncLen), hash, seed, 32, 1, nullptr, 0);
  if (ok && kMacOut && kMacLen)
    ok = scDeriveKeyKdf1(kMacOut, static_cast<int>(kMacLen), hash, seed, 32, 2, nullptr, 0);
  if (ok && kMac2Out && kMac2Len)
    ok = scDeriveKeyKdf1(kMac2Out, static_cast<int>(kMac2Len), hash, seed, 32, 2, nullptr, 0);
  wipe(seed, sizeof seed);
  if (!ok) {
    // A failed derivation wipes all key outputs, so no caller goes on with half a key set.
    if (kEncOut) wipe(kEncOut, kEncLen);
    if (kMacOut) wipe(kMacOut, kMacLen);
    if (kMac2Out) wipe(kMac2Out, kMac2Len);
    return SC_E_BAD_PARAMS;
  }
  return 0;
}
