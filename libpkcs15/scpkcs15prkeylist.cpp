// The private-key list's card-side key objects, and signing and decryption
// through them.
#include <new>
#include <vector>

#include "libsmartcard/sc_card_ias.h"
#include "scpkcs15app.h"
#include "scpkcs15dsakeyobject.h"
#include "scpkcs15eckeyobject.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

// The key object an entry is linked to, when this list still holds it.
SCPkcs15KeyObject* linkedKey(const SCPkcs15PrivateKeyRecord& record,
                             const TypedPointerList<SCPkcs15PathObjectInfo>& objects)
{
    void* p = record.getIndirectDataPointer();
    return p != nullptr && objects.Find(p) != nullptr ? static_cast<SCPkcs15KeyObject*>(p) : nullptr;
}

}  // namespace

long SCPkcs15PrivateKeyList::CreateIndirectPrivateKeyObject(void* handle)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect)
        return SC_E_BAD_USAGE;
    if (linkedKey(*r, m_connectedObjects) != nullptr)
        return 0;
    SCPkcs15KeyObject* key = nullptr;
    switch (r->getKeyType()) {
    case ASNPkcs15PrivateKeyType::RSA: {
        auto* rsa = new (std::nothrow) SCPkcs15PrivateRsaKeyObject(nullptr);
        if (rsa != nullptr)
            rsa->SetPrivateKeyEntry(r);
        key = rsa;
        break;
    }
    case ASNPkcs15PrivateKeyType::EC: {
        auto* ec = new (std::nothrow) SCPkcs15PrivateEcKeyObject(nullptr);
        if (ec != nullptr)
            ec->SetPrivateKeyEntry(r);
        key = ec;
        break;
    }
    case ASNPkcs15PrivateKeyType::DH:
        key = new (std::nothrow) SCPkcs15PrivateDsaKeyObject(nullptr, SCPkcs15KeyObject::KEY_TYPE_DH, nullptr);
        break;
    case ASNPkcs15PrivateKeyType::DSA:
        key = new (std::nothrow) SCPkcs15PrivateDsaKeyObject(nullptr, SCPkcs15KeyObject::KEY_TYPE_DSA, nullptr);
        break;
    case ASNPkcs15PrivateKeyType::KEA:
        key = new (std::nothrow) SCPkcs15PrivateDsaKeyObject(nullptr, SCPkcs15KeyObject::KEY_TYPE_KEA, nullptr);
        break;
    default:
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    try {
        if (m_connectedObjects.AddTail(key) == nullptr) {
            delete key;
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        delete key;
        return SC_E_NO_MEMORY;
    }
    // From here on the object stays in the list, also when a step fails.
    try {
        const ASNPkcs15Path* path = r->getObjectValuePath();
        if (path != nullptr && path->path.getContentsLength() != 0 && !key->SetPath(path))
            return SC_E_NO_MEMORY;
        SCPath abs;
        if (GetAbsolutePath(abs) && abs.GetLength() > 1) {
            if (!key->SetCurrentPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1)))
                return SC_E_NO_MEMORY;
        } else if (!key->SetCurrentPath(m_currentPath)) {
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    key->SetCard(m_pCard);
    key->SetPkcs15AppPointer(m_pPkcs15App);
    key->SetCreationParams(m_creationLifeStatus, m_creationAccessTemplate, m_creationSecurityInfo);
    const int ref = r->getKeyReference();
    if (ref >= 0 && ref <= 254)
        key->SetKeyReference(static_cast<unsigned char>(ref));
    SCPkcs15AuthObject* protecting = nullptr;
    long f = m_pPkcs15App != nullptr ? m_pPkcs15App->FindProtectingAuthObject(r, &protecting, false)
                                     : SC_E_BAD_USAGE;
    if (f == SC_E_NO_MEMORY)
        return f;
    if (f < 0) {
        protecting = m_pProtectingAuthObject;
        if (protecting == nullptr && m_pPkcs15App != nullptr && m_pPkcs15App->FindAuthObject(0, &protecting) < 0)
            protecting = nullptr;
    }
    key->SetProtectingAuthObjectPointer(protecting);
    r->setIndirectDataPointer(key);
    return 0;
}

long SCPkcs15PrivateKeyList::GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect)
        return 0;
    SCPkcs15KeyObject* key = linkedKey(*r, m_connectedObjects);
    if (key == nullptr && create) {
        const long c = CreateIndirectPrivateKeyObject(r);
        if (c < 0)
            return c;
        key = linkedKey(*r, m_connectedObjects);
    }
    if (valueFile != nullptr)
        *valueFile = key;
    return 0;
}

long SCPkcs15PrivateKeyList::ReadIndirectPrivateRsaKey(void* handle, SCPkcs15PrivateRsaKeyObject** out)
{
    if (out != nullptr)
        *out = nullptr;
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::RSA)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    const long c = CreateIndirectPrivateKeyObject(r);
    if (c < 0)
        return c;
    auto* key = static_cast<SCPkcs15PrivateRsaKeyObject*>(linkedKey(*r, m_connectedObjects));
    if (key == nullptr)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    if (out != nullptr)
        *out = key;
    // A remembered refusal for want of a PIN is asked again; any other
    // remembered answer stands.
    if ((key->GetStateFlags() & STATE_READ_ATTEMPTED) != 0 && key->GetLastReadResult() != SC_E_ACCESS_DENIED)
        return key->GetLastReadResult();
    return key->ReadFromFile(true);
}

namespace {

// The key's userConsent as the checked operations want it.
long consentOf(const ASNPkcs15CommonObjectAttributes* c, unsigned long long& value)
{
    if (c == nullptr || !c->wasUserConsent)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    try {
        value = static_cast<unsigned long long>(c->userConsent);
    } catch (const std::exception&) {
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    return 0;
}

// The public part of a key: from the key value held, else from the card.
long publicOf(SCPkcs15PrivateRsaKeyObject* key, ASNinteger& modulus, ASNinteger& exponent)
{
    const ASNPkcs15RSAPrivateKeyObject& v = key->GetKeyValue();
    try {
        if (v.modulus.getContentsLength() != 0 && v.publicExponent.getContentsLength() != 0) {
            modulus = v.modulus;
            exponent = v.publicExponent;
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return key->ReadPublicKeyInfo(modulus, exponent);
}

}  // namespace

long SCPkcs15PrivateKeyList::RsaSign(void* handle, SCRsaSignType type, SCHashAlgo hash, const unsigned char* data,
                                     unsigned int length, unsigned char* out, unsigned int* outLength)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::RSA)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    SCPkcs15PrivateRsaKeyObject::SignOnce once;
    SCPkcs15PrivateRsaKeyObject::PublicPart publicPart;
    const int where = r->getKeyObjectValueType();
    if (where == ASNPkcs15ObjectValueDirect) {
        const ASNPkcs15RSAPrivateKeyObject* value = r->getRsaKeyValue();
        if (value == nullptr)
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        once = [=](unsigned char* o, unsigned int* n) {
            return SCPkcs15PrivateRsaKeyObject::RsaSoftSign(*value, type, hash, data, length, o, n);
        };
        publicPart = [=](ASNinteger& m, ASNinteger& e) -> long {
            try {
                m = value->modulus;
                e = value->publicExponent;
            } catch (const std::bad_alloc&) {
                return SC_E_NO_MEMORY;
            }
            return 0;
        };
    } else if (where == ASNPkcs15ObjectValueIndirect) {
        const long c = CreateIndirectPrivateKeyObject(r);
        if (c < 0)
            return c;
        auto* key = static_cast<SCPkcs15PrivateRsaKeyObject*>(linkedKey(*r, m_connectedObjects));
        if (key == nullptr)
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        once = [=](unsigned char* o, unsigned int* n) { return key->RsaSign(type, hash, data, length, o, n); };
        publicPart = [=](ASNinteger& m, ASNinteger& e) { return publicOf(key, m, e); };
    } else {
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    }
    // Asking for the length makes no signature to check.
    if (out == nullptr)
        return once(out, outLength);
    const ASNPkcs15CommonObjectAttributes* common = CommonOf(*r);
    auto consent = [common](unsigned long long& v) { return consentOf(common, v); };
    return SCPkcs15PrivateRsaKeyObject::SignChecked(once, publicPart, consent, type, hash, data, length, out,
                                                    outLength);
}

long SCPkcs15PrivateKeyList::RsaDecrypt(void* handle, SCRsaDecryptType type, const unsigned char* data,
                                        unsigned int length, unsigned char* out, unsigned int* outLength)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyType() != ASNPkcs15PrivateKeyType::RSA)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    SCPkcs15PrivateRsaKeyObject::SignOnce once;
    SCPkcs15PrivateRsaKeyObject::PublicPart publicPart;
    if (r->getKeyObjectValueType() == ASNPkcs15ObjectValueDirect) {
        const ASNPkcs15RSAPrivateKeyObject* value = r->getRsaKeyValue();
        if (value == nullptr)
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        once = [=](unsigned char* o, unsigned int* n) {
            return SCPkcs15PrivateRsaKeyObject::RsaSoftDecrypt(*value, type, data, length, o, n);
        };
        publicPart = [=](ASNinteger& m, ASNinteger& e) -> long {
            try {
                m = value->modulus;
                e = value->publicExponent;
            } catch (const std::bad_alloc&) {
                return SC_E_NO_MEMORY;
            }
            return 0;
        };
    } else {
        const long c = CreateIndirectPrivateKeyObject(r);
        if (c < 0)
            return c == SC_E_BAD_USAGE ? SC_E_PKCS15_KEY_UNSUPPORTED : c;
        auto* key = static_cast<SCPkcs15PrivateRsaKeyObject*>(linkedKey(*r, m_connectedObjects));
        if (key == nullptr)
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        once = [=](unsigned char* o, unsigned int* n) { return key->RsaDecrypt(type, data, length, o, n); };
        publicPart = [=](ASNinteger& m, ASNinteger& e) { return publicOf(key, m, e); };
    }
    if (out == nullptr)
        return once(out, outLength);
    const ASNPkcs15CommonObjectAttributes* common = CommonOf(*r);
    auto consent = [common](unsigned long long& v) { return consentOf(common, v); };
    return SCPkcs15PrivateRsaKeyObject::DecryptChecked(once, publicPart, consent, type, data, length, out, outLength);
}

namespace {

// The EC key object of an entry whose value is on the card.
long ecKeyOf(SCPkcs15PrivateKeyList& list, SCPkcs15PrivateKeyRecord* r, SCPkcs15PrivateEcKeyObject*& key)
{
    key = nullptr;
    if (r->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    SCPkcs15PathObjectInfo* object = nullptr;
    const long c = list.GetObjectValue(r, &object, true);
    if (c < 0)
        return c;
    key = dynamic_cast<SCPkcs15PrivateEcKeyObject*>(object);
    return key == nullptr ? SC_E_PKCS15_KEY_UNSUPPORTED : 0;
}

}  // namespace

long SCPkcs15PrivateKeyList::EcSign(void* handle, SCHashAlgo hash, const unsigned char* data, unsigned int length,
                                    unsigned char* out, unsigned int* outLength)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15PrivateEcKeyObject* key = nullptr;
    const long k = ecKeyOf(*this, r, key);
    if (k < 0)
        return k;
    return key->EcSign(hash, data, length, out, outLength);
}

long SCPkcs15PrivateKeyList::EcDecrypt(void* handle, const unsigned char* data, unsigned int length,
                                       unsigned char* out, unsigned int* outLength)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15PrivateEcKeyObject* key = nullptr;
    const long k = ecKeyOf(*this, r, key);
    if (k < 0)
        return k;
    return key->EcDecrypt(data, length, out, outLength);
}

long SCPkcs15PrivateKeyList::CreateNewObject(void** out, unsigned int objectType)
{
    if (out != nullptr)
        *out = nullptr;
    ASNPkcs15PrivateKeyType::KeyType kind;
    switch (objectType) {
    case 0:
    case 0x00010100:
    case SC_OBJ_PRIVATE_RSA_KEY: kind = ASNPkcs15PrivateKeyType::RSA; break;
    case SC_OBJ_PRIVATE_EC_KEY: kind = ASNPkcs15PrivateKeyType::EC; break;
    case SC_OBJ_PRIVATE_DH_KEY: kind = ASNPkcs15PrivateKeyType::DH; break;
    case SC_OBJ_PRIVATE_DSA_KEY: kind = ASNPkcs15PrivateKeyType::DSA; break;
    case SC_OBJ_PRIVATE_KEA_KEY: kind = ASNPkcs15PrivateKeyType::KEA; break;
    default: return SC_E_PKCS15_UNSUPPORTED_TYPE;
    }
    void* made = nullptr;
    const long c = SCPkcs15ObjectList<SCPkcs15PrivateKeyRecord>::CreateNewObject(&made, 0);
    if (c < 0)
        return c;
    try {
        static_cast<SCPkcs15PrivateKeyRecord*>(made)->setKeyType(kind);
    } catch (const std::exception&) {
        DeleteNewObject(made);
        return SC_E_NO_MEMORY;
    }
    if (out != nullptr)
        *out = made;
    return 0;
}

// ---- placing keys on the card ----------------------------------------------------------------

namespace {

constexpr unsigned short kFirstPrivateKeyFileId = 0x6000;
constexpr int kClassicCardType = 4;

// Where a key of this list lives by default: the PrKDF file's directory.
bool prkdfDirectory(SCPkcs15PathObjectInfo& list, SCPath& out)
{
    SCPath abs;
    if (list.GetAbsolutePath(abs) && abs.GetLength() > 1) {
        out.Set(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
        return true;
    }
    out = list.GetCurrentPath();
    return out.GetLength() != 0;
}

}  // namespace

long SCPkcs15PrivateKeyList::firstUnusedKeyReference(const SCPath& directory, unsigned char& reference,
                                                     void* exclude)
{
    if (m_pPkcs15App != nullptr) {
        const unsigned short* ids = directory.GetIds();
        const unsigned short count = static_cast<unsigned short>(directory.GetLength());
        // A reference no list names whose key objects are on the card is
        // taken: the key may be the issuer's, so it is skipped, not emptied.
        const bool ias = dynamic_cast<SCCard_IAS*>(m_pCard) != nullptr;
        for (int first = 0;;) {
            const long found = m_pPkcs15App->FindFirstUnusedKeyReference(ids, count, 0, false, first, exclude);
            // Every reference of the card's range taken: no room for a key.
            if (ias && (found == SC_E_NO_REFERENCED_DATA || (first != 0 && found == SC_E_BAD_PARAMS)))
                return SC_E_NO_SPACE_ON_CARD;
            if (found < 0)
                return found;
            if (found > 0xFE)
                return ias ? SC_E_NO_SPACE_ON_CARD : SC_E_NO_REFERENCED_DATA;
            const long held = ias ? m_pPkcs15App->IsKeyReferenceHeldOnCard(static_cast<unsigned char>(found), ids,
                                                                           count)
                                  : 0;
            if (held < 0)
                return held;
            if (held == 0) {
                reference = static_cast<unsigned char>(found);
                return 0;
            }
            first = static_cast<int>(found) + 1;
        }
    }
    // Without an application: the references already given to the other
    // keys of this list.
    bool used[256] = {};
    for (__ListPosition* p = m_records.GetHeadPosition(); p != nullptr;) {
        const SCPkcs15PrivateKeyRecord* r = RecordList<SCPkcs15PrivateKeyRecord>::GetNext(p);
        const int ref = r != nullptr && r != exclude ? r->getKeyReference() : -1;
        if (ref >= 0 && ref <= 255)
            used[ref] = true;
    }
    for (int ref = 1; ref < 0xFF; ++ref) {
        if (!used[ref]) {
            reference = static_cast<unsigned char>(ref);
            return 0;
        }
    }
    return SC_E_NO_REFERENCED_DATA;
}

long SCPkcs15PrivateKeyList::ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path, unsigned char keyReference)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect)
        return SC_E_BAD_USAGE;
    SCPkcs15KeyObject* key = linkedKey(*r, m_connectedObjects);
    if (key == nullptr)
        return SC_E_BAD_USAGE;
    try {
        if (path != nullptr) {
            if (keyReference == 0 && m_pPkcs15App != nullptr) {
                unsigned short ids[64];
                const int n = path->getPath(ids, 64);
                SCPath where;
                if (n <= 0 || !where.Set(ids, static_cast<unsigned short>(n)))
                    return SC_E_BAD_USAGE;
                unsigned char found = 0;
                const long f = firstUnusedKeyReference(where, found, r);
                if (f < 0)
                    return f;
                if (!r->setKeyReference(found))
                    return SC_E_NO_MEMORY;
                key->SetKeyReference(found);
            }
            if (!r->setObjectValuePath(*path))
                return SC_E_BAD_USAGE;
            if (!key->SetPath(path))
                return SC_E_NO_MEMORY;
            m_stateFlags |= STATE_CHANGED;
            return 0;
        }
        SCPath directory;
        if (!prkdfDirectory(*this, directory))
            return SC_E_BAD_USAGE;
        if (keyReference != 0) {
            const long f = key->FindUnusedIdAndSetPath(kFirstPrivateKeyFileId, directory.GetIds(),
                                                       static_cast<unsigned short>(directory.GetLength()));
            if (f < 0)
                return f;
            if (keyReference == 0xFF) {
                r->setKeyReference(-1);
                key->SetKeyReference(SCPkcs15KeyObject::NO_KEY_REFERENCE);
            } else {
                if (!r->setKeyReference(keyReference))
                    return SC_E_NO_MEMORY;
                key->SetKeyReference(keyReference);
            }
        } else {
            std::vector<unsigned short> candidate(directory.GetIds(), directory.GetIds() + directory.GetLength());
            SCCardInfo_t info{};
            if (m_pCard != nullptr)
                m_pCard->GetCardInfo(&info);
            bool appended = false;
            if (info.cardType == kClassicCardType) {
                candidate.push_back(kFirstPrivateKeyFileId);
                appended = true;
            }
            unsigned char found = 0;
            // A directory without room for a key reference: the next one,
            // a bounded number of times.
            for (int attempt = 0;; ++attempt) {
                SCPath where;
                where.Set(candidate.data(), static_cast<unsigned short>(candidate.size()));
                const long f = firstUnusedKeyReference(where, found, r);
                if (f == 0)
                    break;
                if ((f != SC_E_INVALID_FILE_TYPE && f != SC_E_NO_REFERENCED_DATA) || attempt >= 16)
                    return f;
                if (!appended) {
                    candidate.push_back(kFirstPrivateKeyFileId);
                    appended = true;
                } else if (candidate.back() == 0xFFFF) {
                    return f;
                } else {
                    ++candidate.back();
                }
            }
            if (!r->setKeyReference(found))
                return SC_E_NO_MEMORY;
            key->SetKeyReference(found);
            if (!key->SetPath(candidate.data(), static_cast<unsigned short>(candidate.size()), 0, 0))
                return SC_E_NO_MEMORY;
        }
        SCPath chosen;
        if (!key->GetAbsolutePath(chosen))
            return SC_E_NO_MEMORY;
        if (!r->setObjectValuePath(chosen.GetIds(), static_cast<int>(chosen.GetLength())))
            return SC_E_BAD_USAGE;
        m_stateFlags |= STATE_CHANGED;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PrivateKeyList::CreateNewIndirectPrivateKeyValue(void* handle, SCFileLifeStatus lifeStatus,
                                                              unsigned long long creationCode,
                                                              const SCSecurityObjectInfo& securityInfo)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const int kind = r->getKeyType();
    if (TypeOf(*r) < 0)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    try {
        r->setKeyObjectValueType(ASNPkcs15ObjectValueIndirect);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    long c = CreateIndirectPrivateKeyObject(r);
    if (c < 0)
        return c;
    SCPkcs15KeyObject* key = linkedKey(*r, m_connectedObjects);
    SCCardInfo_t info{};
    if (m_pCard != nullptr)
        m_pCard->GetCardInfo(&info);
    const ASNPkcs15CommonKeyAttributes* k = r->getCommonKeyAttributesPtr();
    const bool native = k == nullptr || !k->wasNative || static_cast<int>(k->native) != 0;
    bool byReference = false;
    if (native && kind == ASNPkcs15PrivateKeyType::RSA)
        byReference = (SCPkcs15KeyObject::GetRsaCaps(info) & SCPkcs15KeyObject::CAP_BY_REFERENCE) != 0;
    else if (native && kind == ASNPkcs15PrivateKeyType::EC)
        byReference = (SCPkcs15KeyObject::GetEcCaps(info) & SCPkcs15KeyObject::CAP_BY_REFERENCE) != 0;
    c = ChangeObjectValuePath(r, nullptr, byReference ? 0 : 0xFF);
    if (c < 0)
        return c;
    key->SetCreationParams(lifeStatus, creationCode, securityInfo);
    // The file does not exist yet: it is created when written, not read.
    key->SetStateFlags(key->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}

long SCPkcs15PrivateKeyList::AddNewIndirectPrivateKeyValue(const SCPath* path, void* handle)
{
    SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_BAD_USAGE;
    if (path == nullptr || path->GetLength() == 0)
        return SC_E_BAD_PARAMS;
    try {
        r->setKeyObjectValueType(ASNPkcs15ObjectValueIndirect);
        long c = CreateIndirectPrivateKeyObject(r);
        if (c < 0)
            return c;
        ASNPkcs15Path where;
        if (!where.setPath(path->GetIds(), path->GetLength()))
            return SC_E_NO_MEMORY;
        const int ref = r->getKeyReference();
        c = ChangeObjectValuePath(r, &where, ref >= 0 && ref <= 0xFF ? static_cast<unsigned char>(ref) : 0xFF);
        if (c < 0)
            return c;
        // An existing key: its file is read from the card on first use.
        SCPkcs15KeyObject* key = linkedKey(*r, m_connectedObjects);
        key->SetStateFlags(key->GetStateFlags() & ~static_cast<std::uint32_t>(STATE_CHANGED | STATE_IN_STEP |
                                                                               STATE_READ_ATTEMPTED));
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}
