// ECDSA verification vectors: DER signatures (ecdsa_verify_schema_v1) and
// r ‖ s of fixed length (ecdsa_p1363_verify_schema_v1), through
// LvGeneralDsaSig over the standard curve domains.
#include <string>

#include "LvException.h"
#include "dl_common.h"
#include "lvgeneraldsa.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

bool supports(const Json& file) {
    if (file["algorithm"].str() != "ECDSA") return false;
    for (const Json& g : file["testGroups"].items())
        if (!dlwp::curveByName(g["publicKey"]["curve"].str()) || dlwp::hashOf(g["sha"].str()) == 0) return false;
    return true;
}

Outcome verify(const Json& group, const Json& test, bool p1363) {
    const dlwp::Curve* c = dlwp::curveByName(group["publicKey"]["curve"].str());
    const Bytes q = wycheproof::unhex(group["publicKey"]["uncompressed"].str());
    const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
    LvGeneralDsaPublicKey pub;
    pub.setDomain(c->domain);
    pub.setH(q.data(), (unsigned)q.size());
    Bytes r, s;
    if (p1363) {
        const size_t n = c->domain->getGenOrder().octets();
        if (sig.size() != 2 * n) return Outcome::Rejected;
        r.assign(sig.begin(), sig.begin() + n);
        s.assign(sig.begin() + n, sig.end());
    } else if (!dlwp::parseSigDer(sig, r, s)) {
        return Outcome::Rejected;
    }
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
