// TLS 1.3 records on the wire: under which keys the server's alerts go,
// what becomes of records that come with the ClientHello, and early data the
// server declines. A small client of the test's own writes the records byte
// by byte, derives the traffic keys from the transcript (HKDF by the
// library; SHA-256, ECDH and AES-GCM by libcrypto) and opens each record the
// server sends with the keys the RFC puts it under, so that an alert under
// the application keys is told from one under the handshake keys. Our own
// client and `openssl s_client` then read the server's alerts after its
// Finished, and `openssl s_client` falls back from 0-RTT under a ticket of
// another server.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlssecurityparameters.h"
#include "src/src/tls/tlsserverconnection.h"
#include "suite_cli.h"

using namespace TLSAPI;
using tlspeer::Bytes;
using tlspeer::cat;
using tlspeer::framed;
using tlspeer::plainRecord;
using tlspeer::Record;

namespace {

constexpr LvHashAlgo kSha256 = LV_HASH_DHF_ALGO_SHA256;

void setOpt(TLSContext& c, TLSOption id, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    c.setOption(id, b, 4);
}

void put16(Bytes& b, std::size_t v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

Bytes vec8(const Bytes& body) { return cat({{static_cast<unsigned char>(body.size())}, body}); }

Bytes vec16(const Bytes& body)
{
    Bytes b;
    put16(b, body.size());
    return cat({b, body});
}

Bytes ext(unsigned type, const Bytes& data)
{
    Bytes b;
    put16(b, type);
    return cat({b, vec16(data)});
}

Bytes sha256(const Bytes& data)
{
    Bytes h(32);
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), h.data(), &n, EVP_sha256(), nullptr);
    return h;
}

Bytes expandLabel(const Bytes& secret, const std::string& label, const Bytes& context, std::size_t n)
{
    Bytes out(n);
    if (context.empty())
        TLSSecurityParameters::HKDF_expand_label(kSha256, secret.data(), secret.size(), label, out.data(), n);
    else
        TLSSecurityParameters::HKDF_expand_label(kSha256, secret.data(), secret.size(), label, context.data(),
                                                 context.size(), out.data(), n);
    return out;
}

Bytes extract(const Bytes& salt, const Bytes& ikm)
{
    Bytes out(32);
    TLSSecurityParameters::HKDF_extract(kSha256, salt.data(), salt.size(), ikm.data(), ikm.size(), out.data(), 32);
    return out;
}

const char* const kPlaintext = "plaintext";
const char* const kHandshakeKeys = "handshake keys";
const char* const kApplicationKeys = "application keys";

// One direction of TLS_AES_128_GCM_SHA256 traffic.
struct Traffic {
    Bytes key, iv;
    uint64_t seq = 0;

    static Traffic of(const Bytes& secret)
    {
        return {expandLabel(secret, "key", {}, 16), expandLabel(secret, "iv", {}, 12), 0};
    }
    bool ready() const { return !key.empty(); }
    Bytes nonce() const
    {
        Bytes n = iv;
        for (int i = 0; i < 8; ++i) n[4 + i] ^= static_cast<unsigned char>(seq >> (56 - 8 * i));
        return n;
    }
    Bytes seal(uint8_t type, const Bytes& content)
    {
        Bytes inner = cat({content, {type}});
        Bytes aad = {23, 3, 3};
        put16(aad, inner.size() + 16);
        const Bytes body = tlstest::Oracle::gcmSeal(EVP_aes_128_gcm(), key, nonce(), aad, inner);
        ++seq;
        return plainRecord(23, 0x0303, body);
    }
    // Opens `r` at the next sequence number, which moves on only when it opens.
    bool open(const Record& r, uint8_t& type, Bytes& content)
    {
        if (!ready() || r.type != 23 || r.body.size() < 17) return false;
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        const Bytes n = nonce();
        Bytes aad = {23, 3, 3};
        put16(aad, r.body.size());
        const std::size_t len = r.body.size() - 16;
        Bytes plain(len + 16);
        int outl = 0;
        Bytes tag(r.body.end() - 16, r.body.end());
        if (EVP_DecryptInit_ex(c.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
            EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key.data(), n.data()) != 1 ||
            EVP_DecryptUpdate(c.get(), nullptr, &outl, aad.data(), static_cast<int>(aad.size())) != 1 ||
            EVP_DecryptUpdate(c.get(), plain.data(), &outl, r.body.data(), static_cast<int>(len)) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
            EVP_DecryptFinal_ex(c.get(), plain.data() + outl, &outl) != 1)
            return false;
        plain.resize(len);
        while (!plain.empty() && plain.back() == 0) plain.pop_back();
        if (plain.empty()) return false;
        type = plain.back();
        plain.pop_back();
        content = plain;
        ++seq;
        return true;
    }
};

std::vector<Record> recordsOf(const Bytes& wire)
{
    std::vector<Record> out;
    std::size_t p = 0;
    while (p + 5 <= wire.size()) {
        Record r;
        r.type = wire[p];
        r.version = static_cast<uint16_t>(wire[p + 1] << 8 | wire[p + 2]);
        const std::size_t end = std::min(wire.size(), p + 5 + (std::size_t(wire[p + 3]) << 8 | wire[p + 4]));
        r.body.assign(wire.begin() + static_cast<long>(p + 5), wire.begin() + static_cast<long>(end));
        out.push_back(r);
        p = end;
    }
    return out;
}

const Bytes kRetryRandom = tlspeer::fromHex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");

// The client of this test: P-256, TLS_AES_128_GCM_SHA256, the record and
// handshake bytes written here.
struct RawClient {
    RawClient() : key(EVP_EC_gen("P-256"), EVP_PKEY_free)
    {
        std::size_t n = 0;
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &n);
        point.resize(n);
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), n, &n);
    }

    // A ClientHello record; without `share` the key_share list is empty (the
    // server asks again), with `earlyData` it offers 0-RTT under a ticket the
    // server never issued.
    Bytes hello(bool share, bool earlyData)
    {
        return helloWith(share, earlyData ? cat({ext(42, {}), pskOffer(vec8({1}))}) : Bytes());
    }
    // psk_key_exchange_modes of `modes` (none when empty) and a
    // pre_shared_key under a ticket the server never issued.
    static Bytes pskOffer(const Bytes& modes)
    {
        Bytes identity = vec16(Bytes(16, 0x77));
        identity.insert(identity.end(), {0, 0, 0x10, 0});
        return cat({modes.empty() ? Bytes() : ext(45, modes),
                    ext(41, cat({vec16(identity), vec16(vec8(Bytes(32, 0x55)))}))});
    }
    // A ClientHello record with `more` after the usual extensions.
    Bytes helloWith(bool share, const Bytes& more)
    {
        const Bytes message = helloMessage(share, more);
        transcript = cat({transcript, message});
        return plainRecord(22, 0x0301, message);
    }
    Bytes helloMessage(bool share, const Bytes& more) const
    {
        const Bytes exts = cat({ext(43, vec8({3, 4})), ext(10, vec16({0, 23})),
                                ext(13, vec16({4, 3, 8, 4, 8, 5, 8, 6, 5, 3, 6, 3})),
                                ext(51, vec16(share ? cat({{0, 23}, vec16(point)}) : Bytes())), more});
        Bytes body = {3, 3};
        body = cat({body, Bytes(32, 0x5A), vec8(Bytes(32, 0x33)), vec16({0x13, 0x01}), vec8({0}), vec16(exts)});
        return framed(1, body);
    }

    // A ticket of a NewSessionTicket and the PSK it stands for.
    struct Ticket {
        Bytes identity, psk;
        uint32_t ageAdd = 0;
    };
    // The first ticket among `records` after the server's Finished, under
    // the server's application keys; the PSK from this connection's
    // resumption secret (the transcript ends with the client's Finished).
    bool ticketOf(const std::vector<Record>& records, Ticket& t)
    {
        const Bytes resumption = expandLabel(master, "res master", sha256(transcript), 32);
        for (const Record& r : records) {
            uint8_t type = 0;
            Bytes content;
            if (!serverAp.open(r, type, content) || type != 22) return false;
            for (const Bytes& m : tlspeer::splitHandshake(content)) {
                if (m[0] != 4 || m.size() < 4 + 9) continue;
                std::size_t p = 4 + 4;
                t.ageAdd = static_cast<uint32_t>(m[p]) << 24 | m[p + 1] << 16 | m[p + 2] << 8 | m[p + 3];
                p += 4;
                const Bytes nonce(m.begin() + static_cast<long>(p + 1), m.begin() + static_cast<long>(p + 1 + m[p]));
                p += 1 + m[p];
                const std::size_t n = std::size_t(m[p]) << 8 | m[p + 1];
                t.identity.assign(m.begin() + static_cast<long>(p + 2), m.begin() + static_cast<long>(p + 2 + n));
                t.psk = expandLabel(resumption, "resumption", nonce, 32);
                return true;
            }
        }
        return false;
    }
    // A ClientHello record offering `t` with psk_key_exchange_modes `modes`,
    // its binder over the transcript so far and the hello up to the binders
    // (RFC 8446 4.2.11.2); a ServerHello that selects it keys with its PSK.
    Bytes helloWithTicket(bool share, const Bytes& modes, const Ticket& t)
    {
        Bytes identity = vec16(t.identity);
        const uint32_t age = t.ageAdd;  // an age of 0 ms
        identity.insert(identity.end(), {static_cast<unsigned char>(age >> 24), static_cast<unsigned char>(age >> 16),
                                         static_cast<unsigned char>(age >> 8), static_cast<unsigned char>(age)});
        Bytes message =
            helloMessage(share, cat({ext(45, modes), ext(41, cat({vec16(identity), vec16(vec8(Bytes(32, 0)))}))}));
        const Bytes truncated(message.begin(), message.end() - (2 + 1 + 32));
        const Bytes zeros(32, 0);
        const Bytes binderKey = expandLabel(extract(zeros, t.psk), "res binder", sha256({}), 32);
        const Bytes k = expandLabel(binderKey, "finished", {}, 32);
        const Bytes th = sha256(cat({transcript, truncated}));
        unsigned n = 0;
        HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()), th.data(), th.size(), &message[message.size() - 32],
             &n);
        transcript = cat({transcript, message});
        psk = t.psk;
        return plainRecord(22, 0x0301, message);
    }

    // Reads the server's first flight from `records`: a HelloRetryRequest
    // (then true with `retried` set), or ServerHello, change_cipher_spec and
    // the protected flight up to the server's Finished. `next` is the first
    // record after it.
    bool readFlight(const std::vector<Record>& records, std::size_t& next)
    {
        next = 0;
        retried = false;
        if (records.empty() || records[0].type != 22) return false;
        const Bytes& sh = records[0].body;
        if (sh.size() < 4 + 2 + 32 || sh[0] != 2) return false;
        if (Bytes(sh.begin() + 6, sh.begin() + 38) == kRetryRandom) {
            // The transcript restarts from the hash of the first hello.
            transcript = cat({{254, 0, 0, 32}, sha256(transcript), sh});
            retried = true;
            for (next = 1; next < records.size() && records[next].type == 20;) ++next;
            return true;
        }
        transcript = cat({transcript, sh});
        const Bytes shared = sharedSecret(sh);
        if (shared.empty()) return false;
        const Bytes zeros(32, 0);
        pskSelected = !psk.empty() && extensionOf(sh, 41) != nullptr;
        const Bytes early = extract(zeros, pskSelected ? psk : zeros);
        const Bytes hs = extract(expandLabel(early, "derived", sha256({}), 32), shared);
        clientHsSecret = expandLabel(hs, "c hs traffic", sha256(transcript), 32);
        serverHs = Traffic::of(expandLabel(hs, "s hs traffic", sha256(transcript), 32));
        clientHs = Traffic::of(clientHsSecret);
        master = extract(expandLabel(hs, "derived", sha256({}), 32), zeros);

        Bytes stream;
        for (next = 1; next < records.size(); ++next) {
            const Record& r = records[next];
            if (r.type == 20) continue;
            uint8_t type = 0;
            Bytes content;
            if (!serverHs.open(r, type, content) || type != 22) return false;
            stream = cat({stream, content});
            for (const Bytes& m : tlspeer::splitHandshake(stream)) {
                transcript = cat({transcript, m});
                if (m[0] == 13) certificateRequestContext.assign(m.begin() + 5, m.begin() + 5 + m[4]);
                if (m[0] == 20) {
                    serverAp = Traffic::of(expandLabel(master, "s ap traffic", sha256(transcript), 32));
                    clientAp = Traffic::of(expandLabel(master, "c ap traffic", sha256(transcript), 32));
                    ++next;
                    return true;
                }
            }
            std::size_t rest = 0;
            tlspeer::splitHandshake(stream, &rest);
            stream.erase(stream.begin(), stream.end() - static_cast<long>(rest));
        }
        return false;
    }

    // Where the data of the extension `type` of the ServerHello `sh` starts,
    // or null.
    static const unsigned char* extensionOf(const Bytes& sh, unsigned type)
    {
        std::size_t p = 4 + 2 + 32;
        p += 1 + sh[p];
        p += 2 + 1;
        if (p + 2 > sh.size()) return nullptr;
        const std::size_t end = p + 2 + (std::size_t(sh[p]) << 8 | sh[p + 1]);
        for (p += 2; p + 4 <= end && end <= sh.size();) {
            const std::size_t len = std::size_t(sh[p + 2]) << 8 | sh[p + 3];
            if ((unsigned(sh[p]) << 8 | sh[p + 1]) == type && p + 4 + len <= end) return &sh[p + 4];
            p += 4 + len;
        }
        return nullptr;
    }

    // The ECDH secret with the share of the ServerHello `sh`.
    Bytes sharedSecret(const Bytes& sh) const
    {
        std::size_t p = 4 + 2 + 32;
        p += 1 + sh[p];
        p += 2 + 1;
        if (p + 2 > sh.size()) return {};
        const std::size_t end = p + 2 + (std::size_t(sh[p]) << 8 | sh[p + 1]);
        for (p += 2; p + 4 <= end && end <= sh.size();) {
            const unsigned type = sh[p] << 8 | sh[p + 1];
            const std::size_t len = std::size_t(sh[p + 2]) << 8 | sh[p + 3];
            if (type == 51 && len > 4) {
                const Bytes peerPoint(sh.begin() + static_cast<long>(p + 8),
                                      sh.begin() + static_cast<long>(p + 4 + len));
                std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> peer(EVP_PKEY_new(), EVP_PKEY_free);
                std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> c(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                             EVP_PKEY_CTX_free);
                std::size_t n = 0;
                if (EVP_PKEY_copy_parameters(peer.get(), key.get()) != 1 ||
                    EVP_PKEY_set1_encoded_public_key(peer.get(), peerPoint.data(), peerPoint.size()) != 1 ||
                    EVP_PKEY_derive_init(c.get()) != 1 || EVP_PKEY_derive_set_peer(c.get(), peer.get()) != 1 ||
                    EVP_PKEY_derive(c.get(), nullptr, &n) != 1)
                    return {};
                Bytes s(n);
                if (EVP_PKEY_derive(c.get(), s.data(), &n) != 1) return {};
                return s;
            }
            p += 4 + len;
        }
        return {};
    }

    // The Finished message the server expects now.
    Bytes finished() const
    {
        const Bytes k = expandLabel(clientHsSecret, "finished", {}, 32);
        const Bytes th = sha256(transcript);
        Bytes mac(32);
        unsigned n = 0;
        HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()), th.data(), th.size(), mac.data(), &n);
        return framed(20, mac);
    }
    // A handshake message of ours, sealed under the client's handshake keys.
    Bytes sealHandshake(const Bytes& message)
    {
        transcript = cat({transcript, message});
        return clientHs.seal(22, message);
    }

    // Which keys `r` is under, and its alert description when it is one.
    const char* keysOf(const Record& r, int& alert)
    {
        alert = -1;
        uint8_t type = 0;
        Bytes content;
        const char* keys = nullptr;
        if (r.type == 21) {
            keys = kPlaintext;
            content = r.body;
            type = 21;
        } else if (serverAp.open(r, type, content)) {
            keys = kApplicationKeys;
        } else if (serverHs.open(r, type, content)) {
            keys = kHandshakeKeys;
        } else {
            return "none that the client has";
        }
        if (type == 21 && content.size() == 2) alert = content[1];
        return keys;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
    Bytes point;
    Bytes transcript;
    Bytes clientHsSecret, master;
    Traffic clientHs, serverHs, clientAp, serverAp;
    Bytes certificateRequestContext;
    bool retried = false;
    Bytes psk;                 // of the ticket offered
    bool pskSelected = false;  // the ServerHello took it
};

// A server with a P-256 certificate, TLS 1.2 and 1.3 as the factory sets
// them; `clientAuth` as TLS_REQUIRE_CLIENT_AUTH.
struct Server {
    explicit Server(uint32_t clientAuth = 0)
    {
        const TLSCipherSuite suites[] = {0x1301, 0xC02B};
        EXPECT_EQ(0, tls.setCipherSuites(suites, 2));
        setOpt(tls, TLS_IGNORE_CRL_CHECK, 1);
        setOpt(tls, TLS_REQUIRE_CLIENT_AUTH, clientAuth);
    }
    std::unique_ptr<TLSServerConnection> session()
    {
        TLSSession* s = nullptr;
        EXPECT_EQ(0, tls.createSession(&s, &core.ctx)) << tls.errorText;
        return std::unique_ptr<TLSServerConnection>(dynamic_cast<TLSServerConnection*>(s));
    }
    tlspeer::SessionCore core{"srv-ec"};
    TLSContext tls{false};
};

struct Answer {
    int status = -1;
    std::vector<Record> records;
};

Answer feed(TLSConnection& conn, const Bytes& bytes)
{
    OutputBuffer toSend, appData;
    long n = static_cast<long>(bytes.size());
    Answer a;
    a.status = conn.unprotect(bytes.data(), &n, toSend, appData);
    a.records = recordsOf(tlspeer::bytesOf(toSend));
    return a;
}

const Bytes kCcs = plainRecord(20, 0x0303, {1});

// Records of type application_data whose body is no record of ours: 0-RTT
// data under keys the server does not have.
Bytes undecryptable(std::size_t bodyLength, std::size_t count = 1)
{
    Bytes out;
    for (std::size_t i = 0; i < count; ++i)
        out = cat({out, plainRecord(23, 0x0303, tlstest::pattern(bodyLength, static_cast<unsigned>(i)))});
    return out;
}

class Tls13Conformance : public ::testing::Test {
protected:
    void SetUp() override { SUITE_NEED(tlspeer::sessionPki().ok, "openssl could not make the test PKI", "openssl"); }
};

// ---- alerts after the server's Finished

TEST_F(Tls13Conformance, AlertsAfterTheServersFinishedAreUnderItsApplicationKeys)
{
    struct Case {
        const char* rule;
        uint32_t clientAuth;
        std::function<Bytes(RawClient&)> send;  // the client's records after the server's flight
        int alert;
    };
    const Case cases[] = {
        {"RFC 8446 4.4.4, 6.2: a Finished that does not verify is decrypt_error", 0,
         [](RawClient& c) { return c.clientHs.seal(22, framed(20, Bytes(32, 0x42))); }, ALERT_DECRYPT_ERROR},
        {"RFC 8446 4.4.4, 6.2: a Finished of the wrong length is decode_error", 0,
         [](RawClient& c) { return c.clientHs.seal(22, framed(20, Bytes(31, 0x42))); }, ALERT_DECODE_ERROR},
        {"RFC 8446 5, D.4: a second change_cipher_spec is unexpected_message", 0,
         [](RawClient&) { return cat({kCcs, kCcs}); }, ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 2, 5.1: application data before the client's Finished is unexpected_message", 0,
         [](RawClient& c) { return c.clientHs.seal(23, {'G', 'E', 'T'}); }, ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 4.4.2.4: no certificate where one is required is certificate_required", 1,
         [](RawClient& c) { return c.sealHandshake(framed(11, cat({vec8(c.certificateRequestContext), {0, 0, 0}}))); },
         ALERT_CERTIFICATE_REQUIRED},
    };
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        Server server(k.clientAuth);
        auto conn = server.session();
        ASSERT_TRUE(conn);
        RawClient client;
        const Answer first = feed(*conn, client.hello(true, false));
        ASSERT_EQ(0, first.status) << conn->errorText;
        std::size_t next = 0;
        ASSERT_TRUE(client.readFlight(first.records, next));
        EXPECT_EQ(next, first.records.size());

        const Answer a = feed(*conn, k.send(client));
        EXPECT_EQ(3, a.status);
        ASSERT_EQ(1u, a.records.size());
        int alert = -1;
        EXPECT_STREQ(kApplicationKeys, client.keysOf(a.records[0], alert));
        EXPECT_EQ(k.alert, alert);
    }();
}

// ---- records that come with the ClientHello, and declined early data

TEST_F(Tls13Conformance, RecordsWithTheClientHelloFollowTheServersFlight)
{
    struct Case {
        const char* rule;
        bool share;      // false: the first hello has no key share (HelloRetryRequest)
        bool earlyData;  // the first hello offers 0-RTT
        Bytes with;      // records in the same segment as the first hello
        int status;      // of that segment
        int alert;       // the server's alert after its flight; -1 none
        // The keys the alert is under: the flight ends with the server's
        // Finished, so its application keys; no keys after a retry request.
        const char* keys;
    };
    const std::size_t fullRecord = 16384 + 256;
    const Case cases[] = {
        {"RFC 8446 D.4: a second change_cipher_spec: unexpected_message after the flight", true, false,
         cat({kCcs, kCcs}), 3, ALERT_UNEXPECTED_MESSAGE, kApplicationKeys},
        {"RFC 8446 5.2: a record that does not open, no early data offered: bad_record_mac after the flight", true,
         false, undecryptable(64), 3, ALERT_BAD_RECORD_MAC, kApplicationKeys},
        {"RFC 8446 5: a plaintext warning alert where keys are in force: unexpected_message after the flight",
         true, false, plainRecord(21, 0x0303, {1, 90}), 3, ALERT_UNEXPECTED_MESSAGE, kApplicationKeys},
        {"RFC 8446 4.2.10: declined early data are skipped", true, true,
         cat({kCcs, undecryptable(100), undecryptable(fullRecord, 3)}), 0, -1, nullptr},
        {"RFC 8446 4.2.10, 4.6.1: early data past the bound: unexpected_message", true, true,
         undecryptable(fullRecord, 5), 3, ALERT_UNEXPECTED_MESSAGE, kApplicationKeys},
        {"RFC 8446 4.2.10: after a HelloRetryRequest application_data records are skipped", false, true,
         cat({kCcs, undecryptable(100, 2)}), 0, -1, nullptr},
        {"RFC 8446 4.2.10, 4.6.1: after a HelloRetryRequest, early data past the bound: unexpected_message", false,
         true, undecryptable(fullRecord, 5), 3, ALERT_UNEXPECTED_MESSAGE, kPlaintext},
    };
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        Server server;
        auto conn = server.session();
        ASSERT_TRUE(conn);
        RawClient client;
        const Answer a = feed(*conn, cat({client.hello(k.share, k.earlyData), k.with}));
        EXPECT_EQ(k.status, a.status) << conn->errorText;
        std::size_t next = 0;
        ASSERT_TRUE(client.readFlight(a.records, next)) << "the server's first flight is missing";
        EXPECT_EQ(!k.share, client.retried);
        if (k.alert >= 0) {
            ASSERT_EQ(next + 1, a.records.size());
            int alert = -1;
            EXPECT_STREQ(k.keys, client.keysOf(a.records[next], alert));
            EXPECT_EQ(k.alert, alert);
            return;
        }
        EXPECT_EQ(next, a.records.size());
        if (k.status != 0) return;
        if (client.retried) {
            // The second hello, after which nothing is skipped any more.
            const Answer second = feed(*conn, client.hello(true, false));
            EXPECT_EQ(0, second.status) << conn->errorText;
            ASSERT_TRUE(client.readFlight(second.records, next));
            EXPECT_FALSE(client.retried);
        }
        // The client's Finished comes under its handshake keys from sequence
        // number 0: the skipped records moved nothing on.
        const Answer done = feed(*conn, client.sealHandshake(client.finished()));
        EXPECT_EQ(0, done.status) << conn->errorText;
        EXPECT_NE(HAND_NOT_FINISH, conn->getHandshakeStatus());
        for (const Record& r : done.records) {
            int alert = -1;
            EXPECT_STREQ(kApplicationKeys, client.keysOf(r, alert));
            EXPECT_EQ(-1, alert);
        }
    }();
}

// RFC 8446 5.1: a ClientHello precedes a key change, so its record ends
// with it; more handshake bytes in that record are unexpected_message, with
// and without the retry request.
TEST_F(Tls13Conformance, ClientHelloEndsItsRecord)
{
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "key share" : "retry request");
        Server server;
        auto conn = server.session();
        ASSERT_TRUE(conn);
        RawClient client;
        const Bytes record = client.hello(share, false);
        const Bytes message(record.begin() + 5, record.end());
        const Answer a = feed(*conn, plainRecord(22, 0x0301, cat({message, framed(20, Bytes(32, 0))})));
        EXPECT_EQ(3, a.status);
        EXPECT_EQ(ALERT_UNEXPECTED_MESSAGE, conn->alertDescription) << conn->errorText;
        EXPECT_EQ(HAND_NOT_FINISH, conn->getHandshakeStatus());
    }
}

// Once a record of the client's flight has opened, a record that does not
// open is no early data any more.
TEST_F(Tls13Conformance, SkippingEndsWithTheClientsFlight)
{
    Server server(2);  // a certificate asked for, none needed
    auto conn = server.session();
    ASSERT_TRUE(conn);
    RawClient client;
    const Answer a = feed(*conn, cat({client.hello(true, true), undecryptable(100)}));
    ASSERT_EQ(0, a.status) << conn->errorText;
    std::size_t next = 0;
    ASSERT_TRUE(client.readFlight(a.records, next));
    const Bytes emptyCertificate = framed(11, cat({vec8(client.certificateRequestContext), {0, 0, 0}}));
    const Answer b = feed(*conn, cat({client.sealHandshake(emptyCertificate), undecryptable(100)}));
    EXPECT_EQ(3, b.status);
    ASSERT_EQ(1u, b.records.size());
    int alert = -1;
    EXPECT_STREQ(kApplicationKeys, client.keysOf(b.records[0], alert));
    EXPECT_EQ(ALERT_BAD_RECORD_MAC, alert);
}

// ---- our client reads the server's alerts under the right keys

TEST_F(Tls13Conformance, OurClientReadsTheServersAlertAfterItsFinished)
{
    // RFC 8446 4.4.2.4, 7.1: a client without a certificate, a server that
    // requires one: the client takes the server's certificate_required.
    Server server(1);
    tlspeer::SessionCore clientCore;
    TLSContext clientTls{true};
    const TLSCipherSuite suites[] = {0x1301};
    ASSERT_EQ(0, clientTls.setCipherSuites(suites, 1));
    setOpt(clientTls, TLS_USE_VERSION_13, 1);
    setOpt(clientTls, TLS_IGNORE_CRL_CHECK, 1);
    TLSSession* s = nullptr;
    ASSERT_EQ(0, clientTls.createSession(&s, &clientCore.ctx)) << clientTls.errorText;
    std::unique_ptr<TLSClientConnection> client(dynamic_cast<TLSClientConnection*>(s));
    ASSERT_TRUE(client);
    client->serverName = "localhost";
    auto conn = server.session();
    ASSERT_TRUE(conn);

    OutputBuffer hello, none;
    long zero = 0;
    static const unsigned char nothing = 0;
    ASSERT_EQ(0, client->unprotect(&nothing, &zero, hello, none));
    Bytes toServer = tlspeer::bytesOf(hello);
    int clientStatus = -1, serverStatus = -1;
    for (int round = 0; round < 8 && !toServer.empty(); ++round) {
        const Answer fromServer = feed(*conn, toServer);
        serverStatus = fromServer.status;
        Bytes wire;
        for (const Record& r : fromServer.records) wire = cat({wire, r.wire()});
        OutputBuffer out, app;
        long n = static_cast<long>(wire.size());
        clientStatus = client->unprotect(wire.data(), &n, out, app);
        toServer = serverStatus > 1 || clientStatus > 1 ? Bytes() : tlspeer::bytesOf(out);
    }
    EXPECT_EQ(3, serverStatus);
    EXPECT_EQ(ALERT_CERTIFICATE_REQUIRED, conn->alertDescription);
    EXPECT_EQ(4, clientStatus) << "alert " << client->alertDescription;
    EXPECT_EQ(ALERT_CERTIFICATE_REQUIRED, client->alertDescription);
}

// ---- KeyUpdate's values, and records that go on past a key change

TEST_F(Tls13Conformance, ServerChecksKeyUpdatesAndRecordsEndingAtAKeyChange)
{
    struct Case {
        const char* rule;
        bool withFinished;  // in the Finished's record after it; else alone under the application keys
        Bytes messages;
        int alert;  // -1: taken, the server answers update_requested with its own KeyUpdate
    };
    const Case cases[] = {
        {"RFC 8446 4.6.3: request_update 2 is illegal_parameter", false, framed(24, {2}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: request_update 255 is illegal_parameter", false, framed(24, {255}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: request_update 3 is illegal_parameter", false, framed(24, {3}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: request_update 128 is illegal_parameter", false, framed(24, {128}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: a bad request_update followed by a message is illegal_parameter", false,
         cat({framed(24, {7}), framed(24, {0})}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3, 6.2: a KeyUpdate of two bytes is decode_error", false, framed(24, {0, 0}),
         ALERT_DECODE_ERROR},
        {"RFC 8446 4.6.3, 6.2: a KeyUpdate without its byte is decode_error", false, framed(24, {}),
         ALERT_DECODE_ERROR},
        {"RFC 8446 5.1: two KeyUpdates in one record are unexpected_message", false,
         cat({framed(24, {0}), framed(24, {1})}), ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 5.1: a KeyUpdate in the record of the client's Finished is unexpected_message", true,
         framed(24, {0}), ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 4.6.3: update_requested alone is answered", false, framed(24, {1}), -1},
    };
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        Server server;
        auto conn = server.session();
        ASSERT_TRUE(conn);
        RawClient client;
        const Answer first = feed(*conn, client.hello(true, false));
        ASSERT_EQ(0, first.status) << conn->errorText;
        std::size_t next = 0;
        ASSERT_TRUE(client.readFlight(first.records, next));

        const Bytes finished = client.finished();
        const Bytes sent = k.withFinished ? client.clientHs.seal(22, cat({finished, k.messages}))
                                          : cat({client.sealHandshake(finished), client.clientAp.seal(22, k.messages)});
        const Answer a = feed(*conn, sent);
        // Tickets may come first; the last record is the answer.
        ASSERT_FALSE(a.records.empty());
        int alert = -1;
        uint8_t type = 0;
        Bytes content;
        for (std::size_t i = 0; i + 1 < a.records.size(); ++i)
            ASSERT_TRUE(client.serverAp.open(a.records[i], type, content));
        if (k.alert < 0) {
            EXPECT_EQ(0, a.status) << conn->errorText;
            ASSERT_TRUE(client.serverAp.open(a.records.back(), type, content));
            EXPECT_EQ(22, type);
            EXPECT_EQ(framed(24, {0}), content);
            return;
        }
        EXPECT_EQ(3, a.status);
        EXPECT_STREQ(kApplicationKeys, client.keysOf(a.records.back(), alert));
        EXPECT_EQ(k.alert, alert);
    }();
}

// Our client against our server, the server's records opened (and sealed
// again, changed) by libcrypto under the keys the client reads with.
TEST_F(Tls13Conformance, OurClientChecksKeyUpdatesAndRecordsEndingAtAKeyChange)
{
    enum Where { IN_SERVER_HELLO, AFTER_SERVER_FINISHED, AFTER_HANDSHAKE };
    struct Case {
        const char* rule;
        Where where;
        Bytes messages;  // after the ServerHello or the Finished in their record, or alone after the handshake
        int alert;       // -1: taken
    };
    const Case cases[] = {
        {"RFC 8446 5.1: a message in the ServerHello's record is unexpected_message", IN_SERVER_HELLO,
         framed(8, {0, 0}), ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 5.1: a KeyUpdate in the record of the server's Finished is unexpected_message",
         AFTER_SERVER_FINISHED, framed(24, {0}), ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 5.1: the server's flight in one record ending with its Finished is taken", AFTER_SERVER_FINISHED,
         {}, -1},
        {"RFC 8446 4.6.3: request_update 2 is illegal_parameter", AFTER_HANDSHAKE, framed(24, {2}),
         ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: request_update 255 is illegal_parameter", AFTER_HANDSHAKE, framed(24, {255}),
         ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: request_update 64 is illegal_parameter", AFTER_HANDSHAKE, framed(24, {64}),
         ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3: a bad request_update followed by a message is illegal_parameter", AFTER_HANDSHAKE,
         cat({framed(24, {9}), framed(24, {0})}), ALERT_ILLEGAL_PARAMETER},
        {"RFC 8446 4.6.3, 6.2: a KeyUpdate of two bytes is decode_error", AFTER_HANDSHAKE, framed(24, {1, 0}),
         ALERT_DECODE_ERROR},
        {"RFC 8446 5.1: two KeyUpdates in one record are unexpected_message", AFTER_HANDSHAKE,
         cat({framed(24, {0}), framed(24, {0})}), ALERT_UNEXPECTED_MESSAGE},
        {"RFC 8446 4.6.3: update_not_requested alone is taken", AFTER_HANDSHAKE, framed(24, {0}), -1},
    };
    Server server;
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        tlspeer::SessionCore clientCore;
        TLSContext clientTls{true};
        const TLSCipherSuite suites[] = {0x1301};
        ASSERT_EQ(0, clientTls.setCipherSuites(suites, 1));
        setOpt(clientTls, TLS_USE_VERSION_13, 1);
        setOpt(clientTls, TLS_IGNORE_CRL_CHECK, 1);
        TLSSession* s = nullptr;
        ASSERT_EQ(0, clientTls.createSession(&s, &clientCore.ctx)) << clientTls.errorText;
        std::unique_ptr<TLSClientConnection> client(dynamic_cast<TLSClientConnection*>(s));
        ASSERT_TRUE(client);
        client->serverName = "localhost";
        auto conn = server.session();
        ASSERT_TRUE(conn);
        // Traffic under the keys the client reads with now.
        auto readKeys = [&] {
            Traffic t;
            t.key.assign(client->readSuite->keySet.key.begin(), client->readSuite->keySet.key.end());
            t.iv.assign(client->readSuite->keySet.iv.begin(), client->readSuite->keySet.iv.end());
            t.seq = client->readSequenceNumber;
            return t;
        };

        OutputBuffer hello, none;
        long zero = 0;
        static const unsigned char nothing = 0;
        ASSERT_EQ(0, client->unprotect(&nothing, &zero, hello, none));
        const Answer flight = feed(*conn, tlspeer::bytesOf(hello));
        ASSERT_EQ(0, flight.status) << conn->errorText;
        ASSERT_GE(flight.records.size(), 3u);
        ASSERT_EQ(22, flight.records[0].type);

        Answer last;
        if (k.where == IN_SERVER_HELLO) {
            last = feed(*client, plainRecord(22, 0x0303, cat({flight.records[0].body, k.messages})));
        } else {
            Bytes wire = flight.records[0].wire();
            if (flight.records[1].type == 20) wire = cat({wire, flight.records[1].wire()});
            const Answer sh = feed(*client, wire);
            ASSERT_EQ(0, sh.status) << client->errorText;
            // The protected flight as one stream of messages, sealed again in one record.
            Traffic hs = readKeys();
            Bytes stream;
            for (const Record& r : flight.records) {
                uint8_t type = 0;
                Bytes content;
                if (r.type == 23 && hs.open(r, type, content)) stream = cat({stream, content});
            }
            ASSERT_FALSE(stream.empty());
            Traffic again = readKeys();
            const Bytes extra = k.where == AFTER_SERVER_FINISHED ? k.messages : Bytes();
            last = feed(*client, again.seal(22, cat({stream, extra})));
            if (k.where == AFTER_HANDSHAKE) {
                ASSERT_EQ(0, last.status) << client->errorText;
                Bytes finished;
                for (const Record& r : last.records) finished = cat({finished, r.wire()});
                const Answer done = feed(*conn, finished);
                ASSERT_EQ(0, done.status) << conn->errorText;
                ASSERT_NE(HAND_NOT_FINISH, client->getHandshakeStatus());
                Traffic ap = readKeys();
                last = feed(*client, ap.seal(22, k.messages));
            }
        }
        if (k.alert < 0) {
            EXPECT_EQ(0, last.status) << client->errorText;
            EXPECT_NE(HAND_NOT_FINISH, client->getHandshakeStatus());
            return;
        }
        EXPECT_EQ(3, last.status);
        EXPECT_EQ(k.alert, client->alertDescription) << client->errorText;
        ASSERT_FALSE(last.records.empty()) << "the alert did not go out";
    }();
}

// ---- PSK key-exchange modes

TEST_F(Tls13Conformance, PskWithoutAModeOfTheServersIsIgnored)
{
    struct Case {
        const char* rule;
        Bytes modes;  // the psk_key_exchange_modes data; empty: no such extension
        int alert;    // -1: a full handshake
    };
    const Case cases[] = {
        {"RFC 8446 4.2.9: psk_ke only, the server does psk_dhe_ke: the PSK is ignored", vec8({0}), -1},
        {"RFC 8446 4.2.9: unknown modes only: the PSK is ignored", vec8({2, 0xFF}), -1},
        {"RFC 8446 4.2.9: psk_ke and psk_dhe_ke: a ticket the server never issued, a full handshake", vec8({0, 1}),
         -1},
        {"RFC 8446 4.2.9: a PSK without psk_key_exchange_modes is missing_extension", {}, ALERT_MISSING_EXTENSION},
    };
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        Server server;
        auto conn = server.session();
        ASSERT_TRUE(conn);
        RawClient client;
        const Answer a = feed(*conn, client.helloWith(true, RawClient::pskOffer(k.modes)));
        if (k.alert >= 0) {
            EXPECT_EQ(3, a.status);
            EXPECT_EQ(k.alert, conn->alertDescription);
            ASSERT_EQ(1u, a.records.size());
            EXPECT_EQ(Bytes({2, static_cast<unsigned char>(k.alert)}), a.records[0].body);
            return;
        }
        ASSERT_EQ(0, a.status) << conn->errorText;
        std::size_t next = 0;
        ASSERT_TRUE(client.readFlight(a.records, next)) << "no full handshake";
        // No pre_shared_key in the ServerHello: the client keys without a PSK,
        // and the server takes its Finished.
        const Answer done = feed(*conn, client.sealHandshake(client.finished()));
        EXPECT_EQ(0, done.status) << conn->errorText;
        EXPECT_EQ(HAND_FULL_OK, conn->getHandshakeStatus());
    }();
}

// A ticket the server issued in a first connection (its binder right), offered
// in a second one: psk_dhe_ke resumes, psk_ke alone is ignored for a full
// handshake. In the second ClientHello after a HelloRetryRequest (its binder
// over the retry's transcript) the server declines the PSK, as RFC 8446
// 4.2.11 lets it: a full handshake, and the ticket, not spent, still resumes
// a later connection.
TEST_F(Tls13Conformance, IssuedTicketUnderEachModeAndAfterARetry)
{
    struct Case {
        const char* rule;
        Bytes modes;
        bool retry;  // the first ClientHello has no key share
        bool resumed;
    };
    const Case cases[] = {
        {"RFC 8446 4.2.9: an issued ticket under psk_dhe_ke: the session resumes", vec8({1}), false, true},
        {"RFC 8446 4.2.9: an issued ticket under psk_ke only: the PSK is ignored, a full handshake", vec8({0}), false,
         false},
        {"RFC 8446 4.1.4, 4.2.11: an issued ticket in the second ClientHello after a HelloRetryRequest: declined, a "
         "full handshake",
         vec8({1}), true, false},
        {"RFC 8446 4.2.9, 4.1.4: an issued ticket under psk_ke only after a HelloRetryRequest: a full handshake",
         vec8({0}), true, false},
    };
    for (const Case& k : cases) [&] {
        SCOPED_TRACE(k.rule);
        Server server;
        setOpt(server.tls, TLS_SESSION_TICKET_COUNT, 1);
        RawClient::Ticket ticket;
        {
            auto first = server.session();
            ASSERT_TRUE(first);
            RawClient client;
            const Answer a = feed(*first, client.hello(true, false));
            ASSERT_EQ(0, a.status) << first->errorText;
            std::size_t next = 0;
            ASSERT_TRUE(client.readFlight(a.records, next));
            const Answer done = feed(*first, client.sealHandshake(client.finished()));
            ASSERT_EQ(0, done.status) << first->errorText;
            ASSERT_TRUE(client.ticketOf(done.records, ticket)) << "no ticket after the full handshake";
        }
        const auto offer = [&](bool retry, const Bytes& modes, bool resumed) {
            auto conn = server.session();
            ASSERT_TRUE(conn);
            RawClient client;
            Answer a = feed(*conn, client.helloWithTicket(!retry, modes, ticket));
            ASSERT_EQ(0, a.status) << conn->errorText;
            std::size_t next = 0;
            if (retry) {
                ASSERT_TRUE(client.readFlight(a.records, next));
                ASSERT_TRUE(client.retried) << "no HelloRetryRequest";
                a = feed(*conn, client.helloWithTicket(true, modes, ticket));
                ASSERT_EQ(0, a.status) << conn->errorText;
            }
            ASSERT_TRUE(client.readFlight(a.records, next)) << "no flight the client can read";
            EXPECT_FALSE(client.retried);
            EXPECT_EQ(resumed, client.pskSelected);
            const Answer done = feed(*conn, client.sealHandshake(client.finished()));
            EXPECT_EQ(0, done.status) << conn->errorText;
            EXPECT_EQ(resumed ? HAND_ABBR_OK : HAND_FULL_OK, conn->getHandshakeStatus());
        };
        offer(k.retry, k.modes, k.resumed);
        if (!k.resumed) {
            SCOPED_TRACE("the ticket that was not taken resumes a later connection");
            offer(false, vec8({1}), true);
        }
    }();
}

// ---- openssl s_client against the server over loopback

// Serves the next connection of `listener` with `conn` until the client
// closes, an alert ends it, or nothing arrives for ten seconds; `status` is
// the last status of unprotect.
void serveOne(const tlspeer::Socket& listener, TLSServerConnection& conn, std::atomic<int>& status)
{
    tlspeer::Socket s = listener.accept(10000);
    if (!s.ok()) return;
    Bytes buf(20000);
    for (int round = 0; round < 50; ++round) {
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return;
        const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
        if (n <= 0) return;
        OutputBuffer out, app;
        long len = static_cast<long>(n);
        status = conn.unprotect(buf.data(), &len, out, app);
        if (!out.empty()) s.send(tlspeer::bytesOf(out));
        if (status > 1) {
            // The client reads the alert before the connection ends.
            pollfd q{s.fd, POLLIN, 0};
            ::poll(&q, 1, 5000);
            return;
        }
    }
}

std::string textOf(const std::string& file)
{
    std::ifstream f(file);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST_F(Tls13Conformance, OpensslClientReportsTheServersAlertNotADecryptionFailure)
{
    suitetest::ScratchDir dir;
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
                                    " -keyout alien.key -out alien.pem -subj /CN=alien -days 2"));
    struct Case {
        const char* rule;
        bool certificate;  // a self-signed one, which the server does not trust
        int alert;
    };
    const Case cases[] = {
        {"RFC 8446 4.4.2.4: no certificate: certificate_required", false, ALERT_CERTIFICATE_REQUIRED},
        {"RFC 8446 4.4.2.4, 6.2: a self-signed certificate: bad_certificate", true, ALERT_BAD_CERTIFICATE},
    };
    Server server(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rule);
        uint16_t port = 0;
        tlspeer::Socket listener = tlspeer::Socket::listenLoopback(port);
        ASSERT_TRUE(listener.ok());
        auto conn = server.session();
        ASSERT_TRUE(conn);
        std::atomic<int> served{-1};
        std::thread serving([&] { serveOne(listener, *conn, served); });
        std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                         "-tls1_3", "-groups", "P-256", "-servername", "localhost"};
        if (k.certificate) argv.insert(argv.end(), {"-cert", dir.file("alien.pem"), "-key", dir.file("alien.key")});
        const std::string log = dir.file(std::string("client") + (k.certificate ? "1" : "0") + ".out");
        {
            tlspeer::Process client(argv, log);
            tlspeer::waitForLine(log, "alert number", 10000);
        }
        serving.join();
        const std::string shown = textOf(log);
        EXPECT_EQ(3, served.load());
        EXPECT_EQ(k.alert, conn->alertDescription);
        EXPECT_NE(std::string::npos, shown.find("SSL alert number " + std::to_string(k.alert))) << shown;
        EXPECT_EQ(std::string::npos, shown.find("bad record mac")) << shown;
        EXPECT_EQ(std::string::npos, shown.find("decrypt")) << shown;
    }
}

// RFC 8446 4.2.10: a client that sends 0-RTT data under a ticket of another
// server (here `openssl s_server`'s) falls back to a full handshake with
// ours, which skips the early data; with P-256 offered first and with only a
// group the server asks again for, so that the data also come after a
// HelloRetryRequest.
TEST_F(Tls13Conformance, OpensslClientWithAForeignTicketFallsBackFromEarlyData)
{
    suitetest::ScratchDir dir;
    ASSERT_TRUE(tlspeer::makeServerKey(dir, "ec"));
    suitetest::writeFile(dir.file("early.txt"), "early data the server declines\n");
    tlspeer::OpensslServer other(dir, "other",
                                 {"-tls1_3", "-early_data", "-cert", dir.file("ec.crt"), "-key", dir.file("ec.key")});
    ASSERT_NE(0, other.port);
    const std::string sessionLog = dir.file("ticket.out");
    {
        tlspeer::Process client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(other.port),
                                 "-tls1_3", "-servername", "localhost", "-sess_out", dir.file("ticket.pem")},
                                sessionLog);
        // The ticket is written when it arrives, after the handshake.
        tlspeer::waitForLine(dir.file("ticket.pem"), "END SSL SESSION PARAMETERS", 10000);
    }
    ASSERT_NE(std::string::npos, textOf(dir.file("ticket.pem")).find("END SSL SESSION PARAMETERS"))
        << textOf(sessionLog) << textOf(other.log);

    struct Case {
        const char* rule;
        const char* groups;
    };
    const Case cases[] = {
        {"RFC 8446 4.2.10: early data tried with the handshake key and skipped", "P-256:X25519"},
        {"RFC 8446 4.2.10: early data after a HelloRetryRequest skipped", "X448:P-256"},
    };
    Server server;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rule);
        uint16_t port = 0;
        tlspeer::Socket listener = tlspeer::Socket::listenLoopback(port);
        ASSERT_TRUE(listener.ok());
        auto conn = server.session();
        ASSERT_TRUE(conn);
        std::atomic<int> served{-1};
        std::thread serving([&] { serveOne(listener, *conn, served); });
        const std::string log = dir.file(std::string("early-") + k.groups + ".out");
        {
            tlspeer::Process client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-tls1_3",
                                     "-servername", "localhost", "-groups", k.groups, "-sess_in",
                                     dir.file("ticket.pem"), "-early_data", dir.file("early.txt")},
                                    log);
            tlspeer::waitForLine(log, "Early data was", 10000);
        }
        serving.join();
        const std::string shown = textOf(log);
        EXPECT_NE(std::string::npos, shown.find("Early data was rejected")) << shown;
        EXPECT_EQ(std::string::npos, shown.find("alert")) << shown;
        EXPECT_NE(HAND_NOT_FINISH, conn->getHandshakeStatus()) << "status " << served.load() << " alert "
                                                               << conn->alertDescription;
        EXPECT_NE(3, served.load());
    }
}

}  // namespace
