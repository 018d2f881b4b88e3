// DES (FIPS 46-3) and its triple forms: EDE (TDEA), EEE and whitened EEE.
#ifndef LV_DES_H
#define LV_DES_H

#include "LvBc.h"

extern const uint32_t LV_DES_OID[];
extern const LvOctet LV_DES_OID_DER[];
extern const uint32_t LV_TDES_OID[];
extern const LvOctet LV_TDES_OID_DER[];
extern const uint32_t LV_DES_EEE_OID[];
extern const LvOctet LV_DES_EEE_OID_DER[];
extern const uint32_t LV_DES_XEEEX_OID[];
extern const LvOctet LV_DES_XEEEX_OID_DER[];

class LvDes : public LvBc {
public:
    LvDes();
    LvDes(bool weakKeyCheck, bool parityCheck);
    LvDes(const LvDes &other);
    ~LvDes() override;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getBlockOctets() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    bool _hasSeparateExpandedKeys() override;
    void _setKey(const LvOctet *key, unsigned int octets) override;
    void _expandKey() override;

    // One single-DES transform of an 8-octet block with a 16-round schedule.
    void _encryptBlock(LvOctet *in, LvOctet *out, unsigned int *schedule);
    void _decryptBlock(LvOctet *in, LvOctet *out, unsigned int *schedule);

    // True when any of the count 8-octet keys is weak or semi-weak (parity bits ignored).
    static bool isWeakKey(const LvOctet *keys, unsigned int count);
    // Sets the low bit of each of the 8 * count octets to give odd parity.
    static void setOddParity(LvOctet *keys, unsigned int count);
    // True when each of the 8 * count octets has odd parity.
    static bool hasOddParity(const LvOctet *keys, unsigned int count);

    // Repack round keys of eight 6-bit groups into four 12-bit values each.
    static void roundKeys6to12(const LvOctet *roundKeys, unsigned short *out, unsigned int count);
    static void rp6to12(const LvOctet *roundKey, unsigned short *out);

    bool parityCheck;
    bool weakKeyCheck;

protected:
    // Schedule builders shared by all DES forms.
    static void pc1(const LvOctet *key, uint32_t &c, uint32_t &d);
    static void ls(uint32_t &c, uint32_t &d, unsigned int bits);
    static void pc2(uint32_t c, uint32_t d, LvOctet *groups);
    static void sched16(LvOctet *out, const LvOctet *key);
    // sched16 of key packed into the 32 words that the round function reads.
    static void buildSchedule(const LvOctet *key, unsigned int *schedule);
    // Reverses the order of the 16 round keys of a schedule.
    static void reverseSchedule(unsigned int *schedule);
    // 48 rounds over three consecutive schedules: forward, or backward from the end.
    static void tripleEncrypt(const LvOctet *in, LvOctet *out, const unsigned int *schedules);
    static void tripleDecrypt(const LvOctet *in, LvOctet *out, const unsigned int *schedules);

    unsigned int roundKeys[32];
};

// E(K3, D(K2, E(K1, x))), keys K1 | K2 | K3.
class LvTdes : public LvDes {
public:
    LvTdes();
    LvTdes(bool weakKeyCheck, bool parityCheck);
    ~LvTdes() override;

    using LvDes::_decryptBlock;
    using LvDes::_encryptBlock;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    void _setKey(const LvOctet *key, unsigned int octets) override;
    void _expandKey() override;

protected:
    // K1, K2 (round keys reversed), K3: 48 round keys in one array.
    unsigned int schedules[96];
};

// E(K3, E(K2, E(K1, x))), keys K1 | K2 | K3.
class LvDesEee : public LvDes {
public:
    LvDesEee();
    LvDesEee(bool weakKeyCheck, bool parityCheck);
    ~LvDesEee() override;

    using LvDes::_decryptBlock;
    using LvDes::_encryptBlock;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    void _setKey(const LvOctet *key, unsigned int octets) override;
    void _expandKey() override;

protected:
    // K1, K2, K3 in encryption order: 48 round keys in one array.
    unsigned int schedules[96];
};

// EEE(x XOR pre) XOR post, key pre | K1 | K2 | K3 | post.
class LvDesXeeex : public LvDesEee {
public:
    LvDesXeeex();
    LvDesXeeex(bool weakKeyCheck, bool parityCheck);
    ~LvDesXeeex() override;

    using LvDes::_decryptBlock;
    using LvDes::_encryptBlock;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    void _setKey(const LvOctet *key, unsigned int octets) override;
    void _expandKey() override;

protected:
    LvOctet preWhiteningKey[8];
    LvOctet postWhiteningKey[8];
};

#endif
