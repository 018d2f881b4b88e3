// Tree helpers: the matching rule, searches by depth, element creation under
// prefixes, identifier registration, canonicalisation visibility and the
// DSA/ECDSA value conversions (checked against libcrypto's DER).
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <string>
#include <vector>

#include "dsapukey.h"
#include "xmlmisc.h"
#include "xmltest_util.h"

using xmltest::LoadedDoc;

namespace {

// Dumps with level 0 and no formatting, so no indentation is added and the tests can compare whole
// strings. The text is copied by length before the buffer that owns it is freed.
std::string serialise(xmlNode* node)
{
    std::string text;
    xmlBuffer* b = xmlBufferCreate();
    xmlNodeDump(b, node->doc, node, 0, 0);
    text.assign(reinterpret_cast<const char*>(xmlBufferContent(b)), static_cast<std::size_t>(xmlBufferLength(b)));
    xmlBufferFree(b);
    return text;
}

// The null check is needed because the table in MatchingRule has a row without a node, and its
// name is still streamed into the failure message.
const char* nameOf(const xmlNode* n) { return n != nullptr ? reinterpret_cast<const char*>(n->name) : "(null)"; }

}  // namespace

TEST(XmlMisc, MatchingRule)
{
    LoadedDoc d(
        "<r xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:o=\"urn:other\">"
        "<Reference/><ds:Reference/><o:Reference/><ds:Other/></r>");
    // The search may return the node it is given, so each further step starts from the next
    // sibling. Starting from plain itself would find plain again.
    xmlNode* plain = XmlGetNextElementNode(d.root()->children);
    xmlNode* ds = XmlGetNextElementNode(plain->next);
    xmlNode* other = XmlGetNextElementNode(ds->next);
    // Names are compared exactly with the local name. A null namespace in the call accepts any
    // element of that name, while a given one rejects only elements bound to a different
    // namespace.
    struct Case {
        xmlNode* node;
        const char* name;
        const char* ns;
        bool match;
    } cases[] = {
        {plain, "Reference", XML_NS_DSIG, true},  // no namespace matches any
        {plain, "Reference", nullptr, true},
        {ds, "Reference", XML_NS_DSIG, true},
        {ds, "Reference", "urn:other", false},
        {other, "Reference", XML_NS_DSIG, false},
        {other, "Reference", nullptr, true},
        {ds, "reference", XML_NS_DSIG, false},  // case-sensitive
        {ds, "ds:Reference", XML_NS_DSIG, false},  // never the prefixed form
        {nullptr, "Reference", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlCheckNodeName(c.node, c.name, c.ns), c.match) << nameOf(c.node) << " " << c.name;
    EXPECT_STREQ(XmlGetNodeNsHref(ds), XML_NS_DSIG);
    EXPECT_EQ(XmlGetNodeNsHref(plain), nullptr);
}

TEST(XmlMisc, SearchDepthAndOrder)
{
    LoadedDoc d("<r><a><x n=\"deep\"><x n=\"deeper\"/></x></a><x n=\"sibling\"/></r>");
    xmlNode* first = XmlGetNextElementNode(d.root()->children);  // <a>
    // Turns a search result into a label, with "(null)" for no result so that a miss shows up as a
    // failed comparison. xmlGetProp returns an allocated copy, which has to be freed. Every
    // element passed in must carry n, as a std::string cannot be built from null.
    auto attr = [](xmlNode* n) -> std::string {
        if (n == nullptr)
            return "(null)";
        xmlChar* v = xmlGetProp(n, BAD_CAST "n");
        std::string s(reinterpret_cast<const char*>(v));
        xmlFree(v);
        return s;
    };
    // Depth 0 stays on the sibling list.
    EXPECT_EQ(attr(XmlFindNode(first, "x", nullptr, 0)), "sibling");
    // An earlier sibling's subtree comes before a later sibling itself.
    EXPECT_EQ(attr(XmlFindNode(first, "x", nullptr, 1)), "deep");
    // Depth -1 descends too and gives the same node as depth 1. A name that occurs nowhere ends in
    // null.
    EXPECT_EQ(attr(XmlFindNode(first, "x", nullptr, -1)), "deep");
    EXPECT_EQ(XmlFindNode(first, "y", nullptr, -1), nullptr);
    // XmlGetChild: the sibling itself or its direct children.
    EXPECT_EQ(attr(XmlGetChild(first, "x", nullptr)), "deep");
    // A greater depth does not prefer deeper matches: the outer x is still found first, and its
    // only child is the inner one.
    xmlNode* deeper = XmlFindNode(first, "x", nullptr, 2)->children;
    EXPECT_EQ(XmlFindParent(deeper, first), first);
    EXPECT_EQ(XmlFindParent(first, deeper), nullptr);
    EXPECT_EQ(XmlFindParent(deeper, "a", nullptr), first);
    // The search by name starts at the node itself, so an x is its own match and the outer x is
    // not reached.
    EXPECT_EQ(XmlFindParent(deeper, "x", nullptr), deeper);
    EXPECT_EQ(XmlFindParent(deeper, "zz", nullptr), nullptr);
}

TEST(XmlMisc, AddChildNamespaces)
{
    LoadedDoc d(
        "<r><p/><ds:q xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/>"
        "<s xmlns=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/></r>");
    // The three parents cover the three cases: p has no declaration in scope, q declares the
    // prefix, and s binds the same namespace both as default and under the prefix.
    xmlNode* p = XmlGetNextElementNode(d.root()->children);
    xmlNode* q = XmlGetNextElementNode(p->next);
    xmlNode* s = XmlGetNextElementNode(q->next);

    // Undeclared prefix from the table: the declaration goes on each new element.
    XmlAddChild(p, "EncryptedKey", "xenc");
    // The first child's declaration is not in scope for its sibling, so the second one has to
    // carry its own.
    XmlAddChild(p, "EncryptedKey", "xenc");
    EXPECT_EQ(serialise(p),
              "<p><xenc:EncryptedKey xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\"/>"
              "<xenc:EncryptedKey xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\"/></p>");
    // Declared in scope: used as it is.
    XmlAddChild(q, "DigestValue", "ds");
    EXPECT_EQ(serialise(q), "<ds:q xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:DigestValue/></ds:q>");
    // Under the same namespace as default: written without prefix.
    XmlAddChild(s, "KeyInfo", "ds");
    EXPECT_EQ(serialise(s),
              "<s xmlns=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
              "<KeyInfo/></s>");
    // No prefix: the parent's namespace.
    xmlNode* inherit = XmlAddChild(q, "X509Data");
    EXPECT_TRUE(XmlCheckNodeName(inherit, "X509Data", XML_NS_DSIG));
    // Unknown prefixes and missing arguments are internal errors.
    EXPECT_THROW(XmlAddChild(p, "Foo", "nope"), ZirizException);
    // A missing parent and an empty name each throw, even when the other arguments are usable.
    EXPECT_THROW(XmlAddChild(nullptr, "Foo", "ds"), ZirizException);
    EXPECT_THROW(XmlAddChild(p, "", nullptr), ZirizException);
}

TEST(XmlMisc, AddIdsFirstInDocumentOrderWins)
{
    LoadedDoc d("<r><a Id=\"k\"><b id=\"k\"/></a><c ID=\"m\"/></r>");
    // Three spellings of the attribute are registered: Id, id and ID. The value "k" occurs on a
    // and on the b inside it, and the outer element keeps it.
    XmlAddIDs(d.root(), XML_SIGNATURE_IDS);
    xmlAttr* k = xmlGetID(d.doc(), BAD_CAST "k");
    ASSERT_NE(k, nullptr);
    // xmlGetID returns the attribute, so its parent is the element that owns the identifier.
    EXPECT_STREQ(nameOf(k->parent), "a");
    xmlAttr* m = xmlGetID(d.doc(), BAD_CAST "m");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(nameOf(m->parent), "c");
}

TEST(XmlMisc, VisibilityCallbacks)
{
    // The document has no white space between nodes, so a->children is b and a->next is the
    // processing instruction. Reformatting the string would break these direct steps.
    LoadedDoc d("<r xmlns:n=\"urn:n\"><a at=\"1\"><b/></a><?pi x?><c/></r>");
    xmlNode* a = XmlGetNextElementNode(d.root()->children);
    xmlNode* b = a->children;
    xmlNode* pi = a->next;
    xmlNode* c = XmlGetNextElementNode(pi);
    xmlNode* attr = reinterpret_cast<xmlNode*>(a->properties);
    // Canonicalisation hands namespace nodes to its callback as xmlNode pointers, hence the cast.
    // An xmlNs does not point back to an element, so the parent argument must say where it is
    // being looked at: the same ns is visible on a and hidden on the root.
    xmlNode* ns = reinterpret_cast<xmlNode*>(d.root()->nsDef);
    std::vector<xmlNode*> list{a};
    std::vector<xmlNode*> none;
    // The list holds only a, which makes a, its attribute and everything below it visible. The
    // NotVisible columns are the inverse, except for an outside processing instruction, where both
    // WithPI callbacks return 1.
    struct Case {
        const char* what;
        xmlNode* node;
        xmlNode* parent;
        int visible, notVisible, visiblePI, notVisiblePI;
    } cases[] = {
        {"listed element", a, d.root(), 1, 0, 1, 0},
        {"below it", b, a, 1, 0, 1, 0},
        {"its attribute", attr, a, 1, 0, 1, 0},
        {"namespace node on it", ns, a, 1, 0, 1, 0},
        {"namespace node elsewhere", ns, d.root(), 0, 1, 0, 1},
        {"outside element", c, d.root(), 0, 1, 0, 1},
        {"outside PI", pi, d.root(), 0, 1, 1, 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(XmlIsNodeVisible(&list, k.node, k.parent), k.visible) << k.what;
        EXPECT_EQ(XmlIsNodeNotVisible(&list, k.node, k.parent), k.notVisible) << k.what;
        EXPECT_EQ(XmlIsNodeVisibleWithPI(&list, k.node, k.parent), k.visiblePI) << k.what;
        EXPECT_EQ(XmlIsNodeNotVisibleWithPI(&list, k.node, k.parent), k.notVisiblePI) << k.what;
        // A null list and an empty list both mean no restriction, so every node is visible, even
        // those that the one-element list hides.
        EXPECT_EQ(XmlIsNodeVisible(nullptr, k.node, k.parent), 1) << k.what;
        EXPECT_EQ(XmlIsNodeVisible(&none, k.node, k.parent), 1) << k.what;
    }
}

TEST(XmlMisc, DumpNode)
{
    LoadedDoc d("<r><a x=\"1\">t</a></r>");
    // The old content shows that the dump replaces the string and does not append to it.
    std::string text = "old";
    dumpXmlNode(XmlGetNextElementNode(d.root()->children), text);
    EXPECT_EQ(text, "<a x=\"1\">t</a>");
}

namespace {

// The DER libcrypto writes for (r, s).
std::vector<unsigned char> opensslDer(const std::vector<unsigned char>& r, const std::vector<unsigned char>& s)
{
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over both numbers, so only the signature is freed below. BN_bin2bn
    // reads big-endian octets.
    ECDSA_SIG_set0(sig, BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr),
                   BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr));
    unsigned char* der = nullptr;
    // With a null pointer i2d_ECDSA_SIG allocates the output itself, which is why it is released
    // with OPENSSL_free once copied.
    int n = i2d_ECDSA_SIG(sig, &der);
    std::vector<unsigned char> out(der, der + n);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
}

std::vector<unsigned char> bytes(const MemFile& m) { return std::vector<unsigned char>(m.pBuf, m.pBuf + m.len); }

}  // namespace

TEST(XmlMisc, DsaValueConversions)
{
    // Each half of the plain form is as wide as the longest of r, s and minHalf. With 31 and 32
    // octets and a minimum of 32 this gives 64 in all; with 48 and 20 octets the 48 wins over the
    // minimum and gives 96.
    struct Case {
        const char* what;
        std::vector<unsigned char> r, s;
        unsigned minHalf;
        std::size_t plainLength;
    } cases[] = {
        {"short r padded to the order's width", std::vector<unsigned char>(31, 0x11), std::vector<unsigned char>(32, 0x22), 32, 64},
        {"P-521 halves of 66 octets", std::vector<unsigned char>(65, 0x01), std::vector<unsigned char>(66, 0x01), 66, 132},
        {"high bit set", std::vector<unsigned char>(32, 0xF0), std::vector<unsigned char>(32, 0x8F), 0, 64},
        {"wider than minHalf", std::vector<unsigned char>(48, 0x33), std::vector<unsigned char>(20, 0x44), 32, 96},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> der = opensslDer(c.r, c.s);
        MemFile plain;
        ASSERT_TRUE(convertDsaSignatureToPlainSignature(der.data(), der.size(), plain, c.minHalf)) << c.what;
        ASSERT_EQ(static_cast<std::size_t>(plain.len), c.plainLength) << c.what;
        std::size_t w = c.plainLength / 2;
        std::vector<unsigned char> expect(c.plainLength, 0);
        // Both values are right-aligned in their halves, with zeros in front. In the last row w is
        // 48, so r starts at 0 and s, 20 octets long, at 96 - 20 = 76.
        std::copy(c.r.begin(), c.r.end(), expect.begin() + static_cast<long>(w - c.r.size()));
        std::copy(c.s.begin(), c.s.end(), expect.begin() + static_cast<long>(2 * w - c.s.size()));
        EXPECT_EQ(bytes(plain), expect) << c.what;
        // And back: the DER libcrypto writes.
        MemFile back;
        // DER integers use the shortest form, so the padding has to disappear again for the result
        // to equal the original.
        ASSERT_TRUE(convertPlainSignatureToDsaSignature(plain.pBuf, static_cast<unsigned long>(plain.len), back)) << c.what;
        EXPECT_EQ(bytes(back), der) << c.what;
    }
    // The 0x00 sign octet of r is dropped with minHalf 0.
    std::vector<unsigned char> r{0x80, 1, 2}, s{0x05};
    std::vector<unsigned char> der = opensslDer(r, s);
    MemFile plain;
    ASSERT_TRUE(convertDsaSignatureToPlainSignature(der.data(), der.size(), plain, 0));
    // Without its sign octet r has three octets, and that alone sets the width: s is padded from
    // one octet to three.
    EXPECT_EQ(bytes(plain), (std::vector<unsigned char>{0x80, 1, 2, 0, 0, 5}));
}

TEST(XmlMisc, DsaValueConversionFailures)
{
    MemFile out;
    // The earlier content makes it visible whether a failed conversion touches its output.
    out.write(3, "old");
    // An odd length cannot be split into two equal halves.
    std::vector<unsigned char> odd(63, 1);
    EXPECT_FALSE(convertPlainSignatureToDsaSignature(odd.data(), odd.size(), out));
    EXPECT_EQ(out.len, 3);  // left as it was
    std::vector<unsigned char> der = opensslDer({1, 2}, {3, 4});
    der.push_back(0);  // trailing octet
    EXPECT_FALSE(convertDsaSignatureToPlainSignature(der.data(), der.size(), out, 0));
    // The sequence header announces five octets but only two follow, and the integer inside has no
    // value octet.
    std::vector<unsigned char> junk{0x30, 0x05, 0x02, 0x01};
    EXPECT_FALSE(convertDsaSignatureToPlainSignature(junk.data(), junk.size(), out, 0));
    DSASignature sig;
    std::vector<unsigned char> plain(64, 0);
    // Each half is 32 octets. The top bit of r is set, so a DER integer needs a leading 0x00 to
    // stay positive, which makes 33 octets. The all-zero s is accepted as well.
    plain[0] = 0x80;
    ASSERT_TRUE(convertPlainSignatureToDsaSignature(plain.data(), plain.size(), sig));
    ASSERT_EQ(sig.r.getContentsLength(), 33);
    EXPECT_EQ(static_cast<unsigned char>(sig.r.getMemory()[0]), 0);
}
