// Handshake framing and the message factory: which class a type and version
// give, input cut at every byte (1, nothing consumed, then the same call
// succeeds), bodies too short or too long, the small messages, ChangeCipherSpec,
// EncryptedExtensions and NewSessionTicket written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "src/src/tls/changecipher.h"
#include "src/src/tls/encryptedextensionsmsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/keyupdatemsg.h"
#include "src/src/tls/newsessionticketmsg.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const OutputBuffer& out) { return Bytes(out.data.begin(), out.data.end()); }

Bytes framed(unsigned char type, const Bytes& body)
{
    Bytes b{type, static_cast<unsigned char>(body.size() >> 16), static_cast<unsigned char>(body.size() >> 8),
            static_cast<unsigned char>(body.size())};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

struct Selector {
    VarLenInt<2> version;
    TLSKeyExchangeAlgorithm kex;
    LvHashAlgo hash;
};
const Selector TLS12{TLS_VERSION_33, KEX_ECDHE, LV_HASH_DHF_ALGO_SHA256};
const Selector TLS12_NOKEX{TLS_VERSION_33, KEX_NONE, LvHashAlgo(0)};
const Selector TLS13{TLS_VERSION_34, KEX_ECDHE, LV_HASH_DHF_ALGO_SHA256};
const Selector TLS13_384{TLS_VERSION_34, KEX_ECDHE, LV_HASH_DHF_ALGO_SHA384};
const Selector TLS13_NOHASH{TLS_VERSION_34, KEX_ECDHE, LvHashAlgo(0)};
const Selector BEFORE_HELLO{VarLenInt<2>(0), KEX_NONE, LvHashAlgo(0)};

IOStatus readMsg(const Selector& s, InputBuffer& in, std::unique_ptr<TLSMsg>& msg)
{
    TLSMsg* out = nullptr;
    const IOStatus r = HandshakeMsg::ReadHandshakeMsg(s.kex, s.hash, nullptr, s.version, 0, in, &out);
    msg.reset(out);
    if (r != 0) {
        EXPECT_EQ(out, nullptr);
    }
    return r;
}

// The dynamic class of a message read.
const std::type_info& classOf(const TLSMsg& msg) { return typeid(msg); }

IOStatus readBytes(const Selector& s, const Bytes& wire, std::unique_ptr<TLSMsg>& msg, size_t* pos = nullptr)
{
    InputBuffer in(wire.data(), wire.size());
    const IOStatus r = readMsg(s, in, msg);
    if (pos) *pos = in.pos;
    return r;
}

// Feeds `wire` cut at every byte: each prefix gives 1 with the position where it
// was; appending the rest then gives the message, which writes back as `wire`.
void expectReadsOnlyWhenComplete(const Selector& s, const Bytes& wire, const std::type_info& cls)
{
    for (size_t cut = 0; cut < wire.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A byte consumed before the message, then the first part of it.
        Bytes first{0xEE};
        first.insert(first.end(), wire.begin(), wire.begin() + cut);
        InputBuffer in;
        in.add(first.data(), first.size());
        in.pos = 1;
        std::unique_ptr<TLSMsg> msg;
        ASSERT_EQ(readMsg(s, in, msg), 1);
        EXPECT_EQ(in.pos, 1u);
        in.add(wire.data() + cut, wire.size() - cut);
        ASSERT_EQ(readMsg(s, in, msg), 0);
        EXPECT_EQ(in.remaining(), 0u);
        ASSERT_TRUE(msg);
        EXPECT_EQ(classOf(*msg), cls);
        EXPECT_EQ(msg->getSize(), wire.size());
        OutputBuffer out;
        msg->write(out);
        EXPECT_EQ(bytesOf(out), wire);
    }
}

Bytes nstBody(uint32_t lifetime, uint32_t ageAdd, const Bytes& nonce, const Bytes& ticket, const Bytes& exts)
{
    Bytes b;
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(lifetime >> (8 * i)));
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(ageAdd >> (8 * i)));
    b.push_back(static_cast<unsigned char>(nonce.size()));
    b.insert(b.end(), nonce.begin(), nonce.end());
    b.push_back(static_cast<unsigned char>(ticket.size() >> 8));
    b.push_back(static_cast<unsigned char>(ticket.size()));
    b.insert(b.end(), ticket.begin(), ticket.end());
    b.push_back(static_cast<unsigned char>(exts.size() >> 8));
    b.push_back(static_cast<unsigned char>(exts.size()));
    b.insert(b.end(), exts.begin(), exts.end());
    return b;
}

TEST(TlsHandshakeFactory, ChoosesTheClassByTypeAndVersion)
{
    const Bytes finished12(12, 0x33), finished48(48, 0x44);
    const Bytes nst = nstBody(7200, 5, {}, {0x01}, {});
    struct Case {
        const char* name;
        Selector sel;
        Bytes wire;
        IOStatus want;
        const std::type_info* cls;
    } cases[] = {
        {"hello request", TLS12, framed(0, {}), 0, &typeid(HelloRequestMsg)},
        {"hello request under 1.3", TLS13, framed(0, {}), 5, nullptr},
        {"hello request before the hello", BEFORE_HELLO, framed(0, {}), 0, &typeid(HelloRequestMsg)},
        {"ticket under 1.3", TLS13, framed(4, nst), 0, &typeid(NewSessionTicketMsg)},
        {"ticket under 1.2", TLS12, framed(4, nst), 5, nullptr},
        {"encrypted extensions under 1.3", TLS13, framed(8, {0, 0}), 0, &typeid(EncryptedExtensionsMsg)},
        {"encrypted extensions under 1.2", TLS12, framed(8, {0, 0}), 5, nullptr},
        {"server key exchange under 1.3", TLS13, framed(12, {1}), 5, nullptr},
        {"server key exchange before the suite", TLS12_NOKEX, framed(12, {1}), 7, nullptr},
        {"client key exchange under 1.3", TLS13, framed(16, {1}), 5, nullptr},
        {"client key exchange before the suite", TLS12_NOKEX, framed(16, {1}), 7, nullptr},
        {"server hello done, empty", TLS12, framed(14, {}), 0, &typeid(ServerHelloDoneMsg)},
        {"server hello done under 1.3", TLS13, framed(14, {}), 0, &typeid(ServerHelloDoneMsg)},
        {"finished of 12 under 1.2", TLS12, framed(20, finished12), 0, &typeid(FinishedMsg)},
        {"finished empty under 1.2", TLS12, framed(20, {}), 4, nullptr},
        {"finished of 48 under 1.3 with SHA-384", TLS13_384, framed(20, finished48), 0, &typeid(FinishedMsg)},
        {"finished under 1.3 before the hash", TLS13_NOHASH, framed(20, finished48), 7, nullptr},
        {"key update under 1.3", TLS13, framed(24, {1}), 0, &typeid(KeyUpdateMsg)},
        {"key update under 1.2", TLS12, framed(24, {1}), 5, nullptr},
        {"key update requesting 2", TLS13, framed(24, {2}), 12, nullptr},
        {"key update requesting 255", TLS13, framed(24, {255}), 12, nullptr},
        {"key update without its byte", TLS13, framed(24, {}), 4, nullptr},
        {"type 3 under 1.2", TLS12, framed(3, {1, 2}), 5, nullptr},
        {"type 3 under 1.3", TLS13, framed(3, {1, 2}), 5, nullptr},
        {"type 25 under 1.2", TLS12, framed(25, {}), 5, nullptr},
        {"type 25 under 1.3", TLS13, framed(25, {}), 5, nullptr},
        {"type 255", TLS13, framed(255, {9}), 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLSMsg> msg;
        size_t pos = 0;
        EXPECT_EQ(readBytes(c.sel, c.wire, msg, &pos), c.want);
        // Once the whole message is there it is consumed, whatever the outcome.
        EXPECT_EQ(pos, c.wire.size());
        if (c.cls) {
            ASSERT_TRUE(msg);
            EXPECT_EQ(classOf(*msg), *c.cls);
        }
    }
}

TEST(TlsHandshakeFactory, BodyMustEndWithItsLastField)
{
    struct Case {
        const char* name;
        Selector sel;
        Bytes wire;
    } cases[] = {
        {"finished of 14 under 1.2", TLS12, framed(20, Bytes(14, 1))},
        {"finished of 11 under 1.2", TLS12, framed(20, Bytes(11, 1))},
        {"finished of 32 under 1.3 with SHA-384", TLS13_384, framed(20, Bytes(32, 1))},
        {"server hello done with a byte", TLS12, framed(14, {0})},
        {"hello request with a byte", TLS12, framed(0, {0})},
        {"key update of 2 bytes", TLS13, framed(24, {0, 0})},
        {"encrypted extensions with a trailing byte", TLS13, framed(8, {0, 0, 0})},
        {"encrypted extensions block past the body", TLS13, framed(8, {0, 4, 0, 0})},
        {"ticket with a trailing byte", TLS13, [] {
             Bytes b = nstBody(1, 2, {}, {3}, {});
             b.push_back(0);
             return framed(4, b);
         }()},
        {"ticket stopping after the nonce", TLS13, framed(4, Bytes{0, 0, 0, 1, 0, 0, 0, 2, 1, 0x77})},
        // an extension block of 3 holding a 4-byte entry
        {"ticket extension past its block", TLS13, framed(4, [] {
             Bytes b = nstBody(1, 2, {}, {3}, {});
             b.resize(b.size() - 2);
             const Bytes tail{0, 3, 0, 0x2A, 0, 0};
             b.insert(b.end(), tail.begin(), tail.end());
             return b;
         }())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLSMsg> msg;
        size_t pos = 0;
        EXPECT_EQ(readBytes(c.sel, c.wire, msg, &pos), 4);
        EXPECT_EQ(pos, c.wire.size());
    }
}

TEST(TlsHandshakeFactory, WaitsForTheWholeMessage)
{
    // Header of a ServerHelloDone missing its last length byte.
    InputBuffer in;
    in.add(Bytes{14, 0, 0}.data(), 3);
    std::unique_ptr<TLSMsg> msg;
    EXPECT_EQ(readMsg(TLS12, in, msg), 1);
    EXPECT_EQ(in.pos, 0u);
    in.add(Bytes{0}.data(), 1);
    EXPECT_EQ(readMsg(TLS12, in, msg), 0);
    EXPECT_EQ(classOf(*msg), typeid(ServerHelloDoneMsg));

    // A 20000-byte ticket message received in two records.
    NewSessionTicketMsg big;
    big.ticketLifetime.convert(600);
    big.ticket.assign(Bytes(19983, 0xC3).data(), 19983);
    big.updateLength();
    ASSERT_EQ(big.getSize(), 20000u);
    OutputBuffer wire;
    big.write(wire);
    InputBuffer rec;
    rec.add(wire.data.data(), 16384);
    EXPECT_EQ(readMsg(TLS13, rec, msg), 1);
    EXPECT_EQ(rec.pos, 0u);
    rec.add(wire.data.data() + 16384, wire.size() - 16384);
    ASSERT_EQ(readMsg(TLS13, rec, msg), 0);
    auto* got = dynamic_cast<NewSessionTicketMsg*>(msg.get());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->ticket.size(), 19983u);
    EXPECT_EQ(got->ticketLifetime.value, 600u);

    // Two messages in one record come out one per call.
    InputBuffer two;
    const Bytes a = framed(14, {}), b = framed(20, Bytes(12, 9));
    two.add(a.data(), a.size());
    two.add(b.data(), b.size());
    ASSERT_EQ(readMsg(TLS12, two, msg), 0);
    EXPECT_EQ(classOf(*msg), typeid(ServerHelloDoneMsg));
    ASSERT_EQ(readMsg(TLS12, two, msg), 0);
    EXPECT_EQ(classOf(*msg), typeid(FinishedMsg));
    EXPECT_EQ(readMsg(TLS12, two, msg), 1);
}

TEST(TlsHandshakeFactory, EveryMessageReadsBackFromInputCutAtEveryByte)
{
    FinishedMsg fin12;
    for (size_t i = 0; i < 12; ++i) fin12.verifyData[i] = static_cast<unsigned char>(0xA0 + i);
    FinishedMsg fin32(32), fin48(48);
    fin48.verifyData[47] = 0x7F;

    EncryptedExtensionsMsg ee;
    ee.extensions.items.emplace_back(EXT_SERVER_NAME, nullptr, 0);
    const Bytes alpn{0, 3, 2, 'h', '2'};
    ee.extensions.items.emplace_back(EXT_ALPN, alpn.data(), alpn.size());
    ee.updateLength();

    NewSessionTicketMsg nst;
    nst.ticketLifetime.convert(7200);
    nst.ticketAgeAdd.convert(0xDEADBEEF);
    nst.ticketNonce.assign(Bytes{0, 1}.data(), 2);
    nst.ticket.assign(Bytes(40, 0x5C).data(), 40);
    const Bytes maxEarly{0, 0, 0x40, 0};
    nst.extensions.items.emplace_back(EXT_EARLY_DATA, maxEarly.data(), maxEarly.size());
    nst.updateLength();

    struct Case {
        const char* name;
        Selector sel;
        const HandshakeMsg* msg;
    } cases[] = {
        {"hello request", TLS12, new HelloRequestMsg()},
        {"server hello done", TLS12, new ServerHelloDoneMsg()},
        {"finished 12", TLS12, &fin12},
        {"finished 32", TLS13, &fin32},
        {"finished 48", TLS13_384, &fin48},
        {"key update 0", TLS13, new KeyUpdateMsg(0)},
        {"key update 1", TLS13, new KeyUpdateMsg(1)},
        {"empty encrypted extensions", TLS13, new EncryptedExtensionsMsg()},
        {"encrypted extensions", TLS13, &ee},
        {"new session ticket", TLS13, &nst},
    };
    std::vector<std::unique_ptr<const HandshakeMsg>> owned;
    for (const Case& c : cases)
        if (c.msg != &fin12 && c.msg != &fin32 && c.msg != &fin48 && c.msg != &ee && c.msg != &nst)
            owned.emplace_back(c.msg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuffer out;
        c.msg->write(out);
        ASSERT_EQ(out.size(), c.msg->getSize());
        expectReadsOnlyWhenComplete(c.sel, bytesOf(out), typeid(*c.msg));
    }
}

TEST(TlsHandshakeMessages, WireFormsOfTheSmallMessages)
{
    struct Case {
        const char* name;
        std::unique_ptr<HandshakeMsg> msg;
        Bytes wire;
    };
    Case cases[] = {
        {"hello request", std::make_unique<HelloRequestMsg>(), {0, 0, 0, 0}},
        {"server hello done", std::make_unique<ServerHelloDoneMsg>(), {14, 0, 0, 0}},
        {"finished of 12 zero bytes", std::make_unique<FinishedMsg>(), framed(20, Bytes(12, 0))},
        {"key update requested", std::make_unique<KeyUpdateMsg>(1), {24, 0, 0, 1, 1}},
        {"new encrypted extensions", std::make_unique<EncryptedExtensionsMsg>(), {8, 0, 0, 2, 0, 0}},
        {"new ticket", std::make_unique<NewSessionTicketMsg>(), framed(4, Bytes(13, 0))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuffer out;
        c.msg->write(out);
        EXPECT_EQ(bytesOf(out), c.wire);
        EXPECT_EQ(c.msg->getSize(), c.wire.size());
        EXPECT_EQ(c.msg->contentType, CT_HANDSHAKE);
    }
}

TEST(TlsHandshakeMessages, NamesForTheLog)
{
    struct Case {
        int type;
        const char* name;
    } cases[] = {
        {0, "HELLO REQUEST"},        {1, "CLIENT HELLO"},
        {2, "SERVER HELLO"},         {4, "NEW SESSION TICKET"},
        {8, "SERVER ENCRYPTED EXTENSIONS"}, {11, "CERTIFICATE"},
        {12, "SERVER KEY EXCHANGE"}, {13, "CERTIFICATE REQUEST"},
        {14, "SERVER HELLO DONE"},   {15, "CERTIFICATE VERIFY"},
        {16, "CLIENT KEY EXCHANGE"}, {20, "FINISHED"},
        {24, "UNKNOWN MESSAGE TYPE"}, {3, "UNKNOWN MESSAGE TYPE"},
        {255, "UNKNOWN MESSAGE TYPE"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(HandshakeMsg::HandshakeTypeToString(TLSHandshakeType(c.type)), c.name) << c.type;
}

TEST(TlsChangeCipherSpec, ReadsAnyByteValue)
{
    InputBuffer empty;
    TLSMsg* out = nullptr;
    EXPECT_EQ(ChangeCipherSpecMsg::ReadChangeCipher(empty, &out), 1);
    EXPECT_EQ(out, nullptr);

    for (unsigned char v : {0x01, 0x02, 0x00}) {
        InputBuffer in(&v, 1);
        ASSERT_EQ(ChangeCipherSpecMsg::ReadChangeCipher(in, &out), 0);
        std::unique_ptr<TLSMsg> msg(out);
        auto* ccs = dynamic_cast<ChangeCipherSpecMsg*>(msg.get());
        ASSERT_NE(ccs, nullptr);
        EXPECT_EQ(ccs->value, v);
        EXPECT_EQ(ccs->contentType, CT_CHANGE_CIPHER_SPEC);
        EXPECT_EQ(in.pos, 1u);
    }
    ChangeCipherSpecMsg made;
    OutputBuffer wire;
    made.write(wire);
    EXPECT_EQ(bytesOf(wire), Bytes{1});
    EXPECT_EQ(made.getSize(), 1u);
}

TEST(TlsEncryptedExtensions, AllowsOnlyServerExtensionsOfThisMessage)
{
    struct Case {
        const char* name;
        std::vector<int> types;
        bool allowed;
    } cases[] = {
        {"empty list", {}, true},
        {"every allowed type", {0, 1, 5, 10, 14, 15, 16, 19, 20, 42}, true},
        {"server_name twice", {0, 0}, true},
        {"key_share", {0, 51}, false},
        {"signature_algorithms", {13}, false},
        {"supported_versions after an allowed one", {16, 43}, false},
        {"renegotiation_info", {65281}, false},
        {"pre_shared_key", {41}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedExtensionsMsg ee;
        for (int t : c.types) ee.extensions.items.emplace_back(TLSExtensionType(t), nullptr, 0);
        ee.updateLength();
        // Through the wire, so that the types come from the reader.
        OutputBuffer out;
        ee.write(out);
        std::unique_ptr<TLSMsg> msg;
        ASSERT_EQ(readBytes(TLS13, bytesOf(out), msg), 0);
        auto* got = dynamic_cast<EncryptedExtensionsMsg*>(msg.get());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->extensions.size(), c.types.size());
        EXPECT_EQ(got->verifyExtensionList(), c.allowed);
    }
}

TEST(TlsEncryptedExtensions, ReadsEmptyAndFindsTheFirstOfAType)
{
    const Bytes empty = framed(8, {0, 0});
    std::unique_ptr<TLSMsg> msg;
    ASSERT_EQ(readBytes(TLS13, empty, msg), 0);
    auto* ee = dynamic_cast<EncryptedExtensionsMsg*>(msg.get());
    ASSERT_NE(ee, nullptr);
    EXPECT_TRUE(ee->verifyExtensionList());
    EXPECT_EQ(ee->length.value, 2u);
    OutputBuffer out;
    ee->write(out);
    EXPECT_EQ(bytesOf(out), empty);

    // server_name "a", then server_name "b", then ALPN
    const Bytes two = framed(8, {0, 14, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 0, 16, 0, 0});
    ASSERT_EQ(readBytes(TLS13, two, msg), 0);
    ee = dynamic_cast<EncryptedExtensionsMsg*>(msg.get());
    ASSERT_NE(ee, nullptr);
    const TlsExtension* sni = ee->getExtensionFromList(EXT_SERVER_NAME);
    ASSERT_NE(sni, nullptr);
    ASSERT_EQ(sni->data.size(), 1u);
    EXPECT_EQ(sni->data.bytes()[0], 'a');
    EXPECT_NE(ee->getExtensionFromList(EXT_ALPN), nullptr);
    EXPECT_EQ(ee->getExtensionFromList(EXT_KEY_SHARE), nullptr);
    EXPECT_EQ(ee->getSize(), two.size());
}

TEST(TlsNewSessionTicket, ReadsTheBodyFields)
{
    struct Case {
        const char* name;
        Bytes body;
        IOStatus want;
    } cases[] = {
        {"14-byte body", nstBody(7200, 5, {}, {0xAB}, {}), 0},
        {"empty ticket", nstBody(7200, 5, {}, {}, {}), 2},
        {"stops after the nonce", Bytes{0, 0, 0x1C, 0x20, 0, 0, 0, 5, 1, 0x99}, 1},
        {"stops inside the lifetime", Bytes{0, 0}, 1},
        {"extension block cut", [] {
             Bytes b = nstBody(1, 1, {}, {1}, {0, 0x2A, 0, 0});
             b.pop_back();
             return b;
         }(),
         1},
        {"255-byte nonce", nstBody(1, 1, Bytes(255, 7), {1}, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputBuffer in(c.body.data(), c.body.size());
        NewSessionTicketMsg m;
        EXPECT_EQ(m.read(in), c.want);
    }

    const Bytes body = nstBody(7200, 5, {}, {0xAB}, {});
    ASSERT_EQ(body.size(), 14u);
    InputBuffer in(body.data(), body.size());
    NewSessionTicketMsg m;
    ASSERT_EQ(m.read(in), 0);
    EXPECT_EQ(m.ticketLifetime.value, 7200u);
    EXPECT_EQ(m.ticketAgeAdd.value, 5u);
    EXPECT_TRUE(m.ticketNonce.empty());
    EXPECT_EQ(m.length.value, 14u);
}

TEST(TlsNewSessionTicket, KeepsExtensionsRawAndSizesTheBody)
{
    // early_data with no data, then the same type again: both kept.
    const Bytes body = nstBody(60, 0, {1}, {2, 3}, {0, 0x2A, 0, 0, 0, 0x2A, 0, 1, 9});
    std::unique_ptr<TLSMsg> msg;
    ASSERT_EQ(readBytes(TLS13, framed(4, body), msg), 0);
    auto* nst = dynamic_cast<NewSessionTicketMsg*>(msg.get());
    ASSERT_NE(nst, nullptr);
    ASSERT_EQ(nst->extensions.size(), 2u);
    EXPECT_EQ(nst->extensions.items[0].type, EXT_EARLY_DATA);
    EXPECT_TRUE(nst->extensions.items[0].data.empty());
    EXPECT_EQ(nst->extensions.items[1].data.size(), 1u);

    const Bytes one = nstBody(60, 0, {}, {2}, {0, 0x2A, 0, 0});
    InputBuffer in(one.data(), one.size());
    NewSessionTicketMsg single;
    ASSERT_EQ(single.read(in), 0);
    ASSERT_EQ(single.extensions.size(), 1u);
    EXPECT_EQ(single.extensions.items[0].typeValue.value, 42u);

    NewSessionTicketMsg made;
    made.ticketNonce.assign(Bytes(8, 1).data(), 8);
    made.ticket.assign(Bytes(96, 2).data(), 96);
    made.updateLength();
    EXPECT_EQ(made.length.value, 117u);
    OutputBuffer out;
    made.write(out);
    EXPECT_EQ(out.size(), 121u);
}

}  // namespace

namespace {

Bytes fromHex(const char* hex)
{
    Bytes b;
    for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return b;
}

// Handshake messages as an openssl s_server sent them (recorded with s_client -msg).
const char* const kPeerEncryptedExtensionsAlpn = "0800000b0009001000050003026832";
const char* const kPeerEncryptedExtensionsEmpty = "080000020000";
const char* const kPeerTicket13EarlyData =
    "0400003d00001c20ebb79e6f0800000000000000000020c97caadeb1360e07329c0db2c07b5f5f8d48d9bbcd265d0303ef5def17d70f"
    "d00008002a000400004000";
const char* const kPeerFinished13Sha384 =
    "140000304b1cf5a3dd1a4b579e47b27970993121fd51d6a5985a5d3955cdfb72a310dd9d3ab6cc935e3374543a2b10aac02847ae";
const char* const kPeerFinished12 = "1400000c0a6153f0b4b849a8f8fcc79c";
const char* const kPeerServerHelloDone = "0e000000";
// A TLS 1.2 session ticket (type 4): not a message of TLS 1.2 here.
const char* const kPeerTicket12Prefix = "040000b600001c2000b08e1a432d3ba396d5d1021b6c1935039db818025e9e93e36ca395d67be126";

TEST(TlsPeerMessages, ReadAndWriteBackWhatAPeerSent)
{
    struct Case {
        const char* name;
        Selector sel;
        const char* hex;
        const std::type_info* cls;
    } cases[] = {
        {"encrypted extensions with ALPN", TLS13, kPeerEncryptedExtensionsAlpn, &typeid(EncryptedExtensionsMsg)},
        {"empty encrypted extensions", TLS13_384, kPeerEncryptedExtensionsEmpty, &typeid(EncryptedExtensionsMsg)},
        {"ticket with early_data", TLS13_384, kPeerTicket13EarlyData, &typeid(NewSessionTicketMsg)},
        {"finished under 1.3 with SHA-384", TLS13_384, kPeerFinished13Sha384, &typeid(FinishedMsg)},
        {"finished under 1.2", TLS12, kPeerFinished12, &typeid(FinishedMsg)},
        {"server hello done", TLS12, kPeerServerHelloDone, &typeid(ServerHelloDoneMsg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadsOnlyWhenComplete(c.sel, fromHex(c.hex), *c.cls);
    }

    std::unique_ptr<TLSMsg> msg;
    ASSERT_EQ(readBytes(TLS13, fromHex(kPeerEncryptedExtensionsAlpn), msg), 0);
    auto* ee = dynamic_cast<EncryptedExtensionsMsg*>(msg.get());
    ASSERT_NE(ee, nullptr);
    EXPECT_TRUE(ee->verifyExtensionList());
    const TlsExtension* alpn = ee->getExtensionFromList(EXT_ALPN);
    ASSERT_NE(alpn, nullptr);
    EXPECT_EQ(Bytes(alpn->data.bytes(), alpn->data.bytes() + alpn->data.size()), (Bytes{0, 3, 2, 'h', '2'}));

    ASSERT_EQ(readBytes(TLS13_384, fromHex(kPeerTicket13EarlyData), msg), 0);
    auto* nst = dynamic_cast<NewSessionTicketMsg*>(msg.get());
    ASSERT_NE(nst, nullptr);
    EXPECT_EQ(nst->ticketLifetime.value, 7200u);
    EXPECT_EQ(nst->ticketAgeAdd.value, 0xEBB79E6Fu);
    EXPECT_EQ(nst->ticketNonce.size(), 8u);
    EXPECT_EQ(nst->ticket.size(), 32u);
    ASSERT_EQ(nst->extensions.size(), 1u);
    EXPECT_EQ(nst->extensions.items[0].type, EXT_EARLY_DATA);
    EXPECT_EQ(nst->extensions.items[0].data.size(), 4u);

    Bytes ticket12 = fromHex(kPeerTicket12Prefix);
    ticket12.resize(4 + 0xB6, 0x42);
    size_t pos = 0;
    EXPECT_EQ(readBytes(TLS12, ticket12, msg, &pos), 5);
    EXPECT_EQ(pos, ticket12.size());
}

}  // namespace
