/*
 * Converts between wide text and UTF-8 or the locale's multibyte form, and builds two string
 * streams on top of these conversions. The UTF-8 direction goes through the standard converter,
 * which throws std::range_error on bad input, while the locale direction returns an empty text
 * instead. Functions that go through a pointer or c_str() stop at the first zero character. The
 * stream operators convert foreign text first, pass the result to the standard base stream and
 * return the derived stream, so a chain of << keeps these overloads.
 */
#include "WideString.h"

#include <codecvt>
#include <cstdlib>
#include <cwchar>
#include <locale>

namespace {

// The standard converter is deprecated but is the reference behaviour here: it
// rejects values above U+10FFFF and drops an incomplete sequence at the very end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using Utf8Converter = std::wstring_convert<std::codecvt_utf8<wchar_t, 0x10FFFF>>;

// Takes a range, not a terminated text, so that the stream operator for a single wchar_t can pass
// one character.
std::string toUtf8(const wchar_t* begin, const wchar_t* end)
{
    Utf8Converter conv;  // one per call: a converter object is not shared between threads
    return conv.to_bytes(begin, end);
}

std::wstring fromUtf8(const char* begin, const char* end)
{
    Utf8Converter conv;
    return conv.from_bytes(begin, end);
}
#pragma GCC diagnostic pop

// Multibyte form under the current locale, within 4 bytes per character.
std::string toSystem(const wchar_t* text)
{
    if (text == nullptr)
        return std::string();
    const std::size_t n = std::wcslen(text);
    if (n == 0)
        return std::string();
    std::string work(4 * n, '\0');
    // At most 4 * n bytes are written, and the result counts them without a terminating zero. The
    // buffer is then cut to that count: "A" starts with 4 bytes and ends with 1.
    const std::size_t r = std::wcstombs(&work[0], text, 4 * n);
    // A character the code page cannot represent yields an empty text.
    if (r == static_cast<std::size_t>(-1))
        return std::string();
    work.resize(r);
    return work;
}

}  // namespace

std::string UnicodeToCP(const wchar_t* text, int codePage)
{
    if (text == nullptr)
        return std::string();
    if (codePage == 65001)
        return toUtf8(text, text + std::wcslen(text));
    return toSystem(text);
}

std::string UnicodeToUtf8(const wchar_t* text) { return UnicodeToCP(text, 65001); }

std::string UnicodeToUtf8(const std::wstring& text) { return UnicodeToCP(text.c_str(), 65001); }

// Narrow text passes through unchanged, without a check that it is UTF-8.
std::string UnicodeToUtf8(const std::string& text) { return text; }

std::string UnicodeToSystemDefault(const wchar_t* text) { return toSystem(text); }

std::string UnicodeToSystemDefault(const std::wstring& text) { return toSystem(text.c_str()); }

std::wstring Utf8ToUnicode(const char* text)
{
    if (text == nullptr)
        return std::wstring();
    return fromUtf8(text, text + std::char_traits<char>::length(text));
}

std::wstring Utf8ToUnicode(const std::string& text) { return Utf8ToUnicode(text.c_str()); }

// The two steps fail differently: malformed UTF-8 throws from the first, while a character that
// the locale cannot represent makes the second return an empty text.
std::string Utf8ToSystemDefault(const std::string& text)
{
    return toSystem(Utf8ToUnicode(text).c_str());
}

void unicodeLeToUnicodeBe(const std::wstring& text, std::vector<unsigned char>& bytes)
{
    // Every character takes two bytes, so U+20AC becomes 20 AC. A zero character inside the text
    // is kept, because the loop goes by size.
    bytes.assign(2 * text.size(), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned v = static_cast<unsigned>(text[i]);
        bytes[2 * i] = static_cast<unsigned char>((v >> 8) & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
    }
}

// Null or fewer than two bytes leave `text` as it was. Otherwise characters are added behind what
// it already holds, so a caller who wants only the new text must clear it first.
void unicodeBeToUnicodeLe(const unsigned char* bytes, int length, std::wstring& text)
{
    if (bytes == nullptr || length < 2)
        return;
    // The pair 20 AC gives 32 * 256 + 172 = 8364, which is U+20AC. With a length of 5, the pairs
    // at 0 and 2 are used.
    for (int i = 0; i + 1 < length; i += 2)
        text.push_back(static_cast<wchar_t>(bytes[i] * 256 + bytes[i + 1]));
}

// In these four operators the conversion finishes before the assignment, so a conversion that
// throws leaves the target unchanged.
void operator<<(std::string& target, const std::wstring& text) { target = UnicodeToUtf8(text); }

void operator<<(std::string& target, const wchar_t* text) { target = UnicodeToUtf8(text); }

void operator<<(std::wstring& target, const std::string& text) { target = Utf8ToUnicode(text); }

void operator<<(std::wstring& target, const char* text) { target = Utf8ToUnicode(text); }

// ---- StringStreamA ----

StringStreamA::StringStreamA(const char* initial) : std::ostringstream(std::ios_base::out)
{
    // The cast selects the standard operator; without it the call would go to this class's own
    // overload. Null is skipped because the standard operator requires a non-null text.
    if (initial != nullptr)
        static_cast<std::ostream&>(*this) << initial;
}

StringStreamA& StringStreamA::operator<<(const char* text)
{
    if (text != nullptr)
        static_cast<std::ostream&>(*this) << text;
    return *this;
}

StringStreamA& StringStreamA::operator<<(const std::string& text)
{
    static_cast<std::ostream&>(*this) << text;
    return *this;
}

StringStreamA& StringStreamA::operator<<(int value)
{
    static_cast<std::ostream&>(*this) << value;
    return *this;
}

StringStreamA& StringStreamA::operator<<(long value)
{
    static_cast<std::ostream&>(*this) << value;
    return *this;
}

StringStreamA& StringStreamA::operator<<(long long value)
{
    static_cast<std::ostream&>(*this) << value;
    return *this;
}

StringStreamA& StringStreamA::operator<<(unsigned int value)
{
    static_cast<std::ostream&>(*this) << value;
    return *this;
}

StringStreamA& StringStreamA::operator<<(unsigned long value)
{
    static_cast<std::ostream&>(*this) << value;
    return *this;
}

// Writes "1" or "0" as text, so std::boolalpha has no effect on it.
StringStreamA& StringStreamA::operator<<(bool value)
{
    static_cast<std::ostream&>(*this) << (value ? "1" : "0");
    return *this;
}

StringStreamA& StringStreamA::operator<<(char c)
{
    static_cast<std::ostream&>(*this) << c;
    return *this;
}

// Written as a character, not as a number: 65 appears as "A".
StringStreamA& StringStreamA::operator<<(unsigned char c)
{
    static_cast<std::ostream&>(*this) << static_cast<char>(c);
    return *this;
}

// Null adds nothing, since UnicodeToCP turns it into an empty string.
StringStreamA& StringStreamA::operator<<(const wchar_t* text)
{
    static_cast<std::ostream&>(*this) << UnicodeToCP(text, 65001);
    return *this;
}

StringStreamA& StringStreamA::operator<<(const std::wstring& text)
{
    static_cast<std::ostream&>(*this) << UnicodeToCP(text.c_str(), 65001);
    return *this;
}

StringStreamA& StringStreamA::operator<<(wchar_t c)
{
    static_cast<std::ostream&>(*this) << toUtf8(&c, &c + 1);
    return *this;
}

// The operators declared in this class hide the base's members of the same name, so manipulators
// need their own overloads. This one takes those like std::hex, the next one those like std::endl.
StringStreamA& StringStreamA::operator<<(std::ios_base& (*manip)(std::ios_base&))
{
    manip(*this);
    return *this;
}

StringStreamA& StringStreamA::operator<<(std::ostream& (*manip)(std::ostream&))
{
    manip(*this);
    return *this;
}

// ---- StringStreamW ----

StringStreamW::StringStreamW() : std::wostringstream(std::ios_base::out) {}

StringStreamW& StringStreamW::operator<<(const wchar_t* text)
{
    if (text != nullptr)
        static_cast<std::wostream&>(*this) << text;
    return *this;
}

// The whole string is written, including any zero characters, unlike the pointer overload, which
// stops at the first one.
StringStreamW& StringStreamW::operator<<(const std::wstring& text)
{
    static_cast<std::wostream&>(*this) << text;
    return *this;
}

StringStreamW& StringStreamW::operator<<(int value)
{
    static_cast<std::wostream&>(*this) << value;
    return *this;
}

StringStreamW& StringStreamW::operator<<(long value)
{
    static_cast<std::wostream&>(*this) << value;
    return *this;
}

StringStreamW& StringStreamW::operator<<(long long value)
{
    static_cast<std::wostream&>(*this) << value;
    return *this;
}

StringStreamW& StringStreamW::operator<<(unsigned int value)
{
    static_cast<std::wostream&>(*this) << value;
    return *this;
}

StringStreamW& StringStreamW::operator<<(unsigned long value)
{
    static_cast<std::wostream&>(*this) << value;
    return *this;
}

StringStreamW& StringStreamW::operator<<(wchar_t c)
{
    static_cast<std::wostream&>(*this) << c;
    return *this;
}

// Null adds nothing here either, and malformed UTF-8 throws before anything is written.
StringStreamW& StringStreamW::operator<<(const char* text)
{
    static_cast<std::wostream&>(*this) << Utf8ToUnicode(text);
    return *this;
}

StringStreamW& StringStreamW::operator<<(const std::string& text)
{
    static_cast<std::wostream&>(*this) << Utf8ToUnicode(text);
    return *this;
}

// The byte is decoded on its own, so it has to be a complete character, that is ASCII. The bytes
// of a longer UTF-8 sequence must be passed together as one string. A zero char adds nothing,
// because the decoding stops at it.
StringStreamW& StringStreamW::operator<<(char c)
{
    static_cast<std::wostream&>(*this) << Utf8ToUnicode(std::string(1, c));
    return *this;
}

StringStreamW& StringStreamW::operator<<(unsigned char c)
{
    return *this << static_cast<char>(c);
}

// As in the narrow stream, the base's manipulator members are hidden by this class's operators.
StringStreamW& StringStreamW::operator<<(std::ios_base& (*manip)(std::ios_base&))
{
    manip(*this);
    return *this;
}

StringStreamW& StringStreamW::operator<<(std::wostream& (*manip)(std::wostream&))
{
    manip(*this);
    return *this;
}
