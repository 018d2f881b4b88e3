// Running the command-line oracles (python3, date, openssl) from the name and
// time tests: one process per batch, its standard output captured.
#ifndef X509N_ORACLE_H
#define X509N_ORACLE_H

#include <cstdio>
#include <string>
#include <vector>

#include "suite_cli.h"

namespace x509n {

// Output of a shell command, empty when it cannot be run.
inline std::string runCommand(const std::string& cmd) { return suitetest::runCommand(cmd); }

inline std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// Writes `text` to a fresh temporary file and returns its path.
inline std::string writeTemp(const std::string& text, const char* suffix = ".txt")
{
    char name[] = "/tmp/x509nXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return std::string();
    FILE* f = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    std::string path = std::string(name) + suffix;
    std::rename(name, path.c_str());
    return path;
}

}  // namespace x509n

#endif
