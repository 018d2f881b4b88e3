// Helpers of the discrete-logarithm and key-wrap tests: a CAVP response-file
// reader, hex helpers and a scripted generator.
#ifndef LVASYM_DL_TESTUTIL_H
#define LVASYM_DL_TESTUTIL_H

#include <cctype>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "scripted_rbg.h"

namespace dltest {

using Bytes = std::vector<uint8_t>;

inline Bytes unhex(const std::string& h) {
    Bytes out;
    std::string d;
    for (char c : h)
        if (isxdigit((unsigned char)c)) d += c;
    if (d.size() % 2) d = "0" + d;
    for (size_t i = 0; i < d.size(); i += 2) out.push_back((uint8_t)std::stoi(d.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// Hex without leading zero octets (numbers compare by value).
inline std::string numhex(const Bytes& b) {
    size_t i = 0;
    while (i < b.size() && b[i] == 0) ++i;
    return hex(b.data() + i, b.size() - i);
}

inline const std::string& vectorsRoot() {
    static const std::string root = "/usr/lib/python3/dist-packages/cryptography_vectors/";
    return root;
}

// One record of a CAVP file: its section ("[...]" lines, innermost last,
// consecutive ones joined by '|'), its fields, and bare words such as FAIL.
struct Record {
    std::string section;
    std::map<std::string, std::string> f;
    std::vector<std::string> flags;
    bool has(const std::string& k) const { return f.count(k) != 0; }
    const std::string& operator[](const std::string& k) const { return f.at(k); }
};

// Records separated by blank lines; section headers apply to what follows.
// Records with a single field equal to a section parameter (e.g. "P = ..."
// of a DSA domain) are passed as records too, the caller decides.
inline std::vector<Record> readCavp(const std::string& path) {
    std::ifstream in(path);
    std::vector<Record> out;
    std::string section;
    bool headerRun = false;  // consecutive headers nest: "outer|inner"
    Record cur;
    auto flush = [&]() {
        if (!cur.f.empty() || !cur.flags.empty()) {
            cur.section = section;
            out.push_back(cur);
            headerRun = false;
        }
        cur = Record();
    };
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '[') {
            flush();
            const std::string h = line.substr(1, line.size() - 2);
            section = headerRun ? section + "|" + h : h;
            headerRun = true;
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            const size_t eq2 = line.find('=');
            if (eq2 == std::string::npos) {
                cur.flags.push_back(line);
                continue;
            }
            std::string k = line.substr(0, eq2), v = line.substr(eq2 + 1);
            while (!k.empty() && k.back() == ' ') k.pop_back();
            while (!v.empty() && v[0] == ' ') v.erase(0, 1);
            cur.f[k] = v;
            continue;
        }
        cur.f[line.substr(0, eq)] = line.substr(eq + 3);
    }
    flush();
    return out;
}

using ::ScriptedRbg;

}  // namespace dltest

#endif
