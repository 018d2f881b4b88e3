// What a test needs from outside the suite: a program, a file of a Debian data
// package, a service it starts, a kernel or CPU feature.
//
// On a developer's machine a missing need skips the test with its reason. Under
// CI=true or SUITE_STRICT=1 a missing need that the install script provides (it
// names a Debian package) fails the test and names the package, unless the test
// is listed in the allowed skips (tools/ci-allowed-skips.txt, or the file named
// by SUITE_ALLOWED_SKIPS). A need no package provides (an instruction set, free
// disk, an unprivileged namespace) always skips; the test command then checks
// the skip against the same list.
#ifndef TOOLS_TESTSUPPORT_SUITE_NEED_H
#define TOOLS_TESTSUPPORT_SUITE_NEED_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace suitetest {

enum class NeedOutcome { Run, Skip, Fail };

struct NeedVerdict {
    NeedOutcome outcome;
    std::string message;  // the skip's reason or the failure's text
};

// CI=true (as CI sets it) or SUITE_STRICT=1.
inline bool strictNeeds()
{
    const char* ci = std::getenv("CI");
    const char* strict = std::getenv("SUITE_STRICT");
    return (ci && std::strcmp(ci, "true") == 0) || (strict && std::strcmp(strict, "1") == 0);
}

// The decision itself, apart from the environment: `what` is missing unless
// `present`; `package` is the Debian package the install script installs for it
// (empty: nothing installs it, so it can only skip).
inline NeedVerdict judgeNeed(bool present, const std::string& what, const std::string& package, bool strict,
                             bool allowed)
{
    if (present)
        return {NeedOutcome::Run, ""};
    if (package.empty())
        return {NeedOutcome::Skip, what};
    std::string text = what + " (Debian package " + package + ")";
    if (strict && !allowed)
        return {NeedOutcome::Fail, "missing need under CI: " + text + "; tools/install-deps.sh installs it"};
    return {NeedOutcome::Skip, text};
}

// The allowed-skips file: SUITE_ALLOWED_SKIPS, else the project's list.
inline std::string allowedSkipsFile()
{
    if (const char* f = std::getenv("SUITE_ALLOWED_SKIPS"))
        return f;
#ifdef SUITE_SOURCE_DIR
    return std::string(SUITE_SOURCE_DIR) + "/tools/ci-allowed-skips.txt";
#else
    return "tools/ci-allowed-skips.txt";
#endif
}

// Whether a test name (as CTest lists it: "Suite.Name", "Prefix/Suite.Name/3")
// matches a pattern of the list. A line is a shell pattern, white space and the
// reason; '#' starts a comment line.
inline bool skipAllowed(const std::string& testName, const std::string& listFile)
{
    std::ifstream in(listFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string pattern;
        if (!(row >> pattern) || pattern[0] == '#')
            continue;
        if (fnmatch(pattern.c_str(), testName.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// The running test's name, or empty outside a test.
inline std::string currentTestName()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!t)
        return "";
    return std::string(t->test_suite_name()) + "." + t->name();
}

inline NeedVerdict need(bool present, const std::string& what, const std::string& package)
{
    if (present)
        return {NeedOutcome::Run, ""};
    bool strict = strictNeeds();
    bool allowed = strict && skipAllowed(currentTestName(), allowedSkipsFile());
    return judgeNeed(false, what, package, strict, allowed);
}

// A program on PATH (or an absolute path that can be executed).
inline bool haveProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        std::string full = dir + "/" + name;
        struct stat st;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

inline bool havePath(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace suitetest

// Skips or fails (see above) unless `present`; `what` says what is missing,
// `package` is the Debian package that provides it. Use in a test body or SetUp.
#define SUITE_NEED(present, what, package) SUITE_APPLY_NEED(::suitetest::need((present), (what), (package)))

// The same for a verdict made earlier (in SetUpTestSuite, say) with need().
#define SUITE_APPLY_NEED(verdict)                                          \
    do {                                                                   \
        const ::suitetest::NeedVerdict& suite_need_v = (verdict);          \
        if (suite_need_v.outcome == ::suitetest::NeedOutcome::Skip)        \
            GTEST_SKIP() << suite_need_v.message;                          \
        if (suite_need_v.outcome == ::suitetest::NeedOutcome::Fail)        \
            GTEST_FAIL() << suite_need_v.message;                          \
    } while (0)

#define SUITE_NEED_PROGRAM(program, package) \
    SUITE_NEED(::suitetest::haveProgram(program), std::string("no program ") + (program), (package))

#define SUITE_NEED_PATH(path, package) \
    SUITE_NEED(::suitetest::havePath(path), std::string("no ") + (path), (package))

// A need nothing installs (an instruction set, free disk, an unprivileged
// namespace): a skip everywhere, which CI accepts only when the list allows it.
#define SUITE_SKIP_UNLESS(present, reason) \
    do {                                   \
        if (!(present))                    \
            GTEST_SKIP() << (reason);      \
    } while (0)

#endif
