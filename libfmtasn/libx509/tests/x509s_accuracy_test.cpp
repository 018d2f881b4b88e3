// Accuracy: libcrypto's encodings read and written back, parts in any order,
// unexpected elements refused.
#include <gtest/gtest.h>

#include <openssl/ts.h>

#include <string>
#include <vector>

#include "accuracy.h"
#include "suite_asn.h"

namespace {

std::vector<char> hexOf(const std::string& h) { return suitetest::unhex<std::vector<char>>(h); }

// -1 leaves the part out.
std::vector<char> opensslAccuracy(long s, long ms, long us)
{
    TS_ACCURACY* a = TS_ACCURACY_new();
    auto setPart = [](long v, int (*set)(TS_ACCURACY*, const ASN1_INTEGER*), TS_ACCURACY* acc) {
        // A negative value means the field is never set, so the encoding carries no element for
        // it.
        if (v < 0)
            return;
        ASN1_INTEGER* i = ASN1_INTEGER_new();
        ASN1_INTEGER_set(i, v);
        set(acc, i);
        // The TS_ACCURACY setters store a duplicate, so the temporary integer is still owned here
        // and has to be freed.
        ASN1_INTEGER_free(i);
    };
    setPart(s, TS_ACCURACY_set_seconds, a);
    setPart(ms, TS_ACCURACY_set_millis, a);
    setPart(us, TS_ACCURACY_set_micros, a);
    unsigned char* p = nullptr;
    // With a null pointer passed in, i2d allocates the buffer itself. The octets are copied into
    // the vector before OPENSSL_free releases it.
    const int n = i2d_TS_ACCURACY(a, &p);
    std::vector<char> out(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n);
    OPENSSL_free(p);
    TS_ACCURACY_free(a);
    return out;
}

}  // namespace

TEST(X509sAccuracy, LibcryptoEncodingsReadAndWrittenBack)
{
    // The first case encodes as 30 0A 02 01 01 80 02 01 F4 81 01 14: seconds as a plain INTEGER,
    // millis under [0], micros under [1]. The case with all three at -1 is the empty SEQUENCE 30
    // 00.
    struct Case {
        long s, ms, us;
    } cases[] = {{1, 500, 20}, {30, -1, -1}, {-1, 1, 999}, {-1, -1, -1}, {0x7FFFFFFF, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.ms << " " << c.us);
        const std::vector<char> in = opensslAccuracy(c.s, c.ms, c.us);
        Accuracy a;
        ASSERT_EQ(a.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
        EXPECT_EQ(a.secondsPresent, c.s >= 0);
        EXPECT_EQ(a.millisPresent, c.ms >= 0);
        EXPECT_EQ(a.microsPresent, c.us >= 0);
        if (c.s >= 0) {
            EXPECT_TRUE(a.seconds == static_cast<unsigned long long>(c.s));
        }
        if (c.ms >= 0) {
            EXPECT_TRUE(a.millis == static_cast<unsigned long long>(c.ms));
        }
        if (c.us >= 0) {
            EXPECT_TRUE(a.micros == static_cast<unsigned long long>(c.us));
        }
        // The output is taken from an assigned copy, so a field or presence flag lost in
        // assignment shows up as a difference from the input.
        Accuracy copy;
        copy = a;
        std::vector<char> out;
        copy.writeToVector(out);
        EXPECT_EQ(out, in);
    }
}

TEST(X509sAccuracy, OutOfOrderAndHugeValuesHeld)
{
    // micros before seconds; a nine-octet seconds value that no C++ integer holds.
    const std::vector<char> in = hexOf("30 0E 81 01 05 02 09 01 00 00 00 00 00 00 00 00");
    Accuracy a;
    EXPECT_EQ(a.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
    EXPECT_TRUE(a.secondsPresent && a.microsPresent && !a.millisPresent);
    // The value is 2^64, one more than an unsigned 64-bit integer can hold, so it is compared as
    // hex text.
    EXPECT_EQ(a.seconds.getHex(true), "010000000000000000");
    std::vector<char> out;
    a.writeToVector(out);
    // Writing puts seconds before micros whatever order they were read in. The octets are
    // rearranged but the body length stays 14.
    EXPECT_EQ(out, hexOf("30 0E 02 09 01 00 00 00 00 00 00 00 00 81 01 05"));
}

TEST(X509sAccuracy, MalformedInputRefused)
{
    // The four-element case holds valid seconds, millis and micros followed by a second INTEGER.
    // In the case of the element past the end, the INTEGER claims five octets and has one.
    struct Case {
        const char* what;
        const char* hex;
    } cases[] = {
        {"context tag [2]", "30 03 82 01 05"},
        {"OCTET STRING", "30 03 04 01 05"},
        {"four elements", "30 0C 02 01 01 80 01 02 81 01 03 02 01 04"},
        {"trailing octets inside", "30 05 02 01 01 05 00"},
        {"element past the end", "30 03 02 05 01"},
        {"application class", "30 03 40 01 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hexOf(c.hex);
        Accuracy a;
        // Starting at 1 makes the last check fail as well if the read throws before it assigns a
        // result.
        long r = 1;
        EXPECT_NO_THROW(r = a.readFromBuff(in.data(), static_cast<long>(in.size()), 0));
        EXPECT_LE(r, 0);
    }
}
