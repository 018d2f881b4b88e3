// Encryption and key-agreement scheme bases.
#include "LvException.h"
#include "lvasymbase.h"

LvAsymCipher::~LvAsymCipher() {}

unsigned int LvAsymCipher::encrypt(const LvOctet* plainText, unsigned int plainTextLen, LvOctet* cipherText,
                                   unsigned int cipherTextLen) const {
    return encryptWithLabel(plainText, plainTextLen, nullptr, 0, cipherText, cipherTextLen);
}

LvAsymSecret::~LvAsymSecret() {}

unsigned int LvAsymSecret::getSecretOctets() const { return secret.count(); }

unsigned int LvAsymSecret::getSecret(LvOctet* out, unsigned int outLen) const {
    const unsigned int n = secret.count();
    if (n == 0)
        LV_THROW(LvNotInitException, "secret has not been generated",
                 "virtual unsigned int LvAsymSecret::getSecret(LvOctet*, unsigned int) const");
    if (outLen < n)
        LV_THROW(LvArgumentRangeException, "secret array is too little",
                 "virtual unsigned int LvAsymSecret::getSecret(LvOctet*, unsigned int) const");
    for (unsigned int i = 0; i < n; ++i) out[i] = secret[i];
    return n;
}
