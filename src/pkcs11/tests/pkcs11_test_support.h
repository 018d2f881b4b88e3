// Shared pieces of the PKCS#11 client tests: a scratch working directory for
// the whole binary (module lock files land there), the fake module's script
// functions, and a report whose text the tests can read.
#ifndef SRC_PKCS11_TESTS_PKCS11_TEST_SUPPORT_H
#define SRC_PKCS11_TESTS_PKCS11_TEST_SUPPORT_H

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>

#include "libut/MemFile.h"
#include "pkcs11dev.h"
#include "src/src/report/infofile.h"
#include "suite_cli.h"

namespace p11test {

// Runs the binary inside a scratch directory, so that lock files never reach
// the build tree.
class WorkDirEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    dir_ = new suitetest::ScratchDir;
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr)
      old_ = buf;
    if (chdir(dir_->path().c_str()) != 0)
      throw std::runtime_error("chdir failed");
    // The module locks of the run lie in a lock folder of its own.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
      oldRuntime_ = old;
    const std::string run = lockDir();
    if (mkdir(run.c_str(), 0700) != 0 || setenv("XDG_RUNTIME_DIR", run.c_str(), 1) != 0)
      throw std::runtime_error("no lock folder");
  }
  void TearDown() override
  {
    if (oldRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    if (!old_.empty() && chdir(old_.c_str()) != 0)
      return;
    delete dir_;
    dir_ = nullptr;
  }
  static std::string path() { return dir_ ? dir_->path() : std::string(); }
  // The run's lock folder (XDG_RUNTIME_DIR), inside path().
  static std::string lockDir() { return path() + "/run"; }

private:
  static inline suitetest::ScratchDir* dir_ = nullptr;
  std::string old_;
  std::optional<std::string> oldRuntime_;
};

// The fake module's script, reached through its own exported functions.
class Fake {
public:
  Fake() : h_(dlopen(FAKEP11_PATH, RTLD_NOW))
  {
    if (h_ == nullptr)
      throw std::runtime_error(std::string("cannot open the fake module: ") + dlerror());
    reset_ = reinterpret_cast<void (*)()>(dlsym(h_, "fakep11_reset"));
    set_ = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(h_, "fakep11_set"));
    clear_ = reinterpret_cast<void (*)(const char*)>(dlsym(h_, "fakep11_clear"));
    get_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(h_, "fakep11_get"));
    fuzz_ = reinterpret_cast<void (*)(const unsigned char*, std::size_t)>(dlsym(h_, "fakep11_set_fuzz"));
  }
  ~Fake() { dlclose(h_); }
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;

  void* handle() const { return h_; }
  void reset() { reset_(); }
  void set(const std::string& k, unsigned long v) { set_(k.c_str(), v); }
  void clear(const std::string& k) { clear_(k.c_str()); }
  unsigned long get(const std::string& k) { return get_(k.c_str()); }
  unsigned long calls(const std::string& fn) { return get("calls." + fn); }
  void fuzz(const unsigned char* d, std::size_t n) { fuzz_(d, n); }

private:
  void* h_;
  void (*reset_)();
  void (*set_)(const char*, unsigned long);
  void (*clear_)(const char*);
  unsigned long (*get_)(const char*);
  void (*fuzz_)(const unsigned char*, std::size_t);
};

// An operation report over memory. text() gives what was appended since the
// last call, with the report's XML escapes undone.
class Report {
public:
  Report() : file_(), report_(&file_) {}
  InfoFile* get() { return &report_; }
  std::string text()
  {
    std::string raw;
    if (file_.pBuf != nullptr && file_.len > seen_)
      raw.assign(reinterpret_cast<const char*>(file_.pBuf) + seen_, static_cast<std::size_t>(file_.len - seen_));
    seen_ = file_.len;
    const std::pair<const char*, char> escapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto& e : escapes)
      for (std::size_t at; (at = raw.find(e.first)) != std::string::npos;)
        raw.replace(at, std::strlen(e.first), 1, e.second);
    return raw;
  }

private:
  MemFile file_;
  InfoFile report_;
  std::int64_t seen_ = 0;
};

}  // namespace p11test

#endif
