// The module build's ASN.1 additions: digests into a vector, the ordering of
// object identifiers, and optional context-tagged fields read with look-ahead.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnany.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnopt.h"
#include "asnseql.h"
#include "asn_testutil.h"

namespace {

// Checks three additions to the ASN.1 value types against libcrypto or octets written out by hand.
// The digest test hashes one encoding through computeDigest and again through the EVP calls, then
// compares the hex. The ordering test compares pairs of identifiers in both directions and then
// uses them as map keys. The optional-field tests walk a buffer with ASNopt fields that share the
// stream, a count of remaining octets and the pending element, so the fields must be asked in the
// order of their tags.
std::vector<char> opensslDigest(const char* name, const std::vector<char>& data, size_t outLen)
{
    std::vector<char> out(outLen);
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_get_digestbyname(name), nullptr);
    EVP_DigestUpdate(c, data.data(), data.size());
    // SHAKE has no fixed output size, so outLen decides how much is produced. The other digests
    // write their own full size, so outLen must match it, as 48 does for SHA3-384.
    if (std::string(name).rfind("SHAKE", 0) == 0)
        EVP_DigestFinalXOF(c, reinterpret_cast<unsigned char*>(out.data()), outLen);
    else
        EVP_DigestFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()), nullptr);
    EVP_MD_CTX_free(c);
    return out;
}

typedef ASNsequenceList<ASNinteger> IntList;

}  // namespace

TEST(AsnVectorDigest, DigestOfTheEncodingResizesTheVector)
{
    ASNobjectId oid("1.2.840.113549.1.1.11");
    const std::vector<char> der = encode(oid);
    struct Case {
        LvHashAlgo algo;
        const char* name;
        size_t len;
    } cases[] = {
        {LV_HASH_DHF_ALGO_SHA256, "SHA256", 32},
        {LV_HASH_DHF_ALGO_SHA3_384, "SHA3-384", 48},
        {LV_HASH_DHF_ALGO_SHAKE128, "SHAKE128", 16},
        {LV_HASH_DHF_ALGO_SHAKE256, "SHAKE256", 32},
    };
    for (const Case& c : cases) {
        // Starting with 100 octets proves that a longer vector is cut down, to 16 for SHAKE128 for
        // example. The empty vector used further down proves that it also grows.
        std::vector<char> out(100, 'x');
        oid.computeDigest(c.algo, out);
        EXPECT_EQ(toHex(opensslDigest(c.name, der, c.len)), toHex(out)) << c.name;
    }
    // A kept received encoding is what gets digested.
    std::vector<char> odd = hexBytes("04 81 02 AB CD");  // non-minimal length, kept as read
    ASNoctstr s;
    // The input spells the length as 81 02 where 02 would do. Encoding the value afresh would give
    // 04 02 AB CD and so another digest.
    ASSERT_GT(readHex(s, odd, static_cast<long>(odd.size()), ASN_FLAG_CONST | ASN_FLAG_COPY), 0);
    std::vector<char> out;
    s.computeDigest(LV_HASH_DHF_ALGO_SHA256, out);
    EXPECT_EQ(toHex(opensslDigest("SHA256", odd, 32)), toHex(out));
    EXPECT_THROW(oid.computeDigest(LV_HASH_DHF_ALGO_GHASH128, out), ZirizException);
}

TEST(AsnObjectIdOrder, ShorterEncodingFirstThenOctets)
{
    struct Case {
        const char* a;
        const char* b;
        bool aLess;
        bool bLess;
    } cases[] = {
        {"1.2.3", "1.2.3", false, false},
        {"1.2.3", "1.2.3.4", true, false},
        {"2.5.4.3", "2.5.4.6", true, false},
        {"2.5.29.19", "1.2.840.113549.1.1.11", true, false},  // by length, not numerically
        {"1.2.200", "1.2.100", false, true},                  // 81 48 against 64: the longer sorts after
        {"1.2.129", "1.2.200", true, false},                  // 81 01 against 81 48
    };
    for (const Case& c : cases) {
        ASNobjectId a(c.a), b(c.b);
        EXPECT_EQ(c.aLess, a < b) << c.a << " < " << c.b;
        EXPECT_EQ(c.bLess, b < a) << c.b << " < " << c.a;
    }
    // Identifiers without contents are equal to each other and sort before one that has contents.
    ASNobjectId e1, e2;
    EXPECT_FALSE(e1 < e2);
    EXPECT_TRUE(e1 < ASNobjectId("1.2"));
    std::map<ASNobjectId, int> m;
    m[ASNobjectId("1.2.3")] = 1;
    // The map finds the first key again because neither identifier is less than the other, so this
    // overwrites 1 with 2 and adds no entry.
    m[ASNobjectId("1.2.3")] = 2;
    m[ASNobjectId("1.2.4")] = 3;
    EXPECT_EQ(2u, m.size());
    EXPECT_EQ(2, m[ASNobjectId("1.2.3")]);
}

// The contents of SEQUENCE { [1] { INTEGER 5 }, [3] {...} }: field [0] is
// absent, [1] is found by look-ahead, [2] absent, [3] read from the stream.
TEST(AsnOptional, PendingElementWaitsForItsField)
{
    std::vector<char> body = hexBytes("A1 03 02 01 05  A3 06 02 01 07 02 01 08");
    MemFile f(body.data(), static_cast<long>(body.size()), 0, 0);
    std::unique_ptr<ASNany> pending;
    long remaining = static_cast<long>(body.size());

    // The number and 0xA0 together give the expected tag: field 0 waits for A0, field 1 for A1.
    ASNopt<IntList, 0, 0xA0> f0;
    EXPECT_EQ(0, f0.readOptional(&f, remaining, pending, 0));
    ASSERT_TRUE(pending);
    EXPECT_EQ(0xA1, pending->tag);
    EXPECT_FALSE(f0.present());
    // The call returned 0, yet its look-ahead took five octets off the stream. The caller lowers
    // the count here, from 13 to 8, and must not do so again when field 1 reports the same five.
    remaining -= 5;

    ASNopt<IntList, 1, 0xA0> f1;
    const long posBefore = static_cast<long>(f.get_pos());
    EXPECT_EQ(5, f1.readOptional(&f, remaining, pending, 0));
    EXPECT_EQ(posBefore, static_cast<long>(f.get_pos()));  // taken from pending, not the file
    EXPECT_FALSE(pending);
    ASSERT_TRUE(f1.present());
    EXPECT_EQ(0xA1, f1.get()->getTag());
    EXPECT_EQ(1, f1.get()->GetCount());
    EXPECT_EQ("A1 03 02 01 05", encodeHex(*f1.get()));

    ASNopt<IntList, 2, 0xA0> f2;
    EXPECT_EQ(0, f2.readOptional(&f, remaining, pending, 0));
    ASSERT_TRUE(pending);
    ASNopt<IntList, 3, 0xA0> f3;
    // Field 2 has already pulled the last eight octets into pending, so 0 remaining is correct and
    // the element still gets decoded.
    EXPECT_EQ(8, f3.readOptional(&f, 0, pending, 0));
    ASSERT_TRUE(f3.present());
    EXPECT_EQ(2, f3.get()->GetCount());
    EXPECT_FALSE(pending);

    // Nothing left and nothing pending: absent without touching the stream.
    ASNopt<IntList, 4, 0xA0> f4;
    EXPECT_EQ(0, f4.readOptional(nullptr, 0, pending, 0));
}

TEST(AsnOptional, FailuresReportMinusOne)
{
    struct Case {
        const char* name;
        const char* bytes;
        bool pendingAfter;
    } cases[] = {
        {"truncated element", "A1 05 02 01", false},
        {"element of the tag that does not decode", "A1 02 04 00", false},
    };
    for (const Case& c : cases) {
        std::vector<char> body = hexBytes(c.bytes);
        MemFile f(body.data(), static_cast<long>(body.size()), 0, 0);
        std::unique_ptr<ASNany> pending;
        ASNopt<IntList, 1, 0xA0> f1;
        // The first input announces five content octets and has two. The second is complete and
        // has the right tag, but holds an OCTET STRING where the list wants INTEGERs. Neither
        // leaves anything pending.
        EXPECT_EQ(-1, f1.readOptional(&f, static_cast<long>(body.size()), pending, 0)) << c.name;
        EXPECT_EQ(c.pendingAfter, pending != nullptr) << c.name;
        EXPECT_FALSE(f1.present()) << c.name;
    }
    // A pending element of the expected tag that does not decode stays pending.
    std::vector<char> bad = hexBytes("A1 02 04 00");
    MemFile f(bad.data(), static_cast<long>(bad.size()), 0, 0);
    std::unique_ptr<ASNany> pending;
    ASNopt<IntList, 0, 0xA0> f0;
    // Field 0 compares just the tag, so the undecodable contents go unnoticed and the element is
    // parked. The error appears when field 1, whose tag matches, tries to decode it.
    ASSERT_EQ(0, f0.readOptional(&f, static_cast<long>(bad.size()), pending, 0));
    ASSERT_TRUE(pending);
    ASNopt<IntList, 1, 0xA0> f1;
    EXPECT_EQ(-1, f1.readOptional(&f, 0, pending, 0));
    EXPECT_TRUE(pending);
}

#endif
