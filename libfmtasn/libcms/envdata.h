// EnvelopedData of CMS: the version, the originator's certificates and CRLs,
// one RecipientInfo per recipient, the encrypted content and the unprotected
// attributes. Read whole, with indefinite lengths, or chunk by chunk while a
// large message streams through; written in DER or streaming. The session
// key is given to RSA and EC recipients and recovered for a private key by
// the operations of the key-transport unit; ContentCipher encrypts and
// decrypts the content under that key.
#ifndef LIBCMS_ENVDATA_H
#define LIBCMS_ENVDATA_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "LvHash.h"
#include "algid.h"
#include "asnint.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "attribute.h"
#include "crl.h"
#include "enccontent.h"
#include "recipinfo.h"
#include "signcert.h"

class ECPrivateKey;
class ECPublicKey;
class IECDSAPrivateKey;
class IRSAPrivateKey;
class LvCbc;
class LvRbg;
class MemFile;
class RSAPublicKey;

// OriginatorInfo: certs [0] IMPLICIT SET OF Certificate and crls [1]
// IMPLICIT SET OF CertificateList, each optional. Only plain certificates
// and CRLs are held.
class OriginatorInfoASN : public ASNsequenceF {
public:
    explicit OriginatorInfoASN(unsigned char tag = 0xA0);
    ~OriginatorInfoASN() override;

    // Throws std::bad_alloc, leaving the set concerned empty, when an
    // element cannot be appended.
    OriginatorInfoASN& operator=(const OriginatorInfoASN& other);

    // Both sets emptied, both flags false.
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNsetList<SignedCertificate> certs;
    bool certsPresent;
    ASNsetList<SignedCertRevList> crls;
    bool crlsPresent;
};

// Streaming state of an EnvelopedData: the phase of the chunk-by-chunk read
// (0 version, 1 header after it, 2 originatorInfo, 3 recipientInfos,
// 4 encryptedContentInfo, 5 header after it, 6 unprotectedAttrs, 7 done) and
// of the write (0 version, 1 originatorInfo, 2 recipientInfos,
// 3 encryptedContentInfo, 4 unprotectedAttrs, 5 done), and the contents
// octets read so far.
class EnvelopedDataStreamCtx : public ASNStreamCtx {
public:
    EnvelopedDataStreamCtx() : phase(0), writePhase(0), total(0) {}
    ~EnvelopedDataStreamCtx() override;

    int phase;
    int writePhase;
    std::int64_t total;
};

class EnvelopedData : public ASNsequenceF {
public:
    explicit EnvelopedData(unsigned char tag = 0);
    ~EnvelopedData() override;

    // Both presence flags false; originatorInfo, version, the recipients,
    // the attributes and the encrypted content cleaned.
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;
    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override;

    // ---- session key (key-transport unit) ----

    // Sets the version and appends one RecipientInfo per certificate: key
    // transport for RSA keys, ephemeral-static ECDH with AES-256 key wrap
    // for EC keys (originatorKey from `originator`). std::runtime_error on
    // failure.
    void encryptSesKey(std::vector<SignedCertificate*> certificates, std::vector<char> sessionKey,
                       ECPrivateKey* originator);
    // RSAES-PKCS1-v1_5 encryption of the session key; `hash` is not used.
    std::vector<char> encryptSesKeyRSA(LvHashAlgo hash, std::vector<char> sessionKey, RSAPublicKey* key);
    // ECDH of originator and recipient, X9.63 derivation over the SharedInfo
    // DER held by `sharedInfo` (its key-wrap algorithm decides the length of
    // the key-encryption key), then AES key wrap: session key length + 8.
    std::vector<char> encryptSesKeyEC(MemFile* sharedInfo, LvHashAlgo hash, std::vector<char> sessionKey,
                                      ECPrivateKey* originator, ECPublicKey* recipient);
    // The session key of the first recipient entry that names a certificate
    // of the map; std::runtime_error when none does or recovery fails.
    std::vector<char> decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*> keys);
    std::vector<char> decryptSesKey(std::map<SignedCertificate*, IECDSAPrivateKey*> keys);
    // Unwraps `wrapped` for the matched pair. The key-encryption key length
    // and the SharedInfo follow `wrapAlgorithm` (id-aes256-wrap when null)
    // and carry `ukm` as entityUInfo when given.
    std::vector<char> decryptEC(std::vector<char> wrapped, LvHashAlgo hash, ECPublicKey* originator,
                                std::pair<SignedCertificate*, IECDSAPrivateKey*> recipient,
                                const AlgorithmIdentifier* wrapAlgorithm = nullptr, const ASNoctstr* ukm = nullptr);
    // True, with `found` filled, when a certificate of the map has the serial
    // number (compared as integers) and the issuer name.
    bool findRecipientRsa(const ASNinteger& serial, const DistinguishedName& issuer,
                          std::map<SignedCertificate*, IRSAPrivateKey*> keys,
                          std::pair<SignedCertificate*, IRSAPrivateKey*>& found);
    // The RecipientEncryptedKey of `kari` that names a certificate of the
    // map, with `found` filled; null when none does.
    RecipientEncryptedKey* canDecryptEC(KeyAgreeRecipientInfo* kari,
                                        std::map<SignedCertificate*, IECDSAPrivateKey*> keys,
                                        std::pair<SignedCertificate*, IECDSAPrivateKey*>& found);

    // ---- content under the session key ----

    // Encrypts `length` octets in CBC with PKCS#7 padding under the session
    // key with a fresh random IV: contentType id-data, the cipher's
    // identifier with the IV as parameters, the ciphertext as content.
    // Ciphers: id-aes128-CBC, id-aes192-CBC, id-aes256-CBC, des-ede3-cbc.
    // 1 success, -2 a cipher or key length not supported, -1 other failure.
    int encryptContent(const ASNobjectId& cipher, const std::vector<char>& sessionKey, const char* data,
                       long length);
    // Decrypts the encrypted content: 1 with the plaintext in `plain`, 0 bad
    // padding (a wrong key), -2 algorithm, IV or key length refused, -1
    // other failure.
    int decryptContent(const std::vector<char>& sessionKey, ASNoctstr& plain) const;

    ASNinteger version;
    OriginatorInfoASN originatorInfo;
    bool originatorInfoPresent;
    ASNsetList<RecipientInfo> recipientInfos;
    EncryptedContentInfo encryptedContentInfo;
    ASNsetList<Attribute> unprotectedAttrs;
    bool unprotectedAttrsPresent;

};

// CBC encryption or decryption of content under a session key, chunk by
// chunk, for messages too large to hold: the identifier names the cipher
// and carries the IV.
class ContentCipher {
public:
    ContentCipher();
    ~ContentCipher();
    ContentCipher(const ContentCipher&) = delete;
    ContentCipher& operator=(const ContentCipher&) = delete;

    // An identifier for `cipher` with a fresh IV from `rbg`; false for a
    // cipher not supported.
    static bool buildAlgorithm(const ASNobjectId& cipher, LvRbg& rbg, AlgorithmIdentifier& out);
    // 1 ready, -2 the cipher is not supported, the IV is not one block of
    // it or the key does not have the cipher's length.
    int init(const AlgorithmIdentifier& algorithm, const std::vector<char>& key, bool encrypt);
    // Appends the processed octets to `out`.
    void update(const char* in, std::size_t length, std::vector<char>& out);
    // Appends the last octets: 1, or 0 when the padding is wrong.
    int finish(std::vector<char>& out);

private:
    std::unique_ptr<LvCbc> cbc;
    unsigned int block;
};

#endif
