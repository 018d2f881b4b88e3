#include "tlsaesgcm.h"

#include <stdexcept>

#include "LvException.h"

namespace TLSAPI {

static unsigned checkedGcmKeyBits(unsigned keyBits)
{
    if (keyBits != 128 && keyBits != 256)
        throw std::invalid_argument("TLSAesGcm invalid key length");
    return keyBits;
}

TLSAesGcm::TLSAesGcm(unsigned bits) : keyBits(checkedGcmKeyBits(bits))
{
    cipherType = CIPHER_TYPE_AEAD;
    tlsSymmetricSetup(gcm, LV_BC_ALGO_AES);
    mode = &gcm;
}

bool TLSAesGcm::setAAD(const OutputBuffer& data)
{
    aad.data.assign(data.data.begin(), data.data.end());
    aadSet = true;
    return true;
}

bool TLSAesGcm::getAAD(OutputBuffer& out) const
{
    out.write(aad);
    return true;
}

IOStatus TLSAesGcm::encryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    const std::size_t n = input.data.size();
    if (n > workBufferSize || !aadSet)
        return IO_INTERNAL_ERROR;
    std::size_t produced = 0;
    try {
        gcm.setKey(keys.key.data(), static_cast<unsigned>(keys.key.size()));
        gcm.init(LV_SYM_ENC_DIR_ENCRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()));
        gcm.stepAAD(aad.data.data(), static_cast<int>(aad.data.size()));
        gcm.finishAAD();
        produced = gcm.step(input.data.data(), static_cast<unsigned>(n), workBuffer.data());
        produced += gcm.finish(workBuffer.data() + produced);
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
    if (produced != n || gcm.finishedTagLength() != TAG_LENGTH)
        return IO_INTERNAL_ERROR;
    output.ensure(keys.explicitIV.size() + produced + TAG_LENGTH);
    output.write_fragment(keys.explicitIV.data(), keys.explicitIV.size());
    output.write_fragment(workBuffer.data(), produced);
    output.write_fragment(gcm.finishedTag(), TAG_LENGTH);
    return IO_OK;
}

IOStatus TLSAesGcm::decryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    const std::size_t n = input.data.size();
    if (n > workBufferSize)
        return IO_INTERNAL_ERROR;
    const std::size_t e = keys.explicitIV.size();
    // Explicit IV and tag alone are a valid record with empty content.
    if (e + TAG_LENGTH > n)
        return IO_BAD_RECORD_MAC;
    if (!aadSet)
        return IO_INTERNAL_ERROR;
    const std::size_t c = n - e - TAG_LENGTH;
    std::size_t produced = 0;
    bool tagOk = false;
    try {
        gcm.setKey(keys.key.data(), static_cast<unsigned>(keys.key.size()));
        gcm.init(LV_SYM_ENC_DIR_DECRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()));
        gcm.stepAAD(aad.data.data(), static_cast<int>(aad.data.size()));
        gcm.finishAAD();
        produced = gcm.step(input.data.data() + e, static_cast<unsigned>(c), workBuffer.data());
        produced += gcm.finish(workBuffer.data() + produced);
        tagOk = gcm.isAuthTagCorrect(input.data.data() + e + c, TAG_LENGTH);
    } catch (const LvBadKeyLengthException&) {
        return IO_INTERNAL_ERROR;
    } catch (const LvEncryptionDecryptionException&) {
        return IO_DECRYPTION_FAILED;
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
    if (!tagOk)
        return IO_BAD_RECORD_MAC;
    if (produced != c)
        return IO_INTERNAL_ERROR;
    output.write_fragment(workBuffer.data(), produced);
    return IO_OK;
}

}  // namespace TLSAPI
