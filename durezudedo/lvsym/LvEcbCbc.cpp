/*
 * Runs a block cipher over data that arrives in pieces, in ECB and in CBC mode with optional
 * padding. A message goes through init, then step as often as needed, then finish, which closes
 * the session. Between calls a block that cannot be processed yet waits in buffer, and buffered +
 * missing equals blockOctets. CBC also carries chain, the previous ciphertext block or at the
 * start the IV, from call to call. Where lvaes::fastSchedule accepts the cipher, runs of whole
 * blocks go through the lvaes routines; the remaining blocks go through bc one at a time.
 */
#include "LvEcbCbc.h"

#include <cstring>

#include "LvAesImpl.h"
#include "LvException.h"

const uint32_t LV_ECB_OID[] = {5, 1, 0, 10116, 0, 1};
const LvOctet LV_ECB_OID_DER[] = {0x06, 0x05, 0x28, 0xCF, 0x04, 0x00, 0x01};
const uint32_t LV_CBC_OID[] = {5, 1, 0, 10116, 0, 2};
const LvOctet LV_CBC_OID_DER[] = {0x06, 0x05, 0x28, 0xCF, 0x04, 0x00, 0x02};

namespace {

// XORs n octets of src into dst, eight at a time and then singly: n = 20 takes two words and four
// single octets. The words go through memcpy because neither pointer need be aligned for uint64_t.
inline void xorInto(LvOctet *dst, const LvOctet *src, unsigned int n) {
    unsigned int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i) dst[i] ^= src[i];
}

}  // namespace

// ---------------------------------------------------------------- LvEcb

LvEcb::LvEcb() : buffer(blockOctets), buffered(0), missing(blockOctets) {}
LvEcb::LvEcb(const LvBc *c, LvSymEncPadAlgo pad) : LvBcEnc(c, pad), buffer(blockOctets), buffered(0), missing(blockOctets) {}
LvEcb::LvEcb(LvBcAlgo algo, LvSymEncPadAlgo pad)
    : LvBcEnc(algo, pad), buffer(blockOctets), buffered(0), missing(blockOctets) {}
LvEcb::LvEcb(const LvEcb &o) : LvBcEnc(o), buffer(o.buffer), buffered(o.buffered), missing(o.missing) {}
LvEcb::~LvEcb() {}

LvSymEnc *LvEcb::copyObject() const { return new LvEcb(*this); }

// The base call comes first because the lines after it size the buffer from blockOctets, which
// depends on the cipher. A partial block gathered under the previous cipher is dropped.
void LvEcb::setBlockCipher(const LvBc *c) {
    LvBcEnc::setBlockCipher(c);
    buffer.reallocate(blockOctets);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
}

void LvEcb::setBlockCipher(LvBcAlgo algo) {
    LvBcEnc::setBlockCipher(algo);
    buffer.reallocate(blockOctets);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
}

// Needs a key. Octets left over from an unfinished message are forgotten by resetting the
// counters, so they cannot leak into the new one.
void LvEcb::init(LvSymEncDir d) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzono klucza.", "LvEcb::init");
    buffered = 0;
    missing = blockOctets;
    LvBcEnc::init(d, nullptr, 0);
}

// ECB has no chaining value, so the IV arguments are ignored.
void LvEcb::init(LvSymEncDir d, const LvOctet *, unsigned int) { init(d); }

// Returns the number of octets written, which can differ from n because of the waiting block. With
// blocks of 8 and a full block held in decryption, one more octet of input makes this call write
// 8. The output therefore needs room for up to n + blockOctets - 1 octets.
unsigned int LvEcb::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvEcb::step");
    if (overlaps(in, n, out, blockOctets))
        LV_THROW(LvBufferOverlapException, "Nachodzące na siebie bufory.", "LvEcb::step");
    // Decryption relies on this return: with nothing buffered and n = 0, total would be 0 and
    // whole -= b would wrap round to a huge unsigned value.
    if (n == 0) return 0;
    LvOctet *buf = buffer;
    const unsigned int b = blockOctets;
    unsigned int written = 0;
    lvaes::Schedule sch;
    const bool decrypt = dir != LV_SYM_ENC_DIR_ENCRYPT;
    // The direct path reads straight from in, so it is usable only when no partial block is
    // waiting in front of the new data.
    if (buffered == 0 && n > b && lvaes::fastSchedule(bc, decrypt, sch)) {
        // Decryption keeps the last whole block for finish, as below.
        const unsigned int whole = decrypt ? (n - 1) / b * b : n / b * b;
        (decrypt ? lvaes::niDecryptBlocks : lvaes::niEncryptBlocks)(sch.rk, sch.rounds, in, out, whole / b);
        written = whole;
        in += whole;
        n -= whole;
    }
    if (dir == LV_SYM_ENC_DIR_ENCRYPT) {
        while (n >= missing) {
            std::memcpy(buf + buffered, in, missing);
            in += missing;
            n -= missing;
            bc->encryptBlock(buf, out + written);
            written += b;
            buffered = 0;
            missing = b;
        }
    } else {
        // Splits buffered plus new octets into blocks to decrypt now and 1 to b octets to keep.
        // The final block may carry padding, and step cannot tell whether more input follows, so a
        // full block is held back whatever padAlgo is.
        const unsigned int total = buffered + n;
        unsigned int rest = total % b;
        unsigned int whole = total - rest;
        if (rest == 0) {  // the last whole block waits for finish
            whole -= b;
            rest = b;
        }
        for (unsigned int blocks = whole / b; blocks > 0; --blocks) {
            // When a full block was held over, missing is 0: nothing is copied and the held block
            // is decrypted as it stands.
            std::memcpy(buf + buffered, in, missing);
            in += missing;
            n -= missing;
            bc->decryptBlock(buf, out + written);
            written += b;
            buffered = 0;
            missing = b;
        }
    }
    // At most missing octets remain here, so the copy fits. In decryption it may fill the buffer
    // completely, leaving missing at 0 as finishDecrypt expects.
    if (n) std::memcpy(buf + buffered, in, n);
    buffered += n;
    missing -= n;
    return written;
}

unsigned int LvEcb::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvEcb::finish");
    // Cleared before the last block is handled, so the session is closed even if the padding or
    // length check throws.
    started = false;
    return dir == LV_SYM_ENC_DIR_ENCRYPT ? finishEncrypt(out) : finishDecrypt(out);
}

unsigned int LvEcb::finishEncrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE) {
        if (buffered != 0)
            LV_THROW(LvEncryptionDecryptionException,
                     "Wybrano brak dopełnienia ale dane wejściowe nie są wielokrotnością długości bloku.",
                     "LvEcb::finishEncrypt");
        return 0;
    }
    LvOctet *buf = buffer;
    // Padding adds a block even when the data ended on a block boundary: 16 octets of input with
    // 16-octet blocks give 32 octets of output.
    lvSymEncPad(padAlgo, buf, blockOctets, buffered);
    bc->encryptBlock(buf, out);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
    return blockOctets;
}

unsigned int LvEcb::finishDecrypt(LvOctet *out) {
    // Empty input without padding is valid and gives nothing. With padding, empty input goes on to
    // the next check and throws, since a padded message has at least one block.
    if (padAlgo == LV_SYM_ENC_PAD_NONE && missing == blockOctets) return 0;
    if (missing != 0)
        LV_THROW(LvEncryptionDecryptionException,
                 "Wybrano brak dopełnienia ale dane wejściowe nie są wielokrotnością długości bloku.",
                 "LvEcb::finishDecrypt");
    LvOctet *buf = buffer;
    bc->decryptBlock(buf, nullptr);
    // The last block is unpadded inside the buffer, so only the n octets of real data are copied
    // to out.
    const unsigned int n = lvSymEncUnpad(padAlgo, buf, blockOctets);
    std::memcpy(out, buf, n);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
    return n;
}

// Handles a whole message in one call; the output of finish follows directly after the n octets
// from step.
unsigned int LvEcb::process(LvSymEncDir d, const LvOctet *in, unsigned int inOctets, LvOctet *out) {
    init(d);
    const unsigned int n = step(in, inOctets, out);
    return n + finish(out + n);
}

unsigned int LvEcb::getBlockOctets() const { return blockOctets; }
unsigned int LvEcb::getIvOctets() const { return 0; }
LvSymEncAlgo LvEcb::getId() const { return LV_SYM_ENC_ALGO_ECB; }
const char *LvEcb::getName() const { return "ECB"; }
const uint32_t *LvEcb::getOid() const { return LV_ECB_OID; }
const LvOctet *LvEcb::getOidDer() const { return LV_ECB_OID_DER; }

// ---------------------------------------------------------------- LvCbc

LvCbc::LvCbc() : buffer(blockOctets), buffered(0), missing(blockOctets), chain(blockOctets) {}
LvCbc::LvCbc(const LvBc *c, LvSymEncPadAlgo pad)
    : LvBcEnc(c, pad), buffer(blockOctets), buffered(0), missing(blockOctets), chain(blockOctets) {}
LvCbc::LvCbc(LvBcAlgo algo, LvSymEncPadAlgo pad)
    : LvBcEnc(algo, pad), buffer(blockOctets), buffered(0), missing(blockOctets), chain(blockOctets) {}
LvCbc::LvCbc(const LvCbc &o)
    : LvBcEnc(o), buffer(o.buffer), buffered(o.buffered), missing(o.missing), chain(o.chain) {}
LvCbc::~LvCbc() {}

LvSymEnc *LvCbc::copyObject() const { return new LvCbc(*this); }

// Shared by both setBlockCipher forms and called after the base has taken the new cipher, since
// both buffers are sized from blockOctets. The old chaining value is wiped, and init loads the
// next one.
void LvCbc::resizeBuffers() {
    buffer.reallocate(blockOctets);
    buffer.clear();
    chain.reallocate(blockOctets);
    chain.clear();
    buffered = 0;
    missing = blockOctets;
}

void LvCbc::setBlockCipher(const LvBc *c) {
    LvBcEnc::setBlockCipher(c);
    resizeBuffers();
}

void LvCbc::setBlockCipher(LvBcAlgo algo) {
    LvBcEnc::setBlockCipher(algo);
    resizeBuffers();
}

// An IV longer than a block is accepted, but only its first blockOctets octets enter the chain.
// The checks come before the copy, so a missing or short IV leaves the chain unchanged.
void LvCbc::init(LvSymEncDir d, const LvOctet *iv, unsigned int ivOctets) {
    if (!keySet) LV_THROW(LvNotInitException, "Nie wprowadzony klucz.", "LvCbc::init");
    if (ivOctets < blockOctets || !iv)
        LV_THROW_ARGS(LvBadKeyLengthException, (ivOctets, blockOctets, blockOctets, 0),
                      "Zła długość wektora początkowego.", "LvCbc::init");
    std::memcpy(static_cast<LvOctet *>(chain), iv, blockOctets);
    buffered = 0;
    missing = blockOctets;
    LvBcEnc::init(d, iv, ivOctets);
}

unsigned int LvCbc::step(const LvOctet *in, unsigned int n, LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCbc::step");
    if (overlaps(in, n, out, blockOctets))
        LV_THROW(LvBufferOverlapException, "Nachodzące na siebie bufory.", "LvCbc::step");
    if (n == 0) return 0;
    LvOctet *buf = buffer;
    LvOctet *ch = chain;
    const unsigned int b = blockOctets;
    unsigned int written = 0;
    if (dir == LV_SYM_ENC_DIR_ENCRYPT) {
        // Completes a waiting partial block first, because its ciphertext is the chaining value
        // for everything that follows.
        if (buffered && n >= missing) {
            std::memcpy(buf + buffered, in, missing);
            in += missing;
            n -= missing;
            // ch serves as both work area and chaining value: after the XOR and the encryption it
            // holds the ciphertext, which is just what the next block must be XORed with.
            xorInto(ch, buf, b);
            bc->encryptBlock(ch, nullptr);
            std::memcpy(out, ch, b);
            written += b;
            buffered = 0;
            missing = b;
        }
        lvaes::Schedule sch;
        if (buffered == 0 && n >= b && lvaes::fastSchedule(bc, false, sch)) {
            const unsigned int whole = n - n % b;
            lvaes::niCbcEncrypt(sch.rk, sch.rounds, ch, in, out + written, whole / b);
            written += whole;
            in += whole;
            n -= whole;
        }
        // If buffered is still nonzero, the input was too short to complete the block and only the
        // copy at the end applies. Otherwise whole blocks are taken from in without passing
        // through buf.
        if (buffered == 0) {
            while (n >= b) {
                xorInto(ch, in, b);
                bc->encryptBlock(ch, nullptr);
                std::memcpy(out + written, ch, b);
                written += b;
                in += b;
                n -= b;
            }
        }
    } else {
        const unsigned int total = buffered + n;
        unsigned int rest = total % b;
        unsigned int whole = total - rest;
        // Unlike ECB, the last whole block is held only when there is padding to strip. With
        // blocks of 16, 5 octets buffered and 27 new ones, total is 32: one block is written with
        // padding, two without.
        if (rest == 0 && padAlgo != LV_SYM_ENC_PAD_NONE) {  // kept for the unpadding in finish
            whole -= b;
            rest = b;
        }
        unsigned int blocks = whole / b;
        lvaes::Schedule sch;
        if (blocks > 1 && lvaes::fastSchedule(bc, true, sch)) {
            // The waiting octets form the first block and are decrypted alone from buf; the other
            // blocks can then be read directly from in.
            if (buffered) {
                std::memcpy(buf + buffered, in, missing);
                in += missing;
                n -= missing;
                LvOctet *o = out + written;
                lvaes::niCbcDecrypt(sch.rk, sch.rounds, ch, buf, o, 1);
                written += b;
                buffered = 0;
                missing = b;
                --blocks;
            }
            lvaes::niCbcDecrypt(sch.rk, sch.rounds, ch, in, out + written, blocks);
            in += blocks * b;
            n -= blocks * b;
            written += blocks * b;
            blocks = 0;
        }
        for (; blocks > 0; --blocks) {
            std::memcpy(buf + buffered, in, missing);
            in += missing;
            n -= missing;
            LvOctet *o = out + written;
            // Decrypts into o and not in place, because buf must keep the ciphertext. It becomes
            // the chaining value only after the old one has been XORed into the output.
            bc->decryptBlock(buf, o);
            xorInto(o, ch, b);
            std::memcpy(ch, buf, b);
            written += b;
            buffered = 0;
            missing = b;
        }
    }
    if (n) std::memcpy(buf + buffered, in, n);
    buffered += n;
    missing -= n;
    return written;
}

unsigned int LvCbc::finish(LvOctet *out) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvCbc::finish");
    started = false;
    return dir == LV_SYM_ENC_DIR_ENCRYPT ? finishEncrypt(out) : finishDecrypt(out);
}

unsigned int LvCbc::finishEncrypt(LvOctet *out) {
    if (padAlgo == LV_SYM_ENC_PAD_NONE) {
        if (buffered != 0)
            LV_THROW(LvEncryptionDecryptionException, "Niewłaściwa długość danych przy braku dopełnienia.",
                     "LvCbc::finishEncrypt");
        return 0;
    }
    LvOctet *buf = buffer;
    lvSymEncPad(padAlgo, buf, blockOctets, buffered);
    // The chain is applied after padding, so that the padding octets are chained like the data.
    xorInto(buf, chain, blockOctets);
    bc->encryptBlock(buf, out);
    std::memcpy(static_cast<LvOctet *>(chain), out, blockOctets);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
    return blockOctets;
}

unsigned int LvCbc::finishDecrypt(LvOctet *out) {
    // Without padding, step has already written every whole block, so an empty buffer is the
    // normal end here and leftover octets mean a bad length.
    if (padAlgo == LV_SYM_ENC_PAD_NONE && missing == blockOctets) return 0;
    if (missing != 0)
        LV_THROW(LvEncryptionDecryptionException, "Niewłaściwa długość danych przy braku dopełnienia.",
                 "LvCbc::finishDecrypt");
    LvOctet *buf = buffer;
    bc->decryptBlock(buf, nullptr);
    // Must come before the unpadding, as the padding octets are readable only once the previous
    // ciphertext block has been XORed out.
    xorInto(buf, chain, blockOctets);
    const unsigned int n = lvSymEncUnpad(padAlgo, buf, blockOctets);
    std::memcpy(out, buf, n);
    buffer.clear();
    buffered = 0;
    missing = blockOctets;
    return n;
}

unsigned int LvCbc::getBlockOctets() const { return blockOctets; }
unsigned int LvCbc::getIvOctets() const { return blockOctets; }
LvSymEncAlgo LvCbc::getId() const { return LV_SYM_ENC_ALGO_CBC; }
const char *LvCbc::getName() const { return "CBC"; }
const uint32_t *LvCbc::getOid() const { return LV_CBC_OID; }
const LvOctet *LvCbc::getOidDer() const { return LV_CBC_OID_DER; }
