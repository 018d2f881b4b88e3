// Display names of signature schemes and hash algorithms from one table, the
// descriptions of signature and public-key algorithm identifiers, digest and
// cipher identifier lookups, and the builders of signature algorithm identifiers.
#ifndef MISC_ALGNAMES_H
#define MISC_ALGNAMES_H

#include <string>

#include "LvBc.h"
#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnobjid.h"
#include "ecdomain.h"
#include "rsaparam.h"

// 0 RSA PKCS#1 v1.5, 1 DSA, 2 ECDSA, 3 RSA-PSS, -1 none (a hash alone).
typedef int KeyScheme;

// The result is new[] memory for the caller to delete[]. The attribute lets the compiler check the
// arguments from position 2 against the format in position 1.
char* smprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// These lookups return pointers into the static name table, or null when no row matches; do not
// free them.
const char* getSignatureAlgoName(KeyScheme scheme, LvHashAlgo hash);
const char* getHashAlgoName(LvHashAlgo hash);
const char* getSignatureSchemeName(KeyScheme scheme);
bool isHashAlgoSupportedForScheme(KeyScheme scheme, LvHashAlgo hash);
// Returns hashes in table order, not numeric order: after 13, scheme 0 continues with 8 and 7.
LvHashAlgo getNextSignatureAlgo(KeyScheme scheme, LvHashAlgo hash);

KeyScheme getSignatureAlgorithmScheme(const AlgorithmIdentifier& id, LvHashAlgo* hash);
const char* getSignatureAlgoDescription(const AlgorithmIdentifier& id);
const char* getPublicKeyAlgoDescription(const AlgorithmIdentifier& id);

// The build functions come in pairs. The char* form returns new[] memory that the caller must
// delete[], or null; the std::string form frees it itself and returns 1, or 0 with out unchanged.
char* buildSignatureAlgoDescription(const AlgorithmIdentifier& id, bool detailed);
int buildSignatureAlgoDescription(std::string& out, const AlgorithmIdentifier& id, bool detailed);
char* buildPublicKeyAlgoDescription(const AlgorithmIdentifier& id, bool detailed);
int buildPublicKeyAlgoDescription(std::string& out, const AlgorithmIdentifier& id, bool detailed);

// Null means that no standard curve was matched.
const char* getEcDomainParametersName(const AlgorithmIdentifier& id);
const char* getEcDomainParametersName(const ECDomainParameters& params);
const char* getEcDomainParametersName(const ECSpecifiedDomain& domain);
const char* getEcDomainParametersName(const ASNobjectId& curve);

// Pass ~0ul as saltLength for the digest length and 0 as mgfHash for the same hash.
char* buildRsaPssSignatureAlgoDescription(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                          unsigned long saltLength);
int buildRsaPssSignatureAlgoDescription(std::string& out, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                        unsigned long saltLength);
char* buildRsaPssSignatureAlgoDescription(const RsaPssParams& params);
int buildRsaPssSignatureAlgoDescription(std::string& out, const RsaPssParams& params);
char* buildRsaPssSignatureAlgoDescription(const AlgorithmIdentifier& id);
int buildRsaPssSignatureAlgoDescription(std::string& out, const AlgorithmIdentifier& id);

// The lookups and builders from here on return 1 on success and 0 on failure; the lookups accept
// null for outputs that are not wanted.
int digestToOidAndLen(LvHashAlgo hash, ASNobjectId* oid, unsigned int* length, std::string* name);
int digestOidToParameters(const ASNobjectId& oid, unsigned int* length, LvHashAlgo* hash, std::string* name);
// Lengths are in bytes: AES-256 gives block 16 and key 32.
int bcOidToParameters(const ASNobjectId& oid, unsigned int* blockLength, LvBcAlgo* algo, bool* deviceVariant,
                      std::string* name, int* keyLength);

int buildRsaPssSignatureAlgorithmIdentifier(AlgorithmIdentifier& id, LvHashAlgo hash);
int buildSignatureAlgorithmIdentifier(AlgorithmIdentifier& id, KeyScheme scheme, LvHashAlgo hash);

#endif
