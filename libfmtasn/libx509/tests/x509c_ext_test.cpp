// Certificate extensions: the generic Extension and the lookups, and the
// BasicConstraints, PrivateKeyUsagePeriod and AuthorityKeyIdentifier values,
// cross-checked with libcrypto's encoders and decoders in both directions.
#include <gtest/gtest.h>

#include <cstdio>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "x509c_util.h"
#include "x509ext.h"

using x509c::der;
using x509c::hexBytes;
using x509c::readInto;
using x509c::toHex;

namespace {

// One row of a read table: the input as spaced hex, whether the read must succeed, and the DER
// expected back. For a row with ok false, written is ignored, so those rows leave it empty.
struct ReadCase {
    const char* name;
    const char* input;
    bool ok;
    // DER written back after a successful read (empty: the input itself).
    const char* written;
};

// Drives one table for any type T that readInto, der and getLength accept. Each row is read, then
// encoded again and compared as hex, so a failure prints both encodings. The ASSERT inside returns
// from this function only: the remaining rows are skipped, but the calling test goes on.
template <class T>
void runReadCases(const ReadCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const ReadCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new object per row, so nothing left by an earlier row, least of all by a failed read,
        // can influence this one.
        T v;
        const std::vector<char> in = hexBytes(c.input);
        const long r = readInto(v, in);
        if (!c.ok) {
            // Zero and negative results both count as a rejection; the state of v after a failed
            // read is not checked.
            EXPECT_LE(r, 0);
            continue;
        }
        // A successful read returns the number of octets consumed, and that must be the whole
        // input, outer tag and length included.
        ASSERT_EQ(r, static_cast<long>(in.size()));
        const std::vector<char> expect = c.written[0] ? hexBytes(c.written) : in;
        EXPECT_EQ(toHex(der(v)), toHex(expect));
        // getLength counts the complete encoding that would be written, not the one that was read.
        // For the explicit FALSE extension 14 octets go in, but the expected length is 11, because
        // the three octets of the BOOLEAN are dropped.
        EXPECT_EQ(v.getLength(), static_cast<long>(expect.size()));
    }
}

// Pins the accepted shape of an extension: identifier, optional universal BOOLEAN, then a
// universal OCTET STRING as the last element. DER leaves out a field that holds its default value,
// so an explicit FALSE is accepted on input but not written back: the outer length falls from 0C
// to 09.
TEST(X509cExtension, ReadAndWriteForms)
{
    static const ReadCase cases[] = {
        {"explicit FALSE is dropped", "300C 0603551D13 010100 04023000", true, "3009 0603551D13 04023000"},
        {"critical TRUE kept", "300C 0603551D13 0101FF 04023000", true, ""},
        {"no critical field", "3009 0603551D13 04023000", true, ""},
        {"no value", "3008 0603551D13 0101FF", false, ""},
        {"only the identifier", "3005 0603551D13", false, ""},
        {"element after the value", "300C 0603551D13 04023000 0500", false, ""},
        {"critical after the value", "300C 0603551D13 04023000 0101FF", false, ""},
        {"context-tagged criticality", "300C 0603551D13 8101FF 04023000", false, ""},
        {"value not an OCTET STRING", "3008 0603551D13 020100", false, ""},
        {"context-tagged value", "3009 0603551D13 84023000", false, ""},
    };
    runReadCases<Extension>(cases, sizeof cases / sizeof cases[0]);
}

// Equality goes by the value of the criticality, not by whether the field stood in the input. Here
// a had an explicit FALSE and b had no field, yet they are equal, while c differs from a only by
// TRUE. Assignment has to carry that TRUE along, which both the comparison and the encoding of d
// confirm.
TEST(X509cExtension, ExplicitFalseEqualsAbsent)
{
    Extension a, b;
    ASSERT_GT(readInto(a, hexBytes("300C 0603551D13 010100 04023000")), 0);
    ASSERT_GT(readInto(b, hexBytes("3009 0603551D13 04023000")), 0);
    EXPECT_TRUE(a.isDefault_Critical());
    EXPECT_TRUE(a == b);
    Extension c;
    ASSERT_GT(readInto(c, hexBytes("300C 0603551D13 0101FF 04023000")), 0);
    EXPECT_FALSE(c.isDefault_Critical());
    EXPECT_FALSE(a == c);
    Extension d;
    d = c;
    EXPECT_TRUE(d == c);
    EXPECT_EQ(toHex(der(d)), toHex(der(c)));
}

// A fresh extension given only its identifier and value is written without
// the criticality field, as one read without it; clean() agrees.
TEST(X509cExtension, FreshExtensionIsNotCritical)
{
    Extension e;
    EXPECT_TRUE(e.isDefault_Critical());
    // The two members are filled by reading their own DER directly, so no read of the whole
    // extension runs that could set the criticality. The result depends on what the constructor
    // left there.
    ASSERT_GT(readInto(e.extnID, hexBytes("0603551D13")), 0);
    ASSERT_GT(readInto(e.extnValue, hexBytes("04023000")), 0);
    EXPECT_EQ(toHex(der(e)), toHex(hexBytes("3009 0603551D13 04023000")));
    Extension absent;
    ASSERT_GT(readInto(absent, hexBytes("3009 0603551D13 04023000")), 0);
    EXPECT_TRUE(e == absent);
    Extension critical;
    ASSERT_GT(readInto(critical, hexBytes("300C 0603551D13 0101FF 04023000")), 0);
    // The object was read as critical just before, so this shows that clean() puts the default
    // back and does not merely leave a fresh value alone.
    critical.clean();
    EXPECT_TRUE(critical.isDefault_Critical());
}

// Checks which element a lookup returns and what gives null: an identifier not in the list, text
// that is no identifier, null text and an empty list.
TEST(X509cExtension, LookupReturnsFirstOccurrence)
{
    // basicConstraints twice (the second critical), then keyUsage.
    const std::vector<char> in = hexBytes(
        "3029"
        "3009 0603551D13 04023000"
        "300F 0603551D13 0101FF 0405 30030101FF"
        "300B 0603551D0F 0404 03020186");
    Extensions list;
    ASSERT_EQ(readInto(list, in), static_cast<long>(in.size()));
    ASSERT_EQ(list.GetCount(), 3);
    Extension* first = list.findExtension("2.5.29.19");
    ASSERT_NE(first, nullptr);
    // Only the second basicConstraints entry is critical, so a non-critical result proves that the
    // first one was returned.
    EXPECT_TRUE(first->isDefault_Critical());
    // The pointers themselves are compared: the member lookup and both static forms must return
    // the same element of the list, not copies of it.
    EXPECT_EQ(first, Extension::findExtension(list, OID_BASIC_CONSTRAINTS));
    EXPECT_EQ(first, Extensions::findExtension(list, OID_BASIC_CONSTRAINTS));
    Extension* ku = list.findExtension(OID_KEY_USAGE);
    ASSERT_NE(ku, nullptr);
    // The four contents octets are 03020186, the encoding wrapped by the OCTET STRING; its own tag
    // and length are not counted.
    EXPECT_EQ(ku->extnValue.getContentsLength(), 4);
    EXPECT_EQ(list.findExtension(OID_AUTHORITY_KEY_IDENTIFIER), nullptr);
    EXPECT_EQ(list.findExtension("not an oid"), nullptr);
    EXPECT_EQ(list.findExtension(static_cast<const char*>(nullptr)), nullptr);
    Extensions empty;
    EXPECT_EQ(empty.findExtension(OID_BASIC_CONSTRAINTS), nullptr);
}

// The lookup by dotted text is answered by the text's content: the same
// buffer holding another identifier, and more identifiers than a thread keeps
// converted, still find the right extension.
TEST(X509cExtension, LookupByTextFollowsTheText)
{
    const std::vector<char> in = hexBytes(
        "3018"
        "3009 0603551D13 04023000"
        "300B 0603551D0F 0404 03020186");
    Extensions list;
    ASSERT_EQ(readInto(list, in), static_cast<long>(in.size()));
    Extension* bc = list.findExtension(OID_BASIC_CONSTRAINTS);
    Extension* ku = list.findExtension(OID_KEY_USAGE);
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(ku, nullptr);
    // The checks below compare pointers, so they can tell the two extensions apart only if these
    // differ.
    ASSERT_NE(bc, ku);
    // One buffer serves every lookup in the loop, so its address stays the same while the text
    // changes. A result remembered by address would be wrong here. The longest text below has 65
    // characters and fits.
    char text[96];
    for (int round = 0; round < 3; ++round) {
        std::snprintf(text, sizeof text, "2.5.29.19");
        EXPECT_EQ(list.findExtension(text), bc);
        std::snprintf(text, sizeof text, "2.5.29.15");
        EXPECT_EQ(list.findExtension(text), ku);
        std::snprintf(text, sizeof text, "2.5.29.1");
        EXPECT_EQ(list.findExtension(text), nullptr);
        std::snprintf(text, sizeof text, "2.5.29.");
        EXPECT_EQ(list.findExtension(text), nullptr);
        // Identifiers of no extension here, a long one among them.
        for (int i = 0; i < 40; ++i) {
            // The numbers run 0 to 39, then 100 to 139, then 200 to 239. No text repeats between
            // rounds, so each one is new to the lookup, and the next round asks for the two
            // present identifiers again after 41 others.
            std::snprintf(text, sizeof text, "1.3.6.1.4.1.32473.%d", round * 100 + i);
            EXPECT_EQ(list.findExtension(text), nullptr);
        }
        std::snprintf(text, sizeof text, "1.3.6.1.4.1.32473.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19");
        EXPECT_EQ(list.findExtension(text), nullptr);
    }
}

// Both fields are optional, but their order is fixed and each may occur once. The reader judges
// structure only: a path length without cA is accepted. The second part reads twice into one
// object to check that the later, empty value leaves nothing of the earlier one.
TEST(X509cBasicConstraints, ReadForms)
{
    static const ReadCase cases[] = {
        {"empty", "3000", true, ""},
        {"cA TRUE, pathLen 0", "3006 0101FF 020100", true, ""},
        {"cA TRUE", "3003 0101FF", true, ""},
        {"only pathLen", "3003 020105", true, ""},
        {"explicit cA FALSE dropped", "3003 010100", true, "3000"},
        {"INTEGER then BOOLEAN", "3006 020100 0101FF", false, ""},
        {"BOOLEAN twice", "3006 0101FF 0101FF", false, ""},
        {"three elements", "3009 0101FF 020100 020101", false, ""},
        {"context tag", "3003 8101FF", false, ""},
        {"OCTET STRING", "3003 040100", false, ""},
    };
    runReadCases<BasicConstraints>(cases, sizeof cases / sizeof cases[0]);

    BasicConstraints bc;
    ASSERT_GT(readInto(bc, hexBytes("3006 0101FF 020103")), 0);
    EXPECT_FALSE(bc.isDefault_cA());
    ASSERT_TRUE(bc.pathLenConstraintPresent);
    EXPECT_EQ(static_cast<unsigned long long>(bc.pathLenConstraint), 3u);
    // Reading again clears what the earlier value held.
    ASSERT_GT(readInto(bc, hexBytes("3000")), 0);
    EXPECT_TRUE(bc.isDefault_cA());
    EXPECT_FALSE(bc.pathLenConstraintPresent);
}

// Runs each value in both directions: libcrypto encodes and our type reads, then our type encodes
// and libcrypto reads. The two encodings must also match octet for octet. The path length 300
// needs two contents octets, and the pair {0, 2} has a path length without cA.
TEST(X509cBasicConstraints, AgreesWithLibcrypto)
{
    struct Case {
        int ca;
        long pathLen;  // -1: absent
    } cases[] = {{0, -1}, {1, -1}, {1, 0}, {1, 7}, {0, 2}, {1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ca) + "/" + std::to_string(c.pathLen));
        BASIC_CONSTRAINTS* o = BASIC_CONSTRAINTS_new();
        // DER writes TRUE as FF, so libcrypto's field gets 0xFF. Our cA is assigned plain 1
        // further down and must still give the same octets.
        o->ca = c.ca ? 0xFF : 0;
        if (c.pathLen >= 0) {
            o->pathlen = ASN1_INTEGER_new();
            ASN1_INTEGER_set(o->pathlen, c.pathLen);
        }
        const std::vector<char> theirs = x509c::i2dVec(o, i2d_BASIC_CONSTRAINTS);
        BASIC_CONSTRAINTS_free(o);

        BasicConstraints ours;
        ASSERT_EQ(readInto(ours, theirs), static_cast<long>(theirs.size()));
        EXPECT_EQ(!ours.isDefault_cA(), c.ca != 0);
        EXPECT_EQ(ours.pathLenConstraintPresent, c.pathLen >= 0);

        BasicConstraints built;
        built.cA = c.ca;
        if (c.pathLen >= 0) {
            // Value and presence flag are separate members and both are set here. For a pathLen of
            // -1 neither is touched, so a fresh object must encode without the field; {0, -1}
            // gives 3000.
            built.pathLenConstraint = static_cast<unsigned long long>(c.pathLen);
            built.pathLenConstraintPresent = true;
        }
        const std::vector<char> mine = der(built);
        EXPECT_EQ(toHex(mine), toHex(theirs));
        // d2i functions advance the pointer they are given, so a separate variable is passed and
        // the vector stays the owner of the octets.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(mine.data());
        BASIC_CONSTRAINTS* back = d2i_BASIC_CONSTRAINTS(nullptr, &p, static_cast<long>(mine.size()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ca != 0, c.ca != 0);
        EXPECT_EQ(back->pathlen != nullptr, c.pathLen >= 0);
        // The line above already reports a mismatch in presence; this guard keeps the test from
        // reading through a null pointer when the field is absent.
        if (back->pathlen != nullptr) {
            EXPECT_EQ(ASN1_INTEGER_get(back->pathlen), c.pathLen);
        }
        BASIC_CONSTRAINTS_free(back);
    }
}

// At least one of the two times must be present, so the empty SEQUENCE is rejected. Reading takes
// [0] and [1] in either order, but writing puts notBefore first, which is why the reversed row
// expects a different encoding from its input.
TEST(X509cPrivateKeyUsagePeriod, ReadForms)
{
    static const ReadCase cases[] = {
        {"empty", "3000", false, ""},
        {"only notAfter", "3011 810F 32303330303130313030303030305A", true, ""},
        {"only notBefore", "3011 800F 32303230303130313030303030305A", true, ""},
        {"both", "3022 800F 32303230303130313030303030305A 810F 32303330303130313030303030305A", true, ""},
        {"both, reversed order",
         "3022 810F 32303330303130313030303030305A 800F 32303230303130313030303030305A", true,
         "3022 800F 32303230303130313030303030305A 810F 32303330303130313030303030305A"},
        {"notBefore twice",
         "3022 800F 32303230303130313030303030305A 800F 32303230303130313030303030305A", false, ""},
        {"untagged GeneralizedTime", "3011 180F 32303230303130313030303030305A", false, ""},
        {"[2]", "3011 820F 32303230303130313030303030305A", false, ""},
        {"not a time", "3004 80023030", false, ""},
        {"third element",
         "3024 800F 32303230303130313030303030305A 810F 32303330303130313030303030305A 0500", false, ""},
    };
    runReadCases<PrivateKeyUsagePeriod>(cases, sizeof cases / sizeof cases[0]);

    PrivateKeyUsagePeriod p;
    ASSERT_GT(readInto(p, hexBytes("3011 810F 32303330303130313030303030305A")), 0);
    EXPECT_FALSE(p.notBeforePresent);
    ASSERT_TRUE(p.notAfterPresent);
    EXPECT_EQ(p.notAfter.year, 2030);
    PrivateKeyUsagePeriod q;
    // Assignment must copy the presence flags along with the times; otherwise q would encode an
    // absent notBefore or lose notAfter.
    q = p;
    EXPECT_EQ(toHex(der(q)), toHex(der(p)));
}

TEST(X509cPrivateKeyUsagePeriod, LibcryptoReadsWhatWeWrite)
{
    PrivateKeyUsagePeriod p;
    // The arguments run from year down to second: 2021, 3, 4, 5, 6, 7 must come out as
    // 20210304050607Z, with single digits padded to two. The two trailing zeros add neither a
    // fraction nor an offset to the text.
    p.notBefore.build(2021, 3, 4, 5, 6, 7, 0, 0);
    p.notBeforePresent = true;
    p.notAfter.build(2031, 12, 31, 23, 59, 59, 0, 0);
    p.notAfterPresent = true;
    const std::vector<char> mine = der(p);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(mine.data());
    PKEY_USAGE_PERIOD* back = d2i_PKEY_USAGE_PERIOD(nullptr, &q, static_cast<long>(mine.size()));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->notBefore, nullptr);
    ASSERT_NE(back->notAfter, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->notBefore->data), back->notBefore->length),
              "20210304050607Z");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->notAfter->data), back->notAfter->length),
              "20311231235959Z");
    // libcrypto encodes what it decoded, and the octets must equal ours, so the tags and lengths
    // are checked as well as the time texts.
    EXPECT_EQ(toHex(x509c::i2dVec(back, i2d_PKEY_USAGE_PERIOD)), toHex(mine));
    PKEY_USAGE_PERIOD_free(back);
}

// The issuer [1] and the serial [2] are accepted only as a pair, in that order, with or without
// the key identifier before them. Unlike the usage period, a wrong order is rejected, not
// rearranged.
TEST(X509cAuthorityKeyIdentifier, ReadForms)
{
    // [1] holds one dNSName "a"; [2] the serial 5.
    static const ReadCase cases[] = {
        {"empty", "3000", true, ""},
        {"[0] alone", "3006 800401020304", true, ""},
        {"[0] [1] [2]", "300E 800401020304 A103820161 820105", true, ""},
        {"[1] [2]", "3008 A103820161 820105", true, ""},
        {"[1] last", "300B 800401020304 A103820161", false, ""},
        {"[2] before [1]", "3008 820105 A103820161", false, ""},
        {"[2] alone", "3003 820105", false, ""},
        {"[0] twice", "300C 800401020304 800401020304", false, ""},
        {"[1] primitive", "3008 8103820161 820105", false, ""},
        {"[3]", "3003 830101", false, ""},
        {"universal OCTET STRING", "3006 040401020304", false, ""},
        {"fourth element", "3010 800401020304 A103820161 820105 8000", false, ""},
    };
    runReadCases<AuthorityKeyIdentifier>(cases, sizeof cases / sizeof cases[0]);

    AuthorityKeyIdentifier a;
    ASSERT_GT(readInto(a, hexBytes("300E 800401020304 A103820161 820105")), 0);
    EXPECT_TRUE(a.keyIdentifierPresent);
    // One flag covers issuer and serial together, matching the rule that neither is accepted
    // alone.
    EXPECT_TRUE(a.issuerAndSerialPresent);
    EXPECT_EQ(a.authorityCertIssuer.GetCount(), 1);
    EXPECT_EQ(static_cast<unsigned long long>(a.authorityCertSerialNumber), 5u);
}

TEST(X509cAuthorityKeyIdentifier, CopyAndCompare)
{
    // Each variant departs from full in one place: keyOnly lacks the pair, otherSerial has 6
    // instead of 5, and otherName has 62 as the last octet of the name instead of 61. An
    // inequality therefore points to the part that was compared.
    AuthorityKeyIdentifier full, keyOnly, otherSerial, otherName;
    ASSERT_GT(readInto(full, hexBytes("300E 800401020304 A103820161 820105")), 0);
    ASSERT_GT(readInto(keyOnly, hexBytes("3006 800401020304")), 0);
    ASSERT_GT(readInto(otherSerial, hexBytes("300E 800401020304 A103820161 820106")), 0);
    ASSERT_GT(readInto(otherName, hexBytes("300E 800401020304 A103820162 820105")), 0);
    EXPECT_TRUE(full == full);
    EXPECT_TRUE(full != keyOnly);
    EXPECT_TRUE(full != otherSerial);
    EXPECT_TRUE(full != otherName);

    AuthorityKeyIdentifier copy;
    copy = full;
    EXPECT_TRUE(copy == full);
    EXPECT_EQ(toHex(der(copy)), toHex(der(full)));
    // A value that had the pair compares equal to one that never had it once
    // it is read without it.
    ASSERT_GT(readInto(copy, hexBytes("3006 800401020304")), 0);
    EXPECT_TRUE(copy == keyOnly);
    EXPECT_EQ(toHex(der(copy)), "3006800401020304");
}

TEST(X509cAuthorityKeyIdentifier, AgreesWithLibcrypto)
{
    // keyIdentifier, a directory-name issuer and a long serial, as libcrypto encodes them.
    AUTHORITY_KEYID* o = AUTHORITY_KEYID_new();
    o->keyid = ASN1_OCTET_STRING_new();
    const unsigned char kid[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    ASN1_OCTET_STRING_set(o->keyid, kid, sizeof kid);
    X509_NAME* nm = X509_NAME_new();
    X509_NAME_add_entry_by_txt(nm, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nm, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Zaufany Wystawca"), -1, -1, 0);
    GENERAL_NAME* gn = GENERAL_NAME_new();
    // The set0 call hands nm to gn, and the push below hands gn to the issuer stack. The single
    // AUTHORITY_KEYID_free then releases them all, so neither may be freed separately.
    GENERAL_NAME_set0_value(gn, GEN_DIRNAME, nm);
    o->issuer = GENERAL_NAMES_new();
    sk_GENERAL_NAME_push(o->issuer, gn);
    BIGNUM* bn = nullptr;
    // BN_hex2bn allocates the number because bn is null. BN_to_ASN1_INTEGER makes its own copy of
    // the value, so bn can be freed right after the conversion.
    BN_hex2bn(&bn, "00F1E2D3C4B5A6978877665544332211");
    o->serial = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    const std::vector<char> theirs = x509c::i2dVec(o, i2d_AUTHORITY_KEYID);
    AUTHORITY_KEYID_free(o);

    AuthorityKeyIdentifier ours;
    ASSERT_EQ(readInto(ours, theirs), static_cast<long>(theirs.size()));
    EXPECT_EQ(ours.keyIdentifier.getContentsLength(), 20);
    ASSERT_EQ(ours.authorityCertIssuer.GetCount(), 1);
    EXPECT_EQ(ours.authorityCertIssuer.GetHeadPosition()->pElement != nullptr, true);
    // The serial has 15 octets, too long for a 64-bit integer, hence the comparison as hex. Its
    // first octet F1 has the top bit set, so DER puts a 00 in front to keep it positive;
    // getHex(true) returns the text without that 00.
    EXPECT_EQ(ours.authorityCertSerialNumber.getHex(true), "F1E2D3C4B5A6978877665544332211");

    // What we write after a copy, libcrypto reads back to the same encoding.
    AuthorityKeyIdentifier copy;
    // Encoding the copy instead of the object that was read shows that assignment carries the key
    // identifier, the directory name and the long serial completely.
    copy = ours;
    const std::vector<char> mine = der(copy);
    EXPECT_EQ(toHex(mine), toHex(theirs));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(mine.data());
    AUTHORITY_KEYID* back = d2i_AUTHORITY_KEYID(nullptr, &p, static_cast<long>(mine.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sk_GENERAL_NAME_num(back->issuer), 1);
    AUTHORITY_KEYID_free(back);
}

}  // namespace
