// The parts of a secret-key entry: its key length in bits (the common
// secret-key attributes), its value (a path to a key file or the key bytes),
// with a key-type identifier where the alternative needs one, and the
// secret-key object that carries them.
#ifndef LIBPKCS15_ASNPKCS15SECRETKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15SECRETKEYATTRIBUTES_H

#include <string>

#include "ZirizException.h"
#include "asnpkcs15commonkeyattributes.h"
#include "asnpkcs15object.h"
#include "asnpkcs15objectvalue.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnocstr.h"

// Assignment into a value kept as received from the card is refused.
#define PKCS15_SECRET_ASSERT_NOT_CONST(unit)                                                                \
    do {                                                                                                    \
        if (flags & ASN_FLAG_CONST)                                                                         \
            throw ZirizException(std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in libpkcs15/" unit), \
                                 __LINE__);                                                                 \
    } while (0)

// CommonSecretKeyAttributes ::= SEQUENCE { keyLen INTEGER OPTIONAL }; no
// extension elements.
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
        // Cleared before the first element is looked at, so a read that fails leaves the length
        // marked as absent.
        wasKeyLen = false;
        // An empty body is valid, since the length is optional; it counts as a success with
        // nothing read.
        if (cur.done())
            return 1;
        // Anything else in the body has to be the length: a mismatch is passed to the caller as an
        // error and not taken for an absent member.
        const long r = cur.readMember(keyLen);
        if (r < 1)
            return r;
        wasKeyLen = true;
        return cur.result();
    }
    long write_contents(GenericFile* file) const override
    {
        const long r = pkcs15Write(keyLen, wasKeyLen, file);
        // A positive result is reduced to 1, so callers learn of success here but not the number
        // of bytes; zero and negative codes pass through.
        return r <= 0 ? r : 1;
    }
    long lenOfBody() const override { return pkcs15Len(keyLen, wasKeyLen); }
    void digestOfBody(LvHash* hash) const override
    {
        // An absent length adds nothing to the hash, in step with write_contents and lenOfBody,
        // which pass on the same flag.
        if (wasKeyLen)
            keyLen.computeDigest(hash);
    }
    ASNPkcs15CommonSecretKeyAttributes& operator=(const ASNPkcs15CommonSecretKeyAttributes& other)
    {
        // The check comes before the self-assignment test, so a constant object refuses even
        // itself.
        PKCS15_SECRET_ASSERT_NOT_CONST("asnpkcs15commonsecretkeyattributes");
        if (this == &other)
            return *this;
        // Emptying first matters when the other object has no length: without it the old number
        // would stay in keyLen behind a false flag.
        clean();
        wasKeyLen = other.wasKeyLen;
        if (wasKeyLen)
            keyLen = other.keyLen;
        return *this;
    }

    ASNinteger keyLen;
    // Says whether keyLen counts. Code that fills keyLen directly must set this too, because
    // writing, length, digest and assignment go by the flag and not by the content of keyLen.
    bool wasKeyLen;
};

// GenericSecretKeyAttributes ::= SEQUENCE { value ObjectValue {OCTET STRING} }.
class ASNPkcs15GenericSecretKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15GenericSecretKeyAttributes(unsigned char tag = 0x30) : ASNsequenceF(tag)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
    }
    void clean() override { value.clean(); }
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        // The value is mandatory here and so has no presence flag; write_contents passes a fixed
        // true in its place.
        const long r = cur.readMember(value);
        return r < 1 ? r : cur.result();
    }
    long write_contents(GenericFile* file) const override { return pkcs15Write(value, true, file); }
    long lenOfBody() const override { return value.getLength(); }
    void digestOfBody(LvHash* hash) const override { value.computeDigest(hash); }
    ASNPkcs15GenericSecretKeyAttributes& operator=(const ASNPkcs15GenericSecretKeyAttributes& other)
    {
        PKCS15_SECRET_ASSERT_NOT_CONST("asnpkcs15genericsecretkeyattributes");
        value = other.value;
        return *this;
    }

    ASNPkcs15ObjectValue<ASNoctstr> value;
};
// A second name for the same type, so overloads and template arguments cannot tell the two apart.
typedef ASNPkcs15GenericSecretKeyAttributes ASNPkcs15SecretKeyAttributes;

// GenericKeyAttributes ::= SEQUENCE { keyType OBJECT IDENTIFIER, value
// ObjectValue {OCTET STRING} }: the type attributes of the [15] alternative.
class ASNPkcs15GenericKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15GenericKeyAttributes(unsigned char tag = 0x30) : ASNsequenceF(tag), keyType(0)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
    }
    void clean() override
    {
        keyType.clean();
        value.clean();
    }
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        long r;
        // The identifier has to come first. Evaluation stops at the first result below 1, which is
        // then returned, and keyType may by then already hold the new identifier.
        if ((r = cur.readMember(keyType)) < 1 || (r = cur.readMember(value)) < 1)
            return r;
        return cur.result();
    }
    long write_contents(GenericFile* file) const override
    {
        long r;
        // Members go out in the order in which read_contents expects them; after a failed
        // identifier the value is not attempted.
        if ((r = pkcs15Write(keyType, true, file)) <= 0 || (r = pkcs15Write(value, true, file)) <= 0)
            return r;
        return 1;
    }
    // Both members are mandatory, so the sum must cover exactly what write_contents puts out.
    long lenOfBody() const override { return keyType.getLength() + value.getLength(); }
    void digestOfBody(LvHash* hash) const override
    {
        // A hash depends on the order of its input, so this follows the order of writing.
        keyType.computeDigest(hash);
        value.computeDigest(hash);
    }
    ASNPkcs15GenericKeyAttributes& operator=(const ASNPkcs15GenericKeyAttributes& other)
    {
        PKCS15_SECRET_ASSERT_NOT_CONST("asnpkcs15genericsecretkeyattributes");
        if (this == &other)
            return *this;
        keyType = other.keyType;
        value = other.value;
        return *this;
    }

    ASNobjectId keyType;
    ASNPkcs15ObjectValue<ASNoctstr> value;
};

// A secret-key object: common object and key attributes, the common
// secret-key attributes [0] and the type attributes [1].
template <class T>
class ASNPkcs15SecretKeyObject
    : public ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonSecretKeyAttributes, T> {
public:
    explicit ASNPkcs15SecretKeyObject(unsigned char tag = 0x30)
        : ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonSecretKeyAttributes, T>(tag)
    {
    }
    ASNPkcs15SecretKeyObject& operator=(const ASNPkcs15SecretKeyObject& other)
    {
        ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonSecretKeyAttributes, T>::operator=(other);
        return *this;
    }
};

// The object of the genericSecretKey and [0] to [13] alternatives.
typedef ASNPkcs15SecretKeyObject<ASNPkcs15GenericSecretKeyAttributes> ASNPkcs15SecretKeyBody;

// OtherKey ::= SEQUENCE { keyType OBJECT IDENTIFIER, keyAttr
// SecretKeyObject {GenericSecretKeyAttributes} }.
class ASNPkcs15OtherKey : public ASNsequenceF {
public:
    // The given tag is the outer one. Built with 0xAE, as in ASNPkcs15SecretKeyType, the element
    // is 0xAE around the identifier and then an inner object that starts out with its own 0x30.
    explicit ASNPkcs15OtherKey(unsigned char tag = 0) : ASNsequenceF(tag), keyType(0), keyAttr(0x30)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
    }
    void clean() override
    {
        keyType.clean();
        keyAttr.clean();
    }
    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        long r;
        // A body that does not begin with an identifier fails on keyType. ASNPkcs15SecretKeyType
        // relies on this: on EASN_NOMATCH it tries the same element as its generic key.
        if ((r = cur.readMember(keyType)) < 1 || (r = cur.readMember(keyAttr)) < 1)
            return r;
        return cur.result();
    }
    long write_contents(GenericFile* file) const override
    {
        long r;
        if ((r = pkcs15Write(keyType, true, file)) <= 0 || (r = pkcs15Write(keyAttr, true, file)) <= 0)
            return r;
        return 1;
    }
    long lenOfBody() const override { return keyType.getLength() + keyAttr.getLength(); }
    void digestOfBody(LvHash* hash) const override
    {
        keyType.computeDigest(hash);
        keyAttr.computeDigest(hash);
    }
    ASNPkcs15OtherKey& operator=(const ASNPkcs15OtherKey& other)
    {
        PKCS15_SECRET_ASSERT_NOT_CONST("asnpkcs15otherkey");
        if (this == &other)
            return *this;
        // The members are replaced one after the other, so an exception from the second leaves the
        // new identifier beside the old object.
        keyType = other.keyType;
        keyAttr = other.keyAttr;
        return *this;
    }

    ASNobjectId keyType;
    ASNPkcs15SecretKeyBody keyAttr;
};

#endif
