// Helpers of the attribute, QC-statement, distribution-point and DigestInfo
// tests: hex octets, DER in and out of our objects, a scratch folder for the
// openssl command line, and extension values pulled out with libcrypto.
#ifndef X509Q_UTIL_H
#define X509Q_UTIL_H

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"
#include "suite_cli.h"
#include "suite_ossl.h"

namespace x509q {

inline std::vector<char> hex(const char* text) { return suitetest::unhex<std::vector<char>>(text); }

// One TLV with a definite DER length around `body`.
inline std::vector<char> tlv(unsigned char tag, const std::vector<char>& body) { return suitetest::tlvOf(tag, body); }

inline std::vector<char> tlv(unsigned char tag, const std::string& text)
{
    return tlv(tag, std::vector<char>(text.begin(), text.end()));
}

inline std::vector<char> cat(std::initializer_list<std::vector<char>> parts) { return suitetest::catOf(parts); }

inline std::string toHex(const std::vector<char>& v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (char c : v) {
        if (!s.empty())
            s += ' ';
        s += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        s += digits[static_cast<unsigned char>(c) & 15];
    }
    return s;
}

inline std::vector<char> der(const ASNobject& o) { return suitetest::written<std::vector<char>>(o); }

// The read result over the whole buffer.
inline long readDer(ASNobject& o, const std::vector<char>& in, unsigned char flags = 0)
{
    return suitetest::readAll(o, in, flags);
}

// Feeds `in` to a streaming read in chunks of `chunk` octets; the last result.
inline long streamRead(ASNobject& o, const std::vector<char>& in, std::size_t chunk)
{
    MemFile out;
    std::size_t pos = 0;
    long r = EASN_INCOMPLETE;
    while (pos < in.size()) {
        std::size_t n = std::min(chunk, in.size() - pos);
        MemFile part(const_cast<char*>(in.data() + pos), static_cast<long>(n), 0, 0);
        r = o.doReadData(part, false, out);
        pos += static_cast<std::size_t>(part.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
    }
    return r;
}

// A scratch folder for openssl runs, removed with its files.
class TempDir : public suitetest::ScratchDir {
public:
    void write(const std::string& name, const std::string& text) const { suitetest::writeFile(file(name), text); }
    // Runs a shell command inside the folder, its output to a log; true on exit 0.
    bool run(const std::string& cmd) const
    {
        return std::system(("cd '" + path() + "' && (" + cmd + ") >>log.txt 2>&1").c_str()) == 0;
    }
    std::string log() const
    {
        std::ifstream f(file("log.txt"));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

inline std::vector<char> readFile(const std::string& path) { return suitetest::readFile<std::vector<char>>(path); }

// DER made by `openssl asn1parse -genconf` from a generator configuration;
// empty when openssl refuses it.
inline std::vector<char> genDer(const TempDir& dir, const std::string& conf)
{
    dir.write("gen.cnf", conf);
    std::remove(dir.file("gen.der").c_str());
    if (!dir.run("openssl asn1parse -genconf gen.cnf -noout -out gen.der"))
        return std::vector<char>();
    return readFile(dir.file("gen.der"));
}

inline std::string hexNoSpace(const std::vector<char>& v)
{
    std::string s = toHex(v);
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// A self-signed EC certificate made by `openssl req -x509` with the given
// -addext arguments (each a complete "name=value" text, quoted for the shell).
inline bool makeCert(const TempDir& dir, const std::vector<std::string>& addext, const std::string& out = "cert.pem")
{
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem"
                      " -subj /CN=qcdp -days 10 -out " + out;
    for (const std::string& e : addext)
        cmd += " -addext '" + e + "'";
    return dir.run(cmd);
}

// The extnValue octets of the first extension with that dotted OID.
inline std::vector<char> extensionOf(const STACK_OF(X509_EXTENSION)* exts, const char* oid)
{
    std::vector<char> out;
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
        X509_EXTENSION* e = sk_X509_EXTENSION_value(exts, i);
        if (OBJ_cmp(X509_EXTENSION_get_object(e), obj) == 0) {
            const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(e);
            out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)),
                       reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)) + ASN1_STRING_length(v));
            break;
        }
    }
    ASN1_OBJECT_free(obj);
    return out;
}

inline std::vector<char> certExtension(const std::string& pemPath, const char* oid)
{
    const suitetest::X509Ptr x(suitetest::loadPemCert(pemPath));
    return x ? extensionOf(X509_get0_extensions(x.get()), oid) : std::vector<char>();
}

inline std::vector<char> crlExtension(const std::string& pemPath, const char* oid)
{
    std::vector<char> out;
    FILE* f = std::fopen(pemPath.c_str(), "r");
    if (f == nullptr)
        return out;
    X509_CRL* c = PEM_read_X509_CRL(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (c == nullptr)
        return out;
    out = extensionOf(X509_CRL_get0_extensions(c), oid);
    X509_CRL_free(c);
    return out;
}

}  // namespace x509q

#endif
