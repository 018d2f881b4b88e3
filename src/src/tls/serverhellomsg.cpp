#include "src/src/tls/serverhellomsg.h"

#include <cstring>

namespace TLSAPI {

namespace {

template <typename V>
bool decodeExact(const TlsExtension* ext, V& out)
{
    if (ext == nullptr)
        return false;
    InputBuffer in(ext->data.bytes(), ext->data.size());
    return out.read(in) == IO_OK && in.remaining() == 0;
}

}  // namespace

ServerHelloMsg::ServerHelloMsg(MRVctx* ctx, int32_t disableExtensions)
    : HandshakeMsg(HT_SERVER_HELLO), random(ctx), extensionsDisabled(disableExtensions)
{
    updateLength();
}

void ServerHelloMsg::updateLength()
{
    std::size_t n = 38 + sessionID.size();
    if (extensionsDisabled == 0 && extensionsPresent)
        n += extensionBlockSize(extensions);
    length.convert(n);
}

void ServerHelloMsg::write(OutputBuffer& out) const
{
    out.ensure(getSize());
    HandshakeMsg::write(out);
    serverVersion.writeTLS(out);
    random.writeTLS(out);
    writeLengthPrefix<1>(out, sessionID.size());
    out.write_fragment(sessionID.data(), sessionID.size());
    VarLenInt<2>(cipherSuite).writeTLS(out);
    out.data.push_back(compressionMethod);
    if (extensionsDisabled == 0 && extensionsPresent)
        writeExtensionBlock(out, extensions);
}

IOStatus ServerHelloMsg::read(InputBuffer& in)
{
    if (serverVersion.read(in) != 0)
        return IO_MORE_INPUT;
    protocolVersion = serverVersion;
    if (random.read(in) != 0)
        return IO_MORE_INPUT;
    VarLenInt<1> idLength;
    if (idLength.read(in) != 0)
        return IO_MORE_INPUT;
    if (idLength.value > 32)
        return IO_OUT_OF_BOUNDS;
    if (in.remaining() < idLength.value)
        return IO_MORE_INPUT;
    sessionID.assign(in.current(), in.current() + idLength.value);
    in.pos += idLength.value;
    VarLenInt<2> suite;
    VarLenInt<1> method;
    if (suite.read(in) != 0 || method.read(in) != 0)
        return IO_MORE_INPUT;
    cipherSuite = suite.value;
    compressionMethod = method.value;

    extensionsPresent = false;
    extensions.clear();
    if (in.remaining() != 0) {
        std::vector<TlsExtension> block;
        const IOStatus r = readExtensionBlock(in, block);
        if (r != IO_OK)
            return r;
        if (in.remaining() != 0)
            return IO_DECODE_ERROR;
        // Under TLS_DISABLE_EXTENSIONS the block is framed, then dropped.
        if (extensionsDisabled == 0) {
            extensions = std::move(block);
            extensionsPresent = true;
        }
    }
    updateLength();
    // The negotiated version of TLS 1.3 travels in supported_versions; data
    // that is not exactly one version leaves the version field in charge.
    VarLenInt<2> selected;
    if (getProtocolVersionExtension(selected))
        protocolVersion = selected;
    return IO_OK;
}

int ServerHelloMsg::generateRandom(std::string& error)
{
    Random fresh(random.ctx);
    const int r = fresh.generate(error);
    if (r != 0)
        return r;
    random = fresh;
    updateLength();
    return 0;
}

void ServerHelloMsg::setProtocolVersion(const VarLenInt<2>& version)
{
    protocolVersion = version;
    serverVersion = version == TLS_VERSION_34 ? TLS_VERSION_33 : version;
}

void ServerHelloMsg::setSessionID(const std::vector<unsigned char>& id)
{
    sessionID.insert(sessionID.end(), id.begin(), id.end());
    updateLength();
}

void ServerHelloMsg::setHelloRetryRequest()
{
    std::memcpy(random.bytes, Random::HELLO_RETRY_BYTES, Random::SIZE);
}

bool ServerHelloMsg::isHelloRetryRequest() const
{
    return protocolVersion == TLS_VERSION_34 &&
           std::memcmp(random.bytes, Random::HELLO_RETRY_BYTES, Random::SIZE) == 0;
}

const TlsExtension* ServerHelloMsg::getExtensionFromServerHelloExtensionList(TLSExtensionType type) const
{
    return extensionsPresent ? findExtension(extensions, type) : nullptr;
}

TlsExtension* ServerHelloMsg::getExtensionFromServerHelloExtensionList(TLSExtensionType type)
{
    return extensionsPresent ? findExtension(extensions, type) : nullptr;
}

void ServerHelloMsg::place(TLSExtensionType type, const OutputBuffer& data)
{
    replaceOrAppendExtension(extensions, type, data);
    extensionsPresent = true;
    updateLength();
}

void ServerHelloMsg::setServerKeyShare(const TLS13KeyShare& share)
{
    OutputBuffer data;
    if (share.domain != nullptr)
        share.writeTLS(data);
    else
        VarLenInt<2>(share.group).writeTLS(data);
    place(EXT_KEY_SHARE, data);
}

void ServerHelloMsg::setSelectedPSKIdentity(const VarLenInt<2>& index)
{
    OutputBuffer data;
    index.writeTLS(data);
    place(EXT_PRE_SHARED_KEY, data);
}

void ServerHelloMsg::setProtocolVersionExtension(const VarLenInt<2>& version)
{
    OutputBuffer data;
    version.writeTLS(data);
    place(EXT_SUPPORTED_VERSIONS, data);
}

void ServerHelloMsg::setRenegotiationInfoExtension(const RenegotiationInfo& info)
{
    OutputBuffer data;
    info.writeTLS(data);
    place(EXT_RENEGOTIATION_INFO, data);
}

void ServerHelloMsg::setExtendedMasterSecretExtension() { place(EXT_EXTENDED_MASTER_SECRET, OutputBuffer()); }

void ServerHelloMsg::setSupportedSignatureAlgorithms(const SignatureAlgorithms& algorithms)
{
    OutputBuffer data;
    algorithms.writeTLS(data);
    place(EXT_SIGNATURE_ALGORITHMS, data);
}

bool ServerHelloMsg::getServerKeyShare(TLS13KeyShare& share) const
{
    return decodeExact(getExtensionFromServerHelloExtensionList(EXT_KEY_SHARE), share);
}

bool ServerHelloMsg::getSelectedPSKIdentity(VarLenInt<2>& index) const
{
    const TlsExtension* ext = getExtensionFromServerHelloExtensionList(EXT_PRE_SHARED_KEY);
    if (ext == nullptr || ext->data.size() != 2)
        return false;
    index.value = static_cast<uint16_t>((ext->data.bytes()[0] << 8) | ext->data.bytes()[1]);
    return true;
}

bool ServerHelloMsg::getProtocolVersionExtension(VarLenInt<2>& version) const
{
    const TlsExtension* ext = getExtensionFromServerHelloExtensionList(EXT_SUPPORTED_VERSIONS);
    if (ext == nullptr || ext->data.size() != 2)
        return false;
    version.value = static_cast<uint16_t>((ext->data.bytes()[0] << 8) | ext->data.bytes()[1]);
    return true;
}

bool ServerHelloMsg::getRenegotiationInfoExtension(RenegotiationInfo& out) const
{
    return decodeExact(getExtensionFromServerHelloExtensionList(EXT_RENEGOTIATION_INFO), out);
}

bool ServerHelloMsg::getCookieData(CookieData& out) const
{
    return decodeExact(getExtensionFromServerHelloExtensionList(EXT_COOKIE), out);
}

}  // namespace TLSAPI
