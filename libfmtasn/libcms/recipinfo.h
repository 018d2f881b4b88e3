// The recipients of an enveloped message: one RecipientInfo per recipient, in
// one of four kinds (key transport, key agreement, previously distributed
// key-encryption key, password), with the identifiers and key structures
// they are made of. A recipient whose kind or form is not handled here is
// held as received, written back unchanged and passed over when a session
// key is looked for.
#ifndef LIBCMS_RECIPINFO_H
#define LIBCMS_RECIPINFO_H

#include "algid.h"
#include "asnany.h"
#include "asnbitst.h"
#include "asnchoice.h"
#include "asnexpl.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "issuerserial.h"

// OtherKeyAttribute: SEQUENCE { keyAttrId OBJECT IDENTIFIER, keyAttr ANY
// DEFINED BY keyAttrId OPTIONAL }; keyAttr is owned, null when absent.
class OtherKeyAttribute : public ASNsequenceF {
public:
    explicit OtherKeyAttribute(unsigned char tag = 0);
    ~OtherKeyAttribute() override;

    OtherKeyAttribute& operator=(const OtherKeyAttribute& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId keyAttrId;
    ASNany* keyAttr;
};

// RecipientKeyIdentifier: SEQUENCE { subjectKeyIdentifier OCTET STRING,
// date GeneralizedTime OPTIONAL, other OtherKeyAttribute OPTIONAL }; the
// optional parts are owned, null when absent.
class RecipientKeyIdentifier : public ASNsequenceF {
public:
    explicit RecipientKeyIdentifier(unsigned char tag = 0);
    ~RecipientKeyIdentifier() override;

    RecipientKeyIdentifier& operator=(const RecipientKeyIdentifier& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNoctstr subjectKeyIdentifier;
    ASNgenTime* date;
    OtherKeyAttribute* other;
};

// KeyAgreeRecipientIdentifier: issuerAndSerialNumber or rKeyId [0].
class KeyAgreeRecipientIdentifier : public ASNchoice {
public:
    explicit KeyAgreeRecipientIdentifier(unsigned char tag = 0);
    ~KeyAgreeRecipientIdentifier() override;

    KeyAgreeRecipientIdentifier& operator=(const KeyAgreeRecipientIdentifier& other);

    // issuerAndSerialNumber, rKeyId, then null.
    ASNobject** getAllowedList() const override;

    IssuerAndSerialNumber issuerAndSerialNumber;
    RecipientKeyIdentifier rKeyId;

private:
    ASNobject* m_list[3];
};

// RecipientEncryptedKey: SEQUENCE { rid KeyAgreeRecipientIdentifier,
// encryptedKey OCTET STRING }.
class RecipientEncryptedKey : public ASNsequenceF {
public:
    explicit RecipientEncryptedKey(unsigned char tag = 0);
    ~RecipientEncryptedKey() override;

    RecipientEncryptedKey& operator=(const RecipientEncryptedKey& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    KeyAgreeRecipientIdentifier rid;
    ASNoctstr encryptedKey;
};

// OriginatorPublicKey: SEQUENCE { algorithm AlgorithmIdentifier, publicKey
// BIT STRING }.
class OriginatorPublicKey : public ASNsequenceF {
public:
    explicit OriginatorPublicKey(unsigned char tag = 0);
    ~OriginatorPublicKey() override;

    OriginatorPublicKey& operator=(const OriginatorPublicKey& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier algorithm;
    ASNbitstr publicKey;
};

// OriginatorIdentifierOrKey: issuerAndSerialNumber, subjectKeyIdentifier [0]
// or originatorKey [1]; nothing chosen after construction.
class OriginatorIdentifierOrKey : public ASNchoice {
public:
    explicit OriginatorIdentifierOrKey(unsigned char tag = 0);
    ~OriginatorIdentifierOrKey() override;

    OriginatorIdentifierOrKey& operator=(const OriginatorIdentifierOrKey& other);

    // issuerAndSerialNumber, subjectKeyIdentifier, originatorKey, then null.
    ASNobject** getAllowedList() const override;

    IssuerAndSerialNumber issuerAndSerialNumber;
    ASNoctstr subjectKeyIdentifier;
    OriginatorPublicKey originatorKey;

private:
    ASNobject* m_list[4];
};

// KeyTransRecipientInfo: SEQUENCE { version, rid IssuerAndSerialNumber,
// keyEncryptionAlgorithm, encryptedKey }. The subjectKeyIdentifier form of
// the rid is not held. An entry with keyEncryptionAlgorithm before the rid
// is read too and written in the standard order.
class KeyTransRecipientInfo : public ASNsequenceF {
public:
    explicit KeyTransRecipientInfo(unsigned char tag = 0);
    ~KeyTransRecipientInfo() override;

    KeyTransRecipientInfo& operator=(const KeyTransRecipientInfo& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    IssuerAndSerialNumber rid;
    AlgorithmIdentifier keyEncryptionAlgorithm;
    ASNoctstr encryptedKey;
};

// KeyAgreeRecipientInfo: SEQUENCE { version, originator [0] EXPLICIT,
// ukm [1] EXPLICIT OCTET STRING OPTIONAL (owned, null when absent),
// keyEncryptionAlgorithm, recipientEncryptedKeys }.
class KeyAgreeRecipientInfo : public ASNsequenceF {
public:
    explicit KeyAgreeRecipientInfo(unsigned char tag = 0xA1);
    ~KeyAgreeRecipientInfo() override;

    KeyAgreeRecipientInfo& operator=(const KeyAgreeRecipientInfo& other);

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    ASNexpl<OriginatorIdentifierOrKey> originator;
    ASNexpl<ASNoctstr>* ukm;
    AlgorithmIdentifier keyEncryptionAlgorithm;
    ASNsequenceList<RecipientEncryptedKey> recipientEncryptedKeys;
};

// KEKIdentifier: SEQUENCE { keyIdentifier OCTET STRING } (date and other
// are not held).
class KEKIdentifier : public ASNsequenceF {
public:
    KEKIdentifier();
    ~KEKIdentifier() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNoctstr keyIdentifier;
};

// KEKRecipientInfo: SEQUENCE { version (4), kekid, keyEncryptionAlgorithm,
// encryptedKey }.
class KEKRecipientInfo : public ASNsequenceF {
public:
    explicit KEKRecipientInfo(unsigned char tag = 0xA2);
    ~KEKRecipientInfo() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    KEKIdentifier kekid;
    AlgorithmIdentifier keyEncryptionAlgorithm;
    ASNoctstr encryptedKey;
};

// PasswordRecipientInfo: SEQUENCE { version, keyEncryptionAlgorithm,
// encryptedKey } (keyDerivationAlgorithm [0] is not held).
class PasswordRecipientInfo : public ASNsequenceF {
public:
    explicit PasswordRecipientInfo(unsigned char tag = 0xA3);
    ~PasswordRecipientInfo() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override { return readNdefAsDefinite(file, maxLen); }
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    AlgorithmIdentifier keyEncryptionAlgorithm;
    ASNoctstr encryptedKey;
};

// RecipientInfo: ktri (SEQUENCE), kari [1], kekri [2] or pwri [3]; ktri is
// chosen after construction. An element that is none of these (another
// tag, a rid by key identifier, a password recipient with a key-derivation
// algorithm, ...) is held undecoded in `unhandled` and chosen as such; it is
// written back as read and matches no key.
class RecipientInfo : public ASNchoice {
public:
    explicit RecipientInfo(unsigned char tag = 0);
    ~RecipientInfo() override;

    RecipientInfo& operator=(const RecipientInfo& other);

    // ktri, kari, kekri, pwri, then null.
    ASNobject** getAllowedList() const override;

    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long doReadHeader(GenericFile* in, long* len) override;
    int readAny(const ASNany* any) override;
    void clean() override;

    // True when the element read is of a kind or form not handled here.
    bool isUnhandled() const { return m_chosenObject == &unhandled; }

    KeyTransRecipientInfo ktri;
    KeyAgreeRecipientInfo kari;
    KEKRecipientInfo kekri;
    PasswordRecipientInfo pwri;
    ASNany unhandled;

private:
    // The alternative whose identifier is exactly `id`, or null.
    ASNobject* alternativeFor(unsigned char id);
    ASNobject* m_list[5];
};

#endif
