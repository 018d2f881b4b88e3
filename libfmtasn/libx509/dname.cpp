// DistinguishedName: parsing under the DN parse flag word, the RFC 2253 form,
// rendering under the DN text flag word, lookups and comparisons.
#include "dname.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

int resolveLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

struct SepRow {
    unsigned long bits;
    const char* sep;
};

// RDN separators (bits 0x3C0000).
const char* rdnSeparator(unsigned long flags, bool* slash)
{
    *slash = false;
    switch (flags & 0x3C0000UL) {
    case 0x40000: return " ";
    case 0x80000: return "\n";
    case 0xC0000: return "\n";
    case 0x140000: return ", ";
    case 0x180000: return ",\n";
    case 0x200000: return ";";
    case 0x240000: return "; ";
    case 0x280000: return ";\n";
    case 0x300000: *slash = true; return "/";
    case 0x340000: *slash = true; return " /";
    case 0x380000: *slash = true; return "\n/";
    default: return ",";
    }
}

// Separators between the attributes of one RDN (bits 0x3C40000).
const char* multiSeparator(unsigned long flags, const char* rdnSep)
{
    static const SepRow rows[] = {
        {0x400000, "+"},      {0x440000, " + "},     {0x800000, ","},     {0x840000, ", "},
        {0xC00000, ";"},      {0xC40000, "; "},      {0x1000000, "|"},    {0x1040000, " | "},
        {0x1400000, "/"},     {0x1440000, " /"},     {0x2000000, "\n"},   {0x2400000, "+\n"},
        {0x2800000, ",\n"},   {0x2C00000, ";\n"},    {0x3000000, "|\n"},  {0x3400000, "\n/"},
    };
    const unsigned long bits = flags & 0x3C40000UL;
    for (const SepRow& r : rows)
        if (r.bits == bits)
            return r.sep;
    return rdnSep;
}

// Value text separator bits of the component field (bits 0x1C040000).
unsigned long componentBits(unsigned long flags)
{
    static const struct {
        unsigned long bits;
        unsigned long value;
    } rows[] = {
        {0x4000000, 0x40000},   {0x4040000, 0x840000}, {0x8000000, 0x80000},   {0x8040000, 0x880000},
        {0xC000000, 0x200000},  {0xC040000, 0xA00000}, {0x10000000, 0x1000000}, {0x14000000, 0x1040000},
        {0x18000000, 0x400000}, {0x18040000, 0xC00000}, {0x1C000000, 0x1FC0000},
    };
    const unsigned long bits = flags & 0x1C040000UL;
    for (const auto& r : rows)
        if (r.bits == bits)
            return r.value;
    return 0;
}

int emit(const std::string& s, char* buf, unsigned size, bool nul)
{
    if (s.size() > static_cast<std::size_t>(INT_MAX - 1))
        return INT_MIN + 1;
    const int n = static_cast<int>(s.size());
    if (buf == nullptr)
        return n;
    if (size < static_cast<unsigned>(n) + (nul ? 1u : 0u))
        return -n;
    std::memcpy(buf, s.data(), s.size());
    if (nul)
        buf[n] = 0;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- construction

DistinguishedName::DistinguishedName(unsigned char t, const char* text, int length, bool utf8Only, bool reverse)
    : ASNsequenceList<RDname>(t)
{
    if (t & 0xC0)
        tag = static_cast<unsigned char>(t | 0x20);
    const int n = resolveLength(text, length);
    if (text != nullptr && n > 0 &&
        !build(text, n, (utf8Only ? 0x20000000UL : 0) | (reverse ? 0x80000000UL : 0)))
        throw std::invalid_argument("DistinguishedName( tag, dnText ): Unconvertable DN text: " +
                                    std::string(text, static_cast<std::size_t>(n)));
}

DistinguishedName::DistinguishedName(const char* text, int length, bool utf8Only, bool reverse)
    : ASNsequenceList<RDname>(0x30)
{
    const int n = resolveLength(text, length);
    if (text != nullptr && n > 0 &&
        !build(text, n, (utf8Only ? 0x20000000UL : 0) | (reverse ? 0x80000000UL : 0)))
        throw std::invalid_argument("DistinguishedName( dnText ): Unconvertable DN text: " +
                                    std::string(text, static_cast<std::size_t>(n)));
}

DistinguishedName::DistinguishedName(const DistinguishedName& other) : DistinguishedName(other.tag) { assign(other); }

DistinguishedName::~DistinguishedName() = default;

DistinguishedName& DistinguishedName::assign(const DistinguishedName& other)
{
    ASNsequenceList<RDname>::operator=(other);
    return *this;
}

DistinguishedName& DistinguishedName::operator=(const DistinguishedName& other) { return assign(other); }

void DistinguishedName::fillDebugValue() { debugValue = toString(RFC2253_FLAGS); }

RDname* DistinguishedName::appendRdn()
{
    RDname* r = AddNewTail();
    if (r != nullptr)
        r->tag = 0x31;
    return r;
}

// ---------------------------------------------------------------- parsing

unsigned long DistinguishedName::rdnFlags(unsigned long f)
{
    unsigned long r = 0;
    if (f & 0x1)
        r |= 0x10;
    if (f & 0x2)
        r |= 0x20 | 0x40;
    if (f & 0x4)
        r |= 0x80;
    if (f & 0x8)
        r |= 0x100;
    if (f & 0x10)
        r |= 0x200;
    if (f & 0x20)
        r |= (f & 0x40) ? 0x1000 : (0x400 | 0x1000);
    if (f & 0x80)
        r |= 0x4000;
    if (!(f & 0x100))
        r |= 0x2000;
    static const struct {
        unsigned long dn, rdn;
    } map[] = {
        {0x20000, 0x100000},   {0x40000, 0x40000},     {0x80000, 0x80000},     {0x100000, 0x400000},
        {0x200000, 0x200000},  {0x400000, 0x10000000}, {0x800000, 0x8000000},  {0x1000000, 0x1000000},
        {0x2000000, 0x2000000}, {0x4000000, 0x4000000}, {0x8000000, 0x20000000}, {0x10000000, 0x40000000},
    };
    for (const auto& m : map)
        if (f & m.dn)
            r |= m.rdn;
    r |= (f & 0x40000000UL) ? 5 : 15;
    return r;
}

bool DistinguishedName::build(const char* text, int length, unsigned long flags)
{
    clean();
    const int n = resolveLength(text, length);
    if (n == 0)
        return true;
    char seps[8];
    int k = 0;
    if (flags & 0x800)
        seps[k++] = ',';
    if (flags & 0x1000)
        seps[k++] = ';';
    if (flags & 0x4000)
        seps[k++] = '\n';
    if (flags & 0x8000)
        seps[k++] = '|';
    if (flags & 0x2000)
        seps[k++] = '+';
    if (flags & 0x10000)
        seps[k++] = '/';
    seps[k] = 0;
    const unsigned long rf = rdnFlags(flags);
    const bool utf8Only = (flags & 0x20000000UL) != 0;
    const char* end = text + n;
    const char* pos = text;
    if ((flags & 0x10000) && *pos == '/') {
        ++pos;
        if (pos == end)
            return false;
    }
    while (pos < end) {
        const char* eq = static_cast<const char*>(std::memchr(pos, '=', static_cast<std::size_t>(end - pos)));
        if (eq == nullptr)
            return false;
        const char* rdnEnd = end;
        const char* next = end;
        if (k > 0) {
            // Each later '=' that counts is tried in turn; the last separator before
            // the first of them that has one ends this RDN.
            // Only the stretch since the previous '=' can hold a new separator; both
            // ends of it lie outside quotes, so it is searched on its own.
            const char* from = eq + 1;
            while (from < end) {
                const char* eq2 = AttributeValue::findNextUnescapedSeparator(from, static_cast<int>(end - from), "=");
                if (eq2 == nullptr)
                    break;
                const char* sep =
                    AttributeValue::findLastUnescapedSeparator(from, static_cast<int>(eq2 - from), seps);
                if (sep != nullptr) {
                    rdnEnd = sep;
                    next = sep + 1;
                    break;
                }
                from = eq2 + 1;
            }
        }
        RDname* rdn = appendRdn();
        if (rdn == nullptr || !rdn->build(pos, static_cast<int>(rdnEnd - pos), utf8Only, rf))
            return false;
        pos = next;
    }
    if (flags & 0x80000000UL)
        makeReverse();
    return true;
}

bool DistinguishedName::buildRfc2253(const char* text, int length, bool utf8Only)
{
    const int n = resolveLength(text, length);
    if (n == 0)
        return true;
    const char* end = text + n;
    const char* pos = text;
    for (;;) {
        const char* sep = AttributeValue::findNextUnescapedSeparator(pos, static_cast<int>(end - pos), ",;");
        const char* pieceEnd = sep != nullptr ? sep : end;
        RDname* rdn = appendRdn();
        if (rdn == nullptr || !rdn->buildRfc2253(pos, static_cast<int>(pieceEnd - pos), utf8Only))
            return false;
        if (sep == nullptr)
            break;
        pos = sep + 1;
    }
    makeReverse();
    return true;
}

bool DistinguishedName::build(const ASNobjectId& oid, const ASNany& value) { return addAttribute(oid, value) != nullptr; }

// ---------------------------------------------------------------- adding

AttributeValue* DistinguishedName::addAttribute(AttrType t, const char* text, int length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(t, text, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const ASNobjectId& oid, const char* text, int length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(oid, text, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const char* name, const char* text, int length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(name, text, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(AttrType t, unsigned long vt, const unsigned char* data,
                                                unsigned long length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(t, vt, data, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const ASNobjectId& oid, unsigned long vt, const unsigned char* data,
                                                unsigned long length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(oid, vt, data, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const char* name, unsigned long vt, const unsigned char* data,
                                                unsigned long length)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(name, vt, data, length) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(AttrType t, const ASNobject& value)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(t, value) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const ASNobjectId& oid, const ASNobject& value)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(oid, value) : nullptr;
}

AttributeValue* DistinguishedName::addAttribute(const char* name, const ASNobject& value)
{
    RDname* r = appendRdn();
    return r != nullptr ? r->addAttribute(name, value) : nullptr;
}

// ---------------------------------------------------------------- access

unsigned long DistinguishedName::getNumFields() const
{
    unsigned long n = 0;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        n += static_cast<unsigned long>(GetNext(p)->GetCount());
    return n;
}

const AttributeValue* DistinguishedName::getAttributeAtIndex(unsigned long index) const
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const RDname* r = GetNext(p);
        const unsigned long c = static_cast<unsigned long>(r->GetCount());
        if (index < c)
            return r->getAttributeAtIndex(static_cast<int>(index));
        index -= c;
    }
    return nullptr;
}

AttributeValue* DistinguishedName::getAttributeAtIndex(unsigned long index)
{
    return const_cast<AttributeValue*>(static_cast<const DistinguishedName*>(this)->getAttributeAtIndex(index));
}

const AttributeValue* DistinguishedName::getItem(int index) const
{
    return index < 0 ? nullptr : getAttributeAtIndex(static_cast<unsigned long>(index));
}

const AttributeValue* DistinguishedName::findAttribute(const ASNobjectId& oid, const AttributeValue* after) const
{
    __ListPosition* p = GetHeadPosition();
    if (after != nullptr) {
        // First the rest of the RDN that holds `after`, then the RDNs after it.
        while (p != nullptr) {
            const RDname* r = GetNext(p);
            if (r->PointerList::Find(const_cast<AttributeValue*>(after)) != nullptr) {
                if (const AttributeValue* a = r->findAttribute(oid, after))
                    return a;
                break;
            }
        }
        if (p == nullptr)
            return nullptr;
    }
    while (p != nullptr)
        if (const AttributeValue* a = GetNext(p)->findAttribute(oid, nullptr))
            return a;
    return nullptr;
}

AttributeValue* DistinguishedName::findAttribute(const ASNobjectId& oid, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const DistinguishedName*>(this)->findAttribute(oid, after));
}

const AttributeValue* DistinguishedName::findAttribute(AttrType t, const AttributeValue* after) const
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(t);
    return it != nullptr ? findAttribute(it->oid, after) : nullptr;
}

AttributeValue* DistinguishedName::findAttribute(AttrType t, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const DistinguishedName*>(this)->findAttribute(t, after));
}

const AttributeValue* DistinguishedName::findAttribute(const char* name, const AttributeValue* after) const
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    return it != nullptr ? findAttribute(it->oid, after) : nullptr;
}

AttributeValue* DistinguishedName::findAttribute(const char* name, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const DistinguishedName*>(this)->findAttribute(name, after));
}

bool DistinguishedName::findAttribute(const ASNobjectId& oid, ASNsequenceList<AttributeValue>& out) const
{
    out.clean();
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const AttributeValue* a = GetNext(p)->findAttribute(oid, nullptr);
        if (a == nullptr)
            continue;
        AttributeValue* c = out.AddNewTail();
        if (c == nullptr)
            return false;
        *c = *a;
    }
    return out.GetCount() > 0;
}

bool DistinguishedName::findAttribute(AttrType t, ASNsequenceList<AttributeValue>& out) const
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(t);
    if (it == nullptr) {
        out.clean();
        return false;
    }
    return findAttribute(it->oid, out);
}

bool DistinguishedName::findAttribute(const char* name, ASNsequenceList<AttributeValue>& out) const
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    if (it == nullptr) {
        out.clean();
        return false;
    }
    return findAttribute(it->oid, out);
}

// ---------------------------------------------------------------- rendering

std::string DistinguishedName::render(unsigned long flags) const
{
    const int kind = static_cast<int>(flags & 0xF);
    const bool reverse = (flags & 0x80000000UL) != 0;
    bool slash = false;
    const char* rdnSep = rdnSeparator(flags, &slash);
    const char* mvSep = multiSeparator(flags, rdnSep);
    const unsigned long vflags = (flags & 0x3FFF0UL) | componentBits(flags);

    std::vector<const RDname*> rdns;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        rdns.push_back(GetNext(p));
    if (reverse)
        std::reverse(rdns.begin(), rdns.end());

    std::size_t width = 0;
    if ((flags & 0x40000000UL) && kind != 15) {
        for (const RDname* r : rdns)
            for (__ListPosition* p = r->GetHeadPosition(); p != nullptr;) {
                std::string l;
                RDname::GetNext(p)->typeToString(l, kind);
                if (l.size() > width)
                    width = l.size();
            }
    }

    std::string s;
    bool firstOfText = true;
    for (const RDname* r : rdns) {
        std::vector<const AttributeValue*> attrs;
        for (__ListPosition* p = r->GetHeadPosition(); p != nullptr;)
            attrs.push_back(RDname::GetNext(p));
        if (reverse)
            std::reverse(attrs.begin(), attrs.end());
        bool firstOfRdn = true;
        for (const AttributeValue* a : attrs) {
            if (firstOfText) {
                if (slash)
                    s += '/';
            } else {
                s += firstOfRdn ? rdnSep : mvSep;
            }
            firstOfText = false;
            firstOfRdn = false;
            if (kind != 15) {
                std::string l;
                a->typeToString(l, kind);
                s += l;
                if (l.size() < width)
                    s.append(width - l.size(), ' ');
                s += (flags & 0x10000UL) ? " = " : "=";
            }
            std::string v;
            a->valueToString(v, vflags);
            s += v;
        }
    }
    return s;
}

int DistinguishedName::toString(char* buf, unsigned size, bool nul, unsigned long flags) const
{
    return emit(render(flags), buf, size, nul);
}

std::string DistinguishedName::toString(unsigned long flags) const { return render(flags); }

int DistinguishedName::toString(std::string& out, unsigned long flags) const
{
    out = render(flags);
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------- comparison

// Every relative name is normalised, also after one that cannot be: a
// malformed value stays as read and the others still compare by their rules.
bool DistinguishedName::normalize()
{
    bool all = true;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        all = GetNext(p)->normalize() && all;
    return all;
}

void DistinguishedName::makeReverse()
{
    std::vector<void*> items;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        items.push_back(GetNext(p));
    RemoveAll();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        PointerList::AddTail(*it);
}

namespace {

// Character strings that normalising turns into UTF8String with the same octets.
bool plainString(const ASNany& v)
{
    const unsigned char t = v.getTag();
    return t == 12 || t == 19 || t == 22 || t == 26;
}

bool sameOctets(const ASNany& a, const ASNany& b)
{
    const long n = a.lenOfBody();
    if (n != b.lenOfBody())
        return false;
    return n == 0 || (a.getMemory() != nullptr && b.getMemory() != nullptr &&
                      std::memcmp(a.getMemory(), b.getMemory(), static_cast<std::size_t>(n)) == 0);
}

// The comparison of names of equal length without the normalised copies, where
// it is sure: 1 equal, 0 unequal, -1 the long way decides. Names equal as
// read are equal (normalising is a function of the value). Names whose
// relative names hold one attribute each, all of them plain character
// strings, normalise to the same octets under UTF8String: they are equal
// exactly when types and octets are.
int quickCompare(const DistinguishedName& a, const DistinguishedName& b)
{
    bool asRead = true;
    bool plain = true;
    bool octetsEqual = true;
    for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr && q != nullptr;) {
        const RDname* x = DistinguishedName::GetNext(p);
        const RDname* y = DistinguishedName::GetNext(q);
        if (x->GetCount() != 1 || y->GetCount() != 1)
            return -1;
        const AttributeValue* u = RDname::GetAt(x->GetHeadPosition());
        const AttributeValue* v = RDname::GetAt(y->GetHeadPosition());
        const bool sameType = u->type == v->type;
        asRead = asRead && sameType && u->value == v->value;
        plain = plain && plainString(u->value) && plainString(v->value);
        octetsEqual = octetsEqual && sameType && sameOctets(u->value, v->value);
        if (!asRead && !plain)
            return -1;
    }
    if (asRead)
        return 1;
    return octetsEqual ? 1 : 0;
}

}  // namespace

bool DistinguishedName::operator==(const DistinguishedName& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    const int quick = quickCompare(*this, other);
    if (quick >= 0)
        return quick == 1;
    DistinguishedName a(*this), b(other);
    a.normalize();
    b.normalize();
    for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr && q != nullptr;)
        if (!(*GetNext(p) == *GetNext(q)))
            return false;
    return true;
}

bool DistinguishedName::compare(const DistinguishedName& other, int (*cmp)(const char*, int, const char*, int)) const
{
    if (GetCount() != other.GetCount())
        return false;
    DistinguishedName a(*this), b(other);
    a.normalize();
    b.normalize();
    for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr && q != nullptr;)
        if (!GetNext(p)->compare(*GetNext(q), cmp))
            return false;
    return true;
}

// ---------------------------------------------------------------- matching

namespace {

bool characterString(unsigned char tag)
{
    return tag == 12 || tag == 19 || tag == 20 || tag == 22 || tag == 26 || tag == 28 || tag == 30;
}

// Decodes the UTF-8 sequence at `in[i]` into `cp` and moves `i` past it:
// false for a malformed sequence.
bool decodeUtf8At(const char* in, std::size_t size, std::size_t& i, unsigned long& cp)
{
    const unsigned char b = static_cast<unsigned char>(in[i]);
    int extra = 0;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (static_cast<std::size_t>(extra) >= size - i)
        return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

void encodeUtf8(unsigned long cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Characters the mapping step removes (soft hyphen, joiners, variation
// selectors, byte order mark, controls other than white space).
bool mappedToNothing(unsigned long c)
{
    return c == 0xAD || c == 0x34F || c == 0x1806 || (c >= 0x180B && c <= 0x180E) || (c >= 0x200B && c <= 0x200D) ||
           c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c < 0x09 || (c >= 0x0E && c <= 0x1F) ||
           (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

bool mappedToSpace(unsigned long c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Case folding of the Latin, Greek and Cyrillic letters.
unsigned long foldCase(unsigned long c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) == 1 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2))
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// The prepared form of a UTF-8 string: mapped, case folded, without leading
// and trailing spaces and with every inner run of spaces as one. False for
// malformed UTF-8.
bool prepareString(const char* in, std::size_t size, std::string& out)
{
    out.clear();
    bool pendingSpace = false;
    for (std::size_t i = 0; i < size;) {
        unsigned long c = 0;
        if (!decodeUtf8At(in, size, i, c))
            return false;
        if (mappedToNothing(c))
            continue;
        if (mappedToSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        encodeUtf8(foldCase(c), out);
    }
    return true;
}

// The type's part of a match key: its encoded octets after their count (an
// identifier's octets may hold zeros), or its text where the octets are out
// of that range.
void appendTypeKey(const AttributeValue& a, std::string& key)
{
    const long typeLength = a.type.lenOfBody();
    const unsigned char* type = a.type.getMemory();
    key += static_cast<char>(typeLength > 0 && typeLength < 256 ? typeLength : 0);
    if (typeLength > 0 && typeLength < 256 && type != nullptr)
        key.append(reinterpret_cast<const char*>(type), static_cast<std::size_t>(typeLength));
    else
        a.type.convToString(key);
}

// The prepared value of a plain character string (normalising keeps its
// octets and makes it a UTF8String): false where it is no plain string or
// its octets are no UTF-8.
bool preparePlainValue(const AttributeValue& a, std::string& out)
{
    if (!plainString(a.value))
        return false;
    const char* data = a.value.getMemory();
    const long n = a.value.lenOfBody();
    if (n < 0 || (n > 0 && data == nullptr))
        return false;
    return prepareString(data, static_cast<std::size_t>(n), out);
}

// One attribute as it is matched: its type and its prepared value (a
// character string) or its octets (any other value), marked apart.
std::string matchKey(const AttributeValue& a)
{
    std::string key;
    appendTypeKey(a, key);
    const unsigned char tag = a.value.getTag();
    std::string prepared;
    if (preparePlainValue(a, prepared)) {
        key += 'S';
        key += prepared;
        return key;
    }
    if (characterString(tag) && !plainString(a.value)) {
        AttributeValue copy(a);
        if (copy.normalize() && copy.value.getTag() == 12) {
            const char* data = copy.value.getMemory();
            const long n = copy.value.lenOfBody();
            if (n >= 0 && (n == 0 || data != nullptr) &&
                prepareString(data != nullptr ? data : "", static_cast<std::size_t>(n), prepared)) {
                key += 'S';
                key += prepared;
                return key;
            }
        }
    }
    key += 'O';
    key += static_cast<char>(tag);
    const char* data = a.value.getMemory();
    const long n = a.value.lenOfBody();
    if (n > 0 && data != nullptr)
        key.append(data, static_cast<std::size_t>(n));
    return key;
}

bool rdnMatches(const RDname& x, const RDname& y)
{
    if (x.GetCount() != y.GetCount())
        return false;
    // One attribute of one type with the same encoding matches without
    // preparing anything.
    if (x.GetCount() == 1) {
        const AttributeValue* u = RDname::GetAt(x.GetHeadPosition());
        const AttributeValue* v = RDname::GetAt(y.GetHeadPosition());
        if (u->type == v->type && u->value == v->value)
            return true;
        // Keys of different types differ in their type part.
        std::string x1, y1;
        appendTypeKey(*u, x1);
        appendTypeKey(*v, y1);
        if (x1 != y1)
            return false;
        // Two plain strings: their prepared values decide, without the keys.
        if (preparePlainValue(*u, x1) && preparePlainValue(*v, y1))
            return x1 == y1;
    }
    std::vector<std::string> a, b;
    for (__ListPosition* p = x.GetHeadPosition(); p != nullptr;)
        a.push_back(matchKey(*RDname::GetNext(p)));
    for (__ListPosition* p = y.GetHeadPosition(); p != nullptr;)
        b.push_back(matchKey(*RDname::GetNext(p)));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Whether the first `count` RDNs of `a` and `b` match.
bool leadingRdnsMatch(const DistinguishedName& a, const DistinguishedName& b, int count)
{
    __ListPosition* p = a.GetHeadPosition();
    __ListPosition* q = b.GetHeadPosition();
    for (int i = 0; i < count; ++i) {
        if (p == nullptr || q == nullptr)
            return false;
        if (!rdnMatches(*DistinguishedName::GetNext(p), *DistinguishedName::GetNext(q)))
            return false;
    }
    return true;
}

}  // namespace

bool DistinguishedName::matches(const DistinguishedName& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    // Equal encodings match without preparing anything.
    if (*this == other)
        return true;
    return leadingRdnsMatch(*this, other, GetCount());
}

bool DistinguishedName::isWithin(const DistinguishedName& base) const
{
    if (base.GetCount() > GetCount())
        return false;
    return leadingRdnsMatch(*this, base, base.GetCount());
}
