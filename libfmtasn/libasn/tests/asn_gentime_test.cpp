// GeneralizedTime contents text, validity and ordering.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asngent.h"
#include "libfmtasn/libx509/x509time.h"

namespace {

std::vector<char> genTime(const std::string& text)
{
    std::vector<char> v = {0x18, static_cast<char>(text.size())};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

std::string written(const ASNgenTime& t)
{
    std::vector<char> w = encode(t);
    return w.size() > 2 ? std::string(w.begin() + 2, w.end()) : std::string();
}

TEST(ASNgenTimeRead, Table)
{
    struct Case {
        const char* text;
        bool accepted;
        int valid;
        const char* writtenAs;
    } cases[] = {
        {"20240229120000Z", true, 1, "20240229120000Z"},
        {"20230229120000Z", true, 0, "20230229120000Z"},
        {"21000229000000Z", true, 1, "21000229000000Z"},
        {"20240101120000", true, 1, "20240101120000Z"},
        {"20240101120000.500Z", true, 1, "20240101120000.500Z"},
        {"20240101120000.0000000001Z", true, 1, "20240101120000.0000000001Z"},
        {"20240101120000.00000000012Z", false, 0, nullptr},  // more than ten fraction digits
        {"20240101120000-0530", true, 1, "20240101120000-0530"},
        {"20240101120000+2400", false, 0, nullptr},
        {"20240101120000+0560", false, 0, nullptr},
        {"20240101120000+05", false, 0, nullptr},
        {"20240101120000+05300", false, 0, nullptr},
        {"20240101120000,5Z", false, 0, nullptr},
        {"20240101120000.Z", true, 0, nullptr},
        {"20240101120000.5", true, 1, "20240101120000.5Z"},
        {"20240101120000.", false, 0, nullptr},
        {"20240101120000.5.5Z", false, 0, nullptr},
        {"20240101120000ZZ", false, 0, nullptr},
        {"2024010112000", false, 0, nullptr},               // 13 octets
        {"20240101120000.0000000000000000000000000000000000Z", false, 0, nullptr},  // 51 octets
        {"2024010112 0 0Z", false, 0, nullptr},             // non-digit minutes
        {"20240101xx0000Z", false, 0, nullptr},
        {"20241301120000Z", false, 0, nullptr},
        {"20240132120000Z", false, 0, nullptr},
        {"20240101240000Z", false, 0, nullptr},
        {"20240101126000Z", false, 0, nullptr},
        {"20240101120060Z", true, 0, "20240101120060Z"},   // seconds are range-checked by isTimeValid only
        {"+0240101120000Z", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<char> in = genTime(c.text);
        ASNgenTime t(0);
        long r = readHex(t, in, -1, 0);
        EXPECT_EQ(r > 0, c.accepted) << c.text;
        if (!c.accepted)
            continue;
        EXPECT_EQ(t.isTimeValid(), c.valid) << c.text;
        if (c.writtenAs) {
            EXPECT_EQ(written(t), c.writtenAs) << c.text;
            EXPECT_EQ(t.getLength(), static_cast<long>(std::strlen(c.writtenAs)) + 2);
        }
    }
    ASNgenTime off(0);
    std::vector<char> in = genTime("20240101120000-0530");
    ASSERT_GT(readHex(off, in, -1, 0), 0);
    EXPECT_EQ(off.offsetHours, -5);
    EXPECT_EQ(off.offsetMinutes, -30);
}

TEST(ASNgenTimeCompare, FractionsAndOffsets)
{
    auto parse = [](const char* text) {
        ASNgenTime t(0);
        EXPECT_EQ(t.decodeBody(text, static_cast<long>(std::strlen(text))), 1) << text;
        return t;
    };
    EXPECT_TRUE(parse("20240101120000.500Z") == parse("20240101120000.5Z"));
    EXPECT_TRUE(parse("20240101120000.5Z") < parse("20240101120000.51Z"));
    EXPECT_TRUE(parse("20240101120000Z") < parse("20240101120000.01Z"));
    EXPECT_TRUE(parse("20240101120000Z") == parse("20240101120000.0Z"));
    EXPECT_FALSE(parse("20240101120000Z") == parse("20240101130000+0100")) << "offsets take no part";
    EXPECT_TRUE(parse("20241231235959Z") > parse("20240101000000Z"));
}

TEST(ASNgenTimeBuild, FieldsAndClock)
{
    ASNgenTime t(2024, 2, 29, 1, 2, 3, 7, 3, 0);
    EXPECT_EQ(written(t), "20240229010203.007Z");
    EXPECT_EQ(t.toString(), "2024-02-29 01:02:03");
    EXPECT_THROW(t.toString(static_cast<ASNgenTime::TimeFormat>(1)), std::runtime_error);
    ASNgenTime y(24, 1, 1, 0, 0, 0, -1, 0, 0);
    EXPECT_EQ(y.year, 2024);
    EXPECT_EQ(written(y), "20240101000000Z");
    EXPECT_EQ(y.yearToLong(49), 2049);
    EXPECT_EQ(y.yearToLong(50), 1950);
    EXPECT_EQ(y.yearToLong(100), 100);

    // Breaking down a time matches libcrypto's reading of the same instant.
    std::mt19937 rng(3);
    for (int i = 0; i < 50; ++i) {
        long when = static_cast<long>(rng() % 4000000000U);
        ASNgenTime g(0);
        g.build(when, true);
        std::string text = written(g);
        ASN1_GENERALIZEDTIME* a = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(when));
        std::string ossl(reinterpret_cast<const char*>(a->data), static_cast<std::size_t>(a->length));
        ASN1_GENERALIZEDTIME_free(a);
        EXPECT_EQ(text, ossl) << when;
    }
    ASNgenTime now(0);
    now.gmtTime();
    EXPECT_EQ(now.isTimeValid(), 1);

    // Encoding with an explicit output size.
    char small[10];
    EXPECT_EQ(t.encodeBody(small, sizeof small), -1);
    char buf[64];
    EXPECT_EQ(t.encodeBody(buf, sizeof buf), 19);
    EXPECT_STREQ(buf, "20240229010203.007Z");
}

TEST(ASNgenTimeBuild, FromX509TimeAndKeptValues)
{
    X509time x;
    x.year = 2030;
    x.month = 6;
    x.day = 15;
    x.hour = 8;
    x.minute = 9;
    x.second = 10;
    x.fraction = 25;
    x.fractionDigits = 2;
    x.hasFraction = true;
    x.offsetHours = 2;
    x.offsetMinutes = 0;
    ASNgenTime t(x);
    EXPECT_EQ(written(t), "20300615080910.25+0200");
    EXPECT_EQ(X509time::MAX_PARTIAL_SEC_DIGITS, 10);

    std::vector<char> in = genTime("20240101120000Z");
    ASNgenTime k(0);
    ASSERT_GT(readHex(k, in, -1, ASN_FLAG_CONST), 0);
    try {
        k.gmtTime();
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion !( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asngent"),
                  std::string::npos);
    }
}

}  // namespace
