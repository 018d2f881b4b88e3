#define ASN_UNIT "libpkcs15/asnpkcs15dhpublickeychoice"
#include "asnpkcs15dhpublickeychoice.h"

#include <new>

bool ASNPkcs15IntegerPublicKeyChoice::build(const ASNinteger& value)
{
    raw = value;
    setChosen(&raw);
    return true;
}

bool ASNPkcs15IntegerPublicKeyChoice::build(const unsigned char* value, unsigned long length)
{
    raw.clean();
    if (raw.buildNonNegative(value, value != nullptr ? length : 0) != 1)
        throw std::bad_alloc();
    setChosen(&raw);
    return true;
}

ASNPkcs15DHPublicKeyChoice::ASNPkcs15DHPublicKeyChoice(unsigned char tag) : ASNPkcs15IntegerPublicKeyChoice(tag) {}

ASNPkcs15DHPublicKeyChoice::~ASNPkcs15DHPublicKeyChoice() = default;

const ASNinteger* ASNPkcs15DHPublicKeyChoice::getKey() const
{
    if (getChosen() == &raw)
        return &raw;
    if (getChosen() != &spki)
        return nullptr;
    raw.clean();
    bool ok = false;
    switch (spki.getKeyAlgo()) {
    case SubPubKeyInfo::KEY_ALGO_DH_PKCS3: ok = spki.getPkcs3DH(raw, nullptr); break;
    case SubPubKeyInfo::KEY_ALGO_DH_X942: ok = spki.getX942DH(raw, nullptr); break;
    default: break;
    }
    return ok ? &raw : nullptr;
}

ASNPkcs15DSAPublicKeyChoice::ASNPkcs15DSAPublicKeyChoice(unsigned char tag) : ASNPkcs15IntegerPublicKeyChoice(tag) {}

ASNPkcs15DSAPublicKeyChoice::~ASNPkcs15DSAPublicKeyChoice() = default;

const ASNinteger* ASNPkcs15DSAPublicKeyChoice::getKey() const
{
    if (getChosen() == &raw)
        return &raw;
    if (getChosen() == &spki && spki.isDsaKey())
        return &spki.dsaKey;
    return nullptr;
}
