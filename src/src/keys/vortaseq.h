// Streaming a message through the Vorta device. The device processes a whole
// message in one library call that asks its caller for input and hands back
// output through a callback; the key manager's message processing is streamed
// by its callers in steps. A detached worker thread sits in the device call,
// and a VortaSynchronizedBuffer carries the chunks between the stepping thread
// and the worker.
//
// Ownership: the message context and the worker share the buffer
// (std::shared_ptr). The buffer also holds everything the device call reads
// or writes (sequence, cipher, IV, key block, result), so the worker never
// touches the message context or the core context: a context destroyed in the
// middle of a message leaves the worker nothing to use after it is freed. The
// message context holds its share through a VortaBufferHandle, whose release
// abandons the message and so wakes a worker that waits for the next chunk.
//
// Use by the message context, for an encrypting (mode bit 1) or decrypting
// (mode bit 8) message on a Vorta profile:
//   km.beginVrtSequenceIfNeededForMsgProcess(&seqId, mode);  // error returned
//   auto b = std::make_shared<VortaSynchronizedBuffer>(ctx, mode);
//   b->seqId = seqId; b->bcAlgo = ...; b->iv = ...; b->keyBlock = ...;
//   if (vortaStartWorker(b) != 0) return 4;  handle.reset(b);
//   each step: handle->processByVorta(chunk, n, out, false, &report);
//   finish:    handle->processByVorta(nullptr, 0, out, true, &report);
//              then b->result / b->resultLen / b->iv hold the device's answer.
#ifndef SRC_VORTASEQ_H
#define SRC_VORTASEQ_H

#include <cstdint>
#include <memory>
#include <vector>

#include "GenericFile.h"
#include "LvHash.h"
#include "MemFile.h"
#include "asnobjid.h"
#include "src/src/keys/vorta.h"
#include "zudavaruvo/Abs_Sync.h"

struct MRVctx;
class InfoFile;

// How long the stepping thread waits for the worker, by default.
constexpr int VORTA_DEFAULT_WAIT_SECONDS = 300;
// Chunks towards the device and output pieces from it.
constexpr int VORTA_CHUNK = 4096;
constexpr int VORTA_RESULT_CAPACITY = 512;

// Mode bits the worker looks at.
enum : int { VMODE_ENCRYPT = 1, VMODE_SIGN = 2, VMODE_VERIFY = 4, VMODE_DECRYPT = 8 };

class VortaSynchronizedBuffer {
public:
    // `ctx` is the owning core context (MRVctx), not owned. `waitSeconds` bounds
    // the stepping thread's waits for the worker (0 or less: no bound).
    VortaSynchronizedBuffer(void* ctx, int mode, int waitSeconds = VORTA_DEFAULT_WAIT_SECONDS);
    ~VortaSynchronizedBuffer();
    VortaSynchronizedBuffer(const VortaSynchronizedBuffer&) = delete;
    VortaSynchronizedBuffer& operator=(const VortaSynchronizedBuffer&) = delete;

    // Hands one chunk to the worker (stepping thread): 0, or 20.
    int writeToVorta(const unsigned char* p_inbuf, int inBufLen, bool last, InfoFile* report);
    // Moves the output collected so far to `out`: 0, or the worker's error.
    int readFromVorta(GenericFile& out, InfoFile* report);
    // One step: hands the chunk over and moves the output collected so far to
    // `out`; the last step (null, 0, true) waits for the device call to end.
    int processByVorta(const unsigned char* data, int len, GenericFile& out, bool last, InfoFile* report);
    // The message is given up: a worker that waits for a chunk is released and
    // the device call is stopped at its next request for input.
    void abandon();

    int mode;
    MRVctx* ctx;
    int err = 0;
    unsigned char* inData = nullptr;
    int inLen = 0;
    bool lastChunk = false;
    unsigned char chunk[VORTA_CHUNK] = {};
    MemFile output;
    ZUDAVARUVO::Abs_Cond hDataReadyEv;
    ZUDAVARUVO::Abs_Cond hDataProcessedEv;
    ZUDAVARUVO::Abs_Cond hVortaFinishEv;
    ZUDAVARUVO::Abs_Mutex mutex;
    int waitSeconds;

    // The device call's job, set by the message context before the worker
    // starts; after the last step the device's answer is here.
    std::uint32_t seqId = 0;
    ASNobjectId bcAlgo;
    LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA1;  // set from the context's configuration at start
    std::vector<unsigned char> iv;
    std::vector<unsigned char> keyBlock;
    unsigned char result[VORTA_RESULT_CAPACITY] = {};
    std::uint32_t resultLen = 0;

    // Set by the worker, under `mutex`: the device call failed with the
    // library's last error (the stepping thread copies it into the context).
    bool deviceFailed = false;
    std::uint32_t deviceError = 0;
    bool abandoned = false;

private:
    void noteDeviceError();
};

// The message context's share of its buffer: releasing it (reset, or the
// context's destruction) abandons the message.
class VortaBufferHandle {
public:
    VortaBufferHandle() = default;
    explicit VortaBufferHandle(std::shared_ptr<VortaSynchronizedBuffer> b) : buffer(std::move(b)) {}
    ~VortaBufferHandle() { reset(); }
    VortaBufferHandle(const VortaBufferHandle&) = delete;
    VortaBufferHandle& operator=(const VortaBufferHandle&) = delete;
    VortaBufferHandle(VortaBufferHandle&& other) noexcept : buffer(std::move(other.buffer)) {}
    VortaBufferHandle& operator=(VortaBufferHandle&& other) noexcept;
    void reset(std::shared_ptr<VortaSynchronizedBuffer> b = nullptr);
    VortaSynchronizedBuffer* get() const { return buffer.get(); }
    VortaSynchronizedBuffer* operator->() const { return buffer.get(); }
    explicit operator bool() const { return buffer != nullptr; }

private:
    std::shared_ptr<VortaSynchronizedBuffer> buffer;
};

// Starts the detached worker on the buffer, which keeps its own share: the
// hash algorithm in force is taken from the buffer's context first. 0, or 4
// when the thread cannot be created.
int vortaStartWorker(const std::shared_ptr<VortaSynchronizedBuffer>& buffer);
// The worker: runs the device call of the buffer's mode until it returns.
int vortaFunctThread(VortaSynchronizedBuffer& buffer);
// The thread entry; `arg` is a new std::shared_ptr<VortaSynchronizedBuffer>
// that the entry takes over.
void absVortaFunctThread(void* arg);

// The worker's device callback; its context is the VortaSynchronizedBuffer.
int msgProcessCallbackExt(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                          unsigned long delivered, void* mctx);

// What the stream callbacks use of a message context.
struct VortaStreamInfo {
    int mode = 0;                       // the message-processing mode
    std::int64_t remaining = -1;        // input bytes still to come, -1 unknown
    void (*progress)(void*) = nullptr;  // called after each input chunk
    void* progressDatum = nullptr;
};

// The context of the stream callbacks. The streams are not owned; the data
// area is cleared when the context goes.
struct MsgProcessCallbackCtx {
    MsgProcessCallbackCtx() = default;
    ~MsgProcessCallbackCtx();
    MsgProcessCallbackCtx(const MsgProcessCallbackCtx&) = delete;
    MsgProcessCallbackCtx& operator=(const MsgProcessCallbackCtx&) = delete;
    unsigned char data[2 * VORTA_CHUNK] = {};  // input area, then output area
    VortaStreamInfo* msgCtx = nullptr;
    GenericFile* input = nullptr;
    GenericFile* output = nullptr;
    int error = 0;  // 9 after a read error, 11 after a write error
};

int msgProcessCallback(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                       unsigned long delivered, void* cbCtx);
int asnProcessCallback(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                       unsigned long delivered, void* cbCtx);
int crlUpdateCallback(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                      unsigned long delivered, void* cbCtx);

// The fill record of rbgCallback.
struct VortaRbgFill {
    unsigned char* buffer = nullptr;
    std::uint64_t size = 0;
    std::uint64_t filled = 0;
};
int rbgCallback(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                unsigned long delivered, void* fill);

// The device's cipher and hash codes.
std::uint8_t bcAlgo2Vt(const ASNobjectId& cipher);
std::uint8_t dhfAlgo2Vt(LvHashAlgo hash);

#endif
