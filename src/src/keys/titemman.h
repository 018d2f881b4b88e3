// PKCS11TokenItemManager: what the key manager knows of one token of the
// profile's PKCS#11 module while it chooses the signing and decryption token:
// where it is, what it is called, whether it has a PIN pad, and the keys and
// certificates found on it.
#ifndef SRC_SRC_TITEMMAN_H
#define SRC_SRC_TITEMMAN_H

#include <memory>
#include <utility>
#include <vector>

#include "pkcs11.h"
#include "signcert.h"

// One object read from a token: its handle, CKA_ID and (for certificates)
// CKA_VALUE.
struct PKCS11ObjAttributes {
    CK_OBJECT_HANDLE handle = 0;
    std::vector<unsigned char> id;
    std::vector<unsigned char> value;
};

// Which list of keys a question is about: 0 signing, 1 decryption.
enum TypeOfCert : int { TOC_SIGN = 0, TOC_ENC = 1 };

using KeyIdAndCert = std::pair<std::vector<unsigned char>, std::shared_ptr<SignedCertificate>>;

class PKCS11TokenItemManager {
public:
    PKCS11TokenItemManager();
    PKCS11TokenItemManager(const PKCS11TokenItemManager& other) = default;
    PKCS11TokenItemManager& operator=(const PKCS11TokenItemManager& other) = default;
    ~PKCS11TokenItemManager() = default;

    // Whether the chosen list has an entry with this key identifier (with an
    // empty one: an entry without identifier).
    bool idIsInKeyIdAndCertsList(TypeOfCert which, const std::vector<unsigned char>& id) const;
    // The entries of the chosen list whose certificate is not a self-signed
    // CA certificate.
    int getCountOfCerts(TypeOfCert which) const;

    const std::vector<KeyIdAndCert>& list(TypeOfCert which) const
    {
        return which == TOC_SIGN ? signKeysCerts : encKeysCerts;
    }

    unsigned char certObjectsRead = 0;
    unsigned char publicKeysRead = 0;
    unsigned char hasSignMatch = 0;
    unsigned char hasEncMatch = 0;
    unsigned char signCertsFilled = 0;
    unsigned char encCertsFilled = 0;
    unsigned char reserved[3] = {};
    // Label (32 characters) and serial number (16 characters), not terminated.
    char description[48] = {};
    char label[32] = {};
    char slotDescription[64] = {};
    int slotIndex = -1;
    std::vector<KeyIdAndCert> signKeysCerts;
    std::vector<KeyIdAndCert> encKeysCerts;
    unsigned char protectedAuthPath = 0;
    std::vector<PKCS11ObjAttributes> certObjects;
    std::vector<PKCS11ObjAttributes> publicKeyObjects;
};

// A CA certificate whose signature verifies with its own key.
bool isSelfSignedCaCert(const SignedCertificate& cert);

#endif
