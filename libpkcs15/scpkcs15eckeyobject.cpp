/*
 * Drives EC keys that stay on an IAS-ECC card: signing, deriving a common secret, importing a
 * private key, generating a pair and removing a key. Reading and writing key files is refused,
 * since the card works with the key by its reference. Signing and derivation share prepare, which
 * checks the card, verifies the PIN and selects the key's directory. Import and generation instead
 * need a creation access template, security information and a key reference set on the object
 * beforehand, and they update its state flags once the card has accepted the key.
 */
#include "scpkcs15eckeyobject.h"

#include <new>
#include <vector>

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecstdtab.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "ZirizException.h"
#include "libsmartcard/sc_card_ias.h"
#include "scpkcs15app.h"

namespace {

constexpr int kIasEccType = 7;
// The key's whole pair: the card keeps the public half of a private key
// under the same reference, and the reference is free only when both go.
constexpr unsigned short kDeleteKindEc = 130;
// The length of r || s when the curve is not known.
constexpr unsigned int kUnknownSignatureLength = 144;

}  // namespace

// ---- base -------------------------------------------------------------------------------------

SCPkcs15EcKeyObject::SCPkcs15EcKeyObject(SCCard* card) : SCPkcs15KeyObject(card, KEY_TYPE_EC), m_value(new ASNinteger()) {}

SCPkcs15EcKeyObject::~SCPkcs15EcKeyObject() = default;

long SCPkcs15EcKeyObject::ReadFromFile(bool) { return SC_E_UNSUPPORTED_FEATURE; }
long SCPkcs15EcKeyObject::ReadObjects(GenericFile*, unsigned int) { return SC_E_UNSUPPORTED_FEATURE; }
long SCPkcs15EcKeyObject::WriteObjects(GenericFile*) const { return SC_E_UNSUPPORTED_FEATURE; }
long SCPkcs15EcKeyObject::ReadNativeKey() { return SC_E_UNSUPPORTED_FEATURE; }

void SCPkcs15EcKeyObject::Clean(bool full) { SCPkcs15KeyObject::Clean(full); }

// Null drops the holder. The constructor starts with an ASNinteger, but a holder made again here
// is an ASNany, which is not tied to one ASN.1 type.
bool SCPkcs15EcKeyObject::SetKeyValue(const ASNobject* value)
{
    if (value == nullptr) {
        m_value.reset();
        return true;
    }
    try {
        if (!m_value)
            m_value.reset(new ASNany(0));
        return m_value->copyObject(value, 0) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15EcKeyObject::GetKeyValue(ASNobject& out) const { return m_value && out.copyObject(m_value.get(), 0) == 1; }

// ---- private ----------------------------------------------------------------------------------

SCPkcs15PrivateEcKeyObject::SCPkcs15PrivateEcKeyObject(SCCard* card) : SCPkcs15EcKeyObject(card), m_pEntry(nullptr) {}

// m_key belongs to this class, so the base destructor cannot clean it.
SCPkcs15PrivateEcKeyObject::~SCPkcs15PrivateEcKeyObject() { m_key.cleanEC(); }

long SCPkcs15PrivateEcKeyObject::GetFileSize() { return SC_E_UNSUPPORTED_FEATURE; }

void SCPkcs15PrivateEcKeyObject::ClearObjects() { m_key.cleanEC(); }

void SCPkcs15PrivateEcKeyObject::Clean(bool full)
{
    // The entry is merely forgotten, not freed: this object does not own it. Afterwards
    // getECDomainParameters gives null.
    m_pEntry = nullptr;
    m_key.cleanEC();
    SCPkcs15EcKeyObject::Clean(full);
}

ECDomainParameters* SCPkcs15PrivateEcKeyObject::getECDomainParameters() const
{
    // The curve comes from the linked entry, so a key without one has no known curve and EcSign
    // falls back to a fixed length.
    return m_pEntry != nullptr ? m_pEntry->getEcKeyParams() : nullptr;
}

long SCPkcs15PrivateEcKeyObject::RemoveFile()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    // The reference is deleted first here, while the DSA-family class starts with the file.
    return RemoveKey(GetEcCaps(info), kDeleteKindEc, DELETE_REFERENCE_FIRST);
}

// Steps shared by signing and derivation: the card, the PIN, the key's directory.
long SCPkcs15PrivateEcKeyObject::prepare(SCPath& abs)
{
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    SCCardInfo_t info;
    r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    // Both tests are needed: the card type tells what the card is, and the cast proves the driver
    // class that EcSign later relies on with a static_cast.
    if (info.cardType != kIasEccType || dynamic_cast<SCCard_IAS*>(m_pCard) == nullptr)
        return SC_E_CARD_UNSUPPORTED;
    if (m_pPkcs15App != nullptr) {
        r = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, nullptr);
        // An unknown PIN or a missing login does not stop the operation; the card itself then
        // accepts or refuses the key command. Other PIN errors end it here.
        if (r < 0 && r != SC_E_PKCS15_PIN_UNKNOWN && r != SC_E_PKCS15_NOT_LOGGED_IN)
            return r;
    }
    SCPath tracker;
    // The last path element names the key's own place, so the directory is the path without it.
    // The callers pass that last element to the card command separately.
    return ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), &tracker, nullptr);
}

long SCPkcs15PrivateEcKeyObject::EcSign(SCHashAlgo hash, const unsigned char* data, unsigned int dataLen,
                                        unsigned char* out, unsigned int* outLen)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (outLen == nullptr)
        return SC_E_BAD_PARAMS;
    // A null buffer asks for the length alone and does not touch the card. r and s each take the
    // curve size rounded up to whole bytes: 256 bits give 2 * 32 = 64, and 521 bits give 2 * 66 =
    // 132.
    if (out == nullptr) {
        const ECDomainParameters* curve = getECDomainParameters();
        const int bits = curve != nullptr ? curve->keyBits() : 0;
        *outLen = bits > 0 ? 2 * ((static_cast<unsigned int>(bits) + 7) / 8) : kUnknownSignatureLength;
        return 0;
    }
    // The driver takes a 16-bit length, and the cast below would silently cut a longer one.
    if (dataLen > 0xFFFF)
        return SC_E_INVALID_DATA_LENGTH;
    try {
        SCPath abs;
        long r = prepare(abs);
        if (r < 0)
            return r;
        // The buffer size is capped rather than cast directly, because 0x10000 would otherwise
        // become 0.
        unsigned short length = static_cast<unsigned short>(*outLen > 0xFFFF ? 0xFFFF : *outLen);
        r = static_cast<SCCard_IAS*>(m_pCard)->ECSign(&abs.GetIds()[abs.GetLength() - 1], 1, m_keyReference, hash, data,
                                                      static_cast<unsigned short>(dataLen), out, &length);
        // On failure the caller's length stays as it was.
        if (r >= 0)
            *outLen = length;
        return r;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// This computes a common secret from the other side's data rather than decrypting a message.
// Unlike EcSign it has no length query, so a null buffer is passed on to the card call.
long SCPkcs15PrivateEcKeyObject::EcDecrypt(const unsigned char* data, unsigned int dataLen, unsigned char* out,
                                           unsigned int* outLen)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (outLen == nullptr)
        return SC_E_BAD_PARAMS;
    if (dataLen > 0xFFFF)
        return SC_E_INVALID_DATA_LENGTH;
    try {
        SCPath abs;
        long r = prepare(abs);
        if (r < 0)
            return r;
        unsigned short length = static_cast<unsigned short>(*outLen > 0xFFFF ? 0xFFFF : *outLen);
        r = m_pCard->EcCommonSecret(&abs.GetIds()[abs.GetLength() - 1], 1, m_keyReference, data,
                                    static_cast<unsigned short>(dataLen), out, &length);
        if (r >= 0)
            *outLen = length;
        return r;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PrivateEcKeyObject::ImportEcKey_IAS(const unsigned char* curveOid, unsigned short oidLength,
                                                 const unsigned char* d, unsigned int dLength,
                                                 const unsigned char* point, unsigned int pointLength)
{
    // A null card also gives a null cast, so this one test covers both a missing card and another
    // driver.
    SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(m_pCard);
    if (ias == nullptr || m_creationAccessTemplate == kNoCreationTemplate || !m_creationSecurityInfo.isValid())
        return SC_E_BAD_USAGE;
    // The reference must have been chosen by the caller; neither 0 nor NO_KEY_REFERENCE names a
    // usable slot.
    if (m_keyReference == 0 || m_keyReference == NO_KEY_REFERENCE)
        return SC_E_BAD_USAGE;
    SCPath abs;
    try {
        if (!GetAbsolutePath(abs))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    // The directory has to be reachable either through an application identifier or through a path
    // of at least two file identifiers.
    if (!abs.IsAidValid() && abs.GetLength() < 2)
        return SC_E_BAD_USAGE;
    // The card command takes the low seven bits: a reference of 0x85 becomes 0x05.
    const unsigned char ref = static_cast<unsigned char>(m_keyReference & 0x7F);
    // The guard spans both attempts and the PIN verification between them, so selection,
    // verification and import belong to one transaction.
    SCTransactionGuard guard(*m_pCard, true);
    SCPath tracker;
    // Selecting the directory is part of the attempt, because verifying a PIN in between may leave
    // another directory current.
    auto once = [&]() -> long {
        long r = ChangeDirByPath(abs, &tracker, nullptr);
        if (r < 0)
            return r;
        // Objects already under the reference stay (they may be the
        // issuer's): the reference was chosen free of them.
        return ias->ECImportPrivateKey(ref, curveOid, oidLength, d, dLength, point, pointLength,
                                       m_creationAccessTemplate, m_creationSecurityInfo);
    };
    long r = once();
    if (r == SC_E_ACCESS_DENIED) {
        const long v = VerifyAfterDenial(&tracker);
        // When verification fails the caller still gets the original denial, not the PIN error.
        r = v < 0 ? SC_E_ACCESS_DENIED : once();
    }
    if (r < 0)
        return r;
    SetLocal(false);
    SetNative();
    // The card has just taken the key, so the object counts as read and unchanged, and a later
    // check sees a good last result.
    m_stateFlags = (m_stateFlags | STATE_IN_STEP | STATE_READ_ATTEMPTED) & ~STATE_CHANGED;
    m_lastReadResult = 0;
    return 0;
}

// ---- public -----------------------------------------------------------------------------------

SCPkcs15PublicEcKeyObject::SCPkcs15PublicEcKeyObject(SCCard* card) : SCPkcs15EcKeyObject(card), m_pEntry(nullptr) {}

SCPkcs15PublicEcKeyObject::~SCPkcs15PublicEcKeyObject() = default;

void SCPkcs15PublicEcKeyObject::ClearObjects() { m_key.cleanEC(); }

void SCPkcs15PublicEcKeyObject::Clean(bool full)
{
    m_pEntry = nullptr;
    m_key.cleanEC();
    SCPkcs15EcKeyObject::Clean(full);
}

// ---- generation on IAS-ECC ------------------------------------------------------------------

long SCPkcs15EcKeyObject::GenerateEcKeyPair_IAS(SCPkcs15PrivateEcKeyObject* pPrivatePart,
                                                SCPkcs15PublicEcKeyObject* pPublicPart, ECDomainParameters* curve,
                                                unsigned int)
{
    ZIRIZ_ASSERT(pPrivatePart);
    ZIRIZ_ASSERT(pPrivatePart->m_pCard);
    ZIRIZ_ASSERT(pPrivatePart->m_pPkcs15App);
    // The public part is optional, but when given it must share the card and application, since a
    // single transaction and driver serve both.
    ZIRIZ_ASSERT(!pPublicPart || (pPublicPart->m_pCard == pPrivatePart->m_pCard));
    ZIRIZ_ASSERT(!pPublicPart || (pPublicPart->m_pPkcs15App == pPrivatePart->m_pPkcs15App));
    SCCard* card = pPrivatePart->m_pCard;
    SCCardInfo_t info;
    long r = card->GetCardInfo(&info);
    if (r < 0)
        return r;
    if ((GetEcCaps(info) & CAP_GENERATE) == 0)
        return SC_E_UNSUPPORTED_FEATURE;
    SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(card);
    auto hasParams = [](const SCPkcs15EcKeyObject* k) {
        return k->m_creationAccessTemplate != kNoCreationTemplate && k->m_creationSecurityInfo.isValid();
    };
    if (info.cardType != kIasEccType || ias == nullptr || curve == nullptr || !hasParams(pPrivatePart) ||
        (pPublicPart != nullptr && !hasParams(pPublicPart)))
        return SC_E_BAD_USAGE;
    // The driver may change both; the changed values serve the public key.
    SCSecurityObjectInfo security = pPrivatePart->m_creationSecurityInfo;
    // These are copies, so whatever the driver changes does not reach the private object's own
    // creation settings.
    unsigned long long access = pPrivatePart->m_creationAccessTemplate;
    const unsigned char ref = pPrivatePart->m_keyReference;
    if (ref == 0 || ref == NO_KEY_REFERENCE)
        return SC_E_BAD_USAGE;
    SCPath prvPath, pubPath;
    try {
        if (!pPrivatePart->GetAbsolutePath(prvPath))
            return SC_E_NO_MEMORY;
        // The paths are checked before the transaction begins, so a bad path costs no card command
        // and leaves no key behind.
        if (!prvPath.IsAidValid() && prvPath.GetLength() < 2)
            return SC_E_BAD_USAGE;
        if (pPublicPart != nullptr) {
            if (!pPublicPart->GetAbsolutePath(pubPath))
                return SC_E_NO_MEMORY;
            if (!prvPath.IsAidValid() && pubPath.GetLength() < 2)
                return SC_E_BAD_USAGE;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    SCTransactionGuard guard(*card, true);
    r = pPrivatePart->ChangeDirByPath(prvPath, nullptr, nullptr);
    if (r < 0)
        return r;
    // The card is told the curve by its object identifier, so the domain is matched against the
    // table of standard curves. One that is not in the table fails the assertion below.
    const LvGeneralDsaKeyDomain* domain = curve->getLvDomain();
    const StdECId id = domain != nullptr ? findStdECIdBySpecifiedDomain(*domain, 0) : 0;
    struct {
        const ASNobjectId* ecOID;
    } descView{nullptr}, *ecDesc = nullptr;
    if (const StdECDesc* desc = getStdECDesc(id)) {
        descView.ecOID = desc->oid;
        ecDesc = &descView;
    }
    ZIRIZ_ASSERT(ecDesc != nullptr && ecDesc->ecOID != nullptr);
    std::vector<char> oidDer;
    // The encoding needs a tag, a length and at least one content byte to be of use.
    if (ecDesc->ecOID->writeToVector(oidDer) <= 2 || oidDer.size() < 3)
        return SC_E_NO_MEMORY;
    // Skipping two bytes leaves the bare identifier, as its length fits in one byte. P-256 encodes
    // to 10 bytes starting 06 08, so the card gets the 8 bytes after them.
    const unsigned char* oid = reinterpret_cast<const unsigned char*>(oidDer.data()) + 2;
    const unsigned short oidLength = static_cast<unsigned short>(oidDer.size() - 2);
    const unsigned char r7 = static_cast<unsigned char>(ref & 0x7F);
    r = ias->ECCreatePublicKeyPair(r7, curve->keyBits(), access, security, false, oid, oidLength);
    if (r < 0)
        return r;
    pPrivatePart->SetLocal(true);
    pPrivatePart->SetNative();
    // The private part is settled before the public one is touched, because from here on the key
    // exists on the card even if a later step fails.
    pPrivatePart->m_stateFlags = (pPrivatePart->m_stateFlags | STATE_IN_STEP | STATE_READ_ATTEMPTED) & ~STATE_CHANGED;
    pPrivatePart->m_lastReadResult = 0;
    if (pPublicPart == nullptr)
        return 0;
    ECPublicKey& pub = pPublicPart->GetPublicKey();
    pub.cleanEC();
    pPublicPart->SetLocal(true);
    pPublicPart->SetKeyFormat(static_cast<KeyFormat>(3));
    try {
        SCPath path(prvPath);
        if (prvPath.IsAidValid())
            path.SetAid(prvPath.GetAid(), prvPath.GetAidLength());
        // The file identifier is built from the full reference, not the seven-bit one: 0x05 gives
        // 0x8105 and 0x85 gives 0x8185.
        const unsigned short element = static_cast<unsigned short>(0x8100 + ref);
        if (!path.Append(&element, 1))
            return SC_E_NO_MEMORY;
        pPublicPart->SetPath(path, 0, 0);
        // The changed mark stays set until the point has been read back, so a failure in between
        // shows that the public part is incomplete.
        pPublicPart->m_stateFlags |= STATE_IN_STEP | STATE_CHANGED;
        // The public key's file beside the key; one already there is not
        // ours to replace (the reference was chosen free of it).
        r = ias->ECCreatePublicKeyEF(r7, path.GetIds(), path.GetLength(), security, access, oid, oidLength);
        if (r < 0)
            return r;
        // The low byte of the object's tag carries the reference, so reference 5 gives 0xBFA205.
        SCFileHeader_IAS sdo(0xBFA200u | r7);
        r = ias->GetDataSdo(sdo, 0x7F49, false);
        if (r < 0)
            return r;
        unsigned int length = 0;
        // Generation itself returns no public key; the point is taken from the object just
        // fetched. An absent or empty one is an error, since the public part would have no value.
        const unsigned char* point = sdo.GetSdoDoupDataObject(0x86, &length);
        if (point == nullptr || length == 0)
            return SC_E_KEY_CONTAINS_NO_DATA;
        ASNoctstr octets;
        // The point is joined with the caller's curve, because the card's answer is used here for
        // the point alone.
        if (!octets.build(reinterpret_cast<const char*>(point), length) || !pub.buildEC(octets, curve))
            return SC_E_NO_MEMORY;
        pPublicPart->m_stateFlags &= ~STATE_CHANGED;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}
