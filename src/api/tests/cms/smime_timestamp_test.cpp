// The archive digest over the encapsulated content info of a streamed
// message, checked against the octets that an independent parser (the
// openssl command line) locates in messages it wrote itself.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/src/validation/certpath.h"
#include "src/api/cms/smimearchivehash.h"
#include "src/misc/messagedigests.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

// Copies exactly len octets, so the report buffer needs no terminator. A context that has reported
// nothing, with a null buffer or a length of zero or less, gives an empty string.
std::string smimeReport(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Makes the expected values straight through EVP, so they do not depend on the digest list under
// test. The result is the 32 raw octets, not hex. Called with null and 0 it gives the digest of
// empty input, which later stands for "nothing was fed".
std::string sha256(const unsigned char* p, std::size_t n)
{
  unsigned char md[32];
  unsigned int len = 0;
  EVP_Digest(p, n, md, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(md), len);
}

// Runs the archive digest over `msg` cut into blocks of `blockSize` octets;
// the first block is long enough to hold the content info's header, as the
// message writer guarantees. Empty on failure.
std::string archiveDigest(const Bytes& msg, std::int32_t contentInfoStart, std::size_t blockSize)
{
  // The message is const but is read through MemFile views over a writable buffer, so the blocks
  // are cut from a private copy. It must outlive all of those views.
  Bytes copy = msg;
  // A negative start is clamped for the size arithmetic alone. The unclamped value still goes to
  // initArchiveHash, which has to refuse it.
  const std::size_t ci = static_cast<std::size_t>(contentInfoStart < 0 ? 0 : contentInfoStart);
  // 64 octets past the start cover the longest header: with four-octet lengths the SEQUENCE takes
  // 6, the identifier 11, the [0] 6, a constructed string 2 and the first segment header 6,
  // together 31. With a block size of 1 and a start of 50 the first block is 114 octets, or the
  // whole message if that is shorter.
  const std::size_t first = std::min(copy.size(), std::max(blockSize, ci + 64));
  MemFile head(copy.data(), static_cast<long>(first), 0);
  std::int32_t contentStart = 0, eocExpected = 0, segment = 0;
  if (!SmimeArchiveHash::initArchiveHash(head, contentInfoStart, contentStart, eocExpected, segment)) return "";

  MessageDigestCtxList digests;
  digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
  digests.init();
  // The state carries the parse across blocks. It starts from what the header gave: the
  // end-of-contents octets due and the octets still open in the first segment.
  SmimeArchiveHash::State state;
  state.eocExpected = eocExpected;
  state.segmentRemaining = segment;
  bool malformed = false;
  // The view starts at the content info itself, so what precedes it in the message never reaches
  // the digest. contentStart counts from the start of the message, hence the subtraction in the
  // call below. The initialisation has succeeded here, so the start is not negative and equals ci.
  MemFile view(copy.data() + ci, static_cast<long>(first - ci), 0);
  bool more = SmimeArchiveHash::updateArchiveHash(view, digests, state, contentStart - contentInfoStart, &malformed);
  // Later blocks carry no header, so their content offset is 0. The loop stops as soon as the
  // update returns false, which keeps the certificates and signer infos that follow out of the
  // digest.
  for (std::size_t off = first; more && off < copy.size(); off += blockSize) {
    const std::size_t n = std::min(blockSize, copy.size() - off);
    MemFile block(copy.data() + off, static_cast<long>(n), 0);
    more = SmimeArchiveHash::updateArchiveHash(block, digests, state, 0, &malformed);
  }
  // The update returns false both at the regular end and on broken input, and the flag tells them
  // apart. An empty string can never equal a 32-octet digest, so a malformed message fails the
  // comparison.
  if (malformed) return "";
  // The update still wanting more after the last block means that the stream ended before all due
  // end-of-contents octets were seen. The finish gets both counts so that it can make up the
  // difference.
  if (more) SmimeArchiveHash::finishArchiveHash(digests, state.eocExpected, state.eocSeen);
  digests.finish();
  std::string out;
  digests.getHash(LV_HASH_DHF_ALGO_SHA256, out);
  return out;
}

// A signer and messages written by the openssl command line.
class OpensslMessages {
public:
  // Makes a self-signed certificate and its key in the scratch directory. A constructor cannot use
  // the fatal assertions, so the outcome is kept in ok, which each test checks before it calls
  // make().
  OpensslMessages()
  {
    ok = suitetest::run(dir,
                        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout s.key "
                        "-subj /CN=archive-signer -days 30 -out s.crt");
  }

  // The message over `size` content octets and the offsets of its
  // encapsulated content info [start, end) as the openssl parser sees them.
  bool make(std::size_t size, bool streamed, Bytes& msg, std::int32_t& start, std::int32_t& end)
  {
    std::string content;
    // The nine octets of the pattern include values that look like BER: 00 as end-of-contents, 04
    // and 24 as string tags, 30 as a SEQUENCE and 80 as an indefinite length. A reader that
    // searched the content for tags, and did not count octets, would go wrong on them. The space
    // after \x80 also ends that escape, since a, b and c are hex digits. With a size of 1 the
    // content is a single zero octet.
    for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>("\0\x04\x24\x30\x80 abc"[i % 9]));
    suitetest::writeFile(dir.file("content.bin"), content);
    std::string out;
    // With -stream openssl writes indefinite lengths and a constructed string; without it the
    // lengths are definite. The -binary option keeps the content from being translated as text.
    if (!suitetest::run(dir,
                        std::string("openssl cms -sign -nodetach -binary -outform DER -in content.bin -signer s.crt "
                                    "-inkey s.key -out m.der") +
                            (streamed ? " -stream" : ""),
                        out))
      return false;
    msg = suitetest::readFile(dir.file("m.der"));
    if (!suitetest::run(dir, "openssl asn1parse -inform DER -in m.der", out)) return false;
    // The third item at depth 3 is the encapsulated content info; the item
    // that follows it at the same depth starts where it ends.
    std::istringstream lines(out);
    std::string line;
    std::vector<long> depth3;
    // A line of the listing starts with the item's offset, then a colon and its depth. The space
    // at the end of the search text keeps depths such as 30 from matching, and stol skips the
    // padding before the offset.
    while (std::getline(lines, line)) {
      const auto colon = line.find(":d=3 ");
      if (colon != std::string::npos) depth3.push_back(std::stol(line.substr(0, colon)));
    }
    // The items at depth 3 are the version, the digest algorithms, the content info and then the
    // certificates. The fourth is required because its offset serves as the end.
    if (depth3.size() < 4) return false;
    start = static_cast<std::int32_t>(depth3[2]);
    end = static_cast<std::int32_t>(depth3[3]);
    return true;
  }

  suitetest::ScratchDir dir;
  bool ok = false;
};

// The length argument works both ways: it goes in as the octets left in the enclosing object and
// comes out as the decoded length, or -1 for the indefinite form. The result is the number of
// length octets used, with 0 for a refusal.
TEST(SmimeArchiveHash, ReadsBerLengths)
{
  struct Case {
    const char* what;
    Bytes in;
    std::int32_t left;
    int result;
    std::int32_t len;
  };
  // For 81 80 with 3 octets left the reader uses 2 and yields 128. 84 7F FF FF FF is INT32_MAX,
  // while one more no longer fits the signed 32-bit result. After a refusal the length is either 0
  // or what went in: 82 01 00 needs 3 octets, so with 2 left it stays 2.
  const Case cases[] = {
      {"short form", {0x05}, 5, 1, 5},
      {"long form", {0x81, 0x80}, 3, 2, 128},
      {"indefinite", {0x80}, 3, 1, -1},
      {"largest signed 32-bit length", {0x84, 0x7F, 0xFF, 0xFF, 0xFF}, 6, 5, INT32_MAX},
      {"2^31 is refused", {0x84, 0x80, 0x00, 0x00, 0x00}, 6, 0, 0},
      {"more than four length octets", {0x85, 0, 0, 0, 0, 1}, 7, 0, 0},
      {"length octets beyond what is left", {0x82, 0x01, 0x00}, 2, 0, 2},
      {"stream shorter than announced", {0x82, 0x01}, 3, 0, 0},
      {"nothing left", {0x05}, 0, 0, 0},
      {"empty stream", {}, 3, 0, 3},
  };
  for (const Case& c : cases) {
    // The extra octet also gives the empty case a valid pointer. The stream is still opened with
    // the original size, so reading that octet would mean passing the end.
    Bytes copy = c.in;
    copy.push_back(0);  // never read: a reader must stop at its own bounds
    MemFile f(copy.data(), static_cast<long>(c.in.size()), 0);
    std::int32_t len = c.left;
    EXPECT_EQ(SmimeArchiveHash::readAsnObjLen(f, len), c.result) << c.what;
    EXPECT_EQ(len, c.len) << c.what;
  }
}

// One message is made for each case and then digested with several block sizes, so a difference
// can come only from where the input is cut.
TEST(SmimeArchiveHash, DigestsExactlyTheEncodedContentInfo)
{
  OpensslMessages m;
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* what;
    std::size_t size;
    bool streamed;
    std::vector<std::size_t> blocks;
  };
  // 40 content octets keep all lengths in the short form: the string is 28, the [0] 2A and the
  // SEQUENCE 37 in hex, 57 octets in all, so the end already lies in the first block. 70000 needs
  // a long form, 83 01 11 70, and spreads over many blocks. The small sizes for the streamed
  // message split segment headers and end-of-contents pairs between blocks.
  const Case cases[] = {
      {"definite lengths, small content", 40, false, {1, 7, 4096}},
      {"definite lengths, long form length", 70000, false, {5, 1000, 4096}},
      {"indefinite, constructed string of several segments", 20000, true, {1, 2, 3, 5, 7, 100, 4096, 65536}},
      {"indefinite, one content octet", 1, true, {1, 4096}},
  };
  for (const Case& c : cases) {
    Bytes msg;
    std::int32_t start = 0, end = 0;
    ASSERT_TRUE(m.make(c.size, c.streamed, msg, start, end)) << c.what;
    const std::string expected = sha256(msg.data() + start, static_cast<std::size_t>(end - start));
    for (std::size_t b : c.blocks) EXPECT_EQ(archiveDigest(msg, start, b), expected) << c.what << ", blocks of " << b;
  }
}

// Covers the branch of archiveDigest that ends in finishArchiveHash. The expected value is taken
// over the uncut message, so the supplied zeros have to be digested just like those that were
// read.
TEST(SmimeArchiveHash, EndOfContentsMissingAtTheEndAreSupplied)
{
  OpensslMessages m;
  ASSERT_TRUE(m.ok);
  Bytes msg;
  std::int32_t start = 0, end = 0;
  ASSERT_TRUE(m.make(3000, true, msg, start, end));
  const std::string expected = sha256(msg.data() + start, static_cast<std::size_t>(end - start));
  // The stream stops right after the last segment: its six end-of-contents
  // octets (string, [0], SEQUENCE) are supplied by the finish.
  Bytes cut(msg.begin(), msg.begin() + (end - 6));
  // At 4096 the whole cut message fits the first block and the loop never runs; at 64 the end is
  // reached after many updates.
  for (std::size_t b : {std::size_t(64), std::size_t(4096)}) EXPECT_EQ(archiveDigest(cut, start, b), expected) << b;
}

// The start offset alone must decide where digesting begins. A search for the id-data identifier
// would stop at the decoy.
TEST(SmimeArchiveHash, StartsOnlyWhereTheParserLocatedTheContentInfo)
{
  // Octets that look like an id-data content info come first; the header
  // the parser found follows them.
  const Bytes decoy = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  const Bytes real = {0x30, 0x13, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01,
                      0xA0, 0x06, 0x04, 0x04, 'd',  'a',  't',  'a',  0x31, 0x00};
  Bytes msg = decoy;
  msg.insert(msg.end(), real.begin(), real.end());
  const std::int32_t at = static_cast<std::int32_t>(decoy.size());
  // The real content info starts at offset 13 and is 21 octets long: 30 13 and then 11 octets of
  // identifier and 8 of content. The 31 00 behind it belongs to the next item, hence the 2 that
  // are taken off.
  EXPECT_EQ(archiveDigest(msg, at, 4096), sha256(real.data(), real.size() - 2));

  struct Case {
    const char* what;
    std::int32_t contentInfoStart;
  };
  // At 0 the decoy's identifier is followed by the 30 of the real header where a [0] is needed. At
  // offset 15 stands the 06 of the identifier, and 36 is the size of the message, one past its
  // last octet.
  const Case refused[] = {
      {"not located by the parser", -1},
      {"decoy without content", 0},
      {"not a SEQUENCE", at + 2},
      {"beyond the block", static_cast<std::int32_t>(msg.size())},
  };
  for (const Case& c : refused) {
    MemFile block(msg.data(), static_cast<long>(msg.size()), 0);
    std::int32_t contentStart = 0, eoc = 0, segment = 0;
    EXPECT_FALSE(SmimeArchiveHash::initArchiveHash(block, c.contentInfoStart, contentStart, eoc, segment)) << c.what;
  }
}

// The signer infos may hold an archive time-stamp where the identifier of
// one of its forms occurs; other attribute types, and an identifier cut by
// the end, do not count.
TEST(SmimeArchiveHash, FindsArchiveTimeStampTypesInSignerInfos)
{
  // In the 1.2.840.113549.1.9.16.2 family the last octet alone decides: 1B (27) and 30 (48) count,
  // 0E (14) and 17 (23) do not. The search must therefore go on after a near match, as in the case
  // with two identifiers. In the V3 form 8D 45 encodes 1733, as 13 * 128 + 69. The cut identifier
  // announces 11 octets but has 10.
  struct Case {
    const char* what;
    Bytes der;
    bool archive;
  } cases[] = {
      {"archive time-stamp (2.27)",
       {0x31, 0x0F, 0x30, 0x0D, 0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x1B}, true},
      {"archive time-stamp V2 (2.48)",
       {0x30, 0x0D, 0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x30, 0x31, 0x00}, true},
      {"archive time-stamp V3 (0.4.0.1733.2.4)", {0x30, 0x08, 0x06, 0x06, 0x04, 0x00, 0x8D, 0x45, 0x02, 0x04}, true},
      {"after a signature time-stamp (2.14)",
       {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E,
        0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x30}, true},
      {"signature time-stamp (2.14) alone",
       {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E}, false},
      {"certificate values (2.23)",
       {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x17}, false},
      {"identifier cut by the end", {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.archive, SmimeArchiveHash::mayHoldArchiveTimeStamp(c.der.data(), c.der.size())) << c.what;
  // No signer infos at all: with a null pointer and size 0 the answer is false and nothing may be
  // read.
  EXPECT_FALSE(SmimeArchiveHash::mayHoldArchiveTimeStamp(nullptr, 0));
}

// All cases share a good start, an indefinite SEQUENCE with the id-data identifier, so a refusal
// must come from the octets after the identifier.
TEST(SmimeArchiveHash, RefusesMalformedHeaders)
{
  const Bytes oid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  struct Case {
    const char* what;
    Bytes afterOid;
  };
  const Case cases[] = {
      {"definite [0] with a constructed string", {0xA0, 0x05, 0x24, 0x03, 0x04, 0x01, 'x'}},
      {"definite [0] followed by a primitive with other tag", {0xA0, 0x03, 0x0C, 0x01, 'x'}},
      {"primitive string of indefinite length", {0xA0, 0x80, 0x04, 0x80}},
      {"constructed string of definite length", {0xA0, 0x80, 0x24, 0x03, 0x04, 0x01, 'x'}},
      {"no content", {0x31, 0x00}},
      {"segment length cut off", {0xA0, 0x80, 0x04, 0x82, 0x01}},
      {"length above 2^31 - 1", {0xA0, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x00}},
  };
  for (const Case& c : cases) {
    // The indefinite outer length lets each tail be appended without working out a matching
    // SEQUENCE length.
    Bytes msg = {0x30, 0x80};
    msg.insert(msg.end(), oid.begin(), oid.end());
    msg.insert(msg.end(), c.afterOid.begin(), c.afterOid.end());
    MemFile block(msg.data(), static_cast<long>(msg.size()), 0);
    std::int32_t contentStart = 0, eoc = 0, segment = 0;
    EXPECT_FALSE(SmimeArchiveHash::initArchiveHash(block, 0, contentStart, eoc, segment)) << c.what;
  }
}

TEST(SmimeArchiveHash, ReportsMalformedSegmentsWithoutFeedingThem)
{
  // Content info header of indefinite form (6 end-of-contents octets due),
  // one segment "ab", then what follows it.
  const Bytes head = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01,
                      0xA0, 0x80, 0x24, 0x80, 0x04, 0x02, 'a',  'b'};
  struct Case {
    const char* what;
    Bytes tail;
    bool malformed;
  };
  // Six zeros are due, a pair each for the string, the [0] and the SEQUENCE. In the first case the
  // 31 after them is the next item, which is no error. The same 31 before any zero is malformed,
  // and so is a single zero followed by a new segment, since end-of-contents octets come in pairs.
  const Case cases[] = {
      {"all end-of-contents octets", {0, 0, 0, 0, 0, 0, 0x31}, false},
      {"another segment, then the end", {0x04, 0x01, 'c', 0, 0, 0, 0, 0, 0}, false},
      {"a foreign tag amid the content", {0x31, 0x00}, true},
      {"an odd count of end-of-contents octets", {0, 0x04, 0x01, 'c'}, true},
      {"primitive segment of indefinite length", {0x04, 0x80}, true},
      {"segment header with five length octets", {0x04, 0x85, 1, 1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    Bytes msg = head;
    msg.insert(msg.end(), c.tail.begin(), c.tail.end());
    MemFile block(msg.data(), static_cast<long>(msg.size()), 0);
    std::int32_t contentStart = 0, eoc = 0, segment = 0;
    // The headers themselves are good, so the initialisation must succeed. The faults lie behind
    // the first segment, where the update has to find them.
    ASSERT_TRUE(SmimeArchiveHash::initArchiveHash(block, 0, contentStart, eoc, segment)) << c.what;
    EXPECT_EQ(eoc, 6) << c.what;
    MessageDigestCtxList digests;
    digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    digests.init();
    SmimeArchiveHash::State state;
    state.eocExpected = eoc;
    state.segmentRemaining = segment;
    bool malformed = false;
    // The return value is false in all cases, for a complete content info as well as for a broken
    // one, so the flag is what the next check relies on. The content info starts at 0 here, so
    // contentStart can be passed without rebasing.
    EXPECT_FALSE(SmimeArchiveHash::updateArchiveHash(block, digests, state, contentStart, &malformed)) << c.what;
    EXPECT_EQ(malformed, c.malformed) << c.what;
    if (!c.malformed) {
      // The count shows where feeding stopped. The head has 21 octets: with the first tail of 7
      // the count is 27, as the 31 is left out, and with the second tail of 9 it is 30.
      EXPECT_EQ(digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256)->getByteCount(),
                static_cast<std::uint64_t>(msg.size() - (c.tail.back() == 0x31 ? 1 : 0)))
          << c.what;
    }
  }
}

// The path section names the evidence of the end-entity certificate a CRL
// and that of the authorities an ARL; each status maps to one entry class.
// Feeds `msg` to an opening's content-info digest in blocks of `blockSize`
// octets; the digests become ready once `readyAt` octets have passed (then
// what was held is flushed, as the pipe does when the content starts). The
// SHA-256 of what was fed, and whether the content info was complete.
std::string openingDigest(const Bytes& msg, std::size_t blockSize, std::size_t readyAt, bool& complete)
{
  MessageDigestCtxList digests;
  digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
  digests.init();
  SmimeContentInfoDigest feed;
  bool ready = false;
  for (std::size_t off = 0; off < msg.size(); off += blockSize) {
    const std::size_t n = std::min(blockSize, msg.size() - off);
    // Without digests the feed holds on to what it may need later; with them it can pass the
    // octets on.
    feed.take(msg.data() + off, n, ready ? &digests : nullptr);
    // The check comes after the block was taken, so the first block is held even with readyAt 0.
    // With a block as large as the message, everything is held and then flushed at once.
    if (!ready && off + n >= readyAt) {
      ready = true;
      // A call without input flushes what is held. It is needed because the digests may become
      // ready on the last block, after which no other call would follow.
      feed.take(nullptr, 0, &digests);
    }
  }
  complete = feed.complete();
  digests.finish();
  std::string out;
  digests.getHash(LV_HASH_DHF_ALGO_SHA256, out);
  return out;
}

// An opening digests the encapsulated content info exactly as encoded (the
// octets openssl's parser locates), however the input is cut and however
// late the digests become ready.
TEST(SmimeContentInfoDigest, DigestsTheEncodedContentInfoOfAnOpenedMessage)
{
  OpensslMessages m;
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* what;
    std::size_t size;
    bool streamed;
  };
  const Case cases[] = {
      {"definite lengths, small content", 40, false},
      {"definite lengths, long form length", 70000, false},
      {"indefinite, constructed string of several segments", 20000, true},
      {"indefinite, one content octet", 1, true},
  };
  for (const Case& c : cases) {
    Bytes msg;
    std::int32_t start = 0, end = 0;
    ASSERT_TRUE(m.make(c.size, c.streamed, msg, start, end)) << c.what;
    const std::string expected = sha256(msg.data() + start, static_cast<std::size_t>(end - start));
    for (std::size_t block : {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(100), std::size_t(4096),
                              msg.size()}) {
      // The three points put the change from holding to feeding near the start, just inside the
      // content info and in the middle of the message. At 20 octets into the content info, the
      // 40-octet message is 3 octets into its content, while the 70000-octet one is still inside
      // the length of its [0].
      for (std::size_t readyAt : {std::size_t(0), static_cast<std::size_t>(start) + 20, msg.size() / 2}) {
        bool complete = false;
        EXPECT_EQ(openingDigest(msg, block, readyAt, complete), expected)
            << c.what << ", blocks of " << block << ", ready at " << readyAt;
        EXPECT_TRUE(complete) << c.what << ", blocks of " << block << ", ready at " << readyAt;
      }
    }
  }
}

// Nothing is fed for a content info without content (a detached signature,
// whose archive digest covers the external data), for input that is no
// SignedData, for a content info cut before its first segment, or once more
// octets than the limit were held before the digests were ready.
TEST(SmimeContentInfoDigest, FeedsNothingWithoutContentOrStructure)
{
  OpensslMessages m;
  ASSERT_TRUE(m.ok);
  // No -nodetach is given here, so the content info in the message has an identifier but no
  // content.
  ASSERT_TRUE(suitetest::run(m.dir, "printf 'external data' > d.txt && openssl cms -sign -binary -outform DER -in d.txt "
                                    "-signer s.crt -inkey s.key -out detached.der"));
  const Bytes detached = suitetest::readFile(m.dir.file("detached.der"));
  Bytes msg;
  std::int32_t start = 0, end = 0;
  ASSERT_TRUE(m.make(3000, true, msg, start, end));
  Bytes notSigned = msg;
  // Turns the outermost tag from SEQUENCE into SET and leaves the rest as it was, so the refusal
  // must come from the outer structure.
  notSigned[0] = 0x31;
  // 15 octets are the indefinite SEQUENCE header (2), the identifier (11) and the [0] header (2),
  // so the input ends right before the string.
  const Bytes cut(msg.begin(), msg.begin() + start + 15);

  const std::string nothing = sha256(nullptr, 0);
  struct Case {
    const char* what;
    const Bytes* in;
  };
  const Case cases[] = {
      {"detached", &detached}, {"not a SEQUENCE", &notSigned}, {"cut", &cut}, {"empty", nullptr}};
  const Bytes empty;
  for (const Case& c : cases) {
    const Bytes& in = c.in != nullptr ? *c.in : empty;
    for (std::size_t block : {std::size_t(1), std::size_t(4096)}) {
      // Starts as true, so the check below fails unless openingDigest really stored a false.
      bool complete = true;
      EXPECT_EQ(openingDigest(in, block, 0, complete), nothing) << c.what << ", blocks of " << block;
      EXPECT_FALSE(complete) << c.what;
    }
  }

  // Octets held past the limit while the digests are not ready.
  MessageDigestCtxList digests;
  digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
  digests.init();
  SmimeContentInfoDigest feed;
  // Together with the message this makes one octet more than the limit. The subtraction is
  // unsigned, so the message must stay smaller than the limit. The message alone holds a complete
  // content info, yet passing the limit must still discard it.
  const Bytes filler(SmimeContentInfoDigest::kHoldLimit - msg.size() + 1, 0x04);
  feed.take(msg.data(), msg.size(), nullptr);
  feed.take(filler.data(), filler.size(), nullptr);
  // The digests come too late: the flush must feed nothing, which the digest of empty input below
  // confirms.
  feed.take(nullptr, 0, &digests);
  EXPECT_FALSE(feed.complete());
  digests.finish();
  std::string got;
  digests.getHash(LV_HASH_DHF_ALGO_SHA256, got);
  EXPECT_EQ(got, nothing);

  // Reset starts over.
  feed.reset();
  // The first list is already finished, so the second run gets a new one. The feed object is the
  // same, which shows that the reset clears the overrun as well.
  MessageDigestCtxList again;
  again.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
  again.init();
  feed.take(msg.data(), msg.size(), &again);
  EXPECT_TRUE(feed.complete());
  again.finish();
  again.getHash(LV_HASH_DHF_ALGO_SHA256, got);
  EXPECT_EQ(got, sha256(msg.data() + start, static_cast<std::size_t>(end - start)));
}

TEST(SmimeCrtPathReport, OneEntryPerCertificateByStatus)
{
  OpensslMessages m;
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(suitetest::run(m.dir, "openssl x509 -in s.crt -outform DER -out s.der"));
  const Bytes der = suitetest::readFile(m.dir.file("s.der"));
  SignedCertificate cert;
  ASSERT_GT(cert.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);

  struct Case {
    std::uint32_t status;
    int sub;
    const char* endEntity;  // expected entry for the first certificate ("" none)
    const char* authority;  // for a later one
  };
  // The status picks the outcome and the sub-status refines it for 0 and 1. Revoked is tested with
  // sub-status 4 and still gives just the revocation entry. The pairs 0/3 and 1/0 are expected to
  // give no warning or error.
  const Case cases[] = {
      {0, 0, "<W>Status certyfikatu niezdefiniowany</W>", "<W>Status certyfikatu niezdefiniowany</W>"},
      {0, 5, "<E>Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu</E>",
       "<E>Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu</E>"},
      {0, 3, "", ""},
      {1, 0, "", ""},
      {1, 1, "<I>Certyfikat poprawnie zweryfikowany</I>", "<I>Certyfikat poprawnie zweryfikowany</I>"},
      {1, 2, "<W>Brak listy CRL lub odpowiedzi OCSP niezbędnej do weryfikacji certyfikatu</W>",
       "<W>Brak listy ARL lub odpowiedzi OCSP niezbędnej do weryfikacji certyfikatu</W>"},
      {1, 3, "<W>Lista CRL lub odpowiedź OCSP przeterminowana</W>",
       "<W>Lista ARL lub odpowiedź OCSP przeterminowana</W>"},
      {1, 4, "<W>Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu</W>",
       "<W>Lista ARL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu</W>"},
      {1, 6, "<W>Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana</W>",
       "<W>Lista ARL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana</W>"},
      {2, 4, "<E>Certyfikat unieważniony</E>", "<E>Certyfikat unieważniony</E>"},
      {3, 0, "<E>Certyfikat przeterminowany</E>", "<E>Certyfikat przeterminowany</E>"},
      {4, 0, "<E>Certyfikat przed okresem ważności</E>", "<E>Certyfikat przed okresem ważności</E>"},
      {5, 0, "<E>Certyfikat zawieszony</E>", "<E>Certyfikat zawieszony</E>"},
  };
  // Makes a new item for each call, because items are handed to the path and not deleted here.
  const auto itemOf = [&cert](std::uint32_t status, int sub) {
    auto* item = new CertificateItem(cert);
    item->certStatus = status;
    item->revocationCheck = sub;
    return item;
  };
  for (const Case& c : cases) {
    // At position 1 a 1/0 item goes first. It adds no warning or error of its own, so what is
    // found must come from the second item, whose texts say ARL where the first position's say
    // CRL.
    for (int position : {0, 1}) {
      // A new context for each run keeps entries of earlier cases out of the report that is
      // searched.
      MRVctx ctx;
      CertificatePath path;
      if (position == 1) path.add(itemOf(1, 0));
      path.add(itemOf(c.status, c.sub));
      SMIMEctx::reportCrtPath(&ctx, path);
      const std::string report = smimeReport(ctx);
      const std::string expected = position == 0 ? c.endEntity : c.authority;
      SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.sub) + " at " + std::to_string(position));
      EXPECT_NE(report.find("<WeryfikacjaSciezkiCertyfikacji><Certyfikat>"), std::string::npos) << report;
      EXPECT_NE(report.find("</WeryfikacjaSciezkiCertyfikacji>"), std::string::npos) << report;
      if (!expected.empty()) {
        EXPECT_NE(report.find(expected), std::string::npos) << report;
      } else {
        // Silence means no warning and no error; an information entry would not fail these checks.
        EXPECT_EQ(report.find("<W>"), std::string::npos) << report;
        EXPECT_EQ(report.find("<E>"), std::string::npos) << report;
      }
    }
  }
}

TEST(SmimeCrtPathReport, PathOutcomeAndImpossibleStates)
{
  struct Case {
    std::uint32_t status;
    int sub;
    int policy;
    const char* expected;  // null: an internal error
  };
  // The policy result is reported even though a 1/0 certificate adds no entry itself. Sub-status 5
  // is valid with status 0 in the test above but impossible with status 1, and 7, status 6 and
  // policy 3 must throw as well.
  const Case cases[] = {
      {1, 0, 1, "<E>Ścieżka nie spełnia wymagań polityk użytkownika</E>"},
      {1, 0, 2, "<E>Błąd weryfikacji ścieżki X509</E>"},
      {1, 0, 3, nullptr},
      {1, 5, 0, nullptr},
      {1, 7, 0, nullptr},
      {6, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    MRVctx ctx;
    CertificatePath path;
    // The item holds no certificate data, so the outcome rests on the status fields and the policy
    // alone.
    auto* item = new CertificateItem();
    item->certStatus = c.status;
    item->revocationCheck = c.sub;
    path.add(item);
    path.policyStatus = c.policy;
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.sub) + " policy " + std::to_string(c.policy));
    if (c.expected == nullptr) {
      EXPECT_THROW(SMIMEctx::reportCrtPath(&ctx, path), ZirizException);
    } else {
      SMIMEctx::reportCrtPath(&ctx, path);
      EXPECT_NE(smimeReport(ctx).find(c.expected), std::string::npos) << smimeReport(ctx);
    }
  }
}

}  // namespace
