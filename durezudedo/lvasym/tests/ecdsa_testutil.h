// Helpers of the ECDSA, ECDH and standard-curve tests: curve names of the CAVP
// files, public keys from coordinates, digests and libcrypto conversions.
#ifndef LVASYM_ECDSA_TESTUTIL_H
#define LVASYM_ECDSA_TESTUTIL_H

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>

#include "LvException.h"
#include "LvHashFactory.h"
#include "dl_testutil.h"
#include "lvgeneraldsa.h"
#include "lvstandarizedecckeydomains.h"

namespace ectest {

using dltest::Bytes;

// One row of the curve table. The pointers refer to string literals and to the library's global
// domains, so nothing here is owned or freed.
struct NamedCurve {
    const char* cavp;     // name in the CAVP files, e.g. "P-256"
    const char* openssl;  // short name of libcrypto
    const LvGeneralDsaKeyDomain* domain;
};

// Returns the static table and stores its length in count. The cavp names must stay unique, since
// findCurve() stops at the first match.
inline const NamedCurve* curves(size_t& count) {
    static const NamedCurve table[] = {
        {"P-192", "prime192v1", &LV_ECC_KEY_DOMAIN_FIPS186_P192},
        {"P-224", "secp224r1", &LV_ECC_KEY_DOMAIN_FIPS186_P224},
        {"P-256", "prime256v1", &LV_ECC_KEY_DOMAIN_FIPS186_P256},
        {"P-384", "secp384r1", &LV_ECC_KEY_DOMAIN_FIPS186_P384},
        {"P-521", "secp521r1", &LV_ECC_KEY_DOMAIN_FIPS186_P521},
        {"K-163", "sect163k1", &LV_ECC_KEY_DOMAIN_FIPS186_K163},
        {"B-163", "sect163r2", &LV_ECC_KEY_DOMAIN_FIPS186_B163},
        {"K-233", "sect233k1", &LV_ECC_KEY_DOMAIN_FIPS186_K233},
        {"B-233", "sect233r1", &LV_ECC_KEY_DOMAIN_FIPS186_B233},
        {"K-283", "sect283k1", &LV_ECC_KEY_DOMAIN_FIPS186_K283},
        {"B-283", "sect283r1", &LV_ECC_KEY_DOMAIN_FIPS186_B283},
        {"K-409", "sect409k1", &LV_ECC_KEY_DOMAIN_FIPS186_K409},
        {"B-409", "sect409r1", &LV_ECC_KEY_DOMAIN_FIPS186_B409},
        {"K-571", "sect571k1", &LV_ECC_KEY_DOMAIN_FIPS186_K571},
        {"B-571", "sect571r1", &LV_ECC_KEY_DOMAIN_FIPS186_B571},
        {"secp256k1", "secp256k1", &LV_ECC_KEY_DOMAIN_SECP256_K1},
        {"brainpoolP256r1", "brainpoolP256r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1},
        {"brainpoolP384r1", "brainpoolP384r1", &LV_ECC_KEY_DOMAIN_BRAINPOOL_P384R1},
    };
    count = sizeof table / sizeof table[0];
    return table;
}

// Looks the name up in the cavp column only, so "P-256" is found and "prime256v1" is not. Returns
// null for unknown names.
inline const NamedCurve* findCurve(const std::string& name) {
    size_t n;
    const NamedCurve* t = curves(n);
    for (size_t i = 0; i < n; ++i)
        if (name == t[i].cavp) return &t[i];
    return nullptr;
}

// Accepts the spelling with and without the hyphen. An unknown name gives 0, which callers have to
// test before creating a hash from it.
inline LvHashAlgo hashByName(const std::string& s) {
    if (s == "SHA-1" || s == "SHA1") return LV_HASH_DHF_ALGO_SHA1;
    if (s == "SHA-224" || s == "SHA224") return LV_HASH_DHF_ALGO_SHA224;
    if (s == "SHA-256" || s == "SHA256") return LV_HASH_DHF_ALGO_SHA256;
    if (s == "SHA-384" || s == "SHA384") return LV_HASH_DHF_ALGO_SHA384;
    if (s == "SHA-512" || s == "SHA512") return LV_HASH_DHF_ALGO_SHA512;
    return (LvHashAlgo)0;
}

// Hashes msg in one step; an empty message goes straight from init() to finish(). getHashPtr()
// points into the hash object, so the octets are copied out before h is destroyed.
inline Bytes digest(LvHashAlgo algo, const Bytes& msg) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    h->init();
    if (!msg.empty()) h->step(msg.data(), (unsigned)msg.size());
    h->finish();
    return Bytes(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
}

// Octets of one coordinate of the domain's points.
inline unsigned fieldOctets(const LvGeneralDsaKeyDomain* d) {
    // Relies on the encoding being 04 ‖ x ‖ y: for P-256 (65 − 1) / 2 = 32, for P-521 (133 − 1) /
    // 2 = 66.
    return (d->getGroup()->getOctetStringEncodingLen(d->getGen()) - 1) / 2;
}

// Brings a big-endian number to n octets: 00 01 02 becomes 01 02 for n = 2, and 05 becomes 00 05.
// Only zeros are dropped, so a number that needs more than n octets comes back longer than n.
inline Bytes pad(const Bytes& b, size_t n) {
    size_t i = 0;
    while (b.size() - i > n && b[i] == 0) ++i;
    Bytes v(b.begin() + i, b.end());
    if (v.size() < n) v.insert(v.begin(), n - v.size(), 0);
    return v;
}

// Both coordinates are padded to the field's length because a reader finds y by position alone.
inline Bytes uncompressed(const LvGeneralDsaKeyDomain* d, const Bytes& x, const Bytes& y) {
    const unsigned f = fieldOctets(d);
    Bytes p{0x04};
    const Bytes px = pad(x, f), py = pad(y, f);
    p.insert(p.end(), px.begin(), px.end());
    p.insert(p.end(), py.begin(), py.end());
    return p;
}

// A libcrypto key over the named curve from our encoding of Q (and d when given).
inline EVP_PKEY* toEvp(const char* curve, const Bytes& q, const Bytes& d = Bytes()) {
    EC_KEY* k = EC_KEY_new_by_curve_name(OBJ_sn2nid(curve));
    EC_POINT* pt = EC_POINT_new(EC_KEY_get0_group(k));
    EC_POINT_oct2point(EC_KEY_get0_group(k), pt, q.data(), q.size(), nullptr);
    // The key takes a copy of the point, and below of the private number, so both originals are
    // freed here.
    EC_KEY_set_public_key(k, pt);
    EC_POINT_free(pt);
    // Without d the result is a key that can only verify.
    if (!d.empty()) {
        BIGNUM* bn = BN_bin2bn(d.data(), (int)d.size(), nullptr);
        EC_KEY_set_private_key(k, bn);
        BN_free(bn);
    }
    EVP_PKEY* p = EVP_PKEY_new();
    // Ownership of k passes to p, so k is not freed here; the caller releases both with
    // EVP_PKEY_free().
    EVP_PKEY_assign_EC_KEY(p, k);
    return p;
}

}  // namespace ectest

#endif
