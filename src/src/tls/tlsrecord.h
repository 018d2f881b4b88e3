#pragma once
// One TLS record: assembled from partial input and unprotected (read), framed
// (write), fed into a MAC (updateMAC), and the cutting of outgoing data into
// protected records (WriteTLSRecords).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlstypes.h"

class LvHmac;

namespace TLSAPI {

class TLSCipherSuiteBase;

// Appends bytes with one memcpy and no zero-fill first (OutputBuffer::extend).
inline void appendRecordBytes(OutputBuffer& out, const unsigned char* bytes, std::size_t n)
{
    out.write_fragment(bytes, n);
}

// Caller memory that the application data of a TLS 1.3 record are opened
// into where they will be read, instead of into the record's fragment.
// `room` bytes at `at`; after a read that used it, `length` content bytes.
struct PlainSink {
    unsigned char* at = nullptr;
    std::size_t room = 0;
    std::size_t length = 0;
};

class TLSRecord {
public:
    static constexpr std::size_t HEADER_SIZE = 5;
    static constexpr std::size_t MAX_PLAINTEXT = 16384;          // 2^14
    static constexpr std::size_t MAX_INNER_PLAINTEXT = 17408;    // 2^14 + 1024
    static constexpr std::size_t MAX_WIRE_FRAGMENT = 18432;      // 2^14 + 2048
    static constexpr std::size_t MAX_TLS13_CIPHERTEXT = 16640;   // 2^14 + 256
    static constexpr std::size_t MAX_TLS13_INNER = 16385;        // 2^14 + 1, padding included
    static constexpr uint8_t TYPE_UNSET = 255;

    bool complete = false;
    TLSContentType type = TLSContentType(TYPE_UNSET);
    uint16_t recordVersion = 0;  // legacy_record_version, host order
    bool wasProtected = false;   // read: the fragment came out of the suite's decryption
    bool inSink = false;         // read: the content lies in the caller's sink
    OutputBuffer fragment;
    VarLenInt<2> version;  // the connection's protocol version
    // read: no version settled yet (the hellos), so any {03,xx} header
    // version is taken; under TLS 1.3 the header version is not looked at.
    bool anyRecordVersion = false;

    TLSRecord() = default;
    // A complete plaintext record; a TLS 1.3 record carries 0x0303 in its header.
    TLSRecord(TLSContentType type, const VarLenInt<2>& version, const unsigned char* data, std::size_t length);

    // Reads one record from `in` and unprotects it with `suite` when one is
    // given. 0; 1 more input (`missing` bytes at least); 3 unknown content type
    // (record consumed); 5 a plaintext record other than change_cipher_spec 01
    // under TLS 1.3 keys, or a protected one whose inner plaintext is all
    // zeros (no content type); 6 bad record version; 11 a length limit; or
    // the suite's status.
    IOStatus read(uint64_t& sequenceNumber, TLSCipherSuiteBase* suite, InputBuffer& in, std::size_t& missing);
    // The same over `available` bytes at `bytes`, read in place: `consumed`
    // is the record's size on the wire when one was taken. With a `sink`
    // whose room holds the whole protected fragment, the application data of
    // a TLS 1.3 record are opened into it: then `inSink` is set, the fragment
    // stays empty and sink->length tells the content length. A record of
    // another inner type comes out in the fragment as usual (and the sink is
    // wiped).
    IOStatus read(uint64_t& sequenceNumber, TLSCipherSuiteBase* suite, const unsigned char* bytes,
                  std::size_t available, std::size_t& consumed, std::size_t& missing, PlainSink* sink = nullptr);
    // The bytes still needed to complete the record whose first `available`
    // bytes are at `bytes`: 0 when it is complete or its header is refused.
    static std::size_t shortfall(const unsigned char* bytes, std::size_t available);
    void write(OutputBuffer& out) const;
    // Type, record version, length and fragment: the MAC input after the
    // sequence number. A crypto-library error becomes ZirizException.
    void updateMAC(LvHmac& mac) const;

    // Null compression: `to` receives the fragment of `from`.
    static void CompressRecord(TLSRecord& from, TLSRecord& to);
    static void DecompressRecord(TLSRecord& from, TLSRecord& to);

    // `data` as records of `type` (at most 16384 plaintext bytes each),
    // protected with `suite` when given, appended to `out`. 0 or the first
    // failing status of the suite.
    static IOStatus WriteTLSRecords(uint64_t& sequenceNumber, const VarLenInt<2>& version, TLSCipherSuiteBase* suite,
                                    TLSContentType type, const OutputBuffer& data, OutputBuffer& out);
    // The same for `total` bytes at `data`, read in place.
    static IOStatus WriteTLSRecords(uint64_t& sequenceNumber, const VarLenInt<2>& version, TLSCipherSuiteBase* suite,
                                    TLSContentType type, const unsigned char* data, std::size_t total,
                                    OutputBuffer& out);

private:
    bool versionTaken(uint16_t recordVersion) const;
    static void writeHeader(OutputBuffer& out, uint8_t type, uint16_t version, std::size_t length);
};

}  // namespace TLSAPI
