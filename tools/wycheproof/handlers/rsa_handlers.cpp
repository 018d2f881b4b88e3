// RSA vectors: PKCS#1 v1.5 signature verification (rsassa_pkcs1_verify_schema_v1),
// PSS verification without parameters (rsassa_pss_verify_schema_v1), PKCS#1
// v1.5 decryption (rsaes_pkcs1_decrypt_schema_v1) and OAEP decryption with a
// label (rsaes_oaep_decrypt_schema_v1). Keys come from the groups' hex fields;
// files whose keys come as DER only are read in keys_rsa_pss_params.cpp.
#include <string>
#include <vector>

#include "LvException.h"
#include "hash_names.h"
#include "lvasym.h"
#include "rsa_keys.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using wycheproof::Result;
using Bytes = std::vector<uint8_t>;

const char* const noHash = "hash not in the suite's hash factory";
const char* const noMgf = "mask generation other than MGF1";

Bytes field(const Json& obj, const char* key) { return wycheproof::unhex(obj[key].str()); }

// Why the group's hashes cannot run; empty when they can.
std::string groupGap(const Json& group, bool withMgf) {
    if (!wphash::byName(group["sha"].str())) return noHash;
    // PKCS#1 v1.5 signatures have no mask generation, so the mask fields are not looked at for
    // them.
    if (!withMgf) return std::string();
    if (group["mgf"].str() != "MGF1") return noMgf;
    if (!wphash::byName(group["mgfSha"].str())) return noHash;
    return std::string();
}

// The file is ours when its algorithm matches, its groups carry the key in the
// field the handler reads, and at least one group can run.
bool runnable(const Json& file, const char* algorithm, const char* keyField, bool withMgf) {
    if (file["algorithm"].str() != algorithm) return false;
    bool any = false;
    for (const Json& g : file["testGroups"].items()) {
        // One group without the key field rules out the file, even when an earlier group could
        // run.
        if (!g.has(keyField)) return false;
        // With groups for SHA-512/224 and SHA-256 the first has a gap and the second none, so the
        // file is taken. The handlers therefore ask groupGap again for each case and skip those of
        // the first group. A file without groups leaves any false.
        any = any || groupGap(g, withMgf).empty();
    }
    return any;
}

void loadPublic(LvRsaPublicKey& k, const Json& group) {
    const Json& j = group["publicKey"];
    const Bytes n = field(j, "modulus"), e = field(j, "publicExponent");
    k.setN(n.data(), (unsigned)n.size());
    k.setE(e.data(), (unsigned)e.size());
}

// Takes the message itself, not a digest. The hash argument is 0 because the callers have already
// given sig its hash, through setHashAlgo or the constructor, along with the public key.
Outcome verifyWith(LvRsaSig& sig, const Json& test) {
    const Bytes msg = field(test, "msg"), s = field(test, "sig");
    const bool ok = sig.verifyProcess(msg.data(), (unsigned)msg.size(), s.data(), (unsigned)s.size(), (LvHashAlgo)0);
    return ok ? Outcome::Accepted : Outcome::Rejected;
}

const bool pkcs1Verify = wycheproof::registerHandler(
    {"rsassa_pkcs1_verify_schema_v1.json",
     [](const Json& file) { return runnable(file, "RSASSA-PKCS1-v1_5", "publicKey", false); },
     [](const Json&, const Json& group, const Json& test) -> Result {
         const std::string gap = groupGap(group, false);
         if (!gap.empty()) return wycheproof::skipped(gap);
         // The key is declared before sig, which is handed its address, so it is destroyed after
         // sig.
         LvRsaPublicKey key;
         loadPublic(key, group);
         LvRsaSigPkcsV15 sig;
         sig.setHashAlgo(wphash::byName(group["sha"].str()));
         sig.setPublicKey(&key);
         return verifyWith(sig, test);
     }});

const bool pssVerify = wycheproof::registerHandler(
    {"rsassa_pss_verify_schema_v1.json",
     [](const Json& file) { return runnable(file, "RSASSA-PSS", "publicKey", true); },
     [](const Json&, const Json& group, const Json& test) -> Result {
         const std::string gap = groupGap(group, true);
         if (!gap.empty()) return wycheproof::skipped(gap);
         LvRsaPublicKey key;
         loadPublic(key, group);
         // Salt length and both hashes come from the group. MGF1 can be fixed here because
         // groupGap has turned away any other mask generation.
         LvRsaSigPkcsPss sig((unsigned)group["sLen"].integer(), nullptr, wphash::byName(group["sha"].str()),
                             LV_MGF_ALGO_MGF1, wphash::byName(group["mgfSha"].str()));
         sig.setPublicKey(&key);
         return verifyWith(sig, test);
     }});

// A non-null oaep selects the decryption with a label, otherwise cipher is used. The OAEP handler
// passes the same object as both arguments. The last argument is the key length in octets, which
// bounds the plaintext.
Outcome decryptWith(const LvRsaCipher& cipher, const LvRsaCipherPkcsOaep* oaep, const Json& test, unsigned int k) {
    const Bytes ct = field(test, "ct"), msg = field(test, "msg");
    Bytes label;
    // A case without a label is decrypted with an empty one.
    if (test.has("label")) label = field(test, "label");
    // At least one octet is allocated, so out.data() points at storage even for a key length of 0.
    Bytes out(k ? k : 1);
    unsigned int n;
    if (oaep)
        n = oaep->decryptWithLabel(ct.data(), (unsigned)ct.size(), label.data(), (unsigned)label.size(), out.data(),
                                   (unsigned)out.size());
    else
        n = cipher.decrypt(ct.data(), (unsigned)ct.size(), out.data(), (unsigned)out.size());
    // Vector equality compares lengths too, so the buffer is first cut to the count returned. With
    // a 256-octet key and a 20-octet message it shrinks from 256 to 20.
    out.resize(n);
    return out == msg ? Outcome::Accepted : Outcome::Rejected;
}

// The file is chosen by its algorithm alone, since this padding involves no hash that might be
// unavailable.
const bool pkcs1Decrypt = wycheproof::registerHandler(
    {"rsaes_pkcs1_decrypt_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSAES-PKCS1-v1_5"; },
     [](const Json&, const Json& group, const Json& test) -> Result {
         // Checked before loading, because loadPrivate reads only the two primes and would ignore
         // the others.
         if (wprsa::hasOtherPrimes(group)) return wycheproof::skipped(wprsa::multiPrimeReason);
         LvRsaPrivateKey key;
         wprsa::loadPrivate(key, group);
         LvRsaCipherPkcsV15 cipher(nullptr);
         cipher.setPrivateKey(&key);
         return decryptWith(cipher, nullptr, test, key.getKeyOctets());
     }});

const bool oaepDecrypt = wycheproof::registerHandler(
    {"rsaes_oaep_decrypt_schema_v1.json",
     [](const Json& file) { return runnable(file, "RSAES-OAEP", "privateKey", true); },
     [](const Json&, const Json& group, const Json& test) -> Result {
         // Gaps in the hashes are reported ahead of extra primes, so a case with both is skipped
         // for its hash.
         const std::string gap = groupGap(group, true);
         if (!gap.empty()) return wycheproof::skipped(gap);
         if (wprsa::hasOtherPrimes(group)) return wycheproof::skipped(wprsa::multiPrimeReason);
         LvRsaPrivateKey key;
         wprsa::loadPrivate(key, group);
         LvRsaCipherPkcsOaep cipher(nullptr, wphash::byName(group["sha"].str()), LV_MGF_ALGO_MGF1,
                                    wphash::byName(group["mgfSha"].str()));
         cipher.setPrivateKey(&key);
         return decryptWith(cipher, &cipher, test, key.getKeyOctets());
     }});

}  // namespace
