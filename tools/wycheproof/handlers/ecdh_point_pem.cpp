// ECDH vectors whose peer key is a bare encoded point (ecdh_ecpoint_test_schema:
// uncompressed or compressed, as given) or whose keys are DUD texts
// (ecdh_pem_test_schema: a SubjectPublicKeyInfo and a PKCS#8 or SEC 1 private
// key, read with the suite's own DUD, X.509 and PKCS#8 readers). Any prime or
// binary curve of the suite's table of standard domains runs; the shared secret
// comes from LvGeneralDhSecret, which checks the peer's point against our domain.
#include <string>

#include "Dud.h"
#include "LvException.h"
#include "dl_common.h"
#include "ecprvkey.h"
#include "lvgeneraldh.h"
#include "pkcs8.h"
#include "runner.h"
#include "subpubki.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

bool supportsEncoding(const Json& file, const char* encoding) {
    if (file.strOr("algorithm", "") != "ECDH" || !file.has("testGroups")) return false;
    for (const Json& g : file["testGroups"].items())
        if (g.strOr("encoding", encoding) != encoding || !dlwp::curveByName(g.strOr("curve", ""))) return false;
    return true;
}

// x(d·Q) over our domain, compared with the expected secret; a point off our
// curve, the identity or a point outside the subgroup is refused by the library.
Outcome agree(const LvGeneralDsaKeyDomain* dom, const Bytes& point, const unsigned char* d, unsigned dLen,
              const Json& test) {
    if (point.empty() || dLen == 0) return Outcome::Rejected;
    LvGeneralDsaPublicKey peer;
    peer.setDomain(dom);
    try {
        peer.setH(point.data(), (unsigned)point.size());
    } catch (const LvException&) {
        return Outcome::Rejected;  // malformed, or not on the curve
    }
    LvGeneralDsaPrivateKey own;
    own.setDomain(dom);
    own.setLogH(d, dLen);
    LvGeneralDhSecret dh;
    dh.setPrivateKey(&own);
    dh.setPublicKey(&peer);
    try {
        dh.generateSecret();
    } catch (const LvInvalidKeyException&) {
        return Outcome::Rejected;
    }
    Bytes z(dh.getSecretOctets());
    dh.getSecret(z.data(), (unsigned)z.size());
    return z == wycheproof::unhex(test["shared"].str()) ? Outcome::Accepted : Outcome::Rejected;
}

Outcome runPoint(const Json&, const Json& group, const Json& test) {
    const LvGeneralDsaKeyDomain* dom = getStdECDomain(dlwp::curveByName(group["curve"].str()));
    const Bytes point = wycheproof::unhex(test["public"].str()), d = wycheproof::unhex(test["private"].str());
    return agree(dom, point, d.data(), (unsigned)d.size(), test);
}

// The whole DER value read into obj; false when it does not read or leaves
// octets over.
bool readWhole(ASNobject& obj, const DerObject& der) {
    if (der.empty()) return false;
    return obj.readFromBuff(reinterpret_cast<const char*>(der.data()), (long)der.size(), 0) == (long)der.size();
}

// The private scalar of a PKCS#8 PrivateKeyInfo or a bare SEC 1 ECPrivateKey;
// its curve, when the key names one, must be ours.
bool privateScalar(const std::string& text, const LvGeneralDsaKeyDomain* dom, ECPrivateKey& key) {
    const DerObject der = ZUDAVARUVO::dudToDer(text);
    PrivateKeyInfo info;
    if (readWhole(info, der)) {
        if (info.getEC(key) != 0) return false;
    } else {
        key.clean();
        if (!readWhole(key, der)) return false;
    }
    return !key.hasParameters || key.parameters.inner.compare(*dom);
}

Outcome runPem(const Json&, const Json& group, const Json& test) {
    const LvGeneralDsaKeyDomain* dom = getStdECDomain(dlwp::curveByName(group["curve"].str()));
    SubPubKeyInfo spki;
    if (!readWhole(spki, ZUDAVARUVO::dudToDer(test["public"].str())) || !spki.isEcKey()) return Outcome::Rejected;
    // Named or explicit, the peer's parameters must give our domain.
    if (!spki.ecParams.compare(*dom)) return Outcome::Rejected;
    unsigned long n = 0;
    const unsigned char* k = spki.keyOctets(n);
    if (!k) return Outcome::Rejected;
    ECPrivateKey key;
    if (!privateScalar(test["private"].str(), dom, key)) return Outcome::Rejected;
    return agree(dom, Bytes(k, k + n), reinterpret_cast<const unsigned char*>(key.privateKey.getMemory()),
                 (unsigned)key.privateKey.getContentsLength(), test);
}

// The older files name the schemas without the version suffix.
const bool regPoint = wycheproof::registerHandler(
    {"ecdh_ecpoint_test_schema_v1.json", [](const Json& f) { return supportsEncoding(f, "ecpoint"); }, runPoint});
const bool regPointOld = wycheproof::registerHandler(
    {"ecdh_ecpoint_test_schema.json", [](const Json& f) { return supportsEncoding(f, "ecpoint"); }, runPoint});
const bool regPem = wycheproof::registerHandler(
    {"ecdh_pem_test_schema_v1.json", [](const Json& f) { return supportsEncoding(f, "pem"); }, runPem});
const bool regPemOld = wycheproof::registerHandler(
    {"ecdh_pem_test_schema.json", [](const Json& f) { return supportsEncoding(f, "pem"); }, runPem});

}  // namespace
