#include "src/src/tls/tlskeyset.h"

namespace TLSAPI {

TLSKeySet& TLSKeySet::operator=(const TLSKeySet& other)
{
    if (this != &other) {
        secret = other.secret;
        key = other.key;
        iv = other.iv;
    }
    return *this;
}

TLSKeySet& TLSKeySet::operator=(TLSKeySet&& other) noexcept
{
    if (this != &other) {
        secret = std::move(other.secret);
        key = std::move(other.key);
        iv = std::move(other.iv);
    }
    return *this;
}

void TLSKeySet::buidIVForGcm()
{
    iv.clear();
    iv.insert(iv.end(), fixedIV.begin(), fixedIV.end());
    iv.insert(iv.end(), explicitIV.begin(), explicitIV.end());
}

}  // namespace TLSAPI
