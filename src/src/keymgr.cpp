/*
 * Holds one private key at a time, RSA or EC, and runs signing, decryption and random filling for
 * its context. loadSoftwareKey decides which key is present, and the operations pick their path by
 * the key that is set and by deviceType. A key operation checks its arguments, lets the key write
 * into a MemFile, and leaves it to copyOut to fill the caller's buffer and set the length. Signing
 * and rbgFill draw on the same generator, which blindingRbg seeds on first use. Standard
 * exceptions thrown by a key operation are turned into EKM_KEY_REFUSED.
 */
#include "keymgr.h"

#include <cstring>
#include <exception>

#include "LvException.h"
#include "LvRbg.h"
#include "MemFile.h"
#include "asnbase.h"
#include "dsapukey.h"
#include "libut/Dud.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "pkcs8.h"

namespace {

constexpr unsigned SEED_BYTES = 64;

}  // namespace

KeyManager::KeyManager() = default;

KeyManager::~KeyManager() = default;

int KeyManager::loadSoftwareKey(const unsigned char* der, std::size_t length)
{
    // The old key goes first, so a failed load leaves the manager with no key and both lengths 0,
    // not with the previous key.
    clearKeys();
    // The upper bound keeps the cast to long below in range even where long has 32 bits.
    if (der == nullptr || length == 0 || length > 0x7FFFFFFF)
        return EKM_NO_KEY;
    PrivateKeyInfo info;
    if (info.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(length), 0) <= 0)
        return EKM_NO_KEY;
    if (info.isRsaKey()) {
        auto key = std::make_unique<RSAPrivateKey>();
        if (info.getRSA(*key) != 0)
            return EKM_NO_KEY;
        // Set only after getRSA has succeeded, so the lengths never describe a key that was not
        // installed. Both count bytes: a 2048-bit modulus gives 256.
        signKeyLength = decryptKeyLength = key->keyBytes();
        rsaKey = std::move(key);
        return EKM_OK;
    }
    if (info.isEcKey()) {
        auto key = std::make_unique<ECPrivateKey>();
        if (info.getEC(*key) != 0)
            return EKM_NO_KEY;
        // This length is in bits, unlike the RSA one: a P-256 key gives 256, not 32.
        // decryptKeyLength stays 0 from clearKeys, since decryptRSARaw works with an RSA key only.
        signKeyLength = key->keyBits();
        ecKey = std::move(key);
        return EKM_OK;
    }
    return EKM_NO_KEY;
}

// Resets keys and lengths together, because callers read the public lengths without asking whether
// a key is there. The generator and the session flag are left as they are.
void KeyManager::clearKeys()
{
    rsaKey.reset();
    ecKey.reset();
    signKeyLength = decryptKeyLength = 0;
}

LvRbg* KeyManager::blindingRbg()
{
    if (!rbgSeeded) {
        LvOctet seed[SEED_BYTES];
        lvRbgOsEntropy(seed, sizeof seed);
        rbg.init(seed, sizeof seed);
        // Whoever knows the seed can recompute the generator's output, so it must not stay on the
        // stack.
        ZeroizeMemory(seed, sizeof seed);
        // Set last: if fetching entropy or init throws, the flag stays false and the next call
        // seeds again.
        rbgSeeded = true;
    }
    return &rbg;
}

int KeyManager::rbgFill(void* buffer, int length)
{
    // A length of 0 is accepted; a negative one must be stopped here, as the cast to unsigned
    // would make it huge.
    if (buffer == nullptr || length < 0)
        return EKM_BAD_ARGS;
    try {
        blindingRbg()->fillOctets(static_cast<LvOctet*>(buffer), static_cast<unsigned>(length));
    } catch (const LvRbgCycleException&) {
        // A repeated block: start over from fresh system entropy once.
        rbgSeeded = false;
        // The whole buffer is filled again from its start, so nothing from the failed pass is
        // kept. There is no third attempt: a standard exception here ends the call.
        try {
            blindingRbg()->fillOctets(static_cast<LvOctet*>(buffer), static_cast<unsigned>(length));
        } catch (const std::exception&) {
            return EKM_KEY_REFUSED;
        }
    } catch (const std::exception&) {
        return EKM_KEY_REFUSED;
    }
    return EKM_OK;
}

int KeyManager::openSession(int)
{
    // The keys of this form are already at hand; a token profile only keeps
    // track of its session.
    if (deviceType == KDEV_PKCS11)
        sessionOpen = true;
    return EKM_OK;
}

void KeyManager::closeSession() { sessionOpen = false; }

int KeyManager::copyOut(const MemFile& result, unsigned char* output, int& outputLength)
{
    // Kept in 64 bits until it is known to fit outputLength, so the later cast to int cannot
    // truncate. An empty result counts as an error too, and on either error the caller's buffer
    // and length stay untouched.
    const std::int64_t n = result.len;
    if (n <= 0 || n > outputLength)
        return EKM_BAD_ARGS;
    std::memcpy(output, result.pBuf, static_cast<std::size_t>(n));
    outputLength = static_cast<int>(n);
    return EKM_OK;
}

int KeyManager::createRSARawSignature(int flags, const unsigned char* data, int length, unsigned char* output,
                                      int& outputLength, LvHashAlgo hash)
{
    if (data == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    if (signsElsewhere()) {
        // The remote services sign on their side; nothing comes back here.
        outputLength = 0;
        // EKM_OK with a length of 0 means that no signature was produced here; a caller has to
        // look at outputLength as well as the result.
        return EKM_OK;
    }
    if (!rsaKey)
        return EKM_NO_KEY;
    const int modulusBytes = rsaKey->keyBytes();
    // An RSA signature is as long as the modulus, so a short buffer is refused before the private
    // key is used: with a 256-byte modulus, 255 bytes of room give EKM_BAD_ARGS.
    if (outputLength < modulusBytes)
        return EKM_BAD_ARGS;
    MemFile result;
    int rc;
    try {
        // Raw is tested first and wins if both flags are set. KM_SIGN_PSS alone ends in
        // EKM_BAD_ARGS, as only createMsgSignature handles it.
        if (flags & KM_SIGN_RAW) {
            std::unique_ptr<unsigned char[]> block(new unsigned char[static_cast<std::size_t>(modulusBytes)]);
            // mic_pad reports success as 1, while the key's own signing calls report it as 0.
            if (mic_pad(block.get(), modulusBytes, data, length) != 1)
                return EKM_BAD_ARGS;
            rc = rsaKey->signRsaRaw(block.get(), static_cast<unsigned>(modulusBytes), *blindingRbg(), result);
            ZeroizeMemory(block.get(), static_cast<std::size_t>(modulusBytes));
        } else if (flags & KM_SIGN_DIGEST_INFO) {
            rc = rsaKey->signRsaPkcs(data, static_cast<unsigned>(length), hash, *blindingRbg(), result);
        } else {
            return EKM_BAD_ARGS;
        }
    } catch (const std::exception&) {
        return EKM_KEY_REFUSED;
    }
    if (rc != 0)
        return EKM_KEY_REFUSED;
    return copyOut(result, output, outputLength);
}

int KeyManager::ecdsaSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                          LvHashAlgo hash)
{
    if (!ecKey)
        return EKM_NO_KEY;
    DSASignature sig;
    try {
        // Success is 1 here, not 0 as with the RSA calls.
        if (ecKey->createSignature(digest, length, hash, blindingRbg(), sig) != 1)
            return EKM_KEY_REFUSED;
    } catch (const std::exception&) {
        return EKM_KEY_REFUSED;
    }
    MemFile der;
    if (sig.write(&der) <= 0)
        return EKM_KEY_REFUSED;
    // The DER length varies from one signature to the next, so the room is checked only now, after
    // signing.
    return copyOut(der, output, outputLength);
}

int KeyManager::createECDSARawSignature(int, const unsigned char* digest, int length, unsigned char* output,
                                        int& outputLength, LvHashAlgo hash)
{
    // Checked before the arguments, and by exception: the kinds that make the RSA calls return
    // EKM_OK with length 0 throw here.
    if (deviceType != KDEV_SFT && deviceType != KDEV_PKCS11 && deviceType != KDEV_MEMORY)
        throw ZirizException("KeyManager::createECDSARawSignature. Device type not supported.");
    if (digest == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    return ecdsaSign(digest, length, output, outputLength, hash);
}

int KeyManager::createMsgSignature(MsgCtx* msg, const unsigned char* digest, int length, unsigned char* output,
                                   int& outputLength, LvHashAlgo hash, const void*)
{
    if (msg == nullptr || digest == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    if (signsElsewhere()) {
        outputLength = 0;
        return EKM_OK;
    }
    // An EC key takes this path whatever opFlags says; the flags choose a padding, which matters
    // to RSA only.
    if (ecKey && !rsaKey)
        return ecdsaSign(digest, length, output, outputLength, hash);
    if (!rsaKey)
        return EKM_NO_KEY;
    if (outputLength < rsaKey->keyBytes())
        return EKM_BAD_ARGS;
    MemFile result;
    int rc;
    try {
        // PSS is tested first, so opFlags 0x500 gives PSS and not PKCS#1 v1.5. With neither flag
        // set nothing is signed.
        if (msg->opFlags & KM_SIGN_PSS)
            rc = rsaKey->signRsaPss(digest, static_cast<unsigned>(length), hash, *blindingRbg(), result,
                                    LV_MGF_ALGO_MGF1, hash, 0);
        else if (msg->opFlags & KM_SIGN_DIGEST_INFO)
            rc = rsaKey->signRsaPkcs(digest, static_cast<unsigned>(length), hash, *blindingRbg(), result);
        else
            return EKM_BAD_ARGS;
    } catch (const std::exception&) {
        return EKM_KEY_REFUSED;
    }
    if (rc != 0)
        return EKM_KEY_REFUSED;
    return copyOut(result, output, outputLength);
}

int KeyManager::decryptRSARaw(const unsigned char* input, int length, unsigned char* output, int& outputLength)
{
    if (input == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    if (!rsaKey)
        return EKM_NO_KEY;
    MemFile result;
    int rc;
    try {
        rc = rsaKey->decryptRsaPkcs(input, static_cast<unsigned>(length), result);
    } catch (const std::exception&) {
        return EKM_KEY_REFUSED;
    }
    // A result of 1 is the refused block; other nonzero results are reported as if no usable key
    // were present.
    if (rc == 1)
        return EKM_KEY_REFUSED;
    if (rc != 0)
        return EKM_NO_KEY;
    // The plaintext length is known only once the padding is off, so a buffer that is too small
    // shows up here as EKM_BAD_ARGS, after the decryption.
    return copyOut(result, output, outputLength);
}
