// Upgrading our XAdES signature to the long form through the engine: the
// signature is verified with its certification path, the signer's status
// comes from the OCSP responder named in its certificate (openssl behind the
// HTTP double on 127.0.0.1) or from the CRL its distribution point names
// (served by the same double), and the values the verification used are
// written back. The result passes xmlsec1, reads back as form 9, carries the
// very response or CRL that was served and verifies again as form 9.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "dbconfig.h"
#include "ocspresp.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiesxml.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/net/tsclient_support.h"
#include "xadesparser.h"
#include "xmlb64transform.h"
#include "xmlctx.h"
#include "xmlsigcreator.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

// An array and not a pointer, because sign() takes its length with sizeof and subtracts one for
// the closing NUL.
const char kData[] = "<Doc xmlns=\"urn:doc\"><x>upgrade me</x></Doc>";

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Gives the text of the node and its descendants, or an empty string for a null node, so a lookup
// that found nothing can be passed straight in. xmlNodeGetContent() returns an allocated copy,
// which is why it is freed here after being copied into the string.
std::string textOf(xmlNode* n)
{
    xmlChar* c = n != nullptr ? xmlNodeGetContent(n) : nullptr;
    std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

// The flag true selects decoding; the test with the large object passes false to encode.
std::string unbase64(const std::string& text)
{
    XmlB64MemoryTransform b64(true);
    b64.execute(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
    return b64.output();
}

std::shared_ptr<SignedCertificate> certOf(const std::string& der)
{
    auto c = std::make_shared<SignedCertificate>();
    // The reader's result has to equal the whole length. An unreadable input or one with octets
    // left over gives a null pointer, which SetUp checks for the signer's certificate.
    if (c->readFromBuff(der.data(), static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
        return nullptr;
    return c;
}

// Opens a database in the context for the time the object lives and closes it in the destructor.
// It keeps a reference to the context, so it has to be destroyed before the context is.
class MemoryDb {
public:
    explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
    {
        m_config.setAttr("dbtype", "w pamieci");
        m_config.setAttr("dbname", "xadesupgrade");
        m_ctx.dbManager.init(&m_config);
        EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    }
    ~MemoryDb() { m_ctx.dbManager.deinit(); }

private:
    MRVctx& m_ctx;
    DbConfig m_config;
};

// Each test gets its own root, signers, responder and HTTP server in a scratch directory, and a
// fresh context. The usual path is sign(), which leaves the context ready except for
// selectedSignatures, then archive(), then saved() to check the result with outside tools or to
// read it into a second context.
class XadesUpgrade : public ::testing::Test {
protected:
    XadesUpgrade() : http(dir.path()) {}

    void SetUp() override
    {
        // Checked first, because the server's address is written into the certificates below as
        // the place to ask for status.
        ASSERT_NE(0, http.port());
        // Sections for the root, the OCSP responder and two signers. The signer carries a
        // responder address, crlsigner a CRL distribution point instead, so the certificate chosen
        // decides which kind of revocation data the engine fetches. The sections [ca] and [d]
        // serve "openssl ca -gencrl" in the last step.
        suitetest::writeFile(dir.file("ca.cnf"),
                             std::string("[v3ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,"
                                         "cRLSign\nsubjectKeyIdentifier=hash\n[ocsp]\nextendedKeyUsage=OCSPSigning\n"
                                         "[signer]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,"
                                         "nonRepudiation\nauthorityInfoAccess=OCSP;URI:") +
                                 http.url("/ocsp") +
                                 "\n[crlsigner]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,nonRepudiation\n"
                                 "crlDistributionPoints=URI:" + http.url("/file/ca.crl") +
                                 "\n[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\ncrlnumber=crlnumber\n"
                                 "default_md=sha256\ndefault_crl_days=2\n");
        // The steps run in one directory and build on each other. The serial 1234 in index.txt has
        // to agree with the signer's 0x1234, as this file is the list of issued certificates that
        // the responder answers from. The certificate with serial 0x5678 is not in it, and as the
        // one entry is valid the CRL lists no revoked certificate.
        const std::vector<std::string> steps = {
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj '/CN=Upgrade Root' -days 30 "
            "-set_serial 1 -config ca.cnf -extensions v3ca 2>/dev/null",
            "for n in signer ocsp; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -subj \"/CN=Upgrade $n\" "
            "-out $n.csr 2>/dev/null || exit 1; done",
            "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -days 30 -extfile ca.cnf "
            "-extensions signer -out signer.pem 2>/dev/null",
            "openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x99 -days 30 -extfile ca.cnf "
            "-extensions ocsp -out ocsp.pem 2>/dev/null",
            "for n in ca signer ocsp; do openssl x509 -in $n.pem -outform DER -out $n.der || exit 1; done",
            "openssl pkcs8 -topk8 -nocrypt -in signer.key -outform DER -out signer.p8",
            "printf 'V\\t301231235959Z\\t\\t1234\\tunknown\\t/CN=Upgrade signer\\n' > index.txt",
            "openssl req -new -newkey rsa:2048 -nodes -keyout crlsigner.key -subj '/CN=Upgrade crl signer' -out "
            "crlsigner.csr 2>/dev/null && openssl x509 -req -in crlsigner.csr -CA ca.pem -CAkey ca.key -set_serial "
            "0x5678 -days 30 -extfile ca.cnf -extensions crlsigner -out crlsigner.pem 2>/dev/null && openssl x509 -in "
            "crlsigner.pem -outform DER -out crlsigner.der && openssl pkcs8 -topk8 -nocrypt -in crlsigner.key "
            "-outform DER -out crlsigner.p8 && echo 20 > crlnumber && openssl ca -config ca.cnf -gencrl -keyfile "
            "ca.key -cert ca.pem -out ca.crl.pem 2>/dev/null && openssl crl -in ca.crl.pem -outform DER -out ca.crl",
        };
        for (const std::string& s : steps) {
            std::string log;
            // Fatal, since later steps need the files of earlier ones. The command and its output
            // are printed.
            ASSERT_TRUE(suitetest::run(dir, s, log)) << s << "\n" << log;
        }
        // The context comes first, as the database is opened inside it.
        net.reset(new nettest::NetContext());
        db.reset(new MemoryDb(net->ctx));
        MRVctx& ctx = net->ctx;
        // The root goes into the user's list as the trust anchor. With no anchor the certification
        // path would have nowhere to end.
        ctx.keyManager.certsWithDesc.push_back({certOf(der("ca.der")), KeyManager::KML_USER_LIST});
        // Requests go unsigned.
        ctx.cfgManager.setIntOpt(3, 0, true);
        const Bytes key = suitetest::readFile(dir.file("signer.p8"));
        ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        auto cert = certOf(der("signer.der"));
        ASSERT_TRUE(cert != nullptr);
        // Certificate, key and key scheme must belong together. A test that changes the signer has
        // to set all three again, as the CRL test does.
        ctx.keyManager.signCert = cert;
        ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
        ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
        ctx.cfgManager.setIntOpt(45, 2, true);
    }

    std::string der(const std::string& n) { return str(suitetest::readFile(dir.file(n))); }

    // Serialises the node as text for the outside tools and for reading back. The string is a
    // copy, so it outlives the MemFile.
    std::string saved(xmlNode* node)
    {
        MemFile out;
        EXPECT_EQ(0, MVxmlCtx::save(&out, node, false));
        return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
    }

    // An enveloped XAdES-BES signature over kData in document `x`.
    MVxmlDoc* sign(MVxmlCtx& x, std::uint32_t keyInfoFlags = XML_KI_CERTIFICATE)
    {
        // Decides what KeyInfo says about the signer. By default the certificate goes in; one test
        // passes the issuer and serial form instead and has to supply the certificate another way.
        x.keyInfoFlags = keyInfoFlags;
        MemFile* f = new MemFile();
        // The NUL at the end of the array is left out, since it would not be well-formed XML. The
        // position then goes back to 0, so that the parser reads from the start.
        f->write(sizeof kData - 1, kData);
        f->set_pos(0);
        auto* d = new MVxmlDoc(&x, XML_DOC_XML, f, true, true, "doc.xml");
        x.documents.AddTail(d);
        EXPECT_EQ(0, d->ensureParsed(&net->ctx));
        x.signatureParent = d->tree->getRoot();
        x.resultNode = d->tree->getRoot();
        // The empty URI names the whole document, in which the signature itself will stand; this
        // makes the signature an enveloped one.
        auto* r = new MVxmlRef(d, "", true, nullptr);
        d->references.AddTail(r);
        x.creator().addReference(r);
        // Not fatal, because this function returns a pointer and ASSERT needs void. The tests look
        // at the tree or at the result of archive() afterwards.
        EXPECT_EQ(0, x.sign(&net->ctx, false)) << xmltest::reportOf(net->ctx);
        // archive() is called with resultNode, currentDocument and selectedSignatures set. The
        // first two are set here; tests that read a document back set all three themselves.
        x.currentDocument = d;
        return d;
    }

    // Verifies the document's signature with its path: status, form.
    std::pair<long long, int> verify(MVxmlCtx& x, MVxmlDoc* d)
    {
        // The parser, the properties and the verifier are built afresh on each call, so a second
        // verification sees the tree as it is now and not what an earlier parse found.
        XmlSigParser parser(&x, d->tree->getRoot(), x.documents, true, false);
        EXPECT_EQ(0, parser.processSignature(&net->ctx, xmltest::findElement(d->tree->getRoot(), "Signature")));
        SignaturePropertiesXml props(&net->ctx, parser, x);
        SignatureVerifier verifier(&net->ctx);
        SigInfo result;
        verifier.verifySignatureETSI(&result, &props, nullptr, nullptr);
        // The status comes from the verifier and the form from the properties. Both happen to be 4
        // for a signature that is valid and of form 4, so mind the order of the pair.
        return {result.status, props.form};
    }

    // The order of the members matters. The server is given dir's path and so must come after it;
    // db refers to net's context, and as members are destroyed in reverse order it is closed
    // before the context goes.
    suitetest::ScratchDir dir;
    nettest::HttpDouble http;
    std::unique_ptr<nettest::NetContext> net;
    std::unique_ptr<MemoryDb> db;
};

TEST_F(XadesUpgrade, LongFormCarriesWhatTheResponderServed)
{
    MVxmlCtx x;
    MVxmlDoc* d = sign(x);
    ASSERT_NE(nullptr, d->tree->getRoot());
    // The starting point: status 4 with form 4. Without it a form 9 later would not show that
    // archive() raised the form.
    const auto before = verify(x, d);
    EXPECT_EQ(4, before.first) << xmltest::reportOf(net->ctx);
    EXPECT_EQ(4, before.second);

    x.selectedSignatures = {xmltest::findElement(d->tree->getRoot(), "Signature")};
    // 8192 asks for the long form and 16384, in the tests further down, for the archive form.
    ASSERT_EQ(0, x.archive(&net->ctx, 8192, nullptr)) << xmltest::reportOf(net->ctx);
    EXPECT_GE(http.count("/ocsp"), 1);
    const std::string text = saved(d->tree->getRoot());

    // The core still verifies for xmlsec1.
    suitetest::writeFile(dir.file("v.xml"), text);
    std::string log;
    // Runs after the upgrade, so it shows that adding unsigned properties left the signed octets
    // alone. Only the root is given as trusted; the signer's certificate has to come from KeyInfo.
    EXPECT_TRUE(suitetest::run(dir,
                               "xmlsec1 --verify --trusted-pem ca.pem --id-attr:Id "
                               "http://uri.etsi.org/01903/v1.3.2#:SignedProperties v.xml 2>&1",
                               log))
        << log;

    // The response carried is one the responder made for the signer, and it
    // verifies with openssl against the root.
    xmltest::LoadedDoc out(text);
    xmlNode* ocspValue = xmltest::findElement(out.root(), "EncapsulatedOCSPValue");
    ASSERT_NE(nullptr, ocspValue) << text;
    suitetest::writeFile(dir.file("carried.der"), unbase64(textOf(ocspValue)));
    // The exit status of the pipe is grep's, so the command succeeds just when openssl prints
    // "signer.pem: good". The nonce check is off, as the response was made for another request
    // than the one openssl builds here.
    EXPECT_TRUE(suitetest::run(dir,
                               "openssl ocsp -respin carried.der -CAfile ca.pem -issuer ca.pem -cert signer.pem "
                               "-no_nonce 2>&1 | grep -q 'signer.pem: good'",
                               log))
        << log;
    // The CA's certificate is among the values.
    bool caCarried = false;
    // The outer loop runs at most once: it guards against a missing or empty element, and its step
    // sets n to null. The inner loop decodes each element child and compares it with the root's
    // DER, skipping text nodes.
    for (xmlNode* n = xmltest::findElement(out.root(), "CertificateValues"); n != nullptr && n->children; n = nullptr)
        for (xmlNode* c = n->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && unbase64(textOf(c)) == der("ca.der"))
                caCarried = true;
    EXPECT_TRUE(caCarried) << text;

    // Verified again, the signature is the long form.
    MVxmlCtx again;
    // Read from the saved text into a new MVxmlCtx, so the form found comes from what was written
    // and not from state left in x.
    MemFile* f = new MemFile();
    f->write(text.size(), text.data());
    f->set_pos(0);
    auto* d2 = new MVxmlDoc(&again, XML_DOC_XML, f, true, true, "upgraded.xml");
    again.documents.AddTail(d2);
    ASSERT_EQ(0, d2->ensureParsed(&net->ctx));
    const auto after = verify(again, d2);
    EXPECT_EQ(4, after.first) << xmltest::reportOf(net->ctx);
    EXPECT_EQ(9, after.second);

    // A second long form is refused.
    again.resultNode = d2->tree->getRoot();
    again.currentDocument = d2;
    again.selectedSignatures = {xmltest::findElement(d2->tree->getRoot(), "Signature")};
    EXPECT_EQ(89, again.archive(&net->ctx, 8192, nullptr));
}

TEST_F(XadesUpgrade, WhatTheVerificationDecidesIsWritten)
{
    // The status string holds the first fields of an index.txt line, up to the serial. A valid
    // entry has an empty revocation field, which is why it ends in a tab. The last field lists the
    // expected property names in document order.
    struct Row {
        const char* what;
        const char* status;  // the responder's database entry for the signer
        int option34;
        int code;
        const char* properties;
    };
    const Row rows[] = {
        {"good, values only", "V\t301231235959Z\t", 0, 0, "CertificateValues RevocationValues"},
        {"good, with references", "V\t301231235959Z\t", 1, 0,
         "CompleteCertificateRefs CompleteRevocationRefs CertificateValues RevocationValues"},
        {"revoked", "R\t301231235959Z\t250101000000Z", 1, 156, ""},
    };
    for (const Row& r : rows) {
        std::string log;
        // Replaces the responder's database between rows. The serial stays 1234, so the entry
        // still describes the signer; only its status changes.
        ASSERT_TRUE(suitetest::run(dir, std::string("printf '") + r.status +
                                            "\\t1234\\tunknown\\t/CN=Upgrade signer\\n' > index.txt",
                                   log));
        // The option decides whether the references are written next to the values: with 0 two
        // properties are expected, with 1 four.
        net->ctx.cfgManager.setIntOpt(34, r.option34, true);
        // The signer is the same in all rows, so a response kept from an earlier row would still
        // fit. Without this the "revoked" row could be decided by the "good" answer before it.
        net->ctx.revManager.eraseVerifiedOCSPResponsesCache();
        MVxmlCtx x;
        MVxmlDoc* d = sign(x);
        xmlNode* signature = xmltest::findElement(d->tree->getRoot(), "Signature");
        x.selectedSignatures = {signature};
        EXPECT_EQ(r.code, x.archive(&net->ctx, 8192, nullptr)) << r.what << xmltest::reportOf(net->ctx);
        std::string names;
        // Again a loop of at most one round, used as a guard. In the revoked row there is nothing
        // to collect and the names stay empty, which is the check that a refused upgrade writes
        // nothing.
        for (xmlNode* c = xmltest::findElement(signature, "UnsignedSignatureProperties");
             c != nullptr && c->children != nullptr; c = nullptr)
            for (xmlNode* p = c->children; p != nullptr; p = p->next)
                if (p->type == XML_ELEMENT_NODE)
                    names += (names.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(p->name));
        // Compares one joined string, so an extra, a missing or a misplaced property fails. The
        // references have to stand before the values.
        EXPECT_EQ(r.properties, names) << r.what;
    }
}

TEST_F(XadesUpgrade, LongFormWithTheCrlOfTheDistributionPoint)
{
    MRVctx& ctx = net->ctx;
    // SetUp loaded the signer with a responder address. Here key, certificate and key scheme are
    // all exchanged for the one whose certificate names a CRL.
    const Bytes key = suitetest::readFile(dir.file("crlsigner.p8"));
    ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    auto cert = certOf(der("crlsigner.der"));
    ASSERT_TRUE(cert != nullptr);
    ctx.keyManager.signCert = cert;
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    // A CRL published before the signature only waits for a newer one: the
    // long form takes it unless a newer CRL is asked for.
    struct Row {
        int newerCrl;
        int code;
    };
    // Two rows with the same CRL and the same signer: with option 35 at 0 the upgrade succeeds,
    // with 1 it stops with 156.
    for (const Row& r : {Row{0, 0}, Row{1, 156}}) {
        ctx.cfgManager.setIntOpt(35, r.newerCrl, true);
        MVxmlCtx x;
        MVxmlDoc* d = sign(x);
        xmlNode* signature = xmltest::findElement(d->tree->getRoot(), "Signature");
        x.selectedSignatures = {signature};
        ASSERT_EQ(r.code, x.archive(&ctx, 8192, nullptr)) << r.newerCrl << xmltest::reportOf(ctx);
        // After a refusal there is no CRL value to look at, so the checks below are for the
        // accepted row.
        if (r.code != 0)
            continue;
        EXPECT_GE(http.count("/file/ca.crl"), 1);
        xmlNode* value = xmltest::findElement(signature, "EncapsulatedCRLValue");
        ASSERT_NE(nullptr, value) << saved(d->tree->getRoot());
        // An exact comparison with the file that was served, so a CRL that was decoded and encoded
        // again with any difference would fail.
        EXPECT_EQ(der("ca.crl"), unbase64(textOf(value)));
        // This certificate names no responder, so there must be no container for OCSP responses
        // either.
        EXPECT_EQ(nullptr, xmltest::findElement(signature, "OCSPValues"));
        suitetest::writeFile(dir.file("crl.xml"), saved(d->tree->getRoot()));
        std::string log;
        EXPECT_TRUE(suitetest::run(dir,
                                   "xmlsec1 --verify --trusted-pem ca.pem --id-attr:Id "
                                   "http://uri.etsi.org/01903/v1.3.2#:SignedProperties crl.xml 2>&1",
                                   log))
            << log;
    }
}

// A signature whose KeyInfo names the signer only by issuer and serial: the
// long form carries the certificate the verification found, first.
TEST_F(XadesUpgrade, SignerCertificateOutsideKeyInfoGoesFirst)
{
    MRVctx& ctx = net->ctx;
    // KeyInfo will not contain the certificate, so it is put where the engine can find it by
    // issuer and serial. The list receives a new copy, independent of the shared pointer, which
    // ends with this statement.
    net->ctx.netStore.AddTail(new SignedCertificate(*certOf(der("signer.der"))));
    MVxmlCtx x;
    MVxmlDoc* d = sign(x, XML_KI_ISSUERSERIAL);
    xmlNode* signature = xmltest::findElement(d->tree->getRoot(), "Signature");
    // Makes sure of the premise: with a certificate in KeyInfo the test would say nothing about
    // one found elsewhere.
    ASSERT_EQ(nullptr, xmltest::findElement(signature, "X509Certificate"));
    x.selectedSignatures = {signature};
    ASSERT_EQ(0, x.archive(&ctx, 8192, nullptr)) << xmltest::reportOf(ctx);
    xmlNode* values = xmltest::findElement(signature, "CertificateValues");
    ASSERT_NE(nullptr, values);
    // The search starts at the children of CertificateValues, so it gives the first certificate in
    // that container and not one from another part of the signature.
    xmlNode* first = xmltest::findElement(values->children, "EncapsulatedX509Certificate");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(der("signer.der"), unbase64(textOf(first)));
    suitetest::writeFile(dir.file("ki.xml"), saved(d->tree->getRoot()));
    std::string log;
    // xmlsec1 finds no certificate in this KeyInfo, so the signer's is handed over as an untrusted
    // one, to be chained to the root.
    EXPECT_TRUE(suitetest::run(dir,
                               "xmlsec1 --verify --trusted-pem ca.pem --untrusted-pem signer.pem --id-attr:Id "
                               "http://uri.etsi.org/01903/v1.3.2#:SignedProperties ki.xml 2>&1",
                               log))
        << log;
}

// Recomputes what an archive time-stamp covers with lxml: the data of every
// reference as its transforms give it, then the canonical SignedInfo,
// SignatureValue, KeyInfo, the validation properties and the objects no
// reference names; writes them and the decoded token of the last archive
// time-stamp.
const char kArchiveSplit[] =
    "import base64,sys,copy\n"
    "from lxml import etree\n"
    "D='http://www.w3.org/2000/09/xmldsig#'\n"
    "X='http://uri.etsi.org/01903/v1.3.2#'\n"
    "d=etree.parse(sys.argv[1])\n"
    "sig=d.find('.//{%s}Signature'%D)\n"
    "si=sig.find('{%s}SignedInfo'%D)\n"
    "out=b''\n"
    "ids=set()\n"
    "for r in si.findall('{%s}Reference'%D):\n"
    "  uri=r.get('URI')\n"
    "  algs=[t.get('Algorithm') for t in r.findall('{%s}Transforms/{%s}Transform'%(D,D))]\n"
    "  exc=any('exc-c14n' in a for a in algs)\n"
    "  if uri=='':\n"
    "    c=copy.deepcopy(d.getroot())\n"
    "    s2=c.find('.//{%s}Signature'%D); s2.getparent().remove(s2)\n"
    "    out+=etree.tostring(c,method='c14n',exclusive=exc,with_comments=False)\n"
    "  else:\n"
    "    ids.add(uri[1:])\n"
    "    e=d.xpath('//*[@Id=$i]',i=uri[1:])[0]\n"
    "    out+=etree.tostring(e,method='c14n',exclusive=exc,with_comments=False)\n"
    "inc=[si,sig.find('{%s}SignatureValue'%D)]\n"
    "if sig.find('{%s}KeyInfo'%D) is not None: inc.append(sig.find('{%s}KeyInfo'%D))\n"
    "usp=sig.find('{%s}Object/{%s}QualifyingProperties/{%s}UnsignedProperties/{%s}UnsignedSignatureProperties'%(D,X,X,X))\n"
    "names=['SignatureTimeStamp','CounterSignature','CompleteCertificateRefs','CompleteRevocationRefs',"
    "'AttributeCertificateRefs','AttributeRevocationRefs','SigAndRefsTimeStamp','RefsOnlyTimeStamp',"
    "'CertificateValues','RevocationValues']\n"
    "stamps=usp.findall('{%s}ArchiveTimeStamp'%X)\n"
    "inc+=[c for c in usp if c.tag in ['{%s}%s'%(X,n) for n in names]]\n"
    "inc+=stamps[:-1]\n"
    "for o in sig.findall('{%s}Object'%D):\n"
    "  if o.find('{%s}QualifyingProperties'%X) is None and (o.get('Id') is None or o.get('Id') not in ids):\n"
    "    inc.append(o)\n"
    "for e in inc: out+=etree.tostring(e,method='c14n',exclusive=False,with_comments=False)\n"
    "open(sys.argv[2],'wb').write(out)\n"
    "open(sys.argv[3],'wb').write(base64.b64decode(stamps[-1].find('{%s}EncapsulatedTimeStamp'%X).text))\n"
    "print(len(stamps))\n";

TEST_F(XadesUpgrade, ArchiveFormStampsWhatItCovers)
{
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    ASSERT_TRUE(w.ready) << "making the authority failed";
    // Registers the time-stamp server for this context. ArchiveFormRefusals leaves this step out
    // and expects the request to fail.
    net->addServer("tsa", SU_DAT, w.url("/tsa"));
    // The authority's root is trusted, as the signer's is.
    std::string log;
    ASSERT_TRUE(suitetest::run(dir, "openssl x509 -in " + w.file("root.pem") + " -outform DER -out tsaroot.der", log))
        << log;
    // A second anchor beside the signer's root, since the authority's certificates lead to a root
    // of their own.
    net->ctx.keyManager.certsWithDesc.push_back({certOf(der("tsaroot.der")), KeyManager::KML_USER_LIST});
    // The authority's status, for the archive time-stamp read back before
    // the second one is added.
    SignedCertRevList* tsaCrl = certpath_test::oursCrl(w.rootCrl);
    ASSERT_NE(nullptr, tsaCrl);
    // A result of 0 means the CRL was not taken over, so it is still ours to delete. Otherwise it
    // now belongs to the revocation manager and must not be deleted here.
    if (net->ctx.revManager.insertNonVer(tsaCrl) == 0)
        delete tsaCrl;
    suitetest::writeFile(dir.file("asplit.py"), std::string(kArchiveSplit));
    MVxmlCtx x;
    MVxmlDoc* d = sign(x);
    x.selectedSignatures = {xmltest::findElement(d->tree->getRoot(), "Signature")};
    // Starts from a plain form 4 signature, so this one call has to fetch the revocation data,
    // write the long form and then request the stamp.
    ASSERT_EQ(0, x.archive(&net->ctx, 16384, nullptr)) << xmltest::reportOf(net->ctx);
    EXPECT_GE(http.count("/ocsp"), 1);
    const std::string text = saved(d->tree->getRoot());

    // The long form was written first, and the core still verifies.
    EXPECT_NE(std::string::npos, text.find("CertificateValues"));
    // The position in the text stands for the order of writing: the stamp covers the validation
    // data, so the data must be there before it.
    EXPECT_LT(text.find("RevocationValues"), text.find("ArchiveTimeStamp"));
    suitetest::writeFile(dir.file("a.xml"), text);
    EXPECT_TRUE(suitetest::run(dir,
                               "xmlsec1 --verify --trusted-pem ca.pem --id-attr:Id "
                               "http://uri.etsi.org/01903/v1.3.2#:SignedProperties a.xml 2>&1",
                               log))
        << log;

    // The token covers the recomputed input.
    auto covers = [&](const std::string& file) {
        std::string out;
        // The script takes the last archive time-stamp, writes its expected input to input.bin and
        // its token to token.der. Both are overwritten on each call. ASSERT inside this lambda
        // leaves the lambda only, not the test.
        ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 asplit.py " + file + " input.bin token.der", out)) << out;
        ASSERT_TRUE(suitetest::run(dir, "openssl dgst -sha256 -r input.bin", out));
        // With -r openssl prints the digest, a space and the file name; the text before the first
        // space is the digest. SHA-256 gives 32 octets, so 64 digits are expected.
        const std::string digest = out.substr(0, out.find(' '));
        ASSERT_EQ(64u, digest.size());
        // -token_in says that the file holds a bare token and not a whole time-stamp response. The
        // digest comes from the recomputed input, so success means that the token's imprint equals
        // it.
        EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                            w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " 2>&1",
                                   out))
            << out << "\n" << text;
    };
    covers("a.xml");

    // Read back, the signature is the archive form.
    MVxmlCtx again;
    MemFile* f = new MemFile();
    f->write(text.size(), text.data());
    f->set_pos(0);
    auto* d2 = new MVxmlDoc(&again, XML_DOC_XML, f, true, true, "archived.xml");
    again.documents.AddTail(d2);
    ASSERT_EQ(0, d2->ensureParsed(&net->ctx));
    {
        // Reads the document without judging it. Form 12 has to follow from the properties alone,
        // before the second stamp is added to the same tree.
        XmlSigParser parser(&again, d2->tree->getRoot(), again.documents, true, false);
        ASSERT_EQ(0, parser.processSignature(&net->ctx, xmltest::findElement(d2->tree->getRoot(), "Signature")));
        ASSERT_NE(nullptr, parser.qualifyingPropertiesNode);
        XadesProperties properties;
        XadesPropertiesParser::parse(&net->ctx, parser, parser.qualifyingPropertiesNode, properties);
        EXPECT_EQ(12, XadesPropertiesParser::form(parser, &properties));
    }

    // A second archive time-stamp covers the first; the long form is not written twice.
    again.resultNode = d2->tree->getRoot();
    again.currentDocument = d2;
    again.selectedSignatures = {xmltest::findElement(d2->tree->getRoot(), "Signature")};
    ASSERT_EQ(0, again.archive(&net->ctx, 16384, nullptr)) << xmltest::reportOf(net->ctx);
    const std::string twice = saved(d2->tree->getRoot());
    // Counts occurrences of the needle. Callers include the "<", so that closing tags, which begin
    // with "</", are not counted.
    auto count = [](const std::string& hay, const std::string& needle) {
        int n = 0;
        for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1, count(twice, "<xades:CertificateValues"));
    EXPECT_EQ(2, count(twice, "<xades:ArchiveTimeStamp"));
    suitetest::writeFile(dir.file("b.xml"), twice);
    // The newest stamp is the one checked, and the script puts the earlier stamps into its input.
    // This succeeds only if the second token covers the first.
    covers("b.xml");

    // Verified on reading: each token against what it covered (the newer
    // one covers the older, not the other way round), newest first. Space
    // added inside KeyInfo, which the signature value does not cover but
    // every archive time-stamp does, fails them.
    std::string spaced = twice;
    // The space goes in as a text node directly inside KeyInfo. Canonicalisation keeps such white
    // space, so the octets covered by the stamps change while SignedInfo stays the same.
    const std::size_t x509 = spaced.find("<ds:X509Data>");
    ASSERT_NE(std::string::npos, x509);
    spaced.insert(x509, " ");
    struct Row {
        const char* what;
        const std::string* text;
        unsigned long long tokenStatus;
    };
    // The rows point at the two strings above and do not copy them. Token status 4 is expected for
    // the untouched text and 2 for the changed one.
    const Row rows[] = {{"as written", &twice, 4}, {"KeyInfo changed", &spaced, 2}};
    for (const Row& r : rows) {
        MVxmlCtx y;
        MemFile* g = new MemFile();
        g->write(r.text->size(), r.text->data());
        g->set_pos(0);
        auto* d3 = new MVxmlDoc(&y, XML_DOC_XML, g, true, true, "read.xml");
        y.documents.AddTail(d3);
        ASSERT_EQ(0, d3->ensureParsed(&net->ctx));
        XmlSigParser parser(&y, d3->tree->getRoot(), y.documents, true, false);
        parser.profileHash = LV_HASH_DHF_ALGO_SHA256;
        ASSERT_EQ(0, parser.processSignature(&net->ctx, xmltest::findElement(d3->tree->getRoot(), "Signature")));
        SignaturePropertiesXml props(&net->ctx, parser, y);
        SignatureVerifier verifier(&net->ctx);
        SigInfo result;
        verifier.verifySignatureETSI(&result, &props, nullptr, nullptr);
        EXPECT_EQ(12, props.form) << r.what;
        // A reference into props, so it must not be used after props is gone. The front of the
        // list is the newest token.
        const auto& tokens = props.getArchiveTimeStampTokens();
        ASSERT_EQ(2u, tokens.size()) << r.what;
        // Written as "not later" because the two stamps can be made so close together that their
        // times are equal.
        EXPECT_FALSE(tokens.back()->tstInfo.genTime > tokens.front()->tstInfo.genTime) << r.what;
        // The newest is judged first; a failed one withdraws only its own
        // proof of existence: the intact signature is judged on the rest.
        EXPECT_EQ(r.tokenStatus, tokens.front()->status) << r.what << xmltest::reportOf(net->ctx);
        // For the changed text only the newest token is pinned down; the status of the older one
        // is left open.
        if (r.tokenStatus == 4)
            EXPECT_EQ(4u, tokens.back()->status) << r.what << xmltest::reportOf(net->ctx);
        // Status 3 with reason 11 is accepted next to 4, for both rows: damage to the stamps must
        // not turn the signature itself into a failed one.
        EXPECT_TRUE(result.status == 4 || (result.status == 3 && result.reason == 11))
            << r.what << ": " << result.status << " " << result.reason << xmltest::reportOf(net->ctx);
    }
}

// An archive time-stamp over a signature with a large ds:Object that no
// reference names: its text is canonicalised into the stamp's input from the
// source it was left in (a streamed parse) as from the tree (an ordinary
// parse), so the two stamps carry the same imprint, which lxml's own
// canonical form of the input gives too.
TEST_F(XadesUpgrade, ArchiveTimeStampOverAStreamedObjectHasTheTreesImprint)
{
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    ASSERT_TRUE(w.ready) << "making the authority failed";
    net->addServer("tsa", SU_DAT, w.url("/tsa"));
    std::string log;
    ASSERT_TRUE(suitetest::run(dir, "openssl x509 -in " + w.file("root.pem") + " -outform DER -out tsaroot.der", log))
        << log;
    net->ctx.keyManager.certsWithDesc.push_back({certOf(der("tsaroot.der")), KeyManager::KML_USER_LIST});
    SignedCertRevList* tsaCrl = certpath_test::oursCrl(w.rootCrl);
    ASSERT_NE(nullptr, tsaCrl);
    if (net->ctx.revManager.insertNonVer(tsaCrl) == 0)
        delete tsaCrl;
    suitetest::writeFile(dir.file("asplit.py"), std::string(kArchiveSplit));
    // The object goes in after signing (the signature value does not cover
    // it); the archive form is made from the tree, so that the second stamp
    // adds no validation data and covers the same octets in both parses.
    std::string content(200000, '\0');
    // Computed from the index, so each run has the same content without a file for it. Index 0
    // gives 0, and index 1 gives 2654435761 >> 13 = 324027, whose low octet is 0xBB.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string encoded;
    {
        // The flag false encodes. 200000 octets make 4 * 66667 = 266668 Base64 characters, large
        // enough for the streamed parse to leave the text in the source.
        XmlB64MemoryTransform b64(false);
        b64.execute(reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()));
        encoded = b64.output();
    }
    // Reads `text` into a new document of `y`, the Object's text left in the
    // source or not.
    auto read = [&](MVxmlCtx& y, const std::string& text, bool streamed) {
        MemFile* g = new MemFile();
        g->write(text.size(), text.data());
        g->set_pos(0);
        auto* doc = new MVxmlDoc(&y, XML_DOC_XML, g, true, true, "big.xml");
        y.documents.AddTail(doc);
        // Has to be set before the text is parsed. This is why loadXml() is called directly here
        // instead of ensureParsed() as in the other tests.
        doc->tree->streamLargeText = streamed;
        EXPECT_EQ(0, doc->tree->loadXml(g, &net->ctx));
        // Shows that the two parses really differ: one text left in the source when streaming,
        // none otherwise. Without this check both rounds could take the same path and agree for no
        // reason.
        EXPECT_EQ(streamed ? 1u : 0u, doc->tree->streamedTexts().size());
        y.resultNode = doc->tree->getRoot();
        y.currentDocument = doc;
        y.selectedSignatures = {xmltest::findElement(doc->tree->getRoot(), "Signature")};
        return doc;
    };
    std::string text;
    {
        MVxmlCtx x;
        MVxmlDoc* d = sign(x);
        text = saved(d->tree->getRoot());
        // The last closing tag of the signature, so the object becomes its last child, where the
        // prefix ds is in scope.
        const std::size_t end = text.rfind("</ds:Signature>");
        ASSERT_NE(std::string::npos, end);
        text.insert(end, "<ds:Object Id=\"unnamed\">" + encoded + "</ds:Object>");
        MVxmlCtx z;
        // The first stamp is made once, from the tree. Both rounds below then start from the same
        // text, so their second stamps have the same first stamp in their input.
        MVxmlDoc* first = read(z, text, false);
        ASSERT_EQ(0, z.archive(&net->ctx, 16384, nullptr)) << xmltest::reportOf(net->ctx);
        text = saved(first->tree->getRoot());
    }

    std::vector<std::string> imprints;
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in the tree");
        MVxmlCtx y;
        MVxmlDoc* d2 = read(y, text, streamed);
        ASSERT_EQ(0, y.archive(&net->ctx, 16384, nullptr)) << xmltest::reportOf(net->ctx);
        const std::string file = streamed ? "streamed.xml" : "tree.xml";
        suitetest::writeFile(dir.file(file), saved(d2->tree->getRoot()));
        std::string out;
        ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 asplit.py " + file + " input.bin token.der", out)) << out;
        // The script prints the number of archive time-stamps it found: the one made above and the
        // one added in this round.
        EXPECT_EQ("2", out.substr(0, out.find('\n')));
        // grep succeeds only if the start of the encoded text is in the input, so an object left
        // out of the stamped data, or covered as empty, is noticed.
        ASSERT_TRUE(suitetest::run(dir, "grep -c " + encoded.substr(0, 40) + " input.bin", out)) << out;
        ASSERT_TRUE(suitetest::run(dir, "openssl dgst -sha256 -r input.bin", out));
        const std::string digest = out.substr(0, out.find(' '));
        ASSERT_EQ(64u, digest.size());
        EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                            w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " 2>&1",
                                   out))
            << out;
        // The digest was recomputed from the saved file and has just been matched with the token,
        // so it stands for the token's imprint. The tokens themselves are not compared, as two
        // requests give different ones.
        imprints.push_back(digest);
    }
    ASSERT_EQ(2u, imprints.size());
    EXPECT_EQ(imprints[0], imprints[1]);
}

TEST_F(XadesUpgrade, ArchiveFormRefusals)
{
    // Unlike the tests above, no time-stamp server is added to the context.
    MVxmlCtx x;
    MVxmlDoc* d = sign(x);
    x.selectedSignatures = {xmltest::findElement(d->tree->getRoot(), "Signature")};
    // No time-stamp server: the client's code, and no archive time-stamp.
    const int rc = x.archive(&net->ctx, 16384, nullptr);
    // The exact code is the client's affair; the test asks only that it is above 10.
    EXPECT_GT(rc, 10);
    EXPECT_EQ(std::string::npos, saved(d->tree->getRoot()).find("ArchiveTimeStamp"));
}

}  // namespace

// Neither long nor archive form goes into a XAdES 1.1.1 signature; the
// document stays as it was.
TEST_F(XadesUpgrade, OlderVersionTakesNoLongOrArchiveForm)
{
    // Signed and saved in a scope of its own, so the rest works on plain text and the signing
    // context is gone.
    std::string text;
    {
        MVxmlCtx x;
        MVxmlDoc* d = sign(x);
        text = saved(d->tree->getRoot());
    }
    const std::string from = "http://uri.etsi.org/01903/v1.3.2#";
    // The old and new names have the same length, and the new one does not contain the old one, so
    // searching on from the same position ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), "http://uri.etsi.org/01903/v1.1.1#");
    // There the certificate digest's method and value are XAdES elements.
    const std::size_t certDigest = text.find("CertDigest>");
    ASSERT_NE(std::string::npos, certDigest) << text;
    // The first hit is the end of the opening tag and the second that of the closing tag. The span
    // between holds just the certificate's digest; the digest elements in SignedInfo must remain
    // ds: and lie outside it.
    const std::size_t certDigestEnd = text.find("CertDigest>", certDigest + 1);
    std::string inner = text.substr(certDigest, certDigestEnd - certDigest);
    for (std::size_t at = inner.find("ds:Digest"); at != std::string::npos; at = inner.find("ds:Digest", at))
        inner.replace(at, 2, "xades");
    text.replace(certDigest, certDigestEnd - certDigest, inner);
    // Both forms go through the same steps, each on a newly parsed document, so the first refusal
    // cannot influence the second.
    for (int form : {8192, 16384}) {
        MVxmlCtx y;
        MemFile* f = new MemFile();
        f->write(text.size(), text.data());
        f->set_pos(0);
        auto* d = new MVxmlDoc(&y, XML_DOC_XML, f, true, true, "old.xml");
        y.documents.AddTail(d);
        ASSERT_EQ(0, d->ensureParsed(&net->ctx));
        y.resultNode = d->tree->getRoot();
        y.currentDocument = d;
        y.selectedSignatures = {xmltest::findElement(d->tree->getRoot(), "Signature")};
        // The context is shared by both rounds, so its report is emptied; otherwise the message of
        // the first round would satisfy the search in the second.
        net->clearReport();
        EXPECT_EQ(156, y.archive(&net->ctx, form, nullptr)) << form;
        EXPECT_NE(std::string::npos, net->report().find("jest 1.1.1 powinna być 1.3.2")) << form;
        // The input was itself produced by saved(), so an untouched tree gives back the same text
        // and a plain string comparison is enough.
        EXPECT_EQ(text, saved(d->tree->getRoot())) << form;
    }
}
