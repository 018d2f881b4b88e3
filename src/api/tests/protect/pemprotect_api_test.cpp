// RFC 1421 messages made for the recipients of an address list through the
// file and memory forms, opened by the recipient's context, with the
// MIC-ONLY second output; the forms' refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/addrlist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/pemprotectapi.h"
#include "src/api/protect/protectapi_int.h"

namespace {

using suitetest::Bytes;

bool exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class PemProtectApi : public protecttest::TrustedBase {
protected:
  // dave: an encryption certificate whose subject carries an e-mail address,
  // so that every kind of address list can name him; his key file; the DER
  // of his subject name as asn1crypto writes it.
  static void SetUpTestSuite()
  {
    TrustedBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    const std::vector<std::string> commands = {
        "openssl req -new -newkey rsa:2048 -nodes -keyout dave.key -subj /CN=dave/emailAddress=dave@example.org "
        "-out dave.csr",
        "openssl x509 -req -in dave.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 512 -extfile encext.cnf "
        "-outform DER -out dave.der",
        "openssl x509 -inform DER -in dave.der -out dave.pem",
        std::string("openssl pkcs12 -export -legacy -in dave.pem -inkey dave.key -passout pass:") + ctxtest::kPin +
            " -out dave.p12",
        "/usr/bin/python3 -c \"from asn1crypto import x509; open('dave-dn.der','wb').write("
        "x509.Certificate.load(open('dave.der','rb').read()).subject.dump())\"",
        // erin: an RSA key on a token of her own, whose certificate also
        // enciphers keys.
        std::string("softhsm2-util --init-token --free --label pem --so-pin 12345678 --pin ") + ctxtest::kPin,
        erinTool() + "--keypairgen --key-type rsa:2048 --id 01 --label k01",
        erinTool() + "--read-object --type pubkey --id 01 -o erin-pub.der",
        "openssl pkey -pubin -inform DER -in erin-pub.der -out erin-pub.pem",
        "openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 768 -force_pubkey erin-pub.pem "
        "-subj /CN=erin -extfile encext.cnf -outform DER -out erin.der",
        erinTool() + "--write-object erin.der --type cert --id 01 --label c01",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }
  static std::string erinTool()
  {
    return std::string("pkcs11-tool --module ") + ctxtest::kModule + " --login --pin " + ctxtest::kPin +
           " --token-label pem ";
  }
  // erin's context: signing and decryption key on her token.
  MRVctx* erin()
  {
    MrvProfile* p = tokenProfile(ctxtest::kModule, "pem");
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DKEY_TOKEN, std::string("pem")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DKEY_ID, std::string(1, '\x01')));
    MRVctx* c = authenticated(p);
    if (c != nullptr)
      trust(c);
    return c;
  }
  MRVctx* dave()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("PEM_PROTECT_DAVE")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, materialFile("dave.p12")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    MRVctx* c = authenticated(p);
    if (c != nullptr)
      trust(c);
    return c;
  }

  // An address list naming carol by her certificate.
  std::vector<char> carolList()
  {
    std::vector<char> list(4096);
    EXPECT_EQ(0, mrvInitAdrListAPI(list.data(), static_cast<int>(list.size())));
    const Bytes der = suitetest::readFile(materialFile("enc.der"));
    EXPECT_EQ(0, mrvAddCertToAdrListMemAPI(list.data(), static_cast<int>(list.size()), der.data(),
                                           static_cast<long>(der.size())));
    return list;
  }
  // carol's reading of a message: the content, or the result code as text.
  std::string opened(MRVctx* reader, const Bytes& message)
  {
    void* out = nullptr;
    long outLen = 0;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMsgMem(reader, message.data(), static_cast<long>(message.size()), &out, &outLen,
                                      nullptr, nullptr, &info);
    const Bytes content = msgctxtest::take(out, outLen);
    std::string status;
    if (info != nullptr) {
      status = info->status == 2 ? " negative" : "";
      mrvDeleteObject(info);
    }
    if (rc > 10)
      return "rc " + std::to_string(rc);
    return std::string(content.begin(), content.end()) + status;
  }
  static std::string head(const Bytes& message)
  {
    const std::string s(message.begin(), message.end());
    const std::size_t p = s.find("Proc-Type:");
    return p == std::string::npos ? std::string() : s.substr(p, s.find('\n', p) - p);
  }
};

TEST_F(PemProtectApi, MemoryFormsForEveryKindOpenForTheRecipient)
{
  // The writer also enciphers the key for its own user: carol writes to
  // herself, and a second context of hers reads.
  MRVctx* bob = carol();
  MRVctx* carolCtx = carol();
  ASSERT_NE(nullptr, bob);
  ASSERT_NE(nullptr, carolCtx);
  const std::vector<char> list = carolList();
  const std::string text = "a message for carol\n";
  struct Row {
    int type;
    const char* proc;
  } rows[] = {{'E', "Proc-Type: 4,ENCRYPTED"}, {'S', "Proc-Type: 4,ENCRYPTED,"}, {'M', "Proc-Type: 4,MIC-ONLY"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<char>(r.type));
    void* out = nullptr;
    long outLen = 0;
    void* out2 = nullptr;
    long out2Len = 0;
    ASSERT_EQ(0, mrvProtectMsgMemAPI(bob, list.data(), text.data(), static_cast<long>(text.size()), &out, &outLen,
                                     &out2, &out2Len, r.type))
        << ctxtest::reportOf(bob);
    const Bytes message = msgctxtest::take(out, outLen);
    const Bytes copy = msgctxtest::take(out2, out2Len);
    EXPECT_EQ(0u, head(message).find(r.proc)) << head(message);
    EXPECT_EQ("Proc-Type: 4,MIC-ONLY", head(copy).substr(0, 21));
    EXPECT_EQ(text, opened(carolCtx, message));
    EXPECT_EQ(text, opened(carolCtx, copy));
  }
  // 'M' needs no list.
  void* out = nullptr;
  long outLen = 0;
  ASSERT_EQ(0, mrvProtectMsgMemAPI(bob, nullptr, text.data(), static_cast<long>(text.size()), &out, &outLen,
                                   nullptr, nullptr, 'M'));
  EXPECT_EQ(text, opened(carolCtx, msgctxtest::take(out, outLen)));
}

// A key on a token opens RFC 1421 messages as a key file does: erin's token
// decrypts what carol encrypts for her and what erin encrypts for carol and
// herself; carol opens erin's messages, whose MIC the token signed.
TEST_F(PemProtectApi, TokenKeysOpenAndWriteMessages)
{
  MRVctx* erinCtx = erin();
  MRVctx* carolCtx = carol();
  ASSERT_NE(nullptr, erinCtx);
  ASSERT_NE(nullptr, carolCtx);
  const std::vector<char> toCarol = carolList();
  std::vector<char> toErin(4096);
  ASSERT_EQ(0, mrvInitAdrListAPI(toErin.data(), static_cast<int>(toErin.size())));
  const Bytes erinDer = suitetest::readFile(materialFile("erin.der"));
  ASSERT_EQ(0, mrvAddCertToAdrListMemAPI(toErin.data(), static_cast<int>(toErin.size()), erinDer.data(),
                                         static_cast<long>(erinDer.size())));
  const std::string text(5000, 'e');
  struct Row {
    const char* name;
    MRVctx* writer;
    const std::vector<char>* list;
    int type;
    std::vector<MRVctx*> readers;
  } rows[] = {
      {"carol writes to erin", carolCtx, &toErin, 'E', {erinCtx}},
      {"carol writes to erin, binary body", carolCtx, &toErin, 'S', {erinCtx}},
      {"erin writes to carol and herself", erinCtx, &toCarol, 'E', {carolCtx, erinCtx}},
      {"erin writes to carol and herself, binary body", erinCtx, &toCarol, 'S', {carolCtx, erinCtx}},
  };
  // The token's PINs serve one operation each.
  auto pins = [](MRVctx* ctx) {
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
    EXPECT_EQ(0, mrvStorePIN(ctx, 2, ctxtest::kPin));
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    void* out = nullptr;
    long outLen = 0;
    pins(r.writer);
    ASSERT_EQ(0, mrvProtectMsgMemAPI(r.writer, r.list->data(), text.data(), static_cast<long>(text.size()), &out,
                                     &outLen, nullptr, nullptr, r.type))
        << ctxtest::reportOf(r.writer);
    const Bytes message = msgctxtest::take(out, outLen);
    for (MRVctx* reader : r.readers) {
      pins(reader);
      EXPECT_EQ(text, opened(reader, message)) << ctxtest::reportOf(reader);
    }
  }
  // A message for carol alone is not erin's to open.
  void* out = nullptr;
  long outLen = 0;
  ASSERT_EQ(0, mrvProtectMsgMemAPI(carolCtx, toCarol.data(), text.data(), static_cast<long>(text.size()), &out,
                                   &outLen, nullptr, nullptr, 'E'));
  pins(erinCtx);
  EXPECT_EQ("rc 95", opened(erinCtx, msgctxtest::take(out, outLen)));
}

// Every kind of address list names dave (the text form by his e-mail
// address, a name built item by item, a name's DER, his certificate, issuer
// and subject as text, the subject as text); carol's context, which holds
// his certificate in its database, writes each encrypting kind, and dave's
// own context opens the message and its MIC-ONLY copy ('M' leaves the
// list unread).
TEST_F(PemProtectApi, EveryListKindReachesTheRecipient)
{
  MRVctx* writer = carol();
  MRVctx* reader = dave();
  ASSERT_NE(nullptr, writer);
  ASSERT_NE(nullptr, reader);
  const Bytes cert = suitetest::readFile(materialFile("dave.der"));
  long installed = 0;
  ASSERT_EQ(0, mrvInstallMemCrtAPI(writer, reinterpret_cast<const char*>(cert.data()), static_cast<int>(cert.size()),
                                   1, &installed))
      << ctxtest::reportOf(writer);
  const Bytes dn = suitetest::readFile(materialFile("dave-dn.der"));
  const char* const subject = "EMAILADDRESS=dave@example.org,CN=dave";

  struct Kind {
    const char* name;
    std::function<int(char*, int)> build;
  } kinds[] = {
      {"text", [](char* l, int n) { std::snprintf(l, static_cast<std::size_t>(n), " dave@example.org "); return 0; }},
      {"built name",
       [](char* l, int n) {
         int rc = mrvBuildDnAdrListAPI(l, n, 0, nullptr);
         if (rc == 0)
           rc = mrvBuildDnAdrListAPI(l, n, 'n', "dave");
         if (rc == 0)
           rc = mrvBuildDnAdrListAPI(l, n, 'e', "dave@example.org");
         return rc == 0 ? mrvBuildDnAdrListAPI(l, n, 1, nullptr) : rc;
       }},
      {"name DER", [&](char* l, int n) { return mrvAddDnToAdrListMemAPI(l, n, dn.data(), static_cast<long>(dn.size())); }},
      {"certificate",
       [&](char* l, int n) { return mrvAddCertToAdrListMemAPI(l, n, cert.data(), static_cast<long>(cert.size())); }},
      {"issuer and subject", [&](char* l, int n) { return mrvAddIssuerSubjectToAdrListAPI(l, n, "CN=ca", subject); }},
      {"subject", [&](char* l, int n) { return mrvAddSubjectToAdrListAPI(l, n, subject); }},
  };
  const std::string text = "a message for dave\n";
  for (const Kind& k : kinds) {
    std::vector<char> list(4096);
    ASSERT_EQ(0, mrvInitAdrListAPI(list.data(), static_cast<int>(list.size())));
    ASSERT_EQ(0, k.build(list.data(), static_cast<int>(list.size()))) << k.name;
    for (int type : {'E', 'S', 'M'}) {
      SCOPED_TRACE(std::string(k.name) + ", " + static_cast<char>(type));
      void* out = nullptr;
      long outLen = 0;
      void* out2 = nullptr;
      long out2Len = 0;
      ASSERT_EQ(0, mrvProtectMsgMemAPI(writer, list.data(), text.data(), static_cast<long>(text.size()), &out, &outLen,
                                       &out2, &out2Len, type))
          << ctxtest::reportOf(writer);
      const Bytes message = msgctxtest::take(out, outLen);
      const Bytes copy = msgctxtest::take(out2, out2Len);
      EXPECT_EQ(0u, head(message).find(type == 'M' ? "Proc-Type: 4,MIC-ONLY" : "Proc-Type: 4,ENCRYPTED"))
          << head(message);
      EXPECT_EQ(text, opened(reader, message));
      EXPECT_EQ(text, opened(reader, copy));
    }
  }
  // A name nobody in the database holds: no recipient.
  std::vector<char> list(4096);
  ASSERT_EQ(0, mrvInitAdrListAPI(list.data(), static_cast<int>(list.size())));
  ASSERT_EQ(0, mrvAddSubjectToAdrListAPI(list.data(), static_cast<int>(list.size()), "CN=nobody"));
  void* out = nullptr;
  long outLen = 0;
  EXPECT_EQ(91, mrvProtectMsgMemAPI(writer, list.data(), text.data(), static_cast<long>(text.size()), &out, &outLen,
                                    nullptr, nullptr, 'E'));
  EXPECT_EQ(nullptr, out);
}

TEST_F(PemProtectApi, FileFormWritesBothMessagesOrNothing)
{
  // The writer also enciphers the key for its own user: carol writes to
  // herself, and a second context of hers reads.
  MRVctx* bob = carol();
  MRVctx* carolCtx = carol();
  ASSERT_NE(nullptr, bob);
  ASSERT_NE(nullptr, carolCtx);
  const std::vector<char> list = carolList();
  const std::string in = scratch.file("in.txt");
  suitetest::writeFile(in, std::string(5000, 'q'));
  const std::string out = scratch.file("out.pem");
  const std::string out2 = scratch.file("out2.pem");
  ASSERT_EQ(0, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), out.c_str(), out2.c_str(), 'E'))
      << ctxtest::reportOf(bob);
  EXPECT_EQ(std::string(5000, 'q'), opened(carolCtx, suitetest::readFile(out)));
  EXPECT_EQ(std::string(5000, 'q'), opened(carolCtx, suitetest::readFile(out2)));
  EXPECT_NE(std::string::npos, head(suitetest::readFile(out2)).find("MIC-ONLY"));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(bob).find("UzytyProfil"));

  // 'S' without a list goes on to resolve it: no recipient (91), no file.
  const std::string none = scratch.file("none.pem");
  EXPECT_EQ(91, mrvProtectMsgFileAPI(bob, nullptr, in.c_str(), none.c_str(), nullptr, 'S'));
  EXPECT_FALSE(exists(none));
  // Outputs naming the input, or each other.
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), in.c_str(), nullptr, 'E'));
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), none.c_str(), none.c_str(), 'E'));
  EXPECT_EQ(std::string(5000, 'q'), suitetest::readFile<std::string>(in));
  EXPECT_FALSE(exists(none));
  EXPECT_EQ(56, mrvProtectMsgFileAPI(bob, list.data(), scratch.file("missing").c_str(), none.c_str(), nullptr, 'E'));
  EXPECT_EQ(57, mrvProtectMsgFileAPI(bob, list.data(), in.c_str(), scratch.file("no/dir/x").c_str(), nullptr, 'M'));
}

TEST_F(PemProtectApi, Refusals)
{
  MRVctx* bob = keyFile();
  ASSERT_NE(nullptr, bob);
  const std::vector<char> list = carolList();
  void* out = nullptr;
  long outLen = 0;
  struct Row {
    const char* what;
    const char* list;
    const void* in;
    long inLen;
    void** out;
    int type;
    int rc;
  } rows[] = {
      {"'E' without a list", nullptr, "x", 1, &out, 'E', 20},
      {"'S' without a list (memory)", nullptr, "x", 1, &out, 'S', 20},
      {"unknown type", list.data(), "x", 1, &out, 'X', 20},
      {"no input", list.data(), nullptr, 1, &out, 'M', 20},
      {"negative length", list.data(), "x", -1, &out, 'M', 20},
      {"no output", list.data(), "x", 1, nullptr, 'M', 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.rc, mrvProtectMsgMemAPI(bob, r.list, r.in, r.inLen, r.out, &outLen, nullptr, nullptr, r.type));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(20, mrvProtectMsgFileAPI(bob, list.data(), nullptr, "x", nullptr, 'M'));
  EXPECT_EQ(20, mrvProtectMsgFileAPI(bob, nullptr, "x", "y", nullptr, 'E'));
  EXPECT_EQ(20, mrvProtectMsgMemAPI(nullptr, list.data(), "x", 1, &out, &outLen, nullptr, nullptr, 'M'));
  // A context that is not authenticated.
  MRVctx* fresh = init(fileProfile(), 0);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(22, mrvProtectMsgMemAPI(fresh, list.data(), "x", 1, &out, &outLen, nullptr, nullptr, 'M'));
}

}  // namespace
