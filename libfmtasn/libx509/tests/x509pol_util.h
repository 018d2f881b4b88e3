// Helpers of the policy tests: hexadecimal fixtures, certificates made by the
// openssl command in a temporary folder, and extension values taken out of a
// certificate by libcrypto (the independent reader).
#ifndef X509POL_UTIL_H
#define X509POL_UTIL_H

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "suite_asn.h"
#include "suite_cli.h"
#include "suite_ossl.h"
#include "suite_need.h"

namespace x509pol {

inline std::vector<char> hex(const std::string& h) { return suitetest::unhex<std::vector<char>>(h); }

inline std::string toHex(const void* p, size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

inline std::vector<char> readFile(const std::string& path) { return suitetest::readFile<std::vector<char>>(path); }

// A temporary folder removed with the object.
class TempDir : public suitetest::ScratchDir {
public:
    TempDir() : dir(ScratchDir::path()) {}

    std::string path(const std::string& name) const { return file(name); }
    void put(const std::string& name, const std::string& text) const { suitetest::writeFile(file(name), text); }

    const std::string dir;
};

// A self-signed certificate whose extension section [ext] holds `extLines`
// (more sections may follow them); its PEM path, empty when openssl failed.
inline std::string makeCert(const TempDir& t, const std::string& name, const std::string& extLines)
{
    const std::string cfg = "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name +
                            "\n[ext]\nbasicConstraints = critical,CA:TRUE\n" + extLines + "\n";
    t.put(name + ".cnf", cfg);
    const std::string pem = t.path(name + ".pem");
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -config " +
                            t.path(name + ".cnf") + " -extensions ext -keyout " + t.path(name + ".key") + " -out " +
                            pem + " > " + t.path(name + ".log") + " 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    return pem;
}

inline X509* loadPem(const std::string& path) { return suitetest::loadPemCert(path); }

// The DER of the extension value (the OCTET STRING's contents) as libcrypto
// finds it; empty when the certificate has none.
inline std::vector<char> extValue(X509* x, int nid)
{
    const int i = X509_get_ext_by_NID(x, nid, -1);
    if (i < 0)
        return {};
    ASN1_OCTET_STRING* o = X509_EXTENSION_get_data(X509_get_ext(x, i));
    return std::vector<char>(reinterpret_cast<const char*>(ASN1_STRING_get0_data(o)),
                             reinterpret_cast<const char*>(ASN1_STRING_get0_data(o)) + ASN1_STRING_length(o));
}

inline std::string oidText(const ASN1_OBJECT* o)
{
    char buf[256];
    OBJ_obj2txt(buf, sizeof buf, o, 1);
    return buf;
}

}  // namespace x509pol

#endif
