// Directory entry shape, object values and data-object values: strict
// reading, the explicit or implicit form kept, and the card layer's pointer.
#include <gtest/gtest.h>

#include "libfmtasn/libasn/asnbool.h"
#include "libpkcs15/asnpkcs15commonauthenticationobjectattributes.h"
#include "libpkcs15/asnpkcs15commondataobjectattributes.h"
#include "libpkcs15/asnpkcs15dataobjectattributes.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "pkcs15_testutil.h"

using namespace p15test;

namespace {

// An entry is a SEQUENCE of common object attributes, class attributes, an optional [0] subclass
// element and a required [1] with the type attributes.
typedef ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateRSAKeyAttributes> RsaEntry;
typedef ASNPkcs15Object<ASNPkcs15CommonDataObjectAttributes, ASNnull, ASNPkcs15DataObjectAttributes> DataEntry;
typedef ASNPkcs15Object<ASNPkcs15CommonAuthObjectAttributes, ASNnull, ASNPkcs15PinAttributes> PinEntry;

// Common object attributes (empty), common key attributes (iD 01, usage encrypt).
const std::string kHead = "30 00 30 07 04 01 01 03 02 07 80";
// RSA type attributes: indirect path 3F00, modulusLength 2048.
const std::string kRsaAttrs = "30 0A 30 04 04 02 3F 00 02 02 08 00";
// The RSA attributes without their SEQUENCE header 30 0A, which is what remains when an implicit
// [1] takes the place of that tag.
const std::string kRsaContents = "30 04 04 02 3F 00 02 02 08 00";

// Puts the two required leading elements before the given rest and wraps the whole in a SEQUENCE
// with the right length.
std::string entry(const std::string& rest)
{
    return suitetest::hexOf(suitetest::tlv(0x30, suitetest::unhex(kHead + rest)));
}
std::string T(unsigned char tag, const std::string& contents)
{
    return suitetest::hexOf(suitetest::tlv(tag, suitetest::unhex(contents)));
}
std::string tagged(unsigned char tag, const std::string& contents)
{
    return suitetest::hexOf(suitetest::tlv(tag, suitetest::unhex(contents)));
}

}  // namespace

TEST(Pkcs15Object, ReadTable)
{
    // Explicit is A1 0C 30 0A 30 04, implicit is A1 0A 30 04 04 02. Both have 30 right after the
    // header, so the first inner tag alone doesn't tell the two forms apart.
    const std::string typeExplicit = tagged(0xA1, kRsaAttrs);
    const std::string typeImplicit = tagged(0xA1, kRsaContents);
    // [0] may be left out but must come before [1], and [1] must appear once and last. An empty
    // subclass has two spellings, A0 02 30 00 and A0 00, and each has to be written back as it was
    // read.
    const Row rows[] = {
        {"type attributes explicit", entry(typeExplicit), true},
        {"type attributes implicit", entry(typeImplicit), true},
        {"subclass explicit, empty", entry("A0 02 30 00" + typeExplicit), true},
        {"subclass implicit, empty", entry("A0 00" + typeExplicit), true},
        {"subclass with explicit key identifiers",
         entry("A0 0F 30 0D A0 0B 30 09 30 07 02 01 05 04 02 AB CD" + typeExplicit), true},
        {"[1] before [0]", entry(typeExplicit + "A0 02 30 00"), false},
        {"[1] twice", entry(typeExplicit + typeExplicit), false},
        {"element after [1]", entry(typeExplicit + "05 00"), false},
        {"no [1]", entry("A0 02 30 00"), false},
        {"ends after class attributes", entry(""), false},
        {"[2] instead of [1]", entry(tagged(0xA2, kRsaAttrs)), false},
        {"[0] twice", entry("A0 02 30 00 A0 02 30 00" + typeExplicit), false},
        {"[1] of indefinite length", entry("A1 80" + kRsaAttrs + "00 00"), false},
    };
    readTable<RsaEntry>(rows, sizeof rows / sizeof rows[0]);
}

TEST(Pkcs15Object, DataAndPinEntries)
{
    const std::string cdoa = "30 00 30 05 0C 03 61 62 63";
    const std::string coaa = "30 00 30 03 04 01 01";
    // The flags, an ENUMERATED 1 and the INTEGERs 4 and 8 take 4 + 3 + 3 + 3 = 13 octets, 0D hex.
    const std::string pin = "30 0D 03 02 07 80 0A 01 01 02 01 04 02 01 08";
    // The value is a CHOICE, so [1] has to wrap the complete alternative. In the last row the
    // path's SEQUENCE header is missing and the entry is refused.
    const Row dataRows[] = {
        {"indirect value", T(0x30, cdoa + "A1 08 30 06 04 04 3F 00 50 31"), true},
        {"direct value", T(0x30, cdoa + "A1 07 A0 05 0C 03 61 62 63"), true},
        {"ASN.1 NULL as subclass", T(0x30, cdoa + "A0 02 05 00 A1 04 30 02 04 00"), true},
        {"direct-protected value", T(0x30, cdoa + "A1 02 A2 00"), false},
        {"URL value", T(0x30, cdoa + "A1 03 13 01 61"), false},
        {"value not explicit", T(0x30, cdoa + "A1 06 04 04 3F 00 50 31"), false},
    };
    readTable<DataEntry>(dataRows, sizeof dataRows / sizeof dataRows[0]);
    // Cutting six characters off pin drops the text of its header, 30 0D and the spaces, which
    // leaves the contents for the implicit form.
    const Row pinRows[] = {
        {"explicit", T(0x30, coaa + T(0xA1, pin)), true},
        {"implicit", T(0x30, coaa + T(0xA1, pin.substr(6))), true},
        {"element after [1]", T(0x30, coaa + T(0xA1, pin) + "05 00"), false},
    };
    readTable<PinEntry>(pinRows, sizeof pinRows / sizeof pinRows[0]);
}

TEST(Pkcs15Object, ImplicitFormKeptUntilClean)
{
    RsaEntry e;
    ASSERT_GT(readHex(e, entry(tagged(0xA1, kRsaContents))), 0);
    // [0] was absent, and its flag has to say so, or the write below would add an empty one.
    EXPECT_FALSE(e.wasSubClassAttributes);
    EXPECT_EQ(hexOut(e), norm(entry(tagged(0xA1, kRsaContents))));

    // Rebuilt after clean(), the entry is written explicitly again.
    RsaEntry src;
    ASSERT_GT(readHex(src, entry(tagged(0xA1, kRsaAttrs))), 0);
    e.clean();
    // The class attributes are required in an entry and clean has emptied them, so they are put
    // back before the type attributes are filled in.
    e.classAttributes = src.classAttributes;
    const unsigned short ids[] = {0x3F00};
    ASSERT_TRUE(e.typeAttributes.value.indirect.setPath(ids, 1));
    e.typeAttributes.modulusLength = 2048ULL;
    EXPECT_EQ(hexOut(e), norm(entry(tagged(0xA1, kRsaAttrs))));
    EXPECT_TRUE(opensslParses(suitetest::written(e)));
}

TEST(Pkcs15ObjectValue, AlternativeByTag)
{
    // The index is the position of the alternative: 0 path, 1 direct, 2 indirect-protected, 3
    // direct-protected. The tags [0] to [2] are implicit, so the INTEGER 7 is 80 01 07; wrapped as
    // A0 03 02 01 07 it is refused. Unsupported direct-protected values give EASN_NDEF, tags of no
    // readable alternative give 0.
    struct Case {
        const char* name;
        const char* der;
        long result;  // > 0: read; else the read result
        int chosen;  // -2: left partly read, not looked at
    } cases[] = {
        {"indirect path", "30 04 04 02 3F 00", 1, 0},
        {"direct value", "80 01 07", 1, 1},
        {"indirect-protected path", "A1 04 04 02 3F 00", 1, 2},
        {"direct-protected", "82 00", EASN_NDEF, 3},
        {"direct-protected constructed", "A2 00", EASN_NDEF, 3},
        {"URL as PrintableString", "13 03 61 62 63", 0, -1},
        {"URL as [3]", "A3 05 13 03 61 62 63", 0, -1},
        {"[3] primitive is no direct value", "83 01 07", 0, -1},
        {"direct INTEGER in constructed form", "A0 03 02 01 07", 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15ObjectValue<ASNinteger> v;
        long r = readHex(v, c.der);
        if (c.result > 0) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(c.der));
        } else {
            EXPECT_EQ(r, c.result);
        }
        // An index is compared only after a successful read; a refused read may leave the value
        // half filled.
        if (c.chosen >= 0 && c.result > 0) {
            EXPECT_EQ(v.getChosenIndex(), c.chosen);
        }
        // With no alternative matched there must be no chosen object that a caller could use by
        // mistake.
        if (c.chosen == -1) {
            EXPECT_EQ(v.getChosen(), nullptr);
        }
    }
}

TEST(Pkcs15ObjectValue, PointerSurvivesCleanReadAndCopy)
{
    // Just an address to compare with; the pointer is stored and handed back, and the int is never
    // read through it.
    int cardObject = 0;
    ASNPkcs15ObjectValue<ASNinteger> v, w;
    v.indirectDataPointer = &cardObject;
    ASSERT_GT(readHex(v, "80 01 07"), 0);
    EXPECT_EQ(v.indirectDataPointer, &cardObject);
    v.clean();
    // clean goes back to the path alternative, here with an empty OCTET STRING, and keeps the
    // caller's pointer.
    EXPECT_EQ(v.getChosenIndex(), 0);
    EXPECT_EQ(hexOut(v), norm("30 02 04 00"));
    EXPECT_EQ(v.indirectDataPointer, &cardObject);

    ASSERT_GT(readHex(v, "A1 04 04 02 3F 00"), 0);
    w = v;
    // The pointer stays with its own object: a copy starts with null, and whoever needs it there
    // has to set it again.
    EXPECT_EQ(w.indirectDataPointer, nullptr);
    EXPECT_EQ(w.getChosenIndex(), 2);
    // The two still compare equal although one pointer is set and the other null, so the pointer
    // takes no part in the comparison.
    EXPECT_TRUE(w == v);

    // A direct-protected value can be neither written nor copied.
    ASNPkcs15ObjectValue<ASNinteger> p;
    // Reading never yields this alternative successfully, so it is chosen by hand to reach the
    // failure paths: write reports 0 or less, and assignment, which has no result to return,
    // throws.
    p.setChosenIndex(3);
    MemFile out;
    EXPECT_LE(p.write(&out), 0);
    EXPECT_THROW(w = p, std::bad_alloc);
}

TEST(Pkcs15DataObjectAttributes, ReadTable)
{
    // A direct value is kept as raw contents, so [0] may be constructed or primitive. A
    // constructed one is still checked inside: 30 80 within A0 is refused for its indefinite
    // length.
    const Row rows[] = {
        {"indirect path", "30 06 04 04 3F 00 50 31", true},
        {"direct, constructed", "A0 05 0C 03 61 62 63", true},
        {"direct, primitive", "80 03 01 02 03", true},
        {"indirect-protected", "A1 04 04 02 3F 00", true},
        {"direct-protected", "A2 00", false},
        {"URL", "13 03 61 62 63", false},
        {"direct with an indefinite inner element", "A0 06 30 80 05 00 00 00", false},
    };
    readTable<ASNPkcs15DataObjectAttributes>(rows, sizeof rows / sizeof rows[0]);
}

TEST(Pkcs15DataObjectAttributes, Values)
{
    ASNPkcs15DataObjectAttributes v;
    // A new object is already writable: it starts as an indirect value with an empty path.
    EXPECT_EQ(hexOut(v), norm("30 02 04 00"));
    ASSERT_GT(readHex(v, "30 06 04 04 3F 00 50 31"), 0);
    unsigned short ids[2] = {};
    EXPECT_EQ(v.indirect.getPath(ids, 2), 2);
    EXPECT_EQ(ids[0], 0x3F00);
    EXPECT_EQ(ids[1], 0x5031);
    ASSERT_GT(readHex(v, "A0 05 0C 03 61 62 63"), 0);
    EXPECT_EQ(v.getChosenIndex(), 1);
    // The contents are opaque and may include zero octets, so the string is built with the body
    // length; the header A0 05 is not part of it.
    EXPECT_EQ(suitetest::hexOf(std::string(v.direct.getMemory(), v.direct.lenOfBody())), norm("0C 03 61 62 63"));
    EXPECT_EQ(readHex(v, "A2 00"), EASN_NDEF);
    // The read before it failed, and clean must bring the object back to the same state as a new
    // one.
    v.clean();
    EXPECT_EQ(v.getChosenIndex(), 0);
    EXPECT_EQ(hexOut(v), norm("30 02 04 00"));
}
