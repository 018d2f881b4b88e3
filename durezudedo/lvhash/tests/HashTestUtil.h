// Helpers shared by the hash tests: hex texts, CAVP response files, and the
// libcrypto oracle.
#ifndef HASH_TEST_UTIL_H
#define HASH_TEST_UTIL_H

#include <openssl/evp.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lvhash.h"

// Turns octets to hex and back, reads response files into records, and gets a message's digest
// from an LvHash object or from libcrypto. Both digests come out as lowercase hex, so that a test
// compares two strings and a mismatch prints readably.
typedef std::vector<unsigned char> Bytes;

inline Bytes fromHex(const std::string &h) {
    Bytes out;
    // A pair of digits makes one octet; a last digit without a partner is left out, so "abc" gives
    // the single octet 0xAB.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const unsigned char *p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

inline std::string toHex(const Bytes &b) { return toHex(b.data(), b.size()); }

inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline std::string digestHex(LvHash &h) {
    // The buffer has the object's digest size, and a length of 0 asks getHash for the whole
    // digest.
    std::vector<unsigned char> out(h.getHashOctets());
    h.getHash(0, out.data());
    return toHex(out);
}

inline std::string hashHex(LvHash &h, const Bytes &msg) {
    h.process(msg.data(), static_cast<unsigned int>(msg.size()));
    return digestHex(h);
}

// One record of a CAVP response file: its key = value lines.
typedef std::map<std::string, std::string> Record;

inline std::vector<Record> readRsp(const std::string &path) {
    std::vector<Record> out;
    std::ifstream in(path);
    std::string line;
    Record cur;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // A blank, comment or section line closes the current record. Several in a row add
        // nothing, since an empty record is not stored.
        if (line.empty() || line[0] == '#' || line[0] == '[') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        cur[line.substr(0, eq)] = line.substr(eq + 3);
    }
    // The last record may end at the end of the file with no blank line after it.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

inline std::string vectorDir() { return "/usr/lib/python3/dist-packages/cryptography_vectors/hashes/"; }

inline std::string opensslHex(const char *name, const Bytes &msg) {
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr), EVP_MD_free);
    // An unknown name gives an empty string, which no digest equals.
    if (!md) return "";
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(msg.data(), msg.size(), out, &n, md.get(), nullptr);
    return toHex(out, n);
}

#endif
