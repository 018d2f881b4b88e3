#pragma once
// Additional authenticated data of a TLS 1.1/1.2 AEAD record: sequence number,
// content type, protocol version and plaintext length (13 bytes).
#include <cstddef>
#include <cstdint>

#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"

namespace TLSAPI {

class AeadAAD {
public:
    static constexpr std::size_t SIZE = 13;

    bool isSet = false;
    uint64_t sequenceNumber = 0;
    uint8_t contentType = 0;
    VarLenInt<2> version;
    uint16_t length = 0;  // the low 16 bits of the length given

    int setAAD(uint64_t sequenceNumber, uint8_t contentType, const VarLenInt<2>& version, std::size_t length);
    // When set: empties `out`, writes the 13 bytes and returns true; otherwise
    // leaves `out` alone and returns false.
    bool getAADToBuff(OutputBuffer& out) const;
};

}  // namespace TLSAPI
