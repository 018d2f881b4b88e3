/*
 * Builds protected TLS records with libcrypto, so that a test can compare them byte for byte with
 * what a cipher suite object seals, or hand them to one to open. `makeKeyed` creates a suite and
 * fills its key set and an `Oracle` with the same fixed bytes; `Oracle::seal` then picks the TLS
 * 1.3, TLS 1.2 GCM or CBC construction by version and cipher type. The sequence number comes from
 * the caller at each call. Under TLS 1.0 the oracle also carries the chained IV from record to
 * record, so there its calls must follow record order.
 */
#pragma once
// libcrypto's composition of protected records (HMAC then CBC with the
// record layer's padding; GCM with the TLS 1.2 and TLS 1.3 nonces and
// additional data), and suite pairs keyed from a fixed key block.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"

namespace tlstest {

using Bytes = std::vector<unsigned char>;
using namespace TLSAPI;

inline void seedFixed(MRVctx& ctx)
{
    static const unsigned char seed[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    ctx.rbg.seedFixed(seed, sizeof seed);
}

// A fixed key block: byte i of the material for `label` is label * 31 + i.
inline Bytes keyBytes(std::size_t n, unsigned label)
{
    // Label 2 gives 63, 70, 77 and so on, modulo 256. `makeKeyed` uses label 1 for the MAC key, 2
    // for the cipher key and 3 for the IV, so mixing them up changes the result.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(label * 31 + i * 7 + 1);
    return b;
}

inline const EVP_MD* evpHash(LvHashAlgo h)
{
    switch (h) {
    case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
    case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
    case LV_HASH_DHF_ALGO_SHA384: return EVP_sha384();
    // An unlisted hash ends the test here instead of passing a null digest on to HMAC.
    default: throw std::runtime_error("hash");
    }
}

inline const EVP_CIPHER* evpCipher(unsigned keyLength, bool gcm)
{
    if (gcm)
        return keyLength == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
    // The key length alone tells 3DES (24 bytes) from AES. Lengths other than 16 and 24 select
    // AES-256, so callers must pass 32 for it.
    if (keyLength == 24)
        return EVP_des_ede3_cbc();
    return keyLength == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
}

inline void putBE(Bytes& b, uint64_t v, int n)
{
    // Higher bytes are dropped: 300 in two bytes is 1, 44, and 65536 in two bytes is 0, 0.
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The keys of one direction and what libcrypto needs to protect records.
struct DirectionKeys {
    Bytes mac, key, iv;  // iv: TLS 1.0 chain, TLS 1.2 GCM salt, TLS 1.3 traffic iv
};

struct Oracle {
    uint16_t version;
    LvHashAlgo hash;
    std::size_t macLength;
    unsigned keyLength;
    unsigned block;
    bool gcm;
    DirectionKeys keys;

    Bytes hmac(uint64_t seq, uint8_t type, uint16_t recVersion, const Bytes& data) const
    {
        // The MAC covers 13 bytes ahead of the data: sequence number, type, version and the length
        // of the plaintext, without MAC or padding.
        Bytes in;
        putBE(in, seq, 8);
        in.push_back(type);
        putBE(in, recVersion, 2);
        putBE(in, data.size(), 2);
        in.insert(in.end(), data.begin(), data.end());
        unsigned char out[64];
        unsigned n = 0;
        HMAC(evpHash(hash), keys.mac.data(), static_cast<int>(keys.mac.size()), in.data(), in.size(), out, &n);
        return Bytes(out, out + n);
    }

    static Bytes cipher(const EVP_CIPHER* c, const Bytes& key, const Bytes& iv, const Bytes& in, bool enc)
    {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                             EVP_CIPHER_CTX_free);
        EVP_CipherInit_ex(ctx.get(), c, nullptr, key.data(), iv.data(), enc ? 1 : 0);
        // `seal` has already added the record layer's padding. With EVP's own padding left on,
        // encryption would append one more block, so the input must be whole blocks.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        Bytes out(in.size() + 32);
        int n = 0, m = 0;
        EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m);
        out.resize(n + m);
        return out;
    }

    static Bytes gcmSeal(const EVP_CIPHER* c, const Bytes& key, const Bytes& nonce, const Bytes& aad,
                         const Bytes& in)
    {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                             EVP_CIPHER_CTX_free);
        EVP_EncryptInit_ex(ctx.get(), c, nullptr, nullptr, nullptr);
        // The nonce length has to be set after the cipher is chosen and before the nonce is
        // loaded, hence the two init calls.
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
        int n = 0;
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size()));
        Bytes out(in.size() + 16);
        if (!in.empty())
            EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
        int m = 0;
        EVP_EncryptFinal_ex(ctx.get(), out.data() + in.size(), &m);
        // The tag exists only after the final call, which writes no bytes of its own in GCM; it
        // goes right behind the ciphertext.
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + in.size());
        return out;
    }

    // The protected fragment of one record. CBC under TLS 1.1/1.2 takes its
    // explicit IV from `explicitIV`; `padLength` overrides the minimal padding.
    // TLS 1.0 advances the chained IV in `keys.iv`.
    Bytes seal(uint64_t seq, uint8_t type, const Bytes& plain, const Bytes& explicitIV = {}, int padLength = -1)
    {
        // TLS 1.3 ignores `type`: the caller puts the inner type at the end of `plain`. The
        // sequence number is XORed into the last eight of the twelve IV bytes, so number 1 flips
        // the lowest bit of byte 11.
        if (version == 0x0304) {
            Bytes nonce = keys.iv;
            for (int i = 0; i < 8; ++i)
                nonce[4 + i] ^= static_cast<unsigned char>(seq >> (56 - 8 * i));
            Bytes aad = {23, 3, 3};
            putBE(aad, plain.size() + 16, 2);
            return gcmSeal(evpCipher(keyLength, true), keys.key, nonce, aad, plain);
        }
        // Salt (4 bytes) and sequence number (8) form the nonce; the latter also travels in front,
        // so the fragment is 24 bytes longer than `plain`. The additional data holds the plaintext
        // length, unlike TLS 1.3.
        if (gcm) {
            Bytes nonce = keys.iv;
            putBE(nonce, seq, 8);
            Bytes aad;
            putBE(aad, seq, 8);
            aad.push_back(type);
            putBE(aad, version, 2);
            putBE(aad, plain.size(), 2);
            Bytes out;
            putBE(out, seq, 8);
            Bytes ct = gcmSeal(evpCipher(keyLength, true), keys.key, nonce, aad, plain);
            out.insert(out.end(), ct.begin(), ct.end());
            return out;
        }
        Bytes mac = hmac(seq, type, version, plain);
        const std::size_t macField = version == 0x0301 ? 20 : macLength;
        mac.resize(macField);
        Bytes content = plain;
        content.insert(content.end(), mac.begin(), mac.end());
        // For 100 bytes, a 20-byte MAC and 16-byte blocks, 121 % 16 is 9, so p is 7 and 128 bytes
        // are encrypted. An exact fit gives 16, which becomes 0.
        std::size_t p = block - ((plain.size() + macField + 1) % block);
        if (p == block)
            p = 0;
        // An override must keep whole blocks and fit in a byte: 23 or 39 would do in place of 7.
        if (padLength >= 0)
            p = static_cast<std::size_t>(padLength);
        content.insert(content.end(), p + 1, static_cast<unsigned char>(p));
        const EVP_CIPHER* c = evpCipher(keyLength, false);
        if (version == 0x0301) {
            Bytes ct = cipher(c, keys.key, keys.iv, content, true);
            // The last ciphertext block is the IV of the next TLS 1.0 record.
            keys.iv.assign(ct.end() - block, ct.end());
            return ct;
        }
        Bytes out = explicitIV;
        Bytes ct = cipher(c, keys.key, explicitIV, content, true);
        out.insert(out.end(), ct.begin(), ct.end());
        return out;
    }
};

// A suite object for one direction keyed from the fixed key block, with the
// matching oracle.
struct Keyed {
    std::unique_ptr<TLSCipherSuiteBase> suite;
    Oracle oracle;
};

inline Keyed makeKeyed(MRVctx* ctx, TLSCipherSuite number, uint16_t version, TLSConnectionEnd end, bool reader)
{
    Keyed k;
    k.suite.reset(TLSCipherSuiteBase::GetInstance(ctx, number, end, VarLenInt<2>(version)));
    if (!k.suite)
        throw std::runtime_error("no suite");
    TLSCipherSuiteBase& s = *k.suite;
    const bool gcm = s.getSymmetricCipherType() == CIPHER_TYPE_AEAD;
    k.oracle = Oracle{version, s.getHash(), s.getMacLength(), s.getKeyLength(), s.getIVLength(), gcm, {}};
    DirectionKeys& d = k.oracle.keys;
    d.key = keyBytes(s.getKeyLength(), 2);
    if (!gcm)
        d.mac = keyBytes(s.getMacLength(), 1);
    // CBC under TLS 1.1 and 1.2 gets no IV here, because each record brings its own.
    if (version == 0x0304)
        d.iv = keyBytes(12, 3);
    else if (gcm)
        d.iv = keyBytes(4, 3);
    else if (version == 0x0301)
        d.iv = keyBytes(s.getIVLength(), 3);
    s.keySet.secret.assign(d.mac.begin(), d.mac.end());
    s.keySet.key.assign(d.key.begin(), d.key.end());
    if (version == 0x0304 || version == 0x0301)
        s.keySet.iv.assign(d.iv.begin(), d.iv.end());
    else if (gcm)
        s.keySet.fixedIV.assign(d.iv.begin(), d.iv.end());
    (void)reader;
    return k;
}

inline Bytes bytesOf(const OutputBuffer& o) { return Bytes(o.data.begin(), o.data.end()); }

inline Bytes pattern(std::size_t n, unsigned seed = 5)
{
    // The bytes start 42, 108, 173 for seed 5 and repeat after 512.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 131 + seed * 17) >> 1);
    return b;
}

// The versions a suite allows, as GetInstance decides.
inline std::vector<uint16_t> versionsOf(TLSCipherSuite number)
{
    std::vector<uint16_t> v;
    for (uint16_t ver : {0x0301, 0x0302, 0x0303, 0x0304}) {
        std::unique_ptr<TLSCipherSuiteBase> s(
            TLSCipherSuiteBase::GetInstance(nullptr, number, TLS_END_CLIENT, VarLenInt<2>(ver)));
        if (s)
            v.push_back(ver);
    }
    return v;
}

}  // namespace tlstest
