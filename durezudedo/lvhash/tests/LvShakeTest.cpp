// SHAKE128/256 as fixed-length hashes: CAVP vectors, the openssl command line,
// the padding edge at the rate, and streaming against one-shot hashing.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "HashTestUtil.h"

namespace {

// A new object for each call, so the result depends on nothing hashed earlier.
std::string shakeHex(LvHashAlgo algo, int bits, const Bytes &msg) {
    LvShake h(algo, bits);
    return hashHex(h, msg);
}

// `openssl dgst -shakeN -xoflen n` over a file holding msg.
std::string opensslCli(int n, unsigned int xofOctets, const Bytes &msg) {
    // mkstemp writes the final name into this array, so it cannot be a string literal.
    char path[] = "/tmp/lvshake_XXXXXX";
    int fd = mkstemp(path);
    // The text returned here can match no hex digest, so the comparison fails and shows the
    // reason.
    if (fd < 0) return "mkstemp failed";
    FILE *f = fdopen(fd, "wb");
    if (!msg.empty()) fwrite(msg.data(), 1, msg.size(), f);
    // Closing flushes the buffered data; the command would otherwise read an incomplete file.
    fclose(f);
    // With -r the digest comes first on the line, followed by a space. Joining stderr to the
    // output makes an openssl error visible in the failed comparison.
    std::string cmd = "openssl dgst -shake" + std::to_string(n) + " -xoflen " + std::to_string(xofOctets) + " -r " +
                      path + " 2>&1";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    std::remove(path);
    // If there is no space, find gives npos and the whole output is kept.
    return out.substr(0, out.find(' '));
}

struct CavpFile {
    LvHashAlgo algo;
    const char *file;
};

const CavpFile CAVP[] = {
    {LV_HASH_DHF_ALGO_SHAKE128, "SHAKE/SHAKE128ShortMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHAKE128, "SHAKE/SHAKE128LongMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHAKE128, "SHAKE/SHAKE128VariableOut.rsp"},
    {LV_HASH_DHF_ALGO_SHAKE256, "SHAKE/SHAKE256ShortMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHAKE256, "SHAKE/SHAKE256LongMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHAKE256, "SHAKE/SHAKE256VariableOut.rsp"},
};

}  // namespace

// ShortMsg/LongMsg give 128 or 256 output bits, VariableOut its own length; a
// length that is not whole octets must be refused.
TEST(LvShake, CavpFiles) {
    for (const CavpFile &f : CAVP) {
        int checked = 0, refused = 0;
        for (const Record &r : readRsp(vectorDir() + f.file)) {
            if (!r.count("Msg") || !r.count("Output")) continue;
            Bytes msg = fromHex(r.at("Msg"));
            if (r.count("Len")) {
                unsigned long len = std::stoul(r.at("Len"));
                // Messages that are not whole octets cannot be passed to this interface, so they
                // are skipped.
                if (len % 8) continue;
                // Drops the placeholder octet that stands for an empty message. Records without
                // Len use Msg at its full decoded length.
                msg.resize(len / 8);
            }
            int bits = r.count("Outputlen") ? std::stoi(r.at("Outputlen"))
                                            : (f.algo == LV_HASH_DHF_ALGO_SHAKE128 ? 128 : 256);
            if (bits % 8) {
                EXPECT_THROW(LvShake(f.algo, bits), std::runtime_error);
                ++refused;
                continue;
            }
            // Four bits make one hex digit, so 128 bits compare 32 digits.
            EXPECT_EQ(r.at("Output").substr(0, bits / 4), shakeHex(f.algo, bits, msg)) << f.file << " " << r.at("COUNT");
            ++checked;
        }
        EXPECT_GT(checked, 0) << f.file;
        (void)refused;
    }
}

TEST(LvShake, AgainstOpensslCommandLine) {
    struct Case {
        LvHashAlgo algo;
        int n;
        int bits;
        size_t msgLen;
    } cases[] = {
        {LV_HASH_DHF_ALGO_SHAKE128, 128, 128, 0},    {LV_HASH_DHF_ALGO_SHAKE128, 128, 256, 0},
        {LV_HASH_DHF_ALGO_SHAKE128, 128, 128, 167},  {LV_HASH_DHF_ALGO_SHAKE128, 128, 1400, 168},
        {LV_HASH_DHF_ALGO_SHAKE128, 128, 2688, 1000}, {LV_HASH_DHF_ALGO_SHAKE256, 256, 256, 0},
        {LV_HASH_DHF_ALGO_SHAKE256, 256, 256, 135},  {LV_HASH_DHF_ALGO_SHAKE256, 256, 8, 136},
        {LV_HASH_DHF_ALGO_SHAKE256, 256, 2176, 4097},
    };
    // The message lengths sit at the block edges of 168 and 136 octets. The outputs do too: 1400
    // bits are 175 octets, just past one SHAKE128 block, while 2688 and 2176 bits are exactly two
    // blocks of their variant.
    for (const Case &c : cases) {
        Bytes msg(c.msgLen);
        for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<unsigned char>(i * 131 + 17);
        EXPECT_EQ(opensslCli(c.n, c.bits / 8, msg), shakeHex(c.algo, c.bits, msg)) << c.n << "/" << c.bits << "/" << c.msgLen;
    }
}

// 167 octets leave one octet of the SHAKE128 block: the domain byte and the
// final bit share it, 0x1F | 0x80 = 0x9F.
TEST(LvShake, DomainByteSharesTheLastOctetOfTheBlock) {
    Bytes msg(167, 0xA5);
    Keccakp1600 padded, manual;
    // Both sponges get the same setup; they differ only in who writes the padding, the class or
    // the test.
    for (Keccakp1600 *k : {&padded, &manual}) {
        // The limit counts 8-octet lanes: 21 * 8 = 168, the SHAKE128 rate.
        k->setAbsorbeLimit(21);
        k->setPaddingByte(0x1F);
        k->clear();
    }
    padded.absorbe(msg.data(), 167);
    padded.addpadding();
    Bytes block = msg;
    block.push_back(0x9F);
    manual.absorbe(block.data(), 168);  // one full block, permuted on absorbing
    // 64 octets lie within the first output block, so neither read needs another permutation and
    // the two read methods can be compared directly.
    unsigned char a[64], b[64];
    padded.squeezeNext(a, sizeof a);
    manual.squieze(b, sizeof b);
    EXPECT_EQ(toHex(b, 64), toHex(a, 64));
    EXPECT_EQ(opensslCli(128, 16, msg), shakeHex(LV_HASH_DHF_ALGO_SHAKE128, 128, msg));
}

TEST(LvShake, StreamedStepsEqualProcessAndSqueezeContinues) {
    Bytes msg(1000);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<unsigned char>(i ^ (i >> 3));
    for (LvHashAlgo algo : {LV_HASH_DHF_ALGO_SHAKE128, LV_HASH_DHF_ALGO_SHAKE256}) {
        // 2400 bits are 300 octets, more than one block at either rate, so the output also has to
        // be squeezed across permutations.
        const std::string whole = shakeHex(algo, 2400, msg);
        // The sizes lie on and next to both rates. With 999 the final step is a single octet.
        for (size_t piece : {1u, 7u, 135u, 136u, 167u, 168u, 169u, 999u}) {
            LvShake h(algo, 2400);
            h.init();
            for (size_t off = 0; off < msg.size(); off += piece)
                h.step(msg.data() + off, static_cast<unsigned int>(std::min(piece, msg.size() - off)));
            h.finish();
            EXPECT_EQ(whole, digestHex(h)) << piece;
        }
        // The output stream read in uneven pieces is the one long output.
        Keccakp1600 k;
        // 21 lanes are 168 octets and 17 are 136, the rates of the two variants.
        k.setAbsorbeLimit(algo == LV_HASH_DHF_ALGO_SHAKE128 ? 21 : 17);
        k.setPaddingByte(0x1F);
        k.clear();
        k.absorbe(msg.data(), static_cast<int>(msg.size()));
        k.addpadding();
        Bytes out(300);
        size_t pos = 0;
        // The pieces add up to the 300 octets of out. The 160-octet read runs from 12 to 172 and
        // so crosses the block edge at either rate; the last one, from 177 to 300, crosses 272 for
        // SHAKE256.
        for (size_t piece : {1u, 3u, 8u, 160u, 5u, 123u}) {
            k.squeezeNext(out.data() + pos, piece);
            pos += piece;
        }
        EXPECT_EQ(whole, toHex(out));
    }
}

TEST(LvShake, ConfigurationAndStates) {
    EXPECT_THROW(LvShake(LV_HASH_DHF_ALGO_SHAKE128, 129), std::runtime_error);
    // A try block instead of EXPECT_THROW, because the message text is checked as well;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        LvShake(LV_HASH_DHF_ALGO_SHA3_256, 256);
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("LvShake::setAlgoVersion(): invalid algorithm version", e.what());
    }
    // An output length of zero is accepted, and so is an empty message given as a null pointer.
    LvShake empty(LV_HASH_DHF_ALGO_SHAKE256, 0);
    empty.process(nullptr, 0);
    EXPECT_EQ(0u, empty.getHashOctets());

    LvShake h;
    // A default object has no algorithm, and therefore no name, until setAlgoVersion is called.
    EXPECT_EQ(0, h.getHashAlgo());
    EXPECT_EQ(nullptr, h.getHashAlgoName());
    h.setAlgoVersion(LV_HASH_DHF_ALGO_SHAKE128, 128);
    EXPECT_STREQ("SHAKE128", h.getHashAlgoName());
    EXPECT_EQ(nullptr, h.getHashAlgoOid());
    unsigned char out[32];
    // The algorithm is set but nothing has been finished, so there is no digest to give out.
    EXPECT_THROW(h.getHash(0, out), LvFsmException);
    h.init();
    h.step(reinterpret_cast<const unsigned char *>("ab"), 2);
    // The copy is taken in mid-message. Each object then receives its own "c", and both must reach
    // the digest of "abc", which shows that they do not share a state.
    std::unique_ptr<LvHash> copy(h.copyObject());
    h.step(reinterpret_cast<const unsigned char *>("c"), 1);
    h.finish();
    // The digest has 16 octets, so 17 is refused even though the buffer would hold it.
    EXPECT_THROW(h.getHash(17, out), LvArgumentRangeException);
    copy->step(reinterpret_cast<const unsigned char *>("c"), 1);
    copy->finish();
    EXPECT_EQ(shakeHex(LV_HASH_DHF_ALGO_SHAKE128, 128, bytesOf("abc")), digestHex(*copy));
    EXPECT_EQ(digestHex(h), digestHex(*copy));
}

// The factories give the fixed 16- and 32-octet forms; SHA-3 keeps 0x06.
TEST(LvShake, FactoriesAndSha3Untouched) {
    Bytes abc = bytesOf("abc");
    for (LvHashAlgo algo : {LV_HASH_DHF_ALGO_SHAKE128, LV_HASH_DHF_ALGO_SHAKE256}) {
        const int bits = algo == LV_HASH_DHF_ALGO_SHAKE128 ? 128 : 256;
        std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
        EXPECT_EQ(shakeHex(algo, bits, abc), hashHex(*h, abc));
        LvGenericHash g(algo);
        EXPECT_EQ(shakeHex(algo, bits, abc), hashHex(*g.selectedHash, abc));
        EXPECT_EQ(static_cast<unsigned int>(bits / 8), LvGenericHash::getGenericHashOctets(algo));
    }
    // Only the first 32 hex digits, 16 octets, are compared. A shorter SHAKE output is a prefix of
    // a longer one, so this holds whatever length libcrypto returns beyond that.
    EXPECT_EQ(opensslHex("SHAKE128", abc).substr(0, 32), shakeHex(LV_HASH_DHF_ALGO_SHAKE128, 128, abc));
    LvGenericHash g(LV_HASH_DHF_ALGO_SHA3_256);
    // The domain byte enters the padding, so a SHA-3 object using the SHAKE value would give a
    // different digest here.
    EXPECT_EQ(opensslHex("SHA3-256", abc), hashHex(*g.selectedHash, abc));
    EXPECT_THROW(LvGenericHash::getGenericHashOctets(static_cast<LvHashAlgo>(16)), LvArgumentRangeException);
}

#endif
