// The child side of runDbChild: a global test environment that, when the child's
// variables are set, performs the action and exits before any test runs.
#include "db_test_child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileSemaphore.h"
#include "db_mrv.h"
#include "db_srv_mrv.h"

namespace {

constexpr const char* kActionVar = "DB_TEST_CHILD";
constexpr uid_t kNobody = 65534;

std::string arg(int n)
{
  const char* v = std::getenv(("DB_TEST_CHILD_ARG" + std::to_string(n)).c_str());
  return v ? v : "";
}

int runAction(const std::string& action)
{
  try {
    if (action == "imports-set") {
      const std::string dir = arg(1);
      FileSemaphore sem(dir + "db.lck");
      DbSrvMrv store(dir.c_str(), &sem);
      store.setLastImportNr(SU_CRT, arg(2).c_str(), std::atoi(arg(3).c_str()));
      return 0;
    }
    if (action == "isdbcreated") {
      DbMrv db;
      db.connect(arg(1).c_str());
      return db.isDbCreated();
    }
  } catch (const std::exception&) {
    return 1;
  }
  return 125;
}

class ChildEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    const char* action = std::getenv(kActionVar);
    if (action && *action)
      _exit(runAction(action));
  }
};

[[maybe_unused]] ::testing::Environment* const g_childEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChildEnvironment);

}  // namespace

DbChildResult runDbChild(const std::string& action, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, bool asNobody)
{
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  DbChildResult result;
  if (n <= 0)
    return result;
  const pid_t pid = ::fork();
  if (pid < 0)
    return result;
  if (pid == 0) {
    ::setenv(kActionVar, action.c_str(), 1);
    for (size_t i = 0; i < args.size(); ++i)
      ::setenv(("DB_TEST_CHILD_ARG" + std::to_string(i + 1)).c_str(), args[i].c_str(), 1);
    for (const auto& var : env)
      ::setenv(var.first.c_str(), var.second.c_str(), 1);
    if (asNobody) {
      // Becomes nobody and acts in the forked child itself: executing the
      // binary again would need every directory above it to be open to
      // nobody, which a build tree under a private home is not.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        _exit(kCannotBecomeNobody);
      _exit(runAction(action));
    }
    // The child's own test run is cut short by the environment above; keep its
    // output out of the parent's log.
    ::setenv("GTEST_BRIEF", "1", 1);
    const char* argv[] = {self, nullptr};
    ::execv(self, const_cast<char* const*>(argv));
    _exit(126);
  }
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid)
    return result;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}
