/*
 * Checks the conversion classes and the DER helpers against fixed octets: hex and text buffers,
 * file input and output, length coding, element walking and the building of integers and object
 * identifiers. Expected values are mostly written as hex text and turned into vectors by hex(),
 * which itself runs through LvConvOS, so a broken hex constructor makes tests fail far beyond its
 * own. Malformed input is expected to end in a particular exception class.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "LvConv.h"
#include "LvDer.h"
#include "LvException.h"

// Copies the octets out, so the result stays valid when c was a temporary.
static std::vector<unsigned char> bytes(const LvConv &c) {
    return std::vector<unsigned char>(c.getBuf(), c.getBuf() + c.getLen());
}
static std::vector<unsigned char> hex(const char *h) {
    LvConvOS os(h);
    return bytes(os);
}

TEST(LvConvOSHex, StrictPairs) {
    EXPECT_EQ((std::vector<unsigned char>{0x0a, 0xff}), hex("0aFF"));
    EXPECT_EQ(0u, LvConvOS("").getLen());
    EXPECT_THROW(LvConvOS("abc"), LvWrongSyntaxException);
    EXPECT_THROW(LvConvOS("0g"), LvWrongSyntaxException);
    LvConvOS os("0102");
    try {
        // The expected FUNCTION line names the constructor, so the text is parsed before os is
        // touched; that is why os still holds 0102 afterwards.
        os = "zz";
        FAIL();
    } catch (LvWrongSyntaxException &e) {
        EXPECT_NE(nullptr, std::strstr(e.what(), "FUNCTION: LvConvOS::LvConvOS(const char *str)\n"));
    }
    EXPECT_EQ((std::vector<unsigned char>{1, 2}), bytes(os));  // unchanged by the failure
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 1, 2}), bytes(os | os));
    const LvConvOS& same = os;
    // Source and target are the same object, so the two octets must survive the growth of the
    // buffer they are read from.
    os |= same;
    EXPECT_EQ(4u, os.getLen());
    EXPECT_THROW(os[4], LvAccessException);
    EXPECT_EQ(2, os[3]);
}

TEST(LvConvASCIIText, NumbersAndEditing) {
    LvConvASCII t;
    // getLen() counts the terminating zero, so empty text has length 1; strcount() leaves it out,
    // giving 4 for -120.
    EXPECT_EQ(1u, t.getLen());
    t = -120L;
    EXPECT_TRUE(t == "-120");
    EXPECT_EQ(4u, t.strcount());
    t = 0L;
    EXPECT_TRUE(t == "0");
    t = 0.5;
    EXPECT_TRUE(t == "0.5");
    t = "abc";
    t.cut(1);
    EXPECT_TRUE(t == "ab");
    // Cutting more characters than there are empties the text and keeps its terminator.
    t.cut(5);
    EXPECT_TRUE(t == "");
    EXPECT_EQ(1u, t.getLen());

    LvConvASCII s("abcb");
    EXPECT_EQ(1u, s.findString("b", 0));
    // The search starts at index 2, past the match at 1. The result is an index into the whole
    // text, not relative to the start.
    EXPECT_EQ(3u, s.findString("b", 2));
    // 0xFFFFFFFF stands for no match, here with the start at the end of the text; an empty pattern
    // gives the same result instead of matching at 0.
    EXPECT_EQ(0xFFFFFFFFu, s.findString("b", 4));
    EXPECT_EQ(0xFFFFFFFFu, s.findString("", 0));
    EXPECT_EQ(2u, s.removeString("b"));
    EXPECT_TRUE(s == "ac");
    LvConvASCII aa("aaaa");
    // Matches do not overlap: four letters hold two removals of aa, not three.
    EXPECT_EQ(2u, aa.removeString("aa"));

    LvConvASCII head, tail, kv("key=val=x");
    kv.split(head, tail, "=");
    EXPECT_TRUE(head == "key");
    EXPECT_TRUE(tail == "val=x");
    // Without the separator the whole text goes to head, and tail is emptied although it still
    // held val=x.
    kv.split(head, tail, ";");
    EXPECT_TRUE(head == "key=val=x");
    EXPECT_TRUE(tail == "");

    LvConvASCII w(" a\tb\nc \r");
    EXPECT_EQ(5u, w.removeWhiteChars());
    EXPECT_TRUE("abc" == w);
    // times replaces the old text, whereas concattimes below appends to it.
    w.times("xy", 3);
    EXPECT_TRUE(w == "xyxyxy");
    w.concattimes("z", 2);
    EXPECT_TRUE(w == "xyxyxyzz");
    w.times("q", 0);
    EXPECT_TRUE(w == "");
    LvConvASCII joined = "pre" | (LvConvASCII("mid") | "post");
    EXPECT_TRUE(joined == "premidpost");
    EXPECT_EQ(11u, joined.getLen());
}

TEST(LvConvASCIIText, BinaryAndHex) {
    LvConvASCIIBin bin;
    bin = 10UL;
    EXPECT_TRUE(bin == "1010");
    bin = 0UL;
    EXPECT_TRUE(bin == "0");
    LvConvASCIIHex h;
    // Digits are grouped in fours from the right: 1 0101 0111 gives 157.
    h = LvConvASCIIBin("101010111");
    EXPECT_TRUE(h == "157");
    // Leading zeros count towards the width, so five binary digits make two hex digits, 0 and 1.
    h = LvConvASCIIBin("00001");
    EXPECT_TRUE(h == "01");
    h = LvConvASCIIBin("");
    EXPECT_TRUE(h == "");
    h = 0xdeadUL;
    EXPECT_TRUE(h == "dead");
}

TEST(LvConvASCIIText, ReadLineJoinsAndStripsComments) {
    FILE *f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    // The input holds a line with only a comment, a line continued by a backslash, an empty line,
    // and a last line that ends in a backslash without a newline.
    std::fputs("  # comment\nkey = a\\\nb # comment\n\nnext\\x\\", f);
    std::rewind(f);
    LvConvASCII line;
    line.readLine(f, '#', '\\');
    // The comment-only line is skipped and the continuation is joined without a gap; the blank
    // before the comment sign stays in the result.
    EXPECT_TRUE(line == "key = ab ");
    line < f;
    // A backslash inside a line is ordinary text, while the one just before the end of the file is
    // dropped.
    EXPECT_TRUE(line == "next\\x");
    line < f;
    // At the end of the file the line becomes empty, which a caller sees just like empty text.
    EXPECT_TRUE(line == "");
    std::fclose(f);
}

TEST(LvConvFiles, WriteReadAndErrors) {
    // Per process: the portable run of this program goes on at the same time.
    std::string path = ::testing::TempDir() + "lvconv_file." + std::to_string(::getpid()) + ".bin";
    std::remove(path.c_str());
    LvConvOS data("00010203ff");
    // The +wb suffix is an open mode and not part of the file name: the file is read back below
    // under the plain path.
    data.writeFile((path + "+wb").c_str());
    data >> path.c_str();  // append
    LvConvOS back;
    back << path.c_str();
    EXPECT_EQ(hex("00010203ff00010203ff"), bytes(back));
    // The second argument limits the octets read; 0 reads the whole file.
    back.readFile(path.c_str(), 3);
    EXPECT_EQ(hex("000102"), bytes(back));

    std::vector<unsigned char> large(10000);
    // i * 7 modulo 256 runs through 256 different values before repeating, so a shift by a few
    // octets would show.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i * 7);
    LvConvOS(large.data(), 10000).writeFile((path + "+wb").c_str());
    back.readFile(path.c_str(), 5000);
    EXPECT_EQ(std::vector<unsigned char>(large.begin(), large.begin() + 5000), bytes(back));
    back.readFile(path.c_str(), 0);
    EXPECT_EQ(large, bytes(back));

    LvConvASCII text("hi");
    text.writeFile((path + "+w").c_str());
    // With no mode suffix the dump is added after the existing hi. It includes the terminating
    // zero as 0x00, which writeFile left out.
    text.fprintTxt(path.c_str(), "[", "]", nullptr);
    back.readFile(path.c_str(), 0);
    std::string s(reinterpret_cast<char *>(back.getBuf()), back.getLen());
    EXPECT_EQ("hi[0x68 0x69 0x00 ]", s);

    EXPECT_THROW(back.readFile("/nonexistent/dir/x", 0), LvAccessException);
    EXPECT_THROW(text.writeFile("/nonexistent/dir/x"), LvAccessException);
    try {
        text.fprintTxt("/nonexistent/dir/x+w", nullptr, nullptr, nullptr);
        FAIL();
    } catch (LvAccessException &e) {
        EXPECT_NE(nullptr, std::strstr(e.what(), "REASON: Coudn't open file.\n"));
    }
    std::remove(path.c_str());
}

TEST(LvDerLength, WriteL) {
    // The cases sit at the points where the coding grows: 127 still fits one octet, 128 needs the
    // prefix 81, 256 the prefix 82.
    struct Case {
        unsigned n;
        const char *hex;
        unsigned octets;
    } cases[] = {{127, "7f", 1}, {128, "8180", 2}, {256, "820100", 3}, {16777216, "8401000000", 5},
                 {0, "00", 1},   {255, "81ff", 2}, {65536, "83010000", 4}};
    for (const Case &c : cases) {
        // Five octets hold the longest result for a 32-bit length, one prefix and four length
        // octets.
        unsigned char out[5];
        unsigned n = writeL(c.n, out);
        EXPECT_EQ(c.octets, n);
        // The size predicted without writing must equal what writeL really produced.
        EXPECT_EQ(c.octets, getLengthCodingOctets(c.n));
        EXPECT_EQ(hex(c.hex), std::vector<unsigned char>(out, out + n)) << c.n;
    }
}

TEST(LvDerWalk, DefiniteAndIndefinite) {
    // Tag 30 with indefinite length 80, then the octet strings 01 02 and 03, then the end mark 00
    // 00: eleven octets in all.
    std::vector<unsigned char> e = hex("3080040201020401030000");
    const unsigned char *p = e.data(), *end = p + e.size();
    EXPECT_TRUE(isReallyConstructed(p, end));
    EXPECT_EQ(end, leaveILC(p, end));
    // The result is 2 although the element spans eleven octets, so the end of an indefinite
    // element has to be taken from leaveILC.
    EXPECT_EQ(2u, getLengthILC(p, end));
    LvConvAsn asn(p, end, false);
    // The rebuilt element has a definite length; the two inner headers and the end mark are gone
    // and the contents 01 02 03 are joined.
    EXPECT_EQ(hex("3003010203"), bytes(asn));

    // Three tag octets 1f 81 01, three length octets 82 01 00 for 256, 256 zero octets and one
    // stray aa: 3 + 3 + 256 = 262, so the element ends one octet before qend.
    std::vector<unsigned char> d = hex(("1f8101820100" + std::string(512, '0') + "aa").c_str());
    const unsigned char *q = d.data(), *qend = q + d.size();
    EXPECT_EQ(3u, getLengthI(q, qend));
    EXPECT_EQ(q + 6, leaveIL(q, qend));
    EXPECT_EQ(256u, getLengthC(q, qend));
    EXPECT_EQ(262u, getLengthILC(q, qend));
    EXPECT_EQ(qend - 1, getNext(q, qend));
    // With false the object points into the caller's octets, which must outlive it; with true it
    // holds its own copy. Equality compares content, not addresses.
    LvConvAsn view(q, qend, false), owned(q, qend, true);
    EXPECT_EQ(q, view.getBuf());
    EXPECT_EQ(262u, view.getLen());
    EXPECT_NE(q, owned.getBuf());
    EXPECT_TRUE(view == owned);
}

TEST(LvDerWalk, OverrunsFail) {
    // The input stops before the element does: 0405010203, for instance, promises five content
    // octets and holds three.
    struct Case {
        const char *hex;
    } cases[] = {
        {""},                      // nothing
        {"1f"},                    // high tag number without its octets
        {"1f81"},                  // unfinished high tag number
        {"04"},                    // no length octet
        {"0482"},                  // long form without its octets
        {"048200"},                // long form cut short
        {"0405010203"},            // contents beyond the end
        {"04ffffffffff01"},        // huge length
        {"3080"},                  // indefinite without end-of-contents
        {"30800400"},              // inner element, then nothing
        {"308000"},                // one end-of-contents octet only
        {"30800480"},              // inner indefinite without end
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> e = hex(c.hex);
        const unsigned char *p = e.data(), *end = p + e.size();
        EXPECT_THROW(leaveILC(p, end), LvAccessException) << c.hex;
        // The view constructor must refuse the same inputs, even though it copies nothing.
        EXPECT_THROW(LvConvAsn(p, end, false), LvAccessException) << c.hex;
    }
    // Deep nesting of indefinite elements is refused, not recursed without end.
    std::vector<unsigned char> deep;
    for (int i = 0; i < 100; ++i) {
        deep.push_back(0x30);
        deep.push_back(0x80);
    }
    // Closing the hundred levels properly leaves the nesting depth as the only reason for a
    // refusal.
    for (int i = 0; i < 100; ++i) {
        deep.push_back(0);
        deep.push_back(0);
    }
    EXPECT_THROW(leaveILC(deep.data(), deep.data() + deep.size()), LvAccessException);
    EXPECT_THROW(LvConvAsn(deep.data(), deep.data() + deep.size(), true), LvAccessException);
}

TEST(LvConvAsnBuild, IntegersOidsAndPacking) {
    // INTEGER is signed, so a set top bit needs a leading zero octet: 128 becomes 00 80 and
    // 0xFFFFFFFF takes five octets, while 0x01000000 needs only four.
    struct IntCase {
        unsigned v;
        const char *der;
    } ints[] = {{0, "020100"}, {127, "02017f"}, {128, "02020080"}, {256, "02020100"},
                {0xFFFFFFFFu, "020500ffffffff"}, {0x01000000u, "020401000000"}};
    for (const IntCase &c : ints) EXPECT_EQ(hex(c.der), bytes(createInteger(c.v))) << c.v;

    // The first argument is the number of arcs. 1 and 2 share one octet, 1 * 40 + 2 = 42 = 2a; 840
    // = 6 * 128 + 72 becomes 86 48.
    EXPECT_EQ(hex("06032a8648"), bytes(createObjectIdentifier(3, 1, 2, 840)));
    EXPECT_EQ(hex("0601ff"), bytes(createObjectIdentifier(2, 2, 175)));
    EXPECT_EQ(hex("0600"), bytes(createObjectIdentifier(0)));
    EXPECT_EQ(hex("060128"), bytes(createObjectIdentifier(1, 1)));
    EXPECT_EQ(hex("0609608648016503040201"),
              bytes(createObjectIdentifier(9, 2, 16, 840, 1, 101, 3, 4, 2, 1)));
    EXPECT_THROW(createObjectIdentifier(2, 2, 176), LvWrongSyntaxException);
    EXPECT_THROW(createObjectIdentifier(2, 3, 1), LvWrongSyntaxException);
    // Below first arc 1 the second must stay under 40, since 1 * 40 + 40 = 80 would read as 2.0.
    EXPECT_THROW(createObjectIdentifier(2, 1, 40), LvWrongSyntaxException);
    // Ten five-octet arcs do not fit the 4·ids content buffer.
    EXPECT_THROW(createObjectIdentifier(12, 1, 2, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u),
                 LvAccessException);

    LvConvAsn a("80");
    EXPECT_EQ(hex("02020080"), bytes(a.packAsInteger()));
    LvConvAsn b("01");
    // The octet after the length gives the number of unused bits, here 0.
    EXPECT_EQ(hex("03020001"), bytes(b.packAsBitString()));
    LvConvAsn c(std::string(400, 'a').c_str());
    // 400 hex digits are 200 octets. That is above 127, so the header takes three octets, 04 81
    // c8, and the total is 203.
    EXPECT_EQ(203u, c.packAsOctetString().getLen());
    // Packing changed c itself: its second octet is now the long length prefix.
    EXPECT_EQ(0x81, c.getBuf()[1]);
    EXPECT_EQ(hex("3000"), bytes(LvConvAsn().packAsSequence()));
}

TEST(LvI2OSPTest, FixedWidth) {
    // Filled with 9 so that the leading zeros must really have been written.
    unsigned char out[4] = {9, 9, 9, 9};
    lvI2OSP(258, out, 4);
    EXPECT_EQ(hex("00000102"), std::vector<unsigned char>(out, out + 4));
    // 258 is 01 02 and needs two octets; a buffer that is too small is refused rather than given a
    // truncated number.
    EXPECT_THROW(lvI2OSP(258, out, 1), LvAccessException);
    unsigned char wide[6];
    lvI2OSP(0xFFFFFFFFu, wide, 6);
    EXPECT_EQ(hex("0000ffffffff"), std::vector<unsigned char>(wide, wide + 6));
}
