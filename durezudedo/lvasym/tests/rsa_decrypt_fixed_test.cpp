// The RSA private operation's output at its full length: messages with many,
// few or no leading zero octets come out as the k octets libcrypto encrypted,
// at modulus lengths whose octets do not fill the top word; a faulty key's
// result is refused. The masked PKCS#1 v1.5 unpadding with a stand-in takes
// the message only from a well-formed block of the length wanted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lvrsaunpad.h"
#include "rsa_testutil.h"

using namespace rsatest;

namespace {

struct EvpKey {
    EVP_PKEY* evp;
    LvRsaPublicKey pub;
    LvRsaPrivateKey priv;
    explicit EvpKey(unsigned bits) : evp(EVP_RSA_gen(bits)) { fromEvp(evp, pub, priv); }
    ~EvpKey() { EVP_PKEY_free(evp); }
    EvpKey(const EvpKey&) = delete;
    EvpKey& operator=(const EvpKey&) = delete;
};

EvpKey& keyOf(unsigned bits) {
    static std::map<unsigned, std::unique_ptr<EvpKey>> keys;
    auto& k = keys[bits];
    if (!k) k.reset(new EvpKey(bits));
    return *k;
}

// libcrypto's raw RSA (no padding) encryption or decryption of k octets.
Bytes evpRaw(EVP_PKEY* k, bool encrypt, const Bytes& in) {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    if (encrypt) EVP_PKEY_encrypt_init(c);
    else EVP_PKEY_decrypt_init(c);
    EVP_PKEY_CTX_set_rsa_padding(c, RSA_NO_PADDING);
    size_t len = 0;
    const int sized = encrypt ? EVP_PKEY_encrypt(c, nullptr, &len, in.data(), in.size())
                              : EVP_PKEY_decrypt(c, nullptr, &len, in.data(), in.size());
    Bytes out(len);
    const int done = sized == 1 ? (encrypt ? EVP_PKEY_encrypt(c, out.data(), &len, in.data(), in.size())
                                           : EVP_PKEY_decrypt(c, out.data(), &len, in.data(), in.size()))
                                : 0;
    EVP_PKEY_CTX_free(c);
    if (done != 1) return {};
    out.resize(len);
    return out;
}

// k octets: `zeros` zero octets, then octets from the generator with the first
// one nonzero, below the modulus whose first octet is `top`.
Bytes messageWithZeros(unsigned k, unsigned zeros, uint8_t top, LvRbg& rbg) {
    Bytes m(k, 0);
    rbg.fillOctets(m.data() + zeros, k - zeros);
    m[zeros] = static_cast<uint8_t>(zeros == 0 ? 1 + m[zeros] % (top - 1) : m[zeros] | 1);
    return m;
}

// Moduli of 1032 bits (129 octets in 17 words), 2048 bits (the words filled)
// and 2056 bits (257 octets in 33 words); each message a leading-zero class
// of the timing probes.
TEST(RsaDecryptFixed, LeadingZeroOctetsKeptAgainstLibcrypto) {
    ScriptedRbg rbg;
    for (const unsigned bits : {1032u, 2048u, 2056u}) {
        EvpKey& key = keyOf(bits);
        const unsigned k = key.priv.getKeyOctets();
        Bytes n(k);
        ASSERT_EQ(key.pub.getN(n.data(), k), k);
        for (const unsigned zeros : {0u, 1u, 8u, 41u, 127u, 200u}) {
            if (zeros + 2 > k) continue;
            const Bytes m = messageWithZeros(k, zeros, n[0], rbg);
            const Bytes c = evpRaw(key.evp, true, m);
            ASSERT_EQ(c.size(), k) << bits << " " << zeros;
            for (const bool ifma : ifmaModes()) {
                const IfmaSwitch use(ifma);
                LvRsaCipher dec;
                dec.setPrivateKey(&key.priv);
                Bytes out(k, 0xEE);
                ASSERT_EQ(dec.decrypt(c.data(), k, out.data(), k), k) << bits << " " << zeros;
                EXPECT_EQ(out, m) << bits << " bits, " << zeros << " leading zeros, ifma " << ifma;
            }
            // Ours the other way: libcrypto takes our encryption back to m.
            LvRsaCipher enc;
            enc.setPublicKey(&key.pub);
            Bytes ours(k);
            ASSERT_EQ(enc.encrypt(m.data(), k, ours.data(), k), k);
            EXPECT_EQ(evpRaw(key.evp, false, ours), m) << bits << " " << zeros;
        }
    }
}

// The zero message and the largest one (n − 1) keep their lengths too.
TEST(RsaDecryptFixed, ZeroAndModulusMinusOne) {
    EvpKey& key = keyOf(2056);
    const unsigned k = key.priv.getKeyOctets();
    Bytes n(k);
    ASSERT_EQ(key.pub.getN(n.data(), k), k);
    Bytes top = n;
    top[k - 1] -= 1;  // n is odd: n − 1 changes the last octet only
    for (const Bytes& m : {Bytes(k, 0), top}) {
        LvRsaCipher dec;
        dec.setPrivateKey(&key.priv);
        const Bytes c = evpRaw(key.evp, true, m);
        ASSERT_EQ(c.size(), k);
        Bytes out(k, 0xEE);
        ASSERT_EQ(dec.decrypt(c.data(), k, out.data(), k), k);
        EXPECT_EQ(out, m);
    }
}

// A CRT exponent changed after loading (the operation takes the stored one)
// gives a result the check against the public key refuses, whatever the
// message's leading zeros; nothing is written.
TEST(RsaDecryptFixed, FaultyCrtResultRefused) {
    EvpKey& good = keyOf(2048);
    ScriptedRbg rbg;
    const unsigned k = good.priv.getKeyOctets();
    Bytes n(k);
    ASSERT_EQ(good.pub.getN(n.data(), k), k);
    for (const bool first : {true, false}) {
        LvRsaPrivateKey faulty = good.priv;
        if (first) faulty.setDMP("0x10001");
        else faulty.setDMQ("0x10001");
        for (const unsigned zeros : {0u, 41u, 200u}) {
            const Bytes c = evpRaw(good.evp, true, messageWithZeros(k, zeros, n[0], rbg));
            LvRsaCipher dec;
            dec.setPrivateKey(&faulty);
            Bytes out(k, 0xEE);
            EXPECT_THROW(dec.decrypt(c.data(), k, out.data(), k), LvInvalidKeyException) << first << " " << zeros;
            EXPECT_EQ(out, Bytes(k, 0xEE)) << first << " " << zeros;
        }
    }
}

struct UnpadCase {
    const char* what;
    unsigned want;
    bool taken;
    void (*shape)(Bytes& em, unsigned want);  // from a well-formed block
};

// Blocks of 128 octets: 00 02, nonzero padding, 00, the message of `want`.
Bytes wellFormed(unsigned k, unsigned want) {
    Bytes em(k);
    for (unsigned i = 0; i < k; ++i) em[i] = static_cast<uint8_t>(0x11 + i % 200);
    em[0] = 0;
    em[1] = 2;
    em[k - want - 1] = 0;
    return em;
}

TEST(RsaUnpadOrFallback, MessageOnlyFromAWellFormedBlockOfTheLengthWanted) {
    const unsigned k = 128;
    const UnpadCase cases[] = {
        {"well formed", 48, true, [](Bytes&, unsigned) {}},
        {"well formed, shortest padding", k - 11, true, [](Bytes&, unsigned) {}},
        {"first octet not zero", 48, false, [](Bytes& em, unsigned) { em[0] = 1; }},
        {"block type 1", 48, false, [](Bytes& em, unsigned) { em[1] = 1; }},
        {"type 0: all zeros before the message", 48, false,
         [](Bytes& em, unsigned want) { std::fill(em.begin(), em.end() - want, 0); }},
        {"no separator", 48, false, [](Bytes& em, unsigned want) { em[k - want - 1] = 0x55; }},
        {"separator after seven padding octets", 48, false, [](Bytes& em, unsigned) { em[9] = 0; }},
        {"separator after eight padding octets: message too long", 48, false,
         [](Bytes& em, unsigned) { em[10] = 0; }},
        {"message one octet shorter", 48, false,
         [](Bytes& em, unsigned want) {
             em[k - want - 1] = 0x55;
             em[k - want] = 0;
         }},
        {"message one octet longer", 48, false,
         [](Bytes& em, unsigned want) {
             em[k - want - 1] = 0x55;
             em[k - want - 2] = 0;
         }},
        {"empty message wanted, separator last", 0, true, [](Bytes&, unsigned) {}},
    };
    Bytes fallback(k);
    for (unsigned i = 0; i < k; ++i) fallback[i] = static_cast<uint8_t>(0xA0 ^ i);
    for (const UnpadCase& c : cases) {
        Bytes em = wellFormed(k, c.want);
        c.shape(em, c.want);
        Bytes out(c.want + 1, 0xEE);
        const unsigned good = lvRsaPkcs1UnpadOrFallback(em.data(), k, c.want, fallback.data(), out.data());
        EXPECT_EQ(good, c.taken ? ~0u : 0u) << c.what;
        const Bytes want = c.taken ? Bytes(em.end() - c.want, em.end()) : Bytes(fallback.begin(), fallback.begin() + c.want);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.want), want) << c.what;
        EXPECT_EQ(out[c.want], 0xEE) << c.what << ": written past the message";
    }
}

TEST(RsaUnpadOrFallback, LengthAnsweredChoosesTheMessage) {
    const Bytes msg(48, 0x5A), fallback(48, 0xC3);
    for (const unsigned have : {48u, 47u, 49u, 0u, 0x80000030u}) {
        Bytes out(48);
        const unsigned good = lvRsaLengthOrFallback(msg.data(), have, 48, fallback.data(), out.data());
        EXPECT_EQ(good, have == 48 ? ~0u : 0u) << have;
        EXPECT_EQ(out, have == 48 ? msg : fallback) << have;
    }
}

}  // namespace
