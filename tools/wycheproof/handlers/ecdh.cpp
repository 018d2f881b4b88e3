// ECDH vectors (ecdh_test_schema_v1): the peer's key is a DER
// SubjectPublicKeyInfo, read with the lvbasic DER helpers; only named curves
// are taken, and a key naming another curve than the group's is refused. Any
// prime or binary curve of the suite's table of standard domains runs.
#include <cstring>
#include <string>

#include "LvDer.h"
#include "LvException.h"
#include "dl_common.h"
#include "lvgeneraldh.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

const Bytes kEcPublicKey = wycheproof::unhex("06072a8648ce3d0201");

bool supports(const Json& file) {
    if (file.strOr("algorithm", "") != "ECDH" || !file.has("testGroups")) return false;
    for (const Json& g : file["testGroups"].items()) {
        if (g.strOr("encoding", "asn") != "asn") return false;
        const StdECDesc* row = dlwp::curveByName(g.strOr("curve", ""));
        if (!row || dlwp::curveOidDer(row).empty()) return false;
    }
    return true;
}

// The point of SEQUENCE { SEQUENCE { ecPublicKey, namedCurve }, BIT STRING };
// false for anything else (explicit parameters included).
bool parseSpki(const Bytes& der, const Bytes& curveOid, Bytes& point) {
    const unsigned char* p = der.data();
    const unsigned char* end = p + der.size();
    if (der.size() < 2 || p[0] != 0x30 || isReallyConstructed(p, end)) return false;
    if (getLengthILC(p, end) != der.size()) return false;
    const unsigned char* seqEnd = end;
    const unsigned char* alg = leaveIL(p, end);
    if (alg >= seqEnd || alg[0] != 0x30 || isReallyConstructed(alg, seqEnd)) return false;
    const unsigned char* algEnd = alg + getLengthILC(alg, seqEnd);
    const unsigned char* oid = leaveIL(alg, seqEnd);
    if (oid >= algEnd || oid[0] != 0x06) return false;
    const unsigned oidLen = getLengthILC(oid, algEnd);
    if (oidLen != kEcPublicKey.size() || std::memcmp(oid, kEcPublicKey.data(), oidLen) != 0) return false;
    const unsigned char* named = oid + oidLen;
    if (named >= algEnd || named[0] != 0x06) return false;
    const unsigned namedLen = getLengthILC(named, algEnd);
    if (named + namedLen != algEnd) return false;
    if (namedLen != curveOid.size() || std::memcmp(named, curveOid.data(), namedLen) != 0) return false;
    const unsigned char* bits = algEnd;
    if (bits >= seqEnd || bits[0] != 0x03) return false;
    if (bits + getLengthILC(bits, seqEnd) != seqEnd) return false;
    const unsigned n = getLengthC(bits, seqEnd);
    const unsigned char* c = leaveIL(bits, seqEnd);
    if (n < 2 || c[0] != 0) return false;  // no unused bits
    point.assign(c + 1, c + n);
    return true;
}

Outcome run(const Json&, const Json& group, const Json& test) {
    const StdECDesc* row = dlwp::curveByName(group["curve"].str());
    const LvGeneralDsaKeyDomain* dom = getStdECDomain(row);
    const Bytes pub = wycheproof::unhex(test["public"].str()), priv = wycheproof::unhex(test["private"].str()),
                shared = wycheproof::unhex(test["shared"].str());
    Bytes point;
    try {
        if (!parseSpki(pub, dlwp::curveOidDer(row), point)) return Outcome::Rejected;
    } catch (const LvException&) {
        return Outcome::Rejected;  // an element overruns the encoding
    }
    LvGeneralDsaPublicKey peer;
    peer.setDomain(dom);
    peer.setH(point.data(), (unsigned)point.size());  // off the curve: refused here
    LvGeneralDsaPrivateKey own;
    own.setDomain(dom);
    own.setLogH(priv.data(), (unsigned)priv.size());
    LvGeneralDhSecret dh;
    dh.setPrivateKey(&own);
    dh.setPublicKey(&peer);
    dh.generateSecret();
    Bytes z(dh.getSecretOctets());
    dh.getSecret(z.data(), (unsigned)z.size());
    return z == shared ? Outcome::Accepted : Outcome::Rejected;
}

const bool reg = wycheproof::registerHandler({"ecdh_test_schema_v1.json", supports, run});

}  // namespace
