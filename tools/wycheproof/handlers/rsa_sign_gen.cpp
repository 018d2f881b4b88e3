// RSASSA-PKCS1-v1_5 signature generation (rsassa_pkcs1_generate_schema_v1): the
// suite signs the message with the group's private key and must give exactly
// the file's signature. The key is taken twice: from its PKCS#8 encoding through
// PrivateKeyInfo and RSAPrivateKey (the path stored keys take), and from the
// hex fields through LvRsaPrivateKey and LvRsaSigPkcsV15; both must sign alike.
// A case is accepted only when both give the expected signature; a refusal to
// read the key or to sign, or any other signature, is a rejection.
#include <memory>
#include <string>
#include <vector>

#include "LvHashFactory.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "hash_names.h"
#include "lvasym.h"
#include "pkcs8.h"
#include "rsa_keys.h"
#include "rsaprkey.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using wycheproof::Result;
using Bytes = std::vector<uint8_t>;

Bytes digestOf(LvHashAlgo algo, const Bytes& msg) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    h->init();
    if (!msg.empty()) h->step(msg.data(), (unsigned)msg.size());
    h->finish();
    return Bytes(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
}

// The masking generator of the private operation, seeded from the system.
void seed(LvRbg& rbg) {
    LvOctet s[32];
    lvRbgOsEntropy(s, sizeof s);
    rbg.init(s, sizeof s);
}

// Through the stored-key path; empty when the key is refused or signing fails.
Bytes signPkcs8(const Json& group, LvHashAlgo hash, const Bytes& digest) {
    const Bytes der = wycheproof::unhex(group["privateKeyPkcs8"].str());
    PrivateKeyInfo info;
    if (der.empty() ||
        info.readFromBuff(reinterpret_cast<const char*>(der.data()), (long)der.size(), 0) != (long)der.size())
        return {};
    RSAPrivateKey key;
    if (info.getRSA(key) != 0) return {};
    LvRbgHashIso18031 rbg(256);
    seed(rbg);
    MemFile out;
    if (key.signRsaPkcs(digest.data(), (unsigned)digest.size(), hash, rbg, out) != 0) return {};
    return Bytes(out.pBuf, out.pBuf + out.len);
}

// Through the crypto library's key and scheme.
Bytes signFields(const Json& group, LvHashAlgo hash, const Bytes& digest) {
    LvRsaPrivateKey key;
    wprsa::loadPrivate(key, group);
    LvRbgHashIso18031 rbg(256);
    seed(rbg);
    LvRsaSigPkcsV15 scheme;
    scheme.setHashAlgo(hash);
    scheme.setPrivateKey(&key);
    scheme.setRbg(&rbg);
    scheme.setOptions(LV_RSA_SIG_OPTION_MASKING);
    Bytes out(scheme.getMaxSignatureOctets());
    out.resize(scheme.sign(digest.data(), (unsigned)digest.size(), out.data(), (unsigned)out.size()));
    return out;
}

bool supports(const Json& file) {
    if (file["algorithm"].str() != "RSASSA-PKCS1-v1_5") return false;
    for (const Json& g : file["testGroups"].items())
        if (wphash::byName(g["sha"].str())) return true;
    return false;
}

Result run(const Json&, const Json& group, const Json& test) {
    if (wprsa::hasOtherPrimes(group)) return wycheproof::skipped(wprsa::multiPrimeReason);
    const LvHashAlgo hash = wphash::byName(group["sha"].str());
    if (!hash) return wycheproof::skipped("hash not in the suite's hash factory");
    const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
    const Bytes digest = digestOf(hash, msg);
    if (signPkcs8(group, hash, digest) != sig) return Outcome::Rejected;
    return signFields(group, hash, digest) == sig ? Outcome::Accepted : Outcome::Rejected;
}

const bool reg = wycheproof::registerHandler({"rsassa_pkcs1_generate_schema_v1.json", supports, run});

}  // namespace
