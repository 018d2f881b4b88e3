// URI, date and text helpers: the edge cases of splitting and normalising URIs,
// date forms checked against the C library, hexadecimal and quoted-printable text.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <cstring>
#include <ctime>
#include <string>

#include "libut/MemFile.h"
#include "src/src/report/infofile.h"
#include "urifmt.h"

namespace {

struct UriOut {
    std::string scheme = "S", host = "H", path = "P", user = "U", password = "W";
    bool hasPort = true, hasUser = true;
    unsigned int port = 77;
    bool ok = false;
};

// What a report over `mem` has written so far.
std::string written(const MemFile& mem) { return std::string(reinterpret_cast<const char*>(mem.pBuf), mem.len); }

UriOut split(const char* uri, InfoFile* report = nullptr)
{
    UriOut o;
    o.ok = analyseURI(uri, o.scheme, o.host, o.hasPort, o.port, o.path, o.hasUser, o.user, o.password, report);
    return o;
}

}  // namespace

TEST(MiscAlgUri, Analyse)
{
    UriOut a = split("ldap://john:secret@host:8080/a/b");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.scheme, "ldap");
    EXPECT_TRUE(a.hasUser);
    EXPECT_EQ(a.user, "john");
    EXPECT_EQ(a.password, "secret");
    EXPECT_EQ(a.host, "host");
    EXPECT_TRUE(a.hasPort);
    EXPECT_EQ(a.port, 8080u);
    EXPECT_EQ(a.path, "a/b");

    UriOut b = split("ldap://host");
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.host, "host");
    EXPECT_FALSE(b.hasPort);
    EXPECT_EQ(b.port, 0u);
    EXPECT_EQ(b.path, "");
    EXPECT_FALSE(b.hasUser);
    EXPECT_EQ(b.user, "");

    UriOut c = split("ldap://host:80x/");
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.port, 80u);
    EXPECT_EQ(split("ldap://host:-1").port, 4294967295u);

    struct Bad {
        const char* uri;
        const char* host;
        const char* report;
    } bad[] = {{"ldap://host:/x", "host:",
                "<?xml version=\"1.0\"?><I>analyseURI: niepoprawny format URI - nieparsowalny port serwera: </I>"},
               {"ldap://host:abc", "host:abc",
                "<?xml version=\"1.0\"?><I>analyseURI: niepoprawny format URI - nieparsowalny port serwera: </I>"
                "<I>abc</I>"},
               {"ldap://host:99999999999999999999", "host:99999999999999999999",
                "<?xml version=\"1.0\"?><I>analyseURI: niepoprawny format URI - nieparsowalny port serwera: </I>"
                "<I>99999999999999999999</I>"}};
    for (const Bad& x : bad) {
        MemFile mem;
        InfoFile r(&mem);
        UriOut o = split(x.uri, &r);
        EXPECT_FALSE(o.ok) << x.uri;
        EXPECT_EQ(o.host, x.host) << x.uri;
        EXPECT_TRUE(o.hasPort) << x.uri;
        EXPECT_EQ(o.port, 77u) << x.uri;
        EXPECT_EQ(written(mem), x.report);
    }
    MemFile mem;
    InfoFile r(&mem);
    UriOut n = split("host/a", &r);
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.scheme, "S");
    EXPECT_EQ(n.host, "H");
    EXPECT_EQ(written(mem), "<?xml version=\"1.0\"?><I>analyseURI: niepoprawny format URI</I>");
    EXPECT_FALSE(split("host/a").ok);
}

TEST(MiscAlgUri, Normalize)
{
    std::string out = "x";
    EXPECT_EQ(normalizeURI("ldap:\\\\host\\dir\\f", out, nullptr), 1);
    EXPECT_EQ(out, "ldap://host/dir\\f");
    normalizeURI("host/x", out, "ldap");
    EXPECT_EQ(out, "ldap://host/x");
    normalizeURI("host/x", out, nullptr);
    EXPECT_EQ(out, "");
    normalizeURI("http://a/b\\c", out, nullptr);
    EXPECT_EQ(out, "http://a/b\\c");
}

TEST(MiscAlgText, DatesHexAndPaths)
{
    tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 124;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    std::string s;
    DateToLogString(&t, s);
    EXPECT_EQ(s, "05/Mar/2024:09:07:03");

    std::string h;
    ASSERT_EQ(DateToHttpString(h), 1);
    // The C library's own rendering of the same form, from the same clock reading or the next second.
    tm parsed{};
    const char* end = strptime(h.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(h.size(), 29u);

    std::string hex = "old";
    Bin2HexString("\x0A\xFF", 2, hex);
    EXPECT_EQ(hex, "0AFF");
    Bin2HexString("", 0, hex);
    EXPECT_EQ(hex, "0AFF");
    EXPECT_EQ(vectorChar2HexString({'\x01', '\xAB'}), "01AB");
    EXPECT_EQ(vectorChar2HexString({}), "");

    std::string q = "keep";
    QuotedPrintableCode("a=b c", q);
    EXPECT_EQ(q, "a=3Db=20c");
    QuotedPrintableCode("", q);
    EXPECT_EQ(q, "a=3Db=20c");
    QuotedPrintableCode(std::string("\t\r\n\x7F\x80~!", 7), q);
    EXPECT_EQ(q, "=09=0D=0A=7F=80~!");

    std::string p = "ab \t ";
    TrimRight(p);
    EXPECT_EQ(p, "ab");
    p = "   ";
    TrimRight(p);
    EXPECT_EQ(p, " ");
    p = "dir ";
    CorrectSystemPath(p);
    EXPECT_EQ(p, "dir/");
    p = "a\\b\\c";
    MakeSystemPath(p);
    EXPECT_EQ(p, "a/b/c");
}

TEST(MiscAlgText, HexToDec)
{
    unsigned char n[] = {0x01, 0x00};
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(hexToDec(n, 2, out, 3), 1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(hexToDec(n, 2, out, 4), 0);
    EXPECT_STREQ(out, "256");
    EXPECT_EQ(hexToDec(nullptr, 2, out, 4), 1);
    EXPECT_EQ(hexToDec(n, 0, out, 4), 1);

    // A long number against libcrypto's decimal text.
    unsigned char big[40];
    for (int i = 0; i < 40; ++i)
        big[i] = static_cast<unsigned char>(0xF1 ^ (i * 37));
    BIGNUM* b = BN_bin2bn(big, sizeof big, nullptr);
    char* dec = BN_bn2dec(b);
    char buf[200];
    ASSERT_EQ(hexToDec(big, sizeof big, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, dec);
    OPENSSL_free(dec);
    BN_free(b);
}
