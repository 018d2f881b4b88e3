// The 256-bit VAES paths of CTR and GCM against the AES-NI path, the table
// code and libcrypto: every length up to 1024 octets and some up to 1 MiB,
// unaligned buffers, output a block or more behind the input in the same
// buffer, streaming in random pieces (so the bulk loops start at every offset
// of the data), counters that carry or wrap inside a group of sixteen blocks,
// and GCM with IVs of many lengths. Skipped where the processor lacks the
// instructions or in portable mode.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LvAesImpl.h"
#include "LvFeedbackModes.h"
#include "LvGcm128.h"
#include "LvGhash128Impl.h"
#include "suite_need.h"

namespace {

using Bytes = std::vector<LvOctet>;

Bytes randomBytes(std::mt19937 &g, size_t n) {
    Bytes v(n);
    for (auto &b : v) b = static_cast<LvOctet>(g());
    return v;
}

enum class Path { Portable, AesNi, Vaes };
const Path kAllPaths[] = {Path::Vaes, Path::AesNi, Path::Portable};

const char *pathText(Path p) { return p == Path::Vaes ? "vaes" : p == Path::AesNi ? "aesni" : "portable"; }

// Selects one path for a scope (objects must be made inside it: GHASH keeps
// the layout of the path that set its key) and puts back what was active.
struct PathScope {
    bool aes, clmul, vaes;
    explicit PathScope(Path p) : aes(lvaes::aesNiActive()), clmul(lvghash::clmulActive()), vaes(lvaes::vaesActive()) {
        lvaes::setAesNiForTest(p != Path::Portable);
        lvghash::setClmulForTest(p != Path::Portable);
        lvaes::setVaesForTest(p == Path::Vaes);
        EXPECT_STREQ(lvaes::pathName(), pathText(p));
        EXPECT_EQ(lvaes::gcmVaesActive(), p == Path::Vaes);
    }
    ~PathScope() {
        lvaes::setAesNiForTest(aes);
        lvghash::setClmulForTest(clmul);
        lvaes::setVaesForTest(vaes);
    }
};

#define SKIP_WITHOUT_VAES()                                                       \
    SUITE_SKIP_UNLESS(lvaes::vaesSupported() && lvghash::clmulSupported(), \
                      "no VAES, VPCLMULQDQ and AVX2, or portable mode")

// Where a run reads and writes: input at offset octets into its buffer; the
// output behind octets before it in the same buffer, or (behind 0) in a
// separate buffer at offset + 3.
struct Layout {
    size_t offset;
    size_t behind;
};

Layout layoutFor(size_t n) {
    static const size_t kBehind[] = {0, 16, 17, 32, 0, 48};
    return {n % 13, kBehind[n % 6]};
}

// Streams in through m.step in pieces of 1..maxPiece octets from g (all at
// once when g is null), then m.finish.
template <class Mode>
Bytes streamThrough(Mode &m, const Bytes &in, std::mt19937 *g, size_t maxPiece, Layout l) {
    Bytes store(in.size() + 96 + l.offset + l.behind);
    LvOctet *src = store.data() + l.offset + l.behind;
    std::copy(in.begin(), in.end(), src);
    Bytes sep(in.size() + 64 + l.offset);
    LvOctet *dst = l.behind ? src - l.behind : sep.data() + l.offset + 3;
    size_t w = 0;
    for (size_t i = 0; i < in.size();) {
        const size_t p = g ? std::min<size_t>(1 + (*g)() % maxPiece, in.size() - i) : in.size() - i;
        w += m.step(src + i, static_cast<unsigned>(p), dst + w);
        i += p;
    }
    w += m.finish(dst + w);
    return Bytes(dst, dst + w);
}

// A CTR session on path p; the data padded with PKCS#7, so any length goes.
Bytes ourCtr(Path p, const Bytes &key, const Bytes &iv, const Bytes &in, bool enc, std::mt19937 *g, Layout l) {
    PathScope scope(p);
    LvCtr ctr(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_PKCS7);
    ctr.setKey(key.data(), static_cast<unsigned>(key.size()));
    ctr.init(enc ? LV_SYM_ENC_DIR_ENCRYPT : LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    return streamThrough(ctr, in, g, 700, l);
}

// CTR of in with PKCS#7 padding (what LvCtr does with that padding).
Bytes evpCtrPadded(const Bytes &key, const Bytes &iv, Bytes in) {
    const size_t pad = 16 - in.size() % 16;
    in.insert(in.end(), pad, static_cast<LvOctet>(pad));
    const std::string name = "AES-" + std::to_string(key.size() * 8) + "-CTR";
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EVP_get_cipherbyname(name.c_str()), nullptr, key.data(), iv.data());
    Bytes out(in.size() + 16);
    int n = 0, m = 0;
    EVP_EncryptUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(c, out.data() + n, &m);
    EVP_CIPHER_CTX_free(c);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

struct Sealed {
    Bytes out, tag;
    bool operator==(const Sealed &o) const { return out == o.out && tag == o.tag; }
};

void PrintTo(const Sealed &s, std::ostream *os) { *os << s.out.size() << " octets"; }

Sealed evpGcmSeal(const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &pt) {
    const std::string name = "AES-" + std::to_string(key.size() * 8) + "-GCM";
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EVP_get_cipherbyname(name.c_str()), nullptr, nullptr, nullptr);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    EVP_EncryptInit_ex(c, nullptr, nullptr, key.data(), iv.data());
    int n = 0, m = 0;
    if (!aad.empty()) EVP_EncryptUpdate(c, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    Sealed s;
    s.out.resize(pt.size() + 16);
    EVP_EncryptUpdate(c, s.out.data(), &n, pt.data(), static_cast<int>(pt.size()));
    EVP_EncryptFinal_ex(c, s.out.data() + n, &m);
    s.out.resize(static_cast<size_t>(n + m));
    s.tag.resize(16);
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, s.tag.data());
    EVP_CIPHER_CTX_free(c);
    return s;
}

// One GCM session on path p; additional data too in random pieces when g is set.
Sealed ourGcm(Path p, const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &in, bool enc,
              std::mt19937 *g, Layout l) {
    PathScope scope(p);
    LvGcm128 gcm(LV_BC_ALGO_AES);
    gcm.setKey(key.data(), static_cast<unsigned>(key.size()));
    gcm.init(enc ? LV_SYM_ENC_DIR_ENCRYPT : LV_SYM_ENC_DIR_DECRYPT, iv.data(), static_cast<unsigned>(iv.size()));
    for (size_t i = 0; i < aad.size();) {
        const size_t q = g ? std::min<size_t>(1 + (*g)() % 40, aad.size() - i) : aad.size() - i;
        gcm.stepAAD(aad.data() + i, static_cast<int>(q));
        i += q;
    }
    Sealed s;
    s.out = streamThrough(gcm, in, g, 700, l);
    const LvOctMem t = gcm.getAuthTag();
    const LvOctet *tp = t;
    s.tag.assign(tp, tp + 16);
    if (!enc) {
        EXPECT_TRUE(gcm.isAuthTagCorrect(tp, 16));
    }
    return s;
}

const size_t kKeys[] = {16, 24, 32};

// Every length up to 1024 and a few up to 1 MiB.
std::vector<size_t> lengths(std::mt19937 &g) {
    std::vector<size_t> v;
    for (size_t n = 0; n <= 1024; ++n) v.push_back(n);
    for (int i = 0; i < 3; ++i) v.push_back(1025 + g() % (1u << 20));
    v.push_back(1u << 20);
    return v;
}

TEST(VaesPaths, CtrMatchesOtherPathsAndLibcrypto) {
    SKIP_WITHOUT_VAES();
    std::mt19937 g(23);
    for (size_t k : kKeys) {
        const Bytes key = randomBytes(g, k);
        for (size_t n : lengths(g)) {
            SCOPED_TRACE("key " + std::to_string(k) + " length " + std::to_string(n));
            const Bytes iv = randomBytes(g, 16), pt = randomBytes(g, n);
            const Bytes ref = evpCtrPadded(key, iv, pt);
            const Layout l = layoutFor(n);
            for (Path p : kAllPaths) ASSERT_EQ(ourCtr(p, key, iv, pt, true, nullptr, l), ref) << pathText(p);
            // The same data in random pieces both ways.
            std::mt19937 pieces(static_cast<unsigned>(n));
            ASSERT_EQ(ourCtr(Path::Vaes, key, iv, pt, true, &pieces, l), ref);
            ASSERT_EQ(ourCtr(Path::Vaes, key, iv, ref, false, &pieces, layoutFor(n + 1)), pt);
        }
    }
}

// The whole 16-octet counter is one integer: the low 64 bits wrap inside a
// group of sixteen blocks (or right after it) and carry into the high word;
// the all-ones counter wraps to zero.
TEST(VaesPaths, CtrCounterCarriesInsideAGroup) {
    SKIP_WITHOUT_VAES();
    std::mt19937 g(29);
    const Bytes key = randomBytes(g, 16), pt = randomBytes(g, 16 * 70 + 9);
    for (unsigned below = 1; below <= 40; ++below) {
        for (bool allOnes : {false, true}) {
            Bytes iv = randomBytes(g, 16);
            if (allOnes) std::memset(iv.data(), 0xFF, 8);
            const uint64_t lo = 0 - uint64_t(below);
            for (int i = 0; i < 8; ++i) iv[8 + i] = static_cast<LvOctet>(lo >> (56 - 8 * i));
            SCOPED_TRACE("blocks before the carry " + std::to_string(below) + (allOnes ? ", high word all ones" : ""));
            const Bytes ref = evpCtrPadded(key, iv, pt);
            for (Path p : kAllPaths) ASSERT_EQ(ourCtr(p, key, iv, pt, true, nullptr, {1, 0}), ref) << pathText(p);
        }
    }
}

TEST(VaesPaths, GcmMatchesOtherPathsAndLibcrypto) {
    SKIP_WITHOUT_VAES();
    std::mt19937 g(31);
    for (size_t k : kKeys) {
        const Bytes key = randomBytes(g, k);
        for (size_t n : lengths(g)) {
            SCOPED_TRACE("key " + std::to_string(k) + " length " + std::to_string(n));
            const Bytes iv = randomBytes(g, 12), aad = randomBytes(g, g() % 70), pt = randomBytes(g, n);
            const Sealed ref = evpGcmSeal(key, iv, aad, pt);
            const Layout l = layoutFor(n);
            for (Path p : kAllPaths) ASSERT_EQ(ourGcm(p, key, iv, aad, pt, true, nullptr, l), ref) << pathText(p);
            std::mt19937 pieces(static_cast<unsigned>(n));
            ASSERT_EQ(ourGcm(Path::Vaes, key, iv, aad, pt, true, &pieces, l), ref);
            const Sealed back = ourGcm(Path::Vaes, key, iv, aad, ref.out, false, &pieces, layoutFor(n + 1));
            ASSERT_EQ(back.out, pt);
            ASSERT_EQ(back.tag, ref.tag);
        }
    }
}

// Any IV length of at least one octet: 12 gives J0 directly, the others go
// through GHASH and give an arbitrary 32-bit counter word to start from.
// libcrypto takes IVs up to 128 octets; longer ones are checked against the
// table code.
TEST(VaesPaths, GcmIvLengths) {
    SKIP_WITHOUT_VAES();
    std::mt19937 g(37);
    std::vector<size_t> ivLengths;
    for (size_t i = 1; i <= 80; ++i) ivLengths.push_back(i);
    for (size_t i : {127, 128, 255, 256, 1000}) ivLengths.push_back(i);
    for (size_t k : kKeys) {
        const Bytes key = randomBytes(g, k);
        for (size_t ivLen : ivLengths) {
            const size_t n = 16 * (16 + g() % 40) + g() % 16;
            SCOPED_TRACE("key " + std::to_string(k) + " iv " + std::to_string(ivLen) + " length " + std::to_string(n));
            const Bytes iv = randomBytes(g, ivLen), aad = randomBytes(g, ivLen % 33), pt = randomBytes(g, n);
            const Sealed ref = ivLen <= 128 ? evpGcmSeal(key, iv, aad, pt)
                                            : ourGcm(Path::Portable, key, iv, aad, pt, true, nullptr, {0, 0});
            std::mt19937 pieces(static_cast<unsigned>(ivLen));
            ASSERT_EQ(ourGcm(Path::Vaes, key, iv, aad, pt, true, &pieces, layoutFor(n)), ref);
            ASSERT_EQ(ourGcm(Path::AesNi, key, iv, aad, pt, true, nullptr, layoutFor(n)), ref);
            ASSERT_EQ(ourGcm(Path::Vaes, key, iv, aad, ref.out, false, nullptr, layoutFor(ivLen)).out, pt);
        }
    }
}

// GCM's counter steps only its last 32-bit word, modulo 2^32. No IV can be
// chosen to start near the wrap, so the bulk loops are compared directly:
// every start from 40 blocks before the wrap to just after it, both ways.
TEST(VaesPaths, GcmCounterWordWrapsInsideAGroup) {
    SKIP_WITHOUT_VAES();
    std::mt19937 g(41);
    for (size_t k : kKeys) {
        const Bytes key = randomBytes(g, k), h = randomBytes(g, 16);
        const unsigned int rounds = static_cast<unsigned>(k / 4 + 6);
        uint32_t rk[60];
        lvaes::niExpandEncrypt(key.data(), static_cast<unsigned>(k / 4), rounds, rk);
        PathScope scope(Path::Vaes);
        LvGhash128 ghash;
        ghash.setHashConst(h.data());
        const uint64_t *powers = LvGhash128Access::powers(ghash);
        for (unsigned below = 0; below <= 40; ++below) {
            const size_t blocks = 16 + g() % 48;
            const Bytes in = randomBytes(g, 16 * blocks), start = randomBytes(g, 16), xi0 = randomBytes(g, 16);
            for (bool enc : {true, false}) {
                SCOPED_TRACE("key " + std::to_string(k) + " below " + std::to_string(below) + " blocks " +
                             std::to_string(blocks) + (enc ? " encrypt" : " decrypt"));
                Bytes ctr[2], xi[2], out[2];
                for (int wide = 0; wide < 2; ++wide) {
                    ctr[wide] = start;
                    const uint32_t word = 0 - below;
                    for (int i = 0; i < 4; ++i) ctr[wide][12 + i] = static_cast<LvOctet>(word >> (24 - 8 * i));
                    xi[wide] = xi0;
                    out[wide].assign(in.size(), 0);
                    auto fn = wide ? (enc ? lvaes::gcmVaesEncrypt : lvaes::gcmVaesDecrypt)
                                   : (enc ? lvaes::gcmClmulEncrypt : lvaes::gcmClmulDecrypt);
                    fn(rk, rounds, ctr[wide].data(), powers, xi[wide].data(), in.data(), out[wide].data(), blocks);
                }
                ASSERT_EQ(out[1], out[0]);
                ASSERT_EQ(xi[1], xi[0]);
                ASSERT_EQ(ctr[1], ctr[0]);
                // The first 12 octets never change.
                ASSERT_TRUE(std::equal(start.begin(), start.begin() + 12, ctr[1].begin()));
            }
        }
        std::memset(rk, 0, sizeof rk);
    }
}

}  // namespace
