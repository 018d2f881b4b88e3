#include "src/src/tls/tlsrecord.h"

#include <string.h>

#include "LvException.h"
#include "LvHmac.h"
#include "libut/ZirizException.h"
#include "src/src/tls/tlsciphersuite.h"

namespace TLSAPI {

namespace {

inline uint16_t wireVersion(const VarLenInt<2>& v)
{
    return v == TLS_VERSION_34 ? uint16_t(0x0303) : v.value;
}

// Lends one of the suite's record buffers to a local record and takes it back
// when the record goes out of scope. The buffer keeps its storage for the next
// record, but not the record's bytes: a record sealed or opened there holds
// plaintext (a request's PIN or password among it), which would otherwise stay
// in the suite for as long as the connection lives, so they are wiped on return.
class Borrowed {
public:
    Borrowed(OutputBuffer& owner, TLSRecord& rec) : owner(owner), rec(rec) { rec.fragment.data.swap(owner.data); }
    ~Borrowed()
    {
        if (!rec.fragment.data.empty())
            explicit_bzero(rec.fragment.data.data(), rec.fragment.data.size());
        rec.fragment.data.clear();
        rec.fragment.data.swap(owner.data);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

private:
    OutputBuffer& owner;
    TLSRecord& rec;
};

// Lends the storage of one byte vector to another for a scope.
class Lent {
public:
    Lent(WireBytes& owner, WireBytes& borrower) : owner(owner), borrower(borrower) { borrower.swap(owner); }
    ~Lent() { borrower.swap(owner); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

private:
    WireBytes& owner;
    WireBytes& borrower;
};

}  // namespace

TLSRecord::TLSRecord(TLSContentType t, const VarLenInt<2>& v, const unsigned char* data, std::size_t length)
    : complete(true), type(t), recordVersion(wireVersion(v)), version(v)
{
    fragment.write_fragment(data, length);
}

IOStatus TLSRecord::read(uint64_t& sequenceNumber, TLSCipherSuiteBase* suite, InputBuffer& in, std::size_t& missing)
{
    std::size_t consumed = 0;
    const IOStatus st = read(sequenceNumber, suite, in.current(), in.remaining(), consumed, missing);
    in.pos += consumed;
    return st;
}

std::size_t TLSRecord::shortfall(const unsigned char* p, std::size_t n)
{
    if (n < HEADER_SIZE)
        return HEADER_SIZE - n;
    const std::size_t length = (std::size_t(p[3]) << 8) | p[4];
    if (length > MAX_WIRE_FRAGMENT)
        return 0;
    return n >= HEADER_SIZE + length ? 0 : HEADER_SIZE + length - n;
}

bool TLSRecord::versionTaken(uint16_t rv) const
{
    if (version == TLS_VERSION_34)
        return true;
    if (anyRecordVersion)
        return (rv >> 8) == 3;
    return rv == 0x0301 || rv == 0x0302 || rv == 0x0303;
}

IOStatus TLSRecord::read(uint64_t& sequenceNumber, TLSCipherSuiteBase* suite, const unsigned char* p,
                         std::size_t available, std::size_t& consumed, std::size_t& missing, PlainSink* sink)
{
    consumed = 0;
    inSink = false;
    if (available < HEADER_SIZE) {
        missing = HEADER_SIZE - available;
        // A wrong record version is refused as soon as it shows.
        if (available >= 3 && !versionTaken(static_cast<uint16_t>((p[1] << 8) | p[2])))
            return IO_NO_SESSION;
        return IO_MORE_INPUT;
    }
    const unsigned char t = p[0];
    const uint16_t rv = static_cast<uint16_t>((p[1] << 8) | p[2]);
    if (!versionTaken(rv))
        return IO_NO_SESSION;
    const std::size_t length = (std::size_t(p[3]) << 8) | p[4];
    // Under TLS 1.3 keys a protected record carries at most 2^14 + 256 bytes.
    if (length > (suite != nullptr && version == TLS_VERSION_34 ? MAX_TLS13_CIPHERTEXT : MAX_WIRE_FRAGMENT))
        return IO_RECORD_OVERFLOW;
    if (available - HEADER_SIZE < length) {
        missing = length - (available - HEADER_SIZE);
        return IO_MORE_INPUT;
    }
    const unsigned char* body = p + HEADER_SIZE;
    consumed = HEADER_SIZE + length;
    if (t < CT_CHANGE_CIPHER_SPEC || t > CT_APPLICATION_DATA) {
        complete = true;
        return IO_ALERT_RECORDED;
    }
    const TLSContentType ct = static_cast<TLSContentType>(t);
    const bool tls13 = version == TLS_VERSION_34;

    if (suite != nullptr && tls13 && ct != CT_APPLICATION_DATA) {
        // With keys in force only the compatibility change_cipher_spec travels
        // in plaintext.
        if (ct != CT_CHANGE_CIPHER_SPEC || length != 1 || body[0] != 0x01)
            return IO_UNEXPECTED_MESSAGE;
    }
    if (suite == nullptr || (tls13 && ct != CT_APPLICATION_DATA)) {
        if (length > MAX_PLAINTEXT)
            return IO_RECORD_OVERFLOW;
        fragment.data.clear();
        appendRecordBytes(fragment, body, length);
        recordVersion = rv;
        type = ct;
        wasProtected = false;
        complete = true;
        return IO_OK;
    }

    if (sink != nullptr && tls13 && suite->getVersion() == TLS_VERSION_34 && length <= sink->room) {
        // Opened where the caller reads it; the fragment is not used.
        std::size_t produced = 0;
        const IOStatus st = suite->decryptTLS13To(sequenceNumber, body, length, sink->at, produced);
        if (st != IO_OK)
            return st;
        IOStatus bad = IO_OK;
        std::size_t n = produced;
        if (produced > MAX_TLS13_INNER)
            bad = IO_RECORD_OVERFLOW;
        while (bad == IO_OK && n > 0 && sink->at[n - 1] == 0)
            --n;
        // Padding alone: no content type at all.
        if (bad == IO_OK && n == 0)
            bad = IO_UNEXPECTED_MESSAGE;
        if (bad == IO_OK && n - 1 > MAX_PLAINTEXT)
            bad = IO_RECORD_OVERFLOW;
        if (bad != IO_OK) {
            explicit_bzero(sink->at, produced);
            return bad;
        }
        const TLSContentType realType = static_cast<TLSContentType>(sink->at[n - 1]);
        recordVersion = rv;
        type = realType;
        wasProtected = true;
        complete = true;
        fragment.data.clear();
        if (realType == CT_APPLICATION_DATA) {
            inSink = true;
            sink->length = n - 1;
        } else {
            // Handshake messages and alerts go the usual way.
            appendRecordBytes(fragment, sink->at, n - 1);
            explicit_bzero(sink->at, produced);
            sink->length = 0;
        }
        return IO_OK;
    }

    TLSRecord output;
    Borrowed outBuf(suite->recordScratch[1], output);
    output.type = ct;
    output.recordVersion = rv;
    output.version = VarLenInt<2>(rv);
    IOStatus st;
    if (tls13 && suite->getVersion() == TLS_VERSION_34) {
        // Opened where it lies in the input: the ciphertext is not copied.
        st = suite->decryptTLS13From(sequenceNumber, body, length, output);
    } else if (!tls13 && suite->getVersion() == version && suite->sealsAead12()) {
        // The same for TLS 1.2 AEAD records.
        st = suite->decryptAeadFrom(sequenceNumber, ct, rv, body, length, output);
    } else {
        TLSRecord input;
        Borrowed inBuf(suite->recordScratch[0], input);
        input.type = ct;
        input.recordVersion = rv;
        input.version = version;
        input.fragment.data.clear();
        appendRecordBytes(input.fragment, body, length);
        st = suite->decrypt(sequenceNumber, input, output);
    }
    if (st != IO_OK)
        return st;
    // TLS 1.3 counts the content type and the padding in its limit.
    if (output.fragment.size() > (tls13 ? MAX_TLS13_INNER : MAX_INNER_PLAINTEXT))
        return IO_RECORD_OVERFLOW;
    TLSContentType realType = ct;
    if (tls13) {
        std::size_t n = output.fragment.size();
        while (n > 0 && output.fragment.data[n - 1] == 0)
            --n;
        // Padding alone: no content type at all.
        if (n == 0)
            return IO_UNEXPECTED_MESSAGE;
        realType = static_cast<TLSContentType>(output.fragment.data[n - 1]);
        output.fragment.data.resize(n - 1);
    }
    if (output.fragment.size() > MAX_PLAINTEXT)
        return IO_RECORD_OVERFLOW;
    recordVersion = rv;
    type = realType;
    wasProtected = true;
    // The plaintext takes the place of the old fragment, which goes back
    // (wiped) to the suite.
    fragment.data.swap(output.fragment.data);
    complete = true;
    return IO_OK;
}

void TLSRecord::writeHeader(OutputBuffer& out, uint8_t t, uint16_t v, std::size_t length)
{
    const unsigned char h[HEADER_SIZE] = {t, static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v),
                                          static_cast<unsigned char>(length >> 8),
                                          static_cast<unsigned char>(length)};
    out.ensure(HEADER_SIZE + length);
    out.write_fragment(h, HEADER_SIZE);
}

void TLSRecord::write(OutputBuffer& out) const
{
    writeHeader(out, type, recordVersion, fragment.size());
    appendRecordBytes(out, fragment.data.data(), fragment.size());
}

void TLSRecord::updateMAC(LvHmac& mac) const
{
    try {
        const unsigned char t = type;
        const unsigned char v[2] = {static_cast<unsigned char>(recordVersion >> 8),
                                    static_cast<unsigned char>(recordVersion)};
        const std::size_t n = fragment.size();
        const unsigned char l[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        mac.step(&t, 1);
        mac.step(v, 2);
        mac.step(l, 2);
        if (n)
            mac.step(fragment.data.data(), static_cast<unsigned>(n));
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void TLSRecord::CompressRecord(TLSRecord& from, TLSRecord& to) { from.fragment.data.swap(to.fragment.data); }

void TLSRecord::DecompressRecord(TLSRecord& from, TLSRecord& to) { from.fragment.data.swap(to.fragment.data); }

IOStatus TLSRecord::WriteTLSRecords(uint64_t& sequenceNumber, const VarLenInt<2>& version, TLSCipherSuiteBase* suite,
                                    TLSContentType type, const OutputBuffer& data, OutputBuffer& out)
{
    return WriteTLSRecords(sequenceNumber, version, suite, type, data.data.data(), data.size(), out);
}

IOStatus TLSRecord::WriteTLSRecords(uint64_t& sequenceNumber, const VarLenInt<2>& version, TLSCipherSuiteBase* suite,
                                    TLSContentType type, const unsigned char* p, std::size_t total, OutputBuffer& out)
{
    if (total == 0)
        return IO_OK;
    const bool tls13 = version == TLS_VERSION_34;
    const uint16_t rv = wireVersion(version);

    if (suite == nullptr || (tls13 && type == CT_CHANGE_CIPHER_SPEC)) {
        for (std::size_t off = 0; off < total; off += MAX_PLAINTEXT) {
            const std::size_t n = total - off < MAX_PLAINTEXT ? total - off : MAX_PLAINTEXT;
            writeHeader(out, type, rv, n);
            appendRecordBytes(out, p + off, n);
        }
        return IO_OK;
    }

    // TLS 1.0 CBC chains the IV across records: application data go out as a
    // 1-byte record followed by the rest, so that the IV of the record that
    // carries the bulk of the data is not known before the peer sees it.
    const bool split = version == TLS_VERSION_31 && type == CT_APPLICATION_DATA && suite->hasSymmetricAlgorithm() &&
                       suite->getSymmetricCipherType() == CIPHER_TYPE_BLOCK;

    // Room for every record at once, with the most any suite adds to one
    // (sealOne's margin): growing `out` by doubling would copy, and wipe,
    // the records sealed so far at every step.
    const std::size_t records = (total + MAX_PLAINTEXT - 1) / MAX_PLAINTEXT * (split ? 2 : 1);
    const std::size_t room = out.size() + total + records * (HEADER_SIZE + 320) + 321;

    TLSRecord plain;
    Borrowed plainBuf(suite->recordScratch[0], plain);
    plain.complete = true;
    plain.type = type;
    plain.recordVersion = rv;
    plain.version = version;
    // The protected record is built straight into `out`: its fragment is the
    // output buffer itself, behind a header whose length is filled in after
    // the suite has appended the protected fragment.
    TLSRecord prot;
    prot.type = tls13 ? CT_APPLICATION_DATA : type;
    prot.recordVersion = rv;
    prot.version = version;

    // TLS 1.3 keys seal straight from the caller's bytes, the inner content
    // type fed behind them: no plaintext copy.
    const bool inPlace = tls13 && suite->getVersion() == TLS_VERSION_34;
    // So do TLS 1.2 AEAD keys, nonce and additional data built on the stack.
    const bool aeadInPlace = !tls13 && suite->getVersion() == version && suite->sealsAead12();

    // An empty buffer gets storage in which the first record's ciphertext
    // (behind the header and a TLS 1.2 explicit nonce) starts on a 32-byte
    // boundary, where the cipher's vector stores do not straddle cache lines.
    if (out.empty() && (inPlace || aeadInPlace))
        out.reserveAligned(room, HEADER_SIZE + (aeadInPlace ? suite->getIVExplicitLength() : 0));
    else if (room > out.data.capacity())
        out.data.reserve(room);

    auto sealOne = [&](const unsigned char* chunk, std::size_t n) -> IOStatus {
        const std::size_t at = out.size();
        writeHeader(out, prot.type, rv, 0);
        out.ensure(n + 320);
        IOStatus st;
        if (inPlace) {
            st = suite->encryptTLS13From(sequenceNumber, chunk, n, type, out);
        } else if (aeadInPlace) {
            st = suite->encryptAeadFrom(sequenceNumber, type, chunk, n, out);
        } else {
            // The record before this one, plaintext, is wiped, not just let go.
            if (!plain.fragment.data.empty())
                explicit_bzero(plain.fragment.data.data(), plain.fragment.data.size());
            plain.fragment.data.clear();
            // Room for the TLS 1.3 type byte, or the MAC and padding CBC appends.
            plain.fragment.ensure(n + 320);
            appendRecordBytes(plain.fragment, chunk, n);
            if (tls13)
                plain.fragment.data.push_back(type);
            // Swapped back also when the suite throws, so `out` keeps its bytes.
            Lent lent(out.data, prot.fragment.data);
            st = suite->encrypt(sequenceNumber, plain, prot);
        }
        const std::size_t len = out.size() - at - HEADER_SIZE;
        if (st != IO_OK || len > MAX_WIRE_FRAGMENT) {
            out.data.resize(at);
            return st != IO_OK ? st : IO_INTERNAL_ERROR;
        }
        out.data[at + 3] = static_cast<unsigned char>(len >> 8);
        out.data[at + 4] = static_cast<unsigned char>(len);
        return IO_OK;
    };

    std::size_t off = 0;
    while (off < total) {
        std::size_t n = total - off < MAX_PLAINTEXT ? total - off : MAX_PLAINTEXT;
        if (split && n > 1)
            n = 1;
        IOStatus st = sealOne(p + off, n);
        if (st != IO_OK)
            return st;
        off += n;
        if (split && n == 1) {
            // The rest of this chunk: up to 16383 bytes.
            const std::size_t m = total - off < MAX_PLAINTEXT - 1 ? total - off : MAX_PLAINTEXT - 1;
            if (m == 0)
                break;
            st = sealOne(p + off, m);
            if (st != IO_OK)
                return st;
            off += m;
        }
    }
    return IO_OK;
}

}  // namespace TLSAPI
