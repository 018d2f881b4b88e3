// Diffie-Hellman over GF(p): agreement in one domain, the key derivation, the
// checks of the peer's value, and the TLS DHE client against libcrypto.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvSha1.h"
#include "dl_testutil.h"
#include "lvdhgfp.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

// RFC 3526 group 14 (2048-bit MODP, g = 2).
const char* kModp2048 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// Zero has no significant octets, so the buffer falls back to one octet and the result is never
// empty. Other values get exactly octets() bytes, the shortest form, which lets the tests compare
// it directly with a Z that drops its leading zeros.
Bytes num(const LvN& v) {
    Bytes b(v.octets() ? v.octets() : 1);
    v.asOctetString(b.data(), (unsigned)b.size(), false);
    return b;
}

// A small valid DH domain generated once.
const LvDhGFpKeyDomain& domain() {
    // Keys in every test hold the address of this object through setDomain or generateKeyPair, so
    // it has static lifetime. Construction and generation are separate steps, and the flag keeps
    // the costly generation to the first call.
    static LvDhGFpKeyDomain d;
    static bool made = false;
    if (!made) {
        const Bytes seed = unhex("8d5155894229d5e689ee01e6018a237e2cae64cd");
        // The seed is 20 octets long, which matches the 160 bits asked for q; p gets 1024 bits.
        d.generateParams(seed.data(), 20, 160, 1024, nullptr, nullptr);
        made = true;
    }
    return d;
}

// The order matters: the length of Z depends on its value, so getSecretOctets is asked only after
// generateSecret. Exceptions pass through to the caller.
Bytes secretOf(LvDhGFpSecret& s) {
    s.generateSecret();
    Bytes z(s.getSecretOctets());
    s.getSecret(z.data(), (unsigned)z.size());
    return z;
}

TEST(LvDhGFpSecretAgreement, BothSidesAgreeAndPeerValuesAreChecked) {
    ASSERT_EQ(LV_VALID, domain().isValid());
    dltest::ScriptedRbg rbg;
    LvDhGFpPublicKey pa, pb;
    LvDhGFpPrivateKey xa, xb;
    generateKeyPair(pa, xa, &domain(), &rbg);
    generateKeyPair(pb, xb, &domain(), &rbg);
    LvDhGFpSecret a, b;
    a.setPrivateKey(&xa);
    // With only the private key set there is no peer value to raise, so the call must throw
    // instead of producing a secret.
    EXPECT_THROW(a.generateSecret(), LvNotInitException);
    a.setPublicKey(&pb);
    b.setPrivateKey(&xb);
    b.setPublicKey(&pa);
    const Bytes za = secretOf(a), zb = secretOf(b);
    EXPECT_EQ(za, zb);
    // Recomputes Z as pb^xa mod p with plain modular arithmetic. Comparing a with b alone would
    // miss an error that both sides make in the same way.
    LvZn ref(pb.getY(), &domain().getP());
    ref ^= xa.getX();
    EXPECT_EQ(num(ref.asLvN()), za);  // no leading zero octets
    EXPECT_EQ(1024u, a.getKeyBits(LV_ASYM_KEY_TYPE_ANY));
    // 1, p - 1 and an element outside the subgroup of order q are refused.
    LvDhGFpPublicKey bad;
    bad.setDomain(&domain());
    // 1 has order 1 and p - 1 has order 2, since (p - 1)^2 = 1 mod p. The private key in a stays
    // the valid one used above, so the exception can only come from the peer's value.
    for (const LvN& y : {LvN(1u, 1), LvN(domain().getP()) - 1u, LvN(3u, 1)}) {
        bad.setY(y);
        a.setPublicKey(&bad);
        EXPECT_THROW(a.generateSecret(), LvInvalidKeyException);
    }
}

// Z is written without its leading zero octets (over successive private values
// until one Z starts with a zero octet), and a private value at or above q,
// which the order of y allows, gives the secret of its residue.
TEST(LvDhGFpSecretAgreement, LeadingZerosAndPrivateValuesAboveQ) {
    dltest::ScriptedRbg rbg;
    LvDhGFpPublicKey peer, ownY;
    LvDhGFpPrivateKey peerX, own;
    generateKeyPair(peer, peerX, &domain(), &rbg);
    generateKeyPair(ownY, own, &domain(), &rbg);
    const LvN q(domain().getQ());
    LvN x = own.getX();
    Bytes z;
    bool leadingZero = false;
    for (int i = 0; i < 4000 && !leadingZero; ++i) {
        // The step comes before the use, so when the loop ends x is still the private value that
        // produced the last z. The checks after the loop rely on that pair.
        x += 1u;
        own.setX(x);
        LvDhGFpSecret s;
        s.setPrivateKey(&own);
        s.setPublicKey(&peer);
        z = secretOf(s);
        LvZn ref(peer.getY(), &domain().getP());
        ref ^= x;
        ASSERT_EQ(num(ref.asLvN()), z) << i;
        // p fills 128 octets, so a Z of 127 or fewer would have started with a zero octet. That
        // happens at least about once in 256 steps, which makes 4000 tries ample.
        leadingZero = ref.asLvN().octets() < domain().getP().octets();
    }
    ASSERT_TRUE(leadingZero);
    // The peer's y has order q, so y^(x + kq) = y^x mod p for any k. The first value uses k = 1;
    // the second uses k = 2^200, giving a private value far longer than q. Both must reproduce the
    // short z found above.
    for (const LvN& above : {x + q, x + (q << 200)}) {
        LvDhGFpPrivateKey big;
        big.setDomain(&domain());
        big.setX(above);
        LvDhGFpSecret s;
        s.setPrivateKey(&big);
        s.setPublicKey(&peer);
        EXPECT_EQ(z, secretOf(s));
    }
}

TEST(LvDhGFpSecretDerivation, CounterBlocksAndArgumentOrder) {
    dltest::ScriptedRbg rbg;
    LvDhGFpPublicKey pa, pb;
    LvDhGFpPrivateKey xa, xb;
    generateKeyPair(pa, xa, &domain(), &rbg);
    generateKeyPair(pb, xb, &domain(), &rbg);
    LvDhGFpSecret s;
    s.setPrivateKey(&xa);
    s.setPublicKey(&pb);
    const Bytes z = secretOf(s);
    const Bytes a1{1, 2}, a4{4}, a5{5};
    // Independent model of one output block: SHA-1 over Z, a1, a four-octet big-endian counter
    // and, if asked, a5 followed by a4. Only the low counter octet is filled, so it holds for
    // counters up to 255.
    auto sha1 = [&](uint32_t counter, bool withExtras) {
        LvSha1 h;
        h.init();
        h.step(z.data(), (unsigned)z.size());
        h.step(a1.data(), 2);
        const unsigned char c[4] = {0, 0, 0, (unsigned char)counter};
        h.step(c, 4);
        if (withExtras) {
            h.step(a5.data(), 1);
            h.step(a4.data(), 1);
        }
        h.finish();
        return Bytes(h.getHashPtr(), h.getHashPtr() + 20);
    };
    Bytes k20(20), k21(21), k40(40);
    s.deriveKey(k20.data(), 20, a1.data(), 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sha1(1, false), k20);
    // 21 octets need one whole 20-octet block plus one octet more, so k21[20] must be the first
    // octet of the block with counter 2.
    s.deriveKey(k21.data(), 21, a1.data(), 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sha1(2, false)[0], k21[20]);
    // a4 is passed before a5, yet the model hashes a5 first: the last two inputs enter the hash in
    // the reverse of their argument order. Exchanging them below must therefore change the key.
    s.deriveKey(k40.data(), 40, a1.data(), 2, nullptr, 0, nullptr, 0, a4.data(), 1, a5.data(), 1);
    EXPECT_EQ(sha1(1, true), Bytes(k40.begin(), k40.begin() + 20));
    Bytes swapped(40);
    s.deriveKey(swapped.data(), 40, a1.data(), 2, nullptr, 0, nullptr, 0, a5.data(), 1, a4.data(), 1);
    EXPECT_NE(k40, swapped);
}

// libcrypto as the TLS server over RFC 3526 group 14.
TEST(LvDhGFpSecretTlsClient, PremasterMatchesLibcryptoServer) {
    const Bytes p = unhex(kModp2048), g{2};
    BIGNUM* bp = BN_bin2bn(p.data(), (int)p.size(), nullptr);
    BIGNUM* bg = BN_new();
    BN_set_word(bg, 2);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // The builder keeps a reference to the BIGNUM, not a copy, so bp and bg must stay alive until
    // OSSL_PARAM_BLD_to_param has run. They are used again for the second builder.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, bp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, bg);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* dom = nullptr;
    EVP_PKEY_fromdata_init(pctx);
    EVP_PKEY_fromdata(pctx, &dom, EVP_PKEY_KEY_PARAMETERS, params);
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new(dom, nullptr);
    EVP_PKEY* server = nullptr;
    EVP_PKEY_keygen_init(kctx);
    ASSERT_EQ(1, EVP_PKEY_keygen(kctx, &server));
    BIGNUM* ys = nullptr;
    // ys starts as null, so libcrypto allocates the number and the test has to free it.
    EVP_PKEY_get_bn_param(server, OSSL_PKEY_PARAM_PUB_KEY, &ys);
    Bytes ysb(BN_num_bytes(ys));
    BN_bn2bin(ys, ysb.data());

    dltest::ScriptedRbg rbg;
    LvDhGFpSecret_CTLSV1 client;
    LvDhGFpPublicKey_CTLSV1 yc;
    EXPECT_FALSE(yc.isReady());
    EXPECT_TRUE(yc.isValid());
    client.setP(p.data(), (unsigned)p.size());
    client.setG(g.data(), 1);
    client.setServerPublicKey(ysb.data(), (unsigned)ysb.size());
    // P, G and the server's value are not enough: the client's own private value exists only after
    // generateKeyPair.
    EXPECT_THROW(client.generateSecret(), LvNotInitException);
    client.generateKeyPair(yc, &rbg);
    EXPECT_LE(client.getKeyBits(LV_ASYM_KEY_TYPE_PRIVATE), 256u);
    Bytes ycb(256);
    // The return value is the number of octets written, so the buffer shrinks to the real length
    // of Yc. A buffer that is too small yields 0, as the next check shows.
    ycb.resize(client.getClientPublicKey(ycb.data(), 256));
    Bytes tiny(1);
    EXPECT_EQ(0u, client.getClientPublicKey(tiny.data(), 1));
    client.generateSecret();
    Bytes ours(client.getSecretOctets());
    client.getSecret(ours.data(), (unsigned)ours.size());
    EXPECT_EQ(0u, client.getSecret(tiny.data(), 0));

    // The server derives from Yc.
    BIGNUM* ycbn = BN_bin2bn(ycb.data(), (int)ycb.size(), nullptr);
    OSSL_PARAM_BLD* b2 = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(b2, OSSL_PKEY_PARAM_FFC_P, bp);
    OSSL_PARAM_BLD_push_BN(b2, OSSL_PKEY_PARAM_FFC_G, bg);
    OSSL_PARAM_BLD_push_BN(b2, OSSL_PKEY_PARAM_PUB_KEY, ycbn);
    OSSL_PARAM* p2 = OSSL_PARAM_BLD_to_param(b2);
    EVP_PKEY* peer = nullptr;
    EVP_PKEY_CTX* fctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY_fromdata_init(fctx);
    EVP_PKEY_fromdata(fctx, &peer, EVP_PKEY_PUBLIC_KEY, p2);
    EVP_PKEY_CTX* dctx = EVP_PKEY_CTX_new(server, nullptr);
    EVP_PKEY_derive_init(dctx);
    // Without padding libcrypto strips leading zero octets from the secret, as the client does.
    // With padding, the comparison would fail whenever the secret happened to start with a zero
    // octet.
    EVP_PKEY_CTX_set_dh_pad(dctx, 0);
    ASSERT_EQ(1, EVP_PKEY_derive_set_peer(dctx, peer));
    size_t zl = 0;
    // The first call only reports the largest possible size; the second writes the secret and sets
    // zl to its true length, hence the resize.
    EVP_PKEY_derive(dctx, nullptr, &zl);
    Bytes theirs(zl);
    EVP_PKEY_derive(dctx, theirs.data(), &zl);
    theirs.resize(zl);
    EXPECT_EQ(dltest::hex(theirs), dltest::hex(ours));

    // Server values outside [2, p - 2] are refused.
    LvN pm1 = LvN(p.data(), (unsigned)p.size(), 0) - 1u;
    // The client keeps its key pair and only the server's value changes. The three values sit at
    // the edges: 1 is just below the range, p - 1 just above it, and p is the modulus itself.
    for (const Bytes& bad : {Bytes{1}, num(pm1), p}) {
        client.setServerPublicKey(bad.data(), (unsigned)bad.size());
        EXPECT_THROW(client.generateSecret(), LvInvalidKeyException);
    }
    EVP_PKEY_CTX_free(dctx), EVP_PKEY_CTX_free(fctx), EVP_PKEY_CTX_free(kctx), EVP_PKEY_CTX_free(pctx);
    EVP_PKEY_free(peer), EVP_PKEY_free(server), EVP_PKEY_free(dom);
    OSSL_PARAM_free(params), OSSL_PARAM_free(p2);
    OSSL_PARAM_BLD_free(bld), OSSL_PARAM_BLD_free(b2);
    BN_free(bp), BN_free(bg), BN_free(ys), BN_free(ycbn);
}

TEST(LvDhGFpSecretTlsClient, ExponentSizeFollowsTheModulus) {
    dltest::ScriptedRbg rbg;
    LvDhGFpPublicKey_CTLSV1 yc;
    LvDhGFpSecret_CTLSV1 c;
    EXPECT_THROW(c.generateKeyPair(yc, &rbg), LvNotInitException);
    // All ones gives 2^1024 - 1, which is not prime. Only the size of the modulus matters here,
    // and setP accepts it.
    Bytes p1024(128, 0xFF), g{2};
    c.setP(p1024.data(), 128);
    c.setG(g.data(), 1);
    for (int i = 0; i < 5; ++i) {
        c.generateKeyPair(yc, &rbg);
        EXPECT_LE(c.getKeyBits(LV_ASYM_KEY_TYPE_PRIVATE), 160u);
    }
    Bytes huge(2049, 0);
    huge[0] = 0x01;
    huge.back() = 0x01;  // 16385 bits is beyond every modulus: refused
    EXPECT_THROW(c.setP(huge.data(), (unsigned)huge.size()), LvException);
    // 2048 octets with the top bit set make exactly 16384 bits, the largest size setP takes. The
    // refusal then moves to generateKeyPair and has a different exception type.
    Bytes p16k(2048, 0);
    p16k[0] = 0x80;
    p16k.back() = 0x01;
    c.setP(p16k.data(), (unsigned)p16k.size());
    EXPECT_THROW(c.generateKeyPair(yc, &rbg), LvLibNotImplementedException);
}

}  // namespace
