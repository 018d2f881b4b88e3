// The post-quantum public keys that are carried but not computed with (Kyber,
// SPHINCS+ and FALCON), and the inequality operators of the module build.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ecdomain.h"
#include "gennames.h"
#include "pqpubkeys.h"
#include "rsaparam.h"
#include "suite_need.h"
#include "x509q_util.h"

namespace {

using Bytes = std::vector<char>;
using x509q::hex;
using x509q::toHex;

// The parts field is the number of OCTET STRINGs the sequence must hold. make returns a fresh,
// empty object through the common base, so one loop can drive all three types and no state passes
// from one case to the next.
struct KeyType {
    const char* name;
    int parts;
    std::function<std::unique_ptr<PQOctetStringSequence>()> make;
};

// Kyber and SPHINCS+ carry two strings and FALCON one. The size lists and encodings in the tests
// below must agree with these counts.
const KeyType kKyber{"Kyber", 2, [] { return std::unique_ptr<PQOctetStringSequence>(new KyberPublicKey()); }};
const KeyType kSphincs{"SPHINCS+", 2,
                       [] { return std::unique_ptr<PQOctetStringSequence>(new SPHINCSPPLUSPublicKey()); }};
const KeyType kFalcon{"FALCON", 1, [] { return std::unique_ptr<PQOctetStringSequence>(new FALCONPublicKey()); }};

// Octet i is (seed + 73 * i) mod 256, written as two hex digits. With seed 17 the run starts 11 5A
// A3. As 73 is odd, all 256 values occur before one repeats, so a shifted or cut copy shows up in
// a comparison.
std::string hexRun(size_t octets, unsigned seed)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < octets; ++i) {
        unsigned v = (seed + static_cast<unsigned>(i) * 73u) & 0xFF;
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

// The reference digest comes straight from libcrypto, independent of computeDigest. The buffer is
// sized beforehand because EVP_Digest writes 32 octets into it and does not grow it.
Bytes sha256(const Bytes& data)
{
    Bytes out(32);
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), nullptr, EVP_sha256(),
               nullptr);
    return out;
}

}  // namespace

// Keys as openssl builds them, with short and long lengths, read and written
// back octet for octet; the same key built from its parts encodes alike.
TEST(PqPublicKeys, ReadAndWriteBackOpensslDer)
{
    // The sizes are the content lengths of the strings in order. They cross the length forms: 127
    // gives 04 7F inside, but the 129 content octets already need 30 81 81 outside; 128 gives 04
    // 81 80 inside 30 81 83; and {0, 1} gives 30 05 04 00 04 01 22.
    struct Case {
        const KeyType* type;
        std::vector<size_t> sizes;
    } cases[] = {
        {&kKyber, {1152, 32}},   // ML-KEM-768-sized vector and seed
        {&kKyber, {0, 1}},
        {&kSphincs, {32, 32}},
        {&kSphincs, {16, 200}},
        {&kFalcon, {897}},
        {&kFalcon, {127}},       // longest short-form length
        {&kFalcon, {128}},
    };
    x509q::TempDir dir;
    for (const Case& c : cases) {
        // Section k lists p0, p1 and so on, and openssl encodes them in that order. An empty
        // string is written without FORMAT:HEX; the others take hex digits, with a different seed
        // for each part so that swapped parts are noticed.
        std::string conf = "asn1=SEQUENCE:k\n[k]\n";
        for (size_t i = 0; i < c.sizes.size(); ++i)
            conf += "p" + std::to_string(i) +
                    (c.sizes[i] == 0 ? std::string("=OCTETSTRING:")
                                     : "=FORMAT:HEX,OCTETSTRING:" + hexRun(c.sizes[i], 17 * static_cast<unsigned>(i + 1))) +
                    "\n";
        const Bytes der = x509q::genDer(dir, conf);
        SUITE_NEED(!der.empty(), "openssl asn1parse -genconf failed: " + dir.log(), "openssl");
        const std::string what = std::string(c.type->name) + " " + std::to_string(c.sizes[0]);

        std::unique_ptr<PQOctetStringSequence> k = c.type->make();
        ASSERT_EQ(0x30, k->getTag());
        // The read must consume the whole input. This and the count below are assertions because
        // the loops index the parts.
        ASSERT_EQ(static_cast<long>(der.size()), x509q::readDer(*k, der)) << what;
        ASSERT_EQ(c.type->parts, k->getPartCount());
        for (int i = 0; i < k->getPartCount(); ++i)
            EXPECT_EQ(static_cast<long>(c.sizes[static_cast<size_t>(i)]), k->part(i).getContentsLength()) << what;
        EXPECT_EQ(toHex(der), toHex(x509q::der(*k))) << what;
        // getLength counts the outer tag and length octets too, not only the contents.
        EXPECT_EQ(static_cast<long>(der.size()), k->getLength()) << what;

        // The digest covers the same octets as the encoding.
        Bytes digest;
        k->computeDigest(LV_HASH_DHF_ALGO_SHA256, digest);
        EXPECT_EQ(toHex(sha256(der)), toHex(digest)) << what;

        // This object has never read anything, so its tags and lengths must follow from the
        // contents alone. It has to equal the read key in encoding and under the operator of the
        // base type.
        std::unique_ptr<PQOctetStringSequence> built = c.type->make();
        for (int i = 0; i < k->getPartCount(); ++i)
            built->part(i).build(k->part(i).getMemory(), static_cast<unsigned long>(k->part(i).getContentsLength()));
        EXPECT_EQ(toHex(der), toHex(x509q::der(*built))) << what;
        EXPECT_FALSE(*built != *k) << what;
    }
}

// The named members are the parts in order.
TEST(PqPublicKeys, MembersAreThePartsInOrder)
{
    // Two strings of 2 and 1 octets take 4 + 3 = 7 octets, hence 30 07. Swapped members would give
    // the same length, so the differing contents prove the order.
    KyberPublicKey k;
    k.first.build(std::string("\x01\x02", 2));
    k.second.build(std::string("\x03", 1));
    EXPECT_EQ("30 07 04 02 01 02 04 01 03", toHex(x509q::der(k)));
    // The second string is never built and still appears as 04 00. A missing part is thus written
    // as an empty string, not left out, which keeps the number of strings fixed.
    SPHINCSPPLUSPublicKey s;
    s.first.build(std::string("\xAA", 1));
    EXPECT_EQ("30 05 04 01 AA 04 00", toHex(x509q::der(s)));
    FALCONPublicKey f;
    EXPECT_EQ("30 02 04 00", toHex(x509q::der(f)));
}

// The strings must fill the SEQUENCE exactly: fewer, more, other types and
// cut input are refused without a crash.
TEST(PqPublicKeys, MalformedEncodingsAreRefused)
{
    // Most rows are well-formed DER of the wrong shape; others have false lengths. In "inner
    // length beyond the sequence" the outer 6 octets end at BB, while the second string claims CC
    // as well. The length 85 01 00 00 00 00 is 2^32, which would become 0 if cut to 32 bits.
    struct Case {
        const KeyType* type;
        const char* name;
        const char* der;
    } cases[] = {
        {&kKyber, "empty sequence", "30 00"},
        {&kKyber, "one string", "30 03 04 01 AA"},
        {&kKyber, "three strings", "30 09 04 01 AA 04 01 BB 04 01 CC"},
        {&kKyber, "INTEGER in place of a string", "30 06 04 01 AA 02 01 01"},
        {&kKyber, "inner length beyond the sequence", "30 06 04 01 AA 04 02 BB CC"},
        {&kSphincs, "NULL after the strings", "30 08 04 01 AA 04 01 BB 05 00"},
        {&kSphincs, "SET in place of SEQUENCE", "31 06 04 01 AA 04 01 BB"},
        {&kFalcon, "trailing NULL", "30 05 04 01 AA 05 00"},
        {&kFalcon, "two strings", "30 06 04 01 AA 04 01 BB"},
        {&kFalcon, "truncated string", "30 05 04 05 AA"},
        {&kFalcon, "BIT STRING in place of the string", "30 03 03 01 00"},
        {&kFalcon, "length above 2^31-1", "30 85 01 00 00 00 00 04 00"},
        {&kFalcon, "nothing", ""},
    };
    for (const Case& c : cases) {
        const Bytes der = hex(c.der);
        std::unique_ptr<PQOctetStringSequence> k = c.type->make();
        // Zero and negative results both count as refusal; the test does not fix which one a case
        // gives.
        EXPECT_LE(x509q::readDer(*k, der), 0) << c.type->name << ": " << c.name;
    }
}

// A constructed BER string inside is read (its contents joined) and written
// back as it came; an indefinite outer length is refused like that of the
// other key sequences.
TEST(PqPublicKeys, BerStringsReadDerWritten)
{
    KyberPublicKey k;
    // The first string is constructed with indefinite length: 24 80, the pieces AA and BB, then 00
    // 00. With 04 01 CC after it the contents are 10 + 3 = 13 octets, hence 30 0D.
    const Bytes ber = hex("30 0D 24 80 04 01 AA 04 01 BB 00 00 04 01 CC");
    ASSERT_EQ(static_cast<long>(ber.size()), x509q::readDer(k, ber));
    EXPECT_EQ(2, k.first.getContentsLength());
    // The constructed form is kept on writing; it is not turned into 04 02 AA BB.
    EXPECT_EQ(toHex(ber), toHex(x509q::der(k)));
    KyberPublicKey indefinite;
    EXPECT_LE(x509q::readDer(indefinite, hex("30 80 04 01 AA 04 01 CC 00 00")), 0);
}

// operator!= of the types that lacked one is the negation of operator==.
TEST(ModuleInequality, NegatesEquality)
{
    // Encodings a and b are both readable and differ in one value. The comparison takes base
    // references so that unrelated types fit in one table.
    struct Pair {
        const char* name;
        std::function<std::unique_ptr<ASNobject>()> make;
        std::function<bool(const ASNobject&, const ASNobject&)> ne;
        const char* a;
        const char* b;
    };
// The cast is unchecked, so each row must name the same type in MAKE and NE_OF.
#define NE_OF(T) [](const ASNobject& x, const ASNobject& y) { return static_cast<const T&>(x) != static_cast<const T&>(y); }
#define MAKE(T) [] { return std::unique_ptr<ASNobject>(new T()); }
    const Pair pairs[] = {
        {"OtherName", MAKE(OtherName), NE_OF(OtherName), "30 0A 06 03 2A 03 04 A0 03 02 01 05",
         "30 0A 06 03 2A 03 04 A0 03 02 01 06"},
        {"ECBasisPentanomial", MAKE(ECBasisPentanomial), NE_OF(ECBasisPentanomial),
         "30 09 02 01 01 02 01 02 02 01 03", "30 09 02 01 01 02 01 02 02 01 04"},
        {"ECE2NFileldParameters", MAKE(ECE2NFileldParameters), NE_OF(ECE2NFileldParameters), "05 00", "02 01 03"},
        {"ECE2NFileld", MAKE(ECE2NFileld), NE_OF(ECE2NFileld),
         "30 12 02 02 00 A3 06 09 2A 86 48 CE 3D 01 02 03 02 02 01 07",
         "30 12 02 02 00 A3 06 09 2A 86 48 CE 3D 01 02 03 02 02 01 09"},
    };
#undef NE_OF
#undef MAKE
    for (const Pair& p : pairs) {
        // Objects a and a2 are read separately from the same octets, so equality has to come from
        // the contents and not from the address. The unequal pair is tried in both directions.
        std::unique_ptr<ASNobject> a = p.make(), a2 = p.make(), b = p.make();
        ASSERT_GT(x509q::readDer(*a, hex(p.a)), 0) << p.name;
        ASSERT_GT(x509q::readDer(*a2, hex(p.a)), 0) << p.name;
        ASSERT_GT(x509q::readDer(*b, hex(p.b)), 0) << p.name;
        EXPECT_FALSE(p.ne(*a, *a2)) << p.name;
        EXPECT_TRUE(p.ne(*a, *b)) << p.name;
        EXPECT_TRUE(p.ne(*b, *a)) << p.name;
    }

    PKCS1DigestEnv env;
    env.digest.build(std::string("abc"));
    // Each array ends with a zero octet, so ab still holds three octets, and a comparison over the
    // three digest octets stays inside it and differs at the last.
    const unsigned char abc[] = "abc", abd[] = "abd", ab[] = "ab";
    EXPECT_FALSE(env != abc);
    EXPECT_TRUE(env != abd);
    EXPECT_TRUE(env != ab);
    EXPECT_TRUE(env != static_cast<const unsigned char*>(nullptr));
    PKCS1DigestEnv other;
    other.digest.build(std::string("abd"));
    EXPECT_TRUE(env != other);  // the DigestInfo form stays reachable
}

#endif
