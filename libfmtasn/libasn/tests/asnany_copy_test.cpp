// Copies of a raw value: a copy made by the copy constructor, the move
// constructor or assignment writes the same TLV as the value it was made from,
// also when that value was read with indefinite lengths or kept its encoding.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "asn_testutil.h"
#include "asnany.h"

namespace {

struct CopyCase {
    const char* name;
    const char* der;
    unsigned char readFlags;
};

const CopyCase kCases[] = {
    {"Definite", "30 06 02 01 05 04 01 AA", 0},
    {"Indefinite", "A7 80 04 00 00 00", 0},
    {"IndefiniteNested", "30 80 31 80 02 01 07 00 00 04 02 01 02 00 00", 0},
    {"IndefiniteKept", "A7 80 04 01 55 00 00", ASN_FLAG_CONST},
    {"DefiniteKept", "A1 03 02 01 7F", ASN_FLAG_CONST},
};

class AnyCopy : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override
    {
        der = hexBytes(GetParam().der);
        MemFile in(der.data(), static_cast<long>(der.size()), 0, 0);
        ASSERT_EQ(read.read(&in, static_cast<long>(der.size()), GetParam().readFlags),
                  static_cast<long>(der.size()));
        ASSERT_EQ(encodeHex(read), toHex(der));
    }

    // Equal to the value read, writes its octets and measures them.
    void expectSame(const ASNany& copy) const
    {
        EXPECT_TRUE(copy == read);
        EXPECT_EQ(encodeHex(copy), toHex(der));
        EXPECT_EQ(copy.getLength(), static_cast<long>(der.size()));
    }

    std::vector<char> der;
    ASNany read{TAG_ANY};
};

TEST_P(AnyCopy, CopyConstructorWritesTheSameOctets)
{
    const ASNany copy(read);
    expectSame(copy);
}

TEST_P(AnyCopy, MoveConstructorWritesTheSameOctets)
{
    ASNany source(read);
    const ASNany moved(std::move(source));
    expectSame(moved);
}

TEST_P(AnyCopy, AssignmentWritesTheSameOctets)
{
    // The target held a value of another form before.
    ASNany target(TAG_ANY);
    const std::vector<char> other = hexBytes("30 80 05 00 00 00");
    MemFile in(const_cast<char*>(other.data()), static_cast<long>(other.size()), 0, 0);
    ASSERT_GT(target.read(&in, static_cast<long>(other.size()), 0), 0);
    target = read;
    expectSame(target);
    // And back to a definite value: the indefinite form does not stick.
    const std::vector<char> plain = hexBytes("02 01 01");
    ASNany definite(TAG_ANY);
    MemFile in2(const_cast<char*>(plain.data()), static_cast<long>(plain.size()), 0, 0);
    ASSERT_EQ(definite.read(&in2, static_cast<long>(plain.size()), 0), 3);
    target = definite;
    EXPECT_EQ(encodeHex(target), "02 01 01");
}

INSTANTIATE_TEST_SUITE_P(Forms, AnyCopy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

}  // namespace
