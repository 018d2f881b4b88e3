// Typed attributes of PKCS#15 objects: one property of an object named by its
// attribute type and carried in one of eight store types, the comparison that
// decides whether an object matches a search, and a list of attributes.
#ifndef LIBPKCS15_OBJECTATTR_H
#define LIBPKCS15_OBJECTATTR_H

#include <cstdint>

#include "PtrList.h"
#include "libfmtasn/libasn/asnbase.h"

typedef std::uint64_t SCPkcs15AttributeType;

enum SCPkcs15StoreType : std::int32_t {
    none = 0,
    binary = 1,
    string = 2,
    flags = 3,
    integer = 4,
    bigint = 5,
    boolean = 6,
    asnder = 7,
    date = 8,
};

enum : SCPkcs15AttributeType {
    SC_ATTR_OBJECT_TYPE = 0x1,
    SC_ATTR_LABEL = 0x2,
    SC_ATTR_OBJECT_FLAGS = 0x3,
    SC_ATTR_AUTH_ID = 0x4,
    SC_ATTR_USER_CONSENT = 0x5,
    SC_ATTR_KEY_ID = 0x101,
    SC_ATTR_KEY_USAGE = 0x102,
    SC_ATTR_KEY_NATIVE = 0x103,
    SC_ATTR_KEY_ACCESS_FLAGS = 0x104,
    SC_ATTR_KEY_REFERENCE = 0x105,
    SC_ATTR_KEY_START_DATE = 0x106,
    SC_ATTR_KEY_END_DATE = 0x107,
    SC_ATTR_CERT_ID = 0x201,
    SC_ATTR_CERT_AUTHORITY = 0x202,
    SC_ATTR_CERT_IDENTIFIERS = 0x203,
    SC_ATTR_CERT_HASH = 0x204,
    SC_ATTR_CERT_TRUSTED_USAGE = 0x205,
    SC_ATTR_CERT_IMPLICIT_TRUST = 0x206,
    SC_ATTR_CERT_PUBLIC_KEY_HASH = 0x280,
    SC_ATTR_CERT_PUBLIC_KEY = 0x282,
    SC_ATTR_DATA_VALUE = 0x601,
    SC_ATTR_DATA_APPLICATION_NAME = 0x603,
    SC_ATTR_DATA_APPLICATION_OID = 0x604,
    SC_ATTR_AUTH_OBJECT_ID = 0x701,
    SC_ATTR_PRKEY_SUBJECT = 0x10101,
    SC_ATTR_PRKEY_KEY_IDENTIFIERS = 0x10102,
    SC_ATTR_PRKEY_VALUE = 0x10103,
    SC_ATTR_PRKEY_LENGTH = 0x10104,
    SC_ATTR_PRKEY_PUBLIC_KEY_HASH = 0x10180,
    SC_ATTR_PRKEY_PUBLIC_KEY_DER = 0x10181,
    SC_ATTR_PRKEY_PUBLIC_KEY = 0x10196,
    SC_ATTR_PRKEY_EC_PARAMS = 0x10106,
    SC_ATTR_PRKEY_FLAGS = 0x10105,
    SC_ATTR_PUBKEY_SUBJECT = 0x20101,
    SC_ATTR_PUBKEY_TRUSTED_USAGE = 0x20102,
    SC_ATTR_PUBKEY_TRUSTED = 0x20103,
    SC_ATTR_PUBKEY_VALUE = 0x20104,
    SC_ATTR_PUBKEY_LENGTH = 0x20105,
    SC_ATTR_PUBKEY_EC_PARAMS = 0x20107,
    SC_ATTR_PUBKEY_FLAGS = 0x20106,
    SC_ATTR_PUBKEY_PUBLIC_KEY_HASH = 0x20180,
    SC_ATTR_SECRET_VALUE = 0x30101,
    SC_ATTR_SECRET_VALUE_LENGTH = 0x30102,
    SC_ATTR_RSA_PRKEY_MODULUS_LENGTH = 0x1010101,
    SC_ATTR_RSA_PRKEY_KEY_INFO = 0x1010102,
    SC_ATTR_RSA_PRKEY_MODULUS = 0x1010103,
    SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT = 0x1010104,
    SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT = 0x1010105,
    SC_ATTR_RSA_PRKEY_PRIME1 = 0x1010106,
    SC_ATTR_RSA_PRKEY_PRIME2 = 0x1010107,
    SC_ATTR_RSA_PRKEY_EXPONENT1 = 0x1010108,
    SC_ATTR_RSA_PRKEY_EXPONENT2 = 0x1010109,
    SC_ATTR_RSA_PRKEY_COEFFICIENT = 0x101010A,
    SC_ATTR_DSA_PRKEY_PRIME = 0x2010101,
    SC_ATTR_DSA_PRKEY_SUBPRIME = 0x2010102,
    SC_ATTR_DSA_PRKEY_BASE = 0x2010103,
    SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH = 0x1020101,
    SC_ATTR_RSA_PUBKEY_KEY_INFO = 0x1020102,
    SC_ATTR_RSA_PUBKEY_MODULUS = 0x1020103,
    SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT = 0x1020104,
    SC_ATTR_DSA_PUBKEY_PRIME = 0x2020101,
    SC_ATTR_DSA_PUBKEY_SUBPRIME = 0x2020102,
    SC_ATTR_DSA_PUBKEY_BASE = 0x2020103,
    SC_ATTR_X509_VALUE = 0x1000201,
    SC_ATTR_X509_SUBJECT = 0x1000202,
    SC_ATTR_X509_ISSUER = 0x1000203,
    SC_ATTR_X509_SERIAL_NUMBER = 0x1000204,
    SC_ATTR_OID_DATA_ID = 0x3000601,
    SC_ATTR_PIN_FLAGS = 0x1000701,
    SC_ATTR_PIN_TYPE = 0x1000702,
    SC_ATTR_PIN_MIN_LENGTH = 0x1000703,
    SC_ATTR_PIN_STORED_LENGTH = 0x1000704,
    SC_ATTR_PIN_MAX_LENGTH = 0x1000705,
    SC_ATTR_PIN_REFERENCE = 0x1000706,
    SC_ATTR_PIN_PAD_CHAR = 0x1000707,
    SC_ATTR_PIN_LAST_CHANGE = 0x1000708,
    SC_ATTR_PIN_PATH = 0x1000709,
    SC_ATTR_ANY_ID = 0xFF000001,
    SC_ATTR_ANY_VALUE = 0xFF000002,
    SC_ATTR_ANY_VALUE_LENGTH = 0xFF000003,
    SC_ATTR_ANY_TRUSTED_USAGE = 0xFF000004,
    SC_ATTR_ANY_TRUSTED = 0xFF000005,
    SC_ATTR_ANY_SUBJECT = 0xFF000006,
    SC_ATTR_ANY_PUBLIC_KEY_HASH = 0xFF000080,
    SC_ATTR_ANY_PUBLIC_KEY = 0xFF000081,
    SC_ATTR_ANY_EC_PARAMS = 0xFF000008,
    SC_ATTR_ANY_FLAGS = 0xFF000007,
    SC_ATTR_ANY_MODULUS = 0xFF000015,
    SC_ATTR_ANY_PUBLIC_EXPONENT = 0xFF000016,
    SC_ATTR_ANY_PRIME = 0xFF000029,
    SC_ATTR_ANY_SUBPRIME = 0xFF00002A,
    SC_ATTR_ANY_BASE = 0xFF00002B,
};

class SCPkcs15ObjectAttribute {
public:
    explicit SCPkcs15ObjectAttribute(SCPkcs15AttributeType type = 0);
    ~SCPkcs15ObjectAttribute();
    SCPkcs15ObjectAttribute(const SCPkcs15ObjectAttribute&) = delete;
    SCPkcs15ObjectAttribute& operator=(const SCPkcs15ObjectAttribute&) = delete;

    static SCPkcs15StoreType GetStoreTypeForAttribute(SCPkcs15AttributeType type);
    void Clean();

    bool SetData(const unsigned char* bytes, unsigned int length);
    bool SetData(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length);
    bool CopyDataFrom(const SCPkcs15ObjectAttribute& other);
    bool SetInteger(std::uint32_t value);
    bool SetInteger(const unsigned char* bytes, unsigned int length);
    bool SetBinary(const unsigned char* bytes, unsigned int length);
    bool SetString(const char* text, unsigned int length);
    bool SetFlags(std::uint32_t value, std::uint32_t mask);
    bool SetBoolean(bool flag);
    bool SetDate(int year, int month, int day, int hour, int minute, int second, int fraction);
    bool SetDate(const char* text, unsigned int length);
    bool SetAsnDer(const ASNobject& object);
    bool SetAsnDerContents(const ASNobject& object);

    bool SetInteger(SCPkcs15AttributeType type, std::uint32_t value);
    bool SetInteger(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length);
    bool SetBinary(SCPkcs15AttributeType type, const unsigned char* bytes, unsigned int length);
    bool SetString(SCPkcs15AttributeType type, const char* text, unsigned int length);
    bool SetFlags(SCPkcs15AttributeType type, std::uint32_t value, std::uint32_t mask);
    bool SetBoolean(SCPkcs15AttributeType type, bool flag);
    bool SetDate(SCPkcs15AttributeType type, int year, int month, int day, int hour, int minute, int second,
                 int fraction);
    bool SetDate(SCPkcs15AttributeType type, const char* text, unsigned int length);
    bool SetAsnDer(SCPkcs15AttributeType type, const ASNobject& object);
    bool SetAsnDerContents(SCPkcs15AttributeType type, const ASNobject& object);

    bool GetInteger(std::uint32_t* out) const;
    const unsigned char* GetIntegerData(unsigned int* length) const;
    bool GetFlags(std::uint32_t* value, std::uint32_t* mask) const;
    bool GetBoolean(bool* out) const;
    const char* GetString(unsigned int* length) const;
    bool GetDate(int* year, int* month, int* day, int* hour, int* minute, int* second, int* fraction) const;
    int GetAsnDer(ASNobject& object) const;

    // 0 when `other` (a value read from an object) matches this attribute
    // taken as the criterion.
    int Compare(const SCPkcs15ObjectAttribute& other, bool sameTypeOnly) const;
    int CompareObjectType(const SCPkcs15ObjectAttribute& other) const;
    int CompareBinary(const SCPkcs15ObjectAttribute& other) const;
    int CompareString(const SCPkcs15ObjectAttribute& other) const;
    int CompareFlags(const SCPkcs15ObjectAttribute& other) const;
    int CompareInteger(const SCPkcs15ObjectAttribute& other) const;
    int CompareBoolean(const SCPkcs15ObjectAttribute& other) const;
    int CompareAsn(const SCPkcs15ObjectAttribute& other) const { return CompareBinary(other); }
    int CompareDate(const SCPkcs15ObjectAttribute& other) const;

    SCPkcs15AttributeType GetType() const { return m_type; }
    SCPkcs15StoreType GetStoreType() const { return m_storeType; }
    unsigned int GetLength() const { return m_length; }
    const unsigned char* GetData() const { return m_data; }
    long GetReadResult() const { return m_readResult; }
    void SetReadResult(long r) { m_readResult = r; }

private:
    void setTyped(SCPkcs15AttributeType type);

    SCPkcs15AttributeType m_type;
    std::uint32_t m_length;
    unsigned char* m_data;
    std::uint32_t m_capacity;
    SCPkcs15StoreType m_storeType;
    long m_readResult;
};

class SCPkcs15ObjectAttributeList : public TypedPointerList<SCPkcs15ObjectAttribute> {
public:
    SCPkcs15ObjectAttributeList() : TypedPointerList<SCPkcs15ObjectAttribute>(true, 8) {}
    ~SCPkcs15ObjectAttributeList() override = default;

    SCPkcs15ObjectAttribute* FindAttribute(SCPkcs15AttributeType type) const;
    bool DeleteAttribute(SCPkcs15AttributeType type);
    SCPkcs15ObjectAttribute* AddNewTail(SCPkcs15AttributeType type);
    SCPkcs15ObjectAttribute* AddIntegerAttribute(SCPkcs15AttributeType type, std::uint32_t value);
    SCPkcs15ObjectAttribute* AddIntegerAttribute(SCPkcs15AttributeType type, const unsigned char* bytes,
                                                 unsigned int length);
    SCPkcs15ObjectAttribute* AddBinaryAttribute(SCPkcs15AttributeType type, const unsigned char* bytes,
                                                unsigned int length);
    SCPkcs15ObjectAttribute* AddStringAttribute(SCPkcs15AttributeType type, const char* text, unsigned int length);
    SCPkcs15ObjectAttribute* AddFlagsAttribute(SCPkcs15AttributeType type, std::uint32_t value, std::uint32_t mask);
    SCPkcs15ObjectAttribute* AddBooleanAttribute(SCPkcs15AttributeType type, bool flag);
    SCPkcs15ObjectAttribute* AddDateAttribute(SCPkcs15AttributeType type, int year, int month, int day, int hour,
                                              int minute, int second, int fraction);
    SCPkcs15ObjectAttribute* AddDateAttribute(SCPkcs15AttributeType type, const char* text, unsigned int length);
    SCPkcs15ObjectAttribute* AddAsnDerAttribute(SCPkcs15AttributeType type, const ASNobject& object);
    SCPkcs15ObjectAttribute* AddAsnDerContentsAttribute(SCPkcs15AttributeType type, const ASNobject& object);

private:
    template <class F>
    SCPkcs15ObjectAttribute* addWith(F set);
};

#endif
