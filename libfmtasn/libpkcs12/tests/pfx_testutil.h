// Helpers of the PKCS#12 file tests: keys and certificates made once by the
// openssl command line, DER in and out of the suite's objects, and the
// libcrypto views used to compare keys and certificates.
#ifndef PFX_TESTUTIL_H
#define PFX_TESTUTIL_H

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "suite_cli.h"
#include "MemFile.h"
#include "pfx.h"

namespace pfxt {

using suitetest::Bytes;

// A PKCS#8 / certificate pair on disk (PEM) with the DER of both.
struct KeyAndCert {
    std::string keyPem, certPem;
    Bytes pkcs8, certDer;
};

// A CA, a leaf with an RSA key signed by it, and a self-signed EC leaf.
struct Material {
    KeyAndCert ca, rsa, ec;
    bool ok = false;
};

inline bool makeMaterial(const suitetest::ScratchDir& dir, Material& m)
{
    using suitetest::run;
    const std::string conf = "-subj '/CN=pfx test CA/O=Suite' -days 3";
    m.ca.keyPem = dir.file("ca.key");
    m.ca.certPem = dir.file("ca.pem");
    m.rsa.keyPem = dir.file("rsa.key");
    m.rsa.certPem = dir.file("rsa.pem");
    m.ec.keyPem = dir.file("ec.key");
    m.ec.certPem = dir.file("ec.pem");
    if (!run(dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes " + conf +
                      " -keyout ca.key -out ca.pem") ||
        !run(dir, "openssl req -newkey rsa:2048 -nodes -subj '/CN=pfx rsa leaf' -keyout rsa.key -out rsa.csr") ||
        !run(dir, "openssl x509 -req -in rsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 -out rsa.pem") ||
        !run(dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -subj '/CN=pfx ec leaf' "
                  "-days 3 -keyout ec.key -out ec.pem"))
        return false;
    for (KeyAndCert* kc : {&m.ca, &m.rsa, &m.ec}) {
        const std::string base = kc->keyPem.substr(0, kc->keyPem.size() - 4);
        if (!run(dir, "openssl pkcs8 -topk8 -nocrypt -in '" + kc->keyPem + "' -outform DER -out '" + base +
                          ".p8'") ||
            !run(dir, "openssl x509 -in '" + kc->certPem + "' -outform DER -out '" + base + ".cer'"))
            return false;
        kc->pkcs8 = suitetest::readFile(base + ".p8");
        kc->certDer = suitetest::readFile(base + ".cer");
        if (kc->pkcs8.empty() || kc->certDer.empty())
            return false;
    }
    m.ok = true;
    return true;
}

template <class T>
long readDer(T& value, const Bytes& der)
{
    MemFile m(const_cast<char*>(reinterpret_cast<const char*>(der.data())), static_cast<long>(der.size()), 0, 0);
    return value.read(&m, static_cast<long>(der.size()), 0);
}

inline Bytes der(const ASNobject& value)
{
    MemFile m;
    if (value.write(&m) <= 0)
        return {};
    return Bytes(reinterpret_cast<const uint8_t*>(m.pBuf), reinterpret_cast<const uint8_t*>(m.pBuf) + m.len);
}

inline Bytes octets(const ASNoctstr& o)
{
    const long n = o.getContentsLength();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(o.getMemory());
    return n > 0 ? Bytes(p, p + n) : Bytes();
}

// The key without its attributes, as `openssl pkcs8 -topk8 -nocrypt` writes it.
inline Bytes bareKey(const PrivateKeyInfo& key)
{
    PrivateKeyInfo bare;
    bare.version = key.version;
    bare.privateKeyAlgorithm = key.privateKeyAlgorithm;
    bare.privateKey = key.privateKey;
    return der(bare);
}

// A key as libcrypto re-encodes it (PKCS#8 DER), so that two encodings of one
// key compare equal; empty when libcrypto cannot read it.
inline Bytes normalisedKey(const Bytes& pkcs8)
{
    const unsigned char* p = pkcs8.data();
    EVP_PKEY* k = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pkcs8.size()));
    if (k == nullptr)
        return {};
    PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(k);
    EVP_PKEY_free(k);
    if (p8 == nullptr)
        return {};
    unsigned char* out = nullptr;
    const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &out);
    PKCS8_PRIV_KEY_INFO_free(p8);
    Bytes r(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    return r;
}

// The private keys and certificates of a PEM file (as `openssl pkcs12 -nodes`
// writes it), keys as normalised PKCS#8 DER, certificates as DER, in file order.
inline void pemContents(const std::string& path, std::vector<Bytes>& keys, std::vector<Bytes>& certs)
{
    BIO* b = BIO_new_file(path.c_str(), "r");
    if (b == nullptr)
        return;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    while (PEM_read_bio(b, &name, &header, &data, &len) == 1) {
        const std::string n = name;
        Bytes d(data, data + len);
        if (n == "CERTIFICATE")
            certs.push_back(d);
        else if (n == "PRIVATE KEY")
            keys.push_back(normalisedKey(d));
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    BIO_free(b);
}

inline std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Recomputes the authSafe octets from the authenticated safe and a fresh MAC
// over them, as a writer would after changing the contents.
inline bool reseal(Pfx& pfx, const std::wstring& password, PfxMacConfig::HashAlgo hash = PfxMacConfig::Sha1)
{
    if (pfx.authenticatedSafe.writeToOctStr(&pfx.authSafe.content.inner) <= 0)
        return false;
    pfx.authSafe.contentPresent = 1;
    std::vector<char> salt(20, 'r');
    PfxMacHandler mac(PfxMacConfig(2048, 16, hash), password, salt);
    return pfx.computeMac(mac) == 1;
}

// The reading results with owned lists.
struct Read {
    TypedPointerList<PrivateKeyInfo> keys;
    TypedPointerList<SignedCertificate> certs;
    TypedPointerList<SafeBag> others;
    TypedPointerList<TypedPointerList<Attribute>> keyAttrs, certAttrs;
    int result = -99;

    void from(const Pfx& pfx, const std::wstring& password)
    {
        result = pfx.getContents(keys, certs, others, password, &keyAttrs, &certAttrs);
    }
};

}  // namespace pfxt

#endif
