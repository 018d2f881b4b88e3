// Algorithm information and operations.
#include <gtest/gtest.h>

#include "libfmtasn/libasn/asnbool.h"
#include "libpkcs15/asnpkcs15algorithminfo.h"
#include "pkcs15_testutil.h"

using namespace p15test;
typedef ASNPkcs15AlgorithmInfo AI;

TEST(Pkcs15Operations, EncodingAndComparison)
{
    ASNPkcs15Operations o(3, 0x21);
    EXPECT_EQ(hexOut(o), "03020284");
    ASNPkcs15Operations a, b;
    ASSERT_GT(readHex(a, "03 02 06 40"), 0);
    ASSERT_GT(readHex(b, "03 03 00 40 00"), 0);
    EXPECT_TRUE(a == b);  // trailing zero bits only
    EXPECT_TRUE(a == 0x02UL);
    a |= 0x80;
    EXPECT_EQ(hexOut(a), "03020041");
    a &= 0x80;
    EXPECT_EQ(hexOut(a), "03020001");
    EXPECT_EQ(a & 0x81UL, 0x80UL);
    EXPECT_EQ(a | 0x01UL, 0x81UL);
    ASNPkcs15Operations wide, wide2;
    ASSERT_GT(readHex(wide, "03 06 00 00 00 00 00 80"), 0);
    ASSERT_GT(readHex(wide2, "03 06 00 00 00 00 00 40"), 0);
    EXPECT_FALSE(wide == wide2);  // differ beyond the first 32 bits
}

TEST(Pkcs15AlgorithmInfo, BuildForms)
{
    AI v;
    ASSERT_EQ(v.buildPkcs15AlgNull(1, -1), 1);
    EXPECT_EQ(hexOut(v), norm("30 0C 02 01 01 02 01 FF 05 00 03 02 00 01"));
    EXPECT_EQ(v.getAlgorithm(), -1);
    ASSERT_EQ(v.buildPkcs15AlgNull(1, 2), 1);
    EXPECT_EQ(hexOut(v), norm("30 0F 02 01 01 02 01 FF 05 00 03 02 00 01 02 01 02"));
    EXPECT_EQ(v.getCardReference(), 2u);
    EXPECT_TRUE(opensslParses(suitetest::written(v)));

    ASSERT_EQ(v.buildRSAParameters(1, 0x02, 0, "", -1), 1);
    EXPECT_EQ(hexOut(v), norm("30 0C 02 01 01 02 01 00 05 00 03 02 06 40"));

    ASSERT_EQ(v.buildRSAParameters(3, 0x22, 1, "1.2.840.113549.1.1.1", 7), 1);
    EXPECT_EQ(hexOut(v), norm("30 1A 02 01 03 02 01 01 05 00 03 02 02 44 06 09 2A 86 48 86 F7 0D 01 01 01 02 01 07"));
    const std::string before = hexOut(v);
    ASNbool b;
    b = 1;
    EXPECT_EQ(v.build(9, 9, b, 0x01, "not an oid", 1), 0);
    EXPECT_EQ(hexOut(v), before);
    ASNbool out;
    EXPECT_FALSE(v.getParams(out));  // NULL is no BOOLEAN
}

TEST(Pkcs15AlgorithmInfo, ReadTable)
{
    struct Case {
        const char* name;
        const char* der;
        bool ok;
    } cases[] = {
        {"mandatory only", "30 0C 02 01 01 02 01 00 05 00 03 02 06 40", true},
        {"with algId and algRef", "30 14 02 01 01 02 01 00 05 00 03 02 06 40 06 03 2A 03 04 02 01 07", true},
        {"length one short of the contents", "30 10 02 01 01 02 01 02 30 04 02 01 05 01 01 FF 03 01 00", false},
        {"algRef before algId", "30 14 02 01 01 02 01 00 05 00 03 02 06 40 02 01 07 06 03 2A 03 04", false},
        {"two algIds", "30 16 02 01 01 02 01 00 05 00 03 02 06 40 06 03 2A 03 04 06 03 2A 03 05", false},
        {"operations missing", "30 08 02 01 01 02 01 00 05 00", false},
        {"unknown element", "30 0E 02 01 01 02 01 00 05 00 03 02 06 40 05 00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI v;
        long r = readHex(v, c.der);
        if (c.ok) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(c.der));
            AI copy;
            copy = v;
            EXPECT_EQ(hexOut(copy), norm(c.der));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

TEST(Pkcs15AlgorithmInfo, StructuredParametersReadAndKept)
{
    AI v;
    const char* der = "30 11 02 01 01 02 01 02 30 06 02 01 05 01 01 FF 03 01 00";
    ASSERT_GT(readHex(v, der), 0);
    EXPECT_EQ(hexOut(v), norm(der));
}

TEST(Pkcs15AlgorithmInfo, NumberConversions)
{
    struct Case {
        const char* bytes;
        unsigned long value;
    } cases[] = {{"00 00 01 02", 0x0102}, {"", 0}, {"00 00", 0}, {"01 00 00 00 00", 0xFFFFFFFFUL},
                 {"FF FF FF FF", 0xFFFFFFFFUL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASNinteger i;
        Bytes b = suitetest::unhex(c.bytes);
        i.build(reinterpret_cast<const char*>(b.data()), b.size());
        EXPECT_EQ(AI::toUnsignedLong(i), c.value);
    }
    AI v;
    ASSERT_GT(readHex(v, "30 10 02 01 01 02 05 01 00 00 00 00 05 00 03 02 06 40"), 0);
    EXPECT_EQ(v.getAlgorithm(), -2);
    ASSERT_GT(readHex(v, "30 0D 02 01 01 02 02 00 31 05 00 03 02 06 40"), 0);
    EXPECT_EQ(v.getAlgorithm(), 49);
    EXPECT_EQ(v.getCardReference(), 0u);
}
