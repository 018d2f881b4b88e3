// Reads, writes, compares and edits an attribute, which is a type identifier followed by a set of
// values, and searches and changes lists of such attributes. Contents can be read in one go by
// read_contents or piecewise by doReadContents, which keeps its progress in streamCtx and needs
// allocateStreamCtx to have run. The list functions taking a dotted text turn it into an
// identifier and pass it on to the identifier form. For an ASNsetList, finding and getting work
// through its TypedPointerList base, while adding and removing have steps of their own.
#define ASN_UNIT "libfmtasn/libx509/attribut"

#include "attribute.h"

#include <new>

#include "MemFile.h"
#include "asnassert.h"

Attribute::StreamCtx::~StreamCtx() {}

Attribute::Attribute(unsigned char t) : ASNsequenceF(t), attrType(0), attrValues(0) {}

Attribute::~Attribute() {}

Attribute& Attribute::operator=(const Attribute& other)
{
    if (this == &other)
        return *this;
    attrType = other.attrType;
    attrValues = other.attrValues;
    takeLengthForms(other);
    return *this;
}

// Compares the values without regard to order: once the counts agree, each value here is searched
// for in the other set, so {a, b} equals {b, a}.
bool Attribute::operator==(const Attribute& other) const
{
    if (!(attrType == other.attrType) || attrValues.GetCount() != other.attrValues.GetCount())
        return false;
    for (__ListPosition* p = attrValues.GetHeadPosition(); p != nullptr;) {
        const ASNany* v = attrValues.GetNext(p);
        bool found = false;
        for (__ListPosition* q = other.attrValues.GetHeadPosition(); q != nullptr && !found;)
            found = *v == *other.attrValues.GetNext(q);
        if (!found)
            return false;
    }
    return true;
}

void Attribute::clean()
{
    attrType.clean();
    attrValues.clean();
}

// Both components must fill the contents exactly. With length 20 and a type of 11 octets, the
// values may use up to 9 and must return 9; a smaller result is a mismatch. A zero or negative
// result of a component is passed on unchanged.
long Attribute::read_contents(GenericFile* file, long length)
{
    // Both components are required: empty contents are a mismatch.
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    const long r = attrType.read(file, length, f);
    if (r <= 0)
        return r;
    // The value set is not optional.
    if (r >= length)
        return EASN_NOMATCH;
    const long r2 = attrValues.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

// Any positive result of the components becomes 1; zero or a negative result ends the writing and
// is returned as it is.
long Attribute::write_contents(GenericFile* file) const
{
    long r = attrType.write(file);
    if (r <= 0)
        return r;
    r = attrValues.write(file);
    return r <= 0 ? r : 1;
}

long Attribute::lenOfBody() const { return attrType.getLength() + attrValues.getLength(); }

// Feeds the components in the order in which write_contents writes them; the two have to stay in
// step for the digest to match the encoding.
void Attribute::digestOfBody(LvHash* hash) const
{
    attrType.computeDigest(hash);
    attrValues.computeDigest(hash);
}

// An existing context is kept, so calling this again does not lose the progress of a read under
// way.
void Attribute::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new StreamCtx();
}

// Can be called repeatedly for one element. A result of zero or less from a component leaves phase
// as it is, so the next call returns to the same component and does not start over. A len of -1
// means that the length is not known in advance, and the checks against it are skipped.
long Attribute::doReadContents(GenericFile* in, long len, GenericFile* out)
{
    ASN_ASSERT(streamCtx != NULL);
    StreamCtx* c = static_cast<StreamCtx*>(streamCtx);
    if (len == 0) {
        c->consumed = 0;
        return 1;
    }
    if (c->phase == 0) {
        const long r = attrType.doReadData(*in, false, *out);
        if (r <= 0)
            return r;
        c->length = r;
        c->phase = 1;
        // A definite length that the type fills leaves no room for the values.
        if (len != -1 && r >= len)
            return EASN_NOMATCH;
    }
    if (c->phase == 1) {
        const long r = attrValues.doReadData(*in, false, *out);
        if (r <= 0)
            return r;
        // Adds to the length of the type saved in phase 0, possibly by an earlier call: 11 and
        // then 9 give 20, which has to equal a known len.
        c->length += r;
        c->phase = 2;
        c->consumed = c->length;
        return (len == -1 || len == c->length) ? 1 : EASN_NOMATCH;
    }
    return EASN_NOMATCH;
}

unsigned int Attribute::getValueCount() const { return static_cast<unsigned int>(attrValues.GetCount()); }

bool Attribute::getValue(ASNobject& out, unsigned int index) const
{
    // The index starts at 0, so with two values index 2 is refused before the list is asked for a
    // position.
    if (index >= getValueCount())
        return false;
    const ASNany* v = attrValues.GetAt(attrValues.FindIndex(static_cast<int>(index)));
    return out.readAny(v) == 1;
}

bool Attribute::addValue(const ASNobject& value)
{
    ASNany* v = nullptr;
    try {
        v = new ASNany(TAG_ANY);
        *v = value;
    } catch (const std::bad_alloc&) {
        // v is still null if the allocation itself failed, and deleting null does nothing;
        // otherwise this frees the object whose assignment ran out of memory.
        delete v;
        return false;
    }
    // The set takes over v only when Add returns 1; until then it has to be freed here.
    if (attrValues.Add(v) != 1) {
        delete v;
        return false;
    }
    return true;
}

bool Attribute::setValue(const ASNobject& value)
{
    // The old values go first, so if adding fails the attribute is left without a value.
    attrValues.clean();
    return addValue(value);
}

bool Attribute::build(const ASNobjectId& type, const ASNobject& value)
{
    attrType = type;
    return setValue(value);
}

bool Attribute::build(const char* dottedType, const ASNobject& value)
{
    // A null or unusable text stops here, before setValue, so the existing values are kept.
    if (dottedType == nullptr || attrType.build(dottedType) != 1)
        return false;
    return setValue(value);
}

// ---------------------------------------------------------------------------

namespace {

// The identifier of a dotted text; false for a text that names none.
bool oidOf(const char* text, ASNobjectId& oid) { return text != nullptr && oid.build(text) == 1; }

__ListPosition* findPosition(const TypedPointerList<Attribute>& list, const ASNobjectId& type)
{
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        // GetNext moves p on to the following element, so the position must be saved first for the
        // caller to get the matching one.
        __ListPosition* here = p;
        if (list.GetNext(p)->attrType == type)
            return here;
    }
    return nullptr;
}

// Step 1 of adding: the attribute of that type takes the value. -1 when there
// is none.
int addToExisting(const TypedPointerList<Attribute>& list, const ASNobjectId& type, const ASNobject& value,
                  bool replace)
{
    __ListPosition* p = findPosition(list, type);
    if (p == nullptr)
        return -1;
    Attribute* a = list.GetAt(p);
    // Zero keeps a failed update apart from -1, so the callers report the failure and do not add a
    // second attribute of the same type.
    return (replace ? a->setValue(value) : a->addValue(value)) ? 1 : 0;
}

}  // namespace

// The result still belongs to the list and must not be deleted by the caller.
Attribute* findAttribute(const TypedPointerList<Attribute>& list, const ASNobjectId& type)
{
    __ListPosition* p = findPosition(list, type);
    return p == nullptr ? nullptr : list.GetAt(p);
}

Attribute* findAttribute(const TypedPointerList<Attribute>& list, const char* type)
{
    ASNobjectId oid;
    return oidOf(type, oid) ? findAttribute(list, oid) : nullptr;
}

Attribute* findAttribute(const ASNsetList<Attribute>& list, const ASNobjectId& type)
{
    // The cast selects the TypedPointerList overload; without it the call would resolve to this
    // same function and recurse without end.
    return findAttribute(static_cast<const TypedPointerList<Attribute>&>(list), type);
}

Attribute* findAttribute(const ASNsetList<Attribute>& list, const char* type)
{
    return findAttribute(static_cast<const TypedPointerList<Attribute>&>(list), type);
}

bool getAttribute(const TypedPointerList<Attribute>& list, const ASNobjectId& type, ASNobject& out,
                  unsigned int index)
{
    const Attribute* a = findAttribute(list, type);
    if (a == nullptr || index >= a->getValueCount())
        return false;
    return a->getValue(out, index);
}

bool getAttribute(const TypedPointerList<Attribute>& list, const char* type, ASNobject& out, unsigned int index)
{
    ASNobjectId oid;
    return oidOf(type, oid) && getAttribute(list, oid, out, index);
}

bool getAttribute(const ASNsetList<Attribute>& list, const ASNobjectId& type, ASNobject& out, unsigned int index)
{
    return getAttribute(static_cast<const TypedPointerList<Attribute>&>(list), type, out, index);
}

bool getAttribute(const ASNsetList<Attribute>& list, const char* type, ASNobject& out, unsigned int index)
{
    return getAttribute(static_cast<const TypedPointerList<Attribute>&>(list), type, out, index);
}

bool removeAttribute(TypedPointerList<Attribute>& list, const ASNobjectId& type)
{
    __ListPosition* p = findPosition(list, type);
    if (p == nullptr)
        return false;
    // RemoveAt only unlinks the element, so it is freed here, and pointers obtained from
    // findAttribute for it become invalid.
    delete static_cast<Attribute*>(list.RemoveAt(p));
    return true;
}

bool removeAttribute(TypedPointerList<Attribute>& list, const char* type)
{
    ASNobjectId oid;
    return oidOf(type, oid) && removeAttribute(list, oid);
}

bool removeAttribute(ASNsetList<Attribute>& list, const ASNobjectId& type)
{
    if (!removeAttribute(static_cast<TypedPointerList<Attribute>&>(list), type))
        return false;
    // Reached only when an element was really removed; a failed search leaves the flag alone.
    list.keepReadOrder = false;
    return true;
}

bool removeAttribute(ASNsetList<Attribute>& list, const char* type)
{
    ASNobjectId oid;
    // Goes to the ASNsetList overload, so that keepReadOrder is cleared on this path too.
    return oidOf(type, oid) && removeAttribute(list, oid);
}

// An existing attribute of the type gets the value added, or substituted when replace is true.
// Without one a new attribute is appended, and replace makes no difference.
bool addAttribute(TypedPointerList<Attribute>& list, const ASNobjectId& type, const ASNobject& value, bool replace)
{
    const int r = addToExisting(list, type, value, replace);
    if (r >= 0)
        return r == 1;
    Attribute* a = new Attribute(0x30);
    try {
        list.AddTail(a);
    } catch (...) {
        // The list did not take the attribute, so it is still owned here.
        delete a;
        return false;
    }
    if (a->build(type, value))
        return true;
    // An attribute without its value would be written as an invalid element.
    list.Delete(a);
    return false;
}

bool addAttribute(TypedPointerList<Attribute>& list, const char* type, const ASNobject& value, bool replace)
{
    ASNobjectId oid;
    return oidOf(type, oid) && addAttribute(list, oid, value, replace);
}

bool addAttribute(ASNsetList<Attribute>& list, const ASNobjectId& type, const ASNobject& value, bool replace)
{
    const int r = addToExisting(list, type, value, replace);
    if (r >= 0)
        return r == 1;
    Attribute* a = new Attribute(0x30);
    // The attribute is built before it enters the set, so a failed build leaves nothing to take
    // out again. Either failure leaves it owned here.
    if (!a->build(type, value) || list.Add(a) != 1) {
        delete a;
        return false;
    }
    return true;
}

bool addAttribute(ASNsetList<Attribute>& list, const char* type, const ASNobject& value, bool replace)
{
    ASNobjectId oid;
    return oidOf(type, oid) && addAttribute(list, oid, value, replace);
}
