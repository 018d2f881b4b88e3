// Steps shared by the signed objects (certificate, certification request):
// the RSA key objects' results, PSS signing of a digest with any salt length,
// and access to the signature octets of a BIT STRING.
#ifndef LIBX509_SIGNPARTS_H
#define LIBX509_SIGNPARTS_H

#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvMgf.h"
#include "MemFile.h"
#include "asnbitst.h"
#include "dsapukey.h"
#include "rsaprkey.h"

class LvRbg;

namespace signparts {

// Digest octets of a hash; 0 for a hash the crypto library does not know.
inline unsigned int digestOctets(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

// A failed RSA key-object signing call (any result but 0) as a signing
// result: digest length -1, output 0, random generator exhausted -6, else -3.
inline int rsaSignFailure(int keyResult)
{
    switch (keyResult) {
    case 3:
        return -1;
    case 5:
        return 0;
    case 6:
        return -6;
    default:
        return -3;
    }
}

// RSASSA-PSS signature of `digest` into `out`: the key object's result (0
// signed). The key's PSS call reads a zero salt length as "the digest
// length", so an empty salt is encoded here and signed as a raw block; a salt
// length the key cannot take gives 3, as a wrong digest would.
inline int signRsaPssDigest(RSAPrivateKey& key, const std::vector<char>& digest, LvHashAlgo hash, LvRbg& rbg,
                            MemFile& out, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned long saltLength)
{
    const unsigned char* d = reinterpret_cast<const unsigned char*>(digest.data());
    const unsigned int dLen = static_cast<unsigned int>(digest.size());
    if (saltLength == 0) {
        MemFile em;
        const int r = RSAPrivateKey::encodeRsaPssDigest(static_cast<unsigned int>(key.keyBits()), d, dLen, em, &rbg,
                                                        hash, mgf, mgfHash, 0);
        return r != 0 ? r : key.signRsaRaw(em.pBuf, static_cast<unsigned int>(em.len), rbg, out);
    }
    if (saltLength > 0xFFFFFFFFUL)
        return 3;
    return key.signRsaPss(d, dLen, hash, rbg, out, mgf, mgfHash, static_cast<unsigned int>(saltLength));
}

// The signature octets after the unused-bits octet; null (count 0) when there
// are none.
inline const unsigned char* signatureOctets(const ASNbitstr& bits, unsigned long& count)
{
    count = 0;
    const long n = bits.getContentsLength();
    const char* m = bits.getMemory();
    if (n <= 1 || m == nullptr)
        return nullptr;
    count = static_cast<unsigned long>(n - 1);
    return reinterpret_cast<const unsigned char*>(m + 1);
}

// The octets as Dss-Sig-Value / Ecdsa-Sig-Value, which must fill them
// exactly: 1, or the read result (0 when octets remain).
inline long decodeDsaSignature(const unsigned char* sig, unsigned long n, DSASignature& out,
                               unsigned char readFlags = 0)
{
    const long r = out.readFromBuff(reinterpret_cast<const char*>(sig), static_cast<long>(n), readFlags);
    if (r <= 0)
        return r;
    return r == static_cast<long>(n) ? 1 : EASN_NOMATCH;
}

}  // namespace signparts

#endif
