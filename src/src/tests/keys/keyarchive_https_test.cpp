// The key-archive exchange over HTTPS with client authentication: the real
// network manager against a Python TLS server that requires a client
// certificate from the session's root, and checks of the server's path.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <list>
#include <string>
#include <vector>

#include "asnint.h"
#include "src/api/core/ctxapi_int.h"
#include "src/src/keys/keyarchive.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netmgr.h"
#include "rsaprkey.h"
#include "signcert.h"
#include "suite_cli.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tests/tls/tls_peer.h"

namespace {

using tlspeer::sessionPki;

std::string b64(const std::vector<unsigned char>& der)
{
    std::string out(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), der.data(), static_cast<int>(der.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string keyReply(const std::string& inner)
{
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<ns:keySrvGetArchivedKeyResponse xmlns:ns=\"urn:k\">" +
           inner + "</ns:keySrvGetArchivedKeyResponse></soap:Body></soap:Envelope>";
}

// The context's operation report, shown when a query fails.
std::string reportOf(const MRVctx& ctx)
{
    if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<size_t>(ctx.reportMem.len));
}

std::vector<unsigned char> bytesOf(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return std::vector<unsigned char>(v.begin(), v.end());
}

// A client certificate (clientAuth) from the session root, an archived key
// and a server whose certificate no root of ours issued; made once.
struct ArchivePki {
    ArchivePki()
    {
        suitetest::writeFile(dir.file("cli.cnf"),
                             "[req]\ndistinguished_name=dn\n[dn]\n[client]\nbasicConstraints=CA:FALSE\n"
                             "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=clientAuth\n");
        const std::string pki = sessionPki().dir.path();
        ok = sessionPki().ok &&
             suitetest::run(dir, "openssl req -new -newkey rsa:2048 -nodes -keyout cli.key -out cli.csr"
                                 " -subj '/CN=Archive Client' -config cli.cnf") &&
             suitetest::run(dir, "openssl x509 -req -in cli.csr -CA " + pki + "/root.pem -CAkey " + pki +
                                     "/root.key -CAcreateserial -days 2 -extfile cli.cnf -extensions client"
                                     " -out " + pki + "/cli-archive.pem") &&
             suitetest::run(dir, "openssl x509 -in " + pki + "/cli-archive.pem -outform DER -out " + pki +
                                     "/cli-archive.der") &&
             suitetest::run(dir, "openssl pkcs8 -topk8 -nocrypt -in cli.key -outform DER -out " + pki +
                                     "/cli-archive.p8") &&
             suitetest::run(dir, "openssl genrsa -out archived.pem 1024 && openssl rsa -in archived.pem"
                                 " -traditional -outform DER -out archived.der") &&
             suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem"
                                 " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -days 2");
        if (ok) {
            archivedKey = suitetest::readFile<std::vector<unsigned char>>(dir.file("archived.der"));
            userCert = sessionPki().der("cli-archive");
        }
    }
    suitetest::ScratchDir dir;
    bool ok = false;
    std::vector<unsigned char> archivedKey;
    std::vector<unsigned char> userCert;
};

const ArchivePki& archivePki()
{
    static ArchivePki p;
    return p;
}

// The Python double in a directory of its own, with the given server
// certificate, asking for client certificates from the session root.
class ArchiveServer {
public:
    ArchiveServer(const std::string& cert, const std::string& key)
        : log(dir.file("server.out")),
          process({"/usr/bin/python3", std::string(SUITE_SOURCE_DIR) + "/src/src/tests/keys/keyarchive_double.py",
                   "--cert", cert, "--key", key, "--ca", sessionPki().file("root.pem"), "--dir", dir.path()},
                  log)
    {
        const std::string line = tlspeer::waitForLine(log, "PORT ", 10000);
        if (!line.empty())
            port = std::stoi(line.substr(line.find("PORT ") + 5));
    }
    std::string url(const std::string& name) const
    {
        return "https://localhost:" + std::to_string(port) + "/" + name;
    }
    void answer(const std::string& name, const std::string& xml) const { suitetest::writeFile(dir.file(name + ".xml"), xml); }
    std::string received(const std::string& name) const
    {
        return suitetest::readFile<std::string>(dir.file(name + ".req"));
    }

    suitetest::ScratchDir dir;
    std::string log;
    tlspeer::Process process;
    int port = 0;
};

// A context whose user certificate and key are the archive client's. The TLS
// session works on a clone of the context, which takes its generator's seed
// from the source and its keys and trusted roots from the key device. The
// fixture has neither a started core nor a device, so the generator is seeded
// as start-up seeds it (an unseeded one cannot make the ClientHello's key
// share), and the clone is given the software key, certificate and roots the
// device would have loaded, with the software-key profile a started context
// would have bound.
struct ArchiveClient {
    ArchiveClient() : core("cli-archive")
    {
        static const char seed[] = "seed of the key-archive client..";
        ready = core.ctx.keyManager.rbgInit(seed, 32) == 0;
        const std::vector<unsigned char> key = sessionPki().key("cli-archive");
        auto cert = core.ctx.keyManager.signCert;
        core.ctx.netManager.httpsSocketFactory()->setContextFunctions(
            [key, cert](MRVctx* src, MRVctx** out) {
                const int rc = mrvCloneCtx(src, out);
                if (rc != 0)
                    return rc;
                // A software-key profile, as a context made from one holds.
                if ((*out)->cfgManager.setup(createProfileOfType(MRVPROFILE_TYPE_PKCS12), false) != 0)
                    return 40;
                KeyManager& km = (*out)->keyManager;
                km.loadSoftwareKey(key.data(), key.size());
                km.signCert = cert;
                km.encCert = cert;
                km.certsWithDesc = src->keyManager.certsWithDesc;
                for (__ListPosition* p = src->keyManager.trustedCAs.GetHeadPosition(); p != nullptr;)
                    km.trustedCAs.AddTail(new SignedCertificate(*ASNsequenceList<SignedCertificate>::GetNext(p)));
                return 0;
            },
            [](MRVctx* c) { (void)mrvDeinit(c); });
        core.ctx.userCert = new SignedCertificate(*core.ctx.keyManager.signCert);
        core.ctx.netManager.timeoutMs = 10000;
        core.ctx.cfgManager.setIntOpt(17, 10, true);
    }
    tlspeer::SessionCore core;
    bool ready = false;
};

class KeyArchiveHttps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(archivePki().ok); }
};

// The socket's clone of the context builds the client's certification path
// from the fixture's in-memory database, which the clone reaches as its source
// does.
TEST_F(KeyArchiveHttps, KeyFoundWithTheClientCertificate)
{
    const ArchivePki& m = archivePki();
    ArchiveServer server(sessionPki().file("srv-rsa.pem"), sessionPki().file("srv-rsa.key"));
    ASSERT_NE(0, server.port);
    server.answer("found", keyReply("<status>0</status><privKeyB64>" + b64(m.archivedKey) + "</privKeyB64><certB64>" +
                                    b64(m.userCert) + "</certB64>"));
    ArchiveClient client;
    ASSERT_TRUE(client.ready);
    ASNinteger serial;
    serial = 0x1a2bull;
    RSAPrivateKey key;
    SignedCertificate cert;
    ASSERT_EQ(0, static_cast<int>(
                     client.core.ctx.netManager.queryForArchivedKey(server.url("found").c_str(), serial, true, key, &cert)))
        << suitetest::readFile<std::string>(server.log) << reportOf(client.core.ctx);
    EXPECT_EQ(m.archivedKey, bytesOf(key));
    EXPECT_EQ(m.userCert, bytesOf(cert));
    // The server saw our certificate and the envelope asking for 1A2B.
    EXPECT_NE("", tlspeer::waitForLine(server.log, "REQUEST /found client=Archive Client"));
    const std::string sent = server.received("found");
    EXPECT_NE(std::string::npos, sent.find("<decrCertSerNumHex>1A2B</decrCertSerNumHex>")) << sent;
    EXPECT_NE(std::string::npos, sent.find("<getCert>1</getCert>")) << sent;
}

// A refused key, a reply whose certificate does not decode and a 404: the
// caller's key and certificate keep their values.
TEST_F(KeyArchiveHttps, FailedQueriesChangeNothing)
{
    const ArchivePki& m = archivePki();
    ArchiveServer server(sessionPki().file("srv-rsa.pem"), sessionPki().file("srv-rsa.key"));
    ASSERT_NE(0, server.port);
    const std::string key64 = b64(m.archivedKey);
    server.answer("refused", keyReply("<status>3</status><privKeyB64>" + key64 + "</privKeyB64>"));
    server.answer("halfway", keyReply("<status>0</status><privKeyB64>" + key64 + "</privKeyB64><certB64>AAAA</certB64>"));
    ArchiveClient client;
    ASSERT_TRUE(client.ready);
    ASNinteger serial;
    serial = 7ull;
    // The caller's key and certificate hold values of their own beforehand.
    RSAPrivateKey key;
    SignedCertificate cert(*client.core.ctx.keyManager.signCert);
    const std::vector<unsigned char> keyBefore = bytesOf(key), certBefore = bytesOf(cert);
    struct Case {
        const char* name;
        int rc;
    } cases[] = {{"refused", 27}, {"halfway", 28}, {"missing", 0}};
    for (const Case& c : cases) {
        const int rc = static_cast<int>(
            client.core.ctx.netManager.queryForArchivedKey(server.url(c.name).c_str(), serial, true, key, &cert));
        if (c.rc != 0) {
            EXPECT_EQ(c.rc, rc) << c.name;
        } else {
            EXPECT_NE(0, rc) << c.name;  // a 404 from the service
        }
        EXPECT_EQ(keyBefore, bytesOf(key)) << c.name;
        EXPECT_EQ(certBefore, bytesOf(cert)) << c.name;
    }
}

TEST_F(KeyArchiveHttps, ServerOutsideOurTrustIsRefused)
{
    const ArchivePki& m = archivePki();
    ArchiveServer server(m.dir.file("stranger.pem"), m.dir.file("stranger.key"));
    ASSERT_NE(0, server.port);
    server.answer("found", keyReply("<status>0</status><privKeyB64>" + b64(m.archivedKey) + "</privKeyB64>"));
    ArchiveClient client;
    ASSERT_TRUE(client.ready);
    ASNinteger serial;
    serial = 7ull;
    RSAPrivateKey key;
    const std::vector<unsigned char> before = bytesOf(key);
    const int rc = static_cast<int>(
        client.core.ctx.netManager.queryForArchivedKey(server.url("found").c_str(), serial, false, key, nullptr));
    EXPECT_NE(0, rc);
    EXPECT_EQ(before, bytesOf(key));
    // Our client gave up before any request reached the service.
    EXPECT_EQ("", tlspeer::waitForLine(server.log, "REQUEST", 500));
}

}  // namespace
