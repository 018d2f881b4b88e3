// The message context against the openssl command line: content that the key
// manager encrypts decrypts with `openssl enc -d`, content that `openssl enc`
// encrypts decrypts here, and the digests equal `openssl dgst`, over the sizes
// where chunks and padding blocks begin and end, also from a source that
// delivers its input in short reads.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asnoids.h"
#include "src/src/tests/keys/msgctx_support.h"
#include "suite_cli.h"

using namespace msgtest;

namespace {

std::string hex(const unsigned char* p, std::size_t n)
{
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

struct Cipher {
    const char* name;
    const ASNobjectId* oid;
    const char* openssl;  // the enc option, with the providers it needs
    int keyLength;
    int block;
};

const Cipher kCiphers[] = {
    {"AES-128-CBC", &OID_AES128_CBC, "-aes-128-cbc", 16, 16},
    {"AES-192-CBC", &OID_AES192_CBC, "-aes-192-cbc", 24, 16},
    {"AES-256-CBC", &OID_AES256_CBC, "-aes-256-cbc", 32, 16},
    {"DES-EDE3-CBC", &OID_DES_EDE3_CBC, "-des-ede3-cbc", 24, 8},
    {"DES-CBC", &OID_DES_CBC, "-des-cbc -provider legacy -provider default", 8, 8},
};

// Around the padding block, the 4096-byte chunk and a partial last chunk.
const std::size_t kSizes[] = {0, 1, 7, 8, 15, 16, 17, 4095, 4096, 4097, 3 * 4096 + 5};

std::string encCommand(const Cipher& c, bool decrypt, const unsigned char* key, const unsigned char* iv)
{
    return std::string("openssl enc ") + (decrypt ? "-d " : "-e ") + c.openssl + " -K " +
           hex(key, static_cast<std::size_t>(c.keyLength)) + " -iv " + hex(iv, static_cast<std::size_t>(c.block)) +
           " -in in.bin -out out.bin";
}

TEST(KeyMgrSoftMsgOpenssl, WhatWeEncryptOpensslDecrypts)
{
    for (const Cipher& c : kCiphers) {
        for (std::size_t size : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(size) + " bytes");
            SoftManager m;
            MsgCtx ctx;
            const Bytes plain = pattern(size, static_cast<unsigned>(size));
            const MsgRun r = runMessage(m.km, ctx, MSG_ENCRYPT, plain, nullptr, c.oid);
            ASSERT_EQ(0, r.init);
            ASSERT_EQ(0, r.key);
            ASSERT_EQ(0, r.step);
            ASSERT_EQ(0, r.finish);
            // PKCS#7 always adds padding: a whole block after aligned content.
            EXPECT_EQ((size / c.block + 1) * c.block, r.out.size());
            suitetest::ScratchDir dir;
            suitetest::writeFile(dir.file("in.bin"), r.out);
            std::string log;
            ASSERT_TRUE(suitetest::run(dir, encCommand(c, true, ctx.sesKey, ctx.iv), log)) << log;
            EXPECT_EQ(plain, suitetest::readFile(dir.file("out.bin")));
        }
    }
}

TEST(KeyMgrSoftMsgOpenssl, WhatOpensslEncryptsWeDecrypt)
{
    std::mt19937 rng(20261219);
    for (const Cipher& c : kCiphers) {
        for (std::size_t size : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(size) + " bytes");
            Bytes key(static_cast<std::size_t>(c.keyLength)), iv(32);
            for (auto& b : key)
                b = static_cast<unsigned char>(rng());
            for (auto& b : iv)
                b = static_cast<unsigned char>(rng());
            const Bytes plain = pattern(size, static_cast<unsigned>(size) + 3);
            suitetest::ScratchDir dir;
            suitetest::writeFile(dir.file("in.bin"), plain);
            std::string log;
            ASSERT_TRUE(suitetest::run(dir, encCommand(c, false, key.data(), iv.data()), log)) << log;
            const Bytes cipherText = suitetest::readFile(dir.file("out.bin"));

            // Decrypting and verifying: the digest is over the plain text.
            SoftManager m;
            MsgCtx ctx;
            ASSERT_TRUE(ctx.installSesKey(key.data(), c.keyLength, c.oid));
            std::memcpy(ctx.iv, iv.data(), iv.size());
            const std::vector<LvHashAlgo> sha256{LV_HASH_DHF_ALGO_SHA256};
            const MsgRun r = runMessage(m.km, ctx, MSG_DECRYPT | MSG_VER_SIGN, cipherText, &sha256);
            ASSERT_EQ(0, r.init);
            ASSERT_EQ(0, r.step);
            ASSERT_EQ(0, r.finish);
            EXPECT_EQ(plain, r.out);
            // The finish has completed the digest.
            ASSERT_TRUE(ctx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256)->isFinished());
            std::string ours;
            ASSERT_EQ(1, ctx.digests.getHash(LV_HASH_DHF_ALGO_SHA256, ours));
            unsigned char want[32];
            unsigned int wantLen = 0;
            ASSERT_EQ(1, EVP_Digest(plain.data(), plain.size(), want, &wantLen, EVP_sha256(), nullptr));
            EXPECT_EQ(hex(want, wantLen), hex(reinterpret_cast<const unsigned char*>(ours.data()), ours.size()));
        }
    }
}

TEST(KeyMgrSoftMsgDigest, DigestsEqualOpensslDgst)
{
    struct Algo {
        LvHashAlgo ours;
        const char* openssl;
    };
    const Algo algos[] = {
        {LV_HASH_DHF_ALGO_SHA1, "-sha1"},     {LV_HASH_DHF_ALGO_SHA224, "-sha224"},
        {LV_HASH_DHF_ALGO_SHA256, "-sha256"}, {LV_HASH_DHF_ALGO_SHA384, "-sha384"},
        {LV_HASH_DHF_ALGO_SHA512, "-sha512"}, {LV_HASH_DHF_ALGO_RIPEMD160, "-ripemd160"},
        {LV_HASH_DHF_ALGO_MD5, "-md5"},
    };
    std::vector<LvHashAlgo> list;
    for (const Algo& a : algos)
        list.push_back(a.ours);
    struct Case {
        int mode;
        std::int64_t inputLeft;  // -1: the whole input
    };
    const Case cases[] = {{MSG_SIGN, -1}, {MSG_VER_SIGN, -1}, {MSG_SIGN_SIG_ONLY, 10000}};
    for (const Case& c : cases) {
        for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(4096),
                                 std::size_t(4097), std::size_t(20000)}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " over " + std::to_string(size) + " bytes");
            const Bytes data = pattern(size, 11);
            const std::size_t digested =
                c.inputLeft < 0 ? size : std::min(size, static_cast<std::size_t>(c.inputLeft));
            suitetest::ScratchDir dir;
            suitetest::writeFile(dir.file("in.bin"),
                                 Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(digested)));
            SoftManager m;
            MsgCtx ctx;
            ASSERT_EQ(0, m.km.processMsgInit(&ctx, c.mode, &list));
            ctx.inputLeft = c.inputLeft;
            auto in = source(data);
            ASSERT_EQ(0, m.km.processMsgStep(&ctx, in.get(), nullptr));
            ASSERT_EQ(0, m.km.processMsgFinish(&ctx, nullptr));
            for (const Algo& a : algos) {
                SCOPED_TRACE(a.openssl);
                // The finish completes every digest; nobody else finishes them.
                ASSERT_TRUE(ctx.digests.getHashCtx(a.ours)->isFinished());
                std::string want;
                ASSERT_TRUE(suitetest::run(dir, std::string("openssl dgst ") + a.openssl + " -binary in.bin", want));
                std::string ours;
                ASSERT_EQ(1, ctx.digests.getHash(a.ours, ours));
                EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(want.data()), want.size()),
                          hex(reinterpret_cast<const unsigned char*>(ours.data()), ours.size()));
            }
        }
    }
}

// A source that delivers less than asked in the middle of its input: every
// byte is still digested, ciphered and written, up to the limit when one is
// set.
TEST(KeyMgrSoftMsgOpenssl, ShortReadsAreReadOn)
{
    const Cipher& aes = kCiphers[0];
    struct Case {
        const char* what;
        std::vector<std::uint64_t> pieces;
        std::size_t size;
        std::int64_t inputLeft;  // -1: the whole input
    };
    const Case cases[] = {
        {"one byte at a time", {1}, 600, -1},
        {"pieces around a chunk", {4095, 1, 7, 4096}, 3 * 4096 + 5, -1},
        {"a short first read", {100, 4096}, 9000, -1},
        {"a limit met in a short read", {1000}, 9000, 5500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = pattern(c.size, 5);
        const std::size_t used = c.inputLeft < 0 ? c.size : static_cast<std::size_t>(c.inputLeft);
        const Bytes plain(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(used));
        unsigned char want[32];
        unsigned int wantLen = 0;
        ASSERT_EQ(1, EVP_Digest(plain.data(), plain.size(), want, &wantLen, EVP_sha256(), nullptr));
        const std::vector<LvHashAlgo> sha256{LV_HASH_DHF_ALGO_SHA256};

        // Signing and encrypting: the digest is openssl's, openssl decrypts
        // the whole content.
        SoftManager m;
        MsgCtx ctx;
        ASSERT_EQ(0, m.km.processMsgInit(&ctx, MSG_SIGN | MSG_ENCRYPT, &sha256));
        ASSERT_EQ(0, m.km.generateSesKey(&ctx, *aes.oid));
        ctx.inputLeft = c.inputLeft;
        ShortReadFile in(data, c.pieces);
        MemFile out;
        ASSERT_EQ(0, m.km.processMsgStep(&ctx, &in, &out));
        ASSERT_EQ(0, m.km.processMsgFinish(&ctx, &out));
        std::string ours;
        ASSERT_EQ(1, ctx.digests.getHash(LV_HASH_DHF_ALGO_SHA256, ours));
        EXPECT_EQ(hex(want, wantLen), hex(reinterpret_cast<const unsigned char*>(ours.data()), ours.size()));
        suitetest::ScratchDir dir;
        suitetest::writeFile(dir.file("in.bin"), bytesOf(out));
        std::string log;
        ASSERT_TRUE(suitetest::run(dir, encCommand(aes, true, ctx.sesKey, ctx.iv), log)) << log;
        EXPECT_EQ(plain, suitetest::readFile(dir.file("out.bin")));

        // Decrypting what openssl encrypted, read in the same short pieces.
        suitetest::writeFile(dir.file("in.bin"), plain);
        ASSERT_TRUE(suitetest::run(dir, encCommand(aes, false, ctx.sesKey, ctx.iv), log)) << log;
        const Bytes cipherText = suitetest::readFile(dir.file("out.bin"));
        SoftManager d;
        MsgCtx dctx;
        ASSERT_TRUE(dctx.installSesKey(ctx.sesKey, aes.keyLength, aes.oid));
        std::memcpy(dctx.iv, ctx.iv, sizeof dctx.iv);
        ASSERT_EQ(0, d.km.processMsgInit(&dctx, MSG_DECRYPT | MSG_VER_SIGN, &sha256));
        ShortReadFile cin(cipherText, c.pieces);
        MemFile back;
        ASSERT_EQ(0, d.km.processMsgStep(&dctx, &cin, &back));
        ASSERT_EQ(0, d.km.processMsgFinish(&dctx, &back));
        EXPECT_EQ(plain, bytesOf(back));
        ASSERT_EQ(1, dctx.digests.getHash(LV_HASH_DHF_ALGO_SHA256, ours));
        EXPECT_EQ(hex(want, wantLen), hex(reinterpret_cast<const unsigned char*>(ours.data()), ours.size()));
    }
}

}  // namespace
