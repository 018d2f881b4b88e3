// RSASSA-PSS: EMSA-PSS encoding with a random salt, signing, and verification
// whose checks all run before the one answer is given.
#include <cstring>

#include "LvException.h"
#include "LvRbg.h"
#include "lvrsaprivateop.h"
#include "lvrsasig.h"

namespace {

// Builds and checks salted, masked signature blocks around the shared private and public
// operations. Signing hashes digest and salt, hides the salt under a mask derived from that hash,
// and passes the block on; verifying removes the same mask, reads the salt back and recomputes the
// hash. Both directions need the hash object and the mask generator made here, which the signature
// object owns and deletes. Any algorithm value other than LV_MGF_ALGO_MGF1 yields SHA-256 as the
// mask hash, whatever mgfHash says.
LvMgf* makeMgf(LvMgfAlgo algo, LvHashAlgo mgfHash) {
    return new LvMgf1(algo == LV_MGF_ALGO_MGF1 ? mgfHash : LV_HASH_DHF_ALGO_SHA256, 0);
}

}  // namespace

LvRsaSigPkcsPss::LvRsaSigPkcsPss() : saltLen(0), mgf(nullptr) {}

LvRsaSigPkcsPss::LvRsaSigPkcsPss(unsigned int sLen, LvRbg* r, LvHashAlgo hashAlgo, LvMgfAlgo mgfAlgo,
                                 LvHashAlgo mgfHashAlgo)
    : saltLen(sLen), mgf(nullptr) {
    rbg = r;
    setHashAlgo(hashAlgo);
    mgf = makeMgf(mgfAlgo, mgfHashAlgo);
}

// The destructor deletes mgf, so a copy needs its own object; sharing the pointer would free it
// twice.
LvRsaSigPkcsPss::LvRsaSigPkcsPss(const LvRsaSigPkcsPss& o)
    : LvRsaSig(o), saltLen(o.saltLen), mgf(o.mgf ? o.mgf->copyObject() : nullptr) {}

LvRsaSigPkcsPss& LvRsaSigPkcsPss::operator=(const LvRsaSigPkcsPss& o) {
    if (this == &o) return *this;
    LvRsaSig::operator=(o);
    saltLen = o.saltLen;
    delete mgf;
    mgf = o.mgf ? o.mgf->copyObject() : nullptr;
    return *this;
}

LvRsaSigPkcsPss::~LvRsaSigPkcsPss() { delete mgf; }

// Hashes eight zero octets, the digest and the salt, restarting the member hash object, so a
// computation in progress there is lost. out must hold hashOctets octets.
void LvRsaSigPkcsPss::saltedHash(const LvOctet* mHash, unsigned int mHashLen, const LvOctet* salt, LvOctet* out) {
    static const LvOctet zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    hash->init();
    hash->step(zeros, 8);
    if (mHashLen) hash->step(mHash, mHashLen);
    if (saltLen) hash->step(salt, saltLen);
    hash->finish();
    std::memcpy(out, (const LvOctet*)hash->getHashObject(), hashOctets);
}

unsigned int LvRsaSigPkcsPss::encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen) {
    #undef FN
#define FN "virtual unsigned int LvRsaSigPkcsPss::encode(LvOctMem&, const LvOctet*, unsigned int)"
    const unsigned int modBits = getKeyBits(LV_ASYM_KEY_TYPE_ANY);
    if (modBits == 0) LV_THROW(LvArgumentRangeException, "There is no key or key is too short to encode message.", FN);
    if (!hash || !mgf) LV_THROW(LvNotInitException, "There is no hash or no mask generation function.", FN);
    if (saltLen > 0 && !rbg)
        LV_THROW(LvNotInitException, "There is no random bit generator and scheme needs nonzero length of salt octets.", FN);
    // One bit less than the modulus keeps the encoded number below n. A 2048-bit key gives emLen
    // 256, equal to the key length; a 1025-bit key gives 128, one octet less than its 129.
    const unsigned int emBits = modBits - 1;
    const unsigned int emLen = (emBits + 7) / 8;
    const unsigned int hLen = hashOctets;
    // The 2 stands for the 0x01 separator and the 0xBC trailer. Passing this test keeps psLen
    // below from wrapping.
    if ((unsigned long)emLen < (unsigned long)hLen + saltLen + 2)
        LV_THROW(LvArgumentRangeException, "There is no key or key is too short to encode message.", FN);

    encoding.reallocate(emLen);
    LvOctet* em = encoding;
    // With 256 octets, a 32-octet hash and a 32-octet salt, psLen is 190: the separator sits at
    // 190, the salt at 191 to 222, the hash at 223 to 254 and the trailer at 255.
    const unsigned int psLen = emLen - saltLen - hLen - 2;
    std::memset(em, 0, psLen);
    em[psLen] = 0x01;
    LvOctet* salt = em + psLen + 1;
    for (unsigned int i = 0; i < saltLen; ++i) salt[i] = rbg->getOctet();
    LvOctet* h = em + emLen - hLen - 1;
    // Runs before masking, because it reads the salt from its place in the block.
    saltedHash(digest, digestLen, salt, h);
    em[emLen - 1] = 0xBC;
    // Covers all octets before the hash. The hash itself stays unmasked, since the verifier needs
    // it to derive the same mask.
    mgf->xorMask(em, emLen - hLen - 1, h, hLen);
    // Masking can set the bits above emBits, so they are cleared afterwards: for emBits 2047 the
    // first octet is ANDed with 0x7F.
    em[0] &= (LvOctet)(0xFF >> (8 * emLen - emBits));
    return emLen;
}

unsigned int LvRsaSigPkcsPss::sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                                   unsigned int signatureLen) {
    LvOctMem em;
    const unsigned int n = encode(em, digest, digestLen);
    return privateOperation(em, n, signature, signatureLen);
}

bool LvRsaSigPkcsPss::verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                             unsigned int signatureLen) {
    if (!hash || !mgf)
        LV_THROW(LvNotInitException, "There is no hash or no mask generation function.",
                 "virtual bool LvRsaSigPkcsPss::verify(const LvOctet*, unsigned int, const LvOctet*, unsigned int)");
    LvOctMem m;
    try {
        if (!publicOperation(signature, signatureLen, m)) return false;
    } catch (const LvInvException&) {
        return false;
    }
    const unsigned int k = m.count();
    const unsigned int modBits = getKeyBits(LV_ASYM_KEY_TYPE_ANY);
    const unsigned int emBits = modBits - 1;
    const unsigned int emLen = (emBits + 7) / 8;
    const unsigned int hLen = hashOctets;
    // The same bound as in encode, but here it means a rejected signature; the offsets below
    // depend on it.
    if ((unsigned long)emLen < (unsigned long)hLen + saltLen + 2) return false;
    // m fits in emLen octets when the octets before them are zero.
    for (unsigned int i = 0; i < k - emLen; ++i)
        if (m[i] != 0) return false;
    // A separate buffer, since the unmasking below works in place.
    LvOctMem emBuf((const LvOctet*)m + (k - emLen), emLen, true);
    LvOctet* em = emBuf;
    const LvOctet mask = (LvOctet)(0xFF >> (8 * emLen - emBits));

    unsigned int bad = 0;
    // Has to look at the top bits before unmasking, which alters them and then clears them.
    bad |= em[0] & (LvOctet)~mask;
    bad |= em[emLen - 1] ^ 0xBC;
    const LvOctet* h = em + emLen - hLen - 1;
    const unsigned int dbLen = emLen - hLen - 1;
    // XOR with the same mask restores the zero padding, the separator and the salt.
    mgf->xorMask(em, dbLen, h, hLen);
    em[0] &= mask;
    const unsigned int psLen = emLen - hLen - saltLen - 2;
    // Differences are gathered in bad without an early exit, so the hash below is computed even
    // when the padding is already wrong.
    for (unsigned int i = 0; i < psLen; ++i) bad |= em[i];
    bad |= em[psLen] ^ 0x01;
    LvOctMem h2(hLen ? hLen : 1);
    // The salt is the end of the unmasked part: in the example from encode, 223 - 32 = 191.
    saltedHash(digest, digestLen, em + dbLen - saltLen, h2);
    bad |= lvrsa_detail::ctEqual(h, h2, hLen) ? 0u : 1u;
    return bad == 0;
}
