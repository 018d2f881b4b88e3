// An RSA key libcrypto made, loaded into our private key (CRT form,
// optimised), so that both sides of a pair work with the same key.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "lvasym.h"

namespace benchrsa {

inline std::vector<uint8_t> bnParam(EVP_PKEY* pk, const char* name) {
    BIGNUM* b = nullptr;
    EVP_PKEY_get_bn_param(pk, name, &b);
    std::vector<uint8_t> o(BN_num_bytes(b));
    BN_bn2bin(b, o.data());
    BN_clear_free(b);
    return o;
}

inline void loadPrivate(EVP_PKEY* evp, LvRsaPrivateKey& priv) {
    const auto n = bnParam(evp, OSSL_PKEY_PARAM_RSA_N), e = bnParam(evp, OSSL_PKEY_PARAM_RSA_E);
    const auto d = bnParam(evp, OSSL_PKEY_PARAM_RSA_D), p = bnParam(evp, OSSL_PKEY_PARAM_RSA_FACTOR1);
    const auto q = bnParam(evp, OSSL_PKEY_PARAM_RSA_FACTOR2);
    const auto qi = bnParam(evp, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    priv.setN(n.data(), (unsigned)n.size());
    priv.setE(e.data(), (unsigned)e.size());
    priv.setD(d.data(), (unsigned)d.size());
    priv.setP(p.data(), (unsigned)p.size());
    priv.setQ(q.data(), (unsigned)q.size());
    priv.setIQMP(qi.data(), (unsigned)qi.size());
    priv.optimize();
}

}  // namespace benchrsa
