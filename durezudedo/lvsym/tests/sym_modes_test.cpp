// ECB, CBC, CFB, OFB and CTR against NIST SP 800-38A, the CAVP files and
// libcrypto; padding methods, the step/finish contract and the mode factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "LvEcbCbc.h"
#include "LvFeedbackModes.h"
#include "LvSymEncFactory.h"
#include "sym_vectors.h"

using namespace symtest;

namespace {

const char *K128 = "2b7e151628aed2a6abf7158809cf4f3c";
// Four 16-octet blocks, 64 octets in all. The length is a multiple of 16, so the modes under test
// can run without padding; the CFB8 case takes only the first 18 octets.
const char *PT4 =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b"
    "417be66c3710";

// The expected strings from vector files are lowered before they are compared with toHex output.
// The lambda takes unsigned char because std::tolower is undefined for a negative char value.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// One whole session through process; the output buffer has a segment to spare.
Bytes run(LvSymEnc &m, LvSymEncDir dir, const Bytes &iv, const Bytes &in) {
    // Padding can add a whole 16-octet segment: 16 octets in give 32 out. The vector is sized
    // before the call because process writes through a raw pointer, and it is cut to the returned
    // count afterwards.
    Bytes out(in.size() + 32);
    // An empty iv goes in as a null pointer with length 0, which is how the ECB cases use this
    // helper.
    unsigned n = m.process(dir, iv.empty() ? nullptr : iv.data(), static_cast<unsigned>(iv.size()), in.data(),
                           static_cast<unsigned>(in.size()), out.data());
    out.resize(n);
    return out;
}

// The same session fed in pieces of the given sizes (cycled).
Bytes runSplit(LvSymEnc &m, LvSymEncDir dir, const Bytes &iv, const Bytes &in, std::vector<unsigned> pieces) {
    // The output is a separate buffer, so however the pieces fall the overlap check of step is not
    // triggered here.
    Bytes out(in.size() + 32);
    m.init(dir, iv.data(), static_cast<unsigned>(iv.size()));
    size_t pos = 0, w = 0, k = 0;
    while (pos < in.size()) {
        // The last piece is clipped to what is left: pieces 3, 16, 30 over 64 octets become 3, 16,
        // 30, 3, 12. The list must not be empty because of the modulo, and it needs a nonzero
        // size, or pos would never advance.
        size_t n = std::min<size_t>(pieces[k++ % pieces.size()], in.size() - pos);
        // Input and output positions move separately. A step may return fewer octets than it took,
        // or none at all, while it waits for a full segment or holds one back, so the next write
        // goes to w and not to pos.
        w += m.step(in.data() + pos, static_cast<unsigned>(n), out.data() + w);
        pos += n;
    }
    // finish writes the padded or held-back segment directly behind the octets already produced;
    // without it the tail of the message would be lost.
    w += m.finish(out.data() + w);
    out.resize(w);
    return out;
}

// Reference PKCS#7 padding: n octets of value n, with n from 1 to seg. With seg 16, 20 octets get
// twelve 0x0c and 16 octets get sixteen 0x10, so input is never left unpadded. seg must be nonzero
// and small enough for n to fit in one octet.
Bytes pkcs7(Bytes m, size_t seg) {
    size_t n = seg - m.size() % seg;
    m.insert(m.end(), n, static_cast<uint8_t>(n));
    return m;
}

}  // namespace

// ---------------------------------------------------------------- padding

TEST(LvSymEncPadding, PadAndUnpadTable) {
    Bytes buf(16, 0xAA);
    // With no data octets in the segment the padding fills all of it, sixteen times 0x10. The last
    // argument is the count of data octets already in place, and the 0xAA filler in the next
    // checks shows that those octets stay untouched.
    lvSymEncPad(LV_SYM_ENC_PAD_PKCS7, buf.data(), 16, 0);
    EXPECT_EQ(toHex(buf), std::string(32, '1').replace(0, 32, "10101010101010101010101010101010"));
    buf.assign(16, 0xAA);
    lvSymEncPad(LV_SYM_ENC_PAD_PKCS7, buf.data(), 16, 13);
    EXPECT_EQ(toHex(buf), "aaaaaaaaaaaaaaaaaaaaaaaaaa030303");
    buf.assign(8, 0xAA);
    lvSymEncPad(LV_SYM_ENC_PAD_80_ZEROS, buf.data(), 8, 7);
    EXPECT_EQ(toHex(buf), "aaaaaaaaaaaaaa80");
    buf.assign(8, 0xAA);
    lvSymEncPad(LV_SYM_ENC_PAD_01_ZEROS, buf.data(), 8, 3);
    EXPECT_EQ(toHex(buf), "aaaaaa0100000000");
    expectThrowReason<LvLibNotImplementedException>(
        [&] { lvSymEncPad(LV_SYM_ENC_PAD_ISO10126, buf.data(), 8, 3); },
        "Wycofany algorytm ISO10126 jest wspierany tylko dla operacji deszyfrowania.");
    // The value 5 lies outside the known algorithms and must be refused with its own text,
    // distinct from the one for ISO10126, which is known but not available for padding.
    expectThrowReason<LvLibNotImplementedException>(
        [&] { lvSymEncPad(static_cast<LvSymEncPadAlgo>(5), buf.data(), 8, 3); }, "Nieznany algorytm.");

    // One segment and the number of data octets left once its padding is removed. The refused
    // PKCS#7 rows cover a wrong octet inside the run (03 before three 04), a count of 0, a count
    // of 0x11 in a 16-octet segment, and a full segment whose first octet is 0f. For ISO10126 only
    // the last octet counts: 05 in 16 octets leaves 11.
    struct Case {
        LvSymEncPadAlgo algo;
        const char *segment;
        int result;  // -1: refused
    } cases[] = {
        {LV_SYM_ENC_PAD_PKCS7, "aaaaaaaaaaaaaaaaaaaaaaaa04040404", 12},
        {LV_SYM_ENC_PAD_PKCS7, "aaaaaaaaaaaaaaaaaaaaaaaa03040404", -1},
        {LV_SYM_ENC_PAD_PKCS7, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa00", -1},
        {LV_SYM_ENC_PAD_PKCS7, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa11", -1},
        {LV_SYM_ENC_PAD_PKCS7, "10101010101010101010101010101010", 0},
        {LV_SYM_ENC_PAD_PKCS7, "0f101010101010101010101010101010", -1},
        {LV_SYM_ENC_PAD_80_ZEROS, "4142800000", 2},
        {LV_SYM_ENC_PAD_80_ZEROS, "4142000000", -1},
        {LV_SYM_ENC_PAD_80_ZEROS, "00000000000000000000000000000000", -1},
        {LV_SYM_ENC_PAD_80_ZEROS, "41424380", 3},
        {LV_SYM_ENC_PAD_01_ZEROS, "41010000", 1},
        {LV_SYM_ENC_PAD_01_ZEROS, "41800000", -1},
        {LV_SYM_ENC_PAD_ISO10126, "11223344556677889900aabbccddee05", 11},
        {LV_SYM_ENC_PAD_ISO10126, "11223344556677889900aabbccddee11", -1},
        {LV_SYM_ENC_PAD_NONE, "1122", 2},
    };
    for (const auto &c : cases) {
        Bytes seg = hex(c.segment);
        SCOPED_TRACE(std::string(c.segment));
        // All refusals share one exception type and text, so a caller can't tell from them which
        // rule the padding broke.
        if (c.result < 0) {
            expectThrowReason<LvEncryptionDecryptionException>(
                [&] { lvSymEncUnpad(c.algo, seg.data(), static_cast<unsigned>(seg.size())); }, "Niewłaściwe dopełnienie.");
        } else {
            // The result is a length and not a new buffer. For 4142800000 the zeros at the end are
            // passed over, the marker 80 is found at index 2, and 2 is returned.
            EXPECT_EQ(lvSymEncUnpad(c.algo, seg.data(), static_cast<unsigned>(seg.size())), unsigned(c.result));
        }
    }
}

// ---------------------------------------------------------------- SP 800-38A

TEST(LvModesVectors, Sp80038aAes128Examples) {
    Bytes key = hex(K128), pt = hex(PT4), iv = hex("000102030405060708090a0b0c0d0e0f");
    // Each case carries a factory, so the loop can treat modes with different constructor
    // parameters through the common LvSymEnc interface. The iv is per case because ECB has none
    // and CTR starts from its own counter block.
    struct Case {
        const char *name;
        std::function<LvSymEnc *()> make;
        Bytes iv;
        Bytes pt;
        const char *ct;
    } cases[] = {
        {"ECB", [] { return new LvEcb(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE); }, {}, pt,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f822320"
         "7104725dd4"},
        {"CBC", [] { return new LvCbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE); }, iv, pt,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca"
         "307586e1a7"},
        {"CFB128", [] { return new LvCfb(LV_BC_ALGO_AES, 1, 16, 16, LV_SYM_ENC_PAD_NONE); }, iv, pt,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c6"
         "6f9ff7f2e6"},
        {"CFB8", [] { return new LvCfb(LV_BC_ALGO_AES, 1, 1, 1, LV_SYM_ENC_PAD_NONE); }, iv, Bytes(pt.begin(), pt.begin() + 18),
         "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
        {"OFB", [] { return new LvOfb(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE); }, iv, pt,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510"
         "d9c1d6ae5e"},
        {"CTR", [] { return new LvCtr(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE); }, hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), pt,
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170"
         "a0f3009cee"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LvSymEnc> m(c.make());
        // The key is set once and serves the four sessions below. Each of them begins with its own
        // init or process call, so state left from one direction must not leak into the next.
        m->setKey(key.data(), 16);
        EXPECT_EQ(toHex(run(*m, LV_SYM_ENC_DIR_ENCRYPT, c.iv, c.pt)), c.ct);
        EXPECT_EQ(toHex(run(*m, LV_SYM_ENC_DIR_DECRYPT, c.iv, hex(c.ct))), toHex(c.pt));
        // Sizes 1, 5 and 17 put cuts inside blocks and across their borders, so the buffering in
        // step is tested and not just whole blocks. The result must equal the one-call run octet
        // for octet.
        EXPECT_EQ(toHex(runSplit(*m, LV_SYM_ENC_DIR_ENCRYPT, c.iv, c.pt, {1, 5, 17})), c.ct);
        EXPECT_EQ(toHex(runSplit(*m, LV_SYM_ENC_DIR_DECRYPT, c.iv, hex(c.ct), {3, 16, 30})), toHex(c.pt));
    }
}

// Every CBC, CFB8, CFB128 and OFB file of the CAVP AES set, both directions.
TEST(LvModesVectors, CavpFiles) {
    // dir and prefix are separate because both CFB variants share one directory while their file
    // names differ: CFB8 with GFSbox and 128 gives AES/CFB/CFB8GFSbox128.rsp.
    struct Family {
        const char *dir;
        const char *prefix;
        std::function<LvSymEnc *()> make;
    } families[] = {
        {"CBC", "CBC", [] { return new LvCbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE); }},
        {"CFB", "CFB8", [] { return new LvCfb(LV_BC_ALGO_AES, 1, 1, 1, LV_SYM_ENC_PAD_NONE); }},
        {"CFB", "CFB128", [] { return new LvCfb(LV_BC_ALGO_AES, 1, 16, 16, LV_SYM_ENC_PAD_NONE); }},
        {"OFB", "OFB", [] { return new LvOfb(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE); }},
    };
    size_t total = 0;
    for (const auto &f : families) {
        for (const char *kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"}) {
            for (const char *bits : {"128", "192", "256"}) {
                std::string name = std::string(f.prefix) + kind + bits + ".rsp";
                const std::string path = std::string(bctest::cavpDir()) + "/AES/" + f.dir + "/" + name;
                SUITE_NEED_PATH(path, bctest::kVectorsPackage);
                auto recs = readRecords(path);
                // A file that opens but yields no records would otherwise pass without a single
                // comparison.
                ASSERT_FALSE(recs.empty()) << path;
                for (const auto &r : recs) {
                    // Records without a key hold nothing to run; they are skipped before hex
                    // conversion and aren't counted in total.
                    if (field(r, "KEY").empty()) continue;
                    SCOPED_TRACE(name + " COUNT " + field(r, "COUNT"));
                    Bytes key = hex(field(r, "KEY")), iv = hex(field(r, "IV"));
                    Bytes pt = hex(field(r, "PLAINTEXT")), ct = hex(field(r, "CIPHERTEXT"));
                    std::unique_ptr<LvSymEnc> m(f.make());
                    m->setKey(key.data(), static_cast<unsigned>(key.size()));
                    // The section of a record decides its direction. Whatever is not marked
                    // [DECRYPT] is run as encryption, so each record is checked in one direction
                    // only.
                    if (field(r, "SECTION") == "[DECRYPT]")
                        ASSERT_EQ(toHex(run(*m, LV_SYM_ENC_DIR_DECRYPT, iv, ct)), toHex(pt));
                    else
                        ASSERT_EQ(toHex(run(*m, LV_SYM_ENC_DIR_ENCRYPT, iv, pt)), toHex(ct));
                    ++total;
                }
            }
        }
    }
    // A floor on the records really compared, so that a parser or file change that drops most of
    // them can't go unnoticed.
    EXPECT_GT(total, 2000u);
}

// RFC 3686 through the CTR files: with PKCS#7 the first octets of the padded
// ciphertext are the counter-mode ciphertext of any length.
TEST(LvModesVectors, CtrFilesOfRfc3686) {
    for (const char *f : {"aes-128-ctr.txt", "aes-192-ctr.txt", "aes-256-ctr.txt"}) {
        const std::string path = std::string(bctest::cavpDir()) + "/AES/CTR/" + f;
        SUITE_NEED_PATH(path, bctest::kVectorsPackage);
        auto recs = readRecords(path);
        ASSERT_FALSE(recs.empty()) << path;
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + field(r, "COUNT"));
            Bytes key = hex(field(r, "KEY")), iv = hex(field(r, "IV")), pt = hex(field(r, "PLAINTEXT"));
            // The default object works on 16-octet segments with PKCS#7, so even these messages of
            // odd length can be finished without a length error.
            LvCtr m;
            m.setKey(key.data(), static_cast<unsigned>(key.size()));
            Bytes ct = run(m, LV_SYM_ENC_DIR_ENCRYPT, iv, pt);
            // Padding always adds 1 to 16 octets: 36 octets of plaintext give (36 / 16 + 1) * 16 =
            // 48, and 32 also give 48.
            ASSERT_EQ(ct.size(), (pt.size() / 16 + 1) * 16);
            // Two hex digits stand for one octet, hence 2 * size. The digits behind that point
            // encrypt the padding and have no counterpart in the file.
            EXPECT_EQ(toHex(ct).substr(0, 2 * pt.size()), lower(field(r, "CIPHERTEXT")));
        }
    }
}

// ---------------------------------------------------------------- libcrypto

TEST(LvModesCrossCheck, RandomInputsBothDirectionsAgainstLibcrypto) {
    // The fixed seed makes mt19937 give the same sequence on each run, so a round number in a
    // failure message is enough to reproduce it.
    std::mt19937 rng(38);
    const unsigned keyLens[] = {16, 24, 32};
    for (int round = 0; round < 90; ++round) {
        // The 90 rounds cycle through the three key lengths, 30 rounds for each.
        const unsigned kl = keyLens[round % 3];
        const std::string bits = std::to_string(kl * 8);
        // Message lengths run from 0 to 199, so empty messages and exact multiples of 16 are
        // possible along with partial blocks.
        Bytes key = randomBytes(rng, kl), iv = randomBytes(rng, 16), msg = randomBytes(rng, rng() % 200);
        SCOPED_TRACE("round " + std::to_string(round) + " length " + std::to_string(msg.size()));
        // CBC and ECB with PKCS#7: the same padding as libcrypto's.
        LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
        cbc.setKey(key.data(), kl);
        // The last argument is true where libcrypto adds the PKCS#7 padding itself, and false
        // further down, where the input is padded beforehand or has no padding at all.
        Bytes theirs = opensslCipher(("AES-" + bits + "-CBC").c_str(), key, iv, msg, true, true);
        EXPECT_EQ(toHex(runSplit(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv, msg, {unsigned(rng() % 40 + 1)})), toHex(theirs));
        EXPECT_EQ(toHex(runSplit(cbc, LV_SYM_ENC_DIR_DECRYPT, iv, theirs, {unsigned(rng() % 40 + 1)})), toHex(msg));
        LvEcb ecb(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
        ecb.setKey(key.data(), kl);
        theirs = opensslCipher(("AES-" + bits + "-ECB").c_str(), key, {}, msg, true, true);
        EXPECT_EQ(toHex(run(ecb, LV_SYM_ENC_DIR_ENCRYPT, {}, msg)), toHex(theirs));
        EXPECT_EQ(toHex(run(ecb, LV_SYM_ENC_DIR_DECRYPT, {}, theirs)), toHex(msg));
        // Stream modes over the PKCS#7-padded message equal libcrypto's over the same octets.
        Bytes padded = pkcs7(msg, 16);
        // The name selects the libcrypto cipher that matches the default parameters of each class.
        // The objects sit in unique_ptr, so the array owns them and must be walked by reference.
        struct Stream {
            std::string name;
            std::unique_ptr<LvSymEnc> ours;
        } streams[] = {
            {"AES-" + bits + "-CTR", std::unique_ptr<LvSymEnc>(new LvCtr())},
            {"AES-" + bits + "-OFB", std::unique_ptr<LvSymEnc>(new LvOfb())},
            {"AES-" + bits + "-CFB", std::unique_ptr<LvSymEnc>(new LvCfb())},
        };
        for (auto &s : streams) {
            s.ours->setKey(key.data(), kl);
            theirs = opensslCipher(s.name.c_str(), key, iv, padded, true, false);
            // Our object gets the bare msg and pads it itself, while libcrypto was given padded.
            // Equal output proves both the keystream and the padding; the decryption below must
            // then return msg without the padding.
            EXPECT_EQ(toHex(runSplit(*s.ours, LV_SYM_ENC_DIR_ENCRYPT, iv, msg, {unsigned(rng() % 40 + 1)})), toHex(theirs))
                << s.name;
            EXPECT_EQ(toHex(runSplit(*s.ours, LV_SYM_ENC_DIR_DECRYPT, iv, theirs, {unsigned(rng() % 40 + 1)})), toHex(msg))
                << s.name;
        }
        // CFB8 without padding: any length, the same octets as libcrypto's stream.
        LvCfb cfb8(LV_BC_ALGO_AES, 1, 1, 1, LV_SYM_ENC_PAD_NONE);
        cfb8.setKey(key.data(), kl);
        theirs = opensslCipher(("AES-" + bits + "-CFB8").c_str(), key, iv, msg, true, false);
        EXPECT_EQ(toHex(run(cfb8, LV_SYM_ENC_DIR_ENCRYPT, iv, msg)), toHex(theirs));
        EXPECT_EQ(toHex(run(cfb8, LV_SYM_ENC_DIR_DECRYPT, iv, theirs)), toHex(msg));
    }
}

TEST(LvModesCrossCheck, DesCbcAgainstLibcrypto) {
    // libcrypto 3 keeps single DES in its legacy provider, which has to be loaded before
    // opensslCipher can ask for DES-CBC.
    SUITE_NEED(bctest::loadLegacyProvider(), bctest::kLegacyProviderMissing, bctest::kLegacyProviderPackage);
    std::mt19937 rng(46);
    for (int round = 0; round < 10; ++round) {
        // DES has 8-octet blocks, so key and iv are 8 octets here, and the padding is 1 to 8
        // octets long.
        Bytes key = randomBytes(rng, 8), iv = randomBytes(rng, 8), msg = randomBytes(rng, rng() % 50);
        LvCbc cbc(LV_BC_ALGO_DES, LV_SYM_ENC_PAD_PKCS7);
        cbc.setKey(key.data(), 8);
        Bytes theirs = opensslCipher("DES-CBC", key, iv, msg, true, true);
        EXPECT_EQ(toHex(run(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv, msg)), toHex(theirs));
        EXPECT_EQ(toHex(run(cbc, LV_SYM_ENC_DIR_DECRYPT, iv, theirs)), toHex(msg));
    }
}

// ---------------------------------------------------------------- ECB and CBC contract

TEST(LvCbcContract, StepAndFinishCounts) {
    Bytes key(16, 7), iv(16, 9), out(64);
    LvCbc cbc;  // AES, PKCS#7
    cbc.setKey(key.data(), 16);
    Bytes pt(16, 0x33);
    cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
    // Encryption releases a completed block at once. finish then still writes 16 octets, because a
    // message that fills its last block gets a whole block of padding.
    EXPECT_EQ(cbc.step(pt.data(), 16, out.data()), 16u);
    EXPECT_EQ(cbc.finish(out.data() + 16), 16u);
    Bytes ct(out.begin(), out.begin() + 32);
    cbc.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    // Decryption with padding keeps the newest full block back, since it could be the last one and
    // hold padding that the caller must not see. So 32 octets in give 16 out, and finish decides
    // about the rest.
    EXPECT_EQ(cbc.step(ct.data(), 32, out.data()), 16u);
    EXPECT_EQ(cbc.finish(out.data() + 16), 0u);  // the whole second block is padding
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), pt);
    // Empty plaintext: one block, the encryption of sixteen 0x10 octets.
    Bytes empty = run(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv, {});
    // The reference encrypts sixteen 0x10 octets with libcrypto's own padding off; with it on, a
    // second block would follow.
    EXPECT_EQ(toHex(empty), toHex(opensslCipher("AES-128-CBC", key, iv, Bytes(16, 0x10), true, false)));
    // Empty ciphertext with padding fails in finish with the length text.
    cbc.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    expectThrowReason<LvEncryptionDecryptionException>([&] { cbc.finish(out.data()); },
                                                       "Niewłaściwa długość danych przy braku dopełnienia.");
    // Octet by octet: the step completing a block returns 16, the others 0.
    Bytes msg(40, 0x5A);
    cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
    Bytes stream;
    for (size_t i = 0; i < msg.size(); ++i) {
        unsigned n = cbc.step(msg.data() + i, 1, out.data());
        EXPECT_EQ(n, (i % 16 == 15) ? 16u : 0u) << i;
        // out is reused from its start by each step, so the produced octets must be collected
        // before the next call overwrites them.
        stream.insert(stream.end(), out.begin(), out.begin() + n);
    }
    // 40 octets are two full blocks and 8 left over; finish pads those to one more block, which
    // makes the stream 48 octets long.
    unsigned n = cbc.finish(out.data());
    stream.insert(stream.end(), out.begin(), out.begin() + n);
    EXPECT_EQ(toHex(stream), toHex(run(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv, msg)));
}

TEST(LvCbcContract, NoPaddingDecryptionAndLengthFailure) {
    Bytes key(16, 1), iv(16, 2), ct(32, 3), out(64);
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
    cbc.setKey(key.data(), 16);
    cbc.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    // Without padding there is nothing to hold back, so CBC decryption hands out both blocks from
    // step and finish returns 0. ECB and CTR differ here: they keep a block back even without
    // padding.
    EXPECT_EQ(cbc.step(ct.data(), 32, out.data()), 32u);
    EXPECT_EQ(cbc.finish(out.data()), 0u);
    cbc.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    // 20 octets are one whole block, released by step, and 4 octets that can never form a block.
    // The error can only show in finish, since more data might still have come.
    EXPECT_EQ(cbc.step(ct.data(), 20, out.data()), 16u);
    expectThrowReason<LvEncryptionDecryptionException>([&] { cbc.finish(out.data()); },
                                                       "Niewłaściwa długość danych przy braku dopełnienia.");
    // The session closed when finish began.
    expectThrowReason<LvFsmException>([&] { cbc.step(ct.data(), 1, out.data()); }, "Nie rozpoczęta sesja.");
    // After a failed finish a new init is enough to go on; the key need not be set again.
    cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
    cbc.step(ct.data(), 5, out.data());
    expectThrowReason<LvEncryptionDecryptionException>([&] { cbc.finish(out.data()); },
                                                       "Niewłaściwa długość danych przy braku dopełnienia.");
}

TEST(LvEcbContract, KeptBackBlockAndNoPadding) {
    Bytes key(16, 1), data(32, 3), out(64);
    LvEcb ecb(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
    ecb.setKey(key.data(), 16);
    ecb.init(LV_SYM_ENC_DIR_DECRYPT);
    // ECB decryption holds back the last full block even with padding off, so callers have to use
    // the result of finish as well. Encryption of the same 32 octets releases everything in step.
    EXPECT_EQ(ecb.step(data.data(), 32, out.data()), 16u);
    EXPECT_EQ(ecb.finish(out.data() + 16), 16u);
    // process returns the sum of what step and finish would deliver, so the kept-back block
    // doesn't show in one-call use.
    EXPECT_EQ(ecb.process(LV_SYM_ENC_DIR_ENCRYPT, data.data(), 32, out.data()), 32u);
    ecb.init(LV_SYM_ENC_DIR_ENCRYPT);
    EXPECT_EQ(ecb.step(data.data(), 32, out.data()), 32u);
    EXPECT_EQ(ecb.finish(out.data()), 0u);
    ecb.init(LV_SYM_ENC_DIR_ENCRYPT);
    ecb.step(data.data(), 7, out.data());
    expectThrowReason<LvEncryptionDecryptionException>(
        [&] { ecb.finish(out.data()); },
        "Wybrano brak dopełnienia ale dane wejściowe nie są wielokrotnością długości bloku.");
    // Two different failures on an object never used: init without a key is refused as not
    // initialised, while finish without an open session is a state error.
    LvEcb fresh;
    expectThrowReason<LvNotInitException>([&] { fresh.init(LV_SYM_ENC_DIR_ENCRYPT); }, "Nie wprowadzono klucza.");
    expectThrowReason<LvFsmException>([&] { fresh.finish(out.data()); }, "Nie rozpoczęta sesja.");
}

TEST(LvCbcContract, IvLengthOverlapAndCopies) {
    Bytes key(16, 1), iv24(24, 0), out(80);
    for (size_t i = 0; i < 24; ++i) iv24[i] = static_cast<uint8_t>(i);
    Bytes msg(20, 0x77);
    LvCbc cbc;
    cbc.setKey(key.data(), 16);
    // An iv longer than a block is accepted and only its first 16 octets count, so both runs must
    // agree. A shorter one, 15 octets below, is refused.
    EXPECT_EQ(toHex(run(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv24, msg)),
              toHex(run(cbc, LV_SYM_ENC_DIR_ENCRYPT, Bytes(iv24.begin(), iv24.begin() + 16), msg)));
    expectThrowReason<LvBadKeyLengthException>([&] { cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv24.data(), 15); },
                                               "Zła długość wektora początkowego.");
    // out equal to in is refused; out one block before in works.
    Bytes buf(64, 0x11);
    cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv24.data(), 16);
    expectThrowReason<LvBufferOverlapException>([&] { cbc.step(buf.data() + 16, 32, buf.data() + 16); },
                                                "Nachodzące na siebie bufory.");
    // An output start 8 octets before the input is refused too: the first ciphertext block would
    // overwrite the first 8 octets of the input.
    expectThrowReason<LvBufferOverlapException>([&] { cbc.step(buf.data() + 16, 32, buf.data() + 8); },
                                                "Nachodzące na siebie bufory.");
    // This run opens and closes a session of its own on the same object, so a new init must follow
    // before the in-place step. buf still has to hold 0x11 throughout, which means the refused
    // steps wrote nothing into it.
    Bytes expected = run(cbc, LV_SYM_ENC_DIR_ENCRYPT, Bytes(iv24.begin(), iv24.begin() + 16), Bytes(32, 0x11));
    cbc.init(LV_SYM_ENC_DIR_ENCRYPT, iv24.data(), 16);
    // With the output one block ahead of the input, each ciphertext block lands on octets already
    // consumed: block 0 goes to offset 0 while its input sat at offset 16.
    EXPECT_EQ(cbc.step(buf.data() + 16, 32, buf.data()), 32u);
    // expected also contains the padding block written by finish and is 48 octets long; only the
    // 32 octets from step are compared.
    EXPECT_EQ(toHex(Bytes(buf.begin(), buf.begin() + 32)), toHex(Bytes(expected.begin(), expected.begin() + 32)));
    // A copy must be keyed again.
    std::unique_ptr<LvSymEnc> copy(cbc.copyObject());
    expectThrowReason<LvNotInitException>([&] { copy->init(LV_SYM_ENC_DIR_ENCRYPT, iv24.data(), 16); },
                                          "Nie wprowadzony klucz.");
    copy->setKey(key.data(), 16);
    EXPECT_EQ(toHex(run(*copy, LV_SYM_ENC_DIR_ENCRYPT, iv24, msg)), toHex(run(cbc, LV_SYM_ENC_DIR_ENCRYPT, iv24, msg)));
}

TEST(LvCbcContract, Iso10126DecryptsOnly) {
    Bytes key(16, 4), iv(16, 5), pt = hex("41424344454647480102030405060708");  // 8 data octets, last octet 8
    // The ISO10126 object can't encrypt, so the ciphertext comes from an unpadded CBC object with
    // the same key, over a plaintext whose padding is already in place.
    LvCbc raw(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
    raw.setKey(key.data(), 16);
    Bytes ct = run(raw, LV_SYM_ENC_DIR_ENCRYPT, iv, pt);
    LvCbc iso(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_ISO10126);
    iso.setKey(key.data(), 16);
    // The last octet 08 removes eight octets and leaves 4142434445464748. The seven before it are
    // 01 to 07, which PKCS#7 would refuse; ISO10126 puts no condition on them.
    EXPECT_EQ(toHex(run(iso, LV_SYM_ENC_DIR_DECRYPT, iv, ct)), "4142434445464748");
    expectThrowReason<LvLibNotImplementedException>(
        [&] { run(iso, LV_SYM_ENC_DIR_ENCRYPT, iv, pt); },
        "Wycofany algorytm ISO10126 jest wspierany tylko dla operacji deszyfrowania.");
}

// ---------------------------------------------------------------- CFB, OFB, CTR

TEST(LvCfbParameters, SettersAndFeedbackBuffer) {
    LvCfb cfb;
    // Zero selects a default: k = 0 gives the full 16-octet block, and j = 0 below means j equals
    // k. j is also capped at k, so 8 with k = 4 is reported as 4. getBlockOctets gives the
    // effective j.
    cfb.setKOctets(0);
    EXPECT_EQ(cfb.getBlockOctets(), 16u);
    cfb.setKOctets(4);
    cfb.setJOctets(8);
    EXPECT_EQ(cfb.getBlockOctets(), 4u);
    cfb.setJOctets(0);
    EXPECT_EQ(cfb.getBlockOctets(), 4u);
    // The feedback register holds r blocks and the iv must fill it, so r = 2 asks for 32 octets
    // and 16 are refused by the init below.
    cfb.setR(2);
    EXPECT_EQ(cfb.getIvOctets(), 32u);
    Bytes key(16, 8), iv(32, 1);
    cfb.setKey(key.data(), 16);
    expectThrowReason<LvBadKeyLengthException>([&] { cfb.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16); },
                                               "Nieprawidłowa długość wektora początkowego.");
    cfb.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 32);
    // The setter accepts 0 without complaint; the range is checked in init, so a bad r shows up
    // only when a session is opened.
    cfb.setR(0);
    EXPECT_THROW(cfb.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 32), LvArgumentRangeException);

    // k = 16, j = 8: the next cipher input is eight 0xFF octets and the eight ciphertext octets.
    LvCfb half(LV_BC_ALGO_AES, 1, 16, 8, LV_SYM_ENC_PAD_NONE);
    half.setKey(key.data(), 16);
    Bytes iv16(16, 0x21), msg(16, 0x44);
    Bytes ct = run(half, LV_SYM_ENC_DIR_ENCRYPT, iv16, msg);
    ASSERT_EQ(ct.size(), 16u);
    // e1 is the encrypted iv and e2 the encrypted second register state. With j = 8 only the first
    // 8 octets of each are used as keystream, which is why the loop stops at 8.
    Bytes e1, e2;
    ASSERT_TRUE(bctest::opensslEcb("AES-128-ECB", key, iv16, true, e1));
    Bytes x2(8, 0xFF);
    x2.insert(x2.end(), ct.begin(), ct.begin() + 8);
    ASSERT_TRUE(bctest::opensslEcb("AES-128-ECB", key, x2, true, e2));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ct[i], msg[i] ^ e1[i]);
        EXPECT_EQ(ct[8 + i], msg[8 + i] ^ e2[i]);
    }
    EXPECT_EQ(toHex(run(half, LV_SYM_ENC_DIR_DECRYPT, iv16, ct)), toHex(msg));
}

TEST(LvCtrContract, CounterWrapsAndSegmentRules) {
    Bytes key(16, 0x0F), iv(16, 0xFF), zero(16, 0), out(64);
    LvCtr ctr(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE);
    ctr.setKey(key.data(), 16);
    // Encrypting zeros exposes the keystream itself, so it can be compared directly with two
    // encrypted counter blocks.
    Bytes ks = run(ctr, LV_SYM_ENC_DIR_ENCRYPT, iv, Bytes(32, 0));
    Bytes e0, e1;
    ASSERT_TRUE(bctest::opensslEcb("AES-128-ECB", key, iv, true, e0));
    ASSERT_TRUE(bctest::opensslEcb("AES-128-ECB", key, zero, true, e1));  // FF..FF + 1 = 00..00
    EXPECT_EQ(toHex(ks), toHex(e0) + toHex(e1));
    // j = 16 without padding: 5 octets fail in finish; decrypting 32 gives 16 + 16.
    ctr.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
    ctr.step(key.data(), 5, out.data());
    expectThrowReason<LvEncryptionDecryptionException>(
        [&] { ctr.finish(out.data()); }, "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.");
    ctr.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    // CTR holds back the last full segment on decryption even without padding, so 32 octets come
    // out as 16 from step and 16 from finish.
    EXPECT_EQ(ctr.step(ks.data(), 32, out.data()), 16u);
    EXPECT_EQ(ctr.finish(out.data() + 16), 16u);
    ctr.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    ctr.step(ks.data(), 20, out.data());
    expectThrowReason<LvEncryptionDecryptionException>(
        [&] { ctr.finish(out.data()); }, "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.");
    // Default padding: 5 octets give 16; with j = 1 and no padding any length keeps its length.
    LvCtr padded;
    padded.setKey(key.data(), 16);
    EXPECT_EQ(run(padded, LV_SYM_ENC_DIR_ENCRYPT, iv, Bytes(5, 1)).size(), 16u);
    LvCtr one(LV_BC_ALGO_AES, 1, LV_SYM_ENC_PAD_NONE);
    one.setKey(key.data(), 16);
    Bytes c7 = run(one, LV_SYM_ENC_DIR_ENCRYPT, iv, Bytes(7, 1));
    EXPECT_EQ(c7.size(), 7u);
    EXPECT_EQ(toHex(run(one, LV_SYM_ENC_DIR_DECRYPT, iv, c7)), toHex(Bytes(7, 1)));
    expectThrowReason<LvBadKeyLengthException>([&] { one.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 15); },
                                               "Zbyt krótki wektor początkowy.");
    // init with 16 octets is valid, so the expected exception must come from step, which is given
    // the same buffer for input and output.
    expectThrowReason<LvBufferOverlapException>([&] { one.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16);
                                                      one.step(out.data(), 8, out.data()); },
                                                "Bufory nachodzą na siebie.");
}

TEST(LvOfbContract, PartialSegmentOnDecryption) {
    Bytes key(16, 0x1F), iv(16, 0x2F), out(64), data(20, 0x3F);
    LvOfb ofb(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE);
    ofb.setKey(key.data(), 16);
    ofb.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), 16);
    // One full segment is released and 4 octets stay in the buffer. finish refuses them with a
    // text of its own, not the one CTR uses.
    EXPECT_EQ(ofb.step(data.data(), 20, out.data()), 16u);
    expectThrowReason<LvEncryptionDecryptionException>([&] { ofb.finish(out.data()); },
                                                       "Niepoprawna długość danych w buforze.");
    LvOfb fresh;
    expectThrowReason<LvNotInitException>([&] { fresh.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16); },
                                          "Nie wprowadzono klucza.");
    // The failed finish above did not spoil the object: the key is still set and a new encryption
    // session gives the full 32 octets.
    EXPECT_EQ(run(ofb, LV_SYM_ENC_DIR_ENCRYPT, iv, Bytes(32, 0)).size(), 32u);
}

TEST(LvSymEncFactory, IdentifiersNamesAndOids) {
    // The identifiers, names, sizes and encoded OIDs are what other code can depend on, so a
    // change in any row here is a change of interface. An iv of 0 marks algorithms that take none.
    struct Row {
        int id;
        const char *name;
        unsigned block, iv;
        const char *oidDer;
    } rows[] = {
        {0, "CBC", 16, 16, "060528cf040002"}, {1, "CTR", 16, 16, "060528cf040005"},
        {2, "ECB", 16, 0, "060528cf040001"},  {3, "OFB", 16, 16, "060528cf040004"},
        {4, "CFB", 16, 16, "060528cf040003"}, {5, "SC1", 16, 0, "060728818c71020401"},
        {6, "SC2", 1, 0, "060728818c71020402"},
    };
    for (const auto &r : rows) {
        std::unique_ptr<LvSymEnc> m(lvSymEncCreateObject(static_cast<LvSymEncAlgo>(r.id)));
        EXPECT_EQ(m->getId(), r.id);
        EXPECT_STREQ(m->getName(), r.name);
        EXPECT_EQ(m->getBlockOctets(), r.block) << r.name;
        EXPECT_EQ(m->getIvOctets(), r.iv) << r.name;
        const LvOctet *der = m->getOidDer();
        // getOidDer returns no length. It is read from the encoding: one tag octet, one length
        // octet, then that many octets, so 06 05 ... spans 2 + 5 = 7 octets.
        EXPECT_EQ(toHex(Bytes(der, der + 2 + der[1])), r.oidDer);
        // The first element of getOid is expected to be 5 for the five-octet bodies and 6 for the
        // seven-octet ones. Adding 0u turns it into an unsigned number for the comparison.
        EXPECT_EQ(m->getOid()[0] + 0u, der[1] == 5 ? 5u : 6u);
    }
    // Valid identifiers run from 0 to 6, so these are the two values behind the end and one below
    // the start. The delete only matters if the call returns an object instead of throwing.
    for (int bad : {7, 8, -1})
        expectThrowReason<LvLibNotImplementedException>(
            [&] { delete lvSymEncCreateObject(static_cast<LvSymEncAlgo>(bad)); }, "Nieznany algorytm.");
}

// ---------------------------------------------------------------- reference models

namespace {

// One raw AES-128 block encryption through libcrypto, so the models below share no cipher code
// with the classes they check. The key must have 16 octets.
Bytes aesBlock(const Bytes &key, const Bytes &block) {
    Bytes out;
    bctest::opensslEcb("AES-128-ECB", key, block, true, out);
    return out;
}

// ISO/IEC 10116 CFB written out with a shifting feedback register of r blocks.
Bytes modelCfb(const Bytes &key, const Bytes &iv, size_t r, size_t k, size_t j, const Bytes &in, bool enc) {
    Bytes fb(iv.begin(), iv.begin() + r * 16), out;
    for (size_t pos = 0; pos < in.size(); pos += j) {
        // The cipher runs forward in both directions, and only the leftmost block of the register
        // is its input; with r = 2 a ciphertext segment reaches it only after further shifts.
        Bytes e = aesBlock(key, Bytes(fb.begin(), fb.begin() + 16));
        Bytes c(j);
        for (size_t i = 0; i < j; ++i) {
            uint8_t o = in[pos + i] ^ e[i];
            out.push_back(o);
            // The feedback is ciphertext either way: the output when encrypting, the input when
            // decrypting. Feeding back the plaintext would break decryption from the second
            // segment on.
            c[i] = enc ? o : in[pos + i];
        }
        // The register drops k octets on the left and gains k - j of 0xFF plus j of ciphertext, so
        // its length stays r * 16. With k = 16 and j = 8 that is eight 0xFF and eight ciphertext
        // octets.
        fb.erase(fb.begin(), fb.begin() + k);
        fb.insert(fb.end(), k - j, 0xFF);
        fb.insert(fb.end(), c.begin(), c.end());
    }
    return out;
}

// The same function encrypts and decrypts, as the keystream doesn't depend on the data. The whole
// block is fed back even for a small j; the octets behind j are dropped and not saved for the next
// segment.
Bytes modelOfb(const Bytes &key, const Bytes &iv, size_t j, const Bytes &in) {
    Bytes ob = iv, out;
    for (size_t pos = 0; pos < in.size(); pos += j) {
        ob = aesBlock(key, ob);
        for (size_t i = 0; i < j; ++i) out.push_back(in[pos + i] ^ ob[i]);
    }
    return out;
}

Bytes modelCtr(const Bytes &key, const Bytes &iv, size_t j, const Bytes &in) {
    Bytes ctr = iv, out;
    for (size_t pos = 0; pos < in.size(); pos += j) {
        Bytes ks = aesBlock(key, ctr);
        for (size_t i = 0; i < j; ++i) out.push_back(in[pos + i] ^ ks[i]);
        // Adds one to the counter as a big-endian number: the last octet goes up first, and the
        // loop moves left only when an octet wraps to 0. So 00 ff becomes 01 00, and sixteen ff
        // octets become all zeros. It runs once per segment, even if j is below 16.
        for (size_t i = 16; i > 0 && ++ctr[i - 1] == 0; --i) {
        }
    }
    return out;
}

}  // namespace

// Random r, k and j against the models, whole segments without padding and
// PKCS#7 padding to a whole segment, fed in random pieces.
TEST(LvFeedbackModels, RandomParametersAgainstReferenceModels) {
    std::mt19937 rng(10116);
    Bytes key = randomBytes(rng, 16);
    for (int round = 0; round < 60; ++round) {
        // j is drawn from 1 to k, which keeps the parameters within the rule j <= k <= 16 and
        // spares them the capping seen in the setter test.
        const size_t r = 1 + rng() % 3, k = 1 + rng() % 16, j = 1 + rng() % k;
        Bytes iv = randomBytes(rng, r * 16);
        // The length is a multiple of j in all rounds, from 0 to 11 segments. In padded rounds the
        // padding is thus one whole segment: j = 5 and 10 octets give a body of 15.
        Bytes msg = randomBytes(rng, j * (rng() % 12));
        const bool pad = round % 2 == 1;
        // body goes to the models, which know no padding, while the objects receive msg and pad it
        // themselves to the same octets.
        Bytes body = pad ? pkcs7(msg, j) : msg;
        const LvSymEncPadAlgo p = pad ? LV_SYM_ENC_PAD_PKCS7 : LV_SYM_ENC_PAD_NONE;
        SCOPED_TRACE("r " + std::to_string(r) + " k " + std::to_string(k) + " j " + std::to_string(j) + " length " +
                     std::to_string(msg.size()) + (pad ? " padded" : ""));
        // Two sizes used in turn, 1 to 20 and 1 to 5, so a step may cover several segments or only
        // part of one.
        std::vector<unsigned> pieces{unsigned(1 + rng() % 20), unsigned(1 + rng() % 5)};

        LvCfb cfb(LV_BC_ALGO_AES, static_cast<unsigned>(r), static_cast<unsigned>(k), static_cast<unsigned>(j), p);
        cfb.setKey(key.data(), 16);
        ASSERT_EQ(cfb.getBlockOctets(), j);
        ASSERT_EQ(cfb.getIvOctets(), r * 16);
        Bytes ct = modelCfb(key, iv, r, k, j, body, true);
        EXPECT_EQ(toHex(runSplit(cfb, LV_SYM_ENC_DIR_ENCRYPT, iv, msg, pieces)), toHex(ct));
        EXPECT_EQ(toHex(runSplit(cfb, LV_SYM_ENC_DIR_DECRYPT, iv, ct, pieces)), toHex(msg));

        // OFB and CTR have no r and take a single block, so the first 16 octets of the CFB iv
        // serve both.
        Bytes iv16(iv.begin(), iv.begin() + 16);
        LvOfb ofb(LV_BC_ALGO_AES, static_cast<unsigned>(j), p);
        ofb.setKey(key.data(), 16);
        ct = modelOfb(key, iv16, j, body);
        EXPECT_EQ(toHex(runSplit(ofb, LV_SYM_ENC_DIR_ENCRYPT, iv16, msg, pieces)), toHex(ct));
        EXPECT_EQ(toHex(runSplit(ofb, LV_SYM_ENC_DIR_DECRYPT, iv16, ct, pieces)), toHex(msg));

        LvCtr ctr(LV_BC_ALGO_AES, static_cast<unsigned>(j), p);
        ctr.setKey(key.data(), 16);
        ct = modelCtr(key, iv16, j, body);
        EXPECT_EQ(toHex(runSplit(ctr, LV_SYM_ENC_DIR_ENCRYPT, iv16, msg, pieces)), toHex(ct));
        EXPECT_EQ(toHex(runSplit(ctr, LV_SYM_ENC_DIR_DECRYPT, iv16, ct, pieces)), toHex(msg));
    }
}
