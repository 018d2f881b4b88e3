#include "LvSymEnc.h"

#include <cstring>

#include "LvBcFactory.h"
#include "LvException.h"

// ---------------------------------------------------------------- LvSymEnc

LvSymEnc::LvSymEnc() : keySet(false), started(false), dir(LV_SYM_ENC_DIR_ENCRYPT) {}

LvSymEnc::LvSymEnc(const LvSymEnc &o) : LvSym(o), key(o.key), keySet(false), started(false), dir(o.dir) {}

LvSymEnc::~LvSymEnc() {}

unsigned int LvSymEnc::process(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets, const LvOctet *in,
                               unsigned int inOctets, LvOctet *out) {
    init(d, iv, ivOctets);
    const unsigned int n = step(in, inOctets, out);
    const unsigned int m = finish(out + n);
    return n + m;
}

unsigned int LvSymEnc::getKeyMinOctets() const { return 0; }
unsigned int LvSymEnc::getKeyMaxOctets() const { return 0; }
unsigned int LvSymEnc::getKeyStepOctets() const { return 1; }

// ---------------------------------------------------------------- LvBcEnc

LvBcEnc::LvBcEnc()
    : padAlgo(LV_SYM_ENC_PAD_PKCS7), bc(lvBcCreateObject(LV_BC_ALGO_AES)), blockOctets(0), keyGeneration(0) {
    blockOctets = bc->getBlockOctets();
}

LvBcEnc::LvBcEnc(const LvBc *cipher, LvSymEncPadAlgo pad)
    : padAlgo(pad), bc(nullptr), blockOctets(0), keyGeneration(0) {
    if (!cipher) LV_THROW(LvArgumentRangeException, "Brak szyfru blokowego.", "LvBcEnc::LvBcEnc");
    bc = cipher->copyObject();
    blockOctets = bc->getBlockOctets();
}

LvBcEnc::LvBcEnc(LvBcAlgo algo, LvSymEncPadAlgo pad)
    : padAlgo(pad), bc(lvBcCreateObject(algo)), blockOctets(0), keyGeneration(0) {
    blockOctets = bc->getBlockOctets();
}

LvBcEnc::LvBcEnc(const LvBcEnc &o)
    : LvSymEnc(o), padAlgo(o.padAlgo), bc(o.bc->copyObject()), blockOctets(o.blockOctets),
      keyGeneration(o.keyGeneration) {}

LvBcEnc::~LvBcEnc() { delete bc; }

void LvBcEnc::setKey(const LvOctet *k, unsigned int keyOctets) {
    // Stepped first: a refused key may have left the cipher's schedule changed.
    ++keyGeneration;
    bc->setKey(k, keyOctets, LV_KEY_EXPANSION_BOTH);
    keySet = true;
    started = false;
}

void LvBcEnc::init(LvSymEncDir d, const LvOctet *, unsigned int) {
    dir = d;
    started = true;
}

unsigned int LvBcEnc::getKeyMinOctets() const { return bc->getKeyMinOctets(); }
unsigned int LvBcEnc::getKeyMaxOctets() const { return bc->getKeyMaxOctets(); }
unsigned int LvBcEnc::getKeyStepOctets() const { return bc->getKeyStepOctets(); }

void LvBcEnc::setBlockCipher(const LvBc *cipher) {
    if (!cipher) LV_THROW(LvArgumentRangeException, "Brak szyfru blokowego.", "LvBcEnc::setBlockCipher");
    LvBc *fresh = cipher->copyObject();
    delete bc;
    bc = fresh;
    ++keyGeneration;
    blockOctets = bc->getBlockOctets();
    started = false;
}

void LvBcEnc::setBlockCipher(LvBcAlgo algo) {
    LvBc *fresh = lvBcCreateObject(algo);
    delete bc;
    bc = fresh;
    ++keyGeneration;
    blockOctets = bc->getBlockOctets();
    started = false;
}

void LvBcEnc::setPadAlgo(LvSymEncPadAlgo pad) {
    padAlgo = pad;
    started = false;
}

bool LvBcEnc::overlaps(const LvOctet *in, unsigned int n, const LvOctet *out, unsigned int margin) {
    const uintptr_t i = reinterpret_cast<uintptr_t>(in);
    const uintptr_t o = reinterpret_cast<uintptr_t>(out);
    return o < i + n && i < o + margin;
}

// ---------------------------------------------------------------- padding

void lvSymEncPad(LvSymEncPadAlgo algo, LvOctet *buf, unsigned int bufOctets, unsigned int pos) {
    switch (algo) {
        case LV_SYM_ENC_PAD_PKCS7:
            if (pos < bufOctets) std::memset(buf + pos, static_cast<int>((bufOctets - pos) & 0xFF), bufOctets - pos);
            return;
        case LV_SYM_ENC_PAD_80_ZEROS:
        case LV_SYM_ENC_PAD_01_ZEROS:
            // With pos at the end there is no octet to write.
            if (pos < bufOctets) {
                buf[pos] = algo == LV_SYM_ENC_PAD_80_ZEROS ? 0x80 : 0x01;
                std::memset(buf + pos + 1, 0, bufOctets - pos - 1);
            }
            return;
        case LV_SYM_ENC_PAD_ISO10126:
            LV_THROW(LvLibNotImplementedException,
                     "Wycofany algorytm ISO10126 jest wspierany tylko dla operacji deszyfrowania.", "lvSymEncPad");
        case LV_SYM_ENC_PAD_NONE:
            return;
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvSymEncPad");
}

namespace {

[[noreturn]] void badPadding() {
    LV_THROW(LvEncryptionDecryptionException, "Niewłaściwe dopełnienie.", "lvSymEncUnpad");
}

}  // namespace

unsigned int lvSymEncUnpad(LvSymEncPadAlgo algo, const LvOctet *buf, unsigned int octets) {
    switch (algo) {
        case LV_SYM_ENC_PAD_PKCS7: {
            if (octets == 0) badPadding();
            const unsigned int n = buf[octets - 1];
            // A pad octet of 0 is no padding at all: such a segment is damaged,
            // never what any padding method writes.
            if (n == 0 || n > octets) badPadding();
            // Checked over the whole segment without an early exit, so the time
            // does not tell where the padding went wrong.
            unsigned int bad = 0;
            for (unsigned int i = 0; i + 1 < octets; ++i) {
                const unsigned int inPad = (i >= octets - n) ? 1u : 0u;
                bad |= inPad & (buf[i] != n ? 1u : 0u);
            }
            if (bad) badPadding();
            return octets - n;
        }
        case LV_SYM_ENC_PAD_80_ZEROS:
        case LV_SYM_ENC_PAD_01_ZEROS: {
            const LvOctet mark = algo == LV_SYM_ENC_PAD_80_ZEROS ? 0x80 : 0x01;
            unsigned int i = octets;
            while (i > 0 && buf[i - 1] == 0) --i;
            if (i == 0 || buf[i - 1] != mark) badPadding();
            return i - 1;
        }
        case LV_SYM_ENC_PAD_ISO10126: {
            if (octets == 0) badPadding();
            const unsigned int n = buf[octets - 1];
            if (n > octets) badPadding();
            return octets - n;
        }
        case LV_SYM_ENC_PAD_NONE:
            return octets;
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvSymEncUnpad");
}
