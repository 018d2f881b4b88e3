// DistinguishedName: the X.501 Name as an RDNSequence, with text forms under
// the DN parse and DN text flag words, the RFC 2253 form, attribute lookups
// across RDNs, normalisation and the two equality tests names are matched by.
#ifndef LIBX509_DNAME_H
#define LIBX509_DNAME_H

#include <string>

#include "rdname.h"

class DistinguishedName : public ASNsequenceList<RDname> {
public:
    typedef AttributeValue::AttrType AttrType;
    // The DN text flags of the RFC 2253 string (debug texts, log lines).
    static constexpr unsigned long RFC2253_FLAGS = 0x9C500C75UL;

    explicit DistinguishedName(unsigned char tag = 0x30, const char* text = nullptr, int length = -1,
                               bool utf8Only = false, bool reverse = false);
    DistinguishedName(const char* text, int length, bool utf8Only, bool reverse);
    DistinguishedName(const DistinguishedName& other);
    ~DistinguishedName() override;
    DistinguishedName& assign(const DistinguishedName& other);
    DistinguishedName& operator=(const DistinguishedName& other);

    void fillDebugValue() override;

    // RDN flag word of a DN parse flag word.
    static unsigned long rdnFlags(unsigned long dnFlags);

    bool build(const char* text, int length, unsigned long flags);
    bool buildRfc2253(const char* text, int length, bool utf8Only);
    bool build(const ASNobjectId& oid, const ASNany& value);

    AttributeValue* addAttribute(AttrType type, const char* text, int length);
    AttributeValue* addAttribute(const ASNobjectId& oid, const char* text, int length);
    AttributeValue* addAttribute(const char* name, const char* text, int length);
    AttributeValue* addAttribute(AttrType type, unsigned long tag, const unsigned char* data, unsigned long length);
    AttributeValue* addAttribute(const ASNobjectId& oid, unsigned long tag, const unsigned char* data,
                                 unsigned long length);
    AttributeValue* addAttribute(const char* name, unsigned long tag, const unsigned char* data,
                                 unsigned long length);
    AttributeValue* addAttribute(AttrType type, const ASNobject& value);
    AttributeValue* addAttribute(const ASNobjectId& oid, const ASNobject& value);
    AttributeValue* addAttribute(const char* name, const ASNobject& value);

    unsigned long getNumFields() const;
    AttributeValue* getAttributeAtIndex(unsigned long index);
    const AttributeValue* getAttributeAtIndex(unsigned long index) const;
    const AttributeValue* getItem(int index) const;

    const AttributeValue* findAttribute(const ASNobjectId& oid, const AttributeValue* after = nullptr) const;
    AttributeValue* findAttribute(const ASNobjectId& oid, const AttributeValue* after = nullptr);
    const AttributeValue* findAttribute(AttrType type, const AttributeValue* after = nullptr) const;
    AttributeValue* findAttribute(AttrType type, const AttributeValue* after = nullptr);
    const AttributeValue* findAttribute(const char* name, const AttributeValue* after = nullptr) const;
    AttributeValue* findAttribute(const char* name, const AttributeValue* after = nullptr);
    bool findAttribute(const ASNobjectId& oid, ASNsequenceList<AttributeValue>& out) const;
    bool findAttribute(AttrType type, ASNsequenceList<AttributeValue>& out) const;
    bool findAttribute(const char* name, ASNsequenceList<AttributeValue>& out) const;

    int toString(char* buf, unsigned size, bool nul, unsigned long flags) const;
    std::string toString(unsigned long flags) const;
    int toString(std::string& out, unsigned long flags) const;

    bool normalize();
    void makeReverse();
    bool operator==(const DistinguishedName& other) const;
    bool operator!=(const DistinguishedName& other) const { return !(*this == other); }
    bool compare(const DistinguishedName& other, int (*cmp)(const char*, int, const char*, int)) const;
    // Name matching of path building and name constraints: character string
    // values compare after string preparation (case folded, insignificant
    // spaces compressed, any string type), other values by their octets.
    // operator== stays the exact comparison that stored data rely on.
    bool matches(const DistinguishedName& other) const;
    // True when `base` matches the first RDNs of this name (the name lies in
    // the subtree of `base`; an empty base holds every name).
    bool isWithin(const DistinguishedName& base) const;

private:
    RDname* appendRdn();
    std::string render(unsigned long flags) const;
};

#endif
