// SEQUENCE OF, SET OF and explicit tagging: order, lengths, indefinite forms,
// streaming, ownership, and the DER order of SET OF against openssl.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnany.h"
#include "asnc_testutil.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"

using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;

namespace {

// Feeds TLVs written as hex to the sequence, set, explicit and default wrappers and compares what
// they read, write and digest. The usual path is hex to octets, readFrom for the count of octets
// taken or 0 on refusal, then encodeHex for the whole value or elementsHex for its parts; norm
// brings an expected text into the spelling of toHex. A sequence keeps its order, while a set
// writes in the received order only as long as keepReadOrder holds and sorts otherwise. The
// containers own their elements, so what rawElement allocates is handed over to them.
std::string norm(const std::string& h) { return toHex(hex(h)); }

// Lists the elements in stored order, which for a set can differ from the order written. GetNext
// returns the current element and moves p on, so the loop has no step of its own; an empty list
// gives an empty vector.
template <class L>
std::vector<std::string> elementsHex(const L& list)
{
    std::vector<std::string> out;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
        out.push_back(encodeHex(*L::GetNext(p)));
    return out;
}

// Returns a new element that the caller owns until a container's Add accepts it. TAG_ANY lets it
// take whatever identifier the hex starts with.
ASNany* rawElement(const std::string& h)
{
    ASNany* a = new ASNany(TAG_ANY);
    std::vector<char> b = hex(h);
    EXPECT_GT(readFrom(*a, b), 0);
    return a;
}

// A counted element type: shows that the containers delete what they own.
int g_alive = 0;
// Each default construction raises g_alive and each destruction lowers it, so the count shows how
// many elements the lists still hold.
struct CountedInt : ASNinteger {
    CountedInt() { ++g_alive; }
    ~CountedInt() override { --g_alive; }
    using ASNinteger::operator=;
    // Assignment starts and ends no object, so it leaves g_alive alone.
    CountedInt& operator=(const CountedInt& o)
    {
        ASNinteger::operator=(o);
        return *this;
    }
};

// ---------------------------------------------------------------------------

TEST(AsncSequenceList, IdentifierRule)
{
    // The sequence forces the constructed bit 0x20: 0x81 becomes 0xA1 and 0x41 becomes 0x61. Both
    // 0 and the SET identifier 0x31 end as 0x30.
    struct Case {
        unsigned char tag;
        unsigned char expected;
    } cases[] = {{0, 0x30}, {0x31, 0x30}, {0x81, 0xA1}, {0xA0, 0xA0}, {0x41, 0x61}};
    for (const Case& c : cases) {
        ASNsequenceList<ASNany> s(c.tag);
        EXPECT_EQ(s.tag, c.expected) << int(c.tag);
        EXPECT_TRUE(s.flags & ASN_FLAG_CONSTRUCTED);
    }
}

TEST(AsncSequenceList, ReadsKeepsOrderAndWritesBack)
{
    struct Case {
        const char* name;
        const char* in;
        // Octets taken, header included: 30 09 with nine octets of contents gives 11. A refused
        // input gives 0.
        long result;
        // Empty for the refused rows too: elements decoded before the failure must not stay in the
        // list.
        std::vector<std::string> elements;
        const char* out;  // null: same as in
    } cases[] = {
        {"empty", "30 00", 2, {}, nullptr},
        {"three unsorted", "30 09 02 01 03 02 01 01 02 01 02", 11, {"02 01 03", "02 01 01", "02 01 02"}, nullptr},
        {"empty indefinite", "30 80 00 00", 4, {}, nullptr},
        {"indefinite kept", "30 80 02 01 07 02 01 08 00 00", 10, {"02 01 07", "02 01 08"}, nullptr},
        {"second element of wrong type", "30 06 02 01 01 04 01 01", 0, {}, nullptr},
        {"element runs past the contents", "30 04 02 01 01 02 05 00", 0, {}, nullptr},
        {"indefinite without end", "30 80 02 01 01", 0, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNsequenceList<ASNinteger> s(0);
        std::vector<char> in = hex(c.in);
        EXPECT_EQ(readFrom(s, in), c.result);
        EXPECT_EQ(elementsHex(s), c.elements);
        if (c.result > 0) {
            EXPECT_EQ(encodeHex(s), norm(c.out ? c.out : c.in));
        }
    }
}

// A copy writes what its original writes: the indefinite length included.
TEST(AsncSequenceList, IndefiniteContentLengthAndKeptByACopy)
{
    ASNsequenceList<ASNinteger> s(0);
    std::vector<char> in = hex("30 80 00 00");
    EXPECT_EQ(readFrom(s, in), 4);
    // With no elements, the contents are just the two end-of-contents octets, which the indefinite
    // form counts in.
    EXPECT_EQ(s.getContentLength(), 2);

    ASNsequenceList<ASNinteger> t(0);
    std::vector<char> two = hex("30 80 02 01 07 02 01 08 00 00");
    ASSERT_EQ(readFrom(t, two), 10);
    ASNsequenceList<ASNinteger> u(0);
    // Assignment has to carry the indefinite form along with the elements; a definite copy would
    // start with 30 06.
    u = t;
    EXPECT_EQ(encodeHex(u), norm("30 80 02 01 07 02 01 08 00 00"));
}

TEST(AsncSequenceList, IndefiniteWithinABound)
{
    // The bound leaves no room for the end-of-contents octets after the element.
    ASNsequenceList<ASNinteger> s(0);
    std::vector<char> in = hex("30 80 02 01 01 00 00");
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    // Header and element take 2 + 3 = 5 octets, so a bound of 6 leaves one octet where the end
    // mark needs two, although the file itself holds both.
    EXPECT_EQ(s.read(&m, 6, 0), 0);
    // A fresh MemFile starts again at the first octet, whatever the refused read consumed.
    MemFile m2(in.data(), static_cast<long>(in.size()), 0, 0);
    EXPECT_EQ(s.read(&m2, 7, 0), 7);
}

TEST(AsncSequenceList, ReadReplacesAndOwnsElements)
{
    // The counter is global, so it is set to a known value before any element exists.
    g_alive = 0;
    {
        ASNsequenceList<CountedInt> s(0);
        std::vector<char> five = hex("30 0F 02 01 01 02 01 02 02 01 03 02 01 04 02 01 05");
        ASSERT_EQ(readFrom(s, five), 17);
        EXPECT_EQ(g_alive, 5);
        std::vector<char> two = hex("30 06 02 01 09 02 01 0A");
        ASSERT_EQ(readFrom(s, two), 8);
        // The second read deletes the five old elements before or while it stores its own two.
        EXPECT_EQ(g_alive, 2);

        ASNsequenceList<CountedInt> target(0x81);
        std::vector<char> fiveTagged = hex("A1 0F 02 01 01 02 01 02 02 01 03 02 01 04 02 01 05");
        ASSERT_EQ(readFrom(target, fiveTagged), 17);
        // Two elements in s and five in target.
        EXPECT_EQ(g_alive, 7);
        target = s;
        // The assignment drops the target's five and copies two: 2 + 2 = 4. Shared elements would
        // leave 2.
        EXPECT_EQ(g_alive, 4);
        // The target was made with 0x81, stored as 0xA1, and assignment does not replace that with
        // the source's 0x30.
        EXPECT_EQ(target.tag, 0xA1);
        EXPECT_EQ(elementsHex(target), elementsHex(s));
        // Independent copies: changing the source leaves the target.
        *ASNsequenceList<CountedInt>::GetAt(s.GetHeadPosition()) = 77ULL;
        EXPECT_NE(elementsHex(target), elementsHex(s));
    }
    // Leaving the block destroys both lists; a count above 0 would be a leak, one below 0 a double
    // delete.
    EXPECT_EQ(g_alive, 0);
}

TEST(AsncSequenceList, DigestCoversTheEncoding)
{
    ASNsequenceList<ASNinteger> s(0);
    // The indefinite form is used so that the digest also has to cover the 80 length octet and the
    // closing 00 00.
    std::vector<char> in = hex("30 80 02 01 07 02 01 08 00 00");
    ASSERT_EQ(readFrom(s, in), 10);
    ASNany whole(TAG_ANY);
    ASSERT_EQ(readFrom(whole, in), 10);
    // The running digest equals the digest of the written octets.
    std::vector<char> written = asnc::encode(s);
    ASNoctstr o;
    o.build(written.data(), written.size());
    std::vector<unsigned char> a = asnc::digestOf(s);
    std::vector<unsigned char> b(32);
    // The second digest is computed by hand over the written octets, in the order init, step,
    // finish, getHash. The context belongs to the caller, hence the delete.
    LvHash* h = s.createHashCtx(LV_HASH_DHF_ALGO_SHA256);
    h->init();
    h->step(reinterpret_cast<const unsigned char*>(written.data()), static_cast<unsigned int>(written.size()));
    h->finish();
    h->getHash(32, b.data());
    delete h;
    EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------

TEST(AsncSetList, IdentifierRule)
{
    // Unlike the sequence, the set adds no constructed bit to a given tag: 0x80 stays 0x80. Only 0
    // and the two universal identifiers 0x30 and 0x31 become 0x31.
    struct Case {
        unsigned char tag;
        unsigned char expected;
    } cases[] = {{0, 0x31}, {0x31, 0x31}, {0x30, 0x31}, {0xA1, 0xA1}, {0x80, 0x80}};
    for (const Case& c : cases) {
        ASNsetList<ASNany> s(c.tag);
        EXPECT_EQ(s.tag, c.expected) << int(c.tag);
        EXPECT_FALSE(s.keepReadOrder);
    }
}

TEST(AsncSetList, ReceivedOrderUntilChanged)
{
    ASNsetList<ASNany> s;
    std::vector<char> in = hex("31 06 04 01 02 04 01 01");
    ASSERT_EQ(readFrom(s, in), 8);
    // Reading a definite set turns the flag on, so 02 before 01 is written back as received and a
    // digest over the original octets still matches.
    EXPECT_TRUE(s.keepReadOrder);
    EXPECT_EQ(encodeHex(s), norm("31 06 04 01 02 04 01 01"));
    ASNany whole(TAG_ANY);
    ASSERT_EQ(readFrom(whole, in), 8);
    EXPECT_EQ(asnc::digestOf(s), asnc::digestOf(whole));

    ASSERT_EQ(s.Add(rawElement("04 01 03")), 1);
    // After a change there is no received order left to reproduce, so Add clears the flag and
    // writing sorts.
    EXPECT_FALSE(s.keepReadOrder);
    EXPECT_EQ(encodeHex(s), norm("31 09 04 01 01 04 01 02 04 01 03"));
    // Writing sorted the output but not the list: the stored order is still 02, 01, 03.
    EXPECT_EQ(elementsHex(s), (std::vector<std::string>{"04 01 02", "04 01 01", "04 01 03"}));
    std::vector<char> sorted = hex("31 09 04 01 01 04 01 02 04 01 03");
    ASNany sortedAny(TAG_ANY);
    ASSERT_EQ(readFrom(sortedAny, sorted), 11);
    // The digest has to follow the sorted octets that are written, not the stored order.
    EXPECT_EQ(asnc::digestOf(s), asnc::digestOf(sortedAny));

    // Only sort itself rearranges the stored elements.
    ASSERT_EQ(s.sort(), 1);
    EXPECT_EQ(elementsHex(s), (std::vector<std::string>{"04 01 01", "04 01 02", "04 01 03"}));
}

TEST(AsncSetList, IdentifierDecidesBeforeLengthAndZeroPadding)
{
    ASNsetList<ASNany> s;
    s.Add(rawElement("13 01 41"));
    s.Add(rawElement("0C 03 41 42 43"));
    // 0C precedes 13 although its element is longer: the first octet decides before any length is
    // compared.
    EXPECT_EQ(encodeHex(s), norm("31 08 0C 03 41 42 43 13 01 41"));
    // Equal prefixes: the longer one with non-zero octets after comes later.
    ASNsetList<ASNany> t;
    t.Add(rawElement("04 02 01 00"));
    t.Add(rawElement("04 01 01"));
    // Both begin with 04, so the second octet decides: 01 comes before 02.
    EXPECT_EQ(encodeHex(t), norm("31 07 04 01 01 04 02 01 00"));
}

TEST(AsncSetList, CopyKeepsReceivedOrderButNotIdentifier)
{
    ASNsetList<ASNany> s;
    std::vector<char> in = hex("31 06 04 01 02 04 01 01");
    ASSERT_EQ(readFrom(s, in), 8);
    ASNsetList<ASNany> t(0xA0);
    // Assignment copies the elements and the received order, while the target keeps its own 0xA0.
    t = s;
    EXPECT_EQ(t.tag, 0xA0);
    EXPECT_EQ(encodeHex(t), norm("A0 06 04 01 02 04 01 01"));
}

TEST(AsncSetList, FailuresAndAssertions)
{
    ASNsetList<ASNany> s;
    // The indefinite form reads to its end-of-contents octets, in the order
    // received; without them, or with a length in them, it is refused.
    std::vector<char> ndef = hex("31 80 04 01 02 04 01 01 00 00");
    EXPECT_EQ(readFrom(s, ndef), 10);
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_TRUE(s.keepReadOrder);
    // The first text ends without an end mark, the second has 00 01 in its place, and the third is
    // cut after one zero octet.
    for (const char* bad : {"31 80 04 01 02 04 01 01", "31 80 04 01 02 00 01 00", "31 80 04 01 02 00"}) {
        std::vector<char> in = hex(bad);
        EXPECT_EQ(readFrom(s, in), 0) << bad;
    }
    // Elements that run past the contents: a failed read leaves the set empty.
    std::vector<char> over = hex("31 04 04 01 01 04 01 01");
    // The contents are 4 octets long and the first element takes 3, so the second has a single
    // octet left.
    EXPECT_EQ(readFrom(s, over), 0);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_FALSE(s.keepReadOrder);
    // The unique_ptr stays the owner because Add raises before it takes the element; had Add kept
    // it, the element would be deleted twice.
    std::unique_ptr<ASNany> open(new ASNany(TAG_ANY));
    // A try block is used instead of EXPECT_THROW because the message is examined too.
    try {
        s.Add(open.get());
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion i->tag != TAG_ANY failed in libfmtasn/libasn/asnsetl"),
                  std::string::npos);
    }
    // The element that was refused stays the caller's: nothing was added.
    EXPECT_EQ(s.GetCount(), 0);
}

// An element that cannot be written: the set may not digest without it.
struct UnwritableAny : ASNany {
    // The fixed tag 0x04 gets the element past Add's assertion against TAG_ANY, so the failure
    // comes later, in the digest.
    UnwritableAny() : ASNany(0x04) {}
    long write(GenericFile*) const override { return EASN_FILE; }
};

TEST(AsncSetList, DigestOfAnUnwritableSetRaises)
{
    ASNsetList<ASNany> one;
    one.Add(new UnwritableAny());
    // A single element needs no ordering, yet its failed write must still raise instead of giving
    // a digest of an incomplete set.
    EXPECT_THROW(asnc::digestOf(one), ZirizException);
    ASNsetList<ASNany> two;
    two.Add(new UnwritableAny());
    two.Add(rawElement("04 01 01"));
    try {
        asnc::digestOf(two);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        // The failed condition shows that the error returned by write reaches the set as a length
        // that is not positive.
        EXPECT_NE(std::string(e.what()).find("Assertion partlen > 0 failed in libfmtasn/libasn/asnsetl"),
                  std::string::npos);
    }
}

TEST(AsncSetList, KeepElementEncodingsReproducesNonDer)
{
    // A BOOLEAN of value 01 and a non-minimal length survive a re-encoding.
    ASNsetList<ASNany> s;
    // Set before the read, since that is when the elements' received octets are at hand.
    s.keepElementEncodings = true;
    // 04 81 01 05 spells the length 1 in the long form, and the BOOLEAN has 01 where DER wants FF.
    // Both must come out unchanged.
    std::vector<char> in = hex("31 07 04 81 01 05 01 01 01");
    ASSERT_EQ(readFrom(s, in), 9);
    ASNsetList<ASNany> t;
    // Clearing the flag forces sorting, which shows that the order of the elements and their kept
    // octets are independent: 01 moves ahead of 04, but neither element is re-encoded.
    s.keepReadOrder = false;
    EXPECT_EQ(encodeHex(s), norm("31 07 01 01 01 04 81 01 05"));
}

TEST(AsncSetList, StreamedIndefiniteAtEverySplit)
{
    std::vector<char> in = hex("31 80 04 01 01 00 00");
    // Piece sizes from 1 to 7 cut the input inside the header, the element and the end mark in
    // turn.
    for (std::size_t piece = 1; piece <= in.size(); ++piece) {
        SCOPED_TRACE(piece);
        ASNsetList<ASNany> s;
        MemFile out;
        EXPECT_EQ(asnc::streamIn(s, in, piece, out), 7);
        ASSERT_EQ(s.GetCount(), 1);
        EXPECT_EQ(elementsHex(s)[0], norm("04 01 01"));
        // A streamed read leaves the flag off, unlike readFrom, so such a set is written in sorted
        // order.
        EXPECT_FALSE(s.keepReadOrder);
    }
    // Indefinite elements inside an indefinite set, at every split.
    std::vector<char> nested = hex("31 80 24 80 04 01 61 04 02 62 63 00 00 04 01 64 00 00");
    for (std::size_t piece = 1; piece <= nested.size(); ++piece) {
        SCOPED_TRACE(piece);
        ASNsetList<ASNoctstr> s;
        MemFile out;
        EXPECT_EQ(asnc::streamIn(s, nested, piece, out), static_cast<long>(nested.size()));
        // The two parts count as one element, next to the plain 64.
        ASSERT_EQ(s.GetCount(), 2);
        const ASNoctstr* first = ASNsetList<ASNoctstr>::GetAt(s.GetHeadPosition());
        EXPECT_EQ(std::string(first->getMemory(), first->getContentsLength()), "abc");
    }
    // Definite sets stream too; elements running past the length give 0.
    ASNsetList<ASNany> d;
    MemFile out;
    std::vector<char> def = hex("31 06 04 01 02 04 01 01");
    EXPECT_EQ(asnc::streamIn(d, def, 3, out), 8);
    // Received as 02, 01 and written as 01, 02, because streaming kept no received order.
    EXPECT_EQ(encodeHex(d), norm("31 06 04 01 01 04 01 02"));
    ASNsetList<ASNany> bad;
    std::vector<char> past = hex("31 04 04 01 01 04 01 02");
    // A piece of 100 exceeds the input, so everything arrives at once.
    EXPECT_EQ(asnc::streamIn(bad, past, 100, out), 0);
    // A header handed on from the end-of-contents check that the element refuses.
    ASNsetList<ASNinteger> wrong;
    std::vector<char> wrongType = hex("31 80 04 01 01 00 00");
    // Either 0 or a negative error is accepted as refusal; what matters is that no half-read
    // element stays behind.
    EXPECT_LE(asnc::streamIn(wrong, wrongType, 100, out), 0);
    EXPECT_EQ(wrong.GetCount(), 0);
}

// DER order against openssl: the oracle sorts a SET OF when it encodes one.
TEST(AsncSetList, DerOrderMatchesOpenssl)
{
    asnc::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    struct Item {
        const char* conf;
        const char* der;
    };
    // Each item pairs openssl's description with the octets expected for it. The second set mixes
    // signs: octets compare as unsigned, so 02 01 7F (127) precedes 02 01 FF (-1), and 128 follows
    // both because its length octet is 02.
    const std::vector<std::vector<Item>> sets = {
        {{"UTF8:ABC", "0C 03 41 42 43"}, {"PRINTABLESTRING:A", "13 01 41"}, {"INTEGER:300", "02 02 01 2C"},
         {"INTEGER:2", "02 01 02"}, {"OCTETSTRING:zz", "04 02 7A 7A"}, {"OCTWRAP,INTEGER:5", "04 03 02 01 05"}},
        {{"INTEGER:0", "02 01 00"}, {"INTEGER:-1", "02 01 FF"}, {"INTEGER:127", "02 01 7F"},
         {"INTEGER:128", "02 02 00 80"}, {"BOOLEAN:TRUE", "01 01 FF"}, {"NULL", "05 00"}, {"OID:2.5.4.3", "06 03 55 04 03"}},
    };
    for (std::size_t k = 0; k < sets.size(); ++k) {
        SCOPED_TRACE(k);
        std::string conf = "asn1=SET:s\n[s]\n";
        ASNsetList<ASNany> ours;
        for (std::size_t i = 0; i < sets[k].size(); ++i) {
            // Keys e0, e1 and so on give openssl the items in the same order in which Add receives
            // them, so both sides start unsorted alike.
            conf += "e" + std::to_string(i) + "=" + sets[k][i].conf + "\n";
            ours.Add(rawElement(sets[k][i].der));
        }
        asnc::writeFile(dir.file("s.cnf"), conf);
        ASSERT_TRUE(asnc::run("openssl asn1parse -genconf " + dir.file("s.cnf") + " -noout -out " + dir.file("s.der")));
        std::vector<char> theirs = asnc::readFile(dir.file("s.der"));
        EXPECT_EQ(encodeHex(ours), toHex(theirs));
        // Read back: the received order is theirs, so the encoding is kept.
        ASNsetList<ASNany> back;
        // Here the order comes from the file, so this checks keeping an order, where the
        // comparison above checked producing it.
        EXPECT_EQ(readFrom(back, theirs), static_cast<long>(theirs.size()));
        EXPECT_EQ(encodeHex(back), toHex(theirs));
    }
}

// ---------------------------------------------------------------------------

TEST(AsncExplicit, DefiniteAndIndefiniteWrappers)
{
    // The inner element must fill the contents exactly. With A3 04 one octet is left over, with A3
    // 02 the integer needs four octets but has two, and both are refused.
    struct Case {
        const char* name;
        const char* in;
        long result;
    } cases[] = {
        {"exact", "A3 03 02 01 05", 5},
        {"contents longer than inner", "A3 04 02 01 05 00", 0},
        {"inner longer than contents", "A3 02 02 02 01 05", 0},
        {"indefinite with end", "A3 80 02 01 05 00 00", 7},
        {"indefinite without end", "A3 80 02 01 05 01 01", 0},
        {"indefinite cut", "A3 80 02 01 05", 0},
        {"other context number", "A1 03 02 01 05", 0},
        {"other context number, indefinite", "A0 80 02 01 05 00 00", 0},
        {"application class", "63 03 02 01 05", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNexpl<ASNinteger> w(0xA3);
        std::vector<char> in = hex(c.in);
        EXPECT_EQ(readFrom(w, in), c.result);
        if (c.result > 0) {
            // The value is compared only for accepted input; a refused read promises nothing about
            // inner.
            EXPECT_TRUE(w.inner == 5);
        }
    }
    ASNexpl<ASNinteger> w(0xA3);
    w.inner = 5ULL;
    EXPECT_EQ(encodeHex(w), norm("A3 03 02 01 05"));
    EXPECT_EQ(w.getLength(), 5);
    ASNany raw(TAG_ANY);
    std::vector<char> b = hex("A3 03 02 01 05");
    ASSERT_EQ(readFrom(raw, b), 5);
    EXPECT_EQ(asnc::digestOf(w), asnc::digestOf(raw));
}

TEST(AsncExplicit, ReadAnyDecodesInPlace)
{
    ASNexpl<ASNinteger> w(0xA2);
    ASNany raw(TAG_ANY);
    std::vector<char> b = hex("A5 05 02 01 20 FF FF");
    ASSERT_EQ(readFrom(raw, b), 7);
    // readAny takes the contents of a value already read and does not compare identifiers: 0xA5 is
    // accepted and w keeps 0xA2. The integer uses 3 of the 5 octets, and the FF FF behind it does
    // not make the call fail, whereas readFrom refuses left-over contents.
    EXPECT_EQ(w.readAny(&raw), 1);
    EXPECT_EQ(w.tag, 0xA2);
    EXPECT_TRUE(w.inner == 32);
    ASNany empty(TAG_ANY);
    std::vector<char> e = hex("A5 00");
    ASSERT_EQ(readFrom(empty, e), 2);
    // Without contents there is no inner element to decode, so the result is 0.
    EXPECT_EQ(w.readAny(&empty), 0);

    ASNexpl<ASNinteger> kept(0xA2);
    std::vector<char> k = hex("A2 03 02 01 20");
    ASSERT_EQ(readFrom(kept, k, ASN_FLAG_CONST), 5);
    // A value read with ASN_FLAG_CONST holds on to its encoding, so decoding another value into it
    // raises.
    EXPECT_THROW(kept.readAny(&raw), ZirizException);
}

TEST(AsncExplicit, StreamedReadAndWrite)
{
    std::vector<char> in = hex("A0 80 04 03 61 62 63 00 00");
    for (std::size_t piece = 1; piece <= in.size(); ++piece) {
        SCOPED_TRACE(piece);
        ASNexpl<ASNoctstr> w(0xA0);
        MemFile out;
        // All 9 octets count: 2 of header, 5 of inner element and 2 of end mark.
        EXPECT_EQ(asnc::streamIn(w, in, piece, out), 9);
        EXPECT_EQ(std::string(w.inner.getMemory(), w.inner.getContentsLength()), "abc");
    }
    ASNexpl<ASNinteger> w(0xA1);
    w.inner = 300ULL;
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    MemFile out;
    // 300 is 0x012C and needs two octets, so the inner TLV has 4 and the wrapper 6. The input file
    // is empty; the octets come from inner.
    EXPECT_EQ(w.doWriteData(none, true, &out), 6);
    EXPECT_EQ(toHex(std::vector<char>(out.pBuf, out.pBuf + out.len)), norm("A1 04 02 02 01 2C"));
}

TEST(AsncDefaultBase, OmittedOnlyAtItsDefault)
{
    ASNinteger def;
    def = 1ULL;
    ASNdefaultBase<ASNinteger, ASNinteger, 0> field(def);
    // A new field starts at the default it was given, and isDefault follows later changes of
    // value.
    EXPECT_TRUE(field.isDefault());
    field.value = 2ULL;
    EXPECT_FALSE(field.isDefault());
}

}  // namespace
