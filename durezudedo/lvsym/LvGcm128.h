// Galois/Counter Mode (NIST SP 800-38D) for 16-octet block ciphers: counter
// encryption with a 32-bit increment and a GHASH tag over the additional data
// and the ciphertext. The caller checks the tag after a decryption.
#ifndef LV_GCM128_H
#define LV_GCM128_H

#include "LvGhash128.h"
#include "LvSymEnc.h"

class LvGcm128 : public LvBcEnc {
public:
    LvGcm128();
    explicit LvGcm128(const LvBc *bc);
    explicit LvGcm128(LvBcAlgo algo);
    LvGcm128(const LvGcm128 &other);
    ~LvGcm128() override;

    LvSymEnc *copyObject() const override;
    void stepAAD(const LvOctet *aad, int aadOctets);
    void finishAAD();
    unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) override;
    unsigned int finish(LvOctet *out) override;
    LvOctMem getAuthTag() const;
    // Refuses an empty IV; 12 octets is the direct case, other lengths go through GHASH.
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    // Constant-time; only a full 16-octet tag is accepted.
    bool isAuthTagCorrect(const LvOctet *tag, int tagOctets) const;

    unsigned int getBlockOctets() const override;
    unsigned int getIvOctets() const override;
    LvSymEncAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

protected:
    void nextKeystream(LvOctet *ks);
    void closeAAD();

    LvOctMem buffer;
    uint32_t buffered;
    LvOctMem hashKey;
    LvOctMem tag;
    LvOctMem counter;
    LvGhash128 *ghash;

private:
    void allocate();

    bool hashKeyValid;           // ghash holds the table of hashKey
    uint64_t hashKeyGeneration;  // keyGeneration that hashKey was derived under
    bool aadOpen;       // additional data fed and not yet closed
    bool dataStarted;   // a step has run in this session
};

#endif
