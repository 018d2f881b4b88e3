// ECDSA cross-checked with libcrypto in both directions on random keys, and
// the scheme's edge cases.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include <algorithm>

using dltest::Bytes;

namespace {

// DER SEQUENCE around our r ‖ s, and back.
Bytes toDer(const Bytes& rs) {
    // DER writes a content length of 128 or more as 0x81 followed by the length. On P-521 r and s
    // take up to 66 octets each, so the content reaches 2·(2 + 66) = 136 octets and the header is
    // 30 81 88. Contents above 255 octets would need yet another form, which the curves used here
    // do not reach.
    Bytes out{0x30};
    if (rs.size() >= 128) out.push_back(0x81);
    out.push_back((uint8_t)rs.size());
    out.insert(out.end(), rs.begin(), rs.end());
    return out;
}

// Drops the SEQUENCE header, 3 octets in the long form and 2 otherwise, and leaves the two INTEGER
// elements. der must hold at least the header.
Bytes fromDer(const Bytes& der) {
    const size_t hdr = der[1] == 0x81 ? 3 : 2;
    return Bytes(der.begin() + hdr, der.end());
}

bool opensslVerify(EVP_PKEY* k, const Bytes& dig, const Bytes& der) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k, nullptr);
    EVP_PKEY_verify_init(ctx);
    const int rc = EVP_PKEY_verify(ctx, der.data(), der.size(), dig.data(), dig.size());
    EVP_PKEY_CTX_free(ctx);
    // EVP_PKEY_verify() returns 1 for a good signature, 0 for a bad one and a negative value on
    // errors; comparing with 1 turns the last two into false.
    return rc == 1;
}

Bytes opensslSign(EVP_PKEY* k, const Bytes& dig) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k, nullptr);
    EVP_PKEY_sign_init(ctx);
    size_t len = 0;
    // With a null buffer the call only reports the largest possible length. The second call sets
    // len to the octets really written, which varies with the leading bits of r and s, hence the
    // resize.
    EVP_PKEY_sign(ctx, nullptr, &len, dig.data(), dig.size());
    Bytes sig(len);
    EVP_PKEY_sign(ctx, sig.data(), &len, dig.data(), dig.size());
    sig.resize(len);
    EVP_PKEY_CTX_free(ctx);
    return sig;
}

TEST(LvGeneralDsaSigOpenssl, BothDirectionsOnRandomKeys) {
    const char* names[] = {"P-192", "P-224", "P-256", "P-384", "P-521", "secp256k1", "brainpoolP256r1",
                           "brainpoolP384r1", "K-163", "B-233", "K-283"};
    // SHA-1 is shorter than all the orders in the list and SHA-512 longer than all but that of
    // P-521, so both whole and truncated digests are exercised.
    const LvHashAlgo hashes[] = {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512};
    dltest::ScriptedRbg rbg;
    unsigned i = 0;
    for (const char* name : names) {
        // findCurve() returns null for a name outside its table, and c is used unchecked, so each
        // name above must have a row there.
        const ectest::NamedCurve* c = ectest::findCurve(name);
        for (LvHashAlgo h : hashes) {
            SCOPED_TRACE(std::string(name) + " hash " + std::to_string(h));
            // The counter gives each of the 11·3 = 33 rounds its own message.
            const Bytes msg{(uint8_t)i++, 1, 2, 3};
            const Bytes dig = ectest::digest(h, msg);
            LvGeneralDsaPublicKey pub;
            LvGeneralDsaPrivateKey priv;
            generateKeyPair(pub, priv, c->domain, &rbg);
            Bytes q(pub.getKeyOctets()), d(priv.getKeyOctets());
            q.resize(pub.getH(q.data(), (unsigned)q.size()));
            d.resize(priv.getLogH(d.data(), (unsigned)d.size()));
            EVP_PKEY* theirs = ectest::toEvp(c->openssl, q, d);
            // Ours signs, libcrypto verifies.
            LvGeneralDsaSig s;
            s.setPrivateKey(&priv);
            s.setRbg(&rbg);
            Bytes sig(s.getMaxSignatureOctets());
            sig.resize(s.sign(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size()));
            EXPECT_TRUE(opensslVerify(theirs, dig, toDer(sig)));
            // libcrypto signs, ours verifies; a changed digest does not.
            const Bytes theirSig = fromDer(opensslSign(theirs, dig));
            LvGeneralDsaSig v;
            v.setPublicKey(&pub);
            EXPECT_TRUE(v.verify(dig.data(), (unsigned)dig.size(), theirSig.data(), (unsigned)theirSig.size()));
            Bytes bad = dig;
            // The topmost bit is flipped because truncation keeps the leftmost bits: a change at
            // the far end could be cut off and the signature would still verify.
            bad[0] ^= 0x80;
            EXPECT_FALSE(v.verify(bad.data(), (unsigned)bad.size(), theirSig.data(), (unsigned)theirSig.size()));
            EVP_PKEY_free(theirs);
        }
    }
}

TEST(LvGeneralDsaSigEdges, SizesBuffersAndOutOfRangeValues) {
    dltest::ScriptedRbg rbg;
    const LvGeneralDsaKeyDomain* d = &LV_ECC_KEY_DOMAIN_FIPS186_P256;
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, d, &rbg);
    // 65 octets of uncompressed point, 8·65 = 520 bits.
    EXPECT_EQ(520u, pub.getKeyBits());
    LvGeneralDsaSig s;
    s.setRbg(&rbg);
    // The maximum depends on the order, which the scheme knows only through a key.
    EXPECT_THROW(s.getMaxSignatureOctets(), LvNotInitException);
    s.setPrivateKey(&priv);
    EXPECT_EQ(78u, s.getMaxSignatureOctets());
    // Only a private key is set, so the public size is 0 and the size for any key type is that of
    // the private value.
    EXPECT_EQ(0u, s.getKeyBits(LV_ASYM_KEY_TYPE_PUBLIC));
    EXPECT_EQ(256u, s.getKeyBits(LV_ASYM_KEY_TYPE_ANY));
    const Bytes dig(32, 0x5A);
    Bytes sig(78);
    unsigned top = 0;
    for (int k = 0; k < 20; ++k) {
        const unsigned n = s.sign(dig.data(), 32, sig.data(), 78);
        // The longest P-256 signature is two elements of tag, length and 33 octets: 2·(2 + 33) =
        // 70. The 78 above is only an upper bound for the buffer.
        EXPECT_LE(n, 70u);
        if (sig[1] == 33) ++top;  // r written with a leading 00
    }
    // The order lies close to 2^256, so about half of all r have their top bit set and need the 00
    // that keeps the INTEGER positive. Twenty signatures without one would be about a one in a
    // million event.
    EXPECT_GT(top, 0u);
    // A buffer one octet short raises and writes nothing; both signers draw the same k.
    dltest::ScriptedRbg a, b;
    const Bytes k = dltest::unhex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                  "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");
    // 64 octets, twice the length of the order, serve one nonce. Equal queues make both signers
    // produce the same signature, so len is exactly what sb needs and len − 1 is short by one.
    a.queue(k);
    b.queue(k);
    LvGeneralDsaSig sa, sb;
    sa.setPrivateKey(&priv);
    sa.setRbg(&a);
    sb.setPrivateKey(&priv);
    sb.setRbg(&b);
    const unsigned len = sa.sign(dig.data(), 32, sig.data(), 78);
    // The 0xEE filling makes any write before the exception visible.
    Bytes shortBuf(len - 1, 0xEE);
    EXPECT_THROW(sb.sign(dig.data(), 32, shortBuf.data(), len - 1), LvArgumentRangeException);
    EXPECT_EQ(Bytes(len - 1, 0xEE), shortBuf);
    // r or s equal to 0 or n verify false without an exception.
    LvGeneralDsaSig v;
    v.setPublicKey(&pub);
    Bytes n(32);
    // The split entry takes plain big-endian numbers, so n goes in as its 32 octets without a
    // leading 00. Valid values of r and s run from 1 to n − 1.
    d->getGenOrder(n.data(), 32);
    const Bytes zero{0}, one{1};
    EXPECT_FALSE(v.verify(dig.data(), 32, zero.data(), 1, one.data(), 1));
    EXPECT_FALSE(v.verify(dig.data(), 32, one.data(), 1, zero.data(), 1));
    EXPECT_FALSE(v.verify(dig.data(), 32, n.data(), 32, one.data(), 1));
    EXPECT_FALSE(v.verify(dig.data(), 32, one.data(), 1, n.data(), 32));
    // Signature elements that overrun the value, or trailing octets, are rejected.
    const unsigned good = s.sign(dig.data(), 32, sig.data(), 78);
    // Checked first, so that the two refusals below can only come from the changed length.
    EXPECT_TRUE(v.verify(dig.data(), 32, sig.data(), good));
    EXPECT_FALSE(v.verify(dig.data(), 32, sig.data(), good - 1));
    Bytes longer(sig.begin(), sig.begin() + good);
    longer.push_back(0);
    EXPECT_FALSE(v.verify(dig.data(), 32, longer.data(), (unsigned)longer.size()));
    // After setPublicKey the scheme cannot sign.
    s.setPublicKey(&pub);
    // The generator is still set; it is the private key that setPublicKey() has taken away.
    EXPECT_THROW(s.sign(dig.data(), 32, sig.data(), 78), LvNotInitException);
    LvGeneralDsaSig none;
    EXPECT_THROW(none.verify(dig.data(), 32, sig.data(), good), LvNotInitException);
}

// Digests longer than the order are cut to its leftmost bits; shorter ones are taken whole.
TEST(LvGeneralDsaSigEdges, DigestTruncation) {
    dltest::ScriptedRbg rbg;
    Bytes d64(64);
    // 7 is odd, so the 64 octets all differ, and a truncation that kept the wrong part would give
    // another e.
    for (size_t i = 0; i < 64; ++i) d64[i] = (uint8_t)(i * 7 + 1);
    struct Case {
        const LvGeneralDsaKeyDomain* d;
        // Whether octet 63 of the digest reaches e. The 521-bit order takes all 512 bits, the
        // 256-bit order only octets 0 to 31.
        bool lastOctetCounts;
    } cases[] = {{&LV_ECC_KEY_DOMAIN_FIPS186_P256, false}, {&LV_ECC_KEY_DOMAIN_FIPS186_P521, true}};
    for (const Case& c : cases) {
        LvGeneralDsaPublicKey pub;
        LvGeneralDsaPrivateKey priv;
        generateKeyPair(pub, priv, c.d, &rbg);
        LvGeneralDsaSig s, v;
        s.setPrivateKey(&priv);
        s.setRbg(&rbg);
        v.setPublicKey(&pub);
        Bytes sig(s.getMaxSignatureOctets());
        sig.resize(s.sign(d64.data(), 64, sig.data(), (unsigned)sig.size()));
        if (!c.lastOctetCounts) {  // P-256: e is the first 32 octets
            EXPECT_TRUE(v.verify(d64.data(), 32, sig.data(), (unsigned)sig.size()));
        }
        Bytes changed = d64;
        changed[63] ^= 1;
        // With the last octet cut off the changed digest verifies as before; where it counts,
        // verification must fail.
        EXPECT_EQ(!c.lastOctetCounts, v.verify(changed.data(), 64, sig.data(), (unsigned)sig.size()));
    }
    // A 20-octet digest on P-256 is the whole number e.
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    LvGeneralDsaSig s, v;
    s.setPrivateKey(&priv);
    s.setRbg(&rbg);
    v.setPublicKey(&pub);
    Bytes sig(78), d32(32, 0);
    // 12 zero octets followed by the 20 digest octets give the same number on 32 octets. Had the
    // signer aligned the short digest to the left, this verification would fail.
    std::copy(d64.begin(), d64.begin() + 20, d32.begin() + 12);
    sig.resize(s.sign(d64.data(), 20, sig.data(), 78));
    EXPECT_TRUE(v.verify(d32.data(), 32, sig.data(), (unsigned)sig.size()));
}

// A broken generator that only ever gives zeros.
class ZeroRbg : public dltest::ScriptedRbg {
public:
    // Overrides the filling itself, so queued draws have no effect here.
    void fillOctets(LvOctet* dst, unsigned int len) override { std::fill(dst, dst + len, 0); }
};

// A zero draw is usable neither as nonce nor as private value and has to be drawn again. With a
// source that never changes, an unbounded loop would hang the test; the exception shows that the
// retries end.
TEST(LvGeneralDsaSigEdges, BrokenGeneratorEndsInAnError) {
    dltest::ScriptedRbg rbg;
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    ZeroRbg zero;
    LvGeneralDsaSig s;
    s.setPrivateKey(&priv);
    s.setRbg(&zero);
    const Bytes dig(32, 1);
    Bytes sig(78);
    EXPECT_THROW(s.sign(dig.data(), 32, sig.data(), 78), LvInternalErrorException);
    EXPECT_THROW(generateKeyPair(pub, priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &zero), LvInternalErrorException);
}

TEST(LvGeneralDsaKeysEdges, DomainStatesAndKeyChecks) {
    dltest::ScriptedRbg rbg;
    const LvEpDsaKeyDomain& p256 = LV_ECC_KEY_DOMAIN_FIPS186_P256;
    // An unchecked domain is refused and the key keeps no domain.
    LvGeneralDsaKeyDomain unchecked;
    unchecked.setGroup(p256.getGroup());
    unchecked.setGen(p256.getGen());
    // isValid() is not called on this domain, so it stays unchecked although its group and
    // generator are those of P-256.
    unchecked.setGenOrder(LvModulus(LvN(3u, 1), 0));
    LvGeneralDsaPrivateKey k;
    EXPECT_THROW(k.setDomain(&unchecked), LvInvalidKeyException);
    EXPECT_EQ(nullptr, k.getDomain());
    // The cast selects the group element overload. Without a domain the element is refused.
    EXPECT_THROW(k.setH((const LvGroupElem*)nullptr), LvNotInitException);
    // n = 3: too small to generate keys.
    LvGeneralDsaPublicKey pub;
    // Private values lie in [2, n − 2], which for n = 3 is the empty range [2, 1]. The order's
    // size is what gets reported here, not the unchecked state that setDomain() refused above.
    EXPECT_THROW(generateKeyPair(pub, k, &unchecked, &rbg), LvArgumentRangeException);
    // A generated scalar is never 0, 1 or n - 1, and the public key is valid.
    generateKeyPair(pub, k, &p256, &rbg);
    EXPECT_TRUE(k.getLogH() > 1u);
    EXPECT_TRUE(k.getLogH() < LvN(p256.getGenOrder()) - 1u);
    EXPECT_TRUE(pub.isValid());
    EXPECT_FALSE(k.isReadyToPublic());
    // The neutral element is no valid public key.
    LvGeneralDsaPublicKey inf;
    inf.setDomain(&p256);
    // A domain alone is not enough: until an element is set the question raises instead of
    // answering false.
    EXPECT_THROW(inf.isValid(), LvNotInitException);
    const unsigned char zero = 0;
    // A single 00 octet is the standard encoding of the point at infinity, so setH() accepts it
    // and only the validity checks turn it down.
    inf.setH(&zero, 1);
    EXPECT_FALSE(inf.isValid());
    EXPECT_FALSE(inf.isPartiallyValid());
    // Copies carry their own element.
    LvGeneralDsaPublicKey copy(pub);
    Bytes a(65), b(65);
    pub.getH(a.data(), 65);
    copy.getH(b.data(), 65);
    EXPECT_EQ(a, b);
}

}  // namespace
