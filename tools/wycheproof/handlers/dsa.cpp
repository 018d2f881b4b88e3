// DSA verification vectors (dsa_verify_schema_v1, DER signatures, and
// dsa_p1363_verify_schema_v1) through LvDsaSig over a domain built from the
// group's p, q and g.
#include <string>

#include "LvException.h"
#include "dl_common.h"
#include "lvdsa.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

// One group with an unknown hash turns the whole file down, so verify can use hashOf for its group
// without checking for 0.
bool supports(const Json& file) {
    if (file["algorithm"].str() != "DSA") return false;
    for (const Json& g : file["testGroups"].items())
        if (dlwp::hashOf(g["sha"].str()) == 0) return false;
    return true;
}

Outcome verify(const Json& group, const Json& test, bool p1363) {
    const Json& k = group["publicKey"];
    const Bytes p = wycheproof::unhex(k["p"].str()), q = wycheproof::unhex(k["q"].str()),
                g = wycheproof::unhex(k["g"].str()), y = wycheproof::unhex(k["y"].str());
    // The key gets the address of dom, and the verifier below gets the address of pub. Declared in
    // this order, both outlive the verifier, as locals are destroyed in reverse.
    LvDsaKeyDomain dom;
    dom.setP(p.data(), (unsigned)p.size());
    dom.setQ(q.data(), (unsigned)q.size());
    dom.setG(g.data(), (unsigned)g.size());
    dom.setValidWithoutValidation();  // the group's parameters are given as trusted
    LvDsaPublicKey pub;
    pub.setDomain(&dom);
    pub.setY(y.data(), (unsigned)y.size());
    const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
    Bytes r, s;
    if (p1363) {
        // Both halves have the octet length of q. With n = 32 the signature must be 64 octets: r
        // is the first 32 and s the rest. The size check comes first, so the iterators stay inside
        // sig.
        const size_t n = dom.getQ().octets();
        if (sig.size() != 2 * n) return Outcome::Rejected;
        r.assign(sig.begin(), sig.begin() + n);
        s.assign(sig.begin() + n, sig.end());
    } else if (!dlwp::parseSigDer(sig, r, s)) {
        return Outcome::Rejected;
    }
    const Bytes dig = dlwp::digest(dlwp::hashOf(group["sha"].str()), msg);
    LvDsaSig v;
    v.setPublicKey(&pub);
    return v.verify(dig.data(), (unsigned)dig.size(), r.data(), (unsigned)r.size(), s.data(), (unsigned)s.size())
               ? Outcome::Accepted
               : Outcome::Rejected;
}

// The handler is registered while this constant is initialised, so no other call in this file is
// needed. The two registrations differ in the schema name and in the flag that tells verify how to
// split the signature.
const bool regDer = wycheproof::registerHandler(
    {"dsa_verify_schema_v1.json", supports,
     [](const Json&, const Json& group, const Json& test) { return verify(group, test, false); }});
const bool regP1363 = wycheproof::registerHandler(
    {"dsa_p1363_verify_schema_v1.json", supports,
     [](const Json&, const Json& group, const Json& test) { return verify(group, test, true); }});

}  // namespace
