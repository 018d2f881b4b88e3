// Handles a key's SEQUENCE: iD and usage come first, followed by six optional members with
// presence flags. The dates are the delicate part, since they may arrive as GeneralizedTime or
// UTCTime and endDate may be tagged implicitly or explicitly; tag, type and explicit flag must
// therefore change together. Reading records the form found, assignment copies it and writing
// reproduces it. The accessors below translate between flags plus members and plain numbers, using
// special values for absent members.
#define ASN_UNIT "libpkcs15/asnpkcs15commonkeyattributes"
#include "asnpkcs15commonkeyattributes.h"

#include <new>
#include <stdexcept>

#include "asnpkcs15util.h"

ASNPkcs15CommonKeyAttributes::ASNPkcs15CommonKeyAttributes(unsigned char tag)
    : ASNsequenceF(tag), iD(0), usage(0), native(0), accessFlags(0), keyReference(0),
      startDate(TAG_GENERAL_TIME), endDate(0x80), algReference(0xA1), wasNative(false),
      wasAccessFlags(false), wasKeyReference(false), wasStartDate(false), wasEndDate(false),
      wasAlgReference(false)
{
    resetTimeForms();
}

ASNPkcs15CommonKeyAttributes::~ASNPkcs15CommonKeyAttributes() = default;

// Both dates go back to GeneralizedTime, endDate under implicit [0]. The tag is assigned after
// explicit tagging is switched off, so a tag left from the explicit form cannot survive.
void ASNPkcs15CommonKeyAttributes::resetTimeForms()
{
    startDate.setExplicitTagsOff();
    startDate.tag = TAG_GENERAL_TIME;
    startDate.setType(X509time::GENERALIZED_TIME);
    endDate.setExplicitTagsOff();
    endDate.tag = 0x80;
    endDate.setType(X509time::GENERALIZED_TIME);
}

void ASNPkcs15CommonKeyAttributes::clean()
{
    iD.clean();
    usage.clean();
    native.clean();
    accessFlags.clean();
    keyReference.clean();
    startDate.clean();
    endDate.clean();
    algReference.clean();
    // resetTimeForms() covers only the two dates, so the reference list has to drop its explicit
    // form here.
    algReference.setExplicitTagsOff();
    resetTimeForms();
    wasNative = wasAccessFlags = wasKeyReference = wasStartDate = wasEndDate = wasAlgReference = false;
}

long ASNPkcs15CommonKeyAttributes::read_contents(GenericFile* file, long length)
{
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(iD);
    if (r < 1)
        return r;
    // Cards write entries that end after the iD: usage then keeps what it held.
    if (cur.done())
        return cur.result();
    r = cur.readMember(usage);
    if (r < 1)
        return r;
    wasNative = wasAccessFlags = wasKeyReference = wasStartDate = wasEndDate = wasAlgReference = false;
    resetTimeForms();
    algReference.setExplicitTagsOff();

    Pkcs15Optional m[] = {
        {0x01, 0, &native, &wasNative, false, nullptr, nullptr},
        {0x03, 0, &accessFlags, &wasAccessFlags, false, nullptr,
         // A repeated accessFlags element is skipped when it says the same.
         [this](const ASNany& e) -> int {
             // Parsed into a separate object so that the accessFlags already read are not
             // overwritten. A second element with the same bits gives 1, one with different bits
             // gives EASN_NOMATCH.
             ASNbitstr scratch(0);
             int rr = scratch.readAny(&e);
             if (rr != 1)
                 return rr;
             return scratch == accessFlags ? 1 : EASN_NOMATCH;
         }},
        {0x02, 0, &keyReference, &wasKeyReference, false, nullptr, nullptr},
        {0x18, 0x17, &startDate, &wasStartDate, false,
         [this](const ASNany& e) -> int {
             // Tag and type follow the element before it is parsed, because the member would
             // otherwise expect GeneralizedTime. They stay that way, so a UTCTime (0x17) is
             // written again as one.
             startDate.tag = e.tag;
             startDate.setType(e.tag == 0x17 ? X509time::UTC_TIME : X509time::GENERALIZED_TIME);
             return startDate.readAny(&e);
         },
         nullptr},
        {0x80, 0xA0, &endDate, &wasEndDate, false,
         [this](const ASNany& e) -> int {
             // First tries the element as GeneralizedTime. Only a mismatch leads to the second
             // attempt; success and every other result are returned directly.
             int rr = pkcs15ReadAny(endDate, e, true);
             if (rr != EASN_NOMATCH)
                 return rr;
             // Explicit [0] around a UTCTime.
             endDate.clean();
             // Drops whatever form the failed attempt left, then sets the type before explicit
             // tagging is switched on again. An element accepted this way looks like A0 0F 17 0D
             // followed by the 13 characters YYMMDDHHMMSSZ: 13 octets plus 2 for the inner header
             // make the 15 of the wrapper.
             endDate.setExplicitTagsOff();
             endDate.setType(X509time::UTC_TIME);
             endDate.setExplicitTagsOn();
             rr = endDate.readAny(&e);
             // With explicit tagging the member's tag is that of the inner element, so this makes
             // sure that a UTCTime was really inside.
             if (rr == 1 && endDate.tag != TAG_UTCT_TIME)
                 rr = EASN_NOMATCH;
             // Puts back the default form after a failure, so that the UTCTime type and the
             // explicit flag do not affect later use.
             if (rr != 1) {
                 endDate.clean();
                 endDate.setExplicitTagsOff();
                 endDate.tag = 0x80;
                 endDate.setType(X509time::GENERALIZED_TIME);
             }
             return rr;
         },
         nullptr},
        {0xA1, 0x81, &algReference, &wasAlgReference, true, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 6, 6);
}

long ASNPkcs15CommonKeyAttributes::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(iD, true, file)) <= 0 || (r = pkcs15Write(usage, true, file)) <= 0 ||
        (r = pkcs15Write(native, wasNative, file)) <= 0 ||
        (r = pkcs15Write(accessFlags, wasAccessFlags, file)) <= 0 ||
        (r = pkcs15Write(keyReference, wasKeyReference, file)) <= 0 ||
        (r = pkcs15Write(startDate, wasStartDate, file)) <= 0 ||
        (r = pkcs15Write(endDate, wasEndDate, file)) <= 0 ||
        (r = pkcs15Write(algReference, wasAlgReference, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15CommonKeyAttributes::lenOfBody() const
{
    return iD.getLength() + usage.getLength() + pkcs15Len(native, wasNative) +
           pkcs15Len(accessFlags, wasAccessFlags) + pkcs15Len(keyReference, wasKeyReference) +
           pkcs15Len(startDate, wasStartDate) + pkcs15Len(endDate, wasEndDate) +
           pkcs15Len(algReference, wasAlgReference);
}

void ASNPkcs15CommonKeyAttributes::digestOfBody(LvHash* hash) const
{
    iD.computeDigest(hash);
    usage.computeDigest(hash);
    if (wasNative)
        native.computeDigest(hash);
    if (wasAccessFlags)
        accessFlags.computeDigest(hash);
    if (wasKeyReference)
        keyReference.computeDigest(hash);
    if (wasStartDate)
        startDate.computeDigest(hash);
    if (wasEndDate)
        endDate.computeDigest(hash);
    if (wasAlgReference)
        algReference.computeDigest(hash);
}

// Returns -1 both for an absent reference and for one that does not fit. The largest value
// returned is 0x7FFFFFFE = 2147483646; 2147483647 already gives -1. The integer conversion throws
// overflow_error for still larger numbers, which is caught here.
int ASNPkcs15CommonKeyAttributes::getKeyReference() const
{
    if (!wasKeyReference)
        return -1;
    try {
        const unsigned long long v = static_cast<unsigned long long>(keyReference);
        if (v > 0x7FFFFFFEULL)
            return -1;
        return static_cast<int>(v);
    } catch (const std::overflow_error&) {
        return -1;
    }
}

// A negative reference removes the member, so false means "now absent" and not an error.
bool ASNPkcs15CommonKeyAttributes::setKeyReference(int reference)
{
    if (reference < 0) {
        keyReference.clean();
        wasKeyReference = false;
        return false;
    }
    keyReference = static_cast<unsigned long long>(reference);
    wasKeyReference = true;
    return true;
}

// An absent member counts as true; only a present FALSE makes the key non-native.
bool ASNPkcs15CommonKeyAttributes::isNative() const { return !wasNative || static_cast<int>(native) != 0; }

unsigned long ASNPkcs15CommonKeyAttributes::getKeyUsageFlags() const
{
    // Going through unsigned int keeps the result within 32 bits. A signed int with bit 31 set
    // would otherwise widen to 0xFFFFFFFF80000000 where unsigned long has 64 bits.
    return static_cast<unsigned long>(static_cast<unsigned int>(usage.getBitFlags()));
}

int ASNPkcs15CommonKeyAttributes::setKeyUsageFlags(unsigned long flagWord)
{
    usage.clean();
    return usage.build(flagWord);
}

// All ones stands for absent here and in setKeyAccessFlags(), so a value fetched from one key can
// be handed to another without inventing the member.
unsigned long ASNPkcs15CommonKeyAttributes::getKeyAccessFlags() const
{
    if (!wasAccessFlags)
        return 0xFFFFFFFFUL;
    return static_cast<unsigned long>(static_cast<unsigned int>(accessFlags.getBitFlags()));
}

// False is returned when the member is removed on request and also when the bits cannot be built;
// in both cases it is absent afterwards.
bool ASNPkcs15CommonKeyAttributes::setKeyAccessFlags(unsigned long flagWord)
{
    accessFlags.clean();
    if (flagWord == 0xFFFFFFFFUL) {
        wasAccessFlags = false;
        return false;
    }
    if (accessFlags.build(flagWord) != 1) {
        wasAccessFlags = false;
        return false;
    }
    wasAccessFlags = true;
    return true;
}

ASNPkcs15CommonKeyAttributes& ASNPkcs15CommonKeyAttributes::operator=(const ASNPkcs15CommonKeyAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Puts the dates and the list into their default forms, from which the steps below depart only
    // where the source does.
    clean();
    iD = other.iD;
    pkcs15Assign(usage, other.usage);
    wasNative = other.wasNative;
    wasAccessFlags = other.wasAccessFlags;
    wasKeyReference = other.wasKeyReference;
    wasStartDate = other.wasStartDate;
    wasEndDate = other.wasEndDate;
    wasAlgReference = other.wasAlgReference;
    if (wasNative)
        native = other.native;
    if (wasAccessFlags)
        pkcs15Assign(accessFlags, other.accessFlags);
    if (wasKeyReference)
        keyReference = other.keyReference;
    // Times and the reference list keep the tag form the source has.
    if (wasStartDate) {
        startDate.tag = other.startDate.tag;
        startDate = other.startDate;
    }
    if (wasEndDate) {
        // Type and explicit flag are set ahead of the value, in the same order as when reading a
        // UTCTime.
        endDate.setType(other.endDate.getType());
        if (other.endDate.getFlags() & ASN_FLAG_EXPLICIT)
            endDate.setExplicitTagsOn();
        endDate = other.endDate;
    }
    if (wasAlgReference) {
        if (other.algReference.getFlags() & ASN_FLAG_EXPLICIT)
            algReference.setExplicitTagsOn();
        try {
            algReference = other.algReference;
        } catch (const std::bad_alloc&) {
            // A copy broken off halfway could leave some of the references in the list; it is
            // emptied before the exception goes on to the caller.
            algReference.clean();
            throw;
        }
    }
    return *this;
}

// Compares what is encoded, not what it means: an absent native and a present TRUE make two
// objects unequal, although isNative() is true for both.
bool ASNPkcs15CommonKeyAttributes::operator==(const ASNPkcs15CommonKeyAttributes& o) const
{
    if (wasNative != o.wasNative || wasAccessFlags != o.wasAccessFlags || wasKeyReference != o.wasKeyReference ||
        wasStartDate != o.wasStartDate || wasEndDate != o.wasEndDate || wasAlgReference != o.wasAlgReference)
        return false;
    if (!(iD == o.iD) || !(usage == o.usage))
        return false;
    if (wasNative && !(native == o.native))
        return false;
    if (wasAccessFlags && !(accessFlags == o.accessFlags))
        return false;
    if (wasKeyReference && !(static_cast<const ASNoctstr&>(keyReference) == o.keyReference))
        return false;
    if (wasStartDate && !(startDate == o.startDate))
        return false;
    if (wasEndDate && !(endDate == o.endDate))
        return false;
    if (wasAlgReference) {
        // Needed before the loop, which tests only position a and relies on both lists ending
        // together.
        if (algReference.GetCount() != o.algReference.GetCount())
            return false;
        // GetNext() moves the position on, so the loop has no step of its own. References are
        // compared pairwise in order: the lists 1, 2 and 2, 1 are unequal.
        for (__ListPosition *a = algReference.GetHeadPosition(), *b = o.algReference.GetHeadPosition();
             a != nullptr;)
            if (!(static_cast<const ASNoctstr&>(*algReference.GetNext(a)) == *o.algReference.GetNext(b)))
                return false;
    }
    return true;
}
