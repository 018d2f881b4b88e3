#pragma once
// The TLS 1.3 EncryptedExtensions message: the server's extensions that are not
// needed to establish the keys, kept raw in wire order (duplicates and unknown
// types included).
#include "src/src/tls/handshake.h"

namespace TLSAPI {

class EncryptedExtensionsMsg : public HandshakeMsg {
public:
    VarLenVector<TlsExtension, 2, 0, 65535> extensions;

    EncryptedExtensionsMsg() : HandshakeMsg(HT_ENCRYPTED_EXTENSIONS) { updateLength(); }

    // 0; 1 when a field is cut short; 4 when an extension runs past the block.
    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override;
    void updateLength() override { length.convert(2 + extensions.getLength()); }

    // The first extension of that type, or null.
    const TlsExtension* getExtensionFromList(TLSExtensionType type) const;
    TlsExtension* getExtensionFromList(TLSExtensionType type);

    // True when every extension is of a type a server may send here (an empty
    // list included). Repetitions are not refused and data is not examined.
    bool verifyExtensionList() const;
};

}  // namespace TLSAPI
