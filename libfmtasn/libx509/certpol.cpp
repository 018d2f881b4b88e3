/*
 * Decodes, encodes, measures, digests and copies the policy structures of a certificate, and runs
 * lookups, merges and intersections over lists of them. For a fixed SEQUENCE, read_contents fills
 * the members, and write_contents, lenOfBody and digestOfBody visit the same members in the same
 * order, so a change to one of these methods has to be carried to the others. Optional members are
 * governed by a presence flag or by an empty list, to be consulted before the value is used. The
 * list operations match elements by identifier in a linear walk, and the merging functions are
 * built on those lookups. Reads answer 1 on success; the list operations answer 1 or 0.
 */
#include "certpol.h"

#include <cstring>
#include <new>

#include "seqparts.h"

using seqparts::convert;
using seqparts::readFlags;

// ---- PolicyQualifierInfo ----------------------------------------------------

PolicyQualifierInfo::PolicyQualifierInfo() : ASNsequenceF(0), policyQualifierId(0), qualifier(TAG_ANY) {}

PolicyQualifierInfo::~PolicyQualifierInfo() {}

PolicyQualifierInfo& PolicyQualifierInfo::operator=(const PolicyQualifierInfo& other)
{
    if (this == &other)
        return *this;
    policyQualifierId = other.policyQualifierId;
    qualifier = other.qualifier;
    takeLengthForms(other);
    return *this;
}

bool PolicyQualifierInfo::operator==(const PolicyQualifierInfo& other) const
{
    // Equality needs the identifier and the raw qualifier to match, while the list lookups go by
    // the identifier alone.
    return policyQualifierId == other.policyQualifierId && qualifier == other.qualifier;
}

long PolicyQualifierInfo::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, readFlags(*this), {&policyQualifierId, &qualifier});
}

long PolicyQualifierInfo::write_contents(GenericFile* file) const
{
    // Both members are mandatory, so neither entry can be null here, unlike the optional members
    // of the classes further down.
    return seqparts::write(file, {&policyQualifierId, &qualifier});
}

long PolicyQualifierInfo::lenOfBody() const { return policyQualifierId.getLength() + qualifier.getLength(); }

void PolicyQualifierInfo::digestOfBody(LvHash* hash) const
{
    policyQualifierId.computeDigest(hash);
    qualifier.computeDigest(hash);
}

// ---- PolicyQualifiers -------------------------------------------------------

PolicyQualifiers::PolicyQualifiers() : ASNsequenceList<PolicyQualifierInfo>(0) {}

PolicyQualifiers::~PolicyQualifiers() {}

PolicyQualifiers& PolicyQualifiers::operator=(const PolicyQualifiers& other)
{
    ASNsequenceList<PolicyQualifierInfo>::operator=(other);
    takeLengthForms(other);
    return *this;
}

PolicyQualifierInfo* PolicyQualifiers::findQualifier(ASNobjectId& id)
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        // GetNext returns the element at p and moves p on, which is why the loop header has no
        // step of its own. A null element ends the search as if the list were over.
        PolicyQualifierInfo* q = GetNext(p);
        if (q == nullptr)
            break;
        if (q->policyQualifierId == id)
            return q;
    }
    return nullptr;
}

PolicyQualifierInfo* PolicyQualifiers::findQualifier(const char* dottedId)
{
    ASNobjectId id(0);
    // Only a result of 1 means the text was parsed as an identifier; with any other the list is
    // not searched.
    if (id.build(dottedId) != 1)
        return nullptr;
    return findQualifier(id);
}

// Goes by identifier alone, so a qualifier with a known identifier but other content is skipped.
// Each copy joins this list at once, which also drops repeats within the source: adding [A, B, A]
// to [B] gives [B, A]. After a 0 the copies appended earlier stay in the list.
int PolicyQualifiers::setAdd(PolicyQualifiers& other)
{
    // Walking a list while appending to it: with other == *this every
    // qualifier is found and nothing is appended.
    for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
        PolicyQualifierInfo* q = GetNext(p);
        // A null element fails the whole call here, whereas the lookups take it for the end of the
        // list.
        if (q == nullptr)
            return 0;
        if (findQualifier(q->policyQualifierId) != nullptr)
            continue;
        try {
            // The element is appended first and filled afterwards. The inner handler takes back an
            // element whose copy failed; the outer one covers the append itself, where a
            // DeleteTail could remove an older element.
            PolicyQualifierInfo* copy = asnAddNewElement<PolicyQualifierInfo>(*this);
            try {
                *copy = *q;
            } catch (const std::bad_alloc&) {
                DeleteTail();
                return 0;
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return 1;
}

// ---- PolicyInformation ------------------------------------------------------

PolicyInformation::PolicyInformation() : ASNsequenceF(0), policyIdentifier(0) {}

PolicyInformation::~PolicyInformation() {}

PolicyInformation& PolicyInformation::operator=(const PolicyInformation& other)
{
    if (this == &other)
        return *this;
    policyIdentifier = other.policyIdentifier;
    policyQualifiers = other.policyQualifiers;
    takeLengthForms(other);
    return *this;
}

// Qualifiers are compared pairwise in list order, so the same two qualifiers in swapped order make
// the policies unequal.
bool PolicyInformation::operator==(const PolicyInformation& other) const
{
    if (policyIdentifier != other.policyIdentifier)
        return false;
    if (policyQualifiers.GetCount() != other.policyQualifiers.GetCount())
        return false;
    __ListPosition* a = policyQualifiers.GetHeadPosition();
    __ListPosition* b = other.policyQualifiers.GetHeadPosition();
    while (a != nullptr && b != nullptr) {
        const PolicyQualifierInfo* x = PolicyQualifiers::GetNext(a);
        const PolicyQualifierInfo* y = PolicyQualifiers::GetNext(b);
        if (x == nullptr || y == nullptr) {
            // Two null elements at the same place count as equal; one null against a real element
            // does not.
            if (x != y)
                return false;
            continue;
        }
        if (!(*x == *y))
            return false;
    }
    return true;
}

long PolicyInformation::read_contents(GenericFile* file, long length)
{
    // Absent qualifiers are represented by the empty list, so leftovers of an earlier read have to
    // go before the identifier can end the body.
    policyQualifiers.clean();
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlags(*this);
    const long r1 = policyIdentifier.read(file, length, f);
    if (r1 <= 0)
        return r1;
    // An identifier that fills the body means that the qualifiers are absent. With length 7 and r1
    // = 7 the read ends here; with length 20 and r1 = 7 the qualifiers are read from the remaining
    // 13 bytes.
    if (r1 == length)
        return 1;
    if (r1 > length)
        return EASN_NOMATCH;
    const long r2 = policyQualifiers.read(file, length - r1, f);
    if (r2 <= 0)
        return r2;
    return r1 + r2 == length ? 1 : EASN_MEM;
}

long PolicyInformation::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&policyIdentifier, policyQualifiers.IsEmpty() ? nullptr : &policyQualifiers});
}

long PolicyInformation::lenOfBody() const
{
    // Uses the same emptiness test as write_contents; if the two differed, the announced length
    // would not fit the bytes written.
    return policyIdentifier.getLength() + (policyQualifiers.IsEmpty() ? 0 : policyQualifiers.getLength());
}

void PolicyInformation::digestOfBody(LvHash* hash) const
{
    policyIdentifier.computeDigest(hash);
    if (!policyQualifiers.IsEmpty())
        policyQualifiers.computeDigest(hash);
}

// ---- CertificatePolicies ----------------------------------------------------

CertificatePolicies::CertificatePolicies() : ASNsequenceList<PolicyInformation>(0) {}

CertificatePolicies::~CertificatePolicies() {}

CertificatePolicies& CertificatePolicies::operator=(const CertificatePolicies& other)
{
    ASNsequenceList<PolicyInformation>::operator=(other);
    takeLengthForms(other);
    return *this;
}

// The result points at the element inside the list, so changes through it alter the list, and it
// must not be used once that element is removed. With duplicates the first one is found.
PolicyInformation* CertificatePolicies::findPolicy(const ASNobjectId& id)
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        PolicyInformation* e = GetNext(p);
        if (e == nullptr)
            break;
        if (e->policyIdentifier == id)
            return e;
    }
    return nullptr;
}

PolicyInformation* CertificatePolicies::findPolicy(const char* dottedId)
{
    ASNobjectId id(0);
    if (id.build(dottedId) != 1)
        return nullptr;
    return findPolicy(id);
}

int CertificatePolicies::add(const ASNobjectId& id)
{
    try {
        PolicyInformation* e = asnAddNewElement<PolicyInformation>(*this);
        try {
            e->policyIdentifier = id;
        } catch (const std::bad_alloc&) {
            // Removes the new element without its identifier, so that a failed add leaves no
            // half-filled policy behind.
            DeleteTail();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CertificatePolicies::add(const char* dottedId)
{
    ASNobjectId id(0);
    // The text is parsed before the list is touched, so invalid text appends nothing.
    if (id.build(dottedId) != 1)
        return 0;
    return add(id);
}

// Each match in the other list yields its own element, so duplicates there survive: {A, B}
// intersected with {B, C, A, B} gives B, A, B. Identifiers are compared literally, with no special
// case for a wildcard policy. After a 0 the result can hold the policies finished before the
// failure.
int CertificatePolicies::setIntersection(CertificatePolicies& other, CertificatePolicies& result)
{
    // The result may be one of the operands: gather it apart, then hand it over.
    if (&result == this || &result == &other) {
        // Without the detour the clean below would empty an operand before it was walked. The
        // recursion goes one level deep, since tmp is neither operand.
        CertificatePolicies tmp;
        const int r = setIntersection(other, tmp);
        try {
            result = tmp;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return r;
    }
    result.clean();
    // An empty operand is no error: the result stays empty and the call succeeds.
    if (IsEmpty() || other.IsEmpty())
        return 1;
    for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
        PolicyInformation* theirs = GetNext(p);
        if (theirs == nullptr)
            break;
        PolicyInformation* ours = findPolicy(theirs->policyIdentifier);
        if (ours == nullptr)
            continue;
        PolicyInformation* e;
        try {
            e = asnAddNewElement<PolicyInformation>(result);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        try {
            // The other side's qualifiers go in first and therefore win: if both sides hold a
            // qualifier with the same identifier, setAdd skips the one from this set.
            e->policyIdentifier = theirs->policyIdentifier;
            e->policyQualifiers = theirs->policyQualifiers;
        } catch (const std::bad_alloc&) {
            result.DeleteTail();
            return 0;
        }
        if (e->policyQualifiers.setAdd(ours->policyQualifiers) != 1) {
            // setAdd may have appended some of the qualifiers already, so the whole element is
            // dropped and the result keeps only complete policies.
            result.DeleteTail();
            return 0;
        }
    }
    return 1;
}

// ---- NoticeReference --------------------------------------------------------

NoticeReference::NoticeReference() : ASNsequenceF(0), organization(TAG_ANY), noticeNumbers(0) {}

NoticeReference::~NoticeReference() {}

NoticeReference& NoticeReference::operator=(const NoticeReference& other)
{
    if (this == &other)
        return *this;
    organization = other.organization;
    noticeNumbers = other.noticeNumbers;
    takeLengthForms(other);
    return *this;
}

long NoticeReference::read_contents(GenericFile* file, long length)
{
    // The organization is read as ANY, so it keeps the tag of whichever string type was encoded.
    return seqparts::read(file, length, readFlags(*this), {&organization, &noticeNumbers});
}

long NoticeReference::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&organization, &noticeNumbers});
}

long NoticeReference::lenOfBody() const { return organization.getLength() + noticeNumbers.getLength(); }

void NoticeReference::digestOfBody(LvHash* hash) const
{
    organization.computeDigest(hash);
    noticeNumbers.computeDigest(hash);
}

// ---- UserNoticeQualifier ----------------------------------------------------

UserNoticeQualifier::UserNoticeQualifier()
    : ASNsequenceF(0), explicitText(TAG_ANY), noticeRefPresent(false), explicitTextPresent(false)
{
}

UserNoticeQualifier::~UserNoticeQualifier() {}

UserNoticeQualifier& UserNoticeQualifier::operator=(const UserNoticeQualifier& other)
{
    if (this == &other)
        return *this;
    noticeRefPresent = other.noticeRefPresent;
    explicitTextPresent = other.explicitTextPresent;
    // Absent members are not copied, so the target may keep an old value behind a false flag. The
    // flag decides whether the value means anything.
    if (noticeRefPresent)
        noticeRef = other.noticeRef;
    if (explicitTextPresent)
        explicitText = other.explicitText;
    takeLengthForms(other);
    return *this;
}

long UserNoticeQualifier::read_contents(GenericFile* file, long length)
{
    // Both flags are reset before anything can fail, so a reused object does not report members of
    // an earlier read.
    noticeRefPresent = false;
    explicitTextPresent = false;
    // Both members are optional, so an empty body is a valid notice with neither present.
    if (length == 0)
        return 1;
    if (length < 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlags(*this);
    long used = 0;
    // Two rounds suffice for two optional members. A third element leaves used short of length and
    // fails the final test: with elements of 20, 10 and 5 bytes in a body of 35, used stops at 30.
    for (int i = 0; i < 2 && used < length; ++i) {
        // The tag must be known before a member can be chosen, so the element is first read raw.
        // The file has then moved past it, which is why the reference is decoded from the element
        // and not from the file.
        ASNany element(TAG_ANY);
        const long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // Universal identifiers only; the strings in their primitive form.
        switch (element.tag) {
        case 0x30: {  // the notice reference
            // A repeated member is refused instead of replacing the first one.
            if (noticeRefPresent)
                return EASN_NOMATCH;
            const long c = convert(noticeRef, element);
            if (c != 1)
                return c;
            noticeRef.tag = 0x30;
            noticeRefPresent = true;
            break;
        }
        case 0x0C:  // UTF8String
        case 0x16:  // IA5String (allowed in DisplayText)
        case 0x1A:  // VisibleString
        case 0x1E:  // BMPString
            if (explicitTextPresent)
                return EASN_NOMATCH;
            try {
                // Copying the whole element brings its tag along, so the text is written back as
                // the string type it was read as.
                explicitText = element;
            } catch (const std::bad_alloc&) {
                return EASN_MEM;
            }
            explicitTextPresent = true;
            break;
        default:
            return EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long UserNoticeQualifier::write_contents(GenericFile* file) const
{
    // A null entry stands for an absent member. The reference is listed before the text, whatever
    // order they were read in.
    return seqparts::write(file,
                           {noticeRefPresent ? &noticeRef : nullptr, explicitTextPresent ? &explicitText : nullptr});
}

long UserNoticeQualifier::lenOfBody() const
{
    return (noticeRefPresent ? noticeRef.getLength() : 0) + (explicitTextPresent ? explicitText.getLength() : 0);
}

void UserNoticeQualifier::digestOfBody(LvHash* hash) const
{
    if (noticeRefPresent)
        noticeRef.computeDigest(hash);
    if (explicitTextPresent)
        explicitText.computeDigest(hash);
}

// ---- PolicyMapping(s) -------------------------------------------------------

PolicyMapping::PolicyMapping() : ASNsequenceF(0), issuerDomainPolicy(0), subjectDomainPolicy(0) {}

PolicyMapping::~PolicyMapping() {}

PolicyMapping& PolicyMapping::operator=(const PolicyMapping& other)
{
    if (this == &other)
        return *this;
    issuerDomainPolicy = other.issuerDomainPolicy;
    subjectDomainPolicy = other.subjectDomainPolicy;
    takeLengthForms(other);
    return *this;
}

long PolicyMapping::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, readFlags(*this), {&issuerDomainPolicy, &subjectDomainPolicy});
}

long PolicyMapping::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&issuerDomainPolicy, &subjectDomainPolicy});
}

long PolicyMapping::lenOfBody() const { return issuerDomainPolicy.getLength() + subjectDomainPolicy.getLength(); }

void PolicyMapping::digestOfBody(LvHash* hash) const
{
    issuerDomainPolicy.computeDigest(hash);
    subjectDomainPolicy.computeDigest(hash);
}

PolicyMappings::PolicyMappings() : ASNsequenceList<PolicyMapping>(0) {}

PolicyMappings::~PolicyMappings() {}

PolicyMappings& PolicyMappings::operator=(const PolicyMappings& other)
{
    ASNsequenceList<PolicyMapping>::operator=(other);
    takeLengthForms(other);
    return *this;
}

// Both halves must match in their roles: a mapping of A to B does not answer for B to A. A null
// argument gives 0.
int PolicyMappings::isMapping(PolicyMapping* mapping)
{
    if (mapping == nullptr)
        return 0;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const PolicyMapping* m = GetNext(p);
        if (m == nullptr)
            break;
        if (m->issuerDomainPolicy == mapping->issuerDomainPolicy &&
            m->subjectDomainPolicy == mapping->subjectDomainPolicy)
            return 1;
    }
    return 0;
}

// ---- PolicyConstraints ------------------------------------------------------

PolicyConstraints::PolicyConstraints()
    : ASNsequenceF(0), requireExplicitPolicy(0x80), inhibitPolicyMapping(0x81), requireExplicitPolicyPresent(0),
      inhibitPolicyMappingPresent(0)
{
}

PolicyConstraints::~PolicyConstraints() {}

PolicyConstraints& PolicyConstraints::operator=(const PolicyConstraints& other)
{
    if (this == &other)
        return *this;
    requireExplicitPolicyPresent = other.requireExplicitPolicyPresent;
    inhibitPolicyMappingPresent = other.inhibitPolicyMappingPresent;
    // As with the user notice, a value is copied only when present, so the flags must be tested
    // before either number is used.
    if (requireExplicitPolicyPresent)
        requireExplicitPolicy = other.requireExplicitPolicy;
    if (inhibitPolicyMappingPresent)
        inhibitPolicyMapping = other.inhibitPolicyMapping;
    takeLengthForms(other);
    return *this;
}

long PolicyConstraints::read_contents(GenericFile* file, long length)
{
    requireExplicitPolicyPresent = 0;
    inhibitPolicyMappingPresent = 0;
    // An empty body is accepted and leaves both constraints absent.
    if (length == 0)
        return 1;
    if (length < 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlags(*this);
    long used = 0;
    for (int i = 0; i < 2 && used < length; ++i) {
        ASNany element(TAG_ANY);
        const long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // [0] and [1] IMPLICIT INTEGER: primitive context identifiers only.
        ASNinteger* value;
        // The switch only picks the target value, its flag and its tag; the duplicate check and
        // the conversion below are shared by both constraints.
        std::uint32_t* present;
        unsigned char ownTag;
        switch (element.tag) {
        case 0x80:
            value = &requireExplicitPolicy;
            present = &requireExplicitPolicyPresent;
            ownTag = 0x80;
            break;
        case 0x81:
            value = &inhibitPolicyMapping;
            present = &inhibitPolicyMappingPresent;
            ownTag = 0x81;
            break;
        default:
            return EASN_NOMATCH;
        }
        if (*present)
            return EASN_NOMATCH;
        const long c = convert(*value, element);
        if (c != 1)
            return c;
        // The value is written back in its primitive definite DER form.
        value->tag = ownTag;
        // Only the two indefinite-length bits are cleared; the other flags stay as they are.
        value->flags &= ~static_cast<unsigned int>(ASN_FLAG_NDEF | ASN_FLAG_EXPL_NDEF);
        *present = 1;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long PolicyConstraints::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {requireExplicitPolicyPresent ? &requireExplicitPolicy : nullptr,
                                inhibitPolicyMappingPresent ? &inhibitPolicyMapping : nullptr});
}

long PolicyConstraints::lenOfBody() const
{
    // An absent constraint counts as 0 bytes, in step with the null entries that write_contents
    // passes.
    return (requireExplicitPolicyPresent ? requireExplicitPolicy.getLength() : 0) +
           (inhibitPolicyMappingPresent ? inhibitPolicyMapping.getLength() : 0);
}

void PolicyConstraints::digestOfBody(LvHash* hash) const
{
    if (requireExplicitPolicyPresent)
        requireExplicitPolicy.computeDigest(hash);
    if (inhibitPolicyMappingPresent)
        inhibitPolicyMapping.computeDigest(hash);
}

// ---- PolicyIdAndNote --------------------------------------------------------

PolicyIdAndNote::PolicyIdAndNote() : ASNsequenceF(0), policy(0), note(0) {}

PolicyIdAndNote::~PolicyIdAndNote() {}

PolicyIdAndNote& PolicyIdAndNote::operator=(const PolicyIdAndNote& other)
{
    if (this == &other)
        return *this;
    policy = other.policy;
    note = other.note;
    takeLengthForms(other);
    return *this;
}

bool PolicyIdAndNote::operator==(const PolicyIdAndNote& other) const
{
    return policy == other.policy && note == other.note;
}

int PolicyIdAndNote::build(const char* dottedId, const char* text)
{
    // The null test comes first, so a missing text leaves the policy untouched; an invalid
    // identifier returns before the note is built.
    if (text == nullptr || policy.build(dottedId) != 1)
        return 0;
    // The length excludes the terminating zero: "abc" is stored as 3 bytes.
    return note.build(text, std::strlen(text));
}

int PolicyIdAndNote::build(ASNobjectId& id, const char* text)
{
    if (text == nullptr)
        return 0;
    try {
        policy = id;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The policy has already been replaced at this point, so a failure of the note leaves the new
    // identifier in place.
    return note.build(text, std::strlen(text));
}

long PolicyIdAndNote::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, readFlags(*this), {&policy, &note});
}

long PolicyIdAndNote::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&policy, &note});
}

long PolicyIdAndNote::lenOfBody() const { return policy.getLength() + note.getLength(); }

void PolicyIdAndNote::digestOfBody(LvHash* hash) const
{
    policy.computeDigest(hash);
    note.computeDigest(hash);
}
