#include "src/src/tls/newsessionticketmsg.h"

namespace TLSAPI {

IOStatus NewSessionTicketMsg::read(InputBuffer& in) {
    if (ticketLifetime.read(in) != 0) return IO_MORE_INPUT;
    if (ticketAgeAdd.read(in) != 0) return IO_MORE_INPUT;
    IOStatus r = ticketNonce.read(in);
    if (r != IO_OK) return r;
    r = ticket.read(in);
    if (r != IO_OK) return r;
    r = extensions.read(in);
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

void NewSessionTicketMsg::updateLength() {
    length.convert(4 + 4 + ticketNonce.getSize() + ticket.getSize() + extensions.getSize());
}

void NewSessionTicketMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    ticketLifetime.writeTLS(out);
    ticketAgeAdd.writeTLS(out);
    ticketNonce.writeTLS(out);
    ticket.writeTLS(out);
    extensions.writeTLS(out);
}

}  // namespace TLSAPI
