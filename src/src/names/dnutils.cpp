// Name text utilities: names and attribute values as UTF-8 and 8-bit text,
// attribute values from text, and the e-mail addresses of a certificate.
#include "src/src/names/dnutils.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "Charset.h"
#include "ZirizException.h"
#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asnoids.h"
#include "libfmtasn/libx509/gennames.h"
#include "libfmtasn/libx509/signcert.h"
#include "libfmtasn/libx509/x509ext.h"
#include "oidtbl.h"
#include "src/db/dbpattern.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void appendHex(const unsigned char* p, long n, std::string& out)
{
    for (long i = 0; i < n; ++i) {
        out += kHexDigits[p[i] >> 4];
        out += kHexDigits[p[i] & 0x0F];
    }
}

// The size protocol for a text already made: `text` and its zero into the buffer
// when it fits.
int deliver(const std::string& text, char* buffer, unsigned long* length, int result)
{
    const unsigned long need = static_cast<unsigned long>(text.size()) + 1;
    if (buffer == nullptr) {
        *length = need;
        return result;
    }
    if (*length < need) {
        *length = need;
        return DNU_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    *length = need - 1;
    return result;
}

// The value's text and result code of asnStringToUtf8.
int valueText(const ASNany& value, std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.getMemory());
    const long n = p != nullptr ? value.lenOfBody() : 0;
    text.clear();
    switch (value.getTag()) {
    case 4:
    case 12:
    case 19:
    case 22:
        text.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        return DNU_OK;
    case 20:
        if (n <= 0 || n > INT_MAX / 6 ||
            !ZUDAVARUVO::cs_winCP2Utf8(reinterpret_cast<const char*>(p), static_cast<int>(n), text) ||
            text.empty()) {
            text.clear();
            return DNU_HEX;
        }
        return DNU_OK;
    case 30:
        if (n <= 0 || n > INT_MAX / 4 || !ZUDAVARUVO::cs_unicodeBe2Utf8(p, static_cast<int>(n), text) ||
            text.empty()) {
            text.clear();
            return DNU_HEX;
        }
        return DNU_OK;
    case 3:
        // The unused-bits octet is not part of the value's bits.
        if (n > 1)
            appendHex(p + 1, n - 1, text);
        return DNU_OK;
    default:
        appendHex(p, n, text);
        return DNU_HEX;
    }
}

// The label of the type: short or long label of its code, else the dotted identifier.
bool typeLabel(const AttributeValue& attr, bool shortLabel, std::string& label)
{
    const char code = objidToCharType(attr.type);
    const char* text = code != 0 ? (shortLabel ? charTypeToShortDescr(code) : charTypeToDescr(code)) : nullptr;
    if (text == nullptr) {
        attr.type.convToString(label, ".");
        return false;
    }
    label = text;
    if (!label.empty() && isValidUtf8String(label.data(), static_cast<int>(label.size())) == 0) {
        std::string converted;
        if (ZUDAVARUVO::cs_winCP2Utf8(label.data(), static_cast<int>(label.size()), converted))
            label = converted;
    }
    return true;
}

bool acceptedItemResult(int r)
{
    return r == DNU_OK || r == DNU_BUFFER_TOO_SMALL || r == DNU_HEX || r == DNU_UNKNOWN_TYPE;
}

// Items one after another with a two-byte separator between them.
int itemsToUtf8(const std::vector<const AttributeValue*>& items, char* buffer, unsigned long* length,
                const char separator[2], bool shortLabel)
{
    ZIRIZ_ASSERT(length != NULL);
    const bool haveBuffer = buffer != nullptr;
    const unsigned long capacity = haveBuffer ? *length : 0;
    if (items.empty()) {
        if (!haveBuffer) {
            *length = 1;
            return DNU_OK;
        }
        if (capacity == 0) {
            *length = 1;
            return DNU_BUFFER_TOO_SMALL;
        }
        buffer[0] = 0;
        *length = 0;
        return DNU_OK;
    }
    bool fits = haveBuffer;
    unsigned long pos = 0;    // bytes written while everything fits
    unsigned long total = 0;  // text length without the zero
    int result = DNU_OK;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // The separator and at least the next item's zero must fit.
            if (fits && pos + 2 < capacity) {
                buffer[pos] = separator[0];
                buffer[pos + 1] = separator[1];
                buffer[pos + 2] = 0;
                pos += 2;
            } else {
                fits = false;
            }
            total += 2;
        }
        unsigned long l = 0;
        int r;
        if (fits) {
            l = capacity - pos;
            r = attrTypeAndValueToUtf8(*items[i], buffer + pos, &l, shortLabel);
            if (r == DNU_BUFFER_TOO_SMALL) {
                fits = false;
                total += l - 1;
            } else if (r != DNU_UNDECODABLE) {
                pos += l;
                total += l;
            }
        } else {
            r = attrTypeAndValueToUtf8(*items[i], nullptr, &l, shortLabel);
            if (r != DNU_UNDECODABLE)
                total += l - 1;
        }
        if (r == DNU_UNDECODABLE)
            return r;
        ZIRIZ_ASSERT(acceptedItemResult(r));
        if (r == DNU_HEX || r == DNU_UNKNOWN_TYPE)
            result = r;
    }
    if (haveBuffer && fits) {
        *length = pos;
        return result;
    }
    *length = total + 1;
    return haveBuffer ? DNU_BUFFER_TOO_SMALL : result;
}

std::vector<const AttributeValue*> itemsOf(const DistinguishedName& dn)
{
    // Every attribute, multi-valued RDNs included, in DN order.
    std::vector<const AttributeValue*> items;
    const unsigned long n = dn.getNumFields();
    items.reserve(n);
    for (unsigned long i = 0; i < n; ++i)
        if (const AttributeValue* a = dn.getAttributeAtIndex(i))
            items.push_back(a);
    return items;
}

std::vector<const AttributeValue*> itemsOf(const RDname& rdn)
{
    std::vector<const AttributeValue*> items;
    for (int i = 0; i < rdn.GetCount(); ++i)
        if (const AttributeValue* a = rdn.getAttributeAtIndex(i))
            items.push_back(a);
    return items;
}

bool textResultOk(int r)
{
    return r == DNU_OK || r == DNU_HEX || r == DNU_UNKNOWN_TYPE;
}

// Steps of the 8-bit forms: the UTF-8 text sized and rendered, then converted.
template <class Render>
bool toAnsi(Render render, char** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    unsigned long size = 0;
    if (!textResultOk(render(nullptr, &size)) || size == 0 || size > static_cast<unsigned long>(INT_MAX))
        return false;
    std::vector<char> utf8(size, 0);
    unsigned long capacity = size;
    if (!textResultOk(render(utf8.data(), &capacity)))
        return false;
    char* ansi = new char[size];
    std::memset(ansi, 0, size);
    const int n = utf82SystemDefault(utf8.data(), static_cast<int>(std::strlen(utf8.data())), ansi,
                                     static_cast<int>(size) - 1);
    if (n <= 0) {
        delete[] ansi;
        return false;
    }
    *out = ansi;
    return true;
}

}  // namespace

void bufToHex(const char* data, int n, char* out)
{
    if (out == nullptr)
        return;
    for (int i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        out[2 * i] = kHexDigits[b >> 4];
        out[2 * i + 1] = kHexDigits[b & 0x0F];
    }
    out[n > 0 ? 2 * n : 0] = 0;
}

void asnIntToHex(ASNinteger& value, char* out)
{
    if (out == nullptr)
        return;
    const char* p = value.getMemory();
    long n = p != nullptr ? value.getContentsLength() : 0;
    if (n <= 0 || (n == 1 && p[0] == 0)) {
        std::strcpy(out, "00");
        return;
    }
    if (p[0] == 0) {
        ++p;
        --n;
    }
    bufToHex(p, static_cast<int>(n), out);
}

int asnStringToUtf8(const ASNany& value, char* buffer, unsigned long* length)
{
    ZIRIZ_ASSERT(length != NULL);
    std::string text;
    const int r = valueText(value, text);
    return deliver(text, buffer, length, r);
}

int attrTypeToUtf8(const AttributeValue& attr, char* buffer, unsigned long* length, bool shortLabel)
{
    ZIRIZ_ASSERT(length != NULL);
    std::string label;
    const bool known = typeLabel(attr, shortLabel, label);
    return deliver(label, buffer, length, known || buffer == nullptr ? DNU_OK : DNU_UNKNOWN_TYPE);
}

int attrValueToUtf8(const AttributeValue& attr, long* code, char* buffer, unsigned long* length,
                    unsigned long* warnings)
{
    ZIRIZ_ASSERT(length != NULL);
    const char c = objidToCharType(attr.type);
    if (code != nullptr)
        *code = static_cast<long>(static_cast<signed char>(c));

    if (attr.type == OID_DN_POSTAL_ADDRESS) {
        ASNanySequence lines;
        if ((lines << attr.value) != 1)
            return DNU_UNDECODABLE;
        // Lines joined by ',' (no space). The size needed is the sum of the lines'
        // own size needs, so the text is always shorter than that.
        std::vector<std::string> texts;
        unsigned long total = 0;
        bool hex = false;
        for (__ListPosition* p = lines.GetHeadPosition(); p != nullptr;) {
            std::string line;
            const int r = valueText(*lines.GetNext(p), line);
            ZIRIZ_ASSERT(r == DNU_OK || r == DNU_HEX);
            hex = hex || r == DNU_HEX;
            total += static_cast<unsigned long>(line.size()) + 1;
            texts.push_back(std::move(line));
        }
        std::string text;
        for (const std::string& line : texts) {
            text += line;
            if (!text.empty() && text.size() + 1 < total)
                text += ',';
        }
        const int result = hex ? DNU_HEX : DNU_OK;
        if (hex && warnings != nullptr)
            *warnings |= DNU_WARN_HEX_POSTAL_LINE;
        const unsigned long need = total > 0 ? total : 1;
        if (buffer == nullptr) {
            *length = need;
            return result;
        }
        if (*length < need) {
            *length = need;
            return DNU_BUFFER_TOO_SMALL;
        }
        std::memset(buffer, 0, need);
        std::memcpy(buffer, text.data(), text.size());
        *length = static_cast<unsigned long>(text.size());
        return result;
    }

    int r = asnStringToUtf8(attr.value, buffer, length);
    if (r == DNU_OK && c == 0) {
        if (warnings != nullptr)
            *warnings |= DNU_WARN_UNKNOWN_TYPE;
        r = DNU_UNKNOWN_TYPE;
    }
    return r;
}

int attrTypeAndValueToUtf8(const AttributeValue& attr, char* buffer, unsigned long* length, bool shortLabel)
{
    ZIRIZ_ASSERT(length != NULL);
    const bool haveBuffer = buffer != nullptr;
    const unsigned long capacity = haveBuffer ? *length : 0;
    std::string label;
    const bool known = typeLabel(attr, shortLabel, label);
    const unsigned long labelLength = static_cast<unsigned long>(label.size());

    // Label, '=' and at least the value's zero must fit for the value to be tried.
    if (haveBuffer && labelLength + 2 <= capacity) {
        std::memcpy(buffer, label.data(), label.size());
        buffer[labelLength] = '=';
        buffer[labelLength + 1] = 0;
        unsigned long valueLength = capacity - labelLength - 1;
        const int r = attrValueToUtf8(attr, nullptr, buffer + labelLength + 1, &valueLength, nullptr);
        if (r == DNU_UNDECODABLE)
            return r;
        ZIRIZ_ASSERT(acceptedItemResult(r));
        if (r != DNU_BUFFER_TOO_SMALL) {
            *length = labelLength + 1 + valueLength;
            if (r == DNU_HEX || r == DNU_UNKNOWN_TYPE)
                return r;
            return known ? DNU_OK : DNU_UNKNOWN_TYPE;
        }
        *length = labelLength + 1 + valueLength;
        return DNU_BUFFER_TOO_SMALL;
    }

    unsigned long valueNeed = 0;
    const int r = attrValueToUtf8(attr, nullptr, nullptr, &valueNeed, nullptr);
    if (r == DNU_UNDECODABLE)
        return r;
    ZIRIZ_ASSERT(r == DNU_OK || r == DNU_HEX || r == DNU_UNKNOWN_TYPE);
    *length = labelLength + 1 + valueNeed;
    if (haveBuffer)
        return DNU_BUFFER_TOO_SMALL;
    return r;
}

int dnToUtf8(const DistinguishedName& dn, char* buffer, unsigned long* length, bool crlf, bool shortLabel,
             char separator)
{
    const char sep[2] = {crlf ? '\r' : separator, crlf ? '\n' : ' '};
    return itemsToUtf8(itemsOf(dn), buffer, length, sep, shortLabel);
}

std::string dnToUtf8String(const DistinguishedName& dn, bool crlf, bool shortLabel, char separator)
{
    unsigned long size = 0;
    if (!textResultOk(dnToUtf8(dn, nullptr, &size, crlf, shortLabel, separator)) || size == 0)
        return std::string();
    std::vector<char> buffer(size, 0);
    unsigned long capacity = size;
    if (!textResultOk(dnToUtf8(dn, buffer.data(), &capacity, crlf, shortLabel, separator)))
        return std::string();
    return std::string(buffer.data());
}

bool dnToAnsi(const DistinguishedName& dn, char** out, bool crlf, bool shortLabel)
{
    return toAnsi([&](char* b, unsigned long* l) { return dnToUtf8(dn, b, l, crlf, shortLabel, ';'); }, out);
}

int rdnToUtf8(const RDname& rdn, char* buffer, unsigned long* length, bool crlf, bool shortLabel)
{
    const char sep[2] = {crlf ? '\r' : ';', crlf ? '\n' : ' '};
    return itemsToUtf8(itemsOf(rdn), buffer, length, sep, shortLabel);
}

bool rdnToAnsi(const RDname& rdn, char** out, bool crlf, bool shortLabel)
{
    return toAnsi([&](char* b, unsigned long* l) { return rdnToUtf8(rdn, b, l, crlf, shortLabel); }, out);
}

int buildFieldValue(const ASNobjectId& type, const char* text, long length, int textKind, int derFlag,
                    ASNany& value)
{
    if (text == nullptr || length <= 0)
        return DNU_FIELD_BAD_INPUT;
    if (derFlag != 0) {
        // The bytes must be exactly one element.
        ASNany element(TAG_ANY);
        const long r = element.readFromBuff(text, length, 0);
        if (r != length)
            return DNU_FIELD_BAD_INPUT;
        value = element;
        return DNU_FIELD_ADDED;
    }
    if (type == OID_DN_UNIQUE_IDENTIFIER) {
        ASNbitstr bits;
        if (bits.build(text, length, 0) == 0)
            return DNU_FIELD_NOT_BUILT;
        bits.normalize();
        value = static_cast<const ASNobject&>(bits);
        return value.getTag() == 0x03 ? DNU_FIELD_ADDED : DNU_FIELD_NOT_BUILT;
    }
    unsigned char tag = 0x0C;
    if (type == OID_DN_ISDN_PHONE_NUMBER)
        tag = 0x12;
    else if (type == OID_EMAIL_ADDRESS)
        tag = 0x16;
    else if (type == OID_DN_COUNTRY)
        tag = 0x13;
    else if (textKind != 1) {
        // At most 511 bytes of UTF-8 from the locale's encoding.
        char work[512] = {0};
        if (length > INT_MAX)
            return DNU_FIELD_NOT_BUILT;
        const int n = systemDefault2Utf8(text, static_cast<int>(length), work, static_cast<int>(sizeof work) - 1);
        if (n <= 0)
            return DNU_FIELD_NOT_BUILT;
        return value.build(tag, work, n) != 0 ? DNU_FIELD_ADDED : DNU_FIELD_NOT_BUILT;
    }
    return value.build(tag, text, length) != 0 ? DNU_FIELD_ADDED : DNU_FIELD_NOT_BUILT;
}

int addFieldToDN(DistinguishedName& dn, char code, const char* text, long length, int textKind, int derFlag)
{
    if (text == nullptr || length <= 0)
        return DNU_FIELD_BAD_INPUT;
    ASNobjectId type;
    if (charTypeToObjId(code, type) == 0)
        return DNU_FIELD_BAD_INPUT;
    ASNany value(TAG_ANY);
    const int r = buildFieldValue(type, text, length, textKind, derFlag, value);
    if (r != DNU_FIELD_ADDED)
        return r;
    return dn.build(type, value) ? DNU_FIELD_ADDED : DNU_FIELD_NOT_BUILT;
}

namespace {

// Appends a zero-terminated copy of an address. An address with a zero byte
// inside is left out: as a C string it would read as a shorter, different one.
void addAddress(TextStringList& out, const char* data, long length, bool lowerCase)
{
    if (data == nullptr || length <= 0 || length > INT_MAX - 1 || std::memchr(data, 0, length) != nullptr)
        return;
    char* copy = out.AddNewTail(static_cast<int>(length));
    if (copy == nullptr)
        return;
    std::memcpy(copy, data, static_cast<std::size_t>(length));
    if (lowerCase)
        for (long i = 0; i < length; ++i)
            copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(copy[i])));
}

}  // namespace

void getEmail(SignedCertificate& cert, TextStringList& out, bool lowerCase)
{
    const DistinguishedName& subject = cert.tbsCertificate.subject;
    const unsigned long n = subject.getNumFields();
    for (unsigned long i = 0; i < n; ++i) {
        const AttributeValue* a = subject.getAttributeAtIndex(i);
        if (a != nullptr && a->type == OID_EMAIL_ADDRESS)
            addAddress(out, a->value.getMemory(), a->value.lenOfBody(), lowerCase);
    }

    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_ALT_NAME);
    if (ext == nullptr)
        return;
    // An extension value that does not decode gives no addresses, and no error.
    ASNsequenceList<GeneralName> altNames;
    if (altNames.readFromOctStr(&ext->extnValue, 0) != ext->extnValue.getContentsLength())
        return;
    for (__ListPosition* p = altNames.GetHeadPosition(); p != nullptr;) {
        const GeneralName* gn = altNames.GetNext(p);
        if (gn->getChosenType() == GeneralName::rfc822Name)
            addAddress(out, gn->rfc822.getMemory(), gn->rfc822.getContentsLength(), lowerCase);
    }
}

bool isEmailInCrt(SignedCertificate& cert, const char* email, bool wildcard)
{
    if (email == nullptr)
        return false;
    TextStringList addresses;
    getEmail(cert, addresses, wildcard);
    for (__ListPosition* p = addresses.GetHeadPosition(); p != nullptr;) {
        const char* address = addresses.GetNext(p);
        if (wildcard ? match(email, address) : strcasecmp(address, email) == 0)
            return true;
    }
    return false;
}

bool isASN1PrnString(const char* text, long length)
{
    if (text == nullptr)
        return false;
    const std::size_t n = length <= 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr(" '()+,-./:=?", c) != nullptr;
        if (!ok || c == 0)
            return false;
    }
    return true;
}
