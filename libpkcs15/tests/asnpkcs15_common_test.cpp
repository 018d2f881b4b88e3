// Common object, authentication and data-object attributes, the secret-key
// guards and paths: strict reading, write-back in the received form, building.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15commonauthenticationobjectattributes.h"
#include "libpkcs15/asnpkcs15commondataobjectattributes.h"
#include "libpkcs15/asnpkcs15commonobjectattributes.h"
#include "libpkcs15/asnpkcs15path.h"
#include "libpkcs15/asnpkcs15secretkeytype.h"
#include "pkcs15_testutil.h"

using namespace p15test;

namespace {

struct ReadCase {
    const char* name;
    const char* der;
    bool ok;
};

template <class T>
void runReadTable(const ReadCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        T v;
        long r = readHex(v, cases[i].der);
        if (cases[i].ok) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(cases[i].der));
            // A copy writes the same octets.
            T c;
            c = v;
            EXPECT_EQ(hexOut(c), norm(cases[i].der));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

std::string expectZiriz(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZirizException& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(Pkcs15CommonObjectAttributes, ReadTable)
{
    static const ReadCase cases[] = {
        {"empty", "30 00", true},
        {"label only", "30 05 0C 03 4B 65 79", true},
        {"all five", "30 16 0C 02 41 42 03 02 06 C0 04 01 01 02 01 01 30 06 30 04 04 02 3F 00", true},
        {"flags with no contents kept", "30 02 03 00", true},
        {"flags with only unused-bits octet kept", "30 03 03 01 41", true},
        {"constructed authId", "30 08 24 06 04 01 01 04 01 02", true},
        {"constructed authId with an indefinite segment", "30 0A 24 08 24 80 04 01 01 00 00", false},
        {"constructed authId of indefinite length", "30 07 24 80 04 01 01 00 00", false},
        {"accessControlRules of indefinite length", "30 06 30 80 05 00 00 00", false},
        {"accessControlRules with an indefinite element", "30 08 30 06 30 80 05 00 00 00", false},
        {"accessControlRules with a non-minimal inner length", "30 06 30 04 04 81 01 AA", false},
        {"flags after authId", "30 0A 0C 01 41 04 01 01 03 02 07 80", false},
        {"repeated label", "30 06 0C 01 41 0C 01 42", false},
        {"SET element", "30 02 31 00", false},
        {"flags with unused count 128", "30 03 03 01 80", false},
        {"trailing octet inside", "30 04 0C 01 41 00", false},
        {"length beyond input", "30 07 0C 01 41", false},
        {"truncated member", "30 03 0C 05 41", false},
    };
    runReadTable<ASNPkcs15CommonObjectAttributes>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15CommonObjectAttributes, TrailingOctetsAfterValueAreNotPartOfIt)
{
    ASNPkcs15CommonObjectAttributes v;
    EXPECT_EQ(readHex(v, "30 00 00"), 0);
}

TEST(Pkcs15CommonObjectAttributes, ToleratedFlagsHaveNoNamedBit)
{
    ASNPkcs15CommonObjectAttributes v;
    ASSERT_GT(readHex(v, "30 03 03 01 41"), 0);
    EXPECT_TRUE(v.wasFlags);
    EXPECT_TRUE(v.flags_.isRaw());
    EXPECT_EQ(v.flags_.getBitFlags(), 0);
}

TEST(Pkcs15CommonObjectAttributes, BuildPresence)
{
    const unsigned char id[] = {0x01};
    struct Case {
        const char* name;
        const char* label;
        unsigned long flags;
        const unsigned char* authId;
        unsigned long authIdLen;
        int consent;
        const char* der;
    } cases[] = {
        {"nothing", nullptr, 0xFFFFFFFFUL, nullptr, 0, 0, "30 00"},
        {"flag word 0 gives present empty flags", nullptr, 0, nullptr, 0, 0, "30 03 03 01 00"},
        {"private modifiable", nullptr, 3, nullptr, 0, 0, "30 04 03 02 06 C0"},
        {"authId length 0 stays absent", nullptr, 0xFFFFFFFFUL, id, 0, 0, "30 00"},
        {"all", "PIN", 1, id, 1, 2, "30 0F 0C 03 50 49 4E 03 02 07 80 04 01 01 02 01 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15CommonObjectAttributes v;
        ASSERT_EQ(v.build(c.label, c.flags, c.authId, c.authIdLen, c.consent), 1);
        EXPECT_EQ(hexOut(v), norm(c.der));
        EXPECT_TRUE(opensslParses(suitetest::written(v)));
    }
}

TEST(Pkcs15CommonObjectAttributes, EqualityIgnoresStaleAbsentMembers)
{
    ASNPkcs15CommonObjectAttributes a, b;
    ASSERT_EQ(a.build("A", 1, nullptr, 0, 0), 1);
    ASSERT_EQ(b.build("A", 1, nullptr, 0, 0), 1);
    b.userConsent = 7ULL;  // stale, not present
    EXPECT_TRUE(a == b);
    b.wasUserConsent = true;
    EXPECT_FALSE(a == b);
    ASNPkcs15CommonObjectAttributes r1, r2;
    ASSERT_GT(readHex(r1, "30 02 03 00"), 0);
    ASSERT_GT(readHex(r2, "30 03 03 01 41"), 0);
    EXPECT_FALSE(r1 == r2);
}

TEST(Pkcs15CommonObjectAttributes, ConstValueRefusesSetters)
{
    ASNPkcs15CommonObjectAttributes v, other;
    v.flags |= ASN_FLAG_CONST;
    const std::string want =
        "Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15commonobjectattributes";
    EXPECT_EQ(expectZiriz([&] { v.build("x", 0, nullptr, 0, 0); }).rfind(want, 0), 0u);
    EXPECT_EQ(expectZiriz([&] { v = other; }).rfind(want, 0), 0u);
    EXPECT_FALSE(v.wasLabel);
}

TEST(Pkcs15CommonObjectAttributes, CleanEmptiesAndReadReplaces)
{
    ASNPkcs15CommonObjectAttributes v;
    ASSERT_GT(readHex(v, "30 05 0C 03 4B 65 79"), 0);
    ASSERT_GT(readHex(v, "30 03 02 01 05"), 0);
    EXPECT_FALSE(v.wasLabel);
    EXPECT_TRUE(v.wasUserConsent);
    v.clean();
    EXPECT_EQ(hexOut(v), "3000");
}

TEST(Pkcs15CommonObjectAttributes, OddFormsFromGenerator)
{
    // A constructed authId (0x24) of two segments, written back as received.
    Bytes der = genconf("asn1=SEQUENCE:attrs\n[attrs]\nlabel=UTF8:Podpis\nflags=FORMAT:BITLIST,BITSTRING:0,1\n"
                        "authid=IMPLICIT:4C,SEQUENCE:segs\n[segs]\na=FORMAT:HEX,OCTETSTRING:01\n"
                        "b=FORMAT:HEX,OCTETSTRING:02\n");
    // The generator re-encodes a universal OCTET STRING tag as primitive, so
    // the constructed form is generated as [4] and given its universal class.
    ASSERT_GE(der.size(), 12u);
    ASSERT_EQ(der[der.size() - 8], 0xA4);
    der[der.size() - 8] = 0x24;
    ASSERT_FALSE(der.empty());
    ASNPkcs15CommonObjectAttributes v;
    long r = suitetest::readAll(v, der);
    ASSERT_EQ(r, static_cast<long>(der.size()));
    EXPECT_TRUE(v.wasAuthId);
    EXPECT_EQ(suitetest::hexOf(suitetest::octets(v.authId)), "0102");
    EXPECT_EQ(suitetest::written(v), der);
}

TEST(Pkcs15CommonAuthObjectAttributes, ReadTable)
{
    static const ReadCase cases[] = {
        {"empty", "30 00", true},
        {"all three", "30 09 04 01 01 02 01 02 80 01 05", true},
        {"seIdentifier only", "30 03 80 01 05", true},
        {"explicit seIdentifier refused", "30 05 A0 03 02 01 05", false},
        {"authReference before authId", "30 06 02 01 02 04 01 01", false},
        {"repeated authReference", "30 06 02 01 02 02 01 03", false},
        {"fourth element", "30 0B 04 01 01 02 01 02 80 01 05 05 00", false},
    };
    runReadTable<ASNPkcs15CommonAuthObjectAttributes>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15CommonAuthObjectAttributes, BuildAndCopy)
{
    ASNPkcs15CommonAuthObjectAttributes v;
    ASSERT_EQ(v.build(nullptr, 0, ~0UL, 5), 1);
    EXPECT_EQ(hexOut(v), "3003800105");
    const unsigned char id[] = {0xAA};
    ASSERT_EQ(v.build(id, 0, 1, ~0UL), 1);
    EXPECT_EQ(hexOut(v), norm("30 05 04 00 02 01 01"));
    ASNPkcs15CommonAuthObjectAttributes c(v, 0xA1);
    EXPECT_EQ(hexOut(c), norm("A1 05 04 00 02 01 01"));
    EXPECT_TRUE(c == v);
    ASSERT_EQ(v.build(id, 1, 1, ~0UL), 1);
    EXPECT_FALSE(c == v);
}

TEST(Pkcs15CommonDataObjectAttributes, ReadDependsOnAllowEmpty)
{
    struct Case {
        const char* name;
        const char* der;
        bool allowEmpty;
        bool ok;
    } cases[] = {
        {"empty refused", "30 00", false, false},
        {"empty allowed", "30 00", true, true},
        {"iD only refused", "30 03 04 01 01", false, false},
        {"iD only allowed", "30 03 04 01 01", true, true},
        {"name", "30 03 0C 01 41", false, true},
        {"all", "30 0B 0C 01 41 06 03 2A 03 04 04 01 01", false, true},
        {"oid before name", "30 08 06 03 2A 03 04 0C 01 41", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15CommonDataObjectAttributes v;
        v.bAllowEmptyContents = c.allowEmpty;
        long r = readHex(v, c.der);
        if (c.ok) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(c.der));
        } else {
            EXPECT_LE(r, 0);
        }
        EXPECT_EQ(v.bAllowEmptyContents, c.allowEmpty);
    }
}

TEST(Pkcs15CommonDataObjectAttributes, WritingWithoutNameOrOidAsserts)
{
    ASNPkcs15CommonDataObjectAttributes v;
    v.bAllowEmptyContents = true;
    ASSERT_GT(readHex(v, "30 03 04 01 01"), 0);
    ASNPkcs15CommonDataObjectAttributes c;
    c = v;
    EXPECT_TRUE(c.bAllowEmptyContents);
    v.bAllowEmptyContents = false;
    EXPECT_NE(expectZiriz([&] { (void)suitetest::written(v); })
                  .find("Assertion bAllowEmptyContents || wasApplicationName || wasApplicationOID failed"),
              std::string::npos);
}

TEST(Pkcs15SecretKeyType, GuardsRaiseTheirTexts)
{
    ASNPkcs15SecretKeyType v;
    MemFile m;
    EXPECT_EQ(expectZiriz([&] { (void)v.lenOfBody(); }),
              "ASNPkcs15SecretKeyType::lenOfBody(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
    EXPECT_EQ(expectZiriz([&] { (void)v.read_contents(&m, 0); }),
              "ASNPkcs15SecretKeyType::read_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
    EXPECT_EQ(expectZiriz([&] { (void)v.write_contents(&m); }),
              "ASNPkcs15SecretKeyType::write_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
    EXPECT_EQ(expectZiriz([&] { v.setChosen(static_cast<unsigned char>(0x31)); }), "Niepoprawny tag obiektu");
    EXPECT_EQ(expectZiriz([&] { v.setChosenIndex(17); }), "Niepoprawny indeks obiektu");
    EXPECT_EQ(expectZiriz([&] { v.setChosenIndex(-1); }), "Niepoprawny indeks obiektu");
    ASNany stranger(0x30);
    EXPECT_EQ(expectZiriz([&] { v.setChosen(&stranger); })
                  .rfind("Assertion 0 failed in libpkcs15/asnpkcs15secretkeytype", 0),
              0u);
    // One member is always chosen: a new record is the generic secret key.
    EXPECT_EQ(v.getChosenIndex(), 0);
    // With an alternative chosen the guards still hold.
    v.setChosen(static_cast<unsigned char>(0xA3));
    EXPECT_EQ(v.getChosenIndex(), 4);
    EXPECT_EQ(expectZiriz([&] { (void)v.lenOfBody(); }),
              "ASNPkcs15SecretKeyType::lenOfBody(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

TEST(Pkcs15SecretKeyType, ReadsAndWritesThroughAlternative)
{
    ASNPkcs15SecretKeyType v;
    const char* des = "A2 1E 30 07 0C 05 4B 6C 75 63 7A 30 07 04 01 07 03 02 06 C0 A1 0A 30 08 30 06 04 04 3F 00 50 15";
    ASSERT_GT(readHex(v, des), 0);
    EXPECT_EQ(v.getChosenIndex(), 3);
    EXPECT_EQ(hexOut(v), norm(des));
}

TEST(Pkcs15Path, ReadTable)
{
    static const ReadCase cases[] = {
        {"path only", "30 06 04 04 3F 00 50 15", true},
        {"index only", "30 07 04 02 3F 00 02 01 00", true},
        {"index and length", "30 0C 04 04 3F 00 50 15 02 01 00 80 01 05", true},
        {"explicit length", "30 0C 04 02 3F 00 02 01 00 A0 03 02 01 05", true},
        {"length only", "30 07 04 02 3F 00 80 01 05", true},
        {"empty path", "30 02 04 00", true},
        {"odd path", "30 05 04 03 3F 00 50", false},
        {"length before index", "30 0A 04 02 3F 00 80 01 05 02 01 00", false},
        {"repeated index", "30 0A 04 02 3F 00 02 01 00 02 01 01", false},
        {"path missing", "30 03 02 01 00", false},
        {"empty sequence", "30 00", false},
        {"element after length", "30 0C 04 02 3F 00 02 01 00 80 01 05 05 00", false},
        {"explicit length holding an OCTET STRING", "30 09 04 02 3F 00 A0 03 04 01 05", false},
    };
    runReadTable<ASNPkcs15Path>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15Path, BuildAndGetPath)
{
    const unsigned short ids[] = {0x3F00, 0x5015};
    ASNPkcs15Path p;
    ASSERT_TRUE(p.build(ids, 2, 0, 0));
    EXPECT_EQ(hexOut(p), norm("30 06 04 04 3F 00 50 15"));
    unsigned short out[2] = {0, 0};
    EXPECT_EQ(p.getPath(out, 2), 2);
    EXPECT_EQ(out[0], 0x3F00);
    EXPECT_EQ(out[1], 0x5015);
    EXPECT_EQ(p.getPath(nullptr, 0), 2);
    EXPECT_EQ(p.getPath(out, 1), -2);
    ASSERT_TRUE(p.build(ids, 2, 0, 5));
    EXPECT_EQ(hexOut(p), norm("30 0C 04 04 3F 00 50 15 02 01 00 80 01 05"));
    EXPECT_TRUE(opensslParses(suitetest::written(p)));
    ASSERT_TRUE(p.build(ids, 2, 0, 0));
    EXPECT_FALSE(p.wasIndex);
    EXPECT_FALSE(p.wasLength);
    EXPECT_TRUE(p.setPath(nullptr, 3));
    EXPECT_EQ(p.getPath(nullptr, 0), 0);
    EXPECT_EQ(p.getPath(out, 2), 0);
}

TEST(Pkcs15Path, OddPathCountIsMinusOne)
{
    ASNPkcs15Path p;
    p.path.build("\x3F\x00\x50", 3);
    EXPECT_EQ(p.getPath(nullptr, 0), -1);
    unsigned short out[4];
    EXPECT_EQ(p.getPath(out, 4), -1);
}

TEST(Pkcs15Path, ExplicitLengthKeptThroughCopyAndDroppedByClean)
{
    ASNPkcs15Path p;
    ASSERT_GT(readHex(p, "30 09 04 02 3F 00 A0 03 02 01 05"), 0);
    ASNPkcs15Path c;
    c = p;
    EXPECT_EQ(hexOut(c), norm("30 09 04 02 3F 00 A0 03 02 01 05"));
    p.clean();
    const unsigned short ids[] = {0x3F00};
    ASSERT_TRUE(p.build(ids, 1, 1, 5));
    EXPECT_EQ(hexOut(p), norm("30 0A 04 02 3F 00 02 01 01 80 01 05"));
    // Reading again after an explicit form starts from implicit.
    ASSERT_GT(readHex(c, "30 07 04 02 3F 00 80 01 05"), 0);
    EXPECT_EQ(hexOut(c), norm("30 07 04 02 3F 00 80 01 05"));
}

TEST(Pkcs15Path, ConstRefusesSetters)
{
    ASNPkcs15Path p;
    p.flags |= ASN_FLAG_CONST;
    const unsigned short ids[] = {0x3F00};
    EXPECT_EQ(expectZiriz([&] { p.build(ids, 1, 0, 0); })
                  .rfind("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15path", 0),
              0u);
}
