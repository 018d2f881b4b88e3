#pragma once
// The TLS 1.3 NewSessionTicket message: lifetime, age add, nonce, the opaque
// ticket and raw extension entries.
#include "src/src/tls/handshake.h"

namespace TLSAPI {

class NewSessionTicketMsg : public HandshakeMsg {
public:
    VarLenInt<4> ticketLifetime;  // seconds
    VarLenInt<4> ticketAgeAdd;
    VarLenVector<VarLenInt<1>, 1, 0, 255> ticketNonce;
    VarLenVector<VarLenInt<1>, 2, 1, 65535> ticket;
    VarLenVector<TlsExtension, 2, 0, 65535> extensions;

    NewSessionTicketMsg() : HandshakeMsg(HT_NEW_SESSION_TICKET) { updateLength(); }

    // 0; 1 when a field ends early; 2 for an empty ticket; 4 when an extension
    // runs past its block.
    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override;
    void updateLength() override;
};

}  // namespace TLSAPI
