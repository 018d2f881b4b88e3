/*
 * Checks basic constraints and certificate policies along a certification path and reports a
 * number, 0 for success. VerifyPath resets the state and hands the certificates in list order to
 * VerifyCert, whose steps share one policy table, three indicators and their counters. A table row
 * is one chain of policies and a column one certificate: the policies step trims and adds rows in
 * the current column, then mappings or a plain copy fill the next. The order of steps matters, as
 * a constraint must not be counted down by its own certificate. wartosc_zwracana finally compares
 * a copy of the table with the caller's policies.
 */
#include "pathpol.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "signcert.h"
#include "x509ext.h"

namespace {

// The node at a row index, null out of range (the list refuses negative indexes).
__ListPosition* nodeAt(const PointerList& list, int index)
{
    return index < 0 ? nullptr : list.FindIndex(index);
}

// Flag values held in the modified-flag list.
void* flagValue(bool b) { return b ? reinterpret_cast<void*>(1) : nullptr; }

Extension* findExt(SignedCertificate& cert, const ASNobjectId& oid)
{
    return cert.tbsCertificate.extensions.inner.findExtension(oid);
}

// Decodes an extension value, which must fill its OCTET STRING exactly.
bool decodeExt(const Extension& ext, ASNobject& value)
{
    const long r = value.readFromOctStr(&ext.extnValue, 0);
    return r > 0 && r == ext.extnValue.getContentsLength();
}

// A constraint value as a non-negative number of at most `max`: false for an
// empty, negative or too large INTEGER.
bool nonNegativeValue(const ASNinteger& v, std::uint64_t max, std::uint64_t* out)
{
    const long n = v.getContentsLength();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    // A set top bit in the first octet means a negative INTEGER in two's complement.
    if (n <= 0 || p == nullptr || (p[0] & 0x80) != 0)
        return false;
    std::uint64_t value = 0;
    for (long i = 0; i < n; ++i) {
        // Tested before the shift: once value has a bit in its top 8, another octet would push it
        // out. Leading zero octets cost nothing, so 00 80 gives 0 and then 128.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 8))
            return false;
        value = (value << 8) | p[i];
    }
    // out is written only on success, so a caller may read it only after true.
    if (value > max)
        return false;
    *out = value;
    return true;
}

// Replaces a cell's policy by `id` without qualifiers.
void setCell(PolicyInformation& cell, const ASNobjectId& id)
{
    cell.policyIdentifier = id;
    cell.policyQualifiers.clean();
}

// Takes a SkipCerts constraint into the indicator, its pending flag and count.
void takeConstraint(std::uint32_t value, bool& indicator, bool& pending, std::int32_t& skip)
{
    // The cast keeps the value because callers limit it to the largest int32. A 0 takes effect at
    // once; otherwise the smaller count wins: with 3 still pending, a new 5 changes nothing and a
    // new 2 lowers it to 2. A later constraint can thus tighten the state but not loosen it.
    const std::int32_t v = static_cast<std::int32_t>(value);
    if (v == 0) {
        indicator = true;
    } else if (!pending) {
        skip = v;
        pending = true;
    } else if (v < skip) {
        skip = v;
    }
}

// Takes one SkipCerts value of the certificate's policy constraints into the
// indicator, its pending flag and count: 0 (also without the extension or the
// value), 9 when the extension does not decode or the value is out of range.
int takePolicyConstraint(SignedCertificate& cert, std::uint32_t PolicyConstraints::*present,
                         ASNinteger PolicyConstraints::*value, bool& indicator, bool& pending, std::int32_t& skip)
{
    // The member pointers select requireExplicitPolicy or inhibitPolicyMapping, so both are
    // decoded, range-checked and counted by the same rules.
    Extension* ext = findExt(cert, OID_POLICY_CONSTRAINTS);
    if (ext == nullptr)
        return 0;
    PolicyConstraints pc;
    if (!decodeExt(*ext, pc))
        return 9;
    if (!(pc.*present))
        return 0;
    std::uint64_t v;
    if (!nonNegativeValue(pc.*value, std::numeric_limits<std::int32_t>::max(), &v))
        return 9;
    takeConstraint(static_cast<std::uint32_t>(v), indicator, pending, skip);
    return 0;
}

}  // namespace

// ---- PolicyTable ------------------------------------------------------------

PolicyTable::PolicyTable() : TypedPointerList<PolicyInformation>(false, 8), mods(8), columns(0) {}

PolicyTable::~PolicyTable() { clean(); }

PolicyTable& PolicyTable::operator=(const PolicyTable& other)
{
    if (this == &other)
        return *this;
    // Drops the old rows and sets the width first, as add_row allocates by columns. If memory runs
    // out midway, the rows copied so far stay and bad_alloc goes to the caller.
    init(other.columns);
    for (int r = 0; r < other.GetCount(); ++r) {
        const int nr = add_row();
        if (nr < 0)
            throw std::bad_alloc();
        PolicyInformation* dst = (*this)[nr];
        const PolicyInformation* src = other[r];
        for (int c = 0; c < columns; ++c)
            dst[c] = src[c];
        set_mod(nr, other.is_mod(r));
    }
    return *this;
}

void PolicyTable::init(int n)
{
    // clean leaves columns unchanged, so a table emptied by clean alone can still take rows of the
    // same width.
    clean();
    columns = n;
}

PolicyInformation* PolicyTable::newRow() const
{
    // A table without columns has no row to allocate; the null becomes -1 in add_row.
    if (columns <= 0)
        return nullptr;
    return new (std::nothrow) PolicyInformation[static_cast<std::size_t>(columns)];
}

int PolicyTable::add_row()
{
    PolicyInformation* row = newRow();
    if (row == nullptr)
        return -1;
    try {
        // The flag goes in before the row, and a failure undoes the steps before it. This keeps
        // mods as long as the row list, so that one index means the same row in both.
        mods.AddTail(flagValue(false));
    } catch (const std::bad_alloc&) {
        delete[] row;
        return -1;
    }
    try {
        AddTail(row);
    } catch (const std::bad_alloc&) {
        mods.RemoveTail();
        delete[] row;
        return -1;
    }
    return GetCount() - 1;
}

// Appends a copy of row r with its modified flag and returns the new index, or -1 for a bad index,
// a table without columns or lack of memory. Existing indexes keep their meaning because the copy
// goes to the end.
int PolicyTable::copy_row(int r)
{
    if (columns <= 0 || r < 0 || r >= GetCount())
        return -1;
    PolicyInformation* row = newRow();
    if (row == nullptr)
        return -1;
    __ListPosition* pos = nodeAt(mods, r);
    // A row without a flag means that the two lists are out of step, which is raised as an
    // exception and not returned as -1.
    if (pos == nullptr) {
        delete[] row;
        throw ZirizException("Assertion pos != NULL failed in libfmtasn/libx509/poltab", 169);
    }
    try {
        mods.AddTail(PointerList::GetAt(pos));
    } catch (const std::bad_alloc&) {
        delete[] row;
        return -1;
    }
    try {
        AddTail(row);
    } catch (const std::bad_alloc&) {
        mods.RemoveTail();
        delete[] row;
        return -1;
    }
    // The row is already in the list while its cells are filled, so a failed copy has to take both
    // tails off again before freeing it.
    const PolicyInformation* src = (*this)[r];
    try {
        for (int c = 0; c < columns; ++c)
            row[c] = src[c];
    } catch (const std::bad_alloc&) {
        RemoveTail();
        mods.RemoveTail();
        delete[] row;
        return -1;
    }
    return GetCount() - 1;
}

void PolicyTable::remove_row(int r)
{
    __ListPosition* pos = nodeAt(*this, r);
    __ListPosition* flag = nodeAt(mods, r);
    if (pos == nullptr)
        return;
    // The cells are freed while pos still leads to them. Rows behind r move down by one, so loops
    // that remove rows either stay at r or run from the end.
    delete[] GetAt(pos);
    RemoveAt(pos);
    if (flag != nullptr)
        mods.RemoveAt(flag);
}

PolicyInformation* PolicyTable::operator[](int r) const
{
    __ListPosition* pos = nodeAt(*this, r);
    // Null for an index out of range. The pointer survives the adding of rows, because each row is
    // an array of its own, but not the removal of its row.
    return pos == nullptr ? nullptr : GetAt(pos);
}

bool PolicyTable::is_mod(int r) const
{
    __ListPosition* pos = nodeAt(mods, r);
    return pos != nullptr && PointerList::GetAt(pos) != nullptr;
}

void PolicyTable::set_mod(int r, bool modified)
{
    // An index without a row is ignored.
    if (__ListPosition* pos = nodeAt(mods, r))
        pos->pElement = flagValue(modified);
}

void PolicyTable::clean_mod()
{
    for (__ListPosition* p = mods.GetHeadPosition(); p != nullptr; p = p->pNodeNext)
        p->pElement = flagValue(false);
}

void PolicyTable::clean()
{
    while (GetCount() > 0)
        delete[] static_cast<PolicyInformation*>(RemoveTail());
    mods.RemoveAll();
}

// ---- X509PathVerifier -------------------------------------------------------

X509PathVerifier::X509PathVerifier()
    : explicitPolicyIndicator(false), policyMappingInhibitIndicator(false), path(nullptr), certCount(0),
      current(nullptr), initialExplicitPolicy(false), explicitPolicyPending(false), explicitPolicySkip(0),
      policyMappingInhibitPending(false), policyMappingInhibitSkip(0), inhibitAnyPolicyIndicator(false),
      inhibitAnyPolicyPending(false), inhibitAnyPolicySkip(0), maxPathLength(0)
{
}

X509PathVerifier::~X509PathVerifier() {}

int X509PathVerifier::sprawdz_dane_certyfikatu(SignedCertificate&) { return 0; }

int X509PathVerifier::obsluga_Name_Constraints(SignedCertificate&) { return 0; }

bool X509PathVerifier::currentSelfIssued() const
{
    // Self-issued here means equal subject and issuer names; no key or signature is looked at.
    return current != nullptr && current->tbsCertificate.subject.matches(current->tbsCertificate.issuer);
}

bool X509PathVerifier::anyPolicyCounts(int i) const
{
    // A self-issued CA certificate inside the path passes anyPolicy on even
    // when it is inhibited; the last certificate never does.
    return !inhibitAnyPolicyIndicator || (i < certCount - 1 && currentSelfIssued());
}

int X509PathVerifier::VerifyPath(ASNsequenceList<SignedCertificate>* certs, bool iep, bool ipm,
                                 CertificatePolicies& initialSet, bool iap)
{
    try {
        path = certs;
        certCount = certs == nullptr ? 0 : certs->GetCount();
        current = nullptr;
        resultTable.init(0);
        // One column for each certificate. The single starting row holds anyPolicy in column 0, so
        // no policy is ruled out yet; without that row the policy steps would find an empty table
        // and add nothing.
        authoritiesTable.init(certCount);
        if (authoritiesTable.add_row() < 0)
            return 13;
        setCell(authoritiesTable[0][0], OID_ANY_POLICY);

        // The indicators start from the caller's arguments and the counters from nothing, so no
        // state of an earlier path leaks into this one.
        initialExplicitPolicy = iep;
        explicitPolicyIndicator = iep;
        policyMappingInhibitIndicator = ipm;
        initialPolicies = initialSet;
        explicitPolicyPending = false;
        explicitPolicySkip = 0;
        policyMappingInhibitPending = false;
        policyMappingInhibitSkip = 0;
        inhibitAnyPolicyIndicator = iap;
        inhibitAnyPolicyPending = false;
        inhibitAnyPolicySkip = 0;
        // At most certCount - 1 certificates take a place, so this starting value cannot run out
        // by itself: only a pathLenConstraint can lead to code 3.
        maxPathLength = static_cast<std::uint64_t>(certCount);

        int i = 0;
        for (__ListPosition* p = certs->GetHeadPosition(); p != nullptr; ++i) {
            // GetNext moves p on, which is why the loop header advances only i.
            current = ASNsequenceList<SignedCertificate>::GetNext(p);
            if (current == nullptr)
                return 13;
            const int r = VerifyCert(i);
            if (r != 0)
                return r;
        }
        return wartosc_zwracana();
    } catch (const std::bad_alloc&) {
        return 13;
    }
}

int X509PathVerifier::VerifyCert(int i)
{
    // The flags describe the mappings of one certificate. Left over from the one before, they
    // would make the copy into column i + 1 skip rows that nobody has filled.
    authoritiesTable.clean_mod();
    int r = sprawdz_dane_certyfikatu(*current);
    if (r == 0)
        r = obsluga_Basic_Constraint(i);
    if (r == 0)
        r = obsluga_Certificate_Policies(i);
    if (r != 0)
        return r;
    // These steps need a following certificate: they prepare column i + 1, which exists only while
    // i < certCount - 1.
    if (i < certCount - 1) {
        r = obsluga_Name_Constraints(*current);
        if (r == 0)
            r = obsluga_Policy_Mappings(i);
        // The count is lowered before this certificate's own constraint is read, so a value does
        // not count its own certificate. An inhibitPolicyMapping of 1 in certificate 0 still lets
        // certificate 1 map; if that one is not self-issued, the count then reaches 0 and the
        // mappings of certificate 2 are inhibited.
        if (r == 0)
            r = obsluga_policy_mapping_inhibit_indicator();
        if (r == 0)
            r = obsluga_Policy_Constraint__ipm(i);
        if (r == 0)
            r = obsluga_inhibit_any_policy_indicator();
        if (r == 0)
            r = obsluga_Inhibit_Any_Policy(i);
        if (r != 0)
            return r;
        // Rows that no mapping touched carry their policy into the next column.
        for (int row = 0; row < authoritiesTable.getRowCount(); ++row) {
            if (authoritiesTable.is_mod(row))
                continue;
            PolicyInformation* cells = authoritiesTable[row];
            try {
                cells[i + 1] = cells[i];
            } catch (const std::bad_alloc&) {
                return 13;
            }
        }
    }
    // Done for the last certificate too, and again the countdown comes before the certificate's
    // own requireExplicitPolicy.
    r = obsluga_explicit_policy_indicator();
    if (r != 0)
        return r;
    return obsluga_Policy_Constraint__rep(i);
}

int X509PathVerifier::obsluga_Basic_Constraint(int i)
{
    // The last certificate issues none in this path, so neither cA nor the length limit is applied
    // to it.
    if (i >= certCount - 1)
        return 0;
    Extension* ext = findExt(*current, OID_BASIC_CONSTRAINTS);
    BasicConstraints bc;
    if (ext != nullptr) {
        if (!decodeExt(*ext, bc))
            return 1;
        if (bc.isDefault_cA())
            return 2;
    }
    // Every certificate that is not self-issued takes one place of those the
    // constraints above it left; a self-issued one takes none.
    if (!currentSelfIssued()) {
        // With three certificates the limit starts at 3. Certificate 0, not self-issued, lowers it
        // to 2, and its pathLenConstraint of 0 then sets it to 0; certificate 1 is refused with 3
        // unless it is self-issued. The constraint is applied after the decrement so that it
        // limits only the certificates after its own.
        if (maxPathLength == 0)
            return 3;
        --maxPathLength;
    }
    if (ext != nullptr && bc.pathLenConstraintPresent) {
        std::uint64_t pathLen;
        if (!nonNegativeValue(bc.pathLenConstraint, std::numeric_limits<std::uint64_t>::max(), &pathLen))
            return 1;
        // A larger value than what is left is ignored, so no certificate can widen the limit set
        // before it.
        if (pathLen < maxPathLength)
            maxPathLength = pathLen;
    }
    return 0;
}

int X509PathVerifier::obsluga_Certificate_Policies(int c)
{
    PolicyTable& t = authoritiesTable;
    // An empty table stays empty for the rest of the path. Whether that is an error is decided at
    // the end by explicitPolicyIndicator.
    if (t.getRowCount() == 0)
        return 0;
    Extension* ext = findExt(*current, OID_CERTIFICATE_POLICIES);
    if (ext == nullptr) {
        // Without the extension no chain goes on, not even the anyPolicy row.
        t.clean();
        return 0;
    }
    CertificatePolicies policies;
    if (!decodeExt(*ext, policies))
        return 4;
    // An inhibited anyPolicy is passed over as if the certificate did not
    // assert it: only its other policies take part.
    const bool anyCounts = anyPolicyCounts(c);
    PolicyInformation* anyInExt = anyCounts ? policies.findPolicy(OID_ANY_POLICY) : nullptr;
    // The row that still holds anyPolicy, when there is one, is row 0: it is
    // the first row and rows are only appended after it.
    const bool anyRow = t[0][c].policyIdentifier == OID_ANY_POLICY;
    const int rowsBefore = t.getRowCount();

    // Rows expecting a specific policy go on when the certificate asserts it,
    // or asserts anyPolicy; the others end.
    std::vector<bool> keep(static_cast<std::size_t>(rowsBefore), true);
    // Removals are only noted in keep, since removing at once would shift the rows still to be
    // visited.
    for (int r = anyRow ? 1 : 0; r < rowsBefore; ++r) {
        PolicyInformation& cell = t[r][c];
        PolicyInformation* asserted = policies.findPolicy(cell.policyIdentifier);
        if (asserted == nullptr)
            asserted = anyInExt;
        if (asserted == nullptr) {
            keep[static_cast<std::size_t>(r)] = false;
            continue;
        }
        if (cell.policyQualifiers.setAdd(asserted->policyQualifiers) != 1)
            return 13;
    }
    if (anyRow) {
        // Each asserted policy that no row expects grows out of anyPolicy.
        for (__ListPosition* p = policies.GetHeadPosition(); p != nullptr;) {
            const PolicyInformation* asserted = CertificatePolicies::GetNext(p);
            if (asserted == nullptr || asserted->policyIdentifier == OID_ANY_POLICY)
                continue;
            bool expected = false;
            // If row 1 expects P and the certificate asserts P and Q, P is found here and only Q
            // gets a new row.
            for (int r = 1; r < rowsBefore && !expected; ++r)
                expected = t[r][c].policyIdentifier == asserted->policyIdentifier;
            if (expected)
                continue;
            // The copy brings anyPolicy along in the earlier columns, so the new row shows where
            // its chain became specific; just column c is then overwritten.
            const int nr = t.copy_row(0);
            if (nr < 0)
                return 13;
            try {
                t[nr][c] = *asserted;
            } catch (const std::bad_alloc&) {
                return 13;
            }
        }
        // Row 0 goes on only if the certificate asserts anyPolicy and it counts here. It is not
        // removed before the loop above is done, as that loop copies from it.
        if (anyInExt == nullptr)
            keep[0] = false;
        else if (t[0][c].policyQualifiers.setAdd(anyInExt->policyQualifiers) != 1)
            return 13;
    }
    // Runs from the end so that a removal does not shift rows still to be tested. Rows added above
    // start at rowsBefore and have no entry in keep, so they stay.
    for (int r = rowsBefore - 1; r >= 0; --r)
        if (!keep[static_cast<std::size_t>(r)])
            t.remove_row(r);
    return 0;
}

int X509PathVerifier::obsluga_Policy_Mappings(int c)
{
    Extension* ext = findExt(*current, OID_POLICY_MAPPINGS);
    if (ext == nullptr)
        return 0;
    PolicyMappings mappings;
    if (!decodeExt(*ext, mappings))
        return 8;
    // anyPolicy is never mapped, from or to: such a mapping refuses the path
    // whatever the table holds.
    for (__ListPosition* p = mappings.GetHeadPosition(); p != nullptr;) {
        const PolicyMapping* m = PolicyMappings::GetNext(p);
        if (m != nullptr && (m->issuerDomainPolicy == OID_ANY_POLICY || m->subjectDomainPolicy == OID_ANY_POLICY))
            return 8;
    }
    PolicyTable& t = authoritiesTable;
    if (mappings.IsEmpty() || t.getRowCount() == 0)
        return 0;

    if (policyMappingInhibitIndicator) {
        // With mapping inhibited, rows whose policy would be mapped end here. r moves on only when
        // the row stays, because after a removal the next row has index r.
        for (int r = 0; r < t.getRowCount();) {
            bool mapped = false;
            for (__ListPosition* p = mappings.GetHeadPosition(); p != nullptr && !mapped;)
                mapped = PolicyMappings::GetNext(p)->issuerDomainPolicy == t[r][c].policyIdentifier;
            if (mapped)
                t.remove_row(r);
            else
                ++r;
        }
        return 0;
    }

    // Rows expecting an issuer domain policy now expect its subject domain
    // policies (one row each); a mapped policy that no row expects grows out
    // of anyPolicy in row 0, which goes on holding anyPolicy itself.
    const bool anyRow = t[0][c].policyIdentifier == OID_ANY_POLICY;
    // Copies made below start at this index and are not visited by the loop: they hold the same
    // policy in column c and would be mapped a second time.
    const int rowsBefore = t.getRowCount();
    for (int r = anyRow ? 1 : 0; r < rowsBefore; ++r) {
        bool first = true;
        for (__ListPosition* p = mappings.GetHeadPosition(); p != nullptr;) {
            const PolicyMapping* m = PolicyMappings::GetNext(p);
            if (m->issuerDomainPolicy != t[r][c].policyIdentifier)
                continue;
            int target = r;
            // If row r expects A and the mappings are A to X and A to Y, the first writes X into
            // column c + 1 of r itself, and the second copies r and writes Y into the copy.
            if (!first) {
                target = t.copy_row(r);
                if (target < 0)
                    return 13;
            }
            setCell(t[target][c + 1], m->subjectDomainPolicy);
            // Marks column c + 1 as filled; otherwise VerifyCert would overwrite it with the
            // unmapped policy.
            t.set_mod(target, true);
            first = false;
        }
    }
    if (!anyRow)
        return 0;
    for (__ListPosition* p = mappings.GetHeadPosition(); p != nullptr;) {
        const PolicyMapping* m = PolicyMappings::GetNext(p);
        bool expected = false;
        // Issuer policies held by a row were mapped above. The comparison stops at rowsBefore, so
        // two mappings of an unexpected A, to X and to Y, each get a row of their own.
        for (int r = 1; r < rowsBefore && !expected; ++r)
            expected = t[r][c].policyIdentifier == m->issuerDomainPolicy;
        if (expected)
            continue;
        const int nr = t.copy_row(0);
        if (nr < 0)
            return 13;
        // Only the identifier changes in column c, so the qualifiers copied from the anyPolicy
        // cell stay, while the cell in column c + 1 starts without any.
        t[nr][c].policyIdentifier = m->issuerDomainPolicy;
        setCell(t[nr][c + 1], m->subjectDomainPolicy);
        t.set_mod(nr, true);
    }
    return 0;
}

int X509PathVerifier::obsluga_policy_mapping_inhibit_indicator()
{
    // Self-issued certificates do not use up the count, and an indicator once set stays set for
    // the rest of the path.
    if (policyMappingInhibitIndicator || !policyMappingInhibitPending || currentSelfIssued())
        return 0;
    // A count of 2 goes to 1 at the next certificate that is not self-issued and to 0 at the one
    // after, which sets the indicator.
    if (--policyMappingInhibitSkip <= 0)
        policyMappingInhibitIndicator = true;
    return 0;
}

int X509PathVerifier::obsluga_inhibit_any_policy_indicator()
{
    if (inhibitAnyPolicyIndicator || !inhibitAnyPolicyPending || currentSelfIssued())
        return 0;
    // The policies of this certificate were handled earlier in VerifyCert, so the indicator takes
    // effect from the next certificate on.
    if (--inhibitAnyPolicySkip <= 0)
        inhibitAnyPolicyIndicator = true;
    return 0;
}

// The certificate's inhibitAnyPolicy value (a SkipCerts INTEGER): 0 without
// the extension, 9 when it does not decode or is out of range.
int X509PathVerifier::obsluga_Inhibit_Any_Policy(int)
{
    Extension* ext = findExt(*current, OID_INHIBIT_ANY_POLICY);
    if (ext == nullptr)
        return 0;
    ASNinteger value;
    if (!decodeExt(*ext, value))
        return 9;
    std::uint64_t v;
    if (!nonNegativeValue(value, std::numeric_limits<std::int32_t>::max(), &v))
        return 9;
    // A value of 0 sets the indicator at once, yet this certificate's own anyPolicy has already
    // been counted.
    takeConstraint(static_cast<std::uint32_t>(v), inhibitAnyPolicyIndicator, inhibitAnyPolicyPending,
                   inhibitAnyPolicySkip);
    return 0;
}

int X509PathVerifier::obsluga_explicit_policy_indicator()
{
    // Same countdown as for policy mapping, but the last certificate takes part too, so
    // wartosc_zwracana sees its effect.
    if (explicitPolicyIndicator || !explicitPolicyPending || currentSelfIssued())
        return 0;
    if (--explicitPolicySkip <= 0)
        explicitPolicyIndicator = true;
    return 0;
}

int X509PathVerifier::obsluga_Policy_Constraint__ipm(int)
{
    return takePolicyConstraint(*current, &PolicyConstraints::inhibitPolicyMappingPresent,
                                &PolicyConstraints::inhibitPolicyMapping, policyMappingInhibitIndicator,
                                policyMappingInhibitPending, policyMappingInhibitSkip);
}

int X509PathVerifier::obsluga_Policy_Constraint__rep(int)
{
    return takePolicyConstraint(*current, &PolicyConstraints::requireExplicitPolicyPresent,
                                &PolicyConstraints::requireExplicitPolicy, explicitPolicyIndicator,
                                explicitPolicyPending, explicitPolicySkip);
}

int X509PathVerifier::wartosc_zwracana()
{
    // No row left is a failure only if an explicit policy has come to be required, by the caller
    // or by a constraint in the path.
    if (authoritiesTable.getRowCount() == 0)
        return explicitPolicyIndicator ? 6 : 0;
    try {
        // The filtering below works on a copy, so authoritiesTable keeps the rows as the path left
        // them.
        resultTable = authoritiesTable;
    } catch (const std::bad_alloc&) {
        return 13;
    }
    int j = 0;
    const PolicyInformation* row0 = resultTable[0];
    // j becomes the first column where row 0 names a specific policy: anyPolicy, anyPolicy, P
    // gives 2. If row 0 holds anyPolicy throughout, no row is filtered and the result is 0.
    while (j < resultTable.getColumnCount() && row0[j].policyIdentifier == OID_ANY_POLICY)
        ++j;
    if (j >= resultTable.getColumnCount())
        return 0;
    // A row stays when its policy in column j is among the caller's initial policies. As in the
    // mapping step, r does not advance after a removal.
    for (int r = 0; r < resultTable.getRowCount();) {
        if (initialPolicies.findPolicy(resultTable[r][j].policyIdentifier) != nullptr)
            ++r;
        else
            resultTable.remove_row(r);
    }
    if (resultTable.getRowCount() == 0 && initialExplicitPolicy)
        return 10;
    return 0;
}

const char* X509PathVerifier::printError(int code)
{
    // The texts are Polish. Code 8 also stands for a mapping from or to anyPolicy, and 9 also for
    // an inhibitAnyPolicy value that cannot be used. A number not listed gives an empty string,
    // not null.
    switch (code) {
    case 0:
        return "OK";
    case 1:
        return "BLAD ODCZYTU Z ROZSZERZENIA BASIC CONSTR";
    case 2:
        return "NIEWIARYGODNY KLUCZ URZEDU CERTYFIKACJI";
    case 3:
        return "ZBYT DLUGA SCIEZKA";
    case 4:
        return "BLAD ODCZYTU Z ROZSZERZENIA CERT POLICIES";
    case 6:
        return "BRAK AKCEPTOWANYCH POLITYK";
    case 8:
        return "BLAD ODCZYTU Z ROZSZERZENIA POL MAPPINGS";
    case 9:
        return "BLAD ODCZYTU Z ROZSZERZENIA POL CONSTR";
    case 10:
        return "POLITYKI NIE ZGODNE ZE ZBIOREM POL UZYTKOWNIKA";
    case 13:
        return "BRAK PAMIECI";
    default:
        return "";
    }
}
