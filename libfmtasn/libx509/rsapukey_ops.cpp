// RSAPublicKey: PKCS#1 v1.5, RSASSA-PSS and raw verification, PKCS#1 v1.5,
// RSAES-OAEP and raw encryption, run on the kept crypto key.
#define ASN_UNIT "libfmtasn/libx509/rsapukey"
#include <cstring>
#include <vector>

#include "LvException.h"
#include "algid.h"
#include "algmap.h"
#include "asnassert.h"
#include "keyfields.h"
#include "lvrsacipher.h"
#include "rsaparam.h"
#include "rsapukey.h"

using keyfields::rethrow;
using keyfields::verifyOrInvalid;

namespace {

// Digest length of a hash, 0 for an identifier the crypto library does not know.
unsigned int digestLength(LvHashAlgo hash)
{
    // The lookup throws for a hash it does not know. Turning that into 0 lets callers test the
    // length and answer with a result code instead of an exception.
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

// Size of the digest buffers that the callers of hashData put on the stack; a SHA-512 digest, at
// 64 octets, just fits.
const unsigned int MAX_DIGEST = 64;

// The "signature invalid" result of the verification operations.
const int INVALID = 1;

}  // namespace

bool RSAPublicKey::hashData(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash, unsigned char* digest,
                            unsigned int* digestLen)
{
    // A hash of its own per call: one key object may verify on several threads.
    bool done = false;
    // The return value is not used: done alone tells success, and it is set only once both the
    // digest and its length are written. Any other way out of the lambda leaves it false.
    verifyOrInvalid(INVALID, [&] {
        LvGenericHash hasher;
        hasher.setHashAlgo(hash);
        hasher.selectedHash->process(data, dataLen);
        const unsigned int n = hasher.selectedHash->getHashOctets();
        // digest comes without a size, so this bound stands in for one and callers must pass at
        // least MAX_DIGEST octets. A 32-octet SHA-256 digest passes; 0 or more than 64 leaves both
        // outputs untouched.
        if (n == 0 || n > MAX_DIGEST)
            return INVALID;
        std::memcpy(digest, hasher.selectedHash->getHashPtr(), n);
        *digestLen = n;
        done = true;
        return 0;
    });
    return done;
}

// Results are 0 for a valid signature, 1 for one that does not verify, 2 without a usable key and
// 3 for a digest whose length does not suit the hash. The v1.5 overloads that take data or an
// object compute a digest and end here.
int RSAPublicKey::verifySignatureDigestPkcsV15(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash,
                                               const unsigned char* signature, unsigned int signatureLen)
{
    ASN_ASSERT_AS(digest != nullptr && signature != nullptr, "digest != NULL && signature != NULL");
    return verifyOrInvalid(INVALID, [&] {
        if (!ensureKey())
            return 2;
        // A 20-octet SHA-1 digest passed with SHA-256 compares 20 with 32 and stops here, before
        // the signature is looked at.
        if (digestLen != digestLength(hash))
            return 3;
        // Only a signature longer than the modulus is turned away here; a shorter one goes on to
        // the scheme. The PSS variant demands the exact length instead.
        if (signatureLen > keptKey().getKeyOctets())
            return 1;
        // Scheme state per call, so that threads sharing this key never write shared members.
        LvRsaSigPkcsV15 scheme;
        scheme.setPublicKey(&keptKey());
        scheme.setHashAlgo(hash);
        return scheme.verify(digest, digestLen, signature, signatureLen) ? 0 : 1;
    });
}

int RSAPublicKey::verifySignaturePkcsV15(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash,
                                         const unsigned char* signature, unsigned int signatureLen)
{
    ASN_ASSERT_AS(data != nullptr && signature != nullptr, "data != NULL && signature != NULL");
    // Empty data is a parameter error and never reaches the hash. An unknown hash is caught at the
    // same point, so a later failure of hashData can be reported as an invalid signature.
    if (dataLen == 0 || digestLength(hash) == 0)
        return 3;
    unsigned int n = 0;
    unsigned char digest[MAX_DIGEST];
    if (!hashData(data, dataLen, hash, digest, &n))
        return INVALID;
    return verifySignatureDigestPkcsV15(digest, n, hash, signature, signatureLen);
}

int RSAPublicKey::verifySignaturePkcsV15(const ASNobject& obj, LvHashAlgo hash, const unsigned char* signature,
                                         unsigned int signatureLen)
{
    ASN_ASSERT_AS(signature != nullptr, "signature != NULL");
    const unsigned int n = digestLength(hash);
    if (n == 0)
        return 3;
    unsigned char digest[MAX_DIGEST];
    obj.computeDigest(hash, digest, sizeof digest);
    return verifySignatureDigestPkcsV15(digest, n, hash, signature, signatureLen);
}

int RSAPublicKey::verifySignaturePkcsV15(const ASNobject& obj, const ASNobjectId& sigAlgo,
                                         const unsigned char* signature, unsigned int signatureLen)
{
    ASN_ASSERT_AS(signature != nullptr, "signature != NULL");
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    int len = 0;
    // An identifier that does not map to a v1.5 digest gives 4. len only receives an output; the
    // digest length is worked out again from hash.
    if (!rsaPkcsV15SigAndDigOidToDigestParameters(sigAlgo, &len, &hash))
        return 4;
    return verifySignaturePkcsV15(obj, hash, signature, signatureLen);
}

int RSAPublicKey::verifySignatureDigestPkcsPss(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash,
                                               const unsigned char* signature, unsigned int signatureLen,
                                               LvMgfAlgo mgf, LvHashAlgo mgfHash, long saltLen)
{
    // This test comes before the pointer assertion and before ensureKey, so a signature of the
    // wrong length gives 1 whatever the other arguments are.
    if (static_cast<long>(signatureLen) != keyBytes())
        return 1;
    ASN_ASSERT_AS(digest != nullptr && signature != nullptr, "digest != NULL && signature != NULL");
    return verifyOrInvalid(INVALID, [&] {
        if (!ensureKey())
            return 2;
        if (digestLen != digestLength(hash))
            return 3;
        // A zero mgfHash means that the message hash also drives the mask generation. The lambda
        // changes by-value parameters, so the caller's arguments stay as they were.
        if (static_cast<int>(mgfHash) == 0)
            mgfHash = hash;
        // -1 asks for a salt as long as the digest, 32 octets for SHA-256. Other negative values
        // are refused next, before the cast to unsigned could turn them into huge lengths.
        if (saltLen == -1)
            saltLen = static_cast<long>(digestLen);
        if (saltLen < 0)
            return 3;
        const unsigned long long k = keptKey().getKeyOctets();
        // PSS needs room for the digest, the salt and 2 more octets. A 256-octet key with SHA-256
        // and a 32-octet salt needs 66 and passes; a 64-octet key with SHA-512 and a 64-octet salt
        // needs 130 and gives 1. The wide sum cannot wrap, even with the capped salt length.
        if (k < static_cast<unsigned long long>(digestLen) + static_cast<unsigned long long>(saltLen) + 2 ||
            k < signatureLen)
            return 1;
        LvRsaSigPkcsPss scheme(static_cast<unsigned int>(saltLen), nullptr, hash, mgf, mgfHash);
        scheme.setPublicKey(&keptKey());
        return scheme.verify(digest, digestLen, signature, signatureLen) ? 0 : 1;
    });
}

int RSAPublicKey::verifySignaturePkcsPss(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash,
                                         const unsigned char* signature, unsigned int signatureLen, LvMgfAlgo mgf,
                                         LvHashAlgo mgfHash, long saltLen)
{
    ASN_ASSERT_AS(data != nullptr && signature != nullptr, "data != NULL && signature != NULL");
    if (dataLen == 0 || digestLength(hash) == 0)
        return 3;
    unsigned int n = 0;
    unsigned char digest[MAX_DIGEST];
    if (!hashData(data, dataLen, hash, digest, &n))
        return INVALID;
    // mgfHash and saltLen are passed on as given; the digest overload gives 0 and -1 their special
    // meaning.
    return verifySignatureDigestPkcsPss(digest, n, hash, signature, signatureLen, mgf, mgfHash, saltLen);
}

int RSAPublicKey::verifySignaturePkcsPss(const ASNobject& obj, LvHashAlgo hash, const unsigned char* signature,
                                         unsigned int signatureLen, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                         long saltLen)
{
    ASN_ASSERT_AS(signature != nullptr, "signature != NULL");
    const unsigned int n = digestLength(hash);
    if (n == 0)
        return 3;
    unsigned char digest[MAX_DIGEST];
    obj.computeDigest(hash, digest, sizeof digest);
    return verifySignatureDigestPkcsPss(digest, n, hash, signature, signatureLen, mgf, mgfHash, saltLen);
}

namespace {

// The PSS parameters of an id-RSASSA-PSS identifier: parameters present and
// trailer field 1. The salt length is capped so that it stays a valid long;
// any such length is longer than every key and fails the length checks.
bool pssParams(const AlgorithmIdentifier& sigAlgo, LvHashAlgo* hash, long* saltLen, LvMgfAlgo* mgf,
               LvHashAlgo* mgfHash)
{
    unsigned long salt = 0;
    // A false from here becomes result 4 in the callers. A salt length of 0x80000000 is stored as
    // 0x7FFFFFFF, which a 32-bit long still holds.
    if (!rsaPssAlgoIdToSignatureParams(sigAlgo, hash, &salt, mgf, mgfHash, nullptr, nullptr))
        return false;
    *saltLen = salt > 0x7FFFFFFFul ? 0x7FFFFFFFl : static_cast<long>(salt);
    return true;
}

}  // namespace

int RSAPublicKey::verifySignaturePkcsPss(const ASNobject& obj, const AlgorithmIdentifier& sigAlgo,
                                         const unsigned char* signature, unsigned int signatureLen)
{
    LvHashAlgo hash, mgfHash;
    LvMgfAlgo mgf;
    long salt;
    // These locals start without values and may be read only after pssParams has succeeded.
    if (!pssParams(sigAlgo, &hash, &salt, &mgf, &mgfHash))
        return 4;
    return verifySignaturePkcsPss(obj, hash, signature, signatureLen, mgf, mgfHash, salt);
}

int RSAPublicKey::verifySignature(const ASNobject& obj, const AlgorithmIdentifier& sigAlgo,
                                  const unsigned char* signature, unsigned int signatureLen)
{
    // The v1.5 branch needs just the object identifier, because the hash follows from it. PSS
    // needs the whole identifier, since its hash, mask and salt length sit in the parameters.
    if (isRsaPkcsV15SigAndDigOid(sigAlgo.algorithm))
        return verifySignaturePkcsV15(obj, sigAlgo.algorithm, signature, signatureLen);
    if (isRsaPkcsPssSigAndDigOid(sigAlgo.algorithm))
        return verifySignaturePkcsPss(obj, sigAlgo, signature, signatureLen);
    return 4;
}

int RSAPublicKey::verifyByParams(const unsigned char* input, unsigned int inputLen, const AlgorithmIdentifier& sigAlgo,
                                 const unsigned char* signature, unsigned int signatureLen, bool isDigest)
{
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    int len = 0;
    // The v1.5 mapping is tried first. An identifier it does not accept falls through to PSS, and
    // one that neither accepts gives 4.
    if (rsaPkcsV15SigAndDigOidToDigestParameters(sigAlgo.algorithm, &len, &hash)) {
        if (isDigest)
            return verifySignatureDigestPkcsV15(input, inputLen, hash, signature, signatureLen);
        return verifySignaturePkcsV15(input, inputLen, hash, signature, signatureLen);
    }
    LvHashAlgo mgfHash;
    LvMgfAlgo mgf;
    long salt;
    if (!pssParams(sigAlgo, &hash, &salt, &mgf, &mgfHash))
        return 4;
    // A ready digest must bypass the data overloads, which would hash it a second time and so
    // check a different message.
    if (isDigest)
        return verifySignatureDigestPkcsPss(input, inputLen, hash, signature, signatureLen, mgf, mgfHash, salt);
    return verifySignaturePkcsPss(input, inputLen, hash, signature, signatureLen, mgf, mgfHash, salt);
}

int RSAPublicKey::verifySignature(const unsigned char* data, unsigned int dataLen, const AlgorithmIdentifier& sigAlgo,
                                  const unsigned char* signature, unsigned int signatureLen)
{
    return verifyByParams(data, dataLen, sigAlgo, signature, signatureLen, false);
}

int RSAPublicKey::verifySignatureDigest(const unsigned char* digest, unsigned int digestLen,
                                        const AlgorithmIdentifier& sigAlgo, const unsigned char* signature,
                                        unsigned int signatureLen)
{
    return verifyByParams(digest, digestLen, sigAlgo, signature, signatureLen, true);
}

int RSAPublicKey::verifyRaw(const unsigned char* msg, unsigned int msgLen, const unsigned char* signature,
                            unsigned int signatureLen)
{
    ASN_ASSERT_AS(msg != nullptr && msgLen != 0, "msg != NULL && msgLen != 0");
    return verifyOrInvalid(INVALID, [&] {
        if (!ensureKey())
            return 2;
        // A null signature gives 3 here, where the padded variants assert. With a 32-octet msg and
        // a 256-octet key, signatures of 32 to 256 octets reach the scheme; shorter ones give 3
        // and longer ones 1.
        if (signature == nullptr || signatureLen < msgLen)
            return 3;
        if (signatureLen > keptKey().getKeyOctets())
            return 1;
        LvRsaSig scheme;
        scheme.setPublicKey(&keptKey());
        return scheme.verify(msg, msgLen, signature, signatureLen) ? 0 : 1;
    });
}

// ---------------------------------------------------------------------------
// Encryption

int RSAPublicKey::encryptWith(LvRsaCipher& cipher, const unsigned char* plain, unsigned int plainLen, MemFile& out,
                              const unsigned char* label, unsigned int labelLen)
{
    try {
        // Callers must have run ensureKey, as keptKey is used without a check. The key goes in
        // first because both size limits below depend on its modulus: with v1.5 padding, 256
        // octets leave 256 - 11 = 245 for the plaintext.
        cipher.setPublicKey(&keptKey());
        if (plainLen > cipher.getMaxPlainTextOctets())
            return 3;
        const unsigned int max = cipher.getMaxCipherTextOctets();
        // The cipher writes straight into out[0], so the room must exist before encryption;
        // afterwards the size is cut to the n octets produced.
        if (!out.set_size(max))
            return 5;
        // A null pointer and a zero length both mean no label, and the cipher then gets null and 0
        // together, never a half-set pair.
        const bool withLabel = label != nullptr && labelLen != 0;
        const unsigned int n = cipher.encryptWithLabel(plain, plainLen, withLabel ? label : nullptr,
                                                       withLabel ? labelLen : 0, out[0], max);
        out.set_size(n);
        return 0;
    } catch (const LvRbgCycleException&) {
        // This handler stands before the general one so that a failing bit generator is reported
        // as result 6 and does not go through rethrow.
        return 6;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPublicKey::encryptRSAPkcsV15(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out)
{
    if (!ensureKey())
        return 2;
    LvRsaCipherPkcsV15 cipher(&rbg);
    return encryptWith(cipher, plain, plainLen, out, nullptr, 0);
}

int RSAPublicKey::encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                                     LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label,
                                     unsigned int labelLen)
{
    // The cipher's constructor takes the hash choices and runs outside encryptWith's own handler,
    // so a library exception thrown there needs this one.
    try {
        if (!ensureKey())
            return 2;
        LvRsaCipherPkcsOaep cipher(&rbg, hash, mgf, mgfHash);
        return encryptWith(cipher, plain, plainLen, out, label, labelLen);
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPublicKey::encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                                     const RsaOaepParams* params)
{
    // These start values are the PKCS#1 defaults for OAEP. Parameters that cannot be mapped give
    // 3.
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1, mgfHash = LV_HASH_DHF_ALGO_SHA1;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    const unsigned char* label = nullptr;
    unsigned long labelLen = 0;
    if (!rsaOaepAlgoIdToEncryptionParams(params, &hash, &mgf, &mgfHash, &label, &labelLen))
        return 3;
    return encryptRSAPkcsOaep(plain, plainLen, rbg, out, hash, mgf, mgfHash, label,
                              static_cast<unsigned int>(labelLen));
}

int RSAPublicKey::encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                                     const AlgorithmIdentifier& encAlgo)
{
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1, mgfHash = LV_HASH_DHF_ALGO_SHA1;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    // This overload owns the label octets. The vector must outlive the encryption call, which
    // receives a pointer into it.
    std::vector<unsigned char> label;
    if (!rsaOaepAlgoIdToEncryptionParams(encAlgo, &hash, &mgf, &mgfHash, &label))
        return 3;
    return encryptRSAPkcsOaep(plain, plainLen, rbg, out, hash, mgf, mgfHash, label.empty() ? nullptr : label.data(),
                              static_cast<unsigned int>(label.size()));
}

int RSAPublicKey::encryptRaw(const unsigned char* plain, unsigned int plainLen, MemFile& out)
{
    try {
        if (!ensureKey())
            return 2;
        const unsigned int k = keptKey().getKeyOctets();
        // A block of exactly k octets passes but may still be too large as a number: 256 octets of
        // 0xFF exceed every 2048-bit modulus. The inner handler turns that case into result 1,
        // while other library errors reach the outer one.
        if (plainLen > k)
            return 3;
        if (!out.set_size(k))
            return 5;
        LvRsaCipher cipher;
        cipher.setPublicKey(&keptKey());
        unsigned int n = 0;
        try {
            n = cipher.encrypt(plain, plainLen, out[0], k);
        } catch (const LvMessageToLongException&) {
            // A block not below the modulus has no RSA image.
            n = 0;
        }
        return n == 0 ? 1 : 0;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPublicKey::encryptRaw(const unsigned char* plain, unsigned int plainLen, unsigned char* out,
                             unsigned int outLen)
{
    // The overload called below sizes its output to the key length, so the buffer must hold at
    // least that much: 255 octets for a 256-octet key give 3.
    if (out == nullptr || static_cast<long>(outLen) < keyBytes())
        return 3;
    // The view lays a MemFile over the caller's buffer, so the ciphertext lands there without a
    // copy afterwards.
    MemFile view(out, static_cast<long>(outLen), 0, 0);
    return encryptRaw(plain, plainLen, view);
}
