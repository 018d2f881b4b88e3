#pragma once
// The archive digest of a message while it streams: the encoded
// encapsulated content info (SEQUENCE { eContentType, [0] OCTET STRING })
// is fed to the archive digests block by block as the output is written,
// without ever holding the content. The caller keeps the position state
// between blocks; these functions only read the block they are given.
#include <cstdint>

class GenericFile;
class MemFile;
class MessageDigestCtxList;

class SmimeArchiveHash {
public:
  // Reads one BER length from `file`. On entry `len` holds the octets left
  // (this length's octets included); on return the length read, -1 for the
  // indefinite form. Result: octets consumed, 0 when the length is malformed,
  // does not fit in what is left or exceeds 2^31 - 1, -1 on a read error.
  static int readAsnObjLen(GenericFile& file, std::int32_t& len);

  // Checks the header of the encapsulated content info that the message
  // parser located at `contentInfoStart` of `block` (-1: not located) and
  // finds its first content segment. On success `contentStart` is the offset
  // of the first content octet in `block`, `segmentLength` the length of the
  // first OCTET STRING segment, and 2 is added to `eocExpected` for each
  // indefinite length met. False when the header is not there or malformed.
  static bool initArchiveHash(MemFile& block, std::int32_t contentInfoStart, std::int32_t& contentStart,
                              std::int32_t& eocExpected, std::int32_t& segmentLength);

  // Position state kept by the caller between blocks.
  struct State {
    std::int32_t segmentRemaining = 0;  // octets of the current segment still to come
    std::int32_t eocExpected = 0;       // end-of-contents octets expected
    std::int32_t eocSeen = 0;           // end-of-contents octets met in a row
    // A segment header cut by the end of the previous block.
    unsigned char pending[6] = {};
    std::int32_t pendingLength = 0;
  };

  // Feeds `block` to `digests` from its first octet up to the end of the
  // content info. `start` is where the current segment's remaining octets
  // begin (0 for every block after the first). True while the content info
  // continues into the next block; false when it ended in this block (fed up
  // to its last octet) or when the encoding is malformed (nothing more is
  // fed; `malformed` tells the two apart).
  static bool updateArchiveHash(MemFile& block, MessageDigestCtxList& digests, State& state, std::int32_t start,
                                bool* malformed = nullptr);

  // Feeds one zero octet for every end-of-contents octet not yet met.
  static void finishArchiveHash(MessageDigestCtxList& digests, std::int32_t eocExpected, std::int32_t eocSeen);
};
