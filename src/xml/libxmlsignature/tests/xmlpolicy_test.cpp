// Signature-policy documents: hand-written policies for the structure rules
// (names without namespace, optional parts, trust points), and the digest of
// a policy whose ds:Transforms keeps its SignPolicyInfo, which must equal
// what `openssl dgst -sha256` gives over `xmllint --c14n` of that element.
#include <gtest/gtest.h>

#include <string>

#include "src/api/core/mrvctx.h"
#include "src/src/names/conv_xml.h"
#include "suite_cli.h"
#include "xmlpolicy.h"
#include "xmltest_util.h"

namespace {

// The digest URI the helpers use unless a case overrides it. Other URIs appear only in the tables,
// where the xmldsig-more sha512 one loads and an unknown one gives 89.
const char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";

// The word RULES marks where policy() inserts the contents of CommonRules, so every variant passed
// to policy() must still contain it. The issue date carries a +01:00 offset on purpose, so that
// reading it shows the conversion to UTC.
const char kInfo[] =
    "<SignPolicyInfo><SignPolicyIdentifier><Identifier Qualifier=\"OIDAsURN\">urn:oid:1.3.6.1.4.1.32473.7.1"
    "</Identifier></SignPolicyIdentifier><DateOfIssue>2024-03-01T12:00:00+01:00</DateOfIssue>"
    "<PolicyIssuerName>C=PL,O=Policy Issuer</PolicyIssuerName><FieldOfApplication>Invoices</FieldOfApplication>"
    "<SignatureValidationPolicy><SigningPeriod><NotBefore>2024-01-01T00:00:00Z</NotBefore>"
    "<NotAfter>2030-01-01T00:00:00Z</NotAfter></SigningPeriod><CommonRules>RULES</CommonRules>"
    "<CommitmentRules><CommitmentRule/></CommitmentRules></SignatureValidationPolicy></SignPolicyInfo>";

// Two trust points in a fixed order, since the reading test checks them by index. The first name
// has three parts and the second only one.
const char kTrustTrees[] =
    "<SigningCertTrustCondition><SignerTrustTrees>"
    "<CertificateTrustPoint><TrustPoint><X509SubjectName>C=PL,O=Root One,CN=Root 1</X509SubjectName></TrustPoint>"
    "</CertificateTrustPoint><CertificateTrustPoint><TrustPoint><X509SubjectName>CN=Root 2</X509SubjectName>"
    "</TrustPoint></CertificateTrustPoint></SignerTrustTrees><SignerRevReq><EndRevReq/></SignerRevReq>"
    "</SigningCertTrustCondition>";

// Changes only the first occurrence. With the trust trees, replacing "<CertificateTrustPoint>"
// therefore touches the first point and leaves the second as it was.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A pattern that no longer occurs in the text fails the test; otherwise the case would go on
    // with an unmodified policy. EXPECT is used because the ASSERT macros need a function
    // returning void.
    EXPECT_NE(std::string::npos, at) << from;
    // std::string::replace throws std::out_of_range when given npos as position.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Builds the parts in the order digest algorithm, transforms, SignPolicyInfo, digest. The root
// argument may carry attributes after its name; the closing tag uses only the text before the
// first space, so "p:SignaturePolicy xmlns:p=..." closes as "p:SignaturePolicy". Without a space,
// find gives npos and substr keeps the whole name.
std::string policy(const std::string& info = kInfo, const std::string& rules = "",
                   const std::string& transforms = "", const char* algo = kSha256,
                   const std::string& digest = "q83vEjRWeJA=", const std::string& root = "SignaturePolicy")
{
    return "<" + root + "><SignPolicyDigestAlg Algorithm=\"" + algo + "\"/>" + transforms +
           replaced(info, "RULES", rules) + "<SignPolicyDigest>" + digest + "</SignPolicyDigest></" +
           root.substr(0, root.find(' ')) + ">";
}

struct Loaded {
    int rc = -1;
    std::string report;
};

// Folds both ways of failing, a returned code and a thrown MrvApiException, into rc, so the tables
// compare a single number. The caller owns info and can look at what was filled in before a
// refusal.
Loaded load(const std::string& text, SignaturePolicyInfo& info)
{
    MRVctx ctx;
    xmltest::LoadedDoc doc(text);
    Loaded l;
    try {
        l.rc = loadSignaturePolicy(&ctx, doc.root(), info);
    } catch (const MrvApiException& e) {
        l.rc = e.getCode();
    }
    // Taken after the catch, so a load that ended in an exception has its report too.
    l.report = xmltest::reportOf(ctx);
    return l;
}

TEST(XmlPolicy, AWellFormedPolicyIsRead)
{
    // Three spellings of the root: no namespace, a prefixed root whose children have no namespace,
    // and a default namespace that the children inherit. All must give the same values, so the
    // namespace must not decide whether an element is recognised.
    for (const std::string& root :
         {std::string("SignaturePolicy"), std::string("p:SignaturePolicy xmlns:p=\"http://uri.etsi.org/2918/v1.2.1#\""),
          std::string("SignaturePolicy xmlns=\"urn:any\"")}) {
        SCOPED_TRACE(root);
        SignaturePolicyInfo info;
        const Loaded l = load(policy(kInfo, kTrustTrees, "", kSha256, "q83vEjRWeJA=", root), info);
        ASSERT_EQ(0, l.rc) << l.report;
        std::string oid;
        info.policyIdentifier.convToString(oid);
        EXPECT_EQ("1.3.6.1.4.1.32473.7.1", oid);
        EXPECT_EQ("C=PL,O=Policy Issuer", info.policyIssuerName);
        EXPECT_EQ("Invoices", info.fieldOfApplication);
        std::string issued;
        TimeToXmlDateTime(&info.dateOfIssue, issued);
        // 12:00 at +01:00 is 11:00 in UTC.
        EXPECT_EQ("2024-03-01T11:00:00Z", issued);
        EXPECT_TRUE(info.notBeforePresent);
        EXPECT_TRUE(info.notAfterPresent);
        ASSERT_TRUE(info.trustPointsPresent);
        // ASSERT, because the elements 0 and 1 are read below.
        ASSERT_EQ(2u, info.trustPoints.size());
        std::string first, second;
        DnToXmlString(info.trustPoints[0].get(), first);
        DnToXmlString(info.trustPoints[1].get(), second);
        EXPECT_EQ("C=PL,O=Root One,CN=Root 1", first);
        EXPECT_EQ("CN=Root 2", second);
        // The default digest decoded from Base64: q83v gives ab cd ef, EjRW gives 12 34 56 and
        // eJA= gives 78 90. Eight octets are no SHA-256 value, yet the policy loads, because
        // without transforms nothing is compared.
        EXPECT_EQ(std::string("\xab\xcd\xef\x12\x34\x56\x78\x90", 8), info.statedDigest);
    }
}

TEST(XmlPolicy, StructureRules)
{
    // Each transform is of the accepted kind, so it is their number that is refused. The ds prefix
    // is declared here because the policy's root does not declare it.
    const std::string twoXPaths =
        "<ds:Transforms xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Transform "
        "Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><ds:XPath>1</ds:XPath></ds:Transform>"
        "<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><ds:XPath>1</ds:XPath>"
        "</ds:Transform></ds:Transforms>";
    // A single transform, so here the kind is refused and not the number.
    const std::string c14n =
        "<ds:Transforms xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Transform "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></ds:Transforms>";
    struct Case {
        const char* what;
        std::string text;
        int rc;
        const char* report;  // the report's text, or null
        // Checked after failures too: points read before the refusal stay in the list. Removing
        // the subject of the second point leaves 1, while a foreign element ahead of the first
        // leaves 0.
        std::size_t trustPoints;
    } cases[] = {
        {"empty CommonRules", policy(), 0, nullptr, 0},
        {"NotBefore only", policy(replaced(kInfo, "<NotAfter>2030-01-01T00:00:00Z</NotAfter>", "")), 0, nullptr, 0},
        {"xmldsig-more sha512", policy(kInfo, "", "", "http://www.w3.org/2001/04/xmlenc#sha512"), 0, nullptr, 0},
        {"a condition without trust trees", policy(kInfo, "<SigningCertTrustCondition/>"), 0, nullptr, 0},
        {"other rules are skipped", policy(kInfo, std::string("<Other/>") + kTrustTrees), 0, nullptr, 2},
        {"second period element not NotAfter",
         policy(replaced(kInfo, "<NotAfter>2030-01-01T00:00:00Z</NotAfter>", "<Until>2030-01-01T00:00:00Z</Until>")),
         89, nullptr, 0},
        {"no NotBefore", policy(replaced(kInfo, "<NotBefore>2024-01-01T00:00:00Z</NotBefore>", "")), 89, nullptr, 0},
        {"trust tree with another element",
         policy(kInfo, replaced(kTrustTrees, "<CertificateTrustPoint>", "<Other/><CertificateTrustPoint>")), 89,
         nullptr, 0},
        {"trust point without subject",
         policy(kInfo, replaced(kTrustTrees, "<X509SubjectName>CN=Root 2</X509SubjectName>", "")), 89, nullptr, 1},
        {"no CommitmentRules", policy(replaced(kInfo, "<CommitmentRules><CommitmentRule/></CommitmentRules>", "")),
         89, nullptr, 0},
        {"FieldOfApplication missing",
         policy(replaced(kInfo, "<FieldOfApplication>Invoices</FieldOfApplication>", "")), 89, nullptr, 0},
        {"PolicyIssuerName empty",
         policy(replaced(kInfo, "C=PL,O=Policy Issuer</PolicyIssuerName>", "</PolicyIssuerName>")), 89, nullptr, 0},
        {"identifier that is no OID",
         policy(replaced(kInfo, "urn:oid:1.3.6.1.4.1.32473.7.1", "urn:oid:policy-one")), 89, nullptr, 0},
        {"wrong root", policy(kInfo, "", "", kSha256, "q83vEjRWeJA=", "Policy"), 89,
         "Błędny format polityki XML (brak elementu SignaturePolicy)", 0},
        {"unknown digest", policy(kInfo, "", "", "urn:digest:unknown"), 89,
         "Błędny format polityki XML (element SignPolicyDigestAlg)", 0},
        {"two XPath transforms", policy(kInfo, "", twoXPaths), 89,
         "Błędny format polityki XML (element ds:Transforms)", 0},
        {"a transform that is no XPath", policy(kInfo, "", c14n), 89,
         "Błędny format polityki XML (element ds:Transforms)", 0},
        {"empty SignPolicyDigest", policy(kInfo, "", "", kSha256, ""), 89,
         "Błędny format polityki XML (element SignPolicyDigest)", 0},
        {"SignPolicyDigest no Base64", policy(kInfo, "", "", kSha256, "*not*"), 140,
         "Błędny format polityki XML (element SignPolicyDigest)", 0},
        {"no SignPolicyInfo",
         "<SignaturePolicy><SignPolicyDigestAlg Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
         "<SignPolicyDigest>q83vEjRWeJA=</SignPolicyDigest></SignaturePolicy>",
         89, "Błędny format polityki XML (brak elementu SignPolicyInfo)", 0},
        {"no SignPolicyDigest", replaced(policy(), "<SignPolicyDigest>q83vEjRWeJA=</SignPolicyDigest>", ""), 89,
         "Błędny format polityki XML (brak elementu SignPolicyDigest)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so trust points of an earlier one cannot add to the count.
        SignaturePolicyInfo info;
        const Loaded l = load(c.text, info);
        EXPECT_EQ(c.rc, l.rc) << l.report;
        if (c.report != nullptr) {
            EXPECT_NE(std::string::npos, l.report.find(c.report)) << l.report;
        }
        EXPECT_EQ(c.trustPoints, info.trustPoints.size());
    }
}

TEST(XmlPolicy, TransformedDigestMustMatchTheStatedOne)
{
    // The oracle: SHA-256 over the canonical form of SignPolicyInfo alone.
    suitetest::ScratchDir dir;
    // The same text policy() will embed. The root declares no namespace and ds is declared only on
    // the sibling ds:Transforms, so SignPolicyInfo has the same canonical form alone as inside the
    // policy.
    const std::string info = replaced(kInfo, "RULES", kTrustTrees);
    suitetest::writeFile(dir.file("info.xml"), info);
    std::string digest;
    ASSERT_TRUE(suitetest::run(dir, "xmllint --c14n info.xml | openssl dgst -sha256 -binary | base64", digest))
        << digest;
    digest = digest.substr(0, digest.find('\n'));
    // 32 octets of SHA-256 make 44 Base64 characters, padding included.
    ASSERT_EQ(44u, digest.size());
    // The expression holds for SignPolicyInfo and everything below it, which drops the rest of the
    // policy. An unprefixed name in XPath matches only elements without a namespace.
    const std::string transforms =
        "<ds:Transforms xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Transform "
        "Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><ds:XPath>ancestor-or-self::SignPolicyInfo"
        "</ds:XPath></ds:Transform></ds:Transforms>";
    std::string other = digest;
    // Swaps one character for another of the Base64 alphabet, keeping the length, so the refusal
    // comes from the comparison and not from decoding.
    other[5] = other[5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string text;
        int rc;
    } cases[] = {
        {"stated digest matches", policy(kInfo, kTrustTrees, transforms, kSha256, digest), 0},
        {"stated digest differs", policy(kInfo, kTrustTrees, transforms, kSha256, other), 89},
        {"policy changed after digesting",
         policy(replaced(kInfo, "Invoices", "Contracts"), kTrustTrees, transforms, kSha256, digest), 89},
        {"no transforms: the digest is not computed", policy(kInfo, kTrustTrees, "", kSha256, other), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignaturePolicyInfo info;
        const Loaded l = load(c.text, info);
        EXPECT_EQ(c.rc, l.rc) << l.report;
    }
}

// No try block here: each failure has to arrive as a returned code, and an exception would fail
// the test. A missing file gives 56, while one that is unclosed or breaks the policy rules gives
// 89. The one context serves all four calls.
TEST(XmlPolicy, TheFileEntryPointReturnsTheCode)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("good.xml"), policy(kInfo, kTrustTrees));
    suitetest::writeFile(dir.file("bad.xml"), policy(kInfo, "", "", "urn:digest:unknown"));
    suitetest::writeFile(dir.file("broken.xml"), std::string("<SignaturePolicy>"));
    MRVctx ctx;
    EXPECT_EQ(0, loadSignaturePolicyFile(&ctx, dir.file("good.xml").c_str()));
    EXPECT_EQ(89, loadSignaturePolicyFile(&ctx, dir.file("bad.xml").c_str()));
    EXPECT_EQ(89, loadSignaturePolicyFile(&ctx, dir.file("broken.xml").c_str()));
    EXPECT_EQ(56, loadSignaturePolicyFile(&ctx, dir.file("missing.xml").c_str()));
}

}  // namespace
