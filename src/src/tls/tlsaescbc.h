#pragma once
// AES in CBC mode for the record layer (128- or 256-bit keys).
#include "src/src/tls/tlssymmetricalgorithm.h"

namespace TLSAPI {

class TLSAesCbc : public TLSSymmetricAlgorithm {
public:
    // Throws std::invalid_argument for key sizes other than 128 and 256 bits.
    explicit TLSAesCbc(unsigned keyBits);
    unsigned getKeyLength() const override { return keyBits / 8; }
    unsigned getIVLength() const override { return 16; }

private:
    unsigned keyBits;
    LvCbc cbc;
};

}  // namespace TLSAPI
