// Symmetric encryption sessions: keyed once, then any number of sessions
// (init, step..., finish). LvBcEnc is the base of the modes over a block cipher.
// lvSymEncPad and lvSymEncUnpad pad and check the last segment for all modes.
#ifndef LV_SYM_ENC_H
#define LV_SYM_ENC_H

#include <cstdint>

#include "LvBc.h"
#include "LvOctMem.h"
#include "LvSym.h"
#include "LvTypes.h"

enum LvSymEncDir { LV_SYM_ENC_DIR_ENCRYPT = 0, LV_SYM_ENC_DIR_DECRYPT = 1 };

enum LvSymEncPadAlgo {
    LV_SYM_ENC_PAD_PKCS7 = 0,
    LV_SYM_ENC_PAD_80_ZEROS = 1,
    LV_SYM_ENC_PAD_01_ZEROS = 2,
    LV_SYM_ENC_PAD_ISO10126 = 3,  // decryption only
    LV_SYM_ENC_PAD_NONE = 4
};

// Mode identifiers; the values are stored and passed across the system.
enum LvSymEncAlgo : int {
    LV_SYM_ENC_ALGO_CBC = 0,
    LV_SYM_ENC_ALGO_CTR = 1,
    LV_SYM_ENC_ALGO_ECB = 2,
    LV_SYM_ENC_ALGO_OFB = 3,
    LV_SYM_ENC_ALGO_CFB = 4,
    LV_SYM_ENC_ALGO_SC1 = 5,
    LV_SYM_ENC_ALGO_SC2 = 6,
    LV_SYM_ENC_ALGO_GCM128 = 7
};

class LvSymEnc : public LvSym {
public:
    LvSymEnc();
    // A copy starts without a key and without a session.
    LvSymEnc(const LvSymEnc &other);
    virtual ~LvSymEnc();

    virtual LvSymEnc *copyObject() const = 0;
    virtual void setKey(const LvOctet *key, unsigned int keyOctets) = 0;
    virtual void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) = 0;
    // Consumes all input; out needs room for inOctets plus one segment.
    virtual unsigned int step(const LvOctet *in, unsigned int inOctets, LvOctet *out) = 0;
    // Writes at most one segment.
    virtual unsigned int finish(LvOctet *out) = 0;
    virtual unsigned int process(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets, const LvOctet *in,
                                 unsigned int inOctets, LvOctet *out);
    virtual unsigned int getKeyMinOctets() const;
    virtual unsigned int getKeyMaxOctets() const;
    virtual unsigned int getKeyStepOctets() const;
    virtual unsigned int getBlockOctets() const = 0;
    virtual unsigned int getIvOctets() const = 0;
    virtual LvSymEncAlgo getId() const = 0;
    virtual const char *getName() const = 0;
    virtual const uint32_t *getOid() const = 0;
    virtual const LvOctet *getOidDer() const = 0;

protected:
    LvOctMem key;
    bool keySet;
    bool started;
    LvSymEncDir dir;

private:
    LvSymEnc &operator=(const LvSymEnc &) = delete;
};

class LvBcEnc : public LvSymEnc {
public:
    LvBcEnc();  // AES, PKCS#7
    LvBcEnc(const LvBc *bc, LvSymEncPadAlgo pad);
    LvBcEnc(LvBcAlgo algo, LvSymEncPadAlgo pad);
    LvBcEnc(const LvBcEnc &other);
    ~LvBcEnc() override;

    // Keys the cipher (both schedules) and closes any session.
    void setKey(const LvOctet *key, unsigned int keyOctets) override;
    // Stores the direction and opens the session; the IV is not used here.
    void init(LvSymEncDir dir, const LvOctet *iv, unsigned int ivOctets) override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;

    void setBlockCipher(const LvBc *bc);
    void setBlockCipher(LvBcAlgo algo);
    void setPadAlgo(LvSymEncPadAlgo pad);

protected:
    // True when out starts inside [in, in + n) or less than margin octets before in.
    static bool overlaps(const LvOctet *in, unsigned int n, const LvOctet *out, unsigned int margin);

    LvSymEncPadAlgo padAlgo;
    LvBc *bc;
    uint32_t blockOctets;
    // Steps whenever bc is keyed or replaced, so that a mode can keep what it
    // derived from the key (GCM's hash key) until the key changes.
    uint64_t keyGeneration;
};

// Pads the segment in place after its first pos data octets.
void lvSymEncPad(LvSymEncPadAlgo algo, LvOctet *buf, unsigned int bufOctets, unsigned int pos);
// Checks the padding of a decrypted segment; returns its data octets.
unsigned int lvSymEncUnpad(LvSymEncPadAlgo algo, const LvOctet *buf, unsigned int octets);

#endif
