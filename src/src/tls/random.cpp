#include "src/src/tls/random.h"

#include <cstring>
#include <stdexcept>

#include "src/api/core/errtextapi_int.h"
#include "src/api/core/rbgapi.h"

namespace TLSAPI {

int Random::generate(std::string& error) {
    const int r = mrvRbgFillInt(ctx, reinterpret_cast<char*>(bytes), SIZE);
    if (r <= 10) return 0;
    if (r == 31) {
        error = std::string("Random::generate. mrvRbgFill error: EMRV_SEED_NOT_PRES: ") + mrvcodes::errorText(ctx, 31);
        return 1;
    }
    if (r == 39)
        error = std::string("Random::generate. mrvRbgFill error: EMRV_VRT: ") + mrvcodes::errorText(ctx, 39);
    else
        error = std::string("Random::generate. mrvRbgFill error: ") + mrvcodes::errorText(ctx, r);
    return 2;
}

void Random::write(unsigned char* out, std::size_t len) const {
    if (len != SIZE) throw std::range_error("Random::write: invalid buffer length");
    std::memcpy(out, bytes, SIZE);
}

}  // namespace TLSAPI
