// Test helpers for the signing paths of the ASN.1 libraries: a random bit
// generator with a fixed seed, private keys loaded by libcrypto, and the key
// interfaces (IRSAPrivateKey, IECDSAPrivateKey) implemented over libcrypto
// keys, the way a caller's token would sign.
#ifndef TOOLS_TESTSUPPORT_SUITE_KEYIFACE_H
#define TOOLS_TESTSUPPORT_SUITE_KEYIFACE_H

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "keyiface.h"
#include "suite_cli.h"

namespace suitetest {

// A hash DRBG seeded with the given 32 octets, so that runs repeat.
template <LvOctet... Seed>
class SeededRbg : public LvRbgHashIso18031 {
public:
    SeededRbg()
    {
        static const LvOctet seed[] = {Seed...};
        init(seed, sizeof seed);
    }
};

// The libcrypto digest of one of our hash algorithms (SHA-1, SHA-224 to
// SHA-512), or null.
inline const EVP_MD* mdOf(LvHashAlgo h)
{
    switch (h) {
    case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
    case LV_HASH_DHF_ALGO_SHA224: return EVP_sha224();
    case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
    case LV_HASH_DHF_ALGO_SHA384: return EVP_sha384();
    case LV_HASH_DHF_ALGO_SHA512: return EVP_sha512();
    default: return nullptr;
    }
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A private key of any kind from its DER (PKCS#8 or the key's own structure);
// null when libcrypto does not read it.
inline PkeyPtr loadKeyDer(const Bytes& der)
{
    const unsigned char* p = der.data();
    return PkeyPtr(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

// The same from a DER file.
inline PkeyPtr loadKeyFile(const std::string& path) { return loadKeyDer(readFile(path)); }

// Signs a digest with libcrypto; the configuration callback sets the padding.
// Throws std::runtime_error when libcrypto fails.
template <class Config>
std::vector<char> evpSign(EVP_PKEY* key, LvHashAlgo hash, const std::vector<char>& digest, Config config)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(hash)) != 1 ||
        !config(ctx.get()))
        throw std::runtime_error("libcrypto signing set-up failed");
    size_t n = 0;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(digest.data());
    if (EVP_PKEY_sign(ctx.get(), nullptr, &n, d, digest.size()) != 1)
        throw std::runtime_error("libcrypto signing failed");
    std::vector<char> sig(n);
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n, d, digest.size()) != 1)
        throw std::runtime_error("libcrypto signing failed");
    sig.resize(n);
    return sig;
}

// The RSA key interface over a libcrypto key the caller keeps alive.
class OpensslRsaKey : public IRSAPrivateKey {
public:
    explicit OpensslRsaKey(EVP_PKEY* k) : key(k) {}
    std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        return evpSign(key, hash, digest,
                       [](EVP_PKEY_CTX* c) { return EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) == 1; });
    }
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo,
                              unsigned long saltLength) const override
    {
        return evpSign(key, hash, digest, [&](EVP_PKEY_CTX* c) {
            return EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING) == 1 &&
                   EVP_PKEY_CTX_set_rsa_mgf1_md(c, mdOf(hash)) == 1 &&
                   EVP_PKEY_CTX_set_rsa_pss_saltlen(c, static_cast<int>(saltLength)) == 1;
        });
    }
    long getKeyLength() const override { return EVP_PKEY_get_bits(key); }
    std::vector<char> decrypt(const unsigned char*, int) const override { return std::vector<char>(); }

private:
    EVP_PKEY* key;
};

// The ECDSA key interface over a libcrypto key the caller keeps alive.
class OpensslEcKey : public IECDSAPrivateKey {
public:
    explicit OpensslEcKey(EVP_PKEY* k) : key(k) {}
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        return evpSign(key, hash, digest, [](EVP_PKEY_CTX*) { return true; });
    }
    ECPrivateKey* getKey() const override { return nullptr; }

private:
    EVP_PKEY* key;
};

} // namespace suitetest

#endif
