#pragma once
// ServerECDHParams of an ECDHE ServerKeyExchange: the named-curve parameters and
// the server's encoded point behind a 1-byte length.
#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlsecparameters.h"

namespace TLSAPI {

class ServerECDHParams {
public:
    // The curve parameters (their non-zero result returned as is), then the
    // point: 2 when empty, 1 when short.
    IOStatus read(InputBuffer& in);
    void writeTLS(OutputBuffer& out) const;
    std::size_t getSize() const { return curveParams.getSize() + point.getLength() + 1; }

    TLSECParameters curveParams;
    VarLenVector<VarLenInt<1>, 1, 1, 255> point;
};

}  // namespace TLSAPI
