// BER-TLV and COMPACT-TLV codecs: tags, lengths, objects, searches, constructed
// strings, integers and bit strings, hostile input, and a cross-check against
// libcrypto's DER/BER reader and writer.
#include "bertlv.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Spaces are dropped first, then digits are taken in pairs, so "5F 2D" gives the two bytes 5F and
// 2D. An odd last digit is ignored without a message, and text that does not begin with a hex
// digit makes std::stoi throw. An empty string gives an empty vector, whose data() may be null.
Bytes hex(const std::string& s)
{
  Bytes out;
  std::string digits;
  for (char c : s)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Prints the same spelling that hex reads: upper case, one space between bytes. Tests compare
// these strings rather than raw memory so that a failure shows both byte sequences. With n == 0
// the result is "" and p is not touched, so a null p is fine there.
std::string toHex(const unsigned char* p, size_t n)
{
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// ---------------------------------------------------------------- tags

struct TagCase {
  const char* bytes;
  // Bytes taken by the tag, not by the whole input: "9F 7F 2A" has n = 2 because 2A is already
  // past the tag. 0 means the reader must refuse.
  size_t n;
  unsigned int tag;
};

TEST(BerTlvTag, Read)
{
  const TagCase cases[] = {
    {"6F", 1, 0x6F},
    {"80 01", 1, 0x80},
    {"5F 2D", 2, 0x5F2D},
    {"9F 7F 2A", 2, 0x9F7F},
    {"BF 81 02", 3, 0xBF8102},
    {"DF 81 82 03", 4, 0xDF818203},
    {"00 6F", 0, 0},           // zero byte ends a padded list
    {"", 0, 0},
    {"1F", 0, 0},              // number announced, missing
    {"5F 81", 0, 0},           // runs off the end
    {"5F 81 82", 0, 0},
    {"5F 81 82 83 04", 0, 0},  // needs a fifth byte
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = hex(c.bytes);
    unsigned int tag = 0;
    EXPECT_EQ(asnBerTlvReadTag(b.data(), b.size(), &tag), c.n);
    // Nothing is asserted about tag after a refusal, so callers must look at the returned length
    // before using it.
    if (c.n) {
      EXPECT_EQ(tag, c.tag);
    }
    // The tag pointer is optional; leaving it out must not change the length reported.
    EXPECT_EQ(asnBerTlvReadTag(b.data(), b.size(), nullptr), c.n);
    if (c.n) {
      unsigned char out[4];
      // Round trip: an accepted tag must be written back as the bytes it was read from. The value
      // packs the tag bytes big-endian, so DF 81 82 03 becomes 0xDF818203 and fills the four bytes
      // of out.
      ASSERT_EQ(asnBerTlvWriteTag(c.tag, out, sizeof out), c.n);
      EXPECT_EQ(toHex(out, c.n), toHex(b.data(), c.n));
    }
  }
}

TEST(BerTlvTag, WriteRefusesMalformed)
{
  struct {
    unsigned int tag;
    size_t n;
  } cases[] = {
    {0x00, 0}, {0x1F, 0}, {0x5F, 0},   // lone "number follows" byte
    {0x6F01, 0},                       // second byte without the 0x1F mark
    {0x5F81, 0},                       // last byte with bit 8
    {0x5F0181, 0},                     // middle byte without bit 8
    {0x5F8101, 3}, {0x9F7F, 2}, {0x62, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // A null destination measures, and the size argument of 0 does not count against it.
    EXPECT_EQ(asnBerTlvWriteTag(c.tag, nullptr, 0), c.n);
    unsigned char out[4];
    EXPECT_EQ(asnBerTlvWriteTag(c.tag, out, sizeof out), c.n);
    // One byte short must be refused. The guard also keeps c.n - 1 from wrapping round to a huge
    // size for the rows where n is 0.
    if (c.n > 1) {
      EXPECT_EQ(asnBerTlvWriteTag(c.tag, out, c.n - 1), 0u);
    }
  }
}

TEST(BerTlvTag, BuildAndInspect)
{
  // Numbers up to 30 sit in the low five bits of the first byte; from 31 on those bits are all
  // ones and the number follows in groups of seven bits. 128 in class 2 gives 9F, then 81 (group
  // 1, more to come), then 00 (group 0, last), packed as 0x9F8100.
  struct {
    unsigned int number, cls;
    bool constructed;
    unsigned int tag;
  } cases[] = {
    {0x0F, 1, false, 0x4F},       {0x02, 1, true, 0x62},      {0x03, 2, false, 0x83},
    {30, 0, false, 0x1E},         {31, 0, false, 0x1F1F},     {127, 2, false, 0x9F7F},
    {128, 2, false, 0x9F8100},    {0x2D, 1, false, 0x5F2D},   {16383, 3, true, 0xFFFF7F},
    {16384, 2, true, 0xBF818000}, {2097151, 0, false, 0x1FFFFF7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(asnBerTlvBuildTag(c.number, c.cls, c.constructed), c.tag);
    EXPECT_EQ(asnBerTlvGetTagNumber(c.tag), c.number);
    // The class comes back as 0 to 3, already shifted down from the top two bits: 0x9F7F gives 2,
    // not 0x80.
    EXPECT_EQ(asnBerTlvGetTagClass(c.tag), c.cls);
    EXPECT_EQ(asnBerTlvIsTagConstructed(c.tag), c.constructed);
    // Whatever the builder makes must also pass the writer's check for well-formed tags.
    EXPECT_GT(asnBerTlvWriteTag(c.tag, nullptr, 0), 0u);
  }
  // 2097151 is 2^21 - 1, the largest number that fits in three groups of seven bits. One more
  // needs a fourth group, so five tag bytes, which an unsigned int of 32 bits cannot hold; 0
  // reports that.
  EXPECT_EQ(asnBerTlvBuildTag(2097152, 0, false), 0u);
  // These are tags the writer refuses as well. Number 0 is the answer for them, so a result of 0
  // does not by itself prove that the tag was valid.
  for (unsigned int bad : {0x1Fu, 0x5F81u, 0x5F0181u, 0x6F01u}) EXPECT_EQ(asnBerTlvGetTagNumber(bad), 0u) << bad;
  EXPECT_EQ(asnBerTlvGetTagClass(0), 0u);
  EXPECT_EQ(asnBerTlvGetLengthOfTag(0), 0u);
  EXPECT_EQ(asnBerTlvGetLengthOfTag(0xBF8102), 3u);
}

// ---------------------------------------------------------------- lengths

TEST(BerTlvLength, ReadEveryForm)
{
  struct {
    const char* bytes;
    // Size of the length field itself, including the leading byte: "82 01 00" takes 3 bytes and
    // means 256. 0 marks a field that must be refused.
    size_t n;
    uint64_t value;
  } cases[] = {
    {"00", 1, 0},
    {"7F", 1, 127},
    {"80", 1, SC_TLV_INDEFINITE},
    {"81 80", 2, 128},
    {"81 05", 2, 5},  // long form need not be minimal
    {"82 01 00", 3, 256},
    {"83 01 00 00", 4, 0x10000},
    {"84 00 00 01 00", 5, 256},
    {"85 00 00 00 00 01", 6, 1},  // leading zeros skipped
    {"84 7F FF FF FF", 5, 0x7FFFFFFF},
    {"85 01 00 00 00 00", 0, 0},  // five significant bytes
    {"84 80 00 00 00", 0, 0},     // above 2^31 - 1
    {"84 FF FF FF FF", 0, 0},
    {"81", 0, 0},
    {"83 01 00", 0, 0},
    {"", 0, 0},
    {"FF 00 00", 0, 0},  // 127 length bytes announced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = hex(c.bytes);
    // The start value matches no row, so a reader that reports success without storing a length is
    // caught, even for the row whose length is 0.
    uint64_t v = 12345;
    EXPECT_EQ(asnBerTlvReadLength(b.data(), b.size(), &v), c.n);
    if (c.n) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(BerTlvLength, WriteShortestForm)
{
  // The writer goes further than the reader: it accepts lengths up to 0xFFFFFFFF, while the reader
  // test above refuses anything over 0x7FFFFFFF. An empty string stands for a refusal, since hex
  // turns it into zero bytes and each call is then expected to return 0.
  struct {
    uint64_t value;
    const char* bytes;
  } cases[] = {
    {0, "00"},
    {127, "7F"},
    {128, "81 80"},
    {255, "81 FF"},
    {256, "82 01 00"},
    {65535, "82 FF FF"},
    {65536, "83 01 00 00"},
    {0xFFFFFF, "83 FF FF FF"},
    {0x1000000, "84 01 00 00 00"},
    {0xFFFFFFFF, "84 FF FF FF FF"},
    {SC_TLV_INDEFINITE, "80"},
    {0x100000000ULL, ""},  // must fit in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes want = hex(c.bytes);
    unsigned char out[8];
    // Three ways to get the size must agree: the length helper, the writer with no destination,
    // and the real write below.
    EXPECT_EQ(asnBerTlvGetLengthOfLength(c.value), want.size());
    EXPECT_EQ(asnBerTlvWriteLength(c.value, nullptr, 0), want.size());
    ASSERT_EQ(asnBerTlvWriteLength(c.value, out, sizeof out), want.size());
    EXPECT_EQ(toHex(out, want.size()), toHex(want.data(), want.size()));
    // Without this check the refused row would compute 0 - 1, and the size passed would be the
    // largest size_t instead of a short buffer.
    if (!want.empty()) {
      EXPECT_EQ(asnBerTlvWriteLength(c.value, out, want.size() - 1), 0u);
    }
  }
}

// ---------------------------------------------------------------- headers and objects

TEST(BerTlvHeader, Read)
{
  Bytes b = hex("9F 7F 2A");
  // Fills in the 42 bytes that the length 2A announces, which makes b a complete object.
  b.resize(3 + 42, 0xAB);
  unsigned int tag = 0;
  uint64_t v = 0;
  EXPECT_EQ(asnBerTlvReadHeader(b.data(), b.size(), &tag, &v), 3u);
  EXPECT_EQ(tag, 0x9F7Fu);
  EXPECT_EQ(v, 0x2Au);

  const Bytes primitiveIndefinite = hex("04 80 01 00 00");
  // The indefinite form needs nested elements whose walk leads to the end mark. Tag 04 is
  // primitive, so its contents cannot be walked and the header is refused; 24 is the same tag with
  // the constructed bit (0x20) set and passes.
  EXPECT_EQ(asnBerTlvReadHeader(primitiveIndefinite.data(), primitiveIndefinite.size(), &tag, &v), 0u);
  const Bytes constructedIndefinite = hex("24 80 04 01 AA 00 00");
  EXPECT_EQ(asnBerTlvReadHeader(constructedIndefinite.data(), constructedIndefinite.size(), &tag, &v), 2u);
  EXPECT_EQ(v, SC_TLV_INDEFINITE);

  unsigned char out[8];
  // The writer keeps the same rule as the reader: no indefinite length on a primitive tag.
  EXPECT_EQ(asnBerTlvWriteHeader(0x04, SC_TLV_INDEFINITE, out, sizeof out), 0u);
  ASSERT_EQ(asnBerTlvWriteHeader(0x24, SC_TLV_INDEFINITE, out, sizeof out), 2u);
  EXPECT_EQ(toHex(out, 2), "24 80");
  // Three tag bytes plus 82 01 2C for 300 make 6, and with the contents the whole object takes
  // 306. An indefinite object has no size that can be computed from its header, hence the 0
  // further down.
  EXPECT_EQ(asnBerTlvGetLengthOfHeader(0xBF8102, 300), 6u);
  EXPECT_EQ(asnBerTlvGetLengthOfObject(0xBF8102, 300), 306u);
  EXPECT_EQ(asnBerTlvGetLengthOfObject(0x24, SC_TLV_INDEFINITE), 0u);
  // The vector made by hex lives until the end of the full expression, so its pointer is good for
  // this call but must not be kept for a later statement.
  EXPECT_EQ(asnBerTlvReadEndOfContents(hex("00 00").data(), 2), 2u);
  EXPECT_EQ(asnBerTlvReadEndOfContents(hex("00 01").data(), 2), 0u);
  EXPECT_EQ(asnBerTlvReadEndOfContents(hex("00").data(), 1), 0u);
  EXPECT_EQ(asnBerTlvWriteEndOfContents(out, 1), 0u);
  EXPECT_EQ(asnBerTlvWriteEndOfContents(out, 2), 2u);
}

struct InfoCase {
  const char* what;
  const char* bytes;
  // For an accepted object total = header + content + end. The end field is 2 for the indefinite
  // form, whose 00 00 is not part of the content, and 0 for a definite length. A total of 0 means
  // refused, and the other columns are then ignored.
  size_t total, header, content, end;
  unsigned int tag;
};

TEST(BerTlvObjectInfo, Table)
{
  // In the nested row the outer header takes 2 bytes. Its content is the inner object 24 80 04 01
  // AA 00 00 (7 bytes) plus 02 01 05 (3 bytes), so 10, and the last 00 00 adds 2 for a total of
  // 14. The first 00 00 closes just the inner object; taking it for the outer one would cut the
  // content short.
  const InfoCase cases[] = {
    {"primitive", "80 02 AA BB", 4, 2, 2, 0, 0x80},
    {"trailing bytes are not ours", "80 01 AA 81 00", 3, 2, 1, 0, 0x80},
    {"empty contents", "04 00", 2, 2, 0, 0, 0x04},
    {"long form", "5F 2D 81 02 70 6C", 6, 4, 2, 0, 0x5F2D},
    {"indefinite", "30 80 04 01 AA 00 00", 7, 2, 3, 2, 0x30},
    {"indefinite, empty", "30 80 00 00", 4, 2, 0, 2, 0x30},
    {"indefinite in indefinite", "30 80 24 80 04 01 AA 00 00 02 01 05 00 00", 14, 2, 10, 2, 0x30},
    {"definite runs past buffer", "80 03 AA BB", 0, 0, 0, 0, 0},
    {"indefinite without end", "30 80 04 01 AA", 0, 0, 0, 0, 0},
    {"end mark broken", "30 80 04 01 AA 00 01", 0, 0, 0, 0, 0},
    {"element runs past", "30 80 04 05 AA 00 00", 0, 0, 0, 0, 0},
    {"lone byte after header", "30 80 00", 0, 0, 0, 0, 0},
    {"tag runs off", "5F", 0, 0, 0, 0, 0},
    {"length runs off", "80 82 01", 0, 0, 0, 0, 0},
    {"huge length", "04 84 7F FF FF FF 00", 0, 0, 0, 0, 0},
    {"zero tag", "00 00", 0, 0, 0, 0, 0},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = hex(c.bytes);
    unsigned int tag = 0;
    // 99 appears nowhere in the table, so a zero that is expected, such as end for a definite
    // length, must really be stored by the call.
    size_t h = 99, content = 99, end = 99;
    EXPECT_EQ(asnBerTlvGetObjectInfo(b.data(), b.size(), &tag, &h, &content, &end), c.total);
    if (c.total) {
      EXPECT_EQ(tag, c.tag);
      EXPECT_EQ(h, c.header);
      EXPECT_EQ(content, c.content);
      EXPECT_EQ(end, c.end);
      const unsigned char* p = nullptr;
      size_t n = 0;
      EXPECT_EQ(asnBerTlvReadObject(b.data(), b.size(), nullptr, &p, &n), c.total);
      // The contents are returned as a pointer into the caller's buffer, so it stays valid only as
      // long as b does.
      EXPECT_EQ(p, b.data() + c.header);
      EXPECT_EQ(n, c.content);
    }
  }
}

// Indefinite elements nested `levels` deep below an outer indefinite object.
Bytes nestedIndefinite(unsigned int levels)
{
  Bytes b;
  // The <= makes levels + 1 opening headers: the outer object and `levels` more inside it. The
  // closing loop must run equally often or the object has no proper end. With levels = 20 that is
  // 42 + 3 + 42 = 87 bytes.
  for (unsigned int i = 0; i <= levels; ++i) b.insert(b.end(), {0x30, 0x80});
  b.insert(b.end(), {0x04, 0x01, 0x55});
  for (unsigned int i = 0; i <= levels; ++i) b.insert(b.end(), {0x00, 0x00});
  return b;
}

TEST(BerTlvObjectInfo, IndefiniteNestingIsBounded)
{
  // 20 levels below the outer object are the most that is accepted. The input for 21 is just as
  // well formed, so its refusal comes from the depth alone.
  const Bytes ok = nestedIndefinite(20);
  EXPECT_EQ(asnBerTlvGetObjectInfo(ok.data(), ok.size(), nullptr, nullptr, nullptr, nullptr), ok.size());
  const Bytes deep = nestedIndefinite(21);
  EXPECT_EQ(asnBerTlvGetObjectInfo(deep.data(), deep.size(), nullptr, nullptr, nullptr, nullptr), 0u);
  // Far deeper than any stack would like: refused, not followed.
  const Bytes hostile = nestedIndefinite(100000);
  EXPECT_EQ(asnBerTlvGetObjectInfo(hostile.data(), hostile.size(), nullptr, nullptr, nullptr, nullptr), 0u);
  // Asking for a search depth of 1000 does not lift the bound on nesting.
  EXPECT_EQ(asnBerTlvFindObject(hostile.data(), hostile.size(), 0x04, nullptr, nullptr, nullptr, 1000), nullptr);
  // In and out parameter: it has to hold the capacity of out before the call.
  size_t size = 16;
  unsigned char out[16];
  EXPECT_EQ(asnBerTlvReadObjectContents(hostile.data(), hostile.size(), nullptr, out, &size), 0u);
}

// ---------------------------------------------------------------- constructed strings

struct ContentsCase {
  const char* what;
  const char* bytes;
  size_t encoded;      // 0: malformed
  const char* contents;
};

TEST(BerTlvContents, Reassembly)
{
  // Elements must carry the outer tag, apart from the constructed bit: 24 may hold 04 or another
  // 24, and A1 holds 81, but 03 inside 24 is refused. In the nested row, 24 80 04 01 AA 00 00
  // yields AA and 04 01 BB yields BB. They take 7 + 3 = 10 bytes (0A), and the two header bytes
  // bring the encoded size to 12.
  const ContentsCase cases[] = {
    {"primitive", "04 03 01 02 03", 5, "01 02 03"},
    {"definite constructed string", "24 07 04 02 AA BB 04 01 CC", 9, "AA BB CC"},
    {"indefinite constructed string", "24 80 04 01 AA 04 02 BB CC 00 00", 11, "AA BB CC"},
    {"nested again", "24 0A 24 80 04 01 AA 00 00 04 01 BB", 12, "AA BB"},
    {"context tag", "A1 06 81 01 01 81 01 02", 8, "01 02"},
    {"element of another tag", "24 06 04 01 AA 03 01 BB", 0, ""},
    {"element runs past the parent", "24 03 04 02 AA BB", 0, ""},
    {"outer runs past buffer", "24 08 04 02 AA BB", 0, ""},
    {"indefinite without end", "24 80 04 01 AA", 0, ""},
    {"primitive runs past", "04 05 01 02", 0, ""},
  };
  for (const ContentsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = hex(c.bytes);
    const Bytes want = hex(c.contents);
    unsigned char out[32];
    // Goes in as the capacity of out and comes back as the number of content bytes, so it has to
    // be set afresh for each row.
    size_t size = sizeof out;
    unsigned int tag = 0;
    EXPECT_EQ(asnBerTlvReadObjectContents(b.data(), b.size(), &tag, out, &size), c.encoded);
    if (!c.encoded) continue;
    EXPECT_EQ(toHex(out, size), toHex(want.data(), want.size()));
    // Accepted rows all have a one-byte tag, so b[0] is the whole tag. It is the outer tag as
    // encoded, constructed bit included, not the tag of the pieces.
    EXPECT_EQ(tag, b[0]);
    // Null destination measures; null size only returns the encoded length.
    size_t measured = 0;
    // Starting from 0 shows that the incoming size is not taken as a limit when there is no
    // destination.
    EXPECT_EQ(asnBerTlvReadObjectContents(b.data(), b.size(), nullptr, nullptr, &measured), c.encoded);
    EXPECT_EQ(measured, want.size());
    EXPECT_EQ(asnBerTlvReadObjectContents(b.data(), b.size(), nullptr, out, nullptr), c.encoded);
  }
}

TEST(BerTlvContents, SmallBufferIsNeverOverrun)
{
  const Bytes b = hex("24 80 04 02 AA BB 04 02 CC DD 00 00");
  unsigned char out[8];
  // The fill byte does not occur in the contents, so any stray write past the capacity shows up.
  std::fill(out, out + sizeof out, 0xEE);
  size_t size = 3;
  // A result of 1 means the object is well formed but the buffer is too small. It cannot be
  // mistaken for an encoded length, because the smallest object already takes two bytes, nor for
  // 0, which means malformed. The size needed is stored in size: 2 + 2 = 4 here, against a
  // capacity of 3.
  EXPECT_EQ(asnBerTlvReadObjectContents(b.data(), b.size(), nullptr, out, &size), 1u);
  EXPECT_EQ(size, 4u);
  // Starts at 3 because the first three bytes were offered to the call, which may have put part of
  // the contents there. Only the bytes beyond that must be unchanged.
  for (size_t i = 3; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xEE) << i;
  // The size just reported is enough for a second try to succeed.
  size = 4;
  EXPECT_EQ(asnBerTlvReadObjectContents(b.data(), b.size(), nullptr, out, &size), b.size());
  EXPECT_EQ(toHex(out, 4), "AA BB CC DD");
}

TEST(BerTlvContents, ConstructedNestingIsBounded)
{
  // Builds exactly `levels` constructed elements around one primitive, one fewer than
  // nestedIndefinite makes for the same argument. Here 20 constructed elements in all are accepted
  // and 21 refused.
  auto nested = [](unsigned int levels) {
    Bytes b;
    for (unsigned int i = 0; i < levels; ++i) b.insert(b.end(), {0x24, 0x80});
    b.insert(b.end(), {0x04, 0x01, 0x77});
    for (unsigned int i = 0; i < levels; ++i) b.insert(b.end(), {0x00, 0x00});
    return b;
  };
  unsigned char out[4];
  size_t size = sizeof out;
  const Bytes ok = nested(20);
  EXPECT_EQ(asnBerTlvReadObjectContents(ok.data(), ok.size(), nullptr, out, &size), ok.size());
  EXPECT_EQ(size, 1u);
  const Bytes deep = nested(21);
  // The successful call left 1 in size. Without this reset the next call would be offered a
  // one-byte buffer.
  size = sizeof out;
  EXPECT_EQ(asnBerTlvReadObjectContents(deep.data(), deep.size(), nullptr, out, &size), 0u);
}

// ---------------------------------------------------------------- find

// An FCP template as a card returns it, followed by a proprietary object.
const char* kFcp = "62 11 82 01 01 83 02 3F 00 A5 08 80 01 05 83 03 11 22 33 85 02 AB CD";

// One search: depth is how many levels below the top may be entered, and offset counts from the
// start of the input to the tag of the object found, not to its contents.
struct FindCase {
  const char* what;
  const char* bytes;
  unsigned int tag;
  unsigned int depth;
  long offset;  // -1: not found
  size_t header, content;
};

TEST(BerTlvFind, Table)
{
  // Offsets in kFcp: 62 at 0, 82 at 2, 83 at 5, A5 at 9, 80 at 11, the inner 83 at 14, and 85 at
  // 19. Searching for 85 shows both rules at once. With depth 0 the template is not entered and
  // the hit is 19. With depth 1 the walk enters it first and meets A5 at 9, which equals 85 once
  // the constructed bit is ignored.
  const FindCase cases[] = {
    {"template at top level", kFcp, 0x62, 0, 0, 2, 17},
    {"inside the template, depth 1", kFcp, 0x83, 1, 5, 2, 2},
    {"not below the top at depth 0", kFcp, 0x83, 0, -1, 0, 0},
    {"after the template", kFcp, 0x85, 0, 19, 2, 2},
    {"two levels down needs depth 2", kFcp, 0x80, 1, -1, 0, 0},
    {"two levels down", kFcp, 0x80, 2, 11, 2, 1},
    // Depth first: the 83 inside A5 comes before the template's own 83.
    {"depth first, document order", "62 08 A5 03 83 01 AA 83 01 BB", 0x83, 2, 4, 2, 1},
    {"constructed bit is not compared", kFcp, 0x85, 1, 9, 2, 8},
    {"same tag, top level only", kFcp, 0x85, 0, 19, 2, 2},
    {"padding ends the search", "80 01 AA 00 00 85 01 BB", 0x85, 0, -1, 0, 0},
    {"malformed ends the search", "80 05 AA 85 01 BB", 0x85, 0, -1, 0, 0},
    {"indefinite template", "70 80 5F 2D 02 70 6C 00 00 9F 7F 01 01", 0x9F7F, 0, 9, 3, 1},
    {"inside indefinite template", "70 80 5F 2D 02 70 6C 00 00", 0x5F2D, 1, 2, 3, 2},
    {"multi-byte tag", "BF 81 02 03 DF 01 00", 0xDF01, 1, 4, 3, 0},
    {"empty", "", 0x80, 3, -1, 0, 0},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = hex(c.bytes);
    size_t h = 0, content = 0, end = 0;
    const unsigned char* p = asnBerTlvFindObject(b.data(), b.size(), c.tag, &h, &content, &end, c.depth);
    // The output sizes are not checked after a miss; a null result is all a caller may rely on.
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p - b.data(), c.offset);
    EXPECT_EQ(h, c.header);
    EXPECT_EQ(content, c.content);
  }
}

// ---------------------------------------------------------------- build and write back

// Re-encodes every object of a definite-length tree from what the reader reports;
// for shortest-form input the result must equal the input byte for byte.
size_t rewrite(const unsigned char* in, size_t n, unsigned char* out, size_t size)
{
  size_t pos = 0, w = 0;
  // Walks the siblings at one level. Each object is read with only the n - pos bytes that remain,
  // so a child cannot reach past its parent's contents.
  while (pos < n) {
    unsigned int tag = 0;
    const unsigned char* contents = nullptr;
    size_t len = 0;
    const size_t total = asnBerTlvReadObject(in + pos, n - pos, &tag, &contents, &len);
    if (total == 0) return 0;
    if (asnBerTlvIsTagConstructed(tag)) {
      // Each level of recursion has its own 512 bytes of stack. Contents that re-encode to more
      // than that make the inner call return 0, and the whole rewrite then fails.
      unsigned char inner[512];
      const size_t innerLen = rewrite(contents, len, inner, sizeof inner);
      // Catches a failed inner call and also any child that was not in shortest form, since its
      // size would change. An empty constructed object still passes: the inner call returns 0 and
      // len is 0 too.
      if (innerLen != len) return 0;
      // A write that does not fit returns 0 and ends the function, so w cannot pass size and size
      // - w cannot wrap.
      const size_t k = asnBerTlvWriteObject(tag, inner, innerLen, out + w, size - w);
      if (k == 0) return 0;
      w += k;
    } else {
      const size_t k = asnBerTlvWriteObject(tag, contents, len, out + w, size - w);
      if (k == 0) return 0;
      w += k;
    }
    pos += total;
  }
  return w;
}

TEST(BerTlvWrite, BuildReadAndWriteBack)
{
  // Build a template: 6F { 84 AID, A5 { 5F 2D "plen", BF 0C { 9F 7F <200 bytes> } } }
  unsigned char blob[200];
  // Distinct bytes, so contents that were shifted or cut would not compare equal later.
  for (size_t i = 0; i < sizeof blob; ++i) blob[i] = static_cast<unsigned char>(i);
  unsigned char inner[300];
  size_t n = asnBerTlvWriteObject(0x9F7F, blob, sizeof blob, inner, sizeof inner);
  ASSERT_EQ(n, 4u + 200u);  // 9F 7F 81 C8
  unsigned char bf0c[300];
  // The contents are now 204 bytes, over 127, so the length takes two bytes: BF 0C 81 CC plus 204
  // gives 208.
  size_t m = asnBerTlvWriteObject(0xBF0C, inner, n, bf0c, sizeof bf0c);
  ASSERT_EQ(m, 2u + 2u + n);
  unsigned char a5[400];
  size_t k = asnBerTlvWriteObject(0x5F2D, reinterpret_cast<const unsigned char*>("plen"), 4, a5, sizeof a5);
  ASSERT_EQ(k, 7u);
  // Siblings are joined by plain concatenation. The 7 bytes of 5F 2D 04 "plen" come first and the
  // 208 of BF 0C follow, so A5 wraps 215 bytes and becomes 218 with its 3-byte header.
  std::copy(bf0c, bf0c + m, a5 + k);
  unsigned char a5obj[400];
  const size_t a5len = asnBerTlvWriteObject(0xA5, a5, k + m, a5obj, sizeof a5obj);
  ASSERT_EQ(a5len, 3u + k + m);  // 81 xx
  const Bytes aid = hex("A0 00 00 00 63 50 4B 43 53 2D 31 35");
  unsigned char body[600];
  size_t b = asnBerTlvWriteObject(0x84, aid.data(), aid.size(), body, sizeof body);
  std::copy(a5obj, a5obj + a5len, body + b);
  // 14 bytes for object 84 plus 218 make 232, which is E8. That is the length byte expected in the
  // outer header below.
  b += a5len;
  unsigned char fci[700];
  const size_t fciLen = asnBerTlvWriteObject(0x6F, body, b, fci, sizeof fci);
  ASSERT_EQ(fciLen, 3u + b);
  EXPECT_EQ(toHex(fci, 3), "6F 81 E8");

  // Read it back through the finders.
  size_t h = 0, c = 0;
  // Depth 3 is the least that works: A5 lies one level below the top, BF 0C two, and 9F 7F three.
  const unsigned char* p = asnBerTlvFindObject(fci, fciLen, 0x9F7F, &h, &c, nullptr, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(c, sizeof blob);
  // The finder returns the start of the object, so the header length must be added to reach the
  // value.
  EXPECT_EQ(toHex(p + h, c), toHex(blob, sizeof blob));
  // And re-encode it: byte for byte.
  unsigned char again[700];
  ASSERT_EQ(rewrite(fci, fciLen, again, sizeof again), fciLen);
  EXPECT_EQ(toHex(again, fciLen), toHex(fci, fciLen));
  // A destination one byte short is refused, a null one measures.
  EXPECT_EQ(asnBerTlvWriteObject(0x6F, body, b, fci, fciLen - 1), 0u);
  EXPECT_EQ(asnBerTlvWriteObject(0x6F, body, b, nullptr, 0), fciLen);
  // A null source is an error when a length is given, but with length 0 it makes an empty object,
  // 6F 00.
  EXPECT_EQ(asnBerTlvWriteObject(0x6F, nullptr, 1, fci, sizeof fci), 0u);
  EXPECT_EQ(asnBerTlvWriteObject(0x6F, nullptr, 0, fci, sizeof fci), 2u);
  // This writer makes definite lengths only. For an indefinite object, write the header, the
  // contents and the end mark with separate calls.
  EXPECT_EQ(asnBerTlvWriteObject(0x24, body, SC_TLV_INDEFINITE, fci, sizeof fci), 0u);
}

TEST(BerTlvWrite, InPlaceContents)
{
  // Contents built where they end up, after room for the header.
  unsigned char buf[16] = {0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
  // Source and destination overlap on purpose. The header 53 04 takes exactly the two bytes left
  // free, so the contents already lie where they belong. Contents of 128 bytes or more would need
  // a longer header and so more room in front.
  ASSERT_EQ(asnBerTlvWriteObject(0x53, buf + 2, 4, buf, sizeof buf), 6u);
  EXPECT_EQ(toHex(buf, 6), "53 04 DE AD BE EF");
}

// ---------------------------------------------------------------- integers and bit strings

TEST(BerTlvInteger, WriteAndRead)
{
  // The input is an unsigned magnitude. Leading zeros are dropped, then one 00 is put in front if
  // the top bit is set, since INTEGER is signed: 00 00 80 shrinks to 80 and is written as 00 80.
  // The reader takes that 00 off again. Zero keeps a single 00 byte, while an empty magnitude
  // stays empty.
  struct {
    const char* magnitude;
    const char* encoded;
    const char* readBack;
  } cases[] = {
    {"00 00 80", "02 02 00 80", "80"},
    {"01 00 01", "02 03 01 00 01", "01 00 01"},
    {"7F", "02 01 7F", "7F"},
    {"FF", "02 02 00 FF", "FF"},
    {"00", "02 01 00", "00"},
    {"00 00", "02 01 00", "00"},
    {"", "02 00", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.magnitude);
    const Bytes mag = hex(c.magnitude), want = hex(c.encoded), back = hex(c.readBack);
    unsigned char out[16];
    ASSERT_EQ(asnBerTlvWriteInteger(0x02, mag.data(), mag.size(), out, sizeof out), want.size());
    EXPECT_EQ(toHex(out, want.size()), toHex(want.data(), want.size()));
    EXPECT_EQ(asnBerTlvWriteInteger(0x02, mag.data(), mag.size(), out, want.size() - 1), 0u);
    const unsigned char* p = nullptr;
    // The start value makes the empty row meaningful: the call has to store 0.
    size_t n = 99;
    EXPECT_EQ(asnBerTlvReadInteger(out, want.size(), nullptr, &p, &n), want.size());
    EXPECT_EQ(toHex(p, n), toHex(back.data(), back.size()));
  }
  unsigned char out[8];
  // As with a buffer that is too small in ReadObjectContents, 1 is a status and not a length: the
  // tag has the constructed bit, which does not fit an integer.
  EXPECT_EQ(asnBerTlvWriteInteger(0x30, hex("01").data(), 1, out, sizeof out), 1u);  // constructed tag
  const Bytes tagged = hex("81 02 00 05");
  unsigned int tag = 0;
  const unsigned char* p = nullptr;
  size_t n = 0;
  // Passing no tag pointer asks for the universal INTEGER tag 02, so 81 is refused. With a
  // pointer, as in the next call, other primitive tags are accepted and reported to the caller.
  EXPECT_EQ(asnBerTlvReadInteger(tagged.data(), tagged.size(), nullptr, &p, &n), 0u);  // not INTEGER
  EXPECT_EQ(asnBerTlvReadInteger(tagged.data(), tagged.size(), &tag, &p, &n), 4u);
  EXPECT_EQ(tag, 0x81u);
  EXPECT_EQ(toHex(p, n), "05");
  const Bytes constructed = hex("30 03 02 01 05");
  EXPECT_EQ(asnBerTlvReadInteger(constructed.data(), constructed.size(), &tag, &p, &n), 1u);
  // Announces three content bytes but has two.
  const Bytes shortInt = hex("02 03 01 02");
  EXPECT_EQ(asnBerTlvReadInteger(shortInt.data(), shortInt.size(), nullptr, &p, &n), 0u);
}

TEST(BerTlvBitString, WriteAndRead)
{
  // The first content byte counts the unused low bits of the last byte, and the writer clears
  // those bits: FF with 3 unused becomes F8. Counts of 8 or more drop whole bytes first. For AA BB
  // CC with 12 unused, CC goes, 4 remain, and BB becomes B0. When no bits are left the count is
  // written as 0, whatever was asked for.
  struct {
    const char* bytes;
    unsigned int unused;
    const char* encoded;
  } cases[] = {
    {"FF FF", 3, "03 03 03 FF F8"},
    {"A5", 0, "03 02 00 A5"},
    {"AA BB CC", 12, "03 03 04 AA B0"},  // one whole byte dropped, 4 unused left
    {"AA", 8, "03 01 00"},               // fully dropped
    {"", 5, "03 01 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    const Bytes in = hex(c.bytes), want = hex(c.encoded);
    unsigned char out[16];
    ASSERT_EQ(asnBerTlvWriteBitString(0x03, in.data(), in.size(), c.unused, out, sizeof out), want.size());
    EXPECT_EQ(toHex(out, want.size()), toHex(want.data(), want.size()));
    const unsigned char* p = nullptr;
    size_t n = 0;
    unsigned int unused = 99;
    EXPECT_EQ(asnBerTlvReadBitString(out, want.size(), nullptr, &p, &n, &unused), want.size());
    // Tag and length take one byte each in these rows, so index 2 is the count of unused bits and
    // the bits themselves start at index 3. The reader returns the two apart.
    EXPECT_EQ(unused, want[2]);
    EXPECT_EQ(toHex(p, n), toHex(want.data() + 3, want.size() - 3));
  }
  unsigned char out[4];
  // A null source counts as an empty bit string here, unlike in asnBerTlvWriteObject, which
  // refuses null with a length. The result 3 is the size of 03 01 00, not the size passed in.
  EXPECT_EQ(asnBerTlvWriteBitString(0x03, nullptr, 3, 0, out, sizeof out), 3u);
  EXPECT_EQ(toHex(out, 3), "03 01 00");

  // Refused with 0: a count above 7, contents with no count byte, and a tag other than 03 when no
  // tag pointer is given. A constructed bit string gives 1 instead. The same bytes 03 02 03 F8
  // pass or fail depending on whether the caller can receive the count, because a caller that
  // cannot would take the 3 padding bits for data.
  struct {
    const char* bytes;
    bool withUnused;
    size_t result;
  } reads[] = {
    {"03 02 03 F8", true, 4},  {"03 02 03 F8", false, 0},  // unused bits need somewhere to go
    {"03 02 08 FF", true, 0},  {"03 00", true, 0},       {"04 02 00 FF", true, 0},
    {"23 03 03 01 00", true, 1},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.bytes);
    const Bytes b = hex(r.bytes);
    const unsigned char* p = nullptr;
    size_t n = 0;
    unsigned int unused = 0;
    EXPECT_EQ(asnBerTlvReadBitString(b.data(), b.size(), nullptr, &p, &n, r.withUnused ? &unused : nullptr),
              r.result);
  }
}

// ---------------------------------------------------------------- hostile input

TEST(BerTlvHostile, NeverReadsPastTheBuffer)
{
  // Each input is copied into a buffer of exactly its size, so AddressSanitizer
  // catches any read beyond it.
  const char* cases[] = {
    "30", "30 81", "30 82 FF", "30 84 00 00 00", "30 80", "30 80 00", "30 80 04", "30 80 04 81",
    "30 80 30 80 30 80 00 00", "5F", "5F 81 81", "9F 7F 84 7F FF FF FF", "04 FF", "62 05 83 02 3F 00",
    "62 04 83 05 3F", "24 80 24 80 04 01 AA 00", "A5 80 04 80 00 00", "62 80 00 01", "00",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const Bytes src = hex(text);
    // The vector from hex grows by push_back and may own spare memory behind its last byte, where
    // a read too far could go unnoticed. The calls below must therefore use this copy and not src.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[src.size()]);
    std::copy(src.begin(), src.end(), exact.get());
    const unsigned char* b = exact.get();
    const size_t n = src.size();
    EXPECT_EQ(asnBerTlvGetObjectInfo(b, n, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(asnBerTlvReadObject(b, n, nullptr, nullptr, nullptr), 0u);
    unsigned char out[8];
    size_t size = sizeof out;
    EXPECT_EQ(asnBerTlvReadObjectContents(b, n, nullptr, out, &size), 0u);
    // The first object of every input is malformed, so the search ends there at any depth. In 62
    // 05 83 02 3F 00 the inner 83 is complete, but its template announces 5 bytes and has 4, so
    // the 83 is not reported.
    for (unsigned int depth : {0u, 1u, 64u, 1000u})
      EXPECT_EQ(asnBerTlvFindObject(b, n, 0x83, nullptr, nullptr, nullptr, depth), nullptr);
    const unsigned char* p = nullptr;
    size_t len = 0;
    unsigned int tag = 0, unused = 0;
    // The results are not asserted; these calls run so that AddressSanitizer can watch their
    // reads.
    asnBerTlvReadInteger(b, n, &tag, &p, &len);
    asnBerTlvReadBitString(b, n, &tag, &p, &len, &unused);
  }
}

TEST(BerTlvHostile, NullBuffers)
{
  // A size of 4 with a null pointer must be refused by the pointer check, as the size alone looks
  // usable.
  EXPECT_EQ(asnBerTlvReadTag(nullptr, 4, nullptr), 0u);
  EXPECT_EQ(asnBerTlvReadLength(nullptr, 4, nullptr), 0u);
  EXPECT_EQ(asnBerTlvGetObjectInfo(nullptr, 4, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(asnBerTlvFindObject(nullptr, 4, 0x80, nullptr, nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(asnCompactTlvReadHeader(nullptr, 4, nullptr, nullptr), 0u);
  EXPECT_EQ(asnCompactTlvFindObject(nullptr, 4, 3, nullptr), nullptr);
}

// ---------------------------------------------------------------- libcrypto cross-check

struct Parsed {
  int ret;  // ASN1_get_object's flags, 0x80 on error
  long length;
  int tag, cls;
  long header;
};

Parsed openssl(const Bytes& b)
{
  // Zeroed so that no field is indeterminate if libcrypto fails before setting it.
  Parsed r{};
  const unsigned char* p = b.data();
  // ASN1_get_object moves p past the header, and that distance is the header length taken below.
  r.ret = ASN1_get_object(&p, &r.length, &r.tag, &r.cls, static_cast<long>(b.size()));
  r.header = p - b.data();
  return r;
}

// Agrees with libcrypto on every header it accepts: class, number, form, sizes.
void expectAgreement(const Bytes& b)
{
  // Objects here can exceed 64 KB, so the trace shows at most the first 24 bytes.
  SCOPED_TRACE(toHex(b.data(), b.size() < 24 ? b.size() : 24));
  const Parsed o = openssl(b);
  unsigned int tag = 0;
  uint64_t v = 0;
  const size_t h = asnBerTlvReadHeader(b.data(), b.size(), &tag, &v);
  // A refusal by libcrypto ends the comparison, because its other outputs then prove nothing. 04
  // 05 AA takes this path: the header is readable, but 5 bytes are announced and 1 is there.
  if (o.ret & 0x80) {
    // libcrypto also flags a definite length that overruns the buffer; we must
    // then refuse the object, if not its header.
    EXPECT_EQ(asnBerTlvGetObjectInfo(b.data(), b.size(), nullptr, nullptr, nullptr, nullptr), 0u);
    return;
  }
  ASSERT_NE(h, 0u);
  EXPECT_EQ(static_cast<long>(h), o.header);
  EXPECT_EQ(static_cast<int>(asnBerTlvGetTagNumber(tag)), o.tag);
  // libcrypto leaves the class in the top two bits of the byte, so class 2 must be shifted to 0x80
  // before comparing.
  EXPECT_EQ(static_cast<int>(asnBerTlvGetTagClass(tag) << 6), o.cls);
  EXPECT_EQ(asnBerTlvIsTagConstructed(tag), (o.ret & V_ASN1_CONSTRUCTED) != 0);
  // Constructed flag 0x20 plus 1 for an indefinite length. The length libcrypto reports is not the
  // real content size in that case, so neither the length nor the total is compared with it.
  if (o.ret == 0x21) {
    EXPECT_EQ(v, SC_TLV_INDEFINITE);
  } else {
    EXPECT_EQ(static_cast<long>(v), o.length);
  }
  size_t total = asnBerTlvGetObjectInfo(b.data(), b.size(), nullptr, nullptr, nullptr, nullptr);
  if (o.ret != 0x21) {
    EXPECT_EQ(static_cast<long>(total), o.header + o.length);
  }
}

// Turns a libcrypto generation string into DER. The function returns a value, so the fatal ASSERT
// macros cannot be used; a failure is recorded and an empty vector returned, which keeps the null
// object from being used.
Bytes generate(const std::string& conf)
{
  ASN1_TYPE* t = ASN1_generate_nconf(conf.c_str(), nullptr);
  EXPECT_NE(t, nullptr) << conf;
  if (!t) return {};
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_TYPE(t, &der);
  // i2d_ASN1_TYPE returns a negative number on failure, which must not become a range end.
  Bytes out(der, der + (n > 0 ? n : 0));
  // Because der was null, libcrypto allocated the buffer itself. It belongs to the caller and is
  // freed apart from the object t.
  OPENSSL_free(der);
  ASN1_TYPE_free(t);
  return out;
}

TEST(BerTlvOracle, ReadsWhatLibcryptoWrites)
{
  // Tags of one to three bytes in every class, lengths in every form.
  const char* tagSpecs[] = {"", "IMPLICIT:5A,", "IMPLICIT:13A,", "IMPLICIT:127C,", "IMPLICIT:128P,",
                            "IMPLICIT:300A,", "IMPLICIT:16383C,", "IMPLICIT:16384U,", "EXPLICIT:2A,",
                            "EXPLICIT:200C,"};
  // Values on both sides of each point where the length field grows: 127 fits in one byte, 128
  // needs 81 80, 256 needs 82 01 00 and 65536 needs 83 01 00 00.
  const size_t lengths[] = {0, 1, 127, 128, 255, 256, 65535, 65536};
  for (const char* tagSpec : tagSpecs) {
    for (size_t len : lengths) {
      // Two hex digits make one byte, hence 2 * len characters.
      const std::string value = len ? "FORMAT:HEX,OCTETSTRING:" + std::string(2 * len, 'A') : "OCTETSTRING:";
      const Bytes der = generate(std::string(tagSpec) + value);
      expectAgreement(der);
      size_t h = 0, c = 0;
      unsigned int tag = 0;
      ASSERT_EQ(asnBerTlvGetObjectInfo(der.data(), der.size(), &tag, &h, &c, nullptr), der.size());
      // A prefix test. EXPLICIT puts a constructed object around the OCTET STRING, so the inner
      // object starts right after the outer header, at offset h. IMPLICIT replaces the tag and
      // leaves no inner object to check.
      if (std::string(tagSpec).rfind("EXPLICIT", 0) == 0) {
        const Bytes inner(der.begin() + static_cast<long>(h), der.end());
        expectAgreement(inner);
        // The wrapped OCTET STRING is found one level down, and only there.
        EXPECT_EQ(asnBerTlvFindObject(der.data(), der.size(), 0x04, nullptr, nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(asnBerTlvFindObject(der.data(), der.size(), 0x04, nullptr, nullptr, nullptr, 1), der.data() + h);
      }
      // Write back byte for byte from what we read.
      std::vector<unsigned char> again(der.size());
      const unsigned char* contents = nullptr;
      size_t clen = 0;
      asnBerTlvReadObject(der.data(), der.size(), &tag, &contents, &clen);
      // The length is encoded anew here. It can match byte for byte because DER demands the
      // shortest form, which is the one the writer picks.
      ASSERT_EQ(asnBerTlvWriteObject(tag, contents, clen, again.data(), again.size()), der.size());
      EXPECT_EQ(again, der);
    }
  }
}

TEST(BerTlvOracle, LibcryptoReadsWhatWeWrite)
{
  struct {
    unsigned int number, cls;
    bool constructed;
  } tags[] = {{4, 0, false}, {16, 0, true}, {3, 2, false}, {31, 1, false}, {127, 2, true}, {128, 3, false},
              {300, 1, true}, {16384, 2, false}, {2097151, 0, true}};
  const uint64_t lengths[] = {0, 1, 127, 128, 255, 256, 65535, 65536, 0xFFFFFF, 0x1000000};
  for (const auto& t : tags) {
    for (uint64_t len : lengths) {
      const unsigned int tag = asnBerTlvBuildTag(t.number, t.cls, t.constructed);
      // Room enough: the longest header is 4 tag bytes and 5 length bytes.
      unsigned char ours[16];
      const size_t n = asnBerTlvWriteHeader(tag, len, ours, sizeof ours);
      ASSERT_NE(n, 0u);
      // libcrypto's own header for the same object.
      unsigned char theirs[16];
      unsigned char* q = theirs;
      // Writes a header alone and moves q past it, so q - theirs is its size. The class is passed
      // in its place in the tag byte, hence the shift by 6.
      ASN1_put_object(&q, t.constructed ? 1 : 0, static_cast<int>(len), static_cast<int>(t.number),
                      static_cast<int>(t.cls << 6));
      EXPECT_EQ(toHex(ours, n), toHex(theirs, static_cast<size_t>(q - theirs))) << t.number << " " << len;
      // Longer lengths are compared by header alone, which avoids building bodies of up to 16 MB.
      if (len <= 65536) {
        Bytes obj(ours, ours + n);
        // The filler is not valid TLV for the constructed tags. With length 1, tag 30 gives 30 01
        // 5A, and a total of 3 is still expected: a definite length is trusted for the size and
        // the contents are not walked.
        obj.resize(n + len, 0x5A);
        expectAgreement(obj);
      }
    }
  }
  // Indefinite form with its end mark.
  unsigned char b[16];
  // The three writes must come in this order, each starting where the last one ended. They give 30
  // 80, 04 01 78 and 00 00, 7 bytes in all.
  size_t n = asnBerTlvWriteHeader(0x30, SC_TLV_INDEFINITE, b, sizeof b);
  n += asnBerTlvWriteObject(0x04, reinterpret_cast<const unsigned char*>("x"), 1, b + n, sizeof b - n);
  n += asnBerTlvWriteEndOfContents(b + n, sizeof b - n);
  expectAgreement(Bytes(b, b + n));
}

TEST(BerTlvOracle, HandBuiltBer)
{
  // Accepted and refused inputs are mixed, because expectAgreement picks its checks from
  // libcrypto's verdict. 04 05 AA, 1F 81 and 04 84 80 00 00 00 take the refusal branch.
  const char* cases[] = {
    "30 80 04 01 AA 00 00",  "24 80 04 02 AA BB 24 80 04 01 CC 00 00 00 00",
    "04 81 01 AA",           "04 82 00 01 AA",  // long forms that are not minimal
    "04 84 00 00 00 01 AA",  "BF 81 02 03 DF 01 00", "5F 2D 02 70 6C", "04 05 AA",
    "1F 81",                 "04 84 80 00 00 00",
  };
  for (const char* c : cases) expectAgreement(hex(c));
}

// ---------------------------------------------------------------- COMPACT-TLV

TEST(CompactTlv, FindInHistoricalBytes)
{
  // One byte holds the tag in its high half and the length in its low half. In 31 C0 73 F8 21 80,
  // 31 is tag 3 with one byte, C0, and 73 is tag 7 with three bytes starting at offset 3. A zero
  // byte ends the search even if a good object follows, and damage behind a match does not spoil
  // the match.
  struct {
    const char* what;
    const char* bytes;
    unsigned int tag;
    long offset;  // of the value; -1 not found
    size_t length;
  } cases[] = {
    {"tag 3", "31 C0 73 F8 21 80", 3, 1, 1},
    {"tag 7", "31 C0 73 F8 21 80", 7, 3, 3},
    {"value runs past", "31 C0 73 F8 21", 7, -1, 0},
    {"earlier tag still found", "31 C0 73 F8 21", 3, 1, 1},
    {"absent", "31 C0 73 F8 21 80", 5, -1, 0},
    {"zero byte stops", "31 C0 00 52 AA BB", 5, -1, 0},
    {"empty value", "40 31 C0", 4, 1, 0},
    {"issuer data, 15 bytes", "4F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", 4, 1, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = hex(c.bytes);
    size_t n = 99;
    // Unlike asnBerTlvFindObject this returns the value, not the header. An empty value therefore
    // still gives a non-null pointer, with length 0.
    const unsigned char* p = asnCompactTlvFindObject(b.data(), b.size(), c.tag, &n);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p - b.data(), c.offset);
    EXPECT_EQ(n, c.length);
  }
}

TEST(CompactTlv, ReadWriteAndTags)
{
  const Bytes b = hex("73 F8 21 80");
  unsigned int tag = 0;
  size_t n = 0;
  const unsigned char* v = nullptr;
  EXPECT_EQ(asnCompactTlvReadHeader(b.data(), b.size(), &tag, &n), 1u);
  EXPECT_EQ(tag, 7u);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(asnCompactTlvReadObject(b.data(), b.size(), &tag, &v, &n), 4u);
  EXPECT_EQ(v, b.data() + 1);
  // Only 3 of the 4 bytes are offered, so the value announced by 73 does not fit.
  EXPECT_EQ(asnCompactTlvReadObject(b.data(), 3, &tag, &v, &n), 0u);
  EXPECT_EQ(asnCompactTlvReadHeader(hex("00").data(), 1, &tag, &n), 0u);

  // One byte more than the largest object, which is 1 header byte plus 15 value bytes.
  unsigned char out[17];
  struct {
    unsigned int tag;
    // Tag and length each have four bits and tag 0 is not allowed, so tag 16, length 16 and tag 0
    // fail even with room to spare. The 15/15 pair needs 16 bytes: size 16 passes, 15 does not.
    size_t length, size, result;
  } writes[] = {{7, 3, 17, 4}, {15, 15, 16, 16}, {1, 0, 1, 1}, {15, 15, 15, 0},
                {0, 1, 17, 0}, {16, 1, 17, 0},   {7, 16, 17, 0}};
  const unsigned char value[16] = {0xF8, 0x21, 0x80};
  for (const auto& w : writes) {
    // Folds both numbers into one label: tag 7 with length 3 shows as 703. The two 15/15 rows
    // share 1515 and differ only in size.
    SCOPED_TRACE(w.tag * 100 + w.length);
    EXPECT_EQ(asnCompactTlvWriteObject(w.tag, value, w.length, out, w.size), w.result);
  }
  ASSERT_EQ(asnCompactTlvWriteObject(7, value, 3, out, sizeof out), 4u);
  EXPECT_EQ(toHex(out, 4), "73 F8 21 80");
  EXPECT_EQ(asnCompactTlvWriteObject(7, value, 3, nullptr, 0), 4u);
  EXPECT_EQ(asnCompactTlvWriteObject(7, nullptr, 3, out, sizeof out), 0u);
  EXPECT_EQ(asnCompactTlvWriteHeader(7, 3, nullptr, 0), 1u);
  // A size of 0 matters once there is a destination; with a null one, as in the call before, the
  // same kind of call just measures.
  EXPECT_EQ(asnCompactTlvWriteHeader(7, 3, out, 0), 0u);
  EXPECT_EQ(asnCompactTlvWriteHeader(0, 3, nullptr, 0), 0u);

  // The BER form is 0x40 plus the tag, so 3 becomes 43, and 16 has no counterpart.
  EXPECT_EQ(asnCompactTlvConvertToBerTlvTag(3), 0x43u);
  EXPECT_EQ(asnCompactTlvConvertToBerTlvTag(15), 0x4Fu);
  EXPECT_EQ(asnCompactTlvConvertToBerTlvTag(16), 0u);
  EXPECT_EQ(asnCompactTlvConvertFromBerTlvTag(0x47), 7);
  // 0x40 would stand for tag 0, which is not a valid COMPACT-TLV tag. The failure value here is
  // -1, where the opposite conversion uses 0.
  EXPECT_EQ(asnCompactTlvConvertFromBerTlvTag(0x40), -1);
  EXPECT_EQ(asnCompactTlvConvertFromBerTlvTag(0x50), -1);
  EXPECT_EQ(asnCompactTlvConvertFromBerTlvTag(0x5F2D), -1);
}

}  // namespace
