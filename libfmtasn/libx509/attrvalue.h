// AttributeValue: the AttributeTypeAndValue of X.501 inside names, with the
// table of the standard name attribute types, the choice of string types, the
// character tests and UCS conversions, normalisation for comparison and the text
// forms (parsing with escapes, quoting and hex forms; rendering; comparison).
#ifndef LIBX509_ATTRVALUE_H
#define LIBX509_ATTRVALUE_H

#include <string>

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnseql.h"

// An element of a SEQUENCE OF ANY: a raw value of any tag that a list can create.
class ASNanyItem : public ASNany {
public:
    ASNanyItem() : ASNany(TAG_ANY) {}
    ASNanyItem(const ASNanyItem& other) : ASNany(other) {}
    ASNanyItem& operator=(const ASNanyItem& other)
    {
        ASNany::operator=(other);
        return *this;
    }
    using ASNany::operator=;
};

typedef ASNsequenceList<ASNanyItem> ASNanySequence;

class AttributeValue : public ASNsequenceF {
public:
    // Row numbers of the standard attribute table.
    typedef int AttrType;
    enum {
        ATTR_C = 0, ATTR_L, ATTR_ST, ATTR_O, ATTR_OU, ATTR_CN, ATTR_TITLE, ATTR_POSTAL_ADDRESS, ATTR_EMAIL,
        ATTR_SN, ATTR_GN, ATTR_UNIQUE_ID, ATTR_SERIAL_NUMBER, ATTR_DESCRIPTION, ATTR_PHONE, ATTR_ISDN_PHONE,
        ATTR_DC, ATTR_PSEUDONYM, ATTR_STREET, ATTR_UNSTRUCTURED_NAME, ATTR_UNSTRUCTURED_ADDRESS, ATTR_UID,
        ATTR_MAIL, ATTR_DN_QUALIFIER, ATTR_ORGANIZATION_ID, ATTR_COUNT
    };
    // Label kinds (getName); -1 is any kind where a name is looked up.
    typedef int NameType;
    enum {
        NAME_ANY = -1, NAME_SHORT = 0, NAME_ATTR = 1, NAME_POLISH = 2, NAME_ALT_SHORT = 3, NAME_SHORT_ONLY = 4,
        NAME_RFC2253 = 5, NAME_ENGLISH = 6, NAME_ALT_DISPLAY = 7, NAME_OID = 8, NAME_DIRECTORY = 9,
        NAME_ALT_SHORT_ONLY = 10, NAME_GIVEN = 14, NAME_NONE = 15
    };
    // The ASN.1 types a value of an attribute takes.
    typedef int ValueType;

    struct StdItem {
        AttrType type;
        ASNobjectId oid;
        const char* oidText;
        unsigned long maxLen;
        const char* attrName;
        const char* shortName;
        const char* rfc2253Name;
        const char* englishName;
        const char* polishName;
        const char* altShortName;
        const char* directoryName;
        const char* altDisplayName;
        ValueType valueType;
        const char* const* extraNames;
        int extraCount;
    };

    // The 25 rows, built on first use and only read afterwards.
    static const StdItem* attrValueStdItems();
    // Returned by the OID lookups for a row that does not exist.
    static const ASNobjectId& oidNotFound();

    explicit AttributeValue(unsigned char tag = 0);
    AttributeValue(AttrType type, const char* text, int length);
    AttributeValue(const AttributeValue& other);
    ~AttributeValue() override;
    AttributeValue& operator=(const AttributeValue& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    void clean() override;

    // Table lookups.
    static const StdItem* getStdItem(AttrType type);
    static const StdItem* findStdItemByOid(const ASNobjectId& oid);
    static const StdItem* findStdItemByOid(const char* text, int length);
    static const StdItem* findStdItemByName(const char* name, int length, NameType kind);
    static AttrType getType(const StdItem* item);
    static AttrType getType(const ASNobjectId& oid);
    static AttrType getType(const char* name, int length, NameType kind);
    AttrType getType() const;
    static const char* getName(const StdItem* item, NameType kind);
    static const char* getName(AttrType type, NameType kind);
    static const char* getName(const ASNobjectId& oid, NameType kind);
    static const char* getName(const char* oidText, NameType kind);
    static const char* getTextOid(const StdItem* item);
    static const char* getTextOid(AttrType type);
    static const ASNobjectId& getOid(const StdItem* item);
    static const ASNobjectId& getOid(AttrType type);
    static unsigned long getMaxValueLen(const StdItem* item);
    static unsigned long getMaxValueLen(AttrType type);
    static ValueType getValueType(const StdItem* item);
    static ValueType getValueType(AttrType type);
    static int getTagFromValueType(ValueType vt, const char* text, int length, bool utf8Only, bool validate);

    // Building from octets or objects.
    bool build(const ASNobjectId& oid, unsigned long tag, const unsigned char* data, unsigned long length);
    bool build(const ASNobjectId& oid, const ASNobject& value);
    bool build(AttrType type, unsigned long tag, const unsigned char* data, unsigned long length);
    bool build(AttrType type, const ASNobject& value);
    bool build(const char* typeName, unsigned long tag, const unsigned char* data, unsigned long length);
    bool build(const char* typeName, const ASNobject& value);
    // Value from plain text: no escapes, no trimming.
    bool build(const ASNobjectId& oid, const char* text, int length, bool utf8Only);
    bool build(AttrType type, const char* text, int length, bool utf8Only);
    bool build(const char* typeName, const char* text, int length, bool utf8Only);

    // Building from attribute text (type "=" value) under the value text flag word.
    bool build(const char* text, int length, bool utf8Only, unsigned long flags);
    bool buildRfc2253(const char* text, int length, bool utf8Only, bool strict);
    bool buildValueRfc2253(const char* text, int length, unsigned long tag);

    // Character tests and conversions.
    static bool isValidNumericString(const char* text, int length);
    static bool isValidPrintableString(const char* text, int length);
    static bool isValidVisibleString(const char* text, int length);
    static bool isValidIA5String(const char* text, int length);
    static bool isValidUTF8String(const char* text, int length);
    static const char* utf8ToUniChar(const char* text, int length, unsigned long& codePoint);
    static const char* utf8ToWcharT(const char* text, int length, wchar_t& out);
    static int uniCharToUtf8(unsigned long codePoint, char* out, int size);
    // UCS-4 big-endian to UTF-8: bytes written (negative when `size` is too small;
    // a null `out` measures); -1 for a length that is no multiple of four or a
    // code point that has no UTF-8 form.
    static int universalStringToUtf8String(const unsigned char* ucs4, int length, char* out, int size);

    // Text functions.
    static int decodeValue(std::string& out, const char* text, int length, unsigned long flags);
    static int decodeValueRfc2253(std::string& out, const char* text, int length);
    static int decodeRfc2253(std::string& type, std::string& value, const char* text, int length);
    static bool decodeMultiValue(ASNanySequence& out, const char* text, int length, bool utf8Only,
                                 unsigned long flags);
    static const char* findNextCharacterFromSet(const char* text, int length, const char* set);
    static const char* findNextUnescapedSeparator(const char* text, int length, const char* set);
    static const char* findLastUnescapedSeparator(const char* text, int length, const char* set);
    static int compareAsciiStringsNoCase(const char* a, int la, const char* b, int lb);
    static int compareUtf8StringsNoCase(const char* a, int la, const char* b, int lb);

    // Rendering.
    static int attrValueToString(const ASNany& value, char* buf, unsigned size, bool nul, unsigned long flags);
    static int attrValueToString(const ASNobject& value, char* buf, unsigned size, bool nul, unsigned long flags);
    static char* attrValueToString(const ASNany& value, unsigned long flags);
    static char* attrValueToString(const ASNobject& value, unsigned long flags);
    static int attrValueToString(const ASNany& value, std::string& out, unsigned long flags);
    static int attrValueToString(const ASNobject& value, std::string& out, unsigned long flags);
    int valueToString(char* buf, unsigned size, bool nul, unsigned long flags) const;
    char* valueToString(unsigned long flags) const;
    int valueToString(std::string& out, unsigned long flags) const;

    static int attrToString(const char* label, const ASNany& value, char* buf, unsigned size, bool nul,
                            unsigned long flags);
    static char* attrToString(const char* label, const ASNany& value, unsigned long flags);
    static int attrToString(const char* label, const ASNany& value, std::string& out, unsigned long flags);
    static int attrToString(AttrType type, const ASNany& value, char* buf, unsigned size, bool nul,
                            unsigned long flags);
    static char* attrToString(AttrType type, const ASNany& value, unsigned long flags);
    static int attrToString(AttrType type, const ASNany& value, std::string& out, unsigned long flags);
    static int attrToString(const ASNobjectId& oid, const ASNany& value, char* buf, unsigned size, bool nul,
                            unsigned long flags);
    static char* attrToString(const ASNobjectId& oid, const ASNany& value, unsigned long flags);
    static int attrToString(const ASNobjectId& oid, const ASNany& value, std::string& out, unsigned long flags);
    static int attrToString(AttrType type, const ASNobject& value, char* buf, unsigned size, bool nul,
                            unsigned long flags);
    static int attrToString(const ASNobjectId& oid, const ASNobject& value, char* buf, unsigned size, bool nul,
                            unsigned long flags);
    int toString(char* buf, unsigned size, bool nul, unsigned long flags) const;
    char* toString(unsigned long flags) const;
    int toString(std::string& out, unsigned long flags) const;
    int typeToString(char* buf, unsigned size, bool nul, NameType kind) const;
    char* typeToString(NameType kind) const;
    int typeToString(std::string& out, NameType kind) const;
    static int AsnStringToUtf8(const ASNany& value, char* buf, unsigned long* size);

    // Comparison and normalisation.
    bool operator==(const AttributeValue& other) const;
    bool operator!=(const AttributeValue& other) const { return !(*this == other); }
    bool normalize(bool unused = false);
    bool compare(const AttributeValue& other, int (*cmp)(const char*, int, const char*, int)) const;

    ASNobjectId type;
    ASNany value;
};

// Normalises a value for comparison: character strings to UTF8String,
// BIT STRING and SEQUENCE values recursively.
bool normalizeValue(ASNany& value);
// The parsing separator set of a value text flag word, NUL-terminated.
void makeSeparators(char* out, unsigned long flags);
// Trims in place (inner whitespace runs to one space); returns the start.
char* trimString(char* text);

#endif
