// XAdES signatures made by the signature creator: every shape (enveloped,
// enveloping, detached) in both signing-certificate forms passes
// `xmlsec1 --verify` with the signed properties registered by Id and our own
// verification; a changed SigningTime fails both. The property values are
// checked against openssl's view of the certificate, and the policy, the
// commitment and the data object formats land in schema order.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <sstream>
#include <vector>
#include <string>

#include "File.h"
#include "MemFile.h"
#include "pkcs8.h"
#include "xmlb64transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

// The Data element sits in the namespace urn:doc and carries an Id, which is why kIds registers
// the pair urn:doc:Data as well. The enveloped and enveloping shapes both sign this text.
const char kData[] = "<Doc xmlns=\"urn:doc\"><Data Id=\"d\"><x>hello</x></Data></Doc>";
// Goes into data.txt, the file that the signer, our verifier and xmlsec1 each read for the
// detached shape, so all three digest the same bytes.
const char kDetached[] = "detached data\n";
// xmlsec1 has no DTD to tell it which attributes are IDs. Without these options a reference such
// as "#SgnProp_..." would not resolve and verification would fail. Each value is the element's
// namespace, a colon and its local name.
const std::string kIds = "--id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties "
                         "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object --id-attr:Id urn:doc:Data ";

// The enumerators share the namespace scope with the constants above, so the last one needs a name
// other than kDetached.
enum Shape { kEnveloped, kEnveloping, kDetachedShape };

const char* shapeName(Shape s)
{
    return s == kEnveloped ? "enveloped" : s == kEnveloping ? "enveloping" : "detached";
}

// A missing node reads "(none)" while an existing but empty one reads "", so a comparison can tell
// the two apart and a null from a failed lookup does not crash the test.
std::string textOf(xmlNode* n)
{
    if (n == nullptr)
        return "(none)";
    xmlChar* c = xmlNodeGetContent(n);
    std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

// A missing node and a missing attribute both read "(none)"; an attribute that is present but
// empty reads "". Checks of the form "#" + Id against a URI still fail when both are missing,
// because "#(none)" differs from "(none)".
std::string attrOf(xmlNode* n, const char* name)
{
    if (n == nullptr)
        return "(none)";
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v != nullptr ? reinterpret_cast<const char*>(v) : "(none)";
    xmlFree(v);
    return out;
}

std::string unbase64(const std::string& text)
{
    // The argument true selects decoding. The result may hold zero bytes, as digests and DER do,
    // so callers must use its size and not treat it as a C string.
    XmlB64MemoryTransform b64(true);
    b64.execute(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
    return b64.output();
}

// xsd:dateTime in UTC without fraction: YYYY-MM-DDThh:mm:ssZ.
bool isPlainUtcTime(const std::string& t)
{
    // A 'd' stands for one digit and any other character for itself. Only the form is checked:
    // month 99 would pass here, and the caller's strptime is what rejects it.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != shape.size())
        return false;
    // The size test above keeps shape[i] in range for every i.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i])
            return false;
    return true;
}

// `openssl asn1parse` lines reduced to "depth kind: tag" ("0 cons: SEQUENCE").
std::vector<std::string> asn1Shape(const std::string& parsed)
{
    // A line like "4:d=2 hl=2 l= 3 prim: OBJECT :commonName" becomes "2 prim: OBJECT". Offsets,
    // lengths and values are dropped, so the structure can be compared without depending on the
    // size of the names or the serial.
    std::vector<std::string> out;
    std::istringstream in(parsed);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t d = line.find("d=");
        // The search starts at the length fields and stops at the first 'c' or 'p', which begins
        // "cons" or "prim". If "d=" is absent, npos runs through both searches and the check below
        // skips the line.
        const std::size_t kind = line.find_first_of("cp", line.find("l=", d));
        if (d == std::string::npos || kind == std::string::npos)
            continue;
        std::string depth = line.substr(d + 2, line.find(' ', d) - d - 2);
        std::string rest = line.substr(kind);
        // "cons: " and "prim: " are six characters long, so starting at 6 passes over their own
        // colon and finds the one in front of a printed value, if there is one.
        const std::size_t colon = rest.find(':', 6);
        if (colon != std::string::npos)
            rest = rest.substr(0, colon);
        // The tag column is padded with blanks, which would break the exact comparisons.
        while (!rest.empty() && rest.back() == ' ')
            rest.pop_back();
        out.push_back(depth + " " + rest);
    }
    return out;
}

// The local names of the element children of `n`, space separated.
std::string childNames(xmlNode* n)
{
    // A null `n` and an element without element children both give an empty string, so a caller
    // who expects "" has to establish separately that the element exists.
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

// Key material is made once for the suite and shared through the static members. A test calls
// sign(), which builds a fresh key context and XML context and returns the saved text;
// xmlsecVerifies() and ourVerdict() then start again from that text, so they judge the serialized
// signature and not the tree in memory.
class XadesWriter : public ::testing::Test {
protected:
    // The commands are joined with &&, so the first failure leaves s_ok false. They leave rsa.p8
    // and rsa.der for signer(), ca.crt as the trust anchor for xmlsec1, and rsa.crt for the
    // property checks.
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        suitetest::writeFile(s_dir->file("data.txt"), std::string(kDetached));
        // Two inputs are chosen for the issuer and serial checks: the organization contains a
        // comma, which has to be escaped in the issuer string, and the serial has nine bytes, so
        // it does not fit a 64-bit integer.
        s_ok = suitetest::run(*s_dir,
                              "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -subj "
                              "'/CN=xades ca/O=Test, Inc.' -days 2 2>/dev/null && "
                              "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null && "
                              "openssl req -new -key rsa.key -out rsa.csr -subj /CN=signer && "
                              "openssl x509 -req -in rsa.csr -CA ca.crt -CAkey ca.key -set_serial 0x0123456789abcdef01 "
                              "-days 2 -out rsa.crt 2>/dev/null && openssl x509 -in rsa.crt -outform DER -out rsa.der && "
                              "openssl pkcs8 -topk8 -nocrypt -in rsa.key -outform DER -out rsa.p8");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works with missing key
    // files.
    void SetUp() override { ASSERT_TRUE(s_ok) << "key material"; }

    static std::string file(const std::string& n) { return s_dir->file(n); }

    // The form goes into option 45: 1 yields SigningCertificate, 2 yields SigningCertificateV2,
    // and the refusal test passes other values on purpose. EXPECT is used because gtest's ASSERT
    // macros work only in functions returning void.
    static std::unique_ptr<MRVctx> signer(int signingCertificateForm)
    {
        auto ctx = std::make_unique<MRVctx>();
        const Bytes key = suitetest::readFile(file("rsa.p8"));
        EXPECT_EQ(0, ctx->keyManager.loadSoftwareKey(key.data(), key.size()));
        const Bytes der = suitetest::readFile(file("rsa.der"));
        auto cert = std::make_shared<SignedCertificate>();
        EXPECT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        ctx->keyManager.signCert = cert;
        // The scheme is derived from the certificate, so this has to follow the successful read
        // above.
        ctx->keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
        // The certificate digest test relies on this choice when it expects the xmlenc#sha256
        // method.
        ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
        ctx->cfgManager.setIntOpt(45, signingCertificateForm, true);
        return ctx;
    }

    // The raw pointers are passed on, the file to the document and the document to x.documents;
    // neither this helper nor its callers delete them.
    static MVxmlDoc* xmlDocument(MVxmlCtx& x, const std::string& text)
    {
        MemFile* f = new MemFile();
        f->write(text.size(), text.data());
        // Writing leaves the position at the end, so without the rewind the parser would find
        // nothing to read.
        f->set_pos(0);
        auto* d = new MVxmlDoc(&x, XML_DOC_XML, f, true, true, "doc.xml");
        x.documents.AddTail(d);
        return d;
    }

    // An empty `uri` means the whole containing document, and a null `type` means no Type is
    // given. The returned pointer lets the caller adjust the reference after it has been appended
    // to the document.
    static MVxmlRef* reference(MVxmlDoc* d, const char* uri, bool enveloped, const char* type)
    {
        auto* r = new MVxmlRef(d, uri, enveloped, type);
        d->references.AddTail(r);
        return r;
    }

    // The length comes from out.len, so the buffer need not be zero terminated.
    static std::string saved(xmlNode* node)
    {
        MemFile out;
        EXPECT_EQ(0, MVxmlCtx::save(&out, node, false));
        return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
    }

    // Signs one shape as XAdES; `prepare` may set policy, commitment and the
    // data object format of the data reference. The saved result, empty on
    // failure (the code in *code).
    template <class Prepare>
    static std::string sign(Shape shape, int form, Prepare prepare, int* code = nullptr)
    {
        // The order matters: the document is parsed before its root is used, the reference is
        // registered with the creator before `prepare` sees it, and `prepare` runs before signing
        // so that its settings end up in the signed properties.
        auto ctx = signer(form);
        MVxmlCtx x;
        MVxmlRef* ref = nullptr;
        if (shape == kDetachedShape) {
            File* f = new File();
            EXPECT_EQ(0, f->open(file("data.txt").c_str(), "rb"));
            // The document name equals the reference URI below, and xmlsec1 later resolves the
            // same relative name to the file on disk.
            auto* d = new MVxmlDoc(&x, XML_DOC_BINARY, f, true, false, "data.txt");
            x.documents.AddTail(d);
            ref = reference(d, "data.txt", false, nullptr);
        } else {
            MVxmlDoc* doc = xmlDocument(x, kData);
            EXPECT_EQ(0, doc->ensureParsed(ctx.get()));
            if (shape == kEnveloped) {
                // The root serves both as the parent of the new signature and as the node to save,
                // so the output is the whole document with the signature inside. The other shapes
                // leave resultNode for x.sign to fill in.
                x.signatureParent = doc->tree->getRoot();
                x.resultNode = doc->tree->getRoot();
                ref = reference(doc, "", true, nullptr);
            } else {
                // The URI is empty here too; the object type and the absent enveloped flag are
                // what set this apart from the enveloped case.
                ref = reference(doc, "", false, XML_REFERENCE_OBJECT);
            }
        }
        x.creator().addReference(ref);
        prepare(x, *ref);
        const int rc = x.sign(ctx.get(), false);
        if (code != nullptr)
            *code = rc;
        // The enveloped shape sets resultNode before signing, so a non-null node alone does not
        // prove success and the return code has to be tested as well.
        if (rc != 0 || x.resultNode == nullptr)
            return std::string();
        return saved(x.resultNode);
    }
    // A call such as sign(shape, form, &code) also fits the template, with Prepare deduced as
    // int*. Overload resolution prefers the non-template function when the conversions are equal,
    // so the pointer is not mistaken for a callable.
    static std::string sign(Shape shape, int form, int* code = nullptr)
    {
        return sign(shape, form, [](MVxmlCtx&, MVxmlRef&) {}, code);
    }

    // Each call overwrites v.xml and s_last. With ca.crt as the trusted certificate, the signer's
    // certificate must also chain to the test CA.
    static bool xmlsecVerifies(const std::string& text)
    {
        suitetest::writeFile(file("v.xml"), text);
        return suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.crt " + kIds + " v.xml 2>&1", s_last);
    }

    // 1 when every reference (the signed properties' among them) matches and
    // the value verifies; also whether the properties were signed.
    static int ourVerdict(const std::string& text, bool* propertiesSigned = nullptr)
    {
        // The text is parsed afresh. Results fall into separate ranges: -100 for no root, -100 -
        // rc when the parser refuses (rc 5 gives -105), otherwise what verifySignatureValue
        // returns. `propertiesSigned` is written only if processing succeeded, so callers
        // initialize it.
        xmltest::LoadedDoc d(text);
        if (d.root() == nullptr)
            return -100;
        MVxmlDocs docs(true);
        // The detached data is offered for every shape, which spares the caller from saying which
        // one it is checking.
        File* f = new File();
        EXPECT_EQ(0, f->open(file("data.txt").c_str(), "rb"));
        docs.AddTail(new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, "data.txt"));
        XmlSigParser parser(nullptr, d.root(), docs, true, false);
        MRVctx ctx;
        const int rc = parser.processSignature(&ctx, xmltest::findElement(d.root(), "Signature"));
        if (rc != 0)
            return -100 - rc;
        if (propertiesSigned != nullptr)
            *propertiesSigned = parser.signedPropertiesSigned;
        return parser.verifySignatureValue();
    }

    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
    // Output of the latest xmlsec1 run, streamed into failure messages; the next run replaces it.
    static std::string s_last;
};

suitetest::ScratchDir* XadesWriter::s_dir = nullptr;
bool XadesWriter::s_ok = false;
std::string XadesWriter::s_last;

TEST_F(XadesWriter, EveryShapeAndCertificateFormVerifiesAndSigningTimeIsCovered)
{
    for (Shape shape : {kEnveloped, kEnveloping, kDetachedShape}) {
        for (int form : {1, 2}) {
            const std::string what = std::string(shapeName(shape)) + " option 45 = " + std::to_string(form);
            // Starts at a value other than success, so a sign() that failed to report its code
            // would be noticed.
            int code = -1;
            const std::string text = sign(shape, form, &code);
            ASSERT_EQ(0, code) << what;
            EXPECT_TRUE(xmlsecVerifies(text)) << what << "\n" << s_last << "\n" << text;
            bool propertiesSigned = false;
            EXPECT_EQ(1, ourVerdict(text, &propertiesSigned)) << what;
            EXPECT_TRUE(propertiesSigned) << what;

            // One second later in the signed signing time.
            const std::size_t at = text.find("SigningTime>");
            ASSERT_NE(std::string::npos, at) << what;
            std::string bad = text;
            // "SigningTime>" first matches the end of the opening tag, so the time starts right
            // after it. In YYYY-MM-DDThh:mm:ssZ offset 18 is the last digit of the seconds.
            char& digit = bad[at + std::string("SigningTime>").size() + 18];
            // A 9 steps down to 8 so that the result stays one digit: 07 becomes 08 and 59 becomes
            // 58. The time remains well formed, so the rejection comes from the digest and not
            // from the syntax.
            digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
            EXPECT_FALSE(xmlsecVerifies(bad)) << what;
            // SignedInfo is unchanged, so what no longer matches is the digest of the signed
            // properties.
            EXPECT_EQ(-2, ourVerdict(bad)) << what;
        }
    }
}

TEST_F(XadesWriter, SigningCertificatePropertiesMatchTheCertificate)
{
    std::string serialHex, certSha256, issuerNames;
    ASSERT_TRUE(suitetest::run(*s_dir, "openssl x509 -in rsa.crt -noout -serial", serialHex));
    // "serial=0123456789ABCDEF01" and its line end are cut down to the bare hex digits, the form
    // asn1parse prints for an INTEGER.
    serialHex = serialHex.substr(serialHex.find('=') + 1);
    serialHex = serialHex.substr(0, serialHex.find_first_of("\r\n"));
    certSha256 = xmltest::opensslDigest(*s_dir, file("rsa.der"), "sha256");
    // 32 bytes in hex. The check stops a failed openssl call from supplying an empty expected
    // value.
    ASSERT_EQ(64u, certSha256.size());

    for (int form : {1, 2}) {
        const std::string text = sign(kEnveloping, form);
        ASSERT_FALSE(text.empty()) << form;
        xmltest::LoadedDoc d(text);
        xmlNode* qp = xmltest::findElement(d.root(), "QualifyingProperties");
        ASSERT_NE(nullptr, qp);
        EXPECT_EQ(std::string(XML_NS_ETSI_V132), reinterpret_cast<const char*>(qp->ns->href));
        // The root of an enveloping result is the Signature itself, so its Id is what Target has
        // to name.
        EXPECT_EQ("#" + attrOf(d.root(), "Id"), attrOf(qp, "Target"));
        xmlNode* sp = xmltest::findElement(qp, "SignedProperties");
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(0u, attrOf(sp, "Id").rfind("SgnProp_", 0));
        // The reference to the signed properties: typed, by Id, last.
        xmlNode* lastRef = nullptr;
        // Starts at the first Reference and walks its siblings, skipping text nodes. If none is
        // found, lastRef stays null and the checks below compare with "(none)" and fail.
        for (xmlNode* r = xmltest::findElement(d.root(), "Reference"); r != nullptr; r = r->next)
            if (r->type == XML_ELEMENT_NODE)
                lastRef = r;
        EXPECT_EQ("#" + attrOf(sp, "Id"), attrOf(lastRef, "URI"));
        EXPECT_EQ(std::string(XML_ETSI_SIGNED_PROP_V132), attrOf(lastRef, "Type"));

        const std::string time = textOf(xmltest::findElement(sp, "SigningTime"));
        EXPECT_TRUE(isPlainUtcTime(time)) << time;
        struct tm t {};
        // Unlike the form check above, this also rejects fields out of range, such as month 13.
        ASSERT_NE(nullptr, strptime(time.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t));
        // timegm reads the fields as UTC; mktime would shift them by the local time zone. Two
        // minutes either way allow for slow runs.
        EXPECT_LT(std::labs(static_cast<long>(timegm(&t) - std::time(nullptr))), 120L) << time;

        xmlNode* certDigest = xmltest::findElement(sp, "CertDigest");
        EXPECT_EQ(std::string("http://www.w3.org/2001/04/xmlenc#sha256"), attrOf(xmltest::findElement(certDigest, "DigestMethod"), "Algorithm"));
        // The digest covers the whole DER certificate, so it must equal openssl's digest of
        // rsa.der.
        EXPECT_EQ(certSha256, xmltest::hex(unbase64(textOf(xmltest::findElement(certDigest, "DigestValue")))));

        if (form == 1) {
            // Only the element of the chosen form may appear; the other branch checks the reverse.
            EXPECT_NE(nullptr, xmltest::findElement(sp, "SigningCertificate"));
            EXPECT_EQ(nullptr, xmltest::findElement(sp, "SigningCertificateV2"));
            // Decimal of 0x0123456789abcdef01.
            EXPECT_EQ("20988295479420645121", textOf(xmltest::findElement(sp, "X509SerialNumber")));
            // The certificate stores CN before O, while the string form lists the names in reverse
            // order. The comma inside the value is escaped with one backslash, written as two in
            // the literal.
            EXPECT_EQ("O=Test\\, Inc.,CN=xades ca", textOf(xmltest::findElement(sp, "X509IssuerName")));
        } else {
            EXPECT_EQ(nullptr, xmltest::findElement(sp, "SigningCertificate"));
            xmlNode* v2 = xmltest::findElement(sp, "IssuerSerialV2");
            ASSERT_NE(nullptr, v2);
            // IssuerSerialV2 holds base64 of a DER structure and not child elements, so openssl
            // has to parse it.
            const std::string der = unbase64(textOf(v2));
            suitetest::writeFile(file("is.der"), der);
            std::string parsed;
            ASSERT_TRUE(suitetest::run(*s_dir, "openssl asn1parse -inform DER -in is.der", parsed)) << parsed;
            // SEQUENCE { SEQUENCE { [4] { Name } } INTEGER }, nothing after.
            const std::vector<std::string> shape = asn1Shape(parsed);
            // Four wrappers and the serial make at least five entries, which the indexes below
            // depend on.
            ASSERT_GE(shape.size(), 5u) << parsed;
            EXPECT_EQ("0 cons: SEQUENCE", shape[0]) << parsed;
            EXPECT_EQ("1 cons: SEQUENCE", shape[1]) << parsed;
            // Tag 4 is the directoryName choice of GeneralName. Name is itself a CHOICE, so the
            // tag is explicit and a full SEQUENCE follows one level deeper.
            EXPECT_EQ("2 cons: cont [ 4 ]", shape[2]) << parsed;
            EXPECT_EQ("3 cons: SEQUENCE", shape[3]) << parsed;
            // Depth 1 in the last entry shows that the serial is a sibling of the names and that
            // nothing follows it.
            EXPECT_EQ("1 prim: INTEGER", shape.back()) << parsed;
            // DER carries the organization as it is, without the backslash of the string form.
            EXPECT_NE(std::string::npos, parsed.find(":Test, Inc.")) << parsed;
            const std::string last = parsed.substr(parsed.rfind("INTEGER"));
            EXPECT_NE(std::string::npos, last.find(":" + serialHex)) << parsed << " serial " << serialHex;
        }
    }
}

TEST_F(XadesWriter, PolicyCommitmentAndFormatsAreWrittenInSchemaOrder)
{
    // A null spUri stands for no policy URI and commitment 0 for no commitment; both are
    // conventions of this table, translated by the lambda below.
    struct Row {
        const char* what;
        const char* spUri;
        std::uint32_t commitment;
        bool format;
        const char* expectedSdop;
    };
    const Row rows[] = {
        {"policy with URI, commitment, format", "http://127.0.0.1/policy", 5, true,
         "DataObjectFormat CommitmentTypeIndication"},
        {"policy without URI, no commitment", nullptr, 0, true, "DataObjectFormat"},
        {"commitment only", nullptr, 1, false, "CommitmentTypeIndication"},
        {"nothing: the element stays empty", nullptr, 0, false, ""},
    };
    for (const Row& r : rows) {
        const std::string text = sign(kEnveloping, 2, [&](MVxmlCtx& x, MVxmlRef& ref) {
            // A format row also switches the policy on, so the second row has a policy without
            // URI. The fields below are filled in for every row, so the last two rows also show
            // that they are not written while policySet is false.
            x.policySet = r.spUri != nullptr || r.format;
            x.policyId = "1.2.3";
            x.policyHashAlgo = LV_HASH_DHF_ALGO_SHA256;
            // 44 base64 characters with one padding sign give 32 bytes, the length of a SHA-256
            // digest. The value must come back unchanged in SigPolicyHash.
            x.policyHash = "q1w2e3r4t5y6u7i8o9p0q1w2e3r4t5y6u7i8o9p0q1w=";
            x.policyQualifier = r.spUri != nullptr ? r.spUri : "";
            x.commitmentSet = r.commitment != 0;
            x.commitmentType = r.commitment;
            if (r.format) {
                DataObjectFormat* f = ref.getDataObjectFormat();
                f->hasMimeType = true;
                f->mimeType = "text/xml";
                f->hasDescription = true;
                f->description = "the data";
            }
        });
        ASSERT_FALSE(text.empty()) << r.what;
        EXPECT_TRUE(xmlsecVerifies(text)) << r.what << "\n" << s_last;
        EXPECT_EQ(1, ourVerdict(text)) << r.what;
        xmltest::LoadedDoc d(text);
        xmlNode* sp = xmltest::findElement(d.root(), "SignedProperties");
        // This also proves that SignedDataObjectProperties exists, which the next check cannot do
        // for the row that expects no children.
        EXPECT_EQ("SignedSignatureProperties SignedDataObjectProperties", childNames(sp)) << r.what;
        xmlNode* sdop = xmltest::findElement(sp, "SignedDataObjectProperties");
        EXPECT_EQ(r.expectedSdop, childNames(sdop)) << r.what;
        xmlNode* ssp = xmltest::findElement(sp, "SignedSignatureProperties");
        if (r.spUri != nullptr || r.format) {
            EXPECT_EQ("SigningTime SigningCertificateV2 SignaturePolicyIdentifier", childNames(ssp)) << r.what;
            xmlNode* id = xmltest::findElement(xmltest::findElement(ssp, "SigPolicyId"), "Identifier");
            // The dotted identifier is written as a URN, so "1.2.3" becomes "urn:oid:1.2.3" and
            // the Qualifier has to say so.
            EXPECT_EQ("urn:oid:1.2.3", textOf(id));
            EXPECT_EQ("OIDAsURN", attrOf(id, "Qualifier"));
            EXPECT_EQ("q1w2e3r4t5y6u7i8o9p0q1w2e3r4t5y6u7i8o9p0q1w=",
                      textOf(xmltest::findElement(xmltest::findElement(ssp, "SigPolicyHash"), "DigestValue")));
            xmlNode* spuri = xmltest::findElement(ssp, "SPURI");
            // SPURI is present even without a URI; it is then empty, which textOf reports as ""
            // and not "(none)".
            ASSERT_NE(nullptr, spuri) << r.what;
            EXPECT_EQ(r.spUri != nullptr ? r.spUri : "", textOf(spuri)) << r.what;
        } else {
            EXPECT_EQ("SigningTime SigningCertificateV2", childNames(ssp)) << r.what;
        }
        if (r.format) {
            xmlNode* dof = xmltest::findElement(sdop, "DataObjectFormat");
            // The lambda set the MIME type first, so the order comes from the writer and not from
            // the order of assignment.
            EXPECT_EQ("Description MimeType", childNames(dof));
            EXPECT_EQ("text/xml", textOf(xmltest::findElement(dof, "MimeType")));
            // It names the data reference, the first one.
            EXPECT_EQ("#" + attrOf(xmltest::findElement(d.root(), "Reference"), "Id"), attrOf(dof, "ObjectReference"));
        }
        if (r.commitment != 0) {
            // The table uses only types 5 and 1, so a new row with another type needs its own URI
            // here.
            EXPECT_EQ(std::string(r.commitment == 5 ? XML_ETSI_PROOF_OF_APPROVAL : XML_ETSI_PROOF_OF_ORIGIN),
                      textOf(xmltest::findElement(xmltest::findElement(sdop, "CommitmentTypeId"), "Identifier")));
        }
    }
}

TEST_F(XadesWriter, RefusalsLeaveTheDocumentUntouched)
{
    // Option 45 outside 1 and 2 gives no properties at all: 100.
    for (int form : {0, 3, -1}) {
        int code = -1;
        // resultNode is already set for the enveloped shape, so the empty text comes from the
        // return code and not from a missing node.
        EXPECT_EQ("", sign(kEnveloped, form, &code)) << form;
        EXPECT_EQ(100, code) << form;
    }
    // A commitment type outside 1..6 is an internal fault.
    EXPECT_THROW(sign(kEnveloping, 1,
                      [](MVxmlCtx& x, MVxmlRef&) {
                          // 7 is the first value above the range. Form 1 is valid, so the
                          // exception can only come from the commitment, and it leaves sign()
                          // without any result code.
                          x.commitmentSet = true;
                          x.commitmentType = 7;
                      }),
                 ZirizException);
}

TEST_F(XadesWriter, UnsignedPropertiesContainersAreMadeOnceAndOnlyInsideTheSignature)
{
    // The first row sets traps: the prefix xades is bound to a foreign namespace, and a
    // QualifyingProperties element stands outside the signature. The second already has a
    // container that must be reused.
    struct Row {
        const char* what;
        const char* xml;
        bool expectNewObject;
    };
    const Row rows[] = {
        {"bare signature without Id",
         "<r xmlns:xades=\"urn:wrong\"><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/>"
         "<xades:QualifyingProperties/></r>",
         true},
        {"signature with qualifying properties",
         "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"S\"><ds:Object>"
         "<xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.1.1#\" Target=\"#S\"/>"
         "</ds:Object></ds:Signature>",
         false},
    };
    for (const Row& r : rows) {
        xmltest::LoadedDoc d(r.xml);
        xmlNode* sig = xmltest::findElement(d.root(), "Signature");
        ASSERT_NE(nullptr, sig);
        MVxmlCtx x;
        xmlNode* usp = XmlSigCreator::addUnsignedSignatureProperties(&x, sig);
        ASSERT_NE(nullptr, usp);
        const std::string once = saved(d.root());
        // The second call must return the same node and leave the serialized document as it was,
        // so repeated calls do not pile up containers.
        EXPECT_EQ(usp, XmlSigCreator::addUnsignedSignatureProperties(&x, sig)) << r.what;
        EXPECT_EQ(once, saved(d.root())) << r.what;
        // Two steps up: UnsignedSignatureProperties, UnsignedProperties, QualifyingProperties.
        xmlNode* qp = usp->parent->parent;
        ASSERT_TRUE(XmlCheckNodeName(qp, "QualifyingProperties", nullptr));
        // The path is QualifyingProperties, Object, Signature. The decoy element in the first row
        // would fail here, since its parent is the root r.
        EXPECT_EQ(sig, qp->parent->parent) << r.what;
        if (r.expectNewObject) {
            EXPECT_EQ(std::string(XML_NS_ETSI_V132), XmlGetNodeNsHref(qp)) << r.what;
            // The bare signature had no Id, so one had to be generated for Target to refer to.
            EXPECT_EQ(0u, attrOf(sig, "Id").rfind("Sgn_", 0)) << r.what;
            EXPECT_EQ("#" + attrOf(sig, "Id"), attrOf(qp, "Target")) << r.what;
        } else {
            // A 1.1.1 signature keeps its namespace.
            EXPECT_EQ(std::string(XML_NS_ETSI_V111), XmlGetNodeNsHref(usp)) << r.what;
        }
    }
}

}  // namespace
