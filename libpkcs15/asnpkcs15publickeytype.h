// PublicKeyType: one public-key directory entry, an RSA key (SEQUENCE) or an
// EC key ([0]). Both objects are members at all times; only the chosen one is
// encoded. A directory element of another tag is not a public-key entry.
#ifndef LIBPKCS15_ASNPKCS15PUBLICKEYTYPE_H
#define LIBPKCS15_ASNPKCS15PUBLICKEYTYPE_H

#include "asnpkcs15commonkeyattributes.h"
#include "asnpkcs15commonpublickeyattributes.h"
#include "asnpkcs15object.h"
#include "asnpkcs15publiceckeyattributes.h"
#include "asnpkcs15publicrsakeyattributes.h"

template <class TypeAttributes>
using ASNPkcs15PublicKeyObject =
    ASNPkcs15Object<ASNPkcs15CommonKeyAttributes, ASNPkcs15CommonPublicKeyAttributes, TypeAttributes>;

class ASNPkcs15PublicKeyType : public ASNchoice {
public:
    enum KeyType : int { RSA = 0, EC = 1 };
    enum { ALTERNATIVES = 2 };

    // Chooses the alternative whose tag is `tag` (0x30 RSA, 0xA0 EC).
    explicit ASNPkcs15PublicKeyType(unsigned char tag = 0x30);
    explicit ASNPkcs15PublicKeyType(KeyType type);
    ~ASNPkcs15PublicKeyType() override;

    ASNobject** getAllowedList() const override;
    // Only the two alternatives' tags are tried.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;

    // 0 RSA, 1 EC, -1 nothing chosen (after clean()).
    int getKeyType() const { return getChosenIndex(); }
    void setKeyType(KeyType type);

    // Parts of the chosen object. The Ptr forms give null with nothing
    // chosen, the plain forms raise ZirizException.
    ASNPkcs15PublicRSAKeyAttributes* getRsaKeyAttributesPtr() const;
    ASNPkcs15PublicECKeyAttributes* getEcKeyAttributesPtr() const;
    // The type attributes of that kind, whichever kind is chosen.
    ASNPkcs15PublicRSAKeyAttributes& getRsaKeyAttributes() const;
    ASNPkcs15PublicECKeyAttributes& getEcKeyAttributes() const;
    ASNobject* getTypeAttributesPtr() const;
    ASNPkcs15CommonObjectAttributes* getCommonObjectAttributesPtr() const;
    ASNPkcs15CommonKeyAttributes* getCommonKeyAttributesPtr() const;
    // Whether or not the record had them.
    ASNPkcs15CommonPublicKeyAttributes* getCommonPublicKeyAttributesPtr() const;
    ASNPkcs15CommonObjectAttributes& getCommonObjectAttributes() const;
    ASNPkcs15CommonKeyAttributes& getCommonKeyAttributes() const;
    ASNPkcs15CommonPublicKeyAttributes& getCommonPublicKeyAttributes() const;
    // The EC domain parameters of an EC key whose key information holds
    // parameters (its initial form, also when absent); null otherwise.
    ECDomainParameters* getKeyParams() const;

    bool wasSubClassAttributes() const;
    // Makes the chosen object write its common public-key attributes; false
    // with nothing chosen.
    bool setWasSubClassAttributes(bool present);

    ASNPkcs15PublicKeyType& operator=(const ASNPkcs15PublicKeyType& other);
    bool operator==(const ASNPkcs15PublicKeyType& other) const;
    bool operator!=(const ASNPkcs15PublicKeyType& other) const { return !(*this == other); }

    ASNPkcs15PublicKeyObject<ASNPkcs15PublicRSAKeyAttributes> rsaKey;
    ASNPkcs15PublicKeyObject<ASNPkcs15PublicECKeyAttributes> ecKey;

private:
    template <class R, class Fn>
    R onChosen(R none, Fn fn) const;
    void init();

    ASNobject* list[ALTERNATIVES + 1];
};

#endif
