// PKCS#9 attribute helpers over both collection types.
#include "pkcs9attr.h"

#include <cctype>
#include <vector>

#include "Charset.h"
#include "asnoids.h"
#include "asnstr.h"

namespace {

// Universal tag of BMPString, the type in which friendly names are written and the only one
// readFriendlyName accepts.
const unsigned char kBmpTag = 0x1E;

// The first value of the first attribute of `type`, held undecoded; null when missing.
template <class List>
const ASNany* firstValue(const List& list, const ASNobjectId& type)
{
    const Attribute* a = findAttribute(list, type);
    if (a == nullptr)
        return nullptr;
    __ListPosition* p = a->attrValues.GetHeadPosition();
    // The pointer refers to a value still held by the list, so it must not be deleted and is
    // usable only while that attribute stays in place.
    return p == nullptr ? nullptr : TypedPointerList<ASNany>::GetAt(p);
}

// Big-endian UTF-16 to UTF-8, unit by unit; false when nothing was produced.
bool bmpToUtf8(const unsigned char* bytes, long length, std::string& out)
{
    // The converter takes an int length, so anything that would not fit is refused before the
    // cast.
    if (length <= 0 || length > 0x7FFFFFFF)
        return false;
    // The first call, without a buffer, only measures; the second fills a string of that size. For
    // 00 41 00 42 the text is "AB".
    int n = unicodeBe2Utf8(bytes, static_cast<int>(length), nullptr, 0);
    if (n <= 0)
        return false;
    std::string s(static_cast<std::size_t>(n), '\0');
    int m = unicodeBe2Utf8(bytes, static_cast<int>(length), &s[0], n);
    if (m <= 0)
        return false;
    // The second call's count is the one that holds, so surplus octets from the measured size are
    // cut off. The swap comes last, leaving out untouched on every failure.
    s.resize(static_cast<std::size_t>(m));
    out.swap(s);
    return true;
}

// Converts UTF-8 text to a BMPString in two passes, measuring and then filling. The attribute is
// added only after both succeed, so a failed conversion leaves the list as it was.
template <class List>
bool addFriendlyName(List& list, const char* text, int length)
{
    if (text == nullptr)
        return false;
    // Text that converts to nothing is refused along with conversion errors, so no empty name is
    // added this way, although readFriendlyName accepts one.
    int size = utf82Unicode(text, length, nullptr, 0);
    if (size <= 0)
        return false;
    ASNoctstr bmp(kBmpTag);
    char* p = bmp.allocate(size);
    if (p == nullptr)
        return false;
    if (utf82Unicode(text, length, reinterpret_cast<unsigned char*>(p), size) <= 0)
        return false;
    return addAttribute(list, OID_friendlyName, bmp, true);
}

// Only fetches the value; the tag check, length check and conversion are left to readFriendlyName,
// so both entry points apply the same rules.
template <class List>
bool getFriendlyName(const List& list, std::string& out)
{
    ASNoctstr bmp(kBmpTag);
    if (!getAttribute(list, OID_friendlyName, bmp, 0))
        return false;
    return readFriendlyName(bmp, out);
}

template <class List>
bool addLocalKeyId(List& list, const unsigned char* bytes, unsigned long length)
{
    ASNoctstr v(0);
    // The id is raw octets and is stored without any text conversion.
    if (v.build(reinterpret_cast<const char*>(bytes), length) != 1)
        return false;
    return addAttribute(list, OID_localKeyID, v, true);
}

template <class List>
bool getLocalKeyId(const List& list, std::string& out)
{
    ASNoctstr v(0);
    if (!getAttribute(list, OID_localKeyID, v, 0))
        return false;
    const long n = v.getContentsLength();
    // The length is passed explicitly, so zero octets inside the id survive. An attribute with
    // empty contents gives an empty string and still returns true, which sets it apart from a
    // missing one.
    out.assign(n > 0 ? v.getMemory() : "", n > 0 ? static_cast<std::size_t>(n) : 0);
    return true;
}

template <class List>
bool addExtensions(List& list, const Extensions& extensions)
{
    return addAttribute(list, OID_PKCS10_CERT_EXT_REQUEST, extensions, true);
}

template <class List>
bool getExtensions(const List& list, Extensions& out)
{
    return getAttribute(list, OID_PKCS10_CERT_EXT_REQUEST, out, 0);
}

// Works as read, change, write back: the current request is decoded into a local copy, one
// extension is set in it, and the whole request is stored again.
template <class List>
bool addOneExtension(List& list, const ASNobjectId& extnID, const ASNobject& value, bool critical)
{
    Extensions exts;
    // A failed read may leave exts partly filled, so it is emptied and the request starts afresh.
    if (!getAttribute(list, OID_PKCS10_CERT_EXT_REQUEST, exts, 0))
        exts.clean();
    // An extension already present under this identifier is reused, so its value and critical flag
    // are overwritten and no second entry appears.
    Extension* e = exts.findExtension(extnID);
    if (e == nullptr) {
        e = new Extension();
        e->extnID = extnID;
        e->critical = 0;
        try {
            // Until AddTail succeeds the new object belongs to this function, which must delete it
            // on failure. Afterwards the list holds it.
            exts.AddTail(e);
        } catch (...) {
            delete e;
            return false;
        }
    }
    // The extension value is carried as an octet string around its own encoding. If encoding
    // fails, only the local copy has changed and the attribute list is untouched.
    if (value.writeToOctStr(&e->extnValue) <= 0)
        return false;
    e->critical = critical ? 1 : 0;
    return addAttribute(list, OID_PKCS10_CERT_EXT_REQUEST, exts, true);
}

template <class List>
bool getOneExtension(const List& list, const ASNobjectId& extnID, ASNobject& value, bool* critical)
{
    Extensions exts;
    if (!getAttribute(list, OID_PKCS10_CERT_EXT_REQUEST, exts, 0))
        return false;
    const Extension* e = exts.findExtension(extnID);
    if (e == nullptr)
        return false;
    // Set before the value is decoded, so the caller learns the flag even if the decoding below
    // then fails.
    if (critical != nullptr)
        *critical = static_cast<int>(e->critical) != 0;
    const long n = e->extnValue.getContentsLength();
    // The value must use up the octet string: with n = 5 and 3 octets read the result is false. An
    // empty string fails as well.
    return n > 0 && value.readFromOctStr(&e->extnValue, 0) == n;
}

// The password is written as a UTF8String, whereas getChallenge also reads the older string types.
template <class List>
bool addChallenge(List& list, const char* text, int length)
{
    ASNUtf8String s(0);
    if (text == nullptr || !s.buildFromUtf8Text(text, length))
        return false;
    return addAttribute(list, OID_CHALLENGE_PASSWORD, s, true);
}

template <class List>
bool getChallenge(const List& list, std::string& out, unsigned long* tag)
{
    // Cleared first, so after a false return a tag of 0 means that no value was found, and a
    // nonzero tag names a value that could not be turned into text.
    if (tag != nullptr)
        *tag = 0;
    const ASNany* any = firstValue(list, OID_CHALLENGE_PASSWORD);
    if (any == nullptr)
        return false;
    if (tag != nullptr)
        *tag = any->tag;
    // A string holder of the value's own universal type, so that the
    // constructed form is joined as the string types join it.
    if ((any->tag & 0xC0) != 0)
        return false;
    // The mask keeps the type number and drops the constructed bit: both 0x0C and 0x2C give a
    // holder with tag 0x0C.
    ASNoctstr value(static_cast<unsigned char>(any->tag & 0x1F));
    if (value.readAny(any) != 1)
        return false;
    return readAttributeChallengePassword(value, out);
}

// ASN.1 string types named by their tag numbers.
enum : unsigned char {
    kUtf8 = 0x0C,
    kPrintable = 0x13,
    kTeletex = 0x14,
    kIa5 = 0x16,
    kUniversal = 0x1C,
    kBmp = 0x1E,
};

}  // namespace

bool readFriendlyName(const ASNoctstr& value, std::string& out)
{
    if (value.tag != kBmpTag)
        return false;
    const long n = value.getContentsLength();
    // Emptiness has to be settled here, because bmpToUtf8 returns false for a length of zero.
    if (n == 0) {
        out.clear();
        return true;
    }
    // Each character unit takes two octets, so an odd length cannot be a BMPString.
    if (n % 2 != 0)
        return false;
    return bmpToUtf8(reinterpret_cast<const unsigned char*>(value.getMemory()), n, out);
}

// Turns the value into UTF-8 according to its string type. Empty contents give an empty string for
// the types that are copied, but false for Universal and BMP, where bmpToUtf8 refuses a zero
// length.
bool readAttributeChallengePassword(const ASNoctstr& value, std::string& out)
{
    const long n = value.getContentsLength();
    const char* p = n > 0 ? value.getMemory() : "";
    if (n < 0 || n > 0x7FFFFFFF)
        return false;
    // Clearing 0x20 lets a constructed tag select the same case as the primitive one, so 0x33 is
    // handled as 0x13.
    switch (static_cast<unsigned char>(value.tag & ~0x20)) {
    case kUtf8:
        if (n > 0 && isValidUtf8String(p, static_cast<int>(n)) == 0)
            return false;
        out.assign(p, static_cast<std::size_t>(n));
        return true;
    case kPrintable:
        // The cast matters: isprint is undefined for negative values, which a plain char above
        // 0x7F can be.
        for (long i = 0; i < n; ++i)
            if (!std::isprint(static_cast<unsigned char>(p[i])))
                return false;
        out.assign(p, static_cast<std::size_t>(n));
        return true;
    case kTeletex:
        // Octets up to 0x7F are identical in UTF-8 and can be copied as they are. Higher ones
        // would need a Teletex conversion, so the value is refused.
        for (long i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) > 0x7F)
                return false;
        out.assign(p, static_cast<std::size_t>(n));
        return true;
    case kIa5:
        out.assign(p, static_cast<std::size_t>(n));
        return true;
    case kUniversal: {
        // UniversalString uses four octets per character, and any remainder means a cut-off
        // character.
        if (n % 4 != 0)
            return false;
        std::vector<unsigned char> units;
        units.reserve(static_cast<std::size_t>(n / 2));
        for (long i = 0; i < n; i += 4) {
            // Just the lower two octets are kept, so characters above U+FFFF are refused. For
            // example, 00 00 20 AC becomes the unit 20 AC, while 00 01 F6 00 returns false.
            if (p[i] != 0 || p[i + 1] != 0)
                return false;
            units.push_back(static_cast<unsigned char>(p[i + 2]));
            units.push_back(static_cast<unsigned char>(p[i + 3]));
        }
        return bmpToUtf8(units.data(), static_cast<long>(units.size()), out);
    }
    case kBmp:
        return bmpToUtf8(reinterpret_cast<const unsigned char*>(p), n, out);
    default:
        return false;
    }
}

// From here on the public overloads only forward. Each operation exists once as a template above
// and is offered for both list types, so a change in behaviour belongs in the template.
bool addAttributeFriendlyName(ASNsetList<Attribute>& list, const char* text, int length)
{
    return addFriendlyName(list, text, length);
}
bool addAttributeFriendlyName(TypedPointerList<Attribute>& list, const char* text, int length)
{
    return addFriendlyName(list, text, length);
}
bool getAttributeFriendlyName(const ASNsetList<Attribute>& list, std::string& out) { return getFriendlyName(list, out); }
bool getAttributeFriendlyName(const TypedPointerList<Attribute>& list, std::string& out)
{
    return getFriendlyName(list, out);
}

bool addAttributeLocalKeyId(ASNsetList<Attribute>& list, const unsigned char* bytes, unsigned long length)
{
    return addLocalKeyId(list, bytes, length);
}
bool addAttributeLocalKeyId(TypedPointerList<Attribute>& list, const unsigned char* bytes, unsigned long length)
{
    return addLocalKeyId(list, bytes, length);
}
bool getAttributeLocalKeyId(const ASNsetList<Attribute>& list, std::string& out) { return getLocalKeyId(list, out); }
bool getAttributeLocalKeyId(const TypedPointerList<Attribute>& list, std::string& out)
{
    return getLocalKeyId(list, out);
}

bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const Extensions& extensions)
{
    return addExtensions(list, extensions);
}
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const Extensions& extensions)
{
    return addExtensions(list, extensions);
}
bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, Extensions& out)
{
    return getExtensions(list, out);
}
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, Extensions& out)
{
    return getExtensions(list, out);
}

bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const ASNobjectId& extnID, const ASNobject& value,
                                  bool critical)
{
    return addOneExtension(list, extnID, value, critical);
}
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const ASNobjectId& extnID,
                                  const ASNobject& value, bool critical)
{
    return addOneExtension(list, extnID, value, critical);
}
// The text form of the identifier is turned into an ASNobjectId for the length of the call; the
// rest is the same path as the overload above.
bool addAttributeExtensionRequest(ASNsetList<Attribute>& list, const char* extnID, const ASNobject& value,
                                  bool critical)
{
    return addOneExtension(list, ASNobjectId(extnID), value, critical);
}
bool addAttributeExtensionRequest(TypedPointerList<Attribute>& list, const char* extnID, const ASNobject& value,
                                  bool critical)
{
    return addOneExtension(list, ASNobjectId(extnID), value, critical);
}

bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, const ASNobjectId& extnID, ASNobject& value,
                                  bool* critical)
{
    return getOneExtension(list, extnID, value, critical);
}
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, const ASNobjectId& extnID,
                                  ASNobject& value, bool* critical)
{
    return getOneExtension(list, extnID, value, critical);
}
bool getAttributeExtensionRequest(const ASNsetList<Attribute>& list, const char* extnID, ASNobject& value,
                                  bool* critical)
{
    return getOneExtension(list, ASNobjectId(extnID), value, critical);
}
bool getAttributeExtensionRequest(const TypedPointerList<Attribute>& list, const char* extnID, ASNobject& value,
                                  bool* critical)
{
    return getOneExtension(list, ASNobjectId(extnID), value, critical);
}

bool addAttributeChallengePassword(ASNsetList<Attribute>& list, const char* text, int length)
{
    return addChallenge(list, text, length);
}
bool addAttributeChallengePassword(TypedPointerList<Attribute>& list, const char* text, int length)
{
    return addChallenge(list, text, length);
}
bool getAttributeChallengePassword(const ASNsetList<Attribute>& list, std::string& out, unsigned long* tag)
{
    return getChallenge(list, out, tag);
}
bool getAttributeChallengePassword(const TypedPointerList<Attribute>& list, std::string& out, unsigned long* tag)
{
    return getChallenge(list, out, tag);
}
