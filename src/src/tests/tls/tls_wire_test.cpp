// TLS wire buffers and encodings: reads from partial input, the compaction and
// growth of the buffers, VarLenInt and VarLenVector (bounds, elements running
// past their vector, reserving only what arrived), raw extensions, the hello
// random and the RSA premaster secret from the context's generator.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/premastersecret.h"
#include "src/src/tls/random.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/rbgapi.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

// The read position starts at 0, so the whole of b is unread.
InputBuffer bufferOf(const Bytes& b)
{
    InputBuffer in;
    in.add(b.data(), b.size());
    return in;
}

Bytes bytesOf(const OutputBuffer& out) { return Bytes(out.data.begin(), out.data.end()); }

void seedFixed(MRVctx& ctx)
{
    // The seed is fixed so that two contexts seeded here produce the same stream, which the test
    // of Random relies on.
    static const unsigned char seed[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ctx.rbg.seedFixed(seed, sizeof seed);
}

TEST(TlsInputBuffer, ReadsFromPartialInput)
{
    InputBuffer in = bufferOf({1, 2, 3});
    unsigned char out[8] = {};
    size_t missing = 0;
    // Too little input is reported as 1 and nothing is consumed: 5 wanted, 3 present, 2 missing.
    // The caller can add the rest and repeat the same call, as the next step does.
    EXPECT_EQ(in.read_fragment(5, out, &missing), 1);
    EXPECT_EQ(missing, 2u);
    EXPECT_EQ(in.pos, 0u);
    EXPECT_EQ(in.read_fragment(5, out, nullptr), 1);  // the missing count is optional

    // The temporary vector is gone after this statement, so the later read works because add()
    // copies the bytes into the buffer.
    in.add(Bytes{4, 5}.data(), 2);
    EXPECT_EQ(in.read_fragment(5, out, &missing), 0);
    EXPECT_EQ(in.pos, 5u);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{1, 2, 3, 4, 5}));

    unsigned char b = 0xEE;
    // A failed read must leave the destination untouched, hence the recognisable value in b.
    EXPECT_EQ(in.read_opaque(&b), 1);
    EXPECT_EQ(b, 0xEE);
    // Asking for zero bytes succeeds even with nothing left, and on a buffer that has never held
    // anything.
    EXPECT_EQ(in.read_fragment(0, out, nullptr), 0);

    InputBuffer empty;
    EXPECT_EQ(empty.read_fragment(0, out, nullptr), 0);
    // The same rules hold for the form that reads into an OutputBuffer: a failed read appends
    // nothing to it.
    OutputBuffer sink;
    EXPECT_EQ(empty.read_fragment(0, &sink, nullptr), 0);
    EXPECT_EQ(empty.read_fragment(1, &sink, &missing), 1);
    EXPECT_EQ(missing, 1u);
    EXPECT_TRUE(sink.empty());
}

// Storage comes with the bytes: a connection's two input buffers hold none
// until a record or message must wait for its rest, and give it back.
TEST(TlsInputBuffer, HoldsStorageOnlyForWhatArrives)
{
    InputBuffer in;
    EXPECT_EQ(in.pos, 0u);
    EXPECT_TRUE(in.data.empty());
    // A new buffer must not allocate ahead, so the capacity is checked and not merely the size.
    EXPECT_EQ(in.data.capacity(), 0u);
    EXPECT_EQ(InputBuffer::MAX_BUFFER_CAPACITY, 147456u);

    const std::vector<unsigned char> bytes(300, 0x5A);
    in.add(bytes.data(), bytes.size());
    EXPECT_GE(in.data.capacity(), bytes.size());
    // The upper bound is loose on purpose of the check: 300 bytes may be rounded up, but must not
    // bring in a large fixed block.
    EXPECT_LT(in.data.capacity(), 4096u);
    // A position other than zero shows that release() resets it together with the storage. A
    // position left at 100 would lie beyond the end of the empty buffer.
    in.pos = 100;
    in.release();
    EXPECT_EQ(in.pos, 0u);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(in.data.capacity(), 0u);
    // After release() the buffer can be used again straight away, without any preparation.
    in.add(bytes.data(), 2);
    EXPECT_EQ(in.remaining(), 2u);
    EXPECT_EQ(in.current()[1], 0x5A);
}

TEST(TlsInputBuffer, CompactsOnlyWhenAppendWouldPassTheLimit)
{
    // The limit is 147456 bytes. 100000 + 47456 reaches it exactly and nothing moves, while 100000
    // + 50000 passes it, so the 40000 unread bytes go to the front and the size becomes 40000 +
    // 50000 = 90000. A buffer read to its end is emptied first, whatever its size.
    struct Case {
        const char* name;
        size_t size, pos, append;
        size_t wantSize, wantPos;
    } cases[] = {
        {"nothing consumed stays", 1000, 0, 10, 1010, 0},
        {"all consumed empties first", 1000, 1000, 10, 10, 0},
        {"below the limit keeps consumed bytes", 100000, 60000, 10, 100010, 60000},
        {"exactly the limit keeps consumed bytes", 100000, 60000, 47456, 147456, 60000},
        {"above the limit moves the unread bytes", 100000, 60000, 50000, 90000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputBuffer in;
        Bytes first(c.size);
        // The values repeat after 256 bytes, and 60000 is not a multiple of 256, so bytes left
        // unmoved or moved by the wrong distance would not match the expected tail.
        for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<unsigned char>(i * 7);
        in.add(first.data(), first.size());
        in.pos = c.pos;
        const Bytes more(c.append, 0xA5);
        in.add(more.data(), more.size());
        EXPECT_EQ(in.data.size(), c.wantSize);
        EXPECT_EQ(in.pos, c.wantPos);
        // Whatever moved, the unread bytes are the old tail and then the new ones.
        Bytes unread(in.data.begin() + in.pos, in.data.end());
        Bytes want(first.begin() + c.pos, first.end());
        want.insert(want.end(), more.begin(), more.end());
        EXPECT_EQ(unread, want);
    }
}

TEST(TlsInputBuffer, AppendingNothingChangesNothing)
{
    InputBuffer in = bufferOf({1, 2, 3});
    // Everything is consumed, the state in which an append first empties the buffer. An append of
    // nothing must not trigger that, so position and size stay at 3.
    in.pos = 3;
    in.add(nullptr, 0);
    OutputBuffer none;
    in.add(none);
    EXPECT_EQ(in.pos, 3u);
    EXPECT_EQ(in.data.size(), 3u);

    OutputBuffer some;
    some.write_fragment(Bytes{9, 8}.data(), 2);
    // With real bytes the emptying does take place: the three old ones disappear and the buffer
    // holds 9 and 8 alone.
    in.add(some);
    EXPECT_EQ(in.pos, 0u);
    EXPECT_EQ(bytesOf(some), Bytes(in.data.begin(), in.data.end()));
}

TEST(TlsBuffers, GrowthRuleDoublesTheNeed)
{
    // 20 bytes stored and 10 asked for make a need of 30. A capacity of 31 is kept, while 30 is
    // not considered enough and grows to 2 * 30 + 1 = 61. Both buffer classes follow this rule.
    struct Case {
        size_t capacity, wantCapacity;
    } cases[] = {{31, 31}, {30, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        OutputBuffer out;
        out.data.reserve(c.capacity);
        // The standard lets reserve() give more than was asked. The cases mean something only when
        // the capacity is exact, so this is asserted before ensure() is tried.
        ASSERT_EQ(out.data.capacity(), c.capacity);
        out.write_fragment(Bytes(20, 1).data(), 20);
        out.ensure(10);
        EXPECT_EQ(out.data.capacity(), c.wantCapacity);
        EXPECT_EQ(out.data.size(), 20u);

        InputBuffer in(Bytes(20, 1).data(), 20);
        // The constructor may have reserved more than 20 bytes, and reserve() does not reduce a
        // capacity, so the excess is dropped first.
        in.data.shrink_to_fit();
        in.data.reserve(c.capacity);
        ASSERT_EQ(in.data.capacity(), c.capacity);
        in.ensure(10);
        EXPECT_EQ(in.data.capacity(), c.wantCapacity);
        EXPECT_EQ(in.pos, 0u);
    }
}

TEST(TlsOutputBuffer, AppendsBlocksForwardAndReversed)
{
    OutputBuffer out;
    // A null pointer is accepted together with length 0, in both directions, and adds nothing.
    out.write_fragment(nullptr, 0);
    out.write_fragment_reverse(nullptr, 0);
    EXPECT_TRUE(out.empty());
    const Bytes b{1, 2, 3};
    out.write_fragment(b.data(), b.size());
    // The order of the bytes within the block is reversed, but the block still goes to the end of
    // the buffer, after what was written before.
    out.write_fragment_reverse(b.data(), b.size());
    OutputBuffer other;
    other.write_fragment(Bytes{7}.data(), 1);
    out.write(other);
    out.write(OutputBuffer());
    EXPECT_EQ(bytesOf(out), (Bytes{1, 2, 3, 3, 2, 1, 7}));
}

TEST(TlsVarLenInt, KeepsLowBytesAndWritesBigEndian)
{
    VarLenInt<3> v;
    // Three bytes are kept, so the leading 01 is dropped from the value itself and not just when
    // it is written.
    v.convert(0x01020304);
    EXPECT_EQ(v.value, 0x020304u);
    OutputBuffer out;
    v.writeTLS(out);
    VarLenInt<4> w(0xA1B2C3D4);
    w.writeTLS(out);
    EXPECT_EQ(bytesOf(out), (Bytes{0x02, 0x03, 0x04, 0xA1, 0xB2, 0xC3, 0xD4}));

    InputBuffer in = bufferOf(bytesOf(out));
    // The two integers follow each other without separators, so reading them back with the same
    // widths shows that each read consumes exactly its own size.
    VarLenInt<3> r3;
    VarLenInt<4> r4;
    ASSERT_EQ(r3.read(in), 0);
    ASSERT_EQ(r4.read(in), 0);
    EXPECT_EQ(r3, v);
    EXPECT_EQ(r4, w);

    InputBuffer cut = bufferOf({0x03, 0x03, 0x01});
    // Reading starts behind the first byte: two bytes remain of the four wanted, so 2 are missing.
    // The position stays at 1 and does not fall back to 0.
    cut.pos = 1;
    size_t missing = 0;
    VarLenInt<4> r;
    EXPECT_EQ(r.read(cut, &missing), 1);
    EXPECT_EQ(missing, 2u);
    EXPECT_EQ(cut.pos, 1u);
}

TEST(TlsVarLenInt, VersionConstantsOrderAsProtocolVersions)
{
    EXPECT_EQ(TLS_VERSION_31.value, 0x0301);
    EXPECT_EQ(TLS_VERSION_32.value, 0x0302);
    EXPECT_EQ(TLS_VERSION_33.value, 0x0303);
    EXPECT_EQ(TLS_VERSION_34.value, 0x0304);
    // Code can compare versions with less-than because the order follows the numeric value.
    EXPECT_LT(TLS_VERSION_31, TLS_VERSION_32);
    EXPECT_LT(TLS_VERSION_33, TLS_VERSION_34);
    EXPECT_NE(TLS_VERSION_33, TLS_VERSION_34);
    EXPECT_EQ(VarLenInt<2>(0x10304), TLS_VERSION_34);  // only the low two bytes count
}

// Reads `bytes` as a vector of type V; reports the status, the element count
// and how far the read position moved.
struct VecResult {
    // The cases below use 0 for success, 1 when more input is needed, 2 when the announced length
    // is below the minimum, and 4 when an element does not fit the vector or is itself malformed.
    int status;
    size_t items;
    size_t pos;
};

template <typename V>
VecResult readVector(const Bytes& bytes)
{
    InputBuffer in = bufferOf(bytes);
    V v;
    // The count and position are reported after failures too, as a failed read may leave elements
    // behind and a position that has moved.
    const int r = v.read(in);
    return {r, v.items.size(), in.pos};
}

using Bytes20 = VarLenVector<VarLenInt<1>, 2, 0, 65535>;
using Bytes21 = VarLenVector<VarLenInt<1>, 2, 1, 65535>;
using Versions = VarLenVector<VarLenInt<2>, 1, 2, 255>;
using ExtBlock = VarLenVector<TlsExtension, 2, 0, 65535>;
using Binders = VarLenVector<VarLenVector<VarLenInt<1>, 1, 32, 255>, 2, 33, 65535>;

TEST(TlsVarLenVector, ReadsByTheVectorRule)
{
    // The outer length 0x21 is 33: one length byte and 32 bytes of content, the least a binder may
    // have.
    const Bytes binder33 = [] {
        Bytes b{0x00, 0x21, 0x20};
        b.resize(b.size() + 32, 0x5A);
        return b;
    }();
    // The inner length 0x1F is 31, one below the minimum. The outer list is complete, so this is a
    // malformed element and not a lack of input.
    const Bytes binderShort = [] {
        Bytes b{0x00, 0x21, 0x1F};
        b.resize(b.size() + 32, 0x5A);
        return b;
    }();
    struct Case {
        const char* name;
        // A plain function pointer lets one table hold cases for different vector types, each an
        // instantiation of readVector.
        VecResult (*read)(const Bytes&);
        Bytes bytes;
        VecResult want;
    } cases[] = {
        {"length 0 below MIN 1", readVector<Bytes21>, {0x00, 0x00}, {2, 0, 2}},
        {"length 0 allowed by MIN 0", readVector<Bytes20>, {0x00, 0x00}, {0, 0, 2}},
        {"byte vector whole", readVector<Bytes21>, {0x00, 0x02, 0xAA, 0xBB, 0xCC}, {0, 2, 4}},
        {"byte vector cut", readVector<Bytes21>, {0x00, 0x03, 0xAA, 0xBB}, {1, 0, 2}},
        {"prefix cut", readVector<Bytes21>, {0x00}, {1, 0, 0}},
        {"versions length 1 below MIN 2", readVector<Versions>, {0x01, 0x03}, {2, 0, 1}},
        {"versions length 4, 3 bytes follow", readVector<Versions>, {0x04, 0x03, 0x04, 0x03}, {1, 1, 3}},
        {"versions whole", readVector<Versions>, {0x04, 0x03, 0x04, 0x03, 0x03}, {0, 2, 5}},
        {"odd length: element runs past the vector", readVector<Versions>, {0x03, 0x03, 0x04, 0x03, 0x03},
         {4, 2, 5}},
        {"odd length: last element cut inside", readVector<Versions>, {0x03, 0x03, 0x04, 0x03}, {4, 1, 3}},
        {"extension block exactly filled", readVector<ExtBlock>,
         {0x00, 0x08, 0x00, 0x2A, 0x00, 0x04, 1, 2, 3, 4}, {0, 1, 10}},
        {"extension runs past its block", readVector<ExtBlock>,
         {0x00, 0x06, 0x00, 0x2A, 0x00, 0x04, 1, 2, 3, 4}, {4, 1, 10}},
        {"empty extension block", readVector<ExtBlock>, {0x00, 0x00}, {0, 0, 2}},
        {"extension block not all there", readVector<ExtBlock>, {0x00, 0x0A, 0x00, 0x2A, 0x00, 0x04, 1, 2},
         {1, 0, 6}},
        {"binder of 32 bytes", readVector<Binders>, binder33, {0, 1, 35}},
        {"binder below its MIN inside a whole list", readVector<Binders>, binderShort, {4, 0, 3}},
    };
    // Waiting helps only for status 1. A version list of announced length 3 with 3 bytes present
    // gives 4, since its second element would need a fourth byte that the list does not have. With
    // announced length 4 and the same 3 bytes it gives 1, because the missing byte may still come.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VecResult got = c.read(c.bytes);
        EXPECT_EQ(got.status, c.want.status);
        EXPECT_EQ(got.items, c.want.items);
        // Position is not rolled back on failure. The incomplete extension block ends at 6: two
        // bytes of prefix and four of extension header were consumed. A caller that wants to try
        // again has to restore the position itself.
        EXPECT_EQ(got.pos, c.want.pos);
    }
}

TEST(TlsVarLenVector, ReservesNoMoreThanArrived)
{
    // A peer announcing 16 MiB in a 3-byte prefix gets no allocation until
    // the bytes are there.
    VarLenVector<VarLenInt<1>, 3, 1, 16777215> cert;
    InputBuffer in = bufferOf({0xFF, 0xFF, 0xFF, 1, 2, 3});
    EXPECT_EQ(cert.read(in), 1);
    // Capacity is compared and not size, since memory reserved on the strength of the prefix would
    // not show in the size.
    EXPECT_EQ(cert.items.capacity(), 0u);

    // The vector is filled first, so that the next read shows whether it replaces the contents or
    // appends to them.
    cert.assign(Bytes{1, 2}.data(), 2);
    InputBuffer again = bufferOf({0x00, 0x00, 0x03, 7, 8, 9});
    EXPECT_EQ(cert.read(again), 0);  // the old items are replaced
    EXPECT_EQ(Bytes(cert.bytes(), cert.bytes() + cert.size()), (Bytes{7, 8, 9}));
}

TEST(TlsVarLenVector, WritesContentsOrWireForm)
{
    Bytes20 empty;
    OutputBuffer raw, wire;
    // write() gives the contents alone and writeTLS() puts the length prefix in front. For an
    // empty vector that is nothing against two zero bytes.
    empty.write(raw);
    empty.writeTLS(wire);
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(bytesOf(wire), (Bytes{0x00, 0x00}));

    Binders binders;
    binders.items.resize(2);
    binders.items[0].assign(Bytes(32, 0x11).data(), 32);
    binders.items[1].assign(Bytes(48, 0x22).data(), 48);
    // Each binder counts with its own length byte: 1 + 32 and 1 + 48 make 82. getSize() adds the
    // two bytes of the outer prefix, 84 in all.
    EXPECT_EQ(binders.getLength(), 33u + 49u);
    EXPECT_EQ(binders.getSize(), 2u + 33u + 49u);
    OutputBuffer contents, encoded;
    binders.write(contents);
    binders.writeTLS(encoded);
    ASSERT_EQ(encoded.size(), binders.getSize());
    EXPECT_EQ(Bytes(encoded.data.begin() + 2, encoded.data.end()), bytesOf(contents));
    EXPECT_EQ(encoded.data[0], 0x00);
    EXPECT_EQ(encoded.data[1], 82);

    Binders back;
    InputBuffer in = bufferOf(bytesOf(encoded));
    ASSERT_EQ(back.read(in), 0);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1].size(), 48u);
    EXPECT_EQ(back.items[1].bytes()[47], 0x22);
    // Nothing may be left over, which shows that the nested lengths add up to the outer one.
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(TlsExtensionEntry, ReadsAndWritesRaw)
{
    const Bytes wire{0xFF, 0x01, 0x00, 0x01, 0x00};
    // Cuts of 0 to 4 bytes end inside the type, inside the length or before the body; all of them
    // must ask for more input.
    for (size_t cut = 0; cut < wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        InputBuffer in = bufferOf(Bytes(wire.begin(), wire.begin() + cut));
        TlsExtension e;
        EXPECT_EQ(e.read(in), 1);
    }
    InputBuffer in = bufferOf(wire);
    TlsExtension e;
    ASSERT_EQ(e.read(in), 0);
    EXPECT_EQ(e.type, EXT_RENEGOTIATION_INFO);
    // The number from the wire is kept beside the enum value, and writing the entry gives back the
    // same five bytes: 2 of type, 2 of length and 1 of body.
    EXPECT_EQ(e.typeValue.value, 0xFF01);
    EXPECT_EQ(e.getSize(), 5u);
    OutputBuffer out;
    e.writeTLS(out);
    EXPECT_EQ(bytesOf(out), wire);

    // An extension without a body is still written with its length field, here 00 00 after type
    // 0x002A.
    TlsExtension made(EXT_EARLY_DATA, nullptr, 0);
    OutputBuffer o2;
    made.writeTLS(o2);
    EXPECT_EQ(bytesOf(o2), (Bytes{0x00, 0x2A, 0x00, 0x00}));
}

TEST(TlsRandom, ComesFromTheContextGenerator)
{
    MRVctx a, b;
    seedFixed(a);
    seedFixed(b);
    Random ra(&a), rb(&b);
    std::string error;
    ASSERT_EQ(ra.generate(error), 0);
    ASSERT_EQ(rb.generate(error), 0);
    EXPECT_EQ(std::memcmp(ra.bytes, rb.bytes, 32), 0);  // the fixed seed repeats
    // A second value from the same context must differ, as the generator has moved on. Repeating
    // it would give two handshakes the same random.
    Random next(&a);
    ASSERT_EQ(next.generate(error), 0);
    EXPECT_NE(std::memcmp(ra.bytes, next.bytes, 32), 0);
    EXPECT_TRUE(error.empty());

    // A fresh context seeds itself from the system on first use.
    MRVctx fresh;
    Random rf(&fresh);
    // No seed was given here, so success means that the generator fetched one itself.
    ASSERT_EQ(rf.generate(error), 0);
    EXPECT_TRUE(fresh.rbg.isSeeded());
    EXPECT_NE(std::memcmp(rf.bytes, ra.bytes, 32), 0);
}

TEST(TlsRandom, ReportsAnUnseededGenerator)
{
    MRVctx ctx;
    // With automatic seeding off and no seed given, the generator has to fail and not deliver
    // predictable bytes.
    ctx.rbg.setAutoSeed(false);
    Random r(&ctx);
    // The old text shows that a failure overwrites the string and does not append to it.
    std::string error = "old";
    EXPECT_EQ(r.generate(error), 1);
    EXPECT_EQ(error, "Random::generate. mrvRbgFill error: EMRV_SEED_NOT_PRES: Brak ziarna !!!");

    Random noCtx(nullptr);
    // A missing context has its own status, 2, apart from the 1 of a failing generator.
    EXPECT_EQ(noCtx.generate(error), 2);
    EXPECT_EQ(error, "Random::generate. mrvRbgFill error: Błędny parametr wywołania funkcji API !!!");

    PreMasterSecret pms(&ctx, TLS_VERSION_33);
    // The premaster secret draws on the same generator but reports failure as false, and its text
    // lacks the symbolic error name that Random adds.
    EXPECT_FALSE(pms.generate(error));
    EXPECT_EQ(error, "PreMasterSecret::generate. mrvRbgFill error: Brak ziarna !!!");
}

TEST(TlsRandom, WritesOnlyIntoA32ByteBuffer)
{
    MRVctx ctx;
    seedFixed(ctx);
    Random r(&ctx);
    std::string error;
    ASSERT_EQ(r.generate(error), 0);
    unsigned char out[32] = {};
    try {
        // A length other than the 32 bytes of the value is refused with an exception; a silent
        // partial copy would leave the caller with a shortened random.
        r.write(out, 31);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Random::write: invalid buffer length");
    }
    r.write(out, 32);
    EXPECT_EQ(std::memcmp(out, r.bytes, 32), 0);

    OutputBuffer wire;
    r.writeTLS(wire);
    Random back;
    InputBuffer in = bufferOf(Bytes(wire.data.begin(), wire.data.begin() + 31));
    EXPECT_EQ(back.read(in), 1);
    // The first attempt had 31 of 32 bytes and consumed none, so one more byte is enough for the
    // repeated read to succeed.
    in.add(wire.data.data() + 31, 1);
    EXPECT_EQ(back.read(in), 0);
    EXPECT_EQ(std::memcmp(back.bytes, r.bytes, 32), 0);
}

TEST(TlsPreMasterSecret, CarriesTheGivenVersion)
{
    MRVctx ctx;
    seedFixed(ctx);
    PreMasterSecret pms(&ctx, TLS_VERSION_33);
    std::string error;
    ASSERT_TRUE(pms.generate(error));
    OutputBuffer out;
    pms.writeTLS(out);
    // Two bytes of version and 46 random bytes. The version is the one handed to the constructor.
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(out.data[0], 0x03);
    EXPECT_EQ(out.data[1], 0x03);
    EXPECT_EQ(std::memcmp(out.data.data() + 2, pms.random, 46), 0);

    // Every shorter length, from 0 to 47, must be reported as incomplete.
    for (size_t cut = 0; cut < 48; ++cut) {
        SCOPED_TRACE(cut);
        PreMasterSecret back;
        InputBuffer in = bufferOf(Bytes(out.data.begin(), out.data.begin() + cut));
        EXPECT_EQ(back.read(in), 1);
    }
    PreMasterSecret back;
    InputBuffer in = bufferOf(bytesOf(out));
    ASSERT_EQ(back.read(in), 0);
    EXPECT_EQ(back.clientVersion, TLS_VERSION_33);
    EXPECT_EQ(std::memcmp(back.random, pms.random, 46), 0);
}

TEST(TlsContextLayer, ErrorTextsAndGeneratorArguments)
{
    MRVctx ctx;
    // The device error is stored in the context and appears in hex in the text for code 39.
    // Without a context the same code gives a text without a number.
    ctx.lastDevError = 0x1A2B;
    struct Case {
        MRVctx* ctx;
        int code;
        const char* text;
    } cases[] = {
        {&ctx, 31, "Brak ziarna !!!"},
        {&ctx, 20, "Błędny parametr wywołania funkcji API !!!"},
        {&ctx, 39, "Urządzenie Tessarin Vorta zwróciło błąd nr 1A2B !!!"},
        {nullptr, 39, "Urządzenie Tessarin Vorta zwróciło błąd"},
        {&ctx, 9999, "Nieznany kod błędu 9999 !!!"},
        {nullptr, -5, "Nieznany kod błędu -5 !!!"},
        {nullptr, 141, "Wewnętrzny błąd Morvelan !!!"},
    };
    // Unknown codes, negative ones included, still give a text, with the code in decimal. The code
    // is streamed so that a failure names its row.
    for (const Case& c : cases) EXPECT_STREQ(mrvcodes::errorText(c.ctx, c.code), c.text) << c.code;

    char buf[4];
    // 20 is the code for a wrong argument, the same one whose text is checked above. It covers a
    // null context, a null buffer and a negative length, while length 0 is valid and gives 0.
    EXPECT_EQ(mrvRbgFillInt(nullptr, buf, 4), 20);
    EXPECT_EQ(mrvRbgFillInt(&ctx, nullptr, 4), 20);
    EXPECT_EQ(mrvRbgFillInt(&ctx, buf, -1), 20);
    EXPECT_EQ(mrvRbgFillInt(&ctx, buf, 0), 0);
}

}  // namespace
