// The system calls of a detached signature of 1 MiB written to a file through
// the interface, counted by strace in a child process of this program: the
// signature reaches its file in blocks (at most one write per 64 KiB it
// holds, and a few more), without seeks back over what was written, and it
// passes openssl. Read back by the format detection and the verification,
// its file is read in blocks too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protdetect.h"
#include "src/api/tests/protect/protect_testutil.h"
#include "src/src/profiles/mrvprofile.h"
#include "suite_need.h"

namespace {

const char kKeyEnv[] = "OUTPUT_CALLS_KEY";
const char kPinEnv[] = "OUTPUT_CALLS_PIN";

// The calls on the descriptors of one output, from an strace log of the
// calls openat, write, pwrite64, writev, lseek and close (-f: each line
// begins with the process's number). A descriptor counts from its openat of
// a path holding `name` to its close.
struct OutputCalls {
  int writes = 0;
  int reads = 0;
  int seeks = 0;
  int opened = 0;
};

OutputCalls countCalls(const std::string& log, const std::string& name)
{
  OutputCalls calls;
  std::map<std::string, bool> open;  // "pid fd" of the output
  const std::regex openat(R"re(^(\d+) +openat\(AT_FDCWD, "([^"]*)".* = (\d+)$)re");
  const std::regex onFd(R"re(^(\d+) +(write|pwrite64|writev|read|pread64|readv|lseek|close)\((\d+),)re");
  const std::regex closed(R"re(^(\d+) +close\((\d+)\))re");
  std::istringstream in(log);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, openat)) {
      if (m[2].str().find(name) != std::string::npos) {
        open[m[1].str() + " " + m[3].str()] = true;
        ++calls.opened;
      }
    } else if (std::regex_search(line, m, closed)) {
      open.erase(m[1].str() + " " + m[2].str());
    } else if (std::regex_search(line, m, onFd) && open.count(m[1].str() + " " + m[3].str()) != 0) {
      if (m[2] == "lseek")
        ++calls.seeks;
      else if (m[2].str().find("read") != std::string::npos)
        ++calls.reads;
      else
        ++calls.writes;
    }
  }
  return calls;
}

std::string readText(const std::string& path)
{
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputCallsTest : public protecttest::TrustedBase {
protected:
  // Runs the child test `child` of this program in the scratch folder under
  // strace of `calls`, with the key file and PIN in its environment.
  void runChild(const std::string& child, const std::string& calls)
  {
    // The program's own path: /proc/self/exe of the shell is the shell.
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The leak check of the sanitizers does not work under ptrace.
    const std::string command = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                            "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ") + kKeyEnv + "='" +
                                materialFile("soft.p12") + "' " + kPinEnv + "='" + ctxtest::kPin +
                                "' strace -f -qq -o calls.txt -e trace=" + calls + " '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=OutputCallsChild." + child + " 2>&1";
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch, command, log)) << log;
  }
};

TEST_F(OutputCallsTest, DetachedSignatureOfOneMiBIsWrittenInBlocks)
{
  SUITE_NEED_PROGRAM("strace", "strace");
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "head -c 1048576 /dev/urandom > content.bin", log)) << log;
  runChild("DISABLED_SignFile", "openat,write,pwrite64,writev,lseek,close");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in sig.p7s -content content.bin -CAfile " +
                                 caFile() + " -purpose any -out /dev/null 2>&1",
                             log))
      << log;
  struct stat st {};
  ASSERT_EQ(0, ::stat(scratch.file("sig.p7s").c_str(), &st));
  const OutputCalls calls = countCalls(readText(scratch.file("calls.txt")), "sig.p7s");
  ASSERT_GE(calls.opened, 1) << "the output was never opened under strace";
  EXPECT_LE(calls.writes, st.st_size / 65536 + 3) << "writes of a signature of " << st.st_size << " octets";
  EXPECT_LE(calls.seeks, 2);
}

// The format detection and the verification of a detached signature read its
// file in blocks: their readers take tags and lengths an octet at a time, and
// each was a system call (about a hundred reads for a signature of 1.4 KB).
TEST_F(OutputCallsTest, DetachedSignatureIsReadInBlocks)
{
  SUITE_NEED_PROGRAM("strace", "strace");
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "head -c 1048576 /dev/urandom > content.bin", log)) << log;
  runChild("DISABLED_SignFile", "openat,close");
  ASSERT_FALSE(HasFatalFailure());
  runChild("DISABLED_DetectAndVerifyFile", "openat,read,pread64,readv,lseek,close");
  ASSERT_FALSE(HasFatalFailure());
  struct stat st {};
  ASSERT_EQ(0, ::stat(scratch.file("sig.p7s").c_str(), &st));
  const OutputCalls calls = countCalls(readText(scratch.file("calls.txt")), "sig.p7s");
  ASSERT_EQ(2, calls.opened) << "the detection and the verification each open the signature once";
  EXPECT_LE(calls.reads, 24) << "reads of a signature of " << st.st_size << " octets";
}

// The verification alone reads a detached signature with one read and no
// seek: its readers went back to the signature's start for each look at its
// form, some sixty seeks and a read of the whole file each time.
TEST_F(OutputCallsTest, DetachedSignatureIsReadOnceToBeVerified)
{
  SUITE_NEED_PROGRAM("strace", "strace");
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "head -c 4096 /dev/urandom > content.bin", log)) << log;
  runChild("DISABLED_SignFile", "openat,close");
  ASSERT_FALSE(HasFatalFailure());
  runChild("DISABLED_VerifyFile", "openat,read,pread64,readv,lseek,close");
  ASSERT_FALSE(HasFatalFailure());
  const OutputCalls calls = countCalls(readText(scratch.file("calls.txt")), "sig.p7s");
  ASSERT_EQ(1, calls.opened);
  EXPECT_EQ(1, calls.reads);
  EXPECT_EQ(0, calls.seeks);
}

// Certificate and CRL files, as openssl wrote them, are each read with one
// read and no seek: the readers take tags and lengths a few octets at a time
// and look back behind each certificate of a list (some 90 seeks and 160
// reads for a CA and its CRL). Every form counts: a list of DUD
// certificates, one DER certificate, a CRL in DER and in DUD, read into an
// object and installed in a context.
TEST_F(OutputCallsTest, CertificateAndCrlFilesAreReadOnce)
{
  SUITE_NEED_PROGRAM("strace", "strace");
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "cat '" + caFile() + "' '" + materialFile("soft.pem") + "' '" + materialFile("enc.pem") +
                                 "' > bundle.pem && cp '" + materialFile("soft.der") + "' one.der && cp '" +
                                 materialFile("fresh.crl") + "' revoked.crl && cp '" + materialFile("fresh.pem") +
                                 "' revoked.pem",
                             log))
      << log;
  runChild("DISABLED_ReadCertificateFiles", "openat,read,pread64,readv,lseek,close");
  ASSERT_FALSE(HasFatalFailure());
  const std::string calls = readText(scratch.file("calls.txt"));
  const struct {
    const char* file;
    int opened;  // by the child's reads and installations
  } cases[] = {{"bundle.pem", 2}, {"one.der", 1}, {"revoked.crl", 2}, {"revoked.pem", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const OutputCalls counted = countCalls(calls, c.file);
    EXPECT_EQ(c.opened, counted.opened);
    EXPECT_EQ(c.opened, counted.reads);
    EXPECT_EQ(0, counted.seeks);
  }
}

// The child halves: sign content.bin of the working folder into sig.p7s with
// the key file and PIN their parent names, or tell the kind of sig.p7s and
// verify it over content.bin.
MRVctx* childContext(bool logIn)
{
  const char* key = std::getenv(kKeyEnv);
  const char* pin = std::getenv(kPinEnv);
  if (key == nullptr || pin == nullptr)
    return nullptr;
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == nullptr)
    return nullptr;
  auto setText = [&](long attr, const char* text) {
    return mrvSetProfileAttr(profile, attr, text, static_cast<long>(std::strlen(text)));
  };
  MRVctx* ctx = nullptr;
  if (setText(MRVPROFILE_ATTR_NAME, "OUTPUT_CALLS") != 0 || setText(MRVPROFILE_ATTR_PKCS12_FILE, key) != 0 ||
      setText(MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0 || mrvInitEx(&ctx, profile) > 10 || ctx == nullptr)
    return nullptr;
  if (mrvSetOption(ctx, 18, 1) != 0 ||
      (logIn && (mrvStorePIN(ctx, 1, pin) != 0 || mrvStorePIN(ctx, 2, pin) != 0 || mrvAuthenticateEx(ctx, 0) > 10))) {
    mrvDeinit(ctx);
    return nullptr;
  }
  return ctx;
}

TEST(OutputCallsChild, DISABLED_ReadCertificateFiles)
{
  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvAllocateCertsFromFile("bundle.pem", 1, &list));
  long count = 0;
  EXPECT_EQ(0, mrvNofCertsOnList(list, &count));
  EXPECT_EQ(3, count);
  mrvDeleteObject(list);
  SignedCertificate* cert = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile("one.der", &cert));
  mrvDeleteObject(cert);
  SignedCertRevList* crl = nullptr;
  ASSERT_EQ(0, mrvAllocateCrlFromFile("revoked.crl", &crl));
  mrvDeleteObject(crl);
  MRVctx* ctx = childContext(false);
  ASSERT_NE(nullptr, ctx);
  long installed = 0;
  EXPECT_EQ(0, mrvInstallFileCrt(ctx, "bundle.pem", 1, &installed));
  EXPECT_EQ(3, installed);
  // Read whole before they are checked; whether the context takes them
  // (the issuer's trust, the second one no newer) is not looked at here.
  (void)mrvInstallFileCrl(ctx, "revoked.pem", 1);
  (void)mrvInstallFileCrl(ctx, "revoked.crl", 1);
  EXPECT_EQ(0, mrvDeinit(ctx));
}

// Verifies content.bin against sig.p7s (valid, or valid with a warning: one
// signature) and ends the context.
void verifyDetachedAndEnd(MRVctx* ctx)
{
  MsgInfo* info = nullptr;
  const int rc = mrvVerifyDetachedSignatureFile(ctx, "content.bin", "sig.p7s", &info);
  EXPECT_TRUE(rc == 0 || rc == 10) << rc;
  long count = 0;
  EXPECT_TRUE(info != nullptr && mrvGetMessageSignatureCount(info, &count) == 0 && count == 1);
  if (info != nullptr)
    mrvDeleteObject(info);
  EXPECT_EQ(0, mrvDeinit(ctx));
}

TEST(OutputCallsChild, DISABLED_DetectAndVerifyFile)
{
  MRVctx* ctx = childContext(false);
  ASSERT_NE(nullptr, ctx);
  SignatureFileFormat format = SIG_UNKNOWN;
  EXPECT_EQ(0, mrvGetMessageProtType(ctx, "sig.p7s", &format, nullptr));
  EXPECT_EQ(SIG_PKCS7_SIGNED_DATA, format);
  verifyDetachedAndEnd(ctx);
}

TEST(OutputCallsChild, DISABLED_VerifyFile)
{
  MRVctx* ctx = childContext(false);
  ASSERT_NE(nullptr, ctx);
  verifyDetachedAndEnd(ctx);
}

TEST(OutputCallsChild, DISABLED_SignFile)
{
  const char* key = std::getenv(kKeyEnv);
  const char* pin = std::getenv(kPinEnv);
  ASSERT_TRUE(key != nullptr && pin != nullptr);
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  ASSERT_NE(nullptr, profile);
  auto setText = [&](long attr, const char* text) {
    return mrvSetProfileAttr(profile, attr, text, static_cast<long>(std::strlen(text)));
  };
  ASSERT_EQ(0, setText(MRVPROFILE_ATTR_NAME, "OUTPUT_CALLS"));
  ASSERT_EQ(0, setText(MRVPROFILE_ATTR_PKCS12_FILE, key));
  ASSERT_EQ(0, setText(MRVPROFILE_ATTR_DB_TYPE, "w pamieci"));
  MRVctx* ctx = nullptr;
  const int init = mrvInitEx(&ctx, profile);
  ASSERT_TRUE(init <= 10 && ctx != nullptr) << init;
  ASSERT_EQ(0, mrvSetOption(ctx, 18, 1));
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, pin));
  ASSERT_EQ(0, mrvStorePIN(ctx, 2, pin));
  int rc = mrvAuthenticateEx(ctx, 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  rc = mrvDetachedSignMessageFile(ctx, "content.bin", "sig.p7s", 0);
  EXPECT_TRUE(rc == 0 || rc == 10) << rc;
  EXPECT_EQ(0, mrvDeinit(ctx));
}

}  // namespace
