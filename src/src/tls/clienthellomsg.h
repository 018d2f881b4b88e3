#pragma once
// The ClientHello of TLS 1.0 to 1.3: the body fields, the raw extension list
// (wire order, duplicates and unknown types kept) and the wire forms of the
// extensions the stack writes or reads, including the two-pass pre_shared_key.
//
// Every list ends exactly at its declared length and nothing may follow the
// last field of the body or of an extension: the reader answers 4 for such a
// body, and a getter answers false for such extension data.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "src/src/tls/handshake.h"
#include "src/src/tls/random.h"
#include "src/src/tls/tls13keyshare.h"

struct MRVctx;

namespace TLSAPI {

class TLS13ResumptionTicket;

// One entry of signature_algorithms. TLS 1.2 pairs are (hash, signature) as on
// the wire; a TLS 1.3 scheme 0x08nn is held as hash nn, signature 8, and goes
// back on the wire as 0x08 0xnn.
struct SignatureAndHashAlgorithm {
    uint8_t hash = 0;
    uint8_t signature = 0;
    uint8_t hashValue = 0;
    uint8_t signatureValue = 0;

    SignatureAndHashAlgorithm() = default;
    SignatureAndHashAlgorithm(uint8_t h, uint8_t s) : hash(h), signature(s), hashValue(h), signatureValue(s) {}
    // The entry for the two wire bytes b0 b1.
    static SignatureAndHashAlgorithm fromWire(uint8_t b0, uint8_t b1);

    int read(InputBuffer& in);
    void writeTLS(OutputBuffer& out) const;
    static constexpr std::size_t getSize() { return 2; }
};

// One identity of pre_shared_key: the ticket bytes and the obfuscated age.
struct PSKIdentity {
    VarLenVector<VarLenInt<1>, 2, 1, 65535> identity;
    VarLenInt<4> obfuscatedTicketAge;

    IOStatus read(InputBuffer& in);
    void writeTLS(OutputBuffer& out) const;
    std::size_t getSize() const { return identity.getSize() + 4; }
};

using PSKBinder = VarLenVector<VarLenInt<1>, 1, 32, 255>;
using PSKIdentities = VarLenVector<PSKIdentity, 2, 7, 65535>;
using PSKBinders = VarLenVector<PSKBinder, 2, 33, 65535>;
using SupportedGroups = VarLenVector<VarLenInt<2>, 2, 1, 65535>;
using SignatureAlgorithms = VarLenVector<SignatureAndHashAlgorithm, 2, 2, 65535>;
using SupportedVersions = VarLenVector<VarLenInt<2>, 1, 2, 255>;
using CookieData = VarLenVector<VarLenInt<1>, 2, 1, 65535>;
using PSKExchangeModes = VarLenVector<VarLenInt<1>, 1, 1, 255>;
using KeyShareList = VarLenVector<TLS13KeyShare, 2, 0, 65535>;
using RenegotiationInfo = VarLenVector<VarLenInt<1>, 1, 0, 255>;
using EcPointFormats = VarLenVector<VarLenInt<1>, 1, 0, 255>;

// Reads a whole extension block (2-byte length, then entries that must end
// exactly at it) into `out`. 0, 1 cut short, 4 an entry crosses the end.
IOStatus readExtensionBlock(InputBuffer& in, std::vector<TlsExtension>& out);
// Writes the block: 2-byte length, then each entry as type, length, data.
void writeExtensionBlock(OutputBuffer& out, const std::vector<TlsExtension>& list);
std::size_t extensionBlockSize(const std::vector<TlsExtension>& list);
// The first extension of the type in the list; null when there is none.
const TlsExtension* findExtension(const std::vector<TlsExtension>& list, TLSExtensionType type);
TlsExtension* findExtension(std::vector<TlsExtension>& list, TLSExtensionType type);
// Replaces the data of the first entry of `type` in place, else appends one.
// Data that does not fit a 2-byte length throws ZirizException.
void replaceOrAppendExtension(std::vector<TlsExtension>& list, TLSExtensionType type, const OutputBuffer& data);

class ClientHelloMsg : public HandshakeMsg {
public:
    MRVctx* ctx;  // not owned
    VarLenInt<2> clientVersion;
    Random random;
    std::vector<unsigned char> sessionID;
    std::vector<VarLenInt<2>> cipherSuites;
    std::vector<VarLenInt<1>> compressionMethods;
    bool extensionsPresent = false;
    std::vector<TlsExtension> extensions;
    int32_t extensionsDisabled;

    ClientHelloMsg(MRVctx* context, int32_t disableExtensions);
    ClientHelloMsg(const ClientHelloMsg&) = default;
    ClientHelloMsg& operator=(const ClientHelloMsg&) = default;
    ~ClientHelloMsg() override = default;

    void write(OutputBuffer& out) const override;
    // The body alone: 0; 1 a field cut short; 2 a session id above 32 bytes, a
    // cipher_suites length below 2 or no compression method; 4 a list that does
    // not end at its length or bytes after the last field.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // 0, 1 generator not seeded, 2 other failure (text in `error`); the message
    // is unchanged on failure.
    int generateRandom(std::string& error);
    int setRandomSessionID(std::string& error);
    void setSessionID(const std::vector<unsigned char>& id);
    const std::vector<unsigned char>& getSessionID() const { return sessionID; }
    void addCipherSuite(const VarLenInt<2>& suite);
    void addCompressionMethod(const VarLenInt<1>& method);

    // supported_versions when present and decodable, else clientVersion alone.
    std::vector<VarLenInt<2>> getSupportedProtocolVersions() const;
    const TlsExtension* getExtensionFromClientHelloExtensionList(TLSExtensionType type) const;
    TlsExtension* getExtensionFromClientHelloExtensionList(TLSExtensionType type);

    // Setters of the extensions; see the wire forms in the source.
    void setServerNameIndicationExtension(const std::string& hostName);
    void setSupportedEllipticCurvesExtension(const SupportedGroups& groups);
    void setEcPointFormatsExtension(const EcPointFormats& formats);
    void setSupportedSignatureAlgorithms(const SignatureAlgorithms& algorithms);
    void setEncryptThenMacExtension();
    void setExtendedMasterSecretExtension();
    void setSessionTicketExtension();
    void setSupportedVersionsExtension(const SupportedVersions& versions);
    void setCookieData(const CookieData& cookie);
    void setPSKExchangeModesExtension();
    void setKeyShareExtension(const KeyShareList& shares);
    void setRenegotiationInfoExtension(const RenegotiationInfo& info);

    // First pass of pre_shared_key: an identity per ticket with its obfuscated
    // age and an all-zero binder of `binderLength` bytes per ticket.
    void setPSKExtensionPart1(const std::list<TLS13ResumptionTicket>& tickets, std::size_t binderLength);
    // The same with the wall clock given (seconds since the epoch).
    void setPSKExtensionPart1(const std::list<TLS13ResumptionTicket>& tickets, std::size_t binderLength,
                              std::time_t now);
    // Second pass: the real binders replace the placeholders, and the extension
    // moves to the end of the list. Binders of another count or length than the
    // placeholders, or no pre_shared_key, throw ZirizException.
    void setPSKExtensionPart2(const PSKBinders& binders);

    // Getters: true when the first extension of the type decodes exactly.
    bool getSupportedEllipticCurvesExtension(SupportedGroups& out) const;
    bool getSupportedSignatureAlgorithms(SignatureAlgorithms& out) const;
    bool getSupportedVersionsExtension(SupportedVersions& out) const;
    bool getCookieData(CookieData& out) const;
    bool getPSKExchangeModesExtension(PSKExchangeModes& out) const;
    bool getKeyShareExtension(KeyShareList& out) const;
    bool getRenegotiationInfoExtension(RenegotiationInfo& out) const;
    bool getPSKExtension(PSKIdentities& identities, PSKBinders& binders) const;
    // False when an extension of a type the getters read is present and its
    // data do not decode exactly: a malformed extension is not an absent one.
    bool knownExtensionsDecode() const;

private:
    void placeReplaceOrAppend(TLSExtensionType type, const OutputBuffer& data);
    void placeAddOnce(TLSExtensionType type, const unsigned char* data, std::size_t n);
};

}  // namespace TLSAPI
