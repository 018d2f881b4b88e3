// Key, domain and scheme bases: sizes, readiness and validity.
#include "lvasymbase.h"

LvAsym::LvAsym() : LvCryptoMech(0, 0, LvCryptoMech::LV_SECURITY_LEVEL_NONE) {}
LvAsym::~LvAsym() {}

LvAsymKey::~LvAsymKey() {}
unsigned int LvAsymKey::getKeyOctets() const { return (getKeyBits() + 7) / 8; }

LvPrivateKey::~LvPrivateKey() {}
bool LvPrivateKey::isReadyToEncrypt() const { return isReadyToPublic(); }
bool LvPrivateKey::isReadyToDecrypt() const { return isReadyToPrivate(); }
bool LvPrivateKey::isReadyToVerify() const { return isReadyToPublic(); }
bool LvPrivateKey::isReadyToSign() const { return isReadyToPrivate(); }
void LvPrivateKey::optimize() {}
unsigned int LvPrivateKey::getPublicKeyOctets() const { return (getPublicKeyBits() + 7) / 8; }

LvPublicKey::~LvPublicKey() {}

LvAsymKeyDomain::LvAsymKeyDomain() : valid(LV_UNCHECKED) {}
LvAsymKeyDomain::~LvAsymKeyDomain() {}
LvValid LvAsymKeyDomain::isValid() const { return valid; }
int LvAsymKeyDomain::getKeyDomainType() const { return 0; }

LvAsymScheme::~LvAsymScheme() {}
unsigned int LvAsymScheme::getKeyOctets(LvAsymKeyType type) const { return (getKeyBits(type) + 7) / 8; }
