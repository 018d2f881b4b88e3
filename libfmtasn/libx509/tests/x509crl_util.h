// Helpers of the CRL tests: a scratch directory for the openssl command line,
// whole-file reads, a tiny DER builder and reading through a memory stream.
#ifndef LIBX509_TESTS_X509CRL_UTIL_H
#define LIBX509_TESTS_X509CRL_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "MemFile.h"
#include "asnbase.h"
#include "crl.h"
#include "suite_asn.h"

namespace crltest {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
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
class Scratch {
public:
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/crltest.XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~Scratch() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Runs a command line in the directory; true when it exits with 0. The
    // combined output goes to `out` when given.
    bool run(const std::string& command, std::string* out = nullptr) const
    {
        const std::string line = "cd '" + path_ + "' && (" + command + ") 2>&1";
        FILE* p = popen(line.c_str(), "r");
        if (p == nullptr)
            return false;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        const int rc = pclose(p);
        if (out != nullptr)
            *out = text;
        return rc == 0;
    }

private:
    std::string path_;
};

using suitetest::cat;
using suitetest::readAll;
using suitetest::tlv;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The encoding written to a growing stream; empty when the write fails.
inline Bytes encode(const ASNobject& obj) { return suitetest::written(obj); }

// Replaces the process-wide CRL read hook for one scope.
class HookScope {
public:
    explicit HookScope(SignedCertRevList::ReadCallback fn) : saved_(SignedCertRevList::readCallback)
    {
        SignedCertRevList::setReadCallback(fn);
    }
    ~HookScope() { SignedCertRevList::setReadCallback(saved_); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    SignedCertRevList::ReadCallback saved_;
};

// The test program reads CRLs as the core does: DER or Base64 text.
inline int installReadHook()
{
    static const int installed = SignedCertRevList::setReadBinAndBase64Callback();
    return installed;
}

}  // namespace crltest

#endif
