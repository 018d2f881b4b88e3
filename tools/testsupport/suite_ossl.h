// Test helpers around libcrypto, the independent oracle of the tests: owning
// pointers for its objects, DER out of its i2d functions, keys and
// certificates loaded from DER or PEM, and PKCS#12 password-based encryption.
#ifndef TOOLS_TESTSUPPORT_SUITE_OSSL_H
#define TOOLS_TESTSUPPORT_SUITE_OSSL_H

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace suitetest {

struct PkeyDel {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDel>;

struct CtxDel {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxDel>;

struct X509Del {
    void operator()(X509* p) const { X509_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Del>;

// DER produced by a libcrypto i2d function; empty when it fails.
template <class B = std::vector<uint8_t>, class T, class F>
B i2dBytes(const T* value, F i2d)
{
    unsigned char* p = nullptr;
    const int n = i2d(const_cast<T*>(value), &p);
    B out;
    if (n > 0)
        out.assign(p, p + n);
    OPENSSL_free(p);
    return out;
}

// A certificate from a PEM file, or null.
inline X509* loadPemCert(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return nullptr;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return x;
}

// RC2 and the PKCS#12 schemes live in the legacy provider of OpenSSL 3;
// loaded for as long as the object lives.
struct LegacyProviders {
    LegacyProviders() : legacy(OSSL_PROVIDER_load(nullptr, "legacy")), deflt(OSSL_PROVIDER_load(nullptr, "default"))
    {
    }
    ~LegacyProviders()
    {
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        if (deflt)
            OSSL_PROVIDER_unload(deflt);
    }
    LegacyProviders(const LegacyProviders&) = delete;
    LegacyProviders& operator=(const LegacyProviders&) = delete;

    OSSL_PROVIDER* legacy;
    OSSL_PROVIDER* deflt;
};

// PKCS12_pbe_crypt over the DER of an AlgorithmIdentifier; false on failure.
inline bool pkcs12PbeCrypt(const std::vector<char>& algDer, const std::string& password, const std::vector<char>& in,
                           bool encrypt, std::vector<char>& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(algDer.data());
    X509_ALGOR* alg = d2i_X509_ALGOR(nullptr, &p, static_cast<long>(algDer.size()));
    if (alg == nullptr)
        return false;
    unsigned char* res = nullptr;
    int resLen = 0;
    unsigned char* r = PKCS12_pbe_crypt(alg, password.c_str(), static_cast<int>(password.size()),
                                        reinterpret_cast<const unsigned char*>(in.data()),
                                        static_cast<int>(in.size()), &res, &resLen, encrypt ? 1 : 0);
    X509_ALGOR_free(alg);
    if (r == nullptr)
        return false;
    out.assign(reinterpret_cast<char*>(res), reinterpret_cast<char*>(res) + resLen);
    OPENSSL_free(res);
    return true;
}

// The DER of an X509_ALGOR, which it frees; empty for null.
inline std::vector<char> algorDer(X509_ALGOR* alg)
{
    if (alg == nullptr)
        return {};
    std::vector<char> v = i2dBytes<std::vector<char>>(alg, i2d_X509_ALGOR);
    X509_ALGOR_free(alg);
    return v;
}

} // namespace suitetest

#endif
