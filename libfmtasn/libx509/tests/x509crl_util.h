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

// DER of one element with the given identifier octet.
inline Bytes tlv(uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        Bytes len;
        for (size_t v = n; v != 0; v >>= 8)
            len.insert(len.begin(), static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads the object from the whole buffer; the read result.
inline long readAll(ASNobject& obj, const Bytes& data, unsigned char flags = 0)
{
    MemFile in(const_cast<uint8_t*>(data.data()), static_cast<long>(data.size()), 0, 0);
    return obj.read(&in, static_cast<long>(data.size()), flags);
}

inline Bytes encode(const ASNobject& obj)
{
    MemFile out;
    if (obj.write(&out) <= 0)
        return Bytes();
    return Bytes(out.pBuf, out.pBuf + out.len);
}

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
