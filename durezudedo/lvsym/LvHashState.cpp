#include "LvHashState.h"

#include "LvException.h"
#include "LvHashFactory.h"

namespace {

template <class T>
void assignAs(LvDhf &dst, const LvDhf &src) {
    static_cast<T &>(dst) = static_cast<const T &>(src);
}

}  // namespace

void lvHashAssignState(LvDhf &dst, const LvDhf &src) {
    if (dst.getHashAlgo() != src.getHashAlgo())
        LV_THROW(LvInternalErrorException, "Różne funkcje skrótu.", "lvHashAssignState");
    switch (src.getHashAlgo()) {
        case LV_HASH_DHF_ALGO_SHA1: assignAs<LvSha1>(dst, src); return;
        case LV_HASH_DHF_ALGO_SHA224: assignAs<LvSha224>(dst, src); return;
        case LV_HASH_DHF_ALGO_SHA256: assignAs<LvSha256>(dst, src); return;
        case LV_HASH_DHF_ALGO_SHA384: assignAs<LvSha384>(dst, src); return;
        case LV_HASH_DHF_ALGO_SHA512: assignAs<LvSha512>(dst, src); return;
        case LV_HASH_DHF_ALGO_RIPEMD128: assignAs<LvRipemd128>(dst, src); return;
        case LV_HASH_DHF_ALGO_RIPEMD160: assignAs<LvRipemd160>(dst, src); return;
        case LV_HASH_DHF_ALGO_MD5: assignAs<LvMd5>(dst, src); return;
        case LV_HASH_DHF_ALGO_GHASH128: assignAs<LvGhash128>(dst, src); return;
        default: break;
    }
    LV_THROW(LvInternalErrorException, "Nieznana funkcja skrótu.", "lvHashAssignState");
}

LvDhf *lvDhfCopy(const LvDhf &src) {
    LvHash *h = src.copyObject();
    LvDhf *d = dynamic_cast<LvDhf *>(h);
    if (!d) {
        delete h;
        LV_THROW(LvInternalErrorException, "Nieznana funkcja skrótu.", "lvDhfCopy");
    }
    return d;
}
