// A 1 GiB message signed and encrypted by one context and, as it is written,
// decrypted and verified by the S/MIME reader of another: nothing is kept
// on disk or whole in memory. The growth of the heap (with the address
// sanitizer, whose quarantine would swamp the resident set) or of the peak
// resident set stays below 64 MiB, and what comes out is what went in.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MemFile.h"
#include "src/src/keys/keymgr.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/mime/smimemessagereader.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query sits in
// an #if of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test on the same line.
#define SMIME_HEAP_SAMPLES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SMIME_HEAP_SAMPLES 1
#endif
#endif
#ifdef SMIME_HEAP_SAMPLES
// The sanitizer's count of live heap bytes (freed blocks in its quarantine
// not included).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace smimetest;

namespace {

// 2^30 = 1073741824 octets. The cast comes before the shift so that the arithmetic is done in 64
// bits.
constexpr std::uint64_t kSize = std::uint64_t(1) << 30;
// 65536 KiB, the unit in which both ways of measuring report.
constexpr long kLimitKiB = 64 * 1024;

// The text depends on the position alone: lines of 78 printable characters and CR LF. The source
// can therefore produce it piece by piece and the expected digest can be computed separately, with
// no copy kept.
char textByte(std::uint64_t i)
{
  const std::uint64_t col = i % 80;
  if (col == 78)
    return '\r';
  if (col == 79)
    return '\n';
  return static_cast<char>(' ' + (i / 80 * 7 + col) % 94);
}

class TextSource : public GenericFile {
public:
  explicit TextSource(std::uint64_t size) : size_(size) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    // A read gives at most 65536 octets, however many are asked for. At the end k is 0 and the
    // call still returns 0, so callers must detect the end by the count.
    const std::uint64_t k = std::min<std::uint64_t>({count, 65536, size_ - pos_});
    auto* p = static_cast<char*>(buff);
    for (std::uint64_t i = 0; i < k; ++i)
      p[i] = textByte(pos_ + i);
    pos_ += k;
    if (n != nullptr)
      *n = k;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    pos_ = static_cast<std::uint64_t>(p);
    return 0;
  }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos_); }
  std::int64_t length() const override { return static_cast<std::int64_t>(size_); }

private:
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

// Unused in the sanitizer build, hence the attribute. Gives 0 when the file cannot be opened or
// the field is absent.
[[maybe_unused]] long statusKiB(const char* field)
{
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return 0;
  char line[256];
  long v = 0;
  const std::size_t n = std::strlen(field);
  // The colon test demands the whole field name, not a mere prefix. strtol skips the blanks and
  // stops before the unit: "VmRSS:   5120 kB" gives 5120.
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':')
      v = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return v;
}

// The memory in use beyond the start, at its highest.
class MemoryWatch {
public:
  MemoryWatch()
  {
#ifdef SMIME_HEAP_SAMPLES
    base_ = static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    // On Linux, writing 5 here resets the peak resident set to the current one. Otherwise VmHWM
    // would still carry peaks from before the watch, and they would count as growth.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f != nullptr) {
      std::fputs("5", f);
      std::fclose(f);
    }
    base_ = statusKiB("VmRSS");
#endif
  }
  // Does nothing without the sanitizer, where the kernel tracks the peak itself and one reading in
  // grownKiB is enough.
  void sample()
  {
#ifdef SMIME_HEAP_SAMPLES
    peak_ = std::max(peak_, static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024) - base_);
#endif
  }
  long grownKiB()
  {
#ifndef SMIME_HEAP_SAMPLES
    peak_ = std::max(peak_, statusKiB("VmHWM") - base_);
#endif
    return peak_;
  }

private:
  long base_ = 0;
  long peak_ = 0;
};

// The output of the reading side: counted and digested, not kept.
class DigestSink : public GenericFile {
public:
  DigestSink() : md_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(md_, EVP_sha256(), nullptr); }
  ~DigestSink() override { EVP_MD_CTX_free(md_); }
  short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
  {
    if (n != nullptr)
      *n = 0;
    return -1;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    EVP_DigestUpdate(md_, buff, count);
    written += count;
    return 0;
  }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(written); }
  std::int64_t length() const override { return static_cast<std::int64_t>(written); }
  // Finalizes the context, so call it once and after the last write. The result is 32 raw octets,
  // built with a length because zeros may occur in it.
  std::string digest()
  {
    unsigned char d[32];
    unsigned n = 0;
    EVP_DigestFinal_ex(md_, d, &n);
    return std::string(reinterpret_cast<char*>(d), n);
  }
  std::uint64_t written = 0;

private:
  EVP_MD_CTX* md_;
};

// The output of the writing side: every piece goes straight to the reader.
class ReaderFeed : public GenericFile {
public:
  ReaderFeed(MimeMessageReader& r, MemoryWatch& w) : reader_(r), watch_(w) {}
  short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
  {
    if (n != nullptr)
      *n = 0;
    return -1;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    // After a code above 10 the reader gets no more data, so rc keeps the first such code for the
    // test to report.
    if (rc > 10)
      return -1;
    MemFile piece(const_cast<void*>(buff), static_cast<long>(count), 0, 0);
    rc = reader_.stepAnalyzeMsg(piece);
    written += count;
    // Sampled after each piece, while writer and reader are both in mid-message.
    watch_.sample();
    return rc > 10 ? -1 : 0;
  }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(written); }
  std::int64_t length() const override { return static_cast<std::int64_t>(written); }
  int rc = 0;
  std::uint64_t written = 0;

private:
  MimeMessageReader& reader_;
  MemoryWatch& watch_;
};

std::string expectedDigest()
{
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  TextSource src(kSize);
  std::string buf(65536, '\0');
  for (;;) {
    std::uint64_t n = 0;
    src.read(buf.size(), &buf[0], &n);
    if (n == 0)
      break;
    EVP_DigestUpdate(md, buf.data(), n);
  }
  unsigned char d[32];
  unsigned n = 0;
  EVP_DigestFinal_ex(md, d, &n);
  EVP_MD_CTX_free(md);
  return std::string(reinterpret_cast<char*>(d), n);
}

}  // namespace

TEST(SmimeLarge, GigabyteSignedEnvelopedStreamsThroughInBoundedMemory)
{
  Material material;
  ASSERT_TRUE(material.failed.empty()) << material.failed;
  const std::string expected = expectedDigest();
  for (bool multipart : {true}) {
    KeyCtx writer(material, "rsa");
    KeyCtx readerKeys(material, "rsa");
    KeyManager& km = readerKeys.ctx.keyManager;
    // The message is encrypted for the writer's signing certificate. The reader's context is made
    // from the same "rsa" material, so its own signing certificate serves as the one to decrypt
    // with.
    km.encCert = km.signCert;
    km.keyFlags |= KMF_DEC_KEY | KMF_DEC_CRT;

    SMIMEctx in(false, &readerKeys.ctx.report);
    in.mrvCtx = &readerKeys.ctx;
    in.streamMode = true;
    DigestSink content;
    in.reprocessOutput = &content;
    SMimeMessageReader reader(false, &readerKeys.ctx.report);
    reader.owner = &in;
    ASSERT_EQ(0, reader.startAnalyzeMsg());

    // Started after the keys, the expected digest and the reader are set up, so that just the
    // streaming counts as growth.
    MemoryWatch watch;
    {
      SMIMEctx out(false, &writer.ctx.report);
      out.mrvCtx = &writer.ctx;
      out.streamMode = true;
      out.mimeMultipart = multipart;
      out.mimeAttach = false;
      out.recipients.push_back(writer.ctx.keyManager.signCert);
      ReaderFeed feed(reader, watch);
      TextSource src(kSize);
      ASSERT_EQ(0, out.processMsgInit(MSG_SIGN | MSG_ENCRYPT, &feed)) << reportOf(writer.ctx);
      // One call drives the whole gigabyte. Its result is checked after feed.rc because a refusal
      // by the reader makes the feed's write fail, and the reader's report then names the cause.
      const int step = out.processMsgStep(&src, &feed);
      ASSERT_EQ(0, feed.rc) << reportOf(readerKeys.ctx);
      ASSERT_EQ(0, step) << reportOf(writer.ctx);
      ASSERT_EQ(0, out.processMsgFinish(&feed)) << reportOf(writer.ctx);
      ASSERT_EQ(0, feed.rc);
      EXPECT_GT(feed.written, kSize);
    }
    ASSERT_EQ(0, reader.finishAnalyzeMsg()) << reportOf(readerKeys.ctx);
    watch.sample();
    const long grown = watch.grownKiB();
    RecordProperty("memory_growth_kib", static_cast<int>(grown));
    EXPECT_LT(grown, kLimitKiB);

    ASSERT_NE(nullptr, reader.nested);
    EXPECT_EQ(MSG_VER_SIGN, reader.nested->operationFlags);
    EXPECT_EQ(kSize, content.written);
    EXPECT_EQ(expected, content.digest());
    std::string md;
    // The content went to the sink as it was read, so the structure is marked as holding none
    // before it is verified.
    in.signedData().encapContentInfo.contentPresent = 0;
    const int v = in.signedData().verify(km.signCert.get(), md);
    // -5: the signed attributes verify, the content was handed on.
    ASSERT_TRUE(v == 1 || (v == -5 && !md.empty())) << v;
    // Ties the signature to the streamed text: the digest that the pipe computed on the way must
    // equal the one verify handed back in md.
    MessageDigestCtx* d = in.outerPipe.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256);
    ASSERT_NE(nullptr, d);
    if (!d->isFinished())
      d->finish();
    std::string ours;
    d->getHash(ours);
    EXPECT_EQ(md, ours);
  }
}
