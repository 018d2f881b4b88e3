// SHA-224, SHA-256, SHA-384 and SHA-512 (FIPS 180-4), including messages
// whose bit length is not a multiple of eight.
#ifndef LV_SHA2_H
#define LV_SHA2_H

#include <atomic>

#include "LvHash.h"

// Buffering, padding and bit counting common to the SHA-2 classes. A derived class supplies the
// starting values, the block size, roundFunction() and writeHash(), and owns the chaining state.
class LvSHA2Family : public LvDhf {
public:
    // blockOctets and lengthFieldOctets are 64 and 8 for SHA-224 and SHA-256, 128 and 16 for
    // SHA-384 and SHA-512.
    LvSHA2Family(unsigned int blockOctets, unsigned int lengthFieldOctets, unsigned int digestOctets);
    LvSHA2Family(const LvSHA2Family &other) = default;
    LvSHA2Family &operator=(const LvSHA2Family &other) = default;

    bool init() override;
    // Needs init() first and throws otherwise; may be called repeatedly.
    void step(const unsigned char *data, unsigned int length) override;
    void finish() override;
    void process(const unsigned char *data, unsigned int length) override;
    int getHashScheme() const override;
    const char *getHashSchemeName() const override;
    // Compresses one full message block and adds its bits to bitCount.
    void transform(const unsigned char *block) override;
    void finalTransform() override;

    // Compresses one block into the state without counting it, which is why the padding can use
    // it.
    virtual void roundFunction(const unsigned char *block) = 0;
    // Writes the state to digest in big-endian order, cut to the digest size.
    virtual void writeHash() = 0;
    // Does the padding without checking its arguments; finish() checks started and the range of
    // bitsLeft beforehand.
    virtual void finalTransform(unsigned char lastOctet, int bitsLeft);

    // The message ends with the first bitsLeft (0..7) bits of lastOctet.
    void finish(unsigned char lastOctet, int bitsLeft);
    // A message of (length - 1) * 8 + bitsLeft bits when bitsLeft is not 0.
    void process(const unsigned char *data, unsigned int length, int bitsLeft);

    // In the array forms of encode() octets is the output size and should be a multiple of the
    // word size, as a remainder is not written.
    static void encode(const unsigned int *words, unsigned char *out, unsigned int octets);
    static void encode(unsigned long long value, unsigned char *out);
    static void encode(const unsigned long long *words, unsigned char *out, unsigned int octets);
    static void decode(const unsigned char *in, unsigned int *words, unsigned int count);
    static void decode(const unsigned char *in, unsigned long long *words, unsigned int count);

protected:
    // Compresses count whole blocks straight from data and counts them.
    virtual void transformBlocks(const unsigned char *data, unsigned int count);

    // Space reserved for the length at the end of the last block; decides when padding spills into
    // a second block.
    uint32_t lengthFieldOctets;
    // Octets waiting in shaBlock, less than a full block between calls to step().
    uint32_t shaBufferedOctets;
    uint32_t shaBlockOctets;
    // Holds the unfinished tail of the message; finalTransform() also builds the padding in it.
    LvOctMem shaBlock;
    // Message bits compressed so far. The buffered tail is added only in finalTransform().
    uint64_t bitCount;
};

// SHA-256, and the base of SHA-224. The compression is chosen once for the process, not per
// object.
class LvSha256 : public LvSHA2Family {
public:
    LvSha256();
    LvSha256(const LvSha256 &other) = default;
    LvSha256 &operator=(const LvSha256 &other) = default;
    ~LvSha256() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void roundFunction(const unsigned char *block) override;
    void writeHash() override;

    // Compresses exactly one 64-octet block into the eight state words.
    typedef void (*Compression)(const unsigned char *block, unsigned int *state);
    // The process-wide compression: resolveImplementation until the first block.
    static std::atomic<Compression> impl;
    // Initial target of impl: makes the choice, then compresses the block it was given.
    static void resolveImplementation(const unsigned char *block, unsigned int *state);
    static void roundFunctionDefault(const unsigned char *block, unsigned int *state);
    // Requires the SHA extensions; choose() and the test switch check for them before storing it.
    static void roundFunctionSIMD(const unsigned char *block, unsigned int *state);

protected:
    // Lets LvSha224 pass its own digest size.
    LvSha256(unsigned int digestOctets);
    void transformBlocks(const unsigned char *data, unsigned int count) override;

    // Chaining value H0 to H7: zero after construction, loaded by ivInstall() and wiped by the
    // destructor.
    unsigned int h[8];
};

// SHA-256 with other starting values and a 28-octet digest; everything else is inherited.
class LvSha224 : public LvSha256 {
public:
    LvSha224();
    LvSha224(const LvSha224 &other) = default;
    LvSha224 &operator=(const LvSha224 &other) = default;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    void ivInstall() override;
};

// Shares its compression routine with LvSha512 through a common function pointer, though neither
// class derives from the other.
class LvSha384 : public LvSHA2Family {
public:
    LvSha384();
    LvSha384(const LvSha384 &other) = default;
    LvSha384 &operator=(const LvSha384 &other) = default;
    ~LvSha384() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void roundFunction(const unsigned char *block) override;
    void writeHash() override;

protected:
    void transformBlocks(const unsigned char *data, unsigned int count) override;

    // All eight words take part in the compression, although only six reach the digest.
    unsigned long long h[8];
};

class LvSha512 : public LvSHA2Family {
public:
    LvSha512();
    LvSha512(const LvSha512 &other) = default;
    LvSha512 &operator=(const LvSha512 &other) = default;
    ~LvSha512() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void roundFunction(const unsigned char *block) override;
    void writeHash() override;

protected:
    void transformBlocks(const unsigned char *data, unsigned int count) override;

    // Eight 64-bit chaining words, all of which are written to the 64-octet digest.
    unsigned long long h[8];
};

#endif
