// Typed values read from encodings that openssl builds from a text description
// (asn1parse -genconf), and written back to the same octets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "asn_testutil.h"
#include "asnany.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnstr.h"
#include "suite_need.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> generate(const std::string& conf)
{
    std::string base = (fs::temp_directory_path() / ("asn_genconf_" + std::to_string(::getpid()))).string();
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

const char kConf[] =
    "asn1=SEQUENCE:top\n"
    "[top]\n"
    "i1=INTEGER:0x0102030405060708\n"
    "i2=INTEGER:255\n"
    "b=BOOLEAN:TRUE\n"
    "n=NULL\n"
    "o=OID:1.2.840.113549.1.1.11\n"
    "t=GENTIME:20240229120000Z\n"
    "u=FORMAT:UTF8,UTF8String:za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n"
    "p=PRINTABLESTRING:Hello World\n"
    "ia=IA5STRING:mail@example.com\n"
    "bs=FORMAT:HEX,BITSTRING:0F0F\n"
    "os=FORMAT:HEX,OCTETSTRING:DEADBEEF\n"
    "e=EXPLICIT:0,INTEGER:7\n"
    "im=IMPLICIT:1,OCTETSTRING:abc\n"
    "en=ENUMERATED:3\n"
    "w=OCTWRAP,SEQUENCE:inner\n"
    "[inner]\n"
    "x=INTEGER:1\n";

TEST(ASNgenconfValues, TypedMembersReadAndWriteBack)
{
    std::vector<char> der = generate(kConf);
    SUITE_NEED(!der.empty(), "openssl asn1parse -genconf made no encoding", "openssl");
    for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
        ASNany top(0x30);
        ASSERT_EQ(readHex(top, der, static_cast<long>(der.size()), rf), static_cast<long>(der.size()));
        // Members straight from the received buffer when kept, from the copy otherwise.
        const char* contents = top.getMemory();
        long left = top.lenOfBody();
        MemFile m(const_cast<char*>(contents), left, 0, 0);
        unsigned char mf = static_cast<unsigned char>(rf & ASN_FLAG_CONST);
        auto next = [&](ASNobject& o) {
            std::int64_t start = m.get_pos();
            long r = o.read(&m, left, mf);
            EXPECT_GT(r, 0);
            if (r > 0) {
                left -= r;
                EXPECT_EQ(toHex(encode(o)), toHex(contents + start, static_cast<std::size_t>(r)))
                    << "written back as read";
                EXPECT_EQ(o.getLength(), r);
            }
        };
        ASNinteger i1(0), i2(0);
        next(i1);
        next(i2);
        EXPECT_EQ(static_cast<unsigned long long>(i1), 0x0102030405060708ULL);
        EXPECT_EQ(static_cast<unsigned long long>(i2), 255u);
        EXPECT_EQ(i2.getHex(false), "00FF");
        ASNbool b(0);
        next(b);
        EXPECT_EQ(static_cast<int>(b), -1);
        ASNnull n(0);
        next(n);
        ASNobjectId o;
        next(o);
        EXPECT_TRUE(o == "1.2.840.113549.1.1.11");
        ASNgenTime t(0);
        next(t);
        EXPECT_EQ(t.toString(), "2024-02-29 12:00:00");
        ASNUtf8String u(0);
        next(u);
        EXPECT_EQ(u.getCharacterCount(), 6);
        ASNprintableString p(0);
        next(p);
        EXPECT_TRUE(p.validate());
        IA5String ia(22);
        next(ia);
        EXPECT_EQ(std::string(ia.getMemory(), ia.getContentsLength()), "mail@example.com");
        ASNbitstr bs(0);
        next(bs);
        EXPECT_EQ(bs.getBitCount(), 16);
        EXPECT_EQ(bs[4], 1);
        EXPECT_EQ(bs[3], 0);
        ASNoctstr os(0);
        next(os);
        EXPECT_EQ(toHex(os.getMemory(), 4), "DE AD BE EF");
        ASNinteger e(0x80);
        e.setExplicitTagsOn();
        next(e);
        EXPECT_EQ(static_cast<unsigned long long>(e), 7u);
        ASNoctstr im(0x81);
        next(im);
        EXPECT_EQ(std::string(im.getMemory(), 3), "abc");
        ASNenum en(0);
        next(en);
        EXPECT_EQ(static_cast<unsigned long long>(en), 3u);
        ASNoctstr w(0);
        next(w);
        ASNany inner(0x30);
        EXPECT_EQ(inner.readFromOctStr(&w, 0), 5);
        EXPECT_EQ(left, 0) << "every member consumed";
    }
}

}  // namespace
