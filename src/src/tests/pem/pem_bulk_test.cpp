// A 1 GiB content protected as an ENCRYPTED (Base64) message and read back
// streams through bounded memory: the content is generated as it is read,
// the message lives in a scratch file removed afterwards, and the plaintext
// goes into a digesting sink. The peak resident set may grow by less than
// 64 MiB over the whole round trip.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "File.h"
#include "src/src/tests/pem/pem_test_support.h"
#include "src/src/pem/pemprotect.h"
#include "src/src/pem/pemunprotect.h"
#include "suite_need.h"

namespace {

using namespace pemtest;

constexpr std::int64_t kSize = std::int64_t(1) << 30;

// Bytes of a fixed pseudo-random sequence, made as they are read.
class Generated : public GenericFile {
public:
  explicit Generated(std::int64_t size) : total(size) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    const std::uint64_t n = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(total - pos));
    unsigned char* p = static_cast<unsigned char*>(buff);
    for (std::uint64_t i = 0; i < n; ++i)
      p[i] = byteAt(pos + static_cast<std::int64_t>(i));
    pos += static_cast<std::int64_t>(n);
    if (readCount != nullptr)
      *readCount = n;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    if (p < 0 || p > total)
      return -1;
    pos = p;
    return 0;
  }
  std::int64_t get_pos() const override { return pos; }
  std::int64_t length() const override { return total; }
  static unsigned char byteAt(std::int64_t i)
  {
    std::uint64_t x = static_cast<std::uint64_t>(i / 8) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 32;
    return static_cast<unsigned char>(x >> (8 * (i % 8)));
  }

private:
  std::int64_t total;
  std::int64_t pos = 0;
};

// Digests and counts what is written to it.
class DigestSink : public GenericFile {
public:
  DigestSink() : md(EVP_MD_CTX_new()) { EVP_DigestInit_ex(md, EVP_sha256(), nullptr); }
  ~DigestSink() override { EVP_MD_CTX_free(md); }
  short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
  {
    if (n != nullptr)
      *n = 0;
    return -1;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    EVP_DigestUpdate(md, buff, count);
    written += static_cast<std::int64_t>(count);
    return 0;
  }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return written; }
  std::int64_t length() const override { return written; }
  std::string digest()
  {
    unsigned char d[32];
    unsigned int n = 0;
    EVP_DigestFinal_ex(md, d, &n);
    return std::string(reinterpret_cast<char*>(d), n);
  }
  std::int64_t written = 0;

private:
  EVP_MD_CTX* md;
};

long peakKiB()
{
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.compare(0, 6, "VmHWM:") == 0)
      return std::stol(line.substr(6));
  return -1;
}

TEST(PemBulk, OneGibibyteEncryptedInBoundedMemory)
{
  Pki& k = pki();
  UserCtx u(k.rsa2048);
  suitetest::ScratchDir dir;
  const std::string path = dir.file("bulk.pem");
  // The Base64 message takes about 1.4 GiB of scratch space.
  SUITE_SKIP_UNLESS(suitetest::freeBytes(dir.path()) >= (3ull << 30), "less than 3 GiB free for the 1.4 GiB message");
  // Start the measurement from what the set-up left resident.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = peakKiB();
  ASSERT_GT(before, 0);

  std::string expected;
  {
    Generated content(kSize);
    File out;
    ASSERT_EQ(0, out.open(path.c_str(), "wb+"));
    RecipientPaths none(true);
    ASSERT_EQ(0, protect(&out, nullptr, &content, none, 69, &u.ctx)) << u.report();
    out.close();
    // The reference digest of the same bytes, made apart from the product.
    DigestSink reference;
    content.set_pos(0);
    std::vector<unsigned char> buf(1 << 20);
    for (std::uint64_t n = 1; n > 0;) {
      content.read(buf.size(), buf.data(), &n);
      reference.write(n, buf.data());
    }
    expected = reference.digest();
  }
  {
    File in;
    ASSERT_EQ(0, in.open(path.c_str(), "rb"));
    PEMinfo info;
    PEManalyzer a;
    ASSERT_EQ(0, a.init(&in));
    ASSERT_EQ(0, a.start_analize(&info));
    DigestSink plain;
    MsgInfo* result = nullptr;
    ASSERT_EQ(0, unprotect(&plain, nullptr, &info, &in, &u.ctx, &result)) << u.report();
    std::unique_ptr<MsgInfo> owned(result);
    EXPECT_EQ(kSize, plain.written);
    EXPECT_TRUE(plain.digest() == expected);
    EXPECT_EQ(4, owned->status);
  }
  const long grown = peakKiB() - before;
  EXPECT_LT(grown, 64L * 1024) << "peak resident set grew by " << grown << " KiB";
  std::remove(path.c_str());
}

}  // namespace
