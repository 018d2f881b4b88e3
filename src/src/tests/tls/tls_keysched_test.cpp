// Security parameters and the key schedule: the TLS 1.0-1.2 PRFs and the TLS
// 1.3 HKDF steps against `openssl kdf` on random inputs and against the
// published TLS 1.3 example trace, the running transcript, the key-block
// layouts, and whole handshakes with `openssl s_server` in which every
// secret we derive must equal the line of the server's key log and the
// server's Finished must equal ours.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/newsessionticketmsg.h"
#include "src/src/tls/serverecdhparams.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tls/tls13keyshare.h"
#include "src/src/tests/tls/tls_gnutls_peer.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/serverdhparams.h"
#include "src/src/tls/tlsdhe.h"
#include "src/src/tls/tlsecdhe.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/tlssecurityparameters.h"

using namespace TLSAPI;
using namespace tlspeer;

namespace {

// These aliases live inside the unnamed namespace, so within it SHA1 or SHA256 means the library's
// enum value and hides the libcrypto function of the same name.
constexpr LvHashAlgo SHA1 = LV_HASH_DHF_ALGO_SHA1;
constexpr LvHashAlgo SHA256 = LV_HASH_DHF_ALGO_SHA256;
constexpr LvHashAlgo SHA384 = LV_HASH_DHF_ALGO_SHA384;
constexpr LvHashAlgo SHA512 = LV_HASH_DHF_ALGO_SHA512;
constexpr LvHashAlgo MD5 = LV_HASH_DHF_ALGO_MD5;

// The generator is taken by reference, so successive calls yield fresh bytes, while a fixed seed
// makes the whole sequence repeat on each run. One extra draw in a test shifts the inputs of the
// cases that come after it.
Bytes randomBytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<unsigned char>(rng());
    return b;
}

Bytes cat(const Bytes& a, const Bytes& b)
{
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// The bytes come without a terminating zero, as labels and messages enter the hashes in that form.
Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `openssl kdf` output ("AB:CD:...") as bytes.
Bytes opensslKdf(const std::string& args)
{
    // Starting at -1 means that a status left unset cannot pass for success. The check below does
    // not stop the test: it shows the arguments, and the caller's comparison then runs on whatever
    // was printed.
    int status = -1;
    const std::string out = suitetest::runCommand("openssl kdf " + args + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << args;
    std::string hex;
    // Only hex digits are kept, which drops the colons and the line end: "AB:CD" plus a newline
    // becomes "ABCD", that is two bytes. Letter case does not matter, because callers turn both
    // sides back into text with toHex.
    for (char c : out)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(c);
    return fromHex(hex);
}

// Gives the libcrypto digest for one of the library's hash values. Other values throw, so the
// MD5-SHA1 row of the PRF test, whose hash is LvHashAlgo(0), must not come here; it takes the PRF
// branch, which needs no hash.
const EVP_MD* evpOf(LvHashAlgo h)
{
    switch (h) {
    case SHA1: return EVP_sha1();
    case SHA256: return EVP_sha256();
    case SHA384: return EVP_sha384();
    case SHA512: return EVP_sha512();
    case MD5: return EVP_md5();
    default: throw std::runtime_error("hash");
    }
}

// Expected digests come from libcrypto, so they do not depend on the code under test. Empty data
// is a normal input here: the "derived" and "res binder" steps of TLS 1.3 use the hash of nothing
// as their context.
Bytes digestOf(LvHashAlgo h, const Bytes& data)
{
    Bytes out(EVP_MD_size(evpOf(h)));
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, evpOf(h), nullptr);
    return out;
}

Bytes hmacOf(LvHashAlgo h, const Bytes& key, const Bytes& data)
{
    Bytes out(EVP_MD_size(evpOf(h)));
    unsigned n = 0;
    HMAC(evpOf(h), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &n);
    return out;
}

// HKDF-Expand-Label by libcrypto.
Bytes expandLabel(LvHashAlgo h, const Bytes& secret, const std::string& label, const Bytes& context, std::size_t n)
{
    // The info string is a two-byte output length, a one-byte label length, the label with its
    // prefix, a one-byte context length and the context. For label "key", no context and 16 bytes
    // it is 00 10, 09, "tls13 key", 00, where 9 is 6 for the prefix plus 3.
    const std::string full = "tls13 " + label;
    Bytes info{static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),
               static_cast<unsigned char>(full.size())};
    info.insert(info.end(), full.begin(), full.end());
    // The context length is written even when the context is empty, so the info then ends in a
    // zero byte. Leaving it out would change the whole output.
    info.push_back(static_cast<unsigned char>(context.size()));
    info.insert(info.end(), context.begin(), context.end());
    // The deleter frees the context on the throwing path below as well as on the normal return.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                      EVP_PKEY_CTX_free);
    Bytes out(n);
    std::size_t len = n;
    // The order matters: init comes before the setters and the derivation comes last, and the
    // chain stops at the first call that does not return 1. Expand-only mode is needed because the
    // secret is already a pseudorandom key; the default mode would run an extract step on it
    // first.
    if (EVP_PKEY_derive_init(pctx.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_mode(pctx.get(), EVP_PKEY_HKDEF_MODE_EXPAND_ONLY) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(pctx.get(), evpOf(h)) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(pctx.get(), secret.data(), static_cast<int>(secret.size())) != 1 ||
        EVP_PKEY_CTX_add1_hkdf_info(pctx.get(), info.data(), static_cast<int>(info.size())) != 1 ||
        EVP_PKEY_derive(pctx.get(), out.data(), &len) != 1)
        throw std::runtime_error("hkdf");
    return out;
}

// The library's counterpart of expandLabel, with the same arguments so that results can be
// compared directly. The label goes in without "tls13 ", which the library puts in front itself.
Bytes ourLabel(LvHashAlgo h, const Bytes& secret, const std::string& label, const Bytes& context, std::size_t n)
{
    Bytes out(n);
    TLSSecurityParameters::HKDF_expand_label(h, secret.data(), secret.size(), label, context.data(), context.size(),
                                             out.data(), n);
    return out;
}

// Copies the first n bytes of the session's master secret field. That field holds whichever secret
// the last step stored: the 48-byte master secret up to TLS 1.2, and in TLS 1.3 in turn the binder
// key, the early secret, the master secret or the resumption master secret. What this returns
// therefore depends on the call made just before.
Bytes secretOf(const SessionParameters& s, std::size_t n) { return Bytes(s.masterSecret, s.masterSecret + n); }
Bytes secretBytes(const SecretBytes& b) { return Bytes(b.begin(), b.end()); }

// ---- PRFs

TEST(TlsPrf, MatchesOpensslOnRandomInputs)
{
    std::mt19937 rng(20261219);
    struct Kind {
        const char* digest;  // openssl's name
        bool tls10;
        LvHashAlgo hash;
    } kinds[] = {{"MD5-SHA1", true, LvHashAlgo(0)}, {"SHA256", false, SHA256}, {"SHA384", false, SHA384}};
    // The lengths reach the edges of the secret handling. With 1 byte both TLS 1.0 halves are that
    // same byte, and with 47 they share the middle one. With 131 the key is longer than an HMAC
    // block, so it is hashed first: the halves are 66 bytes against a block of 64, and SHA-384
    // gets 131 against 128.
    const std::size_t secretLengths[] = {1, 47, 48, 64, 131};
    const std::size_t outLengths[] = {12, 48, 104, 200};
    for (const Kind& k : kinds) {
        for (std::size_t si = 0; si < std::size(secretLengths); ++si) {
            const Bytes secret = randomBytes(rng, secretLengths[si]);
            const Bytes seed = randomBytes(rng, 64);
            // There are five secret lengths and four output lengths, so the index wraps: 1 goes
            // with 12, 47 with 48, 48 with 104, 64 with 200 and 131 with 12 again. Most of these
            // end inside a hash block, which tests the cut of the last block.
            const std::size_t n = outLengths[si % std::size(outLengths)];
            const std::string label = si % 2 ? "key expansion" : "master secret";
            SCOPED_TRACE(std::string(k.digest) + " secret " + std::to_string(secret.size()) + " out " +
                         std::to_string(n));
            Bytes ours(n);
            // The TLS 1.0 PRF has its two hashes built in and takes no hash argument, so k.hash is
            // not read for that row.
            if (k.tls10)
                TLSSecurityParameters::PRF(secret.data(), secret.size(), label, seed.data(), seed.size(), ours.data(),
                                           n);
            else
                TLSSecurityParameters::PRF_hash(k.hash, secret.data(), secret.size(), label, seed.data(), seed.size(),
                                                ours.data(), n);
            // The command knows only one seed, so the label is joined in front of it, while our
            // functions take the two apart. The joined form is what the PRF feeds to HMAC.
            const Bytes theirs = opensslKdf("-keylen " + std::to_string(n) + " -kdfopt digest:" + k.digest +
                                            " -kdfopt hexsecret:" + toHex(secret) + " -kdfopt hexseed:" +
                                            toHex(cat(str(label), seed)) + " TLS1-PRF");
            EXPECT_EQ(toHex(ours), toHex(theirs));
        }
    }
}

TEST(TlsPrf, SplitsTheSecretAndMapsSha1ToSha256)
{
    // A 47-byte secret: bytes 0-23 key P_MD5, bytes 23-46 key P_SHA1.
    std::mt19937 rng(7);
    const Bytes secret = randomBytes(rng, 47), seed = randomBytes(rng, 20);
    Bytes prf(40), md5(40), sha1(40);
    // Each half is 47 / 2 rounded up, 24 bytes, and the second starts at 47 - 24 = 23, so byte 23
    // belongs to both. A split into 23 and 24 bytes would fail the comparison with the two P_hash
    // streams below.
    TLSSecurityParameters::PRF(secret.data(), 47, "x", seed.data(), seed.size(), prf.data(), 40);
    const Bytes ls = cat(str("x"), seed);
    TLSSecurityParameters::P_hash(MD5, secret.data(), 24, ls.data(), ls.size(), md5.data(), 40);
    TLSSecurityParameters::P_hash(SHA1, secret.data() + 23, 24, ls.data(), ls.size(), sha1.data(), 40);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(prf[i], md5[i] ^ sha1[i]) << i;

    Bytes a(77), b(77);
    // In TLS 1.2 a suite with a SHA-1 MAC still uses the SHA-256 PRF, so PRF_hash must give the
    // same bytes for both values. Callers can then pass a suite's own hash without mapping it. The
    // 77 bytes are two full SHA-256 blocks and 13 bytes of a third.
    TLSSecurityParameters::PRF_hash(SHA1, secret.data(), 47, "y", seed.data(), seed.size(), a.data(), 77);
    TLSSecurityParameters::PRF_hash(SHA256, secret.data(), 47, "y", seed.data(), seed.size(), b.data(), 77);
    EXPECT_EQ(a, b);

    // P_hash: A(1) = HMAC(seed), first block HMAC(A(1) || seed).
    Bytes p(32);
    // Asking for 32 bytes gives exactly one SHA-256 block, so the expected value is a single HMAC
    // over A(1) and the seed.
    TLSSecurityParameters::P_hash(SHA256, secret.data(), 47, seed.data(), seed.size(), p.data(), 32);
    const Bytes a1 = hmacOf(SHA256, secret, seed);
    EXPECT_EQ(p, hmacOf(SHA256, secret, cat(a1, seed)));
}

// ---- HKDF

TEST(TlsHkdf, MatchesOpensslOnRandomInputs)
{
    std::mt19937 rng(1301);
    struct Case {
        LvHashAlgo hash;
        const char* digest;
        const char* label;
        // Both lengths are in bytes. An output of 100 from SHA-256 takes four blocks, three full
        // ones and 4 bytes of the last, so the block chaining is tested as well as the
        // single-block case.
        std::size_t contextLength, outLength;
    } cases[] = {
        {SHA256, "SHA256", "key", 0, 16},        {SHA256, "SHA256", "iv", 0, 12},
        {SHA256, "SHA256", "c hs traffic", 32, 32}, {SHA256, "SHA256", "resumption", 8, 32},
        {SHA384, "SHA384", "s ap traffic", 48, 48}, {SHA384, "SHA384", "finished", 0, 48},
        {SHA384, "SHA384", "traffic upd", 0, 48},   {SHA256, "SHA256", "exp master", 32, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t L = EVP_MD_size(evpOf(c.hash));
        const Bytes secret = randomBytes(rng, L), context = randomBytes(rng, c.contextLength);
        // The quotes keep the space at the end of the prefix and those inside labels such as "c hs
        // traffic" from being split by the shell. For an empty context the hexdata option is left
        // out altogether.
        const Bytes theirs = opensslKdf("-keylen " + std::to_string(c.outLength) + " -kdfopt mode:EXPAND_ONLY -kdfopt digest:" +
                                        c.digest + " -kdfopt hexkey:" + toHex(secret) + " -kdfopt 'prefix:tls13 '" +
                                        " -kdfopt 'label:" + c.label + "'" +
                                        (context.empty() ? std::string() : " -kdfopt hexdata:" + toHex(context)) +
                                        " TLS13-KDF");
        EXPECT_EQ(toHex(ourLabel(c.hash, secret, c.label, context, c.outLength)), toHex(theirs));

        // Salt is 1 to 70 bytes and key material 1 to 90, so neither hex option is ever empty. A
        // salt above 64 bytes is longer than a SHA-256 block and is hashed before HMAC uses it.
        // The length is drawn from the generator before the bytes.
        const Bytes salt = randomBytes(rng, 1 + rng() % 70), ikm = randomBytes(rng, 1 + rng() % 90);
        Bytes prk(L);
        TLSSecurityParameters::HKDF_extract(c.hash, salt.data(), salt.size(), ikm.data(), ikm.size(), prk.data(), L);
        EXPECT_EQ(toHex(prk), toHex(opensslKdf("-keylen " + std::to_string(L) + " -kdfopt mode:EXTRACT_ONLY -kdfopt digest:" +
                                               c.digest + " -kdfopt hexkey:" + toHex(ikm) + " -kdfopt hexsalt:" +
                                               toHex(salt) + " HKDF")));
    }
    // The library refuses what HKDF cannot give.
    Bytes prk(32), small(31), big(255 * 32 + 1);
    // Extraction gives one whole digest, so a 31-byte buffer for SHA-256 must be refused and not
    // filled with a cut key.
    EXPECT_THROW(TLSSecurityParameters::HKDF_extract(SHA256, nullptr, 0, prk.data(), 32, small.data(), 31),
                 ZirizException);
    // HKDF numbers its blocks with one byte, so SHA-256 can give at most 255 * 32 = 8160 bytes.
    // One byte more must throw, as the counter would wrap.
    EXPECT_THROW(TLSSecurityParameters::HKDF_expand(SHA256, prk.data(), 32, nullptr, 0, big.data(), big.size()),
                 ZirizException);
}

// The simple 1-RTT handshake of the published TLS 1.3 example traces.
const char* const kTraceEarly = "33ad0a1c607ec03b09e6cd9893680ce210adf300aa1f2660e1b22e10f170f92a";
// Expanded from kTraceEarly with the label "derived"; it is the salt of the extraction that brings
// in kTraceShared. The values here are compared as text, so they must stay in the letter case that
// toHex produces.
const char* const kTraceDerived = "6f2615a108c702c5678f54fc9dbab69716c076189c48250cebeac3576c3611ba";
const char* const kTraceShared = "8bd4054fb55b9d63fdfbacf9f04b9f0d35e6d63f537563efd46272900f89492d";
const char* const kTraceHandshake = "1dc826e93606aa6fdc0aadc12f741b01046aa6b99f691ed221a9f0ca043fbeac";
// The transcript hash through the server hello. It is the context of both handshake traffic
// secrets, which differ only in their labels.
const char* const kTraceHelloHash = "860c06edc07858ee8e78f0e7428c58edd6b43f2ca3e6e95f02ed063cf0e1cad8";
const char* const kTraceClientHs = "b3eddb126e067f35a780b3abf45e2d8f3b1a950738f52e9600746a0e27a55a21";
const char* const kTraceServerHs = "b67b7d690cc16c4e75e54213cb2d37b4e9c912bcded9105d42befd59d391ad38";
// The second "derived" value, expanded from kTraceHandshake. It salts the last extraction, whose
// key material is zeros and whose result is kTraceMaster.
const char* const kTraceDerived2 = "43de77e0c77713859a944db9db2590b53190a65b3ee2e4f12dd7a0bb7ce254b4";
const char* const kTraceMaster = "18df06843d13a08bf2a449844c5f8a478001bc4d4c627984d5a41da8d0402919";
const char* const kTraceClientHsKey = "dbfaa693d1762c5b666af5d950258d01";
const char* const kTraceClientHsIv = "5bd3c71b836e0b76bb73265f";

TEST(TlsHkdf, PublishedTraceValues)
{
    TLSSecurityParameters sp;
    // Without a PSK the early secret is extracted from zeros, so it is the same for each such
    // SHA-256 handshake. It lands in the session's master secret field.
    sp.computeEarlySecretTLS13(SHA256);
    EXPECT_EQ(toHex(secretOf(sp.session, 32)), kTraceEarly);
    const Bytes empty = digestOf(SHA256, {});
    // The step starts from the published early secret and not from our result, so a mistake above
    // does not also show up here.
    const Bytes derived = ourLabel(SHA256, fromHex(kTraceEarly), "derived", empty, 32);
    EXPECT_EQ(toHex(derived), kTraceDerived);
    Bytes hs(32);
    const Bytes shared = fromHex(kTraceShared);
    TLSSecurityParameters::HKDF_extract(SHA256, derived.data(), 32, shared.data(), 32, hs.data(), 32);
    EXPECT_EQ(toHex(hs), kTraceHandshake);
    EXPECT_EQ(toHex(ourLabel(SHA256, hs, "c hs traffic", fromHex(kTraceHelloHash), 32)), kTraceClientHs);
    EXPECT_EQ(toHex(ourLabel(SHA256, hs, "s hs traffic", fromHex(kTraceHelloHash), 32)), kTraceServerHs);
    const Bytes derived2 = ourLabel(SHA256, hs, "derived", empty, 32);
    EXPECT_EQ(toHex(derived2), kTraceDerived2);
    Bytes master(32);
    // The key material is as long as the hash, 32 zero bytes, since no further secret enters the
    // schedule at this stage.
    const Bytes zeros(32, 0);
    TLSSecurityParameters::HKDF_extract(SHA256, derived2.data(), 32, zeros.data(), 32, master.data(), 32);
    EXPECT_EQ(toHex(master), kTraceMaster);
    Bytes key(16), iv(12);
    // The overload without a context is used here, as keys and IVs have none. The temporary
    // returned by fromHex lives until the end of the full expression, so its pointer holds for the
    // call.
    TLSSecurityParameters::HKDF_expand_label(SHA256, fromHex(kTraceClientHs).data(), 32, "key", key.data(), 16);
    TLSSecurityParameters::HKDF_expand_label(SHA256, fromHex(kTraceClientHs).data(), 32, "iv", iv.data(), 12);
    EXPECT_EQ(toHex(key), kTraceClientHsKey);
    EXPECT_EQ(toHex(iv), kTraceClientHsIv);
}

// ---- transcript

TEST(TlsTranscript, DigestsContinueAndGuardsLeaveNoTrace)
{
    TLSSecurityParameters sp;
    // With true, the object also keeps the raw handshake bytes in sp.messages, which is read near
    // the end of this part.
    sp.init(true);
    const Bytes a = str("client hello bytes"), b = str("server hello bytes"), c = str("truncated hello");
    sp.updateHandshakeHash(a.data(), a.size());
    unsigned char d1[64], d2[64];
    // Reading twice must give the same digest: a getter has to finish a copy, because finishing
    // the running hash would stop the later updates from continuing it. The buffers have 64 bytes,
    // enough for SHA-512.
    sp.getHandshakeHashSha256(d1);
    sp.getHandshakeHashSha256(d2);
    EXPECT_EQ(Bytes(d1, d1 + 32), Bytes(d2, d2 + 32));
    EXPECT_EQ(Bytes(d1, d1 + 32), digestOf(SHA256, a));
    {
        // What is added while the guard lives is undone when it goes out of scope. Inside, the
        // digest covers a and c; after it, the hashes and the kept bytes continue from a alone, as
        // the checks against ab show. The binder code in handshake13 depends on this.
        TLSSecurityParameters::HandshakeHashGuard guard(sp);
        sp.updateHandshakeHash(c.data(), c.size());
        sp.getHandshakeHashSha384(d1);
        EXPECT_EQ(Bytes(d1, d1 + 48), digestOf(SHA384, cat(a, c)));
    }
    sp.updateHandshakeHash(b.data(), b.size());
    const Bytes ab = cat(a, b);
    struct Row {
        LvHashAlgo hash;
        // A member pointer lets one loop call the five getters. Each fills only as many bytes as
        // its digest has, so the comparison takes want.size() bytes of the larger buffer.
        void (TLSSecurityParameters::*get)(unsigned char*);
    } rows[] = {{MD5, &TLSSecurityParameters::getHandshakeHashMd5},
                {SHA1, &TLSSecurityParameters::getHandshakeHashSha1},
                {SHA256, &TLSSecurityParameters::getHandshakeHashSha256},
                {SHA384, &TLSSecurityParameters::getHandshakeHashSha384},
                {SHA512, &TLSSecurityParameters::getHandshakeHashSha512}};
    for (const Row& r : rows) {
        unsigned char d[64];
        (sp.*r.get)(d);
        const Bytes want = digestOf(r.hash, ab);
        EXPECT_EQ(Bytes(d, d + want.size()), want) << r.hash;
    }
    ASSERT_TRUE(sp.messages);
    EXPECT_EQ(bytesOf(*sp.messages), ab);

    // A retry: the SHA-2 transcripts become the message_hash of the first
    // hello; MD5 and SHA-1 go on as they were.
    TLSSecurityParameters hrr;
    hrr.updateHandshakeHash(a.data(), a.size());
    // Must come after the first hello and before anything else is added, since it replaces what
    // has been hashed so far with a message holding that digest.
    hrr.truncateHandshakeHashTLS13();
    hrr.updateHandshakeHash(b.data(), b.size());
    for (LvHashAlgo h : {SHA256, SHA384, SHA512}) {
        const Bytes first = digestOf(h, a);
        // The replacing message has type 254, a three-byte length and the digest of the first
        // hello as its body. For SHA-256 the header is 254, 0, 0, 32; for SHA-384 the last byte is
        // 48 and for SHA-512 it is 64.
        Bytes synthetic{254, 0, 0, static_cast<unsigned char>(first.size())};
        synthetic.insert(synthetic.end(), first.begin(), first.end());
        unsigned char d[64];
        if (h == SHA256)
            hrr.getHandshakeHashSha256(d);
        else if (h == SHA384)
            hrr.getHandshakeHashSha384(d);
        else
            hrr.getHandshakeHashSha512(d);
        EXPECT_EQ(Bytes(d, d + first.size()), digestOf(h, cat(synthetic, b))) << h;
    }
    unsigned char s1[20];
    hrr.getHandshakeHashSha1(s1);
    EXPECT_EQ(Bytes(s1, s1 + 20), digestOf(SHA1, ab));

    // A message is hashed as header and body.
    TLSSecurityParameters msg;
    // A new Finished of 12 bytes has a zero body, so the expected wire form is type 20, the length
    // 0, 0, 12 and twelve zeros, 16 bytes in all.
    FinishedMsg fin(12);
    msg.updateHandshakeHash(&fin);
    msg.getHandshakeHashSha256(d1);
    Bytes wire{20, 0, 0, 12};
    wire.resize(16, 0);
    EXPECT_EQ(Bytes(d1, d1 + 32), digestOf(SHA256, wire));
}

TEST(TlsTranscript, InitRestartsEverything)
{
    TLSSecurityParameters sp;
    sp.init(true);
    const Bytes a = str("abc");
    sp.updateHandshakeHash(a.data(), a.size());
    sp.clientRandom[0] = 1;
    // A second init must drop the old transcript and randoms, or a reused object would mix two
    // handshakes. The digest read after it is that of no input at all.
    sp.init(false);
    EXPECT_EQ(sp.clientRandom[0], 0);
    unsigned char d[32];
    sp.getHandshakeHashSha256(d);
    EXPECT_EQ(Bytes(d, d + 32), digestOf(SHA256, {}));
    sp.init(true);
    ASSERT_TRUE(sp.messages);
    EXPECT_TRUE(sp.messages->empty());
}

// ---- key blocks

struct SuitePair {
    // The pair owns both suites. The order of the members matters: pairFor returns them as a
    // braced list with write first, although createCipherSuites hands out read first.
    std::unique_ptr<TLSCipherSuiteBase> write, read;
};

// Suite, version and connection end are set before the call, as the suites are made from them. On
// failure the pointers stay null and the expectation does not stop the test, so callers check both
// before using them.
SuitePair pairFor(TLSSecurityParameters& sp, uint32_t suite, uint16_t version, TLSConnectionEnd end)
{
    sp.session.cipherSuite = suite;
    sp.session.version = VarLenInt<2>(version);
    sp.connectionEnd = end;
    TLSCipherSuiteBase *r = nullptr, *w = nullptr;
    EXPECT_TRUE(sp.createCipherSuites(nullptr, &r, &w));
    return {std::unique_ptr<TLSCipherSuiteBase>(w), std::unique_ptr<TLSCipherSuiteBase>(r)};
}

TEST(TlsKeyBlock, LayoutsByVersionAndCipher)
{
    std::mt19937 rng(11);
    struct Case {
        const char* name;
        uint32_t suite;
        uint16_t version;
        // Byte counts for one side. CBC under TLS 1.1 and 1.2 takes no IV from the key block,
        // because each record carries its own; TLS 1.0 takes 16 bytes for the first record. For
        // GCM the 12 are 4 fixed and 8 explicit bytes.
        std::size_t mac, key, iv;  // per side
        bool gcm;
    } cases[] = {
        {"TLS 1.2 AES-128-GCM", 0xC02F, 0x0303, 0, 16, 12, true},
        {"TLS 1.2 AES-256-GCM SHA-384", 0xC030, 0x0303, 0, 32, 12, true},
        {"TLS 1.2 AES-128-CBC SHA-1", 0xC013, 0x0303, 20, 16, 0, false},
        {"TLS 1.1 AES-128-CBC SHA-1", 0xC013, 0x0302, 20, 16, 0, false},
        {"TLS 1.0 AES-256-CBC SHA-1", 0xC014, 0x0301, 20, 32, 16, false},
    };
    for (const Case& c : cases) {
        // The key block has the client's parts first whichever end we are, so both ends are tried
        // to show that write and read are swapped correctly.
        for (TLSConnectionEnd end : {TLS_END_CLIENT, TLS_END_SERVER}) {
            SCOPED_TRACE(std::string(c.name) + (end == TLS_END_CLIENT ? " client" : " server"));
            TLSSecurityParameters sp;
            SuitePair p = pairFor(sp, c.suite, c.version, end);
            ASSERT_TRUE(p.write && p.read);
            const Bytes cr = randomBytes(rng, 32), sr = randomBytes(rng, 32), ms = randomBytes(rng, 48);
            std::memcpy(sp.clientRandom, cr.data(), 32);
            std::memcpy(sp.serverRandom, sr.data(), 32);
            sp.session.setMasterSecret(ms.data(), 48);
            sp.computeKeySet(p.write.get(), p.read.get());

            // Each part occurs once for either side. AES-128-GCM needs 2 * (0 + 16 + 12) = 56
            // bytes, and TLS 1.0 AES-256-CBC with SHA-1 needs 2 * (20 + 32 + 16) = 136.
            const std::size_t n = 2 * (c.mac + c.key + c.iv);
            Bytes kb(n);
            // For the key expansion the server random comes first, the reverse of the order used
            // for the master secret.
            const Bytes seed = cat(sr, cr);
            if (c.version == 0x0303)
                TLSSecurityParameters::PRF_hash(p.read->getHash(), ms.data(), 48, "key expansion", seed.data(), 64,
                                                kb.data(), n);
            else
                TLSSecurityParameters::PRF(ms.data(), 48, "key expansion", seed.data(), 64, kb.data(), n);
            auto part = [&](std::size_t at, std::size_t len) { return Bytes(kb.begin() + at, kb.begin() + at + len); };
            // The client's keys are in our write suite when we are the client and in our read
            // suite when we are the server; the server's keys are in the other one.
            const TLSKeySet& client = (end == TLS_END_CLIENT ? p.write : p.read)->keySet;
            const TLSKeySet& server = (end == TLS_END_CLIENT ? p.read : p.write)->keySet;
            std::size_t at = 0;
            // GCM suites have no MAC secret, so for them both slices are empty and the keys start
            // at offset 0.
            EXPECT_EQ(secretBytes(client.secret), part(at, c.mac));
            EXPECT_EQ(secretBytes(server.secret), part(at + c.mac, c.mac));
            at += 2 * c.mac;
            EXPECT_EQ(secretBytes(client.key), part(at, c.key));
            EXPECT_EQ(secretBytes(server.key), part(at + c.key, c.key));
            at += 2 * c.key;
            if (c.gcm) {
                // Fixed parts first, then the explicit parts, each side's
                // nonce built from its two.
                EXPECT_EQ(secretBytes(client.iv), cat(part(at, 4), part(at + 8, 8)));
                // With AES-128-GCM, at is 32 here: the server's fixed part is bytes 36-39 and its
                // explicit part bytes 48-55, with the client's explicit part between them.
                EXPECT_EQ(secretBytes(server.iv), cat(part(at + 4, 4), part(at + 16, 8)));
                EXPECT_EQ(secretBytes(client.fixedIV), part(at, 4));
                EXPECT_EQ(secretBytes(server.explicitIV), part(at + 16, 8));
            } else {
                // For CBC under TLS 1.1 and 1.2 the length is 0, so this checks that the IV stays
                // empty.
                EXPECT_EQ(secretBytes(client.iv), part(at, c.iv));
                EXPECT_EQ(secretBytes(server.iv), part(at + c.iv, c.iv));
            }
        }
    }
    // The AES-128-GCM block is 56 bytes: the client's nonce is bytes 32-35
    // and 40-47.
    TLSSecurityParameters sp;
    // The randoms are left as they are in a new object, all zero, which is why the seed below is
    // 64 zero bytes. The offsets are written out as plain numbers, so this check does not share
    // the slicing arithmetic of the loop above.
    SuitePair p = pairFor(sp, 0xC02F, 0x0303, TLS_END_CLIENT);
    const Bytes ms(48, 0x42);
    sp.session.setMasterSecret(ms.data(), 48);
    sp.computeKeySet(p.write.get(), p.read.get());
    // Asking for 57 bytes does not disturb the first 56: the PRF makes one stream and the
    // requested length only decides where it is cut.
    Bytes kb(57);
    unsigned char seed[64] = {};
    TLSSecurityParameters::PRF_hash(SHA256, ms.data(), 48, "key expansion", seed, 64, kb.data(), 57);
    EXPECT_EQ(secretBytes(p.write->keySet.iv), cat(Bytes(kb.begin() + 32, kb.begin() + 36), Bytes(kb.begin() + 40, kb.begin() + 48)));
    EXPECT_EQ(secretBytes(p.read->keySet.explicitIV), Bytes(kb.begin() + 48, kb.begin() + 56));
}

TEST(TlsKeyBlock, MasterSecretAndVerifyDataByVersion)
{
    std::mt19937 rng(12);
    const Bytes pms = randomBytes(rng, 48), cr = randomBytes(rng, 32), sr = randomBytes(rng, 32);
    const Bytes transcript = randomBytes(rng, 300);
    struct Case {
        uint16_t version;
        // Below TLS 1.2 the hash has no effect on the expected values, since those versions have a
        // fixed MD5 and SHA-1 construction. Under TLS 1.2 it selects the PRF.
        LvHashAlgo hash;
    } cases[] = {{0x0301, SHA1}, {0x0302, SHA1}, {0x0303, SHA256}, {0x0303, SHA384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " hash " + std::to_string(c.hash));
        TLSSecurityParameters sp;
        // The version must be set before computeMasterSecret, which chooses between the two PRFs
        // by it.
        sp.session.version = VarLenInt<2>(c.version);
        std::memcpy(sp.clientRandom, cr.data(), 32);
        std::memcpy(sp.serverRandom, sr.data(), 32);
        sp.computeMasterSecret(pms.data(), pms.size(), c.hash);
        Bytes ms(48);
        // The master secret is seeded with the client random first. Swapping the two gives a wrong
        // secret without any error.
        const Bytes seed = cat(cr, sr);
        if (c.version == 0x0303)
            TLSSecurityParameters::PRF_hash(c.hash, pms.data(), 48, "master secret", seed.data(), 64, ms.data(), 48);
        else
            TLSSecurityParameters::PRF(pms.data(), 48, "master secret", seed.data(), 64, ms.data(), 48);
        EXPECT_EQ(secretOf(sp.session, 48), ms);

        sp.updateHandshakeHash(transcript.data(), transcript.size());
        for (TLSConnectionEnd end : {TLS_END_CLIENT, TLS_END_SERVER}) {
            Bytes vd(12), want(12);
            // No suite is needed here: up to TLS 1.2 the verify data comes from the master secret
            // and the transcript, while TLS 1.3 takes it from the traffic secret held in a suite.
            sp.computeVerifyData(end, nullptr, vd.data(), 12, c.hash);
            const std::string label = end == TLS_END_CLIENT ? "client finished" : "server finished";
            // TLS 1.2 hashes the transcript once, with SHA-384 or otherwise SHA-256. The earlier
            // versions join the MD5 and SHA-1 digests, 16 + 20 = 36 bytes.
            const Bytes h = c.version == 0x0303 ? digestOf(c.hash == SHA384 ? SHA384 : SHA256, transcript)
                                                : cat(digestOf(MD5, transcript), digestOf(SHA1, transcript));
            if (c.version == 0x0303)
                TLSSecurityParameters::PRF_hash(c.hash, ms.data(), 48, label, h.data(), h.size(), want.data(), 12);
            else
                TLSSecurityParameters::PRF(ms.data(), 48, label, h.data(), h.size(), want.data(), 12);
            EXPECT_EQ(vd, want);
        }
    }
}

// ---- TLS 1.3 steps and refusals

TEST(Tls13Schedule, ResumptionPskBinderAndKeyUpdate)
{
    std::mt19937 rng(13);
    for (LvHashAlgo h : {SHA256, SHA384}) {
        SCOPED_TRACE(h);
        const std::size_t L = EVP_MD_size(evpOf(h));
        TLSSecurityParameters sp;
        const Bytes rms = randomBytes(rng, L), nonce = randomBytes(rng, 8), th = randomBytes(rng, L);
        // computePSK reads the resumption master secret from the session's master secret field, so
        // the test puts one there directly instead of running a handshake.
        sp.session.setMasterSecret(rms.data(), L);
        SecretBytes psk;
        sp.computePSK(h, nonce.data(), nonce.size(), psk);
        EXPECT_EQ(secretBytes(psk), expandLabel(h, rms, "resumption", nonce, L));

        Bytes binder(L);
        // Beyond filling the binder, this call overwrites the session's master secret field with
        // the binder key, as checked below. In a handshake it therefore has to run before the
        // early secret is computed for the key schedule.
        sp.computeBinderData(h, psk.data(), psk.size(), th.data(), binder.data());
        Bytes early(L);
        {
            // HMAC fills a short key with zeros up to its block size, so one zero byte as salt
            // gives the same result as a salt of L zeros.
            const Bytes salt(1, 0);
            TLSSecurityParameters::HKDF_extract(h, salt.data(), 1, psk.data(), L, early.data(), L);
        }
        // There are two expansions: the early secret gives the binder key with the hash of nothing
        // as context, and the binder key gives the "finished" key with an empty context. That last
        // key authenticates the transcript hash.
        const Bytes binderKey = expandLabel(h, early, "res binder", digestOf(h, {}), L);
        EXPECT_EQ(binder, hmacOf(h, expandLabel(h, binderKey, "finished", {}, L), th));
        EXPECT_EQ(secretOf(sp.session, L), binderKey);

        // KeyUpdate: each suite given moves to the next secret.
        SuitePair p = pairFor(sp, h == SHA256 ? 0x1301 : 0x1302, 0x0304, TLS_END_CLIENT);
        ASSERT_TRUE(p.write && p.read);
        const Bytes s0 = randomBytes(rng, L);
        // Both directions start from the same secret, so if the update touched the wrong one it
        // would show in the comparisons below.
        p.write->keySet.secret.assign(s0.begin(), s0.end());
        p.read->keySet.secret.assign(s0.begin(), s0.end());
        // A null suite means that its direction stays as it is. The two sides of a connection
        // update their sending keys separately, so one must be able to move alone.
        sp.updateApplicationKeysTLS13(p.write.get(), nullptr);
        const Bytes s1 = expandLabel(h, s0, "traffic upd", {}, L);
        EXPECT_EQ(secretBytes(p.write->keySet.secret), s1);
        // Key and IV must come from the new secret s1. Deriving them from s0 would repeat the keys
        // already in use.
        EXPECT_EQ(secretBytes(p.write->keySet.key), expandLabel(h, s1, "key", {}, p.write->getKeyLength()));
        EXPECT_EQ(secretBytes(p.write->keySet.iv), expandLabel(h, s1, "iv", {}, 12));
        EXPECT_EQ(secretBytes(p.read->keySet.secret), s0);
    }
}

TEST(Tls13Schedule, RefusalsWithTheirTexts)
{
    struct Case {
        const char* name;
        // The lambdas hold references to the locals above and run only in the loop below, while
        // those still exist.
        std::function<void()> run;
        const char* text;
    };
    TLSSecurityParameters sp;
    sp.session.version = TLS_VERSION_34;
    unsigned char buf[64] = {};
    SecretBytes psk;
    const Case cases[] = {
        {"master secret under TLS 1.3", [&] { sp.computeMasterSecret(buf, 48, SHA256); },
         "w tej wersji tego sie nie robi"},
        {"resumption master secret with SHA-512", [&] { sp.computeResMasterSecretTLS13(SHA512); }, "todo hashalgo"},
        {"verify data with SHA-512", [&] { sp.computeVerifyData(TLS_END_CLIENT, nullptr, buf, 64, SHA512); },
         "todo hashalgo"},
        {"unknown hash object", [&] { delete makeHashAlgorithm(LvHashAlgo(2)); },
         "makeHashAlgorithm. nieznany algorytm hashujacy"},
        {"hash without a length", [&] { sp.computePSK(MD5, buf, 1, psk); }, "map::at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // The texts are compared exactly, so rewording a message in the library breaks this
            // test. The "map::at" text is the one libstdc++ uses, which ties that row to this
            // standard library.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    TLSSecurityParameters none;
    TLSCipherSuiteBase *r = nullptr, *w = nullptr;
    EXPECT_FALSE(none.createCipherSuites(nullptr, &r, &w));  // no suite yet
    none.session.cipherSuite = 0x1301;
    none.session.version = TLS_VERSION_33;  // not a suite of TLS 1.2
    // A suite number alone is not enough: 0x1301 belongs to TLS 1.3, so under TLS 1.2 no suites
    // are made.
    EXPECT_FALSE(none.createCipherSuites(nullptr, &r, &w));
    none.session.version = TLS_VERSION_34;
    // When one output pointer is missing the call must fail before it makes anything. r staying
    // null shows that no half-finished pair is left for the caller to free.
    EXPECT_FALSE(none.createCipherSuites(nullptr, &r, nullptr));
    EXPECT_EQ(r, nullptr);
}

// ---- whole handshakes with openssl s_server

class PeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new suitetest::ScratchDir();
        // The keys are made once and used by all tests of the fixture. If the RSA key fails, the
        // EC key is not tried and ready stays false.
        ready = makeServerKey(*dir, "rsa") && makeServerKey(*dir, "ec");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // Checked before each test body, because the bodies hand the key files to the server
        // without looking whether they exist.
        SUITE_NEED(ready, "openssl could not make the server keys", "openssl");
    }
    // kind is "rsa" or "ec", the names given to makeServerKey in SetUpTestSuite; the file names
    // are built from it.
    std::vector<std::string> certOptions(const std::string& kind) const
    {
        return {"-cert", dir->file(kind + ".crt"), "-key", dir->file(kind + ".key")};
    }

    // Static because GoogleTest makes a new fixture object for each test, while the directory must
    // last for all of them. It is owned from SetUpTestSuite to TearDownTestSuite.
    static suitetest::ScratchDir* dir;
    static bool ready;
};
suitetest::ScratchDir* PeerTest::dir = nullptr;
bool PeerTest::ready = false;

// Reads handshake messages from the peer until `last` has arrived; records
// are opened with `suite` when given (and `seq` counts them).
struct FlightReader {
    // Only a reference, so the socket must outlive the reader.
    const Socket& sock;
    uint16_t version;
    // Handshake bytes received but not yet returned. Messages and records do not line up: one
    // record may hold several messages and one message may span several records, so the remainder
    // has to survive between calls.
    Bytes pending;

    // The next handshake message, or empty on failure; change_cipher_spec is
    // skipped and reported through `sawChangeCipherSpec`.
    Bytes next(TLSCipherSuiteBase* suite, uint64_t& seq, bool* sawChangeCipherSpec = nullptr)
    {
        // Each round either returns a message or reads one more record, so a peer that keeps
        // sending without completing a message cannot hold the test forever.
        for (int records = 0; records < 32; ++records) {
            std::size_t rest = 0;
            std::vector<Bytes> msgs = splitHandshake(pending, &rest);
            if (!msgs.empty()) {
                const Bytes m = msgs.front();
                // Only the first message is removed. Others from the same record stay and are
                // returned by later calls before the socket is read again.
                pending.erase(pending.begin(), pending.begin() + m.size());
                return m;
            }
            Record r;
            if (!readRecord(sock, r))
                return {};
            // This record is never a handshake message and is not encrypted in the way the flight
            // is, so it must not reach pending or the decryption. TLS 1.3 servers send it for
            // compatibility only; in the earlier versions it announces the protected Finished.
            if (r.type == CT_CHANGE_CIPHER_SPEC) {
                if (sawChangeCipherSpec)
                    *sawChangeCipherSpec = true;
                continue;
            }
            if (r.type == CT_ALERT && suite == nullptr) {
                ADD_FAILURE() << "alert " << toHex(r.body);
                return {};
            }
            // Two cases are taken as plain: no suite given, or a version below 1.3 in which the
            // server has not yet switched to protected records. In TLS 1.3 encrypted records do
            // not show the handshake type outside, so that version relies on the suite argument
            // alone.
            if (suite == nullptr || (version != 0x0304 && r.type == CT_HANDSHAKE && !protectedNow)) {
                EXPECT_EQ(r.type, CT_HANDSHAKE);
                pending.insert(pending.end(), r.body.begin(), r.body.end());
                continue;
            }
            // The record was already split into its fields, but the library's reader starts at the
            // record header, so the complete wire form is put together again.
            const Bytes wire = r.wire();
            InputBuffer in(wire.data(), wire.size());
            TLSRecord rec;
            rec.version = VarLenInt<2>(version);
            std::size_t missing = 0;
            // The sequence number enters the nonce or the MAC, so it must match the server's count
            // under the current keys. Callers set it back to 0 whenever they change the read keys.
            const IOStatus st = rec.read(seq, suite, in, missing);
            EXPECT_EQ(st, IO_OK) << "record type " << int(r.type);
            if (st != IO_OK)
                return {};
            // After decryption rec.type is the true content type. In TLS 1.3 the outer r.type says
            // application data even for an alert, so only this check can see it.
            if (rec.type == CT_ALERT) {
                ADD_FAILURE() << "alert " << toHex(bytesOf(rec.fragment));
                return {};
            }
            EXPECT_EQ(rec.type, CT_HANDSHAKE);
            pending.insert(pending.end(), rec.fragment.data.begin(), rec.fragment.data.end());
        }
        // Running out of records looks the same to the caller as a closed connection: an empty
        // message.
        return {};
    }
    // Used below TLS 1.3 only; handshake12 sets it once its own Finished is sent and the server's
    // next handshake record is due under the new keys.
    bool protectedNow = false;
};

// The message read by our factory, written back byte for byte.
std::unique_ptr<TLSMsg> parseBack(const Bytes& wire, const VarLenInt<2>& version, LvHashAlgo hash)
{
    InputBuffer in(wire.data(), wire.size());
    TLSMsg* raw = nullptr;
    const IOStatus st = HandshakeMsg::ReadHandshakeMsg(KEX_NONE, hash, nullptr, version, 0, in, &raw);
    // The raw pointer is wrapped before the status is looked at, so a message left behind by a
    // failed read is freed too.
    std::unique_ptr<TLSMsg> msg(raw);
    if (st != IO_OK)
        return nullptr;
    OutputBuffer out;
    msg->write(out);
    // A difference is reported but the message is still returned, so the handshake goes on and
    // later checks still run.
    EXPECT_EQ(toHex(bytesOf(out)), toHex(wire)) << "written back differently";
    return msg;
}

Bytes recordsOf(uint64_t& seq, uint16_t version, TLSCipherSuiteBase* suite, const Bytes& data)
{
    // The sequence number is passed on by reference and belongs to the write keys of the suite; a
    // caller starts it at 0 with each new set of keys.
    OutputBuffer in, out;
    in.write_fragment(data.data(), data.size());
    EXPECT_EQ(TLSRecord::WriteTLSRecords(seq, VarLenInt<2>(version), suite, CT_HANDSHAKE, in, out), IO_OK);
    return bytesOf(out);
}

SignatureAlgorithms offeredSchemes(bool tls13)
{
    SignatureAlgorithms s;
    // Schemes with a high byte of 8 are the RSA-PSS ones, offered for TLS 1.3 only: 0x0804 >> 8 is
    // 8, so it is dropped for TLS 1.2. The others read as hash and signature in their two bytes,
    // the form TLS 1.2 uses.
    for (uint16_t v : {0x0403, 0x0804, 0x0503, 0x0805, 0x0401, 0x0501})
        if (tls13 || (v >> 8) != 8)
            s.items.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(v >> 8), uint8_t(v)));
    if (!tls13)
        s.items.push_back(SignatureAndHashAlgorithm(2, 1));
    return s;
}

struct Ticket13 {
    // The psk is already expanded with the ticket's nonce, so the nonce need not be kept. It is as
    // long as the hash of the suite that made it, and its binder must use that same hash.
    Bytes ticket, psk;
    uint32_t ageAdd = 0;
    uint32_t suite = 0;
};

struct Run13 {
    uint32_t suite = 0x1301;
    std::vector<uint16_t> groups{23, 24};
    // The one group for which a key share is sent, while groups lists what we accept. If the
    // server wants another entry of that list it asks for a retry, and expectRetry must then be
    // true.
    uint16_t shareGroup = 23;
    // Not owned; the ticket has to outlive the handshake. Null means a full handshake with a
    // certificate.
    const Ticket13* resume = nullptr;
    bool expectRetry = false;
    // Feeds the fixed random source and so decides the client random, by which the key log is
    // searched. Handshakes that share one server need different salts, or their lines could not be
    // told apart.
    unsigned char salt = 0;
};

// One TLS 1.3 handshake as a client, up to the first ticket after our
// Finished. Checks every secret against the key log; returns the ticket.
Ticket13 handshake13(const OpensslServer& server, const Run13& run)
{
    // Returned empty on each early exit; the tests notice that by looking at ticket.ticket.
    Ticket13 ticket;
    MRVctx ctx;
    seedFixed(ctx, run.salt);
    TLSSecurityParameters sp;
    sp.connectionEnd = TLS_END_CLIENT;
    sp.session.version = TLS_VERSION_34;
    sp.session.cipherSuite = run.suite;
    TLSCipherSuiteBase *r = nullptr, *w = nullptr;
    EXPECT_TRUE(sp.createCipherSuites(&ctx, &r, &w));
    std::unique_ptr<TLSCipherSuiteBase> read(r), write(w);
    if (!read)
        return ticket;
    const LvHashAlgo hash = read->getHash();
    const std::size_t L = EVP_MD_size(evpOf(hash));

    ClientHelloMsg ch(&ctx, 0);
    std::string error;
    EXPECT_EQ(ch.generateRandom(error), 0);
    // A session id puts the server into the compatibility form of TLS 1.3, in which it sends
    // change_cipher_spec records. FlightReader skips them.
    EXPECT_EQ(ch.setRandomSessionID(error), 0);
    // TLS 1.3 keeps the old version field at 1.2 and names the real version in the supported
    // versions extension set below.
    ch.clientVersion = TLS_VERSION_33;
    ch.addCipherSuite(VarLenInt<2>(run.suite));
    ch.addCompressionMethod(VarLenInt<1>(0));
    ch.setServerNameIndicationExtension("localhost");
    SupportedGroups groups;
    for (uint16_t g : run.groups)
        groups.items.push_back(VarLenInt<2>(g));
    ch.setSupportedEllipticCurvesExtension(groups);
    ch.setSupportedSignatureAlgorithms(offeredSchemes(true));
    SupportedVersions versions;
    versions.items = {TLS_VERSION_34};
    ch.setSupportedVersionsExtension(versions);
    // A server sends tickets only to a client that names its PSK modes, and the last part of this
    // function needs a ticket.
    ch.setPSKExchangeModesExtension();
    // Held by pointer because a retry replaces it. It keeps the private key until the server's
    // share has arrived.
    auto kx = std::make_unique<TLS13EcDhe>(TLS_END_CLIENT, &ctx);
    KeyShareList shares;
    shares.items.resize(1);
    shares.items[0].setDomain(TLSSupportedEllipticCurves(run.shareGroup));
    EXPECT_EQ(kx->generateExchangeKey(&shares.items[0]), IO_OK);
    ch.setKeyShareExtension(shares);

    std::list<TLS13ResumptionTicket> tickets;
    if (run.resume) {
        TLS13ResumptionTicket t;
        t.ticket.assign(run.resume->ticket.data(), run.resume->ticket.size());
        t.ticketAgeAdd.value = run.resume->ageAdd;
        // The age is counted from this time, so it is close to zero, and ageAdd then hides it on
        // the wire.
        t.receivedAt = std::time(nullptr);
        tickets.push_back(t);
    }
    // The binder covers the hello up to its binders, after what came before.
    auto fillBinder = [&](ClientHelloMsg& hello) {
        if (!run.resume)
            return;
        // The first part writes the ticket identity and leaves room for a binder of L bytes, so
        // that the lengths inside the hello are final before it is hashed.
        hello.setPSKExtensionPart1(tickets, L);
        OutputBuffer enc;
        hello.write(enc);
        // The binders end the message: a two-byte list length, a one-byte binder length and the
        // binder, 35 bytes for SHA-256 and 51 for SHA-384. The cut is right only while nothing
        // follows them, so the other extensions must be set before this runs.
        const std::size_t cut = 2 + 1 + L;
        unsigned char th[64];
        {
            // The shortened hello is needed for this one hash only. The guard takes it out again,
            // and the full hello is added after sending. After a retry the transcript already
            // holds the first hello's digest and the retry request, so the binder covers those
            // too.
            TLSSecurityParameters::HandshakeHashGuard guard(sp);
            sp.updateHandshakeHash(enc.data.data(), enc.size() - cut);
            if (hash == SHA256)
                sp.getHandshakeHashSha256(th);
            else
                sp.getHandshakeHashSha384(th);
        }
        Bytes binder(L);
        sp.computeBinderData(hash, run.resume->psk.data(), run.resume->psk.size(), th, binder.data());
        PSKBinders binders;
        binders.items.resize(1);
        binders.items[0].assign(binder.data(), L);
        // The real binder has the length of the space kept for it, so the bytes hashed above do
        // not change.
        hello.setPSKExtensionPart2(binders);
    };
    fillBinder(ch);

    Socket sock = Socket::connectLoopback(server.port);
    EXPECT_TRUE(sock.ok());
    if (!sock.ok())
        return ticket;
    OutputBuffer chWire;
    ch.write(chWire);
    sock.send(plainRecord(CT_HANDSHAKE, 0x0301, bytesOf(chWire)));
    sp.updateHandshakeHash(&ch);
    std::memcpy(sp.clientRandom, ch.random.bytes, 32);
    // Kept for the key log lookups. The second hello of a retry is a copy with the same random, so
    // it stays valid for both paths.
    const Bytes clientRandom(ch.random.bytes, ch.random.bytes + 32);

    FlightReader flight{sock, 0x0304, {}};
    // Plain records have no sequence number; this only satisfies the parameter.
    uint64_t noSeq = 0;
    std::unique_ptr<TLSMsg> shMsg = parseBack(flight.next(nullptr, noSeq), VarLenInt<2>(0), LvHashAlgo(0));
    auto* sh = dynamic_cast<ServerHelloMsg*>(shMsg.get());
    EXPECT_NE(sh, nullptr);
    if (!sh)
        return ticket;
    EXPECT_EQ(sh->isHelloRetryRequest(), run.expectRetry);
    if (sh->isHelloRetryRequest()) {
        TLS13KeyShare wanted;
        // A retry request names a group but carries no key, so the share must be read in this
        // shorter form.
        wanted.groupOnly = true;
        EXPECT_TRUE(sh->getServerKeyShare(wanted));
        // The first hello has to be folded into its digest before the retry request is added. The
        // other way round, the request would be folded in as well and the secrets would not match.
        sp.truncateHandshakeHashTLS13();
        sp.updateHandshakeHash(sh);
        // The second hello repeats the first, including random and session id. Only the key share,
        // the cookie and the binder are replaced.
        ClientHelloMsg ch2(ch);
        kx = std::make_unique<TLS13EcDhe>(TLS_END_CLIENT, &ctx);
        shares.items.clear();
        shares.items.resize(1);
        shares.items[0].setDomain(TLSSupportedEllipticCurves(wanted.group));
        EXPECT_EQ(kx->generateExchangeKey(&shares.items[0]), IO_OK);
        ch2.setKeyShareExtension(shares);
        // A cookie, if there is one, must be sent back unchanged, and before fillBinder so that
        // the binder covers it.
        CookieData cookie;
        if (sh->getCookieData(cookie))
            ch2.setCookieData(cookie);
        fillBinder(ch2);
        OutputBuffer ch2Wire;
        ch2.write(ch2Wire);
        sock.send(plainRecord(CT_HANDSHAKE, 0x0303, bytesOf(ch2Wire)));
        sp.updateHandshakeHash(&ch2);
        shMsg = parseBack(flight.next(nullptr, noSeq), VarLenInt<2>(0), LvHashAlgo(0));
        sh = dynamic_cast<ServerHelloMsg*>(shMsg.get());
        EXPECT_NE(sh, nullptr);
        if (!sh)
            return ticket;
        EXPECT_FALSE(sh->isHelloRetryRequest());
    }
    EXPECT_EQ(sh->protocolVersion.value, 0x0304);
    EXPECT_EQ(sh->cipherSuite, run.suite);
    std::memcpy(sp.serverRandom, sh->random.bytes, 32);
    TLS13KeyShare serverShare;
    EXPECT_TRUE(sh->getServerKeyShare(serverShare));
    // Here the argument is the server's public key, in spite of the method's name; the method
    // takes the peer's key.
    EXPECT_EQ(kx->setECDHClientPublicKey(serverShare.toECDHEParams().curveParams, serverShare.keyExchange), IO_OK);
    OutputBuffer shared;
    EXPECT_EQ(kx->generatePreMasterSecret(shared), IO_OK);
    // Both handshake traffic secrets depend on the transcript through the server hello, so it is
    // added before they are computed.
    sp.updateHandshakeHash(sh);

    VarLenInt<2> selected;
    // The server may decline a ticket and run a full handshake. The check makes sure that it
    // resumed exactly when a ticket was offered.
    const bool resumed = sh->getSelectedPSKIdentity(selected);
    EXPECT_EQ(resumed, run.resume != nullptr);
    if (resumed)
        sp.computeEarlySecretTLS13(hash, run.resume->psk.data(), run.resume->psk.size());
    else
        sp.computeEarlySecretTLS13(hash);
    // The new keys land in nextKeySet and leave the current set alone, so the caller decides when
    // each direction switches. The PSK, if any, is already in through the early secret.
    sp.computeHandshakeKeySetTLS13(write.get(), read.get(), shared.data.data(), shared.size());
    EXPECT_EQ(toHex(secretBytes(write->nextKeySet.secret)),
              toHex(keyLogSecret(server.keylog, "CLIENT_HANDSHAKE_TRAFFIC_SECRET", clientRandom)));
    EXPECT_EQ(toHex(secretBytes(read->nextKeySet.secret)),
              toHex(keyLogSecret(server.keylog, "SERVER_HANDSHAKE_TRAFFIC_SECRET", clientRandom)));
    // From here on both directions use the handshake keys; the read side takes the application
    // keys only after our Finished is sent.
    write->keySet = write->nextKeySet;
    read->keySet = read->nextKeySet;

    // The encrypted flight up to the server's Finished.
    uint64_t readSeq = 0;
    bool finished = false;
    for (int i = 0; i < 8 && !finished; ++i) {
        const Bytes m = flight.next(read.get(), readSeq);
        if (m.empty())
            break;
        if (m[0] == HT_FINISHED) {
            Bytes want(L);
            // Computed before this message joins the transcript, since a Finished covers all that
            // came before it but not itself.
            sp.computeVerifyData(TLS_END_SERVER, read.get(), want.data(), L, hash);
            EXPECT_EQ(toHex(Bytes(m.begin() + 4, m.end())), toHex(want)) << "server Finished";
            finished = true;
        }
        if (m[0] == HT_ENCRYPTED_EXTENSIONS || m[0] == HT_FINISHED) {
            EXPECT_NE(parseBack(m, TLS_VERSION_34, hash), nullptr) << "message " << int(m[0]);
        }
        EXPECT_NE(m[0], HT_CERTIFICATE_REQUEST);
        EXPECT_TRUE(!resumed || m[0] != HT_CERTIFICATE) << "a resumed handshake has no certificate";
        // The received bytes are hashed as they are, not a re-encoded form, so messages that are
        // not parsed here count too.
        sp.updateHandshakeHash(m.data(), m.size());
    }
    EXPECT_TRUE(finished);

    // The application secrets cover the transcript through the server's Finished, so this runs
    // after the loop and before our Finished is added. The results wait in nextKeySet because our
    // Finished still goes out under the handshake keys.
    sp.computeKeySetTLS13(write.get(), read.get());
    const Bytes clientApp = secretBytes(write->nextKeySet.secret), serverApp = secretBytes(read->nextKeySet.secret);
    unsigned char th[64];
    if (hash == SHA256)
        sp.getHandshakeHashSha256(th);
    else
        sp.getHandshakeHashSha384(th);
    Bytes exporter(L);
    // At this point the master secret field holds the TLS 1.3 master secret.
    // computeResMasterSecretTLS13 below replaces it, so the exporter secret has to be derived
    // before that.
    TLSSecurityParameters::HKDF_expand_label(hash, sp.session.masterSecret, L, "exp master", th, L, exporter.data(), L);
    EXPECT_EQ(toHex(exporter), toHex(keyLogSecret(server.keylog, "EXPORTER_SECRET", clientRandom)));

    // Our Finished under the client handshake keys; the server answers with
    // tickets under its application keys only when it matched.
    FinishedMsg fin(L);
    sp.computeVerifyData(TLS_END_CLIENT, write.get(), fin.verifyData.data(), L, hash);
    OutputBuffer finWire;
    fin.write(finWire);
    uint64_t writeSeq = 0;
    sock.send(recordsOf(writeSeq, 0x0304, write.get(), bytesOf(finWire)));
    // Our Finished is added first because the resumption master secret, unlike the application
    // secrets, covers it.
    sp.updateHandshakeHash(&fin);
    sp.computeResMasterSecretTLS13(hash);
    read->keySet = read->nextKeySet;
    // New read keys begin a new count; going on with the old number would make the first ticket
    // record fail to decrypt.
    readSeq = 0;
    const Bytes nstWire = flight.next(read.get(), readSeq);
    std::unique_ptr<TLSMsg> nstMsg = parseBack(nstWire, TLS_VERSION_34, hash);
    auto* nst = dynamic_cast<NewSessionTicketMsg*>(nstMsg.get());
    EXPECT_NE(nst, nullptr) << "no ticket after our Finished";
    // The server logs the client's application secret once it has taken our
    // Finished.
    EXPECT_EQ(toHex(clientApp), toHex(keyLogSecret(server.keylog, "CLIENT_TRAFFIC_SECRET_0", clientRandom)));
    EXPECT_EQ(toHex(serverApp), toHex(keyLogSecret(server.keylog, "SERVER_TRAFFIC_SECRET_0", clientRandom)));
    if (!nst)
        return ticket;
    SecretBytes psk;
    // The resumption master secret and the ticket's nonce give the PSK, so two tickets of one
    // connection have different PSKs.
    sp.computePSK(hash, nst->ticketNonce.bytes(), nst->ticketNonce.size(), psk);
    ticket.psk = secretBytes(psk);
    ticket.ticket = Bytes(nst->ticket.bytes(), nst->ticket.bytes() + nst->ticket.size());
    ticket.ageAdd = nst->ticketAgeAdd.value;
    ticket.suite = run.suite;
    return ticket;
}

TEST_F(PeerTest, Tls13SecretsEqualTheServersKeyLog)
{
    // key names the certificate kind and options go to s_server. In the retry rows the server
    // accepts only P-384 or P-521 while our share is for group 23, so it must ask again.
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> options;
        Run13 run;
    } cases[] = {
        {"AES-128-GCM, ECDSA", "ec", {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"}, {0x1301, {23, 24}, 23}},
        {"AES-256-GCM SHA-384, RSA", "rsa", {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
         {0x1302, {23, 24}, 23}},
        {"P-384 share", "ec", {"-tls1_3", "-groups", "P-384"}, {0x1301, {24}, 24}},
        {"retry for another group", "ec", {"-tls1_3", "-groups", "P-384"}, {0x1301, {23, 24}, 23, nullptr, true}},
        {"retry, SHA-384", "rsa", {"-tls1_3", "-groups", "P-521", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
         {0x1302, {23, 25}, 23, nullptr, true}},
    };
    unsigned char salt = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions(c.key);
        options.insert(options.end(), c.options.begin(), c.options.end());
        OpensslServer server(*dir, "tls13", options);
        ASSERT_NE(server.port, 0) << "s_server did not start";
        c.run.salt = salt++;
        const Ticket13 t = handshake13(server, c.run);
        EXPECT_FALSE(t.ticket.empty());
    }
}

TEST_F(PeerTest, Tls13ResumptionWithBinders)
{
    for (uint32_t suite : {0x1301u, 0x1302u}) {
        SCOPED_TRACE(suite);
        std::vector<std::string> options = certOptions("ec");
        options.insert(options.end(), {"-tls1_3", "-ciphersuites",
                                       suite == 0x1301 ? "TLS_AES_128_GCM_SHA256" : "TLS_AES_256_GCM_SHA384",
                                       "-groups", "P-256:P-384"});
        // One server serves the three handshakes of a suite, because the keys that protect its
        // tickets live in that process; a fresh server could not open them.
        OpensslServer server(*dir, "resume", options);
        ASSERT_NE(server.port, 0);
        Run13 first;
        first.suite = suite;
        // The cast keeps the low byte: 40 + 0x1301 gives 41 and 40 + 0x1302 gives 42. The later
        // handshakes give 51 and 61, or 52 and 62, so the client randoms in one key log differ.
        first.salt = static_cast<unsigned char>(40 + suite);
        const Ticket13 t = handshake13(server, first);
        ASSERT_FALSE(t.ticket.empty());
        Run13 again = first;
        again.resume = &t;
        again.salt = static_cast<unsigned char>(50 + suite);
        handshake13(server, again);
        // A resumption after a retry: the binder covers the retry transcript.
        Run13 retried = again;
        // Group 25 is not in the server's list but 23 is, so the server asks for a retry and the
        // binder is computed a second time.
        retried.shareGroup = 25;
        retried.groups = {25, 23};
        retried.expectRetry = true;
        retried.salt = static_cast<unsigned char>(60 + suite);
        handshake13(server, retried);
    }
}

// ---- TLS 1.0 to 1.2

struct Run12 {
    uint16_t version;
    uint32_t suite;
    // Decides how the client key exchange is built in handshake12, so it must agree with the
    // suite.
    TLSKeyExchangeAlgorithm kex;
};

// RSA-encrypts the premaster secret to the key of the server's certificate
// (the first of the Certificate message).
Bytes encryptToCertificate(const Bytes& certificateMsg, const Bytes& pms)
{
    // header 4, list length 3, first certificate length 3
    if (certificateMsg.size() < 10)
        return {};
    // The length is read from bytes 7-9, high byte first: 0, 3, 32 means 3 * 256 + 32 = 800. The
    // certificate itself starts at byte 10.
    const std::size_t n = std::size_t(certificateMsg[7]) << 16 | std::size_t(certificateMsg[8]) << 8 | certificateMsg[9];
    const unsigned char* p = certificateMsg.data() + 10;
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(n)), X509_free);
    if (!x)
        return {};
    // The key is borrowed from the certificate and not freed here, so x has to stay alive until
    // the encryption is done.
    EVP_PKEY* key = X509_get0_pubkey(x.get());
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> c(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    std::size_t len = 0;
    // The first encryption call has no output buffer and only asks for the largest size. PKCS #1
    // v1.5 padding is what the RSA key exchange of these versions prescribes.
    if (EVP_PKEY_encrypt_init(c.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(c.get(), nullptr, &len, pms.data(), pms.size()) != 1)
        return {};
    Bytes out(len);
    if (EVP_PKEY_encrypt(c.get(), out.data(), &len, pms.data(), pms.size()) != 1)
        return {};
    out.resize(len);
    return out;
}

// `server`: an OpensslServer or a GnutlsServer (a port and a key log).
template <class Server>
void handshake12(const Server& server, const Run12& run, unsigned char salt)
{
    MRVctx ctx;
    seedFixed(ctx, salt);
    TLSSecurityParameters sp;
    sp.connectionEnd = TLS_END_CLIENT;
    sp.session.version = VarLenInt<2>(run.version);
    sp.session.cipherSuite = run.suite;
    TLSCipherSuiteBase *r = nullptr, *w = nullptr;
    ASSERT_TRUE(sp.createCipherSuites(&ctx, &r, &w));
    std::unique_ptr<TLSCipherSuiteBase> read(r), write(w);
    const LvHashAlgo hash = read->getHash();

    ClientHelloMsg ch(&ctx, 0);
    std::string error;
    ASSERT_EQ(ch.generateRandom(error), 0);
    ch.clientVersion = VarLenInt<2>(run.version);
    ch.addCipherSuite(VarLenInt<2>(run.suite));
    ch.addCompressionMethod(VarLenInt<1>(0));
    SupportedGroups groups;
    groups.items = {VarLenInt<2>(23), VarLenInt<2>(24)};
    ch.setSupportedEllipticCurvesExtension(groups);
    EcPointFormats formats;
    formats.items = {VarLenInt<1>(0)};
    ch.setEcPointFormatsExtension(formats);
    // The signature algorithms extension came with TLS 1.2, so the earlier versions do not send
    // it.
    if (run.version == 0x0303)
        ch.setSupportedSignatureAlgorithms(offeredSchemes(false));
    // An empty value marks a first handshake. The server must answer with an empty one too, which
    // is checked in its hello.
    RenegotiationInfo reneg;
    ch.setRenegotiationInfoExtension(reneg);

    Socket sock = Socket::connectLoopback(server.port);
    ASSERT_TRUE(sock.ok());
    OutputBuffer chWire;
    ch.write(chWire);
    sock.send(plainRecord(CT_HANDSHAKE, 0x0301, bytesOf(chWire)));
    sp.updateHandshakeHash(&ch);
    std::memcpy(sp.clientRandom, ch.random.bytes, 32);

    FlightReader flight{sock, run.version, {}};
    uint64_t noSeq = 0;
    Bytes certificate, keyExchange;
    for (int i = 0; i < 6; ++i) {
        const Bytes m = flight.next(nullptr, noSeq);
        ASSERT_FALSE(m.empty());
        // Hashed before the message is looked at, so each one counts, whether or not a branch
        // below uses it, including the server hello done.
        sp.updateHandshakeHash(m.data(), m.size());
        if (m[0] == HT_SERVER_HELLO) {
            std::unique_ptr<TLSMsg> msg = parseBack(m, VarLenInt<2>(0), LvHashAlgo(0));
            auto* sh = dynamic_cast<ServerHelloMsg*>(msg.get());
            ASSERT_NE(sh, nullptr);
            EXPECT_EQ(sh->protocolVersion.value, run.version);
            EXPECT_EQ(sh->serverVersion.value, run.version);
            EXPECT_EQ(sh->cipherSuite, run.suite);
            RenegotiationInfo ri;
            EXPECT_TRUE(sh->getRenegotiationInfoExtension(ri));
            EXPECT_TRUE(ri.empty());
            std::memcpy(sp.serverRandom, sh->random.bytes, 32);
        } else if (m[0] == HT_CERTIFICATE) {
            certificate = m;
        } else if (m[0] == HT_SERVER_KEY_EXCHANGE) {
            // Stored without the four-byte header, as the parameter readers start at the body. The
            // certificate above keeps its header, which encryptToCertificate counts on.
            keyExchange = Bytes(m.begin() + 4, m.end());
        } else if (m[0] == HT_SERVER_HELLO_DONE) {
            EXPECT_NE(parseBack(m, VarLenInt<2>(run.version), hash), nullptr);
            break;
        }
    }

    Bytes pms, cke;
    if (run.kex == KEX_RSA) {
        // The premaster secret is the offered version in two bytes and 46 random ones. The server
        // compares the version with the one in the client hello, so it must be the version offered
        // there.
        pms.resize(48);
        pms[0] = static_cast<unsigned char>(run.version >> 8);
        pms[1] = static_cast<unsigned char>(run.version);
        RAND_bytes(pms.data() + 2, 46);
        const Bytes enc = encryptToCertificate(certificate, pms);
        ASSERT_FALSE(enc.empty());
        cke = {static_cast<unsigned char>(enc.size() >> 8), static_cast<unsigned char>(enc.size())};
        cke.insert(cke.end(), enc.begin(), enc.end());
    } else if (run.kex == KEX_DHE) {
        ASSERT_FALSE(keyExchange.empty());
        InputBuffer in(keyExchange.data(), keyExchange.size());
        ServerDHParams params;
        ASSERT_EQ(params.read(in), IO_OK);
        TLSDhe kx(TLS_END_CLIENT, &ctx);
        // The server's parameters give the group, and our key pair is made in it. The premaster
        // secret below can be computed only after this.
        ASSERT_EQ(kx.generateExchangeKey(&params), IO_OK);
        const LvDhGFpPublicKey_CTLSV1* yc = kx.getDHClientPublicKey();
        Bytes y(yc->getKeyOctets());
        // getKeyOctets gives the room needed and getY the bytes really written. The vector is cut
        // to that count so that the length prefix below is right.
        y.resize(yc->getY(y.data(), static_cast<unsigned>(y.size())));
        cke = {static_cast<unsigned char>(y.size() >> 8), static_cast<unsigned char>(y.size())};
        cke.insert(cke.end(), y.begin(), y.end());
        OutputBuffer secret;
        ASSERT_EQ(kx.generatePreMasterSecret(secret), IO_OK);
        pms = bytesOf(secret);
    } else {
        ASSERT_FALSE(keyExchange.empty());
        InputBuffer in(keyExchange.data(), keyExchange.size());
        ServerECDHParams params;
        ASSERT_EQ(params.read(in), IO_OK);
        TLSEcDhe kx(TLS_END_CLIENT, &ctx);
        ASSERT_EQ(kx.generateExchangeKey(&params), IO_OK);
        WireBytes point;
        ASSERT_TRUE(tlsEncodePoint(*kx.getECDHClientPublicKey(), point));
        // A point has a one-byte length, unlike the two-byte lengths of the RSA and DH forms. An
        // uncompressed P-256 point takes 65 bytes.
        cke.push_back(static_cast<unsigned char>(point.size()));
        cke.insert(cke.end(), point.begin(), point.end());
        OutputBuffer secret;
        ASSERT_EQ(kx.generatePreMasterSecret(secret), IO_OK);
        pms = bytesOf(secret);
    }
    // Both randoms must be in place by now; they were copied when the hellos were sent and read.
    sp.computeMasterSecret(pms.data(), pms.size(), hash);

    const Bytes ckeMsg = framed(HT_CLIENT_KEY_EXCHANGE, cke);
    // The client's Finished covers the key exchange message, so it is hashed before the verify
    // data is computed.
    sp.updateHandshakeHash(ckeMsg.data(), ckeMsg.size());
    sp.computeKeySet(write.get(), read.get());
    FinishedMsg fin(12);
    sp.computeVerifyData(TLS_END_CLIENT, write.get(), fin.verifyData.data(), 12, hash);
    OutputBuffer finWire;
    fin.write(finWire);
    uint64_t writeSeq = 0;
    Bytes out = plainRecord(CT_HANDSHAKE, run.version, ckeMsg);
    // This record is not a handshake message, so it goes out between the other two but never
    // enters the transcript.
    const Bytes ccs = plainRecord(CT_CHANGE_CIPHER_SPEC, run.version, {1});
    out.insert(out.end(), ccs.begin(), ccs.end());
    // The first record under the new keys, so it has sequence number 0; the plain records before
    // it are not counted.
    const Bytes finRecords = recordsOf(writeSeq, run.version, write.get(), bytesOf(finWire));
    out.insert(out.end(), finRecords.begin(), finRecords.end());
    sock.send(out);
    // The server's Finished covers ours in these versions, so ours is added before the expected
    // value is computed. In TLS 1.3 the server's comes first.
    sp.updateHandshakeHash(&fin);

    Bytes want(12);
    sp.computeVerifyData(TLS_END_SERVER, read.get(), want.data(), 12, hash);
    flight.protectedNow = true;
    uint64_t readSeq = 0;
    bool ccsSeen = false;
    const Bytes serverFin = flight.next(read.get(), readSeq, &ccsSeen);
    EXPECT_TRUE(ccsSeen);
    // Four header bytes and 12 bytes of verify data. An empty message, which is what a failed read
    // returns, stops the test here.
    ASSERT_EQ(serverFin.size(), 16u) << "no server Finished";
    EXPECT_EQ(toHex(Bytes(serverFin.begin() + 4, serverFin.end())), toHex(want));
    EXPECT_NE(parseBack(serverFin, VarLenInt<2>(run.version), hash), nullptr);
    // The server logs the master secret once the handshake is complete.
    EXPECT_EQ(toHex(secretOf(sp.session, 48)),
              toHex(keyLogSecret(server.keylog, "CLIENT_RANDOM", Bytes(sp.clientRandom, sp.clientRandom + 32))));
}

TEST_F(PeerTest, Tls12AndEarlierMasterSecretsKeysAndFinished)
{
    struct Case {
        const char* name;
        const char* key;
        const char* versionOption;
        const char* cipher;
        Run12 run;
    } cases[] = {
        {"TLS 1.2 ECDHE-RSA AES-128-GCM", "rsa", "-tls1_2", "ECDHE-RSA-AES128-GCM-SHA256", {0x0303, 0xC02F, KEX_ECDHE}},
        {"TLS 1.2 ECDHE-ECDSA AES-256-GCM SHA-384", "ec", "-tls1_2", "ECDHE-ECDSA-AES256-GCM-SHA384",
         {0x0303, 0xC02C, KEX_ECDHE}},
        {"TLS 1.2 ECDHE-ECDSA AES-128-CBC SHA-256", "ec", "-tls1_2", "ECDHE-ECDSA-AES128-SHA256",
         {0x0303, 0xC023, KEX_ECDHE}},
        {"TLS 1.2 ECDHE-RSA AES-128-CBC SHA-1", "rsa", "-tls1_2", "ECDHE-RSA-AES128-SHA", {0x0303, 0xC013, KEX_ECDHE}},
        {"TLS 1.2 RSA AES-256-CBC SHA-256", "rsa", "-tls1_2", "AES256-SHA256", {0x0303, 0x003D, KEX_RSA}},
        {"TLS 1.1 ECDHE-RSA AES-256-CBC", "rsa", "-tls1_1", "ECDHE-RSA-AES256-SHA", {0x0302, 0xC014, KEX_ECDHE}},
        {"TLS 1.1 RSA AES-128-CBC", "rsa", "-tls1_1", "AES128-SHA", {0x0302, 0x002F, KEX_RSA}},
        {"TLS 1.0 ECDHE-RSA AES-128-CBC", "rsa", "-tls1", "ECDHE-RSA-AES128-SHA", {0x0301, 0xC013, KEX_ECDHE}},
        {"TLS 1.0 RSA AES-256-CBC", "rsa", "-tls1", "AES256-SHA", {0x0301, 0x0035, KEX_RSA}},
    };
    unsigned char salt = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions(c.key);
        // OpenSSL's higher security levels refuse TLS 1.0 and 1.1 and their SHA-1 signatures;
        // level 0 lets the older rows run.
        options.insert(options.end(), {c.versionOption, "-cipher", std::string(c.cipher) + ":@SECLEVEL=0"});
        OpensslServer server(*dir, "tls12", options);
        ASSERT_NE(server.port, 0);
        handshake12(server, c.run, salt++);
    }
}

// The same for the finite-field DH suites, with gnutls-serv as the server:
// the machine's openssl may be built or configured without them, GnuTLS is
// told by the test's own policy to offer them.
TEST_F(PeerTest, Tls12AndEarlierDheMasterSecretsKeysAndFinished)
{
    TLS_NEED_GNUTLS_SERVER();
    struct Case {
        const char* name;
        // The GnuTLS priority string removes all versions, key exchanges and ciphers and adds back
        // one of each, so the server can agree only to the suite named in run.
        const char* priority;
        Run12 run;
    } cases[] = {
        {"TLS 1.2 DHE-RSA AES-256-CBC SHA-256",
         "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-256-CBC:-MAC-ALL:+SHA256",
         {0x0303, 0x006B, KEX_DHE}},
        {"TLS 1.2 DHE-RSA AES-128-CBC SHA-1", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC",
         {0x0303, 0x0033, KEX_DHE}},
        {"TLS 1.1 DHE-RSA AES-128-CBC", "NORMAL:-VERS-ALL:+VERS-TLS1.1:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC",
         {0x0302, 0x0033, KEX_DHE}},
        {"TLS 1.0 DHE-RSA AES-256-CBC", "NORMAL:-VERS-ALL:+VERS-TLS1.0:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-256-CBC",
         {0x0301, 0x0039, KEX_DHE}},
    };
    unsigned char salt = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Client certificates are switched off because handshake12 never sends a Certificate
        // message of its own. The server shares the RSA key that the fixture made for s_server.
        GnutlsServer server(*dir, "dhe", {"--disable-client-cert", "--priority", c.priority, "--x509certfile",
                                          dir->file("rsa.crt"), "--x509keyfile", dir->file("rsa.key")});
        ASSERT_NE(server.port, 0) << server.why;
        handshake12(server, c.run, salt++);
    }
}

}  // namespace
