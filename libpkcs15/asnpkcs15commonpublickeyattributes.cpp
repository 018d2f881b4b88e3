// Encodes and decodes the four optional attributes of a public key: subject name, trusted usage,
// domain parameters and key value. Reading picks the member from the element's tag, and a decoded
// member is accepted only if sameOctets finds that it re-encodes to the octets received. The
// presence flags set there steer writing, length, digest, copy and comparison. Elements are not
// tied to a position when read, but they are always written in one fixed order.
#define ASN_UNIT "libpkcs15/asnpkcs15commonpublickeyattributes"
#include "asnpkcs15commonpublickeyattributes.h"

#include <new>
#include <vector>

#include "asnpkcs15util.h"

namespace {

// Whether `m` read from `e` writes back exactly the octets of `e`: only then
// is the element kept as that type.
bool sameOctets(const ASNobject& m, const ASNany& e)
{
    // Both encodings must be non-empty and equal. Running out of memory gives false, so the caller
    // sees it as a mismatch and not as a memory error.
    std::vector<char> a, b;
    try {
        return m.writeToVector(a) > 0 && e.writeToVector(b) > 0 && a == b;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// subjectName and domainParameters both start with tag 0x30, so the tag alone cannot separate
// them; read_contents has to try the Name first.
ASNPkcs15CommonPublicKeyAttributes::ASNPkcs15CommonPublicKeyAttributes(unsigned char tag)
    : ASNsequenceF(tag), subjectName(0x30), trustedUsage(0xA0), domainParameters(0x30), keyValue(0x04),
      wasSubjectName(false), wasTrustedUsage(false), wasDomainParameters(false), wasKeyValue(false)
{
}

ASNPkcs15CommonPublicKeyAttributes::~ASNPkcs15CommonPublicKeyAttributes() = default;

void ASNPkcs15CommonPublicKeyAttributes::clean()
{
    subjectName.clean();
    trustedUsage.clean();
    domainParameters.clean();
    keyValue.clean();
    wasSubjectName = wasTrustedUsage = wasDomainParameters = wasKeyValue = false;
}

long ASNPkcs15CommonPublicKeyAttributes::read_contents(GenericFile* file, long length)
{
    // Resets the flags before the length check, so an empty body also ends with everything absent.
    wasSubjectName = wasTrustedUsage = wasDomainParameters = wasKeyValue = false;
    // An empty body is valid because all four members are optional; a negative length is a
    // no-match.
    if (length <= 0)
        return length == 0 ? 1 : EASN_NOMATCH;
    Pkcs15Cursor cur(file, length);
    // Each pass consumes one element, and a repeated Name uses up one of the four passes as well.
    for (int n = 0; n < 4 && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        long r = cur.readElement(e);
        if (r < 1)
            return r;
        int rr;
        if (e.tag == 0x30) {
            subjectName.clean();
            rr = subjectName.readAny(&e);
            if (rr == 1 && sameOctets(subjectName, e)) {
                wasSubjectName = true;  // a second Name replaces the first
                continue;
            }
            subjectName.clean();
            // A no-match, or a Name that re-encodes differently, lets the element go on to the tag
            // tests below. Any other error ends the read.
            if (rr != 1 && rr != EASN_NOMATCH)
                return rr;
            // Not a Name: an explicit EC domain.
        }
        // With the constructed bit masked out, 0x80 and 0xA0 both match. A SEQUENCE refused as a
        // Name gives 0x30 & ~0x20 = 0x10, and is not 0x04 either, so it ends up in the last
        // branch.
        if ((e.tag & ~0x20) == 0x80) {
            if (wasTrustedUsage)
                return EASN_NOMATCH;
            rr = trustedUsage.readAny(&e);
            if (rr != 1)
                return rr;
            // Unlike the subject, an element that does not re-encode exactly has no fallback here,
            // so the whole read is refused.
            if (!sameOctets(trustedUsage, e))
                return EASN_NOMATCH;
            wasTrustedUsage = true;
        } else if (e.tag == 0x04) {
            // Only the Name may repeat; a second key value, trusted usage or domain parameters
            // element is a no-match.
            if (wasKeyValue)
                return EASN_NOMATCH;
            rr = keyValue.readAny(&e);
            if (rr != 1)
                return rr;
            if (!sameOctets(keyValue, e))
                return EASN_NOMATCH;
            wasKeyValue = true;
        } else {
            // Takes every tag not handled above, not just 0x30, and leaves it to
            // domainParameters.readAny to accept or refuse the element.
            if (wasDomainParameters)
                return EASN_NOMATCH;
            domainParameters.clean();
            rr = domainParameters.readAny(&e);
            if (rr != 1)
                return rr;
            if (!sameOctets(domainParameters, e))
                return EASN_NOMATCH;
            wasDomainParameters = true;
        }
    }
    return cur.result();
}

long ASNPkcs15CommonPublicKeyAttributes::write_contents(GenericFile* file) const
{
    long r;
    // This order is fixed whatever order was read: a key value received before the trusted usage
    // is written after it. The first result of 0 or less stops the chain and is returned.
    if ((r = pkcs15Write(subjectName, wasSubjectName, file)) <= 0 ||
        (r = pkcs15Write(trustedUsage, wasTrustedUsage, file)) <= 0 ||
        (r = pkcs15Write(domainParameters, wasDomainParameters, file)) <= 0 ||
        (r = pkcs15Write(keyValue, wasKeyValue, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15CommonPublicKeyAttributes::lenOfBody() const
{
    // Must count the same members under the same flags as write_contents, since it gives the
    // length of that body.
    return pkcs15Len(subjectName, wasSubjectName) + pkcs15Len(trustedUsage, wasTrustedUsage) +
           pkcs15Len(domainParameters, wasDomainParameters) + pkcs15Len(keyValue, wasKeyValue);
}

void ASNPkcs15CommonPublicKeyAttributes::digestOfBody(LvHash* hash) const
{
    // Absent members add nothing to the hash, and the order matches write_contents.
    if (wasSubjectName)
        subjectName.computeDigest(hash);
    if (wasTrustedUsage)
        trustedUsage.computeDigest(hash);
    if (wasDomainParameters)
        domainParameters.computeDigest(hash);
    if (wasKeyValue)
        keyValue.computeDigest(hash);
}

ASNPkcs15CommonPublicKeyAttributes& ASNPkcs15CommonPublicKeyAttributes::operator=(
    const ASNPkcs15CommonPublicKeyAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Members absent in other are skipped below, so their old contents have to be cleared here.
    clean();
    wasSubjectName = other.wasSubjectName;
    wasTrustedUsage = other.wasTrustedUsage;
    wasDomainParameters = other.wasDomainParameters;
    wasKeyValue = other.wasKeyValue;
    if (wasSubjectName)
        pkcs15Assign(subjectName, other.subjectName);
    if (wasTrustedUsage)
        trustedUsage = other.trustedUsage;
    if (wasDomainParameters)
        domainParameters = other.domainParameters;
    if (wasKeyValue)
        keyValue = other.keyValue;
    return *this;
}

bool ASNPkcs15CommonPublicKeyAttributes::operator==(const ASNPkcs15CommonPublicKeyAttributes& o) const
{
    if (wasSubjectName != o.wasSubjectName || wasTrustedUsage != o.wasTrustedUsage ||
        wasDomainParameters != o.wasDomainParameters || wasKeyValue != o.wasKeyValue)
        return false;
    // The flags are known to be equal by now, so testing this side is enough; an absent member
    // passes without its contents being compared.
    return (!wasSubjectName || subjectName == o.subjectName) && (!wasTrustedUsage || trustedUsage == o.trustedUsage) &&
           (!wasDomainParameters || domainParameters == o.domainParameters) &&
           (!wasKeyValue || keyValue == o.keyValue);
}
