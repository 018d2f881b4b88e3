#include "src/src/tls/tlsaescbc.h"

#include <stdexcept>

namespace TLSAPI {

static unsigned checkedAesKeyBits(unsigned keyBits, const char* text)
{
    if (keyBits != 128 && keyBits != 256)
        throw std::invalid_argument(text);
    return keyBits;
}

TLSAesCbc::TLSAesCbc(unsigned bits) : keyBits(checkedAesKeyBits(bits, "TLSAesCbc invalid key length"))
{
    tlsSymmetricSetup(cbc, LV_BC_ALGO_AES);
    mode = &cbc;
}

}  // namespace TLSAPI
