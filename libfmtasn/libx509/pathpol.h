// Policy processing over a certification path that has already been built:
// basic constraints and path length (self-issued certificates not counted),
// and the certificate policies, policy mappings and policy constraints
// carried through the path in a table with one row per acceptable policy
// (row 0 holding anyPolicy while the path still allows any policy) and one
// column per certificate, with an
// explicit-policy indicator, a policy-mapping-inhibit indicator and an
// any-policy-inhibit indicator (each with a pending constraint and a count of
// certificates to skip). Signatures, validity, revocation and name constraints
// are not checked here.
#ifndef LIBX509_PATHPOL_H
#define LIBX509_PATHPOL_H

#include <cstdint>

#include "PtrList.h"
#include "certpol.h"

class SignedCertificate;

// The policy table: each row is an array of as many PolicyInformation cells
// as there are certificates on the path; cell [r][c] is row r's policy at path
// position c with the qualifiers gathered for it. Beside the rows runs a list
// of modified flags, one per row, in row order.
class PolicyTable : public TypedPointerList<PolicyInformation> {
public:
    PolicyTable();
    PolicyTable(const PolicyTable&) = delete;
    ~PolicyTable() override;

    // Deep copy; raises std::bad_alloc when a row cannot be added.
    PolicyTable& operator=(const PolicyTable& other);

    // Frees every row and sets the column count.
    void init(int columns);
    // Appends a row of empty cells with a clear flag: its index, or -1 (also
    // for a table without columns).
    int add_row();
    // Appends a deep copy of row `row` and of its flag: the new index, or -1.
    int copy_row(int row);
    // Frees the row and removes it with its flag; out of range does nothing.
    void remove_row(int row);
    // The row's cells indexed by column, or null when the row does not exist.
    PolicyInformation* operator[](int row) const;

    bool is_mod(int row) const;
    void set_mod(int row, bool modified);
    void clean_mod();
    // Frees every row; the column count stays.
    void clean();

    int getColumnCount() const { return static_cast<int>(columns); }
    int getRowCount() const { return GetCount(); }

private:
    PolicyInformation* newRow() const;

    PointerList mods;
    std::int32_t columns;
};

class X509PathVerifier {
public:
    X509PathVerifier();
    X509PathVerifier(const X509PathVerifier&) = delete;
    X509PathVerifier& operator=(const X509PathVerifier&) = delete;

    // Checks of a derived verifier: a result other than 0 ends the run. Here
    // both accept every certificate.
    virtual int sprawdz_dane_certyfikatu(SignedCertificate& cert);
    virtual int obsluga_Name_Constraints(SignedCertificate& cert);
    virtual ~X509PathVerifier();

    // Runs the whole procedure over `path` (trust anchor first, end entity
    // last): 0, or the code of the first failing step (see printError). With
    // initialAnyPolicyInhibit, anyPolicy in a certificate matches nothing
    // (except in a self-issued certificate that is not the last one).
    int VerifyPath(ASNsequenceList<SignedCertificate>* path, bool initialExplicitPolicy,
                   bool initialPolicyMappingInhibit, CertificatePolicies& initialPolicySet,
                   bool initialAnyPolicyInhibit = false);
    // All steps for the certificate at `position`.
    int VerifyCert(int position);

    int obsluga_Basic_Constraint(int position);
    int obsluga_Certificate_Policies(int position);
    int obsluga_Policy_Mappings(int position);
    int obsluga_policy_mapping_inhibit_indicator();
    int obsluga_Policy_Constraint__ipm(int position);
    int obsluga_explicit_policy_indicator();
    int obsluga_Policy_Constraint__rep(int position);
    int obsluga_inhibit_any_policy_indicator();
    int obsluga_Inhibit_Any_Policy(int position);
    // The final result once every certificate has been processed.
    int wartosc_zwracana();

    static const char* printError(int code);

    bool explicitPolicyIndicator;
    bool policyMappingInhibitIndicator;
    PolicyTable authoritiesTable;
    PolicyTable resultTable;
    CertificatePolicies initialPolicies;
    ASNsequenceList<SignedCertificate>* path;
    int certCount;
    SignedCertificate* current;
    bool initialExplicitPolicy;
    bool explicitPolicyPending;
    std::int32_t explicitPolicySkip;
    bool policyMappingInhibitPending;
    std::int32_t policyMappingInhibitSkip;
    bool inhibitAnyPolicyIndicator;
    bool inhibitAnyPolicyPending;
    std::int32_t inhibitAnyPolicySkip;
    // Certificates that may still follow before the end entity (self-issued
    // ones not counted), lowered by each pathLenConstraint.
    std::uint64_t maxPathLength;

private:
    bool currentSelfIssued() const;
    // Whether anyPolicy asserted by the certificate at `position` matches.
    bool anyPolicyCounts(int position) const;
};

#endif
