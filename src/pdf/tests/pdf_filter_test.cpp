// The Flate filter: round trips, a fixed zlib stream, and inflation that is
// bounded in size.
#include "pdffilter.h"
#include "pdfobject.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

std::string zlibOf(const std::string& plain)
{
  uLongf n = compressBound(plain.size());
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(plain.data()), plain.size(),
                9) != Z_OK)
    throw std::runtime_error("zlib compress2 failed");
  out.resize(n);
  return out;
}

std::string pseudoRandom(std::size_t n)
{
  std::string s(n, '\0');
  std::uint32_t x = 0x12345678;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(PdfFlate, RoundTrips)
{
  const std::string cases[] = {"", "a", "q 1 0 0 1 0 0 cm Q", std::string(65536, 'x'), std::string(65537, '\0'),
                               pseudoRandom(1 << 20)};
  for (const std::string& plain : cases) {
    SCOPED_TRACE(plain.size());
    std::string packed;
    compress(plain, packed);
    // zlib's own inflater reads what we deflate...
    std::string check(plain.size() + 1, '\0');
    uLongf n = check.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&check[0]), &n, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    EXPECT_EQ(check.substr(0, n), plain);
    // ...and we read what it deflates at another level.
    std::string back;
    decompress(zlibOf(plain).data(), zlibOf(plain).size(), back);
    EXPECT_EQ(back, plain);
  }
}

TEST(PdfFlate, FixedStream)
{
  const std::string hello("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 13);
  std::string out;
  decompress(hello.data(), hello.size(), out);
  EXPECT_EQ(out, "hello");
  // A stream cut before its end gives what it holds; bytes after the end are ignored.
  const std::string big = zlibOf(std::string(200000, 'z'));
  decompress(big.data(), big.size() - 6, out);
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ(out, std::string(out.size(), 'z'));
  const std::string trailing = hello + "garbage";
  decompress(trailing.data(), trailing.size(), out);
  EXPECT_EQ(out, "hello");
}

TEST(PdfFlate, BadInputIsAFormatError)
{
  // Empty input, a bad header, a bad block type, a bad stored-block length.
  const std::string cases[] = {"", "abc", "\x78\x9c\x07", std::string("\x78\x9c\x01\x05\x00\x00\x00", 7)};
  for (const std::string& data : cases) {
    std::string out = "kept";
    EXPECT_THROW(decompress(data.data(), data.size(), out), PdfFmtException);
    EXPECT_EQ(out, "kept");
  }
}

TEST(PdfFlate, OutputIsCapped)
{
  const std::string atCap = zlibOf(std::string(kPdfMaxInflatedSize, '\0'));
  std::string out;
  decompress(atCap.data(), atCap.size(), out);
  EXPECT_EQ(out.size(), kPdfMaxInflatedSize);
  out.clear();
  // A bomb of one byte more fails whole; nothing is cut silently.
  const std::string bomb = zlibOf(std::string(kPdfMaxInflatedSize + 1, '\0'));
  EXPECT_LT(bomb.size(), 100000u);
  out = "kept";
  EXPECT_THROW(decompress(bomb.data(), bomb.size(), out), PdfFmtException);
  EXPECT_EQ(out, "kept");
}

}  // namespace
