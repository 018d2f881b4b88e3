/*
 * Starts each mechanism with status OK and an empty status text; the base requirements check
 * accepts any policy.
 */
#include "LvCryptoMech.h"

LvCryptoMech::LvCryptoMech(int standards, int securityOptions, SecurityLevel level)
    : mStandards(standards),
      mSecurityOptions(securityOptions),
      mSecurityLevel(level),
      mOperationStatus(LV_OPERATION_STATUS_OK),
      mOperationStatusStr("") {}

LvCryptoMech::~LvCryptoMech() {}

bool LvCryptoMech::checkRquirements() const { return true; }
