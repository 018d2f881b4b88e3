// Diffie-Hellman parameters: openssl-made PKCS#3 and X9.42 encodings read and
// written back, the order rules of the X9.42 optional elements, conversions
// with Dss-Parms and the group check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GenericFile.h"

#include "dhparam.h"
#include "dsapukey.h"
#include "keys_testutil.h"

using namespace keystest;

namespace {

// Uses the shortest DER length form: one octet below 128, 81 xx up to 255, 82 xx xx above. 300
// octets of contents (0x012C) get the length 82 01 2C. Contents must not exceed 65535 octets, the
// most that two length octets can express.
Bytes tlv(uint8_t tag, const Bytes& v)
{
    Bytes out = {tag};
    if (v.size() >= 256) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(v.size() >> 8));
    } else if (v.size() >= 128) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<uint8_t>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

Bytes cat(const std::vector<Bytes>& items)
{
    Bytes out;
    for (const Bytes& b : items)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Returns the contents octets as stored, a leading 00 included. A field without memory gives an
// empty vector, so no range is built from a null pointer.
Bytes fieldBytes(const ASNinteger& f)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(f.getMemory());
    return p ? Bytes(p, p + f.getContentsLength()) : Bytes();
}

// p = 23, g = 4, q = 11, j = 2.
const Bytes P = tlv(0x02, {23}), G = tlv(0x02, {4}), Q = tlv(0x02, {11}), J = tlv(0x02, {2});
// The first octet of the BIT STRING, 00, is its count of unused bits, so the seed itself is AB CD;
// the counter is 5.
const Bytes VP = tlv(0x30, cat({tlv(0x03, {0x00, 0xAB, 0xCD}), tlv(0x02, {0x05})}));

}  // namespace

TEST(DHParamsEncoding, OpensslParametersReadAndWriteBackIdentically)
{
    // The flags change how the reader treats its input, not what it must find, so each combination
    // has to pass the same checks.
    for (unsigned char flags : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
        for (const char* f : {"keys_dh_params.der", "keys_dh_ffdhe2048.der"}) {
            SCOPED_TRACE(f);
            const Bytes der = readFixture(f);
            Pkcs3DHParameter dh;
            ASSERT_EQ(readAll(dh, der, flags), static_cast<long>(der.size()));
            EXPECT_FALSE(dh.hasPrivateValueLength);
            EXPECT_EQ(encode(dh), der);
        }
        const Bytes der = readFixture("keys_dhx_params.der");
        X942DomainParameters dhx;
        ASSERT_EQ(readAll(dhx, der, flags), static_cast<long>(der.size()));
        EXPECT_FALSE(dhx.hasJ);
        EXPECT_TRUE(dhx.hasValidationParms);
        EXPECT_EQ(encode(dhx), der);
        EXPECT_EQ(dhx.keyBits(), 2048);
        EXPECT_EQ(dhx.prvKeyBits(), 224);
        unsigned long seedLen = 0;
        EXPECT_NE(dhx.validationParms.getSeed(&seedLen), nullptr);
        // The seed length is counted in octets, without the BIT STRING's unused-bits octet.
        EXPECT_EQ(seedLen, 28u);
        EXPECT_EQ(dhx.validationParms.getCounter(), 0x048Cu);
    }
}

TEST(DHParamsEncoding, Pkcs3PrivateValueLength)
{
    // 160 is 0xA0, whose top bit is set, so DER needs the 00 in front to keep the INTEGER
    // positive. 160 bits make the 20 octets expected below.
    const Bytes with = tlv(0x30, cat({P, G, tlv(0x02, {0x00, 0xA0})}));
    Pkcs3DHParameter a, b;
    ASSERT_EQ(readAll(a, with), static_cast<long>(with.size()));
    EXPECT_TRUE(a.hasPrivateValueLength);
    EXPECT_EQ(a.prvKeyBits(), 160u);
    EXPECT_EQ(a.prvKeyBytes(), 20u);
    EXPECT_EQ(encode(a), with);
    const Bytes without = tlv(0x30, cat({P, G}));
    ASSERT_EQ(readAll(b, without), static_cast<long>(without.size()));
    EXPECT_EQ(encode(b), without);
    // The two differ only in the optional length: operator== counts it, while compare accepts them
    // as the same group.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.compare(b));
    // Re-reading clears the flag of the absent field.
    ASSERT_EQ(readAll(a, without), static_cast<long>(without.size()));
    EXPECT_FALSE(a.hasPrivateValueLength);
    EXPECT_TRUE(a == b);

    // Nine octets of 0x11 do not fit in 64 bits. The structure is still read, but prvKeyBits
    // reports 0 rather than a truncated number.
    const Bytes huge = tlv(0x30, cat({P, G, tlv(0x02, Bytes(9, 0x11))}));
    ASSERT_GT(readAll(a, huge), 0);
    EXPECT_EQ(a.prvKeyBits(), 0u);
    // One INTEGER may follow g; a second one has to fail the whole read instead of being left
    // over.
    const Bytes four = tlv(0x30, cat({P, G, tlv(0x02, {1}), tlv(0x02, {1})}));
    EXPECT_LE(readAll(a, four), 0);
}

TEST(DHParamsEncoding, X942OptionalElementOrder)
{
    // hasJ and hasVp matter only where ok is true; for refused input the test looks at nothing but
    // the result of the read.
    struct Case {
        const char* what;
        Bytes contents;
        bool ok, hasJ, hasVp;
    } cases[] = {
        {"p, g, q", cat({P, G, Q}), true, false, false},
        {"with j", cat({P, G, Q, J}), true, true, false},
        {"with validation parameters", cat({P, G, Q, VP}), true, false, true},
        {"with j and validation parameters", cat({P, G, Q, J, VP}), true, true, true},
        {"validation parameters before j", cat({P, G, Q, VP, J}), false, false, false},
        {"two j", cat({P, G, Q, J, J}), false, false, false},
        {"two validation parameters", cat({P, G, Q, VP, VP}), false, false, false},
        {"third optional element", cat({P, G, Q, J, VP, J}), false, false, false},
        {"OCTET STRING", cat({P, G, Q, tlv(0x04, {1})}), false, false, false},
        {"q missing", cat({P, G}), false, false, false},
    };
    for (unsigned char flags : {0, ASN_FLAG_CONST}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Bytes der = tlv(0x30, c.contents);
            X942DomainParameters d;
            const long r = readAll(d, der, flags);
            if (!c.ok) {
                EXPECT_LE(r, 0);
                continue;
            }
            ASSERT_EQ(r, static_cast<long>(der.size()));
            EXPECT_EQ(d.hasJ, c.hasJ);
            EXPECT_EQ(d.hasValidationParms, c.hasVp);
            EXPECT_EQ(encode(d), der);
            // The small numbers form a real group, so the arithmetic check can pass: 23 = 2·11 +
            // 1, and 4 has order 11 modulo 23, since 4^11 = 2^22 = 1.
            EXPECT_TRUE(d.checkComponents());
        }
    }
}

TEST(DHParamsGroup, ChecksAndConversions)
{
    X942DomainParameters dhx;
    ASSERT_GT(readAll(dhx, readFixture("keys_dhx_params.der")), 0);
    EXPECT_TRUE(dhx.checkComponents());

    // q divides p - 1 but p is not j·q + 1.
    X942DomainParameters wrongJ;
    // With j = 3 the product gives 3·11 + 1 = 34, not 23. Reading still succeeds, because the
    // relation between the numbers is tested by checkComponents and not by the reader.
    const Bytes der = tlv(0x30, cat({P, G, Q, tlv(0x02, {3})}));
    ASSERT_GT(readAll(wrongJ, der), 0);
    EXPECT_FALSE(wrongJ.checkComponents());

    DSAParameters dsa;
    ASSERT_TRUE(dhx.groupExport(dsa));
    EXPECT_TRUE(dhx.compare(dsa));
    X942DomainParameters withJ;
    // Dss-Parms carry p, q and g only, so with true as the second argument j has to be derived
    // from p and q. The seed and counter are lost on this way, which is why operator== fails below
    // while compare holds.
    ASSERT_TRUE(withJ.build(dsa, true));
    EXPECT_TRUE(withJ.hasJ);
    EXPECT_FALSE(withJ.hasValidationParms);
    EXPECT_TRUE(withJ.checkComponents());
    EXPECT_TRUE(withJ.compare(dhx));
    EXPECT_FALSE(withJ == dhx);

    // Dss-Parms with a 20-octet q: privateValueLength 161.
    DSAParameters small;
    ASSERT_EQ(small.p.buildNonNegative(Bytes{23}.data(), 1), 1);
    ASSERT_EQ(small.g.buildNonNegative(Bytes{4}.data(), 1), 1);
    // These octets hold 159 significant bits, so the 161 expected below is not the bit length of q
    // but 8·20 + 1. Such a q does not fit p = 23 either; build accepts it without checking the
    // group.
    const Bytes q20(20, 0x7F);
    ASSERT_EQ(small.q.buildNonNegative(q20.data(), q20.size()), 1);
    Pkcs3DHParameter p3;
    ASSERT_TRUE(p3.build(small));
    EXPECT_TRUE(p3.hasPrivateValueLength);
    EXPECT_EQ(p3.prvKeyBits(), 161u);
    EXPECT_TRUE(p3.compare(small));
    // The export's subgroup bound is 2^161, whose q - 1 has 161 bits again.
    DSAParameters back;
    ASSERT_EQ(p3.groupExport(back), 1);
    // 02 followed by 20 zero octets is 2·2^160 = 2^161.
    Bytes bound(21, 0);
    bound[0] = 0x02;
    EXPECT_EQ(fieldBytes(back.q), bound);

    // The public value of the PKCS#3 group equals that of the same Dss-Parms.
    ASNinteger x, y1, y2;
    // Worked in steps modulo 23: 4^2 = 16, 4^4 = 256 = 3, so 4^7 = 3·16·4 = 192 = 8.
    ASSERT_EQ(x.buildNonNegative(Bytes{7}.data(), 1), 1);
    ASSERT_TRUE(p3.computePublicKey(x, y1));
    ASSERT_TRUE(small.computePublicKey(x, y2));
    EXPECT_TRUE(y1 == y2);
    EXPECT_EQ(fieldBytes(y1), Bytes{8});  // 4^7 mod 23 = 8
}

TEST(DHParamsValidation, SeedAndCounter)
{
    X942ValidationParams v;
    // 77 is a marker: without a seed, getSeed returns null and must leave the caller's length
    // untouched.
    unsigned long len = 77;
    EXPECT_EQ(v.getSeed(&len), nullptr);
    EXPECT_EQ(len, 77u);
    const Bytes seed = {1, 2, 3, 4};
    ASSERT_TRUE(v.build(seed.data(), seed.size(), 1234));
    const unsigned char* s = v.getSeed(&len);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Bytes(s, s + len), seed);
    // The counter is stored: it is what the encoding carries.
    EXPECT_EQ(v.getCounter(), 1234u);
    X942ValidationParams back;
    ASSERT_GT(readAll(back, encode(v)), 0);
    EXPECT_TRUE(back == v);
    // A counter wider than 64 bits is reported as the largest uint64_t, unlike an oversized
    // privateValueLength, for which prvKeyBits gives 0.
    ASSERT_EQ(back.pgenCounter.buildNonNegative(Bytes(9, 0xFF).data(), 9), 1);
    EXPECT_EQ(back.getCounter(), ~uint64_t(0));
}

TEST(DHParamsConversion, LibraryDomains)
{
    X942DomainParameters dhx;
    const Bytes der = readFixture("keys_dhx_params.der");
    ASSERT_GT(readAll(dhx, der), 0);
    LvGFpKeyDomain domain;
    ASSERT_EQ(dhx.groupExport(domain), 1);
    X942DomainParameters back;
    // The encoding can match der only if the seed and counter also pass through the library
    // domain. With false no j is added, which der does not have either.
    ASSERT_TRUE(back.build(domain, false));
    EXPECT_TRUE(back.hasValidationParms);
    EXPECT_EQ(encode(back), der);
    X942DomainParameters withJ;
    ASSERT_TRUE(withJ.build(domain, true));
    EXPECT_TRUE(withJ.hasJ);
    EXPECT_TRUE(withJ.checkComponents());

    // q = 2^160 in the library domain gives privateValueLength 160.
    Pkcs3DHParameter dh;
    ASSERT_GT(readAll(dh, readFixture("keys_dh_params.der")), 0);
    LvGFpKeyDomain d2;
    // 01 followed by 20 zero octets is 2^160. It has 161 bits itself, but q - 1 has 160, and that
    // is the length expected.
    Bytes q(21, 0);
    q[0] = 0x01;
    d2.setP(reinterpret_cast<const LvOctet*>(dh.p.getMemory()), dh.p.getContentsLength());
    d2.setQ(q.data(), q.size());
    d2.setG(reinterpret_cast<const LvOctet*>(dh.g.getMemory()), dh.g.getContentsLength());
    Pkcs3DHParameter fromDomain;
    ASSERT_TRUE(fromDomain.build(d2));
    EXPECT_TRUE(fromDomain.hasPrivateValueLength);
    EXPECT_EQ(fromDomain.prvKeyBits(), 160u);
    EXPECT_TRUE(fromDomain.compare(dh));
    // The export hands the same bound back.
    LvGFpKeyDomain d3;
    ASSERT_EQ(fromDomain.groupExport(d3), 1);
    Pkcs3DHParameter again;
    ASSERT_TRUE(again.build(d3));
    EXPECT_TRUE(again == fromDomain);
}

namespace {

// A stream that cannot step back, read a few octets at a time.
class ForwardStream : public GenericFile {
public:
    explicit ForwardStream(const Bytes& d) : data(d) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
    {
        // At most three octets are handed out per call, so a reader has to loop for anything
        // longer. pos never exceeds data.size(), which keeps the subtraction from wrapping; at the
        // end n is 0 and the call still succeeds.
        std::uint64_t n = std::min<std::uint64_t>({count, 3, data.size() - pos});
        std::memcpy(buff, data.data() + pos, n);
        pos += n;
        if (readCount)
            *readCount = n;
        return 0;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    // Every move is refused, even one to the current position, and length() gives no size, so a
    // reader can rely only on the octets it has received.
    short set_pos(std::int64_t) override { return -1; }
    std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos); }
    std::int64_t length() const override { return -1; }

private:
    Bytes data;
    std::uint64_t pos = 0;
};

}  // namespace

TEST(DHParamsEncoding, X942OptionalElementsFromAStreamThatCannotStepBack)
{
    // After q the reader has to tell j (tag 02) from the validation parameters (tag 30), and
    // cannot return to a tag it has already consumed.
    const Bytes der = tlv(0x30, cat({P, G, Q, J, VP}));
    ForwardStream in(der);
    X942DomainParameters d;
    ASSERT_EQ(d.read(&in, static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
    EXPECT_TRUE(d.hasJ);
    EXPECT_TRUE(d.hasValidationParms);
    EXPECT_EQ(encode(d), der);
    EXPECT_EQ(d.validationParms.getCounter(), 5u);
    // The order rule must hold here as it does for input in memory: a j after the validation
    // parameters is refused, not skipped.
    const Bytes wrongOrder = tlv(0x30, cat({P, G, Q, VP, J}));
    ForwardStream in2(wrongOrder);
    EXPECT_LE(d.read(&in2, static_cast<long>(wrongOrder.size()), 0), 0);
}
