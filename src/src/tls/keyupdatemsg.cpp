#include "src/src/tls/keyupdatemsg.h"

namespace TLSAPI {

IOStatus KeyUpdateMsg::read(InputBuffer& in) {
    unsigned char b;
    if (in.read_opaque(&b) != 0) return IO_MORE_INPUT;
    requestUpdate = b;
    if (b > UPDATE_REQUESTED) return IO_OUT_OF_BOUNDS;
    updateLength();
    return IO_OK;
}

void KeyUpdateMsg::write(OutputBuffer& out) const {
    HandshakeMsg::write(out);
    out.data.push_back(requestUpdate);
}

}  // namespace TLSAPI
