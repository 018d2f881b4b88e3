// The record layer: assembling records from partial input, the limits, the
// TLS 1.3 inner content type and plaintext rules, cutting data into records
// and the TLS 1.0 split, through keyed suite pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <openssl/kdf.h>

#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tls/tlsrecord.h"

using namespace TLSAPI;
using namespace tlstest;

namespace {

InputBuffer inputOf(const Bytes& b)
{
    InputBuffer in;
    in.add(b.data(), b.size());
    return in;
}

// The length is a parameter of its own, so a test can announce 18433 bytes without supplying them.
Bytes header(uint8_t type, uint16_t version, std::size_t length)
{
    return {type, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version),
            static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

// The body may also be a sealed fragment: the tests wrap the oracle's output with this to get a
// complete wire record.
Bytes plainRecord(uint8_t type, uint16_t version, const Bytes& body)
{
    Bytes r = header(type, version, body.size());
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// Each call starts from a new input buffer, so nothing is carried over from an earlier partial
// read. Without `seq` the count goes to a local that is thrown away.
IOStatus readOne(const Bytes& wire, TLSRecord& rec, std::size_t& missing, TLSCipherSuiteBase* suite = nullptr,
                 uint64_t* seq = nullptr)
{
    InputBuffer in = inputOf(wire);
    uint64_t s = 0;
    return rec.read(seq ? *seq : s, suite, in, missing);
}

TEST(TlsRecordRead, PartialInputReportsMissingBytes)
{
    const Bytes full = plainRecord(22, 0x0303, pattern(100));
    struct Case {
        std::size_t have;
        std::size_t missing;
    };
    // Up to four bytes, the missing count only completes the five-byte header, since the body
    // length is not known yet. From five bytes on it completes the body: the record has 105 bytes,
    // so 45 present leave 60 and 104 leave 1.
    const Case cases[] = {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 100}, {45, 60}, {104, 1}};
    for (const Case& c : cases) {
        TLSRecord rec;
        std::size_t missing = 0;
        EXPECT_EQ(IO_MORE_INPUT, readOne(Bytes(full.begin(), full.begin() + c.have), rec, missing)) << c.have;
        EXPECT_EQ(c.missing, missing) << c.have;
        EXPECT_FALSE(rec.complete);
    }
    TLSRecord rec;
    std::size_t missing = 0;
    ASSERT_EQ(IO_OK, readOne(full, rec, missing));
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(CT_HANDSHAKE, rec.type);
    EXPECT_EQ(pattern(100), bytesOf(rec.fragment));
}

TEST(TlsRecordRead, VersionsTypesAndLimits)
{
    struct Case {
        const char* what;
        Bytes wire;
        uint16_t connection;
        IOStatus expected;
    };
    // The announced length alone decides here, as neither header has a body behind it. 18432 is
    // 16384 + 2048, the largest protected fragment in TLS 1.2; one more is refused at once, while
    // the limit itself just waits for the bytes.
    Bytes overlong = header(23, 0x0303, 18433);
    Bytes atLimit = header(23, 0x0303, 18432);
    const Case cases[] = {
        {"0x0304 in the header on TLS 1.2", plainRecord(22, 0x0304, {1}), 0x0303, IO_NO_SESSION},
        {"0x0300 in the header on TLS 1.3: not looked at", plainRecord(22, 0x0300, {1}), 0x0304, IO_OK},
        {"0x0300 in the header", plainRecord(22, 0x0300, {1}), 0x0303, IO_NO_SESSION},
        {"0x0301 on TLS 1.2", plainRecord(22, 0x0301, {1}), 0x0303, IO_OK},
        {"18433 announced", overlong, 0x0303, IO_RECORD_OVERFLOW},
        {"18432 announced, none there", atLimit, 0x0303, IO_MORE_INPUT},
        {"plaintext of 16385", plainRecord(23, 0x0303, pattern(16385)), 0x0303, IO_RECORD_OVERFLOW},
        {"plaintext of 16384", plainRecord(23, 0x0303, pattern(16384)), 0x0303, IO_OK},
        {"content type 24", plainRecord(24, 0x0303, {1, 2}), 0x0303, IO_ALERT_RECORDED},
        {"content type 19", plainRecord(19, 0x0303, {}), 0x0303, IO_ALERT_RECORDED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLSRecord rec;
        // The header's version is judged against the connection's version, so this must be set
        // before the read. The same 0x0300 header is refused on a 0x0303 connection and ignored on
        // a 0x0304 one.
        rec.version = VarLenInt<2>(c.connection);
        InputBuffer in = inputOf(c.wire);
        std::size_t missing = 0;
        uint64_t seq = 0;
        EXPECT_EQ(c.expected, rec.read(seq, nullptr, in, missing));
        // An unknown content type still consumes the whole record, even one with an empty body.
        // Input left behind here would be parsed as the next header.
        if (c.expected == IO_ALERT_RECORDED) {
            EXPECT_TRUE(rec.complete);
            EXPECT_EQ(0u, in.remaining());
        }
    }
}

// A TLS 1.3 writer/reader pair.
struct Tls13Pair : ::testing::Test {
    void SetUp() override
    {
        // Both ends get the same fixed keys from `makeKeyed`, so what the writer's oracle seals,
        // the reader's suite can open. 0x1301 is AES-128-GCM with SHA-256.
        w = makeKeyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, false);
        r = makeKeyed(&ctx, 0x1301, 0x0304, TLS_END_SERVER, true);
    }
    Bytes sealInner(const Bytes& inner)
    {
        // The caller supplies the inner type byte and any zero padding as part of `inner`. Each
        // call uses up one writer sequence number, so a record that is sealed but never read
        // leaves `rseq` behind and later reads fail their tag check.
        Bytes f = w.oracle.seal(wseq++, 23, inner);
        return plainRecord(23, 0x0303, f);
    }
    IOStatus readWith(const Bytes& wire, TLSRecord& rec)
    {
        rec.version = TLS_VERSION_34;
        InputBuffer in = inputOf(wire);
        std::size_t missing = 0;
        // `rseq` goes in by reference and is moved by the read itself. Records must therefore be
        // read in the order they were sealed.
        return rec.read(rseq, r.suite.get(), in, missing);
    }
    // The suites are built with a pointer to this context. Declared before them, it is destroyed
    // after them.
    MRVctx ctx;
    Keyed w, r;
    uint64_t wseq = 0, rseq = 0;
};

TEST_F(Tls13Pair, InnerContentTypeIsStripped)
{
    TLSRecord rec;
    // The type is found from the end: two zeros are skipped as padding, 0x16 (22) is the handshake
    // type, and the two bytes before it are the content. Searching from the front would not work,
    // because content may itself contain zeros.
    ASSERT_EQ(IO_OK, readWith(sealInner({0x41, 0x42, 0x16, 0, 0}), rec));
    EXPECT_EQ(CT_HANDSHAKE, rec.type);
    EXPECT_EQ(Bytes({0x41, 0x42}), bytesOf(rec.fragment));
    EXPECT_EQ(0x0303, rec.recordVersion);

    // Padding alone, or nothing at all: no content type, unexpected_message.
    TLSRecord zeros;
    // The record decrypts correctly before it is found to have no type, so its sequence number is
    // spent. If it were not, the next sealed record would be opened with the wrong nonce.
    EXPECT_EQ(IO_UNEXPECTED_MESSAGE, readWith(sealInner({0, 0, 0}), zeros));
    TLSRecord empty;
    EXPECT_EQ(IO_UNEXPECTED_MESSAGE, readWith(sealInner({}), empty));
    // 16384 content bytes plus the type byte pass; one more does not.
    TLSRecord big;
    // The limit of 16384 applies to the content without its type byte, so the inner plaintext may
    // have 16385 bytes. The byte inserted at the front below makes the content 16385 and the inner
    // plaintext 16386.
    Bytes inner = pattern(16384);
    inner.push_back(23);
    ASSERT_EQ(IO_OK, readWith(sealInner(inner), big));
    EXPECT_EQ(16384u, big.fragment.size());
    inner.insert(inner.begin(), 1);
    TLSRecord tooBig;
    EXPECT_EQ(IO_RECORD_OVERFLOW, readWith(sealInner(inner), tooBig));
}

TEST_F(Tls13Pair, OnlyTheCompatibilityChangeCipherSpecIsPlaintext)
{
    TLSRecord ccs;
    // Once keys are set, this exact six-byte record is the one that is accepted unencrypted. It
    // must not move the reader's sequence number, as the writer does not count it either; the
    // sealed record read next still uses number 0.
    ASSERT_EQ(IO_OK, readWith({0x14, 0x03, 0x03, 0x00, 0x01, 0x01}, ccs));
    EXPECT_EQ(CT_CHANGE_CIPHER_SPEC, ccs.type);
    EXPECT_EQ(Bytes({1}), bytesOf(ccs.fragment));
    EXPECT_EQ(0u, rseq);
    EXPECT_FALSE(ccs.wasProtected);
    // A sealed one reads as change_cipher_spec too, marked as protected so
    // that the engine can refuse it.
    TLSRecord sealed;
    ASSERT_EQ(IO_OK, readWith(sealInner({0x01, 0x14}), sealed));
    EXPECT_EQ(CT_CHANGE_CIPHER_SPEC, sealed.type);
    EXPECT_EQ(Bytes({1}), bytesOf(sealed.fragment));
    EXPECT_TRUE(sealed.wasProtected);
    // The same record object read again in plaintext loses the mark.
    ASSERT_EQ(IO_OK, readWith({0x14, 0x03, 0x03, 0x00, 0x01, 0x01}, sealed));
    EXPECT_FALSE(sealed.wasProtected);

    // Each one departs from the accepted record in one way: another value, two bytes instead of
    // one, or another content type (an alert and a handshake message) in the clear while keys are
    // in use.
    const Bytes refused[] = {
        {0x14, 0x03, 0x03, 0x00, 0x01, 0x02},
        {0x14, 0x03, 0x03, 0x00, 0x02, 0x01, 0x01},
        {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28},
        plainRecord(22, 0x0303, {1, 0, 0, 0}),
    };
    for (const Bytes& wire : refused) {
        TLSRecord rec;
        EXPECT_EQ(IO_UNEXPECTED_MESSAGE, readWith(wire, rec));
        EXPECT_FALSE(rec.complete);
    }
    // Without keys the same records are plaintext.
    TLSRecord alert;
    // The plaintext alert just refused is accepted when no suite is passed. The refusal depends on
    // the reader having keys, not on the alert or on the TLS 1.3 version.
    alert.version = TLS_VERSION_34;
    InputBuffer in = inputOf(refused[2]);
    std::size_t missing = 0;
    uint64_t seq = 0;
    EXPECT_EQ(IO_OK, alert.read(seq, nullptr, in, missing));
}

// The writer hides the real content type behind an outer type of 23 and puts it after the data,
// which is why 22 is appended to the expected inner plaintext. The bytes can be compared exactly
// because a TLS 1.3 nonce depends only on the IV and the sequence number, with nothing random in
// it.
TEST_F(Tls13Pair, WritesOuterApplicationDataAndPlainChangeCipherSpec)
{
    OutputBuffer data, out;
    const Bytes msg = pattern(10);
    data.write_fragment(msg.data(), msg.size());
    uint64_t seq = 0;
    ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_34, w.suite.get(), CT_HANDSHAKE, data, out));
    Bytes inner = msg;
    inner.push_back(22);
    EXPECT_EQ(sealInner(inner), bytesOf(out));
    EXPECT_EQ(1u, seq);

    OutputBuffer one, ccs;
    one.write_fragment(reinterpret_cast<const unsigned char*>("\x01"), 1);
    // The suite is passed here too, yet the record must come out in the clear with the sequence
    // number still at 1. Counting it would put the writer one ahead of its peer.
    ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_34, w.suite.get(), CT_CHANGE_CIPHER_SPEC, one, ccs));
    EXPECT_EQ(Bytes({0x14, 0x03, 0x03, 0x00, 0x01, 0x01}), bytesOf(ccs));
    EXPECT_EQ(1u, seq);
}

// Application data are sealed from the caller's bytes with the inner type
// fed behind them: every record must still be what libcrypto seals, across
// the GCM block and the record boundaries.
TEST_F(Tls13Pair, SealedFromTheCallersBytesAsTheOracleSeals)
{
    // The inner type adds a byte to each record: 15 bytes plus the type fill a 16-byte block, and
    // with 16 the type starts a new one. 16385 leaves a second record with a single content byte,
    // and 40000 gives records of 16384, 16384 and 7232.
    for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(16383),
                          std::size_t(16384), std::size_t(16385), std::size_t(40000)}) {
        SCOPED_TRACE(n);
        const Bytes msg = pattern(n, static_cast<unsigned>(n));
        OutputBuffer out;
        out.write_fragment(reinterpret_cast<const unsigned char*>("kept"), 4);  // sealing appends
        // The writer under test counts in a copy, because `sealInner` advances `wseq` for each
        // record it builds below. Both end equal only if the data was cut into the same number of
        // records.
        uint64_t seq = wseq;
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_34, w.suite.get(), CT_APPLICATION_DATA,
                                                    msg.data(), msg.size(), out));
        Bytes expected = {'k', 'e', 'p', 't'};
        for (std::size_t off = 0; off < n; off += 16384) {
            Bytes inner(msg.begin() + static_cast<long>(off),
                        msg.begin() + static_cast<long>(std::min(n, off + 16384)));
            inner.push_back(23);
            const Bytes rec = sealInner(inner);
            expected.insert(expected.end(), rec.begin(), rec.end());
        }
        EXPECT_EQ(expected, bytesOf(out));
        EXPECT_EQ(wseq, seq);
    }
}

// A record's application data opened straight into caller memory when its
// protected fragment fits there; anything else leaves the memory as it was,
// or wiped where plaintext had reached it.
TEST_F(Tls13Pair, ApplicationDataOpenIntoTheSinkWhenTheyFit)
{
    const Bytes content = pattern(100);
    Bytes app = content;
    app.push_back(23);
    Bytes padded = app;
    padded.insert(padded.end(), 7, 0);
    Bytes handshake = content;
    handshake.push_back(22);
    struct Case {
        const char* name;
        Bytes inner;
        std::size_t roomLess;  // room = fragment length - roomLess
        bool tamper;
        IOStatus status;
        bool inSink;
        const char* memory;    // "content", "untouched" or "wiped"
    };
    const Case cases[] = {
        {"room of the fragment exactly", app, 0, false, IO_OK, true, "content"},
        {"one byte short: the fragment is used", app, 1, false, IO_OK, false, "untouched"},
        {"padding after the type", padded, 0, false, IO_OK, true, "content"},
        {"a handshake record goes to the fragment", handshake, 0, false, IO_OK, false, "wiped"},
        {"padding alone", Bytes(20, 0), 0, false, IO_UNEXPECTED_MESSAGE, false, "wiped"},
        {"a wrong tag", app, 0, true, IO_BAD_RECORD_MAC, false, "wiped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = sealInner(c.inner);
        // The last byte of the wire is the last byte of the GCM tag, so header and ciphertext stay
        // as sealed and just the tag check can fail.
        if (c.tamper)
            wire.back() ^= 1;
        // For `app` this is 101 inner bytes plus a 16-byte tag, 117 in all. The room is measured
        // against this length and not against the plaintext: 116 bytes could hold the 100 content
        // bytes, but the sink is left unused.
        const std::size_t fragment = wire.size() - 5;
        // The 0xEE filling tells memory that was never written from memory that was wiped to zero.
        Bytes memory(fragment, 0xEE);
        PlainSink sink;
        sink.at = memory.data();
        sink.room = fragment - c.roomLess;
        TLSRecord rec;
        rec.version = TLS_VERSION_34;
        std::size_t consumed = 0, missing = 0;
        const uint64_t before = rseq;
        EXPECT_EQ(c.status, rec.read(rseq, r.suite.get(), wire.data(), wire.size(), consumed, missing, &sink));
        EXPECT_EQ(c.inSink, rec.inSink);
        if (c.status != IO_OK) {
            // A record that fails its tag does not count. One that decrypts but holds no content
            // type does, so the expected step is 0 or 1.
            EXPECT_EQ(before + (c.tamper ? 0 : 1), rseq);
            // `sealInner` has used up a writer number in either case. This brings the reader back
            // in step after the tampered record, so that a case added behind it can still be
            // opened.
            rseq = before + 1;
        }
        const std::size_t plain = c.inner.size();
        if (std::string(c.memory) == "content") {
            EXPECT_EQ(content.size(), sink.length);
            EXPECT_EQ(content, Bytes(memory.begin(), memory.begin() + static_cast<long>(content.size())));
            EXPECT_TRUE(rec.fragment.empty());
            EXPECT_EQ(CT_APPLICATION_DATA, rec.type);
        } else if (std::string(c.memory) == "untouched") {
            EXPECT_EQ(Bytes(fragment, 0xEE), memory);
            EXPECT_EQ(content, bytesOf(rec.fragment));
        } else {
            // The whole inner plaintext has to be gone, including the type byte and the padding,
            // not just the content. The place of the tag behind it is not checked.
            EXPECT_EQ(Bytes(plain, 0), Bytes(memory.begin(), memory.begin() + static_cast<long>(plain)));
        }
        // The content type is known only after decryption, by which time the plaintext is already
        // in the sink. A handshake record must therefore be moved to the fragment intact while the
        // caller's memory is cleared.
        if (c.status == IO_OK && !c.inSink && std::string(c.memory) == "wiped") {
            EXPECT_EQ(CT_HANDSHAKE, rec.type);
            EXPECT_EQ(content, bytesOf(rec.fragment));
        }
        if (c.status == IO_OK) {
            EXPECT_EQ(wire.size(), consumed);
        }
    }
}

// 40000 bytes are cut into 16384 + 16384 + 7232. The input must be used up after the third read,
// which rules out a trailing empty record.
TEST(TlsRecordWrite, CutsIntoFullRecordsAndWritesNothingForNothing)
{
    OutputBuffer data, out;
    const Bytes msg = pattern(40000);
    data.write_fragment(msg.data(), msg.size());
    uint64_t seq = 0;
    ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_33, nullptr, CT_APPLICATION_DATA, data, out));
    InputBuffer in(out.data.data(), out.size());
    std::size_t sizes[3] = {};
    for (std::size_t& s : sizes) {
        TLSRecord rec;
        std::size_t missing = 0;
        ASSERT_EQ(IO_OK, rec.read(seq, nullptr, in, missing));
        s = rec.fragment.size();
    }
    EXPECT_EQ(16384u, sizes[0]);
    EXPECT_EQ(16384u, sizes[1]);
    EXPECT_EQ(7232u, sizes[2]);
    EXPECT_EQ(0u, in.remaining());

    // Empty data gives success and no output at all, not a record with an empty body.
    OutputBuffer none, empty;
    EXPECT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_33, nullptr, CT_APPLICATION_DATA, none, empty));
    EXPECT_TRUE(empty.empty());
}

// Whether the storage of `b` (also what lies past its size, up to its
// capacity) holds `needle`.
static bool storageHolds(const OutputBuffer& b, const Bytes& needle)
{
    const unsigned char* p = b.data.data();
    // Clearing or shrinking a buffer lowers its size and keeps its capacity, so bytes of an
    // earlier record can survive past the end. A search that stopped at size() would miss them.
    const std::size_t n = b.data.capacity();
    return p != nullptr && n >= needle.size() &&
           std::search(p, p + n, needle.begin(), needle.end()) != p + n;
}

// Protected data through WriteTLSRecords and read back, for a suite of each
// kind and version: sizes across the record boundary. The record buffers the
// suites keep for the next record keep none of the data: the plaintext of a
// request (its PIN or password) does not stay there for the connection's life.
struct StreamCase {
    TLSCipherSuite suite;
    uint16_t version;
};

class TlsRecordStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TlsRecordStream, DataRoundTripsThroughRecords)
{
    MRVctx ctx;
    seedFixed(ctx);
    Keyed w = makeKeyed(&ctx, GetParam().suite, GetParam().version, TLS_END_CLIENT, false);
    Keyed r = makeKeyed(&ctx, GetParam().suite, GetParam().version, TLS_END_SERVER, true);
    const VarLenInt<2> v(GetParam().version);
    // Both counters run on through all the sizes, as they would on one connection. Under TLS 1.0
    // the chained IV is carried along in the suites as well, so a record skipped or read twice
    // breaks the ones after it.
    uint64_t ws = 0, rs = 0;
    for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(16384), std::size_t(16385),
                          std::size_t(40000)}) {
        SCOPED_TRACE(n);
        const Bytes msg = pattern(n, static_cast<unsigned>(n));
        OutputBuffer data, out;
        data.write_fragment(msg.data(), msg.size());
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(ws, v, w.suite.get(), CT_APPLICATION_DATA, data, out));
        InputBuffer in(out.data.data(), out.size());
        Bytes got;
        std::size_t records = 0;
        while (in.remaining() > 0) {
            TLSRecord rec;
            rec.version = v;
            std::size_t missing = 0;
            ASSERT_EQ(IO_OK, rec.read(rs, r.suite.get(), in, missing));
            EXPECT_EQ(CT_APPLICATION_DATA, rec.type);
            EXPECT_LE(rec.fragment.size(), 16384u);
            // TLS 1.0 sends one byte on its own and then the rest, so that the chained IV has
            // changed before the rest is sealed. Counting from 0, the records at even positions
            // hold that single byte. A message of one byte is just one record.
            if (GetParam().version == 0x0301 && records % 2 == 0) {
                EXPECT_EQ(1u, rec.fragment.size());  // the 1/n-1 split
            }
            got.insert(got.end(), rec.fragment.data.begin(), rec.fragment.data.end());
            ++records;
        }
        EXPECT_EQ(msg, got);
        EXPECT_EQ(ws, rs);
        // The last 16 bytes of the message stand for its plaintext. Messages of 1 and 2 bytes give
        // a shorter tail, which could turn up in a buffer by chance, so the search is limited to
        // full tails.
        const Bytes tail(msg.end() - std::min<std::size_t>(msg.size(), 16), msg.end());
        for (const Keyed* k : {&w, &r})
            for (const OutputBuffer& scratch : k->suite->recordScratch)
                if (tail.size() == 16) EXPECT_FALSE(storageHolds(scratch, tail)) << (k == &w ? "writer" : "reader");
    }
}

// These cover 16-byte AES and 8-byte 3DES blocks with the TLS 1.0 chained IV, the explicit IV of
// TLS 1.1 and 1.2 CBC with SHA-1 and SHA-384, and GCM with the TLS 1.2 and the TLS 1.3 nonce.
INSTANTIATE_TEST_SUITE_P(Kinds, TlsRecordStream,
                         ::testing::Values(StreamCase{0x002F, 0x0301}, StreamCase{0x000A, 0x0301},
                                           StreamCase{0x0035, 0x0302}, StreamCase{0xC028, 0x0303},
                                           StreamCase{0xC02F, 0x0303}, StreamCase{0x1302, 0x0304}));

// TLS 1.2 GCM records are sealed from the caller's bytes and opened where
// they lie, nonce and additional data built on the stack: what we seal is
// what libcrypto seals, what it seals we open, and a record whose tag,
// header or length does not match is refused without advancing the sequence.
TEST(TlsRecordAead12, SealedAndOpenedAsTheOracleDoes)
{
    MRVctx ctx;
    seedFixed(ctx);
    // One suite uses AES-128 and the other AES-256, so both GCM key lengths are compared.
    for (TLSCipherSuite number : {TLSCipherSuite(0xC02B), TLSCipherSuite(0xC030)}) {
        SCOPED_TRACE(number);
        Keyed w = makeKeyed(&ctx, number, 0x0303, TLS_END_CLIENT, false);
        Keyed r = makeKeyed(&ctx, number, 0x0303, TLS_END_SERVER, true);
        // Starting at 7 instead of 0 puts a non-zero number into the explicit nonce and the
        // additional data from the first record on. A writer that left the number out would not
        // match.
        uint64_t seq = 7, oracleSeq = 7;
        for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(16384),
                              std::size_t(16385), std::size_t(40000)}) {
            SCOPED_TRACE(n);
            const Bytes msg = pattern(n, static_cast<unsigned>(n));
            OutputBuffer out;
            out.write_fragment(reinterpret_cast<const unsigned char*>("kept"), 4);  // sealing appends
            ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_33, w.suite.get(), CT_APPLICATION_DATA,
                                                        msg.data(), msg.size(), out));
            Bytes expected = {'k', 'e', 'p', 't'};
            for (std::size_t off = 0; off < n; off += 16384) {
                const Bytes chunk(msg.begin() + static_cast<long>(off),
                                  msg.begin() + static_cast<long>(std::min(n, off + 16384)));
                // The header announces the sealed length, 24 more than the chunk: 8 bytes of
                // explicit nonce and 16 of tag. The comparison holds only if the suite uses the
                // sequence number as the explicit nonce, as the oracle does.
                const Bytes rec = plainRecord(23, 0x0303, w.oracle.seal(oracleSeq++, 23, chunk));
                expected.insert(expected.end(), rec.begin(), rec.end());
            }
            EXPECT_EQ(expected, bytesOf(out));
            EXPECT_EQ(oracleSeq, seq);
        }

        // Opening what libcrypto sealed; the plaintext goes into the record's fragment.
        const Bytes content = pattern(300, 4);
        // The sealed fragment has 8 + 300 + 16 = 324 bytes. Index 0 is thus in the explicit nonce,
        // 8 + 100 in the ciphertext, and 8 + 300 + 15 = 323 is the last tag byte. Cutting 301
        // leaves 23 bytes, one too few for nonce and tag, which must be noticed before the
        // plaintext length is computed.
        struct Case {
            const char* what;
            uint8_t headerType;
            std::size_t cut;   // bytes dropped from the fragment's end
            int flip;          // index of a flipped fragment byte, or -1
            bool emptyContent;
            IOStatus expected;
        } cases[] = {
            {"as sealed", 23, 0, -1, false, IO_OK},
            {"empty content", 23, 0, -1, true, IO_OK},
            {"a wrong tag", 23, 0, 8 + 300 + 15, false, IO_BAD_RECORD_MAC},
            {"a flipped explicit nonce", 23, 0, 0, false, IO_BAD_RECORD_MAC},
            {"a flipped ciphertext byte", 23, 0, 8 + 100, false, IO_BAD_RECORD_MAC},
            {"another type in the header", 22, 0, -1, false, IO_BAD_RECORD_MAC},
            {"shorter than nonce and tag", 23, 300 + 1, -1, false, IO_BAD_RECORD_MAC},
        };
        uint64_t rseq = 3;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Bytes plain = c.emptyContent ? Bytes() : content;
            // The oracle seals with type 23 whatever the header will say. In the case with type 22
            // in the header, the additional data differs on the two sides and the tag fails,
            // although no sealed byte was changed.
            Bytes fragment = r.oracle.seal(rseq, 23, plain);
            if (c.flip >= 0)
                fragment[static_cast<std::size_t>(c.flip)] ^= 0x01;
            fragment.resize(fragment.size() - c.cut);
            TLSRecord rec;
            rec.version = TLS_VERSION_33;
            InputBuffer in = inputOf(plainRecord(c.headerType, 0x0303, fragment));
            std::size_t missing = 0;
            // A refused record leaves the number where it was, so the next case is sealed with the
            // same number again. The oracle can do that because its TLS 1.2 GCM path keeps no
            // state between calls.
            const uint64_t before = rseq;
            ASSERT_EQ(c.expected, rec.read(rseq, r.suite.get(), in, missing));
            if (c.expected == IO_OK) {
                EXPECT_EQ(plain, bytesOf(rec.fragment));
                EXPECT_EQ(before + 1, rseq);
                EXPECT_TRUE(rec.wasProtected);
            } else {
                EXPECT_EQ(before, rseq);
            }
        }
    }
}

// A record sealed into an empty buffer has its ciphertext (behind the header
// and the TLS 1.2 explicit nonce) on a 32-byte boundary: fresh storage, storage
// reserved before with another placement, and storage left by the last record,
// which is kept. The records stay what libcrypto seals; a buffer that already
// holds bytes is appended to as before.
TEST(TlsRecordWrite, CiphertextOfTheFirstRecordIsAligned)
{
    MRVctx ctx;
    seedFixed(ctx);
    struct Case {
        TLSCipherSuite number;
        uint16_t version;
        // 13 is the 5-byte header plus the 8-byte explicit nonce of TLS 1.2 GCM. TLS 1.3 sends no
        // nonce, so its ciphertext starts right after the header.
        std::size_t lead;  // header and explicit nonce
    } cases[] = {{0xC02B, 0x0303, 13}, {0xC030, 0x0303, 13}, {0x1301, 0x0304, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Keyed w = makeKeyed(&ctx, c.number, c.version, TLS_END_CLIENT, false);
        const VarLenInt<2> version(c.version);
        uint64_t seq = 0, oracleSeq = 0;
        // Each call advances `oracleSeq` by the number of records it builds. It must be called
        // once for each message written and in the same order, or the expected bytes belong to
        // other sequence numbers.
        auto expectedOf = [&](const Bytes& msg) {
            Bytes expected;
            for (std::size_t off = 0; off < msg.size(); off += 16384) {
                Bytes chunk(msg.begin() + static_cast<long>(off),
                            msg.begin() + static_cast<long>(std::min(msg.size(), off + 16384)));
                if (c.version == 0x0304)
                    chunk.push_back(23);
                // The header version is 0x0303 for TLS 1.3 as well, since that version appears
                // only inside the handshake.
                const Bytes rec = plainRecord(23, 0x0303, w.oracle.seal(oracleSeq++, 23, chunk));
                expected.insert(expected.end(), rec.begin(), rec.end());
            }
            return expected;
        };
        auto aligned = [&](const OutputBuffer& out) {
            return reinterpret_cast<std::uintptr_t>(out.data.data() + c.lead) % 32 == 0;
        };

        OutputBuffer fresh;
        const Bytes big = pattern(16384, 1);
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, version, w.suite.get(), CT_APPLICATION_DATA, big.data(),
                                                    big.size(), fresh));
        EXPECT_EQ(expectedOf(big), bytesOf(fresh));
        EXPECT_TRUE(aligned(fresh));

        // Reserved elsewhere, with the ciphertext off the boundary: placed again.
        OutputBuffer reserved;
        // Reserving, adding a byte and clearing leaves an empty buffer with storage that was
        // placed for offset 0. With a lead of 5 or 13 its ciphertext would lie off the boundary,
        // so the writer has to place the empty buffer anew.
        reserved.ensure(40000);
        reserved.data.push_back(0);
        reserved.data.clear();
        // 20000 bytes make two records, 16384 and 3616. Only the first one's position is checked;
        // the second simply follows it.
        const Bytes two = pattern(20000, 2);
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, version, w.suite.get(), CT_APPLICATION_DATA, two.data(),
                                                    two.size(), reserved));
        EXPECT_EQ(expectedOf(two), bytesOf(reserved));
        EXPECT_TRUE(aligned(reserved));

        // Emptied and used again: the same storage.
        const unsigned char* storage = reserved.data.data();
        // The buffer is empty again but already placed for the same lead, and one full record fits
        // in what held 20000 bytes. Allocating anew here would cost every later write a buffer.
        reserved.data.clear();
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, version, w.suite.get(), CT_APPLICATION_DATA, big.data(),
                                                    big.size(), reserved));
        EXPECT_EQ(expectedOf(big), bytesOf(reserved));
        EXPECT_EQ(storage, reserved.data.data());

        // Appended behind bytes already there.
        OutputBuffer kept;
        // With four bytes in front, the ciphertext cannot be placed without moving them. Correct
        // bytes are checked here, not alignment.
        kept.write_fragment(reinterpret_cast<const unsigned char*>("kept"), 4);
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, version, w.suite.get(), CT_APPLICATION_DATA, big.data(),
                                                    big.size(), kept));
        Bytes expected = {'k', 'e', 'p', 't'};
        const Bytes rec = expectedOf(big);
        expected.insert(expected.end(), rec.begin(), rec.end());
        EXPECT_EQ(expected, bytesOf(kept));
        EXPECT_EQ(oracleSeq, seq);
    }
}

// Large wire buffers are placed where reserveAligned asks, keep their bytes
// when they grow from small to large storage and back through a copy, and a
// placement asked for once does not stick to later buffers.
TEST(TlsOutputBuffer, AlignedStorageKeepsBytesAndPlacement)
{
    // 5 and 13 are the leads of TLS 1.3 and TLS 1.2 GCM records. 31, 32 and 45 lie just below, on
    // and beyond a 32-byte step, so an offset larger than one step has to be handled too.
    for (std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(13), std::size_t(31), std::size_t(32),
                           std::size_t(45)}) {
        SCOPED_TRACE(at);
        OutputBuffer b;
        b.reserveAligned(5000, at);
        EXPECT_GE(b.data.capacity(), 5000u);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b.data.data() + at) % WIRE_BLOCK_ALIGN);
        const Bytes bytes = pattern(12000, static_cast<unsigned>(at));
        b.write_fragment(bytes.data(), 3000);
        b.write_fragment(bytes.data() + 3000, bytes.size() - 3000);  // grows past the reserve
        EXPECT_EQ(bytes, bytesOf(b));
        OutputBuffer copy = b;
        EXPECT_EQ(bytes, bytesOf(copy));
        // Not empty: only reserved, the bytes stay.
        b.reserveAligned(50000, at + 1);
        EXPECT_GE(b.data.capacity(), 50000u);
        EXPECT_EQ(bytes, bytesOf(b));
        // A new buffer made after the requests above must be aligned at its own start. A placement
        // remembered outside the buffer it was meant for would show here.
        OutputBuffer later;
        later.ensure(4096);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(later.data.data()) % WIRE_BLOCK_ALIGN);
    }
    // Below the aligned size a request only reserves.
    OutputBuffer small;
    small.reserveAligned(100, 13);
    EXPECT_GE(small.data.capacity(), 100u);
    const Bytes few = pattern(100, 9);
    small.write_fragment(few.data(), few.size());
    EXPECT_EQ(few, bytesOf(small));
}

// The handshake data goes out as one record, the same 100 bytes as application data as two, which
// the sequence number shows by going from 0 to 1 and then to 3.
TEST(TlsRecordWrite, Tls10SplitsOnlyApplicationData)
{
    MRVctx ctx;
    Keyed w = makeKeyed(&ctx, 0x002F, 0x0301, TLS_END_CLIENT, false);
    OutputBuffer data, out;
    const Bytes msg = pattern(100);
    data.write_fragment(msg.data(), msg.size());
    uint64_t seq = 0;
    ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_31, w.suite.get(), CT_HANDSHAKE, data, out));
    EXPECT_EQ(1u, seq);
    // `data` is written a second time, so the first call must have left it unchanged, and `out`
    // now holds both results one after the other.
    ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, TLS_VERSION_31, w.suite.get(), CT_APPLICATION_DATA, data, out));
    EXPECT_EQ(3u, seq);
    // The first application record holds 1 byte: 1 + 20 + 11 = 32 bytes sealed.
    const std::size_t first = 5 + 128;  // the handshake record: 100 + 20 + 8 padding
    // This check comes first because the next line builds iterators five bytes past `first`.
    ASSERT_GT(out.size(), first + 5);
    EXPECT_EQ(Bytes({23, 3, 1, 0, 32}), Bytes(out.data.begin() + first, out.data.begin() + first + 5));
}

// `updateMAC` feeds the five header bytes and the fragment, but not the sequence number. A caller
// that computes a real record MAC has to feed those eight bytes first, as `Oracle::hmac` does.
TEST(TlsRecordMac, UpdateMacFeedsHeaderAndFragment)
{
    const Bytes body = pattern(7);
    TLSRecord rec(CT_ALERT, TLS_VERSION_32, body.data(), body.size());
    LvHmac mac(LV_HASH_DHF_ALGO_SHA1);
    const Bytes key = keyBytes(20, 1);
    mac.setKey(key.data(), static_cast<unsigned>(key.size()));
    mac.init();
    rec.updateMAC(mac);
    mac.finish();
    // Alert type 21, version 3.2 and length 7 make up the header that the MAC is expected to
    // cover.
    Bytes in = {21, 3, 2, 0, 7};
    in.insert(in.end(), body.begin(), body.end());
    unsigned char out[20];
    unsigned n = 0;
    HMAC(EVP_sha1(), key.data(), 20, in.data(), in.size(), out, &n);
    EXPECT_EQ(Bytes(out, out + 20), Bytes(mac.getMacPtr(), mac.getMacPtr() + 20));

    // Null compression exchanges the fragments.
    TLSRecord to;
    TLSRecord::CompressRecord(rec, to);
    EXPECT_EQ(body, bytesOf(to.fragment));
}

}  // namespace

// ---- TLS 1.3 against a captured libssl session ----
//
// tests/data/tls13_capture holds both directions of one session between
// `openssl s_server -rev` and `openssl s_client` (TLS_AES_128_GCM_SHA256) and
// the traffic secrets of its -keylogfile. Our record layer opens every
// protected record with keys derived from those secrets and, sealing each
// inner plaintext again at the same sequence number, reproduces the record.

namespace capture {

Bytes readFile(const std::string& name)
{
    // A file that cannot be opened gives empty bytes, not an error. The test still fails then: the
    // server secret is missing from an empty key log, and an empty stream yields no application
    // data.
    std::ifstream f(std::string(SUITE_TESTDATA_DIR) + "/tls13_capture/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Bytes unhex(const std::string& h)
{
    Bytes b;
    // Digits are taken in pairs, so a single one left at the end is dropped.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

std::map<std::string, Bytes> keylog()
{
    std::map<std::string, Bytes> out;
    const Bytes text = readFile("keylog.txt");
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string label, random, secret;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        if (line.empty() || line[0] == '#' || !(l >> label >> random >> secret))
            continue;
        // The client random is read and then ignored, which works because the log belongs to one
        // session. With several sessions in it, the last secret for a label would replace the
        // others.
        out[label] = unhex(secret);
    }
    return out;
}

// HKDF-Expand-Label with SHA-256 and an empty context, by libcrypto.
Bytes expandLabel(const Bytes& secret, const std::string& label, std::size_t length)
{
    // The layout is a two-byte output length, a length byte with the prefixed label, and a zero
    // for the empty context. For "key" and 16 bytes that is 0, 16, 9, the nine characters of
    // "tls13 key" and 0, which makes 13 bytes.
    Bytes info;
    putBE(info, length, 2);
    const std::string full = "tls13 " + label;
    info.push_back(static_cast<unsigned char>(full.size()));
    info.insert(info.end(), full.begin(), full.end());
    info.push_back(0);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                      EVP_PKEY_CTX_free);
    Bytes out(length);
    std::size_t n = length;
    // Traffic secrets are already pseudorandom keys, so only the expand half of HKDF may run. The
    // default mode would extract first and give other keys.
    if (EVP_PKEY_derive_init(pctx.get()) != 1 || EVP_PKEY_CTX_set_hkdf_mode(pctx.get(), EVP_PKEY_HKDEF_MODE_EXPAND_ONLY) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(pctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(pctx.get(), secret.data(), static_cast<int>(secret.size())) != 1 ||
        EVP_PKEY_CTX_add1_hkdf_info(pctx.get(), info.data(), static_cast<int>(info.size())) != 1 ||
        EVP_PKEY_derive(pctx.get(), out.data(), &n) != 1)
        throw std::runtime_error("hkdf");
    return out;
}

std::unique_ptr<TLSCipherSuiteBase> suiteFor(const Bytes& secret)
{
    // The client end is used for both directions. The keys are put into the key set directly, so
    // the secret passed in decides which direction the object serves.
    std::unique_ptr<TLSCipherSuiteBase> s(
        TLSCipherSuiteBase::GetInstance(nullptr, 0x1301, TLS_END_CLIENT, TLS_VERSION_34));
    const Bytes key = expandLabel(secret, "key", 16), iv = expandLabel(secret, "iv", 12);
    s->keySet.key.assign(key.begin(), key.end());
    s->keySet.iv.assign(iv.begin(), iv.end());
    return s;
}

struct Opened {
    std::vector<TLSContentType> types;
    Bytes appData;
    std::size_t protectedRecords = 0;
};

// Walks one direction: plaintext records until the first protected one,
// handshake keys until the Finished message, application keys after it.
Opened walk(const Bytes& stream, const Bytes& hsSecret, const Bytes& appSecret)
{
    Opened o;
    auto hs = suiteFor(hsSecret), app = suiteFor(appSecret);
    // Sealing uses objects of its own, so that writing a record again cannot disturb the state of
    // the suite that reads the stream.
    auto hsWriter = suiteFor(hsSecret), appWriter = suiteFor(appSecret);
    // Each set of keys counts from 0, so handshake and application records need separate counters.
    uint64_t hsSeq = 0, appSeq = 0;
    bool application = false;
    InputBuffer in(stream.data(), stream.size());
    while (in.remaining() > 0) {
        const std::size_t start = in.pos;
        // With TLS 1.3 the outer type 23 marks a protected record. ServerHello and
        // change_cipher_spec show their own types and are read without a suite, although they
        // share the handshake counter, which must still be 0 at the first protected record.
        const bool isProtected = in.current()[0] == CT_APPLICATION_DATA;
        TLSCipherSuiteBase* suite = application ? app.get() : hs.get();
        uint64_t& seq = application ? appSeq : hsSeq;
        // The read moves `seq`, so the number this record was sealed with has to be saved
        // beforehand.
        const uint64_t recordSeq = seq;
        TLSRecord rec;
        rec.version = TLS_VERSION_34;
        std::size_t missing = 0;
        const IOStatus st = rec.read(seq, isProtected ? suite : nullptr, in, missing);
        EXPECT_EQ(IO_OK, st) << "record at " << start;
        // After a failed read the start of the next record is not reliable, so the walk ends with
        // what it has.
        if (st != IO_OK)
            return o;
        o.types.push_back(rec.type);
        if (!isProtected)
            continue;
        ++o.protectedRecords;
        // Sealing the same inner plaintext at the same sequence number gives
        // the captured record back byte for byte.
        OutputBuffer data, out;
        data.write_fragment(rec.fragment.data.data(), rec.fragment.size());
        uint64_t wseq = recordSeq;
        EXPECT_EQ(IO_OK, TLSRecord::WriteTLSRecords(wseq, TLS_VERSION_34, application ? appWriter.get() : hsWriter.get(),
                                                    rec.type, data, out));
        // The span from `start` to the position after the read is the captured record with its
        // header. Equality also needs captured records without TLS 1.3 padding, because the reader
        // strips it and the writer adds none.
        EXPECT_EQ(Bytes(stream.begin() + start, stream.begin() + in.pos), bytesOf(out)) << "record at " << start;
        if (rec.type == CT_APPLICATION_DATA)
            o.appData.insert(o.appData.end(), rec.fragment.data.begin(), rec.fragment.data.end());
        // Handshake messages that come later under application keys, such as session tickets, are
        // not examined, as the switch has already happened.
        if (!application && rec.type == CT_HANDSHAKE) {
            // Finished ends the handshake flight.
            for (std::size_t p = 0; p + 4 <= rec.fragment.size();) {
                const unsigned char* m = rec.fragment.data.data() + p;
                if (m[0] == HT_FINISHED)
                    application = true;
                // A message is a type byte, a 24-bit length and the body: 20, 0, 0, 32 moves p on
                // by 36. Each record is taken to begin with a message header, so a message split
                // over two records would be misread.
                p += 4 + ((std::size_t(m[1]) << 16) | (std::size_t(m[2]) << 8) | m[3]);
            }
        }
    }
    return o;
}

}  // namespace capture

TEST(TlsRecordCapture, OpensAndReproducesLibsslRecords)
{
    const auto keys = capture::keylog();
    // An unreadable or empty key log stops the test here with a clear failure, before `at` would
    // throw for a missing label.
    ASSERT_EQ(1u, keys.count("SERVER_TRAFFIC_SECRET_0"));
    const capture::Opened server = capture::walk(capture::readFile("s2c.bin"),
                                                 keys.at("SERVER_HANDSHAKE_TRAFFIC_SECRET"),
                                                 keys.at("SERVER_TRAFFIC_SECRET_0"));
    const capture::Opened client = capture::walk(capture::readFile("c2s.bin"),
                                                 keys.at("CLIENT_HANDSHAKE_TRAFFIC_SECRET"),
                                                 keys.at("CLIENT_TRAFFIC_SECRET_0"));
    // The server reverses each line and leaves the newline at its end, so the two directions carry
    // different data and cannot be mistaken for each other.
    const std::string sent = "hello record layer\n", echoed = "reyal drocer olleh\n";
    EXPECT_EQ(Bytes(sent.begin(), sent.end()), client.appData);
    EXPECT_EQ(Bytes(echoed.begin(), echoed.end()), server.appData);
    EXPECT_GE(server.protectedRecords, 2u);
    EXPECT_GE(client.protectedRecords, 2u);
    // ServerHello and the compatibility change_cipher_spec travel in plaintext.
    ASSERT_GE(server.types.size(), 2u);
    EXPECT_EQ(CT_HANDSHAKE, server.types[0]);
}
