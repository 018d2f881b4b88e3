// Helpers of the MAC, mode and KDF tests: vector files of the
// python3-cryptography-vectors package, libcrypto oracles and exception checks.
#ifndef SYM_VECTORS_H
#define SYM_VECTORS_H

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LvException.h"
#include "bc_vectors.h"

namespace symtest {

using bctest::Bytes;
using bctest::hex;
using bctest::toHex;

inline std::string vectorsDir() { return "/usr/lib/python3/dist-packages/cryptography_vectors"; }

// Records of a "KEY = value" file separated by blank lines; bare words (FAIL)
// become fields with the value "1"; the [section] lines before a record are
// kept, joined, in "SECTION".
inline std::vector<std::map<std::string, std::string>> readRecords(const std::string &path) {
    std::vector<std::map<std::string, std::string>> out;
    std::ifstream in(path);
    std::string line, section;
    bool sectionDone = true;  // a record has followed the last [..] lines
    std::map<std::string, std::string> cur;
    auto flush = [&] {
        if (!cur.empty()) {
            cur["SECTION"] = section;
            out.push_back(cur);
        }
        cur.clear();
    };
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) {
            flush();
            continue;
        }
        line = line.substr(b);
        if (line[0] == '#') continue;
        if (line[0] == '[') {
            flush();
            section = sectionDone ? line : section + line;
            sectionDone = false;
            continue;
        }
        sectionDone = true;
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            cur[line] = "1";
            continue;
        }
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        size_t vb = v.find_first_not_of(' ');
        v = vb == std::string::npos ? std::string() : v.substr(vb);
        cur[k] = v;
    }
    flush();
    return out;
}

inline std::string field(const std::map<std::string, std::string> &r, const std::string &k) {
    auto it = r.find(k);
    return it == r.end() ? std::string() : it->second;
}

inline Bytes ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes randomBytes(std::mt19937 &rng, size_t n) { return bctest::randomBytes(rng, n); }

// The REASON line of an exception text.
inline std::string reasonOf(const LvException &e) {
    std::string t = e.what();
    auto p = t.find("REASON: ");
    if (p == std::string::npos) return std::string();
    auto q = t.find('\n', p);
    return t.substr(p + 8, q - p - 8);
}

inline std::string functionOf(const LvException &e) {
    std::string t = e.what();
    auto p = t.find("FUNCTION: ");
    if (p == std::string::npos) return std::string();
    auto q = t.find('\n', p);
    return t.substr(p + 10, q - p - 10);
}

// Runs f and checks that it throws E with the given REASON.
template <class E>
void expectThrowReason(const std::function<void()> &f, const std::string &reason) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << reason;
    } catch (const E &e) {
        EXPECT_EQ(reasonOf(e), reason);
    } catch (const LvException &e) {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

// libcrypto EVP_MAC ("HMAC" with a digest, or "CMAC" with a cipher).
inline Bytes opensslMac(const char *mac, const char *paramName, const char *paramValue, const Bytes &key,
                        const Bytes &msg) {
    EVP_MAC *m = EVP_MAC_fetch(nullptr, mac, nullptr);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(m);
    OSSL_PARAM params[2] = {OSSL_PARAM_construct_utf8_string(paramName, const_cast<char *>(paramValue), 0),
                            OSSL_PARAM_construct_end()};
    Bytes out(64);
    size_t n = 0;
    // A null key means "keep the key set before" to libcrypto: the empty key
    // needs a pointer of its own.
    static const unsigned char noKey = 0;
    bool ok = EVP_MAC_init(ctx, key.empty() ? &noKey : key.data(), key.size(), params) == 1 &&
              EVP_MAC_update(ctx, msg.data(), msg.size()) == 1 && EVP_MAC_final(ctx, out.data(), &n, out.size()) == 1;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(m);
    out.resize(ok ? n : 0);
    return out;
}

// A libcrypto cipher over the whole input; padding on or off.
inline Bytes opensslCipher(const char *name, const Bytes &key, const Bytes &iv, const Bytes &in, bool enc,
                           bool padding) {
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0, m = 0;
    bool ok = c && EVP_CipherInit_ex(ctx, c, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
    out.resize(ok ? static_cast<size_t>(n + m) : 0);
    return out;
}

}  // namespace symtest

#endif
