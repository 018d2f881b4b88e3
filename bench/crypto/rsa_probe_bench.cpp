// RSA-2048 decryption of the timing probes' classes of PKCS#1 v1.5
// ciphertexts, in process: the private operation's k octets (LvRsaCipher)
// and the unpadding with a stand-in premaster (lvRsaPkcs1UnpadOrFallback), as
// the TLS server and the key transports take them. The classes are chosen by
// the leading zero octets of the message m = c^d mod n (about 207, 41, 8,
// one, none) and by whether the padding is well formed; their ciphertexts are
// decrypted interleaved in a shuffled order, each decryption timed on its
// own. Printed per class: the median of its times minus the median of all
// the others', with a bootstrap 95 % interval. Not a timed test: it measures
// and reports, and fails only when a class decrypts to a wrong result.
//
//   SUITE_RSA_PROBE_SAMPLES   samples per class (default 100000; the smoke
//                             run, SUITE_BENCH_SMOKE=1, takes 40)
// Run it pinned to one core (taskset -c N) with nothing else there.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../bench_smoke.h"
#include "bench_rsa_key.h"
#include "lvasym.h"
#include "lvrsaunpad.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Key {
    EVP_PKEY* evp = EVP_RSA_gen(2048);
    LvRsaPrivateKey priv;
    Key() { benchrsa::loadPrivate(evp, priv); }
    ~Key() { EVP_PKEY_free(evp); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// libcrypto's raw encryption of the k-octet m (the independent side).
Bytes encryptRaw(EVP_PKEY* k, const Bytes& m) {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    EVP_PKEY_encrypt_init(c);
    EVP_PKEY_CTX_set_rsa_padding(c, RSA_NO_PADDING);
    size_t len = m.size();
    Bytes out(len);
    const int ok = EVP_PKEY_encrypt(c, out.data(), &len, m.data(), m.size());
    EVP_PKEY_CTX_free(c);
    return ok == 1 ? out : Bytes();
}

constexpr unsigned kPms = 48;

struct ProbeClass {
    const char* name;
    bool valid;
    Bytes m;  // the message block
};

// The classes over k octets; `fill` gives nonzero random octets.
std::vector<ProbeClass> probeClasses(unsigned k, std::mt19937_64& rnd) {
    const auto nonzero = [&rnd](Bytes& b, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) b[i] = (uint8_t)(1 + rnd() % 255);
    };
    const auto block = [&](unsigned zeros, uint8_t type, bool separator) {
        Bytes m(k, 0);
        nonzero(m, zeros, k);
        if (zeros < k) m[zeros] = type;
        if (separator) m[k - kPms - 1] = 0;
        return m;
    };
    std::vector<ProbeClass> out;
    out.push_back({"well formed (1 leading zero)", true, block(1, 2, true)});
    // 00 00 ... 00 PMS: the 48-octet premaster after zeros only.
    Bytes type0(k, 0);
    nonzero(type0, k - kPms, k);
    out.push_back({"type 0 padding (208 leading zeros)", false, type0});
    out.push_back({"padding 40 octets short (41 leading zeros)", false, block(41, 2, true)});
    out.push_back({"8 leading zeros", false, block(8, 2, true)});
    out.push_back({"wrong type octet (1 leading zero)", false, block(1, 1, true)});
    out.push_back({"no separator (1 leading zero)", false, block(1, 2, false)});
    // A full-size integer: no leading zero (below n: its first octet below n's).
    Bytes full = block(0, 0x01, true);
    full[0] = 0x01 + (uint8_t)(rnd() % 0x40);
    out.push_back({"no leading zero", false, full});
    return out;
}

double median(std::vector<double>& v) {
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    return v[mid];
}

void BM_RsaDecryptProbeClasses_Ours(benchmark::State& st) {
    static Key key;
    const unsigned k = key.priv.getKeyOctets();
    size_t samples = benchsmoke::size<size_t>(100000, 40);
    if (const char* v = std::getenv("SUITE_RSA_PROBE_SAMPLES"); v != nullptr && !benchsmoke::on())
        samples = std::max<size_t>(10, std::strtoull(v, nullptr, 10));
    std::mt19937_64 rnd(20270104);
    // Each class has messages of its own shape with fresh random octets, so
    // that no one ciphertext (whose own length is public) stands for it.
    const unsigned variants = benchsmoke::size(64u, 4u);
    std::vector<std::vector<ProbeClass>> sets;
    for (unsigned v = 0; v < variants; ++v) sets.push_back(probeClasses(k, rnd));
    const std::vector<ProbeClass>& classes = sets[0];
    std::vector<std::vector<Bytes>> cts(classes.size());
    for (unsigned c = 0; c < classes.size(); ++c)
        for (unsigned v = 0; v < variants; ++v) {
            cts[c].push_back(encryptRaw(key.evp, sets[v][c].m));
            if (cts[c].back().size() != k) {
                st.SkipWithError("libcrypto refused a probe");
                return;
            }
        }
    const Bytes standIn(kPms, 0xA5);
    LvRsaCipher dec;
    dec.setPrivateKey(&key.priv);
    Bytes em(k), pms(kPms);
    for (auto _ : st) {
        // The schedule: every class `samples` times, shuffled.
        std::vector<unsigned> order;
        order.reserve(samples * classes.size());
        for (size_t i = 0; i < samples; ++i)
            for (unsigned c = 0; c < classes.size(); ++c) order.push_back(c);
        std::shuffle(order.begin(), order.end(), rnd);
        std::vector<std::vector<double>> t(classes.size());
        for (auto& v : t) v.reserve(samples);
        std::vector<unsigned> next(classes.size(), 0);
        for (const unsigned c : order) {
            const unsigned v = next[c]++ % variants;
            const ProbeClass& probe = sets[v][c];
            const auto t0 = std::chrono::steady_clock::now();
            dec.decrypt(cts[c][v].data(), k, em.data(), k);
            lvRsaPkcs1UnpadOrFallback(em.data(), k, kPms, standIn.data(), pms.data());
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(pms.data());
            t[c].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            // Right for its class: the message, or the stand-in.
            if (em != probe.m || pms != (probe.valid ? Bytes(probe.m.end() - kPms, probe.m.end()) : standIn)) {
                st.SkipWithError((std::string("wrong result for ") + classes[c].name).c_str());
                return;
            }
        }
        // Each class against the others pooled: the median difference and its
        // bootstrap interval (resampling both sides with replacement).
        const unsigned rounds = benchsmoke::size(200u, 20u);
        std::printf("RSA-2048 probe classes, %zu samples each, interleaved (times in microseconds)\n", samples);
        double all = 0;
        for (unsigned c = 0; c < classes.size(); ++c) {
            std::vector<double> self = t[c], rest;
            for (unsigned o = 0; o < classes.size(); ++o)
                if (o != c) rest.insert(rest.end(), t[o].begin(), t[o].end());
            std::vector<double> a = self, b = rest;
            const double diff = median(a) - median(b);
            std::vector<double> boot;
            std::uniform_int_distribution<size_t> pickA(0, self.size() - 1), pickB(0, rest.size() - 1);
            std::vector<double> ra(self.size()), rb(rest.size());
            for (unsigned r = 0; r < rounds; ++r) {
                for (double& x : ra) x = self[pickA(rnd)];
                for (double& x : rb) x = rest[pickB(rnd)];
                boot.push_back(median(ra) - median(rb));
            }
            std::sort(boot.begin(), boot.end());
            const double lo = boot[(size_t)(0.025 * (boot.size() - 1))];
            const double hi = boot[(size_t)(0.975 * (boot.size() - 1))];
            std::vector<double> m = self;
            const double med = median(m);
            all += med;
            std::printf("  %-45s median %9.2f  diff %+7.3f [%+7.3f, %+7.3f]%s\n", classes[c].name, med, diff, lo, hi,
                        (lo > 0 || hi < 0) ? "  apart" : "");
            st.counters[std::string("diff_us_") + std::to_string(c)] = diff;
        }
        std::fflush(stdout);
        st.counters["median_us"] = all / classes.size();
    }
    st.SetItemsProcessed((int64_t)(st.iterations() * samples * classes.size()));
}
BENCHMARK(BM_RsaDecryptProbeClasses_Ours)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
