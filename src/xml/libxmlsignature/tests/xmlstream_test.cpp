// Streamed enveloping content: the block-wise Base64 of a source and the
// splicer that puts it in place of a marker, whatever the pieces the text
// arrives in. libcrypto's one-shot Base64 is the oracle.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include <cstdio>
#include <cstring>

#include "File.h"
#include "MemFile.h"
#include "src/api/core/MrvApiException.h"
#include "xmlc14transform.h"
#include "xmlctx.h"
#include "xmlsignature.h"
#include "xmlsigcreator.h"
#include "xmlstreamobject.h"
#include "suite_need.h"
#include "xmltest_util.h"

namespace {

std::string content(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 11);
    return data;
}

std::string oracle(const std::string& data)
{
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct Source {
    MemFile file;
    explicit Source(const std::string& data)
    {
        if (!data.empty())
            file.write(data.size(), data.data());
        file.set_pos(0);
    }
};

}  // namespace

TEST(XmlStreamObject, Base64OfEveryLengthAroundTheBlock)
{
    const std::size_t kBlock = 48 * 1024;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), kBlock - 1, kBlock,
                             kBlock + 1, 3 * kBlock + 2, std::size_t(1000003)}) {
        const std::string data = content(size);
        Source s(data);
        std::string text;
        std::uint64_t read = 99;
        ASSERT_TRUE(xmlStreamBase64(&s.file, [&text](const char* t, std::size_t n) {
            text.append(t, n);
            return true;
        }, &read)) << size;
        EXPECT_EQ(size, read);
        EXPECT_TRUE(text == oracle(data)) << size;
    }
}

TEST(XmlStreamObject, MarkersAreReplacedWhereverThePiecesSplitThem)
{
    const std::string a = content(70000), b = content(5);
    Source sa(a), sb(b);
    std::vector<XmlStreamedObject> objects(2);
    objects[0].marker = xmlStreamMarker();
    objects[0].source = &sa.file;
    objects[0].length = a.size();
    objects[1].marker = xmlStreamMarker();
    objects[1].source = &sb.file;
    objects[1].length = b.size();
    ASSERT_NE(objects[0].marker, objects[1].marker);
    // Text around the markers that starts like one.
    const std::string input = "<a>mvxml" + objects[0].marker + "</a><b>" + objects[1].marker + objects[0].marker +
                              "</b>mvxmlstrea";
    const std::string expected =
        "<a>mvxml" + oracle(a) + "</a><b>" + oracle(b) + oracle(a) + "</b>mvxmlstrea";
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(43), std::size_t(44),
                              input.size()}) {
        std::string out;
        XmlMarkerSplicer splicer(objects, [&out](const char* t, std::size_t n) {
            out.append(t, n);
            return true;
        });
        for (std::size_t at = 0; at < input.size(); at += piece)
            ASSERT_TRUE(splicer.feed(input.data() + at, std::min(piece, input.size() - at))) << piece;
        ASSERT_TRUE(splicer.finish());
        EXPECT_TRUE(out == expected) << "pieces of " << piece;
    }
}

TEST(XmlStreamObject, ASourceThatReadsBackDifferentlyFails)
{
    const std::string data = content(1000);
    Source s(data);
    std::vector<XmlStreamedObject> objects(1);
    objects[0].marker = xmlStreamMarker();
    objects[0].source = &s.file;
    objects[0].length = data.size() + 1;  // as if the content had shrunk since
    std::string out;
    XmlMarkerSplicer splicer(objects, [&out](const char* t, std::size_t n) {
        out.append(t, n);
        return true;
    });
    const std::string input = "<a>" + objects[0].marker + "</a>";
    EXPECT_FALSE(splicer.feed(input.data(), input.size()));
    EXPECT_TRUE(splicer.sourceFailed());
    // A sink that refuses the content stops the text, not as a source failure.
    objects[0].length = data.size();
    XmlMarkerSplicer refused(objects, [](const char*, std::size_t n) { return n < 10; });
    EXPECT_FALSE(refused.feed(input.data(), input.size()));
    EXPECT_FALSE(refused.sourceFailed());
}

// ---- Large ds:Object text of a parsed document left in its source.

namespace {

const char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";

// Base64 text of `size` content bytes in lines of `line` characters (0: one
// line) ended by `eol`.
std::string base64Text(std::size_t size, std::size_t line, const std::string& eol)
{
    const std::string one = oracle(content(size));
    if (line == 0)
        return one;
    std::string text;
    for (std::size_t at = 0; at < one.size(); at += line)
        text += one.substr(at, line) + eol;
    return text;
}

struct Parsed {
    MemFile file;
    XmlReader reader;
    int rc = -1;
    Parsed(const std::string& document, bool streamed)
    {
        file.write(document.size(), document.data());
        file.set_pos(0);
        reader.streamLargeText = streamed;
        rc = reader.loadXml(&file, nullptr);
    }
    ~Parsed() { reader.freeDoc(); }
};

// The canonical form of the whole document, handed over in pieces or kept.
std::string canonical(xmlNode* root, bool sunk)
{
    XmlC14DocTransform c;
    std::string out;
    if (sunk)
        c.sink = [&out](const unsigned char* p, unsigned long n) { out.append(reinterpret_cast<const char*>(p), n); };
    c.execute(root);
    if (!sunk)
        out.assign(reinterpret_cast<const char*>(c.getOutputData()), c.getOutputDataLen());
    return out;
}

xmlNode* objectOf(xmlNode* root)
{
    for (xmlNode* n = root; n != nullptr; n = n->children ? n->children : n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "Object") == 0)
            return n;
    return nullptr;
}

// The whole document as saved.
std::string saved(xmlNode* root)
{
    MemFile out;
    if (MVxmlCtx::save(&out, root, false) != 0)
        return "save failed";
    return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

std::string textOf(xmlNode* n)
{
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

}  // namespace

// Whatever the text looks like, the tree of a streamed parse canonicalises
// (into a sink or into memory) and saves to the very octets of an ordinary
// parse, and gives the same text once put back; only the text that stands in the file
// as it is in the tree, long enough, in a ds:Object, is left in the source.
TEST(XmlStreamObject, ParsedObjectTextCanonicalisesAsTheOrdinaryParse)
{
    const std::string big = base64Text(150000, 0, "");  // 200000 characters
    const std::string half = base64Text(60000, 0, "");  // 80000, above the threshold alone
    const std::string ns = std::string(" xmlns:ds=\"") + kDsig + "\"";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r" + ns + "><ds:Object Id=\"o\">";
    const std::string tail = "</ds:Object></r>\n";
    struct Case {
        const char* what;
        std::string document;
        std::size_t streamed;
    };
    const Case cases[] = {
        {"one line", head + big + tail, 1},
        {"lines of 76 with LF, blanks and tabs", head + "\n  " + base64Text(150001, 76, "\n\t") + " " + tail, 1},
        {"lines with CR LF", head + base64Text(150002, 64, "\r\n") + tail, 0},
        {"CR LF after the threshold", head + half + "\r\n" + half + tail, 0},
        {"a character reference after the threshold", head + half + "&#65;" + half + tail, 0},
        {"an entity reference after the threshold", head + half + "&amp;" + half + tail, 0},
        {"'>' after the threshold", head + half + ">" + half + tail, 0},
        {"two runs around a comment", head + half + "<!--c-->" + big + tail, 2},
        {"a CDATA section after the text", head + big + "<![CDATA[a<b]]>xy" + tail, 1},
        {"an element after the text", head + big + "<ds:X>t</ds:X>" + tail, 1},
        {"short text", head + big.substr(0, 4000) + tail, 0},
        {"not a ds:Object", "<r><Object Id=\"o\">" + big + "</Object></r>", 0},
        {"a ds:Object in the default namespace",
         std::string("<Object xmlns=\"") + kDsig + "\">" + big + "</Object>", 1},
        {"a byte order mark", "\xEF\xBB\xBF" + head + big + tail, 1},
        {"a DTD", "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r" + ns + "><ds:Object>" + big + "&e;" + tail, 0},
        {"an encoding libxml2 converts", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r" + ns + "><ds:Object>" +
                                             big + "\xE9" + tail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed plain(c.document, false);
        Parsed streamed(c.document, true);
        ASSERT_EQ(0, plain.rc);
        ASSERT_EQ(0, streamed.rc);
        EXPECT_EQ(c.streamed, streamed.reader.streamedTexts().size());
        const std::string expected = canonical(plain.reader.getRoot(), false);
        const std::string expectedText = textOf(objectOf(plain.reader.getRoot()));
        if (c.streamed > 0) {
            // The tree itself holds the marker, not the text.
            EXPECT_LT(textOf(objectOf(streamed.reader.getRoot())).size(), 1000u);
        }
        EXPECT_TRUE(canonical(streamed.reader.getRoot(), true) == expected);
        EXPECT_TRUE(canonical(streamed.reader.getRoot(), false) == expected);
        EXPECT_TRUE(saved(streamed.reader.getRoot()) == saved(plain.reader.getRoot()));
        ASSERT_TRUE(xmlMaterialiseStreamed(streamed.reader.getDoc()));
        EXPECT_EQ(nullptr, xmlStreamedTexts(streamed.reader.getDoc()));
        EXPECT_TRUE(textOf(objectOf(streamed.reader.getRoot())) == expectedText);
        EXPECT_TRUE(canonical(streamed.reader.getRoot(), true) == expected);
    }
}

// A streamed text longer than one text node may be (libxml2's int lengths,
// lowered here to reach them with a small text) goes back into the tree in
// nodes below the limit, each ending on a whole UTF-8 character; the element
// then canonicalises, saves, copies and reads as the ordinary parse's.
TEST(XmlStreamObject, TextLongerThanANodeGoesBackInPieces)
{
    const std::string ns = std::string(" xmlns:ds=\"") + kDsig + "\"";
    const std::string head = "<r" + ns + "><ds:Object Id=\"o\">";
    const std::string tail = "</ds:Object></r>";
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
    };
    const Case cases[] = {
        {"one line, pieces of a prime length", base64Text(150000, 0, ""), 10007},
        {"lines with blanks and tabs", base64Text(150001, 76, "\n\t"), 65536},
        {"just the limit: one node", base64Text(75000, 0, ""), 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = head + c.text + tail;
        Parsed plain(document, false);
        Parsed streamed(document, true);
        ASSERT_EQ(0, plain.rc);
        ASSERT_EQ(0, streamed.rc);
        ASSERT_EQ(1u, streamed.reader.streamedTexts().size());
        xmltest::TextNodeLimit lowered(c.limit);
        ASSERT_TRUE(xmlMaterialiseStreamed(streamed.reader.getDoc()));
        xmlNode* object = objectOf(streamed.reader.getRoot());
        ASSERT_NE(nullptr, object);
        std::size_t nodes = 0, total = 0;
        for (xmlNode* t = object->children; t != nullptr; t = t->next) {
            ASSERT_EQ(XML_TEXT_NODE, t->type);
            ASSERT_EQ(object, t->parent);
            ASSERT_EQ(t->next == nullptr, object->last == t);
            const std::string piece = reinterpret_cast<const char*>(t->content);
            EXPECT_LE(piece.size(), c.limit);
            EXPECT_NE(0x80, static_cast<unsigned char>(piece[0]) & 0xC0) << "node " << nodes << " starts inside a character";
            ++nodes;
            total += piece.size();
        }
        EXPECT_EQ(c.text.size(), total);
        // Full nodes but for at most three octets of a character cut short.
        EXPECT_GE(nodes, (c.text.size() + c.limit - 1) / c.limit);
        EXPECT_LE(nodes, (c.text.size() + c.limit - 4) / (c.limit - 3));
        EXPECT_TRUE(textOf(object) == textOf(objectOf(plain.reader.getRoot())));
        const std::string expected = canonical(plain.reader.getRoot(), false);
        EXPECT_TRUE(canonical(streamed.reader.getRoot(), true) == expected);
        EXPECT_TRUE(canonical(streamed.reader.getRoot(), false) == expected);
        EXPECT_TRUE(saved(streamed.reader.getRoot()) == saved(plain.reader.getRoot()));
        xmlNode* copy = xmlDocCopyNode(object, streamed.reader.getDoc(), 1);
        ASSERT_NE(nullptr, copy);
        EXPECT_TRUE(textOf(copy) == c.text);
        xmlFreeNode(copy);
    }
}

// The pieces of a long text (the creator's Base64 text is one, a parsed text
// another) never cut a UTF-8 character, whatever the limit and the pieces
// the text arrives in.
TEST(XmlStreamObject, LongTextPiecesEndOnWholeCharacters)
{
    std::string text;
    while (text.size() < 50000)
        text += "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1, 2, 3 and 4 octets a character
    for (std::size_t limit : {std::size_t(4), std::size_t(5), std::size_t(1000), std::size_t(1001),
                              std::size_t(1002), std::size_t(1003)}) {
        SCOPED_TRACE(limit);
        Parsed p("<r><t>x</t><u/></r>", false);
        ASSERT_EQ(0, p.rc);
        xmlNode* t = p.reader.getRoot()->children;
        xmltest::TextNodeLimit lowered(limit);
        ASSERT_TRUE(xmlSetLongText(t->children, [&text](const XmlTextSink& sink) {
            for (std::size_t at = 0; at < text.size(); at += 777)
                if (!sink(text.data() + at, std::min<std::size_t>(777, text.size() - at)))
                    return false;
            return true;
        }));
        std::size_t nodes = 0;
        for (xmlNode* n = t->children; n != nullptr; n = n->next, ++nodes) {
            const std::string piece = reinterpret_cast<const char*>(n->content);
            ASSERT_LE(piece.size(), limit);
            ASSERT_FALSE(piece.empty());
            ASSERT_NE(0x80, static_cast<unsigned char>(piece[0]) & 0xC0) << "node " << nodes;
            ASSERT_EQ(1, xmlCheckUTF8(n->content)) << "node " << nodes;
        }
        EXPECT_GE(nodes, text.size() / limit);
        EXPECT_TRUE(textOf(t) == text);
        EXPECT_EQ(t->next, p.reader.getRoot()->last);
        EXPECT_TRUE(saved(p.reader.getRoot()).find("<t>" + text + "</t><u/>") != std::string::npos);
    }
    // A text whose source fails after some nodes were filled leaves the
    // node as it was, alone: no part of the text stands in the tree.
    Parsed p("<r><t>x</t><u/></r>", false);
    ASSERT_EQ(0, p.rc);
    xmlNode* t = p.reader.getRoot()->children;
    xmltest::TextNodeLimit lowered(1000);
    EXPECT_FALSE(xmlSetLongText(t->children, [&text](const XmlTextSink& sink) {
        return sink(text.data(), 3500) && false;
    }));
    ASSERT_NE(nullptr, t->children);
    EXPECT_EQ(nullptr, t->children->next);
    EXPECT_EQ(t->children, t->last);
    EXPECT_EQ("x", textOf(t));
    EXPECT_EQ("<r><t>x</t><u></u></r>", canonical(p.reader.getRoot(), false));
}

// A source that no longer holds the text fails the canonicalisation instead
// of giving other octets.
TEST(XmlStreamObject, ParsedTextWhoseSourceShrankFails)
{
    const std::string document =
        std::string("<Object xmlns=\"") + kDsig + "\">" + base64Text(150000, 0, "") + "</Object>";
    Parsed p(document, true);
    ASSERT_EQ(0, p.rc);
    ASSERT_EQ(1u, p.reader.streamedTexts().size());
    MemFile shorter;
    shorter.write(1000, document.data());
    // The parsed text now points past the end of its source.
    auto* texts = const_cast<std::vector<XmlStreamedObject>*>(xmlStreamedTexts(p.reader.getDoc()));
    (*texts)[0].source = &shorter;
    for (bool sunk : {true, false}) {
        XmlC14DocTransform c;
        if (sunk)
            c.sink = [](const unsigned char*, unsigned long) {};
        EXPECT_THROW(c.execute(p.reader.getRoot()), MrvApiException) << sunk;
    }
    EXPECT_FALSE(xmlMaterialiseStreamed(p.reader.getDoc()));
}

// The archive time-stamp's input over a signature whose ds:Object holds a
// quarter gibibyte (its text left in the file it was read from) goes to the
// digest block by block: the peak resident set grows by far less than the
// content.
TEST(XmlStreamObject, ArchiveTimeStampInputOfAQuarterGibibyteInBoundedMemory)
{
    suitetest::ScratchDir dir;
    SUITE_SKIP_UNLESS(suitetest::freeBytes(dir.path()) >= (1ull << 30), "less than 1 GiB free for the 342 MiB document");
    const std::string path = dir.file("big.xml");
    const std::size_t kChunk = 3 << 20;
    const std::size_t kChunks = 86;  // 258 MiB of content
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string head =
            std::string("<ds:Signature xmlns:ds=\"") + kDsig +
            "\"><ds:SignedInfo><ds:CanonicalizationMethod "
            "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><ds:Reference URI=\"#q\"/>"
            "</ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue><ds:Object><xades:QualifyingProperties "
            "xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" Id=\"q\"><xades:UnsignedProperties>"
            "<xades:UnsignedSignatureProperties/></xades:UnsignedProperties></xades:QualifyingProperties></ds:Object>"
            "<ds:Object Id=\"big\">";
        const std::string tail = "</ds:Object></ds:Signature>";
        ASSERT_EQ(head.size(), std::fwrite(head.data(), 1, head.size(), out));
        const std::string chunk = oracle(content(kChunk));
        for (std::size_t i = 0; i < kChunks; ++i)
            ASSERT_EQ(chunk.size(), std::fwrite(chunk.data(), 1, chunk.size(), out));
        ASSERT_EQ(tail.size(), std::fwrite(tail.data(), 1, tail.size(), out));
        ASSERT_EQ(0, std::fclose(out));
    }
    File source;
    ASSERT_EQ(0, source.open(path.c_str(), "rb"));
    XmlReader reader;
    reader.streamLargeText = true;
    ASSERT_EQ(0, reader.loadXml(&source, nullptr));
    ASSERT_EQ(1u, reader.streamedTexts().size());

    SUITE_SKIP_UNLESS(xmltest::resetPeakRss(), "the peak resident set cannot be reset here (/proc/self/clear_refs)");
    const long before = xmltest::peakRssKiB();
    ASSERT_GT(before, 0);
    std::string method;
    unsigned long long fed = 0;
    MessageDigestCtx digest(LV_HASH_DHF_ALGO_SHA256);
    digest.init();
    XmlSigCreator::archiveTimeStampInput(reader.getRoot(), method, [&](const unsigned char* p, unsigned long n) {
        digest.step(p, n, "archive time-stamp");
        fed += n;
    });
    digest.finish();
    const long growth = xmltest::peakRssKiB() - before;
    reader.freeDoc();
    EXPECT_EQ("http://www.w3.org/TR/2001/REC-xml-c14n-20010315", method);
    EXPECT_GT(fed, static_cast<unsigned long long>(kChunks) * kChunk * 4 / 3);
    EXPECT_LT(growth, 32 * 1024) << "peak resident set grew by " << growth << " KiB";
}
