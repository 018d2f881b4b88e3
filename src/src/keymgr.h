#pragma once
// The key manager of a core context: the user's private-key operations
// (signing, RSA decryption) on whatever device the profile uses, and random
// bytes for key generation. This form holds software RSA and EC keys read from
// PKCS#8; the device kinds that sign elsewhere only answer as those devices do.
#include <cstddef>
#include <memory>

#include "LvHash.h"
#include "LvRbgHashIso18031.h"
#include "ecprvkey.h"
#include "mrvprofile.h"
#include "rsaprkey.h"

// Results of the key manager.
enum : int {
    EKM_OK = 0,
    EKM_BAD_ARGS = 1,     // a bad argument or too small an output
    EKM_NO_KEY = 2,       // no usable key of the kind the operation needs
    EKM_KEY_REFUSED = 14, // the key refused the operation or the data
    EKM_VRT_COM = 20,     // the hardware device's call failed
};

// Operation flags of signing and decryption.
enum : int {
    KM_FLAG_SIGN_SESSION = 2,
    KM_FLAG_DECRYPT_SESSION = 8,
    KM_SIGN_DIGEST_INFO = 0x100,
    KM_SIGN_RAW = 0x200,
    KM_SIGN_PSS = 0x400,
};

// The operation context of one message signature; the caller sets its flags.
struct MsgCtx {
    MsgCtx() = default;
    int opFlags = 0;
};

class KeyManager {
public:
    KeyManager();
    ~KeyManager();
    KeyManager(const KeyManager&) = delete;
    KeyManager& operator=(const KeyManager&) = delete;

    // Installs the user's software key from a DER PrivateKeyInfo (RSA or EC) as
    // both the signing and the decryption key; 0, or EKM_NO_KEY when it cannot
    // be read. The key lengths follow from it.
    int loadSoftwareKey(const unsigned char* der, std::size_t length);
    void clearKeys();

    // 0, or another result when the generator fails.
    int rbgFill(void* buffer, int length);

    // Initialises the key device of the context's profile again; the code goes
    // back to the caller unchanged (0: nothing to initialise here).
    long deviceInit();
    // Waits for a Vorta device to appear, polling once a second for about five
    // seconds; true when one is there. Without a compatible device interface
    // there is nothing to wait for and it answers false at once.
    bool waitForVorta();

    // A PKCS#11 token opens (or reuses) its session for the flagged operation;
    // other devices need none.
    int openSession(int flags);
    void closeSession();
    bool isSessionOpen() const { return sessionOpen; }
    bool isPinExternal() const { return pinExternal; }
    bool keepsSessionOpen() const { return keepSessionOpen; }

    // KM_SIGN_RAW: the bytes as a PKCS#1 v1.5 block of type 1 without
    // DigestInfo; KM_SIGN_DIGEST_INFO: a digest wrapped in the DigestInfo of
    // `hash`. `outputLength` is the buffer size in, the signature length out.
    int createRSARawSignature(int flags, const unsigned char* data, int length, unsigned char* output,
                              int& outputLength, LvHashAlgo hash);
    // The ECDSA signature of a digest as a DER Dss-Sig-Value.
    int createECDSARawSignature(int flags, const unsigned char* digest, int length, unsigned char* output,
                                int& outputLength, LvHashAlgo hash);
    // PKCS#1 v1.5 (KM_SIGN_DIGEST_INFO) or RSA-PSS with MGF1 over the same hash
    // and a salt as long as the digest (KM_SIGN_PSS), by the context's flags.
    int createMsgSignature(MsgCtx* msg, const unsigned char* digest, int length, unsigned char* output,
                           int& outputLength, LvHashAlgo hash, const void* algorithm);
    // RSA decryption with the PKCS#1 v1.5 padding removed; EKM_KEY_REFUSED for
    // a refused block.
    int decryptRSARaw(const unsigned char* input, int length, unsigned char* output, int& outputLength);

    // The device kind of the profile, with its session switches.
    KDEV deviceType = KDEV_SFT;
    bool keepSessionOpen = false;
    bool pinExternal = false;
    // Bytes of an RSA modulus; bits of an EC key.
    int signKeyLength = 0;
    int decryptKeyLength = 0;

private:
    bool signsElsewhere() const { return deviceType == KDEV_TOLVO || deviceType == KDEV_VARDO; }
    // The generator that blinds the private operations, seeded on first use.
    LvRbg* blindingRbg();
    int ecdsaSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                  LvHashAlgo hash);
    static int copyOut(const MemFile& result, unsigned char* output, int& outputLength);

    std::unique_ptr<RSAPrivateKey> rsaKey;
    std::unique_ptr<ECPrivateKey> ecKey;
    LvRbgHashIso18031 rbg;
    bool rbgSeeded = false;
    bool sessionOpen = false;
};
