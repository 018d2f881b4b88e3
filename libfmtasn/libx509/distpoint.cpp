#include "distpoint.h"

#include <cstddef>

#include "asnany.h"
#include "asnocstr.h"
#include "seqparts.h"

namespace {

// Copies an optional component with its identifier when the source holds it.
template <class T>
void copyTaggedIf(bool present, T& dst, const T& src)
{
    if (!present)
        return;
    dst = src;
    dst.tag = src.tag;
}

// Reads the next element of a SEQUENCE of context-tagged components: its size,
// or the read's result. `number` receives the tag number [n] whose identifier
// octet `ids[n]` (primitive or constructed, as the component is) the element
// carries, -1 for any other identifier.
template <std::size_t N>
long readContextElement(GenericFile* file, long room, unsigned char flags, ASNany& element,
                        const unsigned char (&ids)[N], int& number)
{
    const long r = element.read(file, room, flags);
    if (r <= 0)
        return r;
    if (r > room)
        return EASN_NOMATCH;
    number = -1;
    for (std::size_t i = 0; i < N; ++i)
        if (element.tag == ids[i])
            number = static_cast<int>(i);
    return r;
}

// [0] DistributionPointName (a CHOICE, so explicit), [1] ReasonFlags, [2] GeneralNames.
const unsigned char kDistributionPointIds[] = {0xA0, 0x81, 0xA2};
// [0] DistributionPointName, [1] and [2] BOOLEAN, [3] ReasonFlags, [4] and [5] BOOLEAN.
const unsigned char kIssuingDistributionPointIds[] = {0xA0, 0x81, 0x82, 0x83, 0x84, 0x85};

}  // namespace

// ---------------------------------------------------------------------------

DistributionPointName::DistributionPointName(unsigned char t)
    : ASNchoice(t), fullName(0xA0), nameRelativeToCRLIssuer(0xA1)
{
    fullName.flags |= ASN_FLAG_TAGGED;
    nameRelativeToCRLIssuer.flags |= ASN_FLAG_TAGGED;
    m_list[0] = &fullName;
    m_list[1] = &nameRelativeToCRLIssuer;
    m_list[2] = nullptr;
}

DistributionPointName::~DistributionPointName() {}

DistributionPointName& DistributionPointName::operator=(const DistributionPointName& other)
{
    if (this != &other)
        copyFrom(other);
    takeLengthForms(other);
    return *this;
}

ASNobject** DistributionPointName::getAllowedList() const
{
    m_list[0] = const_cast<ASNsequenceList<GeneralName>*>(&fullName);
    m_list[1] = const_cast<RDname*>(&nameRelativeToCRLIssuer);
    m_list[2] = nullptr;
    return m_list;
}

// ---------------------------------------------------------------------------

DistributionPoint::DistributionPoint()
    : ASNsequenceF(0x30), distributionPoint(0xA0), reasons(0x81), cRLIssuer(0xA2), distributionPointPresent(0),
      reasonsPresent(0), cRLIssuerPresent(0)
{
    cRLIssuer.flags |= ASN_FLAG_TAGGED;
}

DistributionPoint::~DistributionPoint() {}

DistributionPoint& DistributionPoint::operator=(const DistributionPoint& other)
{
    if (this == &other)
        return *this;
    clean();
    if (other.distributionPointPresent)
        distributionPoint = other.distributionPoint;
    distributionPointPresent = other.distributionPointPresent;
    copyTaggedIf(other.reasonsPresent != 0, reasons, other.reasons);
    reasonsPresent = other.reasonsPresent;
    copyTaggedIf(other.cRLIssuerPresent != 0, cRLIssuer, other.cRLIssuer);
    cRLIssuerPresent = other.cRLIssuerPresent;
    takeLengthForms(other);
    return *this;
}

void DistributionPoint::clean()
{
    distributionPoint.clean();
    reasons.clean();
    cRLIssuer.clean();
    distributionPointPresent = reasonsPresent = cRLIssuerPresent = 0;
}

long DistributionPoint::read_contents(GenericFile* file, long length)
{
    distributionPointPresent = reasonsPresent = cRLIssuerPresent = 0;
    const unsigned char f = seqparts::readFlags(*this);
    long done = 0;
    try {
        for (int i = 0; i < 3 && done < length; ++i) {
            ASNany element(TAG_ANY);
            int number = -1;
            const long r = readContextElement(file, length - done, f, element, kDistributionPointIds, number);
            if (r <= 0)
                return r;
            done += r;
            ASNobject* component = nullptr;
            std::int32_t* present = nullptr;
            switch (number) {
            case 0:
                component = &distributionPoint;
                present = &distributionPointPresent;
                break;
            case 1:
                component = &reasons;
                present = &reasonsPresent;
                break;
            case 2:
                component = &cRLIssuer;
                present = &cRLIssuerPresent;
                break;
            default:
                return EASN_NOMATCH;
            }
            if (*present)
                return EASN_NOMATCH;
            const long t = seqparts::convert(*component, element);
            if (t != 1)
                return t;
            *present = 1;
        }
    } catch (const ASNexception&) {
        return EASN_NOMATCH;
    }
    return done == length ? 1 : EASN_NOMATCH;
}

long DistributionPoint::write_contents(GenericFile* file) const
{
    try {
        return seqparts::write(file, {distributionPointPresent ? &distributionPoint : nullptr,
                                      reasonsPresent ? &reasons : nullptr, cRLIssuerPresent ? &cRLIssuer : nullptr});
    } catch (const ASNexception&) {
        return EASN_NOMATCH;
    }
}

long DistributionPoint::lenOfBody() const
{
    return seqparts::lengthIf(distributionPointPresent, distributionPoint) +
           seqparts::lengthIf(reasonsPresent, reasons) + seqparts::lengthIf(cRLIssuerPresent, cRLIssuer);
}

void DistributionPoint::digestOfBody(LvHash* hash) const
{
    seqparts::digestIf(distributionPointPresent, distributionPoint, hash);
    seqparts::digestIf(reasonsPresent, reasons, hash);
    seqparts::digestIf(cRLIssuerPresent, cRLIssuer, hash);
}

// ---------------------------------------------------------------------------

IssuingDistributionPoint::IssuingDistributionPoint()
    : ASNsequenceF(0x30), distributionPoint(0xA0), onlyContainsUserCerts(0x81), onlyContainsCACerts(0x82),
      onlySomeReasons(0x83), indirectCRL(0x84), onlyContainsAttributeCerts(0x85), distributionPointPresent(0),
      onlySomeReasonsPresent(0)
{
    onlyContainsUserCerts = 0;
    onlyContainsCACerts = 0;
    indirectCRL = 0;
    onlyContainsAttributeCerts = 0;
}

IssuingDistributionPoint::~IssuingDistributionPoint() {}

IssuingDistributionPoint& IssuingDistributionPoint::operator=(const IssuingDistributionPoint& other)
{
    if (this == &other)
        return *this;
    clean();
    if (other.distributionPointPresent)
        distributionPoint = other.distributionPoint;
    distributionPointPresent = other.distributionPointPresent;
    copyTaggedIf(other.onlySomeReasonsPresent != 0, onlySomeReasons, other.onlySomeReasons);
    onlySomeReasonsPresent = other.onlySomeReasonsPresent;
    onlyContainsUserCerts = other.onlyContainsUserCerts;
    onlyContainsCACerts = other.onlyContainsCACerts;
    indirectCRL = other.indirectCRL;
    onlyContainsAttributeCerts = other.onlyContainsAttributeCerts;
    onlyContainsUserCerts.tag = other.onlyContainsUserCerts.tag;
    onlyContainsCACerts.tag = other.onlyContainsCACerts.tag;
    indirectCRL.tag = other.indirectCRL.tag;
    onlyContainsAttributeCerts.tag = other.onlyContainsAttributeCerts.tag;
    takeLengthForms(other);
    return *this;
}

void IssuingDistributionPoint::clean()
{
    distributionPoint.clean();
    onlySomeReasons.clean();
    onlyContainsUserCerts = 0;
    onlyContainsCACerts = 0;
    indirectCRL = 0;
    onlyContainsAttributeCerts = 0;
    distributionPointPresent = onlySomeReasonsPresent = 0;
}

long IssuingDistributionPoint::read_contents(GenericFile* file, long length)
{
    clean();
    const unsigned char f = seqparts::readFlags(*this);
    long done = 0;
    try {
        for (int i = 0; i < 6 && done < length; ++i) {
            ASNany element(TAG_ANY);
            int number = -1;
            const long r = readContextElement(file, length - done, f, element, kIssuingDistributionPointIds, number);
            if (r <= 0)
                return r;
            done += r;
            ASNobject* component = nullptr;
            std::int32_t* present = nullptr;
            const ASNbool* flag = nullptr;
            switch (number) {
            case 0:
                component = &distributionPoint;
                present = &distributionPointPresent;
                break;
            case 1:
                component = &onlyContainsUserCerts;
                flag = &onlyContainsUserCerts;
                break;
            case 2:
                component = &onlyContainsCACerts;
                flag = &onlyContainsCACerts;
                break;
            case 3:
                component = &onlySomeReasons;
                present = &onlySomeReasonsPresent;
                break;
            case 4:
                component = &indirectCRL;
                flag = &indirectCRL;
                break;
            case 5:
                component = &onlyContainsAttributeCerts;
                flag = &onlyContainsAttributeCerts;
                break;
            default:
                return EASN_NOMATCH;
            }
            // A boolean may come again only while it still holds FALSE.
            if ((present != nullptr && *present) || (flag != nullptr && *flag != 0))
                return EASN_NOMATCH;
            const long t = seqparts::convert(*component, element);
            if (t != 1)
                return t;
            if (present != nullptr)
                *present = 1;
        }
    } catch (const ASNexception&) {
        return EASN_NOMATCH;
    }
    return done == length ? 1 : EASN_NOMATCH;
}

int IssuingDistributionPoint::written(const ASNobject** out) const
{
    int n = 0;
    if (distributionPointPresent)
        out[n++] = &distributionPoint;
    if (onlyContainsUserCerts != 0)
        out[n++] = &onlyContainsUserCerts;
    if (onlyContainsCACerts != 0)
        out[n++] = &onlyContainsCACerts;
    if (onlySomeReasonsPresent)
        out[n++] = &onlySomeReasons;
    if (indirectCRL != 0)
        out[n++] = &indirectCRL;
    if (onlyContainsAttributeCerts != 0)
        out[n++] = &onlyContainsAttributeCerts;
    return n;
}

long IssuingDistributionPoint::write_contents(GenericFile* file) const
{
    const ASNobject* parts[6];
    const int n = written(parts);
    try {
        for (int i = 0; i < n; ++i) {
            const long r = parts[i]->write(file);
            if (r <= 0)
                return r;
        }
    } catch (const ASNexception&) {
        // A general name that breaks its character set cannot be written.
        return EASN_NOMATCH;
    }
    return 1;
}

long IssuingDistributionPoint::lenOfBody() const
{
    const ASNobject* parts[6];
    const int n = written(parts);
    long len = 0;
    for (int i = 0; i < n; ++i)
        len += parts[i]->getLength();
    return len;
}

void IssuingDistributionPoint::digestOfBody(LvHash* hash) const
{
    const ASNobject* parts[6];
    const int n = written(parts);
    for (int i = 0; i < n; ++i)
        parts[i]->computeDigest(hash);
}

// ---------------------------------------------------------------------------

AccessDescription::AccessDescription() : ASNsequenceF(0x30), accessMethod(0), accessLocation(0) {}

AccessDescription::~AccessDescription() {}

AccessDescription& AccessDescription::operator=(const AccessDescription& other)
{
    if (this == &other)
        return *this;
    accessMethod = other.accessMethod;
    accessLocation = other.accessLocation;
    takeLengthForms(other);
    return *this;
}

bool AccessDescription::operator==(const AccessDescription& other) const
{
    return accessMethod == other.accessMethod && accessLocation == other.accessLocation;
}

long AccessDescription::read_contents(GenericFile* file, long length)
{
    try {
        return seqparts::read(file, length, seqparts::readFlags(*this), {&accessMethod, &accessLocation});
    } catch (const ASNexception&) {
        return EASN_NOMATCH;
    }
}

long AccessDescription::write_contents(GenericFile* file) const
{
    try {
        return seqparts::write(file, {&accessMethod, &accessLocation});
    } catch (const ASNexception&) {
        // A general name that breaks its character set cannot be written.
        return EASN_NOMATCH;
    }
}

long AccessDescription::lenOfBody() const { return seqparts::length({&accessMethod, &accessLocation}); }

void AccessDescription::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&accessMethod, &accessLocation}); }
