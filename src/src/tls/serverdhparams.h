#pragma once
// ServerDHParams of a DHE ServerKeyExchange: p, g and Ys, big-endian, each
// behind a 2-byte length.
#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"

namespace TLSAPI {

class ServerDHParams {
public:
    // p, g and Ys in order: 2 for an empty value, 1 when the input is short.
    IOStatus read(InputBuffer& in);
    void writeTLS(OutputBuffer& out) const;
    std::size_t getSize() const { return p.getLength() + g.getLength() + Ys.getLength() + 6; }

    VarLenVector<VarLenInt<1>, 2, 1, 65535> p;
    VarLenVector<VarLenInt<1>, 2, 1, 65535> g;
    VarLenVector<VarLenInt<1>, 2, 1, 65535> Ys;
};

}  // namespace TLSAPI
