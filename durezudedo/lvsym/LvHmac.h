// HMAC (RFC 2104, FIPS 198-1) over a hash with a block length: the iterated
// hashes (their input block) and SHA3-224/256/384/512 (the sponge rate: 144,
// 136, 104 and 72 octets). SHAKE has no fixed output and is refused.
#ifndef LV_HMAC_H
#define LV_HMAC_H

#include "LvHash.h"
#include "LvMac.h"

extern const uint32_t LV_MAC_HMAC_OID[];
extern const LvOctet LV_MAC_HMAC_OID_DER[];

class LvHmac : public LvMac {
public:
    LvHmac();  // over SHA-256
    explicit LvHmac(LvHashAlgo algo);
    explicit LvHmac(const LvHash *hash);
    LvHmac(const LvHmac &other);
    ~LvHmac() override;

    LvMac *copyObject() const override;
    // A key longer than the hash block is replaced by its hash (RFC 2104).
    void setKey(const LvOctet *key, unsigned int octets) override;
    void init() override;
    void step(const LvOctet *data, unsigned int octets) override;
    void finish() override;
    bool isKeySet() const override;
    LvMacAlgo getId() const override;
    const char *getName() const override;
    unsigned int getMacOctets() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setDhf(LvHashAlgo algo);
    void setDhf(const LvHash *hash);

protected:
    void initInternalState();

    LvHash *hash;
    LvOctMem key;
    bool keySet;
    LvOctMem innerPadKey;
    LvOctMem outerPadKey;
    uint32_t blockOctets;

private:
    LvHmac &operator=(const LvHmac &) = delete;
    void installHash(LvHash *fresh);
    void buildPadStates();

    // The hash after absorbing innerPadKey and outerPadKey: every session starts
    // from a copy of them instead of hashing the pad blocks again.
    LvHash *innerState;
    LvHash *outerState;
    bool padStatesValid;
    bool sponge;  // SHA-3: the states are LvSha3, else LvDhf
};

#endif
