// Abstract hash session (init, step..., finish) and the base of the iterated
// hash functions, which cuts input into blocks for the concrete compression.
#ifndef LV_HASH_H
#define LV_HASH_H

#include "LvCryptoMech.h"
#include "LvOctMem.h"

enum LvHashAlgo : int {
    LV_HASH_DHF_ALGO_SHA1 = 1,
    LV_HASH_DHF_ALGO_SHA224 = 2,
    LV_HASH_DHF_ALGO_SHA256 = 3,
    LV_HASH_DHF_ALGO_SHA384 = 4,
    LV_HASH_DHF_ALGO_SHA512 = 5,
    LV_HASH_DHF_ALGO_RIPEMD128 = 6,
    LV_HASH_DHF_ALGO_RIPEMD160 = 7,
    LV_HASH_DHF_ALGO_MD5 = 8,
    LV_HASH_DHF_ALGO_GHASH128 = 9,
    LV_HASH_DHF_ALGO_SHA3_224 = 10,
    LV_HASH_DHF_ALGO_SHA3_256 = 11,
    LV_HASH_DHF_ALGO_SHA3_384 = 12,
    LV_HASH_DHF_ALGO_SHA3_512 = 13
#if defined(SUITE_MODULE_BUILD)
    ,
    LV_HASH_DHF_ALGO_SHAKE128 = 14,
    LV_HASH_DHF_ALGO_SHAKE256 = 15
#endif
};

// The one hash scheme every class reports.
enum { LV_HASH_SCHEME_DHF = 1 };

class LvHash : public LvCryptoMech {
public:
    LvHash();
    LvHash(const LvHash &other) = default;
    LvHash &operator=(const LvHash &other) = default;
    ~LvHash() override;

    virtual LvHash *copyObject() const = 0;
    virtual bool init();
    virtual void step(const unsigned char *data, unsigned int length) = 0;
    virtual void finish() = 0;
    virtual void process(const unsigned char *data, unsigned int length) = 0;
    virtual int getHashScheme() const = 0;
    virtual const char *getHashSchemeName() const;
    virtual LvHashAlgo getHashAlgo() const = 0;
    virtual const char *getHashAlgoName() const;
    // Arc count followed by the arcs (SHA-3: the nine arcs alone).
    virtual const unsigned int *getHashAlgoOid() const;
    // Complete DER encoding: 06, length, contents.
    virtual const unsigned char *getHashAlgoOidDer() const;
    virtual unsigned int getHashOctets() const;

    // The first length octets of the last digest (0: all of it).
    void getHash(unsigned int length, unsigned char *out);
    const LvOctMem &getHashObject() const;
    unsigned char *getHashPtr();

protected:
    friend class LvGenericHash;  // switches members between algorithms

    LvOctMem digest;
    bool started;
    bool ready;
};

class LvDhf : public LvHash {
public:
    LvDhf();
    LvDhf(const LvDhf &other) = default;
    LvDhf &operator=(const LvDhf &other) = default;

    bool init() override;
    void step(const unsigned char *data, unsigned int length) override;
    void finish() override;
    void process(const unsigned char *data, unsigned int length) override;
    int getHashScheme() const override;
    const char *getHashSchemeName() const override;

    virtual unsigned int getBlockOctets() const;
    virtual void ivInstall();
    virtual void transform(const unsigned char *block) = 0;
    virtual void finalTransform() = 0;

protected:
    uint32_t bufferedOctets;
    uint32_t blockOctets;
    LvOctMem blockBuffer;
};

// Big- and little-endian loads and stores used by the compressions.
static inline uint32_t lvLoad32be(const unsigned char *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
static inline uint32_t lvLoad32le(const unsigned char *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
static inline uint64_t lvLoad64be(const unsigned char *p) {
    return uint64_t(lvLoad32be(p)) << 32 | lvLoad32be(p + 4);
}
static inline uint64_t lvLoad64le(const unsigned char *p) {
    return uint64_t(lvLoad32le(p + 4)) << 32 | lvLoad32le(p);
}
static inline void lvStore32be(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
static inline void lvStore32le(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
static inline void lvStore64be(unsigned char *p, uint64_t v) {
    lvStore32be(p, uint32_t(v >> 32));
    lvStore32be(p + 4, uint32_t(v));
}
static inline void lvStore64le(unsigned char *p, uint64_t v) {
    lvStore32le(p, uint32_t(v));
    lvStore32le(p + 4, uint32_t(v >> 32));
}
static inline uint32_t lvRotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t lvRotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
static inline uint64_t lvRotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
static inline uint64_t lvRotl64(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

#endif
