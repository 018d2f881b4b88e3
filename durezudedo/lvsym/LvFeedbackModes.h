// CFB, OFB and CTR modes of ISO/IEC 10116. All three work in segments of j
// octets (1 <= j <= the cipher block) and pad the last segment like the block
// modes; CFB also has a feedback buffer of r blocks and a feedback variable k.
#ifndef LV_FEEDBACK_MODES_H
#define LV_FEEDBACK_MODES_H

#include "LvSymEnc.h"

extern const uint32_t LV_CFB_OID[];
extern const LvOctet LV_CFB_OID_DER[];
extern const uint32_t LV_OFB_OID[];
extern const LvOctet LV_OFB_OID_DER[];
extern const uint32_t LV_CTR_OID[];
extern const LvOctet LV_CTR_OID_DER[];

class LvCfb : public LvBcEnc {
public:
    LvCfb();  // AES, r = 1, k = j = 16, PKCS#7
    LvCfb(const LvBc *bc, unsigned int r, unsigned int kOctets, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvCfb(LvBcAlgo algo, unsigned int r, unsigned int kOctets, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvCfb(const LvCfb &other);
    ~LvCfb() override;

    LvSymEnc *copyObject() const override;
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setR(unsigned int r);
    void setKOctets(unsigned int k);
    void setJOctets(unsigned int j);
    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);

    // One segment of j octets from s into o (s and o may be the same).
    void segmentOp(const LvOctet *s, LvOctet *o);

protected:
    void resizeBuffers();
    unsigned int finishEncrypt(LvOctet *out);
    unsigned int finishDecrypt(LvOctet *out);

    uint32_t r;
    uint32_t kOctets;
    uint32_t jOctets;
    LvOctMem feedback;
    uint32_t feedbackStart;
    LvOctMem cipherInput;
    LvOctMem segment;
    uint32_t buffered;
    uint32_t missing;
};

class LvOfb : public LvBcEnc {
public:
    LvOfb();  // AES, j = 16, PKCS#7
    LvOfb(const LvBc *bc, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvOfb(LvBcAlgo algo, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvOfb(const LvOfb &other);
    ~LvOfb() override;

    LvSymEnc *copyObject() const override;
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setJOctets(unsigned int j);
    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);

    void segmentOp(const LvOctet *s, LvOctet *o);

protected:
    void resizeBuffers();
    unsigned int finishEncrypt(LvOctet *out);
    unsigned int finishDecrypt(LvOctet *out);

    uint32_t jOctets;
    LvOctMem outputBlock;
    LvOctMem segment;
    uint32_t buffered;
    uint32_t missing;
};

class LvCtr : public LvBcEnc {
public:
    LvCtr();  // AES, j = 16, PKCS#7
    LvCtr(const LvBc *bc, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvCtr(LvBcAlgo algo, unsigned int jOctets, LvSymEncPadAlgo pad);
    LvCtr(const LvCtr &other);
    ~LvCtr() override;

    LvSymEnc *copyObject() const override;
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setJOctets(unsigned int j);
    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);

    void segmentOp(const LvOctet *s, LvOctet *o);

protected:
    void resizeBuffers();
    unsigned int finishEncrypt(LvOctet *out);
    unsigned int finishDecrypt(LvOctet *out);

    uint32_t jOctets;
    LvOctMem counter;
    LvOctMem keystream;
    LvOctMem segment;
    uint32_t buffered;
    uint32_t missing;
};

#endif
