// Key identifiers and the common key and certificate attributes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZirizException.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libpkcs15/asnpkcs15commoncertificateattributes.h"
#include "libpkcs15/asnpkcs15commonkeyattributes.h"
#include "libpkcs15/asnpkcs15keyidentifiers.h"
#include "pkcs15_testutil.h"

using namespace p15test;
typedef ASNPkcs15KeyIdentifier KI;

namespace {

// A row with ok set must also be written back octet for octet; for the others any result of 0 or
// below counts as refusal.
struct ReadCase {
    const char* name;
    const char* der;
    bool ok;
};

// T needs a default constructor and an assignment operator. Each row gets a fresh value, so
// nothing read by one row can help or hide another.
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
            // Built empty and then assigned, so that operator= is what gets tested: it must carry
            // over the details of form that the writer needs.
            T c;
            c = v;
            EXPECT_EQ(hexOut(c), norm(cases[i].der));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

// 20 octets, so an OCTET STRING around it has the length octet 14 hex.
const std::string kHash20 = "00112233445566778899AABBCCDDEEFF00112233";

}  // namespace

TEST(Pkcs15KeyIdentifier, ReadTable)
{
    // The type picks the form of the value. Type 5 demands an OCTET STRING, types 1 and 256 (01
    // 00) take any element as it stands, and 9999 (27 0F) tries an RSAPublicKey before falling
    // back. Lengths are strict even in opaque values: 04 81 02 is refused because 2 fits the short
    // form, and 30 80 because it is indefinite.
    static const ReadCase cases[] = {
        {"hash type", "30 07 02 01 05 04 02 AB CD", true},
        {"hash type needs OCTET STRING", "30 07 02 01 05 02 02 01 00", false},
        {"issuerAndSerialNumber opaque", "30 09 02 01 01 30 04 30 00 02 00", true},
        {"unknown type opaque", "30 06 02 02 01 00 05 00", true},
        {"public key as RSAPublicKey", "30 0E 02 02 27 0F 30 08 02 03 00 C3 51 02 01 03", true},
        {"public key not an RSAPublicKey stays opaque", "30 09 02 02 27 0F 30 03 01 01 FF", true},
        {"public key as INTEGER", "30 07 02 02 27 0F 02 01 05", true},
        {"public key as OCTET STRING", "30 07 02 02 27 0F 04 01 05", true},
        {"value missing", "30 03 02 01 04", false},
        {"type missing", "30 04 04 02 AB CD", false},
        {"element after value", "30 09 02 01 05 04 02 AB CD 05 00", false},
        {"value with a non-minimal length", "30 08 02 01 05 04 81 02 AB CD", false},
        {"opaque value with an indefinite length", "30 09 02 01 01 30 80 02 01 07 00 00", false},
    };
    runReadTable<KI>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15KeyIdentifier, ValueFormFollowsType)
{
    // The same object is read again and again, so each read has to replace the value object of the
    // one before by one of another class.
    KI k;
    ASSERT_GT(readHex(k, "30 07 02 01 05 04 02 AB CD"), 0);
    EXPECT_EQ(k.get_type(), 5u);
    ASSERT_NE(dynamic_cast<const ASNoctstr*>(k.getValue()), nullptr);
    EXPECT_EQ(suitetest::hexOf(suitetest::octets(*dynamic_cast<const ASNoctstr*>(k.getValue()))), "ABCD");
    // The modulus is C351 hex, 50001, with a leading 00 to keep it positive, and the exponent is
    // 3. The SEQUENCE in the next read holds a BOOLEAN instead, so it is kept as an opaque
    // element.
    ASSERT_GT(readHex(k, "30 0E 02 02 27 0F 30 08 02 03 00 C3 51 02 01 03"), 0);
    EXPECT_NE(dynamic_cast<const RSAPublicKey*>(k.getValue()), nullptr);
    ASSERT_GT(readHex(k, "30 09 02 02 27 0F 30 03 01 01 FF"), 0);
    EXPECT_NE(dynamic_cast<const ASNany*>(k.getValue()), nullptr);
    // An idType beyond 64 bits is no type.
    ASSERT_GT(readHex(k, "30 0E 02 09 01 00 00 00 00 00 00 00 04 04 01 00"), 0);
    // The number is 01 followed by eight zero octets, 2 to the power 64. The read still succeeds,
    // so a caller has to be ready for type 0.
    EXPECT_EQ(k.get_type(), 0u);
}

TEST(Pkcs15KeyIdentifier, Build)
{
    KI k;
    Bytes h = suitetest::unhex(kHash20);
    // For a hash type the octets are the bare hash and build adds the OCTET STRING header. That
    // gives 3 octets of type and 2 + 20 of value, 25 or 19 hex.
    ASSERT_EQ(k.build(KI::subjectKeyHash, h.data(), h.size()), 1);
    EXPECT_EQ(hexOut(k), "301902010404" "14" + kHash20);
    EXPECT_TRUE(opensslParses(suitetest::written(k)));

    // For this type the octets must already be one complete DER element, which is stored as the
    // value without another header.
    Bytes one = suitetest::unhex("30 03 02 01 07");
    EXPECT_EQ(k.build(KI::issuerAndSerialNumber, one.data(), one.size()), 1);
    EXPECT_EQ(hexOut(k), norm("30 08 02 01 01 30 03 02 01 07"));
    struct Bad {
        const char* name;
        // The first claims 3 content octets and leaves one over, the second claims 5 and has 3,
        // and the third has no element at all.
        const char* bytes;
    } bad[] = {{"trailing octets", "30 03 02 01 07 00"}, {"truncated", "30 05 02 01 07"}, {"empty", ""}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Bytes v = suitetest::unhex(b.bytes);
        EXPECT_EQ(k.build(KI::issuerAndSerialNumber, v.data(), v.size()), 0);
        EXPECT_EQ(k.get_type(), 1u);  // unchanged by the failed build
    }
    // This overload takes a ready object and checks it against the type: the INTEGER is refused
    // for a subjectKeyId, which needs an OCTET STRING, and accepted further down as a
    // publicKeyValue.
    ASNinteger i;
    i = 5ULL;
    EXPECT_EQ(k.build(KI::subjectKeyId, i), 0);
    ASNoctstr o;
    o.build("\x01\x02", 2);
    ASSERT_EQ(k.build(KI::subjectKeyId, o), 1);
    EXPECT_EQ(hexOut(k), norm("30 07 02 01 02 04 02 01 02"));
    ASSERT_EQ(k.build(KI::publicKeyValue, i), 1);
    EXPECT_EQ(hexOut(k), norm("30 07 02 02 27 0F 02 01 05"));
}

TEST(Pkcs15KeyIdentifier, WritingWithoutValueAsserts)
{
    KI k;
    // Setting the type directly bypasses build, so no value goes with it. Writing such an
    // identifier throws instead of producing half an element.
    k.idType = 4ULL;
    try {
        (void)suitetest::written(k);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Assertion value failed in libpkcs15/asnpkcs15keyidentifier", 0),
                  0u);
    }
}

TEST(Pkcs15KeyIdentifiers, FindLoopRestartsAtHead)
{
    ASNPkcs15KeyIdentifiers list;
    // Three entries of 9 octets each, 27 or 1B hex, with the types 4, 9999 and 4, so that a search
    // for type 4 has to step over the middle one.
    ASSERT_GT(readHex(list, "30 1B 30 07 02 01 04 04 02 00 01 30 07 02 02 27 0F 04 01 02 30 07 02 01 04 04 02 00 03"),
              0);
    // A null position means start at the head. Each call moves it to the node after the hit.
    __ListPosition* pos = nullptr;
    const ASNPkcs15KeyIdentifier* first = list.FindKeyIdentifier(KI::subjectKeyHash, pos);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(hexOut(*first), norm("30 07 02 01 04 04 02 00 01"));
    const ASNPkcs15KeyIdentifier* third = list.FindKeyIdentifier(KI::subjectKeyHash, pos);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(hexOut(*third), norm("30 07 02 01 04 04 02 00 03"));
    // The last hit was the last node: the position is null and the next
    // call starts at the head again.
    EXPECT_EQ(pos, nullptr);
    // The same address comes back, not just an equal value: the list hands out its own entry,
    // which the caller must not free.
    EXPECT_EQ(list.FindKeyIdentifier(KI::subjectKeyHash, pos), first);
    int hits = 0;
    pos = nullptr;
    // Null is both the start and the end position, so the test has to come after the first call.
    // The first round hits and leaves a position, the second hits the last node and leaves null,
    // which makes 2 hits. The limit of 10 stops the loop should the position never become null.
    do {
        // Needed because a call that starts in the middle may find no further match.
        if (list.FindKeyIdentifier(KI::subjectKeyHash, pos) != nullptr)
            ++hits;
    } while (pos != nullptr && hits < 10);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(list.FindKeyIdentifier(KI::issuerNameHash), nullptr);
    EXPECT_NE(list.GetKeyIdentifierValue(KI::publicKeyValue), nullptr);
}

TEST(Pkcs15KeyIdentifiers, IndefiniteLengthRefused)
{
    ASNPkcs15KeyIdentifiers list;
    // An empty list with end-of-contents octets: the indefinite form is refused even when there is
    // nothing inside.
    EXPECT_LE(readHex(list, "30 80 00 00"), 0);
}

TEST(Pkcs15KeyIdentifiers, AddDeleteCopyCompare)
{
    ASNPkcs15KeyIdentifiers list;
    EXPECT_FALSE(list.DeleteKeyIdentifier(KI::publicKeyValue, false));
    // A complete OCTET STRING element, as publicKeyValue needs; the two octets in h are a bare
    // hash value.
    const unsigned char a[] = {0x04, 0x01, 0xAA};
    const unsigned char h[] = {0x01, 0x02};
    ASSERT_EQ(list.AddKeyIdentifier(KI::publicKeyValue, a, sizeof a), 1);
    ASSERT_EQ(list.AddKeyIdentifier(KI::subjectKeyHash, h, sizeof h), 1);
    // The same identifier may be added twice; the count below includes both.
    ASSERT_EQ(list.AddKeyIdentifier(KI::publicKeyValue, a, sizeof a), 1);
    // Read as DER, 01 02 announces two content octets that don't follow. The add fails and leaves
    // the count at 3.
    EXPECT_EQ(list.AddKeyIdentifier(KI::issuerAndSerialNumber, h, sizeof h), 0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(opensslParses(suitetest::written(list)));

    ASNPkcs15KeyIdentifiers copy;
    copy = list;
    EXPECT_TRUE(copy == list);
    EXPECT_EQ(hexOut(copy), hexOut(list));

    // With true every match goes, so both publicKeyValue entries are removed and one of three is
    // left. The copy is independent and keeps its three.
    EXPECT_TRUE(list.DeleteKeyIdentifier(KI::publicKeyValue, true));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(copy == list);

    // The same two identifiers in another order are not equal: the comparison goes by position.
    ASNPkcs15KeyIdentifiers x, y;
    ASSERT_EQ(x.AddKeyIdentifier(KI::subjectKeyHash, h, sizeof h), 1);
    ASSERT_EQ(x.AddKeyIdentifier(KI::issuerKeyHash, h, sizeof h), 1);
    ASSERT_EQ(y.AddKeyIdentifier(KI::issuerKeyHash, h, sizeof h), 1);
    ASSERT_EQ(y.AddKeyIdentifier(KI::subjectKeyHash, h, sizeof h), 1);
    EXPECT_FALSE(x == y);
}

TEST(Pkcs15CommonKeyAttributes, ReadTable)
{
    // Optional members must keep their order: native, accessFlags, keyReference, start date, [0]
    // end date, [1] references. Both tagged members are read in implicit form (80, A1 around
    // INTEGERs) and explicit form (A0, A1 around a SEQUENCE), and the form is remembered for
    // writing. In 03 02 06 48 six bits are unused, yet one of them is set, and it must survive. D7
    // has the tag number of UTCTime, 23, but the private class, so comparing the number alone
    // would wrongly accept it.
    static const ReadCase cases[] = {
        {"iD and usage", "30 07 04 01 45 03 02 06 40", true},
        {"usage with set padding bits kept, also by a copy", "30 07 04 01 45 03 02 06 48", true},
        {"all members",
         "30 38 04 01 45 03 02 06 40 01 01 00 03 02 07 80 02 01 01"
         " 18 0F 32 30 32 34 30 31 30 31 30 30 30 30 30 30 5A"
         " 80 0F 32 30 33 30 30 31 30 31 30 30 30 30 30 30 5A"
         " A1 03 02 01 07",
         true},
        {"UTCTime start", "30 16 04 01 45 03 02 06 40 17 0D 32 34 30 31 30 31 30 30 30 30 30 30 5A", true},
        {"explicit endDate", "30 1A 04 01 45 03 02 06 40 A0 11 18 0F 32 30 33 30 30 31 30 31 30 30 30 30 30 30 5A",
         true},
        {"explicit endDate around UTCTime",
         "30 18 04 01 45 03 02 06 40 A0 0F 17 0D 33 30 30 31 30 31 30 30 30 30 30 30 5A", true},
        {"explicit algReference", "30 0E 04 01 45 03 02 06 40 A1 05 30 03 02 01 07", true},
        {"native after keyReference", "30 0D 04 01 45 03 02 06 40 02 01 01 01 01 00", false},
        {"native after algReference", "30 0E 04 01 45 03 02 06 40 A1 03 02 01 07 01 01 00", false},
        {"differing repeated accessFlags", "30 0F 04 01 45 03 02 06 40 03 02 07 80 03 02 07 00", false},
        {"repeated keyReference", "30 0D 04 01 45 03 02 06 40 02 01 01 02 01 02", false},
        {"usage missing", "30 06 04 01 45 02 01 01", false},
        {"iD missing", "30 04 03 02 06 40", false},
        {"unknown element", "30 09 04 01 45 03 02 06 40 05 00", false},
        {"keyReference with a non-minimal length", "30 0B 04 01 45 03 02 06 40 02 81 01 01", false},
        {"usage with a non-minimal length", "30 08 04 01 45 03 81 02 06 40", false},
        {"explicit algReference of indefinite length", "30 10 04 01 45 03 02 06 40 A1 07 30 80 02 01 07 00 00",
         false},
        {"implicit endDate not a time", "30 0A 04 01 45 03 02 06 40 80 01 41", false},
        {"explicit endDate around a private tag",
         "30 18 04 01 45 03 02 06 40 A0 0F D7 0D 33 30 30 31 30 31 30 30 30 30 30 30 5A", false},
    };
    runReadTable<ASNPkcs15CommonKeyAttributes>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15CommonKeyAttributes, SameRepeatedAccessFlagsIsSkipped)
{
    ASNPkcs15CommonKeyAttributes v;
    // An identical repetition is tolerated on reading but not kept: the content shrinks from 15
    // octets to 3 + 4 + 4 = 11. The table above has the refused case, where the second value
    // differs.
    ASSERT_GT(readHex(v, "30 0F 04 01 45 03 02 06 40 03 02 07 80 03 02 07 80"), 0);
    EXPECT_EQ(v.getKeyAccessFlags(), 1u);
    EXPECT_EQ(hexOut(v), norm("30 0B 04 01 45 03 02 06 40 03 02 07 80"));
}

TEST(Pkcs15CommonKeyAttributes, IdOnlyEntry)
{
    ASNPkcs15CommonKeyAttributes v;
    // The usage may be missing only if nothing follows the iD; iD and a keyReference without usage
    // are refused above.
    ASSERT_GT(readHex(v, "30 03 04 01 45"), 0);
    EXPECT_EQ(suitetest::hexOf(suitetest::octets(v.iD)), "45");
    EXPECT_EQ(v.getKeyUsageFlags(), 0u);
    EXPECT_FALSE(v.wasNative || v.wasAccessFlags || v.wasKeyReference || v.wasStartDate || v.wasEndDate ||
                 v.wasAlgReference);
    // An absent native member counts as TRUE, so the presence flag is needed to tell it from one
    // that was read.
    EXPECT_TRUE(v.isNative());
}

TEST(Pkcs15CommonKeyAttributes, Accessors)
{
    ASNPkcs15CommonKeyAttributes v;
    ASSERT_GT(readHex(v, "30 0A 04 01 45 03 02 06 40 01 01 00"), 0);
    EXPECT_FALSE(v.isNative());
    // 03 02 06 40: named bit 1 only.
    EXPECT_EQ(v.getKeyUsageFlags(), ASNPkcs15CommonKeyAttributes::USAGE_DECRYPT);
    // Absent access flags are reported as all ones, which keeps them apart from flags that are
    // present with no bit set. An absent key reference gives -1.
    EXPECT_EQ(v.getKeyAccessFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(v.getKeyReference(), -1);

    // References are returned as int. 00 80 00 00 00 is 2 to the power 31 and doesn't fit, so it
    // gives -1, the same as no reference. 0 is a real reference.
    struct Ref {
        const char* der;
        int want;
    } refs[] = {{"02 04 7F FF FF FE", 0x7FFFFFFE}, {"02 05 00 80 00 00 00", -1},
                {"02 09 01 00 00 00 00 00 00 00 00", -1}, {"02 01 00", 0}};
    for (const Ref& r : refs) {
        SCOPED_TRACE(r.der);
        // Each reference follows the same iD and usage, and tlv works out the outer length.
        Bytes body = suitetest::cat({suitetest::unhex("04 01 45 03 02 06 40"), suitetest::unhex(r.der)});
        ASNPkcs15CommonKeyAttributes k;
        ASSERT_GT(suitetest::readAll(k, suitetest::tlv(0x30, body)), 0);
        EXPECT_EQ(k.getKeyReference(), r.want);
    }

    // A negative reference is refused and leaves the member absent, since -1 is the getter's
    // answer for none.
    EXPECT_FALSE(v.setKeyReference(-1));
    EXPECT_FALSE(v.wasKeyReference);
    EXPECT_TRUE(v.setKeyReference(0));
    EXPECT_EQ(hexOut(v), norm("30 0D 04 01 45 03 02 06 40 01 01 00 02 01 00"));
    EXPECT_EQ(v.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN |
                                 ASNPkcs15CommonKeyAttributes::USAGE_NON_REPUDIATION),
              1);
    // Named bit n has the value 1 << n: sign is bit 2 and non-repudiation bit 9, so 4 + 200 hex.
    EXPECT_EQ(v.getKeyUsageFlags(), 0x204u);
    EXPECT_TRUE(v.setKeyAccessFlags(0x1D));
    EXPECT_EQ(v.getKeyAccessFlags(), 0x1Du);
    // All ones stands for no flags here as well: the call returns false and removes the value set
    // just before.
    EXPECT_FALSE(v.setKeyAccessFlags(0xFFFFFFFFUL));
    EXPECT_FALSE(v.wasAccessFlags);
    EXPECT_TRUE(opensslParses(suitetest::written(v)));
}

TEST(Pkcs15CommonKeyAttributes, TimeFormsSurviveCopyAndCleanResets)
{
    const char* explicitEnd =
        "30 1A 04 01 45 03 02 06 40 A0 11 18 0F 32 30 33 30 30 31 30 31 30 30 30 30 30 30 5A";
    ASNPkcs15CommonKeyAttributes v;
    ASSERT_GT(readHex(v, explicitEnd), 0);
    ASNPkcs15CommonKeyAttributes c;
    c = v;
    EXPECT_TRUE(c == v);
    // clean must forget the explicit form along with the values, or an object used again would
    // write its next end date explicitly.
    v.clean();
    v.iD.build("\x45", 1);
    v.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_DECRYPT);
    // The source was read in explicit form, yet the result is implicit: the form belongs to the
    // attributes object and doesn't travel with the time value.
    v.endDate = c.endDate;
    v.wasEndDate = true;
    // After clean the member is implicit again.
    EXPECT_EQ(hexOut(v), norm("30 18 04 01 45 03 02 06 40 80 0F 32 30 33 30 30 31 30 31 30 30 30 30 30 30 5A"));
    // A GeneralizedTime read after a UTCTime is written as GeneralizedTime.
    ASSERT_GT(readHex(v, "30 16 04 01 45 03 02 06 40 17 0D 32 34 30 31 30 31 30 30 30 30 30 30 5A"), 0);
    ASSERT_GT(readHex(v, "30 18 04 01 45 03 02 06 40 18 0F 32 30 32 34 30 31 30 31 30 30 30 30 30 30 5A"), 0);
    EXPECT_EQ(hexOut(v), norm("30 18 04 01 45 03 02 06 40 18 0F 32 30 32 34 30 31 30 31 30 30 30 30 30 30 5A"));
}

TEST(Pkcs15CommonKeyAttributes, EqualityComparesPresentMembers)
{
    ASNPkcs15CommonKeyAttributes a, b;
    ASSERT_GT(readHex(a, "30 0E 04 01 45 03 02 06 40 A1 05 30 03 02 01 07"), 0);
    ASSERT_GT(readHex(b, "30 0C 04 01 45 03 02 06 40 A1 03 02 01 07"), 0);
    EXPECT_TRUE(a == b);  // the same references, in another tag form
    // One more reference, 8, is enough to make the two differ.
    ASSERT_GT(readHex(b, "30 0F 04 01 45 03 02 06 40 A1 06 02 01 07 02 01 08"), 0);
    EXPECT_FALSE(a == b);
}

TEST(Pkcs15CommonKeyAttributes, GeneratedInput)
{
    // The text is in OpenSSL's ASN.1 generation syntax. BITLIST 2,9 sets the named bits 2 and 9,
    // which read back as 204 hex.
    Bytes der = genconf(
        "asn1=SEQUENCE:cka\n[cka]\nid=FORMAT:HEX,OCTETSTRING:45\nusage=FORMAT:BITLIST,BITSTRING:2,9\n"
        "native=BOOLEAN:FALSE\nref=INTEGER:3\nstart=UTCTIME:240101000000Z\n"
        "end=EXPLICIT:0,GENERALIZEDTIME:20300101000000Z\nalg=EXPLICIT:1,SEQUENCE:algs\n"
        "[algs]\na=INTEGER:1\nb=INTEGER:2\n");
    ASSERT_FALSE(der.empty());
    ASNPkcs15CommonKeyAttributes v;
    // The read returns the number of octets used; equality with the size shows that nothing was
    // left over.
    ASSERT_EQ(suitetest::readAll(v, der), static_cast<long>(der.size()));
    EXPECT_EQ(v.getKeyUsageFlags(), 0x204u);
    EXPECT_EQ(v.getKeyReference(), 3);
    EXPECT_EQ(v.startDate.getType(), X509time::UTC_TIME);
    EXPECT_EQ(v.algReference.GetCount(), 2);
    EXPECT_EQ(suitetest::written(v), der);
}

TEST(Pkcs15CommonCertificateAttributes, ReadTable)
{
    // Members [1], [2] and [3] are accepted in implicit and explicit form, and certHash [0] is
    // kept opaque. For the identifiers both forms start with 30 inside A2; the tag after that
    // tells them apart, 02 for the type of a first identifier and 30 for an identifier within an
    // explicit list. An order such as [2] before [0] is refused, and so is a repeated member.
    static const ReadCase cases[] = {
        {"iD only", "30 03 04 01 45", true},
        {"authority and identifier", "30 0F 04 01 45 01 01 FF 30 07 02 01 04 04 02 AB CD", true},
        {"certHash opaque", "30 0B 04 01 45 A0 06 30 04 06 02 2A 03", true},
        {"trustedUsage implicit", "30 09 04 01 45 A1 04 03 02 06 40", true},
        {"trustedUsage explicit", "30 0B 04 01 45 A1 06 30 04 03 02 06 40", true},
        {"identifiers implicit", "30 0E 04 01 45 A2 09 30 07 02 01 04 04 02 AB CD", true},
        {"identifiers explicit", "30 10 04 01 45 A2 0B 30 09 30 07 02 01 04 04 02 AB CD", true},
        {"implicitTrust", "30 06 04 01 45 83 01 FF", true},
        {"implicitTrust explicit", "30 08 04 01 45 A3 03 01 01 FF", true},
        {"identifiers before certHash", "30 15 04 01 45 A2 09 30 07 02 01 04 04 02 AB CD A0 03 30 01 00", false},
        {"repeated authority", "30 09 04 01 45 01 01 FF 01 01 00", false},
        {"iD missing", "30 03 01 01 FF", false},
        {"explicit trustedUsage around a private tag", "30 0B 04 01 45 A1 06 F3 04 03 02 06 40", false},
    };
    runReadTable<ASNPkcs15CommonCertificateAttributes>(cases, sizeof cases / sizeof cases[0]);
}

TEST(Pkcs15CommonCertificateAttributes, ExplicitUsageIsImplicitAfterClean)
{
    ASNPkcs15CommonCertificateAttributes v;
    ASSERT_GT(readHex(v, "30 0B 04 01 45 A1 06 30 04 03 02 06 40"), 0);
    // The explicit form read above must be gone after this, so that the rebuilt member has A1
    // directly around the BIT STRING.
    v.clean();
    v.iD.build("\x45", 1);
    // The value 2 is named bit 1, written as 03 02 06 40.
    v.trustedUsage.keyUsage.build(0x02UL);
    // Presence is kept apart from the value on both levels: the flag inside trustedUsage and the
    // one for trustedUsage itself both have to be set when the members are filled by hand.
    v.trustedUsage.wasKeyUsage = true;
    v.wasTrustedUsage = true;
    EXPECT_EQ(hexOut(v), norm("30 09 04 01 45 A1 04 03 02 06 40"));
    EXPECT_TRUE(opensslParses(suitetest::written(v)));
}

TEST(Pkcs15ConstValues, SettersRefuse)
{
    // The unit is the start of the source file name in the assertion text, so a case also shows
    // which class refused.
    struct Case {
        const char* unit;
        std::function<void()> call;
    };
    ASNPkcs15CommonKeyAttributes cka, ckaSrc;
    ASNPkcs15CommonCertificateAttributes cca, ccaSrc;
    KI ki, kiSrc;
    cka.flags |= ASN_FLAG_CONST;
    cca.flags |= ASN_FLAG_CONST;
    ki.flags |= ASN_FLAG_CONST;
    // The source holds a real value, so a copy that went through would be visible in the last
    // check of this test.
    ASSERT_GT(readHex(kiSrc, "30 07 02 01 05 04 02 AB CD"), 0);
    const unsigned char h[] = {1};
    const Case cases[] = {
        {"asnpkcs15commonkeyattributes", [&] { cka = ckaSrc; }},
        {"asnpkcs15commoncertificateattributes", [&] { cca = ccaSrc; }},
        {"asnpkcs15keyidentifier", [&] { ki = kiSrc; }},
        {"asnpkcs15keyidentifier", [&] { ki.build(KI::subjectKeyHash, h, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        try {
            c.call();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const ZirizException& e) {
            const std::string want =
                std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/") + c.unit;
            EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
        }
    }
    // Neither refused call left anything behind: the flag is checked before the value is touched.
    EXPECT_EQ(ki.getValue(), nullptr);
}
