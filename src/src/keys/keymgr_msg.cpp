// Message processing in the key manager: the digests over the content, the
// content cipher with its session key, and the message context that carries
// them from the start of an operation to its end.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "LvDes.h"
#include "LvException.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"

const char MSG_CTX_MAGIC[17] = "MORVELAN MSGCTX1";

namespace {

[[noreturn]] void internalError(const char* expr)
{
    throw ZirizException((std::string("Assertion ") + expr + " failed in src/src/keymgr_msg").c_str());
}

bool digestsForSignature(int mode)
{
    return (mode & (MSG_SIGN | MSG_SIGN_SIG_ONLY)) != 0;
}

// The modes whose content processMsgInit digests.
bool digestMode(int mode)
{
    return (mode & (MSG_SIGN | MSG_VER_SIGN | MSG_SIGN_SIG_ONLY | MSG_VER_SIG_ONLY | MSG_ADD_LONG |
                    MSG_ADD_ARCHIVE)) != 0;
}

// The modes whose content processMsgStep feeds to the digests as it reads it
// (a decrypting verification digests the plain text instead).
bool digestsInput(int mode)
{
    return digestsForSignature(mode) || mode == MSG_VER_SIGN || mode == MSG_VER_SIG_ONLY || mode == MSG_ADD_LONG ||
           mode == MSG_ADD_ARCHIVE;
}

bool ciphers(int mode) { return (mode & (MSG_ENCRYPT | MSG_DECRYPT)) != 0; }

// Kinds of device that the message operations know.
bool knownKind(int kind) { return kind >= KDEV_SFT && kind <= KDEV_VARDO && kind != 3; }

// The result code of a crypto-library failure while ciphering content; a
// failure without a code of its own leaves as the assertion exception.
int cipherFailure(const LvException& e)
{
    if (dynamic_cast<const LvInvalidKeyException*>(&e) != nullptr ||
        dynamic_cast<const LvBadKeyLengthException*>(&e) != nullptr ||
        dynamic_cast<const LvWeakKeyException*>(&e) != nullptr)
        return 18;
    if (dynamic_cast<const LvEncryptionDecryptionException*>(&e) != nullptr)
        return 10;
    throw ZirizException(e.what());
}

InfoFile* reportOf(MRVctx* ctx) { return ctx != nullptr ? &ctx->report : nullptr; }

// Creates the buffer of an encrypting or decrypting message on the device,
// with the device call's job taken from the context, and starts the worker on
// it: 0, or 4 when the thread cannot be created.
int startVortaWorker(MsgCtx* ctx, MRVctx* owner, int mode, int waitSeconds)
{
    auto b = std::make_shared<VortaSynchronizedBuffer>(owner, mode, waitSeconds);
    b->seqId = ctx->vortaSeqId;
    b->bcAlgo = ctx->bcAlgo;
    b->iv.assign(ctx->iv, ctx->iv + sizeof ctx->iv);
    if (mode & MSG_DECRYPT) {
        const int n = std::min<int>(std::max(ctx->deviceEncKeyLen, 0), static_cast<int>(sizeof ctx->deviceEncKey));
        b->keyBlock.assign(ctx->deviceEncKey, ctx->deviceEncKey + n);
    }
    if (vortaStartWorker(b) != 0)
        return EKM_MEMORY;
    ctx->vortaBuffer.reset(b);
    return EKM_OK;
}

// Output of a device step that has no output stream of its own.
class Discard : public GenericFile {
public:
    short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
    {
        if (n != nullptr)
            *n = 0;
        return -1;
    }
    short write(std::uint64_t, const void*) override { return 0; }
    short set_pos(std::int64_t) override { return -1; }
    std::int64_t get_pos() const override { return 0; }
    std::int64_t length() const override { return 0; }
};

}  // namespace

MsgCtx::MsgCtx() : bcAlgo(OID_DES_EDE3_CBC)
{
    std::memcpy(tag, MSG_CTX_MAGIC, sizeof tag);
    std::memset(iv, 0, sizeof iv);
    std::memset(sesKey, 0, sizeof sesKey);
    std::memset(deviceSig, 0, sizeof deviceSig);
    std::memset(deviceEncKey, 0, sizeof deviceEncKey);
}

MsgCtx::~MsgCtx()
{
    // Abandoning the message first lets a worker that waits for input stop the
    // device call before its sequence ends.
    vortaBuffer.reset();
    if (vortaSeqId != 0)
        (void)VtEndSeq(nullptr, vortaSeqId);
    ZeroizeMemory(iv, sizeof iv);
    ZeroizeMemory(sesKey, sizeof sesKey);
    sesKeyLen = 0;
    sesKeyReady = 0;
}

bool MsgCtx::hasMagic() const { return std::memcmp(tag, MSG_CTX_MAGIC, sizeof tag) == 0; }

bool MsgCtx::installSesKey(const unsigned char* key, int length, const ASNobjectId* algo)
{
    if (key == nullptr || length <= 0 || length > static_cast<int>(sizeof sesKey))
        return false;
    ZeroizeMemory(sesKey, sizeof sesKey);
    std::memcpy(sesKey, key, static_cast<std::size_t>(length));
    sesKeyLen = length;
    sesKeyReady = 1;
    if (algo != nullptr)
        bcAlgo = *algo;
    return true;
}

int KeyManager::processMsgInit(MsgCtx* ctx, int mode, const std::vector<LvHashAlgo>* hashAlgos)
{
    if (ctx == nullptr)
        return EKM_BAD_ARGS;
    std::memcpy(ctx->tag, MSG_CTX_MAGIC, sizeof ctx->tag);

    auto both = [mode](int a, int b) { return (mode & a) && (mode & b); };
    if (mode <= 0 || mode > 0x79FF || both(MSG_ENCRYPT, MSG_DECRYPT) || both(MSG_SIGN, MSG_VER_SIGN) ||
        both(MSG_ENCRYPT, MSG_VER_SIGN) || both(MSG_SIGN, MSG_DECRYPT) ||
        both(MSG_IS_TIME_STAMP, MSG_ADD_TIME_STAMP) || ((mode & MSG_TIME_STAMP_REQ) && !(mode & MSG_SIGN)))
        return EKM_BAD_ARGS;

    const int kind = devType();
    if (!knownKind(kind))
        internalError("0");
    if (kind == KDEV_VORTA && (both(MSG_ENCRYPT, MSG_SIGN) || both(MSG_VER_SIGN, MSG_DECRYPT)))
        return EKM_BAD_ARGS;

    if (kind != KDEV_TOLVO && kind != KDEV_VARDO) {
        const bool external = mrvCtx != nullptr && mrvCtx->extSigCtx != nullptr;
        if (!external && (mode & (MSG_SIGN | MSG_SIGN_SIG_ONLY)) && !isSignCrt())
            return EKM_NO_KEY;
        if (!external && (mode & MSG_DECRYPT) && !isEncryptCrt())
            return EKM_NO_KEY;
    }

    if (kind == KDEV_VORTA) {
        // The device ciphers by itself; the key manager only digests.
        if (mode & (MSG_SIGN | MSG_VER_SIGN | MSG_SIGN_SIG_ONLY | MSG_VER_SIG_ONLY)) {
            const LvHashAlgo h = (mode & 0x800) ? LV_HASH_DHF_ALGO_MD5 : LV_HASH_DHF_ALGO_SHA1;
            ctx->digests.addIfNotPresent(h);
            ctx->detachedDigests.addIfNotPresent(h);
        }
        if (ciphers(mode)) {
            const int rc = beginVrtSequenceIfNeededForMsgProcess(&ctx->vortaSeqId, mode);
            if (rc != EKM_OK)
                return rc;
            ctx->vortaBuffer.reset();
            // An encrypting worker starts once generateSesKey has fixed the
            // cipher, which the device call reads when it begins.
            if ((mode & MSG_DECRYPT) && startVortaWorker(ctx, mrvCtx, mode, vortaWaitSeconds) != EKM_OK)
                return EKM_MEMORY;
        }
        ctx->processMode = mode;
        return EKM_OK;
    }

    if (digestMode(mode)) {
        if (mode & 0x800) {
            ctx->digests.addIfNotPresent(LV_HASH_DHF_ALGO_MD5);
            ctx->detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_MD5);
        } else {
            if (hashAlgos == nullptr)
                return EKM_BAD_ARGS;
            for (LvHashAlgo a : *hashAlgos) {
                ctx->digests.addIfNotPresent(a);
                ctx->detachedDigests.addIfNotPresent(a);
            }
        }
    }
    if (mode & MSG_DECRYPT) {
        if (ctx->sesKeyReady != 1)
            return EKM_NO_KEY;
        unsigned int block = 0;
        LvBcAlgo algo = LV_BC_ALGO_AES;
        if (bcOidToParameters(ctx->bcAlgo, &block, &algo, nullptr, nullptr, nullptr) != 1)
            internalError("bcOidToParameters(ctx->bcAlgo)");
        try {
            ctx->cipher.setPadAlgo(LV_SYM_ENC_PAD_PKCS7);
            ctx->cipher.setBlockCipher(algo);
            ctx->cipher.setKey(ctx->sesKey, static_cast<unsigned>(ctx->sesKeyLen));
            ctx->cipher.init(LV_SYM_ENC_DIR_DECRYPT, ctx->iv, ctx->cipher.getBlockOctets());
        } catch (const LvException& e) {
            throw ZirizException(e.what());
        }
    }
    ctx->processMode = mode;
    return EKM_OK;
}

int KeyManager::generateSesKey(MsgCtx* ctx, const ASNobjectId& algo)
{
    if (ctx == nullptr || !ctx->hasMagic())
        return EKM_BAD_ARGS;
    const int kind = devType();
    if (kind == KDEV_SFT || kind == KDEV_PKCS11 || kind == KDEV_MEMORY) {
        if (!(ctx->processMode & MSG_ENCRYPT))
            return EKM_NO_KEY;
        unsigned int block = 0;
        LvBcAlgo lvAlgo = LV_BC_ALGO_AES;
        int keyLength = 0;
        if (bcOidToParameters(algo, &block, &lvAlgo, nullptr, nullptr, &keyLength) != 1 || keyLength <= 0 ||
            keyLength > static_cast<int>(sizeof ctx->sesKey))
            return EKM_BAD_ARGS;
        if (ctx->sesKeyReady != 1) {
            int rc = rbgFill(ctx->iv, sizeof ctx->iv);
            if (rc == EKM_OK)
                rc = rbgFill(ctx->sesKey, keyLength);
            if (rc != EKM_OK) {
                ZeroizeMemory(ctx->iv, sizeof ctx->iv);
                ZeroizeMemory(ctx->sesKey, sizeof ctx->sesKey);
                return rc;
            }
            if (lvAlgo == LV_BC_ALGO_TDES || lvAlgo == LV_BC_ALGO_DES_EEE)
                LvDes::setOddParity(ctx->sesKey, 3);
            else if (lvAlgo == LV_BC_ALGO_DES_XEEEX)
                LvDes::setOddParity(ctx->sesKey, 5);
            ctx->bcAlgo = algo;
            ctx->sesKeyLen = keyLength;
            ctx->sesKeyReady = 1;
        } else if (!(ctx->bcAlgo == algo)) {
            // The key in hand belongs to the context's own algorithm.
            if (bcOidToParameters(ctx->bcAlgo, &block, &lvAlgo, nullptr, nullptr, nullptr) != 1)
                internalError("bcOidToParameters(ctx->bcAlgo)");
        }
        try {
            ctx->cipher.setPadAlgo(LV_SYM_ENC_PAD_PKCS7);
            ctx->cipher.setBlockCipher(lvAlgo);
            ctx->cipher.setKey(ctx->sesKey, static_cast<unsigned>(ctx->sesKeyLen));
            ctx->cipher.init(LV_SYM_ENC_DIR_ENCRYPT, ctx->iv, ctx->cipher.getBlockOctets());
        } catch (const LvException& e) {
            throw ZirizException(e.what());
        }
        return EKM_OK;
    }
    if (kind == KDEV_VORTA) {
        const int rc = beginVrtSequenceIfNeededForMsgProcess(&ctx->vortaSeqId, ctx->processMode);
        if (rc != EKM_OK)
            return rc;
        ctx->sesKeyReady = 1;
        ctx->cipher.setPadAlgo(LV_SYM_ENC_PAD_PKCS7);
        ctx->bcAlgo = algo;
        if ((ctx->processMode & MSG_ENCRYPT) && !ctx->vortaBuffer &&
            startVortaWorker(ctx, mrvCtx, ctx->processMode, vortaWaitSeconds) != EKM_OK)
            return EKM_MEMORY;
        return EKM_OK;
    }
    internalError("0");
}

int KeyManager::processMsgStep(MsgCtx* ctx, GenericFile* in, GenericFile* out)
{
    if (ctx == nullptr || in == nullptr || !ctx->hasMagic())
        return EKM_BAD_ARGS;
    const int kind = devType();
    if (kind == KDEV_NOT_DEF || kind == 3)
        return EKM_OK;
    if (!knownKind(kind))
        internalError("0");
    const int mode = ctx->processMode;
    const bool device = kind == KDEV_VORTA;
    if (ciphers(mode) && (device ? !ctx->vortaBuffer : ctx->sesKeyReady != 1))
        return EKM_NO_KEY;

    unsigned char chunk[MSG_CHUNK];
    unsigned char plain[MSG_CHUNK + 32];
    // Only what held clear text of a ciphered message is wiped, and only as
    // far as it was used: content that is merely digested is no secret here.
    KMStackDataBufferGuard chunkGuard(chunk, 0);
    KMStackDataBufferGuard plainGuard(plain, 0);
    for (;;) {
        std::uint64_t want = MSG_CHUNK;
        if (ctx->inputLeft != -1)
            want = ctx->inputLeft > 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(ctx->inputLeft), want) : 0;
        std::uint64_t got = 0;
        // Input already in memory is worked on where it lies: no copy, and
        // nothing of it left on the stack to wipe.
        const unsigned char* data = chunk;
        MemFile* mem = dynamic_cast<MemFile*>(in);
        if (mem != nullptr && !mem->bUnknLen && mem->pBuf != nullptr && mem->pos >= 0 && mem->pos <= mem->len) {
            got = std::min<std::uint64_t>(want, static_cast<std::uint64_t>(mem->len - mem->pos));
            data = mem->pBuf + mem->pos;
            if (mem->set_pos(mem->pos + static_cast<std::int64_t>(got)) != 0)
                return 9;
        } else if (want > 0 && (in->read(want, chunk, &got) != 0 || got > want)) {
            return 9;
        }
        if (ctx->inputLeft != -1)
            ctx->inputLeft -= static_cast<std::int64_t>(got);
        if (ctx->progressCallback != nullptr)
            ctx->progressCallback(ctx->progressArg);
        if (got == 0)
            return EKM_OK;
        if ((mode & MSG_ENCRYPT) && data == chunk && got > chunkGuard.length)
            chunkGuard.length = static_cast<std::size_t>(got);

        if (digestsInput(mode)) {
            // Content after the digests were finished: the message holds
            // more than its signature covers.
            if (ctx->digests.anyFinished())
                return EKM_BAD_FORMAT;
            ctx->digests.step(data, got, "content");
        }
        if (!ciphers(mode)) {
            if (out != nullptr && out->write(got, data) != 0)
                return 11;
        } else if (device) {
            Discard discard;
            const int rc = ctx->vortaBuffer->processByVorta(data, static_cast<int>(got),
                                                            out != nullptr ? *out : discard, false,
                                                            reportOf(mrvCtx));
            if (rc != EKM_OK)
                return rc;
        } else {
            unsigned int n = 0;
            try {
                n = ctx->cipher.step(data, static_cast<unsigned>(got), plain);
            } catch (const LvException& e) {
                return cipherFailure(e);
            }
            if ((mode & MSG_DECRYPT) && n > plainGuard.length)
                plainGuard.length = n;
            if (n > 0) {
                if (mode & MSG_VER_SIGN)
                    ctx->digests.step(plain, n, "content");
                if (out != nullptr && out->write(n, plain) != 0)
                    return 11;
            }
        }
        // Files, pipes and decoding streams may deliver less than asked in
        // the middle of their input: only a read that gives nothing ends it.
        if (ctx->inputLeft != -1 && ctx->inputLeft <= 0)
            return EKM_OK;
    }
}

int KeyManager::processMsgFinish(MsgCtx* ctx, GenericFile* out)
{
    if (ctx == nullptr || (out == nullptr && ciphers(ctx->processMode)) || !ctx->hasMagic())
        return EKM_BAD_ARGS;
    const int kind = devType();
    const int mode = ctx->processMode;
    switch (kind) {
    case KDEV_SFT:
    case KDEV_PKCS11:
    case KDEV_CSP:
    case KDEV_MEMORY:
    case KDEV_TOLVO:
    case KDEV_VORTA:
        break;
    case KDEV_VARDO:
        ctx->digests.finish();
        return EKM_OK;
    default:
        internalError("0");
    }
    if (kind == KDEV_VORTA) {
        if (ciphers(mode)) {
            if (!ctx->vortaBuffer)
                return EKM_NO_KEY;
            VortaSynchronizedBuffer& b = *ctx->vortaBuffer.get();
            const int rc = b.processByVorta(nullptr, 0, *out, true, reportOf(mrvCtx));
            if (rc != EKM_OK)
                return rc;
            // The device call has returned: its answer is the context's now.
            if (mode & MSG_ENCRYPT) {
                const std::uint32_t n = std::min<std::uint32_t>(b.resultLen, sizeof ctx->deviceSig);
                std::memcpy(ctx->deviceSig, b.result, n);
                ctx->deviceSigLen = static_cast<std::int32_t>(n);
                std::memcpy(ctx->iv, b.iv.data(), std::min(b.iv.size(), sizeof ctx->iv));
            }
        }
        // An encrypted message keeps its sequence for the key encryption; the
        // context's destruction ends it.
        if (ctx->vortaSeqId != 0 && !(mode & MSG_ENCRYPT)) {
            if (VtEndSeq(nullptr, ctx->vortaSeqId) == 0) {
                reportError("KeyManager::processMsgFinish: VtEndSeq nie powiodlo sie");
                if (mrvCtx != nullptr)
                    mrvCtx->lastDevError = VtGetLastError();
                return EKM_VRT_COM;
            }
            ctx->vortaSeqId = 0;
        }
        ctx->digests.finish();
        return EKM_OK;
    }
    if (!ciphers(mode)) {
        ctx->digests.finish();
        return EKM_OK;
    }
    if (ctx->sesKeyReady != 1)
        return EKM_NO_KEY;
    unsigned char last[32];
    KMStackDataBufferGuard lastGuard(last, sizeof last);
    unsigned int n = 0;
    try {
        n = ctx->cipher.finish(last);
    } catch (const LvException& e) {
        return cipherFailure(e);
    }
    if (n > 0) {
        if (mode & MSG_VER_SIGN)
            ctx->digests.step(last, n, "content");
        if (out->write(n, last) != 0)
            return 11;
    }
    // The content is complete: its digest values are final. The digests of
    // the detached data go on with what the engine feeds them afterwards.
    ctx->digests.finish();
    return EKM_OK;
}

