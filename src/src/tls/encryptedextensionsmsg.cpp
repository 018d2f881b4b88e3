#include "src/src/tls/encryptedextensionsmsg.h"

namespace TLSAPI {

namespace {

// The types the server may put into EncryptedExtensions; key_share,
// signature_algorithms, supported_versions and the like belong elsewhere.
constexpr TLSExtensionType kAllowed[] = {
    EXT_SERVER_NAME, EXT_MAX_FRAGMENT_LENGTH, EXT_STATUS_REQUEST, EXT_SUPPORTED_GROUPS,
    EXT_USE_SRTP,    EXT_HEARTBEAT,           EXT_ALPN,           EXT_CLIENT_CERTIFICATE_TYPE,
    EXT_SERVER_CERTIFICATE_TYPE, EXT_EARLY_DATA,
};

bool allowed(TLSExtensionType t) {
    for (TLSExtensionType a : kAllowed)
        if (a == t) return true;
    return false;
}

}  // namespace

IOStatus EncryptedExtensionsMsg::read(InputBuffer& in) {
    const IOStatus r = extensions.read(in);
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

void EncryptedExtensionsMsg::write(OutputBuffer& out) const {
    HandshakeMsg::write(out);
    extensions.writeTLS(out);
}

const TlsExtension* EncryptedExtensionsMsg::getExtensionFromList(TLSExtensionType type) const {
    for (const TlsExtension& e : extensions.items)
        if (e.type == type) return &e;
    return nullptr;
}

TlsExtension* EncryptedExtensionsMsg::getExtensionFromList(TLSExtensionType type) {
    for (TlsExtension& e : extensions.items)
        if (e.type == type) return &e;
    return nullptr;
}

bool EncryptedExtensionsMsg::verifyExtensionList() const {
    for (const TlsExtension& e : extensions.items)
        if (!allowed(e.type)) return false;
    return true;
}

}  // namespace TLSAPI
