// Key-exchange messages and CertificateVerify: their wire forms, the RSA
// premaster secret both ways against libcrypto, the signature schemes each
// side picks and accepts, and real peers: the flights `openssl s_server`
// sends to a hand-made ClientHello (ServerKeyExchange verified over both
// randoms) and the client flight of `openssl s_client` with a certificate
// (its CertificateVerify verified, its premaster secret decrypted and checked
// against the master secret of its key log).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tls/certificatemsg.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificateverifymsg.h"
#include "src/src/tls/clientkeyexchangemsg.h"
#include "libut/MemFile.h"
#include "src/src/tls/serverkeyexchangemsg.h"
#include "src/api/core/mrvctx.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "suite_ossl.h"
#include "src/src/tests/tls/tls_gnutls_peer.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsasymmetricalgorithm.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlssecurityparameters.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes randomBytes(std::size_t n)
{
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

Bytes pkcs8Der(EVP_PKEY* k)
{
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(EVP_PKEY2PKCS8(k),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
    return suitetest::i2dBytes<Bytes>(p8.get(), i2d_PKCS8_PRIV_KEY_INFO);
}

// The peer key as the certificate check stores it.
TlsPublicKey publicKeyOf(const Bytes& spkiDer)
{
    SubPubKeyInfo spki;
    EXPECT_GT(spki.readFromBuff(reinterpret_cast<const char*>(spkiDer.data()), static_cast<long>(spkiDer.size()), 0), 0);
    TlsPublicKey key;
    if (spki.isEcKey()) {
        ECPublicKey pub;
        ECDomainParameters params;
        EXPECT_TRUE(spki.getEC(pub, &params));
        key.setEcKey(pub, params);
    } else {
        RSAPublicKey pub;
        EXPECT_TRUE(spki.getRSA(pub, nullptr));
        key.setRsaKey(pub);
    }
    return key;
}

TlsPublicKey publicKeyOf(EVP_PKEY* k) { return publicKeyOf(suitetest::i2dBytes<Bytes>(k, i2d_PUBKEY)); }

TlsPublicKey publicKeyOfCert(const Bytes& certDer)
{
    SignedCertificate c;
    EXPECT_GT(c.readFromBuff(reinterpret_cast<const char*>(certDer.data()), static_cast<long>(certDer.size()), 0), 0);
    MemFile spki;
    c.tbsCertificate.subjectPublicKeyInfo.write(&spki);
    return publicKeyOf(Bytes(spki.pBuf, spki.pBuf + spki.len));
}

const EVP_MD* mdOf(LvHashAlgo h)
{
    switch (h) {
    case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
    case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
    case LV_HASH_DHF_ALGO_SHA384: return EVP_sha384();
    case LV_HASH_DHF_ALGO_MD5: return EVP_md5();
    default: return EVP_sha512();
    }
}

Bytes digestOf(LvHashAlgo h, const Bytes& data)
{
    Bytes d(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &n, mdOf(h), nullptr);
    d.resize(n);
    return d;
}

// libcrypto's signature over `tbs` hashed with `h`: PKCS#1 v1.5, PSS with a
// digest-long salt, or ECDSA.
Bytes opensslSign(EVP_PKEY* k, LvHashAlgo h, const Bytes& tbs, bool pss)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pc = nullptr;
    EXPECT_EQ(1, EVP_DigestSignInit(c.get(), &pc, mdOf(h), nullptr, k));
    if (pss) {
        EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pc, RSA_PSS_SALTLEN_DIGEST);
    }
    std::size_t n = 0;
    EVP_DigestSign(c.get(), nullptr, &n, tbs.data(), tbs.size());
    Bytes sig(n);
    EXPECT_EQ(1, EVP_DigestSign(c.get(), sig.data(), &n, tbs.data(), tbs.size()));
    sig.resize(n);
    return sig;
}

bool opensslVerify(EVP_PKEY* k, LvHashAlgo h, const Bytes& tbs, const Bytes& sig, bool pss)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pc = nullptr;
    if (EVP_DigestVerifyInit(c.get(), &pc, mdOf(h), nullptr, k) != 1) return false;
    if (pss) {
        EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pc, RSA_PSS_SALTLEN_DIGEST);
    }
    return EVP_DigestVerify(c.get(), sig.data(), sig.size(), tbs.data(), tbs.size()) == 1;
}

// The TLS 1.3 signed content for a transcript hash.
Bytes tls13Content(bool server, const Bytes& transcriptHash)
{
    Bytes c(64, 0x20);
    const std::string label = std::string("TLS 1.3, ") + (server ? "server" : "client") + " CertificateVerify";
    c.insert(c.end(), label.begin(), label.end());
    c.push_back(0);
    c.insert(c.end(), transcriptHash.begin(), transcriptHash.end());
    return c;
}

SignatureSchemeList schemes(std::initializer_list<uint16_t> codes)
{
    SignatureSchemeList l;
    for (uint16_t c : codes) l.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(c >> 8), uint8_t(c)));
    return l;
}

uint16_t wireOf(const SignatureAndHashAlgorithm& a)
{
    return a.signature == 8 ? uint16_t(0x0800 | a.hash) : uint16_t(a.hash << 8 | a.signature);
}

struct Keys {
    static EVP_PKEY* rsa;
    static EVP_PKEY* ec;
};
EVP_PKEY* Keys::rsa = nullptr;
EVP_PKEY* Keys::ec = nullptr;

class KxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (Keys::rsa == nullptr) Keys::rsa = EVP_RSA_gen(2048);
        if (Keys::ec == nullptr) Keys::ec = EVP_EC_gen("P-256");
    }
    void load(EVP_PKEY* k)
    {
        const Bytes der = pkcs8Der(k);
        ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(der.data(), der.size()));
    }
    std::unique_ptr<TLSCipherSuiteBase> suite(uint32_t number, TLSConnectionEnd end, VarLenInt<2> v)
    {
        std::unique_ptr<TLSCipherSuiteBase> s(TLSCipherSuiteBase::GetInstance(&ctx, number, end, v));
        EXPECT_NE(nullptr, s);
        return s;
    }

    MRVctx ctx;
    std::string error;
    TLSAlertLevel level = 0;
    TLSAlertDescription description = 0;
};

// ---- ClientKeyExchange ----

TEST_F(KxTest, ClientKeyExchangeWireForms)
{
    struct Row {
        const char* what;
        TLSKeyExchangeAlgorithm kex;
        Bytes body;
        IOStatus status;
    } rows[] = {
        {"RSA empty", KEX_RSA, {0, 0}, IO_OK},
        {"RSA value", KEX_RSA, {0, 2, 9, 9}, IO_OK},
        {"DHE empty", KEX_DHE, {0, 0}, IO_OUT_OF_BOUNDS},
        {"DHE value", KEX_DHE, {0, 1, 5}, IO_OK},
        {"ECDHE short point", KEX_ECDHE, {0x41}, IO_DECODE_ERROR},
        {"ECDHE empty", KEX_ECDHE, {0}, IO_OUT_OF_BOUNDS},
        {"ECDHE value after which a byte follows", KEX_ECDHE, {1, 4, 0}, IO_DECODE_ERROR},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes wire = {HT_CLIENT_KEY_EXCHANGE, 0, 0, static_cast<unsigned char>(r.body.size())};
        wire.insert(wire.end(), r.body.begin(), r.body.end());
        InputBuffer in;
        in.add(wire.data(), wire.size());
        TLSMsg* raw = nullptr;
        ASSERT_EQ(r.status, HandshakeMsg::ReadHandshakeMsg(r.kex, LvHashAlgo(0), &ctx, TLS_VERSION_33, 0, in, &raw));
        std::unique_ptr<TLSMsg> m(raw);
        if (r.status != IO_OK) continue;
        OutputBuffer out;
        m->write(out);
        EXPECT_EQ(wire, Bytes(out.data.begin(), out.data.end()));
    }
    ClientKeyExchangeMsg fresh(KEX_RSA, &ctx);
    OutputBuffer out;
    fresh.write(out);
    EXPECT_EQ((Bytes{0x10, 0, 0, 2, 0, 0}), Bytes(out.data.begin(), out.data.end()));
    ClientKeyExchangeMsg ecdhe(KEX_ECDHE, &ctx);
    EXPECT_EQ(1u, ecdhe.length.value);
    LvDhGFpPublicKey_CTLSV1* none = nullptr;
    EXPECT_FALSE(ecdhe.setDHPublicKey(none));
    EXPECT_EQ(1u, ecdhe.length.value);
}

TEST_F(KxTest, PremasterSecretEncryptedForLibcrypto)
{
    TlsPublicKey server = publicKeyOf(Keys::rsa);
    ClientKeyExchangeMsg m(KEX_RSA, &ctx);
    const Bytes premaster = randomBytes(48);
    OutputBuffer pms;
    pms.write_fragment(premaster.data(), premaster.size());
    ASSERT_TRUE(m.generate(server.getRsa(), pms));
    EXPECT_EQ(256u, m.encryptedPreMasterSecret.size());
    EXPECT_EQ(258u, m.length.value);

    suitetest::Ctx c(EVP_PKEY_CTX_new(Keys::rsa, nullptr));
    ASSERT_EQ(1, EVP_PKEY_decrypt_init(c.get()));
    EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING);
    Bytes plain(256);
    std::size_t n = plain.size();
    ASSERT_EQ(1, EVP_PKEY_decrypt(c.get(), plain.data(), &n, m.encryptedPreMasterSecret.bytes(), 256));
    plain.resize(n);
    EXPECT_EQ(premaster, plain);
    // A second encryption of the same secret differs (fresh padding).
    ClientKeyExchangeMsg again(KEX_RSA, &ctx);
    ASSERT_TRUE(again.generate(server.getRsa(), pms));
    EXPECT_NE(Bytes(m.encryptedPreMasterSecret.bytes(), m.encryptedPreMasterSecret.bytes() + 256),
              Bytes(again.encryptedPreMasterSecret.bytes(), again.encryptedPreMasterSecret.bytes() + 256));
    ClientKeyExchangeMsg dhe(KEX_DHE, &ctx);
    EXPECT_FALSE(dhe.generate(server.getRsa(), pms));
}

// Every refusal of the ciphertext ends as 48 bytes with status 0: the
// secret itself when all is well, else bytes that are neither the secret
// nor the same from one call to the next.
TEST_F(KxTest, DecryptedPremasterSecretTellsNothing)
{
    load(Keys::rsa);
    auto s = suite(0x002F, TLS_END_SERVER, TLS_VERSION_33);
    const Bytes secret = [] {
        Bytes b = randomBytes(48);
        b[0] = 3;
        b[1] = 3;
        return b;
    }();
    auto encrypt = [&](const Bytes& plain) {
        suitetest::Ctx c(EVP_PKEY_CTX_new(Keys::rsa, nullptr));
        EVP_PKEY_encrypt_init(c.get());
        EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING);
        Bytes out(256);
        std::size_t n = out.size();
        EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), out.data(), &n, plain.data(), plain.size()));
        return out;
    };
    Bytes badPadding = encrypt(secret);
    {
        // A block whose padding is wrong: the raw operation on garbage.
        suitetest::Ctx c(EVP_PKEY_CTX_new(Keys::rsa, nullptr));
        EVP_PKEY_encrypt_init(c.get());
        EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_NO_PADDING);
        Bytes block = randomBytes(256);
        block[0] = 0;
        block[1] = 7;
        std::size_t n = badPadding.size();
        ASSERT_EQ(1, EVP_PKEY_encrypt(c.get(), badPadding.data(), &n, block.data(), block.size()));
    }
    // 00 02, non-zero padding, 00, `message`: raised to the public exponent as it is.
    auto padded = [&](const Bytes& message) {
        Bytes block(256, 0);
        block[1] = 2;
        for (std::size_t i = 2; i < 255 - message.size(); ++i)
            block[i] = static_cast<unsigned char>(1 + i % 251);
        std::copy(message.begin(), message.end(), block.end() - static_cast<long>(message.size()));
        suitetest::Ctx c(EVP_PKEY_CTX_new(Keys::rsa, nullptr));
        EVP_PKEY_encrypt_init(c.get());
        EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_NO_PADDING);
        Bytes out(256);
        std::size_t n = out.size();
        EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), out.data(), &n, block.data(), block.size()));
        return out;
    };
    const Bytes good = encrypt(secret);
    Bytes leadingZero = {0};
    leadingZero.insert(leadingZero.end(), good.begin(), good.end());
    Bytes shortSecret(secret.begin(), secret.end() - 1);
    Bytes otherVersion = secret;
    otherVersion[1] = 1;
    struct Row {
        const char* what;
        Bytes ciphertext;
        bool secretComesOut;
    } rows[] = {
        {"good", encrypt(secret), true},
        {"wrong padding", badPadding, false},
        {"47 bytes", encrypt(shortSecret), false},
        {"49 bytes", encrypt([&] { Bytes b = secret; b.push_back(1); return b; }()), false},
        {"version of the record, not the hello", encrypt(otherVersion), false},
        {"longer than the modulus", randomBytes(257), false},
        {"padded by hand", padded(secret), true},
        {"empty message", padded({}), false},
        {"one-octet message", padded({3}), false},
        {"ciphertext one octet short", Bytes(good.begin(), good.end() - 1), false},
        {"ciphertext one octet long (a leading zero)", leadingZero, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes first(48), second(48);
        for (Bytes* out : {&first, &second}) {
            ClientKeyExchangeMsg m(KEX_RSA, &ctx);
            m.encryptedPreMasterSecret.assign(r.ciphertext.data(), r.ciphertext.size());
            ASSERT_EQ(IO_OK, m.decryptPreMasterSecret(s.get(), out->data(), 48, TLS_VERSION_33));
        }
        if (r.secretComesOut) {
            EXPECT_EQ(secret, first);
            EXPECT_EQ(secret, second);
        } else {
            EXPECT_NE(secret, first);
            EXPECT_NE(first, second);
        }
    }
    ClientKeyExchangeMsg empty(KEX_RSA, &ctx);
    Bytes out(48, 0);
    EXPECT_EQ(IO_VERIFY_FAILED, empty.decryptPreMasterSecret(s.get(), out.data(), 48, TLS_VERSION_33));
    EXPECT_NE(Bytes(48, 0), out);
    ClientKeyExchangeMsg dhe(KEX_DHE, &ctx);
    EXPECT_EQ(IO_INTERNAL_ERROR, dhe.decryptPreMasterSecret(s.get(), out.data(), 48, TLS_VERSION_33));
}

// ---- ServerKeyExchange ----

TEST_F(KxTest, ServerKeyExchangeWireForms)
{
    struct Row {
        const char* what;
        TLSKeyExchangeAlgorithm kex;
        VarLenInt<2> version;
        const char* body;
        IOStatus status;
    } rows[] = {
        {"DHE 1.2", KEX_DHE, TLS_VERSION_33, "0001 17 0001 02 0001 05 0401 0002 aabb", IO_OK},
        {"DHE 1.1 has no scheme", KEX_DHE, VarLenInt<2>(0x0302), "0001 17 0001 02 0001 05 0002 aabb", IO_OK},
        {"DHE empty g", KEX_DHE, TLS_VERSION_33, "0001 17 0000 0001 05 0401 0000", IO_OUT_OF_BOUNDS},
        {"ECDHE 1.2 empty signature", KEX_ECDHE, TLS_VERSION_33, "030017 01 04 0804 0000", IO_OK},
        {"ECDHE explicit curve", KEX_ECDHE, TLS_VERSION_33, "01 0000", 3},
        {"ECDHE signature cut", KEX_ECDHE, TLS_VERSION_33, "030017 01 04 0403 0003 aa", IO_DECODE_ERROR},
        {"ECDHE byte after the signature", KEX_ECDHE, TLS_VERSION_33, "030017 01 04 0403 0001 aa 00",
         IO_DECODE_ERROR},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes body;
        std::string digits;
        for (const char* p = r.body; *p; ++p)
            if (*p != ' ') digits += *p;
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            body.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        Bytes wire = {HT_SERVER_KEY_EXCHANGE, 0, 0, static_cast<unsigned char>(body.size())};
        wire.insert(wire.end(), body.begin(), body.end());
        InputBuffer in;
        in.add(wire.data(), wire.size());
        TLSMsg* raw = nullptr;
        ASSERT_EQ(r.status, HandshakeMsg::ReadHandshakeMsg(r.kex, LvHashAlgo(0), &ctx, r.version, 0, in, &raw));
        std::unique_ptr<TLSMsg> m(raw);
        if (r.status != IO_OK) continue;
        OutputBuffer out;
        m->write(out);
        EXPECT_EQ(wire, Bytes(out.data.begin(), out.data.end()));
    }
}

// The server signs with the first of its preferences the client listed; the
// client takes only what it offered and what fits the key.
TEST_F(KxTest, ServerKeyExchangeSchemesBothSides)
{
    struct Row {
        const char* what;
        EVP_PKEY** key;
        uint32_t suite;
        std::vector<uint16_t> clientList;  // empty: no list sent
        bool noList;
        uint16_t expected;                 // 0: handshake_failure
    } rows[] = {
        {"RSA SHA-256 suite", &Keys::rsa, 0xC02F, {0x0601, 0x0401, 0x0201}, false, 0x0401},
        {"RSA SHA-384 suite", &Keys::rsa, 0xC030, {0x0401, 0x0501}, false, 0x0501},
        {"RSA SHA-1 suite prefers SHA-256", &Keys::rsa, 0xC013, {0x0201, 0x0401}, false, 0x0401},
        // RFC 9155: no SHA-1 for the ServerKeyExchange, and no default to fall back on.
        {"RSA SHA-1 only listed", &Keys::rsa, 0xC013, {0x0201}, false, 0},
        {"RSA no list", &Keys::rsa, 0xC02F, {}, true, 0},
        {"ECDSA SHA-1 only listed", &Keys::ec, 0xC02B, {0x0203}, false, 0},
        {"ECDSA no list", &Keys::ec, 0xC02B, {}, true, 0},
        {"RSA only PSS and ECDSA listed", &Keys::rsa, 0xC02F, {0x0804, 0x0403}, false, 0},
        {"ECDSA suite", &Keys::ec, 0xC02B, {0x0401, 0x0403}, false, 0x0403},
        {"ECDSA SHA-384 suite", &Keys::ec, 0xC02C, {0x0403, 0x0503}, false, 0x0503},
        {"ECDSA without an ECDSA scheme", &Keys::ec, 0xC02B, {0x0401}, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MRVctx server;
        const Bytes der = pkcs8Der(*r.key);
        ASSERT_EQ(0, server.keyManager.loadSoftwareKey(der.data(), der.size()));
        const VarLenInt<2> v = TLS_VERSION_33;
        std::unique_ptr<TLSCipherSuiteBase> s(TLSCipherSuiteBase::GetInstance(&server, r.suite, TLS_END_SERVER, v));
        ASSERT_NE(nullptr, s);
        TLSSecurityParameters sp;
        sp.init(false);
        RAND_bytes(sp.clientRandom, 32);
        RAND_bytes(sp.serverRandom, 32);
        sp.session.version = v;
        sp.session.cipherSuite = r.suite;
        ServerKeyExchangeMsg m(KEX_ECDHE, &v);
        m.setECDomain(EC_SECP256R1);
        ASSERT_TRUE(m.generateExchangeKey(s.get(), level, description));
        SignatureSchemeList list;
        for (uint16_t c : r.clientList) list.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(c >> 8), uint8_t(c)));
        const bool ok = m.createSignature(s.get(), &sp, level, description, error, r.noList ? nullptr : &list);
        if (r.expected == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(ALERT_HANDSHAKE_FAILURE, description);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(r.expected, wireOf(m.signatureAlgorithm));

        // libcrypto checks the signature over both randoms and the parameters.
        OutputBuffer signedData;
        m.getDataToHash(&sp, signedData);
        const Bytes tbs(signedData.data.begin(), signedData.data.end());
        const LvHashAlgo h = TLSCipherSuiteBase::lvHashAlgoMap.at(m.signatureAlgorithm.hash);
        EXPECT_TRUE(opensslVerify(*r.key, h, tbs, Bytes(m.signature.bytes(), m.signature.bytes() + m.signature.size()),
                                  false));

        // The client, through the wire form.
        OutputBuffer wire;
        m.write(wire);
        InputBuffer in;
        in.add(wire);
        TLSMsg* raw = nullptr;
        ASSERT_EQ(IO_OK, HandshakeMsg::ReadHandshakeMsg(KEX_ECDHE, LvHashAlgo(0), &ctx, v, 0, in, &raw));
        std::unique_ptr<ServerKeyExchangeMsg> got(static_cast<ServerKeyExchangeMsg*>(raw));
        TlsPublicKey peer = publicKeyOf(*r.key);
        auto cs = suite(r.suite, TLS_END_CLIENT, v);
        const SignatureSchemeList offered = r.noList ? schemes({0x0401}) : list;
        EXPECT_TRUE(got->verifySignature(cs.get(), peer, &sp, level, description, error, offered)) << error;
        EXPECT_FALSE(got->verifySignature(cs.get(), peer, &sp, level, description, error, schemes({0x0601})));
        EXPECT_EQ(ALERT_ILLEGAL_PARAMETER, description);
        sp.serverRandom[5] ^= 1;
        EXPECT_FALSE(got->verifySignature(cs.get(), peer, &sp, level, description, error, offered));
        EXPECT_EQ(ALERT_DECRYPT_ERROR, description);
    }
}

TEST_F(KxTest, ServerKeyExchangeRefusals)
{
    const VarLenInt<2> v = TLS_VERSION_33;
    TLSSecurityParameters sp;
    sp.init(false);
    sp.session.version = v;
    sp.session.cipherSuite = 0xC02F;
    auto cs = suite(0xC02F, TLS_END_CLIENT, v);
    TlsPublicKey rsa = publicKeyOf(Keys::rsa);
    const SignatureSchemeList all = schemes({0x0201, 0x0202, 0x0203, 0x0301, 0x0401, 0x0403, 0x0802, 0x0804});
    struct Row {
        const char* what;
        uint16_t scheme;
        std::size_t signatureLength;
        const char* text;
    } rows[] = {
        {"empty signature", 0x0401, 0, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał pusty podpis."},
        // RFC 9155: SHA-1 signs no TLS 1.2 ServerKeyExchange, even where listed.
        {"sha1/rsa", 0x0201, 64, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
        {"sha1/ecdsa", 0x0203, 64, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
        {"sha1/dsa", 0x0202, 64, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
        {"sha224/rsa", 0x0301, 64, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
        {"rsa_pss_pss", 0x0802, 64, "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
        {"ecdsa for an RSA key", 0x0403, 64,
         "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ServerKeyExchangeMsg m(KEX_ECDHE, &v);
        m.signatureAlgorithm = SignatureAndHashAlgorithm::fromWire(uint8_t(r.scheme >> 8), uint8_t(r.scheme));
        const Bytes sig(r.signatureLength, 1);
        m.signature.assign(sig.data(), sig.size());
        error.clear();
        EXPECT_FALSE(m.verifySignature(cs.get(), rsa, &sp, level, description, error, all));
        EXPECT_EQ(ALERT_LEVEL_FATAL, level);
        EXPECT_EQ(ALERT_ILLEGAL_PARAMETER, description);
        EXPECT_EQ(r.text, error);
    }
    ServerKeyExchangeMsg m(KEX_ECDHE, &v);
    unsigned char d[64];
    EXPECT_THROW(m.calculateHash(&sp, LvHashAlgo(2), d), std::runtime_error);
}

// ---- CertificateVerify ----

class CvTest : public KxTest {
protected:
    // A transcript of random messages; its digests by hash as libcrypto sees them.
    void transcript(TLSSecurityParameters& sp, TLSConnectionEnd side)
    {
        sp.init(false);
        sp.connectionEnd = side;
        messages = randomBytes(700);
        sp.updateHandshakeHash(messages.data(), messages.size());
    }
    Bytes messages;
};

TEST_F(CvTest, Tls12SchemeFollowsTheKeyAndTheServersList)
{
    struct Row {
        const char* what;
        EVP_PKEY** key;
        uint32_t suite;
        std::vector<uint16_t> serverList;
        uint16_t expected;  // 0: handshake_failure
    } rows[] = {
        {"RSA key, SHA-256 first", &Keys::rsa, 0xC013, {0x0201, 0x0501, 0x0401}, 0x0401},
        // RFC 9155 section 4: clients MUST NOT use SHA-1 in a CertificateVerify.
        {"RSA key, a server listing SHA-1 only", &Keys::rsa, 0xC013, {0x0201}, 0},
        {"EC key, a server listing SHA-1 only", &Keys::ec, 0xC02B, {0x0203}, 0},
        {"RSA key on an ECDSA suite", &Keys::rsa, 0xC02B, {0x0403, 0x0501}, 0x0501},
        {"EC key on an RSA suite", &Keys::ec, 0xC02F, {0x0401, 0x0403}, 0x0403},
        {"EC key, nothing fits", &Keys::ec, 0xC02F, {0x0401, 0x0804}, 0},
        {"RSA key, only PSS listed", &Keys::rsa, 0xC02F, {0x0804}, 0},
    };
    const VarLenInt<2> v = TLS_VERSION_33;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MRVctx client;
        const Bytes der = pkcs8Der(*r.key);
        ASSERT_EQ(0, client.keyManager.loadSoftwareKey(der.data(), der.size()));
        std::unique_ptr<TLSCipherSuiteBase> s(TLSCipherSuiteBase::GetInstance(&client, r.suite, TLS_END_CLIENT, v));
        ASSERT_NE(nullptr, s);
        TLSSecurityParameters sp;
        transcript(sp, TLS_END_CLIENT);
        CertificateVerifyMsg m(v);
        SignatureSchemeList list;
        for (uint16_t c : r.serverList) list.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(c >> 8), uint8_t(c)));
        const bool ok = m.createSignature(s.get(), &sp, level, description, error, &list);
        if (r.expected == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(ALERT_HANDSHAKE_FAILURE, description);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(r.expected, wireOf(m.algorithm));
        const Bytes sig(m.signature.bytes(), m.signature.bytes() + m.signature.size());
        const LvHashAlgo h = TLSCipherSuiteBase::lvHashAlgoMap.at(m.algorithm.hash);
        EXPECT_TRUE(opensslVerify(*r.key, h, messages, sig, false));

        // The server checks it over its own copy of the transcript.
        TLSSecurityParameters serverSp;
        serverSp.init(false);
        serverSp.connectionEnd = TLS_END_SERVER;
        serverSp.updateHandshakeHash(messages.data(), messages.size());
        TlsPublicKey peer = publicKeyOf(*r.key);
        auto ss = suite(r.suite, TLS_END_SERVER, v);
        EXPECT_TRUE(m.verifySignature(ss.get(), peer, &serverSp, level, description, error, list)) << error;
        serverSp.updateHandshakeHash(messages.data(), 1);
        EXPECT_FALSE(m.verifySignature(ss.get(), peer, &serverSp, level, description, error, list));
        EXPECT_EQ(ALERT_DECRYPT_ERROR, description);
    }
}

TEST_F(CvTest, Tls13SignedContentBothWays)
{
    const VarLenInt<2> v = TLS_VERSION_34;
    struct Row {
        const char* what;
        EVP_PKEY** key;
        uint32_t suite;
        uint16_t scheme;
        TLSConnectionEnd signer;
    } rows[] = {
        {"server PSS SHA-256 over a SHA-384 transcript", &Keys::rsa, 0x1302, 0x0804, TLS_END_SERVER},
        {"client PSS SHA-512", &Keys::rsa, 0x1301, 0x0806, TLS_END_CLIENT},
        {"server ECDSA P-256", &Keys::ec, 0x1301, 0x0403, TLS_END_SERVER},
        {"client ECDSA", &Keys::ec, 0x1302, 0x0403, TLS_END_CLIENT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        load(*r.key);
        auto s = suite(r.suite, r.signer, v);
        TLSSecurityParameters sp;
        transcript(sp, r.signer);
        const LvHashAlgo th = s->getHash();
        const LvHashAlgo h = TLSCipherSuiteBase::lvHashAlgoMap.at(uint8_t(r.scheme & 0xFF) == 3 ? 4 : r.scheme & 0xFF);
        const Bytes content = tls13Content(r.signer == TLS_END_SERVER, digestOf(th, messages));
        const bool pss = (r.scheme >> 8) == 8;

        CertificateVerifyMsg m(v);
        m.algorithm = SignatureAndHashAlgorithm::fromWire(uint8_t(r.scheme >> 8), uint8_t(r.scheme));
        ASSERT_TRUE(m.createSignature(s.get(), &sp, level, description, error)) << error;
        EXPECT_TRUE(opensslVerify(*r.key, h, content, Bytes(m.signature.bytes(), m.signature.bytes() + m.signature.size()),
                                  pss));

        // A signature of libcrypto verified by the other side, whose own
        // side is the opposite one.
        TLSSecurityParameters peerSp;
        peerSp.init(false);
        peerSp.connectionEnd = r.signer == TLS_END_SERVER ? TLS_END_CLIENT : TLS_END_SERVER;
        peerSp.updateHandshakeHash(messages.data(), messages.size());
        CertificateVerifyMsg theirs(v);
        theirs.algorithm = m.algorithm;
        const Bytes sig = opensslSign(*r.key, h, content, pss);
        theirs.signature.assign(sig.data(), sig.size());
        TlsPublicKey peer = publicKeyOf(*r.key);
        const SignatureSchemeList offered = schemes({0x0403, 0x0804, 0x0806, 0x0401});
        EXPECT_TRUE(theirs.verifySignature(s.get(), peer, &peerSp, level, description, error, offered)) << error;
        // Checked with the signer's own side string, it fails.
        EXPECT_FALSE(theirs.verifySignature(s.get(), peer, &sp, level, description, error, offered));
        EXPECT_EQ(ALERT_DECRYPT_ERROR, description);
    }
}

TEST_F(CvTest, VerifyRefusesSchemes)
{
    TLSSecurityParameters sp;
    transcript(sp, TLS_END_SERVER);
    TlsPublicKey rsa = publicKeyOf(Keys::rsa), ec = publicKeyOf(Keys::ec);
    const SignatureSchemeList offered = schemes({0x0201, 0x0203, 0x0401, 0x0403, 0x0503, 0x0804});
    struct Row {
        const char* what;
        VarLenInt<2> version;
        uint16_t scheme;
        TlsPublicKey* key;
        std::size_t signatureLength;
    } rows[] = {
        {"empty signature", TLS_VERSION_33, 0x0401, &rsa, 0},
        {"longer than 32768", TLS_VERSION_33, 0x0401, &rsa, 32769},
        {"rsa_pkcs1 under TLS 1.3", TLS_VERSION_34, 0x0401, &rsa, 256},
        {"rsa_pkcs1_sha1 under TLS 1.3", TLS_VERSION_34, 0x0201, &rsa, 256},
        // RFC 9155 section 4: a server receiving MD5 or SHA-1 in a
        // CertificateVerify MUST abort with illegal_parameter, listed or not.
        {"rsa_pkcs1_sha1 under TLS 1.2", TLS_VERSION_33, 0x0201, &rsa, 256},
        {"ecdsa_sha1 under TLS 1.2", TLS_VERSION_33, 0x0203, &ec, 64},
        {"not offered", TLS_VERSION_33, 0x0501, &rsa, 256},
        {"PSS for an EC key", TLS_VERSION_34, 0x0804, &ec, 64},
        {"ECDSA for an RSA key", TLS_VERSION_33, 0x0403, &rsa, 64},
        {"ed25519", TLS_VERSION_34, 0x0807, &ec, 64},
        {"ecdsa_secp384r1_sha384 for a P-256 key", TLS_VERSION_34, 0x0503, &ec, 64},
    };
    auto s = suite(0x1301, TLS_END_SERVER, TLS_VERSION_34);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        static VarLenInt<2> v;
        v = r.version;
        CertificateVerifyMsg m(v);
        m.algorithm = SignatureAndHashAlgorithm::fromWire(uint8_t(r.scheme >> 8), uint8_t(r.scheme));
        const Bytes sig(r.signatureLength, 1);
        m.signature.assign(sig.data(), sig.size());
        EXPECT_FALSE(m.verifySignature(s.get(), *r.key, &sp, level, description, error, offered));
        EXPECT_EQ(ALERT_LEVEL_FATAL, level);
        EXPECT_EQ(ALERT_ILLEGAL_PARAMETER, description);
    }
    // Wire form: the scheme only from TLS 1.2 on; 08 04 stays 08 04.
    for (VarLenInt<2> ver : {TLS_VERSION_33, VarLenInt<2>(0x0301)}) {
        static VarLenInt<2> v;
        v = ver;
        CertificateVerifyMsg m(v);
        m.algorithm = SignatureAndHashAlgorithm::fromWire(8, 4);
        const Bytes sig = {1, 2, 3};
        m.signature.assign(sig.data(), sig.size());
        m.updateLength();
        OutputBuffer out;
        m.write(out);
        const Bytes expect = ver == TLS_VERSION_33 ? Bytes{15, 0, 0, 7, 8, 4, 0, 3, 1, 2, 3}
                                                   : Bytes{15, 0, 0, 5, 0, 3, 1, 2, 3};
        EXPECT_EQ(expect, Bytes(out.data.begin(), out.data.end()));
    }
}


// ---- real peers ----

// A shell command line run in `dir` as the leader of its own process group,
// its output to `log`; the group is stopped when the object goes, also when
// the test fails.
class Child {
public:
    Child(const std::string& dir, const std::string& cmd, const std::string& log)
    {
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            FILE* out = freopen(log.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0) _exit(126);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) setpgid(pid, pid);
    }
    ~Child()
    {
        if (pid <= 0) return;
        kill(-pid, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid = -1;
};

std::string slurp(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The port of "ACCEPT 127.0.0.1:<port>" in the server's log; 0 after 10 s.
int waitForAccept(const std::string& log)
{
    for (int i = 0; i < 200; ++i) {
        const std::string text = slurp(log);
        const std::size_t at = text.find("ACCEPT 127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return std::atoi(text.c_str() + at + 17);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

struct Fd {
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

void setTimeouts(int fd)
{
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    setTimeouts(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const Bytes& b)
{
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool recvAll(int fd, unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

Bytes record(uint8_t type, uint16_t version, const Bytes& payload)
{
    Bytes r = {type, uint8_t(version >> 8), uint8_t(version), uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

Bytes handshake(uint8_t type, const Bytes& body)
{
    Bytes m = {type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

void put16(Bytes& b, std::size_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Plaintext handshake messages from the peer, each whole with its header,
// until one of type `last` has arrived (at most 64 records).
bool readHandshakes(int fd, uint8_t last, std::vector<Bytes>& out)
{
    Bytes pending;
    for (int records = 0; records < 64; ++records) {
        unsigned char h[5];
        if (!recvAll(fd, h, 5)) return false;
        Bytes payload(std::size_t(h[3]) << 8 | h[4]);
        if (!recvAll(fd, payload.data(), payload.size())) return false;
        if (h[0] == 21) return false;  // an alert
        if (h[0] != 22) continue;
        pending.insert(pending.end(), payload.begin(), payload.end());
        while (pending.size() >= 4) {
            const std::size_t n = std::size_t(pending[1]) << 16 | std::size_t(pending[2]) << 8 | pending[3];
            if (pending.size() < n + 4) break;
            out.emplace_back(pending.begin(), pending.begin() + static_cast<long>(n + 4));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(n + 4));
            if (out.back()[0] == last) return true;
        }
    }
    return false;
}

std::unique_ptr<TLSMsg> parse(const Bytes& message, TLSKeyExchangeAlgorithm kex, const VarLenInt<2>& version)
{
    InputBuffer in;
    in.add(message.data(), message.size());
    TLSMsg* raw = nullptr;
    const IOStatus r = HandshakeMsg::ReadHandshakeMsg(kex, LV_HASH_DHF_ALGO_SHA256, nullptr, version, 0, in, &raw);
    EXPECT_EQ(IO_OK, r) << "message type " << int(message[0]);
    std::unique_ptr<TLSMsg> m(raw);
    if (m) {
        OutputBuffer back;
        m->write(back);
        EXPECT_EQ(message, Bytes(back.data.begin(), back.data.end())) << "message type " << int(message[0]);
    }
    return m;
}

struct FlightRow;

// Keys and certificates of the peers, made once with the command line.
class KxPeerTest : public KxTest {
protected:
    static void SetUpTestSuite()
    {
        KxTest::SetUpTestSuite();
        dir = new suitetest::ScratchDir();
        ASSERT_TRUE(suitetest::run(*dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem "
                                         "-subj /CN=rsa -days 2"));
        ASSERT_TRUE(suitetest::run(*dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                                         "-keyout ec.key -out ec.pem -subj /CN=ec -days 2"));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static Bytes certDer(const char* name)
    {
        suitetest::X509Ptr x(suitetest::loadPemCert(dir->file(std::string(name) + ".pem")));
        return suitetest::i2dBytes<Bytes>(x.get(), i2d_X509);
    }
    static EVP_PKEY* loadKey(const char* name)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(dir->file(std::string(name) + ".key").c_str(), "r"),
                                                      BIO_free);
        return PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    }
    void checkServerFlight(const FlightRow& r, int port, const std::string& log);
    static suitetest::ScratchDir* dir;
};
suitetest::ScratchDir* KxPeerTest::dir = nullptr;

Bytes clientHello(uint16_t version, uint16_t suite, const Bytes& random, const std::vector<uint16_t>& sigalgs)
{
    Bytes b = {uint8_t(version >> 8), uint8_t(version)};
    b.insert(b.end(), random.begin(), random.end());
    b.push_back(0);
    put16(b, 4);
    put16(b, suite);
    put16(b, 0x00FF);
    b.push_back(1);
    b.push_back(0);
    Bytes ext;
    if (!sigalgs.empty()) {
        put16(ext, 13);
        put16(ext, 2 + 2 * sigalgs.size());
        put16(ext, 2 * sigalgs.size());
        for (uint16_t s : sigalgs) put16(ext, s);
    }
    const Bytes groups = {0x00, 0x0a, 0x00, 0x06, 0x00, 0x04, 0x00, 0x17, 0x00, 0x18,
                          0x00, 0x0b, 0x00, 0x02, 0x01, 0x00};
    ext.insert(ext.end(), groups.begin(), groups.end());
    put16(b, ext.size());
    b.insert(b.end(), ext.begin(), ext.end());
    return handshake(HT_CLIENT_HELLO, b);
}

// One suite's server flight, as the peer answers a ClientHello that offers
// only that suite.
struct FlightRow {
    const char* what;
    uint16_t version;
    uint16_t suite;
    TLSKeyExchangeAlgorithm kex;
    const char* key;
    std::vector<uint16_t> sigalgs;
    bool requestCertificate;
};

// The peer's flight parses and writes back byte for byte, and the
// ServerKeyExchange verifies with the key of its certificate over both
// randoms (and not over others).
void KxPeerTest::checkServerFlight(const FlightRow& r, int port, const std::string& log)
{
    Fd fd(connectTo(port));
    ASSERT_GE(fd.fd, 0);
    const Bytes random = randomBytes(32);
    ASSERT_TRUE(sendAll(fd.fd, record(22, 0x0301, clientHello(r.version, r.suite, random, r.sigalgs))));
    std::vector<Bytes> flight;
    ASSERT_TRUE(readHandshakes(fd.fd, HT_SERVER_HELLO_DONE, flight)) << slurp(log);
    ASSERT_GE(flight.size(), 3u);
    ASSERT_EQ(HT_SERVER_HELLO, flight[0][0]);
    const VarLenInt<2> version(std::size_t(flight[0][4]) << 8 | flight[0][5]);
    ASSERT_EQ(r.version, version.value);

    TLSSecurityParameters sp;
    sp.init(false);
    memcpy(sp.clientRandom, random.data(), 32);
    memcpy(sp.serverRandom, flight[0].data() + 6, 32);
    sp.session.version = version;
    sp.session.cipherSuite = r.suite;

    TlsPublicKey serverKey;
    bool sawKeyExchange = false, sawRequest = false;
    for (std::size_t i = 1; i < flight.size(); ++i) {
        std::unique_ptr<TLSMsg> m = parse(flight[i], r.kex, version);
        ASSERT_NE(nullptr, m);
        if (auto* c = dynamic_cast<CertificateMsg*>(m.get())) {
            ASNsequenceList<SignedCertificate> list;
            ASSERT_EQ(1, c->getCertificates(list));
            EXPECT_EQ(certDer(r.key), Bytes(c->certificates[0].bytes(),
                                            c->certificates[0].bytes() + c->certificates[0].size()));
            serverKey = publicKeyOf([&] {
                MemFile spki;
                list.GetAt(list.GetHeadPosition())->tbsCertificate.subjectPublicKeyInfo.write(&spki);
                return Bytes(spki.pBuf, spki.pBuf + spki.len);
            }());
        } else if (auto* ske = dynamic_cast<ServerKeyExchangeMsg*>(m.get())) {
            sawKeyExchange = true;
            auto cs = suite(r.suite, TLS_END_CLIENT, version);
            EXPECT_TRUE(ske->verifySignature(cs.get(), serverKey, &sp, level, description, error,
                                             schemes({0x0804, 0x0401, 0x0501, 0x0403, 0x0503})))
                << error;
            sp.clientRandom[0] ^= 1;
            EXPECT_FALSE(ske->verifySignature(cs.get(), serverKey, &sp, level, description, error,
                                              schemes({0x0804, 0x0401, 0x0501, 0x0403, 0x0503})));
            EXPECT_EQ(ALERT_DECRYPT_ERROR, description);
            sp.clientRandom[0] ^= 1;
        } else if (auto* req = dynamic_cast<CertificateRequestMsg*>(m.get())) {
            sawRequest = true;
            EXPECT_TRUE(req->checkCrtType(CLIENT_CRT_RSA_SIGN));
            EXPECT_EQ(version == TLS_VERSION_33, !req->supportedSignatureAlgorithms.empty());
        }
    }
    EXPECT_EQ(r.kex != KEX_RSA, sawKeyExchange);
    EXPECT_EQ(r.requestCertificate, sawRequest);
}

// openssl s_server, for every key exchange but finite-field DH.
TEST_F(KxPeerTest, ServerFlightsOfOpensslVerify)
{
    const FlightRow rows[] = {
        {"TLS 1.0 RSA key exchange", 0x0301, 0x002F, KEX_RSA, "rsa", {}, false},
        {"TLS 1.1 ECDHE_RSA", 0x0302, 0xC013, KEX_ECDHE, "rsa", {}, true},
        {"TLS 1.2 ECDHE_RSA rsa_pss_rsae_sha256", 0x0303, 0xC02F, KEX_ECDHE, "rsa", {0x0804, 0x0401}, false},
        {"TLS 1.2 ECDHE_RSA rsa_pkcs1_sha384", 0x0303, 0xC030, KEX_ECDHE, "rsa", {0x0501}, true},
        {"TLS 1.2 ECDHE_ECDSA", 0x0303, 0xC02B, KEX_ECDHE, "ec", {0x0403}, true},
        {"TLS 1.2 ECDHE_ECDSA SHA-384 suite", 0x0303, 0xC024, KEX_ECDHE, "ec", {0x0503, 0x0403}, false},
    };
    for (const FlightRow& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string log = dir->file(std::string("server-") + std::to_string(r.suite) + ".log");
        Child server(dir->path(),
                     std::string("sleep 60 | openssl s_server -accept 127.0.0.1:0 -naccept 1 -cert ") + r.key +
                         ".pem -key " + r.key + ".key -cipher ALL:@SECLEVEL=0 -min_protocol TLSv1" +
                         (r.requestCertificate ? " -verify 1" : ""),
                     log);
        const int port = waitForAccept(log);
        ASSERT_NE(0, port) << slurp(log);
        checkServerFlight(r, port, log);
    }
}

// gnutls-serv for the finite-field DH suites (the machine's openssl may be
// built or configured without them), with and without a certificate request.
TEST_F(KxPeerTest, ServerFlightsOfGnutlsWithDheVerify)
{
    TLS_NEED_GNUTLS_SERVER();
    struct Row {
        FlightRow flight;
        const char* priority;
    } rows[] = {
        {{"TLS 1.0 DHE_RSA", 0x0301, 0x0033, KEX_DHE, "rsa", {}, false},
         "NORMAL:-VERS-ALL:+VERS-TLS1.0:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC"},
        {{"TLS 1.1 DHE_RSA, certificate request", 0x0302, 0x0039, KEX_DHE, "rsa", {}, true},
         "NORMAL:-VERS-ALL:+VERS-TLS1.1:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-256-CBC"},
        {{"TLS 1.2 DHE_RSA rsa_pkcs1_sha256", 0x0303, 0x0067, KEX_DHE, "rsa", {0x0401}, false},
         "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC:-MAC-ALL:+SHA256"},
        {{"TLS 1.2 DHE_RSA rsa_pss_rsae_sha256, certificate request", 0x0303, 0x006B, KEX_DHE, "rsa", {0x0804}, true},
         "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-256-CBC:-MAC-ALL:+SHA256"},
        {{"TLS 1.2 DHE_RSA 3DES rsa_pkcs1_sha384", 0x0303, 0x0016, KEX_DHE, "rsa", {0x0501}, false},
         "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+3DES-CBC"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flight.what);
        // gnutls-serv asks for a client certificate unless told not to.
        std::vector<std::string> options = {"--priority", r.priority, "--x509certfile", dir->file("rsa.pem"),
                                            "--x509keyfile", dir->file("rsa.key")};
        if (!r.flight.requestCertificate)
            options.push_back("--disable-client-cert");
        tlspeer::GnutlsServer server(*dir, "gnutls", options);
        ASSERT_NE(0, server.port) << server.why << "\n" << slurp(server.log);
        checkServerFlight(r.flight, server.port, server.log);
    }
}

// TLS1-PRF of libcrypto: the master secret for a premaster secret.
Bytes masterSecret(const Bytes& premaster, const Bytes& clientRandom, const Bytes& serverRandom, bool tls12)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr), EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> c(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    std::string seed = "master secret";
    seed.append(clientRandom.begin(), clientRandom.end());
    seed.append(serverRandom.begin(), serverRandom.end());
    char digest[16];
    strcpy(digest, tls12 ? "SHA256" : "MD5-SHA1");
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string("digest", digest, 0),
        OSSL_PARAM_construct_octet_string("secret", const_cast<unsigned char*>(premaster.data()), premaster.size()),
        OSSL_PARAM_construct_octet_string("seed", seed.data(), seed.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(48);
    EXPECT_EQ(1, EVP_KDF_derive(c.get(), out.data(), out.size(), params));
    return out;
}

std::string hexOf(const Bytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// openssl s_client authenticates with its certificate to a server flight
// made of our messages: its CertificateVerify verifies over the transcript,
// and its RSA-encrypted premaster secret gives the master secret of its key
// log.
TEST_F(KxPeerTest, ClientFlightOfOpensslVerifies)
{
    struct Row {
        const char* what;
        uint16_t version;
        const char* clientKey;
        std::vector<uint16_t> requestSchemes;
        uint16_t expected;  // the scheme the client must take (0: none on the wire)
    } rows[] = {
        {"TLS 1.2 RSA client key, PKCS#1", 0x0303, "rsa", {0x0401}, 0x0401},
        {"TLS 1.2 RSA client key, PSS", 0x0303, "rsa", {0x0804}, 0x0804},
        {"TLS 1.2 EC client key", 0x0303, "ec", {0x0503, 0x0403}, 0},
        {"TLS 1.1 RSA client key", 0x0302, "rsa", {}, 0},
        {"TLS 1.0 EC client key", 0x0301, "ec", {}, 0},
    };
    suitetest::Pkey serverKey(loadKey("rsa"));
    ASSERT_NE(nullptr, serverKey);
    load(serverKey.get());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fd listener(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(listener.fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
        ASSERT_EQ(0, listen(listener.fd, 1));
        socklen_t len = sizeof a;
        getsockname(listener.fd, reinterpret_cast<sockaddr*>(&a), &len);
        const int port = ntohs(a.sin_port);
        const char* proto = r.version == 0x0303 ? "-tls1_2" : r.version == 0x0302 ? "-tls1_1" : "-tls1";
        const std::string log = dir->file("client.log");
        const std::string keylog = dir->file(std::string("keys-") + std::to_string(port) + ".txt");
        Child client(dir->path(),
                     std::string("sleep 30 | exec openssl s_client -connect 127.0.0.1:") + std::to_string(port) +
                         " " + proto + " -cipher AES128-SHA:@SECLEVEL=0 -cert " + r.clientKey + ".pem -key " +
                         r.clientKey + ".key -keylogfile " + keylog,
                     log);
        timeval tv{10, 0};
        setsockopt(listener.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Fd fd(accept(listener.fd, nullptr, nullptr));
        ASSERT_GE(fd.fd, 0) << slurp(log);
        setTimeouts(fd.fd);

        std::vector<Bytes> hello;
        ASSERT_TRUE(readHandshakes(fd.fd, HT_CLIENT_HELLO, hello));
        const Bytes& ch = hello.back();
        const VarLenInt<2> offered(std::size_t(ch[4]) << 8 | ch[5]);
        const Bytes clientRandom(ch.begin() + 6, ch.begin() + 38);
        const Bytes serverRandom = randomBytes(32);
        static VarLenInt<2> version;
        version = VarLenInt<2>(r.version);

        Bytes sh = {uint8_t(r.version >> 8), uint8_t(r.version)};
        sh.insert(sh.end(), serverRandom.begin(), serverRandom.end());
        sh.insert(sh.end(), {0, 0x00, 0x2F, 0, 0x00, 0x05, 0xff, 0x01, 0x00, 0x01, 0x00});
        std::vector<Bytes> ours = {handshake(HT_SERVER_HELLO, sh)};
        CertificateMsg cert(&ctx);
        const Bytes serverCert = certDer("rsa");
        cert.addCertificate(serverCert.data(), serverCert.size());
        CertificateRequestMsg req(version);
        req.addCrtType(CLIENT_CRT_RSA_SIGN);
        req.addCrtType(CLIENT_CRT_ECDSA_SIGN);
        for (uint16_t s : r.requestSchemes) {
            const SignatureAndHashAlgorithm a = SignatureAndHashAlgorithm::fromWire(uint8_t(s >> 8), uint8_t(s));
            req.addSupportedSignatureAlgorithm(a.hash, a.signature);
        }
        ServerHelloDoneMsg done;
        for (const HandshakeMsg* m : std::initializer_list<const HandshakeMsg*>{&cert, &req, &done}) {
            OutputBuffer out;
            m->write(out);
            ours.emplace_back(out.data.begin(), out.data.end());
        }
        Bytes flight;
        for (const Bytes& m : ours) flight.insert(flight.end(), m.begin(), m.end());
        ASSERT_TRUE(sendAll(fd.fd, record(22, r.version, flight)));

        std::vector<Bytes> theirs;
        ASSERT_TRUE(readHandshakes(fd.fd, HT_CERTIFICATE_VERIFY, theirs)) << slurp(log);
        ASSERT_EQ(3u, theirs.size());

        TLSSecurityParameters sp;
        sp.init(false);
        sp.connectionEnd = TLS_END_SERVER;
        sp.session.version = version;
        sp.session.cipherSuite = 0x002F;
        sp.updateHandshakeHash(ch.data(), ch.size());
        for (const Bytes& m : ours) sp.updateHandshakeHash(m.data(), m.size());
        sp.updateHandshakeHash(theirs[0].data(), theirs[0].size());
        sp.updateHandshakeHash(theirs[1].data(), theirs[1].size());

        std::unique_ptr<TLSMsg> peerCert = parse(theirs[0], KEX_RSA, version);
        std::unique_ptr<TLSMsg> kx = parse(theirs[1], KEX_RSA, version);
        std::unique_ptr<TLSMsg> cv = parse(theirs[2], KEX_RSA, version);
        ASSERT_NE(nullptr, peerCert);
        ASSERT_NE(nullptr, kx);
        ASSERT_NE(nullptr, cv);
        auto* verify = static_cast<CertificateVerifyMsg*>(cv.get());
        if (r.expected != 0) {
            EXPECT_EQ(r.expected, wireOf(verify->algorithm));
        }
        TlsPublicKey clientKey = publicKeyOfCert(certDer(r.clientKey));
        auto s = suite(0x002F, TLS_END_SERVER, version);
        SignatureSchemeList offeredSchemes;
        for (uint16_t c : r.requestSchemes) offeredSchemes.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(c >> 8), uint8_t(c)));
        EXPECT_TRUE(verify->verifySignature(s.get(), clientKey, &sp, level, description, error, offeredSchemes))
            << error;
        // One more byte in the transcript and it no longer verifies.
        sp.updateHandshakeHash(theirs[2].data(), 1);
        EXPECT_FALSE(verify->verifySignature(s.get(), clientKey, &sp, level, description, error, offeredSchemes));
        EXPECT_EQ(ALERT_DECRYPT_ERROR, description);

        // The premaster secret decrypts to what the client derived its master secret from.
        auto* cke = static_cast<ClientKeyExchangeMsg*>(kx.get());
        Bytes premaster(48);
        ASSERT_EQ(IO_OK, cke->decryptPreMasterSecret(s.get(), premaster.data(), 48, offered));
        EXPECT_EQ(offered.value >> 8, premaster[0]);
        EXPECT_EQ(offered.value & 0xFF, premaster[1]);
        std::string keys;
        for (int i = 0; i < 100 && keys.find('\n') == std::string::npos; ++i) {
            keys = slurp(keylog);
            if (keys.find('\n') == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string line =
            "CLIENT_RANDOM " + hexOf(clientRandom) + " " +
            hexOf(masterSecret(premaster, clientRandom, serverRandom, r.version == 0x0303));
        EXPECT_NE(std::string::npos, keys.find(line)) << keys;
        // Told another offered version, the server gets other bytes.
        Bytes substitute(48);
        ASSERT_EQ(IO_OK, cke->decryptPreMasterSecret(s.get(), substitute.data(), 48, VarLenInt<2>(0x0300)));
        EXPECT_NE(premaster, substitute);
    }
}

}  // namespace
