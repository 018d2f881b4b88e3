#include "src/src/tls/tlsecparameters.h"

#include <stdexcept>

#include "ecstdtab.h"

namespace TLSAPI {

const LvGeneralDsaKeyDomain* tlsCurveDomain(unsigned namedGroup)
{
    switch (namedGroup) {
    case EC_SECP256R1:
        return getStdECDomain(13);
    case EC_SECP384R1:
        return getStdECDomain(14);
    case EC_SECP521R1:
        return getStdECDomain(15);
    default:
        return nullptr;
    }
}

IOStatus TLSECParameters::read(InputBuffer& in)
{
    unsigned char type = 0;
    if (in.read_opaque(&type) != 0)
        return IO_MORE_INPUT;
    curveType = type;
    if (curveType != EC_CURVE_TYPE_NAMED)
        return IO_ALERT_RECORDED;
    VarLenInt<2> curve;
    if (curve.read(in) != 0)
        return IO_MORE_INPUT;
    namedCurve = curve.value;
    domain = tlsCurveDomain(namedCurve);
    return domain != nullptr ? IO_OK : IO_ALERT_RECORDED;
}

void TLSECParameters::setDomain(TLSSupportedEllipticCurves curve)
{
    const LvGeneralDsaKeyDomain* d = tlsCurveDomain(curve);
    if (d == nullptr)
        throw std::runtime_error("TLSECParameters::setDomain unknown EC algorithm");
    curveType = EC_CURVE_TYPE_NAMED;
    namedCurve = curve;
    domain = d;
}

void TLSECParameters::writeTLS(OutputBuffer& out) const
{
    out.data.push_back(curveType);
    if (curveType == EC_CURVE_TYPE_NAMED)
        VarLenInt<2>(namedCurve).writeTLS(out);
}

}  // namespace TLSAPI
