/*
 * Tests and rewrites character buffers and packs integers, hexadecimal text and decimal fields,
 * through free functions that keep no state between calls. White space, printability and case come
 * from the C library, so their results follow the current C locale. The std::string versions of
 * the hexadecimal conversions size a work buffer and hand it to the raw pointer versions, which do
 * the work. Date checking rests on the decimal field readers, which do not validate, so it proves
 * that the text is all digits before it calls them.
 */
#include "StrUtils.h"

#include "CtDigit.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// The locale's tables are indexed like a `char` converted to unsigned char.
inline unsigned char lowByte(int c) { return static_cast<unsigned char>(c & 0xFF); }

// A negative length makes the text end at its first zero byte, so it must then be non-null and
// terminated. With a length of 0 or more, zero bytes inside the range are ordinary characters.
inline std::size_t resolveLength(const char* text, int length)
{
    return length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
}

inline bool isWideWhiteSpace(wchar_t c)
{
    // Zero counts as white space, as it does in isNotWhiteSpace, so trimming also removes padding
    // zeros.
    if (c == 0)
        return true;
    // The unsigned cast turns a negative wchar_t into a large value, which fails the range test
    // instead of being cut down to a byte that isspace might accept.
    return static_cast<std::uint32_t>(c) <= 0xFF && std::isspace(lowByte(static_cast<int>(c))) != 0;
}

// Maps the characters that fit in one byte and leaves the others alone. Values from -128 to -1 are
// taken as sign-extended chars: -28 becomes byte 228 before mapping, and the result is stored as 0
// to 255, so such a character changes its value even when it has no other case.
template <typename F>
inline void mapWide(std::wstring& text, F map)
{
    for (wchar_t& c : text) {
        const long v = static_cast<long>(c);
        if (v >= -128 && v <= 255)
            c = static_cast<wchar_t>(static_cast<unsigned char>(map(lowByte(static_cast<int>(v)))));
    }
}

}  // namespace

bool isNotWhiteSpace(int c)
{
    // A plain char may arrive negative, and isspace is undefined for negative values other than
    // EOF; lowByte brings it into 0 to 255 first.
    return c != 0 && std::isspace(lowByte(c)) == 0;
}

// Looks for a byte with its top bit set. An empty text passes.
bool isAsciiString(const char* text, int length)
{
    const std::size_t n = resolveLength(text, length);
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80)
            return false;
    return true;
}

// An empty text passes. In the "C" locale a space is printable, but a tab or a line break is not.
bool isPrintableString(const char* text, int length)
{
    const std::size_t n = resolveLength(text, length);
    for (std::size_t i = 0; i < n; ++i)
        if (std::isprint(static_cast<unsigned char>(text[i])) == 0)
            return false;
    return true;
}

namespace ZUDAVARUVO {

void trimLeft(std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && !isNotWhiteSpace(text[i]))
        ++i;
    // For a text of white space alone, i equals the size and the text becomes empty.
    text.erase(0, i);
}

void trimRight(std::string& text)
{
    std::size_t n = text.size();
    while (n > 0 && !isNotWhiteSpace(text[n - 1]))
        --n;
    // When nothing is to be cut, n equals the size, which erase accepts as a start position.
    text.erase(n);
}

void trimStr(std::string& text)
{
    trimLeft(text);
    trimRight(text);
}

std::string trimmedString(const std::string& text)
{
    std::string copy(text);
    trimStr(copy);
    return copy;
}

void trimLeft(std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && isWideWhiteSpace(text[i]))
        ++i;
    text.erase(0, i);
}

void trimRight(std::wstring& text)
{
    std::size_t n = text.size();
    while (n > 0 && isWideWhiteSpace(text[n - 1]))
        --n;
    text.erase(n);
}

// Works byte by byte, so the length stays the same and a multibyte character is not mapped as a
// unit.
void toUpper(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void toLower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void toUpper(std::wstring& text)
{
    mapWide(text, [](unsigned char c) { return std::toupper(c); });
}

void toLower(std::wstring& text)
{
    mapWide(text, [](unsigned char c) { return std::tolower(c); });
}

// For "a,,b," and "," the scan starts at 0, 2, 3 and 5: it stores "a", skips the empty piece at 2,
// stores "b" and stops at the end of the text. The result is "a" and "b", so a piece's index does
// not tell which field it came from.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        // An empty delimiter cannot advance the scan: the whole text is one piece.
        if (!text.empty())
            pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t found = text.find(delimiter, start);
        const std::size_t end = found == std::string::npos ? text.size() : found;
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        if (found == std::string::npos)
            break;
        start = found + delimiter.size();
    }
    return pieces;
}

void replaceAllSubStringsInString(std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text is found at every position, so the loop would not end.
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stepping over the inserted text keeps the loop finite when `to` contains `from`, as in
        // replacing "a" by "aa". It also means that a match formed by the replacement is left:
        // removing "ab" from "aabb" gives "ab".
        pos += to.size();
    }
}

void replaceSpecialCharacters(std::string& text)
{
    // The inserted texts consist of '%', digits and a letter, none of which is searched for here,
    // so the order of the five calls does not matter.
    replaceAllSubStringsInString(text, "@", "%40");
    replaceAllSubStringsInString(text, ":", "%3A");
    replaceAllSubStringsInString(text, "!", "%21");
    replaceAllSubStringsInString(text, "#", "%23");
    replaceAllSubStringsInString(text, "$", "%24");
}

std::string& cs_Bin2Hex(const unsigned char* bytes, int length, const char* separator, std::string& out)
{
    if (length <= 0 || bytes == nullptr) {
        out.clear();
        return out;
    }
    const std::size_t sepLen = separator ? std::strlen(separator) : 0;
    // Two digits and one separator per byte is one separator more than Bin2Hex writes, so the
    // buffer is large enough.
    std::vector<char> work(static_cast<std::size_t>(length) * (sepLen + 2));
    // Bin2Hex returns 0 when the text would be longer than INT_MAX, and `out` then becomes empty.
    const int n = Bin2Hex(bytes, length, work.data(), separator);
    out.assign(work.data(), static_cast<std::size_t>(n));
    return out;
}

bool cs_Hex2Bin(const char* text, int length, std::string& out)
{
    if (text == nullptr || length < 0)
        return false;
    // A byte takes at least one digit of text, so `length` bytes are enough even for single digits
    // between spaces. The extra byte keeps data() usable for an empty text.
    std::vector<unsigned char> work(static_cast<std::size_t>(length) + 1);
    const int n = Hex2Bin(text, length, work.data(), length);
    // On failure `out` keeps its earlier contents. An empty text is no failure: it gives true and
    // an empty `out`.
    if (n < 0)
        return false;
    out.assign(reinterpret_cast<const char*>(work.data()), static_cast<std::size_t>(n));
    return true;
}

}  // namespace ZUDAVARUVO

void trim(std::string& text) { ZUDAVARUVO::trimStr(text); }

void trim(std::wstring& text)
{
    ZUDAVARUVO::trimLeft(text);
    ZUDAVARUVO::trimRight(text);
}

// Kept out of line and written through a volatile pointer so the stores survive
// even when the area is freed right after.
__attribute__((noinline)) void ZeroizeMemory(void* area, std::size_t size)
{
    if (area == nullptr)
        return;
    volatile unsigned char* p = static_cast<volatile unsigned char*>(area);
    // Single bytes are cleared up to an address divisible by 8, then whole words, then the rest.
    // For 20 bytes at an address that is 5 modulo 8, that makes 3 bytes, 2 words and 1 byte.
    while (size > 0 && (reinterpret_cast<std::uintptr_t>(p) & 7u) != 0) {
        *p++ = 0;
        --size;
    }
    volatile std::uint64_t* w = reinterpret_cast<volatile std::uint64_t*>(p);
    for (; size >= 8; size -= 8)
        *w++ = 0;
    p = reinterpret_cast<volatile unsigned char*>(w);
    while (size-- > 0)
        *p++ = 0;
}

std::uint64_t Bytes2Dword(const unsigned char* bytes, int length)
{
    std::uint64_t value = 0;
    if (bytes == nullptr)
        return 0;
    // Each step moves the earlier bytes up by 8 bits, so 12 34 (hexadecimal) gives 0x1234. Beyond
    // eight bytes the oldest ones are shifted out at the top.
    for (int i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint64_t Bytes2LongDword(const unsigned char* bytes, int length)
{
    return Bytes2Dword(bytes, length);
}

void Dword2Bytes(std::uint32_t value, unsigned char* out)
{
    // Filling from the last byte backwards puts the highest byte first: 0x01020304 is stored as 01
    // 02 03 04. `out` must have room for 4 bytes.
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

void LongDword2Bytes(std::uint64_t value, unsigned char* out)
{
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

const unsigned char* NormalizeInt(const unsigned char* bytes, std::size_t length, std::size_t* remaining)
{
    if (bytes == nullptr) {
        if (remaining)
            *remaining = 0;
        return nullptr;
    }
    std::size_t i = 0;
    while (i < length && bytes[i] == 0)
        ++i;
    if (remaining)
        *remaining = length - i;
    // For 00 00 05 this points at the 05, with 1 byte remaining. If all bytes are zero it points
    // just past the end with 0 remaining, so the caller must look at the count before reading.
    return bytes + i;
}

unsigned char* NormalizeInt(unsigned char* bytes, std::size_t length, std::size_t* remaining)
{
    return const_cast<unsigned char*>(
        NormalizeInt(static_cast<const unsigned char*>(bytes), length, remaining));
}

int Dec2Byte(const char* twoDigits)
{
    return (twoDigits[0] - '0') * 10 + (twoDigits[1] - '0');
}

// The value must lie in 0 to 99; at 100 the first character would be ':' instead of a digit.
void Byte2Dec(int value, char* out)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

unsigned int Dec2Dword(const char* fourDigits)
{
    unsigned int value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 10 + static_cast<unsigned int>(fourDigits[i] - '0');
    return value;
}

// Writes the last four decimal digits, padded with zeros: 7 gives "0007" and 12345 gives "2345".
void Dword2Dec(unsigned int value, char* out)
{
    out[0] = static_cast<char>('0' + value / 1000 % 10);
    out[1] = static_cast<char>('0' + value / 100 % 10);
    out[2] = static_cast<char>('0' + value / 10 % 10);
    out[3] = static_cast<char>('0' + value % 10);
}

int Bin2Hex(const unsigned char* bytes, int length, char* out, const char* separator)
{
    static const char digits[] = "0123456789ABCDEF";
    if (bytes == nullptr || length <= 0)
        return 0;
    const std::size_t sepLen = separator ? std::strlen(separator) : 0;
    // Separators stand between bytes, so there is one fewer than bytes: 3 bytes with ":" take 6 +
    // 2 = 8 characters. The sum is formed in long long so that it can be compared with INT_MAX
    // before it is narrowed.
    const long long total = 2LL * length + static_cast<long long>(sepLen) * (length - 1);
    if (total > INT_MAX)
        return 0;
    if (out == nullptr)
        return static_cast<int>(total);
    char* p = out;
    for (int i = 0; i < length; ++i) {
        if (i > 0 && sepLen > 0) {
            std::memcpy(p, separator, sepLen);
            p += sepLen;
        }
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 0x0F];
    }
    return static_cast<int>(total);
}

// Without a branch on the character: the hexadecimal text may be a key.
int hex2char(char c)
{
    std::uint32_t bad;
    const std::uint32_t v = utct::hexDigit(static_cast<unsigned char>(c), &bad);
    // All bits set become -1 as an int; Hex2Bin tells a digit from another character by that sign
    // bit.
    return static_cast<int>(utct::select(bad, v, ~0u));
}

// A space ends a byte even after one digit, so "4 1F" gives 04 1F. With a capacity of 1 the same
// text stores 04 and returns -2. Null `out` counts without storing, and the count then stays
// positive whatever the capacity.
int Hex2Bin(const char* text, int length, unsigned char* out, int capacity)
{
    if (text == nullptr)
        return 0;
    const std::size_t n = resolveLength(text, length);
    int count = 0;           // bytes completed (stored or not)
    bool overflow = false;   // a byte did not fit; nothing more is stored
    bool pending = false;    // a high nibble waits for its low one
    int high = 0;            // that nibble (secret: never branched on)

    auto complete = [&](int value) {
        if (out != nullptr && !overflow) {
            if (count < capacity)
                out[count] = static_cast<unsigned char>(value);
            else
                overflow = true;
        }
        // Counting goes on after an overflow, so that the negative result tells the full size
        // needed.
        ++count;
    };

    for (std::size_t i = 0; i < n; ++i) {
        // For -1 the shift gives 1 and the exclusive or makes it 0; for 0 to 15 the shift gives 0
        // and isDigit is 1.
        const int d = hex2char(text[i]);
        // Whether the character is a digit is the text's layout, public.
        std::uint32_t isDigit = (static_cast<std::uint32_t>(d) >> 31) ^ 1u;
        UT_CT_PUBLIC(&isDigit, sizeof isDigit);
        if (isDigit != 0) {
            if (!pending) {
                high = d;
                pending = true;
            } else {
                complete((high << 4) | d);
                pending = false;
            }
            continue;
        }
        // Not a digit, so not part of the value: the character is public.
        unsigned char c = static_cast<unsigned char>(text[i]);
        UT_CT_PUBLIC(&c, sizeof c);
        // Bytes completed before the bad character have already been stored in `out`.
        if (std::isspace(c) == 0)
            return INT_MIN;
        if (pending) {
            complete(high);
            pending = false;
        }
    }
    // A last single digit has no space after it to complete it, so it is completed here.
    if (pending)
        complete(high);
    return overflow ? -count : count;
}

bool IsLeapYear(int year)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GetDaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 for an unknown month also keeps the table index in range.
    if (month < 1 || month > 12)
        return 0;
    if (month == 2)
        return IsLeapYear(year) ? 29 : 28;
    return days[month - 1];
}

bool IsDateValid(const char* text, int length)
{
    // Leaves the lengths 8, 10, 12, 14 and 16; a negative length is refused as well.
    if (text == nullptr || length < 8 || length > 16 || length % 2 != 0)
        return false;
    // Dec2Dword and Dec2Byte take any character as a digit, so this test must come before them.
    for (int i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int year = static_cast<int>(Dec2Dword(text));
    const int month = Dec2Byte(text + 4);
    const int day = Dec2Byte(text + 6);
    if (month < 1 || month > 12 || day < 1 || day > GetDaysInMonth(year, month))
        return false;
    if (length == 8)
        return true;
    if (Dec2Byte(text + 8) > 23)
        return false;
    if (length == 10)
        return true;
    if (Dec2Byte(text + 10) >= 60)
        return false;
    if (length == 12)
        return true;
    // Reached with 14 or 16 digits. Second 60 is refused, and the last pair of a 16-digit text may
    // be anything from 00 to 99.
    return Dec2Byte(text + 12) < 60;
}
