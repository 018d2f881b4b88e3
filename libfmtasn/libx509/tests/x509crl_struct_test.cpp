// The CRL structure from hand-made DER: tolerant and refused shapes of
// TBSCertList, entries and reasons, serial matching, the lookup map and the
// revoked list that keeps its encoding unparsed.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "asnoids.h"
#include "x509crl_util.h"

using namespace crltest;

namespace {

// Assembles DER by hand with tlv(), cat() and small helpers, so that a test can put one defect
// into an otherwise valid CRL. The octets go through readAll(), which decodes the entries of a
// CRL, and often through readFromVectorLazy(), which leaves the revoked list as octets until a
// lookup, sort() or a walk needs it. Lookups give 1 for found, 0 for not listed and -1 where an
// undecodable entry stands in the way. Many tests ask before and after sort(), because it builds a
// map that later lookups can use. The signatures are dummies and are not verified.
const int hookInstalled = installReadHook();

const Bytes kSigAlg = tlv(0x30, cat({{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, {0x05, 0x00}}));
const Bytes kIssuer = tlv(0x30, tlv(0x31, tlv(0x30, cat({{0x06, 0x03, 0x55, 0x04, 0x03}, tlv(0x0C, bytesOf("CA"))}))));
// tlv() puts tag and length before the content: the 13 characters of this UTCTime become 17 0D
// followed by the text.
const Bytes kThis = tlv(0x17, bytesOf("240101000000Z"));
const Bytes kNext = tlv(0x17, bytesOf("240201000000Z"));
// This is the same instant as kNext under the other time tag, so a body can hold two next updates
// that differ in type.
const Bytes kNextGen = tlv(0x18, bytesOf("20240201000000Z"));
// Version v2 is encoded as the number 1; v1 is the default 0 and is left out of the encoding.
const Bytes kV2 = {0x02, 0x01, 0x01};

// The caller passes the complete inner element, tag included, so a test can also supply a wrong
// type, trailing octets or nothing at all.
Bytes reasonExt(const Bytes& enumerated)
{
    return tlv(0x30, cat({{0x06, 0x03, 0x55, 0x1D, 0x15}, tlv(0x04, enumerated)}));
}
// The value fills a single content octet, so it suits reasons up to 127; from 80 on the octet
// would be a negative ENUMERATED.
Bytes reason(uint8_t v) { return reasonExt(tlv(0x0A, {v})); }

// Without extensions the SEQUENCE around them is omitted and not left empty. entry({0x05}) is 30
// 12, then 02 01 05, then the 15 octets of the date: 20 octets in all, a size that matters for the
// truncated shapes further down.
Bytes entry(const Bytes& serial, const char* date = "231201000000Z", const Bytes& exts = Bytes())
{
    return tlv(0x30, cat({tlv(0x02, serial), tlv(0x17, bytesOf(date)), exts.empty() ? Bytes() : tlv(0x30, exts)}));
}

// The [0] tag is explicit: it wraps the SEQUENCE of extensions, which here holds one, matching the
// count of 1 expected in the shape cases.
const Bytes kCrlExt = tlv(0xA0, tlv(0x30, tlv(0x30, cat({{0x06, 0x03, 0x55, 0x1D, 0x14}, tlv(0x04, {0x02, 0x01, 0x07})}))));
// Only the second entry has a reason, so the list mixes entries with and without extensions.
const Bytes kRevoked = tlv(0x30, cat({entry({0x05}), entry({0x06}, "231202000000Z", reason(1))}));

Bytes tbs(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }

// The signature value starts with 00 for no unused bits, followed by two arbitrary octets;
// structure tests need nothing more.
Bytes crlOf(const Bytes& tbsDer) { return tlv(0x30, cat({tbsDer, kSigAlg, tlv(0x03, {0x00, 0x01, 0x02})})); }

TEST(CrlStruct, TbsShapes)
{
    // The columns after result count only for accepted bodies; refused rows fill them with zeros.
    struct Case {
        const char* name;
        Bytes der;
        long result;
        int version;  // expected when read
        int next, revoked, extensions;
        bool sameOctets;  // parsed form writes the input back
        // A whole CRL of this body read lazily is accepted: the fault lies
        // inside an entry, which such a read leaves unparsed.
        bool lazyAccepts = false;
    };
    const Case cases[] = {
        {"v1 without optional parts", tbs({kSigAlg, kIssuer, kThis}), 1, 0, 0, 0, 0, true},
        {"v1 with next update and entries", tbs({kSigAlg, kIssuer, kThis, kNext, kRevoked}), 1, 0, 1, 1, 0, true},
        {"v1 with extensions refused", tbs({kSigAlg, kIssuer, kThis, kNext, kCrlExt}), 0, 0, 0, 0, 0, false},
        {"v2 with everything", tbs({kV2, kSigAlg, kIssuer, kThis, kNext, kRevoked, kCrlExt}), 1, 1, 1, 1, 1, true},
        {"v2 in another order", tbs({kV2, kSigAlg, kIssuer, kThis, kCrlExt, kRevoked, kNextGen}), 1, 1, 1, 1, 1, false},
        {"generalized times", tbs({kV2, kSigAlg, kIssuer, tlv(0x18, bytesOf("20240101000000Z")), kNextGen}), 1, 1, 1, 0,
         0, true},
        {"empty revoked list", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, {})}), 1, 1, 0, 1, 0, true},
        {"two next updates", tbs({kV2, kSigAlg, kIssuer, kThis, kNext, kNextGen}), 0, 0, 0, 0, 0, false},
        {"two revoked lists", tbs({kV2, kSigAlg, kIssuer, kThis, kRevoked, kRevoked}), 0, 0, 0, 0, 0, false},
        {"unknown optional element", tbs({kV2, kSigAlg, kIssuer, kThis, {0x02, 0x01, 0x00}}), 0, 0, 0, 0, 0, false},
        {"this update not a time", tbs({kV2, kSigAlg, kIssuer, tlv(0x04, bytesOf("240101000000Z"))}), 0, 0, 0, 0, 0,
         false},
        {"missing this update", tbs({kV2, kSigAlg, kIssuer}), 0, 0, 0, 0, 0, false},
        {"primitive [0] refused", tbs({kV2, kSigAlg, kIssuer, kThis, {0x80, 0x00}}), 0, 0, 0, 0, 0, false},
        {"octets after the extensions inside [0]",
         tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0xA0, cat({tlv(0x30, {}), {0x05, 0x00}}))}), 0, 0, 0, 0, 0, false},
        {"entry with octets after its extensions",
         tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, tlv(0x30, cat({tlv(0x02, {1}), kThis, tlv(0x30, {}), {0x05, 0x00}})))}),
         0, 0, 0, 0, 0, false, true},
        {"entry date not a time", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, tlv(0x30, cat({tlv(0x02, {1}), {0x05, 0x00}})))}),
         0, 0, 0, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBSCertRevList t;
        // A positive result is the number of octets read and is reduced to 1 for the comparison.
        // Refusals are compared as they are, so a row expecting 0 would fail on a negative result.
        const long r = readAll(t, c.der, 0);
        EXPECT_EQ(r > 0 ? 1 : r, c.result);

        // Read lazily the body gets the same answer, but for faults inside entries.
        const Bytes whole = crlOf(c.der);
        SignedCertRevList lazy;
        // The lazy reader gets the whole CRL, as it is a method of SignedCertRevList and not of
        // the body.
        const long lr = lazy.readFromVectorLazy(std::vector<char>(whole.begin(), whole.end()));
        if (c.result == 1 || c.lazyAccepts) {
            ASSERT_EQ(lr, static_cast<long>(whole.size()));
            // The rows accepted only lazily do contain a revoked list, although their revoked
            // column is 0 because the full read refuses them.
            EXPECT_EQ(lazy.tbsCertList.revokedCertificatesPresent, c.lazyAccepts ? 1 : c.revoked);
            // The list counts as unparsed exactly when it is present, even when it is empty.
            EXPECT_EQ(lazy.tbsCertList.revokedCertificates.isUnparsed(), lazy.tbsCertList.revokedCertificatesPresent == 1);
            // This holds for the row with reordered parts too, because the lazy CRL writes back
            // what it read and does not encode from fields.
            EXPECT_EQ(encode(lazy), whole);
        } else {
            EXPECT_LE(lr, 0);
        }
        // The remaining checks look at parsed fields, which mean nothing after a refusal.
        if (c.result != 1)
            continue;
        EXPECT_EQ(r, static_cast<long>(c.der.size()));
        // An omitted version has to read as the default, so the v1 rows expect true here.
        EXPECT_EQ(t.isDefault_version(), c.version == 0);
        EXPECT_EQ(t.nextUpdatePresent, c.next);
        EXPECT_EQ(t.revokedCertificatesPresent, c.revoked);
        EXPECT_EQ(t.crlExtensions.inner.GetCount(), c.extensions);
        const Bytes out = encode(t);
        EXPECT_EQ(t.getLength(), static_cast<long>(out.size()));
        // Among the accepted rows only the one in another order differs: the fields are written in
        // a fixed order, so extensions placed before the list move behind it.
        if (c.sameOctets) {
            EXPECT_EQ(out, c.der);
        }
        // Whatever the input order, the output reads again to the same octets.
        TBSCertRevList again;
        ASSERT_EQ(readAll(again, out, 0), static_cast<long>(out.size()));
        EXPECT_EQ(encode(again), out);

        // A whole CRL of this body keeps and writes back its encoding.
        SignedCertRevList crl;
        // Unlike the bare body above, the CRL must return even the unusual order unchanged, since
        // a signature covers the octets as they were received.
        ASSERT_EQ(readAll(crl, whole), static_cast<long>(whole.size()));
        EXPECT_EQ(encode(crl), whole);
    }
}

TEST(CrlStruct, TagNumbersWithOtherClassesAreRefused)
{
    // The optional parts are told apart by their whole identifier octet: an
    // element that only shares a part's tag number is no such part.
    const struct {
        const char* name;
        // The altered tags keep the low five bits of the right one. 97 is 17 with the context
        // class in place of the universal one, and 37 is 17 with the constructed bit 20 added, so
        // a reader that masks the tag number would accept them.
        Bytes der;
    } cases[] = {
        {"next update [23]", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x97, bytesOf("240201000000Z"))})},
        {"next update constructed", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x37, tlv(0x17, bytesOf("240201000000Z")))})},
        {"this update [24]", tbs({kV2, kSigAlg, kIssuer, tlv(0x98, bytesOf("20240101000000Z"))})},
        {"revoked list [16]", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0xB0, entry({0x05}))})},
        {"revoked list primitive", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x10, {})})},
        {"version [2]", tbs({{0x82, 0x01, 0x01}, kSigAlg, kIssuer, kThis})},
        {"signature [16]", tbs({kV2, tlv(0xB0, cat({{0x06, 0x03, 0x2A, 0x03, 0x04}})), kIssuer, kThis})},
        {"extensions as application [0]", tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x60, tlv(0x30, {}))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBSCertRevList t;
        // Any result that is not positive counts as a refusal here. The body is tried alone,
        // inside a CRL and lazily; the faults lie outside the entries, so the lazy reader has to
        // notice them as well.
        EXPECT_LE(readAll(t, c.der, 0), 0);
        SignedCertRevList crl;
        EXPECT_LE(readAll(crl, crlOf(c.der)), 0);
        const Bytes whole = crlOf(c.der);
        SignedCertRevList lazy;
        EXPECT_LE(lazy.readFromVectorLazy(std::vector<char>(whole.begin(), whole.end())), 0);
    }
}

TEST(CrlStruct, ReadingAgainForgetsTheEarlierList)
{
    const Bytes a = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, entry({0x07}))}));
    const Bytes b = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, entry({0x08}))}));
    const Bytes none = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis}));
    ASNinteger seven, eight;
    seven = 7ULL;
    eight = 8ULL;
    SignedCertRevList crl;
    ASSERT_GT(readAll(crl, a), 0);
    // The reference stays valid across the later reads because they refill the same crl object.
    RevokedCertificates& list = crl.tbsCertList.revokedCertificates;
    // sort() builds a map from the first list. If the next read kept that map, serial 7 would
    // still be found and serial 8 would not.
    list.sort();
    X509time d;
    CRLReasonEnum reason;
    EXPECT_EQ(list.findRevocation(seven, d, reason), 1);
    ASSERT_GT(readAll(crl, b), 0);
    EXPECT_EQ(list.findRevocation(seven, d, reason), 0);
    EXPECT_EQ(list.findRevocation(eight, d, reason), 1);
    // The map is built again so that reading a CRL without a list also has an old map to forget.
    list.sort();
    ASSERT_GT(readAll(crl, none), 0);
    EXPECT_EQ(crl.tbsCertList.revokedCertificatesPresent, 0);
    EXPECT_EQ(list.findRevocation(eight, d, reason), 0);
}

TEST(CrlStruct, Reasons)
{
    struct Case {
        const char* name;
        Bytes exts;
        uint32_t reason;
    };
    // The number cases catch truncation: the ten octets 01, eight times 00 and 01 make 2 to the
    // 72nd plus 1, which cut to 32 or 64 bits would pass as reason 1. The largest accepted value
    // needs its leading 00, since FF alone is -1. A reason that cannot be used becomes 0 and does
    // not hide the revocation.
    const Case cases[] = {
        {"none", Bytes(), 0},
        {"keyCompromise", reason(1), 1},
        {"aACompromise", reason(10), 10},
        {"only the first reasonCode counts", cat({reason(4), reason(1)}), 4},
        {"other extension first", cat({tlv(0x30, cat({{0x06, 0x03, 0x55, 0x1D, 0x18}, tlv(0x04, tlv(0x18, bytesOf("20240101000000Z")))})), reason(6)}), 6},
        {"largest 32-bit value", reasonExt(tlv(0x0A, {0x00, 0xFF, 0xFF, 0xFF, 0xFF})), 0xFFFFFFFFu},
        {"beyond 32 bits", reasonExt(tlv(0x0A, {0x01, 0x00, 0x00, 0x00, 0x00})), 0},
        {"beyond 64 bits", reasonExt(tlv(0x0A, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x01})), 0},
        {"negative", reasonExt(tlv(0x0A, {0xFF})), 0},
        {"INTEGER instead of ENUMERATED", reasonExt(tlv(0x02, {0x01})), 0},
        {"octets after the value", reasonExt(cat({tlv(0x0A, {0x01}), {0x05, 0x00}})), 0},
        {"empty value", reasonExt(Bytes()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, entry({0x2A}, "231201000000Z", c.exts))}));
        SignedCertRevList crl;
        // The CRL is read in full even with a malformed reason, because the extension value is an
        // octet string whose content does not affect the reading.
        ASSERT_EQ(readAll(crl, der), static_cast<long>(der.size()));
        ASNinteger serial;
        // 42 is the 2A given to the entry above.
        serial = 42ULL;
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted)
                crl.tbsCertList.revokedCertificates.sort();
            X509time d;
            // No case expects 99, so a lookup that left the reason untouched would be noticed.
            CRLReasonEnum r = static_cast<CRLReasonEnum>(99);
            ASSERT_EQ(crl.tbsCertList.revokedCertificates.findRevocation(serial, d, r), 1);
            EXPECT_EQ(static_cast<uint32_t>(r), c.reason);
        }
    }
}

TEST(CrlStruct, SerialsCompareAsIntegers)
{
    struct Case {
        const char* name;
        Bytes listed;
        Bytes asked;
        int found;
    };
    // Serials match by value and not by octets: 00 05 and 05 are both 5, and FF 80 and 80 are both
    // -128, while 00 80 is 128. In the last row 01 00 is 256 and 01 00 00 is 65536, so a common
    // beginning is not enough.
    const Case cases[] = {
        {"same octets", {0x05}, {0x05}, 1},
        {"listed with a superfluous zero", {0x00, 0x05}, {0x05}, 1},
        {"asked with superfluous zeros", {0x05}, {0x00, 0x00, 0x05}, 1},
        {"positive with high bit", {0x00, 0x80}, {0x00, 0x00, 0x80}, 1},
        {"negative and positive differ", {0x80}, {0x00, 0x80}, 0},
        {"negative with superfluous sign octet", {0xFF, 0x80}, {0x80}, 1},
        {"different values", {0x01, 0x00}, {0x01}, 0},
        {"longer value", {0x01, 0x00}, {0x01, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry 77 comes first and matches none of the questions, so a hit has to come from
        // the second entry.
        const Bytes der = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, cat({entry({0x77}), entry(c.listed)}))}));
        SignedCertRevList crl;
        ASSERT_GT(readAll(crl, der), 0);
        ASNinteger asked;
        // The serial is built from raw octets and not from a number, which keeps the superfluous
        // zeros in place for the lookup to handle.
        asked.build(reinterpret_cast<const char*>(c.asked.data()), c.asked.size());
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted)
                crl.tbsCertList.revokedCertificates.sort();
            X509time d;
            CRLReasonEnum r;
            EXPECT_EQ(crl.tbsCertList.revokedCertificates.findRevocation(asked, d, r), c.found);
        }
    }
}

TEST(CrlStruct, RepeatedSerialFirstBeforeSortLastAfter)
{
    // 09 and 00 09 are the same integer, so this list revokes serial 9 twice, with different dates
    // and reasons.
    const Bytes der = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis,
                                 tlv(0x30, cat({entry({0x09}, "230101000000Z", reason(1)), entry({0x0A}),
                                               entry({0x00, 0x09}, "230202000000Z", reason(4))}))}));
    SignedCertRevList crl;
    ASSERT_GT(readAll(crl, der), 0);
    const RevokedCertificates& list = crl.tbsCertList.revokedCertificates;
    ASNinteger nine;
    nine = 9ULL;
    X509time d;
    CRLReasonEnum r;
    // Without a map the search stops at the first match, the January entry with reason 1.
    ASSERT_EQ(list.findRevocation(nine, d, r), 1);
    EXPECT_EQ(r, CRLR_KEY_COMPROMISE);
    EXPECT_EQ(d.month, 1);
    // Three entries give a map of two, and the later entry for serial 9 takes the place of the
    // earlier one. The answer therefore changes from January to February, so a caller that depends
    // on repeated serials must know whether sort() has run.
    list.sort();
    EXPECT_EQ(list.getLookupMap().size(), 2u);
    ASSERT_EQ(list.findRevocation(nine, d, r), 1);
    EXPECT_EQ(r, CRLR_SUPERSEDED);
    EXPECT_EQ(d.month, 2);
}

TEST(CrlStruct, MapOrderIsSignedOctets)
{
    RevokedCertificates::SerialLess less;
    // Octets compare as signed values: 80 is -128 and sorts before 01, and FF is -1 and sorts
    // before 7F. Where one string begins the other, the shorter comes first. The lengths are given
    // explicitly because one string contains a zero octet.
    EXPECT_TRUE(less(std::string("\x80", 1), std::string("\x01", 1)));
    EXPECT_TRUE(less(std::string("\x01", 1), std::string("\x01\x00", 2)));
    EXPECT_FALSE(less(std::string("\x7F", 1), std::string("\xFF", 1)));
}

TEST(CrlStruct, ListAddedByCode)
{
    TBSCertRevList t;
    ASSERT_GT(readAll(t, tbs({kV2, kSigAlg, kIssuer, kThis, kRevoked}), 0), 0);
    RevokedCertificates& list = t.revokedCertificates;
    CRLentry e;
    // The serial 01 00 is the 256 that is looked up below.
    ASSERT_GT(readAll(e, entry({0x01, 0x00}, "240101000000Z", reason(5))), 0);
    // The map is built before the new entry arrives and covers two entries. After add() it must
    // not be left to answer alone, or 256 would be reported as not listed.
    list.sort();
    list.add(e);
    EXPECT_EQ(list.GetCount(), 3);
    ASNinteger serial;
    serial = 256ULL;
    X509time d;
    CRLReasonEnum r;
    // The new entry is found with and without a map.
    EXPECT_EQ(list.findRevocation(serial, d, r), 1);
    list.sort();
    EXPECT_EQ(list.findRevocation(serial, d, r), 1);
    EXPECT_EQ(r, CRLR_CESSATION_OF_OPERATION);

    // A copy is deep: it survives the source and keeps the map.
    std::unique_ptr<TBSCertRevList> copy(new TBSCertRevList());
    *copy = t;
    // The source is emptied after the copy, so the three entries and the map of three found below
    // can only belong to the copy.
    t.revokedCertificates.clean();
    EXPECT_EQ(copy->revokedCertificates.GetCount(), 3);
    EXPECT_EQ(copy->revokedCertificates.getLookupMap().size(), 3u);
    EXPECT_EQ(copy->revokedCertificates.findRevocation(serial, d, r), 1);
}

TEST(CrlStruct, ListKeptUnparsed)
{
    // This is a well-formed SEQUENCE, but its content is a NULL where the serial should stand, so
    // the octets can be skipped over while the entry cannot be decoded.
    const Bytes bad = tlv(0x30, {0x05, 0x00});
    const Bytes der = tlv(0x30, cat({entry({0x05}), entry({0x06}, "231202000000Z", reason(1)), entry({0x07})}));
    // Both combinations contain ASN_FLAG_CONST, which is what leaves the list unparsed; adding
    // ASN_FLAG_COPY changes none of the expected results.
    const unsigned char keepFlags[] = {ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY};
    for (unsigned char flags : keepFlags) {
        SCOPED_TRACE(static_cast<int>(flags));
        RevokedCertificates list;
        ASSERT_EQ(readAll(list, der, flags), static_cast<long>(der.size()));
        EXPECT_TRUE(list.isUnparsed());
        // The count covers parsed entries only, so it is 0 here although three entries are in the
        // octets, and it cannot serve as a test for an empty list.
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(encode(list), der);
        ASNinteger six, eight;
        six = 6ULL;
        eight = 8ULL;
        X509time d;
        CRLReasonEnum r = CRLR_UNSPECIFIED;
        // The lookup decodes entries from the kept octets as it goes and still delivers the
        // reason.
        EXPECT_EQ(list.findRevocation(six, d, r), 1);
        EXPECT_EQ(r, CRLR_KEY_COMPROMISE);
        // Not listed may be answered because all three entries decode and the search reached the
        // end.
        EXPECT_EQ(list.findRevocation(eight, d, r), 0);

        CRLentry e;
        try {
            // An added entry could not appear in the kept octets, so the call is refused, and the
            // encoding is compared afterwards to show that nothing changed.
            list.add(e);
            ADD_FAILURE() << "add accepted";
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ(ex.what(), "RevokedCertificates::add() called for ASN_FLAG_CONST object");
        }
        EXPECT_EQ(encode(list), der);

        RevokedCertificates copy;
        copy = list;
        EXPECT_EQ(copy.findRevocation(six, d, r), 1);
        // sort() works on an unparsed list too and fills the map from its octets.
        list.sort();
        EXPECT_EQ(list.getLookupMap().size(), 3u);
        EXPECT_EQ(list.findRevocation(six, d, r), 1);
    }

    // An entry that does not decode: lookups stop there, the map stays empty.
    const Bytes broken = tlv(0x30, cat({entry({0x05}), bad, entry({0x07})}));
    RevokedCertificates list;
    ASSERT_GT(readAll(list, broken, ASN_FLAG_CONST), 0);
    ASNinteger five, seven;
    five = 5ULL;
    seven = 7ULL;
    X509time d;
    CRLReasonEnum r;
    // Serial 5 stands before the broken entry and is still found, while the search for 7 cannot
    // get past it and gives -1.
    EXPECT_EQ(list.findRevocation(five, d, r), 1);
    EXPECT_EQ(list.findRevocation(seven, d, r), -1);
    // The map is filled completely or not at all; a partial one would make a serial behind the
    // broken entry look as if it were not listed.
    list.sort();
    EXPECT_TRUE(list.getLookupMap().empty());

    // Read without the keeping flag, or as part of a CRL, the list is parsed.
    RevokedCertificates parsed;
    ASSERT_GT(readAll(parsed, der, 0), 0);
    EXPECT_FALSE(parsed.isUnparsed());
    EXPECT_EQ(parsed.GetCount(), 3);
    CRLentry e;
    // A parsed list accepts new entries, in contrast to the unparsed one above.
    EXPECT_NO_THROW(parsed.add(e));
}

// A CRL read lazily holds entries that never decoded: every lookup, the map
// and a walk that reaches a bad one say so, and the octets stay as read.
TEST(CrlStruct, LazyCrlReportsBadEntriesWhenReached)
{
    const struct {
        const char* name;
        // Each shape is placed between the entries for 5 and 7, so what follows it matters. The
        // length 7F claims 127 octets where 23 are left. The lone 30 takes the first octet of the
        // next entry, also 30, as a length of 48, with only 19 octets behind it.
        Bytes bad;
    } cases[] = {
        {"not a SEQUENCE", {0x05, 0x00}},
        {"empty entry", tlv(0x30, {})},
        {"serial only", tlv(0x30, tlv(0x02, {0x06}))},
        {"date not a time", tlv(0x30, cat({tlv(0x02, {0x06}), tlv(0x04, bytesOf("231201000000Z"))}))},
        {"octets after the extensions", tlv(0x30, cat({tlv(0x02, {0x06}), kThis, tlv(0x30, {}), {0x05, 0x00}}))},
        {"serial not an INTEGER", tlv(0x30, cat({tlv(0x04, {0x06}), kThis}))},
        {"length beyond the list", {0x30, 0x7F, 0x02, 0x01, 0x06}},
        {"indefinite length", {0x30, 0x80, 0x02, 0x01, 0x06, 0x00, 0x00}},
        {"unfinished header", {0x30}},
    };
    ASNinteger five, six, seven;
    five = 5ULL;
    six = 6ULL;
    seven = 7ULL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, cat({entry({0x05}), c.bad, entry({0x07})}))}));
        SignedCertRevList eager;
        // The full read refuses the same octets that the lazy read accepts below, so a caller of
        // the lazy form has to handle -1 from lookups.
        EXPECT_LE(readAll(eager, der), 0);

        SignedCertRevList crl;
        ASSERT_EQ(crl.readFromVectorLazy(std::vector<char>(der.begin(), der.end())), static_cast<long>(der.size()));
        EXPECT_EQ(encode(crl), der);
        const RevokedCertificates& list = crl.tbsCertList.revokedCertificates;
        X509time d;
        CRLReasonEnum r = static_cast<CRLReasonEnum>(99);
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted) {
                // sort() reports nothing when it meets the bad entry. The empty map must then not
                // be taken as an answer, and the second pass expects the same three results as the
                // first.
                list.sort();
                EXPECT_TRUE(list.getLookupMap().empty());
            }
            EXPECT_EQ(list.findRevocation(five, d, r), 1);
            // Behind the bad entry, or not listed at all: unknown, never "not listed".
            EXPECT_EQ(list.findRevocation(seven, d, r), -1);
            EXPECT_EQ(list.findRevocation(six, d, r), -1);
        }
        int seen = 0;
        // The callback answers true, so the walk ends because of the bad entry and not by request.
        // False tells the caller that the list was not seen completely, after one entry was
        // delivered.
        EXPECT_FALSE(list.forEachEntry([&](const CRLentry&) { return ++seen, true; }));
        EXPECT_EQ(seen, 1);

        // A copy holds the same octets and reports the same.
        SignedCertRevList copy;
        // The copy is checked as unparsed as well, so copying neither decodes the list nor loses
        // the bad entry.
        copy = crl;
        EXPECT_TRUE(copy.tbsCertList.revokedCertificates.isUnparsed());
        EXPECT_EQ(encode(copy), der);
        EXPECT_EQ(copy.tbsCertList.revokedCertificates.findRevocation(seven, d, r), -1);
    }
}

TEST(CrlStruct, CopyOfAFieldByFieldCrl)
{
    const Bytes der = crlOf(tbs({kV2, kSigAlg, kIssuer, kThis, kNext, kRevoked, kCrlExt}));
    TBSCertRevList t;
    ASSERT_GT(readAll(t, tbs({kV2, kSigAlg, kIssuer, kThis, kNext, kRevoked, kCrlExt}), 0), 0);
    SignedCertRevList built;
    // The body was read on its own without flags, so this CRL is put together from fields and has
    // no encoding of its own to write back.
    built.tbsCertList = t;
    ASSERT_GT(readAll(built.signatureAlgorithm, kSigAlg, 0), 0);
    // Two octets with no unused bits encode as 03 03 00 01 02, the dummy signature that crlOf()
    // writes, so both ways can be compared octet by octet.
    ASSERT_EQ(built.signatureValue.build("\x01\x02", 2, 0), 1);
    EXPECT_EQ(encode(built), der);
    SignedCertRevList copy;
    copy = built;
    EXPECT_EQ(encode(copy), der);
    // The copy must not be marked as holding a kept encoding, since its source had none.
    EXPECT_FALSE(copy.getFlags() & ASN_FLAG_CONST);
}

}  // namespace
