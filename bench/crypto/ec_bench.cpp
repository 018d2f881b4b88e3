// Elliptic-curve scalar multiplication: fixed base (the generator with its
// multiples) and variable base on P-256, P-384, P-521 (special-prime curves) and
// brainpoolP256r1 (the generic prime curve), against libcrypto's EC_POINT_mul.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>
#include <vector>

#include "LvCpu.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvep/lveppoint.h"

namespace {

// The P-256 kernel the run takes (the same choice as the library's).
const bool kP256PathNoted = [] {
    // The initialiser runs during static initialisation, so the entry is registered before the
    // benchmarks start.
    const bool fast = lvcpu::features().bmi2 && lvcpu::features().adx && lvcpu::features().avx2;
    benchmark::AddCustomContext("p256_path",
                                std::string(fast ? "mulx-adx-avx2" : "portable") +
                                    " Montgomery kernel; secret scalars: comb read by masks, fixed-chain inverses; "
                                    "public scalars: width-5 NAF, comb with digit skipping");
    return true;
}();

// kNids and kNames run in parallel and are indexed by the benchmark argument. A new curve needs an
// entry in both, a larger array in bench() and a wider DenseRange.
const int kNids[] = {NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1, NID_brainpoolP256r1};
const char* const kNames[] = {"P-256", "P-384", "P-521", "brainpoolP256r1"};
const int kScalars = 16;

// Writes b big-endian in exactly len octets, with zeros on the left, so that a small coefficient
// still fills its field. b must fit in len octets.
std::vector<unsigned char> bnOctets(const BIGNUM* b, int len) {
    std::vector<unsigned char> o(static_cast<size_t>(len));
    BN_bn2binpad(b, o.data(), len);
    return o;
}

// One curve in both implementations, with random scalars below the order and a
// variable base point Q = s·G.
struct Bench {
    EC_GROUP* group = nullptr;
    BN_CTX* ctx = nullptr;
    std::vector<BIGNUM*> bnScalars;
    EC_POINT* q = nullptr;
    // Declared before the elements it creates, so it is destroyed after them.
    std::unique_ptr<LvGroup> curve;
    std::unique_ptr<LvGroupElem> G, Q, R;
    std::vector<LvN> scalars;

    explicit Bench(int nid) {
        group = EC_GROUP_new_by_curve_name(nid);
        ctx = BN_CTX_new();
        BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
        EC_GROUP_get_curve(group, p, a, b, ctx);
        // The octet length of the field prime sets the width of all curve parameters and
        // coordinates: 32 for P-256, 48 for P-384, 66 for P-521.
        const int n = BN_num_bytes(p);
        auto po = bnOctets(p, n), ao = bnOctets(a, n), bo = bnOctets(b, n);
        const LvN pn(po.data(), unsigned(n), 0);
        // The prime alone decides: a field with a special implementation gets LvCryptoEp, any
        // other the generic LvEp.
        if (LvCryptoEp::hasImplementation(pn))
            curve.reset(new LvCryptoEp(ao.data(), unsigned(n), bo.data(), unsigned(n), po.data(), unsigned(n)));
        else
            curve.reset(new LvEp(ao.data(), unsigned(n), bo.data(), unsigned(n), po.data(), unsigned(n)));
        // An uncompressed point is one format octet followed by x and y, so 2n + 1 octets: 65 for
        // P-256 and 133 for P-521.
        std::vector<unsigned char> g(size_t(2 * n + 1));
        EC_POINT_point2oct(group, EC_GROUP_get0_generator(group), POINT_CONVERSION_UNCOMPRESSED, g.data(), g.size(),
                           ctx);
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
        // Only G is marked as a generator. Q gets no such call, which is what separates the
        // fixed-base from the variable-base runs.
        G->asGenerator();
        const BIGNUM* order = EC_GROUP_get0_order(group);
        const int on = BN_num_bytes(order);
        for (int i = 0; i < kScalars; ++i) {
            BIGNUM* k = BN_new();
            // Each scalar lies in [0, order) and is stored in both lists at the same index, so
            // both libraries go through the same values.
            BN_rand_range(k, order);
            bnScalars.push_back(k);
            auto ko = bnOctets(k, on);
            scalars.emplace_back(ko.data(), unsigned(on), 0);
        }
        BIGNUM* s = BN_new();
        BN_rand_range(s, order);
        q = EC_POINT_new(group);
        // With a null point and a null second scalar, EC_POINT_mul computes just s·G.
        EC_POINT_mul(group, q, s, nullptr, nullptr, ctx);
        std::vector<unsigned char> qo(size_t(2 * n + 1));
        EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, qo.data(), qo.size(), ctx);
        Q.reset(curve->createNew(qo.data(), unsigned(qo.size())));
        // R only receives results. The cast gives the null pointer a type, which selects the
        // createNew overload taking an element.
        R.reset(curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        BN_free(s);
        BN_free(p);
        BN_free(a);
        BN_free(b);
    }
    ~Bench() {
        for (BIGNUM* k : bnScalars) BN_free(k);
        EC_POINT_free(q);
        BN_CTX_free(ctx);
        EC_GROUP_free(group);
    }
};

// Builds a curve's data on first use and keeps it until the program ends, so the runs of both
// libraries share points and scalars. i must be 0 to 3.
Bench& bench(int i) {
    static std::unique_ptr<Bench> all[4];
    if (!all[i]) all[i].reset(new Bench(kNids[i]));
    return *all[i];
}

void ours(benchmark::State& state, bool fixedBase) {
    Bench& b = bench(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    const LvGroupElem* base = fixedBase ? b.G.get() : b.Q.get();
    int i = 0;
    for (auto _ : state) {
        // The index wraps at 16, so the seventeenth iteration takes scalar 0 again. This averages
        // over several scalars instead of timing a single one.
        b.curve->assignMultiple(b.R.get(), b.scalars[size_t(i++ % kScalars)], base);
        benchmark::DoNotOptimize(b.R.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void openssl(benchmark::State& state, bool fixedBase) {
    Bench& b = bench(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    EC_POINT* r = EC_POINT_new(b.group);
    int i = 0;
    for (auto _ : state) {
        const BIGNUM* k = b.bnScalars[size_t(i++ % kScalars)];
        // EC_POINT_mul computes n·G + m·q. The fixed base passes k as n and no point; the variable
        // base passes null for n, and q with k as m.
        if (fixedBase)
            EC_POINT_mul(b.group, r, k, nullptr, nullptr, b.ctx);
        else
            EC_POINT_mul(b.group, r, nullptr, b.q, k, b.ctx);
        benchmark::DoNotOptimize(r);
    }
    EC_POINT_free(r);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_EcFixedBaseMul_Ours(benchmark::State& state) { ours(state, true); }
void BM_EcFixedBaseMul_OpenSSL(benchmark::State& state) { openssl(state, true); }
void BM_EcVariableBaseMul_Ours(benchmark::State& state) { ours(state, false); }
void BM_EcVariableBaseMul_OpenSSL(benchmark::State& state) { openssl(state, false); }

}  // namespace

// DenseRange includes both ends, giving the four indices of kNids.
BENCHMARK(BM_EcFixedBaseMul_Ours)->DenseRange(0, 3);
BENCHMARK(BM_EcFixedBaseMul_OpenSSL)->DenseRange(0, 3);
BENCHMARK(BM_EcVariableBaseMul_Ours)->DenseRange(0, 3);
BENCHMARK(BM_EcVariableBaseMul_OpenSSL)->DenseRange(0, 3);
