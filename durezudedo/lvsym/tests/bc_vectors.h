// Test helpers for the block-cipher tests: hex texts and NIST CAVP response files.
#ifndef BC_VECTORS_H
#define BC_VECTORS_H

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LvBc.h"
#include "suite_need.h"

namespace bctest {

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const std::string &s) {
    Bytes out;
    auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nib(s[i]) << 4 | nib(s[i + 1])));
    return out;
}

inline std::string toHex(const Bytes &b) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

// One record of a CAVP .rsp file (KEY = ..., PLAINTEXT = ...), with its section.
struct CavpRecord {
    bool encrypt = true;
    std::map<std::string, std::string> fields;
    std::string at(const std::string &k) const {
        auto it = fields.find(k);
        return it == fields.end() ? std::string() : it->second;
    }
};

// The Debian package that installs the vector files the tests read.
constexpr const char *kVectorsPackage = "python3-cryptography-vectors";

inline const char *cavpDir() { return "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers"; }

// Reads every record of the file; an empty result means the file is missing.
inline std::vector<CavpRecord> readCavp(const std::string &path) {
    std::vector<CavpRecord> out;
    std::ifstream in(path);
    std::string line;
    bool encrypt = true;
    CavpRecord cur;
    auto flush = [&] {
        if (!cur.fields.empty()) {
            cur.encrypt = encrypt;
            out.push_back(cur);
        }
        cur = CavpRecord();
    };
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#') continue;
        if (line == "[ENCRYPT]" || line == "[DECRYPT]") {
            flush();
            encrypt = line == "[ENCRYPT]";
            continue;
        }
        auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        cur.fields[line.substr(0, eq)] = line.substr(eq + 3);
    }
    flush();
    return out;
}

inline Bytes randomBytes(std::mt19937 &rng, size_t n) {
    Bytes b(n);
    for (auto &v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// What a test says when loadLegacyProvider() fails: the provider module is
// libssl3's ossl-modules/legacy.so.
constexpr const char *kLegacyProviderMissing = "libcrypto's legacy provider (DES, RC2)";
constexpr const char *kLegacyProviderPackage = "libssl3";

// Loads OpenSSL's legacy provider (DES, RC2) next to the default one, once; both
// are unloaded at exit so that the leak checker sees nothing of them.
inline bool loadLegacyProvider() {
    static OSSL_PROVIDER *legacy = nullptr, *deflt = nullptr;
    static bool ok = [] {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        deflt = OSSL_PROVIDER_load(nullptr, "default");
        std::atexit([] {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (deflt) OSSL_PROVIDER_unload(deflt);
        });
        return legacy && deflt;
    }();
    return ok;
}

// ECB over whole blocks without padding through libcrypto; rc2Bits > 0 sets the
// RC2 effective key length. Returns false when the cipher is unavailable.
inline bool opensslEcb(const char *name, const Bytes &key, const Bytes &in, bool enc, Bytes &out,
                       int rc2Bits = 0) {
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!c) return false;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    bool ok = EVP_CipherInit_ex(ctx, c, nullptr, nullptr, nullptr, enc ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1;
    if (ok && rc2Bits > 0) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr) == 1;
    ok = ok && EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nullptr, -1) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    out.assign(in.size() + 32, 0);
    int n = 0, m = 0;
    ok = ok && EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
         EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
    out.resize(ok ? static_cast<size_t>(n + m) : 0);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
    return ok;
}

// ECB over whole blocks with one of our ciphers.
inline Bytes ourEcb(LvBc &bc, Bytes data, bool enc) {
    const size_t b = bc.getBlockOctets();
    for (size_t i = 0; i + b <= data.size(); i += b) {
        if (enc)
            bc.encryptBlock(data.data() + i, nullptr);
        else
            bc.decryptBlock(data.data() + i, nullptr);
    }
    return data;
}

}  // namespace bctest

#endif
