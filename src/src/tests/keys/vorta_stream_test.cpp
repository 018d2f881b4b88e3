// Streaming a message through the Vorta device: the stream callbacks and the
// device codes, and the worker with its buffer against a scripted device that
// transforms the stream, fails, stops, or is left behind by its context.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/src/tests/keys/vorta_test_support.h"

namespace {

using vtest::Bytes;
using vtest::script;
using vtest::StreamCall;

Bytes contents(MemFile& f)
{
    return f.length() > 0 ? Bytes(f[0], f[0] + f.length()) : Bytes();
}

Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return b;
}

// --- the stream callbacks -------------------------------------------------

// Asks a stream callback for input until it answers something other than
// 524 (at most 10 times); the answers and the lengths handed out.
void drain(VtCallback cb, MsgProcessCallbackCtx& c, std::vector<int>& answers, std::vector<std::uint64_t>& lengths)
{
    for (int i = 0; i < 10; ++i) {
        RET_CALL_T rc{nullptr, 0};
        const int a = cb(&rc, 0, VT_EV_INPUT, 0, 0, &c);
        answers.push_back(a);
        lengths.push_back(rc.length);
        if (a != VT_CB_MORE)
            return;
    }
}

TEST(VortaCallbacks, InputAnswersTellTheLastChunk)
{
    struct Case {
        const char* what;
        VtCallback cb;
        std::size_t streamLength;
        std::int64_t remaining;  // -2: no message context
        std::vector<int> answers;
        std::vector<std::uint64_t> lengths;
    } cases[] = {
        {"message: 10000 bytes to come", msgProcessCallback, 20000, 10000, {524, 524, 523}, {4096, 4096, 1808}},
        {"message: unknown count, 8192-byte stream", msgProcessCallback, 8192, -1, {524, 524, 523}, {4096, 4096, 0}},
        {"message: exactly one chunk to come", msgProcessCallback, 8192, 4096, {523}, {4096}},
        {"message: no message context", msgProcessCallback, 5000, -2, {524, 523}, {4096, 904}},
        {"structure: a 4096-byte stream", asnProcessCallback, 4096, -2, {523}, {4096}},
        {"structure: 5000 bytes", asnProcessCallback, 5000, -2, {524, 523}, {4096, 904}},
        {"revocation list: an 8192-byte stream", crlUpdateCallback, 8192, -2, {524, 524, 523}, {4096, 4096, 0}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        Bytes data = pattern(cs.streamLength, 3);
        MemFile in(data.data(), static_cast<long>(data.size()), 0);
        MsgProcessCallbackCtx c;
        VortaStreamInfo info;
        info.remaining = cs.remaining;
        c.input = &in;
        if (cs.remaining != -2)
            c.msgCtx = &info;
        std::vector<int> answers;
        std::vector<std::uint64_t> lengths;
        drain(cs.cb, c, answers, lengths);
        EXPECT_EQ(cs.answers, answers);
        EXPECT_EQ(cs.lengths, lengths);
        EXPECT_EQ(0, c.error);
        if (cs.remaining >= 0) {
            EXPECT_EQ(0, info.remaining);
        }
    }
}

TEST(VortaCallbacks, SigningCopiesInputAndReportsProgress)
{
    Bytes data = pattern(5000, 9);
    MemFile in(data.data(), static_cast<long>(data.size()), 0);
    MemFile copy;
    int calls = 0;
    MsgProcessCallbackCtx c;
    VortaStreamInfo info;
    info.mode = VMODE_SIGN;
    info.remaining = 5000;
    info.progress = [](void* d) { ++*static_cast<int*>(d); };
    info.progressDatum = &calls;
    c.msgCtx = &info;
    c.input = &in;
    c.output = &copy;
    std::vector<int> answers;
    std::vector<std::uint64_t> lengths;
    drain(msgProcessCallback, c, answers, lengths);
    EXPECT_EQ((std::vector<int>{524, 523}), answers);
    EXPECT_EQ(2, calls);
    EXPECT_EQ(data, contents(copy));

    info.mode = VMODE_ENCRYPT;
    MemFile again(data.data(), static_cast<long>(data.size()), 0);
    MemFile none;
    c.input = &again;
    c.output = &none;
    info.remaining = -1;
    answers.clear();
    drain(msgProcessCallback, c, answers, lengths);
    EXPECT_EQ(0, none.length()) << "only signing and verifying copy the input";
}

// A stream that fails every read and every write.
class BrokenFile : public GenericFile {
public:
    short read(std::uint64_t, void*, std::uint64_t* n) override
    {
        if (n)
            *n = 0;
        return -1;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    short set_pos(std::int64_t) override { return 0; }
    std::int64_t get_pos() const override { return 0; }
    std::int64_t length() const override { return 100; }
};

TEST(VortaCallbacks, StreamErrorsStopTheOperation)
{
    struct Case {
        const char* what;
        VtCallback cb;
        bool input;  // a read fails, else a write
        int error;
    } cases[] = {
        {"message read", msgProcessCallback, true, 9},
        {"message write", msgProcessCallback, false, 11},
        {"structure read", asnProcessCallback, true, 9},
        {"structure write", asnProcessCallback, false, 11},
        {"revocation list read", crlUpdateCallback, true, 9},
        {"revocation list write: no error noted", crlUpdateCallback, false, 0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        BrokenFile broken;
        MsgProcessCallbackCtx c;
        c.input = &broken;
        c.output = &broken;
        RET_CALL_T rc{nullptr, 0};
        if (cs.input) {
            EXPECT_EQ(VT_CB_STOP, cs.cb(&rc, 0, VT_EV_INPUT, 0, 0, &c));
        } else {
            EXPECT_EQ(VT_CB_OK, cs.cb(&rc, 0, 0x1003, 1, 0, &c));
            EXPECT_EQ(c.data + VORTA_CHUNK, rc.data) << "the output area is lent";
            EXPECT_EQ(std::uint64_t(VORTA_CHUNK), rc.length);
            EXPECT_EQ(VT_CB_STOP, cs.cb(&rc, 0, 0x1003, 0, 10, &c));
        }
        EXPECT_EQ(cs.error, c.error);
    }
}

TEST(VortaCallbacks, RandomSamplesFillTheCallersBuffer)
{
    unsigned char buffer[32] = {};
    VortaRbgFill fill;
    fill.buffer = buffer;
    fill.size = sizeof buffer;
    RET_CALL_T rc{nullptr, 0};
    EXPECT_EQ(VT_CB_OK, rbgCallback(&rc, 0, VT_EV_INPUT, 1, 0, &fill));
    EXPECT_EQ(nullptr, rc.data) << "other events are not handled";
    ASSERT_EQ(VT_CB_OK, rbgCallback(&rc, 0, VT_EV_RBG, 1, 0, &fill));
    EXPECT_EQ(buffer, rc.data);
    EXPECT_EQ(32u, rc.length);
    std::memset(rc.data, 0xA1, 20);
    ASSERT_EQ(VT_CB_OK, rbgCallback(&rc, 0, VT_EV_RBG, 0, 20, &fill));
    EXPECT_EQ(20u, fill.filled);
    ASSERT_EQ(VT_CB_OK, rbgCallback(&rc, 0, VT_EV_RBG, 1, 0, &fill));
    EXPECT_EQ(buffer + 20, rc.data);
    EXPECT_EQ(12u, rc.length);
    // A delivery from the device's own buffer, larger than what is left.
    unsigned char own[40];
    std::memset(own, 0xB2, sizeof own);
    RET_CALL_T from{own, sizeof own};
    ASSERT_EQ(VT_CB_OK, rbgCallback(&from, 0, VT_EV_RBG, 0, sizeof own, &fill));
    EXPECT_EQ(32u, fill.filled);
    EXPECT_EQ(0xA1, buffer[19]);
    EXPECT_EQ(0xB2, buffer[20]);
    EXPECT_EQ(0xB2, buffer[31]);
}

TEST(VortaCallbacks, DeviceCodes)
{
    struct Cipher {
        const ASNobjectId* oid;
        int code;
    } ciphers[] = {
        {&OID_DES_CBC, 1},           {&OID_DESX_CBC, 2},
        {&OID_DES_EEE3_CBC, 3},      {&OID_DES_EEE3_CBC_VORTA, 3},
        {&OID_DES_EDE3_CBC, 4},      {&OID_DES_EDE3_CBC_VORTA, 4},
        {&OID_DESX_EEE3_CBC, 5},     {&OID_DESX_EEE3_CBC_VORTA, 5},
        {&OID_RC2_CBC, 11},          {&OID_NASZ1, 12},
        {&OID_AES256_CBC, 0},        {&OID_AES128_CBC, 0},
    };
    for (const Cipher& c : ciphers)
        EXPECT_EQ(c.code, bcAlgo2Vt(*c.oid)) << "row " << (&c - ciphers);
    EXPECT_EQ(2, dhfAlgo2Vt(LV_HASH_DHF_ALGO_SHA1));
    EXPECT_EQ(1, dhfAlgo2Vt(LV_HASH_DHF_ALGO_MD5));
    EXPECT_EQ(0, dhfAlgo2Vt(LV_HASH_DHF_ALGO_SHA256));
    EXPECT_EQ(0, dhfAlgo2Vt(LV_HASH_DHF_ALGO_SHA512));
}

// --- the worker against a scripted device ----------------------------------

// The device's side of a streamed call: it asks for chunks until the last,
// turns every byte b into b ^ 0x5A and delivers the result in pieces through
// output buffers it asks for. After `failAfter` chunks (-1: never; the count
// of chunks of the message: after the last) it fails with `error`.
struct Transformer {
    std::size_t piece = VORTA_CHUNK;
    int failAfter = -1;
    std::uint32_t error = 0;
    bool overDeliver = false;
    std::vector<int> answers;       // the callback's answers to input requests
    std::vector<std::uint64_t> lengths;
    StreamCall call;
    std::atomic<bool> returned{false};

    void reset()
    {
        piece = VORTA_CHUNK;
        failAfter = -1;
        error = 0;
        overDeliver = false;
        answers.clear();
        lengths.clear();
        call = StreamCall();
        returned = false;
    }

    std::uint32_t run(StreamCall& c)
    {
        call = c;
        call.callback = nullptr;
        const std::uint32_t r = steps(c);
        returned = true;
        return r;
    }

private:
    std::uint32_t failWith(std::uint32_t e)
    {
        vtest::lastError() = e;
        return 0;
    }
    std::uint32_t steps(StreamCall& c)
    {
        for (int n = 0;; ++n) {
            if (n == failAfter)
                return failWith(error);
            RET_CALL_T rc{nullptr, 0};
            const int a = c.callback(&rc, 0, VT_EV_INPUT, 0, 0, c.context);
            answers.push_back(a);
            lengths.push_back(rc.length);
            if (a == VT_CB_STOP)
                return failWith(0x1020A);
            Bytes out(static_cast<const unsigned char*>(rc.data), static_cast<const unsigned char*>(rc.data) + rc.length);
            for (unsigned char& b : out)
                b ^= 0x5A;
            for (std::size_t at = 0; at < out.size();) {
                RET_CALL_T ob{nullptr, 0};
                c.callback(&ob, 0, 0x1003, 1, 0, c.context);
                const std::size_t k = std::min<std::size_t>({piece, out.size() - at, ob.length});
                std::memcpy(ob.data, out.data() + at, k);
                if (c.callback(&ob, 0, 0x1003, 0, overDeliver ? ob.length + 1 : k, c.context) != VT_CB_OK)
                    return failWith(0x1020A);
                at += k;
            }
            if (a == VT_CB_LAST)
                break;
        }
        if (failAfter == static_cast<int>(answers.size()))
            return failWith(error);
        if (c.encrypt) {
            std::memcpy(c.result, "SIGN", 4);
            *c.resultLength = 4;
        }
        return 1;
    }
};

class VortaStream : public vtest::VortaTest {
protected:
    void SetUp() override
    {
        vtest::VortaTest::SetUp();
        useScript();
        script().stream = [this](StreamCall& c) { return device.run(c); };
    }
    void TearDown() override
    {
        // The worker is detached: the device call must be over before the
        // script goes.
        EXPECT_TRUE(vtest::eventually([this] { return device.returned.load() || !started; }));
        vtest::VortaTest::TearDown();
    }

    std::shared_ptr<VortaSynchronizedBuffer> start(int mode, const ASNobjectId& cipher, int waitSeconds = 30)
    {
        MRVctx& c = ctx ? *ctx : makeVortaCtx();
        auto b = std::make_shared<VortaSynchronizedBuffer>(&c, mode, waitSeconds);
        b->seqId = 0x31;
        b->bcAlgo = cipher;
        b->iv = Bytes(8, 0x01);
        b->keyBlock = Bytes{0xC1, 0xC2, 0xC3};
        EXPECT_EQ(EKM_OK, vortaStartWorker(b));
        started = true;
        return b;
    }

    std::string report() { return reportText(); }

    Transformer device;
    bool started = false;
};

TEST_F(VortaStream, ChunksGoThroughADeviceThatTransformsThem)
{
    struct Case {
        const char* what;
        int mode;
        const ASNobjectId* cipher;
        std::vector<std::size_t> steps;
        std::size_t piece;
        std::uint32_t block;
        int cipherCode;
    } cases[] = {
        {"encrypting, full chunks and a short one", VMODE_ENCRYPT, &OID_DES_EDE3_CBC, {4096, 4096, 100}, 4096, 8, 4},
        {"encrypting, output in small pieces", VMODE_ENCRYPT, &OID_AES256_CBC, {10, 4096, 1}, 3, 16, 0},
        {"decrypting, an empty step on the way", VMODE_DECRYPT, &OID_DES_EEE3_CBC_VORTA, {700, 0, 4096}, 1000, 8, 3},
        {"decrypting, nothing before the finish", VMODE_DECRYPT, &OID_DES_CBC, {}, 4096, 8, 1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        device.reset();
        device.piece = cs.piece;
        auto b = start(cs.mode, *cs.cipher);
        MemFile out;
        Bytes all;
        unsigned seed = 1;
        for (std::size_t n : cs.steps) {
            const Bytes chunk = pattern(n, seed++);
            all.insert(all.end(), chunk.begin(), chunk.end());
            ASSERT_EQ(EKM_OK, b->processByVorta(chunk.data(), static_cast<int>(n), out, false, &ctx->report));
        }
        ASSERT_EQ(EKM_OK, b->processByVorta(nullptr, 0, out, true, &ctx->report));
        ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));

        for (unsigned char& x : all)
            x ^= 0x5A;
        EXPECT_EQ(all, contents(out)) << "the device's output, whole and in order";
        std::vector<int> want(cs.steps.size(), VT_CB_MORE);
        want.push_back(VT_CB_LAST);
        EXPECT_EQ(want, device.answers);
        EXPECT_EQ(0u, device.lengths.back()) << "the finish hands over an empty last chunk";
        EXPECT_EQ(0x31u, device.call.seqId);
        EXPECT_EQ(cs.block, device.call.blockLength);
        EXPECT_EQ(cs.cipherCode, device.call.cipher);
        if (cs.mode == VMODE_ENCRYPT) {
            EXPECT_EQ(dhfAlgo2Vt(ctx->cfgManager.getHashAlgo(false, true, false)), device.call.hash);
            EXPECT_EQ(4u, b->resultLen);
            EXPECT_EQ(0, std::memcmp(b->result, "SIGN", 4));
        } else {
            EXPECT_EQ((Bytes{0xC1, 0xC2, 0xC3}), device.call.keyBlock);
        }
        EXPECT_EQ(0, b->err);
    }
}

TEST_F(VortaStream, DeviceFailuresReachTheStepsAs20)
{
    struct Case {
        const char* what;
        int failAfter;        // chunks handed over before the device fails
        std::uint32_t error;
        int steps;            // steps before the finish
        int failingStep;      // the first step that returns 20 (steps: the finish)
        const char* text;
    } cases[] = {
        {"before the first request", 0, 0x77, 2, 0, "VortaSynchronizedBuffer::writeToVorta: err != EKM_OK, set by Vorta callback"},
        {"after two chunks", 2, 0x78, 4, 2, "VortaSynchronizedBuffer::writeToVorta: err != EKM_OK, set by Vorta callback"},
        {"after the last chunk", 3, 0x79, 2, 2, "VortaSynchronizedBuffer::processByVorta: err != EKM_OK, set by Vorta callback"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        device.reset();
        device.failAfter = cs.failAfter;
        device.error = cs.error;
        makeVortaCtx();
        auto b = start(VMODE_ENCRYPT, OID_DES_EDE3_CBC);
        MemFile out;
        const Bytes chunk = pattern(100, 5);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i <= cs.steps; ++i) {
            const bool last = i == cs.steps;
            const int r = b->processByVorta(last ? nullptr : chunk.data(), last ? 0 : 100, out, last, &ctx->report);
            if (i == cs.failAfter - 1 && !last) {
                // The device may fail before this step collects its output.
                EXPECT_TRUE(r == EKM_OK || r == EKM_VRT_COM) << "step " << i << ": " << r;
            } else {
                EXPECT_EQ(i < cs.failingStep ? EKM_OK : EKM_VRT_COM, r) << "step " << i;
            }
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 10.0)
            << "a failed message does not wait for its worker";
        EXPECT_NE(std::string::npos, report().find(cs.text));
        EXPECT_EQ(cs.error, ctx->lastDevError);
        EXPECT_EQ(EKM_VRT_COM, b->err);
        ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));
    }
}

TEST_F(VortaStream, ADeviceStopWithoutRequestLeavesTheStepToItsWaitSetting)
{
    device.failAfter = 0;
    device.error = 0x1020A;  // low 16 bits: a callback stopped the call
    makeVortaCtx();
    auto b = start(VMODE_ENCRYPT, OID_DES_EDE3_CBC, 2);
    ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));
    ASSERT_TRUE(vtest::eventually([&] { return b->hVortaFinishEv.get() == 1; }));
    EXPECT_EQ(0, b->hDataProcessedEv.get()) << "only the finish is raised";
    const Bytes chunk = pattern(10, 1);
    MemFile out;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(EKM_VRT_COM, b->processByVorta(chunk.data(), 10, out, false, &ctx->report));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);
    EXPECT_NE(std::string::npos, report().find("VortaSynchronizedBuffer::writeToVorta: hDataProcessedEv.wait_eq != EVENT_OK"));
    EXPECT_EQ(0, b->err);
    EXPECT_EQ(0x1020Au, ctx->lastDevError);
}

TEST_F(VortaStream, OutputBeyondTheLentBufferFailsTheMessage)
{
    device.overDeliver = true;
    makeVortaCtx();
    auto b = start(VMODE_DECRYPT, OID_DES_EDE3_CBC);
    const Bytes chunk = pattern(50, 1);
    MemFile out;
    const int first = b->processByVorta(chunk.data(), 50, out, false, &ctx->report);
    EXPECT_TRUE(first == EKM_OK || first == EKM_VRT_COM);
    EXPECT_EQ(EKM_VRT_COM, b->processByVorta(nullptr, 0, out, true, &ctx->report));
    EXPECT_EQ(0, out.length());
    ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));
    EXPECT_EQ(EKM_VRT_COM, b->err);
}

TEST_F(VortaStream, ADestroyedContextReleasesTheWaitingWorker)
{
    struct Case {
        const char* what;
        int chunksBefore;
    } cases[] = {{"before the first chunk", 0}, {"in the middle of the message", 2}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        device.reset();
        makeVortaCtx();
        std::weak_ptr<VortaSynchronizedBuffer> watch;
        {
            auto b = start(VMODE_DECRYPT, OID_DES_EDE3_CBC);
            watch = b;
            VortaBufferHandle hold(std::move(b));
            MemFile out;
            const Bytes chunk = pattern(300, 2);
            for (int i = 0; i < cs.chunksBefore; ++i)
                ASSERT_EQ(EKM_OK, hold->processByVorta(chunk.data(), 300, out, false, &ctx->report));
        }
        // The core context goes as well; the worker touches neither.
        ctx.reset();
        ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));
        ASSERT_FALSE(device.answers.empty());
        EXPECT_EQ(VT_CB_STOP, device.answers.back()) << "the device is told to stop";
        // A chunk handed over just before the context went may be dropped.
        EXPECT_GE(device.answers.size(), static_cast<std::size_t>(std::max(cs.chunksBefore, 1)));
        EXPECT_LE(device.answers.size(), static_cast<std::size_t>(cs.chunksBefore + 1));
        EXPECT_TRUE(vtest::eventually([&] { return watch.expired(); }));
    }
}

TEST_F(VortaStream, TheLastShareOfTheBufferGoesWithTheWorker)
{
    makeVortaCtx();
    std::weak_ptr<VortaSynchronizedBuffer> watch;
    {
        auto b = start(VMODE_ENCRYPT, OID_DES_EDE3_CBC);
        watch = b;
        VortaBufferHandle hold(std::move(b));
        MemFile out;
        const Bytes chunk = pattern(64, 4);
        ASSERT_EQ(EKM_OK, hold->processByVorta(chunk.data(), 64, out, false, &ctx->report));
    }
    ASSERT_TRUE(vtest::eventually([this] { return device.returned.load(); }));
    EXPECT_TRUE(vtest::eventually([&] { return watch.expired(); })) << "the worker's share is released at its end";
}

TEST_F(VortaStream, AnInternalErrorInTheWorkerFailsTheNextStepAtOnce)
{
    struct Case {
        const char* what;
        int mode;
        const ASNobjectId* cipher;
        bool withContext;
    } cases[] = {
        {"a mode with the signing bit", VMODE_ENCRYPT | VMODE_SIGN, &OID_DES_EDE3_CBC, true},
        {"a mode with the verifying bit", VMODE_DECRYPT | VMODE_VERIFY, &OID_DES_EDE3_CBC, true},
        {"a cipher without a block cipher", VMODE_ENCRYPT, &OID_NASZ1, true},
        {"an unknown cipher", VMODE_DECRYPT, &OID_SHA256, true},
        {"no context", VMODE_ENCRYPT, &OID_DES_EDE3_CBC, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        MRVctx& c = makeVortaCtx();
        auto b = std::make_shared<VortaSynchronizedBuffer>(cs.withContext ? &c : nullptr, cs.mode, 30);
        b->bcAlgo = *cs.cipher;
        ASSERT_EQ(EKM_OK, vortaStartWorker(b));
        const Bytes chunk = pattern(10, 3);
        MemFile out;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(EKM_VRT_COM, b->processByVorta(chunk.data(), 10, out, false, &c.report));
        EXPECT_EQ(EKM_VRT_COM, b->processByVorta(nullptr, 0, out, true, &c.report));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 5.0);
        EXPECT_TRUE(vtest::eventually([&] { return b->hVortaFinishEv.get() == 1; }));
        EXPECT_TRUE(device.answers.empty()) << "the device was not called";
    }
}

TEST_F(VortaStream, AHandOverWithoutDataButALengthIsAnInternalError)
{
    MRVctx& c = makeVortaCtx();
    VortaSynchronizedBuffer b(&c, VMODE_ENCRYPT, 3);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_THROW(b.writeToVorta(nullptr, 5, false, &c.report), ZirizException);
    MemFile out;
    EXPECT_THROW(b.processByVorta(nullptr, 5, out, false, &c.report), ZirizException);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 1.0)
        << "raised before any wait";
}

class VortaStreamBuiltIn : public vtest::VortaTest {};

TEST_F(VortaStreamBuiltIn, NoSequenceOpensAndAnOpenOneFailsAtTheFirstStep)
{
    MRVctx& c = makeVortaCtx();
    std::uint32_t seq = 0;
    EXPECT_EQ(EKM_VRT_COM, c.keyManager.beginVrtSequenceIfNeededForMsgProcess(&seq, VMODE_ENCRYPT));
    EXPECT_EQ(0u, seq);
    EXPECT_NE(std::string::npos,
              reportText().find("KeyManager::beginVrtSequenceIfNeededForMsgProcess: VtBeginSeq nie powiodlo sie"));

    // Were a sequence open, the built-in message call answers 0 at once.
    VortaFunctionTable seqOnly = vortaBuiltInFunctions();
    seqOnly.beginSeq = [](void*, const unsigned char*) -> std::uint32_t { return 9; };
    vortaSetFunctionTable(&seqOnly);
    ASSERT_EQ(EKM_OK, c.keyManager.beginVrtSequenceIfNeededForMsgProcess(&seq, VMODE_ENCRYPT));
    EXPECT_EQ(9u, seq);
    c.lastDevError = 5;
    auto b = std::make_shared<VortaSynchronizedBuffer>(&c, VMODE_ENCRYPT, 30);
    b->seqId = seq;
    b->bcAlgo = OID_DES_EDE3_CBC;
    ASSERT_EQ(EKM_OK, vortaStartWorker(b));
    const Bytes chunk = pattern(10, 3);
    MemFile out;
    EXPECT_EQ(EKM_VRT_COM, b->processByVorta(chunk.data(), 10, out, false, &c.report));
    EXPECT_NE(std::string::npos,
              reportText().find("VortaSynchronizedBuffer::writeToVorta: err != EKM_OK, set by Vorta callback"));
    EXPECT_EQ(0u, c.lastDevError);
    EXPECT_TRUE(vtest::eventually([&] { return b->hVortaFinishEv.get() == 1; }));
}

}  // namespace
