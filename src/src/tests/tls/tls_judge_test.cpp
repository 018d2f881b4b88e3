// The judgement of a TLS peer's certificate over a small PKI made with the
// openssl command line (`req` for the roots, `ca` for everything under them):
// a root, an intermediate CA and leaves with and without keyUsage and
// extendedKeyUsage, a CA-flagged one, an expired one, a revoked one and one on
// hold, and a leaf under a root nobody trusts. Every result the judgement can
// give is in one table, each row with and without TLS_IGNORE_CRL_CHECK.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/certificatemsg13.h"
#include "src/src/certstore/certstore.h"
#include "crl.h"
#include "dbconfig.h"
#include "libut/MemFile.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlspublickey.h"

using namespace TLSAPI;

namespace {

using Blob = std::vector<char>;

// Keys, certificates and CRLs are files in a scratch directory, and a certificate's name is its
// file stem: `both` stands for both.key, both.csr, both.pem and later both.der. An authority also
// has a .cnf file and a database directory under its name. Everything is generated in the
// constructor; the tests then read DER copies through der() and crlDer().
class Pki {
public:
    Pki()
    {
        // A failed step does not throw. It leaves ok false, and as the tests share one object,
        // each of them checks ok first instead of working on half a PKI.
        ok = build();
    }

    // Commands run inside dir, so they can use bare file names. A failure is recorded against the
    // running test with the command and its output, and the false result stops the && chain in
    // build().
    bool sh(const std::string& cmd)
    {
        std::string out;
        const bool r = suitetest::run(dir, cmd, out);
        EXPECT_TRUE(r) << cmd << "\n" << out;
        return r;
    }
    // Converts again on each call and overwrites name.der. A failed conversion shows up as a test
    // failure through sh(), since the return value carries only the bytes.
    Blob der(const std::string& name)
    {
        sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
        return suitetest::readFile<Blob>(dir.file(name + ".der"));
    }
    // The name includes the .crl part: crlDer("int.crl") reads int.crl.pem and writes int.crl.der,
    // so it does not overwrite the int.der made from the certificate.
    Blob crlDer(const std::string& name)
    {
        sh("openssl crl -in " + name + ".pem -outform DER -out " + name + ".der");
        return suitetest::readFile<Blob>(dir.file(name + ".der"));
    }

    suitetest::ScratchDir dir;
    bool ok = false;

private:
    // Prepares what `openssl ca` needs to issue as `db`: an empty index, a first serial, a first
    // CRL number and the config file. Run it once per authority, before that authority issues
    // anything; a second run would set the serial back to 1000 while index.txt keeps its entries.
    void config(const std::string& db)
    {
        sh("mkdir -p " + db + " && touch " + db + "/index.txt && echo 1000 > " + db + "/serial && echo 1000 > " + db +
           "/crlnumber");
        // One file holds both the CA settings and the extension profiles, and issue() passes a
        // profile's section name as -extensions. Each profile isolates a property some row needs:
        // `bare` has neither basicConstraints nor keyUsage, `sign` lacks keyEncipherment,
        // `encipher` lacks digitalSignature, and `caflag` has the keyUsage of `both` but CA:TRUE.
        suitetest::writeFile(
            dir.file(db + ".cnf"),
            "[req]\ndistinguished_name=dn\n[dn]\n"
            "[ca]\ndefault_ca=c\n[c]\ndatabase=" + dir.file(db + "/index.txt") + "\nnew_certs_dir=" +
                dir.file(db) + "\nserial=" + dir.file(db + "/serial") + "\ncrlnumber=" + dir.file(db + "/crlnumber") +
                "\ndefault_md=sha256\npolicy=p\nunique_subject=no\ndefault_days=30\ndefault_crl_days=7\n"
                "[p]\ncommonName=supplied\n"
                "[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                "subjectKeyIdentifier=hash\n"
                "[subca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                "[both]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth,clientAuth\nauthorityKeyIdentifier=keyid\n"
                "[sign]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nauthorityKeyIdentifier=keyid\n"
                "[encipher]\nbasicConstraints=CA:FALSE\nkeyUsage=keyEncipherment\nauthorityKeyIdentifier=keyid\n"
                "[bare]\nauthorityKeyIdentifier=keyid\n"
                "[clientonly]\nbasicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\nauthorityKeyIdentifier=keyid\n"
                "[anyeku]\nbasicConstraints=CA:FALSE\nextendedKeyUsage=anyExtendedKeyUsage\n"
                "authorityKeyIdentifier=keyid\n"
                "[caflag]\nbasicConstraints=CA:TRUE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "authorityKeyIdentifier=keyid\n"
                "[crl]\nauthorityKeyIdentifier=keyid\n");
    }
    bool root(const std::string& name)
    {
        // The config has to exist first, because `req` takes the `root` extension section from it.
        // It also leaves the database that issue() needs when this root signs.
        config(name);
        return sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                  ".pem -subj /CN=" + name + " -days 30 -config " + name + ".cnf -extensions root");
    }
    // `name` issued by the authority `ca` with extension section `ext`.
    bool issue(const std::string& name, const std::string& ca, const std::string& ext, const std::string& key,
               const std::string& dates = "")
    {
        // Only the string `ec` selects P-256; any other value gives a 2048-bit RSA key.
        const std::string newkey = key == "ec" ? "ec -pkeyopt ec_paramgen_curve:P-256" : "rsa:2048";
        // A request with a fresh key comes first, then the authority's signature. Signing through
        // `ca` matters: it enters the certificate in the authority's index.txt, from which the CRL
        // is later made. `dates` ends the command line and is empty for the default of 30 days.
        return sh("openssl req -new -newkey " + newkey + " -nodes -keyout " + name + ".key -out " + name +
                  ".csr -subj /CN=" + name + " -config " + ca + ".cnf") &&
               sh("openssl ca -batch -notext -config " + ca + ".cnf -cert " + ca + ".pem -keyfile " + ca +
                  ".key -in " + name + ".csr -out " + name + ".pem -extensions " + ext + " " + dates);
    }
    bool build()
    {
        // The order matters. An authority needs its config before it issues, and `int` needs its
        // certificate from root before it can sign. config() returns void, so the comma expression
        // supplies the true that keeps the && chain going. Revocations precede -gencrl because a
        // CRL lists what the index holds at that moment: int.crl.pem names `revoked` and `held`,
        // root.crl.pem names nothing. The first failing step skips the rest.
        return root("root") && root("stranger") && issue("int", "root", "subca", "rsa") &&
               (config("int"), true) && issue("both", "int", "both", "rsa") && issue("ecsign", "int", "sign", "ec") &&
               issue("rsasign", "int", "sign", "rsa") && issue("encipher", "int", "encipher", "rsa") &&
               issue("bare", "int", "bare", "rsa") && issue("clientonly", "int", "clientonly", "rsa") &&
               issue("anyeku", "int", "anyeku", "ec") && issue("caflag", "int", "caflag", "rsa") &&
               issue("expired", "int", "both", "rsa", "-startdate 20200101000000Z -enddate 20200201000000Z") &&
               issue("revoked", "int", "both", "rsa") && issue("held", "int", "both", "rsa") &&
               issue("alien", "stranger", "both", "rsa") &&
               sh("openssl ca -batch -config int.cnf -cert int.pem -keyfile int.key -revoke revoked.pem "
                  "-crl_reason keyCompromise") &&
               sh("openssl ca -batch -config int.cnf -cert int.pem -keyfile int.key -revoke held.pem "
                  "-crl_reason certificateHold") &&
               sh("openssl ca -batch -config int.cnf -cert int.pem -keyfile int.key -gencrl -crlexts crl "
                  "-out int.crl.pem") &&
               sh("openssl ca -batch -config root.cnf -cert root.pem -keyfile root.key -gencrl -crlexts crl "
                  "-out root.crl.pem");
    }
};

// Sharing one PKI saves generating 15 key pairs for every test. The local static is built on the
// first call, which comes from a running test, so a failing EXPECT in sh() has a test to report
// to.
Pki& pki()
{
    static Pki p;  // made on first use, removed at exit
    return p;
}

std::shared_ptr<SignedCertificate> certOf(const Blob& d)
{
    auto c = std::make_shared<SignedCertificate>();
    // readFromBuff has to report that it used every byte, so a failed parse or trailing data is
    // noted here. The object is returned in either case.
    EXPECT_EQ(static_cast<long>(d.size()), c->readFromBuff(d.data(), static_cast<long>(d.size()), 0));
    return c;
}

// A context with a profile (without servers), an empty memory database,
// trust in the root, the intermediate in a temporary store and, when asked,
// the CRLs of both authorities; the network and the system's certificates
// are off.
struct Judge {
    explicit Judge(bool withCrls)
    {
        // Gives each Judge its own database name, tlsjudge0, tlsjudge1 and so on, so that a row
        // without CRLs does not ask for a database an earlier row has filled.
        static int counter = 0;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlsjudge" + std::to_string(counter++)).c_str());
        ctx.dbManager.init(&config);
        EXPECT_EQ(1, ctx.dbManager.createDb());
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        // The root goes into the user's list as an anchor, the intermediate only into a temporary
        // store as material for building a path. The peer sends its leaf alone, so without that
        // store nothing would link the leaf to the root.
        ctx.keyManager.certsWithDesc.push_back({certOf(pki().der("root")), KeyManager::KML_USER_LIST});
        store.addIfNotPresent(certOf(pki().der("int")));
        ctx.certManager.addTmpStore(&store);
        if (withCrls) {
            for (const char* name : {"int.crl", "root.crl"}) {
                const Blob d = pki().crlDer(name);
                auto* crl = new SignedCertRevList();
                EXPECT_EQ(static_cast<long>(d.size()), crl->readFromBuff(d.data(), static_cast<long>(d.size()), 0));
                // A result of 0 means the manager did not take the CRL, so it is still ours to
                // delete. After any other result it must not be deleted here.
                if (ctx.revManager.insertNonVer(crl) == 0) delete crl;
            }
        }
    }
    ~Judge()
    {
        // store is declared after ctx and so is destroyed before it. It has to leave the
        // certificate manager now, or the manager would keep a pointer to a dead store.
        ctx.certManager.removeTmpStore(&store);
        ctx.dbManager.deinit();
        // The unique_ptr owns the profile; clearing the raw pointer keeps the context's own
        // destruction away from it.
        ctx.profile = nullptr;
    }

    // Declared before ctx so that it outlives the context, which was given pointers to the profile
    // and to its DbConfig.
    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
    LCertificateStore store;
};

struct Case {
    const char* what;
    const char* leaf;  // null: nothing received
    bool tls13;
    // The end that judges: TLS_END_CLIENT means the leaf is presented as a server's certificate,
    // TLS_END_SERVER as a client's.
    TLSConnectionEnd side;
    // KEX_NONE in the TLS 1.3 rows, where the suite names no key exchange.
    TLSKeyExchangeAlgorithm kex;
    // Decides which key a server certificate must have: the rows use 0xC02F and 0x002F with RSA,
    // 0xC02B with ECDSA, and 0x1301 for TLS 1.3, whose suites say nothing about the key.
    uint32_t suite;
    bool crls;
    int expected;         // TLS_IGNORE_CRL_CHECK not set
    // Differs from `expected` in just one row, "CRLs missing", where PEER_CRT_UNKNOWN becomes
    // PEER_CRT_OK. The flag excuses an absent CRL, but not an entry in a CRL that is present:
    // `held` and `revoked` get the same verdict either way.
    int expectedIgnored;  // set
};

// Several rows come in pairs that change one circumstance. `rsasign` is bad under RSA key
// exchange, which needs keyEncipherment, and fine under ECDHE, which only needs a signature.
// `ecsign` under 0xC02F is refused as a server's certificate but accepted as a client's, because
// the suite fixes only the server's key type. When adding a verdict, keep such a counterpart so
// the row shows the cause.
const Case kCases[] = {
    {"server RSA key, ECDHE_RSA", "both", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_OK, PEER_CRT_OK},
    {"server RSA key, RSA key exchange", "both", false, TLS_END_CLIENT, KEX_RSA, 0x002F, true, PEER_CRT_OK,
     PEER_CRT_OK},
    {"server EC key, ECDHE_ECDSA", "ecsign", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02B, true, PEER_CRT_OK,
     PEER_CRT_OK},
    {"server without keyUsage", "bare", false, TLS_END_CLIENT, KEX_RSA, 0x002F, true, PEER_CRT_OK, PEER_CRT_OK},
    {"TLS 1.3 server EC key", "ecsign", true, TLS_END_CLIENT, KEX_NONE, 0x1301, true, PEER_CRT_OK, PEER_CRT_OK},
    {"anyExtendedKeyUsage", "anyeku", true, TLS_END_CLIENT, KEX_NONE, 0x1301, true, PEER_CRT_OK, PEER_CRT_OK},
    {"client EC key under an RSA suite", "ecsign", false, TLS_END_SERVER, KEX_ECDHE, 0xC02F, true, PEER_CRT_OK,
     PEER_CRT_OK},
    {"client certificate for clientAuth", "clientonly", false, TLS_END_SERVER, KEX_RSA, 0x002F, true, PEER_CRT_OK,
     PEER_CRT_OK},
    {"CRLs missing", "both", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, false, PEER_CRT_UNKNOWN, PEER_CRT_OK},
    {"nothing received", nullptr, false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_INTERNAL,
     PEER_CRT_INTERNAL},
    {"CA flag on the end entity", "caflag", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_BAD,
     PEER_CRT_BAD},
    {"no keyEncipherment for RSA key exchange", "rsasign", false, TLS_END_CLIENT, KEX_RSA, 0x002F, true,
     PEER_CRT_BAD, PEER_CRT_BAD},
    {"the same certificate under ECDHE", "rsasign", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_OK,
     PEER_CRT_OK},
    {"no digitalSignature for a client", "encipher", false, TLS_END_SERVER, KEX_RSA, 0x002F, true, PEER_CRT_BAD,
     PEER_CRT_BAD},
    {"TLS 1.3 without digitalSignature", "encipher", true, TLS_END_CLIENT, KEX_NONE, 0x1301, true, PEER_CRT_BAD,
     PEER_CRT_BAD},
    {"root nobody trusts", "alien", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_UNKNOWN_CA,
     PEER_CRT_UNKNOWN_CA},
    {"certificate on hold", "held", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_UNKNOWN,
     PEER_CRT_UNKNOWN},
    {"revoked", "revoked", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_REVOKED, PEER_CRT_REVOKED},
    {"expired", "expired", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_EXPIRED, PEER_CRT_EXPIRED},
    {"EC key for an RSA suite", "ecsign", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true, PEER_CRT_UNSUPPORTED,
     PEER_CRT_UNSUPPORTED},
    {"RSA key for an ECDSA suite", "both", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02B, true, PEER_CRT_UNSUPPORTED,
     PEER_CRT_UNSUPPORTED},
    {"server certificate only for clientAuth", "clientonly", false, TLS_END_CLIENT, KEX_ECDHE, 0xC02F, true,
     PEER_CRT_UNSUPPORTED, PEER_CRT_UNSUPPORTED},
    {"TLS 1.3 server only for clientAuth", "clientonly", true, TLS_END_CLIENT, KEX_NONE, 0x1301, true,
     PEER_CRT_UNSUPPORTED, PEER_CRT_UNSUPPORTED},
};

TEST(TlsJudge, EveryResultOverARealPki)
{
    ASSERT_TRUE(pki().ok);
    for (const Case& c : kCases) {
        for (uint64_t ignore : {uint64_t(0), uint64_t(1)}) {
            SCOPED_TRACE(std::string(c.what) + (ignore ? ", TLS_IGNORE_CRL_CHECK" : ""));
            // A new context for every row and flag value, so no verdict can depend on what an
            // earlier judgement left in the context.
            Judge j(c.crls);
            std::unique_ptr<CertificateMsg> msg(c.tls13 ? new CertificateMsg13(&j.ctx) : new CertificateMsg(&j.ctx));
            // What the peer sends: its certificate only; the path comes from our stores.
            Blob leaf;
            if (c.leaf != nullptr) {
                leaf = pki().der(c.leaf);
                msg->addCertificate(reinterpret_cast<const unsigned char*>(leaf.data()), leaf.size());
            }
            ASNsequenceList<SignedCertificate> received;
            msg->getCertificates(received);
            ASNsequenceList<SignedCertificate> peer;
            // This placeholder makes both outcomes visible. An accepted path replaces it, giving a
            // count of 3 and not 4; a refusal must leave it alone, giving 1.
            asnAddNewElement<SignedCertificate>(peer);  // what the connection held before
            TlsPublicKey key;
            SessionParameters session;
            session.cipherSuite = c.suite;
            std::string error = "before";
            const int expected = ignore ? c.expectedIgnored : c.expected;
            EXPECT_EQ(expected, msg->validatePeerCertificate(ignore, c.side, c.kex, received, peer, key, session, error))
                << error;
            if (expected != PEER_CRT_OK) {
                EXPECT_EQ(1, peer.GetCount());
                EXPECT_EQ(SIG_NONE, key.getKeyAlgo());
                continue;
            }
            // The path the core built, end entity first, anchor last.
            ASSERT_EQ(3, peer.GetCount());
            std::vector<std::string> names;
            // The loop header has no step because GetNext returns the current element and moves p
            // to the following one.
            for (__ListPosition* p = peer.GetHeadPosition(); p != nullptr;)
                names.push_back(peer.GetNext(p)->tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS));
            // issue() and root() set the CN to the file name, so the row's leaf name is also the
            // expected subject.
            EXPECT_EQ((std::vector<std::string>{std::string("CN=") + c.leaf, "CN=int", "CN=root"}), names);
            // Of the leaves in accepted rows, these two were issued with an EC key. Another
            // accepted EC leaf has to be added here, or its row will expect SIG_RSA.
            const bool ec = std::string(c.leaf) == "ecsign" || std::string(c.leaf) == "anyeku";
            EXPECT_EQ(ec ? SIG_ECDSA : SIG_RSA, key.getKeyAlgo());
        }
    }
}

// The texts the connection's error gets for the incomplete verdicts.
TEST(TlsJudge, IncompleteVerdictsLeaveTheirText)
{
    ASSERT_TRUE(pki().ok);
    struct Row {
        const char* leaf;
        bool crls;
        // "before" is the value the string starts with, so the `revoked` row demands that a
        // definite verdict leaves the text alone.
        const char* text;
    } rows[] = {
        {"both", false, "Brak lub przeterminowana lista CRL lub ARL"},
        {"held", true, "Certyfikat na ścieżce jest zawieszony"},
        {"revoked", true, "before"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.leaf);
        Judge j(r.crls);
        CertificateMsg msg(&j.ctx);
        const Blob leaf = pki().der(r.leaf);
        msg.addCertificate(reinterpret_cast<const unsigned char*>(leaf.data()), leaf.size());
        ASNsequenceList<SignedCertificate> received, peer;
        msg.getCertificates(received);
        TlsPublicKey key;
        SessionParameters session;
        session.cipherSuite = 0xC02F;
        std::string error = "before";
        // The verdict is ignored on purpose, as the table above covers it. The flag argument is 0,
        // since the `both` row gets its text only while missing CRLs count.
        msg.validatePeerCertificate(0, TLS_END_CLIENT, KEX_ECDHE, received, peer, key, session, error);
        EXPECT_EQ(r.text, error);
    }
}

// A connection that only judges certificates.
class JudgingConnection : public TLSConnection {
public:
    // The overrides below do nothing and no message is exchanged. The tests call
    // getPeerCertificates directly and set the negotiated suite by hand.
    JudgingConnection(MRVctx* c, TLSConnectionEnd end) : TLSConnection(c, end, {0xC02F}, TLSOptions()) {}
    void filterSelectedCipherSuites() override {}
    int processMessage(HandshakeMsg*, OutputBuffer&) override { return 0; }
};

// Each certificate fault ends the handshake with its own alert, in a context
// with a certificate database and in one without (made by hand, as a program
// embedding the stack may do): there no path to a trust anchor can be built,
// so the issuer is unknown.
TEST(TlsJudge, CertificateFaultsGetTheirAlerts)
{
    ASSERT_TRUE(pki().ok);
    struct Row {
        const char* what;
        const char* leaf;
        bool store;  // the context has its database and trust
        bool crls;
        // Set in the rows without a database, so that missing CRLs cannot be the cause there and
        // the alert has to come from the path itself.
        bool ignoreCrls;
        // The key type row uses TLS_END_CLIENT because a suite binds only the server's key; a
        // server would accept the same EC leaf from a client.
        TLSConnectionEnd side;  // who judges
        uint32_t suite;
        int alert;  // 0: accepted
    } rows[] = {
        {"accepted", "both", true, true, false, TLS_END_SERVER, 0xC02F, 0},
        {"root nobody trusts", "alien", true, true, false, TLS_END_SERVER, 0xC02F, ALERT_UNKNOWN_CA},
        {"CA flag on the end entity", "caflag", true, true, false, TLS_END_SERVER, 0xC02F, ALERT_BAD_CERTIFICATE},
        {"expired", "expired", true, true, false, TLS_END_SERVER, 0xC02F, ALERT_CERTIFICATE_EXPIRED},
        {"revoked", "revoked", true, true, false, TLS_END_SERVER, 0xC02F, ALERT_CERTIFICATE_REVOKED},
        {"on hold", "held", true, true, false, TLS_END_SERVER, 0xC02F, ALERT_CERTIFICATE_UNKNOWN},
        {"no CRLs", "both", true, false, false, TLS_END_SERVER, 0xC02F, ALERT_CERTIFICATE_UNKNOWN},
        {"EC key for an RSA suite", "ecsign", true, true, false, TLS_END_CLIENT, 0xC02F,
         ALERT_UNSUPPORTED_CERTIFICATE},
        {"no database, root nobody trusts", "alien", false, false, true, TLS_END_SERVER, 0xC02F, ALERT_UNKNOWN_CA},
        {"no database, trusted root only in the lists", "both", false, false, true, TLS_END_SERVER, 0xC02F,
         ALERT_UNKNOWN_CA},
        {"no database, as a client", "both", false, false, true, TLS_END_CLIENT, 0xC02F, ALERT_UNKNOWN_CA},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Only one of the two is filled, and ctx points into it. Both are declared before the
        // connection and the message, so they are destroyed after them.
        std::unique_ptr<Judge> judge;
        std::unique_ptr<MRVctx> bare;
        MRVctx* ctx = nullptr;
        if (r.store) {
            judge = std::make_unique<Judge>(r.crls);
            ctx = &judge->ctx;
        } else {
            // This context has no profile and no database, yet its key manager lists the same root
            // that Judge uses. The `both` rows show that the list alone does not make an anchor
            // reachable.
            bare = std::make_unique<MRVctx>();
            bare->cfgManager.setIntOpt(55, 0, true);
            bare->keyManager.certsWithDesc.push_back({certOf(pki().der("root")), KeyManager::KML_USER_LIST});
            ctx = bare.get();
        }
        JudgingConnection conn(ctx, r.side);
        const unsigned char ignore = r.ignoreCrls ? 1 : 0;
        conn.options.setOption(TLS_IGNORE_CRL_CHECK, &ignore, 1);
        conn.securityParameters.session.cipherSuite = r.suite;
        // Matches the leaf's CN, which issue() took from the same name, so a comparison with the
        // host name finds no difference.
        conn.serverName = r.leaf;
        CertificateMsg msg(ctx);
        const Blob leaf = pki().der(r.leaf);
        msg.addCertificate(reinterpret_cast<const unsigned char*>(leaf.data()), leaf.size());
        const int rc = conn.getPeerCertificates(&msg);
        if (r.alert == 0) {
            EXPECT_EQ(0, rc) << conn.errorText;
            continue;
        }
        // The return value is the same 3 for every refusal; only alertDescription tells the faults
        // apart.
        EXPECT_EQ(3, rc);
        EXPECT_EQ(r.alert, conn.alertDescription) << conn.errorText;
    }
}

}  // namespace
