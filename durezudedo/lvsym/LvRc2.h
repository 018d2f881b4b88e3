// RC2 (RFC 2268): 8-octet blocks, keys of 1 to 128 octets and an effective key
// length in bits.
#ifndef LV_RC2_H
#define LV_RC2_H

#include "LvBc.h"

extern const uint32_t LV_RC2_OID[];
extern const LvOctet LV_RC2_OID_DER[];

class LvRc2 : public LvBc {
public:
    LvRc2();
    LvRc2(const LvRc2 &other);
    ~LvRc2() override;

    // RC2 key setting with an explicit effective key length (1 to 1024 bits).
    void setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                unsigned int externalEffKeyBits, LvKeyExpansionOption expOption);
    // Effective key length of 8 * octets bits.
    void setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                LvKeyExpansionOption expOption) override;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getBlockOctets() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    bool _hasSeparateExpandedKeys() override;
    void _expandKey() override;

protected:
    uint32_t effectiveKeyBits;
    uint16_t K[64];
};

#endif
