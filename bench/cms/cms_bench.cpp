// The key manager's message processing over 256 MiB of content: AES-256-CBC
// encryption and SHA-256 digests through processMsgStep and processMsgFinish,
// against libcrypto's EVP fed the same 4096-byte chunks from the same stream
// into the same sink.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "LvCpu.h"
#include "MemFile.h"
#include "asnoids.h"
#include "keymgr.h"

namespace {

constexpr std::size_t CONTENT = std::size_t(256) << 20;
constexpr std::size_t CHUNK = 4096;

const bool kCpuContext = [] {
    benchmark::AddCustomContext("cpu_flags", lvcpu::describe());
    return true;
}();

const std::vector<unsigned char>& content()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(CONTENT);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
        return v;
    }();
    return data;
}

// Counts what is written and keeps nothing, so that neither side pays for a
// growing output.
class Sink : public GenericFile {
public:
    short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
    {
        if (n != nullptr)
            *n = 0;
        return -1;
    }
    short write(std::uint64_t count, const void* buff) override
    {
        benchmark::DoNotOptimize(buff);
        written += count;
        return 0;
    }
    short set_pos(std::int64_t) override { return -1; }
    std::int64_t get_pos() const override { return static_cast<std::int64_t>(written); }
    std::int64_t length() const override { return static_cast<std::int64_t>(written); }
    std::uint64_t written = 0;
};

std::unique_ptr<MemFile> source()
{
    auto& c = content();
    return std::make_unique<MemFile>(const_cast<unsigned char*>(c.data()), static_cast<long>(c.size()), 0);
}

void bytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CONTENT));
}

KeyManager& manager()
{
    static KeyManager* km = [] {
        auto* k = new KeyManager;
        k->deviceType = KDEV_SFT;
        return k;
    }();
    return *km;
}

// ---- ours ----

void BM_MsgCtxEncryptAes256Cbc_Ours(benchmark::State& state)
{
    content();  // made before the timed loop
    KeyManager& km = manager();
    for (auto _ : state) {
        auto in = source();
        Sink out;
        MsgCtx ctx;
        if (km.processMsgInit(&ctx, MSG_ENCRYPT, nullptr) != 0 || km.generateSesKey(&ctx, OID_AES256_CBC) != 0 ||
            km.processMsgStep(&ctx, in.get(), &out) != 0 || km.processMsgFinish(&ctx, &out) != 0 ||
            out.written != CONTENT + 16)
            state.SkipWithError("encryption failed");
    }
    bytes(state);
}

void BM_MsgCtxDigestSha256_Ours(benchmark::State& state)
{
    content();  // made before the timed loop
    KeyManager& km = manager();
    const std::vector<LvHashAlgo> sha256{LV_HASH_DHF_ALGO_SHA256};
    for (auto _ : state) {
        auto in = source();
        MsgCtx ctx;
        std::string digest;
        if (km.processMsgInit(&ctx, MSG_VER_SIGN, &sha256) != 0 || km.processMsgStep(&ctx, in.get(), nullptr) != 0 ||
            km.processMsgFinish(&ctx, nullptr) != 0)
            state.SkipWithError("digest failed");
        ctx.digests.finish();
        ctx.digests.getHash(LV_HASH_DHF_ALGO_SHA256, digest);
        benchmark::DoNotOptimize(digest.data());
    }
    bytes(state);
}

// ---- libcrypto, in the same chunks ----

void BM_MsgCtxEncryptAes256Cbc_OpenSSL(benchmark::State& state)
{
    content();  // made before the timed loop
    unsigned char key[32], iv[16];
    for (unsigned i = 0; i < sizeof key; ++i)
        key[i] = static_cast<unsigned char>(i * 13 + 1);
    for (unsigned i = 0; i < sizeof iv; ++i)
        iv[i] = static_cast<unsigned char>(i * 5 + 2);
    unsigned char chunk[CHUNK], cipher[CHUNK + 32];
    for (auto _ : state) {
        auto in = source();
        Sink out;
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        bool ok = c != nullptr && EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv) == 1;
        for (;;) {
            std::uint64_t got = 0;
            if (!ok || in->read(CHUNK, chunk, &got) != 0 || got == 0)
                break;
            int n = 0;
            ok = EVP_EncryptUpdate(c, cipher, &n, chunk, static_cast<int>(got)) == 1;
            if (ok && n > 0)
                out.write(static_cast<std::uint64_t>(n), cipher);
            if (got != CHUNK)
                break;
        }
        int n = 0;
        ok = ok && EVP_EncryptFinal_ex(c, cipher, &n) == 1;
        if (ok)
            out.write(static_cast<std::uint64_t>(n), cipher);
        EVP_CIPHER_CTX_free(c);
        if (!ok || out.written != CONTENT + 16)
            state.SkipWithError("encryption failed");
    }
    bytes(state);
}

void BM_MsgCtxDigestSha256_OpenSSL(benchmark::State& state)
{
    content();  // made before the timed loop
    unsigned char chunk[CHUNK], digest[32];
    for (auto _ : state) {
        auto in = source();
        EVP_MD_CTX* c = EVP_MD_CTX_new();
        bool ok = c != nullptr && EVP_DigestInit_ex(c, EVP_sha256(), nullptr) == 1;
        for (;;) {
            std::uint64_t got = 0;
            if (!ok || in->read(CHUNK, chunk, &got) != 0 || got == 0)
                break;
            ok = EVP_DigestUpdate(c, chunk, got) == 1;
            if (got != CHUNK)
                break;
        }
        unsigned int n = 0;
        ok = ok && EVP_DigestFinal_ex(c, digest, &n) == 1;
        EVP_MD_CTX_free(c);
        if (!ok)
            state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(digest);
    }
    bytes(state);
}

BENCHMARK(BM_MsgCtxEncryptAes256Cbc_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgCtxEncryptAes256Cbc_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgCtxDigestSha256_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgCtxDigestSha256_OpenSSL)->Unit(benchmark::kMillisecond);

}  // namespace
