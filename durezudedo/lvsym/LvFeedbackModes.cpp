#include "LvFeedbackModes.h"

#include <cstring>

#include "LvAesImpl.h"
#include "LvException.h"

const uint32_t LV_CFB_OID[] = {5, 1, 0, 10116, 0, 3};
const LvOctet LV_CFB_OID_DER[] = {0x06, 0x05, 0x28, 0xCF, 0x04, 0x00, 0x03};
const uint32_t LV_OFB_OID[] = {5, 1, 0, 10116, 0, 4};
const LvOctet LV_OFB_OID_DER[] = {0x06, 0x05, 0x28, 0xCF, 0x04, 0x00, 0x04};
const uint32_t LV_CTR_OID[] = {5, 1, 0, 10116, 0, 5};
const LvOctet LV_CTR_OID_DER[] = {0x06, 0x05, 0x28, 0xCF, 0x04, 0x00, 0x05};

namespace {

// Largest CFB feedback buffer the mode allocates (r blocks of n octets).
const uint64_t CFB_FEEDBACK_MAX = 1u << 20;

// o = s XOR k over n octets; o may equal s.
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

// The segment loop shared by the three modes: every whole segment leaves at
// once on encryption; on decryption the last whole segment waits for finish.
template <class Mode>
unsigned int segmentStep(Mode &m, bool encrypt, LvOctet *seg, uint32_t &buffered, uint32_t &missing, unsigned int j,
                         const LvOctet *in, unsigned int n, LvOctet *out) {
    if (n == 0) return 0;
    unsigned int written = 0;
    unsigned int segments;
    if (encrypt) {
        segments = (buffered + n) / j;
    } else {
        const unsigned int total = buffered + n;
        segments = total / j;
        if (total % j == 0) --segments;
    }
    if (segments && buffered) {
        std::memcpy(seg + buffered, in, missing);
        in += missing;
        n -= missing;
        m.segmentOp(seg, out);
        written += j;
        buffered = 0;
        missing = j;
        --segments;
    }
    for (; segments > 0; --segments) {
        m.segmentOp(in, out + written);
        written += j;
        in += j;
        n -= j;
    }
    if (n) std::memcpy(seg + buffered, in, n);
    buffered += n;
    missing -= n;
    return written;
}

}  // namespace

// ---------------------------------------------------------------- LvCfb

LvCfb::LvCfb()
    : r(1), kOctets(blockOctets), jOctets(blockOctets), feedbackStart(0), buffered(0), missing(blockOctets) {
    resizeBuffers();
}

LvCfb::LvCfb(const LvBc *c, unsigned int rr, unsigned int k, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(c, pad), r(1), kOctets(blockOctets), jOctets(blockOctets), feedbackStart(0), buffered(0),
      missing(blockOctets) {
    setR(rr);
    setKOctets(k);
    setJOctets(j);
}

LvCfb::LvCfb(LvBcAlgo algo, unsigned int rr, unsigned int k, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(algo, pad), r(1), kOctets(blockOctets), jOctets(blockOctets), feedbackStart(0), buffered(0),
      missing(blockOctets) {
    setR(rr);
    setKOctets(k);
    setJOctets(j);
}

LvCfb::LvCfb(const LvCfb &o)
    : LvBcEnc(o), r(o.r), kOctets(o.kOctets), jOctets(o.jOctets), feedback(o.feedback),
      feedbackStart(o.feedbackStart), cipherInput(o.cipherInput), segment(o.segment), buffered(o.buffered),
      missing(o.missing) {}

LvCfb::~LvCfb() {}

LvSymEnc *LvCfb::copyObject() const { return new LvCfb(*this); }

void LvCfb::resizeBuffers() {
    const uint64_t ring = uint64_t(r) * blockOctets;
    // An empty ring (r of 0, or one too large to hold) makes init refuse the session.
    feedback.reallocate(ring <= CFB_FEEDBACK_MAX ? static_cast<unsigned int>(ring) : 0u);
    feedback.clear();
    cipherInput.reallocate(blockOctets);
    cipherInput.clear();
    segment.reallocate(blockOctets);
    segment.clear();
    feedbackStart = 0;
    buffered = 0;
    missing = jOctets;
}

void LvCfb::setR(unsigned int rr) {
    r = rr;
    resizeBuffers();
    started = false;
}

void LvCfb::setKOctets(unsigned int k) {
    if (k == 0 || k > blockOctets) k = blockOctets;
    kOctets = k;
    jOctets = k;
    resizeBuffers();
    started = false;
}

void LvCfb::setJOctets(unsigned int j) {
    if (j == 0 || j > kOctets) j = kOctets;
    jOctets = j;
    resizeBuffers();
    started = false;
}

void LvCfb::setBlockCipher(const LvBc *c) {
    LvBcEnc::setBlockCipher(c);
    r = 1;
    kOctets = jOctets = blockOctets;
    resizeBuffers();
}

void LvCfb::setBlockCipher(LvBcAlgo algo) {
    LvBcEnc::setBlockCipher(algo);
    r = 1;
    kOctets = jOctets = blockOctets;
    resizeBuffers();
}

void LvCfb::init(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvCfb::init");
    const uint64_t ring = uint64_t(r) * blockOctets;
    if (ring == 0 || feedback.count() != ring)
        LV_THROW(LvArgumentRangeException, "Nieprawidłowa długość bufora sprzężenia zwrotnego.", "LvCfb::init");
    if (ivOctets < ring || !iv)
        LV_THROW_ARGS(LvBadKeyLengthException, (ivOctets, uint32_t(ring), uint32_t(ring), 0),
                      "Nieprawidłowa długość wektora początkowego.", "LvCfb::init");
    std::memcpy(static_cast<LvOctet *>(feedback), iv, static_cast<size_t>(ring));
    feedbackStart = 0;
    buffered = 0;
    missing = jOctets;
    LvBcEnc::init(d, iv, ivOctets);
}

void LvCfb::segmentOp(const LvOctet *s, LvOctet *o) {
    const unsigned int n = blockOctets, j = jOctets, k = kOctets;
    const unsigned int ringLen = feedback.count();
    LvOctet *fb = feedback;
    LvOctet *x = cipherInput;
    for (unsigned int i = 0, p = feedbackStart; i < n; ++i) {
        x[i] = fb[p];
        if (++p == ringLen) p = 0;
    }
    bc->encryptBlock(x, nullptr);
    // The ciphertext of the segment: the input when decrypting, the output when
    // encrypting. Kept aside first, since o may be s.
    LvOctet c[256];
    if (dir == LV_SYM_ENC_DIR_ENCRYPT) {
        xorTo(o, s, x, j);
        std::memcpy(c, o, j);
    } else {
        std::memcpy(c, s, j);
        xorTo(o, s, x, j);
    }
    unsigned int p = feedbackStart;
    for (unsigned int i = 0; i < k; ++i) {
        fb[p] = i < k - j ? 0xFF : c[i - (k - j)];
        if (++p == ringLen) p = 0;
    }
    feedbackStart = (feedbackStart + k) % ringLen;
    lvSecureZero(c, j);
}

unsigned int LvCfb::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCfb::step");
    if (overlaps(in, n, out, jOctets))
        LV_THROW(LvBufferOverlapException, "Bufory nachodzą na siebie.", "LvCfb::step");
    return segmentStep(*this, dir == LV_SYM_ENC_DIR_ENCRYPT, segment, buffered, missing, jOctets, in, n, out);
}

unsigned int LvCfb::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCfb::finish");
    started = false;
    return dir == LV_SYM_ENC_DIR_ENCRYPT ? finishEncrypt(out) : finishDecrypt(out);
}

unsigned int LvCfb::finishEncrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE) {
        if (buffered != 0)
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane wejściowe nie są wielokrotnością długości bloku.",
                     "LvCfb::finishEncrypt");
        return 0;
    }
    LvOctet *seg = segment;
    lvSymEncPad(padAlgo, seg, jOctets, buffered);
    segmentOp(seg, out);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return jOctets;
}

unsigned int LvCfb::finishDecrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE && buffered == 0) return 0;
    if (missing != 0)
        LV_THROW(LvEncryptionDecryptionException,
                 "Wybrano brak dopełnienia ale dane wejściowe nie są wielokrotnością długości bloku.",
                 "LvCfb::finishDecrypt");
    LvOctet *seg = segment;
    segmentOp(seg, seg);
    const unsigned int n = lvSymEncUnpad(padAlgo, seg, jOctets);
    std::memcpy(out, seg, n);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return n;
}

unsigned int LvCfb::getBlockOctets() const { return jOctets; }
unsigned int LvCfb::getIvOctets() const { return r * blockOctets; }
LvSymEncAlgo LvCfb::getId() const { return LV_SYM_ENC_ALGO_CFB; }
const char *LvCfb::getName() const { return "CFB"; }
const uint32_t *LvCfb::getOid() const { return LV_CFB_OID; }
const LvOctet *LvCfb::getOidDer() const { return LV_CFB_OID_DER; }

// ---------------------------------------------------------------- LvOfb

LvOfb::LvOfb() : jOctets(blockOctets), buffered(0), missing(blockOctets) { resizeBuffers(); }

LvOfb::LvOfb(const LvBc *c, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(c, pad), jOctets(blockOctets), buffered(0), missing(blockOctets) {
    setJOctets(j);
}

LvOfb::LvOfb(LvBcAlgo algo, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(algo, pad), jOctets(blockOctets), buffered(0), missing(blockOctets) {
    setJOctets(j);
}

LvOfb::LvOfb(const LvOfb &o)
    : LvBcEnc(o), jOctets(o.jOctets), outputBlock(o.outputBlock), segment(o.segment), buffered(o.buffered),
      missing(o.missing) {}

LvOfb::~LvOfb() {}

LvSymEnc *LvOfb::copyObject() const { return new LvOfb(*this); }

void LvOfb::resizeBuffers() {
    outputBlock.reallocate(blockOctets);
    outputBlock.clear();
    segment.reallocate(jOctets);
    segment.clear();
    buffered = 0;
    missing = jOctets;
}

void LvOfb::setJOctets(unsigned int j) {
    if (j == 0 || j > blockOctets) j = blockOctets;
    jOctets = j;
    resizeBuffers();
    started = false;
}

void LvOfb::setBlockCipher(const LvBc *c) {
    LvBcEnc::setBlockCipher(c);
    jOctets = blockOctets;
    resizeBuffers();
}

void LvOfb::setBlockCipher(LvBcAlgo algo) {
    LvBcEnc::setBlockCipher(algo);
    jOctets = blockOctets;
    resizeBuffers();
}

void LvOfb::init(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzono klucza.", "LvOfb::init");
    if (ivOctets < blockOctets || !iv)
        LV_THROW_ARGS(LvBadKeyLengthException, (ivOctets, blockOctets, blockOctets, 0), "Zbyt krótki wektor początkowy.",
                      "LvOfb::init");
    std::memcpy(static_cast<LvOctet *>(outputBlock), iv, blockOctets);
    buffered = 0;
    missing = jOctets;
    LvBcEnc::init(d, iv, ivOctets);
}

void LvOfb::segmentOp(const LvOctet *s, LvOctet *o) {
    LvOctet *ob = outputBlock;
    bc->encryptBlock(ob, nullptr);
    xorTo(o, s, ob, jOctets);
}

unsigned int LvOfb::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvOfb::step");
    if (overlaps(in, n, out, jOctets))
        LV_THROW(LvBufferOverlapException, "Nachodzące na siebie bufory.", "LvOfb::step");
    return segmentStep(*this, dir == LV_SYM_ENC_DIR_ENCRYPT, segment, buffered, missing, jOctets, in, n, out);
}

unsigned int LvOfb::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvOfb::finish");
    started = false;
    return dir == LV_SYM_ENC_DIR_ENCRYPT ? finishEncrypt(out) : finishDecrypt(out);
}

unsigned int LvOfb::finishEncrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE) {
        if (buffered != 0)
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.", "LvOfb::finishEncrypt");
        return 0;
    }
    LvOctet *seg = segment;
    lvSymEncPad(padAlgo, seg, jOctets, buffered);
    segmentOp(seg, out);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return jOctets;
}

unsigned int LvOfb::finishDecrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE && buffered == 0) return 0;
    if (missing != 0)
        LV_THROW(LvEncryptionDecryptionException, "Niepoprawna długość danych w buforze.", "LvOfb::finishDecrypt");
    LvOctet *seg = segment;
    segmentOp(seg, seg);
    const unsigned int n = lvSymEncUnpad(padAlgo, seg, jOctets);
    std::memcpy(out, seg, n);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return n;
}

unsigned int LvOfb::getBlockOctets() const { return jOctets; }
unsigned int LvOfb::getIvOctets() const { return blockOctets; }
LvSymEncAlgo LvOfb::getId() const { return LV_SYM_ENC_ALGO_OFB; }
const char *LvOfb::getName() const { return "OFB"; }
const uint32_t *LvOfb::getOid() const { return LV_OFB_OID; }
const LvOctet *LvOfb::getOidDer() const { return LV_OFB_OID_DER; }

// ---------------------------------------------------------------- LvCtr

LvCtr::LvCtr() : jOctets(blockOctets), buffered(0), missing(blockOctets) { resizeBuffers(); }

LvCtr::LvCtr(const LvBc *c, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(c, pad), jOctets(blockOctets), buffered(0), missing(blockOctets) {
    resizeBuffers();
    setJOctets(j);
}

LvCtr::LvCtr(LvBcAlgo algo, unsigned int j, LvSymEncPadAlgo pad)
    : LvBcEnc(algo, pad), jOctets(blockOctets), buffered(0), missing(blockOctets) {
    resizeBuffers();
    setJOctets(j);
}

LvCtr::LvCtr(const LvCtr &o)
    : LvBcEnc(o), jOctets(o.jOctets), counter(o.counter), keystream(o.keystream), segment(o.segment),
      buffered(o.buffered), missing(o.missing) {}

LvCtr::~LvCtr() {}

LvSymEnc *LvCtr::copyObject() const { return new LvCtr(*this); }

void LvCtr::resizeBuffers() {
    counter.reallocate(blockOctets);
    counter.clear();
    keystream.reallocate(blockOctets);
    keystream.clear();
    segment.reallocate(blockOctets);
    segment.clear();
    buffered = 0;
    missing = jOctets;
}

void LvCtr::setJOctets(unsigned int j) {
    if (j == 0 || j > blockOctets) j = blockOctets;
    jOctets = j;
    buffered = 0;
    missing = jOctets;
    started = false;
}

void LvCtr::setBlockCipher(const LvBc *c) {
    LvBcEnc::setBlockCipher(c);
    jOctets = blockOctets;
    resizeBuffers();
}

void LvCtr::setBlockCipher(LvBcAlgo algo) {
    LvBcEnc::setBlockCipher(algo);
    jOctets = blockOctets;
    resizeBuffers();
}

void LvCtr::init(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvCtr::init");
    if (ivOctets < blockOctets || !iv)
        LV_THROW_ARGS(LvBadKeyLengthException, (ivOctets, blockOctets, blockOctets, 0), "Zbyt krótki wektor początkowy.",
                      "LvCtr::init");
    std::memcpy(static_cast<LvOctet *>(counter), iv, blockOctets);
    buffered = 0;
    missing = jOctets;
    LvBcEnc::init(d, iv, ivOctets);
}

void LvCtr::segmentOp(const LvOctet *s, LvOctet *o) {
    LvOctet *ctr = counter;
    LvOctet *ks = keystream;
    bc->encryptBlock(ctr, ks);
    xorTo(o, s, ks, jOctets);
    // The whole counter block is one big-endian integer modulo 2^(8n).
    for (unsigned int i = blockOctets; i > 0; --i)
        if (++ctr[i - 1] != 0) break;
}

unsigned int LvCtr::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCtr::step");
    if (overlaps(in, n, out, jOctets))
        LV_THROW(LvBufferOverlapException, "Bufory nachodzą na siebie.", "LvCtr::step");
    const bool encrypt = dir == LV_SYM_ENC_DIR_ENCRYPT;
    const unsigned int total = buffered + n;
    unsigned int segments = jOctets == blockOctets ? total / jOctets : 0;
    if (!encrypt && segments && total % jOctets == 0) --segments;  // the last one waits for finish
    lvaes::Schedule sch;
    if (segments >= 2 && blockOctets == 16 && lvaes::fastSchedule(bc, false, sch)) {
        // Same segments as segmentStep, the whole ones several blocks at a time.
        LvOctet *seg = segment;
        unsigned int written = 0;
        if (buffered) {
            std::memcpy(seg + buffered, in, missing);
            in += missing;
            n -= missing;
            segmentOp(seg, out);
            written = 16;
            buffered = 0;
            missing = 16;
            --segments;
        }
        lvaes::ctr128(sch.rk, sch.rounds, counter, in, out + written, segments);
        in += 16 * segments;
        n -= 16 * segments;
        written += 16 * segments;
        if (n) std::memcpy(seg, in, n);
        buffered = n;
        missing = 16 - n;
        return written;
    }
    return segmentStep(*this, dir == LV_SYM_ENC_DIR_ENCRYPT, segment, buffered, missing, jOctets, in, n, out);
}

unsigned int LvCtr::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCtr::finish");
    started = false;
    return dir == LV_SYM_ENC_DIR_ENCRYPT ? finishEncrypt(out) : finishDecrypt(out);
}

unsigned int LvCtr::finishEncrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE) {
        if (buffered != 0)
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.", "LvCtr::finishEncrypt");
        return 0;
    }
    LvOctet *seg = segment;
    lvSymEncPad(padAlgo, seg, jOctets, buffered);
    segmentOp(seg, out);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return jOctets;
}

unsigned int LvCtr::finishDecrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE && buffered == 0) return 0;
    if (missing != 0)
        LV_THROW(LvEncryptionDecryptionException,
                 "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.", "LvCtr::finishDecrypt");
    LvOctet *seg = segment;
    segmentOp(seg, seg);
    const unsigned int n = lvSymEncUnpad(padAlgo, seg, jOctets);
    std::memcpy(out, seg, n);
    segment.clear();
    buffered = 0;
    missing = jOctets;
    return n;
}

unsigned int LvCtr::getBlockOctets() const { return jOctets; }
unsigned int LvCtr::getIvOctets() const { return blockOctets; }
LvSymEncAlgo LvCtr::getId() const { return LV_SYM_ENC_ALGO_CTR; }
const char *LvCtr::getName() const { return "CTR"; }
const uint32_t *LvCtr::getOid() const { return LV_CTR_OID; }
const LvOctet *LvCtr::getOidDer() const { return LV_CTR_OID_DER; }
