// EC, DH, DSA and KEA key type attributes: the key's value and optional key
// information with the domain parameters of the key's kind.
#ifndef LIBPKCS15_ASNPKCS15DSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15DSAKEYATTRIBUTES_H

#include <string>

#include "ZirizException.h"
#include "asnpkcs15keyinfo.h"
#include "asnpkcs15objectvalue.h"

template <class ValueType, class ParamType>
class ASNPkcs15DsaKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15DsaKeyAttributes(unsigned char tag = 0)
        : ASNsequenceF(tag), wasKeyInfo(false)
    {
    }
    ~ASNPkcs15DsaKeyAttributes() override = default;

    void clean() override
    {
        value.clean();
        keyInfo.clean();
        wasKeyInfo = false;
    }

    // Not cleaned first: without keyInfo in the encoding the CHOICE keeps
    // what it held and only wasKeyInfo is cleared.
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        long r;
        if ((r = cur.readMember(value)) < 1)
            return r;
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
        if ((r = pkcs15Write(value, true, file)) <= 0 ||
            (r = pkcs15Write(keyInfo, wasKeyInfo, file)) <= 0)
            return r;
        return 1;
    }

    long lenOfBody() const override
    {
        return value.getLength() + pkcs15Len(keyInfo, wasKeyInfo);
    }

    void digestOfBody(LvHash* hash) const override
    {
        value.computeDigest(hash);
        if (wasKeyInfo)
            keyInfo.computeDigest(hash);
    }

    ASNPkcs15DsaKeyAttributes& operator=(const ASNPkcs15DsaKeyAttributes& other)
    {
        if (flags & ASN_FLAG_CONST)
            throw ZirizException(
                std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/asnpkcs15dsakeyattributes"),
                __LINE__);
        if (this == &other)
            return *this;
        wasKeyInfo = other.wasKeyInfo;
        value = other.value;
        if (other.wasKeyInfo)
            keyInfo = other.keyInfo;
        return *this;
    }

    bool operator==(const ASNPkcs15DsaKeyAttributes& other) const
    {
        return wasKeyInfo == other.wasKeyInfo && value == other.value &&
               (!wasKeyInfo || keyInfo == other.keyInfo);
    }
    bool operator!=(const ASNPkcs15DsaKeyAttributes& other) const { return !(*this == other); }

    ASNPkcs15ObjectValue<ValueType> value;
    ASNPkcs15KeyInfo<ParamType> keyInfo;
    bool wasKeyInfo;
};

#endif
