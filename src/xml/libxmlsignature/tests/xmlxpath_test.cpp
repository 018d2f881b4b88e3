// XPath selection with here(), XPath Filter 2.0 subtraction and XPointer
// evaluation, including expressions that must be refused.
#include <gtest/gtest.h>

#include <string>

#include "xmlc14transform.h"
#include "xmltest_util.h"
#include "xmlxpathfiltertransform.h"
#include "xmlxpathtransform.h"

using xmltest::LoadedDoc;

namespace {

// Shared input of three tests. It holds two signatures: one directly under doc, whose
// ds:Transforms serves as the here() node, and one nested in q. An expression that handles just
// one of the two shows up in the canonical text.
const char* kDoc =
    "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" a=\"1\"><p>keep</p><!--c-->"
    "<ds:Signature><ds:SignedInfo><ds:Reference><ds:Transforms/></ds:Reference></ds:SignedInfo>"
    "</ds:Signature><q><ds:Signature><ds:X/></ds:Signature></q></doc>";

// Turns the outcome of execute() into a number the tables can compare: 0 for success, otherwise
// the code of the MrvApiException. An exception of another type is not caught, so it fails the
// test instead of passing as a code.
int codeOf(XmlTransform& t)
{
    try {
        t.execute();
    } catch (const MrvApiException& e) {
        return e.getCode();
    }
    return 0;
}

// Canonical text of a node set, with comments.
std::string c14nOf(xmlDoc* doc, xmlNodeSet* nodes)
{
    XmlC14NodeSetTransform t(doc);
    // Comments stay in the output so that an expected text also proves whether a comment node was
    // selected.
    t.withComments = true;
    t.execute(nodes);
    return xmltest::octets(t.getOutputData(), t.getOutputDataLen());
}

}  // namespace

TEST(XmlXPath, SelectsNodesOutsideEverySignature)
{
    LoadedDoc d(kDoc);
    xmlNode* transforms = xmltest::findElement(d.root(), "Transforms");
    // The transform gets the ds:Transforms element, which lies inside the first signature, while
    // the nodes it selects come from the whole document.
    XmlXPathTransform t(transforms, XML_ENVELOPED_XPATH);
    ASSERT_EQ(codeOf(t), 0);
    xmlNodeSet* nodes = t.getOutputNodes();
    ASSERT_NE(nodes, nullptr);
    // Attributes and namespace declarations are nodes of their own in an XPath node set. Canonical
    // output of a set shows just its members, so losing them would silently drop a="1" or
    // xmlns:ds.
    bool sawAttribute = false, sawNamespace = false;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        xmlNode* n = nodes->nodeTab[i];
        if (n->type == XML_ATTRIBUTE_NODE)
            sawAttribute = true;
        if (n->type == XML_NAMESPACE_DECL)
            sawNamespace = true;
        if (n->type == XML_ELEMENT_NODE) {
            // In libxml2 the name of an element excludes its prefix, so comparing with "Signature"
            // catches ds:Signature.
            EXPECT_STRNE(reinterpret_cast<const char*>(n->name), "Signature");
        }
    }
    EXPECT_TRUE(sawAttribute);
    EXPECT_TRUE(sawNamespace);
    // Both signatures (also the nested one) are left out.
    EXPECT_EQ(c14nOf(d.doc(), nodes),
              "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" a=\"1\"><p>keep</p><!--c--><q></q></doc>");
    // The set returned by getOutputNodes() is released by the test, after its last use in c14nOf.
    xmlXPathFreeNodeSet(nodes);
}

TEST(XmlXPath, HereAndNamespaceMap)
{
    LoadedDoc d("<doc><s:Sig xmlns:s=\"urn:s\"><s:T/></s:Sig><p/><k xmlns=\"urn:m\"/></doc>");
    xmlNode* here = xmltest::findElement(d.root(), "T");
    // The enveloped form that names the signature through here().
    XmlXPathTransform t(here, "count(ancestor-or-self::s:Sig | here()/ancestor::s:Sig[1]) > "
                              "count(ancestor-or-self::s:Sig)");
    // Trace for p: it has no s:Sig ancestor, so the union holds just the signature of here() and 1
    // > 0 keeps it. For s:T the union is that same s:Sig, so 1 > 1 is false and the node is
    // dropped.
    ASSERT_EQ(codeOf(t), 0);
    EXPECT_EQ(c14nOf(d.doc(), t.getOutputNodes()), "<doc><p></p><k xmlns=\"urn:m\"></k></doc>");
    xmlXPathFreeNodeSet(t.getOutputNodes());

    // A prefix not declared in scope resolves through the map.
    XmlXPathTransform mapped(d.root(), "self::m:k");
    // The k element has urn:m as its default namespace and nothing declares the prefix m, so the
    // expression depends on this registration.
    mapped.registerNamespace("m", "urn:m");
    ASSERT_EQ(codeOf(mapped), 0);
    EXPECT_EQ(mapped.getOutputNodes()->nodeNr, 1);
    xmlXPathFreeNodeSet(mapped.getOutputNodes());
    // Declarations in scope win over the map.
    XmlXPathTransform inScope(here, "self::s:T");
    // If the map won, s would mean urn:wrong, self::s:T would match nothing and the transform
    // would fail instead of returning one node.
    inScope.registerNamespace("s", "urn:wrong");
    ASSERT_EQ(codeOf(inScope), 0);
    EXPECT_EQ(inScope.getOutputNodes()->nodeNr, 1);
    xmlXPathFreeNodeSet(inScope.getOutputNodes());
}

TEST(XmlXPath, FailuresTable)
{
    LoadedDoc d(kDoc);
    xmlNode* transforms = xmltest::findElement(d.root(), "Transforms");
    // The codes separate two kinds of failure: 139 for an expression that evaluates but selects
    // nothing, 140 for one that cannot be parsed or evaluated.
    struct Case {
        const char* what;
        const char* expression;
        int code;
    } cases[] = {
        {"false everywhere", "false()", 139},
        {"undeclared prefix", "self::zz:p", 140},
        {"here() with an argument", "here(1)", 140},
        {"syntax error", "self::p[", 140},
        {"unknown function", "nosuch()", 140},
    };
    for (const Case& c : cases) {
        XmlXPathTransform t(transforms, c.expression);
        EXPECT_EQ(codeOf(t), c.code) << c.what;
    }
}

TEST(XmlXPath, RunawayExpressionIsStopped)
{
    // Nested scans of a 300-element document: billions of steps, stopped by
    // the operation limit instead of holding the thread.
    std::string text = "<r>";
    // The size sets the cost: four nested scans over 300 elements make about 300^4, or 8.1
    // billion, visits.
    for (int i = 0; i < 300; ++i)
        text += "<e/>";
    text += "</r>";
    LoadedDoc d(text);
    XmlXPathTransform t(d.root(), "count(//e[count(//e[count(//e[count(//e) > 0]) > 0]) > 0]) > 0");
    EXPECT_EQ(codeOf(t), 140);
    // The filter takes an expression that yields nodes, not a boolean, so the outer comparison is
    // gone; it must hit the same limit with the same code.
    XmlXPathFilterTransform f(d.root(), "//e[count(//e[count(//e[count(//e) > 0]) > 0]) > 0]");
    EXPECT_EQ(codeOf(f), 140);
}

TEST(XmlXPathFilter, SubtractsFromACopy)
{
    LoadedDoc d(kDoc);
    xmlNode* transforms = xmltest::findElement(d.root(), "Transforms");
    // Canonical text of the source before any filter has run. It is the expected result when
    // nothing is subtracted, and the reference for the final check that the source is intact.
    const std::string before = [&] {
        XmlC14DocTransform c;
        c.withComments = true;
        c.execute(d.root());
        return xmltest::octets(c.getOutputData(), c.getOutputDataLen());
    }();
    // A null `after` with code 0 means the copy must equal `before`; with another code it is not
    // used. The row that selects q, its signature and ds:X checks that a node already gone with
    // its ancestor is handled. Selecting /doc leaves nothing, hence 139, while results that are no
    // removable nodes give 140.
    struct Case {
        const char* what;
        const char* expression;
        int code;
        const char* after;  // canonical copy, with comments
    } cases[] = {
        {"every signature", "//ds:Signature", 0,
         "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" a=\"1\"><p>keep</p><!--c--><q></q></doc>"},
        {"element and a descendant of it", "//q | //q/ds:Signature | //ds:X", 0,
         "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" a=\"1\"><p>keep</p><!--c--><ds:Signature><ds:SignedInfo>"
         "<ds:Reference><ds:Transforms></ds:Transforms></ds:Reference></ds:SignedInfo></ds:Signature></doc>"},
        {"an attribute and a comment", "/doc/@a | //comment()", 0,
         "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><p>keep</p><ds:Signature><ds:SignedInfo>"
         "<ds:Reference><ds:Transforms></ds:Transforms></ds:Reference></ds:SignedInfo></ds:Signature><q><ds:Signature>"
         "<ds:X></ds:X></ds:Signature></q></doc>"},
        {"the signature holding here()", "here()/ancestor::ds:Signature[1]", 0,
         "<doc xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" a=\"1\"><p>keep</p><!--c--><q><ds:Signature><ds:X>"
         "</ds:X></ds:Signature></q></doc>"},
        {"nothing", "//nothing", 0, nullptr},
        {"a number", "count(//p)", 140, nullptr},
        {"a string", "string(//p)", 140, nullptr},
        {"namespace nodes", "//namespace::*", 140, nullptr},
        {"the document node", "/", 140, nullptr},
        {"the document element", "/doc", 139, nullptr},
        {"syntax error", "//p[", 140, nullptr},
    };
    for (const Case& c : cases) {
        // Each row gets its own transform, so no subtraction carries over to the next row.
        XmlXPathFilterTransform t(transforms, c.expression);
        ASSERT_EQ(codeOf(t), c.code) << c.what;
        // A refused expression leaves no result to canonicalise.
        if (c.code != 0)
            continue;
        XmlC14DocTransform canon;
        canon.withComments = true;
        canon.execute(t.getRootNode());
        std::string after = xmltest::octets(canon.getOutputData(), canon.getOutputDataLen());
        EXPECT_EQ(after, c.after != nullptr ? c.after : before) << c.what;
    }
    // The signature's own document is never changed.
    XmlC14DocTransform c;
    // Runs after all rows, so a change made to the source by any of them would be seen here.
    c.withComments = true;
    c.execute(d.root());
    EXPECT_EQ(xmltest::octets(c.getOutputData(), c.getOutputDataLen()), before);
}

TEST(XmlXPointer, Results)
{
    LoadedDoc d("<r xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Signature/><a/></r>");
    // The xmlns() part binds ds for the xpointer() part that follows it.
    XmlXPointerTransform ok(d.root(), "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(/*/ds:Signature)");
    ASSERT_EQ(codeOf(ok), 0);
    EXPECT_EQ(ok.getOutputNodes()->nodeNr, 1);
    xmlXPathFreeNodeSet(ok.getOutputNodes());
    XmlXPointerTransform none(d.root(), "xpointer(/*/b)");
    EXPECT_EQ(codeOf(none), 139);
    // libxml2's XPointer refuses a result that is not a node set itself.
    XmlXPointerTransform number(d.root(), "xpointer(count(//a))");
    EXPECT_EQ(codeOf(number), 139);
    // A syntax error gives 139 here, the same as an empty result, whereas the XPath and filter
    // transforms answer 140.
    XmlXPointerTransform broken(d.root(), "xpointer(//a[)");
    EXPECT_EQ(codeOf(broken), 139);
}
