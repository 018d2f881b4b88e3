// Special-prime curves: the six field implementations, fixed-base multiples from
// the table of 2^i·G and variable-base multiples against libcrypto, the encodings,
// and agreement with the generic prime curve.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LvException.h"
#include "ec_testutil.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvep/lveppoint.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

// The name is more than a label: it becomes the suffix of the instantiated test, and the
// parameterised test compares it with "P256" and "P521" to decide whether a generator table is
// expected.
struct CeCase {
    const char* name;
    int nid;
};

// Read by the parameterised test and by the check of the primes, so an entry must use a prime that
// hasImplementation() accepts. Names may hold only letters, digits and underscores, as googletest
// requires of parameter names.
const CeCase kCurves[] = {
    {"secp160r1", NID_secp160r1}, {"P192", NID_X9_62_prime192v1}, {"P224", NID_secp224r1},
    {"P256", NID_X9_62_prime256v1}, {"P384", NID_secp384r1},      {"P521", NID_secp521r1},
};

// Members are initialised in the order declared, the curve from dom and the elements from the
// curve, and destroyed in reverse, so both elements are gone before the curve that created them.
struct OurCe {
    Domain dom;
    std::unique_ptr<LvCryptoEp> curve;
    Elem G;      // with its multiples
    Elem plainG; // a copy without them
    explicit OurCe(int nid) : dom(nid) {
        curve.reset(new LvCryptoEp(dom.aOct.data(), unsigned(dom.aOct.size()), dom.bOct.data(),
                                   unsigned(dom.bOct.size()), dom.pOct.data(), unsigned(dom.pOct.size())));
        Bytes g = dom.generatorOctets();
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
        // Copied before G is made a generator, so this element stays unmarked and its multiples
        // take the variable-base path. Moving the copy below asGenerator() could make the tests
        // compare one path with itself.
        plainG.reset(curve->createNew(G.get()));
        G->asGenerator();
    }
    // The buffer length chooses the form. With len 0 it is 2n + 1 octets for the uncompressed
    // point, 65 on P256, while n + 1 octets, 33 there, ask for the compressed one. The vector is
    // then cut to the length really written.
    Bytes enc(const LvGroupElem* e, unsigned len = 0) const {
        Bytes out(len ? len : 2 * dom.fieldOctets + 1);
        out.resize(curve->asOctetString(e, out.data(), unsigned(out.size())));
        return out;
    }
};

class CryptoEpCurve : public ::testing::TestWithParam<CeCase> {};

TEST_P(CryptoEpCurve, FixedAndVariableBaseMatchLibcrypto) {
    OurCe c(GetParam().nid);
    ASSERT_TRUE(LvCryptoEp::hasImplementation(toLvN(c.dom.p.get())));
    // The standard curve knows its number of points, which pads secret scalars.
    EXPECT_EQ(c.curve->getPoints(), toLvN(c.dom.order.get()));
    // The standard P-256 and P-521 generators are served by a precomputed comb
    // and keep no table of their own; every other generator keeps its 2^i·G.
    const bool comb = std::string(GetParam().name) == "P256" || std::string(GetParam().name) == "P521";
    // The table holds three entries more than p has bits: 163 for secp160r1 and 387 for P384.
    EXPECT_EQ(static_cast<LvCryptoEpPoint*>(c.G.get())->getMultipleCount(), comb ? 0u : c.curve->getP().bits() + 3);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) c.curve->setPoints(LvN(0, 1));  // unknown order: unpadded paths
        Bn k = randBelow(c.dom.order.get());
        const std::string want = hex(c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED));
        // Both calls compute k·G, once from the marked generator and once from its plain copy, so
        // a fault in one method shows up as a mismatch with libcrypto on one line only.
        Elem fixed(c.curve->createMultiple(toLvN(k.get()), c.G.get()));
        Elem var(c.curve->createMultiple(toLvN(k.get()), c.plainG.get()));
        EXPECT_EQ(hex(c.enc(fixed.get())), want);
        EXPECT_EQ(hex(c.enc(var.get())), want);
        EXPECT_TRUE(c.dom.onCurve(c.enc(fixed.get())));
        const Bytes comp = c.dom.mul(k.get(), nullptr, nullptr, POINT_CONVERSION_COMPRESSED);
        EXPECT_EQ(hex(c.enc(fixed.get(), c.dom.fieldOctets + 1)), hex(comp));
        // Decompresses libcrypto's octets and compares as group elements, which checks the square
        // root and the choice of its sign.
        Elem back(c.curve->createNew(comp.data(), unsigned(comp.size())));
        EXPECT_TRUE(c.curve->eq(back.get(), fixed.get()));
        Bn k1 = randBelow(c.dom.order.get()), k2 = randBelow(c.dom.order.get());
        // Here var is k·G, so the expected point is k1·G + k2·(k·G). In libcrypto's call the first
        // scalar belongs to the generator and the second to q, the same point decoded from our own
        // octets.
        Elem sp(c.curve->createScalarProduct(toLvN(k1.get()), c.G.get(), toLvN(k2.get()), var.get()));
        Point q = c.dom.decode(c.enc(var.get()));
        EXPECT_EQ(hex(c.enc(sp.get())), hex(c.dom.mul(k1.get(), q.get(), k2.get(), POINT_CONVERSION_UNCOMPRESSED)));
    }
    // Scalars at the edges agree between the table and the window method.
    const LvN n = toLvN(c.dom.order.get());
    const unsigned pb = c.curve->getP().bits();
    // The last two values are tied to the length of p, not to the order: on P256 they have 256 and
    // 257 bits. The order can itself be longer than p, as on secp160r1 with 161 bits against 160,
    // so a table sized by p alone would fall short.
    const LvN edges[] = {LvN(0, 1), LvN(1, 1), LvN(2, 1), n - 1u, n, (LvN(1, 1) << (pb - 1)) + 12345u,
                         (LvN(1, 1) << pb) + 7u};
    for (bool padded : {true, false}) {
        c.curve->setPoints(padded ? n : LvN(0, 1));
        for (const LvN& k : edges) {
            Elem a(c.curve->createMultiple(k, c.G.get())), b(c.curve->createMultiple(k, c.plainG.get()));
            EXPECT_TRUE(c.curve->eq(a.get(), b.get())) << (const char*)LvConvASCII(k);
        }
        // A null element asks createNew for the point at infinity. n·G must equal it whether the
        // curve knows n or has its count cleared to 0.
        Elem nG(c.curve->createMultiple(n, c.G.get()));
        Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        EXPECT_TRUE(c.curve->eq(O.get(), nG.get()));
    }
    // The result may be the generator itself.
    Elem self(c.curve->createNew(c.G.get()));
    self->asGenerator();
    // Target and base are one object, so its coordinates are replaced while the base is being
    // used. The reference 5·G comes from plainG, which this call does not touch.
    c.curve->assignMultiple(self.get(), LvN(5u, 1), self.get());
    Elem five(c.curve->createMultiple(5u, c.plainG.get()));
    EXPECT_TRUE(c.curve->eq(self.get(), five.get()));
}

INSTANTIATE_TEST_SUITE_P(Curves, CryptoEpCurve, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<CeCase>& i) { return std::string(i.param.name); });

// A generator's table of 2^i·G (P-384) or the comb of the standard generator
// (P-521, shared by the process) is built at the first multiple: threads that
// all take their first multiple at once get the right points, and the table
// of 2^i·G is built once (its size is that of one build).
TEST(CryptoEpGenerator, FirstMultiplesFromSeveralThreadsAtOnce) {
    for (const int nid : {NID_secp384r1, NID_secp521r1}) {
        // A new curve and generator for each nid. The expected points below come from libcrypto
        // alone, so no multiple of this G is taken before the threads start.
        OurCe c(nid);
        constexpr int kThreads = 8;
        std::vector<Bn> scalars;
        // got has its full size from the start, so each thread writes its own string without a
        // lock and the vector is never reallocated under them.
        std::vector<std::string> want, got(kThreads);
        for (int i = 0; i < kThreads; ++i) {
            scalars.push_back(randBelow(c.dom.order.get()));
            want.push_back(hex(c.dom.mul(scalars.back().get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)));
        }
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while earlier threads run.
        // What is captured by reference outlives the threads, since they are joined in this scope.
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&c, &scalars, &got, i] {
                Elem m(c.curve->createMultiple(toLvN(scalars[i].get()), c.G.get()));
                got[i] = hex(c.enc(m.get()));
            });
        // got may be read only after the joins, which make the threads' writes visible here.
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], want[i]) << "thread " << i;
        EXPECT_EQ(static_cast<LvCryptoEpPoint*>(c.G.get())->getMultipleCount(),
                  nid == NID_secp521r1 ? 0u : c.curve->getP().bits() + 3);
    }
}

TEST(CryptoEpPrimes, OnlyTheSixPrimesHaveAnImplementation) {
    for (const CeCase& cc : kCurves) {
        Domain d(cc.nid);
        const LvN p = toLvN(d.p.get());
        EXPECT_TRUE(LvCryptoEp::hasImplementation(p)) << cc.name;
        // The neighbours p + 2 and p - 2 have nearly the same digits as p, so they show that the
        // whole value is compared and not just its length or its top words.
        EXPECT_FALSE(LvCryptoEp::hasImplementation(p + 2u)) << cc.name;
        EXPECT_FALSE(LvCryptoEp::hasImplementation(p - 2u)) << cc.name;
    }
    Domain bp(NID_brainpoolP256r1);
    EXPECT_FALSE(LvCryptoEp::hasImplementation(toLvN(bp.p.get())));
    // This prime has 256 bits like that of P256, so a matching size must not select an
    // implementation. The constructor throws instead of falling back to generic arithmetic.
    EXPECT_THROW(LvCryptoEp(bp.aOct.data(), 32, bp.bOct.data(), 32, bp.pOct.data(), 32),
                 LvLibNotImplementedException);
    EXPECT_THROW(LvCryptoEp("3", "7", "23"), LvLibNotImplementedException);
}

TEST(CryptoEpP256, GroupLawsEncodingsAndEdges) {
    OurCe c(NID_X9_62_prime256v1);
    const unsigned n = 32;
    const Bytes g = c.dom.generatorOctets();
    EXPECT_EQ(c.enc(c.G.get()), g);
    const Bytes comp = c.enc(c.G.get(), 33);
    ASSERT_EQ(comp.size(), 33u);
    // The first octet carries the parity of y, whose last octet is at index 64 = 1 + 32 + 32 - 1:
    // odd gives 03, even 02.
    EXPECT_EQ(comp[0], (c.dom.generatorOctets()[64] & 1) ? 0x03 : 0x02);
    Elem cg(c.curve->createNew(comp.data(), 33));
    EXPECT_TRUE(c.curve->eq(cg.get(), c.G.get()));
    EXPECT_EQ(c.curve->getOctetStringEncodingLen(c.G.get()), 65u);

    // The exception type depends on the first octet as well as the length: a compressed point one
    // octet short is reported as not implemented, an uncompressed one as out of range, and a lone
    // 01 or a 00 with a further octet as wrong syntax.
    Bytes shortC(comp.begin(), comp.end() - 1);
    EXPECT_THROW(Elem(c.curve->createNew(shortC.data(), 32)), LvLibNotImplementedException);
    EXPECT_THROW(Elem(c.curve->createNew(g.data(), 64)), LvArgumentRangeException);
    EXPECT_THROW(Elem(c.curve->createNew(Bytes{1}.data(), 1)), LvWrongSyntaxException);
    EXPECT_THROW(Elem(c.curve->createNew(Bytes{0, 0}.data(), 2)), LvWrongSyntaxException);
    EXPECT_THROW(Elem(c.curve->createNew(g.data(), 0)), LvArgumentRangeException);
    Bytes off = g;
    off[64] ^= 1;
    EXPECT_THROW(Elem(c.curve->createNew(off.data(), 65)), LvArgumentRangeException);
    Bytes big = g;
    // y starts at offset 33, after the first octet and 32 octets of x. A coordinate equal to p is
    // refused, not reduced to 0.
    std::memcpy(big.data() + 1 + n, c.dom.pOct.data(), n);  // y = p
    EXPECT_THROW(Elem(c.curve->createNew(big.data(), 65)), LvArgumentRangeException);

    Elem O(c.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
    EXPECT_TRUE(c.curve->isMember(O.get()));
    testing::internal::CaptureStdout();
    static_cast<LvCryptoEpPoint*>(O.get())->printTxt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "O");
    testing::internal::CaptureStdout();
    // Building a point from coordinates does not check the curve equation. (3, 4) can be created
    // and printed, and isCorrectPoint() is what rejects it.
    LvCryptoEpPoint small(LvN(3u, 1), LvN(4u, 1), c.curve.get());
    small.printTxt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(3, 4)");
    EXPECT_FALSE(small.isCorrectPoint());

    Elem P(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
    Elem Q(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
    Elem R(c.curve->createMultiple(toLvN(randBelow(c.dom.order.get()).get()), c.G.get()));
    Elem pq(c.curve->createSum(P.get(), Q.get())), qr(c.curve->createSum(Q.get(), R.get()));
    Elem l(c.curve->createSum(pq.get(), R.get())), r(c.curve->createSum(P.get(), qr.get()));
    EXPECT_TRUE(c.curve->eq(l.get(), r.get()));
    Elem copy(c.curve->createNew(P.get()));
    // For equal operands the addition formula would divide zero by zero, so a doubling is needed.
    // It must be chosen both for one object passed twice and for two objects of equal value.
    Elem twice(c.curve->createSum(P.get(), P.get())), viaCopy(c.curve->createSum(P.get(), copy.get()));
    EXPECT_TRUE(c.curve->eq(twice.get(), viaCopy.get()));
    Elem neg(c.curve->createRev(P.get()));
    Elem zero(c.curve->createSum(P.get(), neg.get()));
    EXPECT_TRUE(static_cast<LvCryptoEpPoint*>(zero.get())->isInfinity());
    // P - (-P) is 2P, so the case of equal points must also be found after the subtrahend is
    // negated.
    Elem d(c.curve->createDif(P.get(), neg.get()));
    EXPECT_TRUE(c.curve->eq(d.get(), twice.get()));
    EXPECT_FALSE(c.curve->eq(P.get(), Q.get()));

    EXPECT_EQ(c.curve->asDhSecret(c.G.get()).getLen(), n);
    // The long secret is x followed by y, 64 octets without a first octet, hence the comparison
    // from g + 1. The generic prime curve returns 65 octets from its method of the same name.
    EXPECT_EQ(std::memcmp(c.curve->asDhSecretLong(c.G.get()).getBuf(), g.data() + 1, 2 * n), 0);
    EXPECT_EQ(c.curve->asDhSecretLong(c.G.get()).getLen(), 2 * n);
    EXPECT_EQ(c.curve->asLvN(c.G.get()), toLvN(c.dom.gx.get()));
    // The point at infinity has no x, and the two accessors report that with different exceptions.
    EXPECT_THROW(c.curve->asDhSecret(O.get()), LvArgumentRangeException);
    EXPECT_THROW(c.curve->asLvN(O.get()), LvDivByZeroException);
    EXPECT_THROW(c.curve->getOctetStringEncodingLen(nullptr), LvNotInitException);
    unsigned char buf[40];
    EXPECT_EQ(c.curve->getB(buf, 32), 32u);
    EXPECT_EQ(Bytes(buf, buf + 32), c.dom.bOct);
    EXPECT_THROW(c.curve->getA(buf, 31), LvArgumentRangeException);
    EXPECT_EQ(c.curve->getP(buf, 40), 32u);
}

// A non-standard b over the P-256 prime: no known order; the fast and the
// generic curve agree on multiples of a point found by decompression.
TEST(CryptoEpP256, OtherCurveOverTheSamePrimeAgreesWithGenericCurve) {
    Domain d(NID_X9_62_prime256v1);
    Bytes b(32, 0);
    b[31] = 7;
    LvCryptoEp fast(d.aOct.data(), 32, b.data(), 32, d.pOct.data(), 32);
    LvEp generic(d.aOct.data(), 32, b.data(), 32, d.pOct.data(), 32);
    // A count of 0 stands for an unknown order, which is what a curve with a b of our own gets.
    EXPECT_EQ(fast.getPoints(), 0u);
    Elem pf, pg;
    // Tries x = 1, 2, 3 and so on until the right-hand side of the curve equation is a square,
    // which holds for about half of all x.
    for (unsigned x = 1; !pf; ++x) {
        Bytes c(33, 0);
        c[0] = 0x02;
        c[32] = (unsigned char)x;
        try {
            pf.reset(fast.createNew(c.data(), 33));
            pg.reset(generic.createNew(c.data(), 33));
        } catch (const LvArgumentRangeException&) {
            // Needed when the fast curve accepts x and the generic one refuses it: pf is set by
            // then, and the loop would end with pg empty.
            pf.reset();
        }
    }
    // Marking only pf sends the fast curve through its table for a non-standard generator, while
    // pg stays an ordinary base.
    pf->asGenerator();
    const LvN k("0x1234567890abcdef1234567890abcdef1234567890abcdef1234567890abcd");
    Elem a(fast.createMultiple(k, pf.get())), bb(generic.createMultiple(k, pg.get()));
    Bytes ea(65), eb(65);
    ASSERT_EQ(fast.asOctetString(a.get(), ea.data(), 65), 65u);
    ASSERT_EQ(generic.asOctetString(bb.get(), eb.data(), 65), 65u);
    EXPECT_EQ(ea, eb);
}

}  // namespace
