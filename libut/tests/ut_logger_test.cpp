// The logger reads "logger.conf" once per process, so every case runs in a fresh
// copy of this test program (LoggerChildProcess.DISABLED_Run, left out of the
// test list and started by the tests below) in its own working directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Logger.h"

namespace {

// Carries the mode to the child. When it is unset the child case fails at once, so running
// disabled tests by hand does not write state.txt somewhere unexpected.
const char* kChildEnv = "UT_LOGGER_CHILD";

// A file that cannot be opened gives "", the same as an empty file, so callers cannot tell the two
// apart.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Runs the child in a new directory holding `conf` as logger.conf (none when
// null) and out.log with old content; returns the directory.
std::string runChild(const char* conf, const char* mode = "all")
{
    char tmpl[] = "/tmp/ut_logger_XXXXXX";
    // The empty string tells the caller that there is no directory to read or remove.
    if (mkdtemp(tmpl) == nullptr)
        return std::string();
    const std::string dir = tmpl;
    if (conf != nullptr)
        std::ofstream(dir + "/logger.conf") << conf;
    // The old line lets the tests tell a file the logger truncated from one it left untouched. The
    // stream closes with this statement, before the fork.
    std::ofstream(dir + "/out.log") << "old line of an earlier run\n";

    const pid_t pid = fork();
    // The child leaves through execl or _exit, never by returning; _exit skips the exit handlers
    // and stdio buffers copied from the parent. The codes 90 to 92 tell which step failed.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(90);
        // The logger's console copy goes to standard error, so descriptor 2 is pointed at a file.
        // A descriptor made by dup2 stays open across execl.
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, 2) < 0)
            _exit(91);
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        setenv(kChildEnv, mode, 1);
        // On Linux /proc/self/exe names the running program, so no path is needed after chdir. The
        // new image starts with fresh statics, which a fork alone would not give.
        execl("/proc/self/exe", "ut_logger_child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=LoggerChildProcess.DISABLED_Run", nullptr);
        _exit(92);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A failed assertion in the child also makes its exit status nonzero. This check is not fatal,
    // so the directory is still returned and can be removed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return dir;
}

void removeDir(const std::string& dir)
{
    // A further file written by the child has to be added here, or rmdir fails and the directory
    // stays behind.
    for (const char* f : {"logger.conf", "out.log", "stderr.txt", "state.txt"})
        unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
}

// A line without its time stamp, which must read "YYYY-MM-DD hh:mm:ss "; a
// malformed stamp gives "BAD:" and the whole line.
std::string unstamped(const std::string& line)
{
    // A 'd' stands for a digit and other characters for themselves; n is 20, without the
    // terminator. The length is tested first, so a short line is not indexed past its end.
    static const char shape[] = "dddd-dd-dd dd:dd:dd ";
    const std::size_t n = sizeof shape - 1;
    bool ok = line.size() >= n;
    for (std::size_t i = 0; ok && i < n; ++i)
        ok = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
    return ok ? line.substr(n) : "BAD:" + line;
}

// The severity tags of the file's lines, in order.
std::vector<std::string> fileTags(const std::string& text)
{
    std::vector<std::string> tags;
    for (const std::string& l : lines(text)) {
        const std::string rest = unstamped(l);
        // A malformed line is kept whole so that a failure shows it. Otherwise the tag is the text
        // up to the first space, as "[INFO]" from "[INFO] [c] m3".
        tags.push_back(rest.compare(0, 4, "BAD:") == 0 ? rest : rest.substr(0, rest.find(' ')));
    }
    return tags;
}

// Ordered by severity number, 0 to 5, which is also the order in which the "all" mode logs.
const std::vector<std::string> kAllSix = {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]", "[DEBUG]", "[TRACE]"};

}  // namespace

// The child half: it writes state.txt into its working directory, so it runs
// only as started by runChild.
TEST(LoggerChildProcess, DISABLED_Run)
{
    const char* mode = std::getenv(kChildEnv);
    ASSERT_NE(mode, nullptr) << "started only by the logger tests, in a directory of their own";
    Logger& log = Logger::get();
    // Written before the first message, so it shows the state the configuration alone produced:
    // enabled, level, console.
    std::ofstream("state.txt") << log.enabled << " " << log.level << " " << log.console << "\n";
    if (std::string(mode) == "all") {
        log.fatal("m0", "c");
        log.error("m1", "c");
        log.warning("m2", "c");
        log.info("m3", "c");
        log.debug("m4", "c");
        log.trace("m5", "c");
    } else if (std::string(mode) == "format") {
        log.debug("Received CHANGE CIPHER SPEC message.", "tls");
        log.info("no category");
        log.info("empty category", "");
        // Numbers below the lowest severity pass the level filter and get the tag [UNKNOWN]. A
        // null category is left out, while the empty one above prints as "[]".
        log.log(static_cast<ILogger::Severity>(-1), "negative", nullptr);
        log.log(static_cast<ILogger::Severity>(-7), "negative", "n");
        log.deinit();
        log.fatal("after deinit");
    }
}

TEST(LoggerConfiguration, SeverityLevels)
{
    // Severity n lets through the first n + 1 tags, and 3 applies when the key is missing or has
    // no digits. "4x" counts as 4. Values outside 0 to 5 turn the logger off, with the level still
    // reported as 3.
    struct Case {
        const char* conf;
        const char* state;
        std::vector<std::string> tags;
    } cases[] = {
        {"file = out.log\nseverity = 5\n", "1 5 0", kAllSix},
        {"file = out.log\nseverity = 0\n", "1 0 0", {"[FATAL]"}},
        {"file = out.log\n", "1 3 0", {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]"}},
        {"FILE = out.log\nseverity = 0x4\n", "1 4 0", {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]", "[DEBUG]"}},
        {"file = out.log\nseverity = 4x\n", "1 4 0", {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]", "[DEBUG]"}},
        {"file = out.log\nseverity = x\n", "1 3 0", {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]"}},
        {"file = out.log\nseverity = 6\n", "0 3 0", {}},
        {"file = out.log\nseverity = -1\n", "0 3 0", {}},
        {"file = out.log\nconsole = maybe\n", "1 3 0", {"[FATAL]", "[ERROR]", "[WARNING]", "[INFO]"}},
    };
    for (const Case& c : cases) {
        const std::string dir = runChild(c.conf);
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(readFile(dir + "/state.txt"), std::string(c.state) + "\n") << c.conf;
        // The file is always truncated once it has been opened, even when the
        // logger then stays off.
        EXPECT_EQ(fileTags(readFile(dir + "/out.log")), c.tags) << c.conf;
        // Console output is off in all these cases; "maybe" is not a boolean and leaves it off.
        EXPECT_EQ(readFile(dir + "/stderr.txt"), "") << c.conf;
        removeDir(dir);
    }
}

TEST(LoggerConfiguration, DisabledWritesNothing)
{
    // The configurations that exist all ask for the console, so an empty stderr shows that a
    // disabled logger ignores that setting.
    const char* confs[] = {
        nullptr,                                        // no logger.conf
        "severity = 5\nconsole = yes\n",                // no file key
        "file =   \nconsole = yes\n",                   // empty file name
        "file = out.log\nconsole = yes\nbroken line\n", // syntax error
        "file = no/such/dir/x.log\nconsole = yes\n",    // cannot be created
        "file = out.log\nseverity = 9\nconsole = yes\n",
    };
    for (const char* conf : confs) {
        const std::string dir = runChild(conf);
        ASSERT_FALSE(dir.empty());
        // Just the enabled flag is compared, since the level and console fields may hold values
        // already read.
        EXPECT_EQ(readFile(dir + "/state.txt").substr(0, 1), "0") << (conf ? conf : "(none)");
        EXPECT_EQ(readFile(dir + "/stderr.txt"), "") << (conf ? conf : "(none)");
        const std::string log = readFile(dir + "/out.log");
        // Either content is accepted: some configurations fail after the log file was opened and
        // truncated, others before.
        EXPECT_TRUE(log == "" || log == "old line of an earlier run\n") << log;
        removeDir(dir);
    }
}

TEST(LoggerFormat, LinesCategoriesAndDeinit)
{
    // The child logs six messages in this mode, but the last comes after deinit and must not reach
    // the file, which leaves five.
    const std::string dir = runChild("file=out.log\nseverity=5\n", "format");
    const std::vector<std::string> got = lines(readFile(dir + "/out.log"));
    const std::vector<std::string> expected = {
        "[DEBUG] [tls] Received CHANGE CIPHER SPEC message.",
        "[INFO] no category",
        "[INFO] [] empty category",
        "[UNKNOWN] negative",
        "[UNKNOWN] [n] negative",
    };
    ASSERT_EQ(got.size(), expected.size()) << readFile(dir + "/out.log");
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(unstamped(got[i]), expected[i]);
    EXPECT_EQ(readFile(dir + "/stderr.txt"), "");
    removeDir(dir);
}

TEST(LoggerFormat, ConsoleCopyIsColoured)
{
    const std::string dir = runChild("file=out.log\nseverity=5\nconsole=Yes\n", "format");
    EXPECT_EQ(readFile(dir + "/state.txt"), "1 5 1\n");
    const std::vector<std::string> err = lines(readFile(dir + "/stderr.txt"));
    // Tag and category are coloured separately, each followed by a reset, and an unknown severity
    // has no colour. The time stamp comes first without colour, or unstamped would report the line
    // as malformed.
    const std::vector<std::string> expected = {
        "\033[;34m[DEBUG]\033[0m \033[;97m[tls]\033[0m Received CHANGE CIPHER SPEC message.",
        "\033[;32m[INFO]\033[0m no category",
        "\033[;32m[INFO]\033[0m \033[;97m[]\033[0m empty category",
        "[UNKNOWN] negative",
        "[UNKNOWN] \033[;97m[n]\033[0m negative",
        // Console output continues after the file is closed.
        "\033[;35m[FATAL]\033[0m after deinit",
    };
    ASSERT_EQ(err.size(), expected.size());
    for (std::size_t i = 0; i < err.size(); ++i)
        EXPECT_EQ(unstamped(err[i]), expected[i]);
    EXPECT_EQ(lines(readFile(dir + "/out.log")).size(), 5u);
    removeDir(dir);
}
