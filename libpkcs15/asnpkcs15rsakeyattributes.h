// RSA key type attributes: the key's value, its modulus length in bits and
// optional key information (whose parameters are NULL for RSA).
#ifndef LIBPKCS15_ASNPKCS15RSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15RSAKEYATTRIBUTES_H

#include <string>

#include "ZirizException.h"
#include "asnpkcs15keyinfo.h"
#include "asnpkcs15objectvalue.h"
#include "libfmtasn/libasn/asnbool.h"

// Holds a sequence of two required members and an optional third, whose presence is tracked by
// wasKeyInfo. Reading, writing, length and digest must agree on the member order and on that flag.
// ValueType is the only difference between private and public keys.
template <class ValueType>
class ASNPkcs15RsaKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15RsaKeyAttributes(unsigned char tag = 0)
        : ASNsequenceF(tag), modulusLength(0), wasKeyInfo(false)
    {
    }
    ~ASNPkcs15RsaKeyAttributes() override = default;

    void clean() override
    {
        value.clean();
        modulusLength.clean();
        keyInfo.clean();
        wasKeyInfo = false;
    }

    // Not cleaned first: without keyInfo in the encoding the CHOICE keeps
    // what it held and only wasKeyInfo is cleared.
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        long r;
        // Both members are required, so a result below 1 from either ends the read and is passed
        // on unchanged.
        if ((r = cur.readMember(value)) < 1 || (r = cur.readMember(modulusLength)) < 1)
            return r;
        // Cleared before the optional member is tried, so a keyInfo that fails to read is not
        // marked present.
        wasKeyInfo = false;
        if (cur.done())
            return cur.result();
        if ((r = cur.readMember(keyInfo)) < 1)
            return r;
        wasKeyInfo = true;
        // Extension elements after keyInfo are not accepted.
        return cur.result();
    }

    long write_contents(GenericFile* file) const override
    {
        long r;
        if ((r = pkcs15Write(value, true, file)) <= 0 || (r = pkcs15Write(modulusLength, true, file)) <= 0 ||
            (r = pkcs15Write(keyInfo, wasKeyInfo, file)) <= 0)
            return r;
        return 1;
    }

    // Must count exactly what write_contents() emits, hence the same flag for keyInfo.
    long lenOfBody() const override
    {
        return value.getLength() + modulusLength.getLength() + pkcs15Len(keyInfo, wasKeyInfo);
    }

    void digestOfBody(LvHash* hash) const override
    {
        value.computeDigest(hash);
        modulusLength.computeDigest(hash);
        if (wasKeyInfo)
            keyInfo.computeDigest(hash);
    }

    ASNPkcs15RsaKeyAttributes& operator=(const ASNPkcs15RsaKeyAttributes& other)
    {
        // Checked before the self-assignment test, so assigning a constant object to itself also
        // raises.
        if (flags & ASN_FLAG_CONST)
            throw ZirizException(
                std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15rsakeyattributes"),
                __LINE__);
        if (this == &other)
            return *this;
        wasKeyInfo = other.wasKeyInfo;
        value = other.value;
        modulusLength = other.modulusLength;
        // When the source has no keyInfo, the old one stays in memory, but the flag copied above
        // keeps it out of encoding, digest and comparison.
        if (other.wasKeyInfo)
            keyInfo = other.keyInfo;
        return *this;
    }

    bool operator==(const ASNPkcs15RsaKeyAttributes& other) const
    {
        // The cast selects the octet string comparison for modulusLength. keyInfo is compared only
        // when present, as its contents may be stale otherwise.
        return wasKeyInfo == other.wasKeyInfo && value == other.value &&
               static_cast<const ASNoctstr&>(modulusLength) == other.modulusLength &&
               (!wasKeyInfo || keyInfo == other.keyInfo);
    }
    bool operator!=(const ASNPkcs15RsaKeyAttributes& other) const { return !(*this == other); }

    ASNPkcs15ObjectValue<ValueType> value;
    ASNinteger modulusLength;
    ASNPkcs15KeyInfo<ASNnull> keyInfo;
    bool wasKeyInfo;
};

#endif
