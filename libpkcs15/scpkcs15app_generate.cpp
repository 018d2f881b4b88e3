// Key pairs generated on the card: the request is checked against the card's
// capabilities and key-size ranges, the records are built as for any new
// key, the card generates the pair into their key objects, and the directory
// files are written afterwards. Once the card holds a new key, every later
// failure removes its key files again before the records are taken out.
#include <cstring>
#include <new>

#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecpubkey.h"
#include "libfmtasn/libx509/ecstdtab.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "ZirizException.h"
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

// The driver deleted a directory file to re-create it larger and the card
// had no room for it any more.
constexpr long kResizeLostFile = sc_detail::code(0xE000000000000027ULL);

constexpr int kSetCos441 = 1;

constexpr std::uint32_t kCapGenerate = 0x1;
constexpr std::uint32_t kCapPublicFile = 0x2;
constexpr std::uint32_t kCapPublicNative = 0x8;
constexpr std::uint32_t kRsaNoIdentifiers = 0x8000;

constexpr std::uint32_t kAccessGeneratedPrivate = 0x1D;  // sensitive, alwaysSensitive, neverExtractable, local
constexpr std::uint32_t kAccessGeneratedPublic = 0x12;   // extractable, local

constexpr std::uint32_t kUsageDecrypt = 1u << 1;
constexpr std::uint32_t kUsageSign = 1u << 2;
constexpr unsigned int kKeyUseNoDecrypt = 0x1;
constexpr unsigned int kKeyUseNoSign = 0x2;
constexpr unsigned int kKeyUseConsent = 0x200;

// Key sizes beyond these are refused before the card is asked.
constexpr std::uint32_t kMaxRsaBits = 16384;
constexpr int kMaxEcFieldBits = 1024;

// Operations of a generated EC key: compute-checksum, compute-signature and
// decipher.
constexpr unsigned long kEcGeneratedOperations = 0x23;

// Capability words of the card information beside the RSA and EC words:
// the RSA key-length range in words 4 and 5, the EC range in words 12 and 13.
std::uint32_t capabilityWord(const SCCardInfo_t& info, int word)
{
    const unsigned char* p = info.capabilities + 4 * word;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The flags the card's key generation gets from the private record's usage
// and the consent asked for.
unsigned int keyUseFlags(SCPkcs15PathObjectInfo* list, void* record, bool consent, bool usageBits)
{
    unsigned int use = consent ? kKeyUseConsent : 0;
    SCPkcs15ObjectAttribute a(SC_ATTR_KEY_USAGE);
    std::uint32_t usage = 0, mask = 0;
    if (!usageBits || list->GetObjectAttribute(record, &a) < 0 || !a.GetFlags(&usage, &mask) || usage == 0)
        return use;
    if ((usage & kUsageDecrypt) == 0)
        use |= kKeyUseNoDecrypt;
    if ((usage & kUsageSign) == 0)
        use |= kKeyUseNoSign;
    return use;
}

// The significant bytes of an INTEGER's contents.
const unsigned char* significantBytes(const ASNinteger& v, unsigned int& length)
{
    length = SCPkcs15RsaKeyObject::SignificantLength(v);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    if (p == nullptr || length == 0)
        return nullptr;
    return p + (v.getContentsLength() - length);
}

}  // namespace

long SCPkcs15App::rollbackGeneration(SCPkcs15PathObjectInfo* prvFile, SCPkcs15PathObjectInfo* pubFile,
                                     SCPkcs15PrivateKeyList* prvList, void* prvRecord, SCPkcs15PublicKeyList* pubList,
                                     void* pubRecord, long result, bool committing, bool privateWritten)
{
    // The key files the card generated go first.
    if (prvFile != nullptr)
        prvFile->RemoveFile();
    if (pubFile != nullptr)
        pubFile->RemoveFile();
    if (prvList != nullptr && prvRecord != nullptr)
        prvList->DeleteNewObject(prvRecord);
    if (pubList != nullptr && pubRecord != nullptr)
        pubList->DeleteNewObject(pubRecord);
    // The private directory file was written before the public one or the
    // ODF failed: it would name a key whose files are gone, so it is written
    // again without the new record, and so is the public one (which may have
    // been written too).
    if (privateWritten && result != kResizeLostFile) {
        markChanged(prvList);
        prvList->UpdateFile(nullptr, 0, nullptr);
        if (pubList != nullptr && pubRecord != nullptr) {
            markChanged(pubList);
            pubList->UpdateFile(nullptr, 0, nullptr);
        }
    }
    if (result == kResizeLostFile && committing) {
        // The directory file the driver lost is written again from its list;
        // the public one only when the private one cannot be.
        markChanged(prvList);
        if (prvList->UpdateFile(nullptr, 0, nullptr) >= 0) {
            result = SC_E_NO_SPACE_ON_CARD;
        } else if (pubList != nullptr) {
            markChanged(pubList);
            if (pubList->UpdateFile(nullptr, 0, nullptr) >= 0)
                result = SC_E_NO_SPACE_ON_CARD;
        }
    }
    return result;
}

long SCPkcs15App::commitGeneration(SCPkcs15PrivateKeyList* prvList, void* prvRecord, SCPkcs15PublicKeyList* pubList,
                                   void* pubRecord, bool& privateWritten)
{
    privateWritten = false;
    long r = prvList->RefreshObjects(prvRecord);
    if (pubRecord != nullptr && (r >= 0 || r == SC_E_FILE_NOT_FOUND))
        r = pubList->RefreshObjects(pubRecord);
    if (r >= 0 || r == SC_E_FILE_NOT_FOUND) {
        // Both directory files switched to at once where the card needs it:
        // none names the new key until both do.
        SCPkcs15PathObjectInfo* both[2] = {prvList, pubList};
        long replaced = 0;
        if (pubRecord != nullptr && ReplaceDirectoryFiles(both, 2, &replaced)) {
            r = replaced;
        } else {
            r = prvList->UpdateFile(nullptr, 0, nullptr);
            privateWritten = r >= 0;
            if (r >= 0 && pubRecord != nullptr)
                r = pubList->UpdateFile(nullptr, 0, nullptr);
        }
    }
    // A directory file made for the new records is named in the ODF only in
    // memory so far; written last, so that the ODF names complete files.
    // Without it a later reading would not find the records.
    if (r >= 0)
        r = p15detail::writeIfChanged(GetODF());
    return r < 0 ? r : 0;
}

long SCPkcs15App::RsaGeneratePublicKeyPair(SCPkcs15ObjectAttributeList* prvAttrs,
                                           SCPkcs15ObjectAttributeList* pubAttrs, void** outPrivate,
                                           void** outPublic, std::uint32_t flags)
{
    if (outPrivate != nullptr)
        *outPrivate = nullptr;
    if (outPublic != nullptr)
        *outPublic = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if ((m_flags & FLAG_WRITABLE) == 0)
        return SC_E_WRITE_PROTECTED;
    if (prvAttrs == nullptr || outPrivate == nullptr || outPublic == nullptr)
        return SC_E_BAD_PARAMS;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    const std::uint32_t rsaCaps = SCPkcs15KeyObject::GetRsaCaps(info);
    if ((rsaCaps & kCapGenerate) == 0)
        return SC_E_UNSUPPORTED_FEATURE;

    const SCPkcs15ObjectAttribute* lengthAttr = prvAttrs->FindAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH);
    if (lengthAttr == nullptr && pubAttrs != nullptr)
        lengthAttr = pubAttrs->FindAttribute(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
    if (lengthAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    std::uint32_t modulusBits = 0;
    if (!lengthAttr->GetInteger(&modulusBits) || modulusBits < capabilityWord(info, 4) ||
        modulusBits > capabilityWord(info, 5) || modulusBits == 0 || modulusBits > kMaxRsaBits)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;

    // A public key that is no token object is made only where the card
    // keeps the generated public key in a file of its own.
    if ((flags & SC_CREATE_NO_TOKEN_PUBLIC_KEY) != 0 && (rsaCaps & kCapPublicFile) == 0)
        pubAttrs = nullptr;
    // Such a card generates into a public key file as well: without a public
    // list there is none to take the key.
    if (pubAttrs == nullptr && (rsaCaps & kCapPublicFile) != 0)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;

    std::uint32_t keyType = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(SC_OBJ_PRIVATE_RSA_KEY));
    if (const SCPkcs15ObjectAttribute* t = prvAttrs->FindAttribute(SC_ATTR_OBJECT_TYPE)) {
        std::uint32_t given = 0;
        if (!t->GetInteger(&given))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        if (given != 0 && given != 0x10100u)
            keyType = given;
    }
    if (keyType != SC_OBJ_PRIVATE_RSA_KEY)
        return SC_E_PKCS15_TEMPLATE_INCONSISTENT;

    bool native = false;
    if (pubAttrs != nullptr) {
        std::uint32_t defaultPublic = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(SC_OBJ_PUBLIC_RSA_KEY));
        if (defaultPublic == 0 || defaultPublic == 0x20100u)
            defaultPublic = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(0x20100u));
        if (defaultPublic != SC_OBJ_PUBLIC_RSA_KEY)
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        if (const SCPkcs15ObjectAttribute* t = pubAttrs->FindAttribute(SC_ATTR_OBJECT_TYPE)) {
            std::uint32_t given = 0;
            if (!t->GetInteger(&given))
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            if ((given >> 24) != 0x01 || ((given >> 8) & 0xFF) != 0x01)
                return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        }
        if (const SCPkcs15ObjectAttribute* n = pubAttrs->FindAttribute(SC_ATTR_KEY_NATIVE)) {
            if (!n->GetBoolean(&native))
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            if (native && (rsaCaps & (kCapPublicFile | kCapPublicNative)) != (kCapPublicFile | kCapPublicNative))
                return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        }
    }

    // The exponent the card is to use: its significant bytes, none for 65537.
    const SCPkcs15ObjectAttribute* exponentAttr = prvAttrs->FindAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT);
    if (exponentAttr == nullptr && pubAttrs != nullptr)
        exponentAttr = pubAttrs->FindAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT);
    const unsigned char* exponent = nullptr;
    unsigned int exponentLength = 0;
    if (exponentAttr != nullptr && exponentAttr->GetData() != nullptr) {
        exponent = exponentAttr->GetData();
        exponentLength = exponentAttr->GetLength();
        while (exponentLength > 0 && exponent[0] == 0) {
            ++exponent;
            --exponentLength;
        }
        if (exponentLength > (modulusBits + 7) / 8)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        if (exponentLength == 0)
            exponent = nullptr;
    }
    std::uint32_t consent = 0;
    if (const SCPkcs15ObjectAttribute* c = prvAttrs->FindAttribute(SC_ATTR_USER_CONSENT))
        c->GetInteger(&consent);

    SCPkcs15PrivateKeyList* prvList = nullptr;
    void* prvRecord = nullptr;
    r = AddNewPrivateKeyObject(prvAttrs, &prvList, &prvRecord, kAccessGeneratedPrivate, true, flags);
    if (r < 0)
        return r;
    SCPkcs15PublicKeyList* pubList = nullptr;
    void* pubRecord = nullptr;
    SCPkcs15PathObjectInfo* prvValue = nullptr;
    SCPkcs15PathObjectInfo* pubValue = nullptr;
    bool generated = false, committing = false, privateWritten = false;
    try {
        ASNPkcs15PrivateRSAKeyAttributes* rsa = static_cast<SCPkcs15PrivateKeyRecord*>(prvRecord)->getRsaKeyAttributesPtr();
        if (rsa == nullptr)
            r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
        else
            rsa->modulusLength = static_cast<unsigned long long>(modulusBits);
        markChanged(prvList);
        if (r >= 0 && pubAttrs != nullptr) {
            r = AddNewPublicKeyObject(pubAttrs, &pubList, &pubRecord, kAccessGeneratedPublic, native, flags);
            if (r >= 0) {
                SCPkcs15ObjectAttribute length(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
                r = length.SetInteger(modulusBits) ? pubList->SetObjectAttribute(&length, pubRecord) : SC_E_NO_MEMORY;
            }
        }
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0) {
            r = prvList->GetObjectValue(prvRecord, &prvValue, true);
            if (r >= 0 && pubRecord != nullptr)
                r = pubList->GetObjectValue(pubRecord, &pubValue, true);
            SCPkcs15PrivateRsaKeyObject* prvKey = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(prvValue);
            SCPkcs15PublicRsaKeyObject* pubKey = dynamic_cast<SCPkcs15PublicRsaKeyObject*>(pubValue);
            if (r >= 0 && prvValue != nullptr && prvKey == nullptr)
                r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
            if (r >= 0 && prvKey != nullptr) {
                SCPkcs15PathObjectInfo* lists[2] = {prvList, pubList};
                void* records[2] = {prvRecord, pubRecord};
                r = journalNewRecords(lists, records, 2, true);
            }
            if (r >= 0 && prvKey != nullptr) {
                // Small keys on SetCOS 4.4.1 are generated without usage limits.
                const bool usageBits = info.cardType != kSetCos441 || modulusBits > 767;
                const unsigned int use = keyUseFlags(prvList, prvRecord, consent != 0, usageBits);
                r = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(prvKey, pubKey, modulusBits, exponent, exponentLength,
                                                             use);
                generated = r >= 0;
            }
            if (generated && (rsaCaps & kRsaNoIdentifiers) == 0) {
                SCPkcs15PathObjectInfo* again = nullptr;
                r = prvList->GetObjectValue(prvRecord, &again, false);
                SCPkcs15PrivateRsaKeyObject* prvko2 = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(again);
                if (r >= 0) {
                    ZIRIZ_ASSERT(prvko2);
                    RSAPublicKey publicKey;
                    const ASNPkcs15RSAPrivateKeyObject& kv = prvko2->GetKeyValue();
                    if (pubKey != nullptr)
                        publicKey = pubKey->GetKeyValue();
                    else if (!publicKey.build(kv.modulus, kv.publicExponent))
                        r = SC_E_NO_MEMORY;
                    // The identifier hashes the modulus as an unsigned number,
                    // as for imported keys and certificates.
                    unsigned int nLength = 0;
                    const unsigned char* n = r >= 0 ? significantBytes(publicKey.modulus, nLength) : nullptr;
                    if (r >= 0 && n == nullptr)
                        r = SC_E_PKCS15_INVALID_ATTR_VALUE;
                    unsigned char hash[20];
                    SCPkcs15ObjectAttribute id(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
                    if (r >= 0 && (scHashDataSha1(n, nLength, hash, sizeof hash) != sizeof hash ||
                                   !id.SetBinary(hash, sizeof hash)))
                        r = SC_E_NO_MEMORY;
                    if (r >= 0)
                        r = prvList->SetObjectAttribute(&id, prvRecord);
                    SCPkcs15ObjectAttribute der(SC_ATTR_PRKEY_PUBLIC_KEY_DER);
                    if (r >= 0 && !der.SetAsnDer(publicKey))
                        r = SC_E_NO_MEMORY;
                    if (r >= 0)
                        r = prvList->SetObjectAttribute(&der, prvRecord);
                }
            }
            if (generated && r >= 0) {
                committing = true;
                r = commitGeneration(prvList, prvRecord, pubList, pubRecord, privateWritten);
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0)
        return finishJournal(rollbackGeneration(generated ? prvValue : nullptr, generated ? pubValue : nullptr,
                                                prvList, prvRecord, pubList, pubRecord, r, committing,
                                                privateWritten));
    // The card holds the pair and its lists name it: a journal that cannot
    // be closed now is the card's going away, cleaned up on its return.
    r = finishJournal(0);
    if (r < 0)
        return r;
    *outPrivate = prvRecord;
    *outPublic = pubRecord;
    return 0;
}

long SCPkcs15App::EcGeneratePublicKeyPair(SCPkcs15ObjectAttributeList* prvAttrs,
                                          SCPkcs15ObjectAttributeList* pubAttrs, void** outPrivate, void** outPublic,
                                          std::uint32_t flags)
{
    if (outPrivate != nullptr)
        *outPrivate = nullptr;
    if (outPublic != nullptr)
        *outPublic = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if ((m_flags & FLAG_WRITABLE) == 0)
        return SC_E_WRITE_PROTECTED;
    if (prvAttrs == nullptr || outPrivate == nullptr || outPublic == nullptr)
        return SC_E_BAD_PARAMS;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    if ((SCPkcs15KeyObject::GetEcCaps(info) & kCapGenerate) == 0)
        return SC_E_UNSUPPORTED_FEATURE;

    const SCPkcs15ObjectAttribute* paramsAttr = prvAttrs->FindAttribute(SC_ATTR_PRKEY_EC_PARAMS);
    if (paramsAttr == nullptr && pubAttrs != nullptr)
        paramsAttr = pubAttrs->FindAttribute(SC_ATTR_PUBKEY_EC_PARAMS);
    if (paramsAttr == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    ECDomainParameters params;
    if (!decodeWhole(params, *paramsAttr))
        return SC_E_PKCS15_INVALID_ATTR;
    // A named curve is stored in its explicit form.
    if (params.getType() == 2) {
        const StdECDesc* row = getStdECDescByOID(params.namedCurve);
        ECSpecifiedDomain explicitForm;
        if (row == nullptr || !buildStdECSpecifiedDomain(row, explicitForm))
            return SC_E_PKCS15_INVALID_ATTR;
        params = explicitForm;
    } else if (params.getType() != 1) {
        return SC_E_PKCS15_INVALID_ATTR;
    }
    const int keyBits = params.keyBits();
    if (keyBits <= 0 || keyBits > kMaxEcFieldBits || static_cast<std::uint32_t>(keyBits) < capabilityWord(info, 12) ||
        static_cast<std::uint32_t>(keyBits) > capabilityWord(info, 13))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;

    std::uint32_t keyType = static_cast<std::uint32_t>(GetDefaultKeyTypeOnCard(SC_OBJ_PRIVATE_RSA_KEY));
    if (const SCPkcs15ObjectAttribute* t = prvAttrs->FindAttribute(SC_ATTR_OBJECT_TYPE))
        if (!t->GetInteger(&keyType))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
    if (keyType != SC_OBJ_PRIVATE_EC_KEY)
        return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
    if (pubAttrs != nullptr) {
        const SCPkcs15ObjectAttribute* t = pubAttrs->FindAttribute(SC_ATTR_OBJECT_TYPE);
        std::uint32_t given = 0;
        if (t != nullptr && !t->GetInteger(&given))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        if (t == nullptr || given != SC_OBJ_PUBLIC_EC_KEY)
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        if (pubAttrs->FindAttribute(SC_ATTR_KEY_NATIVE) != nullptr)
            return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
    std::uint32_t consent = 0;
    if (const SCPkcs15ObjectAttribute* c = prvAttrs->FindAttribute(SC_ATTR_USER_CONSENT))
        c->GetInteger(&consent);

    SCPkcs15PrivateKeyList* prvList = nullptr;
    void* prvRecord = nullptr;
    r = AddNewPrivateKeyObject(prvAttrs, &prvList, &prvRecord, kAccessGeneratedPrivate, true, flags);
    if (r < 0)
        return r;
    SCPkcs15PublicKeyList* pubList = nullptr;
    void* pubRecord = nullptr;
    SCPkcs15PathObjectInfo* prvValue = nullptr;
    SCPkcs15PathObjectInfo* pubValue = nullptr;
    bool generated = false, committing = false, privateWritten = false;
    try {
        ASNPkcs15PrivateECKeyAttributes* ec = static_cast<SCPkcs15PrivateKeyRecord*>(prvRecord)->getEcKeyAttributesPtr();
        if (ec == nullptr) {
            r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
        } else {
            ec->keyInfo.setChosen(&ec->keyInfo.paramsAndOps);
            ec->keyInfo.paramsAndOps.parameters = params;
            ec->keyInfo.paramsAndOps.supportedOperations = kEcGeneratedOperations;
            ec->keyInfo.paramsAndOps.wasSupportedOperations = true;
            ec->wasKeyInfo = true;
        }
        markChanged(prvList);
        if (r >= 0 && pubAttrs != nullptr)
            r = AddNewPublicKeyObject(pubAttrs, &pubList, &pubRecord, kAccessGeneratedPublic, false, flags);
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0) {
            r = prvList->GetObjectValue(prvRecord, &prvValue, true);
            if (r >= 0 && pubRecord != nullptr)
                r = pubList->GetObjectValue(pubRecord, &pubValue, true);
            SCPkcs15PrivateEcKeyObject* prvKey = dynamic_cast<SCPkcs15PrivateEcKeyObject*>(prvValue);
            SCPkcs15PublicEcKeyObject* pubKey = dynamic_cast<SCPkcs15PublicEcKeyObject*>(pubValue);
            if (r >= 0 && ((prvValue != nullptr && prvKey == nullptr) || (pubValue != nullptr && pubKey == nullptr)))
                r = SC_E_PKCS15_UNSUPPORTED_OBJECT;
            // Named in the journal before the card makes them, as for RSA:
            // the key, and the public key's file, which the card layer makes
            // beside the key under the key's reference.
            if (r >= 0 && prvKey != nullptr) {
                SCPath pubMade;
                const long ref = GetPrivateKeyReference(prvRecord);
                const unsigned short element = static_cast<unsigned short>(0x8100 + (ref & 0xFF));
                if (pubKey != nullptr && (ref <= 0 || !prvKey->GetAbsolutePath(pubMade) || !pubMade.Append(&element, 1)))
                    r = ref <= 0 ? SC_E_BAD_USAGE : SC_E_NO_MEMORY;
                SCPkcs15PathObjectInfo* lists[2] = {prvList, pubList};
                void* records[2] = {prvRecord, pubRecord};
                const SCPath* made[2] = {nullptr, pubKey != nullptr ? &pubMade : nullptr};
                if (r >= 0)
                    r = journalNewRecords(lists, records, 2, false, made);
            }
            if (r >= 0 && prvKey != nullptr) {
                const unsigned int use = keyUseFlags(prvList, prvRecord, consent != 0, true);
                r = SCPkcs15EcKeyObject::GenerateEcKeyPair_IAS(prvKey, pubKey, &params, use);
                generated = r >= 0;
            }
            if (generated && pubKey != nullptr) {
                // The public record names the file the card layer made for
                // the public key, beside the key.
                SCPath made;
                ASNPkcs15Path madePath;
                if (!pubKey->GetAbsolutePath(made) || !madePath.setPath(made.GetIds(), made.GetLength()))
                    r = SC_E_NO_MEMORY;
                else
                    r = pubList->ChangeObjectValuePath(pubRecord, &madePath);
            }
            if (generated && pubKey != nullptr && r >= 0) {
                ASNoctstr point;
                SCPkcs15ObjectAttribute value(SC_ATTR_PUBKEY_VALUE);
                if (!pubKey->GetPublicKey().pubExport(point) || !value.SetAsnDer(point))
                    r = SC_E_NO_MEMORY;
                else
                    r = pubList->SetObjectAttribute(&value, pubRecord);
            }
            if (generated && r >= 0) {
                committing = true;
                r = commitGeneration(prvList, prvRecord, pubList, pubRecord, privateWritten);
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0)
        return finishJournal(rollbackGeneration(generated ? prvValue : nullptr, generated ? pubValue : nullptr,
                                                prvList, prvRecord, pubList, pubRecord, r, committing,
                                                privateWritten));
    r = finishJournal(0);
    if (r < 0)
        return r;
    *outPrivate = prvRecord;
    *outPublic = pubRecord;
    return 0;
}
