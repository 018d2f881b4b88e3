#include "src/src/tls/clienthellomsg.h"

#include <algorithm>

#include "ZirizException.h"
#include "src/src/tls/sessionparameters.h"

namespace TLSAPI {

// ---- value types

SignatureAndHashAlgorithm SignatureAndHashAlgorithm::fromWire(uint8_t b0, uint8_t b1)
{
    if (b0 == 8)
        return SignatureAndHashAlgorithm(b1, 8);
    return SignatureAndHashAlgorithm(b0, b1);
}

int SignatureAndHashAlgorithm::read(InputBuffer& in)
{
    unsigned char b[2];
    if (in.read_fragment(2, b, nullptr) != 0)
        return 1;
    *this = fromWire(b[0], b[1]);
    return 0;
}

void SignatureAndHashAlgorithm::writeTLS(OutputBuffer& out) const
{
    if (signature == 8) {
        out.data.push_back(signatureValue);
        out.data.push_back(hashValue);
    } else {
        out.data.push_back(hashValue);
        out.data.push_back(signatureValue);
    }
}

IOStatus PSKIdentity::read(InputBuffer& in)
{
    const IOStatus r = identity.read(in);
    if (r != IO_OK)
        return r;
    return obfuscatedTicketAge.read(in) != 0 ? IO_MORE_INPUT : IO_OK;
}

void PSKIdentity::writeTLS(OutputBuffer& out) const
{
    identity.writeTLS(out);
    obfuscatedTicketAge.writeTLS(out);
}

// ---- extension blocks shared by both hellos

IOStatus readExtensionBlock(InputBuffer& in, std::vector<TlsExtension>& out)
{
    VarLenVector<TlsExtension, 2, 0, 65535> block;
    const IOStatus r = block.read(in);
    if (r != IO_OK)
        return r;
    out = std::move(block.items);
    return IO_OK;
}

std::size_t extensionBlockSize(const std::vector<TlsExtension>& list)
{
    std::size_t n = 2;
    for (const TlsExtension& e : list)
        n += e.getSize();
    return n;
}

void writeExtensionBlock(OutputBuffer& out, const std::vector<TlsExtension>& list)
{
    const std::size_t n = extensionBlockSize(list);
    out.ensure(n);
    writeLengthPrefix<2>(out, n - 2);
    for (const TlsExtension& e : list)
        e.writeTLS(out);
}

void replaceOrAppendExtension(std::vector<TlsExtension>& list, TLSExtensionType type, const OutputBuffer& data)
{
    if (data.size() > 65535)
        throw ZirizException("TlsExtension: extension data longer than 65535 bytes");
    for (TlsExtension& e : list) {
        if (e.type == type) {
            e.data.assign(data.data.data(), data.size());
            return;
        }
    }
    list.emplace_back(type, data.data.data(), data.size());
}

namespace {

// Decodes the data of one extension into `out`; the value must fill the data.
template <typename V>
bool decodeExact(const TlsExtension* ext, V& out)
{
    if (ext == nullptr)
        return false;
    InputBuffer in(ext->data.bytes(), ext->data.size());
    return out.read(in) == IO_OK && in.remaining() == 0;
}

template <typename V>
OutputBuffer wireOf(const V& v)
{
    OutputBuffer out;
    v.writeTLS(out);
    return out;
}

}  // namespace

// ---- ClientHelloMsg

ClientHelloMsg::ClientHelloMsg(MRVctx* context, int32_t disableExtensions)
    : HandshakeMsg(HT_CLIENT_HELLO),
      ctx(context),
      clientVersion(TLS_VERSION_31),
      random(context),
      extensionsDisabled(disableExtensions)
{
    updateLength();
}

void ClientHelloMsg::updateLength()
{
    std::size_t n = 2 + Random::SIZE + 1 + sessionID.size() + 2 + 2 * cipherSuites.size() + 1 +
                    compressionMethods.size();
    if (extensionsDisabled == 0 && extensionsPresent)
        n += extensionBlockSize(extensions);
    length.convert(n);
}

void ClientHelloMsg::write(OutputBuffer& out) const
{
    out.ensure(getSize());
    HandshakeMsg::write(out);
    clientVersion.writeTLS(out);
    random.writeTLS(out);
    writeLengthPrefix<1>(out, sessionID.size());
    out.write_fragment(sessionID.data(), sessionID.size());
    writeLengthPrefix<2>(out, 2 * cipherSuites.size());
    for (const VarLenInt<2>& s : cipherSuites)
        s.writeTLS(out);
    writeLengthPrefix<1>(out, compressionMethods.size());
    for (const VarLenInt<1>& m : compressionMethods)
        m.writeTLS(out);
    if (extensionsDisabled == 0 && extensionsPresent)
        writeExtensionBlock(out, extensions);
}

IOStatus ClientHelloMsg::read(InputBuffer& in)
{
    if (clientVersion.read(in) != 0 || random.read(in) != 0)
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

    VarLenInt<2> suitesLength;
    if (suitesLength.read(in) != 0)
        return IO_MORE_INPUT;
    if (suitesLength.value < 2)
        return IO_OUT_OF_BOUNDS;
    if (in.remaining() < suitesLength.value)
        return IO_MORE_INPUT;
    // An odd length cannot end at a suite boundary.
    if (suitesLength.value % 2 != 0)
        return IO_DECODE_ERROR;
    cipherSuites.clear();
    for (std::size_t i = 0; i < suitesLength.value / 2u; ++i) {
        VarLenInt<2> s;
        s.read(in);
        cipherSuites.push_back(s);
    }

    VarLenInt<1> methodsLength;
    if (methodsLength.read(in) != 0)
        return IO_MORE_INPUT;
    if (methodsLength.value == 0)
        return IO_OUT_OF_BOUNDS;
    if (in.remaining() < methodsLength.value)
        return IO_MORE_INPUT;
    compressionMethods.clear();
    for (std::size_t i = 0; i < methodsLength.value; ++i) {
        VarLenInt<1> m;
        m.read(in);
        compressionMethods.push_back(m);
    }

    extensionsPresent = false;
    extensions.clear();
    if (in.remaining() != 0) {
        std::vector<TlsExtension> block;
        const IOStatus r = readExtensionBlock(in, block);
        if (r != IO_OK)
            return r;
        if (in.remaining() != 0)
            return IO_DECODE_ERROR;
        // Under TLS_DISABLE_EXTENSIONS the block is framed like any other and
        // then dropped.
        if (extensionsDisabled == 0) {
            extensions = std::move(block);
            extensionsPresent = true;
        }
    }
    updateLength();
    return IO_OK;
}

int ClientHelloMsg::generateRandom(std::string& error)
{
    Random fresh(ctx);
    const int r = fresh.generate(error);
    if (r != 0)
        return r;
    random = fresh;
    updateLength();
    return 0;
}

int ClientHelloMsg::setRandomSessionID(std::string& error)
{
    Random fresh(ctx);
    const int r = fresh.generate(error);
    if (r != 0)
        return r;
    sessionID.assign(fresh.bytes, fresh.bytes + Random::SIZE);
    updateLength();
    return 0;
}

void ClientHelloMsg::setSessionID(const std::vector<unsigned char>& id)
{
    sessionID = id;
    updateLength();
}

void ClientHelloMsg::addCipherSuite(const VarLenInt<2>& suite)
{
    cipherSuites.push_back(suite);
    updateLength();
}

void ClientHelloMsg::addCompressionMethod(const VarLenInt<1>& method)
{
    compressionMethods.push_back(method);
    updateLength();
}

const TlsExtension* findExtension(const std::vector<TlsExtension>& list, TLSExtensionType type)
{
    for (const TlsExtension& e : list)
        if (e.type == type)
            return &e;
    return nullptr;
}

TlsExtension* findExtension(std::vector<TlsExtension>& list, TLSExtensionType type)
{
    for (TlsExtension& e : list)
        if (e.type == type)
            return &e;
    return nullptr;
}

const TlsExtension* ClientHelloMsg::getExtensionFromClientHelloExtensionList(TLSExtensionType type) const
{
    return extensionsPresent ? findExtension(extensions, type) : nullptr;
}

TlsExtension* ClientHelloMsg::getExtensionFromClientHelloExtensionList(TLSExtensionType type)
{
    return extensionsPresent ? findExtension(extensions, type) : nullptr;
}

std::vector<VarLenInt<2>> ClientHelloMsg::getSupportedProtocolVersions() const
{
    SupportedVersions v;
    if (getSupportedVersionsExtension(v))
        return v.items;
    return {clientVersion};
}

void ClientHelloMsg::placeReplaceOrAppend(TLSExtensionType type, const OutputBuffer& data)
{
    replaceOrAppendExtension(extensions, type, data);
    extensionsPresent = true;
    updateLength();
}

void ClientHelloMsg::placeAddOnce(TLSExtensionType type, const unsigned char* data, std::size_t n)
{
    bool present = false;
    for (const TlsExtension& e : extensions)
        present = present || e.type == type;
    if (!present)
        extensions.emplace_back(type, data, n);
    extensionsPresent = true;
    updateLength();
}

void ClientHelloMsg::setServerNameIndicationExtension(const std::string& hostName)
{
    OutputBuffer data;
    if (!hostName.empty()) {
        writeLengthPrefix<2>(data, hostName.size() + 3);
        data.data.push_back(0);  // host_name
        writeLengthPrefix<2>(data, hostName.size());
        data.write_fragment(reinterpret_cast<const unsigned char*>(hostName.data()), hostName.size());
    }
    placeReplaceOrAppend(EXT_SERVER_NAME, data);
}

void ClientHelloMsg::setSupportedEllipticCurvesExtension(const SupportedGroups& groups)
{
    placeReplaceOrAppend(EXT_SUPPORTED_GROUPS, wireOf(groups));
}

void ClientHelloMsg::setEcPointFormatsExtension(const EcPointFormats& formats)
{
    const OutputBuffer data = wireOf(formats);
    placeAddOnce(EXT_EC_POINT_FORMATS, data.data.data(), data.size());
}

void ClientHelloMsg::setSupportedSignatureAlgorithms(const SignatureAlgorithms& algorithms)
{
    placeReplaceOrAppend(EXT_SIGNATURE_ALGORITHMS, wireOf(algorithms));
}

void ClientHelloMsg::setEncryptThenMacExtension() { placeAddOnce(TLSExtensionType(22), nullptr, 0); }

void ClientHelloMsg::setExtendedMasterSecretExtension() { placeAddOnce(EXT_EXTENDED_MASTER_SECRET, nullptr, 0); }

void ClientHelloMsg::setSessionTicketExtension() { placeAddOnce(EXT_SESSION_TICKET, nullptr, 0); }

void ClientHelloMsg::setSupportedVersionsExtension(const SupportedVersions& versions)
{
    placeReplaceOrAppend(EXT_SUPPORTED_VERSIONS, wireOf(versions));
}

void ClientHelloMsg::setCookieData(const CookieData& cookie) { placeReplaceOrAppend(EXT_COOKIE, wireOf(cookie)); }

void ClientHelloMsg::setPSKExchangeModesExtension()
{
    static const unsigned char pskDheKe[] = {0x01, 0x01};
    placeAddOnce(EXT_PSK_KEY_EXCHANGE_MODES, pskDheKe, sizeof pskDheKe);
}

void ClientHelloMsg::setKeyShareExtension(const KeyShareList& shares)
{
    placeReplaceOrAppend(EXT_KEY_SHARE, wireOf(shares));
}

void ClientHelloMsg::setRenegotiationInfoExtension(const RenegotiationInfo& info)
{
    placeReplaceOrAppend(EXT_RENEGOTIATION_INFO, wireOf(info));
}

void ClientHelloMsg::setPSKExtensionPart1(const std::list<TLS13ResumptionTicket>& tickets, std::size_t binderLength)
{
    setPSKExtensionPart1(tickets, binderLength, std::time(nullptr));
}

void ClientHelloMsg::setPSKExtensionPart1(const std::list<TLS13ResumptionTicket>& tickets, std::size_t binderLength,
                                          std::time_t now)
{
    if (binderLength > 255)
        throw ZirizException("ClientHelloMsg::setPSKExtensionPart1. binder longer than 255 bytes");
    PSKIdentities identities;
    PSKBinders binders;
    for (const TLS13ResumptionTicket& t : tickets) {
        PSKIdentity id;
        id.identity.items = t.ticket.items;
        // Whole seconds since receipt in milliseconds, plus a fixed 777, all
        // modulo 2^32.
        const uint32_t elapsedMs = static_cast<uint32_t>(static_cast<int64_t>(now - t.receivedAt) * 1000);
        id.obfuscatedTicketAge.value = t.ticketAgeAdd.value + elapsedMs + 777u;
        identities.items.push_back(std::move(id));
        PSKBinder b;
        b.items.resize(binderLength);
        binders.items.push_back(std::move(b));
    }
    OutputBuffer data;
    identities.writeTLS(data);
    binders.writeTLS(data);
    placeReplaceOrAppend(EXT_PRE_SHARED_KEY, data);
}

void ClientHelloMsg::setPSKExtensionPart2(const PSKBinders& binders)
{
    auto it = std::find_if(extensions.begin(), extensions.end(),
                           [](const TlsExtension& e) { return e.type == EXT_PRE_SHARED_KEY; });
    if (it == extensions.end())
        throw ZirizException("to rozszerzenie juz powinno tu byc");

    // The identities stay as they are; the new binders take the place of the
    // placeholders, which they must match in count and length so that the
    // message length (already hashed for the binders) does not change.
    InputBuffer in(it->data.bytes(), it->data.size());
    PSKIdentities identities;
    PSKBinders old;
    bool fits = identities.read(in) == IO_OK;
    const std::size_t identitiesEnd = in.pos;
    fits = fits && old.read(in) == IO_OK && in.remaining() == 0 && old.size() == binders.size();
    for (std::size_t i = 0; fits && i < old.size(); ++i)
        fits = old.items[i].size() == binders.items[i].size();
    if (!fits)
        throw ZirizException("ClientHelloMsg::setPSKExtensionPart2. binders do not match the placeholders");

    OutputBuffer data;
    data.write_fragment(it->data.bytes(), identitiesEnd);
    binders.writeTLS(data);
    it->data.assign(data.data.data(), data.size());

    TlsExtension psk = std::move(*it);
    extensions.erase(it);
    extensions.push_back(std::move(psk));
    extensionsPresent = true;
    updateLength();
}

bool ClientHelloMsg::getSupportedEllipticCurvesExtension(SupportedGroups& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_GROUPS), out);
}

bool ClientHelloMsg::getSupportedSignatureAlgorithms(SignatureAlgorithms& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_SIGNATURE_ALGORITHMS), out);
}

bool ClientHelloMsg::getSupportedVersionsExtension(SupportedVersions& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_VERSIONS), out);
}

bool ClientHelloMsg::getCookieData(CookieData& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_COOKIE), out);
}

bool ClientHelloMsg::getPSKExchangeModesExtension(PSKExchangeModes& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_PSK_KEY_EXCHANGE_MODES), out);
}

bool ClientHelloMsg::getKeyShareExtension(KeyShareList& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_KEY_SHARE), out);
}

bool ClientHelloMsg::getRenegotiationInfoExtension(RenegotiationInfo& out) const
{
    return decodeExact(getExtensionFromClientHelloExtensionList(EXT_RENEGOTIATION_INFO), out);
}

bool ClientHelloMsg::getPSKExtension(PSKIdentities& identities, PSKBinders& binders) const
{
    const TlsExtension* ext = getExtensionFromClientHelloExtensionList(EXT_PRE_SHARED_KEY);
    if (ext == nullptr)
        return false;
    InputBuffer in(ext->data.bytes(), ext->data.size());
    return identities.read(in) == IO_OK && binders.read(in) == IO_OK && in.remaining() == 0;
}

bool ClientHelloMsg::knownExtensionsDecode() const
{
    auto bad = [this](TLSExtensionType type, bool decodes) {
        return getExtensionFromClientHelloExtensionList(type) != nullptr && !decodes;
    };
    SupportedGroups groups;
    SignatureAlgorithms schemes;
    SupportedVersions versions;
    CookieData cookie;
    PSKExchangeModes modes;
    KeyShareList shares;
    RenegotiationInfo info;
    PSKIdentities identities;
    PSKBinders binders;
    return !bad(EXT_SUPPORTED_GROUPS, getSupportedEllipticCurvesExtension(groups)) &&
           !bad(EXT_SIGNATURE_ALGORITHMS, getSupportedSignatureAlgorithms(schemes)) &&
           !bad(EXT_SUPPORTED_VERSIONS, getSupportedVersionsExtension(versions)) &&
           !bad(EXT_COOKIE, getCookieData(cookie)) &&
           !bad(EXT_PSK_KEY_EXCHANGE_MODES, getPSKExchangeModesExtension(modes)) &&
           !bad(EXT_KEY_SHARE, getKeyShareExtension(shares)) &&
           !bad(EXT_RENEGOTIATION_INFO, getRenegotiationInfoExtension(info)) &&
           !bad(EXT_PRE_SHARED_KEY, getPSKExtension(identities, binders));
}

}  // namespace TLSAPI
