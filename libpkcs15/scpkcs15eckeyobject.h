// The EC card-side keys: native keys of the IAS-ECC card, addressed by key
// reference, that sign (ECDSA) and derive shared secrets (ECDH) on the
// card. They have no key file of their own.
#ifndef LIBPKCS15_SCPKCS15ECKEYOBJECT_H
#define LIBPKCS15_SCPKCS15ECKEYOBJECT_H

#include <memory>

#include "asnpkcs15privatekeytype.h"
#include "libfmtasn/libx509/ecprvkey.h"
#include "libfmtasn/libx509/ecpubkey.h"
#include "scpkcs15keyobject.h"

class SCPkcs15PrivateEcKeyObject;
class SCPkcs15PublicEcKeyObject;

class SCPkcs15EcKeyObject : public SCPkcs15KeyObject {
public:
    explicit SCPkcs15EcKeyObject(SCCard* card);
    ~SCPkcs15EcKeyObject() override;

    // No file reading or writing for these keys.
    long ReadFromFile(bool force) override;
    long ReadObjects(GenericFile* file, unsigned int size) override;
    long WriteObjects(GenericFile* file) const override;
    long ReadNativeKey() override;
    void Clean(bool full) override;
    virtual bool SetKeyValue(const ASNobject* value);

    const ASNobject* GetKeyValue() const { return m_value.get(); }
    bool GetKeyValue(ASNobject& out) const;

    // Has the IAS-ECC card generate a key pair on the curve under the
    // private part's key reference; the public point is read back.
    static long GenerateEcKeyPair_IAS(SCPkcs15PrivateEcKeyObject* pPrivatePart, SCPkcs15PublicEcKeyObject* pPublicPart,
                                      ECDomainParameters* curve, unsigned int unused);

protected:
    std::unique_ptr<ASNobject> m_value;
};

class SCPkcs15PrivateEcKeyObject : public SCPkcs15EcKeyObject {
public:
    explicit SCPkcs15PrivateEcKeyObject(SCCard* card);
    ~SCPkcs15PrivateEcKeyObject() override;

    long GetFileSize() override;
    long RemoveFile() override;
    void ClearObjects() override;
    void Clean(bool full) override;

    void SetPrivateKeyEntry(ASNPkcs15PrivateKeyType* entry) { m_pEntry = entry; }
    ASNPkcs15PrivateKeyType* GetPrivateKeyEntry() const { return m_pEntry; }
    ECDomainParameters* getECDomainParameters() const;

    // The handle-addressed forms of the base stay visible beside these.
    using SCPkcs15PathObjectInfo::EcDecrypt;
    using SCPkcs15PathObjectInfo::EcSign;
    // ECDSA on the card; a null `out` asks for the length of r || s.
    long EcSign(SCHashAlgo hash, const unsigned char* data, unsigned int dataLen, unsigned char* out,
                unsigned int* outLen);
    // The ECDH shared secret of this key and the peer's public value.
    long EcDecrypt(const unsigned char* data, unsigned int dataLen, unsigned char* out, unsigned int* outLen);
    // Writes the given key onto the IAS-ECC card under this key's reference:
    // the named curve (the OID's contents), the scalar and its public point.
    long ImportEcKey_IAS(const unsigned char* curveOid, unsigned short oidLength, const unsigned char* d,
                         unsigned int dLength, const unsigned char* point, unsigned int pointLength);

private:
    long prepare(SCPath& abs);

    ECPrivateKey m_key;
    ASNPkcs15PrivateKeyType* m_pEntry;
};

class SCPkcs15PublicEcKeyObject : public SCPkcs15EcKeyObject {
public:
    explicit SCPkcs15PublicEcKeyObject(SCCard* card);
    ~SCPkcs15PublicEcKeyObject() override;
    void ClearObjects() override;
    void Clean(bool full) override;

    void SetPublicKeyEntry(void* entry) { m_pEntry = entry; }
    const ECPublicKey& GetPublicKey() const { return m_key; }
    ECPublicKey& GetPublicKey() { return m_key; }

private:
    ECPublicKey m_key;
    void* m_pEntry;
};

#endif
