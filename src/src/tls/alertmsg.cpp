/*
 * Parses and writes TLS alerts and turns their codes into text. ReadAlertMsg is the entry point
 * for incoming data: it creates the message, lets read() fill it and puts the input position back
 * if the alert is incomplete. The text lookup needs no message object and works on the two codes
 * alone.
 */
#include "src/src/tls/alertmsg.h"

#include <memory>

namespace TLSAPI {

namespace {

struct AlertText {
    TLSAlertDescription code;
    const char* text;
};

// Searched from the top by code, so the order of the rows does not matter. A code without a row
// gets the UNKNOWN text, so a new alert constant needs a row here to be named.
constexpr AlertText kDescriptions[] = {
    {ALERT_CLOSE_NOTIFY, "Description: CLOSE NOTIFY"},
    {ALERT_UNEXPECTED_MESSAGE, "Description: UNEXPECTED MESSAGE"},
    {ALERT_BAD_RECORD_MAC, "Description: BAD RECORD MAC"},
    {ALERT_DECRYPTION_FAILED, "Description: DECRYPTION FAILED"},
    {ALERT_RECORD_OVERFLOW, "Description: RECORD OVERFLOW"},
    {ALERT_DECOMPRESSION_FAILURE, "Description: DECOMPRESION FAILURE"},
    {ALERT_HANDSHAKE_FAILURE, "Description: HANDSHAKE FAILURE"},
    {ALERT_BAD_CERTIFICATE, "Description: BAD CERTIFICATE"},
    {ALERT_UNSUPPORTED_CERTIFICATE, "Description: UNSUPPORTED CERTIFICATE"},
    {ALERT_CERTIFICATE_REVOKED, "Description: CERTIFICATE REVOKED"},
    {ALERT_CERTIFICATE_EXPIRED, "Description: CERTIFICATE EXPIRED"},
    {ALERT_CERTIFICATE_UNKNOWN, "Description: CERTIFICATE UNKNOWN"},
    {ALERT_ILLEGAL_PARAMETER, "Description: ILLEGAL PARAMETER"},
    {ALERT_UNKNOWN_CA, "Description: UNKNOWN CA"},
    {ALERT_ACCESS_DENIED, "Description: ACCESS DENIDED"},
    {ALERT_DECODE_ERROR, "Description: DECODE ERROR"},
    {ALERT_DECRYPT_ERROR, "Description: DECRYPT ERROR"},
    {ALERT_EXPORT_RESTRICTION, "Description: EXPORT RESTRICTION"},
    {ALERT_PROTOCOL_VERSION, "Description: PROTOCOL VERSION"},
    {ALERT_INSUFFICIENT_SECURITY, "Description: INSUFFICIENT SECURITY"},
    {ALERT_INTERNAL_ERROR, "Description: INTERNAL ERROR"},
    {ALERT_USER_CANCELED, "Description: USER CANCELED"},
    {ALERT_NO_RENEGOTIATION, "Description: NO RENEGOTIATION"},
    {ALERT_INAPPROPRIATE_FALLBACK, "Description: INAPPROPRIATE FALLBACK"},
    {ALERT_MISSING_EXTENSION, "Description: MISSING EXTENSION"},
    {ALERT_UNSUPPORTED_EXTENSION, "Description: UNSUPPORTED EXTENSION"},
    {ALERT_UNRECOGNIZED_NAME, "Description: UNRECOGNIZED NAME"},
    {ALERT_BAD_CERTIFICATE_STATUS_RESPONSE, "Description: BAD CERTIFICATE STATUS RESPONSE"},
    {ALERT_UNKNOWN_PSK_IDENTITY, "Description: UNKNOWN PSK IDENTITY"},
    {ALERT_CERTIFICATE_REQUIRED, "Description: CERTIFICATE REQUIRED"},
    {ALERT_NO_APPLICATION_PROTOCOL, "Description: NO APPLICATION PROTOCOL"},
};

}  // namespace

// Does not put the input back on failure: with one byte available, that byte is consumed and level
// is already set. ReadAlertMsg does the rewinding.
IOStatus AlertMsg::read(InputBuffer& in) {
    unsigned char b;
    if (in.read_opaque(&b) != 0) return IO_MORE_INPUT;
    level = b;
    if (in.read_opaque(&b) != 0) return IO_MORE_INPUT;
    description = b;
    return IO_OK;
}

IOStatus AlertMsg::ReadAlertMsg(InputBuffer& in, TLSMsg** out) {
    if (in.remaining() == 0) return IO_MORE_INPUT;
    const std::size_t start = in.pos;
    std::unique_ptr<AlertMsg> msg(new AlertMsg());
    // With a single byte left, read() takes it as the level and fails on the description. Going
    // back to start lets the next call see both bytes. The unique_ptr frees the half-read message,
    // and *out is not touched.
    if (msg->read(in) != IO_OK) {
        in.pos = start;
        return IO_MORE_INPUT;
    }
    *out = msg.release();
    return IO_OK;
}

void AlertMsg::write(OutputBuffer& out) const {
    out.data.push_back(static_cast<unsigned char>(level));
    out.data.push_back(static_cast<unsigned char>(description));
}

std::string AlertMsg::GetAlertText(TLSAlertLevel level, TLSAlertDescription description) {
    std::string text = level == ALERT_LEVEL_WARNING ? "Level: WARNING, "
                       : level == ALERT_LEVEL_FATAL ? "Level: FATAL, "
                                                    : "Level: UNKNOWN, ";
    // The level was settled above on its own, so an unknown level can still come with a known
    // description, and the other way round.
    for (const AlertText& d : kDescriptions)
        if (d.code == description) return text + d.text;
    return text + "Description: UNKNOWN";
}

}  // namespace TLSAPI
