// Identifier maps, the reading of ds:Transform parameters and the chain's
// hand-over rules.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmltest_util.h"
#include "xmlxpathtransform.h"
#include "xmlxslttransform.h"

using xmltest::LoadedDoc;

TEST(XmlIdentifiers, TransformUris)
{
    struct Case {
        std::string uri;
        int rc;
        XmlTransformType type;
    } cases[] = {
        {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", 0, XML_TRANSFORM_C14N},
        {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", 0, XML_TRANSFORM_C14N_WC},
        {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#withComments", 137, XML_TRANSFORM_XSLT},
        {"http://www.w3.org/2001/10/xml-exc-c14n#", 0, XML_TRANSFORM_EXC_C14N},
        {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", 0, XML_TRANSFORM_EXC_C14N_WC},
        {"http://www.w3.org/2000/09/xmldsig#enveloped-signature", 0, XML_TRANSFORM_ENVELOPED},
        {"http://www.w3.org/TR/1999/REC-xpath-19991116", 0, XML_TRANSFORM_XPATH},
        {"http://www.w3.org/TR/1999/REC-xslt-19991116", 0, XML_TRANSFORM_XSLT},
        {"http://www.w3.org/2000/09/xmldsig#base64", 0, XML_TRANSFORM_BASE64},
        {"http://www.w3.org/2000/09/xmldsig#sha1", 0, XML_TRANSFORM_BASE64},  // a digest URI
        {"http://www.w3.org/TR/2002/REC-xmldsig-filter2-20021108", 0, XML_TRANSFORM_XPATH_FILTER2},
        {"http://www.w3.org/2002/06/xmldsig-filter2", 0, XML_TRANSFORM_XPATH_FILTER2},
        {"http://www.w3.org/2001/10/xml-exc-c14n# ", 137, XML_TRANSFORM_XSLT},
        {"", 137, XML_TRANSFORM_XSLT},
    };
    for (const Case& c : cases) {
        XmlTransformType type = XML_TRANSFORM_XSLT;
        EXPECT_EQ(XmlTransform::GetTransformType(c.uri, type), c.rc) << c.uri;
        EXPECT_EQ(type, c.type) << c.uri;  // untouched on failure
    }
}

TEST(XmlIdentifiers, DigestUrisBothWays)
{
    struct Case {
        const char* uri;
        bool known;
        LvHashAlgo algo;
    } cases[] = {
        {"http://www.w3.org/2000/09/xmldsig#sha1", true, LV_HASH_DHF_ALGO_SHA1},
        {"http://www.w3.org/2001/04/xmlenc#sha256", true, LV_HASH_DHF_ALGO_SHA256},
        {"http://www.w3.org/2001/04/xmlenc#sha512", true, LV_HASH_DHF_ALGO_SHA512},
        {"http://www.w3.org/2001/04/xmldsig-more#sha224", true, LV_HASH_DHF_ALGO_SHA224},
        {"http://www.w3.org/2001/04/xmldsig-more#sha384", true, LV_HASH_DHF_ALGO_SHA384},
        {"http://www.w3.org/2001/04/xmldsig-more#md5", true, LV_HASH_DHF_ALGO_MD5},
        {"http://www.w3.org/2001/04/xmlenc#ripemd160", true, LV_HASH_DHF_ALGO_RIPEMD160},
        {"http://www.w3.org/2001/04/xmldsig-more#sha256", false, LV_HASH_DHF_ALGO_SHA256},
        {"http://www.w3.org/2001/04/xmlenc#sha384", false, LV_HASH_DHF_ALGO_SHA384},
        {"http://www.w3.org/2000/09/xmldsig#SHA1", false, LV_HASH_DHF_ALGO_SHA1},
        {"http://www.w3.org/2000/09/xmldsig#sha1 ", false, LV_HASH_DHF_ALGO_SHA1},
    };
    for (const Case& c : cases) {
        LvHashAlgo algo = static_cast<LvHashAlgo>(0);
        EXPECT_EQ(xmlHashToLv(c.uri, &algo), c.known) << c.uri;
        if (c.known) {
            EXPECT_EQ(algo, c.algo) << c.uri;
            std::string back;
            EXPECT_TRUE(lvHashToXml(c.algo, &back));
            EXPECT_EQ(back, c.uri);
        }
    }
    std::string untouched = "keep";
    EXPECT_FALSE(lvHashToXml(LV_HASH_DHF_ALGO_SHA3_256, &untouched));
    EXPECT_FALSE(lvHashToXml(LV_HASH_DHF_ALGO_RIPEMD128, &untouched));
    EXPECT_EQ(untouched, "keep");
}

TEST(XmlIdentifiers, SignatureMethods)
{
    // Read: fifteen methods, DSA with SHA-1 and SHA-256.
    struct Case {
        const char* uri;
        bool read;
        KeyScheme scheme;
        LvHashAlgo hash;
    } cases[] = {
        {XML_ALGO_RSASHA256, true, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA256},
        {XML_ALGO_DSS, true, KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA1},
        {XML_ALGO_DSS_SHA256, true, KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA256},
        {XML_ALGO_ECDSASHA384, true, KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA384},
        {XML_ALGO_RSA_PSS_SHA2_512, true, KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA512},
        {"http://www.w3.org/2000/09/xmldsig#hmac-sha1", false, KEY_SCHEME_RSA, LV_HASH_DHF_ALGO_SHA1},
    };
    for (const Case& c : cases) {
        const XmlSignatureAlgo* row = xmlFindSignatureAlgo(c.uri);
        ASSERT_EQ(row != nullptr, c.read) << c.uri;
        if (row != nullptr) {
            EXPECT_EQ(row->scheme, c.scheme);
            EXPECT_EQ(row->hash, c.hash);
        }
    }
    // Written: DSA names the hash it uses; PSS is never written.
    EXPECT_STREQ(xmlSignatureAlgoUri(KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA1), XML_ALGO_DSS);
    EXPECT_STREQ(xmlSignatureAlgoUri(KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA256), XML_ALGO_DSS_SHA256);
    EXPECT_EQ(xmlSignatureAlgoUri(KEY_SCHEME_DSA, LV_HASH_DHF_ALGO_SHA512), nullptr);
    EXPECT_EQ(xmlSignatureAlgoUri(KEY_SCHEME_RSA_PSS, LV_HASH_DHF_ALGO_SHA256), nullptr);
    EXPECT_STREQ(xmlSignatureAlgoUri(KEY_SCHEME_ECDSA, LV_HASH_DHF_ALGO_SHA512), XML_ALGO_ECDSASHA512);
    EXPECT_STREQ(xmlCommitmentTypeUri(2), XML_ETSI_PROOF_OF_RECEPIT);
    EXPECT_EQ(xmlCommitmentTypeUri(7), nullptr);
}

TEST(XmlIdentifiers, TemplatesParse)
{
    for (const char* t : {XML_SIGNATURE_TEMPLATE, ASIC_XML_SIGNATURE_TEMPLATE, XML_ETSI_TEMPLATE_SGN_PROP_V132,
                          XML_ETSI_TEMPLATE_SGN_PROP_V132_V2, XML_ENCRYPTION_TEMPLATE}) {
        XmlReader r;
        EXPECT_EQ(r.loadXml(t, static_cast<unsigned>(std::strlen(t))), 0) << t;
        r.freeDoc();
    }
}

namespace {

const char* kDs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

// Reads the parameters of the one ds:Transform of `body`.
int readParameter(const std::string& algorithm, const std::string& content, XmlTransformParameter& p,
                  MRVctx* ctx = nullptr)
{
    std::string text = std::string("<ds:Transform ") + kDs + " Algorithm=\"" + algorithm + "\">" + content +
                       "</ds:Transform>";
    LoadedDoc d(text);
    XmlTransformType type;
    if (XmlTransform::GetTransformType(algorithm, type) != 0)
        return 137;
    p.type = type;
    try {
        XmlTransform::GetTransformParameters(ctx, d.root(), p);
    } catch (const MrvApiException& e) {
        return e.getCode();
    }
    return 0;
}

}  // namespace

TEST(XmlTransformParameters, Table)
{
    const std::string ec = "xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\"";
    struct Case {
        const char* what;
        std::string algorithm;
        std::string content;
        int rc;
        std::string text;
    } cases[] = {
        {"XPath in ds", XML_ALGO_XPATH, "<ds:XPath>not(ancestor-or-self::ds:Signature)</ds:XPath>", 0,
         "not(ancestor-or-self::ds:Signature)"},
        {"XPath in no namespace", XML_ALGO_XPATH, "<XPath> self::text() </XPath>", 0, " self::text() "},
        {"XPath in another namespace", XML_ALGO_XPATH, "<o:XPath xmlns:o=\"urn:o\">1</o:XPath>", 0, "1"},
        {"XPath missing", XML_ALGO_XPATH, "<ds:Other>1</ds:Other>", 89, ""},
        {"XPath empty", XML_ALGO_XPATH, "<ds:XPath/>", 89, ""},
        {"filter subtract", XML_ALGO_XPATH_FILTER2,
         "<XPath xmlns=\"http://www.w3.org/2002/06/xmldsig-filter2\" Filter=\"subtract\">//x</XPath>", 0, "//x"},
        {"filter intersect", XML_ALGO_XPATH_FILTER2,
         "<XPath xmlns=\"http://www.w3.org/2002/06/xmldsig-filter2\" Filter=\"intersect\">//x</XPath>", 0, "//x"},
        {"filter union", XML_ALGO_XPATH_FILTER2, "<XPath Filter=\"union\">//x</XPath>", 0, "//x"},
        {"filter of no known operation", XML_ALGO_XPATH_FILTER2, "<XPath Filter=\"join\">//x</XPath>", 137, ""},
        {"filter chain with a bad second operation", XML_ALGO_XPATH_FILTER2,
         "<XPath Filter=\"union\">//x</XPath><XPath Filter=\"join\">//y</XPath>", 137, ""},
        {"filter without Filter", XML_ALGO_XPATH_FILTER2, "<XPath>//x</XPath>", 137, ""},
        {"filter subtract empty", XML_ALGO_XPATH_FILTER2, "<XPath Filter=\"subtract\"></XPath>", 89, ""},
        {"C14N reads nothing", XML_ALGO_C14N, "<ds:XPath/>", 0, ""},
        {"enveloped reads nothing", XML_ALGO_ENVELOPED, "", 0, ""},
        {"XSLT without stylesheet", XML_ALGO_XSLT, "<x/>", 89, ""},
        {"XSLT without include", XML_ALGO_XSLT,
         "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\"/>", 89, ""},
        {"XSLT not registered", XML_ALGO_XSLT,
         "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">"
         "<xsl:include href=\"unknown.xsl\"/></xsl:stylesheet>",
         89, ""},
        {"exclusive with bad child", XML_ALGO_EXC_C14N, "<ds:Other/>", 89, ""},
        {"exclusive without PrefixList", XML_ALGO_EXC_C14N, "<ec:InclusiveNamespaces " + ec + "/>", 89, ""},
    };
    for (const Case& c : cases) {
        XmlTransformParameter p;
        EXPECT_EQ(readParameter(c.algorithm, c.content, p), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(p.text, c.text) << c.what;
        }
    }
}

TEST(XmlTransformParameters, PrefixListAndReport)
{
    const std::string ec = "xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\"";
    XmlTransformParameter p;
    ASSERT_EQ(readParameter(XML_ALGO_EXC_C14N,
                            "<ec:InclusiveNamespaces " + ec + " PrefixList=\"  ds \t\n #default   xs \"/>", p),
              0);
    EXPECT_EQ(p.prefixes, (std::list<std::string>{"ds", "#default", "xs"}));
    XmlTransformParameter empty;
    ASSERT_EQ(readParameter(XML_ALGO_EXC_C14N_WC, "<ec:InclusiveNamespaces " + ec + " PrefixList=\"\"/>", empty), 0);
    EXPECT_TRUE(empty.prefixes.empty());

    MRVctx ctx;
    XmlTransformParameter bad;
    EXPECT_EQ(readParameter(XML_ALGO_EXC_C14N, "<ec:InclusiveNamespaces " + ec + "/>", bad, &ctx), 89);
    EXPECT_NE(xmltest::reportOf(ctx).find("Błąd podczas weryfikacji podpisu: błędny format podpisu XML (element "
                                          "ec:InclusiveNamespaces brak atrybutu PrefixList)"),
              std::string::npos)
        << xmltest::reportOf(ctx);
}

TEST(XmlTransformParameters, RegisteredStylesheetOnlyWhenAllowed)
{
    suitetest::ScratchDir dir;
    const std::string path = dir.file("x45sheet.xsl");
    suitetest::writeFile(path, std::string("<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                                           "version=\"1.0\"><xsl:template match=\"/\"><out/></xsl:template>"
                                           "</xsl:stylesheet>"));
    XmlXsltCollection& collection = XmlXsltCollection::getInstance();
    ASSERT_EQ(collection.add(path.c_str()), 0);
    EXPECT_EQ(collection.add(path.c_str()), 20);  // keyed by base name
    suitetest::writeFile(dir.file("x45plain.xml"), std::string("<notastylesheet/>"));
    EXPECT_EQ(collection.add(dir.file("x45plain.xml").c_str()), 89);
    EXPECT_EQ(collection.get("x45plain.xml"), nullptr);
    suitetest::writeFile(dir.file("x45broken.xsl"), std::string("<xsl:stylesheet"));
    EXPECT_EQ(collection.add(dir.file("x45broken.xsl").c_str()), 89);
    EXPECT_EQ(collection.add(dir.file("missing.xsl").c_str()), 56);
    EXPECT_EQ(collection.add(nullptr), 20);
    const std::string content =
        "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">"
        "<xsl:include href=\"x45sheet.xsl\"/></xsl:stylesheet>";
    MRVctx ctx;
    XmlTransformParameter p;
    EXPECT_EQ(readParameter(XML_ALGO_XSLT, content, p, &ctx), 89);  // not allowed in this context
    collection.allow(&ctx, "x45sheet.xsl");
    {
        MRVctx other;  // allowances belong to the context that was given them
        EXPECT_FALSE(collection.allowed(&other, "x45sheet.xsl"));
    }
    ASSERT_EQ(readParameter(XML_ALGO_XSLT, content, p, &ctx), 0);
    ASSERT_TRUE(p.stylesheet);
    // Removing the stylesheets keeps the one a parameter holds alive.
    collection.free();
    EXPECT_EQ(collection.get("x45sheet.xsl"), nullptr);
    LoadedDoc input("<in/>");
    MVxmlDoc doc(XML_DOC_XML);
    doc.tree->setDoc(xmlCopyDoc(input.doc(), 1));
    XmlXsltFileTransform t(p.stylesheet);
    t.execute(&doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.getRootNode()->name), "out");
    collection.disallowAll(&ctx);
}

namespace {

// Records the kinds it was given; gives what it was made to give.
class Probe : public XmlTransform {
public:
    Probe(XmlTransformIoType in, XmlTransformIoType out, std::string* log) : XmlTransform(XML_TRANSFORM_C14N, in, out), m_log(log) {}
    void execute() override { *m_log += "none;"; }
    void execute(xmlNodeSet* n) override { *m_log += n == nullptr ? "set(null);" : "set;"; }
    void execute(xmlNode* n) override { *m_log += n == nullptr ? "node(null);" : "node;"; }
    void execute(const unsigned char* d, unsigned long l) override
    {
        *m_log += "octets(" + std::string(d != nullptr ? reinterpret_cast<const char*>(d) : "null", d ? l : 4) + ");";
    }
    void execute(MVxmlDoc* d) override { *m_log += d == nullptr ? "doc(null);" : "doc;"; }
    const unsigned char* getOutputData() override { return reinterpret_cast<const unsigned char*>("abc"); }
    unsigned long getOutputDataLen() override { return 3; }

private:
    std::string* m_log;
};

}  // namespace

TEST(XmlTransformChain, HandOverAndErrors)
{
    XmlTransforms empty;
    EXPECT_THROW(empty.execute(), std::runtime_error);
    EXPECT_THROW(empty.getOutputData(), std::runtime_error);
    EXPECT_THROW(empty.getInputTransformType(), std::runtime_error);

    std::string log;
    LoadedDoc d("<r><a/></r>");
    XmlTransforms chain;
    chain.add(new Probe(XML_IO_NODE, XML_IO_OCTETS, &log));
    chain.add(new Probe(XML_IO_OCTETS, XML_IO_OCTETS, &log));
    chain.add(new Probe(XML_IO_NODESET, XML_IO_OCTETS, &log));  // nothing carried: null
    chain.add(new Probe(XML_IO_OCTETS, XML_IO_OCTETS, &log));
    chain.add(new Probe(XML_IO_DOCUMENT, XML_IO_OCTETS, &log));
    chain.execute(d.root(), nullptr);
    EXPECT_EQ(log, "node;octets(abc);set(null);octets(abc);doc(null);");
    EXPECT_EQ(chain.getInputTransformType(), XML_IO_NODE);
    EXPECT_EQ(chain.getOutputDataLen(), 3u);

    // A chain whose last transform gives a node set returns no octets.
    XmlTransforms nodes;
    auto* xpath = new XmlXPathTransform(d.root(), "self::a");
    nodes.add(xpath);
    nodes.execute();
    EXPECT_EQ(nodes.getOutputTransformType(), XML_IO_NODESET);
    EXPECT_EQ(nodes.getOutputData(), nullptr);
    EXPECT_EQ(nodes.getOutputDataLen(), 0u);

    // No transform may give a document.
    XmlTransforms bad;
    bad.add(new Probe(XML_IO_NONE, XML_IO_DOCUMENT, &log));
    EXPECT_THROW(bad.execute(), ZirizException);

    // A transform's failure leaves the chain at once.
    log.clear();
    XmlTransforms failing;
    failing.add(new XmlXPathTransform(d.root(), "false()"));
    failing.add(new Probe(XML_IO_NODESET, XML_IO_OCTETS, &log));
    try {
        failing.execute();
        ADD_FAILURE();
    } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 139);
    }
    EXPECT_TRUE(log.empty());

    // The base refuses every kind it was not made for.
    XmlB64MemoryTransform b64;
    EXPECT_THROW(static_cast<XmlTransform&>(b64).execute(d.root()), ZirizException);
    EXPECT_THROW(static_cast<XmlTransform&>(b64).execute(), ZirizException);
}
