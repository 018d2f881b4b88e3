/*
 * Holds the state needed to resume a TLS session, copies or moves it between objects, and converts
 * it to and from a stored byte form. The peer's chain is either shared DER or a list of decoded
 * certificates, not both at once: setDer and freeze lead to the first form, list() to the second.
 * The stored form is a version, a suite field and a block the size of the master secret, then the
 * ticket data for TLS 1.3, then the chain up to the end of the input. write and read must agree on
 * this order and on each field's byte order.
 */
#include "src/src/tls/sessionparameters.h"

#include <string.h>

#include <cstring>
#include <exception>
#include <utility>

#include "libut/MemFile.h"
#include "libut/ZirizException.h"

namespace TLSAPI {

TLS13ResumptionTicket& TLS13ResumptionTicket::operator=(const TLS13ResumptionTicket& other)
{
    // Without this test a self-assignment would wipe the key it is about to copy.
    if (this != &other) {
        psk.wipe();
        psk = other.psk;
        ticket = other.ticket;
        ticketLifetime = other.ticketLifetime;
        ticketAgeAdd = other.ticketAgeAdd;
        receivedAt = other.receivedAt;
    }
    return *this;
}

// A new session starts its age now; both resume methods replace this with the time of the session
// being resumed.
SessionParameters::SessionParameters() : createdAt(std::time(nullptr)) {}

// Carries createdAt over, so a copy ages with its original. SessionCache builds its expiry on
// that.
SessionParameters::SessionParameters(const SessionParameters& other)
    : createdAt(other.createdAt),
      version(other.version),
      cipherSuite(other.cipherSuite),
      extendedMasterSecret(other.extendedMasterSecret),
      namedGroup(other.namedGroup),
      resumptionTickets(other.resumptionTickets)
{
    std::memcpy(masterSecret, other.masterSecret, sizeof masterSecret);
    copyCertificates(other);
}

SessionParameters::~SessionParameters()
{
    cipherSuite = 0;
    // explicit_bzero is not optimised away, although the memory is about to be released.
    explicit_bzero(masterSecret, sizeof masterSecret);
    version = VarLenInt<2>(0);
}

// Compares suite, version and group only; secrets, tickets, certificates and the extended master
// secret flag play no part.
bool SessionParameters::cryptoParamCompare(const SessionParameters& other) const
{
    return cipherSuite == other.cipherSuite && version == other.version && namedGroup == other.namedGroup;
}

// The results are TLS SignatureAlgorithm codes, 1 for RSA and 3 for ECDSA: 0xC02F gives 1 and
// 0xC02B gives 3. TLS 1.3 suites such as 0x1301 name no signature and give -1.
int SessionParameters::getSelectedSignatureAlgorithm() const
{
    switch (cipherSuite) {
    case 0x000A: case 0x0016: case 0x002F: case 0x0033: case 0x0035: case 0x0039: case 0x003C: case 0x003D:
    case 0x0067: case 0x006B: case 0xC013: case 0xC014: case 0xC027: case 0xC028: case 0xC02F: case 0xC030:
    case 0xFF33:
        return 1;
    case 0xC023: case 0xC024: case 0xC02B: case 0xC02C:
        return 3;
    default:
        return -1;
    }
}

void SessionParameters::addResumptionTicket(const TicketPsk& psk, const TicketBytes& ticket,
                                            const VarLenInt<4>& ticketLifetime, const VarLenInt<4>& ticketAgeAdd,
                                            std::time_t receivedAt)
{
    // The ticket is put together before the lock is taken, so the copying does not hold up other
    // users of the list.
    TLS13ResumptionTicket t;
    t.psk = psk;
    t.ticket = ticket;
    t.ticketLifetime = ticketLifetime;
    t.ticketAgeAdd = ticketAgeAdd;
    t.receivedAt = receivedAt;
    mutex.lock();
    try {
        resumptionTickets.push_back(std::move(t));
        // New tickets join at the back, so the ones dropped from the front are those added longest
        // ago.
        while (resumptionTickets.size() > MAX_TICKETS)
            resumptionTickets.pop_front();
    } catch (...) {
        mutex.unlock();
        throw;
    }
    mutex.unlock();
}

namespace {

// The length of the DER SEQUENCE at `p` (header included), or 0 when `n`
// bytes do not hold a whole one with a definite length.
std::size_t derSequenceLength(const unsigned char* p, std::size_t n)
{
    if (n < 2 || p[0] != 0x30)
        return 0;
    std::size_t header = 2, body = p[1];
    if (body & 0x80) {
        const std::size_t k = body & 0x7F;
        // A count of zero is the indefinite form. At most three length bytes keep the body below
        // 2^24, so the sum with the header cannot overflow.
        if (k == 0 || k > 3 || n < 2 + k)
            return 0;
        body = 0;
        // The length bytes are big-endian: 30 82 01 0A has k = 2 and body 0x010A = 266, and with
        // its 4 header bytes the element is 270 bytes long.
        for (std::size_t i = 0; i < k; ++i)
            body = (body << 8) | p[2 + i];
        header += k;
    }
    // n - header cannot wrap, because n was already found to cover the tag and all length bytes.
    return body <= n - header ? header + body : 0;
}

}  // namespace

PeerChain::PeerChain(const PeerChain& other) : der(other.der), derCount(other.derCount)
{
    // With DER present the copy shares the immutable buffer and its own list stays empty; only a
    // decoded chain is cloned.
    if (!der)
        certs = other.certs;
}

PeerChain& PeerChain::operator=(const PeerChain& other)
{
    if (this == &other)
        return *this;
    if (other.der) {
        certs.clean();
        der = other.der;
        derCount = other.derCount;
    } else {
        certs = other.certs;
        der.reset();
        derCount = 0;
    }
    return *this;
}

// Changes the representation although it is const, so threads sharing one PeerChain must not call
// list() on it at the same time. A failure throws and leaves the chain empty.
void PeerChain::decode() const
{
    if (!der)
        return;
    // The local pointer keeps the buffer alive through the loop after the member is given up.
    // Other chains sharing the buffer are not affected.
    const std::shared_ptr<const std::vector<unsigned char>> bytes = std::move(der);
    der.reset();
    derCount = 0;
    certs.clean();
    // Each element as setDer framed it, whole: the decoded chain has as many
    // certificates as the stored one counted.
    for (std::size_t pos = 0; pos < bytes->size();) {
        const std::size_t len = derSequenceLength(bytes->data() + pos, bytes->size() - pos);
        SignedCertificate* c = asnAddNewElement<SignedCertificate>(certs);
        // A zero length would not advance `pos`; counting it as nothing used sends it to the throw
        // below instead of looping.
        const long used =
            len == 0 ? 0 : c->readFromBuff(reinterpret_cast<const char*>(bytes->data() + pos), static_cast<long>(len), 0);
        if (used <= 0 || static_cast<std::size_t>(used) != len) {
            certs.clean();
            throw ZirizException("PeerChain: a stored peer certificate cannot be decoded");
        }
        pos += len;
    }
}

// The reference is to the member list itself, so a later freeze, clean or assignment empties or
// replaces what the caller is looking at.
ASNsequenceList<SignedCertificate>& PeerChain::list()
{
    decode();
    return certs;
}

const ASNsequenceList<SignedCertificate>& PeerChain::list() const
{
    decode();
    return certs;
}

// Answers from the stored count, without decoding the chain.
long PeerChain::GetCount() const { return der ? derCount : certs.GetCount(); }

void PeerChain::clean()
{
    certs.clean();
    der.reset();
    derCount = 0;
}

void PeerChain::take(PeerChain& other)
{
    // The clean() below would otherwise empty the chain that is being taken.
    if (&other == this)
        return;
    clean();
    if (other.der) {
        der = std::move(other.der);
        derCount = other.derCount;
        // Moving the pointer leaves the old count behind, so clean() brings `other` back to a
        // consistent empty state.
        other.clean();
        return;
    }
    while (other.certs.GetCount() > 0) {
        auto* c = static_cast<SignedCertificate*>(other.certs.RemoveHead());
        try {
            // Between RemoveHead and AddTail no list owns the certificate, so a failure has to
            // delete it here. Both chains are then emptied, and neither is left with part of the
            // certificates.
            certs.AddTail(c);
        } catch (const std::exception& e) {
            delete c;
            certs.clean();
            other.clean();
            throw ZirizException(e.what());
        }
    }
}

bool PeerChain::writeDer(OutputBuffer& out) const
{
    if (der) {
        out.write_fragment(der->data(), der->size());
        return true;
    }
    // Encoding goes to a separate buffer first, so a certificate that cannot be written leaves
    // `out` as it was. An empty chain writes nothing and succeeds.
    MemFile encoded;
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
        const SignedCertificate* c = certs.GetNext(p);
        if (c == nullptr || c->write(&encoded) <= 0)
            return false;
    }
    const std::int64_t n = encoded.length();
    if (n > 0) {
        encoded.set_pos(0);
        out.write_fragment(encoded[0], static_cast<std::size_t>(n));
    }
    return true;
}

// Checks only that the input is a row of whole DER sequences with nothing left over; their
// contents are first parsed in decode(). Empty input is refused, and on false the previous chain
// stays.
bool PeerChain::setDer(const unsigned char* p, std::size_t n)
{
    long count = 0;
    for (std::size_t pos = 0; pos < n; ++count) {
        const std::size_t len = derSequenceLength(p + pos, n - pos);
        if (len == 0)
            return false;
        pos += len;
    }
    if (count == 0)
        return false;
    // Allocated before the old chain is dropped, so running out of memory here loses nothing.
    auto bytes = std::make_shared<const std::vector<unsigned char>>(p, p + n);
    certs.clean();
    der = std::move(bytes);
    derCount = count;
    return true;
}

bool PeerChain::freeze()
{
    if (der || certs.GetCount() == 0)
        return true;
    OutputBuffer out;
    if (!writeDer(out))
        return false;
    auto bytes = std::make_shared<const std::vector<unsigned char>>(out.data.begin(), out.data.end());
    // Has to be read before the list is cleaned, as the count would be zero afterwards.
    derCount = certs.GetCount();
    certs.clean();
    der = std::move(bytes);
    return true;
}

void SessionParameters::copyCertificates(const SessionParameters& other)
{
    // An assignment that fails may have copied part of the chain, so it is emptied before the
    // error is passed on as a ZirizException.
    try {
        peerCertificates = other.peerCertificates;
    } catch (const std::exception& e) {
        peerCertificates.clean();
        throw ZirizException(e.what());
    }
}

void SessionParameters::resume(SessionParameters&& other)
{
    if (&other == this)
        return;
    std::memcpy(masterSecret, other.masterSecret, sizeof masterSecret);
    cipherSuite = other.cipherSuite;
    extendedMasterSecret = other.extendedMasterSecret;
    version = other.version;
    namedGroup = other.namedGroup;
    resumptionTickets = std::move(other.resumptionTickets);
    // A moved-from container may still hold elements, so it is cleared explicitly.
    other.resumptionTickets.clear();
    peerCertificates.take(other.peerCertificates);
    // Keeping the original time means that resuming a session does not extend its life.
    createdAt = other.createdAt;
}

// Copies where the overload above moves, leaving `other` as it was; null changes nothing.
void SessionParameters::resume(const SessionParameters* other)
{
    if (other == nullptr || other == this)
        return;
    std::memcpy(masterSecret, other->masterSecret, sizeof masterSecret);
    cipherSuite = other->cipherSuite;
    extendedMasterSecret = other->extendedMasterSecret;
    version = other->version;
    namedGroup = other->namedGroup;
    resumptionTickets = other->resumptionTickets;
    copyCertificates(*other);
    createdAt = other->createdAt;
}

void SessionParameters::setMasterSecret(const unsigned char* secret, std::size_t length)
{
    // Clearing first pads a shorter secret with zeros instead of the old one's tail; a longer
    // secret is cut and null just clears. `secret` must not point into masterSecret, which is
    // already zero when the copy is made.
    explicit_bzero(masterSecret, sizeof masterSecret);
    if (secret != nullptr)
        std::memcpy(masterSecret, secret, length < sizeof masterSecret ? length : sizeof masterSecret);
}

namespace {

// The lowest bit above a 16-bit suite number: suite 0xC02F with the flag is 0x0001C02F, stored
// little-endian as 2F C0 01 00.
constexpr uint32_t kExtendedMasterSecretBit = 0x00010000;

void putBE(OutputBuffer& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.data.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putLE(OutputBuffer& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.data.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

IOStatus SessionParameters::write(OutputBuffer& out) const
{
    // The chain is encoded before anything reaches `out`, so both early returns leave the output
    // untouched.
    OutputBuffer certs;
    if (!peerCertificates.writeDer(certs))
        return IO_INTERNAL_ERROR;
    const bool tls13 = version == TLS_VERSION_34;
    if (tls13 && resumptionTickets.empty())
        return IO_NO_SESSION;
    out.ensure(2 + 4 + MASTER_SECRET_LENGTH);
    putBE(out, version.value, 2);
    // The suite's field has four bytes for a 16-bit number; the third carries
    // the extended master secret flag, so that sessions stored before it read
    // as sessions without one.
    putLE(out, cipherSuite | (!tls13 && extendedMasterSecret ? kExtendedMasterSecretBit : 0u), 4);
    if (tls13) {
        // Only one ticket is stored, the one at the front, which has been in the list longest.
        const TLS13ResumptionTicket& t = resumptionTickets.front();
        // Filler of the master secret's size keeps the first fields at the same offsets for every
        // version; read() discards it for TLS 1.3.
        out.data.insert(out.data.end(), MASTER_SECRET_LENGTH, 0x77);
        out.data.push_back(namedGroup);
        t.psk.writeTLS(out);
        t.ticket.writeTLS(out);
        t.ticketAgeAdd.writeTLS(out);
        t.ticketLifetime.writeTLS(out);
        putLE(out, static_cast<uint64_t>(t.receivedAt), 8);
    } else {
        out.write_fragment(masterSecret, MASTER_SECRET_LENGTH);
    }
    out.write(certs);
    return IO_OK;
}

// Fields are assigned as parsing goes on, so the object is fit for use only after IO_OK; another
// status can leave it partly changed.
IOStatus SessionParameters::read(InputBuffer& in)
{
    VarLenInt<2> v;
    unsigned char suiteLE[4];
    unsigned char secret[MASTER_SECRET_LENGTH];
    if (v.read(in) != 0)
        return IO_MORE_INPUT;
    if (in.read_fragment(4, suiteLE, nullptr) != 0)
        return IO_MORE_INPUT;
    if (in.read_fragment(MASTER_SECRET_LENGTH, secret, nullptr) != 0)
        return IO_MORE_INPUT;
    version = v;
    const uint32_t suiteField = uint32_t(suiteLE[0]) | uint32_t(suiteLE[1]) << 8 | uint32_t(suiteLE[2]) << 16 |
                                uint32_t(suiteLE[3]) << 24;
    cipherSuite = suiteField & ~kExtendedMasterSecretBit;
    extendedMasterSecret = version != TLS_VERSION_34 && (suiteField & kExtendedMasterSecretBit) != 0;
    if (version == TLS_VERSION_34) {
        explicit_bzero(secret, sizeof secret);
        std::size_t pskLength = 0;
        // The pre-shared key is as long as the suite's hash, 32 bytes for SHA-256 and 48 for
        // SHA-384. A suite missing from the table, or with another hash, leaves 0 and is refused.
        for (const auto& row : TLSCipherSuiteBase::tls13CipherSuites) {
            if (row.first == cipherSuite) {
                if (row.second.hash == LV_HASH_DHF_ALGO_SHA256)
                    pskLength = 32;
                else if (row.second.hash == LV_HASH_DHF_ALGO_SHA384)
                    pskLength = 48;
            }
        }
        if (pskLength == 0)
            return IO_INTERNAL_ERROR;
        unsigned char group = 0;
        if (in.read_opaque(&group) != 0)
            return IO_MORE_INPUT;
        // Only secp256r1, secp384r1 and secp521r1 are accepted, and this is tested before the byte
        // is cast to the enum.
        if (group != 23 && group != 24 && group != 25)
            return IO_INTERNAL_ERROR;
        namedGroup = TLSSupportedEllipticCurves(group);
        mutex.lock();
        resumptionTickets.clear();
        mutex.unlock();
        const std::time_t now = std::time(nullptr);
        TLS13ResumptionTicket t;
        IOStatus st = t.psk.read(in);
        if (st != IO_OK)
            return st;
        st = t.ticket.read(in);
        if (st != IO_OK)
            return st == IO_OUT_OF_BOUNDS ? IO_OUT_OF_BOUNDS : IO_MORE_INPUT;
        unsigned char when[8];
        if (t.ticketAgeAdd.read(in) != 0 || t.ticketLifetime.read(in) != 0 ||
            in.read_fragment(8, when, nullptr) != 0)
            return IO_MORE_INPUT;
        uint64_t r = 0;
        // Starts from the last byte because putLE wrote the lowest first: 01 02 followed by zeros
        // gives 0x0201 = 513.
        for (int i = 7; i >= 0; --i)
            r = (r << 8) | when[i];
        t.receivedAt = static_cast<std::time_t>(r);
        // Unsigned sums: a receipt time near the end of the range cannot wrap.
        const uint64_t expiry = r + uint64_t(t.ticketLifetime.value);
        // A ticket received at 1700000000 with a lifetime of 7200 is refused from 1700007200 on. A
        // sum that wrapped shows up as expiry < r.
        if (now < 0 || expiry < r || uint64_t(now) >= expiry || t.psk.size() != pskLength)
            return IO_INTERNAL_ERROR;
        mutex.lock();
        try {
            resumptionTickets.push_back(std::move(t));
        } catch (...) {
            mutex.unlock();
            throw;
        }
        mutex.unlock();
    } else {
        std::memcpy(masterSecret, secret, sizeof masterSecret);
        // The master secret now lives in the member, so the copy on the stack is wiped.
        explicit_bzero(secret, sizeof secret);
    }

    // Done before the check for remaining input, so a session stored without a chain does not keep
    // the certificates this object held before.
    peerCertificates.clean();
    if (in.remaining() == 0)
        return IO_OK;
    // The chain has no length field: whatever remains is taken as DER, so the input must end where
    // the session ends.
    if (!peerCertificates.setDer(in.current(), in.remaining()))
        return IO_INTERNAL_ERROR;
    in.pos += in.remaining();
    return IO_OK;
}

}  // namespace TLSAPI
