#pragma once
// Codes of the TLS C interface that the engine and its callers share: the
// status of an operation, the handshake state reported to callers and the
// messages a caller may ask for. The C functions themselves build on these.
namespace TLSAPI {

class TLSContext;
class TLSConnection;

// Result of the C interface and of the engine.
using TLSStatus = int;
enum : TLSStatus {
    TLS_OK = 0,
    TLS_MORE_INPUT = 1,
    TLS_BAD_ARGUMENT = 2,
    TLS_ALERT_SENT = 3,
    TLS_ALERT_RECEIVED = 4,
    TLS_NO_USER_CERT = 5,
    TLS_NOTHING_TO_RESUME = 6,
    TLS_INTERNAL_ERROR = 7,
    TLS_UNEXPECTED_EXCEPTION = 8,
    TLS_RNG_NOT_SEEDED = 9,
    TLS_OK_NEW_RESUME_PARAMS = 10,
};

enum TLSHandshakeStatus : int {
    HAND_NOT_FINISH = 0,
    HAND_FULL_OK = 1,
    HAND_ABBR_OK = 2,
};

enum TLSMessageType : int {
    HELLO_REQUEST = 0,
    CLOSE_NOTIFY = 1,
};

}  // namespace TLSAPI

// Opaque handles of the C interface.
using TLSCtx = TLSAPI::TLSContext;
using TLSSession = TLSAPI::TLSConnection;

// ---- the C interface
// Buffer-in, buffer-out functions over the handles above. Byte strings handed
// out are new arrays of exactly the returned length (no terminating zero,
// except the server name), released with tlsFreeBuffer, which zeroes them
// first. A reported length of 0 leaves the pointer untouched. Certificate
// lists are new lists of copies that the caller deletes. No exception leaves
// a function: an internal failure is 7, any other exception 8, its text kept
// in the session's or the context's error text.
#include <cstdint>

struct MRVctx;
class SignedCertificate;
template <class T>
class ASNsequenceList;

namespace TLSAPI {
enum TLSOption : int32_t;
}

using TLSAlertLevelC = int;
using TLSAlertDescriptionC = int;
using TLSCipherSuiteC = uint32_t;

extern "C" {

// Contexts.
int tlsInitClient(TLSCtx** ctx);
int tlsInitServer(TLSCtx** ctx);
void tlsFreeContext(TLSCtx* ctx);
int tlsSetOption(TLSCtx* ctx, TLSAPI::TLSOption option, const void* value, long length);
int tlsSetCipherSuites(TLSCtx* ctx, const TLSCipherSuiteC* suites, long count);
int tlsGetCipherSuites(TLSCtx* ctx, TLSCipherSuiteC* suites, long* count);
int tlsFreeExpiredSessions(TLSCtx* ctx);
int tlsGetSessionCount(TLSCtx* ctx, long* sessions, long* sessionIds);
void tlsGetIntErrorDesc2(TLSCtx* ctx, char** text, long* length);

// Sessions.
int tlsCreateSession(TLSCtx* ctx, MRVctx* core, TLSSession** session);
int tlsCreateSessionBegin(TLSCtx* ctx, TLSSession** session);
int tlsCreateSessionEnd(TLSSession* session, MRVctx* core);
void tlsFreeSession(TLSSession* session);
int tlsSetServerNameIndication(TLSSession* session, const char* name);
int tlsGetServerNameIndication(TLSSession* session, char** name);
int tlsSetResumeParams(TLSSession* session, const unsigned char* data, long length);
int tlsGetResumeParams(TLSSession* session, unsigned char** data, long* length);
int tlsProtect(TLSSession* session, const unsigned char* data, long length, unsigned char** records,
               long* recordsLength);
int tlsUnprotect(TLSSession* session, const unsigned char* data, long* length, unsigned char** toSend,
                 long* toSendLength, unsigned char** appData, long* appDataLength, TLSAPI::TLSHandshakeStatus* status);
int tlsGetMessage(TLSSession* session, TLSAPI::TLSMessageType type, unsigned char** records, long* recordsLength);
int tlsGetAlert(TLSSession* session, TLSAlertLevelC* level, TLSAlertDescriptionC* description);
void tlsGetAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description, char** text, long* length);
void tlsGetIntErrorDesc(TLSSession* session, char** text, long* length);
int tlsGetSessionId(TLSSession* session, unsigned char** id, long* length);
int tlsGetCipherSuite(TLSSession* session, TLSCipherSuiteC* suite);
int tlsGetLocalCertificates(TLSSession* session, ASNsequenceList<SignedCertificate>** list);
int tlsGetPeerCertificates(TLSSession* session, ASNsequenceList<SignedCertificate>** list);
void tlsFreeBuffer(void* buffer, long length);

}  // extern "C"

// The same operations without the argument checks and without clearing the
// core context's report.
int tlsCreateSessionInt(TLSCtx* ctx, MRVctx* core, TLSSession** session);
int tlsProtectInt(TLSSession* session, const unsigned char* data, long length, unsigned char** records,
                  long* recordsLength);
int tlsUnprotectInt(TLSSession* session, const unsigned char* data, long* length, unsigned char** toSend,
                    long* toSendLength, unsigned char** appData, long* appDataLength,
                    TLSAPI::TLSHandshakeStatus* status);
