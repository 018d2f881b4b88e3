// Path policy processing over the NIST PKITS policy paths (certificate
// policies, require explicit policy, policy mappings, inhibit policy mapping,
// inhibit any policy) that need no revocation checking. Each row gives the
// PKITS verdict, which libcrypto's RFC 5280 path validation must reproduce, and
// the code of our table-based processing; rows where the two differ name the
// rule of our procedure that makes the difference.
#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asnoids.h"
#include "pathpol.h"
#include "signcert.h"
#include "suite_need.h"
#include "x509pol_util.h"

using namespace x509pol;

namespace {

// The trailing slash matters: loadDer, oursResult and SetUp append a bare file name to this string
// without adding a separator. The loaders also add the .crt suffix, so the names in the rows carry
// neither directory nor extension.
const char* kPkitsDir = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/";

// Dotted text is the common form for both validators: OBJ_txt2obj parses it for libcrypto,
// CertificatePolicies::add takes it for our procedure, and the table test compares it with the
// text of convToString. The rows keep just the pointer, which is fine because string literals live
// as long as the program.
const char* P1 = "2.16.840.1.101.3.2.1.48.1";
const char* P2 = "2.16.840.1.101.3.2.1.48.2";
const char* P3 = "2.16.840.1.101.3.2.1.48.3";
const char* P6 = "2.16.840.1.101.3.2.1.48.6";

// One path together with the policy inputs and the expected outcome for both validators. The rows
// fill it by position, so the order of the fields is part of the format: mappingInhibit and
// pkitsValid are neighbouring bools, and swapping them would still compile while changing what a
// row means.
struct PathRun {
    const char* test;                 // PKITS section and name
    // Order matters. Index 0 is the certificate directly below the trust anchor and back() is the
    // one being validated, so the list needs at least one entry. A one-element list, as in 4.8.15,
    // is an end entity issued by the anchor itself, with no intermediates.
    std::vector<const char*> path;    // certificates below the trust anchor, end entity last
    // A non-empty list does two things at once: it becomes the initial policy set, and it turns on
    // the explicit-policy requirement in both validators. A row therefore cannot ask for a
    // restricted set without also demanding an explicit policy.
    std::vector<const char*> policies;  // empty: {anyPolicy} without explicit policy
    bool mappingInhibit;
    bool pkitsValid;
    // Exact result expected from VerifyPath, where 0 means accepted. The rejecting rows
    // distinguish 6, 8 and 10, so a path refused for a different reason still fails the test.
    int ours;
    // Null demands that our accept or reject decision equals the PKITS verdict. Any text reverses
    // that check, so the two must then differ, and the text is printed if they turn out to agree.
    const char* why;  // why our code departs from the PKITS verdict
    // It stands last with a default so that rows which do not inhibit anyPolicy from the start can
    // leave it out; a row that needs it writes true after the why field.
    bool anyInhibit = false;  // initial-any-policy-inhibit
};

// Returns a new X509 that the caller must free, or null if the bytes do not parse as a
// certificate. d2i_X509 moves the pointer it is given past the parsed data, which is why a
// separate variable p is passed and not the buffer's own pointer. The result does not refer to the
// buffer, so the vector may go out of scope here.
X509* loadDer(const std::string& name)
{
    const std::vector<char> d = readFile(std::string(kPkitsDir) + name + ".crt");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data());
    return d2i_X509(nullptr, &p, static_cast<long>(d.size()));
}

// RFC 5280 path validation by libcrypto with the run's policy inputs.
bool libcryptoValid(const PathRun& r)
{
    // The anchor goes into the store, which is what makes it trusted; the certificates from the
    // row are only offered as untrusted material for building the chain. This is why the rows
    // begin below the anchor.
    X509_STORE* store = X509_STORE_new();
    X509* ta = loadDer("TrustAnchorRootCertificate");
    // The store takes its own reference to the certificate, so ta still has to be freed separately
    // at the end.
    X509_STORE_add_cert(store, ta);
    // The stack holds plain pointers and pushing takes no reference. The held vector therefore
    // remembers the same certificates, so that they can be freed one by one after verification.
    STACK_OF(X509)* chain = sk_X509_new_null();
    std::vector<X509*> held;
    // Takes everything except the last entry, which is the target and not an intermediate. Writing
    // i + 1 < size avoids subtracting from an unsigned size. For the three certificates of 4.8.4
    // it pushes indexes 0 and 1; for a single-certificate path it pushes nothing and the chain
    // stays empty.
    for (size_t i = 0; i + 1 < r.path.size(); ++i) {
        X509* c = loadDer(r.path[i]);
        held.push_back(c);
        sk_X509_push(chain, c);
    }
    X509* ee = loadDer(r.path.back());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // The context borrows the store, the target and the chain without taking them over, so they
    // must outlive it.
    X509_STORE_CTX_init(ctx, store, ee, chain);
    // The get0 form returns a pointer that still belongs to the context: changes through it affect
    // this verification, and it must not be freed here.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    // libcrypto leaves policy processing off by default. Without this flag a path whose only
    // defect is its policies would verify, and the invalid rows would no longer match their
    // verdict.
    unsigned long flags = X509_V_FLAG_POLICY_CHECK;
    // Same condition that oursResult passes to VerifyPath as its explicit-policy argument. The two
    // must stay in step, or the validators would be answering different questions about the same
    // row.
    if (!r.policies.empty())
        flags |= X509_V_FLAG_EXPLICIT_POLICY;
    if (r.mappingInhibit)
        flags |= X509_V_FLAG_INHIBIT_MAP;
    if (r.anyInhibit)
        flags |= X509_V_FLAG_INHIBIT_ANY;
    X509_VERIFY_PARAM_set_flags(param, flags);
    // Without a policy set libcrypto takes an empty user set; PKITS means {anyPolicy}.
    if (r.policies.empty())
        X509_VERIFY_PARAM_add0_policy(param, OBJ_txt2obj("2.5.29.32.0", 1));
    // The add0 call takes ownership of the object, so nothing is freed in this loop. The second
    // argument of OBJ_txt2obj restricts the input to dotted numbers, so the text is never looked
    // up as a name. Several policies accumulate: {P1, P2} accepts a path valid under either one,
    // as in the fourth row of 4.8.1.
    for (const char* oid : r.policies)
        X509_VERIFY_PARAM_add0_policy(param, OBJ_txt2obj(oid, 1));
    // The function returns 1 for a valid chain, 0 for a rejected one and may return a negative
    // value on an internal error. Comparing with 1 keeps an error from counting as valid, which a
    // plain conversion to bool would do.
    const bool ok = X509_verify_cert(ctx) == 1;
    // The context goes first because it still points at the target, the chain and the store
    // released below.
    X509_STORE_CTX_free(ctx);
    X509_free(ee);
    for (X509* c : held)
        X509_free(c);
    // Frees the stack alone; its certificates were released through held just above.
    // sk_X509_pop_free would release them a second time.
    sk_X509_free(chain);
    X509_free(ta);
    X509_STORE_free(store);
    return ok;
}

// Runs our procedure on the same files and policy inputs as libcryptoValid and returns its code.
// The trust anchor is not added, so the path is exactly what the row lists. If finalRows is given,
// the verifier's table is appended to it as text, whatever the code was; existing entries stay, so
// a caller that reuses the vector has to clear it.
int oursResult(const PathRun& r, std::vector<std::string>* finalRows = nullptr)
{
    ASNsequenceList<SignedCertificate> path;
    for (const char* name : r.path) {
        const std::vector<char> d = readFile(std::string(kPkitsDir) + name + ".crt");
        SignedCertificate* c = path.AddNewTail();
        // The count read must equal the file size, so a failed decode and a file with bytes left
        // over after the certificate are both refused. No row expects -100, which makes such a
        // problem show up as a wrong code and not as a policy result.
        if (c->readFromVector(d, 0) != static_cast<long>(d.size()))
            return -100;
    }
    // An empty list becomes the single entry anyPolicy, the same meaning libcryptoValid gives it.
    // For example, {} yields {anyPolicy} without an explicit-policy demand, while {P1} yields {P1}
    // with one.
    CertificatePolicies initial;
    if (r.policies.empty())
        initial.add(OID_ANY_POLICY);
    for (const char* oid : r.policies)
        initial.add(oid);
    // A new verifier for each call, so no table rows carry over from one path to the next.
    X509PathVerifier v;
    // The arguments after the path are, in order, explicit policy required, mapping inhibited,
    // initial policy set and anyPolicy inhibited. Three of them are bools, so a mix-up would
    // compile without complaint.
    const int code = v.VerifyPath(&path, !r.policies.empty(), r.mappingInhibit, initial, r.anyInhibit);
    // The table is a member of the verifier and has to be read before v goes out of scope on
    // return.
    if (finalRows != nullptr)
        for (int row = 0; row < v.authoritiesTable.getRowCount(); ++row) {
            std::string s;
            for (int c = 0; c < v.authoritiesTable.getColumnCount(); ++c) {
                std::string oid;
                v.authoritiesTable[row][c].policyIdentifier.convToString(oid);
                // The space follows every identifier, the last included, so the strings expected
                // by the table test end in a space too.
                s += oid + " ";
            }
            finalRows->push_back(s);
        }
    return code;
}

// Several paths recur with different inputs to separate the path's own policies from the caller's
// wishes. The no-policy path of 4.8.2 gives 0 with {} but 6 with {P1}, because an explicit policy
// is then required and none is left. The path of 4.8.1 gives 0 with {P1} and 10 with {P2}: a
// policy survives, but not one the caller accepts. Code 8 belongs to the two rows that map from or
// to anyPolicy. A new row must keep ours at 0 exactly when pkitsValid is true, unless it fills in
// why.
const std::vector<PathRun> kRuns = {
    // 4.8 Certificate Policies
    {"4.8.1 All Certificates Same Policy Test1", {"GoodCACert", "ValidCertificatePathTest1EE"}, {}, false, true, 0,
     nullptr},
    {"4.8.1 All Certificates Same Policy Test1 {P1}", {"GoodCACert", "ValidCertificatePathTest1EE"}, {P1}, false,
     true, 0, nullptr},
    {"4.8.1 All Certificates Same Policy Test1 {P2}", {"GoodCACert", "ValidCertificatePathTest1EE"}, {P2}, false,
     false, 10, nullptr},
    {"4.8.1 All Certificates Same Policy Test1 {P1,P2}", {"GoodCACert", "ValidCertificatePathTest1EE"}, {P1, P2},
     false, true, 0, nullptr},
    {"4.8.2 All Certificates No Policies Test2", {"NoPoliciesCACert", "AllCertificatesNoPoliciesTest2EE"}, {}, false,
     true, 0, nullptr},
    {"4.8.2 All Certificates No Policies Test2 explicit",
     {"NoPoliciesCACert", "AllCertificatesNoPoliciesTest2EE"}, {P1}, false, false, 6, nullptr},
    {"4.8.3 Different Policies Test3", {"GoodCACert", "PoliciesP2subCACert", "DifferentPoliciesTest3EE"}, {}, false,
     true, 0, nullptr},
    {"4.8.3 Different Policies Test3 {P1,P2}", {"GoodCACert", "PoliciesP2subCACert", "DifferentPoliciesTest3EE"},
     {P1, P2}, false, false, 6, nullptr},
    {"4.8.4 Different Policies Test4", {"GoodCACert", "GoodsubCACert", "DifferentPoliciesTest4EE"}, {}, false, false,
     6, nullptr},
    {"4.8.5 Different Policies Test5", {"GoodCACert", "PoliciesP2subCA2Cert", "DifferentPoliciesTest5EE"}, {}, false,
     false, 6, nullptr},
    {"4.8.6 Overlapping Policies Test6",
     {"PoliciesP1234CACert", "PoliciesP1234subCAP123Cert", "PoliciesP1234subsubCAP123P12Cert",
      "OverlappingPoliciesTest6EE"},
     {}, false, true, 0, nullptr},
    {"4.8.6 Overlapping Policies Test6 {P1}",
     {"PoliciesP1234CACert", "PoliciesP1234subCAP123Cert", "PoliciesP1234subsubCAP123P12Cert",
      "OverlappingPoliciesTest6EE"},
     {P1}, false, true, 0, nullptr},
    {"4.8.6 Overlapping Policies Test6 {P2}",
     {"PoliciesP1234CACert", "PoliciesP1234subCAP123Cert", "PoliciesP1234subsubCAP123P12Cert",
      "OverlappingPoliciesTest6EE"},
     {P2}, false, false, 10, nullptr},
    {"4.8.7 Different Policies Test7",
     {"PoliciesP123CACert", "PoliciesP123subCAP12Cert", "PoliciesP123subsubCAP12P1Cert", "DifferentPoliciesTest7EE"},
     {}, false, false, 6, nullptr},
    {"4.8.8 Different Policies Test8",
     {"PoliciesP12CACert", "PoliciesP12subCAP1Cert", "PoliciesP12subsubCAP1P2Cert", "DifferentPoliciesTest8EE"}, {},
     false, false, 6, nullptr},
    {"4.8.9 Different Policies Test9",
     {"PoliciesP123CACert", "PoliciesP123subCAP12Cert", "PoliciesP123subsubCAP12P2Cert",
      "PoliciesP123subsubsubCAP12P2P1Cert", "DifferentPoliciesTest9EE"},
     {}, false, false, 6, nullptr},
    {"4.8.10 All Certificates Same Policies Test10", {"PoliciesP12CACert", "AllCertificatesSamePoliciesTest10EE"},
     {}, false, true, 0, nullptr},
    {"4.8.10 All Certificates Same Policies Test10 {P1}",
     {"PoliciesP12CACert", "AllCertificatesSamePoliciesTest10EE"}, {P1}, false, true, 0, nullptr},
    {"4.8.10 All Certificates Same Policies Test10 {P2}",
     {"PoliciesP12CACert", "AllCertificatesSamePoliciesTest10EE"}, {P2}, false, true, 0, nullptr},
    {"4.8.11 All Certificates AnyPolicy Test11", {"anyPolicyCACert", "AllCertificatesanyPolicyTest11EE"}, {}, false,
     true, 0, nullptr},
    {"4.8.11 All Certificates AnyPolicy Test11 {P1}", {"anyPolicyCACert", "AllCertificatesanyPolicyTest11EE"}, {P1},
     false, true, 0, nullptr},
    {"4.8.12 Different Policies Test12", {"PoliciesP3CACert", "DifferentPoliciesTest12EE"}, {}, false, false, 6,
     nullptr},
    {"4.8.13 All Certificates Same Policies Test13 {P1}",
     {"PoliciesP123CACert", "AllCertificatesSamePoliciesTest13EE"}, {P1}, false, true, 0, nullptr},
    {"4.8.13 All Certificates Same Policies Test13 {P2}",
     {"PoliciesP123CACert", "AllCertificatesSamePoliciesTest13EE"}, {P2}, false, true, 0, nullptr},
    {"4.8.13 All Certificates Same Policies Test13 {P3}",
     {"PoliciesP123CACert", "AllCertificatesSamePoliciesTest13EE"}, {P3}, false, true, 0, nullptr},
    {"4.8.14 AnyPolicy Test14 {P1}", {"anyPolicyCACert", "AnyPolicyTest14EE"}, {P1}, false, true, 0, nullptr},
    {"4.8.14 AnyPolicy Test14 {P2}", {"anyPolicyCACert", "AnyPolicyTest14EE"}, {P2}, false, false, 10, nullptr},
    {"4.8.15 User Notice Qualifier Test15", {"UserNoticeQualifierTest15EE"}, {}, false, true, 0, nullptr},
    {"4.8.16 User Notice Qualifier Test16", {"GoodCACert", "UserNoticeQualifierTest16EE"}, {}, false, true, 0,
     nullptr},
    {"4.8.17 User Notice Qualifier Test17", {"GoodCACert", "UserNoticeQualifierTest17EE"}, {}, false, true, 0,
     nullptr},
    {"4.8.18 User Notice Qualifier Test18 {P1}", {"PoliciesP12CACert", "UserNoticeQualifierTest18EE"}, {P1}, false,
     true, 0, nullptr},
    {"4.8.18 User Notice Qualifier Test18 {P2}", {"PoliciesP12CACert", "UserNoticeQualifierTest18EE"}, {P2}, false,
     true, 0, nullptr},
    {"4.8.19 User Notice Qualifier Test19", {"UserNoticeQualifierTest19EE"}, {}, false, true, 0, nullptr},
    {"4.8.20 CPS Pointer Qualifier Test20", {"GoodCACert", "CPSPointerQualifierTest20EE"}, {}, false, true, 0,
     nullptr},
    {"4.8.20 CPS Pointer Qualifier Test20 explicit", {"GoodCACert", "CPSPointerQualifierTest20EE"}, {P1}, false,
     true, 0, nullptr},

    // 4.9 Require Explicit Policy
    {"4.9.1 Valid RequireExplicitPolicy Test1",
     {"requireExplicitPolicy10CACert", "requireExplicitPolicy10subCACert", "requireExplicitPolicy10subsubCACert",
      "requireExplicitPolicy10subsubsubCACert", "ValidrequireExplicitPolicyTest1EE"},
     {}, false, true, 0, nullptr},
    {"4.9.2 Valid RequireExplicitPolicy Test2",
     {"requireExplicitPolicy5CACert", "requireExplicitPolicy5subCACert", "requireExplicitPolicy5subsubCACert",
      "requireExplicitPolicy5subsubsubCACert", "ValidrequireExplicitPolicyTest2EE"},
     {}, false, true, 0, nullptr},
    {"4.9.3 Invalid RequireExplicitPolicy Test3",
     {"requireExplicitPolicy4CACert", "requireExplicitPolicy4subCACert", "requireExplicitPolicy4subsubCACert",
      "requireExplicitPolicy4subsubsubCACert", "InvalidrequireExplicitPolicyTest3EE"},
     {}, false, false, 6, nullptr},
    {"4.9.4 Valid RequireExplicitPolicy Test4",
     {"requireExplicitPolicy0CACert", "requireExplicitPolicy0subCACert", "requireExplicitPolicy0subsubCACert",
      "requireExplicitPolicy0subsubsubCACert", "ValidrequireExplicitPolicyTest4EE"},
     {}, false, true, 0, nullptr},
    {"4.9.5 Invalid RequireExplicitPolicy Test5",
     {"requireExplicitPolicy7CACert", "requireExplicitPolicy7subCARE2Cert", "requireExplicitPolicy7subsubCARE2RE4Cert",
      "requireExplicitPolicy7subsubsubCARE2RE4Cert", "InvalidrequireExplicitPolicyTest5EE"},
     {}, false, false, 6, nullptr},
    {"4.9.6 Valid Self-Issued requireExplicitPolicy Test6",
     {"requireExplicitPolicy2CACert", "requireExplicitPolicy2SelfIssuedCACert",
      "ValidSelfIssuedrequireExplicitPolicyTest6EE"},
     {}, false, true, 0, nullptr},
    {"4.9.7 Invalid Self-Issued requireExplicitPolicy Test7",
     {"requireExplicitPolicy2CACert", "requireExplicitPolicy2SelfIssuedCACert", "requireExplicitPolicy2subCACert",
      "InvalidSelfIssuedrequireExplicitPolicyTest7EE"},
     {}, false, false, 6, nullptr},
    {"4.9.8 Invalid Self-Issued requireExplicitPolicy Test8",
     {"requireExplicitPolicy2CACert", "requireExplicitPolicy2SelfIssuedCACert", "requireExplicitPolicy2subCACert",
      "requireExplicitPolicy2SelfIssuedsubCACert", "InvalidSelfIssuedrequireExplicitPolicyTest8EE"},
     {}, false, false, 6, nullptr},

    // 4.10 Policy Mappings
    {"4.10.1 Valid Policy Mapping Test1 {P1}", {"Mapping1to2CACert", "ValidPolicyMappingTest1EE"}, {P1}, false,
     true, 0, nullptr},
    {"4.10.1 Valid Policy Mapping Test1 {P2}", {"Mapping1to2CACert", "ValidPolicyMappingTest1EE"}, {P2}, false,
     false, 10, nullptr},
    {"4.10.1 Valid Policy Mapping Test1 mapping inhibited", {"Mapping1to2CACert", "ValidPolicyMappingTest1EE"}, {},
     true, false, 6, nullptr},
    {"4.10.2 Invalid Policy Mapping Test2", {"Mapping1to2CACert", "InvalidPolicyMappingTest2EE"}, {}, false, false,
     6, nullptr},
    {"4.10.2 Invalid Policy Mapping Test2 mapping inhibited", {"Mapping1to2CACert", "InvalidPolicyMappingTest2EE"},
     {}, true, false, 6, nullptr},
    {"4.10.3 Valid Policy Mapping Test3 {P1}",
     {"P12Mapping1to3CACert", "P12Mapping1to3subCACert", "P12Mapping1to3subsubCACert", "ValidPolicyMappingTest3EE"},
     {P1}, false, false, 10, nullptr},
    {"4.10.3 Valid Policy Mapping Test3 {P2}",
     {"P12Mapping1to3CACert", "P12Mapping1to3subCACert", "P12Mapping1to3subsubCACert", "ValidPolicyMappingTest3EE"},
     {P2}, false, true, 0, nullptr},
    {"4.10.4 Invalid Policy Mapping Test4",
     {"P12Mapping1to3CACert", "P12Mapping1to3subCACert", "P12Mapping1to3subsubCACert", "InvalidPolicyMappingTest4EE"},
     {}, false, false, 6, nullptr},
    {"4.10.5 Valid Policy Mapping Test5 {P1}",
     {"P1Mapping1to234CACert", "P1Mapping1to234subCACert", "ValidPolicyMappingTest5EE"}, {P1}, false, true, 0,
     nullptr},
    {"4.10.5 Valid Policy Mapping Test5 {P6}",
     {"P1Mapping1to234CACert", "P1Mapping1to234subCACert", "ValidPolicyMappingTest5EE"}, {P6}, false, false, 10,
     nullptr},
    {"4.10.6 Valid Policy Mapping Test6 {P1}",
     {"P1Mapping1to234CACert", "P1Mapping1to234subCACert", "ValidPolicyMappingTest6EE"}, {P1}, false, true, 0,
     nullptr},
    {"4.10.6 Valid Policy Mapping Test6 {P6}",
     {"P1Mapping1to234CACert", "P1Mapping1to234subCACert", "ValidPolicyMappingTest6EE"}, {P6}, false, false, 10,
     nullptr},
    {"4.10.7 Invalid Mapping From anyPolicy Test7", {"MappingFromanyPolicyCACert", "InvalidMappingFromanyPolicyTest7EE"},
     {}, false, false, 8, nullptr},
    {"4.10.8 Invalid Mapping To anyPolicy Test8", {"MappingToanyPolicyCACert", "InvalidMappingToanyPolicyTest8EE"},
     {}, false, false, 8, nullptr},
    {"4.10.9 Valid Policy Mapping Test9", {"PanyPolicyMapping1to2CACert", "ValidPolicyMappingTest9EE"}, {}, false,
     true, 0, nullptr},
    {"4.10.10 Invalid Policy Mapping Test10",
     {"GoodCACert", "GoodsubCAPanyPolicyMapping1to2CACert", "InvalidPolicyMappingTest10EE"}, {}, false, false, 6,
     nullptr},
    {"4.10.11 Valid Policy Mapping Test11",
     {"GoodCACert", "GoodsubCAPanyPolicyMapping1to2CACert", "ValidPolicyMappingTest11EE"}, {}, false, true, 0,
     nullptr},
    {"4.10.12 Valid Policy Mapping Test12 {P1}", {"P12Mapping1to3CACert", "ValidPolicyMappingTest12EE"}, {P1}, false,
     true, 0, nullptr},
    {"4.10.12 Valid Policy Mapping Test12 {P2}", {"P12Mapping1to3CACert", "ValidPolicyMappingTest12EE"}, {P2}, false,
     true, 0, nullptr},
    {"4.10.13 Valid Policy Mapping Test13", {"P1anyPolicyMapping1to2CACert", "ValidPolicyMappingTest13EE"}, {}, false,
     true, 0, nullptr},
    {"4.10.14 Valid Policy Mapping Test14", {"P1anyPolicyMapping1to2CACert", "ValidPolicyMappingTest14EE"}, {}, false,
     true, 0, nullptr},

    // 4.11 Inhibit Policy Mapping
    {"4.11.1 Invalid inhibitPolicyMapping Test1",
     {"inhibitPolicyMapping0CACert", "inhibitPolicyMapping0subCACert", "InvalidinhibitPolicyMappingTest1EE"}, {},
     false, false, 6, nullptr},
    {"4.11.2 Valid inhibitPolicyMapping Test2",
     {"inhibitPolicyMapping1P12CACert", "inhibitPolicyMapping1P12subCACert", "ValidinhibitPolicyMappingTest2EE"}, {},
     false, true, 0, nullptr},
    {"4.11.3 Invalid inhibitPolicyMapping Test3",
     {"inhibitPolicyMapping1P12CACert", "inhibitPolicyMapping1P12subCACert", "inhibitPolicyMapping1P12subsubCACert",
      "InvalidinhibitPolicyMappingTest3EE"},
     {}, false, false, 6, nullptr},
    {"4.11.4 Valid inhibitPolicyMapping Test4",
     {"inhibitPolicyMapping1P12CACert", "inhibitPolicyMapping1P12subCACert", "inhibitPolicyMapping1P12subsubCACert",
      "ValidinhibitPolicyMappingTest4EE"},
     {}, false, true, 0, nullptr},
    {"4.11.5 Invalid inhibitPolicyMapping Test5",
     {"inhibitPolicyMapping5CACert", "inhibitPolicyMapping5subCACert", "inhibitPolicyMapping5subsubCACert",
      "inhibitPolicyMapping5subsubsubCACert", "InvalidinhibitPolicyMappingTest5EE"},
     {}, false, false, 6, nullptr},
    {"4.11.6 Invalid inhibitPolicyMapping Test6",
     {"inhibitPolicyMapping1P12CACert", "inhibitPolicyMapping1P12subCAIPM5Cert",
      "inhibitPolicyMapping1P12subsubCAIPM5Cert", "InvalidinhibitPolicyMappingTest6EE"},
     {}, false, false, 6, nullptr},
    {"4.11.7 Valid Self-Issued inhibitPolicyMapping Test7",
     {"inhibitPolicyMapping1P1CACert", "inhibitPolicyMapping1P1SelfIssuedCACert", "inhibitPolicyMapping1P1subCACert",
      "ValidSelfIssuedinhibitPolicyMappingTest7EE"},
     {}, false, true, 0, nullptr},
    {"4.11.8 Invalid Self-Issued inhibitPolicyMapping Test8",
     {"inhibitPolicyMapping1P1CACert", "inhibitPolicyMapping1P1SelfIssuedCACert", "inhibitPolicyMapping1P1subCACert",
      "inhibitPolicyMapping1P1subsubCACert", "InvalidSelfIssuedinhibitPolicyMappingTest8EE"},
     {}, false, false, 6, nullptr},
    {"4.11.9 Invalid Self-Issued inhibitPolicyMapping Test9",
     {"inhibitPolicyMapping1P1CACert", "inhibitPolicyMapping1P1SelfIssuedCACert", "inhibitPolicyMapping1P1subCACert",
      "inhibitPolicyMapping1P1subsubCACert", "InvalidSelfIssuedinhibitPolicyMappingTest9EE"},
     {}, false, false, 6, nullptr},
    {"4.11.10 Invalid Self-Issued inhibitPolicyMapping Test10",
     {"inhibitPolicyMapping1P1CACert", "inhibitPolicyMapping1P1SelfIssuedCACert", "inhibitPolicyMapping1P1subCACert",
      "inhibitPolicyMapping1P1SelfIssuedsubCACert", "InvalidSelfIssuedinhibitPolicyMappingTest10EE"},
     {}, false, false, 6, nullptr},
    {"4.11.11 Invalid Self-Issued inhibitPolicyMapping Test11",
     {"inhibitPolicyMapping1P1CACert", "inhibitPolicyMapping1P1SelfIssuedCACert", "inhibitPolicyMapping1P1subCACert",
      "inhibitPolicyMapping1P1SelfIssuedsubCACert", "InvalidSelfIssuedinhibitPolicyMappingTest11EE"},
     {}, false, false, 6, nullptr},

    // 4.12 Inhibit Any Policy
    {"4.12.1 Invalid inhibitAnyPolicy Test1", {"inhibitAnyPolicy0CACert", "InvalidinhibitAnyPolicyTest1EE"}, {},
     false, false, 6, nullptr},
    {"4.12.2 Valid inhibitAnyPolicy Test2", {"inhibitAnyPolicy0CACert", "ValidinhibitAnyPolicyTest2EE"}, {}, false,
     true, 0, nullptr},
    {"4.12.3 inhibitAnyPolicy Test3",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1subCA1Cert", "inhibitAnyPolicyTest3EE"}, {}, false, true, 0,
     nullptr},
    {"4.12.4 Invalid inhibitAnyPolicy Test4",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1subCA1Cert", "InvalidinhibitAnyPolicyTest4EE"}, {}, false, false,
     6, nullptr},
    {"4.12.5 Invalid inhibitAnyPolicy Test5",
     {"inhibitAnyPolicy5CACert", "inhibitAnyPolicy5subCACert", "inhibitAnyPolicy5subsubCACert",
      "InvalidinhibitAnyPolicyTest5EE"},
     {}, false, false, 6, nullptr},
    {"4.12.6 Invalid inhibitAnyPolicy Test6",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1subCAIAP5Cert", "InvalidinhibitAnyPolicyTest6EE"}, {}, false,
     false, 6, nullptr},
    {"4.12.7 Valid Self-Issued inhibitAnyPolicy Test7",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1SelfIssuedCACert", "inhibitAnyPolicy1subCA2Cert",
      "ValidSelfIssuedinhibitAnyPolicyTest7EE"},
     {}, false, true, 0, nullptr},
    {"4.12.8 Invalid Self-Issued inhibitAnyPolicy Test8",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1SelfIssuedCACert", "inhibitAnyPolicy1subCA2Cert",
      "inhibitAnyPolicy1subsubCA2Cert", "InvalidSelfIssuedinhibitAnyPolicyTest8EE"},
     {}, false, false, 6, nullptr},
    {"4.12.9 Valid Self-Issued inhibitAnyPolicy Test9",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1SelfIssuedCACert", "inhibitAnyPolicy1subCA2Cert",
      "inhibitAnyPolicy1SelfIssuedsubCA2Cert", "ValidSelfIssuedinhibitAnyPolicyTest9EE"},
     {}, false, true, 0, nullptr},
    {"4.12.10 Invalid Self-Issued inhibitAnyPolicy Test10",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1SelfIssuedCACert", "inhibitAnyPolicy1subCA2Cert",
      "InvalidSelfIssuedinhibitAnyPolicyTest10EE"},
     {}, false, false, 6, nullptr},

    // The same paths with anyPolicy inhibited from the start: an anyPolicy of a
    // CA matches nothing, the policies named beside it still do.
    {"4.8.11 All Certificates AnyPolicy Test11 anyPolicy inhibited",
     {"anyPolicyCACert", "AllCertificatesanyPolicyTest11EE"}, {}, false, false, 6, nullptr, true},
    {"4.12.2 Valid inhibitAnyPolicy Test2 anyPolicy inhibited",
     {"inhibitAnyPolicy0CACert", "ValidinhibitAnyPolicyTest2EE"}, {}, false, true, 0, nullptr, true},
    {"4.12.3 inhibitAnyPolicy Test3 anyPolicy inhibited",
     {"inhibitAnyPolicy1CACert", "inhibitAnyPolicy1subCA1Cert", "inhibitAnyPolicyTest3EE"}, {}, false, false, 6,
     nullptr, true},
};

}  // namespace

class X509polPkits : public ::testing::Test {
protected:
    // Runs before each test of the fixture. One file stands for the whole directory; the anchor is
    // chosen well, since libcryptoValid loads it for every row. The second argument names the
    // package that installs the vectors.
    void SetUp() override
    {
        SUITE_NEED_PATH(std::string(kPkitsDir) + "TrustAnchorRootCertificate.crt", "python3-cryptography-vectors");
    }
};

// Each row is checked three ways: the oracle against the PKITS verdict, our code against the
// expected number, and the expected number against the verdict. The first guards the inputs: if
// libcrypto disagrees, the path or the policy settings of the row are suspect before our procedure
// is.
TEST_F(X509polPkits, PolicyPathsGiveTheirCodes)
{
    for (const PathRun& r : kRuns) {
        // The checks share the same source lines for all rows, so this adds the row's name to a
        // failure message. Because they are EXPECT and not ASSERT, one failing row does not hide
        // the ones after it.
        SCOPED_TRACE(r.test);
        EXPECT_EQ(libcryptoValid(r), r.pkitsValid) << "the RFC 5280 oracle disagrees with the PKITS verdict";
        EXPECT_EQ(oursResult(r), r.ours);
        // Compares two columns of the row itself and does not run a validator, so it catches a
        // wrongly entered row. In 4.8.1 {P2}, ours is 10 and pkitsValid is false, and false equals
        // false; an entry of 0 there would fail here.
        if (r.why == nullptr) {
            EXPECT_EQ(r.ours == 0, r.pkitsValid);
        } else {
            EXPECT_NE(r.ours == 0, r.pkitsValid) << r.why;
        }
    }
}

// The table itself after a path: the mapped row of 4.10.5 and the pruned rows
// of 4.8.6.
TEST_F(X509polPkits, TableRowsAfterThePath)
{
    std::vector<std::string> rows;
    // Same path and inputs as the {P1} row of 4.10.5 in the table above. There only the code is
    // checked; here the surviving table row is examined as well, since a code of 0 alone does not
    // show which mapping was followed.
    const PathRun mapping{"4.10.5", {"P1Mapping1to234CACert", "P1Mapping1to234subCACert", "ValidPolicyMappingTest5EE"},
                      {P1}, false, true, 0, nullptr};
    ASSERT_EQ(oursResult(mapping, &rows), 0);
    // P1 mapped to P2, P3 and P4 by the CA, P4 to P6 by the sub-CA: only the row
    // that ends in the end entity's P6 is left.
    ASSERT_EQ(rows.size(), 1u);
    // Columns follow the path from the top, one for each of the three certificates: P1 at the CA,
    // the mapped P4 at the sub-CA, P6 at the end entity. The size check before it must be an
    // ASSERT, because rows[0] would be out of range on an empty vector.
    EXPECT_EQ(rows[0], std::string(P1) + " 2.16.840.1.101.3.2.1.48.4 " + P6 + " ");

    // oursResult appends, so without this the row from the mapping path would remain and the size
    // check below would see 2 rows.
    rows.clear();
    const PathRun overlapping{"4.8.6",
                          {"PoliciesP1234CACert", "PoliciesP1234subCAP123Cert", "PoliciesP1234subsubCAP123P12Cert",
                           "OverlappingPoliciesTest6EE"},
                          {P1}, false, true, 0, nullptr};
    ASSERT_EQ(oursResult(overlapping, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    // No mapping takes place here, so the same policy is repeated in every column, four times for
    // four certificates. The other policies of the upper CAs are not shared by the whole path, and
    // their rows must be gone.
    EXPECT_EQ(rows[0], std::string(P1) + " " + P1 + " " + P1 + " " + P1 + " ");
}

// The trust anchor on the path: it has no certificatePolicies, so the table
// empties at once and only an explicit-policy requirement decides.
TEST_F(X509polPkits, TrustAnchorWithoutPoliciesEmptiesTheTable)
{
    // Only our procedure is run on this path; libcryptoValid gets the anchor from its store and
    // expects lists that start below it. The variable is not const because the policy set is
    // changed between the two runs.
    PathRun withAnchor{"anchor", {"TrustAnchorRootCertificate", "GoodCACert", "ValidCertificatePathTest1EE"}, {}, false,
                   true, 0, nullptr};
    EXPECT_EQ(oursResult(withAnchor), 0);
    // Setting {P1} also switches on the explicit-policy requirement. Without the anchor, the same
    // two certificates and {P1} give 0 in the 4.8.1 row, so the change to 6 comes from the
    // anchor's missing policies alone.
    withAnchor.policies = {P1};
    EXPECT_EQ(oursResult(withAnchor), 6);
}
