// LvN: edges of construction, text, octets, arithmetic and the helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LvException.h"
#include "LvRbg.h"
#include "lvnumbers/lvn.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

// The converter is a temporary, so its text is copied into a std::string before that temporary
// dies at the end of the expression; keeping the bare pointer could leave it dangling.
std::string dec(const LvN& n) { return std::string((const char*)LvConvASCII(n)); }
std::string hex(const LvN& n) { return std::string((const char*)LvConvASCIIHex(n)); }
std::string bin(const LvN& n) { return std::string((const char*)LvConvASCIIBin(n)); }

// A counting generator with a scripted octet stream.
class ScriptRbg : public LvRbg {
public:
    unsigned drawn = 0;
    unsigned char next = 0;
    bool constant = false;
    unsigned char value = 0xFF;
    void init(const LvOctet*, unsigned int) override {}
    void reinit(const LvOctet*, unsigned int) override {}
    void abort() override {}
    // In stream mode the counter steps by 37 modulo 256 before each octet, giving 37, 74, 111 and
    // so on; 37 is odd, so all 256 values appear before one repeats. Constant mode leaves the
    // counter alone. Both modes add to drawn, which lets a test prove that no octets were taken.
    void fillOctets(LvOctet* dst, unsigned int n) override {
        for (unsigned i = 0; i < n; ++i) dst[i] = constant ? value : (unsigned char)(next += 37);
        drawn += n;
    }
    unsigned int getSeedMinOctets() const override { return 0; }
    unsigned int getSeedMaxOctets() const override { return 0; }
    unsigned int getSeedStepOctets() const override { return 1; }
    const char* getName() const override { return "script"; }
};

// The "0x" prefix is required: without it the text constructor would read the digits as decimal,
// or as octal after a leading zero.
LvN fromBnHex(const BIGNUM* b) {
    std::string s = "0x" + hexOf(b);
    return LvN(s.c_str());
}

}  // namespace

// The prefix picks the base: "0x" is hexadecimal, a leading 0 is octal (017 = 8 + 7 = 15),
// anything else decimal. Empty text and a bare "0x" both give zero.
TEST(LvNTextTest, InputForms) {
    struct Case {
        const char* text;
        const char* dec;
    } cases[] = {{"", "0"},     {"0", "0"},    {"0x", "0"},
                 {"00", "0"},   {"0x1F", "31"}, {"0x1f", "31"},
                 {"017", "15"}, {"123456789012345678901234567890", "123456789012345678901234567890"}};
    for (const auto& c : cases) EXPECT_EQ(dec(LvN(c.text)), c.dec) << c.text;
    // Leading zeros in the text must not add words, although this many hex digits would fill more
    // than one 64-bit word.
    EXPECT_EQ(LvN("0x00000000000000000000000001").digits(), 1u);
}

TEST(LvNTextTest, ZeroAndOutputsAgainstBignum) {
    LvN z;
    // Zero counts as one bit but no octets, yet asOctetString still writes a single 0 octet and
    // returns 1. Code that sizes a buffer from octets() has to allow for that octet.
    EXPECT_EQ(z.bits(), 1u);
    EXPECT_EQ(z.octets(), 0u);
    unsigned char o[4] = {9, 9, 9, 9};
    EXPECT_EQ(z.asOctetString(o, 4, false), 1u);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(dec(z), "0");
    EXPECT_EQ(hex(z), "0");
    EXPECT_EQ(bin(z), "0");
    // The array is prefilled with 5 to show that getNAF leaves its first entry untouched for zero.
    int naf[4] = {5, 5, 5, 5};
    z.getNAF(naf);
    EXPECT_EQ(naf[0], 5);
    EXPECT_EQ(bin(LvN("5")), "101");
    EXPECT_EQ(hex(LvN("0x1000000000000000A")), "1000000000000000a");

    Rng rng(40);
    for (int it = 0; it < 40; ++it) {
        Words x = rng.words(1 + rng.next() % 30);
        Bn X = toBn(x);
        LvN n(x.data(), (unsigned)x.size());
        char* d = BN_bn2dec(X.get());
        EXPECT_EQ(dec(n), d);
        EXPECT_EQ(dec(LvN(d)), d);
        OPENSSL_free(d);
        std::string h = hexOf(X.get());
        // Both strings need one form before comparing: lowercase, without leading zeros. The loop
        // below stops at one digit, so zero remains "0" rather than becoming empty.
        for (auto& ch : h) ch = (char)tolower(ch);
        while (h.size() > 1 && h[0] == '0') h.erase(0, 1);
        EXPECT_EQ(hex(n), h);
    }
}

TEST(LvNOctetTest, ConstructorsAndOutput) {
    const unsigned char nine[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    LvN a(nine, 9, 0);
    // The octet constructor sizes the number by input length, so nine octets make two words even
    // though the value is 1, while set() trims to one. The recogniser test further down depends on
    // this untrimmed form.
    EXPECT_EQ(a.digits(), 2u);
    EXPECT_TRUE(a == 1u);
    LvN b;
    b.set(nine, 9);
    EXPECT_EQ(b.digits(), 1u);
    LvN v("0x0102030405");
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    // The value needs five octets. With room for four the call returns 0 whether or not padding is
    // asked for, and the 0xEE fill shows that the first octet was not written.
    EXPECT_EQ(v.asOctetString(out, 4, false), 0u);  // one octet short
    EXPECT_EQ(v.asOctetString(out, 4, true), 0u);
    EXPECT_EQ(out[0], 0xEE);
    // With the flag true the output is right-aligned and zero-filled to the full 8 octets; get()
    // below writes just the 5 significant ones from the start of the buffer.
    EXPECT_EQ(v.asOctetString(out, 8, true), 8u);
    const unsigned char want[8] = {0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    EXPECT_EQ(v.get(out, 8), 5u);
    EXPECT_EQ(out[0], 1);
    // DER INTEGER with a leading zero octet.
    const unsigned char der[] = {0x02, 0x03, 0x00, 0x80, 0x01};
    // Tag 02, length 3, content 00 80 01: 0x8001 = 32769. The zero octet keeps the top bit of 0x80
    // from marking a negative number.
    LvConvAsn asn(der, 5);
    EXPECT_EQ(dec(LvN(asn)), "32769");
    // Word and digit-packing constructors.
    const unsigned long words[3] = {7, 0, 0};
    LvN w(words, 3);
    EXPECT_EQ(w.digits(), 1u);
    const unsigned long digits32[4] = {0x11111111, 0x22222222, 0, 0};
    // Each element supplies 32 bits, lowest element first, so the first two form the word
    // 0x2222222211111111 and the two zero elements are trimmed away.
    LvN p(digits32, 4, 32);
    EXPECT_EQ(p.digits(), 1u);
    EXPECT_EQ(p.asUI(), 0x2222222211111111ull);
}

TEST(LvNArithTest, ErrorsLeaveOperandsUnchanged) {
    LvN three(3, 1), five(5, 1), zero;
    // LvN has no negative values, so a subtraction below zero throws, and it must do so before the
    // operand is altered: three is still 3 afterwards.
    EXPECT_THROW(three -= five, LvRevException);
    EXPECT_TRUE(three == 3u);
    EXPECT_THROW(--zero, LvRevException);
    EXPECT_THROW(zero--, LvRevException);
    EXPECT_TRUE(zero == 0u);
    EXPECT_THROW(2u - five, LvRevException);
    // Zero divided by zero is defined as 0, but the remainder of the same operands throws, as does
    // dividing a nonzero value by zero.
    EXPECT_TRUE((zero / zero) == 0u);
    EXPECT_THROW(five / zero, LvDivByZeroException);
    EXPECT_THROW(zero % zero, LvDivByZeroException);
    // Here a | b asks whether a divides b, so the order matters: 3 divides 12 but 12 does not
    // divide 3. Zero divides zero, and throws for a nonzero right side.
    EXPECT_THROW(zero | five, LvDivByZeroException);
    EXPECT_TRUE(zero | zero);
    EXPECT_TRUE(3u | LvN(12, 1));
    EXPECT_FALSE(LvN(12, 1) | 3u);
    EXPECT_THROW(five[1], LvAccessException);
    LvN one(1, 1);
    one <<= 64;
    EXPECT_EQ(one.digits(), 2u);
    EXPECT_EQ(one[1], 1u);
    LvN big("0x123456789abcdef0123456789");
    big >>= 64 * big.digits();
    EXPECT_TRUE(big == 0u);
    LvN inc(5, 1);
    // Postfix ++ returns a reference to the object itself, already incremented, so an expression
    // using inc++ sees 6 and not the old 5.
    LvN& same = inc++;
    EXPECT_EQ(&same, &inc);
    EXPECT_TRUE(inc == 6u);
    EXPECT_TRUE((LvN(0, 1) ^ 0u) == 1u);
    EXPECT_EQ(dec(LvN(3, 1) ^ 40u), "12157665459056928801");
    LvN zp(0, 1);
    zp *= 0u;
    EXPECT_TRUE(zp == 0u);
}

TEST(LvNArithTest, RandomAgainstBignum) {
    Rng rng(41);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 300; ++it) {
        Words x = rng.words(1 + rng.next() % 40), y = rng.words(1 + rng.next() % 40);
        Bn X = toBn(x), Y = toBn(y), R(BN_new()), Q(BN_new());
        LvN a(x.data(), (unsigned)x.size()), b(y.data(), (unsigned)y.size());
        BN_add(R.get(), X.get(), Y.get());
        EXPECT_TRUE(a + b == fromBnHex(R.get()));
        BN_mul(R.get(), X.get(), Y.get(), ctx.get());
        EXPECT_TRUE(a * b == fromBnHex(R.get()));
        BN_div(Q.get(), R.get(), X.get(), Y.get(), ctx.get());
        EXPECT_TRUE(a / b == fromBnHex(Q.get()));
        EXPECT_TRUE(a % b == fromBnHex(R.get()));
        EXPECT_EQ(compare(a, b), BN_cmp(X.get(), Y.get()));
        unsigned s = (unsigned)(rng.next() % 200);
        BN_lshift(R.get(), X.get(), (int)s);
        EXPECT_TRUE((a << s) == fromBnHex(R.get()));
        BN_rshift(R.get(), X.get(), (int)s);
        EXPECT_TRUE((a >> s) == fromBnHex(R.get()));
        // Only the case X >= Y can be compared, since a - b throws when the result would be
        // negative.
        if (BN_cmp(X.get(), Y.get()) >= 0) {
            BN_sub(R.get(), X.get(), Y.get());
            EXPECT_TRUE(a - b == fromBnHex(R.get()));
        }
        BN_gcd(R.get(), X.get(), Y.get(), ctx.get());
        EXPECT_TRUE(gcd(a, b) == fromBnHex(R.get()));
        if (BN_is_odd(Y.get())) {
            EXPECT_EQ(jacobi(a, b), BN_kronecker(X.get(), Y.get(), ctx.get())) << it;
        }
        // BN_kronecker also accepts an even lower argument, so jacobi must follow the Kronecker
        // extension there.
        EXPECT_EQ(jacobi(a, b), BN_kronecker(X.get(), Y.get(), ctx.get())) << it;
    }
}

TEST(LvNHelpersTest, PublishedCorners) {
    EXPECT_TRUE(gcd(LvN(), LvN()) == 0u);
    EXPECT_TRUE(gcd(LvN(), LvN(12, 1)) == 12u);
    EXPECT_TRUE(lcm(LvN(4, 1), LvN(6, 1)) == 12u);
    EXPECT_TRUE(lcm(LvN(), LvN(5, 1)) == 0u);
    struct J {
        unsigned a, n;
        int want;
    } js[] = {{2, 7, 1}, {3, 7, -1}, {6, 9, 0}, {5, 0, 0}, {1, 0, 1}, {2, 4, 0}, {3, 8, -1}};
    // Zero marks a common factor, as for 6/9 and 2/4. Over 0 the symbol is 1 for 1 and 0 for 5.
    // For 3/8 it is the cube of (3/2) = -1, hence -1.
    for (const auto& j : js) EXPECT_EQ(jacobi(LvN(j.a, 1), LvN(j.n, 1)), j.want) << j.a << "/" << j.n;
    // The arguments are the value, the prime and the prime power: 3 * 3 = 9 is 1 modulo 8, and 2 *
    // 5 = 10 is 1 modulo 9.
    EXPECT_EQ(primepowinv(3, 2, 8), 3u);
    EXPECT_EQ(primepowinv(2, 3, 9), 5u);
    EXPECT_EQ(modexp(3, 200, 1000003), 0u + (unsigned)([] {
        unsigned long r = 1;
        for (int i = 0; i < 200; ++i) r = r * 3 % 1000003;
        return r;
    })());
    EXPECT_TRUE(isprime(2));
    EXPECT_TRUE(isprime(65521));
    EXPECT_FALSE(isprime(1));
    EXPECT_FALSE(isprime(65535));
    EXPECT_FALSE(isprime(25));
    EXPECT_EQ(gcd(12u, 18u), 6u);
    // Digits come lowest first and can be one more than the bits: 7 has three bits but is 8 - 1,
    // stored as -1, 0, 0, 1. The array must have room for that extra digit.
    int naf7[4] = {0, 0, 0, 0}, naf3[3] = {0, 0, 0};
    LvN(7, 1).getNAF(naf7);
    EXPECT_EQ(std::vector<int>(naf7, naf7 + 4), (std::vector<int>{-1, 0, 0, 1}));
    LvN(3, 1).getNAF(naf3);
    EXPECT_EQ(std::vector<int>(naf3, naf3 + 3), (std::vector<int>{-1, 0, 1}));
}

TEST(LvNRecogniserTest, ExactPrimesOnly) {
    struct R {
        const char* hex;
        bool (LvN::*test)() const;
    } rs[] = {
        {"0xffffffffffffffffffffffffffffffff7fffffff", &LvN::isSecgP160},
        {"0xfffffffffffffffffffffffffffffffeffffffffffffffff", &LvN::isFipsP192},
        {"0xffffffffffffffffffffffffffffffff000000000000000000000001", &LvN::isFipsP224},
        {"0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff", &LvN::isFipsP256},
    };
    for (const auto& r : rs) {
        LvN p(r.hex);
        EXPECT_TRUE((p.*r.test)()) << r.hex;
        EXPECT_FALSE(((p + 1u).*r.test)()) << r.hex;
        unsigned char oct[64] = {};
        const unsigned n = p.octets();
        p.asOctetString(oct + 8, n, false);
        LvN wide(oct, n + 8, 0);  // eight leading zero octets: one more word
        // This number equals the prime but is stored with an extra zero word, so a recogniser must
        // check the word count as well as the words.
        EXPECT_FALSE((wide.*r.test)()) << r.hex;
    }
    LvN p521 = (LvN(1, 1) << 521) - 1u;
    EXPECT_TRUE(p521.isFipsP521());
    EXPECT_FALSE(p521.isFftP544());
}

TEST(LvNRandomTest, BoundsAndWordCounts) {
    ScriptRbg rbg;
    LvN r;
    // Results lie below the bound, so a bound of 1 allows just 0. Neither this call nor the one
    // with bound 0 may consume generator output.
    r.random(LvN(1, 1), &rbg);
    EXPECT_TRUE(r == 0u);
    r.random(LvN(), &rbg);
    EXPECT_EQ(rbg.drawn, 0u);
    rbg.constant = true;
    // An unsigned argument is a bit count, not a bound. With 0xFF octets 64 bits fill one word,
    // and 65 bits leave exactly one bit in the second.
    r.random(64u, &rbg);
    EXPECT_EQ(r.digits(), 1u);
    EXPECT_EQ(r.asUI(), ~0ull);
    r.random(65u, &rbg);
    EXPECT_EQ(r.digits(), 2u);
    EXPECT_EQ(r[1], 1u);
    rbg.constant = false;
    LvN bound("1000000007");
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(r.random(bound, &rbg) < bound);
    // A stuck generator ends in an exception instead of a hang.
    rbg.constant = true;
    // The bound 2^63 + 1 is 64 bits long, and a 64-bit candidate made of 0xFF octets is 2^64 - 1,
    // which is too large on every retry.
    EXPECT_THROW(r.random(LvN("0x8000000000000001"), &rbg), LvInternalErrorException);
}
