// EF.DIR records and their discretionary data: the two application kinds,
// strict reading, building and the path accessors.
#include <gtest/gtest.h>

#include <memory>

#include "libpkcs15/asnpkcs15dirrecord.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::hexOf;
using suitetest::tlv;
using suitetest::unhex;

namespace {

// Tag 4F, then 12 octets: the five octets A0 00 00 00 63 and the seven ASCII characters PKCS-15.
const std::string kAid = "4F 0C A0 00 00 00 63 50 4B 43 53 2D 31 35";
// The five-octet prefix E8 28 BD 08 0F and two provider octets, 7 in all.
const std::string kIsoAid = "4F 07 E8 28 BD 08 0F 01 02";
const std::string kOid = "06 0A 2A 84 00 01 E6 59 01 01 01 01";  // 1.2.512.29273.1.1.1.1 (a test arc)
// A SEQUENCE around an OCTET STRING path with the one file identifier 5031.
const std::string kPath = "30 04 04 02 50 31";

// The discretionary data as a record holds it, [APPLICATION 19].
struct DDO73 : ASNPkcs15DDO {
    // The tag is fixed here because readTable is given just a type and has no place for a
    // constructor argument.
    DDO73() : ASNPkcs15DDO(0x73) {}
    using ASNPkcs15DDO::operator=;
};

// Wraps hex contents in one element and works out the length, so calls can be nested without
// counting octets by hand.
std::string T(unsigned char tag, const std::string& contents) { return hexOf(tlv(tag, unhex(contents))); }
std::string rec(const std::string& contents) { return T(0x61, contents); }

}  // namespace

TEST(Pkcs15DIRRecord, ReadTable)
{
    // Results other than 1 are compared exactly. A record with a wrong structure gives 0, while a
    // properly tagged aid of neither kind gives EASN_NDEF, as when the last octet is 36 instead of
    // 35. The kind decides the rest: a PKCS#15 record needs a path, and its ddo an oid and no aid;
    // an ISO/IEC 7816-15 record may lack the path, but its ddo may not hold [1].
    struct Case {
        const char* name;
        std::string der;
        long result;  // 1: reads and writes back
    } cases[] = {
        {"PKCS#15 with path", rec(kAid + "51 04 3F 00 50 15"), 1},
        {"PKCS#15 with label, path, ddo", rec(kAid + "50 03 41 42 43 51 04 3F 00 50 15" + T(0x73, kOid + kPath)),
         1},
        {"PKCS#15 ddo with token info and unused space paths",
         rec(kAid + "51 02 3F 00" + T(0x73, kOid + T(0xA0, "04 02 50 32") + T(0xA1, "04 02 50 33"))), 1},
        {"ISO/IEC 7816-15 without path", rec(kIsoAid), 1},
        {"ISO/IEC 7816-15 ddo with aid", rec(kIsoAid + T(0x73, kPath + kIsoAid)), 1},
        {"PKCS#15 without path", rec(kAid), 0},
        {"PKCS#15 label only", rec(kAid + "50 01 41"), 0},
        {"label after path", rec(kAid + "51 02 3F 00 50 01 41"), 0},
        {"path twice", rec(kAid + "51 02 3F 00 51 02 3F 00"), 0},
        {"PKCS#15 ddo without oid", rec(kAid + "51 02 3F 00" + T(0x73, kPath)), 0},
        {"PKCS#15 ddo with aid", rec(kAid + "51 02 3F 00" + T(0x73, kOid + kIsoAid)), 0},
        {"ISO/IEC 7816-15 ddo with unused space path", rec(kIsoAid + T(0x73, T(0xA1, "04 02 50 33"))), 0},
        {"unknown element", rec(kAid + "51 02 3F 00 52 00"), 0},
        {"AID differs in its last octet", rec("4F 0C A0 00 00 00 63 50 4B 43 53 2D 31 36 51 02 3F 00"), EASN_NDEF},
        {"AID of four prefix octets", rec("4F 04 E8 28 BD 08"), EASN_NDEF},
        {"aid missing", rec("51 02 3F 00"), 0},
        {"record of another application tag", T(0x62, kAid + "51 02 3F 00"), 0},
        {"aid of another tag number", rec("4E 0C A0 00 00 00 63 50 4B 43 53 2D 31 35 51 02 3F 00"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15DIRRecord r;
        long got = readHex(r, c.der);
        // The 1 in the table is a marker; a successful read may return any positive number.
        if (c.result == 1) {
            ASSERT_GT(got, 0);
            EXPECT_EQ(hexOut(r), norm(c.der));
            // The copy must write the same octets, so the optional elements and their presence
            // have to be carried over too.
            ASNPkcs15DIRRecord copy(r, 0x61);
            EXPECT_EQ(hexOut(copy), norm(c.der));
        } else {
            EXPECT_EQ(got, c.result);
        }
    }
}

TEST(Pkcs15DDO, ReadTable)
{
    // The order is oid, path, then [0] and [1] either way round, then aid. [0] replaces the
    // SEQUENCE tag of its path, so A0 04 04 02 50 32 reads and a SEQUENCE nested inside A0
    // doesn't. The mix of oid and aid in the second row is accepted here, although a record of
    // either kind refuses part of it.
    const Row rows[] = {
        {"empty", "73 00", true},
        {"all five", T(0x73, kOid + kPath + T(0xA0, "04 02 50 32") + T(0xA1, "04 02 50 33") + kIsoAid), true},
        {"[1] before [0]", T(0x73, T(0xA1, "04 02 50 33") + T(0xA0, "04 02 50 32")), true},
        {"oid after path", T(0x73, kPath + kOid), false},
        {"odf path after [0]", T(0x73, T(0xA0, "04 02 50 32") + kPath), false},
        {"[0] after aid", T(0x73, kIsoAid + T(0xA0, "04 02 50 32")), false},
        {"[0] twice", T(0x73, T(0xA0, "04 02 50 32") + T(0xA0, "04 02 50 32")), false},
        {"[0] explicit", T(0x73, T(0xA0, kPath)), false},
        {"[0] primitive", T(0x73, "80 02 50 32"), false},
        {"another application tag", T(0x75, T(0xA1, "04 02 50 33")), false},
    };
    readTable<DDO73>(rows, sizeof rows / sizeof rows[0]);

    // One object takes both reads, so the second must drop the aid left by the first, or the
    // answers below would not swap.
    ASNPkcs15DDO d(0x73);
    // An aid rules out PKCS#15 and an oid does not rule out ISO/IEC 7816-15; below, the unused
    // space path [1] turns both answers round.
    ASSERT_GT(readHex(d, T(0x73, kOid + kIsoAid)), 0);
    EXPECT_FALSE(d.isValidPkcs15());
    EXPECT_TRUE(d.isValidIso781615());
    ASSERT_GT(readHex(d, T(0x73, kOid + T(0xA1, "04 02 50 33"))), 0);
    EXPECT_TRUE(d.isValidPkcs15());
    EXPECT_FALSE(d.isValidIso781615());
}

TEST(Pkcs15DIRRecord, Build)
{
    const unsigned short ids[] = {0x3F00, 0x5015};
    const unsigned char provider[] = {0x01, 0x02};
    // The objects are made while the table is initialised and belong to the caller. The lengths
    // add up from the elements: the first record has 2 + 12 for the aid and 2 + 4 for the path, 20
    // or 14 hex; the label Karta adds 2 + 5 and makes it 27 or 1B hex.
    struct Case {
        const char* name;
        ASNPkcs15DIRRecord* made;
        const char* der;
        bool pkcs15;
    } cases[] = {
        {"PKCS#15", ASNPkcs15DIRRecord::createNew(ids, 2, nullptr),
         "61 14 4F 0C A0 00 00 00 63 50 4B 43 53 2D 31 35 51 04 3F 00 50 15", true},
        {"PKCS#15 with label", ASNPkcs15DIRRecord::createNew(ids, 2, "Karta"),
         "61 1B 4F 0C A0 00 00 00 63 50 4B 43 53 2D 31 35 50 05 4B 61 72 74 61 51 04 3F 00 50 15", true},
        {"ISO/IEC 7816-15 without path", ASNPkcs15DIRRecord::createNewIso781615(provider, 2, nullptr, 0, nullptr),
         "61 09 4F 07 E8 28 BD 08 0F 01 02", false},
        {"ISO/IEC 7816-15 without provider octets", ASNPkcs15DIRRecord::createNewIso781615(nullptr, 0, ids, 1, nullptr),
         "61 0B 4F 05 E8 28 BD 08 0F 51 02 3F 00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes over the raw pointer from the table, so the record is freed at the end of the
        // round.
        std::unique_ptr<ASNPkcs15DIRRecord> r(c.made);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(hexOut(*r), norm(c.der));
        EXPECT_EQ(r->isPkcs15Aid(), c.pkcs15);
        EXPECT_EQ(r->isIso781615Aid(), !c.pkcs15);
        EXPECT_TRUE(opensslParses(suitetest::written(*r)));
        ASNPkcs15DIRRecord back;
        ASSERT_GT(readHex(back, c.der), 0);
        EXPECT_EQ(hexOut(back), norm(c.der));
    }
}

TEST(Pkcs15DIRRecord, AidKindsAndPath)
{
    // This kind is recognised by its five-octet prefix, so five octets suffice and four don't. The
    // other kind needs its full 12-octet name.
    const unsigned char iso5[] = {0xE8, 0x28, 0xBD, 0x08, 0x0F};
    EXPECT_TRUE(ASNPkcs15DIRRecord::isIso781615Aid(iso5, 5));
    EXPECT_FALSE(ASNPkcs15DIRRecord::isIso781615Aid(iso5, 4));
    EXPECT_TRUE(ASNPkcs15DIRRecord::isPkcs15Aid(asnPkcs15AppName, 12));
    EXPECT_FALSE(ASNPkcs15DIRRecord::isPkcs15Aid(asnPkcs15AppName, 11));

    ASNPkcs15DIRRecord r;
    ASSERT_GT(readHex(r, rec(kIsoAid)), 0);
    // A null buffer asks for the number of identifiers. No path gives 0, and three octets give -1
    // because an identifier takes two.
    EXPECT_EQ(r.getPath(nullptr, 0), 0);
    ASSERT_GT(readHex(r, rec(kIsoAid + "51 03 3F 00 50")), 0);
    EXPECT_EQ(r.getPath(nullptr, 0), -1);
    ASSERT_GT(readHex(r, rec(kIsoAid + "51 04 3F 00 50 15")), 0);
    unsigned short ids[2] = {};
    EXPECT_EQ(r.getPath(nullptr, 0), 2);
    // A buffer that is too small gets the needed count negated: two identifiers into room for one
    // gives -2.
    EXPECT_EQ(r.getPath(ids, 1), -2);
    EXPECT_EQ(r.getPath(ids, 2), 2);
    EXPECT_EQ(ids[1], 0x5015);
    // Setting an empty path removes the element, presence flag included, so the record is written
    // as the bare aid again and not with an empty 51 00.
    EXPECT_TRUE(r.setPath(nullptr, 0));
    EXPECT_FALSE(r.wasPath);
    EXPECT_EQ(hexOut(r), norm(rec(kIsoAid)));

    r.flags |= ASN_FLAG_CONST;
    ASNPkcs15DIRRecord other;
    // rfind from position 0 is a prefix test; it leaves the rest of the file name and the message
    // open.
    EXPECT_EQ(zirizText([&] { r = other; }).rfind("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15dirrecord", 0),
              0u);
}
