// P-521 multiples against libcrypto: the precomputed table of the standard
// generator (signed 5-bit windows, secret and public paths) and the signed
// window of any other point, over scalars at the edges of the order and of the
// window digits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ec_testutil.h"
#include "lvcryptoep/lvcryptoeppoint.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

const LvWord* coords(const LvGroupElem* e) {
    return reinterpret_cast<const LvWord*>(static_cast<const LvCryptoEpPoint*>(e)->coordinates());
}

struct P521 {
    Domain dom{NID_secp521r1};
    std::unique_ptr<LvCryptoEp> curve;
    Elem G;       // the standard generator, served by the table
    Elem plainG;  // the same point without it: the window method
    P521() {
        curve.reset(new LvCryptoEp(dom.aOct.data(), unsigned(dom.aOct.size()), dom.bOct.data(),
                                   unsigned(dom.bOct.size()), dom.pOct.data(), unsigned(dom.pOct.size())));
        Bytes g = dom.generatorOctets();
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
        plainG.reset(curve->createNew(G.get()));
        G->asGenerator();
    }
    std::string enc(const LvGroupElem* e) const {
        Bytes out(2 * dom.fieldOctets + 1);
        out.resize(curve->asOctetString(e, out.data(), unsigned(out.size())));
        return hex(out);
    }
    // k·G from libcrypto, k reduced modulo the order first.
    std::string want(const LvN& k) const {
        Bn kb = toBn(k);
        Ctx ctx(BN_CTX_new());
        BN_nnmod(kb.get(), kb.get(), dom.order.get(), ctx.get());
        return hex(dom.mul(kb.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED));
    }
};

P521& fixture() {
    static P521 f;
    return f;
}

// Every 5-bit window of 525 bits set to the pattern v.
LvN windowsOf(unsigned v, unsigned windows = 105) {
    LvN r(0, 1);
    for (unsigned i = windows; i-- > 0;) {
        r <<= 5;
        r += v;
    }
    return r;
}

struct ScalarCase {
    const char* name;
    LvN k;
};

// 0, 1, small, n − 2, n − 1, n, n + 1, random below n, and windows whose
// signed digits are 0 with the sign set (all ones), the largest magnitude 16
// with either sign, and alternating runs; all-ones values of the lengths
// around the order's and the padded scalar's.
std::vector<ScalarCase> scalarCases() {
    const P521& f = fixture();
    const LvN n = toLvN(f.dom.order.get());
    std::vector<ScalarCase> c = {
        {"0", LvN(0, 1)},
        {"1", LvN(1, 1)},
        {"2", LvN(2, 1)},
        {"31", LvN(31, 1)},
        {"n-2", n - 2u},
        {"n-1", n - 1u},
        {"n", n},
        {"n+1", n + 1u},
        {"random1", toLvN(randBelow(f.dom.order.get()).get())},
        {"random2", toLvN(randBelow(f.dom.order.get()).get())},
        {"random3", toLvN(randBelow(f.dom.order.get()).get())},
        {"windows 11111", windowsOf(31, 104)},
        {"windows 10000", windowsOf(16, 104)},
        {"windows 01111", windowsOf(15, 104)},
        {"windows 01000", windowsOf(8, 104)},
        {"windows 10101", windowsOf(21, 104)},
    };
    for (unsigned bits : {519u, 520u, 521u, 522u, 523u, 524u}) {
        LvN ones = (LvN(1, 1) << bits) - 1u;
        c.push_back({"2^k-1", ones});
    }
    return c;
}

// The standard generator's table on the secret path (padded scalars) and on
// the public one (the scalar as given, zero digits skipped), against the
// window method on the same point without the table and against libcrypto.
TEST(P521Tables, GeneratorTableMatchesLibcrypto) {
    P521& f = fixture();
    ASSERT_TRUE(f.curve->hasCombFor(coords(f.G.get())));
    for (const ScalarCase& sc : scalarCases()) {
        const std::string want = f.want(sc.k);
        Elem secret(f.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        Elem pub(f.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        Elem var(f.curve->createNew(static_cast<const LvGroupElem*>(nullptr)));
        f.curve->assignMultiple(secret.get(), sc.k, f.G.get());
        f.curve->assignMultiplePublic(pub.get(), sc.k, f.G.get());
        f.curve->assignMultiple(var.get(), sc.k, f.plainG.get());
        EXPECT_EQ(f.enc(secret.get()), want) << sc.name;
        EXPECT_EQ(f.enc(pub.get()), want) << sc.name;
        EXPECT_EQ(f.enc(var.get()), want) << sc.name;
    }
}

// The signed window of a point in Jacobian form (Z ≠ 1: the result of a
// multiple) against libcrypto's (k·s mod n)·G, and the sum k1·G + k2·Q of a
// verification.
TEST(P521Tables, VariableBaseWindowMatchesLibcrypto) {
    P521& f = fixture();
    const Bn s = randBelow(f.dom.order.get());
    Elem Q(f.curve->createMultiple(toLvN(s.get()), f.plainG.get()));
    Ctx ctx(BN_CTX_new());
    for (const ScalarCase& sc : scalarCases()) {
        Elem r(f.curve->createMultiple(sc.k, Q.get()));
        Bn ks = toBn(sc.k);
        BN_mod_mul(ks.get(), ks.get(), s.get(), f.dom.order.get(), ctx.get());
        EXPECT_EQ(f.enc(r.get()), hex(f.dom.mul(ks.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED)))
            << sc.name;
    }
    const Bn k1 = randBelow(f.dom.order.get()), k2 = randBelow(f.dom.order.get());
    Elem sp(f.curve->createScalarProduct(toLvN(k1.get()), f.G.get(), toLvN(k2.get()), Q.get()));
    Bytes qo(2 * f.dom.fieldOctets + 1);
    qo.resize(f.curve->asOctetString(Q.get(), qo.data(), unsigned(qo.size())));
    Point q = f.dom.decode(qo);
    ASSERT_TRUE(q);
    EXPECT_EQ(f.enc(sp.get()), hex(f.dom.mul(k1.get(), q.get(), k2.get(), POINT_CONVERSION_UNCOMPRESSED)));
}

// A point equal to the generator but not taken as one (asGenerator not
// called), and a generator of another curve over the same field, take the
// window method; a generator whose curve differs only in b must not be
// served by the standard generator's table.
TEST(P521Tables, TableOnlyForTheStandardCurveAndGenerator) {
    P521& f = fixture();
    EXPECT_EQ(static_cast<LvCryptoEpPoint*>(f.G.get())->getMultipleCount(), 0u);
    Bytes b2 = f.dom.bOct;
    b2.back() ^= 1;
    LvCryptoEp other(f.dom.aOct.data(), unsigned(f.dom.aOct.size()), b2.data(), unsigned(b2.size()),
                     f.dom.pOct.data(), unsigned(f.dom.pOct.size()));
    // The standard generator's coordinates, set directly on the other curve.
    LvN gx = toLvN(f.dom.gx.get()), gy = toLvN(f.dom.gy.get());
    LvCryptoEpPoint og(gx, gy, &other);
    EXPECT_FALSE(other.hasCombFor(coords(&og)));
    EXPECT_TRUE(f.curve->hasCombFor(coords(f.G.get())));
    // 2G is a point of the standard curve but not its generator.
    Elem twoG(f.curve->createMultiple(LvN(2, 1), f.plainG.get()));
    EXPECT_FALSE(f.curve->hasCombFor(coords(twoG.get())));
}

}  // namespace
