// Loading the module in a child process of its own: each scenario gets a
// fresh load with its own HOME, configuration file and environment, and
// the simulated reader library scripted through the same handle the module
// uses.
#ifndef KARVENP11_MODULE_HARNESS_H
#define KARVENP11_MODULE_HARNESS_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "card_images.h"
#include "fakepcsc.h"
#include "src/pkcs11/pkcs11.h"
#include "suite_need.h"

struct Scenario {
  std::string home;
  std::string logPath;
  std::vector<std::pair<std::string, std::string>> env;
  std::string extraConfig;
  bool withReaders = true;
};

// A temporary HOME with the module's user configuration.
class ModuleHome {
public:
  ModuleHome()
  {
    char dir[] = "/tmp/karvenp11XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    root = dir;
    chmod(root.c_str(), 0755);
    mkdir((root + "/.KARVEN").c_str(), 0755);
    log = root + "/module.log";
  }
  ~ModuleHome() { std::system(("rm -rf '" + root + "'").c_str()); }
  void writeConfig(const std::string& extra, bool withReaders) const
  {
    std::ofstream f(root + "/.KARVEN/pkcs11.conf");
    f << "EnableLogging = yes\nLogFileName = " << log << "\n";
    // The simulated reader library exports its functions with the prefix
    // "Sim"; quoted, since ';' would start a comment. Its cards are known to
    // no driver: they get the generic card object.
    if (withReaders)
      f << "NolbexLibrary = \"" << NOLBEX_PATH << ";Sim\"\nEnabledReaderSubsystems = VORTA-SECK\n"
        << "PKCS15Flags = 0x10000010\n";
    f << extra;
  }
  std::string readLog() const
  {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root;
  std::string log;
};

// Runs `body` in a child with the module freshly loaded; the child's exit
// status is the number of failed checks (or a signal). Bounded by an alarm.
inline int runInChild(const ModuleHome& home, const std::vector<std::pair<std::string, std::string>>& env,
                      const std::function<int(CK_FUNCTION_LIST*, FakePcsc*)>& body, int seconds = 60)
{
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(static_cast<unsigned>(seconds));
    setenv("HOME", home.root.c_str(), 1);
    for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    FakePcsc* fake = nullptr;
    try {
      fake = new FakePcsc(NOLBEX_PATH);
    } catch (...) {
      _exit(100);
    }
    // The first reader's card carries the maker's application.
    auto loadImage = reinterpret_cast<int (*)(int, const char*)>(dlsym(fake->handle, "fake_load_image"));
    const std::string image = home.root + "/maker.img";
    if (!loadImage || !cardimages::writeImage(image, cardimages::makerCard()) || !loadImage(0, image.c_str()))
      _exit(103);
    void* h = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "dlopen: %s\n", dlerror());
      _exit(101);
    }
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST* f = nullptr;
    if (!get || get(&f) != CKR_OK || !f) _exit(102);
    const int failures = body(f, fake);
    std::fflush(nullptr);
    _exit(failures > 99 ? 99 : failures);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Check helper for the child: counts and reports a failed expectation.
#define CHILD_EXPECT_RV(failures, call, want)                                                                 \
  do {                                                                                                        \
    const CK_RV rv_ = (call);                                                                                 \
    if (rv_ != static_cast<CK_RV>(want)) {                                                                    \
      std::fprintf(stderr, "%s:%d: %s = 0x%lX, want 0x%lX\n", __FILE__, __LINE__, #call, rv_,                 \
                   static_cast<CK_RV>(want));                                                                 \
      ++(failures);                                                                                           \
    }                                                                                                         \
  } while (0)

#define CHILD_EXPECT(failures, cond)                                          \
  do {                                                                        \
    if (!(cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++(failures);                                                           \
    }                                                                         \
  } while (0)

#endif
