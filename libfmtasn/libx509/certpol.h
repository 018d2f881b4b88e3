// The policy extensions of a certificate (RFC 5280 4.2.1.4 to 4.2.1.6 and
// 4.2.1.11): certificate policies with their qualifiers (CPS pointers and user
// notices), policy mappings and policy constraints, with the few set operations
// that path processing and the configuration need. PolicyIdAndNote pairs an
// identifier with a free text for the configuration file's lists.
#ifndef LIBX509_CERTPOL_H
#define LIBX509_CERTPOL_H

#include <cstdint>

#include "asnany.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"

// PolicyQualifierInfo ::= SEQUENCE { policyQualifierId, qualifier ANY }.
// The qualifier stays undecoded; its user decodes it by identifier.
class PolicyQualifierInfo : public ASNsequenceF {
public:
    PolicyQualifierInfo();
    ~PolicyQualifierInfo() override;

    PolicyQualifierInfo& operator=(const PolicyQualifierInfo& other);
    bool operator==(const PolicyQualifierInfo& other) const;
    bool operator!=(const PolicyQualifierInfo& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId policyQualifierId;
    ASNany qualifier;
};

class PolicyQualifiers : public ASNsequenceList<PolicyQualifierInfo> {
public:
    PolicyQualifiers();
    ~PolicyQualifiers() override;

    PolicyQualifiers& operator=(const PolicyQualifiers& other);

    // First qualifier with this identifier, or null (also for invalid text).
    PolicyQualifierInfo* findQualifier(ASNobjectId& id);
    PolicyQualifierInfo* findQualifier(const char* dottedId);
    // Appends a copy of every qualifier of `other` whose identifier this list
    // does not hold yet. 1, or 0 when an element cannot be appended.
    int setAdd(PolicyQualifiers& other);
};

// PolicyInformation ::= SEQUENCE { policyIdentifier, policyQualifiers OPTIONAL }.
// Absent qualifiers are an empty list; an empty list is not written.
class PolicyInformation : public ASNsequenceF {
public:
    PolicyInformation();
    ~PolicyInformation() override;

    PolicyInformation& operator=(const PolicyInformation& other);
    bool operator==(const PolicyInformation& other) const;
    bool operator!=(const PolicyInformation& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId policyIdentifier;
    PolicyQualifiers policyQualifiers;
};

// certificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation, in the
// order of the encoding.
class CertificatePolicies : public ASNsequenceList<PolicyInformation> {
public:
    CertificatePolicies();
    ~CertificatePolicies() override;

    CertificatePolicies& operator=(const CertificatePolicies& other);

    PolicyInformation* findPolicy(const ASNobjectId& id);
    PolicyInformation* findPolicy(const char* dottedId);
    // Appends a policy without qualifiers (no check for an equal element):
    // 1, or 0 when it cannot be appended or the text is not an identifier.
    int add(const ASNobjectId& id);
    int add(const char* dottedId);
    // result := the policies of `other` (in its order) that this set holds too,
    // each with other's qualifiers and then this set's new ones. 1, or 0 when
    // memory ran out.
    int setIntersection(CertificatePolicies& other, CertificatePolicies& result);
};

// NoticeReference ::= SEQUENCE { organization DisplayText, noticeNumbers SEQUENCE OF INTEGER }.
class NoticeReference : public ASNsequenceF {
public:
    NoticeReference();
    ~NoticeReference() override;

    NoticeReference& operator=(const NoticeReference& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNany organization;
    ASNsequenceList<ASNinteger> noticeNumbers;
};

// UserNotice ::= SEQUENCE { noticeRef OPTIONAL, explicitText DisplayText OPTIONAL }.
// explicitText keeps the string's own tag (UTF8String, VisibleString,
// BMPString or IA5String).
class UserNoticeQualifier : public ASNsequenceF {
public:
    UserNoticeQualifier();
    ~UserNoticeQualifier() override;

    UserNoticeQualifier& operator=(const UserNoticeQualifier& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    NoticeReference noticeRef;
    ASNany explicitText;
    bool noticeRefPresent;
    bool explicitTextPresent;
};

// PolicyMapping ::= SEQUENCE { issuerDomainPolicy, subjectDomainPolicy }.
class PolicyMapping : public ASNsequenceF {
public:
    PolicyMapping();
    ~PolicyMapping() override;

    PolicyMapping& operator=(const PolicyMapping& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId issuerDomainPolicy;
    ASNobjectId subjectDomainPolicy;
};

class PolicyMappings : public ASNsequenceList<PolicyMapping> {
public:
    PolicyMappings();
    ~PolicyMappings() override;

    PolicyMappings& operator=(const PolicyMappings& other);

    // 1 when an element maps the same issuer policy to the same subject policy.
    int isMapping(PolicyMapping* mapping);
};

// PolicyConstraints ::= SEQUENCE { requireExplicitPolicy [0] SkipCerts OPTIONAL,
// inhibitPolicyMapping [1] SkipCerts OPTIONAL }. Values are held as read.
class PolicyConstraints : public ASNsequenceF {
public:
    PolicyConstraints();
    ~PolicyConstraints() override;

    PolicyConstraints& operator=(const PolicyConstraints& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger requireExplicitPolicy;
    ASNinteger inhibitPolicyMapping;
    std::uint32_t requireExplicitPolicyPresent;
    std::uint32_t inhibitPolicyMappingPresent;
};

// SEQUENCE { policy OBJECT IDENTIFIER, note OCTET STRING }: an identifier with
// a free text (its bytes, without a terminating zero).
class PolicyIdAndNote : public ASNsequenceF {
public:
    PolicyIdAndNote();
    ~PolicyIdAndNote() override;

    PolicyIdAndNote& operator=(const PolicyIdAndNote& other);
    bool operator==(const PolicyIdAndNote& other) const;
    bool operator!=(const PolicyIdAndNote& other) const { return !(*this == other); }

    // 1 when built; 0 for an identifier that is not valid or a null text.
    int build(const char* dottedId, const char* note);
    int build(ASNobjectId& id, const char* note);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId policy;
    ASNoctstr note;
};

#endif
