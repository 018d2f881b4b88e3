// Helpers of the name text tests: names built from rows of (RDN, type, tag,
// bytes), encodings as hexadecimal, names made and printed by libcrypto, and
// child runs of the test binary under another locale.
#ifndef NAMES_UTIL_H
#define NAMES_UTIL_H

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libfmtasn/libx509/dname.h"
#include "suite_cli.h"

namespace names {

struct Attr {
    int rdn;            // attributes with the same number share one RDN
    const char* oid;    // dotted type
    unsigned char tag;  // universal tag of the value
    std::string bytes;  // content octets
};

// The name of the rows in order; a row whose rdn equals the previous row's joins its RDN.
inline DistinguishedName makeDn(const std::vector<Attr>& rows)
{
    DistinguishedName dn;
    int last = -1;
    for (const Attr& a : rows) {
        ASNobjectId oid;
        oid.build(a.oid, ".");
        const unsigned char* p = reinterpret_cast<const unsigned char*>(a.bytes.data());
        if (a.rdn == last && dn.GetCount() > 0)
            DistinguishedName::GetAt(dn.GetTailPosition())->addAttribute(oid, a.tag, p, a.bytes.size());
        else
            dn.addAttribute(oid, a.tag, p, a.bytes.size());
        last = a.rdn;
    }
    return dn;
}

inline std::string hex(const std::string& bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

inline std::string der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return std::string(v.begin(), v.end());
}

inline std::string content(const ASNany& v)
{
    return std::string(v.getMemory() != nullptr ? v.getMemory() : "", static_cast<size_t>(v.lenOfBody()));
}

// libcrypto's copy of our name (through DER), or null.
inline X509_NAME* toOpenssl(const DistinguishedName& dn)
{
    const std::string d = der(dn);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data());
    return d2i_X509_NAME(nullptr, &p, static_cast<long>(d.size()));
}

inline DistinguishedName fromOpenssl(X509_NAME* name)
{
    unsigned char* d = nullptr;
    const int n = i2d_X509_NAME(name, &d);
    DistinguishedName dn;
    if (n > 0)
        dn.readFromBuff(reinterpret_cast<const char*>(d), n, 0);
    OPENSSL_free(d);
    return dn;
}

inline std::string printName(X509_NAME* name, unsigned long flags)
{
    BIO* b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, name, 0, flags);
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<size_t>(n));
    BIO_free(b);
    return s;
}

inline std::string runCommand(const std::string& cmd) { return suitetest::runCommand(cmd); }

// Runs the tests matching `filter` of this binary (DISABLED_ child halves too)
// in a child whose environment also holds `env` ("NAME=value" entries); its
// exit status (-1 when it cannot run).
inline int runSelf(const std::string& filter, const std::vector<std::string>& env, std::string& output)
{
    std::string cmd;
    for (const std::string& e : env)
        cmd += e + " ";
    cmd += "/proc/" + std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests --gtest_filter='" + filter +
           "' 2>&1";
    int st = -1;
    output += suitetest::runCommand("env " + cmd, &st);
    return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace names

#endif
