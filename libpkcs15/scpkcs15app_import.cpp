// Private keys from key material: the record with its defaults and access
// rules, the key identifiers, the key file in the card's own format or in
// PKCS#15 form, and the directory file written after it. A failure takes the
// record (and a key file written for it) back.
#include <cstring>
#include <new>
#include <vector>

#include "libfmtasn/libx509/dhparam.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecprvkey.h"
#include "libfmtasn/libx509/ecstdtab.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_crypto.h"
#include "scpkcs15app.h"
#include "scpkcs15app_detail.h"
#include "scpkcs15eckeyobject.h"
#include "scpkcs15keyobject.h"
#include "scpkcs15rsaprvkeyobject.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

using p15detail::decodeWhole;
using p15detail::markChanged;

// Both flags are defaults for a new private key. The private one is ORed in again after the
// template has been merged, so a template can clear modifiable but cannot clear private.
constexpr std::uint32_t kObjectPrivate = ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE;
constexpr std::uint32_t kObjectModifiable = ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE;

// The driver deleted a directory file to re-create it larger and the card
// had no room for it any more.
constexpr long kResizeLostFile = sc_detail::code(0xE000000000000027ULL);

// Values of cardType; here they only influence which access template a key file gets.
constexpr int kCosmopolIC = 3;
constexpr int kClassIC = 4;

// Bits of the word that GetRsaCaps returns. The first two set the default usage of an RSA key, the
// third allows the card's own format, and the last one suppresses the public-key hash and DER in
// the record.
constexpr std::uint32_t kRsaSigns = 0x10;
constexpr std::uint32_t kRsaDecrypts = 0x40;
constexpr std::uint32_t kRsaImports = 0x4;
constexpr std::uint32_t kRsaNoIdentifiers = 0x8000;

// Bit positions of the PKCS#15 key usage flags: decrypt is 0x2 and sign is 0x4, so a key that does
// both has usage 0x6.
constexpr std::uint32_t kUsageDecrypt = 1u << 1;
constexpr std::uint32_t kUsageSign = 1u << 2;

constexpr std::uint32_t kAccessSensitive = 0x1;
constexpr std::uint32_t kAccessExtractable = 0x2;
// The default for a key file that was already on the card. It contains the sensitive bit 0x1 and
// the local bit 0x10 but not the extractable bit 0x2.
constexpr std::uint32_t kAccessRegisteredFile = 0x1D;
constexpr std::uint32_t kAccessLocal = 0x10;

// RSA moduli (and so every RSA key part) up to 16384 bits, elliptic-curve
// fields up to 1024 bits.
constexpr unsigned int kMaxRsaBytes = 16384 / 8;
constexpr int kMaxEcFieldBits = 1024;
// These are tested against the GetEcCaps word, not the RSA one, although the bit values are equal.
constexpr std::uint32_t kEcImports = 0x4;
constexpr std::uint32_t kEcSigns = 0x10;

// A word of the card's capability image.
std::uint32_t capabilityWord(const SCCardInfo_t& info, unsigned int index)
{
    // Word index starts at byte 4 * index, so word 5 is bytes 20 to 23. There is no range check:
    // the index must lie within the capability array.
    const unsigned char* p = info.capabilities + 4 * index;
    // The lowest byte comes first: 00 08 00 00 gives 0x800, that is 2048. Each byte is widened
    // before the shift so that p[3] << 24 is not done in a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A big-endian number of an attribute without its leading zero bytes.
struct Number {
    // Borrowed from the attribute, not copied; a Number is valid only as long as the attribute and
    // its data stay in place.
    const unsigned char* bytes = nullptr;
    unsigned int length = 0;
};

Number significant(const SCPkcs15ObjectAttribute* a)
{
    // An absent attribute, one without data and one of only zero bytes all end with length 0, so
    // callers cover the three cases with one length test.
    Number n;
    if (a == nullptr || a->GetData() == nullptr)
        return n;
    n.bytes = a->GetData();
    n.length = a->GetLength();
    // 00 01 00 01 becomes 01 00 01 with length 3. Later length comparisons and bit counts rely on
    // the first byte being non-zero.
    while (n.length > 0 && n.bytes[0] == 0) {
        ++n.bytes;
        --n.length;
    }
    return n;
}

// Defaults with the bits of the attribute's mask taken from it; false for an
// attribute that is no flag set. An absent attribute leaves the defaults.
bool mergedFlags(const SCPkcs15ObjectAttribute* a, std::uint32_t defaults, std::uint32_t& out)
{
    out = defaults;
    if (a == nullptr)
        return true;
    std::uint32_t value = 0, mask = 0;
    if (!a->GetFlags(&value, &mask))
        return false;
    // Only bits named in the mask come from the template. With defaults 0x6, value 0 and mask 0x2
    // the result is 0x4: decrypt is switched off and sign stays.
    out = (value & mask) | (defaults & ~mask);
    return true;
}

// The access flags of an imported key: the card's own keys are sensitive
// (the card never gives their value out), keys in PKCS#15 form extractable;
// the attributes decide sensitive and extractable within that. A key that
// was given is neither always sensitive nor never extractable, nor local.
// A key of the card's own asked for as not sensitive is refused.
long importAccess(const SCPkcs15ObjectAttributeList* attrs, bool cardFormat, std::uint32_t& out)
{
    out = cardFormat ? kAccessSensitive : kAccessExtractable;
    const SCPkcs15ObjectAttribute* a = attrs->FindAttribute(SC_ATTR_KEY_ACCESS_FLAGS);
    if (a == nullptr)
        return 0;
    std::uint32_t value = 0, mask = 0;
    if (!a->GetFlags(&value, &mask))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // Other bits of the template's mask are dropped here, so a template cannot claim that an
    // imported key is local or was always sensitive.
    mask &= kAccessSensitive | kAccessExtractable;
    // In card format the default is 0x1. A template with value 0x2 and mask 0x2 gives 0x3, which
    // passes; value 0 with mask 0x1 gives 0 and is refused below.
    out = (value & mask) | (out & ~mask);
    return cardFormat && (out & kAccessSensitive) == 0 ? SC_E_PKCS15_INVALID_ATTR_VALUE : 0;
}

// Sets a flag attribute with a full mask, because the value passed in has already been merged with
// its defaults and has to replace the whole word.
long setFlagsAttribute(SCPkcs15PathObjectInfo* list, void* record, SCPkcs15AttributeType type, std::uint32_t value)
{
    SCPkcs15ObjectAttribute a(type);
    if (!a.SetFlags(value, 0xFFFFFFFFu))
        return SC_E_NO_MEMORY;
    return list->SetObjectAttribute(&a, record);
}

// Copies the attributes of the given types, in list order; the first failure.
long copyAttributes(SCPkcs15PathObjectInfo* list, void* record, const SCPkcs15ObjectAttributeList* attrs,
                    const SCPkcs15AttributeType* types, size_t count)
{
    // GetNext moves p on, which is why the loop has no step of its own. A type missing from the
    // template is simply not set, so what the record already holds for it stays.
    for (__ListPosition* p = attrs->GetHeadPosition(); p != nullptr;) {
        const SCPkcs15ObjectAttribute* a = TypedPointerList<SCPkcs15ObjectAttribute>::GetNext(p);
        for (size_t i = 0; i < count; ++i) {
            if (a->GetType() != types[i])
                continue;
            const long r = list->SetObjectAttribute(a, record);
            if (r < 0)
                return r;
            break;
        }
    }
    return 0;
}

}  // namespace

// Makes the record of a private key and fills it from defaults and template; the RSA, EC and DSA
// methods call it before they write a key file. On failure the record is already removed and both
// out pointers are null. On success the caller must undo it through rollbackKeyImport if a later
// step fails. The native argument says whether the key will be in the card's own format.
long SCPkcs15App::AddNewPrivateKeyObject(SCPkcs15ObjectAttributeList* attrs, SCPkcs15PrivateKeyList** outList,
                                         void** outRecord, std::uint32_t accessFlags, bool native,
                                         std::uint32_t flags)
{
    if (outList == nullptr || outRecord == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *outList = nullptr;
    *outRecord = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    // Cleared first so that a field GetCardInfo does not fill reads as zero, that is as a missing
    // capability.
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    std::uint32_t keyType = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(SC_OBJ_PRIVATE_RSA_KEY));
    if (const SCPkcs15ObjectAttribute* t = attrs->FindAttribute(SC_ATTR_OBJECT_TYPE)) {
        std::uint32_t given = 0;
        // The test leaves out the lowest byte, which tells the kinds of private key apart. A type
        // of 0 or plain 0x10100 names no kind and keeps the card's default.
        if (!t->GetInteger(&given) || (given != 0 && (given & 0xFFFF00u) != 0x010100u))
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        if (given != 0 && given != 0x10100u)
            keyType = given;
    }

    // Everything the attributes decide is read before the record exists.
    std::uint32_t objectFlagWord = 0;
    if (!mergedFlags(attrs->FindAttribute(SC_ATTR_OBJECT_FLAGS), kObjectPrivate | kObjectModifiable, objectFlagWord))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // Applied after the merge, so a template that masks the private flag off has no effect on it.
    objectFlagWord |= kObjectPrivate;
    const std::uint32_t rsaCaps = SCPkcs15KeyObject::GetRsaCaps(info);
    std::uint32_t usage = 0;
    // The default usage follows what the card can do: RSA capabilities 0x50 give sign and decrypt,
    // 0x6. An EC key gets a default only in the card's own format, and other kinds start from 0.
    if (keyType == SC_OBJ_PRIVATE_RSA_KEY)
        usage = ((rsaCaps & kRsaSigns) ? kUsageSign : 0) | ((rsaCaps & kRsaDecrypts) ? kUsageDecrypt : 0);
    else if (keyType == SC_OBJ_PRIVATE_EC_KEY && native)
        usage = (SCPkcs15KeyObject::GetEcCaps(info) & kEcSigns) ? kUsageSign : 0;
    // The same variable is default and result. That works because mergedFlags takes the defaults
    // by value before it writes the output.
    if (!mergedFlags(attrs->FindAttribute(SC_ATTR_KEY_USAGE), usage, usage))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    std::uint32_t consent = 0;
    // An absent attribute and a value of 0 both mean no user consent, and then the attribute is
    // not written to the record at all.
    if (const SCPkcs15ObjectAttribute* c = attrs->FindAttribute(SC_ATTR_USER_CONSENT))
        if (!c->GetInteger(&consent))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;

    const bool so = IsSOPinPresent();
    SCSecurityObjectInfo security;
    r = creationSecurityInfo(security);
    if (r < 0)
        return r;
    // The access template for the key file. A security officer PIN decides first; only without one
    // does the card type matter, adding 0x40000 to 0x80F0.
    unsigned long long valueTemplate = so ? 0x88F0 : (info.cardType == kClassIC ? 0x480F0 : 0x80F0);
    const SCPkcs15ObjectAttribute* consentAuthId = nullptr;
    if (consent != 0) {
        const SCPkcs15ObjectAttribute* authId = attrs->FindAttribute(SC_ATTR_AUTH_ID);
        if (authId != nullptr) {
            // A key that asks for consent and names a PIN must name one that exists on the card,
            // so an empty identifier is refused before the search.
            if (authId->GetLength() == 0)
                return SC_E_PKCS15_UNSUPPORTED_OBJECT;
            SCPkcs15ObjectAttributeList criteria;
            // The key's authentication identifier is looked up under another attribute type, since
            // a PIN object carries it as its own identifier.
            if (criteria.AddBinaryAttribute(SC_ATTR_AUTH_OBJECT_ID, authId->GetData(), authId->GetLength()) ==
                nullptr)
                return SC_E_NO_MEMORY;
            void* pin = nullptr;
            TypedPointerList<SCPkcs15PathObjectInfo>* pins = GetDirectoryList(0xA8);
            if (pins == nullptr || FindFirstMatchingObject(*pins, &criteria, &pin, false) != 0 || pin == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_OBJECT;
            const unsigned int reference = GetPinReference(pin);
            // 0xFF is treated as no reference: a PIN without one cannot be put into the file's
            // security settings.
            if (reference == 0xFF)
                return SC_E_PKCS15_UNSUPPORTED_OBJECT;
            security.otpPinRef = static_cast<unsigned char>(reference);
            // Points into the template and is used again once the record exists, so the template
            // has to stay unchanged during the call.
            consentAuthId = authId;
            valueTemplate = info.cardType == kCosmopolIC ? (so ? 0x88F0 : 0x80F0) : (so ? 0x80088B0 : 0x80080B0);
        } else {
            // Consent without a named PIN falls back to the ordinary templates, here without the
            // card type's extra 0x40000 bit.
            valueTemplate = so ? 0x88F0 : 0x80F0;
        }
    }
    const unsigned long long directoryTemplate =
        (flags & SC_CREATE_SYSTEM) != 0 ? (so ? 0xBB01 : 0xB001) : (so ? 0x88F1 : 0x80F1);

    SCPkcs15PathObjectInfo* placed = nullptr;
    void* record = nullptr;
    r = placeNewRecord(0xA0, flags, keyType, directoryTemplate, &placed, &record);
    if (r < 0)
        return r;
    // The cast relies on placeNewRecord returning a private-key list for the 0xA0 directory asked
    // for above.
    SCPkcs15PrivateKeyList* list = static_cast<SCPkcs15PrivateKeyList*>(placed);
    // From here on the record exists, so no step returns directly. Each one runs only while r is
    // not negative, and an allocation failure is turned into a code, so that every failure reaches
    // the single DeleteNewObject below.
    try {
        // A key kept in PKCS#15 form lies in a file, never behind a key
        // reference: the record says so before its value is placed.
        if (!native) {
            SCPkcs15ObjectAttribute no(SC_ATTR_KEY_NATIVE);
            r = no.SetBoolean(false) ? list->SetObjectAttribute(&no, record) : SC_E_NO_MEMORY;
        }
        if (r >= 0)
            r = list->CreateNewIndirectPrivateKeyValue(record, SC_FLS_ACTIVATED, valueTemplate, security);
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_OBJECT_FLAGS, objectFlagWord);
        if (r >= 0 && consent != 0) {
            SCPkcs15ObjectAttribute c(SC_ATTR_USER_CONSENT);
            r = c.SetInteger(consent) ? list->SetObjectAttribute(&c, record) : SC_E_NO_MEMORY;
        }
        if (r >= 0) {
            // With a named PIN the record carries the identifier that was checked above. Otherwise
            // protectingAuthId supplies one, and an identifier given in the template without
            // consent is not used.
            if (consentAuthId != nullptr) {
                r = list->SetObjectAttribute(consentAuthId, record);
            } else {
                SCPkcs15ObjectAttribute authId(SC_ATTR_AUTH_ID);
                r = protectingAuthId(list, authId);
                if (r >= 0)
                    r = list->SetObjectAttribute(&authId, record);
            }
        }
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_KEY_USAGE, usage);
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_KEY_ACCESS_FLAGS, accessFlags);
        if (r >= 0) {
            markChanged(list);
            // Object flags, usage, access flags, consent and authentication identifier are left
            // out on purpose of this list: they were merged or checked above, and copying the raw
            // attributes would overwrite those results.
            static const SCPkcs15AttributeType kCopied[] = {
                SC_ATTR_LABEL,          SC_ATTR_KEY_ID,       SC_ATTR_KEY_REFERENCE,         SC_ATTR_KEY_START_DATE,
                SC_ATTR_KEY_END_DATE,   SC_ATTR_PRKEY_SUBJECT, SC_ATTR_PRKEY_KEY_IDENTIFIERS,
            };
            r = copyAttributes(list, record, attrs, kCopied, sizeof kCopied / sizeof kCopied[0]);
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0) {
        list->DeleteNewObject(record);
        return r;
    }
    *outList = list;
    *outRecord = record;
    return 0;
}

// Chooses the import method by key type. The type is worked out by the same steps as in
// AddNewPrivateKeyObject, and the two must stay alike: otherwise the record would be made for one
// kind of key and filled by the method for another.
long SCPkcs15App::CreatePrivateKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    std::uint32_t keyType = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(SC_OBJ_PRIVATE_RSA_KEY));
    if (const SCPkcs15ObjectAttribute* t = attrs->FindAttribute(SC_ATTR_OBJECT_TYPE)) {
        std::uint32_t given = 0;
        if (!t->GetInteger(&given) || (given != 0 && (given & 0xFFFF00u) != 0x010100u))
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        if (given != 0 && given != 0x10100u)
            keyType = given;
    }
    switch (keyType) {
    case SC_OBJ_PRIVATE_RSA_KEY: return CreatePrivateRsaKey(attrs, handle, flags);
    case SC_OBJ_PRIVATE_EC_KEY: return CreatePrivateEcKey(attrs, handle, flags);
    case SC_OBJ_PRIVATE_DSA_KEY: return CreatePrivateDsaKey(attrs, handle, flags);
    default: return SC_E_PKCS15_UNSUPPORTED_TYPE;
    }
}

// Imports an RSA key. Format, sizes and access flags are settled first, without touching the
// record lists; then the record is made, its identifiers are added, the key file is written and
// the directory follows. With SC_CREATE_IN_MEMORY the method stops after the record, and no file
// is written here.
long SCPkcs15App::CreatePrivateRsaKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    const std::uint32_t rsaCaps = SCPkcs15KeyObject::GetRsaCaps(info);
    bool cardFormat;
    // The card-key flag outweighs both software flags. Without it, the software flag forces
    // PKCS#15 form, while the allow-software flag is only a fallback for a card that cannot
    // import. A card key on a card that cannot import is refused.
    if ((flags & SC_CREATE_SOFTWARE_KEY) && (flags & SC_CREATE_CARD_KEY) == 0)
        cardFormat = false;
    else if (rsaCaps & kRsaImports)
        cardFormat = true;
    else if ((flags & SC_CREATE_ALLOW_SOFTWARE_KEY) && (flags & SC_CREATE_CARD_KEY) == 0)
        cardFormat = false;
    else
        return SC_E_PKCS15_UNSUPPORTED_TYPE;

    const SCPkcs15ObjectAttribute* modulusAttr = attrs->FindAttribute(SC_ATTR_RSA_PRKEY_MODULUS);
    const SCPkcs15ObjectAttribute* exponentAttr = attrs->FindAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT);
    if (modulusAttr == nullptr || exponentAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    const Number n = significant(modulusAttr), e = significant(exponentAttr);
    // An exponent longer than the modulus is refused by byte length alone. The private parts are
    // bounded in size below but are not checked against the modulus.
    if (n.length == 0 || e.length == 0 || n.length > kMaxRsaBytes || e.length > n.length)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // The optional private parts, absent ones empty; none may be longer
    // than a modulus can be.
    static const SCPkcs15AttributeType kParts[] = {
        SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT, SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,
        SC_ATTR_RSA_PRKEY_EXPONENT1,        SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
    };
    Number part[6];
    // The indexes follow kParts: 0 is the private exponent, 1 and 2 the primes, 3 and 4 their
    // exponents, 5 the coefficient. The calls further down use these numbers, so reordering the
    // table would swap key parts without any compile error.
    for (int i = 0; i < 6; ++i) {
        part[i] = significant(attrs->FindAttribute(kParts[i]));
        if (part[i].length > kMaxRsaBytes)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    // Counted in whole bytes: a modulus of 256 significant bytes is 2048 bits even if its first
    // byte is 0x01. A template that states 2041 for such a modulus is therefore refused as
    // inconsistent.
    const std::uint32_t modulusBits = 8 * n.length;
    if (const SCPkcs15ObjectAttribute* given = attrs->FindAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH)) {
        std::uint32_t bits = 0;
        if (!given->GetInteger(&bits) || bits != modulusBits)
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
    }
    // A size the card does not hold is refused before the card is asked
    // (words 4 and 5 of the capabilities: the smallest and largest modulus).
    if (cardFormat && capabilityWord(info, 5) != 0 &&
        (modulusBits < capabilityWord(info, 4) || modulusBits > capabilityWord(info, 5)))
        return SC_E_INVALID_DATA_VALUE;

    std::uint32_t access = 0;
    // Done before the record is made, so that a refused combination of flags leaves nothing to
    // take back.
    r = importAccess(attrs, cardFormat, access);
    if (r < 0)
        return r;

    SCPkcs15PrivateKeyList* list = nullptr;
    void* record = nullptr;
    r = AddNewPrivateKeyObject(attrs, &list, &record, access, cardFormat, flags);
    if (r < 0)
        return r;
    SCPkcs15PathObjectInfo* value = nullptr;
    try {
        SCPkcs15PrivateKeyRecord* rec = static_cast<SCPkcs15PrivateKeyRecord*>(record);
        ASNPkcs15PrivateRSAKeyAttributes* rsa = rec->getRsaKeyAttributesPtr();
        // The record's kind comes from the template or the card's default, not from this method,
        // so it need not have RSA attributes.
        if (rsa == nullptr)
            r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
        else
            rsa->modulusLength = static_cast<unsigned long long>(modulusBits);
        // The modulus length was written straight into the record and not through
        // SetObjectAttribute, so the list is marked as changed by hand.
        markChanged(list);
        if (r >= 0 && (rsaCaps & kRsaNoIdentifiers) == 0) {
            unsigned char hash[20];
            SCPkcs15ObjectAttribute id(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
            // The hash is taken over the modulus without leading zeros, so the same key gives the
            // same identifier however the template padded it. SHA-1 yields 20 bytes; any other
            // return value counts as a failure.
            if (scHashDataSha1(n.bytes, n.length, hash, sizeof hash) != sizeof hash)
                r = SC_E_NO_MEMORY;
            else if (!id.SetBinary(hash, sizeof hash))
                r = SC_E_NO_MEMORY;
            else
                r = list->SetObjectAttribute(&id, record);
            RSAPublicKey publicKey;
            SCPkcs15ObjectAttribute der(SC_ATTR_PRKEY_PUBLIC_KEY_DER);
            // Modulus and exponent are stored together as one DER-encoded public key, so the
            // public half can be had from the directory without reading the key file.
            if (r >= 0 && (!publicKey.setModulus(n.bytes, n.length) || !publicKey.setPublicExponent(e.bytes, e.length) ||
                           !der.SetAsnDer(publicKey)))
                r = SC_E_NO_MEMORY;
            if (r >= 0)
                r = list->SetObjectAttribute(&der, record);
        }
        // For an in-memory key, value stays null and the whole block that writes to the card is
        // skipped.
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->GetObjectValue(record, &value, true);
        if (r >= 0 && value != nullptr) {
            SCPkcs15PrivateRsaKeyObject* key = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(value);
            if (key != nullptr) {
                // The record is entered in the journal before the first write of key material. The
                // method takes parallel arrays of lists and records, here with one entry each.
                SCPkcs15PathObjectInfo* lists[1] = {list};
                void* records[1] = {record};
                r = journalNewRecords(lists, records, 1, false);
            }
            if (key == nullptr) {
                r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
            } else if (r < 0) {
                // Nothing of the key is on the card yet.
            } else if (cardFormat) {
                key->SetKeyFormat(SCPkcs15KeyObject::KEY_FORMAT_NATIVE);
                // The private exponent comes before the public one here, while build below takes
                // the public one first. Both are a pointer and a length, so a mix-up would
                // compile. Absent parts go in with length 0.
                r = key->CreateRsaKeyFile(0, n.bytes, n.length, part[0].bytes, part[0].length, e.bytes, e.length,
                                          part[1].bytes, part[1].length, part[2].bytes, part[2].length, part[3].bytes,
                                          part[3].length, part[4].bytes, part[4].length, part[5].bytes,
                                          part[5].length);
            } else {
                ASNPkcs15RSAPrivateKeyObject& kv = key->GetKeyValue();
                // The value is emptied before it is built and again if building fails, so parts of
                // an older or half-built key do not stay in the object.
                kv.clean();
                if (kv.build(n.bytes, n.length, e.bytes, e.length, part[0].bytes, part[0].length, part[1].bytes,
                             part[1].length, part[2].bytes, part[2].length, part[3].bytes, part[3].length,
                             part[4].bytes, part[4].length, part[5].bytes, part[5].length) != 1) {
                    kv.clean();
                    r = SC_E_NO_MEMORY;
                } else {
                    key->SetKeyFormat(SCPkcs15PrivateRsaKeyObject::KEY_FORMAT_PKCS15);
                    // The value was changed through a reference, which the object cannot notice by
                    // itself. The flag is set before UpdateFile, which is called without data so
                    // that the object supplies its own value.
                    key->SetStateFlags(key->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
                    r = key->UpdateFile(nullptr, 0, nullptr);
                }
            }
            // Runs only once the key file is written, so the directory on the card does not name a
            // key file that was never made.
            if (r >= 0)
                r = commitKeyImport(list, record, key);
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // The argument is evaluated first: the record is taken back, and the directory rewritten if it
    // was lost, before the journal is finished with the resulting error.
    if (r < 0)
        return finishJournal(rollbackKeyImport(list, record, r));
    // The handle is handed out only after the journal has been finished without an error.
    r = finishJournal(0);
    if (r < 0)
        return r;
    *handle = record;
    return 0;
}

// Publishes a key whose file is already written: first the private-key directory file, then the
// ODF that names it. If any step fails, the key file is removed again; the record itself is left
// for the caller, who passes the error to rollbackKeyImport.
long SCPkcs15App::commitKeyImport(SCPkcs15PrivateKeyList* list, void* record, SCPkcs15PathObjectInfo* key)
{
    long r = list->RefreshObjects(record);
    // A missing directory file is no error here: there is nothing to refresh from, and the update
    // that follows writes the list.
    if (r >= 0 || r == SC_E_FILE_NOT_FOUND)
        r = list->UpdateFile(nullptr, 0, nullptr);
    // A new directory file is named in the ODF only in memory so far.
    if (r >= 0)
        r = p15detail::writeIfChanged(GetODF());
    if (r < 0 && key != nullptr)
        key->RemoveFile();
    // Positive results of the file calls are turned into 0, so callers see either an error or
    // plain success.
    return r < 0 ? r : 0;
}

// Takes the record out of its list and returns the error to report, which is the given one except
// in the case of a lost directory file.
long SCPkcs15App::rollbackKeyImport(SCPkcs15PrivateKeyList* list, void* record, long result)
{
    list->DeleteNewObject(record);
    // The old directory file is gone, and with it the entries of the other keys. The list no
    // longer holds the new record, so it is written again at its earlier size. If that works, the
    // caller only learns that space ran out; if not, the original code stays as a sign that the
    // directory is missing.
    if (result == kResizeLostFile) {
        markChanged(list);
        if (list->UpdateFile(nullptr, 0, nullptr) >= 0)
            result = SC_E_NO_SPACE_ON_CARD;
    }
    return result;
}

// Registers an RSA key file that already lies on the card under the given path. No key material is
// written and no journal is used; only the record, the directory file and the ODF change. If the
// template gives no modulus length, the key file is read to find it.
long SCPkcs15App::AddPkcs15AttributesToPrivateKeyFile(SCPkcs15ObjectAttributeList* attrs, const SCPath* path,
                                                      void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (path == nullptr || path->GetLength() == 0)
        return SC_E_BAD_PARAMS;
    std::uint32_t objectFlagWord = 0, usage = 0;
    if (!mergedFlags(attrs->FindAttribute(SC_ATTR_OBJECT_FLAGS), kObjectPrivate | kObjectModifiable,
                     objectFlagWord) ||
        !mergedFlags(attrs->FindAttribute(SC_ATTR_KEY_USAGE), 0x22E, usage))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    objectFlagWord |= kObjectPrivate;
    std::uint32_t access = kAccessRegisteredFile;
    if (const SCPkcs15ObjectAttribute* a = attrs->FindAttribute(SC_ATTR_KEY_ACCESS_FLAGS)) {
        std::uint32_t value = 0, mask = 0;
        if (!a->GetFlags(&value, &mask))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        // Only the local bit can be changed by the template: value 0 with mask 0x10 turns 0x1D
        // into 0x0D. Requests for other access bits are ignored without an error.
        if (mask & kAccessLocal)
            access = (access & ~kAccessLocal) | (value & kAccessLocal);
    }
    // Kept apart from the number itself, so that a given length of 0 is not taken for an absent
    // one. A given length is stored as it is, without a look at the key file.
    bool lengthGiven = false;
    std::uint32_t modulusBits = 0;
    if (const SCPkcs15ObjectAttribute* m = attrs->FindAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH)) {
        if (!m->GetInteger(&modulusBits))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        lengthGiven = true;
    }
    const bool so = IsSOPinPresent();
    const unsigned long long directoryTemplate =
        (flags & SC_CREATE_SYSTEM) != 0 ? (so ? 0xBB01 : 0xB001) : (so ? 0x88F1 : 0x80F1);
    SCPkcs15PathObjectInfo* placed = nullptr;
    void* record = nullptr;
    long r = placeNewRecord(0xA0, flags, SC_OBJ_PRIVATE_RSA_KEY, directoryTemplate, &placed, &record);
    if (r < 0)
        return r;
    SCPkcs15PrivateKeyList* list = static_cast<SCPkcs15PrivateKeyList*>(placed);
    try {
        r = list->AddNewIndirectPrivateKeyValue(path, record);
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_OBJECT_FLAGS, objectFlagWord);
        // A default is set only if the template names no PIN. A given identifier is copied with
        // the other attributes below, where the list includes it, unlike the one in
        // AddNewPrivateKeyObject.
        if (r >= 0 && attrs->FindAttribute(SC_ATTR_AUTH_ID) == nullptr) {
            SCPkcs15ObjectAttribute authId(SC_ATTR_AUTH_ID);
            r = protectingAuthId(list, authId);
            if (r >= 0)
                r = list->SetObjectAttribute(&authId, record);
        }
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_KEY_USAGE, usage);
        if (r >= 0)
            r = setFlagsAttribute(list, record, SC_ATTR_KEY_ACCESS_FLAGS, access);
        if (r >= 0 && !lengthGiven) {
            SCPkcs15PathObjectInfo* value = nullptr;
            r = list->GetObjectValue(record, &value, true);
            SCPkcs15PrivateRsaKeyObject* key = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(value);
            // If the value is no RSA key object, the length stays 0 and the registration goes on.
            if (r >= 0 && key != nullptr) {
                r = key->ReadFromFile(false);
                if (r >= 0) {
                    const ASNPkcs15RSAPrivateKeyObject& kv = key->GetKeyValue();
                    // Counts whole significant bytes, as the import does: a modulus of 128 bytes
                    // gives 1024, and a leading zero byte from the encoding is not counted.
                    modulusBits = kv.isPresent(0) ? 8 * SCPkcs15RsaKeyObject::SignificantLength(kv.modulus) : 0;
                    // A key file without a modulus is no RSA key.
                    if (modulusBits == 0)
                        r = SC_E_PKCS15_INVALID_ATTR_VALUE;
                }
            }
        }
        if (r >= 0) {
            ASNPkcs15PrivateRSAKeyAttributes* rsa = static_cast<SCPkcs15PrivateKeyRecord*>(record)->getRsaKeyAttributesPtr();
            if (rsa == nullptr)
                r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
            else
                rsa->modulusLength = static_cast<unsigned long long>(modulusBits);
        }
        if (r >= 0) {
            markChanged(list);
            static const SCPkcs15AttributeType kCopied[] = {
                SC_ATTR_LABEL,         SC_ATTR_AUTH_ID,      SC_ATTR_USER_CONSENT,  SC_ATTR_KEY_ID,
                SC_ATTR_KEY_REFERENCE, SC_ATTR_KEY_START_DATE, SC_ATTR_KEY_END_DATE, SC_ATTR_PRKEY_SUBJECT,
                SC_ATTR_PRKEY_KEY_IDENTIFIERS,
            };
            r = copyAttributes(list, record, attrs, kCopied, sizeof kCopied / sizeof kCopied[0]);
        }
        // The directory file goes first and the ODF after it, and both are left alone for an
        // in-memory record.
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->UpdateFile(nullptr, 0, nullptr);
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = p15detail::writeIfChanged(GetODF());
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // Only the record is removed. The key file was there before the call and is not deleted.
    if (r < 0) {
        list->DeleteNewObject(record);
        return r;
    }
    *handle = record;
    return 0;
}

// Imports an elliptic-curve key from its scalar and curve parameters. The public point is computed
// here and not taken from the template. The card's own format needs a curve the card accepts and
// an uncompressed point; PKCS#15 form stores the scalar alone, with the curve in the record.
long SCPkcs15App::CreatePrivateEcKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    const SCPkcs15ObjectAttribute* valueAttr = attrs->FindAttribute(SC_ATTR_PRKEY_VALUE);
    const SCPkcs15ObjectAttribute* paramsAttr = attrs->FindAttribute(SC_ATTR_PRKEY_EC_PARAMS);
    if (valueAttr == nullptr || paramsAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    ASNinteger value;
    ECDomainParameters params;
    if (!decodeWhole(value, *valueAttr) || !decodeWhole(params, *paramsAttr))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // The field size and the scalar are bounded before any curve arithmetic.
    const int fieldBits = params.keyBits();
    // The scalar must be non-zero and fit the field size in bytes: a 521-bit field allows (521 +
    // 7) / 8 = 66 bytes. The test is on length, so it does not compare the scalar with the order
    // of the curve.
    if (fieldBits <= 0 || fieldBits > kMaxEcFieldBits ||
        SCPkcs15RsaKeyObject::SignificantLength(value) == 0 ||
        SCPkcs15RsaKeyObject::SignificantLength(value) > static_cast<unsigned int>((fieldBits + 7) / 8))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    const bool cardImports = (SCPkcs15KeyObject::GetEcCaps(info) & kEcImports) != 0;
    const bool cardKey = (flags & SC_CREATE_CARD_KEY) != 0;
    if (cardKey && !cardImports)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;
    // Unlike RSA, no extra flag is needed for the fallback: a card that cannot import gets PKCS#15
    // form, unless a card key was demanded. On a card that can import, the software flag alone
    // chooses PKCS#15 form, and the card-key flag overrides it.
    const bool cardFormat = cardImports && (cardKey || (flags & SC_CREATE_SOFTWARE_KEY) == 0);
    // Only the IAS-ECC card's driver writes EC keys.
    if (cardFormat && dynamic_cast<SCCard_IAS*>(m_pCard) == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;

    // The public point: the card takes it beside the scalar, and the type-4
    // identifier hashes its x-coordinate (04 || x || y).
    ECPrivateKey key;
    // pt below points into this object's memory, so point has to live until the import call has
    // returned.
    ASNoctstr point;
    const bool havePoint = key.build(value, &params) && key.pubExport(point, &params);
    const unsigned char* pt = havePoint ? reinterpret_cast<const unsigned char*>(point.getMemory()) : nullptr;
    const long pointLength = havePoint ? point.getContentsLength() : 0;
    // An uncompressed point has one marker byte and two halves of equal size, so its length is
    // odd; on a 256-bit curve it is 1 + 32 + 32 = 65 bytes. A compressed point fails the 0x04
    // test.
    const bool uncompressed = pt != nullptr && pointLength >= 3 && (pointLength & 1) == 1 && pt[0] == 0x04;

    // The card's own key: a named curve the card takes, with its point.
    std::vector<char> oidDer;
    // oidDer is declared outside this block because the import call passes the same bytes to the
    // card later.
    if (cardFormat) {
        const ASNobjectId* oid = nullptr;
        // A named curve brings its identifier along. Explicit parameters are looked up in the
        // table of standard curves and give an identifier only if they match a row; other
        // parameter types leave oid null and are refused below.
        if (params.getType() == 2) {
            oid = &params.namedCurve;
        } else if (params.getType() == 1 && params.getLvDomain() != nullptr) {
            const StdECDesc* row = getStdECDesc(findStdECIdBySpecifiedDomain(*params.getLvDomain(), 0));
            oid = row != nullptr ? row->oid : nullptr;
        }
        // No record exists yet, so failures in here can return directly, without a rollback.
        try {
            // The vector holds tag, length and content, and the offset of 2 skips the first two,
            // which needs a one-byte length field. The P-256 identifier, for instance, is 10 bytes
            // in DER and 8 go to the card. The size tests make sure at least one content byte is
            // left.
            if (oid == nullptr || oid->writeToVector(oidDer) <= 2 || oidDer.size() < 3 ||
                !SCCard_IAS::EcCurveTaken(reinterpret_cast<const unsigned char*>(oidDer.data()) + 2,
                                          static_cast<unsigned short>(oidDer.size() - 2)))
                return SC_E_PKCS15_UNSUPPORTED_CURVE;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        // PKCS#15 form can do without a point and then merely has no hash in the record, but the
        // card's format cannot.
        if (!uncompressed)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    std::uint32_t access = 0;
    r = importAccess(attrs, cardFormat, access);
    if (r < 0)
        return r;

    SCPkcs15PrivateKeyList* list = nullptr;
    void* record = nullptr;
    r = AddNewPrivateKeyObject(attrs, &list, &record, access, cardFormat, flags);
    if (r < 0)
        return r;
    try {
        ASNPkcs15PrivateECKeyAttributes* ec = static_cast<SCPkcs15PrivateKeyRecord*>(record)->getEcKeyAttributesPtr();
        if (ec == nullptr) {
            r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
        } else {
            // The parameters are stored as they were given: a curve given explicitly stays
            // explicit in the record, even when the card receives its identifier.
            ec->keyInfo.paramsAndOps.parameters = params;
            // The two booleans tell which optional elements are present: key information is, the
            // list of supported operations is not.
            ec->keyInfo.paramsAndOps.wasSupportedOperations = false;
            ec->wasKeyInfo = true;
        }
        markChanged(list);
        if (r >= 0 && uncompressed) {
            unsigned char hash[20];
            SCPkcs15ObjectAttribute id(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
            // Half of the point without its marker byte: (65 - 1) / 2 = 32 bytes, read from pt +
            // 1, which is the x-coordinate.
            const unsigned int half = static_cast<unsigned int>((pointLength - 1) / 2);
            if (scHashDataSha1(pt + 1, half, hash, sizeof hash) != sizeof hash || !id.SetBinary(hash, sizeof hash))
                r = SC_E_NO_MEMORY;
            else
                r = list->SetObjectAttribute(&id, record);
        }
        SCPkcs15PathObjectInfo* file = nullptr;
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->GetObjectValue(record, &file, true);
        if (r >= 0 && file != nullptr) {
            if (cardFormat) {
                SCPkcs15PrivateEcKeyObject* onCard = dynamic_cast<SCPkcs15PrivateEcKeyObject*>(file);
                if (onCard == nullptr)
                    r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
                if (r >= 0) {
                    SCPkcs15PathObjectInfo* lists[1] = {list};
                    void* records[1] = {record};
                    r = journalNewRecords(lists, records, 1, false);
                }
                // DER puts a 00 byte before a scalar whose top bit is set. A 32-byte scalar of
                // that kind has 33 content bytes, so the pointer moves on by 1 and the card gets
                // just the 32 significant ones.
                const unsigned int scalarLength = SCPkcs15RsaKeyObject::SignificantLength(value);
                const unsigned char* scalar = reinterpret_cast<const unsigned char*>(value.getMemory()) +
                                              (value.getContentsLength() - scalarLength);
                if (r >= 0)
                    r = onCard->ImportEcKey_IAS(reinterpret_cast<const unsigned char*>(oidDer.data()) + 2,
                                                static_cast<unsigned short>(oidDer.size() - 2), scalar, scalarLength,
                                                pt, static_cast<unsigned int>(pointLength));
                if (r >= 0)
                    r = commitKeyImport(list, record, onCard);
            } else {
                // In PKCS#15 form the key file holds the scalar as a DER INTEGER. The buffer
                // belongs to der, which therefore has to outlive the UpdateFile call.
                MemFile der;
                if (value.write(&der) < 1)
                    r = SC_E_NO_MEMORY;
                else
                    r = file->UpdateFile(reinterpret_cast<const unsigned char*>(der[0]),
                                         static_cast<unsigned int>(der.length()), nullptr);
                if (r >= 0)
                    r = commitKeyImport(list, record, file);
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // Both formats come through here; the record is taken back before the journal is finished with
    // the error.
    if (r < 0)
        return finishJournal(rollbackKeyImport(list, record, r));
    r = finishJournal(0);
    if (r < 0)
        return r;
    *handle = record;
    return 0;
}

namespace {

// A non-negative INTEGER from an attribute: its DER, or for an integer
// attribute its unsigned big-endian bytes. False when empty or undecodable.
bool readInteger(const SCPkcs15ObjectAttribute& a, ASNinteger& out, bool derOnly)
{
    if (a.GetData() == nullptr || a.GetLength() == 0)
        return false;
    // DER is tried first, so bytes that are themselves a complete DER INTEGER, such as 02 01 05,
    // are read as 5 and not as 0x020105.
    if (decodeWhole(out, a))
        return true;
    // Raw bytes are accepted only from an attribute stored as a number; any other store type must
    // hold DER.
    if (derOnly || (a.GetStoreType() != integer && a.GetStoreType() != bigint))
        return false;
    out.clean();
    // Read as unsigned: a first byte of 0x80 or more does not make the value negative.
    return out.buildNonNegative(a.GetData(), a.GetLength()) == 1;
}

}  // namespace

// Imports a DSA key, in PKCS#15 form only. The domain and the private value are checked against
// each other before a record exists; then the record takes the domain, and the file takes the
// private value as a DER INTEGER.
long SCPkcs15App::CreatePrivateDsaKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    // No card holds DSA keys of its own.
    if (flags & SC_CREATE_CARD_KEY)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;
    const SCPkcs15ObjectAttribute* valueAttr = attrs->FindAttribute(SC_ATTR_PRKEY_VALUE);
    if (valueAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    ASNinteger x;
    if (!readInteger(*valueAttr, x, false))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    X942DomainParameters params;
    // The domain comes either as one encoded attribute, under the same type that holds the curve
    // for EC keys, or as separate prime, subprime and base. If the encoded one is present, the
    // separate ones are not looked at.
    if (const SCPkcs15ObjectAttribute* given = attrs->FindAttribute(SC_ATTR_PRKEY_EC_PARAMS)) {
        if (!decodeWhole(params, *given))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    } else {
        const SCPkcs15ObjectAttribute* p = attrs->FindAttribute(SC_ATTR_DSA_PRKEY_PRIME);
        const SCPkcs15ObjectAttribute* q = attrs->FindAttribute(SC_ATTR_DSA_PRKEY_SUBPRIME);
        const SCPkcs15ObjectAttribute* g = attrs->FindAttribute(SC_ATTR_DSA_PRKEY_BASE);
        if (p == nullptr || q == nullptr || g == nullptr)
            return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
        const Number pn = significant(p), qn = significant(q), gn = significant(g);
        if (pn.length == 0 || qn.length == 0 || gn.length == 0 || params.p.buildNonNegative(pn.bytes, pn.length) != 1 ||
            params.q.buildNonNegative(qn.bytes, qn.length) != 1 || params.g.buildNonNegative(gn.bytes, gn.length) != 1)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    // Sizes and 1 < g < p, 0 < x < q, before any modular arithmetic.
    const unsigned int pLen = SCPkcs15RsaKeyObject::SignificantLength(params.p);
    const unsigned int qLen = SCPkcs15RsaKeyObject::SignificantLength(params.q);
    const unsigned int gLen = SCPkcs15RsaKeyObject::SignificantLength(params.g);
    const unsigned int xLen = SCPkcs15RsaKeyObject::SignificantLength(x);
    // Compares two non-negative numbers by significant length first and by bytes only when the
    // lengths match: 01 00 is above FF because it is longer. The byte comparison is right only for
    // lengths without leading zeros.
    auto below = [](const ASNinteger& a, unsigned int aLen, const ASNinteger& b, unsigned int bLen) {
        if (aLen != bLen)
            return aLen < bLen;
        // Counting back from the end of the contents skips leading zero bytes, so both pointers
        // start at the first significant byte.
        const unsigned char* pa = reinterpret_cast<const unsigned char*>(a.getMemory()) + (a.getContentsLength() - aLen);
        const unsigned char* pb = reinterpret_cast<const unsigned char*>(b.getMemory()) + (b.getContentsLength() - bLen);
        return std::memcmp(pa, pb, aLen) < 0;
    };
    const unsigned char* gBytes = reinterpret_cast<const unsigned char*>(params.g.getMemory());
    // The length is tested first, so the last byte is read only if the base has one.
    const bool gIsOne = gLen == 1 && gBytes[params.g.getContentsLength() - 1] == 1;
    // Together the tests give q < p, 1 < g < p and 0 < x < q. They look at sizes and order alone;
    // whether p and q are prime is not examined.
    if (pLen == 0 || pLen > kMaxRsaBytes || qLen == 0 || !below(params.q, qLen, params.p, pLen) || gLen == 0 ||
        gIsOne || !below(params.g, gLen, params.p, pLen) || xLen == 0 || !below(x, xLen, params.q, qLen))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;

    SCPkcs15PrivateKeyList* list = nullptr;
    void* record = nullptr;
    std::uint32_t access = 0;
    // With cardFormat false the default is extractable, and a template may also ask for a key that
    // is not sensitive.
    long r = importAccess(attrs, false, access);
    if (r < 0)
        return r;
    r = AddNewPrivateKeyObject(attrs, &list, &record, access, false, flags);
    if (r < 0)
        return r;
    try {
        ASNPkcs15PrivateDSAKeyAttributes* dsa =
            static_cast<SCPkcs15PrivateKeyRecord*>(record)->getDsaKeyAttributesPtr();
        if (dsa == nullptr) {
            r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
        } else {
            dsa->keyInfo.paramsAndOps.parameters = params;
            dsa->keyInfo.paramsAndOps.wasSupportedOperations = false;
            dsa->wasKeyInfo = true;
        }
        markChanged(list);
        ASNinteger y;
        // The public value is needed only for the identifier. If it cannot be computed, the key is
        // still stored, just without a hash.
        if (r >= 0 && params.computePublicKey(x, y)) {
            const unsigned int yLen = SCPkcs15RsaKeyObject::SignificantLength(y);
            if (yLen > 0) {
                const unsigned char* yb =
                    reinterpret_cast<const unsigned char*>(y.getMemory()) + (y.getContentsLength() - yLen);
                unsigned char hash[20];
                SCPkcs15ObjectAttribute id(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
                // Hashed without leading zero bytes, in the same way as the RSA modulus, so the
                // identifier does not depend on how the number was encoded.
                if (scHashDataSha1(yb, yLen, hash, sizeof hash) != sizeof hash || !id.SetBinary(hash, sizeof hash))
                    r = SC_E_NO_MEMORY;
                else
                    r = list->SetObjectAttribute(&id, record);
            }
        }
        SCPkcs15PathObjectInfo* file = nullptr;
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->GetObjectValue(record, &file, true);
        if (r >= 0 && file != nullptr) {
            MemFile der;
            if (x.write(&der) < 1)
                r = SC_E_NO_MEMORY;
            else
                r = file->UpdateFile(reinterpret_cast<const unsigned char*>(der[0]),
                                     static_cast<unsigned int>(der.length()), nullptr);
            if (r >= 0)
                r = commitKeyImport(list, record, file);
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // This method makes no journal entry of its own, so the rollback's result is returned
    // directly.
    if (r < 0)
        return rollbackKeyImport(list, record, r);
    *handle = record;
    return 0;
}

namespace {

// A DSA public key's domain in a template: p of at most 16384 bits, 0 < q < p
// and 1 < g < p. False for anything else; true when the template has none.
bool dsaDomainAcceptable(const SCPkcs15ObjectAttributeList& attrs)
{
    const SCPkcs15ObjectAttribute* p = attrs.FindAttribute(SC_ATTR_DSA_PUBKEY_PRIME);
    const SCPkcs15ObjectAttribute* q = attrs.FindAttribute(SC_ATTR_DSA_PUBKEY_SUBPRIME);
    const SCPkcs15ObjectAttribute* g = attrs.FindAttribute(SC_ATTR_DSA_PUBKEY_BASE);
    if (p == nullptr && q == nullptr && g == nullptr)
        return true;
    // If only q or g is given, p comes out with length 0 and the template is refused: neither can
    // be checked without it.
    const Number pn = significant(p), qn = significant(q), gn = significant(g);
    auto below = [](const Number& a, const Number& b) {
        return a.length != b.length ? a.length < b.length : std::memcmp(a.bytes, b.bytes, a.length) < 0;
    };
    if (pn.length == 0 || pn.length > kMaxRsaBytes)
        return false;
    // Subprime and base are each optional once a prime is there; one that is given has to be in
    // range.
    if (q != nullptr && (qn.length == 0 || !below(qn, pn)))
        return false;
    if (g != nullptr && (gn.length == 0 || (gn.length == 1 && gn.bytes[0] == 1) || !below(gn, pn)))
        return false;
    return true;
}

}  // namespace

// Writes an RSA public key: checks the template, makes the record through AddNewPublicKeyObject,
// creates the key file and then writes the directory and the ODF. The last steps follow the same
// order as commitKeyImport and rollbackKeyImport, which take private-key lists and so are not used
// here.
long SCPkcs15App::CreatePublicKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    bool native = false;
    if (const SCPkcs15ObjectAttribute* a = attrs->FindAttribute(SC_ATTR_KEY_NATIVE))
        if (!a->GetBoolean(&native))
            native = false;
    if (native && (SCPkcs15KeyObject::GetRsaCaps(info) & 0x8) == 0)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;

    // Key material of any kind is bounded before anything is built from it.
    if (!dsaDomainAcceptable(*attrs))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    if (const SCPkcs15ObjectAttribute* ecParams = attrs->FindAttribute(SC_ATTR_PUBKEY_EC_PARAMS)) {
        ECDomainParameters params;
        if (!decodeWhole(params, *ecParams))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        // Only explicit parameters are sized. Other types count as 0 bits and pass, as a named
        // curve brings no field of its own to bound.
        const int bits = params.getType() == 1 ? params.keyBits() : 0;
        if (bits < 0 || bits > kMaxEcFieldBits)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }

    // The profile writes RSA public keys alone: a complete template of
    // another kind is one it cannot hold, not one that lacks a part.
    std::uint32_t type = 0;
    if (const SCPkcs15ObjectAttribute* t = attrs->FindAttribute(SC_ATTR_OBJECT_TYPE))
        if (t->GetInteger(&type) && (type >> 24) != 0 && (type >> 24) != 0x01)
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;

    const SCPkcs15ObjectAttribute* modulusAttr = attrs->FindAttribute(SC_ATTR_RSA_PUBKEY_MODULUS);
    const SCPkcs15ObjectAttribute* exponentAttr = attrs->FindAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT);
    if (modulusAttr == nullptr || exponentAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    const Number n = significant(modulusAttr), e = significant(exponentAttr);
    // The same bounds as for a private key: both numbers non-zero, the modulus at most 2048 bytes,
    // the exponent no longer than the modulus.
    if (n.length == 0 || e.length == 0 || n.length > kMaxRsaBytes || e.length > n.length)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    const std::uint32_t modulusBits = 8 * n.length;
    if (const SCPkcs15ObjectAttribute* given = attrs->FindAttribute(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH)) {
        std::uint32_t bits = 0;
        if (!given->GetInteger(&bits) || bits != modulusBits)
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
    }

    SCPkcs15PublicKeyList* list = nullptr;
    void* record = nullptr;
    r = AddNewPublicKeyObject(attrs, &list, &record, kAccessExtractable, native, flags);
    if (r < 0)
        return r;
    SCPkcs15PathObjectInfo* value = nullptr;
    // Tells a failure after the key file was made from one before it; only in the first case is
    // there a file to remove.
    bool keyWritten = false;
    try {
        SCPkcs15ObjectAttribute length(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
        r = length.SetInteger(modulusBits) ? list->SetObjectAttribute(&length, record) : SC_E_NO_MEMORY;
        markChanged(list);
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->GetObjectValue(record, &value, true);
        if (r >= 0 && value != nullptr) {
            SCPkcs15PublicRsaKeyObject* key = dynamic_cast<SCPkcs15PublicRsaKeyObject*>(value);
            if (key == nullptr) {
                r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
            } else {
                key->SetKeyFormat(native ? SCPkcs15KeyObject::KEY_FORMAT_NATIVE
                                         : SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
                r = key->CreateRsaKeyFile(n.bytes, n.length, e.bytes, e.length);
                // The exponent is the one refusal that is tried again, this time in the raw form.
                // Any other error ends the import.
                if (r == SC_E_UNSUPPORTED_EXPONENT) {
                    key->SetKeyFormat(SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
                    r = key->CreateRsaKeyFile(n.bytes, n.length, e.bytes, e.length);
                }
                keyWritten = r >= 0;
            }
            if (keyWritten) {
                r = list->RefreshObjects(record);
                // As with private keys, a directory file that does not exist yet is no failure;
                // the update writes the list.
                if (r >= 0 || r == SC_E_FILE_NOT_FOUND)
                    r = list->UpdateFile(nullptr, 0, nullptr);
                if (r >= 0)
                    r = p15detail::writeIfChanged(GetODF());
                // Without a directory entry nothing would lead to the key file, so it is removed
                // before the record is taken back below.
                if (r < 0)
                    value->RemoveFile();
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0) {
        list->DeleteNewObject(record);
        // The directory file was lost while it was being enlarged. The list, now without the new
        // record, is written again to bring back the other entries, and only if that succeeds is
        // the error changed to the plain lack of space.
        if (r == kResizeLostFile) {
            markChanged(list);
            if (list->UpdateFile(nullptr, 0, nullptr) >= 0)
                r = SC_E_NO_SPACE_ON_CARD;
        }
        return r;
    }
    *handle = record;
    return 0;
}
