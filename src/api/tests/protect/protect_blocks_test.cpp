// Protecting files of several I/O blocks through the file form: the content
// keeps its 4 KiB segments in the signed message whatever block the form
// reads and writes, openssl verifies and decrypts what we made, and the
// content comes back whole, also when it ends just past a block. Opening
// such files through the file form reads and writes them in blocks, not in
// the engine's 4 KiB pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/core/zirizbuffer.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/ctxapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/protect/protectapi_int.h"

namespace {

using suitetest::Bytes;

std::string certificateList(const Bytes& der)
{
  std::string list("\0\4", 2);
  std::uint64_t n = der.size();
  for (int i = 0; i < 8; ++i)
    list.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  list.append(der.begin(), der.end());
  list.append("\0\0", 2);
  return list;
}

class ProtectBlocks : public protecttest::TrustedBase {
protected:
  std::string path(const std::string& name) const { return scratch.file(name); }
  bool openssl(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }
};

// The content of a bare signed CMS message in DER as its definite segments:
// the lengths of the octet strings inside the indefinite [0] OCTET STRING.
std::vector<std::size_t> segmentLengths(const Bytes& der, const Bytes& content)
{
  std::vector<std::size_t> lengths;
  const auto first = std::search(der.begin(), der.end(), content.begin(), content.begin() + 64);
  if (first == der.end() || first - der.begin() < 4)
    return lengths;
  std::size_t at = static_cast<std::size_t>(first - der.begin()) - 4;
  while (at + 4 <= der.size() && der[at] == 0x04 && der[at + 1] == 0x82) {
    const std::size_t n = (static_cast<std::size_t>(der[at + 2]) << 8) | der[at + 3];
    lengths.push_back(n);
    at += 4 + n;
  }
  if (at + 2 <= der.size() && der[at] == 0x04 && der[at + 1] < 0x80) {
    lengths.push_back(der[at + 1]);
  }
  return lengths;
}

TEST_F(ProtectBlocks, SignedAndEncryptedFilesOfSeveralBlocks)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  ctx->serverMode = true;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 8, 0));
  const std::string list = certificateList(suitetest::readFile(materialFile("enc.der")));
  const std::string keys = " -recip " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {
      {"three blocks and a piece", 3 * BufferedFormFile::kBlock + 1001},
      {"one octet past a block", BufferedFormFile::kBlock + 1},
      {"exactly two blocks", 2 * BufferedFormFile::kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes content = msgctxtest::content(c.size, static_cast<unsigned>(c.size));
    suitetest::writeFile(path("in.bin"), content);
    std::string out;

    int rc = mrvProtectMessageFile(ctx, nullptr, path("in.bin").c_str(), path("signed").c_str(), MSG_SIGN);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_TRUE(openssl("openssl cms -verify -binary -inform DER -in signed -CAfile " + caFile() + " -out got.bin", out))
        << out;
    EXPECT_TRUE(content == suitetest::readFile(path("got.bin")));
    const std::vector<std::size_t> segments = segmentLengths(suitetest::readFile(path("signed")), content);
    ASSERT_EQ((c.size + 4095) / 4096, segments.size());
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
      ASSERT_EQ(4096u, segments[i]) << "segment " << i;
    EXPECT_EQ(c.size - 4096 * (segments.size() - 1), segments.back());

    rc = mrvProtectMessageFile(ctx, list.data(), path("in.bin").c_str(), path("enc").c_str(), MSG_ENCRYPT);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_TRUE(openssl("openssl cms -decrypt -binary -inform DER -in enc -out dec.bin" + keys, out)) << out;
    EXPECT_TRUE(content == suitetest::readFile(path("dec.bin")));
  }
}

// The process's read and write system calls so far (/proc/self/io).
struct SysCalls {
  long reads = -1;
  long writes = -1;
};

SysCalls sysCalls()
{
  SysCalls c;
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr)
    return c;
  char line[128];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "syscr:", 6) == 0)
      c.reads = std::strtol(line + 6, nullptr, 10);
    else if (std::strncmp(line, "syscw:", 6) == 0)
      c.writes = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return c;
}

// 8 MiB of content signed (openssl's message and ours) and encrypted, opened
// by the file form into a file: the content comes back whole, and the files
// move in blocks (about 32 of 256 KiB each way, where 4 KiB pieces would
// take 2048 calls each way).
TEST_F(ProtectBlocks, OpenedFilesMoveInBlocks)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  ctx->serverMode = true;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 8, 0));
  const std::size_t size = 32 * BufferedFormFile::kBlock + 777;
  const Bytes content = msgctxtest::content(size, 7u);
  suitetest::writeFile(path("in.bin"), content);
  const std::string list = certificateList(suitetest::readFile(materialFile("enc.der")));
  std::string out;
  int rc = mrvProtectMessageFile(ctx, nullptr, path("in.bin").c_str(), path("ours.p7m").c_str(), MSG_SIGN);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  rc = mrvProtectMessageFile(ctx, list.data(), path("in.bin").c_str(), path("enc.p7m").c_str(), MSG_ENCRYPT);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  ASSERT_TRUE(openssl("openssl cms -sign -binary -nodetach -outform DER -in in.bin -out theirs.p7m -signer " +
                          materialFile("enc.pem") + " -inkey " + materialFile("enc.key"),
                      out))
      << out;
  // Verification builds the signer's path, which a server-mode context does not.
  ctx->serverMode = false;
  MRVctx* recipient = carol();
  ASSERT_NE(nullptr, recipient);

  struct Case {
    const char* name;
    const char* file;
    MRVctx* opener;
  };
  const Case cases[] = {
      {"our signed message", "ours.p7m", ctx},
      {"openssl's signed message", "theirs.p7m", ctx},
      {"our enveloped message", "enc.p7m", recipient},
  };
  // Besides the content the process makes a few hundred small writes of its
  // own (threads of the context signalling each other).
  const long limit = 2 * static_cast<long>(size / BufferedFormFile::kBlock) + 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path("opened.bin").c_str());
    MsgInfo* info = nullptr;
    const SysCalls before = sysCalls();
    ASSERT_GE(before.writes, 0);
    rc = mrvUnprotectMessageFile(c.opener, path(c.file).c_str(), path("opened.bin").c_str(), &info);
    const SysCalls after = sysCalls();
    if (info != nullptr)
      mrvDeleteObject(info);
    std::string why;
    ZirizTextBuffer::getInstance()->getZirizTxt(why);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << " " << why << ctxtest::reportOf(c.opener);
    EXPECT_TRUE(content == suitetest::readFile(path("opened.bin")));
    EXPECT_LT(after.writes - before.writes, limit);
    EXPECT_LT(after.reads - before.reads, limit);
  }
}

// A file form signing while the context's calls are cancelled reads no
// block of its input: the call answers 165 and the output file of that name
// stays as it was. Allowed again, the same call signs.
TEST_F(ProtectBlocks, CancelledFileSigningAnswers165AndWritesNothing)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("in.bin"), std::string(3 * BufferedFormFile::kBlock, 'c'));
  struct Case {
    const char* name;
    int (*sign)(MRVctx*, const char*, const char*);
  };
  const Case cases[] = {
      {"attached", [](MRVctx* c, const char* in, const char* out) {
         return mrvProtectMessageFile(c, nullptr, in, out, MSG_SIGN);
       }},
      {"detached", [](MRVctx* c, const char* in, const char* out) { return mrvDetachedSignMessageFile(c, in, out, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suitetest::writeFile(path("out.p7m"), std::string("the user's own file"));
    ASSERT_EQ(0, mrvCancelPendingCalls(ctx, 1));
    EXPECT_EQ(165, c.sign(ctx, path("in.bin").c_str(), path("out.p7m").c_str()));
    EXPECT_EQ("the user's own file", suitetest::readFile<std::string>(path("out.p7m")));
    ASSERT_EQ(0, mrvCancelPendingCalls(ctx, 0));
    const int rc = c.sign(ctx, path("in.bin").c_str(), path("out.p7m").c_str());
    EXPECT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_NE("the user's own file", suitetest::readFile<std::string>(path("out.p7m")));
  }
}

}  // namespace
