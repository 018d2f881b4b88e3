// Helpers of the post-quantum and composite tests: the published composite
// vector file, Base64, and running the first python3 on PATH as an ML-DSA oracle.
#ifndef LIBX509_TESTS_PQ_TESTUTIL_H
#define LIBX509_TESTS_PQ_TESTUTIL_H

#include <openssl/evp.h>

#include <map>
#include <string>
#include <vector>

#include "suite_cli.h"

namespace pqtest {

using suitetest::Bytes;

inline Bytes unbase64(const std::string& text)
{
    std::string t;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ')
            t += c;
    if (t.empty())
        return Bytes();
    Bytes out(t.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(t.data()),
                                  static_cast<int>(t.size()));
    if (n < 0)
        return Bytes();
    size_t len = static_cast<size_t>(n);
    for (size_t i = t.size(); i > 0 && t[i - 1] == '='; --i)
        --len;
    out.resize(len);
    return out;
}

inline std::string base64(const Bytes& b)
{
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), b.data(), static_cast<int>(b.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

inline std::vector<char> chars(const Bytes& b) { return std::vector<char>(b.begin(), b.end()); }
inline Bytes bytes(const std::vector<char>& v) { return Bytes(v.begin(), v.end()); }

// One entry of the composite vector file, its Base64 fields decoded.
struct Vector {
    std::string tcId;
    Bytes pk, x5c, sk, skPkcs8, s, sWithContext;
};

struct VectorFile {
    Bytes m, ctx;
    std::vector<Vector> tests;
};

// The file is flat: string members of an object and a list of flat objects.
// The reader takes the "key": "value" pairs in order; a "tcId" opens an entry.
inline VectorFile loadVectors()
{
    VectorFile f;
    const std::string text = suitetest::readFile<std::string>(std::string(SUITE_SOURCE_DIR) +
                                                              "/../shared/testvectors/composite/testvectors.json");
    size_t pos = 0;
    while (true) {
        const size_t k1 = text.find('"', pos);
        if (k1 == std::string::npos)
            break;
        const size_t k2 = text.find('"', k1 + 1);
        if (k2 == std::string::npos)
            break;
        const std::string key = text.substr(k1 + 1, k2 - k1 - 1);
        size_t c = k2 + 1;
        while (c < text.size() && (text[c] == ' ' || text[c] == ':' || text[c] == '\n'))
            ++c;
        if (c >= text.size() || text[c] != '"') {
            pos = c;
            continue;
        }
        const size_t v2 = text.find('"', c + 1);
        if (v2 == std::string::npos)
            break;
        const std::string value = text.substr(c + 1, v2 - c - 1);
        pos = v2 + 1;
        if (key == "tcId") {
            f.tests.push_back(Vector());
            f.tests.back().tcId = value;
            continue;
        }
        if (f.tests.empty()) {
            if (key == "m")
                f.m = unbase64(value);
            else if (key == "ctx")
                f.ctx = unbase64(value);
            continue;
        }
        Vector& v = f.tests.back();
        if (key == "pk")
            v.pk = unbase64(value);
        else if (key == "x5c")
            v.x5c = unbase64(value);
        else if (key == "sk")
            v.sk = unbase64(value);
        else if (key == "sk_pkcs8")
            v.skPkcs8 = unbase64(value);
        else if (key == "s")
            v.s = unbase64(value);
        else if (key == "sWithContext")
            v.sWithContext = unbase64(value);
    }
    return f;
}

inline const VectorFile& vectors()
{
    static const VectorFile f = loadVectors();
    return f;
}

inline bool usesEdDSA(const std::string& tcId)
{
    return tcId.find("Ed25519") != std::string::npos || tcId.find("Ed448") != std::string::npos;
}

// The ML-DSA parameter set of a level (2, 3, 5) as the python module names it.
inline std::string pyMldsaClass(int level) { return level == 2 ? "MLDSA44" : level == 3 ? "MLDSA65" : "MLDSA87"; }

// True when the first python3 on PATH verifies `sig` over `msg` with
// `context` under the raw ML-DSA public key `pk`.
inline bool pythonMldsaVerifies(const suitetest::ScratchDir& dir, int level, const Bytes& pk, const Bytes& msg,
                                const Bytes& sig, const Bytes& context)
{
    suitetest::writeFile(dir.file("py_pk"), pk);
    suitetest::writeFile(dir.file("py_msg"), msg);
    suitetest::writeFile(dir.file("py_sig"), sig);
    suitetest::writeFile(dir.file("py_ctx"), context);
    suitetest::writeFile(dir.file("verify.py"),
                         "import sys\n"
                         "from cryptography.hazmat.primitives.asymmetric import mldsa\n"
                         "r = lambda n: open(n, 'rb').read()\n"
                         "k = mldsa." + pyMldsaClass(level) + "PublicKey.from_public_bytes(r('py_pk'))\n"
                         "c = r('py_ctx')\n"
                         "k.verify(r('py_sig'), r('py_msg'), c if c else None)\n");
    return suitetest::run(dir, "python3 verify.py");
}

// An ML-DSA signature made by python from the 32-byte seed.
inline Bytes pythonMldsaSign(const suitetest::ScratchDir& dir, int level, const Bytes& seed, const Bytes& msg,
                             const Bytes& context, Bytes* publicKey = nullptr)
{
    suitetest::writeFile(dir.file("py_seed"), seed);
    suitetest::writeFile(dir.file("py_msg"), msg);
    suitetest::writeFile(dir.file("py_ctx"), context);
    suitetest::writeFile(dir.file("sign.py"),
                         "from cryptography.hazmat.primitives import serialization as s\n"
                         "from cryptography.hazmat.primitives.asymmetric import mldsa\n"
                         "r = lambda n: open(n, 'rb').read()\n"
                         "k = mldsa." + pyMldsaClass(level) + "PrivateKey.from_seed_bytes(r('py_seed'))\n"
                         "c = r('py_ctx')\n"
                         "open('py_out', 'wb').write(k.sign(r('py_msg'), c if c else None))\n"
                         "open('py_pub', 'wb').write(k.public_key().public_bytes(s.Encoding.Raw, s.PublicFormat.Raw))\n");
    if (!suitetest::run(dir, "python3 sign.py"))
        return Bytes();
    if (publicKey != nullptr)
        *publicKey = suitetest::readFile(dir.file("py_pub"));
    return suitetest::readFile(dir.file("py_out"));
}

}  // namespace pqtest

#endif
