// RDname: parsing, rendering, lookups, normalisation and comparison of one RDN.
#include "rdname.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

int resolveLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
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

RDname::RDname(unsigned char t) : ASNsetList<AttributeValue>(t)
{
    if (t & 0xC0)
        tag = static_cast<unsigned char>(t | 0x20);
}

RDname::RDname(const RDname& other) : RDname(other.tag) { *this = other; }

RDname::~RDname() = default;

RDname& RDname::operator=(const RDname& other)
{
    ASNsetList<AttributeValue>::operator=(other);
    takeLengthForms(other);
    return *this;
}

unsigned long RDname::valueFlags(unsigned long f)
{
    unsigned long v = f & 0x3FFFFUL;
    if (f & 0x2000000UL)
        v |= 0x40000UL;
    if (f & 0x4000000UL)
        v |= 0x80000UL;
    if (f & 0x8000000UL)
        v |= 0x100000UL | 0x200000UL;
    if (f & 0x10000000UL)
        v |= 0x400000UL;
    if (f & 0x20000000UL)
        v |= 0x1000000UL;
    if (f & 0x40000000UL)
        v |= 0x2000000UL;
    return v;
}

// ---------------------------------------------------------------- access

const AttributeValue* RDname::findAttribute(const ASNobjectId& oid, const AttributeValue* after) const
{
    __ListPosition* p = GetHeadPosition();
    if (after != nullptr) {
        p = PointerList::Find(const_cast<AttributeValue*>(after));
        if (p == nullptr)
            return nullptr;
        GetNext(p);
    }
    while (p != nullptr) {
        const AttributeValue* a = GetNext(p);
        if (a->type == oid)
            return a;
    }
    return nullptr;
}

AttributeValue* RDname::findAttribute(const ASNobjectId& oid, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const RDname*>(this)->findAttribute(oid, after));
}

const AttributeValue* RDname::findAttribute(AttrType t, const AttributeValue* after) const
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(t);
    return it != nullptr ? findAttribute(it->oid, after) : nullptr;
}

AttributeValue* RDname::findAttribute(AttrType t, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const RDname*>(this)->findAttribute(t, after));
}

const AttributeValue* RDname::findAttribute(const char* name, const AttributeValue* after) const
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    return it != nullptr ? findAttribute(it->oid, after) : nullptr;
}

AttributeValue* RDname::findAttribute(const char* name, const AttributeValue* after)
{
    return const_cast<AttributeValue*>(static_cast<const RDname*>(this)->findAttribute(name, after));
}

const AttributeValue* RDname::getAttributeAtIndex(int index) const
{
    if (index < 0)
        return nullptr;
    __ListPosition* p = PointerList::FindIndex(index);
    return p != nullptr ? TypedPointerList<AttributeValue>::GetAt(p) : nullptr;
}

AttributeValue* RDname::getAttributeAtIndex(int index)
{
    return const_cast<AttributeValue*>(static_cast<const RDname*>(this)->getAttributeAtIndex(index));
}

void* RDname::GetAtIndex(unsigned long index) const
{
    return index > static_cast<unsigned long>(INT_MAX) ? nullptr
                                                       : const_cast<AttributeValue*>(getAttributeAtIndex(static_cast<int>(index)));
}

__ListPosition* RDname::FindIndex(unsigned long index) const
{
    return index > static_cast<unsigned long>(INT_MAX) ? nullptr : PointerList::FindIndex(static_cast<int>(index));
}

AttributeValue* RDname::GetAt(__ListPosition* position)
{
    return position != nullptr ? TypedPointerList<AttributeValue>::GetAt(position) : nullptr;
}

// ---------------------------------------------------------------- adding

AttributeValue* RDname::append(AttributeValue* a)
{
    if (Add(a) != 1) {
        delete a;
        return nullptr;
    }
    return a;
}

AttributeValue* RDname::addAttribute(const char* text, int length, bool utf8Only, unsigned long flags)
{
    std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
    if (!a->build(text, length, utf8Only, valueFlags(flags)))
        return nullptr;
    return append(a.release());
}

AttributeValue* RDname::addAttribute(const ASNobjectId& oid, const ASNobject& value)
{
    std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
    if (!a->build(oid, value))
        return nullptr;
    return append(a.release());
}

AttributeValue* RDname::addAttribute(AttrType t, const ASNobject& value)
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(t);
    return it != nullptr ? addAttribute(it->oid, value) : nullptr;
}

AttributeValue* RDname::addAttribute(const char* name, const ASNobject& value)
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    return it != nullptr ? addAttribute(it->oid, value) : nullptr;
}

AttributeValue* RDname::addAttribute(const ASNobjectId& oid, unsigned long t, const unsigned char* data,
                                     unsigned long length)
{
    std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
    if (!a->build(oid, t, data, length))
        return nullptr;
    return append(a.release());
}

AttributeValue* RDname::addAttribute(AttrType type, unsigned long t, const unsigned char* data, unsigned long length)
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(type);
    return it != nullptr ? addAttribute(it->oid, t, data, length) : nullptr;
}

AttributeValue* RDname::addAttribute(const char* name, unsigned long t, const unsigned char* data,
                                     unsigned long length)
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    return it != nullptr ? addAttribute(it->oid, t, data, length) : nullptr;
}

AttributeValue* RDname::addAttribute(const ASNobjectId& oid, const char* text, int length)
{
    std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
    if (!a->build(oid, text, length, true))
        return nullptr;
    return append(a.release());
}

AttributeValue* RDname::addAttribute(AttrType type, const char* text, int length)
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(type);
    return it != nullptr ? addAttribute(it->oid, text, length) : nullptr;
}

AttributeValue* RDname::addAttribute(const char* name, const char* text, int length)
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(name, -1, AttributeValue::NAME_ANY);
    return it != nullptr ? addAttribute(it->oid, text, length) : nullptr;
}

// ---------------------------------------------------------------- parsing

bool RDname::build(const char* text, int length, bool utf8Only, unsigned long flags)
{
    clean();
    const int n = resolveLength(text, length);
    if (n == 0)
        return true;
    char seps[8];
    int k = 0;
    if (flags & 0x40000UL)
        seps[k++] = ',';
    if (flags & 0x80000UL)
        seps[k++] = ';';
    if (flags & 0x400000UL)
        seps[k++] = '\n';
    if (flags & 0x200000UL)
        seps[k++] = '|';
    if (flags & 0x100000UL)
        seps[k++] = '+';
    seps[k] = 0;
    const unsigned long vflags = valueFlags(flags);
    const char* end = text + n;
    const char* pos = text;
    // Each turn consumes at least one character, so the loop ends with the text.
    while (pos < end) {
        const char* eq = static_cast<const char*>(std::memchr(pos, '=', static_cast<std::size_t>(end - pos)));
        if (eq == nullptr)
            return false;
        const char* attrEnd = end;
        const char* next = end;
        const char* eq2 = AttributeValue::findNextUnescapedSeparator(eq + 1, static_cast<int>(end - eq - 1), "=");
        if (eq2 != nullptr && k > 0) {
            const char* sep = AttributeValue::findLastUnescapedSeparator(eq + 1, static_cast<int>(eq2 - eq - 1), seps);
            if (sep != nullptr) {
                attrEnd = sep;
                next = sep + 1;
            }
        }
        std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
        if (!a->build(pos, static_cast<int>(attrEnd - pos), utf8Only, vflags))
            return false;
        if (append(a.release()) == nullptr)
            return false;
        pos = next;
    }
    return true;
}

bool RDname::buildRfc2253(const char* text, int length, bool utf8Only)
{
    const int n = resolveLength(text, length);
    if (n == 0)
        return true;
    const char* end = text + n;
    const char* pos = text;
    for (;;) {
        const char* plus = AttributeValue::findNextUnescapedSeparator(pos, static_cast<int>(end - pos), "+");
        const char* pieceEnd = plus != nullptr ? plus : end;
        std::unique_ptr<AttributeValue> a(new AttributeValue(0x30));
        if (!a->buildRfc2253(pos, static_cast<int>(pieceEnd - pos), utf8Only, true))
            return false;
        if (append(a.release()) == nullptr)
            return false;
        if (plus == nullptr)
            return true;
        pos = plus + 1;
    }
}

// ---------------------------------------------------------------- rendering

std::string RDname::render(unsigned long flags) const
{
    const int kind = static_cast<int>(flags & 0xF);
    const unsigned long vflags = valueFlags(flags);
    std::size_t width = 0;
    if ((flags & 0x80000000UL) && kind != 15) {
        for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
            std::string l;
            GetNext(p)->typeToString(l, kind);
            if (l.size() > width)
                width = l.size();
        }
    }
    std::string s;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const AttributeValue* a = GetNext(p);
        // Without labels the values stand alone.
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
    return s;
}

int RDname::toString(char* buf, unsigned size, bool nul, unsigned long flags) const
{
    return emit(render(flags), buf, size, nul);
}

char* RDname::toString(unsigned long flags) const
{
    const std::string s = render(flags);
    char* r = new char[s.size() + 1];
    std::memcpy(r, s.data(), s.size());
    r[s.size()] = 0;
    return r;
}

int RDname::toString(std::string& out, unsigned long flags) const
{
    out = render(flags);
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------- comparison

bool RDname::normalize()
{
    bool all = true;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
        all = GetNext(p)->normalize() && all;
    if (GetCount() >= 2 && sort() != 1)
        return false;
    return all;
}

bool RDname::operator==(const RDname& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    // Sorted copies line equal attributes up, repeated ones included.
    RDname a(*this), b(other);
    if (a.sort() != 1 || b.sort() != 1)
        return false;
    for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr && q != nullptr;)
        if (!(*GetNext(p) == *GetNext(q)))
            return false;
    return true;
}

bool RDname::compare(const RDname& other, int (*cmp)(const char*, int, const char*, int)) const
{
    if (GetCount() != other.GetCount())
        return false;
    RDname a(*this), b(other);
    if (a.sort() != 1 || b.sort() != 1)
        return false;
    for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr && q != nullptr;)
        if (!GetNext(p)->compare(*GetNext(q), cmp))
            return false;
    return true;
}
