// RDname: the RelativeDistinguishedName of X.501, a SET OF AttributeValue, with
// its text forms, attribute lookups, normalisation and comparisons.
#ifndef LIBX509_RDNAME_H
#define LIBX509_RDNAME_H

#include <string>

#include "attrvalue.h"
#include "libfmtasn/libasn/asnsetl.h"

// Extends ASNsetList<AttributeValue> with operations that treat the list as one component of a
// name. The lookup and add overloads mirror each other: both accept an object identifier, an
// AttrType or a name string as the key. Content can come in whole as text through build and
// buildRfc2253, or one attribute at a time through addAttribute. It leaves as text through the
// toString overloads, which all take the same kind of flag word. Inequality is derived from
// operator==, while compare takes its text comparison from the caller.
class RDname : public ASNsetList<AttributeValue> {
public:
    typedef AttributeValue::AttrType AttrType;

    explicit RDname(unsigned char tag = 0);
    RDname(const RDname& other);
    ~RDname() override;
    RDname& operator=(const RDname& other);

    // Value text flag word of an RDN flag word.
    static unsigned long valueFlags(unsigned long rdnFlags);

    // Each key type has a const and a non-const overload, so a const RDname hands out only const
    // attributes here. A null `after` is the default.
    AttributeValue* findAttribute(const ASNobjectId& oid, const AttributeValue* after = nullptr);
    const AttributeValue* findAttribute(const ASNobjectId& oid, const AttributeValue* after = nullptr) const;
    AttributeValue* findAttribute(AttrType type, const AttributeValue* after = nullptr);
    const AttributeValue* findAttribute(AttrType type, const AttributeValue* after = nullptr) const;
    AttributeValue* findAttribute(const char* name, const AttributeValue* after = nullptr);
    const AttributeValue* findAttribute(const char* name, const AttributeValue* after = nullptr) const;

    AttributeValue* getAttributeAtIndex(int index);
    const AttributeValue* getAttributeAtIndex(int index) const;
    void* GetAtIndex(unsigned long index) const;
    __ListPosition* FindIndex(unsigned long index) const;
    // Static, so it works from the position alone and needs no RDname object.
    static AttributeValue* GetAt(__ListPosition* position);

    AttributeValue* addAttribute(const char* text, int length, bool utf8Only, unsigned long flags);
    AttributeValue* addAttribute(const ASNobjectId& oid, const ASNobject& value);
    AttributeValue* addAttribute(AttrType type, const ASNobject& value);
    AttributeValue* addAttribute(const char* name, const ASNobject& value);
    AttributeValue* addAttribute(const ASNobjectId& oid, unsigned long tag, const unsigned char* data,
                                 unsigned long length);
    AttributeValue* addAttribute(AttrType type, unsigned long tag, const unsigned char* data, unsigned long length);
    AttributeValue* addAttribute(const char* name, unsigned long tag, const unsigned char* data,
                                 unsigned long length);
    AttributeValue* addAttribute(const ASNobjectId& oid, const char* text, int length);
    AttributeValue* addAttribute(AttrType type, const char* text, int length);
    AttributeValue* addAttribute(const char* name, const char* text, int length);

    bool build(const char* text, int length, bool utf8Only, unsigned long flags);
    bool buildRfc2253(const char* text, int length, bool utf8Only);

    int toString(char* buf, unsigned size, bool nul, unsigned long flags) const;
    char* toString(unsigned long flags) const;
    int toString(std::string& out, unsigned long flags) const;

    bool normalize();
    // Equal attribute multisets (type OID, value tag and octets).
    bool operator==(const RDname& other) const;
    bool operator!=(const RDname& other) const { return !(*this == other); }
    // `cmp` receives two texts, each as a pointer followed by its own length, so it must not count
    // on a terminating zero.
    bool compare(const RDname& other, int (*cmp)(const char*, int, const char*, int)) const;

private:
    AttributeValue* append(AttributeValue* a);
    std::string render(unsigned long flags) const;
};

#endif
