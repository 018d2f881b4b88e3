// Helpers of the PKCS#8 tests: DER in and out of the objects, a temporary
// directory in which the openssl command line makes and checks keys.
#ifndef LIBPKCS12_TESTS_PKCS8_TESTUTIL_H
#define LIBPKCS12_TESTS_PKCS8_TESTUTIL_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"

namespace pkcs8test {

using suitetest::Bytes;
using suitetest::cat;
using suitetest::encode;
using suitetest::readAll;
using suitetest::tlv;
using suitetest::unhex;

// The PKCS#12 password form: big-endian UTF-16 of an ASCII text with the
// two terminating zero octets.
inline std::string bmpPassword(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

inline bool haveOpenssl() { return std::system("openssl version > /dev/null 2>&1") == 0; }

// A temporary directory for openssl runs, removed with the object.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/pkcs8_test_XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
    }
    ~TempDir()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !dir.empty(); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const Bytes& b) const
    {
        std::ofstream f(path(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes get(const std::string& name) const
    {
        std::ifstream f(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Runs the shell command in the directory; true for exit status 0.
    bool run(const std::string& cmd) const
    {
        const std::string full = "cd '" + dir + "' && { " + cmd + "; } > /dev/null 2>&1";
        const int st = std::system(full.c_str());
        return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }

private:
    std::string dir;
};

}  // namespace pkcs8test

#endif
