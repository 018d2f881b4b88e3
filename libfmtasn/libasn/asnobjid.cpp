// OBJECT IDENTIFIER: octet operations, and the conversions to and from dotted
// text over unbounded arcs.
#define ASN_UNIT "libfmtasn/libasn/asnobjid"

#include "asnobjid.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "asnassert.h"
#include "lvalgebra.h"

namespace {

// Longest arc accepted in text and longest subidentifier converted to text.
// Real arcs are far shorter; the bound keeps the quadratic conversions cheap.
const std::size_t kMaxArcDigits = 2500;
// The longest accepted arc, 2500 decimal digits, needs 1187 octets (2500 * 3.3219 / 7 = 1186.4),
// so whatever parseArc() accepts also converts back to text.
const std::size_t kMaxSubidOctets = 1200;

// Minimal base-128 encoding of an arc, continuation bit on all octets but the last.
void encodeArc(LvN v, std::vector<unsigned char>& out)
{
    unsigned char digits[kMaxArcDigits];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<unsigned char>((v % 128u).asUI() & 0x7F);
        v /= 128u;
    } while (v != 0u && n < sizeof digits);
    // n is already decremented inside the body, so index 0, the least significant group and the
    // last octet written, is the one without the continuation bit. 840 = 6 * 128 + 72 gives the
    // groups 0x48, 0x06 and goes out as 0x86 0x48.
    while (n-- > 0)
        out.push_back(static_cast<unsigned char>(digits[n] | (n != 0 ? 0x80 : 0)));
}

std::string decimalText(const LvN& v)
{
    LvConvASCII text = v;
    const char* p = text;
    return p != nullptr ? std::string(p) : std::string();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Parses a digit run at text[pos]; false for no digit or an over-long arc.
bool parseArc(const char* text, std::size_t& pos, LvN& arc, std::string& digits)
{
    std::size_t start = pos;
    while (isDigit(text[pos]))
        ++pos;
    if (pos == start || pos - start > kMaxArcDigits)
        return false;
    digits.assign(text + start, pos - start);
    arc = 0u;
    for (std::size_t i = start; i < pos; ++i) {
        arc *= 10u;
        arc += static_cast<unsigned int>(text[i] - '0');
    }
    return true;
}

// Value of a short decimal run without its leading zeros, or -1 when it is long.
long smallValue(const std::string& digits)
{
    std::size_t i = 0;
    // The last digit is kept even when it is 0, so "000" gives 0 and not an empty string, on which
    // std::stol would throw.
    while (i + 1 < digits.size() && digits[i] == '0')
        ++i;
    // Six digits fit any long, so std::stol cannot overflow. Callers refuse the -1 as out of
    // range.
    if (digits.size() - i > 6)
        return -1;
    return std::stol(digits.substr(i));
}

// Arcs of at most 18 digits stay below 2^63: such texts (all real ones) are
// converted in machine words, with the same checks as the general way.
const std::size_t kShortArcDigits = 18;

bool shortArcsOnly(const char* text)
{
    std::size_t run = 0;
    for (const char* p = text; *p != 0; ++p) {
        // A separator restarts the count, so a long text made of short arcs still takes the fast
        // way.
        run = isDigit(*p) ? run + 1 : 0;
        if (run > kShortArcDigits)
            return false;
    }
    return true;
}

// Sets no bound of its own on the digits: it relies on shortArcsOnly() having passed the text, or
// arc would wrap around.
bool parseShortArc(const char* text, std::size_t& pos, std::uint64_t& arc)
{
    const std::size_t start = pos;
    arc = 0;
    while (isDigit(text[pos]))
        arc = arc * 10 + static_cast<std::uint64_t>(text[pos++] - '0');
    return pos != start;
}

void encodeShortArc(std::uint64_t v, std::vector<unsigned char>& out)
{
    // Ten groups of 7 bits are enough for any 64-bit value.
    unsigned char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0)
        out.push_back(static_cast<unsigned char>(digits[n] | (n != 0 ? 0x80 : 0)));
}

// Returns the empty out for a refused text, and enc only once the whole text has been parsed, so a
// partial encoding never gets out. For "1.2.840" the first two arcs merge into 40 * 1 + 2 = 42
// (0x2A), and 840 adds 0x86 0x48.
std::vector<unsigned char> shortTextToBin(const char* text, const char* seps)
{
    std::vector<unsigned char> out;
    std::size_t pos = 0;
    std::uint64_t first = 0, second = 0;
    if (!parseShortArc(text, pos, first))
        return out;
    const char sep = text[pos];
    // strchr also finds the terminating zero, so the end of the text has to be ruled out first. A
    // text of a single arc is refused here.
    if (sep == 0 || std::strchr(seps, sep) == nullptr)
        return out;
    ++pos;
    if (!parseShortArc(text, pos, second))
        return out;
    // Under first arcs 0 and 1 the second arc stops at 39, or the merged value would be ambiguous:
    // 1.40 would give 80, the same as 2.0.
    if (first > 2 || (first < 2 && second > 39))
        return out;
    std::vector<unsigned char> enc;
    enc.reserve(std::strlen(text));
    encodeShortArc(second + 40 * first, enc);
    while (text[pos] != 0) {
        // The separator found after the first arc binds the rest: with the default set "1.2 840"
        // is refused. A trailing separator fails as well, because the parse after it finds no
        // digit.
        if (text[pos] != sep)
            return out;
        ++pos;
        std::uint64_t arc = 0;
        if (!parseShortArc(text, pos, arc))
            return out;
        encodeShortArc(arc, enc);
    }
    return enc;
}

}  // namespace

long getOidNumberCount(const unsigned char* octets, unsigned long count)
{
    if (octets == nullptr || count == 0)
        return 0;
    // The last subidentifier is cut off, so there is no meaningful count.
    if (octets[count - 1] & 0x80)
        return -1;
    long n = 0;
    for (unsigned long i = 0; i < count; ++i)
        if (!(octets[i] & 0x80))
            ++n;
    // The first subidentifier carries two arcs: 2A 86 48 has two octets without the bit and counts
    // as 3 arcs (1.2.840).
    return n + 1;
}

std::vector<unsigned char> ASNobjectId::convertOidTextToBin(const char* text, const char* separators)
{
    std::vector<unsigned char> out;
    if (text == nullptr)
        return out;
    const char* seps = separators != nullptr ? separators : "., ";
    if (shortArcsOnly(text))
        return shortTextToBin(text, seps);
    std::size_t pos = 0;
    LvN first, second;
    std::string d1, d2;
    if (!parseArc(text, pos, first, d1))
        return out;
    char sep = text[pos];
    if (sep == 0 || std::strchr(seps, sep) == nullptr)
        return out;
    ++pos;
    if (!parseArc(text, pos, second, d2))
        return out;
    long a1 = smallValue(d1);
    // The -1 that smallValue() gives for a long run falls out of the range here too. Leading zeros
    // do no harm: "01" counts as 1.
    if (a1 < 0 || a1 > 2)
        return out;
    if (a1 < 2) {
        long a2 = smallValue(d2);
        if (a2 < 0 || a2 > 39)
            return out;
    }
    std::vector<unsigned char> enc;
    LvN subid = second;
    subid += static_cast<unsigned int>(40 * a1);
    encodeArc(subid, enc);
    while (text[pos] != 0) {
        if (text[pos] != sep)
            return out;
        ++pos;
        LvN arc;
        std::string d;
        if (!parseArc(text, pos, arc, d))
            return out;
        encodeArc(arc, enc);
    }
    return enc;
}

std::string ASNobjectId::convertOidBinToText(const char* octets, unsigned long count, const char* separators)
{
    std::string out;
    if (octets == nullptr || count == 0)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(octets);
    // Malformed encodings give no text: an incomplete last subidentifier, a
    // redundant leading 0x80 octet, a subidentifier beyond the converted size.
    if (p[count - 1] & 0x80)
        return out;
    char sep = (separators != nullptr && separators[0] != 0) ? separators[0] : '.';
    // The first octet alone settles the first arc: 0 to 39 means 0, 40 to 79 means 1, and anything
    // higher, including an octet with the continuation bit, means 2.
    unsigned firstArc = p[0] >= 80 ? 2 : p[0] / 40;
    out = std::to_string(firstArc);
    bool firstSubid = true;
    unsigned long i = 0;
    while (i < count) {
        if (p[i] == 0x80)
            return std::string();
        unsigned long start = i;
        // Stops on the octet without the continuation bit. The check of the last octet above
        // guarantees that there is one, so i never passes count.
        while (i < count && (p[i] & 0x80))
            ++i;
        ++i;
        if (i - start > kMaxSubidOctets)
            return std::string();
        LvN v;
        for (unsigned long k = start; k < i; ++k) {
            v *= 128u;
            v += static_cast<unsigned int>(p[k] & 0x7F);
        }
        if (firstSubid) {
            // Only the first subidentifier gives up 40 * firstArc: 42 becomes 2 after the "1". The
            // test keeps the subtraction from going below zero.
            if (v < 40 * firstArc)
                return std::string();
            v -= 40 * firstArc;
            firstSubid = false;
        }
        out.push_back(sep);
        out += decimalText(v);
    }
    return out;
}

// ---------------------------------------------------------------------------

ASNobjectId::ASNobjectId(unsigned char t) : ASNobject((t & 0xC0) ? t : 0x06), memory(nullptr), length(0) {}

// The delegated constructor has completed when the body throws, so the destructor still runs. A
// refused text and a failed allocation both surface as std::bad_alloc.
ASNobjectId::ASNobjectId(const char* text) : ASNobjectId(static_cast<unsigned char>(0))
{
    if (build(text, nullptr) != 1)
        throw std::bad_alloc();
}

ASNobjectId::ASNobjectId(const ASNobjectId& other) : ASNobject(other.tag), memory(nullptr), length(0)
{
    // The copy owns its octets even when other reads them from its kept encoding. With the CONST
    // bit set, getMemory() would ignore memory.
    flags = 0;
    if (other.length > 0) {
        memory = new unsigned char[other.length];
        std::memcpy(memory, other.getMemory(), other.length);
        length = other.length;
    }
}

ASNobjectId::~ASNobjectId() { release(); }

void ASNobjectId::release()
{
    // The size is handed over together with the memory, so length must still match the allocation
    // here and is reset only afterwards.
    if (memory != nullptr)
        safe_free(reinterpret_cast<char*>(memory), static_cast<unsigned long>(length));
    memory = nullptr;
    length = 0;
}

void ASNobjectId::clean()
{
    // Under the CONST bit the octets belong to the kept encoding, so only the fields are reset.
    if (flags & ASN_FLAG_CONST) {
        memory = nullptr;
        length = 0;
        return;
    }
    release();
}

const unsigned char* ASNobjectId::getMemory() const
{
    // Code that needs the octets has to come through here, because memory is null in a value read
    // with the CONST bit.
    if (flags & ASN_FLAG_CONST)
        return length > 0 ? reinterpret_cast<const unsigned char*>(keptContents()) : nullptr;
    return memory;
}

long ASNobjectId::read_contents(GenericFile* file, long len)
{
    // An OBJECT IDENTIFIER has at least one subidentifier, so empty contents are refused.
    if (len < 1)
        return EASN_NOMATCH;
    clean();
    const unsigned char* p = nullptr;
    if (flags & ASN_FLAG_CONST) {
        // The contents stay in the kept encoding; only the file position moves over them.
        if (file->set_pos(file->get_pos() + len) != 0)
            return EASN_NOMATCH;
        // Must be set before getMemory(), which returns null under the CONST bit while length is
        // 0.
        length = len;
        p = getMemory();
    } else {
        char* buf = nullptr;
        int r = asnReadAlloc(file, len, 0, &buf);
        if (r != 1)
            return r;
        memory = reinterpret_cast<unsigned char*>(buf);
        length = len;
        p = memory;
    }
    if (p == nullptr || getOidNumberCount(p, static_cast<unsigned long>(len)) < 0)
        return EASN_NOMATCH;
    // A subidentifier never starts with 0x80 (X.690 8.19.2).
    bool atStart = true;
    for (long i = 0; i < len; ++i) {
        // atStart marks the first octet of each subidentifier: 2A 80 01 is refused, while 2A 81 80
        // 01 passes because its 0x80 stands in the middle.
        if (atStart && p[i] == 0x80)
            return EASN_NOMATCH;
        atStart = !(p[i] & 0x80);
    }
    return 1;
}

long ASNobjectId::write_contents(GenericFile* file) const
{
    if (length == 0)
        return 1;
    const unsigned char* p = getMemory();
    if (p == nullptr || file->write(static_cast<std::uint64_t>(length), p) != 0)
        return EASN_FILE;
    return 1;
}

void ASNobjectId::digestOfBody(LvHash* hash) const
{
    updateDigest(reinterpret_cast<const char*>(getMemory()), length, hash);
}

void ASNobjectId::fillDebugValue()
{
    std::string s;
    convToString(s, nullptr);
    debugValue = s;
}

int ASNobjectId::build(const char* text, const char* separators)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    if (text == nullptr)
        return 0;
    // The old value goes before the text is checked, so a refused text leaves the object empty.
    clean();
    std::vector<unsigned char> enc = convertOidTextToBin(text, separators);
    if (enc.empty())
        return 0;
    memory = new (std::nothrow) unsigned char[enc.size()];
    if (memory == nullptr)
        return 0;
    std::memcpy(memory, enc.data(), enc.size());
    length = static_cast<long>(enc.size());
    return 1;
}

int ASNobjectId::build(const unsigned char* octets, long count)
{
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    if (count <= 0 || getOidNumberCount(octets, static_cast<unsigned long>(count)) < 1)
        return 0;
    unsigned char* buf = new (std::nothrow) unsigned char[count];
    if (buf == nullptr)
        return 0;
    // Unlike in the text form, clean() comes after the checks and the copy. A refusal keeps the
    // old value, and octets may point into this object's own memory.
    std::memcpy(buf, octets, count);
    clean();
    memory = buf;
    length = count;
    return 1;
}

ASNobjectId& ASNobjectId::operator=(const char* text)
{
    if (build(text, nullptr) != 1)
        throw std::bad_alloc();
    return *this;
}

ASNobjectId& ASNobjectId::operator=(const ASNobjectId& other)
{
    if (this == &other)
        return *this;
    ASN_ASSERT(! ( flags & ASN_FLAG_CONST ));
    if (other.length == 0) {
        clean();
        return *this;
    }
    // Allocated before clean(), so the old value survives if new throws.
    unsigned char* buf = new unsigned char[other.length];
    std::memcpy(buf, other.getMemory(), other.length);
    clean();
    memory = buf;
    length = other.length;
    return *this;
}

bool ASNobjectId::operator==(const ASNobjectId& other) const
{
    if (length != other.length)
        return false;
    // Two empty values are equal without memcmp being given their null pointers.
    return length == 0 || std::memcmp(getMemory(), other.getMemory(), length) == 0;
}

#if defined(SUITE_MODULE_BUILD)
bool ASNobjectId::operator<(const ASNobjectId& other) const
{
    if (length != other.length)
        return length < other.length;
    return length != 0 && std::memcmp(getMemory(), other.getMemory(), length) < 0;
}
#endif

bool ASNobjectId::operator==(const char* text) const
{
    if (text == nullptr)
        return false;
    // The encodings are compared, so the spelling of the text does not matter: "01.2" equals
    // "1.2".
    std::vector<unsigned char> enc = convertOidTextToBin(text, nullptr);
    if (enc.empty())
        return false;
    return static_cast<long>(enc.size()) == length && std::memcmp(enc.data(), getMemory(), length) == 0;
}

bool ASNobjectId::operator!=(const char* text) const
{
    // A null text is neither equal nor unequal, whereas a refused text is unequal to every value.
    if (text == nullptr)
        return false;
    return !(*this == text);
}

long ASNobjectId::getNumberCount() const
{
    return getOidNumberCount(getMemory(), static_cast<unsigned long>(length));
}

// Returns the number of characters written, or the negated size needed when out is null or too
// small. A first call with null thus asks for the size: "1.2.840" with its final NUL gives -8.
long ASNobjectId::convToString(char* out, long size, bool withNul, const char* separators) const
{
    std::string s = convertOidBinToText(reinterpret_cast<const char*>(getMemory()),
                                        static_cast<unsigned long>(lenOfBody()), separators);
    long n = static_cast<long>(s.size()) + (withNul ? 1 : 0);
    if (out == nullptr || size < n)
        return -n;
    std::memcpy(out, s.c_str(), static_cast<std::size_t>(n));
    return n;
}

bool ASNobjectId::convToString(std::string& out, const char* separators) const
{
    out = convertOidBinToText(reinterpret_cast<const char*>(getMemory()),
                              static_cast<unsigned long>(lenOfBody()), separators);
    // False for an empty value as well as for a malformed one.
    return !out.empty();
}
