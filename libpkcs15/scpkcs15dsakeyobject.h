// The DSA-family card-side keys (DSA, Diffie-Hellman, KEA, and EC keys held
// as values): their domain parameters and key value, read from a key file
// holding the DER of the value alone. Such keys are read and held only: the
// module does not create, import or generate them.
#ifndef LIBPKCS15_SCPKCS15DSAKEYOBJECT_H
#define LIBPKCS15_SCPKCS15DSAKEYOBJECT_H

#include <memory>

#include "libfmtasn/libasn/asnbase.h"
#include "libfmtasn/libasn/asnint.h"

class DSASignature;
class LvRbg;
#include "scpkcs15keyobject.h"

class SCPkcs15DsaKeyObject : public SCPkcs15KeyObject {
public:
    SCPkcs15DsaKeyObject(SCCard* card, KeyType type);
    ~SCPkcs15DsaKeyObject() override;

    long ReadFromFile(bool force) override;
    long RemoveFile() override;
    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;
    void Clean(bool full) override;
    // The card never reveals these keys.
    long ReadNativeKey() override;
    virtual bool SetKeyType(KeyType type);
    virtual bool SetKeyParameters(const ASNobject* parameters);
    virtual bool SetKeyValue(const ASNobject* value);

    const ASNobject* GetKeyValue() const { return m_value.get(); }
    bool GetKeyValue(ASNobject& out) const;
    const ASNobject* GetKeyParameters() const { return m_parameters.get(); }
    bool GetKeyParameters(ASNobject& out) const;
    const ASNobject* GetEcKeyParameters() const;
    const ASNobject* GetDsaKeyParameters() const;

    // A signature of a hash in software with the private value x, for EC
    // (type 1, r and s of ECDSA) and DSA (type 2) keys; the caller's
    // generator gives the nonce.
    static long SignHash(KeyType type, const ASNinteger& privateValue, const ASNobject& parameters,
                         const unsigned char* hash, unsigned int hashLength, DSASignature& signature, LvRbg& rng);
    // 0 when the signature verifies, SC_E_PKCS15_DIFFERENT when it does not.
    static long VerifyHash(KeyType type, const ASNobject& publicValue, const ASNobject& parameters,
                           const unsigned char* hash, unsigned int hashLength, const DSASignature& signature);
    static long GenerateKeyPair() { return SC_E_UNSUPPORTED_FEATURE; }
    static long CreateKeyFile() { return SC_E_UNSUPPORTED_FEATURE; }

protected:
    // A new, empty holder for the key value of this class and key type.
    virtual std::unique_ptr<ASNobject> MakeValue() const;
    bool ResetKeyType(KeyType type);

    std::unique_ptr<ASNobject> m_parameters;
    std::unique_ptr<ASNobject> m_value;

private:
    long readOnce(const SCPath& abs, SCPath& tracker);
};

class SCPkcs15PrivateDsaKeyObject : public SCPkcs15DsaKeyObject {
public:
    SCPkcs15PrivateDsaKeyObject(SCCard* card, KeyType type, const ASNobject* parameters);
    ~SCPkcs15PrivateDsaKeyObject() override;
    bool SetKeyType(KeyType type) override;
    bool SetKeyValue(const ASNobject* value) override;

protected:
    std::unique_ptr<ASNobject> MakeValue() const override;
};

class SCPkcs15PublicDsaKeyObject : public SCPkcs15DsaKeyObject {
public:
    SCPkcs15PublicDsaKeyObject(SCCard* card, KeyType type, const ASNobject* parameters);
    ~SCPkcs15PublicDsaKeyObject() override;
    bool SetKeyType(KeyType type) override;
    bool SetKeyValue(const ASNobject* value) override;

protected:
    std::unique_ptr<ASNobject> MakeValue() const override;
};

#endif
