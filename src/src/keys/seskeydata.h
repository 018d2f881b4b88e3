#pragma once
// SessionKeyData: one recipient's encrypted session key with its algorithms and
// key-agreement data, handed between the message engines and the key manager
// (KeyManager::encryptSesKey, KeyManager::decryptSesKey).
#include <cstdint>
#include <string>
#include <vector>

#include "LvHash.h"
#include "asnobjid.h"

class SharedInfo;

struct SessionKeyData {
    SessionKeyData() = default;
    SessionKeyData(const SessionKeyData&) = delete;
    SessionKeyData& operator=(const SessionKeyData&) = delete;
    // On the token path of key agreement the vector holds a derived secret.
    ~SessionKeyData();

    // The recipient's encrypted (wrapped or transported) session key.
    std::vector<unsigned char> encryptedKey;
    // The content cipher on opening; the key-wrap algorithm that chooses
    // between wrapping and handing out the derived key on key agreement.
    ASNobjectId contentAlgorithm;
    // Hash of the key derivation of a key-agreement recipient; 0 when none.
    LvHashAlgo kdfHash = static_cast<LvHashAlgo>(0);
    // The ECC-CMS-SharedInfo that feeds the derivation; not owned.
    const SharedInfo* sharedInfo = nullptr;
    // Derivation over Z: 0 Z itself, 1 MGF1, 2 the X9.63 KDF, 3 HKDF.
    std::int32_t kdfVariant = 0;
    // The recipient's curve, on which the ephemeral key is made.
    ASNobjectId curveOid;
    // The ephemeral public point made for the message: Base64 of the
    // uncompressed point, and the same octets as they are.
    std::string ephemeralKey;
    std::vector<unsigned char> ephemeralPoint;
};
