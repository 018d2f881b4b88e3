#include "src/src/tls/changecipher.h"

namespace TLSAPI {

IOStatus ChangeCipherSpecMsg::read(InputBuffer& in) {
    unsigned char b;
    if (in.read_opaque(&b) != 0) return IO_MORE_INPUT;
    value = b;
    return IO_OK;
}

IOStatus ChangeCipherSpecMsg::ReadChangeCipher(InputBuffer& in, TLSMsg** out) {
    if (in.remaining() == 0) return IO_MORE_INPUT;
    ChangeCipherSpecMsg* msg = new ChangeCipherSpecMsg();
    msg->read(in);
    *out = msg;
    return IO_OK;
}

}  // namespace TLSAPI
