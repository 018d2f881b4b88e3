// The RSA card-side key: reading a key file or the public part of a native
// key, and the public-key RSA primitives that check what a card produced.
#ifndef LIBPKCS15_SCPKCS15RSAKEYOBJECT_H
#define LIBPKCS15_SCPKCS15RSAKEYOBJECT_H

#include "libfmtasn/libasn/asnint.h"
#include "scpkcs15keyobject.h"

// RSA operation kinds beside the named values of the card library: 1 is raw RSA.
constexpr SCRsaSignType SC_RSA_SIGN_RAW = static_cast<SCRsaSignType>(1);
constexpr SCRsaDecryptType SC_RSA_DECRYPT_RAW = static_cast<SCRsaDecryptType>(1);
constexpr SCRsaVerifyType SC_RSA_VERIFY_RAW = static_cast<SCRsaVerifyType>(1);
constexpr SCRsaEncryptType SC_RSA_ENCRYPT_RAW = static_cast<SCRsaEncryptType>(1);

class SCPkcs15PrivateRsaKeyObject;
class SCPkcs15PublicRsaKeyObject;

class SCPkcs15RsaKeyObject : public SCPkcs15KeyObject {
public:
    explicit SCPkcs15RsaKeyObject(SCCard* card);
    ~SCPkcs15RsaKeyObject() override;

    long ReadFromFile(bool force) override;
    void Clean(bool full) override;

    // The public part of the native key with this object's key reference.
    long ReadPublicKeyInfo(ASNinteger& modulus, ASNinteger& exponent);

    // out = in^exponent mod modulus, both of the modulus's significant length.
    // Input not below the modulus is refused (SC_E_INVALID_DATA_VALUE).
    static long RsaTransform(const ASNinteger& modulus, const ASNinteger& exponent, const unsigned char* in,
                             unsigned char* out, bool unused = false);
    // Not provided: always SC_E_PKCS15_KEY_UNSUPPORTED (the private
    // operation goes through the blinded key of the certificate library).
    static long RsaCrtTransform(const ASNinteger& p, const ASNinteger& q, const ASNinteger& dP, const ASNinteger& dQ,
                                const ASNinteger& qInv, const unsigned char* in, unsigned char* out);
    // Recovers what a signature of the modulus's length carries; the length.
    static long RsaVerifyRecover(SCRsaVerifyType type, SCHashAlgo hash, const ASNinteger& modulus,
                                 const ASNinteger& exponent, const unsigned char* signature, unsigned char* out);
    static long RsaVerify(SCRsaVerifyType type, SCHashAlgo hash, const ASNinteger& modulus, const ASNinteger& exponent,
                          const unsigned char* signature, const unsigned char* data, unsigned int dataLen);
    static long RsaEncrypt(SCRsaEncryptType type, const ASNinteger& modulus, const ASNinteger& exponent,
                           const unsigned char* data, unsigned int dataLen, const unsigned char* padding,
                           unsigned char* out);

    // Has the card generate a key pair into the private part (and the public
    // part, when given); both end up loaded and local. A failure leaves no
    // key or file that this call created.
    static long GenerateRsaKeyPair(SCPkcs15PrivateRsaKeyObject* pPrivatePart, SCPkcs15PublicRsaKeyObject* pPublicPart,
                                   unsigned int modulusBits, const unsigned char* exponent,
                                   unsigned int exponentLength, unsigned int usage);
    static long GenerateRsaKeyPair_IAS(SCPkcs15PrivateRsaKeyObject* pPrivatePart,
                                       SCPkcs15PublicRsaKeyObject* pPublicPart, unsigned int modulusBits,
                                       const unsigned char* exponent, unsigned int exponentLength,
                                       unsigned int usage);

    // Significant octets of a big-endian integer value.
    static unsigned int SignificantLength(const ASNinteger& value);

protected:
    // The key's directory and file identifier as the card addresses it.
    struct KeyPlace {
        SCPath abs;
        unsigned short dirCount = 0;
        const unsigned short* fid = nullptr;
        unsigned short fidGiven = 0;
    };
    long TakeKeyPlace(std::uint32_t caps, KeyPlace& place);

private:
    long readOnce(const SCPath& abs, SCPath& tracker);
};

#endif
