#pragma once
// The C++ side of src/api/protect/protectapi.h: working functions and helpers of the interface code.
#include "src/api/protect/protectapi.h"
// Protecting a message (sign, envelope for recipients, or both; S/MIME or
// bare CMS) and unprotecting one of any supported format, as file and
// memory forms over stream cores.
#include "libut/GenericFile.h"
#include "src/api/messages/msginfo.h"

struct MRVctx;

// The protect core for callers of the interface: checks the context's
// authentication, keys and flags, resolves the recipients of `adr` (a
// comma-separated text or a binary address list) for MSG_ENCRYPT and runs
// the message engine from `in` to `out`. Interface code.
int mrvProtectMessageFullGF(MRVctx* mrvCtx, const char* adr, GenericFile* in, GenericFile* out, int type);

// The unprotect core: detects the format of `in` and opens it; the content
// goes to `out` and the verification result to `*msgInfo` (set to null
// first). XML: the first signed object of the first signature, else the
// whole document; PDF: nothing is written; ASiC-S: the first data entry.
int mrvUnprotectMessageGF(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, MsgInfo** msgInfo,
                          bool doNotCheckHash);

// The RFC 1421 core: `out2` (may be null) receives the decrypted content
// again as a signed-only message.
int mrvUnprotectMsgGF(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, GenericFile* out2, MsgInfo** msgInfo);

int mrvProtectMessageFileAPI(MRVctx* mrvCtx, const char* adr, const char* inFile, const char* outFile,
                             int type) noexcept;
int mrvProtectMessageMemAPI(MRVctx* mrvCtx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                            long* outMemLen, int type) noexcept;
int mrvUnprotectMessageFileAPI(MRVctx* mrvCtx, const char* inFile, const char* outFile, MsgInfo** msgInfo) noexcept;
int mrvUnprotectMessageMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                              MsgInfo** msgInfo) noexcept;
// The content goes into the caller's buffer `outMem` of `*outMemLen` bytes;
// on success `*outMemLen` is the content length. Content that does not fit
// fails the call with the engine's write error, `*outMemLen` unchanged and
// what was written cleared.
int mrvUnprotectMessageReservedMemAPI(MRVctx* mrvCtx, const char* inMem, long inMemLen, char* outMem,
                                      long* outMemLen, MsgInfo** msgInfo) noexcept;
// RFC 1421 messages only, on an authenticated context: the content to the
// first output and, when one is given, the decrypted content again as a
// signed-only message to the second. The memory form returns the core's
// result without the warning rule.
int mrvUnprotectMsgFileAPI(MRVctx* mrvCtx, const char* inFile, const char* outFile, const char* outFile2,
                           MsgInfo** msgInfo) noexcept;
int mrvUnprotectMsgMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                          void** outMem2, long* outMemLen2, MsgInfo** msgInfo) noexcept;
int mrvCheckRecipientAPI(MRVctx* mrvCtx, const char* address, void** outMem, long* outMemLen) noexcept;

