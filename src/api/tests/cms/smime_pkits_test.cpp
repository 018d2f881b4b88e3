// The PKITS S/MIME messages (python3-cryptography-vectors), read through by
// the MIME reader as they are, with their mixed line ends: the reader's
// digest of each signed part must be the digest of the part as Python's
// email package cuts it, and the signature part must reach the signature
// callback whole, whatever the split of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "LvSha2.h"
#include "src/api/cms/mimemessagereader.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "suite_need.h"

using namespace smimetest;

namespace {

const char kPkitsDir[] = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/smime";

// Reads to the end of `f` in blocks of up to 4096 bytes. A read error ends the loop just as a read
// of zero bytes does, so the caller gets what came before it and no error code.
std::string drain(GenericFile& f)
{
  std::string s;
  char b[4096];
  for (;;) {
    std::uint64_t got = 0;
    if (f.read(sizeof b, b, &got) != 0 || got == 0)
      return s;
    s.append(b, static_cast<std::size_t>(got));
  }
}

// Keeps only what the test compares: the signature bytes and how often a signed multipart began.
// Notes and attachments are drained and dropped, since the digest of the signed part is taken from
// the context set as `owner`, not from these callbacks.
class SignedPartReader : public MimeMessageReader {
public:
  std::string signature;
  int signedStarts = 0;

protected:
  int OnHeaderReaded(mime::MIMEHeader&) override { return 0; }
  int OnStartReadingSignedMultipart() override { return ++signedStarts, 0; }
  int OnStartReadingNote() override { return 0; }
  int OnStepReadingNote(GenericFile& d) override { return drain(d), 0; }
  int OnFinishReadingNote(GenericFile& d) override { return drain(d), 0; }
  int OnStartReadingAttachment(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingAttachment(GenericFile& d) override { return drain(d), 0; }
  int OnFinishReadingAttachment(GenericFile& d) override { return drain(d), 0; }
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingMultipart(GenericFile&) override { return 0; }
  int OnFinishReadingMultipart(GenericFile&) override { return 0; }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader&) override { return 0; }
  // May be called with the signature in several portions, so each one is appended. `analysed` is
  // set only on the call marked `last`.
  int OnAnalyzeMultipartSignature(GenericFile& d, bool last, bool& analysed) override
  {
    signature += drain(d);
    if (last)
      analysed = true;
    return 0;
  }
};

std::string hex(const std::string& b)
{
  static const char digits[] = "0123456789abcdef";
  std::string s;
  // The unsigned type matters: a byte such as 0xC5 gives the indexes 12 and 5, hence "c5", where a
  // signed char could give a negative index.
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string sha256(const std::string& data)
{
  LvSha256 h;
  h.process(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
  unsigned char out[32];
  h.getHash(32, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// A name other than the first three falls through to SHA-512.
LvHashAlgo hashNamed(const std::string& name)
{
  if (name == "sha1")
    return LV_HASH_DHF_ALGO_SHA1;
  if (name == "sha256")
    return LV_HASH_DHF_ALGO_SHA256;
  if (name == "sha384")
    return LV_HASH_DHF_ALGO_SHA384;
  return LV_HASH_DHF_ALGO_SHA512;
}

}  // namespace

TEST(SmimePkits, SignedPartsHashAsEmailCutsThem)
{
  SUITE_NEED_PATH(kPkitsDir, "python3-cryptography-vectors");
  std::string oracle;
  ASSERT_TRUE(suitetest::run(suitetest::ScratchDir(),
                             std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/signedcut.py " +
                                 kPkitsDir + "/*.eml",
                             oracle))
      << oracle;
  std::istringstream lines(oracle);
  std::string path, algorithm, expected, signatureDigest;
  int messages = 0;
  // One record is four fields separated by white space; the loop stops at the first incomplete
  // record.
  while (lines >> path >> algorithm >> expected >> signatureDigest) {
    ++messages;
    SCOPED_TRACE(path);
    const std::string msg = suitetest::readFile<std::string>(path);
    // The whole message comes first, then small and large pieces: 10000 bytes at 4096 are fed as
    // 4096, 4096 and 1808.
    for (std::size_t piece : {msg.size(), std::size_t(61), std::size_t(4096)}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      // Context and reader are new for each split, so no digest state or signature bytes carry
      // over from the previous one.
      MRVctx ctx;
      SMIMEctx s(true, &ctx.report);
      s.mrvCtx = &ctx;
      SignedPartReader r;
      r.owner = &s;
      int rc = r.startAnalyzeMsg();
      for (std::size_t at = 0; rc == 0 && at < msg.size(); at += piece) {
        const std::string part = msg.substr(at, piece);
        MemFile in(const_cast<char*>(part.data()), static_cast<long>(part.size()), 0, 0);
        rc = r.stepAnalyzeMsg(in);
      }
      // Finishing only after clean steps keeps the code of the first failure in `rc`.
      if (rc == 0)
        rc = r.finishAnalyzeMsg();
      ASSERT_EQ(0, rc);
      EXPECT_EQ(1, r.signedStarts);
      MessageDigestCtx* md = s.getSignEnvMsgCtx()->digests.getHashCtx(hashNamed(algorithm));
      ASSERT_NE(nullptr, md) << algorithm;
      // The digest may already be closed by the reader, so it is finished here only if still open.
      if (!md->isFinished())
        md->finish();
      std::string digest;
      md->getHash(digest);
      EXPECT_EQ(expected, hex(digest));
      // Always SHA-256, whatever `algorithm` the signed part uses.
      EXPECT_EQ(signatureDigest, hex(sha256(r.signature))) << "signature part not whole";
    }
  }
  // Without this lower bound, an empty script output would skip the loop and the test would pass
  // with nothing checked.
  EXPECT_GE(messages, 224);
}
