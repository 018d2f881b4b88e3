// Indefinite lengths and streamed reading and writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "asn_testutil.h"
#include "asnany.h"
#include "asnbool.h"
#include "asnint.h"
#include "asnocstr.h"

namespace {

// Feeds `in` to a streaming read in chunks of the given sizes (cycled); answers
// the last result and the number of -3 answers before it.
template <class T>
long streamInChunks(T& value, const std::vector<char>& in, const std::vector<std::size_t>& sizes, GenericFile& out,
                    int* incompletes = nullptr)
{
    std::size_t pos = 0, k = 0;
    long r = EASN_INCOMPLETE;
    int inc = 0;
    while (pos < in.size()) {
        std::size_t n = sizes[k++ % sizes.size()];
        if (n > in.size() - pos)
            n = in.size() - pos;
        MemFile chunk(const_cast<char*>(in.data() + pos), static_cast<long>(n), 0, 0);
        r = value.doReadData(chunk, false, out);
        // A chunk is consumed whole unless the value completed inside it.
        pos += static_cast<std::size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
        ++inc;
    }
    if (incompletes)
        *incompletes = inc;
    return r;
}

TEST(ASNStreamCtxHeader, ResumesAtEveryOctet)
{
    // Split after the identifier, after the first length octet and inside the
    // long-form length: every split answers -3, the last step the full size.
    std::vector<char> in = hexBytes("04 82 01 00");
    std::vector<char> body(256, 'x');
    in.insert(in.end(), body.begin(), body.end());
    ASNoctstr o(0);
    MemFile out;
    int inc = 0;
    EXPECT_EQ(streamInChunks(o, in, {1, 1, 1, 1, 100, 200}, out, &inc), 260);
    EXPECT_EQ(inc, 5);
    EXPECT_EQ(o.getContentsLength(), 256);
    EXPECT_EQ(std::string(o.getMemory(), 256), std::string(256, 'x'));
    // Further steps answer the same total for a definite length.
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    EXPECT_EQ(o.doReadData(none, false, out), 260);
}

TEST(ASNStreamCtxHeader, IndefiniteInOctetSteps)
{
    std::vector<char> in = hexBytes("24 80 04 02 41 42 24 80 04 01 43 00 00 00 00");
    ASNoctstr o(0);
    MemFile out;
    int inc = 0;
    EXPECT_EQ(streamInChunks(o, in, {1}, out, &inc), static_cast<long>(in.size()));
    EXPECT_EQ(inc, static_cast<int>(in.size()) - 1);
    EXPECT_EQ(std::string(o.getMemory(), o.getContentsLength()), "ABC");
}

TEST(ASNStreamCtxHeader, EndOfContentsMustBeZero)
{
    // The base contents step gathers indefinite contents up to the
    // end-of-contents octets that close them: two zero octets, nothing else.
    struct Case {
        const char* input;
        long result;
    } cases[] = {
        {"30 80 05 00 00 00", 6},
        {"30 80 30 80 05 00 00 00 00 00", 10},
        {"30 80 05 00 00 01", 0},
        {"30 80 30 80 05 00 00 01", 0},
        // 01 00 opens an element: the contents go on past the input.
        {"30 80 05 00 01 00", EASN_INCOMPLETE},
    };
    for (const Case& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        ASNany any(TAG_ANY);
        MemFile out;
        EXPECT_EQ(streamInChunks(any, in, {1}, out), c.result) << c.input;
    }
    std::vector<char> bad = hexBytes("24 80 04 01 41 00 05");
    ASNoctstr o(0);
    MemFile out;
    EXPECT_EQ(streamInChunks(o, bad, {1}, out), 0);
}

TEST(ASNStreamCtxHeader, StreamingHeaderTakesIndefinitePrimitiveButContentsRefuse)
{
    std::vector<char> in = hexBytes("04 80 41 00 00");
    ASNoctstr o(0);
    MemFile out;
    long len = 0;
    o.allocateStreamCtx();
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    EXPECT_EQ(o.doReadHeader(&m, &len), 2);
    EXPECT_EQ(len, -1);
    ASNoctstr p(0);
    EXPECT_EQ(streamInChunks(p, in, {5}, out), 0);
    // The ordinary reader refuses the header already.
    ASNoctstr q(0);
    EXPECT_EQ(readHex(q, in, -1, 0), 0);
}

TEST(ASNStreamCtxHeader, LongLengthsRefused)
{
    for (const char* input : {"04 85 00 00 00 00 01", "04 84 80 00 00 00"}) {
        std::vector<char> in = hexBytes(input);
        ASNoctstr o(0);
        MemFile out;
        EXPECT_EQ(streamInChunks(o, in, {1}, out), 0) << input;
    }
    // A large announced length does not allocate up front: the contents grow
    // only with what arrives.
    std::vector<char> in = hexBytes("04 84 7F FF FF FF 41 42");
    ASNoctstr o(0);
    MemFile out;
    EXPECT_EQ(streamInChunks(o, in, {8}, out), EASN_INCOMPLETE);
}

TEST(ASNStreamCtxBuffer, ReadHeader)
{
    struct {
        const char* input;
        int expected;
        std::size_t afterOctets;
    } cases[] = {{"04 82 01 00", 4, 4}, {"30 80", 2, 2}, {"02 01", 2, 2}};
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        ASNStreamCtx ctx;
        int r = EASN_INCOMPLETE;
        std::size_t fed = 0;
        while (r == EASN_INCOMPLETE && fed < in.size()) {
            MemFile one(in.data() + fed, 1, 0, 0);
            r = ctx.readHeader(&one);
            ++fed;
        }
        EXPECT_EQ(r, c.expected) << c.input;
        EXPECT_EQ(fed, c.afterOctets) << c.input;
    }
    ASNStreamCtx ctx;
    MemFile empty(const_cast<char*>(""), 0, 0, 0);
    EXPECT_EQ(ctx.readHeader(&empty), EASN_INCOMPLETE);
}

TEST(ASNobjectEndOfContents, Helpers)
{
    ASNnull n(0);
    struct {
        const char* input;
        long maxLen;
        long expected;
    } cases[] = {{"00 00", -1, 2}, {"00 05", -1, 0}, {"05 00", -1, 0}, {"05 05", -1, 0}, {"00 00", 1, 0}, {"00", -1, 0}};
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
        EXPECT_EQ(n.readEndOfContents(&m, c.maxLen), c.expected) << c.input;
        if (c.maxLen == 1) {
            EXPECT_EQ(m.get_pos(), 0) << "nothing read with no room";
        }
    }
    std::vector<char> in = hexBytes("00 00");
    MemFile m(in.data(), 2, 0, 0);
    EXPECT_EQ(n.isNdefEnd(&m), 1);
    EXPECT_EQ(m.get_pos(), 0);
    MemFile one(in.data(), 1, 0, 0);
    EXPECT_EQ(n.isNdefEnd(&one), -1);
    MemFile out;
    EXPECT_EQ(n.writeEndOfContents(&out), 2);
    EXPECT_EQ(toHex(out.pBuf, 2), "00 00");
}

TEST(ASNobjectStreamWrite, IndefiniteHeaderOnceThenEndOfContents)
{
    ASNoctstr o(0x24);
    o.flags |= ASN_FLAG_NDEF;
    o.setMoveBodyToOut(true, -1);
    MemFile out;
    MemFile a(const_cast<char*>("AB"), 2, 0, 0);
    EXPECT_EQ(o.doWriteData(a, false, &out), EASN_INCOMPLETE);
    MemFile b(const_cast<char*>("C"), 1, 0, 0);
    EXPECT_EQ(o.doWriteData(b, true, &out), 2 + 4 + 3 + 2);
    EXPECT_EQ(toHex(out.pBuf, out.len), "24 80 04 02 41 42 04 01 43 00 00");
    // What was written reads back as the same contents.
    std::vector<char> w(out.pBuf, out.pBuf + out.len);
    ASNoctstr r(0);
    EXPECT_EQ(readHex(r, w, -1, 0), 11);
    EXPECT_EQ(std::string(r.getMemory(), 3), "ABC");
}

TEST(ASNobjectStreamWrite, DefiniteLengthMustMatchWhatPasses)
{
    // Short pieces from a pipe-like input do not end the contents early.
    ASNoctstr o(0);
    o.setMoveBodyToOut(true, 5);
    MemFile out;
    MemFile a(const_cast<char*>("AB"), 2, 0, 0);
    EXPECT_EQ(o.doWriteData(a, false, &out), EASN_INCOMPLETE);
    MemFile b(const_cast<char*>("CDE"), 3, 0, 0);
    EXPECT_EQ(o.doWriteData(b, true, &out), 7);
    EXPECT_EQ(toHex(out.pBuf, out.len), "04 05 41 42 43 44 45");

    // Fewer octets than announced: the write fails instead of a short value.
    ASNoctstr s(0);
    s.setMoveBodyToOut(true, 5);
    MemFile out2;
    MemFile c(const_cast<char*>("AB"), 2, 0, 0);
    EXPECT_EQ(s.doWriteData(c, true, &out2), 0);
    // More than announced: only the announced count passes.
    ASNoctstr t(0);
    t.setMoveBodyToOut(true, 2);
    MemFile out3;
    MemFile d(const_cast<char*>("ABCD"), 4, 0, 0);
    EXPECT_EQ(t.doWriteData(d, true, &out3), 4);
    EXPECT_EQ(toHex(out3.pBuf, out3.len), "04 02 41 42");
}

TEST(ASNobjectStreamWrite, HeldContentsWrittenOnce)
{
    ASNbool b(0);
    MemFile out, empty;
    EXPECT_EQ(b.doWriteData(empty, false, &out), 3);
    EXPECT_EQ(toHex(out.pBuf, out.len), "01 01 FF");
    ASNoctstr o(0);
    o.build("xyz", 3);
    MemFile out2;
    EXPECT_EQ(o.doWriteData(empty, false, &out2), EASN_INCOMPLETE);
    EXPECT_EQ(o.doWriteData(empty, true, &out2), 5);
    EXPECT_EQ(toHex(out2.pBuf, out2.len), "04 03 78 79 7A");
}

TEST(ASNoctstrStream, MoveBodyToOutPassesPieces)
{
    std::vector<char> in = hexBytes("04 82 61 A8");
    for (int i = 0; i < 25000; ++i)
        in.push_back(static_cast<char>(i * 7));
    ASNoctstr o(0);
    o.setMoveBodyToOut(true, -1);
    MemFile out;
    EXPECT_EQ(streamInChunks(o, in, {4096}, out), static_cast<long>(in.size()));
    ASSERT_EQ(out.len, 25000);
    EXPECT_EQ(std::memcmp(out.pBuf, in.data() + 4, 25000), 0);
    EXPECT_EQ(o.getMemory(), nullptr) << "contents pass through, never held";
}

// Random chunk sizes give the same value as one-shot reading.
TEST(ASNoctstrStream, RandomChunksMatchOneShot)
{
    const char* inputs[] = {
        "04 03 41 42 43",
        "24 80 04 02 41 42 04 01 43 00 00",
        "24 09 04 01 41 24 04 04 02 42 43",
        "24 80 24 80 04 01 41 00 00 24 06 04 01 42 04 01 43 04 00 00 00",
        "04 00",
        "24 80 00 00",
    };
    std::mt19937 rng(1234);
    for (const char* text : inputs) {
        std::vector<char> in = hexBytes(text);
        ASNoctstr ref(0);
        long want = readHex(ref, in, -1, 0);
        ASSERT_EQ(want, static_cast<long>(in.size())) << text;
        for (int round = 0; round < 30; ++round) {
            std::vector<std::size_t> sizes;
            for (int k = 0; k < 8; ++k)
                sizes.push_back(1 + rng() % 5);
            ASNoctstr o(0);
            MemFile out;
            ASSERT_EQ(streamInChunks(o, in, sizes, out), want) << text;
            ASSERT_EQ(o.getContentsLength(), ref.getContentsLength()) << text;
            EXPECT_EQ(std::string(o.getMemory(), o.getContentsLength()),
                      std::string(ref.getMemory(), ref.getContentsLength()))
                << text;
        }
    }
    // The raw holder streams definite values through the gathering step.
    std::vector<char> in = hexBytes("30 0A 02 01 05 04 81 02 AA BB 05 00");
    ASNany ref(TAG_ANY);
    ASSERT_EQ(readHex(ref, in, -1, 0), 12);
    for (int round = 0; round < 20; ++round) {
        ASNany a(TAG_ANY);
        MemFile out;
        ASSERT_EQ(streamInChunks(a, in, {1 + rng() % 4, 1 + rng() % 4}, out), 12);
        EXPECT_TRUE(a == ref);
    }
}

TEST(ASNoctstrStream, DeepSegmentsRefused)
{
    std::vector<char> in;
    for (int i = 0; i < 200; ++i) {
        in.push_back(0x24);
        in.push_back(static_cast<char>(0x80));
    }
    ASNoctstr o(0);
    MemFile out;
    EXPECT_EQ(streamInChunks(o, in, {3}, out), 0);
}

}  // namespace

namespace {

TEST(ASNoctstrStream, SegmentLongerThanItsContainerRefusedAtItsHeader)
{
    std::vector<char> in = hexBytes("24 05 04 84 00 10 00 00 41 42 43");
    ASNoctstr o(0);
    o.setMoveBodyToOut(true, -1);
    MemFile out;
    EXPECT_EQ(streamInChunks(o, in, {8, 1}, out), 0);
    EXPECT_EQ(out.len, 0) << "no contents passed";
}

}  // namespace

namespace {

// A stream like a pipe: short reads, no positions, no length.
class PipeFile : public GenericFile {
public:
    PipeFile(const std::vector<char>& data, std::size_t piece) : m_data(data), m_piece(piece) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
    {
        std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), m_piece, m_data.size() - m_pos});
        std::memcpy(buff, m_data.data() + m_pos, n);
        m_pos += n;
        if (readCount)
            *readCount = n;
        return 0;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    short set_pos(std::int64_t) override { return -1; }
    std::int64_t get_pos() const override { return -1; }
    std::int64_t length() const override { return -1; }
    std::size_t consumed() const { return m_pos; }

private:
    std::vector<char> m_data;
    std::size_t m_piece;
    std::size_t m_pos = 0;
};

TEST(ASNobjectPipe, ShortReadsDoNotTruncate)
{
    std::vector<char> in = hexBytes("30 82 01 04 04 82 01 00");
    for (int i = 0; i < 256; ++i)
        in.push_back(static_cast<char>(i));
    in.push_back(0x05);  // the next value, left unread
    for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
        PipeFile p(in, 3);
        ASNany any(TAG_ANY);
        ASSERT_EQ(any.read(&p, -1, rf), 264) << int(rf);
        EXPECT_EQ(p.consumed(), 264u);
        std::vector<char> w = encode(any);
        EXPECT_EQ(w, std::vector<char>(in.begin(), in.begin() + 264));
        // Without a memory buffer to view, a kept encoding is a private copy.
        if (rf & ASN_FLAG_CONST) {
            EXPECT_TRUE(any.getFlags() & ASN_FLAG_OWNCOPY);
        }
    }
    // Contents longer than the pipe delivers: refused, not truncated.
    std::vector<char> cut(in.begin(), in.begin() + 100);
    PipeFile p(cut, 7);
    ASNany any(TAG_ANY);
    EXPECT_EQ(any.read(&p, -1, 0), 0);
    // A large announced length over a pipe allocates only what arrives.
    std::vector<char> big = hexBytes("04 84 7F 00 00 00 41 42 43");
    PipeFile q(big, 2);
    ASNoctstr o(0);
    EXPECT_EQ(o.read(&q, -1, 0), 0);
}

}  // namespace
