// UTF8String: conversions between the contents and the locale's character set
// or wide text.
#define ASN_UNIT "libfmtasn/libasn/asnu8str"

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <stdexcept>

#include "Charset.h"
#include "StrUtils.h"
#include "asnassert.h"
#include "asnstr.h"

// Converts between stored UTF-8 contents and plain UTF-8 text, text in the system default
// character set, or wide text. The reading side works from length and getMemory() and leaves the
// value as it is. The building side clears the object, brings the input into UTF-8 and passes the
// octets to build(), whose result of 1 means success. Assignment from char or wide text goes
// through these builders and turns a failure into std::bad_alloc.
ASNUtf8String::ASNUtf8String(unsigned char t) : ASNoctstr((t & 0xC0) ? t : 12) { defaultTag = 12; }

ASNUtf8String::~ASNUtf8String() {}

bool ASNUtf8String::operator==(const char* text) const
{
    // A null pointer compares like an empty string. Because strlen stops at the first NUL,
    // contents that hold a NUL octet never equal any text given here.
    long n = text != nullptr ? static_cast<long>(std::strlen(text)) : 0;
    if (lenOfBody() != n)
        return false;
    if (n == 0)
        return true;
    const char* p = getMemory();
    return p != nullptr && std::memcmp(p, text, n) == 0;
}

int ASNUtf8String::getCharacterCount() const
{
    if (length == 0)
        return 0;
    // The helper takes an int length, so a longer value yields ~0, which is -1, instead of a
    // truncated count.
    if (length > INT_MAX)
        return ~0;
    return getUtf8StringCharacterCount(getMemory(), static_cast<int>(length));
}

bool ASNUtf8String::isValidUtf8String() const
{
    if (length == 0)
        return true;
    if (length > INT_MAX)
        return false;
    return ::isValidUtf8String(getMemory(), static_cast<int>(length)) != 0;
}

// With a null size this is only a validity test. With a null out it reports a sufficient buffer
// size without converting, and otherwise it converts and sets *size to the octets used, including
// the NUL if one was asked for.
bool ASNUtf8String::convertToSystemDefaultText(char* out, int* size, bool withNul) const
{
    if (size == nullptr)
        return isValidUtf8String();
    if (length == 0) {
        if (out != nullptr && withNul) {
            if (*size < 1) {
                *size = 1;
                return false;
            }
            out[0] = 0;
            *size = 1;
            return true;
        }
        *size = 0;
        return true;
    }
    // The limit keeps the bound below within int: at most 6 times the length plus 1 is computed.
    if (length > INT_MAX / 7)
        return false;
    const int len = static_cast<int>(length);
    // Worst-case estimate, not the exact size: 3 octets with a NUL give 6 * 3 + 1 = 19.
    const int bound = 6 * len + (withNul ? 1 : 0);
    if (out == nullptr) {
        *size = bound;
        return true;
    }
    // One octet is held back for the NUL, so a buffer of 19 offers the converter 18.
    int room = withNul ? *size - 1 : *size;
    if (room < 0)
        room = 0;
    int n = utf82SystemDefault(getMemory(), len, out, room);
    if (n == 0) {
        *size = 0;
        return false;
    }
    // A negative result reports the bound in *size, so the caller can retry with a larger buffer;
    // the zero result above sets *size to 0 instead.
    if (n < 0) {
        *size = bound;
        return false;
    }
    if (withNul) {
        if (n >= *size) {
            *size = n + 1;
            return false;
        }
        out[n] = 0;
        *size = n + 1;
        return true;
    }
    *size = n;
    return true;
}

std::string ASNUtf8String::convertToSystemDefaultText() const
{
    // Two passes: the first obtains the upper bound to allocate, the second converts and replaces
    // size with the real length, to which the string is then cut.
    int size = 0;
    if (!convertToSystemDefaultText(nullptr, &size, false))
        throw std::invalid_argument("Could not convert ASNUtf8String to system default text");
    if (size == 0)
        return std::string();
    std::string s(static_cast<std::size_t>(size), '\0');
    if (!convertToSystemDefaultText(&s[0], &size, false))
        throw std::invalid_argument("Could not convert ASNUtf8String to system default text");
    s.resize(static_cast<std::size_t>(size));
    return s;
}

ASNUtf8String::operator std::string() const
{
    const char* p = getMemory();
    return p != nullptr ? std::string(p, static_cast<std::size_t>(length)) : std::string();
}

// Measures first, then converts into a string of that size. Empty, oversized and unconvertible
// contents all give an empty result, so the caller cannot tell these cases apart; nothing is
// thrown for them here.
ASNUtf8String::operator std::wstring() const
{
    if (length == 0 || length > INT_MAX)
        return std::wstring();
    int n = ConvertUtf8ToUnicode(getMemory(), static_cast<int>(length), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    int m = ConvertUtf8ToUnicode(getMemory(), static_cast<int>(length), &w[0], n);
    if (m <= 0)
        return std::wstring();
    w.resize(static_cast<std::size_t>(m));
    return w;
}

bool ASNUtf8String::buildFromUtf8Text(const char* text, int count)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    clean();
    if (text == nullptr)
        return build(nullptr, 0UL) == 1;
    // A negative count means NUL-terminated text; otherwise exactly count octets are taken,
    // embedded NULs included.
    unsigned long n = count < 0 ? std::strlen(text) : static_cast<unsigned long>(count);
    return build(text, n) == 1;
}

bool ASNUtf8String::buildFromSystemDefaultText(const char* text, int count)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    clean();
    int textlen = text == nullptr ? 0 : (count < 0 ? static_cast<int>(std::strlen(text)) : count);
    if (textlen == 0)
        return build(nullptr, 0UL) == 1;
    // The call without a buffer only measures. Its result may carry a minus sign, so the magnitude
    // is used as the allocation size.
    int utf8len = systemDefault2Utf8(text, textlen, nullptr, 0);
    ASN_ASSERT(utf8len != 0);
    if (utf8len < 0)
        utf8len = -utf8len;
    std::unique_ptr<char[]> utf8text(new char[utf8len]);
    int produced = systemDefault2Utf8(text, textlen, utf8text.get(), utf8len);
    ASN_ASSERT_AS(produced > 0, "systemDefault2Utf8(text, textlen, utf8text, utf8len ) > 0");
    bool ok = build(utf8text.get(), static_cast<unsigned long>(produced)) == 1;
    // The temporary copy of the text is wiped over its whole allocation, not just the produced
    // part, before it is freed.
    ZeroizeMemory(utf8text.get(), static_cast<std::size_t>(utf8len));
    return ok;
}

bool ASNUtf8String::buildFromUnicodeText(const wchar_t* unicodeText, int count)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    clean();
    // The count is in wchar_t units, not octets; negative means the text ends at its NUL. Null or
    // empty text builds an empty value.
    int unicodeTextlen = unicodeText == nullptr ? 0 : (count < 0 ? static_cast<int>(std::wcslen(unicodeText)) : count);
    if (unicodeTextlen == 0)
        return build(nullptr, 0UL) == 1;
    int utf8len = unicodeLeToUtf8(unicodeText, unicodeTextlen, nullptr, 0);
    ASN_ASSERT(utf8len != 0);
    if (utf8len < 0)
        utf8len = -utf8len;
    std::unique_ptr<char[]> utf8text(new char[utf8len]);
    int produced = unicodeLeToUtf8(unicodeText, unicodeTextlen, utf8text.get(), utf8len);
    ASN_ASSERT_AS(produced > 0, "unicodeLeToUtf8( (wchar_t*)unicodeText, unicodeTextlen, utf8text, utf8len ) > 0");
    bool ok = build(utf8text.get(), static_cast<unsigned long>(produced)) == 1;
    ZeroizeMemory(utf8text.get(), static_cast<std::size_t>(utf8len));
    return ok;
}

ASNUtf8String& ASNUtf8String::operator=(const char* text)
{
    // The -1 makes the builder measure the text itself. A null pointer is no error and leaves an
    // empty value.
    if (!buildFromUtf8Text(text, -1))
        throw std::bad_alloc();
    return *this;
}

ASNUtf8String& ASNUtf8String::operator=(const wchar_t* text)
{
    if (!buildFromUnicodeText(text, -1))
        throw std::bad_alloc();
    return *this;
}

ASNUtf8String& ASNUtf8String::operator=(const ASNUtf8String& other)
{
    // Returning early keeps build() from being given this object's own contents as its source.
    if (this == &other)
        return *this;
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    // The contents octets (joined when the other value is constructed).
    if (build(other.getMemory(), static_cast<unsigned long>(other.getContentsLength())) != 1)
        throw std::bad_alloc();
    return *this;
}
