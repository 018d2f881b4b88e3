// Canonicalisation against xmllint (--c14n, --exc-c14n) on the
// Recommendations' examples and a small corpus, document subsets against the
// octets the Recommendations give, and the Base64 and node-content transforms.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <libxml/xpath.h>

#include "File.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmltest_util.h"

using xmltest::LoadedDoc;

namespace {

// Everything that touches the corpus uses this directory, and xmllint() also changes into it.
// Paths handed to xmllint() already begin with kDir, so after that cd they resolve only when the
// macro gives an absolute path.
const std::string kDir = std::string(SUITE_TESTDATA_DIR) + "/c14n";

// readdir gives entries in no fixed order, so the names are sorted to keep runs and their messages
// comparable. A directory that cannot be opened gives an empty list, which the caller has to treat
// as an error.
std::vector<std::string> corpus()
{
    std::vector<std::string> names;
    DIR* d = opendir(kDir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The size test keeps n.size() - 4 from wrapping around on short entries such as "." and
        // "..". It also drops a file named just ".xml"; "a.xml" has five characters and is
        // compared from position 1.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string canonicalFile(const std::string& path, bool comments, bool exclusive)
{
    File* f = new File();
    // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_EQ(f->open(path.c_str(), "rb"), 0) << path;
    MVxmlDoc doc(nullptr, XML_DOC_XML, f, true, false, path.c_str());
    XmlC14FileTransform t(comments, exclusive);
    t.execute(&doc);
    // The octets are copied out with their length while the transform is still alive; its buffer
    // is not used after this return.
    return xmltest::octets(t.getOutputData(), t.getOutputDataLen());
}

std::string xmllint(const std::string& option, const std::string& path)
{
    // Starts as a failure, so a run that never sets the status cannot pass for a successful one.
    int status = -1;
    // Only standard output becomes the expected text; diagnostics are discarded and a failed run
    // shows up through the status. The single quotes cope with spaces in a path, but a path
    // holding a single quote would end the quoting early.
    std::string out = suitetest::runCommand("cd '" + kDir + "' && xmllint " + option + " '" + path + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << option << " " << path;
    return out;
}

// Leaves the visibility list empty and passes the element itself to execute, which makes that
// element the apex of the output. Comments stay at the transform's default. The prefixes matter
// for exclusive output, where they name namespaces to be treated as in the inclusive form.
std::string canonicalSubtree(xmlNode* node, bool exclusive, const std::list<std::string>& prefixes = {})
{
    XmlC14DocTransform t;
    t.exclusive = exclusive;
    t.prefixes = prefixes;
    t.execute(node);
    return xmltest::octets(t.getOutputData(), t.getOutputDataLen());
}

}  // namespace

TEST(XmlC14N, WholeDocumentsEqualXmllint)
{
    std::vector<std::string> names = corpus();
    // Without this lower bound a missing or emptied directory would make the loop compare nothing
    // and the test pass.
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        const std::string path = kDir + "/" + name;
        // Comments are switched on because xmllint's canonical output keeps them; with false, each
        // corpus file holding a comment would differ.
        EXPECT_EQ(canonicalFile(path, true, false), xmllint("--c14n", path)) << name;
        EXPECT_EQ(canonicalFile(path, true, true), xmllint("--exc-c14n", path)) << name;
    }
}

TEST(XmlC14N, WithoutCommentsAsTheRecommendationGives)
{
    // Outside the document element a line feed follows each node that comes before it and precedes
    // each node that comes after it. The output therefore ends without a line feed, and dropping
    // the two trailing comments drops their line feeds as well.
    EXPECT_EQ(canonicalFile(kDir + "/pi-comments-outside.xml", false, false),
              "<?xml-stylesheet href=\"doc.xsl\"\n   type=\"text/xsl\"   ?>\n<doc>Hello, world!</doc>\n"
              "<?pi-without-data?>");
    EXPECT_EQ(canonicalFile(kDir + "/pi-comments-outside.xml", true, false),
              "<?xml-stylesheet href=\"doc.xsl\"\n   type=\"text/xsl\"   ?>\n<doc>Hello, world!<!-- Comment 1 --></doc>\n"
              "<?pi-without-data?>\n<!-- Comment 2 -->\n<!-- Comment 3 -->");
}

TEST(XmlC14N, SubtreesInclusiveAndExclusive)
{
    // The Exclusive Canonicalization Recommendation's pair: the same element
    // in two contexts. Inclusive output carries what the context declares,
    // exclusive output only what the subtree uses.
    suitetest::Bytes one = suitetest::readFile(kDir + "/exc-example1.xml");
    suitetest::Bytes two = suitetest::readFile(kDir + "/exc-example2.xml");
    LoadedDoc d1(std::string(one.begin(), one.end()));
    LoadedDoc d2(std::string(two.begin(), two.end()));
    // Both nodes point into the trees of d1 and d2, so those documents have to stay alive until
    // the last comparison.
    xmlNode* e1 = xmltest::findElement(d1.root(), "elem2");
    xmlNode* e2 = xmltest::findElement(d2.root(), "elem2");
    // n0 is not used in the subtree but is in scope, so the apex declares it. n3 is declared there
    // too, and n3:stuff does not repeat a declaration already in effect.
    EXPECT_EQ(canonicalSubtree(e1, false),
              "<n1:elem2 xmlns:n0=\"foo:bar\" xmlns:n1=\"http://example.net\" xmlns:n3=\"ftp://example.org\" "
              "xml:lang=\"en\">\n    <n3:stuff></n3:stuff>\n  </n1:elem2>");
    // Here n3 is not in scope at the apex, so it is declared on n3:stuff. n2 and xml:space come
    // from the surrounding context; neither appears in the exclusive form below.
    EXPECT_EQ(canonicalSubtree(e2, false),
              "<n1:elem2 xmlns:n1=\"http://example.net\" xmlns:n2=\"http://foo.example\" xml:lang=\"en\" "
              "xml:space=\"retain\">\n    <n3:stuff xmlns:n3=\"ftp://example.org\"></n3:stuff>\n  </n1:elem2>");
    // One string serves both contexts, which is the point of the exclusive form. xml:lang survives
    // because exclusive output takes no xml: attributes from ancestors, so it must sit on elem2
    // itself.
    const std::string exclusive =
        "<n1:elem2 xmlns:n1=\"http://example.net\" xml:lang=\"en\">\n    <n3:stuff "
        "xmlns:n3=\"ftp://example.org\"></n3:stuff>\n  </n1:elem2>";
    EXPECT_EQ(canonicalSubtree(e1, true), exclusive);
    EXPECT_EQ(canonicalSubtree(e2, true), exclusive);
    // An inclusive prefix is rendered where it is first visible.
    EXPECT_EQ(canonicalSubtree(e1, true, {"n0"}),
              "<n1:elem2 xmlns:n0=\"foo:bar\" xmlns:n1=\"http://example.net\" xml:lang=\"en\">\n    <n3:stuff "
              "xmlns:n3=\"ftp://example.org\"></n3:stuff>\n  </n1:elem2>");
}

TEST(XmlC14N, OutsideListedSubtreeWithProcessingInstructions)
{
    LoadedDoc d("<?pi a?><r><?in b?><keep/><sig><x/><?deep c?></sig><!--c--></r>");
    XmlC14DocTransform t;
    // With inside false the list names what to leave out, and the selection covers the whole
    // document: the output starts with the instruction before the root although execute is given
    // the root element.
    t.inside = false;
    t.keepProcessingInstructions = true;
    t.withComments = true;
    t.visibility.push_back(xmltest::findElement(d.root(), "sig"));
    t.execute(d.root());
    EXPECT_EQ(xmltest::octets(t.getOutputData(), t.getOutputDataLen()),
              "<?pi a?>\n<r><?in b?><keep></keep><?deep c?><!--c--></r>");
    // Same exclusion with the other two flags at their defaults. The instruction inside sig goes
    // with its subtree, and the comment after it goes because comments are off.
    XmlC14DocTransform plain;
    plain.inside = false;
    plain.visibility.push_back(xmltest::findElement(d.root(), "sig"));
    plain.execute(d.root());
    // Outside the listed subtree everything stays; inside it the flag keeps PIs.
    EXPECT_EQ(xmltest::octets(plain.getOutputData(), plain.getOutputDataLen()),
              "<?pi a?>\n<r><?in b?><keep></keep></r>");
    // Comments inside a visible subtree follow the comments flag.
    XmlC14DocTransform inner;
    // With no list the node passed in is the whole selection, so the instruction before the root
    // is missing here while the one inside r stays.
    inner.execute(d.root());
    EXPECT_EQ(xmltest::octets(inner.getOutputData(), inner.getOutputDataLen()),
              "<r><?in b?><keep></keep><sig><x></x><?deep c?></sig></r>");
}

namespace {

// libxml2's canonical form of the node set an XPath expression selects.
std::string canonicalNodeSet(xmlDoc* doc, const std::string& expression, bool exclusive, bool comments)
{
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* result =
        context != nullptr ? xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context)
                           : nullptr;
    std::string out;
    xmlChar* text = nullptr;
    // A failed evaluation, a result that is not a node set and a failed canonicalisation all leave
    // text null, which the check below reports together with the expression.
    if (result != nullptr && result->type == XPATH_NODESET &&
        xmlC14NDocDumpMemory(doc, result->nodesetval, exclusive ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0, nullptr,
                             comments ? 1 : 0, &text) >= 0 &&
        text != nullptr)
        out = reinterpret_cast<const char*>(text);
    EXPECT_NE(text, nullptr) << expression;
    xmlFree(text);
    // The node set belongs to the result object, so it can be freed only now that the
    // canonicalisation has read it.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return out;
}

// Every child list of the tree, links both ways and its last child.
bool linksHold(xmlNode* parent, xmlNode* first, xmlNode* last)
{
    // An empty list passes only if last is null too, since the loop does not run and prev stays
    // null. For the top level the document itself serves as the parent.
    xmlNode* prev = nullptr;
    for (xmlNode* cur = first; cur != nullptr; prev = cur, cur = cur->next) {
        if (cur->prev != prev || cur->parent != parent)
            return false;
        // Only elements are descended into. In libxml2 the children of an entity reference lead to
        // the entity's declaration, whose parent is not the reference, so following them would
        // report a false break.
        if (cur->type == XML_ELEMENT_NODE && !linksHold(cur, cur->children, cur->last))
            return false;
    }
    return prev == last;
}

// Gives a text to compare before and after a run. Serialising walks forward through the tree and
// may not reveal a wrong prev or last pointer, which is why the tests call linksHold as well.
std::string saved(xmlDoc* doc)
{
    xmlChar* text = nullptr;
    int length = 0;
    xmlDocDumpMemory(doc, &text, &length);
    std::string out = text != nullptr ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
    xmlFree(text);
    return out;
}

// Local names are unique here, so findElement and the XPath local-name() test pick the same
// element; keep that when adding nodes. The default namespace and the prefix a are both rebound
// further down, and instructions and comments stand on both sides of the root.
const char kContextDocument[] =
    "<?pi top?><!--top--><r xmlns=\"urn:d\" xmlns:a=\"urn:a\" xml:lang=\"pl\"><s1 a:x=\"1\"><t>x</t></s1>"
    "<!--c-->\n<mid xmlns:b=\"urn:b\" xml:space=\"preserve\"><?p in?><target b:y=\"2\" Id=\"T\"><a:u>text &amp; "
    "more</a:u><!--in--><?q?><b:v xmlns=\"urn:e\"/></target><after xmlns:a=\"urn:a2\"><a:w/></after></mid>"
    "<tail xmlns=\"urn:other\"><a:z/></tail></r><!--end--><?pi end?>";

}  // namespace

TEST(XmlC14N, ListedSubtreesGiveTheirNodeSetsOctets)
{
    // The transform's forms of "this subtree" and "all but these subtrees"
    // against libxml2's own canonicalisation of the same node sets, chosen
    // by XPath: the ancestors' namespaces and xml: attributes, siblings
    // before and after, nested and neighbouring subtrees. Each run leaves
    // the tree as it found it.
    struct Case {
        bool inside;
        // Local names of the subtree roots. target lies inside mid, and the pair is listed in both
        // orders, so neither nesting nor the order of the list may affect the result. Listing r
        // with inside false leaves only the nodes beside the root element.
        std::vector<const char*> listed;
        bool keepProcessingInstructions;
    } cases[] = {
        {true, {"target"}, false}, {true, {"mid"}, false}, {true, {"r"}, false},
        {true, {"t"}, false},      {true, {"z"}, false},   {true, {"target"}, true},
        {false, {"target"}, true}, {false, {"target"}, false}, {false, {"s1"}, true},
        {false, {"tail"}, true},   {false, {"t"}, false},  {false, {"s1", "tail"}, true},
        {false, {"mid", "target"}, true}, {false, {"target", "mid"}, false}, {false, {"after", "target"}, true},
        {false, {"r"}, true},
    };
    // One parsed document serves all 64 combinations of row, mode and comments, so damage left by
    // one run would spoil the next ones.
    LoadedDoc d(kContextDocument);
    const std::string before = saved(d.doc());
    for (const Case& c : cases) {
        std::string names, nodeTest;
        for (const char* n : c.listed) {
            names += std::string(names.empty() ? "" : " ") + n;
            // For s1 and tail this builds: local-name()='s1' or local-name()='tail'.
            nodeTest += std::string(nodeTest.empty() ? "" : " or ") + "local-name()='" + n + "'";
        }
        for (const bool exclusive : {false, true}) {
            for (const bool comments : {false, true}) {
                std::string set;
                // //. selects neither attributes nor namespace nodes, and canonicalisation renders
                // only those that are in the set, so both are added by name.
                const std::string all = "(//. | //@* | //namespace::*)";
                // The ancestors of an attribute or namespace node start with its element, so this
                // one test keeps or drops them together with the element that carries them.
                const std::string within = "ancestor-or-self::*[" + nodeTest + "]";
                set = all + "[" + (c.inside ? within : "not(" + within + ")");
                // Instructions are added wherever they stand. With target listed and inside false
                // this brings back the one within target; with inside true it adds those outside
                // it, such as the one before the root.
                if (c.keepProcessingInstructions)
                    set += " or self::processing-instruction()";
                set += "]";
                if (!comments)
                    set = "(" + set + ")[not(self::comment())]";
                XmlC14DocTransform t;
                t.inside = c.inside;
                t.exclusive = exclusive;
                t.withComments = comments;
                t.keepProcessingInstructions = c.keepProcessingInstructions;
                for (const char* n : c.listed)
                    t.visibility.push_back(xmltest::findElement(d.root(), n));
                const std::string what = std::string(c.inside ? "inside " : "outside ") + names +
                                         (exclusive ? " exclusive" : " inclusive") + (comments ? " comments" : "") +
                                         (c.keepProcessingInstructions ? " PIs" : "");
                // The reference is computed on the tree this run leaves behind. The comparison
                // with the saved text below is what shows that both saw the same document.
                t.execute(d.root());
                const std::string expected = canonicalNodeSet(d.doc(), set, exclusive, comments);
                EXPECT_EQ(xmltest::octets(t.getOutputData(), t.getOutputDataLen()), expected) << what;
                // The same octets reach a sink.
                std::string sunk;
                XmlC14DocTransform s;
                s.inside = t.inside;
                s.exclusive = exclusive;
                s.withComments = comments;
                s.keepProcessingInstructions = t.keepProcessingInstructions;
                s.visibility = t.visibility;
                // The pieces come with a length and need not be NUL-terminated. Appending makes
                // the result independent of how the output is divided.
                s.sink = [&sunk](const unsigned char* p, unsigned long n) { sunk.append(reinterpret_cast<const char*>(p), n); };
                s.execute(d.root());
                EXPECT_EQ(sunk, expected) << what;
                EXPECT_TRUE(linksHold(reinterpret_cast<xmlNode*>(d.doc()), d.doc()->children, d.doc()->last)) << what;
                EXPECT_EQ(saved(d.doc()), before) << what;
            }
        }
    }
}

TEST(XmlC14N, FailingSinkLeavesTheTreeWhole)
{
    LoadedDoc d(kContextDocument);
    const std::string before = saved(d.doc());
    for (const bool inside : {true, false}) {
        XmlC14DocTransform t;
        t.inside = inside;
        t.visibility.push_back(xmltest::findElement(d.root(), "target"));
        // The sink fails with a foreign exception type; callers must see it as MrvApiException
        // with code 140, not as the runtime_error.
        t.sink = [](const unsigned char*, unsigned long) { throw std::runtime_error("refused"); };
        try {
            t.execute(d.root());
            ADD_FAILURE() << inside;
        } catch (const MrvApiException& e) {
            EXPECT_EQ(e.getCode(), 140) << inside;
        }
        // The tree has to be restored on the throwing path too, in its links as well as in its
        // serialised form.
        EXPECT_TRUE(linksHold(reinterpret_cast<xmlNode*>(d.doc()), d.doc()->children, d.doc()->last)) << inside;
        EXPECT_EQ(saved(d.doc()), before) << inside;
    }
}

TEST(XmlC14N, Failures)
{
    XmlC14DocTransform t;
    EXPECT_THROW(t.execute(static_cast<xmlNode*>(nullptr)), ZirizException);
    XmlC14FileTransform f;
    EXPECT_THROW(f.execute(static_cast<MVxmlDoc*>(nullptr)), ZirizException);
    // Not well-formed: the reader's code; no source at all: a read failure.
    auto source = xmltest::memFile("<a><b></a>");
    // After release() the smart pointer no longer owns the File; the document has received it.
    MVxmlDoc broken(nullptr, XML_DOC_XML, source.release(), true, true, "broken.xml");
    try {
        // The same transform that just refused a null document is used again, so that refusal must
        // not get in the way of a later run.
        f.execute(&broken);
        ADD_FAILURE();
    } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 89);
    }
    LoadedDoc d("<r/>");
    // To libxml2 a null node set means the entire document, so passing it through would
    // canonicalise far more than was asked for.
    XmlC14NodeSetTransform nodes(d.doc());
    try {
        nodes.execute(static_cast<xmlNodeSet*>(nullptr));  // never the whole document instead
        ADD_FAILURE();
    } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 140);
    }
}

TEST(XmlBase64, DecodeEncodeTable)
{
    // The length is given because the literal starts with a NUL, which would otherwise end it at
    // once. The bytes 00 01 fe encode to AAH+ and ff with "Th" to /1Ro, so both non-alphanumeric
    // characters of the alphabet occur.
    const std::string plain = std::string("\x00\x01\xfe\xff", 4) + "The quick brown fox jumps over the lazy dog";
    const std::string b64 = "AAH+/1RoZSBxdWljayBicm93biBmb3gganVtcHMgb3ZlciB0aGUgbGF6eSBkb2c=";
    std::string broken;
    // Cuts the 64 characters into four lines of 16, the last one also ending in CR LF.
    for (std::size_t i = 0; i < b64.size(); i += 16)
        broken += b64.substr(i, 16) + "\r\n";
    struct Case {
        const char* what;
        bool decode;
        std::string input;
        // 0 stands for a run without an exception. White space is skipped before the length
        // counts, but only space, tab, CR and LF; form feed is refused. Input with nothing left
        // after skipping is an error, not an empty result.
        int code;
        std::string output;
    } cases[] = {
        {"decode", true, b64, 0, plain},
        {"decode with CR LF lines", true, broken, 0, plain},
        {"decode with spaces and tabs", true, " " + b64.substr(0, 8) + "\t" + b64.substr(8) + " ", 0, plain},
        {"form feed inside", true, b64.substr(0, 8) + "\f" + b64.substr(8), 140, ""},
        {"length not a multiple of 4", true, b64.substr(1), 140, ""},
        {"foreign character", true, "AAH*", 140, ""},
        {"white space only", true, " \r\n", 140, ""},
        {"encode", false, plain, 0, b64},
    };
    for (const Case& c : cases) {
        XmlB64MemoryTransform t(c.decode);
        int code = 0;
        try {
            t.execute(reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size());
        } catch (const MrvApiException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(code, c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(t.output(), c.output) << c.what;
        }
    }
    // A length of 0 reads NUL-terminated text; encoding nothing fails.
    XmlB64MemoryTransform text(true);
    text.execute(reinterpret_cast<const unsigned char*>("QUJD"), 0);
    EXPECT_EQ(text.output(), "ABC");
    XmlB64MemoryTransform empty(false);
    EXPECT_THROW(empty.execute(reinterpret_cast<const unsigned char*>(""), 0), MrvApiException);
    // A null pointer is a different kind of error from empty input and has its own exception type.
    EXPECT_THROW(empty.execute(nullptr, 3), ZirizException);
}

TEST(XmlBase64, NodeContentThenDecode)
{
    // The content of v has to come out as QUJD plus a line feed: text from nested elements counts,
    // the comment's letter does not. The decoder then skips the line feed and gives ABC.
    LoadedDoc d("<r><v>QU<!--c-->J<x>D</x>\n</v><e/></r>");
    XmlTransforms chain;
    // Order matters: the first transform turns the node into octets, and the second takes those
    // octets as its input.
    chain.add(new XmlNodeContToMemTransform());
    chain.add(new XmlB64MemoryTransform(true));
    chain.execute(xmltest::findElement(d.root(), "v"));
    EXPECT_EQ(xmltest::octets(chain.getOutputData(), chain.getOutputDataLen()), "ABC");
    // An empty element gives empty content, which the decoding refuses.
    XmlNodeContToMemTransform content;
    content.execute(xmltest::findElement(d.root(), "e"));
    EXPECT_EQ(content.getOutputDataLen(), 0u);
    XmlTransforms empty;
    empty.add(new XmlNodeContToMemTransform());
    empty.add(new XmlB64MemoryTransform(true));
    try {
        empty.execute(xmltest::findElement(d.root(), "e"));
        ADD_FAILURE();
    } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 140);
    }
}

// A value whose canonical form would pass the limit (libxml2's int; lowered
// here to 500 octets) is refused with 137 by each canonicalisation before it
// starts, whether the escapes or the length take it there; values within it
// canonicalise as before.
TEST(XmlC14N, ValuesPastTheCanonicalLimitAreRefused)
{
    struct Row {
        const char* what;
        std::string document;
        int code;
    };
    // The limit applies to the escaped form. Each ampersand becomes five octets, so 150 give 750
    // and are refused while 90 give 450 and pass. A quote in an attribute becomes six, so 120 give
    // 720. Plain letters count once each.
    const Row rows[] = {
        {"text of 150 escaped ampersands", [] {
             std::string t;
             for (int i = 0; i < 150; ++i)
                 t += "&amp;";
             return "<r>" + t + "</r>";
         }(), 137},
        {"text of 90 escaped ampersands", [] {
             std::string t;
             for (int i = 0; i < 90; ++i)
                 t += "&amp;";
             return "<r>" + t + "</r>";
         }(), 0},
        {"attribute of 120 quotes", [] {
             std::string t;
             for (int i = 0; i < 120; ++i)
                 t += "&quot;";
             return "<r a=\"" + t + "\"/>";
         }(), 137},
        {"text of 600 letters", "<r>" + std::string(600, 'x') + "</r>", 137},
        {"text of 480 letters", "<r>" + std::string(480, 'x') + "</r>", 0},
    };
    // The limit is not tied to a transform object, so it would go on applying to later tests in
    // the process; the old value is kept to put it back after the loop.
    const std::size_t previous = xmlSetCanonicalValueLimit(500);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        LoadedDoc d(r.document);
        ASSERT_NE(d.root(), nullptr);
        // Reduces a run to a number, 0 when nothing is thrown, so accepted and refused rows share
        // one comparison. Other exception types pass through and fail the test.
        auto codeOf = [](const std::function<void()>& run) {
            try {
                run();
            } catch (const MrvApiException& e) {
                return e.getCode();
            }
            return 0;
        };
        XmlC14DocTransform whole;
        EXPECT_EQ(r.code, codeOf([&] { whole.execute(d.root()); }));
        XmlC14NodeSetTransform set(d.doc());
        xmlXPathContext* ctx = xmlXPathNewContext(d.doc());
        // The attributes must be selected explicitly, because in the row with quotes the long
        // value is found only there.
        xmlXPathObject* all = xmlXPathEval(reinterpret_cast<const xmlChar*>("//. | //@*"), ctx);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(r.code, codeOf([&] { set.execute(all->nodesetval); }));
        xmlXPathFreeObject(all);
        xmlXPathFreeContext(ctx);
        auto source = xmltest::memFile(r.document);
        MVxmlDoc file(nullptr, XML_DOC_XML, source.release(), true, true, "f.xml");
        XmlC14FileTransform f;
        EXPECT_EQ(r.code, codeOf([&] { f.execute(&file); }));
        // Having no exception is not enough for an accepted row; the run must also have produced
        // output.
        if (r.code == 0)
            EXPECT_GT(whole.getOutputDataLen(), 0u);
    }
    xmlSetCanonicalValueLimit(previous);
}
