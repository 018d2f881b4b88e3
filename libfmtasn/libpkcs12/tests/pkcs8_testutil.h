// Helpers of the PKCS#8 tests: DER in and out of the objects, a temporary
// directory in which the openssl command line makes and checks keys.
#ifndef LIBPKCS12_TESTS_PKCS8_TESTUTIL_H
#define LIBPKCS12_TESTS_PKCS8_TESTUTIL_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"
#include "suite_cli.h"
#include "suite_need.h"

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

// A temporary directory for openssl runs, removed with the object.
class TempDir : public suitetest::ScratchDir {
public:
    bool ok() const { return !ScratchDir::path().empty(); }
    std::string path(const std::string& name) const { return file(name); }
    void put(const std::string& name, const Bytes& b) const { suitetest::writeFile(file(name), b); }
    Bytes get(const std::string& name) const { return suitetest::readFile(file(name)); }
    // Runs the shell command in the directory; true for exit status 0.
    bool run(const std::string& cmd) const { return suitetest::run(*this, cmd); }
};

}  // namespace pkcs8test

#endif
