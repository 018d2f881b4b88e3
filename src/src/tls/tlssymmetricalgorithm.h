#pragma once
// Bulk ciphers of the record layer: they encrypt and decrypt the content of one
// record with the keys of one direction and know nothing of MACs, padding,
// sequence numbers or record headers.
#include <cstddef>
#include <cstdint>

#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvSymEnc.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlskeyset.h"
#include "src/src/tls/tlstypes.h"

namespace TLSAPI {

enum TLSCipherType : uint8_t {
    CIPHER_TYPE_BLOCK = 1,
    CIPHER_TYPE_AEAD = 2,
};

class TLSSymmetricAlgorithm {
public:
    // The largest TLS 1.2 ciphertext fragment (2^14 + 2048).
    static constexpr std::size_t WORK_BUFFER_SIZE = 0x4800;

    TLSSymmetricAlgorithm();
    TLSSymmetricAlgorithm(const TLSSymmetricAlgorithm&) = delete;
    TLSSymmetricAlgorithm& operator=(const TLSSymmetricAlgorithm&) = delete;
    virtual ~TLSSymmetricAlgorithm();

    virtual unsigned getKeyLength() const = 0;
    virtual unsigned getIVLength() const = 0;
    virtual unsigned getIVFixedLength() const { return 0; }
    virtual unsigned getIVExplicitLength() const { return 0; }
    virtual unsigned getAuthTagLength() const { return 0; }
    virtual bool setAAD(const OutputBuffer& aad);
    // setAAD from bytes the caller holds (the record layer builds them on its
    // stack): no buffer in between.
    virtual bool setAAD(const unsigned char* aad, std::size_t length);
    virtual bool getAAD(OutputBuffer& out) const;
    // Results are appended to `output`. 0 success, 7 internal failure, 8 the
    // crypto library refused the data, 10 authentication failed.
    virtual IOStatus encrypt(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output);
    virtual IOStatus decrypt(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output);
    // decrypt over bytes the caller holds (a received record in place); the
    // default copies them into a buffer of its own first.
    virtual IOStatus decryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                 OutputBuffer& output);
    // encrypt of `length` bytes at `input` followed by `trailerLength` bytes
    // at `trailer` (the TLS 1.3 inner content type), read where they lie; the
    // default joins them in a buffer of its own first.
    virtual IOStatus encryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                 const unsigned char* trailer, std::size_t trailerLength, OutputBuffer& output);
    // decryptFrom straight into `out`, which has room for `length` bytes: the
    // plaintext length in `produced`. Bytes written to `out` count only on
    // success; on a failure they are wiped. The default decrypts into its own
    // buffer and copies.
    virtual IOStatus decryptFromTo(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                                   unsigned char* out, std::size_t& produced);
    virtual uint8_t getCipherType() const { return cipherType; }
    // CBC over the whole input; the key set's iv carries the chaining residue.
    virtual IOStatus encryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output);
    virtual IOStatus decryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output);

protected:
    // Schedules keys.key into the mode unless it already holds that key, so the
    // key schedule runs once per key and not once per record. Throws what the
    // mode's setKey throws; a failed schedule is retried on the next record.
    void keyMode(const TLSKeySet& keys);

    uint8_t cipherType = CIPHER_TYPE_BLOCK;
    OutputBuffer fromCopy;  // decryptFrom's copy of the input (wiped after use)
    OutputBuffer toCopy;    // decryptFromTo's plaintext on the default path (wiped after use)
    LvBcEnc* mode = nullptr;  // the subclass's own mode object
    // The key the mode is scheduled with (wiping storage; the mode's own
    // schedule is overwritten by the next setKey and wiped with the mode).
    SecretBytes scheduledKey;
    bool keyScheduled = false;
    // CBC results (and GCM results when output is the input) pass through this
    // buffer; it is allocated on its first use (GCM records seal and open in
    // place and never need it) and wiped when released, since it holds
    // plaintext.
    WireBytes workBuffer;
    // The work buffer, WORK_BUFFER_SIZE bytes, allocated on the first call.
    unsigned char* work()
    {
        if (workBuffer.empty())
            workBuffer.resize(WORK_BUFFER_SIZE);
        return workBuffer.data();
    }
    std::size_t workBufferSize = WORK_BUFFER_SIZE;
};

// Triple DES EDE in CBC mode without the library's padding.
class TLS3DesEdeCbc : public TLSSymmetricAlgorithm {
public:
    TLS3DesEdeCbc();
    unsigned getKeyLength() const override { return 24; }
    unsigned getIVLength() const override { return 8; }

private:
    LvCbc cbc;
};

// Runs a constructor step that selects a block cipher or padding; a crypto
// library error leaves it as the system's assertion exception with its text.
// (A template: the modes hide the base's setBlockCipher with their own.)
[[noreturn]] void tlsSymmetricSetupFailed(const char* text);
template <typename Mode>
void tlsSymmetricSetup(Mode& mode, LvBcAlgo cipher)
{
    try {
        mode.setBlockCipher(cipher);
        mode.setPadAlgo(LV_SYM_ENC_PAD_NONE);
    } catch (const LvException& e) {
        tlsSymmetricSetupFailed(e.what());
    }
}

}  // namespace TLSAPI
