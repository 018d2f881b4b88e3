// BOOLEAN, INTEGER, ENUMERATED, NULL and BIT STRING.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <climits>
#include <random>
#include <stdexcept>
#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asnint.h"

namespace {

// Runs f and hands back the text of the ZirizException it throws, so a test can search it for the
// failed condition and the source path. If f returns normally the answer is "no assertion", which
// holds none of the searched texts, so the check fails. Other exception types pass through to the
// test runner.
template <class F>
std::string assertionText(F f)
{
    try {
        f();
    } catch (const ZirizException& e) {
        return e.what();
    }
    return "no assertion";
}

// Reading keeps the received octet while assignment writes DER: 01 stays 01 after a read and
// compares unequal to -1, but assigning 1 stores FF, which equals -1.
TEST(ASNboolValue, ReadAsReceivedAssignAsDer)
{
    std::vector<char> in = hexBytes("01 01 01");
    ASNbool b(0);
    ASSERT_EQ(readHex(b, in, -1, 0), 3);
    EXPECT_EQ(static_cast<int>(b), 1);
    EXPECT_FALSE(b == -1);
    EXPECT_EQ(encodeHex(b), "01 01 01");
    b = 1;
    EXPECT_EQ(encodeHex(b), "01 01 FF");
    EXPECT_TRUE(b == -1);
    b = 0;
    EXPECT_EQ(encodeHex(b), "01 01 00");
    // A value that was neither read nor assigned encodes as true.
    ASNbool fresh(0);
    EXPECT_EQ(encodeHex(fresh), "01 01 FF");
    // BOOLEAN contents are exactly one octet, so lengths of two and zero are both refused with 0.
    for (const char* bad : {"01 02 FF FF", "01 00"}) {
        std::vector<char> v = hexBytes(bad);
        ASNbool x(0);
        EXPECT_EQ(readHex(x, v, -1, 0), 0) << bad;
    }
    ASNbool kept(0);
    ASSERT_EQ(readHex(kept, in, -1, ASN_FLAG_CONST), 3);
    // The search covers the condition, its spacing and the start of the path, so rewording the
    // assertion or moving the source breaks this check.
    EXPECT_NE(assertionText([&] { kept = 0; }).find("Assertion !( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asnbool"),
              std::string::npos);
}

TEST(ASNnullValue, Lengths)
{
    std::vector<char> ok = hexBytes("05 00"), bad = hexBytes("05 01 00");
    ASNnull n(0);
    EXPECT_EQ(readHex(n, ok, -1, 0), 2);
    EXPECT_EQ(readHex(n, bad, -1, 0), 0);
    // A nonzero constructor argument replaces the default tag 05; the length stays zero.
    ASNnull tagged(0x80);
    EXPECT_EQ(encodeHex(tagged), "80 00");
}

// Reference encoding to compare with. Given a null pointer, i2d_ASN1_INTEGER allocates the output
// itself and returns its length, so the buffer has to be released with OPENSSL_free, separately
// from the integer.
std::string opensslInteger(unsigned long long v)
{
    ASN1_INTEGER* i = ASN1_INTEGER_new();
    ASN1_INTEGER_set_uint64(i, v);
    unsigned char* der = nullptr;
    int n = i2d_ASN1_INTEGER(i, &der);
    std::string s = toHex(der, static_cast<std::size_t>(n));
    OPENSSL_free(der);
    ASN1_INTEGER_free(i);
    return s;
}

TEST(ASNintegerValue, AssignmentMatchesOpenssl)
{
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    // Edges where the encoding grows: 0x7F fits one octet, while 0x80 has its top bit set and
    // needs a leading 00 to stay positive.
    std::vector<unsigned long long> values = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, ULLONG_MAX, 1ULL << 63};
    for (int i = 0; i < 200; ++i)
        values.push_back(rng() >> (rng() % 64));
    for (unsigned long long v : values) {
        ASNinteger i(0);
        i = v;
        ASSERT_EQ(encodeHex(i), opensslInteger(v)) << v;
        EXPECT_EQ(static_cast<unsigned long long>(i), v);
        EXPECT_TRUE(i == v);
        // What openssl writes, we read back to the same value.
        std::vector<char> der = hexBytes(opensslInteger(v));
        ASNinteger r(0);
        ASSERT_EQ(readHex(r, der, -1, 0), static_cast<long>(der.size()));
        EXPECT_EQ(static_cast<unsigned long long>(r), v);
    }
    ASNinteger z(0);
    z = 0ULL;
    EXPECT_EQ(encodeHex(z), "02 01 00");
    z = 0x80ULL;
    EXPECT_EQ(encodeHex(z), "02 02 00 80");
    // Eight octets of FF plus the leading 00 make nine content octets, the longest form an
    // unsigned 64-bit value takes.
    z = ULLONG_MAX;
    EXPECT_EQ(encodeHex(z), "02 09 00 FF FF FF FF FF FF FF FF");
}

// Redundant leading zeros survive a read and are written back, but conversion, comparison and
// significantBytes look past them: 00 00 01 is 1 with one significant octet.
TEST(ASNintegerValue, ReadKeepsBerAndConverts)
{
    std::vector<char> in = hexBytes("02 03 00 00 01");
    ASNinteger i(0);
    ASSERT_EQ(readHex(i, in, -1, 0), 5);
    EXPECT_EQ(encodeHex(i), "02 03 00 00 01");
    EXPECT_EQ(static_cast<unsigned long long>(i), 1u);
    EXPECT_EQ(i.significantBytes(), 1);
    EXPECT_TRUE(i == 1);
    EXPECT_FALSE(i == -1);

    // Empty contents are accepted and count as 0. The two getHex forms differ here: the buffer
    // form gives "0", the string form "empty".
    std::vector<char> empty = hexBytes("02 00");
    ASNinteger e(0);
    ASSERT_EQ(readHex(e, empty, -1, 0), 2);
    EXPECT_EQ(static_cast<unsigned long long>(e), 0u);
    char buf[4];
    EXPECT_EQ(e.getHex(buf, sizeof buf, false), 1);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(e.getHex(false), "empty");

    // 01 followed by eight zero octets is 2 to the power 64, one more than unsigned long long can
    // hold.
    std::vector<char> nine = hexBytes("02 09 01 00 00 00 00 00 00 00 00");
    ASNinteger big(0);
    ASSERT_EQ(readHex(big, nine, -1, 0), 11);
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too.
    try {
        (void)static_cast<unsigned long long>(big);
        FAIL();
    } catch (const std::overflow_error& ex) {
        EXPECT_STREQ(ex.what(), "ASNinteger overflow");
    }
    // The low 64 bits are all zero, so a comparison that merely cut the value down would wrongly
    // answer equal.
    EXPECT_FALSE(big == 0ULL);
    EXPECT_FALSE(big == 0);
    // No sign handling: FF is 255.
    std::vector<char> ff = hexBytes("02 01 FF");
    ASNinteger f(0);
    ASSERT_EQ(readHex(f, ff, -1, 0), 3);
    EXPECT_EQ(static_cast<unsigned long long>(f), 255u);
}

// Digits pair from the left and spaces are skipped. An odd last digit becomes an octet of its own,
// so "123" gives 12 03 and not 01 23. A leading 00 is added when the top bit is set and not
// doubled when already there: "80" and "0080" encode alike.
TEST(ASNintegerValue, HexTexts)
{
    struct Case {
        const char* text;
        int result;
        const char* der;
    } cases[] = {
        {"80", 1, "02 02 00 80"},
        {"0080", 1, "02 02 00 80"},
        {"01 23", 1, "02 02 01 23"},
        {"123", 1, "02 02 12 03"},
        {"8G", 0, nullptr},
        {"", 0, nullptr},
        {"  ", 0, nullptr},
    };
    for (const auto& c : cases) {
        ASNinteger i(0);
        EXPECT_EQ(i.buildHex(c.text), c.result) << c.text;
        // A null der marks a text that must be refused, which leaves no encoding to compare.
        if (c.der) {
            EXPECT_EQ(encodeHex(i), c.der) << c.text;
        }
    }
    ASNinteger i(0);
    i.buildHex("00000ABC");
    EXPECT_EQ(i.getHex(true), "0ABC");
    EXPECT_EQ(i.getHex(false), "00000ABC");
    // "0ABC" takes four digits and a terminating zero, so four characters are refused with 0 and
    // five are just enough.
    char small[4];
    EXPECT_EQ(i.getHex(small, sizeof small, true), 0);
    char exact[5];
    EXPECT_EQ(i.getHex(exact, sizeof exact, true), 1);
    EXPECT_STREQ(exact, "0ABC");
    i.fillDebugValue();
    EXPECT_EQ(i.getDebugValue(), "0ABC");
}

TEST(ASNintegerValue, KeptValuesRefuseChanges)
{
    std::vector<char> in = hexBytes("02 01 05");
    ASNinteger i(0);
    ASSERT_EQ(readHex(i, in, -1, ASN_FLAG_CONST), 3);
    EXPECT_EQ(static_cast<unsigned long long>(i), 5u);
    // Assignment is stopped by the check in asnint, buildHex by one in asnocstr, hence the two
    // different paths.
    EXPECT_NE(assertionText([&] { i = 1ULL; }).find("Assertion !( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asnint"),
              std::string::npos);
    EXPECT_NE(assertionText([&] { i.buildHex("01"); }).find("failed in libfmtasn/libasn/asnocstr"), std::string::npos);
}

TEST(ASNenumValue, TagTen)
{
    ASNenum e(0);
    e = 3ULL;
    EXPECT_EQ(encodeHex(e), "0A 01 03");
    std::vector<char> in = hexBytes("0A 01 02"), wrong = hexBytes("02 01 02");
    ASNenum r(0);
    EXPECT_EQ(readHex(r, in, -1, 0), 3);
    // An INTEGER tag does not match the expected 0A, so the read answers 0 although the contents
    // would fit.
    EXPECT_EQ(readHex(r, wrong, -1, 0), 0);
    EXPECT_EQ(r.getDefaultTag(), 0x0A);
}

// The bit count is the content octets after the first, times eight, less the unused bits: 03 02 07
// 81 has 8 - 7 = 1 bit.
TEST(ASNbitstrRead, SameChecksKeptOrCopied)
{
    struct Case {
        const char* input;
        long expected;
        long bits;
    } cases[] = {
        {"03 02 08 00", 0, 0},  // unused bits above 7
        {"03 00", 0, 0},        // no unused-bits octet
        {"03 01 01", 0, 0},     // unused bits without bit octets
        {"03 01 00", 3, 0},
        {"03 02 07 81", 4, 1},  // padding bit set: kept as read
        {"03 03 00 FF 01", 5, 16},
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        // The checks, bit count and written octets must not depend on whether the value is held
        // plainly, kept, or kept with the copy flag.
        for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
            ASNbitstr b(0);
            ASSERT_EQ(readHex(b, in, -1, rf), c.expected) << c.input << " flags " << int(rf);
            if (c.expected > 0) {
                EXPECT_EQ(b.getBitCount(), c.bits) << c.input;
                EXPECT_EQ(encodeHex(b), normHex(c.input));
            }
        }
    }
}

// Bit i of v becomes named bit i, counted from the top of the first octet, and OpenSSL drops
// trailing zero bits. For 6, bits 1 and 2 give the octet 60 with 5 unused bits.
std::string opensslNamedBits(unsigned long v)
{
    ASN1_BIT_STRING* s = ASN1_BIT_STRING_new();
    for (int i = 0; i < 32; ++i)
        if (v & (1UL << i))
            ASN1_BIT_STRING_set_bit(s, i, 1);
    unsigned char* der = nullptr;
    int n = i2d_ASN1_BIT_STRING(s, &der);
    std::string out = toHex(der, static_cast<std::size_t>(n));
    OPENSSL_free(der);
    ASN1_BIT_STRING_free(s);
    return out;
}

TEST(ASNbitstrBuild, NamedBitsMatchOpenssl)
{
    std::mt19937 rng(11);
    std::vector<unsigned long> values = {0, 1, 2, 6, 0x80, 0x100, 0x8000, 0x80000000UL, 0xFFFFFFFFUL, 0x1FF};
    for (int i = 0; i < 200; ++i)
        values.push_back(rng() >> (rng() % 32));
    for (unsigned long v : values) {
        ASNbitstr b(0);
        b.build(v);
        EXPECT_EQ(encodeHex(b), opensslNamedBits(v)) << v;
        EXPECT_EQ(static_cast<unsigned int>(b.getBitFlags()), v);
        // Runs two positions past the 32 bits to check that reading beyond the string answers 0;
        // the i < 32 test comes first so that v is not shifted that far.
        for (int i = 0; i < 34; ++i)
            EXPECT_EQ(b[i], (i < 32 && (v >> i) & 1) ? 1 : 0) << v << " bit " << i;
    }
    ASNbitstr one(0);
    // The UL suffix matters: an unsigned long is taken as named bits, whereas a plain int, as in
    // build(20) below, is a bit count.
    one.build(0x01UL);
    EXPECT_EQ(toHex(one.getMemory(), 2), "07 80");
    ASNbitstr six(0);
    six.build(0x06UL);
    EXPECT_EQ(toHex(six.getMemory(), 2), "05 60");
    ASNbitstr zero(0);
    zero.build(0UL);
    EXPECT_EQ(encodeHex(zero), "03 01 00");
    EXPECT_EQ(zero.getBitFlags(), 0);
}

TEST(ASNbitstrBuild, BitsNormalizeAndCompare)
{
    ASNbitstr b(0);
    // 16 bits less 3 unused leave 13, and the padding is cleared, turning the last FF into F8.
    b.build("\xFF\xFF", 2, 3);
    EXPECT_EQ(toHex(b.getMemory(), 3), "03 FF F8");
    EXPECT_EQ(b.getBitCount(), 13);
    ASNbitstr c(0);
    // Twenty zero bits need three octets with 4 unused bits, stored after the unused-bits octet.
    // Capacity is therefore 24 positions, which is why setBit takes 23 and asserts on 24.
    c.build(20);
    EXPECT_EQ(toHex(c.getMemory(), 4), "04 00 00 00");
    c.setBit(0, 1);
    EXPECT_EQ(c[0], 1);
    c.setBit(23, 1);  // within the capacity, beyond the bit count
    EXPECT_EQ(c[23], 0);
    EXPECT_NE(assertionText([&] { c.setBit(24, 1); }).find("Assertion pos < ( length - 1 ) * 8 failed in libfmtasn/libasn/asnbitst"),
              std::string::npos);
    EXPECT_NE(assertionText([&] { (void)c[-1]; }).find("Assertion pos >= 0 failed in"), std::string::npos);

    ASNbitstr n(0);
    // Normalizing drops trailing zero bits: only bit 0 is set, so one octet with 7 unused bits
    // remains. An all-zero string shrinks to no bits at all.
    n.build("\x80\x00", 2, 0);
    n.normalize();
    EXPECT_EQ(toHex(n.getMemory(), 2), "07 80");
    ASNbitstr z(0);
    z.build("\x00\x00", 2, 0);
    z.normalize();
    EXPECT_EQ(encodeHex(z), "03 01 00");
    ASNbitstr none(0);
    EXPECT_NE(assertionText([&] { none.normalize(); }).find("Assertion memory != NULL failed in"), std::string::npos);

    // Padding bits take no part in equality; assignment clears them.
    std::vector<char> padded = hexBytes("03 02 07 81");
    ASNbitstr p(0);
    ASSERT_EQ(readHex(p, padded, -1, ASN_FLAG_CONST), 4);
    ASNbitstr q(0);
    q.build("\x80", 1, 7);
    EXPECT_TRUE(p == q);
    ASNbitstr r(0);
    r = p;
    EXPECT_EQ(encodeHex(r), "03 02 07 80");
    EXPECT_NE(assertionText([&] { p.build(3); }).find("Assertion ! ( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asnbitst"),
              std::string::npos);

    // Equality looks at the used bits only, octets of long strings included.
    struct EqCase {
        const char* a;
        const char* b;
        bool equal;
    };
    const EqCase cases[] = {
        {"03 03 00 AB CD", "03 03 00 AB CD", true},
        {"03 03 00 AB CD", "03 03 00 AB CC", false},   // the last bit
        {"03 03 00 2B CD", "03 03 00 AB CD", false},   // the first bit
        {"03 03 03 AB C8", "03 03 03 AB CF", true},    // padding only
        {"03 03 03 AB C8", "03 03 03 AB C0", false},   // the last used bit
        {"03 02 00 AB", "03 03 00 AB 00", false},      // lengths
        {"03 03 01 AB CC", "03 03 00 AB CC", false},   // bit counts
        {"03 01 00", "03 01 00", true},
    };
    for (const EqCase& k : cases) {
        std::vector<char> da = hexBytes(k.a), db = hexBytes(k.b);
        // Declared after da and db, so destroyed before the octets they were read from.
        ASNbitstr a(0), b(0);
        ASSERT_GT(readHex(a, da, -1, ASN_FLAG_CONST), 0) << k.a;
        ASSERT_GT(readHex(b, db, -1, ASN_FLAG_CONST), 0) << k.b;
        EXPECT_EQ(a == b, k.equal) << k.a << " vs " << k.b;
        EXPECT_EQ(b == a, k.equal) << k.b << " vs " << k.a;
    }
    std::string longBits(300, '\x5A');
    ASNbitstr la(0), lb(0);
    la.build(longBits.data(), static_cast<long>(longBits.size()), 0);
    lb.build(longBits.data(), static_cast<long>(longBits.size()), 0);
    EXPECT_TRUE(la == lb);
    // 5A and 5B differ in one bit, deep inside the 300 octets.
    longBits[211] = '\x5B';
    lb.build(longBits.data(), static_cast<long>(longBits.size()), 0);
    EXPECT_FALSE(la == lb);

    // A string whose bits are an encoding.
    ASNinteger inner(0);
    // The inner encoding 02 01 05 follows the unused-bits octet, making four content octets.
    inner = 5ULL;
    ASNbitstr w(0);
    EXPECT_EQ(w.build(inner), 1);
    EXPECT_EQ(encodeHex(w), "03 04 00 02 01 05");
}

}  // namespace
