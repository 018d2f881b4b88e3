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
#include "suite_asn.h"
#include "suite_ossl.h"

namespace p12t {

// RC2 and the PKCS#12 schemes live in the legacy provider of OpenSSL 3.
using Providers = suitetest::LegacyProviders;

inline std::vector<char> bytesOf(const ASNoctstr& o) { return suitetest::octets<std::vector<char>>(o); }

// PKCS12_pbe_crypt over the DER of an AlgorithmIdentifier; false on failure.
inline bool opensslPbe(const std::vector<char>& algDer, const std::string& password, const std::vector<char>& in,
                       bool encrypt, std::vector<char>& out)
{
    return suitetest::pkcs12PbeCrypt(algDer, password, in, encrypt, out);
}

using suitetest::algorDer;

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
