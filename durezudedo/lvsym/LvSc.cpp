#include "LvSc.h"

#include <cstring>

#include "LvException.h"

const uint32_t LV_SC1_OID[] = {6, 1, 0, 18033, 2, 4, 1};
const LvOctet LV_SC1_OID_DER[] = {0x06, 0x07, 0x28, 0x81, 0x8C, 0x71, 0x02, 0x04, 0x01};
const uint32_t LV_SC2_OID[] = {6, 1, 0, 18033, 2, 4, 2};
const LvOctet LV_SC2_OID_DER[] = {0x06, 0x07, 0x28, 0x81, 0x8C, 0x71, 0x02, 0x04, 0x02};

// ---------------------------------------------------------------- LvSc1

LvSc1::LvSc1() { padAlgo = LV_SYM_ENC_PAD_PKCS7; }
LvSc1::LvSc1(const LvBc *c) : LvCbc(c, LV_SYM_ENC_PAD_PKCS7) {}
LvSc1::LvSc1(LvBcAlgo algo) : LvCbc(algo, LV_SYM_ENC_PAD_PKCS7) {}
LvSc1::LvSc1(const LvSc1 &o) : LvCbc(o) {}
LvSc1::~LvSc1() {}

LvSymEnc *LvSc1::copyObject() const { return new LvSc1(*this); }

void LvSc1::init(LvSymEncDir d, const LvOctet *, unsigned int) {
    LvOctMem zero(blockOctets);
    LvCbc::init(d, zero, blockOctets);
}

unsigned int LvSc1::getIvOctets() const { return 0; }
LvSymEncAlgo LvSc1::getId() const { return LV_SYM_ENC_ALGO_SC1; }
const char *LvSc1::getName() const { return "SC1"; }
const uint32_t *LvSc1::getOid() const { return LV_SC1_OID; }
const LvOctet *LvSc1::getOidDer() const { return LV_SC1_OID_DER; }

// ---------------------------------------------------------------- LvSc2

LvSc2::LvSc2() : kdf(nullptr) { setKdf(LV_MGF_ALGO_MGF1); }

LvSc2::LvSc2(const LvMgf *f) : kdf(nullptr) { setKdf(f); }

LvSc2::LvSc2(LvMgfAlgo algo) : kdf(nullptr) { setKdf(algo); }

LvSc2::LvSc2(const LvSc2 &o) : LvSymEnc(o), kdf(o.kdf->copyObject()) {}

LvSc2::~LvSc2() { delete kdf; }

LvSymEnc *LvSc2::copyObject() const { return new LvSc2(*this); }

void LvSc2::setKdf(const LvMgf *f) {
    if (!f) LV_THROW(LvArgumentRangeException, "Brak funkcji wyprowadzania klucza.", "LvSc2::setKdf");
    LvMgf *fresh = f->copyObject();
    delete kdf;
    kdf = fresh;
    started = false;
}

void LvSc2::setKdf(LvMgfAlgo algo) {
    LvMgf *fresh = lvKdfCreateObject(algo);
    delete kdf;
    kdf = fresh;
    started = false;
}

void LvSc2::setKey(const LvOctet *k, unsigned int keyOctets) {
    LvOctMem fresh(keyOctets);
    if (keyOctets) std::memcpy(static_cast<LvOctet *>(fresh), k, keyOctets);
    key = fresh;
    keySet = true;
}

void LvSc2::init(LvSymEncDir d, const LvOctet *, unsigned int) {
    // Without a key the mask would depend on nothing secret.
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvSc2::init");
    kdf->init(key, key.count());
    dir = d;
    started = true;
}

unsigned int LvSc2::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (n == 0) return 0;
    const uintptr_t i = reinterpret_cast<uintptr_t>(in);
    const uintptr_t o = reinterpret_cast<uintptr_t>(out);
    LvOctMem copy;
    if (o != i && o < i + n && i < o + n) {  // partial overlap: read from a copy
        copy = LvOctMem(in, n, true);
        in = copy;
    }
    // The whole mask in one call (HKDF restarts at every call) into a buffer of
    // its own, so the input is read before out is written (out may equal in).
    LvOctMem mask(n);
    kdf->step(mask, n, nullptr, 0);
    const LvOctet *m = mask;
    for (unsigned int k = 0; k < n; ++k) out[k] = in[k] ^ m[k];
    return n;
}

unsigned int LvSc2::finish(LvOctet *) {
    started = false;
    return 0;
}

unsigned int LvSc2::getKeyMaxOctets() const { return kdf->getSeedMaxOctets(); }
unsigned int LvSc2::getBlockOctets() const { return 1; }
unsigned int LvSc2::getIvOctets() const { return 0; }
LvSymEncAlgo LvSc2::getId() const { return LV_SYM_ENC_ALGO_SC2; }
const char *LvSc2::getName() const { return "SC2"; }
const uint32_t *LvSc2::getOid() const { return LV_SC2_OID; }
const LvOctet *LvSc2::getOidDer() const { return LV_SC2_OID_DER; }
