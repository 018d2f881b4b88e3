// Narrow (UTF-8 or system code page) to wide conversions, and string streams that
// accept both kinds of text.
#ifndef LIBUT_WIDESTRING_H
#define LIBUT_WIDESTRING_H

#include <ios>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Code page 65001 is UTF-8; any other value is the current locale's multibyte set.
std::string UnicodeToCP(const wchar_t* text, int codePage);
std::string UnicodeToUtf8(const wchar_t* text);
std::string UnicodeToUtf8(const std::wstring& text);
std::string UnicodeToUtf8(const std::string& text);
std::string UnicodeToSystemDefault(const wchar_t* text);
std::string UnicodeToSystemDefault(const std::wstring& text);
// A null text gives an empty string. UTF-8 errors raise std::range_error.
std::wstring Utf8ToUnicode(const char* text);
std::wstring Utf8ToUnicode(const std::string& text);
class ASNoctstr;
// The octet string's contents taken as UTF-8 text (up to a first zero byte).
// Implemented beside the ASN.1 object model, so callers link the ASN.1 library.
std::wstring Utf8ToUnicode(const ASNoctstr& text);
std::string Utf8ToSystemDefault(const std::string& text);
// Each character as its low 16 bits, high byte first; `bytes` is replaced.
void unicodeLeToUnicodeBe(const std::wstring& text, std::vector<unsigned char>& bytes);
// Appends one character per byte pair; an odd last byte is ignored.
void unicodeBeToUnicodeLe(const unsigned char* bytes, int length, std::wstring& text);

// Assign (not append) the converted text.
void operator<<(std::string& target, const std::wstring& text);
void operator<<(std::string& target, const wchar_t* text);
void operator<<(std::wstring& target, const std::string& text);
void operator<<(std::wstring& target, const char* text);

// Builds a UTF-8 text; wide text put into it is converted to UTF-8.
class StringStreamA : public std::ostringstream {
public:
    explicit StringStreamA(const char* initial = "");

    StringStreamA& operator<<(const char* text);
    StringStreamA& operator<<(const std::string& text);
    StringStreamA& operator<<(int value);
    StringStreamA& operator<<(long value);
    StringStreamA& operator<<(long long value);
    StringStreamA& operator<<(unsigned int value);
    StringStreamA& operator<<(unsigned long value);
    StringStreamA& operator<<(bool value);
    StringStreamA& operator<<(char c);
    StringStreamA& operator<<(unsigned char c);
    StringStreamA& operator<<(const wchar_t* text);
    StringStreamA& operator<<(const std::wstring& text);
    StringStreamA& operator<<(wchar_t c);
    StringStreamA& operator<<(std::ios_base& (*manip)(std::ios_base&));
    StringStreamA& operator<<(std::ostream& (*manip)(std::ostream&));
};

// Builds a wide text; narrow text put into it is decoded as UTF-8.
class StringStreamW : public std::wostringstream {
public:
    StringStreamW();

    StringStreamW& operator<<(const wchar_t* text);
    StringStreamW& operator<<(const std::wstring& text);
    StringStreamW& operator<<(int value);
    StringStreamW& operator<<(long value);
    StringStreamW& operator<<(long long value);
    StringStreamW& operator<<(unsigned int value);
    StringStreamW& operator<<(unsigned long value);
    StringStreamW& operator<<(wchar_t c);
    StringStreamW& operator<<(const char* text);
    StringStreamW& operator<<(const std::string& text);
    StringStreamW& operator<<(char c);
    StringStreamW& operator<<(unsigned char c);
    StringStreamW& operator<<(std::ios_base& (*manip)(std::ios_base&));
    StringStreamW& operator<<(std::wostream& (*manip)(std::wostream&));
};

#endif
