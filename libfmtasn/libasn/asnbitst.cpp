// BIT STRING contents, named bits and bit access.
#define ASN_UNIT "libfmtasn/libasn/asnbitst"

#include "asnbitst.h"

#include <cstring>
#include <new>

#include "asnassert.h"

namespace {

unsigned char reverseBits(unsigned char b)
{
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

int trailingZeroBits(unsigned char b)
{
    if (b == 0)
        return 0;
    int n = 0;
    while (!(b & 1)) {
        b >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

ASNbitstr::ASNbitstr(unsigned char t) : ASNobject((t & 0xC0) ? t : 0x03), length(0), memory(nullptr) {}

ASNbitstr::~ASNbitstr() { release(); }

void ASNbitstr::release()
{
    if (memory != nullptr)
        safe_free(memory, static_cast<unsigned long>(length));
    memory = nullptr;
    length = 0;
}

void ASNbitstr::clean()
{
    if (flags & ASN_FLAG_CONST)
        return;
    release();
}

const char* ASNbitstr::getMemory() const
{
    if (flags & ASN_FLAG_CONST)
        return length > 0 ? keptContents() : nullptr;
    return memory;
}

long ASNbitstr::read_contents(GenericFile* file, long len)
{
    // The same checks hold whether the contents are kept in place or copied:
    // contents present, at most 7 unused bits, none without bit octets.
    if (flags & ASN_FLAG_CONST) {
        memory = nullptr;
        length = 0;
        if (len < 1)
            return EASN_NOMATCH;
        unsigned char unused = 0;
        unsigned long got = 0;
        int r = asnReadFully(file, 1, &unused, &got);
        if (r != 1)
            return r;
        if (unused > 7 || (len == 1 && unused != 0))
            return EASN_NOMATCH;
        if (file->set_pos(file->get_pos() + len - 1) != 0)
            return EASN_NOMATCH;
        length = len;
        return 1;
    }
    clean();
    if (len < 1)
        return EASN_NOMATCH;
    char* buf = nullptr;
    int r = asnReadAlloc(file, len, 0, &buf);
    if (r != 1)
        return r;
    unsigned char unused = static_cast<unsigned char>(buf[0]);
    memory = buf;
    length = len;
    if (unused > 7 || (len == 1 && unused != 0))
        return EASN_NOMATCH;
    return 1;
}

long ASNbitstr::write_contents(GenericFile* file) const
{
    if (length == 0) {
        static const char zero = 0;
        return file->write(1, &zero) == 0 ? 1 : EASN_FILE;
    }
    const char* p = getMemory();
    if (p == nullptr || file->write(static_cast<std::uint64_t>(length), p) != 0)
        return EASN_FILE;
    return 1;
}

void ASNbitstr::digestOfBody(LvHash* hash) const
{
    if (length == 0) {
        static const char zero = 0;
        updateDigest(&zero, 1, hash);
        return;
    }
    updateDigest(getMemory(), length, hash);
}

int ASNbitstr::build(const char* bits, long count, int unused)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    if (unused < 0 || unused > 7 || count < 0)
        return 0;
    clean();
    if (count == 0)
        return 1;
    char* buf = new (std::nothrow) char[count + 1];
    if (buf == nullptr)
        return 0;
    buf[0] = static_cast<char>(unused);
    std::memcpy(buf + 1, bits, count);
    buf[count] = static_cast<char>(static_cast<unsigned char>(buf[count]) & (0xFF << unused));
    memory = buf;
    length = count + 1;
    return 1;
}

int ASNbitstr::build(int bitCount)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    clean();
    if (bitCount <= 0)
        return 1;
    long octets = (static_cast<long>(bitCount) + 7) / 8;
    char* buf = new (std::nothrow) char[octets + 1];
    if (buf == nullptr)
        return 0;
    std::memset(buf, 0, octets + 1);
    buf[0] = static_cast<char>((8 - bitCount % 8) % 8);
    memory = buf;
    length = octets + 1;
    return 1;
}

int ASNbitstr::build(unsigned long namedBits)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    clean();
    unsigned long v = namedBits & 0xFFFFFFFFUL;
    int n = 0;
    for (int k = 0; k < 4; ++k)
        if ((v >> (8 * k)) & 0xFF)
            n = k + 1;
    char* buf = new (std::nothrow) char[n + 1];
    if (buf == nullptr)
        return 0;
    buf[0] = 0;
    for (int k = 0; k < n; ++k)
        buf[k + 1] = static_cast<char>(reverseBits(static_cast<unsigned char>((v >> (8 * k)) & 0xFF)));
    if (n > 0)
        buf[0] = static_cast<char>(trailingZeroBits(static_cast<unsigned char>(buf[n])));
    memory = buf;
    length = n + 1;
    return 1;
}

int ASNbitstr::build(const ASNobject& inner)
{
    long n = inner.getLength();
    if (n <= 0 || n > 0x0FFFFFFF || build(static_cast<int>(n * 8)) != 1)
        return 0;
    MemFile m(memory + 1, n, 0, 0);
    return inner.write(&m) > 0 ? 1 : 0;
}

void ASNbitstr::setBit(long pos, int value)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    ASN_ASSERT(pos >= 0);
    ASN_ASSERT(pos < ( length - 1 ) * 8);
    unsigned char mask = static_cast<unsigned char>(0x80 >> (pos % 8));
    unsigned char& b = reinterpret_cast<unsigned char&>(memory[1 + pos / 8]);
    if (value)
        b |= mask;
    else
        b &= static_cast<unsigned char>(~mask);
}

void ASNbitstr::normalize()
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    ASN_ASSERT(memory != NULL);
    ASN_ASSERT(length > 0);
    long n = length;
    while (n > 1 && memory[n - 1] == 0)
        --n;
    unsigned char unused = n > 1 ? static_cast<unsigned char>(trailingZeroBits(static_cast<unsigned char>(memory[n - 1]))) : 0;
    if (n != length) {
        char* buf = new char[n];
        std::memcpy(buf, memory, n);
        safe_free(memory, static_cast<unsigned long>(length));
        memory = buf;
        length = n;
    }
    memory[0] = static_cast<char>(unused);
}

long ASNbitstr::getBitCount() const
{
    if (length <= 0)
        return 0;
    const char* p = getMemory();
    return 8 * (length - 1) - static_cast<unsigned char>(p[0]);
}

int ASNbitstr::operator[](long pos) const
{
    ASN_ASSERT(pos >= 0);
    if (pos >= getBitCount())
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(getMemory());
    return (p[1 + pos / 8] & (0x80 >> (pos % 8))) ? 1 : 0;
}

int ASNbitstr::getBitFlags() const
{
    if (length <= 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(getMemory());
    unsigned long v = 0;
    for (long k = 0; k < 4 && k < length - 1; ++k)
        v |= static_cast<unsigned long>(reverseBits(p[1 + k])) << (8 * k);
    long bits = getBitCount();
    if (bits < 32)
        v &= (1UL << bits) - 1;
    return static_cast<int>(static_cast<unsigned int>(v));
}

bool ASNbitstr::operator==(const ASNbitstr& other) const
{
    const long n = getBitCount();
    if (n != other.getBitCount())
        return false;
    if (n <= 0)
        return true;
    // Whole octets at once, then the used bits of a partial last octet; the
    // unused bits never take part.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(getMemory()) + 1;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other.getMemory()) + 1;
    const long whole = n / 8;
    if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0)
        return false;
    const int rest = static_cast<int>(n % 8);
    if (rest == 0)
        return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF00u >> rest);
    return ((a[whole] ^ b[whole]) & mask) == 0;
}

ASNbitstr& ASNbitstr::operator=(const ASNbitstr& other)
{
    if (this == &other)
        return *this;
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    if (other.length <= 0) {
        clean();
        return *this;
    }
    const char* p = other.getMemory();
    if (build(p + 1, other.length - 1, static_cast<unsigned char>(p[0])) != 1)
        throw std::bad_alloc();
    return *this;
}
