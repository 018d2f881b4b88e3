#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "StrUtils.h"

using namespace ZUDAVARUVO;

TEST(StrUtilsClasses, WhiteSpaceAsciiPrintable)
{
    EXPECT_FALSE(isNotWhiteSpace(0));
    EXPECT_FALSE(isNotWhiteSpace('\t'));
    EXPECT_FALSE(isNotWhiteSpace(' '));
    EXPECT_FALSE(isNotWhiteSpace(0x100 | ' '));  // only the low 8 bits count
    EXPECT_TRUE(isNotWhiteSpace('A'));
    EXPECT_TRUE(isAsciiString("", -1));
    EXPECT_TRUE(isAsciiString("abc", -1));
    EXPECT_FALSE(isAsciiString("a\xC5\x82", -1));
    EXPECT_TRUE(isAsciiString("ab\xC5", 2));
    EXPECT_TRUE(isPrintableString("", 0));
    EXPECT_TRUE(isPrintableString("Ab 1", -1));
    EXPECT_FALSE(isPrintableString("a\tb", -1));
}

TEST(StrUtilsTrim, NarrowAndWide)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {" \t\r\n ", ""},
        {"  ab c \n", "ab c"},
        {std::string("x\0\0", 3), "x"},
        {std::string("\0 y", 3), "y"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        trimStr(s);
        EXPECT_EQ(s, c.out);
        s = c.in;
        trim(s);
        EXPECT_EQ(s, c.out);
        EXPECT_EQ(trimmedString(c.in), c.out);
    }
    std::string l = "  a  ";
    trimLeft(l);
    EXPECT_EQ(l, "a  ");
    trimRight(l);
    EXPECT_EQ(l, "a");

    std::wstring w = L"\u0420 ";
    trim(w);
    EXPECT_EQ(w, L"\u0420");
    // U+2003 is not a byte value: it is kept even though it is a space in Unicode.
    w = std::wstring(L"\t\u2003x\0", 4);
    trim(w);
    EXPECT_EQ(w, L"\u2003x");
}

TEST(StrUtilsCase, NarrowAndWide)
{
    std::string s = "aBc-1";
    toUpper(s);
    EXPECT_EQ(s, "ABC-1");
    toLower(s);
    EXPECT_EQ(s, "abc-1");
    std::wstring w = L"ab\u0142Z";
    toUpper(w);
    EXPECT_EQ(w, L"AB\u0142Z");  // outside -128..255 stays
    toLower(w);
    EXPECT_EQ(w, L"ab\u0142z");
}

TEST(StrUtilsSplit, DropsEmptyPieces)
{
    struct Case {
        std::string text, delim;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", ",", {"abc"}},
        {"a--b---c", "--", {"a", "b", "-c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitString(c.text, c.delim), c.pieces) << c.text;
}

TEST(StrUtilsReplace, ContinuesAfterInsertedText)
{
    std::string s = "aaa";
    replaceAllSubStringsInString(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    s = "x%y";
    replaceAllSubStringsInString(s, "%", "%25");
    EXPECT_EQ(s, "x%25y");
    s = "1@2:3!4#5$6%";
    replaceSpecialCharacters(s);
    EXPECT_EQ(s, "1%402%3A3%214%235%246%");
}

TEST(StrUtilsMemory, ZeroizeAllAlignments)
{
    unsigned char buf[64];
    for (std::size_t off = 0; off < 9; ++off)
        for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 17u, 40u}) {
            std::memset(buf, 0xEE, sizeof buf);
            ZeroizeMemory(buf + off, len);
            for (std::size_t i = 0; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], (i >= off && i < off + len) ? 0 : 0xEE) << off << " " << len << " " << i;
        }
}

TEST(StrUtilsIntegers, BigEndianPacking)
{
    const unsigned char b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Bytes2Dword(b, 4), 0x01020304u);
    EXPECT_EQ(Bytes2Dword(b, 10), 0x030405060708090AULL);  // the last 8 bytes
    EXPECT_EQ(Bytes2Dword(b, 0), 0u);
    EXPECT_EQ(Bytes2LongDword(b, -3), 0u);
    EXPECT_EQ(Bytes2LongDword(b, 8), 0x0102030405060708ULL);

    unsigned char out[8] = {};
    Dword2Bytes(0xA1B2C3D4u, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0xA1, 0xB2, 0xC3, 0xD4}));
    LongDword2Bytes(0x0102030405060708ULL, out);
    EXPECT_EQ(Bytes2LongDword(out, 8), 0x0102030405060708ULL);

    const unsigned char n1[] = {0, 0, 1, 2};
    std::size_t rest = 99;
    EXPECT_EQ(NormalizeInt(n1, 4, &rest), n1 + 2);
    EXPECT_EQ(rest, 2u);
    const unsigned char n2[] = {0, 0};
    EXPECT_EQ(NormalizeInt(n2, 2, &rest), n2 + 2);
    EXPECT_EQ(rest, 0u);
    rest = 5;
    EXPECT_EQ(NormalizeInt(static_cast<const unsigned char*>(nullptr), 4, &rest), nullptr);
    EXPECT_EQ(rest, 0u);
}

TEST(StrUtilsDigits, FixedWidthFields)
{
    EXPECT_EQ(Dec2Byte("07"), 7);
    EXPECT_EQ(Dec2Byte("59"), 59);
    EXPECT_EQ(Dec2Dword("2024"), 2024u);
    char out[5] = "xxxx";
    Byte2Dec(9, out);
    EXPECT_STREQ(out, "09xx");
    Dword2Dec(12345, out);
    EXPECT_STREQ(out, "2345");
    Dword2Dec(7, out);
    EXPECT_STREQ(out, "0007");
}

TEST(StrUtilsHex, Bin2Hex)
{
    const unsigned char b[] = {0x0A, 0xFF, 0x10};
    char out[16] = {};
    EXPECT_EQ(Bin2Hex(b, 2, out, ":"), 5);
    EXPECT_EQ(std::string(out, 5), "0A:FF");
    EXPECT_EQ(Bin2Hex(b, 3, nullptr, ", "), 10);
    EXPECT_EQ(Bin2Hex(b, 3, out, ""), 6);
    EXPECT_EQ(std::string(out, 6), "0AFF10");
    EXPECT_EQ(Bin2Hex(b, 0, out, ":"), 0);
    EXPECT_EQ(Bin2Hex(b, 0, out, nullptr), 0);
    std::string s = "old";
    EXPECT_EQ(cs_Bin2Hex(b, 3, "", s), "0AFF10");
    EXPECT_EQ(cs_Bin2Hex(b, 2, " ", s), "0A FF");
}

TEST(StrUtilsHex, Hex2Bin)
{
    struct Case {
        const char* text;
        int capacity;
        int result;
        std::vector<unsigned char> stored;
    } cases[] = {
        {"0a ff", 8, 2, {0x0A, 0xFF}},
        {"1 23", 8, 2, {0x01, 0x23}},
        {"123", 8, 2, {0x12, 0x03}},
        {"\t01\n02 ", 8, 2, {0x01, 0x02}},
        {"0102", 1, -2, {0x01}},
        {"010203", 1, -3, {0x01}},
        {"0g", 8, INT_MIN, {}},
        {"", 8, 0, {}},
    };
    for (const Case& c : cases) {
        unsigned char out[8];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(Hex2Bin(c.text, -1, out, c.capacity), c.result) << c.text;
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(out[i], c.stored[i]) << c.text << " byte " << i;
        if (c.result < 0 && c.result != INT_MIN) {
            EXPECT_EQ(out[c.capacity], 0xEE) << "wrote past the capacity: " << c.text;
        }
    }
    EXPECT_EQ(Hex2Bin("0a0b0c", -1, nullptr, 0), 3);
    EXPECT_EQ(Hex2Bin("0a0b0c", 2, nullptr, 0), 1);  // explicit length wins
    EXPECT_EQ(hex2char('f'), 15);
    EXPECT_EQ(hex2char('A'), 10);
    EXPECT_EQ(hex2char('g'), -1);

    std::string s = "keep";
    EXPECT_FALSE(cs_Hex2Bin("0z", 2, s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(cs_Hex2Bin("41 42 4", 7, s));
    EXPECT_EQ(s, "AB\x04");
    EXPECT_TRUE(cs_Hex2Bin("", 0, s));
    EXPECT_EQ(s, "");
}

TEST(StrUtilsDates, LeapYearsAndMonths)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(GetDaysInMonth(2024, 2), 29);
    EXPECT_EQ(GetDaysInMonth(2023, 2), 28);
    EXPECT_EQ(GetDaysInMonth(2023, 4), 30);
    EXPECT_EQ(GetDaysInMonth(2023, 12), 31);
    EXPECT_EQ(GetDaysInMonth(2023, 0), 0);
    EXPECT_EQ(GetDaysInMonth(2023, 13), 0);
}

TEST(StrUtilsDates, IsDateValid)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"20240229", true},
        {"20230229", false},
        {"2024022923", true},
        {"2024022924", false},
        {"202402292360", false},
        {"202402292359", true},
        {"2024022", false},
        {"20240229235959", true},
        {"2024022923595999", true},
        {"20240229235960", false},
        {"20241301", false},
        {"20240100", false},
        {"00000101", true},
        {"2024-1-1", false},
        {"202402292359599", false},
        {"202402292359599x", false},
        {"202402292359599999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDateValid(c.text, static_cast<int>(std::strlen(c.text))), c.valid) << c.text;
    EXPECT_FALSE(IsDateValid(nullptr, 8));
}
