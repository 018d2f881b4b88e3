// RSAES-PKCS1-v1_5: random nonzero padding, and a decryption whose padding
// check runs in constant time and fails with one and the same exception.
#include <cstring>

#include "LvException.h"
#include "LvRbg.h"
#include "lvnumbers/lvctcheck.h"
#include "lvrsacipher.h"

namespace lvrsa_detail {
void rawDecrypt(const LvRsaPrivateKey* key, const LvOctet* c, unsigned int cLen, unsigned int outMax,
                LvOctMem& out);
unsigned int rawEncrypt(const LvRsaPublicKey* key, const LvOctet* m, unsigned int mLen, LvOctet* c,
                        unsigned int cMax);

// All ones when x is zero, else zero; without branches.
unsigned int ctIsZero(unsigned int x) { return 0u - (((x | (0u - x)) >> 31) ^ 1u); }
unsigned int ctEq(unsigned int a, unsigned int b) { return ctIsZero(a ^ b); }
// All ones when a >= b (both below 2^31).
unsigned int ctGe(unsigned int a, unsigned int b) { return 0u - (((a - b) >> 31) ^ 1u); }
unsigned int ctSelect(unsigned int mask, unsigned int a, unsigned int b) { return (mask & a) | (~mask & b); }
}  // namespace lvrsa_detail

using namespace lvrsa_detail;

LvRsaCipherPkcsV15::LvRsaCipherPkcsV15(LvRbg* r) : rbg(r) {}
LvRsaCipherPkcsV15::~LvRsaCipherPkcsV15() { rbg = nullptr; }

unsigned int LvRsaCipherPkcsV15::getMaxPlainTextOctets() const {
    const unsigned int k = requireKeyOctets();
    return k > 11 ? k - 11 : 0;
}

unsigned int LvRsaCipherPkcsV15::encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen,
                                                  const LvOctet*, unsigned int, LvOctet* cipherText,
                                                  unsigned int cipherTextLen) const {
    #undef FN
#define FN "virtual unsigned int LvRsaCipherPkcsV15::encryptWithLabel(const LvOctet*, unsigned int, const LvOctet*, unsigned int, LvOctet*, unsigned int) const"
    const unsigned int k = keyOctets();
    if ((unsigned long)k < (unsigned long)plainTextLen + 11)
        LV_THROW(LvMessageToLongException, "Message you are tryiung encrypt is too long.", FN);
    if (!rbg) LV_THROW(LvNotInitException, "There is no random bit generator.", FN);
    LvOctMem block(k - 1);
    block[0u] = 0x02;
    const unsigned int psLen = k - plainTextLen - 3;
    for (unsigned int i = 0; i < psLen; ++i) {
        LvOctet o = rbg->getOctet();
        // A generator that never gives a nonzero octet is broken.
        for (int tries = 0; o == 0; ++tries) {
            if (tries == 4096) LV_THROW(LvInternalErrorException, "Random generator gives only zero octets.", FN);
            o = rbg->getOctet();
        }
        block[1 + i] = o;
    }
    block[1 + psLen] = 0x00;
    if (plainTextLen) std::memcpy((LvOctet*)block + 2 + psLen, plainText, plainTextLen);
    return rawEncrypt(publicKey, block, k - 1, cipherText, cipherTextLen);
}

unsigned int LvRsaCipherPkcsV15::decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                                         unsigned int plainTextLen) const {
    #undef FN
#define FN "virtual unsigned int LvRsaCipherPkcsV15::decrypt(const LvOctet*, unsigned int, LvOctet*, unsigned int) const"
    LvOctMem b;
    const unsigned int kKey = privateKey ? privateKey->getKeyOctets() : 0;
    rawDecrypt(privateKey, cipherText, cipherTextLen, kKey, b);
    const unsigned int k = b.count();
    if (k < 11) LV_THROW(LvWrongSyntaxException, "Wrong padding syntax of decrypted message.", FN);

    unsigned int good = ctIsZero(b[0u]) & ctEq(b[1u], 0x02);
    unsigned int found = 0, zeroIndex = 0;
    for (unsigned int i = 2; i < k; ++i) {
        const unsigned int isZero = ctIsZero(b[i]);
        zeroIndex = ctSelect(~found & isZero, i, zeroIndex);
        found |= isZero;
    }
    good &= found;
    good &= ctGe(zeroIndex, 10);  // at least eight nonzero padding octets
    // This call answers the verdict and the message's length: from here they
    // are public (the implicit rejection of a key transport or a premaster
    // takes lvRsaPkcs1UnpadOrFallback on the k octets instead).
    LV_CT_PUBLIC(&good, sizeof good);
    LV_CT_PUBLIC(&zeroIndex, sizeof zeroIndex);
    if (!good) LV_THROW(LvWrongSyntaxException, "Wrong padding syntax of decrypted message.", FN);
    const unsigned int mLen = k - zeroIndex - 1;
    if (mLen > plainTextLen) LV_THROW(LvArgumentRangeException, "Buffer for plain text is too short.", FN);
    if (mLen) std::memcpy(plainText, (const LvOctet*)b + zeroIndex + 1, mLen);
    return mLen;
}
