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
#include "suite_cli.h"

namespace crltest {

using Bytes = std::vector<uint8_t>;

using suitetest::readFile;
using suitetest::writeFile;

// A fresh directory below TMPDIR, removed with its contents at the end.
class Scratch : public suitetest::ScratchDir {
public:
    // Runs a command line in the directory; true when it exits with 0. The
    // combined output goes to `out` when given.
    bool run(const std::string& command, std::string* out = nullptr) const
    {
        int rc = -1;
        const std::string text = suitetest::runCommand("cd '" + path() + "' && (" + command + ") 2>&1", &rc);
        if (out != nullptr)
            *out = text;
        return rc == 0;
    }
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
