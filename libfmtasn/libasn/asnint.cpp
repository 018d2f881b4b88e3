// INTEGER and ENUMERATED conversions and builders.
#define ASN_UNIT "libfmtasn/libasn/asnint"

#include "asnint.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "StrUtils.h"
#include "asnassert.h"

ASNinteger::ASNinteger(unsigned char t) : ASNoctstr((t & 0xC0) ? t : 0x02)
{
    defaultTag = 0x02;
    // An INTEGER has no constructed form.
    flags &= ~ASN_FLAG_CONSTRUCTED;
}

ASNinteger::~ASNinteger() {}

ASNenum::ASNenum(unsigned char t) : ASNinteger((t & 0xC0) ? t : 0x0A)
{
    defaultTag = 0x0A;
    if (!(t & 0xC0))
        tag = 0x0A;
}

ASNenum::~ASNenum() {}

void ASNinteger::fillDebugValue() { debugValue = getHex(true); }

ASNinteger::operator unsigned long long() const
{
    std::size_t rest = 0;
    const unsigned char* p =
        NormalizeInt(reinterpret_cast<const unsigned char*>(getMemory()), static_cast<std::size_t>(length), &rest);
    if (rest > 8)
        throw std::overflow_error("ASNinteger overflow");
    unsigned long long v = 0;
    for (std::size_t i = 0; i < rest; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool ASNinteger::operator==(unsigned long long v) const
{
    std::size_t rest = 0;
    NormalizeInt(reinterpret_cast<const unsigned char*>(getMemory()), static_cast<std::size_t>(length), &rest);
    if (rest > 8)
        return false;
    return static_cast<unsigned long long>(*this) == v;
}

bool ASNinteger::operator==(int v) const
{
    if (v < 0)
        return false;
    return *this == static_cast<unsigned long long>(v);
}

int ASNinteger::significantBytes() const
{
    std::size_t rest = 0;
    NormalizeInt(reinterpret_cast<const unsigned char*>(getMemory()), static_cast<std::size_t>(length), &rest);
    return rest == 0 ? 1 : static_cast<int>(rest);
}

int ASNinteger::buildNonNegative(const unsigned char* bytes, unsigned long count)
{
    if (memory != nullptr || !segments.empty())
        clean();
    std::size_t rest = 0;
    const unsigned char* p = bytes != nullptr ? NormalizeInt(bytes, count, &rest) : nullptr;
    if (p == nullptr || rest == 0) {
        static const char zero = 0;
        return build(&zero, 1) == 1 ? 1 : 0;
    }
    if (p[0] & 0x80) {
        std::unique_ptr<char[]> tmp(new (std::nothrow) char[rest + 1]);
        if (!tmp)
            return 0;
        tmp[0] = 0;
        std::memcpy(tmp.get() + 1, p, rest);
        int r = build(tmp.get(), rest + 1);
        ZeroizeMemory(tmp.get(), rest + 1);
        return r == 1 ? 1 : 0;
    }
    return build(reinterpret_cast<const char*>(p), rest) == 1 ? 1 : 0;
}

ASNinteger& ASNinteger::operator=(unsigned long long v)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    unsigned char b[8];
    LongDword2Bytes(v, b);
    if (buildNonNegative(b, 8) != 1)
        throw std::bad_alloc();
    return *this;
}

ASNinteger& ASNinteger::operator=(const ASNinteger& other)
{
    if (this == &other)
        return *this;
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    if (other.length == 0) {
        build(nullptr, 0UL);
        return *this;
    }
    if (build(other.getMemory(), static_cast<unsigned long>(other.length)) != 1)
        throw std::bad_alloc();
    return *this;
}

int ASNinteger::buildHex(const char* text)
{
    if (text == nullptr)
        return 0;
    std::size_t n = std::strlen(text);
    if (n > 0x3FFFFFFF)
        return 0;
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[n / 2 + 2]);
    if (!buf)
        return 0;
    buf[0] = 0;
    int count = Hex2Bin(text, static_cast<int>(n), buf.get() + 1, static_cast<int>(n / 2 + 1));
    if (count <= 0)
        return 0;
    const unsigned char* start = buf.get() + 1;
    if (start[0] & 0x80) {
        start = buf.get();
        ++count;
    }
    return build(reinterpret_cast<const char*>(start), static_cast<unsigned long>(count)) == 1 ? 1 : 0;
}

int ASNinteger::getHex(char* out, long size, bool skipLeadingZeros) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(getMemory());
    std::size_t n = static_cast<std::size_t>(length);
    if (skipLeadingZeros)
        p = NormalizeInt(p, n, &n);
    if (n == 0 || p == nullptr) {
        if (size < 2)
            return 0;
        out[0] = '0';
        out[1] = 0;
        return 1;
    }
    if (size < 0 || static_cast<std::size_t>(size) < 2 * n + 1)
        return 0;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0x0F];
    }
    out[2 * n] = 0;
    return 1;
}

std::string ASNinteger::getHex(bool skipLeadingZeros) const
{
    if (length == 0)
        return "empty";
    std::string s(static_cast<std::size_t>(2 * length + 1), '\0');
    if (getHex(&s[0], 2 * length + 1, skipLeadingZeros) != 1)
        throw std::runtime_error("getHex failed");
    s.resize(std::strlen(s.c_str()));
    return s;
}
