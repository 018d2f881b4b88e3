// AttributeValue: the ASN.1 pair, the standard attribute table, string-type
// choice, character tests, UCS conversions and normalisation.
#include "attrvalue.h"

#include <cctype>
#include <cstring>
#include <new>

#include "Charset.h"
#include "MemFile.h"
#include "libfmtasn/libasn/asnbitst.h"
#include "x509time.h"

namespace {

struct Row {
    const char* oid;
    unsigned long maxLen;
    const char* names[8];
    int valueType;
};

const char* const kEmailExtra[] = {"email", "e-mail"};
const char* const kSerialExtra[] = {"serial"};

// attribute name, short, RFC 2253, English, Polish, alt. short, directory name, alt. display
const Row kRows[AttributeValue::ATTR_COUNT] = {
    {"2.5.4.6", 2, {"countryName", "C", "C", "Country", "Kraj", "C", "countryName", "C"}, 2},
    {"2.5.4.7", 128, {"localityName", "L", "L", "Locality", "Miejscowość", "L", "localityName", "L"}, 1},
    {"2.5.4.8", 128, {"stateOrProvinceName", "ST", "ST", "State", "Województwo", "ST", "stateOrProvinceName", "S"}, 1},
    {"2.5.4.10", 64, {"organizationName", "O", "O", "Organization", "Organizacja", "O", "organizationName", "O"}, 1},
    {"2.5.4.11", 64,
     {"organizationalUnitName", "OU", "OU", "Organizational unit", "Jednostka organizacyjna", "OU",
      "organizationalUnitName", "OU"},
     1},
    {"2.5.4.3", 64, {"commonName", "CN", "CN", "Common name", "Nazwa powszechna", "CN", "commonName", "CN"}, 1},
    {"2.5.4.12", 64, {"title", "T", nullptr, "Title", "Tytuł", nullptr, "title", "T"}, 1},
    {"2.5.4.16", 150, {"postalAddress", nullptr, nullptr, "Postal address", "Adres pocztowy", nullptr, nullptr, nullptr}, 10},
    {"1.2.840.113549.1.9.1", 128,
     {"emailAddress", "E", nullptr, "E-mail address", "Adres e-mail", nullptr, "emailAddress", "E"},
     4},
    {"2.5.4.4", 40, {"surname", "SN", nullptr, "Surname", "Nazwisko", "SN", "surname", "SN"}, 1},
    {"2.5.4.42", 16, {"givenName", "GN", nullptr, "Given name", "Imię", "GN", "givenName", "G"}, 1},
    {"2.5.4.45", 128,
     {"uniqueIdentifier", nullptr, nullptr, "Unique identifier", "Unikalny identyfikator", nullptr,
      "x500UniqueIdentifier", nullptr},
     8},
    {"2.5.4.5", 64,
     {"serialNumber", "SERIALNUMBER", nullptr, "Serial number", "Numer seryjny", nullptr, "serialNumber",
      "SERIALNUMBER"},
     2},
    {"2.5.4.13", 128, {"description", nullptr, nullptr, "Description", "Opis", nullptr, "description", "Description"}, 1},
    {"2.5.4.20", 32, {"phone", "PHONE", nullptr, "Phone number", "Numer telefonu", nullptr, nullptr, "Phone"}, 2},
    {"2.5.4.25", 32, {"ISDNPhone", nullptr, nullptr, "ISDN phone number", "Numer telefonu ISDN", nullptr, nullptr, nullptr}, 6},
    {"0.9.2342.19200300.100.1.25", 128,
     {"domainComponent", "DC", "DC", "Domain component", "Nazwa domeny", "DC", "domainComponent", "DC"},
     4},
    {"2.5.4.65", 128, {"pseudonym", nullptr, nullptr, "Pseudonym", "Pseudonim", nullptr, "pseudonym", nullptr}, 1},
    {"2.5.4.9", 128,
     {"streetAddress", "STREET", "STREET", "Street address", "Adres ulicy", nullptr, "streetAddress", "STREET"},
     1},
    {"1.2.840.113549.1.9.2", 0,
     {"unstructuredName", nullptr, nullptr, "Unstructured name", "Nazwa bez struktury", nullptr, "unstructuredName",
      "Unstructured Name"},
     9},
    {"1.2.840.113549.1.9.8", 0,
     {"unstructuredAddress", nullptr, nullptr, "Unstructured address", "Adres bez struktury", nullptr,
      "unstructuredAddress", "Unstructured Addresss"},
     1},
    {"0.9.2342.19200300.100.1.1", 0,
     {"userId", "UID", "UID", "User identifier", "Identyfikator użytkownika", "UID", "userId", nullptr},
     1},
    {"0.9.2342.19200300.100.1.3", 0,
     {"mail", "MAIL", nullptr, "Mail", "Adres poczty e-mail", "mail", "rfc822Mailbox", nullptr},
     4},
    {"2.5.4.46", 0, {"dnQualifier", nullptr, nullptr, "DN qualifier", "Kwalifikator DN", nullptr, "dnQualifier", "dnQualifier"}, 2},
    {"2.5.4.97", 128,
     {"organizationIdentifier", "OI", nullptr, "organization identifier", "identyfikator organizacji", nullptr,
      nullptr, nullptr},
     1},
};

struct Table {
    AttributeValue::StdItem items[AttributeValue::ATTR_COUNT];
    Table()
    {
        for (int i = 0; i < AttributeValue::ATTR_COUNT; ++i) {
            AttributeValue::StdItem& it = items[i];
            const Row& r = kRows[i];
            it.type = i;
            it.oid.build(r.oid);
            it.oidText = r.oid;
            it.maxLen = r.maxLen;
            it.attrName = r.names[0];
            it.shortName = r.names[1];
            it.rfc2253Name = r.names[2];
            it.englishName = r.names[3];
            it.polishName = r.names[4];
            it.altShortName = r.names[5];
            it.directoryName = r.names[6];
            it.altDisplayName = r.names[7];
            it.valueType = r.valueType;
            it.extraNames = nullptr;
            it.extraCount = 0;
        }
        items[AttributeValue::ATTR_EMAIL].extraNames = kEmailExtra;
        items[AttributeValue::ATTR_EMAIL].extraCount = 2;
        items[AttributeValue::ATTR_SERIAL_NUMBER].extraNames = kSerialExtra;
        items[AttributeValue::ATTR_SERIAL_NUMBER].extraCount = 1;
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

// Forces the table into existence during static initialisation.
const Table& kTableAtStart = table();

int resolveLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

bool equalNoCase(const char* a, int la, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    int lb = static_cast<int>(std::strlen(b));
    if (la != lb)
        return false;
    for (int i = 0; i < la; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80)
            x = static_cast<unsigned char>(std::tolower(x));
        if (y < 0x80)
            y = static_cast<unsigned char>(std::tolower(y));
        if (x != y)
            return false;
    }
    return true;
}

const char* labelOf(const AttributeValue::StdItem* it, int kind)
{
    switch (kind) {
    case 1: return it->attrName;
    case 2: return it->polishName;
    case 4: return it->shortName;
    case 5: return it->rfc2253Name;
    case 6: return it->englishName;
    case 7: return it->altDisplayName;
    case 8: return it->oidText;
    case 9: return it->directoryName;
    case 10: return it->altShortName;
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- the object

const AttributeValue::StdItem* AttributeValue::attrValueStdItems() { return table().items; }

const ASNobjectId& AttributeValue::oidNotFound()
{
    static const ASNobjectId none;
    return none;
}

AttributeValue::AttributeValue(unsigned char t) : ASNsequenceF(t), type(), value(TAG_ANY)
{
    (void)kTableAtStart;
}

AttributeValue::AttributeValue(AttrType t, const char* text, int length) : AttributeValue(static_cast<unsigned char>(0))
{
    build(t, text, length, false);
}

AttributeValue::AttributeValue(const AttributeValue& other) : ASNsequenceF(other.tag), type(), value(TAG_ANY)
{
    *this = other;
}

AttributeValue::~AttributeValue() = default;

AttributeValue& AttributeValue::operator=(const AttributeValue& other)
{
    if (this != &other) {
        type = other.type;
        value = other.value;
    }
    takeLengthForms(other);
    return *this;
}

void AttributeValue::clean()
{
    type.clean();
    value.clean();
    value.setTag(TAG_ANY);
}

long AttributeValue::read_contents(GenericFile* file, long length)
{
    const unsigned char rf = static_cast<unsigned char>(flags & 0xFF);
    long r1 = type.read(file, length, rf);
    if (r1 <= 0)
        return r1;
    if (r1 >= length)
        return EASN_NOMATCH;
    value.setTag(TAG_ANY);
    long r2 = value.read(file, length - r1, rf);
    if (r2 <= 0)
        return r2;
    return r1 + r2 == length ? 1 : EASN_NOMATCH;
}

long AttributeValue::write_contents(GenericFile* file) const
{
    long r = type.write(file);
    if (r <= 0)
        return r;
    r = value.write(file);
    return r <= 0 ? r : 1;
}

long AttributeValue::lenOfBody() const { return type.getLength() + value.getLength(); }

void AttributeValue::digestOfBody(LvHash* hash) const
{
    type.computeDigest(hash);
    value.computeDigest(hash);
}

bool AttributeValue::operator==(const AttributeValue& other) const
{
    return type == other.type && value == other.value;
}

bool AttributeValue::normalize(bool) { return normalizeValue(value); }

// ---------------------------------------------------------------- lookups

const AttributeValue::StdItem* AttributeValue::getStdItem(AttrType t)
{
    const StdItem* items = table().items;
    if (t >= 0 && t < ATTR_COUNT && items[t].type == t)
        return &items[t];
    for (int i = 0; i < ATTR_COUNT; ++i)
        if (items[i].type == t)
            return &items[i];
    return nullptr;
}

const AttributeValue::StdItem* AttributeValue::findStdItemByOid(const ASNobjectId& oid)
{
    if (oid.lenOfBody() == 0)
        return nullptr;
    const StdItem* items = table().items;
    for (int i = 0; i < ATTR_COUNT; ++i)
        if (items[i].oid == oid)
            return &items[i];
    return nullptr;
}

const AttributeValue::StdItem* AttributeValue::findStdItemByOid(const char* text, int length)
{
    int n = resolveLength(text, length);
    if (n <= 0 || n > 512)
        return nullptr;
    std::string s(text, static_cast<std::size_t>(n));
    ASNobjectId oid;
    if (oid.build(s.c_str()) != 1)
        return nullptr;
    return findStdItemByOid(oid);
}

const AttributeValue::StdItem* AttributeValue::findStdItemByName(const char* name, int length, NameType kind)
{
    int n = resolveLength(name, length);
    if (name == nullptr)
        return nullptr;
    if (kind == NAME_OID)
        return findStdItemByOid(name, n);
    const StdItem* items = table().items;
    if (kind >= 0) {
        for (int i = 0; i < ATTR_COUNT; ++i) {
            const char* l = getName(&items[i], kind);
            if (l != nullptr && equalNoCase(name, n, l))
                return &items[i];
        }
        return nullptr;
    }
    if (kind != NAME_ANY)
        return nullptr;
    for (int i = 0; i < ATTR_COUNT; ++i) {
        const StdItem& it = items[i];
        const char* labels[] = {it.attrName,     it.englishName,   it.polishName,
                                it.shortName,    it.rfc2253Name,   it.altShortName,
                                it.directoryName, it.altDisplayName};
        for (const char* l : labels)
            if (equalNoCase(name, n, l))
                return &it;
        for (int k = 0; k < it.extraCount; ++k)
            if (equalNoCase(name, n, it.extraNames[k]))
                return &it;
    }
    return findStdItemByOid(name, n);
}

AttributeValue::AttrType AttributeValue::getType(const StdItem* item) { return item != nullptr ? item->type : -1; }

AttributeValue::AttrType AttributeValue::getType(const ASNobjectId& oid) { return getType(findStdItemByOid(oid)); }

AttributeValue::AttrType AttributeValue::getType(const char* name, int length, NameType kind)
{
    return getType(findStdItemByName(name, length, kind));
}

AttributeValue::AttrType AttributeValue::getType() const { return getType(type); }

const char* AttributeValue::getName(const StdItem* it, NameType kind)
{
    if (it == nullptr)
        return nullptr;
    switch (kind) {
    case NAME_SHORT:
        return it->shortName != nullptr ? it->shortName : it->attrName;
    case NAME_ALT_SHORT:
        return it->altShortName != nullptr ? it->altShortName : it->directoryName;
    default:
        return labelOf(it, kind);
    }
}

const char* AttributeValue::getName(AttrType t, NameType kind) { return getName(getStdItem(t), kind); }

const char* AttributeValue::getName(const ASNobjectId& oid, NameType kind) { return getName(findStdItemByOid(oid), kind); }

const char* AttributeValue::getName(const char* oidText, NameType kind)
{
    return getName(findStdItemByOid(oidText, -1), kind);
}

const char* AttributeValue::getTextOid(const StdItem* it) { return it != nullptr ? it->oidText : nullptr; }
const char* AttributeValue::getTextOid(AttrType t) { return getTextOid(getStdItem(t)); }
const ASNobjectId& AttributeValue::getOid(const StdItem* it) { return it != nullptr ? it->oid : oidNotFound(); }
const ASNobjectId& AttributeValue::getOid(AttrType t) { return getOid(getStdItem(t)); }
unsigned long AttributeValue::getMaxValueLen(const StdItem* it) { return it != nullptr ? it->maxLen : 0; }
unsigned long AttributeValue::getMaxValueLen(AttrType t) { return getMaxValueLen(getStdItem(t)); }
AttributeValue::ValueType AttributeValue::getValueType(const StdItem* it) { return it != nullptr ? it->valueType : 0; }
AttributeValue::ValueType AttributeValue::getValueType(AttrType t) { return getValueType(getStdItem(t)); }

// ---------------------------------------------------------------- character tests

bool AttributeValue::isValidPrintableString(const char* text, int length)
{
    int n = resolveLength(text, length);
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::strchr(" '()+,-./:=?", c) != nullptr;
        if (!ok || c == 0)
            return false;
    }
    return true;
}

bool AttributeValue::isValidNumericString(const char* text, int length)
{
    int n = resolveLength(text, length);
    for (int i = 0; i < n; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || text[i] == ' '))
            return false;
    return true;
}

bool AttributeValue::isValidIA5String(const char* text, int length)
{
    int n = resolveLength(text, length);
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

bool AttributeValue::isValidVisibleString(const char* text, int length)
{
    int n = resolveLength(text, length);
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7F)
            return false;
    }
    return true;
}

bool AttributeValue::isValidUTF8String(const char* text, int length)
{
    int n = resolveLength(text, length);
    if (n == 0)
        return true;
    return ::isValidUtf8String(text, n) != 0;
}

int AttributeValue::getTagFromValueType(ValueType vt, const char* text, int length, bool utf8Only, bool validate)
{
    const int n = resolveLength(text, length);
    const bool have = text != nullptr;
    auto utf8 = [&]() { return !have || isValidUTF8String(text, n); };
    switch (vt) {
    case 1:
        if (have && n > 0 && !utf8Only && isValidPrintableString(text, n))
            return 19;
        return (validate && !utf8()) ? 0 : 12;
    case 2:
        if (validate && have && (n == 0 || !isValidPrintableString(text, n)))
            return 0;
        return 19;
    case 3:
        return (validate && have && n > 0 && !utf8()) ? 0 : 12;
    case 4:
        return (validate && have && !isValidIA5String(text, n)) ? 0 : 22;
    case 5:
        return (validate && have && n > 0 && n % 2 != 0) ? 0 : 30;
    case 6:
        if (validate && have && (n == 0 || !isValidNumericString(text, n)))
            return 0;
        return 18;
    case 7: return 4;
    case 8: return 3;
    case 10: return 48;
    case 14: return 2;
    case 9:
        if (!have || n == 0 || utf8Only)
            return getTagFromValueType(1, text, n, utf8Only, validate);
        if (isValidPrintableString(text, n))
            return 19;
        if (isValidIA5String(text, n))
            return 22;
        return (validate && !utf8()) ? 0 : 12;
    case 11:
        if (validate && have && X509time::decodeGeneralTime(nullptr, text, n) == 0)
            return 0;
        return 24;
    case 12: {
        if (!have)
            return 23;
        int t = X509time::analyzeType(text, n);
        if (t == 0)
            return 23;
        if (t == 1)
            return 24;
        return validate ? 0 : 23;
    }
    case 13:
        return (validate && have && n == 0) ? 0 : 6;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- building

bool AttributeValue::build(const ASNobjectId& oid, unsigned long tag, const unsigned char* data, unsigned long length)
{
    type = oid;
    if (length > 0x7FFFFFFFUL)
        return false;
    return value.build(static_cast<unsigned char>(tag), reinterpret_cast<const char*>(data),
                       static_cast<long>(length)) != 0;
}

bool AttributeValue::build(const ASNobjectId& oid, const ASNobject& v)
{
    type = oid;
    value = v;
    return true;
}

bool AttributeValue::build(AttrType t, unsigned long tag, const unsigned char* data, unsigned long length)
{
    const StdItem* it = getStdItem(t);
    return it != nullptr && build(it->oid, tag, data, length);
}

bool AttributeValue::build(AttrType t, const ASNobject& v)
{
    const StdItem* it = getStdItem(t);
    return it != nullptr && build(it->oid, v);
}

namespace {

bool oidOfName(const char* typeName, ASNobjectId& out)
{
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(typeName, -1, AttributeValue::NAME_ANY);
    if (it != nullptr) {
        out = it->oid;
        return true;
    }
    return typeName != nullptr && out.build(typeName) == 1;
}

}  // namespace

bool AttributeValue::build(const char* typeName, unsigned long tag, const unsigned char* data, unsigned long length)
{
    ASNobjectId oid;
    return oidOfName(typeName, oid) && build(oid, tag, data, length);
}

bool AttributeValue::build(const char* typeName, const ASNobject& v)
{
    ASNobjectId oid;
    return oidOfName(typeName, oid) && build(oid, v);
}

bool AttributeValue::build(const ASNobjectId& oid, const char* text, int length, bool utf8Only)
{
    const int n = resolveLength(text, length);
    type = oid;
    const StdItem* it = findStdItemByOid(oid);
    int vt = it != nullptr ? it->valueType : 1;
    if (vt == 10) {
        // A value that already reads as a SEQUENCE takes the text as lines.
        if (value.getTag() == 0x30) {
            ASNanySequence current;
            if (current.readAny(&value) == 1) {
                ASNanySequence lines;
                if (decodeMultiValue(lines, text, n, utf8Only, 0x1240000)) {
                    value = lines;
                    return true;
                }
            }
        }
        vt = 1;
    }
    int tag = getTagFromValueType(vt, text, n, utf8Only, false);
    if (tag == 0)
        tag = 4;
    value.build(static_cast<unsigned char>(tag), text, n);
    return true;
}

bool AttributeValue::build(AttrType t, const char* text, int length, bool utf8Only)
{
    const StdItem* it = getStdItem(t);
    return it != nullptr && build(it->oid, text, length, utf8Only);
}

bool AttributeValue::build(const char* typeName, const char* text, int length, bool utf8Only)
{
    ASNobjectId oid;
    return oidOfName(typeName, oid) && build(oid, text, length, utf8Only);
}

// ---------------------------------------------------------------- UCS conversions

const char* AttributeValue::utf8ToUniChar(const char* text, int length, unsigned long& cp)
{
    if (text == nullptr || length == 0)
        return nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char b = p[0];
    int extra;
    unsigned long v;
    if (b < 0x80) {
        cp = b;
        return text + 1;
    } else if (b < 0xC0) {
        return nullptr;
    } else if (b < 0xE0) {
        extra = 1;
        v = b & 0x1F;
    } else if (b < 0xF0) {
        extra = 2;
        v = b & 0x0F;
    } else if (b < 0xF8) {
        extra = 3;
        v = b & 0x07;
    } else if (b < 0xFC) {
        extra = 4;
        v = b & 0x03;
    } else if (b < 0xFE) {
        extra = 5;
        v = b & 0x01;
    } else {
        return nullptr;
    }
    if (length >= 0 && length < extra + 1)
        return nullptr;
    for (int i = 1; i <= extra; ++i) {
        // A negative length: stop at the NUL rather than read past it.
        if (length < 0 && p[i] == 0)
            return nullptr;
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (extra == 1 && v < 0x80)
        return nullptr;
    if (extra >= 2 && v < 0x800)
        return nullptr;
    cp = v;
    return text + extra + 1;
}

const char* AttributeValue::utf8ToWcharT(const char* text, int length, wchar_t& out)
{
    unsigned long cp = 0;
    const char* next = utf8ToUniChar(text, length, cp);
    if (next == nullptr || cp > 0xFFFF)
        return nullptr;
    out = static_cast<wchar_t>(cp);
    return next;
}

int AttributeValue::uniCharToUtf8(unsigned long cp, char* out, int size)
{
    int n;
    if (cp < 0x80)
        n = 1;
    else if (cp < 0x800)
        n = 2;
    else if (cp < 0x10000)
        n = 3;
    else if (cp < 0x200000)
        n = 4;
    else if (cp < 0x4000000)
        n = 5;
    else if (cp < 0x80000000UL)
        n = 6;
    else
        return 0;
    if (out == nullptr)
        return n;
    if (size < n)
        return -n;
    if (n == 1) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    static const unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (int i = n - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<char>(lead[n] | cp);
    return n;
}

int AttributeValue::universalStringToUtf8String(const unsigned char* ucs4, int length, char* out, int size)
{
    if (ucs4 == nullptr)
        return 0;
    int n = length;
    if (n < 0) {
        n = 0;
        // Up to the first zero character, within a sane bound.
        while (n < 0x40000000 && (ucs4[n] | ucs4[n + 1] | ucs4[n + 2] | ucs4[n + 3]) != 0)
            n += 4;
    }
    if (n % 4 != 0)
        return -1;
    long total = 0;
    bool small = false;
    for (int i = 0; i < n; i += 4) {
        unsigned long cp = (static_cast<unsigned long>(ucs4[i]) << 24) | (static_cast<unsigned long>(ucs4[i + 1]) << 16) |
                           (static_cast<unsigned long>(ucs4[i + 2]) << 8) | ucs4[i + 3];
        int k = uniCharToUtf8(cp, nullptr, 0);
        if (k == 0)
            return -1;
        if (out != nullptr && !small) {
            if (total + k > size)
                small = true;
            else
                uniCharToUtf8(cp, out + total, k);
        }
        total += k;
        if (total > 0x7FFFFFF0L)
            return -1;
    }
    return small ? -static_cast<int>(total) : static_cast<int>(total);
}

// ---------------------------------------------------------------- normalisation

namespace {

bool normalizeValueAt(ASNany& v, int depth)
{
    if (depth > 64)
        return false;
    const unsigned char t = v.getTag();
    const char* data = v.getMemory();
    const long n = v.lenOfBody();
    switch (t) {
    case 12:
    case 19:
    case 22:
    case 26: {
        // build() releases the old contents first: hand it a copy.
        const std::string copy(data != nullptr ? data : "", static_cast<std::size_t>(n));
        v.build(12, copy.data(), n);
        return true;
    }
    case 20: {
        std::string u;
        if (n > 0 && n < 0x10000000 && ZUDAVARUVO::cs_winCP2Utf8(data, static_cast<int>(n), u) && !u.empty())
            v.build(12, u.data(), static_cast<long>(u.size()));
        return true;
    }
    case 28: {
        if (n % 4 != 0 || n >= 0x10000000)
            return true;
        int k = AttributeValue::universalStringToUtf8String(reinterpret_cast<const unsigned char*>(data),
                                                            static_cast<int>(n), nullptr, 0);
        if (k < 0)
            return true;
        std::string u(static_cast<std::size_t>(k), '\0');
        if (k > 0)
            AttributeValue::universalStringToUtf8String(reinterpret_cast<const unsigned char*>(data),
                                                        static_cast<int>(n), &u[0], k);
        v.build(12, u.data(), static_cast<long>(u.size()));
        return true;
    }
    case 30: {
        std::string u;
        if (n > 0 && n < 0x10000000 &&
            ZUDAVARUVO::cs_unicodeBe2Utf8(reinterpret_cast<const unsigned char*>(data), static_cast<int>(n), u) &&
            !u.empty())
            v.build(12, u.data(), static_cast<long>(u.size()));
        return true;
    }
    case 3: {
        ASNbitstr b;
        if (b.readAny(&v) != 1)
            return false;
        b.normalize();
        v = b;
        return true;
    }
    case 0x30: {
        ASNanySequence seq;
        if (seq.readAny(&v) != 1)
            return false;
        if (seq.GetCount() == 0)
            return true;
        for (__ListPosition* p = seq.GetHeadPosition(); p != nullptr;) {
            ASNanyItem* e = ASNanySequence::GetNext(p);
            if (!normalizeValueAt(*e, depth + 1))
                return false;
        }
        v = seq;
        return true;
    }
    default:
        return true;
    }
}

}  // namespace

bool normalizeValue(ASNany& value)
{
    try {
        return normalizeValueAt(value, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
