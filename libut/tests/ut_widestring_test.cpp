#include <gtest/gtest.h>

#include <iomanip>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "WideString.h"

namespace {

// Pins this thread's locale to C.UTF-8 for the system-code-page conversions.
class Utf8LocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_loc = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        ASSERT_NE(m_loc, static_cast<locale_t>(0));
        m_previous = uselocale(m_loc);
    }
    void TearDown() override
    {
        uselocale(m_previous);
        freelocale(m_loc);
    }
    locale_t m_loc = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

using Bytes = std::vector<unsigned char>;
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

const wchar_t kZolwW[] = L"\u017C\u00F3\u0142w";
const char kZolw[] = "\xC5\xBC\xC3\xB3\xC5\x82w";

}  // namespace

TEST_F(Utf8LocaleTest, UnicodeToCodePages)
{
    EXPECT_EQ(bytesOf(UnicodeToCP(kZolwW, 65001)), (Bytes{0xC5, 0xBC, 0xC3, 0xB3, 0xC5, 0x82, 0x77}));
    EXPECT_EQ(UnicodeToCP(kZolwW, 1250), kZolw);  // only 65001 is special
    EXPECT_EQ(UnicodeToCP(L"", 65001), "");
    EXPECT_EQ(UnicodeToCP(nullptr, 1250), "");
    EXPECT_EQ(UnicodeToUtf8(std::wstring(L"a\0b", 3)), "a");
    EXPECT_EQ(UnicodeToUtf8(std::string("as is\xFF")), "as is\xFF");
    const std::wstring word = L"\u017C\u00F3\u0142\u0107ab";  // 6 characters, 4 of two bytes
    EXPECT_EQ(UnicodeToSystemDefault(word).size(), 10u);
    EXPECT_EQ(UnicodeToSystemDefault(word.c_str()), UnicodeToUtf8(word));
    EXPECT_EQ(UnicodeToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    try {
        UnicodeToUtf8(beyond);
        FAIL() << "no range error";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "wstring_convert::to_bytes");
    }
}

TEST_F(Utf8LocaleTest, Utf8Decoding)
{
    EXPECT_EQ(Utf8ToUnicode(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(Utf8ToUnicode("a\xE2\x82"), L"a");  // incomplete tail dropped
    EXPECT_EQ(Utf8ToUnicode(kZolw), kZolwW);
    EXPECT_EQ(Utf8ToUnicode(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(Utf8ToUnicode("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
    try {
        Utf8ToUnicode("a\xFF" "b");
        FAIL() << "no range error";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
    }
    EXPECT_EQ(Utf8ToSystemDefault(kZolw), kZolw);
}

TEST(WideStringOperators, AssignNotAppend)
{
    std::string n = "abc";
    n << L"d";
    EXPECT_EQ(n, "d");
    n << std::wstring(L"\u0142");
    EXPECT_EQ(n, "\xC5\x82");
    std::wstring w = L"xyz";
    w << "q";
    EXPECT_EQ(w, L"q");
    w << std::string("\xC5\x82");
    EXPECT_EQ(w, L"\u0142");
}

TEST(WideStringBigEndian, BothDirections)
{
    Bytes b{9, 9, 9};
    unicodeLeToUnicodeBe(std::wstring(1, static_cast<wchar_t>(0x1F600)), b);
    EXPECT_EQ(b, (Bytes{0xF6, 0x00}));
    unicodeLeToUnicodeBe(L"A\u0142", b);
    EXPECT_EQ(b, (Bytes{0x00, 0x41, 0x01, 0x42}));

    std::wstring w = L"x";
    const unsigned char l[] = {0x01, 0x42};
    unicodeBeToUnicodeLe(l, 2, w);
    EXPECT_EQ(w, L"x\u0142");
    const unsigned char odd[] = {0x00, 0x41, 0x7A};
    w.clear();
    unicodeBeToUnicodeLe(odd, 3, w);
    EXPECT_EQ(w, L"A");
    unicodeBeToUnicodeLe(odd, 1, w);
    unicodeBeToUnicodeLe(odd, 0, w);
    EXPECT_EQ(w, L"A");
}

TEST(WideStringStreams, NarrowStream)
{
    StringStreamA s("Proof of origin");
    s << L'\u0142';
    EXPECT_EQ(s.str(), "Proof of origin\xC5\x82");
    s << true << false;
    EXPECT_EQ(s.str(), "Proof of origin\xC5\x82" "10");

    StringStreamA t;
    t << "a" << std::string("b") << -1 << 2L << -3LL << 4u << 5UL << 'c' << static_cast<unsigned char>('d')
      << L"\u017C" << std::wstring(L"w") << std::hex << 255 << std::dec << 10 << std::endl;
    EXPECT_EQ(t.str(), "ab-12-345cd\xC5\xBCwff10\n");
}

TEST(WideStringStreams, WideStream)
{
    StringStreamW s;
    s << L"a" << std::wstring(L"b") << -1 << 2L << -3LL << 4u << 5UL << L'c' << kZolw << std::string("\xC5\x82")
      << 'x' << static_cast<unsigned char>('y') << std::hex << 255 << std::endl;
    EXPECT_EQ(s.str(), std::wstring(L"ab-12-345c") + kZolwW + L"\u0142xyff\n");
    EXPECT_THROW(s << static_cast<char>(0x80), std::range_error);
    EXPECT_THROW(s << static_cast<unsigned char>(0xFF), std::range_error);
}
