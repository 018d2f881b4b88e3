// Helpers of the key-structure tests: fixtures, DER round trips, a seeded
// generator and libcrypto keys made from the same encodings.
#ifndef LIBX509_TESTS_KEYS_TESTUTIL_H
#define LIBX509_TESTS_KEYS_TESTUTIL_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"
#include "suite_ossl.h"

namespace keystest {

using suitetest::Bytes;

// Yields empty Bytes when the file can't be opened, because an iterator over a failed stream
// already equals the end iterator. A misspelt fixture name therefore shows up only in the caller's
// own read or length check.
inline Bytes readFixture(const std::string& name)
{
    std::ifstream f(std::string(SUITE_TESTDATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

using suitetest::encode;
using suitetest::readAll;
using suitetest::unhex;

// A deterministic generator for the tests.
class TestRbg : public LvRbgHashIso18031 {
public:
    TestRbg()
    {
        static const LvOctet seed[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        init(seed, sizeof seed);
    }
};

// An empty file takes its own branch, so that f[0] is evaluated only when there is a first octet.
inline Bytes memFileBytes(MemFile& f)
{
    const long n = static_cast<long>(f.length());
    return n > 0 ? Bytes(f[0], f[0] + n) : Bytes();
}

using suitetest::Ctx;
using suitetest::CtxDel;
using suitetest::Pkey;
using suitetest::PkeyDel;

// A libcrypto key from a type-specific DER encoding (PKCS#1 RSA, DSA private key).
inline Pkey privateKeyFromDer(int type, const Bytes& der)
{
    // d2i_PrivateKey advances the pointer it is given, so it gets a local copy. Input that doesn't
    // decode as this key type gives a null Pkey, which the caller has to test.
    const unsigned char* p = der.data();
    return Pkey(d2i_PrivateKey(type, nullptr, &p, static_cast<long>(der.size())));
}

inline Pkey publicKeyFromDer(int type, const Bytes& der)
{
    const unsigned char* p = der.data();
    return Pkey(d2i_PublicKey(type, nullptr, &p, static_cast<long>(der.size())));
}

// Returns null for a number outside 1 to 5. digestOf passes the result straight to libcrypto, so
// its callers must stay within that range.
inline const EVP_MD* mdOf(int lvHash)
{
    switch (lvHash) {
    case 1: return EVP_sha1();
    case 2: return EVP_sha224();
    case 3: return EVP_sha256();
    case 4: return EVP_sha384();
    case 5: return EVP_sha512();
    default: return nullptr;
    }
}

inline Bytes digestOf(int lvHash, const Bytes& data)
{
    // The buffer fits the longest libcrypto digest. n receives the real length, for example 32
    // when lvHash is 3, and only that many octets are returned.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, mdOf(lvHash), nullptr);
    return Bytes(md, md + n);
}

}  // namespace keystest

#endif
