// Attribute of X.501 as CMS, PKCS#9, PKCS#10 and PKCS#12 use it:
// SEQUENCE { attrType OBJECT IDENTIFIER, attrValues SET OF ANY }, and the
// find, get, remove and add operations over lists of attributes. The values
// stay undecoded until a caller decodes one into a typed object.
#ifndef LIBX509_ATTRIBUTE_H
#define LIBX509_ATTRIBUTE_H

#include "PtrList.h"
#include "asnany.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "asnsetl.h"

class Attribute : public ASNsequenceF {
public:
    // Streaming state: phase 0 while the type arrives, 1 while the values do.
    class StreamCtx : public ASNStreamCtx {
    public:
        StreamCtx() : phase(0), length(0) {}
        ~StreamCtx() override;

        int phase;
        // Contents octets read so far (the type's once it is complete).
        long length;
    };

    // A universal tag (0 included) gives SEQUENCE; any other tag is kept,
    // constructed.
    explicit Attribute(unsigned char tag = 0x30);
    ~Attribute() override;

    // Copies the type, every value and the value set's order state; throws
    // std::bad_alloc, leaving no values, when a value cannot be appended.
    Attribute& operator=(const Attribute& other);
    // Same type and the same values in any order.
    bool operator==(const Attribute& other) const;
    bool operator!=(const Attribute& other) const { return !(*this == other); }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;

    unsigned int getValueCount() const;
    // Decodes the value at `index` (held order) into `out`; true only when
    // out's readAny gives 1.
    bool getValue(ASNobject& out, unsigned int index) const;
    // Appends the encoding of `value`; the set is then written in DER order.
    bool addValue(const ASNobject& value);
    // Replaces every value by `value`.
    bool setValue(const ASNobject& value);
    bool build(const ASNobjectId& type, const ASNobject& value);
    bool build(const char* dottedType, const ASNobject& value);

    ASNobjectId attrType;
    ASNsetList<ASNany> attrValues;
};

// The first attribute of `type` in list order, or null.
Attribute* findAttribute(const TypedPointerList<Attribute>& list, const ASNobjectId& type);
Attribute* findAttribute(const TypedPointerList<Attribute>& list, const char* type);
Attribute* findAttribute(const ASNsetList<Attribute>& list, const ASNobjectId& type);
Attribute* findAttribute(const ASNsetList<Attribute>& list, const char* type);

// Decodes value `index` of the first attribute of `type` into `out`.
bool getAttribute(const TypedPointerList<Attribute>& list, const ASNobjectId& type, ASNobject& out,
                  unsigned int index);
bool getAttribute(const TypedPointerList<Attribute>& list, const char* type, ASNobject& out, unsigned int index);
bool getAttribute(const ASNsetList<Attribute>& list, const ASNobjectId& type, ASNobject& out, unsigned int index);
bool getAttribute(const ASNsetList<Attribute>& list, const char* type, ASNobject& out, unsigned int index);

// Unlinks and deletes the first attribute of `type`; false when there is none.
// The set form leaves the set to be written in DER order.
bool removeAttribute(TypedPointerList<Attribute>& list, const ASNobjectId& type);
bool removeAttribute(TypedPointerList<Attribute>& list, const char* type);
bool removeAttribute(ASNsetList<Attribute>& list, const ASNobjectId& type);
bool removeAttribute(ASNsetList<Attribute>& list, const char* type);

// Puts `value` into the attribute of `type`: replacing its values or adding
// to them when it exists (its place and the list's order state unchanged),
// else into a new attribute appended to the list. Never makes a second
// attribute of one type.
bool addAttribute(TypedPointerList<Attribute>& list, const ASNobjectId& type, const ASNobject& value, bool replace);
bool addAttribute(TypedPointerList<Attribute>& list, const char* type, const ASNobject& value, bool replace);
bool addAttribute(ASNsetList<Attribute>& list, const ASNobjectId& type, const ASNobject& value, bool replace);
bool addAttribute(ASNsetList<Attribute>& list, const char* type, const ASNobject& value, bool replace);

#endif
