#pragma once
// The named-curve ECParameters of a ServerKeyExchange: curve type 3 and a
// 16-bit named curve, with the curve's domain from the curve registry.
#include <cstdint>

#include "src/src/tls/inputbuffer.h"
#include "lvgeneraldsakeydomain.h"
#include "src/src/tls/outputbuffer.h"

namespace TLSAPI {

// Named groups of the stack, for ECDHE and TLS 1.3 key shares alike.
enum TLSSupportedEllipticCurves : uint8_t {
    EC_SECP256R1 = 23,
    EC_SECP384R1 = 24,
    EC_SECP521R1 = 25,
};

enum : uint8_t { EC_CURVE_TYPE_NAMED = 3 };

// The registry domain of a supported named group, or null.
const LvGeneralDsaKeyDomain* tlsCurveDomain(unsigned namedGroup);

class TLSECParameters {
public:
    // 0 done, 1 more input needed, 3 a curve type or curve that is not supported
    // (the named curve keeps the value read).
    IOStatus read(InputBuffer& in);
    // Throws std::runtime_error for a curve other than 23, 24, 25.
    void setDomain(TLSSupportedEllipticCurves curve);
    std::size_t getSize() const { return curveType == EC_CURVE_TYPE_NAMED ? 3 : 1; }
    void write(OutputBuffer& out) const { writeTLS(out); }
    void writeTLS(OutputBuffer& out) const;

    uint8_t curveType = 0;
    uint16_t namedCurve = 0;
    const LvGeneralDsaKeyDomain* domain = nullptr;  // registry-owned
};

}  // namespace TLSAPI
