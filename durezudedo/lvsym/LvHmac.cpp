#include "LvHmac.h"

#include <cstring>
#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHashState.h"

const uint32_t LV_MAC_HMAC_OID[] = {0};
const LvOctet LV_MAC_HMAC_OID_DER[] = {0x06, 0x00};

namespace {

LvDhf *createDhf(LvHashAlgo algo) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    LvDhf *d = dynamic_cast<LvDhf *>(h.get());
    if (!d)
        LV_THROW(LvArgumentRangeException, "Funkcja skrótu nie jest funkcją iterowaną.", "LvHmac::setDhf");
    h.release();
    return d;
}

}  // namespace

LvHmac::LvHmac()
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false) {
    installHash(createDhf(LV_HASH_DHF_ALGO_SHA256));
}

LvHmac::LvHmac(LvHashAlgo algo)
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false) {
    installHash(createDhf(algo));
}

LvHmac::LvHmac(const LvDhf *h)
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false) {
    if (!h) LV_THROW(LvArgumentRangeException, "Brak funkcji skrótu.", "LvHmac::setDhf");
    installHash(lvDhfCopy(*h));
}

LvHmac::LvHmac(const LvHmac &o)
    : LvMac(o),
      hash(nullptr),
      key(o.key),
      keySet(o.keySet),
      innerPadKey(o.innerPadKey),
      outerPadKey(o.outerPadKey),
      blockOctets(o.blockOctets),
      innerState(nullptr),
      outerState(nullptr),
      padStatesValid(false) {
    std::unique_ptr<LvDhf> h(lvDhfCopy(*o.hash));
    std::unique_ptr<LvDhf> in(o.innerState ? lvDhfCopy(*o.innerState) : nullptr);
    std::unique_ptr<LvDhf> out(o.outerState ? lvDhfCopy(*o.outerState) : nullptr);
    hash = h.release();
    innerState = in.release();
    outerState = out.release();
    padStatesValid = o.padStatesValid && innerState && outerState;
}

LvHmac::~LvHmac() {
    delete hash;
    delete innerState;
    delete outerState;
}

void LvHmac::installHash(LvDhf *fresh) {
    delete hash;
    delete innerState;
    delete outerState;
    hash = fresh;
    innerState = nullptr;
    outerState = nullptr;
    blockOctets = hash->getBlockOctets();
    initInternalState();
}

void LvHmac::initInternalState() {
    macValue.reallocate(hash->getHashOctets());
    macValue.clear();
    innerPadKey.reallocate(blockOctets);
    innerPadKey.clear();
    outerPadKey.reallocate(blockOctets);
    outerPadKey.clear();
    keySet = false;
    sessionOpen = false;
    macReady = false;
    padStatesValid = false;
}

void LvHmac::setDhf(LvHashAlgo algo) { installHash(createDhf(algo)); }

void LvHmac::setDhf(const LvDhf *h) {
    if (!h) LV_THROW(LvArgumentRangeException, "Brak funkcji skrótu.", "LvHmac::setDhf");
    installHash(lvDhfCopy(*h));
}

LvMac *LvHmac::copyObject() const { return new LvHmac(*this); }

void LvHmac::setKey(const LvOctet *k, unsigned int octets) {
    if (octets > blockOctets) {
        // RFC 2104: a key longer than the block is replaced by its digest.
        std::unique_ptr<LvDhf> h(lvDhfCopy(*hash));
        h->init();
        h->step(k, octets);
        h->finish();
        key = h->getHashObject();
    } else {
        LvOctMem fresh(octets);
        if (octets) std::memcpy(static_cast<LvOctet *>(fresh), k, octets);
        key = fresh;
    }
    keySet = true;
    padStatesValid = false;
}

void LvHmac::buildPadStates() {
    LvOctet *ipad = innerPadKey;
    LvOctet *opad = outerPadKey;
    std::memset(ipad, 0x36, blockOctets);
    std::memset(opad, 0x5C, blockOctets);
    const unsigned int kn = keySet ? key.count() : 0;
    const LvOctet *k = key;
    for (unsigned int i = 0; i < kn; ++i) {
        ipad[i] ^= k[i];
        opad[i] ^= k[i];
    }
    if (!innerState) innerState = lvDhfCopy(*hash);
    if (!outerState) outerState = lvDhfCopy(*hash);
    innerState->init();
    innerState->step(ipad, blockOctets);
    outerState->init();
    outerState->step(opad, blockOctets);
    padStatesValid = true;
}

void LvHmac::init() {
    sessionOpen = true;
    macReady = false;
    if (!padStatesValid) buildPadStates();
    lvHashAssignState(*hash, *innerState);
}

void LvHmac::step(const LvOctet *data, unsigned int octets) {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvHmac::step");
    hash->step(data, octets);
}

void LvHmac::finish() {
    if (!sessionOpen) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvHmac::finish");
    const unsigned int n = hash->getHashOctets();
    hash->finish();
    std::memcpy(static_cast<LvOctet *>(macValue), hash->getHashPtr(), n);
    lvHashAssignState(*hash, *outerState);
    hash->step(macValue, n);
    hash->finish();
    std::memcpy(static_cast<LvOctet *>(macValue), hash->getHashPtr(), n);
    macReady = true;
    sessionOpen = false;
}

bool LvHmac::isKeySet() const { return keySet; }
LvMacAlgo LvHmac::getId() const { return LV_MAC_ALGO_HMAC; }
const char *LvHmac::getName() const { return "HMAC"; }
unsigned int LvHmac::getMacOctets() const { return hash->getHashOctets(); }
unsigned int LvHmac::getKeyMinOctets() const { return 0; }
// Longer keys are hashed first, so every length is accepted.
unsigned int LvHmac::getKeyMaxOctets() const { return 0xFFFFFFFFu; }
unsigned int LvHmac::getKeyStepOctets() const { return 0; }
const uint32_t *LvHmac::getOid() const { return LV_MAC_HMAC_OID; }
const LvOctet *LvHmac::getOidDer() const { return LV_MAC_HMAC_OID_DER; }
