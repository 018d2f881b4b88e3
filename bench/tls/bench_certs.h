#pragma once
// Certificates for the TLS benchmarks' peers, made with libcrypto.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <initializer_list>
#include <string>
#include <vector>

// A version-3 certificate for `key`, valid from an hour ago for 30 days, signed
// by `issuerKey` under `issuer` (self-signed when null), with extensions given
// as "name=value" in OpenSSL's configuration syntax.
inline X509* makeCertificate(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey,
                      std::initializer_list<const char*> extensions)
{
    X509* crt = X509_new();
    X509_set_version(crt, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(crt), serial);
    X509_gmtime_adj(X509_getm_notBefore(crt), -3600);
    X509_gmtime_adj(X509_getm_notAfter(crt), 86400L * 30);
    X509_set_pubkey(crt, key);
    X509_NAME* name = X509_get_subject_name(crt);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(crt, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer ? issuer : crt, crt, nullptr, nullptr, 0);
    for (const char* ext : extensions) {
        const std::string e(ext);
        const auto eq = e.find('=');
        X509_EXTENSION* x = X509V3_EXT_nconf(nullptr, &v3, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str());
        if (x) {
            X509_add_ext(crt, x, -1);
            X509_EXTENSION_free(x);
        }
    }
    X509_sign(crt, issuerKey ? issuerKey : key, EVP_sha256());
    return crt;
}

// The DER encoding of a certificate.
inline std::vector<unsigned char> derOf(X509* crt)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(crt, &p);
    std::vector<unsigned char> out(p, p + n);
    OPENSSL_free(p);
    return out;
}

// A root (ECDSA P-256) and an RSA-2048 server identity for localhost under it,
// made once per process; keyDer is PKCS#8.
struct LocalhostIdentity {
    EVP_PKEY* rootKey = nullptr;
    X509* root = nullptr;
    EVP_PKEY* key = nullptr;
    X509* crt = nullptr;
    std::vector<unsigned char> rootDer, crtDer, keyDer;
};

inline const LocalhostIdentity& localhostIdentity()
{
    static LocalhostIdentity id = [] {
        LocalhostIdentity r;
        r.rootKey = EVP_EC_gen("P-256");
        r.root = makeCertificate(r.rootKey, "Bench Root", 1, nullptr, nullptr,
                                 {"basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign",
                                  "subjectKeyIdentifier=hash"});
        r.key = EVP_RSA_gen(2048);
        r.crt = makeCertificate(r.key, "localhost", 11, r.root, r.rootKey,
                                {"subjectAltName=DNS:localhost", "basicConstraints=CA:FALSE",
                                 "keyUsage=critical,digitalSignature,keyEncipherment", "extendedKeyUsage=serverAuth",
                                 "authorityKeyIdentifier=keyid"});
        r.rootDer = derOf(r.root);
        r.crtDer = derOf(r.crt);
        PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(r.key);
        unsigned char* q = nullptr;
        const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &q);
        r.keyDer.assign(q, q + n);
        OPENSSL_free(q);
        PKCS8_PRIV_KEY_INFO_free(p8);
        return r;
    }();
    return id;
}
