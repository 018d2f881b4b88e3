// Character classes, trimming and case mapping, splitting, memory wiping,
// big-endian integer packing, fixed-width decimal fields, hexadecimal text and
// compact date-time checks shared by the whole core.
#ifndef LIBUT_STRUTILS_H
#define LIBUT_STRUTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Character classes of the current C locale. A negative length means NUL-terminated.
bool isNotWhiteSpace(int c);
bool isAsciiString(const char* text, int length);
bool isPrintableString(const char* text, int length);

namespace ZUDAVARUVO {

void trimLeft(std::string& text);
void trimRight(std::string& text);
void trimStr(std::string& text);
std::string trimmedString(const std::string& text);

void trimLeft(std::wstring& text);
void trimRight(std::wstring& text);

void toUpper(std::string& text);
void toLower(std::string& text);
void toUpper(std::wstring& text);
void toLower(std::wstring& text);

// Non-empty pieces between occurrences of `delimiter` (which must not be empty).
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);
// Replaces every `from` (not empty) by `to`; the search resumes after each inserted `to`.
void replaceAllSubStringsInString(std::string& text, const std::string& from, const std::string& to);
// Percent-escapes '@', ':', '!', '#' and '$'.
void replaceSpecialCharacters(std::string& text);

// Hexadecimal text of the bytes (see Bin2Hex); the separator must not be null.
std::string& cs_Bin2Hex(const unsigned char* bytes, int length, const char* separator, std::string& out);
// Bytes of the hexadecimal text (see Hex2Bin); `length` is the actual text length.
bool cs_Hex2Bin(const char* text, int length, std::string& out);

}  // namespace ZUDAVARUVO

void trim(std::string& text);
void trim(std::wstring& text);

// Sets `size` bytes to zero; never optimised away.
void ZeroizeMemory(void* area, std::size_t size);

// Big-endian value of `length` bytes (the last 8 count); 0 for length <= 0.
std::uint64_t Bytes2Dword(const unsigned char* bytes, int length);
std::uint64_t Bytes2LongDword(const unsigned char* bytes, int length);
void Dword2Bytes(std::uint32_t value, unsigned char* out);
void LongDword2Bytes(std::uint64_t value, unsigned char* out);
// Skips leading zero bytes; null input returns null and stores 0.
const unsigned char* NormalizeInt(const unsigned char* bytes, std::size_t length, std::size_t* remaining);
unsigned char* NormalizeInt(unsigned char* bytes, std::size_t length, std::size_t* remaining);

// Fixed-width decimal fields, neither validated nor NUL-terminated.
int Dec2Byte(const char* twoDigits);
void Byte2Dec(int value, char* out);
unsigned int Dec2Dword(const char* fourDigits);
void Dword2Dec(unsigned int value, char* out);

// Upper-case hexadecimal, `separator` (may be null) between bytes, no terminating
// zero; returns the text length (0 for no bytes). A null `out` only measures.
int Bin2Hex(const unsigned char* bytes, int length, char* out, const char* separator);
// 0 to 15 for a hexadecimal digit, -1 otherwise.
int hex2char(char c);
// Bytes of a hexadecimal text with optional white space between bytes. Returns the
// byte count, minus the count needed when `out` is too small, or INT32_MIN for a
// character that is neither a digit nor white space.
int Hex2Bin(const char* text, int length, unsigned char* out, int capacity);

bool IsLeapYear(int year);
int GetDaysInMonth(int year, int month);
// YYYYMMDD[HH[MM[SS[xx]]]] without separators.
bool IsDateValid(const char* text, int length);

#endif
