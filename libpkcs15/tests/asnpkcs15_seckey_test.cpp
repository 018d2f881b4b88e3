// Secret-key entries made by the openssl generator: their alternative, key
// algorithm and length, key-type identifiers, building values by algorithm
// and storage, and the member records read and written back.
#include <gtest/gtest.h>

#include "libpkcs15/asnpkcs15secretkeytype.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::Bytes;
using suitetest::hexOf;

namespace {

// Checks how a secret-key entry picks its alternative from the outer tag, and what algorithm and
// key length follow from that choice. Generated entries are read, written, copied and read again
// from a parsed element, each time with the same bytes expected. Further tests build values from
// an algorithm and a storage place, move the choice by index and tag, and read the member records
// from short hex tables. Refused calls are checked for leaving the earlier choice in place, so
// several tests set a known index first.
typedef ASNPkcs15SecretKeyType SKT;

// The sections are picked by name from the rows. [empty] gives 30 00, so an explicit [0] around it
// is A0 02 30 00: present, but without keyLen. [gdir16] replaces the OCTET STRING tag and starts
// with 80 10, and [gkey] puts a key type identifier before the value.
const char* const kSections =
    "[coa]\nlabel=UTF8:Klucz\n"
    "[cka]\nid=FORMAT:HEX,OCTETSTRING:07\nusage=FORMAT:BITLIST,BITSTRING:0,1\n"
    "[path]\np=FORMAT:HEX,OCTETSTRING:3F0050157001\n"
    "[empty]\n"
    "[len112]\nkeyLen=INTEGER:112\n"
    "[gind]\nvalue=SEQUENCE:path\n"
    "[gdir16]\nvalue=IMPLICIT:0,FORMAT:HEX,OCTETSTRING:00112233445566778899AABBCCDDEEFF\n"
    "[gprot]\nvalue=IMPLICIT:2,FORMAT:HEX,OCTETSTRING:00\n"
    "[gkey]\nkt=OID:1.2.840.113549.3.7\nvalue=SEQUENCE:path\n"
    "[obj]\ncoa=SEQUENCE:coa\ncka=SEQUENCE:cka\nsub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n"
    "[gobj]\ncoa=SEQUENCE:coa\ncka=SEQUENCE:cka\nsub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gkey\n";

// An entry under `top` ("IMPLICIT:2C," for [2]) with the given components.
Bytes entry(const std::string& top, const std::string& components)
{
    // Unlike the two common records in kHead, nothing is added on its own here, because the
    // otherKey rows start with an identifier instead. `components` must end in a newline so that
    // the first section header starts its own line.
    return genconf("asn1=" + top + "SEQUENCE:e\n[e]\n" + components + kSections);
}

const std::string kHead = "coa=SEQUENCE:coa\ncka=SEQUENCE:cka\n";

}  // namespace

TEST(Pkcs15SecretKeyEntry, AlternativesAlgorithmsAndLengths)
{
    // For most rows the index is the context tag plus one: [2] gives 3, [10] gives 11, and a plain
    // SEQUENCE gives 0. The last row breaks this, since [14] around a [15] object reads as 16. The
    // length comes from keyLen if there is one, else from a direct value (16 octets, 128 bits),
    // else from the algorithm (64 for DES, 192 for triple DES). It is 0 for RC2, RC4 and the DES
    // row without [0].
    struct Case {
        const char* name;
        std::string top;
        std::string components;
        int index;
        int algo;
        unsigned long bits;
    } cases[] = {
        {"DES without [0]", "IMPLICIT:2C,", kHead + "type=EXPLICIT:1C,SEQUENCE:gind\n", 3, 3, 0},
        {"DES, empty [0], indirect", "IMPLICIT:2C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n",
         3, 3, 64},
        {"three-key triple DES with [0]", "IMPLICIT:4C,",
         kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n", 5, 5, 192},
        {"keyLen 112 wins", "IMPLICIT:4C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:len112\ntype=EXPLICIT:1C,SEQUENCE:gind\n",
         5, 5, 112},
        {"direct 16 octets without keyLen", "",
         kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gdir16\n", 0, 0, 128},
        {"Skipjack with [0]", "IMPLICIT:10C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n",
         11, 11, 96},
        {"RC2 with [0]", "IMPLICIT:0C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n", 1,
         1, 0},
        {"RC4 with [0]", "IMPLICIT:1C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gind\n", 2,
         2, 0},
        {"implicit [1]", "IMPLICIT:2C,", kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=IMPLICIT:1C,SEQUENCE:gind\n", 3,
         3, 64},
        {"otherKey AES", "IMPLICIT:14C,", "kt=OID:2.16.840.1.101.3.4.1.42\nka=SEQUENCE:obj\n", 15, 15, 0},
        {"otherKey triple DES", "IMPLICIT:14C,", "kt=OID:1.2.840.113549.3.7\nka=SEQUENCE:obj\n", 15, 5, 192},
        {"[15] with a key type", "IMPLICIT:15C,",
         kHead + "sub=EXPLICIT:0C,SEQUENCE:len112\ntype=EXPLICIT:1C,SEQUENCE:gkey\n", 16, 5, 112},
        {"[14] holding a [15] object", "IMPLICIT:14C,",
         kHead + "sub=EXPLICIT:0C,SEQUENCE:empty\ntype=EXPLICIT:1C,SEQUENCE:gkey\n", 16, 5, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = entry(c.top, c.components);
        ASSERT_FALSE(der.empty());
        SKT k(0x30);
        ASSERT_GT(readHex(k, hexOf(der)), 0);
        EXPECT_EQ(k.getChosenIndex(), c.index);
        // The member keeps the tag it was read under: [14] stays [14].
        EXPECT_EQ(k.getChosenTag(), der[0]);
        EXPECT_EQ(k.getKeyAlgo(), c.algo);
        EXPECT_EQ(k.getKeyLength(), c.bits);
        const Bytes out = suitetest::written(k);
        EXPECT_EQ(hexOf(out), hexOf(der));
        EXPECT_TRUE(opensslParses(out));
        // A copy and an entry read from a parsed element are the same entry.
        SKT copy(0x30);
        // The target starts out with tag 30, so assignment has to carry over the choice and the
        // tag it was read under as well as the contents.
        copy = k;
        EXPECT_EQ(copy.getChosenIndex(), c.index);
        EXPECT_EQ(hexOut(copy), hexOf(der));
        ASNany any(TAG_ANY);
        ASSERT_EQ(any.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0),
                  static_cast<long>(der.size()));
        SKT parsed(0x30);
        ASSERT_EQ(parsed.readAny(&any), 1);
        EXPECT_EQ(parsed.getChosenIndex(), c.index);
        EXPECT_EQ(hexOut(parsed), hexOf(der));
    }
    // A primitive [2] and the tag [16] name no alternative.
    for (unsigned char tag : {0x82, 0xB0}) {
        SCOPED_TRACE(tag);
        Bytes der = entry("IMPLICIT:2C,", kHead + "type=EXPLICIT:1C,SEQUENCE:gind\n");
        ASSERT_FALSE(der.empty());
        // Changing just the first octet keeps the lengths valid, so the tag is the sole reason for
        // refusal. 82 is A2 without the constructed bit, and B0 is one past AF, the tag of [15].
        der[0] = tag;
        SKT k(0x30);
        k.setChosenIndex(15);
        EXPECT_LE(readHex(k, hexOf(der)), 0);
        // A refused entry leaves the choice as it was.
        EXPECT_EQ(k.getChosenIndex(), 15);
    }
}

TEST(Pkcs15SecretKeyEntry, KeyAlgoFromObjectId)
{
    // Several identifiers share one algorithm number: 1.2.840.113549.3.7 and
    // 1.2.840.113549.1.12.1.3 both give 5. The match is on the whole identifier, not on a prefix,
    // as 2.16.840.1.101.3.4.1.2 gives 15 but its neighbour ending in .1 gives -1.
    struct Case {
        const char* oid;
        int algo;
    } cases[] = {
        {"1.0.18033.3.2.1", 15},         {"2.16.840.1.101.3.4.1.2", 15}, {"2.16.840.1.101.3.4.1.22", 15},
        {"2.16.840.1.101.3.4.1.42", 15}, {"1.0.18033.3.1.1", 5},         {"1.2.840.113549.3.7", 5},
        {"1.2.840.113549.1.12.1.3", 5},  {"1.2.840.113549.3.3", 1},      {"1.2.840.113549.3.2", 1},
        {"1.2.840.113549.1.12.1.6", 1},  {"1.3.14.3.2.6", 3},            {"1.3.14.3.2.7", 3},
        {"1.2.840.113549.3.4", -1},      {"2.16.840.1.101.3.4.1.1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        EXPECT_EQ(SKT::getKeyAlgoFromObjectId(c.oid), c.algo);
        ASNobjectId oid(c.oid);
        EXPECT_EQ(SKT::getKeyAlgoFromObjectId(oid), c.algo);
    }
    // Text that is no identifier raises an exception, while a well-formed but unlisted one is
    // answered with -1. Callers of the string form have to be ready for both.
    EXPECT_THROW(SKT::getKeyAlgoFromObjectId("not an identifier"), std::bad_alloc);
    EXPECT_EQ(SKT::getKeyAlgoFromObjectId(ASNobjectId(0)), -1);
}

TEST(Pkcs15SecretKeyEntry, BuildByAlgorithmAndStorage)
{
    ASNPkcs15Path path;
    const unsigned short ids[] = {0x3F00, 0x5015, 0x7001};
    ASSERT_TRUE(path.setPath(ids, 3));
    // Storage 0 is the secret-key object, 1 otherKey, 2 the [15] form, and -1 leaves the place to
    // the algorithm: RC4 then stays in alternative 0, DES and AES go to otherKey. Not every pair
    // is possible, as AES is refused in place 0 and two-key triple DES in 1 and 2. The index -2
    // just fills the refused rows.
    struct Case {
        const char* name;
        int algo;
        int storage;
        bool withPath;
        bool ok;
        int index;
    } cases[] = {
        {"AES in the secret-key object", SKT::ALGO_AES, 0, true, false, -2},
        {"two-key triple DES as otherKey", SKT::ALGO_DES2, 1, true, false, -2},
        {"two-key triple DES as [15]", SKT::ALGO_DES2, 2, true, false, -2},
        {"RC4 by default, no path", SKT::ALGO_RC4, -1, false, true, 0},
        {"DES by default: otherKey", SKT::ALGO_DES, -1, true, true, 15},
        {"AES by default: otherKey", SKT::ALGO_AES, -1, true, true, 15},
        {"RC2 as [15]", SKT::ALGO_RC2, 2, true, true, 16},
        {"DES in the secret-key object", SKT::ALGO_DES, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SKT k(0x30);
        k.setChosenIndex(0);
        // A null path is accepted and written as an empty one, 30 02 04 00. The full path has six
        // octets and so appears as 30 08 04 06 followed by them.
        const bool ok = k.buildIndirectValue(c.algo, c.storage, c.withPath ? &path : nullptr);
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            // The choice was set to 0 beforehand, so a refused build that had already switched to
            // another alternative would show up here.
            EXPECT_EQ(k.getChosenIndex(), 0);
            continue;
        }
        EXPECT_EQ(k.getChosenIndex(), c.index);
        const Bytes out = suitetest::written(k);
        EXPECT_TRUE(opensslParses(out));
        // The path, or the empty path, is the value written.
        const std::string hex = hexOf(out);
        EXPECT_NE(hex.find(c.withPath ? "30080406" "3F0050157001" : "30020400"), std::string::npos) << hex;
        SKT again(0x30);
        ASSERT_GT(readHex(again, hex), 0) << hex;
        EXPECT_EQ(hexOut(again), hex);
        // otherKey and [15] carry the algorithm's identifier once built.
        if (c.index >= 15) {
            EXPECT_EQ(again.getKeyAlgo(), c.algo);
        }
    }
    for (int algo = -1; algo <= 15; ++algo) {
        SKT k(0x30);
        // Storage 3 is past the last place and must be refused whatever the algorithm number,
        // including numbers outside the range in use.
        EXPECT_FALSE(k.buildIndirectValue(algo, 3, &path)) << algo;
        EXPECT_FALSE(k.buildDirectValue(algo, 3, ids[0] == 0 ? nullptr : reinterpret_cast<const unsigned char*>("k"), 1))
            << algo;
    }
    // A direct key by identifier: otherKey, its octets the value.
    SKT d(0x30);
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(d.buildDirectValue("2.16.840.1.101.3.4.1.2", key, sizeof key));
    EXPECT_EQ(d.getChosenIndex(), 15);
    EXPECT_EQ(d.getKeyAlgo(), SKT::ALGO_AES);
    ASSERT_NE(d.getAlgoObjectId(), nullptr);
    EXPECT_TRUE(*d.getAlgoObjectId() == "2.16.840.1.101.3.4.1.2");
    EXPECT_NE(hexOut(d).find("8010" "0102030405060708090A0B0C0D0E0F10"), std::string::npos);
    // A malformed identifier makes this build return false, although the same kind of text raises
    // an exception in getKeyAlgoFromObjectId.
    EXPECT_FALSE(d.buildIndirectValue("x.y", &path));
    // A build by algorithm keeps the identifier already there.
    ASSERT_TRUE(d.buildDirectValue(SKT::ALGO_AES, SKT::STORAGE_OTHER_KEY, key, 8));
    EXPECT_TRUE(*d.getAlgoObjectId() == "2.16.840.1.101.3.4.1.2");
    EXPECT_EQ(d.getKeyLength(), 0u);
}

TEST(Pkcs15SecretKeyEntry, ChoosingByIndexAndTag)
{
    SKT k(0x30);
    k.setChosenIndex(15);
    EXPECT_EQ(k.getChosenIndex(), 15);
    k.setChosenIndex(16);
    EXPECT_EQ(k.getChosenIndex(), 16);
    EXPECT_EQ(zirizText([&] { k.setChosenIndex(17); }), "Niepoprawny indeks obiektu");
    EXPECT_EQ(zirizText([&] { k.setChosen(static_cast<unsigned char>(0xB0)); }), "Niepoprawny tag obiektu");
    // Neither the index 17 nor the tag B0 may have moved the choice before raising, so it still
    // stands at 16.
    EXPECT_EQ(k.getChosenIndex(), 16);
    // Choosing another member keeps what the others hold.
    k.setChosen(static_cast<unsigned char>(0xA2));
    ASSERT_TRUE(k.buildDirectValue(SKT::ALGO_DES, SKT::STORAGE_KEY_OBJECT, reinterpret_cast<const unsigned char*>("12345678"), 8));
    k.setChosenIndex(15);
    k.setChosenIndex(3);
    // The key was stored while [2] was chosen. Going to otherKey and back to index 3 must find it
    // again, as 80 08 and the eight octets.
    EXPECT_NE(hexOut(k).find("8008" "3132333435363738"), std::string::npos);
    // clean takes the choice from the record's own tag.
    struct {
        unsigned char own;
        int index;
    } cleans[] = {{0x30, 0}, {0xAE, 15}, {0xAF, 16}};
    for (const auto& c : cleans) {
        SKT r(c.own);
        // Index 3 matches none of the expected results, so a clean that left the choice alone
        // would fail each row.
        r.setChosenIndex(3);
        r.clean();
        EXPECT_EQ(r.getChosenIndex(), c.index) << int(c.own);
    }
}

TEST(Pkcs15SecretKeyMembers, ReadTables)
{
    {
        SCOPED_TRACE("common secret-key attributes");
        static const Row rows[] = {
            {"empty", "30 00", true},
            {"keyLen", "30 03 02 01 70", true},
            {"element after keyLen", "30 06 02 01 70 02 01 01", false},
            {"not an INTEGER", "30 02 05 00", false},
        };
        readTable<ASNPkcs15CommonSecretKeyAttributes>(rows, sizeof rows / sizeof rows[0]);
    }
    {
        SCOPED_TRACE("secret-key objects");
        auto T = [](unsigned char tag, const std::string& c) { return hexOf(suitetest::tlv(tag, suitetest::unhex(c))); };
        // The label record and the key record, both required. In the second, 04 01 07 is the
        // identifier, and 03 02 06 C0 is a usage with six unused bits where bits 0 and 1 are set.
        const std::string head = "30 07 0C 05 4B 6C 75 63 7A 30 07 04 01 07 03 02 06 C0";
        // As explicit [1] this becomes A1 08 30 06 and so on, with the SEQUENCE kept inside. In
        // the implicit row A1 stands in for the outer 30, so the length stays 06.
        const std::string ind = "30 06 30 04 04 02 70 01";
        const std::string sub = "A0 02 30 00";
        const Row rows[] = {
            {"explicit [1]", T(0x30, head + T(0xA1, ind)), true},
            {"implicit [1]", T(0x30, head + "A1 06 30 04 04 02 70 01"), true},
            {"[0] and [1]", T(0x30, head + sub + T(0xA1, ind)), true},
            {"[0] after [1]", T(0x30, head + T(0xA1, ind) + sub), false},
            {"two [0]", T(0x30, head + sub + sub + T(0xA1, ind)), false},
            {"[1] missing", T(0x30, head + sub), false},
            {"direct-protected value", T(0x30, head + "A1 04 30 02 82 00"), false},
            {"direct value", T(0x30, head + "A1 06 30 04 80 02 11 22"), true},
        };
        readTable<ASNPkcs15SecretKeyBody>(rows, sizeof rows / sizeof rows[0]);
    }
    {
        SCOPED_TRACE("key values");
        static const Row rows[] = {
            {"direct", "80 02 11 22", true},
            {"empty path", "30 02 04 00", true},
        };
        readTable<ASNPkcs15ObjectValue<ASNoctstr>>(rows, sizeof rows / sizeof rows[0]);
        ASNPkcs15ObjectValue<ASNoctstr> v;
        // The protected direct form gets its own error code -4, not a plain no match, the same
        // code that the public-key values give for tag [2].
        EXPECT_EQ(readHex(v, "82 02 11 22"), -4);
    }
}
