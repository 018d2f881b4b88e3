#include "src/src/keys/vorta.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MemFile.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"

// ---------------------------------------------------------------------------
// The built-in function set: no device library, every call answers 0.

namespace {

std::uint32_t biIsCompatible(std::uint32_t) { return 0; }
std::uint32_t biGetLastError() { return 0; }
std::uint32_t biGetVortaInfo(void*, std::uint32_t, void*) { return 0; }
std::uint32_t biGetTMRInfo(const void*, std::uint32_t, std::uint32_t, void*) { return 0; }
std::uint32_t biGetTimeEx(void*, const void*, unsigned char*) { return 0; }
std::uint32_t biWriteCACert(void*, const void*, const unsigned char*, std::uint32_t) { return 0; }
std::uint32_t biGetCACert(void*, const void*, unsigned char*, std::uint32_t, std::uint32_t*) { return 0; }
std::uint32_t biGetCACertEx(void*, const void*, unsigned char*, std::uint32_t, std::uint32_t*, unsigned char*,
                            std::uint32_t, std::uint32_t*)
{
    return 0;
}
std::uint32_t biGetCert(void*, const unsigned char*, std::uint8_t, unsigned char*, std::uint32_t, std::uint32_t*)
{
    return 0;
}
std::uint32_t biTMRListFiles(std::uint32_t, const unsigned char*, unsigned char*, std::uint8_t*) { return 0; }
std::uint32_t biBeginSeq(void*, const unsigned char*) { return 0; }
std::uint32_t biEndSeq(void*, std::uint32_t) { return 0; }
std::uint32_t biCheck(void*, std::uint32_t, const unsigned char*, std::uint32_t) { return 0; }
std::uint32_t biDecryptHash(void*, std::uint32_t, const unsigned char*, std::uint32_t, unsigned char*, std::uint32_t,
                            std::uint32_t*)
{
    return 0;
}
std::uint32_t biSignData(void*, const void*, const unsigned char*, std::uint32_t, unsigned char*, std::uint32_t,
                         std::uint32_t*)
{
    return 0;
}
std::uint32_t biSignMsg(void*, const unsigned char*, std::uint8_t, std::uint32_t, unsigned char*, std::uint32_t,
                        std::uint32_t*, VtCallback, void*)
{
    return 0;
}
std::uint32_t biEncryptSignMsg(void*, std::uint32_t, std::uint8_t, std::uint32_t, std::uint32_t, std::uint8_t,
                               std::uint32_t, unsigned char*, std::uint32_t, std::uint32_t*, unsigned char*,
                               std::uint32_t, std::uint32_t*, VtCallback, void*)
{
    return 0;
}
std::uint32_t biDecryptMsg(void*, std::uint32_t, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t,
                           const unsigned char*, std::uint32_t, unsigned char*, std::uint32_t, unsigned char*,
                           std::uint32_t, std::uint32_t*, VtCallback, void*)
{
    return 0;
}
std::uint32_t biEncryptSesKey(void*, std::uint32_t, unsigned char*, std::uint32_t, std::uint32_t*) { return 0; }
std::uint32_t biGetRBGSamples(void*, const void*, std::uint64_t, VtCallback, void*) { return 0; }

const VortaFunctionTable kBuiltIn = {
    biIsCompatible, biGetLastError, biGetVortaInfo, biGetTMRInfo,   biGetTimeEx,      biWriteCACert,
    biGetCACert,    biGetCACertEx,  biGetCert,      biTMRListFiles, biBeginSeq,       biEndSeq,
    biCheck,        biCheck,        biCheck,        biDecryptHash,  biSignData,       biSignMsg,
    biEncryptSignMsg, biDecryptMsg, biEncryptSesKey, biGetRBGSamples,
};

std::atomic<const VortaFunctionTable*> g_table{&kBuiltIn};

const VortaFunctionTable& vt() { return *g_table.load(std::memory_order_acquire); }

}  // namespace

const VortaFunctionTable& vortaBuiltInFunctions() { return kBuiltIn; }

const VortaFunctionTable* vortaSetFunctionTable(const VortaFunctionTable* table)
{
    return g_table.exchange(table != nullptr ? table : &kBuiltIn, std::memory_order_acq_rel);
}

std::uint32_t VtIsCompatible(std::uint32_t mode) { return vt().isCompatible(mode); }
std::uint32_t VtGetLastError() { return vt().getLastError(); }
std::uint32_t VtGetVortaInfo(void* r, std::uint32_t index, void* vrt) { return vt().getVortaInfo(r, index, vrt); }
std::uint32_t VtGetTMRInfo(const void* vrt, std::uint32_t a, std::uint32_t b, void* tmr)
{
    return vt().getTMRInfo(vrt, a, b, tmr);
}
std::uint32_t VtGetTimeEx(void* r, const void* vrt, unsigned char* time7) { return vt().getTimeEx(r, vrt, time7); }
std::uint32_t VtWriteCACert(void* r, const void* vrt, const unsigned char* der, std::uint32_t length)
{
    return vt().writeCACert(r, vrt, der, length);
}
std::uint32_t VtGetCACert(void* r, const void* vrt, unsigned char* buffer, std::uint32_t capacity,
                          std::uint32_t* length)
{
    return vt().getCACert(r, vrt, buffer, capacity, length);
}
std::uint32_t VtGetCACertEx(void* r, const void* vrt, unsigned char* b1, std::uint32_t c1, std::uint32_t* l1,
                            unsigned char* b2, std::uint32_t c2, std::uint32_t* l2)
{
    return vt().getCACertEx(r, vrt, b1, c1, l1, b2, c2, l2);
}
std::uint32_t VtGetCert(void* r, const unsigned char* cardId, std::uint8_t which, unsigned char* buffer,
                        std::uint32_t capacity, std::uint32_t* length)
{
    return vt().getCert(r, cardId, which, buffer, capacity, length);
}
std::uint32_t VtTMRListFiles(std::uint32_t a, const unsigned char* b, unsigned char* buffer, std::uint8_t* count)
{
    return vt().tmrListFiles(a, b, buffer, count);
}
std::uint32_t VtBeginSeq(void* r, const unsigned char* cardId) { return vt().beginSeq(r, cardId); }
std::uint32_t VtEndSeq(void* r, std::uint32_t seqId) { return vt().endSeq(r, seqId); }
std::uint32_t VtCheckCertPubCANv(void* r, std::uint32_t seqId, const unsigned char* der, std::uint32_t length)
{
    return vt().checkCertPubCANv(r, seqId, der, length);
}
std::uint32_t VtCheckCertPubCARam(void* r, std::uint32_t seqId, const unsigned char* der, std::uint32_t length)
{
    return vt().checkCertPubCARam(r, seqId, der, length);
}
std::uint32_t VtCheckCAAutoCert(void* r, std::uint32_t seqId, const unsigned char* der, std::uint32_t length)
{
    return vt().checkCAAutoCert(r, seqId, der, length);
}
std::uint32_t VtDecryptHash(void* r, std::uint32_t seqId, const unsigned char* sig, std::uint32_t sigLength,
                            unsigned char* buffer, std::uint32_t capacity, std::uint32_t* length)
{
    return vt().decryptHash(r, seqId, sig, sigLength, buffer, capacity, length);
}
std::uint32_t VtSignData(void* r, const void* vrt, const unsigned char* data, std::uint32_t length, unsigned char* sig,
                         std::uint32_t capacity, std::uint32_t* sigLength)
{
    return vt().signData(r, vrt, data, length, sig, capacity, sigLength);
}
std::uint32_t VtSignMsg(void* r, const unsigned char* cardId, std::uint8_t hash, std::uint32_t one,
                        unsigned char* result, std::uint32_t capacity, std::uint32_t* resultLength,
                        VtCallback callback, void* context)
{
    return vt().signMsg(r, cardId, hash, one, result, capacity, resultLength, callback, context);
}
std::uint32_t VtEncryptSignMsg(void* r, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three,
                               std::uint32_t two, std::uint8_t hash, std::uint32_t one, unsigned char* result,
                               std::uint32_t capacity, std::uint32_t* resultLength, unsigned char* iv,
                               std::uint32_t blockLength, std::uint32_t* ivLength, VtCallback callback,
                               void* context)
{
    return vt().encryptSignMsg(r, seqId, cipher, three, two, hash, one, result, capacity, resultLength, iv,
                               blockLength, ivLength, callback, context);
}
std::uint32_t VtDecryptMsg(void* r, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three, std::uint32_t two,
                           std::uint32_t two2, const unsigned char* keyBlock, std::uint32_t keyLength,
                           unsigned char* iv, std::uint32_t blockLength, unsigned char* out,
                           std::uint32_t outCapacity, std::uint32_t* outLength, VtCallback callback, void* context)
{
    return vt().decryptMsg(r, seqId, cipher, three, two, two2, keyBlock, keyLength, iv, blockLength, out,
                           outCapacity, outLength, callback, context);
}
std::uint32_t VtEncryptSesKey(void* r, std::uint32_t seqId, unsigned char* out, std::uint32_t capacity,
                              std::uint32_t* length)
{
    return vt().encryptSesKey(r, seqId, out, capacity, length);
}
std::uint32_t VtGetRBGSamples(void* r, const void* vrt, std::uint64_t count, VtCallback callback, void* fill)
{
    return vt().getRBGSamples(r, vrt, count, callback, fill);
}

#define VORTA_DEFINE_UNUSED(name) \
    std::uint32_t name(void*, ...) { return 0; }
VORTA_UNUSED_FUNCTIONS(VORTA_DEFINE_UNUSED)
#undef VORTA_DEFINE_UNUSED

// ---------------------------------------------------------------------------
// The key manager's device entry points.

namespace {

[[noreturn]] void vortaAssert(const char* text) { throw ZirizException(text); }

const char* const kSeqAssert = "Assertion mrvCtx->cfgManager.getDevType() == KDEV_VORTA failed in src/src/keymgr3";

// Zero-filled on release: a buffer that held device output.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t n) : bytes(n, 0) {}
    ~WipedBuffer() { std::memset(bytes.data(), 0, bytes.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    unsigned char* data() { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

// A failed device call: the error entry, and the library's last error kept
// in the context.
void vortaFailure(MRVctx* ctx, const char* text)
{
    if (ctx == nullptr)
        return;
    {
        InfoFile w = (ctx->report << static_cast<const char*>(nullptr));
        w.msgClass = 2;
        w.write(text);
    }
    ctx->lastDevError = VtGetLastError();
}

}  // namespace

int KeyManager::vtIsCompatible(unsigned mode)
{
    vortaCompatible = static_cast<std::int32_t>(VtIsCompatible(mode));
    if (mrvCtx != nullptr)
        mrvCtx->report << ("KeyManager::vtIsCompatible: VtIsCompatible: " + std::to_string(vortaCompatible)).c_str();
    return vortaCompatible;
}

int KeyManager::vtWriteCACert(const unsigned char* der, int length)
{
    if (der == nullptr || length <= 0)
        return EKM_BAD_ARGS;
    if (devType() != KDEV_VORTA)
        return 3;
    if (VtWriteCACert(nullptr, &vortaStatus, der, static_cast<std::uint32_t>(length)) != 0)
        return EKM_OK;
    vortaFailure(mrvCtx, "KeyManager::vtWriteCACert: VtWriteCACert nie powiodlo sie");
    return EKM_VRT_COM;
}

int KeyManager::vtGetCACertEx(unsigned char** cert1, int* length1, unsigned char** cert2, int* length2)
{
    if (cert1 == nullptr || length1 == nullptr || cert2 == nullptr || length2 == nullptr)
        return EKM_BAD_ARGS;
    if (devType() != KDEV_VORTA)
        return 3;
    WipedBuffer first(VT_CERT_BUFFER), second(VT_CERT_BUFFER);
    std::uint32_t n1 = 0, n2 = 0;
    if (VtGetCACertEx(nullptr, &vortaStatus, first.data(), VT_CERT_BUFFER, &n1, second.data(), VT_CERT_BUFFER,
                      &n2) == 0) {
        vortaFailure(mrvCtx, "KeyManager::vtGetCACertEx: VtGetCACertEx nie powiodlo sie");
        return EKM_VRT_COM;
    }
    // A length beyond the buffer cannot come from a working device.
    if (n1 > VT_CERT_BUFFER || n2 > VT_CERT_BUFFER)
        return EKM_VRT_COM;
    std::unique_ptr<unsigned char[]> a, b;
    if (n1 > 0) {
        a.reset(new unsigned char[n1]);
        std::memcpy(a.get(), first.data(), n1);
    }
    if (n2 > 0) {
        b.reset(new unsigned char[n2]);
        std::memcpy(b.get(), second.data(), n2);
    }
    *cert1 = a.release();
    *length1 = static_cast<int>(n1);
    *cert2 = b.release();
    *length2 = static_cast<int>(n2);
    return EKM_OK;
}

int KeyManager::getDeviceTime(long& year, long& month, long& day, long& hour, long& minute, long& second)
{
    if (devType() != KDEV_VORTA)
        return 3;
    unsigned char record[7] = {};
    if (VtGetTimeEx(nullptr, &vortaStatus, record) == 0) {
        vortaFailure(mrvCtx, "KeyManager::getDeviceTime: VtGetTimeEx nie powiodlo sie");
        return EKM_VRT_COM;
    }
    std::uint16_t y = 0;
    std::memcpy(&y, record, 2);
    year = y;
    month = record[2];
    day = record[3];
    hour = record[4];
    minute = record[5];
    second = record[6];
    return EKM_OK;
}

int KeyManager::getNofVortas()
{
    // Device indexes are one byte: at most 256 queries, also when a library
    // answers "more devices follow" to every one of them.
    for (unsigned index = 0; index < 256; ++index) {
        VRT_STS_T record;
        std::memset(&record, 0, sizeof record);
        VtGetVortaInfo(nullptr, index, &record);
        const std::uint32_t answer = VtGetLastError();
        if (answer == VT_INFO_MORE)
            continue;
        return answer == VT_INFO_LAST ? static_cast<int>(index) + 1 : 0;
    }
    return 0;
}

namespace {
int vortaWaitPoll()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return KeyManager::getNofVortas();
}
}  // namespace

void KeyManager::waitForVorta()
{
    const int a = vortaWaitPoll();
    int b = vortaWaitPoll();
    if (b > 0 && a == b)
        return;
    int t = 3000;
    int c = vortaWaitPoll();
    for (;;) {
        if (c > 0 && c == b)
            return;
        t += 1000;
        const int e = vortaWaitPoll();
        if (t >= 5000 && e == 0)
            return;
        b = c;
        c = e;
    }
}

int KeyManager::getVortaTMRStatus(TMR_STS_T& tmr, VRT_STS_T& vrt)
{
    unsigned char cardId[TMR_ID_LENGTH] = {};
    bool matching = false;
    {
        long r = 37;
        if (mrvCtx != nullptr && mrvCtx->cfgManager.getProfile() != nullptr) {
            long length = sizeof cardId;
            r = mrvCtx->cfgManager.getProfile()->getAttr(MRVPROFILE_ATTR_VORTA_CARD_ID, reinterpret_cast<char*>(cardId),
                                                         &length);
        }
        if (r == 0)
            matching = true;
        else if (r != 37)
            vortaAssert("Assertion 0 failed in src/src/keymgr");
    }
    bool found = false;
    for (unsigned index = 0; index < 256; ++index) {
        VRT_STS_T vrtTmp;
        std::memset(&vrtTmp, 0, sizeof vrtTmp);
        VtGetVortaInfo(nullptr, index, &vrtTmp);
        const std::uint32_t e = VtGetLastError();
        reportError("KeyManager::getVortaTMRStatus: VtGetVortaInfo. VtGetLastError: " + std::to_string(e));
        if (e != VT_INFO_MORE && e != VT_INFO_LAST)
            break;
        const unsigned char state = vrtTmp.raw[VRT_STATE_OFFSET];
        if (state == 2 || state == 3 || state == 4) {
            TMR_STS_T tmrTmp;
            std::memset(&tmrTmp, 0, sizeof tmrTmp);
            VtGetTMRInfo(&vrtTmp, 0, 0, &tmrTmp);
            const std::uint32_t ce = VtGetLastError();
            if (ce == VT_INFO_MORE || ce == VT_INFO_LAST) {
                if (!matching) {
                    if (found) {
                        std::memset(&tmr, 0, sizeof tmr);
                        std::memset(&vrt, 0, sizeof vrt);
                        return 43;
                    }
                    tmr = tmrTmp;
                    vrt = vrtTmp;
                    found = true;
                } else if (std::memcmp(tmrTmp.raw + TMR_ID_OFFSET, cardId, TMR_ID_LENGTH) == 0) {
                    tmr = tmrTmp;
                    vrt = vrtTmp;
                    return EKM_OK;
                }
            }
        }
        if (e == VT_INFO_LAST)
            break;
    }
    return found ? EKM_OK : 23;
}

int KeyManager::vortaReadUserCrt(SignedCertificate& cert, int which)
{
    WipedBuffer buffer(VT_CERT_BUFFER);
    std::uint32_t n = 0;
    if (VtGetCert(nullptr, tmrStatus.raw + TMR_ID_OFFSET, static_cast<std::uint8_t>(which), buffer.data(),
                  VT_CERT_BUFFER, &n) == 0) {
        vortaFailure(mrvCtx, "KeyManager::vortaReadUserCrt: VtGetCert nie powiodlo sie");
        return 21;
    }
    if (n == 0 || n > VT_CERT_BUFFER)
        return 21;
    MemFile in(buffer.data(), static_cast<long>(n), 0);
    const long r = cert.read(&in, static_cast<long>(n), 0);
    if (r > 0)
        return EKM_OK;
    return r == -2 ? EKM_MEMORY : 21;
}

int KeyManager::vortaReadCaCerts(ASNsequenceList<SignedCertificate>& list)
{
    WipedBuffer buffer(VT_CERT_BUFFER);
    std::uint32_t n = 0;
    if (VtGetCACert(nullptr, &vortaStatus, buffer.data(), VT_CERT_BUFFER, &n) == 0) {
        vortaFailure(mrvCtx, "KeyManager::vortaReadCaCerts: VtGetCACert nie powiodlo sie");
        return 21;
    }
    if (n > VT_CERT_BUFFER)
        return 21;
    std::size_t pos = 0;
    std::size_t remaining = n;
    while (remaining != 0) {
        // Each entry: a 2-byte field, then one DER certificate.
        if (remaining < 2)
            return 21;
        remaining -= 2;
        std::unique_ptr<SignedCertificate> cert(new SignedCertificate);
        MemFile in(buffer.data() + pos + 2, static_cast<long>(remaining), 0);
        const long r = remaining > 0 ? cert->read(&in, static_cast<long>(remaining), 0) : 0;
        if (r == -2)
            return EKM_MEMORY;
        if (r <= 0 || static_cast<std::size_t>(r) > remaining)
            return 21;
        remaining -= static_cast<std::size_t>(r);
        pos += 2 + static_cast<std::size_t>(r);
        bool duplicate = false;
        for (__ListPosition* at = list.GetHeadPosition(); at != nullptr;) {
            const SignedCertificate* have = list.GetNext(at);
            if (have != nullptr && have->tbsCertificate.issuer == cert->tbsCertificate.issuer &&
                have->tbsCertificate.serialNumber == cert->tbsCertificate.serialNumber) {
                duplicate = true;
                break;
            }
        }
        if (cert->isCaCrt() && cert->autoVerify() == 1 && !duplicate) {
            try {
                list.AddTail(cert.get());
            } catch (const std::bad_alloc&) {
                return EKM_MEMORY;
            }
            cert.release();
        }
    }
    vortaCaCerts.Clean();
    try {
        for (__ListPosition* at = list.GetHeadPosition(); at != nullptr;) {
            std::unique_ptr<SignedCertificate> copy(new SignedCertificate(*list.GetNext(at)));
            vortaCaCerts.AddTail(copy.get());
            copy.release();
        }
    } catch (const std::bad_alloc&) {
        vortaCaCerts.Clean();
        throw;
    }
    return EKM_OK;
}

int KeyManager::vortaGetFileSize(std::uint32_t a, const unsigned char* b, unsigned char fileId, int& size)
{
    unsigned char buffer[512] = {};
    std::uint8_t count = 128;
    if (VtTMRListFiles(a, b, buffer, &count) == 0) {
        vortaFailure(mrvCtx, "KeyManager::vortaGetFileSize: VtTMRListFiles nie powiodlo sie");
        return EKM_VRT_COM;
    }
    size = -1;
    const unsigned entries = count > 128 ? 128 : count;
    for (unsigned i = 0; i < entries; ++i) {
        const unsigned char* entry = buffer + 4 * i;
        if (entry[0] == fileId) {
            std::uint16_t s = 0;
            std::memcpy(&s, entry + 2, 2);
            size = s;
            break;
        }
    }
    return EKM_OK;
}

int KeyManager::beginVrtSequence(std::uint32_t* seqId)
{
    if (devType() != KDEV_VORTA)
        vortaAssert(kSeqAssert);
    if (seqId == nullptr)
        return EKM_BAD_ARGS;
    *seqId = VtBeginSeq(nullptr, tmrStatus.raw + TMR_ID_OFFSET);
    if (*seqId != 0)
        return EKM_OK;
    vortaFailure(mrvCtx, "KeyManager::beginVrtSequence: VtBeginSeq nie powiodlo sie");
    return EKM_VRT_COM;
}

int KeyManager::endVrtSequence(std::uint32_t* seqId)
{
    if (devType() != KDEV_VORTA)
        vortaAssert(kSeqAssert);
    if (seqId == nullptr)
        return EKM_BAD_ARGS;
    if (*seqId == 0)
        return EKM_OK;
    if (VtEndSeq(nullptr, *seqId) != 0) {
        *seqId = 0;
        return EKM_OK;
    }
    vortaFailure(mrvCtx, "KeyManager::endVrtSequence: VtEndSeq nie powiodlo sie");
    return EKM_VRT_COM;
}

int KeyManager::beginVrtSequenceIfNeededForMsgProcess(std::uint32_t* mctxSeqId, int mode)
{
    if (devType() != KDEV_VORTA)
        vortaAssert(kSeqAssert);
    if (mctxSeqId == nullptr)
        return EKM_BAD_ARGS;
    if (*mctxSeqId != 0 || (mode & (1 | 8)) == 0)
        return EKM_OK;
    *mctxSeqId = VtBeginSeq(nullptr, tmrStatus.raw + TMR_ID_OFFSET);
    if (*mctxSeqId != 0)
        return EKM_OK;
    vortaFailure(mrvCtx, "KeyManager::beginVrtSequenceIfNeededForMsgProcess: VtBeginSeq nie powiodlo sie");
    return EKM_VRT_COM;
}

int KeyManager::verifySignatureRsaVorta(std::uint32_t seqId, const unsigned char* sig, int sigLen,
                                        const unsigned char* digest, int digestLen, LvHashAlgo)
{
    if (sig == nullptr || digest == nullptr || sigLen < 1 || digestLen < 1)
        return EKM_BAD_ARGS;
    if (devType() != KDEV_VORTA)
        vortaAssert(kSeqAssert);
    unsigned char buffer[64] = {};
    KMStackDataBufferGuard wipe(buffer, sizeof buffer);
    std::uint32_t n = 0;
    if (VtDecryptHash(nullptr, seqId, sig, static_cast<std::uint32_t>(sigLen), buffer, sizeof buffer, &n) == 0) {
        vortaFailure(mrvCtx, "KeyManager::verifyMsgSignature: VtDecryptHash nie powiodlo sie");
        return 17;
    }
    if (n == static_cast<std::uint32_t>(digestLen) && n <= sizeof buffer &&
        std::memcmp(buffer, digest, n) == 0)
        return EKM_OK;
    reportError("KeyManager::verifyMsgSignature: skrot wiadomosci rozny od skrotu w podpisie");
    return 17;
}

int KeyManager::verifyCrtOnVorta(std::uint32_t seqId, SignedCertificate& cert, int kind)
{
    if (seqId == 0)
        vortaAssert("Assertion vortaSeqId != 0 failed in src/src/keymgr3");
    MemFile der;
    const long w = cert.write(&der);
    if (w == -2)
        return EKM_MEMORY;
    if (w <= 0)
        return EKM_MEMORY;
    const unsigned char* p = der[0];
    const std::uint32_t n = static_cast<std::uint32_t>(der.length());
    std::uint32_t ok = 0;
    const char* text = nullptr;
    switch (kind) {
    case VVT_CA_NV:
        ok = VtCheckCertPubCANv(nullptr, seqId, p, n);
        text = "KeyManager::verifyCrtOnVorta: VtCheckCertPubCANv nie powiodlo sie";
        break;
    case VVT_CA_RAM:
        ok = VtCheckCertPubCARam(nullptr, seqId, p, n);
        text = "KeyManager::verifyCrtOnVorta: VtCheckCertPubCARam nie powiodlo sie";
        break;
    case VVT_CA_AUTO:
        ok = VtCheckCAAutoCert(nullptr, seqId, p, n);
        text = "KeyManager::verifyCrtOnVorta: VtCheckCAAutoCert nie powiodlo sie";
        break;
    default:
        vortaAssert("Assertion FALSE failed in src/src/keymgr3");
    }
    if (ok != 0)
        return EKM_OK;
    vortaFailure(mrvCtx, text);
    return EKM_VRT_COM;
}

void KeyManager::writeAliasPass() { vortaAssert("Assertion FALSE failed in src/src/keymgr"); }
void KeyManager::readAliasPass() { vortaAssert("Assertion FALSE failed in src/src/keymgr"); }
void KeyManager::cleanAliasPass() { vortaAssert("Assertion FALSE failed in src/src/keymgr"); }

