#include "LvShake.h"

#if defined(SUITE_MODULE_BUILD)

#include <stdexcept>

LvShake::LvShake() : algo(static_cast<LvHashAlgo>(0)) {}

LvShake::LvShake(LvHashAlgo a, int outputBits) : algo(static_cast<LvHashAlgo>(0)) { setAlgoVersion(a, outputBits); }

LvShake::LvShake(const LvShake &o) : LvHash(), sponge(o.sponge), algo(o.algo) {
    digest = o.digest;
    started = o.started;
    ready = o.ready;
}

LvShake &LvShake::operator=(const LvShake &o) {
    if (this != &o) {
        sponge = o.sponge;
        algo = o.algo;
        digest = o.digest;
        started = o.started;
        ready = o.ready;
    }
    return *this;
}

LvShake::~LvShake() { sponge.clear(); }

LvHash *LvShake::copyObject() const { return new LvShake(*this); }

void LvShake::setAlgoVersion(LvHashAlgo a, int outputBits) {
    if (outputBits % 8 != 0)
        throw std::runtime_error("LvShake::setAlgoVersion(): hash lenght in bits has to be a multiplication of 8");
    const unsigned int octets = outputBits > 0 ? static_cast<unsigned int>(outputBits / 8) : 0u;
    digest.reallocate(octets);
    sponge.clear();
    sponge.setPaddingByte(0x1F);
    sponge.setOutputOctets(octets);
    switch (a) {
        case LV_HASH_DHF_ALGO_SHAKE256: sponge.setAbsorbeLimit(17); break;
        case LV_HASH_DHF_ALGO_SHAKE128: sponge.setAbsorbeLimit(21); break;
        default: throw std::runtime_error("LvShake::setAlgoVersion(): invalid algorithm version");
    }
    algo = a;
    started = false;
    ready = false;
}

bool LvShake::init() {
    sponge.clear();
    started = true;
    ready = false;
    return true;
}

void LvShake::step(const unsigned char *data, unsigned int length) {
    const unsigned int part = 1u << 30;  // the sponge counts in signed 32-bit numbers
    while (length > part) {
        sponge.absorbe(data, static_cast<int>(part));
        data += part;
        length -= part;
    }
    sponge.absorbe(data, static_cast<int>(length));
}

void LvShake::finish() {
    sponge.addpadding();
    sponge.squeezeNext(digest, digest.count());
    started = false;
    ready = true;
}

void LvShake::process(const unsigned char *data, unsigned int length) {
    init();
    step(data, length);
    finish();
}

int LvShake::getHashScheme() const { return LV_HASH_SCHEME_DHF; }
const char *LvShake::getHashSchemeName() const { return "DHF"; }
LvHashAlgo LvShake::getHashAlgo() const { return algo; }

const char *LvShake::getHashAlgoName() const {
    switch (algo) {
        case LV_HASH_DHF_ALGO_SHAKE128: return "SHAKE128";
        case LV_HASH_DHF_ALGO_SHAKE256: return "SHAKE256";
        default: return nullptr;
    }
}

unsigned int LvShake::getHashOctets() const { return digest.count(); }

#endif
