// PKCS#12 key derivation against `openssl kdf PKCS12KDF` over short and long
// passwords and salts, every diversifier and outputs of several blocks; and the
// pkcs-12PbeParams record.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "LvSha2.h"
#include "pbesha1.h"

namespace {

std::string hexOf(const std::vector<unsigned char>& v)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : v) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// The BMPString form of an ASCII password with its two zero octets.
std::vector<unsigned char> bmp(const std::string& ascii)
{
    std::vector<unsigned char> v;
    for (char c : ascii) {
        v.push_back(0);
        v.push_back(static_cast<unsigned char>(c));
    }
    v.push_back(0);
    v.push_back(0);
    return v;
}

std::vector<unsigned char> pattern(std::size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed * 31 + i * 7 + (i >> 3));
    return v;
}

// The oracle's output in hexadecimal without separators; empty on failure.
std::string opensslKdf(const std::vector<unsigned char>& pass, const std::vector<unsigned char>& salt, int iter,
                       int id, int keyLen, const char* digest = "SHA1")
{
    std::string cmd = "openssl kdf -keylen " + std::to_string(keyLen) + " -kdfopt hexpass:" + hexOf(pass) +
                      " -kdfopt hexsalt:" + hexOf(salt) + " -kdfopt iter:" + std::to_string(iter) +
                      " -kdfopt id:" + std::to_string(id) + " -kdfopt digest:" + digest + " PKCS12KDF 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    pclose(p);
    std::string h;
    for (char c : out)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            h += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return h;
}

std::vector<unsigned char> ours(const std::vector<unsigned char>& pass, const std::vector<unsigned char>& salt,
                                int iter, int id, int keyLen)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(keyLen));
    pbeWithSHA1(reinterpret_cast<char*>(out.data()), keyLen, static_cast<char>(id),
                reinterpret_cast<const char*>(pass.data()), static_cast<int>(pass.size()),
                reinterpret_cast<const char*>(salt.data()), static_cast<int>(salt.size()), iter);
    return out;
}

struct KdfCase {
    const char* name;
    std::size_t passwordChars;
    std::size_t saltOctets;
    int iterations;
    int id;
    int keyLength;
};

const KdfCase kCases[] = {
    {"one char, 3DES key", 1, 8, 2048, 1, 24},
    {"IV of 8", 8, 8, 2048, 2, 8},
    {"MAC key", 8, 20, 2048, 3, 20},
    {"single iteration", 5, 8, 1, 1, 24},
    {"two iterations", 5, 8, 2, 2, 8},
    {"RC2-40 key", 6, 8, 1000, 1, 5},
    // Passwords of 31 characters and more exceed one 64-octet block as BMPString.
    {"31 chars", 31, 8, 10, 1, 24},
    {"32 chars", 32, 8, 10, 1, 24},
    {"64 chars", 64, 8, 10, 1, 24},
    {"100 chars", 100, 20, 10, 2, 8},
    {"salt of 64", 4, 64, 3, 1, 24},
    {"salt of 70", 4, 70, 3, 1, 24},
    {"salt of 130", 12, 130, 3, 3, 20},
    {"three blocks of output", 10, 8, 5, 1, 60},
    {"long password, several blocks", 70, 70, 4, 1, 41},
};

class Pkcs12KdfOracle : public ::testing::TestWithParam<KdfCase> {};

TEST_P(Pkcs12KdfOracle, MatchesOpenssl)
{
    const KdfCase& c = GetParam();
    std::string ascii;
    for (std::size_t i = 0; i < c.passwordChars; ++i)
        ascii += static_cast<char>('!' + (i * 13) % 90);
    std::vector<unsigned char> pass = bmp(ascii), salt = pattern(c.saltOctets, 3);
    std::string expected = opensslKdf(pass, salt, c.iterations, c.id, c.keyLength);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.keyLength) * 2) << "openssl kdf PKCS12KDF unavailable";
    EXPECT_EQ(hexOf(ours(pass, salt, c.iterations, c.id, c.keyLength)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pkcs12KdfOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KdfCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// RFC 7292 style vector (the password "smeg", salt 0A58CF64530D823F, one iteration).
TEST(Pkcs12Kdf, PublishedVector)
{
    std::vector<unsigned char> pass = bmp("smeg");
    std::vector<unsigned char> salt = {0x0A, 0x58, 0xCF, 0x64, 0x53, 0x0D, 0x82, 0x3F};
    EXPECT_EQ(hexOf(ours(pass, salt, 1, 1, 24)), "8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3");
    EXPECT_EQ(hexOf(ours(pass, salt, 1, 2, 8)), "79993DFE048D3B76");
}

// Long passwords and salts keep every octet: two that differ only after the
// 64th octet give different keys.
TEST(Pkcs12Kdf, OctetsAfterTheFirstBlockCount)
{
    std::string a(40, 'x'), b(40, 'x');
    b[39] = 'y';
    EXPECT_NE(ours(bmp(a), pattern(8, 1), 5, 1, 24), ours(bmp(b), pattern(8, 1), 5, 1, 24));
    std::vector<unsigned char> salt70 = pattern(70, 2);
    std::vector<unsigned char> salt64(salt70.begin(), salt70.begin() + 64);
    EXPECT_NE(ours(bmp("pw"), salt70, 5, 1, 24), ours(bmp("pw"), salt64, 5, 1, 24));
}

TEST(Pkcs12Kdf, WiderHashUsesItsBlockLength)
{
    std::vector<unsigned char> pass = bmp("secret"), salt = pattern(16, 9);
    LvSha512 sha512;
    std::vector<unsigned char> out(64);
    pkcs12DeriveKey(sha512, 128, out.data(), 64, 3, pass.data(), pass.size(), salt.data(), salt.size(), 2048);
    EXPECT_EQ(hexOf(out), opensslKdf(pass, salt, 2048, 3, 64, "SHA512"));
    LvSha256 sha256;
    std::vector<unsigned char> out2(40);
    pkcs12DeriveKey(sha256, 64, out2.data(), 40, 1, pass.data(), pass.size(), salt.data(), salt.size(), 7);
    EXPECT_EQ(hexOf(out2), opensslKdf(pass, salt, 7, 1, 40, "SHA256"));
}

TEST(PbeParameters, ReadsAndWritesPkcs12Params)
{
    const std::string der = "30 0E 04 08 01 02 03 04 05 06 07 08 02 02 08 00";
    PbeParameters p;
    ASSERT_GT(asnc::readFrom(p, asnc::hex(der)), 0);
    EXPECT_EQ(p.salt.getContentsLength(), 8);
    EXPECT_EQ(static_cast<unsigned long long>(p.iterations), 2048u);
    EXPECT_EQ(asnc::encodeHex(p), asnc::toHex(asnc::hex(der)));
    PbeParameters trailing;
    EXPECT_LE(asnc::readFrom(trailing, asnc::hex("30 0F 04 08 01 02 03 04 05 06 07 08 02 02 08 00 05")), 0);
    PbeParameters saltOnly;
    EXPECT_LE(asnc::readFrom(saltOnly, asnc::hex("30 03 04 01 01")), 0);
}

}  // namespace
