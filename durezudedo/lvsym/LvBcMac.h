// Block-cipher MACs: CBC-MAC (ISO/IEC 9797-1 algorithm 1), EMAC (algorithm 2),
// the ANSI X9.19 retail MAC (algorithm 3) and AES-CMAC (NIST SP 800-38B).
#ifndef LV_BC_MAC_H
#define LV_BC_MAC_H

#include "LvBc.h"
#include "LvMac.h"

// Element 0 of each _OID array is the number of arcs after it; each _OID_DER array is the complete
// encoding with tag and length octets.
extern const uint32_t LV_MAC_CBCMAC_OID[];
extern const LvOctet LV_MAC_CBCMAC_OID_DER[];
extern const uint32_t LV_MAC_EMAC_OID[];
extern const LvOctet LV_MAC_EMAC_OID_DER[];
extern const uint32_t LV_MAC_ANSI_MAC_OID[];
extern const LvOctet LV_MAC_ANSI_MAC_OID_DER[];

// Common base that owns the cipher and remembers padding and block size. Chaining and session
// handling are left to the derived classes.
class LvBcMac : public LvMac {
public:
    LvBcMac();  // AES, padding 1
    LvBcMac(const LvBcMac &other);
    ~LvBcMac() override;

    // Works on a copy, so bc stays with the caller. A null pointer throws
    // LvArgumentRangeException.
    virtual void setBlockCipher(const LvBc *bc);
    virtual void setBlockCipher(LvBcAlgo algo);
    void setPadAlgo(LvMacPadAlgo pad);
    // Opens a session with the length block of LV_MAC_PAD_LENGTH_MSG_ZERO.
    virtual void init(unsigned int messageOctets) = 0;
    using LvMac::init;
    // With padding 2 starts with init(octets), otherwise with init().
    void process(const LvOctet *data, unsigned int octets);

protected:
    LvMacPadAlgo padAlgo;
    // Owned by this object and shared neither with the caller nor with copies of the MAC.
    LvBc *cipher;

public:
    // Kept equal to cipher->getBlockOctets(). The block buffers are sized from it, so a write from
    // outside would break step and finish.
    uint32_t blockOctets;

private:
    // A memberwise assignment would leave two objects deleting the same cipher.
    LvBcMac &operator=(const LvBcMac &) = delete;
};

// Plain CBC-MAC and at the same time the chaining engine of the classes below, which replace the
// end of the computation and keep the chain.
class LvCbcMac : public LvBcMac {
public:
    LvCbcMac();  // AES, padding 1
    LvCbcMac(const LvBc *bc, LvMacPadAlgo pad);
    LvCbcMac(LvBcAlgo algo, LvMacPadAlgo pad);
    LvCbcMac(const LvCbcMac &other);
    ~LvCbcMac() override;

    LvMac *copyObject() const override;
    void setKey(const LvOctet *key, unsigned int octets) override;
    void init() override;
    void init(unsigned int messageOctets) override;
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

    void setBlockCipher(const LvBc *bc) override;
    void setBlockCipher(LvBcAlgo algo) override;

protected:
    void initInternalState();
    // Session start without checks; with a length block when withLength is set.
    void openSession();
    // The caller has already made sure that the length in bits fits into one block.
    void startWithLength(unsigned int messageOctets);
    // The common end of the session: 0 done, 1 incomplete block without padding,
    // 2 padding of a wrong length. The MAC is left in macValue.
    int finishChain();

    // True until step gets a non-empty piece. The padding needs it, because an empty message and
    // one that ends on a block boundary both leave bufferedOctets at 0.
    bool emptyMessage;

public:
    // One block. If finish had to chain a padded block, this still holds the value from before it;
    // the MAC is in macValue.
    LvOctMem chainValue;

protected:
    // One block, of which the first bufferedOctets octets are message data not yet chained.
    LvOctMem buffer;
    uint32_t bufferedOctets;
    uint32_t freeOctets;
};

class LvEMac : public LvCbcMac {
public:
    LvEMac();  // AES, padding 0
    LvEMac(const LvBc *bc, LvMacPadAlgo pad);
    LvEMac(LvBcAlgo algo, LvMacPadAlgo pad);
    LvEMac(const LvEMac &other);
    ~LvEMac() override;

    LvMac *copyObject() const override;
    // The first half of the key keys the chain, the second the final encryption.
    void setKey(const LvOctet *key, unsigned int octets) override;
    void init() override;
    void init(unsigned int messageOctets) override;
    void finish() override;
    bool isKeySet() const override;
    LvMacAlgo getId() const override;
    const char *getName() const override;
    // The three key lengths are twice those of the cipher: DES with its 8 octets makes 16 here.
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;

    void setBlockCipher(const LvBc *bc) override;
    void setBlockCipher(LvBcAlgo algo) override;

protected:
    // Owned, of the same algorithm as cipher. The destructor deletes it, so a derived class that
    // deletes it earlier has to leave it null.
    LvBc *secondCipher;
};

// Keys, sessions and padding work as in LvEMac; the final transformation is what differs.
class LvAnsiMac : public LvEMac {
public:
    LvAnsiMac();  // AES, padding 0
    LvAnsiMac(const LvBc *bc, LvMacPadAlgo pad);
    LvAnsiMac(LvBcAlgo algo, LvMacPadAlgo pad);
    LvAnsiMac(const LvAnsiMac &other);
    ~LvAnsiMac() override;

    LvMac *copyObject() const override;
    void finish() override;
    LvMacAlgo getId() const override;
    const char *getName() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
};

// Computes the same MAC as LvAnsiMac and reports the same identifier and name.
class LvAnsiMacEx : public LvAnsiMac {
public:
    LvAnsiMacEx();
    LvAnsiMacEx(const LvBc *bc, LvMacPadAlgo pad);
    LvAnsiMacEx(LvBcAlgo algo, LvMacPadAlgo pad);
    LvAnsiMacEx(const LvAnsiMacEx &other);
    ~LvAnsiMacEx() override;

    LvMac *copyObject() const override;
};

// Keeps its own last block, so the buffer of the base class stays empty throughout.
class LvAesCmac : public LvCbcMac {
public:
    LvAesCmac();
    LvAesCmac(const LvAesCmac &other);
    ~LvAesCmac() override;

    LvMac *copyObject() const override;
    void setKey(const LvOctet *key, unsigned int octets) override;
    void init() override;
    using LvCbcMac::init;
    void step(const LvOctet *data, unsigned int octets) override;
    void finish() override;
    LvMacAlgo getId() const override;
    const char *getName() const override;
    unsigned int getMacOctets() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;

    // setKey calls this. Called alone, it changes the subkeys but not the key of the cipher.
    void generateSubkeys(const LvOctet *key, int octets);

protected:
    // Applied to a last block that is full; k2 is for one that had to be padded.
    LvOctMem k1;
    LvOctMem k2;
    // Runs from 0 to 16: unlike in the base class, a full block may wait here.
    uint32_t lastBlockOctets;
    LvOctMem lastBlock;
};

#endif
