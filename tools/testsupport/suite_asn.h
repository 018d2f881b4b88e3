// Test helpers over the ASN.1 object model: hexadecimal fixtures, a tiny DER
// builder, reading a value from a whole buffer, its encoding, and the octets
// an OCTET STRING holds. The byte container is a parameter where tests differ
// (std::vector<uint8_t> by default, std::vector<char> or std::string).
#ifndef TOOLS_TESTSUPPORT_SUITE_ASN_H
#define TOOLS_TESTSUPPORT_SUITE_ASN_H

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "asnocstr.h"

namespace suitetest {

using Bytes = std::vector<uint8_t>;

// The octets of hexadecimal text; other characters (spaces, colons, line
// breaks) are skipped and a last odd digit is dropped.
template <class B = Bytes>
B unhex(const std::string& h)
{
    B out;
    std::string d;
    for (char c : h)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            d += c;
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        out.push_back(static_cast<typename B::value_type>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return out;
}

// The octets as upper-case hexadecimal text without separators.
template <class B>
std::string hexOf(const B& bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (auto c : bytes) {
        const unsigned v = static_cast<unsigned char>(c);
        s += d[(v >> 4) & 15];
        s += d[v & 15];
    }
    return s;
}

// One element with the given identifier octet and a definite DER length.
template <class B>
B tlvOf(uint8_t tag, const B& content)
{
    using V = typename B::value_type;
    B out(1, static_cast<V>(tag));
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<V>(n));
    } else {
        B len;
        for (size_t v = n; v != 0; v >>= 8)
            len.insert(len.begin(), static_cast<V>(v & 0xFF));
        out.push_back(static_cast<V>(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes tlv(uint8_t tag, const Bytes& content) { return tlvOf(tag, content); }

template <class B>
B catOf(std::initializer_list<B> parts)
{
    B out;
    for (const B& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) { return catOf(parts); }

// The same in hexadecimal text: a TLV of tag `tagHex` around the hexadecimal
// contents `body`, its length computed, octets separated by spaces.
inline std::string tlvHex(const std::string& tagHex, const std::string& body)
{
    const std::size_t n = unhex(body).size();
    static const char d[] = "0123456789ABCDEF";
    auto octet = [&](std::size_t v) { return std::string{d[(v >> 4) & 15], d[v & 15]}; };
    std::string len = n < 128 ? octet(n) : n < 256 ? "81 " + octet(n) : "82 " + octet(n >> 8) + " " + octet(n);
    return tagHex + " " + len + " " + body;
}

// Reads the object from the whole buffer: the read result (octets used, or 0
// or less).
template <class B>
long readAll(ASNobject& obj, const B& der, unsigned char flags = 0)
{
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(der.data())), static_cast<long>(der.size()), 0, 0);
    return obj.read(&in, static_cast<long>(der.size()), flags);
}

// The default container also takes a braced list of octets.
inline long readAll(ASNobject& obj, const Bytes& der, unsigned char flags = 0)
{
    return readAll<Bytes>(obj, der, flags);
}

// The encoding, written into a buffer of the measured length; empty when the
// write fails.
template <class B = Bytes>
B encode(const ASNobject& obj)
{
    std::vector<char> v;
    if (obj.writeToVector(v) <= 0)
        return B();
    return B(v.begin(), v.end());
}

// The encoding written to a growing stream (no use of the measured length);
// empty when the write fails.
template <class B = Bytes>
B written(const ASNobject& obj)
{
    MemFile out;
    if (obj.write(&out) <= 0)
        return B();
    return B(out.pBuf, out.pBuf + out.len);
}

// The (joined) contents of an OCTET STRING.
template <class B = Bytes>
B octets(const ASNoctstr& o)
{
    const char* p = o.getMemory();
    const long n = o.getContentsLength();
    return p != nullptr && n > 0 ? B(p, p + n) : B();
}

} // namespace suitetest

#endif
