// Test helpers shared by the libraries' tests: a scratch directory, running
// the openssl command line (or another oracle) quietly or for its output, and
// whole-file reads and writes.
#ifndef TOOLS_TESTSUPPORT_SUITE_CLI_H
#define TOOLS_TESTSUPPORT_SUITE_CLI_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/statvfs.h>
#include <unistd.h>

namespace suitetest {

using Bytes = std::vector<uint8_t>;

// The whole file (empty when it cannot be read), in the container asked for.
template <class B = Bytes>
B readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return B(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A fresh directory below TMPDIR, removed with its contents at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/suitetest.XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Octets free to an unprivileged writer on the file system holding `path`;
// 0 when that cannot be read. Tests that write large scratch files skip
// below a margin, so that a small disk does not starve the tests beside them.
inline uint64_t freeBytes(const std::string& path)
{
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return 0;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Runs a shell command line inside `dir` with its output silenced; true when
// it exits with 0.
inline bool run(const ScratchDir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.path() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Runs a shell command line and returns its standard output (empty when it
// cannot be started); `status` gets the wait status of the shell when given.
inline std::string runCommand(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int st = pclose(p);
    if (status != nullptr)
        *status = st;
    return out;
}

// Runs a shell command line inside `dir`; its combined output goes to `out`.
// True when it exits with 0.
inline bool run(const ScratchDir& dir, const std::string& command, std::string& out)
{
    int status = -1;
    out = runCommand("cd '" + dir.path() + "' && (" + command + ") 2>&1", &status);
    return status == 0;
}

// Runs the command lines in order inside `dir` until one fails: empty when all
// exited with 0, else the failed line and its output.
inline std::string runAll(const ScratchDir& dir, const std::vector<std::string>& commands)
{
    for (const std::string& c : commands) {
        std::string out;
        if (!run(dir, c, out))
            return c + "\n" + out;
    }
    return std::string();
}

} // namespace suitetest

#endif
