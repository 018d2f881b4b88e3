// Signatures made here: enveloped, enveloping and detached signatures of every
// key kind and hash pass `xmlsec1 --verify --trusted-pem` and our own parser's
// verification, and one changed octet fails both. The DSA and ECDSA halves
// have the group order's width whatever the hash. The signature context adds
// parallel signatures and counter-signatures that xmlsec1 verifies, saves
// documents and signed objects, and refuses what it cannot make.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "File.h"
#include "MemFile.h"
#include "pkcs8.h"
#include "xmlb64transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"
#include "suite_need.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

struct Key {
    const char* name;
    const char* make;  // openssl command writing <name>.key
};

const Key kKeys[] = {
    {"rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key"},
    {"p256", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.key"},
    {"p384", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.key"},
    {"p521", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-521 -out p521.key"},
    {"dsa1024", "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt "
                "dsa_paramgen_q_bits:160 -out dsa1024.par && openssl genpkey -paramfile dsa1024.par -out dsa1024.key"},
    {"dsa2048", "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt "
                "dsa_paramgen_q_bits:256 -out dsa2048.par && openssl genpkey -paramfile dsa2048.par -out dsa2048.key"},
};

const char kData[] = "<Doc xmlns=\"urn:doc\" xmlns:p=\"urn:p\"><Data Id=\"d\"><!-- c --><p:x>hello</p:x></Data>"
                     "<Other>world</Other></Doc>";
const char kDetached[] = "detached data\n";

// xmlsec1 finds a signature by its Id only when told to register it.
const std::string kSignatureIds = "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:Signature ";

enum Form { kEnveloped, kEnveloping, kDetachedForm };

const char* formName(Form f)
{
    return f == kEnveloped ? "enveloped" : f == kEnveloping ? "enveloping" : "detached";
}

class XmlSigCreate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        suitetest::writeFile(s_dir->file("data.txt"), std::string(kDetached));
        s_ok = suitetest::run(*s_dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt "
                                      "-subj /CN=ca -days 2 2>/dev/null");
        for (const Key& k : kKeys) {
            const std::string n = k.name;
            s_ok = s_ok && suitetest::run(*s_dir, std::string(k.make) + " 2>/dev/null && openssl req -new -key " + n +
                                                      ".key -out " + n + ".csr -subj /CN=" + n +
                                                      " && openssl x509 -req -in " + n +
                                                      ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out " +
                                                      n + ".crt 2>/dev/null && openssl x509 -in " + n +
                                                      ".crt -outform DER -out " + n + ".der && openssl pkcs8 -topk8 "
                                                      "-nocrypt -in " + n + ".key -outform DER -out " + n + ".p8");
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << "key material"; }

    static std::string file(const std::string& n) { return s_dir->file(n); }

    // A core context signing with key `name` and hash `hash`.
    static std::unique_ptr<MRVctx> signer(const std::string& name, LvHashAlgo hash)
    {
        auto ctx = std::make_unique<MRVctx>();
        const Bytes key = suitetest::readFile(file(name + ".p8"));
        KeyManager& km = ctx->keyManager;
        if (name.compare(0, 3, "dsa") == 0) {
            PrivateKeyInfo info;
            EXPECT_GT(info.readFromBuff(reinterpret_cast<const char*>(key.data()), static_cast<long>(key.size()), 0), 0);
            km.dsaKey.reset(new DSAPrivateKey);
            EXPECT_EQ(0, info.getDSA(*km.dsaKey));
        } else {
            EXPECT_EQ(0, km.loadSoftwareKey(key.data(), key.size()));
        }
        const Bytes der = suitetest::readFile(file(name + ".der"));
        auto cert = std::make_shared<SignedCertificate>();
        EXPECT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        km.signCert = cert;
        km.signKeyScheme = KeyManager::getKeyScheme(*cert);
        ctx->cfgManager.setHashAlgo(hash, true, false);
        return ctx;
    }

    static MVxmlDoc* xmlDocument(MVxmlCtx& x, const std::string& text, const char* name = "doc.xml")
    {
        MemFile* f = new MemFile();
        f->write(text.size(), text.data());
        f->set_pos(0);
        auto* d = new MVxmlDoc(&x, XML_DOC_XML, f, true, true, name);
        x.documents.AddTail(d);
        return d;
    }
    static MVxmlDoc* binaryDocument(MVxmlCtx& x, const std::string& path, const char* name)
    {
        File* f = new File();
        EXPECT_EQ(0, f->open(path.c_str(), "rb"));
        auto* d = new MVxmlDoc(&x, XML_DOC_BINARY, f, true, false, name);
        x.documents.AddTail(d);
        return d;
    }
    static MVxmlRef* reference(MVxmlDoc* d, const char* uri, bool enveloped, const char* type)
    {
        auto* r = new MVxmlRef(d, uri, enveloped, type);
        d->references.AddTail(r);
        return r;
    }

    static std::string saved(xmlNode* node)
    {
        MemFile out;
        EXPECT_EQ(0, MVxmlCtx::save(&out, node, false));
        return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
    }

    // Signs one form; the saved result, empty when signing failed.
    static std::string signForm(const std::string& key, LvHashAlgo hash, Form form, int* code = nullptr)
    {
        auto ctx = signer(key, hash);
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* doc = nullptr;
        if (form == kDetachedForm) {
            doc = binaryDocument(x, file("data.txt"), "data.txt");
            x.creator().addReference(reference(doc, "data.txt", false, nullptr));
        } else {
            doc = xmlDocument(x, kData);
            EXPECT_EQ(0, doc->ensureParsed(ctx.get()));
            if (form == kEnveloped) {
                x.signatureParent = doc->tree->getRoot();
                x.resultNode = doc->tree->getRoot();
                x.creator().addReference(reference(doc, "", true, nullptr));
            } else {
                x.creator().addReference(reference(doc, "", false, XML_REFERENCE_OBJECT));
            }
        }
        const int rc = x.sign(ctx.get(), false);
        if (code != nullptr)
            *code = rc;
        if (rc != 0 || x.resultNode == nullptr)
            return std::string();
        return saved(x.resultNode);
    }

    static bool xmlsecVerifies(const std::string& text, const std::string& extra = std::string())
    {
        suitetest::writeFile(file("v.xml"), text);
        return suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id urn:doc:Data " + extra +
                                          " v.xml 2>&1", s_lastXmlsec);
    }

    // Our own verdict: every reference matches and the value verifies.
    static int ourVerdict(const std::string& text, const char* signatureId = nullptr)
    {
        xmltest::LoadedDoc d(text);
        if (d.root() == nullptr)
            return -100;
        MVxmlDocs docs(true);
        File* f = new File();
        EXPECT_EQ(0, f->open(file("data.txt").c_str(), "rb"));
        docs.AddTail(new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, "data.txt"));
        xmlNode* sig = nullptr;
        if (signatureId != nullptr)
            XmlSignature::findIdNode(d.root(), signatureId, &sig);
        else
            sig = xmltest::findElement(d.root(), "Signature");
        XmlSigParser parser(nullptr, d.root(), docs, true, false);
        MRVctx ctx;
        const int rc = parser.processSignature(&ctx, sig);
        if (rc != 0)
            return -100 - rc;
        return parser.verifySignatureValue();
    }

    static std::string signatureValue(const std::string& text)
    {
        xmltest::LoadedDoc d(text);
        xmlNode* v = xmltest::findElement(d.root(), "SignatureValue");
        if (v == nullptr)
            return std::string();
        xmlChar* c = xmlNodeGetContent(v);
        XmlB64MemoryTransform b64(true);
        b64.execute(c, 0);
        xmlFree(c);
        return b64.output();
    }

    static std::string attributeOf(const std::string& text, const char* element, const char* attr)
    {
        xmltest::LoadedDoc d(text);
        xmlNode* e = xmltest::findElement(d.root(), element);
        if (e == nullptr)
            return "(none)";
        xmlChar* v = xmlGetProp(e, reinterpret_cast<const xmlChar*>(attr));
        std::string out = v != nullptr ? reinterpret_cast<const char*>(v) : "(none)";
        xmlFree(v);
        return out;
    }

    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
    // What the last xmlsec1 run printed.
    static std::string s_lastXmlsec;
};

suitetest::ScratchDir* XmlSigCreate::s_dir = nullptr;
bool XmlSigCreate::s_ok = false;
std::string XmlSigCreate::s_lastXmlsec;

// A byte of the signed data changed: "hello" becomes "hellp", the detached
// file's text changes.
std::string tampered(const std::string& text, Form form)
{
    std::string t = text;
    if (form == kDetachedForm)
        return t;
    const std::size_t at = t.find("hello");
    if (at != std::string::npos)
        t[at + 4] = 'p';
    return t;
}

TEST_F(XmlSigCreate, EveryAlgorithmAndFormVerifiesInXmlsecAndHere)
{
    struct Row {
        const char* key;
        LvHashAlgo hash;
        const char* method;
    };
    const Row rows[] = {
        {"rsa", LV_HASH_DHF_ALGO_SHA1, XML_ALGO_RSASHA1},
        {"rsa", LV_HASH_DHF_ALGO_SHA256, XML_ALGO_RSASHA256},
        {"rsa", LV_HASH_DHF_ALGO_SHA384, XML_ALGO_RSASHA384},
        {"rsa", LV_HASH_DHF_ALGO_SHA512, XML_ALGO_RSASHA512},
        {"p256", LV_HASH_DHF_ALGO_SHA256, XML_ALGO_ECDSASHA256},
        {"p384", LV_HASH_DHF_ALGO_SHA384, XML_ALGO_ECDSASHA384},
        {"p521", LV_HASH_DHF_ALGO_SHA512, XML_ALGO_ECDSASHA512},
        {"dsa1024", LV_HASH_DHF_ALGO_SHA1, XML_ALGO_DSS},
        {"dsa2048", LV_HASH_DHF_ALGO_SHA256, XML_ALGO_DSS_SHA256},
    };
    for (const Row& r : rows) {
        for (Form form : {kEnveloped, kEnveloping, kDetachedForm}) {
            const std::string what = std::string(r.key) + " " + r.method + " " + formName(form);
            int code = -1;
            const std::string text = signForm(r.key, r.hash, form, &code);
            ASSERT_EQ(0, code) << what;
            EXPECT_EQ(r.method, attributeOf(text, "SignatureMethod", "Algorithm")) << what;
            EXPECT_TRUE(xmlsecVerifies(text)) << what << "\n" << text;
            EXPECT_EQ(1, ourVerdict(text)) << what;
            if (form == kDetachedForm) {
                suitetest::writeFile(file("data.txt"), std::string("detached dat4\n"));
                EXPECT_FALSE(xmlsecVerifies(text)) << what;
                EXPECT_EQ(-2, ourVerdict(text)) << what;
                suitetest::writeFile(file("data.txt"), std::string(kDetached));
            } else {
                const std::string bad = tampered(text, form);
                ASSERT_NE(bad, text);
                EXPECT_FALSE(xmlsecVerifies(bad)) << what;
                EXPECT_EQ(-2, ourVerdict(bad)) << what;
            }
        }
    }
}

TEST_F(XmlSigCreate, SignatureHalvesHaveTheGroupOrdersWidth)
{
    struct Row {
        const char* key;
        LvHashAlgo hash;
        std::size_t half;
    };
    // The hash never sets the width: P-256 with SHA-512 keeps 32-octet halves,
    // P-521 with SHA-256 has 66.
    const Row rows[] = {
        {"p256", LV_HASH_DHF_ALGO_SHA512, 32}, {"p256", LV_HASH_DHF_ALGO_SHA1, 32},
        {"p384", LV_HASH_DHF_ALGO_SHA256, 48}, {"p521", LV_HASH_DHF_ALGO_SHA256, 66},
        {"dsa1024", LV_HASH_DHF_ALGO_SHA1, 20}, {"dsa2048", LV_HASH_DHF_ALGO_SHA256, 32},
    };
    for (const Row& r : rows) {
        const std::string what = std::string(r.key) + " hash " + std::to_string(static_cast<int>(r.hash));
        // Several signatures, so that short r or s values are met as well.
        for (int i = 0; i < 4; ++i) {
            const std::string text = signForm(r.key, r.hash, kEnveloping);
            ASSERT_FALSE(text.empty()) << what;
            EXPECT_EQ(2 * r.half, signatureValue(text).size()) << what;
            if (i == 0) {
                EXPECT_TRUE(xmlsecVerifies(text)) << what;
            }
            EXPECT_EQ(1, ourVerdict(text)) << what;
        }
    }
}

TEST_F(XmlSigCreate, TransformsOfReferencesVerifyInXmlsec)
{
    // Each row: the reference made on the data document and its parameters.
    struct Row {
        const char* what;
        const char* uri;
        bool enveloped;
        std::vector<std::pair<XmlTransformType, std::string>> transforms;
        XmlTransformType signedInfo;
        const char* signedInfoPrefixes;
    };
    const Row rows[] = {
        {"enveloped, exclusive", "", true, {{XML_TRANSFORM_EXC_C14N, ""}}, XML_TRANSFORM_EXC_C14N, nullptr},
        {"enveloped, exclusive with prefixes", "", true, {{XML_TRANSFORM_EXC_C14N, "p"}}, XML_TRANSFORM_EXC_C14N, "ds p"},
        {"enveloped XPath form", "", true, {{XML_TRANSFORM_ENVELOPED_XPATH, ""}}, XML_TRANSFORM_C14N, nullptr},
        {"element, inclusive", "#d", false, {}, XML_TRANSFORM_C14N, nullptr},
        {"element, with comments", "#d", false, {{XML_TRANSFORM_C14N_WC, ""}}, XML_TRANSFORM_C14N_WC, nullptr},
        {"element by xpointer, with comments", "#xpointer(id('d'))", false, {{XML_TRANSFORM_C14N_WC, ""}},
         XML_TRANSFORM_EXC_C14N_WC, nullptr},
        {"element, exclusive with prefix", "#d", false, {{XML_TRANSFORM_EXC_C14N, "p"}}, XML_TRANSFORM_C14N, nullptr},
        {"XPath on the document", "", true, {{XML_TRANSFORM_XPATH, "not(ancestor-or-self::ds:Signature) and "
                                                                   "not(ancestor-or-self::*[local-name()='Other'])"}},
         XML_TRANSFORM_C14N, nullptr},
        {"XPath then exclusive", "", true, {{XML_TRANSFORM_ENVELOPED_XPATH, ""}, {XML_TRANSFORM_EXC_C14N, ""}},
         XML_TRANSFORM_EXC_C14N, nullptr},
    };
    for (const Row& r : rows) {
        auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* doc = xmlDocument(x, kData);
        ASSERT_EQ(0, doc->ensureParsed(ctx.get()));
        x.signatureParent = x.resultNode = doc->tree->getRoot();
        MVxmlRef* ref = reference(doc, r.uri, r.enveloped, nullptr);
        for (const auto& t : r.transforms)
            ASSERT_EQ(0, ref->addTransform(t.first, t.second.c_str(), static_cast<long>(t.second.size()))) << r.what;
        x.creator().addReference(ref);
        ASSERT_EQ(0, x.setSignedInfoCanonMethod(r.signedInfo, r.signedInfoPrefixes));
        ASSERT_EQ(0, x.sign(ctx.get(), false)) << r.what << "\n" << xmltest::reportOf(*ctx);
        const std::string text = saved(x.resultNode);
        EXPECT_TRUE(xmlsecVerifies(text)) << r.what << "\n" << text;
        EXPECT_EQ(1, ourVerdict(text)) << r.what;
        const std::string bad = tampered(text, kEnveloped);
        EXPECT_FALSE(xmlsecVerifies(bad)) << r.what;
        EXPECT_EQ(-2, ourVerdict(bad)) << r.what;
    }
}

TEST_F(XmlSigCreate, LayoutOfTheSignature)
{
    auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
    MVxmlCtx x;
    x.signatureType = XML_SIG_PLAIN;
    x.keyInfoFlags = XML_KI_KEYVALUE | XML_KI_ISSUERSERIAL | XML_KI_CERTIFICATE | XML_KI_WSSE;
    MVxmlDoc* a = xmlDocument(x, "<a>one</a>", "a.xml");
    MVxmlDoc* b = binaryDocument(x, file("data.txt"), "data.txt");
    x.creator().addReference(reference(a, "", false, XML_REFERENCE_OBJECT));
    x.creator().addReference(reference(b, "", false, XML_REFERENCE_OBJECT));
    MVxmlDoc* ext = binaryDocument(x, file("data.txt"), "other.bin");
    MVxmlRef* external = reference(ext, "other.bin", false, nullptr);
    external->setDetachedReferenceHash(LV_HASH_DHF_ALGO_SHA1, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", "other.bin");
    x.creator().addReference(external);
    ASSERT_EQ(0, x.setSignedInfoCanonMethod(XML_TRANSFORM_EXC_C14N, ""));
    ASSERT_EQ(0, x.sign(ctx.get(), false)) << xmltest::reportOf(*ctx);
    const std::string text = saved(x.resultNode);

    xmltest::LoadedDoc d(text);
    std::vector<std::string> order;
    for (xmlNode* c = XmlGetNextElementNode(d.root()->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        order.push_back(reinterpret_cast<const char*>(c->name));
    EXPECT_EQ((std::vector<std::string>{"SignedInfo", "SignatureValue", "KeyInfo", "Object", "Object"}), order);
    // Ids from the context: prefix, clock, "_" and a counter.
    for (const char* e : {"Signature", "SignedInfo", "SignatureValue", "KeyInfo", "Reference"}) {
        const std::string id = attributeOf(text, e, "Id");
        EXPECT_NE(std::string::npos, id.find('_')) << e << " " << id;
    }
    EXPECT_EQ(0u, attributeOf(text, "Signature", "Id").find("Sgn_"));
    EXPECT_EQ(0u, attributeOf(text, "Object", "Id").find("Obj_"));
    EXPECT_EQ("text/xml", attributeOf(text, "Object", "MimeType"));
    // The second object is the Base64 of the binary data.
    xmlNode* second = XmlGetNextElementNode(xmltest::findElement(d.root(), "Object")->next);
    ASSERT_NE(nullptr, second);
    xmlChar* enc = xmlGetProp(second, reinterpret_cast<const xmlChar*>("Encoding"));
    EXPECT_STREQ(XML_ENCODING_B64, reinterpret_cast<const char*>(enc));
    xmlFree(enc);
    // No ec:InclusiveNamespaces under an empty SignedInfo prefix list.
    xmlNode* method = xmltest::findElement(d.root(), "CanonicalizationMethod");
    EXPECT_EQ(nullptr, XmlGetNextElementNode(method->children));
    // The supplied SHA-1 digest keeps its own method under a SHA-256 profile.
    EXPECT_NE(std::string::npos,
              text.find("URI=\"other.bin\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
                        "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue>"));
    // KeyInfo: key value, token reference, then certificate and issuer-serial.
    std::vector<std::string> keyInfo;
    for (xmlNode* c = XmlGetNextElementNode(xmltest::findElement(d.root(), "KeyInfo")->children); c != nullptr;
         c = XmlGetNextElementNode(c->next))
        keyInfo.push_back(reinterpret_cast<const char*>(c->name));
    EXPECT_EQ((std::vector<std::string>{"KeyValue", "SecurityTokenReference", "X509Data"}), keyInfo);
    std::string serial;
    suitetest::run(*s_dir, "openssl x509 -in rsa.crt -noout -serial | cut -d= -f2 | tr -d '\\n' > s.txt && "
                           "/usr/bin/python3 -c \"print(int(open('s.txt').read(),16), end='')\" > sd.txt");
    Bytes sd = suitetest::readFile(file("sd.txt"));
    serial.assign(sd.begin(), sd.end());
    EXPECT_NE(std::string::npos, text.find("<ds:X509SerialNumber>" + serial + "</ds:X509SerialNumber>")) << serial;
    // The modulus written is the certificate's.
    std::string modulus;
    suitetest::run(*s_dir, "openssl x509 -in rsa.crt -noout -modulus | cut -d= -f2 | xxd -r -p | base64 -w0 > m.txt");
    Bytes m = suitetest::readFile(file("m.txt"));
    modulus.assign(m.begin(), m.end());
    EXPECT_NE(std::string::npos, text.find("<ds:Modulus>" + modulus + "</ds:Modulus>"));
    EXPECT_NE(std::string::npos, text.find("<ds:Exponent>AQAB</ds:Exponent>"));
}

TEST_F(XmlSigCreate, RefusedRequests)
{
    struct Row {
        const char* what;
        const char* key;
        LvHashAlgo hash;
        int signatureType;
        unsigned keyInfoFlags;
        bool withCertificate;
        bool withReference;
        int expected;
    };
    const Row rows[] = {
        {"no signing certificate", "rsa", LV_HASH_DHF_ALGO_SHA256, 0, 4, false, true, 30},
        {"no reference", "rsa", LV_HASH_DHF_ALGO_SHA256, 0, 4, true, false, 113},
        {"RSA with SHA-224", "rsa", LV_HASH_DHF_ALGO_SHA224, 0, 4, true, true, 137},
        {"DSA with SHA-512", "dsa2048", LV_HASH_DHF_ALGO_SHA512, 0, 4, true, true, 137},
        {"ECDSA key value", "p256", LV_HASH_DHF_ALGO_SHA256, 0, 1, true, true, 137},
    };
    for (const Row& r : rows) {
        auto ctx = signer(r.key, r.hash);
        if (!r.withCertificate)
            ctx->keyManager.signCert.reset();
        MVxmlCtx x;
        x.signatureType = static_cast<std::uint32_t>(r.signatureType);
        x.keyInfoFlags = r.keyInfoFlags;
        MVxmlDoc* doc = xmlDocument(x, kData);
        ASSERT_EQ(0, doc->ensureParsed(ctx.get()));
        xmlNode* root = doc->tree->getRoot();
        x.signatureParent = x.resultNode = root;
        if (r.withReference)
            x.creator().addReference(reference(doc, "", true, nullptr));
        EXPECT_EQ(r.expected, x.sign(ctx.get(), false)) << r.what;
        // Nothing of a failed signature is left in the document.
        EXPECT_EQ(kData, saved(root).substr(saved(root).find("<Doc"), std::strlen(kData))) << r.what;
        EXPECT_EQ(std::string::npos, saved(root).find("Signature")) << r.what;
    }
    MVxmlCtx x;
    EXPECT_EQ(20, x.creator().addReference(nullptr));
    EXPECT_EQ(20, x.setSignedInfoCanonMethod(XML_TRANSFORM_XPATH, nullptr));
    EXPECT_EQ(20, x.setSignedInfoCanonMethod(XML_TRANSFORM_BASE64, nullptr));
}

TEST_F(XmlSigCreate, ParallelSignatureBesideAnExistingOne)
{
    const std::string first = signForm("p256", LV_HASH_DHF_ALGO_SHA256, kDetachedForm);
    ASSERT_FALSE(first.empty());
    auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
    MVxmlCtx x;
    x.signatureType = XML_SIG_PLAIN;
    MVxmlDoc* signedDoc = xmlDocument(x, first, "sig.xml");
    binaryDocument(x, file("data.txt"), "data.txt");
    ASSERT_EQ(0, x.addSign(ctx.get(), signedDoc, false)) << xmltest::reportOf(*ctx);
    ASSERT_NE(nullptr, x.resultNode);
    EXPECT_STREQ("Signatures", reinterpret_cast<const char*>(x.resultNode->name));
    const std::string both = saved(x.resultNode);
    xmltest::LoadedDoc d(both);
    std::vector<std::string> ids;
    for (xmlNode* c = XmlGetNextElementNode(d.root()->children); c != nullptr; c = XmlGetNextElementNode(c->next)) {
        xmlChar* id = xmlGetProp(c, reinterpret_cast<const xmlChar*>("Id"));
        ids.push_back(reinterpret_cast<const char*>(id));
        xmlFree(id);
    }
    ASSERT_EQ(2u, ids.size());
    for (const std::string& id : ids) {
        EXPECT_TRUE(xmlsecVerifies(both, kSignatureIds + "--node-id " + id)) << id << "\n" << s_lastXmlsec;
        EXPECT_EQ(1, ourVerdict(both, id.c_str())) << id;
    }

    // A third signature on the "Signatures" document becomes its last child.
    MVxmlCtx y;
    y.signatureType = XML_SIG_PLAIN;
    MVxmlDoc* list = xmlDocument(y, both, "both.xml");
    binaryDocument(y, file("data.txt"), "data.txt");
    ASSERT_EQ(0, y.addSign(ctx.get(), list, false)) << xmltest::reportOf(*ctx);
    const std::string three = saved(y.resultNode);
    xmltest::LoadedDoc t(three);
    int count = 0;
    xmlNode* last = nullptr;
    for (xmlNode* c = XmlGetNextElementNode(t.root()->children); c != nullptr; c = XmlGetNextElementNode(c->next)) {
        ++count;
        last = c;
    }
    EXPECT_EQ(3, count);
    xmlChar* lastId = xmlGetProp(last, reinterpret_cast<const xmlChar*>("Id"));
    EXPECT_TRUE(xmlsecVerifies(three, kSignatureIds + "--node-id " + reinterpret_cast<const char*>(lastId)));
    xmlFree(lastId);
}

TEST_F(XmlSigCreate, ParallelSignatureRefusals)
{
    auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
    const std::string detached = signForm("rsa", LV_HASH_DHF_ALGO_SHA256, kDetachedForm);
    const std::string enveloped = signForm("rsa", LV_HASH_DHF_ALGO_SHA256, kEnveloped);
    {
        // Two loaded documents, neither named like the URI.
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* s = xmlDocument(x, detached, "sig.xml");
        binaryDocument(x, file("data.txt"), "one.bin");
        binaryDocument(x, file("data.txt"), "two.bin");
        EXPECT_EQ(89, x.addSign(ctx.get(), s, false));
        EXPECT_NE(std::string::npos, xmltest::reportOf(*ctx).find("błąd otwarcia odłączonego pliku"));
    }
    {
        // No detached document at all.
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* s = xmlDocument(x, detached, "sig.xml");
        EXPECT_EQ(89, x.addSign(ctx.get(), s, false));
        EXPECT_NE(std::string::npos, xmltest::reportOf(*ctx).find("błąd otwarcia odłączonego pliku: data.txt"));
    }
    {
        // The root is not a signature (an enveloped signature's document).
        MVxmlCtx x;
        MVxmlDoc* s = xmlDocument(x, enveloped, "sig.xml");
        EXPECT_EQ(89, x.addSign(ctx.get(), s, false));
    }
    {
        MVxmlCtx x;
        MVxmlDoc* s = xmlDocument(x, "<Signatures><other/></Signatures>", "sig.xml");
        EXPECT_EQ(89, x.addSign(ctx.get(), s, false));
        EXPECT_NE(std::string::npos, xmltest::reportOf(*ctx).find("brak elementu ds:Signature"));
    }
}

TEST_F(XmlSigCreate, CounterSignatureSignsTheSignatureValue)
{
    const std::string outer = signForm("rsa", LV_HASH_DHF_ALGO_SHA256, kEnveloped);
    ASSERT_FALSE(outer.empty());
    auto ctx = signer("p384", LV_HASH_DHF_ALGO_SHA384);
    MVxmlCtx x;
    x.signatureType = XML_SIG_PLAIN;
    MVxmlDoc* doc = xmlDocument(x, outer);
    ASSERT_EQ(0, doc->ensureParsed(ctx.get()));
    x.currentDocument = doc;
    x.resultNode = doc->tree->getRoot();
    xmlNode* signature = xmltest::findElement(doc->tree->getRoot(), "Signature");
    ASSERT_EQ(0, x.countersign(ctx.get(), signature, false)) << xmltest::reportOf(*ctx);
    const std::string text = saved(x.resultNode);
    // The counter-signature sits in xades:CounterSignature and names the
    // countersigned value by its Type.
    EXPECT_NE(std::string::npos, text.find("<xades:UnsignedSignatureProperties><xades:CounterSignature><ds:Signature"));
    EXPECT_NE(std::string::npos, text.find(std::string("Type=\"") + XML_ETSI_COUNTERSIGNATURE + "\""));
    const std::string valueId = attributeOf(text, "SignatureValue", "Id");
    EXPECT_NE(std::string::npos, text.find("URI=\"#" + valueId + "\""));

    xmltest::LoadedDoc d(text);
    xmlNode* outerSig = xmltest::findElement(d.root(), "Signature");
    xmlNode* inner = xmltest::findElement(outerSig->children, "Signature");
    ASSERT_NE(nullptr, inner);
    xmlChar* innerId = xmlGetProp(inner, reinterpret_cast<const xmlChar*>("Id"));
    const std::string id = reinterpret_cast<const char*>(innerId);
    xmlFree(innerId);
    const std::string ids = kSignatureIds + "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:SignatureValue ";
    // Both the outer signature (the counter-signature is left out with it)
    // and the counter-signature verify.
    EXPECT_TRUE(xmlsecVerifies(text)) << text;
    EXPECT_EQ(1, ourVerdict(text));
    EXPECT_TRUE(xmlsecVerifies(text, ids + "--node-id " + id)) << s_lastXmlsec;
    EXPECT_EQ(1, ourVerdict(text, id.c_str()));
    // A changed countersigned value fails the counter-signature.
    std::string bad = text;
    const std::size_t at = bad.find("<ds:SignatureValue");
    const std::size_t v = bad.find('>', at) + 5;
    bad[v] = bad[v] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(xmlsecVerifies(bad, ids + "--node-id " + id));
    EXPECT_EQ(-2, ourVerdict(bad, id.c_str()));

    EXPECT_EQ(20, x.countersign(ctx.get(), nullptr, false));
}

TEST_F(XmlSigCreate, SavingDocumentsAndSignedObjects)
{
    // A document is written whole, whichever node is given.
    {
        MVxmlCtx x;
        MVxmlDoc* doc = xmlDocument(x, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b>x</b></a>");
        MRVctx ctx;
        ASSERT_EQ(0, doc->ensureParsed(&ctx));
        MemFile out;
        ASSERT_EQ(0, MVxmlCtx::save(&out, doc->tree->getRoot()->children, false));
        EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b>x</b></a>\n",
                  std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len)));
        EXPECT_EQ(20, MVxmlCtx::save(nullptr, doc->tree->getRoot(), false));
        EXPECT_EQ(20, MVxmlCtx::save(&out, nullptr, false));
    }

    // Two enveloping objects: an XML document and binary data.
    auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
    MVxmlCtx x;
    x.signatureType = XML_SIG_PLAIN;
    MVxmlDoc* a = xmlDocument(x, "<a xmlns=\"urn:a\">one &amp; two</a>", "a.xml");
    MVxmlDoc* b = binaryDocument(x, file("data.txt"), "data.txt");
    x.creator().addReference(reference(a, "", false, XML_REFERENCE_OBJECT));
    x.creator().addReference(reference(b, "", false, XML_REFERENCE_OBJECT));
    ASSERT_EQ(0, x.sign(ctx.get(), false));
    const std::string text = saved(x.resultNode);
    EXPECT_TRUE(xmlsecVerifies(text));

    MVxmlCtx reader;
    MVxmlDoc* doc = xmlDocument(reader, text, "sig.xml");
    ASSERT_EQ(0, doc->ensureParsed(ctx.get()));
    reader.currentDocument = doc;
    XmlSigParser parser(&reader, doc->tree->getRoot(), reader.documents, true, false);
    ASSERT_EQ(0, parser.processSignature(ctx.get(), doc->tree->getRoot()));
    long count = 5;
    EXPECT_EQ(0, MVxmlCtx::getObjCount(&parser, &count));
    EXPECT_EQ(7, count);
    MemFile first, second, none;
    ASSERT_EQ(0, reader.saveObjGF(&parser, 0, &first));
    EXPECT_EQ(std::string(XML_HEADER) + "<a xmlns=\"urn:a\">one &amp; two</a>",
              std::string(reinterpret_cast<const char*>(first.pBuf), static_cast<std::size_t>(first.len)));
    ASSERT_EQ(0, reader.saveObjGF(&parser, 1, &second));
    EXPECT_EQ(kDetached, std::string(reinterpret_cast<const char*>(second.pBuf), static_cast<std::size_t>(second.len)));
    EXPECT_EQ(20, reader.saveObjGF(&parser, 2, &none));
    EXPECT_EQ(20, reader.saveObjGF(&parser, -1, &none));
}

TEST_F(XmlSigCreate, NewIdentifiers)
{
    MVxmlCtx x;
    std::string a, b;
    x.getNewId("Sgn_", a);
    x.getNewId("Sgn_", b);
    EXPECT_EQ(0u, a.find("Sgn_"));
    EXPECT_EQ("_0", a.substr(a.size() - 2));
    EXPECT_EQ("_1", b.substr(b.size() - 2));
    EXPECT_NE(a, b);
}

TEST_F(XmlSigCreate, FormAndTimeStampArguments)
{
    MRVctx ctx;
    MVxmlCtx x;
    EXPECT_EQ(20, x.timestamp(&ctx, nullptr));
    EXPECT_EQ(20, x.archive(&ctx, 8192, nullptr));
    MVxmlDoc* doc = xmlDocument(x, kData);
    ASSERT_EQ(0, doc->ensureParsed(&ctx));
    x.resultNode = doc->tree->getRoot();
    EXPECT_EQ(0, x.timestamp(&ctx, nullptr));
    EXPECT_EQ(20, x.archive(&ctx, 4, nullptr));
    x.selectedSignatures.push_back(doc->tree->getRoot());
    // A selected element that is no signature is refused, not stamped.
    EXPECT_EQ(89, x.timestamp(&ctx, nullptr));
    EXPECT_EQ(89, x.archive(&ctx, 8192, nullptr));
    EXPECT_EQ(89, x.archive(&ctx, 16384, nullptr));
    // Encryption without references changes nothing.
    EXPECT_EQ(0, x.encrypt(&ctx, "a@example.org"));
    EXPECT_EQ(25, x.decrypt(&ctx));
}

// The Base64 text of enveloped binary content longer than one text node may
// be (libxml2's int lengths, lowered here) goes into the tree in pieces: the
// saved signature holds the whole text and verifies in xmlsec1 and here.
TEST_F(XmlSigCreate, EnvelopedBinaryTextInPiecesVerifies)
{
    ASSERT_TRUE(s_ok) << "openssl could not make the keys";
    std::string content(100000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 9);
    suitetest::writeFile(file("blob.bin"), content);
    std::string text;
    {
        xmltest::TextNodeLimit lowered(10007);
        auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* doc = binaryDocument(x, file("blob.bin"), "blob.bin");
        x.creator().addReference(reference(doc, "", false, XML_REFERENCE_OBJECT));
        ASSERT_EQ(0, x.sign(ctx.get(), false));
        xmlNode* object = xmltest::findElement(x.resultNode, "Object");
        ASSERT_NE(nullptr, object);
        std::size_t nodes = 0;
        for (xmlNode* t = object->children; t != nullptr; t = t->next, ++nodes)
            EXPECT_LE(xmlStrlen(t->content), 10007);
        EXPECT_GE(nodes, 13u);
        text = saved(x.resultNode);
    }
    std::string expected;
    ASSERT_TRUE(suitetest::run(*s_dir, "base64 -w0 blob.bin > blob.b64"));
    suitetest::Bytes b = suitetest::readFile(file("blob.b64"));
    expected.assign(b.begin(), b.end());
    EXPECT_NE(std::string::npos, text.find(">" + expected + "</"));
    EXPECT_TRUE(xmlsecVerifies(text)) << s_lastXmlsec;
    EXPECT_EQ(1, ourVerdict(text));
}

// A detached reference to a 1 GiB file is hashed as the file is read: signing
// and verifying it grow the peak resident set by far less than the file.
TEST_F(XmlSigCreate, DetachedGibibyteVerifiesInBoundedMemory)
{
    SUITE_SKIP_UNLESS(suitetest::freeBytes(s_dir->path()) >= (2ull << 30), "less than 2 GiB free for the 1 GiB file");
    const std::string path = file("big.bin");
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } removeAfter{path};
    {
        // Sparse, with a few written octets so that the data is not all zero.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(0, ftruncate(fileno(out), 1ll << 30));
        for (long long at : {0ll, (1ll << 29) + 7, (1ll << 30) - 1}) {
            ASSERT_EQ(0, std::fseek(out, static_cast<long>(at), SEEK_SET));
            ASSERT_EQ(1u, std::fwrite("x", 1, 1, out));
        }
        std::fclose(out);
    }
    std::string signature;
    {
        auto ctx = signer("rsa", LV_HASH_DHF_ALGO_SHA256);
        MVxmlCtx x;
        x.signatureType = XML_SIG_PLAIN;
        MVxmlDoc* doc = binaryDocument(x, path, "big.bin");
        x.creator().addReference(reference(doc, "big.bin", false, nullptr));
        ASSERT_EQ(0, x.sign(ctx.get(), false));
        signature = saved(x.resultNode);
    }
    // Writing 5 to clear_refs resets the peak (a kernel feature since 4.0).
    SUITE_SKIP_UNLESS(xmltest::resetPeakRss(), "the peak resident set cannot be reset here (/proc/self/clear_refs)");
    // The verdict of our verifier on `signature` against the file; -100 - code
    // when the signature does not parse.
    auto verify = [&]() {
        xmltest::LoadedDoc d(signature);
        if (d.root() == nullptr)
            return -100;
        MVxmlDocs docs(true);
        File* f = new File();
        EXPECT_EQ(0, f->open(path.c_str(), "rb"));
        docs.AddTail(new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, "big.bin"));
        XmlSigParser parser(nullptr, d.root(), docs, true, false);
        MRVctx ctx;
        const int rc = parser.processSignature(&ctx, d.root());
        return rc != 0 ? -100 - rc : parser.verifySignatureValue();
    };
    const long before = xmltest::peakRssKiB();
    ASSERT_GT(before, 0);
    const int verdict = verify();
    const long growth = xmltest::peakRssKiB() - before;
    EXPECT_EQ(1, verdict);
    EXPECT_LT(growth, 64 * 1024) << "peak resident set grew by " << growth << " KiB";
    // The last octet changed: the same signature no longer holds.
    {
        std::FILE* out = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(0, std::fseek(out, (1l << 30) - 1, SEEK_SET));
        ASSERT_EQ(1u, std::fwrite("y", 1, 1, out));
        std::fclose(out);
    }
    EXPECT_EQ(-2, verify());
}

}  // namespace
