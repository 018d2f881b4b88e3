// Helpers of the container and parameter tests: a scratch directory, the
// openssl command as an oracle, and hexadecimal fixtures.
#ifndef ASNC_TESTUTIL_H
#define ASNC_TESTUTIL_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "MemFile.h"
#include "asnbase.h"

namespace asnc {

// A directory under /tmp removed with its files when the object goes.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/asnc-XXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Runs a shell command quietly; true when it exits with 0.
inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<char> hex(const std::string& text)
{
    std::vector<char> out;
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<char>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline std::string toHex(const std::vector<char>& v)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i)
            s += ' ';
        s += d[(static_cast<unsigned char>(v[i]) >> 4)];
        s += d[static_cast<unsigned char>(v[i]) & 15];
    }
    return s;
}

inline std::vector<char> encode(const ASNobject& o)
{
    MemFile m;
    if (o.write(&m) <= 0)
        return {};
    return std::vector<char>(m.pBuf, m.pBuf + m.len);
}

inline std::string encodeHex(const ASNobject& o) { return toHex(encode(o)); }

inline long readFrom(ASNobject& o, const std::vector<char>& bytes, unsigned char flags = 0)
{
    MemFile m(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), 0, 0);
    return o.read(&m, static_cast<long>(bytes.size()), flags);
}

// SHA-256 of what the value writes, and of its running digest.
inline std::vector<unsigned char> digestOf(const ASNobject& o)
{
    std::vector<unsigned char> d(32);
    o.computeDigest(LV_HASH_DHF_ALGO_SHA256, d.data(), 32);
    return d;
}

// Feeds `in` to a streamed read in pieces of `piece` octets; the last result.
inline long streamIn(ASNobject& o, const std::vector<char>& in, std::size_t piece, GenericFile& out,
                     int* incompletes = nullptr)
{
    std::size_t pos = 0;
    long r = EASN_INCOMPLETE;
    int inc = 0;
    while (pos < in.size()) {
        std::size_t n = piece < in.size() - pos ? piece : in.size() - pos;
        MemFile chunk(const_cast<char*>(in.data() + pos), static_cast<long>(n), 0, 0);
        r = o.doReadData(chunk, false, out);
        pos += static_cast<std::size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
        ++inc;
    }
    if (incompletes)
        *incompletes = inc;
    return r;
}

}  // namespace asnc

#endif
