// MGF1, KDF2, HKDF and PBKDF2 against RFC 5869, RFC 6070, ANSI X9.63 and
// libcrypto; SC1 and SC2 of ISO/IEC 18033-2.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "LvHashFactory.h"
#include "LvMgf.h"
#include "LvSc.h"
#include "sym_vectors.h"

using namespace symtest;

namespace {

const EVP_MD *mdOf(LvHashAlgo a) {
    switch (a) {
        case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
        case LV_HASH_DHF_ALGO_SHA224: return EVP_sha224();
        case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
        case LV_HASH_DHF_ALGO_SHA384: return EVP_sha384();
        case LV_HASH_DHF_ALGO_SHA512: return EVP_sha512();
        default: return nullptr;
    }
}

// The counter-mode hash stream written out with libcrypto's digests.
Bytes opensslCounterMask(LvHashAlgo a, const Bytes &seed, size_t n, uint32_t first, size_t perBlock = 0) {
    Bytes out;
    for (uint32_t c = first; out.size() < n; ++c) {
        Bytes in = seed;
        for (int s = 24; s >= 0; s -= 8) in.push_back(static_cast<uint8_t>(c >> s));
        unsigned char d[64];
        unsigned int dl = 0;
        EVP_Digest(in.data(), in.size(), d, &dl, mdOf(a), nullptr);
        size_t take = perBlock && perBlock < dl ? perBlock : dl;
        out.insert(out.end(), d, d + std::min(take, n - out.size()));
    }
    return out;
}

Bytes opensslKdf(const char *name, const char *digest, const Bytes &key, const Bytes &salt, const Bytes &info,
                 size_t n) {
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, name, nullptr);
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    OSSL_PARAM params[5], *p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>(digest), 0);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t *>(key.data()), key.size());
    if (!salt.empty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t *>(salt.data()), salt.size());
    if (!info.empty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<uint8_t *>(info.data()), info.size());
    *p = OSSL_PARAM_construct_end();
    Bytes out(n);
    bool ok = EVP_KDF_derive(ctx, out.data(), n, params) == 1;
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    if (!ok) out.clear();
    return out;
}

Bytes sha256(const Bytes &in) {
    Bytes d(32);
    EVP_Digest(in.data(), in.size(), d.data(), nullptr, EVP_sha256(), nullptr);
    return d;
}

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ---------------------------------------------------------------- MGF1 and KDF2

TEST(LvMgf1Mask, OneCallMasksAgainstLibcryptoDigests) {
    std::mt19937 rng(1);
    for (LvHashAlgo a : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512}) {
        for (size_t n : {0, 1, 19, 20, 21, 64, 200}) {
            Bytes seed = randomBytes(rng, rng() % 60);
            LvMgf1 mgf(a, 0);
            Bytes mask(n), x(n, 0);
            mgf.generateMask(mask.data(), static_cast<unsigned>(n), seed.data(), static_cast<unsigned>(seed.size()));
            EXPECT_EQ(toHex(mask), toHex(opensslCounterMask(a, seed, n, 0))) << a << "/" << n;
            mgf.xorMask(x.data(), static_cast<unsigned>(n), seed.data(), static_cast<unsigned>(seed.size()));
            EXPECT_EQ(x, mask);
        }
    }
}

TEST(LvMgf1Mask, PartialDigestsPerBlock) {
    Bytes seed = ascii("seed"), mask(40);
    LvMgf1 mgf(LV_HASH_DHF_ALGO_SHA256, 16);
    mgf.generateMask(mask.data(), 40, seed.data(), 4);
    EXPECT_EQ(toHex(mask), toHex(opensslCounterMask(LV_HASH_DHF_ALGO_SHA256, seed, 40, 0, 16)));
    Bytes first = opensslCounterMask(LV_HASH_DHF_ALGO_SHA256, seed, 32, 0);
    EXPECT_EQ(toHex(Bytes(mask.begin(), mask.begin() + 16)), toHex(Bytes(first.begin(), first.begin() + 16)));
}

TEST(LvMgf1Session, StepsContinueOneStreamAndRestartAtInit) {
    Bytes seed = ascii("session seed"), whole(64), got(64);
    LvMgf1 mgf(LV_HASH_DHF_ALGO_SHA256, 0);
    mgf.generateMask(whole.data(), 64, seed.data(), static_cast<unsigned>(seed.size()));
    expectThrowReason<LvFsmException>([&] { mgf.step(got.data(), 1, nullptr, 0); }, "Nie rozpoczęta sesja.");
    mgf.init(seed.data(), static_cast<unsigned>(seed.size()));
    mgf.step(got.data(), 5, nullptr, 0);
    mgf.step(got.data() + 5, 30, nullptr, 0);
    mgf.step(got.data() + 35, 29, nullptr, 0);
    EXPECT_EQ(got, whole);
    mgf.init(seed.data(), static_cast<unsigned>(seed.size()));
    mgf.step(got.data(), 8, nullptr, 0);
    EXPECT_EQ(toHex(Bytes(got.begin(), got.begin() + 8)), toHex(Bytes(whole.begin(), whole.begin() + 8)));
    mgf.finish();
    expectThrowReason<LvFsmException>([&] { mgf.step(got.data(), 1, nullptr, 0); }, "Nie rozpoczęta sesja.");
    std::unique_ptr<LvMgf> copy(mgf.copyObject());
    expectThrowReason<LvFsmException>([&] { copy->step(got.data(), 1, nullptr, 0); }, "Nie rozpoczęta sesja.");
}

// KDF2 is the X9.63 KDF without shared information: the published records and libcrypto.
TEST(LvKdf2Vectors, AnsX963FilesAndLibcrypto) {
    const std::string path = vectorsDir() + "/KDF/ansx963_2001.txt";
    SUITE_NEED_PATH(path, bctest::kVectorsPackage);
    auto recs = readRecords(path);
    ASSERT_FALSE(recs.empty()) << path;
    struct Name {
        const char *section;
        LvHashAlgo algo;
    } names[] = {{"[SHA-1]", LV_HASH_DHF_ALGO_SHA1},     {"[SHA-224]", LV_HASH_DHF_ALGO_SHA224},
                 {"[SHA-256]", LV_HASH_DHF_ALGO_SHA256}, {"[SHA-384]", LV_HASH_DHF_ALGO_SHA384},
                 {"[SHA-512]", LV_HASH_DHF_ALGO_SHA512}};
    size_t checked = 0;
    for (const auto &r : recs) {
        if (field(r, "Z").empty() || !field(r, "SharedInfo").empty()) continue;
        const std::string sec = field(r, "SECTION");
        for (const auto &n : names) {
            if (sec.rfind(n.section, 0) != 0) continue;
            Bytes z = hex(field(r, "Z")), expected = hex(field(r, "key_data")), out(expected.size());
            LvKdf2 kdf(n.algo, 0);
            kdf.init(z.data(), static_cast<unsigned>(z.size()));
            kdf.step(out.data(), static_cast<unsigned>(out.size()), nullptr, 0);
            EXPECT_EQ(toHex(out), toHex(expected)) << sec << " COUNT " << field(r, "COUNT");
            ++checked;
        }
    }
    EXPECT_GT(checked, 20u);
    Bytes z = ascii("shared secret Z"), out(40);
    LvKdf2 kdf;
    kdf.generateMask(out.data(), 40, z.data(), static_cast<unsigned>(z.size()));
    EXPECT_EQ(toHex(out), toHex(opensslKdf("X963KDF", "SHA256", z, {}, {}, 40)));
    kdf.init(z.data(), static_cast<unsigned>(z.size()));
    expectThrowReason<LvLibNotImplementedException>([&] { kdf.step(out.data(), 4, z.data(), 1); },
                                                    "Struktura sharedInfo nie jest wspierana dla funkcji LvKdf2");
}

// ---------------------------------------------------------------- HKDF

TEST(LvHKdfVectors, Rfc5869Files) {
    size_t checked = 0;
    for (const char *f : {"rfc-5869-HKDF-SHA1.txt", "rfc-5869-HKDF-SHA256.txt"}) {
        const std::string path = vectorsDir() + "/KDF/" + f;
        SUITE_NEED_PATH(path, bctest::kVectorsPackage);
        auto raw = readRecords(path);
        ASSERT_FALSE(raw.empty()) << path;
        // A blank line may split one case: fields without IKM join the case before.
        std::vector<std::map<std::string, std::string>> recs;
        for (const auto &r : raw) {
            if (!field(r, "IKM").empty())
                recs.push_back(r);
            else if (!recs.empty())
                for (const auto &kv : r) recs.back().insert(kv);
        }
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + field(r, "COUNT"));
            LvHashAlgo a = field(r, "Hash") == "SHA-1" ? LV_HASH_DHF_ALGO_SHA1 : LV_HASH_DHF_ALGO_SHA256;
            std::unique_ptr<LvHash> h(lvHashCreateObject(a));
            Bytes ikm = hex(field(r, "IKM")), salt = hex(field(r, "salt")), info = hex(field(r, "info"));
            const unsigned l = static_cast<unsigned>(std::stoul(field(r, "L")));
            Bytes prk(h->getHashOctets()), okm(l);
            LvHKdf::extract(*h, salt.empty() ? nullptr : salt.data(), static_cast<unsigned>(salt.size()), ikm.data(),
                            static_cast<unsigned>(ikm.size()), prk.data(), static_cast<unsigned>(prk.size()));
            EXPECT_EQ(toHex(prk), field(r, "PRK"));
            LvHKdf::expand(*h, prk.data(), static_cast<unsigned>(prk.size()), info.data(),
                           static_cast<unsigned>(info.size()), okm.data(), l);
            EXPECT_EQ(toHex(okm), field(r, "OKM"));
            // The session form gives the same octets, every step from the start.
            LvHKdf kdf(a, salt.empty() ? nullptr : salt.data(), static_cast<unsigned>(salt.size()));
            kdf.init(ikm.data(), static_cast<unsigned>(ikm.size()));
            Bytes s1(l), s2(l);
            kdf.step(s1.data(), l, info.data(), static_cast<unsigned>(info.size()));
            kdf.step(s2.data(), l, info.data(), static_cast<unsigned>(info.size()));
            EXPECT_EQ(toHex(s1), field(r, "OKM"));
            EXPECT_EQ(s1, s2);
            ++checked;
        }
    }
    EXPECT_GE(checked, 7u);
}

TEST(LvHKdfCrossCheck, RandomInputsAndLongSaltsAgainstLibcrypto) {
    std::mt19937 rng(5869);
    struct H {
        LvHashAlgo a;
        const char *name;
    } hashes[] = {{LV_HASH_DHF_ALGO_SHA256, "SHA256"}, {LV_HASH_DHF_ALGO_SHA384, "SHA384"},
                  {LV_HASH_DHF_ALGO_SHA512, "SHA512"}, {LV_HASH_DHF_ALGO_SHA1, "SHA1"}};
    for (int round = 0; round < 24; ++round) {
        const H &h = hashes[round % 4];
        Bytes ikm = randomBytes(rng, 1 + rng() % 80), salt = randomBytes(rng, 1 + rng() % 200),
              info = randomBytes(rng, rng() % 50);
        size_t n = 1 + rng() % 500;
        LvHKdf kdf(h.a, salt.data(), static_cast<unsigned>(salt.size()));
        kdf.init(ikm.data(), static_cast<unsigned>(ikm.size()));
        Bytes out(n);
        kdf.step(out.data(), static_cast<unsigned>(n), info.data(), static_cast<unsigned>(info.size()));
        EXPECT_EQ(toHex(out), toHex(opensslKdf("HKDF", h.name, ikm, salt, info, n))) << round;
    }
}

TEST(LvHKdfLimits, OutputSizesAndUnsupportedMasks) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA256));
    Bytes prk(32, 7), okm(8161), small(16);
    LvHKdf::expand(*h, prk.data(), 32, nullptr, 0, okm.data(), 8160);
    expectThrowReason<LvBadKeyLengthException>(
        [&] { LvHKdf::expand(*h, prk.data(), 32, nullptr, 0, okm.data(), 8161); }, "Zbyt duzy bufor wyjsciowy");
    expectThrowReason<LvBadKeyLengthException>(
        [&] { LvHKdf::extract(*h, nullptr, 0, prk.data(), 32, small.data(), 16); }, "Zbyt maly bufor wyjsciowy");
    LvHKdf kdf;
    expectThrowReason<LvFsmException>([&] { kdf.step(small.data(), 4, nullptr, 0); }, "Nie rozpoczęta sesja.");
    expectThrowReason<LvLibNotImplementedException>([&] { kdf.generateMask(small.data(), 4, prk.data(), 4); },
                                                    "generateMask not implemented for LvKdf");
    expectThrowReason<LvLibNotImplementedException>([&] { kdf.xorMask(small.data(), 4, prk.data(), 4); },
                                                    "xorMask not implemented for LvKdf");
    EXPECT_EQ(kdf.getSeedMaxOctets(), 128u);
}

// ---------------------------------------------------------------- PBKDF2

TEST(LvPbKdf2Vectors, Rfc6070File) {
    const std::string path = vectorsDir() + "/KDF/rfc-6070-PBKDF2-SHA1.txt";
    SUITE_NEED_PATH(path, bctest::kVectorsPackage);
    auto recs = readRecords(path);
    ASSERT_FALSE(recs.empty()) << path;
    size_t checked = 0;
    auto unescape = [](const std::string &s) {
        std::string o;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '0') {
                o.push_back('\0');
                ++i;
            } else {
                o.push_back(s[i]);
            }
        }
        return Bytes(o.begin(), o.end());
    };
    for (const auto &r : recs) {
        if (field(r, "PASSWORD").empty()) continue;
        const unsigned long iter = std::stoul(field(r, "ITERATIONS"));
        Bytes pw = unescape(field(r, "PASSWORD")), salt = unescape(field(r, "SALT"));
        std::vector<unsigned char> key;
        LvPBKDF2::pbkdf2(LV_HASH_DHF_ALGO_SHA1, pw, salt, static_cast<int32_t>(iter),
                         std::stoi(field(r, "LENGTH")), key);
        EXPECT_EQ(toHex(key), field(r, "DERIVED_KEY")) << field(r, "COUNT");
        ++checked;
    }
    EXPECT_EQ(checked, 6u);
}

// Passwords and salts longer than the hash block, keys longer than 72 octets.
TEST(LvPbKdf2CrossCheck, AnySizesAgainstLibcrypto) {
    std::mt19937 rng(8018);
    struct H {
        LvHashAlgo a;
        const EVP_MD *md;
    } hashes[] = {{LV_HASH_DHF_ALGO_SHA1, EVP_sha1()},
                  {LV_HASH_DHF_ALGO_SHA256, EVP_sha256()},
                  {LV_HASH_DHF_ALGO_SHA512, EVP_sha512()}};
    const size_t pwLens[] = {0, 8, 64, 65, 129, 200}, saltLens[] = {0, 8, 64, 65, 100, 300}, keyLens[] = {1, 20, 72, 73, 150};
    for (int round = 0; round < 18; ++round) {
        const H &h = hashes[round % 3];
        Bytes pw = randomBytes(rng, pwLens[round % 6]), salt = randomBytes(rng, saltLens[(round / 2) % 6]);
        size_t kl = keyLens[round % 5];
        int iter = 1 + static_cast<int>(rng() % 50);
        std::vector<unsigned char> ours;
        LvPBKDF2::pbkdf2(h.a, pw, salt, iter, static_cast<int32_t>(kl), ours);
        Bytes theirs(kl);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(pw.data()), static_cast<int>(pw.size()), salt.data(),
                                    static_cast<int>(salt.size()), iter, h.md, static_cast<int>(kl), theirs.data()),
                  1);
        ASSERT_EQ(ours.size(), kl);
        EXPECT_EQ(toHex(ours), toHex(theirs)) << "round " << round;
    }
}

TEST(LvPbKdf2Limits, ErrorsAndUnsupportedMasks) {
    Bytes salt = ascii("salt"), out(8);
    LvPbKdf2 kdf(LV_HASH_DHF_ALGO_SHA256, salt.data(), 4, 10);
    expectThrowReason<LvArgumentRangeException>([&] { kdf.step(out.data(), 0, nullptr, 0); }, "Zbyt maly bufor wyjsciowy");
    expectThrowReason<LvLibNotImplementedException>([&] { kdf.generateMask(out.data(), 4, salt.data(), 4); },
                                                    "generateMask not implemented for LvPbKdf2");
    expectThrowReason<LvLibNotImplementedException>([&] { kdf.xorMask(out.data(), 4, salt.data(), 4); },
                                                    "xorMask not implemented for LvPbKdf2");
    EXPECT_EQ(kdf.getSeedMaxOctets(), 0u);
    LvPbKdf2 zero(LV_HASH_DHF_ALGO_SHA256, salt.data(), 4, 0);
    EXPECT_THROW(zero.step(out.data(), 8, salt.data(), 4), LvArgumentRangeException);
    std::vector<unsigned char> key(3, 0xEE);
    LvPBKDF2::pbkdf2(LV_HASH_DHF_ALGO_SHA256, {'p'}, {'s'}, 1, 32, key);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_THROW(LvPBKDF2::pbkdf2(LV_HASH_DHF_ALGO_SHA256, {'p'}, {'s'}, 1, -1, key), LvArgumentRangeException);
}

TEST(LvKdfFactory, IdentifiersAndUnknownValue) {
    std::unique_ptr<LvMgf> m(lvKdfCreateObject(LV_MGF_ALGO_MGF1));
    EXPECT_NE(dynamic_cast<LvMgf1 *>(m.get()), nullptr);
    std::unique_ptr<LvMgf> k(lvKdfCreateObject(LV_MGF_ALGO_KDF2));
    EXPECT_EQ(k->getSeedMaxOctets(), 128u);
    std::unique_ptr<LvMgf> h(lvKdfCreateObject(LV_MGF_ALGO_HKDF));
    EXPECT_NE(dynamic_cast<LvHKdf *>(h.get()), nullptr);
    expectThrowReason<LvLibNotImplementedException>([] { delete lvKdfCreateObject(static_cast<LvMgfAlgo>(4)); },
                                                    "Nieznany algorytm.");
}

// ---------------------------------------------------------------- SC1 and SC2

TEST(LvSc1Cipher, ZeroIvCbcWithPkcs7) {
    Bytes key(16, 0x61), zero(16, 0), out(64);
    LvSc1 sc1;
    sc1.setKey(key.data(), 16);
    EXPECT_EQ(sc1.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, nullptr, 0, out.data()), 16u);
    EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 16)),
              toHex(opensslCipher("AES-128-CBC", key, zero, Bytes(16, 0x10), true, false)));
    Bytes abc = ascii("abc"), iv(16, 0x99), other(64);
    EXPECT_EQ(sc1.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, abc.data(), 3, out.data()), 16u);
    EXPECT_EQ(sc1.process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 16, abc.data(), 3, other.data()), 16u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(other.begin(), other.begin() + 16));
    EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 16)), toHex(opensslCipher("AES-128-CBC", key, zero, abc, true, true)));
    sc1.init(LV_SYM_ENC_DIR_DECRYPT, nullptr, 0);
    sc1.step(out.data(), 10, other.data());
    expectThrowReason<LvEncryptionDecryptionException>([&] { sc1.finish(other.data()); },
                                                       "Niewłaściwa długość danych przy braku dopełnienia.");
    LvSc1 nokey;
    try {
        nokey.init(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0);
        ADD_FAILURE();
    } catch (const LvNotInitException &e) {
        EXPECT_EQ(functionOf(e), "LvCbc::init");
    }
}

TEST(LvSc2Cipher, Mgf1MaskSplitsAndInPlace) {
    Bytes key = ascii("SC2 key"), msg(40);
    for (size_t i = 0; i < 40; ++i) msg[i] = static_cast<uint8_t>(i * 7);
    Bytes mask = cat(sha256(cat(key, {0, 0, 0, 0})), sha256(cat(key, {0, 0, 0, 1})));
    Bytes expected(40);
    for (size_t i = 0; i < 40; ++i) expected[i] = msg[i] ^ mask[i];
    LvSc2 sc2;
    sc2.setKey(key.data(), static_cast<unsigned>(key.size()));
    Bytes out(40);
    EXPECT_EQ(sc2.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, msg.data(), 40, out.data()), 40u);
    EXPECT_EQ(toHex(out), toHex(expected));
    sc2.init(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0);
    Bytes pieces(40);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sc2.step(msg.data() + 10 * i, 10, pieces.data() + 10 * i), 10u);
    EXPECT_EQ(sc2.finish(nullptr), 0u);
    EXPECT_EQ(pieces, expected);
    Bytes back(40);
    sc2.process(LV_SYM_ENC_DIR_DECRYPT, nullptr, 0, out.data(), 40, back.data());
    EXPECT_EQ(back, msg);
    // Output equal to the input gives the ciphertext, not zeros.
    Bytes inplace = msg;
    sc2.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, inplace.data(), 40, inplace.data());
    EXPECT_EQ(toHex(inplace), toHex(expected));
    // A partly overlapping output is read from a copy.
    Bytes shifted(50, 0);
    std::copy(msg.begin(), msg.end(), shifted.begin());
    sc2.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, shifted.data(), 40, shifted.data() + 5);
    EXPECT_EQ(toHex(Bytes(shifted.begin() + 5, shifted.begin() + 45)), toHex(expected));
    EXPECT_EQ(sc2.getBlockOctets(), 1u);
    EXPECT_EQ(sc2.getKeyMaxOctets(), 128u);
    EXPECT_EQ(sc2.getKeyMinOctets(), 0u);
    EXPECT_EQ(sc2.getIvOctets(), 0u);
    std::unique_ptr<LvSymEnc> copy(sc2.copyObject());
    EXPECT_EQ(copy->getId(), LV_SYM_ENC_ALGO_SC2);
}

TEST(LvSc2Cipher, Kdf2AndHkdfMasksAndMissingKey) {
    Bytes key = ascii("K"), msg(300, 0);
    LvSc2 kdf2(LV_MGF_ALGO_KDF2);
    kdf2.setKey(key.data(), 1);
    Bytes out(300);
    kdf2.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, msg.data(), 40, out.data());
    EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 40)),
              toHex(opensslCounterMask(LV_HASH_DHF_ALGO_SHA256, key, 40, 1)));
    // Over HKDF one step of 300 octets is one HKDF output (no repeated keystream).
    LvSc2 hk(LV_MGF_ALGO_HKDF);
    hk.setKey(key.data(), 1);
    hk.process(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0, msg.data(), 300, out.data());
    EXPECT_EQ(toHex(out), toHex(opensslKdf("HKDF", "SHA256", key, {}, {}, 300)));
    LvSc2 nokey;
    expectThrowReason<LvNotInitException>([&] { nokey.init(LV_SYM_ENC_DIR_ENCRYPT, nullptr, 0); },
                                          "Nie wprowadzony klucz.");
    expectThrowReason<LvFsmException>([&] { nokey.step(msg.data(), 4, out.data()); }, "Nie rozpoczęta sesja.");
    expectThrowReason<LvLibNotImplementedException>([&] { nokey.setKdf(static_cast<LvMgfAlgo>(9)); },
                                                    "Nieznany algorytm.");
}
