// ECDSA verification vectors: DER signatures (ecdsa_verify_schema_v1) and
// r ‖ s of fixed length (ecdsa_p1363_verify_schema_v1), through
// LvGeneralDsaSig over every prime or binary curve of the suite's table of
// standard domains.
#include <string>

#include "LvException.h"
#include "dl_common.h"
#include "lvgeneraldsa.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

// Every group must name a curve and a hash the suite has.
bool supports(const Json& file) {
    if (file.strOr("algorithm", "") != "ECDSA" || !file.has("testGroups")) return false;
    for (const Json& g : file["testGroups"].items()) {
        if (!g.has("publicKey") || !g["publicKey"].has("curve")) return false;
        if (!dlwp::curveByName(g["publicKey"]["curve"].str()) || dlwp::hashOf(g.strOr("sha", "")) == 0) return false;
    }
    return true;
}

Outcome verify(const Json& group, const Json& test, bool p1363) {
    const LvGeneralDsaKeyDomain* dom = getStdECDomain(dlwp::curveByName(group["publicKey"]["curve"].str()));
    const Bytes q = wycheproof::unhex(group["publicKey"]["uncompressed"].str());
    const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
    LvGeneralDsaPublicKey pub;
    pub.setDomain(dom);
    pub.setH(q.data(), (unsigned)q.size());
    Bytes r, s;
    if (p1363) {
        const size_t n = dom->getGenOrder().octets();
        if (sig.size() != 2 * n) return Outcome::Rejected;
        r.assign(sig.begin(), sig.begin() + n);
        s.assign(sig.begin() + n, sig.end());
    } else if (!dlwp::parseSigDer(sig, r, s)) {
        return Outcome::Rejected;
    }
    // The whole digest goes in: the library keeps its leftmost bits up to the
    // order's bit length (SHA-256 on a 160- or 192-bit order).
    const Bytes dig = dlwp::digest(dlwp::hashOf(group["sha"].str()), msg);
    LvGeneralDsaSig v;
    v.setPublicKey(&pub);
    return v.verify(dig.data(), (unsigned)dig.size(), r.data(), (unsigned)r.size(), s.data(), (unsigned)s.size())
               ? Outcome::Accepted
               : Outcome::Rejected;
}

const bool regDer = wycheproof::registerHandler(
    {"ecdsa_verify_schema_v1.json", supports,
     [](const Json&, const Json& group, const Json& test) { return verify(group, test, false); }});
const bool regP1363 = wycheproof::registerHandler(
    {"ecdsa_p1363_verify_schema_v1.json", supports,
     [](const Json&, const Json& group, const Json& test) { return verify(group, test, true); }});

}  // namespace
