#pragma once
// AES-GCM for the record layer: the nonce comes from the key set's iv, the
// additional data from setAAD; output is explicit IV, ciphertext and tag.
#include "LvGcm128.h"
#include "src/src/tls/tlssymmetricalgorithm.h"

namespace TLSAPI {

// The library's GCM with the finished tag readable in place, so that sealing a
// record allocates nothing.
class TLSGcmMode : public LvGcm128 {
public:
    const LvOctet* finishedTag() const { return tag; }
    unsigned finishedTagLength() const { return tag.length(); }
};

class TLSAesGcm : public TLSSymmetricAlgorithm {
public:
    // Throws std::invalid_argument for key sizes other than 128 and 256 bits.
    explicit TLSAesGcm(unsigned keyBits);
    unsigned getKeyLength() const override { return keyBits / 8; }
    unsigned getIVLength() const override { return 12; }
    unsigned getIVFixedLength() const override { return 4; }
    unsigned getIVExplicitLength() const override { return 8; }
    unsigned getAuthTagLength() const override { return TAG_LENGTH; }
    bool setAAD(const OutputBuffer& aad) override;
    bool setAAD(const unsigned char* aad, std::size_t length) override;
    bool getAAD(OutputBuffer& out) const override;
    IOStatus encryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output) override;
    IOStatus decryptInternal(TLSKeySet& keys, const OutputBuffer& input, OutputBuffer& output) override;
    IOStatus decryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                         OutputBuffer& output) override;
    IOStatus encryptFrom(TLSKeySet& keys, const unsigned char* input, std::size_t length,
                         const unsigned char* trailer, std::size_t trailerLength, OutputBuffer& output) override;
    IOStatus decryptFromTo(TLSKeySet& keys, const unsigned char* input, std::size_t length, unsigned char* out,
                           std::size_t& produced) override;

private:
    IOStatus decryptBytes(TLSKeySet& keys, const unsigned char* input, std::size_t n, OutputBuffer& output,
                          bool direct);
    // Opens the c = n - explicit IV - tag ciphertext bytes of `input` into dst
    // (room for c bytes, not overlapping the input); dst is wiped unless the
    // tag is right.
    IOStatus openInto(TLSKeySet& keys, const unsigned char* input, std::size_t n, unsigned char* dst);

    static constexpr unsigned TAG_LENGTH = 16;

    unsigned keyBits;
    TLSGcmMode gcm;
    OutputBuffer aad;
    bool aadSet = false;
};

}  // namespace TLSAPI
