// RSA key-pair generation on the card: the key files or key slots are
// created, the card generates the pair, the public key is taken from the
// card's answer or read back, and the public part is written where it must
// be a readable file.
#include <cstring>
#include <new>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "scpkcs15app.h"
#include "scpkcs15rsakeyobject.h"
#include "scpkcs15rsaprvkeyobject.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

constexpr int kClassICType = 4;
constexpr int kIasEccType = 7;
constexpr std::uint32_t SC_RSA_CAP_NEED_PUB = SCPkcs15KeyObject::CAP_NEED_PUB;
const long kAlreadyExistsSw = SC_CardStatus(0x6A89);
const long kNoSuchKeySw = SC_CardStatus(0x6A88);

struct RsaCapsView {
    std::uint32_t rsaCaps;
};

bool holdsNonZero(MemFile& f)
{
    for (std::int64_t i = 0; i < f.length(); ++i)
        if (*f[i] != 0)
            return true;
    return false;
}

bool sameIds(const unsigned short* a, unsigned short na, const unsigned short* b, unsigned short nb)
{
    return na == nb && (na == 0 || std::memcmp(a, b, na * sizeof(unsigned short)) == 0);
}

}  // namespace

namespace {

// What a generation has created so far, so that a failure removes exactly that.
struct Created {
    bool dir = false;
    bool privateKey = false;
    bool publicFile = false;
};

long finishPrivate(SCPkcs15PrivateRsaKeyObject* prv, const ASNinteger& n, const ASNinteger& e)
{
    ASNPkcs15RSAPrivateKeyObject& v = prv->GetKeyValue();
    v.clean();
    v.modulus = n;
    v.publicExponent = e;
    v.setPresent(0, true);
    v.setPresent(1, true);
    prv->SetLocal(true);
    prv->SetNative();
    prv->SetStateFlags((prv->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_IN_STEP |
                        SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED) &
                       ~static_cast<std::uint32_t>(SCPkcs15PathObjectInfo::STATE_CHANGED));
    prv->SetLastReadResult(0);
    return 0;
}

}  // namespace

long SCPkcs15RsaKeyObject::GenerateRsaKeyPair(SCPkcs15PrivateRsaKeyObject* pPrivatePart,
                                              SCPkcs15PublicRsaKeyObject* pPublicPart, unsigned int modulusBits,
                                              const unsigned char* exponent, unsigned int exponentLength,
                                              unsigned int usage)
{
    ZIRIZ_ASSERT(pPrivatePart);
    ZIRIZ_ASSERT(pPrivatePart->m_pCard);
    ZIRIZ_ASSERT(pPrivatePart->m_pPkcs15App);
    ZIRIZ_ASSERT(!pPublicPart || (pPublicPart->m_pCard == pPrivatePart->m_pCard));
    ZIRIZ_ASSERT(!pPublicPart || (pPublicPart->m_pPkcs15App == pPrivatePart->m_pPkcs15App));
    SCCard* card = pPrivatePart->m_pCard;
    SCCardInfo_t info;
    long r = card->GetCardInfo(&info);
    if (r < 0)
        return r;
    const RsaCapsView ci{GetRsaCaps(info)};
    if ((ci.rsaCaps & CAP_GENERATE) == 0)
        return SC_E_UNSUPPORTED_FEATURE;
    ZIRIZ_ASSERT(pPublicPart || !(ci.rsaCaps & SC_RSA_CAP_NEED_PUB));
    auto hasParams = [](const SCPkcs15RsaKeyObject* k) {
        return k->m_creationAccessTemplate != kNoCreationTemplate && k->m_creationSecurityInfo.isValid();
    };
    if (!hasParams(pPrivatePart) || (pPublicPart != nullptr && !hasParams(pPublicPart)))
        return SC_E_BAD_USAGE;
    if (info.cardType == kIasEccType)
        return GenerateRsaKeyPair_IAS(pPrivatePart, pPublicPart, modulusBits, exponent, exponentLength, usage);

    static const unsigned char kF4[3] = {0x01, 0x00, 0x01};
    if (exponent == nullptr || exponentLength == 0) {
        exponent = kF4;
        exponentLength = 3;
    }
    const int exponentBits = exponent == kF4 ? 17 : static_cast<int>(8 * exponentLength);
    const bool byReference = (ci.rsaCaps & CAP_BY_REFERENCE) != 0;

    SCPath prvAbs, pubAbs;
    r = pPrivatePart->TakeAbsolutePath(prvAbs);
    if (r < 0)
        return r;
    if (prvAbs.GetLength() < 2)
        return SC_E_BAD_USAGE;
    const unsigned short* prvIds = prvAbs.GetIds();
    const unsigned short prvDirCount = byReference ? prvAbs.GetLength() : static_cast<unsigned short>(prvAbs.GetLength() - 1);
    const unsigned short prvFid = byReference ? 0 : prvIds[prvAbs.GetLength() - 1];
    const unsigned char prvRef = pPrivatePart->m_keyReference;
    unsigned short pubFid = 0;
    unsigned char pubRef = NO_KEY_REFERENCE;
    bool pubOtherDir = false;
    if (pPublicPart != nullptr) {
        r = pPublicPart->TakeAbsolutePath(pubAbs);
        if (r < 0)
            return r;
        if (pubAbs.GetLength() < 2)
            return SC_E_BAD_USAGE;
        pubRef = pPublicPart->m_keyReference;
        if ((ci.rsaCaps & CAP_PUB_NO_FID) != 0) {
            pubOtherDir = !sameIds(pubAbs.GetIds(), pubAbs.GetLength(), prvIds, prvDirCount);
        } else {
            pubFid = pubAbs.GetIds()[pubAbs.GetLength() - 1];
            pubOtherDir = !sameIds(pubAbs.GetIds(), static_cast<unsigned short>(pubAbs.GetLength() - 1), prvIds,
                                   prvDirCount);
        }
    }

    Created created;
    bool prvDone = false, pubDone = pPublicPart == nullptr, generated = false, readBack = false;
    bool pubFileAccepted = false;
    ASNinteger n, e;
    SCPath tracker;
    long result = 0;
    try {
        SCTransactionGuard guard(*card, true);
        for (int round = 0; round < 2; ++round) {
            r = pPrivatePart->ChangeDirByPath(prvIds, prvDirCount, &tracker, nullptr);
            if (r == SC_E_FILE_NOT_FOUND && byReference && !created.dir) {
                r = pPrivatePart->ChangeDirByPath(prvIds, static_cast<unsigned short>(prvDirCount - 1), &tracker,
                                                  nullptr);
                if (r >= 0) {
                    r = card->CreateDir(0, prvIds[prvDirCount - 1], nullptr, 0, static_cast<SCFileLifeStatus>(0),
                                        0x80000025ull, pPrivatePart->m_creationSecurityInfo, nullptr);
                    if (r >= 0) {
                        created.dir = true;
                        tracker.Set(nullptr, 0);
                        r = pPrivatePart->ChangeDirByPath(prvIds, prvDirCount, &tracker, nullptr);
                    }
                }
            }
            // Steps that follow run only in the key's own directory.
            if (r >= 0 && !prvDone) {
                SCFileHeader::Destroy(pPrivatePart->m_pFileHeader);
                pPrivatePart->m_pFileHeader = nullptr;
                auto create = [&](unsigned short type) {
                    return card->CreateKeyFile(type, static_cast<int>(modulusBits), exponentBits, prvFid,
                                               pPrivatePart->m_creationLifeStatus, static_cast<unsigned short>(usage),
                                               pPrivatePart->m_creationAccessTemplate,
                                               pPrivatePart->m_creationSecurityInfo, prvRef, nullptr);
                };
                r = create(111);
                if (r == SC_E_ACCESS_DENIED && info.cardType == kClassICType) {
                    const long d = card->DeleteKeyById(prvRef, 111);
                    if (d >= 0)
                        r = create(111);
                    else if (d == SC_E_INVALID_FILE_TYPE)
                        r = SC_E_INVALID_FILE_TYPE;
                    else if (d != kNoSuchKeySw && d != SC_E_ACCESS_DENIED)
                        r = d;
                }
                if (r == SC_E_INVALID_FILE_TYPE)
                    r = create(113);
                if (r == SC_E_INVALID_FILE_TYPE)
                    r = create(110);
                if (r >= 0) {
                    prvDone = true;
                    created.privateKey = true;
                }
            }
            if (r >= 0 && !pubDone) {
                if (pubFid == 0) {
                    const long id = card->FindUnusedFileIdentifier(prvIds, prvDirCount, 0x7000);
                    r = id;
                    if (id >= 0)
                        pubFid = static_cast<unsigned short>(id);
                }
                if (r >= 0) {
                    auto create = [&](unsigned short type) {
                        return card->CreateKeyFile(type, static_cast<int>(modulusBits), exponentBits, pubFid,
                                                   pPublicPart->m_creationLifeStatus,
                                                   static_cast<unsigned short>(usage),
                                                   pPublicPart->m_creationAccessTemplate,
                                                   pPublicPart->m_creationSecurityInfo, pubRef, nullptr);
                    };
                    r = create(112);
                    if (r == SC_E_INVALID_FILE_TYPE)
                        r = create(110);
                    if (r == SC_E_ALREADY_EXISTS && pubOtherDir) {
                        // A scratch file of an earlier generation: replaced.
                        r = card->DeleteFileById(pubFid);
                        if (r >= 0) {
                            r = create(112);
                            if (r == SC_E_INVALID_FILE_TYPE)
                                r = create(110);
                        }
                    }
                    if (r >= 0) {
                        created.publicFile = true;
                        pubFileAccepted = true;
                    } else if (r == SC_E_INVALID_FILE_TYPE) {
                        r = 0;  // no public key file on this card
                    }
                    if (r >= 0)
                        pubDone = true;
                }
            }
            if (r >= 0 && !generated) {
                const unsigned int nBytes = (modulusBits + 7) / 8;
                MemFile nOut(static_cast<long>(nBytes), 1), eOut(static_cast<long>(exponentLength), 1);
                r = card->RsaGeneratePublicKeyPair(static_cast<int>(modulusBits), prvFid,
                                                   pubFileAccepted ? pubFid : 0, prvRef,
                                                   pPublicPart != nullptr ? pubRef : NO_KEY_REFERENCE, exponentBits,
                                                   exponent, &nOut, &eOut);
                if (r >= 0) {
                    generated = true;
                    const bool haveN = holdsNonZero(nOut), haveE = holdsNonZero(eOut);
                    if (haveN && !n.buildNonNegative(nOut[0], static_cast<unsigned long>(nOut.length())))
                        r = SC_E_NO_MEMORY;
                    if (haveE && !e.buildNonNegative(eOut[0], static_cast<unsigned long>(eOut.length())))
                        r = SC_E_NO_MEMORY;
                    readBack = !haveN || !haveE;
                }
            }
            if (r >= 0 && readBack) {
                r = SC_E_INVALID_FILE_TYPE;
                if ((ci.rsaCaps & CAP_PUB_FROM_PRIVATE) != 0) {
                    r = pPrivatePart->SelectFileByPath(prvAbs.GetIds(), prvAbs.GetLength(), &tracker, nullptr);
                    if (r >= 0)
                        r = pPrivatePart->ReadPublicKeyInfo(n, e);
                }
                if (r == SC_E_INVALID_FILE_TYPE && pPublicPart != nullptr && pubFileAccepted) {
                    r = card->SelectFileById(pubFid, nullptr);
                    if (r >= 0)
                        r = pPublicPart->ReadPublicKeyInfo(n, e);
                }
                if (r >= 0)
                    readBack = false;
            }
            if (r >= 0 && created.publicFile && pubOtherDir) {
                r = pPrivatePart->ChangeDirByPath(prvIds, prvDirCount, &tracker, nullptr);
                if (r >= 0)
                    r = card->DeleteFileById(pubFid);
                if (r >= 0)
                    created.publicFile = false;
            }
            if (r != SC_E_ACCESS_DENIED || round == 1)
                break;
            const long v = pPrivatePart->VerifyAfterDenial(&tracker);
            if (v < 0)
                break;
        }
        result = r;
        if (result >= 0) {
            finishPrivate(pPrivatePart, n, e);
            if (pPublicPart != nullptr) {
                RSAPublicKey& pv = pPublicPart->GetKeyValue();
                if (!pv.build(n, e)) {
                    result = SC_E_NO_MEMORY;
                } else {
                    pPublicPart->SetLocal(true);
                    const bool native = (pubFileAccepted && !pubOtherDir) ||
                                        (ci.rsaCaps & (CAP_GEN_PUB_NATIVE | CAP_GEN_PUB_NATIVE2)) != 0;
                    pPublicPart->SetKeyFormat(native ? KEY_FORMAT_NATIVE : SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
                    if (pubFileAccepted && !pubOtherDir) {
                        pPublicPart->m_stateFlags |= STATE_IN_STEP | STATE_READ_ATTEMPTED;
                        pPublicPart->m_lastReadResult = 0;
                    } else {
                        pPublicPart->m_stateFlags |= STATE_IN_STEP | STATE_CHANGED;
                        result = pPublicPart->CreateRsaKeyFile(nullptr, 0, nullptr, 0);
                        if (result == SC_E_INVALID_FILE_TYPE && pPublicPart->IsNative()) {
                            pPublicPart->SetKeyFormat(SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
                            result = pPublicPart->CreateRsaKeyFile(nullptr, 0, nullptr, 0);
                        }
                        pPublicPart->SetLocal(true);
                    }
                }
            }
        }
        if (result < 0) {
            // Only what this call created is removed.
            SCPath cleanup;
            if (pPrivatePart->ChangeDirByPath(prvIds, prvDirCount, &cleanup, nullptr) >= 0) {
                if (created.publicFile)
                    card->DeleteFileById(pubFid);
                if (created.privateKey) {
                    if (prvFid != 0)
                        card->DeleteFileById(prvFid);
                    else if (prvRef != NO_KEY_REFERENCE)
                        card->DeleteKeyById(prvRef, 110);
                }
                if (created.dir && card->ChangeDirUp(nullptr) >= 0)
                    card->DeleteDir(prvIds[prvDirCount - 1]);
            }
            pPrivatePart->GetKeyValue().clean();
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return result;
}

long SCPkcs15RsaKeyObject::GenerateRsaKeyPair_IAS(SCPkcs15PrivateRsaKeyObject* pPrivatePart,
                                                  SCPkcs15PublicRsaKeyObject* pPublicPart, unsigned int modulusBits,
                                                  const unsigned char* exponent, unsigned int exponentLength,
                                                  unsigned int usage)
{
    ZIRIZ_ASSERT(pPrivatePart);
    ZIRIZ_ASSERT(pPrivatePart->m_pCard);
    SCCard* card = pPrivatePart->m_pCard;
    const unsigned char ref = pPrivatePart->m_keyReference;
    if (ref == 0 || ref == NO_KEY_REFERENCE)
        return SC_E_BAD_USAGE;
    static const unsigned char kF4[3] = {0x01, 0x00, 0x01};
    if (exponent == nullptr || exponentLength == 0) {
        exponent = kF4;
        exponentLength = 3;
    }
    const int exponentBits = exponent == kF4 ? 17 : static_cast<int>(8 * exponentLength);
    SCPath prvPath, pubPath;
    try {
        if (!pPrivatePart->GetAbsolutePath(prvPath))
            return SC_E_NO_MEMORY;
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
    SCPath parent;
    if (!parent.Set(prvPath) || (prvPath.IsAidValid() && !parent.SetAid(prvPath.GetAid(), prvPath.GetAidLength())))
        return SC_E_NO_MEMORY;
    if (!prvPath.IsEmpty())
        parent.Set(prvPath.GetIds(), static_cast<unsigned short>(prvPath.GetLength() - 1));
    const unsigned short keyId = prvPath.IsEmpty() ? 0 : prvPath.GetIds()[prvPath.GetLength() - 1];
    bool created = false, generated = false;
    ASNinteger n, e;
    long r = 0;
    try {
        SCTransactionGuard guard(*card, true);
        for (int round = 0; round < 2; ++round) {
            SCPath tracker;
            r = pPrivatePart->ChangeDirByPath(prvPath, &tracker, nullptr);
            if (r == SC_E_FILE_NOT_FOUND) {
                if (prvPath.IsEmpty()) {
                    r = SC_E_PKCS15_UNSUPPORTED_PROFILE;
                    break;
                }
                r = pPrivatePart->ChangeDirByPath(parent, &tracker, nullptr);
            }
            if (r >= 0 && !created) {
                auto create = [&]() {
                    return card->CreateKeyFile(110, static_cast<int>(modulusBits), exponentBits, keyId,
                                               pPrivatePart->m_creationLifeStatus, static_cast<unsigned short>(usage),
                                               pPrivatePart->m_creationAccessTemplate,
                                               pPrivatePart->m_creationSecurityInfo, ref, nullptr);
                };
                r = create();
                if (r == SC_E_ALREADY_EXISTS || r == kAlreadyExistsSw) {
                    // An existing key with this reference is replaced.
                    r = card->DeleteKeyById(ref, 110);
                    if (r >= 0)
                        r = create();
                }
                if (r >= 0)
                    created = true;
            }
            if (r >= 0 && !generated) {
                MemFile nOut(static_cast<long>((modulusBits + 7) / 8), 1), eOut(static_cast<long>(exponentLength), 1);
                r = card->RsaGeneratePublicKeyPair(static_cast<int>(modulusBits), 0, 0, ref, ref, exponentBits,
                                                   exponent, &nOut, &eOut);
                if (r >= 0)
                    generated = true;
            }
            if (r >= 0) {
                r = pPrivatePart->ChangeDirByPath(parent, &tracker, nullptr);
                if (r >= 0)
                    r = pPrivatePart->ReadPublicKeyInfo(n, e);
            }
            if (r != SC_E_ACCESS_DENIED || round == 1)
                break;
            if (pPrivatePart->VerifyAfterDenial(&tracker) < 0)
                break;
        }
        if (r >= 0) {
            finishPrivate(pPrivatePart, n, e);
            if (pPublicPart != nullptr) {
                if (!pPublicPart->GetKeyValue().build(n, e)) {
                    r = SC_E_NO_MEMORY;
                } else {
                    pPublicPart->SetLocal(true);
                    pPublicPart->SetKeyFormat(SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
                    pPublicPart->m_stateFlags |= STATE_IN_STEP | STATE_CHANGED;
                    r = pPublicPart->CreateRsaKeyFile(nullptr, 0, nullptr, 0);
                    pPublicPart->SetLocal(true);
                }
            }
        }
        if (r < 0 && created) {
            card->DeleteKeyById(ref, 110);
            pPrivatePart->GetKeyValue().clean();
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return r;
}
