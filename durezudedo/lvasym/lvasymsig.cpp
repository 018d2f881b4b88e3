// Signature driver: hash selection, one-call and stepwise hashing, and the
// hand-over of the digest to the concrete scheme.
#include <cstring>

#include "LvException.h"
#include "LvHashFactory.h"
#include "lvasymbase.h"

LvAsymSig::LvAsymSig() : hashAlgo((LvHashAlgo)0), rememberedHashOctets(0), hash(nullptr), hashOctets(0) {}

LvAsymSig::LvAsymSig(const LvAsymSig& other)
    : LvAsymScheme(), hashAlgo(other.hashAlgo), rememberedHashOctets(other.rememberedHashOctets),
      hash(nullptr), hashOctets(0) {
    if (hashAlgo != 0) actualizeHash(hashAlgo, rememberedHashOctets);
}

LvAsymSig& LvAsymSig::operator=(const LvAsymSig& other) {
    if (this == &other) return *this;
    LvCryptoMech::operator=(other);
    hashAlgo = other.hashAlgo;
    rememberedHashOctets = other.rememberedHashOctets;
    if (hashAlgo != 0) {
        actualizeHash(hashAlgo, rememberedHashOctets);
    } else {
        delete hash;
        hash = nullptr;
        hashOctets = 0;
    }
    return *this;
}

LvAsymSig::~LvAsymSig() { delete hash; }

void LvAsymSig::setHashAlgo(LvHashAlgo algo) {
    hashAlgo = algo;
    actualizeHash(algo, 0);
    rememberedHashOctets = hashOctets;
}

LvHashAlgo LvAsymSig::getHashAlgo() const { return hashAlgo; }

void LvAsymSig::actualizeHash(LvHashAlgo algo, unsigned int digestLen) {
    if (hash && hash->getHashAlgo() != algo) {
        delete hash;
        hash = nullptr;
    }
    if (!hash) hash = lvHashCreateObject(algo);
    const unsigned int full = hash->getHashOctets();
    hashOctets = (digestLen == 0 || digestLen >= full) ? full : digestLen;
}

LvHash* LvAsymSig::requireHash() const {
    if (!hash)
        LV_THROW(LvNotInitException, "Hash function is not initialised.",
                 "LvHash* LvAsymSig::requireHash() const");
    return hash;
}

void LvAsymSig::signInit(LvHashAlgo algo) { longMsgHashInit(algo); }
void LvAsymSig::verifyInit(LvHashAlgo algo) { longMsgHashInit(algo); }
void LvAsymSig::signStep(const LvOctet* data, unsigned int len) { longMsgHashStep(data, len); }
void LvAsymSig::verifyStep(const LvOctet* data, unsigned int len) { longMsgHashStep(data, len); }

unsigned int LvAsymSig::signFinish(LvOctet* signature, unsigned int signatureLen) {
    return longMsgHashAndSign(signature, signatureLen);
}

bool LvAsymSig::verifyFinish(const LvOctet* signature, unsigned int signatureLen) {
    return longMsgHashAndVerify(signature, signatureLen);
}

unsigned int LvAsymSig::signProcess(const LvOctet* msg, unsigned int msgLen, LvOctet* signature,
                                    unsigned int signatureLen, LvHashAlgo algo) {
    return hashAndSign(msg, msgLen, signature, signatureLen, algo);
}

bool LvAsymSig::verifyProcess(const LvOctet* msg, unsigned int msgLen, const LvOctet* signature,
                              unsigned int signatureLen, LvHashAlgo algo) {
    return hashAndVerify(msg, msgLen, signature, signatureLen, algo);
}

void LvAsymSig::longMsgHashInit(LvHashAlgo algo) {
    actualizeHash(algo == 0 ? hashAlgo : algo, 0);
    if (!hash)
        LV_THROW(LvNotInitException, "Hash function is not initialised.",
                 "virtual void LvAsymSig::longMsgHashInit(LvHashAlgo)");
    hash->init();
}

void LvAsymSig::longMsgHashStep(const LvOctet* data, unsigned int len) {
    LvHash* h = requireHash();
    if (len == 0) return;
    h->step(data, len);
}

unsigned int LvAsymSig::longMsgHashAndSign(LvOctet* signature, unsigned int signatureLen) {
    LvHash* h = requireHash();
    h->finish();
    const LvOctMem digest(h->getHashObject());
    return sign(digest, hashOctets, signature, signatureLen);
}

bool LvAsymSig::longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen) {
    LvHash* h = requireHash();
    h->finish();
    const LvOctMem digest(h->getHashObject());
    return verify(digest, hashOctets, signature, signatureLen);
}

unsigned int LvAsymSig::hashAndSign(const LvOctet* msg, unsigned int msgLen, LvOctet* signature,
                                    unsigned int signatureLen, LvHashAlgo algo) {
    longMsgHashInit(algo);
    longMsgHashStep(msg, msgLen);
    return longMsgHashAndSign(signature, signatureLen);
}

bool LvAsymSig::hashAndVerify(const LvOctet* msg, unsigned int msgLen, const LvOctet* signature,
                              unsigned int signatureLen, LvHashAlgo algo) {
    longMsgHashInit(algo);
    longMsgHashStep(msg, msgLen);
    return longMsgHashAndVerify(signature, signatureLen);
}

unsigned int LvAsymSig::encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen) {
    encoding = LvOctMem(digest, digestLen, true);
    return digestLen;
}

unsigned int LvAsymSig::encodeDigest(const LvOctet* digest, unsigned int digestLen, LvOctet* encoding,
                                     unsigned int encodingMaxLen) {
    LvOctMem tmp;
    const unsigned int n = encode(tmp, digest, digestLen);
    if (n > encodingMaxLen)
        LV_THROW(LvArgumentRangeException, "Buffer for encoding is too short.",
                 "virtual unsigned int LvAsymSig::encodeDigest(const LvOctet*, unsigned int, LvOctet*, unsigned int)");
    if (n) std::memcpy(encoding, (const LvOctet*)tmp, n);
    return n;
}
