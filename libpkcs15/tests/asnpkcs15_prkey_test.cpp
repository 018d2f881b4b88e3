// Private-key entries: key information, the five type-attribute classes,
// common private-key attributes, RSA key components and the PrKDF entry with
// its accessors, key length, operations, references and build members.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "libpkcs15/asnpkcs15ddo.h"
#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::hexOf;
using suitetest::tlv;
using suitetest::unhex;

namespace {

typedef ASNPkcs15PrivateKeyType PKT;
// The answer of getPublicKeyOperations when the entry says nothing about operations, for example
// with no key chosen, no keyInfo or a mere reference. It differs from 0, which is given when
// parameters are present but the operations field is absent.
const std::uint64_t kAll = ~std::uint64_t(0);

// Takes and returns hex text, so calls nest from the inside out and the lengths of the enclosing
// elements follow by themselves.
std::string T(unsigned char tag, const std::string& contents) { return hexOf(tlv(tag, unhex(contents))); }

const std::string kPath = "30 04 04 02 3F 00";
// Empty common object attributes, then common key attributes with identifier 01 and usage bit 0.
// There is no key reference and no subclass attributes, which is why the accessors report -1 and
// false for entries built on this.
const std::string kHead = "30 00 30 07 04 01 01 03 02 07 80";
const std::string kP256 = "06 08 2A 86 48 CE 3D 03 01 07";
// prime256v1 as a specified domain (openssl ecparam -param_enc explicit).
const std::string kP256Specified =
    "3081f7020101302c06072a8648ce3d0101022100ffffffff00000001000000000000000000000000ffffffffffffffffffffffff305b"
    "0420ffffffff00000001000000000000000000000000fffffffffffffffffffffffc04205ac635d8aa3a93e7b3ebbd55769886bc651d06"
    "b0cc53b0f63bce3c3e27d2604b031500c49d360886e704936a6678e1139d26b7819f7e900441046b17d1f2e12c4247f8bce6e563a440f2"
    "77037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5022100ffffffff"
    "00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551020101";
// X9.42 parameters p, g, q with a two-octet q.
const std::string kX942 = "30 0A 02 01 17 02 01 05 02 02 01 0B";

// A PrkDF entry of the given alternative tag around type attributes contents.
std::string entry(unsigned char tag, const std::string& typeContents)
{
    // The outer tag selects the key type: 30 RSA, A0 EC, A1 DH, A2 DSA, A3 KEA. The type
    // attributes sit in an explicit [1], so A1 wraps a complete SEQUENCE.
    return T(tag, kHead + T(0xA1, T(0x30, typeContents)));
}

// The CHOICE base's refusal of an alternative it does not have.
bool choiceRefusal(const std::string& text)
{
    return text.rfind("Assertion 0 failed in libfmtasn/libasn/asnchoice", 0) == 0;
}

// The byte text must carry its own trailing space if the result is to stay separated, as in "A5 ".
std::string repeatHex(const char* byte, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += byte;
    return s;
}

}  // namespace

TEST(Pkcs15KeyAttributes, ReadTables)
{
    // Path value followed by modulusLength 0x0800 = 2048. RSA needs modulusLength before the
    // optional keyInfo, so the keyInfo rows append to this string.
    const std::string rsa = kPath + "02 02 08 00";
    const Row rsaRows[] = {
        {"indirect, no keyInfo", T(0x30, rsa), true},
        {"keyInfo reference", T(0x30, rsa + "02 01 05"), true},
        {"keyInfo NULL parameters", T(0x30, rsa + "30 02 05 00"), true},
        {"keyInfo with operations", T(0x30, rsa + "30 06 05 00 03 02 06 40"), true},
        {"direct components", T(0x30, "A0 06 80 01 55 81 01 03 02 02 04 00"), true},
        {"element after keyInfo", T(0x30, rsa + "02 01 05 05 00"), false},
        {"modulusLength missing", T(0x30, kPath), false},
        {"keyInfo of another type", T(0x30, rsa + "05 00"), false},
        {"parameters not NULL", T(0x30, rsa + "30 03 02 01 00"), false},
        {"direct-protected value", T(0x30, "82 00 02 02 08 00"), false},
        {"URL value", T(0x30, "13 01 61 02 02 08 00"), false},
        {"components out of order", T(0x30, "A0 06 81 01 03 80 01 55 02 02 04 00"), false},
        {"keyInfo with operations of indefinite length", T(0x30, rsa + "30 80 05 00 03 02 06 40 00 00"), false},
    };
    // The row count is worked out here because it has to be taken while the array type is still
    // visible; a pointer parameter would lose it.
    readTable<ASNPkcs15PrivateRSAKeyAttributes>(rsaRows, sizeof rsaRows / sizeof rsaRows[0]);

    // EC attributes have no modulusLength: the optional keyInfo comes right after the value, and
    // its parameters are a curve name or a specified domain.
    const Row ecRows[] = {
        {"direct value", "30 03 80 01 07", true},
        {"named curve", T(0x30, "80 01 07" + T(0x30, kP256)), true},
        {"named curve and operations", T(0x30, "80 01 07" + T(0x30, kP256 + "03 02 06 40")), true},
        {"specified domain", T(0x30, kPath + T(0x30, kP256Specified)), true},
        {"element after keyInfo", T(0x30, "80 01 07 02 01 05 05 00"), false},
        {"value missing", "30 00", false},
    };
    readTable<ASNPkcs15PrivateECKeyAttributes>(ecRows, sizeof ecRows / sizeof ecRows[0]);

    const Row dsaRows[] = {
        {"X9.42 parameters", T(0x30, kPath + T(0x30, kX942)), true},
        {"reference", T(0x30, kPath + "02 01 01"), true},
        {"parameters not a SEQUENCE", T(0x30, kPath + "30 02 05 00"), false},
    };
    // DSA, DH and KEA attributes share one layout, so the same rows must give the same verdicts
    // for the three types. A rule changed for one of them has to hold for the others or get its
    // own table.
    readTable<ASNPkcs15PrivateDSAKeyAttributes>(dsaRows, sizeof dsaRows / sizeof dsaRows[0]);
    readTable<ASNPkcs15PrivateDHKeyAttributes>(dsaRows, sizeof dsaRows / sizeof dsaRows[0]);
    readTable<ASNPkcs15PrivateKEAKeyAttributes>(dsaRows, sizeof dsaRows / sizeof dsaRows[0]);
}

TEST(Pkcs15KeyAttributes, MembersAfterReading)
{
    ASNPkcs15PrivateRSAKeyAttributes r;
    ASSERT_GT(readHex(r, T(0x30, kPath + "02 02 08 00")), 0);
    EXPECT_EQ(r.value.getChosenIndex(), 0);
    EXPECT_EQ(static_cast<unsigned long long>(r.modulusLength), 2048u);
    EXPECT_FALSE(r.wasKeyInfo);
    // Without keyInfo in the encoding the CHOICE keeps paramsAndOps of a
    // fresh value, and nothing of it is written.
    EXPECT_EQ(r.keyInfo.getChosenIndex(), 1);
    EXPECT_EQ(hexOut(r), norm(T(0x30, kPath + "02 02 08 00")));

    // Reuses the value that was just read without keyInfo, so the presence flag must go from false
    // to true on a second read.
    ASSERT_GT(readHex(r, T(0x30, kPath + "02 02 08 00 30 06 05 00 03 02 06 40")), 0);
    EXPECT_TRUE(r.wasKeyInfo && r.keyInfo.paramsAndOps.wasSupportedOperations);
    // Bit n of the BIT STRING becomes 1 << n. In 03 02 06 40 six bits are unused and 40 sets bit
    // 1, hence 0x02.
    EXPECT_EQ(static_cast<unsigned long>(r.keyInfo.paramsAndOps.supportedOperations), 0x02u);

    ASNPkcs15PrivateDSAKeyAttributes d;
    ASSERT_GT(readHex(d, T(0x30, kPath + T(0x30, kX942))), 0);
    EXPECT_TRUE(d.wasKeyInfo);
    EXPECT_FALSE(d.keyInfo.paramsAndOps.wasSupportedOperations);
    // The q in kX942 is 0x010B = 267, which needs nine bits, yet 16 is expected: the size counts
    // whole octets of q.
    EXPECT_EQ(d.keyInfo.paramsAndOps.parameters.prvKeyBits(), 16);

    // Cleaning does not bring back the fresh state: keyInfo ends with no alternative chosen,
    // whereas a fresh value has paramsAndOps. The value CHOICE does go back to its first
    // alternative, the path. Code that uses keyInfo after clean() must expect a null choice.
    r.clean();
    EXPECT_EQ(r.keyInfo.getChosen(), nullptr);
    EXPECT_EQ(r.value.getChosenIndex(), 0);
}

TEST(Pkcs15KeyAttributes, EqualityAndCopy)
{
    ASNPkcs15PrivateECKeyAttributes a, b;
    ASSERT_GT(readHex(a, "30 03 80 01 07"), 0);
    ASSERT_GT(readHex(b, T(0x30, "80 01 07" + T(0x30, kP256))), 0);
    EXPECT_FALSE(a == b);
    // The curve is still stored in b.keyInfo; clearing the flag alone must make the two equal.
    // Comparison therefore has to look at the presence flags before the members they guard.
    b.wasKeyInfo = false;  // only the absent keyInfo differs now
    EXPECT_TRUE(a == b);

    ASNPkcs15PrivateECKeyAttributes c;
    // Reads b again to restore the flag cleared above; otherwise the copy would be tested without
    // a keyInfo.
    ASSERT_GT(readHex(b, T(0x30, "80 01 07" + T(0x30, kP256))), 0);
    c = b;
    EXPECT_TRUE(c == b);
    EXPECT_EQ(hexOut(c), hexOut(b));

    struct Case {
        const char* unit;
        std::function<void()> assign;
    };
    ASNPkcs15PrivateRSAKeyAttributes r1, r2;
    ASNPkcs15PrivateKEAKeyAttributes k1, k2;
    r1.flags |= ASN_FLAG_CONST;
    k1.flags |= ASN_FLAG_CONST;
    // The KEA assignment is expected to report the DSA unit, since the refusal names the source
    // unit that holds the shared code and not the type being assigned.
    const Case cases[] = {
        {"libpkcs15/asnpkcs15rsakeyattributes", [&] { r1 = r2; }},
        {"libpkcs15/asnpkcs15dsakeyattributes", [&] { k1 = k2; }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.unit);
        const std::string want = std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in ") + cs.unit;
        EXPECT_EQ(zirizText(cs.assign).rfind(want, 0), 0u);
    }
}

TEST(Pkcs15CommonPrivateKeyAttributes, ReadTable)
{
    // A SEQUENCE OF with one identifier: type 5, value AB CD. The implicit row drops the outer 30
    // 09, because there A0 takes the place of that header; the explicit row keeps it inside A0.
    const std::string ids = "30 09 30 07 02 01 05 04 02 AB CD";
    const std::string name = "30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 4A 61 6E 61";
    // Both parts are optional, but their order is fixed, subject before identifiers, and neither
    // may be repeated. A subject that cannot be parsed as a Name is still accepted and must be
    // written back unchanged.
    const Row rows[] = {
        {"empty", "30 00", true},
        {"subject name", T(0x30, name), true},
        {"key identifiers implicit", T(0x30, T(0xA0, "30 07 02 01 05 04 02 AB CD")), true},
        {"key identifiers explicit", T(0x30, T(0xA0, ids)), true},
        {"name and identifiers", T(0x30, name + T(0xA0, ids)), true},
        {"subject that is no Name kept", "30 07 30 05 30 03 02 01 05", true},
        {"identifiers before subject", T(0x30, T(0xA0, ids) + name), false},
        {"two subjects", T(0x30, name + name), false},
        {"generalName [1]", T(0x30, name + "A1 00"), false},
        {"three elements", T(0x30, name + T(0xA0, ids) + "A1 00"), false},
    };
    readTable<ASNPkcs15CommonPrivateKeyAttributes>(rows, sizeof rows / sizeof rows[0]);

    ASNPkcs15CommonPrivateKeyAttributes a, b;
    ASSERT_GT(readHex(a, T(0x30, name + T(0xA0, ids))), 0);
    EXPECT_TRUE(a.wasSubjectName() && a.wasKeyIdentifiers() && !a.wasRawSubject);
    // The reader has to remember which tagging it met, because the writer must reproduce it: both
    // forms pass the table above byte for byte.
    EXPECT_NE(a.keyIdentifiers.getFlags() & ASN_FLAG_EXPLICIT, 0u);
    ASSERT_GT(readHex(b, T(0x30, name + T(0xA0, ids))), 0);
    EXPECT_TRUE(a == b);
    // Differs from a in the last octet of the identifier value, CE for CD, so equality must reach
    // into the list.
    ASSERT_GT(readHex(b, T(0x30, name + T(0xA0, "30 09 30 07 02 01 05 04 02 AB CE"))), 0);
    EXPECT_FALSE(a == b);
    // b held a parsed name until now; the read must drop it and set wasRawSubject instead, so the
    // two subject forms exclude each other.
    ASSERT_GT(readHex(b, "30 07 30 05 30 03 02 01 05"), 0);
    EXPECT_TRUE(b.wasRawSubject && !b.wasSubjectName());
}

TEST(Pkcs15RSAPrivateKeyObject, ReadAndBuild)
{
    // Components carry the tags [0] to [7] in ascending order, each at most once and primitive.
    // Later ones may be missing. In the full row eight components of three octets give the length
    // 0x18 = 24.
    const Row rows[] = {
        {"empty", "30 00", true},
        {"modulus, exponents", "30 09 80 01 55 81 01 03 82 01 11", true},
        {"all eight", "30 18 80 01 01 81 01 02 82 01 03 83 01 04 84 01 05 85 01 06 86 01 07 87 01 08", true},
        {"[1] before [0]", "30 06 81 01 03 80 01 55", false},
        {"[0] twice", "30 06 80 01 55 80 01 56", false},
        {"[8]", "30 03 88 01 01", false},
        {"constructed component", "30 05 A0 03 02 01 01", false},
    };
    readTable<ASNPkcs15RSAPrivateKeyObject>(rows, sizeof rows / sizeof rows[0]);

    const unsigned char n[] = {0xC1, 0x02};
    const unsigned char e[] = {0x03};
    ASNPkcs15RSAPrivateKeyObject k;
    // Eight pointer and length pairs in tag order. The last pair has a valid pointer with length
    // 0, which shows that the length alone is enough to leave a component out; the null pairs are
    // left out too.
    ASSERT_EQ(k.build(n, 2, e, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, e, 0), 1);
    // The top bit set gives a leading zero octet; a zero-length coefficient stays absent.
    EXPECT_EQ(hexOut(k), norm("30 08 80 03 00 C1 02 81 01 03"));
    // The index is the tag number: 0 is the modulus, 1 the public exponent, 7 the coefficient.
    EXPECT_TRUE(k.isPresent(0) && k.isPresent(1) && !k.isPresent(7));
    ASNPkcs15RSAPrivateKeyObject c;
    c = k;
    EXPECT_TRUE(c == k);
    c.clean();
    EXPECT_FALSE(c == k);
}

TEST(Pkcs15PrivateKeyType, EcEntryAccessors)
{
    PKT k;
    ASSERT_GT(readHex(k, entry(0xA0, "80 01 07")), 0);
    EXPECT_EQ(hexOut(k), norm(entry(0xA0, "80 01 07")));
    EXPECT_EQ(k.getKeyType(), PKT::EC);
    // 1 is the direct value, 0 the path. Code that stores these numbers depends on the order of
    // the alternatives.
    EXPECT_EQ(k.getKeyObjectValueType(), 1);
    ASSERT_NE(k.getEcKeyValue(), nullptr);
    EXPECT_EQ(static_cast<unsigned long long>(*k.getEcKeyValue()), 7u);
    EXPECT_EQ(k.getKeyValue(), k.getEcKeyValue());
    // With no keyInfo the length falls back on the direct value: one octet, 07, gives 8 bits.
    EXPECT_EQ(k.getKeyLength(), 8u);
    EXPECT_EQ(k.getRsaKeyAttributesPtr(), nullptr);
    // For a key type that is not chosen, the Ptr accessor gives null while the reference accessor
    // gives an empty value. A caller who needs to tell the cases apart must use the pointer.
    EXPECT_EQ(k.getRsaKeyAttributes().modulusLength.getContentsLength(), 0);
    EXPECT_EQ(k.getEcKeyAttributesPtr(), &k.getEcKeyAttributes());
    EXPECT_EQ(k.getTypeAttributesPtr(), &k.ecKey.typeAttributes);
    EXPECT_EQ(k.getObjectValuePath(), nullptr);
    EXPECT_FALSE(k.wasSubClassAttributes());
    EXPECT_EQ(k.getKeyReference(), -1);
    // kHead has no key reference, hence the -1 above. Setting one must add the optional field and
    // not merely overwrite it.
    ASSERT_TRUE(k.setKeyReference(3));
    EXPECT_EQ(k.getKeyReference(), 3);
}

TEST(Pkcs15PrivateKeyType, NoKeyChosen)
{
    PKT k;
    // A4 belongs to no key type. The read gives 0 and leaves the value without any chosen key, the
    // state that the rest of this test relies on.
    EXPECT_EQ(readHex(k, entry(0xA4, "80 01 07")), 0);
    EXPECT_EQ(k.getKeyType(), -1);
    // Accessors that return a reference have nothing to refer to here and throw. The last two rows
    // expect the text of getCommonKeyAttributes, because getKeyReference and setKeyReference
    // report its refusal and not one of their own.
    struct Case {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"ASNPkcs15PrivateKeyType::getCommonObjectAttributes(): nie wybrano obiektu!!!",
         [&] { k.getCommonObjectAttributes(); }},
        {"ASNPkcs15PrivateKeyType::getCommonKeyAttributes(): nie wybrano obiektu!!!",
         [&] { k.getCommonKeyAttributes(); }},
        {"ASNPkcs15PrivateKeyType::getCommonPrivateKeyAttributes(): nie wybrano obiektu!!!",
         [&] { k.getCommonPrivateKeyAttributes(); }},
        {"ASNPkcs15PrivateKeyType::getCommonKeyAttributes(): nie wybrano obiektu!!!", [&] { k.getKeyReference(); }},
        {"ASNPkcs15PrivateKeyType::getCommonKeyAttributes(): nie wybrano obiektu!!!",
         [&] { k.setKeyReference(1); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zirizText(c.call), c.text);
    // The pointer and query members don't throw in the same state: they give null, -1, 0, false or
    // kAll.
    EXPECT_EQ(k.getCommonObjectAttributesPtr(), nullptr);
    EXPECT_EQ(k.getCommonKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getCommonPrivateKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getTypeAttributesPtr(), nullptr);
    EXPECT_EQ(k.getKeyLength(), 0u);
    EXPECT_EQ(k.getPublicKeyOperations(), kAll);
    EXPECT_EQ(k.getAlgorithmInfoReference(), -1);
    EXPECT_EQ(k.getKeyObjectValueType(), -1);
    EXPECT_EQ(k.getIndirectDataPointer(), nullptr);
    EXPECT_FALSE(k.setWasSubClassAttributes(true));
    EXPECT_FALSE(k.areKeyParamsAvailable());
    EXPECT_FALSE(k.setObjectValuePath(nullptr, 0));
    // Cleaning leaves the no-key state and chooses RSA, so getKeyType() cannot be used to tell a
    // cleaned value from an RSA key.
    k.clean();
    EXPECT_EQ(k.getKeyType(), PKT::RSA);
}

TEST(Pkcs15PrivateKeyType, KeyLength)
{
    // Tag [0] with the long-form length 81 80 = 128 octets. There is no leading zero octet, so the
    // length comes out as 128 * 8 = 1024 bits.
    const std::string modulus128 = "80 81 80 " + repeatHex("A5 ", 128);
    struct Case {
        const char* name;
        std::string der;
        // 0 stands for unknown. Parameters win over the value: the DH row has a one-octet value
        // but gives 16 from q. Without usable parameters the octets of a direct value count, so 01
        // 02 under an unknown curve gives 16 and three octets beside a reference give 24. RSA uses
        // modulusLength up to 16384, and the direct modulus when modulusLength is 0.
        std::uint64_t bits;
    } cases[] = {
        {"RSA modulusLength", entry(0x30, kPath + "02 02 08 00"), 2048},
        {"RSA modulusLength 16384", entry(0x30, kPath + "02 02 40 00"), 16384},
        {"RSA modulusLength above 16384 is unknown", entry(0x30, kPath + "02 02 40 01"), 0},
        {"RSA modulusLength beyond 64 bits is unknown", entry(0x30, kPath + "02 09 01 00 00 00 00 00 00 00 00"), 0},
        {"RSA from the direct modulus", entry(0x30, T(0xA0, modulus128) + "02 01 00"), 1024},
        {"RSA indirect without modulusLength", entry(0x30, kPath + "02 01 00"), 0},
        {"EC named P-256, indirect", entry(0xA0, kPath + T(0x30, kP256)), 256},
        {"EC specified domain", entry(0xA0, kPath + T(0x30, kP256Specified)), 256},
        {"EC unknown curve, direct", entry(0xA0, "80 02 01 02" + T(0x30, "06 03 2A 03 04")), 16},
        {"DH parameters", entry(0xA1, "80 01 07" + T(0x30, kX942)), 16},
        {"DSA by reference, direct", entry(0xA2, "80 03 01 02 03 02 01 01"), 24},
        {"KEA direct of 20 octets", entry(0xA3, "80 14 " + repeatHex("11 ", 20)), 160},
        {"KEA indirect", entry(0xA3, kPath), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new value for each row: what an earlier read leaves in keyInfo could otherwise
        // influence the length.
        PKT k;
        ASSERT_GT(readHex(k, c.der), 0);
        EXPECT_EQ(hexOut(k), norm(c.der));
        EXPECT_EQ(k.getKeyLength(), c.bits);
    }

    // A fresh value reading a DSA entry without keyInfo still has paramsAndOps
    // chosen, with empty parameters.
    PKT d;
    ASSERT_GT(readHex(d, entry(0xA2, kPath)), 0);
    EXPECT_TRUE(d.areKeyParamsAvailable());
    EXPECT_NE(d.getDsaKeyParams(), nullptr);
    // Empty parameters are still asked for their size, so the result is whatever they report and
    // no fixed number is expected.
    EXPECT_EQ(d.getKeyLength(), static_cast<std::uint64_t>(d.getDsaKeyParams()->prvKeyBits()));
    EXPECT_EQ(d.getPublicKeyOperations(), kAll);
}

TEST(Pkcs15PrivateKeyType, OperationsAndReference)
{
    struct Case {
        const char* name;
        std::string der;
        // Must fit an int, otherwise -1. The rows for 2^32 + 5 and 2^64 + 5 would give a plausible
        // 5 if the number were cut to its low bits before the range check.
        int reference;
        // Absent operations give 0 when keyInfo has parameters, but kAll when there is no keyInfo
        // or just a reference. In 03 02 04 10 bit 3 is set, so the value is 0x08.
        std::uint64_t operations;
        // True also for the row without keyInfo, because a fresh value has paramsAndOps chosen. It
        // tells which alternative is chosen and not whether the encoding had parameters.
        bool params;
    } cases[] = {
        {"reference 5", entry(0xA2, kPath + "02 01 05"), 5, kAll, false},
        {"reference INT_MAX", entry(0xA2, kPath + "02 04 7F FF FF FF"), INT_MAX, kAll, false},
        {"reference above INT_MAX", entry(0xA2, kPath + "02 05 00 80 00 00 00"), -1, kAll, false},
        {"reference of 2^32 + 5", entry(0xA2, kPath + "02 05 01 00 00 00 05"), -1, kAll, false},
        {"reference beyond 64 bits", entry(0xA2, kPath + "02 09 01 00 00 00 00 00 00 00 05"), -1, kAll, false},
        {"parameters without operations", entry(0xA2, kPath + T(0x30, kX942)), -1, 0, true},
        {"parameters with operations", entry(0xA2, kPath + T(0x30, kX942 + "03 02 06 40")), -1, 0x02, true},
        {"RSA NULL parameters with operations", entry(0x30, kPath + "02 02 08 00 30 06 05 00 03 02 04 10"), -1,
         0x08, true},
        {"no keyInfo", entry(0xA0, "80 01 07"), -1, kAll, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKT k;
        ASSERT_GT(readHex(k, c.der), 0);
        EXPECT_EQ(k.getAlgorithmInfoReference(), c.reference);
        EXPECT_EQ(k.getPublicKeyOperations(), c.operations);
        EXPECT_EQ(k.areKeyParamsAvailable(), c.params);
        // RSA parameters are NULL: none to give.
        EXPECT_EQ(k.getKeyParams() != nullptr, c.params && k.getKeyType() != PKT::RSA);
    }
}

TEST(Pkcs15PrivateKeyType, ValueAlternatives)
{
    PKT k;
    ASSERT_GT(readHex(k, entry(0xA1, kPath)), 0);
    EXPECT_NE(k.getObjectValuePath(), nullptr);
    // Leaves the value CHOICE with no alternative, so the path set next has to choose one by
    // itself.
    k.setKeyObjectValueType(ASNPkcs15ObjectValueNone);
    EXPECT_EQ(k.getKeyObjectValueType(), -1);
    EXPECT_EQ(k.getObjectValuePath(), nullptr);
    const unsigned short ids[] = {0x3F00, 0x4401};
    // With nothing chosen, setting a path selects alternative 0. The write-back then holds 04 04
    // 3F 00 44 01, two octets for each file identifier with the high one first.
    ASSERT_TRUE(k.setObjectValuePath(ids, 2));
    EXPECT_EQ(k.getKeyObjectValueType(), 0);
    EXPECT_EQ(hexOut(k), norm(entry(0xA1, "30 06 04 04 3F 00 44 01")));
    k.setKeyObjectValueType(ASNPkcs15ObjectValueIndirectProtected);
    // The path accessor also serves the protected form, so a non-null result does not prove that
    // the plain path alternative is chosen.
    EXPECT_EQ(k.getObjectValuePath(), &k.dhKey.typeAttributes.value.indirectProtected);
    EXPECT_TRUE(choiceRefusal(zirizText([&] { k.setKeyObjectValueType(static_cast<ASNPkcs15ObjectValueType>(4)); })));
    EXPECT_TRUE(choiceRefusal(zirizText([&] { k.setKeyType(static_cast<PKT::KeyType>(5)); })));
    // getKeyType() reports -1 for no key, but that number cannot be passed back to setKeyType().
    EXPECT_TRUE(choiceRefusal(zirizText([&] { k.setKeyType(static_cast<PKT::KeyType>(-1)); })));
}

TEST(Pkcs15PrivateKeyType, Construction)
{
    // The cast makes this an identifier octet and not a key type. 05 matches no alternative, so
    // construction itself fails.
    EXPECT_TRUE(choiceRefusal(zirizText([] { PKT k(static_cast<unsigned char>(0x05)); })));
    PKT kea(static_cast<unsigned char>(0xA3));
    EXPECT_EQ(kea.getKeyType(), PKT::KEA);
    // Construction from the tag A3 sets the explicit flag, while construction from a KeyType below
    // leaves it clear.
    EXPECT_NE(kea.getFlags() & ASN_FLAG_EXPLICIT, 0u);
    PKT dsa(PKT::DSA);
    EXPECT_EQ(dsa.getKeyType(), PKT::DSA);
    EXPECT_EQ(dsa.getFlags() & ASN_FLAG_EXPLICIT, 0u);
}

TEST(Pkcs15PrivateKeyType, Build)
{
    ASNPkcs15Path path;
    const unsigned short ids[] = {0x3F00, 0x5015, 0x4B01};
    ASSERT_TRUE(path.build(ids, 3, 0, 0));
    ASNinteger seven;
    seven = 7ULL;
    ECDomainParameters p256;
    ASSERT_GT(readHex(p256, kP256), 0);
    X942DomainParameters x942;
    ASSERT_GT(readHex(x942, kX942), 0);
    // A complete INTEGER, header included. The build keeps its contents and writes them under [0]
    // as 80 01 07.
    const unsigned char der7[] = {0x02, 0x01, 0x07};
    int cardObject = 0;
    // Lends its common key attributes to the built keys below. It is read with the tag 30, as a
    // key object outside the CHOICE is a plain SEQUENCE.
    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateECKeyAttributes> fresh;
    ASSERT_GT(readHex(fresh, entry(0x30, "80 01 07")), 0);

    struct Case {
        const char* name;
        // In these builds a null path becomes an empty one (30 02 04 00) and ~0UL leaves the
        // operations out. Operations 0x20 are bit 5, written 03 02 02 04. The KEA row passes 0x20
        // with null parameters and gets no keyInfo, so operations are lost without parameters.
        std::function<bool(PKT&)> build;
        std::string der;  // the whole entry with empty common attributes
    } cases[] = {
        {"EC, no path, reference 3",
         [](PKT& k) { return k.buildIndirectValue(PKT::EC, nullptr, 3UL); }, entry(0xA0, "30 02 04 00 02 01 03")},
        {"DSA, path, parameters, no operations",
         [&](PKT& k) { return k.buildIndirectValue(PKT::DSA, &path, &x942, ~0UL); },
         entry(0xA2, "30 08 04 06 3F 00 50 15 4B 01" + T(0x30, kX942))},
        {"DH, path, parameters, operations, card object",
         [&](PKT& k) { return k.buildIndirectValue(PKT::DH, &path, &x942, 0x20UL, &cardObject); },
         entry(0xA1, "30 08 04 06 3F 00 50 15 4B 01" + T(0x30, kX942 + "03 02 02 04"))},
        {"KEA, no parameters", [&](PKT& k) { return k.buildIndirectValue(PKT::KEA, &path, nullptr, 0x20UL); },
         entry(0xA3, "30 08 04 06 3F 00 50 15 4B 01")},
        {"EC direct from a value", [&](PKT& k) { return k.buildDirectValue(PKT::EC, seven, &p256, 0x02UL); },
         entry(0xA0, "80 01 07" + T(0x30, kP256 + "03 02 06 40"))},
        {"DSA direct from octets", [&](PKT& k) { return k.buildDirectValue(PKT::DSA, der7, 3, nullptr, 0UL); },
         entry(0xA2, "80 01 07")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKT k;
        // The build members leave the common attributes to the caller.
        ASSERT_TRUE(c.build(k));
        // The source belongs to an EC object, but the common key attributes have the same type for
        // every key, so one set serves all the rows.
        k.getCommonKeyAttributes() = fresh.classAttributes;
        EXPECT_EQ(hexOut(k), norm(c.der));
        EXPECT_TRUE(opensslParses(suitetest::written(k)));
        PKT back;
        ASSERT_GT(readHex(back, c.der), 0);
        // Compares the members as well as the bytes: a field that is built differently from how it
        // is read would pass the hex check above and fail here.
        EXPECT_TRUE(back == k);
    }

    PKT k;
    ASSERT_GT(readHex(k, entry(0x30, kPath + "02 02 08 00")), 0);
    const std::string before = hexOut(k);
    // RSA is refused before anything changes, which the unchanged encoding and key type below
    // confirm.
    EXPECT_FALSE(k.buildIndirectValue(PKT::RSA, &path, 3UL));
    EXPECT_FALSE(k.buildDirectValue(PKT::RSA, seven, nullptr, 0));
    EXPECT_EQ(hexOut(k), before);
    EXPECT_EQ(k.getKeyType(), PKT::RSA);

    // A failed parameter copy keeps the key type and path already set.
    ASNobjectId notParams;
    // A well-formed value of the wrong kind for DH parameters, so the build gets as far as copying
    // them before it fails.
    ASSERT_EQ(notParams.build("1.2.3", nullptr), 1);
    // Unlike the RSA refusal, this false does not mean that the key is untouched: k was RSA and is
    // now a half-built DH key. A caller must not go on using the old key after such a failure.
    EXPECT_FALSE(k.buildIndirectValue(PKT::DH, &path, &notParams, 0UL));
    EXPECT_EQ(k.getKeyType(), PKT::DH);
    EXPECT_NE(k.getObjectValuePath(), nullptr);
}

TEST(Pkcs15PrivateKeyType, CardObjectPointerKeptAndNeverFreed)
{
    // Stack objects: freeing either would be reported by the address sanitizer.
    int rsaObject = 0, ecObject = 0;
    // Held by pointer so that the destructors run at the resets below, while the two stack objects
    // are still alive.
    std::unique_ptr<PKT> a(new PKT(PKT::EC)), b(new PKT(PKT::RSA));
    a->setIndirectDataPointer(&ecObject);
    b->setIndirectDataPointer(&rsaObject);
    ASSERT_GT(readHex(*a, entry(0xA0, "80 01 07")), 0);
    EXPECT_EQ(a->getIndirectDataPointer(), &ecObject);
    a->clean();
    // clean() goes back to RSA, so EC has to be chosen again before its pointer can be looked at.
    a->setKeyType(PKT::EC);
    EXPECT_EQ(a->getIndirectDataPointer(), &ecObject);

    PKT src;
    ASSERT_GT(readHex(src, entry(0x30, kPath + "02 02 08 00")), 0);
    *b = src;
    // Assignment copies the key but not the pointer: src has none set, and b must keep its own.
    EXPECT_EQ(b->getIndirectDataPointer(), &rsaObject);
    // Equality ignores the card object pointer, as b has one and src does not.
    EXPECT_TRUE(*b == src);
    *a = src;
    a->setKeyType(PKT::EC);
    // a was an RSA key in between, after the assignment from src. Getting the EC pointer back
    // shows that it is remembered across a change of key type.
    EXPECT_EQ(a->getIndirectDataPointer(), &ecObject);
    a.reset();
    b.reset();
}

TEST(Pkcs15PrivateKeyType, Equality)
{
    PKT a, b;
    ASSERT_GT(readHex(a, entry(0xA0, "80 01 07")), 0);
    ASSERT_GT(readHex(b, entry(0xA0, "80 01 07")), 0);
    EXPECT_TRUE(a == b);
    ASSERT_GT(readHex(b, entry(0xA0, "80 01 08")), 0);
    EXPECT_FALSE(a == b);
    // Same contents under another key type: the chosen alternative has to take part in the
    // comparison.
    ASSERT_GT(readHex(b, entry(0xA1, "80 01 07")), 0);
    EXPECT_FALSE(a == b);
    b.setKeyType(PKT::EC);
    b.ecKey.typeAttributes = a.ecKey.typeAttributes;
    b.ecKey.classAttributes = a.ecKey.classAttributes;
    b.ecKey.commonObjectAttributes = a.ecKey.commonObjectAttributes;
    // Adds an identifier without setting the presence flag, which makes the stored members differ
    // while the encodings would still agree.
    b.ecKey.subClassAttributes.keyIdentifiers.AddKeyIdentifier(ASNPkcs15KeyIdentifier::IdType(4),
                                                              reinterpret_cast<const unsigned char*>("\x01"), 1);
    // Absent subclass attributes are not compared.
    EXPECT_TRUE(a == b);
    // Now the same stored identifier counts, so changing the flag is enough to break equality.
    b.setWasSubClassAttributes(true);
    EXPECT_FALSE(a == b);
}

TEST(Pkcs15PrivateKeyType, GeneratorBuiltEntries)
{
    // EC entries made by the openssl generator: the type attributes once
    // implicitly and once explicitly tagged, the subclass attributes explicit
    // with implicitly tagged key identifiers.
    const std::string common =
        "[entry]\ncoa=SEQUENCE:coa\ncka=SEQUENCE:cka\nsub=EXPLICIT:0C,SEQUENCE:cpka\ntype=%s\n"
        "[coa]\nlabel=UTF8:Klucz\n"
        "[cka]\nid=FORMAT:HEX,OCTETSTRING:45\nusage=FORMAT:BITLIST,BITSTRING:2\nref=INTEGER:2\n"
        "[cpka]\nids=IMPLICIT:0C,SEQUENCE:ids\n[ids]\nid1=SEQUENCE:id1\n[id1]\nt=INTEGER:4\n"
        "v=FORMAT:HEX,OCTETSTRING:0102\n"
        "[ec]\nvalue=IMPLICIT:0,INTEGER:0x0102\nkeyInfo=SEQUENCE:pao\n[pao]\ncurve=OID:prime256v1\n"
        "ops=FORMAT:BITLIST,BITSTRING:1\n";
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"type attributes explicit", "EXPLICIT:1C,SEQUENCE:ec"},
        {"type attributes implicit", "IMPLICIT:1C,SEQUENCE:ec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // snprintf cuts longer text without an error, so the configuration must stay below 2048
        // characters.
        char conf[2048];
        // The whole configuration serves as the format string, with one %s for the type line. Any
        // other percent sign added to it would have to be doubled.
        std::snprintf(conf, sizeof conf, ("asn1=IMPLICIT:0C,SEQUENCE:entry\n" + common).c_str(), c.type);
        const suitetest::Bytes der = genconf(conf);
        ASSERT_FALSE(der.empty());
        PKT k;
        ASSERT_GT(readHex(k, hexOf(der)), 0);
        // Both taggings must come back byte for byte, so the reader has to keep the tagging of the
        // type attributes, the subclass attributes and the key identifiers apart.
        EXPECT_EQ(hexOut(k), hexOf(der));
        EXPECT_EQ(k.getKeyType(), PKT::EC);
        EXPECT_TRUE(k.wasSubClassAttributes());
        EXPECT_TRUE(k.getCommonPrivateKeyAttributes().wasKeyIdentifiers());
        EXPECT_EQ(k.getKeyReference(), 2);
        // The curve decides: the direct value 0x0102 has two octets and would give 16 by itself.
        EXPECT_EQ(k.getKeyLength(), 256u);
        EXPECT_EQ(k.getPublicKeyOperations(), 0x02u);
        ASSERT_NE(k.getEcKeyValue(), nullptr);
        EXPECT_EQ(static_cast<unsigned long long>(*k.getEcKeyValue()), 0x0102u);
        PKT copy;
        copy = k;
        EXPECT_EQ(hexOut(copy), hexOf(der));
    }
}

TEST(Pkcs15PrivateKeyType, ConstValuesRefuseAssignment)
{
    ASNPkcs15CommonPrivateKeyAttributes cpka, cpka2;
    ASNPkcs15RSAPrivateKeyObject rsa, rsa2;
    ASNPkcs15DDO ddo, ddo2;
    // The flag goes on the left-hand values alone: being constant forbids changing a value, and
    // the sources need no flag for the refusal to appear.
    cpka.flags |= ASN_FLAG_CONST;
    rsa.flags |= ASN_FLAG_CONST;
    ddo.flags |= ASN_FLAG_CONST;
    struct Case {
        const char* unit;
        std::function<void()> assign;
    } cases[] = {
        {"libpkcs15/asnpkcs15commonprivatekeyattributes", [&] { cpka = cpka2; }},
        {"libpkcs15/asnpkcs15rsaprivatekeyobject", [&] { rsa = rsa2; }},
        {"libpkcs15/asnpkcs15rsaprivatekeyobject",
         [&] { rsa.build(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"libpkcs15/asnpkcs15ddo", [&] { ddo = ddo2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // The unit name tells which class refused, so an assignment that got past its own check
        // and failed in a member of another unit would not match.
        const std::string want = std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in ") + c.unit;
        EXPECT_EQ(zirizText(c.assign).rfind(want, 0), 0u);
    }
}
