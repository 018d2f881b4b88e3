// EMSA-PSS encoding and verification of RFC 8017 (9.1.1, 9.1.2) with an
// MGF1 mask, for callers that run the RSA primitive themselves.
#define ASN_UNIT "libfmtasn/libx509/rsapukey"
#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvMgf.h"
#include "LvOctMem.h"
#include "LvRbg.h"
#include "asnassert.h"
#include "rsaprkey.h"
#include "rsapukey.h"

namespace {

// Builds and checks PSS-encoded digests without running the RSA primitive. Encoding hashes the
// digest with a salt into H, lays out a data block in front of it and masks that block with MGF1
// seeded by H. The overload with a generator draws the salt and then calls the one that takes a
// salt. Decoding removes the mask with the same XOR and compares a recomputed H. Both directions
// share saltedHash() and leftMask(), so they agree on the hash input and the spare bits. The
// helper here turns a rejected hash into length 0.
unsigned int digestLength(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

// Hash(eight zero octets || mHash || salt) into `out` (hLen octets); false
// when no hash object exists for the identifier.
bool saltedHash(LvHashAlgo hash, const unsigned char* mHash, unsigned int hLen, const unsigned char* salt,
                unsigned int sLen, unsigned char* out)
{
    std::unique_ptr<LvHash> h;
    try {
        h.reset(lvHashCreateObject(hash));
    } catch (const LvException&) {
        return false;
    }
    if (!h)
        return false;
    static const unsigned char zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    h->init();
    h->step(zeros, 8);
    h->step(mHash, hLen);
    // An empty salt adds nothing to the hash, so `salt` may be null when sLen is 0.
    if (sLen)
        h->step(salt, sLen);
    h->finish();
    h->getHash(hLen, out);
    return true;
}

unsigned char leftMask(unsigned int emLen, unsigned int emBits)
{
    // Keeps the bits of the first octet that belong to emBits. A 2048-bit modulus has emLen 256
    // and emBits 2047, so the shift is 1 and the mask 0x7F; 1025 bits give emLen 128, emBits 1024
    // and the mask 0xFF.
    return static_cast<unsigned char>(0xFF >> (8 * emLen - emBits));
}

}  // namespace

// XOR is its own inverse, so the encoder masks and the decoder unmasks with this one call, given
// the same seed. Only a range exception becomes false; others pass through.
bool RSAPublicKey::mgf1XorMask(LvHashAlgo hash, unsigned char* buffer, unsigned int length, const unsigned char* seed,
                               unsigned int seedLength)
{
    try {
        LvMgf1 mgf(hash);
        mgf.xorMask(buffer, length, seed, seedLength);
        return true;
    } catch (const LvArgumentRangeException&) {
        return false;
    }
}

// The result is the masked data block, then H, then 0xBC. With 2048 bits, a 32-octet hash and a
// 32-octet salt, emLen is 256 and dbLen 223: 190 zero octets, one 0x01 and the salt. H starts at
// offset 223 and the trailer sits at 255.
int RSAPrivateKey::encodeRsaPssDigest(unsigned int modBits, const unsigned char* mHash, unsigned int hLen,
                                      MemFile& out, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                      const unsigned char* salt, unsigned int sLen)
{
    if (static_cast<int>(mgfHash) == 0)
        mgfHash = hash;
    if (static_cast<int>(hash) == 0 || static_cast<int>(mgfHash) == 0 || static_cast<int>(mgf) == -1 ||
        modBits == 0)
        return 3;
    // Rounds modBits - 1 up to whole octets: 2048 gives 256, but 1025 gives 128, one octet fewer
    // than the modulus itself takes.
    const unsigned long emLen = (static_cast<unsigned long>(modBits) + 6) / 8;
    const unsigned int emBits = modBits - 1;
    if (emLen < static_cast<unsigned long>(hLen) + sLen + 2)
        return 3;
    // H is written as hLen octets: more than the digest has cannot be produced.
    const unsigned int digestLen = digestLength(hash);
    if (digestLen == 0)
        return 4;
    if (hLen != digestLen || mHash == nullptr || (sLen != 0 && salt == nullptr))
        return 3;
    if (!out.set_size(static_cast<long>(emLen)))
        return 5;
    unsigned char* em = out[0];
    const unsigned long dbLen = emLen - hLen - 1;
    // H goes to its final place first, because it is also the seed for the mask laid over the
    // octets before it.
    if (!saltedHash(hash, mHash, hLen, salt, sLen, em + dbLen))
        return 4;
    const unsigned long psLen = emLen - hLen - sLen - 2;
    for (unsigned long i = 0; i < psLen; ++i)
        em[i] = 0;
    em[psLen] = 0x01;
    for (unsigned int i = 0; i < sLen; ++i)
        em[psLen + 1 + i] = salt[i];
    if (!RSAPublicKey::mgf1XorMask(mgfHash, em, static_cast<unsigned int>(dbLen), em + dbLen, hLen))
        return 4;
    em[emLen - 1] = 0xBC;
    // Must follow the masking, which can set these bits. Clearing them keeps the encoded number
    // within emBits bits, and so below a modulus of modBits bits.
    if (emBits < 8 * emLen)
        em[0] &= leftMask(static_cast<unsigned int>(emLen), emBits);
    return 0;
}

int RSAPrivateKey::encodeRsaPssDigest(unsigned int modBits, const unsigned char* mHash, unsigned int hLen,
                                      MemFile& out, LvRbg* rbg, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                      long sLen)
{
    // A null generator is accepted for an empty salt alone.
    if (rbg == nullptr && sLen != 0)
        return 3;
    if (static_cast<int>(mgfHash) == 0)
        mgfHash = hash;
    if (static_cast<int>(hash) == 0 || static_cast<int>(mgfHash) == 0 || static_cast<int>(mgf) == -1 ||
        modBits == 0)
        return 3;
    if (sLen == -1) {
        sLen = static_cast<long>(digestLength(hash));
        if (sLen == 0)
            return 4;
    }
    if (sLen < 0)
        return 3;
    // Tested before the salt is allocated and drawn, so a request that does not fit returns 3
    // without using up random octets.
    const unsigned long emLen = (static_cast<unsigned long>(modBits) + 6) / 8;
    if (emLen < static_cast<unsigned long>(hLen) + static_cast<unsigned long>(sLen) + 2)
        return 3;
    LvOctMem salt(static_cast<unsigned int>(sLen ? sLen : 1));
    if (sLen) {
        try {
            rbg->fillOctets(salt, static_cast<unsigned int>(sLen));
        } catch (const LvRbgCycleException&) {
            return 6;
        }
    }
    return encodeRsaPssDigest(modBits, mHash, hLen, out, hash, mgf, mgfHash, salt,
                              static_cast<unsigned int>(sLen));
}

// `em` must hold emLen octets, as no length comes with it. The salt length is a fixed expectation:
// an encoding made with a longer or shorter salt has its 0x01 elsewhere and gives 1.
int RSAPublicKey::decodeRsaPssDigest(unsigned int modBits, const unsigned char* em, const unsigned char* mHash,
                                     unsigned int hLen, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, long sLen)
{
    if (static_cast<int>(mgfHash) == 0)
        mgfHash = hash;
    if (static_cast<int>(hash) == 0 || static_cast<int>(mgfHash) == 0 || mgf != LV_MGF_ALGO_MGF1 || modBits == 0)
        return 3;
    ASN_ASSERT_AS(em != nullptr && mHash != nullptr, "EM != NULL && mHash != NULL");
    const unsigned int digestLen = digestLength(hash);
    if (sLen == -1)
        sLen = static_cast<long>(digestLen);
    if (sLen < 0)
        return 3;
    const unsigned long emLen = (static_cast<unsigned long>(modBits) + 6) / 8;
    const unsigned int emBits = modBits - 1;
    // The size test stands first, so the trailer is read only once emLen is known to be at least
    // 2.
    if (emLen < static_cast<unsigned long>(hLen) + static_cast<unsigned long>(sLen) + 2 || em[emLen - 1] != 0xBC ||
        hLen != digestLen)
        return 1;
    const unsigned char mask = leftMask(static_cast<unsigned int>(emLen), emBits);
    // Bits above emBits must arrive as zero: with a 2048-bit modulus, a first octet of 0x80 or
    // more is refused.
    if (em[0] & static_cast<unsigned char>(~mask))
        return 1;
    const unsigned long dbLen = emLen - hLen - 1;
    LvOctMem db(em, static_cast<unsigned int>(dbLen), true);
    const unsigned char* h = em + dbLen;
    if (!mgf1XorMask(mgfHash, db, static_cast<unsigned int>(dbLen), h, hLen))
        return 4;
    // Unmasking also XORs mask bits into the spare top bits, so they are cleared before the
    // padding is tested for zero.
    db[0u] &= mask;
    const unsigned long psLen = emLen - hLen - static_cast<unsigned long>(sLen) - 2;
    // Gathers all deviations in the padding and the separator before deciding, so the loop runs
    // equally long wherever the first wrong octet is.
    unsigned int bad = 0;
    for (unsigned long i = 0; i < psLen; ++i)
        bad |= db[static_cast<unsigned int>(i)];
    bad |= db[static_cast<unsigned int>(psLen)] ^ 0x01u;
    if (bad)
        return 1;
    // hLen equals the digest length by now, so 64 octets are enough for digests of up to 512 bits.
    unsigned char h2[64];
    const unsigned char* dbOctets = db;
    if (!saltedHash(hash, mHash, hLen, dbOctets + psLen + 1, static_cast<unsigned int>(sLen), h2))
        return 4;
    unsigned int diff = 0;
    for (unsigned int i = 0; i < hLen; ++i)
        diff |= static_cast<unsigned int>(h[i] ^ h2[i]);
    return diff == 0 ? 0 : 1;
}
