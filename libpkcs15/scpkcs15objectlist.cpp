#include "scpkcs15objectlist.h"

#include "MemFile.h"
#include "asnpkcs15commoncertificateattributes.h"

SCPkcs15PrivateKeyList::SCPkcs15PrivateKeyList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15PrivateKeyRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30)
{
}

long SCPkcs15PrivateKeyList::TypeOf(const SCPkcs15PrivateKeyRecord& record) const
{
    switch (record.getKeyType()) {
    case ASNPkcs15PrivateKeyType::RSA: return SC_OBJ_PRIVATE_RSA_KEY;
    case ASNPkcs15PrivateKeyType::EC: return SC_OBJ_PRIVATE_EC_KEY;
    case ASNPkcs15PrivateKeyType::DH: return SC_OBJ_PRIVATE_DH_KEY;
    case ASNPkcs15PrivateKeyType::DSA: return SC_OBJ_PRIVATE_DSA_KEY;
    case ASNPkcs15PrivateKeyType::KEA: return SC_OBJ_PRIVATE_KEA_KEY;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

const ASNPkcs15CommonObjectAttributes* SCPkcs15PrivateKeyList::CommonOf(const SCPkcs15PrivateKeyRecord& record) const
{
    return record.getCommonObjectAttributesPtr();
}

long SCPkcs15PrivateKeyList::TypedAttribute(const SCPkcs15PrivateKeyRecord& record,
                                            SCPkcs15ObjectAttribute* attribute) const
{
    if (attribute->GetType() != SC_ATTR_KEY_REFERENCE)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    const int ref = record.getKeyReference();
    if (ref < 0)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    return attribute->SetInteger(static_cast<std::uint32_t>(ref)) ? 0 : SC_E_NO_MEMORY;
}

SCPkcs15SecretKeyList::SCPkcs15SecretKeyList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15SecretKeyRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30)
{
}

long SCPkcs15SecretKeyList::TypeOf(const SCPkcs15SecretKeyRecord&) const { return SC_OBJ_SECRET_KEY; }

namespace {

// Records of a CHOICE of SEQUENCE and [n] alternatives: constructed always.
unsigned char baseTag(const ASNany& r) { return static_cast<unsigned char>(r.tag | 0x20); }

}  // namespace

const ASNPkcs15CommonObjectAttributes* SCPkcs15EncodedObjectList::CommonOf(const ASNany& record) const
{
    auto it = m_common.find(&record);
    if (it != m_common.end())
        return it->second.get();
    std::unique_ptr<ASNPkcs15CommonObjectAttributes> common;
    try {
        const long n = record.lenOfBody();
        if (record.getMemory() != nullptr && n > 0) {
            MemFile in(const_cast<char*>(record.getMemory()), n, 0, 0);
            common.reset(new ASNPkcs15CommonObjectAttributes(0x30));
            if (common->read(&in, n, 0) < 1)
                common.reset();
        }
        const ASNPkcs15CommonObjectAttributes* result = common.get();
        m_common[&record] = std::move(common);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

SCPkcs15PublicKeyList::SCPkcs15PublicKeyList(SCCard* card, bool trusted)
    : SCPkcs15EncodedObjectList(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30), m_trusted(trusted)
{
}

long SCPkcs15PublicKeyList::TypeOf(const ASNany& record) const
{
    switch (baseTag(record)) {
    case 0x30: return SC_OBJ_PUBLIC_RSA_KEY;
    case 0xA0: return SC_OBJ_PUBLIC_EC_KEY;
    case 0xA1: return SC_OBJ_PUBLIC_DH_KEY;
    case 0xA2: return SC_OBJ_PUBLIC_DSA_KEY;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

SCPkcs15CertificateList::SCPkcs15CertificateList(SCCard* card, bool trusted)
    : SCPkcs15EncodedObjectList(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30), m_trusted(trusted)
{
}

long SCPkcs15CertificateList::TypeOf(const ASNany& record) const
{
    return record.tag == 0x30 ? static_cast<long>(SC_OBJ_X509_CERTIFICATE) : SC_E_PKCS15_UNSUPPORTED_OBJECT;
}

SCPkcs15DataObjectList::SCPkcs15DataObjectList(SCCard* card)
    : SCPkcs15EncodedObjectList(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30)
{
}

long SCPkcs15DataObjectList::TypeOf(const ASNany& record) const
{
    switch (baseTag(record)) {
    case 0x30: return SC_OBJ_OPAQUE_DATA;
    case 0xA0: return SC_OBJ_EXTERNAL_DATA;
    case 0xA1: return SC_OBJ_OID_DATA;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

SCPkcs15AuthObjectList::SCPkcs15AuthObjectList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15AuthObject>(card, RECORDLIST_TAGGED, 0x30)
{
}

long SCPkcs15AuthObjectList::IsPrivateObject(void* handle)
{
    return Lookup(handle) == nullptr ? SC_E_PKCS15_INVALID_HANDLE : 0;
}

long SCPkcs15AuthObjectList::TypeOf(const SCPkcs15AuthObject&) const { return SC_OBJ_PIN; }

const ASNPkcs15CommonObjectAttributes* SCPkcs15AuthObjectList::CommonOf(const SCPkcs15AuthObject& record) const
{
    return &record.commonObjectAttributes;
}

long SCPkcs15AuthObjectList::TypedAttribute(const SCPkcs15AuthObject& record,
                                            SCPkcs15ObjectAttribute* attribute) const
{
    bool ok;
    switch (attribute->GetType()) {
    case SC_ATTR_AUTH_OBJECT_ID: {
        const ASNoctstr& id = record.classAttributes.authId;
        if (id.getContentsLength() == 0)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetData(reinterpret_cast<const unsigned char*>(id.getMemory()),
                                static_cast<unsigned int>(id.getContentsLength()));
        break;
    }
    case SC_ATTR_PIN_FLAGS:
        ok = attribute->SetFlags(static_cast<std::uint32_t>(record.typeAttributes.pinFlags.getBitFlags()),
                                 0xFFFFFFFFu);
        break;
    case SC_ATTR_PIN_REFERENCE: {
        if (!record.typeAttributes.wasPinReference)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        const unsigned long long ref = SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(&record);
        if (ref > 0xFFFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        ok = attribute->SetInteger(static_cast<std::uint32_t>(ref));
        break;
    }
    default: return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

SCPkcs15PathObjectInfo* NewDirectoryFileOfKind(unsigned char kind, SCCard* card)
{
    switch (kind) {
    case 0xA0: return new (std::nothrow) SCPkcs15PrivateKeyList(card);
    case 0xA1: return new (std::nothrow) SCPkcs15PublicKeyList(card, false);
    case 0xA2: return new (std::nothrow) SCPkcs15PublicKeyList(card, true);
    case 0xA3: return new (std::nothrow) SCPkcs15SecretKeyList(card);
    case 0xA4:
    case 0xA6: return new (std::nothrow) SCPkcs15CertificateList(card, false);
    case 0xA5: return new (std::nothrow) SCPkcs15CertificateList(card, true);
    case 0xA7: return new (std::nothrow) SCPkcs15DataObjectList(card);
    case 0xA8: return new (std::nothrow) SCPkcs15AuthObjectList(card);
    default: return nullptr;
    }
}

// ---- any-object types and the attributes of encoded records --------------------------------

SCPkcs15AttributeType MapAnyAttributeForObjectType(SCPkcs15AttributeType any, std::uint32_t objectType)
{
    const unsigned int objectClass = (objectType >> 8) & 0xFF;
    const unsigned int keyClass = (objectType >> 16) & 0xFF;
    const unsigned int kind = (objectType >> 24) & 0xFF;
    struct Row {
        SCPkcs15AttributeType any;
        SCPkcs15AttributeType privateKey, publicKey, secretKey, certificate, data;
    };
    static const Row rows[] = {
        {SC_ATTR_ANY_ID, SC_ATTR_KEY_ID, SC_ATTR_KEY_ID, SC_ATTR_KEY_ID, SC_ATTR_CERT_ID, 0},
        {SC_ATTR_ANY_VALUE, SC_ATTR_PRKEY_VALUE, SC_ATTR_PUBKEY_VALUE, SC_ATTR_SECRET_VALUE, SC_ATTR_X509_VALUE,
         SC_ATTR_DATA_VALUE},
        {SC_ATTR_ANY_VALUE_LENGTH, SC_ATTR_PRKEY_LENGTH, SC_ATTR_PUBKEY_LENGTH, SC_ATTR_SECRET_VALUE_LENGTH, 0, 0},
        {SC_ATTR_ANY_TRUSTED_USAGE, 0, SC_ATTR_PUBKEY_TRUSTED_USAGE, 0, SC_ATTR_CERT_TRUSTED_USAGE, 0},
        {SC_ATTR_ANY_TRUSTED, 0, SC_ATTR_PUBKEY_TRUSTED, 0, SC_ATTR_CERT_IMPLICIT_TRUST, 0},
        {SC_ATTR_ANY_SUBJECT, SC_ATTR_PRKEY_SUBJECT, SC_ATTR_PUBKEY_SUBJECT, 0, SC_ATTR_X509_SUBJECT, 0},
        {SC_ATTR_ANY_PUBLIC_KEY_HASH, SC_ATTR_PRKEY_PUBLIC_KEY_HASH, SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, 0,
         SC_ATTR_CERT_PUBLIC_KEY_HASH, 0},
        {SC_ATTR_ANY_PUBLIC_KEY, SC_ATTR_PRKEY_PUBLIC_KEY, 0, 0, SC_ATTR_CERT_PUBLIC_KEY, 0},
        {SC_ATTR_ANY_EC_PARAMS, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_PUBKEY_EC_PARAMS, 0, 0, 0},
        {SC_ATTR_ANY_FLAGS, SC_ATTR_PRKEY_FLAGS, SC_ATTR_PUBKEY_FLAGS, 0, 0, 0},
    };
    for (const Row& r : rows) {
        if (r.any != any)
            continue;
        if (objectClass == 0x01)
            return keyClass == 0x01 ? r.privateKey : keyClass == 0x02 ? r.publicKey : keyClass == 0x03 ? r.secretKey : 0;
        if (objectClass == 0x02)
            return r.certificate;
        if (objectClass == 0x06)
            return r.data;
        return 0;
    }
    // The key parts: RSA modulus and exponent, DSA domain, by key kind.
    if (objectClass == 0x01 && (keyClass == 0x01 || keyClass == 0x02)) {
        const bool priv = keyClass == 0x01;
        if (kind == 0x01 && any == SC_ATTR_ANY_MODULUS)
            return priv ? SC_ATTR_RSA_PRKEY_MODULUS : SC_ATTR_RSA_PUBKEY_MODULUS;
        if (kind == 0x01 && any == SC_ATTR_ANY_PUBLIC_EXPONENT)
            return priv ? SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT : SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT;
        if (kind == 0x02 && any == SC_ATTR_ANY_PRIME)
            return priv ? SC_ATTR_DSA_PRKEY_PRIME : SC_ATTR_DSA_PUBKEY_PRIME;
        if (kind == 0x02 && any == SC_ATTR_ANY_SUBPRIME)
            return priv ? SC_ATTR_DSA_PRKEY_SUBPRIME : SC_ATTR_DSA_PUBKEY_SUBPRIME;
        if (kind == 0x02 && any == SC_ATTR_ANY_BASE)
            return priv ? SC_ATTR_DSA_PRKEY_BASE : SC_ATTR_DSA_PUBKEY_BASE;
    }
    return 0;
}

const ASNany* SCPkcs15EncodedObjectList::ClassElementOf(const ASNany& record) const
{
    auto it = m_class.find(&record);
    if (it != m_class.end())
        return it->second.get();
    std::unique_ptr<ASNany> element;
    try {
        const long n = record.lenOfBody();
        if (record.getMemory() != nullptr && n > 0) {
            MemFile in(const_cast<char*>(record.getMemory()), n, 0, 0);
            ASNany first(TAG_ANY);
            const long a = first.read(&in, n, 0);
            element.reset(new ASNany(TAG_ANY));
            if (a < 1 || element->read(&in, n - a, 0) < 1 || element->tag != 0x30)
                element.reset();
        }
        const ASNany* result = element.get();
        m_class[&record] = std::move(element);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

long SCPkcs15EncodedObjectList::IdAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const
{
    const ASNany* c = ClassElementOf(record);
    if (c == nullptr || c->getMemory() == nullptr || c->lenOfBody() < 2)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // The iD is the class attributes' first element, an OCTET STRING.
    try {
        MemFile in(const_cast<char*>(c->getMemory()), c->lenOfBody(), 0, 0);
        ASNoctstr id(0x04);
        if (id.read(&in, c->lenOfBody(), 0) < 1 || id.tag != 0x04)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return attribute->SetBinary(reinterpret_cast<const unsigned char*>(id.getMemory()),
                                    static_cast<unsigned int>(id.getContentsLength()))
                   ? 0
                   : SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PublicKeyList::TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const
{
    switch (attribute->GetType()) {
    case SC_ATTR_KEY_ID:
        return IdAttribute(record, attribute);
    case SC_ATTR_PUBKEY_TRUSTED:
        return attribute->SetBoolean(m_trusted) ? 0 : SC_E_NO_MEMORY;
    default:
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
}

long SCPkcs15CertificateList::TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const
{
    const SCPkcs15AttributeType t = attribute->GetType();
    if (t == SC_ATTR_CERT_ID)
        return IdAttribute(record, attribute);
    if (t != SC_ATTR_CERT_AUTHORITY && t != SC_ATTR_CERT_IMPLICIT_TRUST)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    // Every certificate of the trusted list is trusted implicitly.
    if (t == SC_ATTR_CERT_IMPLICIT_TRUST && m_trusted)
        return attribute->SetBoolean(true) ? 0 : SC_E_NO_MEMORY;
    const ASNany* c = ClassElementOf(record);
    if (c == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    try {
        ASNPkcs15CommonCertificateAttributes attrs(0x30);
        if (attrs.readAny(c) != 1)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        // Absent booleans read false.
        const bool value = t == SC_ATTR_CERT_AUTHORITY ? (attrs.wasAuthority && static_cast<int>(attrs.authority) != 0)
                                                       : (attrs.wasImplicitTrust && static_cast<int>(attrs.implicitTrust) != 0);
        return attribute->SetBoolean(value) ? 0 : SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15DataObjectList::TypedAttribute(const ASNany&, SCPkcs15ObjectAttribute*) const
{
    return SC_E_PKCS15_UNSUPPORTED_ATTR;
}
