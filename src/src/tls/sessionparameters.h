#pragma once
// What a TLS session leaves behind for resumption, and its serialised form:
// version, suite, master secret (TLS 1.0-1.2) and whether it is an extended
// one, group, the peer's chain and the TLS 1.3 tickets the client received.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <vector>

#include "asnseql.h"
#include "src/src/tls/inputbuffer.h"
#include "libut/zudavaruvo/Abs_Sync.h"
#include "src/src/tls/outputbuffer.h"
#include "signcert.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsecparameters.h"
#include "src/src/tls/tlstypes.h"

namespace TLSAPI {

using TicketPsk = VarLenVector<VarLenInt<1>, 1, 32, 48>;
using TicketBytes = VarLenVector<VarLenInt<1>, 2, 1, 65535>;

class TLS13ResumptionTicket {
public:
    TicketPsk psk;
    TicketBytes ticket;
    VarLenInt<4> ticketLifetime;  // seconds
    VarLenInt<4> ticketAgeAdd;
    std::time_t receivedAt = 0;  // seconds since 1970

    TLS13ResumptionTicket() = default;
    TLS13ResumptionTicket(const TLS13ResumptionTicket&) = default;
    // The PSK is wiped when it is replaced or released.
    TLS13ResumptionTicket& operator=(const TLS13ResumptionTicket& other);
    ~TLS13ResumptionTicket() { psk.wipe(); }
};

// The peer's chain, leaf first. A chain read from a session's stored form, or
// frozen when the server's cache keeps it, stays DER (shared, immutable, by
// every copy) until someone asks for the certificates: a resumption does not
// decode a chain that nobody reads.
class PeerChain {
public:
    PeerChain() = default;
    PeerChain(const PeerChain& other);
    PeerChain& operator=(const PeerChain& other);

    // The decoded chain. A stored chain that does not decode leaves the chain
    // empty and raises ZirizException.
    ASNsequenceList<SignedCertificate>& list();
    const ASNsequenceList<SignedCertificate>& list() const;
    long GetCount() const;
    void clean();
    // Moves the chain of `other` here; `other` is left without one.
    void take(PeerChain& other);
    // Appends every certificate's DER; false when one cannot be encoded.
    bool writeDer(OutputBuffer& out) const;
    // Keeps `n` bytes of concatenated DER certificates undecoded: false
    // (nothing kept) unless they are whole SEQUENCE elements, one at least.
    bool setDer(const unsigned char* p, std::size_t n);
    // Encodes a decoded chain into its shared DER form, so that copies of it
    // cost no decoding; false (chain unchanged) when it cannot be encoded.
    bool freeze();

private:
    void decode() const;

    mutable ASNsequenceList<SignedCertificate> certs;
    // Not null: the chain not decoded yet, `derCount` certificates.
    mutable std::shared_ptr<const std::vector<unsigned char>> der;
    mutable long derCount = 0;
};

class SessionParameters {
public:
    static constexpr std::size_t MASTER_SECRET_LENGTH = 48;
    // Tickets kept per session; a further one drops the oldest.
    static constexpr std::size_t MAX_TICKETS = 8;

    // When the full handshake that made the session took place: its
    // lifetime in the server's cache counts from here, and a resumption
    // carries it on unchanged.
    std::time_t createdAt;
    ZUDAVARUVO::Abs_Mutex mutex;  // guards resumptionTickets
    VarLenInt<2> version{0x0301};
    TLSCipherSuite cipherSuite = 0;
    unsigned char masterSecret[MASTER_SECRET_LENGTH] = {};
    // TLS 1.0-1.2: the master secret was derived from the session hash (RFC
    // 7627); a resumption must agree on it with the peer.
    bool extendedMasterSecret = false;
    TLSSupportedEllipticCurves namedGroup = TLSSupportedEllipticCurves(23);
    std::list<TLS13ResumptionTicket> resumptionTickets;
    PeerChain peerCertificates;

    SessionParameters();
    SessionParameters(const SessionParameters& other);
    SessionParameters& operator=(const SessionParameters&) = delete;
    ~SessionParameters();

    // Suite, version and group equal.
    bool cryptoParamCompare(const SessionParameters& other) const;
    // 1 RSA, 3 ECDSA, -1 none (TLS 1.3 suites included).
    int getSelectedSignatureAlgorithm() const;
    void addResumptionTicket(const TicketPsk& psk, const TicketBytes& ticket, const VarLenInt<4>& ticketLifetime,
                             const VarLenInt<4>& ticketAgeAdd, std::time_t receivedAt);
    // Master secret and its kind, suite, version, group, creation time, tickets and a copy of
    // the chain of `other` (its DER shared while it is not decoded). A certificate that cannot be copied empties the chain
    // and raises ZirizException.
    void resume(const SessionParameters* other);
    // The same from a session that is not kept (one just read or a cache
    // entry's copy): its chain and tickets are moved, not copied, and it is
    // left without them.
    void resume(SessionParameters&& other);
    // Replaces the master secret (the old one is overwritten).
    void setMasterSecret(const unsigned char* secret, std::size_t length);

    // 0, or 7 when a certificate cannot be encoded (nothing of the chain is
    // appended then).
    IOStatus write(OutputBuffer& out) const;
    // 0; 1 truncated; 2 PSK or ticket length out of bounds; 7 unknown TLS 1.3
    // suite or group, expired ticket, PSK not of the suite's hash length, or
    // certificate bytes that are not whole DER elements. The certificates
    // themselves are decoded when the chain is first read.
    IOStatus read(InputBuffer& in);

private:
    void copyCertificates(const SessionParameters& other);
};

}  // namespace TLSAPI
