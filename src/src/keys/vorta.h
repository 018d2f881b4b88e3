// The Vorta hardware device's function set. The device library behind it is
// not part of the system: the built-in set answers 0 to every call without
// effect, so every device operation fails the way a device failure does and
// VtGetLastError answers 0. Every call goes through one function table, which
// a host (or a test's scripted device) may replace as a whole.
//
// Result conventions: the operation functions return non-zero on success;
// VtBeginSeq returns a sequence identifier, 0 on failure; the information
// queries answer through VtGetLastError only (1: answered, more devices may
// follow; 531: answered, the last device).
#ifndef SRC_VORTA_H
#define SRC_VORTA_H

#include <cstddef>
#include <cstdint>

// Sizes of the records the device interface fills.
constexpr int VORTA_DEVICE_RECORD_SIZE = 360;
constexpr int VORTA_CARD_RECORD_SIZE = 97;

// Device status; also the device handle of the device-scope calls. Byte 58
// is the device's state code.
struct VRT_STS_T {
    unsigned char raw[VORTA_DEVICE_RECORD_SIZE];
};
// Card status; bytes 16 to 31 are the card identifier that the card-scope
// calls receive.
struct TMR_STS_T {
    unsigned char raw[VORTA_CARD_RECORD_SIZE];
};
constexpr std::size_t VRT_STATE_OFFSET = 58;
constexpr std::size_t TMR_ID_OFFSET = 16;
constexpr std::size_t TMR_ID_LENGTH = 16;

// Answers of VtGetLastError after an information query, and the low 16 bits
// of the last error after a callback stopped a streamed operation.
constexpr std::uint32_t VT_INFO_MORE = 1;
constexpr std::uint32_t VT_INFO_LAST = 531;
constexpr std::uint32_t VT_ERR_CALLBACK_STOP = 522;

// Compatibility modes announced to the library.
constexpr std::uint32_t VT_MODE_CLASSIC = 0x511;
constexpr std::uint32_t VT_MODE_TLS = 0x20400;

// The capacity of the certificate buffers the device fills.
constexpr std::uint32_t VT_CERT_BUFFER = 32768;

// The longest key, in bits, that the device checks certificates and
// signatures with.
constexpr int VORTA_MAX_KEY_BITS = 2048;

// How a callback hands a buffer to the device.
struct RET_CALL_T {
    void* data;
    std::uint64_t length;
};

// Events of the callback protocol and the callback's answers.
constexpr unsigned VT_EV_INPUT = 4097;      // the device wants the next chunk
constexpr unsigned VT_EV_RBG = 4098;        // random samples
constexpr int VT_CB_OK = 1;
constexpr int VT_CB_STOP = 522;             // stop the operation
constexpr int VT_CB_LAST = 523;             // this chunk is the last one
constexpr int VT_CB_MORE = 524;             // more input follows

using VtCallback = int (*)(RET_CALL_T* rc, unsigned long reserved, unsigned int event, unsigned long wantBuffer,
                           unsigned long delivered, void* context);

// The functions that the system calls. Record arguments are the device's
// status records (VRT_STS_T, TMR_STS_T) or the card identifier inside one.
struct VortaFunctionTable {
    std::uint32_t (*isCompatible)(std::uint32_t mode);
    std::uint32_t (*getLastError)();
    std::uint32_t (*getVortaInfo)(void* reserved, std::uint32_t index, void* vrt);
    std::uint32_t (*getTMRInfo)(const void* vrt, std::uint32_t a, std::uint32_t b, void* tmr);
    std::uint32_t (*getTimeEx)(void* reserved, const void* vrt, unsigned char* time7);
    std::uint32_t (*writeCACert)(void* reserved, const void* vrt, const unsigned char* der, std::uint32_t length);
    std::uint32_t (*getCACert)(void* reserved, const void* vrt, unsigned char* buffer, std::uint32_t capacity,
                               std::uint32_t* length);
    std::uint32_t (*getCACertEx)(void* reserved, const void* vrt, unsigned char* buffer1, std::uint32_t capacity1,
                                 std::uint32_t* length1, unsigned char* buffer2, std::uint32_t capacity2,
                                 std::uint32_t* length2);
    std::uint32_t (*getCert)(void* reserved, const unsigned char* cardId, std::uint8_t which, unsigned char* buffer,
                             std::uint32_t capacity, std::uint32_t* length);
    std::uint32_t (*tmrListFiles)(std::uint32_t a, const unsigned char* b, unsigned char* buffer, std::uint8_t* count);
    std::uint32_t (*beginSeq)(void* reserved, const unsigned char* cardId);
    std::uint32_t (*endSeq)(void* reserved, std::uint32_t seqId);
    std::uint32_t (*checkCertPubCANv)(void* reserved, std::uint32_t seqId, const unsigned char* der,
                                      std::uint32_t length);
    std::uint32_t (*checkCertPubCARam)(void* reserved, std::uint32_t seqId, const unsigned char* der,
                                       std::uint32_t length);
    std::uint32_t (*checkCAAutoCert)(void* reserved, std::uint32_t seqId, const unsigned char* der,
                                     std::uint32_t length);
    std::uint32_t (*decryptHash)(void* reserved, std::uint32_t seqId, const unsigned char* sig, std::uint32_t sigLength,
                                 unsigned char* buffer, std::uint32_t capacity, std::uint32_t* length);
    std::uint32_t (*signData)(void* reserved, const void* vrt, const unsigned char* data, std::uint32_t length,
                              unsigned char* sig, std::uint32_t capacity, std::uint32_t* sigLength);
    std::uint32_t (*signMsg)(void* reserved, const unsigned char* cardId, std::uint8_t hash, std::uint32_t one,
                             unsigned char* result, std::uint32_t capacity, std::uint32_t* resultLength,
                             VtCallback callback, void* context);
    std::uint32_t (*encryptSignMsg)(void* reserved, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three,
                                    std::uint32_t two, std::uint8_t hash, std::uint32_t one, unsigned char* result,
                                    std::uint32_t capacity, std::uint32_t* resultLength, unsigned char* iv,
                                    std::uint32_t blockLength, std::uint32_t* ivLength, VtCallback callback,
                                    void* context);
    std::uint32_t (*decryptMsg)(void* reserved, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three,
                                std::uint32_t two, std::uint32_t two2, const unsigned char* keyBlock,
                                std::uint32_t keyLength, unsigned char* iv, std::uint32_t blockLength,
                                unsigned char* out, std::uint32_t outCapacity, std::uint32_t* outLength,
                                VtCallback callback, void* context);
    std::uint32_t (*encryptSesKey)(void* reserved, std::uint32_t seqId, unsigned char* out, std::uint32_t capacity,
                                   std::uint32_t* length);
    std::uint32_t (*getRBGSamples)(void* reserved, const void* vrt, std::uint64_t count, VtCallback callback,
                                   void* fill);
};

// The system's own set: every function answers 0.
const VortaFunctionTable& vortaBuiltInFunctions();
// Replaces the table every Vt call goes through (null: the built-in set) and
// returns the one it replaces. The table must outlive its use.
const VortaFunctionTable* vortaSetFunctionTable(const VortaFunctionTable* table);

std::uint32_t VtIsCompatible(std::uint32_t mode);
std::uint32_t VtGetLastError();
std::uint32_t VtGetVortaInfo(void* reserved, std::uint32_t index, void* vrt);
std::uint32_t VtGetTMRInfo(const void* vrt, std::uint32_t a, std::uint32_t b, void* tmr);
std::uint32_t VtGetTimeEx(void* reserved, const void* vrt, unsigned char* time7);
std::uint32_t VtWriteCACert(void* reserved, const void* vrt, const unsigned char* der, std::uint32_t length);
std::uint32_t VtGetCACert(void* reserved, const void* vrt, unsigned char* buffer, std::uint32_t capacity,
                          std::uint32_t* length);
std::uint32_t VtGetCACertEx(void* reserved, const void* vrt, unsigned char* buffer1, std::uint32_t capacity1,
                            std::uint32_t* length1, unsigned char* buffer2, std::uint32_t capacity2,
                            std::uint32_t* length2);
std::uint32_t VtGetCert(void* reserved, const unsigned char* cardId, std::uint8_t which, unsigned char* buffer,
                        std::uint32_t capacity, std::uint32_t* length);
std::uint32_t VtTMRListFiles(std::uint32_t a, const unsigned char* b, unsigned char* buffer, std::uint8_t* count);
std::uint32_t VtBeginSeq(void* reserved, const unsigned char* cardId);
std::uint32_t VtEndSeq(void* reserved, std::uint32_t seqId);
std::uint32_t VtCheckCertPubCANv(void* reserved, std::uint32_t seqId, const unsigned char* der, std::uint32_t length);
std::uint32_t VtCheckCertPubCARam(void* reserved, std::uint32_t seqId, const unsigned char* der, std::uint32_t length);
std::uint32_t VtCheckCAAutoCert(void* reserved, std::uint32_t seqId, const unsigned char* der, std::uint32_t length);
std::uint32_t VtDecryptHash(void* reserved, std::uint32_t seqId, const unsigned char* sig, std::uint32_t sigLength,
                            unsigned char* buffer, std::uint32_t capacity, std::uint32_t* length);
std::uint32_t VtSignData(void* reserved, const void* vrt, const unsigned char* data, std::uint32_t length,
                         unsigned char* sig, std::uint32_t capacity, std::uint32_t* sigLength);
std::uint32_t VtSignMsg(void* reserved, const unsigned char* cardId, std::uint8_t hash, std::uint32_t one,
                        unsigned char* result, std::uint32_t capacity, std::uint32_t* resultLength,
                        VtCallback callback, void* context);
std::uint32_t VtEncryptSignMsg(void* reserved, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three,
                               std::uint32_t two, std::uint8_t hash, std::uint32_t one, unsigned char* result,
                               std::uint32_t capacity, std::uint32_t* resultLength, unsigned char* iv,
                               std::uint32_t blockLength, std::uint32_t* ivLength, VtCallback callback,
                               void* context);
std::uint32_t VtDecryptMsg(void* reserved, std::uint32_t seqId, std::uint8_t cipher, std::uint32_t three,
                           std::uint32_t two, std::uint32_t two2, const unsigned char* keyBlock,
                           std::uint32_t keyLength, unsigned char* iv, std::uint32_t blockLength, unsigned char* out,
                           std::uint32_t outCapacity, std::uint32_t* outLength, VtCallback callback, void* context);
std::uint32_t VtEncryptSesKey(void* reserved, std::uint32_t seqId, unsigned char* out, std::uint32_t capacity,
                              std::uint32_t* length);
std::uint32_t VtGetRBGSamples(void* reserved, const void* vrt, std::uint64_t count, VtCallback callback, void* fill);

// Further functions of the set that no operation of the system calls; like
// the built-in ones they answer 0 and do nothing.
#define VORTA_UNUSED_FUNCTIONS(X)                                                                                    \
    X(VtWriteAppData) X(VtReadAppData) X(VtTMRWriteFile) X(VtTMRReadFile) X(VtTMRDelFile) X(VtTMRDefrag)           \
    X(VtTMRDestroy) X(VtSignCert) X(VtWriteCert) X(VtWriteCAAutoCert) X(VtGetPubKey) X(VtSignCRL) X(VtRefCRL)      \
    X(VtGetCRL) X(VtWriteAppLog) X(VtReadAppLog) X(VtReadVortaActivityLog) X(VtReadTMRActivityLog)                 \
    X(VtReadTMRSecurityLog) X(VtDigestMsg) X(VtLocalizeDev) X(VtFormatMessage) X(VtLocalFree) X(VtWriteSamples)    \
    X(VtPerson) X(VtGenRsaKey) X(VtTMRWriteConf) X(VtTMRReadConf) X(VtChangePIN) X(VtCreateDeviceTable)            \
    X(VtDestroyDeviceTable) X(VtGetDeviceTableEntry) X(VtRegisterNotification) X(VtUnRegisterNotification)         \
    X(VtGetBinTimeEx) X(VtGetBinTime) X(VtGetTime) X(VtGetVer) X(VtGetVortaInfoEx) X(VtBegInstall)                 \
    X(VtBegDeinstall) X(VtBegChangeTMRPin) X(VtBegChangeAdminPin) X(VtBegChangeAudytPin) X(VtBegChangeTime)        \
    X(VtCreateRoTMR) X(VtCreateRwTMR)
#define VORTA_DECLARE_UNUSED(name) std::uint32_t name(void* reserved, ...);
VORTA_UNUSED_FUNCTIONS(VORTA_DECLARE_UNUSED)
#undef VORTA_DECLARE_UNUSED

#endif
