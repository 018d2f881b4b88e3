#include "src/src/tls/handshake.h"

#include <memory>

#include "src/src/tls/certificatemsg13.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"
#include "src/src/tls/certificateverifymsg.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/clientkeyexchangemsg.h"
#include "src/src/tls/encryptedextensionsmsg.h"
#include "src/src/tls/keyupdatemsg.h"
#include "src/src/tls/newsessionticketmsg.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/serverkeyexchangemsg.h"

namespace TLSAPI {

TLSMsg::~TLSMsg() = default;

void HandshakeMsg::write(OutputBuffer& out) const {
    out.ensure(4);
    out.data.push_back(handshakeType);
    length.writeTLS(out);
}

const char* HandshakeMsg::HandshakeTypeToString(TLSHandshakeType type) {
    switch (type) {
    case HT_HELLO_REQUEST: return "HELLO REQUEST";
    case HT_CLIENT_HELLO: return "CLIENT HELLO";
    case HT_SERVER_HELLO: return "SERVER HELLO";
    case HT_NEW_SESSION_TICKET: return "NEW SESSION TICKET";
    case HT_ENCRYPTED_EXTENSIONS: return "SERVER ENCRYPTED EXTENSIONS";
    case HT_CERTIFICATE: return "CERTIFICATE";
    case HT_SERVER_KEY_EXCHANGE: return "SERVER KEY EXCHANGE";
    case HT_CERTIFICATE_REQUEST: return "CERTIFICATE REQUEST";
    case HT_SERVER_HELLO_DONE: return "SERVER HELLO DONE";
    case HT_CERTIFICATE_VERIFY: return "CERTIFICATE VERIFY";
    case HT_CLIENT_KEY_EXCHANGE: return "CLIENT KEY EXCHANGE";
    case HT_FINISHED: return "FINISHED";
    default: return "UNKNOWN MESSAGE TYPE";
    }
}

IOStatus FinishedMsg::read(InputBuffer& in) {
    if (in.read_fragment(verifyData.size(), verifyData.data(), nullptr) != 0) return IO_MORE_INPUT;
    updateLength();
    return IO_OK;
}

void FinishedMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    out.write_fragment(verifyData.data(), verifyData.size());
}

namespace {

// Digest lengths of the hashes the cipher suites use for their handshake hash;
// 0 for any other.
std::size_t digestLength(LvHashAlgo hash) {
    switch (hash) {
    case LV_HASH_DHF_ALGO_SHA1: return 20;
    case LV_HASH_DHF_ALGO_SHA256: return 32;
    case LV_HASH_DHF_ALGO_SHA384: return 48;
    case LV_HASH_DHF_ALGO_SHA512: return 64;
    default: return 0;
    }
}

// The message object for a handshake type, or the status that ends the read.
IOStatus makeMessage(uint8_t type, TLSKeyExchangeAlgorithm keyExchange, LvHashAlgo hash, bool tls13,
                     std::unique_ptr<HandshakeMsg>& msg) {
    switch (type) {
    case HT_HELLO_REQUEST:
        if (tls13) return IO_UNEXPECTED_MESSAGE;
        msg.reset(new HelloRequestMsg());
        return IO_OK;
    case HT_NEW_SESSION_TICKET:
        if (!tls13) return IO_UNEXPECTED_MESSAGE;
        msg.reset(new NewSessionTicketMsg());
        return IO_OK;
    case HT_ENCRYPTED_EXTENSIONS:
        if (!tls13) return IO_UNEXPECTED_MESSAGE;
        msg.reset(new EncryptedExtensionsMsg());
        return IO_OK;
    case HT_SERVER_KEY_EXCHANGE:
    case HT_CLIENT_KEY_EXCHANGE:
        if (tls13) return IO_UNEXPECTED_MESSAGE;
        if (keyExchange == KEX_NONE) return IO_INTERNAL_ERROR;
        // The key-exchange message classes are not part of this build yet.
        return IO_INTERNAL_ERROR;
    case HT_CLIENT_HELLO:
    case HT_SERVER_HELLO:
    case HT_CERTIFICATE:
    case HT_CERTIFICATE_REQUEST:
    case HT_CERTIFICATE_VERIFY:
        // Hello, certificate and verify message classes are not part of this
        // build yet.
        return IO_INTERNAL_ERROR;
    case HT_SERVER_HELLO_DONE:
        msg.reset(new ServerHelloDoneMsg());
        return IO_OK;
    case HT_FINISHED:
        if (!tls13) {
            msg.reset(new FinishedMsg(12));
            return IO_OK;
        } else {
            const std::size_t n = digestLength(hash);
            if (n == 0) return IO_INTERNAL_ERROR;
            msg.reset(new FinishedMsg(n));
            return IO_OK;
        }
    case HT_KEY_UPDATE:
        if (!tls13) return IO_UNEXPECTED_MESSAGE;
        msg.reset(new KeyUpdateMsg());
        return IO_OK;
    default:
        return IO_UNEXPECTED_MESSAGE;
    }
}

}  // namespace

IOStatus HandshakeMsg::ReadHandshakeMsg(TLSKeyExchangeAlgorithm keyExchange, LvHashAlgo hash, MRVctx* ctx,
                                        const VarLenInt<2>& version, int extensionsDisabled, InputBuffer& in,
                                        TLSMsg** out) {
    (void)ctx;
    (void)extensionsDisabled;
    // Until the whole message is there nothing is consumed, so the caller can
    // simply call again when more bytes have arrived.
    const std::size_t start = in.pos;
    unsigned char type;
    if (in.read_opaque(&type) != 0) return IO_MORE_INPUT;
    VarLenInt<3> len;
    if (len.read(in) != 0 || in.remaining() < len.value) {
        in.pos = start;
        return IO_MORE_INPUT;
    }

    InputBuffer body(in.current(), len.value);
    in.pos += len.value;

    std::unique_ptr<HandshakeMsg> msg;
    IOStatus made = IO_OK;
    // The hellos take the context and TLS_DISABLE_EXTENSIONS; any version may
    // carry them.
    if (type == HT_CLIENT_HELLO)
        msg.reset(new ClientHelloMsg(ctx, extensionsDisabled));
    else if (type == HT_SERVER_HELLO)
        msg.reset(new ServerHelloMsg(ctx, extensionsDisabled));
    else if (type == HT_CERTIFICATE && version == TLS_VERSION_34)
        msg.reset(new CertificateMsg13(ctx));
    else if (type == HT_CERTIFICATE)
        msg.reset(new CertificateMsg(ctx));
    else if (type == HT_CERTIFICATE_REQUEST && version == TLS_VERSION_34)
        msg.reset(new CertificateRequestMsg13());
    else if (type == HT_CERTIFICATE_REQUEST)
        msg.reset(new CertificateRequestMsg(version));
    else if (type == HT_CERTIFICATE_VERIFY)
        msg.reset(new CertificateVerifyMsg(version));
    else if ((type == HT_SERVER_KEY_EXCHANGE || type == HT_CLIENT_KEY_EXCHANGE) && version != TLS_VERSION_34 &&
             keyExchange != KEX_NONE)
        msg.reset(type == HT_SERVER_KEY_EXCHANGE
                      ? static_cast<HandshakeMsg*>(new ServerKeyExchangeMsg(keyExchange, &version))
                      : new ClientKeyExchangeMsg(keyExchange, ctx));
    else
        made = makeMessage(type, keyExchange, hash, version == TLS_VERSION_34, msg);
    if (made != IO_OK) return made;

    const IOStatus r = msg->read(body);
    // The whole body was there: a reader that runs out of it, or leaves bytes
    // after its last field, has a malformed message.
    if (r == IO_MORE_INPUT) return IO_DECODE_ERROR;
    if (r != IO_OK) return r;
    if (body.remaining() != 0) return IO_DECODE_ERROR;
    *out = msg.release();
    return IO_OK;
}

}  // namespace TLSAPI
