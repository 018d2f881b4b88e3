// Round trips over real encodings: the system's trust store (DER, converted with
// libcrypto) and a streamed CMS message in BER, cross-checked with openssl.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "asn_testutil.h"
#include "asnany.h"
#include "asnocstr.h"
#include "suite_need.h"

namespace {

namespace fs = std::filesystem;

struct Der {
    std::string name;
    std::vector<char> bytes;
};

std::vector<Der> trustStore()
{
    std::vector<Der> out;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator("/etc/ssl/certs", ec))
        if (e.path().extension() == ".pem")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        FILE* f = std::fopen(p.c_str(), "r");
        if (f == nullptr)
            continue;
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (x == nullptr)
            continue;
        unsigned char* der = nullptr;
        int n = i2d_X509(x, &der);
        if (n > 0)
            out.push_back({p.filename().string(), std::vector<char>(der, der + n)});
        OPENSSL_free(der);
        X509_free(x);
    }
    return out;
}

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string sha256Hex(const char* p, std::size_t n)
{
    unsigned char out[32];
    unsigned int len = 0;
    EVP_Digest(p, n, out, &len, EVP_sha256(), nullptr);
    return toHex(out, len);
}

// One element of a walk: offset, depth, header length, contents length (-1
// indefinite) and whether it is constructed.
struct Node {
    long offset;
    int depth;
    long hl;
    long len;
    bool cons;
    bool operator==(const Node& o) const
    {
        return offset == o.offset && depth == o.depth && hl == o.hl && len == o.len && cons == o.cons;
    }
};

std::ostream& operator<<(std::ostream& os, const Node& n)
{
    return os << n.offset << ":d=" << n.depth << " hl=" << n.hl << " l=" << n.len << (n.cons ? " cons" : " prim");
}

// Walks the elements with our reader, descending into every constructed value.
bool walk(const std::vector<char>& buf, long offset, long end, int depth, std::vector<Node>& out)
{
    while (offset < end) {
        MemFile m(const_cast<char*>(buf.data()), static_cast<long>(buf.size()), 0, 0);
        if (depth > 0 && end - offset >= 2 && buf[offset] == 0 && buf[offset + 1] == 0)
            return true;  // end-of-contents of the indefinite parent
        m.set_pos(offset);
        ASNany a(TAG_ANY);
        long r = a.read(&m, end - offset, ASN_FLAG_CONST);
        if (r <= 0)
            return false;
        long hl = a.getHeaderLength();
        bool ndef = (a.flags & ASN_FLAG_NDEF) != 0;
        bool cons = (a.tag & 0x20) != 0;
        out.push_back({offset, depth, hl, ndef ? -1 : r - hl, cons});
        if (cons) {
            long cend = ndef ? offset + r - 2 : offset + r;
            if (!walk(buf, offset + hl, cend, depth + 1, out))
                return false;
        }
        offset += r;
    }
    return true;
}

std::vector<Node> opensslWalk(const std::string& path)
{
    std::vector<Node> out;
    std::string cmd = "openssl asn1parse -inform DER -i -in '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, p)) {
        // "   52:d=6  hl=4 l=4053 prim:       OCTET STRING ..."
        long off = 0, hl = 0;
        int depth = 0, used = 0;
        if (std::sscanf(buf, " %ld:d=%d hl=%ld l=%n", &off, &depth, &hl, &used) != 3 || used == 0)
            continue;
        const char* q = buf + used;
        while (*q == ' ')
            ++q;
        long len = -1;
        if (std::strncmp(q, "inf", 3) == 0)
            q += 3;
        else
            len = std::strtol(q, const_cast<char**>(&q), 10);
        while (*q == ' ')
            ++q;
        bool cons = std::strncmp(q, "cons:", 5) == 0;
        const char* kind = q + 5;
        while (*kind == ' ')
            ++kind;
        if (std::strncmp(kind, "EOC", 3) == 0)
            continue;
        out.push_back({off, depth, hl, len, cons});
    }
    pclose(p);
    return out;
}

std::string writeTemp(const std::vector<char>& bytes, const std::string& name)
{
    std::string path = (fs::temp_directory_path() / ("asn_corpus_" + std::to_string(::getpid()) + "_" + name)).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(ASNanyCorpus, TrustStoreRoundTrips)
{
    std::vector<Der> certs = trustStore();
    SUITE_NEED(!certs.empty(), "no certificates in /etc/ssl/certs", "ca-certificates");
    for (const auto& c : certs) {
        for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
            ASNany any(TAG_ANY);
            ASSERT_EQ(readHex(any, c.bytes, static_cast<long>(c.bytes.size()), rf), static_cast<long>(c.bytes.size()))
                << c.name << " flags " << int(rf);
            std::vector<char> w = encode(any);
            EXPECT_EQ(w, c.bytes) << c.name << " flags " << int(rf);
            EXPECT_EQ(any.getLength(), static_cast<long>(w.size())) << c.name;
            unsigned char d[32];
            any.computeDigest(LV_HASH_DHF_ALGO_SHA256, d, 32);
            EXPECT_EQ(toHex(d, 32), sha256Hex(c.bytes.data(), c.bytes.size())) << c.name;
        }
    }
}

TEST(ASNanyCorpus, WalkMatchesOpensslOnSamples)
{
    SUITE_NEED_PROGRAM("openssl", "openssl");
    std::vector<Der> certs = trustStore();
    SUITE_NEED(!certs.empty(), "no certificates in /etc/ssl/certs", "ca-certificates");
    std::size_t step = certs.size() / 6 + 1;
    for (std::size_t i = 0; i < certs.size(); i += step) {
        std::string path = writeTemp(certs[i].bytes, "cert.der");
        std::vector<Node> ours;
        ASSERT_TRUE(walk(certs[i].bytes, 0, static_cast<long>(certs[i].bytes.size()), 0, ours)) << certs[i].name;
        std::vector<Node> theirs = opensslWalk(path);
        fs::remove(path);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs) << certs[i].name;
    }
}

TEST(ASNanyCorpus, StreamedCmsInBer)
{
    SUITE_NEED_PROGRAM("openssl", "openssl");
    std::string path = std::string(SUITE_TESTDATA_DIR) + "/cms-signed-stream.der";
    std::vector<char> ber = readFile(path);
    ASSERT_GT(ber.size(), 1000u);
    std::vector<Node> ours;
    ASSERT_TRUE(walk(ber, 0, static_cast<long>(ber.size()), 0, ours));
    EXPECT_EQ(ours, opensslWalk(path));
    EXPECT_EQ(ours[0].len, -1) << "the fixture is in the indefinite form";

    // Kept: written and digested exactly as received.
    ASNany kept(TAG_ANY);
    ASSERT_EQ(readHex(kept, ber, static_cast<long>(ber.size()), ASN_FLAG_CONST), static_cast<long>(ber.size()));
    EXPECT_EQ(encode(kept), ber);
    EXPECT_EQ(kept.getLength(), static_cast<long>(ber.size()));
    unsigned char d[32];
    kept.computeDigest(LV_HASH_DHF_ALGO_SHA256, d, 32);
    EXPECT_EQ(toHex(d, 32), sha256Hex(ber.data(), ber.size()));

    // Not kept: the re-encoding keeps the indefinite forms and is read by openssl
    // with the same structure.
    ASNany plain(TAG_ANY);
    ASSERT_EQ(readHex(plain, ber, static_cast<long>(ber.size()), 0), static_cast<long>(ber.size()));
    std::vector<char> again = encode(plain);
    EXPECT_EQ(plain.getLength(), static_cast<long>(again.size()));
    std::string p2 = writeTemp(again, "again.der");
    std::vector<Node> reread;
    ASSERT_TRUE(walk(again, 0, static_cast<long>(again.size()), 0, reread));
    EXPECT_EQ(reread, opensslWalk(p2));
    fs::remove(p2);

    // The constructed OCTET STRING of the content, read one-shot and streamed.
    const Node* content = nullptr;
    for (const auto& n : ours)
        if (n.cons && n.len == -1 && static_cast<unsigned char>(ber[n.offset]) == 0x24) {
            content = &n;
            break;
        }
    ASSERT_NE(content, nullptr);
    std::vector<char> oct(ber.begin() + content->offset, ber.end());
    ASNoctstr one(0);
    long total = readHex(one, oct, static_cast<long>(oct.size()), 0);
    ASSERT_GT(total, 4000);
    std::mt19937 rng(99);
    for (int round = 0; round < 10; ++round) {
        ASNoctstr s(0);
        MemFile out;
        std::size_t pos = 0;
        long r = EASN_INCOMPLETE;
        while (pos < oct.size() && r == EASN_INCOMPLETE) {
            std::size_t n = 1 + rng() % 700;
            if (n > oct.size() - pos)
                n = oct.size() - pos;
            MemFile chunk(oct.data() + pos, static_cast<long>(n), 0, 0);
            r = s.doReadData(chunk, false, out);
            pos += static_cast<std::size_t>(chunk.get_pos());
        }
        ASSERT_EQ(r, total);
        ASSERT_EQ(s.getContentsLength(), one.getContentsLength());
        EXPECT_EQ(std::memcmp(s.getMemory(), one.getMemory(), one.getContentsLength()), 0);
    }
}

}  // namespace
