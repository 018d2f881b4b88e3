// RSAPrivateKeyObject: the components of an RSA private key kept in a
// directory entry, each an optional implicitly tagged INTEGER [0] to [7].
#ifndef LIBPKCS15_ASNPKCS15RSAPRIVATEKEYOBJECT_H
#define LIBPKCS15_ASNPKCS15RSAPRIVATEKEYOBJECT_H

#include <cstdint>

#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnseql.h"

class RSAPrivateKey;
class RSAPublicKey;

class ASNPkcs15RSAPrivateKeyObject : public ASNsequenceF {
public:
    enum { COMPONENTS = 8 };

    explicit ASNPkcs15RSAPrivateKeyObject(unsigned char tag = 0);
    ~ASNPkcs15RSAPrivateKeyObject() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Each component is present when its bytes are given with a non-zero
    // length; they are unsigned big-endian and stored as a non-negative
    // INTEGER. 1, or 0 when memory runs out.
    int build(const unsigned char* modulus, unsigned long modulusLength, const unsigned char* publicExponent,
              unsigned long publicExponentLength, const unsigned char* privateExponent,
              unsigned long privateExponentLength, const unsigned char* prime1, unsigned long prime1Length,
              const unsigned char* prime2, unsigned long prime2Length, const unsigned char* exponent1,
              unsigned long exponent1Length, const unsigned char* exponent2, unsigned long exponent2Length,
              const unsigned char* coefficient, unsigned long coefficientLength);

    // All eight components from a PKCS#1 key; all present.
    bool build(const RSAPrivateKey& key);
    // Modulus and public exponent into `key`; false, key untouched, when
    // either is absent.
    bool pubExport(RSAPublicKey& key) const;
    // All eight components into `key`; false, key untouched, unless all are
    // present.
    bool prvExport(RSAPrivateKey& key) const;

    ASNinteger& component(int i) { return *components()[i]; }
    const ASNinteger& component(int i) const { return *const_cast<ASNPkcs15RSAPrivateKeyObject*>(this)->components()[i]; }
    bool isPresent(int i) const { return (presence >> (8 * i)) & 0xFF; }
    void setPresent(int i, bool present);

    ASNPkcs15RSAPrivateKeyObject& operator=(const ASNPkcs15RSAPrivateKeyObject& other);
    bool operator==(const ASNPkcs15RSAPrivateKeyObject& other) const;
    bool operator!=(const ASNPkcs15RSAPrivateKeyObject& other) const { return !(*this == other); }

    ASNinteger modulus;
    ASNinteger publicExponent;
    ASNinteger privateExponent;
    ASNinteger prime1;
    ASNinteger prime2;
    ASNinteger exponent1;
    ASNinteger exponent2;
    ASNinteger coefficient;

    // One presence byte per component, component i in byte i.
    std::uint64_t presence;

private:
    ASNinteger* const* components();
    ASNinteger* list[COMPONENTS];
};

#endif
