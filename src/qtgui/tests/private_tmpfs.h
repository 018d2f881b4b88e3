#pragma once
// A small tmpfs that refuses writes for real, also to root (made read-only,
// or filled up), for the tests of failed saves. The GUI test program has
// threads and cannot enter a mount namespace of its own, so the test runs a
// child half of itself (a DISABLED_ test of this program, with the display of
// the parent) in a private mount namespace where the tmpfs is mounted: nothing
// is mounted where the rest of the machine sees it, and nothing outlives the
// child.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace guitest {

// In a child half: the tmpfs's folder; empty anywhere else.
inline std::string privateTmpfs()
{
  const char* dir = std::getenv("GUITEST_PRIVATE_TMPFS");
  return dir != nullptr ? dir : "";
}

// Whether this machine gives the tests a private mount namespace.
inline bool canMountPrivately() { return ::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0; }

// Runs `test` (a DISABLED_ test of this program) in a private mount namespace
// with a tmpfs of `kib` KiB at a fresh folder, which the child finds through
// privateTmpfs(). 0 when its one test ran and passed, else the child's
// status (-1 when it could not run); its output in `output`.
inline int runInPrivateTmpfs(const std::string& test, int kib, std::string& output)
{
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  char dir[] = "/tmp/privfs.XXXXXX";
  if (n <= 0 || ::mkdtemp(dir) == nullptr)
    return -1;
  self[n] = 0;
  const std::string folder = dir;
  const std::string log = folder + ".log";
  const std::string cmd = "GUITEST_PRIVATE_TMPFS='" + folder + "' timeout 300 unshare -m --propagation private sh -c \"" +
                          "mount -t tmpfs -o size=" + std::to_string(kib) + "k,mode=0755 tmpfs '" + folder +
                          "' && exec '" + self + "' --gtest_also_run_disabled_tests --gtest_filter=" + test +
                          "\" >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  (void)::unlink(log.c_str());
  (void)::rmdir(folder.c_str());
  if (status == -1 || !WIFEXITED(status))
    return -1;
  if (WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test.") == std::string::npos)
    return -2;
  return WEXITSTATUS(status);
}

// In the child half: from now on every write to the tmpfs is refused (EROFS).
inline bool makeReadOnly(const std::string& folder)
{
  return std::system(("mount -o remount,ro '" + folder + "' >/dev/null 2>&1").c_str()) == 0;
}

// In the child half: what is left of the tmpfs filled with one file of zeros
// (ENOSPC from then on).
inline bool fillUp(const std::string& folder)
{
  const std::string filler = folder + "/.filler";
  (void)std::system(("dd if=/dev/zero of='" + filler + "' bs=4k >/dev/null 2>&1").c_str());
  return std::system(("test -s '" + filler + "'").c_str()) == 0;
}

}  // namespace guitest
