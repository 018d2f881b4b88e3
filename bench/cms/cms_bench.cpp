// The key manager's message processing over 256 MiB of content: AES-256-CBC
// encryption and SHA-256 digests through processMsgStep and processMsgFinish,
// against libcrypto's EVP fed the same 4096-byte chunks from the same stream
// into the same sink. Also the verification of a detached CAdES-BES signature
// (RSA-2048, SHA-256) over a content file read in chunks, against CMS_verify
// with the content as a file BIO, with the growth of the resident set. And
// whole 1 GiB messages opened through the message context (a detached and an
// attached signature verified, an enveloped message decrypted) against
// libcrypto run as `openssl cms -verify|-decrypt -binary` runs it. In
// BM_CmsDecrypt both sides are given the recipient's certificate and key and
// write the content to an output that keeps nothing; libcrypto reads the
// whole message into memory first (d2i_CMS_bio), which is most of its time
// (system time of its pages) and its peak. api_bench's BM_CmsCliDecrypt is
// the same job as two processes writing the content to a file.
#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "File.h"
#include "LvCpu.h"
#include "MemFile.h"
#include "asnoids.h"
#include "bench/bench_cpu.h"
#include "bench/bench_smoke.h"
#include "bench/cms/cms_bench_support.h"
#include "src/src/keys/keymgr.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/validation/certpath_support.h"


namespace {

using cmsbench::Sink;
using cmsbench::resetPeakRss;
using cmsbench::rssKiB;

// 256 MiB; 1 MiB in the smoke run.
const std::size_t CONTENT = benchsmoke::size(std::size_t(256) << 20, std::size_t(1) << 20);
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

// ---- CAdES-BES detached verification ----

using namespace certpath_test;



// A root, an intermediate CA and an RSA-2048 signer with CRLs of both CAs, a
// content file of the given size and its detached signature, made once per
// size and removed at exit.
struct Detached {
    explicit Detached(std::size_t size)
    {
        rootKey = ecKey();
        caKey = ecKey();
        signerKey = rsaKey(2048);
        CertSpec r = plan("Bench Root", 1), c = plan("Bench CA", 2), s = plan("Bench Signer", 3, false);
        r.extra = c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
        s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
        root = makeCert(r, rootKey, nullptr, nullptr);
        ca = makeCert(c, caKey, root, rootKey);
        signer = makeCert(s, signerKey, ca, caKey);
        crls = {makeCrl(CrlSpec{}, root, rootKey), makeCrl(CrlSpec{}, ca, caKey)};

        path = dir.path + "/content.bin";
        {
            std::ofstream out(path, std::ios::binary);
            std::vector<char> block(std::size_t(1) << 20);
            for (std::size_t done = 0; done < size && out; done += block.size()) {
                for (std::size_t i = 0; i < block.size(); ++i)
                    block[i] = static_cast<char>((done + i) * 7 + ((done + i) >> 12));
                out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
            }
            ok = static_cast<bool>(out);
        }
        BIO* in = BIO_new_file(path.c_str(), "rb");
        STACK_OF(X509)* extra = sk_X509_new_null();
        sk_X509_push(extra, ca.get());
        const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_CADES;
        CMS_ContentInfo* cms = in != nullptr ? CMS_sign(nullptr, nullptr, extra, nullptr, flags | CMS_PARTIAL) : nullptr;
        // SHA-256 is named, not left to the library's default.
        ok = ok && cms != nullptr &&
             CMS_add1_signer(cms, signer.get(), signerKey.get(), EVP_sha256(), flags) != nullptr &&
             CMS_final(cms, in, nullptr, flags) == 1;
        unsigned char* p = nullptr;
        const int n = cms != nullptr ? i2d_CMS_ContentInfo(cms, &p) : 0;
        if (n > 0)
            signature.assign(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n);
        OPENSSL_free(p);
        CMS_ContentInfo_free(cms);
        sk_X509_free(extra);
        BIO_free(in);
        ok = ok && !signature.empty();
        sigPath = dir.path + "/detached.p7s";
        std::ofstream(sigPath, std::ios::binary).write(signature.data(), static_cast<std::streamsize>(signature.size()));
    }

    TempDir dir;
    Key rootKey, caKey, signerKey;
    Cert root, ca, signer;
    std::vector<Crl> crls;
    std::string path, sigPath;
    std::vector<char> signature;
    bool ok = false;
};

Detached& detached(std::size_t size)
{
    static std::map<std::size_t, std::unique_ptr<Detached>> made;
    auto& d = made[size];
    if (!d)
        d = std::make_unique<Detached>(size);
    return *d;
}

// The verification context: the root as the user's trusted CA, the CRLs
// waiting in the revocation manager, the network off.
struct OurContext {
    explicit OurContext(const Detached& d)
    {
        ctx.keyManager.deviceType = KDEV_SFT;
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.keyManager.certsWithDesc.push_back({ours(d.root), KeyManager::KML_USER_LIST});
        for (const Crl& crl : d.crls) {
            SignedCertRevList* c = oursCrl(crl);
            if (c != nullptr && ctx.revManager.insertNonVer(c) == 0)
                delete c;
        }
    }
    MRVctx ctx;
};

// One verification: the content digested through the message context from
// the file, then the signature analysed and verified. The status, 4 when valid.
long long verifyOurs(MRVctx& ctx, const Detached& d)
{
    const std::vector<LvHashAlgo> sha256{LV_HASH_DHF_ALGO_SHA256};
    MsgCtx msg;
    File in;
    if (in.open(d.path.c_str(), "rb") != 0 || ctx.keyManager.processMsgInit(&msg, MSG_VER_SIGN, &sha256) != 0 ||
        ctx.keyManager.processMsgStep(&msg, &in, nullptr) != 0 || ctx.keyManager.processMsgFinish(&msg, nullptr) != 0)
        return -1;
    ContentInfo<SignedData> ci;
    if (ci.readFromVector(d.signature, 0) != static_cast<long>(d.signature.size()))
        return -2;
    SignedData& sd = ci.content.inner;
    __ListPosition* pos = sd.signerInfos.GetHeadPosition();
    if (pos == nullptr)
        return -3;
    SignerInfo* si = sd.signerInfos.GetNext(pos);
    SignaturePropertiesPkcs7 props(&ctx, &msg, &sd, si, false, false);
    SignatureVerifier v(&ctx);
    v.localPathOnly = true;
    SigInfo r;
    // Verified for a time before the CRLs were issued.
    ASNgenTime mark;
    X509time t;
    t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
    mark.assign(t);
    v.verifySignatureETSI(&r, &props, &mark, nullptr);
    return r.status;
}

bool verifyOpenssl(X509_STORE* store, const Detached& d)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.signature.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(d.signature.size()));
    BIO* in = BIO_new_file(d.path.c_str(), "rb");
    const bool ok = cms != nullptr && in != nullptr && CMS_verify(cms, nullptr, store, in, nullptr, CMS_BINARY) == 1;
    BIO_free(in);
    CMS_ContentInfo_free(cms);
    return ok;
}

void cadesCounters(benchmark::State& state, std::size_t size, long baseKiB)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    const long grown = rssKiB("VmHWM") - baseKiB;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
}

void BM_CadesVerifyDetached_Ours(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Detached& d = detached(size);
    if (!d.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    OurContext c(d);
    if (verifyOurs(c.ctx, d) != 4) {
        state.SkipWithError("the signature does not verify");
        return;
    }
    resetPeakRss();
    const long base = rssKiB("VmRSS");
    for (auto _ : state)
        if (verifyOurs(c.ctx, d) != 4)
            state.SkipWithError("the signature does not verify");
    cadesCounters(state, size, base);
}

void BM_CadesVerifyDetached_OpenSSL(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Detached& d = detached(size);
    if (!d.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, d.root.get());
    for (const Crl& crl : d.crls)
        X509_STORE_add_crl(store, crl.get());
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    if (!verifyOpenssl(store, d)) {
        X509_STORE_free(store);
        state.SkipWithError("the signature does not verify");
        return;
    }
    resetPeakRss();
    const long base = rssKiB("VmRSS");
    for (auto _ : state)
        if (!verifyOpenssl(store, d))
            state.SkipWithError("the signature does not verify");
    X509_STORE_free(store);
    cadesCounters(state, size, base);
}

// ---- whole messages opened: signed (detached, attached) and enveloped ----

// 1 GiB of content, its detached and attached SignedData (RSA-2048, SHA-256,
// CAdES attributes, the attached one streamed as `openssl cms -sign -stream`
// writes it) and its EnvelopedData for the signer (AES-256-CBC), made once
// by libcrypto into files that are removed at exit.
// 1 GiB; 4 MiB in the smoke run.
const std::size_t kOpenedSize = benchsmoke::size(std::size_t(1) << 30, std::size_t(4) << 20);

struct Opened {
    Opened()
    {
        Detached& d = detached(kOpenedSize);
        pki = &d;
        ok = d.ok;
        signedPath = d.dir.path + "/attached.p7m";
        envelopedPath = d.dir.path + "/enveloped.p7m";
        BIO* in = BIO_new_file(d.path.c_str(), "rb");
        BIO* out = BIO_new_file(signedPath.c_str(), "wb");
        STACK_OF(X509)* extra = sk_X509_new_null();
        sk_X509_push(extra, d.ca.get());
        unsigned flags = CMS_BINARY | CMS_CADES | CMS_STREAM | CMS_PARTIAL;
        CMS_ContentInfo* cms = ok ? CMS_sign(nullptr, nullptr, extra, nullptr, flags) : nullptr;
        ok = cms != nullptr && CMS_add1_signer(cms, d.signer.get(), d.signerKey.get(), EVP_sha256(), flags) != nullptr &&
             i2d_CMS_bio_stream(out, cms, in, flags) == 1;
        CMS_ContentInfo_free(cms);
        sk_X509_free(extra);
        BIO_free(out);
        BIO_free(in);

        in = BIO_new_file(d.path.c_str(), "rb");
        out = BIO_new_file(envelopedPath.c_str(), "wb");
        STACK_OF(X509)* to = sk_X509_new_null();
        sk_X509_push(to, d.signer.get());
        flags = CMS_BINARY | CMS_STREAM;
        cms = ok ? CMS_encrypt(to, in, EVP_aes_256_cbc(), flags) : nullptr;
        ok = cms != nullptr && i2d_CMS_bio_stream(out, cms, in, flags) == 1;
        CMS_ContentInfo_free(cms);
        sk_X509_free(to);
        BIO_free(out);
        BIO_free(in);

        PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(d.signerKey.get());
        unsigned char* der = nullptr;
        const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
        pkcs8.assign(der, der + (n > 0 ? n : 0));
        OPENSSL_free(der);
        PKCS8_PRIV_KEY_INFO_free(p8);
        ok = ok && !pkcs8.empty();
    }
    ~Opened()
    {
        std::remove(signedPath.c_str());
        std::remove(envelopedPath.c_str());
    }
    Detached* pki = nullptr;
    std::string signedPath, envelopedPath;
    std::vector<unsigned char> pkcs8;
    bool ok = false;
};

Opened& opened()
{
    static Opened o;
    return o;
}


// Our opening of one message through the message context, bare CMS, read in
// 64 KiB pieces; the content goes to a sink. For a signed message the
// status of its signer (4 when valid), for an enveloped one 4 on success.
long long openOurs(OurContext& c, const Opened& o, std::uint32_t flags, bool detachedSig)
{
    SMIMEctx s(false, &c.ctx.report);
    s.mrvCtx = &c.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    // As the detached CAdES benchmark verifies: local paths, for a time
    // before the CRLs were issued.
    s.localPathOnly = true;
    ASNgenTime mark;
    X509time t;
    t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
    mark.assign(t);
    s.timemark = &mark;
    File content;
    if (detachedSig) {
        if (content.open(o.pki->path.c_str(), "rb") != 0)
            return -1;
        s.detachedContent = &content;
    }
    File in;
    const std::string& path = (flags & MSG_DECRYPT) ? o.envelopedPath : detachedSig ? o.pki->sigPath : o.signedPath;
    Sink out;
    if (in.open(path.c_str(), "rb") != 0 || s.unprotectMsgInit(flags) != 0 || s.unprotectMsgStep(&in, &out) != 0 ||
        s.unprotectMsgFinish(&out) != 0)
        return -2;
    c.ctx.reportMem.free_mem();
    if (flags & MSG_DECRYPT)
        return out.written == kOpenedSize ? 4 : -3;
    if (!detachedSig && out.written != kOpenedSize)
        return -3;
    return s.signatureResults.size() == 1 ? s.signatureResults.front()->status : -4;
}

// libcrypto as `openssl cms -verify|-decrypt -binary` runs it: the message
// read by d2i_CMS_bio (the attached content with it), then CMS_verify or
// CMS_decrypt into a null BIO.
bool openOpenssl(X509_STORE* store, const Opened& o, bool decrypt, bool detachedSig)
{
    const std::string& path = decrypt ? o.envelopedPath : detachedSig ? o.pki->sigPath : o.signedPath;
    BIO* in = BIO_new_file(path.c_str(), "rb");
    CMS_ContentInfo* cms = in != nullptr ? d2i_CMS_bio(in, nullptr) : nullptr;
    BIO* content = detachedSig ? BIO_new_file(o.pki->path.c_str(), "rb") : nullptr;
    BIO* out = BIO_new(BIO_s_null());
    bool ok = cms != nullptr;
    if (ok && decrypt)
        ok = CMS_decrypt(cms, o.pki->signerKey.get(), o.pki->signer.get(), nullptr, out, CMS_BINARY) == 1;
    else if (ok)
        ok = CMS_verify(cms, nullptr, store, content, out, CMS_BINARY) == 1;
    BIO_free(out);
    BIO_free(content);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return ok;
}

void openCounters(benchmark::State& state, long baseKiB)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kOpenedSize));
    const long grown = rssKiB("VmHWM") - baseKiB;
    state.counters["rss_mib"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
}

void openBenchOurs(benchmark::State& state, std::uint32_t flags, bool detachedSig)
{
    Opened& o = opened();
    if (!o.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    OurContext c(*o.pki);
    if (flags & MSG_DECRYPT) {
        if (c.ctx.keyManager.loadSoftwareKey(o.pkcs8.data(), o.pkcs8.size()) != 0) {
            state.SkipWithError("key set-up failed");
            return;
        }
        c.ctx.keyManager.signCert = ours(o.pki->signer);
        c.ctx.keyManager.encCert = c.ctx.keyManager.signCert;
    }
    resetPeakRss();
    const long base = rssKiB("VmRSS");
    for (auto _ : state) {
        const long long r = openOurs(c, o, flags, detachedSig);
        if (r != 4) {
            state.SkipWithError(("the message does not open: " + std::to_string(r)).c_str());
            return;
        }
    }
    openCounters(state, base);
}

void openBenchOpenssl(benchmark::State& state, bool decrypt, bool detachedSig)
{
    Opened& o = opened();
    if (!o.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, o.pki->root.get());
    for (const Crl& crl : o.pki->crls)
        X509_STORE_add_crl(store, crl.get());
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    resetPeakRss();
    const long base = rssKiB("VmRSS");
    for (auto _ : state)
        if (!openOpenssl(store, o, decrypt, detachedSig)) {
            state.SkipWithError("the message does not open");
            break;
        }
    X509_STORE_free(store);
    openCounters(state, base);
}

void BM_CmsVerifyDetached_Ours(benchmark::State& state) { openBenchOurs(state, MSG_VER_SIGN, true); }
void BM_CmsVerifyDetached_OpenSSL(benchmark::State& state) { openBenchOpenssl(state, false, true); }
void BM_CmsVerifyAttached_Ours(benchmark::State& state) { openBenchOurs(state, MSG_VER_SIGN, false); }
void BM_CmsVerifyAttached_OpenSSL(benchmark::State& state) { openBenchOpenssl(state, false, false); }
void BM_CmsDecrypt_Ours(benchmark::State& state) { openBenchOurs(state, MSG_DECRYPT, false); }
void BM_CmsDecrypt_OpenSSL(benchmark::State& state) { openBenchOpenssl(state, true, false); }

// Every pair also reports its processor time and runs on one core (bench_cpu.h).
BENCH_METERED(BM_MsgCtxEncryptAes256Cbc_Ours, benchcpu::millis);
BENCH_METERED(BM_MsgCtxEncryptAes256Cbc_OpenSSL, benchcpu::millis);
BENCH_METERED(BM_MsgCtxDigestSha256_Ours, benchcpu::millis);
BENCH_METERED(BM_MsgCtxDigestSha256_OpenSSL, benchcpu::millis);
// 64 MiB and 1 GiB; 1 MiB and 4 MiB in the smoke run.
const int64_t kCadesSmall = benchsmoke::size(int64_t(64) << 20, int64_t(1) << 20);
const int64_t kCadesLarge = benchsmoke::size(int64_t(1) << 30, int64_t(4) << 20);
const auto cadesSizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(kCadesSmall)->Arg(kCadesLarge)->Unit(benchmark::kMillisecond);
};
BENCH_METERED(BM_CadesVerifyDetached_Ours, cadesSizes);
BENCH_METERED(BM_CadesVerifyDetached_OpenSSL, cadesSizes);
BENCH_METERED(BM_CmsVerifyDetached_Ours, benchcpu::millis);
BENCH_METERED(BM_CmsVerifyDetached_OpenSSL, benchcpu::millis);
BENCH_METERED(BM_CmsVerifyAttached_Ours, benchcpu::millis);
BENCH_METERED(BM_CmsVerifyAttached_OpenSSL, benchcpu::millis);
BENCH_METERED(BM_CmsDecrypt_Ours, benchcpu::millis);
BENCH_METERED(BM_CmsDecrypt_OpenSSL, benchcpu::millis);

}  // namespace
