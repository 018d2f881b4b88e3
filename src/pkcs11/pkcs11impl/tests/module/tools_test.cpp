// The module loaded by PKCS#11 consumers: pkcs11-tool, p11tool and p11-kit,
// run without privileges (as root p11-kit ignores user module files).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

// The standard output and error of every part of `command`.
std::string capture(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(("{ " + command + "; } 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The command with the sanitiser runtimes preloaded, HOME set and, when
// running as root, without privileges.
std::string command(const ModuleHome& home, const std::string& tool, int seconds = 60)
{
  // The simulated reader's card, for a process that cannot script it.
  std::string env = "env HOME='" + home.root + "' ASAN_OPTIONS=detect_leaks=0 FAKEPCSC_CARD_IMAGE='" + home.root +
                    "/maker.img'";
  if (*TOOL_PRELOAD) env += std::string(" LD_PRELOAD='") + TOOL_PRELOAD + "'";
  std::string prefix = "timeout -s KILL " + std::to_string(seconds) + " ";
  if (geteuid() == 0) prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  return prefix + env + " " + tool;
}

class ModuleTools : public ::testing::Test {
protected:
  void SetUp() override
  {
    home.writeConfig("", true);
    cardimages::writeImage(home.root + "/maker.img", cardimages::makerCard());
    // The unprivileged user reads the files and writes the log.
    std::system(("chmod -R a+rwX '" + home.root + "'").c_str());
  }
  ModuleHome home;
};

TEST_F(ModuleTools, Pkcs11ToolListsInfoSlotsTokensAndMechanisms)
{
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  const std::string out = capture(command(home, std::string("pkcs11-tool --module ") + KARVENP11_PATH + " -I -L -T -M"));
  EXPECT_NE(out.find("KARVEN PKCS#11/cloud"), std::string::npos) << out;
  EXPECT_NE(out.find("4.99"), std::string::npos) << out;
  EXPECT_NE(out.find("Fake Reader 0"), std::string::npos) << out;
  EXPECT_NE(out.find("KARVEN"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
}

TEST_F(ModuleTools, Pkcs11ToolForkTest)
{
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  const std::string fork = capture(command(home, std::string("pkcs11-tool --module ") + KARVENP11_PATH +
                                                     " --test-fork; echo rc=$?"));
  EXPECT_NE(fork.find("rc=0"), std::string::npos) << fork;
}

// Two threads of pkcs11-tool that each initialise the module with OS
// locking and list its slots and token, while the tool's main thread, which
// initialised it without arguments, lists info, slots, token, mechanisms
// and objects. The main thread's work mostly outlasts the threads': the
// tool then ends at once instead of waiting 30 s for them.
TEST_F(ModuleTools, Pkcs11ToolThreadTest)
{
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  const std::string threads =
      capture(command(home, std::string("pkcs11-tool --module ") + KARVENP11_PATH +
                                " --test-threads ILGISLT0 --test-threads ILGISLT0 -I -L -T -M -O; echo rc=$?"));
  EXPECT_NE(threads.find("rc=0"), std::string::npos) << threads;
  EXPECT_NE(threads.find("all threads have ended with CKR_OK"), std::string::npos) << threads;
  EXPECT_EQ(threads.find("ERROR: AddressSanitizer"), std::string::npos) << threads;
}

TEST_F(ModuleTools, P11toolListsTheToken)
{
  SUITE_NEED_PROGRAM("p11tool", "gnutls-bin");
  // With the sanitiser runtimes preloaded, p11tool's own exit handlers wait
  // for the C library's locale lock for ever (SoftHSM alike): the listing is
  // checked and the process is ended after a few seconds.
  const bool preloaded = *TOOL_PRELOAD != 0;
  const std::string out = capture(
      command(home, std::string("p11tool --provider ") + KARVENP11_PATH + " --list-tokens; echo rc=$?", preloaded ? 5 : 60));
  EXPECT_NE(out.find("Label: KARVEN"), std::string::npos) << out;
  EXPECT_NE(out.find("Manufacturer: NOVARI TRELK Sp. z o.o."), std::string::npos) << out;
  if (!preloaded) {
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
}

TEST_F(ModuleTools, P11KitListsTheModule)
{
  SUITE_NEED_PROGRAM("p11-kit", "p11-kit");
  mkdir((home.root + "/.config").c_str(), 0755);
  mkdir((home.root + "/.config/pkcs11").c_str(), 0755);
  mkdir((home.root + "/.config/pkcs11/modules").c_str(), 0755);
  {
    std::ofstream m(home.root + "/.config/pkcs11/modules/karven.module");
    m << "module: " << KARVENP11_PATH << "\n";
  }
  std::system(("chmod -R a+rwX '" + home.root + "'").c_str());
  // p11-kit reads the user's modules below XDG_CONFIG_HOME when it is set.
  const std::string out =
      capture(command(home, "XDG_CONFIG_HOME='" + home.root + "/.config' p11-kit list-modules"));
  EXPECT_NE(out.find("KARVEN PKCS#11/cloud"), std::string::npos) << out;
  EXPECT_NE(out.find("4.99"), std::string::npos) << out;
}

}  // namespace
