// Protecting and unprotecting files and buffers through the entry points, on
// the key file and the token: what we sign and encrypt opens with openssl,
// what openssl makes opens here, and changed messages come out negative.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi_int.h"

namespace {

using suitetest::Bytes;

// A kind-4 address list naming one certificate.
std::string certificateList(const Bytes& der)
{
  // The length argument keeps the leading zero byte, because building the string from the bare
  // literal would stop at it and give an empty list.
  std::string list("\0\4", 2);
  std::uint64_t n = der.size();
  // The size goes in as eight bytes, lowest first: 300 (0x12C) becomes 2C 01 followed by six
  // zeros. DER may hold zero bytes itself, so the certificate's end can only be told from this
  // count.
  for (int i = 0; i < 8; ++i)
    list.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  list.append(der.begin(), der.end());
  // Two zero bytes close the list. The protect call receives just list.data() with no size, so the
  // list has to mark its own end.
  list.append("\0\0", 2);
  return list;
}

// Any stat failure counts as absent, not only a missing file, and a directory counts as present.
bool exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Fixture whose files all live in the scratch directory. The openssl commands run against that
// same directory, so a test can write "in.bin" through write() and name it without a path in a
// command.
class Protect : public protecttest::TrustedBase {
protected:

  std::string path(const std::string& name) const { return scratch.file(name); }
  // The command's text is handed back on failure too, so a test can print it beside the failed
  // expectation.
  bool openssl(const std::string& command, std::string* out = nullptr) const
  {
    std::string text;
    const bool ok = suitetest::run(scratch, command, text);
    if (out != nullptr)
      *out = text;
    return ok;
  }
  void write(const std::string& name, const Bytes& data) const { suitetest::writeFile(path(name), data); }
  Bytes read(const std::string& name) const { return suitetest::readFile(path(name)); }

  // Unprotects file `name` on `ctx`: the result code, the content and the
  // message status (-1 without a MsgInfo).
  struct Opened {
    int rc = -1;
    Bytes content;
    // The -1 in status and count means no MsgInfo came back, which keeps that case apart from a
    // MsgInfo reporting 0 signers.
    long long status = -1;
    long count = -1;
  };
  // The old opened.bin is removed first, so content left by an earlier call cannot pass for the
  // result of this one. The return code is not judged here; each test decides which codes it
  // accepts.
  Opened open(MRVctx* ctx, const std::string& name)
  {
    Opened o;
    MsgInfo* info = nullptr;
    (void)::remove(path("opened.bin").c_str());
    o.rc = mrvUnprotectMessageFile(ctx, path(name).c_str(), path("opened.bin").c_str(), &info);
    o.content = read("opened.bin");
    // Status and count are copied out before the object is deleted, so Opened holds no pointer
    // into it and the caller has nothing to release.
    if (info != nullptr) {
      o.status = info->status;
      o.count = info->GetCount();
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    return o;
  }
};

// Signed files, S/MIME and bare CMS, on both profiles: openssl accepts them
// and returns the content; they open here with an intact signer; a changed
// byte of the content makes the message negative.
TEST_F(Protect, SignedFilesVerifyBothWays)
{
  // The tamper step below takes bytes 30000 to 30015 of this content as its search sample, so the
  // size must stay above 30016.
  const Bytes content = msgctxtest::content(70000, 3);
  write("in.bin", content);
  struct Case {
    const char* name;
    bool token;
    bool bare;
  };
  const Case cases[] = {
      {"key file, CMS", false, true},
      {"key file, S/MIME", false, false},
      {"token, CMS", true, true},
      {"token, S/MIME", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx* ctx = c.token ? token() : keyFile();
    ASSERT_NE(nullptr, ctx);
    // Options 7 and 8 are set as opposites: 1 and 0 select bare CMS, 0 and 1 select S/MIME.
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, c.bare ? 1 : 0));
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 8, c.bare ? 0 : 1));
    const int rc = mrvProtectMessageFile(ctx, nullptr, path("in.bin").c_str(), path("signed").c_str(), MSG_SIGN);
    // Both 0 and 10 count as a produced message here. Any other code stops the test with the
    // context's report.
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Wynik"));
    std::string out;
    if (c.bare) {
      EXPECT_TRUE(openssl("openssl cms -verify -binary -inform DER -in signed -CAfile " + caFile() + " -out got.bin",
                          &out))
          << out;
      EXPECT_EQ(content, read("got.bin"));
    } else {
      EXPECT_TRUE(openssl("openssl smime -verify -in signed -CAfile " + caFile() + " -out got.bin", &out)) << out;
      const Bytes got = read("got.bin");
      ASSERT_GE(got.size(), content.size());
      // The S/MIME output may carry headers before the content, so only its last 70000 bytes are
      // compared. The size check before it keeps the start iterator inside the buffer.
      EXPECT_TRUE(std::equal(content.begin(), content.end(), got.end() - static_cast<long>(content.size())));
    }
    const Opened o = open(ctx, "signed");
    ASSERT_EQ(0, o.rc == 10 ? 0 : o.rc) << ctxtest::reportOf(ctx);
    EXPECT_EQ(1, o.count);
    // Status 3 or more is taken as an intact signer, against the 2 expected below for a changed
    // message.
    EXPECT_GE(o.status, 3);

    if (c.bare) {
      // A changed content byte, deep inside the DER message.
      Bytes changed = read("signed");
      // Bare CMS holds the content bytes unencoded, so a 16-byte sample finds the spot to change.
      // The assertion after it must come before the write, since a failed search returns the end
      // iterator.
      const auto at = std::search(changed.begin(), changed.end(), content.begin() + 30000, content.begin() + 30016);
      ASSERT_NE(changed.end(), at);
      *at ^= 1;
      // Flipping one bit leaves the sizes and DER structure as they were, so the message still
      // parses and only its verification can fail.
      write("changed", changed);
      const Opened bad = open(ctx, "changed");
      // A changed message is not a failed call: the code is still 0 or 10 and the negative verdict
      // is in the status alone.
      ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc;
      EXPECT_EQ(2, bad.status);
    }
  }
}

// Enveloped for carol, alone and signed-then-enveloped, S/MIME and CMS: openssl
// decrypts with her key, and her own context opens them.
TEST_F(Protect, EncryptedFilesOpenForTheRecipient)
{
  MRVctx* sender = keyFile();
  ASSERT_NE(nullptr, sender);
  MRVctx* recipient = carol();
  ASSERT_NE(nullptr, recipient);
  sender->serverMode = true;
  // The list names the certificate whose key openssl uses below and whose owner's context opens
  // the result. It must outlive the loop, as each call gets only a pointer into it.
  const std::string list = certificateList(suitetest::readFile(materialFile("enc.der")));
  const Bytes content = msgctxtest::content(20000, 9);
  write("in.bin", content);
  struct Case {
    const char* name;
    int type;
    bool bare;
  };
  const Case cases[] = {
      {"encrypt, CMS", MSG_ENCRYPT, true},
      {"encrypt, S/MIME", MSG_ENCRYPT, false},
      {"sign and encrypt, CMS", MSG_SIGN | MSG_ENCRYPT, true},
      {"sign and encrypt, S/MIME", MSG_SIGN | MSG_ENCRYPT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sender context is shared by all four cases, so both options are set anew each time;
    // otherwise the form of the previous case would carry over.
    ASSERT_EQ(0, mrvSetOptionInt(sender, 7, c.bare ? 1 : 0));
    ASSERT_EQ(0, mrvSetOptionInt(sender, 8, c.bare ? 0 : 1));
    const int rc = mrvProtectMessageFile(sender, list.data(), path("in.bin").c_str(), path("enc").c_str(), c.type);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(sender);
    std::string out;
    const std::string keys = " -recip " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
    EXPECT_TRUE(openssl(std::string(c.bare ? "openssl cms -decrypt -binary -inform DER" : "openssl smime -decrypt") +
                            " -in enc -out dec.bin" + keys,
                        &out))
        << out;
    // Only here is the decrypted file the content itself. With a signature inside it is another
    // CMS message, and in S/MIME form it may carry headers.
    if (c.bare && c.type == MSG_ENCRYPT) {
      EXPECT_EQ(content, read("dec.bin"));
    }
    // Signing happens inside the envelope, so dec.bin is a complete signed DER message and needs a
    // second openssl pass to reach the content.
    if (c.bare && (c.type & MSG_SIGN)) {
      EXPECT_TRUE(openssl("openssl cms -verify -binary -inform DER -in dec.bin -CAfile " + caFile() + " -out got.bin",
                          &out))
          << out;
      EXPECT_EQ(content, read("got.bin"));
    }
    // One call takes off both layers: the signed cases are also compared with the original
    // content, not with the inner signed message.
    const Opened o = open(recipient, "enc");
    ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(recipient);
    if (c.bare) {
      EXPECT_EQ(content, o.content);
    } else {
      ASSERT_GE(o.content.size(), content.size());
      EXPECT_TRUE(std::equal(content.begin(), content.end(), o.content.end() - static_cast<long>(content.size())));
    }
    if (c.type & MSG_SIGN) {
      EXPECT_EQ(1, o.count);
      EXPECT_GE(o.status, 3);
    }
  }
}

// Messages made by openssl open here: signed CMS and S/MIME, enveloped CMS;
// a changed signature value gives status 2.
TEST_F(Protect, OpensOpensslMessages)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(5000, 4);
  write("data.bin", content);
  // The same certificate and key sign here and decrypt e.der, so the one context of carol serves
  // every case.
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  // The -nodetach option embeds the content, which is needed because open() is given a single
  // file. The -binary option keeps openssl from translating line ends, which would break the exact
  // comparison.
  ASSERT_TRUE(openssl("openssl cms -sign -binary -nodetach -in data.bin -outform DER -out s.der" + signer));
  ASSERT_TRUE(openssl("openssl cms -sign -binary -nodetach -in data.bin -outform PEM -out s.pem" + signer));
  // The doubled backslashes leave \n for the shell's printf to expand. This message signs note.txt
  // and not data.bin, which is why its case is not compared with the content.
  ASSERT_TRUE(openssl("printf 'first line\\nsecond line\\n' > note.txt && openssl smime -sign -in note.txt -out s.eml" +
                      signer));
  ASSERT_TRUE(openssl("openssl cms -encrypt -binary -aes256 -in data.bin -outform DER -out e.der " +
                      materialFile("enc.pem")));
  struct Case {
    const char* file;
    bool signedMsg;
    bool exact;
  };
  for (const Case& c : {Case{"s.der", true, true}, Case{"s.eml", true, false}, Case{"e.der", false, true}}) {
    SCOPED_TRACE(c.file);
    const Opened o = open(ctx, c.file);
    ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
    if (c.exact) {
      EXPECT_EQ(content, o.content);
    }
    // An encrypted message without a signature must still hand out a MsgInfo, because its count is
    // expected to be 0 and not the -1 that stands for none.
    EXPECT_EQ(c.signedMsg ? 1 : 0, o.count);
    if (c.signedMsg) {
      EXPECT_GE(o.status, 3);
    }
  }
  // The last bytes of a DER signed message are its signature value.
  Bytes bad = read("s.der");
  // One bit inside the signature value changes while the content and its digest stay intact, so
  // this reaches the signature check itself, unlike the changed content in
  // SignedFilesVerifyBothWays.
  bad[bad.size() - 5] ^= 0x40;
  write("bad.der", bad);
  const Opened o = open(ctx, "bad.der");
  ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc;
  EXPECT_EQ(2, o.status);
}

// A signed message without any signer is never a verified one.
TEST_F(Protect, NoSignerIsNegative)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  // ContentInfo { signedData, SignedData { 1, {}, { data, 120 octets }, {} } }
  auto tlv = [](std::uint8_t tag, const Bytes& value) {
    // The braces make a vector holding the one tag byte, not a vector of that size.
    Bytes b{tag};
    // Lengths under 128 take one byte and larger ones take 0x81 plus one byte, so a value may have
    // at most 255 bytes. The 120 octets encode as 04 78, and the outermost value of 162 bytes as
    // 30 81 A2.
    if (value.size() < 0x80) {
      b.push_back(static_cast<std::uint8_t>(value.size()));
    } else {
      b.push_back(0x81);
      b.push_back(static_cast<std::uint8_t>(value.size()));
    }
    b.insert(b.end(), value.begin(), value.end());
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
      b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  const Bytes oidSigned = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
  const Bytes oidData = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  const Bytes encap = tlv(0x30, cat({oidData, tlv(0xA0, tlv(0x04, Bytes(120, 'x')))}));
  // The final 31 00 is the empty signer set that this test is about; the content before it is well
  // formed.
  const Bytes sd = tlv(0x30, cat({Bytes{0x02, 0x01, 0x01, 0x31, 0x00}, encap, Bytes{0x31, 0x00}}));
  const Bytes none = tlv(0x30, cat({oidSigned, tlv(0xA0, sd)}));
  void* out = nullptr;
  long outLen = 0;
  MsgInfo* info = nullptr;
  const int rc = mrvUnprotectMessageMem(ctx, none.data(), static_cast<long>(none.size()), &out, &outLen, &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, info);
  // With no signers there is no failed signature to find, so the negative status has to come from
  // their absence.
  EXPECT_EQ(2, info->status);
  EXPECT_EQ(0, info->GetCount());
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("nie zawiera podpisu"));
  EXPECT_EQ(0, mrvDeleteObject(info));
  (void)msgctxtest::take(out, outLen);
}

// Memory forms: a signed buffer round-trips, and verification only (no
// output buffer) still hands out the result.
TEST_F(Protect, MemoryForms)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  const Bytes content = msgctxtest::content(3000, 5);
  void* sig = nullptr;
  long sigLen = 0;
  int rc = mrvProtectMessageMem(ctx, nullptr, content.data(), static_cast<long>(content.size()), &sig, &sigLen,
                                MSG_SIGN);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  const Bytes signature = msgctxtest::take(sig, sigLen);
  write("m.der", signature);
  std::string out;
  EXPECT_TRUE(openssl("openssl cms -verify -binary -inform DER -in m.der -CAfile " + caFile() + " -out got.bin", &out))
      << out;
  EXPECT_EQ(content, read("got.bin"));

  MsgInfo* info = nullptr;
  void* plain = nullptr;
  long plainLen = 0;
  rc = mrvUnprotectMessageMem(ctx, signature.data(), static_cast<long>(signature.size()), &plain, &plainLen, &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  EXPECT_EQ(content, msgctxtest::take(plain, plainLen));
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(0, mrvDeleteObject(info));
  // Clearing the pointer drops the deleted object and makes the later null check prove that the
  // next call set it.
  info = nullptr;
  // Null for both output pointers asks for verification alone; the signer count must still be
  // there.
  rc = mrvUnprotectMessageMem(ctx, signature.data(), static_cast<long>(signature.size()), nullptr, nullptr, &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(1, info->GetCount());
  EXPECT_EQ(0, mrvDeleteObject(info));
  info = nullptr;
  rc = mrvUnprotectMessageDoNotCheckHashMem(ctx, reinterpret_cast<const char*>(signature.data()),
                                            static_cast<long>(signature.size()), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  EXPECT_EQ(0, mrvDeleteObject(info));
}

// Refusals: arguments, a context that is not authenticated, the same file as
// input and output (the input stays whole), recipients nobody resolves
// (the output is gone), option 19 on signed data, no file.
TEST_F(Protect, Refusals)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(1000, 6);
  write("in.bin", content);
  const std::string in = path("in.bin");
  const std::string outFile = path("out.bin");
  // Five argument refusals share code 20: no operation, encryption without recipients,
  // MSG_VER_SIGN as an operation, an extra bit 0x100 and a null input path. None may leave an
  // output file.
  EXPECT_EQ(20, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), 0));
  EXPECT_EQ(20, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), MSG_ENCRYPT));
  EXPECT_EQ(20, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), MSG_VER_SIGN));
  EXPECT_EQ(20, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), MSG_SIGN | 0x100));
  EXPECT_EQ(20, mrvProtectMessageFile(ctx, nullptr, nullptr, outFile.c_str(), MSG_SIGN));
  EXPECT_FALSE(exists(outFile));

  // Input and output are the same path, so the content is read back after each refusal to show
  // that the file was not truncated or overwritten.
  EXPECT_EQ(57, mrvProtectMessageFile(ctx, nullptr, in.c_str(), in.c_str(), MSG_SIGN));
  EXPECT_EQ(content, read("in.bin"));
  MsgInfo* info = nullptr;
  EXPECT_EQ(57, mrvUnprotectMessageFile(ctx, in.c_str(), in.c_str(), &info));
  EXPECT_EQ(content, read("in.bin"));
  EXPECT_EQ(nullptr, info);

  // With signing added, null recipients give 91 and not the 20 that encryption alone gets above.
  EXPECT_EQ(91, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), MSG_SIGN | MSG_ENCRYPT));
  EXPECT_FALSE(exists(outFile));
  EXPECT_EQ(56, mrvProtectMessageFile(ctx, nullptr, path("missing").c_str(), outFile.c_str(), MSG_SIGN));
  EXPECT_FALSE(exists(outFile));

  // This context is initialised but not authenticated, which alone turns the same signing request
  // into code 22.
  MRVctx* fresh = init(fileProfile(), 0);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(22, mrvProtectMessageFile(fresh, nullptr, in.c_str(), outFile.c_str(), MSG_SIGN));
  EXPECT_FALSE(exists(outFile));

  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  ASSERT_EQ(0, mrvProtectMessageFile(ctx, nullptr, in.c_str(), outFile.c_str(), MSG_SIGN) % 10);
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 19, 1));
  EXPECT_EQ(113, mrvUnprotectMessageFile(ctx, outFile.c_str(), path("plain").c_str(), &info));
  EXPECT_FALSE(exists(path("plain")));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("TYLKO DESZYFRUJ"));
  // The option is put back because the next check uses the same context and expects 89 for input
  // that is not a message.
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 19, 0));

  write("text.txt", Bytes{'n', 'o', ' ', 's', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', '\n'});
  EXPECT_EQ(89, mrvUnprotectMessageFile(ctx, path("text.txt").c_str(), path("plain").c_str(), &info));
  EXPECT_FALSE(exists(path("plain")));
  // The same pointer went into each refused unprotect call above, so null here shows that none of
  // them handed out a MsgInfo.
  EXPECT_EQ(nullptr, info);
}

// Recipient checks: blank items are skipped, an item past the lookup's
// buffer counts as unresolved, and a list that resolves gives no buffer.
TEST_F(Protect, CheckRecipient)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::string longItem(300, 'a');
  const std::string list = "nobody@example.org, ," + longItem;
  void* out = nullptr;
  long len = 0;
  ASSERT_EQ(0, mrvCheckRecipient(ctx, list.c_str(), &out, &len));
  const std::string want = "nobody@example.org," + longItem;
  // The length counts the closing zero byte: 18 characters, a comma and 300 more give 319, so 320
  // is expected. The next line relies on that zero to build the string.
  ASSERT_EQ(static_cast<long>(want.size() + 1), len);
  EXPECT_EQ(want, std::string(static_cast<const char*>(out)));
  (void)msgctxtest::take(out, len);
  // A non-null marker, not to be dereferenced, shows that the call itself writes null when nothing
  // is unresolved. The length likewise still holds the earlier 320 until it is set to 0.
  out = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(0, mrvCheckRecipient(ctx, " , ", &out, &len));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, len);
  // A null list is an argument error, while the list of blanks above succeeds.
  EXPECT_EQ(20, mrvCheckRecipient(ctx, nullptr, &out, &len));
}

}  // namespace
