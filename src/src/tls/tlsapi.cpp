// The C interface of the TLS stack: argument checks, the conversion of the
// engine's buffers into arrays the caller releases with tlsFreeBuffer, and the
// one place where exceptions become statuses (7 for the stack's own, 8 for any
// other), so that nothing crosses into the caller.
#include "src/src/tls/tlsapi.h"
#include "src/src/tls/tlsapi_stream.h"

#include <string.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "ZirizException.h"
#include "src/src/tls/alertmsg.h"
#include "asnseql.h"
#include "src/src/validation/certpath.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsctx.h"

using namespace TLSAPI;

namespace {

// A new array holding `n` bytes of `p`; n must be above 0.
unsigned char* newBytes(const unsigned char* p, std::size_t n)
{
    unsigned char* out = new unsigned char[n];
    std::memcpy(out, p, n);
    return out;
}

// Hands out `text` as a new buffer without a terminating zero; an empty text
// sets only the length to 0 (and the pointer to null when `nullWhenEmpty`).
void textOut(const std::string& text, char** out, long* length, bool nullWhenEmpty)
{
    if (text.empty()) {
        if (nullWhenEmpty)
            *out = nullptr;
        *length = 0;
        return;
    }
    *out = reinterpret_cast<char*>(newBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    *length = static_cast<long>(text.size());
}

// Keeps the text of a caught exception in the process-wide error buffer and,
// when one is given, in the session's or context's error text.
void keepText(std::string* errorText, const char* text) noexcept
{
    try {
        ZirizTextBuffer::getInstance()->setZirizTxt(text);
        if (errorText)
            *errorText = text;
    } catch (...) {
    }
}

// Runs `body`, turning exceptions into statuses: the stack's own into 7, any
// other into 8, the text kept.
template <typename F>
int guarded(std::string* errorText, F&& body) noexcept
{
    try {
        return body();
    } catch (const ZirizException& e) {
        keepText(errorText, e.what());
        return TLS_INTERNAL_ERROR;
    } catch (const std::exception& e) {
        keepText(errorText, e.what());
        return TLS_UNEXPECTED_EXCEPTION;
    } catch (...) {
        try {
            if (errorText)
                *errorText = "unknown exception";
        } catch (...) {
        }
        return TLS_UNEXPECTED_EXCEPTION;
    }
}

// The report and warning mask of the core context start empty for each call.
void resetCore(MRVctx* core)
{
    if (core != nullptr)
        resetApiCtx(core);
}

// Hands out the bytes of `buffer` (pointer set only for a non-zero length).
void bufferOut(const OutputBuffer& buffer, unsigned char** out, long* length)
{
    *length = static_cast<long>(buffer.size());
    if (!buffer.empty())
        *out = newBytes(buffer.data.data(), buffer.size());
}

bool handshakeComplete(const TLSConnection& s) { return s.getHandshakeStatus() != HAND_NOT_FINISH; }

}  // namespace

// ---------------------------------------------------------------- contexts

extern "C" int tlsInitClient(TLSCtx** ctx)
{
    if (ctx == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(nullptr, [&] {
        *ctx = new TLSContext(true);
        return 0;
    });
}

extern "C" int tlsInitServer(TLSCtx** ctx)
{
    if (ctx == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(nullptr, [&] {
        *ctx = new TLSContext(false);
        return 0;
    });
}

extern "C" void tlsFreeContext(TLSCtx* ctx)
{
    guarded(nullptr, [&] {
        delete ctx;
        return 0;
    });
}

extern "C" int tlsSetOption(TLSCtx* ctx, TLSOption option, const void* value, long length)
{
    if (ctx == nullptr || value == nullptr || length < 1)
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] {
        return ctx->setOption(option, static_cast<const unsigned char*>(value), length < 8 ? length : 8);
    });
}

extern "C" int tlsSetCipherSuites(TLSCtx* ctx, const TLSCipherSuiteC* suites, long count)
{
    if (ctx == nullptr || suites == nullptr || count < 1)
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] { return ctx->setCipherSuites(suites, count); });
}

extern "C" int tlsGetCipherSuites(TLSCtx* ctx, TLSCipherSuiteC* suites, long* count)
{
    if (ctx == nullptr || count == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] { return ctx->getCipherSuites(suites, count); });
}

extern "C" int tlsFreeExpiredSessions(TLSCtx* ctx)
{
    if (ctx == nullptr || ctx->client())
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] { return ctx->freeExpiredSessions(); });
}

extern "C" int tlsGetSessionCount(TLSCtx* ctx, long* sessions, long* sessionIds)
{
    if (ctx == nullptr || sessions == nullptr || sessionIds == nullptr || ctx->client())
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] {
        long n = 0, ids = 0;
        int rc = ctx->getSessionCount(n);
        if (rc == 0)
            rc = ctx->getSessionIDCount(ids);
        if (rc == 0) {
            *sessions = n;
            *sessionIds = ids;
        }
        return rc;
    });
}

extern "C" void tlsGetIntErrorDesc2(TLSCtx* ctx, char** text, long* length)
{
    if (text == nullptr || length == nullptr)
        return;
    guarded(nullptr, [&] {
        textOut(ctx == nullptr ? std::string("tlsGetIntErrorDesc. (TLSCtx == NULL)") : ctx->errorText, text, length,
                true);
        return 0;
    });
}

// ---------------------------------------------------------------- sessions

int tlsCreateSessionInt(TLSCtx* ctx, MRVctx* core, TLSSession** session)
{
    return ctx->createSession(session, core);
}

extern "C" int tlsCreateSession(TLSCtx* ctx, MRVctx* core, TLSSession** session)
{
    if (ctx == nullptr || core == nullptr || session == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] {
        resetCore(core);
        return tlsCreateSessionInt(ctx, core, session);
    });
}

extern "C" int tlsCreateSessionBegin(TLSCtx* ctx, TLSSession** session)
{
    if (ctx == nullptr || session == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&ctx->errorText, [&] { return ctx->createSessionBegin(session); });
}

extern "C" int tlsCreateSessionEnd(TLSSession* session, MRVctx* core)
{
    if (session == nullptr || core == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        session->ctx = core;
        return session->init();
    });
}

extern "C" void tlsFreeSession(TLSSession* session)
{
    guarded(nullptr, [&] {
        delete session;
        return 0;
    });
}

extern "C" int tlsSetServerNameIndication(TLSSession* session, const char* name)
{
    if (session == nullptr || name == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        session->serverName = name;
        return 0;
    });
}

extern "C" int tlsGetServerNameIndication(TLSSession* session, char** name)
{
    if (session == nullptr || name == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        const std::string& n = session->serverName;
        *name = reinterpret_cast<char*>(newBytes(reinterpret_cast<const unsigned char*>(n.c_str()), n.size() + 1));
        return 0;
    });
}

extern "C" int tlsSetResumeParams(TLSSession* session, const unsigned char* data, long length)
{
    if (session == nullptr || data == nullptr || length < 1)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        auto* client = dynamic_cast<TLSClientConnection*>(session);
        if (client == nullptr)
            return int(TLS_NOTHING_TO_RESUME);
        return client->setResumeParams(data, length);
    });
}

extern "C" int tlsGetResumeParams(TLSSession* session, unsigned char** data, long* length)
{
    if (session == nullptr || data == nullptr || length == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        auto* client = dynamic_cast<TLSClientConnection*>(session);
        if (client == nullptr)
            return int(TLS_NOTHING_TO_RESUME);
        OutputBuffer out;
        const int rc = client->getResumeParams(out);
        if (rc != 0)
            return rc;
        if (out.empty())
            return int(TLS_NOTHING_TO_RESUME);
        bufferOut(out, data, length);
        return 0;
    });
}

int tlsProtectInt(TLSSession* session, const unsigned char* data, long length, unsigned char** records,
                  long* recordsLength)
{
    OutputBuffer out;
    const int rc = session->protect(data, length, out);
    if (rc == 0)
        bufferOut(out, records, recordsLength);
    return rc;
}

extern "C" int tlsProtect(TLSSession* session, const unsigned char* data, long length, unsigned char** records,
                          long* recordsLength)
{
    if (session == nullptr || data == nullptr || length < 1 || records == nullptr || recordsLength == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        resetCore(session->ctx);
        return tlsProtectInt(session, data, length, records, recordsLength);
    });
}

namespace {

// The engine's input step into `out` and `app`, with the result tlsUnprotect
// gives. `handOut` is set when the outputs are to be handed to the caller
// (results 0, 1, 3, 4 and 10).
int unprotectStep(TLSSession* session, const unsigned char* data, long* length, OutputBuffer& out,
                  OutputBuffer& app, TLSHandshakeStatus* status, bool& handOut)
{
    handOut = false;
    const long given = *length;
    int rc = session->unprotect(data, length, out, app);
    *status = session->getHandshakeStatus();
    if (rc == TLS_INTERNAL_ERROR)
        return rc;
    if (*status == HAND_NOT_FINISH && session->ctx != nullptr && session->updateMorvelanDB() != 0)
        return TLS_INTERNAL_ERROR;
    if (rc == TLS_BAD_ARGUMENT || rc > TLS_ALERT_RECEIVED)
        return rc;
    handOut = true;
    // A ticket is reported by the call that completed it, also when the same
    // input ended in part of a further record: reported later, it could be
    // overtaken by the peer's close_notify and never be stored. The partial
    // record stays buffered; the length comes back as given, as after any
    // success.
    if ((rc == TLS_OK || rc == TLS_MORE_INPUT) && session->resumptionUpdated) {
        session->resumptionUpdated = false;
        *length = given;
        rc = TLS_OK_NEW_RESUME_PARAMS;
    }
    return rc;
}

}  // namespace

int tlsUnprotectInt(TLSSession* session, const unsigned char* data, long* length, unsigned char** toSend,
                    long* toSendLength, unsigned char** appData, long* appDataLength, TLSHandshakeStatus* status)
{
    OutputBuffer out, app;
    bool handOut = false;
    const int rc = unprotectStep(session, data, length, out, app, status, handOut);
    if (!handOut)
        return rc;
    // Both arrays are made before either is handed out, so that a failed
    // allocation leaves no output set.
    std::unique_ptr<unsigned char[]> a, b;
    if (!out.empty())
        a.reset(newBytes(out.data.data(), out.size()));
    if (!app.empty())
        b.reset(newBytes(app.data.data(), app.size()));
    *toSendLength = static_cast<long>(out.size());
    if (a)
        *toSend = a.release();
    *appDataLength = static_cast<long>(app.size());
    if (b)
        *appData = b.release();
    return rc;
}

extern "C" int tlsUnprotect(TLSSession* session, const unsigned char* data, long* length, unsigned char** toSend,
                            long* toSendLength, unsigned char** appData, long* appDataLength,
                            TLSHandshakeStatus* status)
{
    if (session == nullptr || length == nullptr || toSend == nullptr || toSendLength == nullptr ||
        appData == nullptr || appDataLength == nullptr || status == nullptr || *length < 0 ||
        (data == nullptr && *length != 0))
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        resetCore(session->ctx);
        return tlsUnprotectInt(session, data, length, toSend, toSendLength, appData, appDataLength, status);
    });
}

// ---------------------------------------------------------------- reused buffers

int tlsProtectAppend(TLSSession* session, const unsigned char* data, long length, OutputBuffer& records)
{
    if (session == nullptr || data == nullptr || length < 1)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        resetCore(session->ctx);
        const std::size_t before = records.size();
        const int rc = session->protect(data, length, records);
        if (rc != 0)
            records.data.resize(before);
        return rc;
    });
}

int tlsUnprotectInto(TLSSession* session, const unsigned char* data, long* length, OutputBuffer& toSend,
                     OutputBuffer& appData, TLSHandshakeStatus* status)
{
    if (session == nullptr || length == nullptr || status == nullptr || *length < 0 ||
        (data == nullptr && *length != 0))
        return TLS_BAD_ARGUMENT;
    toSend.data.clear();
    wipeBuffer(appData);
    return guarded(&session->errorText, [&] {
        resetCore(session->ctx);
        bool handOut = false;
        return unprotectStep(session, data, length, toSend, appData, status, handOut);
    });
}

int tlsUnprotectTo(TLSSession* session, const unsigned char* data, long* length, OutputBuffer& toSend,
                   unsigned char* plain, std::size_t room, std::size_t* plainLength, OutputBuffer& appData,
                   TLSHandshakeStatus* status)
{
    if (session == nullptr || length == nullptr || status == nullptr || plainLength == nullptr || *length < 0 ||
        (data == nullptr && *length != 0) || (plain == nullptr && room != 0))
        return TLS_BAD_ARGUMENT;
    *plainLength = 0;
    toSend.data.clear();
    wipeBuffer(appData);
    // The sink is the caller's only for this call, also when it throws.
    struct SinkScope {
        TLSSession* s;
        ~SinkScope() { s->setPlainSink(nullptr, 0); }
    } scope{session};
    session->setPlainSink(plain, room);
    bool handOut = false;
    const int rc = guarded(&session->errorText, [&] {
        resetCore(session->ctx);
        return unprotectStep(session, data, length, toSend, appData, status, handOut);
    });
    const std::size_t filled = session->plainSinkLength();
    if (handOut)
        *plainLength = filled;
    else if (filled > 0)
        explicit_bzero(plain, filled);
    return rc;
}

void wipeBuffer(OutputBuffer& buffer) noexcept
{
    if (!buffer.data.empty())
        explicit_bzero(buffer.data.data(), buffer.data.size());
    buffer.data.clear();
}

bool tlsTakeResumeUpdate(TLSSession* session) noexcept
{
    if (session == nullptr || !session->resumptionUpdated)
        return false;
    session->resumptionUpdated = false;
    return true;
}

extern "C" int tlsGetMessage(TLSSession* session, TLSMessageType type, unsigned char** records, long* recordsLength)
{
    if (session == nullptr || records == nullptr || recordsLength == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        OutputBuffer out;
        const int rc = session->getMessage(type, out);
        if (rc == 0)
            bufferOut(out, records, recordsLength);
        return rc;
    });
}

extern "C" int tlsGetAlert(TLSSession* session, TLSAlertLevelC* level, TLSAlertDescriptionC* description)
{
    if (session == nullptr || level == nullptr || description == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] { return session->getAlert(*level, *description); });
}

extern "C" void tlsGetAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description, char** text, long* length)
{
    if (text == nullptr || length == nullptr)
        return;
    guarded(nullptr, [&] {
        textOut(AlertMsg::GetAlertText(level, description), text, length, false);
        return 0;
    });
}

extern "C" void tlsGetIntErrorDesc(TLSSession* session, char** text, long* length)
{
    if (text == nullptr || length == nullptr)
        return;
    guarded(nullptr, [&] {
        textOut(session == nullptr ? std::string("tlsGetIntErrorDesc. (TLSSession == NULL)") : session->errorText,
                text, length, true);
        return 0;
    });
}

extern "C" int tlsGetSessionId(TLSSession* session, unsigned char** id, long* length)
{
    if (session == nullptr || id == nullptr || length == nullptr || !handshakeComplete(*session))
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        if (session->sessionId.empty())
            return int(TLS_INTERNAL_ERROR);
        *id = newBytes(session->sessionId.data(), session->sessionId.size());
        *length = static_cast<long>(session->sessionId.size());
        return 0;
    });
}

extern "C" int tlsGetCipherSuite(TLSSession* session, TLSCipherSuiteC* suite)
{
    if (session == nullptr || suite == nullptr || !handshakeComplete(*session))
        return TLS_BAD_ARGUMENT;
    *suite = session->securityParameters.session.cipherSuite;
    return 0;
}

extern "C" int tlsGetLocalCertificates(TLSSession* session, ASNsequenceList<SignedCertificate>** list)
{
    if (session == nullptr || list == nullptr)
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        const CertificatePath& path = session->getLocalCertsPath();
        if (path.GetCount() == 0)
            return int(TLS_INTERNAL_ERROR);
        auto out = std::make_unique<ASNsequenceList<SignedCertificate>>();
        for (int i = 0; i < path.GetCount(); ++i)
            out->AddTail(new SignedCertificate(path.at(i)->certificate));
        *list = out.release();
        return 0;
    });
}

extern "C" int tlsGetPeerCertificates(TLSSession* session, ASNsequenceList<SignedCertificate>** list)
{
    if (session == nullptr || list == nullptr || !handshakeComplete(*session))
        return TLS_BAD_ARGUMENT;
    return guarded(&session->errorText, [&] {
        auto out = std::make_unique<ASNsequenceList<SignedCertificate>>();
        *out = session->securityParameters.session.peerCertificates.list();
        *list = out.release();
        return 0;
    });
}

extern "C" void tlsFreeBuffer(void* buffer, long length)
{
    if (buffer == nullptr || length <= 0)
        return;
    explicit_bzero(buffer, static_cast<std::size_t>(length));
    delete[] static_cast<unsigned char*>(buffer);
}
