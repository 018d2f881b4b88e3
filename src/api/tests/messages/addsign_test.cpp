// Added (parallel) signatures through the entry points: CMS and S/MIME
// messages signed by openssl get our signer next to theirs, and openssl
// verifies both; Base64 in gives Base64 out, a text envelope the same
// envelope; enveloped data and other formats are refused with their report
// entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/addsignapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using suitetest::Bytes;

class AddSign : public protecttest::TrustedBase {
protected:
  std::string path(const std::string& name) const { return scratch.file(name); }
  bool sh(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }
  std::string carolSigns() const
  {
    return " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " ";
  }
  // The signer count of a DER CMS file, read by asn1crypto.
  int signers(const std::string& der)
  {
    std::string out;
    if (!sh("/usr/bin/python3 -c \"from asn1crypto import cms;print(len(cms.ContentInfo.load(open('" + der +
                "','rb').read())['content']['signer_infos']))\"",
            out))
      return -1;
    return std::atoi(out.c_str());
  }
};

// A message signed by openssl (carol) gets bob's signature as well: openssl
// verifies both signers over the unchanged content, in every input form.
TEST_F(AddSign, ParallelSignatureVerifiesWithOpenssl)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(40000, 3);
  suitetest::writeFile(path("data.bin"), data);
  suitetest::writeFile(path("text.txt"), std::string("a line of text\r\nand another\r\n"));
  const std::string ca = " -CAfile " + caFile();
  struct Case {
    const char* what;
    std::string make;     // makes in.msg
    std::string toDer;    // out.msg to out.der for the signer count
    std::string verify;   // openssl's verification of out.msg, the content to content.out
    const char* content;  // file the content must equal
  } cases[] = {
      {"bare CMS", "openssl cms -sign -nodetach -binary -outform DER -in data.bin" + carolSigns() + "-out in.msg",
       "cp out.msg out.der", "openssl cms -verify -binary -inform DER -in out.msg" + ca + " -out content.out",
       "data.bin"},
      {"Base64 CMS",
       "openssl cms -sign -nodetach -binary -outform DER -in data.bin" + carolSigns() +
           "-out in.der && base64 -w 64 in.der > in.msg",
       "tr -d '\\r' < out.msg | base64 -d > out.der",
       "tr -d '\\r' < out.msg | base64 -d > v.der && openssl cms -verify -binary -inform DER -in v.der" + ca +
           " -out content.out",
       "data.bin"},
      // CMS in a text envelope comes back in the same envelope, in lines of 64.
      {"CMS in BEGIN CMS armour",
       "openssl cms -sign -nodetach -binary -outform PEM -in data.bin" + carolSigns() + "-out in.msg",
       "test \"$(head -n 1 out.msg | tr -d '\\r')\" = '-----BEGIN CMS-----' && tr -d '\\r' < out.msg | "
       "awk 'length > 64 {exit 1}' && openssl cms -cmsout -inform PEM -in out.msg -outform DER -out out.der",
       "openssl cms -verify -binary -inform PEM -in out.msg" + ca + " -out content.out", "data.bin"},
      {"CMS in BEGIN PKCS7 armour",
       "openssl smime -sign -nodetach -binary -outform PEM -in data.bin" + carolSigns() + "-out in.msg",
       "test \"$(head -n 1 out.msg | tr -d '\\r')\" = '-----BEGIN PKCS7-----' && "
       "openssl pkcs7 -inform PEM -in out.msg -outform DER -out out.der",
       "openssl smime -verify -binary -inform PEM -in out.msg" + ca + " -out content.out", "data.bin"},
      {"opaque S/MIME", "openssl smime -sign -nodetach -binary -in data.bin" + carolSigns() + "-out in.msg",
       "openssl smime -pk7out -in out.msg | openssl pkcs7 -outform DER -out out.der",
       "openssl smime -verify -binary -in out.msg" + ca + " -out content.out", "data.bin"},
      {"multipart/signed S/MIME", "openssl smime -sign -in text.txt" + carolSigns() + "-out in.msg",
       "openssl smime -pk7out -in out.msg | openssl pkcs7 -outform DER -out out.der",
       "openssl smime -verify -in out.msg" + ca + " -out content.out", "text.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    ASSERT_TRUE(sh(c.make, log)) << log;
    std::remove(path("out.msg").c_str());
    const int rc = mrvAddMessageSignatureFile(ctx, path("in.msg").c_str(), path("out.msg").c_str(), 0);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_TRUE(sh(c.verify + " 2>&1", log)) << log;
    EXPECT_TRUE(suitetest::readFile(path("content.out")) == suitetest::readFile(path(c.content)));
    ASSERT_TRUE(sh(c.toDer, log)) << log;
    EXPECT_EQ(2, signers("out.der"));
    if (std::string(c.what) == "Base64 CMS") {
      EXPECT_TRUE(sh("tr -d '\\r' < out.msg > plain.b64 && awk 'length($0) > 64 { exit 1 }' plain.b64 && "
                     "! grep -q '[^A-Za-z0-9+/=]' plain.b64",
                     log))
          << "Base64 lines of at most 64 characters";
    }
    // Our verification lists both signers as positive.
    MsgInfo* info = nullptr;
    const int opened = mrvUnprotectMessageFile(ctx, path("out.msg").c_str(), nullptr, &info);
    ASSERT_TRUE(opened == 0 || opened == 10) << opened << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(2, info->GetCount());
    EXPECT_GE(info->status, 3);
    EXPECT_EQ(0, mrvDeleteObject(info));
  }

  // The memory form gives the same result.
  const Bytes in = suitetest::readFile(path("in.msg"));
  void* out = nullptr;
  long outLen = 0;
  const int rc = mrvAddMessageSignatureMem(ctx, in.data(), static_cast<long>(in.size()), &out, &outLen, 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  suitetest::writeFile(path("mem.msg"), msgctxtest::take(out, outLen));
  std::string log;
  EXPECT_TRUE(sh("openssl smime -verify -in mem.msg" + ca + " -out /dev/null 2>&1", log)) << log;
}

// An xmlsec1-signed enveloping document gets a second, XAdES signature of
// the same object: both verify here, and xmlsec1 still accepts the
// document's first signature.
TEST_F(AddSign, XmlDocumentGetsASecondSignature)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  mvXmlInit();
  // An enveloping signature: the added one signs the same object.
  suitetest::writeFile(
      path("t.xml"),
      std::string("<?xml version=\"1.0\"?>\n<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                  "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                  "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                  "<Reference URI=\"#obj\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                  "<DigestValue/></Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo>"
                  "<Object Id=\"obj\">aGVsbG8gb2JqZWN0</Object></Signature>\n"));
  std::string log;
  ASSERT_TRUE(sh("xmlsec1 --sign --privkey-pem " + materialFile("enc.key") + "," + materialFile("enc.pem") +
                     " --id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object --output in.xml t.xml 2>&1",
                 log))
      << log;
  const int rc = mrvAddMessageSignatureFile(ctx, path("in.xml").c_str(), path("out.xml").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  // The report is this operation's, profile included, in one root.
  const std::string report = ctxtest::reportOf(ctx);
  EXPECT_NE(std::string::npos, report.find("<RaportZabezpieczaniaWiadomosci><UzytyProfil>")) << report;
  EXPECT_EQ(report.find("</RaportZabezpieczaniaWiadomosci>"), report.rfind("</RaportZabezpieczaniaWiadomosci>"))
      << report;
  EXPECT_TRUE(sh("test $(grep -o '<[A-Za-z:]*Signature ' out.xml | wc -l) -eq 2", log)) << log;
  EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + caFile() +
                     " --id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object out.xml 2>&1",
                 log))
      << log;
  MsgInfo* info = nullptr;
  const int opened = mrvUnprotectMessageFile(ctx, path("out.xml").c_str(), nullptr, &info);
  ASSERT_TRUE(opened == 0 || opened == 10) << opened << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(2, info->GetCount());
  EXPECT_GE(info->status, 3);
  EXPECT_EQ(0, mrvDeleteObject(info));
}

// What takes no added signature: enveloped data and other formats give 89
// with their report texts, and the file form leaves no output behind.
TEST_F(AddSign, RefusalsAndFileForms)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(1000, 4));
  suitetest::writeFile(path("doc.pdf"), std::string("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"));
  std::string log;
  ASSERT_TRUE(sh("openssl cms -encrypt -binary -outform DER -aes-256-cbc -in data.bin -out env.p7m " +
                     materialFile("enc.pem"),
                 log))
      << log;
  struct Case {
    const char* file;
    int rc;
    const char* report;
  } cases[] = {
      {"env.p7m", 89, "Dodawanie podpisu nie jest wspierane dla zaszyfrowanych wiadomości"},
      {"doc.pdf", 89, "Dodawanie podpisu nie jest wspierane dla tego formatu"},
      {"data.bin", 89, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::remove(path("out.msg").c_str());
    EXPECT_EQ(c.rc, mrvAddMessageSignatureFile(ctx, path(c.file).c_str(), path("out.msg").c_str(), 0));
    if (c.report != nullptr) {
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find(c.report)) << ctxtest::reportOf(ctx);
    }
    EXPECT_TRUE(suitetest::readFile(path("out.msg")).empty());
    FILE* f = std::fopen(path("out.msg").c_str(), "rb");
    EXPECT_EQ(nullptr, f) << "the failed output is removed";
    if (f != nullptr)
      std::fclose(f);
  }

  // The memory form: length 0 passes the argument check and fails in the
  // detection; null outputs are refused.
  void* out = nullptr;
  long outLen = 0;
  const char empty[1] = {0};
  EXPECT_EQ(89, mrvAddMessageSignatureMem(ctx, empty, 0, &out, &outLen, 0));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(20, mrvAddMessageSignatureMem(ctx, empty, -1, &out, &outLen, 0));
  EXPECT_EQ(20, mrvAddMessageSignatureMem(ctx, empty, 1, nullptr, &outLen, 0));

  // An output naming the input is refused before anything is opened.
  ASSERT_TRUE(sh("openssl cms -sign -nodetach -binary -outform DER -in data.bin" + carolSigns() + "-out s.p7m", log));
  const Bytes before = suitetest::readFile(path("s.p7m"));
  ASSERT_TRUE(sh("ln -sf s.p7m alias.p7m", log));
  EXPECT_EQ(57, mrvAddMessageSignatureFile(ctx, path("s.p7m").c_str(), path("alias.p7m").c_str(), 0));
  EXPECT_TRUE(suitetest::readFile(path("s.p7m")) == before);
}

}  // namespace

namespace {

const std::string kStampTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

// A time-stamped added signature: the new signer carries a token from the
// authority double that openssl ts accepts over its signature value; the
// existing signer gets none.
TEST(AddSignStamp, NewSignerCarriesAToken)
{
  ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
  std::unique_ptr<nettest::NetContext> net = tstest::TsaWorld::get().context();
  suitetest::ScratchDir scratch;
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=grace -days 3 -out c.pem "
                             "&& openssl pkcs8 -topk8 -nocrypt -in k.pem -outform DER -out k.p8 && openssl x509 -in c.pem "
                             "-outform DER -out c.der && head -c 3000 /dev/urandom > c.bin && openssl cms -sign -binary "
                             "-nodetach -in c.bin -signer c.pem -inkey k.pem -outform DER -out att.p7",
                             log))
      << log;
  MRVctx& ctx = net->ctx;
  const Bytes key = suitetest::readFile(scratch.file("k.p8"));
  ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
  const Bytes der = suitetest::readFile(scratch.file("c.der"));
  auto cert = std::make_shared<SignedCertificate>();
  ASSERT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  ctx.keyManager.signCert = cert;
  ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
  ctx.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
  ctx.authDone = 1;
  ctx.initDone = 1;
  ctx.funAvailable = 0x7;
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));

  const int rc = mrvAddMessageSignatureFile(&ctx, scratch.file("att.p7").c_str(), scratch.file("out.p7").c_str(), 1);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&ctx);
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in out.p7 -noverify -out v.bin && cmp v.bin c.bin",
                             log))
      << log;
  ASSERT_TRUE(suitetest::run(scratch, "rm -rf cut && mkdir cut && " + kStampTool + " stamps out.p7 cut", log)) << log;
  EXPECT_NE(std::string::npos, log.find("stamps=1")) << log;
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  EXPECT_TRUE(suitetest::run(scratch,
                             "for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                                 w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                             log))
      << log;
}

}  // namespace
