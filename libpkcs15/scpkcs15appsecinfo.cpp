// Where an application's PIN, key and access-rule references come from: the
// defaults of its card type and profile index, the seInfo entries of its
// TokenInfo (owners under the system's arc), and its own PIN objects.
#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "libfmtasn/libx509/dhparam.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader_ias.h"

#include "scpkcs15app.h"
#include "scpkcs15card.h"

namespace {

// Identifiers in dotted form, compared with the owner of a seInfo entry or with an algorithm
// identifier. kOidStaticSE has no row in kOwners because its entries may repeat, one per number
// and application. SaveSecurityInfoToTokenInfo writes them and ReadSecurityInfoObjectsFromCard
// uses them.
const char* const kOidDefaultSE = "1.3.6.1.4.1.32473.9.2.9.1.1";
const char* const kOidStaticSE = "1.3.6.1.4.1.32473.9.2.9.1.2";
const char* const kOidSysKey = "1.3.6.1.4.1.32473.9.2.9.3.1";
const char* const kOidCryptKey = "1.3.6.1.4.1.32473.9.2.9.3.4";
const char* const kOidAdmRights = "1.3.6.1.4.1.32473.9.2.9.4.1";
const char* const kOidAllRights = "1.3.6.1.4.1.32473.9.2.9.4.2";
const char* const kOidSoPinOrUserPuk = "1.3.6.1.4.1.32473.9.2.9.4.3";
const char* const kOidUserPinAndOtpPin = "1.3.6.1.4.1.32473.9.2.9.4.4";
const char* const kOidSoPinChange = "1.3.6.1.4.1.32473.9.2.9.4.5";
const char* const kOidUserPinChange = "1.3.6.1.4.1.32473.9.2.9.4.6";
const char* const kOidUserPinOrSoPin = "1.3.6.1.4.1.32473.9.2.9.4.8";
const char* const kOidUserPinOrSysKey = "1.3.6.1.4.1.32473.9.2.9.4.9";
const char* const kOidX942Dh = "1.3.6.1.4.1.32473.9.2.9.5.1.1";
const char* const kOidPkcs3Dh = "1.3.6.1.4.1.32473.9.2.9.5.3.1";
const char* const kOidDalvonProfile = "1.3.6.1.4.1.32473.9.2.7.3";

// Pairs an identifier with a pointer to the reference byte it stands for, so one loop can read or
// write whichever field matches through info.*(slot).
struct OwnerSlot {
    const char* oid;
    unsigned char SCSecurityObjectInfo::*slot;
};

// The slots an owner identifier names (the DH owners are handled apart).
const OwnerSlot kOwners[] = {
    {kOidDefaultSE, &SCSecurityObjectInfo::defaultSecurityEnvironment},
    {kOidSysKey, &SCSecurityObjectInfo::extAuthKeyRef},
    {kOidCryptKey, &SCSecurityObjectInfo::cryptKeyRef},
    {kOidAdmRights, &SCSecurityObjectInfo::admObjectRef},
    {kOidAllRights, &SCSecurityObjectInfo::userOrAdmObjectRef},
    {kOidSoPinOrUserPuk, &SCSecurityObjectInfo::soPinOrUserPukObjectRef},
    {kOidUserPinAndOtpPin, &SCSecurityObjectInfo::userPinAndOtpPinObjectRef},
    {kOidSoPinChange, &SCSecurityObjectInfo::soPinChangeObjectRef},
    {kOidUserPinChange, &SCSecurityObjectInfo::userPinChangeObjectRef},
    {kOidUserPinOrSoPin, &SCSecurityObjectInfo::userOrSoPinRef},
    {kOidUserPinOrSysKey, &SCSecurityObjectInfo::userOrSysObjectRef},
};

// A reference of at most 255 from an INTEGER; -1 when it does not fit.
int referenceOf(const ASNinteger& v)
{
    // A conversion that throws and a value above 255 end the same way: 0xFF gives 255, 0x100 gives
    // -1. Callers can therefore test for a negative result before casting to a byte.
    unsigned long long r = 0;
    try {
        r = static_cast<unsigned long long>(v);
    } catch (const std::exception&) {
        return -1;
    }
    return r <= 255 ? static_cast<int>(r) : -1;
}

// An entry without an AID counts as length 0 and matches only a caller's length of 0. memcmp is
// skipped in that case, so aid may then be null.
bool sameAid(const ASNPkcs15SecEnvInfo& e, const unsigned char* aid, unsigned short length)
{
    const long n = e.wasAid ? e.aid.getContentsLength() : 0;
    return n == length && (n == 0 || std::memcmp(e.aid.getMemory(), aid, length) == 0);
}

// Stores one reference under an owner: the first entry of that owner is
// updated, else a new entry is appended.
bool setSecObjectInfoElement(ASNPkcs15TokenInfo& ti, const char* owner, unsigned char reference)
{
    try {
        for (__ListPosition* p = ti.seInfo.GetHeadPosition(); p != nullptr;) {
            ASNPkcs15SecEnvInfo* e = TypedPointerList<ASNPkcs15SecEnvInfo>::GetNext(p);
            if (e->wasOwner && e->owner == owner) {
                e->se = static_cast<unsigned long long>(reference);
                ti.wasSeInfo = true;
                return true;
            }
        }
        // The entry belongs to this function until AddTail succeeds, so both failure paths delete
        // it. wasOwner must be set as well, or the search above would pass over the entry and the
        // next call would append a second one.
        ASNPkcs15SecEnvInfo* e = new ASNPkcs15SecEnvInfo();
        if (e->owner.build(owner) != 1) {
            delete e;
            return false;
        }
        e->wasOwner = true;
        e->se = static_cast<unsigned long long>(reference);
        if (ti.seInfo.AddTail(e) == nullptr) {
            delete e;
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Marks the optional list as present; ReadSecurityInfoFromTokenInfo ignores the entries when
    // this flag is off.
    ti.wasSeInfo = true;
    return true;
}

// The seven static security environments of IAS-ECC defaults: SE 2..8, each
// an authentication template naming one PIN or PUK.
const unsigned char kSseRefs[7][2] = {{0x02, 0x01}, {0x03, 0x02}, {0x04, 0x12}, {0x05, 0x04},
                                      {0x06, 0x14}, {0x07, 0x06}, {0x08, 0x16}};

const unsigned char* bytesOf(const ASNinteger& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }
unsigned int lengthOf(const ASNinteger& v) { return static_cast<unsigned int>(v.getContentsLength()); }

// The secure-messaging DH group from the supported algorithms: X9.42
// domain parameters, else PKCS#3 parameters with the bound of the private
// value in place of q. An entry is used only when seInfo named a reference
// of its kind; PKCS#3 parameters carry the reference of their seInfo entry.
void readDhParameters(SCSecurityObjectInfo& info, const ASNPkcs15TokenInfo& ti, int x942Ref, int pkcs3Ref)
{
    // The first usable PKCS#3 entry is stored, but the scan goes on; a usable X9.42 entry
    // overwrites it and ends the scan. X9.42 therefore wins wherever it stands in the list.
    bool pkcs3Taken = false;
    for (__ListPosition* p = ti.supportedAlgorithms.GetHeadPosition(); p != nullptr;) {
        const ASNPkcs15AlgorithmInfo* a = TypedPointerList<ASNPkcs15AlgorithmInfo>::GetNext(p);
        const unsigned long cardRef = a->getCardReference();
        const long alg = a->getAlgorithm();
        try {
            // An entry is recognised by its algorithm number or by its object identifier, either
            // the one under the system's arc or the public one.
            if (alg == 0x31 || (a->wasAlgId && (a->algId == kOidX942Dh || a->algId == "1.2.840.10046.2.1"))) {
                X942DomainParameters dh;
                // x942Ref only tells whether seInfo named this kind; the reference stored is the
                // entry's own card reference. It must fit in a byte, as the cast below would
                // otherwise cut it to another key's number.
                if (x942Ref < 0 || cardRef > 255 || !a->getParams(dh))
                    continue;
                if (info.setSmDhParams(bytesOf(dh.p), lengthOf(dh.p), bytesOf(dh.q), lengthOf(dh.q), bytesOf(dh.g),
                                       lengthOf(dh.g))) {
                    info.smDhParamsRef = static_cast<unsigned char>(cardRef);
                    return;
                }
            } else if (alg == 0x21 || (a->wasAlgId && (a->algId == kOidPkcs3Dh || a->algId == "1.2.840.113549.1.3.1"))) {
                Pkcs3DHParameter dh;
                if (pkcs3Taken || pkcs3Ref < 0 || a->wasAlgRef || !a->getParams(dh))
                    continue;
                long l = 0;
                // An absent length leaves l at 0, which Pkcs3PrivateValueBound turns into 160
                // bits. A length given as 0 is refused instead of getting that default, and the
                // upper limit of 8191 is the one that function accepts.
                if (dh.hasPrivateValueLength) {
                    const std::uint64_t bits = dh.prvKeyBits();
                    if (bits == 0 || bits > 8191)
                        continue;
                    l = static_cast<long>(bits);
                }
                std::vector<unsigned char> q;
                if (!SCPkcs15App::Pkcs3PrivateValueBound(l, q))
                    continue;
                if (info.setSmDhParams(bytesOf(dh.p), lengthOf(dh.p), q.data(), static_cast<unsigned int>(q.size()),
                                       bytesOf(dh.g), lengthOf(dh.g))) {
                    info.smDhParamsRef = static_cast<unsigned char>(pkcs3Ref);
                    pkcs3Taken = true;
                }
            }
        } catch (const std::exception&) {
            // An entry whose parameters cannot be handled is passed over, so it does not keep a
            // later usable one from being found.
            continue;
        }
    }
}

// The security record a file object creates and judges its access with;
// its base class keeps it for the file's owners to set.
struct CreationSecurityInfo : SCPkcs15PathObjectInfo {
    // Reaches the base class's member through a pointer to member named via this derived type.
    // That pointer has the type of the class declaring the member, so it applies to a plain
    // SCPkcs15PathObjectInfo without a cast, and no CreationSecurityInfo object is needed.
    static SCSecurityObjectInfo& of(SCPkcs15PathObjectInfo& file)
    {
        return file.*(&CreationSecurityInfo::m_creationSecurityInfo);
    }
};

}  // namespace

// Fills info with the fixed references of card types 1, 3, 4 and 7. A negative index asks for the
// layout without a profile number, 0 for the first profile and 1 to 4 for the further ones. A
// false result does not mean info is unchanged: only an unsupported type is refused before
// anything is written.
bool SCPkcs15App::BuildDefaultSecurityInfo(int cardType, SCSecurityObjectInfo& info, int index)
{
    if (cardType != 1 && cardType != 3 && cardType != 4 && cardType != 7)
        return false;
    info.clean();
    switch (cardType) {
    case 1:
        info.soPinRef = 0x02;
        info.userPinRef = 0x81;
        info.extAuthKeyRef = 0x01;
        info.intAuthKeyRef = 0x02;
        info.libAuthKeyRef = 0x03;
        info.cryptKeyRef = 0x04;
        return true;
    case 3:
        info.soPinRef = 0x04;
        info.userPinRef = 0x01;
        info.otpPinRef = 0x82;
        info.otpPukRef = 0x82;
        // Only the layout without a profile number counts as success here, yet the references
        // above are set in either case. The member overload ignores the result and keeps them.
        return index < 0;
    case 4:
        info.soPinRef = 0x01;
        info.soPukRef = 0x11;
        info.extAuthKeyRef = 0x10;
        info.intAuthKeyRef = 0x10;
        info.libAuthKeyRef = 0x0F;
        info.cryptKeyRef = 0x0F;
        info.extAuthMacKeyRef = 0x10;
        info.extAuthEncKeyRef = 0x11;
        info.admObjectRef = 0x1F;
        break;
    default:
        info.soPinRef = 0x01;
        info.extAuthKeyRef = 0x01;
        info.intAuthKeyRef = 0x01;
        info.soPukRef = 0x11;
        info.admObjectRef = 0x12;
        break;
    }
    // Types 4 and 7 have references for indexes up to 4. Above that the call fails, with the
    // references common to the card type already in place.
    if (index > 4)
        return false;
    // Without a profile number each combined right has an object of its own. With index 0 or
    // higher, the three rights that start with the user PIN share one reference, and the OTP
    // references are not assigned.
    if (index < 0) {
        info.userPinRef = 0x02;
        info.userPukRef = 0x12;
        info.otpPinRef = 0x03;
        info.otpPukRef = 0x13;
        info.userOrAdmObjectRef = 0x1E;
        info.userOrSoPinRef = 0x1D;
        info.userOrSysObjectRef = 0x0E;
        info.soPinOrUserPukObjectRef = 0x0C;
        info.userPinAndOtpPinObjectRef = 0x0D;
        info.userPinChangeObjectRef = 0x1C;
    } else if (index == 0) {
        info.userPinRef = 0x02;
        info.userPukRef = 0x12;
        info.userOrAdmObjectRef = info.userOrSoPinRef = info.userOrSysObjectRef = 0x1E;
        info.userPinChangeObjectRef = 0x1C;
    } else {
        // Each further profile moves its references up by two. Index 2 gives i2 = 4, so the user
        // PIN is 0x06, its PUK 0x16 and the change object 0x07; the shared rights object is 0x17
        // on card type 4 and 0x16 on type 7.
        const unsigned char i2 = static_cast<unsigned char>(2 * index);
        const unsigned char rights = static_cast<unsigned char>(i2 + (cardType == 4 ? 0x13 : 0x12));
        info.userPinRef = static_cast<unsigned char>(i2 + 2);
        info.userPukRef = static_cast<unsigned char>(i2 + 0x12);
        info.userOrAdmObjectRef = info.userOrSoPinRef = info.userOrSysObjectRef = rights;
        info.userPinChangeObjectRef = static_cast<unsigned char>(i2 + 3);
    }
    info.soPinChangeObjectRef = 0x0B;
    info.defaultSecurityEnvironment = 0;
    if (cardType == 7) {
        for (const auto& se : kSseRefs) {
            // Only the third and the last byte differ between rows: {0x05, 0x04} yields a template
            // starting BF FB 05 and ending in 04. The length 0x1A counts the 26 bytes after it, so
            // it has to change together with the size of the array.
            const unsigned char t[30] = {0xBF, 0xFB, se[0], 0x1A, 0xA0, 0x0B, 0x80, 0x02, 0x00, 0x01,
                                         0xA1, 0x05, 0x8C, 0x03, 0x85, 0xFF, 0x00, 0x7B, 0x0B, 0xA4,
                                         0x09, 0x80, 0x01, 0x00, 0x95, 0x01, 0x08, 0x83, 0x01, se[1]};
            // The card's own header kind: the IAS-ECC driver finds the PIN of
            // an SE only in its headers, both when it writes access rules
            // (the rows of the SO and user PINs) and when it writes the
            // environments of a new directory. A plain header left every
            // rule without them and no environment written.
            SCFileHeader* h = new (std::nothrow) SCFileHeader_IAS(0x6F);
            if (h == nullptr)
                return false;
            h->Read(t, sizeof t);
            // The list owns the header only once AddTail succeeds; until then it has to be deleted
            // here. Headers added by earlier rounds stay in info when the function fails.
            if (info.objects.AddTail(h) == nullptr) {
                delete h;
                return false;
            }
        }
    }
    return true;
}

// Each optional part is tested before the next is looked at, so a missing record, DDO or
// identifier simply gives false. Callers use the answer to choose the layout of index -1 in place
// of that of index 0.
bool SCPkcs15App::IsDalvonProfile() const
{
    return m_pDirRecord != nullptr && m_pDirRecord->wasDdo && m_pDirRecord->ddo.wasOid &&
           m_pDirRecord->ddo.oid == kOidDalvonProfile;
}

void SCPkcs15App::BuildDefaultSecurityInfo(SCSecurityObjectInfo& info) const
{
    ZIRIZ_ASSERT(m_pCard);
    SCCardInfo_t cardInfo;
    // If the card call fills nothing in, the zeroed card type is one the static overload refuses,
    // and info then stays as the caller passed it.
    std::memset(&cardInfo, 0, sizeof cardInfo);
    m_pCard->GetCardInfo(&cardInfo);
    // An application without a directory record, or with the Dalvon profile, gets the layout
    // without a profile number. A card holding more than one profile overrides both cases with the
    // application's own index.
    int index = (m_pDirRecord == nullptr || IsDalvonProfile()) ? -1 : 0;
    if (m_pOwningCard != nullptr && m_pOwningCard->GetProfileCount() > 1)
        index = m_pOwningCard->GetProfileIndex(this);
    BuildDefaultSecurityInfo(static_cast<int>(cardInfo.cardType), info, index);
}

bool SCPkcs15App::SaveSecurityInfoToTokenInfo(ASNPkcs15TokenInfo& ti, const SCSecurityObjectInfo& info) const
{
    bool ok = true;
    // Without a card the type is -1, so both blocks for special card types are skipped, while the
    // crypt key and DH references further down are still written.
    const int cardType = m_pCard == nullptr ? -1 : static_cast<int>(m_pCard->GetCardType(nullptr));
    if (cardType == 4) {
        SCSecurityObjectInfo defaults;
        // Only references that differ from the defaults are stored, which keeps TokenInfo short.
        // With the default admObjectRef of 0x1F nothing is written for it, whereas 0x1E would
        // produce an entry.
        BuildDefaultSecurityInfo(4, defaults, IsDalvonProfile() ? -1 : 0);
        const OwnerSlot order[] = {
            {kOidDefaultSE, &SCSecurityObjectInfo::defaultSecurityEnvironment},
            {kOidSysKey, &SCSecurityObjectInfo::extAuthKeyRef},
            {kOidAdmRights, &SCSecurityObjectInfo::admObjectRef},
            {kOidAllRights, &SCSecurityObjectInfo::userOrAdmObjectRef},
            {kOidUserPinOrSoPin, &SCSecurityObjectInfo::userOrSoPinRef},
            {kOidUserPinOrSysKey, &SCSecurityObjectInfo::userOrSysObjectRef},
            {kOidSoPinChange, &SCSecurityObjectInfo::soPinChangeObjectRef},
            {kOidUserPinChange, &SCSecurityObjectInfo::userPinChangeObjectRef},
            {kOidSoPinOrUserPuk, &SCSecurityObjectInfo::soPinOrUserPukObjectRef},
            {kOidUserPinAndOtpPin, &SCSecurityObjectInfo::userPinAndOtpPinObjectRef},
        };
        // The call stands before "&& ok", so one failed entry does not stop the remaining ones
        // from being written; the failure still shows in the result.
        for (const OwnerSlot& o : order)
            if (info.*(o.slot) != defaults.*(o.slot))
                ok = setSecObjectInfoElement(ti, o.oid, info.*(o.slot)) && ok;
    }
    if (cardType == 7) {
        for (__ListPosition* p = info.objects.GetHeadPosition(); p != nullptr;) {
            const SCFileHeader* h = SCFileHeaderList::GetNext(p);
            const SCFileHeader_IAS* ias = dynamic_cast<const SCFileHeader_IAS*>(h);
            // Clearing the low seven bits leaves the kind of object: tag 0xBFFB05 becomes 0xBFFB00
            // and passes, and its number is then 5. Headers of another class or kind are not
            // environments and get no entry.
            if (ias == nullptr || (ias->GetHeaderObjectTag() & ~0x7Fu) != 0xBFFB00u)
                continue;
            const unsigned char se = static_cast<unsigned char>(ias->GetHeaderObjectTag() & 0x7F);
            unsigned short aidLength = 0;
            const unsigned char* aid = ias->GetAid(&aidLength);
            // Keeps pointer and length consistent, since sameAid and the build call below look at
            // the length alone to decide whether there is an AID.
            if (aid == nullptr)
                aidLength = 0;
            // Re-initialising a token rewrites the same environments: one
            // entry per number and application.
            bool present = false;
            for (__ListPosition* q = ti.seInfo.GetHeadPosition(); q != nullptr && !present;) {
                const ASNPkcs15SecEnvInfo* e = TypedPointerList<ASNPkcs15SecEnvInfo>::GetNext(q);
                present = e->wasOwner && e->owner == kOidStaticSE && referenceOf(e->se) == se &&
                          sameAid(*e, aid, aidLength);
            }
            if (present)
                continue;
            try {
                ASNPkcs15SecEnvInfo* e = new ASNPkcs15SecEnvInfo();
                e->se = static_cast<unsigned long long>(se);
                // An empty AID is not built at all, and wasAid stays false for it. sameAid then
                // sees length 0 on both sides when the same environment is saved again.
                const bool built = e->owner.build(kOidStaticSE) == 1 &&
                                   (aidLength == 0 || e->aid.build(reinterpret_cast<const char*>(aid), aidLength) == 1);
                e->wasOwner = true;
                e->wasAid = aidLength != 0;
                if (!built || ti.seInfo.AddTail(e) == nullptr) {
                    delete e;
                    ok = false;
                }
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    if (info.cryptKeyRef != SC_REF_NONE)
        ok = setSecObjectInfoElement(ti, kOidCryptKey, info.cryptKeyRef) && ok;
    const SCDssParams& dh = info.getSmDhParams();
    // A DH reference is of use only together with its group, so it is saved only if P, Q and G all
    // have a value.
    if (info.smDhParamsRef != SC_REF_NONE && dh.P.getBitLength() != 0 && dh.Q.getBitLength() != 0 &&
        dh.G.getBitLength() != 0) {
        // Both owners get the same reference because readDhParameters accepts an algorithm entry
        // only if seInfo named its kind. The two calls are kept apart from the "&&" so that the
        // second runs even when the first fails.
        const bool x = setSecObjectInfoElement(ti, kOidX942Dh, info.smDhParamsRef);
        const bool y = setSecObjectInfoElement(ti, kOidPkcs3Dh, info.smDhParamsRef);
        ok = x && y && ok;
    }
    // Recomputed from the list itself, so entries that were there before this call keep the flag
    // set even if nothing was added, and an empty list clears it.
    ti.wasSeInfo = !ti.seInfo.IsEmpty();
    return ok;
}

// Lays the TokenInfo entries over what info already holds: a reference without an entry keeps its
// earlier value. Callers should therefore fill in the defaults first. Unusable entries are skipped
// and the result is true regardless.
bool SCPkcs15App::ReadSecurityInfoFromTokenInfo(SCSecurityObjectInfo& info, const ASNPkcs15TokenInfo& ti,
                                                bool) const
{
    int x942 = -1, pkcs3 = -1;
    if (ti.wasSeInfo) {
        for (__ListPosition* p = ti.seInfo.GetHeadPosition(); p != nullptr;) {
            const ASNPkcs15SecEnvInfo* e = TypedPointerList<ASNPkcs15SecEnvInfo>::GetNext(p);
            const int ref = referenceOf(e->se);
            if (!e->wasOwner || ref < 0)
                continue;
            if (e->owner == kOidX942Dh) {
                // The first entry of each DH kind counts. Both are held back until the loop is
                // done, because X9.42 takes precedence whatever the order of the entries.
                if (x942 < 0)
                    x942 = ref;
                continue;
            }
            if (e->owner == kOidPkcs3Dh) {
                if (pkcs3 < 0)
                    pkcs3 = ref;
                continue;
            }
            // Here a later entry of the same owner replaces an earlier one. An owner without a
            // row, such as kOidStaticSE, falls through without effect.
            for (const OwnerSlot& o : kOwners)
                if (e->owner == o.oid) {
                    info.*(o.slot) = static_cast<unsigned char>(ref);
                    break;
                }
        }
        if (x942 >= 0)
            info.smDhParamsRef = static_cast<unsigned char>(x942);
        else if (pkcs3 >= 0)
            info.smDhParamsRef = static_cast<unsigned char>(pkcs3);
    }
    // Runs after the seInfo loop because it needs the references found there; with both at -1 it
    // takes no parameters. For an X9.42 group it replaces smDhParamsRef with the card reference of
    // the algorithm entry.
    if (ti.wasSupportedAlgorithms)
        readDhParameters(info, ti, x942, pkcs3);
    // Must come last: on card type 4, only a combined right that neither the caller's values nor
    // TokenInfo supplied falls back to the user-or-administrator object.
    if (m_pCard != nullptr && m_pCard->GetCardType(nullptr) == 4) {
        if (info.userOrSysObjectRef == SC_REF_NONE)
            info.userOrSysObjectRef = info.getUserOrAdmObjectRef();
        if (info.userOrSoPinRef == SC_REF_NONE)
            info.userOrSoPinRef = info.getUserOrAdmObjectRef();
    }
    return true;
}

// Builds the largest number of l bits, 2^l - 1, as big-endian bytes. PKCS#3 parameters have no q,
// so readDhParameters passes this bound in its place. A length of zero or less means 160 bits.
bool SCPkcs15App::Pkcs3PrivateValueBound(long l, std::vector<unsigned char>& out)
{
    if (l <= 0)
        l = 160;
    if (l > 8191)
        return false;
    const size_t n = static_cast<size_t>((l + 7) / 8);
    try {
        out.assign(n, 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Clears the unused high bits of the first byte. For l = 160 there are 20 bytes and no shift,
    // so all stay 0xFF; for l = 161 there are 21 bytes, the shift is 7 and the first byte becomes
    // 0x01.
    out[0] = static_cast<unsigned char>(0xFF >> (8 * n - static_cast<size_t>(l)));
    return true;
}

// Gathers the references in layers, each able to replace the one before: card type defaults, then
// the application's PIN objects, then TokenInfo, and last the objects read from an IAS card. The
// order matters, since the later steps leave alone what they have no value for.
bool SCPkcs15App::ReadSecurityInfo(SCSecurityObjectInfo& info)
{
    BuildDefaultSecurityInfo(info);
    SCPkcs15AuthObject* user = nullptr;
    if (FindAuthObject(0, &user) == 0 && user != nullptr) {
        info.userPinRef = static_cast<unsigned char>(GetPinReference(user));
        SCPkcs15AuthObject* puk = nullptr;
        // A user PIN without a PUK object keeps the default PUK reference; only when there is no
        // user PIN object at all is the PUK reference cleared, while the default PIN reference
        // stays.
        if (FindProtectingAuthObject(user, &puk, true) == 0 && puk != nullptr)
            info.userPukRef = static_cast<unsigned char>(GetPinReference(puk));
    } else {
        info.userPukRef = SC_REF_NONE;
    }
    SCPkcs15AuthObject* so = nullptr;
    // When no SO PIN object is found directly, the object that protects the user PIN takes its
    // place. so is reset to null after each failed search, so the test below can rely on the
    // pointer alone.
    if (FindAuthObject(1, &so) != 0 || so == nullptr) {
        so = nullptr;
        if (user != nullptr && FindProtectingAuthObject(user, &so, false) != 0)
            so = nullptr;
    }
    if (so != nullptr) {
        info.soPinRef = static_cast<unsigned char>(GetPinReference(so));
        SCPkcs15AuthObject* soPuk = nullptr;
        // Unlike the user PIN above, an SO PIN without a PUK object loses the default PUK
        // reference.
        info.soPukRef = FindProtectingAuthObject(so, &soPuk, true) == 0 && soPuk != nullptr
                            ? static_cast<unsigned char>(GetPinReference(soPuk))
                            : SC_REF_NONE;
    } else {
        info.soPinRef = info.soPukRef = SC_REF_NONE;
    }
    // While the TokenInfo record is not in step its contents are not used: the references stay as
    // defaults and PIN objects gave them, and the record kept for creating the file is not
    // touched.
    if ((m_tokenInfo.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0)
        return ReadSecurityInfoObjectsFromCard(info, nullptr);
    const ASNPkcs15TokenInfo& ti = m_tokenInfo.Record();
    if (!ReadSecurityInfoFromTokenInfo(info, ti, false))
        return false;
    // A system key that may neither delete nor write TokenInfo is not this
    // application's system key.
    if (info.extAuthKeyRef != SC_REF_NONE) {
        // The access checks take the key reference with the top bit added, so key 0x10 is asked
        // about as 0x8010. Either right is enough to keep the key.
        const unsigned short key = static_cast<unsigned short>(0x8000u | info.extAuthKeyRef);
        if (!m_tokenInfo.IsDeletable(key) && !m_tokenInfo.IsWritable(key, nullptr))
            info.extAuthKeyRef = SC_REF_NONE;
    }
    // The result is held back rather than returned at once, so the references reach the TokenInfo
    // file object even when some card objects could not be read.
    const bool result = ReadSecurityInfoObjectsFromCard(info, &ti);
    // TokenInfo is rewritten (and recreated) with the references just read.
    try {
        CreationSecurityInfo::of(m_tokenInfo) = info;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return result;
}

// ---- IAS-ECC security data objects ----

namespace {

constexpr unsigned int kSdoSse = 0xBFFB00;
constexpr unsigned int kSdoAesKey = 0xBF8B00;
constexpr unsigned int kSdoDesKey = 0xBF8A00;

// Joins an object kind with the reference in its low seven bits: kSdoSse with 5 gives 0xBFFB05,
// and 0x85 gives the same. A reference outside 0 to 0xFF, such as the -1 of referenceOf, gives a
// low byte of 0xFF.
unsigned int sdoTag(unsigned int kind, int reference)
{
    return kind | (reference < 0 || reference > 0xFF ? 0xFFu : static_cast<unsigned int>(reference) & 0x7Fu);
}

// Having no AID means the default application, so an empty AID and the applet's own identifier are
// treated as equal.
bool isDefaultIasAid(const unsigned char* aid, unsigned long length)
{
    return aid == nullptr || length == 0 ||
           (length == sizeof SCCard_IAS::appletId && std::memcmp(aid, SCCard_IAS::appletId, length) == 0);
}

void logSdoFailure(unsigned int tag, long code)
{
    char name[96];
    const char* symbol = SC_GetSymbolicErrorCode(code, name, sizeof name);
    const char* kind = nullptr;
    // The ranges end at 0x7F, so 0xBFFB05 is logged as "SSE 05", while a tag with the low byte
    // 0xFF matches no kind and is logged whole as "SDO bffbff".
    if (tag >= kSdoSse && tag <= (kSdoSse | 0x7F))
        kind = "SSE";
    else if (tag >= kSdoAesKey && tag <= (kSdoAesKey | 0x7F))
        kind = "AES key";
    else if (tag >= kSdoDesKey && tag <= (kSdoDesKey | 0x7F))
        kind = "DES key";
    SCCard::writeLogData(nullptr,
                         "PKCS#15: SCPkcs15App::ReadSecurityInfoEnvListFromCard: failed to read %s %02x from IAS Card: "
                         "%s (0x%08lx)",
                         kind != nullptr ? kind : "SDO", kind != nullptr ? (tag & 0x7F) : tag,
                         symbol != nullptr ? symbol : "", static_cast<unsigned long>(code));
}

// Reads one SDO into a new header appended to `list`; logs a failure.
bool readAndAddSdoFromIasEccCard(SCCard_IAS* card, SCFileHeaderList& list, unsigned int tag,
                                 const unsigned char* aid, unsigned long aidLength, bool alreadySelected)
{
    // The header is owned here until the list takes it; each later failure reaches the delete at
    // the end.
    SCFileHeader_IAS* header = new (std::nothrow) SCFileHeader_IAS(tag);
    if (header == nullptr)
        return false;
    const bool given = aid != nullptr && aidLength > 0;
    const unsigned char* selectAid = given ? aid : SCCard_IAS::appletId;
    const unsigned short selectLength =
        static_cast<unsigned short>(given ? (aidLength > 0xFFFF ? 0xFFFF : aidLength) : sizeof SCCard_IAS::appletId);
    // alreadySelected is the caller's word that the right application is current on the card; the
    // selection is then skipped and the read goes straight to the object.
    long r = alreadySelected ? 0 : card->ChangeDirByName(selectAid, selectLength, 0x0C, nullptr);
    if (r >= 0) {
        header->Clean();
        r = header->SetHeaderType(tag) ? card->GetDataSdo(*header, 0, false) : SC_E_NO_MEMORY;
        const unsigned int state = card->GetCardLifeCycleState();
        // Only a denied access is tried again, and just once, on a card in life cycle state 1 to
        // 3. The header is cleaned and given its tag again, so nothing from the first attempt
        // mixes with the second.
        if (r == SC_E_ACCESS_DENIED && state >= 1 && state <= 3 && card->GetAutoAuthenticatePersonalizationAgent()) {
            char name[96];
            const char* symbol = SC_GetSymbolicErrorCode(r, name, sizeof name);
            SCCard::writeLogData(nullptr,
                                 "PKCS#15: SCPkcs15App::ReadSecurityInfoEnvListFromCard: failed to read %06x from IAS "
                                 "Card: %s (0x%08lx), Re-Authenticate and trying again",
                                 tag, symbol != nullptr ? symbol : "", static_cast<unsigned long>(r));
            header->Clean();
            r = header->SetHeaderType(tag) ? card->GetDataSdo(*header, 0, false) : SC_E_NO_MEMORY;
        }
    }
    // The AID is noted only for an application other than the default one.
    // SaveSecurityInfoToTokenInfo copies a header's AID into its entry, so this is what ties an
    // environment to its application.
    if (r >= 0 && given && !isDefaultIasAid(aid, aidLength) && !header->SetAid(selectAid, selectLength))
        r = SC_E_NO_MEMORY;
    if (r >= 0 && list.AddTail(header) != nullptr)
        return true;
    delete header;
    // Coming here without an error code means the list could not take the header, which is logged
    // as lack of memory.
    logSdoFailure(tag, r < 0 ? r : SC_E_NO_MEMORY);
    return false;
}

}  // namespace

// Replaces the security objects in info with those read from an IAS card of type 7; for other
// cards there is nothing to do and info stays as it is. A failed read makes the result false but
// does not stop the rest, so info then holds what could be read.
bool SCPkcs15App::ReadSecurityInfoObjectsFromCard(SCSecurityObjectInfo& info, const ASNPkcs15TokenInfo* tokenInfo)
{
    SCCard_IAS* card = dynamic_cast<SCCard_IAS*>(m_pCard);
    if (card == nullptr || card->GetCardType(nullptr) != 7)
        return true;
    bool result = true;
    SCFileHeaderList sse, keys;
    // The key reference of the first crypt-key entry whose key objects the
    // card gave: the application's static secure-messaging key.
    int smKeyRef = -1;
    if (tokenInfo != nullptr && tokenInfo->wasSeInfo) {
        // These remember the application of the last entry read, so that consecutive entries of
        // one application select it once. previousAid points into the TokenInfo entry, which must
        // not change during the loop.
        bool previousRead = false;
        const unsigned char* previousAid = nullptr;
        unsigned long previousLength = 0;
        for (__ListPosition* p = tokenInfo->seInfo.GetHeadPosition(); p != nullptr;) {
            const ASNPkcs15SecEnvInfo* e = TypedPointerList<ASNPkcs15SecEnvInfo>::GetNext(p);
            bool keyEntry = false;
            // An entry without an owner is read as a security environment, just like one owned by
            // kOidStaticSE. Other owners are skipped without touching the card, so the remembered
            // selection still holds.
            if (e->wasOwner) {
                if (e->owner == kOidCryptKey)
                    keyEntry = true;
                else if (!(e->owner == kOidStaticSE))
                    continue;
            }
            const int reference = referenceOf(e->se);
            const long aidLength = e->wasAid ? e->aid.getContentsLength() : 0;
            const unsigned char* aid =
                e->wasAid && aidLength > 0 ? reinterpret_cast<const unsigned char*>(e->aid.getMemory()) : nullptr;
            const unsigned long length = aidLength > 0 ? static_cast<unsigned long>(aidLength) : 0;
            bool same = false;
            if (previousRead && aidLength >= 0) {
                if (isDefaultIasAid(aid, length) && isDefaultIasAid(previousAid, previousLength))
                    same = true;
                else
                    same = length == previousLength && length > 0 && previousAid != nullptr &&
                           std::memcmp(aid, previousAid, length) == 0;
            }
            bool ok;
            if (keyEntry) {
                const bool aes = readAndAddSdoFromIasEccCard(card, keys, sdoTag(kSdoAesKey, reference), aid, length,
                                                            same);
                // A successful AES read leaves the application selected, so the DES read need not
                // select it again. If the AES read failed, it is skipped only when the previous
                // entry had already selected the application.
                const bool des = readAndAddSdoFromIasEccCard(card, keys, sdoTag(kSdoDesKey, reference), aid, length,
                                                            aes || same);
                // The same reference is tried as both kinds of key, and one of them is enough for
                // the entry to count as read.
                ok = aes || des;
                if (ok && smKeyRef < 0 && reference >= 0 && reference < 0xFF)
                    smKeyRef = reference;
            } else {
                ok = readAndAddSdoFromIasEccCard(card, sse, sdoTag(kSdoSse, reference), aid, length, same);
            }
            if (!ok)
                result = false;
            // After a failed entry the selection on the card is uncertain, so the next entry
            // selects its application even if the AID is the same.
            previousRead = ok;
            previousAid = aid;
            previousLength = length;
        }
    }
    try {
        // Old key descriptors go first, so when no key could be read info is left without any
        // rather than with those of an earlier read.
        info.cleanSmKeys();
        if (smKeyRef >= 0) {
            info.setSmKeyRef(static_cast<unsigned char>(smKeyRef));
            for (__ListPosition* p = keys.GetHeadPosition(); p != nullptr;) {
                const SCFileHeader_IAS* key = dynamic_cast<const SCFileHeader_IAS*>(SCFileHeaderList::GetNext(p));
                if (key != nullptr && !info.addSmKeyDescriptor(key->GetHeaderObjectTag(), key->GetSize()))
                    return false;
            }
        }
        if (!keys.IsEmpty())
            info.objects2 = keys;
        // When no environment was read, the default ones say which numbers to ask for. Only their
        // tags are used; what ends up in info are the headers the card returned.
        if (sse.IsEmpty()) {
            SCSecurityObjectInfo defaults;
            BuildDefaultSecurityInfo(7, defaults, IsDalvonProfile() ? -1 : 0);
            for (__ListPosition* p = defaults.objects.GetHeadPosition(); p != nullptr;) {
                const SCFileHeader* t = TypedPointerList<SCFileHeader>::GetNext(p);
                const unsigned int tag = t->GetHeaderType();
                // Takes the number back out of the tag: 0xBFFB02 gives reference 2.
                const int reference = (tag & 0xFFFF00u) == kSdoSse ? static_cast<int>(tag & 0xFF) : 0xFF;
                // The application is selected for each read, because the loop over seInfo may have
                // left another one current.
                if (!readAndAddSdoFromIasEccCard(card, sse, sdoTag(kSdoSse, reference), nullptr, 0, false))
                    result = false;
            }
        }
        // Assigned even when the list is empty, so the environments BuildDefaultSecurityInfo put
        // into info do not pass for ones found on the card.
        info.objects = sse;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return result;
}
