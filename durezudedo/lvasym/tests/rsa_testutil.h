// Helpers of the RSA tests: published-vector readers, a scripted generator
// that hands out given octets first, and conversions to libcrypto keys.
#ifndef LVASYM_RSA_TESTUTIL_H
#define LVASYM_RSA_TESTUTIL_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "scripted_rbg.h"
#include "lvasym.h"
#include "lvnumbers/lvaddmul_cpu.h"

namespace rsatest {

using Bytes = std::vector<uint8_t>;

// Turns published RSA vector files and libcrypto keys into key objects and octet strings for the
// tests. The two readers split a file into labelled fields. readPkcsExamples decodes them on the
// way, while readCavs leaves hex text for the test to pass to unhex. loadPrivate then fills a
// private key from a PkcsKey, a route fromEvp shares, and toEvp goes the opposite way. ifmaModes
// and IfmaSwitch both work on lvcpu::hasIfma, so the modes have to be asked for outside a scope
// that has switched it off.
inline Bytes unhex(const std::string& h) {
    Bytes out;
    std::string d;
    for (char c : h)
        if (isxdigit((unsigned char)c)) d += c;
    // An odd digit count gets a leading zero so the number keeps its value: "10001" becomes 01 00
    // 01, where pairing from the left would give 10 00 1.
    if (d.size() % 2) d = "0" + d;
    for (size_t i = 0; i < d.size(); i += 2) out.push_back((uint8_t)std::stoi(d.substr(i, 2), nullptr, 16));
    return out;
}

const std::string VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/RSA/";

using ::ScriptedRbg;

// Blocks of "name = hex" lines (CAVS response files); a "[mod = ...]" line or
// a key line (n) starts a new context that later records inherit.
struct CavsRecord {
    std::map<std::string, std::string> f;
    // A missing key returns a shared empty string and inserts nothing, so unhex of an absent field
    // gives an empty octet string.
    const std::string& operator[](const std::string& k) const {
        static const std::string none;
        auto it = f.find(k);
        return it == f.end() ? none : it->second;
    }
};

// ctx holds the key fields that records inherit, and cur the fields of the block being read. An n
// line is what empties ctx; bracketed lines are skipped.
inline std::vector<CavsRecord> readCavs(const std::string& path) {
    std::ifstream in(path);
    std::vector<CavsRecord> out;
    std::map<std::string, std::string> ctx;
    CavsRecord cur;
    std::string line;
    auto flush = [&]() {
        // A block of key lines alone has neither field and yields no record, though ctx keeps its
        // values for the blocks that follow.
        if (cur.f.count("S") || cur.f.count("Result")) {
            CavsRecord r;
            r.f = ctx;
            // Copied over the inherited fields, so a record's own e wins over one in ctx.
            for (auto& kv : cur.f) r.f[kv.first] = kv.second;
            out.push_back(r);
        }
        cur.f.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == '[') {
            // A blank line closes the block, while comment and bracket lines may stand inside it.
            if (line.empty()) flush();
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq), v = line.substr(eq + 3);
        if (k == "n" || k == "p" || k == "q") {
            // A new modulus drops the old p, q, e and d, so they cannot leak into the next key; p
            // and q must therefore follow n.
            if (k == "n") ctx.clear();
            ctx[k] = v;
        } else if ((k == "e" || k == "d") && !cur.f.count("SHAAlg")) {
            // An e or d ahead of the block's SHAAlg belongs to the key and is inherited. After
            // SHAAlg it goes to cur and ends with that record.
            ctx[k] = v;
        } else {
            cur.f[k] = v;
        }
    }
    // Saves the last record when the file does not end in a blank line.
    flush();
    return out;
}

// The pkcs-1v2-1d2 example files: "# Label:" followed by hex lines.
struct PkcsKey {
    Bytes n, e, d, p, q, dp, dq, qinv;
    // One map per example, from the label in the file to its decoded octets.
    std::vector<std::map<std::string, Bytes>> cases;
};

// Works in two passes: the lines are first gathered into label and octet pairs, then the pairs are
// sorted into keys and cases by label.
inline std::vector<PkcsKey> readPkcsExamples(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, Bytes>> fields;
    std::string line, label, hexText;
    auto flush = [&]() {
        if (!label.empty()) fields.emplace_back(label, unhex(hexText));
        label.clear();
        hexText.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("# ", 0) == 0) {
            flush();
            if (line.size() > 2 && line.find(':') != std::string::npos) {
                // "# Modulus:" has its colon at index 9, so seven characters from index 2 give
                // "Modulus". A heading without a colon leaves the label empty, and the lines below
                // it are ignored.
                label = line.substr(2, line.find(':') - 2);
            }
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == '=') {
            flush();
            continue;
        }
        if (!label.empty()) hexText += line;
    }
    flush();
    std::vector<PkcsKey> keys;
    std::map<std::string, Bytes> cur;
    for (auto& f : fields) {
        const std::string& l = f.first;
        if (l == "Modulus") {
            // A Modulus seen before d is set rewrites n of the same key; one seen after d starts
            // the next key.
            if (keys.empty() || !keys.back().d.empty()) keys.emplace_back();
            keys.back().n = f.second;
        } else if (keys.empty()) {
            continue;
        } else if (l == "Exponent" || l == "Public exponent") {
            // The first exponent of a key is e and a later "Exponent" is d. A repeated "Public
            // exponent" changes nothing.
            if (keys.back().e.empty()) keys.back().e = f.second;
            else if (l == "Exponent") keys.back().d = f.second;
        } else if (l == "Prime 1") keys.back().p = f.second;
        else if (l == "Prime 2") keys.back().q = f.second;
        else if (l == "Prime exponent 1") keys.back().dp = f.second;
        else if (l == "Prime exponent 2") keys.back().dq = f.second;
        else if (l == "Coefficient") keys.back().qinv = f.second;
        else {
            // A message opens a new case and the labels after it, such as salt and signature, join
            // that case.
            if (l == "Message to be signed" || l == "Message") keys.back().cases.emplace_back();
            if (!keys.back().cases.empty()) keys.back().cases.back()[l] = f.second;
        }
    }
    return keys;
}

inline void loadPrivate(LvRsaPrivateKey& k, const PkcsKey& v) {
    k.setN(v.n.data(), (unsigned)v.n.size());
    k.setE(v.e.data(), (unsigned)v.e.size());
    k.setD(v.d.data(), (unsigned)v.d.size());
    k.setP(v.p.data(), (unsigned)v.p.size());
    k.setQ(v.q.data(), (unsigned)v.q.size());
    k.setDMP(v.dp.data(), (unsigned)v.dp.size());
    k.setDMQ(v.dq.data(), (unsigned)v.dq.size());
    k.setIQMP(v.qinv.data(), (unsigned)v.qinv.size());
    // Runs last, when the eight numbers are in place.
    k.optimize();
}

inline LvHashAlgo hashByName(const std::string& s) {
    if (s == "SHA1" || s == "SHA-1") return LV_HASH_DHF_ALGO_SHA1;
    if (s == "SHA224" || s == "SHA-224") return LV_HASH_DHF_ALGO_SHA224;
    if (s == "SHA256" || s == "SHA-256") return LV_HASH_DHF_ALGO_SHA256;
    if (s == "SHA384" || s == "SHA-384") return LV_HASH_DHF_ALGO_SHA384;
    if (s == "SHA512" || s == "SHA-512") return LV_HASH_DHF_ALGO_SHA512;
    return (LvHashAlgo)0;
}

// The digests are static libcrypto objects that the caller does not free; other values give null.
inline const EVP_MD* evpMd(LvHashAlgo a) {
    switch (a) {
        case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
        case LV_HASH_DHF_ALGO_SHA224: return EVP_sha224();
        case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
        case LV_HASH_DHF_ALGO_SHA384: return EVP_sha384();
        case LV_HASH_DHF_ALGO_SHA512: return EVP_sha512();
        default: return nullptr;
    }
}

inline Bytes bnBytes(const BIGNUM* b) {
    // The shortest big-endian form, without leading zeros: 65537 gives 01 00 01, and zero gives an
    // empty vector.
    Bytes o(BN_num_bytes(b));
    BN_bn2bin(b, o.data());
    return o;
}

// The settings of the IFMA switch a test runs its private operations with: on
// and off where the processor has the kernels, else off only.
inline std::vector<bool> ifmaModes() {
    if (lvcpu::hasIfma) return {true, false};
    return {false};
}

// Sets the IFMA switch for a scope (on only where the processor has it).
struct IfmaSwitch {
    const bool saved;
    // saved is initialised before the body changes the flag. A switch nested inside an "off" scope
    // stays off, because saved is then false.
    explicit IfmaSwitch(bool on) : saved(lvcpu::hasIfma) { lvcpu::hasIfma = on && saved; }
    ~IfmaSwitch() { lvcpu::hasIfma = saved; }
    // A copy would restore the flag a second time, at the end of its own life.
    IfmaSwitch(const IfmaSwitch&) = delete;
    IfmaSwitch& operator=(const IfmaSwitch&) = delete;
};

// Our keys from a libcrypto RSA key.
inline void fromEvp(EVP_PKEY* pk, LvRsaPublicKey& pub, LvRsaPrivateKey& priv) {
    // The order matters: v[0] to v[7] fill the PkcsKey below by position, as n, e, d, p, q, dp,
    // dq, qinv.
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    Bytes v[8];
    for (int i = 0; i < 8; ++i) {
        // Null makes libcrypto allocate the number, which is then ours to free, so the pointer is
        // reset for each parameter.
        BIGNUM* b = nullptr;
        EVP_PKEY_get_bn_param(pk, names[i], &b);
        v[i] = bnBytes(b);
        BN_clear_free(b);
    }
    pub.setN(v[0].data(), (unsigned)v[0].size());
    pub.setE(v[1].data(), (unsigned)v[1].size());
    PkcsKey k{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], {}};
    loadPrivate(priv, k);
}

// A libcrypto key from our numbers (public only when d is empty).
inline EVP_PKEY* toEvp(const Bytes& n, const Bytes& e, const Bytes& d = {}) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* bn = BN_bin2bn(n.data(), (int)n.size(), nullptr);
    BIGNUM* be = BN_bin2bn(e.data(), (int)e.size(), nullptr);
    BIGNUM* bd = d.empty() ? nullptr : BN_bin2bn(d.data(), (int)d.size(), nullptr);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    if (bd) OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, bd);
    // The builder holds references to the numbers until this call copies them, so they are freed
    // after it.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, bd ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    // Wipes the private exponent before release and accepts null for a public key. The caller owns
    // the returned key.
    BN_clear_free(bd);
    return pkey;
}

}  // namespace rsatest

#endif
