// The server handshake. ClientHellos written byte by byte here (not by our
// client code) drive a server connection in memory: version and suite choice,
// the downgrade marker, renegotiation_info rules, session-id and ticket
// resumption with binders computed by libcrypto, HelloRetryRequest and the
// alerts of misbehaving clients. Real clients (`openssl s_client`,
// `gnutls-cli`) then talk to the server over loopback: every version and
// suite, RSA and ECDSA keys on three curves, resumption, client
// authentication, renegotiation, KeyUpdate and key logs.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbconfig.h"
#include "src/src/fuzz/tls/tls_server_core.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/sessioncache.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tests/tls/tls_gnutls_peer.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsdhe.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/tlsserverconnection.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TLS_SERVER_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TLS_SERVER_TEST_SANITIZER_HEAP 1
#endif
#endif
#ifdef TLS_SERVER_TEST_SANITIZER_HEAP
// The sanitizer runtimes' own count of allocated bytes (declared here: gcc
// ships no allocator_interface.h).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace TLSAPI;
using namespace tlspeer;

namespace {

// ---- a small PKI: one root, server leaves with RSA and EC keys, client
// leaves, and a client under a root nobody trusts.

class ServerPki {
public:
    // Members are initialised before this body runs, so build() already has its scratch directory.
    // When an openssl step fails, ok stays false and the fixtures' SetUp stops each test there,
    // instead of letting it go on with missing certificates.
    ServerPki() { ok = build(); }

    // Runs one shell command in the scratch directory. A failure is recorded with the command and
    // its output but does not abort; the returned bool lets callers chain steps with &&, so that
    // the first failing step stops those that depend on it.
    bool sh(const std::string& cmd)
    {
        std::string out;
        const bool r = suitetest::run(dir, cmd, out);
        EXPECT_TRUE(r) << cmd << "\n" << out;
        return r;
    }
    Bytes der(const std::string& name) { return suitetest::readFile<Bytes>(dir.file(name + ".der")); }
    // Only leaf() writes a .p8 file. The two roots have a .key, .pem and .der, so key("root") has
    // nothing to read.
    Bytes key(const std::string& name) { return suitetest::readFile<Bytes>(dir.file(name + ".p8")); }
    std::string file(const std::string& name) const { return dir.file(name); }

    // Besides the PKI, the tests put session files, key logs, client output and OpenSSL
    // configurations here. The directory is shared by the whole process, so a new file name must
    // not clash with one that another test still reads.
    suitetest::ScratchDir dir;
    bool ok = false;

private:
    // Makes a self-signed CA valid for 30 days, with the CA extensions of the "root" section, and
    // a DER copy of it. The PEM and .key files stay because leaf() signs with them.
    bool root(const std::string& name)
    {
        return sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                  ".pem -subj /CN=" + name + " -days 30 -config ext.cnf -extensions root") &&
               sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    }
    // Four steps: a new key with its request, the certificate signed by `ca` with the extension
    // section `ext`, the certificate in DER, and the key as unencrypted PKCS#8 in DER. For
    // "srv-p256" that leaves srv-p256.key, .csr, .pem, .der and .p8; external clients get the PEM
    // files, our own contexts the DER and .p8 ones. The subject is CN=localhost for client leaves
    // too, so tests cannot tell leaves apart by name.
    bool leaf(const std::string& name, const std::string& ca, const std::string& ext, const std::string& newkey)
    {
        return sh("openssl req -new -newkey " + newkey + " -nodes -keyout " + name + ".key -out " + name +
                  ".csr -subj /CN=localhost -config ext.cnf") &&
               sh("openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca + ".key -CAcreateserial" +
                  " -days 2 -sha256 -extfile ext.cnf -extensions " + ext + " -out " + name + ".pem") &&
               sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der") &&
               sh("openssl pkcs8 -topk8 -nocrypt -in " + name + ".key -outform DER -out " + name + ".p8");
    }
    bool build()
    {
        // This has to be written first, since each request and signature below reads ext.cnf. The
        // "server" section allows keyEncipherment because the RSA leaf also decrypts premaster
        // secrets; "serverec" allows signing alone, as an EC key is used for nothing else here.
        // The name DNS:localhost is the one ClientSide::session() expects.
        suitetest::writeFile(dir.file("ext.cnf"),
                             "[req]\ndistinguished_name=dn\n[dn]\n"
                             "[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier=hash\n"
                             "[server]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n"
                             "authorityKeyIdentifier=keyid\n"
                             "[serverec]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n"
                             "authorityKeyIdentifier=keyid\n"
                             "[client]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                             "extendedKeyUsage=clientAuth\nauthorityKeyIdentifier=keyid\n");
        // Both roots come before the leaves they sign. "stranger" is never added to a server's
        // trusted certificates, so a client presenting cli-alien has a well-formed certificate
        // with an unknown issuer.
        return root("root") && root("stranger") &&
               leaf("srv-rsa", "root", "server", "rsa:2048") &&
               leaf("srv-p256", "root", "serverec", "ec -pkeyopt ec_paramgen_curve:P-256") &&
               leaf("srv-p384", "root", "serverec", "ec -pkeyopt ec_paramgen_curve:P-384") &&
               leaf("srv-p521", "root", "serverec", "ec -pkeyopt ec_paramgen_curve:P-521") &&
               leaf("cli-rsa", "root", "client", "rsa:2048") &&
               leaf("cli-p256", "root", "client", "ec -pkeyopt ec_paramgen_curve:P-256") &&
               leaf("cli-alien", "stranger", "client", "rsa:2048");
    }
};

// The PKI is built on the first call and then shared by all tests of the process, so its key
// generation is paid for once. Nothing here may overwrite the certificate or key files, since
// later tests load them again.
ServerPki& pki()
{
    static ServerPki p;
    return p;
}

// The expectation compares the parser's return value with the whole input length, so trailing or
// unread bytes fail the test. The object is returned even then, which keeps callers free of null
// checks.
std::shared_ptr<SignedCertificate> certOf(const Bytes& d)
{
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_EQ(static_cast<long>(d.size()),
              c->readFromBuff(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()), 0));
    return c;
}

// Options are passed as four bytes, least significant first, independent of the machine's byte
// order: the value 1 becomes 01 00 00 00, and 0x0102 becomes 02 01 00 00.
void setOpt(TLSContext& tls, TLSOption id, uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    tls.setOption(id, b, 4);
}

// The position in this array is not the server's preference: 0x1301 stands before 0x1302 here, yet
// the version and suite test expects 0x1302 when a client offers both. The length is computed
// where the array is used, so a suite can be added without another edit.
const TLSCipherSuite kAllSuites[] = {0xC02C, 0xC024, 0xC030, 0xC028, 0x006B, 0x003D, 0xC02B, 0xC023, 0xC02F,
                                     0xC027, 0x0067, 0x003C, 0xC014, 0x0039, 0x0035, 0xC013, 0x0033, 0x002F,
                                     0xFF33, 0x0016, 0x000A, 0x1301, 0x1302};

// A server's core context with its certificate and key (one certificate for
// signing and decryption), trust in the root, and a server TLS context with
// every suite configured. With `legacy` every version, 3DES and the RFC 5114
// group for clients that name no finite-field group are on by setting;
// without, the context keeps its defaults.
struct ServerSide {
    explicit ServerSide(const std::string& leaf, bool legacy = true)
    {
        // The counter gives each server context a database name of its own, tlsserver0, tlsserver1
        // and so on, because many of them live in the process at the same time.
        static int counter = 0;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        // The context gets a plain pointer while `profile` keeps the ownership. The destructor
        // clears this pointer again before the members go.
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlsserver" + std::to_string(counter++)).c_str());
        ctx.dbManager.init(&config);
        EXPECT_EQ(1, ctx.dbManager.createDb());
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        auto root = certOf(pki().der("root"));
        // The root is entered twice, in the user's certificate list and among the trusted CAs. The
        // second list gets a separately allocated copy, so that it does not share the object held
        // by the shared pointer.
        ctx.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
        ctx.keyManager.trustedCAs.AddTail(new SignedCertificate(*root));
        // The key must belong to the same leaf as the certificate set below, since the handshake
        // signs or decrypts with the one and shows the other to the client. The expectation on the
        // load catches a key that cannot be read before any handshake is tried.
        const Bytes key = pki().key(leaf);
        EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        auto cert = certOf(pki().der(leaf));
        ctx.keyManager.signCert = cert;
        ctx.keyManager.encCert = cert;
        EXPECT_EQ(0, tls.setCipherSuites(kAllSuites, sizeof kAllSuites / sizeof kAllSuites[0]));
        if (legacy) {
            setOpt(tls, TLS_USE_VERSION_10, 1);
            setOpt(tls, TLS_USE_VERSION_11, 1);
            setOpt(tls, TLS_USE_VERSION_13, 1);
            setOpt(tls, TLS_USE_3DES, 1);
            setOpt(tls, TLS_DHE_RFC5114_GROUP, 1);
        }
        // The test certificates name no revocation list and none is produced, so the check is
        // switched off for the handshakes that verify a client certificate.
        setOpt(tls, TLS_IGNORE_CRL_CHECK, 1);
    }
    // The database is closed while the context and the profile that holds its configuration are
    // both still alive. After that the borrowed profile pointer is cleared, before ctx itself is
    // destroyed.
    ~ServerSide()
    {
        ctx.dbManager.deinit();
        ctx.profile = nullptr;
    }

    // The caller owns the connection. The cast relies on `tls` having been constructed with false,
    // which makes it a server context. A failed creation is recorded with its error text but does
    // not abort, so live tests check the pointer before use. The connection is made from this
    // object's contexts; keep the side alive longer than its connections.
    std::unique_ptr<TLSServerConnection> session()
    {
        TLSSession* s = nullptr;
        const int rc = tls.createSession(&s, &ctx);
        EXPECT_EQ(0, rc) << tls.errorText;
        return std::unique_ptr<TLSServerConnection>(static_cast<TLSServerConnection*>(s));
    }
    SessionCache& cache() { return *tls.sessionCache; }

    // The order of these three members matters: they are destroyed in reverse, so the TLS context
    // goes first, then the core context, and the profile they use last.
    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
    TLSContext tls{false};
};

// There is one side per leaf for the whole process, so options and cached sessions carry over from
// test to test. A test that changes an option here has to put it back, and one that checks exact
// ticket counts or needs default settings builds its own ServerSide.
ServerSide& serverWith(const std::string& leaf)
{
    static std::map<std::string, std::unique_ptr<ServerSide>> sides;
    auto& s = sides[leaf];
    if (!s)
        s = std::make_unique<ServerSide>(leaf);
    return *s;
}

// ---- ClientHellos written by hand

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// One length byte, then the body: {1, 2} becomes 02 01 02. The body may have at most 255 bytes;
// the longest value put through it here, an uncompressed P-521 point, has 133.
Bytes vec8(const Bytes& body)
{
    Bytes b{static_cast<unsigned char>(body.size())};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Two length bytes, high one first, then the body, which may have at most 65535 bytes. Nested
// vectors are built from the inside out: vec16(list16({0x0401, 0x0403})) gives 00 04 04 01 04 03.
Bytes vec16(const Bytes& body)
{
    Bytes b;
    put16(b, static_cast<unsigned>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Concatenates the values as 16-bit big-endian numbers without any length, so it is normally
// wrapped by vec8 or vec16, depending on the length field the structure has.
Bytes list16(const std::vector<unsigned>& values)
{
    Bytes b;
    for (unsigned v : values) put16(b, v);
    return b;
}

// An uncompressed P-256, P-384 or P-521 point made by libcrypto.
struct EcShare {
    explicit EcShare(unsigned group)
    {
        // 23 and 24 select P-256 and P-384, and whatever else is passed selects P-521, so the
        // caller has to stay with the three NIST group codes.
        const char* name = group == 23 ? "P-256" : group == 24 ? "P-384" : "P-521";
        key = EVP_EC_gen(name);
        std::size_t n = 0;
        // The first call has no buffer and only reports the size, the second one fills the resized
        // vector. The size depends on the curve: one format byte and two coordinates, so 65 bytes
        // for P-256, 97 for P-384 and 133 for P-521.
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &n);
        point.resize(n);
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), n, &n);
    }
    ~EcShare() { EVP_PKEY_free(key); }
    // The destructor frees the key, so a copy would free it a second time. Callers pass shares by
    // reference or copy just the point bytes.
    EcShare(const EcShare&) = delete;
    EcShare& operator=(const EcShare&) = delete;
    EVP_PKEY* key = nullptr;
    Bytes point;
};

// A ClientHello as plain data. The defaults give a TLS 1.2 hello that the RSA server accepts; each
// test changes the fields it is about and serialises the result with record(). Nothing here checks
// the values, which is what lets a test send contradictory or forbidden combinations.
struct Hello {
    unsigned version = 0x0303;
    // A constant random makes the same Hello serialise to the same bytes each time.
    // rsaKeyExchange() depends on reading it back from here, since it enters the key derivation.
    Bytes random = Bytes(32, 0x5A);
    Bytes sessionId;
    std::vector<unsigned> suites = {0xC02F};
    Bytes compression = {0};
    // TLS 1.2's signed key exchanges need a scheme the client lists (RFC 9155).
    std::vector<std::pair<unsigned, Bytes>> extensions = {{13, vec16(list16({0x0401, 0x0403}))}};

    // Appends without looking for an earlier extension of the same type, and returns the object
    // for chaining. The order of calls is the order on the wire; several tests replace or erase
    // extensions by their index, so a changed order breaks them.
    Hello& ext(unsigned type, const Bytes& data)
    {
        extensions.emplace_back(type, data);
        return *this;
    }
    Hello& versions(const std::vector<unsigned>& v)
    {
        Bytes b;
        for (unsigned x : v) put16(b, x);
        return ext(43, vec8(b));
    }
    Hello& groups(const std::vector<unsigned>& g) { return ext(10, vec16(list16(g))); }
    // On a default Hello this adds a second signature_algorithms entry beside the built-in one. To
    // replace the list, clear the extensions first, as tls13() does, or overwrite the entry by
    // index.
    Hello& sigalgs(const std::vector<unsigned>& s) { return ext(13, vec16(list16(s))); }
    // Each entry is the group code followed by the key with a two-byte length, and the whole list
    // gets its own two-byte length. An empty argument still sends the extension, with an empty
    // list, which is different from leaving the extension out.
    Hello& shares(const std::vector<std::pair<unsigned, Bytes>>& s)
    {
        Bytes b;
        for (const auto& e : s) {
            put16(b, e.first);
            Bytes k = vec16(e.second);
            b.insert(b.end(), k.begin(), k.end());
        }
        return ext(51, vec16(b));
    }
    // A TLS 1.3 hello with one share.
    static Hello tls13(const EcShare& share, unsigned group = 23)
    {
        Hello h;
        // The default signature_algorithms entry has to go, or it would come ahead of the list
        // added below and occur twice.
        h.extensions.clear();
        h.suites = {0x1301, 0x1302};
        // The positions are relied on elsewhere: supported_versions is extension 0,
        // supported_groups 1, signature_algorithms 2 and key_share 3, the last. Tests overwrite
        // extensions[1] to change the groups and pop the last entry to take the share away.
        h.versions({0x0304, 0x0303}).groups({group}).sigalgs({0x0804, 0x0403, 0x0503, 0x0603, 0x0401});
        h.shares({{group, share.point}});
        return h;
    }

    // Serialises in wire order: version, random, session id, suites, compression methods,
    // extensions. The lengths are computed from the current contents, so edits to the fields need
    // no bookkeeping.
    Bytes body() const
    {
        Bytes b;
        put16(b, version);
        b.insert(b.end(), random.begin(), random.end());
        Bytes sid = vec8(sessionId);
        b.insert(b.end(), sid.begin(), sid.end());
        Bytes s = vec16(list16(suites));
        b.insert(b.end(), s.begin(), s.end());
        Bytes c = vec8(compression);
        b.insert(b.end(), c.begin(), c.end());
        Bytes e;
        for (const auto& x : extensions) {
            put16(e, x.first);
            Bytes d = vec16(x.second);
            e.insert(e.end(), d.begin(), d.end());
        }
        // With no extensions at all the block is left out together with its length, as in hellos
        // that predate extensions, instead of sending a length of zero.
        if (!extensions.empty()) {
            Bytes v = vec16(e);
            b.insert(b.end(), v.begin(), v.end());
        }
        return b;
    }
    Bytes message() const { return framed(1, body()); }
    // The record header carries 0x0301 whatever version the hello offers, so a server that took
    // its version from the record header would fail the version tests.
    Bytes record() const { return plainRecord(22, 0x0301, message()); }
};

// What the server answered to one call of unprotect.
struct Answer {
    // -1 means that no call has been made. As the tests use the values, 0 means go on, 3 that the
    // server ended the connection with an alert of its own, and 4 that the client's alert ended
    // it.
    int status = -1;
    std::vector<Record> records;
    Bytes appData;

    // The handshake messages of the leading plaintext handshake records.
    std::vector<Bytes> plainHandshake() const
    {
        // The bodies are joined before they are split into messages, because one handshake message
        // may span several records and one record may hold several messages.
        Bytes stream;
        for (const Record& r : records) {
            // The stop at the first other type is essential. In a resumed TLS 1.2 flight the
            // Finished record after the ChangeCipherSpec also has type 22, but its body is
            // encrypted and would be split into nonsense.
            if (r.type != 22) break;
            stream.insert(stream.end(), r.body.begin(), r.body.end());
        }
        return splitHandshake(stream);
    }
    // Gives the description of the first alert whose body is two bytes long, that is, a plaintext
    // one; an encrypted alert is longer and is not recognised here. -1 means none was found, which
    // tables use as the expected value for "no alert".
    int alert() const
    {
        for (const Record& r : records)
            if (r.type == 21 && r.body.size() == 2) return r.body[1];
        return -1;
    }
};

// Passes the bytes to the connection in one call and cuts what it wants to send into records. The
// connection keeps its state, so several calls in a row play a handshake step by step.
Answer feed(TLSConnection& conn, const Bytes& bytes)
{
    OutputBuffer toSend, appData;
    long n = static_cast<long>(bytes.size());
    Answer a;
    a.status = conn.unprotect(bytes.data(), &n, toSend, appData);
    const Bytes out = bytesOf(toSend);
    std::size_t p = 0;
    // A header takes five bytes: type, version and length. For 15 03 03 00 02 02 28 the loop
    // stores type 21 with the body {2, 40}, moves to offset 7 and ends. Fewer than five remaining
    // bytes are not turned into a record.
    while (p + 5 <= out.size()) {
        Record r;
        r.type = out[p];
        r.version = static_cast<uint16_t>(out[p + 1] << 8 | out[p + 2]);
        const std::size_t len = std::size_t(out[p + 3]) << 8 | out[p + 4];
        // The end is limited to the output's size, so a record announced longer than the data is
        // stored shortened and nothing is read past the buffer.
        r.body.assign(out.begin() + static_cast<long>(p + 5), out.begin() + static_cast<long>(std::min(out.size(), p + 5 + len)));
        a.records.push_back(r);
        p += 5 + len;
    }
    a.appData = bytesOf(appData);
    return a;
}

// The ServerHello (or HelloRetryRequest) of an answer.
std::unique_ptr<ServerHelloMsg> serverHelloOf(const Answer& a)
{
    // Returns null when the answer has no plaintext handshake message, when the first one is not
    // of type 2, or when it does not parse. The parser gets the body without the four-byte
    // handshake header. A HelloRetryRequest has the same type, so callers tell the two apart with
    // isHelloRetryRequest().
    const std::vector<Bytes> msgs = a.plainHandshake();
    if (msgs.empty() || msgs[0][0] != 2) return nullptr;
    auto sh = std::make_unique<ServerHelloMsg>(nullptr, 0);
    InputBuffer in(msgs[0].data() + 4, msgs[0].size() - 4);
    if (sh->read(in) != IO_OK) return nullptr;
    return sh;
}

class ServerHelloTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pki().ok); }
    ServerSide& rsa() { return serverWith("srv-rsa"); }
};

// A code without a name is printed in lower-case hexadecimal with at least four digits: 0x00FF
// keeps its leading zeros, and 0x12345 keeps all five digits and is not cut to 16 bits.
TEST_F(ServerHelloTest, SuiteNames)
{
    EXPECT_EQ(CipherSuiteToString(0xC02F), "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256");
    EXPECT_EQ(CipherSuiteToString(0xFF33), "TLS_DHE_VORTA3RSA_WITH_AES_128_CBC_SHA");
    EXPECT_EQ(CipherSuiteToString(0x00FF), "0x00ff");
    EXPECT_EQ(CipherSuiteToString(0x1304), "0x1304");
    EXPECT_EQ(CipherSuiteToString(0x12345), "0x12345");
}

// Which version and suite a hello gets, with the downgrade marker.
TEST_F(ServerHelloTest, VersionSuiteAndDowngradeMarker)
{
    EcShare p256(23);
    // These are the two values of RFC 8446 4.1.3. They differ in their last byte: 01 when a server
    // capable of TLS 1.3 settles for 1.2, 00 when it settles for 1.1 or lower.
    const Bytes tls12Marker = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x01};
    const Bytes tls11Marker = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x00};
    // An example with TLS 1.2 switched off: the hello says 0x0303 and offers 0xC02F and 0xC013.
    // The highest version left is 0x0302, 0xC02F needs 1.2 and so 0xC013 is taken, and because 1.3
    // is still enabled the random must end in the marker for 1.1. In the rows that replace
    // extensions[0] the client's list of versions is what changes.
    struct Case {
        const char* name;
        Hello hello;
        bool tls13On;
        unsigned version;  // 0: refused with protocol_version
        unsigned suite;
        Bytes marker;  // the last 8 bytes of the server random, empty: no marker
        // It comes last and has a default, so only the row that switches TLS 1.2 off has to name
        // it.
        bool tls12On = true;
    } cases[] = {
        {"no supported_versions: legacy_version", Hello(), true, 0x0303, 0xC02F, tls12Marker},
        {"legacy_version above 1.2 caps at 1.2", [] { Hello h; h.version = 0x0305; return h; }(), true, 0x0303, 0xC02F,
         tls12Marker},
        {"legacy 1.1 gets 1.1, a 1.2-only suite is never picked below 1.2",
         [] { Hello h; h.version = 0x0302; h.suites = {0xC02F, 0xC013}; return h; }(), true, 0x0302, 0xC013,
         tls11Marker},
        {"no marker for 1.2 when 1.3 is off", Hello(), false, 0x0303, 0xC02F, {}},
        {"client order of supported_versions decides (1.2 first)",
         [&] { Hello h = Hello::tls13(p256); h.suites = {0x1301, 0xC02F}; h.extensions[0] = {43, vec8(list16({0x0303, 0x0304}))}; return h; }(),
         true, 0x0303, 0xC02F, tls12Marker},
        {"1.3 first", [&] { Hello h = Hello::tls13(p256); h.suites = {0xC02F, 0x1301}; return h; }(), true, 0x0304,
         0x1301, {}},
        {"only 1.3 offered, 1.3 off", [&] { Hello h = Hello::tls13(p256); h.extensions[0] = {43, vec8(list16({0x0304}))}; return h; }(),
         false, 0, 0, {}},
        {"table order wins over client order",
         [] { Hello h; h.suites = {0x002F, 0xC013, 0xC030, 0x003C}; return h; }(), true, 0x0303, 0xC030, tls12Marker},
        {"TLS 1.3 table order", [&] { Hello h = Hello::tls13(p256); h.suites = {0x1301, 0x1302}; return h; }(), true,
         0x0304, 0x1302, {}},
        {"ECDHE skipped without a NIST curve",
         [] { Hello h; h.suites = {0xC02F, 0x0033}; h.groups({29}); return h; }(), true, 0x0303, 0x0033, tls12Marker},
        {"no supported_versions, 1.2 off: the highest enabled version below legacy_version",
         [] { Hello h; h.suites = {0xC02F, 0xC013}; return h; }(), true, 0x0302, 0xC013, tls11Marker, false},
        {"RSA key transport with 3DES alone, 3DES on", [] { Hello h; h.suites = {0x000A}; return h; }(), true, 0x0303,
         0x000A, tls12Marker},
        {"RSA key transport with 3DES, 1.1", [] { Hello h; h.version = 0x0302; h.suites = {0x0005, 0x000A}; return h; }(),
         true, 0x0302, 0x000A, tls11Marker},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        // The side is shared with other tests. The two versions are set before the connection is
        // created and put back right after the one call that uses them, ahead of the assertions,
        // so that a failing row cannot leave the server changed.
        setOpt(side.tls, TLS_USE_VERSION_13, c.tls13On ? 1 : 0);
        setOpt(side.tls, TLS_USE_VERSION_12, c.tls12On ? 1 : 0);
        auto conn = side.session();
        const Answer a = feed(*conn, c.hello.record());
        setOpt(side.tls, TLS_USE_VERSION_13, 1);
        setOpt(side.tls, TLS_USE_VERSION_12, 1);
        if (c.version == 0) {
            EXPECT_EQ(a.status, 3);
            EXPECT_EQ(a.alert(), ALERT_PROTOCOL_VERSION);
            continue;
        }
        ASSERT_EQ(a.status, 0);
        auto sh = serverHelloOf(a);
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(conn->version().value, c.version);
        EXPECT_EQ(sh->cipherSuite, c.suite);
        // The marker takes the last 8 of the 32 random bytes, offsets 24 to 31.
        const Bytes tail(sh->random.bytes + 24, sh->random.bytes + 32);
        // When no marker is expected both values are excluded, so a marker for the wrong version
        // is caught as well.
        if (c.marker.empty()) {
            EXPECT_NE(tail, tls11Marker);
            EXPECT_NE(tail, tls12Marker);
        } else {
            EXPECT_EQ(tail, c.marker);
        }
    }
}

// Hellos that end in an alert before any key exchange.
TEST_F(ServerHelloTest, RefusedHellos)
{
    EcShare p256(23);
    // Each TLS 1.3 row starts from a hello that would be accepted and changes one thing, by index:
    // extension 1 is the groups, 2 the signature schemes and the last one the key shares. The
    // off-curve row flips one bit in the last byte of a valid point, which leaves its length and
    // format intact. The row with the PSK adds its extension at the end, where pre_shared_key must
    // stand.
    struct Case {
        const char* name;
        Hello hello;
        int alert;
    } cases[] = {
        {"compression 1 only", [] { Hello h; h.compression = {1}; return h; }(), ALERT_HANDSHAKE_FAILURE},
        {"no common suite", [] { Hello h; h.suites = {0xFF33, 0x0005}; return h; }(), ALERT_HANDSHAKE_FAILURE},
        {"non-empty renegotiation_info first", [] { Hello h; h.ext(0xFF01, {1, 7}); return h; }(),
         ALERT_HANDSHAKE_FAILURE},
        {"legacy version below 1.0", [] { Hello h; h.version = 0x0300; return h; }(), ALERT_PROTOCOL_VERSION},
        {"1.3 compression other than null alone", [&] { Hello h = Hello::tls13(p256); h.compression = {0, 1}; return h; }(),
         ALERT_ILLEGAL_PARAMETER},
        {"1.3 without signature_algorithms",
         [&] { Hello h = Hello::tls13(p256); h.extensions.erase(h.extensions.begin() + 2); return h; }(), 109},
        {"1.3 only PKCS#1 schemes", [&] { Hello h = Hello::tls13(p256); h.extensions[2] = {13, vec16(list16({0x0401}))}; return h; }(),
         ALERT_HANDSHAKE_FAILURE},
        {"1.3 ECDSA scheme for an RSA key", [&] { Hello h = Hello::tls13(p256); h.extensions[2] = {13, vec16(list16({0x0403}))}; return h; }(),
         ALERT_HANDSHAKE_FAILURE},
        {"1.3 without supported_groups",
         [&] { Hello h = Hello::tls13(p256); h.extensions.erase(h.extensions.begin() + 1); return h; }(), 109},
        {"1.3 without key_share", [&] { Hello h = Hello::tls13(p256); h.extensions.pop_back(); return h; }(), 109},
        {"1.3 group listed twice", [&] { Hello h = Hello::tls13(p256); h.extensions[1] = {10, vec16(list16({23, 23}))}; return h; }(),
         ALERT_ILLEGAL_PARAMETER},
        {"1.3 no NIST group", [&] { Hello h = Hello::tls13(p256); h.extensions[1] = {10, vec16(list16({29}))}; h.extensions.back() = {51, vec16({})}; return h; }(),
         ALERT_HANDSHAKE_FAILURE},
        {"1.3 share for an unlisted group", [&] { Hello h = Hello::tls13(p256); h.extensions[1] = {10, vec16(list16({24}))}; return h; }(),
         ALERT_ILLEGAL_PARAMETER},
        {"1.3 share off the curve", [&] { Hello h = Hello::tls13(p256); Bytes bad = p256.point; bad.back() ^= 1; h.extensions.back() = {51, vec16([&] { Bytes b; put16(b, 23); Bytes k = vec16(bad); b.insert(b.end(), k.begin(), k.end()); return b; }())}; return h; }(),
         ALERT_ILLEGAL_PARAMETER},
        // A PSK with psk_ke only is ignored (RFC 8446 4.2.9, Tls13Conformance); without the modes it is refused.
        {"1.3 PSK without psk_key_exchange_modes", [&] { Hello h = Hello::tls13(p256); Bytes id = vec16(Bytes(98, 1)); id.insert(id.end(), {0, 0, 0, 0}); Bytes psk = vec16(id); Bytes bind = vec16(vec8(Bytes(32, 2))); psk.insert(psk.end(), bind.begin(), bind.end()); h.ext(41, psk); return h; }(),
         109},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = rsa().session();
        const Answer a = feed(*conn, c.hello.record());
        EXPECT_EQ(a.status, 3);
        EXPECT_EQ(a.alert(), c.alert);
        // One record means that no ServerHello went out ahead of the refusal.
        ASSERT_EQ(a.records.size(), 1u);  // the alert alone
    }
}

// A hello without a usable share gets a HelloRetryRequest naming our group;
// a second hello without it is refused.
TEST_F(ServerHelloTest, HelloRetryRequest)
{
    EcShare p384(24), p256(23);
    // In the rows the server has to find a group it can use in `groups` although `shares` holds
    // nothing for it. {24, 23} expects 23, so here the server's own preference decides and not the
    // client's order.
    struct Case {
        const char* name;
        std::vector<unsigned> groups;
        std::vector<std::pair<unsigned, Bytes>> shares;
        unsigned retryGroup;
    } cases[] = {
        {"share for X25519 only", {29, 24}, {{29, Bytes(32, 9)}}, 24},
        {"no share at all", {25, 24}, {}, 24},
        {"P-256 preferred for the retry", {24, 23}, {}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = rsa().session();
        Hello h = Hello::tls13(p256);
        // The groups are replaced in place. The share made by tls13() is the last extension, so it
        // can be popped and the row's own shares take the same position.
        h.extensions[1] = {10, vec16(list16(c.groups))};
        h.extensions.pop_back();
        h.shares(c.shares);
        const Answer a = feed(*conn, h.record());
        ASSERT_EQ(a.status, 0);
        auto hrr = serverHelloOf(a);
        ASSERT_NE(hrr, nullptr);
        EXPECT_TRUE(hrr->isHelloRetryRequest());
        ASSERT_EQ(a.records.size(), 2u);
        EXPECT_EQ(a.records[1].type, 20);  // one compatibility ChangeCipherSpec
        const TlsExtension* ks = hrr->getExtensionFromServerHelloExtensionList(EXT_KEY_SHARE);
        ASSERT_NE(ks, nullptr);
        // In a HelloRetryRequest the key_share extension holds a group code without a key, hence
        // exactly two bytes: 00 18 reads as 24.
        ASSERT_EQ(ks->data.size(), 2u);
        EXPECT_EQ(unsigned(ks->data.bytes()[0] << 8 | ks->data.bytes()[1]), c.retryGroup);
        EXPECT_EQ(conn->getCurrentStep(), HS_WAIT_HELLO);

        // Again without the group: refused.
        Hello again = h;
        // The same hello once more still has no share for the requested group. A second retry is
        // not allowed, so this has to end with an alert; otherwise such a client could keep the
        // server in this state without end.
        const Answer b = feed(*conn, again.record());
        EXPECT_EQ(b.status, 3);
        EXPECT_EQ(b.alert(), ALERT_HANDSHAKE_FAILURE);
    }

    // With the share asked for, the handshake goes on: ServerHello, and no
    // second ChangeCipherSpec.
    auto conn = rsa().session();
    Hello h = Hello::tls13(p256);
    h.extensions[1] = {10, vec16(list16({29, 24}))};
    h.extensions.pop_back();
    h.shares({{29, Bytes(32, 9)}});
    ASSERT_EQ(feed(*conn, h.record()).status, 0);
    // The second hello repeats the first except for its shares, as RFC 8446 4.1.2 asks of a client
    // that answers a retry.
    Hello second = h;
    second.extensions.pop_back();
    second.shares({{24, p384.point}});
    const Answer b = feed(*conn, second.record());
    ASSERT_EQ(b.status, 0);
    auto sh = serverHelloOf(b);
    ASSERT_NE(sh, nullptr);
    EXPECT_FALSE(sh->isHelloRetryRequest());
    // After the ServerHello only encrypted records, type 23, may follow. A record of type 20 here
    // would be a second ChangeCipherSpec, because the first went out with the retry.
    for (std::size_t i = 1; i < b.records.size(); ++i) EXPECT_EQ(b.records[i].type, 23);
    EXPECT_EQ(conn->getCurrentStep(), HS_WAIT_FINISHED);
    EXPECT_EQ(conn->securityParameters.session.namedGroup, 24);
}


// ---- resumption, in memory

// HKDF-Expand-Label of TLS 1.3 and the resumption binder, by libcrypto.
Bytes hkdf(const char* mode, const Bytes& key, const Bytes& saltOrInfo, std::size_t n)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* k = EVP_KDF_CTX_new(kdf);
    // One function serves both halves of HKDF. `saltOrInfo` is the salt when extracting and the
    // info when expanding, and the parameter name is chosen to match. With SHA-256 an extraction
    // yields 32 bytes, so `n` must be 32 for it.
    const bool extract = std::string(mode) == "EXTRACT_ONLY";
    // Five entries: digest, mode, key, salt or info, and the terminator. Another parameter needs a
    // larger array. libcrypto takes non-const pointers here but only reads the inputs, which is
    // why the casts below are acceptable.
    OSSL_PARAM params[5];
    int i = 0;
    params[i++] = OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA256"), 0);
    params[i++] = OSSL_PARAM_construct_utf8_string("mode", const_cast<char*>(mode), 0);
    params[i++] = OSSL_PARAM_construct_octet_string("key", const_cast<unsigned char*>(key.data()), key.size());
    params[i++] = OSSL_PARAM_construct_octet_string(extract ? "salt" : "info",
                                                    const_cast<unsigned char*>(saltOrInfo.data()), saltOrInfo.size());
    params[i] = OSSL_PARAM_construct_end();
    Bytes out(n);
    EXPECT_EQ(1, EVP_KDF_derive(k, out.data(), n, params));
    EVP_KDF_CTX_free(k);
    EVP_KDF_free(kdf);
    return out;
}

// Builds the HkdfLabel structure: output length in two bytes, then the label with the prefix
// "tls13 " and the context, each behind a one-byte length. For the label "finished", 32 bytes and
// no context this is 00 20, 0E, the 14 characters "tls13 finished", 00.
Bytes expandLabel(const Bytes& secret, const std::string& label, const Bytes& context, std::size_t n)
{
    Bytes info;
    put16(info, static_cast<unsigned>(n));
    const std::string full = "tls13 " + label;
    info.push_back(static_cast<unsigned char>(full.size()));
    info.insert(info.end(), full.begin(), full.end());
    info.push_back(static_cast<unsigned char>(context.size()));
    info.insert(info.end(), context.begin(), context.end());
    return hkdf("EXPAND_ONLY", secret, info, n);
}

Bytes sha256(const Bytes& data)
{
    Bytes d(32);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_sha256(), nullptr);
    return d;
}

// Follows the key schedule of RFC 8446 for a resumption PSK: early secret, binder key, finished
// key, then an HMAC over the hash of the hello without its binders. The label is "res binder"
// because the PSK comes from a ticket. SHA-256 is used throughout, so the result fits a PSK whose
// suite uses that hash, such as 0x1301.
Bytes binderFor(const Bytes& psk, const Bytes& truncatedHello)
{
    const Bytes early = hkdf("EXTRACT_ONLY", psk, Bytes(32, 0), 32);
    const Bytes binderKey = expandLabel(early, "res binder", sha256({}), 32);
    const Bytes finishedKey = expandLabel(binderKey, "finished", {}, 32);
    const Bytes h = sha256(truncatedHello);
    Bytes mac(32);
    std::size_t n = 0;
    EXPECT_NE(nullptr, EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, finishedKey.data(), finishedKey.size(),
                                 h.data(), h.size(), mac.data(), mac.size(), &n));
    return mac;
}

struct Ticket {
    Bytes ticket;   // 96 bytes
    Bytes psk;      // 32 bytes
    uint32_t ageAdd;
    // The cache key is the ticket with its two-byte length in front, so a 96-byte ticket gives a
    // 98-byte key that starts with 00 60. Those are also the leading bytes of the identity in the
    // hello.
    Bytes key() const
    {
        Bytes k = vec16(ticket);
        return k;
    }
};

// Puts a ticket straight into the cache without a handshake. Everything follows from the seed:
// seed 1 gives 96 bytes of 01 as the ticket, 32 bytes of 02 as the PSK and an age_add of 65536.
// Two tickets in one cache need different seeds, or they would have the same key.
Ticket storeTicket(SessionCache& cache, TLSCipherSuite suite, unsigned group, unsigned char seed)
{
    Ticket t{Bytes(96, seed), Bytes(32, static_cast<unsigned char>(seed + 1)), 0x10000u * seed};
    SessionParameters p;
    p.cipherSuite = suite;
    p.version = TLS_VERSION_34;
    p.namedGroup = TLSSupportedEllipticCurves(group);
    cache.add(t.key(), t.psk, VarLenInt<4>(t.ageAdd), p);
    return t;
}

// A TLS 1.3 hello offering the identities (ticket, obfuscated age) with
// binders: the real one for each psk given, else `fake`.
Bytes helloWithTickets(const EcShare& share, const std::vector<std::pair<Ticket, uint32_t>>& ids,
                       const std::vector<bool>& realBinder, std::vector<unsigned> suites = {0x1301})
{
    Hello h = Hello::tls13(share);
    h.suites = suites;
    // A list of one mode, the PSK with an ephemeral exchange. A hello that offers a PSK without
    // this extension is refused, as the table of refused hellos shows.
    h.ext(45, {1, 1});
    Bytes identities, binders;
    for (const auto& id : ids) {
        Bytes one = vec16(id.first.ticket);
        for (int i = 3; i >= 0; --i) one.push_back(static_cast<unsigned char>(id.second >> (8 * i)));
        identities.insert(identities.end(), one.begin(), one.end());
        // Every binder starts as a 32-byte filler. The real ones are computed over a hello whose
        // length fields already include the binders, so space of the final size must be there
        // before anything is hashed.
        Bytes b = vec8(Bytes(32, 0xEE));
        binders.insert(binders.end(), b.begin(), b.end());
    }
    Bytes ext = vec16(identities);
    Bytes bl = vec16(binders);
    ext.insert(ext.end(), bl.begin(), bl.end());
    // pre_shared_key has to be the last extension: only then do the binders form the end of the
    // message, which the truncation below depends on.
    h.ext(41, ext);
    Bytes msg = h.message();
    // The hash covers the message up to the binder list, and the list's own two-byte length is cut
    // off too. With one ticket that is 2 + 1 + 32 = 35 bytes less than the full message.
    const std::size_t bindersStart = msg.size() - bl.size();
    const Bytes truncated(msg.begin(), msg.begin() + static_cast<long>(bindersStart));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!realBinder[i]) continue;
        const Bytes b = binderFor(ids[i].first.psk, truncated);
        // The offset skips the two-byte list length, the earlier entries of 33 bytes each and this
        // entry's length byte: binder 0 goes to bindersStart + 3, binder 1 to bindersStart + 36.
        // Overwriting does not change what was hashed, so each binder can be computed from the
        // same truncated hello.
        std::copy(b.begin(), b.end(), msg.begin() + static_cast<long>(bindersStart + 2 + i * 33 + 1));
    }
    return plainRecord(22, 0x0301, msg);
}

TEST_F(ServerHelloTest, TicketsAndBinders)
{
    EcShare p256(23);
    // `offered` holds indices into the row's tickets, while `selected` is a position in the
    // client's list. In "unknown then valid" the offer is {2, 0}: the unknown ticket is passed
    // over, ticket A is taken, and the server must answer 1. In the row with the other suite the
    // stored ticket for 0x1302 is skipped because the hello offers 0x1301 alone.
    struct Case {
        const char* name;
        int stored;              // tickets stored: A (0x1301, P-256) and B (see below)
        TLSCipherSuite suiteB;
        unsigned groupB;
        std::vector<int> offered;  // 0 = A, 1 = B, 2 = an unknown ticket
        std::vector<int32_t> ageDelta;
        std::vector<bool> realBinder;
        int alert;               // -1 none
        int selected;            // -1 full handshake
    } cases[] = {
        {"valid ticket", 1, 0, 0, {0}, {10}, {true}, -1, 0},
        {"wrong binder", 1, 0, 0, {0}, {10}, {false}, ALERT_HANDSHAKE_FAILURE, -1},
        {"unknown then valid", 1, 0, 0, {2, 0}, {10, 10}, {false, true}, -1, 1},
        {"age beyond the window", 1, 0, 0, {0}, {61 * 1000}, {true}, -1, -1},
        {"age below age_add", 1, 0, 0, {0}, {-5}, {true}, -1, -1},
        {"other suite skipped, next valid", 2, 0x1302, 23, {1, 0}, {10, 10}, {true, true}, -1, 1},
        {"other group still resumes", 2, 0x1301, 24, {1}, {10}, {true}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new side per row, because the rows count the cache's entries and use the same tickets
        // again.
        ServerSide side("srv-rsa");
        setOpt(side.tls, TLS_SESSION_LIFETIME, 60);
        // The third ticket is never stored, which is what makes it unknown. The second stays empty
        // unless the row stores two.
        Ticket tickets[3] = {storeTicket(side.cache(), 0x1301, 23, 1), {}, {Bytes(96, 9), Bytes(32, 9), 0}};
        if (c.stored > 1) tickets[1] = storeTicket(side.cache(), c.suiteB, c.groupB, 2);
        const long before = side.cache().getSessionCount();
        std::vector<std::pair<Ticket, uint32_t>> ids;
        for (std::size_t i = 0; i < c.offered.size(); ++i) {
            const Ticket& t = tickets[c.offered[i]];
            // Ages are in milliseconds. Ticket A with a delta of 10 sends 65536 + 10 = 65546, and
            // with -5 it sends 65531, less than age_add. A delta of 61000 lies past the 60-second
            // lifetime set above. The conversion to unsigned makes the negative delta wrap as the
            // protocol's arithmetic modulo 2^32 does.
            ids.emplace_back(t, t.ageAdd + static_cast<uint32_t>(c.ageDelta[i]));
        }
        auto conn = side.session();
        const Answer a = feed(*conn, helloWithTickets(p256, ids, c.realBinder));
        if (c.alert >= 0) {
            EXPECT_EQ(a.status, 3);
            EXPECT_EQ(a.alert(), c.alert);
            EXPECT_EQ(side.cache().getSessionCount(), before);  // the ticket stays usable
            continue;
        }
        ASSERT_EQ(a.status, 0);
        auto sh = serverHelloOf(a);
        ASSERT_NE(sh, nullptr);
        VarLenInt<2> index;
        const bool hasPsk = sh->getSelectedPSKIdentity(index);
        EXPECT_EQ(hasPsk, c.selected >= 0);
        EXPECT_EQ(conn->abbreviated, c.selected >= 0);
        if (c.selected >= 0) {
            EXPECT_EQ(index.value, c.selected);
            // An accepted ticket leaves the cache at once, so it cannot be used a second time. The
            // count is one lower and not level, because the client's Finished has not arrived and
            // no new ticket has been stored.
            EXPECT_EQ(side.cache().getSessionCount(), before - 1);  // spent
            EXPECT_EQ(conn->getCurrentStep(), HS_WAIT_FINISHED);
        } else {
            EXPECT_EQ(side.cache().getSessionCount(), before);
        }
    }
}

// RFC 7919 section 4: a client that names a finite-field group, none of its
// groups ours, and no suite we could take otherwise, is refused with
// insufficient_security; every other refusal stays a handshake failure.
TEST_F(ServerHelloTest, FfdheOnlyClientWithoutACommonGroup)
{
    // The same unknown groups lead to different alerts. {23, 0x0104} contains P-256, which the
    // server has, so the failure is about suites and gets 40; with 29 in place of 23 no group is
    // shared and the answer is 71. A suite that needs no group, 0x0035, is accepted whatever the
    // groups are.
    struct Case {
        const char* name;
        std::vector<unsigned> suites;
        std::vector<unsigned> groups;  // empty: no supported_groups
        int alert;                     // -1: a ServerHello
        unsigned suite;
    } cases[] = {
        {"ffdhe8192 only, DHE suites only", {0x0039, 0x0033}, {0x0104}, 71, 0},
        {"an unassigned finite-field code", {0x0039}, {0x01FF}, 71, 0},
        {"ffdhe6144 and ffdhe8192, DHE and ECDHE suites", {0x0039, 0xC02F}, {0x0103, 0x0104}, 71, 0},
        {"x25519 is not a 1.2 group of ours", {0x0039, 0xC02F}, {29, 0x0104}, 71, 0},
        {"P-256 is ours: no common suite", {0x0039}, {23, 0x0104}, 40, 0},
        {"no finite-field group named", {0xC02F}, {29}, 40, 0},
        {"a suite of ours without the groups: RSA", {0x0039, 0x0035}, {0x0104}, -1, 0x0035},
        {"a finite-field group of ours", {0x0039}, {0x0104, 0x0100}, -1, 0x0039},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        Hello h;
        h.suites = c.suites;
        if (!c.groups.empty())
            h.groups(c.groups);
        auto conn = side.session();
        const Answer a = feed(*conn, h.record());
        // The single comparison covers both kinds of row, since alert() returns -1 when the answer
        // contains none.
        EXPECT_EQ(a.alert(), c.alert);
        if (c.alert >= 0) {
            EXPECT_EQ(a.status, 3);
            ASSERT_EQ(a.records.size(), 1u);
            EXPECT_EQ(a.records[0].body, (Bytes{2, static_cast<unsigned char>(c.alert)}));
            continue;
        }
        ASSERT_EQ(a.status, 0);
        auto sh = serverHelloOf(a);
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(sh->cipherSuite, c.suite);
    }
}

// A warning from the client while the handshake runs ends it: the server
// answers with a fatal unexpected_message. A closure alert or a fatal one
// gets no answer.
TEST_F(ServerHelloTest, WarningDuringTheHandshakeGetsAFatalAlert)
{
    // The first column after the name is the alert as sent, level and description. Level 1 does
    // not by itself make an alert harmless: only the two closure codes 0 and 90 end the connection
    // quietly, and any other warning in the table draws the fatal answer {2, 10}.
    struct Case {
        const char* name;
        Bytes alert;  // level, description
        int status;
        Bytes answer;  // empty: none
    } cases[] = {
        {"unrecognized_name warning", {1, 112}, 3, {2, 10}},
        {"bad_certificate warning", {1, 42}, 3, {2, 10}},
        {"no_renegotiation warning", {1, 100}, 3, {2, 10}},
        {"an unassigned code as a warning", {1, 200}, 3, {2, 10}},
        {"close_notify", {1, 0}, 4, {}},
        {"user_canceled", {1, 90}, 4, {}},
        {"a fatal alert", {2, 40}, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        auto conn = side.session();
        // The server's first flight must have gone out, so that the alert arrives while the
        // handshake is waiting for the client.
        const Answer flight = feed(*conn, Hello().record());
        ASSERT_EQ(flight.status, 0);
        ASSERT_NE(serverHelloOf(flight), nullptr);
        const Answer a = feed(*conn, plainRecord(21, 0x0303, c.alert));
        EXPECT_EQ(a.status, c.status);
        if (c.answer.empty()) {
            EXPECT_TRUE(a.records.empty());
        } else {
            ASSERT_EQ(a.records.size(), 1u);
            EXPECT_EQ(a.records[0].type, 21);
            EXPECT_EQ(a.records[0].body, c.answer);
        }
    }
}

// Session ids: resumed only while the cached suite and version still fit.
TEST_F(ServerHelloTest, SessionIdResumptionRules)
{
    // In each row that is not resumed, one condition fails: the cached suite is not offered, the
    // version differs, or the cached suite cannot be used under the cached version. None of them
    // is an error; the server answers with a full handshake and a new session id.
    struct Case {
        const char* name;
        unsigned cachedVersion;
        TLSCipherSuite cachedSuite;
        std::vector<unsigned> offered;
        unsigned helloVersion;
        bool resumed;
    } cases[] = {
        {"same version and suite", 0x0303, 0xC030, {0xC02F, 0xC030}, 0x0303, true},
        {"suite no longer offered", 0x0303, 0xC030, {0xC02F}, 0x0303, false},
        {"other version", 0x0302, 0xC013, {0xC013}, 0x0303, false},
        {"a 1.2-only suite under 1.1", 0x0302, 0xC02F, {0xC02F, 0xC013}, 0x0302, false},
    };
    // The side is shared and cached sessions stay, so each row has its own id: 32 bytes of 30,
    // then of 31 and so on. A repeated id would meet the session of an earlier row.
    unsigned char row = 0x30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        const Bytes id(32, row++);
        SessionParameters p;
        p.version = VarLenInt<2>(c.cachedVersion);
        p.cipherSuite = c.cachedSuite;
        // For session ids the key is the bare id, without the length prefix that the ticket keys
        // carry.
        side.cache().add(id, p);
        Hello h;
        h.version = c.helloVersion;
        h.sessionId = id;
        h.suites = c.offered;
        auto conn = side.session();
        // Counted after the session was added and before the hello, so that the difference below
        // is this connection's own reservation.
        const long ids = side.cache().getSessionIDCount();
        const Answer a = feed(*conn, h.record());
        ASSERT_EQ(a.status, 0);
        auto sh = serverHelloOf(a);
        ASSERT_NE(sh, nullptr);
        // The echoed id is what tells a client that its session was resumed. In a full handshake
        // the server must send a different one, still 32 bytes long.
        EXPECT_EQ(sh->getSessionID() == id, c.resumed);
        EXPECT_EQ(sh->getSessionID().size(), 32u);
        EXPECT_EQ(conn->abbreviated, c.resumed);
        if (c.resumed) {
            EXPECT_EQ(sh->cipherSuite, c.cachedSuite);
            EXPECT_EQ(conn->getCurrentStep(), HS_WAIT_CHANGE_CIPHER_SPEC);
            ASSERT_GE(a.records.size(), 3u);
            EXPECT_EQ(a.records[1].type, 20);  // ChangeCipherSpec, then the encrypted Finished
            EXPECT_EQ(side.cache().getSessionIDCount(), ids);
        } else {
            // A full handshake reserves its new id in the cache before there is a session to
            // store, so the id count goes up by one while the session count does not yet.
            EXPECT_EQ(side.cache().getSessionIDCount(), ids + 1);
        }
        // Destroying the connection is the step under test: it must release the reservation. For a
        // resumed session nothing was reserved, so the count stays as it was in both cases.
        conn.reset();
        // A connection that ends before its session was stored gives its id back.
        EXPECT_EQ(side.cache().getSessionIDCount(), ids);
    }
}

// Client flight messages out of place, in plaintext after a TLS 1.2 hello.
TEST_F(ServerHelloTest, ClientFlightOutOfPlace)
{
    // These messages are well formed, so it is their place in the handshake that gets them
    // refused. The empty Certificate is a three-byte list length of zero; the CertificateVerify
    // has scheme 0x0401 and a two-byte signature that verifies nothing.
    const Bytes emptyCertificate = plainRecord(22, 0x0303, framed(11, {0, 0, 0}));
    const Bytes certificateVerify = plainRecord(22, 0x0303, framed(15, {4, 1, 0, 2, 1, 2}));
    // The EcShare is a temporary; its point is copied into the record before the key is freed at
    // the end of the statement.
    const Bytes keyExchange = plainRecord(22, 0x0303, framed(16, vec8(EcShare(23).point)));
    const Bytes finished = plainRecord(22, 0x0303, framed(20, Bytes(12, 0)));
    const Bytes appData = plainRecord(23, 0x0303, {1, 2, 3});
    struct Case {
        const char* name;
        // The client authentication setting: 0 does not ask for a certificate, 1 requires one, 2
        // asks for one but accepts none.
        int mode;
        std::vector<Bytes> flight;
        int alert;
    } cases[] = {
        {"Certificate not asked for", 0, {emptyCertificate}, ALERT_UNEXPECTED_MESSAGE},
        {"CertificateVerify not asked for", 0, {certificateVerify}, ALERT_UNEXPECTED_MESSAGE},
        {"ClientKeyExchange before the required Certificate", 1, {keyExchange}, ALERT_UNEXPECTED_MESSAGE},
        {"empty Certificate when one is required", 1, {emptyCertificate}, ALERT_HANDSHAKE_FAILURE},
        {"CertificateVerify after an empty Certificate", 2, {emptyCertificate, certificateVerify},
         ALERT_UNEXPECTED_MESSAGE},
        {"Finished before the key exchange", 0, {finished}, ALERT_UNEXPECTED_MESSAGE},
        {"application data during the handshake", 0, {appData}, ALERT_UNEXPECTED_MESSAGE},
        {"second ClientHello", 0, {Hello().record()}, ALERT_UNEXPECTED_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        setOpt(side.tls, TLS_REQUIRE_CLIENT_AUTH, static_cast<uint32_t>(c.mode));
        auto conn = side.session();
        // The connection keeps the mode it was created with, so the shared side can be put back at
        // once, before an assertion has a chance to leave the loop.
        setOpt(side.tls, TLS_REQUIRE_CLIENT_AUTH, 0);
        ASSERT_EQ(feed(*conn, Hello().record()).status, 0);
        Answer a;
        // Messages are sent until one is refused. In the row with two messages the first must
        // pass, so the alert checked below belongs to the second.
        for (const Bytes& b : c.flight) {
            a = feed(*conn, b);
            if (a.status != 0) break;
        }
        EXPECT_EQ(a.status, 3);
        EXPECT_EQ(a.alert(), c.alert);
    }
}

// ---- the RSA key exchange: no answer tells a bad premaster from a good one

// The TLS 1.2 PRF of libcrypto over SHA-256.
Bytes prf12(const Bytes& secret, const std::string& label, const Bytes& seed, std::size_t n)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr), EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> c(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    // The TLS 1.2 PRF takes the label and the seed as one string, and libcrypto's KDF has a single
    // seed parameter, so the two are joined here.
    Bytes full(label.begin(), label.end());
    full.insert(full.end(), seed.begin(), seed.end());
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<unsigned char*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, full.data(), full.size()),
        OSSL_PARAM_construct_end()};
    Bytes out(n);
    EXPECT_EQ(1, EVP_KDF_derive(c.get(), out.data(), n, params));
    return out;
}

// The k-octet block raised to the public exponent of the certificate's key
// by libcrypto: what a client sends, whatever the block holds.
Bytes rawRsaEncrypt(const Bytes& certDer, const Bytes& block)
{
    // Encrypts without padding, so the caller decides each byte of the block, malformed ones
    // included. The block must be as long as the modulus, 256 bytes for the 2048-bit leaf, and a
    // leading zero byte keeps its value below the modulus.
    const unsigned char* p = certDer.data();
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(certDer.size())),
                                                  X509_free);
    EXPECT_NE(nullptr, x);
    if (!x) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> c(
        EVP_PKEY_CTX_new(X509_get0_pubkey(x.get()), nullptr), EVP_PKEY_CTX_free);
    EXPECT_EQ(1, EVP_PKEY_encrypt_init(c.get()));
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_NO_PADDING));
    Bytes out(block.size());
    std::size_t n = out.size();
    EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), out.data(), &n, block.data(), block.size()));
    out.resize(n);
    return out;
}

// A PKCS#1 v1.5 encryption block of `k` octets around `message`: 00, `type`,
// non-zero padding, the separator (when `separator`), the message.
Bytes type2Block(std::size_t k, const Bytes& message, unsigned char type = 2, bool separator = true)
{
    // With k = 256, a 48-byte message and a separator, padEnd is 207: octets 2 to 206 are padding,
    // octet 207 is the zero separator and the message takes octets 208 to 255. The vector starts
    // out as zeros, so octet 0 and the separator need no assignment.
    Bytes b(k, 0);
    b[1] = type;
    const std::size_t padEnd = k - message.size() - (separator ? 1 : 0);
    // The expression yields values from 1 to 255, never 0, because a zero in the padding would be
    // taken for the separator. Without a separator and with an empty message the padding therefore
    // runs to the end of the block with no zero in it.
    for (std::size_t i = 2; i < padEnd; ++i) b[i] = static_cast<unsigned char>(1 + (i * 37) % 255);
    std::copy(message.begin(), message.end(), b.end() - static_cast<long>(message.size()));
    return b;
}

// The RSA suites with their record protection.
struct RsaSuite {
    // The lengths are in bytes and drive the split of the key block in rsaKeyExchange(). All four
    // suites encrypt with AES in CBC mode, so the block size of 16 is fixed there and not kept
    // here.
    unsigned id;
    LvHashAlgo mac;
    std::size_t macLength, keyLength;
};
const RsaSuite kRsaSuites[] = {
    {0x002F, LV_HASH_DHF_ALGO_SHA1, 20, 16},
    {0x0035, LV_HASH_DHF_ALGO_SHA1, 20, 32},
    {0x003C, LV_HASH_DHF_ALGO_SHA256, 32, 16},
    {0x003D, LV_HASH_DHF_ALGO_SHA256, 32, 32},
};

// What the server answered to each record of a client written by hand that
// sends `ciphertext` as its ClientKeyExchange and keys its ChangeCipherSpec
// and Finished from `clientSecret` (libcrypto computes the PRF, the MAC and
// the cipher). `afterKeyExchange.status` is -1 when the hello went wrong.
struct RsaRun {
    // A stage that was never reached keeps the status -1, so the stage at which a run stopped can
    // be read from the three answers.
    Answer afterKeyExchange, afterCcs, afterFinished;
};

// Plays the whole client side of an RSA key exchange. `ciphertext` and `clientSecret` are separate
// on purpose: the first is what the server decrypts, the second what the client derives its keys
// from, and the tests are about what happens when the two disagree.
RsaRun rsaKeyExchange(TLSServerConnection& conn, const RsaSuite& suite, const Bytes& ciphertext,
                      const Bytes& clientSecret)
{
    RsaRun run;
    Hello hello;
    // A single suite is offered, so the server has no choice and the expectation on the
    // ServerHello can be exact.
    hello.suites = {suite.id};
    const Answer first = feed(conn, hello.record());
    auto sh = serverHelloOf(first);
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(sh, nullptr);
    if (first.status != 0 || sh == nullptr) return run;
    EXPECT_EQ(sh->cipherSuite, suite.id);
    // The transcript collects handshake messages with their four-byte headers but without record
    // headers, in the order sent: the hello, the server's flight and the ClientKeyExchange.
    // ChangeCipherSpec is not a handshake message and is left out.
    Bytes transcript = hello.message();
    for (const Bytes& m : first.plainHandshake()) transcript.insert(transcript.end(), m.begin(), m.end());
    EXPECT_EQ(first.plainHandshake().back()[0], 14) << "the flight ends with ServerHelloDone";

    const Bytes cke = framed(16, vec16(ciphertext));
    transcript.insert(transcript.end(), cke.begin(), cke.end());
    run.afterKeyExchange = feed(conn, plainRecord(22, 0x0303, cke));
    // A refusal at this point ends the run; the two later answers keep -1.
    if (run.afterKeyExchange.status != 0) return run;
    run.afterCcs = feed(conn, plainRecord(20, 0x0303, {1}));

    const Bytes clientRandom = hello.random;
    const Bytes serverRandom(sh->random.bytes, sh->random.bytes + 32);
    // The order of the randoms is swapped between the two derivations: client first for the master
    // secret, server first for the key expansion. Getting either wrong yields keys the server does
    // not share.
    const Bytes master = prf12(clientSecret, "master secret", cat({clientRandom, serverRandom}), 48);
    // The block holds client MAC key, server MAC key, client key, server key. For 0x002F that is 2
    // * (20 + 16) = 72 bytes, with the client's MAC key at 0 to 19 and its cipher key at 40 to 55.
    // No IV is derived, since TLS 1.2 sends it with each CBC record.
    const Bytes block =
        prf12(master, "key expansion", cat({serverRandom, clientRandom}), 2 * (suite.macLength + suite.keyLength));
    tlstest::Oracle client{0x0303, suite.mac, suite.macLength, static_cast<unsigned>(suite.keyLength), 16, false, {}};
    client.keys.mac.assign(block.begin(), block.begin() + static_cast<long>(suite.macLength));
    const auto keyAt = block.begin() + static_cast<long>(2 * suite.macLength);
    client.keys.key.assign(keyAt, keyAt + static_cast<long>(suite.keyLength));
    // The verify data is 12 bytes of PRF output over the hash of everything up to the
    // ClientKeyExchange. The record below has sequence number 0, as the first one under the new
    // keys.
    const Bytes finished = framed(20, prf12(master, "client finished", sha256(transcript), 12));
    run.afterFinished = feed(conn, plainRecord(22, 0x0303, client.seal(0, 22, finished, tlstest::pattern(16, 3))));
    return run;
}

// Nothing before the client's Finished, then the fatal bad_record_mac.
void expectBadRecordMacAtTheFinished(const RsaRun& run)
{
    // Both earlier steps must be silent as well as successful, since any record there would tell
    // the client something about the decryption before it has proved that it knows the keys. A run
    // that stopped early fails here too, because its later statuses are still -1.
    EXPECT_EQ(run.afterKeyExchange.status, 0);
    EXPECT_TRUE(run.afterKeyExchange.records.empty()) << "alert " << run.afterKeyExchange.alert();
    EXPECT_EQ(run.afterCcs.status, 0);
    EXPECT_TRUE(run.afterCcs.records.empty()) << "alert " << run.afterCcs.alert();
    EXPECT_EQ(run.afterFinished.status, 3);
    ASSERT_EQ(run.afterFinished.records.size(), 1u);
    EXPECT_EQ(run.afterFinished.records[0].type, 21);
    EXPECT_EQ(run.afterFinished.records[0].body, (Bytes{2, ALERT_BAD_RECORD_MAC}));
}

// A premaster secret: the version 1.2 and 46 random bytes.
Bytes freshPremaster()
{
    // 48 bytes in all. The version in front is the one the hello offers, 0x0303, which the server
    // is entitled to check.
    Bytes secret = {3, 3};
    Bytes r(46);
    RAND_bytes(r.data(), 46);
    secret.insert(secret.end(), r.begin(), r.end());
    return secret;
}

// RFC 5246 7.4.7.1: whatever is wrong with the decrypted premaster (its
// padding, its length, its version, the ciphertext's length), the server
// sends nothing before the client's Finished and then the alert that a
// Finished under other keys gets, bad_record_mac; it never answers at once.
// The correct premaster completes the handshake.
TEST_F(ServerHelloTest, RsaPremasterFaultsAllEndAtTheFinishedWithBadRecordMac)
{
    const Bytes certDer = pki().der("srv-rsa");
    const std::size_t k = 256;
    const Bytes secret = freshPremaster();
    // The secret with 3, 1 in place of 3, 3, so that the version is the only thing wrong with it.
    Bytes oldVersion = secret;
    oldVersion[1] = 1;
    const Bytes good = rawRsaEncrypt(certDer, type2Block(k, secret));
    // The ciphertext shortened by its last octet has 255 octets. The other variant gets a zero in
    // front, which makes 257 octets but leaves the number it stands for unchanged; its length
    // alone has to send it the same way as the others.
    Bytes cut(good.begin(), good.end() - 1);
    Bytes leadingZero = {0};
    leadingZero.insert(leadingZero.end(), good.begin(), good.end());
    const Bytes longer = [&] { Bytes b = secret; b.push_back(0x49); return b; }();
    // For each faulty row the client derives its keys from what a careless server might have used:
    // the 48 bytes of the old-version secret, or the first 48 of the 49-octet message. If the
    // server took such a value as the premaster, the Finished would verify and the row would fail,
    // so the choice of clientSecret is part of the check.
    struct Row {
        const char* what;
        Bytes ciphertext;
        Bytes clientSecret;  // the premaster the client keys its Finished with
        bool completes;
    } rows[] = {
        {"correct premaster", good, secret, true},
        {"block type 1", rawRsaEncrypt(certDer, type2Block(k, secret, 1)), secret, false},
        {"a zero among the first eight octets of padding",
         rawRsaEncrypt(certDer, [&] { Bytes b = type2Block(k, secret); b[9] = 0; return b; }()), secret, false},
        {"no separator", rawRsaEncrypt(certDer, type2Block(k, Bytes(), 2, false)), secret, false},
        {"empty message", rawRsaEncrypt(certDer, type2Block(k, Bytes())), secret, false},
        {"one-octet message", rawRsaEncrypt(certDer, type2Block(k, Bytes{3})), secret, false},
        {"47-octet message", rawRsaEncrypt(certDer, type2Block(k, Bytes(secret.begin(), secret.end() - 1))), secret,
         false},
        {"49-octet message", rawRsaEncrypt(certDer, type2Block(k, longer)), Bytes(longer.begin(), longer.end() - 1),
         false},
        {"version of TLS 1.0, the hello offered 1.2", rawRsaEncrypt(certDer, type2Block(k, oldVersion)), oldVersion,
         false},
        {"ciphertext one octet short", cut, secret, false},
        {"ciphertext one octet long (a leading zero)", leadingZero, secret, false},
    };
    // Each fault runs with every RSA suite, 11 rows by 4 suites, because the MAC and the key sizes
    // change the record in which the failure finally shows.
    for (const RsaSuite& suite : kRsaSuites) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(CipherSuiteToString(suite.id)) + ": " + r.what);
            auto conn = rsa().session();
            const RsaRun run = rsaKeyExchange(*conn, suite, r.ciphertext, r.clientSecret);
            if (!r.completes) {
                expectBadRecordMacAtTheFinished(run);
                continue;
            }
            EXPECT_TRUE(run.afterKeyExchange.records.empty());
            EXPECT_TRUE(run.afterCcs.records.empty());
            EXPECT_EQ(run.afterFinished.status, 0);
            // A completed handshake answers the Finished with two records, the server's
            // ChangeCipherSpec and its own encrypted Finished.
            ASSERT_EQ(run.afterFinished.records.size(), 2u);
            EXPECT_EQ(run.afterFinished.records[0].type, 20);
            EXPECT_EQ(run.afterFinished.records[1].type, 22);
        }
    }
}

// The server's decryption key on a token (the scripted fake module, with
// the server's certificate): an answer of the token to the ciphertext goes
// the way of a bad padding, to the Finished and its bad_record_mac; a token
// whose key cannot be used ends the handshake at the key exchange with
// internal_error, for a correct ciphertext as for a wrong one.
class ServerTokenKeyTest : public kmtest::TokenTest {
protected:
    // The base fixture has to come first, since it prepares what the token tests work with; the
    // PKI is then checked as in the other fixtures.
    void SetUp() override
    {
        kmtest::TokenTest::SetUp();
        ASSERT_TRUE(pki().ok);
    }

    // A server of the context bound to the fake token, logged in; its key is
    // the token's, the certificate srv-rsa's.
    std::unique_ptr<TLSServerConnection> tokenServer()
    {
        // Sets up by hand what ServerSide gets from loadSoftwareKey(): database, trust,
        // certificate, and then the description of a key that is on the token. The order at the
        // end matters: the PINs and the seeding come before the login that uses them.
        MRVctx& c = makeCtx();
        c.cfgManager.setIntOpt(18, 1, true);
        c.cfgManager.setIntOpt(55, 0, true);
        DbConfig& config = c.cfgManager.getProfile()->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlstoken" + std::to_string(++count_)).c_str());
        c.dbManager.init(&config);
        EXPECT_EQ(1, c.dbManager.createDb());
        KeyManager& km = c.keyManager;
        EXPECT_EQ(EKM_OK, km.deviceInit());
        EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
        // Token labels in PKCS#11 have 32 characters, padded with blanks and not terminated, so
        // the name is padded before it is compared. strcpy writes 33 bytes into each description,
        // the terminator included.
        std::string label = "fake token";
        label.resize(32, ' ');
        std::strcpy(km.decTokenDesc, label.c_str());
        std::strcpy(km.sgnTokenDesc, label.c_str());
        auto root = certOf(pki().der("root"));
        km.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
        km.trustedCAs.AddTail(new SignedCertificate(*root));
        km.signCert = km.encCert = certOf(pki().der("srv-rsa"));
        // The modulus length in bytes of the 2048-bit leaf. Together with the flag and the key id
        // it describes the token's key, because no private key is loaded from which these could be
        // read.
        km.decryptKeyLength = 256;
        km.keyFlags |= KMF_DEC_KEY;
        km.selectedEncKeyId = {0x01};
        EXPECT_TRUE(c.setPIN(1, "1234", 4));
        EXPECT_TRUE(c.setPIN(2, "1234", 4));
        // The generators of a context's manager are seeded by its login.
        EXPECT_EQ(EKM_OK, km.rbgInit("seed for the token server tests.", 32));
        EXPECT_EQ(EKM_OK, km.openSessionAndLogin(1));
        // Each call replaces the TLS context, so a connection from an earlier call must be gone by
        // then; the test's loop keeps its connection local for that. No legacy option is set,
        // which the TLS 1.2 exchange used here does not need.
        tls = std::make_unique<TLSContext>(false);
        EXPECT_EQ(0, tls->setCipherSuites(kAllSuites, sizeof kAllSuites / sizeof kAllSuites[0]));
        setOpt(*tls, TLS_IGNORE_CRL_CHECK, 1);
        TLSSession* s = nullptr;
        EXPECT_EQ(0, tls->createSession(&s, &c)) << tls->errorText;
        return std::unique_ptr<TLSServerConnection>(static_cast<TLSServerConnection*>(s));
    }
    // The teardown runs opposite to the setup: the database is closed, the TLS context goes, and
    // only then does the base fixture clean up. A test that failed before tokenServer() has no
    // context yet, hence the check.
    void TearDown() override
    {
        if (ctx) ctx->dbManager.deinit();
        tls.reset();
        kmtest::TokenTest::TearDown();
    }

    std::unique_ptr<TLSContext> tls;
    int count_ = 0;
};

TEST_F(ServerTokenKeyTest, TokenAnswersGoOnKeyFailuresEndAtTheKeyExchange)
{
    const Bytes secret = freshPremaster();
    const Bytes good = rawRsaEncrypt(pki().der("srv-rsa"), type2Block(256, secret));
    // A correctly formed block around an empty message. Running each row with this ciphertext and
    // with the correct one shows that the outcome depends on the token's condition and not on what
    // was encrypted.
    const Bytes bad = rawRsaEncrypt(pki().der("srv-rsa"), type2Block(256, Bytes()));
    // `knob` and `value` script one function of the fake module. keyFails separates the two
    // groups: results that concern the ciphertext go on to the Finished, results that concern the
    // key or the card end the handshake at once. Since the second group is the same for both
    // ciphertexts, the early alert says nothing about the plaintext.
    struct Row {
        const char* what;
        const char* knob;
        unsigned long value;
        bool keyFails;
    } rows[] = {
        {"the token's 48 octets are not the client's", "decrypt.len", 48, false},
        {"the token answers an empty message", "decrypt.len", 0, false},
        {"the token refuses the ciphertext", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_INVALID, false},
        {"the token refuses the ciphertext's length", "rv.C_Decrypt", CKR_ENCRYPTED_DATA_LEN_RANGE, false},
        {"the token answers a general error", "rv.C_Decrypt", CKR_GENERAL_ERROR, false},
        {"the card is removed", "rv.C_Decrypt", CKR_DEVICE_REMOVED, true},
        {"the key is gone", "rv.C_DecryptInit", CKR_KEY_HANDLE_INVALID, true},
    };
    const RsaSuite& suite = kRsaSuites[0];
    for (const Row& r : rows) {
        for (const Bytes* ciphertext : {&good, &bad}) {
            SCOPED_TRACE(std::string(r.what) + (ciphertext == &good ? ", correct ciphertext" : ", empty message"));
            // The module is unloaded and its script reset before the knob is set, so each run
            // starts without sessions, counters or settings from the run before. Setting the knob
            // first would lose it in the reset.
            PKCS11Device::unloadHandles();
            fake.reset();
            fake.set(r.knob, r.value);
            auto conn = tokenServer();
            ASSERT_NE(conn, nullptr);
            // Read after the login and before the exchange, so that the difference counts this
            // handshake's decryptions alone.
            const unsigned long before = fake.calls("C_Decrypt");
            const RsaRun run = rsaKeyExchange(*conn, suite, *ciphertext, secret);
            if (r.keyFails) {
                EXPECT_EQ(run.afterKeyExchange.status, 3);
                ASSERT_EQ(run.afterKeyExchange.records.size(), 1u);
                EXPECT_EQ(run.afterKeyExchange.records[0].body, (Bytes{2, ALERT_INTERNAL_ERROR}));
            } else {
                // Exactly one decryption: a refused ciphertext is not tried again.
                EXPECT_EQ(before + 1, fake.calls("C_Decrypt"));
                expectBadRecordMacAtTheFinished(run);
            }
        }
    }
}

// The CertificateRequest of a TLS 1.0-1.2 server asks for RSA and ECDSA
// certificates whatever the suite, lists the trusted CA, and under TLS 1.2
// the signature schemes in their fixed order.
TEST_F(ServerHelloTest, CertificateRequestNamesBothKeyTypes)
{
    struct Case {
        const char* name;
        unsigned version;
        std::vector<unsigned> suites;
        bool schemes;
    } cases[] = {
        {"TLS 1.2, ECDHE-RSA", 0x0303, {0xC02F}, true},
        {"TLS 1.2, RSA key exchange", 0x0303, {0x002F}, true},
        {"TLS 1.1", 0x0302, {0xC013}, false},
        {"TLS 1.0", 0x0301, {0x0033}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide& side = rsa();
        // The request is sent only when client authentication is on. As elsewhere, the shared side
        // is reset once the connection exists.
        setOpt(side.tls, TLS_REQUIRE_CLIENT_AUTH, 1);
        auto conn = side.session();
        setOpt(side.tls, TLS_REQUIRE_CLIENT_AUTH, 0);
        Hello h;
        h.version = c.version;
        h.suites = c.suites;
        const Answer a = feed(*conn, h.record());
        ASSERT_EQ(a.status, 0);
        Bytes request;
        // Keeps the body of the message of type 13 without its four-byte header, so the offsets
        // below count from the list of certificate types.
        for (const Bytes& m : a.plainHandshake())
            if (m[0] == 13) request.assign(m.begin() + 4, m.end());
        ASSERT_FALSE(request.empty()) << "no CertificateRequest";
        std::size_t p = 0;
        // The body starts with a one-byte count and that many certificate types. With two types
        // the next field begins at offset 3.
        ASSERT_EQ(request[p], 2);
        EXPECT_EQ(request[p + 1], 1);   // rsa_sign
        EXPECT_EQ(request[p + 2], 64);  // ecdsa_sign
        p += 3;
        // The list of schemes exists from TLS 1.2 on; in older versions the CA names follow the
        // types directly. The expected text stands for nine schemes of two bytes, so here n is 18
        // and the names start at 3 + 2 + 18 = 23.
        if (c.schemes) {
            const std::size_t n = std::size_t(request[p]) << 8 | request[p + 1];
            const Bytes schemes(request.begin() + static_cast<long>(p + 2),
                                request.begin() + static_cast<long>(p + 2 + n));
            EXPECT_EQ(toHex(schemes), "040105010601080408050806040305030603");
            p += 2 + n;
        }
        // certificate_authorities: the one trusted root's DER name (CN=root)
        // fills the rest.
        ASSERT_LE(p + 4, request.size());
        // Two nested lengths: that of the whole list, then that of the first name. The list
        // reaching the end of the body, and the first name filling it but for its own two length
        // bytes, together prove that there is exactly one name.
        const std::size_t names = std::size_t(request[p]) << 8 | request[p + 1];
        const std::size_t first = std::size_t(request[p + 2]) << 8 | request[p + 3];
        EXPECT_EQ(p + 2 + names, request.size());
        EXPECT_EQ(first + 2, names);
        const std::string name(request.begin() + static_cast<long>(p + 4), request.end());
        EXPECT_EQ(name[0], 0x30);
        EXPECT_NE(name.find("root"), std::string::npos);
    }
}

// ---- real clients over loopback

// One server connection driven over a socket until the peer closes, an
// alert ends it, `onIdle` returns false, or `ms` pass.
struct Served {
    int status = -1;       // of the last unprotect
    // Both stay -1 when the connection ended without an alert, which keeps them apart from
    // close_notify, whose description is 0.
    int alertLevel = -1;   // of an alert sent or received
    int alertDescription = -1;
    std::string appData;   // everything the client sent
    bool peerClosed = false;
};

using IdleHook = std::function<bool(TLSServerConnection&, const Socket&, Served&)>;

// The single loop behind the live tests. It waits at most 20 ms for input, so onIdle runs about
// every 20 ms even when the client is silent, and also after each read. That is how a hook can
// react to the client's output file while nothing moves on the socket.
Served serve(TLSServerConnection& conn, const Socket& s, int ms, const IdleHook& onIdle = nullptr)
{
    Served out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<unsigned char> buf(20000);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) {
            const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
            // An orderly close and a receive error are treated alike: in both cases nothing more
            // will come.
            if (n <= 0) {
                out.peerClosed = true;
                break;
            }
            OutputBuffer toSend, appData;
            long len = static_cast<long>(n);
            out.status = conn.unprotect(buf.data(), &len, toSend, appData);
            // The output is sent before the status is looked at; otherwise a fatal alert would be
            // produced but never reach the client.
            if (!toSend.empty()) s.send(bytesOf(toSend));
            out.appData.append(appData.data.begin(), appData.data.end());
            if (out.status == 3 || out.status == 4) {
                TLSAlertLevel level;
                TLSAlertDescription description;
                if (conn.getAlert(level, description) == 0) {
                    out.alertLevel = level;
                    out.alertDescription = description;
                }
                break;
            }
            // 0 and 1 both mean to go on reading; the server may need more bytes before it has a
            // whole record. Any other value ends the loop without an alert to report.
            if (out.status != 0 && out.status != 1) break;
        }
        if (onIdle && !onIdle(conn, s, out)) break;
    }
    return out;
}

// Returns false when the data cannot be protected or not be sent. The hooks use the result to
// decide whether an answer still has to go out.
bool sendData(TLSServerConnection& conn, const Socket& s, const std::string& text)
{
    OutputBuffer out;
    if (conn.protect(reinterpret_cast<const unsigned char*>(text.data()), static_cast<long>(text.size()), out) != 0)
        return false;
    return s.send(bytesOf(out));
}

// Reads whatever the file holds at the moment, also while the client is still writing it. A file
// that cannot be opened gives an empty string, so callers can poll before the client has produced
// anything.
std::string fileText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Does nothing once the input has been closed. The lines are short, so the result of the write is
// not looked at.
void writeInput(const Process& p, const std::string& text)
{
    if (p.input >= 0) (void)!::write(p.input, text.data(), text.size());
}

// May be called repeatedly, which the hooks do on each pass after the answer was seen: the
// descriptor is set to -1 after the first close and never closed twice.
void closeInput(Process& p)
{
    if (p.input >= 0) ::close(p.input);
    p.input = -1;
}

// The ordinary exchange: once connected the client's line arrives, ours goes
// back, and when the client has shown it the client's input ends (it then
// closes with close_notify).
IdleHook pingPong(Process& client, const std::string& clientOut, const std::string& mark)
{
    // The flag lives on the heap because a std::function copies its closure; the copies must agree
    // on whether the answer was sent. The process is captured by reference, so the hook must not
    // be used after the client is gone.
    auto replied = std::make_shared<bool>(false);
    return [&client, clientOut, mark, replied](TLSServerConnection& conn, const Socket& s, Served& got) {
        if (conn.getHandshakeStatus() == HAND_NOT_FINISH) return true;
        if (!*replied && got.appData.find("ping " + mark) != std::string::npos) {
            *replied = sendData(conn, s, "pong " + mark + "\n");
        }
        // The input is closed only when the client has written our answer to its output. Closing
        // it earlier could make the client leave before the line is there, and the later check for
        // "pong" would fail now and then.
        if (*replied && fileText(clientOut).find("pong " + mark) != std::string::npos) closeInput(client);
        return true;
    };
}

class ServerLiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pki().ok); }

    // s_client against a fresh connection of `side`; returns what was served.
    struct Run {
        // What one connection left behind, copied out because the connection is gone when the test
        // looks at it. An empty clientRandom means that the handshake never completed; the refusal
        // tests rely on that.
        Served served;
        std::string clientOut;
        std::string keylog;
        Bytes clientRandom;
        Bytes masterSecret;        // TLS 1.0-1.2
        Bytes serverTrafficSecret;  // TLS 1.3, application
        int handshakeStatus = 0;
        TLSCipherSuite suite = 0;
        unsigned version = 0;
        int peerCertificates = 0;
        bool helloRetry = false;
        bool extendedMasterSecret = false;
        int dhGroup = -1;  // the DHE group's code (0 RFC 5114), -1 without DHE
    };

    // Yields -1 when no suite is active yet or when its key exchange is not finite-field DH. The
    // cast on the exchange object decides this, so no list of suite codes has to be kept in step.
    static int dhGroupOf(const TLSServerConnection& c)
    {
        const TLSCipherSuiteBase* suite = c.writeSuite;
        const auto* dhe = suite ? dynamic_cast<const TLSDhe*>(suite->exchangeAlgorithm()) : nullptr;
        return dhe ? dhe->group() : -1;
    }

    Run sClient(ServerSide& side, const std::vector<std::string>& args, const IdleHook& hook = nullptr,
                const std::string& mark = "m", const std::vector<std::string>& env = {})
    {
        Run r;
        uint16_t port = 0;
        // The listener is bound before the client is started, and the port it got is passed back,
        // so the client cannot connect too early and parallel runs do not collide.
        Socket listener = Socket::listenLoopback(port);
        EXPECT_TRUE(listener.ok());
        // Numbers the key log and output files. Two connections of one test would otherwise share
        // them, and a leftover "pong" of the first could be taken for an answer of the second.
        static int count = 0;
        const std::string tag = std::to_string(++count);
        r.keylog = pki().file("sclient" + tag + ".keys");
        const std::string out = pki().file("sclient" + tag + ".out");
        std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                         "-keylogfile", r.keylog};
        argv.insert(argv.end(), args.begin(), args.end());
        Process client(argv, out, env);
        // Written before the connection exists; the line waits in the client's input until the
        // handshake is over and it is sent as the first application data.
        writeInput(client, "ping " + mark + "\n");
        Socket s = listener.accept(5000);
        EXPECT_TRUE(s.ok());
        auto conn = side.session();
        if (s.ok() && conn) {
            IdleHook h = hook ? hook : pingPong(client, out, mark);
            r.served = serve(*conn, s, 15000, [&](TLSServerConnection& c, const Socket& so, Served& got) {
                // The state is copied once, on the first pass after the handshake completed, with
                // the still empty clientRandom serving as the flag. Later passes must not
                // overwrite it: the secrets are compared with the first ones in the client's key
                // log, and a KeyUpdate or renegotiation would replace them.
                if (c.getHandshakeStatus() != HAND_NOT_FINISH && r.clientRandom.empty()) {
                    const TLSSecurityParameters& sp = c.securityParameters;
                    r.clientRandom.assign(sp.clientRandom, sp.clientRandom + 32);
                    r.handshakeStatus = c.getHandshakeStatus();
                    r.suite = sp.session.cipherSuite;
                    r.version = sp.session.version.value;
                    r.helloRetry = c.helloRetry;
                    r.peerCertificates = sp.session.peerCertificates.GetCount();
                    r.extendedMasterSecret = sp.session.extendedMasterSecret;
                    r.dhGroup = dhGroupOf(c);
                    if (c.isTLS13()) {
                        // In TLS 1.3 the server's write keys come from its application traffic
                        // secret, the one the client logs as SERVER_TRAFFIC_SECRET_0.
                        if (c.writeSuite) r.serverTrafficSecret.assign(c.writeSuite->keySet.secret.begin(), c.writeSuite->keySet.secret.end());
                    } else {
                        r.masterSecret.assign(sp.session.masterSecret, sp.session.masterSecret + 48);
                    }
                }
                return h(c, so, got);
            });
        }
        // The socket is closed before the client is stopped, and the output is read after that, so
        // that everything the client managed to print is in the result.
        s = Socket();
        client.stop();
        r.clientOut = fileText(out);
        return r;
    }

    // gnutls-cli against a fresh connection of `side`, the same exchange as
    // sClient's; GnuTLS's policy is the test's own (gnutlsEnvironment).
    Run gnutlsClient(ServerSide& side, const std::string& priority, const std::string& mark = "m",
                     const std::vector<std::string>& extraArgs = {})
    {
        Run r;
        uint16_t port = 0;
        Socket listener = Socket::listenLoopback(port);
        EXPECT_TRUE(listener.ok());
        static int count = 0;
        const std::string tag = std::to_string(++count);
        r.keylog = pki().file("gnutlscli" + tag + ".keys");
        const std::string out = pki().file("gnutlscli" + tag + ".out");
        std::vector<std::string> argv = {"gnutls-cli", "--insecure", "--priority", priority, "-p",
                                         std::to_string(port), "127.0.0.1"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        // The key log is named through the environment here, not by an argument as for s_client.
        // The same environment fixes the GnuTLS policy, so that the priority string alone decides
        // what is offered.
        Process client(argv, out, gnutlsEnvironment(pki().dir, r.keylog));
        writeInput(client, "ping " + mark + "\n");
        Socket s = listener.accept(5000);
        EXPECT_TRUE(s.ok());
        auto conn = side.session();
        if (s.ok() && conn) {
            IdleHook h = pingPong(client, out, mark);
            r.served = serve(*conn, s, 15000, [&](TLSServerConnection& c, const Socket& so, Served& got) {
                if (c.getHandshakeStatus() != HAND_NOT_FINISH && r.clientRandom.empty()) {
                    const TLSSecurityParameters& sp = c.securityParameters;
                    r.clientRandom.assign(sp.clientRandom, sp.clientRandom + 32);
                    r.handshakeStatus = c.getHandshakeStatus();
                    r.suite = sp.session.cipherSuite;
                    r.version = sp.session.version.value;
                    r.extendedMasterSecret = sp.session.extendedMasterSecret;
                    r.dhGroup = dhGroupOf(c);
                    // The master secret is recorded without a look at the version, because this
                    // runner is used for TLS 1.2 and below; TLS 1.3 with gnutls-cli has its own
                    // test.
                    r.masterSecret.assign(sp.session.masterSecret, sp.session.masterSecret + 48);
                }
                return h(c, so, got);
            });
        }
        s = Socket();
        client.stop();
        r.clientOut = fileText(out);
        return r;
    }

    // The checks every good connection passes.
    void expectGood(const Run& r, TLSCipherSuite suite, unsigned version, const std::string& mark = "m")
    {
        // Only a full handshake passes here, so resumed connections are checked separately by
        // their tests. Besides version and suite, data must have arrived in both directions.
        EXPECT_EQ(r.handshakeStatus, HAND_FULL_OK) << r.clientOut;
        EXPECT_EQ(r.suite, suite);
        EXPECT_EQ(r.version, version);
        EXPECT_NE(r.served.appData.find("ping " + mark), std::string::npos);
        EXPECT_NE(r.clientOut.find("pong " + mark), std::string::npos) << r.clientOut;
        // The client ended with close_notify.
        EXPECT_EQ(r.served.alertDescription, 0) << r.clientOut;
        // Compares our secret with the one the client logged under the same client random. Equal
        // secrets from an independent implementation show that the key schedule is right and not
        // merely consistent with itself.
        if (version == 0x0304) {
            EXPECT_EQ(toHex(keyLogSecret(r.keylog, "SERVER_TRAFFIC_SECRET_0", r.clientRandom, 1000)),
                      toHex(r.serverTrafficSecret));
        } else {
            EXPECT_EQ(toHex(keyLogSecret(r.keylog, "CLIENT_RANDOM", r.clientRandom, 1000)), toHex(r.masterSecret));
        }
    }
};

// One row of the openssl matrix. args[0] has to be the version option, since the test prints it in
// its trace.
struct LiveCase {
    const char* name;
    const char* leaf;
    std::vector<std::string> args;
    TLSCipherSuite suite;
    unsigned version;
};

std::vector<LiveCase> liveCases()
{
    // The table comes to 36 rows: 14 suites under TLS 1.2, four more for the larger EC keys and
    // ECDHE groups, eight for TLS 1.1 and 1.0, eight for the two TLS 1.3 suites with each of the
    // four keys, and two for TLS 1.3 on larger groups.
    std::vector<LiveCase> v;
    // The finite-field DH suites are GnuTLS's (DheWithGnutlsClient below).
    const std::pair<const char*, TLSCipherSuite> rsa12[] = {
        {"ECDHE-RSA-AES256-GCM-SHA384", 0xC030}, {"ECDHE-RSA-AES256-SHA384", 0xC028},
        {"AES256-SHA256", 0x003D},               {"ECDHE-RSA-AES128-GCM-SHA256", 0xC02F},
        {"ECDHE-RSA-AES128-SHA256", 0xC027},     {"AES128-SHA256", 0x003C},
        {"ECDHE-RSA-AES256-SHA", 0xC014},        {"AES256-SHA", 0x0035},
        {"ECDHE-RSA-AES128-SHA", 0xC013},        {"AES128-SHA", 0x002F},
    };
    for (const auto& s : rsa12)
        v.push_back({s.first, "srv-rsa", {"-tls1_2", "-cipher", s.first}, s.second, 0x0303});
    const std::pair<const char*, TLSCipherSuite> ec12[] = {
        {"ECDHE-ECDSA-AES256-GCM-SHA384", 0xC02C}, {"ECDHE-ECDSA-AES256-SHA384", 0xC024},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", 0xC02B}, {"ECDHE-ECDSA-AES128-SHA256", 0xC023}};
    for (const auto& s : ec12)
        v.push_back({s.first, "srv-p256", {"-tls1_2", "-cipher", s.first}, s.second, 0x0303});
    v.push_back({"ECDSA P-384 key", "srv-p384", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"}, 0xC02C, 0x0303});
    v.push_back({"ECDSA P-521 key", "srv-p521", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, 0xC02B, 0x0303});
    v.push_back({"ECDHE on P-384", "srv-rsa", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256", "-groups", "P-384"}, 0xC02F, 0x0303});
    v.push_back({"ECDHE on P-521", "srv-rsa", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256", "-groups", "P-521"}, 0xC02F, 0x0303});
    // The older versions need @SECLEVEL=0, because at its usual security level OpenSSL does not
    // take part in them. The suites are the four that use SHA-1 MACs, as the SHA-2 suites require
    // TLS 1.2.
    const std::pair<const char*, TLSCipherSuite> old[] = {{"ECDHE-RSA-AES256-SHA", 0xC014}, {"AES256-SHA", 0x0035},
                                                          {"ECDHE-RSA-AES128-SHA", 0xC013}, {"AES128-SHA", 0x002F}};
    for (const char* ver : {"-tls1_1", "-tls1"})
        for (const auto& s : old)
            v.push_back({s.first, "srv-rsa", {ver, "-cipher", std::string(s.first) + "@SECLEVEL=0"}, s.second,
                         std::string(ver) == "-tls1_1" ? 0x0302u : 0x0301u});
    // The group is fixed to P-256 so that the client's first share is usable. With the client's
    // own default the server might have to ask for another share, which is the subject of separate
    // tests.
    for (const char* leaf : {"srv-rsa", "srv-p256", "srv-p384", "srv-p521"})
        for (const auto& s : {std::make_pair("TLS_AES_128_GCM_SHA256", 0x1301u), std::make_pair("TLS_AES_256_GCM_SHA384", 0x1302u)})
            v.push_back({s.first, leaf, {"-tls1_3", "-ciphersuites", s.first, "-groups", "P-256"}, s.second, 0x0304});
    v.push_back({"TLS 1.3 on P-384", "srv-rsa", {"-tls1_3", "-groups", "P-384"}, 0x1302, 0x0304});
    v.push_back({"TLS 1.3 on P-521", "srv-p256", {"-tls1_3", "-groups", "P-521"}, 0x1302, 0x0304});
    return v;
}

TEST_F(ServerLiveTest, EveryVersionSuiteAndKeyWithOpensslClient)
{
    for (const LiveCase& c : liveCases()) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.leaf + " / " + c.args[0]);
        const Run r = sClient(serverWith(c.leaf), c.args);
        expectGood(r, c.suite, c.version);
    }
}

// Every finite-field DH suite and version with gnutls-cli as the client (the
// machine's openssl may be built or configured without them): the client's
// secrets are ours and data goes both ways.
// RFC 5246 7.4.1.4.1, 7.4.3 and RFC 9155: the ServerKeyExchange is signed
// with a pair the client listed in signature_algorithms and never with
// SHA-1; a client that lists only SHA-1 pairs gets a suite that signs
// nothing (RSA key exchange) when it offers one, else handshake_failure.
// s_client shows the digest our signature verified with. (s_client always
// sends the extension; the rows without it are Conformance's.)
TEST_F(ServerLiveTest, Tls12SignatureAlgorithmsWithOpensslClient)
{
    // The choice follows from two lists. With the signature pairs RSA+SHA1 and RSA+SHA512 the
    // server must pass over the first and sign with SHA-512. With RSA+SHA1 alone nothing can be
    // signed, so the offer of ECDHE plus AES128-SHA256 ends in 0x003C, which has no signature,
    // while ECDHE alone is refused.
    struct Case {
        const char* leaf;
        const char* cipher;
        const char* sigalgs;
        TLSCipherSuite suite;  // 0: handshake_failure
        const char* digest;    // s_client's "Peer signing digest", null: no signature
    } cases[] = {
        {"srv-rsa", "ECDHE-RSA-AES128-GCM-SHA256", "RSA+SHA256", 0xC02F, "SHA256"},
        {"srv-rsa", "ECDHE-RSA-AES128-GCM-SHA256", "RSA+SHA1:RSA+SHA512", 0xC02F, "SHA512"},
        {"srv-rsa", "ECDHE-RSA-AES128-SHA", "RSA+SHA1:RSA+SHA384", 0xC013, "SHA384"},
        {"srv-rsa", "ECDHE-RSA-AES128-GCM-SHA256", "RSA+SHA1", 0, nullptr},
        {"srv-rsa", "ECDHE-RSA-AES128-SHA", "RSA+SHA1", 0, nullptr},
        {"srv-rsa", "ECDHE-RSA-AES128-GCM-SHA256", "ECDSA+SHA256:RSA-PSS+SHA256", 0, nullptr},
        {"srv-rsa", "ECDHE-RSA-AES128-GCM-SHA256:AES128-SHA256", "RSA+SHA1", 0x003C, nullptr},
        {"srv-rsa", "AES128-SHA", "RSA+SHA1", 0x002F, nullptr},
        {"srv-p256", "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDSA+SHA256", 0xC02B, "SHA256"},
        {"srv-p256", "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDSA+SHA1:ECDSA+SHA384", 0xC02B, "SHA384"},
        {"srv-p256", "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDSA+SHA1", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + " / " + c.cipher + " / " + c.sigalgs);
        // Security level 0, or s_client would not offer SHA-1 at all.
        const Run r = sClient(serverWith(c.leaf), {"-tls1_2", "-cipher", std::string(c.cipher) + ":@SECLEVEL=0",
                                                   "-sigalgs", c.sigalgs});
        if (c.suite == 0) {
            EXPECT_EQ(r.handshakeStatus, HAND_NOT_FINISH);
            EXPECT_EQ(r.served.status, 3);
            // Our alert ends it; s_client may be stopped before it reports it.
            EXPECT_EQ(r.served.alertDescription, ALERT_HANDSHAKE_FAILURE) << r.clientOut;
            continue;
        }
        expectGood(r, c.suite, 0x0303);
        // When no digest is expected the line must be missing altogether, which shows that the
        // suite taken signed nothing.
        if (c.digest) {
            EXPECT_NE(r.clientOut.find(std::string("Peer signing digest: ") + c.digest), std::string::npos)
                << r.clientOut;
        } else {
            EXPECT_EQ(r.clientOut.find("Peer signing digest"), std::string::npos) << r.clientOut;
        }
    }

    // The finite-field DH suites with gnutls-cli (Debian's s_client has
    // none), which names the signature it verified in its description.
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    // Everything that matters is removed first and then one version, one group and the DHE
    // exchange are put back. The string ends with a colon, so that each row can append its
    // signature algorithms and, in the last row, RSA key exchange as the way out.
    const std::string dhe = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-GROUP-ALL:+GROUP-FFDHE2048:-KX-ALL:+DHE-RSA:-SIGN-ALL:";
    struct DheCase {
        const char* name;
        std::string priority;
        bool signedExchange;     // DHE taken; else RSA key exchange, or handshake_failure below
        bool handshakeFailure;
        const char* description;  // in gnutls-cli's report
    } dheCases[] = {
        {"DHE, RSA-SHA256 listed", dhe + "+SIGN-RSA-SHA256", true, false, "-(RSA-SHA256)-"},
        {"DHE, RSA-SHA1 and RSA-SHA384 listed", dhe + "+SIGN-RSA-SHA1:+SIGN-RSA-SHA384", true, false, "-(RSA-SHA384)-"},
        {"DHE, RSA-SHA1 only", dhe + "+SIGN-RSA-SHA1", false, true, nullptr},
        {"DHE or RSA, RSA-SHA1 only: RSA key exchange", dhe + "+SIGN-RSA-SHA1:+RSA", false, false, "-(RSA)-"},
    };
    for (const DheCase& c : dheCases) {
        SCOPED_TRACE(c.name);
        const Run r = gnutlsClient(serverWith("srv-rsa"), c.priority);
        if (c.handshakeFailure) {
            EXPECT_EQ(r.handshakeStatus, HAND_NOT_FINISH);
            EXPECT_EQ(r.served.alertDescription, ALERT_HANDSHAKE_FAILURE) << r.clientOut;
            continue;
        }
        // The suite is compared with itself, so this call checks the version, the data and the
        // secrets. Which kind of exchange was taken is judged by the two lines that follow.
        expectGood(r, r.suite, 0x0303);
        EXPECT_EQ(r.dhGroup >= 0, c.signedExchange);
        EXPECT_NE(r.clientOut.find(c.description), std::string::npos) << r.clientOut;
    }
}

TEST_F(ServerLiveTest, DheWithGnutlsClient)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    struct Case {
        const char* name;
        const char* version;
        const char* cipher;  // GnuTLS's names of the bulk cipher and MAC
        TLSCipherSuite suite;
        unsigned wire;
    } cases[] = {
        {"TLS 1.2 DHE-RSA-AES256-SHA256", "1.2", "+AES-256-CBC:-MAC-ALL:+SHA256", 0x006B, 0x0303},
        {"TLS 1.2 DHE-RSA-AES128-SHA256", "1.2", "+AES-128-CBC:-MAC-ALL:+SHA256", 0x0067, 0x0303},
        {"TLS 1.2 DHE-RSA-AES256-SHA", "1.2", "+AES-256-CBC", 0x0039, 0x0303},
        {"TLS 1.2 DHE-RSA-AES128-SHA", "1.2", "+AES-128-CBC", 0x0033, 0x0303},
        {"TLS 1.2 DHE-RSA-DES-CBC3-SHA", "1.2", "+3DES-CBC", 0x0016, 0x0303},
        {"TLS 1.1 DHE-RSA-AES256-SHA", "1.1", "+AES-256-CBC", 0x0039, 0x0302},
        {"TLS 1.1 DHE-RSA-AES128-SHA", "1.1", "+AES-128-CBC", 0x0033, 0x0302},
        {"TLS 1.0 DHE-RSA-AES256-SHA", "1.0", "+AES-256-CBC", 0x0039, 0x0301},
        {"TLS 1.0 DHE-RSA-AES128-SHA", "1.0", "+AES-128-CBC", 0x0033, 0x0301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the 1.2 row with 0x0033 this gives
        // NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC. The SHA-256
        // rows narrow the MACs too, because otherwise the same cipher could be negotiated with
        // SHA-1.
        const std::string priority =
            std::string("NORMAL:-VERS-ALL:+VERS-TLS") + c.version + ":-KX-ALL:+DHE-RSA:-CIPHER-ALL:" + c.cipher;
        const Run r = gnutlsClient(serverWith("srv-rsa"), priority);
        expectGood(r, c.suite, c.wire);
    }
}

TEST_F(ServerLiveTest, SessionIdResumption)
{
    // Uses a side of its own, because the last check compares the totals of the cache and sessions
    // of other tests would blur it.
    ServerSide side("srv-rsa");
    const std::string sess = pki().file("tls12.sess");
    for (const char* ver : {"-tls1_2", "-tls1"}) {
        SCOPED_TRACE(ver);
        std::vector<std::string> args = {ver, "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0", "-sess_out", sess};
        const Run first = sClient(side, args);
        expectGood(first, 0xC013, std::string(ver) == "-tls1" ? 0x0301 : 0x0303);
        // The session file written by the first run is offered again. The equal master secrets
        // below are the proof of resumption that does not depend on what either side reports.
        const Run again = sClient(side, {ver, "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0", "-sess_in", sess});
        EXPECT_EQ(again.handshakeStatus, HAND_ABBR_OK) << again.clientOut;
        EXPECT_NE(again.clientOut.find("Reused"), std::string::npos);
        EXPECT_EQ(toHex(again.masterSecret), toHex(first.masterSecret));
        EXPECT_NE(again.served.appData.find("ping"), std::string::npos);
        EXPECT_NE(again.clientOut.find("pong"), std::string::npos);
    }
    // A cached session is not resumed under another version: full handshake.
    sClient(side, {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA", "-sess_out", sess});
    // The file now holds a TLS 1.2 session, but this client is limited to 1.1. The server must
    // ignore the id and not fail.
    const Run other = sClient(side, {"-tls1_1", "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0", "-sess_in", sess});
    EXPECT_EQ(other.handshakeStatus, HAND_FULL_OK) << other.clientOut;
    EXPECT_EQ(other.version, 0x0302u);
    // Nothing stays reserved once the connections are gone.
    EXPECT_EQ(side.cache().getSessionIDCount(), side.cache().getSessionCount());
}

TEST_F(ServerLiveTest, TicketResumption)
{
    ServerSide side("srv-p256");
    setOpt(side.tls, TLS_SESSION_LIFETIME, 60);
    // Two tickets per full handshake, so the cache holds two entries after the first connection.
    setOpt(side.tls, TLS_SESSION_TICKET_COUNT, 2);
    const std::string sess = pki().file("tls13.sess");
    const std::vector<std::string> base = {"-tls1_3", "-groups", "P-256"};
    auto with = [&](const char* opt) {
        std::vector<std::string> a = base;
        a.push_back(opt);
        a.push_back(sess);
        return a;
    };
    const Run first = sClient(side, with("-sess_out"));
    expectGood(first, 0x1302, 0x0304);
    EXPECT_EQ(side.cache().getSessionCount(), 2);
    const Run again = sClient(side, with("-sess_in"));
    EXPECT_EQ(again.handshakeStatus, HAND_ABBR_OK) << again.clientOut;
    EXPECT_NE(again.clientOut.find("Reused, TLSv1.3"), std::string::npos) << again.clientOut;
    EXPECT_EQ(toHex(keyLogSecret(again.keylog, "SERVER_TRAFFIC_SECRET_0", again.clientRandom, 1000)),
              toHex(again.serverTrafficSecret));
    // One ticket spent, one new after the resumed handshake.
    EXPECT_EQ(side.cache().getSessionCount(), 2);
    // The spent ticket again: a full handshake.
    const Run spent = sClient(side, with("-sess_in"));
    // Runs with -sess_in do not rewrite the file, so it still contains the ticket used just
    // before. The server no longer knows it and answers with a full handshake, not with an error.
    EXPECT_EQ(spent.handshakeStatus, HAND_FULL_OK) << spent.clientOut;
    // A ticket is not resumed after a HelloRetryRequest.
    sClient(side, with("-sess_out"));
    // With X25519 first the client sends its share for a group the server does not use, so a
    // HelloRetryRequest is certain, although P-256 is on offer as well.
    std::vector<std::string> retry = {"-tls1_3", "-groups", "X25519:P-256", "-sess_in", sess};
    const Run retried = sClient(side, retry);
    EXPECT_TRUE(retried.helloRetry);
    EXPECT_EQ(retried.handshakeStatus, HAND_FULL_OK) << retried.clientOut;
}

// The lifetime hint of a session file written by s_client; -1 without one.
long ticketLifetimeHint(const std::string& sessionFile)
{
    // The hint is taken from the text that `openssl sess_id` prints. strtol skips the blanks after
    // the label and stops at the first character that is not a digit.
    const std::string out = suitetest::runCommand("openssl sess_id -in '" + sessionFile + "' -noout -text 2>&1");
    const std::string label = "lifetime hint:";
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + label.size(), nullptr, 10);
}

// A ticket issued on a resumption ends when the original one would: the
// server's clock (the cache's) is moved on, the client is told only what is
// left, and past the lifetime of the full handshake the ticket is refused.
// The moved clock runs on with the real one, which stamps the sessions: a
// clock held at the test's start would put a handshake that began a second
// later in the future, so that its ticket had no lifetime at all.
TEST_F(ServerLiveTest, TicketFromAResumptionEndsWithTheOriginal)
{
    ServerSide side("srv-p256");
    setOpt(side.tls, TLS_SESSION_LIFETIME, 60);
    setOpt(side.tls, TLS_SESSION_TICKET_COUNT, 1);
    // The offset in seconds that the test adds to the cache's clock. The lambda refers to this
    // variable, so assigning to it moves the time for connections that follow.
    std::time_t shift = 0;
    side.cache().clock = [&] { return std::time(nullptr) + shift; };
    const std::string first = pki().file("life-first.sess"), second = pki().file("life-second.sess");
    auto args = [](std::vector<std::string> extra) {
        std::vector<std::string> a = {"-tls1_3", "-groups", "P-256"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    expectGood(sClient(side, args({"-sess_out", first})), 0x1302, 0x0304);
    const long full = ticketLifetimeHint(first);
    EXPECT_GE(full, 55);  // a slow handshake's seconds off the full 60
    EXPECT_LE(full, 60);

    shift = 40;
    const Run resumed = sClient(side, args({"-sess_in", first, "-sess_out", second}));
    EXPECT_EQ(resumed.handshakeStatus, HAND_ABBR_OK) << resumed.clientOut;
    // The resumption happens 40 seconds after the full handshake, so of the 60 seconds about 20
    // are left for the new ticket. The limit of 30 leaves room for slow runs and still excludes a
    // lifetime that was started anew.
    const long left = ticketLifetimeHint(second);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 30);  // about 20: not a fresh 60

    // The new ticket, 65 s after the full handshake, is refused.
    shift = 65;
    const Run late = sClient(side, args({"-sess_in", second}));
    EXPECT_EQ(late.handshakeStatus, HAND_FULL_OK) << late.clientOut;
    // `shift` is destroyed before `side`, and the clock refers to it, so the clock is taken away
    // while both still exist.
    side.cache().clock = nullptr;
}

TEST_F(ServerLiveTest, HelloRetryRequestToOpensslClient)
{
    // s_client sends a share for its first group only, so listing X25519 ahead of P-256 brings
    // about the retry. The data and the secrets are then checked as for any other connection.
    const Run r = sClient(serverWith("srv-rsa"), {"-tls1_3", "-groups", "X25519:P-256"});
    expectGood(r, 0x1302, 0x0304);
    EXPECT_TRUE(r.helloRetry);
}

// RFC 7507: a client that says it fell back (TLS_FALLBACK_SCSV) to a lower
// version than this server supports is refused with inappropriate_fallback;
// one at the server's highest version is served.
TEST_F(ServerLiveTest, FallbackScsvBelowTheHighestVersionIsRefused)
{
    // The same client version has different outcomes: -tls1_2 is a fallback while the server has
    // TLS 1.3, and is the highest version once that is switched off. The server must therefore
    // compare with its current settings and not with a fixed version.
    struct Case {
        bool tls13;  // the server's TLS 1.3
        const char* version;
        int alert;  // -1: served
    } cases[] = {
        {true, "-tls1_2", ALERT_INAPPROPRIATE_FALLBACK},
        {true, "-tls1_3", -1},
        {false, "-tls1_2", -1},
        {false, "-tls1_1", ALERT_INAPPROPRIATE_FALLBACK},
    };
    ServerSide side("srv-rsa");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tls13 ? "1.3 on, " : "1.3 off, ") + c.version);
        setOpt(side.tls, TLS_USE_VERSION_13, c.tls13 ? 1u : 0u);
        const Run r = sClient(side, {c.version, "-fallback_scsv", "-cipher", "DEFAULT@SECLEVEL=0"});
        if (c.alert < 0) {
            // The test asks for any completed handshake, as the fallback signal must not affect a
            // connection at the server's highest version.
            EXPECT_NE(r.handshakeStatus, HAND_NOT_FINISH) << r.clientOut;
            EXPECT_NE(r.clientOut.find("pong"), std::string::npos) << r.clientOut;
        } else {
            EXPECT_EQ(r.served.status, 3) << r.clientOut;
            EXPECT_EQ(r.served.alertDescription, c.alert) << r.clientOut;
        }
    }
}

TEST_F(ServerLiveTest, ClientAuthentication)
{
    struct Case {
        int mode;
        const char* cert;  // empty: none
        const char* version;
        int alert;          // -1: the handshake completes
        // An accepted client counts two certificates. A client with an unknown issuer is refused
        // in mode 1, but in mode 2 its handshake completes and it counts zero, like a client that
        // sent none; code that relies on the identity has to look at this count.
        int peerCertificates;
    } cases[] = {
        {0, "cli-rsa", "-tls1_2", -1, 0},   {0, "cli-rsa", "-tls1_3", -1, 0},
        {1, "", "-tls1_2", ALERT_HANDSHAKE_FAILURE, 0},
        {1, "", "-tls1_3", ALERT_CERTIFICATE_REQUIRED, 0},
        {1, "cli-rsa", "-tls1_2", -1, 2},   {1, "cli-rsa", "-tls1_3", -1, 2},
        {1, "cli-p256", "-tls1_2", -1, 2},  {1, "cli-p256", "-tls1_3", -1, 2},
        {1, "cli-rsa", "-tls1", -1, 2},
        {1, "cli-alien", "-tls1_2", ALERT_UNKNOWN_CA, 0},
        {1, "cli-alien", "-tls1_3", ALERT_UNKNOWN_CA, 0},
        {2, "", "-tls1_2", -1, 0},          {2, "", "-tls1_3", -1, 0},
        {2, "cli-rsa", "-tls1_2", -1, 2},   {2, "cli-p256", "-tls1_3", -1, 2},
        {2, "cli-alien", "-tls1_2", -1, 0}, {2, "cli-alien", "-tls1_3", -1, 0},
    };
    ServerSide side("srv-rsa");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.cert + " " + c.version);
        setOpt(side.tls, TLS_REQUIRE_CLIENT_AUTH, static_cast<uint32_t>(c.mode));
        std::vector<std::string> args = {c.version, "-cipher", "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES128-GCM-SHA256@SECLEVEL=0",
                                         "-groups", "P-256"};
        // An empty name leaves out both options, so that the client has nothing to present when
        // asked.
        if (*c.cert) {
            args.insert(args.end(), {"-cert", pki().file(std::string(c.cert) + ".pem"), "-key",
                                     pki().file(std::string(c.cert) + ".key")});
        }
        const Run r = sClient(side, args);
        if (c.alert < 0) {
            EXPECT_NE(r.handshakeStatus, HAND_NOT_FINISH) << r.clientOut;
            EXPECT_NE(r.clientOut.find("pong"), std::string::npos) << r.clientOut;
            EXPECT_EQ(r.peerCertificates, c.peerCertificates);
        } else {
            EXPECT_EQ(r.served.status, 3) << r.clientOut;
            EXPECT_EQ(r.served.alertDescription, c.alert) << r.clientOut;
        }
    }
}

// Lines the client is told to type, each once the previous one's answer
// has come back: "ping" lines are answered with "pong", "!hr" makes the
// server send a HelloRequest instead (the next line waits for the handshake
// it asks for), other lines are commands of s_client.
IdleHook script(Process& client, const std::string& clientOut, std::vector<std::string> lines,
                std::shared_ptr<std::vector<Bytes>> randoms)
{
    // The three counters are shared between copies of the closure, as in pingPong(). `next` is the
    // line to type, `answered` the number of pings answered, and `handshakesWanted` how many
    // handshakes must have been seen before the script moves on.
    auto next = std::make_shared<std::size_t>(0);
    auto answered = std::make_shared<std::size_t>(0);
    auto handshakesWanted = std::make_shared<std::size_t>(0);
    return [&client, clientOut, lines, next, answered, randoms, handshakesWanted](TLSServerConnection& conn,
                                                                                const Socket& s, Served& got) {
        if (conn.getHandshakeStatus() == HAND_NOT_FINISH) return true;
        // A new client random means a new handshake, so the list grows by one for each
        // renegotiation and its size is the count the tests check. A KeyUpdate leaves the random
        // alone and adds nothing.
        const Bytes cr(conn.securityParameters.clientRandom, conn.securityParameters.clientRandom + 32);
        if (randoms->empty() || randoms->back() != cr) randoms->push_back(cr);
        // Answer every ping seen so far.
        std::size_t n = 0, at = 0;
        // The whole text received is counted again on each pass, since pings may arrive in pieces
        // or several at once. The position moves by one after a hit, so the same place is not
        // found twice.
        while ((at = got.appData.find("ping ", at)) != std::string::npos) {
            ++n;
            ++at;
        }
        // The answers are numbered by count, not by the number in the client's text: the third
        // ping gets "pong 3". Scripts must number their pings from 1 without gaps for the two to
        // agree.
        while (*answered < n) {
            ++*answered;
            if (!sendData(conn, s, "pong " + std::to_string(*answered) + "\n")) return false;
        }
        const std::string shown = fileText(clientOut);
        // Nothing further is typed until the client has shown the latest answer. Before the first
        // ping the text looked for is "pong 0", which is never sent, so the script waits.
        if (shown.find("pong " + std::to_string(*answered)) == std::string::npos) return true;
        // After a HelloRequest the next line waits until the renegotiation has produced its new
        // client random; data typed earlier could get mixed up with the handshake.
        if (randoms->size() < *handshakesWanted) return true;
        if (*next < lines.size() && lines[*next] == "!hr") {
            ++*next;
            *handshakesWanted = randoms->size() + 1;
            // The request is built by the connection itself, which thereby knows that the hello to
            // follow was asked for. A renegotiation without this step is refused.
            OutputBuffer request;
            if (conn.getMessage(HELLO_REQUEST, request) != 0 || !s.send(bytesOf(request))) return false;
        } else if (*next < lines.size()) {
            writeInput(client, lines[(*next)++] + "\n");
        } else if (*answered > 0 && shown.find("pong " + std::to_string(*answered)) != std::string::npos) {
            closeInput(client);
        }
        return true;
    };
}

// Renegotiations the server asks for, and KeyUpdates either side asks for.
TEST_F(ServerLiveTest, RenegotiationAndKeyUpdate)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;
        // The number of different client randoms, the first handshake included. For TLS 1.3 it is
        // 1, because "k" and "K" change keys without a handshake.
        std::size_t handshakes;
        const char* shown;
        int status;  // of the last handshake: OpenSSL resumes when it renegotiates
    } cases[] = {
        {"TLS 1.2 renegotiation", {"-tls1_2"}, {"!hr", "ping 2", "!hr", "ping 3"}, 3, "pong 3", HAND_ABBR_OK},
        {"TLS 1.0 renegotiation", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}, {"!hr", "ping 2"}, 2, "pong 2",
         HAND_ABBR_OK},
        {"TLS 1.3 KeyUpdate", {"-tls1_3", "-groups", "P-256"}, {"k", "ping 2", "K", "ping 3", "K", "ping 4"}, 1,
         "KEYUPDATE", HAND_FULL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto randoms = std::make_shared<std::vector<Bytes>>();
        Run r;
        {
            uint16_t port = 0;
            Socket listener = Socket::listenLoopback(port);
            // The name is made of the handshake count and the version option, script3-tls1_2.out
            // for instance, which is different for each row.
            const std::string out = pki().file(std::string("script") + std::to_string(c.handshakes) + c.args[0] + ".out");
            std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            Process client(argv, out);
            writeInput(client, "ping 1\n");
            Socket s = listener.accept(5000);
            ASSERT_TRUE(s.ok());
            auto conn = serverWith("srv-rsa").session();
            r.served = serve(*conn, s, 20000, script(client, out, c.lines, randoms));
            r.handshakeStatus = conn->getHandshakeStatus();
            client.stop();
            r.clientOut = fileText(out);
        }
        EXPECT_EQ(r.handshakeStatus, c.status);
        EXPECT_EQ(randoms->size(), c.handshakes) << r.clientOut;
        // In the renegotiation rows every second line is a ping and "ping 1" was typed before the
        // script: four lines give 4 / 2 + 1 = 3, two lines give 2. The KeyUpdate row has three
        // pings among six lines, so its last answer is 4.
        const std::string last = "pong " + std::to_string(c.handshakes == 1 ? 4 : c.lines.size() / 2 + 1);
        EXPECT_NE(r.clientOut.find(last), std::string::npos) << r.clientOut;
        EXPECT_NE(r.clientOut.find(c.shown), std::string::npos);
        EXPECT_EQ(r.served.alertDescription, 0) << r.clientOut;
    }
}

// s_client's `R` starts a renegotiation of its own: refused with a
// no_renegotiation warning, without a handshake. OpenSSL, which wanted it,
// then ends the connection with a handshake_failure alert.
TEST_F(ServerLiveTest, ClientRenegotiationIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"TLS 1.2", {"-tls1_2"}},
        {"TLS 1.0", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto randoms = std::make_shared<std::vector<Bytes>>();
        Served served;
        std::string clientOut;
        {
            uint16_t port = 0;
            Socket listener = Socket::listenLoopback(port);
            const std::string out = pki().file(std::string("refused") + c.args[0] + ".out");
            std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            Process client(argv, out);
            writeInput(client, "ping 1\n");
            Socket s = listener.accept(5000);
            ASSERT_TRUE(s.ok());
            auto conn = serverWith("srv-rsa").session();
            // "R" is typed once the first ping has been answered. The "ping 2" after it is there
            // to be missed: it must not reach the server, because the client ends the connection
            // after the refusal.
            served = serve(*conn, s, 20000, script(client, out, {"R", "ping 2"}, randoms));
            EXPECT_EQ(conn->getHandshakeStatus(), HAND_FULL_OK);
            // The client prints the refusal after its alert has reached us:
            // give it the time to do so before it is stopped.
            waitForLine(out, "no renegotiation");
            client.stop();
            clientOut = fileText(out);
        }
        EXPECT_EQ(randoms->size(), 1u) << clientOut;
        EXPECT_NE(clientOut.find("RENEGOTIATING"), std::string::npos) << clientOut;
        EXPECT_NE(clientOut.find("no renegotiation"), std::string::npos) << clientOut;
        // Status 4 with a level of 2 shows that the alert which ended the connection came from the
        // client; the server's own part was just the warning.
        EXPECT_EQ(served.status, 4) << clientOut;
        EXPECT_EQ(served.alertLevel, 2);
        EXPECT_EQ(served.alertDescription, 40);
        EXPECT_EQ(served.appData.find("ping 2"), std::string::npos) << "data after the refusal";
    }
}

// ---- gnutls-cli, in a network namespace of its own

// Runs `body` in a child process that has a network namespace with only the
// loopback interface up; its exit code comes back (3 or 4: no namespace).
int inLoopbackNamespace(const std::function<int()>& body)
{
    // The body runs in a forked copy, so changes it makes to memory, expectations included, are
    // lost to the parent; results have to come back through the exit code or a file. The codes 3
    // to 6 belong to this function: 3 and 4 for the namespace, 5 for a failed fork, 6 for a child
    // that did not exit normally. A body should use others, as the 10 and 11 below.
    const pid_t child = ::fork();
    if (child < 0) return 5;
    if (child == 0) {
        // The child leaves through _exit, which skips exit handlers and static destructors. Those
        // belong to the parent's objects, of which the child has only a copy.
        int code = 0;
        if (::unshare(CLONE_NEWNET) != 0)
            code = 3;
        else if (std::system("ip link set lo up >/dev/null 2>&1") != 0)
            code = 4;
        else
            code = body();
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 6;
    return WEXITSTATUS(status);
}

TEST_F(ServerLiveTest, GnutlsClient)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    TLS_NEED_LOOPBACK_NAMESPACE();
    struct Case {
        const char* name;
        const char* leaf;
        std::string priority;
        TLSCipherSuite suite;
        unsigned version;
    } cases[] = {
        {"TLS 1.3", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.3", 0x1302, 0x0304},
        {"TLS 1.3 AES-128, ECDSA P-384", "srv-p384", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM", 0x1301, 0x0304},
        {"TLS 1.2 ECDHE-ECDSA", "srv-p256", "NORMAL:-VERS-ALL:+VERS-TLS1.2", 0xC02C, 0x0303},
        {"TLS 1.2 ECDHE-RSA P-521", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-GROUP-ALL:+GROUP-SECP521R1", 0xC030, 0x0303},
        {"TLS 1.2 DHE", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA", 0x0039, 0x0303},
        {"TLS 1.2 RSA", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+RSA", 0x0035, 0x0303},
        {"TLS 1.1 3DES", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.1:-CIPHER-ALL:+3DES-CBC:-KX-ALL:+DHE-RSA", 0x0016, 0x0302},
        {"TLS 1.0 ECDHE-RSA", "srv-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.0", 0xC014, 0x0301},
    };
    // One file for all rows, written anew by the child each time and read by the parent right
    // after the child has ended.
    const std::string result = pki().file("gnutls-result");
    // The priority strings alone say what the client offers, finite-field
    // DH included, whatever the machine's GnuTLS policy disables.
    const std::vector<std::string> env = gnutlsEnvironment(pki().dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the fork, so that the parent keeps the side for later rows. What the
        // child's handshake adds to its session cache is lost with the child.
        ServerSide& side = serverWith(c.leaf);
        const std::string out = pki().file("gnutls-cli.out");
        // Written by the child: status, suite, version, and what each side got.
        const int code = inLoopbackNamespace([&]() {
            uint16_t port = 0;
            Socket listener = Socket::listenLoopback(port);
            if (!listener.ok()) return 10;
            Process client({"gnutls-cli", "--insecure", "--priority", c.priority, "-p", std::to_string(port),
                            "127.0.0.1"},
                           out, env);
            writeInput(client, "ping g\n");
            Socket s = listener.accept(5000);
            if (!s.ok()) return 11;
            auto conn = side.session();
            const Served got = serve(*conn, s, 10000, pingPong(client, out, "g"));
            client.stop();
            std::ofstream f(result);
            // Five numbers in a fixed order: handshake status, suite, version, ping seen, pong
            // seen. The parent reads them back in the same order; if the file were empty they
            // would stay 0 and the expectations would fail.
            f << conn->getHandshakeStatus() << " " << conn->securityParameters.session.cipherSuite << " "
              << conn->version().value << " " << (got.appData.find("ping g") != std::string::npos) << " "
              << (fileText(out).find("pong g") != std::string::npos) << "\n";
            return 0;
        });
        ASSERT_EQ(code, 0) << "3 or 4: the network namespace could not be made this time";
        std::istringstream in(fileText(result));
        int status = 0, ping = 0, pong = 0;
        unsigned suite = 0, version = 0;
        in >> status >> suite >> version >> ping >> pong;
        EXPECT_EQ(status, HAND_FULL_OK) << fileText(out);
        EXPECT_EQ(suite, c.suite);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(ping, 1);
        EXPECT_EQ(pong, 1) << fileText(out);
    }
}

// ---- defaults of the safe form, each old one back by its setting

// An OpenSSL configuration that keeps its clients and servers from sending
// the extended master secret.
std::string noEmsOpensslConf(const std::string& path)
{
    // Writes the configuration and returns the environment entry that makes a child process use
    // it. Only clients started with this entry are affected; the libcrypto of the test process is
    // not.
    suitetest::writeFile(path, std::string("openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n"
                                           "[ssl_sect]\nsystem_default = system_default_sect\n"
                                           "[system_default_sect]\nOptions = -ExtendedMasterSecret\n"));
    return "OPENSSL_CONF=" + path;
}

// With every suite configured and no setting, TLS 1.0, 1.1 and the 3DES
// suites are refused, with the alert of each; their setting brings each back.
// TLS 1.2 and 1.3 need none. (This openssl has no 3DES, so gnutls-cli offers
// it, with DHE and with RSA key transport.)
TEST_F(ServerLiveTest, DefaultsRefuseOldVersionsAnd3desUntilTheirSettingIsOn)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    // `settings` lists all that a row needs. TLS 1.1 with 3DES needs two options, and its refusal
    // is protocol_version and not handshake_failure, because the version is settled before a suite
    // is looked for.
    struct Case {
        const char* name;
        std::vector<std::string> opensslArgs;  // none: gnutls-cli with `priority`
        std::string priority;
        std::vector<TLSOption> settings;
        int refusal;
        TLSCipherSuite suite;
        unsigned version;
    } cases[] = {
        {"TLS 1.1", {"-tls1_1", "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0"}, "", {TLS_USE_VERSION_11},
         ALERT_PROTOCOL_VERSION, 0xC013, 0x0302},
        {"TLS 1.0", {"-tls1", "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0"}, "", {TLS_USE_VERSION_10},
         ALERT_PROTOCOL_VERSION, 0xC013, 0x0301},
        {"TLS 1.2 DHE-RSA 3DES", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+3DES-CBC:-KX-ALL:+DHE-RSA",
         {TLS_USE_3DES}, ALERT_HANDSHAKE_FAILURE, 0x0016, 0x0303},
        {"TLS 1.1 DHE-RSA 3DES", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.1:-CIPHER-ALL:+3DES-CBC:-KX-ALL:+DHE-RSA",
         {TLS_USE_VERSION_11, TLS_USE_3DES}, ALERT_PROTOCOL_VERSION, 0x0016, 0x0302},
        {"TLS 1.2 RSA 3DES", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+3DES-CBC:-KX-ALL:+RSA", {TLS_USE_3DES},
         ALERT_HANDSHAKE_FAILURE, 0x000A, 0x0303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty argument list selects gnutls-cli, so each row fills either opensslArgs or
        // priority.
        auto run = [&](ServerSide& side) {
            return c.opensslArgs.empty() ? gnutlsClient(side, c.priority) : sClient(side, c.opensslArgs);
        };
        // Two new sides per row, both without the legacy settings: the first shows the refusal,
        // the second the effect of exactly the options listed. A shared side would carry the
        // options over to the next row.
        ServerSide defaults("srv-rsa", false);
        const Run refused = run(defaults);
        // The client random is recorded when a handshake completes, so an empty one proves that
        // none did.
        EXPECT_TRUE(refused.clientRandom.empty()) << "handshake finished: " << refused.clientOut;
        EXPECT_EQ(refused.served.alertDescription, c.refusal) << refused.clientOut;
        EXPECT_EQ(refused.clientOut.find("pong"), std::string::npos);
        ServerSide enabled("srv-rsa", false);
        for (TLSOption o : c.settings)
            setOpt(enabled.tls, o, 1);
        expectGood(run(enabled), c.suite, c.version);
    }
    ServerSide defaults("srv-rsa", false);
    expectGood(sClient(defaults, {"-tls1_2"}), 0xC030, 0x0303);
    expectGood(sClient(defaults, {"-tls1_3"}), 0x1302, 0x0304);
}

// DHE runs over the first RFC 7919 group the client names that we have; a
// client naming only other groups gets ECDHE or RSA instead, and the RFC 5114
// group only by its setting. gnutls-cli names the group it computed with.
TEST_F(ServerLiveTest, FfdheGroupsNegotiatedThroughSupportedGroups)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    // RSA key exchange is on offer next to DHE in each row, so a client without a usable
    // finite-field group still connects and the fallback becomes visible as suite 0x0035. The rows
    // append their groups.
    const std::string dhe = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:+RSA:-GROUP-ALL:";
    struct Case {
        const char* name;
        std::string priority;
        bool rfc5114;  // the setting
        TLSCipherSuite suite;
        // -1 stands for no finite-field exchange and 0 for the RFC 5114 group. In "the client's
        // first of ours" the list is 8192, 3072, 2048: the server lacks the first and must take
        // 3072, not the smaller one.
        int group;
        const char* description;  // in gnutls-cli's report
    } cases[] = {
        {"ffdhe2048", dhe + "+GROUP-FFDHE2048", false, 0x0039, TLSDhe::FFDHE_2048, "(DHE-FFDHE2048)"},
        {"ffdhe3072", dhe + "+GROUP-FFDHE3072", false, 0x0039, TLSDhe::FFDHE_3072, "(DHE-FFDHE3072)"},
        {"ffdhe4096", dhe + "+GROUP-FFDHE4096", false, 0x0039, TLSDhe::FFDHE_4096, "(DHE-FFDHE4096)"},
        {"the client's first of ours", dhe + "+GROUP-FFDHE8192:+GROUP-FFDHE3072:+GROUP-FFDHE2048", false, 0x0039,
         TLSDhe::FFDHE_3072, "(DHE-FFDHE3072)"},
        {"only a group we lack: RSA", dhe + "+GROUP-FFDHE8192", false, 0x0035, -1, "(RSA)"},
        {"no finite-field group: RSA", dhe + "+GROUP-SECP256R1", false, 0x0035, -1, "(RSA)"},
        {"no finite-field group, ECDHE on offer", dhe + "+ECDHE-RSA:+GROUP-SECP256R1", false, 0xC030, -1,
         "(ECDHE-SECP256R1)"},
        {"no finite-field group, RFC 5114 by setting", dhe + "+GROUP-SECP256R1", true, 0x0039, 0, "(DHE-"},
        {"the setting leaves named groups first", dhe + "+GROUP-FFDHE2048", true, 0x0039, TLSDhe::FFDHE_2048,
         "(DHE-FFDHE2048)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without the legacy settings, because those would already switch the RFC 5114 group
        // on and hide the difference that the `rfc5114` column is about.
        ServerSide side("srv-rsa", false);
        if (c.rfc5114)
            setOpt(side.tls, TLS_DHE_RFC5114_GROUP, 1);
        const Run r = gnutlsClient(side, c.priority);
        expectGood(r, c.suite, 0x0303);
        EXPECT_EQ(r.dhGroup, c.group);
        EXPECT_NE(r.clientOut.find(c.description), std::string::npos) << r.clientOut;
    }
}

// RFC 7627 with outside clients: with the extension the master secret is the
// one of the session hash (the clients' key logs agree with ours and openssl
// says so), in TLS 1.2 with either PRF hash and in TLS 1.0 (MD5 and SHA-1);
// a client or a server without it falls back to the RFC 5246 master secret.
TEST_F(ServerLiveTest, ExtendedMasterSecretWithOpensslAndGnutlsClients)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    const std::string noEms = noEmsOpensslConf(pki().file("no-ems.cnf"));
    // clientEms selects the environment of s_client and has no effect in the gnutls-cli rows,
    // where %NO_SESSION_HASH in the priority string does the same. `ems` is the expected outcome,
    // true only when both sides take part.
    struct Case {
        const char* name;
        std::vector<std::string> opensslArgs;  // none: gnutls-cli with `priority`
        std::string priority;
        bool clientEms;  // openssl only
        bool serverEms;
        bool ems;
        TLSCipherSuite suite;
        unsigned version;
    } cases[] = {
        {"openssl TLS 1.2 SHA-384", {"-tls1_2"}, "", true, true, true, 0xC030, 0x0303},
        {"openssl TLS 1.2 SHA-256", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "", true, true, true,
         0xC02F, 0x0303},
        {"openssl TLS 1.0", {"-tls1", "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0"}, "", true, true, true, 0xC013,
         0x0301},
        {"openssl without it", {"-tls1_2"}, "", false, true, false, 0xC030, 0x0303},
        {"our server without it", {"-tls1_2"}, "", true, false, false, 0xC030, 0x0303},
        {"gnutls TLS 1.2", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.2", true, true, true, 0xC030, 0x0303},
        {"gnutls TLS 1.2 DHE", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA", true, true, true, 0x0039,
         0x0303},
        {"gnutls TLS 1.1", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.1", true, true, true, 0xC014, 0x0302},
        {"gnutls without it", {}, "NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_SESSION_HASH", true, true, false, 0xC030, 0x0303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSide side("srv-rsa");
        if (!c.serverEms)
            setOpt(side.tls, TLS_EXTENDED_MASTER_SECRET, 0);
        const bool openssl = !c.opensslArgs.empty();
        // The null hook makes sClient() use its ordinary exchange; it is named here only to reach
        // the last parameter, the environment.
        const Run r = openssl ? sClient(side, c.opensslArgs, nullptr, "m", c.clientEms ? std::vector<std::string>()
                                                                                       : std::vector<std::string>{noEms})
                              : gnutlsClient(side, c.priority);
        expectGood(r, c.suite, c.version);
        // Our own record of the outcome. The comparison of master secrets in expectGood() shows in
        // addition that the right formula was used, since the client would have logged a different
        // value otherwise.
        EXPECT_EQ(r.extendedMasterSecret, c.ems);
        if (openssl) {
            EXPECT_NE(r.clientOut.find(c.ems ? "Extended master secret: yes" : "Extended master secret: no"),
                      std::string::npos)
                << r.clientOut;
        }
    }
}

// RFC 7627 section 5.3 on the server, with openssl's client made to send the
// extension or not on each handshake: a session resumes only with the same
// kind of master secret; a client that drops the extension on a session that
// had it is refused, one that adds it gets a full handshake.
TEST_F(ServerLiveTest, ExtendedMasterSecretResumptionRules)
{
    const std::string noEms = noEmsOpensslConf(pki().file("no-ems-resume.cnf"));
    enum Outcome { RESUMED, FULL, REFUSED };
    struct Case {
        const char* name;
        bool firstEms, againEms;
        Outcome outcome;
    } cases[] = {
        {"with it, resumed with it", true, true, RESUMED},
        {"with it, offered without it: refused", true, false, REFUSED},
        {"without it, offered with it: full handshake", false, true, FULL},
        {"without it, resumed without it", false, false, RESUMED},
    };
    // One side serves all rows, since the second connection of a row needs the cache of the first.
    // The session file is written anew in each row, so no row offers an earlier row's session.
    ServerSide side("srv-rsa", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = [&](bool ems) { return ems ? std::vector<std::string>() : std::vector<std::string>{noEms}; };
        const std::string sess = pki().file("ems.sess");
        const Run first = sClient(side, {"-tls1_2", "-sess_out", sess}, nullptr, "m", env(c.firstEms));
        expectGood(first, 0xC030, 0x0303);
        EXPECT_EQ(first.extendedMasterSecret, c.firstEms);
        // The client is the same program with the same file; only the environment changes whether
        // it sends the extension. The server sees the cached session's kind on one side and the
        // hello's on the other.
        const Run again = sClient(side, {"-tls1_2", "-sess_in", sess}, nullptr, "m", env(c.againEms));
        switch (c.outcome) {
        case RESUMED:
            EXPECT_EQ(again.handshakeStatus, HAND_ABBR_OK) << again.clientOut;
            EXPECT_NE(again.clientOut.find("Reused"), std::string::npos) << again.clientOut;
            EXPECT_EQ(toHex(again.masterSecret), toHex(first.masterSecret));
            EXPECT_EQ(again.extendedMasterSecret, c.firstEms);
            EXPECT_NE(again.clientOut.find("pong"), std::string::npos);
            break;
        case FULL:
            // A full handshake is the right answer here, not an alert: a client that gained the
            // extension loses nothing but the shortcut. The master secret must be a new one.
            expectGood(again, 0xC030, 0x0303);
            EXPECT_TRUE(again.extendedMasterSecret);
            EXPECT_NE(toHex(again.masterSecret), toHex(first.masterSecret));
            break;
        case REFUSED:
            EXPECT_TRUE(again.clientRandom.empty());
            // Our alert ends it; s_client may be stopped before it reports it.
            EXPECT_EQ(again.served.alertDescription, ALERT_HANDSHAKE_FAILURE) << again.clientOut;
            EXPECT_EQ(again.clientOut.find("Reused"), std::string::npos) << again.clientOut;
            break;
        }
    }
}

// ---- testssl.sh against the server with a small HTTP responder on top

// testssl with `options` against `side` behind a responder that answers
// every request "200 OK" and closes, one connection at a time, each bounded
// in time. The JSON report, or empty; `seconds` how long testssl ran.
struct TestsslRun {
    std::string report;
    std::string output;
    // Lets a test make sure that testssl really reached the server, since a report alone could
    // come from a scan that never connected.
    int connections = 0;
    double seconds = 0;
};

TestsslRun runTestssl(ServerSide& side, const std::string& options, const std::string& name)
{
    TestsslRun out;
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    EXPECT_TRUE(listener.ok());
    // These two are shared with the responder thread, hence atomic. The connections themselves are
    // used by that thread alone.
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::thread responder([&] {
        while (!stop) {
            // The short timeout lets the thread look at `stop` several times a second; a blocking
            // accept would keep join() waiting after the scan has ended.
            Socket s = listener.accept(200);
            if (!s.ok()) continue;
            ++connections;
            auto conn = side.session();
            serve(*conn, s, 10000, [](TLSServerConnection& c, const Socket& so, Served& got) {
                if (c.getHandshakeStatus() == HAND_NOT_FINISH) return true;
                // A request is complete at the empty line after its headers. Many probes of
                // testssl never send one; those connections end by the client's close, by an alert
                // or by the ten-second limit.
                if (got.appData.find("\r\n\r\n") == std::string::npos) return true;
                // The answer, then close_notify, then false to leave serve(): the "Connection:
                // close" in the header is kept to, and the next connection can be accepted.
                sendData(c, so, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                OutputBuffer close;
                c.getMessage(CLOSE_NOTIFY, close);
                so.send(bytesOf(close));
                return false;
            });
        }
    });
    const std::string json = pki().file(name + ".json");
    const std::string log = pki().file(name + ".out");
    // Removes a report of an earlier run, so that a testssl that fails to start leaves no file and
    // the caller sees an empty report.
    std::remove(json.c_str());
    const std::string cmd = "timeout 240 testssl --quiet --color 0 --warnings off --connect-timeout 5 "
                            "--openssl-timeout 5 " + options + " --jsonfile " + json + " 127.0.0.1:" +
                            std::to_string(port) + " > " + log + " 2>&1";
    const auto begin = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The thread uses local variables of this function by reference, so it has to be joined before
    // the function returns and, for a settled count, before the results are collected.
    stop = true;
    responder.join();
    out.report = fileText(json);
    // The exit code is kept for the failure message only. It is not judged, because the findings
    // decide.
    out.output = "testssl exit " + std::to_string(rc) + "\n" + fileText(log);
    out.connections = connections.load();
    return out;
}

// The findings of a testssl JSON report: id, severity, finding text.
struct Finding {
    std::string id, severity, finding;
};

std::vector<Finding> findingsOf(const std::string& report)
{
    // Looks for the quoted name, the colon after it and then the text between the next two quotes:
    // from "severity" : "OK" it takes OK. A missing name gives an empty string. Values are
    // expected to contain no escaped quotes.
    auto field = [](const std::string& entry, const std::string& name) {
        const std::string key = "\"" + name + "\"";
        std::size_t at = entry.find(key);
        if (at == std::string::npos) return std::string();
        at = entry.find('"', entry.find(':', at + key.size()) + 1);
        const std::size_t end = entry.find('"', at + 1);
        return at == std::string::npos || end == std::string::npos ? std::string() : entry.substr(at + 1, end - at - 1);
    };
    std::vector<Finding> out;
    // Treats the text from each opening brace to the next closing one as an entry. This is enough
    // for the report's flat objects and needs no JSON parser; pieces without an "id" are passed
    // over.
    for (std::size_t at = report.find('{'); at != std::string::npos; at = report.find('{', at + 1)) {
        const std::size_t end = report.find('}', at);
        if (end == std::string::npos) break;
        const std::string entry = report.substr(at, end - at);
        if (entry.find("\"id\"") != std::string::npos)
            out.push_back({field(entry, "id"), field(entry, "severity"), field(entry, "finding")});
    }
    return out;
}

TEST_F(ServerLiveTest, TestsslFindsNoRobotLogjamRenegotiationOrCompression)
{
    SUITE_NEED_PROGRAM("testssl", "testssl.sh");
    const TestsslRun run =
        runTestssl(serverWith("srv-rsa"), "--robot --logjam --renegotiation --crime", "testssl");
    const std::string& report = run.report;
    ASSERT_FALSE(report.empty()) << run.output;
    EXPECT_GT(run.connections, 0);
    // Each finding of interest is present and judged OK (or INFO).
    for (const char* id : {"\"ROBOT\"", "\"LOGJAM\"", "\"secure_renego\"", "\"CRIME_TLS\""}) {
        SCOPED_TRACE(id);
        const std::size_t at = report.find(id);
        // A finding that is missing fails the test as a bad one would, so a check that testssl did
        // not run cannot pass unnoticed. The entry is then taken up to its closing brace, to keep
        // the verdict of a neighbour out.
        ASSERT_NE(at, std::string::npos) << report;
        const std::size_t end = report.find('}', at);
        const std::string entry = report.substr(at, end - at);
        const bool fine = entry.find("\"OK\"") != std::string::npos || entry.find("\"INFO\"") != std::string::npos;
        EXPECT_TRUE(fine) << entry;
    }
}

// testssl over protocols, cipher categories, forward secrecy, the server's
// defaults and preferences (its ciphers per protocol) and the vulnerability
// checks, against a server
// with every suite configured and no setting: nothing MEDIUM or worse about
// protocols or suites. The findings about the test certificate itself (a
// private root, a name that is not the host's, no revocation data) are left
// out by name.
TEST_F(ServerLiveTest, TestsslFindsNothingMediumOrWorseWithTheDefaults)
{
    SUITE_NEED_PROGRAM("testssl", "testssl.sh");
    // Compared as prefixes, so cert_trust also covers ids that start with it and go on. Keep the
    // entries specific: a short one such as "cert" would silence more than intended.
    static const char* const kCertificateFindings[] = {
        "cert_chain_of_trust", "cert_trust", "cert_commonName", "cert_subjectAltName", "cert_crlDistributionPoints",
        "cert_ocspURL", "cert_ocspStapling", "OCSP_stapling", "cert_revocation", "cert_caIssuers",
        "cert_notAfter", "cert_validityPeriod", "cert_expirationStatus", "cert_extlifeSpan", "cert_eTLS",
        "cert_keyUsage", "cert_extKeyUsage", "cert_certificatePolicies_EV", "DNS_CAArecord", "certs_countServer",
        "intermediate_cert_badOCSP"};
    ServerSide side("srv-rsa", false);
    const TestsslRun run = runTestssl(side, "--protocols --std --server-defaults --server-preference --vulnerable --fs",
                                      "testssl-defaults");
    ASSERT_FALSE(run.report.empty()) << run.output;
    EXPECT_GT(run.connections, 0);
    // Within the time of one test.
    EXPECT_LT(run.seconds, 120.0) << run.output;
    const std::vector<Finding> findings = findingsOf(run.report);
    ASSERT_FALSE(findings.empty()) << run.report;
    // Guards against a report in which the protocol checks never ran. Without this the loop could
    // pass simply because there was nothing to object to.
    bool sawProtocols = false;
    for (const Finding& f : findings) {
        sawProtocols = sawProtocols || f.id == "TLS1_2";
        if (f.severity != "MEDIUM" && f.severity != "HIGH" && f.severity != "CRITICAL") continue;
        const bool certificate = std::find_if(std::begin(kCertificateFindings), std::end(kCertificateFindings),
                                              [&](const char* id) { return f.id.rfind(id, 0) == 0; }) !=
                                 std::end(kCertificateFindings);
        EXPECT_TRUE(certificate) << f.id << " " << f.severity << ": " << f.finding;
    }
    EXPECT_TRUE(sawProtocols) << run.report;
    // What the defaults offer, as testssl sees it: no old version, no 3DES,
    // and only the RFC 7919 groups for DHE.
    auto findingOf = [&](const std::string& id) {
        // Gives the text of the first finding with exactly this id. When there is none the result
        // is "(missing)", which matches no expected value and reads clearly in a failure message.
        for (const Finding& f : findings)
            if (f.id == id) return f.finding;
        return std::string("(missing)");
    };
    for (const char* id : {"SSLv2", "SSLv3", "TLS1", "TLS1_1", "cipherlist_3DES_IDEA"})
        EXPECT_EQ(findingOf(id), "not offered") << id;
    EXPECT_EQ(findingOf("DH_groups"), "ffdhe2048 ffdhe3072 ffdhe4096");
}

// ---- our client against our server, in one process

// A client's core context that trusts the root, optionally with a client
// certificate and key.
struct ClientSide {
    // Without a leaf the client has no key and cannot answer a certificate request with a
    // certificate. `root` replaces the PKI's root for servers that use another one, as the fuzz
    // target's does. TLS 1.3 is switched on by setting, and only() narrows the versions further.
    explicit ClientSide(const std::string& leaf = "", std::shared_ptr<SignedCertificate> root = nullptr)
    {
        static int counter = 0;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlsourclient" + std::to_string(counter++)).c_str());
        ctx.dbManager.init(&config);
        EXPECT_EQ(1, ctx.dbManager.createDb());
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        ctx.keyManager.certsWithDesc.push_back({root ? root : certOf(pki().der("root")), KeyManager::KML_USER_LIST});
        if (!leaf.empty()) {
            const Bytes key = pki().key(leaf);
            EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
            ctx.keyManager.signCert = certOf(pki().der(leaf));
        }
        EXPECT_EQ(0, tls.setCipherSuites(kAllSuites, sizeof kAllSuites / sizeof kAllSuites[0]));
        setOpt(tls, TLS_USE_VERSION_13, 1);
        setOpt(tls, TLS_IGNORE_CRL_CHECK, 1);
    }
    ~ClientSide()
    {
        ctx.dbManager.deinit();
        ctx.profile = nullptr;
    }
    // Only `version` on.
    void only(unsigned version)
    {
        // All four versions are written on each call, so the result does not depend on the
        // defaults or on an earlier call. The comparison yields 1 for the wanted version and 0 for
        // the others.
        setOpt(tls, TLS_USE_VERSION_10, version == 0x0301);
        setOpt(tls, TLS_USE_VERSION_11, version == 0x0302);
        setOpt(tls, TLS_USE_VERSION_12, version == 0x0303);
        setOpt(tls, TLS_USE_VERSION_13, version == 0x0304);
    }
    std::unique_ptr<TLSClientConnection> session()
    {
        TLSSession* s = nullptr;
        const int rc = tls.createSession(&s, &ctx);
        EXPECT_EQ(0, rc) << tls.errorText;
        // The connection is checked to be a client's, and the caller gets null otherwise. The
        // server name is the DNS name in the server leaves, which the client compares with the
        // certificate.
        auto c = std::unique_ptr<TLSClientConnection>(dynamic_cast<TLSClientConnection*>(s));
        if (c) c->serverName = "localhost";
        return c;
    }

    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
    TLSContext tls{true};
};

// Moves bytes between the two until neither has anything to say; `tamper`
// may rewrite what the client sends. The statuses of the last calls.
struct Pumped {
    int client = 0;
    int server = 0;
};

// Carries flights back and forth in memory, one side after the other, starting with `toServer`.
// `tamper` sees each batch from the client before the server does; the fuzz test uses it merely to
// record. Application data received on the way is dropped, so use carry() for data.
Pumped pump(TLSConnection& client, TLSConnection& server, Bytes toServer,
            const std::function<void(Bytes&)>& tamper = nullptr)
{
    Pumped st;
    Bytes toClient;
    // The limit of 50 rounds ends the loop when two connections keep answering each other; the
    // handshakes here need far fewer.
    for (int round = 0; round < 50 && (!toServer.empty() || !toClient.empty()); ++round) {
        if (!toServer.empty()) {
            if (tamper) tamper(toServer);
            OutputBuffer out, app;
            long n = static_cast<long>(toServer.size());
            st.server = server.unprotect(toServer.data(), &n, out, app);
            toServer.clear();
            toClient = bytesOf(out);
            // A status above 1 means that the server has ended the connection. Its last output is
            // still delivered, so the client gets to know the alert, and the client's reply is
            // ignored.
            if (st.server > 1) {
                // The alert still goes to the client.
                if (!toClient.empty()) {
                    OutputBuffer o, a;
                    long m = static_cast<long>(toClient.size());
                    st.client = client.unprotect(toClient.data(), &m, o, a);
                }
                break;
            }
        }
        if (!toClient.empty()) {
            OutputBuffer out, app;
            long n = static_cast<long>(toClient.size());
            st.client = client.unprotect(toClient.data(), &n, out, app);
            toClient.clear();
            toServer = bytesOf(out);
            // The same in the other direction, except that status 10 from the client does not end
            // the exchange.
            if (st.client > 1 && st.client != 10) {
                if (!toServer.empty()) {
                    OutputBuffer o, a;
                    long m = static_cast<long>(toServer.size());
                    st.server = server.unprotect(toServer.data(), &m, o, a);
                }
                break;
            }
        }
    }
    return st;
}

// A client has nothing to react to at first, so a call with no input makes it produce its hello.
// The pointer refers to a real byte although the length is 0. The result is a whole record, header
// included.
Bytes clientHelloOf(TLSConnection& client)
{
    OutputBuffer out, app;
    static const unsigned char none = 0;
    long n = 0;
    EXPECT_EQ(0, client.unprotect(&none, &n, out, app));
    return bytesOf(out);
}

// Application data one way: what `to` receives of what `from` protects.
std::string carry(TLSConnection& from, TLSConnection& to, const std::string& text)
{
    // Failures are returned as text in brackets. The callers compare the result with the text
    // sent, so the message of a failing comparison already tells which step went wrong and with
    // what status.
    OutputBuffer rec;
    if (from.protect(reinterpret_cast<const unsigned char*>(text.data()), static_cast<long>(text.size()), rec) != 0)
        return "(protect failed)";
    OutputBuffer out, app;
    long n = static_cast<long>(rec.size());
    const int st = to.unprotect(rec.data.data(), &n, out, app);
    if (st != 0) return "(unprotect " + std::to_string(st) + ")";
    return std::string(app.data.begin(), app.data.end());
}

class OurPeersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pki().ok); }
};

// A full cache stays full and no larger: every session a full handshake
// stores evicts the oldest with its id reservation, a handshake that never
// finishes gives its reserved id back, and a resumption stores nothing.
TEST_F(OurPeersTest, FullCacheAccountingStaysBoundedUnderHandshakes)
{
    ServerSide server("srv-p256");
    ClientSide client;
    client.only(0x0303);
    SessionCache& cache = server.cache();
    const long n = static_cast<long>(SessionCache::MAX_SESSIONS);
    SessionParameters old;
    // The filler sessions are dated ten seconds back, which makes them older than any session the
    // handshakes below store, and so the first to be evicted.
    old.createdAt = std::time(nullptr) - 10;
    for (long i = 0; i < n; ++i) {
        CacheKey id;
        // The id is reserved and then given its session, in the order a handshake does it. The
        // session and id counts therefore both stand at the maximum before the rounds begin.
        ASSERT_EQ(cache.getNewID(&server.ctx, id), 0);
        cache.add(id, old);
    }
    ASSERT_EQ(cache.getSessionCount(), n);
    ASSERT_EQ(cache.getSessionIDCount(), n);

    Bytes resume;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        auto cc = client.session();
        auto sc = server.session();
        ASSERT_TRUE(cc && sc);
        // The kinds alternate: round 0 stores a session, round 1 resumes it, round 2 gives up
        // after the hello, and round 3 starts again. In 120 rounds each kind occurs 40 times,
        // enough for a leak of one entry per handshake to show in the counts.
        const int kind = round % 3;  // 0 full, 1 resumed, 2 abandoned after the hello
        if (kind == 1 && !resume.empty()) {
            ASSERT_EQ(0, cc->setResumeParams(resume.data(), static_cast<long>(resume.size())));
        }
        if (kind == 2) {
            const Answer a = feed(*sc, clientHelloOf(*cc));
            ASSERT_EQ(a.status, 0);
            EXPECT_EQ(cache.getSessionIDCount(), n + 1);  // reserved while it runs
        } else {
            const Pumped st = pump(*cc, *sc, clientHelloOf(*cc));
            ASSERT_EQ(st.server, 0) << sc->errorText;
            EXPECT_EQ(sc->getHandshakeStatus(), kind == 1 && !resume.empty() ? HAND_ABBR_OK : HAND_FULL_OK);
            OutputBuffer params;
            if (kind == 0 && cc->getResumeParams(params) == 0)
                resume = bytesOf(params);
        }
        // The connection must be gone before the counts are taken, because a running or unfinished
        // one still holds its reservation.
        sc.reset();
        EXPECT_EQ(cache.getSessionCount(), n);
        EXPECT_EQ(cache.getSessionIDCount(), n);
    }
}

// The heap bytes the process holds now: the allocator's own count under a
// sanitizer (its quarantine and shadow make the resident set no measure),
// else the C library's.
std::size_t heapInUse()
{
#if defined(TLS_SERVER_TEST_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The memory bound of the server under load, at a small count: with the
// cache full of sessions like the ones it stores, full TLS 1.2 handshakes
// (ECDHE, AES-128-GCM, no session offered) may grow the heap by at most
// 1 MiB per 10,000, as the load benchmark allows its resident set. Each run
// of handshakes has a client context of its own, gone before the heap is
// counted, so that what is left is what the server keeps.
TEST_F(OurPeersTest, FullCacheHeapGrowsAtMostAMebibytePerTenThousandHandshakes)
{
    ServerSide server("srv-rsa");
    SessionCache& cache = server.cache();
    // Runs `count` full handshakes and returns a copy of the last session, or null when one
    // failed. The client context lives inside the lambda, so its memory is released before the
    // caller measures the heap.
    const auto handshakes = [&](int count) {
        ClientSide client;
        client.only(0x0303);
        const TLSCipherSuite suites[] = {0xC02F};
        EXPECT_EQ(0, client.tls.setCipherSuites(suites, 1));
        std::unique_ptr<SessionParameters> last;
        for (int i = 0; i < count; ++i) {
            auto cc = client.session();
            auto sc = server.session();
            if (!cc || !sc) return last;
            const Pumped st = pump(*cc, *sc, clientHelloOf(*cc));
            EXPECT_EQ(st.server, 0) << sc->errorText;
            EXPECT_EQ(sc->getHandshakeStatus(), HAND_FULL_OK);
            if (st.server != 0) return std::unique_ptr<SessionParameters>();
            // Copied from the connection, which is destroyed at the end of the round. The copy is
            // what the cache is later filled with.
            last.reset(new SessionParameters(sc->securityParameters.session));
        }
        return last;
    };
    // One real handshake supplies the session for filling the cache. With entries of the real
    // size, a new session replaces an old one of the same size, and the heap stays level if
    // nothing leaks.
    std::unique_ptr<SessionParameters> stored = handshakes(1);
    ASSERT_TRUE(stored);
    stored->createdAt = std::time(nullptr) - 10;
    const long n = static_cast<long>(SessionCache::MAX_SESSIONS);
    while (cache.getSessionCount() < n) {
        CacheKey id;
        ASSERT_EQ(cache.getNewID(&server.ctx, id), 0);
        cache.add(id, *stored);
    }
    // Released before the measurement, as it belongs to the test and not to the server.
    stored.reset();
    // Past the first handshakes' one-time allocations, then measured.
    ASSERT_TRUE(handshakes(200));
    const std::size_t before = heapInUse();
    const int count = 1000;
    ASSERT_TRUE(handshakes(count));
    const std::size_t after = heapInUse();
    EXPECT_EQ(cache.getSessionCount(), n);
    // Scales the growth to 10,000 handshakes in KiB: 102,400 bytes over 1000 handshakes are 100
    // KiB, so 1000 KiB per 10,000, just under the limit of 1024. A heap that shrank counts as 0,
    // because the unsigned difference would otherwise wrap to a huge number.
    const double growthKiBPer10k =
        after > before ? static_cast<double>(after - before) / 1024.0 * 10000.0 / count : 0.0;
    EXPECT_LE(growthKiBPer10k, 1024.0) << "the heap grew from " << before << " to " << after << " bytes";
}

TEST_F(OurPeersTest, FullAndResumedHandshakesOfEveryVersion)
{
    // clientAuth uses the server's modes, 1 for required and 2 for optional. The client is given a
    // certificate in both, so each of those rows must end with the peer's certificates known,
    // after the resumption as well.
    struct Case {
        unsigned version;
        const char* leaf;
        int clientAuth;
    } cases[] = {
        {0x0301, "srv-rsa", 0}, {0x0302, "srv-rsa", 0}, {0x0303, "srv-rsa", 0}, {0x0303, "srv-p384", 1},
        {0x0304, "srv-rsa", 0}, {0x0304, "srv-p521", 1}, {0x0303, "srv-rsa", 2}, {0x0304, "srv-p256", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.leaf + " auth " + std::to_string(c.clientAuth));
        ServerSide server(c.leaf);
        setOpt(server.tls, TLS_SESSION_LIFETIME, 60);
        setOpt(server.tls, TLS_SESSION_TICKET_COUNT, 1);
        setOpt(server.tls, TLS_REQUIRE_CLIENT_AUTH, static_cast<uint32_t>(c.clientAuth));
        ClientSide client(c.clientAuth != 0 ? "cli-rsa" : "");
        client.only(c.version);
        Bytes resume;
        // The first pass makes the session that the second one offers. Both contexts live across
        // the passes, since the server's cache holds the other half of what is resumed.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "full" : "resumed");
            auto cc = client.session();
            auto sc = server.session();
            ASSERT_TRUE(cc && sc);
            if (pass == 1) {
                ASSERT_EQ(0, cc->setResumeParams(resume.data(), static_cast<long>(resume.size())));
            }
            const Pumped st = pump(*cc, *sc, clientHelloOf(*cc));
            EXPECT_EQ(st.server, 0) << sc->errorText << " alert " << sc->alertDescription;
            EXPECT_EQ(sc->getHandshakeStatus(), pass == 0 ? HAND_FULL_OK : HAND_ABBR_OK);
            EXPECT_EQ(cc->getHandshakeStatus(), pass == 0 ? HAND_FULL_OK : HAND_ABBR_OK) << cc->errorText;
            EXPECT_EQ(sc->version().value, c.version);
            EXPECT_EQ(sc->securityParameters.session.peerCertificates.GetCount() > 0, c.clientAuth != 0);
            EXPECT_EQ(carry(*cc, *sc, "to the server"), "to the server");
            EXPECT_EQ(carry(*sc, *cc, "to the client"), "to the client");
            // Taken after the exchange has run dry, because under TLS 1.3 the ticket reaches the
            // client only after the handshake itself is complete.
            if (pass == 0) {
                OutputBuffer params;
                ASSERT_EQ(0, cc->getResumeParams(params));
                resume = bytesOf(params);
            }
        }
    }
}

// A client Finished with wrong verify data, properly protected: decrypt_error.
TEST_F(OurPeersTest, WrongClientFinished)
{
    ServerSide& server = serverWith("srv-rsa");
    ClientSide client;
    client.only(0x0303);
    auto cc = client.session();
    auto sc = server.session();
    ASSERT_TRUE(cc && sc);
    // The callback sees each client flight; this makes sure that one is altered once, and that the
    // test fails if the right flight never came.
    bool replaced = false;
    const Pumped st = pump(*cc, *sc, clientHelloOf(*cc), [&](Bytes& flight) {
        // The client's second flight ends with ChangeCipherSpec and the
        // Finished record; the latter is made again with other verify data.
        if (replaced || flight.size() < 6 || cc->writeSuite == nullptr) return;
        // Walks the records by their length fields and remembers where the last one starts, which
        // in this flight is the encrypted Finished. A flight without a ChangeCipherSpec is left
        // alone.
        std::size_t p = 0, last = 0;
        bool ccs = false;
        while (p + 5 <= flight.size()) {
            if (flight[p] == 20) ccs = true;
            last = p;
            p += 5 + (std::size_t(flight[p + 3]) << 8 | flight[p + 4]);
        }
        if (!ccs) return;
        OutputBuffer finished, rec;
        const Bytes body = framed(20, Bytes(12, 0x42));
        finished.write_fragment(body.data(), body.size());
        // The Finished is the first record under the new keys, so its sequence number is 0. A
        // local counter is used, since the client's own has already moved past it.
        uint64_t seq = 0;
        ASSERT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, cc->version(), cc->writeSuite, CT_HANDSHAKE, finished, rec));
        flight.resize(last);
        const Bytes r = bytesOf(rec);
        flight.insert(flight.end(), r.begin(), r.end());
        replaced = true;
    });
    EXPECT_TRUE(replaced);
    EXPECT_EQ(st.server, 3);
    // The record opens correctly because it was sealed with the real keys, so the failure lies in
    // the verify data alone. That is why the alert is decrypt_error and not bad_record_mac.
    EXPECT_EQ(sc->alertDescription, ALERT_DECRYPT_ERROR);
}

// `plain` as records of `type` under `writer`'s write keys; its sequence
// number moves on as if it had sent them.
Bytes sealedBy(TLSConnection& writer, uint8_t type, const Bytes& plain)
{
    // Sends something the connection's own interface would not produce, under its real keys. The
    // sequence number is advanced in the connection itself, so later records from either way of
    // writing still match what the peer expects.
    OutputBuffer in, out;
    in.write_fragment(plain.data(), plain.size());
    EXPECT_EQ(IO_OK, TLSRecord::WriteTLSRecords(writer.writeSequenceNumber, writer.version(), writer.writeSuite,
                                                TLSContentType(type), in, out));
    return bytesOf(out);
}

// The records of `wire` opened with `reader`'s read keys (its sequence
// number moves on): content type and plaintext of each, type -1 for one
// that does not open.
std::vector<std::pair<int, Bytes>> openedBy(TLSConnection& reader, const Bytes& wire)
{
    std::vector<std::pair<int, Bytes>> out;
    // `consumed` moves to the next record. At the first one that does not open, an entry of type
    // -1 is added and the loop ends, since the following records could not be opened with the
    // right sequence number either.
    for (std::size_t at = 0; at < wire.size();) {
        TLSRecord rec;
        rec.version = reader.version();
        std::size_t consumed = 0, missing = 0;
        if (rec.read(reader.readSequenceNumber, reader.readSuite, wire.data() + at, wire.size() - at, consumed,
                     missing) != IO_OK) {
            out.push_back({-1, {}});
            break;
        }
        out.push_back({rec.type, bytesOf(rec.fragment)});
        at += consumed;
    }
    return out;
}

Bytes textBytes(const std::string& t) { return Bytes(t.begin(), t.end()); }

// A renegotiation that the client starts, our client's own included, is
// refused each time with a no_renegotiation warning under the connection's
// keys and nothing else: no handshake runs for it, and the connection carries
// data on. One that the server asks for with a HelloRequest still runs, and
// the HelloRequest allows that one only.
TEST_F(OurPeersTest, ClientInitiatedRenegotiationIsRefused)
{
    const Bytes refusal = {ALERT_LEVEL_WARNING, ALERT_NO_RENEGOTIATION};
    for (unsigned version : {0x0301u, 0x0303u}) {
        SCOPED_TRACE(version);
        ServerSide& server = serverWith("srv-rsa");
        ClientSide client;
        client.only(version);
        // The hello of another client, sent under the connection's keys.
        ClientSide other;
        other.only(version);
        auto oc = other.session();
        ASSERT_TRUE(oc);
        const Bytes otherRecord = clientHelloOf(*oc);
        // The first five bytes are the record header. The message is sealed again under the
        // connection's keys, so only the handshake message itself is wanted.
        const Bytes otherHello(otherRecord.begin() + 5, otherRecord.end());

        auto cc = client.session();
        auto sc = server.session();
        ASSERT_TRUE(cc && sc);
        ASSERT_EQ(pump(*cc, *sc, clientHelloOf(*cc)).server, 0) << sc->errorText;
        ASSERT_EQ(sc->getHandshakeStatus(), HAND_FULL_OK);
        // `sp` is a reference and shows the connection's current state on each use, while `random`
        // and `master` are copies from before the attempts. Comparing the two shows that a refused
        // hello changed nothing.
        const TLSSecurityParameters& sp = sc->securityParameters;
        const Bytes random(sp.clientRandom, sp.clientRandom + 32);
        const Bytes master(sp.session.masterSecret, sp.session.masterSecret + 48);

        // Our client starts one on a HelloRequest made here: the server sent none.
        Bytes ours;
        {
            // The request is sealed directly and not made by getMessage(), so the server does not
            // know that it asked for anything. Its write sequence still moves on, which keeps it
            // in step with the client that reads the record.
            const Bytes request = sealedBy(*sc, CT_HANDSHAKE, framed(HT_HELLO_REQUEST, {}));
            OutputBuffer out, app;
            long n = static_cast<long>(request.size());
            ASSERT_EQ(0, cc->unprotect(request.data(), &n, out, app)) << cc->errorText;
            ASSERT_EQ(cc->getCurrentStep(), HS_WAIT_HELLO) << "no ClientHello went out";
            ours = bytesOf(out);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt == 0 ? "our client's hello" : "another hello");
            const Bytes wire = attempt == 0 ? ours : sealedBy(*cc, CT_HANDSHAKE, otherHello);
            OutputBuffer out, app;
            long n = static_cast<long>(wire.size());
            EXPECT_EQ(0, sc->unprotect(wire.data(), &n, out, app)) << sc->errorText;
            EXPECT_TRUE(app.empty());
            // The answer is opened with the client's read keys but not handed to the client, whose
            // state machine is waiting for a ServerHello. The exact count of one record shows that
            // nothing but the warning went out.
            const auto answer = openedBy(*cc, bytesOf(out));
            ASSERT_EQ(answer.size(), 1u);
            EXPECT_EQ(answer[0].first, CT_ALERT);
            EXPECT_EQ(answer[0].second, refusal);
            EXPECT_EQ(sc->getCurrentStep(), HS_CONNECTED);
            EXPECT_EQ(Bytes(sp.clientRandom, sp.clientRandom + 32), random);
            EXPECT_EQ(Bytes(sp.session.masterSecret, sp.session.masterSecret + 48), master);
        }
        // Data both ways under the old keys (TLS 1.0 cuts them into two records).
        OutputBuffer data;
        // Read and written with the record helpers, because our client is still in the middle of
        // the renegotiation it started. The two fragments that TLS 1.0 may send are joined before
        // the comparison.
        ASSERT_EQ(0, sc->protect(reinterpret_cast<const unsigned char*>("on"), 2, data));
        Bytes toClient;
        for (const auto& r : openedBy(*cc, bytesOf(data))) {
            EXPECT_EQ(r.first, CT_APPLICATION_DATA);
            toClient.insert(toClient.end(), r.second.begin(), r.second.end());
        }
        EXPECT_EQ(toClient, textBytes("on"));
        const Bytes toServer = sealedBy(*cc, CT_APPLICATION_DATA, textBytes("still on"));
        OutputBuffer out, app;
        long n = static_cast<long>(toServer.size());
        EXPECT_EQ(0, sc->unprotect(toServer.data(), &n, out, app));
        EXPECT_EQ(bytesOf(app), textBytes("still on"));

        // The server's own: the client answers its HelloRequest, a full
        // handshake runs; the next hello the client starts is refused again.
        auto cc2 = client.session();
        // A new pair of connections is needed: the first client is left waiting for a hello that
        // will never come.
        auto sc2 = server.session();
        ASSERT_TRUE(cc2 && sc2);
        ASSERT_EQ(pump(*cc2, *sc2, clientHelloOf(*cc2)).server, 0) << sc2->errorText;
        const Bytes firstRandom(sc2->securityParameters.clientRandom, sc2->securityParameters.clientRandom + 32);
        OutputBuffer request, hello, none;
        // Made by the server itself this time, which is the difference from the first part: the
        // client's next hello is now an expected one.
        ASSERT_EQ(0, sc2->getMessage(HELLO_REQUEST, request));
        n = static_cast<long>(request.size());
        ASSERT_EQ(0, cc2->unprotect(request.data.data(), &n, hello, none));
        const Pumped st = pump(*cc2, *sc2, bytesOf(hello));
        EXPECT_EQ(st.server, 0) << sc2->errorText << " alert " << sc2->alertDescription;
        EXPECT_EQ(sc2->getHandshakeStatus(), HAND_FULL_OK);
        EXPECT_EQ(cc2->getHandshakeStatus(), HAND_FULL_OK) << cc2->errorText;
        EXPECT_NE(Bytes(sc2->securityParameters.clientRandom, sc2->securityParameters.clientRandom + 32),
                  firstRandom);
        EXPECT_EQ(carry(*cc2, *sc2, "renegotiated"), "renegotiated");
        // The permission was used up by the renegotiation just completed, so a further hello meets
        // the same refusal as before.
        const Bytes again = sealedBy(*cc2, CT_HANDSHAKE, otherHello);
        OutputBuffer out2, app2;
        n = static_cast<long>(again.size());
        EXPECT_EQ(0, sc2->unprotect(again.data(), &n, out2, app2));
        const auto answer = openedBy(*cc2, bytesOf(out2));
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].second, refusal);
    }
}

// The fuzz target's server answers the same flight the same way every time
// when nothing of the handshake depends on the key manager's generator
// (ephemeral keys and signatures do): RSA key exchange. What our client sent
// to it once, replayed, connects again. With TLS_SERVER_FUZZ_CORPUS set,
// these flights are written there as seeds.
TEST_F(OurPeersTest, FuzzServerReplaysRecordedFlights)
{
    // `mode` goes to the fuzz target's server and `chunk` is the number of bytes passed per call
    // during the replay, with 0 for everything at once. The chunked row makes records arrive in
    // pieces of five bytes.
    struct Row {
        const char* name;
        unsigned mode;
        unsigned version;
        unsigned chunk;
    } rows[] = {
        {"flight_tls12_rsa", 1, 0x0303, 0},
        {"flight_tls12_rsa_chunked", 1, 0x0303, 5},
        {"flight_tls12_rsa_auth_optional", 1 | 4, 0x0303, 0},
        {"flight_tls11_rsa", 1, 0x0302, 0},
        {"flight_tls10_rsa_auth_optional", 1 | 4, 0x0301, 0},
    };
    // RSA key exchange only. With an ephemeral exchange the server's share would differ from run
    // to run, and the recorded Finished would not match.
    const TLSCipherSuite rsaKx[] = {0x003D, 0x003C, 0x0035, 0x002F};
    const char* dirName = std::getenv("TLS_SERVER_FUZZ_CORPUS");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes flight;
        {
            TLSContext context(false);
            auto sc = tlsserverfuzz::startSession(tlsserverfuzz::core(r.mode), context, r.mode);
            ASSERT_NE(sc, nullptr);
            ClientSide client("", tlsserverfuzz::certOf(tlsserverfuzz::kRootCert, sizeof tlsserverfuzz::kRootCert));
            client.only(r.version);
            ASSERT_EQ(0, client.tls.setCipherSuites(rsaKx, 4));
            setOpt(client.tls, TLS_ALLOW_EMPTY_USER_CERT, 1);
            auto cc = client.session();
            ASSERT_NE(cc, nullptr);
            // The callback leaves the bytes unchanged and appends them to the recording, so
            // `flight` ends up holding all that the client sent, in order.
            const Pumped st = pump(*cc, *sc, clientHelloOf(*cc),
                                   [&](Bytes& b) { flight.insert(flight.end(), b.begin(), b.end()); });
            ASSERT_EQ(st.server, 0) << sc->errorText;
            ASSERT_EQ(sc->getHandshakeStatus(), HAND_FULL_OK);
            OutputBuffer data;
            static const unsigned char line[] = "ping\n";
            // One line of data is recorded too, protected under the session's keys. The replayed
            // server can only read it if it derived the same keys as in the recording.
            ASSERT_EQ(0, cc->protect(line, sizeof line - 1, data));
            const Bytes d = bytesOf(data);
            flight.insert(flight.end(), d.begin(), d.end());
        }
        // Replayed to a fresh server of the same mode.
        TLSContext context(false);
        // The replay has no client to react to the server's output, so it succeeds only when the
        // new server chooses the same random and session values as the first one did.
        auto sc = tlsserverfuzz::startSession(tlsserverfuzz::core(r.mode), context, r.mode);
        ASSERT_NE(sc, nullptr);
        std::string got;
        for (std::size_t at = 0; at < flight.size();) {
            // With a chunk size of 5 each call gets five bytes and the last one whatever is left.
            // The server has to keep partial records between calls.
            const std::size_t n = r.chunk == 0 ? flight.size() - at : std::min<std::size_t>(r.chunk, flight.size() - at);
            OutputBuffer out, app;
            long len = static_cast<long>(n);
            const int status = sc->unprotect(flight.data() + at, &len, out, app);
            got.append(app.data.begin(), app.data.end());
            at += n;
            // 1 is expected when the bytes so far do not complete a record. Anything else ends the
            // replay and is reported with the alert and error text.
            if (status != 0 && status != 1) {
                ADD_FAILURE() << "status " << status << " alert " << sc->alertDescription << " " << sc->errorText;
                break;
            }
        }
        EXPECT_EQ(sc->getHandshakeStatus(), HAND_FULL_OK);
        EXPECT_EQ(got, "ping\n");
        if (dirName != nullptr) {
            // A seed is one byte for the mode, one for the chunk size, and then the recorded
            // flight. The files are written after the replay, also when an expectation has failed.
            Bytes seed = {static_cast<unsigned char>(r.mode), static_cast<unsigned char>(r.chunk)};
            seed.insert(seed.end(), flight.begin(), flight.end());
            suitetest::writeFile(std::string(dirName) + "/" + r.name, seed);
        }
    }
}

}  // namespace
