#pragma once
// The TLS 1.3 KeyUpdate message: one byte, 0 update_not_requested or
// 1 update_requested.
#include <cstdint>

#include "src/src/tls/handshake.h"

namespace TLSAPI {

class KeyUpdateMsg : public HandshakeMsg {
public:
    static constexpr uint8_t UPDATE_NOT_REQUESTED = 0;
    static constexpr uint8_t UPDATE_REQUESTED = 1;

    uint8_t requestUpdate;

    explicit KeyUpdateMsg(uint8_t request = UPDATE_NOT_REQUESTED)
        : HandshakeMsg(HT_KEY_UPDATE), requestUpdate(request) {
        updateLength();
    }

    // 1 when the byte is missing, 2 when it is neither 0 nor 1.
    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override;
    void updateLength() override { length.convert(1); }
};

}  // namespace TLSAPI
