// The XML reader: chunked loading, the XML test, the hostile-input table
// (external entities and DTDs, entity amplification) and identifier
// resolution of same-document references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmlmisc.h"
#include "xmltest_util.h"

using xmltest::LoadedDoc;
using xmltest::memFile;

namespace {

// Serves `good` octets, then fails every read.
class FailingFile : public GenericFile {
public:
    explicit FailingFile(std::string data, std::size_t good) : m_data(std::move(data)), m_good(good) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
    {
        if (m_pos >= m_good)
            return -1;
        std::uint64_t n = std::min<std::uint64_t>(count, m_good - m_pos);
        std::memcpy(buff, m_data.data() + m_pos, n);
        m_pos += n;
        if (readCount != nullptr)
            *readCount = n;
        return 0;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    short set_pos(std::int64_t pos) override
    {
        m_pos = static_cast<std::size_t>(pos);
        return 0;
    }
    std::int64_t get_pos() const override { return static_cast<std::int64_t>(m_pos); }
    std::int64_t length() const override { return -1; }

private:
    std::string m_data;
    std::size_t m_good;
    std::size_t m_pos = 0;
};

std::string billionLaughs(bool inAttribute)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    std::string prev = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        doc += "<!ENTITY " + name + " \"";
        for (int k = 0; k < 10; ++k)
            doc += "&" + prev + ";";
        doc += "\">\n";
        prev = name;
    }
    doc += "]>\n";
    doc += inAttribute ? "<lolz a=\"&lol9;\"/>" : "<lolz>&lol9;</lolz>";
    return doc;
}

}  // namespace

TEST(XmlReader, LoadsInPiecesAndKeepsRoot)
{
    std::string big = "<root>";
    for (int i = 0; i < 3000; ++i)
        big += "<item n=\"" + std::to_string(i) + "\">text</item>";
    big += "</root>";
    LoadedDoc d(big);
    ASSERT_NE(d.root(), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.root()->name), "root");
    EXPECT_EQ(xmlChildElementCount(d.root()), 3000u);
}

TEST(XmlReader, ShortAndBrokenInput)
{
    {
        XmlReader r;
        auto f = memFile("<a/>");
        EXPECT_EQ(r.loadXml(f.get(), nullptr), 0);  // exactly four octets load
        r.freeDoc();
        f->set_pos(0);
        EXPECT_FALSE(XmlReader::isXml(f.get()));
    }
    {
        XmlReader r;
        auto f = memFile("<a>");
        EXPECT_EQ(r.loadXml(f.get(), nullptr), 59);
    }
    {
        XmlReader r;
        auto f = memFile("<?xml version=\"1.0\"?>");
        EXPECT_EQ(r.loadXml(f.get(), nullptr), 89);  // no root element
        EXPECT_EQ(r.getDoc(), nullptr);
    }
    XmlReader r;
    EXPECT_EQ(r.loadXml(nullptr, 0u), 20);
    EXPECT_EQ(r.loadXml("<a/>", 0u), 20);
    EXPECT_EQ(r.loadXml("<a><b/></a>", 11u), 0);
    r.freeDoc();
    EXPECT_EQ(r.loadXml("<a><b></a>", 10u), 89);
    EXPECT_EQ(r.loadXml("/nonexistent/dir/file.xml"), 56);
}

TEST(XmlReader, ErrorInSecondPieceIsReportedAndLeavesReaderEmpty)
{
    std::string text = "<root>" + std::string(5000, 'x') + "<broken></root>";
    MRVctx ctx;
    XmlReader r;
    auto f = memFile(text);
    EXPECT_EQ(r.loadXml(f.get(), &ctx), 89);
    EXPECT_EQ(r.getDoc(), nullptr);
    EXPECT_EQ(r.getRoot(), nullptr);
    std::string report = xmltest::reportOf(ctx);
    EXPECT_NE(report.find("<E>xmlParseChunk zwrócił błąd 76</E>"), std::string::npos) << report;
    EXPECT_NE(report.find("<I>"), std::string::npos) << report;
}

// The parser's complaints go to the report, never to the process's stderr:
// inputs that are only probed for XML would otherwise leave noise there.
TEST(XmlReader, ParserMessagesGoToTheReportNotStderr)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // part of the parser's text in the report
    } cases[] = {
        {"blank", std::string(16, ' '), "Extra content"},
        {"binary", std::string("\x30\x82\x01\x00\x02\x01\x00\x30", 8), "Document is empty"},
        {"unclosed", "<root><a></root>", "mismatch"},
        {"text before the root", "nothing here <a/>", "Document is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MRVctx ctx;
        XmlReader r;
        auto f = memFile(c.text);
        testing::internal::CaptureStderr();
        const int rc = r.loadXml(f.get(), &ctx);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(rc, 0);
        EXPECT_EQ(err, "");
        const std::string report = xmltest::reportOf(ctx);
        EXPECT_NE(report.find("<E>xmlParseChunk zwrócił błąd"), std::string::npos) << report;
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
}

TEST(XmlReader, ReadFailureIsReported)
{
    std::string text = "<root>" + std::string(9000, 'x') + "</root>";
    FailingFile f(text, 5000);
    MRVctx ctx;
    XmlReader r;
    EXPECT_EQ(r.loadXml(&f, &ctx), 59);
    EXPECT_EQ(r.getDoc(), nullptr);
    EXPECT_NE(xmltest::reportOf(ctx).find("<E>Błąd czytania z pliku XML</E>"), std::string::npos);
}

TEST(XmlReader, IsXmlLooksAtTheStartOnlyAndRestoresPosition)
{
    struct Case {
        const char* what;
        std::string data;
        bool xml;
    } cases[] = {
        {"document", "<?xml version=\"1.0\"?><r><a/></r>", true},
        {"broken after the first 260 octets", "<r>" + std::string(400, 'a') + "</x>", true},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"text", "hello world, not xml at all", false},
        {"four octets", "<a/>", false},
        // A binary file that begins with '<': name characters run past the
        // first 260 octets, then octets no XML holds.
        {"'<A', name characters, then binary", "<A" + std::string(600, 'B') + std::string("\x00\x01\xfe", 3), false},
        {"'<A>', then binary", "<A>" + std::string("\x01\x02\x03\xff", 4) + std::string(300, 'z'), false},
        {"a long document type declaration before the root",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!-- " + std::string(2000, 'c') + " -->]><r>text</r>", true},
    };
    for (const Case& c : cases) {
        auto f = memFile(c.data);
        f->set_pos(0);
        EXPECT_EQ(XmlReader::isXml(f.get()), c.xml) << c.what;
        EXPECT_EQ(f->get_pos(), 0) << c.what;
    }
}

// Binary files whose first octets look like the byte-order marks of UTF-16
// or UCS-4 fail the encoding conversion; probing them for XML or loading
// them leaves nothing on stderr (libxml2 raises those messages outside the
// parser's context).
TEST(XmlReader, BinaryInputInAMarkedEncodingWritesNothingOnStderr)
{
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"UTF-16LE mark, unpaired surrogates", std::string("\xff\xfe\x00\xd8\x00\xd8\x00\xd8\x00\xd8\x00\xd8", 12)},
        {"UTF-16BE mark, unpaired surrogates", std::string("\xfe\xff\xd8\x00\xd8\x00\xd8\x00\xd8\x00\xd8\x00", 12)},
        {"UCS-4 '<', then no characters", std::string("\x00\x00\x00\x3c\xff\xff\xff\xff\xff\xff\xff\xff", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = c.data + std::string(300, '\xff');
        auto f = memFile(data);
        testing::internal::CaptureStderr();
        const bool xml = XmlReader::isXml(f.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(xml);
        EXPECT_EQ(f->get_pos(), 0);
        for (bool memory : {false, true}) {
            XmlReader r;
            MRVctx ctx;
            auto g = memFile(data);
            testing::internal::CaptureStderr();
            const int rc = memory ? r.loadXml(data.data(), static_cast<unsigned>(data.size())) : r.loadXml(g.get(), &ctx);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (memory ? "memory" : "stream");
            EXPECT_EQ(rc, 89) << (memory ? "memory" : "stream");
        }
    }
}

// Hostile documents: nothing outside the document is read, and entity
// expansion is bounded. Each must fail (or load without the outside data)
// quickly and without reading the planted file.
TEST(XmlReader, HostileInputTable)
{
    suitetest::ScratchDir dir;
    const std::string secret = dir.file("secret.txt");
    suitetest::writeFile(secret, std::string("TOPSECRET"));
    const std::string dtd = dir.file("ext.dtd");
    suitetest::writeFile(dtd, std::string("<!ATTLIST r leak CDATA \"FROMDTD\"><!ENTITY e \"FROMDTD\">"));
    struct Case {
        const char* what;
        std::string doc;
        int rc;
    } cases[] = {
        {"SYSTEM entity in content",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>", 89},
        {"SYSTEM entity by relative path",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>&x;</r>", 89},
        {"external parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r/>", 89},
        {"http entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:1/x\">]><r>&x;</r>", 89},
        {"external DTD is not fetched", "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r/>", 0},
        {"network DTD is not fetched", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/x.dtd\"><r/>", 0},
        {"entity of an unfetched DTD", "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&e;</r>", 89},
        {"billion laughs in content", billionLaughs(false), 89},
        {"billion laughs in an attribute", billionLaughs(true), 89},
        {"entity loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", 89},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            XmlReader r;
            int rc = 0;
            if (memory) {
                rc = r.loadXml(c.doc.data(), static_cast<unsigned>(c.doc.size()));
            } else {
                auto f = memFile(c.doc);
                rc = r.loadXml(f.get(), nullptr);
            }
            EXPECT_EQ(rc, c.rc) << c.what << (memory ? " (memory)" : " (stream)");
            if (rc == 0) {
                std::string all;
                xmlChar* text = nullptr;
                int len = 0;
                xmlDocDumpMemory(r.getDoc(), &text, &len);
                all.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
                xmlFree(text);
                EXPECT_EQ(all.find("TOPSECRET"), std::string::npos) << c.what;
                EXPECT_EQ(all.find("FROMDTD"), std::string::npos) << c.what;
            }
            r.freeDoc();
        }
    }
}

TEST(XmlReader, ExternalEntityRefusalIsReported)
{
    MRVctx ctx;
    XmlReader r;
    auto f = memFile("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>");
    EXPECT_EQ(r.loadXml(f.get(), &ctx), 89);
    std::string report = xmltest::reportOf(ctx);
    EXPECT_NE(report.find("xmlParseChunk zwrócił błąd"), std::string::npos) << report;
    EXPECT_NE(report.find("zewnętrznej encji"), std::string::npos) << report;
    EXPECT_EQ(report.find("root:"), std::string::npos);
}

TEST(XmlReader, ModestInternalEntitiesStillExpand)
{
    // 2000 references to a 100-octet entity: 200 kB of output from 10 kB of
    // input, below the one-mebibyte floor.
    std::string doc = "<!DOCTYPE r [<!ENTITY t \"" + std::string(100, 'q') + "\">]><r>";
    for (int i = 0; i < 2000; ++i)
        doc += "&t;";
    doc += "</r>";
    LoadedDoc d(doc);
    ASSERT_NE(d.root(), nullptr);
    xmlChar* content = xmlNodeGetContent(d.root());
    EXPECT_EQ(xmlStrlen(content), 200000);
    xmlFree(content);
}

TEST(XmlReader, AmplificationBoundGrowsWithInput)
{
    // 3 MB of entity output from about 400 kB of input: above the floor, below
    // ten times the input.
    std::string doc = "<!DOCTYPE r [<!ENTITY t \"" + std::string(1000, 'q') + "\">]><r>";
    for (int i = 0; i < 3000; ++i)
        doc += "&t;";
    for (int i = 0; i < 100000; ++i)
        doc += "<p/>";
    doc += "</r>";
    LoadedDoc d(doc);
    EXPECT_NE(d.root(), nullptr);

    // The same expansion from a small input fails.
    std::string small = "<!DOCTYPE r [<!ENTITY t \"" + std::string(1000, 'q') + "\">]><r>";
    for (int i = 0; i < 3000; ++i)
        small += "&t;";
    small += "</r>";
    XmlReader r;
    auto f = memFile(small);
    EXPECT_EQ(r.loadXml(f.get(), nullptr), 89);
}

TEST(XmlReader, FindNodesAndGetNode)
{
    LoadedDoc d("<r xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Signature/><a/><ds:Signature/></r>");
    std::vector<xmlNode*> out;
    EXPECT_EQ(XmlReader::findNodes(d.root(), "xpointer(/*/ds:Signature)", out), 0);
    EXPECT_EQ(out.size(), 2u);
    // No match leaves the vector as it was.
    EXPECT_EQ(XmlReader::findNodes(d.root(), "xpointer(/*/nothing)", out), 0);
    EXPECT_EQ(out.size(), 2u);
    // Declared through an xmlns part.
    EXPECT_EQ(XmlReader::findNodes(d.root(), "xmlns(x=http://www.w3.org/2000/09/xmldsig#) xpointer(//x:Signature)", out), 0);
    EXPECT_EQ(out.size(), 2u);
    xmlNode* node = nullptr;
    EXPECT_FALSE(XmlReader::getNode(d.root(), "xpointer(/*/ds:Signature)", &node));  // two
    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(XmlReader::getNode(d.root(), "xpointer(/*/a)", &node));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(node->name), "a");
    EXPECT_FALSE(XmlReader::getNode(d.root(), "xpointer(count(//a))", &node));
    EXPECT_THROW(XmlReader::getNode(d.root(), "", &node), ZirizException);
}

// A caller's expression: XPointer by its scheme, else XPath from the document
// node; only elements are named (the document node as its root), in document
// order and once each. Namespace, attribute and text nodes name nothing.
TEST(XmlReader, SelectElementsByXPathOrXPointer)
{
    LoadedDoc d("<r xmlns:ds=\"urn:ds\" n=\"r\"><ds:Signature n=\"s1\"/><a n=\"a\"><b n=\"b\"/></a>"
                "<ds:Signature n=\"s2\"/>text<!--c--></r>");
    struct Case {
        const char* expression;
        const char* named;  // the n attributes, in order; null: 243
    } cases[] = {
        {"/", "r"},
        {"/ | /*", "r"},
        {"/*/ds:Signature", "s1 s2"},
        {"(//ds:Signature)[2] | /r/a", "a s2"},
        {"r/a/b", "b"},
        {"a", nullptr},  // relative to the document node, not to the root
        {"//*[local-name()='b']", "b"},
        {"//a/namespace::* | //a", "a"},
        {"//namespace::*", nullptr},
        {"//@n", nullptr},
        {"//text() | //comment()", nullptr},
        {"xpointer(/r/a)", "a"},
        {"  xpointer(/r/a)", "a"},
        {"xmlns(x=urn:ds) xpointer(//x:Signature)", "s1 s2"},
        {"element(/1/2)", "a"},
        {"xpointer(/)", "r"},
        {"xpointer(", nullptr},
        {"xpointer(//nothing)", nullptr},
        {"/r[", nullptr},
        {"sum(//b)", nullptr},
        {"//x:b", nullptr},
    };
    for (const Case& c : cases) {
        xmlNode* before = d.root();
        std::vector<xmlNode*> out{before};
        const int rc = XmlReader::selectElements(d.root(), c.expression, out);
        if (c.named == nullptr) {
            EXPECT_EQ(rc, 243) << c.expression;
            ASSERT_EQ(out.size(), 1u) << c.expression;
            EXPECT_EQ(out[0], before) << c.expression;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.expression;
        std::string named;
        for (xmlNode* n : out) {
            ASSERT_EQ(n->type, XML_ELEMENT_NODE) << c.expression;
            xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>("n"));
            named += std::string(named.empty() ? "" : " ") + (v != nullptr ? reinterpret_cast<char*>(v) : "?");
            xmlFree(v);
        }
        EXPECT_EQ(named, c.named) << c.expression;
    }
    std::vector<xmlNode*> out;
    EXPECT_THROW(XmlReader::selectElements(d.root(), "", out), ZirizException);
}

TEST(XmlSignatureFindIdNode, FormsAndIdentifierAttributes)
{
    LoadedDoc d(
        "<r><a Id=\"one\"/><b id=\"two\"/><c ID=\"three\"/><d Id=\"dup\"/><e id=\"dup\"/>"
        "<f Id=\"x1\" id=\"x2\"/><g Id=\"same\" id=\"same\"/><h xml:id=\"xid\"/>"
        // k's value is "one&": it starts like a's and is not a's.
        "<i iD=\"mixed\"/><j xmlns:p=\"urn:p\" p:Id=\"prefixed\"/><k Id=\"o&#110;e&amp;\"/></r>");
    struct Case {
        const char* id;
        const char* element;  // null: fails with `code`
        int code;
    } cases[] = {
        {"one", "a", 0},
        {"two", "b", 0},
        {"three", "c", 0},
        {"x1", "f", 0},
        {"x2", "f", 0},
        {"same", "g", 0},  // one element carrying the value twice
        {"xid", "h", 0},
        {"xpointer(id('one'))", "a", 0},
        {"xpointer(id(\"two\"))", "b", 0},
        {"xpointer(/)", "r", 0},
        {"dup", nullptr, 89},
        // Only the three spellings without a namespace name an element.
        {"mixed", nullptr, 139},
        {"prefixed", nullptr, 139},
        {"nope", nullptr, 139},
        {"xpointer(id('nope'))", nullptr, 139},
        {"one' or '1'='1", nullptr, 137},
        {"one\"]|//*[@Id=\"one", nullptr, 137},
        {"xpointer(//*)", nullptr, 137},
        {"xpointer(id('one'))x", nullptr, 137},
        {"xpointer(id('one\"))", nullptr, 137},
        {"xpointer(id(one))", nullptr, 137},
        {"a b", nullptr, 137},
        {"", nullptr, 137},
    };
    for (const Case& c : cases) {
        xmlNode* out = nullptr;
        if (c.element != nullptr) {
            ASSERT_NO_THROW(XmlSignature::findIdNode(d.root(), c.id, &out)) << c.id;
            ASSERT_NE(out, nullptr) << c.id;
            EXPECT_STREQ(reinterpret_cast<const char*>(out->name), c.element) << c.id;
        } else {
            try {
                XmlSignature::findIdNode(d.root(), c.id, &out);
                ADD_FAILURE() << c.id << " resolved";
            } catch (const MrvApiException& e) {
                EXPECT_EQ(e.getCode(), c.code) << c.id;
            }
            EXPECT_EQ(out, nullptr) << c.id;
        }
    }
}

TEST(XmlSignatureFindIdNode, SignedElementMovedIntoObjectIsAmbiguous)
{
    // The signed element copied into a ds:Object under the same Id: the
    // reference names no element at all.
    LoadedDoc d(
        "<doc><data Id=\"pay\">100</data><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
        "<ds:Object><data Id=\"pay\">1</data></ds:Object></ds:Signature></doc>");
    XmlAddIDs(d.root(), XML_SIGNATURE_IDS);
    xmlNode* out = nullptr;
    try {
        XmlSignature::findIdNode(d.root(), "pay", &out);
        ADD_FAILURE() << "resolved";
    } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 89);
    }
}

// The index of a document's identifiers follows the changes made to its tree
// after it was made: a duplicate added later is refused like one that was
// there, a removed element is no longer found (and never read once freed),
// a moved one is found where it is now, and a repeated look-up in an
// unchanged tree walks nothing.
TEST(XmlSignatureFindIdNode, IndexFollowsChangesOfTheTree)
{
    auto code = [](xmlNode* from, const char* id) {
        xmlNode* out = nullptr;
        try {
            XmlSignature::findIdNode(from, id, &out);
        } catch (const MrvApiException& e) {
            return e.getCode();
        }
        return out != nullptr ? 0 : -1;
    };
    // The document <r><a Id="a"/><b Id="b"/><c ref="a"/></r>, its index made;
    // `other` is a document made before the index.
    struct Case {
        const char* what;
        void (*change)(xmlNode* a, xmlNode* b, xmlNode* c, xmlDoc* other);
        int a;       // "a" looked up from the root
        int aBelowB; // "a" looked up from b
        int b;       // "b" looked up from the root
    };
    const Case cases[] = {
        {"a new element with the same Id",
         [](xmlNode*, xmlNode*, xmlNode* c, xmlDoc*) {
             xmlNewProp(xmlNewChild(c->parent, nullptr, BAD_CAST "x", nullptr), BAD_CAST "Id", BAD_CAST "a");
         },
         89, 139, 0},
        {"an Id set on an element that had none",
         [](xmlNode*, xmlNode*, xmlNode* c, xmlDoc*) { xmlSetProp(c, BAD_CAST "id", BAD_CAST "a"); }, 89, 139, 0},
        {"the value of another element's Id changed",
         [](xmlNode*, xmlNode* b, xmlNode*, xmlDoc*) { xmlSetProp(b, BAD_CAST "Id", BAD_CAST "a"); }, 89, 0, 139},
        {"an existing attribute declared as ID",
         [](xmlNode*, xmlNode*, xmlNode* c, xmlDoc*) {
             static const char* const names[] = {"ref", nullptr};
             XmlAddIDs(c, names);
         },
         89, 139, 0},
        {"a subtree of another document adopted below b",
         [](xmlNode*, xmlNode* b, xmlNode*, xmlDoc* other) {
             xmlNode* moved = xmlDocGetRootElement(other);
             xmlUnlinkNode(moved);
             xmlTreeChanged();
             xmlDOMWrapAdoptNode(nullptr, other, moved, b->doc, b, 0);
             xmlAddChild(b, moved);
         },
         89, 0, 0},
        {"the element freed",
         [](xmlNode* a, xmlNode*, xmlNode*, xmlDoc*) {
             xmlUnlinkNode(a);
             xmlFreeNode(a);
         },
         139, 139, 0},
        {"the element moved below b",
         [](xmlNode* a, xmlNode* b, xmlNode*, xmlDoc*) {
             xmlUnlinkNode(a);
             xmlAddChild(b, a);
         },
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedDoc other("<o><y Id=\"a\"/></o>");
        LoadedDoc d("<r><a Id=\"a\"/><b Id=\"b\"/><c ref=\"a\"/></r>");
        xmlNode* a = d.root()->children;
        xmlNode* b = a->next;
        ASSERT_EQ(code(d.root(), "a"), 0);
        ASSERT_EQ(code(b, "a"), 139);
        const unsigned long long before = XmlSignature::identifierVisits();
        ASSERT_EQ(code(d.root(), "b"), 0);
        EXPECT_EQ(XmlSignature::identifierVisits(), before) << "the index was made again without a change";
        c.change(a, b, d.root()->last, other.doc());
        EXPECT_EQ(code(d.root(), "a"), c.a);
        EXPECT_EQ(code(b, "a"), c.aBelowB);
        EXPECT_EQ(code(d.root(), "b"), c.b);
        other.reader.setDoc(other.doc());  // its root may have moved out
    }
}
