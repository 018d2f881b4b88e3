// Shared pieces of the DSA, ECDSA and ECDH handlers: a strict DER reader for
// Dss-Sig-Value / ECDSA-Sig-Value, hashes by their vector names (through the
// suite's hash factory) and curves through the suite's table of standard domains.
#ifndef WYCHEPROOF_DL_COMMON_H
#define WYCHEPROOF_DL_COMMON_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LvHashFactory.h"
#include "ecstdtab.h"
#include "hash_names.h"

namespace dlwp {

using Bytes = std::vector<uint8_t>;

// The hash of a vector name; 0 for a name the suite has no hash for
// ("SHA-512/256", "SHAKE128", ...), which makes the file unsupported.
inline LvHashAlgo hashOf(const std::string& name) { return wphash::byName(name); }

inline Bytes digest(LvHashAlgo algo, const Bytes& msg) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    h->init();
    if (!msg.empty()) h->step(msg.data(), (unsigned)msg.size());
    h->finish();
    return Bytes(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
}

// A curve of the suite's table of standard domains, by the name a vector file
// gives ("secp256r1", "brainpoolP320t1", "sect283k1", ...); null when the table
// lacks the name or has no crypto-library domain for it.
inline const StdECDesc* curveByName(const std::string& name) {
    const StdECDesc* row = getStdECDescByName(name.c_str());
    return row && getStdECDomain(row) ? row : nullptr;
}

// The namedCurve OBJECT IDENTIFIER of a table row in DER; empty without one.
inline Bytes curveOidDer(const StdECDesc* row) {
    std::vector<char> v;
    if (!row || !row->oid || row->oid->writeToVector(v) <= 0) return Bytes();
    return Bytes(v.begin(), v.end());
}

// One DER element at p within [p, end): tag, definite minimal length, contents.
inline bool derElement(const uint8_t*& p, const uint8_t* end, uint8_t tag, const uint8_t*& content, size_t& len) {
    if (end - p < 2 || p[0] != tag) return false;
    size_t n = p[1];
    const uint8_t* q = p + 2;
    if (n & 0x80) {
        const size_t k = n & 0x7F;
        if (k == 0 || k > 4 || (size_t)(end - q) < k || q[0] == 0) return false;
        n = 0;
        for (size_t i = 0; i < k; ++i) n = (n << 8) | q[i];
        q += k;
        if (n < 128) return false;  // the short form was required
    }
    if ((size_t)(end - q) < n) return false;
    content = q;
    len = n;
    p = q + n;
    return true;
}

// A non-negative INTEGER in minimal form: its magnitude without the sign octet.
inline bool derInteger(const uint8_t*& p, const uint8_t* end, Bytes& out) {
    const uint8_t* c;
    size_t n;
    if (!derElement(p, end, 0x02, c, n) || n == 0) return false;
    if (c[0] & 0x80) return false;                           // negative
    if (n > 1 && c[0] == 0 && (c[1] & 0x80) == 0) return false;  // not minimal
    out.assign(c, c + n);
    return true;
}

// SEQUENCE { INTEGER r, INTEGER s } filling the whole value.
inline bool parseSigDer(const Bytes& sig, Bytes& r, Bytes& s) {
    const uint8_t* p = sig.data();
    const uint8_t* end = p + sig.size();
    const uint8_t* c;
    size_t n;
    if (!derElement(p, end, 0x30, c, n) || p != end) return false;
    const uint8_t* q = c;
    return derInteger(q, c + n, r) && derInteger(q, c + n, s) && q == c + n;
}

}  // namespace dlwp

#endif
