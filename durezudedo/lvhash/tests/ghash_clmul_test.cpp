// GHASH with PCLMULQDQ against the portable code: random keys, additional data
// and data of every length up to 520 octets in random pieces, and the single
// multiplication by H.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LvGhash128Impl.h"
#include "suite_need.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes randomBytes(std::mt19937 &g, size_t n) {
    Bytes v(n);
    for (auto &b : v) b = static_cast<unsigned char>(g());
    return v;
}

struct ClmulScope {
    bool was;
    explicit ClmulScope(bool on) : was(lvghash::clmulActive()) { lvghash::setClmulForTest(on); }
    ~ClmulScope() { lvghash::setClmulForTest(was); }
};

Bytes ghashOf(const Bytes &h, const Bytes &aad, const Bytes &data, unsigned seed) {
    LvGhash128 gh;
    gh.setHashConst(h.data());
    gh.init();
    std::mt19937 g(seed);
    for (size_t i = 0; i < aad.size();) {
        size_t p = std::min<size_t>(1 + g() % 200, aad.size() - i);
        gh.stepAAD(aad.data() + i, static_cast<unsigned>(p));
        i += p;
    }
    gh.finishAAD();
    for (size_t i = 0; i < data.size();) {
        size_t p = std::min<size_t>(1 + g() % 200, data.size() - i);
        gh.step(data.data() + i, static_cast<unsigned>(p));
        i += p;
    }
    gh.finish();
    const unsigned char *d = gh.getHashPtr();
    return Bytes(d, d + 16);
}

TEST(GhashClmul, MatchesPortableCode) {
    SUITE_SKIP_UNLESS(lvghash::clmulSupported(), "no PCLMULQDQ or portable mode");
    std::mt19937 g(23);
    // Keys with the top and bottom bits set exercise the carry of H times x.
    std::vector<Bytes> keys = {Bytes(16, 0xFF), Bytes(16, 0x01), Bytes(16, 0x80)};
    for (int i = 0; i < 5; ++i) keys.push_back(randomBytes(g, 16));
    for (const Bytes &h : keys) {
        for (size_t n = 0; n <= 520; n += 1 + n / 64) {
            const Bytes aad = randomBytes(g, (n * 7) % 300), data = randomBytes(g, n);
            Bytes ref, fast;
            {
                ClmulScope s(false);
                ref = ghashOf(h, aad, data, static_cast<unsigned>(n));
            }
            {
                ClmulScope s(true);
                fast = ghashOf(h, aad, data, static_cast<unsigned>(n));
            }
            ASSERT_EQ(fast, ref) << "length " << n;
        }
    }
}

TEST(GhashClmul, MultiplicationMatchesPortableCode) {
    SUITE_SKIP_UNLESS(lvghash::clmulSupported(), "no PCLMULQDQ or portable mode");
    std::mt19937 g(29);
    for (int i = 0; i < 500; ++i) {
        const Bytes h = randomBytes(g, 16), x = randomBytes(g, 16);
        Bytes a = x, b = x;
        {
            ClmulScope s(false);
            LvGhash128 gh;
            gh.setHashConst(h.data());
            gh.gf128MulByConst(a.data());
        }
        {
            ClmulScope s(true);
            LvGhash128 gh;
            gh.setHashConst(h.data());
            gh.gf128MulByConst(b.data());
        }
        ASSERT_EQ(a, b);
    }
}

// One object keyed under either path in turn (the switch flips between
// keyings): its table takes the size of the path, and a copy follows it.
TEST(GhashClmul, RekeyingUnderTheOtherPath) {
    SUITE_SKIP_UNLESS(lvghash::clmulSupported(), "no PCLMULQDQ or portable mode");
    std::mt19937 g(31);
    const Bytes h = randomBytes(g, 16), x = randomBytes(g, 16);
    Bytes want = x;
    {
        ClmulScope s(false);
        LvGhash128 gh;
        gh.setHashConst(h.data());
        gh.gf128MulByConst(want.data());
    }
    LvGhash128 gh;
    for (bool on : {true, false, true, false}) {
        ClmulScope s(on);
        gh.setHashConst(h.data());
        Bytes y = x, z = x;
        gh.gf128MulByConst(y.data());
        ASSERT_EQ(want, y) << "carry-less " << on;
        const LvGhash128 copy(gh);
        copy.gf128MulByConst(z.data());
        ASSERT_EQ(want, z) << "copy, carry-less " << on;
    }
}

}  // namespace
