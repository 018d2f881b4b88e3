#pragma once
// The C interface of two-step PDF signatures: the DigestInfo of the signed
// attributes over the caller's document digest, then the /Contents text from
// the signature value made outside. Buffers handed out are released with
// mrvDeleteBuffer, the message context with mrvDeleteObject.
#include "src/misc/hashalgo.h"

struct MRVctx;
class SMIMEctx;
class SignedCertificate;

// 0; 20 for a null digest, buffer or length output, a negative length or a
// digest of another length than the algorithm's; else the engine's code.
int mrvGetAttributesDigestAndCreateMsgCtxAPI(MRVctx* ctx, const char* digest, long length, HashAlgo hashAlgo,
                                             const SignedCertificate* cert, bool addTimeStamp, char** buffer,
                                             long* bufferLength, SMIMEctx** msgCtx);
// 0 with the 16382 characters of the slot; 94 for a value that does not
// verify with the certificate (nothing handed out), 233 for a signature too
// large for the slot. The context's state of the first step is released
// whatever the result.
int mrvGetContentsFromSignatureForPDFAPI(MRVctx* ctx, SMIMEctx* msgCtx, const char* signature, long length,
                                         HashAlgo hashAlgo, const SignedCertificate* cert, char** buffer,
                                         long* bufferLength, bool addTimeStamp);
