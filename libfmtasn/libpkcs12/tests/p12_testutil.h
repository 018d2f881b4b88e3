// Helpers of the PKCS#12 tests: files made by `openssl pkcs12 -export` taken
// apart into MacData, the authSafe octets and its content infos; libcrypto's
// PKCS12_pbe_crypt as the cross-check of every scheme.
#ifndef P12_TESTUTIL_H
#define P12_TESTUTIL_H

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "asnany.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "continfo/continfo.h"
#include "encdata.h"
#include "p12mac.h"

namespace p12t {

// RC2 and the PKCS#12 schemes live in the legacy provider of OpenSSL 3.
struct Providers {
    Providers() : legacy(OSSL_PROVIDER_load(nullptr, "legacy")), deflt(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~Providers()
    {
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        if (deflt)
            OSSL_PROVIDER_unload(deflt);
    }
    OSSL_PROVIDER* legacy;
    OSSL_PROVIDER* deflt;
};

inline std::vector<char> bytesOf(const ASNoctstr& o)
{
    const long n = o.getContentsLength();
    return n > 0 ? std::vector<char>(o.getMemory(), o.getMemory() + n) : std::vector<char>();
}

// PKCS12_pbe_crypt over the DER of an AlgorithmIdentifier; false on failure.
inline bool opensslPbe(const std::vector<char>& algDer, const std::string& password, const std::vector<char>& in,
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

inline std::vector<char> algorDer(X509_ALGOR* alg)
{
    if (alg == nullptr)
        return {};
    unsigned char* der = nullptr;
    int n = i2d_X509_ALGOR(alg, &der);
    X509_ALGOR_free(alg);
    std::vector<char> v(reinterpret_cast<char*>(der), reinterpret_cast<char*>(der) + (n > 0 ? n : 0));
    OPENSSL_free(der);
    return v;
}

// PFX ::= SEQUENCE { version, authSafe ContentInfo(data), macData OPTIONAL },
// read with the suite's own parts.
class Pfx : public ASNsequenceF {
public:
    Pfx() : ASNsequenceF(0), version(0), macPresent(false) {}
    long read_contents(GenericFile* f, long len) override
    {
        long used = version.read(f, len, 0);
        if (used <= 0)
            return used;
        long r = authSafe.read(f, len - used, 0);
        if (r <= 0)
            return r;
        used += r;
        if (used == len)
            return 1;
        r = macData.read(f, len - used, 0);
        if (r <= 0)
            return r;
        macPresent = true;
        return used + r == len ? 1 : EASN_NOMATCH;
    }
    long write_contents(GenericFile*) const override { return EASN_FILE; }
    long lenOfBody() const override { return 0; }

    ASNinteger version;
    ContentInfo<ASNoctstr> authSafe;
    MacData macData;
    bool macPresent;
};

// A file made by `openssl pkcs12 -export` over a fresh EC key and certificate.
struct ExportedFile {
    std::vector<char> der;
    Pfx pfx;
    // The content infos of the authSafe, held raw.
    ASNsequenceList<ContentInfo<ASNany>> safes;
    bool ok = false;
};

inline void exportFile(const std::string& options, const std::string& password, ExportedFile& out)
{
    asnc::TempDir dir;
    const std::string k = dir.file("k.pem"), c = dir.file("c.pem"), p = dir.file("f.p12");
    if (!asnc::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=p12test -days 2 "
                   "-keyout " + k + " -out " + c) ||
        !asnc::run("openssl pkcs12 -export -in " + c + " -inkey " + k + " -name 'friendly name' -passout pass:" +
                   password + " " + options + " -out " + p))
        return;
    out.der = asnc::readFile(p);
    if (asnc::readFrom(out.pfx, out.der) <= 0)
        return;
    std::vector<char> safes = bytesOf(out.pfx.authSafe.content.inner);
    out.ok = asnc::readFrom(out.safes, safes) > 0;
}

}  // namespace p12t

#endif
