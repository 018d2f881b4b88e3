#pragma once
// The archive digest of a message while it streams: the encoded
// encapsulated content info (SEQUENCE { eContentType, [0] OCTET STRING })
// is fed to the archive digests block by block as the output is written or
// the input is read, without ever holding the content. The caller keeps the position state
// between blocks; these functions only read the block they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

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

  // Whether the encoded signer infos `der` may hold an archive time-stamp
  // (of a signer or of a counter-signer at any depth): the identifier of
  // one of its attribute types occurs anywhere in them. A false match only
  // costs the archive digest.
  static bool mayHoldArchiveTimeStamp(const unsigned char* der, std::size_t n);
};

// The archive digests of a message being opened: the encapsulated content
// info of the SignedData whose encoding passes through take(), exactly as
// the input encodes it (indefinite lengths and end-of-contents octets
// included). The octets before the content info are held until it is
// located and the digests are ready; then every block goes to
// SmimeArchiveHash::updateArchiveHash. A content info without content (a
// detached signature) is not fed: its archive digest covers the external
// data.
class SmimeContentInfoDigest {
public:
  // At most this many octets are held while the content info is not located
  // or the digests are not ready; more gives up (nothing is fed).
  static constexpr std::size_t kHoldLimit = 4u << 20;

  // The next `n` encoded octets of the ContentInfo; `digests` null while the
  // digests are not ready (the octets are held). Call with n == 0 to feed
  // what is held once they are.
  void take(const unsigned char* data, std::size_t n, MessageDigestCtxList* digests);
  // The whole content info has been fed.
  bool complete() const { return phase_ == Phase::Done; }
  // Nothing more will be fed: the content info is complete or given up.
  bool ended() const { return phase_ == Phase::Done || phase_ == Phase::Failed; }
  // Nothing more is fed (the input could not be read); what is held is
  // released.
  void giveUp();
  void reset();

private:
  enum class Phase { Locating, Feeding, Done, Failed };
  // The offset of the content info in held_: >= 0 found, -1 more octets
  // needed, -2 not there or malformed.
  std::int64_t locate() const;
  void give(const unsigned char* data, std::size_t n, MessageDigestCtxList& digests);

  Phase phase_ = Phase::Locating;
  std::vector<unsigned char> held_;
  std::int64_t at_ = -1;     // where locate() found the content info
  std::size_t scanned_ = 0;  // octets held at the last search that needed more
  SmimeArchiveHash::State state_;
};
