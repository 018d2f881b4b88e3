// What the file forms do to the output path their caller names, for every
// kind of target: a missing path, an existing file, a symbolic link to a
// file, /dev/null and a FIFO read by another thread. A successful call puts
// its result there (through the link, which stays); a failed one leaves the
// target exactly as it was. No temporary file is left in the folder either way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/protect/pwdcrypt_int.h"
#include "src/api/tests/protect/protect_testutil.h"

namespace {

using suitetest::Bytes;

enum class Target { Missing, Regular, Symlink, DevNull, Fifo };

const char* const kOld = "the caller's earlier file\n";

std::set<std::string> entries(const std::string& folder)
{
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..")
        names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

mode_t kindOf(const std::string& path, bool follow = true)
{
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return 0;
  return st.st_mode & S_IFMT;
}

mode_t permissionsOf(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A target of one kind in its own folder, and what is read from a FIFO.
class TargetUnderTest {
public:
  TargetUnderTest(const suitetest::ScratchDir& dir, Target kind) : kind_(kind), folder_(dir.file("out"))
  {
    EXPECT_EQ(0, ::mkdir(folder_.c_str(), 0700));
    switch (kind) {
    case Target::Missing: path_ = folder_ + "/result"; break;
    case Target::Regular:
      path_ = folder_ + "/result";
      suitetest::writeFile(path_, std::string(kOld));
      EXPECT_EQ(0, ::chmod(path_.c_str(), 0640));
      break;
    case Target::Symlink:
      path_ = folder_ + "/link";
      suitetest::writeFile(folder_ + "/real", std::string(kOld));
      EXPECT_EQ(0, ::chmod((folder_ + "/real").c_str(), 0640));
      EXPECT_EQ(0, ::symlink("real", path_.c_str()));
      break;
    case Target::DevNull: path_ = "/dev/null"; break;
    case Target::Fifo:
      path_ = folder_ + "/fifo";
      EXPECT_EQ(0, ::mkfifo(path_.c_str(), 0600));
      reader_ = std::thread([this] {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          readerDone_ = true;
          return;
        }
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
          read_.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        readerDone_ = true;
      });
      break;
    }
    before_ = entries(folder_);
  }
  ~TargetUnderTest() { finish(); }

  // Ends the FIFO's reader: a reader still waiting for a writer is let go,
  // also one that reaches its open() only after the first try.
  void finish()
  {
    if (!reader_.joinable())
      return;
    while (!readerDone_) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0)
        ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader_.join();
  }

  const std::string& path() const { return path_; }
  // The file that holds the result after a success.
  std::string resultFile() const { return kind_ == Target::Symlink ? folder_ + "/real" : path_; }

  // The target after a call: `produced` checks a result written to a
  // regular file; a failure leaves everything as it was.
  // `newMode`: the permission bits a result at a missing path gets.
  void check(bool succeeded, const std::function<void(const std::string&)>& produced, mode_t newMode = 0600)
  {
    finish();
    switch (kind_) {
    case Target::Missing:
      if (succeeded) {
        EXPECT_EQ(S_IFREG, kindOf(path_));
        EXPECT_EQ(newMode, permissionsOf(path_));
        produced(path_);
      } else {
        EXPECT_EQ(0u, kindOf(path_, false)) << "a failed call made " << path_;
      }
      break;
    case Target::Regular:
    case Target::Symlink:
      if (kind_ == Target::Symlink) {
        EXPECT_EQ(S_IFLNK, kindOf(path_, false)) << "the link is replaced";
        char to[64] = {};
        EXPECT_EQ(4, ::readlink(path_.c_str(), to, sizeof to - 1));
        EXPECT_STREQ("real", to);
      }
      EXPECT_EQ(S_IFREG, kindOf(resultFile(), false));
      EXPECT_EQ(0640u, permissionsOf(resultFile()));
      if (succeeded)
        produced(resultFile());
      else
        EXPECT_EQ(std::string(kOld), suitetest::readFile<std::string>(resultFile()));
      break;
    case Target::DevNull: EXPECT_EQ(S_IFCHR, kindOf("/dev/null", false)); break;
    case Target::Fifo:
      EXPECT_EQ(S_IFIFO, kindOf(path_, false));
      if (succeeded) {
        EXPECT_FALSE(read_.empty()) << "nothing reached the FIFO's reader";
      } else {
        EXPECT_TRUE(read_.empty()) << "a failed call wrote to the FIFO's reader";
      }
      break;
    }
    // Nothing else in the folder: no temporary file, nothing removed.
    std::set<std::string> expected = before_;
    if (kind_ == Target::Missing && succeeded)
      expected.insert("result");
    EXPECT_EQ(expected, entries(folder_));
  }

  const std::string& fromFifo() const { return read_; }

private:
  Target kind_;
  std::string folder_;
  std::string path_;
  std::set<std::string> before_;
  std::thread reader_;
  std::atomic<bool> readerDone_{false};
  std::string read_;
};

const struct {
  const char* name;
  Target kind;
} kTargets[] = {
    {"missing path", Target::Missing}, {"existing file", Target::Regular}, {"symbolic link", Target::Symlink},
    {"/dev/null", Target::DevNull},    {"FIFO", Target::Fifo},
};

class OutputTargets : public protecttest::TrustedBase {};

// Password encryption succeeds, decryption with a wrong password fails
// after the output is open.
TEST_F(OutputTargets, PasswordFileForms)
{
  const Bytes plain = msgctxtest::content(70000, 3);
  const std::string in = scratch.file("plain.bin");
  const std::string enc = scratch.file("plain.enc");
  suitetest::writeFile(in, plain);
  ASSERT_EQ(0, mrvEncryptFile(in.c_str(), enc.c_str(), "pw"));
  auto decryptsToPlain = [&](const std::string& file) {
    const std::string back = scratch.file("back.bin");
    ASSERT_EQ(0, mrvDecryptFile(file.c_str(), back.c_str(), "pw"));
    EXPECT_EQ(plain, suitetest::readFile(back));
    ::unlink(back.c_str());
  };
  for (const auto& t : kTargets) {
    for (const bool success : {true, false}) {
      SCOPED_TRACE(std::string(t.name) + (success ? ", encrypt" : ", decrypt with a wrong password"));
      suitetest::ScratchDir dir;
      TargetUnderTest target(dir, t.kind);
      const int rc = success ? mrvEncryptFile(in.c_str(), target.path().c_str(), "pw")
                             : mrvDecryptFile(enc.c_str(), target.path().c_str(), "PW");
      EXPECT_EQ(success ? 0 : 46, rc);
      target.check(success, decryptsToPlain);
      if (t.kind == Target::Fifo && success) {
        const std::string copy = scratch.file("fifo.enc");
        suitetest::writeFile(copy, target.fromFifo());
        decryptsToPlain(copy);
      }
    }
  }
}

// Signing to a file succeeds; verifying a damaged message to a file fails.
TEST_F(OutputTargets, MessageFileForms)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  // The content is signed as it is, without a MIME header of its own.
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  const Bytes content = msgctxtest::content(50000, 9);
  const std::string in = scratch.file("content.bin");
  suitetest::writeFile(in, content);
  // A new signed message takes its input's mode.
  ASSERT_EQ(0, ::chmod(in.c_str(), 0644));
  const std::string signedFile = scratch.file("content.p7m");
  int rc = mrvProtectMessageFile(ctx, nullptr, in.c_str(), signedFile.c_str(), MSG_SIGN);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  Bytes damaged = suitetest::readFile(signedFile);
  damaged.resize(damaged.size() / 2);
  const std::string damagedFile = scratch.file("damaged.p7m");
  suitetest::writeFile(damagedFile, damaged);

  auto verifiesToContent = [&](const std::string& file) {
    MsgInfo* info = nullptr;
    const std::string back = scratch.file("back.bin");
    const int r = mrvUnprotectMessageFile(ctx, file.c_str(), back.c_str(), &info);
    EXPECT_TRUE(r == 0 || r == 10) << r;
    EXPECT_EQ(content, suitetest::readFile(back));
    if (info != nullptr) {
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    ::unlink(back.c_str());
  };
  for (const auto& t : kTargets) {
    for (const bool success : {true, false}) {
      SCOPED_TRACE(std::string(t.name) + (success ? ", sign" : ", verify a damaged message"));
      suitetest::ScratchDir dir;
      TargetUnderTest target(dir, t.kind);
      MsgInfo* info = nullptr;
      rc = success ? mrvProtectMessageFile(ctx, nullptr, in.c_str(), target.path().c_str(), MSG_SIGN)
                   : mrvUnprotectMessageFile(ctx, damagedFile.c_str(), target.path().c_str(), &info);
      if (info != nullptr) {
        EXPECT_EQ(0, mrvDeleteObject(info));
      }
      // The signed-data writer goes back over what it wrote: a FIFO gets the
      // output spooled and copied once the signature is whole.
      const bool written = success;
      if (written) {
        EXPECT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
      } else {
        EXPECT_GT(rc, 10);
      }
      target.check(written, verifiesToContent, 0644);
      if (t.kind == Target::Fifo && written) {
        const std::string copy = scratch.file("fifo.p7m");
        suitetest::writeFile(copy, target.fromFifo());
        verifiesToContent(copy);
      }
    }
  }
}

// A new signed output (a signed message, a detached signature beside its
// input) takes the input's permission bits, also those more open than the
// private default; a password-encrypted output stays private whatever its
// input's mode; an existing target keeps its own.
TEST_F(OutputTargets, SignedOutputTakesTheInputsMode)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 7, 1));
  enum Form { Protect, Detached, Password };
  const struct {
    const char* name;
    Form form;
    mode_t input;
    mode_t output;
  } rows[] = {
      {"signed message of a 0644 input", Protect, 0644, 0644},
      {"signed message of a 0600 input", Protect, 0600, 0600},
      {"detached signature of a 0640 input", Detached, 0640, 0640},
      {"detached signature of a 0604 input", Detached, 0604, 0604},
      {"password encryption of a 0644 input", Password, 0644, 0600},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    suitetest::ScratchDir dir;
    const std::string in = dir.file("input.bin");
    suitetest::writeFile(in, msgctxtest::content(3000, 5));
    ASSERT_EQ(0, ::chmod(in.c_str(), r.input));
    for (const bool existing : {false, true}) {
      const std::string out = dir.file(existing ? "existing" : "new");
      if (existing) {
        suitetest::writeFile(out, std::string(kOld));
        ASSERT_EQ(0, ::chmod(out.c_str(), 0660));
      }
      const int rc = r.form == Protect    ? mrvProtectMessageFile(ctx, nullptr, in.c_str(), out.c_str(), MSG_SIGN)
                     : r.form == Detached ? mrvDetachedSignMessageFile(ctx, in.c_str(), out.c_str(), 0)
                                          : mrvEncryptFile(in.c_str(), out.c_str(), "pw");
      ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
      EXPECT_EQ(existing ? 0660u : r.output, permissionsOf(out)) << (existing ? "existing target" : "new target");
    }
  }
}

// A PDF form whose input is refused after the output is open leaves the
// caller's file as it was.
TEST_F(OutputTargets, PdfFormLeavesTheCallersFileOnFailure)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::string in = scratch.file("text.txt");
  suitetest::writeFile(in, std::string("not a PDF document\n"));
  for (const Target kind : {Target::Regular, Target::Symlink}) {
    suitetest::ScratchDir dir;
    TargetUnderTest target(dir, kind);
    EXPECT_EQ(89, mrvProtectPdfFile(ctx, nullptr, in.c_str(), target.path().c_str(), MSG_SIGN, nullptr));
    target.check(false, [](const std::string&) {});
  }
}

// Two outputs of one call naming one new file in different words: the second
// is refused, as the second replacement would destroy the first.
TEST_F(OutputTargets, SecondOutputNamingTheFirstIsRefused)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::string in = scratch.file("message.txt");
  suitetest::writeFile(in, std::string("-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n"));
  suitetest::ScratchDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0700));
  MsgInfo* info = nullptr;
  EXPECT_EQ(57, mrvUnprotectMsgFile(ctx, in.c_str(), dir.file("out/x").c_str(), dir.file("out/../out/x").c_str(),
                                    &info));
  EXPECT_EQ(nullptr, info);
  EXPECT_TRUE(entries(dir.file("out")).empty());
}

}  // namespace
