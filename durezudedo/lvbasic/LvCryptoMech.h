// Policy under which a mechanism runs, and the status of its last
// policy-tested operation. Refusals are answers, not exceptions.
#ifndef LV_CRYPTO_MECH_H
#define LV_CRYPTO_MECH_H

#include "LvConv.h"

// Holds the policy as two bit masks and a level, next to a status and its text. The setters only
// store: changing the policy neither runs checkRquirements() nor resets the status, so an earlier
// failure stays visible until it is overwritten.
class LvCryptoMech {
public:
    enum Standard { LV_STANDARD_FIPS = 1 };
    // The values are distinct bits, so options combine with OR: 1 and 4 together are stored as 5.
    enum SecurityOption {
        LV_SECURITY_OPTION_NO_128_BIT_DIGEST = 1,
        LV_SECURITY_OPTION_NO_MD5_SHA1 = 2,
        LV_SECURITY_OPTION_CHECK_IF_SHALL_IS_FULFILLED = 4
    };
    enum SecurityLevel : int32_t {
        LV_SECURITY_LEVEL_NONE = 0,
        LV_SECURITY_LEVEL_80 = 80,
        LV_SECURITY_LEVEL_112 = 112,
        LV_SECURITY_LEVEL_128 = 128,
        LV_SECURITY_LEVEL_192 = 192,
        LV_SECURITY_LEVEL_256 = 256
    };
    enum OperationStatus { LV_OPERATION_STATUS_OK = 0, LV_OPERATION_STATUS_FAILED = 1 };
#if defined(SUITE_MODULE_BUILD)
    // NIST security categories; the ML-DSA parameter sets are 2, 3 and 5.
    enum NISTSecurityLevel : int32_t {
        LV_NIST_SECURITY_LEVEL_NONE = 0,
        LV_NIST_SECURITY_LEVEL_1 = 1,
        LV_NIST_SECURITY_LEVEL_2 = 2,
        LV_NIST_SECURITY_LEVEL_3 = 3,
        LV_NIST_SECURITY_LEVEL_4 = 4,
        LV_NIST_SECURITY_LEVEL_5 = 5
    };
#endif

    LvCryptoMech(int standards, int securityOptions, SecurityLevel level);
    virtual ~LvCryptoMech();
    // The base version refuses nothing; a subclass with rules of its own overrides it.
    virtual bool checkRquirements() const;

    int standards() const { return mStandards; }
    // Replaces the whole mask, whereas addStandard and delStandard change one bit and keep the
    // rest.
    void setStandards(int s) { mStandards = s; }
    void addStandard(Standard s) { mStandards |= s; }
    void delStandard(Standard s) { mStandards &= ~static_cast<int>(s); }

    int securityOptions() const { return mSecurityOptions; }
    void setSecurityOptions(int o) { mSecurityOptions = o; }
    void addSecurityOption(SecurityOption o) { mSecurityOptions |= o; }
    // Clearing an option that is not set changes nothing. With options 3, removing
    // LV_SECURITY_OPTION_NO_MD5_SHA1 leaves 3 & ~2 = 1.
    void delSecurityOption(SecurityOption o) { mSecurityOptions &= ~static_cast<int>(o); }

    SecurityLevel securityLevel() const { return mSecurityLevel; }
    void setSecurityLevel(SecurityLevel l) { mSecurityLevel = l; }

    OperationStatus operationStatus() const { return mOperationStatus; }
    // Status and text are set separately, so a caller reporting a failure has to update both to
    // keep them in step.
    void setOperationStatus(OperationStatus s) { mOperationStatus = s; }
    LvConvASCII operationStatusStr() const { return mOperationStatusStr; }
    void setOperationStatusStr(const LvConvASCII &s) { mOperationStatusStr = s; }

private:
    int32_t mStandards;
    int32_t mSecurityOptions;
    SecurityLevel mSecurityLevel;
    OperationStatus mOperationStatus;
    LvConvASCII mOperationStatusStr;
};

#endif
