// Sealing and opening 16 KiB records: our record layer (WriteTLSRecords and
// TLSRecord::read over a keyed suite) against libssl's SSL_write and SSL_read
// over memory BIOs, and the bare cipher and MAC of our crypto library on the
// same bytes (BM_Bare*), which bound what the layer can reach.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvCpu.h"
#include "LvEcbCbc.h"
#include "LvGcm128.h"
#include "LvHmac.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsrecord.h"

using namespace TLSAPI;

namespace {

// 16384 bytes is the largest plaintext that TLS allows in one record, so a buffer of this size
// makes a single full record in every benchmark here.
constexpr std::size_t RECORD = 16384;

// The bool exists only to run its initializer, which adds the CPU description to the report before
// main starts.
const bool kCpuContext = [] {
    benchmark::AddCustomContext("cpu_flags", lvcpu::describe());
    return true;
}();

// One row feeds both sides of the comparison: number and version select our suite and the bare
// runs, while opensslName and version configure SslPair.
struct Suite {
    const char* name;
    TLSCipherSuite number;
    uint16_t version;
    const char* opensslName;  // TLS 1.2 cipher list or TLS 1.3 ciphersuite
};

const Suite kSuites[] = {
    {"TLS13_AES128GCM", 0x1301, 0x0304, "TLS_AES_128_GCM_SHA256"},
    {"TLS12_AES128GCM", 0xC02B, 0x0303, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {"TLS12_AES256CBCSHA384", 0xC024, 0x0303, "ECDHE-ECDSA-AES256-SHA384"},
    {"TLS12_AES128CBCSHA", 0xC013, 0x0303, "ECDHE-ECDSA-AES128-SHA"},
};

// Byte i is seed * 131 + i * 7 modulo 256, so seed 5 starts 143, 150, 157. Equal seeds give equal
// bytes: 1 is used for MAC keys, 2 for cipher keys, 3 for IVs and nonces, 4 for headers and 5 for
// content.
std::vector<unsigned char> pattern(std::size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed * 131 + i * 7);
    return v;
}

MRVctx& context()
{
    // Made on the first call and never deleted, so the pointer passed to GetInstance stays valid
    // until the process ends.
    static MRVctx* ctx = [] {
        MRVctx* c = new MRVctx;
        static const unsigned char seed[32] = {3};
        c->rbg.seedFixed(seed, sizeof seed);
        return c;
    }();
    return *ctx;
}

// Sets the key material directly, with no handshake. Two calls for the same row yield identical
// keys, which lets openOurs read with one suite object what another sealed.
std::unique_ptr<TLSCipherSuiteBase> keyed(const Suite& s)
{
    std::unique_ptr<TLSCipherSuiteBase> c(
        TLSCipherSuiteBase::GetInstance(&context(), s.number, TLS_END_CLIENT, VarLenInt<2>(s.version)));
    if (!c)
        throw std::runtime_error("suite");
    auto mac = pattern(c->getMacLength(), 1), key = pattern(c->getKeyLength(), 2);
    c->keySet.secret.assign(mac.begin(), mac.end());
    c->keySet.key.assign(key.begin(), key.end());
    // TLS 1.3 builds each nonce from a full 12-byte IV. A TLS 1.2 GCM suite has only a 4-byte
    // fixed part, the other 8 bytes of the nonce travelling in the record. CBC suites get neither.
    if (s.version == 0x0304) {
        auto iv = pattern(12, 3);
        c->keySet.iv.assign(iv.begin(), iv.end());
    } else if (c->getSymmetricCipherType() == CIPHER_TYPE_AEAD) {
        auto iv = pattern(4, 3);
        c->keySet.fixedIV.assign(iv.begin(), iv.end());
    }
    return c;
}

// Callers pass the content size alone, leaving out header, tag, MAC and padding, so the throughput
// of different suites and libraries is on the same basis.
void bytes(benchmark::State& state, std::size_t perIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

// ---- ours ----

void sealOurs(benchmark::State& state, const Suite& s)
{
    auto w = keyed(s);
    OutputBuffer data, out;
    auto plain = pattern(RECORD, 5);
    data.write_fragment(plain.data(), plain.size());
    out.ensure(RECORD + 1024);
    // Declared outside the loop, so the sequence number is not restarted for each record as it is
    // in openOurs.
    uint64_t seq = 0;
    for (auto _ : state) {
        out.data.clear();
        if (TLSRecord::WriteTLSRecords(seq, VarLenInt<2>(s.version), w.get(), CT_APPLICATION_DATA, data, out) != 0)
            state.SkipWithError("seal failed");
        benchmark::DoNotOptimize(out.data.data());
    }
    bytes(state, RECORD);
}

void openOurs(benchmark::State& state, const Suite& s)
{
    auto w = keyed(s), r = keyed(s);
    OutputBuffer data, wire;
    auto plain = pattern(RECORD, 5);
    data.write_fragment(plain.data(), plain.size());
    uint64_t ws = 0;
    // A single record is sealed before timing starts and then opened in every iteration. The loop
    // therefore relies on read leaving these wire bytes unchanged.
    TLSRecord::WriteTLSRecords(ws, VarLenInt<2>(s.version), w.get(), CT_APPLICATION_DATA, data, wire);
    InputBuffer in(wire.data.data(), wire.size());
    TLSRecord rec;
    rec.version = VarLenInt<2>(s.version);
    for (auto _ : state) {
        // The same record again: the reader restarts at sequence number 0.
        uint64_t seq = 0;
        in.pos = 0;
        std::size_t missing = 0;
        if (rec.read(seq, r.get(), in, missing) != 0 || rec.fragment.size() != RECORD)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(rec.fragment.data.data());
    }
    bytes(state, RECORD);
}

// ---- bare cipher and MAC of our crypto library ----

void bareGcm(benchmark::State& state, const Suite& s, LvSymEncDir dir)
{
    const bool tls13 = s.version == 0x0304;
    // With TLS 1.3 this is 16385 bytes, and the additional data is the 5-byte record header. TLS
    // 1.2 authenticates 13 bytes instead: sequence number 8, type 1, version 2, length 2.
    const std::size_t n = tls13 ? RECORD + 1 : RECORD;  // TLS 1.3 seals the type byte too
    const std::size_t aadLength = tls13 ? 5 : 13;
    auto key = pattern(16, 2), nonce = pattern(12, 3), aad = pattern(aadLength, 4), in = pattern(n, 5);
    std::vector<unsigned char> out(n + 16);
    LvGcm128 gcm(LV_BC_ALGO_AES);
    // Keying happens once, outside the timing, as it would for a connection. The nonce and
    // additional data are work for each record and stay in the loop.
    gcm.setKey(key.data(), 16);
    for (auto _ : state) {
        gcm.init(dir, nonce.data(), 12);
        gcm.stepAAD(aad.data(), static_cast<int>(aad.size()));
        gcm.finishAAD();
        unsigned k = gcm.step(in.data(), static_cast<unsigned>(n), out.data());
        k += gcm.finish(out.data() + k);
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    bytes(state, RECORD);
}

void bareCbc(benchmark::State& state, const Suite& s, LvSymEncDir dir)
{
    // Serves only to supply the key length, MAC length and hash, so the bare run follows the suite
    // in the table.
    std::unique_ptr<TLSCipherSuiteBase> probe(keyed(s));
    const unsigned keyLength = probe->getKeyLength();
    const std::size_t macLength = probe->getMacLength();
    // Content, MAC and at least one padding byte, rounded up to whole AES blocks. A 20-byte MAC
    // gives 16405, rounded to 16416; a 48-byte MAC gives 16433, rounded to 16448. Being whole
    // blocks already, the input needs no padding from the cipher.
    const std::size_t content = ((RECORD + macLength + 1 + 15) / 16) * 16;
    auto key = pattern(keyLength, 2), iv = pattern(16, 3), macKey = pattern(macLength, 1), header = pattern(13, 4);
    auto in = pattern(content, 5);
    std::vector<unsigned char> out(content + 16);
    LvCbc cbc;
    cbc.setBlockCipher(LV_BC_ALGO_AES);
    cbc.setPadAlgo(LV_SYM_ENC_PAD_NONE);
    cbc.setKey(key.data(), keyLength);
    LvHmac hmac(probe->getHash());
    hmac.setKey(macKey.data(), static_cast<unsigned>(macLength));
    for (auto _ : state) {
        // The MAC covers the 13-byte header and the content only, while the cipher below also
        // covers the space for MAC and padding. The computed MAC is not copied into the input; the
        // two costs are simply added.
        hmac.init();
        hmac.step(header.data(), 13);
        hmac.step(in.data(), static_cast<unsigned>(RECORD));
        hmac.finish();
        unsigned k = cbc.process(dir, iv.data(), 16, in.data(), static_cast<unsigned>(content), out.data());
        benchmark::DoNotOptimize(k);
        benchmark::DoNotOptimize(hmac.getMacPtr());
        benchmark::ClobberMemory();
    }
    bytes(state, RECORD);
}

void bareSeal(benchmark::State& state, const Suite& s)
{
    // These two numbers are the GCM rows, and any other goes to CBC. A new GCM row must be added
    // here and in bareOpen, and bareGcm always uses a 16-byte key.
    if (s.number == 0x1301 || s.number == 0xC02B)
        bareGcm(state, s, LV_SYM_ENC_DIR_ENCRYPT);
    else
        bareCbc(state, s, LV_SYM_ENC_DIR_ENCRYPT);
}

void bareOpen(benchmark::State& state, const Suite& s)
{
    if (s.number == 0x1301 || s.number == 0xC02B)
        bareGcm(state, s, LV_SYM_ENC_DIR_DECRYPT);
    else
        bareCbc(state, s, LV_SYM_ENC_DIR_DECRYPT);
}

// ---- libssl over memory BIOs ----

struct SslPair {
    SSL_CTX* cctx = nullptr;
    SSL_CTX* sctx = nullptr;
    SSL* client = nullptr;
    SSL* server = nullptr;
    BIO* c2s = nullptr;  // client writes, server reads
    BIO* s2c = nullptr;

    explicit SslPair(const Suite& s)
    {
        // The ECDHE-ECDSA suites need an EC key in the certificate. It is self-signed, which
        // suffices because the client context keeps libssl's default of not verifying the server.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* crt = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(crt), 1);
        X509_gmtime_adj(X509_getm_notBefore(crt), 0);
        X509_gmtime_adj(X509_getm_notAfter(crt), 3600);
        X509_set_pubkey(crt, key);
        X509_NAME* name = X509_get_subject_name(crt);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench"), -1,
                                   -1, 0);
        // Issuer, names, dates and key must all be set before X509_sign, since the signature
        // covers them.
        X509_set_issuer_name(crt, name);
        X509_sign(crt, key, EVP_sha256());

        cctx = SSL_CTX_new(TLS_client_method());
        sctx = SSL_CTX_new(TLS_server_method());
        const int v = s.version == 0x0304 ? TLS1_3_VERSION : TLS1_2_VERSION;
        for (SSL_CTX* c : {cctx, sctx}) {
            SSL_CTX_set_min_proto_version(c, v);
            SSL_CTX_set_max_proto_version(c, v);
            SSL_CTX_set_security_level(c, 0);
            // Our CBC records are MAC-then-encrypt; keep libssl's the same.
            SSL_CTX_set_options(c, SSL_OP_NO_ENCRYPT_THEN_MAC | SSL_OP_NO_TICKET);
            // libssl keeps TLS 1.3 suites in a separate list, which SSL_CTX_set_cipher_list does
            // not touch.
            if (s.version == 0x0304)
                SSL_CTX_set_ciphersuites(c, s.opensslName);
            else
                SSL_CTX_set_cipher_list(c, s.opensslName);
        }
        // SSL_OP_NO_TICKET alone does not stop a TLS 1.3 server from sending session tickets after
        // the handshake; a count of zero does.
        SSL_CTX_set_num_tickets(sctx, 0);
        SSL_CTX_use_certificate(sctx, crt);
        SSL_CTX_use_PrivateKey(sctx, key);
        X509_free(crt);
        EVP_PKEY_free(key);

        client = SSL_new(cctx);
        server = SSL_new(sctx);
        c2s = BIO_new(BIO_s_mem());
        s2c = BIO_new(BIO_s_mem());
        // Each BIO is given to both SSL objects, and SSL_set_bio takes over one reference each
        // time. Without the extra reference, the second SSL_free would release a BIO already gone.
        BIO_up_ref(c2s);
        BIO_up_ref(s2c);
        SSL_set_bio(client, s2c, c2s);
        SSL_set_bio(server, c2s, s2c);
        SSL_set_connect_state(client);
        SSL_set_accept_state(server);
        // Each call goes as far as the bytes in the BIOs allow, then returns without blocking. A
        // finished side keeps returning 1, so the loop ends once both are done; the bound stops a
        // handshake that cannot complete.
        for (int i = 0; i < 100; ++i) {
            const int a = SSL_do_handshake(client);
            const int b = SSL_do_handshake(server);
            if (a == 1 && b == 1)
                return;
        }
        throw std::runtime_error("libssl handshake failed");
    }
    ~SslPair()
    {
        SSL_free(client);
        SSL_free(server);
        SSL_CTX_free(cctx);
        SSL_CTX_free(sctx);
    }
};

void sealOpenssl(benchmark::State& state, const Suite& s)
{
    SslPair p(s);
    auto plain = pattern(RECORD, 5);
    // The server never reads here, so the BIO is emptied after each write; otherwise it would grow
    // by a record per iteration.
    for (auto _ : state) {
        if (SSL_write(p.client, plain.data(), static_cast<int>(RECORD)) != static_cast<int>(RECORD))
            state.SkipWithError("SSL_write failed");
        (void)BIO_reset(p.c2s);
    }
    bytes(state, RECORD);
}

void openOpenssl(benchmark::State& state, const Suite& s)
{
    SslPair p(s);
    auto plain = pattern(RECORD, 5);
    std::vector<unsigned char> buf(RECORD);
    // The server expects consecutive sequence numbers, so one record cannot be replayed as in
    // openOurs. Sealing 64 at a time, 1 MiB of content, spreads the cost of pausing the timer.
    constexpr int BATCH = 64;
    int left = 0;
    for (auto _ : state) {
        // Starts at zero, so iterations 0, 64, 128 and so on refill. By then every earlier record
        // has been read, and the reset drops none that the server still needs.
        if (left == 0) {
            state.PauseTiming();
            (void)BIO_reset(p.c2s);
            for (int i = 0; i < BATCH; ++i)
                SSL_write(p.client, plain.data(), static_cast<int>(RECORD));
            left = BATCH;
            state.ResumeTiming();
        }
        if (SSL_read(p.server, buf.data(), static_cast<int>(RECORD)) != static_cast<int>(RECORD))
            state.SkipWithError("SSL_read failed");
        --left;
    }
    bytes(state, RECORD);
}

// Runs during static initialization, after kSuites above it, so the six benchmarks of each row are
// registered before main runs them.
const bool kRegistered = [] {
    for (const Suite& s : kSuites) {
        const std::string n = s.name;
        benchmark::RegisterBenchmark(("BM_RecordSeal_" + n + "_Ours").c_str(), sealOurs, s);
        benchmark::RegisterBenchmark(("BM_RecordSeal_" + n + "_OpenSSL").c_str(), sealOpenssl, s);
        benchmark::RegisterBenchmark(("BM_RecordOpen_" + n + "_Ours").c_str(), openOurs, s);
        benchmark::RegisterBenchmark(("BM_RecordOpen_" + n + "_OpenSSL").c_str(), openOpenssl, s);
        benchmark::RegisterBenchmark(("BM_BareSeal_" + n).c_str(), bareSeal, s);
        benchmark::RegisterBenchmark(("BM_BareOpen_" + n).c_str(), bareOpen, s);
    }
    return true;
}();

}  // namespace
