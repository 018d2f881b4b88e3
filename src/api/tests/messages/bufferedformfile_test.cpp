// The buffering front of the file forms: whatever mix of reads, writes,
// seeks and position or length queries goes through it, the stream and the
// file behind it end up as the file alone would; small pieces reach the file
// in blocks; a failed write of the file is reported and not lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/messages/fileforms.h"
#include "suite_cli.h"

namespace {

using Block = BufferedFormFile;

std::vector<unsigned char> pattern(std::size_t n, unsigned seed)
{
  std::vector<unsigned char> v(n);
  std::uint32_t x = 0x9e3779b9u ^ seed;
  for (auto& c : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<unsigned char>(x);
  }
  return v;
}

// A memory file that counts the calls reaching it and can be told to fail
// its writes from the n-th on, or its reads.
class CountingFile : public MemFile {
public:
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    ++reads;
    if (failReads) {
      if (readCount != nullptr)
        *readCount = 0;
      return -1;
    }
    return MemFile::read(count, buff, readCount);
  }
  short write(std::uint64_t count, const void* buff) override
  {
    if (++writes >= failWritesFrom && failWritesFrom > 0)
      return -1;
    return MemFile::write(count, buff);
  }
  std::string text() const { return std::string(reinterpret_cast<const char*>(pBuf), static_cast<std::size_t>(len)); }

  int reads = 0;
  int writes = 0;
  int failWritesFrom = 0;
  bool failReads = false;
};

// Writes of the sizes the message engine uses (octet-string headers of a few
// octets, 4 KiB chunks) and sizes around and above the block: the file holds
// the concatenation once flushed, in far fewer writes than pieces.
TEST(BufferedFormFile, WritesReachTheFileInOrderAndInBlocks)
{
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    int repeat;
  };
  const Case cases[] = {
      {"engine pieces", {4, 4096}, 200},
      {"single octets", {1}, 3000},
      {"exactly a block", {Block::kBlock}, 3},
      {"small then larger than a block", {7, Block::kBlock + 13, 5}, 3},
      {"pieces that straddle the block end", {Block::kBlock - 1, 2, Block::kBlock / 2 + 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingFile file;
    std::string expected;
    std::size_t pieces = 0;
    {
      BufferedFormFile b(file);
      unsigned seed = 0;
      for (int r = 0; r < c.repeat; ++r) {
        for (std::size_t n : c.sizes) {
          const std::vector<unsigned char> data = pattern(n, ++seed);
          ASSERT_EQ(0, b.write(n, data.data()));
          expected.append(data.begin(), data.end());
          ++pieces;
          ASSERT_EQ(static_cast<std::int64_t>(expected.size()), b.get_pos());
          ASSERT_EQ(static_cast<std::int64_t>(expected.size()), b.length());
        }
      }
      ASSERT_EQ(0, b.flush());
      ASSERT_EQ(0, b.flush());
    }
    EXPECT_TRUE(file.text() == expected);
    const std::size_t blocks = expected.size() / Block::kBlock + 1;
    EXPECT_LE(static_cast<std::size_t>(file.writes), std::min(pieces, 2 * blocks));
  }
}

// Reads of many sizes over content of several blocks deliver the content
// exactly; a request is filled unless the end is reached, and the end shows
// as a short count, then 0.
TEST(BufferedFormFile, ReadsDeliverTheContentAndShortOnlyAtTheEnd)
{
  const std::vector<unsigned char> content = pattern(3 * Block::kBlock + 12345, 7);
  struct Case {
    const char* name;
    std::size_t piece;
  };
  const Case cases[] = {
      {"engine chunks", 4096},
      {"odd pieces", 1001},
      {"one octet at a time", 1},
      {"a block", Block::kBlock},
      {"more than a block", Block::kBlock + 3},
      {"all at once", 4 * Block::kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingFile file;
    ASSERT_EQ(0, file.write(content.size(), content.data()));
    ASSERT_EQ(0, file.set_pos(0));
    file.reads = 0;
    BufferedFormFile b(file);
    std::vector<unsigned char> got;
    std::vector<unsigned char> piece(c.piece);
    for (;;) {
      std::uint64_t n = 0;
      ASSERT_EQ(0, b.read(piece.size(), piece.data(), &n));
      ASSERT_LE(n, piece.size());
      got.insert(got.end(), piece.begin(), piece.begin() + static_cast<long>(n));
      if (n < piece.size()) {
        ASSERT_EQ(content.size(), got.size()) << "short count before the end";
        break;
      }
      ASSERT_EQ(static_cast<std::int64_t>(got.size()), b.get_pos());
    }
    std::uint64_t n = 1;
    EXPECT_EQ(0, b.read(piece.size(), piece.data(), &n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(got == content);
    EXPECT_LE(file.reads, static_cast<int>(content.size() / Block::kBlock) + 4);
  }
}

// A random mix of operations on the front and, as the reference, on a plain
// memory file: every answer and the final content agree.
TEST(BufferedFormFile, MixedOperationsBehaveAsThePlainFile)
{
  const std::size_t sizes[] = {1, 3, 4, 100, 4096, 5000, Block::kBlock - 2, Block::kBlock + 9};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    MemFile reference;
    CountingFile file;
    const std::vector<unsigned char> start = pattern(Block::kBlock + 777, seed);
    ASSERT_EQ(0, reference.write(start.size(), start.data()));
    ASSERT_EQ(0, file.write(start.size(), start.data()));
    ASSERT_EQ(0, reference.set_pos(0));
    ASSERT_EQ(0, file.set_pos(0));
    BufferedFormFile b(file);
    std::uint32_t x = seed * 2654435761u;
    auto next = [&x]() {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    for (int step = 0; step < 400; ++step) {
      const std::uint32_t r = next();
      const std::size_t n = sizes[(r >> 8) % (sizeof sizes / sizeof sizes[0])];
      switch (r % 5) {
      case 0:
      case 1: {
        std::vector<unsigned char> want(n), have(n);
        std::uint64_t wn = 0, hn = 0;
        ASSERT_EQ(reference.read(n, want.data(), &wn), b.read(n, have.data(), &hn));
        ASSERT_EQ(wn, hn) << "step " << step;
        ASSERT_EQ(0, std::memcmp(want.data(), have.data(), static_cast<std::size_t>(wn))) << "step " << step;
        break;
      }
      case 2:
      case 3: {
        const std::vector<unsigned char> data = pattern(n, r);
        ASSERT_EQ(reference.write(n, data.data()), b.write(n, data.data())) << "step " << step;
        break;
      }
      default: {
        const std::int64_t to = static_cast<std::int64_t>(next() % static_cast<std::uint32_t>(reference.length() + 1));
        ASSERT_EQ(reference.set_pos(to), b.set_pos(to)) << "step " << step;
        break;
      }
      }
      ASSERT_EQ(reference.get_pos(), b.get_pos()) << "step " << step;
      ASSERT_EQ(reference.length(), b.length()) << "step " << step;
    }
    ASSERT_EQ(0, b.flush());
    ASSERT_EQ(reference.len, file.len);
    EXPECT_EQ(0, std::memcmp(reference.pBuf, file.pBuf, static_cast<std::size_t>(file.len)));
  }
}

// The file refuses a write: the failure comes out of the flush (or of the
// write that needed room), and every later operation fails rather than
// carrying on past lost octets. A failed read comes out as it is.
TEST(BufferedFormFile, FailuresOfTheFileAreReported)
{
  const std::vector<unsigned char> data = pattern(4096, 1);
  {
    CountingFile file;
    file.failWritesFrom = 1;
    BufferedFormFile b(file);
    EXPECT_EQ(0, b.write(data.size(), data.data()));
    EXPECT_EQ(-1, b.flush());
    EXPECT_EQ(-1, b.flush());
    EXPECT_EQ(-1, b.write(data.size(), data.data()));
    std::uint64_t n = 0;
    std::vector<unsigned char> into(16);
    EXPECT_EQ(-1, b.read(into.size(), into.data(), &n));
    EXPECT_EQ(-1, b.set_pos(0));
  }
  {
    CountingFile file;
    file.failWritesFrom = 2;
    BufferedFormFile b(file);
    short status = 0;
    std::size_t written = 0;
    while (status == 0 && written < 3 * Block::kBlock) {
      status = b.write(data.size(), data.data());
      written += data.size();
    }
    EXPECT_EQ(-1, status) << "the second block's write failed in the file";
    EXPECT_EQ(-1, b.flush());
    EXPECT_EQ(static_cast<std::int64_t>(Block::kBlock), file.len);
  }
  {
    CountingFile file;
    ASSERT_EQ(0, file.write(data.size(), data.data()));
    ASSERT_EQ(0, file.set_pos(0));
    file.failReads = true;
    BufferedFormFile b(file);
    std::vector<unsigned char> into(100);
    std::uint64_t n = 5;
    EXPECT_EQ(-1, b.read(into.size(), into.data(), &n));
    EXPECT_EQ(0u, n);
  }
}

// Over a real file opened as the forms open theirs: what was written and
// flushed is on disk, and reading back through a fresh front gives it.
TEST(BufferedFormFile, RealFileRoundTrip)
{
  suitetest::ScratchDir dir;
  const std::string path = dir.file("stream.bin");
  const std::vector<unsigned char> content = pattern(2 * Block::kBlock + 4321, 9);
  {
    SafeFile out(0);
    ASSERT_EQ(1, out.fopen(path.c_str(), "wb+"));
    BufferedFormFile b(out);
    for (std::size_t at = 0; at < content.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, content.size() - at);
      const unsigned char header[4] = {0x04, 0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
      ASSERT_EQ(0, b.write(sizeof header, header));
      ASSERT_EQ(0, b.write(n, content.data() + at));
    }
    ASSERT_EQ(0, b.flush());
    ASSERT_EQ(1, out.fclose());
  }
  std::vector<unsigned char> expected;
  for (std::size_t at = 0; at < content.size(); at += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, content.size() - at);
    const unsigned char header[4] = {0x04, 0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    expected.insert(expected.end(), header, header + 4);
    expected.insert(expected.end(), content.begin() + static_cast<long>(at),
                    content.begin() + static_cast<long>(at + n));
  }
  EXPECT_TRUE(suitetest::readFile(path) == expected);

  File in;
  ASSERT_EQ(0, in.open(path.c_str(), "rb"));
  BufferedFormFile b(in);
  EXPECT_EQ(static_cast<std::int64_t>(expected.size()), b.length());
  std::vector<unsigned char> got(expected.size() + 10);
  std::uint64_t n = 0;
  ASSERT_EQ(0, b.read(got.size(), got.data(), &n));
  got.resize(static_cast<std::size_t>(n));
  EXPECT_TRUE(got == expected);
}

}  // namespace
