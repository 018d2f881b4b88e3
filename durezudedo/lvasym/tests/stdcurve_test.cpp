// The 62 standard curve domains against libcrypto's named curves, and the
// X9.62 / SEC 1 validation of curve domains built from their parameters.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>

#include "lvprime/lvprime.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

// Checks the built-in curve domains and the validation of domains built by hand. One table drives
// two loops: the first compares a domain's parameters with libcrypto's curve of the same row, the
// second copies the values into a fresh domain and validates that. The remaining tests work on
// single domains, mostly P-256, and change one thing at a time to see it refused. Numbers are
// compared as hex text, so a mismatch prints readably. The binary flag of a row selects the class
// its domain pointer is cast to.
struct StdCurve {
    const char* global;
    // The short name libcrypto knows the curve by, which can differ from ours: SECP256_R1 is
    // prime256v1 there.
    const char* openssl;
    // Points to the common base class; the tests cast it down to the binary or prime class.
    const LvGeneralDsaKeyDomain* domain;
    bool binary;
};

// Some curves appear under two names, such as FIPS186_P256 and SECP256_R1, because each is an
// object of its own. A new row needs the right binary flag, as the casts that depend on it are not
// checked at run time.
const StdCurve kStd[] = {
    {"FIPS186_P192", "prime192v1", &LV_ECC_KEY_DOMAIN_FIPS186_P192, false},
    {"FIPS186_P224", "secp224r1", &LV_ECC_KEY_DOMAIN_FIPS186_P224, false},
    {"FIPS186_P256", "prime256v1", &LV_ECC_KEY_DOMAIN_FIPS186_P256, false},
    {"FIPS186_P384", "secp384r1", &LV_ECC_KEY_DOMAIN_FIPS186_P384, false},
    {"FIPS186_P521", "secp521r1", &LV_ECC_KEY_DOMAIN_FIPS186_P521, false},
    {"FIPS186_K163", "sect163k1", &LV_ECC_KEY_DOMAIN_FIPS186_K163, true},
    {"FIPS186_B163", "sect163r2", &LV_ECC_KEY_DOMAIN_FIPS186_B163, true},
    {"FIPS186_K233", "sect233k1", &LV_ECC_KEY_DOMAIN_FIPS186_K233, true},
    {"FIPS186_B233", "sect233r1", &LV_ECC_KEY_DOMAIN_FIPS186_B233, true},
    {"FIPS186_K283", "sect283k1", &LV_ECC_KEY_DOMAIN_FIPS186_K283, true},
    {"FIPS186_B283", "sect283r1", &LV_ECC_KEY_DOMAIN_FIPS186_B283, true},
    {"FIPS186_K409", "sect409k1", &LV_ECC_KEY_DOMAIN_FIPS186_K409, true},
    {"FIPS186_B409", "sect409r1", &LV_ECC_KEY_DOMAIN_FIPS186_B409, true},
    {"FIPS186_K571", "sect571k1", &LV_ECC_KEY_DOMAIN_FIPS186_K571, true},
    {"FIPS186_B571", "sect571r1", &LV_ECC_KEY_DOMAIN_FIPS186_B571, true},
    {"SECP112_R1", "secp112r1", &LV_ECC_KEY_DOMAIN_SECP112_R1, false},
    {"SECP112_R2", "secp112r2", &LV_ECC_KEY_DOMAIN_SECP112_R2, false},
    {"SECP128_R1", "secp128r1", &LV_ECC_KEY_DOMAIN_SECP128_R1, false},
    {"SECP128_R2", "secp128r2", &LV_ECC_KEY_DOMAIN_SECP128_R2, false},
    {"SECP160_K1", "secp160k1", &LV_ECC_KEY_DOMAIN_SECP160_K1, false},
    {"SECP160_R1", "secp160r1", &LV_ECC_KEY_DOMAIN_SECP160_R1, false},
    {"SECP160_R2", "secp160r2", &LV_ECC_KEY_DOMAIN_SECP160_R2, false},
    {"SECP192_K1", "secp192k1", &LV_ECC_KEY_DOMAIN_SECP192_K1, false},
    {"SECP192_R1", "prime192v1", &LV_ECC_KEY_DOMAIN_SECP192_R1, false},
    {"SECP224_K1", "secp224k1", &LV_ECC_KEY_DOMAIN_SECP224_K1, false},
    {"SECP224_R1", "secp224r1", &LV_ECC_KEY_DOMAIN_SECP224_R1, false},
    {"SECP256_K1", "secp256k1", &LV_ECC_KEY_DOMAIN_SECP256_K1, false},
    {"SECP256_R1", "prime256v1", &LV_ECC_KEY_DOMAIN_SECP256_R1, false},
    {"SECP384_R1", "secp384r1", &LV_ECC_KEY_DOMAIN_SECP384_R1, false},
    {"SECP521_R1", "secp521r1", &LV_ECC_KEY_DOMAIN_SECP521_R1, false},
    {"SECT113_R1", "sect113r1", &LV_ECC_KEY_DOMAIN_SECT113_R1, true},
    {"SECT113_R2", "sect113r2", &LV_ECC_KEY_DOMAIN_SECT113_R2, true},
    {"SECT131_R1", "sect131r1", &LV_ECC_KEY_DOMAIN_SECT131_R1, true},
    {"SECT131_R2", "sect131r2", &LV_ECC_KEY_DOMAIN_SECT131_R2, true},
    {"SECT163_K1", "sect163k1", &LV_ECC_KEY_DOMAIN_SECT163_K1, true},
    {"SECT163_R1", "sect163r1", &LV_ECC_KEY_DOMAIN_SECT163_R1, true},
    {"SECT163_R2", "sect163r2", &LV_ECC_KEY_DOMAIN_SECT163_R2, true},
    {"SECT193_R1", "sect193r1", &LV_ECC_KEY_DOMAIN_SECT193_R1, true},
    {"SECT193_R2", "sect193r2", &LV_ECC_KEY_DOMAIN_SECT193_R2, true},
    {"SECT233_K1", "sect233k1", &LV_ECC_KEY_DOMAIN_SECT233_K1, true},
    {"SECT233_R1", "sect233r1", &LV_ECC_KEY_DOMAIN_SECT233_R1, true},
    {"SECT239_K1", "sect239k1", &LV_ECC_KEY_DOMAIN_SECT239_K1, true},
    {"SECT283_K1", "sect283k1", &LV_ECC_KEY_DOMAIN_SECT283_K1, true},
    {"SECT283_R1", "sect283r1", &LV_ECC_KEY_DOMAIN_SECT283_R1, true},
    {"SECT409_K1", "sect409k1", &LV_ECC_KEY_DOMAIN_SECT409_K1, true},
    {"SECT409_R1", "sect409r1", &LV_ECC_KEY_DOMAIN_SECT409_R1, true},
    {"SECT571_K1", "sect571k1", &LV_ECC_KEY_DOMAIN_SECT571_K1, true},
    {"SECT571_R1", "sect571r1", &LV_ECC_KEY_DOMAIN_SECT571_R1, true},
    {"BRAINPOOL_P160R1", "brainpoolP160r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P160R1, false},
    {"BRAINPOOL_P160T1", "brainpoolP160t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P160T1, false},
    {"BRAINPOOL_P192R1", "brainpoolP192r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P192R1, false},
    {"BRAINPOOL_P192T1", "brainpoolP192t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P192T1, false},
    {"BRAINPOOL_P224R1", "brainpoolP224r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P224R1, false},
    {"BRAINPOOL_P224T1", "brainpoolP224t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P224T1, false},
    {"BRAINPOOL_P256R1", "brainpoolP256r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1, false},
    {"BRAINPOOL_P256T1", "brainpoolP256t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256T1, false},
    {"BRAINPOOL_P320R1", "brainpoolP320r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P320R1, false},
    {"BRAINPOOL_P320T1", "brainpoolP320t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P320T1, false},
    {"BRAINPOOL_P384R1", "brainpoolP384r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P384R1, false},
    {"BRAINPOOL_P384T1", "brainpoolP384t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P384T1, false},
    {"BRAINPOOL_P512R1", "brainpoolP512r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P512R1, false},
    {"BRAINPOOL_P512T1", "brainpoolP512t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P512T1, false},
};

// Pads on the left to exactly len octets: the number 1 with length 21 becomes twenty zero octets
// and 01. len must be large enough, since the result of the libcrypto call is not looked at.
Bytes bn(const BIGNUM* b, int len) {
    Bytes out(len);
    BN_bn2binpad(b, out.data(), len);
    return out;
}

Bytes num(const LvN& v) {
    // At least one octet, so that a number reporting no octets still gets a buffer.
    Bytes out(v.octets() ? v.octets() : 1);
    v.asOctetString(out.data(), (unsigned)out.size(), false);
    return out;
}

TEST(LvStdCurves, EveryDomainEqualsLibcryptoNamedCurve) {
    // Fails when a row is added or lost, so that a domain cannot drop out of the loops unnoticed.
    ASSERT_EQ(62u, sizeof kStd / sizeof kStd[0]);
    for (const StdCurve& c : kStd) {
        SCOPED_TRACE(c.global);
        // An unknown short name gives the undefined identifier and then a null group, which stops
        // the test at the next line.
        EC_GROUP* g = EC_GROUP_new_by_curve_name(OBJ_sn2nid(c.openssl));
        ASSERT_NE(nullptr, g);
        BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *n = BN_new(), *h = BN_new();
        EC_GROUP_get_curve(g, p, a, b, nullptr);
        EC_GROUP_get_order(g, n, nullptr);
        EC_GROUP_get_cofactor(g, h, nullptr);
        // Ample room: the largest field, 571 bits, takes 72 octets, so an uncompressed point takes
        // 1 + 2 * 72 = 145. The returned length then cuts the buffer.
        Bytes gen(300);
        gen.resize(EC_POINT_point2oct(g, EC_GROUP_get0_generator(g), POINT_CONVERSION_UNCOMPRESSED, gen.data(),
                                      gen.size(), nullptr));
        // The built-in domains report valid without a call to validation() here, unlike the ones
        // built by setters below.
        EXPECT_EQ(LV_VALID, c.domain->isValid());
        EXPECT_EQ(c.binary ? 2 : 3, c.domain->getKeyDomainType());
        Bytes ours(300);
        ours.resize(c.domain->getGen(ours.data(), (unsigned)ours.size()));
        EXPECT_EQ(dltest::hex(gen), dltest::hex(ours));
        EXPECT_EQ(dltest::hex(bn(n, BN_num_bytes(n))), dltest::hex(num(c.domain->getGenOrder())));
        EXPECT_EQ(dltest::hex(bn(h, BN_num_bytes(h))), dltest::hex(num(c.domain->getCofactor())));
        Bytes aa(80), bb(80), pp(80);
        unsigned char seed[4];
        if (c.binary) {
            // The static_cast trusts the binary flag of the row; a wrong flag would be undefined
            // behaviour, not a failed check.
            auto* d = const_cast<LvE2nDsaKeyDomain*>(static_cast<const LvE2nDsaKeyDomain*>(c.domain));
            // Octets of a field element, rounded up: 163 bits give 170 / 8 = 21.
            const int flen = (EC_GROUP_get_degree(g) + 7) / 8;
            aa.resize(d->getA(aa.data(), 80));
            bb.resize(d->getB(bb.data(), 80));
            unsigned m = 0;
            pp.resize(d->getF(m, pp.data(), 80));
            EXPECT_EQ((unsigned)EC_GROUP_get_degree(g), m);
            // Compared at full field width, so getA and getB have to return leading zeros even for
            // a coefficient as small as 1.
            EXPECT_EQ(dltest::hex(bn(a, flen)), dltest::hex(aa));
            EXPECT_EQ(dltest::hex(bn(b, flen)), dltest::hex(bb));
            EXPECT_EQ(dltest::numhex(bn(p, BN_num_bytes(p))), dltest::numhex(pp));
            // The built-in domains carry no seed, so the length returned is 0.
            EXPECT_EQ(0u, d->getSeed(seed, sizeof seed));
        } else {
            auto* d = const_cast<LvEpDsaKeyDomain*>(static_cast<const LvEpDsaKeyDomain*>(c.domain));
            aa.resize(d->getA(aa.data(), 80));
            bb.resize(d->getB(bb.data(), 80));
            pp.resize(d->getPrime(pp.data(), 80));
            // Both coefficients are padded to the length of p, since a can be as small as 0, as on
            // secp256k1.
            EXPECT_EQ(dltest::numhex(bn(a, BN_num_bytes(p))), dltest::numhex(aa));
            EXPECT_EQ(dltest::numhex(bn(b, BN_num_bytes(p))), dltest::numhex(bb));
            EXPECT_EQ(dltest::hex(bn(p, BN_num_bytes(p))), dltest::hex(pp));
            EXPECT_EQ(0u, d->getSeed(seed, sizeof seed));
            // The special-prime flag of the domain must agree with whether LvCryptoEp has an
            // implementation for this p, whichever of the two answers applies.
            const bool special = LvCryptoEp::hasImplementation(d->getCurve().getP());
            EXPECT_EQ(special, d->isSpecialPrime());
        }
        // The base point is a member, n·G is the neutral element and n is prime.
        const LvGroup* grp = c.domain->getGroup();
        EXPECT_TRUE(grp->isMember(c.domain->getGen()));
        std::unique_ptr<LvGroupElem> nG(grp->createMultiple(c.domain->getGenOrder(), c.domain->getGen()));
        // Given a null element, createNew yields the neutral element, against which n·G is
        // compared. The cast gives the null argument its type.
        std::unique_ptr<LvGroupElem> O(grp->createNew((const LvGroupElem*)nullptr));
        EXPECT_TRUE(grp->eq(nG.get(), O.get()));
        EXPECT_TRUE(isStrongPseudoPrime(c.domain->getGenOrder(), nullptr));
        // The one ASSERT in the loop stands before these numbers are allocated. Another one placed
        // further down would return early and skip this release.
        BN_free(p), BN_free(a), BN_free(b), BN_free(n), BN_free(h);
        EC_GROUP_free(g);
    }
}

TEST(LvStdCurves, DuplicatesAreSeparateEqualObjects) {
    // Equal parameters, yet two objects at different addresses.
    EXPECT_NE((const void*)&LV_ECC_KEY_DOMAIN_FIPS186_P256, (const void*)&LV_ECC_KEY_DOMAIN_SECP256_R1);
    auto& a = const_cast<LvEpDsaKeyDomain&>(LV_ECC_KEY_DOMAIN_FIPS186_P256);
    auto& b = const_cast<LvEpDsaKeyDomain&>(LV_ECC_KEY_DOMAIN_SECP256_R1);
    Bytes x(80), y(80);
    // getBase fills the buffer while the arguments are evaluated, before the vector is built from
    // it. The buffer is not resized, so the iterators stay good.
    EXPECT_EQ(Bytes(x.begin(), x.begin() + a.getBase(x.data(), 80)), Bytes(y.begin(), y.begin() + b.getBase(y.data(), 80)));
    // Special covers the NIST prime but not every 256-bit one: the K1 and Brainpool curves of the
    // same size are not special.
    EXPECT_TRUE(LV_ECC_KEY_DOMAIN_SECP256_R1.isSpecialPrime());
    EXPECT_FALSE(LV_ECC_KEY_DOMAIN_SECP256_K1.isSpecialPrime());
    EXPECT_FALSE(LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1.isSpecialPrime());
    // The base type equals the number of terms in the reduction polynomial: 3 for a trinomial, 5
    // for a pentanomial.
    EXPECT_EQ(3u, LV_ECC_KEY_DOMAIN_FIPS186_B233.getGF2nBaseType());
    EXPECT_EQ(5u, LV_ECC_KEY_DOMAIN_FIPS186_B163.getGF2nBaseType());
    unsigned m, k, k1, k2, k3;
    // Stands for x^233 + x^74 + 1.
    LV_ECC_KEY_DOMAIN_FIPS186_B233.getTrinomial(m, k);
    EXPECT_EQ(233u, m);
    EXPECT_EQ(74u, k);
    // Stands for x^163 + x^7 + x^6 + x^3 + 1, with the middle exponents returned in ascending
    // order.
    LV_ECC_KEY_DOMAIN_FIPS186_B163.getPentanomial(m, k1, k2, k3);
    EXPECT_EQ(163u, m);
    EXPECT_EQ(3u, k1);
    EXPECT_EQ(6u, k2);
    EXPECT_EQ(7u, k3);
}

// P-256 as published in X9.62 / FIPS 186, with its seed.
const char* kP256p = "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF";
// This is p - 3, which is why it differs from p in the last digit alone.
const char* kP256a = "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFC";
const char* kP256b = "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B";
// The leading 04 marks an uncompressed point; x and y follow with 32 octets each.
const char* kP256G =
    "046B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C2964FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5";
const char* kP256n = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";
// 20 octets. The coefficient b is tied to this seed through a hash, so the two constants belong
// together.
const char* kP256seed = "C49D360886E704936A6678E1139D26B7819F7E90";

// Sets everything but the seed. The group order is set to n, which fits cofactor 1; a caller
// passing another cofactor has to set a matching group order itself.
void fillP256(LvEpDsaKeyDomain& d, const char* cofactor = "01") {
    const Bytes a = unhex(kP256a), b = unhex(kP256b), p = unhex(kP256p), g = unhex(kP256G), n = unhex(kP256n),
                h = unhex(cofactor);
    d.setCurve(a.data(), (unsigned)a.size(), b.data(), (unsigned)b.size(), p.data(), (unsigned)p.size());
    d.setBase(g.data(), (unsigned)g.size());
    d.setOrder(n.data(), (unsigned)n.size());
    d.setCofactor(h.data(), (unsigned)h.size());
    d.setGroupOrder(n.data(), (unsigned)n.size());
}

TEST(LvEpDsaKeyDomainValidation, X962ChecksOnP256) {
    {
        LvEpDsaKeyDomain d;
        fillP256(d);
        // The setters do not check the values. isValid reports the stored state, and validation()
        // is what computes it.
        EXPECT_EQ(LV_UNCHECKED, d.isValid());
        const Bytes s = unhex(kP256seed);
        d.setSeed(s.data(), (unsigned)s.size());
        EXPECT_TRUE(d.validation());
        EXPECT_EQ(LV_VALID, d.isValid());
        d.setSeed(s.data(), (unsigned)s.size());  // any setter: unchecked again
        EXPECT_EQ(LV_UNCHECKED, d.isValid());
    }
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture anything and build their
        // octets themselves.
        void (*change)(LvEpDsaKeyDomain&);
    } cases[] = {
        {"seed changed", [](LvEpDsaKeyDomain& d) {
             Bytes s = unhex(kP256seed);
             // One flipped bit is enough: the hash of the changed seed no longer fits b.
             s[5] ^= 1;
             d.setSeed(s.data(), (unsigned)s.size());
         }},
        {"seed of 19 octets", [](LvEpDsaKeyDomain& d) {
             Bytes s = unhex(kP256seed);
             // 19 octets are 152 bits, below the 160 bits X9.62 asks of a seed.
             s.pop_back();
             d.setSeed(s.data(), (unsigned)s.size());
         }},
        {"cofactor 9", [](LvEpDsaKeyDomain& d) {
             // The group order stays n from fillP256, so it no longer equals cofactor times n.
             const unsigned char h = 9;
             d.setCofactor(&h, 1);
         }},
        // P-256 has a prime number of points: every other cofactor is wrong.
        {"cofactor 8", [](LvEpDsaKeyDomain& d) {
             const unsigned char h = 8;
             d.setCofactor(&h, 1);
         }},
        {"cofactor 2, group order 2n", [](LvEpDsaKeyDomain& d) {
             const unsigned char h = 2;
             d.setCofactor(&h, 1);
             // Here the product is consistent, 2 * n = 2n, so comparing cofactor times order with
             // the group order would not notice. The refusal must come from another rule, such as
             // the Hasse bound, which 2n also breaks.
             d.setGroupOrder(LvModulus(LvN(d.getGenOrder()) * 2u, 0));
         }},
        {"cofactor 0", [](LvEpDsaKeyDomain& d) { d.setCofactor(LvN(0, 1)); }},
        {"no group order", [](LvEpDsaKeyDomain& d) { d.setGroupOrder(LvModulus()); }},
        {"group order outside the Hasse bound", [](LvEpDsaKeyDomain& d) {
             const Bytes n = unhex(kP256n);
             // 3n is about 3 * 2^256, while Hasse allows the number of points to differ from p + 1
             // by at most 2 * sqrt(p), about 2^129.
             d.setGroupOrder(LvModulus(LvN(n.data(), (unsigned)n.size(), 0) * 3u, 0));
         }},
    };
    for (const Case& c : cases) {
        // A new domain for each case, so that one change cannot cause the failure of the next.
        LvEpDsaKeyDomain d;
        fillP256(d);
        c.change(d);
        EXPECT_FALSE(d.validation()) << c.what;
        // A failed validation leaves the state invalid, which is distinct from the unchecked state
        // the setters leave.
        EXPECT_EQ(LV_INVALID, d.isValid()) << c.what;
    }
}

// Every standard curve, rebuilt from its values and unchecked, passes the
// full validation: the cofactor rule holds for cofactors 1, 2 and 4 over
// prime and binary fields.
TEST(LvStdCurves, EveryDomainPassesValidationFromItsValues) {
    // The buffers are reused from curve to curve without clearing, so octets past the current
    // length may be left over. The lengths passed along with them are therefore essential.
    std::vector<unsigned char> a(80), b(80), f(80), g(160), n(80), h(8);
    for (const StdCurve& c : kStd) {
        SCOPED_TRACE(c.global);
        const LvN order(c.domain->getGenOrder());
        // The number of points on the curve is n times the cofactor: n itself for P-256, 2n for
        // sect163k1, 4n for sect233k1.
        const LvModulus points(order * c.domain->getCofactor(), 0);
        const unsigned gl = c.domain->getGen(g.data(), 160), nl = c.domain->getGenOrder(n.data(), 80),
                       hl = c.domain->getCofactor(h.data(), 8);
        if (c.binary) {
            auto* s = const_cast<LvE2nDsaKeyDomain*>(static_cast<const LvE2nDsaKeyDomain*>(c.domain));
            unsigned m = 0;
            const unsigned al = s->getA(a.data(), 80), bl = s->getB(b.data(), 80), fl = s->getF(m, f.data(), 80);
            LvE2nDsaKeyDomain d;
            d.setCurve(a.data(), al, b.data(), bl, f.data(), fl);
            d.setBase(g.data(), gl);
            d.setOrder(n.data(), nl);
            d.setCofactor(h.data(), hl);
            d.setGroupOrder(points);
            // No seed was set on the rebuilt domain, so validation has to accept a domain without
            // one.
            EXPECT_TRUE(d.validation());
        } else {
            auto* s = const_cast<LvEpDsaKeyDomain*>(static_cast<const LvEpDsaKeyDomain*>(c.domain));
            const unsigned al = s->getA(a.data(), 80), bl = s->getB(b.data(), 80), pl = s->getPrime(f.data(), 80);
            LvEpDsaKeyDomain d;
            d.setCurve(a.data(), al, b.data(), bl, f.data(), pl);
            d.setBase(g.data(), gl);
            d.setOrder(n.data(), nl);
            d.setCofactor(h.data(), hl);
            d.setGroupOrder(points);
            EXPECT_TRUE(d.validation());
        }
    }
}

TEST(LvGeneralDsaKeyDomainValidation, GenericChecks) {
    const LvEpDsaKeyDomain& std = LV_ECC_KEY_DOMAIN_FIPS186_P256;
    LvGeneralDsaKeyDomain d;
    // Incomplete until group, generator and generator order are set, as the three setters below
    // show.
    EXPECT_FALSE(d.isCompleat());
    // No group is set yet, so setting a generator throws; the group has to come first.
    EXPECT_THROW(d.setGen((const LvGroupElem*)nullptr), LvNotInitException);
    d.setGroup(std.getGroup());
    d.setGen(std.getGen());
    d.setGenOrder(std.getGenOrder());
    EXPECT_TRUE(d.isCompleat());
    EXPECT_TRUE(d.validation());  // no cofactor, no group order
    LvGeneralDsaKeyDomain bad;
    bad.setGroup(std.getGroup());
    std::unique_ptr<LvGroupElem> O(std.getGroup()->createNew((const LvGroupElem*)nullptr));
    // n times the neutral element is again neutral, so a test of the order alone would let it
    // through. It has to be refused as a generator in its own right.
    bad.setGen(O.get());
    bad.setGenOrder(std.getGenOrder());
    EXPECT_FALSE(bad.validation());  // the neutral element as generator
    LvGeneralDsaKeyDomain notMultiple;
    notMultiple.setGroup(std.getGroup());
    notMultiple.setGen(std.getGen());
    notMultiple.setGenOrder(std.getGenOrder());
    // The order of an element divides the order of its group, and n + 2 is not a multiple of n.
    notMultiple.setGroupOrder(LvModulus(LvN(std.getGenOrder()) + 2u, 0));
    EXPECT_FALSE(notMultiple.validation());
}

TEST(LvE2nDsaKeyDomainPolynomials, TrinomialAndPentanomialOctets) {
    LvE2nDsaKeyDomain d;
    const unsigned char one = 1;
    // This form takes the degree and the middle exponent instead of polynomial octets.
    d.setCurve(&one, 1, &one, 1, 233, 74);
    Bytes f(40);
    unsigned m = 0;
    f.resize(d.getF(m, f.data(), 40));
    // Exponents 233 down to 0 are 234 bits, or 30 octets. Bit 233 is bit 1 of the first octet,
    // 0x02; bit 74 is bit 2 of octet 29 - 9 = 20, 0x04; the constant term is the last bit.
    ASSERT_EQ(30u, f.size());
    EXPECT_EQ(0x02, f[0]);
    EXPECT_EQ(0x04, f[20]);
    EXPECT_EQ(0x01, f[29]);
    EXPECT_EQ(3u, d.getGF2nBaseType());
    // The middle exponents go in here in descending order, whereas getPentanomial returns them
    // ascending.
    d.setCurve(&one, 1, &one, 1, 163, 7, 6, 3);
    // f was cut to 30 octets above, and getF is told there is room for 40, so the buffer has to
    // grow again first.
    f.assign(40, 0);
    f.resize(d.getF(m, f.data(), 40));
    // 21 octets: bit 163 is bit 3 of the first one, 08, and bits 7, 6, 3 and 0 add up to 80 + 40 +
    // 08 + 01 = c9 in hex.
    EXPECT_EQ("08" + std::string(38, '0') + "c9", dltest::hex(f));
    EXPECT_EQ(5u, d.getGF2nBaseType());
}

}  // namespace
