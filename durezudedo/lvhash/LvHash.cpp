#include "LvHash.h"

#include <cstring>

#include "LvException.h"

LvHash::LvHash()
    : LvCryptoMech(0, 0, LV_SECURITY_LEVEL_NONE), started(false), ready(false) {}

LvHash::~LvHash() {}

bool LvHash::init() {
    digest.clear();
    return true;
}

const char *LvHash::getHashSchemeName() const { return nullptr; }
const char *LvHash::getHashAlgoName() const { return nullptr; }
const unsigned int *LvHash::getHashAlgoOid() const { return nullptr; }
const unsigned char *LvHash::getHashAlgoOidDer() const { return nullptr; }
unsigned int LvHash::getHashOctets() const { return 0; }

void LvHash::getHash(unsigned int length, unsigned char *out) {
    if (started) LV_THROW(LvFsmException, "Niezakonczona sesja przetwarzania.", "LvHash::getHash");
    if (!ready) LV_THROW(LvFsmException, "Skrot nie gotowy.", "LvHash::getHash");
    unsigned int n = getHashOctets();
    if (length > n) LV_THROW(LvArgumentRangeException, "Zazadany zbyt dlugi skrot.", "LvHash::getHash");
    if (length == 0) length = n;
    if (length) std::memcpy(out, static_cast<const unsigned char *>(digest), length);
}

const LvOctMem &LvHash::getHashObject() const {
    if (!ready) LV_THROW(LvFsmException, "Skrot nie gotowy.", "LvHash::getHashObject");
    return digest;
}

unsigned char *LvHash::getHashPtr() {
    if (!ready) LV_THROW(LvFsmException, "Skrot nie gotowy.", "LvHash::getHashPtr");
    return digest;
}

LvDhf::LvDhf() : bufferedOctets(0), blockOctets(0) {}

bool LvDhf::init() {
    LvHash::init();
    ivInstall();
    bufferedOctets = 0;
    blockOctets = getBlockOctets();
    started = true;
    ready = false;
    return true;
}

void LvDhf::step(const unsigned char *data, unsigned int length) {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvDhf::step");
    unsigned char *buf = blockBuffer;
    if (bufferedOctets != 0 && length >= blockOctets - bufferedOctets) {
        unsigned int fill = blockOctets - bufferedOctets;
        std::memcpy(buf + bufferedOctets, data, fill);
        transform(buf);
        bufferedOctets = 0;
        data += fill;
        length -= fill;
    }
    if (bufferedOctets == 0) {
        while (blockOctets && length >= blockOctets) {
            transform(data);
            data += blockOctets;
            length -= blockOctets;
        }
    }
    if (length) {
        std::memcpy(buf + bufferedOctets, data, length);
        bufferedOctets += length;
    }
}

void LvDhf::finish() {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvDhf::finish");
    finalTransform();
    started = false;
    ready = true;
}

void LvDhf::process(const unsigned char *data, unsigned int length) {
    init();
    step(data, length);
    finish();
}

int LvDhf::getHashScheme() const { return LV_HASH_SCHEME_DHF; }
const char *LvDhf::getHashSchemeName() const { return "DHF"; }
unsigned int LvDhf::getBlockOctets() const { return 0; }
void LvDhf::ivInstall() {}
