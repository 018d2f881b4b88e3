#include "LvMac.h"

#include <cstring>

#include "LvException.h"

LvMac::LvMac() : sessionOpen(false), macReady(false) {}

LvMac::LvMac(const LvMac &other) : LvSym(other), sessionOpen(false), macValue(other.macValue), macReady(false) {
    macValue.clear();
}

LvMac::~LvMac() {}

void LvMac::process(const LvOctet *data, unsigned int octets) {
    init();
    step(data, octets);
    finish();
}

bool lvConstTimeEqual(const LvOctet *a, const LvOctet *b, unsigned int octets) {
    volatile LvOctet diff = 0;
    for (unsigned int i = 0; i < octets; ++i) diff = diff | (a[i] ^ b[i]);
    return diff == 0;
}

bool LvMac::verify(const LvOctet *mac, unsigned int octets) const {
    if (sessionOpen) LV_THROW(LvFsmException, "Sesja nie jest zakończona.", "LvMac::verify");
    if (!macReady) LV_THROW(LvFsmException, "MAC nie jest gotowy.", "LvMac::verify");
    const unsigned int full = getMacOctets();
    const unsigned int n = octets == 0 ? full : octets;
    if (n > full || n < macValue.count()) return false;
    if (!mac) return false;
    return lvConstTimeEqual(mac, static_cast<const LvOctet *>(macValue), n);
}

void LvMac::getMac(unsigned int octets, LvOctet *out) const {
    if (!macReady) LV_THROW(LvFsmException, "MAC nie jest gotowy.", "LvMac::getMac");
    const unsigned int full = getMacOctets();
    if (octets > full) LV_THROW(LvArgumentRangeException, "Żądany jest zbyt długi MAC.", "LvMac::getMac");
    const unsigned int n = octets == 0 ? full : octets;
    if (n) std::memcpy(out, static_cast<const LvOctet *>(macValue), n);
}

const LvOctMem &LvMac::getMacObject() const {
    if (sessionOpen) LV_THROW(LvFsmException, "Sesja nie jest zakończona.", "LvMac::getMacObject");
    if (!macReady) LV_THROW(LvFsmException, "MAC nie jest gotowy.", "LvMac::getMacObject");
    return macValue;
}

const LvOctet *LvMac::getMacPtr() const {
    if (sessionOpen) LV_THROW(LvFsmException, "Sesja nie jest zakończona.", "LvMac::getMacPtr");
    if (!macReady) LV_THROW(LvFsmException, "MAC nie jest gotowy.", "LvMac::getMacPtr");
    return macValue;
}

unsigned int lvMacPad(LvMacPadAlgo algo, LvOctet *block, unsigned int blockOctets, unsigned int dataOctets,
                      bool emptyMessage) {
    if (dataOctets > blockOctets) LV_THROW(LvInternalErrorException, "Przepełniony bufor.", "lvMacPad");
    switch (algo) {
        case LV_MAC_PAD_MSG_ZERO:
        case LV_MAC_PAD_LENGTH_MSG_ZERO:
            if (dataOctets == 0 && !emptyMessage) return 0;
            std::memset(block + dataOctets, 0, blockOctets - dataOctets);
            return blockOctets;
        case LV_MAC_PAD_MSG_ONE_ZERO_IF_NEEDED:
            if (dataOctets == 0 && !emptyMessage) return 0;
            // fall through
        case LV_MAC_PAD_MSG_ONE_ZERO:
            // A full block has no room for the 0x80 octet; the MACs never pass one.
            if (dataOctets >= blockOctets) LV_THROW(LvInternalErrorException, "Przepełniony bufor.", "lvMacPad");
            block[dataOctets] = 0x80;
            std::memset(block + dataOctets + 1, 0, blockOctets - dataOctets - 1);
            return blockOctets;
        case LV_MAC_PAD_NONE:
            return dataOctets;
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvMacPad");
}

void lvMacDeriveKey(LvMacKdf, const LvOctet *key, unsigned int octets, LvOctMem &out) {
    out.reallocate(octets);
    LvOctet *dst = out;
    for (unsigned int i = 0; i < octets; ++i) dst[i] = key[i] ^ 0xF0;
}
