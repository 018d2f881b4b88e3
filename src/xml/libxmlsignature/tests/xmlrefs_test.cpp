// Reading ds:Reference and ds:Transforms, URI classification, chain building
// refusals, and detached references digested against `openssl dgst`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "File.h"
#include "src/misc/messagedigests.h"
#include "xmlmisc.h"
#include "xmltest_util.h"
#include "xmlxslttransform.h"

using xmltest::LoadedDoc;

namespace {

const std::string kNs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
const std::string kDigest =
    "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>AAAA</ds:DigestValue>";

struct Outcome {
    int code = 0;
    std::string report;
};

Outcome readReference(const std::string& reference, std::vector<XmlTransformParameter>* parameters = nullptr,
                      bool* enveloped = nullptr)
{
    LoadedDoc d("<r " + kNs + ">" + reference + "</r>");
    MRVctx ctx;
    Outcome o;
    try {
        LvHashAlgo algo;
        xmlNode* transforms = nullptr;
        std::string uri, type, digest;
        XmlSignature::processReference(&ctx, XmlGetNextElementNode(d.root()->children), algo, &transforms, uri, type,
                                       digest);
        if (transforms != nullptr) {
            std::vector<XmlTransformParameter> local;
            XmlSignature::processTransforms(&ctx, transforms, parameters != nullptr ? *parameters : local, enveloped);
        }
    } catch (const MrvApiException& e) {
        o.code = e.getCode();
    }
    o.report = xmltest::reportOf(ctx);
    return o;
}

}  // namespace

TEST(XmlReferences, MalformedReferencesTable)
{
    const std::string t = "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                          "</ds:Transforms>";
    struct Case {
        const char* what;
        std::string reference;
        int code;
        const char* detail;
    } cases[] = {
        {"well formed", "<ds:Reference URI=\"#a\">" + t + kDigest + "</ds:Reference>", 0, nullptr},
        {"no children", "<ds:Reference URI=\"#a\"/>", 89, "(element ds:Transforms)"},
        {"no URI", "<ds:Reference>" + kDigest + "</ds:Reference>", 89, "(element ds:Reference atrybut URI)"},
        {"digest method missing", "<ds:Reference URI=\"\"><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>", 89,
         "(element ds:DigestMethod)"},
        {"digest method without algorithm", "<ds:Reference URI=\"\"><ds:DigestMethod/><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>",
         89, "(element ds:DigestMethod atrybut Algorithm)"},
        {"unknown digest", "<ds:Reference URI=\"\"><ds:DigestMethod Algorithm=\"urn:sha3\"/><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>",
         137, "funkcjonalność niezaimplementowana (element ds:DigestMethod atrybut Algorithm)"},
        {"element after the value", "<ds:Reference URI=\"\">" + kDigest + "<ds:Object/></ds:Reference>", 89,
         "(element spoza schematu XML Signature)"},
        {"empty digest value",
         "<ds:Reference URI=\"\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><ds:DigestValue/></ds:Reference>",
         140, "(element ds:DigestValue)"},
        {"empty transforms", "<ds:Reference URI=\"\"><ds:Transforms/>" + kDigest + "</ds:Reference>", 89,
         "(element ds:Transform)"},
        {"transform without algorithm", "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform/></ds:Transforms>" + kDigest + "</ds:Reference>",
         89, "(element ds:Transform atrybut Algorithm)"},
        {"unknown transform",
         "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform Algorithm=\"urn:x\"/></ds:Transforms>" + kDigest + "</ds:Reference>",
         137, "(nieobsługiwana transformacja w elemencie ds:Transform)"},
        {"filter of no known operation",
         "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2002/06/xmldsig-filter2\">"
         "<XPath Filter=\"join\">/</XPath></ds:Transform></ds:Transforms>" + kDigest + "</ds:Reference>",
         137, "(nieobsługiwana transformacja w elemencie ds:Transform)"},
        {"XPath without expression",
         "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"/>"
         "</ds:Transforms>" + kDigest + "</ds:Reference>",
         89, "(element ds:Transform)"},
    };
    for (const Case& c : cases) {
        Outcome o = readReference(c.reference);
        EXPECT_EQ(o.code, c.code) << c.what;
        if (c.detail != nullptr) {
            EXPECT_NE(o.report.find(std::string("Błąd podczas weryfikacji podpisu: ")), std::string::npos) << c.what;
            EXPECT_NE(o.report.find(c.detail), std::string::npos) << c.what << ": " << o.report;
        } else {
            EXPECT_TRUE(o.report.empty()) << c.what << ": " << o.report;
        }
    }
}

TEST(XmlReferences, TransformPlacement)
{
    auto transform = [](const char* uri, const std::string& body = "") {
        return std::string("<ds:Transform Algorithm=\"") + uri + "\">" + body + "</ds:Transform>";
    };
    const std::string xpath = transform(XML_ALGO_XPATH, "<ds:XPath>1</ds:XPath>");
    struct Case {
        const char* what;
        std::string transforms;
        std::vector<XmlTransformType> kept;
        bool enveloped;
    } cases[] = {
        {"C14N then enveloped", transform(XML_ALGO_C14N) + transform(XML_ALGO_ENVELOPED), {}, true},
        {"enveloped then exclusive", transform(XML_ALGO_ENVELOPED) + transform(XML_ALGO_EXC_C14N), {XML_TRANSFORM_EXC_C14N}, true},
        {"exclusive then XPath", transform(XML_ALGO_EXC_C14N) + xpath, {XML_TRANSFORM_XPATH}, false},
        {"XPath then C14N", xpath + transform(XML_ALGO_C14N), {XML_TRANSFORM_XPATH, XML_TRANSFORM_C14N}, false},
        {"digest URI reads as Base64", transform("http://www.w3.org/2000/09/xmldsig#sha1"), {XML_TRANSFORM_BASE64}, false},
    };
    for (const Case& c : cases) {
        std::vector<XmlTransformParameter> parameters;
        bool enveloped = !c.enveloped;
        Outcome o = readReference("<ds:Reference URI=\"\"><ds:Transforms>" + c.transforms + "</ds:Transforms>" + kDigest +
                                      "</ds:Reference>",
                                  &parameters, &enveloped);
        ASSERT_EQ(o.code, 0) << c.what << o.report;
        EXPECT_EQ(enveloped, c.enveloped) << c.what;
        std::vector<XmlTransformType> kept;
        for (const XmlTransformParameter& p : parameters)
            kept.push_back(p.type);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(XmlReferences, UriClassification)
{
    struct Case {
        const char* uri;
        std::vector<std::string> supplied;
        int result;  // URI type, or the code raised
        const char* target;
    } cases[] = {
        {"", {}, 0, ""},
        {"#data", {}, 1, "data"},
        {"doc.xml#data", {}, 1, "data"},  // a file name before the hash: same document
        {"#xpointer(id('data'))", {}, 1, "xpointer(id('data'))"},
        {"#a'b", {}, 1, "a'b"},
        {"report.pdf", {}, 2, "report.pdf"},
        {"dir/report.pdf", {}, 2, "dir/report.pdf"},
        {"file:///tmp/report.pdf", {}, 2, "/tmp/report.pdf"},
        {"FILE:///tmp/report.pdf", {}, 2, "/tmp/report.pdf"},
        {"file:///tmp/report.pdf#x", {}, 137, nullptr},
        {"file:", {}, 89, nullptr},
        {"http://127.0.0.1/doc.xml", {}, 137, nullptr},
        {"https://example.invalid/a", {"https://example.invalid/a"}, 2, "https://example.invalid/a"},
        {"http://127.0.0.1/doc.xml", {"https://example.invalid/a"}, 89, nullptr},
        {"a b c", {}, 2, "a b c"},  // not a URI: a detached name as written
    };
    for (const Case& c : cases) {
        MRVctx ctx;
        std::string target = "old";
        int result = 0;
        try {
            result = XmlSignature::classifyReferenceUri(&ctx, c.uri, c.supplied, target);
        } catch (const MrvApiException& e) {
            result = e.getCode();
        }
        EXPECT_EQ(result, c.result) << c.uri;
        if (c.target != nullptr) {
            EXPECT_EQ(target, c.target) << c.uri;
        } else {
            EXPECT_FALSE(xmltest::reportOf(ctx).empty()) << c.uri;
        }
    }
}

TEST(XmlReferences, SameDocumentChainRefusals)
{
    LoadedDoc d("<r " + kNs + "><a Id=\"a\">QUJD</a><b Id=\"dup\"/><c Id=\"dup\"/><ds:Signature><ds:Transforms/></ds:Signature></r>");
    xmlNode* signature = xmltest::findElement(d.root(), "Signature");
    xmlNode* transforms = xmltest::findElement(d.root(), "Transforms");
    auto p = [](XmlTransformType t, const std::string& text = "") {
        XmlTransformParameter x;
        x.type = t;
        x.text = text;
        return x;
    };
    struct Case {
        const char* what;
        int uriType;
        std::string target;
        std::vector<XmlTransformParameter> parameters;
        int code;
        std::string octets;  // the chain's output when it runs
    } cases[] = {
        {"Base64 of an element", 1, "a", {p(XML_TRANSFORM_BASE64)}, 0, "ABC"},
        {"C14N twice", 1, "a", {p(XML_TRANSFORM_C14N), p(XML_TRANSFORM_EXC_C14N)}, 0,
         "<a xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"a\">QUJD</a>"},
        {"XPath then Base64", 1, "a", {p(XML_TRANSFORM_XPATH, "true()"), p(XML_TRANSFORM_BASE64)}, 140, ""},
        {"C14N after Base64", 1, "a", {p(XML_TRANSFORM_BASE64), p(XML_TRANSFORM_C14N)}, 140, ""},
        {"XPath in second place", 1, "a", {p(XML_TRANSFORM_C14N), p(XML_TRANSFORM_XPATH, "true()")}, 140, ""},
        {"XSLT on a same-document reference", 1, "a", {p(XML_TRANSFORM_XSLT)}, 140, ""},
        {"reserved type", 1, "a", {p(XML_TRANSFORM_DIGEST)}, 140, ""},
        {"duplicated identifier", 1, "dup", {}, 89, ""},
        {"unknown identifier", 1, "zz", {}, 139, ""},
        {"identifier with a quote", 1, "a'b", {}, 137, ""},
    };
    for (const Case& c : cases) {
        XmlTransforms chain;
        xmlNode* start = nullptr;
        int code = 0;
        try {
            XmlSignature::buildSameDocumentChain(d.root(), signature, transforms, c.uriType, c.target, c.parameters, chain,
                                                 &start);
            chain.execute(start, nullptr);
        } catch (const MrvApiException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(code, c.code) << c.what;
        if (code == 0) {
            EXPECT_EQ(xmltest::octets(chain.getOutputData(), chain.getOutputDataLen()), c.octets) << c.what;
        }
    }
}

namespace {

std::unique_ptr<MVxmlDoc> fileDoc(const std::string& path)
{
    File* f = new File();
    EXPECT_EQ(f->open(path.c_str(), "rb"), 0);
    return std::make_unique<MVxmlDoc>(nullptr, XML_DOC_XML, f, true, false, path.c_str());
}

std::string detachedDigest(MVxmlDoc* doc, const std::vector<XmlTransformParameter>& parameters, int* code)
{
    MessageDigestCtxList digests;
    digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    digests.init();
    XmlTransforms chain;
    *code = 0;
    try {
        XmlSignature::processDetachedReference(nullptr, doc, &digests, nullptr, parameters, &chain);
    } catch (const MrvApiException& e) {
        *code = e.getCode();
        return std::string();
    }
    digests.finish();
    std::string out;
    digests.getHash(LV_HASH_DHF_ALGO_SHA256, out);
    return xmltest::hex(out);
}

}  // namespace

TEST(XmlReferences, DetachedDocuments)
{
    suitetest::ScratchDir dir;
    const std::string text = "<?xml version=\"1.0\"?>\n<doc  b='2' a='1'><!--c--><e/></doc>\n";
    suitetest::writeFile(dir.file("doc.xml"), text);
    ASSERT_TRUE(suitetest::run(dir, "xmllint --c14n doc.xml > c14n.xml && xmllint --exc-c14n doc.xml > exc.xml"));
    ASSERT_TRUE(suitetest::run(dir, "xmllint --c14n doc.xml | sed 's/<!--c-->//' > c14n-nc.xml"));
    auto param = [](XmlTransformType t) {
        XmlTransformParameter p;
        p.type = t;
        return p;
    };
    struct Case {
        const char* what;
        std::vector<XmlTransformParameter> parameters;
        int code;
        const char* digestOf;  // the file whose SHA-256 is expected
    } cases[] = {
        {"as it stands", {}, 0, "doc.xml"},
        {"C14N without comments", {param(XML_TRANSFORM_C14N)}, 0, "c14n-nc.xml"},
        {"C14N with comments", {param(XML_TRANSFORM_C14N_WC)}, 0, "c14n.xml"},
        {"exclusive with comments", {param(XML_TRANSFORM_EXC_C14N_WC)}, 0, "exc.xml"},
        {"XPath alone gives no octets", {param(XML_TRANSFORM_XPATH)}, 140, nullptr},
        {"C14N after C14N", {param(XML_TRANSFORM_C14N), param(XML_TRANSFORM_C14N)}, 140, nullptr},
        {"XSLT without a stylesheet", {param(XML_TRANSFORM_XSLT)}, 140, nullptr},
    };
    for (const Case& c : cases) {
        auto doc = fileDoc(dir.file("doc.xml"));
        int code = 0;
        std::string digest = detachedDigest(doc.get(), c.parameters, &code);
        EXPECT_EQ(code, c.code) << c.what;
        if (c.digestOf != nullptr) {
            EXPECT_EQ(digest, xmltest::opensslDigest(dir, c.digestOf, "sha256")) << c.what;
        }
    }
}

TEST(XmlReferences, DetachedXsltMustEndInCanonicalXml)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("doc.xml"), std::string("<in><v>7</v></in>"));
    suitetest::writeFile(dir.file("x45detached.xsl"),
                         std::string("<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">"
                                     "<xsl:template match=\"/\"><out n=\"{in/v}\"/></xsl:template></xsl:stylesheet>"));
    ASSERT_EQ(XmlXsltCollection::getInstance().add(dir.file("x45detached.xsl").c_str()), 0);
    XmlTransformParameter xslt;
    xslt.type = XML_TRANSFORM_XSLT;
    xslt.stylesheet = XmlXsltCollection::getInstance().get("x45detached.xsl");
    XmlTransformParameter c14n;
    c14n.type = XML_TRANSFORM_C14N;
    int code = 0;
    auto doc = fileDoc(dir.file("doc.xml"));
    // The stylesheet's result alone is a tree, not octets: refused.
    EXPECT_EQ(detachedDigest(doc.get(), {xslt}, &code), "");
    EXPECT_EQ(code, 140);
    auto again = fileDoc(dir.file("doc.xml"));
    std::string digest = detachedDigest(again.get(), {xslt, c14n}, &code);
    EXPECT_EQ(code, 0);
    suitetest::writeFile(dir.file("expected"), std::string("<out n=\"7\"></out>"));
    EXPECT_EQ(digest, xmltest::opensslDigest(dir, "expected", "sha256"));
    // The stylesheet cannot reach files: document() is forbidden.
    suitetest::writeFile(dir.file("x45reader.xsl"),
                         "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">"
                         "<xsl:template match=\"/\"><out><xsl:copy-of select=\"document('file://" +
                             dir.file("doc.xml") + "')\"/></out></xsl:template></xsl:stylesheet>");
    ASSERT_EQ(XmlXsltCollection::getInstance().add(dir.file("x45reader.xsl").c_str()), 0);
    xslt.stylesheet = XmlXsltCollection::getInstance().get("x45reader.xsl");
    auto third = fileDoc(dir.file("doc.xml"));
    digest = detachedDigest(third.get(), {xslt, c14n}, &code);
    if (code == 0) {
        suitetest::writeFile(dir.file("leak"), std::string("<out><in><v>7</v></in></out>"));
        EXPECT_NE(digest, xmltest::opensslDigest(dir, "leak", "sha256"));
    }
}

// Each reference of a Manifest gets its own report entry: one of another
// document is not checked, one whose digest differs does not match; neither
// raises anything.
TEST(XmlReferences, ManifestReferencesReportedEach)
{
    LoadedDoc d("<r " + kNs + "><a Id=\"a\">data</a><ds:Signature><ds:Object><ds:Manifest Id=\"m\">"
                "<ds:Reference URI=\"#a\">" + kDigest + "</ds:Reference>"
                "<ds:Reference URI=\"http://example.invalid/x\">" + kDigest + "</ds:Reference>"
                "</ds:Manifest></ds:Object></ds:Signature></r>");
    ASSERT_NE(d.root(), nullptr);
    MVxmlDocs docs(true);
    XmlSigParser sig(nullptr, d.root(), docs, true, false);
    sig.signature = xmltest::findElement(d.root(), "Signature");
    MRVctx ctx;
    sig.checkManifest(&ctx, xmltest::findElement(d.root(), "Manifest"));
    ASSERT_EQ(sig.manifestReferences.size(), 2u);
    EXPECT_TRUE(sig.manifestReferences[0].checked);
    EXPECT_FALSE(sig.manifestReferences[0].matches);
    EXPECT_FALSE(sig.manifestReferences[1].checked);
    const std::string report = xmltest::reportOf(ctx);
    EXPECT_NE(report.find("<W>Referencja elementu ds:Manifest niezgodna ze skrótem: #a</W>"), std::string::npos)
        << report;
    EXPECT_NE(report.find("<W>Referencja elementu ds:Manifest nie została sprawdzona: http://example.invalid/x</W>"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("<E>"), std::string::npos) << report;
}
