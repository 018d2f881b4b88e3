// Mask generation and key derivation: MGF1 (PKCS#1, also KDF1 of ISO/IEC
// 18033-2), KDF2 (ISO/IEC 18033-2, ANSI X9.63 without shared information),
// HKDF (RFC 5869) and PBKDF2 (RFC 8018 over HMAC). One-call masks for MGF1 and
// KDF2, and sessions (init with a seed, step for output, finish) for all four.
#ifndef LV_MGF_H
#define LV_MGF_H

#include <cstdint>
#include <vector>

#include "LvHash.h"
#include "LvOctMem.h"
#include "LvSym.h"
#include "LvTypes.h"

// The values are stored and passed across the system.
enum LvMgfAlgo : int { LV_MGF_ALGO_MGF1 = 1, LV_MGF_ALGO_KDF2 = 2, LV_MGF_ALGO_HKDF = 3 };

class LvMgf : public LvSym {
public:
    LvMgf();
    LvMgf(const LvMgf &other);
    virtual ~LvMgf();

    virtual LvMgf *copyObject() const = 0;
    virtual void generateMask(LvOctet *out, unsigned int outOctets, const LvOctet *seed, unsigned int seedOctets) = 0;
    virtual void xorMask(LvOctet *buf, unsigned int octets, const LvOctet *seed, unsigned int seedOctets) = 0;
    virtual void init(const LvOctet *seed, unsigned int seedOctets) = 0;
    // extra: shared information (KDF2, must be null), info (HKDF), password (PBKDF2).
    virtual void step(LvOctet *out, unsigned int outOctets, const LvOctet *extra, unsigned int extraOctets) = 0;
    virtual void finish() = 0;
    virtual unsigned int getSeedMaxOctets() const = 0;

protected:
    LvOctMem seed;
    LvOctMem block;

private:
    LvMgf &operator=(const LvMgf &) = delete;
};

// The counter-mode hash stream common to MGF1 (first counter 0) and KDF2 (1):
// H(seed || C(c0)) || H(seed || C(c0 + 1)) || ..., each digest cut to octetsPerBlock.
class LvHashCounterMgf : public LvMgf {
public:
    LvHashCounterMgf(LvHashAlgo hashAlgo, unsigned int octetsPerBlock, uint32_t firstCounter);
    LvHashCounterMgf(const LvHashCounterMgf &other);
    ~LvHashCounterMgf() override;

    void generateMask(LvOctet *out, unsigned int outOctets, const LvOctet *seed, unsigned int seedOctets) override;
    void xorMask(LvOctet *buf, unsigned int octets, const LvOctet *seed, unsigned int seedOctets) override;
    void init(const LvOctet *seed, unsigned int seedOctets) override;
    void finish() override;
    unsigned int getSeedMaxOctets() const override;

protected:
    // Delivers the next octets of the session's stream.
    void deliver(LvOctet *out, unsigned int n);
    // Mask over seed; xor selects XOR into out instead of writing.
    void mask(LvOctet *out, unsigned int n, const LvOctet *seed, unsigned int seedOctets, bool xorInto);

    uint32_t hashOctets;
    uint32_t remaining;
    uint32_t offset;
    uint32_t counter;
    bool started;
    LvHash *hash;
    uint32_t octetsPerBlock;
    uint32_t firstCounter;
};

class LvMgf1 : public LvHashCounterMgf {
public:
    // octetsPerBlock 0 or at least the digest length: whole digests.
    explicit LvMgf1(LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256, unsigned int octetsPerBlock = 0);
    LvMgf1(const LvMgf1 &other);
    ~LvMgf1() override;

    LvMgf *copyObject() const override;
    void step(LvOctet *out, unsigned int outOctets, const LvOctet *extra, unsigned int extraOctets) override;
};

class LvKdf2 : public LvHashCounterMgf {
public:
    explicit LvKdf2(LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256, unsigned int octetsPerBlock = 0);
    LvKdf2(const LvKdf2 &other);
    ~LvKdf2() override;

    LvMgf *copyObject() const override;
    // Shared information is not supported: extra must be null.
    void step(LvOctet *out, unsigned int outOctets, const LvOctet *extra, unsigned int extraOctets) override;
};

class LvHKdf : public LvMgf {
public:
    LvHKdf(LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256, const unsigned char *salt = nullptr,
           unsigned int saltOctets = 0);
    LvHKdf(const LvHKdf &other);
    ~LvHKdf() override;

    LvMgf *copyObject() const override;
    void generateMask(LvOctet *out, unsigned int outOctets, const LvOctet *seed, unsigned int seedOctets) override;
    void xorMask(LvOctet *buf, unsigned int octets, const LvOctet *seed, unsigned int seedOctets) override;
    void init(const LvOctet *ikm, unsigned int ikmOctets) override;
    // Every step derives from the start: extract, then expand with info.
    void step(LvOctet *out, unsigned int outOctets, const LvOctet *info, unsigned int infoOctets) override;
    void finish() override;
    unsigned int getSeedMaxOctets() const override;

    // PRK = HMAC(salt, ikm) into the first digest-length octets of prk.
    static void extract(LvHash &hash, const LvOctet *salt, unsigned int saltOctets, const LvOctet *ikm,
                        unsigned int ikmOctets, LvOctet *prk, unsigned int prkOctets);
    // OKM = T(1) || T(2) || ... cut to okmOctets, at most 255 blocks.
    static void expand(LvHash &hash, const LvOctet *prk, unsigned int prkOctets, const LvOctet *info,
                       unsigned int infoOctets, LvOctet *okm, unsigned int okmOctets);

protected:
    bool started;
    LvHash *hash;
    LvOctMem salt;
};

class LvPbKdf2 : public LvMgf {
public:
    LvPbKdf2(LvHashAlgo hashAlgo, const unsigned char *salt, unsigned int saltOctets, unsigned int iterations);
    LvPbKdf2(const LvPbKdf2 &other);
    ~LvPbKdf2() override;

    LvMgf *copyObject() const override;
    void generateMask(LvOctet *out, unsigned int outOctets, const LvOctet *seed, unsigned int seedOctets) override;
    void xorMask(LvOctet *buf, unsigned int octets, const LvOctet *seed, unsigned int seedOctets) override;
    // The seed is ignored: the password is the fourth argument of step.
    void init(const LvOctet *seed, unsigned int seedOctets) override;
    void step(LvOctet *out, unsigned int outOctets, const LvOctet *password, unsigned int passwordOctets) override;
    void finish() override;
    unsigned int getSeedMaxOctets() const override;

protected:
    uint32_t iterations;
    bool started;
    LvHash *hash;
    LvOctMem salt;
};

class LvPBKDF2 {
public:
    // key receives exactly keyOctets octets of PBKDF2 of password and salt.
    static void pbkdf2(LvHashAlgo hashAlgo, const std::vector<unsigned char> &password,
                       const std::vector<unsigned char> &salt, int32_t iterations, int32_t keyOctets,
                       std::vector<unsigned char> &key);
};

// A new MGF1, KDF2 or HKDF over SHA-256; the caller deletes it.
LvMgf *lvKdfCreateObject(LvMgfAlgo algo);

#endif
