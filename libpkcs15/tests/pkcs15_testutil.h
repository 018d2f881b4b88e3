// Helpers of the PKCS#15 type tests: read a value from hexadecimal DER, write
// it back, build inputs with the openssl generator and check what we write
// with the openssl parser.
#ifndef LIBPKCS15_TESTS_PKCS15_TESTUTIL_H
#define LIBPKCS15_TESTS_PKCS15_TESTUTIL_H

#include <string>

#include <gtest/gtest.h>

#include "ZirizException.h"

#include "suite_asn.h"
#include "suite_cli.h"

namespace p15test {

using suitetest::Bytes;

// Read result for the whole hexadecimal input; a value that reads fewer
// octets than given counts as refused (0).
inline long readHex(ASNobject& obj, const std::string& hex)
{
    Bytes der = suitetest::unhex(hex);
    long r = suitetest::readAll(obj, der);
    if (r > 0 && r != static_cast<long>(der.size()))
        return 0;
    return r;
}

inline std::string hexOut(const ASNobject& obj) { return suitetest::hexOf(suitetest::written(obj)); }

inline std::string norm(const std::string& hex) { return suitetest::hexOf(suitetest::unhex(hex)); }

// DER from an `openssl asn1parse -genconf` configuration; empty on failure.
inline Bytes genconf(const std::string& conf)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("in.cnf"), conf);
    if (!suitetest::run(dir, "timeout 20 openssl asn1parse -genconf in.cnf -noout -out out.der"))
        return Bytes();
    return suitetest::readFile(dir.file("out.der"));
}

// Whether the openssl parser accepts the octets as one well-formed element
// that fills them.
inline bool opensslParses(const Bytes& der)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("v.der"), der);
    std::string out;
    if (!suitetest::run(dir, "timeout 20 openssl asn1parse -inform DER -in v.der", out))
        return false;
    // A value that leaves octets over is reported as an error too.
    return out.find("error") == std::string::npos;
}

// One row of a strict reading table: the input and whether it reads.
struct Row {
    const char* name;
    std::string der;
    bool ok;
};

// Every accepted row writes back byte for byte, and so does a copy made
// with operator=; every refused row reads as 0 or less.
template <class T>
void readTable(const Row* rows, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        T v;
        long r = readHex(v, rows[i].der);
        if (rows[i].ok) {
            ASSERT_GT(r, 0);
            EXPECT_EQ(hexOut(v), norm(rows[i].der));
            T c;
            c = v;
            EXPECT_EQ(hexOut(c), norm(rows[i].der));
        } else {
            EXPECT_LE(r, 0);
        }
    }
}

// The text of the ZirizException that f raises, or "(no exception)".
template <class F>
std::string zirizText(F f)
{
    try {
        f();
    } catch (const ZirizException& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace p15test

#endif
