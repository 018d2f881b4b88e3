// RSA vectors: PKCS#1 v1.5 signature verification (rsassa_pkcs1_verify_schema_v1),
// PSS verification without parameters (rsassa_pss_verify_schema_v1), PKCS#1
// v1.5 decryption (rsaes_pkcs1_decrypt_schema_v1) and OAEP decryption with a
// label (rsaes_oaep_decrypt_schema_v1). Keys come from the groups' hex fields.
#include <string>
#include <vector>

#include "LvException.h"
#include "lvasym.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using Bytes = std::vector<uint8_t>;

// 0 for a hash the suite does not offer.
LvHashAlgo hashOf(const std::string& name) {
    static const struct {
        const char* name;
        LvHashAlgo algo;
    } names[] = {{"SHA-1", LV_HASH_DHF_ALGO_SHA1},         {"SHA-224", LV_HASH_DHF_ALGO_SHA224},
                 {"SHA-256", LV_HASH_DHF_ALGO_SHA256},     {"SHA-384", LV_HASH_DHF_ALGO_SHA384},
                 {"SHA-512", LV_HASH_DHF_ALGO_SHA512},     {"SHA3-224", LV_HASH_DHF_ALGO_SHA3_224},
                 {"SHA3-256", LV_HASH_DHF_ALGO_SHA3_256},  {"SHA3-384", LV_HASH_DHF_ALGO_SHA3_384},
                 {"SHA3-512", LV_HASH_DHF_ALGO_SHA3_512}};
    for (const auto& n : names)
        if (name == n.name) return n.algo;
    return (LvHashAlgo)0;
}

Bytes field(const Json& obj, const char* key) { return wycheproof::unhex(obj[key].str()); }

void loadPublic(LvRsaPublicKey& k, const Json& group) {
    const Json& j = group["publicKey"];
    const Bytes n = field(j, "modulus"), e = field(j, "publicExponent");
    k.setN(n.data(), (unsigned)n.size());
    k.setE(e.data(), (unsigned)e.size());
}

void loadPrivate(LvRsaPrivateKey& k, const Json& group) {
    const Json& j = group["privateKey"];
    const Bytes n = field(j, "modulus"), e = field(j, "publicExponent"), d = field(j, "privateExponent");
    const Bytes p = field(j, "prime1"), q = field(j, "prime2"), dp = field(j, "exponent1");
    const Bytes dq = field(j, "exponent2"), qi = field(j, "coefficient");
    k.setN(n.data(), (unsigned)n.size());
    k.setE(e.data(), (unsigned)e.size());
    k.setD(d.data(), (unsigned)d.size());
    k.setP(p.data(), (unsigned)p.size());
    k.setQ(q.data(), (unsigned)q.size());
    k.setDMP(dp.data(), (unsigned)dp.size());
    k.setDMQ(dq.data(), (unsigned)dq.size());
    k.setIQMP(qi.data(), (unsigned)qi.size());
    k.optimize();
}

Outcome verifyWith(LvRsaSig& sig, const Json& test) {
    const Bytes msg = field(test, "msg"), s = field(test, "sig");
    const bool ok = sig.verifyProcess(msg.data(), (unsigned)msg.size(), s.data(), (unsigned)s.size(), (LvHashAlgo)0);
    return ok ? Outcome::Accepted : Outcome::Rejected;
}

const bool pkcs1Verify = wycheproof::registerHandler(
    {"rsassa_pkcs1_verify_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSASSA-PKCS1-v1_5"; },
     [](const Json&, const Json& group, const Json& test) {
         const LvHashAlgo h = hashOf(group["sha"].str());
         if (!h) return Outcome::Skipped;
         LvRsaPublicKey key;
         loadPublic(key, group);
         LvRsaSigPkcsV15 sig;
         sig.setHashAlgo(h);
         sig.setPublicKey(&key);
         return verifyWith(sig, test);
     }});

const bool pssVerify = wycheproof::registerHandler(
    {"rsassa_pss_verify_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSASSA-PSS"; },
     [](const Json&, const Json& group, const Json& test) {
         const LvHashAlgo h = hashOf(group["sha"].str());
         const LvHashAlgo mh = hashOf(group["mgfSha"].str());
         if (!h || !mh || group["mgf"].str() != "MGF1") return Outcome::Skipped;
         LvRsaPublicKey key;
         loadPublic(key, group);
         LvRsaSigPkcsPss sig((unsigned)group["sLen"].integer(), nullptr, h, LV_MGF_ALGO_MGF1, mh);
         sig.setPublicKey(&key);
         return verifyWith(sig, test);
     }});

Outcome decryptWith(const LvRsaCipher& cipher, const LvRsaCipherPkcsOaep* oaep, const Json& test, unsigned int k) {
    const Bytes ct = field(test, "ct"), msg = field(test, "msg");
    Bytes label;
    if (test.has("label")) label = field(test, "label");
    Bytes out(k ? k : 1);
    unsigned int n;
    if (oaep)
        n = oaep->decryptWithLabel(ct.data(), (unsigned)ct.size(), label.data(), (unsigned)label.size(), out.data(),
                                   (unsigned)out.size());
    else
        n = cipher.decrypt(ct.data(), (unsigned)ct.size(), out.data(), (unsigned)out.size());
    out.resize(n);
    return out == msg ? Outcome::Accepted : Outcome::Rejected;
}

const bool pkcs1Decrypt = wycheproof::registerHandler(
    {"rsaes_pkcs1_decrypt_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSAES-PKCS1-v1_5"; },
     [](const Json&, const Json& group, const Json& test) {
         LvRsaPrivateKey key;
         loadPrivate(key, group);
         LvRsaCipherPkcsV15 cipher(nullptr);
         cipher.setPrivateKey(&key);
         return decryptWith(cipher, nullptr, test, key.getKeyOctets());
     }});

const bool oaepDecrypt = wycheproof::registerHandler(
    {"rsaes_oaep_decrypt_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSAES-OAEP"; },
     [](const Json&, const Json& group, const Json& test) {
         const LvHashAlgo h = hashOf(group["sha"].str());
         const LvHashAlgo mh = hashOf(group["mgfSha"].str());
         if (!h || !mh || group["mgf"].str() != "MGF1") return Outcome::Skipped;
         LvRsaPrivateKey key;
         loadPrivate(key, group);
         LvRsaCipherPkcsOaep cipher(nullptr, h, LV_MGF_ALGO_MGF1, mh);
         cipher.setPrivateKey(&key);
         return decryptWith(cipher, &cipher, test, key.getKeyOctets());
     }});

}  // namespace
