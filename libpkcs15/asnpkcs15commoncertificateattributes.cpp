// Reads and writes a SEQUENCE made of a mandatory iD and six optional members, four of them under
// context tags [0] to [3]. Some cards wrap context-tagged members explicitly and others tag them
// implicitly, so the members remember which form was read and are written back in it.
// resetTagging() returns them to the implicit form before a new value arrives. The six flags steer
// writing, length, digest and assignment alike.
#define ASN_UNIT "libpkcs15/asnpkcs15commoncertificateattributes"
#include "asnpkcs15commoncertificateattributes.h"

#include "asnpkcs15util.h"

// The context tags differ in their constructed bit: 0xA1 and 0xA2 hold nested elements, while 0x83
// is a primitive BOOLEAN under implicit tag [3].
ASNPkcs15CommonCertificateAttributes::ASNPkcs15CommonCertificateAttributes(unsigned char tag)
    : ASNsequenceF(tag), iD(0), authority(0), identifier(0x30), certHash(0xA0), trustedUsage(0xA1),
      identifiers(0xA2), implicitTrust(0x83), wasAuthority(false), wasIdentifier(false), wasCertHash(false),
      wasTrustedUsage(false), wasIdentifiers(false), wasImplicitTrust(false)
{
}

ASNPkcs15CommonCertificateAttributes::~ASNPkcs15CommonCertificateAttributes() = default;

// Undoes the explicit form that an earlier read or assignment may have left. Each tag is set after
// explicit tagging is switched off, so the implicit tag is what finally stands. certHash holds a
// whole element and needs only its tag.
void ASNPkcs15CommonCertificateAttributes::resetTagging()
{
    certHash.tag = 0xA0;
    trustedUsage.setExplicitTagsOff();
    trustedUsage.tag = 0xA1;
    identifiers.setExplicitTagsOff();
    identifiers.tag = 0xA2;
    implicitTrust.setExplicitTagsOff();
    implicitTrust.tag = 0x83;
}

void ASNPkcs15CommonCertificateAttributes::clean()
{
    iD.clean();
    authority.clean();
    identifier.clean();
    certHash.clean();
    trustedUsage.clean();
    identifiers.clean();
    implicitTrust.clean();
    resetTagging();
    wasAuthority = wasIdentifier = wasCertHash = wasTrustedUsage = wasIdentifiers = wasImplicitTrust = false;
}

long ASNPkcs15CommonCertificateAttributes::read_contents(GenericFile* file, long length)
{
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(iD);
    if (r < 1)
        return r;
    // An entry consisting of the iD alone is accepted.
    if (cur.done())
        return cur.result();
    wasAuthority = wasIdentifier = wasCertHash = wasTrustedUsage = wasIdentifiers = wasImplicitTrust = false;
    resetTagging();
    // The second tag in a row is the alternative form of the same member. For implicitTrust a true
    // value is 83 01 FF when implicit and A3 03 01 01 FF when explicit; both are taken. certHash
    // has its own reader, because its content is not parsed here.
    Pkcs15Optional m[] = {
        {0x01, 0, &authority, &wasAuthority, false, nullptr, nullptr},
        {0x30, 0, &identifier, &wasIdentifier, false, nullptr, nullptr},
        {0xA0, 0x80, &certHash, &wasCertHash, false,
         [this](const ASNany& e) -> int {
             certHash = e;  // opaque: written back byte for byte
             return 1;
         },
         nullptr},
        {0xA1, 0x81, &trustedUsage, &wasTrustedUsage, true, nullptr, nullptr},
        {0xA2, 0x82, &identifiers, &wasIdentifiers, true, nullptr, nullptr},
        {0x83, 0xA3, &implicitTrust, &wasImplicitTrust, true, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 6, 6);
}

long ASNPkcs15CommonCertificateAttributes::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(iD, true, file)) <= 0 || (r = pkcs15Write(authority, wasAuthority, file)) <= 0 ||
        (r = pkcs15Write(identifier, wasIdentifier, file)) <= 0 ||
        (r = pkcs15Write(certHash, wasCertHash, file)) <= 0 ||
        (r = pkcs15Write(trustedUsage, wasTrustedUsage, file)) <= 0 ||
        (r = pkcs15Write(identifiers, wasIdentifiers, file)) <= 0 ||
        (r = pkcs15Write(implicitTrust, wasImplicitTrust, file)) <= 0)
        return r;
    return 1;
}

// Has to count exactly what write_contents() emits; only iD is counted without a flag.
long ASNPkcs15CommonCertificateAttributes::lenOfBody() const
{
    return iD.getLength() + pkcs15Len(authority, wasAuthority) + pkcs15Len(identifier, wasIdentifier) +
           pkcs15Len(certHash, wasCertHash) + pkcs15Len(trustedUsage, wasTrustedUsage) +
           pkcs15Len(identifiers, wasIdentifiers) + pkcs15Len(implicitTrust, wasImplicitTrust);
}

void ASNPkcs15CommonCertificateAttributes::digestOfBody(LvHash* hash) const
{
    iD.computeDigest(hash);
    if (wasAuthority)
        authority.computeDigest(hash);
    if (wasIdentifier)
        identifier.computeDigest(hash);
    if (wasCertHash)
        certHash.computeDigest(hash);
    if (wasTrustedUsage)
        trustedUsage.computeDigest(hash);
    if (wasIdentifiers)
        identifiers.computeDigest(hash);
    if (wasImplicitTrust)
        implicitTrust.computeDigest(hash);
}

ASNPkcs15CommonCertificateAttributes& ASNPkcs15CommonCertificateAttributes::operator=(
    const ASNPkcs15CommonCertificateAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Also brings back the implicit tagging, which is why the code below only ever has to switch
    // explicit tagging on.
    clean();
    iD = other.iD;
    wasAuthority = other.wasAuthority;
    wasIdentifier = other.wasIdentifier;
    wasCertHash = other.wasCertHash;
    wasTrustedUsage = other.wasTrustedUsage;
    wasIdentifiers = other.wasIdentifiers;
    wasImplicitTrust = other.wasImplicitTrust;
    if (wasAuthority)
        authority = other.authority;
    if (wasIdentifier)
        identifier = other.identifier;
    if (wasCertHash)
        certHash = other.certHash;
    if (wasTrustedUsage) {
        // The form is taken over before the value, so that the copy is encoded with the same
        // wrapper as the source. Without this an explicitly tagged source would yield different
        // octets, and with them a different digest.
        if (other.trustedUsage.getFlags() & ASN_FLAG_EXPLICIT)
            trustedUsage.setExplicitTagsOn();
        trustedUsage = other.trustedUsage;
    }
    if (wasIdentifiers) {
        if (other.identifiers.getFlags() & ASN_FLAG_EXPLICIT)
            identifiers.setExplicitTagsOn();
        identifiers = other.identifiers;
    }
    if (wasImplicitTrust) {
        if (other.implicitTrust.getFlags() & ASN_FLAG_EXPLICIT)
            implicitTrust.setExplicitTagsOn();
        implicitTrust = other.implicitTrust;
    }
    return *this;
}
