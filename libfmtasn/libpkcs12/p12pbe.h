// Password-based encryption of PKCS#12 files (RFC 7292): the PKCS#12 schemes of
// appendix C (called PBES1 here: SHA-1 key derivation, triple DES or RC2-CBC)
// and PBES2 of RFC 8018 (PBKDF2 with an HMAC, AES, DES, triple DES or RC2 in
// CBC mode); the two password encodings PKCS#12 needs; the PKCS#12 key
// derivation over a chosen hash; the encryptors and the decryptor.
#ifndef LIBPKCS12_P12PBE_H
#define LIBPKCS12_P12PBE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LvBc.h"
#include "LvEcbCbc.h"
#include "LvHash.h"
#include "algid.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "encdata.h"
#include "pbe2par.h"
#include "pbesha1.h"
#include "pkcs8.h"

namespace detail {

// Two octets per character (its low 16 bits), optionally followed by 00 00.
std::vector<char> convertToUTF16BEImpl(bool bigEndian, const std::wstring& text, bool terminator);

struct ConvertUtils {
    // The BMPString form of PKCS#12 passwords: big-endian, then 00 00.
    static std::vector<char> convertUtf16LePasswordToUtf16Be(const std::wstring& password);
    // Big- or little-endian units without a terminator.
    static std::vector<char> convertToUTF16BE(bool bigEndian, const std::wstring& text);
};

}  // namespace detail

// The diversifier of the PKCS#12 key derivation.
enum class PbeId : char { Key = 1, Iv = 2, Mac = 3 };

// RFC 7292 appendix B.2 over `hash` (digest of 16, 20, 28 or 32 octets: v = 64;
// 48 or 64: v = 128); the password is the BMPString form.
void pbeWithCustomHash(char* out, int outLen, PbeId id, const std::vector<char>& password,
                       const std::vector<char>& salt, int iterations, LvHash& hash);

class PfxPbes1Config {
public:
    enum Algo { TripleDes = 0, Rc2With128Bits = 1, Rc2With40Bits = 2 };
    PfxPbes1Config(int iterations, Algo algo) : iterations(iterations), algo(algo) {}

    int iterations;
    Algo algo;
};

class PfxPbes2Config {
public:
    enum Prf { HmacSha1 = 0, HmacSha224 = 1, HmacSha256 = 2, HmacSha384 = 3, HmacSha512 = 4 };
    enum Algo { Aes128Cbc = 0, Aes192Cbc = 1, Aes256Cbc = 2, DesCbc = 3, DesEde3Cbc = 4, Rc2Cbc40 = 5, Rc2Cbc64 = 6 };

    // HMAC-SHA-256, AES-256-CBC, 2048 iterations.
    explicit PfxPbes2Config(std::shared_ptr<std::vector<char>> iv);
    PfxPbes2Config(Prf prf, Algo algo, int iterations, std::shared_ptr<std::vector<char>> iv);

    Prf prf;
    Algo algo;
    int iterations;
    // The caller's IV seed; each IV derived from it replaces its contents.
    std::shared_ptr<std::vector<char>> iv;
};

// One of the two configurations. Copies share the IV buffer.
class PfxPbeConfig {
public:
    PfxPbeConfig(const PfxPbes1Config& config);
    PfxPbeConfig(const PfxPbes2Config& config);

    // 0 for PBES1, 1 for PBES2.
    int getAlternativeType() const { return type; }
    // Throw std::logic_error "Nieprawidłowa wartość PbeConfig" for the other alternative.
    const PfxPbes1Config& getPbes1Config() const;
    const PfxPbes2Config& getPbes2Config() const;

private:
    int type;
    PfxPbes1Config pbes1;
    PfxPbes2Config pbes2;
};

// Base of the encryptors: the salt buffer is the caller's, shared by every
// encryptor of one file and by the MAC handler.
class PfxEncryption {
public:
    explicit PfxEncryption(std::vector<char>& salt);
    virtual ~PfxEncryption();
    PfxEncryption(const PfxEncryption&) = delete;
    PfxEncryption& operator=(const PfxEncryption&) = delete;

    // Derives a fresh salt, then encrypts.
    std::unique_ptr<EncryptedData> encrypt(const ASNobject& content);
    std::unique_ptr<EncryptedPrivateKeyInfo> encrypt(const PrivateKeyInfo& key);

protected:
    virtual std::unique_ptr<EncryptedData> encryptImpl(const ASNobject& content) = 0;
    virtual std::unique_ptr<EncryptedPrivateKeyInfo> encryptImpl(const PrivateKeyInfo& key) = 0;
    virtual void hashSalt() = 0;

    std::vector<char>& salt;
};

class PfxPbes1Encryption : public PfxEncryption {
public:
    PfxPbes1Encryption(PfxPbes1Config config, const std::wstring& password, std::vector<char>& salt);
    ~PfxPbes1Encryption() override;

    LvBcAlgo getBcAlgo() const { return bcAlgo; }
    int getKeyLength() const { return keyLength; }

protected:
    // An empty result when the encryption fails.
    std::unique_ptr<EncryptedData> encryptImpl(const ASNobject& content) override;
    std::unique_ptr<EncryptedPrivateKeyInfo> encryptImpl(const PrivateKeyInfo& key) override;
    // The salt becomes its own SHA-1 digest.
    void hashSalt() override;

private:
    PfxPbes1Config config;
    std::vector<char> password;
    int keyLength;
    LvBcAlgo bcAlgo;
};

class PfxPbes2Encryption : public PfxEncryption {
public:
    PfxPbes2Encryption(PfxPbes2Config config, const std::wstring& password, std::vector<char>& salt);
    ~PfxPbes2Encryption() override;

    std::unique_ptr<LvHash> getHashFromPrf() const;
    LvHashAlgo getPrfHashAlgo() const;
    const ASNobjectId& getPrfAlgoId() const;
    const ASNobjectId& getEncryptionSchemeAlgoOid() const;
    int getKeyLength() const;
    LvBcAlgo getBcAlgo() const;
    // A fresh n-octet IV: the first n octets of the PRF hash of the IV buffer,
    // which it replaces.
    std::unique_ptr<ASNoctstr> createIvAsnStr(int n);
    std::unique_ptr<ASNoctstr> createIvParam();
    std::unique_ptr<Rc2CbcParameter> createRc2Parameters();
    std::unique_ptr<_Salt> createPbkdf2ParamsSalt() const;
    AlgorithmIdentifier createPrf() const;
    std::unique_ptr<Pbkdf2Params> createPbkdf2Params() const;
    AlgorithmIdentifier createKeyDerivationFuncId() const;
    AlgorithmIdentifier createEncryptionSchemeId();
    std::unique_ptr<Pbe2Parameters> createPbe2Parameters();
    AlgorithmIdentifier createPbes2AlgoIdentifier();
    std::unique_ptr<LvCbc> createEncryptionAlgoObject() const;
    std::unique_ptr<ASNoctstr> encryptData(const ASNoctstr& plain);

protected:
    // Failures throw (std::runtime_error for an iteration count above
    // pbeMaxIterations(), before anything is derived).
    std::unique_ptr<EncryptedData> encryptImpl(const ASNobject& content) override;
    std::unique_ptr<EncryptedPrivateKeyInfo> encryptImpl(const PrivateKeyInfo& key) override;
    // The salt becomes its own digest under the PRF's hash.
    void hashSalt() override;

private:
    void refuseIterationsAboveLimit() const;

    std::shared_ptr<std::vector<char>> iv;
    PfxPbes2Config::Prf prf;
    PfxPbes2Config::Algo algo;
    int iterations;
    std::vector<char> password;
};

// Opens one encrypted element of a PKCS#12 file.
class PfxDecryption {
public:
    PfxDecryption();
    ~PfxDecryption();
    PfxDecryption(const PfxDecryption&) = delete;
    PfxDecryption& operator=(const PfxDecryption&) = delete;

    // 1 scheme recognised with key and IV loaded; 0 PBES2 key derivation or
    // key setting failed; -1 parameters unreadable or a key-derivation function
    // other than PBKDF2; -2 unsupported (scheme, PRF, salt source) or refused
    // (empty salt, more than pbeMaxIterations() iterations, an IV that is not
    // one cipher block, a key length the cipher does not take); -3 parameters
    // of the wrong shape.
    int init(const AlgorithmIdentifier& algorithm, const std::wstring& password);
    // The same with the password as octets. PBES2 takes a password as an
    // octet string (RFC 8018) and derives from these octets as they are, UTF-8
    // or not; the PKCS#12 schemes need the password as text (a BMPString), so
    // for them the octets must be UTF-8 of 16-bit characters, else -2.
    int init(const AlgorithmIdentifier& algorithm, const std::vector<unsigned char>& password);
    // Valid after init gave 1: 1 with the plaintext, 0 decryption error (bad
    // padding: a wrong password as a rule), -3 memory.
    std::pair<int, std::unique_ptr<ASNoctstr>> decryptBc(const ASNoctstr& encrypted);

    int recognizeAndSetEncAlgo(const AlgorithmIdentifier& algorithm, const std::wstring& password);
    int recognizeAndSetPbeAlgoritm(const AlgorithmIdentifier& algorithm, const std::wstring& password);
    int recognizeAndSetPbes2Algoritm(const ASNany& parameters, const std::wstring& password);
    int recognizePbeAlgoritm(const ASNobjectId& oid);
    int recognizePbes2EncryptionScheme(const AlgorithmIdentifier& scheme);
    int recognizeEncryptionSchemeParameters(const AlgorithmIdentifier& scheme);
    int recognizeRc2Parameters(const ASNany& parameters);
    int getIvParam(const ASNany& parameters);
    static LvHashAlgo recognizeHashAlgo(const AlgorithmIdentifier& prf);
    static int decodeRc2EffectiveKeyBits(int version);
    int loadPbes1KeyAndIv(const PbeParameters& params, const std::wstring& password);
    int loadPbes2KeyAndParams(const Pbkdf2Params& params, const std::wstring& password);

    std::vector<char> iv;
    std::unique_ptr<LvCbc> cipher;
    int keyLength;

private:
    // The caller's password in the form it was given: exactly one is set.
    struct Password {
        const std::wstring* text;
        const std::vector<unsigned char>* octets;
    };
    int recognizeAndSetEncAlgo(const AlgorithmIdentifier& algorithm, const Password& password);
    int recognizeAndSetPbeAlgoritm(const AlgorithmIdentifier& algorithm, const Password& password);
    int recognizeAndSetPbes2Algoritm(const ASNany& parameters, const Password& password);
    int loadPbes1KeyAndIv(const PbeParameters& params, const Password& password);
    int loadPbes2KeyAndParams(const Pbkdf2Params& params, const Password& password);

    LvBcAlgo bcAlgo;
    void wipeIv();
};

#endif
