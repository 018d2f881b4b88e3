// DSA structures (RFC 3279): Dss-Parms { p, q, g } (DSAParameters), the
// public value y (DSAPublicKey, an INTEGER), the six-integer private key
// { version, p, q, g, y, x } (DSAPrivateKey) and Dss-Sig-Value { r, s }
// (DSASignature), which also carries ECDSA signatures.
//
// The crypto library exchanges signatures in "library form": the DER encoding
// of r immediately followed by that of s, without the SEQUENCE header.
#ifndef LIBX509_DSAPUKEY_H
#define LIBX509_DSAPUKEY_H

#include <vector>

#include "LvHash.h"
#include "asnint.h"
#include "asnseql.h"
#include "lvdsa.h"
#include "lvgfpkeydomain.h"

class LvRbg;
class DSASignature;

class DSAParameters : public ASNsequenceF {
public:
    explicit DSAParameters(unsigned char tag = 0);
    ~DSAParameters() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // 8 × significant octets of p, and those octets; the same for q.
    int keyBits() const;
    int keyBytes() const;
    int prvKeyBits() const;
    int prvKeyBytes() const;

    // Sets p, q and g of the domain and marks it valid without validation:
    // 1, or 0 when the library refuses a value as malformed.
    int groupExport(LvGFpKeyDomain& domain) const;
    bool build(const LvGFpKeyDomain& domain);

    // y = g^x mod p; false when the values cannot be used.
    bool computePublicKey(const ASNinteger& x, ASNinteger& y) const;
    // q and p prime, q divides p - 1, 2 <= g < p and g^q mod p = 1.
    bool checkComponents() const;

    DSAParameters& operator=(const DSAParameters& other);
    bool operator==(const DSAParameters& other) const;
    bool operator!=(const DSAParameters& other) const { return !(*this == other); }

    ASNinteger p;
    ASNinteger q;
    ASNinteger g;
};

class DSAPublicKey : public ASNinteger {
public:
    explicit DSAPublicKey(unsigned char tag = 0);
    ~DSAPublicKey() override;

    int keyBits() const;
    int keyBytes() const;

    using ASNinteger::build;
    bool build(const LvDsaPublicKey& key);
    // 0 valid, 1 not valid (also a signature value that cannot be exported, or
    // a check the crypto library cannot carry out), 2 key or parameters
    // unusable; with a hash, 3 for a digest of another length.
    int dsaVerify(const unsigned char* digest, unsigned int length, const DSAParameters& params,
                  const DSASignature& signature) const;
    int dsaVerify(const unsigned char* digest, unsigned int length, LvHashAlgo hash, const DSAParameters& params,
                  const DSASignature& signature) const;

    // Throws std::bad_alloc when the copy cannot be made.
    DSAPublicKey& operator=(const DSAPublicKey& other);
    bool operator==(const DSAPublicKey& other) const;
    bool operator!=(const DSAPublicKey& other) const { return !(*this == other); }

private:
    // p, q, g and y (each after its length) of the last group and value that
    // passed dsaCheckVerifyKey: a verification with the very same octets does
    // not repeat the check, any other value is checked afresh.
    mutable std::vector<unsigned char> checkedKey;
};

class DSASignature : public ASNsequenceF {
public:
    explicit DSASignature(unsigned char tag = 0);
    ~DSASignature() override;

    // A read that fails leaves r and s empty, so that no part of a refused
    // value is ever verified.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Encoded length of r plus encoded length of s.
    unsigned int getRequiredExportBufLen() const;
    // The library form into the buffer: 1, -1 when it does not fit, or the
    // failing write's result (0 or less).
    int signExport(unsigned char* buffer, unsigned int size) const;
    // r and s from the library form; true when both read and fill `length` exactly.
    bool build(const unsigned char* data, unsigned int length);
    // r and s from `length` octets that must be the value's DER and nothing
    // else: one SEQUENCE of definite, shortest length around two non-negative
    // INTEGERs in their shortest form. 1; otherwise r and s are left empty and
    // the result is the failed read's (EASN_MEM, EASN_FILE, ...) or 0.
    long readDer(const unsigned char* der, unsigned long length);

    DSASignature& operator=(const DSASignature& other);
    bool operator==(const DSASignature& other) const;
    bool operator!=(const DSASignature& other) const { return !(*this == other); }

    ASNinteger r;
    ASNinteger s;
};

class DSAPrivateKey : public ASNsequenceF {
public:
    explicit DSAPrivateKey(unsigned char tag = 0);
    ~DSAPrivateKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool setP(const ASNinteger& v);
    bool setQ(const ASNinteger& v);
    bool setG(const ASNinteger& v);
    bool setY(const ASNinteger& v);
    bool setX(const ASNinteger& v);
    bool setP(const unsigned char* octets, unsigned long count);
    bool setQ(const unsigned char* octets, unsigned long count);
    bool setG(const unsigned char* octets, unsigned long count);
    bool setY(const unsigned char* octets, unsigned long count);
    bool setX(const unsigned char* octets, unsigned long count);
    bool setGroup(const DSAParameters& params);
    bool setGroup(const unsigned char* p, unsigned long pLen, const unsigned char* q, unsigned long qLen,
                  const unsigned char* g, unsigned long gLen);
    bool exportGroup(DSAParameters& params) const;
    void cleanCache() { cachedKeyReady = false; }

    // A new key from x and the group; y is computed when not given.
    bool build(const ASNinteger& x, const DSAParameters& params, const ASNinteger* y);
    // All fields from a library key (with its domain, or with a given one).
    bool build(const LvDsaPrivateKey& key);
    bool build(const LvDsaPrivateKey& key, const LvGFpKeyDomain& domain);

    // Exports to the library: 0 success, 1 out of memory, 2 malformed value.
    int prvExport(LvDsaPrivateKey& key) const;
    int pubExport(LvDsaPublicKey& key) const;
    int groupExport(LvGFpKeyDomain& domain) const;
    // The key, then the group, then the domain attached to the key.
    int prvExport(LvDsaPrivateKey& key, LvGFpKeyDomain& domain) const;
    int pubExport(LvDsaPublicKey& key, LvGFpKeyDomain& domain) const;

    // Loads the kept library key, domain and signer; true when ready to sign.
    bool cacheParams();
    // 0 signed, 2 key not usable, 3 digest length wrong for the hash, 5 the
    // library's signature not in the expected form, 6 generator failure.
    int dsaSign(const unsigned char* digest, unsigned int length, LvHashAlgo hash, DSASignature& signature,
                LvRbg& rbg);
    // The hash from the digest length (MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512).
    int dsaSign(const unsigned char* digest, unsigned int length, DSASignature& signature, LvRbg& rbg);

    // The public value: the stored y, or g^x mod p when y is empty.
    bool exportPublic(ASNinteger& y) const;
    bool exportPublic(DSAPublicKey& y) const;
    // Computes y from x when y is empty; true when y is (or has become) set.
    bool restorePublicKey();

    // 0x01 p, q and g present; 0x02 y present; 0x04 x present.
    int getKeyStatus() const;
    // The group check, then y = g^x mod p octet for octet when y is stored.
    bool checkComponents() const;

    // 8 × significant octets of p (of y without p); (keyBits + 7) / 8.
    int keyBits() const;
    int keyBytes() const;
    int prvKeyBits() const;
    int prvKeyBytes() const;

    DSAPrivateKey& operator=(const DSAPrivateKey& other);
    bool operator==(const DSAPrivateKey& other) const;
    bool operator!=(const DSAPrivateKey& other) const { return !(*this == other); }

    ASNinteger version;
    ASNinteger p;
    ASNinteger q;
    ASNinteger g;
    ASNinteger y;
    ASNinteger x;

    LvDsaPrivateKey cachedKey;
    LvDsaKeyDomain cachedDomain;
    LvDsaSig signer;
    bool cachedKeyReady;
};

// y = g^x mod p over stored octets (shared with the Diffie-Hellman groups).
bool dsaComputePublicValue(const ASNinteger& p, const ASNinteger& g, const ASNinteger& x, ASNinteger& y);
// The group check over stored octets; with `j`, p = j·q + 1 instead of q | p - 1.
bool dsaCheckGroup(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g, const ASNinteger* j);
// What a verification needs of a group and a public value: p of L and q of N
// bits with (L, N) one of (1024, 160), (2048, 224), (2048, 256), (3072, 256)
// or (1024, 224), the group check, and 1 < y < p with y^q mod p = 1.
bool dsaCheckVerifyKey(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g, const ASNinteger& y);

#endif
