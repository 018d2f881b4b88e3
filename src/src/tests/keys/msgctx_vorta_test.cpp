// The message context on a Vorta profile, against a scripted device that
// transforms the stream: the sequence and the worker of an encrypting and a
// decrypting message, device failures, the bounded wait, a context destroyed
// in the middle of a message, and random bytes from the device.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "src/src/tests/keys/msgctx_support.h"
#include "src/src/tests/keys/vorta_test_support.h"

namespace {

using msgtest::Bytes;
using msgtest::bytesOf;
using msgtest::pattern;
using msgtest::source;
using vtest::script;

// What the scripted device saw, shared with its worker thread.
struct Device {
    std::mutex lock;
    std::vector<vtest::StreamCall> calls;  // pointers are not kept valid
    std::vector<std::uint64_t> chunks;
    std::atomic<int> running{0};
    std::atomic<int> returned{0};
    std::atomic<bool> stopped{false};   // a callback answered 522
    std::atomic<bool> release{false};   // lets a stalled device return
    int failAfterChunks = -1;           // fail the call after this many chunks
    bool stall = false;                 // never ask for input
};

Device& device()
{
    static Device d;
    return d;
}

const unsigned char kMask = 0x5A;

// The device's side of a streamed message: takes each chunk, hands back the
// chunk XORed with kMask, and for encryption answers a 64-byte result and a
// new IV.
std::uint32_t streamDevice(vtest::StreamCall& c)
{
    Device& d = device();
    ++d.running;
    struct Done {
        ~Done() { ++device().returned; }
    } done;
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.calls.push_back(c);
    }
    if (d.stall) {
        while (!d.release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return vtest::fail();
    }
    for (int turn = 0; turn < 1000; ++turn) {
        RET_CALL_T in{nullptr, 0};
        const int answer = c.callback(&in, 0, VT_EV_INPUT, 0, 0, c.context);
        if (answer == VT_CB_STOP) {
            d.stopped = true;
            vtest::lastError() = 0x1020A;
            return 0;
        }
        {
            std::lock_guard<std::mutex> g(d.lock);
            d.chunks.push_back(in.length);
        }
        if (d.failAfterChunks >= 0 && static_cast<int>(d.chunks.size()) > d.failAfterChunks)
            return vtest::fail();
        if (in.length > 0) {
            RET_CALL_T outBuf{nullptr, 0};
            c.callback(&outBuf, 0, 0, 1, 0, c.context);
            auto* o = static_cast<unsigned char*>(outBuf.data);
            const auto* p = static_cast<const unsigned char*>(in.data);
            for (std::uint64_t i = 0; i < in.length; ++i)
                o[i] = static_cast<unsigned char>(p[i] ^ kMask);
            c.callback(&outBuf, 0, 0, 0, static_cast<unsigned long>(in.length), c.context);
        }
        if (answer == VT_CB_LAST)
            break;
    }
    if (c.encrypt) {
        std::memset(c.result, 0xEE, 64);
        *c.resultLength = 64;
        std::memset(c.iv, 0x11, c.blockLength);
    }
    return 1;
}

Bytes masked(const Bytes& in)
{
    Bytes out(in);
    for (auto& b : out)
        b = static_cast<unsigned char>(b ^ kMask);
    return out;
}

class KeyMgrSoftMsgVorta : public vtest::VortaTest {
protected:
    void SetUp() override
    {
        vtest::VortaTest::SetUp();
        Device& d = device();
        d.calls.clear();
        d.chunks.clear();
        d.running = 0;
        d.returned = 0;
        d.stopped = false;
        d.release = false;
        d.failAfterChunks = -1;
        d.stall = false;
        useScript();
        script().seqAnswer = 77;
        script().endAnswer = 1;
        script().failError = 0x1234;
        script().stream = streamDevice;
    }
    void TearDown() override
    {
        // The worker is detached: let every device call return before the
        // script goes.
        device().release = true;
        EXPECT_TRUE(vtest::eventually([] { return device().returned == device().running; }));
        vtest::VortaTest::TearDown();
    }
    MRVctx& vortaCtx()
    {
        MRVctx& c = makeVortaCtx("0102030405060708");
        c.keyManager.encCert = std::make_shared<SignedCertificate>();
        c.keyManager.signCert = std::make_shared<SignedCertificate>();
        return c;
    }
};

TEST_F(KeyMgrSoftMsgVorta, EncryptingKeepsTheSequenceForTheKeyEncryption)
{
    MRVctx& c = vortaCtx();
    KeyManager& km = c.keyManager;
    const Bytes plain = pattern(10000, 4);
    MemFile out;
    {
        MsgCtx ctx;
        ASSERT_EQ(0, km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
        EXPECT_EQ(77u, ctx.vortaSeqId);
        // The device reads the cipher when its call begins: the one chosen now.
        ASSERT_EQ(0, km.generateSesKey(&ctx, OID_DES_EEE3_CBC_VORTA));
        EXPECT_EQ(1, ctx.sesKeyReady);
        auto in = source(plain);
        ASSERT_EQ(0, km.processMsgStep(&ctx, in.get(), &out));
        ASSERT_EQ(0, km.processMsgFinish(&ctx, &out));
        EXPECT_EQ(masked(plain), bytesOf(out));
        EXPECT_EQ(64, ctx.deviceSigLen);
        EXPECT_EQ(Bytes(64, 0xEE), Bytes(ctx.deviceSig, ctx.deviceSig + 64));
        EXPECT_EQ(Bytes(8, 0x11), Bytes(ctx.iv, ctx.iv + 8));
        EXPECT_EQ(77u, ctx.vortaSeqId);
        EXPECT_EQ(0, script().endCalls);
        ASSERT_EQ(1u, device().calls.size());
        EXPECT_TRUE(device().calls[0].encrypt);
        EXPECT_EQ(77u, device().calls[0].seqId);
        EXPECT_EQ(bcAlgo2Vt(OID_DES_EEE3_CBC_VORTA), device().calls[0].cipher);
        EXPECT_EQ((std::vector<std::uint64_t>{4096, 4096, 1808, 0}), device().chunks);
    }
    // The context's end closes it.
    EXPECT_EQ(1, script().endCalls);
}

TEST_F(KeyMgrSoftMsgVorta, DecryptingClosesTheSequenceAtTheEnd)
{
    MRVctx& c = vortaCtx();
    KeyManager& km = c.keyManager;
    const Bytes cipherText = pattern(4096 + 100, 8);
    MsgCtx ctx;
    const Bytes keyBlock = pattern(128, 2);
    std::memcpy(ctx.deviceEncKey, keyBlock.data(), keyBlock.size());
    ctx.deviceEncKeyLen = 128;
    ctx.bcAlgo = OID_DES_EDE3_CBC;
    std::memset(ctx.iv, 0x42, sizeof ctx.iv);
    ASSERT_EQ(0, km.processMsgInit(&ctx, MSG_DECRYPT, nullptr));
    auto in = source(cipherText);
    MemFile out;
    ASSERT_EQ(0, km.processMsgStep(&ctx, in.get(), &out));
    ASSERT_EQ(0, km.processMsgFinish(&ctx, &out));
    EXPECT_EQ(masked(cipherText), bytesOf(out));
    EXPECT_EQ(0u, ctx.vortaSeqId);
    EXPECT_EQ(1, script().endCalls);
    ASSERT_EQ(1u, device().calls.size());
    EXPECT_FALSE(device().calls[0].encrypt);
    EXPECT_EQ(keyBlock, device().calls[0].keyBlock);
    EXPECT_EQ(Bytes(8, 0x42), device().calls[0].ivIn);
}

TEST_F(KeyMgrSoftMsgVorta, DigestModesOpenNoSequence)
{
    struct Case {
        int mode;
        LvHashAlgo hash;
    };
    for (const Case& cs : {Case{MSG_SIGN, LV_HASH_DHF_ALGO_SHA1}, Case{MSG_SIGN | 0x800, LV_HASH_DHF_ALGO_MD5}}) {
        SCOPED_TRACE(cs.mode);
        MRVctx& c = vortaCtx();
        MsgCtx ctx;
        ASSERT_EQ(0, c.keyManager.processMsgInit(&ctx, cs.mode, nullptr));
        EXPECT_EQ(0u, ctx.vortaSeqId);
        EXPECT_FALSE(static_cast<bool>(ctx.vortaBuffer));
        ASSERT_NE(nullptr, ctx.digests.getHashCtx(cs.hash));
        ASSERT_NE(nullptr, ctx.detachedDigests.getHashCtx(cs.hash));
        auto in = source(pattern(5000));
        MemFile out;
        ASSERT_EQ(0, c.keyManager.processMsgStep(&ctx, in.get(), &out));
        EXPECT_EQ(0, c.keyManager.processMsgFinish(&ctx, &out));
        EXPECT_EQ(5000u, ctx.digests.getHashCtx(cs.hash)->getByteCount());
    }
    EXPECT_TRUE(device().calls.empty());
}

TEST_F(KeyMgrSoftMsgVorta, DeviceFailures)
{
    MRVctx& c = vortaCtx();
    KeyManager& km = c.keyManager;
    {
        SCOPED_TRACE("no sequence");
        script().seqAnswer = 0;
        MsgCtx ctx;
        EXPECT_EQ(20, km.processMsgInit(&ctx, MSG_DECRYPT, nullptr));
        EXPECT_FALSE(static_cast<bool>(ctx.vortaBuffer));
        script().seqAnswer = 77;
    }
    {
        SCOPED_TRACE("the device call fails after the first chunk");
        device().failAfterChunks = 1;
        MsgCtx ctx;
        ASSERT_EQ(0, km.processMsgInit(&ctx, MSG_DECRYPT, nullptr));
        auto in = source(pattern(3 * 4096));
        MemFile out;
        EXPECT_EQ(20, km.processMsgStep(&ctx, in.get(), &out));
        EXPECT_EQ(0x1234u, c.lastDevError);
        EXPECT_GE(reportCount("err != EKM_OK, set by Vorta callback"), 1);
        device().failAfterChunks = -1;
    }
    {
        SCOPED_TRACE("the sequence does not end");
        script().endAnswer = 0;
        MsgCtx ctx;
        ASSERT_EQ(0, km.processMsgInit(&ctx, MSG_DECRYPT, nullptr));
        auto in = source(pattern(100));
        MemFile out;
        ASSERT_EQ(0, km.processMsgStep(&ctx, in.get(), &out));
        c.lastDevError = 0;
        EXPECT_EQ(20, km.processMsgFinish(&ctx, &out));
        EXPECT_EQ(77u, ctx.vortaSeqId);
        EXPECT_EQ(0x1234u, c.lastDevError);
        EXPECT_EQ(1, reportCount("KeyManager::processMsgFinish: VtEndSeq nie powiodlo sie"));
    }
}

TEST_F(KeyMgrSoftMsgVorta, TheWaitForTheWorkerIsASetting)
{
    MRVctx& c = vortaCtx();
    c.keyManager.vortaWaitSeconds = 1;
    device().stall = true;
    MsgCtx ctx;
    ASSERT_EQ(0, c.keyManager.processMsgInit(&ctx, MSG_DECRYPT, nullptr));
    auto in = source(pattern(100));
    MemFile out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(20, c.keyManager.processMsgStep(&ctx, in.get(), &out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(1, reportCount("VortaSynchronizedBuffer::writeToVorta: hDataProcessedEv.wait_eq != EVENT_OK"));
}

TEST_F(KeyMgrSoftMsgVorta, DestroyingTheContextMidMessageReleasesTheWorker)
{
    MRVctx& c = vortaCtx();
    {
        MsgCtx ctx;
        ASSERT_EQ(0, c.keyManager.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
        ASSERT_EQ(0, c.keyManager.generateSesKey(&ctx, OID_DES_EDE3_CBC_VORTA));
        // One whole chunk: the device takes it and asks for the next one,
        // which never comes.
        auto in = source(pattern(4096));
        MemFile out;
        ASSERT_EQ(0, c.keyManager.processMsgStep(&ctx, in.get(), &out));
        ASSERT_TRUE(vtest::eventually([] {
            std::lock_guard<std::mutex> g(device().lock);
            return !device().chunks.empty();
        }));
    }
    // The worker wakes, stops the device call and ends on its own share.
    EXPECT_TRUE(vtest::eventually([] { return device().returned == 1; }));
    EXPECT_TRUE(device().stopped);
    EXPECT_EQ(1, script().endCalls);
}

// Random bytes from the device: the scripted set with a generator that
// delivers in two pieces (or too few bytes).
std::atomic<int> gRbgShort{0};

const VortaFunctionTable& rbgTable()
{
    static const VortaFunctionTable t = [] {
        VortaFunctionTable f = vtest::scriptedTable();
        f.getRBGSamples = [](void*, const void*, std::uint64_t count, VtCallback cb, void* fill) -> std::uint32_t {
            std::uint64_t given = 0;
            const std::uint64_t want = count - static_cast<std::uint64_t>(gRbgShort.load());
            while (given < want) {
                RET_CALL_T rc{nullptr, 0};
                cb(&rc, 0, VT_EV_RBG, 1, 0, fill);
                const std::uint64_t n = std::min<std::uint64_t>({rc.length, 20, want - given});
                auto* p = static_cast<unsigned char*>(rc.data);
                for (std::uint64_t i = 0; i < n; ++i)
                    p[i] = static_cast<unsigned char>(0xA0 + given + i);
                cb(&rc, 0, VT_EV_RBG, 0, static_cast<unsigned long>(n), fill);
                given += n;
            }
            return 1;
        };
        return f;
    }();
    return t;
}

TEST_F(KeyMgrSoftMsgVorta, RandomBytesComeFromTheDevice)
{
    MRVctx& c = vortaCtx();
    ASSERT_EQ(0, c.keyManager.rbgInit(nullptr, 0));
    unsigned char buf[32] = {};
    {
        SCOPED_TRACE("the built-in set fails");
        vortaSetFunctionTable(nullptr);
        EXPECT_EQ(20, c.keyManager.rbgFill(buf, sizeof buf));
        EXPECT_EQ(1, reportCount("KeyManager::rbgFill: VtGetRBGSamples nie powiodlo sie"));
    }
    vortaSetFunctionTable(&rbgTable());
    gRbgShort = 0;
    ASSERT_EQ(0, c.keyManager.rbgFill(buf, sizeof buf));
    for (unsigned i = 0; i < sizeof buf; ++i)
        EXPECT_EQ(0xA0 + i, buf[i]) << i;
    {
        SCOPED_TRACE("a short delivery");
        gRbgShort = 5;
        EXPECT_EQ(20, c.keyManager.rbgFill(buf, sizeof buf));
        gRbgShort = 0;
    }
}

}  // namespace
