// SEC 1 / RFC 5915 elliptic-curve private key, and ECDSA signing with it
// through the crypto library.
#ifndef LIBX509_ECPRVKEY_H
#define LIBX509_ECPRVKEY_H

#include "LvHash.h"
#include "LvRbg.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "lvgeneraldsa.h"

// The encoded fields from version to publicKey are the lasting state; signer, lvKey and lvDomain
// are a crypto form derived from them on demand. The members are public, so code that writes to
// the encoded fields directly must also reset keyLoaded, and lvDomain if the curve changed.
class ECPrivateKey : public ASNsequenceF {
public:
    explicit ECPrivateKey(unsigned char tag = 0);
    ~ECPrivateKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool build(const unsigned char* d, unsigned long len, const ECDomainParameters* params);
    bool build(const ASNoctstr& d, const ECDomainParameters* params);
    bool build(const ASNinteger& d, const ECDomainParameters* params);
    bool build(const LvGeneralDsaPrivateKey& key);

    // 0 success, 1 memory exhausted, 2 malformed scalar.
    int prvExport(LvGeneralDsaPrivateKey& key) const;
    // A null params means the key's own parameters; false is returned if there are none and no
    // public key is stored.
    bool pubExport(ECPublicKey& out, const ECDomainParameters* params) const;
    bool pubExport(ASNoctstr& out, const ECDomainParameters* params) const;
    bool pubExport(LvGeneralDsaPublicKey& out) const;
    bool restorePublicKey(const ECDomainParameters* params);
    // Optional before signing, as createSignature performs the same set-up itself.
    bool loadDomain();

    // Results: 1 signed, 0 out of memory or unencodable, -1 digest length differs
    // from the hash, -3 key not ready, no generator or library failure, -4 no
    // curve domain, -5 explicit domain without a crypto-library domain.
    int createSignature(const unsigned char* digest, int len, LvRbg* rbg, DSASignature& sig);
    // The algorithm only serves to check the length of the digest; it does not influence the
    // signature.
    int createSignature(const unsigned char* digest, int len, LvHashAlgo algo, LvRbg* rbg, DSASignature& sig);
    int createSignature(const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg, DSASignature& sig);
    int createSignature(const unsigned char* digest, int len, LvRbg* rbg, ASNbitstr& sig);
    int createSignature(const unsigned char* digest, int len, LvHashAlgo algo, LvRbg* rbg, ASNbitstr& sig);
    int createSignature(const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg, ASNbitstr& sig);
    // Overloads with a domain sign on that curve instead of the key's own, and leave the key bound
    // to it afterwards.
    int createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvRbg* rbg,
                        DSASignature& sig);
    int createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvHashAlgo algo,
                        LvRbg* rbg, DSASignature& sig);
    int createSignature(const ECSpecifiedDomain& d, const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg,
                        DSASignature& sig);
    int createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvRbg* rbg,
                        ASNbitstr& sig);
    int createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvHashAlgo algo,
                        LvRbg* rbg, ASNbitstr& sig);
    int createSignature(const ECSpecifiedDomain& d, const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg,
                        ASNbitstr& sig);

    int keyBits() const;
    int keyBytes() const { return (keyBits() + 7) / 8; }
    // Measures the stored octets, including leading zeros: a scalar padded to 32 octets gives 256
    // whatever its value.
    int prvKeyBits() const { return static_cast<int>(8 * privateKey.getContentsLength()); }
    int prvKeyBytes() const { return static_cast<int>(privateKey.getContentsLength()); }

    ECPrivateKey& operator=(const ECPrivateKey& other);
    bool operator==(const ECPrivateKey& other) const;
    bool operator!=(const ECPrivateKey& other) const { return !(*this == other); }
    void cleanEC();

    // Refers to lvKey by address and is used when the caller passes no generator; assigning one
    // key to another leaves both members out.
    LvGeneralDsaSig signer;
    LvGeneralDsaPrivateKey lvKey;
    // Borrowed, from parameters or from explicitDomain; null means not yet resolved.
    const LvGeneralDsaKeyDomain* lvDomain;
    // The key's own copy of a domain handed to createSignature. It is not part of the encoding.
    ECSpecifiedDomain explicitDomain;
    // True while lvKey holds the current scalar and domain.
    bool keyLoaded;
    ASNinteger version;
    ASNoctstr privateKey;
    ASNexpl<ECDomainParameters> parameters;
    ASNexpl<ECPublicKey> publicKey;
    // Presence of the optional [0] element; while false, the contents of parameters are stale and
    // must not be used.
    bool hasParameters;
    bool hasPublicKey;

private:
    // Throws library exceptions, so callers need a try block, as loadDomain and createSignature
    // have.
    bool resolveDomain();
    int bindExplicit(const ECSpecifiedDomain& d);
    int digestOf(const ASNobject* obj, LvHashAlgo algo, unsigned char* out, int line, unsigned int& n) const;
    static int toBitString(int r, const DSASignature& tmp, ASNbitstr& sig);
};

#endif
