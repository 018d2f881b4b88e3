// Abstract block cipher: keeps a copy of the key, checks its length against the
// cipher's limits, builds the key schedules when first needed and transforms
// exactly one block.
#ifndef LV_BC_H
#define LV_BC_H

#include <cstdint>

#include "LvOctMem.h"
#include "LvSym.h"
#include "LvTypes.h"

// Which key schedules to prepare.
enum LvKeyExpansionOption {
    LV_KEY_EXPANSION_ENCRYPT = 0,
    LV_KEY_EXPANSION_DECRYPT = 1,
    LV_KEY_EXPANSION_BOTH = 2
};

// Block cipher identifiers; the values are stored and passed across the system.
enum LvBcAlgo : int {
    LV_BC_ALGO_AES = 1,
    LV_BC_ALGO_RIJNDAEL = 2,
    LV_BC_ALGO_DES = 3,
    LV_BC_ALGO_TDES = 4,
    LV_BC_ALGO_DES_EEE = 5,
    LV_BC_ALGO_DES_XEEEX = 6,
    LV_BC_ALGO_RC2 = 7
};

class LvBc : public LvSym {
public:
    LvBc();
    LvBc(const LvBc &other);
    virtual ~LvBc();

    // A new object of the same class, owned by the caller.
    virtual LvBc *copyObject() const = 0;
    virtual void setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                        LvKeyExpansionOption expOption);
    virtual void expandKey(LvKeyExpansionOption option);
    virtual LvBcAlgo getId() const = 0;
    virtual const char *getName() const = 0;
    virtual unsigned int getBlockOctets() const = 0;
    virtual unsigned int getKeyMinOctets() const = 0;
    virtual unsigned int getKeyMaxOctets() const = 0;
    virtual unsigned int getKeyStepOctets() const = 0;
    // Arc count followed by the arcs; static data.
    virtual const uint32_t *getOid() const = 0;
    // DER encoding with tag 6 and length; static data.
    virtual const LvOctet *getOidDer() const = 0;
    virtual void _encryptBlock(LvOctet *in, LvOctet *out) = 0;
    virtual void _decryptBlock(LvOctet *in, LvOctet *out) = 0;
    virtual bool _hasSeparateExpandedKeys() = 0;
    virtual void _setKey(const LvOctet *key, unsigned int octets);
    virtual void _expandEncryptionKey();
    virtual void _expandDecryptionKey();
    virtual void _expandKey();

    // Transform getBlockOctets() octets from in into out (in place when out is null).
    void encryptBlock(LvOctet *in, LvOctet *out);
    void decryptBlock(LvOctet *in, LvOctet *out);

protected:
    LvOctMem key;
    bool keySet;
    bool encKeyExpanded;
    bool decKeyExpanded;

private:
    LvBc &operator=(const LvBc &) = delete;
};

#endif
