#include "src/src/tls/premastersecret.h"

#include "ZirizException.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/rbgapi.h"

namespace TLSAPI {

PreMasterSecret::~PreMasterSecret() { ZeroizeMemory(random, RANDOM_SIZE); }

bool PreMasterSecret::generate(std::string& error) {
    const int r = mrvRbgFillInt(ctx, reinterpret_cast<char*>(random), RANDOM_SIZE);
    if (r <= 10) return true;
    if (r == 39)
        error = std::string("PreMasterSecret::generate. mrvRbgFill error: EMRV_VRT: ") + mrvcodes::errorText(ctx, r);
    else
        error = std::string("PreMasterSecret::generate. mrvRbgFill error: ") + mrvcodes::errorText(ctx, r);
    return false;
}

}  // namespace TLSAPI
