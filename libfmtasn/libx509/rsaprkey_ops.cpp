// RSAPrivateKey: PKCS#1 v1.5, RSASSA-PSS and raw signing (always masked with
// the caller's generator), PKCS#1 v1.5, RSAES-OAEP and raw decryption (the
// crypto library masks every decryption with fresh operating-system random).
#define ASN_UNIT "libfmtasn/libx509/rsaprkey"
#include "LvException.h"
#include "LvHashFactory.h"
#include "asnassert.h"
#include "keyfields.h"
#include "lvrsacipher.h"
#include "rsaprkey.h"

using keyfields::rethrow;

namespace {

// Runs RSA signing and decryption on the converted private key. Each public operation calls
// ensureKey() first, checks lengths and builds a scheme or cipher object for that call alone. Most
// then go through signWith() or decryptWith(), which attach cachedKey and size the output; raw
// decryption attaches the key itself and writes to the caller's buffer. Expected library
// exceptions become result codes, and other library exceptions go to rethrow(). The helper here
// gives 0 for a hash the library rejects, so a non-empty digest then fails the length comparison
// with code 3.
unsigned int digestLength(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

}  // namespace

// Needs a true answer from ensureKey() beforehand, because cachedKey is used here unchecked.
// Exceptions pass through to the calling method, which turns them into result codes.
int RSAPrivateKey::signWith(LvRsaSig& scheme, const unsigned char* in, unsigned int inLen, LvRbg& rbg, MemFile& out)
{
    scheme.setPrivateKey(&cachedKey);
    scheme.setRbg(&rbg);
    scheme.setOptions(LV_RSA_SIG_OPTION_MASKING);
    // Asked for after the key is attached, since the signature size depends on the modulus. The
    // output is first made this large, then cut to the n octets that sign() reports.
    const unsigned int max = scheme.getMaxSignatureOctets();
    if (!out.set_size(max))
        return 5;
    const unsigned int n = scheme.sign(in, inLen, out[0], max);
    out.set_size(n);
    return 0;
}

int RSAPrivateKey::signRsaPkcs(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash, LvRbg& rbg,
                               MemFile& out)
{
    ASN_ASSERT_AS(digest != nullptr, "digest != NULL");
    try {
        if (!ensureKey())
            return 2;
        if (digestLen != digestLength(hash))
            return 3;
        // Schemes live per call: the key object may be shared between threads.
        LvRsaSigPkcsV15 scheme;
        scheme.setHashAlgo(hash);
        return signWith(scheme, digest, digestLen, rbg, out);
    } catch (const LvRbgCycleException&) {
        return 6;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPrivateKey::signRsaPss(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash, LvRbg& rbg,
                              MemFile& out, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned int saltLen)
{
    ASN_ASSERT_AS(digest != nullptr, "digest != NULL");
    try {
        if (!ensureKey())
            return 2;
        if (digestLen != digestLength(hash))
            return 3;
        // Resolved before the size test below, which needs the real number: with a 32-octet
        // digest, 0 becomes 32.
        if (saltLen == 0)
            saltLen = digestLen;
        if (static_cast<int>(mgfHash) == 0)
            mgfHash = hash;
        // The sum is done in 64 bits so that a huge saltLen cannot wrap: 32 + 4294967295 + 2 would
        // come out as 33 in 32 bits. A 1024-bit key has 128 octets, while a 64-octet digest with a
        // 64-octet salt needs 130, so that case returns 3.
        if (static_cast<unsigned long long>(keyBytes()) <
            static_cast<unsigned long long>(digestLen) + saltLen + 2)
            return 3;
        LvRsaSigPkcsPss scheme(saltLen, &rbg, hash, mgf, mgfHash);
        return signWith(scheme, digest, digestLen, rbg, out);
    } catch (const LvRbgCycleException&) {
        return 6;
    } catch (const LvArgumentRangeException&) {
        return 4;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPrivateKey::signRsaRaw(const unsigned char* block, unsigned int blockLen, LvRbg& rbg, MemFile& out)
{
    ASN_ASSERT_AS(block != nullptr, "block != NULL");
    try {
        if (!ensureKey())
            return 2;
        LvRsaSig scheme;
        // Attached here already because the block limit below comes from the key; signWith()
        // attaches it again together with the generator and the masking option.
        scheme.setPrivateKey(&cachedKey);
        if (blockLen > scheme.getMaxSignatureOctets())
            return 3;
        return signWith(scheme, block, blockLen, rbg, out);
    } catch (const LvRbgCycleException&) {
        return 6;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

// When not null, `oaep` is the same object as `cipher`, passed under its own type so that the
// labelled decryption can be called. A null `oaep` selects the plain decrypt().
int RSAPrivateKey::decryptWith(LvRsaCipher& cipher, const LvRsaCipherPkcsOaep* oaep, const unsigned char* in,
                               unsigned int inLen, MemFile& out, const unsigned char* label, unsigned int labelLen)
{
    ASN_ASSERT_AS(in != nullptr, "cipher != NULL");
    cipher.setPrivateKey(&cachedKey);
    if (inLen > cipher.getMaxCipherTextOctets())
        return 3;
    const unsigned int max = cipher.getMaxPlainTextOctets();
    // Asks for at least one octet, so that out[0] exists even when max is 0.
    if (!out.set_size(max ? max : 1))
        return 5;
    // A null pointer and a zero length both mean the empty label, and either one is passed on as
    // null with 0.
    const bool withLabel = label != nullptr && labelLen != 0;
    unsigned int n;
    if (oaep)
        n = oaep->decryptWithLabel(in, inLen, withLabel ? label : nullptr, withLabel ? labelLen : 0, out[0],
                                   max);
    else
        n = cipher.decrypt(in, inLen, out[0], max);
    // A result of no octets is reported as 1, and `out` then keeps its full size. Its length is
    // meaningful only with code 0.
    if (n == 0)
        return 1;
    out.set_size(n);
    return 0;
}

int RSAPrivateKey::decryptRsaPkcs(const unsigned char* cipherText, unsigned int cipherLen, MemFile& out)
{
    try {
        if (!ensureKey())
            return 2;
        LvRsaCipherPkcsV15 cipher(nullptr);
        return decryptWith(cipher, nullptr, cipherText, cipherLen, out, nullptr, 0);
    } catch (const LvWrongSyntaxException&) {
        return 1;
    } catch (const LvMessageToLongException&) {
        // A ciphertext representative not below the modulus.
        return 1;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPrivateKey::decryptRsaOaep(const unsigned char* cipherText, unsigned int cipherLen, MemFile& out,
                                  LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label,
                                  unsigned int labelLen)
{
    try {
        if (!ensureKey())
            return 2;
        LvRsaCipherPkcsOaep cipher(nullptr, hash, mgf, mgfHash);
        return decryptWith(cipher, &cipher, cipherText, cipherLen, out, label, labelLen);
    } catch (const LvWrongSyntaxException&) {
        return 1;
    } catch (const LvMessageToLongException&) {
        return 1;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int RSAPrivateKey::decryptRsaRaw(const unsigned char* cipherText, unsigned int cipherLen, unsigned char* out)
{
    ASN_ASSERT_AS(cipherText != nullptr && out != nullptr, "cipher != NULL && out != NULL");
    try {
        if (!ensureKey())
            return 2;
        LvRsaCipher cipher;
        cipher.setPrivateKey(&cachedKey);
        // Accepts lengths from getMaxPlainTextOctets() up to getMaxCipherTextOctets(). The lower
        // limit is also the capacity given to decrypt(), so the caller's buffer must hold that
        // many octets.
        if (cipherLen > cipher.getMaxCipherTextOctets() || cipherLen < cipher.getMaxPlainTextOctets())
            return 3;
        const unsigned int n = cipher.decrypt(cipherText, cipherLen, out, cipher.getMaxPlainTextOctets());
        return n == 0 ? 1 : 0;
    } catch (const LvWrongSyntaxException&) {
        return 1;
    } catch (const LvMessageToLongException&) {
        return 1;
    } catch (const LvException& e) {
        rethrow(e);
    }
}
