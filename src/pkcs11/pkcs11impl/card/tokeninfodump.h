// Text of a PKCS#15 application's TokenInfo for the card manager's log, and
// the small number, byte and bit-string formatters it is made of.
#ifndef PKCS11IMPL_TOKENINFODUMP_H
#define PKCS11IMPL_TOKENINFODUMP_H

#include <cstddef>
#include <string>

class ASNPkcs15TokenInfo;

// Appends the bytes as upper-case hex, `separator` (may be null) between bytes.
void binToHexStringAppend(std::string& out, const unsigned char* bytes, std::size_t length, const char* separator);
// An INTEGER's bytes as text: format 1 "%lu", 2 "0x%02lx", other "%lu (0x%02lx)";
// more than four significant bytes as "0x" and hex.
std::string integerToString(const unsigned char* bytes, std::size_t length, int format);
// A BIT STRING's contents (unused-bit count first) as text.
std::string bitStringToString(const unsigned char* bytes, std::size_t length);

std::string TokenInfoDump(const ASNPkcs15TokenInfo& info);

#endif
