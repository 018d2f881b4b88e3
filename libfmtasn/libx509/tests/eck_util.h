// Helpers of the elliptic-curve and subject-public-key tests: DER round trips,
// libcrypto curves and keys as independent oracles.
#ifndef LIBX509_TESTS_ECK_UTIL_H
#define LIBX509_TESTS_ECK_UTIL_H

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"
#include "suite_ossl.h"

namespace ecktest {

using suitetest::Bytes;
using suitetest::encode;
using suitetest::readAll;
using suitetest::unhex;

// Every instance is seeded with the same 32 fixed octets, so a test needs no entropy from the
// system.
class TestRbg : public LvRbgHashIso18031 {
public:
    TestRbg()
    {
        static const LvOctet seed[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6,
                                         7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
        init(seed, sizeof seed);
    }
};

using suitetest::Pkey;
using suitetest::PkeyDel;

// Explicit ECParameters of a libcrypto curve (uncompressed base point).
inline Bytes explicitParams(int nid)
{
    EC_GROUP* g = EC_GROUP_new_by_curve_name(nid);
    if (g == nullptr)
        return {};
    // With this flag the encoding spells out field, coefficients, base point and order; a
    // named-curve group would be written as its OID alone.
    EC_GROUP_set_asn1_flag(g, OPENSSL_EC_EXPLICIT_CURVE);
    EC_GROUP_set_point_conversion_form(g, POINT_CONVERSION_UNCOMPRESSED);
    unsigned char* out = nullptr;
    int n = i2d_ECPKParameters(g, &out);
    Bytes r;
    if (n > 0)
        r.assign(out, out + n);
    OPENSSL_free(out);
    EC_GROUP_free(g);
    return r;
}

// A new EC key on a named curve; explicit asks for explicit parameters in its encodings.
inline Pkey genEcKey(const char* curve, bool explicitParams)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* k = nullptr;
    if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0) {
        OSSL_PARAM ps[3];
        // Size 0 makes OpenSSL measure the string itself. The parameters only point at the
        // strings, which have to live until EVP_PKEY_CTX_set_params returns.
        ps[0] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curve), 0);
        ps[1] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_EC_ENCODING,
                                                 const_cast<char*>(explicitParams ? "explicit" : "named_curve"), 0);
        ps[2] = OSSL_PARAM_construct_end();
        if (EVP_PKEY_CTX_set_params(ctx, ps) > 0)
            EVP_PKEY_generate(ctx, &k);
    }
    EVP_PKEY_CTX_free(ctx);
    // k is still null if a step before the generation failed, so the caller gets an empty Pkey and
    // has to test for it.
    return Pkey(k);
}

inline Bytes spkiOf(EVP_PKEY* k) { return suitetest::i2dBytes(k, i2d_PUBKEY); }

// The type-specific private key encoding (RFC 5915 for EC keys).
inline Bytes privateDer(EVP_PKEY* k) { return suitetest::i2dBytes(k, i2d_PrivateKey); }

inline Pkey pkeyFromSpki(const Bytes& der)
{
    // d2i_PUBKEY advances the pointer it is handed, so it gets a separate one. A failed parse
    // yields an empty Pkey.
    const unsigned char* p = der.data();
    return Pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
}

inline bool osslVerifyDigest(EVP_PKEY* k, const Bytes& digest, const Bytes& sig)
{
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    // EVP_PKEY_verify returns 1 for a match, 0 for a mismatch and possibly a negative value on
    // errors, so a plain truth test would not do.
    bool ok = c != nullptr && EVP_PKEY_verify_init(c) > 0 &&
              EVP_PKEY_verify(c, sig.data(), sig.size(), digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(c);
    return ok;
}

inline Bytes osslSignDigest(EVP_PKEY* k, const Bytes& digest)
{
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    Bytes sig;
    size_t n = 0;
    // The call with a null buffer gives only the maximum size. The DER signature from the second
    // call can be shorter, so sig is cut to the n it returns; a failure at either call gives an
    // empty vector.
    if (c != nullptr && EVP_PKEY_sign_init(c) > 0 && EVP_PKEY_sign(c, nullptr, &n, digest.data(), digest.size()) > 0) {
        sig.resize(n);
        if (EVP_PKEY_sign(c, sig.data(), &n, digest.data(), digest.size()) > 0)
            sig.resize(n);
        else
            sig.clear();
    }
    EVP_PKEY_CTX_free(c);
    return sig;
}

}  // namespace ecktest

#endif
