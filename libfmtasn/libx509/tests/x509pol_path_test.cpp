// Path policy processing on short paths made by the openssl command: basic
// constraints and path length, the policy table through policies, mappings and
// constraints, the final intersection with the user's set, extension values
// that do not decode or do not fit; and the policy table's own operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "pathpol.h"
#include "signcert.h"
#include "x509pol_util.h"
#include "suite_need.h"

using namespace x509pol;

namespace {

// Policy identifiers for the paths. run() turns them back into the short names used in the
// expected rows, so a new constant here needs its own branch there. Q1 and Q2 serve as mapping
// targets.
const char* A = "1.3.6.1.4.1.32473.9.1";
const char* B = "1.3.6.1.4.1.32473.9.2";
const char* Q1 = "1.3.6.1.4.1.32473.9.3";
const char* Q2 = "1.3.6.1.4.1.32473.9.4";

// One certificate of a path: its common name (equal to its issuer's for a
// self-issued certificate) and its extension lines.
struct CertSpec {
    std::string cn;
    // Copied as it stands into the [ext] section of the config file, so each line must be complete
    // and end with a newline where another may follow.
    std::string ext;
};

// Makes certificate chains with the openssl command. The constructor makes one EC key, and each
// certificate of each chain is issued for and signed with that key, so the certificates differ
// only in names, serial numbers and extensions.
class Chains {
public:
    // The key path is set only after the key was made, so an empty path means that openssl or the
    // temporary directory was not usable. make() needs the key and must not be called before this
    // is true.
    bool ready() const { return !keyPath.empty(); }

    Chains()
    {
        if (!suitetest::haveProgram("openssl") || tmp.dir.empty())
            return;
        const std::string key = tmp.path("key.pem");
        // The path is stored only when the command exits with 0. A failure leaves keyPath empty
        // and is noticed through ready().
        if (std::system(("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key +
                         " > /dev/null 2>&1")
                            .c_str()) == 0)
            keyPath = key;
    }

    // The DER of every certificate, the first one self-signed, each next one
    // issued by the one before it; empty when openssl failed.
    std::vector<std::vector<char>> make(const std::vector<CertSpec>& specs)
    {
        std::vector<std::vector<char>> out;
        std::string prev;
        for (const CertSpec& s : specs) {
            // The counter runs on over all calls, so a later chain does not overwrite the files of
            // an earlier one, and the certificates issued with -set_serial get numbers that differ
            // within this object.
            const std::string base = tmp.path("c" + std::to_string(++serial));
            // The file serves both the request, which takes the name from [dn] without prompting,
            // and the issuing step, which takes the extensions from [ext].
            tmp.put("c" + std::to_string(serial) + ".cnf",
                    "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + s.cn + "\n[ext]\n" + s.ext + "\n");
            std::string cmd;
            if (prev.empty()) {
                cmd = "openssl req -x509 -new -key " + keyPath + " -days 2 -config " + base + ".cnf -extensions ext -out " +
                      base + ".pem";
            } else {
                // The issuer name is taken from the previous certificate. The extensions are given
                // with -extfile, because they belong to the issued certificate and are not put
                // into the request. If s.cn equals the previous name, the result is self-issued.
                cmd = "openssl req -new -key " + keyPath + " -config " + base + ".cnf -out " + base +
                      ".csr && openssl x509 -req -in " + base + ".csr -CA " + prev + ".pem -CAkey " + keyPath +
                      " -set_serial " + std::to_string(serial) + " -days 2 -extfile " + base +
                      ".cnf -extensions ext -out " + base + ".pem";
            }
            // The steps are joined with &&, so a failure in one of them makes the whole command
            // fail. The parentheses send the output of all steps to the same log.
            cmd = "(" + cmd + " && openssl x509 -in " + base + ".pem -outform DER -out " + base + ".der) > " + base +
                  ".log 2>&1";
            if (std::system(cmd.c_str()) != 0) {
                ADD_FAILURE() << cmd << "\n" << readFile(base + ".log").data();
                // An empty result makes the size checks in the tests fail, so they stop there
                // instead of verifying a shortened path.
                return {};
            }
            out.push_back(readFile(base + ".der"));
            // The next certificate is issued by this one, which makes the order of the result root
            // first and end entity last.
            prev = base;
        }
        return out;
    }

private:
    TempDir tmp;
    std::string keyPath;
    int serial = 0;
};

struct Outcome {
    // Stays at -100 when a certificate could not be read, a value that no test here expects from
    // the verifier.
    int code = -100;
    std::vector<std::string> rows;  // the table's rows at the end, cell identifiers
};

// Reads the certificates into a path, verifies it and returns the code with the final policy table
// as text. The user's set comes before the flags here, while VerifyPath takes it after the first
// two, so watch the order when adding a flag.
Outcome run(const std::vector<std::vector<char>>& ders, const std::vector<const char*>& initial, bool explicitPolicy,
            bool mappingInhibit = false, bool anyInhibit = false)
{
    Outcome o;
    ASNsequenceList<SignedCertificate> path;
    for (const std::vector<char>& d : ders) {
        SignedCertificate* c = path.AddNewTail();
        // Each certificate must be read to its last octet. If one is not, the verifier is not
        // called and the rows stay empty.
        if (c->readFromVector(d, 0) != static_cast<long>(d.size()))
            return o;
    }
    CertificatePolicies set;
    for (const char* p : initial)
        set.add(p);
    X509PathVerifier v;
    o.code = v.VerifyPath(&path, explicitPolicy, mappingInhibit, set, anyInhibit);
    // The table belongs to the verifier and is read after the call whatever the code was. That is
    // how a path refused with code 10 can still be checked for its rows.
    for (int r = 0; r < v.authoritiesTable.getRowCount(); ++r) {
        std::string s;
        // A row has one cell per certificate, root first. "any B B " is a policy line that was
        // anyPolicy in the root and B in the two certificates below it.
        for (int c = 0; c < v.authoritiesTable.getColumnCount(); ++c) {
            std::string id;
            v.authoritiesTable[r][c].policyIdentifier.convToString(id);
            s += (id == OID_ANY_POLICY_TXT ? std::string("any") : id == A ? "A" : id == B ? "B" : id == Q1 ? "Q1"
                                                                                     : id == Q2   ? "Q2"
                                                                                                  : id) +
                 " ";
        }
        o.rows.push_back(s);
    }
    return o;
}

// Marks a certificate as a CA without limiting the path length. It ends with a newline so that
// other extension lines can be appended.
const std::string BC = "basicConstraints = critical,CA:TRUE\n";
// Builds one certificatePolicies line. The list is in openssl config syntax, separated by commas,
// and pol("") is not the way to an empty policy list; the tests use DER:3000 for that.
std::string pol(const std::string& list) { return "certificatePolicies = " + list + "\n"; }

}  // namespace

class X509polPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before each test body, since without a key make() has nothing to sign with.
        SUITE_NEED(chains.ready(), "the openssl command line could not make the key", "openssl");
    }
    // GoogleTest builds the fixture anew for each test, so each test has its own key and
    // directory.
    Chains chains;
};

TEST_F(X509polPath, PoliciesThroughTheTable)
{
    const std::string any = OID_ANY_POLICY_TXT;
    // The same identifier as any, kept as a C string because the user's set takes pointers. The
    // std::string form is for joining policy lists.
    const char* anyId = OID_ANY_POLICY_TXT;
    struct Case {
        const char* what;
        // Root first. With anyPolicy in the root, A and B in the CA and B in the end entity, the
        // table first has the rows any A and any B; the end entity keeps only the second, so "any
        // B B " remains.
        std::vector<CertSpec> path;
        // The user's set is matched against the policy as the upper CAs named it and not as the
        // end entity did: "A A Q1 " passes for {A} although the end entity holds Q1. The row "any
        // B B " passes for {B} and gives 10 for {A}.
        std::vector<const char*> initial;
        // When false, a missing policy does not fail the path unless a certificate demands one. A
        // count of requireExplicitPolicy:1 in the root has run out by the end entity and gives 6;
        // a count of 5 does not run out on a path of three.
        bool explicitPolicy;
        // Inhibited mapping deletes the mapped row, so a path that depends on it gives 6. With
        // inhibitPolicyMapping:1 in the root the next CA may still map A to B, but the CA after it
        // may not map B to Q1. A self-issued certificate in between does not use up the count.
        bool mappingInhibit;
        // 0 accepts the path, 6 means that no policy is left although one is required, and 10 that
        // the remaining policies do not agree with the user's set.
        int code;
        std::vector<std::string> rows;  // null-free list; empty: not checked
    } cases[] = {
        {"single certificate, user set holds its policy", {{"r", BC + pol(A)}}, {A}, true, false, 0, {"A "}},
        {"single certificate, other user set, explicit", {{"r", BC + pol(A)}}, {B}, true, false, 10, {"A "}},
        {"single certificate, other user set, not explicit", {{"r", BC + pol(A)}}, {B}, false, false, 0, {}},
        {"anchor without policies, explicit", {{"r", BC}, {"ca", BC + pol(A)}, {"ee", pol(A)}}, {A}, true, false, 6,
         {}},
        {"anchor without policies, not explicit", {{"r", BC}, {"ca", BC + pol(A)}, {"ee", pol(A)}}, {anyId}, false,
         false, 0, {}},
        {"anchor without policies, requireExplicitPolicy 0",
         {{"r", BC + "policyConstraints = requireExplicitPolicy:0\n"}, {"ca", BC + pol(A)}, {"ee", pol(A)}}, {anyId},
         false, false, 6, {}},
        {"requireExplicitPolicy 1 counts the next certificate",
         {{"r", BC + pol(any) + "policyConstraints = requireExplicitPolicy:1\n"}, {"ca", BC}, {"ee", pol(A)}}, {anyId},
         false, false, 6, {}},
        {"requireExplicitPolicy 5 never takes effect",
         {{"r", BC + pol(any) + "policyConstraints = requireExplicitPolicy:5\n"}, {"ca", BC}, {"ee", pol(A)}}, {anyId},
         false, false, 0, {}},
        {"anyPolicy root, two policies, end entity keeps one",
         {{"r", BC + pol(any)}, {"ca", BC + pol(std::string(A) + "," + B)}, {"ee", pol(B)}}, {B}, true, false, 0,
         {"any B B "}},
        {"the same path against the other policy",
         {{"r", BC + pol(any)}, {"ca", BC + pol(std::string(A) + "," + B)}, {"ee", pol(B)}}, {A}, true, false, 10,
         {"any B B "}},
        {"anyPolicy in a certificate keeps every row",
         {{"r", BC + pol(std::string(A) + "," + B)}, {"ca", BC + pol(any)}, {"ee", pol(any)}}, {B}, true, false, 0,
         {"A A A ", "B B B "}},
        {"empty policy list under anyPolicy empties the table",
         {{"r", BC + "certificatePolicies = DER:3000\n"}, {"ee", pol(A)}}, {B}, true, false, 6, {}},
        {"empty policy list under a specific policy empties the table",
         {{"r", BC + pol(A)}, {"ee", "certificatePolicies = DER:3000\n"}}, {A}, true, false, 6, {}},
        {"mapping to two policies splits the row",
         {{"r", BC + pol(A)}, {"ca", BC + pol(A) + "policyMappings = " + A + ":" + Q1 + "," + A + ":" + Q2 + "\n"},
          {"ee", pol(std::string(Q1) + "," + Q2)}},
         {A}, true, false, 0, {"A A Q1 ", "A A Q2 "}},
        {"mapping under anyPolicy maps row 0",
         {{"r", BC + pol(any) + "policyMappings = " + A + ":" + B + "\n"}, {"ee", pol(B)}}, {A}, true, false, 0,
         {"A B "}},
        {"initial mapping inhibit deletes the mapped row",
         {{"r", BC + pol(A)}, {"ca", BC + pol(A) + "policyMappings = " + A + ":" + B + "\n"}, {"ee", pol(B)}}, {A},
         true, true, 6, {}},
        {"inhibitPolicyMapping 0 stops the next certificate's mapping",
         {{"r", BC + pol(A) + "policyConstraints = inhibitPolicyMapping:0\n"},
          {"ca", BC + pol(A) + "policyMappings = " + A + ":" + B + "\n"},
          {"ee", pol(B)}},
         {A}, true, false, 6, {}},
        {"inhibitPolicyMapping 1 lets the next certificate map",
         {{"r", BC + pol(A) + "policyConstraints = inhibitPolicyMapping:1\n"},
          {"ca", BC + pol(A) + "policyMappings = " + A + ":" + B + "\n"},
          {"ee", pol(B)}},
         {A}, true, false, 0, {"A A B "}},
        {"inhibitPolicyMapping 1 stops the one after",
         {{"r", BC + pol(A) + "policyConstraints = inhibitPolicyMapping:1\n"},
          {"ca", BC + pol(A) + "policyMappings = " + A + ":" + B + "\n"},
          {"ca2", BC + pol(B) + "policyMappings = " + B + ":" + Q1 + "\n"},
          {"ee", pol(Q1)}},
         {A}, true, false, 6, {}},
        {"a self-issued certificate does not count down inhibitPolicyMapping",
         {{"r", BC + pol(A) + "policyConstraints = inhibitPolicyMapping:1\n"},
          {"r", BC + pol(A)},
          {"ca", BC + pol(A) + "policyMappings = " + A + ":" + B + "\n"},
          {"ee", pol(B)}},
         {A}, true, false, 0, {"A A A B "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<char>> ders = chains.make(c.path);
        // A chain that could not be made comes back empty, so this stops the test before the
        // verifier sees a wrong path.
        ASSERT_EQ(ders.size(), c.path.size());
        const Outcome o = run(ders, c.initial, c.explicitPolicy, c.mappingInhibit);
        EXPECT_EQ(o.code, c.code) << X509PathVerifier::printError(o.code);
        // An empty list in the table means that the rows are not looked at. It does not claim that
        // the policy table is empty.
        if (!c.rows.empty()) {
            EXPECT_EQ(o.rows, c.rows);
        }
    }
}

// The inhibitAnyPolicy count: set by the initial input or by a CA's
// extension (the smaller value wins), counted down by each certificate that
// is not self-issued; once it runs out, anyPolicy in a certificate matches
// nothing, except in a self-issued certificate that is not the last one. The
// first certificate of each path is self-signed, hence self-issued.
TEST_F(X509polPath, InhibitAnyPolicy)
{
    const std::string any = OID_ANY_POLICY_TXT;
    const std::string iap0 = "inhibitAnyPolicy = 0\n";
    const std::string iap1 = "inhibitAnyPolicy = 1\n";
    struct Case {
        const char* what;
        // Example with a count of 1 in the root: anyPolicy in the next CA still matches, but that
        // CA brings the count to 0, so anyPolicy in the end entity matches nothing and the code is
        // 6. With a second self-issued "r" in between the count stays at 1 and the CA below may
        // still use anyPolicy.
        std::vector<CertSpec> path;
        // Starts the path as if the count had already run out. The root can still introduce
        // anyPolicy, because it is self-issued and not the last certificate.
        bool anyInhibit;  // the initial input
        int code;
        std::vector<std::string> rows;  // empty: not checked
    } cases[] = {
        {"no inhibition: anyPolicy of a CA keeps the row", {{"r", BC + pol(A)}, {"ca", BC + pol(any)}, {"ee", pol(A)}},
         false, 0, {"A A A "}},
        {"inhibitAnyPolicy 0: anyPolicy of the next CA matches nothing",
         {{"r", BC + pol(A) + iap0}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, false, 6, {}},
        {"inhibitAnyPolicy 0: a policy named beside anyPolicy still matches",
         {{"r", BC + pol(A) + iap0}, {"ca", BC + pol(any + "," + A)}, {"ee", pol(A)}}, false, 0, {"A A A "}},
        {"inhibitAnyPolicy 0: anyPolicy of the end entity matches nothing",
         {{"r", BC + pol(A) + iap0}, {"ee", pol(any)}}, false, 6, {}},
        {"inhibitAnyPolicy 1: the next CA's anyPolicy matches",
         {{"r", BC + pol(A) + iap1}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, false, 0, {"A A A "}},
        {"inhibitAnyPolicy 1: the certificate after it no longer matches",
         {{"r", BC + pol(A) + iap1}, {"ca", BC + pol(any)}, {"ee", pol(any)}}, false, 6, {}},
        {"inhibitAnyPolicy 1 counted down by a CA that names its policy",
         {{"r", BC + pol(A) + iap1}, {"ca", BC + pol(A)}, {"ca2", BC + pol(any)}, {"ee", pol(A)}}, false, 6, {}},
        {"a self-issued certificate does not count inhibitAnyPolicy down",
         {{"r", BC + pol(A) + iap1}, {"r", BC + pol(A)}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, false, 0,
         {"A A A A "}},
        {"a self-issued CA inside the path passes an inhibited anyPolicy on",
         {{"r", BC + pol(A) + iap0}, {"r", BC + pol(any)}, {"ee", pol(A)}}, false, 0, {"A A A "}},
        {"a self-issued end entity does not",
         {{"r", BC + pol(A) + iap0}, {"r", pol(any)}}, false, 6, {}},
        {"a later larger value does not lift the inhibition",
         {{"r", BC + pol(A) + iap0}, {"ca", BC + pol(A) + "inhibitAnyPolicy = 5\n"}, {"ca2", BC + pol(any)},
          {"ee", pol(A)}},
         false, 6, {}},
        {"initial inhibition: anyPolicy of a CA matches nothing",
         {{"r", BC + pol(A)}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, true, 6, {}},
        {"initial inhibition: anyPolicy alone under anyPolicy leaves no row",
         {{"r", BC + pol(any)}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, true, 6, {}},
        {"initial inhibition: under anyPolicy only the named policies take its place",
         {{"r", BC + pol(any)}, {"ca", BC + pol(any + "," + B)}, {"ee", pol(B)}}, true, 0, {"any B B "}},
        {"initial inhibition: a row holding anyPolicy does not match an inhibited anyPolicy",
         {{"r", BC + pol(std::string(A) + "," + any)}, {"ca", BC + pol(any)}, {"ee", pol(A)}}, true, 6, {}},
        {"initial inhibition: a self-issued CA still passes anyPolicy on",
         {{"r", BC + pol(any)}, {"ee", pol(A)}}, true, 0, {"any A "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<char>> ders = chains.make(c.path);
        ASSERT_EQ(ders.size(), c.path.size());
        // An explicit policy is demanded in each case, so a row lost to the inhibition shows up as
        // code 6. Without it an emptied table could pass unnoticed.
        const Outcome o = run(ders, {A, B}, true, false, c.anyInhibit);
        EXPECT_EQ(o.code, c.code) << X509PathVerifier::printError(o.code);
        if (!c.rows.empty()) {
            EXPECT_EQ(o.rows, c.rows);
        }
    }
}

// A mapping from or to anyPolicy refuses the path whatever the table holds
// and whether mapping is inhibited or not.
TEST_F(X509polPath, MappingsOfAnyPolicyRefuseThePath)
{
    const std::string any = OID_ANY_POLICY_TXT;
    const auto map = [](const std::string& list) { return "policyMappings = " + list + "\n"; };
    struct Case {
        const char* what;
        // Includes the policies of the CA, so the table holds different things when the mapping is
        // met: a matching row, an anyPolicy row or, in the last case, no policies from this CA.
        std::string caExt;  // of the CA between the root and the end entity
        bool mappingInhibit;
        // 8 is the code for unusable policy mappings, the same as for a mapping that does not
        // decode. The first row shows that the path itself passes with an ordinary mapping.
        int code;
    } cases[] = {
        {"an ordinary mapping passes", pol(A) + map(std::string(A) + ":" + B), false, 0},
        {"from anyPolicy", pol(any) + map(any + ":" + B), false, 8},
        {"to anyPolicy", pol(A) + map(std::string(A) + ":" + any), false, 8},
        {"anyPolicy behind an ordinary mapping", pol(A) + map(std::string(A) + ":" + B + "," + any + ":" + B), false,
         8},
        {"while mapping is inhibited", pol(A) + map(std::string(A) + ":" + any), true, 8},
        {"in a CA without policies", map(any + ":" + B), false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<char>> ders =
            chains.make({{"r", BC + pol(any)}, {"ca", BC + c.caExt}, {"ee", pol(std::string(A) + "," + B)}});
        ASSERT_EQ(ders.size(), 3u);
        // No explicit policy is demanded and the user accepts anyPolicy, so losing all rows would
        // not fail the path. The code 8 can thus only come from the mapping check.
        const Outcome o = run(ders, {OID_ANY_POLICY_TXT}, false, c.mappingInhibit);
        EXPECT_EQ(o.code, c.code) << X509PathVerifier::printError(o.code);
    }
}

TEST_F(X509polPath, BasicConstraintsAndPathLength)
{
    const std::string pl0 = "basicConstraints = critical,CA:TRUE,pathlen:0\n";
    const std::string pl1 = "basicConstraints = critical,CA:TRUE,pathlen:1\n";
    struct Case {
        const char* what;
        // With pathlen:1 in "ca", the self-issued "ca" below it is not counted, "ca2" is the one
        // allowed, and the end entity does not count, so the path passes. Adding "ca3" makes two
        // counted certificates and gives 3.
        std::vector<CertSpec> path;
        // 1 means that basicConstraints do not decode or hold an unusable path length, such as -1
        // or 2^72; 2 that a certificate above the end entity says cA false; 3 that the path is too
        // long. A CA with no basicConstraints at all is accepted, so a caller who wants them must
        // check that elsewhere.
        int code;
    } cases[] = {
        {"pathlen 0 directly above the end entity", {{"r", BC}, {"ca", pl0}, {"ee", ""}}, 0},
        {"pathlen 0 with one certificate between", {{"r", BC}, {"ca", pl0}, {"ca2", BC}, {"ee", ""}}, 3},
        {"pathlen 0 in a self-issued certificate binds the certificates below it",
         {{"r", BC}, {"r", pl0}, {"ca", BC}, {"ee", ""}}, 3},
        {"pathlen 1 leaves a self-issued certificate between uncounted",
         {{"r", BC}, {"ca", pl1}, {"ca", BC}, {"ca2", BC}, {"ee", ""}}, 0},
        {"pathlen 1 with a self-issued and two other certificates between",
         {{"r", BC}, {"ca", pl1}, {"ca", BC}, {"ca2", BC}, {"ca3", BC}, {"ee", ""}}, 3},
        {"a CA without basicConstraints passes", {{"r", BC}, {"ca", ""}, {"ee", ""}}, 0},
        {"cA false above the end entity", {{"r", BC}, {"ca", "basicConstraints = CA:FALSE\n"}, {"ee", ""}}, 2},
        {"cA false in the end entity itself", {{"r", BC}, {"ee", "basicConstraints = CA:FALSE\n"}}, 0},
        {"basicConstraints that do not decode", {{"r", BC}, {"ca", "basicConstraints = DER:3003040100\n"}, {"ee", ""}},
         1},
        {"pathlen beyond 64 bits",
         {{"r", BC}, {"ca", "basicConstraints = DER:300F0101FF020A01000000000000000000\n"}, {"ee", ""}}, 1},
        {"negative pathlen", {{"r", BC}, {"ca", "basicConstraints = DER:30060101FF0201FF\n"}, {"ca2", BC}, {"ee", ""}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<char>> ders = chains.make(c.path);
        ASSERT_EQ(ders.size(), c.path.size());
        // These certificates carry no policies, so the run must not demand an explicit one.
        // Otherwise the missing policies would decide the code.
        EXPECT_EQ(run(ders, {OID_ANY_POLICY_TXT}, false).code, c.code);
    }
}

// Extension values that do not decode, or hold numbers that our counters
// cannot take, give the read-error code of their step; nothing escapes.
TEST_F(X509polPath, UnreadableExtensionsGiveReadErrors)
{
    struct Case {
        const char* what;
        // Placed after BC in the middle certificate only. The root and the end entity are good, so
        // a code other than 0 comes from this extension.
        std::string ext;  // of the middle certificate
        // The code names the step: 4 for policies, 8 for mappings, 9 for policy constraints and
        // also for inhibitAnyPolicy. The largest accepted count is 2147483647, so
        // requireExplicitPolicy of 2147483648 gives 9.
        int code;
    } cases[] = {
        {"certificatePolicies not a policy list", "certificatePolicies = DER:3003020101\n", 4},
        {"certificatePolicies with trailing octets", "certificatePolicies = DER:30000500\n", 4},
        {"policyMappings with one identifier",
         pol(A) + "policyMappings = DER:3007300506032A0304\n", 8},
        {"policyConstraints of universal class", pol(A) + "policyConstraints = DER:3003020101\n", 9},
        {"requireExplicitPolicy of 2^32", pol(A) + "policyConstraints = requireExplicitPolicy:4294967296\n", 9},
        {"requireExplicitPolicy of 2^31", pol(A) + "policyConstraints = requireExplicitPolicy:2147483648\n", 9},
        {"inhibitPolicyMapping beyond 64 bits",
         pol(A) + "policyConstraints = inhibitPolicyMapping:0x100000000000000000000\n", 9},
        {"negative requireExplicitPolicy", pol(A) + "policyConstraints = DER:30038001FF\n", 9},
        {"empty inhibitPolicyMapping", pol(A) + "policyConstraints = DER:30028100\n", 9},
        {"largest accepted constraint", pol(A) + "policyConstraints = requireExplicitPolicy:2147483647\n", 0},
        {"inhibitAnyPolicy not an INTEGER", pol(A) + "inhibitAnyPolicy = DER:0101FF\n", 9},
        {"inhibitAnyPolicy with trailing octets", pol(A) + "inhibitAnyPolicy = DER:0201010500\n", 9},
        {"negative inhibitAnyPolicy", pol(A) + "inhibitAnyPolicy = DER:0201FF\n", 9},
        {"inhibitAnyPolicy of 2^31", pol(A) + "inhibitAnyPolicy = DER:020480000000\n", 9},
        {"largest accepted inhibitAnyPolicy", pol(A) + "inhibitAnyPolicy = DER:02047FFFFFFF\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<char>> ders = chains.make({{"r", BC + pol(A)}, {"ca", BC + c.ext}, {"ee", pol(A)}});
        ASSERT_EQ(ders.size(), 3u);
        int code = -1;
        // Values that do not fit must come back as a code. The check for exceptions covers numbers
        // far beyond 64 bits as well as malformed encodings.
        EXPECT_NO_THROW(code = run(ders, {A}, true).code);
        EXPECT_EQ(code, c.code) << X509PathVerifier::printError(code);
    }
}

TEST(X509polPathVerifier, EmptyPathAndTexts)
{
    X509PathVerifier v;
    ASNsequenceList<SignedCertificate> empty;
    CertificatePolicies set;
    set.add(OID_ANY_POLICY);
    // A path without certificates and a null path get the same code, 13, so the caller cannot tell
    // them apart by it.
    EXPECT_EQ(v.VerifyPath(&empty, false, false, set), 13);
    EXPECT_EQ(v.VerifyPath(nullptr, false, false, set), 13);

    // The messages are Polish, written without diacritics, and are compared literally. Changing a
    // text in the verifier means changing it here.
    const std::map<int, std::string> texts = {
        {0, "OK"},
        {1, "BLAD ODCZYTU Z ROZSZERZENIA BASIC CONSTR"},
        {2, "NIEWIARYGODNY KLUCZ URZEDU CERTYFIKACJI"},
        {3, "ZBYT DLUGA SCIEZKA"},
        {4, "BLAD ODCZYTU Z ROZSZERZENIA CERT POLICIES"},
        {6, "BRAK AKCEPTOWANYCH POLITYK"},
        {8, "BLAD ODCZYTU Z ROZSZERZENIA POL MAPPINGS"},
        {9, "BLAD ODCZYTU Z ROZSZERZENIA POL CONSTR"},
        {10, "POLITYKI NIE ZGODNE ZE ZBIOREM POL UZYTKOWNIKA"},
        {13, "BRAK PAMIECI"},
    };
    // Codes without a message, such as 5, 7, 11, 12 and those outside the range, give an empty
    // string and not null, so the result can be printed without a check.
    for (int code : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99}) {
        const auto it = texts.find(code);
        EXPECT_STREQ(X509PathVerifier::printError(code), it == texts.end() ? "" : it->second.c_str()) << code;
    }
}

TEST(X509polTable, RowsFlagsAndCopies)
{
    PolicyTable t;
    // init has to set the number of columns first. Until then adding or copying a row fails with
    // -1.
    EXPECT_EQ(t.add_row(), -1);  // no columns yet
    EXPECT_EQ(t.copy_row(0), -1);
    t.init(3);
    // add_row returns the index of the new row. Starting at 0 shows that init made columns but no
    // rows.
    ASSERT_EQ(t.add_row(), 0);
    ASSERT_EQ(t.add_row(), 1);
    EXPECT_EQ(t.copy_row(2), -1);
    EXPECT_EQ(t.copy_row(-1), -1);
    t[0][0].policyIdentifier.build(A);
    t[0][2].policyIdentifier.build(B);
    PolicyQualifierInfo* q = t[0][2].policyQualifiers.AddNewTail();
    q->policyQualifierId.build("1.3.6.1.5.5.7.2.1");
    // Row 1 gets its own identifier so that it can be recognised after row 0 is removed and the
    // indexes move.
    t[1][1].policyIdentifier.build(Q1);

    t.set_mod(0, true);
    EXPECT_TRUE(t.is_mod(0));
    EXPECT_FALSE(t.is_mod(1));
    // Setting the flag of a row that does not exist is ignored, and asking for one gives false,
    // for negative indexes too.
    t.set_mod(7, true);
    EXPECT_FALSE(t.is_mod(7));
    EXPECT_FALSE(t.is_mod(-1));

    // A copy takes the cells and the flag; it is independent of its source.
    ASSERT_EQ(t.copy_row(0), 2);
    EXPECT_TRUE(t.is_mod(2));
    EXPECT_TRUE(t[2][0] == t[0][0]);
    EXPECT_TRUE(t[2][2] == t[0][2]);
    // Empties the qualifiers of the source cell. The one qualifier in the copied cell must still
    // be there.
    t[0][2].policyQualifiers.clean();
    EXPECT_EQ(t[2][2].policyQualifiers.GetCount(), 1);

    // Clears the flags of all rows and leaves their cells alone.
    t.clean_mod();
    EXPECT_FALSE(t.is_mod(0) || t.is_mod(1) || t.is_mod(2));
    // Only row 1 is marked now, so the checks below can follow the flag when the rows move up.
    t.set_mod(1, true);

    // Removing a row takes its flag with it; out of range changes nothing.
    t.remove_row(5);
    t.remove_row(-1);
    EXPECT_EQ(t.getRowCount(), 3);
    // Rows 1 and 2 become 0 and 1. A loop that removes rows while going forward must therefore
    // look at the same index again.
    t.remove_row(0);
    ASSERT_EQ(t.getRowCount(), 2);
    // The former row 1 is now row 0 and has brought its flag along, while the former row 2 is
    // unmarked.
    EXPECT_TRUE(t[0][1].policyIdentifier == ASNobjectId(Q1));
    EXPECT_TRUE(t.is_mod(0));
    EXPECT_FALSE(t.is_mod(1));
    // An index outside the table gives a null row, so t[r][c] may only be used with an r known to
    // be valid.
    EXPECT_EQ(t[2], nullptr);
    EXPECT_EQ(t[-1], nullptr);

    PolicyTable copy;
    // Assignment takes over the column count, the rows with their qualifiers, and the flags.
    copy = t;
    EXPECT_EQ(copy.getColumnCount(), 3);
    ASSERT_EQ(copy.getRowCount(), 2);
    EXPECT_TRUE(copy.is_mod(0));
    EXPECT_TRUE(copy[1][2] == t[1][2]);
    // clean drops the rows but keeps the three columns, so rows can be added again without another
    // init. The copy keeps its qualifier, which shows that it shares nothing with t.
    t.clean();
    EXPECT_EQ(t.getRowCount(), 0);
    EXPECT_EQ(t.getColumnCount(), 3);
    EXPECT_EQ(copy[1][2].policyQualifiers.GetCount(), 1);

    // init on a filled table drops its rows. With zero columns the table is back in the state
    // where no row can be added.
    copy.init(0);
    EXPECT_EQ(copy.getRowCount(), 0);
    EXPECT_EQ(copy.add_row(), -1);
}
