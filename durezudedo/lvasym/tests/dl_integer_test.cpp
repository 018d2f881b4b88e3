// The r and s INTEGERs of DSA/ECDSA signatures are minimal DER whatever the
// form of the number: values from fixed-width fields keep leading zero words.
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

}  // namespace
