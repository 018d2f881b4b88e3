// GHASH of the Galois/Counter Mode (NIST SP 800-38D): carry-less multiplication
// where the processor has it, else a constant-time product from masked integer
// multiplications (no table indexed by data), for the multiplication by the
// hash subkey H.
#ifndef LV_GHASH128_H
#define LV_GHASH128_H

#include <cstddef>
#include "LvHash.h"

class LvGhash128 : public LvDhf {
public:
    LvGhash128();
    LvGhash128(const LvGhash128 &other);
    LvGhash128 &operator=(const LvGhash128 &other);
    ~LvGhash128() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    bool init() override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void transform(const unsigned char *block) override;
    void finalTransform() override;

    // Sets the key H (16 octets); it stays through any number of sessions.
    void setHashConst(const unsigned char *h);
    void gf128CreateConst(const unsigned char *h);
    // x = x * H, 16 octets in place.
    void gf128MulByConst(unsigned char *x) const;

    void stepAAD(const unsigned char *aad, unsigned int aadOctets);
    void transformAAD(const unsigned char *block);
    void finishAAD();

private:
    friend struct LvGhash128Access;  // GCM's bulk loop (LvGhash128Impl.h)

    void absorbBlock(const unsigned char *block);

    // Makes the table `words` long, zeroed; what it held is cleared first.
    void resizeTable(std::size_t words);

    // The key material, held apart and sized to the running path: the powers
    // of H for the carry-less kernels (see LvGhash128Impl.h), a few hundred
    // octets, else H alone (16 octets) for the portable product.
    uint64_t *table;
    std::size_t tableWords;
    uint64_t aadBits;
    uint64_t dataBits;
};

#endif
