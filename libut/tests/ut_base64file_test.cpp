#include "Base64.h"
#include "Base64File.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace uttest;

namespace {

std::string writeThrough(const std::vector<std::string>& pieces, int lineLen = 64)
{
  MemFile inner;
  {
    Base64File b(&inner, lineLen, 0);
    for (const auto& p : pieces) EXPECT_EQ(b.write(p.size(), p.data()), 0);
  }
  return memText(inner);
}

struct ReadResult {
  std::string data;
  short status;
};

ReadResult readOnce(Base64File& b, std::uint64_t n)
{
  std::string buf(n, '\0');
  std::uint64_t got = 99;
  const short st = b.read(n, &buf[0], &got);
  buf.resize(got);
  return {buf, st};
}

}  // namespace

TEST(Base64FileWrite, LineLayout)
{
  const std::string d = randomBytes(200, 1);
  const std::string e48 = [&] {
    std::string o(64, '\0');
    base64_encode_buffer(d.data(), 48, &o[0]);
    return o;
  }();
  EXPECT_EQ(writeThrough({d.substr(0, 48)}), e48 + "\r\n");
  const std::string t49 = writeThrough({d.substr(0, 49)});
  EXPECT_EQ(t49.size(), 70u);
  EXPECT_EQ(t49.substr(0, 66), e48 + "\r\n");
  EXPECT_EQ(t49.substr(68), "==");
  EXPECT_EQ(writeThrough({"a", "b", "c"}), "YWJj");
  // However the data is split, the text is the same.
  std::string whole;
  for (int i = 0; i < 3; ++i) whole += d;
  const std::string ref = writeThrough({whole});
  std::mt19937 gen(5);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<std::string> pieces;
    for (std::size_t off = 0; off < whole.size();) {
      const std::size_t n = std::min<std::size_t>(gen() % 70, whole.size() - off);
      pieces.push_back(whole.substr(off, n));
      off += n;
    }
    ASSERT_EQ(writeThrough(pieces), ref) << trial;
  }
  for (std::size_t p = 64; p < ref.size(); p += 66) EXPECT_EQ(ref.substr(p, 2), "\r\n");
  EXPECT_EQ(ref.size(), 800u + 2 * 12);

  // A failing inner stream makes write and flush fail.
  FlakyFile failing({}, ~0ULL, 0);
  Base64File b(&failing, 64, 0);
  EXPECT_EQ(b.write(3, "abc"), -1);
  EXPECT_EQ(b.write(1, "a"), 0);  // only kept
  EXPECT_EQ(b.flush(), -1);
  EXPECT_THROW(Base64File(nullptr, 64, 0), ZirizException);
}

TEST(Base64FileWrite, OpensslDecodesWhatWeWrite)
{
  TempDir dir;
  for (std::size_t n : {1u, 47u, 48u, 1000u, 5000u}) {
    const std::string data = randomBytes(n, static_cast<unsigned>(n));
    writeFile(dir.file("t"), writeThrough({data.substr(0, n / 3), data.substr(n / 3)}) + "\n");
    EXPECT_EQ(runCommand("openssl base64 -d -in " + dir.file("t")), data) << n;
  }
}

TEST(Base64FileRead, EdgeCases)
{
  {
    MemFile t(const_cast<char*>("QUJD"), 4, 0);
    Base64File b(&t, 64, 0);
    for (const char* want : {"A", "B", "C", ""}) {
      ReadResult r = readOnce(b, 1);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.data, want);
    }
  }
  struct Case { const char* text; unsigned long limit; std::uint64_t ask; const char* data; short status; } cases[] = {
      {"QUJD\r\nRA==", 0, 10, "ABCD", 0},
      {"QUJDRA", 0, 10, "ABC", -1},       // incomplete group at the end
      {"QQ==", 0, 2, "A", 0},
      {"QUJDRA==", 4, 10, "ABC", 0},      // the limit ends the text after 4 characters
      {"QUJDRA==", 6, 10, "ABC", -1},     // ... and in the middle of a group
      {"QU*D", 0, 3, "", -1},
      {"QQ==QUJD", 0, 10, "AABC", 0},     // padding ends only its group
      {"QQ==QUJD", 0, 2, "AA", 0},
      {" Q\tU\nJ\vD\f\r", 0, 3, "ABC", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemFile t(const_cast<char*>(c.text), static_cast<long>(std::strlen(c.text)), 0);
    Base64File b(&t, 64, c.limit);
    ReadResult r = readOnce(b, c.ask);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.data, c.data);
  }
  FlakyFile failing("QUJD", 0);
  Base64File b(&failing, 64, 0);
  EXPECT_EQ(readOnce(b, 3).status, -1);
}

// Reading in random pieces gives the data back. (A short read of the inner
// stream marks the end of the text, so the inner stream delivers in full.)
TEST(Base64FileRead, RandomPiecesRoundTrip)
{
  const std::string data = randomBytes(10000, 3);
  MemFile text;
  base64_encode_buffer_to_file(data.data(), data.size(), &text, 76);
  std::mt19937 gen(9);
  for (int trial = 0; trial < 10; ++trial) {
    MemFile inner(text.pBuf, static_cast<long>(text.len), 0);
    Base64File b(&inner, 64, 0);
    std::string got;
    for (;;) {
      ReadResult r = readOnce(b, 1 + gen() % (trial < 5 ? 5 : 4000));
      ASSERT_EQ(r.status, 0);
      if (r.data.empty()) break;
      got += r.data;
    }
    ASSERT_EQ(got, data) << trial;
    EXPECT_EQ(b.get_pos(), 10000);
  }
}

TEST(Base64FileRead, LengthAndSetPos)
{
  MemFile t(const_cast<char*>("xxQUJDRA=="), 10, 0);
  t.set_pos(2);
  Base64File b(&t, 64, 0);
  EXPECT_EQ(readOnce(b, 1).data, "A");
  EXPECT_EQ(b.length(), 4);
  EXPECT_EQ(b.get_pos(), 1);  // only what was delivered, not the bytes held back
  EXPECT_EQ(readOnce(b, 10).data, "BCD");  // length() left the position alone
  EXPECT_EQ(b.set_pos(2), 0);
  EXPECT_EQ(b.get_pos(), 2);
  EXPECT_EQ(readOnce(b, 1).data, "C");
  EXPECT_EQ(b.get_pos(), 3);
  EXPECT_EQ(b.set_pos(5), -1);  // beyond the decoded text
  EXPECT_EQ(b.set_pos(0), 0);
  EXPECT_EQ(readOnce(b, 10).data, "ABCD");

  MemFile bad(const_cast<char*>("QUJDR"), 5, 0);
  Base64File c(&bad, 64, 0);
  EXPECT_EQ(c.length(), -1);

  // New limits start again elsewhere in the inner stream.
  MemFile two(const_cast<char*>("QUJDRUZH"), 8, 0);
  Base64File d(&two, 64, 4);
  EXPECT_EQ(d.length(), 3);
  EXPECT_EQ(d.set_decode_limits(4, 0), 0);
  EXPECT_EQ(d.length(), 3);
  EXPECT_EQ(readOnce(d, 10).data, "EFG");
}

// A reader that checks its position after every piece (as the ASN.1 reader
// does) sees exactly the bytes it was given, read in pieces of any size.
TEST(Base64FileRead, PositionFollowsDeliveredBytes)
{
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::string text = writeThrough({plain}, 16);
  for (std::uint64_t piece : {1u, 2u, 4u, 5u, 7u}) {
    MemFile t(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
    Base64File b(&t, 64, 0);
    std::string got;
    while (got.size() < plain.size()) {
      const ReadResult r = readOnce(b, piece);
      ASSERT_EQ(r.status, 0);
      ASSERT_FALSE(r.data.empty());
      got += r.data;
      EXPECT_EQ(b.get_pos(), static_cast<std::int64_t>(got.size())) << "piece " << piece;
    }
    EXPECT_EQ(got, plain);
  }
}

namespace {

// An inner stream that counts the characters taken from it.
class CountingFile : public GenericFile {
public:
  explicit CountingFile(std::string text) : text_(std::move(text)) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* got) override
  {
    const std::uint64_t n = std::min<std::uint64_t>(count, text_.size() - pos_);
    std::memcpy(buff, text_.data() + pos_, n);
    pos_ += n;
    taken += n;
    if (got) *got = n;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    if (p < 0 || static_cast<std::uint64_t>(p) > text_.size()) return -1;
    pos_ = static_cast<std::uint64_t>(p);
    return 0;
  }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos_); }
  std::int64_t length() const override { return static_cast<std::int64_t>(text_.size()); }

  std::uint64_t taken = 0;

private:
  std::string text_;
  std::uint64_t pos_ = 0;
};

struct BlockAccessCase {
  const char* name;
  std::uint64_t block;
  bool lookBack;     // peeks at each block's first bytes, then seeks back to them
  bool askLength;    // asks for the length before each block
  bool badEnd;       // the text ends in a character that does not decode
};

class Base64FileBlocks : public ::testing::TestWithParam<BlockAccessCase> {};

}  // namespace

// A caller that seeks to each block in turn (and back within it, and asks for
// the length on the way, as the ASN.1 reader does) gets the right bytes while
// the text is taken from the inner stream a bounded number of times, not once
// more per block.
TEST_P(Base64FileBlocks, EachBlockCostsItsOwnText)
{
  const BlockAccessCase& c = GetParam();
  const std::string plain = randomBytes(96 * 1024 + 7, 11);
  std::string text = writeThrough({plain});
  if (c.badEnd) text += "!";
  CountingFile inner(text);
  Base64File b(&inner, 64, 0);
  for (std::uint64_t at = 0; at < plain.size(); at += c.block) {
    if (c.askLength) EXPECT_EQ(b.length(), c.badEnd ? -1 : static_cast<std::int64_t>(plain.size()));
    ASSERT_EQ(b.set_pos(static_cast<std::int64_t>(at)), 0) << at;
    const std::uint64_t n = std::min<std::uint64_t>(c.block, plain.size() - at);
    // Where the text does not decode, the blocks before its end still do.
    if (c.badEnd && at + n == plain.size()) break;
    if (c.lookBack) {
      ASSERT_EQ(readOnce(b, 2).data, plain.substr(at, 2));
      ASSERT_EQ(b.set_pos(static_cast<std::int64_t>(at)), 0) << at;
    }
    const ReadResult r = readOnce(b, n);
    ASSERT_EQ(r.status, 0) << at;
    ASSERT_EQ(r.data, plain.substr(at, n)) << at;
    EXPECT_EQ(b.get_pos(), static_cast<std::int64_t>(at + n));
  }
  EXPECT_LE(inner.taken, 4 * text.size()) << "text taken again for every block";
}

const BlockAccessCase kBlockCases[] = {
    {"Forward", 500, false, false, false},
    {"ForwardOddBlocks", 333, false, false, false},
    {"LookBack", 512, true, false, false},
    {"LookBackOddBlocks", 1001, true, false, false},
    {"LengthEachBlock", 700, false, true, false},
    {"LengthOfBadTextEachBlock", 700, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Base64FileBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockAccessCase>& i) { return std::string(i.param.name); });

// Seeks in any order, far and near, backwards and forwards, read the bytes of
// the plain data at that place, whatever the reading states kept on the way.
TEST(Base64FileRead, SeeksInAnyOrderReadTheRightBytes)
{
  const std::string plain = randomBytes(40 * 1024 + 2, 5);
  const std::string text = writeThrough({plain}, 76);
  MemFile inner(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  Base64File b(&inner, 76, 0);
  std::mt19937 gen(9);
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t at = gen() % plain.size();
    const std::uint64_t n = 1 + gen() % 5000;
    ASSERT_EQ(b.set_pos(static_cast<std::int64_t>(at)), 0) << at;
    const ReadResult r = readOnce(b, n);
    ASSERT_EQ(r.status, 0) << at;
    ASSERT_EQ(r.data, plain.substr(at, n)) << at << "+" << n;
  }
  EXPECT_EQ(b.set_pos(static_cast<std::int64_t>(plain.size()) + 1), -1);
  EXPECT_EQ(b.set_pos(3), 0);
  EXPECT_EQ(readOnce(b, 3).data, plain.substr(3, 3));
}
