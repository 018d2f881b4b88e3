/*
 * Holds one typed attribute value as plain octets, and a list of such attributes for building
 * templates and matching objects against them. A fixed table maps each attribute type to a store
 * kind, and that kind decides how the octets are laid out, which getters accept them and how
 * Compare judges them. Setters turn their argument into octets and end in SetData, which owns the
 * buffer and wipes it before release; typed setters record the type only after the value is
 * stored. In a comparison the left attribute is the criterion, and 0 means a match. The list's add
 * methods append an empty attribute, fill it through a typed setter and take it off again if that
 * fails.
 */
#include "objectattr.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "libfmtasn/libasn/asnany.h"

// The assertion of this unit for an expression given as written.
#define ATTR_ASSERT(cond, text)                                                          \
    do {                                                                                 \
        if (!(cond))                                                                     \
            throw ZirizException(std::string("Assertion " text " failed in " __FILE__), \
                                 __LINE__);                                              \
    } while (0)

namespace {

// One line of the type-to-kind table. The row with type 0 closes the table, so new rows must go
// before it.
struct StoreRow {
    SCPkcs15AttributeType type;
    SCPkcs15StoreType store;
};

// Searched from the first row; the first match wins.
constexpr StoreRow kStoreTypes[] = {
    {SC_ATTR_OBJECT_TYPE, integer}, {SC_ATTR_LABEL, string}, {SC_ATTR_OBJECT_FLAGS, flags},
    {SC_ATTR_AUTH_ID, binary}, {SC_ATTR_USER_CONSENT, integer}, {SC_ATTR_KEY_ID, binary},
    {SC_ATTR_KEY_USAGE, flags}, {SC_ATTR_KEY_NATIVE, boolean}, {SC_ATTR_KEY_ACCESS_FLAGS, flags},
    {SC_ATTR_KEY_REFERENCE, integer}, {SC_ATTR_KEY_START_DATE, date}, {SC_ATTR_KEY_END_DATE, date},
    {SC_ATTR_CERT_ID, binary}, {SC_ATTR_CERT_AUTHORITY, boolean}, {SC_ATTR_CERT_IDENTIFIERS, asnder},
    {SC_ATTR_CERT_HASH, binary}, {SC_ATTR_CERT_TRUSTED_USAGE, asnder}, {SC_ATTR_CERT_IMPLICIT_TRUST, boolean},
    {SC_ATTR_CERT_PUBLIC_KEY_HASH, binary}, {SC_ATTR_CERT_PUBLIC_KEY, asnder}, {SC_ATTR_DATA_VALUE, binary},
    {SC_ATTR_DATA_APPLICATION_NAME, string}, {SC_ATTR_DATA_APPLICATION_OID, asnder},
    {SC_ATTR_AUTH_OBJECT_ID, binary}, {SC_ATTR_PRKEY_SUBJECT, asnder}, {SC_ATTR_PRKEY_KEY_IDENTIFIERS, asnder},
    {SC_ATTR_PRKEY_VALUE, asnder}, {SC_ATTR_PRKEY_LENGTH, integer}, {SC_ATTR_PRKEY_PUBLIC_KEY_HASH, binary},
    {SC_ATTR_PRKEY_PUBLIC_KEY_DER, asnder}, {SC_ATTR_PRKEY_PUBLIC_KEY, asnder},
    {SC_ATTR_PRKEY_EC_PARAMS, asnder}, {SC_ATTR_PRKEY_FLAGS, flags}, {SC_ATTR_PUBKEY_SUBJECT, asnder},
    {SC_ATTR_PUBKEY_TRUSTED_USAGE, asnder}, {SC_ATTR_PUBKEY_TRUSTED, boolean}, {SC_ATTR_PUBKEY_VALUE, asnder},
    {SC_ATTR_PUBKEY_LENGTH, integer}, {SC_ATTR_PUBKEY_EC_PARAMS, asnder}, {SC_ATTR_PUBKEY_FLAGS, flags},
    {SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, binary}, {SC_ATTR_PUBKEY_VALUE, asnder}, {SC_ATTR_SECRET_VALUE, binary},
    {SC_ATTR_SECRET_VALUE_LENGTH, integer}, {SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, integer},
    {SC_ATTR_RSA_PRKEY_KEY_INFO, asnder}, {SC_ATTR_RSA_PRKEY_MODULUS, bigint},
    {SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, bigint}, {SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT, bigint},
    {SC_ATTR_RSA_PRKEY_PRIME1, bigint}, {SC_ATTR_RSA_PRKEY_PRIME2, bigint}, {SC_ATTR_RSA_PRKEY_EXPONENT1, bigint},
    {SC_ATTR_RSA_PRKEY_EXPONENT2, bigint}, {SC_ATTR_RSA_PRKEY_COEFFICIENT, bigint},
    {SC_ATTR_DSA_PRKEY_PRIME, bigint}, {SC_ATTR_DSA_PRKEY_SUBPRIME, bigint}, {SC_ATTR_DSA_PRKEY_BASE, bigint},
    {SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, integer}, {SC_ATTR_RSA_PUBKEY_KEY_INFO, flags},
    {SC_ATTR_RSA_PUBKEY_MODULUS, bigint}, {SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, bigint},
    {SC_ATTR_DSA_PUBKEY_PRIME, bigint}, {SC_ATTR_DSA_PUBKEY_SUBPRIME, bigint}, {SC_ATTR_DSA_PUBKEY_BASE, bigint},
    {SC_ATTR_X509_VALUE, asnder}, {SC_ATTR_X509_SUBJECT, asnder}, {SC_ATTR_X509_ISSUER, asnder},
    {SC_ATTR_X509_SERIAL_NUMBER, asnder}, {SC_ATTR_OID_DATA_ID, asnder}, {SC_ATTR_PIN_FLAGS, flags},
    {SC_ATTR_PIN_TYPE, integer}, {SC_ATTR_PIN_MIN_LENGTH, integer}, {SC_ATTR_PIN_STORED_LENGTH, integer},
    {SC_ATTR_PIN_MAX_LENGTH, integer}, {SC_ATTR_PIN_REFERENCE, integer}, {SC_ATTR_PIN_PAD_CHAR, binary},
    {SC_ATTR_PIN_LAST_CHANGE, date}, {SC_ATTR_PIN_PATH, binary}, {SC_ATTR_ANY_ID, binary},
    {SC_ATTR_ANY_VALUE, binary}, {SC_ATTR_ANY_VALUE_LENGTH, integer}, {SC_ATTR_ANY_TRUSTED_USAGE, asnder},
    {SC_ATTR_ANY_TRUSTED, boolean}, {SC_ATTR_ANY_SUBJECT, asnder}, {SC_ATTR_ANY_PUBLIC_KEY_HASH, binary},
    {SC_ATTR_ANY_PUBLIC_KEY, asnder}, {SC_ATTR_ANY_EC_PARAMS, asnder}, {SC_ATTR_ANY_FLAGS, flags},
    {SC_ATTR_ANY_MODULUS, bigint}, {SC_ATTR_ANY_PUBLIC_EXPONENT, bigint}, {SC_ATTR_ANY_PRIME, bigint},
    {SC_ATTR_ANY_SUBPRIME, bigint}, {SC_ATTR_ANY_BASE, bigint}, {0, none},
};

// The first significant byte of a big-endian number and the count from it.
const unsigned char* significant(const unsigned char* p, unsigned int n, unsigned int* count)
{
    // 00 00 01 00 gives a count of 2 and a pointer to the 01. A number made of zeros alone gives
    // count 0 and a pointer past its end, which must not be read.
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    *count = n;
    return p;
}

// Each octet is widened before the shift: as a plain int, a first octet of 80 or more shifted by
// 24 would reach the sign bit.
std::uint32_t be32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Sixteen characters is the longest form: eight for the day and two each for h, m, s and ms. The
// bound is tested before the length is narrowed to int.
bool validDate(const unsigned char* p, unsigned int n)
{
    return p != nullptr && n <= 16 && IsDateValid(reinterpret_cast<const char*>(p), static_cast<int>(n));
}

// Does not check for digits, so it is for text that validDate has passed: "24" gives 2 * 10 + 4 =
// 24.
int twoDigits(const unsigned char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

}  // namespace

// The attribute starts with a type but no data. A type the table does not know gets the kind none,
// which the checking getters refuse with an exception.
SCPkcs15ObjectAttribute::SCPkcs15ObjectAttribute(SCPkcs15AttributeType type)
    : m_type(type), m_length(0), m_data(nullptr), m_capacity(0), m_storeType(GetStoreTypeForAttribute(type)),
      m_readResult(0)
{
}

SCPkcs15ObjectAttribute::~SCPkcs15ObjectAttribute() { Clean(); }

// A linear search; an unknown type, and 0 itself, yield none. No typed setter that asserts its
// kind accepts none, so such a type throws there.
SCPkcs15StoreType SCPkcs15ObjectAttribute::GetStoreTypeForAttribute(SCPkcs15AttributeType type)
{
    for (const StoreRow& row : kStoreTypes) {
        if (row.type == 0)
            break;
        if (row.type == type)
            return row.store;
    }
    return none;
}

// Leaves an attribute of type 0 without data, which Compare never reports as a match. It can be
// filled again by any setter.
void SCPkcs15ObjectAttribute::Clean()
{
    if (m_data != nullptr) {
        // Wipes the whole capacity, not just m_length: after a shorter value was stored in a
        // longer buffer, octets of the earlier one still lie behind it.
        ZeroizeMemory(m_data, m_capacity);
        delete[] m_data;
    }
    m_data = nullptr;
    m_type = 0;
    m_length = 0;
    m_capacity = 0;
    m_storeType = none;
}

// The one place that stores octets; type and store kind stay as they are. Null bytes with a length
// ask for that many zero octets, which SetString uses to reserve room.
bool SCPkcs15ObjectAttribute::SetData(const unsigned char* bytes, unsigned int length)
{
    // Length 0 drops the buffer, so "no data" is a null m_data. Compare and the getters rely on
    // that to tell it from stored octets.
    if (length == 0) {
        if (m_data != nullptr) {
            ZeroizeMemory(m_data, m_capacity);
            delete[] m_data;
        }
        m_data = nullptr;
        m_length = m_capacity = 0;
        return true;
    }
    // The buffer only grows. A value that fits reuses it and leaves m_capacity unchanged, so
    // m_capacity is never below m_length.
    if (m_data == nullptr || m_capacity < length) {
        // Allocated before the old buffer is touched: if new throws, the attribute still holds its
        // former value intact.
        unsigned char* fresh = new unsigned char[length];
        if (m_data != nullptr) {
            ZeroizeMemory(m_data, m_capacity);
            delete[] m_data;
        }
        m_data = fresh;
        m_capacity = length;
    }
    // memmove, because bytes may point into the buffer being kept, as a pointer from
    // GetIntegerData does.
    if (bytes != nullptr)
        std::memmove(m_data, bytes, length);
    else
        std::memset(m_data, 0, length);
    m_length = length;
    return true;
}

// Stores raw octets under a type without checking that they suit its store kind; the caller
// answers for the layout, for instance eight octets for flags.
bool SCPkcs15ObjectAttribute::SetData(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length)
{
    SetData(bytes, length);
    // Without data the type becomes 0 though the kind still follows the argument, so Compare gives
    // -1 for such an attribute.
    m_type = length != 0 ? type : 0;
    m_storeType = GetStoreTypeForAttribute(type);
    return true;
}

// Takes over the octets only. The type and kind of this attribute remain, so they should already
// fit the other's layout.
bool SCPkcs15ObjectAttribute::CopyDataFrom(const SCPkcs15ObjectAttribute& other)
{
    if (&other == this)
        return true;
    return SetData(other.m_data, other.m_length);
}

// Type and kind must change together, since the getters check the kind and Compare looks at both.
// Typed setters call this last, so a setter that fails leaves the old type in place.
void SCPkcs15ObjectAttribute::setTyped(SCPkcs15AttributeType type)
{
    m_type = type;
    m_storeType = GetStoreTypeForAttribute(type);
}

// 256 becomes 00 00 01 00 here, and the overload below keeps 01 00 of it.
bool SCPkcs15ObjectAttribute::SetInteger(std::uint32_t value)
{
    unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return SetInteger(b, 4);
}

// Numbers are kept big-endian without leading zeros, the form the comparison by length needs.
// Zero, like null bytes, leaves nothing to store and ends as no data; the integer getters and
// CompareInteger read that as 0.
bool SCPkcs15ObjectAttribute::SetInteger(const unsigned char* bytes, unsigned int length)
{
    unsigned int n = 0;
    const unsigned char* p = bytes != nullptr ? significant(bytes, length, &n) : nullptr;
    return SetData(p, n);
}

bool SCPkcs15ObjectAttribute::SetBinary(const unsigned char* bytes, unsigned int length)
{
    return SetData(bytes, length);
}

// A length of 0xFFFFFFFF means that text ends in a zero octet and is to be measured. Resolving it
// first also keeps length + 1 below from wrapping to 0. Null text counts as empty.
bool SCPkcs15ObjectAttribute::SetString(const char* text, unsigned int length)
{
    if (text == nullptr)
        length = 0;
    else if (length == 0xFFFFFFFFu)
        length = static_cast<unsigned int>(std::strlen(text));
    // One octet more than the text, for the terminator. Even an empty string therefore has a
    // buffer, and Compare sees it as a value rather than as no data.
    SetData(nullptr, length + 1);
    if (length != 0)
        std::memcpy(m_data, text, length);
    m_data[length] = 0;
    // The terminator lies within the capacity but is not counted as part of the value.
    m_length = length;
    return true;
}

// Eight octets, value first and then mask, both big-endian. The mask names the bits that count
// when this attribute is the criterion in CompareFlags.
bool SCPkcs15ObjectAttribute::SetFlags(std::uint32_t value, std::uint32_t mask)
{
    const unsigned char b[8] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 8),  static_cast<unsigned char>(value),
                                static_cast<unsigned char>(mask >> 24),  static_cast<unsigned char>(mask >> 16),
                                static_cast<unsigned char>(mask >> 8),   static_cast<unsigned char>(mask)};
    return SetData(b, 8);
}

// FF is the DER form of TRUE; on reading, any first octet other than 0 counts as true.
bool SCPkcs15ObjectAttribute::SetBoolean(bool flag)
{
    const unsigned char b = flag ? 0xFF : 0x00;
    return SetData(&b, 1);
}

// Builds digits YYYYMMDD and then two for each time part given. For example, 2024, 2, 29, 13, -1
// gives "2024022913". A part out of range throws before anything is stored, so the former value
// survives; a negative year is written as 0000.
bool SCPkcs15ObjectAttribute::SetDate(int Y, int M, int D, int h, int m, int s, int ms)
{
    ATTR_ASSERT(Y < 10000, "Y < 10000");
    ATTR_ASSERT(M > 0 && M <= 12, "M > 0 && M <= 12");
    // Must follow the month check, so that GetDaysInMonth is asked only about months 1 to 12.
    ATTR_ASSERT(D > 0 && D <= GetDaysInMonth(Y, M), "D > 0 && D <= GetDaysInMonth( (uint32)Y, (uint8)M)");
    char text[24];
    int n = std::snprintf(text, sizeof text, "%04d%02d%02d", Y < 0 ? 0 : Y, M, D);
    const int parts[4] = {h, m, s, ms};
    // The first negative part ends the text. Parts after it are ignored, even if given, because a
    // gap could not be told from the digits.
    for (int i = 0; i < 4 && parts[i] >= 0; ++i) {
        // ATTR_ASSERT is a do-while, so it can stand without braces before an else. The upper
        // bounds keep every part at two digits.
        if (i == 0)
            ATTR_ASSERT(h < 24, "h < 24");
        else if (i == 1)
            ATTR_ASSERT(m < 60, "m < 60");
        else if (i == 2)
            ATTR_ASSERT(s < 60, "s < 60");
        else
            ATTR_ASSERT(ms < 100, "ms < 100");
        // At most 8 + 4 * 2 = 16 characters and the terminator, which fits the 24 of text.
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02d", parts[i]);
    }
    return SetData(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(n));
}

// Bad text is refused with false and the old value stays, while the numeric form throws on a bad
// part.
bool SCPkcs15ObjectAttribute::SetDate(const char* text, unsigned int length)
{
    if (!validDate(reinterpret_cast<const unsigned char*>(text), length))
        return false;
    return SetData(reinterpret_cast<const unsigned char*>(text), length);
}

// Keeps the complete encoding, tag and length included, as GetAsnDer expects to read it back. An
// object that writes nothing is refused and changes nothing.
bool SCPkcs15ObjectAttribute::SetAsnDer(const ASNobject& object)
{
    MemFile out;
    if (object.write(&out) <= 0 || out.length() <= 0)
        return false;
    return SetData(out[0], static_cast<unsigned int>(out.length()));
}

// Keeps only the content octets of the object's encoding. An INTEGER 5 is written as 02 01 05 and
// 05 is kept; with an explicit tag it is A0 03 02 01 05, and two headers have to go.
bool SCPkcs15ObjectAttribute::SetAsnDerContents(const ASNobject& object)
{
    MemFile out;
    if (object.write(&out) <= 0 || out.length() <= 0)
        return false;
    // Skip the explicit wrapper's header, then the value's own.
    MemFile view(out[0], static_cast<long>(out.length()), 0, 0);
    ASNany outer(TAG_ANY);
    long r = outer.read(&view, static_cast<long>(out.length()), 0);
    ATTR_ASSERT(r > 0, "hdrlen > 0");
    // With an explicit tag the outer body is itself a whole element, here 02 01 05, so it is read
    // once more to reach its contents.
    if (object.getFlags() & ASN_FLAG_EXPLICIT) {
        MemFile inner(const_cast<char*>(outer.getMemory()), outer.lenOfBody(), 0, 0);
        ASNany value(TAG_ANY);
        long rr = value.read(&inner, outer.lenOfBody(), 0);
        ATTR_ASSERT(rr > 0, "hdrlen > 0");
        // SetData copies the octets, which matters because value, outer and out are all gone after
        // the return.
        return SetData(reinterpret_cast<const unsigned char*>(value.getMemory()),
                       static_cast<unsigned int>(value.lenOfBody()));
    }
    return SetData(reinterpret_cast<const unsigned char*>(outer.getMemory()),
                   static_cast<unsigned int>(outer.lenOfBody()));
}

#define STORE_OF(type) GetStoreTypeForAttribute(type)

// Pattern of the typed setters below: check that the type has the right kind, store the value,
// then record the type. A type of the wrong kind throws before the attribute changes.
bool SCPkcs15ObjectAttribute::SetInteger(SCPkcs15AttributeType type, std::uint32_t value)
{
    const SCPkcs15StoreType storeType = STORE_OF(type);
    ATTR_ASSERT(storeType == integer || storeType == bigint, "storeType == integer || storeType == bigint");
    if (!SetInteger(value))
        return false;
    setTyped(type);
    return true;
}

// Takes numbers of any length, such as an RSA modulus. Those with more than four significant
// octets can be read back only through GetIntegerData.
bool SCPkcs15ObjectAttribute::SetInteger(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length)
{
    const SCPkcs15StoreType storeType = STORE_OF(type);
    ATTR_ASSERT(storeType == integer || storeType == bigint, "storeType == integer || storeType == bigint");
    if (!SetInteger(bytes, length))
        return false;
    setTyped(type);
    return true;
}

bool SCPkcs15ObjectAttribute::SetBinary(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length)
{
    ATTR_ASSERT(STORE_OF(type) == binary, "GetStoreTypeForAttribute( type ) == binary");
    if (!SetBinary(bytes, length))
        return false;
    setTyped(type);
    return true;
}

bool SCPkcs15ObjectAttribute::SetString(SCPkcs15AttributeType type, const char* text, unsigned int length)
{
    ATTR_ASSERT(STORE_OF(type) == string, "GetStoreTypeForAttribute( type ) == string");
    if (!SetString(text, length))
        return false;
    setTyped(type);
    return true;
}

// Only the kind flags is accepted, which assures that the eight-octet layout is in place when
// CompareFlags is chosen.
bool SCPkcs15ObjectAttribute::SetFlags(SCPkcs15AttributeType type, std::uint32_t value, std::uint32_t mask)
{
    ATTR_ASSERT(STORE_OF(type) == flags, "GetStoreTypeForAttribute( type ) == flags");
    if (!SetFlags(value, mask))
        return false;
    setTyped(type);
    return true;
}

bool SCPkcs15ObjectAttribute::SetBoolean(SCPkcs15AttributeType type, bool flag)
{
    ATTR_ASSERT(STORE_OF(type) == boolean, "GetStoreTypeForAttribute( type ) == boolean");
    if (!SetBoolean(flag))
        return false;
    setTyped(type);
    return true;
}

// A wrong kind and an out-of-range part both end in an exception, not in false.
bool SCPkcs15ObjectAttribute::SetDate(SCPkcs15AttributeType type, int Y, int M, int D, int h, int m, int s, int ms)
{
    ATTR_ASSERT(STORE_OF(type) == date, "GetStoreTypeForAttribute( type ) == date");
    if (!SetDate(Y, M, D, h, m, s, ms))
        return false;
    setTyped(type);
    return true;
}

// A type of the wrong kind throws, whereas text that is no valid date gives false and leaves value
// and type alone.
bool SCPkcs15ObjectAttribute::SetDate(SCPkcs15AttributeType type, const char* text, unsigned int length)
{
    ATTR_ASSERT(STORE_OF(type) == date, "GetStoreTypeForAttribute( type ) == date");
    if (!SetDate(text, length))
        return false;
    setTyped(type);
    return true;
}

bool SCPkcs15ObjectAttribute::SetAsnDer(SCPkcs15AttributeType type, const ASNobject& object)
{
    ATTR_ASSERT(STORE_OF(type) == asnder, "GetStoreTypeForAttribute( type ) == asnder");
    if (!SetAsnDer(object))
        return false;
    setTyped(type);
    return true;
}

// Unlike SetAsnDer, this does not check the store kind: bare contents can serve a type of another
// kind, as the octets of an INTEGER do for a bigint.
bool SCPkcs15ObjectAttribute::SetAsnDerContents(SCPkcs15AttributeType type, const ASNobject& object)
{
    if (!SetAsnDerContents(object))
        return false;
    setTyped(type);
    return true;
}

// ---- getters ------------------------------------------------------------------------------

bool SCPkcs15ObjectAttribute::GetInteger(std::uint32_t* out) const
{
    // integer and bigint share one layout and are both readable here, as long as the number fits.
    ATTR_ASSERT(m_storeType == integer || m_storeType == bigint, "m_storeType == integer || m_storeType == bigint");
    unsigned int n = 0;
    const unsigned char* p = m_data != nullptr ? significant(m_data, m_length, &n) : nullptr;
    // Counts significant octets, so 00 00 00 00 07 still reads as 7 while 01 00 00 00 00 is
    // refused. On refusal *out is not written.
    if (n > 4)
        return false;
    std::uint32_t v = 0;
    for (unsigned int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    if (out != nullptr)
        *out = v;
    return true;
}

// The pointer leads into the attribute's own buffer and lasts only until the next change of the
// value. Zero and a missing value look alike: null with length 0.
const unsigned char* SCPkcs15ObjectAttribute::GetIntegerData(unsigned int* length) const
{
    ATTR_ASSERT(m_storeType == integer || m_storeType == bigint, "m_storeType == integer || m_storeType == bigint");
    unsigned int n = 0;
    const unsigned char* p = m_data != nullptr ? significant(m_data, m_length, &n) : nullptr;
    if (length != nullptr)
        *length = n;
    return n == 0 ? nullptr : p;
}

bool SCPkcs15ObjectAttribute::GetFlags(std::uint32_t* value, std::uint32_t* mask) const
{
    // The kind alone does not prove the layout, as the raw SetData can store any length; hence the
    // test for eight octets.
    ATTR_ASSERT(m_storeType == flags, "m_storeType == flags");
    if (m_data == nullptr || m_length != 8)
        return false;
    if (value != nullptr)
        *value = be32(m_data);
    if (mask != nullptr)
        *mask = be32(m_data + 4);
    return true;
}

// Missing data reads as false and still returns true, so the result does not tell whether a value
// was set.
bool SCPkcs15ObjectAttribute::GetBoolean(bool* out) const
{
    ATTR_ASSERT(m_storeType == boolean, "m_storeType == boolean");
    if (out != nullptr)
        *out = m_data != nullptr && m_length > 0 && m_data[0] != 0;
    return true;
}

// Makes no check of the store kind and never returns null: without data the caller gets an empty
// literal. Otherwise the pointer leads into the buffer and ends with the next change.
const char* SCPkcs15ObjectAttribute::GetString(unsigned int* length) const
{
    if (length != nullptr)
        *length = m_data != nullptr ? m_length : 0;
    return m_data != nullptr ? reinterpret_cast<const char*>(m_data) : "";
}

bool SCPkcs15ObjectAttribute::GetDate(int* Y, int* M, int* D, int* h, int* m, int* s, int* ms) const
{
    ATTR_ASSERT(m_storeType == date, "m_storeType == date");
    // Validated again on reading, since raw SetData may have stored anything, and twoDigits needs
    // real digits.
    if (m_data == nullptr || !validDate(m_data, m_length))
        return false;
    const unsigned char* p = m_data;
    if (Y != nullptr)
        *Y = twoDigits(p) * 100 + twoDigits(p + 2);
    int* rest[6] = {M, D, h, m, s, ms};
    for (int i = 0; i < 6; ++i) {
        // The year takes four digits, so M lies at 4, D at 6 and h at 8. With "20240315", of
        // length 8, h would need 10 digits and is given as 0, like the parts after it.
        const unsigned int at = 4 + 2 * static_cast<unsigned int>(i);
        if (rest[i] != nullptr)
            *rest[i] = at + 2 <= m_length ? twoDigits(p + at) : 0;
    }
    return true;
}

int SCPkcs15ObjectAttribute::GetAsnDer(ASNobject& object) const
{
    ATTR_ASSERT(m_storeType == asnder, "m_storeType == asnder");
    // Result codes: 0 for a value read, -1 for lack of memory, -2 for no data, -3 for octets the
    // object does not accept.
    if (m_data == nullptr || m_length == 0)
        return -2;
    long r = object.readFromBuff(reinterpret_cast<const char*>(m_data), static_cast<long>(m_length), 0);
    if (r > 0)
        return 0;
    return r == EASN_MEM ? -1 : -3;
}

// ---- comparison ------------------------------------------------------------------------------

int SCPkcs15ObjectAttribute::Compare(const SCPkcs15ObjectAttribute& other, bool sameTypeOnly) const
{
    // This attribute is the criterion and other the value tested. An attribute of type 0 matches
    // nothing, not even another of type 0.
    if (m_type == 0 || other.m_type == 0)
        return -1;
    // integer and bigint compare with each other, because both are stored as big-endian octets.
    const bool numeric = (m_storeType == integer || m_storeType == bigint) &&
                         (other.m_storeType == integer || other.m_storeType == bigint);
    if (m_storeType != other.m_storeType && !numeric)
        return -1;
    if (sameTypeOnly && m_type != other.m_type)
        return -1;
    // Must come before the null test below: an object type of 0 is stored as no data, yet as a
    // criterion it matches every object type.
    if (m_type == SC_ATTR_OBJECT_TYPE)
        return CompareObjectType(other);
    if (m_data != nullptr) {
        if (other.m_data == nullptr)
            return -1;
        switch (m_storeType) {
        case string: return CompareString(other);
        case flags: return CompareFlags(other);
        case boolean: return CompareBoolean(other);
        case integer:
        case bigint: return CompareInteger(other);
        case asnder: return CompareAsn(other);
        case date: return CompareDate(other);
        default: return CompareBinary(other);
        }
    }
    // Two values without data are equal, which is how two zeros compare; one without data never
    // equals one that has some.
    if (other.m_data != nullptr)
        return -1;
    return m_length == 0 && other.m_length == 0 ? 0 : -1;
}

// Tells equal from different only: -1 carries no order here.
int SCPkcs15ObjectAttribute::CompareBinary(const SCPkcs15ObjectAttribute& other) const
{
    if (m_length != other.m_length)
        return -1;
    if (m_length == 0)
        return 0;
    return std::memcmp(m_data, other.m_data, m_length) == 0 ? 0 : -1;
}

// Text ends at the first zero octet, so a value stored with its terminator equals one stored
// without.
int SCPkcs15ObjectAttribute::CompareString(const SCPkcs15ObjectAttribute& other) const
{
    auto len = [](const unsigned char* p, unsigned int n) -> unsigned int {
        if (p == nullptr)
            return 0;
        const void* z = std::memchr(p, 0, n);
        return z != nullptr ? static_cast<unsigned int>(static_cast<const unsigned char*>(z) - p) : n;
    };
    const unsigned int a = len(m_data, m_length), b = len(other.m_data, other.m_length);
    // Length decides before content, so this is no dictionary order: "b" against "aa" gives 1 - 2
    // = -1.
    if (a != b)
        return static_cast<int>(a) - static_cast<int>(b);
    for (unsigned int i = 0; i < a; ++i)
        if (m_data[i] != other.m_data[i])
            return m_data[i] > other.m_data[i] ? 1 : -1;
    return 0;
}

int SCPkcs15ObjectAttribute::CompareFlags(const SCPkcs15ObjectAttribute& other) const
{
    if (m_length != 8 || other.m_length != 8 || m_data == nullptr || other.m_data == nullptr)
        return -1;
    // Only the criterion's mask counts, so swapping the sides can change the result. Value 5 with
    // mask 4 matches value 6: 5 ^ 6 = 3, and 3 & 4 = 0.
    return ((be32(m_data) ^ be32(other.m_data)) & be32(m_data + 4)) == 0 ? 0 : 1;
}

int SCPkcs15ObjectAttribute::CompareInteger(const SCPkcs15ObjectAttribute& other) const
{
    unsigned int a = 0, b = 0;
    const unsigned char* p = m_data != nullptr ? significant(m_data, m_length, &a) : nullptr;
    const unsigned char* q = other.m_data != nullptr ? significant(other.m_data, other.m_length, &b) : nullptr;
    // Without leading zeros the longer number is the larger: 01 00 against FF gives 2 - 1 = 1.
    // Only equal lengths need a look at the digits.
    if (a != b)
        return static_cast<int>(a) - static_cast<int>(b);
    for (unsigned int i = 0; i < a; ++i)
        if (p[i] != q[i])
            return static_cast<int>(p[i]) - static_cast<int>(q[i]);
    return 0;
}

// Compares truth, not octets: 01 and FF are equal, and true against false gives 1.
int SCPkcs15ObjectAttribute::CompareBoolean(const SCPkcs15ObjectAttribute& other) const
{
    const int a = m_data != nullptr && m_length > 0 && m_data[0] != 0;
    const int b = other.m_data != nullptr && other.m_length > 0 && other.m_data[0] != 0;
    return a - b;
}

int SCPkcs15ObjectAttribute::CompareDate(const SCPkcs15ObjectAttribute& other) const
{
    if (!validDate(m_data, m_length) || !validDate(other.m_data, other.m_length))
        return -1;
    // Both texts run from year to smallest part in fixed widths, so the first differing digit
    // decides the order.
    const unsigned int common = m_length < other.m_length ? m_length : other.m_length;
    for (unsigned int i = 0; i < common; ++i)
        if (m_data[i] != other.m_data[i])
            return static_cast<int>(m_data[i]) - static_cast<int>(other.m_data[i]);
    // Missing time parts count as zero: "20240315" equals "202403150000", but "2024031512" is
    // later than "20240315" and gives 1 when it is the criterion.
    const bool criterionLonger = m_length > other.m_length;
    const unsigned char* rest = criterionLonger ? m_data : other.m_data;
    const unsigned int end = criterionLonger ? m_length : other.m_length;
    for (unsigned int i = common; i < end; ++i)
        if (rest[i] != '0')
            return criterionLonger ? 1 : -1;
    return 0;
}

int SCPkcs15ObjectAttribute::CompareObjectType(const SCPkcs15ObjectAttribute& other) const
{
    // p is the pattern from this attribute and t the type tested. Zero octets in the pattern can
    // act as wildcards, so the cases below run from the loosest pattern to the strictest and their
    // order matters.
    std::uint32_t p = 0, t = 0;
    auto read = [](const SCPkcs15ObjectAttribute& a, std::uint32_t* v) {
        unsigned int n = 0;
        const unsigned char* d = a.m_data != nullptr ? significant(a.m_data, a.m_length, &n) : nullptr;
        if (n > 4)
            return false;
        *v = 0;
        for (unsigned int i = 0; i < n; ++i)
            *v = *v << 8 | d[i];
        return true;
    };
    if (!read(*this, &p) || !read(other, &t))
        return -1;
    if (p == t || p == 0)
        return 0;
    // Octet 0 is the lowest: in 0x05020107 octet 3 is 05 and octet 0 is 07.
    auto byte = [](std::uint32_t v, int i) { return (v >> (8 * i)) & 0xFF; };
    // A pattern with only octet 1 set compares that octet alone: 0x00000100 matches 0x05020107.
    if ((p & ~0x0000FF00u) == 0)
        return byte(t, 1) == byte(p, 1) ? 0 : 1;
    // Octet 2 is left open here: pattern 0x03000100 matches both 0x03010100 and 0x03020100, as
    // octets 3 and 1 agree.
    if (byte(p, 3) != 0 && byte(p, 0) == 0 && byte(p, 2) == 0 && byte(t, 1) == 0x01 &&
        (byte(t, 2) == 0x01 || byte(t, 2) == 0x02))
        return byte(t, 3) == byte(p, 3) && byte(t, 1) == byte(p, 1) ? 0 : 1;
    // Octets 2 and 1 must agree while 3 and 0 are free: 0x00020100 matches 0x05020107.
    if (byte(p, 0) == 0 && byte(p, 3) == 0)
        return byte(t, 1) == byte(p, 1) && byte(t, 2) == byte(p, 2) ? 0 : 1;
    // A pattern with its lowest octet set asks for one exact type, and equality was already tested
    // above.
    if (byte(p, 0) != 0)
        return 1;
    // Only the lowest octet is free now: 0x05020100 matches 0x05020107 but not 0x06020107.
    return (t & ~0xFFu) == p ? 0 : 1;
}

// ---- the list ----------------------------------------------------------------------------------

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::FindAttribute(SCPkcs15AttributeType type) const
{
    // Gives the first match in list order. The add methods do not look for an existing type, so
    // later duplicates can be present and stay hidden behind it.
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        SCPkcs15ObjectAttribute* a = GetNext(p);
        if (a->GetType() == type)
            return a;
    }
    return nullptr;
}

// Removes every attribute of the type, duplicates included, and frees them, so pointers got
// earlier from FindAttribute or an add method become invalid.
bool SCPkcs15ObjectAttributeList::DeleteAttribute(SCPkcs15AttributeType type)
{
    bool removed = false;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        // GetNext moves p on to the following node, so the current one is remembered; removing it
        // then leaves p usable.
        __ListPosition* here = p;
        SCPkcs15ObjectAttribute* a = GetNext(p);
        if (a->GetType() == type) {
            RemoveAt(here);
            delete a;
            removed = true;
        }
    }
    return removed;
}

// Appends an attribute that has a type but no data. Lack of memory is reported as null, whether
// the attribute or its list node failed.
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddNewTail(SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute* a = new (std::nothrow) SCPkcs15ObjectAttribute(type);
    if (a == nullptr)
        return nullptr;
    __ListPosition* p = nullptr;
    try {
        p = AddTail(a);
    } catch (const std::bad_alloc&) {
        p = nullptr;
    }
    if (p == nullptr) {
        // The attribute never got into the list, so nobody else would free it.
        delete a;
        return nullptr;
    }
    return a;
}

template <class F>
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::addWith(F set)
{
    // Starts with type 0, as the typed setter run by set records the real type itself once the
    // value is in.
    SCPkcs15ObjectAttribute* a = AddNewTail(0);
    if (a == nullptr)
        return nullptr;
    bool ok = false;
    try {
        ok = set(*a);
    } catch (...) {
        // The new attribute is still the tail, so DeleteTail takes back exactly this one. For
        // that, set must not touch the list. The exception, such as a failed kind check, goes on
        // to the caller with the list as it was.
        DeleteTail();
        throw;
    }
    if (!ok) {
        DeleteTail();
        return nullptr;
    }
    return a;
}

// A value of 0 also succeeds: the attribute is then in the list with its type and without data,
// and GetInteger reads it as 0.
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddIntegerAttribute(SCPkcs15AttributeType type,
                                                                         std::uint32_t value)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetInteger(type, value); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddIntegerAttribute(SCPkcs15AttributeType type,
                                                                         const unsigned char* bytes,
                                                                         unsigned int length)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetInteger(type, bytes, length); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddBinaryAttribute(SCPkcs15AttributeType type,
                                                                        const unsigned char* bytes,
                                                                        unsigned int length)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetBinary(type, bytes, length); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddStringAttribute(SCPkcs15AttributeType type,
                                                                        const char* text, unsigned int length)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetString(type, text, length); });
}

// For a template, mask picks the bits that must agree; a mask of 0 makes the attribute match any
// flags value of eight octets.
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddFlagsAttribute(SCPkcs15AttributeType type,
                                                                       std::uint32_t value, std::uint32_t mask)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetFlags(type, value, mask); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddBooleanAttribute(SCPkcs15AttributeType type, bool flag)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetBoolean(type, flag); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddDateAttribute(SCPkcs15AttributeType type, int Y, int M,
                                                                      int D, int h, int m, int s, int ms)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetDate(type, Y, M, D, h, m, s, ms); });
}

// Text that is no valid date gives null and an unchanged list, while the overload with numbers
// throws for a bad part.
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddDateAttribute(SCPkcs15AttributeType type, const char* text,
                                                                      unsigned int length)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetDate(type, text, length); });
}

SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddAsnDerAttribute(SCPkcs15AttributeType type,
                                                                        const ASNobject& object)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetAsnDer(type, object); });
}

// Null means that memory ran out or that the object wrote nothing; in both cases no half-filled
// attribute stays behind.
SCPkcs15ObjectAttribute* SCPkcs15ObjectAttributeList::AddAsnDerContentsAttribute(SCPkcs15AttributeType type,
                                                                                const ASNobject& object)
{
    return addWith([&](SCPkcs15ObjectAttribute& a) { return a.SetAsnDerContents(type, object); });
}
