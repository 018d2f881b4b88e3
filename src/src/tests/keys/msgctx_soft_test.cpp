// The key manager's message context on the software kinds: which modes start,
// the session key, the chunked reads and the error codes of every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LvDes.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/tests/keys/msgctx_support.h"

using namespace msgtest;

namespace {

const std::vector<LvHashAlgo> kSha256{LV_HASH_DHF_ALGO_SHA256};

void spoilTag(MsgCtx& ctx) { std::memset(ctx.tag, 'x', sizeof ctx.tag); }

// --- starting an operation -------------------------------------------------

TEST(KeyMgrSoftMsgInit, ModesAreCheckedAndTheTagIsAlwaysRewritten)
{
    struct Case {
        const char* what;
        KDEV kind;
        int mode;
        bool withSessionKey;
        int want;
    };
    const Case cases[] = {
        {"no flag at all", KDEV_SFT, 0, false, 1},
        {"a negative mode", KDEV_SFT, -1, false, 1},
        {"above the highest flag", KDEV_SFT, 0x7A00, false, 1},
        {"encrypt and decrypt", KDEV_SFT, MSG_ENCRYPT | MSG_DECRYPT, true, 1},
        {"sign and verify", KDEV_SFT, MSG_SIGN | MSG_VER_SIGN, false, 1},
        {"encrypt and verify", KDEV_SFT, MSG_ENCRYPT | MSG_VER_SIGN, false, 1},
        {"sign and decrypt", KDEV_SFT, MSG_SIGN | MSG_DECRYPT, true, 1},
        {"both time-stamp flags", KDEV_SFT, MSG_SIGN | MSG_IS_TIME_STAMP | MSG_ADD_TIME_STAMP, false, 1},
        {"a time-stamp request without signing", KDEV_SFT, MSG_VER_SIGN | MSG_TIME_STAMP_REQ, false, 1},
        {"a time-stamp request with signing", KDEV_SFT, MSG_SIGN | MSG_TIME_STAMP_REQ, false, 0},
        {"the highest mode", KDEV_SFT, 0x79FF & ~(MSG_DECRYPT | MSG_VER_SIGN | MSG_IS_TIME_STAMP), false, 0},
        {"encrypt and sign", KDEV_SFT, MSG_ENCRYPT | MSG_SIGN, false, 0},
        {"decrypt and verify", KDEV_SFT, MSG_DECRYPT | MSG_VER_SIGN, true, 0},
        {"decrypt without a session key", KDEV_SFT, MSG_DECRYPT, false, 2},
        {"encrypt and sign on the device", KDEV_VORTA, MSG_ENCRYPT | MSG_SIGN, false, 1},
        {"decrypt and verify on the device", KDEV_VORTA, MSG_DECRYPT | MSG_VER_SIGN, true, 1},
        {"decrypt and verify on a token", KDEV_PKCS11, MSG_DECRYPT | MSG_VER_SIGN, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m(c.kind);
        MsgCtx ctx;
        if (c.withSessionKey) {
            const Bytes key = pattern(32);
            ASSERT_TRUE(ctx.installSesKey(key.data(), 32, &OID_AES256_CBC));
        }
        spoilTag(ctx);
        EXPECT_EQ(c.want, m.km.processMsgInit(&ctx, c.mode, &kSha256));
        EXPECT_TRUE(ctx.hasMagic());
        EXPECT_EQ(c.want == 0 ? c.mode : 0, ctx.processMode);
    }
}

TEST(KeyMgrSoftMsgInit, CertificatesNeededByTheMode)
{
    struct Case {
        const char* what;
        KDEV kind;
        bool signCert;
        bool encCert;
        int mode;
        int want;
    };
    const Case cases[] = {
        {"signing without a signing certificate", KDEV_SFT, false, true, MSG_SIGN, 2},
        {"signature only without a signing certificate", KDEV_PKCS11, false, true, MSG_SIGN_SIG_ONLY, 2},
        {"decrypting without an encryption certificate", KDEV_SFT, true, false, MSG_DECRYPT, 2},
        {"verifying needs no certificate", KDEV_SFT, false, false, MSG_VER_SIGN, 0},
        {"encrypting needs no certificate", KDEV_MEMORY, false, false, MSG_ENCRYPT, 0},
        {"remote signing brings its own", KDEV_TOLVO, false, false, MSG_SIGN, 0},
        {"remote sealing brings its own", KDEV_VARDO, false, false, MSG_SIGN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m(c.kind);
        if (!c.signCert)
            m.km.signCert.reset();
        if (!c.encCert)
            m.km.encCert.reset();
        MsgCtx ctx;
        const Bytes key = pattern(16);
        ctx.installSesKey(key.data(), 16, &OID_AES128_CBC);
        EXPECT_EQ(c.want, m.km.processMsgInit(&ctx, c.mode, &kSha256));
    }
}

TEST(KeyMgrSoftMsgInit, UnknownDeviceKindsAreInternalErrors)
{
    for (int kind : {0, 3, 9}) {
        SCOPED_TRACE(kind);
        SoftManager m(static_cast<KDEV>(kind));
        MsgCtx ctx;
        EXPECT_THROW(m.km.processMsgInit(&ctx, MSG_VER_SIGN, &kSha256), ZirizException);
    }
    SoftManager m;
    EXPECT_EQ(1, m.km.processMsgInit(nullptr, MSG_VER_SIGN, &kSha256));
}

TEST(KeyMgrSoftMsgInit, DigestListFollowsTheMode)
{
    const std::vector<LvHashAlgo> several{LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256};
    struct Case {
        const char* what;
        int mode;
        const std::vector<LvHashAlgo>* list;
        int want;
        std::vector<LvHashAlgo> digests;
    };
    const Case cases[] = {
        {"the list, each algorithm once", MSG_SIGN, &several, 0, {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}},
        {"MD5 alone under 0x800, whatever the list", MSG_SIGN | 0x800, &several, 0, {LV_HASH_DHF_ALGO_MD5}},
        {"MD5 alone under 0x800 without a list", MSG_VER_SIGN | 0x800, nullptr, 0, {LV_HASH_DHF_ALGO_MD5}},
        {"a digest mode without a list", MSG_SIGN, nullptr, 1, {}},
        {"the archive form digests", MSG_ADD_ARCHIVE, &several, 0, {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}},
        {"encryption digests nothing", MSG_ENCRYPT, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        EXPECT_EQ(c.want, m.km.processMsgInit(&ctx, c.mode, c.list));
        for (const MessageDigestCtxList* list : {&ctx.digests, &ctx.detachedDigests}) {
            std::vector<LvHashAlgo> got;
            for (LvHashAlgo a : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_MD5})
                if (list->getHashCtx(a) != nullptr)
                    got.push_back(a);
            std::vector<LvHashAlgo> want = c.digests;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, got);
        }
    }
}

// --- the session key ---------------------------------------------------------

TEST(KeyMgrSoftMsgKey, RefusalsOfGenerateSesKey)
{
    struct Case {
        const char* what;
        int mode;
        const ASNobjectId* algo;
        bool spoil;
        int want;
    };
    const Case cases[] = {
        {"a mode without encryption", MSG_SIGN, &OID_AES256_CBC, false, 2},
        {"RC2 has no key length of its own", MSG_ENCRYPT, &OID_RC2_CBC, false, 1},
        {"the device-only cipher", MSG_ENCRYPT, &OID_NASZ1, false, 1},
        {"an unknown cipher", MSG_ENCRYPT, &OID_SHA256, false, 1},
        {"a context without its tag", MSG_ENCRYPT, &OID_AES256_CBC, true, 1},
        {"AES-256", MSG_ENCRYPT, &OID_AES256_CBC, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, c.mode, &kSha256));
        if (c.spoil)
            spoilTag(ctx);
        EXPECT_EQ(c.want, m.km.generateSesKey(&ctx, *c.algo));
        EXPECT_EQ(c.want == 0 ? 1 : 0, ctx.sesKeyReady);
    }
    SoftManager m;
    EXPECT_EQ(1, m.km.generateSesKey(nullptr, OID_AES256_CBC));
}

TEST(KeyMgrSoftMsgKey, KeyLengthsAndDesParity)
{
    struct Case {
        const ASNobjectId* algo;
        int keyLength;
        unsigned desKeys;  // 8-byte parts whose parity must be odd
    };
    const Case cases[] = {
        {&OID_AES128_CBC, 16, 0}, {&OID_AES192_CBC, 24, 0},   {&OID_AES256_CBC, 32, 0},
        {&OID_DES_CBC, 8, 0},     {&OID_DES_EDE3_CBC, 24, 3}, {&OID_DES_EEE3_CBC, 24, 3},
        {&OID_DESX_EEE3_CBC, 40, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyLength);
        // Several draws, so that a key whose parity is odd by chance does not
        // hide a missing adjustment.
        for (int draw = 0; draw < 8; ++draw) {
            SoftManager m;
            MsgCtx ctx;
            ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
            ASSERT_EQ(0, m.km.generateSesKey(&ctx, *c.algo));
            EXPECT_EQ(c.keyLength, ctx.sesKeyLen);
            EXPECT_TRUE(ctx.bcAlgo == *c.algo);
            if (c.desKeys != 0) {
                EXPECT_TRUE(LvDes::hasOddParity(ctx.sesKey, c.desKeys));
            }
        }
    }
}

TEST(KeyMgrSoftMsgKey, SecondCallKeepsTheFirstKeyAndIv)
{
    SoftManager m;
    MsgCtx ctx;
    ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
    ASSERT_EQ(0, m.km.generateSesKey(&ctx, OID_AES256_CBC));
    const Bytes key(ctx.sesKey, ctx.sesKey + 32);
    const Bytes iv(ctx.iv, ctx.iv + 32);
    ASSERT_EQ(0, m.km.generateSesKey(&ctx, OID_AES256_CBC));
    EXPECT_EQ(key, Bytes(ctx.sesKey, ctx.sesKey + 32));
    EXPECT_EQ(iv, Bytes(ctx.iv, ctx.iv + 32));
    // Two fresh contexts draw different keys and IVs.
    MsgCtx other;
    ASSERT_EQ(0, m.km.processMsgInit(&other, MSG_ENCRYPT, nullptr));
    ASSERT_EQ(0, m.km.generateSesKey(&other, OID_AES256_CBC));
    EXPECT_NE(key, Bytes(other.sesKey, other.sesKey + 32));
    EXPECT_NE(iv, Bytes(other.iv, other.iv + 32));
}

TEST(KeyMgrSoftMsgKey, InstallSesKeyBounds)
{
    MsgCtx ctx;
    const Bytes key = pattern(257);
    EXPECT_FALSE(ctx.installSesKey(key.data(), 0));
    EXPECT_FALSE(ctx.installSesKey(key.data(), 257));
    EXPECT_FALSE(ctx.installSesKey(nullptr, 16));
    EXPECT_EQ(0, ctx.sesKeyReady);
    EXPECT_TRUE(ctx.installSesKey(key.data(), 256, &OID_AES128_CBC));
    EXPECT_EQ(256, ctx.sesKeyLen);
    EXPECT_TRUE(ctx.bcAlgo == OID_AES128_CBC);
}

// The generators of a context's manager must be seeded first.
class KeyMgrSoftMsgSeed : public kmtest::TokenTest {};

TEST_F(KeyMgrSoftMsgSeed, UnseededGeneratorsRefuseTheSessionKey)
{
    MRVctx& c = makeCtx();
    unsigned char buf[8];
    EXPECT_EQ(46, c.keyManager.rbgFill(buf, sizeof buf));
    MsgCtx ctx;
    ASSERT_EQ(0, c.keyManager.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
    EXPECT_EQ(46, c.keyManager.generateSesKey(&ctx, OID_AES128_CBC));
    EXPECT_EQ(0, ctx.sesKeyReady);
    // Once seeded, the same context gets its key.
    const Bytes seed = pattern(32);
    ASSERT_EQ(0, c.keyManager.rbgInit(seed.data(), 32));
    EXPECT_EQ(0, c.keyManager.generateSesKey(&ctx, OID_AES128_CBC));
    EXPECT_EQ(1, ctx.sesKeyReady);
}

TEST_F(KeyMgrSoftMsgSeed, ExternalSignatureNeedsNoSigningCertificate)
{
    MRVctx& c = makeCtx();
    MsgCtx ctx;
    EXPECT_EQ(2, c.keyManager.processMsgInit(&ctx, MSG_SIGN, &kSha256));
    // Only whether the state is there matters here, never what it holds.
    int marker = 0;
    c.extSigCtx = reinterpret_cast<ExternalSigCtx*>(&marker);
    EXPECT_EQ(0, c.keyManager.processMsgInit(&ctx, MSG_SIGN, &kSha256));
    c.extSigCtx = nullptr;
}

// --- chunked reads -----------------------------------------------------------

TEST(KeyMgrSoftMsgStep, ReadsComeInChunksOf4096)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::int64_t inputLeft;
        std::vector<std::uint64_t> reads;
        std::int64_t leftAfter;
    };
    const Case cases[] = {
        // A short read is no end: only a read that gives nothing is.
        {"empty input", 0, -1, {0}, -1},
        {"one byte, then an empty read", 1, -1, {1, 0}, -1},
        {"just under a chunk, then an empty read", 4095, -1, {4095, 0}, -1},
        {"exactly one chunk, then an empty read", 4096, -1, {4096, 0}, -1},
        {"two chunks", 8192, -1, {4096, 4096, 0}, -1},
        {"a partial last chunk", 9000, -1, {4096, 4096, 808, 0}, -1},
        {"a limit of 10000 leaves the rest unread", 20000, 10000, {4096, 4096, 1808}, 0},
        {"a limit of one chunk", 20000, 4096, {4096}, 0},
        {"a limit beyond the input", 5000, 10000, {4096, 904, 0}, 10000 - 5000},
        {"nothing left to read", 100, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_SIGN, &kSha256));
        ctx.inputLeft = c.inputLeft;
        int progress = 0;
        ctx.progressCallback = [](void* p) { ++*static_cast<int*>(p); };
        ctx.progressArg = &progress;
        const Bytes data = pattern(c.size);
        RecordingFile in(data);
        MemFile out;
        EXPECT_EQ(0, m.km.processMsgStep(&ctx, &in, &out));
        EXPECT_EQ(c.reads, in.reads);
        EXPECT_EQ(c.leftAfter, ctx.inputLeft);
        // Once per turn of the loop; with nothing left the stream is not asked.
        EXPECT_EQ(c.inputLeft == 0 ? 1 : static_cast<int>(c.reads.size()), progress);
        // The signing mode copies what it read, unchanged, and digests it.
        std::uint64_t consumed = 0;
        for (std::uint64_t r : c.reads)
            consumed += r;
        EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(consumed)), bytesOf(out));
        EXPECT_EQ(static_cast<std::int64_t>(consumed), in.get_pos());
        EXPECT_EQ(consumed, ctx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256)->getByteCount());
    }
}

TEST(KeyMgrSoftMsgStep, WhichModesDigestTheInput)
{
    struct Case {
        const char* what;
        int mode;
        bool digested;
    };
    const Case cases[] = {
        {"signing", MSG_SIGN, true},
        {"signature only", MSG_SIGN_SIG_ONLY, true},
        {"encrypting and signing", MSG_ENCRYPT | MSG_SIGN, true},
        {"verifying alone", MSG_VER_SIGN, true},
        {"verifying a signature only", MSG_VER_SIG_ONLY, true},
        {"the long form", MSG_ADD_LONG, true},
        {"the archive form", MSG_ADD_ARCHIVE, true},
        {"the archive form with a time-stamp", MSG_ADD_ARCHIVE | MSG_ADD_TIME_STAMP, false},
    };
    const Bytes data = pattern(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        const MsgRun r = runMessage(m.km, ctx, c.mode, data, &kSha256,
                                 (c.mode & MSG_ENCRYPT) ? &OID_AES128_CBC : nullptr);
        EXPECT_EQ(0, r.step);
        EXPECT_EQ(0, r.finish);
        const MessageDigestCtx* d = ctx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.digested ? data.size() : 0u, d->getByteCount());
        if (!(c.mode & MSG_ENCRYPT)) {
            EXPECT_EQ(data, r.out);
        }
    }
}

TEST(KeyMgrSoftMsgStep, KindsWithoutMessageProcessingReadNothing)
{
    for (int kind : {0, 3}) {
        SCOPED_TRACE(kind);
        SoftManager m(static_cast<KDEV>(kind));
        MsgCtx ctx;
        RecordingFile in(pattern(100));
        EXPECT_EQ(0, m.km.processMsgStep(&ctx, &in, nullptr));
        EXPECT_TRUE(in.reads.empty());
    }
}

// --- failures of the streams, the cipher and the arguments -------------------

TEST(KeyMgrSoftMsgErrors, StreamFailuresGiveTheirCodes)
{
    struct Case {
        const char* what;
        int mode;
        int failReadAt;
        int failWriteAt;
        std::size_t size;
        int wantStep;
    };
    const Case cases[] = {
        {"first read fails", MSG_SIGN, 0, 1 << 30, 100, 9},
        {"second read fails", MSG_SIGN, 1, 1 << 30, 9000, 9},
        {"copying the content fails", MSG_SIGN, 1 << 30, 0, 100, 11},
        {"writing cipher text fails", MSG_ENCRYPT, 1 << 30, 0, 100, 11},
        {"cipher text of a later chunk fails", MSG_ENCRYPT, 1 << 30, 1, 9000, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, c.mode, &kSha256));
        if (c.mode & MSG_ENCRYPT) {
            ASSERT_EQ(0, m.km.generateSesKey(&ctx, OID_AES128_CBC));
        }
        RecordingFile in(pattern(c.size));
        in.failReadAt = c.failReadAt;
        RecordingFile out;
        out.failWriteAt = c.failWriteAt;
        EXPECT_EQ(c.wantStep, m.km.processMsgStep(&ctx, &in, &out));
    }
}

TEST(KeyMgrSoftMsgErrors, FinishFailures)
{
    SoftManager m;
    {
        SCOPED_TRACE("the last block cannot be written");
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
        ASSERT_EQ(0, m.km.generateSesKey(&ctx, OID_AES128_CBC));
        RecordingFile out;
        out.failWriteAt = 0;
        EXPECT_EQ(11, m.km.processMsgFinish(&ctx, &out));
    }
    {
        SCOPED_TRACE("a ciphering mode needs an output");
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
        ASSERT_EQ(0, m.km.generateSesKey(&ctx, OID_AES128_CBC));
        EXPECT_EQ(1, m.km.processMsgFinish(&ctx, nullptr));
        spoilTag(ctx);
        MemFile out;
        EXPECT_EQ(1, m.km.processMsgFinish(&ctx, &out));
        EXPECT_EQ(1, m.km.processMsgStep(&ctx, &out, &out));
    }
    {
        SCOPED_TRACE("a digesting mode writes nothing at the end");
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_SIGN, &kSha256));
        EXPECT_EQ(0, m.km.processMsgFinish(&ctx, nullptr));
    }
    {
        SCOPED_TRACE("encrypting content without a session key");
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr));
        auto in = source(pattern(10));
        MemFile out;
        EXPECT_EQ(2, m.km.processMsgStep(&ctx, in.get(), &out));
        EXPECT_EQ(2, m.km.processMsgFinish(&ctx, &out));
    }
    EXPECT_EQ(1, m.km.processMsgFinish(nullptr, nullptr));
    for (int kind : {0, 3}) {
        SoftManager k(static_cast<KDEV>(kind));
        MsgCtx ctx;
        MemFile out;
        EXPECT_THROW(k.km.processMsgFinish(&ctx, &out), ZirizException);
    }
}

TEST(KeyMgrSoftMsgErrors, BrokenCipherTextGives10)
{
    // Cipher text of 100 bytes under a fixed key and IV (installed before the
    // session key is asked for, so it stays), then spoiled.
    SoftManager m;
    MsgCtx enc;
    const Bytes plain = pattern(100);
    const Bytes fixedKey = pattern(16, 7);
    ASSERT_TRUE(enc.installSesKey(fixedKey.data(), 16, &OID_AES128_CBC));
    std::memset(enc.iv, 0x3C, sizeof enc.iv);
    const MsgRun e = runMessage(m.km, enc, MSG_ENCRYPT, plain, nullptr, &OID_AES128_CBC);
    ASSERT_EQ(0, e.finish);
    ASSERT_EQ(112u, e.out.size());
    struct Case {
        const char* what;
        Bytes cipherText;
        bool wrongKey;
    };
    Bytes truncated(e.out.begin(), e.out.end() - 1);
    Bytes badPadding = e.out;
    badPadding[badPadding.size() - 17] ^= 0x5A;  // the last pad byte becomes far too large
    const Case cases[] = {
        {"not a whole number of blocks", truncated, false},
        {"bad padding in the last block", badPadding, false},
        {"a wrong key", e.out, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgCtx dec;
        Bytes key(enc.sesKey, enc.sesKey + 16);
        if (c.wrongKey)
            key[0] ^= 1;
        ASSERT_TRUE(dec.installSesKey(key.data(), 16, &OID_AES128_CBC));
        std::memcpy(dec.iv, enc.iv, sizeof dec.iv);
        const MsgRun d = runMessage(m.km, dec, MSG_DECRYPT, c.cipherText);
        EXPECT_EQ(0, d.step);
        EXPECT_EQ(10, d.finish);
    }
}

TEST(KeyMgrSoftMsgErrors, BadInstalledKeysAndCiphersAreInternalErrors)
{
    struct Case {
        const char* what;
        const ASNobjectId* algo;
        int keyLength;
    };
    const Case cases[] = {
        {"an AES key of 20 bytes", &OID_AES128_CBC, 20},
        {"a cipher the library does not know", &OID_DESX_CBC, 8},
        {"the device-only cipher", &OID_NASZ1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftManager m;
        MsgCtx ctx;
        const Bytes key = pattern(static_cast<std::size_t>(c.keyLength));
        ASSERT_TRUE(ctx.installSesKey(key.data(), c.keyLength, c.algo));
        EXPECT_THROW(m.km.processMsgInit(&ctx, MSG_DECRYPT, nullptr), ZirizException);
    }
}

}  // namespace
