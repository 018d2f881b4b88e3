// Abstract message authentication code: a keyed session (init, step..., finish)
// whose result stays inside the object and is handed out or compared only once
// a finished MAC is ready. Also the padding of the block-cipher MACs and the
// derivation of a second MAC key.
#ifndef LV_MAC_H
#define LV_MAC_H

#include <cstdint>

#include "LvOctMem.h"
#include "LvSym.h"
#include "LvTypes.h"

// MAC identifiers; the values are stored and passed across the system.
enum LvMacAlgo {
    LV_MAC_ALGO_HMAC = 1,
    LV_MAC_ALGO_CBC_MAC = 2,
    LV_MAC_ALGO_EMAC = 3,
    LV_MAC_ALGO_ANSI_MAC = 4,
    LV_MAC_ALGO_AES_CMAC = 5
};

// Padding of the last block of the block-cipher MACs (ISO/IEC 9797-1 methods).
enum LvMacPadAlgo {
    LV_MAC_PAD_MSG_ZERO = 0,
    LV_MAC_PAD_MSG_ONE_ZERO = 1,
    LV_MAC_PAD_LENGTH_MSG_ZERO = 2,
    LV_MAC_PAD_MSG_ONE_ZERO_IF_NEEDED = 3,
    LV_MAC_PAD_NONE = 4
};

// Selects the derivation of lvMacDeriveKey; there is one, used for every value.
enum LvMacKdf { LV_MAC_KDF_ISO9797 = 0 };

class LvMac : public LvSym {
public:
    LvMac();
    // A copy starts idle: no session, no MAC.
    LvMac(const LvMac &other);
    virtual ~LvMac();

    virtual LvMac *copyObject() const = 0;
    virtual void setKey(const LvOctet *key, unsigned int octets) = 0;
    virtual void init() = 0;
    virtual void step(const LvOctet *data, unsigned int octets) = 0;
    virtual void finish() = 0;
    virtual bool isKeySet() const = 0;
    virtual LvMacAlgo getId() const = 0;
    virtual const char *getName() const = 0;
    virtual unsigned int getMacOctets() const = 0;
    virtual unsigned int getKeyMinOctets() const = 0;
    virtual unsigned int getKeyMaxOctets() const = 0;
    virtual unsigned int getKeyStepOctets() const = 0;
    // Arc count followed by the arcs; static data.
    virtual const uint32_t *getOid() const = 0;
    // DER encoding with tag 6 and length; static data.
    virtual const LvOctet *getOidDer() const = 0;

    void process(const LvOctet *data, unsigned int octets);
    // Constant-time comparison with the finished MAC; only the full length matches.
    bool verify(const LvOctet *mac, unsigned int octets) const;
    // The first octets of the finished MAC (0: all of it).
    void getMac(unsigned int octets, LvOctet *out) const;
    const LvOctMem &getMacObject() const;
    const LvOctet *getMacPtr() const;

protected:
    bool sessionOpen;
    LvOctMem macValue;
    bool macReady;

private:
    LvMac &operator=(const LvMac &) = delete;
};

// Pads the last block in place; returns the octets now to be processed as a block
// (blockOctets, or 0 when there is no block; for LV_MAC_PAD_NONE dataOctets).
unsigned int lvMacPad(LvMacPadAlgo algo, LvOctet *block, unsigned int blockOctets,
                      unsigned int dataOctets, bool emptyMessage);

// Second key of ISO/IEC 9797-1: every key octet XOR 0xF0.
void lvMacDeriveKey(LvMacKdf kdf, const LvOctet *key, unsigned int octets, LvOctMem &out);

// Equality of two octet strings in time that depends only on their length.
bool lvConstTimeEqual(const LvOctet *a, const LvOctet *b, unsigned int octets);

#endif
