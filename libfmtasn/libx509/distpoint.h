// Where revocation information and issuer or subject services are found
// (RFC 5280): the CRL distribution points of a certificate (also the
// freshest-CRL extension), the issuing distribution point of a CRL, and the
// access descriptions of the authority and subject information access
// extensions. The classes read and write the extension values; finding an
// address means walking the list.
#ifndef LIBX509_DISTPOINT_H
#define LIBX509_DISTPOINT_H

#include <cstdint>

#include "asnbitst.h"
#include "asnbool.h"
#include "asnchoice.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "gennames.h"
#include "rdname.h"

// CHOICE { fullName [0] IMPLICIT GeneralNames,
// nameRelativeToCRLIssuer [1] IMPLICIT RelativeDistinguishedName }. As a
// component it is itself tagged [0], explicitly, around the alternative.
class DistributionPointName : public ASNchoice {
public:
    explicit DistributionPointName(unsigned char tag = 0xA0);
    ~DistributionPointName() override;

    // Throws std::bad_alloc when the alternative cannot be copied.
    DistributionPointName& operator=(const DistributionPointName& other);

    ASNobject** getAllowedList() const override;

    ASNsequenceList<GeneralName> fullName;
    RDname nameRelativeToCRLIssuer;

private:
    mutable ASNobject* m_list[3];
};

// SEQUENCE { distributionPoint [0] DistributionPointName OPTIONAL,
// reasons [1] IMPLICIT ReasonFlags OPTIONAL, cRLIssuer [2] IMPLICIT
// GeneralNames OPTIONAL }. The components may arrive in any order; they are
// written in this one.
class DistributionPoint : public ASNsequenceF {
public:
    DistributionPoint();
    ~DistributionPoint() override;

    // Copies the flagged components; throws std::bad_alloc, after emptying
    // the cRLIssuer list, when a name cannot be appended.
    DistributionPoint& operator=(const DistributionPoint& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    DistributionPointName distributionPoint;
    ASNbitstr reasons;
    ASNsequenceList<GeneralName> cRLIssuer;
    std::int32_t distributionPointPresent;
    std::int32_t reasonsPresent;
    std::int32_t cRLIssuerPresent;
};

// The issuingDistributionPoint CRL extension. A boolean is left out of the
// encoding exactly when it is FALSE.
class IssuingDistributionPoint : public ASNsequenceF {
public:
    IssuingDistributionPoint();
    ~IssuingDistributionPoint() override;

    IssuingDistributionPoint& operator=(const IssuingDistributionPoint& other);

    bool isDefault_onlyUserCerts() const { return onlyContainsUserCerts == 0; }
    bool isDefault_onlyCACerts() const { return onlyContainsCACerts == 0; }
    bool isDefault_indirectCRL() const { return indirectCRL == 0; }
    bool isDefault_onlyAttributeCerts() const { return onlyContainsAttributeCerts == 0; }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    DistributionPointName distributionPoint;
    ASNbool onlyContainsUserCerts;
    ASNbool onlyContainsCACerts;
    ASNbitstr onlySomeReasons;
    ASNbool indirectCRL;
    ASNbool onlyContainsAttributeCerts;
    std::int32_t distributionPointPresent;
    std::int32_t onlySomeReasonsPresent;

private:
    // The components that writing takes, in order; `out` holds up to six.
    int written(const ASNobject** out) const;
};

// SEQUENCE { accessMethod OBJECT IDENTIFIER, accessLocation GeneralName }.
class AccessDescription : public ASNsequenceF {
public:
    AccessDescription();
    ~AccessDescription() override;

    AccessDescription& operator=(const AccessDescription& other);
    bool operator==(const AccessDescription& other) const;
    bool operator!=(const AccessDescription& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId accessMethod;
    GeneralName accessLocation;
};

#endif
