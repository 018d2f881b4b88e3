// The AES-NI and carry-less paths of AES, CBC, CTR, ECB and GCM against
// libcrypto (in both CTest modes) and against the table code on the same
// inputs: every length up to 1024 octets and some up to 1 MiB, unaligned
// buffers, output one block behind the input, streaming in random pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "LvAesImpl.h"
#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvFeedbackModes.h"
#include "LvGcm128.h"
#include "LvGhash128Impl.h"
#include "LvRijndael.h"
#include "suite_need.h"

namespace {

using Bytes = std::vector<LvOctet>;

// One generator word is drawn per octet and its low eight bits are kept. Every call advances g, so
// with the fixed seeds used below the inputs repeat from run to run only while the order of draws
// stays the same.
Bytes randomBytes(std::mt19937 &g, size_t n) {
    Bytes v(n);
    for (auto &b : v) b = static_cast<LvOctet>(g());
    return v;
}

// Sets both switches for a scope and puts back what was active.
struct PathScope {
    bool aes, clmul;
    // Both old settings are read in the initializer list, before the body changes either switch,
    // so nested scopes unwind to the right values.
    explicit PathScope(bool fast) : aes(lvaes::aesNiActive()), clmul(lvghash::clmulActive()) {
        lvaes::setAesNiForTest(fast);
        lvghash::setClmulForTest(fast);
    }
    ~PathScope() {
        lvaes::setAesNiForTest(aes);
        lvghash::setClmulForTest(clmul);
    }
};

// The key length is given in octets but named in bits: mode "CBC" with 16 octets looks up
// "AES-128-CBC".
const EVP_CIPHER *evpCipher(const char *mode, size_t keyOctets) {
    std::string name = "AES-" + std::to_string(keyOctets * 8) + "-" + mode;
    return EVP_get_cipherbyname(name.c_str());
}

// An empty iv is passed on as null, which is how the ECB cases call this. Without padding, ECB and
// CBC need whole blocks in the input, otherwise the final call fails.
Bytes evpRun(const char *mode, const Bytes &key, const Bytes &iv, const Bytes &in, bool enc, bool pad) {
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(c, evpCipher(mode, key.size()), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc);
    EVP_CIPHER_CTX_set_padding(c, pad ? 1 : 0);
    // PKCS#7 adds between 1 and 16 octets, so 16 octets of input become 32 of output; the 32 spare
    // octets cover that.
    Bytes out(in.size() + 32);
    int n = 0, m = 0;
    EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
    // The final call writes behind the n octets already produced. EXPECT rather than ASSERT lets
    // the function go on to free the context and return after a failure.
    EXPECT_EQ(EVP_CipherFinal_ex(c, out.data() + n, &m), 1);
    EVP_CIPHER_CTX_free(c);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// Runs in through m.step in pieces of 1..maxPiece octets from g (whole input when
// g is null), input and output at the given offsets of their buffers ("behind":
// output one block before the input in the same buffer); then m.finish.
template <class Mode>
Bytes streamThrough(Mode &m, const Bytes &in, std::mt19937 *g, size_t maxPiece, size_t offset, bool behind) {
    // The input starts 16 octets after offset, which leaves room in front for the "behind" output
    // and 48 spare octets after the data.
    Bytes store(in.size() + 64 + offset);
    LvOctet *src = store.data() + offset + 16;
    std::copy(in.begin(), in.end(), src);
    Bytes sep(in.size() + 48 + offset);
    // In the "behind" case a padded result that is 16 octets longer than the input ends exactly
    // where the input ends, still inside the buffer.
    LvOctet *dst = behind ? src - 16 : sep.data() + offset;
    size_t w = 0;
    for (size_t i = 0; i < in.size();) {
        // A piece is clipped to what remains: with maxPiece 100 and 30 octets left, a draw of 57
        // becomes 30. Empty input skips the loop, so finish alone makes the output.
        size_t p = g ? std::min<size_t>(1 + (*g)() % maxPiece, in.size() - i) : in.size() - i;
        // step may return fewer or more octets than it was given, because modes can hold back a
        // partial block; w therefore advances separately from i.
        w += m.step(src + i, static_cast<unsigned>(p), dst + w);
        i += p;
    }
    w += m.finish(dst + w);
    return Bytes(dst, dst + w);
}

// One run of a mode in the given direction, streamed as streamThrough does.
template <class Mode>
Bytes ourRun(Mode &m, LvSymEncDir dir, const Bytes &iv, const Bytes &in, std::mt19937 *g, size_t offset,
             bool behind = false) {
    // Each run starts with init on a mode that already has its key, so one keyed object can serve
    // many runs in both directions.
    m.init(dir, iv.data(), static_cast<unsigned>(iv.size()));
    return streamThrough(m, in, g, 100, offset, behind);
}

const size_t kKeys[] = {16, 24, 32};

struct ModeCase {
    const char *evp;
    bool pad;     // PKCS#7 (any length) or none (whole blocks)
    int modeId;   // 0 ECB, 1 CBC, 2 CTR
};
// CBC is listed with and without padding. CTR is listed without, so the tests below feed it whole
// blocks only.
const ModeCase kModes[] = {{"ECB", true, 0}, {"CBC", true, 1}, {"CBC", false, 1}, {"CTR", false, 2}};

// Any id other than 0 or 1 gives CTR. The returned mode has no key yet; callers set it before the
// first init.
std::unique_ptr<LvBcEnc> makeMode(int id, bool pad) {
    const LvSymEncPadAlgo p = pad ? LV_SYM_ENC_PAD_PKCS7 : LV_SYM_ENC_PAD_NONE;
    if (id == 0) return std::make_unique<LvEcb>(LV_BC_ALGO_AES, p);
    if (id == 1) return std::make_unique<LvCbc>(LV_BC_ALGO_AES, p);
    return std::make_unique<LvCtr>(LV_BC_ALGO_AES, 16, p);
}

// Yields 0 to 1024, or the 65 multiples of 16 in that range, then three random lengths. The random
// ones come from g, so each call gives a different tail and shifts the caller's later draws.
std::vector<size_t> lengths(std::mt19937 &g, bool wholeBlocks) {
    std::vector<size_t> v;
    for (size_t n = 0; n <= 1024; ++n)
        if (!wholeBlocks || n % 16 == 0) v.push_back(n);
    for (int i = 0; i < 3; ++i) {
        size_t n = 1025 + g() % (1u << 20);
        // Clearing the low four bits rounds down to a whole block: 1025 becomes 1024, so a length
        // may occur twice.
        v.push_back(wholeBlocks ? n & ~size_t(15) : n);
    }
    return v;
}

// Each mode both ways against libcrypto with whichever path is active.
TEST(AesPaths, ModesMatchLibcrypto) {
    std::mt19937 g(7);
    for (const ModeCase &mc : kModes) {
        for (size_t k : kKeys) {
            const Bytes key = randomBytes(g, k), iv = randomBytes(g, 16);
            // The object and its key are kept for all lengths, so a run that left state behind
            // after init would spoil the next comparison.
            auto mode = makeMode(mc.modeId, mc.pad);
            mode->setKey(key.data(), static_cast<unsigned>(k));
            const Bytes evpIv = mc.modeId == 0 ? Bytes() : iv;
            for (size_t n : lengths(g, !mc.pad)) {
                SCOPED_TRACE(std::string(mc.evp) + " key " + std::to_string(k) + " length " + std::to_string(n));
                const Bytes pt = randomBytes(g, n);
                const Bytes ct = evpRun(mc.evp, key, evpIv, pt, true, mc.pad);
                // The offset runs from 1 to 15 and is never a multiple of 16, so buffers that
                // start on a 16-octet boundary are read and written unaligned.
                const size_t off = 1 + n % 15;
                // The remainders of n mix the variants. For n = 15 the data goes in random pieces
                // at offset 1, encryption writes one block behind its input and decryption uses a
                // separate buffer.
                std::mt19937 *pieces = n % 3 == 0 ? &g : nullptr;
                ASSERT_EQ(ourRun(*mode, LV_SYM_ENC_DIR_ENCRYPT, iv, pt, pieces, off, n % 5 == 0), ct);
                // Decryption starts from libcrypto's ciphertext, so matching errors in our two
                // directions cannot cancel out.
                ASSERT_EQ(ourRun(*mode, LV_SYM_ENC_DIR_DECRYPT, iv, ct, pieces, off, n % 7 == 0), pt);
            }
        }
    }
}

// The modes refuse exact in-place operation on either path.
TEST(AesPaths, SameBufferIsRefused) {
    const Bytes key(16, 1), iv(16, 2);
    for (const ModeCase &mc : kModes) {
        auto mode = makeMode(mc.modeId, mc.pad);
        mode->setKey(key.data(), 16);
        Bytes buf(256, 3);
        mode->init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
        // Only step is inside the expectation; an exception from setKey or init fails the test
        // instead of satisfying it.
        EXPECT_THROW(mode->step(buf.data(), 256, buf.data()), LvBufferOverlapException) << mc.evp;
    }
}

// Single blocks and the schedules of the AES-NI path equal the table code's.
TEST(AesPaths, FastBlocksMatchPortable) {
    SUITE_SKIP_UNLESS(lvaes::aesNiSupported(), "no AES-NI or portable mode");
    std::mt19937 g(11);
    for (size_t k : kKeys) {
        for (int i = 0; i < 200; ++i) {
            // Both passes share one key and block. The block is random for decryption too, not the
            // result of encryption, so each direction is compared independently.
            const Bytes key = randomBytes(g, k), blk = randomBytes(g, 16);
            Bytes outs[2][2];
            for (int fast = 0; fast < 2; ++fast) {
                // The path is chosen before the cipher is built and keyed, so schedule and block
                // operations run under the same setting.
                PathScope path(fast != 0);
                LvAes aes;
                aes.setKey(key.data(), static_cast<unsigned>(k), LV_KEY_EXPANSION_BOTH);
                Bytes e(16), d(16);
                aes.encryptBlock(const_cast<LvOctet *>(blk.data()), e.data());
                aes.decryptBlock(const_cast<LvOctet *>(blk.data()), d.data());
                outs[fast][0] = e;
                outs[fast][1] = d;
            }
            ASSERT_EQ(outs[0][0], outs[1][0]) << "key " << k;
            ASSERT_EQ(outs[0][1], outs[1][1]) << "key " << k;
        }
    }
}

TEST(AesPaths, FastModesMatchPortable) {
    SUITE_SKIP_UNLESS(lvaes::aesNiSupported(), "no AES-NI or portable mode");
    std::mt19937 g(13);
    for (const ModeCase &mc : kModes) {
        for (size_t k : kKeys) {
            const Bytes key = randomBytes(g, k), iv = randomBytes(g, 16);
            // The sizes cover empty input, one block, eight and nine blocks, and a long run with
            // and without 15 odd octets. Without padding 4111 is rounded to 4096, which then runs
            // twice with different data.
            for (size_t n : {size_t(0), size_t(16), size_t(128), size_t(144), size_t(4096), size_t(4111)}) {
                if (!mc.pad) n &= ~size_t(15);
                const Bytes pt = randomBytes(g, n);
                Bytes ct[2];
                for (int fast = 0; fast < 2; ++fast) {
                    PathScope path(fast != 0);
                    auto mode = makeMode(mc.modeId, mc.pad);
                    mode->setKey(key.data(), static_cast<unsigned>(k));
                    ct[fast] = ourRun(*mode, LV_SYM_ENC_DIR_ENCRYPT, iv, pt, nullptr, 3);
                    ASSERT_EQ(ourRun(*mode, LV_SYM_ENC_DIR_DECRYPT, iv, ct[fast], nullptr, 5), pt);
                }
                ASSERT_EQ(ct[0], ct[1]) << mc.evp << " key " << k << " length " << n;
            }
        }
    }
}

// ---------------------------------------------------------------- GCM

struct Sealed {
    Bytes ct, tag;
};

Sealed evpGcmSeal(const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &pt) {
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    // The cipher is set first, then the IV length, and only then key and IV, because the IV is
    // read with the length in force at that moment.
    EVP_EncryptInit_ex(c, evpCipher("GCM", key.size()), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_EncryptInit_ex(c, nullptr, nullptr, key.data(), iv.data());
    int n = 0;
    // A null output pointer marks the octets as additional data. The count left in n is
    // overwritten by the plaintext update.
    if (!aad.empty()) EVP_EncryptUpdate(c, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    Sealed s;
    s.ct.resize(pt.size() + 16);
    EVP_EncryptUpdate(c, s.ct.data(), &n, pt.data(), static_cast<int>(pt.size()));
    int m = 0;
    // GCM adds no octets here, but this call completes the tag, so it must come before the tag is
    // fetched.
    EVP_EncryptFinal_ex(c, s.ct.data() + n, &m);
    s.ct.resize(static_cast<size_t>(n + m));
    s.tag.resize(16);
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, s.tag.data());
    EVP_CIPHER_CTX_free(c);
    return s;
}

// One GCM session; additional data and data in random pieces when g is set.
Sealed ourGcm(LvGcm128 &gcm, LvSymEncDir dir, const Bytes &iv, const Bytes &aad, const Bytes &in,
              std::mt19937 *g, size_t offset, bool behind) {
    // The order is fixed: init, all additional data, the data, then the tag. After a decryption
    // the returned tag is merely the computed one; callers check it through gcm, which still holds
    // this session.
    gcm.init(dir, iv.data(), static_cast<unsigned>(iv.size()));
    for (size_t i = 0; i < aad.size();) {
        size_t p = g ? std::min<size_t>(1 + (*g)() % 40, aad.size() - i) : aad.size() - i;
        gcm.stepAAD(aad.data() + i, static_cast<int>(p));
        i += p;
    }
    Sealed s;
    // Pieces of up to 300 octets span as many as 18 whole blocks, while small ones leave partial
    // blocks between steps.
    s.ct = streamThrough(gcm, in, g, 300, offset, behind);
    LvOctMem t = gcm.getAuthTag();
    const LvOctet *tp = t;
    s.tag.assign(tp, tp + 16);
    return s;
}

// Twelve octets form the counter block directly in GCM; other lengths go through GHASH, here with
// partial, exact and multiple blocks.
const size_t kIvLengths[] = {12, 1, 8, 16, 17, 64};

TEST(GcmPaths, MatchesLibcryptoAndRejectsTampering) {
    std::mt19937 g(17);
    for (size_t k : kKeys) {
        for (size_t ivLen : kIvLengths) {
            const Bytes key = randomBytes(g, k);
            LvGcm128 gcm(LV_BC_ALGO_AES);
            gcm.setKey(key.data(), static_cast<unsigned>(k));
            // Every length with the usual IV, a sample with the others.
            for (size_t n : lengths(g, false)) {
                // For the other IV lengths this keeps 28 short lengths, the multiples of 37 up to
                // 999, and the three long ones.
                if (ivLen != 12 && n <= 1024 && n % 37 != 0) continue;
                SCOPED_TRACE("key " + std::to_string(k) + " iv " + std::to_string(ivLen) + " length " +
                             std::to_string(n));
                const Bytes iv = randomBytes(g, ivLen), aad = randomBytes(g, n % 50), pt = randomBytes(g, n);
                const Sealed ref = evpGcmSeal(key, iv, aad, pt);
                std::mt19937 *pieces = n % 3 == 0 ? &g : nullptr;
                const size_t off = 1 + n % 15;
                const Sealed ours = ourGcm(gcm, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, pt, pieces, off, n % 4 == 0);
                ASSERT_EQ(ours.ct, ref.ct);
                ASSERT_EQ(ours.tag, ref.tag);
                const Sealed back = ourGcm(gcm, LV_SYM_ENC_DIR_DECRYPT, iv, aad, ref.ct, pieces, off, n % 5 == 0);
                ASSERT_EQ(back.ct, pt);
                ASSERT_TRUE(gcm.isAuthTagCorrect(ref.tag.data(), 16));
                // Only the full tag is accepted; shorter prefixes of the right tag are not.
                for (int t : {4, 8, 12, 13, 14, 15}) ASSERT_FALSE(gcm.isAuthTagCorrect(ref.tag.data(), t));
                // For n = 0 both the ciphertext and the additional data are empty, so only the tag
                // case below runs.
                if (n % 11 != 0) continue;
                // A flipped bit in the ciphertext, the additional data or the tag fails.
                Bytes badCt = ref.ct, badAad = aad, badTag = ref.tag;
                if (!badCt.empty()) {
                    badCt[g() % badCt.size()] ^= 1;
                    ourGcm(gcm, LV_SYM_ENC_DIR_DECRYPT, iv, aad, badCt, pieces, off, false);
                    ASSERT_FALSE(gcm.isAuthTagCorrect(ref.tag.data(), 16));
                }
                if (!badAad.empty()) {
                    badAad[g() % badAad.size()] ^= 0x80;
                    ourGcm(gcm, LV_SYM_ENC_DIR_DECRYPT, iv, badAad, ref.ct, pieces, off, false);
                    ASSERT_FALSE(gcm.isAuthTagCorrect(ref.tag.data(), 16));
                }
                badTag[g() % 16] ^= 4;
                // The intact message is decrypted again because the last session may have covered
                // altered data; otherwise the check would fail for that reason and not because of
                // the tag.
                ourGcm(gcm, LV_SYM_ENC_DIR_DECRYPT, iv, aad, ref.ct, pieces, off, false);
                ASSERT_FALSE(gcm.isAuthTagCorrect(badTag.data(), 16));
            }
        }
    }
}

TEST(GcmPaths, FastMatchesPortable) {
    SUITE_SKIP_UNLESS(lvaes::aesNiSupported() && lvghash::clmulSupported(),
                      "no AES-NI and PCLMULQDQ or portable mode");
    std::mt19937 g(19);
    for (size_t k : kKeys) {
        // The lengths sit on and beside the edges of one block and of eight blocks; 65537 is 4096
        // blocks and one octet.
        for (size_t n : {size_t(15), size_t(16), size_t(127), size_t(128), size_t(129), size_t(1000), size_t(65537)}) {
            // The IV length varies from 12 to 14: 15 gives 12, 16 gives 13 and 128 gives 14.
            const Bytes key = randomBytes(g, k), iv = randomBytes(g, 12 + n % 3), aad = randomBytes(g, n % 41);
            const Bytes pt = randomBytes(g, n);
            Sealed s[2];
            for (int fast = 0; fast < 2; ++fast) {
                PathScope path(fast != 0);
                LvGcm128 gcm(LV_BC_ALGO_AES);
                gcm.setKey(key.data(), static_cast<unsigned>(k));
                // Reseeding with n inside the loop splits the additional data and plaintext
                // identically in both passes, so the path is the only difference.
                std::mt19937 pieces(n);
                s[fast] = ourGcm(gcm, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, pt, &pieces, 7, false);
            }
            ASSERT_EQ(s[0].ct, s[1].ct) << "key " << k << " length " << n;
            ASSERT_EQ(s[0].tag, s[1].tag) << "key " << k << " length " << n;
        }
    }
}

}  // namespace
