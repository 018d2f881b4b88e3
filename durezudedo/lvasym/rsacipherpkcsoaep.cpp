// RSAES-OAEP with a label: encoding with a random seed, and a decryption whose
// checks run in constant time and fail with one and the same exception.
#include <cstring>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvRbg.h"
#include "lvnumbers/lvctcheck.h"
#include "lvrsacipher.h"
#include "lvrsaprivateop.h"

namespace lvrsa_detail {
void rawDecrypt(const LvRsaPrivateKey* key, const LvOctet* c, unsigned int cLen, unsigned int outMax,
                LvOctMem& out);
unsigned int rawEncrypt(const LvRsaPublicKey* key, const LvOctet* m, unsigned int mLen, LvOctet* c,
                        unsigned int cMax);
// The results serve as whole-word masks, joined with & and ~ in decryptWithLabel, so true has to
// be all ones: with a plain 1, ~ would not give zero.
unsigned int ctIsZero(unsigned int x);
unsigned int ctEq(unsigned int a, unsigned int b);
unsigned int ctSelect(unsigned int mask, unsigned int a, unsigned int b);
}  // namespace lvrsa_detail

using namespace lvrsa_detail;

namespace {
// Any algo but LV_MGF_ALGO_MGF1 ignores mgfHash and gives MGF1 over SHA-256. The caller owns the
// object.
LvMgf* makeMgf(LvMgfAlgo algo, LvHashAlgo mgfHash) {
    return new LvMgf1(algo == LV_MGF_ALGO_MGF1 ? mgfHash : LV_HASH_DHF_ALGO_SHA256, 0);
}
}  // namespace

// Without a hash and a mask function both directions raise LvNotInitException; setHashAlgo and
// setMgfAlgo supply them.
LvRsaCipherPkcsOaep::LvRsaCipherPkcsOaep() : rbg(nullptr), hash(nullptr), hLen(0), mgf(nullptr) {}

// The generator is borrowed and must outlive its use here, while hash and mgf are owned and
// deleted by the destructor.
LvRsaCipherPkcsOaep::LvRsaCipherPkcsOaep(LvRbg* r, LvHashAlgo hashAlgo, LvMgfAlgo mgfAlgo, LvHashAlgo mgfHashAlgo)
    : rbg(r), hash(nullptr), hLen(0), mgf(nullptr) {
    hash = lvHashCreateObject(hashAlgo);
    hLen = hash->getHashOctets();
    mgf = makeMgf(mgfAlgo, mgfHashAlgo);
}

// Hash and mask function are cloned because each object deletes its own; the generator pointer is
// shared.
LvRsaCipherPkcsOaep::LvRsaCipherPkcsOaep(const LvRsaCipherPkcsOaep& o)
    : LvRsaCipher(), rbg(o.rbg), hash(o.hash ? o.hash->copyObject() : nullptr), hLen(o.hLen),
      mgf(o.mgf ? o.mgf->copyObject() : nullptr) {}

LvRsaCipherPkcsOaep& LvRsaCipherPkcsOaep::operator=(const LvRsaCipherPkcsOaep& o) {
    // Without this test, self-assignment would delete the very objects it is about to copy.
    if (this == &o) return *this;
    LvCryptoMech::operator=(o);
    publicKey = o.publicKey;
    privateKey = o.privateKey;
    rbg = o.rbg;
    hLen = o.hLen;
    delete hash;
    delete mgf;
    hash = o.hash ? o.hash->copyObject() : nullptr;
    mgf = o.mgf ? o.mgf->copyObject() : nullptr;
    return *this;
}

LvRsaCipherPkcsOaep::~LvRsaCipherPkcsOaep() {
    delete hash;
    delete mgf;
}

unsigned int LvRsaCipherPkcsOaep::setHashAlgo(LvHashAlgo algo) {
    // Created before the old hash is deleted, so an exception here leaves the previous hash and
    // hLen in place.
    LvHash* h = lvHashCreateObject(algo);
    delete hash;
    hash = h;
    hLen = hash->getHashOctets();
    return hLen;
}

void LvRsaCipherPkcsOaep::setMgfAlgo(LvMgfAlgo algo, LvHashAlgo mgfHashAlgo) {
    LvMgf* m = makeMgf(algo, mgfHashAlgo);
    delete mgf;
    mgf = m;
}

unsigned int LvRsaCipherPkcsOaep::getMaxPlainTextOctets() const {
    const unsigned int k = requireKeyOctets();
    // A 256-octet modulus with a 32-octet hash leaves 256 - 64 - 2 = 190 octets. The comparison
    // keeps a short modulus from wrapping the unsigned difference.
    return k > 2 * hLen + 2 ? k - 2 * hLen - 2 : 0;
}

void LvRsaCipherPkcsOaep::labelHash(const LvOctet* label, unsigned int labelLen, LvOctet* out) const {
    static const LvOctet empty = 0;
    // A null label counts as the empty one whatever labelLen says; the static octet gives process
    // a non-null pointer to read nothing from.
    hash->process(label ? label : &empty, label ? labelLen : 0);
    std::memcpy(out, (const LvOctet*)hash->getHashObject(), hLen);
}

unsigned int LvRsaCipherPkcsOaep::encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen,
                                                   const LvOctet* label, unsigned int labelLen, LvOctet* cipherText,
                                                   unsigned int cipherTextLen) const {
    #undef FN
#define FN "virtual unsigned int LvRsaCipherPkcsOaep::encryptWithLabel(const LvOctet*, unsigned int, const LvOctet*, unsigned int, LvOctet*, unsigned int) const"
    const unsigned int k = keyOctets();
    // Must come before psLen is computed, which would wrap below zero for a longer message.
    if ((unsigned long)k < (unsigned long)plainTextLen + 2ul * hLen + 2)
        LV_THROW(LvMessageToLongException, "Message is too long for such modulus.", FN);
    if (!rbg || !hash || !mgf)
        LV_THROW(LvNotInitException, "There is no random bit generator or no hash or no mask generation function.", FN);
    LvOctMem em(k - 1);  // maskedSeed || maskedDB; the leading zero octet is implied
    LvOctet* seed = em;
    LvOctet* db = seed + hLen;
    const unsigned int dbLen = k - hLen - 1;
    labelHash(label, labelLen, db);
    // With k = 256, hLen = 32 and a 100-octet message psLen is 90, and 32 + 90 + 1 + 100 fills the
    // 223 octets of db. It may be 0.
    const unsigned int psLen = k - plainTextLen - 2 * hLen - 2;
    std::memset(db + hLen, 0, psLen);
    db[hLen + psLen] = 0x01;
    if (plainTextLen) std::memcpy(db + hLen + psLen + 1, plainText, plainTextLen);
    for (unsigned int i = 0; i < hLen; ++i) seed[i] = rbg->getOctet();
    // The order matters: db is masked from the plain seed, then the seed from the masked db, and
    // decryption undoes the two in reverse.
    mgf->xorMask(db, dbLen, seed, hLen);
    mgf->xorMask(seed, hLen, db, dbLen);
    // Dropping the zero octet leaves the number unchanged, and k - 1 octets always stay below a
    // modulus of k octets.
    return rawEncrypt(publicKey, em, k - 1, cipherText, cipherTextLen);
}

unsigned int LvRsaCipherPkcsOaep::decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                                          unsigned int plainTextLen) const {
    return decryptWithLabel(cipherText, cipherTextLen, nullptr, 0, plainText, plainTextLen);
}

unsigned int LvRsaCipherPkcsOaep::decryptWithLabel(const LvOctet* cipherText, unsigned int cipherTextLen,
                                                   const LvOctet* label, unsigned int labelLen, LvOctet* plainText,
                                                   unsigned int plainTextLen) const {
    #undef FN
#define FN "unsigned int LvRsaCipherPkcsOaep::decryptWithLabel(const LvOctet*, unsigned int, const LvOctet*, unsigned int, LvOctet*, unsigned int) const"
    if (!hash || !mgf) LV_THROW(LvNotInitException, "There is no hash or no mask generation function.", FN);
    // Without a private key this is 0 and the size test is skipped, leaving rawDecrypt to raise
    // the exception.
    const unsigned int kKey = privateKey ? privateKey->getKeyOctets() : 0;
    if (privateKey && (unsigned long)kKey < 2ul * hLen + 2)
        LV_THROW(LvArgumentRangeException, "Modulus is too short to use this hash function.", FN);
    LvOctMem em;
    // Passing kKey as the limit keeps the caller's buffer size out of this step; it is compared
    // with the real message length at the end.
    rawDecrypt(privateKey, cipherText, cipherTextLen, kKey, em);
    const unsigned int k = em.count();
    LvOctet* seed = (LvOctet*)em + 1;
    LvOctet* db = seed + hLen;
    const unsigned int dbLen = k - hLen - 1;
    // The seed comes back first, as its mask is derived from db while that is still masked.
    mgf->xorMask(seed, hLen, db, dbLen);
    mgf->xorMask(db, dbLen, seed, hLen);
    LvOctMem lHash(hLen);
    labelHash(label, labelLen, lHash);

    // Failures are gathered in good rather than raised one by one, so a nonzero top octet, a wrong
    // label and a bad separator look the same.
    unsigned int good = ctIsZero(em[0u]);
    unsigned int diff = 0;
    for (unsigned int i = 0; i < hLen; ++i) diff |= (unsigned int)(db[i] ^ lHash[i]);
    good &= ctIsZero(diff);
    unsigned int found = 0, index = 0, value = 0;
    // Runs to the end of db wherever the separator lies. If db[32] to db[34] are zero and db[35]
    // is 1, first is set at i = 35 alone, giving index 35 and value 1; later octets no longer
    // count.
    for (unsigned int i = hLen; i < dbLen; ++i) {
        const unsigned int nonZero = ~ctIsZero(db[i]);
        const unsigned int first = ~found & nonZero;
        index = ctSelect(first, i, index);
        value = ctSelect(first, db[i], value);
        found |= nonZero;
    }
    // A tail of zeros alone leaves found at 0 and is refused, as is a first nonzero octet other
    // than 0x01.
    good &= found & ctEq(value, 0x01);
    // The verdict and the message's length are this call's answer.
    LV_CT_PUBLIC(&good, sizeof good);
    LV_CT_PUBLIC(&index, sizeof index);
    if (!good) LV_THROW(LvWrongSyntaxException, "Wrong padding syntax of decrypted message.", FN);
    // Cannot wrap, since index is below dbLen: index 35 of 223 gives 187 octets, and a separator
    // in the last place an empty message.
    const unsigned int mLen = dbLen - index - 1;
    if (mLen > plainTextLen) LV_THROW(LvArgumentRangeException, "Buffer for plain text is too short.", FN);
    if (mLen) std::memcpy(plainText, db + index + 1, mLen);
    return mLen;
}
