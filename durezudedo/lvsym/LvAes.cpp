/*
 * Encrypts and decrypts single AES blocks, with AES-NI kernels or with lookup tables, and chooses
 * between the AES-NI and VAES kernels for counter mode and GCM. Two process-wide atomic flags,
 * first set from the processor's features, steer the choice and are read again on each call. The
 * block methods only read encKey or decKey, so the schedule must have been expanded first; LvBc
 * does that before calling them. fastSchedule gives the same schedules to code that calls the
 * kernels directly.
 */
#include <atomic>

#include "LvAesImpl.h"
#include "LvBcOctets.h"
#include "LvCpu.h"
#include "LvGhash128Impl.h"
#include "LvRijndael.h"
#include "LvRijndaelTables.h"

using lvbc::RT;

const uint32_t LV_AES_OID[] = {6, 1, 0, 18033, 3, 2, 1};
const LvOctet LV_AES_OID_DER[] = {0x06, 0x07, 0x28, 0x81, 0x8C, 0x71, 0x03, 0x02, 0x01};

namespace {

// r picks the table for a state row and sh the octet of that row in a little-endian column word,
// so the two go together as sh = 8 * r.
#define TE(r, w, sh) RT.te[r][((w) >> (sh)) & 0xFF]
#define TD(r, w, sh) RT.td[r][((w) >> (sh)) & 0xFF]

// One full round: column j takes row r from column j + r (encryption) or j - r
// (decryption). The round state stays in locals, so nothing key-dependent is
// left in the object after a block.
#define ENC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, rk)                                 \
    o0 = TE(0, i0, 0) ^ TE(1, i1, 8) ^ TE(2, i2, 16) ^ TE(3, i3, 24) ^ (rk)[0]; \
    o1 = TE(0, i1, 0) ^ TE(1, i2, 8) ^ TE(2, i3, 16) ^ TE(3, i0, 24) ^ (rk)[1]; \
    o2 = TE(0, i2, 0) ^ TE(1, i3, 8) ^ TE(2, i0, 16) ^ TE(3, i1, 24) ^ (rk)[2]; \
    o3 = TE(0, i3, 0) ^ TE(1, i0, 8) ^ TE(2, i1, 16) ^ TE(3, i2, 24) ^ (rk)[3]

// The o words must be different variables from the i words, as in ENC_ROUND: o0 is written while
// later lines still read all the inputs. Both macros expand to several bare statements, so they
// need braces under an if or a loop.
#define DEC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, rk)                                 \
    o0 = TD(0, i0, 0) ^ TD(1, i3, 8) ^ TD(2, i2, 16) ^ TD(3, i1, 24) ^ (rk)[0]; \
    o1 = TD(0, i1, 0) ^ TD(1, i0, 8) ^ TD(2, i3, 16) ^ TD(3, i2, 24) ^ (rk)[1]; \
    o2 = TD(0, i2, 0) ^ TD(1, i1, 8) ^ TD(2, i0, 16) ^ TD(3, i3, 24) ^ (rk)[2]; \
    o3 = TD(0, i3, 0) ^ TD(1, i2, 8) ^ TD(2, i1, 16) ^ TD(3, i0, 24) ^ (rk)[3]

// Final round for one column, without MixColumns: each mask keeps the one octet of the table entry
// that belongs to its row. The caller passes the columns already in ShiftRows order, so the
// function serves both directions.
inline uint32_t lastRound(const uint32_t *t4, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                          uint32_t rk) {
    return (t4[a & 0xFF] & 0x000000FF) ^ (t4[(b >> 8) & 0xFF] & 0x0000FF00) ^
           (t4[(c >> 16) & 0xFF] & 0x00FF0000) ^ (t4[d >> 24] & 0xFF000000) ^ rk;
}

bool cpuHasAesNi() {
    const lvcpu::Features &f = lvcpu::features();
    return f.aesni && f.ssse3 && f.sse41;
}

std::atomic<bool> &aesNiFlag() {
    // A function-local static is initialised on first use, and safely so with several threads; no
    // other static object can see the flag before it is set.
    static std::atomic<bool> flag(cpuHasAesNi());
    return flag;
}

bool cpuHasVaes() {
    const lvcpu::Features &f = lvcpu::features();
    return cpuHasAesNi() && f.vaes && f.vpclmul && f.avx2;
}

std::atomic<bool> &vaesFlag() {
    static std::atomic<bool> flag(cpuHasVaes());
    return flag;
}

// Reads the protected schedule of an AES object from outside the class.
struct ScheduleAccess : LvAes {
    // The member pointer is formed through the derived class, where protected access is allowed,
    // and can then be applied to any LvAes; writing a.encKey here would not compile. The result is
    // valid only while the object keeps its schedule.
    static const uint32_t *enc(const LvAes &a) { return a.*(&ScheduleAccess::encKey); }
    static const uint32_t *dec(const LvAes &a) { return a.*(&ScheduleAccess::decKey); }
    static unsigned int rounds(const LvAes &a) { return a.*(&ScheduleAccess::Nr); }
};

}  // namespace

namespace lvaes {

bool aesNiSupported() { return cpuHasAesNi(); }
bool aesNiActive() { return aesNiFlag().load(std::memory_order_relaxed); }
// A request to switch on is ignored on a processor without the instructions. Relaxed order
// suffices, as the flag publishes no other data.
void setAesNiForTest(bool on) { aesNiFlag().store(on && cpuHasAesNi(), std::memory_order_relaxed); }
bool gcmClmulActive() { return aesNiActive() && lvghash::clmulActive(); }
bool vaesSupported() { return cpuHasVaes(); }
// Depends on the AES-NI flag too, so switching AES-NI off in a test also stops the 256-bit
// kernels.
bool vaesActive() { return aesNiActive() && vaesFlag().load(std::memory_order_relaxed); }
void setVaesForTest(bool on) { vaesFlag().store(on && cpuHasVaes(), std::memory_order_relaxed); }
bool gcmVaesActive() { return vaesActive() && gcmClmulActive(); }
const char *pathName() { return vaesActive() ? "vaes" : aesNiActive() ? "aesni" : "portable"; }

// There is no table fallback here: the caller must have checked aesNiActive().
void ctr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
            size_t blocks) {
    (vaesActive() ? vaesCtr128 : niCtr128)(rk, rounds, counter, in, out, blocks);
}

void gcmBulk(bool encrypt, const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
             LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks) {
    if (gcmVaesActive())
        (encrypt ? gcmVaesEncrypt : gcmVaesDecrypt)(rk, rounds, counter, powers, xi, in, out, blocks);
    else
        (encrypt ? gcmClmulEncrypt : gcmClmulDecrypt)(rk, rounds, counter, powers, xi, in, out, blocks);
}

// On false, s is left untouched and the caller has to go through the cipher's own block methods.
// An AES object without a key does not give false: expandKey throws LvNotInitException.
bool fastSchedule(LvBc *bc, bool decrypt, Schedule &s) {
    if (!bc || !aesNiActive() || bc->getId() != LV_BC_ALGO_AES) return false;
    const LvAes *aes = dynamic_cast<const LvAes *>(bc);
    if (!aes) return false;
    // Schedules are built lazily, so this must run before the pointer is used, or the words could
    // be unset or belong to an earlier key.
    bc->expandKey(decrypt ? LV_KEY_EXPANSION_DECRYPT : LV_KEY_EXPANSION_ENCRYPT);
    s.rk = decrypt ? ScheduleAccess::dec(*aes) : ScheduleAccess::enc(*aes);
    s.rounds = ScheduleAccess::rounds(*aes);
    return true;
}

}  // namespace lvaes

LvAes::LvAes() : LvRijndael(4) {}
LvAes::~LvAes() {}

LvBc *LvAes::copyObject() const { return new LvAes(*this); }
LvBcAlgo LvAes::getId() const { return LV_BC_ALGO_AES; }
const char *LvAes::getName() const { return "AES"; }
// Makes LvBc::setKey refuse lengths between the AES key sizes, such as 20 octets (20 % 8 = 4).
unsigned int LvAes::getKeyStepOctets() const { return 8; }
const uint32_t *LvAes::getOid() const { return LV_AES_OID; }
const LvOctet *LvAes::getOidDer() const { return LV_AES_OID_DER; }

void LvAes::_encryptBlock(LvOctet *in, LvOctet *out) {
    if (lvaes::aesNiActive()) {
        lvaes::niEncryptOne(encKey, Nr, in, out);
        return;
    }
    const uint32_t *rk = encKey;
    // All input is loaded into locals before any output is written, so in and out may be the same
    // buffer, as they are when encryptBlock gets a null out.
    uint32_t s0 = lvbc::loadLe32(in) ^ rk[0];
    uint32_t s1 = lvbc::loadLe32(in + 4) ^ rk[1];
    uint32_t s2 = lvbc::loadLe32(in + 8) ^ rk[2];
    uint32_t s3 = lvbc::loadLe32(in + 12) ^ rk[3];
    uint32_t t0, t1, t2, t3;
    // Nr is 10, 12 or 14: Nr / 2 passes of two rounds, the last pass ending in
    // the final round without MixColumns.
    for (uint32_t r = Nr >> 1;;) {
        ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 4);
        rk += 8;
        if (--r == 0) break;
        ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk);
    }
    const uint32_t *t4 = RT.te4;
    s0 = lastRound(t4, t0, t1, t2, t3, rk[0]);
    s1 = lastRound(t4, t1, t2, t3, t0, rk[1]);
    s2 = lastRound(t4, t2, t3, t0, t1, rk[2]);
    s3 = lastRound(t4, t3, t0, t1, t2, rk[3]);
    lvbc::storeLe32(out, s0);
    lvbc::storeLe32(out + 4, s1);
    lvbc::storeLe32(out + 8, s2);
    lvbc::storeLe32(out + 12, s3);
}

void LvAes::_decryptBlock(LvOctet *in, LvOctet *out) {
    if (lvaes::aesNiActive()) {
        lvaes::niDecryptOne(decKey, Nr, in, out);
        return;
    }
    // The decryption schedule is stored in the order of use, so it is walked forwards just like
    // the encryption one.
    const uint32_t *rk = decKey;
    uint32_t s0 = lvbc::loadLe32(in) ^ rk[0];
    uint32_t s1 = lvbc::loadLe32(in + 4) ^ rk[1];
    uint32_t s2 = lvbc::loadLe32(in + 8) ^ rk[2];
    uint32_t s3 = lvbc::loadLe32(in + 12) ^ rk[3];
    uint32_t t0, t1, t2, t3;
    for (uint32_t r = Nr >> 1;;) {
        DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 4);
        rk += 8;
        if (--r == 0) break;
        DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk);
    }
    const uint32_t *t4 = RT.td4;
    // Rows come from columns j, j - 1, j - 2 and j - 3 modulo 4, the reverse of the shift in
    // encryption; column 0 therefore takes t0, t3, t2, t1.
    s0 = lastRound(t4, t0, t3, t2, t1, rk[0]);
    s1 = lastRound(t4, t1, t0, t3, t2, rk[1]);
    s2 = lastRound(t4, t2, t1, t0, t3, rk[2]);
    s3 = lastRound(t4, t3, t2, t1, t0, rk[3]);
    lvbc::storeLe32(out, s0);
    lvbc::storeLe32(out + 4, s1);
    lvbc::storeLe32(out + 8, s2);
    lvbc::storeLe32(out + 12, s3);
}
