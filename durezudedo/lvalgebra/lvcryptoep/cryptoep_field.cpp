// Field functions of the special-prime curves: fixed word counts, one branch-free
// conditional correction in addition and subtraction, and the prime's fused
// product and reduction (the unrolled kernel followed by the inline reduction).
#include "lvcryptoep/cryptoep_fast.h"
#include "lvcryptoep/cryptoep_impl.h"
#include "lvnumbers/lvspecial.h"

namespace {

using lvcryptoep::Field;

// The first argument is the word count k, ceil(bits(p)/64), and it must equal the count
// LvCryptoEp::init derives as (octets + 7) >> 3. For this 160-bit prime that is (20 + 7) >> 3 = 3.
// Coordinates are allocated from init's count while these functions run over their own k, so a
// mismatch would read or write the wrong words.
typedef Field<3, SECG_P160, mul_secg_p160, sqr_secg_p160> FSecp160;
typedef Field<3, FIPS_P192, mul_fips_p192, sqr_fips_p192> FFipsp192;
// 224 bits take 28 octets and (28 + 7) >> 3 = 4 words, so a residue fills only the low half of the
// top word.
typedef Field<4, FIPS_P224, mul_fips_p224, sqr_fips_p224> FFipsp224;
typedef Field<4, FIPS_P256, mul_fips_p256, sqr_fips_p256> FFipsp256;
typedef Field<6, FIPS_P384, mul_fips_p384, sqr_fips_p384> FFipsp384;
// 521 bits take 66 octets and (66 + 7) >> 3 = 9 words; the top word carries just 521 − 512 = 9
// bits of a residue.
typedef Field<9, FIPS_P521, mul_fips_p521, sqr_fips_p521> FFipsp521;

}  // namespace

// minus forms p − a in place (the room of 2k words is not needed); mul and sqr
// leave the product and its reduction in words k to 3k−1 of a.
#define LV_CRYPTOEP_FIELD_DEF(name, F)                                                 \
    void field_##name##_copy(LvWord* a, const LvWord* b) { F::copy(a, b); }            \
    bool field_##name##_eq(const LvWord* a, const LvWord* b) { return F::equal(a, b); } \
    bool field_##name##_eq_zero(const LvWord* a) { return F::isZero(a); }              \
    bool field_##name##_eq_one(const LvWord* a) { return F::isOne(a); }                \
    void field_##name##_minus(LvWord* a) { F::neg(a, a); }                             \
    void field_##name##_add(LvWord* a, const LvWord* b) { F::add(a, a, b); }           \
    void field_##name##_sub(LvWord* a, const LvWord* b) { F::sub(a, a, b); }           \
    void field_##name##_mul(LvWord* a, const LvWord* b) { F::mul(a, a, b); }           \
    void field_##name##_sqr(LvWord* a) { F::sqr(a, a); }

// Each line yields nine functions with external linkage, matching the declarations in
// cryptoep_impl.h. LvCryptoEpPoint::getAffine recognises the prime by comparing the address of its
// mul function, so each prime needs a mul of its own.
LV_CRYPTOEP_FIELD_DEF(secp160, FSecp160)
LV_CRYPTOEP_FIELD_DEF(fipsp192, FFipsp192)
LV_CRYPTOEP_FIELD_DEF(fipsp224, FFipsp224)
LV_CRYPTOEP_FIELD_DEF(fipsp256, FFipsp256)
LV_CRYPTOEP_FIELD_DEF(fipsp384, FFipsp384)
LV_CRYPTOEP_FIELD_DEF(fipsp521, FFipsp521)
#undef LV_CRYPTOEP_FIELD_DEF

#define LV_CRYPTOEP_TABLE(name)                                                                    \
    {                                                                                              \
        field_##name##_copy, field_##name##_eq, field_##name##_eq_zero, field_##name##_eq_one,     \
            field_##name##_minus, field_##name##_add, field_##name##_sub, field_##name##_mul,      \
            field_##name##_sqr                                                                     \
    }

namespace lvcryptoep {

// Rows are initialised by position, so LV_CRYPTOEP_TABLE must keep the member order of
// LvCryptoEpField: add and sub, or eq_zero and eq_one, share a signature and would swap without a
// compile error. The hexadecimal texts carry no 0x because fromHex prepends it, and their leading
// zeros do not change the value. The order of the first curve has 161 bits, one more than its
// prime. A further row needs the bound 6 raised here and in cryptoep_impl.h.
const PrimeEntry kPrimes[6] = {
    {"1461501637330902918203684832716283019653785059327", LV_CRYPTOEP_TABLE(secp160), &kFastSecp160,
     "1c97befc54bd7a8b65acf89f81d4d4adc565fa45", "0100000000000000000001f4c8f927aed3ca752257"},
    {"6277101735386680763835789423207666416083908700390324961279", LV_CRYPTOEP_TABLE(fipsp192), &kFastP192,
     "64210519e59c80e70fa7e9ab72243049feb8deecc146b9b1", "ffffffffffffffffffffffff99def836146bc9b1b4d22831"},
    {"26959946667150639794667015087019630673557916260026308143510066298881", LV_CRYPTOEP_TABLE(fipsp224), &kFastP224,
     "b4050a850c04b3abf54132565044b0b7d7bfd8ba270b39432355ffb4",
     "ffffffffffffffffffffffffffff16a2e0b8f03e13dd29455c5c2a3d"},
    {"115792089210356248762697446949407573530086143415290314195533631308867097853951", LV_CRYPTOEP_TABLE(fipsp256), &kFastP256,
     "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
    {"39402006196394479212279040100143613805079739270465446667948293404245721771496870329047266088258938001861606973"
     "112319",
     LV_CRYPTOEP_TABLE(fipsp384), &kFastP384,
     "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973"},
    {"68647976601306097149819007990813932172694353001433054093944634591855431833976560521225596406614545549772963113"
     "91480858037121987999716643812574028291115057151",
     LV_CRYPTOEP_TABLE(fipsp521), &kFastP521,
     "0051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf073573df883d2c"
     "34f1ef451fd46b503f00",
     "01fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c"
     "47aebb6fb71e91386409"},
};

}  // namespace lvcryptoep
