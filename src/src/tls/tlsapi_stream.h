#pragma once
// tlsProtect and tlsUnprotect for the stream transports of this library (the
// TLS socket): the records and the decrypted data go into buffers that the
// caller keeps from call to call, instead of new arrays per call, so that a
// connection moving megabytes allocates, copies and wipes nothing per record.
// Arguments, statuses and exception handling are those of the C functions.
#include <cstddef>

#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlsapi.h"

// Appends the records that protect `data` to `records`; on a failure
// `records` keeps only what it held before.
int tlsProtectAppend(TLSSession* session, const unsigned char* data, long length, TLSAPI::OutputBuffer& records);

// tlsUnprotect into `toSend` and `appData`, which are emptied first (the
// decrypted data wiped). Their contents count only where tlsUnprotect would
// hand them out (results 0, 1, 3, 4 and 10); the caller wipes `appData` once
// it has taken the data (wipeBuffer).
int tlsUnprotectInto(TLSSession* session, const unsigned char* data, long* length, TLSAPI::OutputBuffer& toSend,
                     TLSAPI::OutputBuffer& appData, TLSAPI::TLSHandshakeStatus* status);

// tlsUnprotectInto whose application data fill `room` bytes at `plain`
// first, TLS 1.3 records opened straight into them, and only then `appData`
// (the order of the data is plain, then appData); `*plainLength` tells how
// many bytes of `plain` were filled. They count where appData would; after
// any other result they are wiped and `*plainLength` is 0. The engine keeps
// no pointer to `plain` after the call.
int tlsUnprotectTo(TLSSession* session, const unsigned char* data, long* length, TLSAPI::OutputBuffer& toSend,
                   unsigned char* plain, std::size_t room, std::size_t* plainLength, TLSAPI::OutputBuffer& appData,
                   TLSAPI::TLSHandshakeStatus* status);

// Zeroes the bytes of `buffer` and empties it; its storage stays for reuse.
void wipeBuffer(TLSAPI::OutputBuffer& buffer) noexcept;

// True once when the last input completed new resumption parameters that
// its result could not report, because the peer's alert (a close_notify
// behind a ticket) ended the call.
bool tlsTakeResumeUpdate(TLSSession* session) noexcept;
