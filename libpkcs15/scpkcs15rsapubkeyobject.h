// The RSA public key on the card: a key file in one of the three forms of
// the PKCS#15 RSA public-key choice, or a native key whose public part the
// card reveals.
#ifndef LIBPKCS15_SCPKCS15RSAPUBKEYOBJECT_H
#define LIBPKCS15_SCPKCS15RSAPUBKEYOBJECT_H

#include "libfmtasn/libx509/rsapukey.h"
#include "scpkcs15rsakeyobject.h"

class SCPkcs15PublicRsaKeyObject : public SCPkcs15RsaKeyObject {
public:
    // RSAPublicKey; SubjectPublicKeyInfo under an implicit [1]; the same
    // wrapped in an explicit [1].
    static constexpr KeyFormat KEY_FORMAT_RAW = static_cast<KeyFormat>(1);
    static constexpr KeyFormat KEY_FORMAT_SPKI_IMPLICIT = static_cast<KeyFormat>(3);
    static constexpr KeyFormat KEY_FORMAT_SPKI_EXPLICIT = static_cast<KeyFormat>(4);

    explicit SCPkcs15PublicRsaKeyObject(SCCard* card);
    ~SCPkcs15PublicRsaKeyObject() override;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;
    void Clean(bool full) override;
    long ReadNativeKey() override;

    const RSAPublicKey& GetKeyValue() const { return m_keyValue; }
    RSAPublicKey& GetKeyValue() { return m_keyValue; }
    void SetPublicKeyEntry(void* entry) { m_pEntry = entry; }
    void* GetPublicKeyEntry() const { return m_pEntry; }

    // Writes the key to the card, as a file or natively; with both values
    // null and both lengths 0 the object's own key is written.
    long CreateRsaKeyFile(const unsigned char* n, unsigned int nLen, const unsigned char* e, unsigned int eLen);

private:
    long importNative(const unsigned char* n, unsigned int nBits, const unsigned char* e, unsigned int eBits);

    RSAPublicKey m_keyValue;
    void* m_pEntry;
};

#endif
