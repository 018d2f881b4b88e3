// Key generation from fixed draws at the edges of the private value's range,
// cross-checked with libcrypto: the private value is the residue of the first
// draw that lies in [2, n − 2] (each draw reduced modulo the order, drawn again
// otherwise), and the public element its multiple of G or power of g.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>

#include <functional>

#include "lvdhgfp.h"
#include "lvdsa.h"

using dltest::Bytes;

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// Converts through big-endian octets. A value with no octets still gets a buffer of one, so zero
// is passed on as a single 00.
BnPtr bn(const LvN& v) {
    Bytes o(v.octets() ? v.octets() : 1);
    v.asOctetString(o.data(), (unsigned)o.size(), false);
    return BnPtr(BN_bin2bn(o.data(), (int)o.size(), nullptr), BN_free);
}

// The private value is kept on all of its order's words; its length and its
// octets, as exported, are the value's own (no zero octets in front).
void expectValueForm(const LvN& v, const BIGNUM* want) {
    EXPECT_EQ(BN_num_bits(want), (int)v.bits());
    EXPECT_EQ(BN_num_bytes(want), (int)v.octets());
    // The buffer covers all words of the value, so an export with zeros in front would fit and be
    // noticed by its length. A 20-octet value on three 64-bit words must come out as 20 octets,
    // not 24.
    Bytes o(v.digits() * 8), w(BN_num_bytes(want));
    o.resize(v.asOctetString(o.data(), (unsigned)o.size(), false));
    BN_bn2bin(want, w.data());
    EXPECT_EQ(dltest::hex(w), dltest::hex(o));
}

// A separate copy with its own owner, needed because queueDraws() overwrites its residue with each
// draw.
BnPtr bnCopy(const BIGNUM* a) { return BnPtr(BN_dup(a), BN_free); }

// a + k·n + add (k, add small; add may be negative).
BnPtr around(const BIGNUM* n, int k, int add) {
    // Computes k·n + add by repeated addition: around(n, 2, -2) is 2n − 2 and around(n, 0, 1) is
    // 1. k = 0 with a negative add would give a negative number, of which only the magnitude would
    // be encoded as a draw.
    BnPtr r(BN_new(), BN_free);
    BN_zero(r.get());
    for (int i = 0; i < k; ++i) BN_add(r.get(), r.get(), n);
    BnPtr d(BN_new(), BN_free);
    // BN_set_word() takes an unsigned word, so the sign is handled by choosing between subtraction
    // and addition.
    BN_set_word(d.get(), (BN_ULONG)(add < 0 ? -add : add));
    if (add < 0)
        BN_sub(r.get(), r.get(), d.get());
    else
        BN_add(r.get(), r.get(), d.get());
    return r;
}

// 2^(8·len) − 1: the largest draw.
BnPtr allOnes(unsigned len) {
    // For len = 2, bit 16 is set, giving 65536, and subtracting 1 leaves FFFF.
    BnPtr r(BN_new(), BN_free);
    BN_set_bit(r.get(), (int)(8 * len));
    BN_sub_word(r.get(), 1);
    return r;
}

// The draws of one case, built from the order.
struct DrawCase {
    const char* name;
    // A function and not a fixed list, because the numbers depend on the order under test and on
    // len, the octets taken per draw.
    std::function<std::vector<BnPtr>(const BIGNUM* n, unsigned len)> draws;
};

// Each case puts its refused draws first and ends with one meant to be accepted. With n = 11 the
// first case draws 10, 11, 12 and 13, whose residues are 10, 0, 1 and 2, so the private value is
// 2.
std::vector<DrawCase> drawCases() {
    return {
        {"n-1, n, n+1 refused, then n+2",
         [](const BIGNUM* n, unsigned) {
             // BnPtr can be moved but not copied, so the vector is filled by push_back() and not
             // from a braced list.
             std::vector<BnPtr> v;
             for (int a : {-1, 0, 1, 2}) v.push_back(around(n, 1, a));
             return v;
         }},
        {"0 and 1 refused, then 2n-2", [](const BIGNUM* n, unsigned) {
             std::vector<BnPtr> v;
             v.push_back(around(n, 0, 0));
             v.push_back(around(n, 0, 1));
             // Reduces to n − 2, the largest value allowed: for n = 11, 20 mod 11 = 9.
             v.push_back(around(n, 2, -2));
             return v;
         }},
        {"n-2 at once", [](const BIGNUM* n, unsigned) {
             std::vector<BnPtr> v;
             v.push_back(around(n, 1, -2));
             return v;
         }},
        {"2n-1 refused, then the largest draw", [](const BIGNUM* n, unsigned len) {
             std::vector<BnPtr> v;
             // Reduces to n − 1, just above the range. It shows that the range is applied to the
             // residue and not to the raw draw.
             v.push_back(around(n, 2, -1));
             v.push_back(allOnes(len));
             return v;
         }},
    };
}

// The draws queued as len-octet big-endian values, and the residue of the
// first one in [2, n − 2].
BnPtr queueDraws(dltest::ScriptedRbg& rbg, const std::vector<BnPtr>& draws, const BIGNUM* n, unsigned len) {
    // Works out the expected private value with libcrypto alone while it fills the generator's
    // queue. Returns null if no draw is acceptable, so callers assert the result before using it.
    BN_CTX* ctx = BN_CTX_new();
    BnPtr upper = around(n, 1, -2), r(BN_new(), BN_free), want(nullptr, BN_free);
    for (const BnPtr& d : draws) {
        Bytes o(len);
        // BN_bn2binpad() returns −1 when the number does not fit len octets, so a case that is too
        // large for the draw length fails here.
        EXPECT_EQ((int)len, BN_bn2binpad(d.get(), o.data(), (int)len));
        rbg.queue(o);
        BN_mod(r.get(), d.get(), n, ctx);
        // Only the first acceptable residue is kept; the draws after it are still queued.
        if (!want && BN_cmp(r.get(), BN_value_one()) > 0 && BN_cmp(r.get(), upper.get()) <= 0) want = bnCopy(r.get());
    }
    BN_CTX_free(ctx);
    return want;
}

// Every prime curve the library serves that libcrypto knows by name.
struct PrimeCurve {
    const char* openssl;
    const LvGeneralDsaKeyDomain* domain;
};

// The list includes orders that differ in length from their field, such as secp112r2 and secp128r2
// with cofactor 4, and the twisted t1 forms of the Brainpool curves.
const PrimeCurve kPrimeCurves[] = {
    {"prime192v1", &LV_ECC_KEY_DOMAIN_FIPS186_P192},        {"secp224r1", &LV_ECC_KEY_DOMAIN_FIPS186_P224},
    {"prime256v1", &LV_ECC_KEY_DOMAIN_FIPS186_P256},        {"secp384r1", &LV_ECC_KEY_DOMAIN_FIPS186_P384},
    {"secp521r1", &LV_ECC_KEY_DOMAIN_FIPS186_P521},         {"secp112r1", &LV_ECC_KEY_DOMAIN_SECP112_R1},
    {"secp112r2", &LV_ECC_KEY_DOMAIN_SECP112_R2},           {"secp128r1", &LV_ECC_KEY_DOMAIN_SECP128_R1},
    {"secp128r2", &LV_ECC_KEY_DOMAIN_SECP128_R2},           {"secp160k1", &LV_ECC_KEY_DOMAIN_SECP160_K1},
    {"secp160r1", &LV_ECC_KEY_DOMAIN_SECP160_R1},           {"secp160r2", &LV_ECC_KEY_DOMAIN_SECP160_R2},
    {"secp192k1", &LV_ECC_KEY_DOMAIN_SECP192_K1},           {"secp224k1", &LV_ECC_KEY_DOMAIN_SECP224_K1},
    {"secp256k1", &LV_ECC_KEY_DOMAIN_SECP256_K1},           {"brainpoolP160r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P160R1},
    {"brainpoolP160t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P160T1}, {"brainpoolP192r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P192R1},
    {"brainpoolP192t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P192T1}, {"brainpoolP224r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P224R1},
    {"brainpoolP224t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P224T1}, {"brainpoolP256r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1},
    {"brainpoolP256t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256T1}, {"brainpoolP320r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P320R1},
    {"brainpoolP320t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P320T1}, {"brainpoolP384r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P384R1},
    {"brainpoolP384t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P384T1}, {"brainpoolP512r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P512R1},
    {"brainpoolP512t1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P512T1},
};

// d·G by libcrypto, uncompressed.
Bytes opensslPublicPoint(const char* curve, const BIGNUM* d) {
    EC_GROUP* g = EC_GROUP_new_by_curve_name(OBJ_sn2nid(curve));
    EXPECT_NE(nullptr, g) << curve;
    // A libcrypto build without this curve gives null. The failure is recorded above and the empty
    // result keeps the calls below from using it.
    if (!g) return Bytes();
    EC_POINT* p = EC_POINT_new(g);
    BN_CTX* ctx = BN_CTX_new();
    // The scalar in this position multiplies the group's own generator; the two null arguments
    // leave out a second point.
    EC_POINT_mul(g, p, d, nullptr, nullptr, ctx);
    // With a null buffer the call returns the length needed, which sizes the vector for the second
    // call.
    Bytes out(EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, ctx));
    EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx);
    BN_CTX_free(ctx);
    EC_POINT_free(p);
    EC_GROUP_free(g);
    return out;
}

TEST(LvKeyGenerationEdges, CurveKeyPairsFromEdgeDrawsMatchLibcrypto) {
    for (const PrimeCurve& c : kPrimeCurves) {
        const LvModulus& n = c.domain->getGenOrder();
        const BnPtr nb = bn(n);
        // The length follows the order, not the field. The order of secp160r1 has 161 bits, so a
        // draw takes 2·21 = 42 octets although coordinates have 20.
        const unsigned len = 2 * n.octets();
        for (const DrawCase& dc : drawCases()) {
            // Both generators have to treat the draws alike, so the same expected value serves for
            // signature and agreement keys.
            for (const bool agreement : {false, true}) {
                SCOPED_TRACE(std::string(c.openssl) + ": " + dc.name + (agreement ? " (agreement)" : ""));
                // A new generator for each round, so that draws left over from one case cannot
                // shift the next.
                dltest::ScriptedRbg rbg;
                const BnPtr want = queueDraws(rbg, dc.draws(nb.get(), len), nb.get(), len);
                ASSERT_TRUE(want);
                LvGeneralDsaPublicKey pub;
                LvGeneralDsaPrivateKey priv;
                if (agreement)
                    generateAgreementKeyPair(pub, priv, c.domain, &rbg);
                else
                    generateKeyPair(pub, priv, c.domain, &rbg);
                EXPECT_EQ(0, BN_cmp(want.get(), bn(priv.getLogH()).get()));
                expectValueForm(priv.getLogH(), want.get());
                // Far larger than the value, so the length returned by getLogH() and not the
                // buffer decides whether zeros were put in front.
                Bytes d(2 * len);
                d.resize(priv.getLogH(d.data(), (unsigned)d.size()));
                EXPECT_EQ((unsigned)BN_num_bytes(want.get()), d.size());
                Bytes q(pub.getKeyOctets() + 1);
                q.resize(pub.getH(q.data(), (unsigned)q.size()));
                EXPECT_EQ(dltest::hex(opensslPublicPoint(c.openssl, want.get())), dltest::hex(q));
                // The private key's copy of the point is the same.
                Bytes qp(q.size());
                qp.resize(priv.getH(qp.data(), (unsigned)qp.size()));
                EXPECT_EQ(q, qp);
            }
        }
    }
}

// A small DSA and Diffie-Hellman domain (160-bit q, 1024-bit p), generated once.
const LvDhGFpKeyDomain& dhDomain() {
    // Searching for p and q is slow, so the domain is made on first use and shared by the tests.
    // The fixed seed makes it the same in each run.
    static LvDhGFpKeyDomain d;
    static bool made = false;
    if (!made) {
        const Bytes seed = dltest::unhex("8d5155894229d5e689ee01e6018a237e2cae64cd");
        d.generateParams(seed.data(), 20, 160, 1024, nullptr, nullptr);
        made = true;
    }
    return d;
}

// g^x mod p by libcrypto.
BnPtr opensslPower(const LvN& g, const BIGNUM* x, const LvN& p) {
    BN_CTX* ctx = BN_CTX_new();
    BnPtr r(BN_new(), BN_free);
    // The temporaries from bn() live until the end of this statement, so their raw pointers stay
    // valid during the call.
    BN_mod_exp(r.get(), bn(g).get(), x, bn(p).get(), ctx);
    BN_CTX_free(ctx);
    return r;
}

TEST(LvKeyGenerationEdges, DsaAndDhKeyPairsFromEdgeDrawsMatchLibcrypto) {
    const LvDhGFpKeyDomain& dh = dhDomain();
    ASSERT_EQ(LV_VALID, dh.isValid());
    LvDsaKeyDomain dsa;
    {
        // Carries p, q and g over as octets, so that the DSA and Diffie-Hellman halves work in the
        // same group and the draws built from one q fit both.
        const BnPtr p = bn(dh.getP()), q = bn(dh.getQ()), g = bn(dh.getG());
        Bytes po(BN_num_bytes(p.get())), qo(BN_num_bytes(q.get())), go(BN_num_bytes(g.get()));
        BN_bn2bin(p.get(), po.data());
        BN_bn2bin(q.get(), qo.data());
        BN_bn2bin(g.get(), go.data());
        dsa.setP(po.data(), (unsigned)po.size());
        dsa.setQ(qo.data(), (unsigned)qo.size());
        dsa.setG(go.data(), (unsigned)go.size());
        // These same numbers have just passed isValid() as dh, so the slow check is not repeated.
        dsa.setValidWithoutValidation();
    }
    const BnPtr qb = bn(dh.getQ());
    for (const DrawCase& dc : drawCases()) {
        {
            // DSA draws twice the octets of q.
            SCOPED_TRACE(std::string("DSA: ") + dc.name);
            // For the 160-bit q this is 2·20 = 40 octets.
            const unsigned len = 2 * dsa.getQ().octets();
            dltest::ScriptedRbg rbg;
            const BnPtr want = queueDraws(rbg, dc.draws(qb.get(), len), qb.get(), len);
            ASSERT_TRUE(want);
            LvDsaPublicKey pub;
            LvDsaPrivateKey priv;
            generateKeyPair(pub, priv, &dsa, &rbg);
            EXPECT_EQ(0, BN_cmp(want.get(), bn(priv.getX()).get()));
            expectValueForm(priv.getX(), want.get());
            EXPECT_EQ(0, BN_cmp(opensslPower(dsa.getG(), want.get(), dsa.getP()).get(), bn(pub.getY()).get()));
            // The private key carries its own copy of the public element.
            EXPECT_TRUE(pub.getY() == priv.getY());
        }
        {
            // Diffie-Hellman draws the octets of q; 2n − 2 and the largest
            // draw of twice that length do not fit them.
            SCOPED_TRACE(std::string("DH: ") + dc.name);
            const unsigned len = dh.getQ().octets();
            std::vector<BnPtr> draws;
            // q has its top bit set, so 2q − 2 needs 21 octets and is dropped at len = 20.
            // Elements are moved out of the temporary vector, which is why the next line builds
            // the list again to learn its full size.
            for (BnPtr& d : dc.draws(qb.get(), len))
                if (BN_num_bytes(d.get()) <= (int)len) draws.push_back(std::move(d));
            // A case that lost a draw may have no acceptable one left, so the largest 20-octet
            // draw is added: 0, 1 and 2q − 2 become 0, 1 and 2^160 − 1. The last reduces to 2^160
            // − 1 − q.
            if (draws.size() != dc.draws(qb.get(), len).size()) draws.push_back(allOnes(len));
            dltest::ScriptedRbg rbg;
            const BnPtr want = queueDraws(rbg, draws, qb.get(), len);
            ASSERT_TRUE(want);
            LvDhGFpPublicKey pub;
            LvDhGFpPrivateKey priv;
            generateKeyPair(pub, priv, &dh, &rbg);
            EXPECT_EQ(0, BN_cmp(want.get(), bn(priv.getX()).get()));
            EXPECT_EQ(0, BN_cmp(opensslPower(dh.getG(), want.get(), dh.getP()).get(), bn(pub.getY()).get()));
        }
    }
}

// A short Diffie-Hellman exponent: whole words from the generator (the first
// the lowest), the bits above the exponent's length cleared, drawn again while
// below 2.
TEST(LvKeyGenerationEdges, ShortDhExponentKeepsItsBitsAndRefusesZeroAndOne) {
    const LvDhGFpKeyDomain& dh = dhDomain();
    // 100 bits are one 64-bit word and 36 bits of the next. In the first case's last draw the high
    // word fffffff123456789 loses its top 28 bits and becomes 123456789; set before the low word
    // 0123456789abcdef it gives the expected value. The second draw becomes 1 in the same way and
    // is refused, so the clearing must come before the range test.
    const unsigned bits = 100;
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> draws;  // 16 octets each: the low word, then the high
        const char* want;                         // hex
    } cases[] = {
        {"0 and 1 refused, bits above 100 cleared",
         {dltest::unhex("0000000000000000" "0000000000000000"), dltest::unhex("0000000000000001" "fffffff000000000"),
          dltest::unhex("0123456789abcdef" "fffffff123456789")},
         "1234567890123456789abcdef"},
        {"the largest exponent", {dltest::unhex("ffffffffffffffff" "ffffffffffffffff")}, "fffffffffffffffffffffffff"},
        {"2 at once", {dltest::unhex("0000000000000002" "fffffff000000000")}, "02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dltest::ScriptedRbg rbg;
        for (const auto& d : c.draws) rbg.queue(d);
        LvDhGFpPublicKey pub;
        LvDhGFpPrivateKey priv;
        // The extra argument asks for the short exponent; without it the draw would be as long as
        // q.
        generateKeyPair(pub, priv, &dh, &rbg, bits);
        BIGNUM* w = nullptr;
        // BN_hex2bn() allocates the number because w is null, and want then takes over freeing it.
        BN_hex2bn(&w, c.want);
        BnPtr want(w, BN_free);
        EXPECT_EQ(0, BN_cmp(want.get(), bn(priv.getX()).get()));
        EXPECT_EQ(0, BN_cmp(opensslPower(dh.getG(), want.get(), dh.getP()).get(), bn(pub.getY()).get()));
    }
}

}  // namespace
