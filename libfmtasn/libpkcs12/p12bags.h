// The bags of a PKCS#12 SafeContents (RFC 7292 section 4.2): SafeBag with its
// attribute operations, CertBag, the value of a certificate bag, and SecretBag,
// the value of a secret bag.
#ifndef LIBPKCS12_P12BAGS_H
#define LIBPKCS12_P12BAGS_H

#include <string>

#include "asnany.h"
#include "asnexpl.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "attribute.h"

// SafeBag ::= SEQUENCE { bagId OBJECT IDENTIFIER, bagValue [n] EXPLICIT ANY,
//                        bagAttributes SET OF Attribute OPTIONAL }
class SafeBag : public ASNsequenceF {
public:
    // `valueTag` is the tag of bagValue, taken constructed ([0] for PKCS#12).
    explicit SafeBag(unsigned char valueTag = 0xA0);
    ~SafeBag() override;

    // Deep copy through the DER encoding; throws std::bad_alloc when the
    // encoding cannot be written or read back.
    SafeBag& operator=(const SafeBag& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Replaces (or adds to) the values of the attribute of `type`, or appends one.
    bool addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace);
    // Always appends a new attribute holding `value`, whose ownership passes to
    // the bag; a value whose tag is still TAG_ANY is an assertion failure.
    bool addAttribute(const ASNobjectId& type, ASNany* value);
    bool removeAttribute(const ASNobjectId& type);
    bool getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const;
    Attribute* findAttribute(const ASNobjectId& type) const;

    bool addFriendlyNameAttribute(const char* utf8, int length);
    bool getFriendlyNameAttribute(std::string& utf8) const;
    bool removeFriendlyNameAttribute();
    bool isFriendlyNameAttributePresent() const;
    bool addLocalKeyIdAttribute(const unsigned char* bytes, unsigned long length);
    bool getAttributeLocalKeyId(std::string& bytes) const;
    bool removeLocalKeyIdAttribute();
    bool isLocalKeyIdAttributePresent() const;

    ASNobjectId bagId;
    ASNexpl<ASNany> bagValue;
    ASNsetList<Attribute> bagAttributes;
    bool bagAttributesPresent;
};

// CertBag ::= SEQUENCE { certId OBJECT IDENTIFIER, certValue [0] EXPLICIT OCTET STRING }
class CertBag : public ASNsequenceF {
public:
    CertBag();
    ~CertBag() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId certId;
    ASNexpl<ASNoctstr> certValue;
};

// SecretBag ::= SEQUENCE { secretTypeId OBJECT IDENTIFIER, secretValue [0] EXPLICIT ANY }
class SecretBag : public ASNsequenceF {
public:
    SecretBag();
    ~SecretBag() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId secretTypeId;
    ASNexpl<ASNany> secretValue;
};

#endif
