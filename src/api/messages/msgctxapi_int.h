#pragma once
// The C++ side of src/api/messages/msgctxapi.h: working functions and helpers of the interface code.
#include "src/api/messages/msgctxapi.h"
// The streaming message context of the C interface: a caller creates a
// message context (SMIMEctx) on an MRVctx, starts it with MSG_* flags, feeds
// the content in any number of steps, finishes it and fetches the CMS
// signature it built; it may set a ready-made document digest, a certificate
// to verify a bare signature value with, and make, encrypt or decrypt the
// session key of an enveloped message.
//
// Three layers: the implementation functions (suffix API) over memory buffers,
// called by the logged entry points of the same name without the suffix; the
// internal functions (suffix Int on the handle, GF on streams) that other cores
// call directly. Buffers handed out are released with mrvDeleteBuffer, the
// context with mrvDeleteObject.
#include "GenericFile.h"
#include "LvHash.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class SMIMEctx;
class SignedCertificate;

// Flags of a message context besides those of src/src/keys/msgctx.h and smimectx.h.
enum : unsigned {
  MSG_EXTERNAL_SIGN = 0x10000,
  // The capability bits of MRVctx::funAvailable.
  FUNA_VER = 0x1,
  FUNA_SGN = 0x2,
  FUNA_ENC = 0x4,
  FUNA_DEC = 0x8,
};

// ---- internal layer: handle checks and the work, no report reset, no guard
int mrvCreateMsgCtxInt(SMIMEctx** msgCtx, void* mrvCtx);
int mrvProcessMsgInitInt(SMIMEctx* msgCtx, int processMode);
int mrvProcessMsgStepGF(SMIMEctx* msgCtx, GenericFile* in, GenericFile* out);
int mrvProcessMsgFinishGF(SMIMEctx* msgCtx, GenericFile* out);
int mrvCreateMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* out);
int mrvSetVerifyCertificateInt(SMIMEctx* msgCtx, const SignedCertificate* cert);
int mrvGenerateSessionKeyInt(SMIMEctx* msgCtx);
int mrvEncryptSessionKeyInt(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen);
int mrvDecryptSessionKeyInt(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen);
// The two steps of a PDF signature whose value is made outside: the first
// writes the digest of the signed attributes to `out`, the second puts the
// Base64 value into the first signer and time-stamps it when asked. 0, 20, 21,
// or the engine's code above 10.
int mrvPrepareSignedDataForPDFGF(SMIMEctx* msgCtx, const char* digest, long digestLen, LvHashAlgo algo,
                                 const SignedCertificate* cert, GenericFile* out);
int mrvAddSignAndTimeStampToSignerInfoGF(SMIMEctx* msgCtx, const char* sig, long sigLen, LvHashAlgo algo,
                                         bool timeStamp);

// ---- shared pieces of the message-context calls (also used by the
// operations on existing signatures)
namespace msgctx {
// Steps 1 to 3 of every call: a null or dead handle 20, the owning context
// 20 or 21.
int checkHandle(const SMIMEctx* msgCtx);
// Runs `body` on memory streams: the input a view of the caller's bytes, the
// output handed out as a new buffer when the body returns at most 10 and the
// caller asked for it (a null `outbuff` drops it).
int handOut(GenericFile& produced, void** outbuff, long* outlen);
// The key session of an operation (openSession's answer mapped to an
// interface code; 46 also wipes the cached PINs) and its close, which keeps
// the session when the profile keeps PKCS#11 sessions open or the PIN is
// entered outside the program.
int openKeySession(MRVctx* ctx, int flags);
void closeKeySession(MRVctx* ctx);
// Digest length of an interface hash number; 0 for an unknown one.
long digestLength(HashAlgo algo);
// The SHA-1 that a context digests beside its configured hash is read only
// by a signature over SHA-1, or by the verification of a signature that
// arrives after the content. `needed` false takes it out of the signed
// layer's list for the coming message; true puts it back at its head.
void keepSideSha1(SMIMEctx* msgCtx, bool needed);
}  // namespace msgctx

// ---- implementation functions (memory forms)
int mrvCreateMsgCtxAPI(SMIMEctx** msgCtx, MRVctx* mrvCtx);
int mrvProcessMsgInitAPI(SMIMEctx* msgCtx, int processMode);
int mrvProcessMsgStepAPI(SMIMEctx* msgCtx, void* inbuff, long inlen, void** outbuff, long* outlen);
int mrvProcessMsgFinishAPI(void* msgCtx, void** outbuff, long* outlen);
int mrvCreateMsgSignatureAPI(SMIMEctx* msgCtx, void** sgn, long* sgnLen);
// The document digest the signer signs instead of the streamed content's; a
// length other than the algorithm's digest length gives 20.
int mrvSetDigestAPI(void* msgCtx, HashAlgo hashAlgo, const char* hash, long hashLen);
int mrvSetVerifyCertificateAPI(SMIMEctx* msgCtx, const SignedCertificate* cert);
int mrvGenerateSessionKeyAPI(SMIMEctx* msgCtx);
int mrvEncryptSessionKeyAPI(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen);
int mrvDecryptSessionKeyAPI(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen);
// The decimal digits of the serial number, without a terminator.
int mrvCertGetSerialNumberTextAPI(const SignedCertificate* cert, char** buffer, long* len);


// Releases a buffer that an interface call handed out, at the latest when the
// guard ends: executeNow() releases it at once (mrvDeleteBuffer) and leaves a
// null pointer and a zero length; a second call does nothing.
class BufferGuard {
public:
  BufferGuard(void*& buffer, long& length) : buffer_(buffer), length_(length) {}
  ~BufferGuard() { executeNow(); }
  BufferGuard(const BufferGuard&) = delete;
  BufferGuard& operator=(const BufferGuard&) = delete;
  void executeNow();

private:
  void*& buffer_;
  long& length_;
};
