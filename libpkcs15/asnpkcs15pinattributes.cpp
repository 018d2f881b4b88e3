#define ASN_UNIT "libpkcs15/asnpkcs15pinattributes"
#include "asnpkcs15pinattributes.h"

#include <new>

#include "asnpkcs15util.h"

ASNPkcs15PinAttributes::ASNPkcs15PinAttributes(unsigned char tag)
    : ASNsequenceF(tag), pinFlags(0), pinType(0), minLength(0), storedLength(0), maxLength(0),
      pinReference(0x80), padChar(0), lastPinChange(0), path(0), wasMaxLength(false), wasPinReference(false),
      wasPadChar(false), wasLastPinChange(false), wasPath(false)
{
}

ASNPkcs15PinAttributes::~ASNPkcs15PinAttributes() = default;

void ASNPkcs15PinAttributes::clean()
{
    pinFlags.clean();
    pinType.clean();
    minLength.clean();
    storedLength.clean();
    maxLength.clean();
    pinReference.clean();
    pinReference.setExplicitTagsOff();
    pinReference.tag = 0x80;
    padChar.clean();
    path.clean();
    wasMaxLength = wasPinReference = wasPadChar = wasLastPinChange = wasPath = false;
}

long ASNPkcs15PinAttributes::read_contents(GenericFile* file, long length)
{
    Pkcs15Cursor cur(file, length);
    long r;
    if ((r = cur.readMember(pinFlags)) < 1 || (r = cur.readMember(pinType)) < 1 ||
        (r = cur.readMember(minLength)) < 1 || (r = cur.readMember(storedLength)) < 1)
        return r;
    wasMaxLength = wasPinReference = wasPadChar = wasLastPinChange = wasPath = false;
    pinReference.setExplicitTagsOff();
    pinReference.tag = 0x80;
    if (cur.done())
        return cur.result();
    Pkcs15Optional m[] = {
        {0x02, 0, &maxLength, &wasMaxLength, false, nullptr, nullptr},
        {0x80, 0xA0, &pinReference, &wasPinReference, true, nullptr, nullptr},
        // padChar is one primitive octet string.
        {0x04, 0, &padChar, &wasPadChar, false, nullptr, nullptr},
        {0x18, 0, &lastPinChange, &wasLastPinChange, false, nullptr, nullptr},
        {0x30, 0, &path, &wasPath, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 5, 5);
}

long ASNPkcs15PinAttributes::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(pinFlags, true, file)) <= 0 || (r = pkcs15Write(pinType, true, file)) <= 0 ||
        (r = pkcs15Write(minLength, true, file)) <= 0 || (r = pkcs15Write(storedLength, true, file)) <= 0 ||
        (r = pkcs15Write(maxLength, wasMaxLength, file)) <= 0 ||
        (r = pkcs15Write(pinReference, wasPinReference, file)) <= 0 ||
        (r = pkcs15Write(padChar, wasPadChar, file)) <= 0 ||
        (r = pkcs15Write(lastPinChange, wasLastPinChange, file)) <= 0 ||
        (r = pkcs15Write(path, wasPath, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15PinAttributes::lenOfBody() const
{
    return pinFlags.getLength() + pinType.getLength() + minLength.getLength() + storedLength.getLength() +
           pkcs15Len(maxLength, wasMaxLength) + pkcs15Len(pinReference, wasPinReference) +
           pkcs15Len(padChar, wasPadChar) + pkcs15Len(lastPinChange, wasLastPinChange) +
           pkcs15Len(path, wasPath);
}

void ASNPkcs15PinAttributes::digestOfBody(LvHash* hash) const
{
    pinFlags.computeDigest(hash);
    pinType.computeDigest(hash);
    minLength.computeDigest(hash);
    storedLength.computeDigest(hash);
    if (wasMaxLength)
        maxLength.computeDigest(hash);
    if (wasPinReference)
        pinReference.computeDigest(hash);
    if (wasPadChar)
        padChar.computeDigest(hash);
    if (wasLastPinChange)
        lastPinChange.computeDigest(hash);
    if (wasPath)
        path.computeDigest(hash);
}

bool ASNPkcs15PinAttributes::build(unsigned long flagWord, PinType type, const unsigned short* pathIds,
                                   unsigned long pathCount, int minLen, int storedLen, int maxLen,
                                   unsigned long reference, unsigned char pad)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        pinFlags.clean();
        if (pinFlags.build(flagWord) != 1)
            return false;
        pinType = static_cast<unsigned long long>(type);
        minLength = static_cast<unsigned long long>(minLen < 4 ? 4 : minLen);
        storedLength = static_cast<unsigned long long>(storedLen < 0 ? 0 : storedLen);
        wasMaxLength = maxLen != 0;
        maxLength.clean();
        if (wasMaxLength)
            maxLength = static_cast<unsigned long long>(maxLen < 0 ? 0 : maxLen);
        wasPinReference = reference != 0;
        pinReference.clean();
        pinReference.setExplicitTagsOff();
        pinReference.tag = 0x80;
        if (wasPinReference)
            pinReference = static_cast<unsigned long long>(reference);
        wasPadChar = (flagWord & PIN_NEEDS_PADDING) != 0;
        padChar.clean();
        if (wasPadChar && padChar.build(reinterpret_cast<const char*>(&pad), 1) != 1)
            return false;
        if (pathIds != nullptr) {
            if (pathCount > 0x7FFFFFFFUL || !path.setPath(pathIds, static_cast<int>(pathCount)))
                return false;
            wasPath = true;
        } else {
            wasPath = false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ASNPkcs15PinAttributes& ASNPkcs15PinAttributes::operator=(const ASNPkcs15PinAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    pkcs15Assign(pinFlags, other.pinFlags);
    // Through its contents: the ENUMERATED keeps its own tag.
    if (pinType.build(other.pinType.getMemory(), other.pinType.getContentsLength()) != 1 &&
        other.pinType.getContentsLength() != 0)
        throw std::bad_alloc();
    minLength = other.minLength;
    storedLength = other.storedLength;
    wasMaxLength = other.wasMaxLength;
    wasPinReference = other.wasPinReference;
    wasPadChar = other.wasPadChar;
    wasLastPinChange = other.wasLastPinChange;
    wasPath = other.wasPath;
    if (wasMaxLength)
        maxLength = other.maxLength;
    if (wasPinReference) {
        if (other.pinReference.getFlags() & ASN_FLAG_EXPLICIT)
            pinReference.setExplicitTagsOn();
        pinReference = other.pinReference;
    }
    if (wasPadChar)
        padChar = other.padChar;
    if (wasLastPinChange)
        lastPinChange = other.lastPinChange;
    if (wasPath)
        path = other.path;
    return *this;
}
