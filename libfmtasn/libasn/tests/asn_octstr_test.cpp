// OCTET STRING forms and the character strings.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asnocstr.h"
#include "asnstr.h"

namespace {

// Checks OCTET STRING values and the character strings, from received octets to contents and back.
// A value read in constructed form remembers its segments and is written back in the same layout,
// while build and allocate replace it with a primitive value. The string types differ in when they
// check characters: PrintableString on build and on read, IA5String on build and when built
// contents are written, and the UTF-8 string when asked. A read returns the number of octets
// taken, or 0 when it refuses.
TEST(ASNoctstrRead, PrimitiveAndConstructedForms)
{
    // 24 is the constructed form of 04, and length 80 means that 00 00 closes it. Segments are
    // counted at the innermost level, so the nested input gives 2 and its inner container is not
    // counted.
    struct Case {
        const char* input;
        long expected;
        const char* contents;
        std::size_t segments;
    } cases[] = {
        {"04 03 41 42 43", 5, "ABC", 0},
        {"24 80 04 02 41 42 04 01 43 00 00", 11, "ABC", 2},
        {"24 07 04 02 41 42 04 01 43", 9, "ABC", 2},
        {"24 0B 24 80 04 01 41 00 00 04 02 42 43", 13, "ABC", 2},
        {"24 00", 2, "", 0},
        {"24 80 00 00", 4, "", 0},
        {"24 80 04 01 41", 0, nullptr, 0},          // ends before the end-of-contents octets
        {"24 06 04 02 41 42 04 01", 0, nullptr, 0},  // a segment runs past the container
        {"24 05 02 01 41 04 00", 0, nullptr, 0},     // a segment that is not an OCTET STRING
        {"24 80 04 01 41 00 05", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        for (unsigned char rf : {0, ASN_FLAG_CONST}) {
            // With 0 the value uses the type's own tag, here 04. A context tag such as 0x80 can be
            // passed instead.
            ASNoctstr o(0);
            ASSERT_EQ(readHex(o, in, -1, rf), c.expected) << c.input << " flags " << int(rf);
            if (c.expected <= 0)
                continue;
            // An empty value may give a null pointer, from which std::string must not be built.
            EXPECT_EQ(std::string(o.getMemory() ? o.getMemory() : "", o.getContentsLength()), c.contents) << c.input;
            EXPECT_EQ(o.getSegmentCount(), c.segments);
            EXPECT_EQ(encodeHex(o), normHex(c.input)) << "written back segment for segment";
            EXPECT_EQ(o.getLength(), c.expected);
        }
    }
    std::vector<char> in = hexBytes("24 80 04 02 41 42 04 01 43 00 00");
    ASNoctstr o(0);
    ASSERT_EQ(readHex(o, in, -1, 0), 11);
    // The body is the two segments with their headers, 4 + 3 octets. It excludes the outer header
    // and the closing 00 00, and differs from the three content octets.
    EXPECT_EQ(o.lenOfBody(), 7);
    o.build("ABC", 3);
    EXPECT_EQ(encodeHex(o), "04 03 41 42 43");
}

TEST(ASNoctstrCompare, EqualityAndOrder)
{
    std::vector<char> cons = hexBytes("24 80 04 02 41 42 04 01 43 00 00");
    ASNoctstr c(0), p(0);
    ASSERT_GT(readHex(c, cons, -1, 0), 0);
    p.build("ABC", 3);
    EXPECT_FALSE(c == p) << "constructed and primitive differ";
    ASNoctstr c2(0);
    // Assignment carries the segments over, so the copy equals c and encodes the same way.
    c2 = c;
    EXPECT_TRUE(c2 == c);
    EXPECT_EQ(encodeHex(c2), encodeHex(c));
    EXPECT_EQ(std::string(c2.getMemory(), c2.getContentsLength()), "ABC");
    ASNoctstr a(0), b(0);
    a.build("B", 1);
    b.build("AA", 2);
    // Length decides before the octets do: "B" sorts before "AA", while "B" and "C" are told apart
    // by value.
    EXPECT_LT(a.compare(b), 0);
    EXPECT_GT(b.compare(a), 0);
    ASNoctstr a2(0);
    a2.build("C", 1);
    EXPECT_LT(a.compare(a2), 0);
    EXPECT_EQ(a.compare(a), 0);
    // Primitive values compare equal kept or copied.
    std::vector<char> prim = hexBytes("04 81 02 41 42");
    ASNoctstr k(0);
    // The kept encoding has the longer length form 81 02, so equality with a built "AB" shows that
    // the encodings themselves are not compared.
    ASSERT_GT(readHex(k, prim, -1, ASN_FLAG_CONST), 0);
    ASNoctstr ab(0);
    ab.build("AB", 2);
    EXPECT_TRUE(k == ab);
    // A kept constructed value compares by its contents too.
    ASNoctstr kc(0);
    // The same octets read without ASN_FLAG_CONST gave a value that differs from the primitive
    // one, so the read flag affects equality.
    ASSERT_GT(readHex(kc, cons, -1, ASN_FLAG_CONST), 0);
    EXPECT_TRUE(kc == p);
    EXPECT_FALSE(c == p);
}

TEST(ASNoctstrBuild, KeptValueAsserts)
{
    std::vector<char> in = hexBytes("04 01 41");
    ASNoctstr o(0);
    ASSERT_EQ(readHex(o, in, -1, ASN_FLAG_CONST), 3);
    try {
        o.build("x", 1);
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion !( flags & ASN_FLAG_CONST ) failed in libfmtasn/libasn/asnocstr"),
                  std::string::npos);
    }
    // Building keeps the type's permissions: a context-tagged string reads again.
    ASNoctstr t(0x80);
    t.build("x", 1);
    std::vector<char> ctx = hexBytes("80 01 42");
    EXPECT_EQ(readHex(t, ctx, -1, 0), 3);
    // allocate gives a buffer of the asked size to fill.
    ASNoctstr f(0);
    // The buffer belongs to the value, which counts all three octets as contents at once, so the
    // caller must fill every one before writing.
    char* p = f.allocate(3);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "xyz", 3);
    EXPECT_EQ(encodeHex(f), "04 03 78 79 7A");
    // For size 0 a null result is no failure: the value becomes empty and encodes as 04 00.
    EXPECT_EQ(f.allocate(0), nullptr);
    EXPECT_EQ(encodeHex(f), "04 00");
}

TEST(ASNprintableStringValue, CharacterSet)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"Hello World", true}, {"(a+b)=c?", true}, {"it's, -./:", true},
                 {"a@b", false},       {"caf\xC3\xA9", false}, {"tab\t", false}, {"", true}};
    for (const auto& c : cases) {
        // ULONG_MAX stands for text that ends at its terminating zero.
        EXPECT_EQ(ASNprintableString::isValid(c.text, ULONG_MAX), c.valid) << c.text;
        ASNprintableString s(0);
        EXPECT_EQ(s.build(c.text, std::strlen(c.text)), c.valid ? 1 : 0) << c.text;
    }
    // Null is valid as an empty text, but not together with a nonzero length.
    EXPECT_TRUE(ASNprintableString::isValid(nullptr, 0));
    EXPECT_FALSE(ASNprintableString::isValid(nullptr, 3));
    std::vector<char> bad = hexBytes("13 03 61 40 62"), good = hexBytes("13 03 61 20 62");
    ASNprintableString r(0);
    EXPECT_EQ(readHex(r, bad, -1, 0), 0);
    EXPECT_EQ(readHex(r, good, -1, 0), 5);
    EXPECT_EQ(r.getDefaultTag(), 19);
}

TEST(IA5StringValue, BuildRefusesReadContentsWriteBack)
{
    IA5String s(22);
    // A refusal is -1 here, while PrintableString's build reports 0, so callers should test for a
    // positive result.
    EXPECT_EQ(s.build("a\x80", 2), -1);
    EXPECT_EQ(s.build("mail", 4), 1);
    EXPECT_EQ(encodeHex(s), "16 04 6D 61 69 6C");
    // Octets above 0x7F that were read are written back unchanged, in either
    // form and by a copy too.
    for (const char* hex : {"16 02 41 80", "36 80 04 01 41 04 01 FF 00 00", "36 06 04 01 41 04 01 FF"}) {
        SCOPED_TRACE(hex);
        std::vector<char> in = hexBytes(hex);
        IA5String r(22);
        ASSERT_EQ(readHex(r, in, -1, 0), static_cast<long>(in.size()));
        // This mark lets octets that came from reading pass through write without the IA5 check.
        EXPECT_TRUE(r.holdsReadContents());
        EXPECT_EQ(encodeHex(r), normHex(hex));
        IA5String c(22);
        c = r;
        EXPECT_EQ(encodeHex(c), normHex(hex));
        // Contents built anew are checked again.
        EXPECT_THROW(r = std::string("\xFF"), ASNexception);
        // Even a refused assignment clears the mark, so the received contents no longer count as
        // read.
        EXPECT_FALSE(r.holdsReadContents());
        EXPECT_EQ(r.build("\x80", 1), -1);
        ASSERT_EQ(readHex(r, in, -1, 0), static_cast<long>(in.size()));
        // The caller fills the buffer after allocate returns, so a bad octet cannot be caught
        // until write. The value is read again first to show that allocate clears the mark too.
        char* p = r.allocate(1);
        ASSERT_NE(p, nullptr);
        *p = static_cast<char>(0x80);
        MemFile m;
        try {
            r.write(&m);
            ADD_FAILURE() << "built contents outside IA5 were written";
        } catch (const ASNexception& e) {
            EXPECT_STREQ(e.what(), "Przekazany ciąg znaków nie spełnia wymagań IA5String");
        }
    }
    IA5String a(0x81);
    EXPECT_THROW(a = std::string("x\xFF"), ASNexception);
    ASNoctstr o(0);
    o.build("\xC3\xA9", 2);
    // Assigning from another string object reports bad characters as std::bad_alloc, whereas
    // assigning text throws ASNexception.
    EXPECT_THROW(a = o, std::bad_alloc);
    a = std::string("ok");
    EXPECT_EQ(encodeHex(a), "81 02 6F 6B");
}

TEST(ASNUtf8StringValue, TextConversions)
{
    // The system text conversions depend on the locale, and the expected octets hold under a UTF-8
    // one. The setting applies to the whole process.
    std::setlocale(LC_ALL, "C.UTF-8");
    ASNUtf8String u(0);
    u = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";  // "zażółć"
    // Ten octets make six characters: two of one octet and four of two.
    EXPECT_EQ(u.getCharacterCount(), 6);
    EXPECT_TRUE(u.isValidUtf8String());
    EXPECT_TRUE(u == "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
    EXPECT_FALSE(u == "za");
    std::wstring w = u;
    EXPECT_EQ(w, L"za\u017C\u00F3\u0142\u0107");
    ASNUtf8String v(0);
    v = L"\u017C\u00F3\u0142w";
    EXPECT_EQ(static_cast<std::string>(v), "\xC5\xBC\xC3\xB3\xC5\x82w");
    EXPECT_EQ(encodeHex(v), "0C 07 C5 BC C3 B3 C5 82 77");
    EXPECT_EQ(v.convertToSystemDefaultText(), "\xC5\xBC\xC3\xB3\xC5\x82w");

    ASNUtf8String e(0);
    EXPECT_EQ(e.convertToSystemDefaultText(), "");
    char buf[4];
    int size = 0;
    // Too small a size gives false and stores the size needed, 1 for the terminator of an empty
    // text. On success the same variable holds the size used.
    EXPECT_FALSE(e.convertToSystemDefaultText(buf, &size, true));
    EXPECT_EQ(size, 1);
    size = 4;
    EXPECT_TRUE(e.convertToSystemDefaultText(buf, &size, true));
    EXPECT_EQ(size, 1);

    // C3 opens a two-octet character, but 28 is not a continuation octet.
    std::vector<char> bad = hexBytes("0C 02 C3 28");
    ASNUtf8String r(0);
    ASSERT_EQ(readHex(r, bad, -1, 0), 4) << "reading does not check UTF-8";
    EXPECT_FALSE(r.isValidUtf8String());
    EXPECT_LT(r.getCharacterCount(), 0);

    // Assignment from a constructed value copies its contents octets.
    std::vector<char> cons = hexBytes("2C 80 04 02 41 42 04 01 43 00 00");
    ASNUtf8String c(0);
    ASSERT_EQ(readHex(c, cons, -1, 0), 11);
    ASNUtf8String d(0);
    // Unlike the ASNoctstr assignment above, this one drops the segments, so the copy is written
    // in primitive form.
    d = c;
    EXPECT_EQ(encodeHex(d), "0C 03 41 42 43");
}

}  // namespace
