// Ring arithmetic of Z/nZ[ζ_m] (products, squares and the three kinds of
// powers) against polynomial arithmetic done with libcrypto's BIGNUM, for
// prime-power and other orders and for moduli whose top word is full (so
// that the sums inside the products carry into the spare word) or nearly
// empty.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "lvprime/lvprime.h"

namespace {

struct Bn {
    BIGNUM* b;
    Bn() : b(BN_new()) {}
    Bn(const Bn& o) : b(BN_dup(o.b)) {}
    Bn& operator=(const Bn& o) {
        BN_copy(b, o.b);
        return *this;
    }
    ~Bn() { BN_free(b); }
};

typedef std::vector<Bn> Poly;

LvN toLv(const BIGNUM* b) {
    char* s = BN_bn2dec(b);
    LvN x(s);
    OPENSSL_free(s);
    return x;
}

Bn toBn(const LvN& x) {
    Bn r;
    std::vector<unsigned char> o(x.octets() + 1);
    const unsigned int n = x.asOctetString(o.data(), (unsigned int)o.size(), false);
    BN_bin2bn(o.data(), (int)n, r.b);
    return r;
}

// The reference ring: schoolbook products reduced by the polynomial of cyclopol.
struct RefRing {
    unsigned int m, phi;
    std::vector<int> pol;
    Bn n;
    BN_CTX* ctx;
    RefRing(unsigned int mm, const Bn& nn) : m(mm), pol(mm + 1, 0), n(nn), ctx(BN_CTX_new()) {
        phi = cyclopol(pol.data(), m);
    }
    ~RefRing() { BN_CTX_free(ctx); }

    // Reduces len coefficients modulo Φ_m and n; returns the first φ.
    Poly reduce(Poly c) const {
        Bn t;
        for (size_t i = c.size(); i-- > phi;) {
            if (BN_is_zero(c[i].b)) continue;
            for (unsigned int j = 0; j < phi; ++j) {
                if (pol[j] == 0) continue;
                BN_mul_word(BN_copy(t.b, c[i].b), (BN_ULONG)(pol[j] < 0 ? -pol[j] : pol[j]));
                if (pol[j] > 0) BN_mod_sub(c[i - phi + j].b, c[i - phi + j].b, t.b, n.b, ctx);
                if (pol[j] < 0) BN_mod_add(c[i - phi + j].b, c[i - phi + j].b, t.b, n.b, ctx);
            }
        }
        c.resize(phi);
        return c;
    }
    Poly mul(const Poly& a, const Poly& b) const {
        Poly c(2 * phi - 1);
        for (auto& x : c) BN_zero(x.b);
        Bn t;
        for (unsigned int i = 0; i < phi; ++i)
            for (unsigned int j = 0; j < phi; ++j) {
                BN_mod_mul(t.b, a[i].b, b[j].b, n.b, ctx);
                BN_mod_add(c[i + j].b, c[i + j].b, t.b, n.b, ctx);
            }
        return reduce(c);
    }
    Poly one() const {
        Poly r(phi);
        for (auto& x : r) BN_zero(x.b);
        BN_one(r[0].b);
        return r;
    }
    Poly pow(const Poly& x, const BIGNUM* e) const {
        Poly r = one();
        for (int i = BN_num_bits(e); i-- > 0;) {
            r = mul(r, r);
            if (BN_is_bit_set(e, i)) r = mul(r, x);
        }
        return r;
    }
    Poly sigma(const Poly& x, unsigned int i) const {
        Poly c(m);
        for (auto& v : c) BN_zero(v.b);
        for (unsigned int j = 0; j < phi; ++j) BN_mod_add(c[i * j % m].b, c[i * j % m].b, x[j].b, n.b, ctx);
        return reduce(c);
    }
};

unsigned int gcdU(unsigned int a, unsigned int b) {
    while (b) {
        const unsigned int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void expectSame(const LvCyclotomicRing& x, const Poly& ref, const std::string& what) {
    for (size_t i = 0; i < ref.size(); ++i) {
        const Bn c = toBn(x[(unsigned int)i].asLvN());
        ASSERT_EQ(BN_cmp(c.b, ref[i].b), 0) << what << " coefficient " << i;
    }
}

}  // namespace

TEST(PrimeCyclotomicRing, ProductsAndPowersAgreeWithBignum) {
    // Moduli: a random odd number of each size, all ones (every sum of two
    // coefficients overflows the word length), and 2^(64(w-1)) + 1 with an
    // almost empty top word.
    std::vector<Bn> moduli;
    for (int words : {1, 2, 5, 17, 33}) {
        Bn r;
        BN_rand(r.b, 64 * words, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        moduli.push_back(r);
    }
    for (int words : {2, 17}) {
        Bn r;
        BN_set_bit(r.b, 64 * words);
        BN_sub_word(r.b, 1);
        moduli.push_back(r);
        Bn s;
        BN_set_bit(s.b, 64 * (words - 1));
        BN_add_word(s.b, 1);
        moduli.push_back(s);
    }
    Bn e;
    BN_rand(e.b, 70, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    const unsigned int orders[] = {2, 3, 4, 5, 7, 8, 9, 11, 12, 16, 25, 27, 32, 49, 64};
    for (const Bn& nb : moduli) {
        const LvN n = toLv(nb.b);
        for (unsigned int m : orders) {
            // The largest rings (deepest product recursions) only with short moduli.
            if (m > 32 && BN_num_bits(nb.b) > 128) continue;
            const std::string what = "m=" + std::to_string(m) + " bits=" + std::to_string(BN_num_bits(nb.b));
            const RefRing ref(m, nb);
            unsigned int p = 2;
            while (m % p) ++p;
            const LvCyclotomicExtension ext = (m == 12) ? LvCyclotomicExtension(m, n) : LvCyclotomicExtension(m, p, n);
            ASSERT_EQ(ext.getPhi(), ref.phi) << what;
            Poly a(ref.phi), b(ref.phi);
            LvCyclotomicRing x(ext), y(ext);
            for (unsigned int i = 0; i < ref.phi; ++i) {
                BN_rand_range(a[i].b, nb.b);
                BN_rand_range(b[i].b, nb.b);
                // Extreme coefficients: n − 1 everywhere in the second operand of one case.
                if (m == 16) BN_sub(b[i].b, nb.b, BN_value_one());
                x[i] = LvZn(toLv(a[i].b), ext.getModulus());
                y[i] = LvZn(toLv(b[i].b), ext.getModulus());
            }
            expectSame(x * y, ref.mul(a, b), what + " product");
            LvCyclotomicRing sq(y);
            sq *= sq;
            expectSame(sq, ref.mul(b, b), what + " square");
            expectSame(x ^ toLv(e.b), ref.pow(a, e.b), what + " LvN power");
            Bn small;
            BN_set_word(small.b, 1009);
            expectSame(x ^ 1009u, ref.pow(a, small.b), what + " unsigned power");
            BN_zero(small.b);
            expectSame(x ^ 0u, ref.pow(a, small.b), what + " zeroth power");
            // Exponent vector: e[i] = (3i + 1) mod m for every i (the ones that
            // share a factor with m are skipped by the power).
            std::vector<unsigned int> ev(m);
            Poly want = ref.one();
            for (unsigned int i = 0; i < m; ++i) {
                ev[i] = (3 * i + 1) % m;
                if (i == 0 || ev[i] == 0 || gcdU(i, m) != 1) continue;
                Bn ei;
                BN_set_word(ei.b, ev[i]);
                want = ref.mul(want, ref.pow(ref.sigma(a, i), ei.b));
            }
            expectSame(x ^ ev.data(), want, what + " vector power");
        }
    }
}
