// Binary curves: multiples, sums of multiples and encodings against libcrypto on
// the binary curves it knows, group laws, decoding edges and the twist.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "LvException.h"
#include "ec_testutil.h"
#include "lve2n/lve2npoint.h"
#include "suite_need.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

// The name serves as the test's suffix and in the message about a curve that libcrypto lacks.
struct E2nCase {
    const char* name;
    int nid;
};

// Each entry must be a curve over a binary field, since the fixture hands its parameters straight
// to LvE2n.
const E2nCase kCurves[] = {
    {"sect113r1", NID_sect113r1}, {"sect163k1", NID_sect163k1}, {"sect163r2", NID_sect163r2},
    {"c2pnb176v1", NID_X9_62_c2pnb176v1}, {"sect233k1", NID_sect233k1}, {"sect233r1", NID_sect233r1},
    {"sect283k1", NID_sect283k1}, {"sect283r1", NID_sect283r1}, {"c2pnb368w1", NID_X9_62_c2pnb368w1},
    {"sect409k1", NID_sect409k1}, {"sect409r1", NID_sect409r1}, {"sect571k1", NID_sect571k1},
    {"sect571r1", NID_sect571r1},
};

// The curve built from libcrypto's parameters, with its generator decoded by us.
struct OurCurve {
    // When libcrypto does not know the curve, dom.group is empty and both curve and G stay null.
    // Every test must check one of them before going on.
    Domain dom;
    std::unique_ptr<LvE2n> curve;
    Elem G;
    explicit OurCurve(int nid) : dom(nid) {
        if (!dom.group) return;
        curve.reset(new LvE2n(dom.aOct.data(), unsigned(dom.aOct.size()), dom.bOct.data(), unsigned(dom.bOct.size()),
                              dom.pOct.data(), unsigned(dom.pOct.size())));
        Bytes g = dom.generatorOctets();
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
    }
    // Asks for the exact length first, so the point at infinity comes back as the single octet 00
    // and a finite point in its uncompressed form.
    Bytes enc(const LvGroupElem* e) const {
        Bytes out(curve->getOctetStringEncodingLen(e));
        out.resize(curve->asOctetString(e, out.data(), unsigned(out.size())));
        return out;
    }
};

class E2nCurve : public ::testing::TestWithParam<E2nCase> {};

TEST_P(E2nCurve, MultiplesAndEncodingsMatchLibcrypto) {
    OurCurve c(GetParam().nid);
    // Debian's libcrypto has every binary curve of the table.
    SUITE_NEED(static_cast<bool>(c.dom.group), std::string("curve ") + GetParam().name + " in libcrypto", "libssl3");
    ASSERT_EQ(c.curve->getField()->getDeg(), unsigned(EC_GROUP_get_degree(c.dom.group.get())));
    EXPECT_TRUE(c.curve->isMember(c.G.get()));
    EXPECT_EQ(c.enc(c.G.get()), c.dom.generatorOctets());
    Bn all(BN_new());
    Ctx ctx(BN_CTX_new());
    // setPoints() takes the number of points of the whole curve, which is the order of G times the
    // cofactor, and not the order alone.
    BN_mul(all.get(), c.dom.order.get(), c.dom.cofactor.get(), ctx.get());
    for (int r = 0; r < 2; ++r) {
        // With and without the group's number of points (the padded scalar path).
        if (r == 1) c.curve->setPoints(toLvN(all.get()));
        Bn k = randBelow(c.dom.order.get());
        Elem kG(c.curve->createMultiple(toLvN(k.get()), c.G.get()));
        const Bytes ours = c.enc(kG.get());
        EXPECT_EQ(hex(ours), hex(c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)));
        EXPECT_TRUE(c.dom.onCurve(ours));
        // libcrypto's compressed form decodes to our point.
        Bytes comp = c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_COMPRESSED);
        // A compressed point gives x and one bit. Decoding has to solve a quadratic equation for y
        // and pick the right one of two roots, which the comparison with kG checks.
        Elem back(c.curve->createNew(comp.data(), unsigned(comp.size())));
        EXPECT_TRUE(c.curve->eq(back.get(), kG.get()));
        // k1·G + k2·Q with Q = kG.
        Bn k1 = randBelow(c.dom.order.get()), k2 = randBelow(c.dom.order.get());
        Elem sp(c.curve->createScalarProduct(toLvN(k1.get()), c.G.get(), toLvN(k2.get()), kG.get()));
        // Decoding our own octets gives libcrypto the same Q, so a difference in the next line
        // comes from the sum of multiples and not from its input.
        Point q = c.dom.decode(ours);
        EXPECT_EQ(hex(c.enc(sp.get())), hex(c.dom.mul(k1.get(), q.get(), k2.get(), POINT_CONVERSION_UNCOMPRESSED)));
    }
    // order·G is the point at infinity.
    Elem nG(c.curve->createMultiple(toLvN(c.dom.order.get()), c.G.get()));
    // The count set in the second round is still in force, so this multiple runs with the number
    // of points known.
    EXPECT_FALSE(static_cast<LvE2nPoint*>(nG.get())->isFinite());
    EXPECT_TRUE(c.curve->eq(nG.get(), Elem(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr))).get()));
}

INSTANTIATE_TEST_SUITE_P(Curves, E2nCurve, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<E2nCase>& i) { return std::string(i.param.name); });

TEST(E2nGroupLaws, AssociativityDoublingAndInverse) {
    OurCurve c(NID_sect233r1);
    // Everything below dereferences the curve, which is null if libcrypto lacks it, so the test
    // has to stop here.
    ASSERT_TRUE(c.curve);
    for (int r = 0; r < 3; ++r) {
        Elem P(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem Q(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem R(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem pq(c.curve->createSum(P.get(), Q.get()));
        Elem left(c.curve->createSum(pq.get(), R.get()));
        Elem qr(c.curve->createSum(Q.get(), R.get()));
        Elem right(c.curve->createSum(P.get(), qr.get()));
        // The two sides pass through different intermediate points, P + Q and Q + R, and may hold
        // different internal coordinates, so eq() is used and not a comparison of members.
        EXPECT_TRUE(c.curve->eq(left.get(), right.get()));
        // P + copy of P is the doubling.
        Elem copy(c.curve->createNew(P.get()));
        Elem twice(c.curve->createSum(P.get(), P.get()));
        // An object added to itself can be recognised by its address, a copy only by its value.
        // Both must end in the doubling, as the addition formula divides by the difference of the
        // x coordinates, which is zero here.
        Elem viaCopy(c.curve->createSum(P.get(), copy.get()));
        EXPECT_TRUE(c.curve->eq(twice.get(), viaCopy.get()));
        Elem two(c.curve->createMultiple(2u, P.get()));
        EXPECT_TRUE(c.curve->eq(two.get(), twice.get()));
        // P - P (one object and a copy) and P + (-P) are the point at infinity.
        Elem d1(c.curve->createDif(P.get(), P.get()));
        Elem d2(c.curve->createDif(P.get(), copy.get()));
        Elem neg(c.curve->createRev(P.get()));
        Elem d3(c.curve->createSum(P.get(), neg.get()));
        for (LvGroupElem* d : {d1.get(), d2.get(), d3.get()})
            EXPECT_FALSE(static_cast<LvE2nPoint*>(d)->isFinite());
        // (P - Q) + Q = P; unsigned and number multiples agree.
        Elem dif(c.curve->createDif(P.get(), Q.get()));
        // add() changes its first argument, so from here on dif no longer holds P - Q.
        c.curve->add(dif.get(), Q.get());
        EXPECT_TRUE(c.curve->eq(dif.get(), P.get()));
        Elem m1(c.curve->createMultiple(12345u, P.get()));
        Elem m2(c.curve->createMultiple(LvN(12345u, 1), P.get()));
        EXPECT_TRUE(c.curve->eq(m1.get(), m2.get()));
    }
    // O + P = P + O = P; zero multiples are the point at infinity.
    Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
    // Infinity is tried on each side, because left and right operands can take separate branches.
    Elem s1(c.curve->createSum(O.get(), c.G.get())), s2(c.curve->createSum(c.G.get(), O.get()));
    EXPECT_TRUE(c.curve->eq(s1.get(), c.G.get()));
    EXPECT_TRUE(c.curve->eq(s2.get(), c.G.get()));
    Elem z1(c.curve->createMultiple(0u, c.G.get())), z2(c.curve->createMultiple(LvN(0, 1), c.G.get()));
    EXPECT_TRUE(c.curve->eq(z1.get(), O.get()));
    EXPECT_TRUE(c.curve->eq(z2.get(), O.get()));
    EXPECT_TRUE(c.curve->isMember(O.get()));
}

TEST(E2nEncoding, DecodingEdgesAndSecrets) {
    OurCurve c(NID_sect163r2);
    ASSERT_TRUE(c.curve);
    // A field element of 163 bits takes 21 octets with 5 bits left over. An uncompressed point has
    // 1 + 2·21 = 43 octets, a compressed one 22.
    const unsigned N = 21;
    Bytes g = c.enc(c.G.get());
    ASSERT_EQ(g.size(), 43u);
    EXPECT_EQ(c.curve->getOctetStringEncodingLen(c.G.get()), 43u);
    Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
    EXPECT_EQ(c.curve->getOctetStringEncodingLen(O.get()), 1u);
    EXPECT_EQ(c.enc(O.get()), Bytes{0});
    unsigned char small[42];
    // One octet too few is an error here. The generic prime curve instead writes the compressed
    // form into a buffer of that size.
    EXPECT_THROW(c.curve->asOctetString(c.G.get(), small, 42), LvArgumentRangeException);
    EXPECT_THROW(c.curve->asOctetString(O.get(), small, 0), LvArgumentRangeException);
    EXPECT_THROW(c.curve->getOctetStringEncodingLen(nullptr), LvNotInitException);
    EXPECT_THROW(c.curve->asOctetString(nullptr, small, 42), LvNotInitException);

    // The cases are sorted by the exception they must raise: a wrong length, a wrong first octet
    // or form, or coordinates that name no acceptable point.
    struct Bad {
        Bytes oct;
        int kind;  // 0 range, 1 syntax, 2 not on curve
    };
    Bytes shortG(g.begin(), g.end() - 1);
    Bytes offCurve = g;
    offCurve.back() ^= 1;
    // The curve does have a point with x = 0, namely (0, sqrt(b)), but the compressed form stores
    // a bit of y/x, which is undefined there, so the decoder refuses it.
    Bytes xZero(N + 1, 0);
    xZero[0] = 0x02;
    Bytes wideX = g;
    wideX[1] |= 0x80;  // bit 167: beyond the field
    const Bad bad[] = {
        {{}, 0}, {{0, 0}, 1}, {{1}, 1}, {shortG, 0}, {Bytes(N, 2), 0}, {offCurve, 2}, {xZero, 2}, {wideX, 2},
    };
    for (const Bad& b : bad) {
        // data() of an empty vector may be null. Passing g with length 0 makes sure that the
        // length is tested and not the pointer.
        const unsigned char* p = b.oct.empty() ? g.data() : b.oct.data();
        switch (b.kind) {
            case 0: EXPECT_THROW(Elem(c.curve->createNew(p, unsigned(b.oct.size()))), LvArgumentRangeException); break;
            case 1: EXPECT_THROW(Elem(c.curve->createNew(p, unsigned(b.oct.size()))), LvWrongSyntaxException); break;
            default:
                EXPECT_THROW(Elem(c.curve->createNew(p, unsigned(b.oct.size()))), LvLibNotImplementedException);
        }
    }
    Elem inf(c.curve->createNew(Bytes{0}.data(), 1));
    EXPECT_FALSE(static_cast<LvE2nPoint*>(inf.get())->isFinite());
    // 06 or 07 decode as the uncompressed point only with the lowest bit of y/x.
    const LvE2nPoint* gp = static_cast<const LvE2nPoint*>(c.G.get());
    LvGF2n z = gp->getY() / gp->getX();
    const unsigned char zBit = z.getWords()[0] & 1;
    Bytes h = g;
    h[0] = 0x06 | zBit;
    Elem e(c.curve->createNew(h.data(), unsigned(h.size())));
    EXPECT_TRUE(c.curve->eq(e.get(), c.G.get()));
    // The hybrid form states the bit and also carries y, so the two can contradict each other.
    // That is a syntax error, even though the coordinates alone are valid.
    h[0] = 0x06 | (zBit ^ 1);
    EXPECT_THROW(Elem(c.curve->createNew(h.data(), unsigned(h.size()))), LvWrongSyntaxException);
    // 02 + (lowest bit of y/x) gives P, the other first octet -P.
    Bytes comp(g.begin(), g.begin() + 1 + N);
    // Takes the first 22 octets of the uncompressed form, the first octet and x. The 04 copied
    // with them is replaced by the next line.
    comp[0] = 0x02 | (z.getWords()[0] & 1);
    Elem cp(c.curve->createNew(comp.data(), unsigned(comp.size())));
    EXPECT_TRUE(c.curve->eq(cp.get(), c.G.get()));
    // On a binary curve -P is (x, x + y), and (x + y)/x = y/x + 1. Flipping the lowest bit
    // therefore selects the inverse point.
    comp[0] ^= 1;
    Elem cn(c.curve->createNew(comp.data(), unsigned(comp.size())));
    Elem negG(c.curve->createRev(c.G.get()));
    EXPECT_TRUE(c.curve->eq(cn.get(), negG.get()));

    EXPECT_EQ(c.curve->asDhSecret(c.G.get()).getLen(), 21u);
    EXPECT_EQ(c.curve->asDhSecretLong(c.G.get()).getLen(), 42u);
    // The short secret is x alone, which follows the first octet of the encoding.
    EXPECT_EQ(std::memcmp(c.curve->asDhSecret(c.G.get()).getBuf(), g.data() + 1, N), 0);
    EXPECT_THROW(c.curve->asDhSecret(O.get()), LvArgumentRangeException);
    EXPECT_THROW(c.curve->asDhSecretLong(O.get()), LvArgumentRangeException);
    // asLvN() reports infinity as a division by zero, unlike the two secret forms above, so
    // callers have to expect both types.
    EXPECT_THROW(c.curve->asLvN(O.get()), LvDivByZeroException);
    EXPECT_EQ(c.curve->asLvN(c.G.get()), toLvN(c.dom.gx.get()));

    // (x, y + 1) is not on the curve for x != 1.
    LvE2nPoint moved(*gp);
    Bytes m = g;
    // Adding 1 to y changes y^2 + x·y by 1 + x, which vanishes only for x = 1.
    m.back() ^= 1;
    // This constructor takes the octets of x and y without checking the equation. That allows a
    // point off the curve to be built for isMember(), whereas createNew() would have thrown.
    LvE2nPoint bent(m.data() + 1, N, m.data() + 1 + N, N, c.curve.get());
    EXPECT_FALSE(c.curve->isMember(&bent));
    EXPECT_TRUE(c.curve->isMember(&moved));
}

TEST(E2nPoints, OrderTwoPointAndTwist) {
    OurCurve c(NID_sect163k1);
    ASSERT_TRUE(c.curve);
    // (0, sqrt(b)) has order two.
    LvGF2n r1, r2;
    // With zero as the linear coefficient the equation is z^2 = b. Squaring is one-to-one in a
    // binary field, so there is exactly one root, and r1 is sqrt(b).
    ASSERT_EQ(solve(LvGF2n(c.curve->getField()), *c.curve->getB(), r1, r2), 1u);
    LvE2nPoint t(c.curve.get());
    Bytes zero(21, 0), root(21);
    r1.asOctetString(root.data(), 21);
    LvE2nPoint two(zero.data(), 21, root.data(), 21, c.curve.get());
    EXPECT_TRUE(two.isCorrectPoint());
    // The inverse (x, x + y) of a point with x = 0 is the point itself, so its double is infinity.
    // The doubling formula divides by x and needs a separate branch here.
    LvE2nPoint sum = two + two;
    EXPECT_FALSE(sum.isFinite());

    // sect163k1 has a = 1 (trace 1): its twist has a = 0; twisting twice restores #E.
    Bn all(BN_new());
    Ctx ctx(BN_CTX_new());
    BN_mul(all.get(), c.dom.order.get(), c.dom.cofactor.get(), ctx.get());
    // The count must be set before twist() is called, as the twist's own count is derived from it.
    c.curve->setPoints(toLvN(all.get()));
    ASSERT_EQ(trace(*c.curve->getA()), 1u);
    LvE2n tw = twist(*c.curve);
    EXPECT_TRUE(*tw.getA() == 0u);
    EXPECT_TRUE(*tw.getB() == *c.curve->getB());
    // A curve over a field of q elements and its twist have 2q + 2 points together. With q = 2^163
    // that is 2^164 + 2.
    EXPECT_EQ(tw.getPoints() + toLvN(all.get()), (LvN(1, 1) << 164) + 2u);
    LvE2n back = twist(tw);
    // Only the trace of a is compared: for equal b, coefficients a of equal trace give isomorphic
    // curves, so twisting back need not return the same a.
    EXPECT_EQ(trace(*back.getA()), 1u);
    EXPECT_EQ(back.getPoints(), toLvN(all.get()));
    // Works on a copy, so that c.curve keeps its count. An unknown count of 0 has to stay 0 in the
    // twist and must not turn into 2q + 2.
    LvE2n plain(*c.curve);
    plain.setPoints(LvN(0, 1));
    EXPECT_EQ(twist(plain).getPoints(), 0u);
    // The twist's own field carries its coefficients.
    EXPECT_EQ(tw.getA()->getField(), tw.getField());
}

}  // namespace
