// Protecting files of several I/O blocks through the file form: the content
// keeps its 4 KiB segments in the signed message whatever block the form
// reads and writes, openssl verifies and decrypts what we made, and the
// content comes back whole, also when it ends just past a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/fileforms.h"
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

}  // namespace
