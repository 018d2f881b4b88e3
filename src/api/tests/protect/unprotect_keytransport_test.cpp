// An enveloped message whose RSA-transported key was tampered, opened through
// the unprotect entry point with the recipient's key in a PKCS#12 file and
// with the same key on a SoftHSM token: both give the same code, error text
// and report, whichever octet of the encrypted key was changed, so that the
// token's answer to a bad padding (CKR_GENERAL_ERROR) tells nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/api/core/errtextapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protectapi.h"
#include "src/api/tests/protect/protect_testutil.h"

namespace {

using suitetest::Bytes;

class UnprotectKeyTransport : public protecttest::TrustedBase {
protected:
  // frank: an RSA key certified for key encipherment, in a key file and,
  // written from outside, on a token "kt" of its own.
  static void SetUpTestSuite()
  {
    TrustedBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    const std::string tool = std::string("pkcs11-tool --module ") + ctxtest::kModule + " --login --pin " +
                             ctxtest::kPin + " --token-label kt ";
    const std::vector<std::string> commands = {
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out frank.key",
        "openssl req -new -key frank.key -subj /CN=frank -out frank.csr",
        "openssl x509 -req -in frank.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 1024 -extfile encext.cnf "
        "-out frank.pem",
        "openssl x509 -in frank.pem -outform DER -out frank.der",
        "openssl pkey -in frank.key -pubout -out frank.pub",
        std::string("openssl pkcs12 -export -legacy -in frank.pem -inkey frank.key -passout pass:") + ctxtest::kPin +
            " -out frank.p12",
        std::string("softhsm2-util --init-token --free --label kt --so-pin 12345678 --pin ") + ctxtest::kPin,
        tool + "--write-object frank.key --type privkey --usage-decrypt --usage-sign --id 01 --label k01",
        tool + "--write-object frank.pub --type pubkey --usage-decrypt --usage-sign --id 01 --label k01",
        tool + "--write-object frank.der --type cert --id 01 --label c01",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  MRVctx* keyFileOfFrank()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KEY_TRANSPORT_FILE")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, materialFile("frank.p12")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    MRVctx* c = authenticated(p);
    if (c != nullptr)
      trust(c);
    return c;
  }
  // An enveloped content that is no signed message is opened a second time
  // within the same call, and a PIN given once serves one call: whether or
  // not the profile keeps its session between calls.
  MRVctx* tokenOfFrank(bool keepSession)
  {
    MrvProfile* p = tokenProfile(ctxtest::kModule, "kt");
    if (keepSession) {
      EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, ctxtest::le8(1)));
    }
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DKEY_TOKEN, std::string("kt")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DKEY_ID, std::string(1, '\x01')));
    MRVctx* c = authenticated(p);
    if (c != nullptr)
      trust(c);
    return c;
  }

  struct Opened {
    int rc = -1;
    std::string text;  // the error text of the code
    std::string report;
    Bytes content;
  };
  Opened open(MRVctx* ctx, const Bytes& message)
  {
    // The decryption PIN serves one operation (option 5 at 0: a PIN is
    // forgotten once handed out).
    EXPECT_EQ(0, mrvSetOption(ctx, 5, 0));
    EXPECT_EQ(0, mrvStorePIN(ctx, 2, ctxtest::kPin));
    suitetest::writeFile(scratch.file("in.der"), message);
    (void)std::remove(scratch.file("out.bin").c_str());
    MsgInfo* info = nullptr;
    Opened o;
    o.rc = mrvUnprotectMessageFile(ctx, scratch.file("in.der").c_str(), scratch.file("out.bin").c_str(), &info);
    if (info != nullptr)
      EXPECT_EQ(0, mrvDeleteObject(info));
    o.report = ctxtest::reportOf(ctx);
    const char* text = mrvErrorText(ctx, o.rc);
    o.text = text != nullptr ? text : "";
    // A failure never names the module's CKR_OK as its cause.
    EXPECT_EQ(std::string::npos, o.text.find("zwróciła błąd: OK")) << o.text;
    o.content = suitetest::readFile(scratch.file("out.bin"));
    return o;
  }
};

}  // namespace

TEST_F(UnprotectKeyTransport, TamperedKeyOpensAlikeInAKeyFileAndOnAToken)
{
  MRVctx* file = keyFileOfFrank();
  MRVctx* token = tokenOfFrank(true);
  MRVctx* closing = tokenOfFrank(false);
  ASSERT_NE(nullptr, file);
  ASSERT_NE(nullptr, token);
  ASSERT_NE(nullptr, closing);
  suitetest::writeFile(scratch.file("data.bin"), msgctxtest::content(3000, 5));
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -encrypt -binary -aes256 -in data.bin -outform DER -out m.der " +
                                 materialFile("frank.pem") +
                                 " && /usr/bin/python3 -c \"from asn1crypto import cms; print(cms.ContentInfo.load("
                                 "open('m.der','rb').read())['content']['recipient_infos'][0].chosen"
                                 "['encrypted_key'].native.hex())\" > ek.hex",
                             log))
      << log;
  const Bytes message = suitetest::readFile(scratch.file("m.der"));
  const std::string hex = suitetest::readFile<std::string>(scratch.file("ek.hex"));
  Bytes key;
  for (std::size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    key.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  ASSERT_EQ(256u, key.size());
  const auto where = std::search(message.begin(), message.end(), key.begin(), key.end());
  ASSERT_NE(message.end(), where);
  const std::size_t at = static_cast<std::size_t>(where - message.begin());

  // The untouched message opens in all three, the token's session that the
  // profile does not keep closed after the call.
  const Bytes data = suitetest::readFile(scratch.file("data.bin"));
  for (MRVctx* ctx : {file, token, closing}) {
    const Opened o = open(ctx, message);
    EXPECT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << " " << o.text << "\n" << o.report;
    EXPECT_EQ(data, o.content);
  }
  EXPECT_EQ(-1, closing->keyManager.pkcs11Dev.isSession);
  EXPECT_FALSE(closing->keyManager.sessionHeldForCall);
  struct Case {
    const char* what;
    std::size_t octet;
  } cases[] = {{"first octet", 0}, {"an octet in the middle", 128}, {"last octet", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes tampered = message;
    tampered[at + c.octet] ^= 0x01;
    const Opened soft = open(file, tampered);
    for (MRVctx* ctx : {token, closing}) {
      SCOPED_TRACE(ctx == token ? "session kept" : "session closed after the call");
      const Opened onToken = open(ctx, tampered);
      // Neither gives the content; the code is not the card's and the
      // session key step reads as done in both. A bad padding gives the
      // stand-in session key, whose secret is drawn once per process: the
      // content it deciphers ends in a well-formed CBC padding about once in
      // 256 runs, and then both open the same garbage of about the content's
      // length; else both refuse it.
      if (soft.rc <= 10) {
        EXPECT_TRUE(soft.rc == 0 || soft.rc == 10) << soft.rc << "\n" << soft.report;
        EXPECT_LE(soft.content.size(), data.size() + 16);
        EXPECT_GE(soft.content.size() + 16, data.size());
      }
      EXPECT_NE(44, onToken.rc) << onToken.text << "\n" << onToken.report;
      EXPECT_NE(data, soft.content);
      EXPECT_EQ(soft.rc, onToken.rc) << soft.report << "\n----\n" << onToken.report;
      EXPECT_EQ(soft.text, onToken.text);
      EXPECT_EQ(soft.report, onToken.report);
      EXPECT_EQ(soft.content, onToken.content);
      EXPECT_EQ(std::string::npos, onToken.report.find("C_Decrypt")) << onToken.report;
    }
  }
}
