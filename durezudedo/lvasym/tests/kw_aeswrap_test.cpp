// AES key wrap against RFC 3394 section 4 and the NIST SP 800-38F KW vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "dl_testutil.h"
#include "lvaeswrap.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

struct Rfc3394Case {
    const char* kek;
    const char* plain;
    const char* wrapped;
};

const Rfc3394Case kRfc3394[] = {
    {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
     "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617", "00112233445566778899AABBCCDDEEFF",
     "96778B25AE6CA435F92B5B97C050AED2468AB8A17AD84E5D"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "00112233445566778899AABBCCDDEEFF",
     "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617", "00112233445566778899AABBCCDDEEFF0001020304050607",
     "031D33264E15D33268F24EC260743EDCE1C6C7DDEE725A936BA814915C6762D2"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF0001020304050607",
     "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
     "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
};

TEST(LvAesWrapRfc3394, WrapsAndUnwrapsPublishedValues) {
    for (const auto& c : kRfc3394) {
        const Bytes kek = unhex(c.kek), plain = unhex(c.plain), wrapped = unhex(c.wrapped);
        LvAesWrap w(kek.data(), kek.size());
        Bytes in = plain, out(plain.size() + 8);
        ASSERT_EQ(0u, w.wrap(in.data(), in.size(), out.data(), out.size()));
        EXPECT_EQ(wrapped, out) << c.wrapped;
        Bytes back(wrapped.size() - 8);
        ASSERT_EQ(0u, w.unwrap(back.data(), back.size(), wrapped.data(), wrapped.size()));
        EXPECT_EQ(plain, back);
        // In place: the plain data already at out + 8.
        Bytes inplace(plain.size() + 8);
        std::memcpy(inplace.data() + 8, plain.data(), plain.size());
        ASSERT_EQ(0u, w.wrap(inplace.data() + 8, plain.size(), inplace.data(), inplace.size()));
        EXPECT_EQ(wrapped, inplace);
    }
}

TEST(LvAesWrapLengths, BadLengthsReturn16WithoutWriting) {
    const Bytes kek = unhex(kRfc3394[0].kek);
    LvAesWrap w(kek.data(), kek.size());
    Bytes plain(40, 0x11), out(48, 0xEE);
    for (unsigned long len : {0ul, 8ul, 20ul, 17ul}) {
        EXPECT_EQ(16u, w.wrap(plain.data(), len, out.data(), out.size())) << len;
        EXPECT_EQ(Bytes(48, 0xEE), out);
    }
    // Output buffer shorter than the wrapped length.
    EXPECT_EQ(16u, w.wrap(plain.data(), 16, out.data(), 23));
    EXPECT_EQ(0u, w.wrap(plain.data(), 16, out.data(), 24));
    Bytes p(40, 0xEE);
    for (unsigned long len : {0ul, 8ul, 16ul, 23ul, 25ul}) {
        EXPECT_EQ(16u, w.unwrap(p.data(), p.size(), out.data(), len)) << len;
        EXPECT_EQ(Bytes(40, 0xEE), p);
    }
    // Plain buffer shorter than wrappedLen - 8.
    EXPECT_EQ(16u, w.unwrap(p.data(), 15, out.data(), 24));
}

TEST(LvAesWrapIntegrity, TamperedDataOrOtherKeyReturns15) {
    const Rfc3394Case& c = kRfc3394[2];
    const Bytes kek = unhex(c.kek), wrapped = unhex(c.wrapped);
    for (size_t i = 0; i < wrapped.size(); ++i) {
        Bytes t = wrapped;
        t[i] ^= 0x01;
        LvAesWrap w(kek.data(), kek.size());
        Bytes p(t.size() - 8, 0x55);
        EXPECT_EQ(15u, w.unwrap(p.data(), p.size(), t.data(), t.size())) << i;
        EXPECT_EQ(Bytes(p.size(), 0), p) << "a failed unwrap leaves no plain data";
    }
    Bytes other = kek;
    other[0] ^= 0x80;
    LvAesWrap w2(other.data(), other.size());
    Bytes p(wrapped.size() - 8);
    EXPECT_EQ(15u, w2.unwrap(p.data(), p.size(), wrapped.data(), wrapped.size()));
    // The raw form hands out the register instead of checking it.
    LvAesWrap w(kek.data(), kek.size());
    LvOctMem a(8u);
    EXPECT_EQ(0u, w.unwrapRaw(&a, wrapped.data(), wrapped.size(), p.data(), p.size()));
    EXPECT_EQ(LvOctMem(LvAesWrap::defaultIV), a);
}

// SP 800-38F KW-AE and KW-AD files (AES-128/192/256, plain lengths 128 to 4096
// bits); every 7th record keeps the run short while every length section stays.
TEST(LvAesWrapCavp, Sp80038fVectors) {
    const std::string dir = dltest::vectorsRoot() + "keywrap/kwtestvectors/";
    unsigned checked = 0;
    for (const char* bits : {"128", "192", "256"}) {
        for (const char* kind : {"AE", "AD"}) {
            const auto recs = dltest::readCavp(dir + "KW_" + kind + "_" + bits + ".txt");
            ASSERT_FALSE(recs.empty());
            unsigned idx = 0;
            for (const auto& r : recs) {
                if (!r.has("K") || !r.has("C")) continue;
                if (idx++ % 7 != 0 && !r.flags.size()) continue;
                const Bytes k = unhex(r["K"]), cw = unhex(r["C"]);
                LvAesWrap w(k.data(), k.size());
                Bytes p(cw.size() - 8);
                const unsigned rc = w.unwrap(p.data(), p.size(), cw.data(), cw.size());
                if (!r.flags.empty() && r.flags[0] == "FAIL") {
                    EXPECT_EQ(15u, rc) << r["C"];
                } else {
                    ASSERT_EQ(0u, rc) << r["C"];
                    EXPECT_EQ(unhex(r["P"]), p);
                    Bytes plain = unhex(r["P"]), out(plain.size() + 8);
                    EXPECT_EQ(0u, w.wrap(plain.data(), plain.size(), out.data(), out.size()));
                    EXPECT_EQ(cw, out);
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 200u);
}

}  // namespace
