// ECB and CBC modes of ISO/IEC 10116 over any block cipher, with the padding
// methods of LvSymEnc.
#ifndef LV_ECB_CBC_H
#define LV_ECB_CBC_H

#include "LvSymEnc.h"

extern const uint32_t LV_ECB_OID[];
extern const LvOctet LV_ECB_OID_DER[];
extern const uint32_t LV_CBC_OID[];
extern const LvOctet LV_CBC_OID_DER[];

class LvEcb : public LvBcEnc {
public:
    LvEcb();
    LvEcb(const LvBc *bc, LvSymEncPadAlgo pad);
    LvEcb(LvBcAlgo algo, LvSymEncPadAlgo pad);
    LvEcb(const LvEcb &other);
    ~LvEcb() override;

    LvSymEnc *copyObject() const override;
    void init(LvSymEncDir dir);
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int process(LvSymEncDir dir, const LvOctet *in, unsigned int inOctets, LvOctet *out);
    using LvSymEnc::process;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);

protected:
    unsigned int finishEncrypt(LvOctet *out);
    unsigned int finishDecrypt(LvOctet *out);

    LvOctMem buffer;
    uint32_t buffered;
    uint32_t missing;
};

class LvCbc : public LvBcEnc {
public:
    LvCbc();
    LvCbc(const LvBc *bc, LvSymEncPadAlgo pad);
    LvCbc(LvBcAlgo algo, LvSymEncPadAlgo pad);
    LvCbc(const LvCbc &other);
    ~LvCbc() override;

    LvSymEnc *copyObject() const override;
    // The first blockOctets octets of the IV start the chain.
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);

protected:
    void resizeBuffers();
    unsigned int finishEncrypt(LvOctet *out);
    unsigned int finishDecrypt(LvOctet *out);

    LvOctMem buffer;
    uint32_t buffered;
    uint32_t missing;
    LvOctMem chain;
};

#endif
