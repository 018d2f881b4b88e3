// Re-processing of S/MIME messages made by `openssl smime -sign`: a signer
// added to a multipart/signed and to a pkcs7-mime message, fed whole and in
// small pieces. openssl verifies the result and finds both signers; Python's
// email package reads the framing back, with the micalg parameter naming the
// old hash and the new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

// Drives messages written by the openssl command line through the re-processing calls of SMIMEctx
// and checks the results with outside tools. The fixture shares one Material across the suite,
// while its scratch directory is where the tests and the commands exchange files under fixed
// names. One test adds a signer across several framings, sizes and ways of feeding; the other
// expects a given return code for damaged input or a refused request. In both, framedContext has
// to configure the SMIMEctx before reprocess runs init, steps and finish.
std::string text(std::size_t n)
{
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "Line " + std::to_string(i) + " of the note.\r\n";
  // Cuts to exactly n octets, usually inside a line. For 300, ten lines of 21 octets and four of
  // 22 give 298, the next brings 320, and the cut leaves only its "Li", so the content has no
  // final line end.
  s.resize(n);
  return s;
}

// Lets contents that differ only in CR LF against bare LF compare equal; other differences still
// show.
std::string withoutCR(std::string s)
{
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

class SmimeReprocessFramed : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  // A fatal failure here keeps the test body from running on incomplete material.
  void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  // openssl's message over `content` (text mode: the content gets a
  // text/plain header) with `options`.
  std::string opensslSigned(const std::string& options, const std::string& content)
  {
    suitetest::writeFile(scratch.file("note.txt"), content);
    std::string log;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_TRUE(sh("openssl smime -sign -md sha256 -in note.txt -signer " + mat("rsa.crt") + " -inkey " +
                       mat("rsa.key") + " " + options + " -out old.eml",
                   log))
        << log;
    return suitetest::readFile<std::string>(scratch.file("old.eml"));
  }

  // init, steps over pieces of `piece` octets (0: whole), finish.
  static int reprocess(SMIMEctx& s, std::uint32_t flags, const std::string& in, std::size_t piece, MemFile& out)
  {
    int rc = s.reprocessMsgInit(flags, &out);
    if (rc > 10)
      return rc;
    // Empty input makes the step 0 too, but the loop then never starts. The last piece may be
    // short: 200 octets in pieces of 61 give three steps of 61 and one of 17.
    const std::size_t step = piece == 0 ? in.size() : piece;
    for (std::size_t at = 0; at < in.size(); at += step) {
      MemFile input(const_cast<char*>(in.data() + at), static_cast<long>(std::min(step, in.size() - at)), 0, 0);
      if ((rc = s.reprocessMsgStep(&input, &out)) > 10)
        return rc;
    }
    rc = s.reprocessMsgFinish(&out);
    // Codes from 1 to 10 do not stop the run and come back as 0, so callers see either 0 or the
    // first code above 10.
    return rc > 10 ? rc : 0;
  }

  // The EC key of the material signs with SHA-384, so that the new signer's
  // hash differs from openssl's.
  static void framedContext(SMIMEctx& s, KeyCtx& k)
  {
    k.ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true, false);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    // Keeps the MIME framing in play; the bare CMS setting would not suit these messages.
    s.pkcs7Only = false;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

TEST_F(SmimeReprocessFramed, SignerAddedToOpensslMessageVerifies)
{
  struct Case {
    const char* name;
    const char* options;
    std::size_t size;
    const char* type;
    const char* micalg;  // null: single part
  } cases[] = {
      {"multipart/signed, CR LF", "-crlfeol", 300, "multipart/signed", "sha-256,sha-384"},
      {"multipart/signed, bare LF as openssl writes it", "", 300, "multipart/signed", "sha-256,sha-384"},
      {"multipart/signed over many chunks", "-crlfeol", 30000, "multipart/signed", "sha-256,sha-384"},
      {"pkcs7-mime", "-nodetach -crlfeol", 300, "application/x-pkcs7-mime", nullptr},
      {"pkcs7-mime over many chunks", "-nodetach", 30000, "application/x-pkcs7-mime", nullptr},
  };
  for (const Case& c : cases) {
    const std::string content = text(c.size);
    const std::string old = opensslSigned(c.options, content);
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(61), std::size_t(4096)}) {
      // Single-octet pieces would mean over 30000 steps for the large messages, so these get three
      // feeds and the small ones four: 18 runs in all.
      if (piece == 1 && c.size > 1000)
        continue;
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      // Key context and SMIMEctx are new for each feed, while the openssl message is made once per
      // case, so the feeds differ only in how the same octets are cut.
      KeyCtx k(*material_, "ec");
      SMIMEctx s(false, &k.ctx.report);
      framedContext(s, k);
      MemOut out;
      ASSERT_EQ(0, reprocess(s, MSG_SIGN, old, piece, out)) << reportOf(k.ctx);
      suitetest::writeFile(scratch.file("new.eml"), out.bytes());

      std::string log;
      EXPECT_TRUE(sh("openssl smime -verify -in new.eml -CAfile " + mat("ca.crt") +
                         " -signer signers.pem -out verified.txt",
                     log))
          << log << "\n" << out.text().substr(0, 2000);
      EXPECT_EQ(withoutCR(content), withoutCR(suitetest::readFile<std::string>(scratch.file("verified.txt"))));
      std::string certs;
      // When verifying, openssl takes -signer as an output file and writes the signers'
      // certificates there. The old RSA signer and the added EC one make two.
      ASSERT_TRUE(sh("grep -c 'BEGIN CERTIFICATE' signers.pem", certs));
      EXPECT_EQ("2\n", certs) << "both signers verified";

      std::string framing;
      ASSERT_TRUE(sh("/usr/bin/python3 -c \"import email,sys; m=email.message_from_bytes(open('new.eml','rb').read()); "
                     "print(m.get_content_type(), m.get_param('micalg'), m.is_multipart() and len(m.get_payload()))\"",
                     framing))
          << framing;
      // Python prints None for the absent micalg of a single part, and False because
      // is_multipart() ends the "and" before the length. A multipart line reads "multipart/signed
      // sha-256,sha-384 2", the 2 being content and signature.
      const std::string expected = std::string(c.type) + " " + (c.micalg != nullptr ? c.micalg : "None") + " " +
                                   (c.micalg != nullptr ? "2" : "False") + "\n";
      EXPECT_EQ(expected, framing);
    }
  }
}

// A signature time-stamp request, a counter-signature and the other flags go
// through the framing too; what the framing refuses.
TEST_F(SmimeReprocessFramed, RefusalsAndDamagedFraming)
{
  const std::string multipart = opensslSigned("-crlfeol", text(200));
  const std::string single = opensslSigned("-nodetach -crlfeol", text(200));
  // Drops everything from the signature part's own header onwards, the closing boundary included.
  std::string noSignature = multipart.substr(0, multipart.rfind("Content-Type: application/x-pkcs7-signature"));
  std::string enveloped = single;
  // Only the smime-type in the header changes; the CMS in the body is still signed data, so the
  // declared type alone leads to the refusal.
  enveloped.replace(enveloped.find("signed-data"), 11, "enveloped-data");
  std::string truncated = single.substr(0, single.size() / 2);
  // In this table 89 goes with input that cannot be read as a complete signed message, and 113
  // with a declared type or a requested form that is refused.
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::string input;
    int rc;
  } cases[] = {
      {"no MIME header at all", MSG_SIGN, "just text\r\n", 89},
      {"a plain text message", MSG_SIGN, "Content-Type: text/plain\r\n\r\nhello\r\n", 89},
      {"multipart/signed without its signature part", MSG_SIGN, noSignature, 89},
      {"enveloped single part", MSG_SIGN, enveloped, 113},
      {"truncated single part", MSG_SIGN, truncated, 89},
      {"archive form of a multipart/signed message", MSG_ADD_ARCHIVE, multipart, 113},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCtx k(*material_, "ec");
    SMIMEctx s(false, &k.ctx.report);
    framedContext(s, k);
    MemOut out;
    // The input goes in whole, and the code may come from init, step or finish; the test does not
    // pin down which.
    EXPECT_EQ(c.rc, reprocess(s, c.flags, c.input, 0, out));
  }
}
