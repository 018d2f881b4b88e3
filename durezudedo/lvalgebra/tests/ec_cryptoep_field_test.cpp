// Field functions of the special-prime curves against libcrypto's modular
// arithmetic, at the operands where the conditional corrections switch: sums
// that reach p exactly or carry out of the words, differences that borrow,
// the negation of 0, and products of the largest residues.
#include <gtest/gtest.h>

#include <openssl/err.h>

#include <vector>

#include "ec_testutil.h"
#include "lvcryptoep/lvcryptoeppoint.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

// The name goes into the test name built at the end of the file, so it has to be unique and keep
// to letters, digits and underscores; nid picks the curve in libcrypto.
struct FieldCase {
    const char* name;
    int nid;
};

// The sizes differ in how they fill 64-bit words: 192, 256 and 384 bits fill theirs exactly, so a
// sum of two residues can carry out of the top word, while 160, 224 and 521 bits leave spare bits
// there.
const FieldCase kFields[] = {
    {"secp160r1", NID_secp160r1}, {"P192", NID_X9_62_prime192v1}, {"P224", NID_secp224r1},
    {"P256", NID_X9_62_prime256v1}, {"P384", NID_secp384r1},      {"P521", NID_secp521r1},
};

class CryptoEpField : public ::testing::TestWithParam<FieldCase> {};

// The k words of x below p, in a slot of 3k words as the field functions need.
std::vector<LvWord> slot(const BIGNUM* x, unsigned k) {
    // Zero-filled because a small value has fewer words than k: for k = 4 the value 1 gives 12
    // words, the first 1 and the others 0.
    std::vector<LvWord> w(3 * k, 0);
    const LvN n = toLvN(x);
    for (unsigned i = 0; i < k && i < n.digits(); ++i) w[i] = n.words()[i];
    return w;
}

// Reads only the low k words, so whatever an operation leaves in the rest of the slot does not
// matter. Both overloads format through LvN, which makes the strings comparable; a result left as
// p instead of 0 shows up as a difference.
std::string hexOf(const std::vector<LvWord>& w, unsigned k) {
    return std::string((const char*)LvConvASCII(LvN(reinterpret_cast<const unsigned long*>(w.data()), k)));
}

std::string hexOf(const BIGNUM* b) { return std::string((const char*)LvConvASCII(toLvN(b))); }

// Runs the one-operand functions on each of 14 values and the two-operand ones on all 196 ordered
// pairs, so that both orders of a difference, and so both borrow cases, occur.
TEST_P(CryptoEpField, CorrectionEdgesMatchLibcrypto) {
    Domain d(GetParam().nid);
    LvCryptoEp curve(d.aOct.data(), unsigned(d.aOct.size()), d.bOct.data(), unsigned(d.bOct.size()),
                     d.pOct.data(), unsigned(d.pOct.size()));
    const LvCryptoEpField& f = curve.getFieldFunctions();
    const unsigned k = curve.getWords();
    const BIGNUM* p = d.p.get();
    Ctx ctx(BN_CTX_new());
    // c = 2^(64k) mod p: a + (p − c)… sums around the word boundary.
    Bn top(BN_new()), c(BN_new());
    BN_set_bit(top.get(), int(64 * k));
    // For P-256 (k = 4) this is 2^256 − p; for P-521 (k = 9) it is 2^576 mod (2^521 − 1) = 2^55.
    BN_mod(c.get(), top.get(), p, ctx.get());
    std::vector<Bn> vals;
    // Stores a copy, so the caller may go on changing its number, as is done with half below.
    auto push = [&](const BIGNUM* v) { vals.emplace_back(BN_dup(v)); };
    auto pushSub = [&](const BIGNUM* a, unsigned long w) {
        Bn t(BN_dup(a));
        BN_sub_word(t.get(), w);
        vals.push_back(std::move(t));
    };
    Bn zero(BN_new()), one(BN_new()), two(BN_new());
    BN_zero(zero.get());
    BN_one(one.get());
    BN_set_word(two.get(), 2);
    push(zero.get());
    push(one.get());
    push(two.get());
    pushSub(p, 1);
    pushSub(p, 2);
    Bn half(BN_dup(p));
    // p is odd, so the shift drops a 1 bit: p = 7 would give 3, and 4 after the increment. The two
    // add up to exactly p, which must come out as 0.
    BN_rshift1(half.get(), half.get());  // (p − 1)/2
    push(half.get());
    BN_add_word(half.get(), 1);  // (p + 1)/2
    push(half.get());
    push(c.get());
    Bn pc(BN_new());
    // c is already reduced, so the difference is positive; c + (p − c) is another sum that hits p
    // exactly.
    BN_sub(pc.get(), p, c.get());
    push(pc.get());
    Bn hi(BN_new());
    // The top bit of p alone, which is below p because p is odd. Added to itself it gives 2^bits,
    // a carry out of the words where p fills them.
    BN_set_bit(hi.get(), BN_num_bits(p) - 1);
    push(hi.get());
    for (int i = 0; i < 4; ++i) vals.push_back(randBelow(p));

    Bn want(BN_new());
    for (const Bn& a : vals) {
        const std::string ta = hexOf(a.get());
        {
            // The field functions overwrite their first operand, so every operation starts from a
            // fresh slot.
            auto w = slot(a.get(), k);
            f.minus(w.data());
            BN_mod_sub(want.get(), zero.get(), a.get(), p, ctx.get());
            EXPECT_EQ(hexOf(w, k), hexOf(want.get())) << "-" << ta;
        }
        {
            auto w = slot(a.get(), k);
            f.sqr(w.data());
            BN_mod_sqr(want.get(), a.get(), p, ctx.get());
            EXPECT_EQ(hexOf(w, k), hexOf(want.get())) << ta << "^2";
        }
        // The temporary slot lives until the end of the full expression, so the pointer stays
        // valid during the call.
        EXPECT_EQ(f.eq_zero(slot(a.get(), k).data()), BN_is_zero(a.get()) == 1) << ta;
        EXPECT_EQ(f.eq_one(slot(a.get(), k).data()), BN_is_one(a.get()) == 1) << ta;
        for (const Bn& b : vals) {
            const std::string tb = hexOf(b.get());
            // Shared by all operations of this pair as the second operand; only w is reloaded
            // between them.
            const auto wb = slot(b.get(), k);
            auto w = slot(a.get(), k);
            f.add(w.data(), wb.data());
            BN_mod_add(want.get(), a.get(), b.get(), p, ctx.get());
            EXPECT_EQ(hexOf(w, k), hexOf(want.get())) << ta << " + " << tb;
            w = slot(a.get(), k);
            f.sub(w.data(), wb.data());
            BN_mod_sub(want.get(), a.get(), b.get(), p, ctx.get());
            EXPECT_EQ(hexOf(w, k), hexOf(want.get())) << ta << " - " << tb;
            w = slot(a.get(), k);
            f.mul(w.data(), wb.data());
            BN_mod_mul(want.get(), a.get(), b.get(), p, ctx.get());
            EXPECT_EQ(hexOf(w, k), hexOf(want.get())) << ta << " * " << tb;
            EXPECT_EQ(f.eq(slot(a.get(), k).data(), wb.data()), BN_cmp(a.get(), b.get()) == 0);
        }
    }
}

// Multiples whose points have small or extreme coordinates: the doubling and the
// addition of the window method and of the table agree with libcrypto for the
// multiples of points with x = 1, 2, … (from decompression) on each curve.
TEST_P(CryptoEpField, PointsWithSmallCoordinatesMatchLibcrypto) {
    Domain d(GetParam().nid);
    LvCryptoEp curve(d.aOct.data(), unsigned(d.aOct.size()), d.bOct.data(), unsigned(d.bOct.size()),
                     d.pOct.data(), unsigned(d.pOct.size()));
    const unsigned n = d.fieldOctets;
    int found = 0;
    Ctx ctx(BN_CTX_new());
    for (unsigned x = 0; x < 40 && found < 2; ++x) {
        Bytes comp(n + 1, 0);
        // Compressed form with the even y; x is big-endian, so a value below 40 sits in the last
        // octet alone.
        comp[0] = 0x02;
        comp[n] = (unsigned char)x;
        Point q = d.decode(comp);
        if (!q) continue;  // no point with this x
        ++found;
        Elem P(curve.createNew(comp.data(), unsigned(comp.size())));
        Elem withTable(curve.createNew(P.get()));
        // Only the copy gets the table, so P still takes the window method and the two paths can
        // be compared below.
        withTable->asGenerator();
        for (int i = 0; i < 2; ++i) {
            Bn k = randBelow(d.order.get());
            Ctx c2(BN_CTX_new());
            Point r(EC_POINT_new(d.group.get()));
            EC_POINT_mul(d.group.get(), r.get(), nullptr, q.get(), k.get(), c2.get());
            const std::string want = hex(d.encode(r.get(), POINT_CONVERSION_UNCOMPRESSED));
            Elem a(curve.createMultiple(toLvN(k.get()), P.get()));
            Elem b(curve.createMultiple(toLvN(k.get()), withTable.get()));
            Bytes ea(2 * n + 1), eb(2 * n + 1);
            // Cut to the length returned, so that a shorter encoding fails the comparison instead
            // of being padded with zeros.
            ea.resize(curve.asOctetString(a.get(), ea.data(), unsigned(ea.size())));
            eb.resize(curve.asOctetString(b.get(), eb.data(), unsigned(eb.size())));
            EXPECT_EQ(hex(ea), want) << "x = " << x;
            EXPECT_EQ(hex(eb), want) << "x = " << x;
        }
        // P + P by the addition and −P − P: the equal and the opposite inputs.
        Elem copy(curve.createNew(P.get()));
        // A separate object with equal coordinates: the addition has to notice P = Q by value.
        Elem sum(curve.createSum(P.get(), copy.get()));
        Elem dbl(curve.createMultiple(2u, P.get()));
        EXPECT_TRUE(curve.eq(sum.get(), dbl.get()));
        Elem neg(curve.createRev(P.get()));
        Elem none(curve.createSum(neg.get(), copy.get()));
        EXPECT_TRUE(static_cast<LvCryptoEpPoint*>(none.get())->isInfinity());
    }
    // Without this the test would pass having checked nothing if no x gave a point.
    EXPECT_GT(found, 0);
}

// Curves with a ≠ −3 over each prime (the general doubling M = 3·X² + a·Z⁴):
// multiples of a point by the table of 2^i·P and by the window method against
// libcrypto's arithmetic on the same curve.
TEST_P(CryptoEpField, OtherCoefficientsMatchLibcrypto) {
    Domain d(GetParam().nid);
    const unsigned n = d.fieldOctets;
    Ctx ctx(BN_CTX_new());
    for (unsigned long aw : {0ul, 1ul, 5ul}) {
        Bn a(BN_new()), b(BN_new());
        BN_set_word(a.get(), aw);
        BN_set_word(b.get(), 7);
        Group g(EC_GROUP_new_curve_GFp(d.p.get(), a.get(), b.get(), ctx.get()));
        ASSERT_TRUE(g);
        const Bytes ao = bnBytes(a.get(), int(n)), bo = bnBytes(b.get(), int(n));
        LvCryptoEp curve(ao.data(), n, bo.data(), n, d.pOct.data(), unsigned(d.pOct.size()));
        Point q(EC_POINT_new(g.get()));
        Bn x(BN_new());
        bool found = false;
        for (unsigned long xv = 1; xv < 100 && !found; ++xv) {
            BN_set_word(x.get(), xv);
            // Fails for an x whose right-hand side x³ + a·x + 7 is not a square mod p; the next x
            // is then tried.
            found = EC_POINT_set_compressed_coordinates(g.get(), q.get(), x.get(), 0, ctx.get()) == 1;
        }
        // The failed tries leave entries in libcrypto's error queue.
        ERR_clear_error();
        ASSERT_TRUE(found);
        Bytes qo(2 * n + 1);
        EC_POINT_point2oct(g.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED, qo.data(), qo.size(), ctx.get());
        Elem P(curve.createNew(qo.data(), unsigned(qo.size())));
        Elem T(curve.createNew(P.get()));
        T->asGenerator();
        Bn k(BN_new());
        // The order of this curve is not computed, so k is only bounded by the bit length of p and
        // may exceed the order; both sides must still give the same point.
        BN_rand(k.get(), int(curve.getP().bits()), BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        Point r(EC_POINT_new(g.get()));
        ASSERT_EQ(EC_POINT_mul(g.get(), r.get(), nullptr, q.get(), k.get(), ctx.get()), 1);
        Bytes want(2 * n + 1);
        // The point at infinity encodes as a single octet, so the length is taken from the call.
        want.resize(EC_POINT_point2oct(g.get(), r.get(), POINT_CONVERSION_UNCOMPRESSED, want.data(), want.size(),
                                       ctx.get()));
        // Pointers, because the unique_ptr elements cannot be copied into the list; the address
        // also tells the message which path failed.
        for (const Elem* base : {&P, &T}) {
            Elem m(curve.createMultiple(toLvN(k.get()), base->get()));
            Bytes got(2 * n + 1);
            got.resize(curve.asOctetString(m.get(), got.data(), unsigned(got.size())));
            EXPECT_EQ(hex(got), hex(want)) << "a = " << aw << (base == &T ? " with table" : " window");
        }
    }
}

// Instances are named by curve instead of by index, as in
// Primes/CryptoEpField.OtherCoefficientsMatchLibcrypto/P256.
INSTANTIATE_TEST_SUITE_P(Primes, CryptoEpField, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

}  // namespace
