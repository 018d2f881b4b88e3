// PBES2 vectors (pbe_test_schema.json, "PbeWithHmacShaNNNAndAes_KKK"): each case
// becomes a PBES2 AlgorithmIdentifier { PBKDF2 { salt, count, prf }, aesKKK-CBC
// { iv } } in DER, read back and opened by the PKCS#12 decryptor with the
// password's octets as they are (RFC 8018 takes an octet string, so the
// "NonUtf8" cases too); a password that is UTF-8 text of 16-bit characters is
// opened once more through the text form, which must give the same plaintext.
#include <cstring>
#include <string>
#include <vector>

#include "MemFile.h"
#include "algid.h"
#include "asnoids.h"
#include "pbe2par.h"
#include "runner.h"

#include "p12pbe.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

struct Scheme {
    const ASNobjectId* prf;
    LvHashAlgo hash;
    const ASNobjectId* cipher;
    unsigned keyOctets;
};

// "PbeWithHmacSha256AndAes_256" and its siblings; false for any other name.
bool schemeOf(const std::string& name, Scheme& s)
{
    static const struct {
        const char* text;
        const ASNobjectId* prf;
        LvHashAlgo hash;
    } prfs[] = {{"Sha1", &OID_HMAC_WITH_SHA1, LV_HASH_DHF_ALGO_SHA1},
                {"Sha224", &OID_HMAC_WITH_SHA224, LV_HASH_DHF_ALGO_SHA224},
                {"Sha256", &OID_HMAC_WITH_SHA256, LV_HASH_DHF_ALGO_SHA256},
                {"Sha384", &OID_HMAC_WITH_SHA384, LV_HASH_DHF_ALGO_SHA384},
                {"Sha512", &OID_HMAC_WITH_SHA512, LV_HASH_DHF_ALGO_SHA512}};
    static const struct {
        const char* text;
        const ASNobjectId* oid;
        unsigned octets;
    } ciphers[] = {{"128", &OID_AES128_CBC, 16}, {"192", &OID_AES192_CBC, 24}, {"256", &OID_AES256_CBC, 32}};
    const std::string head = "PbeWithHmac", mid = "AndAes_";
    if (name.compare(0, head.size(), head) != 0)
        return false;
    const std::size_t m = name.find(mid);
    if (m == std::string::npos)
        return false;
    const std::string prf = name.substr(head.size(), m - head.size()), bits = name.substr(m + mid.size());
    bool found = false;
    for (const auto& p : prfs)
        if (prf == p.text) {
            s.prf = p.prf;
            s.hash = p.hash;
            found = true;
        }
    if (!found)
        return false;
    for (const auto& c : ciphers)
        if (bits == c.text) {
            s.cipher = c.oid;
            s.keyOctets = c.octets;
            return true;
        }
    return false;
}

bool supports(const Json& file)
{
    Scheme s;
    return schemeOf(file["algorithm"].str(), s);
}

// The DER of the PBES2 identifier of one case.
std::vector<char> pbes2Der(const Scheme& s, const std::vector<uint8_t>& salt, int64_t iterations,
                           const std::vector<uint8_t>& iv)
{
    Pbkdf2Params kdf;
    kdf.salt.specified.build(reinterpret_cast<const char*>(salt.data()), salt.size());
    kdf.salt.setChosenIndex(0);
    kdf.iterationCount = static_cast<unsigned long long>(iterations);
    kdf.prf.value.build(*s.prf, nullptr);
    kdf.prf.value.setNullParameters();
    Pbe2Parameters params;
    ASNoctstr ivStr(0);
    ivStr.build(reinterpret_cast<const char*>(iv.data()), iv.size());
    if (!params.keyDerivationFunc.build(OID_pBKDF2, &kdf) || !params.encryptionScheme.build(*s.cipher, &ivStr))
        return {};
    AlgorithmIdentifier alg;
    if (!alg.build(OID_pkcs5PBES2, &params))
        return {};
    MemFile m;
    if (alg.write(&m) <= 0)
        return {};
    return std::vector<char>(m.pBuf, m.pBuf + m.len);
}

// The text whose UTF-8 form is exactly `bytes`, 16-bit characters only.
bool textOf(const std::vector<uint8_t>& bytes, std::wstring& out)
{
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b = bytes[i];
        unsigned v, n;
        if (b < 0x80) {
            v = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            v = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            v = b & 0x0F;
            n = 3;
        } else {
            return false;
        }
        if (i + n > bytes.size())
            return false;
        for (unsigned k = 1; k < n; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (bytes[i + k] & 0x3F);
        }
        // Shortest form only, and no surrogate halves.
        if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        out.push_back(static_cast<wchar_t>(v));
        i += n;
    }
    return true;
}

// Opens `ct` with the password in either form; true when it gives `msg`.
template <class Password>
bool opens(const AlgorithmIdentifier& alg, const Password& password, const std::vector<uint8_t>& ct,
           const std::vector<uint8_t>& msg)
{
    PfxDecryption dec;
    if (dec.init(alg, password) != 1)
        return false;
    ASNoctstr enc(0);
    enc.build(reinterpret_cast<const char*>(ct.data()), ct.size());
    auto r = dec.decryptBc(enc);
    return r.first == 1 && static_cast<std::size_t>(r.second->getContentsLength()) == msg.size() &&
           (msg.empty() || std::memcmp(r.second->getMemory(), msg.data(), msg.size()) == 0);
}

wycheproof::Result run(const Json& file, const Json&, const Json& test)
{
    Scheme s;
    if (!schemeOf(file["algorithm"].str(), s))
        return wycheproof::skipped("no such PBES2 scheme");
    std::vector<uint8_t> password = wycheproof::unhex(test["password"].str()),
                         salt = wycheproof::unhex(test["salt"].str()), iv = wycheproof::unhex(test["iv"].str()),
                         msg = wycheproof::unhex(test["msg"].str()), ct = wycheproof::unhex(test["ct"].str());
    const int64_t iterations = test["iterationCount"].integer();
    std::vector<char> der = pbes2Der(s, salt, iterations, iv);
    AlgorithmIdentifier alg;
    MemFile in(der.data(), static_cast<long>(der.size()), 0, 0);
    if (der.empty() || alg.read(&in, static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
        return Outcome::Rejected;
    const std::vector<unsigned char> octets(password.begin(), password.end());
    if (!opens(alg, octets, ct, msg))
        return Outcome::Rejected;
    std::wstring text;
    if (textOf(password, text) && !opens(alg, text, ct, msg))
        return Outcome::Rejected;
    return Outcome::Accepted;
}

const bool reg = wycheproof::registerHandler({"pbe_test_schema.json", supports, run});

}  // namespace
