// Creation of RFC 1421 messages: the content signed by the user (one
// originator, one MIC) and, for the encrypted types, encrypted under a fresh
// session key wrapped for every recipient and for the user, in one streaming
// pass; the header is written with a placeholder signature first and
// rewritten in place at the end.
#ifndef SRC_PEMPROTECT_H
#define SRC_PEMPROTECT_H

#include <cstdint>

#include "GenericFile.h"
#include "src/src/keys/recipients.h"

struct MRVctx;

// `out` receives the message and must allow repositioning to where it stood
// at the call; `out2` (may be null) a MIC-ONLY copy with the same MIC; `in` is
// the content, which must tell its length and, when `out2` is given, allow
// repositioning to 0. `recipients` (types 69 and 83 only; may be empty): the
// first certificate of each path is the recipient's. `procType` 77, 69 or 83.
// 0, or an API result code above 10; internal inconsistencies raise
// ZirizException. On a failure the outputs keep what was written.
int protect(GenericFile* out, GenericFile* out2, GenericFile* in, RecipientPaths& recipients, int procType,
            MRVctx* ctx);

// Replaces the header of `headerLength` bytes at `start` of `out` by
// `header`. When their lengths differ, the body behind it (up to `end`) moves
// with it so that header and body stay contiguous, and a shorter message is
// cut to its new end (memory streams and files). Leaves `out` at the end.
// 0, or 62 when a move, the cut or the write fails.
class MemFile;
int pemRewriteHeader(GenericFile* out, std::int64_t start, std::int64_t headerLength, std::int64_t end,
                     const MemFile& header);

#endif
