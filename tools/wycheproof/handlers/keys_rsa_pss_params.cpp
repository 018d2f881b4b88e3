// RSA vectors verified through the key structures: RSASSA-PSS with the
// parameters in the key's algorithm identifier
// (rsassa_pss_with_parameters_verify_schema.json), and PKCS#1 v1.5 and PSS
// verification files whose keys come as DER only (no hex key fields). The
// SubjectPublicKeyInfo is read here, the RSAPublicKey from its BIT STRING, and
// the signature is checked against the identifier that came with the key.
#include <memory>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "algid.h"
#include "algmap.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "asnseql.h"
#include "hash_names.h"
#include "rsapukey.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using Bytes = std::vector<uint8_t>;

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }
class Spki : public ASNsequenceF {
public:
    Spki() : ASNsequenceF(0) {}
    long read_contents(GenericFile* file, long length) override
    {
        // The two members are read with the low eight bits of this object's own flags.
        const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
        const long a = algorithm.read(file, length, f);
        // The count in a is what the identifier took up. An error or zero is passed on unchanged,
        // and an identifier that fills the whole contents gives 0, since nothing would be left for
        // the key.
        if (a <= 0 || a >= length)
            return a <= 0 ? a : 0;
        const long b = key.read(file, length - a, f);
        if (b <= 0)
            return b;
        // Both members must fill the sequence exactly, so octets left after the key give 0. With
        // contents of 290 octets and an identifier of 15, the BIT STRING has to take 275.
        return a + b == length ? 1 : 0;
    }
    long write_contents(GenericFile* file) const override
    {
        // Writes in the order read_contents expects and stops at the first member that fails,
        // returning that member's result.
        const long r = algorithm.write(file);
        return r <= 0 ? r : key.write(file);
    }
    // Has to count the same members that write_contents emits, because a DER header states the
    // length ahead of the contents.
    long lenOfBody() const override { return algorithm.getLength() + key.getLength(); }

    AlgorithmIdentifier algorithm;
    ASNbitstr key;
};

// The read must consume the whole buffer, so octets trailing the outer structure make it fail. An
// empty buffer is refused before any read. loadKey uses this for the outer structure and again for
// the key inside it.
template <class T>
bool readExactly(T& obj, const Bytes& der)
{
    return !der.empty() &&
           obj.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0) ==
               static_cast<long>(der.size());
}

// The key and its identifier from the group's DER SubjectPublicKeyInfo.
bool loadKey(const Json& group, RSAPublicKey& key, AlgorithmIdentifier& algo)
{
    Spki spki;
    if (!readExactly(spki, wycheproof::unhex(group["publicKeyDer"].str())))
        return false;
    const char* bits = spki.key.getMemory();
    const long n = spki.key.getContentsLength();
    // The first content octet of a BIT STRING counts the unused bits at its end. It must be 0
    // because a DER structure is whole octets, and at least one octet has to follow it.
    if (bits == nullptr || n < 2 || bits[0] != 0)
        return false;
    // Skips the count octet: contents of 271 octets leave 270 for the RSAPublicKey.
    if (!readExactly(key, Bytes(bits + 1, bits + n)))
        return false;
    // Set only once the key has been read, so after a failure algo is as the caller passed it,
    // while key may have been touched.
    algo = spki.algorithm;
    return true;
}

Bytes digestOf(LvHashAlgo hash, const Bytes& msg)
{
    std::unique_ptr<LvHash> h(lvHashCreateObject(hash));
    static const unsigned char none = 0;
    // data() of an empty vector may be null, so an empty message is passed as a real address with
    // length 0.
    h->process(msg.empty() ? &none : msg.data(), static_cast<unsigned int>(msg.size()));
    const unsigned char* d = h->getHashPtr();
    // The digest is copied while h still exists, since the pointer was obtained from that object.
    return Bytes(d, d + h->getHashOctets());
}

// The key's verify calls report success as 0; any other value counts as a rejection.
Outcome verdict(int result) { return result == 0 ? Outcome::Accepted : Outcome::Rejected; }

// Gives an empty signature a non-null address as well. The octet is static, so the pointer stays
// valid after the return.
const unsigned char* ptrOf(const Bytes& b)
{
    static const unsigned char none = 0;
    return b.empty() ? &none : b.data();
}

// The constant exists for its initialiser, which registers the handler during static
// initialisation.
const bool pssWithParams = wycheproof::registerHandler(
    {"rsassa_pss_with_parameters_verify_schema.json",
     [](const Json& file) { return file["algorithm"].str() == "RSASSA-PSS"; },
     [](const Json&, const Json& group, const Json& test) -> wycheproof::Result {
         RSAPublicKey key;
         AlgorithmIdentifier algo;
         if (!loadKey(group, key, algo))
             return Outcome::Rejected;
         // The identifier names the hash that digests the message.
         LvHashAlgo hash = static_cast<LvHashAlgo>(0), mgfHash = static_cast<LvHashAlgo>(0);
         LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
         unsigned long salt = 0;
         // Only hash is used afterwards, to digest the message. The verification receives the
         // whole identifier instead of the salt and mask values read here.
         if (!rsaPssAlgoIdToSignatureParams(algo, &hash, &salt, &mgf, &mgfHash, nullptr, nullptr))
             return Outcome::Rejected;
         const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
         const Bytes d = digestOf(hash, msg);
         return verdict(key.verifySignatureDigest(d.data(), static_cast<unsigned int>(d.size()), algo, ptrOf(sig),
                                                  static_cast<unsigned int>(sig.size())));
     }});

// Files whose groups carry the key in DER only.
bool derOnly(const Json& file)
{
    const Json& groups = file["testGroups"];
    if (groups.size() == 0)
        return false;
    // A single group with a hex key, or without a DER key, disqualifies the file. The handlers in
    // rsa_handlers.cpp for the same schemas want "publicKey" in every group, so the two sets
    // cannot claim the same file.
    for (const Json& g : groups.items())
        if (g.has("publicKey") || !g.has("publicKeyDer"))
            return false;
    return true;
}

const bool pkcs1DerOnly = wycheproof::registerHandler(
    {"rsassa_pkcs1_verify_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSASSA-PKCS1-v1_5" && derOnly(file); },
     [](const Json&, const Json& group, const Json& test) -> wycheproof::Result {
         RSAPublicKey key;
         AlgorithmIdentifier algo;
         // The key is read before the hash is looked up, so an unreadable key is a rejection even
         // where the hash would have led to a skip.
         if (!loadKey(group, key, algo))
             return Outcome::Rejected;
         const LvHashAlgo hash = wphash::byName(group["sha"].str());
         // "SHA-512/224" folds to "SHA512/224", which matches no table entry, so byName gives 0
         // and the case is skipped.
         if (!hash)
             return wycheproof::skipped("hash not in the suite's hash factory");
         const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
         const Bytes d = digestOf(hash, msg);
         return verdict(key.verifySignatureDigestPkcsV15(d.data(), static_cast<unsigned int>(d.size()), hash,
                                                         ptrOf(sig), static_cast<unsigned int>(sig.size())));
     }});

const bool pssDerOnly = wycheproof::registerHandler(
    {"rsassa_pss_verify_schema_v1.json",
     [](const Json& file) { return file["algorithm"].str() == "RSASSA-PSS" && derOnly(file); },
     [](const Json&, const Json& group, const Json& test) -> wycheproof::Result {
         RSAPublicKey key;
         AlgorithmIdentifier algo;
         if (!loadKey(group, key, algo))
             return Outcome::Rejected;
         if (group["mgf"].str() != "MGF1")
             return wycheproof::skipped("mask generation other than MGF1");
         // The message hash and the mask hash are separate fields and may differ, so both must be
         // available.
         const LvHashAlgo hash = wphash::byName(group["sha"].str()), mgfHash = wphash::byName(group["mgfSha"].str());
         if (!hash || !mgfHash)
             return wycheproof::skipped("hash not in the suite's hash factory");
         const Bytes msg = wycheproof::unhex(test["msg"].str()), sig = wycheproof::unhex(test["sig"].str());
         const Bytes d = digestOf(hash, msg);
         return verdict(key.verifySignatureDigestPkcsPss(d.data(), static_cast<unsigned int>(d.size()), hash,
                                                         ptrOf(sig), static_cast<unsigned int>(sig.size()),
                                                         LV_MGF_ALGO_MGF1, mgfHash, group["sLen"].integer()));
     }});

}  // namespace
