// GHASH of the Galois/Counter Mode (NIST SP 800-38D): carry-less multiplication
// where the processor has it, else an 8-bit table method for the
// multiplication by the hash subkey H.
#ifndef LV_GHASH128_H
#define LV_GHASH128_H

#include <cstddef>
#include "LvHash.h"

class LvGhash128 : public LvDhf {
public:
    LvGhash128();
    LvGhash128(const LvGhash128 &other) = default;
    LvGhash128 &operator=(const LvGhash128 &other) = default;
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

    // Entry [k][v]: H times the block whose octet k is v, as two big-endian halves.
    uint64_t mulTable[16][256][2];
    // The words at the start of mulTable that may hold key material: the
    // powers of H for the carry-less kernels, else the whole table. Only
    // these are cleared, so an object of the carry-less path costs no 64 KiB
    // of clearing when made, keyed and ended.
    std::size_t keyedWords;
    uint64_t aadBits;
    uint64_t dataBits;
};

#endif
