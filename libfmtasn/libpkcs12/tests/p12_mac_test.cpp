// PKCS#12 integrity MAC: MacData encoding, salt derivation, and the MAC of
// files made by `openssl pkcs12 -export` with SHA-1, SHA-256 and SHA-512
// recomputed from their stored salt and count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LvSha1.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "p12_testutil.h"
#include "p12mac.h"

using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;
using p12t::bytesOf;

namespace {

// MACs are recomputed by PfxMacHandler and compared with the MacData of exported files; further
// tests check the handler and the MacData encoding on fixed octets. PfxMacConfig supplies count
// and hash, the handler adds password and salt, and computeMac returns a MacData ready to encode.
// The handler works on the caller's salt vector: hashSalt overwrites it in place and has to run
// before computeMac if a derived salt is wanted.
const p12t::Providers kProviders;

// Pairs the openssl options with what they must produce: the hash to recompute with and the
// identifier expected in the file.
struct FileCase {
    const char* options;
    PfxMacConfig::HashAlgo hash;
    const char* oid;
};

TEST(PfxMac, ExportedFilesVerify)
{
    // -nomaciter yields a count of 1, the DEFAULT that DER leaves out, so the last row also covers
    // a file without the iterations field.
    const FileCase rows[] = {
        {"-legacy", PfxMacConfig::Sha1, "1.3.14.3.2.26"},
        {"-macalg sha256 -iter 3000", PfxMacConfig::Sha256, "2.16.840.1.101.3.4.2.1"},
        {"-macalg sha512", PfxMacConfig::Sha512, "2.16.840.1.101.3.4.2.3"},
        {"-macalg sha1 -nomaciter", PfxMacConfig::Sha1, "1.3.14.3.2.26"},
    };
    for (const auto& r : rows) {
        p12t::ExportedFile f;
        p12t::exportFile(r.options, "mac-pass", f);
        ASSERT_TRUE(f.ok && f.pfx.macPresent) << r.options;
        const MacData& stored = f.pfx.macData;
        EXPECT_TRUE(stored.mac.digestAlgorithm.algorithm == r.oid) << r.options;
        std::vector<char> salt = bytesOf(stored.macSalt);
        const int iterations = static_cast<int>(static_cast<unsigned long long>(stored.iterations));
        // The second password differs only in the case of its last letter; the digest must match
        // for the first and differ for the second.
        for (const wchar_t* pw : {L"mac-pass", L"mac-pasS"}) {
            // Each handler gets its own copy, and hashSalt is not called: verification needs the
            // stored salt exactly as it is.
            std::vector<char> s = salt;
            PfxMacHandler h(PfxMacConfig(iterations, r.hash), pw, s);
            std::unique_ptr<MacData> md = h.computeMac(f.pfx.authSafe.content.inner);
            ASSERT_TRUE(md);
            EXPECT_EQ(bytesOf(md->mac.digest) == bytesOf(stored.mac.digest), std::wstring(pw) == L"mac-pass")
                << r.options;
            // Verification does not change the stored salt.
            EXPECT_EQ(s, salt);
        }
        // What we write back has the same encoding.
        std::vector<char> s = salt;
        PfxMacHandler h(PfxMacConfig(iterations, r.hash), L"mac-pass", s);
        std::unique_ptr<MacData> md = h.computeMac(f.pfx.authSafe.content.inner);
        EXPECT_EQ(encodeHex(*md), encodeHex(stored)) << r.options;
    }
}

TEST(PfxMac, ContainerDefaults)
{
    std::vector<char> salt(20, 0x5A);
    // Kept because hashSalt replaces the contents of `salt`, while the expected value is computed
    // from the original octets.
    std::vector<char> before = salt;
    PfxMacHandler h(PfxMacConfig(2048, PfxMacConfig::Sha1), L"pw", salt);
    h.hashSalt();
    LvSha1 sha1;
    sha1.process(reinterpret_cast<const unsigned char*>(before.data()), 20);
    std::vector<char> d(20);
    sha1.getHash(20, reinterpret_cast<unsigned char*>(d.data()));
    // SHA-1 gives 20 octets, of which the default configuration keeps the first 16 as the new
    // salt.
    ASSERT_EQ(salt.size(), 16u);
    EXPECT_EQ(salt, std::vector<char>(d.begin(), d.begin() + 16));
    ASNoctstr content(0);
    content.build("data", 4);
    std::unique_ptr<MacData> md = h.computeMac(content);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->mac.digest.getContentsLength(), 20);
    EXPECT_EQ(static_cast<unsigned long long>(md->iterations), 2048u);
    EXPECT_EQ(bytesOf(md->macSalt), salt);
    EXPECT_TRUE(md->mac.digestAlgorithm.parametersPresent);
}

TEST(PfxMac, SaltLongerThanDigestFails)
{
    std::vector<char> salt(4, 1);
    // The middle argument is the salt length: 21 octets cannot be taken from a 20-octet SHA-1
    // digest.
    PfxMacHandler h(PfxMacConfig(1, 21, PfxMacConfig::Sha1), L"pw", salt);
    EXPECT_ANY_THROW(h.hashSalt());
}

TEST(PfxMac, UnknownHashAndHugeCount)
{
    std::vector<char> salt(4, 1);
    // Construction accepts the unknown value; the error comes only when the hash object or its
    // identifier is asked for.
    PfxMacHandler bad(PfxMacConfig(1, static_cast<PfxMacConfig::HashAlgo>(5)), L"pw", salt);
    try {
        bad.createHashObject();
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_STREQ(e.what(), "Nieprawidłowy algorytm funkcji hashującej!");
    }
    EXPECT_THROW(bad.getHashAlgoOid(), ZirizException);
    ASNoctstr content(0);
    // The count is above the default iteration limit of 2000000, so computeMac throws before the
    // long derivation starts.
    PfxMacHandler slow(PfxMacConfig(10000001, PfxMacConfig::Sha1), L"pw", salt);
    EXPECT_THROW(slow.computeMac(content), ZirizException);
}

TEST(MacData, DefaultIterations)
{
    // mac, salt and no iterations: reads with iterations 1, written without it.
    const std::string noIter = "30 27 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 " + std::string(59, ' ') +
                               "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 04 02 AB CD";
    MacData md;
    // The header announces 27 hex = 39 octets, 35 for the digest part and 4 for the salt; with the
    // 2 header octets the read consumes 41.
    ASSERT_EQ(readFrom(md, hex(noIter)), 41);
    EXPECT_TRUE(md.isDefault_iterations());
    EXPECT_EQ(encodeHex(md), toHex(hex(noIter)));
    std::string withIter = noIter;
    // Replaces the five characters "30 27": the INTEGER 2048 adds 4 octets, so the length becomes
    // 43 (2B hex) and the read consumes 45.
    withIter.replace(0, 5, "30 2B");
    withIter += " 02 02 08 00";
    MacData md2;
    ASSERT_EQ(readFrom(md2, hex(withIter)), 45);
    EXPECT_FALSE(md2.isDefault_iterations());
    EXPECT_EQ(encodeHex(md2), toHex(hex(withIter)));
    // A stray element after the count does not read.
    std::string trailing = withIter;
    // The length grows to 45 (2D hex) to take in the extra NULL, so the refusal is due to the
    // stray element and not to a wrong length.
    trailing.replace(0, 5, "30 2D");
    trailing += " 05 00";
    MacData md3;
    EXPECT_LE(readFrom(md3, hex(trailing)), 0);
}

}  // namespace
