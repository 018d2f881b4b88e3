#include "src/src/tls/tlsaesgcm.h"

#include <string.h>

#include <cstring>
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

bool TLSAesGcm::setAAD(const OutputBuffer& data) { return setAAD(data.data.data(), data.data.size()); }

bool TLSAesGcm::setAAD(const unsigned char* data, std::size_t length)
{
    // The buffer keeps its storage from record to record.
    aad.data.clear();
    aad.write_fragment(data, length);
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
    const std::size_t e = keys.explicitIV.size();
    const std::size_t at = output.size();
    // The ciphertext goes straight behind the explicit IV in `output`, unless
    // output is the input itself; the tag's room also covers the mode's margin.
    const bool direct = &input != &output;
    unsigned char* dst;
    if (direct) {
        output.ensure(e + n + TAG_LENGTH);
        dst = output.extend(e + n + TAG_LENGTH) + e;
    } else {
        dst = work();
    }
    std::size_t produced = 0;
    bool ok = false;
    try {
        keyMode(keys);
        gcm.init(LV_SYM_ENC_DIR_ENCRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()));
        gcm.stepAAD(aad.data.data(), static_cast<int>(aad.data.size()));
        gcm.finishAAD();
        produced = gcm.step(input.data.data(), static_cast<unsigned>(n), dst);
        produced += gcm.finish(dst + produced);
        ok = produced == n && gcm.finishedTagLength() == TAG_LENGTH;
    } catch (const LvException&) {
    }
    if (!ok) {
        output.data.resize(at);
        return IO_INTERNAL_ERROR;
    }
    if (!direct) {
        output.ensure(e + produced + TAG_LENGTH);
        output.write_fragment(keys.explicitIV.data(), e);
        output.write_fragment(workBuffer.data(), produced);
        output.write_fragment(gcm.finishedTag(), TAG_LENGTH);
        return IO_OK;
    }
    if (e > 0)
        std::memcpy(output.data.data() + at, keys.explicitIV.data(), e);
    std::memcpy(output.data.data() + at + e + n, gcm.finishedTag(), TAG_LENGTH);
    return IO_OK;
}

IOStatus TLSAesGcm::encryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                const unsigned char* trailer, std::size_t trailerLength, OutputBuffer& output)
{
    if (mode == nullptr)
        return IO_INTERNAL_ERROR;
    const std::size_t n = length + trailerLength;
    if (n > workBufferSize || !aadSet)
        return IO_INTERNAL_ERROR;
    // Explicit IV, ciphertext and tag go straight into `output`; the
    // plaintext is read where the caller holds it, the trailer after it.
    const unsigned char* lo = output.data.data();
    if (lo != nullptr && input < lo + output.data.capacity() && lo < input + length)
        return IO_INTERNAL_ERROR;
    const std::size_t e = keys.explicitIV.size();
    const std::size_t at = output.size();
    unsigned char* dst = output.extend(e + n + TAG_LENGTH);
    std::size_t produced = 0;
    bool ok = false;
    try {
        keyMode(keys);
        gcm.init(LV_SYM_ENC_DIR_ENCRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()));
        gcm.stepAAD(aad.data.data(), static_cast<int>(aad.data.size()));
        gcm.finishAAD();
        unsigned char* c = dst + e;
        produced = gcm.step(input, static_cast<unsigned>(length), c);
        if (trailerLength > 0)
            produced += gcm.step(trailer, static_cast<unsigned>(trailerLength), c + produced);
        produced += gcm.finish(c + produced);
        ok = produced == n && gcm.finishedTagLength() == TAG_LENGTH;
    } catch (const LvException&) {
    }
    if (!ok) {
        output.data.resize(at);
        return IO_INTERNAL_ERROR;
    }
    if (e > 0)
        std::memcpy(dst, keys.explicitIV.data(), e);
    std::memcpy(dst + e + n, gcm.finishedTag(), TAG_LENGTH);
    return IO_OK;
}

IOStatus TLSAesGcm::decryptFromTo(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                  unsigned char* out, std::size_t& produced)
{
    produced = 0;
    if (mode == nullptr)
        return IO_INTERNAL_ERROR;
    const std::size_t e = keys.explicitIV.size();
    if (e + TAG_LENGTH > length)
        return IO_BAD_RECORD_MAC;
    const std::size_t c = length - e - TAG_LENGTH;
    // The mode refuses overlapping buffers; the caller's room is disjoint
    // from the record it came in.
    if (c > 0 && out < input + length && input < out + c)
        return IO_INTERNAL_ERROR;
    const IOStatus st = openInto(keys, input, length, out);
    if (st == IO_OK)
        produced = c;
    return st;
}

IOStatus TLSAesGcm::openInto(TLSKeySet& keys, const unsigned char* input, std::size_t n, unsigned char* dst)
{
    if (n > workBufferSize)
        return IO_INTERNAL_ERROR;
    if (!aadSet)
        return IO_INTERNAL_ERROR;
    const std::size_t e = keys.explicitIV.size();
    const std::size_t c = n - e - TAG_LENGTH;
    std::size_t produced = 0;
    bool tagOk = false;
    IOStatus st = IO_OK;
    try {
        keyMode(keys);
        gcm.init(LV_SYM_ENC_DIR_DECRYPT, keys.iv.data(), static_cast<unsigned>(keys.iv.size()));
        gcm.stepAAD(aad.data.data(), static_cast<int>(aad.data.size()));
        gcm.finishAAD();
        produced = gcm.step(input + e, static_cast<unsigned>(c), dst);
        produced += gcm.finish(dst + produced);
        tagOk = gcm.isAuthTagCorrect(input + e + c, TAG_LENGTH);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        tagOk = true;  // fuzz builds only: mutated records reach the parsers
#endif
    } catch (const LvBadKeyLengthException&) {
        st = IO_INTERNAL_ERROR;
    } catch (const LvEncryptionDecryptionException&) {
        st = IO_DECRYPTION_FAILED;
    } catch (const LvException&) {
        st = IO_INTERNAL_ERROR;
    }
    if (st == IO_OK && !tagOk)
        st = IO_BAD_RECORD_MAC;
    if (st == IO_OK && produced != c)
        st = IO_INTERNAL_ERROR;
    if (st != IO_OK && c > 0)
        explicit_bzero(dst, c);
    return st;
}

IOStatus TLSAesGcm::decryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output)
{
    return decryptBytes(keys, input.data.data(), input.data.size(), output, &input != &output);
}

IOStatus TLSAesGcm::decryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                OutputBuffer& output)
{
    if (mode == nullptr)
        return IO_INTERNAL_ERROR;
    // The input must not lie inside the output's storage.
    const unsigned char* lo = output.data.data();
    const bool inside = lo != nullptr && input >= lo && input < lo + output.data.capacity();
    return decryptBytes(keys, input, length, output, !inside);
}

IOStatus TLSAesGcm::decryptBytes(TLSKeySet& keys, const unsigned char* input, std::size_t n, OutputBuffer& output,
                                 bool separate)
{
    if (n > workBufferSize)
        return IO_INTERNAL_ERROR;
    const std::size_t e = keys.explicitIV.size();
    // Explicit IV and tag alone are a valid record with empty content.
    if (e + TAG_LENGTH > n)
        return IO_BAD_RECORD_MAC;
    if (!aadSet)
        return IO_INTERNAL_ERROR;
    const std::size_t c = n - e - TAG_LENGTH;
    const std::size_t at = output.size();
    // The plaintext is written into `output` (with one block of margin for the
    // mode) and taken back out, wiped, unless the tag is right.
    const bool direct = separate && c > 0;
    unsigned char* dst;
    if (direct) {
        output.ensure(c + TAG_LENGTH);
        dst = output.extend(c + TAG_LENGTH);
    } else {
        dst = work();
    }
    const IOStatus st = openInto(keys, input, n, dst);
    if (!direct) {
        if (st == IO_OK)
            output.write_fragment(workBuffer.data(), c);
        return st;
    }
    output.data.resize(st == IO_OK ? at + c : at);
    return st;
}

}  // namespace TLSAPI
