#pragma once
// RFC 1421 privacy-enhanced messages made from a file or memory: 'E'
// (signed, body encrypted and Base64-encoded), 'S' (signed, body encrypted,
// not encoded) for the recipients of an address list, 'M' (signed, MIC-ONLY).
// An optional second output receives a MIC-ONLY message over the same input.

struct MRVctx;

// 20 for null paths, a type outside 'E', 'S', 'M' or 'E' without a list; 22
// when the context is not authenticated; 56, 57 (also for an output naming
// an input or the other output), 62 at closing; recipient and key-session
// failures as their codes. After a failure no output file remains.
int mrvProtectMsgFileAPI(MRVctx* ctx, const char* addressList, const char* inFile, const char* outFile,
                         const char* outFile2, int type) noexcept;
// The memory form: a null list is 20 for 'E' and 'S'; the outputs (released
// with mrvDeleteBuffer) are handed out only on success.
int mrvProtectMsgMemAPI(MRVctx* ctx, const char* addressList, const void* in, long inLength, void** out,
                        long* outLength, void** out2, long* out2Length, int type) noexcept;

extern "C" {
int mrvProtectMsgFile(MRVctx* ctx, const char* addressList, const char* inFile, const char* outFile,
                      const char* outFile2, int type) noexcept;
int mrvProtectMsgMem(MRVctx* ctx, const char* addressList, const void* in, long inLength, void** out,
                     long* outLength, void** out2, long* out2Length, int type) noexcept;
}
