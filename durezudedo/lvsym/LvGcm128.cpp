#include "LvGcm128.h"

#include <cstring>

#include "LvAesImpl.h"
#include "LvException.h"
#include "LvGhash128Impl.h"
#include "LvMac.h"

#define LV_GCM_FUNC "LvGcm128::step(const LvOctet *input, unsigned int inputOctets, LvOctet *output)"

namespace {

inline void xorTo(LvOctet *o, const LvOctet *s, const LvOctet *k, unsigned int n) {
    unsigned int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, s + i, 8);
        std::memcpy(&b, k + i, 8);
        a ^= b;
        std::memcpy(o + i, &a, 8);
    }
    for (; i < n; ++i) o[i] = s[i] ^ k[i];
}

}  // namespace

void LvGcm128::allocate() {
    buffer.reallocate(16);
    buffer.clear();
    hashKey.reallocate(16);
    hashKey.clear();
    tag.reallocate(16);
    tag.clear();
    counter.reallocate(16);
    counter.clear();
}

LvGcm128::LvGcm128()
    : buffered(0), ghash(new LvGhash128()), hashKeyValid(false), hashKeyGeneration(0), aadOpen(false),
      dataStarted(false) {
    padAlgo = LV_SYM_ENC_PAD_NONE;
    allocate();
}

LvGcm128::LvGcm128(const LvBc *c)
    : LvBcEnc(c, LV_SYM_ENC_PAD_NONE), buffered(0), ghash(new LvGhash128()), hashKeyValid(false),
      hashKeyGeneration(0), aadOpen(false), dataStarted(false) {
    allocate();
}

LvGcm128::LvGcm128(LvBcAlgo algo)
    : LvBcEnc(algo, LV_SYM_ENC_PAD_NONE), buffered(0), ghash(new LvGhash128()), hashKeyValid(false),
      hashKeyGeneration(0), aadOpen(false), dataStarted(false) {
    allocate();
}

LvGcm128::LvGcm128(const LvGcm128 &o)
    : LvBcEnc(o), buffer(o.buffer), buffered(o.buffered), hashKey(o.hashKey), tag(o.tag), counter(o.counter),
      ghash(new LvGhash128(*o.ghash)), hashKeyValid(o.hashKeyValid), hashKeyGeneration(o.hashKeyGeneration),
      aadOpen(o.aadOpen), dataStarted(o.dataStarted) {}

LvGcm128::~LvGcm128() { delete ghash; }

LvSymEnc *LvGcm128::copyObject() const { return new LvGcm128(*this); }

void LvGcm128::init(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets) {
    if (!bc || bc->getBlockOctets() != 16)
        LV_THROW(LvArgumentRangeException, "Wrong block size or uninitiated block cipher.", LV_GCM_FUNC);
    // SP 800-38D requires an IV of at least one octet: an empty IV would make J0
    // the same fixed block under every key.
    if (ivOctets == 0 || !iv) LV_THROW(LvArgumentRangeException, "Wrong IV length.", LV_GCM_FUNC);
    // H = E(K, 0^128) and its multiplication table, made once per key: every
    // keying or replacement of the cipher steps keyGeneration.
    if (!hashKeyValid || hashKeyGeneration != keyGeneration) {
        hashKeyValid = false;
        LvOctet h[16] = {0};
        bc->encryptBlock(h, nullptr);
        std::memcpy(static_cast<LvOctet *>(hashKey), h, 16);
        ghash->setHashConst(h);
        lvSecureZero(h, sizeof h);
        hashKeyGeneration = keyGeneration;
        hashKeyValid = true;
    }
    LvOctet *j0 = counter;
    if (ivOctets == 12) {
        std::memset(j0, 0, 16);
        std::memcpy(j0, iv, 12);
        j0[15] = 1;
    } else {
        // J0 = GHASH(IV || 0-padding || 0^64 || [len(IV)]_64)
        ghash->process(iv, ivOctets);
        std::memcpy(j0, ghash->getHashPtr(), 16);
    }
    ghash->init();
    buffer.clear();
    buffered = 0;
    aadOpen = false;
    dataStarted = false;
    LvBcEnc::init(d, iv, ivOctets);
    std::memcpy(static_cast<LvOctet *>(tag), j0, 16);
    bc->encryptBlock(tag, nullptr);
}

void LvGcm128::stepAAD(const LvOctet *aad, int aadOctets) {
    if (aadOctets < 0)
        LV_THROW(LvArgumentRangeException, "Negative length of additional data.", "LvGcm128::stepAAD");
    if (dataStarted)
        LV_THROW(LvFsmException, "Additional data after the message data.", "LvGcm128::stepAAD");
    if (aadOctets == 0) return;
    ghash->stepAAD(aad, static_cast<unsigned int>(aadOctets));
    aadOpen = true;
}

void LvGcm128::finishAAD() {
    ghash->finishAAD();
    aadOpen = false;
}

// A partial last block of additional data is completed before the first
// ciphertext octet reaches GHASH, even when the caller left out finishAAD.
void LvGcm128::closeAAD() {
    if (aadOpen) finishAAD();
    dataStarted = true;
}

void LvGcm128::nextKeystream(LvOctet *ks) {
    LvOctet *c = counter;
    uint32_t v = (uint32_t(c[12]) << 24 | uint32_t(c[13]) << 16 | uint32_t(c[14]) << 8 | c[15]) + 1;
    c[12] = static_cast<LvOctet>(v >> 24);
    c[13] = static_cast<LvOctet>(v >> 16);
    c[14] = static_cast<LvOctet>(v >> 8);
    c[15] = static_cast<LvOctet>(v);
    bc->encryptBlock(c, ks);
}

unsigned int LvGcm128::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Session is not initiated.", LV_GCM_FUNC);
    if (overlaps(in, n, out, 16)) LV_THROW(LvBufferOverlapException, "Overlaped buffers.", LV_GCM_FUNC);
    closeAAD();
    if (n == 0) return 0;
    const bool encrypt = dir == LV_SYM_ENC_DIR_ENCRYPT;
    LvOctet *buf = buffer;
    LvOctet ks[16];
    unsigned int written = 0;
    lvaes::Schedule sch;
    if (buffered + n >= 16 && lvaes::gcmClmulActive() &&
        LvGhash128Access::buffered(*ghash) == (encrypt ? 0u : buffered) && lvaes::fastSchedule(bc, false, sch)) {
        // GHASH holds exactly the partial block of this mode's buffer, so the
        // whole blocks can go through the bulk loop that hashes as it counts.
        if (buffered) {
            const unsigned int fill = n < 16 - buffered ? n : 16 - buffered;
            if (!encrypt) ghash->step(in, fill);
            std::memcpy(buf + buffered, in, fill);
            in += fill;
            n -= fill;
            nextKeystream(ks);
            xorTo(out, buf, ks, 16);
            lvSecureZero(ks, sizeof ks);
            if (encrypt) ghash->step(out, 16);
            written = 16;
        }
        const unsigned int whole = n & ~15u;
        if (whole) {
            lvaes::gcmBulk(encrypt, sch.rk, sch.rounds, counter, LvGhash128Access::powers(*ghash),
                           LvGhash128Access::state(*ghash), in, out + written, whole / 16);
            LvGhash128Access::addDataOctets(*ghash, whole);
            written += whole;
            in += whole;
            n -= whole;
        }
        if (n) {
            std::memcpy(buf, in, n);
            if (!encrypt) ghash->step(in, n);
        }
        buffered = n;
        return written;
    }
    if (!encrypt) ghash->step(in, n);
    if (buffered) {
        const unsigned int fill = n < 16 - buffered ? n : 16 - buffered;
        std::memcpy(buf + buffered, in, fill);
        buffered += fill;
        in += fill;
        n -= fill;
        if (buffered < 16) return 0;
        nextKeystream(ks);
        xorTo(out, buf, ks, 16);
        written = 16;
        buffered = 0;
    }
    while (n >= 16) {
        nextKeystream(ks);
        xorTo(out + written, in, ks, 16);
        written += 16;
        in += 16;
        n -= 16;
    }
    if (n) std::memcpy(buf, in, n);
    buffered = n;
    lvSecureZero(ks, sizeof ks);
    if (encrypt && written) ghash->step(out, written);
    return written;
}

unsigned int LvGcm128::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Session is not initiated.", LV_GCM_FUNC);
    started = false;
    closeAAD();
    const unsigned int m = buffered;
    if (m) {
        LvOctet ks[16];
        nextKeystream(ks);
        xorTo(out, buffer, ks, m);
        lvSecureZero(ks, sizeof ks);
        buffer.clear();
        buffered = 0;
        if (dir == LV_SYM_ENC_DIR_ENCRYPT) ghash->step(out, m);
    }
    ghash->finish();
    const LvOctet *s = ghash->getHashPtr();
    LvOctet *t = tag;
    for (int i = 0; i < 16; ++i) t[i] ^= s[i];
    return m;
}

LvOctMem LvGcm128::getAuthTag() const { return tag; }

bool LvGcm128::isAuthTagCorrect(const LvOctet *t, int tagOctets) const {
    if (tagOctets != 16 || !t) return false;
    return lvConstTimeEqual(t, tag, 16);
}

unsigned int LvGcm128::getBlockOctets() const { return bc->getBlockOctets(); }
unsigned int LvGcm128::getIvOctets() const { return bc->getBlockOctets(); }
LvSymEncAlgo LvGcm128::getId() const { return LV_SYM_ENC_ALGO_GCM128; }
const char *LvGcm128::getName() const { return "GCM-128"; }
const uint32_t *LvGcm128::getOid() const { return nullptr; }
const LvOctet *LvGcm128::getOidDer() const { return nullptr; }
