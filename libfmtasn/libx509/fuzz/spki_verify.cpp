// SubjectPublicKeyInfo read from hostile BER, then every query and a
// verification with a hostile signature value: no fault, no hang, and a result
// code from the documented set. Input: one octet choosing the signature
// algorithm and the read flags, two octets giving the length of the structure,
// the structure, then the signature value; the digest is fixed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "subpubki.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const unsigned char sel = data[0];
    size_t len = (static_cast<size_t>(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    if (len > size)
        len = size;
    const unsigned char flags = (sel & 0x80) ? ASN_FLAG_CONST : 0;

    SubPubKeyInfo k;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(len), 0, 0);
    const long r = k.read(&in, static_cast<long>(len), flags);
    if (r <= 0)
        return 0;
    MemFile out;
    FUZZ_CHECK(k.write(&out) > 0);
    FUZZ_CHECK(k.getLength() == static_cast<long>(out.len));

    (void)k.keyBits();
    (void)k.getCurveOrder();
    (void)k.getKeyContentsType();
    unsigned char id[20], id8[8];
    (void)k.computeKeyIdentifierSha1Hash(id);
    (void)k.computeKeyIdentifierSha1Hash64(id8);

    static const LvHashAlgo hashes[4] = {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384,
                                         LV_HASH_DHF_ALGO_SHA512};
    const LvHashAlgo h = hashes[sel & 3];
    AlgorithmIdentifier alg;
    switch ((sel >> 2) & 3) {
    case 0:
        alg.buildEcdsaSignAlgoId(h);
        break;
    case 1:
        alg.buildRsaPkcsV15SignAlgoId(h);
        break;
    case 2:
        alg.buildDsaSignAlgoId(h);
        break;
    default:
        alg.build(OID_RSASSA_PSS, nullptr);
        break;
    }
    const uint8_t* sig = data + len;
    const size_t sigLen = size - len;
    unsigned char digest[64];
    std::memset(digest, 0x5A, sizeof digest);
    const unsigned long dlen = (sel & 0x40) ? 20 : 32;
    const int v = k.verifySignatureDigest(alg, digest, dlen, sig, sigLen);
    FUZZ_CHECK(v >= -4 && v <= 1);
    const int w = k.verifySignature(alg, sig, sigLen, sig, sigLen);
    FUZZ_CHECK(w >= -4 && w <= 1);
    return 0;
}
