#include "src/src/tls/serverecdhparams.h"

namespace TLSAPI {

IOStatus ServerECDHParams::read(InputBuffer& in)
{
    const IOStatus rc = curveParams.read(in);
    if (rc != IO_OK)
        return rc;
    return point.read(in);
}

void ServerECDHParams::writeTLS(OutputBuffer& out) const
{
    out.ensure(getSize());
    curveParams.writeTLS(out);
    point.writeTLS(out);
}

}  // namespace TLSAPI
