// PKIStatusInfo and InfoTypeAndValue: read and written back, our output read
// by libcrypto, malformed input refused.
#include <gtest/gtest.h>

#include <openssl/ts.h>

#include <string>
#include <vector>

#include "pkistatus.h"
#include "suite_asn.h"

namespace {

std::vector<char> hexIn(const std::string& h) { return suitetest::unhex<std::vector<char>>(h); }

// Shared by both types tested here, which only need a writeToVector.
template <class T>
std::vector<char> written(const T& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return v;
}

}  // namespace

TEST(X509sPKIStatusInfo, ReadWrittenBackAndReadByLibcrypto)
{
    // 30 05 0C 03 62 61 64 is a text list with the one UTF8String "bad". 03 02 07 80 is a BIT
    // STRING with seven unused bits, so it holds a single bit, which is set.
    struct Case {
        const char* what;
        const char* hex;
        long status;
        bool text;
        bool fail;
    } cases[] = {
        {"status only", "30 03 02 01 00", 0, false, false},
        {"status and failInfo", "30 07 02 01 02 03 02 07 80", 2, false, true},
        {"status, text and failInfo", "30 0E 02 01 02 30 05 0C 03 62 61 64 03 02 07 80", 2, true, true},
        {"status and text", "30 0A 02 01 03 30 05 0C 03 62 61 64", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hexIn(c.hex);
        PKIStatusInfo s;
        ASSERT_EQ(s.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
        // Both later parts are optional, so the reader must tell them apart by tag: in the second
        // case failInfo follows the status directly.
        EXPECT_EQ(s.statusStringPresent, c.text);
        EXPECT_EQ(s.failInfoPresent, c.fail);
        PKIStatusInfo copy;
        copy = s;
        const std::vector<char> out = written(copy);
        EXPECT_EQ(out, in);

        // Libcrypto parses the octets written by the copy, which checks them against a second
        // decoder and not just against our own reader.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(out.data());
        TS_STATUS_INFO* ts = d2i_TS_STATUS_INFO(nullptr, &p, static_cast<long>(out.size()));
        ASSERT_NE(ts, nullptr);
        // The get0 functions return pointers that belong to ts. They are not freed separately, and
        // they are used only before TS_STATUS_INFO_free.
        EXPECT_EQ(ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(ts)), c.status);
        EXPECT_EQ(TS_STATUS_INFO_get0_text(ts) != nullptr, c.text);
        EXPECT_EQ(TS_STATUS_INFO_get0_failure_info(ts) != nullptr, c.fail);
        TS_STATUS_INFO_free(ts);
    }
}

TEST(X509sPKIStatusInfo, MalformedInputRefused)
{
    // The outer lengths match the octets given, so each refusal has to come from the contents. In
    // the last case the text SEQUENCE announces five octets and none follow.
    struct Case {
        const char* what;
        const char* hex;
    } cases[] = {
        {"status not an INTEGER", "30 03 04 01 00"},
        {"text that is no SEQUENCE", "30 06 02 01 00 04 01 00"},
        {"octets after failInfo", "30 09 02 01 02 03 02 07 80 05 00"},
        {"octets after text and failInfo", "30 10 02 01 02 30 05 0C 03 62 61 64 03 02 07 80 05 00"},
        {"text followed by no BIT STRING", "30 0C 02 01 02 30 05 0C 03 62 61 64 05 00"},
        {"element past the end", "30 05 02 01 00 30 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hexIn(c.hex);
        PKIStatusInfo s;
        // The value 1 would count as success, so a read that throws cannot pass unnoticed.
        long r = 1;
        EXPECT_NO_THROW(r = s.readFromBuff(in.data(), static_cast<long>(in.size()), 0));
        EXPECT_LE(r, 0);
    }
}

TEST(X509sInfoTypeAndValue, ReadWrittenBackAndRefused)
{
    const char* good[] = {"30 0A 06 03 2A 03 04 0C 03 61 62 63", "30 05 06 03 2A 03 04",
                          "30 0B 06 03 2A 03 04 A1 04 02 02 01 00"};
    for (const char* h : good) {
        SCOPED_TRACE(h);
        const std::vector<char> in = hexIn(h);
        InfoTypeAndValue v;
        ASSERT_EQ(v.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
        EXPECT_TRUE(v.infoType == "1.2.3.4");
        // The outer header and the identifier take 2 + 5 = 7 octets, so anything longer carries a
        // value.
        EXPECT_EQ(v.infoValuePresent, in.size() > 7);
        InfoTypeAndValue copy;
        copy = v;
        EXPECT_EQ(written(copy), in);
    }
    // In order: an element after the value, an INTEGER where the identifier belongs, and a value
    // that announces five octets and has none.
    const char* bad[] = {"30 0C 06 03 2A 03 04 0C 03 61 62 63 05 00", "30 03 02 01 00", "30 07 06 03 2A 03 04 0C 05"};
    for (const char* h : bad) {
        SCOPED_TRACE(h);
        const std::vector<char> in = hexIn(h);
        InfoTypeAndValue v;
        long r = 1;
        EXPECT_NO_THROW(r = v.readFromBuff(in.data(), static_cast<long>(in.size()), 0));
        EXPECT_LE(r, 0);
    }
}
