#include "src/src/tls/serverdhparams.h"

namespace TLSAPI {

IOStatus ServerDHParams::read(InputBuffer& in)
{
    IOStatus rc = p.read(in);
    if (rc != IO_OK)
        return rc;
    rc = g.read(in);
    if (rc != IO_OK)
        return rc;
    return Ys.read(in);
}

void ServerDHParams::writeTLS(OutputBuffer& out) const
{
    out.ensure(getSize());
    p.writeTLS(out);
    g.writeTLS(out);
    Ys.writeTLS(out);
}

}  // namespace TLSAPI
