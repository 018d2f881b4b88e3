// Helpers of the enveloped-data tests: keys, certificates and enveloped
// messages made once per run by the openssl command, key interfaces backed
// by libcrypto (RSA) and by our own EC private key, a small DER builder and
// feeding streamed readers in chunks.
#ifndef CMS_ENV_UTIL_H
#define CMS_ENV_UTIL_H

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "cms_der_util.h"
#include "ecprvkey.h"
#include "keyiface.h"
#include "signcert.h"
#include "suite_cli.h"

namespace cmsenv {

using Bytes = std::vector<char>;

inline Bytes toChars(const suitetest::Bytes& b) { return Bytes(b.begin(), b.end()); }

inline Bytes fileBytes(const std::string& path) { return toChars(suitetest::readFile(path)); }

// Characters that are not hex digits are skipped, so spaces may separate octets, and both letter
// cases work. An odd last digit is dropped: "0A 0" gives the single octet 0A.
inline Bytes hex(const std::string& h)
{
    Bytes out;
    // Holds the high digit until its partner arrives; -1 means none is waiting, which 0 could not
    // express because it is a valid digit.
    int nib = -1;
    for (char ch : h) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            continue;
        if (nib < 0) {
            nib = v;
        } else {
            out.push_back(static_cast<char>(nib << 4 | v));
            nib = -1;
        }
    }
    return out;
}

// Letters come out in upper case, so strings a test compares with must be upper case too.
inline std::string toHex(const Bytes& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (char c : b) {
        // The cast and the mask keep the index within 0 to 15 even where char is signed: the octet
        // CA picks entries 12 and 10.
        s += d[(static_cast<unsigned char>(c) >> 4) & 15];
        s += d[static_cast<unsigned char>(c) & 15];
    }
    return s;
}

// One DER element: identifier, definite length, contents.
inline Bytes tlv(unsigned char id, const Bytes& contents)
{
    // The identifier is a single octet, so tag numbers above 30 cannot be expressed.
    Bytes out{static_cast<char>(id)};
    std::size_t n = contents.size();
    // Lengths up to 127 fit in one octet; from 128 on that octet instead says how many length
    // octets follow.
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
    } else {
        Bytes len;
        // Takes the low octet first and inserts at the front, giving big-endian order without
        // leading zeros. For n = 300 it inserts 2C, then 01 before it, and the result is 82 01 2C.
        for (std::size_t v = n; v > 0; v >>= 8)
            len.insert(len.begin(), static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// Empty parts contribute nothing, so a caller can pass {} for an optional element it wants left
// out.
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The same element with an indefinite length: identifier, 80, contents, 00 00.
inline Bytes ndef(unsigned char id, const Bytes& contents)
{
    // The contents must be whole elements, because a reader finds the end by meeting 00 00 where
    // the next element would begin.
    Bytes out{static_cast<char>(id), static_cast<char>(0x80)};
    out.insert(out.end(), contents.begin(), contents.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

// DER walking and chunked streaming.
using cmsder::children;
using cmsder::streamChunks;
using cmsder::Tlv;
using cmsder::tlvAt;

// Keeps the header. The Tlv holds offsets, not data, so it must come from the same buffer that is
// passed with it.
inline Bytes slice(const Bytes& b, const Tlv& t) { return Bytes(b.begin() + t.off, b.begin() + t.end()); }

// Drops the header, which lets a caller put the contents under another tag with tlv().
inline Bytes contentsOf(const Bytes& b, const Tlv& t)
{
    return Bytes(b.begin() + t.off + t.header, b.begin() + t.end());
}

// The EnvelopedData SEQUENCE inside a DER ContentInfo.
inline Bytes envelopedDataOf(const Bytes& contentInfo)
{
    Tlv ci = tlvAt(contentInfo, 0);
    // Child 0 of a ContentInfo is the content type and child 1 the explicit wrapper; stepping over
    // the wrapper's header reaches the SEQUENCE.
    Tlv expl = children(contentInfo, ci).at(1);
    return slice(contentInfo, tlvAt(contentInfo, expl.off + expl.header));
}

// A failed write gives an empty result, so a comparison with the expected octets fails instead of
// passing unnoticed. The octets are copied out because the MemFile ends with the function.
inline Bytes encode(const ASNobject& o)
{
    MemFile m;
    if (o.write(&m) <= 0)
        return {};
    return Bytes(m.pBuf, m.pBuf + m.len);
}

// Returns what read() returns, which the tests take as the octets consumed when positive and as
// failure otherwise. The cast drops const only to fit the MemFile constructor, so this must be
// used for reading alone.
inline long readFrom(ASNobject& o, const Bytes& der, unsigned char flags = 0)
{
    MemFile m(const_cast<char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    return o.read(&m, static_cast<long>(der.size()), flags);
}

// Chunk-size tables: single octets, small fixed sizes and a seeded random mix.
inline std::vector<std::vector<std::size_t>> chunkTables(unsigned seed)
{
    std::vector<std::vector<std::size_t>> t = {{1}, {2}, {3, 1, 7}, {64}, {100000}};
    // A fixed seed repeats the same sizes on each run with the same standard library, so a failing
    // split can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> small(1, 40), large(1, 700);
    std::vector<std::size_t> mix;
    // Each fourth size, 75 of the 300, is drawn from 1 to 700 and the others from 1 to 40, so
    // short and long pieces alternate within one message.
    for (int i = 0; i < 300; ++i)
        mix.push_back(static_cast<std::size_t>(i % 4 == 0 ? large(rng) : small(rng)));
    t.push_back(mix);
    return t;
}

// ---------------------------------------------------------------------------
// Key interfaces

// An RSA key held by libcrypto.
class OsslRsaKey : public IRSAPrivateKey {
public:
    // A file that cannot be opened or parsed leaves key null; callers learn of it through ok().
    // BIO_free accepts a null pointer, so one call covers both paths.
    explicit OsslRsaKey(const std::string& pemPath)
    {
        BIO* b = BIO_new_file(pemPath.c_str(), "r");
        key = b ? PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(b);
    }
    ~OsslRsaKey() override { EVP_PKEY_free(key); }
    // The destructor frees key, so a copied object would free it a second time.
    OsslRsaKey(const OsslRsaKey&) = delete;
    OsslRsaKey& operator=(const OsslRsaKey&) = delete;

    bool ok() const { return key != nullptr; }
    // Signing plays no part in these tests; both signing methods only satisfy the interface and
    // return nothing.
    std::vector<char> signPkcs(LvHashAlgo, const std::vector<char>&) const override { return {}; }
    std::vector<char> signPss(LvHashAlgo, const std::vector<char>&, LvMgfAlgo, unsigned long) const override
    {
        return {};
    }
    long getKeyLength() const override { return EVP_PKEY_get_bits(key); }
    // Decrypts with PKCS #1 v1.5 padding in two passes, first asking for the buffer size and then
    // for the data. A failure at a step throws, and an empty vector can therefore only mean an
    // empty plaintext.
    std::vector<char> decrypt(const unsigned char* data, int length) const override
    {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key, nullptr);
        // The first pass sets n to an upper bound, 256 for a 2048-bit key. The second sets it to
        // the true length, such as 16 for an AES-128 key, and the final resize cuts the buffer to
        // that.
        std::size_t n = 0;
        bool good = c && EVP_PKEY_decrypt_init(c) == 1 && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_decrypt(c, nullptr, &n, data, static_cast<std::size_t>(length)) == 1;
        std::vector<char> out(n);
        good = good && EVP_PKEY_decrypt(c, reinterpret_cast<unsigned char*>(out.data()), &n, data,
                                        static_cast<std::size_t>(length)) == 1;
        // Freed ahead of the check so that the throw does not leak the context.
        EVP_PKEY_CTX_free(c);
        if (!good)
            throw std::runtime_error("RSA decryption failed");
        out.resize(n);
        return out;
    }

private:
    EVP_PKEY* key;
};

// An EC key of our own, read from an RFC 5915 DER file.
class OwnEcKey : public IECDSAPrivateKey {
public:
    // The member key is already constructed when the body runs, so readFrom() can fill it in
    // place; good records whether that succeeded.
    explicit OwnEcKey(const std::string& derPath) { good = readFrom(key, fileBytes(derPath)) > 0; }
    bool ok() const { return good; }
    std::vector<char> sign(LvHashAlgo, const std::vector<char>&) const override { return {}; }
    // The pointer leads to the member, which this object keeps owning; it is valid only while the
    // object lives and must not be deleted.
    ECPrivateKey* getKey() const override { return const_cast<ECPrivateKey*>(&key); }

    ECPrivateKey key;

private:
    bool good;
};

// A certificate from its DER file.
inline std::unique_ptr<SignedCertificate> loadCert(const std::string& derPath)
{
    std::unique_ptr<SignedCertificate> c(new SignedCertificate());
    Bytes der = fileBytes(derPath);
    // An empty file and one that does not decode both end in nullptr, so callers need a single
    // check.
    if (der.empty() || readFrom(*c, der) <= 0)
        return nullptr;
    return c;
}

// ---------------------------------------------------------------------------
// Fixtures made by the openssl command

struct Fixtures {
    // Keys, certificates and messages live here; the commands name them by bare file name, while
    // code in this process goes through f().
    suitetest::ScratchDir dir;
    bool ok = false;
    std::string content;
    // Encoded messages under the names given in makeFixtures(), plus "with_keyid", which comes
    // from libcrypto directly.
    std::map<std::string, Bytes> msg;

    std::string f(const std::string& n) const { return dir.file(n); }
    bool run(const std::string& cmd) const { return suitetest::run(dir, cmd); }
};

// The caller owns the result and frees it with X509_free; null means that the file did not open or
// parse.
inline X509* loadX509(const std::string& path)
{
    BIO* b = BIO_new_file(path.c_str(), "r");
    X509* x = b ? PEM_read_bio_X509(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    return x;
}

// AES-128 content for rsa2 and ec384 by key identifier and rsa by issuer
// and serial number, made with libcrypto.
inline Bytes keyIdMessage(const Fixtures& fx)
{
    X509* certs[3] = {loadX509(fx.f("rsa2.pem")), loadX509(fx.f("ec384.pem")), loadX509(fx.f("rsa.pem"))};
    // Runs parallel to certs. A flag of 0 selects issuer and serial number, the default form.
    const unsigned int how[3] = {CMS_USE_KEYID, CMS_USE_KEYID, 0};
    // The BIO reads straight from the string without copying it, so fx.content must stay unchanged
    // until CMS_final has run.
    BIO* in = BIO_new_mem_buf(fx.content.data(), static_cast<int>(fx.content.size()));
    // CMS_PARTIAL leaves the message open, so that recipients can be added one by one; CMS_final
    // then encrypts the content and completes it.
    CMS_ContentInfo* cms = CMS_encrypt(nullptr, in, EVP_aes_128_cbc(), CMS_BINARY | CMS_PARTIAL);
    bool good = cms != nullptr;
    for (int i = 0; i < 3 && good; ++i)
        good = certs[i] != nullptr && CMS_add1_recipient_cert(cms, certs[i], how[i]) != nullptr;
    good = good && CMS_final(cms, in, nullptr, CMS_BINARY) == 1;
    Bytes out;
    if (good) {
        // Called without a buffer, the encoder only reports the size needed.
        int n = i2d_CMS_ContentInfo(cms, nullptr);
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        // The encoder moves the pointer it is given past the data, so it gets this separate
        // variable. A second result that differs from the first discards the output.
        unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
        if (n <= 0 || i2d_CMS_ContentInfo(cms, &p) != n)
            out.clear();
    }
    // Reached on success and failure alike; the free functions accept null, so certificates that
    // did not load need no special case.
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    for (X509* c : certs)
        X509_free(c);
    return out;
}

// Stops with false at the first command that fails. The order matters: the CA signs the
// certificates, the messages need certificates and m.bin, and keyIdMessage() needs both the PEM
// files and fx.content.
inline bool makeFixtures(Fixtures& fx)
{
    auto F = [&](const std::string& n) { return fx.f(n); };
    // The extension gives each recipient certificate a subject key identifier, without which
    // CMS_USE_KEYID cannot name the recipient.
    suitetest::writeFile(F("ext.cnf"), std::string("[ee]\nsubjectKeyIdentifier=hash\n"));
    if (!fx.run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj /O=Test/CN=Env-CA "
                "-days 30 -sha256"))
        return false;
    struct Ee {
        const char* name;
        const char* keygen;
        // Passed on as text, decimal or 0x hex. 0x80 has its top bit set, so its DER form needs a
        // leading zero octet: 02 02 00 80.
        const char* serial;
        // Digest of the CA's signature on the certificate, not of anything in the messages.
        const char* md;
    } ees[] = {
        {"rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048", "0x80", "sha256"},
        {"rsa2", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048", "7", "sha256"},
        {"ec256", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256", "0x1234", "sha256"},
        {"ec384", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384", "9", "sha384"},
        {"ecsha1", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256", "10", "sha1"},
    };
    for (const Ee& e : ees) {
        const std::string n = e.name;
        if (!fx.run(std::string(e.keygen) + " -out " + n + ".key") ||
            !fx.run("openssl req -new -key " + n + ".key -subj /O=Test/CN=recipient-" + n + " -out " + n + ".csr") ||
            !fx.run("openssl x509 -req -in " + n + ".csr -CA ca.pem -CAkey ca.key -set_serial " + e.serial +
                    " -days 30 -" + e.md + " -extfile ext.cnf -extensions ee -out " + n + ".pem") ||
            !fx.run("openssl x509 -in " + n + ".pem -outform DER -out " + n + ".crt"))
            return false;
        // The names starting with "ec" also get their private key in DER, the form OwnEcKey reads;
        // RSA keys stay in PEM for OsslRsaKey.
        if (n.compare(0, 2, "ec") == 0 && !fx.run("openssl ec -in " + n + ".key -outform DER -out " + n + ".der"))
            return false;
    }
    // Steps through the alphabet by 7, giving a, h, o, v, c and so on, with a period of 26. The
    // 5000 octets divide evenly by the 8-octet block of triple DES, so CBC padding adds a full
    // block there, while AES adds 8 octets to its last block.
    for (int i = 0; i < 5000; ++i)
        fx.content += static_cast<char>('a' + (i * 7) % 26);
    suitetest::writeFile(F("m.bin"), fx.content);

    const std::string rsa = " -recip rsa.pem";
    // A -keyopt applies to the -recip before it, which lets "several" use a different key
    // derivation digest for each EC recipient.
    struct Msg {
        const char* name;
        std::string args;
    } msgs[] = {
        {"rsa_aes128", "-aes128" + rsa},
        {"rsa_aes192", "-aes192" + rsa},
        {"rsa_des3", "-des3" + rsa},
        {"rsa_aes256_stream", "-stream -aes256" + rsa},
        {"ec256_sha256_aes128", "-aes128 -recip ec256.pem -keyopt ecdh_kdf_md:sha256"},
        {"ec256_sha224_aes192", "-aes192 -recip ec256.pem -keyopt ecdh_kdf_md:sha224"},
        {"ec384_sha384_aes256", "-aes256 -recip ec384.pem -keyopt ecdh_kdf_md:sha384"},
        {"ec384_sha512_aes128_stream", "-stream -aes128 -recip ec384.pem -keyopt ecdh_kdf_md:sha512"},
        {"several", "-aes256 -recip rsa2.pem -recip ec256.pem -keyopt ecdh_kdf_md:sha256" + rsa +
                        " -recip ec384.pem -keyopt ecdh_kdf_md:sha384"},
        // Recipients of kinds and forms not handled here, beside one that is.
        {"with_password", "-aes128 -pwri_password secret" + rsa},
        {"with_kek", "-aes128 -secretkey 000102030405060708090A0B0C0D0E0F -secretkeyid 0A0B" + rsa},
        {"with_oaep", "-aes128 -recip rsa2.pem -keyopt rsa_padding_mode:oaep" + rsa},
        {"ec_sha1kdf", "-aes128 -recip ec256.pem"},
    };
    for (const Msg& m : msgs) {
        const std::string out = std::string(m.name) + ".der";
        // The -binary option keeps the content as it is, without line end conversion, so decrypted
        // data can be compared with fx.content.
        if (!fx.run("openssl cms -encrypt -binary -in m.bin -outform DER -out " + out + " " + m.args))
            return false;
        fx.msg[m.name] = fileBytes(F(out));
    }
    // Recipients named by key identifier beside one named by issuer and
    // serial number: the command line sets the form for all of them at once.
    Bytes mixed = keyIdMessage(fx);
    if (mixed.empty())
        return false;
    fx.msg["with_keyid"] = mixed;
    return true;
}

inline Fixtures& fixtures()
{
    // Must stand before made, whose initialiser fills it. Both are initialised once, on the first
    // call, so later calls reuse the files.
    static Fixtures fx;
    // The comma expression makes the value true whatever happens; the real outcome is in fx.ok,
    // which callers have to check. A failed run is not repeated.
    static bool made = (fx.ok = makeFixtures(fx), true);
    (void)made;
    return fx;
}

}  // namespace cmsenv

#endif
