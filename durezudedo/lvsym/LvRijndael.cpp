/*
 * Runs Rijndael on blocks of 4 to 8 words, with one table-driven round routine for both
 * directions. The constructor fixes the block size and row shifts, _setKey derives the round
 * count, and the expansion methods fill encKey and, from it, decKey. Each direction then passes
 * its own tables, shifts and schedule to runRounds. The state member is scratch space that each
 * block overwrites, so one object can process only one block at a time.
 */
#include "LvRijndael.h"

#include <cstring>

#include "LvAesImpl.h"
#include "LvBcOctets.h"
#include "LvException.h"
#include "LvRijndaelTables.h"

using lvbc::RT;

const uint32_t LV_RIJNDAEL_OID[] = {0};
const LvOctet LV_RIJNDAEL_OID_DER[] = {0x06, 0x00};

namespace {

// Row shifts C1, C2, C3 by block words 4 to 8.
constexpr uint32_t SHIFTS[5][3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}};

// Multiplies one column by the InvMixColumns matrix, which the decryption schedule needs for its
// inner round keys.
inline uint32_t invMixColumn(uint32_t w) {
    // The inverse tables undo the S-box, so feed them S-box values.
    return RT.td[0][RT.te4[w & 0xFF] & 0xFF] ^ RT.td[1][RT.te4[(w >> 8) & 0xFF] & 0xFF] ^
           RT.td[2][RT.te4[(w >> 16) & 0xFF] & 0xFF] ^ RT.td[3][RT.te4[w >> 24] & 0xFF];
}

// Table-driven rounds over the doubled state: column j row r reads column j + shift[r].
void runRounds(const uint32_t (&te)[4][256], const uint32_t *te4, const uint32_t *shift,
               const uint32_t *rk, uint32_t nb, uint32_t nr, uint32_t (&st)[2][16],
               const LvOctet *in, LvOctet *out) {
    uint32_t *s = st[0], *t = st[1];
    // The second copy replaces a modulo: with nb = 8 and a shift of 4, column 7 reads s[11], which
    // equals s[3]. Shifts stay below nb, so the highest index is 2 * nb - 2, at most 14.
    for (uint32_t j = 0; j < nb; ++j) s[j] = s[j + nb] = lvbc::loadLe32(in + 4 * j) ^ rk[j];
    const uint32_t c1 = shift[0], c2 = shift[1], c3 = shift[2];
    for (uint32_t r = 1; r < nr; ++r) {
        rk += nb;
        for (uint32_t j = 0; j < nb; ++j) {
            t[j] = t[j + nb] = te[0][s[j] & 0xFF] ^ te[1][(s[j + c1] >> 8) & 0xFF] ^
                               te[2][(s[j + c2] >> 16) & 0xFF] ^ te[3][s[j + c3] >> 24] ^ rk[j];
        }
        uint32_t *x = s;
        s = t;
        t = x;
    }
    // The last round has no column mixing, so it takes plain S-box octets from te4, each masked to
    // its own row.
    rk += nb;
    for (uint32_t j = 0; j < nb; ++j) {
        t[j] = (te4[s[j] & 0xFF] & 0x000000FF) ^ (te4[(s[j + c1] >> 8) & 0xFF] & 0x0000FF00) ^
               (te4[(s[j + c2] >> 16) & 0xFF] & 0x00FF0000) ^ (te4[s[j + c3] >> 24] & 0xFF000000) ^
               rk[j];
    }
    for (uint32_t j = 0; j < nb; ++j) lvbc::storeLe32(out + 4 * j, t[j]);
}

}  // namespace

LvRijndael::LvRijndael(unsigned int blockWords)
    : Nb(blockWords), Nr(0), Nk(0), encKey(), decKey(), state(), encShift(), decShift() {
    // These bounds also protect the SHIFTS index below and the 16-word state rows.
    if (blockWords < 4)
        LV_THROW(LvArgumentRangeException, "Za mała długość bloku.", "LvRijndael::LvRijndael");
    if (blockWords > 8)
        LV_THROW(LvArgumentRangeException, "Za duża długość bloku.", "LvRijndael::LvRijndael");
    for (int i = 0; i < 3; ++i) {
        encShift[i] = SHIFTS[Nb - 4][i];
        // Undoing a rotation by s columns is a rotation by Nb - s: for Nb = 8 the shifts 1, 3, 4
        // become 7, 5, 4.
        decShift[i] = Nb - SHIFTS[Nb - 4][i];
    }
}

LvRijndael::LvRijndael(const LvRijndael &other) : LvBc(other), Nb(other.Nb), Nr(other.Nr), Nk(other.Nk) {
    std::memcpy(encKey, other.encKey, sizeof encKey);
    std::memcpy(decKey, other.decKey, sizeof decKey);
    // Scratch data of the last block is not carried over, as runRounds refills the state before
    // reading it.
    std::memset(state, 0, sizeof state);
    std::memcpy(encShift, other.encShift, sizeof encShift);
    std::memcpy(decShift, other.decShift, sizeof decShift);
}

LvRijndael::~LvRijndael() {
    lvSecureZero(encKey, sizeof encKey);
    lvSecureZero(decKey, sizeof decKey);
    lvSecureZero(state, sizeof state);
}

LvBc *LvRijndael::copyObject() const { return new LvRijndael(*this); }
LvBcAlgo LvRijndael::getId() const { return LV_BC_ALGO_RIJNDAEL; }
const char *LvRijndael::getName() const { return "RIJNDAEL"; }
unsigned int LvRijndael::getBlockOctets() const { return 4 * Nb; }
unsigned int LvRijndael::getKeyMinOctets() const { return 16; }
unsigned int LvRijndael::getKeyMaxOctets() const { return 32; }
unsigned int LvRijndael::getKeyStepOctets() const { return 4; }
const uint32_t *LvRijndael::getOid() const { return LV_RIJNDAEL_OID; }
const LvOctet *LvRijndael::getOidDer() const { return LV_RIJNDAEL_OID_DER; }
bool LvRijndael::_hasSeparateExpandedKeys() { return true; }

unsigned char LvRijndael::xtime(unsigned char a) { return lvbc::gfXtime(a); }

unsigned char LvRijndael::multiply(unsigned char a, unsigned char b) {
    // Zero has no logarithm and is handled apart; exponents repeat after 255.
    return (a && b) ? RT.alog[(RT.log[a] + RT.log[b]) % 255] : 0;
}

unsigned int LvRijndael::longSub(unsigned int w) {
    return (RT.te4[w & 0xFF] & 0x000000FF) | (RT.te4[(w >> 8) & 0xFF] & 0x0000FF00) |
           (RT.te4[(w >> 16) & 0xFF] & 0x00FF0000) | (RT.te4[w >> 24] & 0xFF000000);
}

void LvRijndael::_setKey(const LvOctet *k, unsigned int octets) {
    key = LvOctMem(k, octets, true);
    Nk = octets / 4;
    // The larger of block and key sets the rounds: 4 and 4 words give 10, 4 and 8 give 14. With at
    // most 8 of each, Nb * (Nr + 1) reaches 8 * 15 = 120, exactly the size of encKey.
    Nr = (Nb > Nk ? Nb : Nk) + 6;
}

void LvRijndael::_expandEncryptionKey() {
    const LvOctet *k = key;
    if (Nb == 4 && lvaes::aesNiActive()) {
        // Same schedule, with no S-box table indexed by key octets.
        lvaes::niExpandEncrypt(k, Nk, Nr, encKey);
        return;
    }
    const uint32_t total = Nb * (Nr + 1);
    for (uint32_t i = 0; i < Nk; ++i) encKey[i] = lvbc::loadLe32(k + 4 * i);
    unsigned char rcon = 1;
    for (uint32_t i = Nk; i < total; ++i) {
        uint32_t temp = encKey[i - 1];
        if (i % Nk == 0) {
            // RotWord moves octet 1 to octet 0, which is the low octet here.
            temp = longSub(lvbc::rotr32(temp, 8)) ^ rcon;
            // Computed rather than looked up, as large blocks need many constants: Nk = 4 with Nb
            // = 8 uses 29 of them. After 0x80 comes 0x1B.
            rcon = xtime(rcon);
        } else if (Nk > 6 && i % Nk == 4) {
            temp = longSub(temp);
        }
        encKey[i] = encKey[i - Nk] ^ temp;
    }
}

void LvRijndael::_expandDecryptionKey() {
    // The equivalent inverse cipher needs the encryption schedule first.
    if (!encKeyExpanded) {
        _expandEncryptionKey();
        encKeyExpanded = true;
    }
    if (Nb == 4 && lvaes::aesNiActive()) {
        lvaes::niExpandDecrypt(encKey, Nr, decKey);
        return;
    }
    for (uint32_t r = 0; r <= Nr; ++r) {
        // Round keys are taken in reverse order. With Nr = 10, round 1 gets encryption round 9
        // through invMixColumn, while the outer two, 0 and 10, are copied unchanged because no
        // column mixing lies next to them on the outside.
        const uint32_t *src = encKey + (Nr - r) * Nb;
        uint32_t *dst = decKey + r * Nb;
        for (uint32_t j = 0; j < Nb; ++j)
            dst[j] = (r == 0 || r == Nr) ? src[j] : invMixColumn(src[j]);
    }
}

void LvRijndael::_encryptBlock(LvOctet *in, LvOctet *out) {
    runRounds(RT.te, RT.te4, encShift, encKey, Nb, Nr, state, in, out);
}

void LvRijndael::_decryptBlock(LvOctet *in, LvOctet *out) {
    // The td tables join the inverse S-box with InvMixColumns, so decryption keeps the step order
    // of encryption; this works only with the transformed keys in decKey.
    runRounds(RT.td, RT.td4, decShift, decKey, Nb, Nr, state, in, out);
}
