#pragma once
// One TLS 1.3 KeyShareEntry: a named group and its key_exchange bytes (the
// uncompressed EC point for the supported curves). In the group-only form of a
// HelloRetryRequest only the group travels.
#include <cstdint>

#include "src/src/tls/inputbuffer.h"
#include "lvgeneraldsakeydomain.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/serverecdhparams.h"
#include "src/src/tls/tlsecparameters.h"

namespace TLSAPI {

class TLS13KeyShare {
public:
    // 23, 24, 25 set group and domain; other codes throw std::runtime_error and
    // leave the entry unchanged.
    void setDomain(TLSSupportedEllipticCurves curve);
    std::size_t getSize() const { return 4 + keyExchange.getLength(); }
    void writeTLS(OutputBuffer& out) const;
    // 0 complete, 1 more input needed, 2 an empty key_exchange. An unsupported
    // group is read completely and leaves the domain as it was.
    IOStatus read(InputBuffer& in);
    // The entry as ECDHE parameters: named curve `group` and the point.
    ServerECDHParams toECDHEParams() const;

    bool groupOnly = false;
    uint16_t group = 0;
    VarLenVector<VarLenInt<1>, 2, 1, 65535> keyExchange;
    const LvGeneralDsaKeyDomain* domain = nullptr;  // registry-owned
};

}  // namespace TLSAPI
