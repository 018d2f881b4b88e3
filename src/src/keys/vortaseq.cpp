#include "src/src/keys/vortaseq.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "LvEcbCbc.h"
#include "algnames.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/report/infofile.h"
#include "zudavaruvo/Abs_Thread.h"

namespace {

const char* const kAssertMode = "Assertion FALSE failed in src/src/vrtstepclbck";
const char* const kAssertCipher =
    "Assertion bcOidToParameters( mctx->bcAlgo, NULL, &lvBcAlgo, NULL, NULL, NULL ) failed in src/src/vrtstepclbck";
const char* const kAssertInput = "Assertion ! (p_inbuf == NULL && inBufLen != 0) failed in src/src/vrtstepclbck";

class Lock {
public:
    explicit Lock(ZUDAVARUVO::Abs_Mutex& m) : mutex(m) { mutex.lock(); }
    ~Lock() { mutex.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    ZUDAVARUVO::Abs_Mutex& mutex;
};

// The report texts join the report's current element as they are.
void appendText(InfoFile* report, const char* text)
{
    if (report == nullptr)
        return;
    InfoFile w = (*report << static_cast<const char*>(nullptr));
    w.write(std::string(text));
}

void wipe(void* p, std::size_t n)
{
    if (p != nullptr && n != 0)
        std::memset(p, 0, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// The buffer between the stepping thread and the worker.

VortaSynchronizedBuffer::VortaSynchronizedBuffer(void* c, int m, int wait)
    : mode(m),
      ctx(static_cast<MRVctx*>(c)),
      hDataReadyEv(0, 1, 0),
      hDataProcessedEv(0, 1, 0),
      hVortaFinishEv(0, 1, 0),
      mutex(true),
      waitSeconds(wait)
{
}

VortaSynchronizedBuffer::~VortaSynchronizedBuffer()
{
    wipe(chunk, sizeof chunk);
    wipe(inData, static_cast<std::size_t>(inLen));
    delete[] inData;
    wipe(result, sizeof result);
    wipe(iv.data(), iv.size());
    wipe(keyBlock.data(), keyBlock.size());
}

void VortaSynchronizedBuffer::noteDeviceError()
{
    // The worker keeps the library's code here; the context is the stepping
    // thread's, so the copy is made on this side.
    if (deviceFailed && ctx != nullptr)
        ctx->lastDevError = deviceError;
}

int VortaSynchronizedBuffer::writeToVorta(const unsigned char* p_inbuf, int inBufLen, bool last, InfoFile* report)
{
    if (p_inbuf == nullptr && inBufLen != 0)
        throw ZirizException(kAssertInput);
    if (inBufLen < 0)
        return EKM_BAD_ARGS;
    // A failed message stays failed: no wait for a worker that has ended.
    {
        Lock hold(mutex);
        noteDeviceError();
        if (err != 0) {
            appendText(report, "VortaSynchronizedBuffer::writeToVorta: err != EKM_OK, set by Vorta callback");
            return err;
        }
    }
    if (hDataProcessedEv.wait_eq(1, waitSeconds) != 0) {
        appendText(report, "VortaSynchronizedBuffer::writeToVorta: hDataProcessedEv.wait_eq != EVENT_OK");
        Lock hold(mutex);
        noteDeviceError();
        return EKM_VRT_COM;
    }
    hDataProcessedEv.dec();
    {
        Lock hold(mutex);
        noteDeviceError();
        if (err != 0) {
            appendText(report, "VortaSynchronizedBuffer::writeToVorta: err != EKM_OK, set by Vorta callback");
            return err;
        }
        unsigned char* copy = new unsigned char[static_cast<std::size_t>(inBufLen)];
        if (inBufLen > 0)
            std::memcpy(copy, p_inbuf, static_cast<std::size_t>(inBufLen));
        wipe(inData, static_cast<std::size_t>(inLen));
        delete[] inData;
        inData = copy;
        inLen = inBufLen;
        lastChunk = last;
    }
    hDataReadyEv.inc();
    return EKM_OK;
}

int VortaSynchronizedBuffer::readFromVorta(GenericFile& out, InfoFile* report)
{
    Lock hold(mutex);
    noteDeviceError();
    if (err != 0) {
        appendText(report, "VortaSynchronizedBuffer::readFromVorta: err != EKM_OK, set by Vorta callback");
        return err;
    }
    const std::int64_t n = output.get_pos();
    if (n > 0) {
        const short w = out.write(static_cast<std::uint64_t>(n), output[0]);
        wipe(output[0], static_cast<std::size_t>(n));
        output.set_pos(0);
        // Output that cannot be handed on is lost: the step fails.
        if (w != 0)
            return EKM_MEMORY;
    }
    output.set_pos(0);
    return EKM_OK;
}

int VortaSynchronizedBuffer::processByVorta(const unsigned char* data, int len, GenericFile& out, bool last,
                                            InfoFile* report)
{
    const int r = writeToVorta(data, len, last, report);
    if (r != 0)
        return r;
    if (last && hVortaFinishEv.wait_eq(1, waitSeconds) != 0) {
        appendText(report, "VortaSynchronizedBuffer::processByVorta: hVortaFinishEv.wait_eq != EVENT_OK");
        return EKM_VRT_COM;
    }
    int e = 0;
    {
        Lock hold(mutex);
        noteDeviceError();
        e = err;
    }
    if (e != 0) {
        appendText(report, "VortaSynchronizedBuffer::processByVorta: err != EKM_OK, set by Vorta callback");
        return e;
    }
    return readFromVorta(out, report);
}

void VortaSynchronizedBuffer::abandon()
{
    {
        Lock hold(mutex);
        abandoned = true;
    }
    hDataReadyEv.inc();
}

VortaBufferHandle& VortaBufferHandle::operator=(VortaBufferHandle&& other) noexcept
{
    if (this != &other) {
        reset();
        buffer = std::move(other.buffer);
    }
    return *this;
}

void VortaBufferHandle::reset(std::shared_ptr<VortaSynchronizedBuffer> b)
{
    if (buffer && buffer != b)
        buffer->abandon();
    buffer = std::move(b);
}

// ---------------------------------------------------------------------------
// The worker.

int vortaStartWorker(const std::shared_ptr<VortaSynchronizedBuffer>& buffer)
{
    if (!buffer)
        return EKM_BAD_ARGS;
    if (buffer->ctx != nullptr)
        buffer->hashAlgo = buffer->ctx->cfgManager.getHashAlgo(false, true, false);
    auto* arg = new std::shared_ptr<VortaSynchronizedBuffer>(buffer);
    ZUDAVARUVO::Abs_Thread* thread = nullptr;
    try {
        thread = ZUDAVARUVO::Abs_Thread::CreateThread(arg, absVortaFunctThread, 1, -1, -1);
    } catch (const std::exception&) {
        delete arg;
        return EKM_MEMORY;
    }
    thread->startCounter.inc();
    return EKM_OK;
}

int vortaFunctThread(VortaSynchronizedBuffer& b)
{
    if (b.ctx == nullptr || (b.mode & (VMODE_SIGN | VMODE_VERIFY)) != 0)
        throw ZirizException(kAssertMode);
    std::uint32_t ok = 0;
    if ((b.mode & (VMODE_ENCRYPT | VMODE_DECRYPT)) == 0) {
        b.hVortaFinishEv.inc();
        return 0;
    }
    LvBcAlgo lvBcAlgo{};
    if (!bcOidToParameters(b.bcAlgo, nullptr, &lvBcAlgo, nullptr, nullptr, nullptr))
        throw ZirizException(kAssertCipher);
    const std::uint32_t blockLength = LvCbc(lvBcAlgo, LV_SYM_ENC_PAD_NONE).getBlockOctets();
    // The device reads and writes a whole block at the IV.
    if (b.iv.size() < blockLength)
        b.iv.resize(blockLength, 0);
    std::uint32_t ivLength = blockLength;
    if ((b.mode & VMODE_ENCRYPT) != 0) {
        const std::uint8_t hash = dhfAlgo2Vt(b.hashAlgo);
        ok = VtEncryptSignMsg(nullptr, b.seqId, bcAlgo2Vt(b.bcAlgo), 3, 2, hash, 1, b.result, VORTA_RESULT_CAPACITY,
                              &b.resultLen, b.iv.data(), blockLength, &ivLength, msgProcessCallbackExt, &b);
    } else {
        unsigned char out[64] = {};
        std::uint32_t outLength = 0;
        ok = VtDecryptMsg(nullptr, b.seqId, bcAlgo2Vt(b.bcAlgo), 3, 2, 2, b.keyBlock.data(),
                          static_cast<std::uint32_t>(b.keyBlock.size()), b.iv.data(), blockLength, out, sizeof out,
                          &outLength, msgProcessCallbackExt, &b);
        wipe(out, sizeof out);
    }
    if (ok == 0) {
        const std::uint32_t e = VtGetLastError();
        bool failed = false;
        {
            Lock hold(b.mutex);
            b.deviceFailed = true;
            b.deviceError = e;
            if ((e & 0xFFFF) != VT_ERR_CALLBACK_STOP)
                b.err = EKM_VRT_COM;
            // Also an error a callback noted before it stopped the call.
            failed = b.err != 0;
        }
        // Wakes a stepping thread that waits to hand over a chunk.
        if (failed)
            b.hDataProcessedEv.inc();
    }
    b.hVortaFinishEv.inc();
    return 0;
}

void absVortaFunctThread(void* arg)
{
    std::unique_ptr<std::shared_ptr<VortaSynchronizedBuffer>> hold(
        static_cast<std::shared_ptr<VortaSynchronizedBuffer>*>(arg));
    if (!hold || !*hold)
        return;
    VortaSynchronizedBuffer& b = **hold;
    try {
        vortaFunctThread(b);
    } catch (...) {
        // An internal error ends the worker; the stepping thread must not wait
        // for it in vain.
        {
            Lock lock(b.mutex);
            if (b.err == 0)
                b.err = EKM_VRT_COM;
        }
        b.hDataProcessedEv.inc();
        b.hVortaFinishEv.inc();
    }
}

int msgProcessCallbackExt(RET_CALL_T* rc, unsigned long, unsigned int event, unsigned long wantBuffer,
                          unsigned long delivered, void* mctx)
{
    auto* b = static_cast<VortaSynchronizedBuffer*>(mctx);
    if (b == nullptr)
        return VT_CB_STOP;
    if (event == VT_EV_INPUT) {
        if (rc == nullptr)
            return VT_CB_STOP;
        {
            Lock hold(b->mutex);
            if (b->abandoned)
                return VT_CB_STOP;
        }
        b->hDataProcessedEv.inc();
        b->hDataReadyEv.wait_eq(1, 0);
        b->hDataReadyEv.dec();
        Lock hold(b->mutex);
        if (b->abandoned)
            return VT_CB_STOP;
        rc->data = b->inData;
        rc->length = static_cast<std::uint64_t>(b->inLen);
        return b->lastChunk ? VT_CB_LAST : VT_CB_MORE;
    }
    if (wantBuffer != 0) {
        if (rc == nullptr)
            return VT_CB_STOP;
        rc->data = b->chunk;
        rc->length = sizeof b->chunk;
        return VT_CB_OK;
    }
    if (delivered != 0) {
        Lock hold(b->mutex);
        // More than the lent buffer, or output that cannot be kept, fails
        // the message.
        if (delivered > sizeof b->chunk || b->output.write(delivered, b->chunk) != 0) {
            b->err = EKM_VRT_COM;
            return VT_CB_STOP;
        }
        return VT_CB_OK;
    }
    return VT_CB_OK;
}

// ---------------------------------------------------------------------------
// The stream callbacks.

MsgProcessCallbackCtx::~MsgProcessCallbackCtx() { wipe(data, sizeof data); }

namespace {

// The output request and delivery shared by the stream callbacks.
int streamOutput(MsgProcessCallbackCtx* c, RET_CALL_T* rc, unsigned long wantBuffer, unsigned long delivered,
                 bool noteError)
{
    if (wantBuffer != 0) {
        if (rc == nullptr)
            return VT_CB_STOP;
        rc->data = c->data + VORTA_CHUNK;
        rc->length = VORTA_CHUNK;
        return VT_CB_OK;
    }
    if (delivered != 0) {
        if (rc == nullptr || rc->data == nullptr || c->output == nullptr ||
            c->output->write(delivered, rc->data) != 0) {
            if (noteError)
                c->error = 11;
            return VT_CB_STOP;
        }
    }
    return VT_CB_OK;
}

// Reads up to `want` bytes into the input area: the count, or -1 after a
// read error (noted in the context).
std::int64_t readInput(MsgProcessCallbackCtx* c, std::uint64_t want)
{
    std::uint64_t got = 0;
    if (c->input == nullptr || c->input->read(want, c->data, &got) != 0 || got > want) {
        c->error = 9;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

}  // namespace

int msgProcessCallback(RET_CALL_T* rc, unsigned long, unsigned int event, unsigned long wantBuffer,
                       unsigned long delivered, void* cbCtx)
{
    auto* c = static_cast<MsgProcessCallbackCtx*>(cbCtx);
    if (c == nullptr)
        return VT_CB_STOP;
    if (event != VT_EV_INPUT)
        return streamOutput(c, rc, wantBuffer, delivered, true);
    if (rc == nullptr)
        return VT_CB_STOP;
    VortaStreamInfo* m = c->msgCtx;
    const std::int64_t r = m != nullptr ? m->remaining : -1;
    const std::uint64_t want =
        r < 0 ? VORTA_CHUNK : static_cast<std::uint64_t>(std::min<std::int64_t>(r, VORTA_CHUNK));
    const std::int64_t got = readInput(c, want);
    if (got < 0)
        return VT_CB_STOP;
    if (m != nullptr && r >= 0)
        m->remaining -= got;
    if (m != nullptr && (m->mode == VMODE_SIGN || m->mode == VMODE_VERIFY) && c->output != nullptr && got > 0 &&
        c->output->write(static_cast<std::uint64_t>(got), c->data) != 0) {
        c->error = 11;
        return VT_CB_STOP;
    }
    rc->data = c->data;
    rc->length = static_cast<std::uint64_t>(got);
    if (m != nullptr && m->progress != nullptr)
        m->progress(m->progressDatum);
    const std::int64_t left = m != nullptr ? m->remaining : -1;
    return got == VORTA_CHUNK && (left > 0 || left == -1) ? VT_CB_MORE : VT_CB_LAST;
}

int asnProcessCallback(RET_CALL_T* rc, unsigned long, unsigned int event, unsigned long wantBuffer,
                       unsigned long delivered, void* cbCtx)
{
    auto* c = static_cast<MsgProcessCallbackCtx*>(cbCtx);
    if (c == nullptr)
        return VT_CB_STOP;
    if (event != VT_EV_INPUT)
        return streamOutput(c, rc, wantBuffer, delivered, true);
    if (rc == nullptr || c->input == nullptr) {
        c->error = 9;
        return VT_CB_STOP;
    }
    const std::int64_t p = c->input->get_pos();
    const std::int64_t got = readInput(c, VORTA_CHUNK);
    if (got < 0)
        return VT_CB_STOP;
    rc->data = c->data;
    rc->length = static_cast<std::uint64_t>(got);
    if (c->msgCtx != nullptr && c->msgCtx->progress != nullptr)
        c->msgCtx->progress(c->msgCtx->progressDatum);
    return got == c->input->length() - p ? VT_CB_LAST : VT_CB_MORE;
}

int crlUpdateCallback(RET_CALL_T* rc, unsigned long, unsigned int event, unsigned long wantBuffer,
                      unsigned long delivered, void* cbCtx)
{
    auto* c = static_cast<MsgProcessCallbackCtx*>(cbCtx);
    if (c == nullptr)
        return VT_CB_STOP;
    if (event != VT_EV_INPUT)
        return streamOutput(c, rc, wantBuffer, delivered, false);
    if (rc == nullptr)
        return VT_CB_STOP;
    const std::int64_t got = readInput(c, VORTA_CHUNK);
    if (got < 0)
        return VT_CB_STOP;
    rc->data = c->data;
    rc->length = static_cast<std::uint64_t>(got);
    return got == VORTA_CHUNK ? VT_CB_MORE : VT_CB_LAST;
}

int rbgCallback(RET_CALL_T* rc, unsigned long, unsigned int event, unsigned long wantBuffer, unsigned long delivered,
                void* fill)
{
    auto* f = static_cast<VortaRbgFill*>(fill);
    if (event != VT_EV_RBG || f == nullptr || rc == nullptr || f->filled > f->size)
        return VT_CB_OK;
    if (wantBuffer != 0) {
        rc->data = f->buffer + f->filled;
        rc->length = f->size - f->filled;
        return VT_CB_OK;
    }
    if (delivered != 0 && f->filled < f->size && rc->data != nullptr) {
        const std::uint64_t n = std::min<std::uint64_t>(delivered, f->size - f->filled);
        // The device usually fills the very buffer it was lent.
        std::memmove(f->buffer + f->filled, rc->data, static_cast<std::size_t>(n));
        f->filled += n;
    }
    return VT_CB_OK;
}

// ---------------------------------------------------------------------------
// Device codes.

std::uint8_t bcAlgo2Vt(const ASNobjectId& cipher)
{
    struct Row {
        const ASNobjectId* oid;
        std::uint8_t code;
    };
    static const Row rows[] = {
        {&OID_DES_CBC, 1},
        {&OID_DESX_CBC, 2},
        {&OID_DES_EEE3_CBC, 3},
        {&OID_DES_EEE3_CBC_VORTA, 3},
        {&OID_DES_EDE3_CBC, 4},
        {&OID_DES_EDE3_CBC_VORTA, 4},
        {&OID_DESX_EEE3_CBC, 5},
        {&OID_DESX_EEE3_CBC_VORTA, 5},
        {&OID_RC2_CBC, 11},
        {&OID_NASZ1, 12},
    };
    for (const Row& r : rows)
        if (*r.oid == cipher)
            return r.code;
    return 0;
}

std::uint8_t dhfAlgo2Vt(LvHashAlgo hash)
{
    switch (hash) {
    case LV_HASH_DHF_ALGO_SHA1: return 2;
    case LV_HASH_DHF_ALGO_MD5: return 1;
    default: return 0;
    }
}
