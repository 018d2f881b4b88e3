/*
 * Checks the converters between Windows-1250, UTF-8, 16-bit big-endian text, wide strings and the
 * system code page, often against results taken straight from iconv. The plain functions write to
 * a caller's buffer: a null output asks for the size, a negative result, where used, carries the
 * size needed, and zero stands for empty input or refusal. The cs_ wrappers return a bool and fill
 * a string instead. The system converters depend on a locale read once per process, so the
 * environment is pinned during static initialization, and cases needing another environment run in
 * child processes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Charset.h"

using namespace ZUDAVARUVO;

namespace {

// The system code page of these tests is UTF-8: the environment's locale is read
// once, at the first conversion, after this has run.
const bool kLocalePinned = (setenv("LC_ALL", "C.UTF-8", 1) == 0);

using Bytes = std::vector<unsigned char>;

// Independent conversion straight through iconv(3); false when iconv refuses.
bool oracle(const char* to, const char* from, const Bytes& in, Bytes& out)
{
    // iconv_open takes the target character set first, and this helper keeps that order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four bytes per input byte plus 16 is more than the conversions here produce, so a failure
    // means refused text, not lack of room. For the single byte 0xB3 the buffer has 20 bytes,
    // iconv leaves ol at 18, and the resize below keeps the two bytes C5 82.
    out.assign(in.size() * 4 + 16, 0);
    char* ip = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t il = in.size();
    char* op = reinterpret_cast<char*>(out.data());
    size_t ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is examined, so the descriptor is released on the failing path too.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0)
        return false;
    out.resize(out.size() - ol);
    return true;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Seven bytes for four characters, so byte counts and character counts cannot be confused in the
// tests below.
const char kZolw[] = "\xC5\xBC\xC3\xB3\xC5\x82w";  // żółw

}  // namespace

TEST(CharsetWinCP, EveryByteMatchesIconv)
{
    ASSERT_TRUE(kLocalePinned);
    const unsigned unassigned[] = {0x81, 0x83, 0x88, 0x90, 0x98};
    for (unsigned b = 1; b < 256; ++b) {
        const char in[1] = {static_cast<char>(b)};
        bool isUnassigned = false;
        for (unsigned u : unassigned)
            isUnassigned = isUnassigned || u == b;

        Bytes utf8, be;
        const bool known = oracle("UTF-8", "CP1250", Bytes{static_cast<unsigned char>(b)}, utf8);
        // Ties the list above to iconv's own table: exactly these five bytes must be refused. For
        // them the converters are expected to deliver U+FFFD, set by hand below because iconv
        // gives nothing to compare with.
        ASSERT_EQ(known, !isUnassigned) << std::hex << b;
        if (!known) {
            utf8 = bytesOf("\xEF\xBF\xBD");
            be = {0xFF, 0xFD};
        } else {
            ASSERT_TRUE(oracle("UCS-2BE", "CP1250", Bytes{static_cast<unsigned char>(b)}, be));
        }

        std::string got;
        ASSERT_TRUE(cs_winCP2Utf8(in, 1, got)) << std::hex << b;
        EXPECT_EQ(bytesOf(got), utf8) << std::hex << b;

        unsigned char beOut[2];
        ASSERT_EQ(winCP2Unicode(in, 1, beOut, 2), 2);
        EXPECT_EQ(Bytes(beOut, beOut + 2), be) << std::hex << b;

        std::wstring wide;
        ASSERT_TRUE(cs_winCP2Unicode(in, 1, wide));
        ASSERT_EQ(wide.size(), 1u);
        // Joins the big-endian pair into one value: 0xB3 gives the bytes 01 42, hence 0x0142.
        EXPECT_EQ(static_cast<unsigned>(wide[0]), be[0] * 256u + be[1]);

        // Back through our UTF-8 to Windows-1250 conversion.
        std::string back;
        if (known) {
            ASSERT_TRUE(cs_utf82WinCP(got.data(), static_cast<int>(got.size()), back)) << std::hex << b;
            EXPECT_EQ(back, std::string(in, 1));
        } else {
            // The replacement character has no Windows-1250 byte, so an unassigned byte converts
            // forward but not back.
            EXPECT_FALSE(cs_utf82WinCP(got.data(), static_cast<int>(got.size()), back));
        }
    }
}

TEST(CharsetWinCP, BufferProtocol)
{
    const char text[] = "\xB3\xB3";  // łł
    char out[8] = {};
    // A length of -1 means zero-terminated text, and the terminator is not counted in the result:
    // two characters of two bytes each give 4.
    EXPECT_EQ(winCP2Utf8(text, -1, nullptr, 0), 4);
    EXPECT_EQ(winCP2Utf8(text, 2, out, 2), -4);
    // The call had room for one of the two characters and still wrote it. The buffer started
    // zeroed, so the third byte shows that nothing spilled past the given size.
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xC5, 0x82, 0x00}));
    EXPECT_EQ(winCP2Utf8(text, 2, out, 4), 4);
    EXPECT_EQ(winCP2Utf8("", -1, out, 4), 0);
    EXPECT_EQ(winCP2Utf8(nullptr, 2, out, 4), 0);

    unsigned char be[4];
    EXPECT_EQ(winCP2Unicode(text, 2, nullptr, 0), 4);
    EXPECT_EQ(winCP2Unicode(text, 2, be, 3), -4);
    wchar_t w[2];
    // Sizes count wide characters here, whereas winCP2Unicode above counts bytes: the same text
    // needs 2 here and 4 there.
    EXPECT_EQ(ConvertWinCPToUnicode(text, -1, nullptr, 0), 2);
    EXPECT_EQ(ConvertWinCPToUnicode(text, 2, w, 1), -2);
    EXPECT_EQ(ConvertWinCPToUnicode(text, 2, w, 2), 2);
    EXPECT_EQ(w[1], L'\u0142');

    std::string s = "keep";
    EXPECT_FALSE(cs_utf82WinCP("a\xE4\xB8\x80z", -1, s));  // U+4E00 is not in Windows-1250
    EXPECT_EQ(s, "keep");
    // Zero rather than a negative size: the text cannot be converted, and a larger buffer would
    // not help.
    EXPECT_EQ(utf82WinCP("a\xE4\xB8\x80z", -1, &s[0], 4), 0);
}

TEST(CharsetUcs2, WholeBmpMatchesIconv)
{
    // Every value outside the surrogate range, in one text (beyond the fixed work area).
    Bytes be;
    for (unsigned v = 1; v <= 0xFFFF; ++v) {
        // Surrogates are not characters on their own. What remains is 63487 values, or 126974
        // bytes of big-endian text.
        if (v >= 0xD800 && v <= 0xDFFF)
            continue;
        be.push_back(static_cast<unsigned char>(v >> 8));
        be.push_back(static_cast<unsigned char>(v & 0xFF));
    }
    Bytes utf8;
    ASSERT_TRUE(oracle("UTF-8", "UCS-2BE", be, utf8));

    std::string ours;
    ASSERT_TRUE(cs_unicodeBe2Utf8(be.data(), static_cast<int>(be.size()), ours));
    EXPECT_TRUE(bytesOf(ours) == utf8);

    const int n = static_cast<int>(utf8.size());
    const char* u = reinterpret_cast<const char*>(utf8.data());
    ASSERT_EQ(utf82Unicode(u, n, nullptr, 0), static_cast<int>(be.size()));
    Bytes back(be.size());
    ASSERT_EQ(utf82Unicode(u, n, back.data(), static_cast<int>(back.size())), static_cast<int>(be.size()));
    EXPECT_TRUE(back == be);
    // One byte too few yields the full size needed, negated, not the amount missing.
    EXPECT_EQ(utf82Unicode(u, n, back.data(), static_cast<int>(back.size()) - 1), -static_cast<int>(be.size()));

    std::wstring wide;
    ASSERT_TRUE(cs_utf82Unicode(u, n, wide));
    ASSERT_EQ(wide.size(), be.size() / 2);
    std::string again;
    // The length is in wide characters, while the big-endian call above takes bytes.
    ASSERT_TRUE(cs_unicodeLe2Utf8(wide.data(), static_cast<int>(wide.size()), again));
    EXPECT_TRUE(bytesOf(again) == utf8);

    // The system code page (UTF-8 here) through iconv agrees as well.
    std::string sys;
    ASSERT_TRUE(cs_unicodeBe2SystemDefault(be.data(), static_cast<int>(be.size()), sys));
    EXPECT_TRUE(bytesOf(sys) == utf8);
    ASSERT_TRUE(cs_unicodeLe2SystemDefault(wide.data(), static_cast<int>(wide.size()), sys));
    EXPECT_TRUE(bytesOf(sys) == utf8);
}

TEST(CharsetUtf8, Validation)
{
    // The expected value is 1 for plain ASCII or empty text, 2 when a well-formed multi-byte
    // sequence occurs and 0 for malformed text. Overlong forms count as malformed: F0 8F BF BF
    // spells U+FFFF in four bytes although three suffice.
    struct Case {
        std::string text;
        int valid;
    } cases[] = {
        {"abc", 1},
        {"", 1},
        {"\xC5\x82", 2},
        {"\xC0\x80", 0},
        {"\xE0\x80\x80", 0},
        {"a\xE2\x82", 0},
        {"\xF0\x9F\x98\x80", 2},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xF8\x88\x80\x80\x80", 2},  // old five-byte form
        {"\xFE", 0},
        {"\x80", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8String(c.text.data(), static_cast<int>(c.text.size())), c.valid) << c.text;
    EXPECT_EQ(isValidUtf8String(nullptr, 3), 0);
    EXPECT_EQ(isValidUtf8String("\xC5\x82", -1), 2);
    // An error is reported as the bitwise complement of an offset, here ~1 = -2 for the stray byte
    // at offset 1. Unlike plain negation, this keeps an error at offset 0 (-1) distinct from a
    // count of 0. The literal is split so that b is not read as a hex digit of the escape.
    EXPECT_EQ(getUtf8StringCharacterCount("a\x80" "b", 3), ~1);
    // For a sequence cut off by the end of the text the offset is that end, 4, not the offset 2
    // where the sequence starts.
    EXPECT_EQ(getUtf8StringCharacterCount("ab\xE2\x82", 4), ~4);
    EXPECT_EQ(getUtf8StringCharacterCount(kZolw, -1), 4);
}

TEST(CharsetUtf8, DecodeToWide)
{
    wchar_t w[8];
    // Validation accepts this four-byte sequence, but the decoder to wide characters refuses it
    // even with ample room.
    EXPECT_EQ(ConvertUtf8ToUnicode("\xF0\x9F\x98\x80", 4, w, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode("", -1, w, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode(nullptr, 3, w, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode(kZolw, -1, nullptr, 0), 4);
    EXPECT_EQ(ConvertUtf8ToUnicode(kZolw, -1, w, 3), -4);
    ASSERT_EQ(ConvertUtf8ToUnicode(kZolw, -1, w, 4), 4);
    EXPECT_EQ(std::wstring(w, 4), L"\u017C\u00F3\u0142w");
    EXPECT_EQ(utf82Unicode("\xF0\x9F\x98\x80", 4, nullptr, 0), 0);
}

TEST(CharsetUtf8, EncodeFromWide)
{
    char out[8] = {};
    const wchar_t euro[] = {0x20AC, 0};
    EXPECT_EQ(unicodeLeToUtf8(euro, -1, out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xE2, 0x82, 0xAC}));
    const wchar_t beyond[] = {static_cast<wchar_t>(0x1F600)};
    // 0x1F600 is cut to 0xF600, which encodes as EF 98 80.
    EXPECT_EQ(unicodeLeToUtf8(beyond, 1, out, 8), 3);  // only the low 16 bits count
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xEF, 0x98, 0x80}));
    EXPECT_EQ(unicodeLeToUtf8(euro, 1, out, 2), -3);
    EXPECT_EQ(unicodeLeToUtf8(L"", -1, out, 8), 0);

    const unsigned char be[] = {0x01, 0x42, 0x00};
    EXPECT_EQ(unicodeBe2Utf8(be, 2, nullptr, 0), 2);
    EXPECT_EQ(unicodeBe2Utf8(be, 3, out, 8), 0);  // odd length
    const unsigned char beZ[] = {0x00, 0x41, 0x01, 0x00, 0x00, 0x00, 0x41};
    // The bytes at offsets 3 and 4 are both zero too, but belong to different characters. The
    // search for the end must step by whole pairs, or it would cut U+0100 in half. The result is
    // one byte for A plus two for U+0100.
    EXPECT_EQ(unicodeBe2Utf8(beZ, -1, out, 8), 3);  // up to the zero pair at offset 4
}

TEST(CharsetSystem, IconvConvertersUnderUtf8)
{
    const int n = static_cast<int>(std::strlen(kZolw));
    char out[64];
    // The size query returns an upper bound of six bytes per input byte, 42 here, while the real
    // conversion below reports the 7 bytes written.
    EXPECT_EQ(systemDefault2Utf8(kZolw, n, nullptr, 0), 6 * n);
    EXPECT_EQ(systemDefault2Utf8(kZolw, n, out, sizeof out), n);
    EXPECT_EQ(std::string(out, n), kZolw);
    EXPECT_EQ(utf82SystemDefault(kZolw, -1, nullptr, 0), 6 * n);
    EXPECT_EQ(utf82SystemDefault(kZolw, -1, out, 3), 0);  // iconv reports the short output
    EXPECT_EQ(utf82SystemDefault("a\xFF", -1, out, sizeof out), 0);

    unsigned char be[32];
    EXPECT_EQ(systemDefault2Unicode(kZolw, n, nullptr, 0), 2 * n);
    // The buffer is measured against the estimate of 14 bytes, not the 8 the text really takes, so
    // 13 bytes are refused.
    EXPECT_EQ(systemDefault2Unicode(kZolw, n, be, 2 * n - 1), -2 * n);
    ASSERT_EQ(systemDefault2Unicode(kZolw, n, be, sizeof be), 8);
    EXPECT_EQ(Bytes(be, be + 8), (Bytes{0x01, 0x7C, 0x00, 0xF3, 0x01, 0x42, 0x00, 0x77}));

    EXPECT_EQ(unicodeBe2SystemDefault(be, 3, out, sizeof out), 0);
    // Four 16-bit characters at six bytes each, again an estimate.
    EXPECT_EQ(unicodeBe2SystemDefault(be, 8, nullptr, 0), 24);

    const wchar_t smile[] = {0x1F600, 0};  // full values reach iconv
    EXPECT_EQ(unicodeLe2SystemDefault(smile, -1, nullptr, 0), 4);
    EXPECT_EQ(unicodeLe2SystemDefault(L"\u0142", -1, out, 1), 0);
    std::string s;
    // The value above 0xFFFF survives as a four-byte sequence, unlike in unicodeLeToUtf8, which
    // drops the high bits.
    ASSERT_TRUE(cs_unicodeLe2SystemDefault(smile, -1, s));
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

TEST(CharsetSystem, ConversionsLeaveTheProcessLocaleAlone)
{
    // Copied into a string because later setlocale calls may overwrite the storage behind the
    // returned pointer. A null locale only queries.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                std::string s;
                EXPECT_TRUE(cs_utf82SystemDefault(kZolw, -1, s));
                EXPECT_EQ(s, kZolw);
            }
        });
    // All threads must finish before the locale is compared, and destroying a thread that is still
    // joinable would end the process.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(CharsetWrappers, EmptyInputsAndFailures)
{
    std::string s = "keep";
    std::wstring w = L"keep";
    // An explicit length of 0 succeeds and clears the output, while an empty text passed with -1
    // fails, as the next calls show.
    EXPECT_TRUE(cs_winCP2Utf8("abc", 0, s));
    EXPECT_EQ(s, "");
    s = "keep";
    EXPECT_FALSE(cs_winCP2Utf8("", -1, s));
    EXPECT_FALSE(cs_systemDefault2Utf8("", -1, s));
    EXPECT_FALSE(cs_utf82Unicode("\xC0\x80", 2, w));
    EXPECT_FALSE(cs_unicodeBe2Utf8(reinterpret_cast<const unsigned char*>("abc"), 3, s));
    // Checked after the failing calls: a failure leaves the caller's string as it was.
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(w, L"keep");
    EXPECT_TRUE(cs_utf82Unicode("x", 0, w));
    EXPECT_EQ(w, L"");
}

TEST(CharsetWrappers, EndiannessAndWideBigEndianForm)
{
    std::wstring out = L"old";
    EXPECT_TRUE(cs_changeEndianness(std::wstring(L"\u0041\u0142"), out));
    ASSERT_EQ(out.size(), 2u);
    // Each wide character has all four bytes reversed: 0x00000041 becomes 0x41000000 and
    // 0x00000142 becomes 0x42010000.
    EXPECT_EQ(static_cast<unsigned>(out[0]), 0x41000000u);
    EXPECT_EQ(static_cast<unsigned>(out[1]), 0x42010000u);
    EXPECT_TRUE(cs_changeEndianness(std::wstring(), out));
    EXPECT_TRUE(out.empty());

    // One wide character whose four bytes in memory are 00 41 00 42.
    const unsigned char mem[4] = {0x00, 0x41, 0x00, 0x42};
    wchar_t pairs;
    std::memcpy(&pairs, mem, sizeof pairs);
    std::string s;
    // The length of 1 counts wide characters, yet each one carries two 16-bit characters, so two
    // letters come out.
    ASSERT_TRUE(cs_unicodeBe2SystemDefault(&pairs, 1, s));
    EXPECT_EQ(s, "AB");
}

// The system character set comes from the environment's LC_CTYPE alone: a
// category the conversions do not use may name a locale that is not
// installed, while a broken LC_CTYPE keeps the process's own (C) locale. Each
// environment runs in a fresh process, where the locale is read first.
TEST(CharsetEnvironment, CharacterSetFromLcCtypeAlone)
{
    // This style starts the test program anew for each child instead of continuing in a forked
    // copy, so no locale read earlier is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> vars;
        bool converts;
    };
    const Case cases[] = {
        {"LC_CTYPE with a missing LC_TIME", {{"LC_CTYPE", "C.UTF-8"}, {"LC_TIME", "xx_XX.NOWHERE"}}, true},
        {"LANG with a missing LC_MESSAGES", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "xx_XX.NOWHERE"}}, true},
        {"a missing LC_CTYPE over LANG", {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "xx_XX.NOWHERE"}}, false},
    };
    // Computed through iconv directly. The child repeats the test body up to its EXPECT_EXIT, so
    // calling a system converter here would read the locale before the case's variables are set.
    Bytes expected;
    ASSERT_TRUE(oracle("UCS-2BE", "UTF-8", bytesOf(kZolw), expected));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Static initialization sets LC_ALL in the child as well, and LC_ALL overrides the other
        // variables, so it has to be unset before the case's own are applied. The child exits with
        // 0 when the outcome matches converts, so the case expected not to convert passes by
        // producing something other than the expected bytes.
        EXPECT_EXIT(
            {
                for (const char* v : {"LC_ALL", "LANG", "LC_CTYPE", "LC_TIME", "LC_MESSAGES"})
                    unsetenv(v);
                for (const auto& kv : c.vars)
                    setenv(kv.first, kv.second, 1);
                unsigned char out[64] = {};
                const int n = systemDefault2Unicode(kZolw, static_cast<int>(std::strlen(kZolw)), out, sizeof out);
                const bool same = n > 0 && Bytes(out, out + n) == expected;
                std::_Exit(same == c.converts ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
