// The private-key list's answers that need more than the entry's own
// fields: dates, the key value and the public part of the key, from the
// entry, its key identifiers, the card-side key object, the matching
// public-key entry or the matching certificate.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "LvHashFactory.h"
#include "MemFile.h"
#include "libfmtasn/libx509/dhparam.h"
#include "libfmtasn/libx509/dsapukey.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecprvkey.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "scpkcs15app.h"
#include "scpkcs15dsakeyobject.h"
#include "scpkcs15eckeyobject.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

using Base = SCPkcs15ObjectList<SCPkcs15PrivateKeyRecord>;

// Access flags derived for keys that do not store them.
constexpr std::uint32_t kExtractable = 2;
// 13 is binary 1101. Its low two bits are 01, so 13 & 3 = 1 and a flag word of this value fails
// the test in extractableOnly, which wants exactly 2 there.
constexpr std::uint32_t kSensitive = 13;
// 29 is 13 + 16: the same bits as kSensitive plus one more, set when the card-side key object
// answers true to IsLocal().
constexpr std::uint32_t kSensitiveLocal = 29;

// Tested against the result of GetRsaCaps. When set, the public half of a native RSA key is taken
// straight from the card-side key object; when clear, the entry's key identifiers are asked first.
constexpr std::uint32_t kCapPublicFromPrivate = 0x00008000;

// How a private key finds its public key (stored hash, iD) and its
// certificate (stored hash, subject key identifier, iD).
constexpr unsigned int kMatchPublicKey = 10;
// 14 is 10 plus the bit 4, so the certificate search uses the two criteria of the public-key
// search and adds the subject key identifier.
constexpr unsigned int kMatchCertificate = 14;
// The certificate's key parameters.
constexpr SCPkcs15AttributeType kCertKeyParameters = static_cast<SCPkcs15AttributeType>(0x283);

// Drops the low octet, so 0x1010100 to 0x10101FF match. The general private-key types shift to
// 0x101 instead and do not match.
bool isRsaClass(SCPkcs15AttributeType t) { return (t >> 8) == 0x10101; }

// The DER of an object, or empty.
std::vector<unsigned char> derOf(const ASNobject& o)
{
    // A failed encoding and an encoding of no bytes both come back as an empty vector, so callers
    // need a single empty() test before they look at der[0].
    MemFile out;
    if (o.write(&out) <= 0 || out.length() <= 0)
        return {};
    // The bytes are copied because `out` and its buffer end with this function.
    return std::vector<unsigned char>(out[0], out[0] + out.length());
}

// Decodes `bytes` into `o`, which must take them all.
bool decodeAll(ASNobject& o, const unsigned char* bytes, size_t length)
{
    // The upper bound is the largest value a 32-bit long can hold; the length is cast to long
    // below.
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFF)
        return false;
    try {
        MemFile in(const_cast<char*>(reinterpret_cast<const char*>(bytes)), static_cast<long>(length), 0, 0);
        // The read must use up exactly the given bytes. A 10-byte object followed by 2 spare bytes
        // in a 12-byte buffer reads as 10, which is not 12, and is refused.
        return o.read(&in, static_cast<long>(length), 0) == static_cast<long>(length);
    } catch (const std::exception&) {
        // std::bad_alloc is a std::exception too, so running out of memory while decoding also
        // ends here as "not decodable" and does not reach the bad_alloc handlers of the callers.
        return false;
    }
}

bool decodeAll(ASNobject& o, const std::vector<unsigned char>& bytes) { return decodeAll(o, bytes.data(), bytes.size()); }

// SHA-1 of a big-endian number without its leading zero bytes.
bool setHashOf(SCPkcs15ObjectAttribute* a, const unsigned char* p, size_t n, bool stripZeros)
{
    // DER puts a 00 before an integer whose top bit is set, and that octet must not change the
    // hash: 00 C1 23 is hashed as C1 23. The count is tested before the byte is read, so an empty
    // input is not dereferenced, and a number of zeros alone ends as the hash of no bytes.
    while (stripZeros && n > 0 && *p == 0) {
        ++p;
        --n;
    }
    // The unique_ptr owns the hash object. A null from the factory gives false, which answer()
    // reports as SC_E_NO_MEMORY.
    std::unique_ptr<LvHash> sha1(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
    if (!sha1)
        return false;
    sha1->process(p, static_cast<unsigned int>(n));
    unsigned char digest[20];
    sha1->getHash(20, digest);
    return a->SetBinary(digest, 20);
}

// The DER of an integer under the universal INTEGER tag, whatever tag it
// was read with.
bool setIntegerDer(SCPkcs15ObjectAttribute* a, const ASNinteger& v)
{
    std::vector<unsigned char> der = derOf(v);
    if (der.empty())
        return false;
    // A one-octet tag is replaced in place; length and contents stay as they are. For example 80
    // 01 05 becomes 02 01 05.
    der[0] = 0x02;
    return a->SetData(der.data(), static_cast<unsigned int>(der.size()));
}

// Hands over the contents octets of the INTEGER, big-endian and without tag and length. A leading
// zero octet is not removed here.
bool setBig(SCPkcs15ObjectAttribute* a, const ASNinteger& v)
{
    return a->SetInteger(reinterpret_cast<const unsigned char*>(v.getMemory()),
                         static_cast<unsigned int>(v.getContentsLength()));
}

// Turns the true/false of the attribute setters into a result code. Every false becomes
// SC_E_NO_MEMORY, including one from setHashOf when no hash object could be made.
long answer(bool ok) { return ok ? 0 : SC_E_NO_MEMORY; }

// The hash of an EC point's X coordinate; SC_E_PKCS15_ATTR_NOT_FOUND for a
// point of no known form.
long hashOfPoint(SCPkcs15ObjectAttribute* a, const unsigned char* p, size_t n)
{
    if (n == 0)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // The bit 0x04 is set in the forms 04, 06 and 07, which carry both coordinates. It must be
    // tested before the bit 0x02, because 06 (binary 110) has both bits and would otherwise be
    // hashed with its Y coordinate included.
    if ((p[0] & 0x04) != 0) {
        // One form octet and two coordinates of equal size make an odd length. For a 256-bit curve
        // n is 65 and X is the (65 - 1) / 2 = 32 bytes after the form octet. Zeros are not
        // stripped, since a coordinate has a fixed width.
        if ((n & 1) == 0)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return answer(setHashOf(a, p + 1, (n - 1) / 2, false));
    }
    // Forms 02 and 03 hold X alone, so everything after the first octet is hashed: 32 of 33 bytes
    // for a 256-bit curve. Both forms of one point therefore give the same hash.
    if ((p[0] & 0x02) != 0)
        return answer(setHashOf(a, p + 1, n - 1, false));
    return SC_E_PKCS15_ATTR_NOT_FOUND;
}

// Read results of a key object that leave the other sources to answer.
bool softReadError(long r, bool statusWordsAreHard)
{
    // True lets the caller go on with the key object it has, and from there to the key
    // identifiers, the public-key entry or the certificate. False ends the request with the read
    // error.
    switch (r) {
    case SC_E_FILE_NOT_FOUND:
    case SC_E_NOT_FILE:
    case SC_E_FILE_STATUS_UNKNOWN:
    case SC_E_INVALID_FILE_TYPE:
    case SC_E_UNSUPPORTED_FEATURE:
    case SC_E_INVALID_FILE_OFFSET:
        return true;
    default:
        break;
    }
    // A successful read counts as soft as well, so callers can use this one test for "carry on".
    if (r >= 0)
        return true;
    // The shift removes the low 16 bits and compares the rest, so every code with this prefix is
    // treated alike: 0xE000000000016982 shifts to 0xE00000000001 and matches. Whether such a code
    // stops the request is the caller's choice through statusWordsAreHard.
    const bool statusWord = (static_cast<unsigned long long>(r) >> 16) == 0xE0000000'0001ull;
    return statusWord && !statusWordsAreHard;
}

// An attribute left empty after a read error.
long clearedWith(SCPkcs15ObjectAttribute* a, long error)
{
    // Empties the attribute so that the caller cannot take data left from an earlier source for an
    // answer to the failed request.
    a->SetBinary(nullptr, 0);
    return error;
}

// The explicit domain parameters of an EC, DH, DSA or KEA entry: a keyInfo
// that is present and holds paramsAndOps.
template <class Attrs>
bool explicitParams(const Attrs* a)
{
    // In PKCS#15 keyInfo is a choice between an INTEGER reference and the paramsAndOps SEQUENCE.
    // 0x30 is the SEQUENCE tag, so an entry that holds just a reference gives false and its
    // parameters must come from elsewhere.
    return a != nullptr && a->wasKeyInfo && a->keyInfo.getChosenTag() == 0x30;
}

// Supported operations of explicit parameters.
long supportedOperations(const SCPkcs15PrivateKeyRecord& r, SCPkcs15ObjectAttribute* a)
{
    // A value that does not fit the 32-bit flag attribute is answered as not found instead of
    // being cut down.
    const std::uint64_t ops = r.getPublicKeyOperations();
    if (ops > 0xFFFFFFFFull)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    return answer(a->SetFlags(static_cast<std::uint32_t>(ops), 0xFFFFFFFFu));
}

// A key value held as an INTEGER (whatever holder the key object uses),
// copied into `out`; false when there is none or it is empty.
bool integerOf(const ASNobject* v, ASNinteger& out)
{
    if (v == nullptr)
        return false;
    // The value is encoded and decoded again, which works for every holder that writes a plain
    // INTEGER. More than two bytes are asked for because 02 00 is an INTEGER without contents;
    // another tag, such as a context tag, gives false.
    const std::vector<unsigned char> der = derOf(*v);
    return der.size() > 2 && der[0] == 0x02 && decodeAll(out, der) && out.getContentsLength() > 0;
}

bool extractableOnly(const SCPkcs15PrivateKeyRecord& r)
{
    // The flags must be stored in the entry and their low two bits must be exactly 2. A word of 3
    // fails because the lower bit is set too, and an entry without flags fails as well, so in both
    // cases the DSA and EC functions refuse the private value.
    const ASNPkcs15CommonKeyAttributes* k = r.getCommonKeyAttributesPtr();
    return k != nullptr && k->wasAccessFlags && (k->getKeyAccessFlags() & 3) == kExtractable;
}

}  // namespace

// Translates the kind-neutral 0xFF00xxxx types into this list's own types and passes other types
// through unchanged. The long carries either a type or a negative error, so callers must test for
// < 0 before casting it back.
long SCPkcs15PrivateKeyList::GetObjectSpecificAttributeType(SCPkcs15AttributeType id)
{
    if ((id >> 16) != 0xFF00)
        return static_cast<long>(id);
    switch (id) {
    case 0xFF000001: return SC_ATTR_KEY_ID;
    case 0xFF000002: return SC_ATTR_PRKEY_VALUE;
    case 0xFF000003: return SC_ATTR_PRKEY_LENGTH;
    case 0xFF000006: return SC_ATTR_PRKEY_SUBJECT;
    case 0xFF000007: return SC_ATTR_PRKEY_FLAGS;
    case 0xFF000008: return SC_ATTR_PRKEY_EC_PARAMS;
    case 0xFF000015: return SC_ATTR_RSA_PRKEY_MODULUS;
    case 0xFF000016: return SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT;
    case 0xFF000029: return SC_ATTR_DSA_PRKEY_PRIME;
    case 0xFF00002A: return SC_ATTR_DSA_PRKEY_SUBPRIME;
    case 0xFF00002B: return SC_ATTR_DSA_PRKEY_BASE;
    case 0xFF000080: return SC_ATTR_PRKEY_PUBLIC_KEY_HASH;
    case 0xFF000081: return SC_ATTR_PRKEY_PUBLIC_KEY;
    default: return SC_E_PKCS15_INVALID_ATTR;
    }
}

SCPkcs15AttributeType SCPkcs15PrivateKeyList::MapAnyAttribute(SCPkcs15AttributeType any, std::uint32_t) const
{
    // The error for an unmapped type becomes 0, which is no type, because the return type cannot
    // carry a negative code.
    const long own = GetObjectSpecificAttributeType(any);
    return own < 0 ? 0 : static_cast<SCPkcs15AttributeType>(own);
}

// Routes a request by its type: neutral types are translated, dates are read here, types below
// 0x10100 go to the base list, and key types are tried first in the general function and then in
// the one for the key's kind. SC_E_PKCS15_ATTR_NOT_FOUND is the code that lets the next source
// try; other results end the search.
long SCPkcs15PrivateKeyList::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const SCPkcs15AttributeType t = attribute->GetType();
    if ((t >> 16) == 0xFF00) {
        const long own = GetObjectSpecificAttributeType(t);
        if (own < 0)
            return own;
        // The request is repeated under the list's own type with a temporary attribute. The
        // caller's attribute receives data after a result of 0 and is left as it was on an error.
        SCPkcs15ObjectAttribute value(static_cast<SCPkcs15AttributeType>(own));
        const long g = GetObjectAttribute(handle, &value);
        if (g != 0)
            return g;
        return answer(attribute->CopyDataFrom(value));
    }
    if (TypeOf(*r) < 0)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const ASNPkcs15CommonKeyAttributes* k = r->getCommonKeyAttributesPtr();
    // Handles access flags the entry lacks. For an RSA key they are derived from the way its value
    // is held; an entry that has stored flags passes this test by and is answered further down.
    if (t == SC_ATTR_KEY_ACCESS_FLAGS && k != nullptr && !k->wasAccessFlags) {
        if (r->getKeyType() == ASNPkcs15PrivateKeyType::RSA)
            return GetPrivateRsaKeyAttribute(handle, attribute);
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    }
    if (t == SC_ATTR_KEY_START_DATE || t == SC_ATTR_KEY_END_DATE) {
        if (k == nullptr)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        const bool start = t == SC_ATTR_KEY_START_DATE;
        if (!(start ? k->wasStartDate : k->wasEndDate))
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        const X509time& when = start ? k->startDate : k->endDate;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // The time must be valid and its year within 0 to 9999. A date that fails is answered like
        // an absent one, so a damaged entry does not yield a made-up date.
        if (!when.isTimeValid(true) || !when.copyTime(&y, &mo, &d, &h, &mi, &s, false) || y < 0 || y > 9999)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return answer(attribute->SetDate(y, mo, d, h, mi, s, -1));
    }
    // Below 0x100 just the range from SC_ATTR_OBJECT_TYPE to SC_ATTR_USER_CONSENT is accepted.
    // This check must precede the next one, which would hand every small number to the base list.
    if (t < 0x100 && (t < SC_ATTR_OBJECT_TYPE || t > SC_ATTR_USER_CONSENT))
        return SC_E_PKCS15_INVALID_ATTR;
    if (t < 0x10100)
        return Base::GetObjectAttribute(handle, attribute);
    // Matches 0x10100 to 0x101FF, the attributes common to private keys of all kinds. Not found
    // falls through to the kind's own function, which may read the card or ask other entries.
    if ((t >> 8) == 0x101) {
        const long g = GetPrivateKeyAttribute(handle, attribute);
        // The entry's own optional elements have no other source.
        if (g != SC_E_PKCS15_ATTR_NOT_FOUND || t == SC_ATTR_PRKEY_SUBJECT || t == SC_ATTR_PRKEY_KEY_IDENTIFIERS)
            return g;
    }
    // Types from 0x10200 on arrive here without the general step. Kinds other than these three,
    // such as DH and KEA, have no further source in this function.
    switch (r->getKeyType()) {
    case ASNPkcs15PrivateKeyType::EC: return GetPrivateEcKeyAttribute(handle, attribute);
    case ASNPkcs15PrivateKeyType::DSA: return GetPrivateDsaKeyAttribute(handle, attribute);
    case ASNPkcs15PrivateKeyType::RSA: return GetPrivateRsaKeyAttribute(handle, attribute);
    default: return SC_E_PKCS15_ATTR_NOT_FOUND;
    }
}

// Answers from the entry alone, without reading a key file. Not found means the function for the
// key's kind may still know; the unsupported result of the default case ends the request in
// GetObjectAttribute.
long SCPkcs15PrivateKeyList::GetPrivateKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const SCPkcs15AttributeType t = attribute->GetType();
    try {
        switch (t) {
        case SC_ATTR_PRKEY_SUBJECT:
        case SC_ATTR_PRKEY_KEY_IDENTIFIERS:
        case SC_ATTR_PRKEY_LENGTH:
            return TypedAttribute(*r, attribute);
        case SC_ATTR_PRKEY_VALUE: {
            // A value stored by reference is not fetched here; not found sends the caller on to
            // the kind's function. For a direct value the tag is restored: A0 & DF = 80 with the
            // bit 20 set gives 30, a SEQUENCE, while 80 without that bit gives 02, an INTEGER.
            const ASNobject* v = r->getKeyObjectValueType() == ASNPkcs15ObjectValueDirect ? r->getKeyValue() : nullptr;
            std::vector<unsigned char> der = v != nullptr ? derOf(*v) : std::vector<unsigned char>();
            if (der.empty())
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            // The value under its own universal tag, not the [0] it is stored under.
            if ((der[0] & 0xDF) == 0x80)
                der[0] = (der[0] & 0x20) != 0 ? 0x30 : 0x02;
            return answer(attribute->SetData(der.data(), static_cast<unsigned int>(der.size())));
        }
        case SC_ATTR_PRKEY_FLAGS:
        case SC_ATTR_PRKEY_EC_PARAMS:
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY_DER:
        case SC_ATTR_PRKEY_PUBLIC_KEY:
            // The key identifiers stand in the entry itself, so they are asked before any source
            // that needs another object or a card read.
            return ReadPublicKeyInfoFromIdentifiers(r->getKeyType(), r->getCommonPrivateKeyAttributesPtr(), attribute);
        default:
            return SC_E_PKCS15_UNSUPPORTED_ATTR;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Gets public information from the key identifiers stored with the entry: a ready hash, or the
// public key value and what can be computed from it. A keyKind of -1 means the kind is not known;
// the value is then tried as an RSA key, an EC point and a plain integer, in that order.
long SCPkcs15PrivateKeyList::ReadPublicKeyInfoFromIdentifiers(int keyKind,
                                                              const ASNPkcs15CommonPrivateKeyAttributes* attributes,
                                                              SCPkcs15ObjectAttribute* attribute)
{
    if (attributes == nullptr || !attributes->wasKeyIdentifiers() || attribute == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    const SCPkcs15AttributeType t = attribute->GetType();
    const ASNPkcs15KeyIdentifiers& ids = attributes->keyIdentifiers;
    try {
        // A stored hash wins over a computed one. If it is absent, not an OCTET STRING or empty
        // (04 00 is two bytes, hence the size test), control falls out of this block and the hash
        // is made from the public key value below.
        if (t == SC_ATTR_PRKEY_PUBLIC_KEY_HASH) {
            const ASNPkcs15KeyIdentifier* hash = ids.FindKeyIdentifier(ASNPkcs15KeyIdentifier::subjectKeyHash);
            const ASNobject* v = hash != nullptr ? hash->getValue() : nullptr;
            ASNoctstr bytes(0x04);
            const std::vector<unsigned char> der = v != nullptr ? derOf(*v) : std::vector<unsigned char>();
            if (der.size() > 2 && der[0] == 0x04 && decodeAll(bytes, der) && bytes.getContentsLength() > 0)
                return answer(attribute->SetBinary(reinterpret_cast<const unsigned char*>(bytes.getMemory()),
                                                   static_cast<unsigned int>(bytes.getContentsLength())));
        }
        const ASNPkcs15KeyIdentifier* pub = ids.FindKeyIdentifier(ASNPkcs15KeyIdentifier::publicKeyValue);
        const ASNobject* value = pub != nullptr ? pub->getValue() : nullptr;
        if (value == nullptr)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        // The whole public key is handed out as stored, before any decoding, so this answer does
        // not depend on the key kind.
        if (t == SC_ATTR_PRKEY_PUBLIC_KEY_DER || t == SC_ATTR_PRKEY_PUBLIC_KEY)
            return answer(attribute->SetAsnDer(*value));
        const std::vector<unsigned char> der = derOf(*value);
        if (der.empty())
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        if (keyKind == ASNPkcs15PrivateKeyType::RSA || keyKind == -1) {
            RSAPublicKey rsa;
            // An RSA public key hash is the SHA-1 of the modulus without leading zeros, so a
            // modulus stored with or without its sign octet hashes alike.
            if (decodeAll(rsa, der)) {
                switch (t) {
                case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
                    return answer(setHashOf(attribute, reinterpret_cast<const unsigned char*>(rsa.modulus.getMemory()),
                                            static_cast<size_t>(rsa.modulus.getContentsLength()), true));
                case SC_ATTR_RSA_PRKEY_MODULUS: return answer(setBig(attribute, rsa.modulus));
                case SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT: return answer(setBig(attribute, rsa.publicExponent));
                default:
                    // The identifiers hold public data, so a private component cannot come from
                    // them. The result is "unextractable" and not "not found", which stops callers
                    // from asking the public-key entry and the certificate in vain.
                    if (t >= SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT && t <= SC_ATTR_RSA_PRKEY_COEFFICIENT)
                        return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                }
            }
            // For a known RSA key an undecodable value ends the search. With keyKind -1 control
            // goes on to the EC form.
            if (keyKind == ASNPkcs15PrivateKeyType::RSA)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
        }
        if (keyKind == ASNPkcs15PrivateKeyType::EC || keyKind == -1) {
            ASNoctstr point(0x04);
            // An EC public key is a point inside an OCTET STRING. The tag is checked first so
            // that, with keyKind -1, an INTEGER passes on to the last form.
            if (der[0] == 0x04 && decodeAll(point, der)) {
                if (t == SC_ATTR_PRKEY_VALUE)
                    return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
                if (t == SC_ATTR_PRKEY_PUBLIC_KEY_HASH)
                    return hashOfPoint(attribute, reinterpret_cast<const unsigned char*>(point.getMemory()),
                                       static_cast<size_t>(point.getContentsLength()));
            }
            if (keyKind == ASNPkcs15PrivateKeyType::EC)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
        }
        // What remains is the public value y of a discrete-logarithm key, a plain INTEGER. Its
        // hash, like the RSA one, leaves out leading zeros.
        ASNinteger y;
        if (der[0] != 0x02 || !decodeAll(y, der))
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        if (t == SC_ATTR_PRKEY_VALUE)
            return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
        if (t == SC_ATTR_PRKEY_PUBLIC_KEY_HASH)
            return answer(setHashOf(attribute, reinterpret_cast<const unsigned char*>(y.getMemory()),
                                    static_cast<size_t>(y.getContentsLength()), true));
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Reads one component, or the public key built from two, out of a decoded RSA key value. The
// attribute must not be null; both callers have checked it.
long SCPkcs15PrivateKeyList::GetPrivateRsaKeyInfo(const ASNPkcs15RSAPrivateKeyObject& value,
                                                  SCPkcs15ObjectAttribute* attribute)
{
    const SCPkcs15AttributeType t = attribute->GetType();
    try {
        if (t >= SC_ATTR_RSA_PRKEY_MODULUS && t <= SC_ATTR_RSA_PRKEY_COEFFICIENT) {
            // The offset from the modulus type is used as the component index, so the attribute
            // types must keep the order of the components. Index 0 is the modulus and 1 the public
            // exponent, as the check for the whole public key below also assumes.
            const int i = static_cast<int>(t - SC_ATTR_RSA_PRKEY_MODULUS);
            const ASNinteger& c = value.component(i);
            if (!value.isPresent(i) || c.getContentsLength() == 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            return answer(setBig(attribute, c));
        }
        if (t == SC_ATTR_PRKEY_PUBLIC_KEY) {
            // A public key needs both numbers. If either is absent or empty the answer is not
            // found, and the caller can try the identifiers, the public-key entry and the
            // certificate.
            if (!value.isPresent(0) || !value.isPresent(1) || value.modulus.getContentsLength() == 0 ||
                value.publicExponent.getContentsLength() == 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            RSAPublicKey pub;
            if (!pub.setModulus(value.modulus) || !pub.setPublicExponent(value.publicExponent))
                return SC_E_NO_MEMORY;
            return answer(attribute->SetAsnDer(pub));
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    // Neither code is SC_E_PKCS15_ATTR_NOT_FOUND, so a type this function does not know ends the
    // request and does not start the fallback.
    return isRsaClass(t) ? SC_E_PKCS15_UNSUPPORTED_ATTR : SC_E_PKCS15_INVALID_ATTR;
}

long SCPkcs15PrivateKeyList::GetPrivateRsaKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PrivateRSAKeyAttributes* rsa = r->getRsaKeyAttributesPtr();
    if (rsa == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    const SCPkcs15AttributeType t = attribute->GetType();
    // Lets through the RSA types and the three general ones that have an RSA answer; the rest stop
    // here before any key file is read.
    if (!isRsaClass(t) && t != SC_ATTR_KEY_ACCESS_FLAGS && t != SC_ATTR_PRKEY_PUBLIC_KEY_HASH &&
        t != SC_ATTR_PRKEY_PUBLIC_KEY)
        return SC_E_PKCS15_INVALID_ATTR;
    try {
        // The modulus length and the key info are fields of the entry and are answered from it, so
        // they work without access to the key file.
        if (t == SC_ATTR_RSA_PRKEY_MODULUS_LENGTH)
            return TypedAttribute(*r, attribute);
        if (t == SC_ATTR_RSA_PRKEY_KEY_INFO) {
            if (!rsa->wasKeyInfo)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            return answer(attribute->SetAsnDer(rsa->keyInfo));
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    // Tries the key value and its fallback sources. An error other than not found is passed on, so
    // a card error is not hidden by a later source.
    const long v = GetPrivateRsaKeyValueAttribute(handle, attribute);
    if (v != SC_E_PKCS15_ATTR_NOT_FOUND)
        return v;
    return ReadPublicKeyInfoFromIdentifiers(ASNPkcs15PrivateKeyType::RSA, r->getCommonPrivateKeyAttributesPtr(),
                                            attribute);
}

// Decides whether the card's own key operations hold the key. Either source can say yes; false
// needs a key object that is not native and an entry that stores its native element as false. A
// missing element counts as native, matching its default in PKCS#15.
bool SCPkcs15PrivateKeyList::nativeKey(const SCPkcs15PrivateKeyRecord& record, const SCPkcs15KeyObject* key) const
{
    if (key != nullptr && key->IsNative())
        return true;
    const ASNPkcs15CommonKeyAttributes* k = record.getCommonKeyAttributesPtr();
    return k == nullptr || !k->wasNative || static_cast<int>(k->native) != 0;
}

// Answers from the key value, which stands either directly in the entry or in a card-side object
// the entry points to. If that yields not found, valueFallback asks the remaining sources.
long SCPkcs15PrivateKeyList::GetPrivateRsaKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::RSA)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    const SCPkcs15AttributeType t = attribute->GetType();
    long result;
    if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueDirect) {
        // A value that stands in the entry can be read by whoever reads the entry, so the derived
        // flags are "extractable".
        if (t == SC_ATTR_KEY_ACCESS_FLAGS)
            return answer(attribute->SetFlags(kExtractable, 0xFFFFFFFFu));
        const ASNPkcs15RSAPrivateKeyObject* value = r->getRsaKeyValue();
        result = value == nullptr ? SC_E_PKCS15_ATTR_NOT_FOUND : GetPrivateRsaKeyInfo(*value, attribute);
    } else if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueIndirect) {
        SCPkcs15PrivateRsaKeyObject* key = nullptr;
        const long read = ReadIndirectPrivateRsaKey(handle, &key);
        const bool forAccess = t == SC_ATTR_KEY_ACCESS_FLAGS;
        // For access flags a card status word counts as a hard error, and the answer is then
        // kSensitive instead of the error. For other attributes a status word is soft: the request
        // goes on with the key object although its file could not be read.
        if (key == nullptr || !softReadError(read, forAccess)) {
            if (forAccess)
                return answer(attribute->SetFlags(kSensitive, 0xFFFFFFFFu));
            // A read result of 0 or more is soft, so it gets here just when there is no key
            // object; SC_E_PKCS15_KEY_UNSUPPORTED then takes the place of the missing error.
            return clearedWith(attribute, read < 0 ? read : SC_E_PKCS15_KEY_UNSUPPORTED);
        }
        if (nativeKey(*r, key)) {
            if (forAccess)
                return answer(attribute->SetFlags(key->IsLocal() ? kSensitiveLocal : kSensitive, 0xFFFFFFFFu));
            if (!isRsaClass(t))
                return SC_E_PKCS15_INVALID_ATTR;
            // Refuses the private components of a native key before any source is asked, so no
            // fallback runs for them.
            if (t >= SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT && t <= SC_ATTR_RSA_PRKEY_COEFFICIENT)
                return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
            // Starts zeroed and stays so when there is no card, so GetRsaCaps does not read
            // undefined fields.
            SCCardInfo_t info{};
            if (m_pCard != nullptr)
                m_pCard->GetCardInfo(&info);
            // Chooses the order of sources for the modulus and the public exponent. Without the
            // capability bit the identifiers come first, and any result but 0 from them, not just
            // not found, leads to the key object.
            if ((SCPkcs15KeyObject::GetRsaCaps(info) & kCapPublicFromPrivate) != 0) {
                result = GetPrivateRsaKeyInfo(key->GetKeyValue(), attribute);
            } else {
                result = ReadPublicKeyInfoFromIdentifiers(ASNPkcs15PrivateKeyType::RSA,
                                                          r->getCommonPrivateKeyAttributesPtr(), attribute);
                if (result != 0)
                    result = GetPrivateRsaKeyInfo(key->GetKeyValue(), attribute);
            }
        } else {
            if (forAccess)
                return answer(attribute->SetFlags(kExtractable, 0xFFFFFFFFu));
            result = GetPrivateRsaKeyInfo(key->GetKeyValue(), attribute);
        }
    } else {
        result = SC_E_PKCS15_ATTR_NOT_FOUND;
    }
    // Success and definite errors are final. Not found alone goes on to valueFallback.
    if (result != SC_E_PKCS15_ATTR_NOT_FOUND)
        return result;
    return valueFallback(*r, attribute);
}

namespace {

// What the matching public-key entry and the matching certificate are asked
// for a private-key attribute of a key kind (0: nothing).
struct FallbackIds {
    // Type to ask of the matching entry in the public-key list.
    SCPkcs15AttributeType publicKey;
    // Type to ask of the matching certificate. It may be a larger object than the one wanted, from
    // which valueFallback then takes a part.
    SCPkcs15AttributeType certificate;
};

// For an RSA modulus the public-key entry can answer directly, while the certificate is asked for
// its whole public key and valueFallback decodes the modulus from it. Types without a row give {0,
// 0}, which ends the fallback before any search.
FallbackIds fallbackIdsFor(int kind, SCPkcs15AttributeType t)
{
    if (kind == ASNPkcs15PrivateKeyType::RSA) {
        switch (t) {
        case SC_ATTR_PRKEY_PUBLIC_KEY: return {SC_ATTR_PUBKEY_VALUE, SC_ATTR_CERT_PUBLIC_KEY};
        case SC_ATTR_RSA_PRKEY_MODULUS: return {SC_ATTR_RSA_PUBKEY_MODULUS, SC_ATTR_CERT_PUBLIC_KEY};
        case SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT: return {SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, SC_ATTR_CERT_PUBLIC_KEY};
        default: return {0, 0};
        }
    }
    // An EC key has no prime, subprime or base of the DSA kind, so those rows are empty for it.
    // The other kinds that come this far share the DSA rows.
    const bool ec = kind == ASNPkcs15PrivateKeyType::EC;
    switch (t) {
    case SC_ATTR_PRKEY_PUBLIC_KEY_HASH: return {SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, SC_ATTR_CERT_PUBLIC_KEY_HASH};
    case SC_ATTR_PRKEY_PUBLIC_KEY: return {SC_ATTR_PUBKEY_VALUE, SC_ATTR_CERT_PUBLIC_KEY};
    case SC_ATTR_PRKEY_EC_PARAMS: return {SC_ATTR_PUBKEY_EC_PARAMS, kCertKeyParameters};
    case SC_ATTR_DSA_PRKEY_PRIME:
        return ec ? FallbackIds{0, 0} : FallbackIds{SC_ATTR_DSA_PUBKEY_PRIME, kCertKeyParameters};
    case SC_ATTR_DSA_PRKEY_SUBPRIME:
        return ec ? FallbackIds{0, 0} : FallbackIds{SC_ATTR_DSA_PUBKEY_SUBPRIME, kCertKeyParameters};
    case SC_ATTR_DSA_PRKEY_BASE:
        return ec ? FallbackIds{0, 0} : FallbackIds{SC_ATTR_DSA_PUBKEY_BASE, kCertKeyParameters};
    default: return {0, 0};
    }
}

// Answers that leave the next source to try: nothing there, nothing of
// that kind there (a public-key list holds no DSA keys), or an empty value.
bool cannotHelp(long result, const SCPkcs15ObjectAttribute& found)
{
    // A result of 0 with no data counts as no help too, so an empty field in a public-key entry
    // does not hide a value the certificate holds. Other errors are not covered and are returned
    // by valueFallback.
    return result == SC_E_PKCS15_ATTR_NOT_FOUND || result == SC_E_PKCS15_UNSUPPORTED_ATTR ||
           result == SC_E_PKCS15_INVALID_ATTR || (result == 0 && found.GetLength() == 0);
}

}  // namespace

// Last resort for attributes the key value did not supply. Sources are asked in a fixed order: the
// entry's key identifiers, the matching public-key entry, the matching certificate. The first
// usable answer or definite error wins, and not found means all of them had nothing.
long SCPkcs15PrivateKeyList::valueFallback(SCPkcs15PrivateKeyRecord& r, SCPkcs15ObjectAttribute* attribute)
{
    const SCPkcs15AttributeType t = attribute->GetType();
    const int kind = r.getKeyType();
    const long ids = ReadPublicKeyInfoFromIdentifiers(kind, r.getCommonPrivateKeyAttributesPtr(), attribute);
    if (ids != SC_E_PKCS15_ATTR_NOT_FOUND)
        return ids;
    const FallbackIds ask = fallbackIdsFor(kind, t);
    // Without the application object there are no other lists to search, and without types there
    // is nothing to ask them for.
    if (m_pPkcs15App == nullptr || (ask.publicKey == 0 && ask.certificate == 0))
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // The public-key entry that belongs to the key: by its stored hash or
    // its iD.
    void* publicKey = nullptr;
    long f = ask.publicKey == 0 ? SC_E_PKCS15_ATTR_NOT_FOUND
                                : m_pPkcs15App->FindMatchingPublicKey(&r, &publicKey, kMatchPublicKey);
    // Running out of memory ends the request. Any other failure of the search just means no public
    // key was found, and the certificate is tried next.
    if (f == SC_E_NO_MEMORY)
        return f;
    if (f == 0 && publicKey != nullptr) {
        // Asked under the public-key type in a temporary attribute; its data is then copied into
        // the caller's attribute, which was created for the private-key type.
        SCPkcs15ObjectAttribute found(ask.publicKey);
        const long g = m_pPkcs15App->GetObjectAttribute(publicKey, &found);
        if (!cannotHelp(g, found)) {
            if (g < 0)
                return g;
            return answer(attribute->CopyDataFrom(found));
        }
    }
    // The certificate that belongs to the key: by the stored hash, the
    // subject key identifier or the iD.
    void* cert = nullptr;
    f = m_pPkcs15App->FindMatchingCertificate(&r, &cert, kMatchCertificate);
    if (f == SC_E_NO_MEMORY)
        return f;
    if (f != 0 || cert == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // This is the last source, so here "cannot help" becomes not found for the caller.
    SCPkcs15ObjectAttribute found(ask.certificate);
    const long g = m_pPkcs15App->GetObjectAttribute(cert, &found);
    if (cannotHelp(g, found))
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    if (g < 0)
        return g;
    // The certificate returned its whole public key, while the caller wants one number of it. As
    // the table has three RSA rows, a type other than the whole key must be the modulus or the
    // public exponent.
    if (kind == ASNPkcs15PrivateKeyType::RSA && t != SC_ATTR_PRKEY_PUBLIC_KEY) {
        RSAPublicKey rsa;
        if (!decodeAll(rsa, found.GetData(), found.GetLength()))
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return answer(setBig(attribute, t == SC_ATTR_RSA_PRKEY_MODULUS ? rsa.modulus : rsa.publicExponent));
    }
    // An EC key also uses kCertKeyParameters but wants the parameters as they stand, so it is left
    // to the last return.
    if (ask.certificate == kCertKeyParameters && kind != ASNPkcs15PrivateKeyType::EC) {
        // The certificate's DSA parameters: as X9.42 domain parameters, or
        // the one integer asked for.
        DSAParameters params;
        if (!decodeAll(params, found.GetData(), found.GetLength()))
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        if (t == SC_ATTR_PRKEY_EC_PARAMS) {
            X942DomainParameters domain;
            if (!domain.build(params, false))
                return SC_E_NO_MEMORY;
            return answer(attribute->SetAsnDer(domain));
        }
        // Picks one of the three integers. For SC_ATTR_DSA_PRKEY_BASE the table gave
        // kCertKeyParameters, the certificate's parameters were decoded as DSAParameters, and g is
        // returned.
        return answer(setBig(attribute, t == SC_ATTR_DSA_PRKEY_PRIME      ? params.p
                                        : t == SC_ATTR_DSA_PRKEY_SUBPRIME ? params.q
                                                                          : params.g));
    }
    // For the whole public key, the hash and the EC parameters the certificate's answer already
    // has the wanted form and is copied unchanged.
    return answer(attribute->SetData(found.GetData(), found.GetLength()));
}

// Answers first from what the entry holds, its explicit domain parameters and its key identifiers,
// and turns to GetPrivateDsaKeyValueAttribute, which may read the card, when these do not suffice.
long SCPkcs15PrivateKeyList::GetPrivateDsaKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PrivateDSAKeyAttributes* dsa = r->getDsaKeyAttributesPtr();
    if (dsa == nullptr || r->getKeyType() != ASNPkcs15PrivateKeyType::DSA)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    const SCPkcs15AttributeType t = attribute->GetType();
    // Null when the entry has no keyInfo or holds just a reference. The parameter cases below then
    // go to the value function.
    const X942DomainParameters* params = explicitParams(dsa) ? r->getDsaKeyParams() : nullptr;
    try {
        switch (t) {
        case SC_ATTR_DSA_PRKEY_PRIME:
        case SC_ATTR_DSA_PRKEY_SUBPRIME:
        case SC_ATTR_DSA_PRKEY_BASE:
        case SC_ATTR_PRKEY_EC_PARAMS:
            if (params == nullptr)
                return GetPrivateDsaKeyValueAttribute(handle, attribute);
            if (t == SC_ATTR_PRKEY_EC_PARAMS)
                return answer(attribute->SetAsnDer(*params));
            return answer(setBig(attribute, t == SC_ATTR_DSA_PRKEY_PRIME      ? params->p
                                            : t == SC_ATTR_DSA_PRKEY_SUBPRIME ? params->q
                                                                              : params->g));
        case SC_ATTR_PRKEY_FLAGS:
            if (params == nullptr)
                return GetPrivateDsaKeyValueAttribute(handle, attribute);
            // The operations are stored beside the domain parameters, so they are read from the
            // entry under the same condition.
            return supportedOperations(*r, attribute);
        case SC_ATTR_KEY_ACCESS_FLAGS:
        case SC_ATTR_PRKEY_VALUE:
        case SC_ATTR_PRKEY_LENGTH:
            return GetPrivateDsaKeyValueAttribute(handle, attribute);
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY_DER:
        case SC_ATTR_PRKEY_PUBLIC_KEY: {
            const long i = ReadPublicKeyInfoFromIdentifiers(ASNPkcs15PrivateKeyType::DSA,
                                                            r->getCommonPrivateKeyAttributesPtr(), attribute);
            // The _DER type is answered by the identifiers alone: their result is final even when
            // it is not found. The other two types can still be computed from the private value or
            // taken from another entry.
            if (i != SC_E_PKCS15_ATTR_NOT_FOUND || t == SC_ATTR_PRKEY_PUBLIC_KEY_DER)
                return i;
            return GetPrivateDsaKeyValueAttribute(handle, attribute);
        }
        default:
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Works with the private number x and the domain parameters: it gives out x when allowed, measures
// it, or computes the public key from it. What x and the parameters cannot give is left to
// valueFallback.
long SCPkcs15PrivateKeyList::GetPrivateDsaKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::DSA)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    const SCPkcs15AttributeType t = attribute->GetType();
    const X942DomainParameters* params = explicitParams(r->getDsaKeyAttributesPtr()) ? r->getDsaKeyParams() : nullptr;
    // Points either at the entry's own value or at `held`, which keeps a copy of the key object's
    // value. `held` must therefore be declared in this scope, outside the branch that fills it, to
    // live as long as the pointer is used.
    const ASNinteger* x = nullptr;
    ASNinteger held;
    bool native = false;
    try {
        if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueDirect) {
            x = r->getDsaKeyValue();
            if (t == SC_ATTR_KEY_ACCESS_FLAGS)
                return answer(attribute->SetFlags(kExtractable, 0xFFFFFFFFu));
            if (t == SC_ATTR_PRKEY_EC_PARAMS || t == SC_ATTR_DSA_PRKEY_PRIME || t == SC_ATTR_DSA_PRKEY_SUBPRIME ||
                t == SC_ATTR_DSA_PRKEY_BASE)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            if (t != SC_ATTR_PRKEY_VALUE && t != SC_ATTR_PRKEY_LENGTH && t != SC_ATTR_PRKEY_PUBLIC_KEY_HASH &&
                t != SC_ATTR_PRKEY_PUBLIC_KEY)
                return SC_E_PKCS15_INVALID_ATTR;
        } else if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueIndirect) {
            SCPkcs15PrivateDsaKeyObject* key = nullptr;
            const long read = ReadIndirectPrivateDsaKey(handle, &key);
            // Here a card status word is soft for access flags as well, unlike in the RSA
            // function, so the flags are then derived from the key object and the entry.
            if (key == nullptr || !softReadError(read, false))
                return clearedWith(attribute, read < 0 ? read : SC_E_PKCS15_KEY_UNSUPPORTED);
            // If the key object has no value, or one that is not an INTEGER, the pointer stays
            // null. The later cases take null as "private number not readable".
            if (integerOf(key->GetKeyValue(), held))
                x = &held;
            native = nativeKey(*r, key);
            if (t == SC_ATTR_KEY_ACCESS_FLAGS)
                return answer(attribute->SetFlags(!native ? kExtractable
                                                  : key->IsLocal() ? kSensitiveLocal
                                                                   : kSensitive,
                                                  0xFFFFFFFFu));
            if (native) {
                if (t == SC_ATTR_PRKEY_EC_PARAMS || t == SC_ATTR_DSA_PRKEY_PRIME || t == SC_ATTR_DSA_PRKEY_SUBPRIME ||
                    t == SC_ATTR_DSA_PRKEY_BASE) {
                    // Without explicit parameters in the entry, the matching public-key entry or
                    // the certificate can still supply the prime, subprime and base.
                    if (params == nullptr)
                        return valueFallback(*r, attribute);
                    if (t == SC_ATTR_PRKEY_EC_PARAMS)
                        return answer(attribute->SetAsnDer(*params));
                    return answer(setBig(attribute, t == SC_ATTR_DSA_PRKEY_PRIME      ? params->p
                                                    : t == SC_ATTR_DSA_PRKEY_SUBPRIME ? params->q
                                                                                      : params->g));
                }
                if (t != SC_ATTR_PRKEY_VALUE && t != SC_ATTR_PRKEY_LENGTH && t != SC_ATTR_PRKEY_PUBLIC_KEY_HASH &&
                    t != SC_ATTR_PRKEY_PUBLIC_KEY)
                    return SC_E_PKCS15_INVALID_ATTR;
            }
        } else {
            return valueFallback(*r, attribute);
        }
        // An INTEGER without contents is treated as no value, so that the cases below need just
        // one null test.
        if (x != nullptr && x->getContentsLength() == 0)
            x = nullptr;
        switch (t) {
        case SC_ATTR_PRKEY_VALUE:
            // The private number is given out when it was read and the entry's stored flags mark
            // it as extractable and nothing else. Missing flags refuse it.
            if (x == nullptr || !extractableOnly(*r))
                return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
            return answer(setIntegerDer(attribute, *x));
        case SC_ATTR_PRKEY_LENGTH: {
            unsigned long bits = 0;
            if (x != nullptr) {
                const auto* p = reinterpret_cast<const unsigned char*>(x->getMemory());
                unsigned long n = static_cast<unsigned long>(x->getContentsLength());
                // Counts whole octets after leading zeros, not single bits. A value of 21 octets
                // that starts with 00 leaves 20, which gives 8 * 20 = 160; a first octet of 01
                // would still count as 8 bits.
                while (n > 0 && *p == 0) {
                    ++p;
                    --n;
                }
                bits = 8 * n;
            } else if (params != nullptr && params->prvKeyBits() > 0) {
                bits = static_cast<unsigned long>(params->prvKeyBits());
            }
            // A length of 0 stands for "unknown" and goes to the other sources, as does one too
            // large for the 32-bit attribute.
            if (bits == 0 || bits > 0xFFFFFFFFul)
                return valueFallback(*r, attribute);
            return answer(attribute->SetInteger(static_cast<std::uint32_t>(bits)));
        }
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY: {
            // The public value is derived from x and the domain parameters, so both are needed. If
            // either is missing or the computation fails, a stored copy of the public key is
            // looked for instead.
            if (x == nullptr || params == nullptr)
                return valueFallback(*r, attribute);
            ASNinteger y;
            if (!params->computePublicKey(*x, y))
                return valueFallback(*r, attribute);
            if (t == SC_ATTR_PRKEY_PUBLIC_KEY)
                return answer(attribute->SetAsnDer(y));
            // Leading zeros are left out as in ReadPublicKeyInfoFromIdentifiers, so a computed y
            // and a stored one give the same hash.
            return answer(setHashOf(attribute, reinterpret_cast<const unsigned char*>(y.getMemory()),
                                    static_cast<size_t>(y.getContentsLength()), true));
        }
        default:
            return valueFallback(*r, attribute);
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PrivateKeyList::GetPrivateEcKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PrivateECKeyAttributes* ec = r->getEcKeyAttributesPtr();
    if (ec == nullptr || r->getKeyType() != ASNPkcs15PrivateKeyType::EC)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    const SCPkcs15AttributeType t = attribute->GetType();
    // Explicit curve parameters, or null when the entry names them by reference or has no keyInfo.
    const ECDomainParameters* params = explicitParams(ec) ? r->getEcKeyParams() : nullptr;
    try {
        switch (t) {
        case SC_ATTR_PRKEY_EC_PARAMS:
            if (params == nullptr)
                return GetPrivateEcKeyValueAttribute(handle, attribute);
            return answer(attribute->SetAsnDer(*params));
        case SC_ATTR_PRKEY_FLAGS:
            if (params == nullptr)
                return GetPrivateEcKeyValueAttribute(handle, attribute);
            return supportedOperations(*r, attribute);
        case SC_ATTR_KEY_ACCESS_FLAGS:
        case SC_ATTR_PRKEY_VALUE:
        case SC_ATTR_PRKEY_LENGTH:
            return GetPrivateEcKeyValueAttribute(handle, attribute);
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY_DER:
        case SC_ATTR_PRKEY_PUBLIC_KEY: {
            const long i = ReadPublicKeyInfoFromIdentifiers(ASNPkcs15PrivateKeyType::EC,
                                                            r->getCommonPrivateKeyAttributesPtr(), attribute);
            // As with DSA, the _DER type stops at the identifiers, while the hash and the key
            // itself can also be computed from the private value.
            if (i != SC_E_PKCS15_ATTR_NOT_FOUND || t == SC_ATTR_PRKEY_PUBLIC_KEY_DER)
                return i;
            return GetPrivateEcKeyValueAttribute(handle, attribute);
        }
        default:
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// The EC counterpart of the DSA value function. It derives the public point from the private
// number and the curve, and takes the curve from the card-side key object when the entry does not
// state it.
long SCPkcs15PrivateKeyList::GetPrivateEcKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::EC)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    const SCPkcs15AttributeType t = attribute->GetType();
    const ECDomainParameters* params = explicitParams(r->getEcKeyAttributesPtr()) ? r->getEcKeyParams() : nullptr;
    const ASNinteger* x = nullptr;
    ASNinteger held;
    try {
        if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueDirect) {
            // Of an entry that holds its value directly just the access flags are derived here;
            // the private number itself is not used in this function.
            if (t == SC_ATTR_KEY_ACCESS_FLAGS)
                return answer(attribute->SetFlags(kExtractable, 0xFFFFFFFFu));
            if (t == SC_ATTR_PRKEY_VALUE || t == SC_ATTR_PRKEY_LENGTH || t == SC_ATTR_PRKEY_PUBLIC_KEY_HASH ||
                t == SC_ATTR_PRKEY_PUBLIC_KEY)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            return SC_E_PKCS15_INVALID_ATTR;
        }
        if (r->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect)
            return valueFallback(*r, attribute);
        SCPkcs15PrivateEcKeyObject* key = nullptr;
        const long read = ReadIndirectPrivateEcKey(handle, &key);
        if (key == nullptr || !softReadError(read, false))
            return clearedWith(attribute, read < 0 ? read : SC_E_PKCS15_KEY_UNSUPPORTED);
        const bool native = nativeKey(*r, key);
        if (t == SC_ATTR_KEY_ACCESS_FLAGS)
            return answer(attribute->SetFlags(!native ? kExtractable : key->IsLocal() ? kSensitiveLocal : kSensitive,
                                              0xFFFFFFFFu));
        // Copied into `held`, which is declared outside the try block, so the pointer stays valid
        // to the end of the function.
        if (integerOf(key->GetKeyValue(), held))
            x = &held;
        if (t == SC_ATTR_PRKEY_EC_PARAMS) {
            // The entry's parameters only when chosen: an entry without
            // keyInfo holds an empty shell, which names no curve.
            const ECDomainParameters* own = key->getECDomainParameters();
            // More than two octets rules out an empty SEQUENCE (30 00), and a positive bit size
            // requires parameters that describe a usable curve. If either test fails nothing is
            // returned here, and the request goes on to the checks below.
            if (own != nullptr && own->getLength() > 2 && own->keyBits() > 0)
                return answer(attribute->SetAsnDer(*own));
        }
        if (t == SC_ATTR_PRKEY_FLAGS || t < SC_ATTR_PRKEY_VALUE) {
            if (native)
                return SC_E_PKCS15_INVALID_ATTR;
            return valueFallback(*r, attribute);
        }
        switch (t) {
        case SC_ATTR_PRKEY_VALUE:
            if (x == nullptr || !extractableOnly(*r))
                return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
            return answer(setIntegerDer(attribute, *x));
        case SC_ATTR_PRKEY_LENGTH: {
            unsigned long bits = 0;
            // The private number is measured first; the key size of the curve stands in when the
            // number could not be read. If neither gives a size, bits stays 0 and the other
            // sources are asked.
            if (x != nullptr)
                bits = SCPkcs15KeyObject::GetBitCount(reinterpret_cast<const unsigned char*>(x->getMemory()),
                                                      static_cast<unsigned long>(x->getContentsLength()));
            else if (params != nullptr && params->keyBits() > 0)
                bits = static_cast<unsigned long>(params->keyBits());
            if (bits == 0)
                return valueFallback(*r, attribute);
            return answer(attribute->SetInteger(static_cast<std::uint32_t>(bits)));
        }
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY: {
            if (x == nullptr || params == nullptr)
                return valueFallback(*r, attribute);
            ECPrivateKey prv;
            ASNoctstr point(0x04);
            // Builds a private key from the number and the curve and exports its public point. A
            // failure of either step is not reported as an error but leads to the stored copies of
            // the public key.
            if (!prv.build(*x, params) || !prv.pubExport(point, params))
                return valueFallback(*r, attribute);
            if (t == SC_ATTR_PRKEY_PUBLIC_KEY)
                return answer(attribute->SetAsnDer(point));
            // Hashes the X coordinate alone, so the result does not depend on whether the point
            // was exported compressed or not.
            return hashOfPoint(attribute, reinterpret_cast<const unsigned char*>(point.getMemory()),
                               static_cast<size_t>(point.getContentsLength()));
        }
        default:
            return valueFallback(*r, attribute);
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Guards the way to EF.TokenInfo: it accepts the algorithm-related types, under their own or their
// neutral name, and loads the token information before handing over.
long SCPkcs15PrivateKeyList::GetAttributesFromTokenInfo(SCPkcs15ObjectAttribute* attribute, unsigned int flags)
{
    if (attribute == nullptr)
        return SC_E_BAD_PARAMS;
    // An unmapped neutral type comes back as a negative error. It equals none of the types
    // compared below and is therefore refused as invalid.
    const long own = GetObjectSpecificAttributeType(attribute->GetType());
    if (own != SC_ATTR_PRKEY_FLAGS && own != SC_ATTR_PRKEY_EC_PARAMS && own != SC_ATTR_DSA_PRKEY_PRIME &&
        own != SC_ATTR_DSA_PRKEY_SUBPRIME && own != SC_ATTR_DSA_PRKEY_BASE)
        return SC_E_PKCS15_INVALID_ATTR;
    if (m_pPkcs15App == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    ASNPkcs15TokenInfo* tokenInfo = nullptr;
    const long r = m_pPkcs15App->GetTokenInfoFile().GetPkcs15TokenInfo(&tokenInfo);
    // An application without a usable EF.TokenInfo simply has no answer there, so these three
    // errors become not found. Other errors, such as a failing card, are passed on.
    if (r == SC_E_FILE_NOT_FOUND || r == SC_E_NOT_FILE || r == SC_E_INVALID_FILE_TYPE)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    if (r < 0)
        return r;
    if (tokenInfo == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    return ReadAttributesFromTokenInfo(*tokenInfo, attribute, flags);
}

long SCPkcs15PrivateKeyList::ReadAttributesFromTokenInfo(const ASNPkcs15TokenInfo&, SCPkcs15ObjectAttribute*,
                                                         unsigned int)
{
    return SC_E_PKCS15_ATTR_NOT_FOUND;
}

unsigned short SCPkcs15PrivateKeyList::pinReferenceForWrites() const
{
    unsigned long long ref = 0;
    // The PIN of the authentication object that protects this file is preferred, provided it
    // stores a reference; otherwise the application's user PIN is used.
    if (m_pProtectingAuthObject != nullptr && m_pProtectingAuthObject->typeAttributes.wasPinReference)
        ref = GetPinReferenceFromPkcs15AuthObject(m_pProtectingAuthObject);
    else if (m_pPkcs15App != nullptr)
        ref = m_pPkcs15App->GetSecurityInfo().getUserPinRef();
    // 0xFF and all larger values are treated as "no PIN" and become 0, the same value as when no
    // reference was found.
    if (ref == 0xFF || ref > 0xFF)
        ref = 0;
    // 0 stays 0 so that "no PIN" remains recognisable; other references get the bits 0xC000, so
    // reference 1 becomes 0xC001. After the check above the reference fits in the low octet and
    // cannot collide with those bits.
    return ref == 0 ? 0 : static_cast<unsigned short>(ref | 0xC000);
}

// Returns 1 for read-only, 0 for modifiable and a negative error for an unknown handle, so a
// caller must not treat the result as a plain boolean.
long SCPkcs15PrivateKeyList::IsReadOnlyObject(void* handle)
{
    const SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
    // Stored flags decide alone, without asking the card. The access conditions of the file are
    // consulted when the entry has no flags.
    if (c != nullptr && c->wasFlags)
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
    return IsWritable(pinReferenceForWrites(), nullptr) ? 0 : 1;
}

// Finds or creates the card-side object for a key stored by reference and returns the result of
// reading its file. The callers need both the object and the result, because an object whose read
// failed can still say whether the key is native and local.
long SCPkcs15PrivateKeyList::ReadIndirectPrivateDsaKey(void* handle, SCPkcs15PrivateDsaKeyObject** out)
{
    // Cleared before anything can fail, since the callers test the pointer for null to detect that
    // there is no key object.
    if (out != nullptr)
        *out = nullptr;
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const int kind = r->getKeyType();
    // DH and KEA keys are accepted too: like DSA keys, their private value is a single integer.
    if (kind != ASNPkcs15PrivateKeyType::DSA && kind != ASNPkcs15PrivateKeyType::DH &&
        kind != ASNPkcs15PrivateKeyType::KEA)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    SCPkcs15PathObjectInfo* object = nullptr;
    const long c = GetObjectValue(handle, &object, true);
    if (c < 0)
        return c;
    // GetObjectValue hands back the base type. The cast gives null both for no object and for one
    // of another class, so the test covers both.
    auto* key = dynamic_cast<SCPkcs15PrivateDsaKeyObject*>(object);
    if (key == nullptr)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    // Set before the file is read, so the caller has the object even when the read below fails.
    if (out != nullptr)
        *out = key;
    // A file that was tried before is not read again; its earlier result, good or bad, is
    // returned. Access denied is the exception, because a PIN verified in the meantime can make
    // the same read succeed.
    if ((key->GetStateFlags() & STATE_READ_ATTEMPTED) != 0 && key->GetLastReadResult() != SC_E_ACCESS_DENIED)
        return key->GetLastReadResult();
    return key->ReadFromFile(true);
}

// The EC counterpart of ReadIndirectPrivateDsaKey, with the same contract: the pointer is null
// unless a matching key object exists, and it is set even if reading its file fails.
long SCPkcs15PrivateKeyList::ReadIndirectPrivateEcKey(void* handle, SCPkcs15PrivateEcKeyObject** out)
{
    if (out != nullptr)
        *out = nullptr;
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::EC)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    SCPkcs15PathObjectInfo* object = nullptr;
    const long c = GetObjectValue(handle, &object, true);
    if (c < 0)
        return c;
    auto* key = dynamic_cast<SCPkcs15PrivateEcKeyObject*>(object);
    if (key == nullptr)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    if (out != nullptr)
        *out = key;
    // Repeats the read just after a first attempt or a denied one, so asking for several
    // attributes of one key costs a single card read.
    if ((key->GetStateFlags() & STATE_READ_ATTEMPTED) != 0 && key->GetLastReadResult() != SC_E_ACCESS_DENIED)
        return key->GetLastReadResult();
    return key->ReadFromFile(true);
}
