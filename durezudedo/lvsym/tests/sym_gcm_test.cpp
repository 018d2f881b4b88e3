// GCM against the published test cases, the CAVP GCM files and libcrypto;
// the split of data over step calls, tag checks and state errors.
#include <gtest/gtest.h>

#include <memory>

#include "LvBcFactory.h"
#include "LvDes.h"
#include "LvGcm128.h"
#include "sym_vectors.h"

using namespace symtest;

namespace {

struct GcmResult {
    Bytes out;
    Bytes tag;
};

GcmResult gcmRun(LvGcm128 &g, LvSymEncDir dir, const Bytes &iv, const Bytes &aad, const Bytes &in,
                 unsigned piece = 0) {
    GcmResult r;
    r.out.assign(in.size() + 16, 0);
    g.init(dir, iv.data(), static_cast<unsigned>(iv.size()));
    if (!aad.empty()) {
        size_t p = piece ? piece : aad.size();
        for (size_t i = 0; i < aad.size(); i += p)
            g.stepAAD(aad.data() + i, static_cast<int>(std::min(p, aad.size() - i)));
        g.finishAAD();
    }
    size_t w = 0, p = piece ? piece : std::max<size_t>(in.size(), 1);
    for (size_t i = 0; i < in.size(); i += p)
        w += g.step(in.data() + i, static_cast<unsigned>(std::min(p, in.size() - i)), r.out.data() + w);
    w += g.finish(r.out.data() + w);
    r.out.resize(w);
    LvOctMem t = g.getAuthTag();
    const LvOctet *tp = t;
    r.tag.assign(tp, tp + 16);
    return r;
}

struct Published {
    const char *name, *key, *iv, *aad, *pt, *ct, *tag;
};

// McGrew and Viega's test cases 1 to 6 (AES-128): 12-, 8- and 60-octet IVs.
const Published PUBLISHED[] = {
    {"case1", "00000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"case2", "00000000000000000000000000000000", "000000000000000000000000", "", "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"case3", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b3"
     "91aafd255",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e09"
     "1473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"case4", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b3"
     "9",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e09"
     "1",
     "5bc94fbc3221a5db94fae95ae7121a47"},
    {"case5-iv8", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbad", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b3"
     "9",
     "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c742373806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f459"
     "8",
     "3612d2e79e3b0785561be14aaca2fccb"},
    {"case6-iv60", "feffe9928665731c6d6a8f9467308308",
     "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b3"
     "9b",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b3"
     "9",
     "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca701e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee"
     "5",
     "619cc5aefffe0bfa462af43c1699d050"},
};

// libcrypto's AES-GCM with any IV length.
GcmResult opensslGcm(const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &pt) {
    const char *names[] = {"AES-128-GCM", "AES-192-GCM", "AES-256-GCM"};
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, names[(key.size() - 16) / 8], nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    GcmResult r;
    r.out.assign(pt.size() + 16, 0);
    r.tag.assign(16, 0);
    int n = 0, m = 0;
    bool ok = EVP_EncryptInit_ex(ctx, c, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()) == 1 &&
              (aad.empty() || EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1) &&
              EVP_EncryptUpdate(ctx, r.out.data(), &n, pt.data(), static_cast<int>(pt.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, r.out.data() + n, &m) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, r.tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
    r.out.resize(ok ? static_cast<size_t>(n + m) : 0);
    if (!ok) r.tag.clear();
    return r;
}

}  // namespace

TEST(LvGcm128Vectors, PublishedTestCasesIncluding8And60OctetIvs) {
    for (const auto &c : PUBLISHED) {
        SCOPED_TRACE(c.name);
        Bytes key = hex(c.key), iv = hex(c.iv), aad = hex(c.aad), pt = hex(c.pt);
        LvGcm128 g;
        g.setKey(key.data(), static_cast<unsigned>(key.size()));
        GcmResult e = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, pt);
        EXPECT_EQ(toHex(e.out), c.ct);
        EXPECT_EQ(toHex(e.tag), c.tag);
        GcmResult d = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, aad, hex(c.ct), 5);
        EXPECT_EQ(toHex(d.out), c.pt);
        EXPECT_TRUE(g.isAuthTagCorrect(hex(c.tag).data(), 16));
    }
}

// Every fifth record of the CAVP encryption and decryption files (all key,
// IV, data and tag lengths occur); shorter tags compare as prefixes.
TEST(LvGcm128Vectors, CavpFilesSampled) {
    size_t total = 0, fails = 0;
    for (const char *f : {"gcmEncryptExtIV128.rsp", "gcmEncryptExtIV192.rsp", "gcmEncryptExtIV256.rsp",
                          "gcmDecrypt128.rsp", "gcmDecrypt192.rsp", "gcmDecrypt256.rsp"}) {
        const std::string path = std::string(bctest::cavpDir()) + "/AES/GCM/" + f;
        SUITE_NEED_PATH(path, bctest::kVectorsPackage);
        auto recs = readRecords(path);
        ASSERT_FALSE(recs.empty()) << path;
        for (size_t i = 0; i < recs.size(); i += 5) {
            const auto &r = recs[i];
            if (field(r, "Key").empty()) continue;
            SCOPED_TRACE(std::string(f) + " Count " + field(r, "Count") + " " + field(r, "SECTION"));
            Bytes key = hex(field(r, "Key")), iv = hex(field(r, "IV")), aad = hex(field(r, "AAD"));
            Bytes tag = hex(field(r, "Tag"));
            LvGcm128 g;
            g.setKey(key.data(), static_cast<unsigned>(key.size()));
            if (std::string(f).find("Encrypt") != std::string::npos) {
                GcmResult e = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, hex(field(r, "PT")));
                ASSERT_EQ(toHex(e.out), field(r, "CT"));
                ASSERT_EQ(toHex(Bytes(e.tag.begin(), e.tag.begin() + tag.size())), toHex(tag));
            } else {
                GcmResult d = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, aad, hex(field(r, "CT")));
                const bool tagOk = Bytes(d.tag.begin(), d.tag.begin() + tag.size()) == tag;
                if (field(r, "FAIL") == "1") {
                    ASSERT_FALSE(tagOk);
                    ++fails;
                } else {
                    ASSERT_TRUE(tagOk);
                    ASSERT_EQ(toHex(d.out), field(r, "PT"));
                }
            }
            ++total;
        }
    }
    EXPECT_GT(total, 9000u);
    EXPECT_GT(fails, 500u);
}

TEST(LvGcm128CrossCheck, RandomIvAadAndDataLengthsAgainstLibcrypto) {
    std::mt19937 rng(38 * 4);
    for (int round = 0; round < 60; ++round) {
        const unsigned kl = 16 + 8 * (round % 3);
        const size_t ivLen = round % 4 == 0 ? 12 : 1 + rng() % 64;
        Bytes key = randomBytes(rng, kl), iv = randomBytes(rng, ivLen), aad = randomBytes(rng, rng() % 70),
              pt = randomBytes(rng, rng() % 300);
        SCOPED_TRACE("round " + std::to_string(round) + " iv " + std::to_string(ivLen));
        GcmResult theirs = opensslGcm(key, iv, aad, pt);
        ASSERT_FALSE(theirs.tag.empty());
        LvGcm128 g;
        g.setKey(key.data(), kl);
        GcmResult e = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, pt, 1 + rng() % 33);
        EXPECT_EQ(toHex(e.out), toHex(theirs.out));
        EXPECT_EQ(toHex(e.tag), toHex(theirs.tag));
        GcmResult d = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, aad, theirs.out, 1 + rng() % 33);
        EXPECT_EQ(toHex(d.out), toHex(pt));
        EXPECT_TRUE(g.isAuthTagCorrect(theirs.tag.data(), 16));
    }
}

TEST(LvGcm128Session, SplitsReturnWholeBlocksAndGiveTheSameTag) {
    Bytes key(16, 0x11), iv(12, 0x22), pt(20, 0x33), out(64);
    LvGcm128 g;
    g.setKey(key.data(), 16);
    g.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
    EXPECT_EQ(g.step(pt.data(), 7, out.data()), 0u);
    EXPECT_EQ(g.step(pt.data() + 7, 7, out.data()), 0u);
    EXPECT_EQ(g.step(pt.data() + 14, 6, out.data()), 16u);
    EXPECT_EQ(g.finish(out.data() + 16), 4u);
    Bytes ct(out.begin(), out.begin() + 20);
    LvOctMem t1 = g.getAuthTag();
    GcmResult whole = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, {}, ct);
    GcmResult pieces = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, {}, ct, 5);
    EXPECT_EQ(whole.out, pt);
    EXPECT_EQ(pieces.out, pt);
    EXPECT_EQ(whole.tag, pieces.tag);
    EXPECT_TRUE(g.isAuthTagCorrect(t1, 16));
    // process works too, as a session without additional data.
    Bytes viaProcess(40);
    EXPECT_EQ(g.process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12, pt.data(), 20, viaProcess.data()), 20u);
    EXPECT_EQ(Bytes(viaProcess.begin(), viaProcess.begin() + 20), ct);
    EXPECT_TRUE(g.getAuthTag() == t1);
}

// The hash key is made once per key: one object keyed in turn with other keys,
// a cipher put in its place keyed or not, and a copy keyed again apart from
// its original, each seals as libcrypto does under the key in force.
TEST(LvGcm128Session, HashKeyFollowsEveryRekeying) {
    std::mt19937 rng(77);
    const Bytes a = randomBytes(rng, 16), b = randomBytes(rng, 32), iv = randomBytes(rng, 12),
                aad = randomBytes(rng, 13), pt = randomBytes(rng, 1000);
    const GcmResult underA = opensslGcm(a, iv, aad, pt), underB = opensslGcm(b, iv, aad, pt);
    ASSERT_NE(toHex(underA.tag), toHex(underB.tag));
    auto expectSeals = [&](LvGcm128 &g, const GcmResult &want, const char *what) {
        SCOPED_TRACE(what);
        GcmResult e = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, pt);
        EXPECT_EQ(toHex(e.out), toHex(want.out));
        EXPECT_EQ(toHex(e.tag), toHex(want.tag));
        GcmResult d = gcmRun(g, LV_SYM_ENC_DIR_DECRYPT, iv, aad, want.out);
        EXPECT_EQ(toHex(d.out), toHex(pt));
        EXPECT_TRUE(g.isAuthTagCorrect(want.tag.data(), 16));
    };
    LvGcm128 g;
    g.setKey(a.data(), 16);
    expectSeals(g, underA, "first key");
    expectSeals(g, underA, "first key again");
    g.setKey(b.data(), 32);
    expectSeals(g, underB, "second key");
    g.setKey(a.data(), 16);
    expectSeals(g, underA, "first key once more");

    // A refused key changes nothing.
    EXPECT_THROW(g.setKey(b.data(), 5), LvException);
    expectSeals(g, underA, "after a refused key");

    // The cipher replaced by one that already holds the other key.
    std::unique_ptr<LvBc> keyedB(lvBcCreateObject(LV_BC_ALGO_AES));
    keyedB->setKey(b.data(), 32, LV_KEY_EXPANSION_BOTH);
    g.setBlockCipher(keyedB.get());
    expectSeals(g, underB, "replaced cipher");
    g.setKey(a.data(), 16);

    // A copy keeps its key when the original is keyed again, and the other way round.
    LvGcm128 copy(g);
    g.setKey(b.data(), 32);
    expectSeals(copy, underA, "copy of the first key");
    expectSeals(g, underB, "original rekeyed");
    copy.setKey(b.data(), 32);
    g.setKey(a.data(), 16);
    expectSeals(copy, underB, "copy rekeyed");
    expectSeals(g, underA, "original after the copy's rekeying");
}

TEST(LvGcm128Session, TagChecksAreFullLengthOnly) {
    Bytes key(16, 1), iv(12, 2), aad = ascii("header");
    LvGcm128 g;
    g.setKey(key.data(), 16);
    GcmResult e = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, ascii("payload"));
    EXPECT_TRUE(g.isAuthTagCorrect(e.tag.data(), 16));
    EXPECT_FALSE(g.isAuthTagCorrect(e.tag.data(), 12));
    EXPECT_FALSE(g.isAuthTagCorrect(e.tag.data(), 17));
    EXPECT_FALSE(g.isAuthTagCorrect(nullptr, 16));
    for (int i : {0, 7, 15}) {
        Bytes bad = e.tag;
        bad[i] ^= 0x80;
        EXPECT_FALSE(g.isAuthTagCorrect(bad.data(), 16)) << i;
    }
}

// Additional data left open when the data begins is closed first, so the tag
// is the one libcrypto computes; additional data after the data is refused.
TEST(LvGcm128Session, AdditionalDataRules) {
    std::mt19937 rng(5);
    Bytes key = randomBytes(rng, 16), iv = randomBytes(rng, 12), aad = randomBytes(rng, 21), pt = randomBytes(rng, 30);
    GcmResult theirs = opensslGcm(key, iv, aad, pt);
    LvGcm128 g;
    g.setKey(key.data(), 16);
    Bytes out(64);
    g.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
    g.stepAAD(aad.data(), 10);
    g.stepAAD(aad.data() + 10, 11);
    unsigned n = g.step(pt.data(), 30, out.data());
    n += g.finish(out.data() + n);
    EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + n)), toHex(theirs.out));
    EXPECT_TRUE(g.isAuthTagCorrect(theirs.tag.data(), 16));
    g.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
    g.step(pt.data(), 3, out.data());
    EXPECT_THROW(g.stepAAD(aad.data(), 1), LvFsmException);
    EXPECT_THROW(g.stepAAD(aad.data(), -1), LvArgumentRangeException);
    // Additional data only, no plaintext.
    GcmResult onlyAad = opensslGcm(key, iv, aad, {});
    GcmResult ours = gcmRun(g, LV_SYM_ENC_DIR_ENCRYPT, iv, aad, {});
    EXPECT_EQ(toHex(ours.tag), toHex(onlyAad.tag));
}

TEST(LvGcm128Errors, BlockSizeAndSessionTexts) {
    LvDes des;
    LvGcm128 g(&des);
    Bytes key(8, 0x13), iv(12), out(32);
    g.setKey(key.data(), 8);
    try {
        g.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
        ADD_FAILURE() << "DES accepted";
    } catch (const LvArgumentRangeException &e) {
        EXPECT_EQ(reasonOf(e), "Wrong block size or uninitiated block cipher.");
        EXPECT_EQ(functionOf(e), "LvGcm128::step(const LvOctet *input, unsigned int inputOctets, LvOctet *output)");
    }
    LvGcm128 a;
    Bytes k16(16, 1);
    a.setKey(k16.data(), 16);
    // An empty IV is refused (SP 800-38D: at least one octet).
    expectThrowReason<LvArgumentRangeException>([&] { a.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 0); },
                                                "Wrong IV length.");
    expectThrowReason<LvArgumentRangeException>([&] { a.init(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 12); },
                                                "Wrong IV length.");
    expectThrowReason<LvFsmException>([&] { a.step(iv.data(), 4, out.data()); }, "Session is not initiated.");
    a.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
    expectThrowReason<LvBufferOverlapException>([&] { a.step(out.data(), 16, out.data() + 8); }, "Overlaped buffers.");
    a.finish(out.data());
    expectThrowReason<LvFsmException>([&] { a.step(iv.data(), 4, out.data()); }, "Session is not initiated.");
    expectThrowReason<LvFsmException>([&] { a.finish(out.data()); }, "Session is not initiated.");
    EXPECT_EQ(a.getId(), LV_SYM_ENC_ALGO_GCM128);
    EXPECT_STREQ(a.getName(), "GCM-128");
    EXPECT_EQ(a.getOid(), nullptr);
    EXPECT_EQ(a.getOidDer(), nullptr);
    // A copy carries the configuration but must be keyed again.
    std::unique_ptr<LvSymEnc> c(a.copyObject());
    c->setKey(k16.data(), 16);
    Bytes o1(16), o2(16);
    a.process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12, k16.data(), 16, o1.data());
    c->process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12, k16.data(), 16, o2.data());
    EXPECT_EQ(o1, o2);
    EXPECT_TRUE(static_cast<LvGcm128 *>(c.get())->getAuthTag() == a.getAuthTag());
}
