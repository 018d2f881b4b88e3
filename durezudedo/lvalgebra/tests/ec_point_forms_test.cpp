// The first octet of an encoded point, for the three point decoders (generic
// prime curve, special-prime curve, binary curve): 04 with both coordinates,
// 02/03 compressed, 06/07 hybrid with the right parity and 00 alone (the
// identity) decode; every other first octet, a hybrid octet of the wrong
// parity and a wrong length are refused. Libcrypto gives the encodings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LvException.h"
#include "ec_testutil.h"
#include "lvcryptoep/lvcryptoep.h"
#include "lve2n/lve2n.h"
#include "lvep/lvep.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

// One row ties a libcrypto curve number to a factory for the group class under test. The factory
// returns a raw owning pointer, which the test puts straight into a unique_ptr.
struct Decoder {
    const char* name;
    int nid;
    // Our curve over libcrypto's parameters.
    std::function<LvGroup*(const Domain&)> make;
};

// The first two rows use the same curve, so both prime decoders face identical octets. The order
// of the rows matters: the suite's name generator picks the test name by index.
const Decoder kDecoders[] = {
    {"generic prime curve, P-256", NID_X9_62_prime256v1,
     [](const Domain& d) -> LvGroup* {
         return new LvEp(d.aOct.data(), unsigned(d.aOct.size()), d.bOct.data(), unsigned(d.bOct.size()),
                         d.pOct.data(), unsigned(d.pOct.size()));
     }},
    {"special-prime curve, P-256", NID_X9_62_prime256v1,
     [](const Domain& d) -> LvGroup* {
         return new LvCryptoEp(d.aOct.data(), unsigned(d.aOct.size()), d.bOct.data(), unsigned(d.bOct.size()),
                               d.pOct.data(), unsigned(d.pOct.size()));
     }},
    {"binary curve, B-163", NID_sect163r2,
     [](const Domain& d) -> LvGroup* {
         return new LvE2n(d.aOct.data(), unsigned(d.aOct.size()), d.bOct.data(), unsigned(d.bOct.size()),
                          d.pOct.data(), unsigned(d.pOct.size()));
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Decoder; without it a failing parameter would be printed as raw bytes.
void PrintTo(const Decoder& d, std::ostream* os) { *os << d.name; }

// Works on its by-value copy, so the caller's encoding stays intact for the next case; b must not
// be empty.
Bytes withFirst(Bytes b, unsigned char first)
{
    b[0] = first;
    return b;
}

// Cuts from the end or pads with 01 octets: a 65-octet encoding resized to 66 gains one trailing
// 01, resized to 64 it loses the last octet of y.
Bytes resized(Bytes b, size_t n)
{
    b.resize(n, 0x01);
    return b;
}

class PointForms : public ::testing::TestWithParam<Decoder> {};

TEST_P(PointForms, FirstOctetAndLength)
{
    const Decoder& dc = GetParam();
    Domain dom(dc.nid);
    ASSERT_TRUE(dom.group);
    std::unique_ptr<LvGroup> curve(dc.make(dom));
    const EC_POINT* gen = EC_GROUP_get0_generator(dom.group.get());
    const Bytes full = dom.encode(gen, POINT_CONVERSION_UNCOMPRESSED);
    const Bytes comp = dom.encode(gen, POINT_CONVERSION_COMPRESSED);
    const Bytes hybrid = dom.encode(gen, POINT_CONVERSION_HYBRID);
    // The two hybrid octets differ only in their lowest bit, so the XOR below turns 06 into 07 and
    // 07 into 06. Any other value here would make the parity cases meaningless, hence the
    // assertion.
    ASSERT_TRUE(hybrid[0] == 0x06 || hybrid[0] == 0x07);
    const unsigned char otherParity = hybrid[0] ^ 1;
    Elem G(curve->createNew(full.data(), unsigned(full.size())));
    // The cast selects the overload that takes an element; a bare nullptr could also match a
    // pointer to octets.
    Elem O(curve->createNew(static_cast<const LvGroupElem*>(nullptr)));

    struct Good {
        const char* what;
        Bytes oct;
        // Borrowed from G or O, which outlive the table.
        const LvGroupElem* is;
    } good[] = {
        {"uncompressed", full, G.get()},
        {"compressed", comp, G.get()},
        {"hybrid with the parity of y", hybrid, G.get()},
        {"the identity, 00 alone", Bytes{0x00}, O.get()},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.what);
        Elem e;
        ASSERT_NO_THROW(e.reset(curve->createNew(c.oct.data(), unsigned(c.oct.size()))));
        EXPECT_TRUE(curve->eq(e.get(), c.is));
    }

    struct Bad {
        std::string what;
        Bytes oct;
        // When false, any LvException passes, because a wrong length need not be reported as a
        // syntax error.
        bool syntax;  // refused for its form (LvWrongSyntaxException)
    };
    std::vector<Bad> bad = {
        {"hybrid with the other parity", withFirst(hybrid, otherParity), true},
        {"00 followed by x and y", withFirst(full, 0x00), true},
        {"00 followed by one octet", Bytes{0x00, 0x00}, true},
        {"uncompressed, one octet short", resized(full, full.size() - 1), false},
        {"uncompressed, one octet more", resized(full, full.size() + 1), false},
        {"hybrid, one octet short", resized(hybrid, hybrid.size() - 1), false},
        {"compressed, one octet short", resized(comp, comp.size() - 1), false},
        {"compressed, one octet more", resized(comp, comp.size() + 1), false},
        {"compressed first octet before x and y", withFirst(full, comp[0]), false},
        {"uncompressed first octet before x alone", withFirst(comp, 0x04), false},
    };
    // First octets of no form, before x and y and before x alone.
    for (unsigned char first : {0x01, 0x05, 0x08, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F, 0x12, 0x14, 0x16, 0x44, 0x84, 0xFF}) {
        // Several of these octets equal a valid form in their low three bits, for example 0x44 & 7
        // = 4 and 0x12 & 7 = 2, so a decoder that masks the octet instead of comparing all of it
        // fails here. The label shows the octet in decimal: 0x44 appears as 68.
        bad.push_back({"first octet " + std::to_string(first) + ", x and y", withFirst(full, first), true});
        bad.push_back({"first octet " + std::to_string(first) + ", x", withFirst(comp, first), true});
    }
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        // The temporary Elem frees the point if a decoder wrongly accepts the octets, and EXPECT
        // lets the remaining cases run.
        if (c.syntax)
            EXPECT_THROW(Elem(curve->createNew(c.oct.data(), unsigned(c.oct.size()))), LvWrongSyntaxException);
        else
            EXPECT_THROW(Elem(curve->createNew(c.oct.data(), unsigned(c.oct.size()))), LvException);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, PointForms, ::testing::ValuesIn(kDecoders),
                         [](const ::testing::TestParamInfo<Decoder>& i) {
                             // Test names must be unique and free of spaces and punctuation, so
                             // Decoder::name can't serve. Every index above 1 maps to Binary, so a
                             // fourth row needs its own name here.
                             return i.index == 0 ? std::string("GenericPrime")
                                                 : i.index == 1 ? std::string("SpecialPrime") : std::string("Binary");
                         });

// y² = x³ - 3x over the P-256 prime has the point (0, 0): its y is even, so
// the compressed and hybrid forms with an odd y bit name no point.
TEST(PointFormsPrime, ZeroYHasNoOddForm)
{
    Domain dom(NID_X9_62_prime256v1);
    ASSERT_TRUE(dom.group);
    // Replaces b, while a and p still come from P-256; with x = 0 the equation becomes y² = 0.
    const Bytes zero(32, 0);
    std::unique_ptr<LvGroup> curves[] = {
        std::unique_ptr<LvGroup>(new LvEp(dom.aOct.data(), 32, zero.data(), 32, dom.pOct.data(), 32)),
        std::unique_ptr<LvGroup>(new LvCryptoEp(dom.aOct.data(), 32, zero.data(), 32, dom.pOct.data(), 32)),
    };
    // All coordinates stay zero through the loop; only the first octet changes between the
    // decodes.
    Bytes comp(33, 0), hybrid(65, 0);
    for (const auto& curve : curves) {
        comp[0] = 0x02;
        Elem even(curve->createNew(comp.data(), 33));
        EXPECT_TRUE(curve->isMember(even.get()));
        hybrid[0] = 0x06;
        Elem evenHybrid(curve->createNew(hybrid.data(), 65));
        EXPECT_TRUE(curve->eq(even.get(), evenHybrid.get()));
        // The other root is usually p − y, which has the opposite parity, but for y = 0 it is 0
        // again. A decoder that negates without checking would return (0, 0) or an unreduced p.
        comp[0] = 0x03;
        EXPECT_THROW(Elem(curve->createNew(comp.data(), 33)), LvWrongSyntaxException);
        // Here y is given explicitly as 0, so its low bit 0 contradicts the parity bit 1 of 07.
        hybrid[0] = 0x07;
        EXPECT_THROW(Elem(curve->createNew(hybrid.data(), 65)), LvWrongSyntaxException);
    }
}

}  // namespace
