// The module build's conversions: any value into and out of the bit octets of
// a BIT STRING, the Base64 dump, OCTET STRING assignment from bytes and the
// BOOLEAN inequalities.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "asn_testutil.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnstr.h"
#include "suite_need.h"

namespace {

namespace fs = std::filesystem;

// DER that openssl builds from a generator description; empty when it fails.
std::vector<char> genconf(const std::string& conf)
{
    std::string base = (fs::temp_directory_path() / ("asn_conv_" + std::to_string(::getpid()))).string();
    std::ofstream(base + ".cnf") << conf;
    std::string cmd = "openssl asn1parse -genconf '" + base + ".cnf' -noout -out '" + base + ".der' >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(base + ".der", std::ios::binary);
    std::vector<char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(base + ".cnf");
    fs::remove(base + ".der");
    if (rc != 0)
        der.clear();
    return der;
}

std::string opensslB64(const std::vector<char>& data)
{
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

typedef ASNsequenceList<ASNinteger> IntList;

// A value under test: how to make an empty one of its type.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<ASNobject>()> make;
};

const Kind kKinds[] = {
    {"OID", [] { return std::unique_ptr<ASNobject>(new ASNobjectId()); }},
    {"INTEGER", [] { return std::unique_ptr<ASNobject>(new ASNinteger()); }},
    {"OCTET STRING", [] { return std::unique_ptr<ASNobject>(new ASNoctstr()); }},
    {"SEQUENCE OF INTEGER", [] { return std::unique_ptr<ASNobject>(new IntList()); }},
};

}  // namespace

// The BIT STRING around a value, as openssl wraps it (BITWRAP adds the 00
// unused-bits octet), is what writeToBitStr gives; readFromBitStr on a fresh
// value of the type takes it back to the same octets.
TEST(AsnBitStrConversion, WrapsAndUnwrapsLikeOpenssl)
{
    struct Case {
        size_t kind;
        const char* conf;
    } cases[] = {
        {0, "asn1=BITWRAP,OID:1.2.840.113549.1.1.11\n"},
        {1, "asn1=BITWRAP,INTEGER:-129\n"},
        {2, "asn1=BITWRAP,FORMAT:HEX,OCTETSTRING:00FF00FF\n"},
        {3, "asn1=BITWRAP,SEQUENCE:s\n[s]\na=INTEGER:1\nb=INTEGER:0x0102030405060708090A\n"},
    };
    for (const Case& c : cases) {
        const Kind& k = kKinds[c.kind];
        std::vector<char> wrapped = genconf(c.conf);
        SUITE_NEED(!wrapped.empty(), "openssl asn1parse -genconf made no encoding", "openssl");
        ASNbitstr outer;
        ASSERT_EQ(static_cast<long>(wrapped.size()), readHex(outer, wrapped, static_cast<long>(wrapped.size()), 0))
            << k.name;
        ASSERT_EQ(0, outer.getMemory()[0]) << k.name;

        std::unique_ptr<ASNobject> v = k.make();
        const long inner = static_cast<long>(outer.getContentsLength() - 1);
        EXPECT_EQ(inner, v->readFromBitStr(outer, 0)) << k.name;

        ASNbitstr again;
        EXPECT_EQ(inner, v->writeToBitStr(again)) << k.name;
        EXPECT_EQ(toHex(wrapped), encodeHex(again)) << k.name;

        std::unique_ptr<ASNobject> fresh = k.make();
        EXPECT_EQ(inner, fresh->readFromBitStr(again, 0)) << k.name;
        EXPECT_EQ(encodeHex(*v), encodeHex(*fresh)) << k.name;
    }
}

TEST(AsnBitStrConversion, ReadResultIsThatOfRead)
{
    struct Case {
        const char* name;
        const char* bits;  // a whole BIT STRING
        long read;         // > 0: that many octets read; else only "not > 0"
    } cases[] = {
        {"unused-bits octet is not checked", "03 04 05 02 01 40", 3},
        {"element shorter than the bits", "03 06 00 02 01 40 FF FF", 3},
        {"another type", "03 04 00 04 01 07", 0},
        {"element longer than the bits", "03 04 00 02 05 07", 0},
        {"no bit octets", "03 01 00", 0},
    };
    for (const Case& c : cases) {
        std::vector<char> der = hexBytes(c.bits);
        ASNbitstr bits;
        ASSERT_GT(readHex(bits, der, static_cast<long>(der.size()), 0), 0) << c.name;
        ASNinteger i;
        const long r = i.readFromBitStr(bits, 0);
        // The same octets handed to read() directly give the same answer.
        std::vector<char> inner(der.begin() + 3, der.end());
        ASNinteger direct;
        const long expected =
            inner.empty() ? EASN_FILE : readHex(direct, inner, static_cast<long>(inner.size()), 0);
        EXPECT_EQ(expected, r) << c.name;
        if (c.read > 0) {
            EXPECT_EQ(c.read, r) << c.name;
            EXPECT_EQ("02 01 40", encodeHex(i)) << c.name;
        } else {
            EXPECT_LE(r, 0) << c.name;
        }
    }
    // An empty BIT STRING (nothing at all in it) has nothing to read either.
    ASNbitstr empty;
    ASNinteger i;
    EXPECT_LT(i.readFromBitStr(empty, 0), 0);
}

// A BIT STRING whose encoding is kept as read still hands out its bit octets.
TEST(AsnBitStrConversion, ReadsFromKeptEncoding)
{
    std::vector<char> der = hexBytes("03 06 00 06 03 2A 03 04");
    ASNbitstr bits;
    ASSERT_GT(readHex(bits, der, static_cast<long>(der.size()), ASN_FLAG_CONST | ASN_FLAG_COPY), 0);
    ASNobjectId oid;
    EXPECT_EQ(5, oid.readFromBitStr(bits, 0));
    EXPECT_TRUE(oid == "1.2.3.4");
}

TEST(AsnDumpB64, StandardPaddedOneLine)
{
    ASNoctstr big;
    big.build(std::string(200, 'q'));
    std::vector<std::unique_ptr<ASNobject>> values;
    values.emplace_back(new ASNobjectId("1.2.840.113549.1.1.11"));  // 11 octets: one pad
    values.emplace_back(new ASNobjectId("1.2.840.113549"));         // 9 octets: no pad
    values.emplace_back(new ASNinteger());                          // 3 octets
    ASNoctstr s;
    s.build(std::string("\xFB\xFF\xBF", 3));  // '+' and '/' of the standard alphabet
    for (const auto& v : values) {
        std::string b64 = v->dumpB64();
        EXPECT_EQ(opensslB64(encode(*v)), b64);
    }
    EXPECT_EQ(opensslB64(encode(s)), s.dumpB64());
    EXPECT_NE(std::string::npos, s.dumpB64().find_first_of("+/"));
    const std::string longText = big.dumpB64();
    EXPECT_EQ(opensslB64(encode(big)), longText);
    EXPECT_EQ(std::string::npos, longText.find_first_of("\r\n"));
}

TEST(AsnOctStrAssign, BytesReplaceContents)
{
    // Contents read from a constructed BER form are replaced by the bytes and
    // written in the primitive DER form.
    std::vector<char> ber = hexBytes("24 80 04 01 AA 04 01 BB 00 00");
    ASNoctstr s;
    ASSERT_GT(readHex(s, ber, static_cast<long>(ber.size()), 0), 0);
    s = std::vector<char>{'\x01', '\x00', '\x02'};
    EXPECT_EQ("04 03 01 00 02", encodeHex(s));
    s = std::vector<char>();
    EXPECT_EQ("04 00", encodeHex(s));

    // The type's own build() decides: a PrintableString refuses '@'.
    ASNprintableString p;
    p = std::vector<char>{'O', 'K'};
    EXPECT_EQ("13 02 4F 4B", encodeHex(p));
    EXPECT_THROW(p = (std::vector<char>{'a', '@'}), ASNexception);
    EXPECT_EQ("13 02 4F 4B", encodeHex(p));
    ASNoctstr& base = p;
    EXPECT_THROW(base = (std::vector<char>{'@'}), ASNexception);
}

TEST(AsnBoolInequality, SignedOctetAgainstInt)
{
    struct Case {
        const char* der;
        bool ne0, ne1, neMinus1;
    } cases[] = {
        {"01 01 FF", true, true, false},  // TRUE as DER writes it is -1
        {"01 01 01", true, false, true},  // TRUE in BER with another octet
        {"01 01 00", false, true, true},
    };
    for (const Case& c : cases) {
        std::vector<char> der = hexBytes(c.der);
        ASNbool b;
        ASSERT_EQ(3, readHex(b, der, 3, 0)) << c.der;
        EXPECT_EQ(c.ne0, b != 0) << c.der;
        EXPECT_EQ(c.ne1, b != 1) << c.der;
        EXPECT_EQ(c.neMinus1, b != -1) << c.der;
    }
    ASNbool t, t2, f;
    t = 1;
    t2 = -1;
    f = 0;
    EXPECT_TRUE(t != 0);
    EXPECT_FALSE(t != t2);
    EXPECT_TRUE(t != f);
}

#endif
