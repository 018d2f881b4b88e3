// The parts of a secret-key entry: its key length in bits (the common
// secret-key attributes) and its value (a path to a key file or the key
// bytes). An entry is a PKCS15Object of these and the common key attributes.
#ifndef LIBPKCS15_ASNPKCS15SECRETKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15SECRETKEYATTRIBUTES_H

#include "asnpkcs15commonkeyattributes.h"
#include "asnpkcs15object.h"
#include "asnpkcs15objectvalue.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"

class ASNPkcs15CommonSecretKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonSecretKeyAttributes(unsigned char tag = 0x30)
        : ASNsequenceF(tag), keyLen(0), wasKeyLen(false)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
    }
    void clean() override
    {
        keyLen.clean();
        wasKeyLen = false;
    }
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        wasKeyLen = false;
        if (cur.done())
            return 1;
        const long r = cur.readMember(keyLen);
        if (r < 1)
            return r;
        wasKeyLen = true;
        return cur.result();
    }
    long write_contents(GenericFile* file) const override
    {
        const long r = pkcs15Write(keyLen, wasKeyLen, file);
        return r <= 0 ? r : 1;
    }
    long lenOfBody() const override { return pkcs15Len(keyLen, wasKeyLen); }
    void digestOfBody(LvHash* hash) const override
    {
        if (wasKeyLen)
            keyLen.computeDigest(hash);
    }

    ASNinteger keyLen;
    bool wasKeyLen;
};

class ASNPkcs15SecretKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15SecretKeyAttributes(unsigned char tag = 0x30) : ASNsequenceF(tag)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
    }
    void clean() override { value.clean(); }
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        const long r = cur.readMember(value);
        return r < 1 ? r : cur.result();
    }
    long write_contents(GenericFile* file) const override { return pkcs15Write(value, true, file); }
    long lenOfBody() const override { return value.getLength(); }
    void digestOfBody(LvHash* hash) const override { value.computeDigest(hash); }

    ASNPkcs15ObjectValue<ASNoctstr> value;
};

// The contents of one alternative of a secret-key entry.
class ASNPkcs15SecretKeyBody
    : public ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonSecretKeyAttributes,
                             ASNPkcs15SecretKeyAttributes> {
public:
    explicit ASNPkcs15SecretKeyBody(unsigned char tag = 0x30)
        : ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonSecretKeyAttributes,
                          ASNPkcs15SecretKeyAttributes>(tag)
    {
    }
};

#endif
