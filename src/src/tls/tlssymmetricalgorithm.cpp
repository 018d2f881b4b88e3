#include "src/src/tls/tlssymmetricalgorithm.h"

#include <string.h>

#include <cstring>

#include "LvException.h"
#include "libut/ZirizException.h"

namespace TLSAPI {

TLSSymmetricAlgorithm::TLSSymmetricAlgorithm() = default;

TLSSymmetricAlgorithm::~TLSSymmetricAlgorithm() = default;

void TLSSymmetricAlgorithm::keyMode(const TLSKeySet& keys)
{
    // Constant-time comparison: the key bytes are secret, their length is not.
    bool same = keyScheduled && scheduledKey.size() == keys.key.size();
    if (same) {
        unsigned char diff = 0;
        for (std::size_t i = 0; i < scheduledKey.size(); ++i)
            diff |= static_cast<unsigned char>(scheduledKey[i] ^ keys.key[i]);
        same = diff == 0;
    }
    if (same)
        return;
    keyScheduled = false;
    mode->setKey(keys.key.data(), static_cast<unsigned>(keys.key.size()));
    scheduledKey.assign(keys.key.begin(), keys.key.end());
    keyScheduled = true;
}

bool TLSSymmetricAlgorithm::setAAD(const OutputBuffer&) { return false; }

bool TLSSymmetricAlgorithm::setAAD(const unsigned char*, std::size_t) { return false; }

bool TLSSymmetricAlgorithm::getAAD(OutputBuffer&) const { return false; }

IOStatus TLSSymmetricAlgorithm::encrypt(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    if (mode == nullptr)
        return IO_INTERNAL_ERROR;
    return encryptInternal(keys, input, output);
}

IOStatus TLSSymmetricAlgorithm::decrypt(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    if (mode == nullptr)
        return IO_INTERNAL_ERROR;
    return decryptInternal(keys, input, output);
}

IOStatus TLSSymmetricAlgorithm::decryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                            OutputBuffer& output)
{
    fromCopy.data.clear();
    fromCopy.write_fragment(input, length);
    const IOStatus st = decrypt(keys, fromCopy, output);
    if (!fromCopy.data.empty())
        explicit_bzero(fromCopy.data.data(), fromCopy.data.size());
    fromCopy.data.clear();
    return st;
}

IOStatus TLSSymmetricAlgorithm::encryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                            const unsigned char* trailer, std::size_t trailerLength,
                                            OutputBuffer& output)
{
    fromCopy.data.clear();
    fromCopy.ensure(length + trailerLength);
    fromCopy.write_fragment(input, length);
    fromCopy.write_fragment(trailer, trailerLength);
    const IOStatus st = encrypt(keys, fromCopy, output);
    if (!fromCopy.data.empty())
        explicit_bzero(fromCopy.data.data(), fromCopy.data.size());
    fromCopy.data.clear();
    return st;
}

IOStatus TLSSymmetricAlgorithm::decryptFromTo(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                              unsigned char* out, std::size_t& produced)
{
    produced = 0;
    toCopy.data.clear();
    IOStatus st = decryptFrom(keys, input, length, toCopy);
    if (st == IO_OK && toCopy.size() > length)
        st = IO_INTERNAL_ERROR;
    if (st == IO_OK && !toCopy.data.empty()) {
        std::memcpy(out, toCopy.data.data(), toCopy.size());
        produced = toCopy.size();
    }
    if (!toCopy.data.empty())
        explicit_bzero(toCopy.data.data(), toCopy.data.size());
    toCopy.data.clear();
    return st;
}

IOStatus TLSSymmetricAlgorithm::encryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    const std::size_t n = input.data.size();
    if (n > workBufferSize)
        return IO_INTERNAL_ERROR;
    const std::size_t ivLength = getIVLength();
    std::size_t produced = 0;
    try {
        keyMode(keys);
        // The mode refuses an IV shorter than its block, so an empty iv ends here.
        produced = mode->process(LV_SYM_ENC_DIR_ENCRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()),
                                 input.data.data(), static_cast<unsigned>(n), work());
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
    if (produced < ivLength || produced > workBufferSize)
        return IO_INTERNAL_ERROR;
    // The last ciphertext block chains into the next record (TLS 1.0).
    keys.iv.assign(workBuffer.begin() + (produced - ivLength), workBuffer.begin() + produced);
    output.write_fragment(workBuffer.data(), produced);
    return IO_OK;
}

IOStatus TLSSymmetricAlgorithm::decryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    const std::size_t n = input.data.size();
    if (n > workBufferSize)
        return IO_INTERNAL_ERROR;
    const std::size_t ivLength = getIVLength();
    std::size_t produced = 0;
    try {
        keyMode(keys);
        // Records with explicit IVs (TLS 1.1 on) decrypt from zeros; the record
        // layer drops the first plaintext block.
        static const unsigned char zeros[16] = {};
        const unsigned char* iv = keys.iv.data();
        std::size_t ivSize = keys.iv.size();
        if (keys.iv.empty()) {
            if (ivLength > sizeof zeros)
                return IO_INTERNAL_ERROR;
            iv = zeros;
            ivSize = ivLength;
        }
        produced = mode->process(LV_SYM_ENC_DIR_DECRYPT, iv, static_cast<unsigned>(ivSize), input.data.data(),
                                 static_cast<unsigned>(n), work());
    } catch (const LvBadKeyLengthException&) {
        return IO_INTERNAL_ERROR;
    } catch (const LvEncryptionDecryptionException&) {
        return IO_DECRYPTION_FAILED;
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
    const std::size_t residue = keys.iv.size();
    if (n < residue || produced > workBufferSize)
        return IO_INTERNAL_ERROR;
    if (residue > 0)
        keys.iv.assign(input.data.end() - static_cast<std::ptrdiff_t>(residue), input.data.end());
    output.write_fragment(workBuffer.data(), produced);
    return IO_OK;
}

void tlsSymmetricSetupFailed(const char* text) { throw ZirizException(text); }

TLS3DesEdeCbc::TLS3DesEdeCbc()
{
    tlsSymmetricSetup(cbc, LV_BC_ALGO_TDES);
    mode = &cbc;
}

}  // namespace TLSAPI
