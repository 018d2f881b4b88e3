// QC statements: a qcStatements extension made with openssl (asn1parse
// -genconf for the DER, req -x509 -addext for the certificate) read with the
// values given and written back byte for byte; the query rules and their edge
// cases; the builder of the semantics-identifier statement; the currency table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asnoids.h"
#include "qcstmt.h"
#include "x509q_util.h"

using x509q::der;
using x509q::hex;
using x509q::readDer;
using x509q::toHex;

namespace {

// SEQUENCE OF OBJECT IDENTIFIER.
std::vector<char> oidSeq(std::initializer_list<const char*> oids)
{
    // The list is built with the library's own classes: AddNewTail returns the new element, and
    // assigning dotted text to it sets the identifier.
    ASNsequenceList<ASNobjectId> list(0x30);
    for (const char* o : oids)
        *list.AddNewTail() = o;
    return der(list);
}

// Appends a statement; `info` is its statementInfo DER, empty for none.
void addStmt(QcStatements& qcs, const char* oid, const std::vector<char>& info)
{
    // AddNewTail returns the element inside the list, so the assignments below change the list
    // directly.
    QcStatement* s = qcs.AddNewTail();
    s->statementId = oid;
    if (!info.empty()) {
        // ASSERT returns from the function it stands in, which is why this helper returns void.
        // After a failure the calling test goes on, with a statement whose presence flag is not
        // set.
        ASSERT_EQ(s->statementInfo.readFromVector(info, 0), static_cast<long>(info.size()));
        // The flag belongs to the statement and not to statementInfo, so it is set by hand once
        // the info has been read.
        s->statementInfoPresent = 1;
    }
}

// A QcStatements written and read back, so that the tests look at read data.
void reread(const QcStatements& in, QcStatements& out)
{
    // The built list goes through its encoding into out, so the queries under test work on decoded
    // objects. Callers pass a fresh out for each case.
    const std::vector<char> d = der(in);
    ASSERT_EQ(readDer(out, d), static_cast<long>(d.size()));
    EXPECT_EQ(der(out), d);
}

// In each section the names left of the equals sign are mere labels; the order of the lines gives
// the order of the elements. The limit is 25000 with exponent -2, which is 25000 * 10^-2 = 250
// EUR. IMPLICIT:6 gives the registration authority the tag of a URI GeneralName.
// CertificateFromOpenssl repeats these values, so both must change together.
const char* const kQcConf =
    "asn1=SEQUENCE:qcs\n"
    "[qcs]\n"
    "s1=SEQUENCE:compliance\ns2=SEQUENCE:sscd\ns3=SEQUENCE:qctype\ns4=SEQUENCE:limit\ns5=SEQUENCE:retention\n"
    "s6=SEQUENCE:pds\ns7=SEQUENCE:cc\ns8=SEQUENCE:qscd\ns9=SEQUENCE:ident\ns10=SEQUENCE:psd2\n"
    "s11=SEQUENCE:sem\ns12=SEQUENCE:sigtype\n"
    "[compliance]\nid=OID:0.4.0.1862.1.1\n"
    "[sscd]\nid=OID:0.4.0.1862.1.4\n"
    "[qctype]\nid=OID:0.4.0.1862.1.6\ninfo=SEQUENCE:qctypes\n"
    "[qctypes]\nt=OID:0.4.0.1862.1.6.2\n"
    "[limit]\nid=OID:0.4.0.1862.1.2\ninfo=SEQUENCE:money\n"
    "[money]\ncur=PRINTABLESTRING:EUR\namount=INTEGER:25000\nexp=INTEGER:-2\n"
    "[retention]\nid=OID:0.4.0.1862.1.3\ninfo=INTEGER:15\n"
    "[pds]\nid=OID:0.4.0.1862.1.5\ninfo=SEQUENCE:pdslist\n"
    "[pdslist]\nl1=SEQUENCE:pds1\nl2=SEQUENCE:pds2\n"
    "[pds1]\nurl=IA5STRING:https://qc.example.test/pds-en\nlang=PRINTABLESTRING:en\n"
    "[pds2]\nurl=IA5STRING:https://qc.example.test/pds-pl\nlang=PRINTABLESTRING:pl\n"
    "[cc]\nid=OID:0.4.0.1862.1.7\ninfo=SEQUENCE:cclist\n"
    "[cclist]\nc1=PRINTABLESTRING:PL\nc2=PRINTABLESTRING:DE\n"
    "[qscd]\nid=OID:0.4.0.1862.1.9\ninfo=SEQUENCE:qscdlist\n"
    "[qscdlist]\nc1=PRINTABLESTRING:FR\n"
    "[ident]\nid=OID:0.4.0.1862.1.8\ninfo=OID:0.4.0.1862.1.8.3\n"
    "[psd2]\nid=OID:0.4.0.19495.2\ninfo=SEQUENCE:psd2info\n"
    "[psd2info]\nroles=SEQUENCE:roles\nname=UTF8String:Komisja Nadzoru Finansowego\nncaid=UTF8String:PL-KNF\n"
    "[roles]\nr1=SEQUENCE:role1\nr2=SEQUENCE:role2\n"
    "[role1]\noid=OID:0.4.0.19495.1.1\nname=UTF8String:PSP_AS\n"
    "[role2]\noid=OID:0.4.0.19495.1.3\nname=UTF8String:PSP_AI\n"
    "[sem]\nid=OID:1.3.6.1.5.5.7.11.2\ninfo=SEQUENCE:seminfo\n"
    "[seminfo]\nsid=OID:0.4.0.194121.1.2\nras=SEQUENCE:ras\n"
    "[ras]\nuri=IMPLICIT:6,IA5STRING:https://ra.example.test\n"
    "[sigtype]\nid=OID:1.2.616.1.101.3.1.1.2\ninfo=ENUMERATED:2\n";

// Both overloads take the length from the object, so the text need not end in NUL. For ASNany the
// length is that of the body, without the tag and length octets.
std::string text(const ASNoctstr& s) { return std::string(s.getMemory(), s.getContentsLength()); }
std::string text(const ASNany& a) { return std::string(a.getMemory(), a.lenOfBody()); }

TEST(X509qQcStatements, CertificateFromOpenssl)
{
    x509q::TempDir dir;
    const std::vector<char> value = x509q::genDer(dir, kQcConf);
    ASSERT_FALSE(value.empty()) << dir.log();
    // The DER: form makes openssl put the given octets into the extension as they are, without
    // building the value itself.
    ASSERT_TRUE(x509q::makeCert(dir, {"1.3.6.1.5.5.7.1.3=DER:" + x509q::hexNoSpace(value)})) << dir.log();
    const std::vector<char> ext = x509q::certExtension(dir.file("cert.pem"), "1.3.6.1.5.5.7.1.3");
    // This checks the fixture before the library: if the certificate did not carry the generated
    // octets, the failures below would point at the wrong place.
    ASSERT_EQ(toHex(ext), toHex(value));

    QcStatements qcs;
    ASSERT_EQ(readDer(qcs, ext), static_cast<long>(ext.size()));
    EXPECT_EQ(der(qcs), ext);
    ASSERT_EQ(qcs.GetCount(), 12);
    EXPECT_EQ(qcs.isQualified(), 1);
    EXPECT_EQ(qcs.isSSCD(), 1);
    // The result is the last arc of the type identifier: 0.4.0.1862.1.6.2 gives 2.
    EXPECT_EQ(qcs.getETSICertificateType(), 2);

    MonetaryValue mv;
    // This query and the similar ones below return 1 when the statement was found and decoded, 2
    // when it is missing and -1 when it does not decode.
    ASSERT_EQ(qcs.getMonetaryValue(mv), 1);
    // 0x13 is PrintableString, the alphabetic form of the currency. The numeric form is an INTEGER
    // and is tried in DecodedValues.
    EXPECT_EQ(mv.currency.tag, 0x13);
    EXPECT_EQ(text(mv.currency), "EUR");
    EXPECT_EQ(static_cast<unsigned long long>(mv.amount), 25000ULL);
    // An INTEGER is in two's complement, so -2 takes the single octet FE.
    EXPECT_EQ(toHex(der(mv.exponent)), "02 01 FE");
    EXPECT_EQ(getCurrencyNumId(text(mv.currency).c_str()), 978);

    ASNinteger years(0);
    ASSERT_EQ(qcs.getRetentionPeriod(years), 1);
    EXPECT_EQ(static_cast<unsigned long long>(years), 15ULL);

    ASNsequenceList<CountryName> countries(0x30);
    ASSERT_EQ(qcs.getQualifiedCountriesOfCertificate(countries), 1);
    ASSERT_EQ(countries.GetCount(), 2);
    EXPECT_EQ(text(countries.GetAt(countries.GetHeadPosition())->printable), "PL");
    ASNsequenceList<CountryName> qscd(0x30);
    // Two statements carry country lists. PL and DE stand in one and FR in the other, so a query
    // that took the wrong statement would fail.
    ASSERT_EQ(qcs.getQualifiedCountriesOfSSCD(qscd), 1);
    ASSERT_EQ(qscd.GetCount(), 1);
    EXPECT_EQ(text(qscd.GetAt(qscd.GetHeadPosition())->printable), "FR");

    // The variable starts with a value other than the expected one, so the check below shows that
    // the query wrote to it.
    QcStatements::eIDASIdentificationMethod method = QcStatements::eIDAS1_AB;
    EXPECT_EQ(qcs.getIdentMethod(method), 1);
    EXPECT_EQ(method, QcStatements::eIDAS2_ACD);

    PSD2QcType psd2;
    ASSERT_EQ(qcs.getPSD2QcType(psd2), 1);
    ASSERT_EQ(psd2.rolesOfPSP.GetCount(), 2);
    __ListPosition* rp = psd2.rolesOfPSP.GetHeadPosition();
    // GetNext returns the element at the position and moves the position on, so the order of these
    // two calls decides which role is which.
    const PSD2QcType::RoleOfPSP* r1 = psd2.rolesOfPSP.GetNext(rp);
    const PSD2QcType::RoleOfPSP* r2 = psd2.rolesOfPSP.GetNext(rp);
    EXPECT_TRUE(r1->roleOfPspOid == OID_QC_STATEMENT_PSD2_ROLE_PSP_AS);
    EXPECT_EQ(text(r1->roleOfPspName), "PSP_AS");
    EXPECT_TRUE(r2->roleOfPspOid == OID_QC_STATEMENT_PSD2_ROLE_PSP_AI);
    EXPECT_EQ(text(psd2.nCAName), "Komisja Nadzoru Finansowego");
    EXPECT_EQ(text(psd2.nCAId), "PL-KNF");

    SemanticsInformation sem;
    ASSERT_EQ(qcs.getLegalOrNaturalPersonStatement(sem), 1);
    EXPECT_TRUE(sem.semanticsIdentifierPresent);
    // The configuration gives 0.4.0.194121.1.2, the legal person; the natural person ends in 1.1.
    EXPECT_TRUE(sem.semanticsIdentifier == OID_QC_STATEMENT_LEGAL_PERSON);
    ASSERT_TRUE(sem.nameRegistrationAuthoritiesPresent);
    ASSERT_EQ(sem.nameRegistrationAuthorities.GetCount(), 1);
    EXPECT_EQ(sem.nameRegistrationAuthorities.GetAt(sem.nameRegistrationAuthorities.GetHeadPosition())->toSimpleString(),
              "https://ra.example.test");

    SubjectSignatureType role = SubjectSignatureNone;
    EXPECT_EQ(qcs.getRole(role), 1);
    // The statement holds ENUMERATED 2, which maps to the representative.
    EXPECT_EQ(role, SubjectSignatureRepresentative);

    // The PDS locations keep their own string types.
    ASNsequenceList<PDSLocation> pds(0x30);
    // The test finds this statement by walking the list. GetNext advances p and leaves it null
    // after the last element, which ends the loop.
    for (__ListPosition* p = qcs.GetHeadPosition(); p != nullptr;) {
        const QcStatement* s = qcs.GetNext(p);
        if (s->statementId == OID_QC_STATEMENT_QC_PSD) {
            // The operator decodes the untyped statementInfo into the typed list and returns 1 on
            // success.
            ASSERT_EQ(pds << s->statementInfo, 1);
        }
    }
    // The count also shows that the loop met the statement, since pds would otherwise still be
    // empty.
    ASSERT_EQ(pds.GetCount(), 2);
    const PDSLocation* loc = pds.GetAt(pds.GetHeadPosition());
    // 0x16 is IA5String, the type given for the address; the language is a PrintableString.
    EXPECT_EQ(loc->url.tag, 0x16);
    EXPECT_EQ(text(loc->url), "https://qc.example.test/pds-en");
    EXPECT_EQ(text(loc->language), "en");

    // A copy writes the same octets.
    QcStatements copy;
    copy = qcs;
    EXPECT_EQ(der(copy), ext);
}

TEST(X509qQcStatements, CertificateType)
{
    const char* const type = "0.4.0.1862.1.6";
    const char* const esign = "0.4.0.1862.1.6.1";
    const char* const eseal = "0.4.0.1862.1.6.2";
    const char* const web = "0.4.0.1862.1.6.3";
    struct Case {
        const char* name;
        std::vector<std::vector<char>> infos;  // one QcType statement each; empty: no info
        // The number is the last arc of the type, or 0 when no statement names exactly one known
        // type. Statements that cannot be used are skipped and not treated as errors: {eseal,
        // esign} followed by {web} gives 3, and a statement without info followed by eseal gives
        // 2.
        int expected;
    } cases[] = {
        {"esign", {oidSeq({esign})}, 1},
        {"web", {oidSeq({web})}, 3},
        {"two types", {oidSeq({eseal, esign})}, 0},
        {"two types, then one", {oidSeq({eseal, esign}), oidSeq({web})}, 3},
        {"no info, then eseal", {{}, oidSeq({eseal})}, 2},
        {"unknown type, then esign", {oidSeq({"0.4.0.1862.1.6.9"}), oidSeq({esign})}, 1},
        {"not a sequence of identifiers", {hex("02 01 01"), oidSeq({eseal})}, 2},
        {"empty sequence", {hex("30 00")}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        QcStatements built;
        // An unrelated statement comes first, so the query has to compare identifiers and cannot
        // just take the head of the list.
        addStmt(built, "0.4.0.1862.1.1", {});
        for (const auto& info : c.infos)
            addStmt(built, type, info);
        QcStatements qcs;
        reread(built, qcs);
        EXPECT_EQ(qcs.getETSICertificateType(), c.expected) << c.name;
    }
}

TEST(X509qQcStatements, Role)
{
    const char* const sig = "1.2.616.1.101.3.1.1.2";
    struct Case {
        const char* name;
        std::vector<std::vector<char>> infos;
        // Results are 1 or -1. Unlike the other queries, a missing statement is a success here,
        // with the role None. The enumerated value must lie in the known range and take one octet,
        // so 0A 02 00 01 is an error although its value is 1.
        int expected;
        SubjectSignatureType role;
    } cases[] = {
        {"own behalf", {hex("0A 01 01")}, 1, SubjectSignatureOwnBehalf},
        {"public authority", {hex("0A 01 04")}, 1, SubjectSignaturePublicAuthority},
        {"five", {hex("0A 01 05")}, -1, SubjectSignatureNone},
        {"zero", {hex("0A 01 00")}, -1, SubjectSignatureNone},
        {"two octets", {hex("0A 02 00 01")}, -1, SubjectSignatureNone},
        // Longer than any integer type: an error, not an exception.
        {"nine octets", {hex("0A 09 01 00 00 00 00 00 00 00 01")}, -1, SubjectSignatureNone},
        {"no info, then three", {{}, hex("0A 01 03")}, 1, SubjectSignatureOrganMember},
        {"not an ENUMERATED", {hex("04 01 01")}, -1, SubjectSignatureNone},
        {"no statement", {}, 1, SubjectSignatureNone},
    };
    for (const Case& c : cases) {
        QcStatements built;
        for (const auto& info : c.infos)
            addStmt(built, sig, info);
        QcStatements qcs;
        reread(built, qcs);
        // The start value is a real role, so the rows that expect None show that getRole resets
        // its output on errors too.
        SubjectSignatureType role = SubjectSignatureOwnBehalf;
        int r = 0;
        // The assignment is inside the macro, so r keeps 0, which no row expects, if the call
        // throws.
        EXPECT_NO_THROW(r = qcs.getRole(role)) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(role, c.role) << c.name;
    }
}

TEST(X509qQcStatements, DecodedValues)
{
    const char* const retention = "0.4.0.1862.1.3";
    const char* const limit = "0.4.0.1862.1.2";
    const char* const ident = "0.4.0.1862.1.8";
    // The limits are those of 64-bit integers. 02 09 00 and eight FF octets is 2^64 - 1 and
    // passes, since the leading 00 is just the sign; 02 09 01 and eight zeros is 2^64 and fails.
    // The exponent is signed: 80 and seven zeros is -2^63 and passes, while one more octet fails.
    // Amounts and periods must not be negative. The numeric currency 03 D2 is 978.
    struct Case {
        const char* name;
        const char* oid;
        std::vector<char> info;  // empty: no statementInfo
        int expected;
    } cases[] = {
        {"retention", retention, hex("02 01 0A"), 1},
        {"retention without info", retention, {}, -1},
        {"retention not an INTEGER", retention, hex("04 01 0A"), -1},
        {"retention beyond 64 bits", retention, hex("02 09 01 00 00 00 00 00 00 00 00"), -1},
        {"retention negative", retention, hex("02 01 FF"), -1},
        {"retention of 64 bits", retention, hex("02 09 00 FF FF FF FF FF FF FF FF"), 1},
        {"limit numeric currency", limit, hex("30 0A 02 02 03 D2 02 01 64 02 01 00"), 1},
        {"limit amount beyond 64 bits", limit, hex("30 13 13 03 45 55 52 02 09 01 00 00 00 00 00 00 00 00 02 01 00"), -1},
        {"limit amount negative", limit, hex("30 0B 13 03 45 55 52 02 01 80 02 01 00"), -1},
        {"limit exponent beyond 64 bits",
         limit, hex("30 13 13 03 45 55 52 02 01 01 02 09 80 00 00 00 00 00 00 00 00"), -1},
        {"limit exponent of 64 bits", limit, hex("30 12 13 03 45 55 52 02 01 01 02 08 80 00 00 00 00 00 00 00"), 1},
        {"limit without exponent", limit, hex("30 08 13 03 45 55 52 02 01 01"), -1},
        {"ident unknown method", ident, hex("06 07 04 00 8E 46 01 08 05"), -1},
        {"ident without info", ident, {}, -1},
        {"ident first method", ident, hex("06 07 04 00 8E 46 01 08 01"), 1},
    };
    for (const Case& c : cases) {
        QcStatements built;
        addStmt(built, c.oid, c.info);
        QcStatements qcs;
        reread(built, qcs);
        // No query is expected to return 99, so the value cannot pass for a result if the call
        // throws.
        int r = 99;
        // The table holds identifiers as text, so strcmp on the text picks the query that belongs
        // to the row.
        if (std::strcmp(c.oid, retention) == 0) {
            ASNinteger years(0);
            EXPECT_NO_THROW(r = qcs.getRetentionPeriod(years)) << c.name;
        } else if (std::strcmp(c.oid, limit) == 0) {
            MonetaryValue mv;
            EXPECT_NO_THROW(r = qcs.getMonetaryValue(mv)) << c.name;
        } else {
            // The start value differs from the method expected on success. The output is compared
            // after a result of 1 only, as a failed row promises nothing about it.
            QcStatements::eIDASIdentificationMethod m = QcStatements::eIDAS2_B;
            r = qcs.getIdentMethod(m);
            if (r == 1) {
                EXPECT_EQ(m, QcStatements::eIDAS1_AB) << c.name;
            }
        }
        EXPECT_EQ(r, c.expected) << c.name;
    }

    // Missing statements.
    QcStatements none;
    ASNinteger years(0);
    MonetaryValue mv;
    PSD2QcType psd2;
    SemanticsInformation sem;
    ASNsequenceList<CountryName> countries(0x30);
    QcStatements::eIDASIdentificationMethod m;
    // An absent statement gives 2, which callers can tell from -1 for one that is there but does
    // not decode.
    EXPECT_EQ(none.getRetentionPeriod(years), 2);
    EXPECT_EQ(none.getMonetaryValue(mv), 2);
    EXPECT_EQ(none.getPSD2QcType(psd2), 2);
    EXPECT_EQ(none.getQualifiedCountriesOfCertificate(countries), 2);
    EXPECT_EQ(none.getQualifiedCountriesOfSSCD(countries), 2);
    EXPECT_EQ(none.getLegalOrNaturalPersonStatement(sem), 2);
    EXPECT_EQ(none.getIdentMethod(m), 2);
    // The two yes-or-no queries have no separate code for a missing statement; they return 0.
    EXPECT_EQ(none.isQualified(), 0);
    EXPECT_EQ(none.isSSCD(), 0);

    // The semantics statement without info, or with info that does not decode.
    QcStatements bare;
    addStmt(bare, "1.3.6.1.5.5.7.11.2", {});
    // Missing info gives 2 here, the same as a missing statement, whereas the retention and
    // identification queries return -1 for it.
    EXPECT_EQ(bare.getLegalOrNaturalPersonStatement(sem), 2);
    QcStatements bad;
    // The info is a SEQUENCE with an INTEGER, which is neither an identifier nor a list of names.
    addStmt(bad, "1.3.6.1.5.5.7.11.2", hex("30 03 02 01 01"));
    EXPECT_EQ(bad.getLegalOrNaturalPersonStatement(sem), -1);
}

TEST(X509qQcStatements, AddLegalOrNaturalPersonStatement)
{
    QcStatements qcs;
    // true selects the legal person identifier, ending in 1.2, and false the natural person,
    // ending in 1.1. A null list means no registration authorities.
    qcs.addLegalOrNaturalPersonStatement(true, nullptr);
    ASSERT_EQ(qcs.GetCount(), 1);
    const QcStatement* s = qcs.GetAt(qcs.GetHeadPosition());
    EXPECT_TRUE(s->statementId == OID_QC_PKIX_QC_SYNTAX_V2);
    // The length 15 hex is 21: ten octets of statement identifier and eleven of info. The octets
    // 8B EC 49 are the arc 194121 in base 128: 11 * 16384 + 108 * 128 + 73.
    EXPECT_EQ(toHex(der(*s)), "30 15 06 08 2B 06 01 05 05 07 0B 02 30 09 06 07 04 00 8B EC 49 01 02");

    ASNsequenceList<GeneralName> empty(0x30);
    QcStatements natural;
    // An empty list must act like a null one and leave the component out, since an empty SEQUENCE
    // of authorities is not allowed by its syntax.
    natural.addLegalOrNaturalPersonStatement(false, &empty);
    EXPECT_EQ(toHex(der(natural.GetAt(natural.GetHeadPosition())->statementInfo)), "30 09 06 07 04 00 8B EC 49 01 01");

    ASNsequenceList<GeneralName> ras(0x30);
    ras.AddNewTail()->build(GeneralName::uniformResourceIdentifier, "https://a.test", -1);
    ras.AddNewTail()->build(GeneralName::dNSName, "b.test", -1);
    QcStatements two;
    two.addLegalOrNaturalPersonStatement(false, &ras);
    const std::vector<char> info = der(two.GetAt(two.GetHeadPosition())->statementInfo);
    // The names take 16 and 8 octets, which makes 24 or 18 hex. With their header and the nine
    // octets of the identifier the contents are 35, or 23 hex.
    EXPECT_EQ(toHex(info),
              "30 23 06 07 04 00 8B EC 49 01 01 30 18 86 0E 68 74 74 70 73 3A 2F 2F 61 2E 74 65 73 74 82 06 62 2E 74 65 "
              "73 74");
    SemanticsInformation sem;
    // The query reads what the builder made, so the two must agree on the identifier of the
    // statement and on the form of its info.
    ASSERT_EQ(two.getLegalOrNaturalPersonStatement(sem), 1);
    ASSERT_EQ(sem.nameRegistrationAuthorities.GetCount(), 2);
    EXPECT_EQ(sem.nameRegistrationAuthorities.GetAt(sem.nameRegistrationAuthorities.GetHeadPosition())->toSimpleString(),
              "https://a.test");
}

TEST(X509qQcStatements, SemanticsInformationForms)
{
    struct Case {
        const char* name;
        const char* input;
        // The octets read, header included, or 0 for a refusal. Both components are optional but
        // at least one must be there, so 30 00 is refused, and so is either component given twice.
        long expected;
        // These columns are compared for accepted rows only; in refused rows they have no effect.
        bool id, names;
    } cases[] = {
        {"identifier only", "30 09 06 07 04 00 8B EC 49 01 01", 11, true, false},
        {"names only", "30 06 30 04 82 02 61 62", 8, false, true},
        {"both", "30 0F 06 07 04 00 8B EC 49 01 02 30 04 82 02 61 62", 17, true, true},
        {"empty", "30 00", 0, false, false},
        {"names twice", "30 0C 30 04 82 02 61 62 30 04 82 02 61 62", 0, false, true},
        {"identifier twice", "30 12 06 07 04 00 8B EC 49 01 01 06 07 04 00 8B EC 49 01 01", 0, true, false},
        {"neither", "30 03 02 01 01", 0, false, false},
    };
    for (const Case& c : cases) {
        SemanticsInformation s;
        const std::vector<char> in = hex(c.input);
        const long r = readDer(s, in);
        EXPECT_EQ(r > 0 ? r : 0, c.expected) << c.name;
        if (r <= 0)
            continue;
        EXPECT_EQ(s.semanticsIdentifierPresent, c.id) << c.name;
        EXPECT_EQ(s.nameRegistrationAuthoritiesPresent, c.names) << c.name;
        EXPECT_EQ(der(s), in) << c.name;
        SemanticsInformation copy;
        copy = s;
        EXPECT_EQ(der(copy), in) << c.name;
    }
}

TEST(X509qQcStatements, StatementReading)
{
    struct Case {
        const char* name;
        const char* input;
        // The total includes the two header octets: with info it is 2 + 8 + 3 = 13. The identifier
        // is mandatory and at most one info may follow.
        long expected;
        int infoPresent;
    } cases[] = {
        {"identifier only", "30 08 06 06 04 00 8E 46 01 01", 10, 0},
        {"with info", "30 0B 06 06 04 00 8E 46 01 03 02 01 0A", 13, 1},
        {"two infos", "30 0E 06 06 04 00 8E 46 01 03 02 01 0A 02 01 0A", 0, 1},
        {"empty", "30 00", 0, 0},
        {"no identifier", "30 03 02 01 0A", 0, 0},
    };
    for (const Case& c : cases) {
        QcStatement s;
        const std::vector<char> in = hex(c.input);
        const long r = readDer(s, in);
        // Negative results are folded into 0, so the table need not tell the kinds of refusal
        // apart.
        EXPECT_EQ(r > 0 ? r : 0, c.expected) << c.name;
        if (r > 0) {
            EXPECT_EQ(s.statementInfoPresent, c.infoPresent) << c.name;
            EXPECT_EQ(der(s), in) << c.name;
        }
    }
}

TEST(X509qCurrency, Lookups)
{
    // Codes are looked up without regard to case, and must match in full: two or four letters find
    // nothing.
    EXPECT_EQ(getCurrencyNumId("pln"), 985);
    EXPECT_EQ(getCurrencyNumId("PLN"), 985);
    EXPECT_EQ(getCurrencyNumId("eUr"), 978);
    // XAF stands in several rows with different numbers. A lookup by code gives the first of them,
    // 616.
    EXPECT_EQ(getCurrencyNumId("XAF"), 616);
    EXPECT_EQ(getCurrencyNumId("xof"), 630);
    EXPECT_EQ(getCurrencyNumId("XPF"), 679);
    EXPECT_EQ(getCurrencyNumId("PL"), -1);
    EXPECT_EQ(getCurrencyNumId("PLNX"), -1);
    EXPECT_EQ(getCurrencyNumId(nullptr), -1);
    EXPECT_EQ(getCurrencyTxtId(840), nullptr);
    EXPECT_STREQ(getCurrencyTxtId(787), "USD");
    EXPECT_STREQ(getCurrencyTxtId(683), "XAF");
    // A number picks its own row, so 683 and 642 give different country names under the same kind
    // of currency, while the code "xaf" gives the first row, Czad.
    EXPECT_STREQ(getCurrencyName(683), "frankCFA - Republika Środkowej Afryki");
    EXPECT_STREQ(getCurrencyName(642), "frankCFA kameruński");
    EXPECT_STREQ(getCurrencyName("xaf"), "frankCFA - Czad");
    EXPECT_STREQ(getCurrencyName("pln"), "złoty polski");
    EXPECT_STREQ(getCurrencyName("ZAR"), "rand - Republika Południowej Afryki");
    EXPECT_STREQ(getCurrencyName("XDR"), "SDR MFW");
    EXPECT_EQ(getCurrencyName("QQQ"), nullptr);
    // The cast selects the overload that takes a code, as opposed to the one that takes a number.
    EXPECT_EQ(getCurrencyName(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(getCurrencyName(1), nullptr);

    EXPECT_STREQ(getCurrencyTxtIdByPos(0), "PLN");
    // The table has 157 rows, so 156 is the last valid position. A change in the number of rows
    // must be followed here and in the two loops below.
    EXPECT_STREQ(getCurrencyTxtIdByPos(156), "ZWD");
    EXPECT_EQ(getCurrencyNumIdByPos(156), 809);
    EXPECT_STREQ(getCurrencyNameByPos(1), "euro");
    // The values lie just past the end, just before the start and far outside on both sides. Text
    // lookups answer with null and the number lookup with -1.
    for (int pos : {157, -1, -1000, 100000}) {
        EXPECT_EQ(getCurrencyNameByPos(pos), nullptr) << pos;
        EXPECT_EQ(getCurrencyTxtIdByPos(pos), nullptr) << pos;
        EXPECT_EQ(getCurrencyNumIdByPos(pos), -1) << pos;
    }
    // Every row: a three-letter code and a name; the code and the number lead
    // back to the first row that has them.
    for (int pos = 0; pos < 157; ++pos) {
        const char* code = getCurrencyTxtIdByPos(pos);
        ASSERT_EQ(std::strlen(code), 3u) << pos;
        ASSERT_NE(getCurrencyNameByPos(pos), nullptr) << pos;
        // Walking back over equal codes finds the first row of a run. This relies on rows with the
        // same code being adjacent; a code repeated elsewhere in the table would make the check
        // below fail unless the numbers agree.
        int first = pos;
        while (first > 0 && std::strcmp(getCurrencyTxtIdByPos(first - 1), code) == 0)
            --first;
        EXPECT_EQ(getCurrencyNumId(code), getCurrencyNumIdByPos(first)) << pos;
        // Rows that share a number must also share a name for this to hold, because the lookup by
        // number gives one answer for them.
        EXPECT_STREQ(getCurrencyName(getCurrencyNumIdByPos(pos)), getCurrencyNameByPos(pos)) << pos;
    }
}

}  // namespace
