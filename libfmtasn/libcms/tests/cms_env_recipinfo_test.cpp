// Recipient structures: every kind read whole and streamed, written back;
// the forms not handled held as received; the identifier and key-attribute
// types on their own.
#include <gtest/gtest.h>

#include "asnoids.h"
#include "cms_env_util.h"
#include "recipinfo.h"

namespace {

using namespace cmsenv;

// Both the name and the two algorithm constants below are complete DER elements, so they go into
// cat() without another tlv() around them.
const Bytes kName = hex("300C310A3008060355040313017A");
const Bytes kRsaAlg = hex("300D06092A864886F70D0101010500");
const Bytes kEcAlg = hex("301306072A8648CE3D020106082A8648CE3D030107");

Bytes integer(const char* h) { return tlv(0x02, hex(h)); }
Bytes octets(const char* h) { return tlv(0x04, hex(h)); }
// The leading 00 keeps the serial number positive: a lone 80 would be the DER form of -128.
Bytes ias() { return tlv(0x30, cat({kName, integer("0080")})); }
// The parameters of this algorithm are themselves an algorithm identifier, hence the second
// SEQUENCE around an OID.
Bytes kdf() { return tlv(0x30, cat({tlv(0x06, hex("2B8104010B01")), tlv(0x30, tlv(0x06, hex("608648016503040105")))})); }
// The first content octet of a BIT STRING counts unused bits, here 00. The rest is too short for a
// real curve point, which is enough because these tests read and write the key without computing
// with it.
Bytes point() { return tlv(0x03, hex("0004AABBCCDD")); }
// A0 is an explicit wrapper around the originator choice, while A1 replaces the SEQUENCE tag of
// the public key, so the algorithm and the point follow it directly.
Bytes originatorKey() { return tlv(0xA0, tlv(0xA1, cat({kEcAlg, point()}))); }
Bytes rek(const Bytes& rid) { return tlv(0x30, cat({rid, octets("1122334455667788")})); }
// An empty ukm adds no octets in cat(), which is how the rows leave the optional field out. The
// list of encrypted keys gets exactly one entry, so the tests can look at its head alone.
Bytes kari(const Bytes& originator, const Bytes& ukm, const Bytes& rid)
{
    return tlv(0xA1, cat({integer("03"), originator, ukm, kdf(), tlv(0x30, rek(rid))}));
}
Bytes genTime() { return tlv(0x18, Bytes{'2', '0', '2', '4', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', 'Z'}); }
Bytes otherAttr() { return tlv(0x30, cat({tlv(0x06, hex("2A0304")), tlv(0x04, hex("01"))})); }

// The values from 0 up must equal the indexes RecipientInfo reports for its alternatives; -1 lies
// outside them and marks a form kept undecoded.
enum Kind { KTRI = 0, KARI = 1, KEKRI = 2, PWRI = 3, UNHANDLED = -1 };

// The unhandled state is asked for first, so the index counts only when one of the four kinds was
// really decoded.
int kindOf(const RecipientInfo& ri)
{
    if (ri.isUnhandled())
        return UNHANDLED;
    return ri.getChosenIndex();
}

struct Row {
    const char* name;
    Bytes der;
    int kind;
    Bytes written;  // empty: the input itself
};

// Builds the samples afresh on each call and returns them by value, so a caller that keeps
// references into them has to keep the vector too.
std::vector<Row> rows()
{
    const Bytes ktri = tlv(0x30, cat({integer("00"), ias(), kRsaAlg, octets("0102")}));
    // The parameters are a salt and an iteration count; 0800 is 2048. Only the row with a key
    // derivation algorithm uses this.
    const Bytes pbkdf2 = tlv(0x30, cat({tlv(0x06, hex("2A864886F70D01050C")), tlv(0x30, cat({octets("0102"),
                                                                                              integer("0800")}))}));
    const Bytes pwriAlg = tlv(0x30, cat({tlv(0x06, hex("2A864886F70D0109100309")), tlv(0x30, tlv(0x06,
                                                                                               hex("608648016503040102")))}));
    // One row names its written form: with the algorithm ahead of the rid it is still read as
    // ktri, but comes out in the order of the first row. An unhandled row must come back octet for
    // octet. In the pwri row with a key derivation algorithm, contentsOf() strips the SEQUENCE
    // header of pbkdf2 because the A0 tag takes its place.
    return {
        {"ktri", ktri, KTRI, {}},
        {"ktri with the algorithm before the rid", tlv(0x30, cat({integer("00"), kRsaAlg, ias(), octets("0102")})),
         KTRI, ktri},
        {"ktri by subject key identifier", tlv(0x30, cat({integer("02"), tlv(0x80, hex("0A0B")), kRsaAlg,
                                                          octets("0102")})),
         UNHANDLED, {}},
        {"kari by issuer and serial", kari(originatorKey(), {}, ias()), KARI, {}},
        {"kari with ukm", kari(originatorKey(), tlv(0xA1, octets("CAFE")), ias()), KARI, {}},
        {"kari by rKeyId with other", kari(originatorKey(), {}, tlv(0xA0, cat({octets("0A0B"), otherAttr()}))),
         KARI, {}},
        {"kari by rKeyId with date and other",
         kari(originatorKey(), {}, tlv(0xA0, cat({octets("0A0B"), genTime(), otherAttr()}))), KARI, {}},
        {"kari by rKeyId with date", kari(originatorKey(), {}, tlv(0xA0, cat({octets("0A0B"), genTime()}))), KARI,
         {}},
        {"kari originator by key identifier 0x80", kari(tlv(0xA0, tlv(0x80, hex("0102"))), {}, ias()), KARI, {}},
        {"kari originator by issuer and serial", kari(tlv(0xA0, ias()), {}, ias()), KARI, {}},
        {"kekri", tlv(0xA2, cat({integer("04"), tlv(0x30, octets("0A0B")), tlv(0x30, tlv(0x06, hex("60864801650304012D"))),
                                octets("00112233445566778899AABBCCDDEEFF0011223344556677")})),
         KEKRI, {}},
        {"kekri with a date", tlv(0xA2, cat({integer("04"), tlv(0x30, cat({octets("0A0B"), genTime()})),
                                            tlv(0x30, tlv(0x06, hex("60864801650304012D"))), octets("0011")})),
         UNHANDLED, {}},
        {"pwri", tlv(0xA3, cat({integer("00"), pwriAlg, octets("00112233")})), PWRI, {}},
        {"pwri with a key derivation algorithm", tlv(0xA3, cat({integer("00"), tlv(0xA0, contentsOf(pbkdf2,
                                                                                             tlvAt(pbkdf2, 0))),
                                                               pwriAlg, octets("00112233")})),
         UNHANDLED, {}},
        {"other recipient [4]", tlv(0xA4, cat({tlv(0x06, hex("2A0304")), octets("01")})), UNHANDLED, {}},
        {"ktri with trailing octets", tlv(0x30, cat({integer("00"), ias(), kRsaAlg, octets("0102"), octets("03")})),
         UNHANDLED, {}},
    };
}

TEST(CmsEnvRecipientInfo, EveryKindReadWholeAndStreamed)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // An empty written field cannot be mistaken for an expected empty encoding, since each row
        // has a non-empty input to fall back on.
        const Bytes& want = row.written.empty() ? row.der : row.written;
        RecipientInfo ri;
        // The return value is the number of octets consumed, so equality proves that the element
        // was read to its end.
        ASSERT_EQ(readFrom(ri, row.der), static_cast<long>(row.der.size()));
        EXPECT_EQ(kindOf(ri), row.kind);
        EXPECT_EQ(toHex(encode(ri)), toHex(want));
        // The length has to agree with what is written, also for the row whose fields change
        // places.
        EXPECT_EQ(ri.getLength(), static_cast<long>(want.size()));
        // Pieces of 1 cut between tag and length of each element, 2 and 5 cut at shifting places,
        // and 1000 exceeds the size of each row, so the value arrives at once. Each size starts
        // with a fresh object, so no state carries over.
        for (std::size_t piece : {1, 2, 5, 1000}) {
            RecipientInfo s;
            MemFile out;
            ASSERT_EQ(streamChunks(s, row.der, {piece}, out), static_cast<long>(row.der.size())) << piece;
            EXPECT_EQ(kindOf(s), row.kind);
            EXPECT_EQ(toHex(encode(s)), toHex(want));
        }
        // Assignment into a default object must carry both the kind and, for unhandled rows, the
        // octets held.
        RecipientInfo copy;
        copy = ri;
        EXPECT_EQ(kindOf(copy), row.kind);
        EXPECT_EQ(toHex(encode(copy)), toHex(want));
    }
}

TEST(CmsEnvRecipientInfo, PartsOfTheKinds)
{
    std::vector<Row> all = rows();
    // Returns a reference into all, which therefore has to outlive its uses. An unknown row name
    // throws, so a mistyped name cannot pass as an empty sample.
    auto find = [&](const char* n) -> const Bytes& {
        for (const Row& r : all)
            if (std::string(r.name) == n)
                return r.der;
        throw std::logic_error(n);
    };
    {
        RecipientInfo ri;
        ASSERT_GT(readFrom(ri, find("kari with ukm")), 0);
        // Has to be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(ri.kari.ukm, nullptr);
        // The row wraps the octet string in an A1 tag; inner is the value without that wrapper, so
        // it encodes as 04 02 CA FE.
        EXPECT_EQ(toHex(encode(ri.kari.ukm->inner)), "0402CAFE");
        EXPECT_TRUE(ri.kari.keyEncryptionAlgorithm.algorithm == OID_DHKEY_SHA256_KDF);
        const OriginatorIdentifierOrKey& o = ri.kari.originator.inner;
        // The choice hands out the address of its own member, not a copy, so comparing pointers
        // tells which alternative was taken.
        EXPECT_EQ(o.getChosen(), &o.originatorKey);
        EXPECT_EQ(toHex(encode(o.originatorKey.publicKey)), toHex(point()));
    }
    {
        RecipientInfo ri;
        ASSERT_GT(readFrom(ri, find("kari by issuer and serial")), 0);
        // An optional field that is absent from the input stays a null pointer.
        EXPECT_EQ(ri.kari.ukm, nullptr);
        const KeyAgreeRecipientIdentifier& rid = ri.kari.recipientEncryptedKeys.GetAt(
            ri.kari.recipientEncryptedKeys.GetHeadPosition())->rid;
        EXPECT_EQ(rid.getChosenIndex(), 0);
    }
    // The date and the other attribute are independent options. Where only the attribute follows
    // the key identifier, the reader must not take it for the date or stop there.
    struct Rkid {
        const char* row;
        bool date;
        bool other;
    } rkids[] = {{"kari by rKeyId with other", false, true},
                 {"kari by rKeyId with date and other", true, true},
                 {"kari by rKeyId with date", true, false}};
    for (const Rkid& c : rkids) {
        SCOPED_TRACE(c.row);
        RecipientInfo ri;
        ASSERT_GT(readFrom(ri, find(c.row)), 0);
        const KeyAgreeRecipientIdentifier& rid = ri.kari.recipientEncryptedKeys.GetAt(
            ri.kari.recipientEncryptedKeys.GetHeadPosition())->rid;
        // Index 1 is the key identifier form; the members of rKeyId mean nothing for the other
        // alternative, so the loop body stops here on a mismatch.
        ASSERT_EQ(rid.getChosenIndex(), 1);
        EXPECT_EQ(rid.rKeyId.date != nullptr, c.date);
        EXPECT_EQ(rid.rKeyId.other != nullptr, c.other);
        EXPECT_EQ(toHex(encode(rid.rKeyId.subjectKeyIdentifier)), "04020A0B");
    }
    // The structures on their own reject what the choice keeps undecoded.
    struct Bad {
        const char* row;
        // Selects the class that reads the row directly below, without the RecipientInfo choice
        // around it.
        int kind;
    } bad[] = {{"ktri by subject key identifier", KTRI},
               {"kekri with a date", KEKRI},
               {"pwri with a key derivation algorithm", PWRI}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.row);
        Bytes der = find(b.row);
        long r = 0;
        if (b.kind == KTRI) {
            KeyTransRecipientInfo k;
            r = readFrom(k, der);
        } else if (b.kind == KEKRI) {
            KEKRecipientInfo k;
            r = readFrom(k, der);
        } else {
            PasswordRecipientInfo k;
            r = readFrom(k, der);
        }
        // Zero and negative results both count as a refusal; the exact code is left open.
        EXPECT_LE(r, 0);
    }
}

TEST(CmsEnvIdentifiers, KeyAgreeRecipientIdentifierAndOtherKeyAttribute)
{
    {
        KeyAgreeRecipientIdentifier id;
        // Neither date nor attribute follows the identifier here, the combination that the
        // recipient rows leave out.
        Bytes der = tlv(0xA0, octets("0A0B"));
        ASSERT_EQ(readFrom(id, der), static_cast<long>(der.size()));
        EXPECT_EQ(id.getChosenIndex(), 1);
        EXPECT_EQ(toHex(encode(id)), toHex(der));
        KeyAgreeRecipientIdentifier byName;
        ASSERT_GT(readFrom(byName, ias()), 0);
        EXPECT_EQ(byName.getChosenIndex(), 0);
        EXPECT_EQ(toHex(encode(byName)), toHex(ias()));
        // The list holds the addresses of the object's own alternatives in index order and ends
        // with a null pointer.
        ASNobject** list = id.getAllowedList();
        EXPECT_EQ(list[0], &id.issuerAndSerialNumber);
        EXPECT_EQ(list[1], &id.rKeyId);
        EXPECT_EQ(list[2], nullptr);
    }
    struct Case {
        const char* what;
        Bytes der;
        bool attr;
        // Compared only when attr is true; the 0 in the first case is a filler.
        unsigned char attrTag;
    } cases[] = {
        {"identifier only", tlv(0x30, tlv(0x06, hex("2A0304"))), false, 0},
        {"constructed [5]", tlv(0x30, cat({tlv(0x06, hex("2A0304")), tlv(0xA5, octets("01"))})), true, 0xA5},
        {"octet string", tlv(0x30, cat({tlv(0x06, hex("2A0304")), octets("0102")})), true, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherKeyAttribute a;
        ASSERT_EQ(readFrom(a, c.der), static_cast<long>(c.der.size()));
        // Presence is settled before the tag is looked at, because keyAttr is null when the
        // identifier stands alone.
        ASSERT_EQ(a.keyAttr != nullptr, c.attr);
        if (c.attr) {
            EXPECT_EQ(a.keyAttr->tag, c.attrTag);
        }
        EXPECT_EQ(toHex(encode(a)), toHex(c.der));
        // The first case also covers copying a null keyAttr, the others copying an element of
        // arbitrary tag.
        OtherKeyAttribute copy;
        copy = a;
        EXPECT_EQ(toHex(encode(copy)), toHex(c.der));
    }
    // Two values after the identifier, or a value that is not one TLV, do not read.
    for (const Bytes& bad : {tlv(0x30, cat({tlv(0x06, hex("2A0304")), octets("01"), octets("02")})),
                             tlv(0x30, cat({tlv(0x06, hex("2A0304")), hex("04")}))}) {
        // The second sample ends in a lone 04, a tag without a length, inside a SEQUENCE whose own
        // length is correct.
        OtherKeyAttribute a;
        EXPECT_LE(readFrom(a, bad), 0);
    }
}

}  // namespace

// Empty contents are a mismatch that leaves the octets after the value to
// their owner.
TEST(CmsEnvRecipientParts, EmptyContentsAreAMismatch)
{
    // An empty SEQUENCE of two octets, followed by a neighbour of five that belongs to someone
    // else.
    static const unsigned char der[] = {0x30, 0x00, 0x30, 0x03, 0x02, 0x01, 0x01};
    RecipientEncryptedKey rek;
    // The limit passed to read() is all 7 octets, so a reader that went on past the empty value
    // would find a well-formed element and consume it.
    MemFile a(const_cast<unsigned char*>(der), sizeof der, 0, 0);
    EXPECT_EQ(rek.read(&a, sizeof der, 0), EASN_NOMATCH);
    // Position 2 is just behind 30 00, on the first octet of the neighbour.
    EXPECT_EQ(a.get_pos(), 2);
    OriginatorPublicKey opk;
    MemFile b(const_cast<unsigned char*>(der), sizeof der, 0, 0);
    EXPECT_EQ(opk.read(&b, sizeof der, 0), EASN_NOMATCH);
    EXPECT_EQ(b.get_pos(), 2);
}
