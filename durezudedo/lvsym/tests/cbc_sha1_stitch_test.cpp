// The interleaved AES-CBC and HMAC-SHA1 seal against libcrypto's HMAC and CBC
// run one after the other: lengths on both sides of the SHA-1 block and the
// AES block (with the 13-octet record prefix and others), both AES key sizes,
// MAC keys from empty to one block, the least and a larger padding; and the
// refusals of sizes the record layout cannot have.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <vector>

#include "LvAesImpl.h"
#include "LvCbcHmacSha1.h"
#include "suite_need.h"

namespace {

using Bytes = std::vector<LvOctet>;

// Takes one draw per octet, so with a fixed seed a new case in the middle of a table changes the
// random data of those after it.
Bytes randomBytes(std::mt19937 &g, size_t n) {
    Bytes v(n);
    for (auto &b : v) b = static_cast<LvOctet>(g());
    return v;
}

// HMAC-SHA1(prefix || in), then CBC without padding of in || mac || pad.
Bytes reference(const Bytes &aesKey, const Bytes &macKey, const Bytes &prefix, const Bytes &in, unsigned pad,
                const Bytes &iv, Bytes &mac) {
    // The prefix goes into the MAC only; the plaintext for CBC is built from in alone.
    Bytes msg = prefix;
    msg.insert(msg.end(), in.begin(), in.end());
    mac.assign(20, 0);
    unsigned macLen = 0;
    // An empty vector's data() may be null, so an empty MAC key is passed as a valid pointer with
    // length 0.
    static const LvOctet none = 0;
    HMAC(EVP_sha1(), macKey.empty() ? &none : macKey.data(), static_cast<int>(macKey.size()), msg.data(),
         msg.size(), mac.data(), &macLen);
    Bytes plain = in;
    plain.insert(plain.end(), mac.begin(), mac.end());
    // pad + 1 octets, each holding the value pad. With n = 0 and pad = 11 the plaintext is 0 + 20
    // + 12 = 32 octets, two AES blocks.
    plain.insert(plain.end(), pad + 1, static_cast<LvOctet>(pad));
    Bytes out(plain.size());
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, aesKey.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr, aesKey.data(),
                       iv.data());
    // The plaintext already ends on a block boundary. With padding off, EVP_EncryptUpdate delivers
    // all of it and out needs no extra block.
    EVP_CIPHER_CTX_set_padding(c, 0);
    int n = 0;
    EVP_EncryptUpdate(c, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(c);
    return out;
}

// 21 is the 20-octet MAC plus the one padding octet that is always there. For n = 12, 33 % 16 = 1
// gives 15; for n = 11, 32 % 16 = 0 gives 16, which the outer remainder turns into 0.
unsigned leastPad(size_t n) { return static_cast<unsigned>((16 - (n + 21) % 16) % 16); }

#define SKIP_WITHOUT_STITCH() \
    SUITE_SKIP_UNLESS(LvAesCbcHmacSha1::available(), "no AES-NI or SHA extensions, or portable mode")

TEST(AesCbcHmacSha1, SealMatchesLibcrypto) {
    SKIP_WITHOUT_STITCH();
    std::mt19937 g(41);
    struct Case {
        size_t prefix, n, aesKey, macKey;
        bool largePad;
    };
    // With the 13-octet prefix, lengths 51, 115 and 179 end the MAC input exactly on a SHA-1
    // block: 64, 128 and 192 octets. 50 and 52 fall one octet to either side of the first
    // boundary.
    const Case cases[] = {
        {13, 0, 16, 20, false},      {13, 1, 16, 20, false},     {13, 15, 16, 20, false},
        {13, 16, 16, 20, false},     {13, 50, 16, 20, false},    {13, 51, 16, 20, false},
        {13, 52, 16, 20, false},     {13, 63, 16, 20, false},    {13, 64, 16, 20, false},
        {13, 115, 16, 20, false},    {13, 116, 16, 20, false},   {13, 179, 16, 20, false},
        {13, 1000, 32, 20, false},   {13, 16384, 16, 20, false}, {13, 16384, 32, 20, true},
        {13, 16383, 16, 20, false},  {13, 4097, 32, 0, false},   {13, 300, 16, 64, true},
        {0, 0, 16, 20, false},       {0, 64, 16, 20, false},     {0, 128, 32, 20, false},
        {64, 0, 16, 20, false},      {64, 64, 16, 20, false},    {40, 23, 16, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("prefix " + std::to_string(c.prefix) + " length " + std::to_string(c.n) + " key " +
                     std::to_string(c.aesKey) + " mac key " + std::to_string(c.macKey));
        const Bytes aesKey = randomBytes(g, c.aesKey), macKey = randomBytes(g, c.macKey);
        const Bytes prefix = randomBytes(g, c.prefix), in = randomBytes(g, c.n), iv = randomBytes(g, 16);
        // The larger padding adds as many whole blocks as fit below 256. For n = 300 the least is
        // 15, and 15 + 16 * 15 = 255; for n = 16384 it goes from 11 to 251.
        const unsigned pad = leastPad(c.n) + (c.largePad ? 16 * ((255 - leastPad(c.n)) / 16) : 0);
        Bytes mac;
        const Bytes expected = reference(aesKey, macKey, prefix, in, pad, iv, mac);
        LvAesCbcHmacSha1 s;
        ASSERT_TRUE(s.setKeys(aesKey.data(), static_cast<unsigned>(aesKey.size()), macKey.data(),
                              static_cast<unsigned>(macKey.size())));
        // The additional last octet is a guard, removed again before the records are compared.
        Bytes out(expected.size() + 1, 0xEE), gotMac(20);
        ASSERT_TRUE(s.seal(prefix.data(), static_cast<unsigned>(prefix.size()), in.data(), in.size(), pad, iv.data(),
                           out.data(), gotMac.data()));
        EXPECT_EQ(mac, gotMac);
        EXPECT_EQ(0xEE, out.back());  // nothing written past the record
        out.pop_back();
        EXPECT_EQ(expected, out);
    }
}

TEST(AesCbcHmacSha1, RefusesWhatARecordCannotBe) {
    SKIP_WITHOUT_STITCH();
    const Bytes key(16, 1), mac(20, 2), prefix(65, 3), in(64, 4), iv(16, 5);
    Bytes out(512), tag(20);
    LvAesCbcHmacSha1 s;
    // 11 + 20 + 1 = 32 is a valid record size, so the missing keys are the only reason to refuse.
    EXPECT_FALSE(s.seal(prefix.data(), 13, in.data(), 11, 0, iv.data(), out.data(), tag.data()));  // unkeyed
    // 24 octets is an AES key length that this class does not take, and a MAC key of 65 octets is
    // one more than the SHA-1 block. Neither attempt may leave the object keyed.
    EXPECT_FALSE(s.setKeys(key.data(), 24, mac.data(), 20));
    EXPECT_FALSE(s.setKeys(key.data(), 16, Bytes(65, 0).data(), 65));
    EXPECT_FALSE(s.isKeyed());
    ASSERT_TRUE(s.setKeys(key.data(), 16, mac.data(), 20));
    // Each entry breaks one rule. 12 + 21 = 33 is not a whole number of blocks; a padding of 256
    // gives 288 octets, which is, but the value does not fit in an octet; a prefix of 65 exceeds
    // 64.
    struct Case {
        unsigned prefix;
        size_t n;
        unsigned pad;
    } refused[] = {{13, 12, 0}, {13, 11, 16 * 16}, {65, 11, 0}};
    for (const Case &c : refused) {
        SCOPED_TRACE(std::to_string(c.prefix) + "/" + std::to_string(c.n) + "/" + std::to_string(c.pad));
        EXPECT_FALSE(s.seal(prefix.data(), c.prefix, in.data(), c.n, c.pad, iv.data(), out.data(), tag.data()));
    }
    // Without AES-NI nothing is keyed: the caller keeps its own cipher and MAC.
    const bool was = lvaes::aesNiActive();
    lvaes::setAesNiForTest(false);
    EXPECT_FALSE(LvAesCbcHmacSha1::available());
    // s still has its keys from above, so seal must check for the instructions on each call and
    // not only in setKeys.
    EXPECT_FALSE(s.seal(prefix.data(), 13, in.data(), 11, 0, iv.data(), out.data(), tag.data()));
    LvAesCbcHmacSha1 other;
    EXPECT_FALSE(other.setKeys(key.data(), 16, mac.data(), 20));
    // The switch lies outside the test's own objects, so the earlier state is put back for
    // whatever runs next in this process.
    lvaes::setAesNiForTest(was);
}

}  // namespace
