// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
// (RFC 8017, A.1.1), with its conversion to the crypto library's key, kept for
// reuse, and the verification and encryption operations run on it.
//
// Result codes of the operations: 0 success (valid signature), 1 invalid
// signature / nothing produced / a length that does not fit the key, 2 key not
// usable, 3 wrong length or parameter, 4 unknown or unsupported algorithm (or
// a failure inside the PSS encoding), 5 output cannot be sized, 6 the random
// generator repeated itself. A verification that the crypto library cannot
// carry out with this key (it raises an exception) gives 1.
#ifndef LIBX509_RSAPUKEY_H
#define LIBX509_RSAPUKEY_H

#include <atomic>
#include <memory>
#include <mutex>

#include "LvHash.h"
#include "LvHashFactory.h"
#include "LvMgf.h"
#include "MemFile.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "lvrsakeys.h"
#include "lvrsasig.h"

class AlgorithmIdentifier;
class RsaOaepParams;
class LvRbg;
class LvRsaCipher;

class RSAPublicKey : public ASNsequenceF {
public:
    explicit RSAPublicKey(unsigned char tag = 0);
    ~RSAPublicKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool setModulus(const ASNinteger& n);
    bool setPublicExponent(const ASNinteger& e);
    // From unsigned big-endian octets; false when memory runs out.
    bool setModulus(const unsigned char* octets, unsigned long count);
    bool setPublicExponent(const unsigned char* octets, unsigned long count);
    // Both fields from the octets of two integers read as unsigned values.
    bool build(const ASNinteger& n, const ASNinteger& e);
    bool build(const LvRsaPublicKey& key);
    bool operator<<(const LvRsaPublicKey& key) { return build(key); }
    // Fills a crypto key; the result is that key's readiness test (false for
    // a malformed or over-long component).
    bool pubExport(LvRsaPublicKey& key) const;
    bool operator>>(LvRsaPublicKey& key) const { return pubExport(key); }
    // Builds the kept crypto key again from the fields.
    bool cachePubKey();
    // Takes over the kept crypto key of `other` (built already or still to be
    // built) when both hold the same modulus and exponent, so that copies of
    // one key (of one certificate) build it once between them.
    void shareKeptKey(const RSAPublicKey& other);

    // Significant octets of the modulus (at least 1), and 8 times that.
    int keyBytes() const;
    int keyBits() const;

    RSAPublicKey& operator=(const RSAPublicKey& other);
    bool operator==(const RSAPublicKey& other) const;
    bool operator!=(const RSAPublicKey& other) const { return !(*this == other); }

    // ---- verification ----
    int verifySignatureDigestPkcsV15(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash,
                                     const unsigned char* signature, unsigned int signatureLen);
    int verifySignaturePkcsV15(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash,
                               const unsigned char* signature, unsigned int signatureLen);
    int verifySignaturePkcsV15(const ASNobject& obj, LvHashAlgo hash, const unsigned char* signature,
                               unsigned int signatureLen);
    int verifySignaturePkcsV15(const ASNobject& obj, const ASNobjectId& sigAlgo, const unsigned char* signature,
                               unsigned int signatureLen);
    // mgfHash 0: the digest's hash; saltLen -1: the digest length.
    int verifySignatureDigestPkcsPss(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash,
                                     const unsigned char* signature, unsigned int signatureLen, LvMgfAlgo mgf,
                                     LvHashAlgo mgfHash, long saltLen);
    int verifySignaturePkcsPss(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash,
                               const unsigned char* signature, unsigned int signatureLen, LvMgfAlgo mgf,
                               LvHashAlgo mgfHash, long saltLen);
    int verifySignaturePkcsPss(const ASNobject& obj, LvHashAlgo hash, const unsigned char* signature,
                               unsigned int signatureLen, LvMgfAlgo mgf, LvHashAlgo mgfHash, long saltLen);
    int verifySignaturePkcsPss(const ASNobject& obj, const AlgorithmIdentifier& sigAlgo,
                               const unsigned char* signature, unsigned int signatureLen);
    int verifySignature(const ASNobject& obj, const AlgorithmIdentifier& sigAlgo, const unsigned char* signature,
                        unsigned int signatureLen);
    int verifySignature(const unsigned char* data, unsigned int dataLen, const AlgorithmIdentifier& sigAlgo,
                        const unsigned char* signature, unsigned int signatureLen);
    int verifySignatureDigest(const unsigned char* digest, unsigned int digestLen,
                              const AlgorithmIdentifier& sigAlgo, const unsigned char* signature,
                              unsigned int signatureLen);
    int verifyRaw(const unsigned char* msg, unsigned int msgLen, const unsigned char* signature,
                  unsigned int signatureLen);

    // ---- encryption ----
    int encryptRSAPkcsV15(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out);
    int encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                           LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label,
                           unsigned int labelLen);
    // Null parameters: SHA-1, MGF1 with SHA-1 and the empty label.
    int encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                           const RsaOaepParams* params);
    int encryptRSAPkcsOaep(const unsigned char* plain, unsigned int plainLen, LvRbg& rbg, MemFile& out,
                           const AlgorithmIdentifier& encAlgo);
    int encryptRaw(const unsigned char* plain, unsigned int plainLen, MemFile& out);
    int encryptRaw(const unsigned char* plain, unsigned int plainLen, unsigned char* out, unsigned int outLen);

    // ---- EMSA-PSS (RFC 8017, 9.1.2) ----
    // 0 consistent, 1 inconsistent, 3 unusable parameters, 4 failure inside.
    static int decodeRsaPssDigest(unsigned int modBits, const unsigned char* em, const unsigned char* mHash,
                                  unsigned int hLen, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                  long sLen);
    // XORs MGF1(seed) over `hash` into the buffer; false for an unusable hash.
    static bool mgf1XorMask(LvHashAlgo hash, unsigned char* buffer, unsigned int length, const unsigned char* seed,
                            unsigned int seedLength);

    ASNinteger modulus;
    ASNinteger publicExponent;

    LvGenericHash* dataHash;
    LvRsaSigPkcsV15 pkcs1Scheme;
    LvRsaSig rawScheme;

private:
    // The crypto library's form of the fields, built on first use under the
    // lock; `usable` is the result of that build. Shared by copies holding
    // the same fields, also across threads; replaced whenever a field changes.
    struct KeptKey {
        std::mutex lock;
        std::atomic<bool> built{false};
        bool usable = false;
        std::unique_ptr<LvRsaPublicKey> key;
    };
    std::shared_ptr<KeptKey> kept;

    // A fresh kept key for fields that were just set or read.
    void renewKeptKey();
    // Cache check shared by the operations: false when the key cannot be converted.
    bool ensureKey();
    // The kept crypto key; only after ensureKey() answered true.
    const LvRsaPublicKey& keptKey() const { return *kept->key; }
    // Hashes the data into digest (room for 64 octets). False when the crypto
    // library fails, which the verifications report as an invalid signature.
    static bool hashData(const unsigned char* data, unsigned int dataLen, LvHashAlgo hash, unsigned char* digest,
                         unsigned int* digestLen);
    // PKCS#1 v1.5 by a v1.5 signature identifier, else PSS by its parameters;
    // `input` is a digest or the data.
    int verifyByParams(const unsigned char* input, unsigned int inputLen, const AlgorithmIdentifier& sigAlgo,
                       const unsigned char* signature, unsigned int signatureLen, bool isDigest);
    int encryptWith(LvRsaCipher& cipher, const unsigned char* plain, unsigned int plainLen, MemFile& out,
                    const unsigned char* label, unsigned int labelLen);
};

#endif
