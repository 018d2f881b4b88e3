#include "src/api/cms/smimearchivehash.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "GenericFile.h"
#include "MemFile.h"
#include "src/api/cms/smimectx.h"
#include "src/misc/messagedigests.h"

namespace {

constexpr char kLabel[] = "eContentInfo";

bool isOctetStringTag(unsigned char tag) { return (tag & 0x1F) == 0x04; }

// The block's bytes and length; blocks beyond 2^31 - 1 octets are refused
// because every position of the state is a 32-bit signed number.
bool blockView(MemFile& block, const unsigned char*& data, std::int32_t& length)
{
  const std::int64_t n = block.length();
  if (n < 0 || n > std::numeric_limits<std::int32_t>::max()) return false;
  length = static_cast<std::int32_t>(n);
  data = length > 0 ? block[0] : nullptr;
  return length == 0 || data != nullptr;
}

// One length at `pos` of `block`, limited to the octets left; advances `pos`.
bool lengthAt(MemFile& block, std::int32_t blockLength, std::int32_t& pos, std::int32_t& len)
{
  if (pos >= blockLength || block.set_pos(pos) != 0) return false;
  len = blockLength - pos;
  const int n = SmimeArchiveHash::readAsnObjLen(block, len);
  if (n <= 0) return false;
  pos += n;
  return true;
}

// The header of one content segment at `p` (`avail` octets readable):
// 1 with its length and header length (a constructed segment gives -1 for
// the indefinite form, -2 for a definite one, whose inner segments follow),
// 0 when the header runs past `avail`, -1 when it is malformed.
int segmentHeader(const unsigned char* p, std::int32_t avail, std::int32_t& len, std::int32_t& headerLength)
{
  if (avail < 1) return 0;
  const unsigned char tag = p[0];
  if (tag != 0x04 && tag != 0x24) return -1;
  if (avail < 2) return 0;
  const int n = p[1] < 0x80 ? 0 : (p[1] & 0x7F);
  if (n > 4) return -1;
  if (avail < 2 + n) return 0;
  MemFile view(const_cast<unsigned char*>(p + 1), static_cast<long>(1 + n), 0);
  len = 2 + n;  // one octet more than the length's, so that it fits
  const int r = SmimeArchiveHash::readAsnObjLen(view, len);
  if (r <= 0) return -1;
  if (tag == 0x04 && len < 0) return -1;
  if (tag == 0x24 && len >= 0) len = -2;
  headerLength = 1 + r;
  return 1;
}

void feed(MessageDigestCtxList& digests, const unsigned char* data, std::int32_t n)
{
  if (n > 0) digests.step(data, static_cast<unsigned long>(n), kLabel);
}

}  // namespace

int SmimeArchiveHash::readAsnObjLen(GenericFile& file, std::int32_t& len)
{
  if (len <= 0) return 0;
  unsigned char first = 0;
  std::uint64_t got = 0;
  if (file.read(1, &first, &got) != 0) return -1;
  if (got == 0) return 0;
  if (first < 0x80) {
    len = first;
    return 1;
  }
  const int n = first & 0x7F;
  if (n >= len) return 0;
  len = 0;
  if (n > 4) return 0;
  if (n == 0) {
    len = -1;
    return 1;
  }
  unsigned char octets[4];
  if (file.read(static_cast<std::uint64_t>(n), octets, &got) != 0) return -1;
  if (got != static_cast<std::uint64_t>(n)) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | octets[i];
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  len = static_cast<std::int32_t>(value);
  return n + 1;
}

bool SmimeArchiveHash::initArchiveHash(MemFile& block, std::int32_t contentInfoStart, std::int32_t& contentStart,
                                       std::int32_t& eocExpected, std::int32_t& segmentLength)
{
  const unsigned char* data = nullptr;
  std::int32_t length = 0;
  if (!blockView(block, data, length)) return false;
  if (contentInfoStart < 0 || contentInfoStart >= length || data[contentInfoStart] != 0x30) return false;

  std::int32_t pos = contentInfoStart + 1;
  std::int32_t len = 0;
  std::int32_t eoc = 0;
  if (!lengthAt(block, length, pos, len)) return false;
  if (len < 0) eoc += 2;

  // eContentType: any object identifier, whole within the block.
  if (pos >= length || data[pos] != 0x06) return false;
  ++pos;
  if (!lengthAt(block, length, pos, len) || len <= 0 || len > length - pos) return false;
  pos += len;

  if (pos >= length || data[pos] != 0xA0) return false;
  ++pos;
  if (!lengthAt(block, length, pos, len)) return false;
  std::int32_t segment = 0;
  if (pos >= length) return false;
  if (len < 0) {
    eoc += 2;
    const unsigned char tag = data[pos];
    if (!isOctetStringTag(tag)) return false;
    ++pos;
    if (!lengthAt(block, length, pos, len)) return false;
    if (tag == 0x24) {
      if (len >= 0) return false;
      eoc += 2;
      if (pos >= length) return false;
      if (data[pos] == 0x00) {
        // Empty content: the string ends at once.
        len = 0;
      } else {
        if (data[pos] != 0x04) return false;
        ++pos;
        if (!lengthAt(block, length, pos, len) || len < 0) return false;
      }
    } else if (tag != 0x04 || len < 0) {
      return false;
    }
    segment = len;
  } else {
    if (data[pos] != 0x04) return false;
    ++pos;
    if (!lengthAt(block, length, pos, len) || len < 0) return false;
    segment = len;
  }
  contentStart = pos;
  segmentLength = segment;
  eocExpected += eoc;
  return true;
}

bool SmimeArchiveHash::updateArchiveHash(MemFile& block, MessageDigestCtxList& digests, State& state,
                                         std::int32_t start, bool* malformed)
{
  if (malformed) *malformed = false;
  const auto fail = [malformed]() {
    if (malformed) *malformed = true;
    return false;
  };
  const unsigned char* data = nullptr;
  std::int32_t length = 0;
  if (!blockView(block, data, length) || start < 0 || start > length || state.segmentRemaining < 0 ||
      state.pendingLength < 0 || state.pendingLength > static_cast<std::int32_t>(sizeof state.pending))
    return fail();

  std::int32_t pos = 0;
  if (state.pendingLength > 0) {
    // Completes the segment header that the previous block cut.
    if (start != 0 || state.segmentRemaining != 0) return fail();
    unsigned char header[sizeof state.pending * 2];
    std::int32_t have = state.pendingLength;
    std::memcpy(header, state.pending, static_cast<std::size_t>(have));
    const std::int32_t take = std::min<std::int32_t>(length, static_cast<std::int32_t>(sizeof state.pending));
    if (take > 0) std::memcpy(header + have, data, static_cast<std::size_t>(take));
    have += take;
    std::int32_t len = 0;
    std::int32_t headerLength = 0;
    const int r = segmentHeader(header, have, len, headerLength);
    if (r < 0) return fail();
    if (r == 0) {
      // Still cut: the block is shorter than the rest of the header.
      if (have > static_cast<std::int32_t>(sizeof state.pending)) return fail();
      std::memcpy(state.pending, header, static_cast<std::size_t>(have));
      state.pendingLength = have;
      feed(digests, data, length);
      return true;
    }
    const std::int32_t used = headerLength - state.pendingLength;
    state.pendingLength = 0;
    if (len < 0) {
      if (len == -1) state.eocExpected += 2;
      pos = used;
    } else if (static_cast<std::int64_t>(used) + len > length) {
      state.segmentRemaining = len - (length - used);
      feed(digests, data, length);
      return true;
    } else {
      pos = used + len;
    }
  } else {
    if (static_cast<std::int64_t>(start) + state.segmentRemaining >= length) {
      feed(digests, data, length);
      state.segmentRemaining -= length - start;
      return true;
    }
    pos = start + state.segmentRemaining;
  }

  state.segmentRemaining = 0;
  while (pos < length) {
    const unsigned char tag = data[pos];
    if (state.eocSeen > 0 && tag != 0x00) {
      // The end-of-contents octets met so far closed inner constructed
      // segments; they are no longer expected.
      if (state.eocSeen % 2 != 0 || state.eocSeen >= state.eocExpected) return fail();
      state.eocExpected -= state.eocSeen;
      state.eocSeen = 0;
    }
    if (isOctetStringTag(tag)) {
      std::int32_t len = 0;
      std::int32_t headerLength = 0;
      const int r = segmentHeader(data + pos, length - pos, len, headerLength);
      if (r < 0) return fail();
      if (r == 0) {
        // The header runs into the next block: keep its first octets.
        state.pendingLength = length - pos;
        std::memcpy(state.pending, data + pos, static_cast<std::size_t>(state.pendingLength));
        feed(digests, data, length);
        return true;
      }
      pos += headerLength;
      if (len < 0) {
        if (len == -1) state.eocExpected += 2;
        continue;
      }
      if (len <= length - pos) {
        pos += len;
        continue;
      }
      state.segmentRemaining = len - (length - pos);
      feed(digests, data, length);
      return true;
    }
    if (state.eocExpected <= 0) {
      feed(digests, data, pos);
      return false;
    }
    if (tag != 0x00) return fail();
    ++state.eocSeen;
    ++pos;
    if (state.eocSeen == state.eocExpected) {
      feed(digests, data, pos);
      return false;
    }
  }
  // The block ended between segments (or amid end-of-contents octets, whose
  // count carries over to the next block).
  feed(digests, data, length);
  return true;
}

void SmimeArchiveHash::finishArchiveHash(MessageDigestCtxList& digests, std::int32_t eocExpected,
                                         std::int32_t eocSeen)
{
  static const unsigned char zero = 0;
  for (std::int32_t i = eocSeen; i < eocExpected; ++i) digests.step(&zero, 1, kLabel);
}

bool SMIMEctx::initArchiveHash(MemFile& block, std::int32_t contentInfoStart, std::int32_t& contentStart,
                               std::int32_t& eocExpected, std::int32_t& segmentLength)
{
  return SmimeArchiveHash::initArchiveHash(block, contentInfoStart, contentStart, eocExpected, segmentLength);
}

bool SMIMEctx::updateArchiveHash(MemFile& block, SmimeArchiveHash::State& state, std::int32_t start,
                                 bool* malformed)
{
  return SmimeArchiveHash::updateArchiveHash(block, innerPipe.msgCtx.detachedDigests, state, start, malformed);
}

bool SmimeArchiveHash::mayHoldArchiveTimeStamp(const unsigned char* der, std::size_t n)
{
  // The contents of id-aa-ets-archiveTimestamp (1.2.840.113549.1.9.16.2.27)
  // and of its V2 (.48), and of the V3 form (0.4.0.1733.2.4).
  static const unsigned char kPrefix[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02};
  static const unsigned char kV3[] = {0x04, 0x00, 0x8D, 0x45, 0x02, 0x04};
  if (der == nullptr)
    return false;
  const unsigned char* end = der + n;
  for (const unsigned char* p = der; (p = std::search(p, end, kPrefix, kPrefix + sizeof kPrefix)) != end; ++p) {
    const unsigned char* last = p + sizeof kPrefix;
    if (last < end && (*last == 0x1B || *last == 0x30))
      return true;
  }
  return std::search(der, end, kV3, kV3 + sizeof kV3) != end;
}

void SMIMEctx::finishArchiveHash(const SmimeArchiveHash::State& state)
{
  SmimeArchiveHash::finishArchiveHash(innerPipe.msgCtx.detachedDigests, state.eocExpected, state.eocSeen);
}

namespace {

// One BER header at `at` of `b` (`n` octets): 1 with its tag, header length
// and length (-1 for the indefinite form), 0 when it runs past `n`, -1 when
// it is malformed. No element on the way to the content info has a tag of
// more than one octet.
int headerAt(const unsigned char* b, std::size_t n, std::size_t at, unsigned char& tag, std::size_t& headerLength,
             std::int64_t& len)
{
  if (at >= n) return 0;
  tag = b[at];
  if ((tag & 0x1F) == 0x1F || tag == 0x00) return -1;
  if (n - at < 2) return 0;
  const unsigned char first = b[at + 1];
  if (first < 0x80) {
    headerLength = 2;
    len = first;
    return 1;
  }
  const std::size_t k = first & 0x7F;
  if (k == 0) {
    if (!(tag & 0x20)) return -1;
    headerLength = 2;
    len = -1;
    return 1;
  }
  if (k > 4) return -1;
  if (n - at < 2 + k) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < k; ++i) value = (value << 8) | b[at + 2 + i];
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  headerLength = 2 + k;
  len = static_cast<std::int64_t>(value);
  return 1;
}

// The end of the element at `at` (which may lie past `n` for a definite
// length): 1 with `end`, 0 when more octets are needed, -1 when malformed.
int elementEnd(const unsigned char* b, std::size_t n, std::size_t at, int depth, std::size_t& end)
{
  if (depth > 64) return -1;
  unsigned char tag = 0;
  std::size_t headerLength = 0;
  std::int64_t len = 0;
  const int r = headerAt(b, n, at, tag, headerLength, len);
  if (r <= 0) return r;
  if (len >= 0) {
    end = at + headerLength + static_cast<std::size_t>(len);
    return 1;
  }
  // Every inner element moves `p` on by two octets at least.
  for (std::size_t p = at + headerLength;;) {
    if (n - p < 2) return 0;
    if (b[p] == 0x00 && b[p + 1] == 0x00) {
      end = p + 2;
      return 1;
    }
    std::size_t inner = 0;
    const int e = elementEnd(b, n, p, depth + 1, inner);
    if (e <= 0) return e;
    if (inner > n) return 0;
    p = inner;
  }
}

}  // namespace

std::int64_t SmimeContentInfoDigest::locate() const
{
  // ContentInfo { contentType, [0] SignedData { version, digestAlgorithms,
  // encapContentInfo, ... } }
  const unsigned char* b = held_.data();
  const std::size_t n = held_.size();
  struct Step {
    unsigned char tag;
    bool skip;  // over the whole element, else into it
  };
  static const Step path[] = {{0x30, false}, {0x06, true}, {0xA0, false},
                              {0x30, false}, {0x02, true}, {0x31, true}};
  std::size_t pos = 0;
  for (const Step& s : path) {
    unsigned char tag = 0;
    std::size_t headerLength = 0;
    std::int64_t len = 0;
    const int r = headerAt(b, n, pos, tag, headerLength, len);
    if (r == 0) return -1;
    if (r < 0 || tag != s.tag) return -2;
    if (!s.skip) {
      pos += headerLength;
      continue;
    }
    std::size_t end = 0;
    const int e = elementEnd(b, n, pos, 0, end);
    if (e == 0) return -1;
    if (e < 0) return -2;
    pos = end;
  }
  if (pos >= n) return -1;
  return b[pos] == 0x30 ? static_cast<std::int64_t>(pos) : -2;
}

void SmimeContentInfoDigest::take(const unsigned char* data, std::size_t n, MessageDigestCtxList* digests)
{
  if (phase_ == Phase::Done || phase_ == Phase::Failed) return;
  if (phase_ == Phase::Feeding) {
    if (digests == nullptr)
      giveUp();
    else
      give(data, n, *digests);
    return;
  }
  if (n > kHoldLimit - held_.size()) return giveUp();
  if (n > 0) held_.insert(held_.end(), data, data + n);
  // Located and checked as the octets come, so that a detached signature is
  // let go at once; fed only once the digests are ready. Before then the
  // search starts again only when what is held has doubled (or grown by
  // 64 KiB), so that input cut into tiny pieces costs no quadratic time.
  if (at_ < 0) {
    const std::size_t size = held_.size();
    if (digests == nullptr && scanned_ > 0 && size < 2 * scanned_ && size - scanned_ < (64u << 10)) return;
    at_ = locate();
    if (at_ == -1) {
      scanned_ = size;
      return;
    }
    if (at_ < 0) return giveUp();
  }
  const std::size_t at = static_cast<std::size_t>(at_);
  const std::size_t held = held_.size();
  // Its header, its type and the headers up to the first content segment
  // (three of six octets at most) must be held before they are read.
  unsigned char tag = 0;
  std::size_t headerLength = 0, oidHeader = 0;
  std::int64_t len = 0, oidLen = 0;
  int r = headerAt(held_.data(), held, at, tag, headerLength, len);
  if (r == 0) return;
  if (r < 0) return giveUp();
  const std::size_t oidAt = at + headerLength;
  r = headerAt(held_.data(), held, oidAt, tag, oidHeader, oidLen);
  if (r == 0) return;
  if (r < 0 || tag != 0x06 || oidLen < 0) return giveUp();
  const std::size_t oidEnd = oidAt + oidHeader + static_cast<std::size_t>(oidLen);
  // A definite content info that ends with its type carries no content.
  if (len >= 0 && oidEnd >= at + headerLength + static_cast<std::size_t>(len)) return giveUp();
  if (held < oidEnd + 18 || digests == nullptr) return;

  MemFile block(held_.data(), static_cast<long>(held), 0);
  std::int32_t contentStart = 0, eocExpected = 0, segment = 0;
  if (!SmimeArchiveHash::initArchiveHash(block, static_cast<std::int32_t>(at), contentStart, eocExpected, segment))
    return giveUp();
  state_ = SmimeArchiveHash::State();
  state_.eocExpected = eocExpected;
  state_.segmentRemaining = segment;
  MemFile view(held_.data() + at, static_cast<long>(held - at), 0);
  bool malformed = false;
  const bool more = SmimeArchiveHash::updateArchiveHash(view, *digests, state_,
                                                         contentStart - static_cast<std::int32_t>(at), &malformed);
  std::vector<unsigned char>().swap(held_);
  phase_ = more ? Phase::Feeding : malformed ? Phase::Failed : Phase::Done;
}

void SmimeContentInfoDigest::giveUp()
{
  reset();
  phase_ = Phase::Failed;
}

void SmimeContentInfoDigest::give(const unsigned char* data, std::size_t n, MessageDigestCtxList& digests)
{
  if (n == 0) return;
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    phase_ = Phase::Failed;
    return;
  }
  MemFile block(const_cast<unsigned char*>(data), static_cast<long>(n), 0);
  bool malformed = false;
  const bool more = SmimeArchiveHash::updateArchiveHash(block, digests, state_, 0, &malformed);
  if (!more) phase_ = malformed ? Phase::Failed : Phase::Done;
}

void SmimeContentInfoDigest::reset()
{
  phase_ = Phase::Locating;
  at_ = -1;
  scanned_ = 0;
  std::vector<unsigned char>().swap(held_);
  state_ = SmimeArchiveHash::State();
}
