// Helpers of the signed-data tests: signed messages made once per test run by
// the openssl command (keys, a small CA, attached, detached and streamed
// signatures with RSA, RSA-PSS and EC signers), libcrypto as the oracle of
// what a message holds, a plain walker of DER elements, and feeding a
// streamed reader in chunks of varying size.
#ifndef CMS_SD_UTIL_H
#define CMS_SD_UTIL_H

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "MemFile.h"
#include "asnbase.h"
#include "cms_der_util.h"

namespace cmssd {

using Bytes = std::vector<char>;

inline Bytes slice(const Bytes& b, std::size_t off, std::size_t n)
{
    return Bytes(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off + n));
}

// DER walking and chunked streaming.
using cmsder::children;
using cmsder::streamChunks;
using cmsder::Tlv;
using cmsder::tlvAt;

// The SignedData SEQUENCE inside a DER ContentInfo.
inline Bytes signedDataOf(const Bytes& contentInfo)
{
    Tlv ci = tlvAt(contentInfo, 0);
    std::vector<Tlv> parts = children(contentInfo, ci);
    Tlv expl = parts.at(1);
    Tlv sd = tlvAt(contentInfo, expl.off + expl.header);
    return slice(contentInfo, sd.off, sd.header + sd.length);
}

// The DER of every SignerInfo of a DER ContentInfo, in message order.
inline std::vector<Bytes> signerInfosOf(const Bytes& contentInfo)
{
    Bytes sd = signedDataOf(contentInfo);
    std::vector<Tlv> parts = children(sd, tlvAt(sd, 0));
    std::vector<Bytes> out;
    for (const Tlv& t : children(sd, parts.back()))
        out.push_back(slice(sd, t.off, t.header + t.length));
    return out;
}

// Chunk-size tables: fixed small sizes and a seeded random mix.
inline std::vector<std::vector<std::size_t>> chunkTables(unsigned seed)
{
    std::vector<std::vector<std::size_t>> t = {{1}, {2}, {3, 1, 7}, {64}, {4096}};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> small(1, 40), large(1, 3000);
    std::vector<std::size_t> mix;
    for (int i = 0; i < 200; ++i)
        mix.push_back(static_cast<std::size_t>(i % 3 == 0 ? large(rng) : small(rng)));
    t.push_back(mix);
    return t;
}

// ---------------------------------------------------------------------------
// Fixtures made by the openssl command, once per test run.

struct Fixtures {
    asnc::TempDir dir;
    bool ok = false;
    std::string content;
    std::map<std::string, Bytes> msg;

    std::string f(const std::string& n) const { return dir.file(n); }
};

inline bool makeFixtures(Fixtures& fx)
{
    using asnc::run;
    const std::string d = fx.dir.path;
    auto F = [&](const std::string& n) { return fx.f(n); };
    asnc::writeFile(F("ext.cnf"),
                    "[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
                    "subjectKeyIdentifier=hash\n"
                    "[ee]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nsubjectKeyIdentifier=hash\n"
                    "authorityKeyIdentifier=keyid\n");
    asnc::writeFile(F("ca.cnf"),
                    "[ca]\ndefault_ca=d\n[d]\ndatabase=" + d + "/index.txt\ncrlnumber=" + d +
                        "/crlnumber\ndefault_md=sha256\ndefault_crl_days=30\n");
    asnc::writeFile(F("index.txt"), "");
    asnc::writeFile(F("crlnumber"), "01\n");
    if (!run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + F("ca.key") + " -out " + F("ca.pem") +
             " -subj /O=Test/CN=Test-CA -days 30 -sha256"))
        return false;
    struct Ee {
        const char* name;
        const char* keygen;
    } ees[] = {{"rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048"},
               {"ec", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256"}};
    int serial = 2;
    for (const Ee& e : ees) {
        std::string n = e.name;
        if (!run(std::string(e.keygen) + " -out " + F(n + ".key")) ||
            !run("openssl req -new -key " + F(n + ".key") + " -subj /O=Test/CN=signer-" + n + " -out " +
                 F(n + ".csr")) ||
            !run("openssl x509 -req -in " + F(n + ".csr") + " -CA " + F("ca.pem") + " -CAkey " + F("ca.key") +
                 " -set_serial " + std::to_string(serial++) + " -days 30 -sha256 -extfile " + F("ext.cnf") +
                 " -extensions ee -out " + F(n + ".pem")))
            return false;
    }
    // A CRL of the CA that revokes the EC signer's certificate.
    if (!run("openssl ca -config " + F("ca.cnf") + " -keyfile " + F("ca.key") + " -cert " + F("ca.pem") +
             " -revoke " + F("ec.pem") + " -crl_reason keyCompromise") ||
        !run("openssl ca -config " + F("ca.cnf") + " -gencrl -keyfile " + F("ca.key") + " -cert " + F("ca.pem") +
             " -out " + F("crl.pem")))
        return false;
    for (int i = 0; i < 20000; ++i)
        fx.content += static_cast<char>('A' + (i * 13) % 57);
    asnc::writeFile(F("m.bin"), fx.content);

    const std::string rsa = " -signer " + F("rsa.pem") + " -inkey " + F("rsa.key");
    const std::string ec = " -signer " + F("ec.pem") + " -inkey " + F("ec.key");
    const std::string extra = " -certfile " + F("ca.pem");
    struct Msg {
        const char* name;
        std::string args;
    } msgs[] = {
        {"attached", "-nodetach -md sha256" + rsa + extra},
        {"detached", "-md sha256" + rsa + extra},
        {"stream_attached", "-stream -nodetach -md sha256" + rsa + extra},
        {"stream_ec_keyid", "-stream -nodetach -keyid -md sha384" + ec + extra},
        {"ec", "-nodetach -md sha384" + ec},
        {"pss", "-nodetach -md sha256" + rsa + " -keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:32"},
        {"two_signers", "-nodetach -md sha256" + rsa + ec + extra},
        {"keyid", "-nodetach -keyid -md sha256" + rsa},
        {"noattr", "-nodetach -noattr -md sha1" + rsa},
        {"nocerts", "-nodetach -nocerts -md sha512" + ec},
        {"stream_two", "-stream -nodetach -md sha256" + rsa + ec + extra},
    };
    for (const Msg& m : msgs) {
        std::string out = F(std::string(m.name) + ".der");
        if (!run("openssl cms -sign -binary -in " + F("m.bin") + " -outform DER -out " + out + " " + m.args))
            return false;
        fx.msg[m.name] = asnc::readFile(out);
    }
    // A message without signers that carries certificates and a CRL.
    if (!run("openssl crl2pkcs7 -in " + F("crl.pem") + " -certfile " + F("ca.pem") + " -outform DER -out " +
             F("degenerate.der")))
        return false;
    fx.msg["degenerate"] = asnc::readFile(F("degenerate.der"));
    return true;
}

inline Fixtures& fixtures()
{
    static Fixtures fx;
    static bool made = (fx.ok = makeFixtures(fx), true);
    (void)made;
    return fx;
}

// ---------------------------------------------------------------------------
// libcrypto views

struct CmsDel {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsDel>;

inline CmsPtr parseCms(const Bytes& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
}

inline CmsPtr parseCmsBio(const Bytes& der)
{
    BIO* b = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    CmsPtr c(d2i_CMS_bio(b, nullptr));
    BIO_free(b);
    return c;
}

template <class T, int (*I2d)(const T*, unsigned char**)>
Bytes derOf(T* x)
{
    int n = I2d(x, nullptr);
    if (n <= 0)
        return {};
    Bytes out(static_cast<std::size_t>(n));
    unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
    I2d(x, &p);
    return out;
}

inline Bytes derOfCert(X509* x) { return derOf<X509, i2d_X509>(x); }
inline Bytes derOfCrl(X509_CRL* x) { return derOf<X509_CRL, i2d_X509_CRL>(x); }
inline Bytes derOfName(X509_NAME* x) { return derOf<X509_NAME, i2d_X509_NAME>(x); }

inline X509* loadCert(const std::string& path)
{
    BIO* b = BIO_new_file(path.c_str(), "r");
    X509* x = b ? PEM_read_bio_X509(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    return x;
}

inline X509_CRL* loadCrl(const std::string& path)
{
    BIO* b = BIO_new_file(path.c_str(), "r");
    X509_CRL* x = b ? PEM_read_bio_X509_CRL(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    return x;
}

// The message with `crl` added to its revocation information, re-encoded.
inline Bytes withCrl(const Bytes& der, const std::string& crlPath)
{
    CmsPtr cms = parseCms(der);
    X509_CRL* crl = loadCrl(crlPath);
    if (!cms || !crl || CMS_add1_crl(cms.get(), crl) != 1) {
        X509_CRL_free(crl);
        return {};
    }
    X509_CRL_free(crl);
    return derOf<CMS_ContentInfo, i2d_CMS_ContentInfo>(cms.get());
}

// The signer's identifier as libcrypto reads it: the issuer name's DER and
// the serial's content octets, or the key identifier.
struct SignerId {
    bool byKeyId = false;
    Bytes keyId;
    Bytes issuer;
    Bytes serial;
};

inline SignerId signerIdOf(CMS_SignerInfo* si)
{
    SignerId id;
    ASN1_OCTET_STRING* keyid = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (CMS_SignerInfo_get0_signer_id(si, &keyid, &issuer, &serial) != 1)
        return id;
    if (keyid) {
        id.byKeyId = true;
        id.keyId.assign(reinterpret_cast<const char*>(keyid->data),
                        reinterpret_cast<const char*>(keyid->data) + keyid->length);
    } else {
        id.issuer = derOfName(issuer);
        id.serial.assign(reinterpret_cast<const char*>(serial->data),
                         reinterpret_cast<const char*>(serial->data) + serial->length);
    }
    return id;
}

// Checks a signer's signature value against a digest of its signed
// attributes with the signer's certificate: libcrypto accepts it only when
// the digest is the one the signer signed. The signature algorithm is read
// from the SignerInfo (RSA, RSA-PSS or ECDSA).
inline bool signatureCoversDigest(CMS_SignerInfo* si, X509* cert, const std::vector<unsigned char>& digest)
{
    X509_ALGOR* dig = nullptr;
    X509_ALGOR* sig = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &dig, &sig);
    const ASN1_OBJECT* digOid = nullptr;
    X509_ALGOR_get0(&digOid, nullptr, nullptr, dig);
    const EVP_MD* md = EVP_get_digestbyobj(digOid);
    ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    EVP_PKEY* pkey = X509_get0_pubkey(cert);
    if (!md || !value || !pkey)
        return false;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
    const ASN1_OBJECT* sigOid = nullptr;
    X509_ALGOR_get0(&sigOid, nullptr, nullptr, sig);
    if (ok && OBJ_obj2nid(sigOid) == NID_rsassaPss) {
        ok = EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_AUTO) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) == 1;
    }
    ok = ok && EVP_PKEY_verify(ctx, value->data, static_cast<std::size_t>(value->length), digest.data(),
                               digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

inline std::vector<unsigned char> sha(const EVP_MD* md, const Bytes& data)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    return out;
}

}  // namespace cmssd

#endif
