// RSAPrivateKey (RFC 8017, A.1.2), two-prime form: version, n, e, d, p, q,
// d mod (p-1), d mod (q-1), q^-1 mod p. A multi-prime encoding (a tenth
// element) is refused. Converts to and from the crypto library's key, keeps
// the converted key, reports how complete the key is, restores missing
// components, and signs and decrypts (result codes as for RSAPublicKey).
#ifndef LIBX509_RSAPRKEY_H
#define LIBX509_RSAPRKEY_H

#include "LvHash.h"
#include "LvMgf.h"
#include "MemFile.h"
#include "asnint.h"
#include "asnseql.h"
#include "lvrsakeys.h"
#include "lvrsasig.h"
#include "rsapukey.h"

class LvRbg;
class LvRsaCipher;
class LvRsaCipherPkcsOaep;

class RSAPrivateKey : public ASNsequenceF {
public:
    explicit RSAPrivateKey(unsigned char tag = 0);
    ~RSAPrivateKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool build(const LvRsaPrivateKey& key);
    bool operator<<(const LvRsaPrivateKey& key) { return build(key); }
    bool prvExport(LvRsaPrivateKey& key) const;
    bool operator>>(LvRsaPrivateKey& key) const { return prvExport(key); }
    bool pubExport(LvRsaPublicKey& key) const;
    bool pubExport(RSAPublicKey& key) const;
    bool cachePrvKey();

    int keyBytes() const;
    int keyBits() const;

    // 0 nothing usable, -1 public part only, 1 private exponent without the
    // full CRT set (or without e), 2 complete.
    int getKeyStatus() const;
    // Consistency of the components present: n = p·q, the CRT values, and
    // e·d = 1 modulo lambda(n) or phi(n). True when nothing contradicts.
    bool checkComponents() const;
    // Derives missing components from the present ones; false, with nothing
    // changed, when they are not enough or do not fit together.
    bool restoreComponents();

    RSAPrivateKey& operator=(const RSAPrivateKey& other);
    bool operator==(const RSAPrivateKey& other) const;
    bool operator!=(const RSAPrivateKey& other) const { return !(*this == other); }

    // ---- signing and decryption ----
    int signRsaPkcs(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash, LvRbg& rbg, MemFile& out);
    // mgfHash 0: the digest's hash; saltLen 0: the digest length.
    int signRsaPss(const unsigned char* digest, unsigned int digestLen, LvHashAlgo hash, LvRbg& rbg, MemFile& out,
                   LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned int saltLen);
    int signRsaRaw(const unsigned char* block, unsigned int blockLen, LvRbg& rbg, MemFile& out);
    int decryptRsaPkcs(const unsigned char* cipher, unsigned int cipherLen, MemFile& out);
    int decryptRsaOaep(const unsigned char* cipher, unsigned int cipherLen, MemFile& out, LvHashAlgo hash,
                       LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label, unsigned int labelLen);
    // `out` holds at least keyBytes() octets.
    int decryptRsaRaw(const unsigned char* cipher, unsigned int cipherLen, unsigned char* out);

    // ---- EMSA-PSS (RFC 8017, 9.1.1) ----
    // With the caller's salt of sLen octets. 0, 3 unusable parameters, 4 no
    // hash object, 5 output cannot be sized.
    static int encodeRsaPssDigest(unsigned int modBits, const unsigned char* mHash, unsigned int hLen, MemFile& out,
                                  LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* salt,
                                  unsigned int sLen);
    // With sLen random octets from the generator (sLen -1: the digest length);
    // 6 when the generator repeats itself.
    static int encodeRsaPssDigest(unsigned int modBits, const unsigned char* mHash, unsigned int hLen, MemFile& out,
                                  LvRbg* rbg, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, long sLen);

    ASNinteger version;
    ASNinteger modulus;
    ASNinteger publicExponent;
    ASNinteger privateExponent;
    ASNinteger prime1;
    ASNinteger prime2;
    ASNinteger exponent1;
    ASNinteger exponent2;
    ASNinteger coefficient;

    LvRsaPrivateKey cachedKey;
    bool cachedKeyReady;

private:
    bool ensureKey();
    int signWith(LvRsaSig& scheme, const unsigned char* in, unsigned int inLen, LvRbg& rbg, MemFile& out);
    int decryptWith(LvRsaCipher& cipher, const LvRsaCipherPkcsOaep* oaep, const unsigned char* in,
                    unsigned int inLen, MemFile& out, const unsigned char* label, unsigned int labelLen);
};

#endif
