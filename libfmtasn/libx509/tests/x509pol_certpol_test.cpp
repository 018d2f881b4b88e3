// Certificate policies, qualifiers, user notices, mappings and constraints:
// extensions of certificates made by the openssl command read the same as
// libcrypto reads them and are written back byte for byte; hand-made encodings
// show what is accepted and refused; the set operations keep their order rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "certpol.h"
#include "signcert.h"
#include "x509ext.h"
#include "x509pol_util.h"
#include "suite_need.h"

using namespace x509pol;

namespace {

// Gives the dotted text of an identifier. The expected strings and the libcrypto renderers use the
// same form, so the two readers can be compared as plain text.
std::string oidOf(const ASNobjectId& o)
{
    std::string s;
    o.convToString(s);
    return s;
}

std::string anyText(const ASNany& a)
{
    // The mask drops the class and constructed bits and leaves the tag number: an IA5String tag
    // 0x16 gives 22, and a SEQUENCE tag 0x30 gives 16. The body follows in hex, without its tag
    // and length.
    return std::to_string(a.tag & 0x1F) + ":" + toHex(a.getMemory(), static_cast<size_t>(a.lenOfBody()));
}

// Must keep the form of anyText. For universal string types libcrypto's type number equals the
// ASN.1 tag number, so a UTF8String starts with "12:" on both sides.
std::string stringText(const ASN1_STRING* s)
{
    return std::to_string(ASN1_STRING_type(s)) + ":" +
           toHex(ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s)));
}

// One line per policy and qualifier, the same for both readers.
std::string renderOurs(CertificatePolicies& cp)
{
    std::string s;
    // GetNext returns the current element and moves the position on, so the loop header has no
    // step of its own. A null position ends the walk, and an empty list never enters the body.
    for (__ListPosition* p = cp.GetHeadPosition(); p != nullptr;) {
        PolicyInformation* pi = CertificatePolicies::GetNext(p);
        s += "P " + oidOf(pi->policyIdentifier) + "\n";
        for (__ListPosition* q = pi->policyQualifiers.GetHeadPosition(); q != nullptr;) {
            PolicyQualifierInfo* qi = PolicyQualifiers::GetNext(q);
            if (qi->policyQualifierId == OID_PKIX_POLICY_QUALIFIER_CPS) {
                s += "CPS " + anyText(qi->qualifier) + "\n";
            } else if (qi->policyQualifierId == OID_PKIX_POLICY_QUALIFIER_UNOTICE) {
                // The qualifier is kept as an undecoded ASN.1 value, and a user notice has to be
                // decoded from it before its parts can be printed. The decoder is new for each
                // qualifier, so nothing carries over from an earlier notice.
                UserNoticeQualifier un;
                if ((un << qi->qualifier) != 1) {
                    // A notice that does not decode leaves a mark in the text, so it shows up as a
                    // difference from libcrypto instead of dropping out. The continue cannot
                    // repeat the element, because GetNext has already advanced q.
                    s += "UN unreadable\n";
                    continue;
                }
                s += "UN";
                // Both parts of a notice are optional. Each is printed only when its presence flag
                // is set, as the libcrypto renderer does with null pointers.
                if (un.noticeRefPresent) {
                    s += " org=" + anyText(un.noticeRef.organization) + " nums=";
                    // Each number is followed by a comma, the last one too: 1, 2 and 300 print as
                    // "1,2,300,". The libcrypto side builds the list the same way.
                    for (__ListPosition* n = un.noticeRef.noticeNumbers.GetHeadPosition(); n != nullptr;)
                        s += std::to_string(static_cast<unsigned long long>(
                                 *ASNsequenceList<ASNinteger>::GetNext(n))) +
                             ",";
                }
                if (un.explicitTextPresent)
                    s += " text=" + anyText(un.explicitText);
                s += "\n";
            } else {
                // For other qualifier types only the identifier is printed. Their values are not
                // compared by this text.
                s += "Q " + oidOf(qi->policyQualifierId) + "\n";
            }
        }
    }
    return s;
}

std::string renderLibcrypto(X509* x)
{
    // X509_get_ext_d2i returns a decoded structure that the caller owns. It gives null when the
    // extension is missing, occurs twice or does not decode, and the text returned then cannot
    // equal a rendering of ours.
    CERTIFICATEPOLICIES* cp =
        static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(x, NID_certificate_policies, nullptr, nullptr));
    if (cp == nullptr)
        return "libcrypto refused";
    std::string s;
    for (int i = 0; i < sk_POLICYINFO_num(cp); ++i) {
        POLICYINFO* pi = sk_POLICYINFO_value(cp, i);
        s += "P " + oidText(pi->policyid) + "\n";
        // libcrypto leaves qualifiers null when a policy has none. The count of a null stack is
        // -1, so the loop is skipped without a separate test.
        for (int j = 0; j < sk_POLICYQUALINFO_num(pi->qualifiers); ++j) {
            POLICYQUALINFO* q = sk_POLICYQUALINFO_value(pi->qualifiers, j);
            // q->d is a union, and the qualifier identifier tells which member is set. Reading
            // cpsuri or usernotice without this check would treat one pointer type as another.
            const int nid = OBJ_obj2nid(q->pqualid);
            if (nid == NID_id_qt_cps) {
                s += "CPS " + stringText(q->d.cpsuri) + "\n";
            } else if (nid == NID_id_qt_unotice) {
                USERNOTICE* un = q->d.usernotice;
                s += "UN";
                // An absent noticeRef or explicitText is a null pointer here, where our type has a
                // presence flag.
                if (un->noticeref != nullptr) {
                    s += " org=" + stringText(un->noticeref->organization) + " nums=";
                    for (int k = 0; k < sk_ASN1_INTEGER_num(un->noticeref->noticenos); ++k)
                        s += std::to_string(ASN1_INTEGER_get(sk_ASN1_INTEGER_value(un->noticeref->noticenos, k))) +
                             ",";
                }
                if (un->exptext != nullptr)
                    s += " text=" + stringText(un->exptext);
                s += "\n";
            } else {
                s += "Q " + oidText(q->pqualid) + "\n";
            }
        }
    }
    // Frees the whole tree, qualifiers included. This is possible here because the text in s holds
    // copies of everything taken from it.
    CERTIFICATEPOLICIES_free(cp);
    return s;
}

// Writes one "issuer>subject" line per mapping in list order, so swapped identifiers and a changed
// order both show up as different text.
std::string renderOurs(PolicyMappings& pm)
{
    std::string s;
    for (__ListPosition* p = pm.GetHeadPosition(); p != nullptr;) {
        PolicyMapping* m = PolicyMappings::GetNext(p);
        s += oidOf(m->issuerDomainPolicy) + ">" + oidOf(m->subjectDomainPolicy) + "\n";
    }
    return s;
}

std::string renderLibcryptoMappings(X509* x)
{
    POLICY_MAPPINGS* pm = static_cast<POLICY_MAPPINGS*>(X509_get_ext_d2i(x, NID_policy_mappings, nullptr, nullptr));
    if (pm == nullptr)
        return "libcrypto refused";
    std::string s;
    for (int i = 0; i < sk_POLICY_MAPPING_num(pm); ++i) {
        POLICY_MAPPING* m = sk_POLICY_MAPPING_value(pm, i);
        s += oidText(m->issuerDomainPolicy) + ">" + oidText(m->subjectDomainPolicy) + "\n";
    }
    // A policy mapping list is a plain stack, so the elements have to be freed along with it.
    // Freeing only the stack would leak each POLICY_MAPPING.
    sk_POLICY_MAPPING_pop_free(pm, POLICY_MAPPING_free);
    return s;
}

// Gives hex without leading zeros, so values wider than 64 bits can be compared as text. The loop
// stops at one digit, which keeps zero as "0" instead of an empty string.
std::string intText(const ASNinteger& i)
{
    std::string s = i.getHex(true);
    while (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

std::string intText(const ASN1_INTEGER* i)
{
    // Going through a BIGNUM keeps values that no long can hold, such as the 72-bit
    // 0x7FFFFFFFFFFFFFFFFF used below. Both the number and its hex text are allocated by libcrypto
    // and must be freed by it.
    BIGNUM* b = ASN1_INTEGER_to_BN(i, nullptr);
    char* h = BN_bn2hex(b);
    std::string s = h;
    OPENSSL_free(h);
    BN_free(b);
    // BN_bn2hex writes whole octets, so 2^32 comes out as "0100000000". Dropping the leading zero
    // gives "100000000", the form of the other intText.
    while (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

std::string renderOurs(PolicyConstraints& pc)
{
    std::string s;
    // The presence flag decides what is printed, not the value: a constraint of 0 gives "ipm=0 ",
    // while an absent one gives nothing. The trailing space is part of the expected strings.
    if (pc.requireExplicitPolicyPresent)
        s += "rep=" + intText(pc.requireExplicitPolicy) + " ";
    if (pc.inhibitPolicyMappingPresent)
        s += "ipm=" + intText(pc.inhibitPolicyMapping) + " ";
    return s;
}

std::string renderLibcryptoConstraints(X509* x)
{
    POLICY_CONSTRAINTS* pc =
        static_cast<POLICY_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_policy_constraints, nullptr, nullptr));
    if (pc == nullptr)
        return "libcrypto refused";
    std::string s;
    // A null pointer stands for an absent constraint, so zero and absent stay apart here as well.
    if (pc->requireExplicitPolicy != nullptr)
        s += "rep=" + intText(pc->requireExplicitPolicy) + " ";
    if (pc->inhibitPolicyMapping != nullptr)
        s += "ipm=" + intText(pc->inhibitPolicyMapping) + " ";
    POLICY_CONSTRAINTS_free(pc);
    return s;
}

// Reads `der` into `v`; when it reads, the writer must give `der` back.
template <class T>
void readAndWriteBack(T& v, const std::vector<char>& der)
{
    // A fatal assertion returns from this helper only, and the calling test goes on with v as it
    // was left. An empty vector is stopped first, since it means that the certificate lacks the
    // extension.
    ASSERT_FALSE(der.empty());
    // The read returns the number of octets it used. It must equal the full size, so an encoding
    // that is only partly consumed does not pass.
    ASSERT_EQ(v.readFromBuff(der.data(), static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
    std::vector<char> out;
    ASSERT_GT(v.writeToVector(out), 0);
    EXPECT_EQ(toHex(out.data(), out.size()), toHex(der.data(), der.size()));
    // getLength is worked out apart from the writing and has to agree with it. The hex comparison
    // above it prints both encodings when they differ.
    EXPECT_EQ(v.getLength(), static_cast<long>(der.size()));
}

// The extension lines stand before the first bracketed header, because a header starts a new
// config section. In the UTF-8 text a hex escape takes in every hex digit after it, so each one is
// followed by a backslash, a space, a quote or a letter outside a-f. Adding a letter such as "b"
// right after an escape would change the octet.
const char* kRichPolicies =
    "certificatePolicies = 1.3.6.1.4.1.32473.9.7, @polA, @polB\n"
    "policyMappings = 1.3.6.1.4.1.32473.9.1:1.3.6.1.4.1.32473.9.2, "
    "1.3.6.1.4.1.32473.9.1:1.3.6.1.4.1.32473.9.3, 2.5.29.32.0:1.3.6.1.4.1.32473.9.4\n"
    "policyConstraints = requireExplicitPolicy:3, inhibitPolicyMapping:0\n"
    "inhibitAnyPolicy = 2\n"
    "[polA]\n"
    "policyIdentifier = 1.3.6.1.4.1.32473.9.1\n"
    "CPS.1 = \"http://pki.example.com/cps\"\n"
    "CPS.2 = \"http://pki.example.org/cps-2\"\n"
    "userNotice.1 = @notice1\n"
    "userNotice.2 = @notice2\n"
    "[notice1]\n"
    "explicitText = \"UTF8:Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84\"\n"
    "organization = \"Example Org\"\n"
    "noticeNumbers = 1, 2, 300\n"
    "[notice2]\n"
    "explicitText = \"BMP:bmp notice\"\n"
    "[polB]\n"
    "policyIdentifier = 2.5.29.32.0\n"
    "userNotice.1 = @notice3\n"
    "[notice3]\n"
    "explicitText = \"VISIBLE:visible notice\"\n"
    "organization = \"Org B\"\n"
    "noticeNumbers = 7\n";

// certificatePolicies built from raw ASN.1: a user notice whose explicitText
// and organization are IA5Strings.
const char* kIa5Notice =
    "certificatePolicies = ASN1:SEQUENCE:cp\n"
    "[cp]\n"
    "p1 = SEQUENCE:pi\n"
    "[pi]\n"
    "id = OID:1.3.6.1.4.1.32473.9.5\n"
    "q = SEQUENCE:quals\n"
    "[quals]\n"
    "q1 = SEQUENCE:qi\n"
    "[qi]\n"
    "id = OID:1.3.6.1.5.5.7.2.2\n"
    "un = SEQUENCE:un\n"
    "[un]\n"
    "ref = SEQUENCE:ref\n"
    "text = IA5STRING:an IA5 explicit text\n"
    "[ref]\n"
    "org = IA5STRING:IA5 Org\n"
    "nums = SEQUENCE:nums\n"
    "[nums]\n"
    "n1 = INTEGER:5\n";

}  // namespace

// Base of the tests that need real certificates. Each test writes its config, log and certificate
// files into its own temporary directory and reads the extension octets back from the result.
class X509polCertificates : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_NEED(suitetest::haveProgram("openssl"), "no openssl command", "openssl");
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use tmp
        // without checking it again.
        ASSERT_FALSE(tmp.dir.empty());
    }
    // GoogleTest builds a new fixture object for each test, so files of the same name in different
    // tests do not meet.
    TempDir tmp;
};

TEST_F(X509polCertificates, ExtensionsReadAsLibcryptoReadsThem)
{
    // Null says that the extension must be absent. An empty policies string says that it is
    // present but is compared with libcrypto only, which suits the long "rich" output. The huge
    // values are 2^32, a 72-bit number and 2^64, expected in hex as 100000000, 7FFFFFFFFFFFFFFFFF
    // and 10000000000000000.
    struct Case {
        const char* name;
        const char* ext;
        const char* policies;     // expected rendering of certificatePolicies, null: absent
        const char* constraints;  // expected policyConstraints, null: absent
        const char* inhibitAny;   // expected inhibitAnyPolicy value, null: absent
    } cases[] = {
        {"rich", kRichPolicies, "", "rep=3 ipm=0 ", "2"},
        {"ia5notice", kIa5Notice,
         "P 1.3.6.1.4.1.32473.9.5\nUN org=22:494135204F7267 nums=5, text=22:616E2049413520"
         "6578706C696369742074657874\n",
         nullptr, nullptr},
        {"inhibitonly", "certificatePolicies = 2.5.29.32.0\npolicyConstraints = inhibitPolicyMapping:5\n",
         "P 2.5.29.32.0\n", "ipm=5 ", nullptr},
        {"requireonly", "policyConstraints = requireExplicitPolicy:0\ninhibitAnyPolicy = 0\n", nullptr, "rep=0 ",
         "0"},
        {"hugevalues",
         "policyConstraints = requireExplicitPolicy:4294967296, inhibitPolicyMapping:0x7FFFFFFFFFFFFFFFFF\n"
         "inhibitAnyPolicy = 18446744073709551616\n",
         nullptr, "rep=100000000 ipm=7FFFFFFFFFFFFFFFFF ", "10000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name also names the files, so names must differ within the table. On failure
        // the log with that name is printed.
        const std::string pem = makeCert(tmp, c.name, c.ext);
        ASSERT_FALSE(pem.empty()) << readFile(tmp.path(std::string(c.name) + ".log")).data();
        X509* x = loadPem(pem);
        ASSERT_NE(x, nullptr);

        // An empty vector stands for an absent extension. The branches below rely on this to tell
        // absent from present.
        const std::vector<char> cpDer = extValue(x, NID_certificate_policies);
        if (c.policies != nullptr) {
            CertificatePolicies cp;
            readAndWriteBack(cp, cpDer);
            const std::string ours = renderOurs(cp);
            EXPECT_EQ(ours, renderLibcrypto(x));
            // Only the comparison with the literal is left out for an empty string; the one with
            // libcrypto has already been made. Where a literal is given, it also catches a mistake
            // that both renderings share.
            if (*c.policies != 0) {
                EXPECT_EQ(ours, c.policies);
            }
        } else {
            // The absence is checked too, so a null in the table cannot hide an extension that the
            // certificate does carry.
            EXPECT_TRUE(cpDer.empty());
        }

        const std::vector<char> pmDer = extValue(x, NID_policy_mappings);
        // This block depends on the certificate and not on a column of the table. Only the "rich"
        // case has mappings, three of them, and a new case with another number of mappings would
        // fail the count below.
        if (!pmDer.empty()) {
            PolicyMappings pm;
            readAndWriteBack(pm, pmDer);
            EXPECT_EQ(renderOurs(pm), renderLibcryptoMappings(x));
            EXPECT_EQ(pm.GetCount(), 3);
        }

        const std::vector<char> pcDer = extValue(x, NID_policy_constraints);
        if (c.constraints != nullptr) {
            PolicyConstraints pc;
            readAndWriteBack(pc, pcDer);
            // Checked against the literal and then against libcrypto, so the test shows both that
            // the value is right and that the two readers agree.
            EXPECT_EQ(renderOurs(pc), c.constraints);
            EXPECT_EQ(renderOurs(pc), renderLibcryptoConstraints(x));
        } else {
            EXPECT_TRUE(pcDer.empty());
        }

        const std::vector<char> iapDer = extValue(x, NID_inhibit_any_policy);
        if (c.inhibitAny != nullptr) {
            // The value of inhibitAnyPolicy is a bare INTEGER, so the integer type reads the
            // extension directly and no wrapper is needed.
            ASNinteger skip;
            readAndWriteBack(skip, iapDer);
            EXPECT_EQ(intText(skip), c.inhibitAny);
        } else {
            EXPECT_TRUE(iapDer.empty());
        }
        X509_free(x);
    }
}

TEST_F(X509polCertificates, RichPoliciesDecodedInDetail)
{
    const std::string pem = makeCert(tmp, "detail", kRichPolicies);
    ASSERT_FALSE(pem.empty());
    X509* x = loadPem(pem);
    ASSERT_NE(x, nullptr);
    CertificatePolicies cp;
    const std::vector<char> der = extValue(x, NID_certificate_policies);
    ASSERT_EQ(cp.readFromBuff(der.data(), static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
    // The octets were copied into der, so the certificate is not needed after the read.
    X509_free(x);

    ASSERT_EQ(cp.GetCount(), 3);
    PolicyInformation* bare = cp.findPolicy("1.3.6.1.4.1.32473.9.7");
    ASSERT_NE(bare, nullptr);
    // A policy without qualifiers has an empty list, so callers can walk policyQualifiers without
    // asking first whether it exists.
    EXPECT_TRUE(bare->policyQualifiers.IsEmpty());

    PolicyInformation* a = cp.findPolicy("1.3.6.1.4.1.32473.9.1");
    ASSERT_NE(a, nullptr);
    // Two CPS addresses and two notices. Repeated qualifier types stay separate entries in the
    // order of the encoding.
    ASSERT_EQ(a->policyQualifiers.GetCount(), 4);
    // Of the two CPS entries the lookup must return the first, which holds the example.com address
    // checked below. A result from the end of the list would hold example.org.
    PolicyQualifierInfo* cps = a->policyQualifiers.findQualifier(OID_PKIX_POLICY_QUALIFIER_CPS_TXT);
    ASSERT_NE(cps, nullptr);
    EXPECT_EQ(cps->qualifier.tag, 0x16);
    EXPECT_EQ(std::string(cps->qualifier.getMemory(), static_cast<size_t>(cps->qualifier.lenOfBody())),
              "http://pki.example.com/cps");
    // Again the first match counts: the first notice has both a reference and a text, while the
    // second has only a BMPString text and would fail the presence check below.
    PolicyQualifierInfo* notice = a->policyQualifiers.findQualifier(OID_PKIX_POLICY_QUALIFIER_UNOTICE);
    ASSERT_NE(notice, nullptr);
    UserNoticeQualifier un;
    ASSERT_EQ(un << notice->qualifier, 1);
    ASSERT_TRUE(un.noticeRefPresent && un.explicitTextPresent);
    // The string keeps its original type, here UTF8String, and its octets are compared without any
    // conversion.
    EXPECT_EQ(un.explicitText.tag, 0x0C);
    EXPECT_EQ(std::string(un.explicitText.getMemory(), static_cast<size_t>(un.explicitText.lenOfBody())),
              "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84");
    ASSERT_EQ(un.noticeRef.noticeNumbers.GetCount(), 3);
    // The last number, 300, takes two content octets, 01 2C, so this also checks integers longer
    // than one octet.
    EXPECT_TRUE(*ASNsequenceList<ASNinteger>::GetAt(un.noticeRef.noticeNumbers.GetTailPosition()) == 300ULL);

    // anyPolicy is found by its identifier like the other policies. An identifier that is not in
    // the list and text that is no identifier at all both give null, so callers cannot tell the
    // two apart from the result.
    EXPECT_NE(cp.findPolicy(OID_ANY_POLICY), nullptr);
    EXPECT_EQ(cp.findPolicy("1.3.6.1.4.1.32473.9.99"), nullptr);
    EXPECT_EQ(cp.findPolicy("not an oid"), nullptr);
    EXPECT_EQ(a->policyQualifiers.findQualifier("1..2"), nullptr);

    // Copies are deep: the copy survives changes to the original.
    const std::string before = renderOurs(cp);
    CertificatePolicies copy;
    copy = cp;
    // Empties the source before the copy is looked at. Elements or octets shared between the two
    // would show up in the comparisons below.
    cp.clean();
    EXPECT_EQ(renderOurs(copy), before);
    ASSERT_EQ(copy.GetCount(), 3);
    UserNoticeQualifier un2;
    // Decoding a notice from the copy reaches the octets of the stored value, which the copy must
    // own by now because the source is empty.
    ASSERT_EQ(un2 << copy.findPolicy("1.3.6.1.4.1.32473.9.1")->policyQualifiers.findQualifier(
                         OID_PKIX_POLICY_QUALIFIER_UNOTICE)->qualifier,
              1);
    UserNoticeQualifier unCopy;
    // The decoded notice is copied as well. Equal encodings show that the presence flags and the
    // number list came along.
    unCopy = un2;
    std::vector<char> w1, w2;
    un2.writeToVector(w1);
    unCopy.writeToVector(w2);
    EXPECT_EQ(w1, w2);
}

namespace {

// The read result; when `in` reads whole, `out` gets what is written back (and
// -100 tells a length that disagrees with the writer).
template <class T>
long readShape(const std::vector<char>& in, std::vector<char>& out)
{
    // A new object for each input keeps one case from affecting the next.
    T v;
    const long r = v.readFromBuff(in.data(), static_cast<long>(in.size()), 0);
    if (r == static_cast<long>(in.size())) {
        // The output is filled only after a read that used all of the input, so it stays empty for
        // a refused encoding. The special result -100 can never equal an input size, so the caller
        // reports it as a failure.
        v.writeToVector(out);
        if (v.getLength() != static_cast<long>(out.size()))
            return -100;
    }
    return r;
}

}  // namespace

// The same values found through our own certificate's extension list.
TEST_F(X509polCertificates, ExtensionsFoundThroughTheCertificate)
{
    const std::string pem = makeCert(tmp, "viacert", kRichPolicies);
    ASSERT_FALSE(pem.empty());
    X509* x = loadPem(pem);
    ASSERT_NE(x, nullptr);
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself and returns its length.
    // The buffer therefore goes back through OPENSSL_free.
    const int n = i2d_X509(x, &der);
    ASSERT_GT(n, 0);
    SignedCertificate cert;
    const long r = cert.readFromBuff(reinterpret_cast<char*>(der), n, 0);
    // The buffer is released before any extension is looked up, so the lookups depend on the
    // certificate having kept its own copy of what it read.
    OPENSSL_free(der);
    ASSERT_EQ(r, n);
    // This refers into cert, and so do the extension pointers found through it, so cert has to
    // outlive them.
    const Extensions& exts = cert.tbsCertificate.extensions.inner;

    const Extension* cpExt = exts.findExtension(OID_CERTIFICATE_POLICIES);
    ASSERT_NE(cpExt, nullptr);
    CertificatePolicies cp;
    // The extension value is an OCTET STRING with another encoding inside. The read works on its
    // contents and must use all of them, tag and length of the octet string not counted.
    ASSERT_EQ(cp.readFromOctStr(&cpExt->extnValue, 0), cpExt->extnValue.getContentsLength());
    EXPECT_EQ(renderOurs(cp), renderLibcrypto(x));

    const Extension* pmExt = exts.findExtension(OID_POLICY_MAPPINGS_TXT);
    ASSERT_NE(pmExt, nullptr);
    PolicyMappings pm;
    ASSERT_EQ(pm.readFromOctStr(&pmExt->extnValue, 0), pmExt->extnValue.getContentsLength());
    EXPECT_EQ(renderOurs(pm), renderLibcryptoMappings(x));
    // Two mappings share this issuer policy, 9.1 to 9.2 and 9.1 to 9.3. Asking for the second
    // shows that the search does not give up at the first entry with the right issuer.
    PolicyMapping probe;
    probe.issuerDomainPolicy.build("1.3.6.1.4.1.32473.9.1");
    probe.subjectDomainPolicy.build("1.3.6.1.4.1.32473.9.3");
    EXPECT_EQ(pm.isMapping(&probe), 1);

    const Extension* pcExt = exts.findExtension(OID_POLICY_CONSTRAINTS);
    ASSERT_NE(pcExt, nullptr);
    PolicyConstraints pc;
    ASSERT_EQ(pc.readFromOctStr(&pcExt->extnValue, 0), pcExt->extnValue.getContentsLength());
    EXPECT_EQ(renderOurs(pc), "rep=3 ipm=0 ");

    const Extension* iapExt = exts.findExtension(OID_INHIBIT_ANY_POLICY);
    ASSERT_NE(iapExt, nullptr);
    ASNinteger skip;
    ASSERT_EQ(skip.readFromOctStr(&iapExt->extnValue, 0), iapExt->extnValue.getContentsLength());
    EXPECT_TRUE(skip == 2ULL);
    X509_free(x);
}

// Hand-made encodings: the read result, and what is written back when it reads.
TEST(X509polEncodings, AcceptedAndRefusedShapes)
{
    // Each row names a reader, an input in hex, whether it must be accepted and, where the written
    // form differs from the input, what must come out.
    struct Case {
        const char* what;
        long (*run)(const std::vector<char>&, std::vector<char>&);
        const char* in;
        bool reads;
        const char* out;  // written back when it reads; null: the input itself
    };
    // Each instantiation of readShape has the same function type whatever it reads, so one table
    // can mix policies, notices, constraints and mappings.
    auto pi = &readShape<PolicyInformation>;
    auto un = &readShape<UserNoticeQualifier>;
    auto pc = &readShape<PolicyConstraints>;
    auto pm = &readShape<PolicyMapping>;
    auto pq = &readShape<PolicyQualifierInfo>;
    auto nr = &readShape<NoticeReference>;
    auto cp = &readShape<CertificatePolicies>;
    // Accepted input is not always reproduced. An empty qualifier list is dropped, so 30 07 .. 30
    // 00 comes back as 30 05 without the last two octets. Notice parts and constraints may come in
    // either order but are written in the standard one: 81 01 02 80 01 03 comes back as 80 01 03
    // 81 01 02. Duplicates, extra elements and wrong tag classes are refused, and in 30 03 80 05
    // 01 the inner length 5 runs past the one octet left.
    Case cases[] = {
        {"policy with identifier only", pi, "30 05 06 03 2A 03 04", true, nullptr},
        {"empty qualifier list not reproduced", pi, "30 07 06 03 2A 03 04 30 00", true, "30 05 06 03 2A 03 04"},
        {"policy with trailing octets", pi, "30 0A 06 03 2A 03 04 30 00 05 00 00", false, nullptr},
        {"policy without identifier", pi, "30 02 30 00", false, nullptr},
        {"empty user notice", un, "30 00", true, nullptr},
        {"IA5String explicitText", un, "30 04 16 02 41 42", true, nullptr},
        {"UTF8String explicitText", un, "30 04 0C 02 41 42", true, nullptr},
        {"VisibleString explicitText", un, "30 04 1A 02 41 42", true, nullptr},
        {"BMPString explicitText", un, "30 06 1E 04 00 41 00 42", true, nullptr},
        {"explicitText before noticeRef", un, "30 0D 0C 01 41 30 08 0C 01 4F 30 03 02 01 01", true,
         "30 0D 30 08 0C 01 4F 30 03 02 01 01 0C 01 41"},
        {"OCTET STRING as explicitText", un, "30 03 04 01 41", false, nullptr},
        {"PrintableString as explicitText", un, "30 03 13 01 41", false, nullptr},
        {"two explicitTexts", un, "30 06 0C 01 41 0C 01 42", false, nullptr},
        {"three elements", un, "30 10 30 08 0C 01 4F 30 03 02 01 01 0C 01 41 0C 01 42", false, nullptr},
        {"noticeRef without numbers", un, "30 05 30 03 0C 01 4F", false, nullptr},
        {"noticeRef with a non-integer number", nr, "30 08 0C 01 4F 30 03 04 01 01", false, nullptr},
        {"notice numbers read", nr, "30 0B 0C 01 4F 30 06 02 01 01 02 01 02", true, nullptr},
        {"empty constraints", pc, "30 00", true, nullptr},
        {"constraints with only [1]", pc, "30 03 81 01 02", true, nullptr},
        {"[1] before [0] written in order", pc, "30 06 81 01 02 80 01 03", true, "30 06 80 01 03 81 01 02"},
        {"a second [0]", pc, "30 06 80 01 01 80 01 02", false, nullptr},
        {"universal INTEGER", pc, "30 03 02 01 01", false, nullptr},
        {"[2]", pc, "30 03 82 01 01", false, nullptr},
        {"application class [0]", pc, "30 03 40 01 01", false, nullptr},
        {"a third element", pc, "30 09 80 01 01 81 01 02 82 01 03", false, nullptr},
        {"element past the end", pc, "30 03 80 05 01", false, nullptr},
        {"mapping", pm, "30 0A 06 03 2A 03 04 06 03 2A 03 05", true, nullptr},
        {"mapping with one identifier", pm, "30 05 06 03 2A 03 04", false, nullptr},
        {"mapping with trailing NULL", pm, "30 0C 06 03 2A 03 04 06 03 2A 03 05 05 00", false, nullptr},
        {"qualifier without value", pq, "30 05 06 03 2A 03 04", false, nullptr},
        {"qualifier with any value", pq, "30 09 06 03 2A 03 04 A5 02 05 00", true, nullptr},
        {"empty policies", cp, "30 00", true, nullptr},
        {"policies holding a bad element", cp, "30 04 30 02 05 00", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hex(c.in);
        std::vector<char> out;
        long r = 0;
        // Refusal is reported through the return value. An exception on malformed input counts as
        // a failure here.
        ASSERT_NO_THROW(r = c.run(in, out));
        if (c.reads) {
            ASSERT_EQ(r, static_cast<long>(in.size()));
            const std::vector<char> want = c.out != nullptr ? hex(c.out) : in;
            EXPECT_EQ(toHex(out.data(), out.size()), toHex(want.data(), want.size()));
        } else {
            // Zero and negative results both mean refused; the table does not fix which of them a
            // given input gives.
            EXPECT_LE(r, 0);
        }
    }
}

TEST(X509polEncodings, ConstraintValuesAndPresence)
{
    PolicyConstraints pc;
    // Holds [1] with two octets 01 00, which is 256, and then [0] with the value 0. This checks
    // the reversed order, a value longer than one octet and a zero that is present.
    const std::vector<char> in = hex("30 07 81 02 01 00 80 01 00");
    ASSERT_EQ(pc.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
    EXPECT_EQ(pc.requireExplicitPolicyPresent, 1u);
    EXPECT_EQ(pc.inhibitPolicyMappingPresent, 1u);
    EXPECT_TRUE(pc.requireExplicitPolicy == 0ULL);
    EXPECT_TRUE(pc.inhibitPolicyMapping == 256ULL);
    // A later read clears what an earlier one found.
    const std::vector<char> empty = hex("30 00");
    // The same object reads an empty sequence. If the flags of the earlier read stayed set, a
    // constraint from one certificate would seem to belong to the next.
    ASSERT_EQ(pc.readFromBuff(empty.data(), 2, 0), 2);
    EXPECT_EQ(pc.requireExplicitPolicyPresent, 0u);
    EXPECT_EQ(pc.inhibitPolicyMappingPresent, 0u);
    std::vector<char> out;
    // The written form is the empty sequence again, so the old values 0 and 256 do not reach the
    // output once their flags are cleared.
    pc.writeToVector(out);
    EXPECT_EQ(out, empty);
}

namespace {

// Appends a qualifier to the list. valueHex is a complete encoding with tag and length, so "16 01
// 31" is an IA5String holding "1". The returned pointer refers to an element that belongs to the
// list.
PolicyQualifierInfo* addQualifier(PolicyQualifiers& list, const char* id, const char* valueHex)
{
    PolicyQualifierInfo* q = list.AddNewTail();
    q->policyQualifierId.build(id);
    const std::vector<char> v = hex(valueHex);
    q->qualifier.readFromBuff(v.data(), static_cast<long>(v.size()), 0);
    return q;
}

// Lists the identifiers in order, each followed by a space. Expected strings therefore end with a
// space too.
std::string ids(CertificatePolicies& cp)
{
    std::string s;
    for (__ListPosition* p = cp.GetHeadPosition(); p != nullptr;)
        s += oidOf(CertificatePolicies::GetNext(p)->policyIdentifier) + " ";
    return s;
}

// Shows tag number and body of each value but not the qualifier identifier. An empty SEQUENCE
// comes out as "16: ", with nothing after the colon.
std::string qualifierValues(PolicyQualifiers& q)
{
    std::string s;
    for (__ListPosition* p = q.GetHeadPosition(); p != nullptr;)
        s += anyText(PolicyQualifiers::GetNext(p)->qualifier) + " ";
    return s;
}

// Three sibling policies and the two PKIX qualifier types, CPS and user notice, as dotted text for
// the calls that take text.
const char* A = "1.3.6.1.4.1.32473.9.1";
const char* B = "1.3.6.1.4.1.32473.9.2";
const char* C = "1.3.6.1.4.1.32473.9.3";
const char* CPS = "1.3.6.1.5.5.7.2.1";
const char* UN = "1.3.6.1.5.5.7.2.2";

}  // namespace

TEST(X509polSets, IntersectionKeepsOtherOrderAndMergesQualifiers)
{
    CertificatePolicies mine, other, result;
    ASSERT_EQ(mine.add(A), 1);
    ASSERT_EQ(mine.add(B), 1);
    ASSERT_EQ(other.add(B), 1);
    ASSERT_EQ(other.add(C), 1);
    ASSERT_EQ(other.add(A), 1);
    // Policy A gets a CPS of "1" and a notice on one side and a CPS of "2" on the other, so the
    // merge has both a clash and a qualifier that only one side has.
    addQualifier(mine.findPolicy(A)->policyQualifiers, CPS, "16 01 31");
    addQualifier(mine.findPolicy(A)->policyQualifiers, UN, "30 03 0C 01 55");
    addQualifier(other.findPolicy(A)->policyQualifiers, CPS, "16 01 32");

    ASSERT_EQ(result.add(C), 1);  // replaced by the result
    ASSERT_EQ(mine.setIntersection(other, result), 1);
    // The order comes from other, which lists B, C, A: C is not in mine and falls out, which
    // leaves B, A. Going by mine would give A, B.
    EXPECT_EQ(ids(result), std::string(B) + " " + A + " ");
    // Other's CPS comes first; mine adds only the notice, not its second CPS.
    EXPECT_EQ(qualifierValues(result.findPolicy(A)->policyQualifiers), "22:32 16:0C0155 ");
    EXPECT_TRUE(result.findPolicy(B)->policyQualifiers.IsEmpty());

    // The operands are left as they were.
    EXPECT_EQ(ids(mine), std::string(A) + " " + B + " ");
    EXPECT_EQ(mine.findPolicy(A)->policyQualifiers.GetCount(), 2);

    // The result may be an operand.
    ASSERT_EQ(mine.setIntersection(other, mine), 1);
    EXPECT_EQ(ids(mine), std::string(B) + " " + A + " ");
}

TEST(X509polSets, IntersectionWithEmptyOrAnyPolicy)
{
    CertificatePolicies a, empty, result;
    a.add(A);
    // The result is filled beforehand in these checks. An intersection that came out empty without
    // clearing it would leave B behind.
    result.add(B);
    EXPECT_EQ(a.setIntersection(empty, result), 1);
    EXPECT_TRUE(result.IsEmpty());
    result.add(B);
    EXPECT_EQ(empty.setIntersection(a, result), 1);
    EXPECT_TRUE(result.IsEmpty());

    // anyPolicy is an identifier like any other here.
    CertificatePolicies any, anyAndA;
    any.add(OID_ANY_POLICY);
    anyAndA.add(A);
    // {anyPolicy} and {A} have nothing in common for this operation. Code that wants anyPolicy to
    // stand for all policies has to handle that itself before or after the call.
    EXPECT_EQ(any.setIntersection(a, result), 1);
    EXPECT_TRUE(result.IsEmpty());
    anyAndA.add(OID_ANY_POLICY_TXT);
    EXPECT_EQ(anyAndA.setIntersection(any, result), 1);
    EXPECT_EQ(ids(result), std::string(OID_ANY_POLICY_TXT) + " ");
}

TEST(X509polSets, SetAddAddsByIdentifierOnly)
{
    PolicyQualifiers mine, other;
    addQualifier(mine, CPS, "16 01 78");
    addQualifier(other, CPS, "16 01 79");
    addQualifier(other, UN, "30 00");
    EXPECT_EQ(mine.setAdd(other), 1);
    // Only the notice was added. The CPS with value 79 was left out because mine already has that
    // identifier, and its own value 78 is kept.
    EXPECT_EQ(qualifierValues(mine), "22:78 16: ");
    // Adding a list to itself finds each identifier already there, so the count stays at two.
    EXPECT_EQ(mine.setAdd(mine), 1);
    EXPECT_EQ(mine.GetCount(), 2);
    ASSERT_NE(mine.findQualifier(UN), nullptr);
    EXPECT_EQ(mine.findQualifier("1.3.6.1.5.5.7.2.3"), nullptr);
}

TEST(X509polSets, AddAllowsDuplicatesAndRefusesBadText)
{
    CertificatePolicies cp;
    EXPECT_EQ(cp.add(A), 1);
    // The same identifier is accepted again, as text or as an object. Code that needs a list
    // without repeats has to look with findPolicy before adding.
    EXPECT_EQ(cp.add(ASNobjectId(A)), 1);
    EXPECT_EQ(cp.GetCount(), 2);
    // Text that does not parse and a null pointer both return 0, and the count below shows that no
    // half-built entry stays in the list.
    EXPECT_EQ(cp.add("1.x"), 0);
    EXPECT_EQ(cp.add(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(cp.GetCount(), 2);
    // With duplicates present the lookup returns the entry nearest the head.
    EXPECT_EQ(cp.findPolicy(A), CertificatePolicies::GetAt(cp.GetHeadPosition()));
    std::vector<char> out;
    cp.writeToVector(out);
    // Two entries of 14 octets make the outer length 28, 0x1C. Each is 30 0C with a ten-octet
    // identifier in which 32473 takes three octets, 81 FD 59. No empty qualifier list is written.
    EXPECT_EQ(toHex(out.data(), out.size()), "301C300C060A2B0601040181FD590901300C060A2B0601040181FD590901");
}

TEST(X509polSets, MappingsMatchOnBothIdentifiers)
{
    PolicyMappings pm;
    PolicyMapping* m1 = pm.AddNewTail();
    m1->issuerDomainPolicy.build(A);
    m1->subjectDomainPolicy.build(B);
    PolicyMapping* m2 = pm.AddNewTail();
    m2->issuerDomainPolicy.build(C);
    m2->subjectDomainPolicy.build(A);

    PolicyMapping probe;
    probe.issuerDomainPolicy.build(A);
    probe.subjectDomainPolicy.build(B);
    EXPECT_EQ(pm.isMapping(&probe), 1);
    // Both identifiers occur in the list but in different mappings, so matching issuer and subject
    // separately would wrongly answer yes.
    probe.subjectDomainPolicy.build(A);  // A->A: issuer of m1, subject of m2
    EXPECT_EQ(pm.isMapping(&probe), 0);
    probe.issuerDomainPolicy.build(C);
    EXPECT_EQ(pm.isMapping(&probe), 1);
    // A null probe is answered with 0.
    EXPECT_EQ(pm.isMapping(nullptr), 0);
}

TEST(X509polSets, PolicyEqualityNeedsQualifiersInOrder)
{
    PolicyInformation x, y;
    x.policyIdentifier.build(A);
    y.policyIdentifier.build(A);
    EXPECT_TRUE(x == y);
    addQualifier(x.policyQualifiers, CPS, "16 01 31");
    addQualifier(x.policyQualifiers, UN, "30 00");
    EXPECT_FALSE(x == y);
    addQualifier(y.policyQualifiers, UN, "30 00");
    addQualifier(y.policyQualifiers, CPS, "16 01 31");
    // The same two qualifiers in the opposite order make the policies differ. Code that wants to
    // compare them as sets cannot use this operator.
    EXPECT_FALSE(x == y);
    y = x;
    EXPECT_TRUE(x == y);
    // The qualifier value counts, with its tag.
    PolicyQualifierInfo* q = PolicyQualifiers::GetAt(y.policyQualifiers.GetHeadPosition());
    const std::vector<char> v = hex("0C 01 31");
    // Changes the first qualifier of y from 16 01 31 to 0C 01 31. The body "1" is the same and
    // only the string type differs, which is enough to make the policies unequal.
    q->qualifier.readFromBuff(v.data(), 3, 0);
    EXPECT_FALSE(x == y);
}

TEST(X509polSets, PolicyIdAndNoteBuildsAndReads)
{
    PolicyIdAndNote n;
    ASSERT_EQ(n.build("1.3.6.1.4.1.32473.2.5.1", "podpis kwalifikowany"), 1);
    std::vector<char> out;
    ASSERT_GT(n.writeToVector(out), 0);
    // The length 0x23 is 35: an identifier of 2+11 octets and an OCTET STRING of 2+20. The second
    // argument of toHex is the length of the note, 20 characters, and has to follow the text if it
    // changes.
    EXPECT_EQ(toHex(out.data(), out.size()),
              "3023060B2B0601040181FD590205010414" + toHex("podpis kwalifikowany", 20));
    PolicyIdAndNote back;
    ASSERT_EQ(back.readFromVector(out, 0), static_cast<long>(out.size()));
    EXPECT_TRUE(back == n);
    EXPECT_EQ(std::string(back.note.getMemory(), static_cast<size_t>(back.note.getContentsLength())),
              "podpis kwalifikowany");

    ASNobjectId other("1.3.6.1.4.1.32473.2.5.2");
    // build on an object already in use replaces its contents. The note is the same, so the
    // identifier alone makes the two differ.
    ASSERT_EQ(back.build(other, "podpis kwalifikowany"), 1);
    EXPECT_FALSE(back == n);
    // An empty note is allowed and gives a length of zero, while a null note is refused with 0
    // below.
    EXPECT_EQ(back.build("1.3.6.1.4.1.32473.2.5.1", ""), 1);
    EXPECT_EQ(back.note.getContentsLength(), 0);

    EXPECT_EQ(n.build("no identifier", "x"), 0);
    EXPECT_EQ(n.build(A, nullptr), 0);
    // A sequence with the identifier alone is refused on reading, since the note is not optional.
    const std::vector<char> bad = hex("30 05 06 03 2A 03 04");
    EXPECT_LE(back.readFromBuff(bad.data(), static_cast<long>(bad.size()), 0), 0);
}
