// PrivateKeyType: one private-key directory entry, of the kind RSA, EC, DH,
// DSA or KEA. Besides reading and writing the entry it answers what the card
// layer asks of any private key (attributes, where the value is kept, its
// parameters, length in bits and operations) and builds a new entry's value
// and key information. All five kinds are members at all times.
#ifndef LIBPKCS15_ASNPKCS15PRIVATEKEYTYPE_H
#define LIBPKCS15_ASNPKCS15PRIVATEKEYTYPE_H

#include <cstdint>

#include "asnpkcs15commonkeyattributes.h"
#include "asnpkcs15commonprivatekeyattributes.h"
#include "asnpkcs15object.h"
#include "asnpkcs15privatedhkeyattributes.h"
#include "asnpkcs15privatedsakeyattributes.h"
#include "asnpkcs15privateeckeyattributes.h"
#include "asnpkcs15privatekeakeyattributes.h"
#include "asnpkcs15privatersakeyattributes.h"

template <class TypeAttributes>
using ASNPkcs15PrivateKeyObject =
    ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonPrivateKeyAttributes, TypeAttributes>;

class ASNPkcs15PrivateKeyType : public ASNchoice {
public:
    enum KeyType : int { RSA = 0, EC = 1, DH = 2, DSA = 3, KEA = 4 };
    enum { ALTERNATIVES = 5 };

    explicit ASNPkcs15PrivateKeyType(unsigned char tag = 0x30);
    explicit ASNPkcs15PrivateKeyType(KeyType type);
    ~ASNPkcs15PrivateKeyType() override;

    ASNobject** getAllowedList() const override;
    void clean() override;
    // Only the five alternatives' tags are tried.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;

    int getKeyType() const { return getChosenIndex(); }
    void setKeyType(KeyType type);

    ASNPkcs15PrivateKeyType& operator=(const ASNPkcs15PrivateKeyType& other);
    bool operator==(const ASNPkcs15PrivateKeyType& other) const;
    bool operator!=(const ASNPkcs15PrivateKeyType& other) const { return !(*this == other); }

    // Attributes of the chosen key. The Ptr forms give null with no key
    // chosen, the plain forms raise ZirizException.
    ASNPkcs15CommonObjectAttributes* getCommonObjectAttributesPtr() const;
    ASNPkcs15CommonObjectAttributes& getCommonObjectAttributes() const;
    ASNPkcs15CommonKeyAttributes* getCommonKeyAttributesPtr() const;
    ASNPkcs15CommonKeyAttributes& getCommonKeyAttributes() const;
    ASNPkcs15CommonPrivateKeyAttributes* getCommonPrivateKeyAttributesPtr() const;
    ASNPkcs15CommonPrivateKeyAttributes& getCommonPrivateKeyAttributes() const;
    bool wasSubClassAttributes() const;
    bool setWasSubClassAttributes(bool present);
    ASNobject* getTypeAttributesPtr() const;
    ASNPkcs15PrivateRSAKeyAttributes* getRsaKeyAttributesPtr() const;
    ASNPkcs15PrivateECKeyAttributes* getEcKeyAttributesPtr() const;
    ASNPkcs15PrivateDHKeyAttributes* getDhKeyAttributesPtr() const;
    ASNPkcs15PrivateDSAKeyAttributes* getDsaKeyAttributesPtr() const;
    ASNPkcs15PrivateKEAKeyAttributes* getKeaKeyAttributesPtr() const;
    // The type attributes of that kind, whichever kind is chosen.
    ASNPkcs15PrivateRSAKeyAttributes& getRsaKeyAttributes() const;
    ASNPkcs15PrivateECKeyAttributes& getEcKeyAttributes() const;
    ASNPkcs15PrivateDHKeyAttributes& getDhKeyAttributes() const;
    ASNPkcs15PrivateDSAKeyAttributes& getDsaKeyAttributes() const;
    ASNPkcs15PrivateKEAKeyAttributes& getKeaKeyAttributes() const;
    int getKeyReference() const;
    bool setKeyReference(int reference);

    // Where the chosen key's value is kept.
    int getKeyObjectValueType() const;
    void setKeyObjectValueType(ASNPkcs15ObjectValueType type);
    ASNPkcs15Path* getObjectValuePath() const;
    bool setObjectValuePath(const ASNPkcs15Path& path);
    bool setObjectValuePath(const unsigned short* fileIds, int count);
    ASNPkcs15RSAPrivateKeyObject* getRsaKeyValue() const;
    ASNinteger* getEcKeyValue() const;
    ASNinteger* getDhKeyValue() const;
    ASNinteger* getDsaKeyValue() const;
    ASNinteger* getKeaKeyValue() const;
    ASNobject* getKeyValue() const;
    void* getIndirectDataPointer() const;
    void setIndirectDataPointer(void* object);

    // Key information of the chosen key.
    // The algorithm reference; -1 without one, or when it exceeds INT_MAX.
    int getAlgorithmInfoReference() const;
    bool areKeyParamsAvailable() const;
    ASNobject* getKeyParams() const;
    ECDomainParameters* getEcKeyParams() const;
    X942DomainParameters* getDhKeyParams() const;
    X942DomainParameters* getDsaKeyParams() const;
    X942DomainParameters* getKeaKeyParams() const;
    // Bits; 0 when unknown (also for an RSA modulusLength that is out of
    // range: above 16384 or beyond 64 bits).
    std::uint64_t getKeyLength() const;
    // The supportedOperations flag word; all ones without parameters.
    std::uint64_t getPublicKeyOperations() const;

    // A new entry's value and key information; false for RSA (callers fill
    // the RSA type attributes themselves) or when a copy fails.
    bool buildIndirectValue(KeyType type, const ASNPkcs15Path* path, unsigned long reference);
    bool buildIndirectValue(KeyType type, const ASNPkcs15Path* path, unsigned long reference, void* object);
    bool buildIndirectValue(KeyType type, const ASNPkcs15Path* path, const ASNobject* params,
                            unsigned long operations);
    bool buildIndirectValue(KeyType type, const ASNPkcs15Path* path, const ASNobject* params,
                            unsigned long operations, void* object);
    bool buildDirectValue(KeyType type, const ASNobject& value, const ASNobject* params, unsigned long operations);
    bool buildDirectValue(KeyType type, const unsigned char* der, unsigned long length, const ASNobject* params,
                          unsigned long operations);

    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateRSAKeyAttributes> rsaKey;
    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateECKeyAttributes> ecKey;
    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateDHKeyAttributes> dhKey;
    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateDSAKeyAttributes> dsaKey;
    ASNPkcs15PrivateKeyObject<ASNPkcs15PrivateKEAKeyAttributes> keaKey;

private:
    // Calls fn with the chosen key object; `none` when no key is chosen.
    template <class R, class Fn>
    R onChosen(R none, Fn fn) const;
    bool setParams(const ASNobject* params, unsigned long operations);
    void init();

    ASNobject* list[ALTERNATIVES + 1];
};

#endif
