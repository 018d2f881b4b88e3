#pragma once
// The ChangeCipherSpec message: one byte, 1 when we create it. The received
// value is not checked here; the record layer and the engine judge it.
#include <cstdint>

#include "src/src/tls/handshake.h"

namespace TLSAPI {

class ChangeCipherSpecMsg : public TLSMsg {
public:
    uint8_t value = 1;

    ChangeCipherSpecMsg() : TLSMsg(CT_CHANGE_CIPHER_SPEC) {}

    // 1 when `in` has no unread byte; otherwise a new message with the byte read
    // into `value`, handed out in `*out` (the caller owns it), and 0.
    static IOStatus ReadChangeCipher(InputBuffer& in, TLSMsg** out);

    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override { out.data.push_back(value); }
    std::size_t getSize() const override { return 1; }
};

}  // namespace TLSAPI
