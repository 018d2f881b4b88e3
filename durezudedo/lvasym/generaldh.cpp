// Diffie-Hellman over any group and the ANSI X9.63 key derivation. The peer's
// element is checked against our own domain before it is multiplied.
#include <cstring>
#include <memory>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvSha1.h"
#include "lvcryptoep/lvcryptoep.h"
#include "lvdlinternal.h"
#include "lvgeneraldh.h"

LvGeneralDhSecret::LvGeneralDhSecret(LvHashAlgo algo)
    : dhPublicKey(nullptr), dhPrivateKey(nullptr), dhHash(lvHashCreateObject(algo)) {}

LvGeneralDhSecret::LvGeneralDhSecret(const LvGeneralDhSecret& other)
    : LvAsymSecret(), dhPublicKey(other.dhPublicKey), dhPrivateKey(other.dhPrivateKey),
      dhHash(other.dhHash ? other.dhHash->copyObject() : new LvSha1()) {}

LvGeneralDhSecret::~LvGeneralDhSecret() {
    delete dhHash;
    dhHash = nullptr;
    dhPublicKey = nullptr;
    dhPrivateKey = nullptr;
}

unsigned int LvGeneralDhSecret::getKeyBits(LvAsymKeyType) const {
    if (dhPublicKey) return dhPublicKey->getKeyBits();
    if (dhPrivateKey) return dhPrivateKey->getKeyBits();
    return 0;
}

void LvGeneralDhSecret::setPublicKey(const LvGeneralDsaPublicKey* key) {
    if (key && !key->isPartiallyValid())
        LV_THROW(LvInvalidKeyException, "Public key is invalid.",
                 "virtual void LvGeneralDhSecret::setPublicKey(const LvGeneralDsaPublicKey*)");
    dhPublicKey = key;
}

void LvGeneralDhSecret::setPrivateKey(const LvGeneralDsaPrivateKey* key) {
    dhPrivateKey = key;
    dhPublicKey = nullptr;
}

const LvGeneralDsaPublicKey* LvGeneralDhSecret::getPublicKey() const { return dhPublicKey; }
const LvGeneralDsaPrivateKey* LvGeneralDhSecret::getPrivateKey() const { return dhPrivateKey; }

void LvGeneralDhSecret::setHash(LvHashAlgo algo) {
    LvHash* h = lvHashCreateObject(algo);
    delete dhHash;
    dhHash = h;
}

void LvGeneralDhSecret::generateSecret() {
    if (!dhPublicKey || !dhPublicKey->isReady())
        LV_THROW(LvNotInitException, "There is no public key or it is not ready.",
                 "virtual void LvGeneralDhSecret::generateSecret()");
    if (!dhPrivateKey || !dhPrivateKey->isReadyToPrivate())
        LV_THROW(LvNotInitException, "There is no private key or it is not ready.",
                 "virtual void LvGeneralDhSecret::generateSecret()");
    const LvGeneralDsaKeyDomain* ours = dhPrivateKey->getDomain();
    const LvGroup* g = ours->getGroup();
    // The peer's element in our group: re-decoded when it comes from another
    // domain object, so that a point of another curve cannot pass.
    std::unique_ptr<LvGroupElem> Q;
    if (dhPublicKey->getDomain() == ours) {
        Q.reset(g->createNew(dhPublicKey->getH()));
    } else {
        const LvGroup* pg = dhPublicKey->getDomain()->getGroup();
        std::vector<unsigned char> enc(pg->getOctetStringEncodingLen(dhPublicKey->getH()));
        pg->asOctetString(dhPublicKey->getH(), enc.data(), (unsigned int)enc.size());
        Q.reset(g->createNew(enc.data(), (unsigned int)enc.size()));
    }
    std::unique_ptr<LvGroupElem> O(g->createNew((const LvGroupElem*)nullptr));
    bool ok = g->isMember(Q.get()) && !g->eq(Q.get(), O.get());
    // With cofactor 1 every member lies in the generator's subgroup.
    if (ok && ours->getCofactor() != 1u) {
        std::unique_ptr<LvGroupElem> M(g->createMultiplePublic(ours->getGenOrder(), Q.get()));
        ok = g->eq(M.get(), O.get());
    }
    if (!ok)
        LV_THROW(LvInvalidKeyException, "Public key is invalid.", "virtual void LvGeneralDhSecret::generateSecret()");
    std::unique_ptr<LvGroupElem> S;
    const LvModulus& n = ours->getGenOrder();
    if (dynamic_cast<const LvCryptoEp*>(g) && n.getReductionKind() == 1) {
        // The private value reduced modulo the order and padded to bits(n) + 1
        // bits on fixed words, as a signing nonce is: Q lies in the subgroup of
        // order n, so the multiple is the same. No division reads the key.
        const unsigned c = n.digits();
        LvWordMem d(c), pad(c + 1);
        lvdl::reduceSecret(d.getWords(), dhPrivateKey->getLogH(), n);
        lvdl::padNonce(pad.getWords(), d.getWords(), n);
        S.reset(g->createNew(static_cast<const LvGroupElem*>(nullptr)));
        g->assignMultipleSecret(S.get(), pad.getWords(), c + 1, n.bits() + 1, Q.get());
        longClear(d.getWords(), c);
        longClear(pad.getWords(), c + 1);
    } else {
        S.reset(g->createMultiple(dhPrivateKey->getLogH(), Q.get()));
    }
    const LvConvOS zl = g->asDhSecretLong(S.get());
    longSecret = LvOctMem(zl.getBuf(), zl.getLen(), true);
    if (dynamic_cast<const LvCryptoEp*>(g)) {
        // The secret is the x half of the long form (x, y): one conversion of
        // the shared point to affine form (one field inversion) serves both.
        secret = LvOctMem(zl.getBuf(), zl.getLen() / 2, true);
    } else {
        const LvConvOS z = g->asDhSecret(S.get());
        secret = LvOctMem(z.getBuf(), z.getLen(), true);
    }
}

void LvGeneralDhSecret::deriveKey(unsigned char* out, unsigned int outLen, const unsigned char* sharedInfo,
                                  unsigned int sharedInfoLen, const unsigned char* z, unsigned int zLen) const {
    if (outLen == 0) return;
    const unsigned int h = dhHash->getHashOctets();
    unsigned int done = 0;
    for (uint32_t counter = 1; done < outLen; ++counter) {
        const unsigned char c[4] = {(unsigned char)(counter >> 24), (unsigned char)(counter >> 16),
                                    (unsigned char)(counter >> 8), (unsigned char)counter};
        dhHash->init();
        if (zLen) dhHash->step(z, zLen);
        dhHash->step(c, 4);
        if (sharedInfoLen) dhHash->step(sharedInfo, sharedInfoLen);
        dhHash->finish();
        const unsigned int take = (outLen - done < h) ? outLen - done : h;
        std::memcpy(out + done, dhHash->getHashPtr(), take);
        done += take;
    }
}
