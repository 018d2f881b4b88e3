// SC1 and SC2, the symmetric ciphers of ISO/IEC 18033-2: SC1 is CBC with an
// all-zero IV and PKCS#7 padding; SC2 XORs the data with the output of a mask
// or key derivation function seeded with the key.
#ifndef LV_SC_H
#define LV_SC_H

#include "LvEcbCbc.h"
#include "LvMgf.h"

extern const uint32_t LV_SC1_OID[];
extern const LvOctet LV_SC1_OID_DER[];
extern const uint32_t LV_SC2_OID[];
extern const LvOctet LV_SC2_OID_DER[];

class LvSc1 : public LvCbc {
public:
    LvSc1();
    explicit LvSc1(const LvBc *bc);
    explicit LvSc1(LvBcAlgo algo);
    LvSc1(const LvSc1 &other);
    ~LvSc1() override;

    LvSymEnc *copyObject() const override;
    // The IV given is ignored: the chain starts from the zero block.
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
};

class LvSc2 : public LvSymEnc {
public:
    LvSc2();  // MGF1 over SHA-256
    explicit LvSc2(const LvMgf *kdf);
    explicit LvSc2(LvMgfAlgo algo);
    LvSc2(const LvSc2 &other);
    ~LvSc2() override;

    LvSymEnc *copyObject() const override;
    void setKey(const LvOctet *key, unsigned int keyOctets) override;
    // Direction and IV are ignored: encryption and decryption are one operation.
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    // out may be in itself; other overlaps are handled through a copy.
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setKdf(const LvMgf *kdf);
    void setKdf(LvMgfAlgo algo);

protected:
    LvMgf *kdf;
};

#endif
