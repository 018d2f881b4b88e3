// The unprotect forms with an output of their own: the caller's fixed
// buffer, RFC 1421 messages with their signed-only second output, the
// detached long and archive memory forms, the archive time-stamps of
// attached and detached archive forms as opened, and the call log of the
// file forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/api/tests/core/api_testutil.h"
#include "libut/MemFile.h"
#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/addsignapi.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/messages/tsapi.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemprotect.h"
#include "src/src/keys/recipients.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using suitetest::Bytes;

bool exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class UnprotectForms : public protecttest::TrustedBase {
protected:
  std::string path(const std::string& name) const { return scratch.file(name); }
  bool sh(const std::string& command, std::string* out = nullptr) const
  {
    std::string t;
    const bool ok = suitetest::run(scratch, command, t);
    if (out != nullptr)
      *out = t;
    return ok;
  }
  void write(const std::string& name, const Bytes& data) const { suitetest::writeFile(path(name), data); }
  Bytes read(const std::string& name) const { return suitetest::readFile(path(name)); }

  // An RFC 1421 message of `procType` made by our own writer on `ctx`, the
  // user also the recipient of the encrypted kinds.
  Bytes rfc1421(MRVctx* ctx, const Bytes& content, int procType)
  {
    EXPECT_EQ(0, ctx->keyManager.openSession(MSG_SIGN | MSG_ENCRYPT));
    MemFile in(const_cast<std::uint8_t*>(content.data()), static_cast<long>(content.size()), 0);
    MemFile out;
    RecipientPaths none(true);
    const int rc = protect(&out, nullptr, &in, none, procType, ctx);
    EXPECT_EQ(0, rc) << ctxtest::reportOf(ctx);
    (void)ctx->keyManager.closeSession();
    Bytes b(static_cast<std::size_t>(out.length()));
    if (!b.empty())
      std::copy(out[0], out[0] + b.size(), b.begin());
    return b;
  }

  // The key-file context that checks the time-stamp double's tokens: the
  // authority's root trusted, its CRL known, option 35 off. Null on failure.
  MRVctx* keyFileTrustingTheAuthority()
  {
    MRVctx* ctx = keyFile();
    if (ctx == nullptr)
      return nullptr;
    ctx->keyManager.certsWithDesc.push_back(
        {certpath_test::ours(tstest::TsaWorld::get().root), KeyManager::KML_USER_LIST});
    SignedCertRevList* stampCrl = certpath_test::oursCrl(tstest::TsaWorld::get().rootCrl);
    if (stampCrl != nullptr && ctx->revManager.insertNonVer(stampCrl) == 0)
      delete stampCrl;
    return mrvSetOptionInt(ctx, 35, 0) == 0 ? ctx : nullptr;
  }

  // What a memory form of the RFC 1421 reader gives.
  struct Opened {
    int rc = -1;
    Bytes content;
    Bytes copy;
    long long status = -1;
    long count = -1;
  };
  Opened openMsg(MRVctx* ctx, const Bytes& message, bool withCopy)
  {
    Opened o;
    void* out = nullptr;
    long outLen = 0;
    void* out2 = nullptr;
    long out2Len = 0;
    MsgInfo* info = nullptr;
    o.rc = mrvUnprotectMsgMem(ctx, message.data(), static_cast<long>(message.size()), &out, &outLen,
                              withCopy ? &out2 : nullptr, withCopy ? &out2Len : nullptr, &info);
    o.content = msgctxtest::take(out, outLen);
    o.copy = msgctxtest::take(out2, out2Len);
    if (info != nullptr) {
      o.status = info->status;
      o.count = info->GetCount();
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    return o;
  }
};

// ---------------------------------------------------------------- caller's buffer

// Signed and enveloped CMS made by openssl open into buffers of the exact
// size and larger (the length becomes the content's, the rest untouched);
// one byte short fails with the length unchanged and nothing of the
// content left in the buffer.
TEST_F(UnprotectForms, ReservedBufferTakesTheContentOrNothing)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(12000, 21);
  write("data.bin", content);
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -in data.bin -outform DER -out s.der -signer " +
                 materialFile("enc.pem") + " -inkey " + materialFile("enc.key")));
  ASSERT_TRUE(sh("openssl cms -encrypt -binary -aes256 -in data.bin -outform DER -out e.der " +
                 materialFile("enc.pem")));
  struct Case {
    const char* file;
    long extra;  // capacity minus the content length
    long signers;
  };
  const Case cases[] = {
      {"s.der", 0, 1}, {"s.der", 300, 1}, {"s.der", -1, 1}, {"e.der", 0, 0}, {"e.der", 17, 0}, {"e.der", -1, 0},
  };
  constexpr std::uint8_t kFill = 0xA5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " extra " + std::to_string(c.extra));
    const Bytes message = read(c.file);
    const long capacity = static_cast<long>(content.size()) + c.extra;
    std::vector<char> buffer(static_cast<std::size_t>(capacity) + 64, static_cast<char>(kFill));
    long length = capacity;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageReservedMem(ctx, reinterpret_cast<const char*>(message.data()),
                                                  static_cast<long>(message.size()), buffer.data(), &length, &info);
    if (c.extra < 0) {
      // The engine's write error.
      EXPECT_EQ(62, rc);
      EXPECT_EQ(capacity, length);
      EXPECT_EQ(nullptr, info);
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char b) {
        return b == 0 || static_cast<std::uint8_t>(b) == kFill;
      }));
      continue;
    }
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(static_cast<long>(content.size()), length);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), reinterpret_cast<const std::uint8_t*>(buffer.data())));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(content.size()), buffer.end(),
                            [](char b) { return static_cast<std::uint8_t>(b) == kFill; }));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(c.signers, info->GetCount());
    if (c.signers > 0) {
      EXPECT_GE(info->status, 3);
    }
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// A missing buffer, length or a length below 1 gives 20 with its own text
// added to the report of the previous call, which stays; other missing
// arguments give 20 and leave the report alone.
TEST_F(UnprotectForms, ReservedBufferRefusals)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(500, 3);
  void* sig = nullptr;
  long sigLen = 0;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  ASSERT_EQ(0, mrvProtectMessageMem(ctx, nullptr, content.data(), static_cast<long>(content.size()), &sig, &sigLen,
                                    MSG_SIGN) % 10);
  const Bytes message = msgctxtest::take(sig, sigLen);
  const char* in = reinterpret_cast<const char*>(message.data());
  const long inLen = static_cast<long>(message.size());
  char buffer[16] = {};
  long zero = 0;
  long negative = -5;
  long room = sizeof buffer;
  MsgInfo* info = nullptr;
  const char* const kPointer = "Nie został przekazany poprawny wskaźnik na wyjściowy bufor";
  const char* const kLength = "Przekazano niepoprawną długość tablicy outMem";
  struct Case {
    const char* name;
    const char* inMem;
    long inLen;
    char* out;
    long* outLen;
    MsgInfo** info;
    const char* added;  // null: the report is left as it was
  };
  const Case cases[] = {
      {"no buffer", in, inLen, nullptr, &room, &info, kPointer},
      {"no length", in, inLen, buffer, nullptr, &info, kPointer},
      {"length 0", in, inLen, buffer, &zero, &info, kLength},
      {"negative length", in, inLen, buffer, &negative, &info, kLength},
      {"no input", nullptr, inLen, buffer, &room, &info, nullptr},
      {"empty input", in, 0, buffer, &room, &info, nullptr},
      {"no result pointer", in, inLen, buffer, &room, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = ctxtest::reportOf(ctx);
    ASSERT_NE(std::string::npos, before.find("RaportZabezpieczaniaWiadomosci"));
    EXPECT_EQ(20, mrvUnprotectMessageReservedMem(ctx, c.inMem, c.inLen, c.out, c.outLen, c.info));
    const std::string after = ctxtest::reportOf(ctx);
    EXPECT_EQ(0u, after.find(before));
    if (c.added != nullptr) {
      EXPECT_NE(std::string::npos, after.find(c.added, before.size()));
    } else {
      EXPECT_EQ(before, after);
    }
    EXPECT_EQ(nullptr, info);
    // Back to the protect report for the next case.
    ASSERT_EQ(0, mrvProtectMessageMem(ctx, nullptr, content.data(), static_cast<long>(content.size()), &sig,
                                      &sigLen, MSG_SIGN) % 10);
    (void)msgctxtest::take(sig, sigLen);
  }
  EXPECT_EQ(0, zero);
  EXPECT_EQ(-5, negative);
  EXPECT_EQ(21, mrvUnprotectMessageReservedMem(reinterpret_cast<MRVctx*>(buffer), in, inLen, buffer, &room, &info));
}

// ---------------------------------------------------------------- RFC 1421

// The hash of a MIC-Info field in the openssl spelling.
std::string micDigest(const std::string& field)
{
  static const std::map<std::string, std::string> names = {{"RSA-SHA1", "sha1"},     {"RSA-SHA224", "sha224"},
                                                          {"RSA-SHA256", "sha256"}, {"RSA-SHA384", "sha384"},
                                                          {"RSA-SHA512", "sha512"}, {"RSA-MD5", "md5"}};
  const auto it = names.find(field.substr(0, field.find(',')));
  return it == names.end() ? std::string() : it->second;
}

// A header field of an RFC 1421 message with its continuation lines joined.
std::string headerField(const std::string& message, const std::string& name)
{
  const std::size_t at = message.find("\r\n" + name + ": ");
  if (at == std::string::npos)
    return std::string();
  std::string value;
  std::size_t p = at + 2 + name.size() + 2;
  for (;;) {
    const std::size_t eol = message.find("\r\n", p);
    if (eol == std::string::npos)
      return std::string();
    value += message.substr(p, eol - p);
    p = eol + 2;
    if (p >= message.size() || message[p] != ' ')
      return value;
    ++p;
  }
}

// Every kind of message our writer makes opens through both RFC 1421 forms
// and through the any-format file form; the second output is a signed-only
// message whose MIC openssl verifies over the content with the signer's
// public key, and which opens again to the same content.
TEST_F(UnprotectForms, Rfc1421FormsOpenOurMessagesWithTheirSignedOnlyCopy)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(7000, 5);
  write("content.bin", content);
  ASSERT_TRUE(sh("openssl x509 -in " + materialFile("enc.pem") + " -pubkey -noout > carol.pub"));
  struct Case {
    const char* name;
    int procType;
  };
  const Case cases[] = {
      {"MIC-ONLY", PEMinfo::PROC_MIC_ONLY},
      {"ENCRYPTED", PEMinfo::PROC_ENCRYPTED},
      {"ENCRYPTED with a length", PEMinfo::PROC_ENCRYPTED_BIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes message = rfc1421(ctx, content, c.procType);
    ASSERT_FALSE(message.empty());
    write("m.pem", message);

    const Opened mem = openMsg(ctx, message, true);
    ASSERT_EQ(0, mem.rc) << ctxtest::reportOf(ctx);
    EXPECT_EQ(content, mem.content);
    EXPECT_EQ(1, mem.count);
    EXPECT_GE(mem.status, 3);
    EXPECT_NE(std::string::npos,
              ctxtest::reportOf(ctx).find("<UzytyProfil>" + ctx->profile->getName() + "</UzytyProfil>"));

    const std::string copy = text(mem.copy);
    EXPECT_EQ("4,MIC-ONLY", headerField(copy, "Proc-Type"));
    const std::string mic = headerField(copy, "MIC-Info");
    const std::string digest = micDigest(mic);
    ASSERT_FALSE(digest.empty()) << mic;
    write("mic.b64", Bytes(mic.begin() + static_cast<long>(mic.rfind(',') + 1), mic.end()));
    std::string out;
    EXPECT_TRUE(sh("openssl base64 -d -A -in mic.b64 -out mic.bin && openssl dgst -" + digest +
                       " -verify carol.pub -signature mic.bin content.bin",
                   &out))
        << out;
    const Opened again = openMsg(ctx, mem.copy, false);
    ASSERT_EQ(0, again.rc);
    EXPECT_EQ(content, again.content);
    EXPECT_GE(again.status, 3);

    MsgInfo* info = nullptr;
    (void)::remove(path("plain.bin").c_str());
    (void)::remove(path("copy.pem").c_str());
    int rc = mrvUnprotectMsgFile(ctx, path("m.pem").c_str(), path("plain.bin").c_str(), path("copy.pem").c_str(),
                                 &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_GE(info->status, 3);
    EXPECT_EQ(0, mrvDeleteObject(info));
    EXPECT_EQ(content, read("plain.bin"));
    EXPECT_EQ(mem.copy, read("copy.pem"));

    info = nullptr;
    rc = mrvUnprotectMessageFile(ctx, path("m.pem").c_str(), path("any.bin").c_str(), &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, info->GetCount());
    EXPECT_EQ(0, mrvDeleteObject(info));
    EXPECT_EQ(content, read("any.bin"));
  }
}

// A changed body byte of a signed-only message leaves its MIC negative.
TEST_F(UnprotectForms, Rfc1421ChangedBodyIsNegative)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(3000, 8);
  Bytes message = rfc1421(ctx, content, PEMinfo::PROC_MIC_ONLY);
  const std::string m = text(message);
  const std::size_t body = m.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, body);
  // A Base64 letter of the body turned into another one.
  std::uint8_t& b = message[body + 4 + 100];
  b = b == 'A' ? 'B' : 'A';
  const Opened o = openMsg(ctx, message, false);
  ASSERT_EQ(0, o.rc) << ctxtest::reportOf(ctx);
  EXPECT_EQ(2, o.status);
}

// Failures of the RFC 1421 forms: arguments (20), a context that is not
// authenticated (22, report left alone), input that is no such message (90
// with an error entry; no output left behind), a missing input (56), an
// output naming the input or the first output (57, the files intact).
TEST_F(UnprotectForms, Rfc1421Refusals)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(400, 9);
  const Bytes message = rfc1421(ctx, content, PEMinfo::PROC_MIC_ONLY);
  write("m.pem", message);
  write("junk.txt", Bytes{'n', 'o', ' ', 'm', 'e', 's', 's', 'a', 'g', 'e', '\n'});
  const std::string in = path("m.pem");
  const std::string out = path("out.bin");
  const std::string out2 = path("out2.pem");
  void* o1 = nullptr;
  long l1 = 0;
  void* o2 = nullptr;
  MsgInfo* info = nullptr;
  const char* m = reinterpret_cast<const char*>(message.data());
  const long n = static_cast<long>(message.size());
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, nullptr, n, &o1, &l1, nullptr, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, m, -1, &o1, &l1, nullptr, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, m, n, nullptr, &l1, nullptr, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, m, n, &o1, nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, m, n, &o1, &l1, &o2, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgMem(ctx, m, n, &o1, &l1, nullptr, nullptr, nullptr));
  EXPECT_EQ(20, mrvUnprotectMsgFile(ctx, nullptr, out.c_str(), nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgFile(ctx, in.c_str(), nullptr, nullptr, &info));
  EXPECT_EQ(20, mrvUnprotectMsgFile(ctx, in.c_str(), out.c_str(), nullptr, nullptr));
  EXPECT_EQ(nullptr, o1);
  EXPECT_EQ(nullptr, info);

  MRVctx* fresh = init(fileProfile(), 0);
  ASSERT_NE(nullptr, fresh);
  const std::string before = ctxtest::reportOf(fresh);
  EXPECT_EQ(22, mrvUnprotectMsgMem(fresh, m, n, &o1, &l1, nullptr, nullptr, &info));
  EXPECT_EQ(22, mrvUnprotectMsgFile(fresh, in.c_str(), out.c_str(), out2.c_str(), &info));
  EXPECT_EQ(before, ctxtest::reportOf(fresh));
  EXPECT_FALSE(exists(out));

  const Bytes junk = read("junk.txt");
  EXPECT_EQ(90, mrvUnprotectMsgMem(ctx, junk.data(), static_cast<long>(junk.size()), &o1, &l1, nullptr, nullptr,
                                   &info));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("RaportOdbezpieczaniaWiadomosci"));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("<E"));
  EXPECT_EQ(90, mrvUnprotectMsgFile(ctx, path("junk.txt").c_str(), out.c_str(), out2.c_str(), &info));
  EXPECT_FALSE(exists(out));
  EXPECT_FALSE(exists(out2));

  EXPECT_EQ(56, mrvUnprotectMsgFile(ctx, path("missing").c_str(), out.c_str(), nullptr, &info));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Nie można otworzyć pliku do odczytu: "));
  EXPECT_FALSE(exists(out));

  EXPECT_EQ(57, mrvUnprotectMsgFile(ctx, in.c_str(), in.c_str(), nullptr, &info));
  EXPECT_EQ(57, mrvUnprotectMsgFile(ctx, in.c_str(), out.c_str(), in.c_str(), &info));
  EXPECT_EQ(message, read("m.pem"));
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(57, mrvUnprotectMsgFile(ctx, in.c_str(), out.c_str(), out.c_str(), &info));
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(nullptr, info);
}

// ---------------------------------------------------------------- detached long and archive forms

// The long form of a detached signature in memory: refused with 156 and no
// output while option 35 asks for revocation data newer than the
// signature; made when it does not, and openssl still verifies it over the
// data. A second long form finds the values in place and adds nothing.
TEST_F(UnprotectForms, DetachedLongFormInMemory)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(6000, 14);
  write("data.bin", data);
  ASSERT_TRUE(sh("openssl cms -sign -binary -in data.bin -outform DER -out sig.p7s -signer " +
                 materialFile("enc.pem") + " -inkey " + materialFile("enc.key")));
  const Bytes sig = read("sig.p7s");
  void* out = nullptr;
  long outLen = 0;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, 1));
  EXPECT_EQ(156, mrvAddDetachedLongFormMem(ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                           static_cast<long>(sig.size()), &out, &outLen));
  EXPECT_EQ(nullptr, out);
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("postaci archiwalnej"));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("RaportPrzetwarzaniaWiadomosci"));

  ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, 0));
  int rc = mrvAddDetachedLongFormMem(ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                     static_cast<long>(sig.size()), &out, &outLen);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(std::string::npos, ctxtest::reportOf(ctx).find("UzytyProfil"));
  const Bytes longSig = msgctxtest::take(out, outLen);
  EXPECT_GT(longSig.size(), sig.size());
  write("long.p7s", longSig);
  std::string text;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in long.p7s -content data.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 &text))
      << text;

  out = nullptr;
  rc = mrvAddDetachedLongFormMem(ctx, data.data(), static_cast<long>(data.size()), longSig.data(),
                                 static_cast<long>(longSig.size()), &out, &outLen);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(longSig.size(), msgctxtest::take(out, outLen).size());
}

// The archive form of a detached signature in memory, stamped through a
// second context whose profile names the time-stamp double: openssl still
// verifies the result over the data, our verifier reads it in the archive
// form, and the stamp context's own report names its profile.
TEST_F(UnprotectForms, DetachedArchiveFormInMemoryThroughAStampContext)
{
  ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
  std::unique_ptr<nettest::NetContext> stamp = tstest::TsaWorld::get().context();
  stamp->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  MRVctx* ctx = keyFileTrustingTheAuthority();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(4000, 16);
  write("data.bin", data);
  ASSERT_TRUE(sh("openssl cms -sign -binary -in data.bin -outform DER -out sig.p7s -signer " +
                 materialFile("enc.pem") + " -inkey " + materialFile("enc.key")));
  const Bytes sig = read("sig.p7s");
  void* out = nullptr;
  long outLen = 0;
  const int rc = mrvAddDetachedArchiveFormMem(ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                              static_cast<long>(sig.size()), &out, &outLen, &stamp->ctx);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx) << ctxtest::reportOf(&stamp->ctx);
  const Bytes archived = msgctxtest::take(out, outLen);
  EXPECT_GT(archived.size(), sig.size());
  EXPECT_NE(std::string::npos,
            ctxtest::reportOf(ctx).find("<UzytyProfil>" + ctx->profile->getName() + "</UzytyProfil>"));
  EXPECT_NE(std::string::npos,
            ctxtest::reportOf(&stamp->ctx)
                .find("<RaportZabezpieczaniaWiadomosci><UzytyProfil>NETMGR_TEST</UzytyProfil>"));
  write("archived.p7s", archived);
  std::string text;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in archived.p7s -content data.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 &text))
      << text;
  MsgInfo* info = nullptr;
  const int vr = mrvVerifyDetachedSignatureMem(ctx, data.data(), static_cast<long>(data.size()), archived.data(),
                                               static_cast<long>(archived.size()), &info);
  ASSERT_TRUE(vr == 0 || vr == 10) << vr;
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(1, info->GetCount());
  __ListPosition* first = info->GetHeadPosition();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(12, info->GetNext(first)->form);
  EXPECT_EQ(0, mrvDeleteObject(info));
}

// The archive time-stamp's imprint as an independent reader computes it:
// the encapsulated content info exactly as the file encodes it (indefinite
// lengths and end-of-contents octets included) or, for a detached signature,
// the external data; then the certificates, the CRLs, the signer's fields
// and its unsigned attributes without the archive attribute. Prints "match"
// when the newest archive token's imprint is that digest.
const char kImprintCheck[] = R"(
import sys, hashlib
from asn1crypto import cms, tsp  # tsp: the token content reads as TSTInfo
data = open(sys.argv[1], 'rb').read()
ext = open(sys.argv[2], 'rb').read() if len(sys.argv) > 2 else None
def header(b, at):
    n = b[at + 1]
    if n < 0x80:
        return 2, n
    if n == 0x80:
        return 2, None
    k = n & 0x7f
    return 2 + k, int.from_bytes(b[at + 2:at + 2 + k], 'big')
def end(b, at):
    h, n = header(b, at)
    if n is not None:
        return at + h + n
    p = at + h
    while b[p:p + 2] != b'\x00\x00':
        p = end(b, p)
    return p + 2
def children(b, at):
    h, n = header(b, at)
    p, out = at + h, []
    stop = at + h + n if n is not None else None
    while (p < stop) if stop is not None else b[p:p + 2] != b'\x00\x00':
        out.append(p)
        p = end(b, p)
    return out
signed = children(data, children(data, 0)[1])[0]
eci = children(data, signed)[2]
raw_eci = data[eci:end(data, eci)]
sd = cms.ContentInfo.load(data)['content']
si = sd['signer_infos'][0]
ats = '1.2.840.113549.1.9.16.2.48'
tokens = [a['values'][0] for a in si['unsigned_attrs'] if a['type'].dotted == ats]
tst = cms.ContentInfo.load(tokens[-1].dump())['content']['encap_content_info']['content'].parsed
imprint = tst['message_imprint']
covered = ext if ext is not None else raw_eci
for f in ('certificates', 'crls'):
    if sd[f].native is not None:
        covered += sd[f].dump()
for f in ('version', 'sid', 'digest_algorithm', 'signed_attrs', 'signature_algorithm', 'signature'):
    if si[f].native is not None:
        covered += si[f].dump()
attrs = b''.join(a.dump() for a in si['unsigned_attrs'] if a['type'].dotted != ats)
n = len(attrs)
length = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, 'big')
covered += b'\xa1' + length + attrs
digest = hashlib.new(imprint['hash_algorithm']['algorithm'].native, covered).digest()
print('match' if digest == imprint['hashed_message'].native else 'differs', 'indefinite' if data[eci + 1] == 0x80 else 'definite')
)";

// The archive form added through the interface the signing application
// uses, to a CMS signature that carries its content (made by our own
// signer, whose content info has indefinite lengths) and to a detached one,
// then verified through the opening and detached verification entry points:
// the archive time-stamp is found valid (status 4) in both, and its imprint
// is the digest an independent reader computes over the file.
TEST_F(UnprotectForms, ArchiveTimeStampOfAttachedAndDetachedSignaturesVerifies)
{
  ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
  std::unique_ptr<nettest::NetContext> stamp = tstest::TsaWorld::get().context();
  stamp->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  MRVctx* ctx = keyFileTrustingTheAuthority();
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 8, 0));
  write("doc.txt", msgctxtest::content(5000, 17));
  std::filesystem::remove(path("att.p7m"));
  std::filesystem::remove(path("det.p7s"));
  int rc = mrvProtectMessageFile(ctx, nullptr, path("doc.txt").c_str(), path("att.p7m").c_str(), MSG_SIGN);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  rc = mrvDetachedSignMessageFile(ctx, path("doc.txt").c_str(), path("det.p7s").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);

  const struct {
    const char* name;
    bool detached;
    const char* in;
    const char* out;
  } cases[] = {{"attached", false, "att.p7m", "att-arch.p7m"}, {"detached", true, "det.p7s", "det-arch.p7s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rc = c.detached ? mrvAddDetachedArchiveFormFile(ctx, path("doc.txt").c_str(), path(c.in).c_str(),
                                                    path(c.out).c_str(), &stamp->ctx)
                    : mrvAddArchiveFormFile(ctx, path(c.in).c_str(), path(c.out).c_str(), &stamp->ctx);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx) << ctxtest::reportOf(&stamp->ctx);

    write("imprint.py", Bytes(kImprintCheck, kImprintCheck + sizeof kImprintCheck - 1));
    std::string printed;
    ASSERT_TRUE(sh("/usr/bin/python3 imprint.py " + std::string(c.out) + (c.detached ? " doc.txt" : ""), &printed))
        << printed;
    EXPECT_NE(std::string::npos, printed.find("match ")) << printed;
    if (!c.detached) {
      EXPECT_NE(std::string::npos, printed.find("indefinite")) << printed;
    }

    MsgInfo* info = nullptr;
    rc = c.detached ? mrvVerifyDetachedSignatureFile(ctx, path("doc.txt").c_str(), path(c.out).c_str(), &info)
                    : mrvUnprotectMessageFile(ctx, path(c.out).c_str(), path("opened.txt").c_str(), &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    SigInfo* sig = nullptr;
    ASSERT_EQ(0, mrvGetMessageSignature(info, 0, &sig));
    SignatureForm form = 0;
    ASSERT_EQ(0, mrvGetSignatureForm(sig, &form));
    EXPECT_EQ(12, form);
    long count = 0;
    ASSERT_EQ(0, mrvGetSignatureArchiveTimeStampCount(sig, &count));
    ASSERT_EQ(1, count);
    TimeStampToken* token = nullptr;
    ASSERT_EQ(0, mrvGetSignatureArchiveTimeStamp(sig, 0, &token));
    long verified = 0, status = 0, qual = 0, reason = 0;
    ASSERT_EQ(0, mrvTimeStampStatus(token, &verified, &status, &qual, &reason));
    EXPECT_EQ(1, verified);
    EXPECT_EQ(4, status) << "reason " << reason << ctxtest::reportOf(ctx);
    ASSERT_EQ(0, mrvSignatureStatus(sig, &status, &qual, &reason));
    EXPECT_GE(status, 3) << "reason " << reason << ctxtest::reportOf(ctx);
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// Argument rules of both detached memory forms, a detached signature that
// carries its content (113) and one that is no CMS signature (89); the
// archive form names the profile in its report, the long form does not.
TEST_F(UnprotectForms, DetachedMemoryFormRefusals)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(800, 15);
  write("data.bin", data);
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -in data.bin -outform DER -out attached.p7s -signer " +
                 materialFile("enc.pem") + " -inkey " + materialFile("enc.key")));
  const Bytes attached = read("attached.p7s");
  const Bytes junk(300, 'z');
  using Form = int (*)(MRVctx*, const void*, long, const void*, long, void**, long*);
  const Form archive = [](MRVctx* c, const void* d, long dl, const void* s, long sl, void** o, long* ol) {
    return mrvAddDetachedArchiveFormMem(c, d, dl, s, sl, o, ol, nullptr);
  };
  const struct {
    const char* name;
    Form form;
    bool namesProfile;
  } forms[] = {{"long", mrvAddDetachedLongFormMem, false}, {"archive", archive, true}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    void* out = nullptr;
    long outLen = 0;
    const long dl = static_cast<long>(data.size());
    const long al = static_cast<long>(attached.size());
    EXPECT_EQ(20, f.form(ctx, nullptr, dl, attached.data(), al, &out, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), 0, attached.data(), al, &out, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), dl, nullptr, al, &out, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), dl, attached.data(), 0, &out, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), dl, attached.data(), -1, &out, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), dl, attached.data(), al, nullptr, &outLen));
    EXPECT_EQ(20, f.form(ctx, data.data(), dl, attached.data(), al, &out, nullptr));
    char bogus[16] = {};
    EXPECT_EQ(21, f.form(reinterpret_cast<MRVctx*>(bogus), data.data(), dl, attached.data(), al, &out, &outLen));

    EXPECT_EQ(113, f.form(ctx, data.data(), dl, attached.data(), al, &out, &outLen));
    const std::string report = ctxtest::reportOf(ctx);
    EXPECT_NE(std::string::npos, report.find("Podpis odłączony zawiera dane"));
    EXPECT_EQ(f.namesProfile, report.find("UzytyProfil") != std::string::npos);
    EXPECT_EQ(89, f.form(ctx, data.data(), dl, junk.data(), static_cast<long>(junk.size()), &out, &outLen));
    EXPECT_EQ(nullptr, out);
  }
}

// A malformed signature whose headers say it carries its content is
// refused for its form by every path: the detached verification and the
// detached long form give the code the opening gives it (89), not the one of
// a sound signature in the wrong place (113), for DER and Base64 alike.
TEST_F(UnprotectForms, MalformedSignatureWithContentHasOneCode)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(800, 15);
  write("data.bin", data);
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -in data.bin -outform DER -out attached.p7s -signer " +
                 materialFile("enc.pem") + " -inkey " + materialFile("enc.key")));
  const Bytes attached = read("attached.p7s");
  ASSERT_GT(attached.size(), 1200u);
  ASSERT_TRUE(sh("openssl base64 -in attached.p7s -out attached.b64"));
  // Whole lines of Base64 text, the last two left out.
  Bytes b64 = read("attached.b64");
  for (int lines = 0; lines < 3 && !b64.empty(); b64.pop_back())
    lines += b64.back() == '\n' ? 1 : 0;
  b64.push_back('\n');
  const struct {
    const char* name;
    Bytes signature;
  } cases[] = {
      {"cut in the content", Bytes(attached.begin(), attached.begin() + 300)},
      {"cut in the signer info", Bytes(attached.begin(), attached.end() - 40)},
      {"Base64 cut in the signer info", b64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long sl = static_cast<long>(c.signature.size());
    MsgInfo* info = nullptr;
    EXPECT_EQ(89, mrvVerifyDetachedSignatureMem(ctx, data.data(), static_cast<long>(data.size()),
                                                c.signature.data(), sl, &info))
        << ctxtest::reportOf(ctx);
    EXPECT_EQ(nullptr, info);
    void* out = nullptr;
    long outLen = 0;
    EXPECT_EQ(89, mrvAddDetachedLongFormMem(ctx, data.data(), static_cast<long>(data.size()), c.signature.data(),
                                            sl, &out, &outLen))
        << ctxtest::reportOf(ctx);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(89, mrvUnprotectMessageMem(ctx, c.signature.data(), sl, &out, &outLen, &info))
        << ctxtest::reportOf(ctx);
    EXPECT_EQ(nullptr, info);
  }
  // Whole, it is a sound signature in the wrong place.
  MsgInfo* info = nullptr;
  EXPECT_EQ(113, mrvVerifyDetachedSignatureMem(ctx, data.data(), static_cast<long>(data.size()), attached.data(),
                                               static_cast<long>(attached.size()), &info));
}

// ---------------------------------------------------------------- call log

// With the call log on, each file form writes its BEGIN entry with the
// names of its files (NULL for a missing one) and ends with its result. The
// writer reads its setting once per process, so the calls run in a
// re-executed child; none of them gets past its context check.
TEST(UnprotectFormsCallLog, FileFormsLogTheirFileNames)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const char* const kVar = "MRVAPI_UNPROTECT_FORMS_LOG";
  std::unique_ptr<apitest::TempDir> own;
  std::string logPath;
  if (const char* inherited = std::getenv(kVar)) {
    logPath = inherited;
  } else {
    own = std::make_unique<apitest::TempDir>();
    logPath = own->file("morvelan.log");
    ::setenv(kVar, logPath.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        if (::chdir(std::filesystem::path(logPath).parent_path().c_str()) != 0)
          ::_exit(2);
        MsgInfo* info = nullptr;
        bool ok = true;
        ok &= mrvProtectMessageFile(nullptr, nullptr, "plain.txt", "signed.p7m", MSG_SIGN) == 20;
        ok &= mrvUnprotectMessageFile(nullptr, "signed.p7m", "opened.txt", &info) == 20;
        ok &= mrvUnprotectMessageFile(nullptr, "signed.p7m", nullptr, &info) == 20;
        ok &= mrvUnprotectMsgFile(nullptr, "m.pem", "m.txt", "m2.pem", &info) == 20;
        ok &= mrvUnprotectMsgFile(nullptr, "m.pem", "m.txt", nullptr, &info) == 20;
        ok &= mrvAddLongFormFile(nullptr, "a.p7m", "a-long.p7m") == 20;
        ok &= mrvAddArchiveFormFile(nullptr, "a.p7m", "a-arch.p7m", nullptr) == 20;
        ok &= mrvAddDetachedLongFormFile(nullptr, "d.bin", "d.p7s", "d-long.p7s") == 20;
        ok &= mrvAddDetachedArchiveFormFile(nullptr, "d.bin", nullptr, "d-arch.p7s", nullptr) == 20;
        ok &= mrvAddMessageSignatureFile(nullptr, "s.p7m", "s-added.p7m", 0) == 20;
        ::_exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kVar);
  const struct {
    const char* function;
    const char* params;
  } expected[] = {
      {"mrvProtectMessageFile", "inFile: plain.txt, outFile: signed.p7m, type: MSG_SIGN "},
      {"mrvUnprotectMessageFile", "inFile: signed.p7m, outFile: opened.txt"},
      {"mrvUnprotectMessageFile", "inFile: signed.p7m, outFile: NULL"},
      {"mrvUnprotectMsgFile", "inFile: m.pem, outFile: m.txt, outFile2: m2.pem"},
      {"mrvUnprotectMsgFile", "inFile: m.pem, outFile: m.txt, outFile2: NULL"},
      {"mrvAddLongFormFile", "inFile: a.p7m, outFile: a-long.p7m"},
      {"mrvAddArchiveFormFile", "inFile: a.p7m, outFile: a-arch.p7m"},
      {"mrvAddDetachedLongFormFile", "inFile: d.bin, inDetachedSignatureFile: d.p7s, outFile: d-long.p7s"},
      {"mrvAddDetachedArchiveFormFile", "inFile: d.bin, inDetachedSignatureFile: NULL, outFile: d-arch.p7s"},
      {"mrvAddMessageSignatureFile", "inFile: s.p7m, outFile: s-added.p7m"},
  };
  const std::vector<std::string> got = apitest::lines(logPath);
  ASSERT_EQ(2 * (sizeof expected / sizeof expected[0]), got.size());
  for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    const std::string& begin = got[2 * i];
    const std::string& end = got[2 * i + 1];
    SCOPED_TRACE(begin);
    const std::string name = std::string("Funkcja: ") + expected[i].function + ". ";
    EXPECT_NE(std::string::npos, begin.find(name));
    EXPECT_NE(std::string::npos, begin.find(std::string("BEGIN. Parametry: ") + expected[i].params + ". "));
    EXPECT_NE(std::string::npos, end.find(name));
    EXPECT_EQ(0u, end.rfind("ERROR. ", 0)) << end;
    EXPECT_NE(std::string::npos, end.find("END. Wynik: 20. ")) << end;
  }
}

}  // namespace
