#pragma once
// The alert message: level and description, one byte each. Any byte values are
// read and written; unknown codes get the UNKNOWN texts.
#include <string>

#include "src/src/tls/handshake.h"

namespace TLSAPI {

class AlertMsg : public TLSMsg {
public:
    TLSAlertLevel level;
    TLSAlertDescription description;

    explicit AlertMsg(TLSAlertLevel lvl = 0, TLSAlertDescription desc = 0)
        : TLSMsg(CT_ALERT), level(lvl), description(desc) {}

    // 1 when `in` has no unread byte, or when the description byte is missing
    // (the level byte is then left unread for the next call).
    // Otherwise the new message in `*out` (the caller owns it) and 0.
    static IOStatus ReadAlertMsg(InputBuffer& in, TLSMsg** out);

    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override;
    std::size_t getSize() const override { return 2; }

    // The English text for users: the level text followed by the description's.
    static std::string GetAlertText(TLSAlertLevel level, TLSAlertDescription description);
    std::string getAlertText() const { return GetAlertText(level, description); }
};

}  // namespace TLSAPI
