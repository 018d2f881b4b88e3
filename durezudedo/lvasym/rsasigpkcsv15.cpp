// RSASSA-PKCS1-v1_5: the DigestInfo block, signing and verification by
// comparing the whole recovered block with the expected encodings.
#include <cstring>

#include "LvDer.h"
#include "LvException.h"
#include "lvrsaprivateop.h"
#include "lvrsasig.h"

// Signs and verifies with a deterministic block: fixed padding, then a DER structure naming the
// hash and holding the digest. One builder makes the block with or without the NULL parameter
// after the hash identifier. Signing uses the form with NULL, while verification rebuilds the
// expected block and compares it whole, trying both forms, so no recovered padding or DER is
// parsed. Builder failures come back as marker strings that a macro turns into exceptions.
LvRsaSigPkcsV15::LvRsaSigPkcsV15() {}
LvRsaSigPkcsV15::~LvRsaSigPkcsV15() {}

namespace {
// These markers are compared by address, not by text, so error must be set from these very
// constants.
const char* const NO_KEY = "no key";
const char* const TOO_SHORT = "too short";
const char* const NO_OID = "no oid";
const char* const NO_HASH = "no hash";
}  // namespace

// 0x01, 0xFF..., 0x00, DigestInfo: k - 1 octets. Reports what is wrong through error.
unsigned int LvRsaSigPkcsV15::encodeBlock(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen,
                                          bool withNull, const char*& error) {
    error = nullptr;
    const unsigned int k = keyOctets();
    if (k == 0) {
        error = NO_KEY;
        return 0;
    }
    if (!hash) {
        error = NO_HASH;
        return 0;
    }
    // The identifier arrives as complete DER, with tag and length octets in front, and is copied
    // unchanged below.
    const LvOctet* oid = hash->getHashAlgoOidDer();
    if (!oid) {
        error = NO_OID;
        return 0;
    }
    const unsigned int oidLen = 2u + oid[1];  // short-form length: every hash OID is below 128 octets
    // AlgorithmIdentifier, OCTET STRING, DigestInfo.
    const unsigned int algLen = oidLen + (withNull ? 2 : 0);
    // For SHA-256 with NULL: oidLen is 11, algLen 13, algTlv 15, octTlv 34, infoLen 49 and tLen
    // 51.
    const unsigned int algTlv = 1 + getLengthCodingOctets(algLen) + algLen;
    const unsigned int octTlv = 1 + getLengthCodingOctets(digestLen) + digestLen;
    const unsigned int infoLen = algTlv + octTlv;
    const unsigned long tLen = 1ul + getLengthCodingOctets(infoLen) + infoLen;
    // The 11 octets are the leading 0x00, the 0x01, at least eight 0xFF and the 0x00 separator.
    if ((unsigned long)k < tLen + 11) {
        error = TOO_SHORT;
        return 0;
    }
    // The leading 0x00 is left out, as it does not change the number being signed; verify tests it
    // separately.
    encoding.reallocate(k - 1);
    LvOctet* p = encoding;
    *p++ = 0x01;
    // A 256-octet key with tLen 51 gets 202 padding octets, and 1 + 202 + 1 + 51 makes the 255
    // returned.
    const unsigned int ffs = k - (unsigned int)tLen - 3;
    std::memset(p, 0xFF, ffs);
    p += ffs;
    *p++ = 0x00;
    *p++ = 0x30;
    // writeL's result moves p past the length, so it must agree with getLengthCodingOctets, which
    // sized the block.
    p += writeL(infoLen, p);
    *p++ = 0x30;
    p += writeL(algLen, p);
    std::memcpy(p, oid, oidLen);
    p += oidLen;
    if (withNull) {
        *p++ = 0x05;
        *p++ = 0x00;
    }
    *p++ = 0x04;
    p += writeL(digestLen, p);
    if (digestLen) std::memcpy(p, digest, digestLen);
    return k - 1;
}

// Throws on each path, so use it only when error is set. TOO_SHORT has no test of its own and
// reaches the last throw.
#define LV_V15_RAISE(error, func)                                                                     \
    do {                                                                                              \
        if (error == NO_KEY)                                                                          \
            LV_THROW(LvArgumentRangeException, "There is no key or key is too short to encode message.", func); \
        if (error == NO_HASH) LV_THROW(LvNotInitException, "Hash function is not initialised.", func); \
        if (error == NO_OID)                                                                          \
            LV_THROW(LvLibNotImplementedException, "Hash function has no object identifier.", func);  \
        LV_THROW(LvMessageToLongException, "Digest you are trying encode is too long.", func);        \
    } while (0)

unsigned int LvRsaSigPkcsV15::encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen) {
    const char* error;
    const unsigned int n = encodeBlock(encoding, digest, digestLen, true, error);
    if (error)
        LV_V15_RAISE(error, "virtual unsigned int LvRsaSigPkcsV15::encode(LvOctMem&, const LvOctet*, unsigned int)");
    return n;
}

// Leaving out NULL shortens the DER by two octets and lengthens the padding by two, so the block
// is still k - 1 octets.
unsigned int LvRsaSigPkcsV15::encodeDigestInfoWithoutHashParameters(LvOctMem& encoding, const LvOctet* digest,
                                                                    unsigned int digestLen) {
    const char* error;
    const unsigned int n = encodeBlock(encoding, digest, digestLen, false, error);
    if (error)
        LV_V15_RAISE(error,
                     "unsigned int LvRsaSigPkcsV15::encodeDigestInfoWithoutHashParameters(LvOctMem&, const LvOctet*, unsigned int)");
    return n;
}

unsigned int LvRsaSigPkcsV15::sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                                   unsigned int signatureLen) {
    LvOctMem em;
    const unsigned int n = encode(em, digest, digestLen);
    return privateOperation(em, n, signature, signatureLen);
}

bool LvRsaSigPkcsV15::verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                             unsigned int signatureLen) {
    LvOctMem em;
    // Stands outside the try block: a missing hash, a missing identifier or a key too short for
    // the digest raises an exception instead of giving false.
    const unsigned int n = encode(em, digest, digestLen);
    LvOctMem m;
    try {
        if (!publicOperation(signature, signatureLen, m)) return false;
    } catch (const LvInvException&) {
        return false;
    }
    const unsigned int k = m.count();
    // The recovered block is 0x00 followed by exactly one of the two encodings.
    const bool lead = m[0u] == 0;
    // The length test comes before the comparison, so ctEqual reads n octets from m only when they
    // exist.
    bool ok = lead && n + 1 == k && lvrsa_detail::ctEqual((const LvOctet*)m + 1, em, n);
    if (ok) return true;
    // Reuses em, whose first encoding is no longer needed. Both forms have equal length, so it is
    // the content that tells them apart.
    const unsigned int n2 = encodeDigestInfoWithoutHashParameters(em, digest, digestLen);
    return lead && n2 + 1 == k && lvrsa_detail::ctEqual((const LvOctet*)m + 1, em, n2);
}
