#pragma once
// The message bases of the TLS stack and the handshake messages whose body is
// trivial. Every handshake message is its 4-byte header (type, 24-bit body
// length) followed by the body; `length` is kept current by the setters and by
// every successful read, and `write` never recomputes it.
#include <cstddef>
#include <vector>

#include "LvHash.h"
#include "src/src/tls/inputbuffer.h"

struct MRVctx;

namespace TLSAPI {

class TLSMsg {
public:
    TLSContentType contentType;

    explicit TLSMsg(TLSContentType type) : contentType(type) {}
    TLSMsg(const TLSMsg&) = default;
    TLSMsg& operator=(const TLSMsg&) = default;

    virtual ~TLSMsg();
    // Appends the message's wire form.
    virtual void write(OutputBuffer& out) const = 0;
    // Decodes the message; for handshake messages the body only.
    virtual IOStatus read(InputBuffer& in) = 0;
    virtual std::size_t getSize() const = 0;
};

class HandshakeMsg : public TLSMsg {
public:
    TLSHandshakeType handshakeType;
    VarLenInt<3> length;  // body length in bytes

    explicit HandshakeMsg(TLSHandshakeType type) : TLSMsg(CT_HANDSHAKE), handshakeType(type) {}

    // The 4 header bytes from the stored length; subclasses append their body.
    void write(OutputBuffer& out) const override;
    std::size_t getSize() const override { return std::size_t(length.value) + 4; }
    virtual void updateLength() = 0;

    // Reads one handshake message from `in` and builds the object of the class
    // that `version` and the negotiated key exchange and hash call for. 0: `*out`
    // holds a new message the caller owns. 1: the header or body is not complete;
    // `in` is left where it was.
    // Otherwise the message's bytes are consumed and nothing is handed out:
    // 5 a type not allowed under the version, 7 a message that cannot be decoded
    // before the key exchange or hash is known, 4 a body too short or too long
    // for its message, or the status of the message's reader.
    static IOStatus ReadHandshakeMsg(TLSKeyExchangeAlgorithm keyExchange, LvHashAlgo hash, MRVctx* ctx,
                                     const VarLenInt<2>& version, int extensionsDisabled, InputBuffer& in,
                                     TLSMsg** out);

    // The message's name for logs.
    static const char* HandshakeTypeToString(TLSHandshakeType type);
};

class HelloRequestMsg : public HandshakeMsg {
public:
    HelloRequestMsg() : HandshakeMsg(HT_HELLO_REQUEST) {}
    IOStatus read(InputBuffer&) override { return IO_OK; }
    void updateLength() override {}
};

class ServerHelloDoneMsg : public HandshakeMsg {
public:
    ServerHelloDoneMsg() : HandshakeMsg(HT_SERVER_HELLO_DONE) {}
    IOStatus read(InputBuffer&) override { return IO_OK; }
    void updateLength() override {}
};

// verify_data of fixed size: 12 bytes up to TLS 1.2, the handshake hash's
// digest length under TLS 1.3.
class FinishedMsg : public HandshakeMsg {
public:
    std::vector<unsigned char> verifyData;

    explicit FinishedMsg(std::size_t n = 12) : HandshakeMsg(HT_FINISHED), verifyData(n, 0) {
        updateLength();
    }

    IOStatus read(InputBuffer& in) override;
    void write(OutputBuffer& out) const override;
    void updateLength() override { length.convert(verifyData.size()); }
};

}  // namespace TLSAPI
