// Text conversions between UTF-8, 16-bit Unicode (big-endian byte pairs or wide
// characters), the system code page and Windows-1250.
//
// Buffer protocol of the converters: a null or empty input returns 0; a null
// output returns the size needed (an upper bound for the iconv-based ones); an
// output that is too small returns minus that size; otherwise the number of units
// written (nothing is NUL-terminated). 0 also means failure. A negative input
// length means the text ends at its first zero unit.
#ifndef LIBUT_CHARSET_H
#define LIBUT_CHARSET_H

#include <cstdint>
#include <string>

// Converts through iconv in one call; 0 on any error, -1 when input remains
// unconverted, else the number of output bytes. "" names the system code page.
int iconv_convert(const char* toCode, const char* fromCode, const char* input,
                  std::uint64_t inputLength, char* output, std::uint64_t outputCapacity);

// iconv-based converters.
int systemDefault2Unicode(const char* text, int length, unsigned char* output, int capacity);
int unicodeLe2SystemDefault(const wchar_t* text, int count, char* output, int capacity);
int unicodeBe2SystemDefault(const unsigned char* bytes, int length, char* output, int capacity);
int systemDefault2Utf8(const char* text, int length, char* output, int capacity);
int utf82SystemDefault(const char* text, int length, char* output, int capacity);
int utf82WinCP(const char* text, int length, char* output, int capacity);

// Direct converters.
// Character count, or the bitwise complement of the offending byte's index.
int getUtf8StringCharacterCount(const char* text, int length);
// 0 invalid, 1 valid ASCII, 2 valid with multi-byte characters.
int isValidUtf8String(const char* text, int length);
int unicodeLeToUtf8(const wchar_t* values, int count, char* output, int capacity);
int unicodeBe2Utf8(const unsigned char* bytes, int length, char* output, int capacity);
int ConvertUtf8ToUnicode(const char* text, int length, wchar_t* values, int capacity);
int utf82Unicode(const char* text, int length, unsigned char* output, int capacity);
int ConvertWinCPToUnicode(const char* text, int length, wchar_t* values, int capacity);
int winCP2Unicode(const char* text, int length, unsigned char* output, int capacity);
int winCP2Utf8(const char* text, int length, char* output, int capacity);

namespace ZUDAVARUVO {

// String forms: true with the converted text, false (result unchanged) on failure.
// A length of exactly 0 gives an empty result and true.
bool cs_utf82Unicode(const char* text, int length, std::wstring& result);
bool cs_winCP2Unicode(const char* text, int length, std::wstring& result);
bool cs_unicodeLe2Utf8(const wchar_t* text, int count, std::string& result);
bool cs_unicodeLe2SystemDefault(const wchar_t* text, int count, std::string& result);
// Reads the 4 x count bytes of the wide array as big-endian byte pairs.
bool cs_unicodeBe2SystemDefault(const wchar_t* text, int count, std::string& result);
bool cs_unicodeBe2SystemDefault(const unsigned char* bytes, int length, std::string& result);
bool cs_systemDefault2Utf8(const char* text, int length, std::string& result);
bool cs_unicodeBe2Utf8(const unsigned char* bytes, int length, std::string& result);
bool cs_winCP2Utf8(const char* text, int length, std::string& result);
bool cs_utf82SystemDefault(const char* text, int length, std::string& result);
bool cs_utf82WinCP(const char* text, int length, std::string& result);
// Reverses the byte order of every wide character.
bool cs_changeEndianness(const std::wstring& input, std::wstring& output);

}  // namespace ZUDAVARUVO

#endif
