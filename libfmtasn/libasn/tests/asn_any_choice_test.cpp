// Raw TLV holders and CHOICE selection.
#include <gtest/gtest.h>

#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asnany.h"
#include "asnbool.h"
#include "asnchoice.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnstr.h"

namespace {

// Runs a callable and returns the text of the ZirizException it throws, so that tests can look for
// a failed assertion by its wording. The tests read raw elements and choices from hex, then check
// the tag, contents, length and written form. The small choice classes below supply the
// alternatives through getAllowedList, and the reader picks one by its identifier octet. The
// chosen alternative is shared state: length and encoding depend on it, so a test must read or
// call a setter first.
template <class F>
std::string assertionText(F f)
{
    try {
        f();
    } catch (const ZirizException& e) {
        return e.what();
    }
    return "no assertion";
}

TEST(ASNanyRead, TableOfInputs)
{
    struct Case {
        const char* input;
        unsigned char tag;
        const char* contents;
        const char* written;
    } cases[] = {
        {"04 02 AA BB", 0x04, "AA BB", "04 02 AA BB"},
        {"A1 80 02 01 05 00 00", 0xA1, "02 01 05", "A1 80 02 01 05 00 00"},
        {"30 80 30 80 05 00 00 00 00 00", 0x30, "30 80 05 00 00 00", "30 80 30 80 05 00 00 00 00 00"},
        {"04 00", 0x04, "", "04 00"},
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        ASNany any(TAG_ANY);
        ASSERT_EQ(readHex(any, in, -1, 0), static_cast<long>(in.size())) << c.input;
        EXPECT_EQ(any.tag, c.tag);
        // For an indefinite value the body leaves out the closing 00 00, while getLength counts
        // it: A1 80 02 01 05 00 00 has 3 body octets and a length of 7.
        EXPECT_EQ(toHex(any.getMemory(), any.lenOfBody()), normHex(c.contents)) << c.input;
        EXPECT_EQ(encodeHex(any), normHex(c.written));
        EXPECT_EQ(any.getLength(), static_cast<long>(in.size()));
    }
}

TEST(ASNanyRead, KeptContentsAreInPlace)
{
    std::vector<char> in = hexBytes("04 81 02 AA BB");
    ASNany any(TAG_ANY);
    ASSERT_EQ(readHex(any, in, -1, ASN_FLAG_CONST), 5);
    // The header 04 81 02 takes three octets, so the contents pointer must be the input itself at
    // offset 3. The input vector therefore has to outlive the holder.
    EXPECT_EQ(any.getMemory(), in.data() + 3);
    EXPECT_EQ(toHex(any.getMemory(), 2), "AA BB");
    EXPECT_EQ(encodeHex(any), "04 81 02 AA BB");
    EXPECT_NE(assertionText([&] { any.build("x", 1); }).find("Assertion !(flags & ASN_FLAG_CONST) failed in libfmtasn/libasn/asnany"),
              std::string::npos);
}

TEST(ASNanyRead, ExpectedTagAppliesAtEveryRead)
{
    ASNany anyHolder(TAG_ANY);
    std::vector<char> a = hexBytes("02 01 05");
    std::vector<char> b = hexBytes("04 01 05");
    EXPECT_EQ(readHex(anyHolder, a, -1, 0), 3);
    // The first read stored tag 02, but the expected tag is still TAG_ANY, so an element with tag
    // 04 is taken too.
    EXPECT_EQ(readHex(anyHolder, b, -1, 0), 3) << "TAG_ANY accepts again";
    ASNany nullHolder(0x05);
    EXPECT_EQ(nullHolder.getDefaultTag(), 0x05);
    EXPECT_EQ(readHex(nullHolder, a, -1, 0), 0);
    ASNany ctx(0xA0);
    // A universal tag such as 05 is its own default; a context tag gives TAG_ANY and sets the
    // tagged flag instead.
    EXPECT_EQ(ctx.getDefaultTag(), TAG_ANY);
    EXPECT_TRUE(ctx.flags & ASN_FLAG_TAGGED);
}

TEST(ASNanyBuild, CopiesAssignmentsAndEquality)
{
    ASNany a(TAG_ANY);
    EXPECT_EQ(a.build(0x04, "\x01\x02", 2), 1);
    EXPECT_EQ(encodeHex(a), "04 02 01 02");
    ASNany b(a);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(encodeHex(b), "04 02 01 02");
    ASNany c(std::move(b));
    EXPECT_TRUE(a == c);
    // Moving takes the contents away and leaves the source with an empty body.
    EXPECT_EQ(b.lenOfBody(), 0);

    ASNinteger i(0);
    i = 0x1234ULL;
    ASNany captured(0x05);
    captured = i;
    EXPECT_EQ(captured.tag, 0x02);
    EXPECT_EQ(encodeHex(captured), "02 02 12 34");
    // Assignment replaces the current tag with 02 but not the tag the holder was constructed to
    // expect.
    EXPECT_EQ(captured.getExpectedTag(), 0x05);

    ASNany d(TAG_ANY);
    d = a;
    EXPECT_TRUE(d == a);
    d.build(0x04, "\x01\x03", 2);
    EXPECT_FALSE(d == a);
}

// A CHOICE of the shape of a general name, small enough for the tests.
class TestName : public ASNchoice {
public:
    explicit TestName(unsigned char t = 0)
        : ASNchoice(t), other(0xA0), rfc822(0x81), dns(0x82), dir(0xA4), ip(0x87)
    {
        // The position in this list is the index the tests use, so dns is 2 and ip is 4. The null
        // entry ends the list.
        list[0] = &other;
        list[1] = &rfc822;
        list[2] = &dns;
        list[3] = &dir;
        list[4] = &ip;
        list[5] = nullptr;
    }
    // In a const method the array elements are const, while the interface returns plain pointers;
    // the cast bridges the two.
    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    ASNbool other;  // stands for a structured alternative that refuses text
    IA5String rfc822;
    IA5String dns;
    ASNany dir;
    ASNoctstr ip;
    // Five alternatives and the closing null. The entries point at members of this same object, so
    // they must be set for each instance.
    ASNobject* list[6];
};

// Offers two universal types, so an untagged instance chooses by 02 or 04. With a context tag such
// as A0, that choice sits inside an outer header.
class TestTaggedInt : public ASNchoice {
public:
    explicit TestTaggedInt(unsigned char t) : ASNchoice(t), i(0), o(0)
    {
        list[0] = &i;
        list[1] = &o;
        list[2] = nullptr;
    }
    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }
    ASNinteger i;
    ASNoctstr o;
    ASNobject* list[3];
};

TEST(ASNchoiceRead, ChoosesByIdentifier)
{
    struct Case {
        const char* input;
        int index;
        unsigned char altTag;
    } cases[] = {
        {"82 0B 65 78 61 6D 70 6C 65 2E 63 6F 6D", 2, 0x82},
        {"A4 02 05 00", 3, 0xA4},
        {"81 03 61 40 62", 1, 0x81},
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        TestName n;
        EXPECT_EQ(readHex(n, in, -1, 0), static_cast<long>(in.size())) << c.input;
        EXPECT_EQ(n.getChosenIndex(), c.index) << c.input;
        ASSERT_NE(n.getChosen(), nullptr);
        EXPECT_EQ(n.getChosen()->tag, c.altTag) << c.input;
        EXPECT_EQ(encodeHex(n), normHex(c.input));
    }
    TestName n;
    std::vector<char> bad = hexBytes("30 00");
    // Identifier 30 matches none of the five alternatives, and the result is 0.
    EXPECT_EQ(readHex(n, bad, -1, 0), 0);
    // No alternative carries [9] or [APPLICATION 2]: none takes them.
    for (const char* other : {"89 03 41 42 43", "42 03 61 40 62"}) {
        TestName t;
        std::vector<char> in = hexBytes(other);
        EXPECT_LE(readHex(t, in, -1, 0), 0) << other;
        EXPECT_EQ(t.getChosen(), nullptr) << other;
    }
    EXPECT_EQ(readHex(n, bad, 1, 0), 0);
}

TEST(ASNchoiceRead, ExplicitChoice)
{
    TestTaggedInt t(0xA0);
    t.i = 5ULL;
    // Giving i a value does not select it; the choice has to be told which alternative to write.
    t.setChosen(&t.i);
    EXPECT_EQ(encodeHex(t), "A0 03 02 01 05");
    EXPECT_EQ(t.getLength(), 5);

    struct Case {
        const char* input;
        long expected;
    } cases[] = {
        {"A0 03 02 01 07", 5},
        {"A0 80 02 01 07 00 00", 7},
        {"A0 04 02 01 07 00", 0},   // outer encloses more than the alternative
        {"A0 80 02 01 07 01 00", 0},
        {"80 03 02 01 07", 0},      // a primitive outer identifier
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        TestTaggedInt r(0xA0);
        // The result covers the outer element: 2 header octets and 3 inner ones give 5, and an
        // indefinite outer adds its 00 00 for 7.
        EXPECT_EQ(readHex(r, in, -1, 0), c.expected) << c.input;
        if (c.expected > 0) {
            EXPECT_EQ(static_cast<unsigned long long>(r.i), 7u);
            EXPECT_EQ(encodeHex(r), normHex(c.input)) << "indefinite outer written back as read";
            EXPECT_EQ(r.getLength(), c.expected);
        }
    }
    // The holder's flag bits do not make an untagged choice read an outer header.
    TestTaggedInt plain(0);
    std::vector<char> in = hexBytes("02 01 07");
    EXPECT_EQ(readHex(plain, in, -1, ASN_FLAG_EXPLICIT | ASN_FLAG_NDEF), 3);
}

TEST(ASNchoiceRead, ReadAnyAndCopies)
{
    std::vector<char> in = hexBytes("A0 03 04 01 41");
    ASNany holder(TAG_ANY);
    ASSERT_EQ(readHex(holder, in, -1, 0), 5);
    TestTaggedInt t(0xA0);
    // The holder contains the outer element A0, and the inner identifier 04 selects the octet
    // string at index 1.
    EXPECT_EQ(t.readAny(&holder), 1);
    EXPECT_EQ(t.getChosenIndex(), 1);

    TestTaggedInt u(0xA1);
    u.copyFrom(t);
    EXPECT_EQ(u.getChosenIndex(), 1);
    EXPECT_TRUE(u == t) << "only the chosen contents are compared";
    // The copy brings over the selection and the contents, but u keeps its own outer tag A1.
    EXPECT_EQ(encodeHex(u), "A1 03 04 01 41");

    // A copy into a choice that keeps encodings holds a private copy.
    TestTaggedInt kept(0xA0);
    {
        std::vector<char> src = hexBytes("A0 04 02 02 01 00");
        TestTaggedInt s(0xA0);
        ASSERT_EQ(readHex(s, src, -1, ASN_FLAG_CONST), 6);
        kept.flags |= ASN_FLAG_CONST;
        kept.copyFrom(s);
        // Zeroing the input would change the values checked below if the copy still pointed into
        // it.
        src.assign(src.size(), 0);
    }
    EXPECT_EQ(static_cast<unsigned long long>(kept.i), 256u);
    EXPECT_EQ(encodeHex(kept), "A0 04 02 02 01 00");
}

TEST(ASNchoiceState, IndexesAndAssertions)
{
    TestName n;
    EXPECT_EQ(n.getChosenIndex(), -1);
    // Without an outer tag, a choice has no single tag of its own to report.
    EXPECT_EQ(n.getDefaultTag(), TAG_ANY);
    n.setChosenIndex(2);
    EXPECT_EQ(n.getChosen(), &n.dns);
    // The cast selects the overload that looks an alternative up by identifier octet; 87 belongs
    // to ip.
    n.setChosen(static_cast<unsigned char>(0x87));
    EXPECT_EQ(n.getChosen(), &n.ip);
    // Valid indexes are 0 to 4; 5 is the place of the closing null.
    EXPECT_NE(assertionText([&] { n.setChosenIndex(5); }).find("Assertion 0 failed in libfmtasn/libasn/asnchoice"),
              std::string::npos);
    n.clean();
    EXPECT_EQ(n.getChosen(), nullptr);
    // The length is that of the chosen alternative, so asking for it with none chosen is an
    // assertion.
    EXPECT_NE(assertionText([&] { n.getLength(); }).find("Assertion m_chosenObject != NULL failed in libfmtasn/libasn/asnchoice"),
              std::string::npos);
    // Cleaning keeps the outer tag of a tagged choice.
    TestTaggedInt t(0xA3);
    t.clean();
    t.i = 1ULL;
    t.setChosen(&t.i);
    EXPECT_EQ(encodeHex(t), "A3 03 02 01 01");
}

// Its list holds only the closing null, which breaks the rule that a choice has at least one
// alternative.
class EmptyChoice : public ASNchoice {
public:
    EmptyChoice() : ASNchoice(0) { list[0] = nullptr; }
    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }
    ASNobject* list[1];
};

TEST(ASNchoiceState, EmptyListAsserts)
{
    EmptyChoice e;
    std::vector<char> in = hexBytes("02 01 01");
    // The constructor accepts the empty list; the assertion comes when a value is read.
    EXPECT_NE(assertionText([&] { readHex(e, in, -1, 0); }).find("Assertion objectList[0] != NULL failed in"),
              std::string::npos);
}

TEST(ASNchoiceStream, StreamedHeaderChoosesTheAlternative)
{
    std::vector<char> in = hexBytes("82 03 61 62 63");
    TestName n;
    MemFile out;
    long r = EASN_INCOMPLETE;
    // Each pass offers one octet, so identifier, length and contents arrive in separate calls and
    // the choice must keep its state between them.
    for (std::size_t i = 0; i < in.size() && r == EASN_INCOMPLETE; ++i) {
        MemFile one(in.data() + i, 1, 0, 0);
        r = n.doReadData(one, false, out);
    }
    // The final result counts the whole element, 2 header octets and 3 of contents, not the single
    // octet of the last call.
    EXPECT_EQ(r, 5);
    EXPECT_EQ(n.getChosen(), &n.dns);
    EXPECT_EQ(std::string(n.dns.getMemory(), 3), "abc");
}

}  // namespace
