#include "src/src/tls/keyupdatemsg.h"

namespace TLSAPI {

IOStatus KeyUpdateMsg::read(InputBuffer& in) {
    unsigned char b;
    if (in.read_opaque(&b) != 0) return IO_MORE_INPUT;
    requestUpdate = b;
    // The byte is there, its value is not one of the two: not a decode error.
    if (b > UPDATE_REQUESTED) return IO_ILLEGAL_PARAMETER;
    updateLength();
    return IO_OK;
}

void KeyUpdateMsg::write(OutputBuffer& out) const {
    HandshakeMsg::write(out);
    out.data.push_back(requestUpdate);
}

}  // namespace TLSAPI
