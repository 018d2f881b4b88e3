// The RSA private key on the card: signing and decryption by the card, the
// software fallback for keys kept as files, the two key-file layouts, and
// the private key built on the card from given components.
#ifndef LIBPKCS15_SCPKCS15RSAPRVKEYOBJECT_H
#define LIBPKCS15_SCPKCS15RSAPRVKEYOBJECT_H

#include <functional>

#include "asnpkcs15privatekeytype.h"
#include "asnpkcs15rsaprivatekeyobject.h"
#include "scpkcs15rsakeyobject.h"

class SCPkcs15PrivateRsaKeyObject : public SCPkcs15RsaKeyObject {
public:
    // File layouts of the private key.
    static constexpr KeyFormat KEY_FORMAT_PKCS15 = static_cast<KeyFormat>(1);
    static constexpr KeyFormat KEY_FORMAT_PKCS1 = static_cast<KeyFormat>(2);

    explicit SCPkcs15PrivateRsaKeyObject(SCCard* card);
    ~SCPkcs15PrivateRsaKeyObject() override;

    long GetFileSize() override;
    long RemoveFile() override;
    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;
    void Clean(bool full) override;
    long ReadNativeKey() override;

    void SetPrivateKeyEntry(ASNPkcs15PrivateKeyType* entry) { m_pEntry = entry; }
    ASNPkcs15PrivateKeyType* GetPrivateKeyEntry() const { return m_pEntry; }
    const ASNPkcs15RSAPrivateKeyObject& GetKeyValue() const { return m_keyValue; }
    ASNPkcs15RSAPrivateKeyObject& GetKeyValue() { return m_keyValue; }

    // ---- on the card, with the software fallback ----
    // The handle-addressed forms of the base stay visible beside these.
    using SCPkcs15PathObjectInfo::RsaDecrypt;
    using SCPkcs15PathObjectInfo::RsaSign;
    // A null `out` asks for the signature length.
    long RsaSign(SCRsaSignType type, SCHashAlgo hash, const unsigned char* data, unsigned int dataLen,
                 unsigned char* out, unsigned int* outLen);
    long RsaDecrypt(SCRsaDecryptType type, const unsigned char* data, unsigned int dataLen, unsigned char* out,
                    unsigned int* outLen);

    // ---- in software ----
    static long RsaSoftSign(const ASNPkcs15RSAPrivateKeyObject& key, SCRsaSignType type, SCHashAlgo hash,
                            const unsigned char* data, unsigned int dataLen, unsigned char* out,
                            unsigned int* outputLen);
    long RsaSoftSign(SCRsaSignType type, SCHashAlgo hash, const unsigned char* data, unsigned int dataLen,
                     unsigned char* out, unsigned int* outputLen);
    static long RsaSoftDecrypt(const ASNPkcs15RSAPrivateKeyObject& key, SCRsaDecryptType type,
                               const unsigned char* data, unsigned int dataLen, unsigned char* out,
                               unsigned int* outputLen);
    long RsaSoftDecrypt(SCRsaDecryptType type, const unsigned char* data, unsigned int dataLen, unsigned char* out,
                        unsigned int* outputLen);
    // The private primitive over a block of the modulus's length: always the
    // blinded operation with its result checked against the public key.
    static long RsaPrvTransform(const ASNPkcs15RSAPrivateKeyObject& key, const unsigned char* in, unsigned char* out);

    // ---- checking what an unreliable reader delivered ----
    // One card or software operation into the caller's buffer.
    using SignOnce = std::function<long(unsigned char* out, unsigned int* outLen)>;
    // The key's modulus and public exponent.
    using PublicPart = std::function<long(ASNinteger& modulus, ASNinteger& exponent)>;
    // The key's userConsent: 0 with the value, SC_E_PKCS15_ATTR_NOT_FOUND when
    // absent, another error when it cannot be read as an integer.
    using UserConsent = std::function<long(unsigned long long& value)>;
    // Signs until a signature verifies with the public part: a result marked
    // unreliable is checked, and a key that asks for the user's consent on
    // every use is asked up to five times. Stops at the first good signature.
    static long SignChecked(const SignOnce& sign, const PublicPart& publicPart, const UserConsent& consent,
                            SCRsaSignType type, SCHashAlgo hash, const unsigned char* data, unsigned int dataLen,
                            unsigned char* out, unsigned int* outLen);
    // The same for decryption: a raw result marked unreliable is checked by
    // encrypting it again; a key without userConsent is asked up to five times.
    static long DecryptChecked(const SignOnce& decrypt, const PublicPart& publicPart, const UserConsent& consent,
                               SCRsaDecryptType type, const unsigned char* data, unsigned int dataLen,
                               unsigned char* out, unsigned int* outLen);

    // ---- creation on the card ----
    // The key from big-endian components (modulus, private exponent, public
    // exponent, then the CRT values): imported into the card, or into a new
    // key file. A failure leaves no key that this call created.
    long CreateRsaKeyFile(unsigned int usage, const unsigned char* n, unsigned int nLen, const unsigned char* d,
                          unsigned int dLen, const unsigned char* e, unsigned int eLen, const unsigned char* p,
                          unsigned int pLen, const unsigned char* q, unsigned int qLen, const unsigned char* dP,
                          unsigned int dPLen, const unsigned char* dQ, unsigned int dQLen, const unsigned char* qInv,
                          unsigned int qInvLen);

private:
    // The modulus length in bytes: the directory entry's, else the loaded key's.
    long ModulusLength(bool significant, unsigned int& length);
    // The PIN verification before a signature or decryption.
    long VerifyBeforeUse(SCPath* tracker);
    long SelectAndPrepare(const KeyPlace& place, SCPath& tracker, const SCCardInfo_t& info);
    // The checks and look-ups a signature and a decryption share: the card,
    // the lengths, the card's information, where the key lies and its modulus
    // length (significant octets or as stored).
    long PrepareOperation(bool significant, unsigned int dataLen, const unsigned int* outLen, SCCardInfo_t& info,
                          KeyPlace& place, unsigned int& modulusLength);
    long SoftwareKeyReady();
    long Pkcs1Retries(const KeyPlace& place, int cardType, SCHashAlgo hash, const unsigned char* data,
                      unsigned int dataLen, unsigned int modulusLength, unsigned char* out, unsigned short* outLen);
    bool Unreliable(unsigned int length) const;

    ASNPkcs15RSAPrivateKeyObject m_keyValue;
    ASNPkcs15PrivateKeyType* m_pEntry;
};

#endif
