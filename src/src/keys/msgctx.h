#pragma once
// MsgCtx: the state of one protected-message operation as the key manager sees
// it: the digests over the content, the content cipher with its session key
// and IV, the public key of the recipient in hand and the state of a Vorta
// device sequence. The engines create one per processing layer and drive it
// through KeyManager::processMsgInit, generateSesKey, processMsgStep and
// processMsgFinish (keymgr_msg.cpp).
#include <cstdint>
#include <memory>

#include "LvEcbCbc.h"
#include "MemFile.h"
#include "asnobjid.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "lvgeneraldsa.h"
#include "rsapukey.h"
#include "src/misc/messagedigests.h"
#include "subpubki.h"
#include "src/src/keys/vortaseq.h"
#include "src/src/keys/msgflags.h"


// Content is read and ciphered in chunks of this many bytes.
constexpr int MSG_CHUNK = 4096;

// Every live context carries these 16 characters in `tag`.
extern const char MSG_CTX_MAGIC[17];

struct MsgCtx {
    MsgCtx();
    // Wipes the IV and the session key, ends an open device sequence and
    // releases a device worker that may still wait for input.
    ~MsgCtx();
    MsgCtx(const MsgCtx&) = delete;
    MsgCtx& operator=(const MsgCtx&) = delete;

    char tag[17];
    unsigned char iv[32];
    unsigned char sesKey[256];
    std::int32_t sesKeyLen = 0;
    // 1 once a session key is present (generated, or installed by a
    // key-decryption operation through installSesKey).
    std::int32_t sesKeyReady = 0;
    ASNobjectId bcAlgo;
    std::int32_t processMode = 0;
    // Content bytes still to be read by processMsgStep; -1: until the input ends.
    std::int64_t inputLeft = -1;
    void (*progressCallback)(void*) = nullptr;
    void* progressArg = nullptr;
    LvCbc cipher;
    MessageDigestCtxList digests;
    MessageDigestCtxList detachedDigests;
    SubPubKeyInfo keyInfo;
    // Kind of the recipient or originator key: 0 RSA (rsaKey), 1 EC (ecKey).
    unsigned char typeOfKey = 0;
    RSAPublicKey rsaKey;
    DSAPublicKey dsaKey;
    ECPublicKey ecKey;
    LvGeneralDsaPublicKey lvKey;
    LvGeneralDsaSig lvSig;
    ECSpecifiedDomain ecDomain;
    DSAParameters dsaParams;
    unsigned char deviceSig[512];
    std::int32_t deviceSigLen = 0;
    unsigned char deviceEncKey[512];
    std::int32_t deviceEncKeyLen = 0;
    // The open Vorta device sequence; 0 = none.
    std::uint32_t vortaSeqId = 0;
    // Hand-over buffer to the device worker thread. The worker holds a share
    // of it, so it outlives the context while the worker still runs; releasing
    // the context's share abandons the message and wakes a waiting worker.
    VortaBufferHandle vortaBuffer;
    MemFile attributesToSign;
    bool isAttributesToSign = false;

    // Signature flags of createMsgSignature (KM_SIGN_DIGEST_INFO, KM_SIGN_PSS).
    int opFlags = 0;

    // Installs a decrypted session key (and, when given, its content
    // algorithm): false when the key is empty or longer than sesKey.
    bool installSesKey(const unsigned char* key, int length, const ASNobjectId* algo = nullptr);
    bool hasMagic() const;
};
