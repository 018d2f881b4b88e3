// Mappings between the identifiers of signature, digest and block-cipher
// algorithms and the crypto library's algorithm values, and the decoding of
// the RSASSA-PSS and RSAES-OAEP parameters into scheme parameters. Every
// output pointer may be null; for the PSS and OAEP parameters a null output
// means that the caller accepts only the default of that parameter.
#ifndef LIBX509_ALGMAP_H
#define LIBX509_ALGMAP_H

#include <vector>

#include "LvBc.h"
#include "LvHash.h"
#include "LvMgf.h"
#include "asnobjid.h"

class AlgorithmIdentifier;
class RsaPssParams;
class RsaOaepParams;

bool rsaPkcsV15SigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash);
bool digestToRsaPkcsV15SigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength);
bool dsaSigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash);
bool digestToDsaSigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength);
bool ecDsaSigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash);
bool digestToECDsaSigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength);

// The digest's name ("SHA-256"), or null for an unknown identifier.
const char* digestOidToParameters(const ASNobjectId& oid, int* length, LvHashAlgo* hash);
// Writes the digest length of any hash the crypto library knows (an unknown
// value raises ZirizException), then the identifier; null without one.
const char* digestToOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* length);

const char* bcOidToParameters(const ASNobjectId& oid, int* blockLength, LvBcAlgo* cipher, bool* deviceVariant,
                              int* keyLength);

bool isRsaPkcsV15SigAndDigOid(const ASNobjectId& oid);
bool isRsaPkcsPssSigAndDigOid(const ASNobjectId& oid);
bool isDsaSigAndDigOid(const ASNobjectId& oid);
bool isECDsaSigAndDigOid(const ASNobjectId& oid);
bool isRsaAnySigOid(const ASNobjectId& oid);
bool isRsaSubPubKeyOid(const ASNobjectId& oid);

bool signatureAlgoIdToDigestParameters(const AlgorithmIdentifier& algo, LvHashAlgo* hash,
                                       unsigned int* digestLength);

bool rsaPssAlgoIdToSignatureParams(const RsaPssParams* params, LvHashAlgo* hash, unsigned long* saltLength,
                                   LvMgfAlgo* mgf, LvHashAlgo* mgfHash, unsigned long* trailerField);
bool rsaPssAlgoIdToSignatureParams(const AlgorithmIdentifier& algo, LvHashAlgo* hash, unsigned long* saltLength,
                                   LvMgfAlgo* mgf, LvHashAlgo* mgfHash, unsigned long* trailerField,
                                   bool* parametersPresent);

// The label pointer points into `params` and lives as long as it.
bool rsaOaepAlgoIdToEncryptionParams(const RsaOaepParams* params, LvHashAlgo* hash, LvMgfAlgo* mgf,
                                     LvHashAlgo* mgfHash, const unsigned char** label, unsigned long* labelLength);
// The parameters are decoded inside the function, so the label is handed back
// as a copy in `label` (empty for the default empty label).
bool rsaOaepAlgoIdToEncryptionParams(const AlgorithmIdentifier& algo, LvHashAlgo* hash, LvMgfAlgo* mgf,
                                     LvHashAlgo* mgfHash, std::vector<unsigned char>* label);

#endif
