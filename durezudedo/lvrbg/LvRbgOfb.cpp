#include "LvRbgOfb.h"

#include <cstring>

#include "LvBcFactory.h"
#include "LvException.h"

LvRbgOfb::LvRbgOfb() : cipher(nullptr), seeded(false), outputLeft(0), outputPos(0), osEntropy(true) {
    setBlockCipher(LV_BC_ALGO_AES);
}

LvRbgOfb::~LvRbgOfb() { delete cipher; }

void LvRbgOfb::setBlockCipher(LvBcAlgo id) {
    LvBc *fresh = lvBcCreateObject(id);
    if (!fresh) LV_THROW_MEM(0);
    delete cipher;
    cipher = fresh;
    const unsigned int b = cipher->getBlockOctets();
    output = LvOctMem(b);
    state = LvOctMem(b);
    stateCheck = LvOctMem(b);
    outputLeft = 0;
    outputPos = 0;
    seeded = false;
}

unsigned int LvRbgOfb::getSeedMinOctets() const { return cipher->getBlockOctets() + cipher->getKeyMinOctets(); }
unsigned int LvRbgOfb::getSeedMaxOctets() const { return cipher->getBlockOctets() + cipher->getKeyMaxOctets(); }
unsigned int LvRbgOfb::getSeedStepOctets() const { return cipher->getKeyStepOctets(); }
const char *LvRbgOfb::getName() const { return "OFB"; }
void LvRbgOfb::abort() { seeded = false; }

void LvRbgOfb::init(const LvOctet *seed, unsigned int seedLen) {
    seeded = false;
    const unsigned int b = cipher->getBlockOctets();
    if (seedLen < b)
        LV_THROW_ARGS(LvBadKeyLengthException, (seedLen, getSeedMinOctets(), getSeedMaxOctets(), getSeedStepOctets()),
                      "Zbyt krotkie ziarno.", "LvRbgOfb::init");
    unsigned int keyLen = seedLen - b;
    if (keyLen > cipher->getKeyMaxOctets()) keyLen = cipher->getKeyMaxOctets();
    LvOctMem keyOctets(seed + b, keyLen, true);
    std::memcpy(static_cast<unsigned char *>(state), seed, b);
    if (osEntropy) {
        LvOctMem os(static_cast<unsigned int>(LV_RBG_OS_ENTROPY_OCTETS));
        lvRbgOsEntropy(os, os.count());
        unsigned char *s = state, *k = keyOctets;
        for (unsigned int i = 0; i < os.count(); ++i) {
            if (i < b)
                s[i] ^= os[i];
            else if (i - b < keyLen)
                k[i - b] ^= os[i];
        }
    }
    cipher->setKey(keyOctets, keyLen, LV_KEY_EXPANSION_ENCRYPT);
    stateCheck = state;
    outputLeft = 0;
    outputPos = 0;
    seeded = true;
}

void LvRbgOfb::reinit(const LvOctet *input, unsigned int len) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgOfb::reinit");
    const unsigned int b = cipher->getBlockOctets();
    unsigned int n = len < b ? len : b;
    bool any = false;
    unsigned char *s = state;
    for (unsigned int i = 0; i < n; ++i) {
        s[i] ^= input[i];
        any = any || input[i] != 0;
    }
    if (any) stateCheck = state;
}

void LvRbgOfb::generate() {
    cipher->encryptBlock(state, nullptr);
    cipher->encryptBlock(stateCheck, nullptr);
    cipher->encryptBlock(stateCheck, nullptr);
    if (state == stateCheck) LV_THROW(LvRbgCycleException, "Wykryto cykl RBG.", "LvRbgOfb::generate");
    const unsigned int half = cipher->getBlockOctets() / 2;
    std::memcpy(static_cast<unsigned char *>(output), static_cast<const unsigned char *>(state), half);
    outputPos = 0;
    outputLeft = half;
}

void LvRbgOfb::fillOctets(LvOctet *dst, unsigned int n) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgOfb::fillOctets");
    while (n) {
        if (outputLeft == 0) generate();
        unsigned int take = n < outputLeft ? n : outputLeft;
        std::memcpy(dst, static_cast<const unsigned char *>(output) + outputPos, take);
        outputPos += take;
        outputLeft -= take;
        dst += take;
        n -= take;
    }
}
