// Identifiers of the post-quantum and composite signature algorithms, and the
// description of any signature identifier the module's core signs or verifies
// with: its hashes, the key that signs and, for a composite, its traditional
// half. All tables are constants built on first use.
#ifndef LIBX509_PQALGOS_H
#define LIBX509_PQALGOS_H

#if defined(SUITE_MODULE_BUILD)

#include <cstddef>
#include <cstdint>
#include <string>

#include "LvCryptoMech.h"
#include "LvHash.h"
#include "asnobjid.h"
#include "subpubki.h"

class AlgorithmIdentifier;

// Key-algorithm codes the module's build adds to SubPubKeyInfo::KeyAlgo.
enum : int {
    KEY_ALGO_ED25519 = 53,  // and X25519
    KEY_ALGO_ED448 = 54,    // and X448
    KEY_ALGO_MLDSA44 = 300,
    KEY_ALGO_MLDSA65 = 301,
    KEY_ALGO_MLDSA87 = 302,
    KEY_ALGO_HASH_MLDSA44 = 303,
    KEY_ALGO_HASH_MLDSA65 = 304,
    KEY_ALGO_HASH_MLDSA87 = 305,
    KEY_ALGO_MLKEM = 306,
    KEY_ALGO_SLHDSA_FIRST = 307,       // 307..318: SLH-DSA parameter sets
    KEY_ALGO_HASH_SLHDSA_FIRST = 319,  // 319..330: HashSLH-DSA
    KEY_ALGO_COMPOSITE_FIRST = 400,    // 400..417: composite ML-DSA
    KEY_ALGO_COMPOSITE_LAST = 417
};

struct SignatureAlgoParameters {
    LvHashAlgo hashAlgo;  // 0: no separate hash
    uint64_t hashLength;
    LvHashAlgo componentHashAlgo;  // hash of a composite's traditional half
    uint64_t componentHashLength;
    int32_t signatureAlgorithm;
    int32_t keyAlgorithm;   // a composite's ML-DSA half
    int32_t tradAlgorithm;  // nonzero only for composites
};

// False, with `out` untouched, for an identifier not in the table.
bool signatureAlgoIdToSignatureAlgoParameters(const ASNobjectId& oid, SignatureAlgoParameters& out);
// As the OID form; for RSASSA-PSS the hash of readable parameters replaces both hashes.
bool signatureAlgoIdToSignatureAlgoParameters(const AlgorithmIdentifier& algorithm, SignatureAlgoParameters& out);

// The key-algorithm code of a post-quantum, EdDSA/X25519/X448 or composite key
// identifier; KEY_ALGO_UNKNOWN for any other.
SubPubKeyInfo::KeyAlgo pqKeyAlgoOfOid(const ASNobjectId& oid);

LvCryptoMech::NISTSecurityLevel getMLDSANISTSecurityLevel(const ASNobjectId& oid);
LvCryptoMech::NISTSecurityLevel oid2NISTSecurityLevel(const ASNobjectId& oid);
LvCryptoMech::NISTSecurityLevel keyAlgoMLDSA2NISTSecurityLevel(SubPubKeyInfo::KeyAlgo algo);
const ASNobjectId& getMLDSASigAlgoOID(LvCryptoMech::NISTSecurityLevel level);

size_t compositeOID2RSAKeyLen(const ASNobjectId& oid);
bool compositeOID2ECDomainOID(const ASNobjectId& oid, ASNobjectId& curve);
const std::string& compositeOID2Label(const ASNobjectId& oid);

// Signature identifiers for a key and a hash.
void getAlgorithmIdentifier4RSA(LvHashAlgo hash, bool pss, AlgorithmIdentifier& out);
void getAlgorithmIdentifier4ECDSA(LvHashAlgo hash, AlgorithmIdentifier& out);
void getAlgorithmIdentifier4AlgoAndHash(const ASNobjectId& keyOid, LvHashAlgo hash, AlgorithmIdentifier& out);

#endif
#endif
