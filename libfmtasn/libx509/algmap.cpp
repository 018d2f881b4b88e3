// Algorithm-identifier tables: one row per identifier, looked up top to bottom.
#include "algmap.h"

#include <cstring>

#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "algid.h"
#include "asnoids.h"
#include "rsaparam.h"

namespace {

// Ties one signature identifier to its hash and its digest length in octets. The row keeps the
// address of the identifier, so a table can be laid out before the identifier objects are
// constructed; a lookup dereferences that address and so must not run before those objects exist.
struct SigRow {
    const ASNobjectId* oid;
    LvHashAlgo hash;
    int length;
};

// SHA-1 appears twice because two identifiers are accepted for it on reading. rsaRowForHash
// reaches the second of them by its index, 2, so inserting, removing or moving a row above it
// changes the identifier written for SHA-1.
const SigRow kRsaRows[] = {
    {&OID_MD5_WITH_RSA_ENC, LV_HASH_DHF_ALGO_MD5, 16},
    {&OID_SHA1_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA1, 20},
    {&OID_SHA1_WITH_RSA_ENC1, LV_HASH_DHF_ALGO_SHA1, 20},
    {&OID_SHA256_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA256, 32},
    {&OID_SHA384_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA384, 48},
    {&OID_SHA512_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA512, 64},
    {&OID_SHA224_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA224, 28},
    {&OID_SHA3_256_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA3_256, 32},
    {&OID_SHA3_384_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA3_384, 48},
    {&OID_SHA3_512_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA3_512, 64},
    {&OID_SHA3_224_WITH_RSA_ENC, LV_HASH_DHF_ALGO_SHA3_224, 28},
    {&OID_RIPEMD160_WITH_RSA_ENC, LV_HASH_DHF_ALGO_RIPEMD160, 20},
};

// DSA with the SHA-2 and SHA-3 digests (the NIST signature arc), kept out of
// the shared identifier table like the KDF scheme below.
const ASNobjectId kDsaWithSha224("2.16.840.1.101.3.4.3.1");
const ASNobjectId kDsaWithSha256("2.16.840.1.101.3.4.3.2");
const ASNobjectId kDsaWithSha384("2.16.840.1.101.3.4.3.3");
const ASNobjectId kDsaWithSha512("2.16.840.1.101.3.4.3.4");
const ASNobjectId kDsaWithSha3_224("2.16.840.1.101.3.4.3.5");
const ASNobjectId kDsaWithSha3_256("2.16.840.1.101.3.4.3.6");
const ASNobjectId kDsaWithSha3_384("2.16.840.1.101.3.4.3.7");
const ASNobjectId kDsaWithSha3_512("2.16.840.1.101.3.4.3.8");

// Only the first kDsaWritableRows rows are chosen when signing; the others are
// recognised on reading, so that the signatures of other senders verify.
const SigRow kDsaRows[] = {
    {&OID_DSA_WITH_SHA1, LV_HASH_DHF_ALGO_SHA1, 20},
    {&OID_DSA_WITH_RIPEMD160, LV_HASH_DHF_ALGO_RIPEMD160, 20},
    {&kDsaWithSha224, LV_HASH_DHF_ALGO_SHA224, 28},
    {&kDsaWithSha256, LV_HASH_DHF_ALGO_SHA256, 32},
    {&kDsaWithSha384, LV_HASH_DHF_ALGO_SHA384, 48},
    {&kDsaWithSha512, LV_HASH_DHF_ALGO_SHA512, 64},
    {&kDsaWithSha3_224, LV_HASH_DHF_ALGO_SHA3_224, 28},
    {&kDsaWithSha3_256, LV_HASH_DHF_ALGO_SHA3_256, 32},
    {&kDsaWithSha3_384, LV_HASH_DHF_ALGO_SHA3_384, 48},
    {&kDsaWithSha3_512, LV_HASH_DHF_ALGO_SHA3_512, 64},
};
// Counts from the top of kDsaRows: index 0 (SHA-1) and index 1 (RIPEMD-160) may be written, index
// 2 (SHA-224) and later may not. A row meant for reading only belongs after these two.
constexpr std::size_t kDsaWritableRows = 2;

// Each hash occurs once here and no row is limited to reading, so the table maps both ways without
// a special case.
const SigRow kEcdsaRows[] = {
    {&OID_ECDSA_WITH_SHA1, LV_HASH_DHF_ALGO_SHA1, 20},
    {&OID_ECDSA_WITH_SHA224, LV_HASH_DHF_ALGO_SHA224, 28},
    {&OID_ECDSA_WITH_SHA256, LV_HASH_DHF_ALGO_SHA256, 32},
    {&OID_ECDSA_WITH_SHA384, LV_HASH_DHF_ALGO_SHA384, 48},
    {&OID_ECDSA_WITH_SHA512, LV_HASH_DHF_ALGO_SHA512, 64},
    {&OID_ECDSA_WITH_SHA3_224, LV_HASH_DHF_ALGO_SHA3_224, 28},
    {&OID_ECDSA_WITH_SHA3_256, LV_HASH_DHF_ALGO_SHA3_256, 32},
    {&OID_ECDSA_WITH_SHA3_384, LV_HASH_DHF_ALGO_SHA3_384, 48},
    {&OID_ECDSA_WITH_SHA3_512, LV_HASH_DHF_ALGO_SHA3_512, 64},
};

// dhSinglePass-stdDH-sha1kdf-scheme (SEC 1), kept out of the shared table.
const ASNobjectId kDhSha1KdfScheme("1.3.133.16.840.63.0.2");

// Holds no length, unlike SigRow: the lookups ask the crypto library for it by hash. The name is a
// string literal, so callers receive a pointer that stays valid and must not be freed.
struct DigestRow {
    const ASNobjectId* oid;
    LvHashAlgo hash;
    const char* name;
};

// The ECDH single-pass KDF identifiers of RFC 5753 (the SHA-1 one of
// SEC 1, which other senders use by default, among them) stand for their hash
// on reading; the forward direction always takes the first row of a hash.
const DigestRow kDigestRows[] = {
    {&OID_MD5, LV_HASH_DHF_ALGO_MD5, "MD5"},
    {&OID_SHA1, LV_HASH_DHF_ALGO_SHA1, "SHA-1"},
    {&kDhSha1KdfScheme, LV_HASH_DHF_ALGO_SHA1, "SHA-1"},
    {&OID_SHA224, LV_HASH_DHF_ALGO_SHA224, "SHA-224"},
    {&OID_DHKEY_SHA224_KDF, LV_HASH_DHF_ALGO_SHA224, "SHA-224"},
    {&OID_SHA256, LV_HASH_DHF_ALGO_SHA256, "SHA-256"},
    {&OID_DHKEY_SHA256_KDF, LV_HASH_DHF_ALGO_SHA256, "SHA-256"},
    {&OID_SHA384, LV_HASH_DHF_ALGO_SHA384, "SHA-384"},
    {&OID_DHKEY_SHA384_KDF, LV_HASH_DHF_ALGO_SHA384, "SHA-384"},
    {&OID_SHA512, LV_HASH_DHF_ALGO_SHA512, "SHA-512"},
    {&OID_DHKEY_SHA512_KDF, LV_HASH_DHF_ALGO_SHA512, "SHA-512"},
    {&OID_SHA3_224, LV_HASH_DHF_ALGO_SHA3_224, "SHA-3-224"},
    {&OID_SHA3_256, LV_HASH_DHF_ALGO_SHA3_256, "SHA-3-256"},
    {&OID_SHA3_384, LV_HASH_DHF_ALGO_SHA3_384, "SHA-3-384"},
    {&OID_SHA3_512, LV_HASH_DHF_ALGO_SHA3_512, "SHA-3-512"},
    {&OID_RIPEMD160, LV_HASH_DHF_ALGO_RIPEMD160, "RIPEMD-160"},
};

// Key length 0: the key length comes from the cipher's own parameters.
struct CipherRow {
    const ASNobjectId* oid;
    // Block and key lengths are in octets: AES-256 has 16 and 32.
    int block;
    int cipher;  // 0: the crypto library has no value for it
    bool device;
    int key;
    const char* name;
};

// Cipher value and name do not identify a row by themselves. The three AES rows share
// LV_BC_ALGO_AES and differ in key length (16, 24 or 32), and the device rows repeat the names of
// plain ones, so a caller may need the key length and the device flag as well.
const CipherRow kCipherRows[] = {
    {&OID_DES_CBC, 8, LV_BC_ALGO_DES, false, 8, "DES"},
    {&OID_DES_EDE3_CBC, 8, LV_BC_ALGO_TDES, false, 24, "DES-EDE"},
    {&OID_AES128_CBC, 16, LV_BC_ALGO_AES, false, 16, "AES-128"},
    {&OID_AES192_CBC, 16, LV_BC_ALGO_AES, false, 24, "AES-192"},
    {&OID_AES256_CBC, 16, LV_BC_ALGO_AES, false, 32, "AES-256"},
    {&OID_DES_EEE3_CBC, 8, LV_BC_ALGO_DES_EEE, false, 24, "DES-EEE"},
    {&OID_DESX_EEE3_CBC, 8, LV_BC_ALGO_DES_XEEEX, false, 40, "DES-XEEEX"},
    {&OID_NASZ1, 8, 0, false, 32, "NASZ1"},
    {&OID_DES_EDE3_CBC_VORTA, 8, LV_BC_ALGO_TDES, true, 24, "DES-EDE"},
    {&OID_DES_EEE3_CBC_VORTA, 8, LV_BC_ALGO_DES_EEE, true, 24, "DES-EEE"},
    {&OID_DESX_EEE3_CBC_VORTA, 8, LV_BC_ALGO_DES_XEEEX, true, 40, "DES-XEEEX"},
    {&OID_RC2_CBC, 8, LV_BC_ALGO_RC2, false, 0, "RC2"},
};

// Taking the array by reference lets N be deduced, so the loop covers exactly the rows of the
// table and a new row needs no count to be updated. The result points into the static table.
template <std::size_t N>
const SigRow* findByOid(const SigRow (&rows)[N], const ASNobjectId& oid)
{
    for (const SigRow& r : rows)
        if (*r.oid == oid)
            return &r;
    return nullptr;
}

// The first row of a hash wins, so where a hash has several identifiers the order of the table
// decides which one is written.
template <std::size_t N>
const SigRow* findByHash(const SigRow (&rows)[N], LvHashAlgo hash)
{
    for (const SigRow& r : rows)
        if (r.hash == hash)
            return &r;
    return nullptr;
}

// Accepts the null of a failed search, so a lookup can be passed straight in. Both outputs are
// then left untouched, which lets signatureAlgoIdToDigestParameters try one table after another
// with the same variables.
bool sigToDigest(const SigRow* row, int* digestLength, LvHashAlgo* hash)
{
    if (row == nullptr)
        return false;
    if (digestLength)
        *digestLength = row->length;
    if (hash)
        *hash = row->hash;
    return true;
}

// Follows the same rule in the other direction: a null row answers false and nothing is written.
bool digestToSig(const SigRow* row, ASNobjectId* oid, int* digestLength)
{
    if (row == nullptr)
        return false;
    if (oid)
        *oid = *row->oid;
    if (digestLength)
        *digestLength = row->length;
    return true;
}

// SHA-1 is the row of the PKCS#1 identifier: 1.3.14.3.2.29 is only accepted.
const SigRow* rsaRowForHash(LvHashAlgo hash)
{
    // findByHash would stop at index 1, the other SHA-1 identifier, so this hash needs a fixed
    // index.
    if (hash == LV_HASH_DHF_ALGO_SHA1)
        return &kRsaRows[2];
    return findByHash(kRsaRows, hash);
}

}  // namespace

bool rsaPkcsV15SigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash)
{
    return sigToDigest(findByOid(kRsaRows, oid), digestLength, hash);
}

// SHA-256, for example, yields OID_SHA256_WITH_RSA_ENC and 32. The search has to go through
// rsaRowForHash, not findByHash, to keep the choice made for SHA-1.
bool digestToRsaPkcsV15SigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength)
{
    return digestToSig(rsaRowForHash(hash), oid, digestLength);
}

bool dsaSigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash)
{
    return sigToDigest(findByOid(kDsaRows, oid), digestLength, hash);
}

bool digestToDsaSigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength)
{
    const SigRow* row = findByHash(kDsaRows, hash);
    // The position in the table decides. SHA-256 sits at index 3, which is not below 2, so it is
    // turned into a failed search, although dsaSigAndDigOidToDigestParameters accepts its
    // identifier.
    if (row != nullptr && row >= kDsaRows + kDsaWritableRows)
        row = nullptr;
    return digestToSig(row, oid, digestLength);
}

bool ecDsaSigAndDigOidToDigestParameters(const ASNobjectId& oid, int* digestLength, LvHashAlgo* hash)
{
    return sigToDigest(findByOid(kEcdsaRows, oid), digestLength, hash);
}

bool digestToECDsaSigAndDigOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* digestLength)
{
    return digestToSig(findByHash(kEcdsaRows, hash), oid, digestLength);
}

// Key-derivation identifiers answer like the plain digest: OID_DHKEY_SHA256_KDF gives the SHA-256
// value, 32 octets and the name "SHA-256". Mapping that hash back with digestToOidAndLen yields
// OID_SHA256, so a round trip does not preserve the identifier.
const char* digestOidToParameters(const ASNobjectId& oid, int* length, LvHashAlgo* hash)
{
    for (const DigestRow& r : kDigestRows) {
        if (*r.oid == oid) {
            if (hash)
                *hash = r.hash;
            if (length)
                *length = static_cast<int>(LvGenericHash::getGenericHashOctets(r.hash));
            return r.name;
        }
    }
    return nullptr;
}

const char* digestToOidAndLen(LvHashAlgo hash, ASNobjectId* oid, int* length)
{
    // Without a length pointer the crypto library is not asked about the hash, so an unknown value
    // then ends in a null result instead of an exception.
    if (length) {
        try {
            *length = static_cast<int>(LvGenericHash::getGenericHashOctets(hash));
        } catch (const LvException& e) {
            throw ZirizException(e.what());
        }
    }
#ifdef SUITE_MODULE_BUILD
    // These two values have no row in kDigestRows, so they must be answered before the loop. Their
    // length has already been written above.
    if (static_cast<int>(hash) == 14 || static_cast<int>(hash) == 15) {
        if (oid)
            *oid = static_cast<int>(hash) == 14 ? OID_SHAKE128 : OID_SHAKE256;
        return static_cast<int>(hash) == 14 ? "SHAKE128" : "SHAKE256";
    }
#endif
    for (const DigestRow& r : kDigestRows) {
        if (r.hash == hash) {
            if (oid)
                *oid = *r.oid;
            return r.name;
        }
    }
    return nullptr;
}

// What the caller asks for affects what is accepted: a row without a cipher value or without a
// fixed key length fails only when that value is requested. OID_RC2_CBC gives "RC2" and block
// length 8 when keyLength is null, but a null result when it is not. Outputs stored before such a
// refusal keep their new values, so they count only when a name is returned.
const char* bcOidToParameters(const ASNobjectId& oid, int* blockLength, LvBcAlgo* cipher, bool* deviceVariant,
                              int* keyLength)
{
    // Cleared ahead of the search, so an unknown identifier leaves the flag false.
    if (deviceVariant)
        *deviceVariant = false;
    for (const CipherRow& r : kCipherRows) {
        if (!(*r.oid == oid))
            continue;
        if (blockLength)
            *blockLength = r.block;
        // OID_NASZ1 takes this branch: its name, block length 8 and key length 32 can be obtained,
        // but a request for the cipher value is refused.
        if (r.cipher == 0) {
            if (cipher)
                return nullptr;
        } else if (cipher) {
            *cipher = static_cast<LvBcAlgo>(r.cipher);
        }
        if (deviceVariant)
            *deviceVariant = r.device;
        if (r.key == 0) {
            if (keyLength)
                return nullptr;
        } else if (keyLength) {
            *keyLength = r.key;
        }
        return r.name;
    }
    return nullptr;
}

bool isRsaPkcsV15SigAndDigOid(const ASNobjectId& oid) { return findByOid(kRsaRows, oid) != nullptr; }

// PSS uses one identifier for every hash and states the hash in the parameters, so there is no
// table to search and a match says nothing about the digest.
bool isRsaPkcsPssSigAndDigOid(const ASNobjectId& oid) { return oid == OID_RSASSA_PSS; }

bool isDsaSigAndDigOid(const ASNobjectId& oid) { return findByOid(kDsaRows, oid) != nullptr; }

bool isECDsaSigAndDigOid(const ASNobjectId& oid) { return findByOid(kEcdsaRows, oid) != nullptr; }

bool isRsaAnySigOid(const ASNobjectId& oid) { return isRsaPkcsV15SigAndDigOid(oid) || isRsaPkcsPssSigAndDigOid(oid); }

// The PSS identifier counts as a key identifier too, because a key can be bound to that scheme. A
// match here therefore does not rule out a signature identifier.
bool isRsaSubPubKeyOid(const ASNobjectId& oid)
{
    return oid == OID_RSA || oid == OID_RSA_ENC || oid == OID_RSAES_OAEP || oid == OID_RSASSA_PSS;
}

// Tries the three tables first, where the identifier alone settles the hash, and then PSS, where
// the hash has to be decoded from the parameters. The outputs are written only on success.
bool signatureAlgoIdToDigestParameters(const AlgorithmIdentifier& algo, LvHashAlgo* hash, unsigned int* digestLength)
{
    int len = 0;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    if (rsaPkcsV15SigAndDigOidToDigestParameters(algo.algorithm, &len, &h) ||
        dsaSigAndDigOidToDigestParameters(algo.algorithm, &len, &h) ||
        ecDsaSigAndDigOidToDigestParameters(algo.algorithm, &len, &h)) {
        if (hash)
            *hash = h;
        if (digestLength)
            *digestLength = static_cast<unsigned int>(len);
        return true;
    }
    unsigned long salt = 0, trailer = 0;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    LvHashAlgo mgfHash = LV_HASH_DHF_ALGO_SHA1;
    // Only the hash is wanted, so pointers are passed for the other values to let non-default ones
    // through, such as a salt length of 32. The null at the end makes a PSS identifier without
    // parameters fail.
    if (!rsaPssAlgoIdToSignatureParams(algo, &h, &salt, &mgf, &mgfHash, &trailer, nullptr))
        return false;
    if (hash)
        *hash = h;
    if (digestLength)
        *digestLength = LvGenericHash::getGenericHashOctets(h);
    return true;
}

// A false result can come after some outputs have been stored, since the hash is written before
// the mask generation function is checked. Callers may use the outputs only when the answer is
// true.
bool rsaPssAlgoIdToSignatureParams(const RsaPssParams* params, LvHashAlgo* hash, unsigned long* saltLength,
                                   LvMgfAlgo* mgf, LvHashAlgo* mgfHash, unsigned long* trailerField)
{
    // Set first because both paths need it: it is the default when there are no parameters, and
    // the starting value handed to getMaskGenAlgorithm otherwise.
    if (mgfHash)
        *mgfHash = LV_HASH_DHF_ALGO_SHA1;
    // No parameters stand for the defaults of the scheme: SHA-1, MGF1 with SHA-1, a salt of 20
    // octets and trailer field 1.
    if (params == nullptr) {
        if (hash)
            *hash = LV_HASH_DHF_ALGO_SHA1;
        if (mgf)
            *mgf = LV_MGF_ALGO_MGF1;
        if (saltLength)
            *saltLength = 20;
        if (trailerField)
            *trailerField = 1;
        return true;
    }
    LvHashAlgo h = params->getHashAlgorithm();
    int m = params->getMaskGenAlgorithm(mgfHash);
    long salt = params->getSaltLength();
    long trailer = params->getTrailerField();
    // Zero is treated as no usable hash, and a negative m below as no usable mask generation
    // function.
    if (static_cast<int>(h) == 0)
        return false;
    if (hash)
        *hash = h;
    if (m < 0)
        return false;
    if (mgf)
        *mgf = static_cast<LvMgfAlgo>(m);
    else if (m != LV_MGF_ALGO_MGF1)
        return false;
    // With a null saltLength, a salt of 32 is refused here instead of being dropped unnoticed,
    // because a caller that assumed 20 would work with the wrong scheme parameters.
    if (saltLength)
        *saltLength = static_cast<unsigned long>(salt);
    else if (salt != 20)
        return false;
    if (trailerField) {
        *trailerField = static_cast<unsigned long>(trailer);
        return true;
    }
    return trailer == 1;
}

bool rsaPssAlgoIdToSignatureParams(const AlgorithmIdentifier& algo, LvHashAlgo* hash, unsigned long* saltLength,
                                   LvMgfAlgo* mgf, LvHashAlgo* mgfHash, unsigned long* trailerField,
                                   bool* parametersPresent)
{
    if (!(algo.algorithm == OID_RSASSA_PSS))
        return false;
    // A caller that passes this pointer learns that the parameters are absent and carries on. One
    // that passes null could not tell, so absence is a failure for it.
    if (parametersPresent)
        *parametersPresent = algo.parametersPresent;
    else if (!algo.parametersPresent)
        return false;
    RsaPssParams params(0x30);
    // When the parameters are absent the decoding is skipped, and the values are taken from params
    // as it was constructed.
    if (algo.parametersPresent && params.readAny(&algo.parameters) != 1)
        return false;
    return rsaPssAlgoIdToSignatureParams(&params, hash, saltLength, mgf, mgfHash, trailerField);
}

bool rsaOaepAlgoIdToEncryptionParams(const RsaOaepParams* params, LvHashAlgo* hash, LvMgfAlgo* mgf,
                                     LvHashAlgo* mgfHash, const unsigned char** label, unsigned long* labelLength)
{
    if (params == nullptr) {
        if (hash)
            *hash = LV_HASH_DHF_ALGO_SHA1;
        if (mgf)
            *mgf = LV_MGF_ALGO_MGF1;
        if (mgfHash)
            *mgfHash = LV_HASH_DHF_ALGO_SHA1;
        if (label)
            *label = nullptr;
        if (labelLength)
            *labelLength = 0;
        return true;
    }
    LvHashAlgo h = params->getHashAlgorithm();
    if (static_cast<int>(h) == 0)
        return false;
    // The mask generation hash is held in a local until every check has passed, so a false result
    // leaves all outputs as they were.
    LvHashAlgo mh = LV_HASH_DHF_ALGO_SHA1;
    int m = params->getMaskGenAlgorithm(mgfHash ? &mh : nullptr);
    if (m < 0)
        return false;
    if (hash)
        *hash = h;
    if (mgf)
        *mgf = static_cast<LvMgfAlgo>(m);
    if (mgfHash)
        *mgfHash = mh;
    if (label)
        *label = params->getPSourceMemory();
    if (labelLength)
        *labelLength = params->getPSourceMemoryLen();
    return true;
}

bool rsaOaepAlgoIdToEncryptionParams(const AlgorithmIdentifier& algo, LvHashAlgo* hash, LvMgfAlgo* mgf,
                                     LvHashAlgo* mgfHash, std::vector<unsigned char>* label)
{
    // Absent parameters are refused outright here, whereas the PSS counterpart can accept them.
    if (!(algo.algorithm == OID_RSAES_OAEP) || !algo.parametersPresent)
        return false;
    RsaOaepParams params(0x30);
    if (params.readAny(&algo.parameters) != 1)
        return false;
    const unsigned char* p = nullptr;
    unsigned long n = 0;
    if (!rsaOaepAlgoIdToEncryptionParams(&params, hash, mgf, mgfHash, &p, &n))
        return false;
    // The copy has to happen before the return, because p points into params, which is destroyed
    // there. Clearing first makes sure that an empty label replaces whatever the vector held.
    if (label) {
        label->clear();
        if (p != nullptr && n > 0)
            label->assign(p, p + n);
    }
    return true;
}
