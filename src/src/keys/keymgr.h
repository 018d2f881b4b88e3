#pragma once
// The key manager of a core context: the user's private-key operations
// (signing, RSA decryption) on whatever device the profile uses, and random
// bytes for key generation. Software RSA and EC keys are read from PKCS#8; a
// PKCS#11 profile reaches its token through the manager's PKCS#11 client, finds
// the token and keys, logs in with the PINs the context holds and signs or
// decrypts on the token.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LvHash.h"
#include "LvRbgDss.h"
#include "LvRbgHashIso18031.h"
#include "algnames.h"
#include "src/src/certstore/certstore.h"
#include "ecprvkey.h"
#include "ecstdtab.h"
#include "src/src/keys/kmkeyfile.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tls/outputbuffer.h"
#include "pkcs11dev.h"
#include "rsaprkey.h"
#include "src/src/keys/seskeydata.h"
#include "signcert.h"
#include "signeddata.h"
#include "src/src/keys/titemman.h"
#include "src/src/net/tolvoclient.h"
#include "src/src/net/vardoconnector.h"
#include "src/src/keys/vorta.h"

struct MRVctx;

// Results of the key manager (KMRet). Codes without a name of their own in the
// rest of the core are named by the same pattern.
enum : int {
    EKM_OK = 0,
    EKM_BAD_ARGS = 1,          // a bad argument or too small an output
    EKM_NO_KEY = 2,            // no usable software key of the kind the operation needs
    EKM_MEMORY = 4,            // out of memory, or an encoding step failed
    EKM_BAD_FORMAT = 12,       // bad format; a token key of unsupported type
    EKM_WRONG_PIN = 13,        // wrong PIN or password
    EKM_KEY_REFUSED = 14,      // the key refused the operation or the data
    EKM_VRT_COM = 20,          // the hardware device's call failed
    EKM_CRD_NOTF = 24,         // no token, or the slot or token is not found
    EKM_CRD_COM = 25,          // communication error with the token
    EKM_PIN_LOCKED = 27,       // the PIN or the token is blocked
    EKM_NO_P11_LIB = 31,       // no PKCS#11 module loaded, or not logged in
    EKM_P11_SLOTS = 36,        // the module failed while listing slots or tokens
    EKM_KEY_NOT_FOUND = 37,    // no key or certificate on any token matches
    EKM_NO_PROFILE = 40,       // no profile is loaded in the context
    EKM_RBG_NOT_INITED = 46,   // the random generator is not seeded
    EKM_NO_SGN_PIN = 48,       // the PIN of the signing token is missing
    EKM_NO_DEC_PIN = 49,       // the PIN of the decryption token is missing
    EKM_NO_KEY_PIN = 51,       // the PIN of the signing key is missing
    EKM_KEY_PIN_WRONG = 53,    // the signing key refused its PIN
    EKM_CANCELLED = 60,        // the user cancelled
    EKM_BAD_ALGO = 69,         // the key or algorithm cannot be used here
    EKM_NO_SGN_TOKEN = 73,     // no token holds the signing key
    EKM_NOT_CONFIRMED = 75,    // the remote signature was not confirmed
    EKM_TOLVO_INTERNAL = 76,   // remote-signing token: no matching key
    EKM_KEY_SIZE = 77,         // the token refuses the key size
    EKM_PIN_EXPIRED = 78,      // the token says the PIN has expired
    EKM_EC_PARAMS = 79,        // undecodable elliptic-curve parameters of a token key
    EKM_TOLVO_CONNECT = 80,    // remote-signing token: device error at login
    EKM_CRT_EXPIRED = 81,      // a key file's certificate is past its validity period
    EKM_CRT_NOT_YET_VALID = 83, // a key file's certificate is before its validity period
};

// Codes of the signature checks and of the session-key work.
enum : int {
    EKM_NO_DEVICE_OP = 3,       // the device kind does not offer the operation
    EKM_SIG_INVALID = 17,       // the signature does not verify
    EKM_BAD_SES_KEY = 18,       // the decrypted session key is unusable
    EKM_NOT_PSS = 19,           // the algorithm is not RSA-PSS
    EKM_NO_ENC_CRT = 38,        // no encryption certificate
    EKM_EC_KEY_UNUSABLE = 68,   // an EC key that cannot be used, or no shared info
    EKM_NO_DEC_CTX_CRT = 70,    // the context was not authenticated for decryption
    EKM_NO_DEC_CTX_KEY = 71,    // the key manager holds no decryption key
    EKM_KEY_KIND = 72,          // a recipient key of an unknown kind
};

// A certificate with its RSA private key, held for the profile's lifetime:
// keys fetched from the key archive.
struct TmpPrivKey {
    std::shared_ptr<SignedCertificate> cert;
    RSAPrivateKey key;
};

// Bits of KeyManager::keyFlags.
enum : std::uint64_t {
    KMF_SIGN_KEY = 0x1,
    KMF_DEC_KEY = 0x2,
    KMF_SIGN_CRT = 0x4,
    KMF_DEC_CRT = 0x8,
    KMF_SEED_HELD = 0x10,
    KMF_RBG_READY = 0x20,
    KMF_CFG_READ = 0x40,
    KMF_CFG_SETTLED = 0x80,
};

// Key schemes of signing keys and the key types of the profile.
// (KeyScheme itself is the int of the algorithm names.)
enum : int { KS_NONE = -1, KS_RSA = 0, KS_DSA = 1, KS_ECDSA = 2, KS_RSAPSS = 3 };
enum KeyType : int { KT_NONE = -1, KT_SIG = 0, KT_ENC = 1, KT_BOTH = 2 };

// A PIN or password held by the key manager or the context. Storage that it
// gives back to the heap (also when it grows) is zero-filled first; kmWipe
// clears the whole buffer in place before the string is emptied.
using KMPin = std::basic_string<char, std::char_traits<char>, TLSAPI::WipingAllocator<char>>;
void kmWipe(KMPin& pin);

class Pfx;
// Replaces the PKCS#12 file at `path` as a whole: written beside it under a
// fresh name (mode 0600), synced and renamed over it, so that a failed write
// leaves the old file as it was. 0, 4 (memory), 6 (no
// temporary file) or 7 (write failed).
int kmReplacePfxFile(const std::string& path, const Pfx& pfx);

// Scope guards of the key manager: wipe a PIN copy, wipe a stack buffer, close
// the token session (unless the PIN is entered outside the program).
struct KMPinGuard {
    explicit KMPinGuard(KMPin* p) : pin(p) {}
    ~KMPinGuard();
    KMPinGuard(const KMPinGuard&) = delete;
    KMPinGuard& operator=(const KMPinGuard&) = delete;
    KMPin* pin;
};

struct KMStackDataBufferGuard {
    KMStackDataBufferGuard(void* b, std::size_t n) : buffer(b), length(n) {}
    ~KMStackDataBufferGuard();
    KMStackDataBufferGuard(const KMStackDataBufferGuard&) = delete;
    KMStackDataBufferGuard& operator=(const KMStackDataBufferGuard&) = delete;
    void* buffer;
    std::size_t length;
};

// How many keys a profile names for a purpose: none, one (by identifier), or
// any key may serve.
enum NumberOfKeys : int { NOK_NONE = 0, NOK_ONE = 1, NOK_ANY = 2 };

// A key found on a token without a certificate.
struct KeyParameterWihoutCert {
    std::vector<unsigned char> keyId;
    std::uint32_t keyLen = 0;  // RSA modulus bits or EC field bits
    std::int32_t keyScheme = 0;  // 0 RSA, 2 EC
};

// The key manager's record of one key (keymgr_install.cpp): a private key of
// the key store or made in memory, an RSA public key, or a token key known
// only by its CKA_ID. Its 20-byte identifier, the SHA-1 key identifier of the
// matching certificate's subject public key, pairs it with certificates.
#include "dsapukey.h"
class KeyParameters {
public:
    KeyParameters();
    KeyParameters(const KeyParameters& other);
    KeyParameters& operator=(const KeyParameters& other);
    ~KeyParameters();
    // Equal flags, equal held keys, equal identifiers and CKA_ID lengths.
    bool operator==(const KeyParameters& other) const;
    bool operator!=(const KeyParameters& other) const { return !(*this == other); }

    // Each setter copies the key, sets its own flag, clears the others and
    // computes the identifier; false (nothing set) when it cannot be computed.
    bool setRSAPrivateKey(const RSAPrivateKey& key);
    bool setDSAPrivateKey(const DSAPrivateKey& key);
    bool setECPrivateKey(const ECPrivateKey& key);
    bool setRSAPublicKey(const RSAPublicKey& key);
    // The first 20 octets of the CKA_ID (a shorter one zero-padded); `len` kept.
    void setPkcs11KeyIdAndLen(const unsigned char* id, int len);
    // The identifier, or null while no flag is set.
    const unsigned char* getKeyId() const;
    int getPkcs11KeyLen() const { return pkcs11Flag ? pkcs11IdLen : 0; }
    bool holdsKey() const { return rsaFlag || dsaFlag || ecFlag || pkcs11Flag || rsaPublicFlag; }

    // The 20-octet identifiers: SHA-1 of the DER RSAPublicKey, of the DER
    // INTEGER y, or of the EC point octets.
    static bool computeKeyId(const RSAPublicKey& key, unsigned char out[20]);
    static bool computeKeyId(const RSAPrivateKey& key, unsigned char out[20]);
    static bool computeKeyId(const DSAPublicKey& key, unsigned char out[20]);
    static bool computeKeyId(const DSAPrivateKey& key, unsigned char out[20]);
    static bool computeKeyId(const ECPublicKey& key, unsigned char out[20]);
    static bool computeKeyId(const ECPrivateKey& key, unsigned char out[20]);

    RSAPrivateKey rsaPrivateKey;
    DSAPrivateKey dsaPrivateKey;
    RSAPublicKey rsaPublicKey;
    ECPrivateKey ecPrivateKey;
    std::int32_t rsaFlag = 0;
    std::int32_t dsaFlag = 0;
    std::int32_t ecFlag = 0;
    std::int32_t pkcs11Flag = 0;
    std::int32_t rsaPublicFlag = 0;
    unsigned char keyId[20] = {};
    std::int32_t pkcs11IdLen = 0;

private:
    void clearFlags();
    // Copies `key` into `slot` and makes `flag` the only one set.
    template <class Key>
    bool setKey(const Key& key, Key& slot, std::int32_t& flag);
};

// An owning list of key records; assignment appends deep copies.
class KeyParametersList : public TypedPointerList<KeyParameters> {
public:
    KeyParametersList() : TypedPointerList<KeyParameters>(true) {}
    KeyParametersList(const KeyParametersList&) = delete;
    KeyParametersList& operator=(const KeyParametersList& other);
};

class KeyManager;
struct KMPKCS11Guard {
    explicit KMPKCS11Guard(KeyManager* k) : km(k) {}
    ~KMPKCS11Guard();
    KMPKCS11Guard(const KMPKCS11Guard&) = delete;
    KMPKCS11Guard& operator=(const KMPKCS11Guard&) = delete;
    KeyManager* km;
};

// Operation flags of signing and decryption.
enum : int {
    KM_FLAG_SIGN_SESSION = 2,
    KM_FLAG_DECRYPT_SESSION = 8,
    KM_SIGN_DIGEST_INFO = 0x100,
    KM_SIGN_RAW = 0x200,
    KM_SIGN_PSS = 0x400,
};

// The state of one protected-message operation (msgctx.h).
#include "src/src/keys/msgctx.h"

// The remote-seal service as the key manager uses it (kind 8): set up once
// per device initialisation with the TLS context and the service address,
// then asked to seal one DER DigestInfo with the seal identifier. The SOAP
// client implements it.
class VardoSealConnector {
public:
    virtual ~VardoSealConnector() = default;
    virtual int init(MRVctx* tlsCtx, const std::string& address) = 0;
    // The service's signature into `signature`; the result is the
    // connector's VardoServerError number.
    virtual int sign(std::string& signature, std::string sealId, const std::vector<unsigned char>& digestInfo) = 0;
};

class KeyManager {
public:
    KeyManager();
    virtual ~KeyManager();
    KeyManager(const KeyManager&) = delete;
    KeyManager& operator=(const KeyManager&) = delete;

    // Binds the manager to its context and settles its configuration; 0.
    int init(MRVctx* ctx);

    // Installs the user's software key from a DER PrivateKeyInfo (RSA or EC) as
    // both the signing and the decryption key; 0, or EKM_NO_KEY when it cannot
    // be read. The key lengths follow from it.
    int loadSoftwareKey(const unsigned char* der, std::size_t length);
    // Wipes the software private keys (their components cleared before their
    // memory goes back), the key store's keys without a certificate and its CA
    // certificates; the key lengths become 0.
    void clearKeys();

    // Random bytes from the manager's hash generator: 0, 46 while the
    // generators are not seeded (a manager without a context seeds itself
    // from the system first).
    int rbgFill(void* buffer, int length);
    // Seeds both generators from the caller's bytes mixed with the time.
    int rbgInit(const void* data, int length);
    // Seeds the generators from the stored seed or the token, 40 octets of
    // getrandom(2) and the clock; 46 when neither device nor system material
    // was obtained.
    int initRBGFromTheSeed();

    // --- message processing (keymgr_msg.cpp): start, session key, content in
    // 4096-byte chunks, end. Results are KMRet codes; an unknown device kind
    // or cipher and crypto-library failures without a code raise the
    // assertion exception.
    // Fixes the mode, creates the digests (`hashAlgos` may be null when the
    // mode digests nothing) and, for decryption, keys the cipher with the
    // installed session key.
    int processMsgInit(MsgCtx* ctx, int processMode, const std::vector<LvHashAlgo>* hashAlgos);
    // Draws the session key and IV of `algo` (once) and keys the cipher for
    // encryption.
    int generateSesKey(MsgCtx* ctx, const ASNobjectId& algo);
    // Reads `in` (at most ctx->inputLeft bytes when that is not -1), digests
    // and ciphers it; `out` may be null.
    int processMsgStep(MsgCtx* ctx, GenericFile* in, GenericFile* out);
    // Writes the cipher's last block and ends the device sequence.
    int processMsgFinish(MsgCtx* ctx, GenericFile* out);
    // Seconds a message step waits for the Vorta device worker (0: no bound).
    int vortaWaitSeconds = VORTA_DEFAULT_WAIT_SECONDS;

    // --- the software key store (a PKCS#12 file or the profile's own copy)
    // Writes the key store under `pin`; 0 or a KMRet code.
    int saveKey(const std::string& pin);
    // Writes the key store again under `newPin` (the keys in memory stay).
    int changePin(const std::string& oldPin, const std::string& newPin);
    // Reads the key store with `pin` and takes its keys and certificates in
    // place of those an earlier load of the session brought.
    int loadKey(const std::string& pin);
    // Draws a new seed and saves the key store (software profiles only).
    int saveNewSeed();
    // Forgets what a load of the key store brought: its keys and certificates,
    // the key flags they set and the configuration record read with them.
    void forgetLoadedStore();
    // Wipes the private keys a load of the key store brought and clears their
    // key flags; the certificates stay, being no secret. Nothing signs or
    // decrypts with the store's keys until a load brings them back.
    void forgetStoreKeys();

    // --- key analysis and certificate installation (keymgr_install.cpp)
    // Pairs the key store's keys with its certificates: which key signs, which
    // decrypts, which certificates are CAs, which keys lack a certificate.
    // 0, 19 an undecodable KeyUsage, 41 a second signing or encryption
    // certificate, or the generator seeding's code.
    int analyzeKeysAndCerts(KeyParametersList& keys, ASNsequenceList<SignedCertificate>& certs);
    // Installs an issued user certificate (renewal or a key without one): 0,
    // 3, 4, 16, 19, 25, 48, 49, 57, or a session or login code.
    int installUserCrt(SignedCertificate& cert);
    // Signs and verifies a fixed block with the EC key and the certificate's
    // public key: true when they belong together.
    bool ecPairwiseTest(ECPrivateKey& key, const SubPubKeyInfo& publicKey);
    // Keys of the key store without a certificate.
    KeyParametersList keysWithoutCerts;
    // CA certificates read from the key store (written back by saveKey); the
    // same certificates are path candidates in intermediateCAs.
    ASNsequenceList<SignedCertificate> storeCaCerts;
    // The key store's signing DSA key and separate encryption keys (the
    // signing RSA and EC keys are rsaKey and ecKey).
    std::unique_ptr<DSAPrivateKey> dsaKey;
    std::unique_ptr<RSAPrivateKey> encRsaKey;
    std::unique_ptr<ECPrivateKey> encEcKey;
    // The software EC key that decrypts (the key store's separate one, else
    // the one key of both uses); null when there is none.
    ECPrivateKey* softDecryptionEcKey() const { return encEcKey ? encEcKey.get() : ecKey.get(); }

    // --- user key generation (keymgr_keygen.cpp). The new key is recorded as
    // the role's key (lengths, identifier lists, key flags, key description)
    // until its certificate is installed or deleteNewGeneratedKey drops it.
    // A wrong scheme for the role, a second key for a role, a device kind
    // without key generation, a DSA size other than 1024 bits, an RSA size
    // outside 1024-16384 bits and crypto-library failures without a code
    // raise the assertion exception.
    // RSA in software (device kind 1) or on the profile's token (kind 4);
    // `exponent` is the crypto library's public-exponent code (9: 65537, the
    // only one a token takes). 0, 4, and on a token 5 (generation refused),
    // 13, 25, 31, 33, 48, 49 or a session or login code.
    int generateRsaUserKey(KeyType keyType, int exponent, int bits, KeyScheme keyScheme);
    // A software DSA signing key on fresh 1024/160-bit domain parameters.
    int generateDsaUserKey(int keyBits);
    // A software EC key on a registry curve, with the curve's OID or (no OID,
    // or explicitParams) its explicit domain: 0, 4, or 5 for a curve without
    // a domain.
    int generateECDsaUserKey(KeyType keyType, StdECId curve, bool explicitParams);
    // Forgets the key of the last generation and, on a token, deletes its
    // objects (31 without a token session, 25 when the token fails); 0.
    int deleteNewGeneratedKey();
    // The KeyType of the last generation not yet installed; KT_NONE.
    std::int32_t newKeyType = KT_NONE;

    // --- certificate requests (keymgr_req.cpp)
    enum ReqType : int { RT_NONE = 0, RT_PKCS10 = 1, RT_OTHER = 2 };
    // A PKCS#10 request for the signing (KT_SIG, KT_BOTH) or encryption key,
    // carrying the role's KeyUsage as an extension request and signed with
    // the key itself. `*request` receives a new CertificationRequest that the
    // caller owns; it is written only on success. `subject` may be null;
    // `scheme` -1 takes the signing key's kind; `pssParams` puts RSASSA-PSS
    // parameters into an RSA-PSS key's SubjectPublicKeyInfo. 0 (request type
    // 0: nothing built), 3 request or device type not supported, or a key
    // the request cannot carry, 4, 14, 25, 37, 48, 49, 59, 69 a PSS key
    // asked to sign otherwise, or a seeding, session, login or token-signing
    // code.
    int prepareCrtRequest(KeyType keyType, int reqType, ASNobject** request, const DistinguishedName* subject,
                          LvHashAlgo hash, KeyScheme scheme, bool pssParams);

    // Loads the device of the context's profile: 0, or 31 when neither the
    // profile's PKCS#11 module nor any alternative one loads. Without a
    // context there is nothing to load (0).
    long deviceInit();
    // Releases the profile's PKCS#11 module; 1 without a context, else 0.
    int deviceDeinit();
    // --- the Vorta device (the function set of vorta.h)
    // Announces a compatibility mode; stores and returns the library's answer.
    int vtIsCompatible(unsigned mode);
    // Writes a CA certificate into the device: 0, 1 bad arguments, 3 not a
    // Vorta profile, 20 the device failed.
    int vtWriteCACert(const unsigned char* der, int length);
    // The device's two CA certificates in new arrays (delete[]) that the caller
    // owns; a missing one is null with length 0.
    int vtGetCACertEx(unsigned char** cert1, int* length1, unsigned char** cert2, int* length2);
    // The device clock; the outputs stay as they were on failure.
    int getDeviceTime(long& year, long& month, long& day, long& hour, long& minute, long& second);
    // The number of devices present (at most 256 are asked).
    static int getNofVortas();
    // Polls the device count once a second until it is stable (about five
    // seconds without a device).
    static void waitForVorta();
    // Finds the profile's device and card: 0, 23 none, 43 two cards and the
    // profile names none (both records zero-filled).
    int getVortaTMRStatus(TMR_STS_T& tmr, VRT_STS_T& vrt);
    // The user's certificate from the card (which: 2 signing, 1 encryption):
    // 0, 4 out of memory, 21 the device failed or the certificate is bad.
    int vortaReadUserCrt(SignedCertificate& cert, int which);
    // Appends the device's self-signed CA certificates (no duplicates) to
    // `list` and mirrors them into vortaCaCerts: 0, 4 or 21.
    int vortaReadCaCerts(ASNsequenceList<SignedCertificate>& list);
    // The size of a card file, -1 when absent: 0, or 20 the device failed.
    int vortaGetFileSize(std::uint32_t a, const unsigned char* b, unsigned char fileId, int& size);
    // Operation sequences on the card: 0, 1 null argument, 20 the device failed.
    int beginVrtSequence(std::uint32_t* seqId);
    int endVrtSequence(std::uint32_t* seqId);
    // Opens the message context's sequence (its identifier at `mctxSeqId`)
    // when the mode encrypts (bit 1) or decrypts (bit 8) and none is open.
    int beginVrtSequenceIfNeededForMsgProcess(std::uint32_t* mctxSeqId, int mode);
    // RSA signature value checked on the device against a digest: 0, 1, 17.
    int verifySignatureRsaVorta(std::uint32_t seqId, const unsigned char* sig, int sigLen, const unsigned char* digest,
                                int digestLen, LvHashAlgo hashAlgo);
    // How verifyCrtOnVorta checks: against a CA key in non-volatile memory (1),
    // in RAM (2), or as a CA self-certificate (3).
    enum VortaVerificationType : int { VVT_CA_NV = 1, VVT_CA_RAM = 2, VVT_CA_AUTO = 3 };
    int verifyCrtOnVorta(std::uint32_t seqId, SignedCertificate& cert, int kind);
    // The longest key in bits that the device works with: a certificate of a
    // longer key cannot be checked on it.
    int getVortaMaxKeyLen() const { return VORTA_MAX_KEY_BITS; }
    // Never used; each raises the internal error.
    void writeAliasPass();
    void readAliasPass();
    void cleanAliasPass();
    VRT_STS_T vortaStatus{};
    TMR_STS_T tmrStatus{};
    std::int32_t vortaCompatible = 0;
    ASNsequenceList<SignedCertificate> vortaCaCerts;

    // Forgets everything the profile's initialisation loaded: keys, key
    // identifiers, certificates, tokens and slots; the PIN copies are wiped.
    void deinitProfile();
    // Clears the key flags and both subject names of the key description.
    void cleanKeyInfo();
    // Which of the user's certificates are held.
    bool isSignCrt() const { return signCert != nullptr; }
    bool isEncryptCrt() const { return encCert != nullptr; }
    bool isSignEncryptCrt() const { return signCert && encCert && *signCert == *encCert; }
    bool isSignOnlyCrt() const { return signCert && (!encCert || !(*signCert == *encCert)); }
    bool isEncryptOnlyCrt() const { return encCert && (!signCert || !(*signCert == *encCert)); }
    // Serial numbers and subject names of the user's certificates, falling
    // back to the key description; null when neither has them.
    const ASNinteger* getUserSignCrtNumber() const;
    const ASNinteger* getUserEncCrtNumber() const;
    const DistinguishedName* getUserSignDN() const;
    const DistinguishedName* getUserEncDN() const;
    // The issuer of the user's certificate of a key type; null when not held.
    const DistinguishedName* getCADN(int type) const;
    // The first user certificate whose SHA-1 key identifier is `id` (an
    // empty one: the first certificate); null when none.
    SignedCertificate* getUsrCrtById(const std::vector<unsigned char>& id) const;

    // The scheme of a certificate's subject key (-1 when none fits).
    static KeyScheme getKeyScheme(const SignedCertificate& cert);
    // Empties the key identifiers of the signing (true) or decryption keys.
    void clearSelectedKeys(bool signing);

    // --- tokens
    // Appends one description per token of the module (with the reader name,
    // only the tokens of that reader): 0, 24 without a token, 36 when listing
    // the slots fails.
    int enumerateTokens(TypedPointerList<PKCS11TokenItemManager>& tokens, const char* readerName);
    // Whether the description (label, optionally followed by the serial
    // number) names the token.
    static bool compareTokenData(const char* desc, const CK_TOKEN_INFO& info);
    // The profile's token filters for the signing and the decryption key.
    void readFilters4Card2ProfileMatching(bool& wantSign, bool& wantDecrypt, std::string& readerName,
                                          std::vector<unsigned char>& signTokenLabel,
                                          std::vector<unsigned char>& encTokenLabel,
                                          std::vector<unsigned char>& signKeyId, std::vector<unsigned char>& encKeyId,
                                          std::uint64_t& signUsage, std::uint64_t& encUsage,
                                          std::vector<unsigned char>& profileCert, std::int64_t& filterType,
                                          std::string& filterText);
    // Chooses the token of the key by its certificates: 0 with `chosen` set,
    // 37 when none matched, 25, 13 or a session or login error.
    int findTokenByCertificates(PKCS11TokenItemManager*& chosen, TypedPointerList<PKCS11TokenItemManager>& tokens,
                                bool signing, const std::vector<unsigned char>& tokenLabel,
                                const std::vector<unsigned char>& keyId, std::uint64_t usageSpec,
                                const std::vector<unsigned char>& profileCert, std::int64_t filterType,
                                const std::string& filterText, NumberOfKeys count);
    // Chooses the token of the key by its public keys: 0 with `chosen` set, 37
    // nothing matched, 41 matches on two tokens, 38 a certificate unreadable,
    // 25, 13 or a session, login or key error.
    int findTokenByPublicKeys(PKCS11TokenItemManager*& chosen, TypedPointerList<PKCS11TokenItemManager>& tokens,
                              bool signing, const std::vector<unsigned char>& tokenLabel,
                              const std::vector<unsigned char>& keyId, const std::vector<unsigned char>& profileCert,
                              NumberOfKeys count);
    // Chooses and records the signing and decryption token and key of the
    // profile; tells which logins the caller must perform (no login here).
    int initCardProfile(bool& keyFound, bool& loginSign, bool& loginDecrypt);

    // --- sessions, login and PINs
    // Opens (or keeps) the client's session on the described token; a slot
    // index below 0 searches every slot.
    int openPKCS11TokenSession(const char* tokenDesc, int slotIdx, bool readWrite);
    // Fetches the PINs the operation flags need and opens the session on the
    // signing or decryption token (no login).
    int openSession(int flags);
    // PIN kind 1 (signing) or 2 (decryption): PIN, session and login.
    int openSessionAndLogin(int pinKind);
    // Wipes sgnPin and decPin and forgets which tokens they were for; the
    // second form the copy of one PIN kind (1 signing, 2 decryption). The
    // context calls it whenever it replaces or forgets a PIN of its own.
    void forgetPinCopies();
    void forgetPinCopy(int pinKind);
    // Wipes the PINs when wipePinsOnClose and closes a token session; 0.
    int closeSession();
    int loginPKCS11Token(const unsigned char* pin, int pinLen, bool externalPin);
    int logoutPKCS11Token();
    bool isPinExternal() const;
    int checkIfLibAllowsExternPin(bool& allowed);
    // The further PIN kinds a PIN kind brings with it; 1 for a bad kind.
    int getPINInfo(int pinKind, int* extraKinds) const;
    int getPKCS11DevicClone(PKCS11Device& target);

    // --- signing and decryption with token keys (the session is open and
    // logged in). `sigLen` is the buffer size in, the signature length out.
    // The private key of `cert` (and of the key identifier, when given).
    int getPKCS11PrvKeyHandle(CK_OBJECT_HANDLE& handle, const SignedCertificate* cert, const unsigned char* keyId,
                              unsigned keyIdLen);
    // PKCS#1 v1.5 over the DigestInfo of the digest, with the signing key.
    int pkcs11RSASignDigest(const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig, int& sigLen);
    int pkcs11RSAKeySign(CK_OBJECT_HANDLE key, const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig,
                         int& sigLen, bool noKeyPin);
    // PKCS#1 v1.5 over data the caller prepared.
    int pkcs11RSASignRaw(const unsigned char* data, int dataLen, unsigned char* sig, int& sigLen);
    int pkcs11RSAKeySignRaw(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* sig,
                            int& sigLen);
    // The module's hash-and-sign mechanism of the hash (69 when it has none).
    int pkcs11RSASignWithMech(const unsigned char* data, int dataLen, unsigned char* sig, int& sigLen,
                              LvHashAlgo hashAlgo);
    int pkcs11RSAKeySignRawWithMech(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* sig,
                                    int& sigLen, CK_MECHANISM_TYPE mechanism);
    // ECDSA over the digest; the answer is the DER ECDSA-Sig-Value.
    int pkcs11ECDSASignDigest(const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig, int& sigLen);
    int pkcs11ECDSAKeySign(CK_OBJECT_HANDLE key, const unsigned char* digest, LvHashAlgo hashAlgo, unsigned char* sig,
                           int& sigLen);
    // Raw RSA decryption (PKCS#1 v1.5 padding removed by the token): as
    // decryptRSARaw, EKM_KEY_REFUSED for a refused block or an empty message;
    // EKM_CRD_COM only for a key the token cannot use at all.
    int pkcs11RSADecryptRaw(const unsigned char* in, int inLen, unsigned char* out, unsigned& outLen);
    // Key length in bits; 0 without such a key.
    int getKeyLen(int type) const;
    int getPkcs11RsaMechanism(int type, PKCS11RSADescr* descr);

    // --- keys without certificates and key identifiers
    // Collects the token's public keys that have no certificate there into
    // keysWithoutCertsOnCard and the signing (or decryption) identifiers.
    int findKeysWithoutCertsOnToken(PKCS11TokenItemManager& token, bool signingKeys);
    int fillKeyParameterWihoutCert(PKCS11ObjAttributes& key, KeyParameterWihoutCert& param);
    int getRSAKeyWithoutCertLength(PKCS11ObjAttributes& key, unsigned& keyLen);
    int getECKeyWithoutCertLength(PKCS11ObjAttributes& key, unsigned& keyLen);
    // Whether the token's public key is the certificate's; 3 for a key that
    // is neither RSA nor EC.
    int checkPublicKeyMatching(const SignedCertificate& cert, CK_OBJECT_HANDLE publicKey, bool& matches);
    int setKeyId(const std::vector<unsigned char>& id, int type);
    std::vector<unsigned char>& getKeyID(int type);
    bool getKeyIds(int type, std::vector<std::vector<unsigned char>>& ids);
    bool isIdInKeyList(int type, const std::vector<unsigned char>& id) const;
    void setTokenSN(const char* tokenDesc, bool signing);
    static bool ckaIdMatchesKey(const CK_ATTRIBUTE& attr, const std::vector<unsigned char>& id);
    static bool isObjectAttributeFound(const CK_ATTRIBUTE& attr);
    static bool areObjectAttributesFound(const CK_ATTRIBUTE* attrs, unsigned count);

    bool isSessionOpen() const { return sessionOpen || pkcs11Dev.isSession != -1; }
    bool keepsSessionOpen() const;
    // Set for the length of one call of the interface that uses the
    // decryption key more than once: the token session and its login are kept
    // as if the profile kept them, so that a PIN given for one use serves the
    // whole call; the call closes the session afterwards as the profile says.
    bool sessionHeldForCall = false;

    // KM_SIGN_RAW: the bytes as a PKCS#1 v1.5 block of type 1 without
    // DigestInfo; KM_SIGN_DIGEST_INFO: a digest wrapped in the DigestInfo of
    // `hash`. `outputLength` is the buffer size in, the signature length out.
    int createRSARawSignature(int flags, const unsigned char* data, int length, unsigned char* output,
                              int& outputLength, LvHashAlgo hash);
    // The ECDSA signature of a digest as a DER Dss-Sig-Value.
    int createECDSARawSignature(int flags, const unsigned char* digest, int length, unsigned char* output,
                                int& outputLength, LvHashAlgo hash);
    // The digest signed with the user's key on the profile's device (software
    // key, token, Vorta device, remote signing or remote seal). RSA keys sign
    // PKCS#1 v1.5, or RSA-PSS for a PSS certificate, KM_SIGN_PSS or a
    // processMode of exactly 0x400: MGF1, the salt the larger of the digest's
    // length and the certificate's, whose hash must be `hash` (else 59). DSA
    // and ECDSA give DER; the remote services' signatures count only when
    // signCert's key verifies them (else 82).
    int createMsgSignature(MsgCtx* msg, const unsigned char* digest, int length, unsigned char* output,
                           int& outputLength, LvHashAlgo hash, const AlgorithmIdentifier* certKeyAlgo);
#if defined(SUITE_MODULE_BUILD)
    // The module's core: the message digest signed with the key loaded from
    // the software key file, by the scheme of the user's certificate
    // (msgKeyScheme, set by createMsgSignature). RSA signs through
    // SoftIRSAPrivateKey (PKCS#1 v1.5, or RSA-PSS with a salt of the digest's
    // length; an RSA-PSS signatureAlgorithm with parameters must name `hash`:
    // 1 undecodable, 59 another hash), ECDSA through SoftIECDSAPrivateKey, DSA
    // through DSAPrivateKey with at most three re-seeds of the DSS generator.
    // 0 signed, 1 output too small (DSA, ECDSA), 4 DSA output, 14 DSA key; the
    // soft keys' std::runtime_error and an unknown scheme's
    // std::invalid_argument reach the caller.
    int createMsgSignatureDisk(const unsigned char* digest, unsigned long digestLength, unsigned char* signature,
                               int* signatureLength, LvHashAlgo hash, const AlgorithmIdentifier* signatureAlgorithm);
    // The scheme the next disk-key signature uses (KeyScheme values).
    int msgKeyScheme = KS_NONE;
    // One DSA signature: `sign` is asked again after each successful
    // `reseed` while it answers 6 (re-seed the generator), after three
    // re-seeds at most. Gives sign's last answer; reseedResult is the failed
    // re-seed's result, else 0.
    static int dsaSignWithReseed(const std::function<int()>& sign, const std::function<int()>& reseed,
                                 int& reseedResult);
#endif
    // The signature scheme of the signing key: signCert's key algorithm, else
    // the scheme recorded for the software key (-1 none).
    int getSignAlgo() const;
    // The scheme of a certificate's key algorithm code; -1 for null.
    static int getSignAlgo(const SignedCertificate* cert);
    // Whether the hash may be used with the signing key (true without one).
    bool isHashAlgoSupportedWithSigKey(LvHashAlgo hash) const;
    int getMaxCountOfCertsAndKeys() const;

    // --- remote signing and remote seal (keymgr_remote.cpp)
    // Sets up the remote-signing client (true) or the remote-seal connector
    // over a TLS context of its own: 0, or 31 when a step fails.
    int initTolvoOrVardo(bool tolvo);
    // A PKCS#11 profile whose module is the suite's own.
    bool isTolvoSupported();
    bool signTokenIsTolvoToken() const { return tolvoToken; }
    // The end of the remote-signing session that the token of the described
    // slot and label publishes: 0, 1 no label, 31 no module, 79 slots cannot
    // be listed, 38 no slot, 73 no such token.
    int getSessionTime(const char* slotDescription, const char* tokenLabel, std::string& sessionTime);
    int getTolvoSessionTime(std::string& sessionTime);
    // Remote-seal connector results and the KMRet they become.
    static const std::map<int, int> vardoErrorCodesMap;
    // The remote-seal connector (the SOAP client, made by the set-up unless
    // one was installed before), the seal identifier (profile attribute 55)
    // and the context that carries TLS to the services (owned; ended by
    // device de-initialisation).
    std::unique_ptr<VardoSealConnector> vardoConnector;
    std::string vardoSealId;
    MRVctx* tlsCtx = nullptr;
    // Ends tlsCtx.
    void releaseTlsCtx();

    // RSA decryption with the PKCS#1 v1.5 padding removed; EKM_KEY_REFUSED for
    // a refused block or an empty message, EKM_BAD_ARGS for a message longer
    // than `outputLength`.
    int decryptRSARaw(const unsigned char* input, int length, unsigned char* output, int& outputLength);
    // The premaster secret of an RSA key exchange: `output` receives the
    // `outputLength` octets of the message when the block decrypts to PKCS#1
    // v1.5 padding around exactly that many octets, else `substitute` (as
    // long), chosen without a branch or an index on the plaintext. A bad
    // padding, length or ciphertext, and a token that refuses the ciphertext,
    // all give EKM_OK; only a key that cannot be used at all (none, no
    // session or log-in on its token with the decryption PIN, the token
    // gone) gives its error, and `output` then holds the substitute.
    int decryptRSAPremaster(const unsigned char* input, int length, const unsigned char* substitute,
                            unsigned char* output, int outputLength);

    // The device kind of the profile (the context's, once bound), with the
    // session switches of a manager that has no context.
    KDEV deviceType = KDEV_SFT;
    bool keepSessionOpen = false;
    bool pinExternal = false;
    // Bytes of an RSA modulus; bits of an EC key.
    int signKeyLength = 0;
    int decryptKeyLength = 0;

    // --- state of the profile
    MRVctx* mrvCtx = nullptr;
    std::uint64_t keyFlags = 0;
    PKCS11Device pkcs11Dev;
    std::uint32_t moduleLoaded = 0;
    // Token descriptions: 32-character label and 16-character serial number,
    // NUL-terminated; an empty one describes no token.
    char cfgToken[49] = {};
    char sgnTokenDesc[49] = {};
    char decTokenDesc[49] = {};
    int cfgSlot = -1;
    int sgnSlotIdx = -1;
    int decSlotIdx = -1;
    std::uint32_t encCertCount = 0;
    std::uint32_t signCertCount = 0;
    // Bit 0 a signing key, bit 1 a decryption key, bit 2 one key for both.
    std::uint32_t keyPresence = 0;
    bool tolvoToken = false;
    // The remote-signing service's client, owned for the key manager's whole
    // life, and the session its digests are signed in (profile attribute 53).
    std::unique_ptr<TolvoClient> tolvoClient{new TolvoClient};
    std::string tolvoSessionId;
    std::string signKeyIdBytes;
    CK_OBJECT_HANDLE sgnKeyHandle = 0;
    KMKeyFile keyFile;
    KeyScheme signKeyScheme = KS_NONE;
    std::vector<std::vector<unsigned char>> signKeyIds;
    std::vector<std::vector<unsigned char>> encKeyIds;
    std::vector<unsigned char> selectedSignKeyId;
    std::vector<unsigned char> selectedEncKeyId;
    KMPin sgnPin;
    KMPin decPin;
    // The token description (sgnTokenDesc, decTokenDesc) that sgnPin and
    // decPin were fetched for: a copy is used for no other token.
    char sgnPinToken[49] = {};
    char decPinToken[49] = {};
    bool externalSgnPin = false;
    bool externalEncPin = false;
    bool wipePinsOnClose = true;
    bool keyPinNeeded = false;
    std::shared_ptr<SignedCertificate> signCert;
    std::shared_ptr<SignedCertificate> encCert;
    ListCertificateStore userCerts;
    std::vector<std::pair<std::vector<unsigned char>, std::shared_ptr<SignedCertificate>>> keysAndCerts;
    std::vector<KeyParameterWihoutCert> keysWithoutCertsOnCard;

    // --- profile initialisation and the signed configuration record
    // Loads the keys and certificates of the context's profile (the token's,
    // the key store's, the device's or the remote service's), checks the
    // configuration record, logs in where the profile has PINs and seeds the
    // generators: 0, 40 without a profile, 37 when a token profile found no
    // key, or the failing step's code.
    int initProfile(bool readAdditionalCAs);
    // A Vorta profile's part of it: the card, the user's signing and
    // encryption certificates and the device's CA certificates.
    int loadVortaCertificates();
    // Checks the signature of a configuration record in its SignedData form
    // with the user's signing key: 0, 2 no signing key or certificate, 3 for
    // a device that cannot check it, 17 no signer or a signature that does
    // not verify, or a session or login error.
    int verifySignedData(const KMPin& pin, bool externalPin, SignedData& signedData);
    // Signs the context's configuration record with the signing key and
    // stores it with the key: in the key store, or as a data object on the
    // token.
    int saveConf();
    // A token profile's record: the data object of the signing key read into
    // cfgRecord and marked read (KMF_CFG_READ), not yet checked. 0 also when
    // the token holds none or the profile keeps its configuration elsewhere;
    // 12 an object that is no SignedData, or a session or token error.
    int readTokenConf();
    // Stores `record` as the data object `label` on the signing token, else on
    // the decryption token: 0, 48/49 no PIN, 25 the token failed, 7 no token
    // took the object, or a session or login error.
    int writeToSftToken(MemFile& record, const std::string& label, bool remember);
    // Appends the value of the data object `label` to `record`: 0, 56 no such
    // object, 25, or a session error.
    int readFromSftToken(MemFile& record, const std::string& label, bool remember);
    // `name`, then "-" and the key identifier in upper-case hexadecimal when
    // it is not empty; a null name leaves `label` as it is.
    static void getPKCS11SftLabel(const char* name, const std::string& keyId, std::string& label);
    // Whether the module path names the suite's own PKCS#11 module.
    static bool isKarvenLib(const std::string& modulePath);
    // The signed configuration record read from the token or key store.
    SignedData cfgRecord;

    // Trusted CA lists and certificate checks.
    // Where a trusted CA certificate comes from.
    enum KMLocation : std::int32_t {
        KML_USER_LIST = 1,   // the user's list in the configuration record
        KML_TOKEN = 2,       // trusted for this context only, kept in memory
        KML_BUILT_IN = 3,    // the built-in list
        KML_ROOTS_STORE = 4, // the profile's additional roots store
    };
    struct SignedCertificateWithDesc {
        std::shared_ptr<SignedCertificate> cert;
        KMLocation location;
    };
    // Trusts a self-signed CA certificate at a location (1, 2 or 4): 0, 3 for
    // another location or no roots store, 15 not a self-issued CA, 39 already
    // trusted there, or the signature check's result. The second form shares a
    // copy of `cert`. Called only on a user's explicit choice of a root (the C
    // interface's root installation); certificates found in key stores and on
    // tokens go to intermediateCAs instead.
    int addTrustedCA(std::shared_ptr<SignedCertificate> cert, KMLocation location);
    int addTrustedCA(SignedCertificate& cert, KMLocation location);
    // Forgets the certificate at location 1 or 4: 0, 3, or 38 when nothing
    // was removed.
    int delTrustedCA(SignedCertificate& cert, KMLocation location);
    // Adds the CA certificates of the profile's roots file with location 4.
    int readAdditionalTrustedCA();
    // Writes the location-4 certificates to the roots file, replacing it only
    // once the new file is complete on disk. When this context has not read
    // the file, the roots it holds join the new file too (read with the same
    // password; a missing file holds none, one that does not read is left as
    // it is and its error returned); they are not trusted here for that.
    int saveRoots(bool skipPasswordCheck);
    // Set once readAdditionalTrustedCA has taken the roots file's roots.
    bool rootsFileRead = false;
    // Restarts certsWithDesc from the built-in certificates.
    void readStaticNonQualifiedTrustedCA();
    // Appends copies of trustedCAs with location 1.
    void copyUserUnqualifiedTrustedCA();
    // Reads a roots store under a UTF-8 password into the two lists.
    int readCAsFromFileGF(GenericFile& file, const char* password, ASNsequenceList<SignedCertificate>& qualified,
                          ASNsequenceList<SignedCertificate>& trusted);
    // 0 when the roots store reads and opens with the password, 52 when the
    // password is wrong, 4, 8 or 12 for a damaged store.
    int checkPasswdGF(GenericFile& file, const char* password);
    // Appends copies of the user certificates that are not CA certificates.
    void getAllCerts(std::vector<std::shared_ptr<SignedCertificate>>& certs);
    // 0 when `ca` is a CA certificate signed by `issuer`; 15 not a CA, 4 a
    // verification error, 17 a signature that does not verify.
    static int verifyCACrt(SignedCertificate& ca, SignedCertificate& issuer);
    // `usage`: 1 signing, 2 encryption, 3 both (no KeyUsage); 0, 4 when the
    // value cannot be decoded, 19 for an empty or malformed value.
    static int getCrtKeyUsage(SignedCertificate& cert, int& usage);
    // Matches KeyUsage against a filter: bits 16-24 of `flags` select KeyUsage
    // bits 0-8, bits 0-8 hold their wanted values. With ignoreZedeificate only
    // the filter is checked: every selected bit must be wanted.
    static bool checkUsage(const ASNbitstr& keyUsage, unsigned flags, bool ignoreZedeificate);

    std::vector<SignedCertificateWithDesc> certsWithDesc;
    // The user's own trusted CAs, mirrored into the configuration record.
    ASNsequenceList<SignedCertificate> trustedCAs;
    // CA certificates that came with the user's key store or token: whoever
    // made the store put them there, so they are only candidates for path
    // building (an extra store of the certificate manager once the profile
    // is loaded), never trust anchors, and saveRoots never writes them.
    ListCertificateStore intermediateCAs;
    // Keeps a copy of `cert` there once: 0, or 4 out of memory.
    int addIntermediateCA(const SignedCertificate& cert);

    // --- signature checks with certificate keys (keymgr_verify.cpp). The
    // signature comes first, then the digest: 0 valid, 1 a missing argument
    // or a length of 0, 4 memory, 14 a key or PSS parameters that cannot be
    // used, 17 the signature does not verify, 19 not an RSA-PSS identifier.
    // RSA signatures are the raw RSA output; DSA and ECDSA ones DER.
    static int verifySignatureRsa(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                  const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo);
    static int verifySignatureRsaPss(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                     const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo, LvMgfAlgo mgf,
                                     LvHashAlgo mgfHash, unsigned saltLen);
    static int verifySignatureRsaPss(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                     const unsigned char* digest, int digestLen, const AlgorithmIdentifier& sigAlgo);
    static int verifySignatureDsa(DSAPublicKey* key, DSAParameters* params, const unsigned char* sig, int sigLen,
                                  const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo);
    static int verifySignatureECdsa(ECPublicKey* key, const unsigned char* sig, int sigLen,
                                    const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo);

    // --- session keys for recipients (keymgr_seskey.cpp)
    // Protects the context's session key for the recipient key in the
    // context (typeOfKey 0 rsaKey, 1 ecKey) into keyData.
    int encryptSesKey(MsgCtx* ctx, unsigned char* ivOut, int ivLen, bool deviceKeyOrder, SessionKeyData& keyData);
    int encryptRSA(MsgCtx* ctx, const unsigned char* key, std::vector<unsigned char>& encryptedKey,
                   unsigned char* ivOut, int ivLen);
    // EC agreement (RFC 5753): a fresh ephemeral key on the recipient's
    // curve, the X9.63 derivation over Z and the DER shared info, and the
    // session key wrapped with AES key wrap. Every device kind that can
    // encrypt runs it in software: the ephemeral key needs no user key.
    int encryptEC(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key, SessionKeyData& keyData);
    int encryptCryptoCard(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key, SessionKeyData& keyData);
    int encryptDisk(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key, SessionKeyData& keyData);
    // The sender's key of one message: a fresh key pair on keyData.curveOid,
    // its point stored in keyData. Throws std::runtime_error.
    LvGeneralDsaPrivateKey createEncryptKey(SessionKeyData& keyData);
    // The ECC-CMS-SharedInfo of a content cipher: the AES key wrap of its
    // size (AES-256 wrap for every cipher but AES-128 and AES-192) with NULL
    // parameters. Throws std::invalid_argument.
    static std::shared_ptr<SharedInfo> generateKeyEncSharedInfo(const ASNobjectId& contentAlgorithm,
                                                                LvHashAlgo hashAlgo);
    // A key pair on the registry curve of curveOid; returns a copy of the
    // private key. Throws std::runtime_error for an unknown curve.
    LvGeneralDsaPrivateKey generateEphemeralKey(LvGeneralDsaPrivateKey& priv, LvGeneralDsaPublicKey& pub,
                                                const ASNobjectId& curveOid);
    // The key-encryption key of an agreement: `variant` over Z (0 Z itself,
    // 1 MGF1, 2 the X9.63 KDF, 3 HKDF without info) with the DER shared
    // info; false for an unknown variant or hash.
    static bool deriveKek(int variant, LvHashAlgo hash, const unsigned char* z, unsigned zLen,
                          const unsigned char* sharedInfo, unsigned sharedInfoLen, unsigned char* out,
                          unsigned outLen);

    // --- session-key decryption (keymgr_seskey.cpp)
    // The certificate whose key decrypts the entry of (issuer, serial): the
    // encryption certificate, another user certificate on a token, a
    // temporary key, or (useArchive) a key fetched from the key archive.
    const SignedCertificate* findDecryptKey(const ASNinteger& serial, const DistinguishedName& issuer,
                                            bool useArchive);
    bool canDecrypt(const ASNinteger& serial, const DistinguishedName& issuer, bool useArchive);
    TmpPrivKey* getTmpKey(const ASNinteger& serial, const DistinguishedName& issuer);
    // Installs the session key of the entry in ctx: 0, or a KMRet code.
    int decryptSesKey(const DistinguishedName& issuer, const ASNinteger& serial, MsgCtx* ctx,
                      SessionKeyData& keyData);
    int decryptSesKeyWithUserKey(MsgCtx* ctx, SessionKeyData& keyData);
    // The RSA-transported key decrypted by the decryption token: whatever the
    // token answers to the ciphertext, a key of the wrong length among it, the
    // stand-in key is installed as for a bad padding in software; EKM_CRD_COM
    // only for a key the token cannot use at all.
    int decrSesKeyCryptoCardRSA(MsgCtx* ctx, SessionKeyData& keyData);
    int decrSesKeyCryptoCardECDSA(ECPublicKey& originatorKey, MsgCtx* ctx, SessionKeyData& keyData);
    // Opens the decryption token's session and logs in with the decryption
    // PIN (kind 2).
    int createSessionAndLogin(MsgCtx* ctx);
    // Software EC agreement: `key` receives keyBits / 8 octets.
    int decryptSesKeyECIES(int keyBits, std::vector<unsigned char>& key, SessionKeyData& keyData);
    // The X9.63 secret with a peer's SubjectPublicKeyInfo for the interface.
    int generateSecretECIES(const unsigned char* peerKey, int peerKeyLen, int keyBits, unsigned char* out,
                            int& outLen);
    // The originator's public key of the key-agreement entry being opened.
    std::shared_ptr<ECPublicKey> originatorEcKey;
    // Keys fetched from the key archive, with their certificates.
    std::vector<std::unique_ptr<TmpPrivKey>> tmpPrivKeys;
    // Where archived keys come from: by default the context's network
    // manager; a client of its own may be set instead. 0 when found.
    std::function<int(const DistinguishedName& issuer, const ASNinteger& serial, RSAPrivateKey& key,
                      SignedCertificate& cert)>
        archivedKeySource;

private:
    bool signsElsewhere() const { return deviceType == KDEV_TOLVO || deviceType == KDEV_VARDO; }
    // Remote signing (keymgr_tolvo.cpp): the client set up from the profile's
    // service address and session (31 when either is missing), and a digest
    // signed by the service.
    int tolvoSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                  LvHashAlgo hash);
    int vardoSign(const unsigned char* digest, unsigned char* output, int& outputLength, LvHashAlgo hash);
    // A remote signature counts only when signCert's key verifies it over the
    // digest (PKCS#1 v1.5, or a DER ECDSA signature).
    bool remoteSignatureVerifies(const unsigned char* digest, int length, LvHashAlgo hash,
                                 const unsigned char* sig, int sigLen) const;
    // The software key's and the token's part of createMsgSignature.
    int softMsgSignature(int scheme, const unsigned char* digest, int length, unsigned char* output,
                         int& outputLength, LvHashAlgo hash, const AlgorithmIdentifier* certKeyAlgo);
    int tokenMsgSignature(MsgCtx* msg, int scheme, const unsigned char* digest, unsigned char* output,
                          int& outputLength, LvHashAlgo hash);
    int vortaMsgSignature(MsgCtx* msg, unsigned char* output, int& outputLength, LvHashAlgo hash);
    // Runs a software private-key operation; a cycled generator reseeds the
    // generators and runs it once more.
    int withReseed(const std::function<int()>& op, int& reseedResult);
    int devType() const;
    // The profile keeps its token session and the signing-key handle between
    // operations (never with a module that must not keep them).
    bool keepsTokenSession() const;
    // Option 37: certificates outside their validity period are still taken,
    // by the token search and by the loading of a key file alike.
    bool acceptsCertificatesOutsidePeriod() const;
    // 0 when the certificate is valid now or the option takes it anyway, else
    // EKM_CRT_EXPIRED or EKM_CRT_NOT_YET_VALID.
    int checkCertificatePeriod(const SignedCertificate& cert) const;
    // The context's PIN of `kind`; 0, 41 when it holds none.
    int contextPin(int kind, KMPin& pin, bool* external, bool keep);
    // The generator that blinds the software private operations.
    LvRbg* blindingRbg();
    int ecdsaSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                  LvHashAlgo hash);
    void reportError(const std::string& text);
    // The signing key's handle for one signature: cached while the profile
    // keeps its session, else looked up every time.
    int signingKeyHandle(CK_OBJECT_HANDLE& handle, bool& cached);
    // The client's answer to a signature, as a result code (closes the
    // session where the token failed).
    int mapSignAnswer(int answer, bool tokenGone);

    std::unique_ptr<RSAPrivateKey> rsaKey;
    std::unique_ptr<ECPrivateKey> ecKey;
    LvRbgHashIso18031 rbg;
    LvRbgDss31 rbgDss;
    bool rbgSeeded = false;
    // The last seeding from the stored seed had no octets from the system:
    // the stored seed was then its only fresh material, and the log-in stores
    // a new one for the next run.
    bool seededWithoutSystem = false;
    LvRbgHashIso18031 blinding;
    bool blindingSeeded = false;
    bool sessionOpen = false;
};

// RSA key transport with a software key: the session key of `keyData` is
// installed in ctx. A padding or length that is wrong does not show: the
// context then holds a stand-in key of the cipher's length (RFC 3218, 2.3),
// the same one each time the same message is opened, and the content fails
// to decrypt. 0, 1 an unknown cipher, 14 an unusable key,
// 18 a ciphertext longer than the modulus.
int decrSesKey(RSAPrivateKey& key, MsgCtx* ctx, SessionKeyData& keyData);
