// The C and X-L forms written into a XAdES signature made by our creator: the
// values equal the DER openssl produced (certificates, CRLs, the OCSP
// response as the responder served it), the references carry openssl's
// digests and identifiers, the signature still passes xmlsec1 and reads back
// as form 6 and 9; the refusals leave the tree as described.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "crl.h"
#include "ocspresp.h"
#include "src/src/validation/ltvitems.h"
#include "xadeslongforms.h"
#include "xadesparser.h"
#include "xmlb64transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

const char kData[] = "<Doc xmlns=\"urn:doc\"><x>hello</x></Doc>";
// Without a DTD xmlsec1 does not know which attribute is an ID, so the signature's reference to
// its SignedProperties would not resolve. The trailing space separates the option from what
// follows it on the command line.
const std::string kIds = "--id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// The two CA sections differ only in crlnumber. A CRL made with the default section carries a CRL
// number, one made with "-name nonumber" does not, which gives the tests both cases from the same
// CA.
const char kCaConfig[] = R"([ca]
default_ca = d
[d]
database = index.txt
crlnumber = crlnumber
default_md = sha256
default_crl_days = 30
[nonumber]
database = index.txt
default_md = sha256
default_crl_days = 30
[v3ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ocsp]
extendedKeyUsage = OCSPSigning
)";

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A missing node gives a visible placeholder, so a failed lookup shows up as a mismatch in the
// comparison and not as a crash. libxml2 allocates the content, hence the copy before xmlFree.
std::string textOf(xmlNode* n)
{
    if (n == nullptr)
        return "(none)";
    xmlChar* c = xmlNodeGetContent(n);
    std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

std::string unbase64(const std::string& text)
{
    XmlB64MemoryTransform b64(true);
    b64.execute(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
    return b64.output();
}

// Collects matches in document order, a node before its descendants. The walk covers the start
// node, the siblings after it and everything below them, so a call on an inner node also sees what
// follows that node under the same parent. Names are compared without prefix or namespace.
std::vector<xmlNode*> elements(xmlNode* node, const char* name)
{
    std::vector<xmlNode*> out;
    for (xmlNode* cur = node; cur != nullptr; cur = cur->next) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (std::strcmp(reinterpret_cast<const char*>(cur->name), name) == 0)
            out.push_back(cur);
        for (xmlNode* n : elements(cur->children, name))
            out.push_back(n);
    }
    return out;
}

// Lists the direct element children only, in order and separated by one space, so a single string
// comparison checks presence, order and the absence of extras. A null node and one without element
// children both give an empty string.
std::string childNames(xmlNode* n)
{
    std::string out;
    for (xmlNode* c = n != nullptr ? n->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (!out.empty())
            out += ' ';
        out += reinterpret_cast<const char*>(c->name);
    }
    return out;
}

std::string saved(xmlNode* node)
{
    MemFile out;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(0, MVxmlCtx::save(&out, node, false));
    return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

// Parses DER into a T and insists that the reader consumes the whole input: trailing bytes or a
// failed read give null, not a half-filled object.
template <class T>
std::shared_ptr<T> readAs(const std::string& der)
{
    auto o = std::make_shared<T>();
    MemFile f;
    f.write(der.size(), der.data());
    // Back to the start, so that the read begins with the first byte just written.
    f.set_pos(0);
    if (o->read(&f, static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
        return nullptr;
    return o;
}

// Unwraps the outer OCSPResponse and parses the octet string inside it. Null comes back when the
// outer structure does not parse, when it has no response bytes (as in an error response), or when
// the inner structure does not fill the octet string exactly.
std::shared_ptr<BasicOCSPResponse> basicOf(const std::string& fullDer)
{
    auto full = readAs<OCSPResponse>(fullDer);
    if (!full || !full->responseBytesPresent)
        return nullptr;
    auto basic = std::make_shared<BasicOCSPResponse>();
    const ASNoctstr& o = full->responseBytes.inner.response;
    if (basic->readFromOctStr(&o, 0) != o.lenOfBody())
        return nullptr;
    return basic;
}

// Keys, certificates, CRLs and OCSP responses are made once by openssl and shared by the tests,
// while each test signs its own document. The tests also write their scratch files into the shared
// directory, so a new file name must not collide with the generated ones.
class XadesLongFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        suitetest::writeFile(s_dir->file("ca.cnf"), std::string(kCaConfig));
        // The order counts, since later commands read what earlier ones wrote. The CA's
        // organisation contains a comma to force escaping in issuer names. The signer's serial
        // starts with byte F1, whose top bit is set, so its DER form needs a leading zero byte;
        // the OCSP index lists the same serial without it. The responder answers the one request
        // twice, identified once by name and once by key hash.
        const std::vector<std::string> steps = {
            ": > index.txt && echo 1A2B > crlnumber",
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj '/C=PL/O=Forms, Inc./CN=LF "
            "Root' -days 30 -set_serial 1 -config ca.cnf -extensions v3ca 2>/dev/null",
            "for n in signer ocsp; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -subj \"/CN=LF $n\" "
            "-out $n.csr 2>/dev/null || exit 1; done",
            "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 0x00f1e2d3c4b5a697 -days 30 "
            "-out signer.pem 2>/dev/null",
            "openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x99 -days 30 -extfile ca.cnf "
            "-extensions ocsp -out ocsp.pem 2>/dev/null",
            "for n in ca signer ocsp; do openssl x509 -in $n.pem -outform DER -out $n.der || exit 1; done",
            "openssl pkcs8 -topk8 -nocrypt -in signer.key -outform DER -out signer.p8",
            "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem 2>/dev/null && "
            "openssl crl -in crl.pem -outform DER -out crl.der",
            "openssl ca -config ca.cnf -name nonumber -gencrl -keyfile ca.key -cert ca.pem -out crl2.pem 2>/dev/null "
            "&& openssl crl -in crl2.pem -outform DER -out crl2.der",
            "printf 'V\\t301231235959Z\\t\\tF1E2D3C4B5A697\\tunknown\\t/CN=LF signer\\n' > ocsp-index.txt && "
            "openssl ocsp -issuer ca.pem -cert signer.pem -no_nonce -reqout req.der && "
            "openssl ocsp -index ocsp-index.txt -rsigner ocsp.pem -rkey ocsp.key -CA ca.pem -reqin req.der "
            "-respout byname.der -ndays 30 2>/dev/null && "
            "openssl ocsp -index ocsp-index.txt -rsigner ocsp.pem -rkey ocsp.key -CA ca.pem -reqin req.der "
            "-resp_key_id -respout bykey.der -ndays 30 2>/dev/null",
        };
        s_ok = true;
        for (const std::string& s : steps) {
            std::string log;
            // The first failing command ends the setup, and its text and output are kept so that
            // SetUp can show them in each test.
            if (!suitetest::run(*s_dir, s, log)) {
                s_log = s + "\n" + log;
                s_ok = false;
                return;
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test works with half-made
    // files.
    void SetUp() override { ASSERT_TRUE(s_ok) << s_log; }

    static std::string file(const std::string& n) { return s_dir->file(n); }
    static std::string der(const std::string& n) { return str(suitetest::readFile(file(n))); }

    // An enveloped XAdES-BES signature by our creator over kData.
    static std::string signedDocument()
    {
        MRVctx ctx;
        const Bytes key = suitetest::readFile(file("signer.p8"));
        EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        auto cert = readAs<SignedCertificate>(der("signer.der"));
        EXPECT_TRUE(cert != nullptr);
        ctx.keyManager.signCert = cert;
        ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
        ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
        ctx.cfgManager.setIntOpt(45, 1, true);
        MVxmlCtx x;
        MemFile* f = new MemFile();
        // One byte less than the array, so the terminating NUL does not become part of the
        // document.
        f->write(sizeof kData - 1, kData);
        f->set_pos(0);
        auto* d = new MVxmlDoc(&x, XML_DOC_XML, f, true, true, "doc.xml");
        x.documents.AddTail(d);
        // The tree has to exist before the next lines take its root.
        EXPECT_EQ(0, d->ensureParsed(&ctx));
        // The signature is placed under the document's root, and that same root is the result
        // node, so saving it yields the document with the signature inside.
        x.signatureParent = d->tree->getRoot();
        x.resultNode = d->tree->getRoot();
        auto* r = new MVxmlRef(d, "", true, nullptr);
        d->references.AddTail(r);
        x.creator().addReference(r);
        // A signing failure is recorded but does not stop the function; without a result node the
        // text returned is empty, and the first test asserts against that.
        EXPECT_EQ(0, x.sign(&ctx, false)) << xmltest::reportOf(ctx);
        return x.resultNode != nullptr ? saved(x.resultNode) : std::string();
    }

    // The items of a verification: CA and OCSP responder certificates, the
    // numbered CRL and the by-name OCSP response, an additional CRL without
    // number.
    static void fullItems(ItemsToArchive& items)
    {
        // The tests index into the written lists, so this order is part of their expectations: the
        // CA before the responder, and the CRL in "additional" after the numbered one.
        items.add(readAs<SignedCertificate>(der("ca.der")));
        items.add(readAs<SignedCertificate>(der("ocsp.der")));
        items.add(readAs<SignedCertRevList>(der("crl.der")));
        // Only the inner basic response is handed over, yet the written value is later compared
        // with the complete served file, so the writer has to restore the outer envelope byte for
        // byte.
        items.add(basicOf(der("byname.der")));
        items.additional.crls.push_back(std::make_shared<CrlOrOcspValue>(readAs<SignedCertRevList>(der("crl2.der"))));
    }

    static bool xmlsecVerifies(const std::string& text, std::string& log)
    {
        // The same file is overwritten on each call; the log receives xmlsec1's error output too.
        suitetest::writeFile(file("v.xml"), text);
        return suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.pem " + kIds + " v.xml 2>&1", log);
    }

    static std::string dgst(const std::string& name)
    {
        return xmltest::opensslDigest(*s_dir, file(name), "sha256");
    }

    // Our analysis form of the saved signature.
    static int formOf(const std::string& text)
    {
        // Starts from the serialised text, so the form is judged on what a reader of the saved
        // file would see and not on the tree in memory. Failures are negative and cannot be taken
        // for a form: -1 when the signature itself is not read, and -1000 minus the code when its
        // properties are refused, so code 89 would give -1089.
        xmltest::LoadedDoc d(text);
        MVxmlDocs docs(true);
        XmlSigParser sig(nullptr, d.root(), docs, true, false);
        MRVctx ctx;
        if (sig.processSignature(&ctx, xmltest::findElement(d.root(), "Signature")) != 0)
            return -1;
        XadesProperties p;
        try {
            if (sig.qualifyingPropertiesNode != nullptr)
                XadesPropertiesParser::parse(&ctx, sig, sig.qualifyingPropertiesNode, p);
            // Without qualifying properties the form is asked for with a null pointer, not with an
            // empty object.
            return XadesPropertiesParser::form(sig, sig.qualifyingPropertiesNode ? &p : nullptr);
        } catch (const MrvApiException& e) {
            ADD_FAILURE() << xmltest::reportOf(ctx);
            return -1000 - e.getCode();
        }
    }

    // Turns a refusal into a number that can be compared, with 0 for a normal return. Only
    // MrvApiException is translated; another exception type passes through and fails the test.
    static int codeOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const MrvApiException& e) {
            return e.getCode();
        }
        return 0;
    }

    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
    static std::string s_log;
};

suitetest::ScratchDir* XadesLongFormsTest::s_dir = nullptr;
bool XadesLongFormsTest::s_ok = false;
std::string XadesLongFormsTest::s_log;

TEST_F(XadesLongFormsTest, ReferencesAndValuesMatchOpensslAndTheCoreStillVerifies)
{
    const std::string original = signedDocument();
    ASSERT_FALSE(original.empty());
    // The starting point: 4 before anything is added, so the 6 and the 9 below are the effect of
    // the two calls.
    ASSERT_EQ(4, formOf(original));

    xmltest::LoadedDoc d(original);
    xmlNode* signature = xmltest::findElement(d.root(), "Signature");
    ASSERT_NE(nullptr, signature);
    ItemsToArchive items;
    fullItems(items);
    MVxmlCtx ids;
    ASSERT_EQ(0, codeOf([&] { XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 1); }));
    const std::string refForm = saved(d.root());
    EXPECT_EQ(6, formOf(refForm));
    auto signer = readAs<SignedCertificate>(der("signer.der"));
    // The signer's certificate is passed to this call only. That is why there are two certificate
    // references below (CA and responder) but three certificate values.
    ASSERT_EQ(0, codeOf([&] {
        XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, signer.get());
    }));
    const std::string text = saved(d.root());
    EXPECT_EQ(9, formOf(text));

    std::string log;
    // The additions sit among the unsigned properties, which the signature's digests do not cover,
    // so xmlsec1 must still accept the document.
    EXPECT_TRUE(xmlsecVerifies(text, log)) << log;

    xmltest::LoadedDoc out(text);
    xmlNode* usp = xmltest::findElement(out.root(), "UnsignedSignatureProperties");
    // The comparison fixes the order as well: both reference containers come before both value
    // containers.
    EXPECT_EQ("CompleteCertificateRefs CompleteRevocationRefs CertificateValues RevocationValues", childNames(usp));

    // Certificate references: openssl's digests, issuer and decimal serial.
    const std::vector<xmlNode*> certs = elements(xmltest::findElement(out.root(), "CertRefs"), "Cert");
    // Fatal, because the loop below indexes two-element arrays with this count.
    ASSERT_EQ(2u, certs.size());
    const char* certFiles[] = {"ca.der", "ocsp.der"};
    // The serials are written in decimal: the responder's 0x99 is 9 * 16 + 9 = 153.
    const char* serials[] = {"1", "153"};
    for (std::size_t i = 0; i < certs.size(); ++i) {
        EXPECT_EQ(dgst(certFiles[i]), xmltest::hex(unbase64(textOf(xmltest::findElement(certs[i], "DigestValue")))));
        EXPECT_EQ(serials[i], textOf(xmltest::findElement(certs[i], "X509SerialNumber")));
        // The name is written in reverse order of its encoding, so "/C=PL/O=.../CN=LF Root" starts
        // with CN, and the comma inside the organisation is escaped by one backslash (doubled here
        // only for C++). Both certificates were issued by the root, so one string serves for both.
        EXPECT_EQ("CN=LF Root,O=Forms\\, Inc.,C=PL", textOf(xmltest::findElement(certs[i], "X509IssuerName")));
    }

    // CRL references: digest, issue time, the number only where the CRL has one.
    const std::vector<xmlNode*> crlRefs = elements(out.root(), "CRLRef");
    ASSERT_EQ(2u, crlRefs.size());
    EXPECT_EQ(dgst("crl.der"), xmltest::hex(unbase64(textOf(xmltest::findElement(crlRefs[0], "DigestValue")))));
    EXPECT_EQ(dgst("crl2.der"), xmltest::hex(unbase64(textOf(xmltest::findElement(crlRefs[1], "DigestValue")))));
    // The crlnumber file is read as hexadecimal while the reference holds decimal: 0x1A2B is 6699.
    EXPECT_EQ(std::to_string(0x1A2B), textOf(xmltest::findElement(crlRefs[0], "Number")));
    EXPECT_EQ(nullptr, xmltest::findElement(crlRefs[1], "Number"));
    EXPECT_EQ("DigestAlgAndValue CRLIdentifier", childNames(crlRefs[0]));
    EXPECT_EQ("Issuer IssueTime", childNames(xmltest::findElement(crlRefs[1], "CRLIdentifier")));
    std::string thisUpdate;
    ASSERT_TRUE(suitetest::run(*s_dir, "openssl crl -inform DER -in crl.der -noout -lastupdate -dateopt iso_8601",
                               thisUpdate));
    // "lastUpdate=2026-12-28 17:20:00Z" against "2026-12-28T17:20:00Z".
    std::string iso = thisUpdate.substr(thisUpdate.find('=') + 1, 20);
    // The 20 characters cut out above are the date (10), a separator, the time (8) and the Z,
    // which also drops the newline. Index 10 is therefore the separator, a space in openssl's
    // output and a T in XML.
    iso[10] = 'T';
    EXPECT_EQ(iso, textOf(xmltest::findElement(crlRefs[0], "IssueTime")));

    // OCSP reference: by name, digest over the response as the responder served it.
    const std::vector<xmlNode*> ocspRefs = elements(out.root(), "OCSPRef");
    ASSERT_EQ(1u, ocspRefs.size());
    // The identifier comes before the digest here, the reverse of a CRLRef, as the XAdES schema
    // orders them.
    EXPECT_EQ("OCSPIdentifier DigestAlgAndValue", childNames(ocspRefs[0]));
    // The responder's own subject, which the setup loop built from "LF $n".
    EXPECT_EQ("CN=LF ocsp", textOf(xmltest::findElement(ocspRefs[0], "ByName")));
    EXPECT_EQ(dgst("byname.der"), xmltest::hex(unbase64(textOf(xmltest::findElement(ocspRefs[0], "DigestValue")))));

    // Values: the signer first, then the items; the DER openssl wrote.
    const std::vector<xmlNode*> certValues = elements(out.root(), "EncapsulatedX509Certificate");
    ASSERT_EQ(3u, certValues.size());
    EXPECT_EQ(der("signer.der"), unbase64(textOf(certValues[0])));
    EXPECT_EQ(der("ca.der"), unbase64(textOf(certValues[1])));
    EXPECT_EQ(der("ocsp.der"), unbase64(textOf(certValues[2])));
    const std::vector<xmlNode*> crlValues = elements(out.root(), "EncapsulatedCRLValue");
    ASSERT_EQ(2u, crlValues.size());
    EXPECT_EQ(der("crl.der"), unbase64(textOf(crlValues[0])));
    EXPECT_EQ(der("crl2.der"), unbase64(textOf(crlValues[1])));
    const std::vector<xmlNode*> ocspValues = elements(out.root(), "EncapsulatedOCSPValue");
    ASSERT_EQ(1u, ocspValues.size());
    const std::string served = unbase64(textOf(ocspValues[0]));
    EXPECT_EQ(der("byname.der"), served);
    suitetest::writeFile(file("served.der"), served);
    // Beyond the byte comparison, openssl has to parse the extracted response and verify its
    // signature up to the test CA.
    EXPECT_TRUE(suitetest::run(*s_dir, "openssl ocsp -respin served.der -CAfile ca.pem -no_nonce 2>&1", log)) << log;

    // Every property carries its own Id.
    for (const char* name : {"CompleteCertificateRefs", "CompleteRevocationRefs", "CertificateValues",
                             "RevocationValues"}) {
        // xmlGetProp returns null when the attribute is absent and otherwise an allocated copy,
        // which the caller frees.
        xmlChar* id = xmlGetProp(xmltest::findElement(out.root(), name), reinterpret_cast<const xmlChar*>("Id"));
        EXPECT_NE(nullptr, id) << name;
        xmlFree(id);
    }

    // A changed value breaks nothing of the core (unsigned), but a changed
    // SigningTime still fails xmlsec1.
    std::string forged = text;
    // "SigningTime>" is 12 characters long, so the position is the first digit of the year;
    // searching without a prefix works whatever prefix the element has. Index 3 is the year's last
    // digit: 2026 becomes 2029, and a 9 becomes 8, so the value changes but remains a well-formed
    // time. The signed digest over the properties no longer matches.
    const std::size_t at = forged.find("SigningTime>") + 12;
    forged[at + 3] = forged[at + 3] == '9' ? '8' : '9';
    EXPECT_FALSE(xmlsecVerifies(forged, log));
}

TEST_F(XadesLongFormsTest, IssuerSerialFormFollowsTheOption)
{
    struct Row {
        int option;
        const char* children;
    };
    // Options 1 and 2 each add their own issuer and serial element after the digest. The value 7
    // stands for an unknown option and must behave like 0, with the digest alone.
    const Row rows[] = {{0, "CertDigest"}, {1, "CertDigest IssuerSerial"}, {2, "CertDigest IssuerSerialV2"},
                        {7, "CertDigest"}};
    const std::string original = signedDocument();
    for (const Row& r : rows) {
        // A fresh tree for each row, since a second addRefForm on the same signature is refused
        // with 89.
        xmltest::LoadedDoc d(original);
        ItemsToArchive items;
        // The responder's certificate is used because its issuer (LF Root) differs from its
        // subject (LF ocsp), so a writer that mixed up the two names would be noticed.
        items.add(readAs<SignedCertificate>(der("ocsp.der")));
        MVxmlCtx ids;
        ASSERT_EQ(0, codeOf([&] {
            XadesLongForms::addRefForm(ids, xmltest::findElement(d.root(), "Signature"), items,
                                       LV_HASH_DHF_ALGO_SHA256, r.option);
        }));
        xmlNode* cert = xmltest::findElement(xmltest::findElement(d.root(), "CertRefs"), "Cert");
        EXPECT_EQ(r.children, childNames(cert)) << r.option;
        if (r.option == 2) {
            suitetest::writeFile(file("isv2.der"), unbase64(textOf(xmltest::findElement(cert, "IssuerSerialV2"))));
            std::string parsed;
            ASSERT_TRUE(suitetest::run(*s_dir, "openssl asn1parse -inform DER -in isv2.der", parsed));
            // SEQUENCE { SEQUENCE { [4] directoryName }, INTEGER 0x99 }.
            EXPECT_NE(std::string::npos, parsed.find("cont [ 4 ]")) << parsed;
            // asn1parse prints integers in hexadecimal, so the serial appears as 99 and not as the
            // 153 of the XML form.
            EXPECT_NE(std::string::npos, parsed.find(":99")) << parsed;
            EXPECT_NE(std::string::npos, parsed.find("LF Root")) << parsed;
            // Our own reader takes it back.
            ASNinteger serial;
            DistinguishedName issuer;
            EXPECT_NO_THROW(XadesPropertiesParser::processIssuerSerialV2(
                textOf(xmltest::findElement(cert, "IssuerSerialV2")), serial, issuer));
            auto ocsp = readAs<SignedCertificate>(der("ocsp.der"));
            // The expected values come from the certificate itself, which closes the round trip
            // from certificate to XML and back.
            EXPECT_TRUE(serial == ocsp->tbsCertificate.serialNumber);
            EXPECT_TRUE(issuer == ocsp->tbsCertificate.issuer);
        }
    }
}

TEST_F(XadesLongFormsTest, RevocationContainersFollowWhatTheItemsHold)
{
    // The certValues column does double duty: it is the expected content and also decides whether
    // a certificate is put into the items at all.
    struct Row {
        const char* what;
        bool crl;
        // A row that names a response file must name a responder too, because the test body builds
        // a std::string from that pointer.
        const char* ocsp;  // response file or null
        const char* refs;
        const char* values;
        const char* responder;
        const char* certValues;
    };
    // Without certificates only the values are written: a CertRefs must hold a Cert.
    const Row rows[] = {
        {"nothing", false, nullptr, "", "", nullptr, ""},
        {"CRL only", true, nullptr, "CRLRefs", "CRLValues", nullptr, "EncapsulatedX509Certificate"},
        {"OCSP by key only", false, "bykey.der", "OCSPRefs", "OCSPValues", "ByKey", "EncapsulatedX509Certificate"},
        {"both", true, "byname.der", "CRLRefs OCSPRefs", "CRLValues OCSPValues", "ByName",
         "EncapsulatedX509Certificate"},
    };
    const std::string original = signedDocument();
    for (const Row& r : rows) {
        xmltest::LoadedDoc d(original);
        xmlNode* signature = xmltest::findElement(d.root(), "Signature");
        ItemsToArchive items;
        // False only for the first row, whose empty string means no certificate, and then
        // addRefForm is not called either.
        const bool withCert = *r.certValues != '\0';
        if (withCert)
            items.add(readAs<SignedCertificate>(der("ca.der")));
        if (r.crl)
            items.add(readAs<SignedCertRevList>(der("crl.der")));
        if (r.ocsp != nullptr)
            items.add(basicOf(der(r.ocsp)));
        MVxmlCtx ids;
        ASSERT_EQ(0, codeOf([&] {
            if (withCert)
                XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 1);
            XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr);
        })) << r.what;
        xmlNode* values = xmltest::findElement(d.root(), "RevocationValues");
        EXPECT_EQ(r.values, childNames(values)) << r.what;
        EXPECT_EQ(r.certValues, childNames(xmltest::findElement(d.root(), "CertificateValues"))) << r.what;
        xmlNode* refs = xmltest::findElement(d.root(), "CompleteRevocationRefs");
        // Without a certificate no references were written, so there is nothing to compare.
        if (withCert) {
            EXPECT_EQ(r.refs, childNames(refs)) << r.what;
        }
        if (r.responder != nullptr) {
            EXPECT_EQ(r.responder, childNames(xmltest::findElement(refs, "ResponderID"))) << r.what;
        }
        // For a key hash openssl's own reading of the response is the reference value.
        if (r.ocsp != nullptr && std::string(r.responder) == "ByKey") {
            std::string text;
            ASSERT_TRUE(suitetest::run(*s_dir, std::string("openssl ocsp -respin ") + r.ocsp + " -noverify -resp_text",
                                       text));
            const std::size_t at = text.find("Responder Id: ");
            ASSERT_NE(std::string::npos, at) << text;
            // "Responder Id: " has 14 characters, and after it come 40 hexadecimal digits, the 20
            // bytes of a SHA-1 key hash. openssl prints them in upper case, hence the conversion
            // to lower case before comparing.
            std::string expected = text.substr(at + 14, 40);
            for (char& c : expected)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(expected, xmltest::hex(unbase64(textOf(xmltest::findElement(refs, "ByKey")))));
            // The response identified by key must come back complete as well, outer envelope
            // included.
            EXPECT_EQ(der(r.ocsp), unbase64(textOf(xmltest::findElement(values, "EncapsulatedOCSPValue"))));
        }
        // Our own empty containers read back as the long form.
        EXPECT_EQ(9, formOf(saved(d.root()))) << r.what;
    }
}

TEST_F(XadesLongFormsTest, RefusalsAndWhatTheyLeave)
{
    const std::string original = signedDocument();
    auto count = [](xmlNode* root, const char* name) { return elements(root, name).size(); };

    {  // A second long form: 89, no second CertificateValues.
        xmltest::LoadedDoc d(original);
        xmlNode* signature = xmltest::findElement(d.root(), "Signature");
        ItemsToArchive items;
        fullItems(items);
        MVxmlCtx ids;
        // The long form is accepted without a reference form before it.
        EXPECT_EQ(0, codeOf([&] { XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr); }));
        EXPECT_EQ(89, codeOf([&] { XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr); }));
        EXPECT_EQ(1u, count(d.root(), "CertificateValues"));
        EXPECT_EQ(1u, count(d.root(), "RevocationValues"));
        // The duplicate checks are separate: the values already present do not block the
        // references, and only the second addRefForm is refused. The counts of one show that a
        // refused call adds no second container.
        EXPECT_EQ(0, codeOf([&] { XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 1); }));
        EXPECT_EQ(89, codeOf([&] { XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 1); }));
        EXPECT_EQ(1u, count(d.root(), "CompleteCertificateRefs"));
    }
    {  // Revocation values already there: the certificate values just written stay.
        xmltest::LoadedDoc d(original);
        xmlNode* signature = xmltest::findElement(d.root(), "Signature");
        xmlNode* usp = XmlSigCreator::addUnsignedSignatureProperties(nullptr, signature);
        // An empty container is enough to trigger the refusal, and it is met only after the
        // certificate values have been written.
        XmlAddChild(usp, "RevocationValues", XML_NS_ETSI_PREFIX);
        ItemsToArchive items;
        fullItems(items);
        MVxmlCtx ids;
        EXPECT_EQ(89, codeOf([&] { XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr); }));
        // Two values, the CA and the responder, as no signer is passed. A refused addLongForm can
        // therefore leave the tree changed, and a caller must not assume that code 89 means
        // nothing was written.
        EXPECT_EQ(2u, count(xmltest::findElement(d.root(), "CertificateValues"), "EncapsulatedX509Certificate"));
        EXPECT_EQ(1u, count(d.root(), "RevocationValues"));
    }
    {  // No QualifyingProperties (a plain XML-DSig signature): 89, tree unchanged.
        // The decoy QualifyingProperties lies two levels too deep in the ds:Object and has no
        // namespace, so a search by bare name through the whole subtree would wrongly accept it.
        const std::string plain = "<Doc><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo/>"
                                  "<ds:SignatureValue>AA==</ds:SignatureValue><ds:Object><Deeper><Deepest>"
                                  "<QualifyingProperties/></Deepest></Deeper></ds:Object></ds:Signature></Doc>";
        xmltest::LoadedDoc d(plain);
        const std::string before = saved(d.root());
        ItemsToArchive items;
        fullItems(items);
        MVxmlCtx ids;
        xmlNode* signature = xmltest::findElement(d.root(), "Signature");
        EXPECT_EQ(89, codeOf([&] { XadesLongForms::addRefForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, 1); }));
        EXPECT_EQ(89, codeOf([&] { XadesLongForms::addLongForm(ids, signature, items, LV_HASH_DHF_ALGO_SHA256, nullptr); }));
        // Comparing the serialised text before and after catches a stray empty container as well
        // as misplaced values.
        EXPECT_EQ(before, saved(d.root()));
    }
    {  // A digest without an XML-DSig URI: 137 before anything is written, in both.
        // The signature is a full XAdES one, so the refusal can only come from the digest
        // algorithm and not from missing properties.
        xmltest::LoadedDoc d(original);
        const std::string before = saved(d.root());
        ItemsToArchive items;
        fullItems(items);
        MVxmlCtx ids;
        xmlNode* signature = xmltest::findElement(d.root(), "Signature");
        const LvHashAlgo none = static_cast<LvHashAlgo>(0);
        EXPECT_EQ(137, codeOf([&] { XadesLongForms::addRefForm(ids, signature, items, none, 1); }));
        // The long form checks the algorithm up front too, so unlike the refusal with 89 above,
        // this one leaves no certificate values behind.
        EXPECT_EQ(137, codeOf([&] { XadesLongForms::addLongForm(ids, signature, items, none, nullptr); }));
        EXPECT_EQ(before, saved(d.root()));
    }
}

}  // namespace
