// Prime curves (generic LvEp): multiples, sums of multiples and both point forms
// against libcrypto, group laws, the two doublings and the decoding edges.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/objects.h>

#include "LvException.h"
#include "ec_testutil.h"
#include "lvep/lveppoint.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

struct EpCase {
    const char* name;
    int nid;
};

const EpCase kCurves[] = {
    {"secp160r1", NID_secp160r1},         {"P192", NID_X9_62_prime192v1},  {"P224", NID_secp224r1},
    {"P256", NID_X9_62_prime256v1},       {"P384", NID_secp384r1},         {"P521", NID_secp521r1},
    {"secp256k1", NID_secp256k1},         {"brainpoolP256r1", NID_brainpoolP256r1},
    {"brainpoolP384r1", NID_brainpoolP384r1}, {"brainpoolP512r1", NID_brainpoolP512r1},
};

struct OurEp {
    Domain dom;
    std::unique_ptr<LvEp> curve;
    Elem G;
    explicit OurEp(int nid, bool withPoints = false) : dom(nid) {
        curve.reset(new LvEp(dom.aOct.data(), unsigned(dom.aOct.size()), dom.bOct.data(), unsigned(dom.bOct.size()),
                             dom.pOct.data(), unsigned(dom.pOct.size())));
        if (withPoints) {
            Bn all(BN_new());
            Ctx ctx(BN_CTX_new());
            BN_mul(all.get(), dom.order.get(), dom.cofactor.get(), ctx.get());
            curve->set(toLvN(dom.a.get()), toLvN(dom.b.get()), toLvN(dom.p.get()), toLvN(all.get()));
        }
        Bytes g = dom.generatorOctets();
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
    }
    Bytes enc(const LvGroupElem* e, unsigned len = 0) const {
        Bytes out(len ? len : 2 * dom.fieldOctets + 1);
        out.resize(curve->asOctetString(e, out.data(), unsigned(out.size())));
        return out;
    }
};

class EpCurve : public ::testing::TestWithParam<EpCase> {};

TEST_P(EpCurve, MultiplesAndEncodingsMatchLibcrypto) {
    for (bool withPoints : {false, true}) {
        OurEp c(GetParam().nid, withPoints);
        EXPECT_TRUE(c.curve->isMember(c.G.get()));
        EXPECT_EQ(c.enc(c.G.get()), c.dom.generatorOctets());
        Bn k = randBelow(c.dom.order.get());
        Elem kG(c.curve->createMultiple(toLvN(k.get()), c.G.get()));
        const Bytes ours = c.enc(kG.get());
        EXPECT_EQ(hex(ours), hex(c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)));
        EXPECT_TRUE(c.dom.onCurve(ours));
        // Compressed both ways.
        const Bytes comp = c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_COMPRESSED);
        EXPECT_EQ(hex(c.enc(kG.get(), c.dom.fieldOctets + 1)), hex(comp));
        Elem back(c.curve->createNew(comp.data(), unsigned(comp.size())));
        EXPECT_TRUE(c.curve->eq(back.get(), kG.get()));
        // k1·G + k2·Q.
        Bn k1 = randBelow(c.dom.order.get()), k2 = randBelow(c.dom.order.get());
        Elem sp(c.curve->createScalarProduct(toLvN(k1.get()), c.G.get(), toLvN(k2.get()), kG.get()));
        Point q = c.dom.decode(ours);
        EXPECT_EQ(hex(c.enc(sp.get())), hex(c.dom.mul(k1.get(), q.get(), k2.get(), POINT_CONVERSION_UNCOMPRESSED)));
        // order·G is the neutral element; (order - 1)·G is -G.
        Elem nG(c.curve->createMultiple(toLvN(c.dom.order.get()), c.G.get()));
        Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        EXPECT_TRUE(c.curve->eq(O.get(), nG.get()));
        Elem m1(c.curve->createMultiple(toLvN(c.dom.order.get()) - 1u, c.G.get()));
        Elem negG(c.curve->createRev(c.G.get()));
        EXPECT_TRUE(c.curve->eq(m1.get(), negG.get()));
        EXPECT_EQ(c.curve->asLvN(kG.get()), LvN(ours.data() + 1, c.dom.fieldOctets, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, EpCurve, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<EpCase>& i) { return std::string(i.param.name); });

TEST(EpGroupLaws, AssociativityDoublingAndNegation) {
    OurEp c(NID_brainpoolP256r1);
    for (int r = 0; r < 3; ++r) {
        Elem P(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem Q(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem R(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
        Elem pq(c.curve->createSum(P.get(), Q.get()));
        Elem left(c.curve->createSum(pq.get(), R.get()));
        Elem qr(c.curve->createSum(Q.get(), R.get()));
        Elem right(c.curve->createSum(P.get(), qr.get()));
        EXPECT_TRUE(c.curve->eq(left.get(), right.get()));
        Elem copy(c.curve->createNew(P.get()));
        Elem twice(c.curve->createSum(P.get(), P.get()));
        Elem viaCopy(c.curve->createSum(P.get(), copy.get()));
        EXPECT_TRUE(c.curve->eq(twice.get(), viaCopy.get()));
        EXPECT_TRUE(c.curve->isMember(twice.get()));
        // A copy of P subtracted from P, P from itself, and P + (-P).
        Elem d1(c.curve->createDif(P.get(), copy.get()));
        Elem neg(c.curve->createRev(P.get()));
        Elem d2(c.curve->createSum(P.get(), neg.get()));
        c.curve->sub(copy.get(), copy.get());
        for (LvGroupElem* d : {d1.get(), d2.get(), copy.get()})
            EXPECT_TRUE(static_cast<LvEpPoint*>(d)->isInfinity());
        // P - (-P) is the doubling (subtraction of equal values of g and -h).
        Elem d3(c.curve->createDif(P.get(), neg.get()));
        EXPECT_TRUE(c.curve->eq(d3.get(), twice.get()));
        // Jacobian (non-affine) second operand and (P - Q) + Q = P.
        Elem dif(c.curve->createDif(P.get(), Q.get()));
        c.curve->add(dif.get(), qr.get());
        c.curve->sub(dif.get(), R.get());
        EXPECT_TRUE(c.curve->eq(dif.get(), P.get()));
        Elem u(c.curve->createMultiple(1000003u, P.get())), v(c.curve->createMultiple(LvN(1000003u, 1), P.get()));
        EXPECT_TRUE(c.curve->eq(u.get(), v.get()));
    }
}

TEST(EpDoubling, MinusThreeAndGeneralFormsAgree) {
    Domain d(NID_X9_62_prime256v1);
    const LvN p = toLvN(d.p.get()), b = toLvN(d.b.get());
    LvEp fast(p - 3u, b, p), general(p + p - 3u, b, p);
    EXPECT_TRUE(fast.isAMinus3());
    EXPECT_FALSE(general.isAMinus3());
    const LvN gx = toLvN(d.gx.get()), gy = toLvN(d.gy.get());
    LvEpPoint g1(gx, gy, &fast), g2(gx, gy, &general);
    for (int i = 0; i < 5; ++i) {
        fast.pointDoublingType1(&g1);
        general.add(&g2);
    }
    LvN x1, y1, x2, y2;
    g1.getAffine(x1, y1);
    g2.getAffine(x2, y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    Bn k(BN_new());
    BN_set_word(k.get(), 32);
    Bytes want = d.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED);
    EXPECT_EQ(x1, LvN(want.data() + 1, 32, 0));
}

// Multiples by secret scalars run on the fixed-word kernel where the field's
// modulus is of the Montgomery kind: general a, a = -3, the fixed-size products
// (3, 4 and 8 words) and the generic constant-time product (2 words). Scalars
// at the window boundaries, zero, the order and past it, longer than the order,
// and the padded form the signature hands over; the shared-secret forms and x
// of the result against the public path.
TEST(EpSecretMultiple, MatchesLibcryptoAtTheEdges) {
    for (int nid : {NID_brainpoolP256r1, NID_brainpoolP256t1, NID_brainpoolP160r1, NID_brainpoolP512t1,
                    NID_secp112r1}) {
        OurEp c(nid);
        SCOPED_TRACE(OBJ_nid2sn(nid));
        ASSERT_EQ(c.curve->getModulus()->getReductionKind(), 1);
        const LvN n = toLvN(c.dom.order.get());
        std::vector<LvN> ks = {LvN(0, 1), LvN(1, 1), LvN(2, 1), LvN(15, 1), LvN(16, 1), LvN(17, 1), LvN(32, 1),
                               n - 1u, n, n + 1u, n + n + 5u, toLvN(randBelow(c.dom.order.get()).get())};
        ks.push_back((toLvN(randBelow(c.dom.order.get()).get()) << 200) + 3u);
        for (const LvN& k : ks) {
            SCOPED_TRACE(k.bits());
            Elem kG(c.curve->createMultiple(k, c.G.get()));
            Bn bk = toBn(k);
            const Bytes want = c.dom.mul(bk.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED);
            ASSERT_EQ(hex(c.enc(kG.get())), hex(want));
            if (want.size() == 1) {
                EXPECT_THROW(c.curve->asDhSecretLong(kG.get()), LvArgumentRangeException);
                EXPECT_THROW(c.curve->asPublicLvN(kG.get()), LvDivByZeroException);
                continue;
            }
            const LvConvOS z = c.curve->asDhSecretLong(kG.get());
            EXPECT_EQ(hex(Bytes(z.getBuf(), z.getBuf() + z.getLen())), hex(want));
            const LvConvOS zx = c.curve->asDhSecret(kG.get());
            EXPECT_EQ(hex(Bytes(zx.getBuf(), zx.getBuf() + zx.getLen())),
                      hex(Bytes(want.begin() + 1, want.begin() + 1 + c.dom.fieldOctets)));
            EXPECT_EQ(c.curve->asPublicLvN(kG.get()), c.curve->asLvN(kG.get()));
            // The same multiple from a Jacobian base (Z != 1) and into the base itself.
            Elem base(c.curve->createSum(c.G.get(), c.G.get()));
            c.curve->assignMultiple(base.get(), k, base.get());
            Bn k2(BN_new());
            BN_lshift1(k2.get(), bk.get());
            EXPECT_EQ(hex(c.enc(base.get())),
                      hex(c.dom.mul(k2.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)));
        }
        // The nonce form: k + n or k + 2n in words of n plus one, bits(n) + 1 long.
        for (const LvN& k : {LvN(1, 1), n - 1u, toLvN(randBelow(c.dom.order.get()).get())}) {
            const LvN e = (k + n).bits() > n.bits() ? k + n : k + n + n;
            const unsigned words = n.digits() + 1;
            std::vector<LvWord> w(words, 0);
            for (unsigned i = 0; i < e.digits(); ++i) w[i] = e.words()[i];
            Elem R(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
            c.curve->assignMultipleSecret(R.get(), w.data(), words, n.bits() + 1, c.G.get());
            Bn bk = toBn(k);
            EXPECT_EQ(hex(c.enc(R.get())), hex(c.dom.mul(bk.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)));
        }
    }
}

// Points of small order T (2: Y = 0, whose doubling is the infinity; 3: the
// table holds the infinity while the accumulator is finite) and their sums
// with a point P of large order come out right.
TEST(EpSecretMultiple, PointsOfSmallOrder) {
    const LvN p = (LvN(1, 1) << 127) - 1u;
    const struct {
        unsigned a, b, order;
        unsigned tx, ty, px, py;
    } cases[] = {
        {1, 0, 2, 0, 0, 1, 0},  // y^2 = x^3 + x: (0, 0); P = (1, sqrt 2)
        {0, 1, 3, 0, 1, 2, 3},  // y^2 = x^3 + 1: (0, 1); P = (2, 3)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        LvEp curve(LvN(c.a, 1), LvN(c.b, 1), p);
        ASSERT_EQ(curve.getModulus()->getReductionKind(), 1);
        LvEpPoint T(LvN(c.tx, 1), LvN(c.ty, 1), &curve);
        LvEpPoint P = c.py ? LvEpPoint(LvN(c.px, 1), LvN(c.py, 1), &curve) : LvEpPoint(LvN(c.px, 1), 0u, &curve);
        ASSERT_TRUE(T.isCorrectPoint());
        ASSERT_TRUE(P.isCorrectPoint());
        Elem PT(curve.createSum(&P, &T));
        for (unsigned k : {1u, 2u, 3u, 4u, 16u, 17u, 31u, 1000003u}) {
            SCOPED_TRACE(k);
            Elem kT(curve.createMultiple(LvN(k, 1), &T));
            Elem wantT(curve.createMultiplePublic(LvN(k % c.order, 1), &T));
            EXPECT_EQ(static_cast<LvEpPoint*>(kT.get())->isInfinity(), k % c.order == 0);
            EXPECT_TRUE(curve.eq(kT.get(), wantT.get()));
            // k·(P + T) = k·P + k·T, each by the public path.
            Elem kPT(curve.createMultiple(LvN(k, 1), PT.get()));
            Elem want(curve.createMultiplePublic(LvN(k, 1), &P));
            curve.add(want.get(), wantT.get());
            EXPECT_TRUE(curve.eq(kPT.get(), want.get()));
        }
    }
}

TEST(EpEncoding, DecodingEdgesAndBufferForms) {
    OurEp c(NID_X9_62_prime256v1);
    const unsigned n = 32;
    const Bytes g = c.enc(c.G.get());
    EXPECT_EQ(c.curve->getOctetStringEncodingLen(c.G.get()), 65u);
    Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
    EXPECT_EQ(c.curve->getOctetStringEncodingLen(O.get()), 1u);
    EXPECT_THROW(c.curve->getOctetStringEncodingLen(nullptr), LvNotInitException);
    // The buffer length chooses the form.
    struct Form {
        unsigned len, ret;
    };
    for (Form f : {Form{2 * n + 1, 2 * n + 1}, Form{2 * n, n + 1}, Form{n + 1, n + 1}, Form{n, 0}})
        EXPECT_EQ(c.enc(c.G.get(), f.len).size(), f.ret) << f.len;
    EXPECT_EQ(c.enc(O.get(), 5), Bytes{0});
    unsigned char one;
    EXPECT_EQ(c.curve->asOctetString(c.G.get(), &one, 0), 0u);
    EXPECT_THROW(c.curve->asOctetString(nullptr, &one, 1), LvNotInitException);

    Elem inf(c.curve->createNew(Bytes{0}.data(), 1));
    EXPECT_TRUE(static_cast<LvEpPoint*>(inf.get())->isInfinity());
    // The hybrid form decodes only with the parity of y; 05 is no form at all.
    const unsigned char yBit = g.back() & 1;
    Bytes h = g;
    h[0] = 0x06 | yBit;
    Elem e(c.curve->createNew(h.data(), unsigned(h.size())));
    EXPECT_TRUE(c.curve->eq(e.get(), c.G.get()));
    for (unsigned char first : {(unsigned char)(0x06 | (yBit ^ 1)), (unsigned char)0x05}) {
        h[0] = first;
        EXPECT_THROW(Elem(c.curve->createNew(h.data(), unsigned(h.size()))), LvWrongSyntaxException) << int(first);
    }
    Bytes off = g;
    off.back() ^= 1;
    Bytes big = g;  // x = p: a non-canonical coordinate
    Bytes pOct = c.dom.pOct;
    std::memcpy(big.data() + 1, pOct.data(), n);
    struct Bad {
        Bytes oct;
        int kind;  // 0 range, 1 syntax
    };
    const Bad bad[] = {
        {Bytes(), 0}, {Bytes{0, 0}, 1}, {Bytes{1, 2, 3}, 1}, {Bytes(g.begin(), g.end() - 1), 0},
        {[&] { Bytes b2 = g; b2.push_back(0); return b2; }(), 0}, {off, 0}, {big, 0}, {Bytes(n, 2), 0},
    };
    for (const Bad& b : bad) {
        const unsigned char* p = b.oct.empty() ? g.data() : b.oct.data();
        if (b.kind == 0)
            EXPECT_THROW(Elem(c.curve->createNew(p, unsigned(b.oct.size()))), LvArgumentRangeException);
        else
            EXPECT_THROW(Elem(c.curve->createNew(p, unsigned(b.oct.size()))), LvWrongSyntaxException);
    }
    // A compressed x whose right-hand side is not a square is refused.
    for (unsigned x = 1;; ++x) {
        Bytes cx(n + 1, 0);
        cx[0] = 0x02;
        cx[n] = (unsigned char)x;
        Point pt = c.dom.decode(cx);
        if (pt) continue;
        EXPECT_THROW(Elem(c.curve->createNew(cx.data(), n + 1)), LvArgumentRangeException);
        break;
    }

    EXPECT_EQ(c.curve->asDhSecret(c.G.get()).getLen(), n);
    EXPECT_EQ(std::memcmp(c.curve->asDhSecret(c.G.get()).getBuf(), g.data() + 1, n), 0);
    EXPECT_EQ(c.curve->asDhSecretLong(c.G.get()).getLen(), 2 * n + 1);
    EXPECT_THROW(c.curve->asDhSecret(O.get()), LvArgumentRangeException);
    EXPECT_THROW(c.curve->asDhSecretLong(O.get()), LvArgumentRangeException);
    EXPECT_THROW(c.curve->asLvN(O.get()), LvDivByZeroException);

    // The point at infinity passes the curve check; a changed y does not.
    EXPECT_TRUE(c.curve->isMember(O.get()));
    LvEpPoint bent(toLvN(c.dom.gx.get()), toLvN(c.dom.gy.get()) + 1u, c.curve.get());
    EXPECT_FALSE(c.curve->isMember(&bent));
    LvEpPoint blank;
    EXPECT_THROW((void)(blank == bent), LvNotInitException);

    unsigned char abuf[32];
    EXPECT_EQ(c.curve->getA(abuf, 32), 32u);
    EXPECT_EQ(Bytes(abuf, abuf + 32), c.dom.aOct);
    EXPECT_THROW(c.curve->getB(abuf, 31), LvArgumentRangeException);
    unsigned char pbuf[40];
    EXPECT_EQ(c.curve->getP(pbuf, 40), 32u);
    EXPECT_EQ(c.curve->getP(pbuf, 31), 0u);
}

TEST(EpConstruction, CurveThroughAPointAndDecompression) {
    Domain d(NID_secp256k1);
    const LvN p = toLvN(d.p.get()), gx = toLvN(d.gx.get()), gy = toLvN(d.gy.get());
    LvEp through(gx, gy, toLvN(d.a.get()), p);
    EXPECT_EQ(through.getB().asLvN(), toLvN(d.b.get()));
    EXPECT_FALSE(through.isAMinus3());
    // Decompression with both parities gives G and -G.
    LvEpPoint g(gx, gy, &through);
    LvEpPoint same(gx, unsigned(gy.isOdd() ? 1 : 0), &through), other(gx, unsigned(gy.isOdd() ? 0 : 1), &through);
    EXPECT_TRUE(same == g);
    EXPECT_FALSE(other == g);
    LvEpPoint negG(g);
    through.rev(&negG);
    EXPECT_TRUE(other == negG);
    // Jacobian coordinates (X·Z^2, Y·Z^3, Z) name the same point.
    const LvN z(12345u, 1);
    LvEpPoint jac((gx * z * z) % p, (gy * z * z * z) % p, z, &through);
    EXPECT_TRUE(jac == g);
    EXPECT_TRUE(jac.isCorrectPoint());
    // Copying a curve rebinds its residues to the copy's own modulus.
    LvEp copy(through);
    EXPECT_EQ(copy.getB().getModulus(), copy.getModulus());
    LvEpPoint gc(gx, gy, &copy);
    EXPECT_TRUE(copy.isMember(&gc));
}

TEST(EpLimits, FieldSizeAndPrimeShape) {
    EXPECT_THROW(LvEp(LvN(3u, 1), LvN(7u, 1), LvN(1, 1) << 1100), LvArgumentRangeException);
    EXPECT_THROW(LvEp(LvN(0, 1), LvN(7u, 1), LvN(1024u, 1)), LvArgumentRangeException);
    EXPECT_THROW(LvEp(LvN(0, 1), LvN(7u, 1), LvN(3u, 1)), LvArgumentRangeException);
}

}  // namespace
