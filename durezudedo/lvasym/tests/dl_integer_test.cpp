// The r and s INTEGERs of DSA/ECDSA signatures are minimal DER whatever the
// form of the number: values from fixed-width fields keep leading zero words.
// The integer square root and the curve cofactor that validation demands.
#include <gtest/gtest.h>

#include <vector>

#include "lvdlinternal.h"
#include "lvnumbers/lvn.h"

namespace {

TEST(LvDlIntegerElement, MinimalWhateverLeadingZeroWords)
{
    struct Case {
        unsigned fieldOctets, valueOctets;
        unsigned char top;
        std::vector<unsigned char> header;  // expected tag, length (and 00 pad)
    } cases[] = {
        {66, 64, 0x02, {0x02, 0x40}},        // a P-521 value below 2^512: no pad
        {66, 64, 0x80, {0x02, 0x41, 0x00}},  // top bit set: one 00 pad
        {66, 66, 0x01, {0x02, 0x42}},
        {32, 0, 0x00, {0x02, 0x01}},         // zero is one 00 octet
        {200, 130, 0x7F, {0x02, 0x81, 0x82}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> field(c.fieldOctets, 0);
        for (unsigned i = 0; i < c.valueOctets; ++i)
            field[c.fieldOctets - c.valueOctets + i] = i == 0 ? c.top : 0x5A;
        const LvN v(field.data(), c.fieldOctets, 0);
        std::vector<unsigned char> out(c.fieldOctets + 8, 0xEE);
        const unsigned n = lvdl::writeIntegerElement(v, out.data());
        EXPECT_EQ(n, lvdl::integerElementLen(v)) << c.fieldOctets << "/" << c.valueOctets;
        std::vector<unsigned char> expected = c.header;
        if (c.valueOctets == 0)
            expected.push_back(0x00);
        expected.insert(expected.end(), field.end() - c.valueOctets, field.end());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + n), expected)
            << c.fieldOctets << "/" << c.valueOctets;
    }
}

TEST(LvDlIntegerSqrt, FloorOfTheRootAtAndAroundSquares)
{
    const LvN two128 = LvN(1u, 1) << 128;
    const LvN values[] = {LvN(0, 1), LvN(1, 1), LvN(2, 1), LvN(3, 1), LvN(4, 1), LvN(15, 1), LvN(16, 1), LvN(17, 1),
                          two128 * two128 - 1u, two128 * two128, (two128 + 1u) * (two128 + 1u) - 1u,
                          (LvN(1u, 1) << 521) - 1u};
    for (const LvN& v : values) {
        const LvN r = lvdl::integerSqrt(v);
        EXPECT_TRUE(r * r <= v && (r + 1u) * (r + 1u) > v) << v.bits();
    }
    // A fixed-width field keeps leading zero words: the root is the same.
    std::vector<unsigned char> wide(66, 0);
    wide[65] = 99;
    EXPECT_EQ(lvdl::integerSqrt(LvN(wide.data(), 66, 0)), LvN(9, 1));
}

TEST(LvDlCurveCofactor, FloorOfTheHasseMaximumOverTheOrder)
{
    struct Case {
        unsigned q, n, h;
    } cases[] = {
        {23, 7, 4},    // (sqrt(23) + 1)^2 = 33.6
        {16, 5, 5},    // a square field size: (4 + 1)^2 = 25 exactly
        {16, 7, 3},
        {101, 103, 1},
        {101, 123, 0}, // above the Hasse maximum: no curve has it
        {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lvdl::curveCofactor(LvN(c.q, 1), LvN(c.n, 1)), LvN(c.h, 1)) << c.q << " " << c.n;
    // P-256: prime order; a field of 2^163 with n of B-163: cofactor 2.
    const LvN p256("0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    const LvN n256("0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    EXPECT_EQ(lvdl::curveCofactor(p256, n256), LvN(1, 1));
    const LvN n163("0x040000000000000000000292FE77E70C12A4234C33");
    EXPECT_EQ(lvdl::curveCofactor(LvN(1u, 1) << 163, n163), LvN(2, 1));
}

}  // namespace
