// Helpers shared by the ASN.1 tests: hexadecimal fixtures and memory streams.
#ifndef ASN_TESTUTIL_H
#define ASN_TESTUTIL_H

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"

// Pairs hex digits into octets, ignoring whitespace even inside a pair. Digits are not validated,
// so fixtures must hold nothing but hex digits and whitespace.
inline std::vector<char> hexBytes(const std::string& text)
{
    std::vector<char> out;
    // The pending high digit, or -1 when the next digit starts a new octet. For "F8", 15 waits
    // here and 15 * 16 + 8 gives 248.
    int hi = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<char>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline std::string toHex(const void* p, std::size_t n)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    // Read as unsigned, since a negative char would index outside the digit table.
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

inline std::string toHex(const std::vector<char>& v) { return toHex(v.data(), v.size()); }

// Normalised hex of a text fixture ("30 03 02 01 05").
inline std::string normHex(const std::string& text) { return toHex(hexBytes(text)); }

// Writes a value and answers the octets as hex.
inline std::string encodeHex(const ASNobject& o)
{
    MemFile m;
    long r = o.write(&m);
    // The failure comes back as text, so a comparison with expected hex fails and shows the result
    // code.
    if (r <= 0)
        return "write failed " + std::to_string(r);
    return toHex(m.pBuf, static_cast<std::size_t>(m.len));
}

inline std::vector<char> encode(const ASNobject& o)
{
    MemFile m;
    long r = o.write(&m);
    if (r <= 0)
        return {};
    return std::vector<char>(m.pBuf, m.pBuf + m.len);
}

// Reads from a view of the fixture octets.
inline long readHex(ASNobject& o, const std::vector<char>& bytes, long maxLen, unsigned char readFlags)
{
    // The octets stay the caller's: a value read with ASN_FLAG_CONST may go on referring to them,
    // so bytes has to outlive it.
    MemFile m(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), 0, 0);
    return o.read(&m, maxLen, readFlags);
}

#endif
