#include "LvHmac.h"

#include <cstring>
#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHashState.h"
#include "LvSha3.h"

const uint32_t LV_MAC_HMAC_OID[] = {0};
const LvOctet LV_MAC_HMAC_OID_DER[] = {0x06, 0x00};

namespace {

// The length HMAC pads the key to: the input block of an iterated hash, the
// rate of a SHA-3 sponge; 0 for a hash without one (SHAKE).
unsigned int hmacBlockOctets(const LvHash &h) {
    if (const LvDhf *d = dynamic_cast<const LvDhf *>(&h)) return d->getBlockOctets();
    if (const LvSha3 *s = dynamic_cast<const LvSha3 *>(&h)) return s->getBlockOctets();
    return 0;
}

[[noreturn]] void refuse() {
    LV_THROW(LvArgumentRangeException, "Funkcja skrótu nie ma długości bloku wymaganej przez HMAC.",
             "LvHmac::setDhf");
}

LvHash *createHash(LvHashAlgo algo) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    if (!h || hmacBlockOctets(*h) == 0) refuse();
    return h.release();
}

LvHash *copyHash(const LvHash *h) {
    if (!h) LV_THROW(LvArgumentRangeException, "Brak funkcji skrótu.", "LvHmac::setDhf");
    if (hmacBlockOctets(*h) == 0) refuse();
    return h->copyObject();
}

// dst takes the running state of src, copies of one hash, without allocating.
void assignState(bool sponge, LvHash &dst, const LvHash &src) {
    if (sponge)
        static_cast<LvSha3 &>(dst) = static_cast<const LvSha3 &>(src);
    else
        lvHashAssignState(static_cast<LvDhf &>(dst), static_cast<const LvDhf &>(src));
}

}  // namespace

LvHmac::LvHmac()
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false), sponge(false) {
    installHash(createHash(LV_HASH_DHF_ALGO_SHA256));
}

LvHmac::LvHmac(LvHashAlgo algo)
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false), sponge(false) {
    installHash(createHash(algo));
}

LvHmac::LvHmac(const LvHash *h)
    : hash(nullptr), keySet(false), blockOctets(0), innerState(nullptr), outerState(nullptr),
      padStatesValid(false), sponge(false) {
    installHash(copyHash(h));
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
      padStatesValid(false),
      sponge(o.sponge) {
    std::unique_ptr<LvHash> h(o.hash->copyObject());
    std::unique_ptr<LvHash> in(o.innerState ? o.innerState->copyObject() : nullptr);
    std::unique_ptr<LvHash> out(o.outerState ? o.outerState->copyObject() : nullptr);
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

void LvHmac::installHash(LvHash *fresh) {
    delete hash;
    delete innerState;
    delete outerState;
    hash = fresh;
    innerState = nullptr;
    outerState = nullptr;
    blockOctets = hmacBlockOctets(*hash);
    sponge = dynamic_cast<const LvSha3 *>(hash) != nullptr;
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

void LvHmac::setDhf(LvHashAlgo algo) { installHash(createHash(algo)); }

void LvHmac::setDhf(const LvHash *h) { installHash(copyHash(h)); }

LvMac *LvHmac::copyObject() const { return new LvHmac(*this); }

void LvHmac::setKey(const LvOctet *k, unsigned int octets) {
    if (octets > blockOctets) {
        // RFC 2104: a key longer than the block is replaced by its digest.
        std::unique_ptr<LvHash> h(hash->copyObject());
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
    if (!innerState) innerState = hash->copyObject();
    if (!outerState) outerState = hash->copyObject();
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
    assignState(sponge, *hash, *innerState);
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
    assignState(sponge, *hash, *outerState);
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
