// Misbehaving peers. Our client and our server talk in memory, record by
// record, and one of them misbehaves: at one point of a real handshake a
// record it sends is cut, replaced or changed (records that must look
// protected are sealed with the reader's own read keys, so that only the
// fault itself is wrong). The other side must end the connection with the
// alert for that fault and send it; every exchange is bounded in rounds.
// Each fault runs in both directions where it has a meaning for both.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/tlsserverconnection.h"

using namespace TLSAPI;
using tlspeer::Bytes;
using tlspeer::framed;
using tlspeer::plainRecord;

namespace {

void setOpt(TLSContext& c, TLSOption id, unsigned long v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    c.setOption(id, b, 8);
}

enum Side { CLIENT = 0, SERVER = 1, NOBODY = -1 };

const char* sideName(int s) { return s == CLIENT ? "client" : s == SERVER ? "server" : "nobody"; }

// Versions as a bit set: 1 << (minor version), TLS 1.0 = 1 << 1 ... TLS 1.3 = 1 << 4.
constexpr unsigned V10 = 1 << 1, V11 = 1 << 2, V12 = 1 << 3, V13 = 1 << 4;

void enableVersions(TLSContext& c, unsigned v)
{
    setOpt(c, TLS_USE_VERSION_10, (v & V10) != 0);
    setOpt(c, TLS_USE_VERSION_11, (v & V11) != 0);
    setOpt(c, TLS_USE_VERSION_12, (v & V12) != 0);
    setOpt(c, TLS_USE_VERSION_13, (v & V13) != 0);
}

std::vector<Bytes> recordsOf(const Bytes& wire)
{
    std::vector<Bytes> out;
    std::size_t p = 0;
    while (p + 5 <= wire.size()) {
        const std::size_t n = 5 + (std::size_t(wire[p + 3]) << 8 | wire[p + 4]);
        const std::size_t end = std::min(wire.size(), p + n);
        out.emplace_back(wire.begin() + static_cast<long>(p), wire.begin() + static_cast<long>(end));
        p = end;
    }
    return out;
}

// A record that `reader` takes as sent by its peer: sealed with the reader's
// read suite at its next read sequence number (plaintext before keys).
Bytes sealedFor(TLSConnection& reader, uint8_t type, const Bytes& plain)
{
    TLSCipherSuiteBase* suite = reader.readSuite;
    if (suite == nullptr) return plainRecord(type, reader.isTLS13() ? 0x0303 : reader.version().value, plain);
    uint64_t seq = reader.readSequenceNumber;
    // Sealing moves a TLS 1.0 CBC chain on; the reader must start from where it is.
    const SecretBytes iv = suite->keySet.iv;
    OutputBuffer in, out;
    in.write_fragment(plain.data(), plain.size());
    EXPECT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, reader.version(), suite, TLSContentType(type), in, out));
    suite->keySet.iv = iv;
    return tlspeer::bytesOf(out);
}

// A CBC record (TLS 1.1, 1.2) with a correct MAC under the reader's read keys
// and padding bytes that do not all hold the padding length.
Bytes badPaddingFor(TLSConnection& reader, const Bytes& plain)
{
    TLSCipherSuiteBase* suite = reader.readSuite;
    EXPECT_NE(suite, nullptr);
    if (suite == nullptr) return {};
    const uint16_t v = reader.version().value;
    tlstest::Oracle o{v, suite->getHash(), suite->getMacLength(), suite->getKeyLength(), 16, false, {}};
    o.keys.mac.assign(suite->keySet.secret.begin(), suite->keySet.secret.end());
    o.keys.key.assign(suite->keySet.key.begin(), suite->keySet.key.end());
    Bytes content = plain;
    const Bytes mac = o.hmac(reader.readSequenceNumber, CT_HANDSHAKE, v, plain);
    content.insert(content.end(), mac.begin(), mac.end());
    // Whole blocks of padding claiming their length, one byte of them off.
    std::size_t pad = 16 - (content.size() % 16);
    if (pad < 3) pad += 16;
    Bytes padding(pad, static_cast<unsigned char>(pad - 1));
    padding[1] ^= 1;
    content.insert(content.end(), padding.begin(), padding.end());
    const Bytes iv = tlstest::pattern(16, 11);
    Bytes fragment = iv;
    const Bytes ct = tlstest::Oracle::cipher(tlstest::evpCipher(o.keyLength, false), o.keys.key, iv, content, true);
    fragment.insert(fragment.end(), ct.begin(), ct.end());
    return plainRecord(CT_HANDSHAKE, v, fragment);
}

// The fault: where it strikes in the misbehaving side's output, and what the
// reader gets instead of that record.
struct Spot {
    TLSConnection& reader;
    const Bytes& record;
    const std::vector<Bytes>& flight;  // the whole flight, `record` at `index`
    std::size_t index;
};
struct Delivery {
    std::vector<Bytes> records;  // given to the reader one at a time
    bool eof = false;            // then the transport ends
    bool dropRest = false;       // the rest of the flight is not sent
};
using Where = std::function<int(const std::vector<Bytes>& flight)>;  // record index or -1
using Change = std::function<Delivery(const Spot&)>;

// The first handshake record of a flight: a hello (a client's second hello
// may follow its compatibility ChangeCipherSpec).
int firstHandshake(const std::vector<Bytes>& flight)
{
    for (std::size_t i = 0; i < flight.size(); ++i)
        if (flight[i][0] == CT_HANDSHAKE) return static_cast<int>(i);
    return -1;
}

// In the first flight that holds a ChangeCipherSpec: the record after it
// (the first protected one), or the flight's last record (the Finished).
int afterChangeCipherSpec(const std::vector<Bytes>& flight)
{
    for (std::size_t i = 0; i + 1 < flight.size(); ++i)
        if (flight[i][0] == CT_CHANGE_CIPHER_SPEC) return static_cast<int>(i + 1);
    return -1;
}

// The first ChangeCipherSpec record of a flight.
int changeCipherSpecRecord(const std::vector<Bytes>& flight)
{
    for (std::size_t i = 0; i < flight.size(); ++i)
        if (flight[i][0] == CT_CHANGE_CIPHER_SPEC) return static_cast<int>(i);
    return -1;
}

int finishedRecord(const std::vector<Bytes>& flight)
{
    for (const Bytes& r : flight)
        if (r[0] == CT_CHANGE_CIPHER_SPEC) return static_cast<int>(flight.size() - 1);
    return -1;
}

// The first flight carrying a ClientKeyExchange (TLS 1.0-1.2).
int clientKeyExchange(const std::vector<Bytes>& flight)
{
    for (std::size_t i = 0; i < flight.size(); ++i)
        if (flight[i][0] == CT_HANDSHAKE && flight[i].size() > 5 && flight[i][5] == HT_CLIENT_KEY_EXCHANGE)
            return static_cast<int>(i);
    return -1;
}

Delivery one(Bytes r)
{
    Delivery d;
    d.records.push_back(std::move(r));
    return d;
}

// ---- changes

Delivery truncateThenEof(const Spot& s)
{
    Delivery d = one(Bytes(s.record.begin(), s.record.begin() + static_cast<long>(s.record.size() / 2)));
    d.eof = true;
    return d;
}

Delivery overlong(const Spot& s)
{
    // 18433 bytes: one more than any record may carry on the wire.
    Bytes r = {s.record[0], s.record[1], s.record[2], 0x48, 0x01};
    r.resize(5 + 18433, 0);
    return one(r);
}

Delivery flipLastByte(const Spot& s)
{
    Bytes r = s.record;
    r.back() ^= 1;
    return one(r);
}

Delivery badPadding(const Spot& s) { return one(badPaddingFor(s.reader, framed(HT_FINISHED, Bytes(12, 7)))); }

Delivery plaintextAlert(const Spot&) { return one(plainRecord(CT_ALERT, 0x0303, {2, ALERT_HANDSHAKE_FAILURE})); }

Delivery unknownOuterType(const Spot& s)
{
    Bytes r = s.record;
    r[0] = 30;
    return one(r);
}

Delivery unknownInnerType(const Spot& s) { return one(sealedFor(s.reader, 30, {1, 2, 3})); }

// A TLS 1.3 record whose inner plaintext is zeros only: the content type 0
// the writer appends is taken for padding, and no type is left.
Delivery innerZerosOnly(const Spot& s) { return one(sealedFor(s.reader, 0, {0, 0, 0})); }

// ---- TLS 1.3 compatibility change_cipher_spec: one, plaintext, byte 01,
// before the peer's Finished.

// The record writer sends a TLS 1.3 change_cipher_spec only in plaintext, so
// the protected one is sealed here: inner content 01 and type 20.
Delivery protectedCcs(const Spot& s)
{
    TLSCipherSuiteBase* suite = s.reader.readSuite;
    EXPECT_NE(suite, nullptr);
    if (suite == nullptr) return one(s.record);
    uint64_t seq = s.reader.readSequenceNumber;
    TLSRecord plain, sealed;
    const unsigned char inner[2] = {1, CT_CHANGE_CIPHER_SPEC};
    plain.fragment.write_fragment(inner, sizeof inner);
    EXPECT_EQ(IO_OK, suite->encrypt(seq, plain, sealed));
    return one(plainRecord(CT_APPLICATION_DATA, 0x0303, tlspeer::bytesOf(sealed.fragment)));
}

Delivery ccsTwice(const Spot& s)
{
    Delivery d = one(s.record);
    d.records.push_back(s.record);
    return d;
}

Delivery ccsValue2(const Spot&) { return one(plainRecord(CT_CHANGE_CIPHER_SPEC, 0x0303, {2})); }

Delivery ccsTwoBytes(const Spot&) { return one(plainRecord(CT_CHANGE_CIPHER_SPEC, 0x0303, {1, 1})); }

// The rest of the flight (through the Finished) first, the ChangeCipherSpec last.
Delivery ccsAfterFinished(const Spot& s)
{
    Delivery d;
    d.records.assign(s.flight.begin() + static_cast<long>(s.index) + 1, s.flight.end());
    d.records.push_back(s.record);
    d.dropRest = true;
    return d;
}

Delivery hugeHandshake(const Spot& s)
{
    // A handshake header announcing 2^24 - 1 bytes, in place of the hello.
    Bytes body(s.record.begin() + 5, s.record.end());
    body[1] = body[2] = body[3] = 0xFF;
    return one(plainRecord(CT_HANDSHAKE, static_cast<uint16_t>(s.record[1] << 8 | s.record[2]), body));
}

Delivery wrongFinished(const Spot& s)
{
    const std::size_t n = s.reader.isTLS13() ? TLSCipherSuiteBase::availableHashAlgo.at(s.reader.readSuite->getHash()) : 12;
    return one(sealedFor(s.reader, CT_HANDSHAKE, framed(HT_FINISHED, Bytes(n, 0x5A))));
}

// The plaintext hello of a record, changed by `edit` and written again.
template <class Msg>
Bytes editHello(const Bytes& record, const std::function<void(Msg&)>& edit)
{
    Msg m(nullptr, 0);
    if (record.size() < 9 || record[0] != CT_HANDSHAKE) {
        ADD_FAILURE() << "not a hello record";
        return record;
    }
    InputBuffer in(record.data() + 9, record.size() - 9);
    EXPECT_EQ(IO_OK, m.read(in));
    edit(m);
    m.updateLength();
    OutputBuffer out;
    m.write(out);
    return plainRecord(CT_HANDSHAKE, static_cast<uint16_t>(record[1] << 8 | record[2]), tlspeer::bytesOf(out));
}

Change onServerHello(const std::function<void(ServerHelloMsg&)>& edit)
{
    return [edit](const Spot& s) { return one(editHello<ServerHelloMsg>(s.record, edit)); };
}

Change onClientHello(const std::function<void(ClientHelloMsg&)>& edit)
{
    return [edit](const Spot& s) { return one(editHello<ClientHelloMsg>(s.record, edit)); };
}

// ---- the table

struct Row {
    const char* name;
    unsigned clientVersions;
    unsigned serverVersions;
    std::vector<TLSCipherSuite> clientSuites;
    bool resume;  // a first clean handshake, then the faulty one resumes it
    Side misbehaving;
    Where where;
    Change change;
    Side alerter;  // NOBODY: the reader waits for the rest of a record
    int alert;
    int flights = 1;  // how many flights of the misbehaving side are changed
};

// Record faults, each in both directions, under TLS 1.2 (CBC) and TLS 1.3.
std::vector<Row> recordRows()
{
    struct Fault {
        const char* name;
        unsigned versions;
        Where where;
        Change change;
        int alert;  // the reader's, -1: the reader waits for more
    };
    const Fault faults[] = {
        {"truncated record, then end of input", V12 | V13, afterChangeCipherSpec, truncateThenEof, -1},
        {"record length 18433", V12 | V13, afterChangeCipherSpec, overlong, ALERT_RECORD_OVERFLOW},
        {"bad MAC", V12 | V13, afterChangeCipherSpec, flipLastByte, ALERT_BAD_RECORD_MAC},
        {"bad padding", V12, afterChangeCipherSpec, badPadding, ALERT_BAD_RECORD_MAC},
        {"plaintext alert under TLS 1.3 keys", V13, afterChangeCipherSpec, plaintextAlert,
         ALERT_UNEXPECTED_MESSAGE},
        {"unknown content type", V12 | V13, afterChangeCipherSpec, unknownOuterType, ALERT_UNEXPECTED_MESSAGE},
        {"unknown inner content type", V13, afterChangeCipherSpec, unknownInnerType, ALERT_UNEXPECTED_MESSAGE},
        {"inner plaintext of zeros only", V13, afterChangeCipherSpec, innerZerosOnly, ALERT_UNEXPECTED_MESSAGE},
        {"handshake length 2^24 - 1", V12 | V13, firstHandshake, hugeHandshake, ALERT_DECODE_ERROR},
        {"wrong Finished", V12 | V13, finishedRecord, wrongFinished, ALERT_DECRYPT_ERROR},
        {"protected change_cipher_spec", V13, changeCipherSpecRecord, protectedCcs, ALERT_UNEXPECTED_MESSAGE},
        {"a second plaintext change_cipher_spec", V13, changeCipherSpecRecord, ccsTwice, ALERT_UNEXPECTED_MESSAGE},
        {"change_cipher_spec after the Finished", V13, changeCipherSpecRecord, ccsAfterFinished,
         ALERT_UNEXPECTED_MESSAGE},
        {"change_cipher_spec byte 02", V13, changeCipherSpecRecord, ccsValue2, ALERT_UNEXPECTED_MESSAGE},
        {"change_cipher_spec of two bytes", V13, changeCipherSpecRecord, ccsTwoBytes, ALERT_UNEXPECTED_MESSAGE},
    };
    std::vector<Row> rows;
    for (const Fault& f : faults)
        for (unsigned v : {V12, V13}) {
            if ((f.versions & v) == 0) continue;
            for (Side from : {CLIENT, SERVER}) {
                const Side reader = from == CLIENT ? SERVER : CLIENT;
                rows.push_back({f.name, v, V12 | V13, {v == V13 ? 0x1301u : 0xC013u}, false, from, f.where, f.change,
                                f.alert < 0 ? NOBODY : reader, f.alert});
            }
        }
    return rows;
}

// Faults of the hellos and of resumption, each where it has a meaning.
std::vector<Row> helloRows()
{
    const std::vector<TLSCipherSuite> both = {0x1301, 0xC02F};
    auto marker = [](ServerHelloMsg& m) { std::memcpy(m.random.bytes + 24, "DOWNGRD\x01", 8); };
    // supported_versions with TLS 1.3 taken out on the way.
    auto strip13 = [](ClientHelloMsg& m) {
        SupportedVersions v;
        for (const VarLenInt<2>& x : m.getSupportedProtocolVersions())
            if (x.value != 0x0304) v.items.push_back(x);
        m.setSupportedVersionsExtension(v);
    };
    auto retry = [](ServerHelloMsg& m) {
        m.setHelloRetryRequest();
        TLS13KeyShare s;
        s.groupOnly = true;
        s.group = EC_SECP384R1;
        m.setServerKeyShare(s);
    };
    // A retry in place of the ServerHello, and a second one as the answer to
    // the client's second hello; the rest of the flight is not sent.
    auto twice = [retry](const Spot& s) {
        Delivery d = one(editHello<ServerHelloMsg>(s.record, retry));
        d.records.push_back(d.records.front());
        d.dropRest = true;
        return d;
    };
    // No share, and P-256 (whose share our client always sends) not listed,
    // so that the server asks for P-384 and the client may follow.
    auto noShares = [](ClientHelloMsg& m) {
        SupportedGroups groups;
        groups.items = {VarLenInt<2>(EC_SECP384R1), VarLenInt<2>(EC_SECP521R1)};
        m.setSupportedEllipticCurvesExtension(groups);
        m.setKeyShareExtension(KeyShareList());
    };
    auto flipBinder = [](const Spot& s) {
        // pre_shared_key is the last extension and its binder the last bytes.
        editHello<ClientHelloMsg>(s.record, [](ClientHelloMsg& m) {
            EXPECT_TRUE(!m.extensions.empty() && m.extensions.back().type == EXT_PRE_SHARED_KEY)
                << "the resuming hello offers no ticket";
        });
        Bytes r = s.record;
        r.back() ^= 0x01;
        return one(r);
    };
    return {
        {"downgrade marker put into the ServerHello", V12 | V13, V12, both, false, SERVER, firstHandshake,
         onServerHello(marker), CLIENT, ALERT_ILLEGAL_PARAMETER},
        {"TLS 1.3 taken out of the ClientHello: the server's marker shows it", V12 | V13, V12 | V13, both, false,
         CLIENT, firstHandshake, onClientHello(strip13), CLIENT, ALERT_ILLEGAL_PARAMETER},
        {"compression 1 in the ServerHello", V12, V12 | V13, both, false, SERVER, firstHandshake,
         onServerHello([](ServerHelloMsg& m) { m.compressionMethod = 1; }), CLIENT, ALERT_ILLEGAL_PARAMETER},
        {"compression 1 in the ServerHello, TLS 1.3", V13, V12 | V13, both, false, SERVER, firstHandshake,
         onServerHello([](ServerHelloMsg& m) { m.compressionMethod = 1; }), CLIENT, ALERT_ILLEGAL_PARAMETER},
        {"compression 1 alone in the ClientHello", V12, V12 | V13, both, false, CLIENT, firstHandshake,
         onClientHello([](ClientHelloMsg& m) { m.compressionMethods = {VarLenInt<1>(1)}; }), SERVER,
         ALERT_HANDSHAKE_FAILURE},
        {"compression 1 beside null in a TLS 1.3 ClientHello", V13, V12 | V13, both, false, CLIENT, firstHandshake,
         onClientHello([](ClientHelloMsg& m) { m.addCompressionMethod(VarLenInt<1>(1)); }), SERVER,
         ALERT_ILLEGAL_PARAMETER},
        {"a second HelloRetryRequest", V13, V12 | V13, both, false, SERVER, firstHandshake, twice, CLIENT,
         ALERT_UNEXPECTED_MESSAGE},
        // Both hellos without a share: a retry, then the refusal.
        {"no usable key share after a HelloRetryRequest", V13, V12 | V13, both, false, CLIENT, firstHandshake,
         onClientHello(noShares), SERVER, ALERT_HANDSHAKE_FAILURE, 2},
        {"bad binder", V13, V12 | V13, both, true, CLIENT, firstHandshake, flipBinder, SERVER, ALERT_HANDSHAKE_FAILURE},
        {"RSA premaster that does not decrypt: no alert of its own, the Finished fails", V12, V12, {0x002F}, false,
         CLIENT, clientKeyExchange,
         [](const Spot& s) {
             Bytes r = s.record;
             r[5 + 4 + 2 + 100] ^= 0x40;  // inside the encrypted premaster secret
             return one(r);
         },
         SERVER, ALERT_BAD_RECORD_MAC},
    };
}

// Both ends over one pair of contexts: the server's keeps its session cache
// across the connections of a row.
struct Pair {
    explicit Pair(const Row& r) : serverCore("srv-rsa")
    {
        static const TLSCipherSuite serverSuites[] = {0xC02F, 0xC013, 0x002F, 0x1301, 0x1302};
        serverTls.setCipherSuites(serverSuites, sizeof serverSuites / sizeof serverSuites[0]);
        enableVersions(serverTls, r.serverVersions);
        setOpt(serverTls, TLS_SESSION_LIFETIME, 60);
        setOpt(serverTls, TLS_SESSION_TICKET_COUNT, 1);
        clientTls.setCipherSuites(r.clientSuites.data(), static_cast<long>(r.clientSuites.size()));
        enableVersions(clientTls, r.clientVersions);
        setOpt(clientTls, TLS_IGNORE_CRL_CHECK, 1);
    }
    std::unique_ptr<TLSClientConnection> client()
    {
        TLSSession* s = nullptr;
        EXPECT_EQ(0, clientTls.createSession(&s, &clientCore.ctx)) << clientTls.errorText;
        std::unique_ptr<TLSClientConnection> c(dynamic_cast<TLSClientConnection*>(s));
        if (c) c->serverName = "localhost";
        return c;
    }
    std::unique_ptr<TLSServerConnection> server()
    {
        TLSSession* s = nullptr;
        EXPECT_EQ(0, serverTls.createSession(&s, &serverCore.ctx)) << serverTls.errorText;
        return std::unique_ptr<TLSServerConnection>(dynamic_cast<TLSServerConnection*>(s));
    }

    tlspeer::SessionCore clientCore;
    tlspeer::SessionCore serverCore;
    TLSContext clientTls{true};
    TLSContext serverTls{false};
};

struct Outcome {
    int alerter = NOBODY;       // who recorded and sent a fatal alert
    int alert = -1;
    Bytes alertRecords;          // what it sent
    int peerStatus = -1;         // of the other side given those records
    int peerAlert = -1;
    bool changed = false;        // the fault found its place
    bool eof = false;
    int statusAtEof = -1;
    long missingAtEof = 0;
    Bytes sentAtEof;
    bool connected[2] = {false, false};
};

constexpr int kRounds = 24;

// One connection: flights go back and forth, each record of a flight given
// to its reader by itself; the fault strikes once, in the first flight of
// the misbehaving side where `where` finds a place. `resumeWith`: resumption
// parameters for the client.
Outcome exchange(Pair& pair, const Row& row, bool faulty, const Bytes& resumeWith, Bytes* resumeOut)
{
    Outcome o;
    auto client = pair.client();
    auto server = pair.server();
    if (!client || !server) return o;
    if (!resumeWith.empty()) {
        EXPECT_EQ(0, client->setResumeParams(resumeWith.data(), static_cast<long>(resumeWith.size())));
    }
    TLSConnection* ends[2] = {client.get(), server.get()};

    OutputBuffer hello, none;
    long zero = 0;
    static const unsigned char nothing = 0;
    EXPECT_EQ(0, client->unprotect(&nothing, &zero, hello, none));
    Bytes pending = tlspeer::bytesOf(hello);
    int sender = CLIENT;
    int changes = 0;
    for (int round = 0; round < kRounds && !pending.empty(); ++round) {
        const int reader = 1 - sender;
        TLSConnection& in = *ends[reader];
        std::vector<Bytes> flight = recordsOf(pending);
        int target = -1;
        if (faulty && changes < row.flights && sender == row.misbehaving) target = row.where(flight);
        OutputBuffer out, app;
        int status = 0;
        for (std::size_t i = 0; i < flight.size() && status <= 1; ++i) {
            Delivery d = one(flight[i]);
            const bool here = static_cast<int>(i) == target;
            if (here) {
                o.changed = true;
                ++changes;
                d = row.change(Spot{in, flight[i], flight, i});
            }
            long n = 0;
            for (const Bytes& b : d.records) {
                n = static_cast<long>(b.size());
                status = in.unprotect(b.data(), &n, out, app);
                if (status > 1) break;
            }
            if (d.eof) {
                o.eof = true;
                o.statusAtEof = status;
                o.missingAtEof = n;
                o.sentAtEof = tlspeer::bytesOf(out);
                return o;
            }
            if (here && d.dropRest) break;
        }
        if (status == 3) {
            o.alerter = reader;
            o.alert = in.alertDescription;
            o.alertRecords = tlspeer::bytesOf(out);
            // The alert goes to the other side.
            OutputBuffer o2, a2;
            long n = static_cast<long>(o.alertRecords.size());
            if (n > 0) {
                o.peerStatus = ends[sender]->unprotect(o.alertRecords.data(), &n, o2, a2);
                o.peerAlert = ends[sender]->alertDescription;
            }
            return o;
        }
        if (status > 1) {
            ADD_FAILURE() << sideName(reader) << " ended with status " << status << " alert "
                          << in.alertDescription << " " << in.errorText;
            return o;
        }
        pending = tlspeer::bytesOf(out);
        sender = reader;
    }
    EXPECT_TRUE(pending.empty()) << "the exchange did not end within " << kRounds << " flights";
    o.connected[CLIENT] = client->getHandshakeStatus() != HAND_NOT_FINISH;
    o.connected[SERVER] = server->getHandshakeStatus() != HAND_NOT_FINISH;
    if (resumeOut) {
        OutputBuffer params;
        if (client->getResumeParams(params) == 0) *resumeOut = tlspeer::bytesOf(params);
    }
    return o;
}

void runRow(const Row& r)
{
    Pair pair(r);
    Bytes resume;
    if (r.resume) {
        const Outcome clean = exchange(pair, r, false, {}, &resume);
        ASSERT_TRUE(clean.connected[CLIENT] && clean.connected[SERVER]);
        ASSERT_FALSE(resume.empty()) << "nothing to resume";
    }
    const Outcome o = exchange(pair, r, true, resume, nullptr);
    ASSERT_TRUE(o.changed) << "the fault found no place in the " << sideName(r.misbehaving) << "'s flights";
    if (r.alerter == NOBODY) {
        // The reader waits for the rest of the record and tells how much is
        // missing; it sends no alert, and the caller's end of input ends the
        // connection.
        EXPECT_TRUE(o.eof);
        EXPECT_EQ(o.statusAtEof, 1);
        EXPECT_GT(o.missingAtEof, 0);
        for (const Bytes& rec : recordsOf(o.sentAtEof)) EXPECT_NE(rec[0], CT_ALERT);
        return;
    }
    EXPECT_EQ(o.alerter, r.alerter) << "alert " << o.alert;
    EXPECT_EQ(o.alert, r.alert);
    // The alert went out last, after what the side had to send before the
    // fault (its compatibility change_cipher_spec, say), and the peer that
    // can still read it takes it as that alert.
    const std::vector<Bytes> sent = recordsOf(o.alertRecords);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back()[0] == CT_ALERT || sent.back()[0] == CT_APPLICATION_DATA);
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_NE(sent[i][0], CT_ALERT);
    if (o.peerStatus == 4) {
        EXPECT_EQ(o.peerAlert, r.alert);
    }
}

class MisbehavingPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_NEED(tlspeer::sessionPki().ok, "openssl could not make the test PKI", "openssl");
    }
};

TEST_F(MisbehavingPeer, RecordFaultsBothWays)
{
    for (const Row& r : recordRows()) {
        SCOPED_TRACE(std::string(r.name) + (r.clientVersions == V13 ? ", TLS 1.3" : ", TLS 1.2") + ", from the " +
                     sideName(r.misbehaving));
        runRow(r);
    }
}

TEST_F(MisbehavingPeer, HelloAndResumptionFaults)
{
    for (const Row& r : helloRows()) {
        SCOPED_TRACE(r.name);
        runRow(r);
    }
}

}  // namespace
