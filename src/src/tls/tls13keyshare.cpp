#include "src/src/tls/tls13keyshare.h"

#include <stdexcept>

namespace TLSAPI {

void TLS13KeyShare::setDomain(TLSSupportedEllipticCurves curve)
{
    const LvGeneralDsaKeyDomain* d = tlsCurveDomain(curve);
    if (d == nullptr)
        throw std::runtime_error("TLS13KeyShare::setDomain unknown EC algorithm");
    group = curve;
    domain = d;
}

void TLS13KeyShare::writeTLS(OutputBuffer& out) const
{
    VarLenInt<2>(group).writeTLS(out);
    if (!groupOnly)
        keyExchange.writeTLS(out);
}

IOStatus TLS13KeyShare::read(InputBuffer& in)
{
    VarLenInt<2> g;
    if (g.read(in) != 0)
        return IO_MORE_INPUT;
    group = g.value;
    if (const LvGeneralDsaKeyDomain* d = tlsCurveDomain(group))
        domain = d;
    if (groupOnly)
        return IO_OK;
    return keyExchange.read(in);
}

ServerECDHParams TLS13KeyShare::toECDHEParams() const
{
    ServerECDHParams params;
    params.curveParams.curveType = EC_CURVE_TYPE_NAMED;
    params.curveParams.namedCurve = group;
    params.curveParams.domain = tlsCurveDomain(group);
    params.point.items = keyExchange.items;
    return params;
}

}  // namespace TLSAPI
