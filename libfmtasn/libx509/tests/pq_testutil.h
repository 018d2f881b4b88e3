// Helpers of the post-quantum and composite tests: the published composite
// vector file (its pure ML-DSA entries are the ML-DSA oracle: keys from their
// seeds, signatures with and without a context) and Base64.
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

// The entry of the vector file with this tcId, or null.
inline const Vector* vectorById(const std::string& tcId)
{
    for (const Vector& v : vectors().tests)
        if (v.tcId == tcId)
            return &v;
    return nullptr;
}

}  // namespace pqtest

#endif
