// CMS as peers write it, through the unprotect entry points: signed and
// enveloped data in a text envelope ("BEGIN CMS", "BEGIN PKCS7") opens as
// its DER does, a PKCS#12 key file whose EC certificate allows only key
// agreement decrypts ECDH (key agreement) recipients, both ways with
// openssl, and a large S/MIME signed message opens in bounded memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protdetect.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/tests/protect/protect_testutil.h"
#include "tools/testsupport/suite_need.h"

namespace {

using suitetest::Bytes;

// A kind-4 address list naming one certificate.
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

class PeerForms : public protecttest::TrustedBase {
protected:
  static void SetUpTestSuite()
  {
    TrustedBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    // dave: a P-256 key whose certificate says keyAgreement and nothing else.
    const std::vector<std::string> commands = {
        "printf 'keyUsage=critical,keyAgreement\\n' > kaext.cnf",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ka.key -subj /CN=dave "
        "-out ka.csr",
        "openssl x509 -req -in ka.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 512 -extfile kaext.cnf "
        "-out ka.pem",
        "openssl x509 -in ka.pem -outform DER -out ka.der",
        std::string("openssl pkcs12 -export -in ka.pem -inkey ka.key -passout pass:") + ctxtest::kPin +
            " -out ka.p12",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  MRVctx* dave()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("PEER_FORMS_KA")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, material_->dir.file("ka.p12")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    MRVctx* c = authenticated(p);
    if (c != nullptr)
      trust(c);
    return c;
  }

  std::string path(const std::string& name) const { return scratch.file(name); }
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

  struct Opened {
    int rc = -1;
    Bytes content;
    long long status = -1;
    long count = -1;
  };
  // File `name` through the file form, or its bytes through the memory form.
  Opened open(MRVctx* ctx, const std::string& name, bool memory)
  {
    Opened o;
    MsgInfo* info = nullptr;
    if (memory) {
      const Bytes in = read(name);
      void* out = nullptr;
      long outLen = 0;
      o.rc = mrvUnprotectMessageMem(ctx, in.data(), static_cast<long>(in.size()), &out, &outLen, &info);
      o.content = msgctxtest::take(out, outLen);
    } else {
      (void)::remove(path("opened.bin").c_str());
      o.rc = mrvUnprotectMessageFile(ctx, path(name).c_str(), path("opened.bin").c_str(), &info);
      o.content = read("opened.bin");
    }
    if (info != nullptr) {
      o.status = info->status;
      o.count = info->GetCount();
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    return o;
  }
};

}  // namespace

// openssl's signed and enveloped data in both text envelopes opens like the
// DER: the content comes out whole and the signer is judged.
TEST_F(PeerForms, ArmouredCmsOpensAsItsDer)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(30000, 11);
  write("data.bin", content);
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  const std::string recip = " " + materialFile("enc.pem");
  struct Case {
    const char* name;
    std::string command;
    const char* label;
    bool signedMsg;
  } cases[] = {
      {"signed, BEGIN CMS", "openssl cms -sign -binary -nodetach -in data.bin -outform PEM -out m.pem" + signer,
       "-----BEGIN CMS-----", true},
      {"signed, BEGIN PKCS7", "openssl smime -sign -binary -nodetach -in data.bin -outform PEM -out m.pem" + signer,
       "-----BEGIN PKCS7-----", true},
      {"enveloped, BEGIN CMS", "openssl cms -encrypt -binary -aes256 -in data.bin -outform PEM -out m.pem" + recip,
       "-----BEGIN CMS-----", false},
      {"enveloped, BEGIN PKCS7",
       "openssl smime -encrypt -binary -aes256 -in data.bin -outform PEM -out m.pem" + recip,
       "-----BEGIN PKCS7-----", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    ASSERT_TRUE(openssl(c.command, &log)) << log;
    const Bytes pem = read("m.pem");
    ASSERT_EQ(0, std::string(pem.begin(), pem.end()).find(c.label));
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      const Opened o = open(ctx, "m.pem", memory);
      ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
      EXPECT_EQ(content, o.content);
      EXPECT_EQ(c.signedMsg ? 1 : 0, o.count);
      if (c.signedMsg) {
        EXPECT_GE(o.status, 3);
      }
    }
    // Leading blank lines (as a mail or a paste leaves them) change nothing.
    Bytes padded{'\r', '\n', '\n'};
    padded.insert(padded.end(), pem.begin(), pem.end());
    write("padded.pem", padded);
    const Opened o = open(ctx, "padded.pem", false);
    ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(content, o.content);
  }
  // A changed signature value inside the envelope is negative.
  ASSERT_TRUE(openssl("openssl cms -sign -binary -nodetach -in data.bin -outform DER -out s.der" + signer));
  Bytes der = read("s.der");
  der[der.size() - 5] ^= 0x40;
  write("bad.der", der);
  ASSERT_TRUE(openssl("openssl base64 -in bad.der -out bad.b64 && (echo '-----BEGIN CMS-----'; cat bad.b64; "
                      "echo '-----END CMS-----') > bad.pem"));
  const Opened bad = open(ctx, "bad.pem", false);
  ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc;
  EXPECT_EQ(2, bad.status);
}

// A detached signature in a text envelope verifies against its content, and
// fails against changed content.
TEST_F(PeerForms, ArmouredDetachedSignatureVerifies)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(9000, 3);
  write("data.bin", content);
  Bytes other = content;
  other[4000] ^= 0x01;
  write("other.bin", other);
  std::string log;
  ASSERT_TRUE(openssl("openssl cms -sign -binary -in data.bin -outform PEM -out d.pem -signer " +
                          materialFile("enc.pem") + " -inkey " + materialFile("enc.key"),
                      &log))
      << log;
  for (const char* data : {"data.bin", "other.bin"}) {
    SCOPED_TRACE(data);
    MsgInfo* info = nullptr;
    const int rc = mrvVerifyDetachedSignatureFile(ctx, path(data).c_str(), path("d.pem").c_str(), &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, info->GetCount());
    if (std::string(data) == "data.bin") {
      EXPECT_GE(info->status, 3);
    } else {
      EXPECT_EQ(2, info->status);
    }
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// Signatures that openssl made with the SHA-3 digests verify as the SHA-2
// ones do, attached and detached; openssl verifies each.
TEST_F(PeerForms, Sha3DigestsVerify)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(3000, 5);
  write("data.bin", content);
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  for (const char* md : {"sha256", "sha3-224", "sha3-256", "sha3-384", "sha3-512"}) {
    SCOPED_TRACE(md);
    std::string log;
    ASSERT_TRUE(openssl(std::string("openssl cms -sign -binary -nodetach -md ") + md +
                            " -in data.bin -outform DER -out a.der" + signer + " && openssl cms -sign -binary -md " +
                            md + " -in data.bin -outform DER -out d.der" + signer,
                        &log))
        << log;
    ASSERT_TRUE(openssl("openssl cms -verify -binary -inform DER -in d.der -content data.bin -noverify -out /dev/null",
                        &log))
        << log;
    const Opened o = open(ctx, "a.der", false);
    ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(content, o.content);
    EXPECT_GE(o.status, 3) << ctxtest::reportOf(ctx);
    MsgInfo* info = nullptr;
    const int rc = mrvVerifyDetachedSignatureFile(ctx, path("data.bin").c_str(), path("d.der").c_str(), &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_GE(info->status, 3) << ctxtest::reportOf(ctx);
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// An envelope that does not hold a DER object is refused with the format
// error, never read as something else.
TEST_F(PeerForms, BrokenArmourIsRefused)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no END line", "-----BEGIN CMS-----\nMIIB\n"},
      {"not Base64", "-----BEGIN CMS-----\n!!!!\n-----END CMS-----\n"},
      {"empty body", "-----BEGIN PKCS7-----\n-----END PKCS7-----\n"},
      {"Base64 of no CMS", "-----BEGIN CMS-----\naGVsbG8gd29ybGQh\n-----END CMS-----\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("broken.pem", Bytes(c.text.begin(), c.text.end()));
    for (bool memory : {false, true}) {
      const Opened o = open(ctx, "broken.pem", memory);
      EXPECT_EQ(89, o.rc) << ctxtest::reportOf(ctx);
      EXPECT_EQ(-1, o.status);
    }
  }

  // A good body under a wrong END line is no envelope either.
  write("data.bin", msgctxtest::content(500, 3));
  std::string log;
  ASSERT_TRUE(openssl("openssl cms -encrypt -binary -aes256 -in data.bin -outform PEM -out good.pem " +
                          materialFile("enc.pem"),
                      &log))
      << log;
  const Bytes good = read("good.pem");
  const std::string text(good.begin(), good.end());
  const std::size_t end = text.find("-----END CMS-----");
  ASSERT_NE(std::string::npos, end);
  const Case tampered[] = {
      {"END of another label", text.substr(0, end) + "-----END PKCS7-----\n"},
  };
  for (const Case& c : tampered) {
    SCOPED_TRACE(c.name);
    write("broken.pem", Bytes(c.text.begin(), c.text.end()));
    for (bool memory : {false, true}) {
      const Opened o = open(ctx, "broken.pem", memory);
      EXPECT_EQ(89, o.rc) << ctxtest::reportOf(ctx);
    }
  }
  write("broken.pem", good);
  const Opened intact = open(ctx, "broken.pem", false);
  EXPECT_TRUE(intact.rc == 0 || intact.rc == 10) << intact.rc << ctxtest::reportOf(ctx);
}

// Explanatory text before the envelope (RFC 7468), as certificates and CRLs
// may carry it, is passed over: the first envelope of a CMS label is taken,
// whatever text or other envelopes stand before it or follow it, through
// the detection and the open-any-message calls alike. Text with no CMS
// envelope, a MIME header before the envelope or binary bytes before it
// leave the input no envelope, and it is refused.
TEST_F(PeerForms, ExplanatoryTextBeforeTheEnvelopeIsPassedOver)
{
  MRVctx* ctx = carol();
  ASSERT_NE(nullptr, ctx);
  const Bytes first = msgctxtest::content(4000, 21), second = msgctxtest::content(3000, 22);
  write("first.bin", first);
  write("second.bin", second);
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  std::string log;
  ASSERT_TRUE(openssl("openssl cms -sign -binary -nodetach -in first.bin -outform PEM -out first.pem" + signer +
                          " && openssl smime -sign -binary -nodetach -in second.bin -outform PEM -out second.pem" +
                          signer,
                      &log))
      << log;
  const Bytes a = read("first.pem"), b = read("second.pem"), c = suitetest::readFile(materialFile("enc.pem"));
  const std::string cms(a.begin(), a.end()), pkcs7(b.begin(), b.end()), cert(c.begin(), c.end());
  ASSERT_EQ(0u, pkcs7.find("-----BEGIN PKCS7-----"));
  ASSERT_EQ(0u, cert.find("-----BEGIN CERTIFICATE-----"));
  const std::string words = "Signed contract, see below.\nSubject: the quarter\n\n";
  struct Case {
    const char* name;
    std::string text;
    const Bytes* content;  // null: refused
    SignatureFileFormat format;  // as detected; SIG_UNKNOWN: not recognised
  } cases[] = {
      {"no text", cms, &first, SIG_PKCS7_SIGNED_DATA},
      {"text before", words + cms, &first, SIG_PKCS7_SIGNED_DATA},
      {"text before, CR LF line ends", "Explanatory text\r\n\r\n" + pkcs7, &second, SIG_PKCS7_SIGNED_DATA},
      {"text before and after", words + cms + "trailing words\n", &first, SIG_PKCS7_SIGNED_DATA},
      {"a certificate envelope first", cert + cms, &first, SIG_PKCS7_SIGNED_DATA},
      {"two envelopes: the first is taken", words + pkcs7 + words + cms, &second, SIG_PKCS7_SIGNED_DATA},
      {"a wrong label only", words + cert, nullptr, SIG_UNKNOWN},
      {"a wrong label only, no text", cert, nullptr, SIG_UNKNOWN},
      // A mail of its own, not a CMS envelope; it signs or envelopes nothing.
      {"a MIME header before", "Content-Type: text/plain\n\n" + cms, nullptr, SIG_SMIME},
      {"binary bytes before", std::string("\x01\x02\n", 3) + cms, nullptr, SIG_UNKNOWN},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write("m.pem", Bytes(k.text.begin(), k.text.end()));
    SignatureFileFormat format = SIG_UNKNOWN;
    int kind = -1, base64 = -1;
    const int detected = mrvGetMessageProtTypeMemEx(ctx, k.text.data(), static_cast<long>(k.text.size()), &format,
                                                    &kind, &base64, nullptr);
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      const Opened o = open(ctx, "m.pem", memory);
      if (k.content != nullptr) {
        ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
        EXPECT_EQ(*k.content, o.content);
        EXPECT_EQ(1, o.count);
        EXPECT_GE(o.status, 3);
      } else {
        EXPECT_EQ(89, o.rc) << ctxtest::reportOf(ctx);
        EXPECT_EQ(-1, o.count);
      }
    }
    if (k.format != SIG_UNKNOWN) {
      EXPECT_EQ(0, detected);
      EXPECT_EQ(k.format, format);
      EXPECT_EQ(0, base64);
    } else {
      EXPECT_EQ(89, detected);
    }
    if (k.content != nullptr) {
      EXPECT_EQ(2, kind);
    }
  }
}

// dave's key file holds an EC key whose certificate allows key agreement
// only: openssl's ECDH recipient for him opens here, and what we encrypt for
// his certificate openssl decrypts with his key.
TEST_F(PeerForms, EcKeyAgreementKeyDecryptsBothWays)
{
  MRVctx* recipient = dave();
  ASSERT_NE(nullptr, recipient);
  EXPECT_TRUE(recipient->keyManager.isEncryptCrt()) << ctxtest::reportOf(recipient);
  const Bytes content = msgctxtest::content(12000, 5);
  write("data.bin", content);
  std::string log;
  for (const char* form : {"DER", "PEM"}) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(openssl(std::string("openssl cms -encrypt -binary -aes256 -in data.bin -outform ") + form +
                            " -out e.msg -recip " + materialFile("ka.pem"),
                        &log))
        << log;
    const Opened o = open(recipient, "e.msg", false);
    ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(recipient);
    EXPECT_EQ(content, o.content);
  }

  MRVctx* sender = keyFile();
  ASSERT_NE(nullptr, sender);
  sender->serverMode = true;
  ASSERT_EQ(0, mrvSetOptionInt(sender, 7, 1));
  ASSERT_EQ(0, mrvSetOptionInt(sender, 8, 0));
  const std::string list = certificateList(suitetest::readFile(materialFile("ka.der")));
  const int rc = mrvProtectMessageFile(sender, list.data(), path("data.bin").c_str(), path("ours.der").c_str(),
                                       MSG_ENCRYPT);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(sender);
  ASSERT_TRUE(openssl("openssl cms -decrypt -binary -inform DER -in ours.der -out dec.bin -recip " +
                          materialFile("ka.pem") + " -inkey " + materialFile("ka.key"),
                      &log))
      << log;
  EXPECT_EQ(content, read("dec.bin"));
  const Opened o = open(recipient, "ours.der", false);
  ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(recipient);
  EXPECT_EQ(content, o.content);
}

namespace {

// Set in the child that LargeSmimeMessageOpensInBoundedMemory starts: the
// message, the output, the result file and the parent's material folder
// (whose CA signed the message), one a line.
constexpr const char* kPeakChildEnv = "SUITE_SMIME_PEAK_CHILD";
constexpr const char* kPeakTest = "PeerForms.LargeSmimeMessageOpensInBoundedMemory";

struct PeakRun {
  bool ran = false;
  int rc = -1;
  long long status = -1;
  long count = -1;
  long long peakKiB = -1;
};

// This test program again, as a fresh process that opens `message` into
// `out`; its peak resident set comes from its own wait4, taken outside it.
// A small quarantine keeps the sanitiser's hoard of freed blocks (256 MiB
// by default) out of the figure.
PeakRun openInChild(const std::string& message, const std::string& out, const std::string& result,
                    const std::string& material)
{
  PeakRun r;
  const std::string job = message + "\n" + out + "\n" + result + "\n" + material;
  const std::string filter = std::string("--gtest_filter=") + kPeakTest;
  const pid_t pid = ::fork();
  if (pid < 0)
    return r;
  if (pid == 0) {
    ::setenv(kPeakChildEnv, job.c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=4", 1);
    // The child runs this one test, whatever shard or report the parent has.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    ::unsetenv("GTEST_OUTPUT");
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      (void)::dup2(null, 1);
      (void)::dup2(null, 2);
    }
    ::execl("/proc/self/exe", "smime-peak-child", filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage used {};
  if (::wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return r;
  std::ifstream f(result);
  if (!(f >> r.rc >> r.status >> r.count))
    return r;
  r.peakKiB = used.ru_maxrss;
  r.ran = true;
  return r;
}

}  // namespace

// openssl's multipart/signed message over a large text entity (80 MiB in
// Base64 lines, about 108 MB of message) opens in a child process whose
// peak resident set exceeds that of the same child opening a 1 MiB message
// by less than 64 MiB: the message streams through the MIME reader in
// pieces (reading it whole held it about six times). The content written
// is openssl's own `smime -verify` output, and openssl accepts the message.
TEST_F(PeerForms, LargeSmimeMessageOpensInBoundedMemory)
{
  if (const char* job = std::getenv(kPeakChildEnv)) {
    std::istringstream lines(job);
    std::string message, out, result, material;
    std::getline(lines, message);
    std::getline(lines, out);
    std::getline(lines, result);
    std::getline(lines, material);
    MRVctx* ctx = carol();
    ASSERT_NE(nullptr, ctx);
    trustFrom(ctx, material + "/ca.der", material + "/fresh.crl");
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, message.c_str(), out.c_str(), &info);
    std::ofstream(result) << rc << ' ' << (info != nullptr ? info->status : -1) << ' '
                          << (info != nullptr ? info->GetCount() : -1) << '\n';
    if (info != nullptr)
      EXPECT_EQ(0, mrvDeleteObject(info));
    return;
  }
  constexpr long long kMiB = 1LL << 20;
  constexpr long long kLarge = 80 * kMiB;
  constexpr long long kBound = 64 * kMiB;
  // The text, the message and two outputs, with room to spare.
  SUITE_SKIP_UNLESS(suitetest::freeBytes(scratch.path()) > 8 * static_cast<std::uint64_t>(kLarge),
                    "less than 640 MiB free below TMPDIR");
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  struct Size {
    const char* name;
    long long octets;
  } sizes[] = {{"small", kMiB}, {"large", kLarge}};
  PeakRun runs[2];
  for (int i = 0; i < 2; ++i) {
    const Size& z = sizes[i];
    SCOPED_TRACE(z.name);
    const std::string msg = std::string(z.name) + ".eml";
    std::string log;
    ASSERT_TRUE(openssl("head -c " + std::to_string(z.octets) + " /dev/urandom | base64 -w 76 > text.txt && "
                        "openssl smime -sign -text -md sha256 -in text.txt -out " + msg + signer + " && rm text.txt",
                        &log))
        << log;
    ASSERT_TRUE(openssl("openssl smime -verify -in " + msg + " -CAfile " + materialFile("ca.crt") +
                            " -out peer.txt",
                        &log))
        << log;
    runs[i] = openInChild(path(msg), path("ours.txt"), path("result.txt"), material_->dir.path());
    ASSERT_TRUE(runs[i].ran) << "the child did not report";
    EXPECT_TRUE(runs[i].rc == 0 || runs[i].rc == 10) << runs[i].rc;
    EXPECT_EQ(1, runs[i].count);
    EXPECT_GE(runs[i].status, 3);
    EXPECT_TRUE(openssl("cmp ours.txt peer.txt", &log)) << log;
    ASSERT_TRUE(openssl("rm -f ours.txt peer.txt " + msg));
  }
  EXPECT_LT((runs[1].peakKiB - runs[0].peakKiB) * 1024, kBound)
      << "peak " << runs[1].peakKiB << " KiB at " << kLarge / kMiB << " MiB, " << runs[0].peakKiB << " KiB at 1 MiB";
}
