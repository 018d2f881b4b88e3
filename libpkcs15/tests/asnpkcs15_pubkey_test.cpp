// Public-key directory entries: the RSA and EC objects with their common
// public-key attributes, type attributes, value and key CHOICEs, read from
// encodings the openssl generator makes, written back, copied and compared;
// keys given as SubjectPublicKeyInfo checked against what openssl prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "libpkcs15/asnpkcs15publicdhkeyattributes.h"
#include "libpkcs15/asnpkcs15publicdsakeyattributes.h"
#include "libpkcs15/asnpkcs15publickeytype.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::Bytes;
using suitetest::hexOf;
using suitetest::tlv;
using suitetest::unhex;

namespace {

// Runs public-key entries through reading, writing, copying and comparing, from the whole entry
// down to the single key. entry() joins a test's component lines to the shared sections and
// returns DER, whose hex goes through readHex into an object. What that object writes is then
// compared with the input bytes. Lower down, hand-written hex exercises the common attributes and
// the key CHOICEs on their own, and the last test takes its expected keys from openssl's text
// output through printedHex. The tests share constants and helpers but no mutable state, so they
// can run in any order.
typedef ASNPkcs15PublicKeyType PKT;

// Wraps contents given as hex, spaces allowed, in one tag and a computed length: T(0x30, "04 02 04
// AA") gives 3004040204AA. Nesting calls builds outer layers without counting lengths by hand.
std::string T(unsigned char tag, const std::string& contents) { return hexOf(tlv(tag, unhex(contents))); }

// Sections shared by the generated entries.
const char* const kSections =
    "[coa]\nlabel=UTF8:Podpis\nflags=FORMAT:BITLIST,BITSTRING:1\n"
    "[cka]\nid=FORMAT:HEX,OCTETSTRING:45A1\nusage=FORMAT:BITLIST,BITSTRING:6\nref=INTEGER:3\n"
    "[path]\np=FORMAT:HEX,OCTETSTRING:3F0050154401\n"
    "[name]\nrdn=SET:rdn\n[rdn]\natv=SEQUENCE:atv\n[atv]\no=OID:commonName\nv=UTF8:Jan\n"
    "[usage]\nku=FORMAT:BITLIST,BITSTRING:0,1\neku=SEQUENCE:eku\n[eku]\no1=OID:clientAuth\no2=OID:emailProtection\n"
    "[rsapub]\nn=INTEGER:0x00C1F3A5\ne=INTEGER:65537\n"
    "[rsa]\nvalue=SEQUENCE:path\nlen=INTEGER:1024\n"
    "[rsaref]\nvalue=SEQUENCE:path\nlen=INTEGER:1024\nki=INTEGER:7\n"
    "[rsapao]\nvalue=SEQUENCE:path\nlen=INTEGER:1024\nki=SEQUENCE:nullpao\n[nullpao]\np=NULL\n"
    "ops=FORMAT:BITLIST,BITSTRING:2\n"
    "[rsadirect]\nvalue=EXPLICIT:0C,SEQUENCE:rsapub\nlen=INTEGER:24\n"
    "[rsatrail]\nvalue=SEQUENCE:path\nlen=INTEGER:1024\nki=INTEGER:7\nx=NULL\n"
    "[rsanolen]\nvalue=SEQUENCE:path\n"
    "[ec]\nvalue=EXPLICIT:0C,FORMAT:HEX,OCTETSTRING:04AABBCCDD\nki=SEQUENCE:ecpao\n"
    "[ecpao]\ncurve=OID:prime256v1\nops=FORMAT:BITLIST,BITSTRING:2\n"
    "[ecind]\nvalue=SEQUENCE:path\n"
    "[cpk_name]\nsubject=SEQUENCE:name\n"
    "[cpk_all]\nsubject=SEQUENCE:name\ntu=IMPLICIT:0C,SEQUENCE:usage\ncurve=OID:prime256v1\n"
    "kv=FORMAT:HEX,OCTETSTRING:04AABB\n"
    "[cpk_rev]\nkv=FORMAT:HEX,OCTETSTRING:04AABB\ncurve=OID:secp384r1\ntu=IMPLICIT:0C,SEQUENCE:usage\n"
    "subject=SEQUENCE:name\n"
    "[cpk_tu_curve]\ntu=IMPLICIT:0C,SEQUENCE:usage\ncurve=OID:prime256v1\n"
    "[cpk_tu_null]\ntu=IMPLICIT:0C,SEQUENCE:usage\nca=NULL\n"
    "[cpk_gn]\nsubject=SEQUENCE:name\ngn=IMPLICIT:1C,SEQUENCE:name\n"
    "[cpk_tu2]\ntu=IMPLICIT:0C,SEQUENCE:usage\ntu2=IMPLICIT:0C,SEQUENCE:usage\n"
    "[cpk_five]\nsubject=SEQUENCE:name\ntu=IMPLICIT:0C,SEQUENCE:usage\ncurve=OID:prime256v1\n"
    "kv=FORMAT:HEX,OCTETSTRING:04AABB\nkv2=FORMAT:HEX,OCTETSTRING:04AABB\n"
    "[cpk_kv2]\nkv=FORMAT:HEX,OCTETSTRING:04AABB\nkv2=FORMAT:HEX,OCTETSTRING:04\n";

// An entry: `top` the tag form of the object, then its four component lines.
Bytes entry(const std::string& top, const std::string& components)
{
    // The text of `top` lands right before SEQUENCE, so "IMPLICIT:0C," turns the leading 30 into
    // A0, while an empty string keeps 30. The component lines must end in a newline, because
    // kSections follows at once and its first section header needs a line of its own. Sections
    // that no component names add nothing to the encoding, so all entries can share one list.
    return genconf("asn1=" + top + "SEQUENCE:entry\n[entry]\ncoa=SEQUENCE:coa\ncka=SEQUENCE:cka\n" + components +
                   kSections);
}

// Whether the openssl parser walks the whole encoding without complaint.
void expectParses(const Bytes& der) { EXPECT_TRUE(opensslParses(der)) << hexOf(der); }

}  // namespace

TEST(Pkcs15PublicKeyType, EntryTable)
{
    // Key type 0 is the RSA alternative under tag 30 and 1 the EC alternative under A0. `sub`
    // tells whether the optional [0] is in the entry and is checked just for rows that read. In
    // the refused rows one thing is wrong at a time: a tag, an order, a repeated element, or a
    // missing or surplus one.
    struct Case {
        const char* name;
        std::string top;
        std::string components;
        int keyType;  // -2: refused
        bool sub;
    } cases[] = {
        {"RSA, [0] and [1] explicit", "", "sub=EXPLICIT:0C,SEQUENCE:cpk_name\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", 0, true},
        {"RSA, [1] implicit", "", "type=IMPLICIT:1C,SEQUENCE:rsa\n", 0, false},
        {"RSA, [0] implicit, [1] explicit", "", "sub=IMPLICIT:0C,SEQUENCE:cpk_all\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", 0,
         true},
        {"RSA keyInfo reference", "", "type=EXPLICIT:1C,SEQUENCE:rsaref\n", 0, false},
        {"RSA keyInfo paramsAndOps", "", "type=EXPLICIT:1C,SEQUENCE:rsapao\n", 0, false},
        {"RSA raw key direct", "", "type=EXPLICIT:1C,SEQUENCE:rsadirect\n", 0, false},
        {"EC at A0, raw point, named curve", "IMPLICIT:0C,",
         "sub=EXPLICIT:0C,SEQUENCE:cpk_tu_curve\ntype=EXPLICIT:1C,SEQUENCE:ec\n", 1, true},
        {"EC at A0, implicit type attributes", "IMPLICIT:0C,", "type=IMPLICIT:1C,SEQUENCE:ecind\n", 1, false},
        {"EC trustedUsage with implicitlyCA", "IMPLICIT:0C,",
         "sub=EXPLICIT:0C,SEQUENCE:cpk_tu_null\ntype=EXPLICIT:1C,SEQUENCE:ecind\n", 1, true},
        {"A1 is no public-key entry", "IMPLICIT:1C,", "type=EXPLICIT:1C,SEQUENCE:ecind\n", -2, false},
        {"A2 is no public-key entry", "IMPLICIT:2C,", "type=EXPLICIT:1C,SEQUENCE:ecind\n", -2, false},
        {"A3 is no public-key entry", "IMPLICIT:3C,", "type=EXPLICIT:1C,SEQUENCE:ecind\n", -2, false},
        {"type attributes missing", "", "", -2, false},
        {"[0] after [1]", "", "type=EXPLICIT:1C,SEQUENCE:rsa\nsub=EXPLICIT:0C,SEQUENCE:cpk_name\n", -2, false},
        {"two [0]", "", "s1=EXPLICIT:0C,SEQUENCE:cpk_name\ns2=EXPLICIT:0C,SEQUENCE:cpk_name\n", -2, false},
        {"two [1]", "", "t1=EXPLICIT:1C,SEQUENCE:rsa\nt2=EXPLICIT:1C,SEQUENCE:rsa\n", -2, false},
        {"element after [1]", "", "type=EXPLICIT:1C,SEQUENCE:rsa\nx=NULL\n", -2, false},
        {"RSA without modulusLength", "", "type=EXPLICIT:1C,SEQUENCE:rsanolen\n", -2, false},
        {"RSA element after keyInfo", "", "type=EXPLICIT:1C,SEQUENCE:rsatrail\n", -2, false},
        {"[1] generalName in the common attributes", "",
         "sub=EXPLICIT:0C,SEQUENCE:cpk_gn\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", -2, false},
        {"second trustedUsage", "", "sub=EXPLICIT:0C,SEQUENCE:cpk_tu2\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", -2, false},
        {"five common attributes", "", "sub=EXPLICIT:0C,SEQUENCE:cpk_five\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", -2,
         false},
        {"second keyValue", "", "sub=EXPLICIT:0C,SEQUENCE:cpk_kv2\ntype=EXPLICIT:1C,SEQUENCE:rsa\n", -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = entry(c.top, c.components);
        ASSERT_FALSE(der.empty());
        PKT k;
        const long r = readHex(k, hexOf(der));
        if (c.keyType == -2) {
            // Zero (no match) and a negative result (error) both count as a refusal here, so the
            // table does not fix which of the two a malformed entry gives.
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_GT(r, 0);
        EXPECT_EQ(k.getKeyType(), c.keyType);
        EXPECT_EQ(k.wasSubClassAttributes(), c.sub);
        const Bytes out = suitetest::written(k);
        // Comparing every octet also proves that the tagging form is remembered. An implicit [1]
        // has A1 in place of the SEQUENCE tag, an explicit one has A1 around a 30, and an object
        // that wrote one fixed form would fail some of these rows.
        EXPECT_EQ(hexOf(out), hexOf(der));
        expectParses(out);
        PKT copy;
        // Assignment goes into a default-constructed object, so the key type, the [0] flag and the
        // tagging form all have to come across with the values. Equality is asked from both sides
        // because a comparison that looks at just its left operand's optional fields could pass
        // one way and fail the other.
        copy = k;
        EXPECT_EQ(hexOut(copy), hexOf(der));
        EXPECT_TRUE(copy == k);
        EXPECT_TRUE(k == copy);
    }
}

TEST(Pkcs15PublicKeyType, CommonAttributesInAnyOrderWriteInDefinitionOrder)
{
    // The cpk_rev section lists keyValue, curve, trustedUsage and subject, exactly backwards. The
    // reader has to recognise each element by its own tag and contents, since its position says
    // nothing here.
    const Bytes reversed = entry("", "sub=EXPLICIT:0C,SEQUENCE:cpk_rev\ntype=EXPLICIT:1C,SEQUENCE:rsa\n");
    ASSERT_FALSE(reversed.empty());
    PKT k;
    ASSERT_GT(readHex(k, hexOf(reversed)), 0);
    const ASNPkcs15CommonPublicKeyAttributes& c = k.getCommonPublicKeyAttributes();
    EXPECT_TRUE(c.wasSubjectName && c.wasTrustedUsage && c.wasDomainParameters && c.wasKeyValue);
    // Type 2 is the named-curve alternative, here the secp384r1 identifier; a specified domain
    // reads as type 1, as FieldRules shows.
    EXPECT_EQ(c.domainParameters.getType(), 2);
    // Written in the order subject, trustedUsage, parameters, keyValue: the
    // same contents as the entry built in that order with the same values.
    const Bytes out = suitetest::written(k);
    // Reordering moves whole elements without changing one of them, so the total length must stay
    // the same. A different size would mean a lost, doubled or re-encoded attribute.
    EXPECT_EQ(out.size(), reversed.size());
    PKT again;
    ASSERT_GT(readHex(again, hexOf(out)), 0);
    EXPECT_EQ(hexOut(again), hexOf(out));
    EXPECT_TRUE(again == k);
    expectParses(out);
    const std::string body = hexOf(out);
    // The subject is searched for by its own written encoding, and the key value as 04 03 04AABB,
    // an OCTET STRING of three octets. Their offsets in the hex text show that the first and last
    // attributes have changed places.
    const size_t subject = body.find(hexOf(suitetest::written(c.subjectName)));
    const size_t value = body.find("040304AABB");
    ASSERT_NE(subject, std::string::npos);
    ASSERT_NE(value, std::string::npos);
    EXPECT_LT(subject, value);
}

TEST(Pkcs15CommonPublicKeyAttributes, FieldRules)
{
    typedef ASNPkcs15CommonPublicKeyAttributes CPK;
    const std::string name = "30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 4A 61 6E";
    const std::string name2 = "30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 4B 6F 74";
    // An implicit [0] holding one BIT STRING: 05 says five bits are unused, and A0 is 1010 0000,
    // so bits 0 and 2 are set. There is no extended usage in it.
    const std::string usage = "A0 04 03 02 05 A0";
    const std::string p256 = "06 08 2A 86 48 CE 3D 03 01 07";
    // prime256v1 as a specified domain: a SEQUENCE that is not a Name.
    const std::string specified =
        "3081f7020101302c06072a8648ce3d0101022100ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"
        "305b0420ffffffff00000001000000000000000000000000fffffffffffffffffffffffc04205ac635d8aa3a93e7b3ebbd557698"
        "86bc651d06b0cc53b0f63bce3c3e27d2604b031500c49d360886e704936a6678e1139d26b7819f7e900441046b17d1f2e12c424"
        "7f8bce6e563a440f277037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb640"
        "6837bf51f5022100ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551020101";
    {
        SCOPED_TRACE("empty");
        CPK c;
        ASSERT_GT(readHex(c, "30 00"), 0);
        EXPECT_EQ(hexOut(c), "3000");
    }
    {
        SCOPED_TRACE("two subject names keep the second");
        CPK c;
        // A repeated subject name is accepted and the later one replaces the earlier, so one name
        // is written. This differs from a second trustedUsage or keyValue, which EntryTable
        // expects to be refused.
        ASSERT_GT(readHex(c, T(0x30, name + name2)), 0);
        EXPECT_EQ(hexOut(c), T(0x30, name2));
    }
    {
        SCOPED_TRACE("an explicit EC domain lands in domainParameters");
        CPK c;
        // A Name and a specified domain both start with tag 30, so the tag alone cannot tell them
        // apart. The difference lies inside: the domain opens with the INTEGER 02 01 01, a Name
        // with a SET (31). Taking each 30 for a subject would set wasSubjectName and lose the
        // parameters.
        ASSERT_GT(readHex(c, T(0x30, usage + specified)), 0);
        EXPECT_FALSE(c.wasSubjectName);
        ASSERT_TRUE(c.wasDomainParameters);
        EXPECT_EQ(c.domainParameters.getType(), 1);
        EXPECT_EQ(c.domainParameters.keyBits(), 256);
        EXPECT_EQ(hexOut(c), hexOf(tlv(0x30, unhex(usage + specified))));
    }
    {
        // Whatever came before, the parameters stay untagged ECParameters:
        // read, written and copied the same with or without trustedUsage.
        SCOPED_TRACE("trustedUsage leaves domainParameters as they are");
        CPK with, without;
        ASSERT_GT(readHex(with, T(0x30, usage + p256)), 0);
        ASSERT_GT(readHex(without, T(0x30, p256)), 0);
        EXPECT_EQ(hexOut(with.domainParameters), hexOut(without.domainParameters));
        EXPECT_TRUE(with.domainParameters == without.domainParameters);
        EXPECT_EQ(hexOut(with), hexOf(tlv(0x30, unhex(usage + p256))));
        CPK copy;
        copy = with;
        EXPECT_EQ(hexOut(copy), hexOut(with));
        // Read again into the record that saw trustedUsage.
        ASSERT_GT(readHex(with, T(0x30, p256)), 0);
        // Reading into a used record has to drop the earlier trustedUsage. If its flag survived,
        // the output would still carry the A0 element that the second input lacks.
        EXPECT_EQ(hexOut(with), hexOut(without));
    }
    {
        SCOPED_TRACE("keyValue presence decides equality both ways");
        CPK a, b;
        ASSERT_GT(readHex(a, T(0x30, p256 + "04 02 04 AA")), 0);
        ASSERT_GT(readHex(b, T(0x30, p256)), 0);
        EXPECT_FALSE(a == b);
        EXPECT_FALSE(b == a);
    }
}

TEST(Pkcs15PublicKeyType, TaggingFormsAndClean)
{
    const Bytes implicit = entry("", "type=IMPLICIT:1C,SEQUENCE:rsa\n");
    ASSERT_FALSE(implicit.empty());
    PKT k;
    ASSERT_GT(readHex(k, hexOf(implicit)), 0);
    EXPECT_EQ(hexOut(k), hexOf(implicit));

    // After clean no key type is selected, shown as -1. The pointer getters then answer null,
    // while the reference getters have nothing to refer to and raise, so a caller that may hold a
    // cleaned key should ask for the pointer. Setting the [0] flag is refused with false in this
    // state.
    k.clean();
    EXPECT_EQ(k.getKeyType(), -1);
    EXPECT_EQ(k.getCommonObjectAttributesPtr(), nullptr);
    EXPECT_EQ(k.getCommonKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getCommonPublicKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getRsaKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getTypeAttributesPtr(), nullptr);
    EXPECT_EQ(k.getKeyParams(), nullptr);
    EXPECT_FALSE(k.setWasSubClassAttributes(true));
    EXPECT_NE(zirizText([&] { k.getCommonObjectAttributes(); }), "(no exception)");
    EXPECT_NE(zirizText([&] { k.getCommonKeyAttributes(); }), "(no exception)");
    EXPECT_NE(zirizText([&] { k.getCommonPublicKeyAttributes(); }), "(no exception)");

    // Refilled after clean, the explicit [1] is written.
    k.setKeyType(PKT::RSA);
    const unsigned short ids[] = {0x3F00, 0x5015, 0x4401};
    ASNPkcs15PublicRSAKeyAttributes& a = k.getRsaKeyAttributes();
    ASSERT_TRUE(a.value.indirect.setPath(ids, 3));
    a.modulusLength = 1024;
    // The lengths follow from the contents: the path takes 10 octets (30 08 04 06 and six of data)
    // and the length 1024 takes 4 (02 02 04 00), which makes 14, or 0E. With the SEQUENCE header
    // that is 16, or 10 hex, inside A1. Had the implicit form of the first read survived clean, A1
    // 0E would stand here without the 30.
    const std::string out = hexOut(k);
    // Blank common attributes, then A1 around the SEQUENCE.
    EXPECT_NE(out.find("A110300E"), std::string::npos) << out;
}

TEST(Pkcs15PublicKeyType, ConstructionAndAccessors)
{
    PKT rsa(static_cast<unsigned char>(0x30));
    EXPECT_EQ(rsa.getKeyType(), 0);
    PKT ec(static_cast<unsigned char>(0xA0));
    EXPECT_EQ(ec.getKeyType(), 1);
    EXPECT_NE(zirizText([] { PKT bad(static_cast<unsigned char>(0xA1)); }), "(no exception)");
    EXPECT_NE(zirizText([] { PKT bad(static_cast<PKT::KeyType>(2)); }), "(no exception)");
    EXPECT_NE(zirizText([&] { rsa.setKeyType(static_cast<PKT::KeyType>(-1)); }), "(no exception)");
    // The rejected setKeyType above must not disturb the object: it is still the RSA key that it
    // was before the exception.
    EXPECT_EQ(rsa.getKeyType(), 0);

    // A key read without subclass attributes still answers a blank record
    // and writes no [0].
    const Bytes der = entry("IMPLICIT:0C,", "type=EXPLICIT:1C,SEQUENCE:ecind\n");
    PKT k;
    ASSERT_GT(readHex(k, hexOf(der)), 0);
    EXPECT_FALSE(k.wasSubClassAttributes());
    EXPECT_NE(k.getCommonPublicKeyAttributesPtr(), nullptr);
    EXPECT_EQ(k.getRsaKeyAttributesPtr(), nullptr);
    ASSERT_NE(k.getEcKeyAttributesPtr(), nullptr);
    // Without keyInfo the parameters are the blank initial alternative.
    ECDomainParameters* params = k.getKeyParams();
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(k.getEcKeyAttributes().wasKeyInfo);
    // The flag alone decides whether [0] is written. The blank record exists already, so setting
    // the flag adds an element and the output no longer equals the input.
    EXPECT_TRUE(k.setWasSubClassAttributes(true));
    EXPECT_NE(hexOut(k), hexOf(der));

    PKT other(PKT::EC);
    EXPECT_FALSE(other == rsa);
}

TEST(Pkcs15PublicKeyChoice, CleanLeavesNothingChosenAndNeverRaises)
{
    // Cleaning reaches the key CHOICE inside the direct value, whose own tag
    // [0] names no alternative.
    ASNPkcs15PublicRSAKeyAttributes rsa;
    // The outer length 0D is 13: ten octets of [0] around the raw key (modulus 55, exponent 3),
    // then three for modulusLength 8. This puts a chosen key two CHOICEs deep, so that clean has
    // something to reset at both levels.
    ASSERT_GT(readHex(rsa, "30 0D A0 08 30 06 02 01 55 02 01 03 02 01 08"), 0);
    EXPECT_EQ(rsa.value.getChosen(), &rsa.value.direct);
    EXPECT_EQ(zirizText([&] { rsa.clean(); }), "(no exception)");
    EXPECT_EQ(rsa.value.direct.getChosen(), nullptr);
    EXPECT_EQ(rsa.value.direct.getKey(), nullptr);
    // The two levels end differently. The outer value falls back to its indirect alternative,
    // while the key CHOICE inside has nothing chosen, so code that uses a cleaned key CHOICE must
    // expect null.
    EXPECT_EQ(rsa.value.getChosen(), &rsa.value.indirect);

    PKT k(PKT::EC);
    EXPECT_EQ(zirizText([&] { k.clean(); }), "(no exception)");
    ASNPkcs15ObjectValue<ASNPkcs15DHPublicKeyChoice> dh;
    ASNPkcs15ObjectValue<ASNPkcs15DSAPublicKeyChoice> dsa;
    EXPECT_EQ(zirizText([&] {
                  dh.clean();
                  dsa.clean();
              }),
              "(no exception)");
    EXPECT_EQ(dh.direct.getChosen(), nullptr);
}

TEST(Pkcs15PublicKeyChoice, ValueAlternatives)
{
    // Chosen index 0 is a path, 1 a key under [0], and 2 the indirect-protected form under [1].
    // Tag [2], primitive or constructed, must give exactly -4, whereas the rows marked 0 accept
    // any result not above zero. The row without the [0] wrapper shares tag 30 with a path but
    // holds INTEGERs, and must not be taken for one.
    struct Case {
        const char* name;
        std::string der;
        long result;  // 1 read, 0 no match, negative error
        int chosen;
    } cases[] = {
        {"indirect", "30 04 04 02 3F 00", 1, 0},
        {"raw RSA key direct", "A0 08 30 06 02 01 55 02 01 03", 1, 1},
        {"indirect-protected", "A1 04 04 02 3F 00", 1, 2},
        {"direct-protected", "82 02 01 02", -4, -1},
        {"direct-protected constructed", "A2 02 05 00", -4, -1},
        {"direct without [0] wrapper", "30 06 02 01 55 02 01 03", 0, -1},
        {"URL", "13 01 61", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15ObjectValue<ASNPkcs15RSAPublicKeyChoice> v;
        long r = readHex(v, c.der);
        if (c.result == 1) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(v.getChosenIndex(), c.chosen);
            EXPECT_EQ(hexOut(v), norm(c.der));
        } else if (c.result < 0) {
            EXPECT_EQ(r, c.result);
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

TEST(Pkcs15PublicKeyChoice, BuildAndGetKey)
{
    // Made with tag 80, the CHOICE starts with nothing chosen, so getKey gives null until build
    // fills the raw key and selects it.
    ASNPkcs15RSAPublicKeyChoice rsa(0x80);
    EXPECT_EQ(rsa.getKey(), nullptr);
    const unsigned char n[] = {0xC1, 0xF3, 0xA5};
    const unsigned char e[] = {0x01, 0x00, 0x01};
    // The modulus C1F3A5 gains a leading 00 and takes 6 octets with its header, the exponent 5.
    // That makes 11 (0B) in the SEQUENCE and 13 (0D) in the surrounding A0.
    ASSERT_TRUE(rsa.build(n, sizeof n, e, sizeof e));
    ASSERT_EQ(rsa.getKey(), &rsa.raw);
    // A modulus with its top bit set stays non-negative.
    EXPECT_EQ(hexOut(rsa), norm("A0 0D 30 0B 02 04 00 C1 F3 A5 02 03 01 00 01"));
    // build(RSAPublicKey) also fills the SubjectPublicKeyInfo form.
    ASNPkcs15RSAPublicKeyChoice both;
    ASSERT_TRUE(both.build(rsa.raw));
    // Building from a key object fills both alternatives but selects the raw one. Switching the
    // choice to spki afterwards shows that getKey then recovers the same key from inside the BIT
    // STRING.
    EXPECT_EQ(both.getChosenIndex(), 0);
    EXPECT_TRUE(both.spki.isRsaKey());
    both.setChosen(&both.spki);
    ASSERT_NE(both.getKey(), nullptr);
    EXPECT_TRUE(*both.getKey() == rsa.raw);

    ASNPkcs15ECPublicKeyChoice ec;
    const unsigned char point[] = {0x04, 0x01, 0x02};
    ASSERT_TRUE(ec.build(point, sizeof point));
    ASSERT_NE(ec.getKey(), nullptr);
    EXPECT_EQ(hexOut(*ec.getKey()), "0403040102");

    ASNPkcs15DHPublicKeyChoice dh;
    // INTEGER contents have to be minimal yet non-negative. Of the two leading zeros one is
    // dropped, and the other stays because 80 has its top bit set, which leaves 00 80 01.
    const unsigned char y[] = {0x00, 0x00, 0x80, 0x01};
    ASSERT_TRUE(dh.build(y, sizeof y));
    EXPECT_EQ(hexOut(dh), "0203008001");

    // An EC SubjectPublicKeyInfo whose BIT STRING is empty gives no point; as
    // the spki of the RSA CHOICE it gives no RSA key.
    const std::string ecSpki = "30 1A 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 03 00 04 01";
    const std::string emptyBits = "30 18 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 01 00";
    ASNPkcs15ECPublicKeyChoice empty;
    ASSERT_GT(readHex(empty, emptyBits), 0);
    EXPECT_EQ(empty.getChosenIndex(), 1);
    EXPECT_EQ(empty.getKey(), nullptr);
    ASNPkcs15ECPublicKeyChoice some;
    ASSERT_GT(readHex(some, ecSpki), 0);
    ASSERT_NE(some.getKey(), nullptr);
    EXPECT_EQ(hexOut(*some.getKey()), "04020401");
    EXPECT_EQ(some.getChosenIndex(), 1);
    ASNPkcs15RSAPublicKeyChoice notRsa;
    // In the RSA CHOICE the SubjectPublicKeyInfo is tagged [1] implicitly, so A1 takes the place
    // of the leading 30. The EC, DH and DSA CHOICEs take the same structure with its own tag.
    ASSERT_GT(readHex(notRsa, "A1" + ecSpki.substr(2)), 0);
    EXPECT_EQ(notRsa.getKey(), nullptr);
    ASNPkcs15DSAPublicKeyChoice notDsa;
    // Reading succeeds although the algorithm inside is EC, so a successful read does not promise
    // a usable key. The mismatch shows up later, as null from getKey, which callers have to check.
    ASSERT_GT(readHex(notDsa, ecSpki), 0);
    EXPECT_EQ(notDsa.getKey(), nullptr);
    ASNPkcs15DHPublicKeyChoice notDh;
    ASSERT_GT(readHex(notDh, ecSpki), 0);
    EXPECT_EQ(notDh.getKey(), nullptr);
}

namespace {

// The hexadecimal block that openssl prints under `label` (leading zero
// octets dropped), or empty.
std::string printedHex(const std::string& text, const std::string& label)
{
    // Skips lines until one equals the label once its white space is removed, then gathers hex
    // digits from the indented lines after it. The first empty or unindented line ends the block.
    // A block with the single line "    00:c1:f3" gives 00C1F3, and C1F3 after the trimming below.
    std::istringstream in(text);
    std::string line, hex;
    bool inside = false;
    while (std::getline(in, line)) {
        std::string trimmed = line;
        trimmed.erase(std::remove_if(trimmed.begin(), trimmed.end(), ::isspace), trimmed.end());
        if (!inside) {
            inside = trimmed == label;
            continue;
        }
        if (line.empty() || !std::isspace(static_cast<unsigned char>(line[0])))
            break;
        for (char ch : trimmed)
            if (std::isxdigit(static_cast<unsigned char>(ch)))
                hex += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // The size test keeps the last octet, so a value of zero stays "00" instead of turning into an
    // empty string, which the caller treats as a missing label.
    while (hex.size() > 2 && hex.compare(0, 2, "00") == 0)
        hex.erase(0, 2);
    return hex;
}

std::string significantHex(const ASNinteger& v)
{
    // Works on the contents octets without tag and length. Dropping leading zeros removes the sign
    // octet, so 00C1F3A5 becomes C1F3A5, the same normal form that printedHex produces, and the
    // two can be compared as text.
    std::string hex = hexOf(Bytes(v.getMemory(), v.getMemory() + v.lenOfBody()));
    while (hex.size() > 2 && hex.compare(0, 2, "00") == 0)
        hex.erase(0, 2);
    return hex;
}

}  // namespace

TEST(Pkcs15PublicKeyChoice, SubjectPublicKeyInfoKeysMatchOpenssl)
{
    struct Case {
        const char* name;
        const char* gen;  // openssl genpkey arguments
        char kind;        // R RSA, E EC, H DH, D DSA
        const char* label;
    } cases[] = {
        {"RSA", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024", 'R', "Modulus:"},
        {"RSA-PSS", "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024", 'R', "Modulus:"},
        {"EC P-256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", 'E', "pub:"},
        {"EC P-384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", 'E', "pub:"},
        {"DH", "-algorithm DH -pkeyopt group:ffdhe2048", 'H', "public-key:"},
        {"DHX", "-algorithm DHX -pkeyopt dh_rfc5114:2", 'H', "public-key:"},
        {"DSA", "-paramfile dsa.pem", 'D', "pub:"},
    };
    suitetest::ScratchDir dir;
    // The DSA row takes its parameters from dsa.pem, so this file must exist in the scratch
    // directory before the loop starts.
    ASSERT_TRUE(suitetest::run(dir, "timeout 120 openssl genpkey -genparam -algorithm DSA -pkeyopt "
                                    "dsa_paramgen_bits:1024 -out dsa.pem 2>/dev/null"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites k.pem and k.der, so the text and the encoding read below belong to
        // the key just generated.
        ASSERT_TRUE(suitetest::run(dir, std::string("timeout 120 openssl genpkey ") + c.gen +
                                            " -out k.pem 2>/dev/null && openssl pkey -in k.pem -pubout -outform DER "
                                            "-out k.der"));
        std::string text;
        ASSERT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in k.der -text -noout", text));
        const std::string spki = hexOf(suitetest::readFile(dir.file("k.der")));
        const std::string expected = printedHex(text, c.label);
        ASSERT_FALSE(expected.empty()) << text;
        switch (c.kind) {
        case 'R': {
            ASNPkcs15ObjectValue<ASNPkcs15RSAPublicKeyChoice> v;
            // Two layers are built around the key: A1 replaces the SubjectPublicKeyInfo's own 30
            // to select the spki alternative, and A0 around it marks the value as direct. The
            // other kinds need just the A0.
            ASSERT_GT(readHex(v, T(0xA0, "A1" + spki.substr(2))), 0);
            const RSAPublicKey* key = v.direct.getKey();
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(significantHex(key->modulus), expected);
            EXPECT_EQ(significantHex(key->publicExponent), "010001");
            EXPECT_NE(text.find("Exponent: 65537"), std::string::npos);
            break;
        }
        case 'E': {
            ASNPkcs15ObjectValue<ASNPkcs15ECPublicKeyChoice> v;
            ASSERT_GT(readHex(v, T(0xA0, spki)), 0);
            const ASNoctstr* point = v.direct.getKey();
            ASSERT_NE(point, nullptr);
            // The point is compared as plain octets, with its leading 04 form octet. printedHex
            // strips leading zeros only, so that octet is still there in the expected text.
            EXPECT_EQ(hexOf(Bytes(point->getMemory(), point->getMemory() + point->lenOfBody())), expected);
            EXPECT_EQ(v.direct.getChosenIndex(), 1);
            break;
        }
        case 'H': {
            ASNPkcs15ObjectValue<ASNPkcs15DHPublicKeyChoice> v;
            ASSERT_GT(readHex(v, T(0xA0, spki)), 0);
            // Serves the DH and the DHX row alike: the two algorithms carry different identifiers,
            // yet getKey must find the public value under both.
            const ASNinteger* y = v.direct.getKey();
            ASSERT_NE(y, nullptr);
            EXPECT_EQ(significantHex(*y), expected);
            break;
        }
        default: {
            ASNPkcs15ObjectValue<ASNPkcs15DSAPublicKeyChoice> v;
            ASSERT_GT(readHex(v, T(0xA0, spki)), 0);
            const ASNinteger* y = v.direct.getKey();
            ASSERT_NE(y, nullptr);
            EXPECT_EQ(significantHex(*y), expected);
            break;
        }
        }
    }
}
