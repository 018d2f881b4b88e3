/*
 * Converts text between UTF-8, 16-bit big-endian bytes, wide values, Windows-1250 and the
 * environment's character set. Pairs that involve the environment's set, and UTF-8 to
 * Windows-1250, go through iconv; the others use the table and the bit arithmetic here. A
 * converter called with a null output returns the size to provide, which is exact for the local
 * loops and an upper bound for the iconv ones. A result of 0 covers both failure and empty input,
 * and a negative result is the needed size negated. The string wrappers at the end make the size
 * query and the conversion in one call, so they must tell empty input from failure themselves.
 */
#include "Charset.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <new>
#include <vector>

#include "EnvLocale.h"

namespace {

// Windows-1250, bytes 0x80 to 0xFF; the five unassigned bytes map to U+FFFD.
constexpr unsigned short kCp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Takes bytes below 0x80 as they are and looks the rest up at b - 0x80: 0xB3 reads entry 0x33 and
// gives 0x0142. An unassigned byte does not fail, it yields U+FFFD.
inline unsigned cp1250ToUnicode(unsigned char b)
{
    return b < 0x80 ? b : kCp1250High[b - 0x80];
}

// Length of a 16-bit big-endian text ended by a zero pair at an even offset.
int beLength(const unsigned char* bytes)
{
    // The counter is wider than int so that the limit can be tested after the step without
    // overflow. Both bytes of a pair must be zero to stop, since a character such as 0x0041 has
    // one zero byte of its own.
    long long n = 0;
    while (bytes[n] != 0 || bytes[n + 1] != 0) {
        n += 2;
        if (n > INT_MAX - 1)
            return -1;
    }
    return static_cast<int>(n);
}

// A length of 0 or more is taken on trust and the text is not scanned, so it may hold zero bytes.
// A text too long for int gives -1, which callers reject together with 0 by testing n <= 0.
int resolveNarrow(const char* text, int length)
{
    if (length >= 0)
        return length;
    const std::size_t n = std::strlen(text);
    return n > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(n);
}

int resolveWide(const wchar_t* text, int count)
{
    if (count >= 0)
        return count;
    const std::size_t n = std::wcslen(text);
    // The tighter limit leaves room for four output bytes per character in an int, the largest
    // factor applied to a wide count here.
    return n > static_cast<std::size_t>(INT_MAX / 4) ? -1 : static_cast<int>(n);
}

// factor x length as an int output size, or 0 when it would not fit.
inline int scaled(int length, int factor)
{
    // Multiplied in 64 bits first: 1073741824 x 2 is 2147483648, one more than INT_MAX, so the
    // result is 0 and the caller gives up.
    const long long size = static_cast<long long>(length) * factor;
    return size > INT_MAX ? 0 : static_cast<int>(size);
}

// Shared tail of the iconv-based converters with the "-1 becomes -needed" rule.
int iconvWithBound(const char* to, const char* from, const char* input, std::uint64_t inBytes,
                   int needed, char* output, int capacity)
{
    // A bound of 0 is what scaled() returns for a size beyond int, so the overflow ends here as a
    // failure.
    if (needed <= 0)
        return 0;
    if (output == nullptr)
        return needed;
    if (capacity < 0)
        return 0;
    // The capacity is not compared with the bound first. The bound is a worst case, and a smaller
    // buffer may well hold the actual text.
    const int r = iconv_convert(to, from, input, inBytes, output, static_cast<std::uint64_t>(capacity));
    return r == -1 ? -needed : r;
}

// The masks look at bits 7 to 15 only, so v must not exceed 0xFFFF. Values below 0x80 take one
// byte, below 0x800 two, the rest three.
inline int utf8Size(unsigned v)
{
    if ((v & 0xFF80u) == 0)
        return 1;
    if ((v & 0xF800u) == 0)
        return 2;
    return 3;
}

// Writes the 1- to 3-byte form of a 16-bit value.
inline char* putUtf8(unsigned v, char* p)
{
    switch (utf8Size(v)) {
    case 1:
        *p++ = static_cast<char>(v & 0x7F);
        break;
    case 2:
        *p++ = static_cast<char>(0xC0 | ((v >> 6) & 0x1F));
        *p++ = static_cast<char>(0x80 | (v & 0x3F));
        break;
    // For 0x20AC the three parts are 2, 0x02 and 0x2C, which gives E2 82 AC.
    default:
        *p++ = static_cast<char>(0xE0 | ((v >> 12) & 0x0F));
        *p++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (v & 0x3F));
        break;
    }
    return p;
}

// UTF-8 of 16-bit values, by the buffer protocol (exact size).
template <typename Get>
int valuesToUtf8(int count, Get value, char* output, int capacity)
{
    // The first pass only adds up sizes, so that nothing is written unless the whole text fits.
    // The getter is called again for each index in the second pass and must return the same
    // values.
    long long size = 0;
    for (int i = 0; i < count; ++i)
        size += utf8Size(value(i));
    if (size > INT_MAX)
        return 0;
    if (output == nullptr)
        return static_cast<int>(size);
    if (capacity < size)
        return -static_cast<int>(size);
    char* p = output;
    for (int i = 0; i < count; ++i)
        p = putUtf8(value(i), p);
    return static_cast<int>(p - output);
}

// Scratch area for 16-bit values: a fixed area for short texts, heap beyond.
class ValueArea {
public:
    // m_data is initialised from m_heap, so m_heap has to stay declared before it. A failed
    // allocation does not throw; data() is then null and the user of the area must test it.
    explicit ValueArea(std::size_t count)
        : m_heap(count > kFixed ? new (std::nothrow) wchar_t[count] : nullptr),
          m_data(count > kFixed ? m_heap : m_fixed)
    {
    }
    // For short texts m_heap is null and the delete does nothing.
    ~ValueArea() { delete[] m_heap; }
    // A copy would free the same heap block twice, and its m_data could point into the other
    // object's fixed area.
    ValueArea(const ValueArea&) = delete;
    ValueArea& operator=(const ValueArea&) = delete;
    wchar_t* data() const { return m_data; }

private:
    // The fixed area is part of the object, so each local ValueArea takes 4096 wide characters of
    // stack even for a short text.
    static constexpr std::size_t kFixed = 4096;
    wchar_t m_fixed[kFixed];
    wchar_t* m_heap;
    wchar_t* m_data;
};

}  // namespace

// Returns the number of bytes written. The encoding names go to iconv_open as given, and a pair it
// does not know gives 0.
int iconv_convert(const char* toCode, const char* fromCode, const char* input,
                  std::uint64_t inputLength, char* output, std::uint64_t outputCapacity)
{
    if (toCode == nullptr || fromCode == nullptr || input == nullptr || output == nullptr)
        return 0;
    // The empty encoding name stands for the environment's character set.
    EnvLocaleScope localeScope;
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    // iconv takes a pointer to non-const input, but it only moves the pointer and does not write
    // to the text.
    char* in = const_cast<char*>(input);
    std::size_t inLeft = static_cast<std::size_t>(inputLength);
    char* out = output;
    std::size_t outLeft = static_cast<std::size_t>(outputCapacity);
    // iconv advances both pointers and lowers both counts, so the output size is later found from
    // what is left of the capacity.
    const std::size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    // Closed before the results are tested, so that no return below leaks the descriptor.
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return 0;
    if (inLeft > 0)
        return -1;
    const std::uint64_t written = outputCapacity - outLeft;
    // The count is returned as int; a larger one could turn negative and be read as a size
    // request.
    return written > static_cast<std::uint64_t>(INT_MAX) ? 0 : static_cast<int>(written);
}

int systemDefault2Unicode(const char* text, int length, unsigned char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    // Two bytes for each input byte is enough, as a character of the source takes at least one
    // byte and becomes one 16-bit unit. For a multibyte set this is more than the text will fill.
    const int needed = scaled(n, 2);
    if (needed == 0)
        return 0;
    if (output == nullptr)
        return needed;
    // The full bound is demanded before iconv is tried, unlike in the converters that go through
    // iconvWithBound.
    if (capacity < needed)
        return -needed;
    return iconv_convert("UCS-2BE", "", text, static_cast<std::uint64_t>(n),
                         reinterpret_cast<char*>(output), static_cast<std::uint64_t>(capacity));
}

int unicodeLe2SystemDefault(const wchar_t* text, int count, char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveWide(text, count);
    if (n <= 0)
        return 0;
    // Four bytes per character: a character beyond the 16-bit range takes four in
    // UTF-8 (and in the widest legacy code pages), so three would refuse it.
    return iconvWithBound("", "WCHAR_T", reinterpret_cast<const char*>(text),
                          static_cast<std::uint64_t>(n) * sizeof(wchar_t), scaled(n, 4), output, capacity);
}

int unicodeBe2SystemDefault(const unsigned char* bytes, int length, char* output, int capacity)
{
    if (bytes == nullptr)
        return 0;
    const int n = length < 0 ? beLength(bytes) : length;
    // A 16-bit text has an even number of bytes, so an odd explicit length is refused rather than
    // cut. A failed beLength() gives -1 and ends here too.
    if (n <= 0 || n % 2 != 0)
        return 0;
    return iconvWithBound("", "UCS-2BE", reinterpret_cast<const char*>(bytes),
                          static_cast<std::uint64_t>(n), scaled(n, 3), output, capacity);
}

int systemDefault2Utf8(const char* text, int length, char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    // The bound of six output bytes per input byte limits the input to INT_MAX / 6 bytes; a longer
    // text gives 0.
    return iconvWithBound("UTF-8", "", text, static_cast<std::uint64_t>(n), scaled(n, 6), output, capacity);
}

int utf82SystemDefault(const char* text, int length, char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    return iconvWithBound("", "UTF-8", text, static_cast<std::uint64_t>(n), scaled(n, 6), output, capacity);
}

int utf82WinCP(const char* text, int length, char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    return iconvWithBound("CP1250", "UTF-8", text, static_cast<std::uint64_t>(n), scaled(n, 6), output,
                          capacity);
}

// Counts characters by walking the lead bytes, and accepts the old forms of up to six bytes as
// well. On malformed text the result is ~i for the offset i of the offending byte, so a fault at
// offset 0 gives -1 and stays distinct from a count of 0. For C5 82 41 the count is 2.
int getUtf8StringCharacterCount(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    int pending = 0;          // continuation bytes still expected
    unsigned minimum = 0x80;  // smallest value allowed for the next continuation
    for (int i = 0; i < n; ++i) {
        const unsigned b = p[i];
        if (pending > 0) {
            // The raised minimum applies to the first byte after the lead only, and is set back to
            // 0x80 once that byte has passed.
            if (b < 0x80 || b > 0xBF || b < minimum)
                return ~i;
            --pending;
            minimum = 0x80;
            continue;
        }
        ++count;
        if (b <= 0x7F) {
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            pending = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending = 2;
            // A smaller second byte would encode a value that fits a shorter form: E0 A0 80 is
            // 0x800, the first value that needs three bytes. The minimums for F0, F8 and FC serve
            // the same purpose for the longer forms.
            if (b == 0xE0)
                minimum = 0xA0;
        } else if (b >= 0xF0 && b <= 0xF7) {
            pending = 3;
            if (b == 0xF0)
                minimum = 0x90;
        } else if (b >= 0xF8 && b <= 0xFB) {
            pending = 4;
            if (b == 0xF8)
                minimum = 0x88;
        } else if (b == 0xFC || b == 0xFD) {
            pending = 5;
            if (b == 0xFC)
                minimum = 0x84;
        } else {
            // Reached by a continuation byte without a lead, by C0 and C1, which could only start
            // overlong forms, and by FE and FF.
            return ~i;
        }
    }
    // A text cut inside a character reports the offset just past its end: for E2 82 that is ~2, or
    // -3.
    return pending > 0 ? ~n : count;
}

// Returns 0 for malformed text, 1 when every character is a single byte and 2 when at least one is
// longer. An empty text counts as valid and gives 1, although the converters return 0 for it.
int isValidUtf8String(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n < 0)
        return 0;
    // The resolved length is passed on, because the comparison below needs the real byte count and
    // not a negative marker.
    const int count = getUtf8StringCharacterCount(text, n);
    if (count < 0)
        return 0;
    return count == n ? 1 : 2;
}

int unicodeLeToUtf8(const wchar_t* values, int count, char* output, int capacity)
{
    if (values == nullptr)
        return 0;
    const int n = resolveWide(values, count);
    if (n <= 0)
        return 0;
    // Only the low 16 bits of each value are used, which keeps the value within what utf8Size()
    // and putUtf8() handle.
    return valuesToUtf8(
        n, [values](int i) { return static_cast<unsigned>(values[i]) & 0xFFFFu; }, output, capacity);
}

int unicodeBe2Utf8(const unsigned char* bytes, int length, char* output, int capacity)
{
    if (bytes == nullptr)
        return 0;
    const int n = length < 0 ? beLength(bytes) : length;
    if (n <= 0 || n % 2 != 0)
        return 0;
    const int count = n / 2;
    ValueArea area(static_cast<std::size_t>(count));
    wchar_t* values = area.data();
    if (values == nullptr)
        return 0;
    // The high byte comes first: 01 42 becomes 1 * 256 + 66 = 0x0142. The value is built by
    // arithmetic, so the byte order of the machine does not matter.
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<wchar_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
    return unicodeLeToUtf8(values, count, output, capacity);
}

// Sizes and results are counted in wide characters, not bytes. The text is checked and measured
// completely before the first value is stored, so a short buffer is left untouched.
int ConvertUtf8ToUnicode(const char* text, int length, wchar_t* values, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    // This check is what allows the loops below to step by the lead byte alone and to read p[i +
    // 1] and p[i + 2] without a bounds test: each sequence is known to be complete.
    if (isValidUtf8String(text, n) == 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    for (int i = 0; i < n; ++count) {
        const unsigned b = p[i];
        if (b <= 0x7F)
            i += 1;
        else if (b >= 0xC0 && b <= 0xDF)
            i += 2;
        else if (b >= 0xE0 && b <= 0xEF)
            i += 3;
        else
            return 0;  // four-byte and longer forms are not supported
    }
    if (values == nullptr)
        return count;
    if (capacity < count)
        return -count;
    int i = 0;
    for (int k = 0; k < count; ++k) {
        const unsigned b = p[i];
        unsigned v;
        if (b <= 0x7F) {
            v = b;
            i += 1;
        } else if (b <= 0xDF) {
            // For C5 82 this is (5 << 6) | 2 = 0x0142.
            v = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            if (v < 0x80)
                return 0;
            i += 2;
        } else {
            // The lead gives the top 4 bits and each continuation 6 more, so the value fits in 16
            // bits.
            v = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            if (v < 0x800)
                return 0;
            i += 3;
        }
        values[k] = static_cast<wchar_t>(v);
    }
    return count;
}

int utf82Unicode(const char* text, int length, unsigned char* output, int capacity)
{
    // A size query that also validates. With a null buffer it cannot return a negative count, so 0
    // is the only failure.
    const int count = ConvertUtf8ToUnicode(text, length, nullptr, 0);
    if (count <= 0)
        return 0;
    const int needed = scaled(count, 2);
    if (needed == 0)
        return 0;
    if (output == nullptr)
        return needed;
    if (capacity < needed)
        return -needed;
    // The wide values are an intermediate step, because the decoder stores wchar_t while the
    // output needs exactly two bytes for each.
    ValueArea area(static_cast<std::size_t>(count));
    wchar_t* values = area.data();
    if (values == nullptr)
        return 0;
    if (ConvertUtf8ToUnicode(text, length, values, count) != count)
        return 0;
    for (int i = 0; i < count; ++i) {
        const unsigned v = static_cast<unsigned>(values[i]);
        // Shifting puts the high byte first on any machine: 0x0142 is stored as 01 42.
        output[2 * i] = static_cast<unsigned char>((v >> 8) & 0xFF);
        output[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
    }
    return needed;
}

int ConvertWinCPToUnicode(const char* text, int length, wchar_t* values, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    // Each byte becomes exactly one value, so the size is known without reading the text.
    if (values == nullptr)
        return n;
    if (capacity < n)
        return -n;
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<wchar_t>(cp1250ToUnicode(static_cast<unsigned char>(text[i])));
    return n;
}

int winCP2Unicode(const char* text, int length, unsigned char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    const int needed = scaled(n, 2);
    if (needed == 0)
        return 0;
    if (output == nullptr)
        return needed;
    if (capacity < needed)
        return -needed;
    for (int i = 0; i < n; ++i) {
        const unsigned v = cp1250ToUnicode(static_cast<unsigned char>(text[i]));
        output[2 * i] = static_cast<unsigned char>(v >> 8);
        output[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
    }
    return needed;
}

int winCP2Utf8(const char* text, int length, char* output, int capacity)
{
    if (text == nullptr)
        return 0;
    const int n = resolveNarrow(text, length);
    if (n <= 0)
        return 0;
    // The size has to be summed, since one byte can become one, two or three: 41 is one byte, B3
    // two and 80, the euro sign, three.
    long long total = 0;
    for (int i = 0; i < n; ++i)
        total += utf8Size(cp1250ToUnicode(static_cast<unsigned char>(text[i])));
    if (total > INT_MAX)
        return 0;
    if (output == nullptr)
        return static_cast<int>(total);
    // Characters are written while they fit; from the first that does not, the
    // result is minus the size of the whole text.
    long long written = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned v = cp1250ToUnicode(static_cast<unsigned char>(text[i]));
        const int size = utf8Size(v);
        // Unlike the other converters this one leaves the fitting characters in the buffer. With
        // 41 B3 and a capacity of 2 the 41 is written, the next two bytes would end at 3, and the
        // result is -3.
        if (written + size > capacity)
            return -static_cast<int>(total);
        putUtf8(v, output + written);
        written += size;
    }
    return static_cast<int>(written);
}

namespace ZUDAVARUVO {

namespace {

// The common shape of the string wrappers: size query, zero-filled work buffer,
// conversion, exact assignment; the result is untouched on failure.
template <typename In, typename Out, typename Conv>
bool convertInto(const In* input, int length, std::basic_string<Out>& result, Conv convert)
{
    // Empty input is settled here because the converters return 0 for it, which the tests below
    // treat as failure. A negative length is passed on, so an empty zero-terminated text still
    // ends as false.
    if (length == 0) {
        result.clear();
        return true;
    }
    const int size = convert(input, length, static_cast<Out*>(nullptr), 0);
    if (size <= 0)
        return false;
    std::vector<Out> work(static_cast<std::size_t>(size), Out());
    const int r = convert(input, length, work.data(), size);
    if (r <= 0)
        return false;
    // Only the r characters produced are taken, as the queried size may be an upper bound and the
    // rest of the work buffer is zeros.
    result.assign(work.data(), static_cast<std::size_t>(r));
    return true;
}

}  // namespace

bool cs_utf82Unicode(const char* text, int length, std::wstring& result)
{
    return convertInto(text, length, result, ConvertUtf8ToUnicode);
}

bool cs_winCP2Unicode(const char* text, int length, std::wstring& result)
{
    return convertInto(text, length, result, ConvertWinCPToUnicode);
}

bool cs_unicodeLe2Utf8(const wchar_t* text, int count, std::string& result)
{
    return convertInto(text, count, result, unicodeLeToUtf8);
}

bool cs_unicodeLe2SystemDefault(const wchar_t* text, int count, std::string& result)
{
    if (text == nullptr)
        return false;
    // The length is resolved before convertInto(), so here an empty zero-terminated text arrives
    // as 0 and gives an empty result and true.
    if (count < 0)
        count = resolveWide(text, count);
    if (count < 0)
        return false;
    return convertInto(text, count, result, unicodeLe2SystemDefault);
}

bool cs_unicodeBe2SystemDefault(const wchar_t* text, int count, std::string& result)
{
    if (text == nullptr)
        return false;
    if (count < 0)
        count = resolveWide(text, count);
    // Without the upper limit scaled() would return 0 for a huge count, and convertInto() would
    // take that for empty input and report success.
    if (count < 0 || count > INT_MAX / 4)
        return false;
    // The wide array's bytes, as they lie in memory, are the big-endian pairs.
    return convertInto(reinterpret_cast<const unsigned char*>(text), scaled(count, 4), result,
                       unicodeBe2SystemDefault);
}

bool cs_unicodeBe2SystemDefault(const unsigned char* bytes, int length, std::string& result)
{
    return convertInto(bytes, length, result, unicodeBe2SystemDefault);
}

bool cs_systemDefault2Utf8(const char* text, int length, std::string& result)
{
    return convertInto(text, length, result, systemDefault2Utf8);
}

bool cs_unicodeBe2Utf8(const unsigned char* bytes, int length, std::string& result)
{
    return convertInto(bytes, length, result, unicodeBe2Utf8);
}

bool cs_winCP2Utf8(const char* text, int length, std::string& result)
{
    return convertInto(text, length, result, winCP2Utf8);
}

bool cs_utf82SystemDefault(const char* text, int length, std::string& result)
{
    return convertInto(text, length, result, utf82SystemDefault);
}

bool cs_utf82WinCP(const char* text, int length, std::string& result)
{
    return convertInto(text, length, result, utf82WinCP);
}

// Reverses the four bytes of every element, taking wchar_t as 32 bits wide, so applying it twice
// restores the text. Each element is read before it is written and the sizes match, so input and
// output may be the same string.
bool cs_changeEndianness(const std::wstring& input, std::wstring& output)
{
    output.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        std::uint32_t v = static_cast<std::uint32_t>(input[i]);
        // 0x00000142 becomes 0x42010000: the lowest byte moves to the top and the second lowest to
        // the place below it.
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        output[i] = static_cast<wchar_t>(v);
    }
    return true;
}

}  // namespace ZUDAVARUVO
