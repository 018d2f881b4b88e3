// What the card-side key tests through pcscd share: the components of a
// new RSA key of libcrypto, for key files and imports.
#ifndef LIBPKCS15_TESTS_PCSCD_RSA_COMPONENTS_H
#define LIBPKCS15_TESTS_PCSCD_RSA_COMPONENTS_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

namespace pcscdkeys {

// The components of a new RSA key of libcrypto: n, e, d, p, q, dP, dQ, qInv.
inline std::vector<std::vector<unsigned char>> rsaComponents(unsigned int bits)
{
    std::vector<std::vector<unsigned char>> out;
    EVP_PKEY* key = EVP_RSA_gen(bits);
    if (key == nullptr)
        return out;
    for (const char* name : {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                             OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
                             OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
            break;
        std::vector<unsigned char> v(static_cast<std::size_t>(BN_num_bytes(bn)));
        BN_bn2bin(bn, v.data());
        BN_clear_free(bn);
        out.push_back(v);
    }
    EVP_PKEY_free(key);
    if (out.size() != 8)
        out.clear();
    return out;
}

}  // namespace pcscdkeys

#endif
