// Digest transforms against `openssl dgst`, and the documents and references
// a signature context holds.
#include <gtest/gtest.h>

#include <string>

#include "File.h"
#include "src/misc/messagedigests.h"
#include "xmlc14transform.h"
#include "xmlsha1transform.h"
#include "xmltest_util.h"

using xmltest::LoadedDoc;

namespace {

// Pairs one digest algorithm with the name handed to xmltest::opensslDigest. Both halves of an
// entry must mean the same digest, since the tests compare the two results octet for octet.
struct Algo {
    LvHashAlgo algo;
    const char* openssl;
};
// The order matters: FilesOfAwkwardLengths picks entries 0, 2 and 4, which are SHA-1, SHA-256 and
// SHA-512. An entry inserted in front would silently change what that test covers.
const Algo kAlgos[] = {
    {LV_HASH_DHF_ALGO_SHA1, "sha1"},     {LV_HASH_DHF_ALGO_SHA224, "sha224"}, {LV_HASH_DHF_ALGO_SHA256, "sha256"},
    {LV_HASH_DHF_ALGO_SHA384, "sha384"}, {LV_HASH_DHF_ALGO_SHA512, "sha512"}, {LV_HASH_DHF_ALGO_MD5, "md5"},
};

// Returns the raw digest octets, so callers pass the result through xmltest::hex before comparing.
// The File goes to the MVxmlDoc and is not deleted here. The open is checked with EXPECT because
// ASSERT needs a function returning void.
std::string fileDigest(const std::string& path, LvHashAlgo algo, MessageDigestCtxList* list = nullptr)
{
    File* f = new File();
    EXPECT_EQ(f->open(path.c_str(), "rb"), 0);
    MVxmlDoc doc(nullptr, XML_DOC_BINARY, f, true, false, path.c_str());
    XmlHashFileTransform t(algo, list, nullptr, true);
    t.execute(&doc);
    return xmltest::octets(t.getOutputData(), t.getOutputDataLen());
}

}  // namespace

TEST(XmlHash, CanonicalOctetsAgainstOpenssl)
{
    suitetest::ScratchDir dir;
    LoadedDoc d("<r xmlns:a=\"urn:a\"><a:b   c='1' >text &amp; more</a:b></r>");
    // This separate run supplies the reference input: its octets go to c14n.bin, which openssl
    // then hashes. The chain below has to reach the same digest straight from the node.
    XmlC14DocTransform canon;
    canon.execute(xmltest::findElement(d.root(), "b"));
    const std::string octets = xmltest::octets(canon.getOutputData(), canon.getOutputDataLen());
    suitetest::writeFile(dir.file("c14n.bin"), octets);
    for (const Algo& a : kAlgos) {
        // Each algorithm gets a fresh chain, and the canonicalisation must be added before the
        // digest, which works on its octets. Both transforms are handed over as raw pointers and
        // not deleted here.
        XmlTransforms chain;
        auto* c = new XmlC14DocTransform();
        chain.add(c);
        chain.add(new XmlHashMemoryTransform(a.algo));
        chain.execute(xmltest::findElement(d.root(), "b"));
        EXPECT_EQ(xmltest::hex(xmltest::octets(chain.getOutputData(), chain.getOutputDataLen())),
                  xmltest::opensslDigest(dir, "c14n.bin", a.openssl))
            << a.openssl;
    }
    XmlHashMemoryTransform t(LV_HASH_DHF_ALGO_SHA256);
    // Length 0 throws even though the pointer is valid. The file transform differs:
    // FilesOfAwkwardLengths expects a proper digest for an empty file.
    EXPECT_THROW(t.execute(reinterpret_cast<const unsigned char*>("x"), 0), ZirizException);
    EXPECT_THROW(XmlHashMemoryTransform(static_cast<LvHashAlgo>(99)), ZirizException);
}

TEST(XmlHash, FilesOfAwkwardLengths)
{
    suitetest::ScratchDir dir;
    // Besides 0 and 1, the sizes sit one below, exactly on and one above 16384. The last, 100000,
    // is six times 16384 plus 1696, so it ends on a partial stretch.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(16383), std::size_t(16384),
                             std::size_t(16385), std::size_t(100000)}) {
        std::string data(size, '\0');
        // The cast keeps the low eight bits: i = 36 gives 255, and i = 37 gives 262, stored as 6.
        // The data therefore runs through all octet values, including zero and line ends.
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        const std::string name = "f" + std::to_string(size);
        suitetest::writeFile(dir.file(name), data);
        for (const Algo& a : {kAlgos[0], kAlgos[2], kAlgos[4]})
            EXPECT_EQ(xmltest::hex(fileDigest(dir.file(name), a.algo)), xmltest::opensslDigest(dir, name, a.openssl))
                << size << " " << a.openssl;
    }
}

TEST(XmlHash, FileFormFeedsItsListsOnly)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("data"), std::string(40000, 'z'));
    MessageDigestCtxList list;
    // The order of calls counts: algorithms are registered and init runs before the transform
    // feeds the list, and finish comes before getHash.
    list.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    list.init();
    File* f = new File();
    ASSERT_EQ(f->open(dir.file("data").c_str(), "rb"), 0);
    MVxmlDoc doc(nullptr, XML_DOC_BINARY, f, true, false, "data");
    // With algorithm 0 and a final false the transform yields no output of its own, yet the list
    // still receives all 40000 octets. fileDigest passes true instead and reads the transform's
    // own digest.
    XmlHashFileTransform t(static_cast<LvHashAlgo>(0), &list, nullptr, false);
    t.execute(&doc);
    EXPECT_EQ(t.getOutputDataLen(), 0u);
    list.finish();
    std::string digest;
    ASSERT_NE(list.getHash(LV_HASH_DHF_ALGO_SHA256, digest), 0);
    EXPECT_EQ(xmltest::hex(digest), xmltest::opensslDigest(dir, "data", "sha256"));
    EXPECT_THROW(t.execute(static_cast<MVxmlDoc*>(nullptr)), ZirizException);
}

TEST(XmlDocuments, AddTransformTable)
{
    MVxmlDoc xml(nullptr, XML_DOC_XML, nullptr, false, false, "/some/dir/doc.xml");
    MVxmlDoc binary(nullptr, XML_DOC_BINARY, nullptr, false, false, "image.png");
    EXPECT_EQ(xml.name, "doc.xml");
    // One row per addTransform call. In these rows 0 means accepted, 20 that the data or the kind
    // of document does not suit the transform, and 137 that the type is not taken at all. Text and
    // prefixes are compared only for accepted rows.
    struct Case {
        const char* what;
        MVxmlDoc* doc;
        XmlTransformType type;
        std::string data;
        long length;  // -1: the data's size
        int rc;
        std::string text;
        std::list<std::string> prefixes;
    } cases[] = {
        {"XSLT keeps the last component", &xml, XML_TRANSFORM_XSLT, "/etc/sheets/a.xsl", -1, 0, "a.xsl", {}},
        {"XSLT ending in a slash", &xml, XML_TRANSFORM_XSLT, "/etc/sheets/", -1, 20, "", {}},
        {"XSLT without data", &xml, XML_TRANSFORM_XSLT, "", 0, 20, "", {}},
        {"XSLT on binary data", &binary, XML_TRANSFORM_XSLT, "a.xsl", -1, 20, "", {}},
        {"C14N on XML", &xml, XML_TRANSFORM_C14N_WC, "", 0, 0, "", {}},
        {"C14N on binary data", &binary, XML_TRANSFORM_C14N, "", 0, 20, "", {}},
        {"exclusive C14N on binary data", &binary, XML_TRANSFORM_EXC_C14N, "", 0, 0, "", {}},
        {"prefix list", &xml, XML_TRANSFORM_EXC_C14N, "ds    xs\n", -1, 0, "", {"ds", "xs"}},
        {"XPath of given length", &xml, XML_TRANSFORM_XPATH, "self::a#junk", 7, 0, "self::a", {}},
        {"XPath of length 0", &xml, XML_TRANSFORM_XPATH, "ignored", 0, 0, "", {}},
        {"enveloped as XPath", &xml, XML_TRANSFORM_ENVELOPED_XPATH, "", 0, 0, XML_ENVELOPED_XPATH, {}},
        {"Base64", &xml, XML_TRANSFORM_BASE64, "", 0, 137, "", {}},
        {"enveloped", &xml, XML_TRANSFORM_ENVELOPED, "", 0, 137, "", {}},
        {"filter 2.0", &xml, XML_TRANSFORM_XPATH_FILTER2, "//a", -1, 137, "", {}},
        {"digest", &xml, XML_TRANSFORM_DIGEST, "", 0, 137, "", {}},
        {"beyond the list", &xml, static_cast<XmlTransformType>(12), "", 0, 137, "", {}},
    };
    for (const Case& c : cases) {
        // The two documents are shared by all rows, so every row needs a new reference to start
        // with an empty transform list. The reference is put on its document's list and not
        // deleted here.
        MVxmlRef* ref = new MVxmlRef(c.doc, "", false, nullptr);
        c.doc->references.AddTail(ref);
        long length = c.length < 0 ? static_cast<long>(c.data.size()) : c.length;
        // Empty data is passed as a null pointer. The XPath row of length 0 passes real data
        // instead, and the row of length 7 cuts "self::a#junk" to "self::a", so the length decides
        // and not the terminator.
        EXPECT_EQ(ref->addTransform(c.type, c.data.empty() ? nullptr : c.data.data(), length), c.rc) << c.what;
        if (c.rc != 0) {
            // A refused transform must leave nothing behind in the reference.
            EXPECT_TRUE(ref->transforms.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(ref->transforms.size(), 1u) << c.what;
        EXPECT_EQ(ref->transforms[0].type, c.type) << c.what;
        EXPECT_EQ(ref->transforms[0].text, c.text) << c.what;
        EXPECT_EQ(ref->transforms[0].prefixes, c.prefixes) << c.what;
        EXPECT_FALSE(ref->transforms[0].stylesheet) << c.what;
    }
}

TEST(XmlDocuments, DetachedDigestAndDataObjectFormat)
{
    MVxmlDoc doc(nullptr, XML_DOC_BINARY, nullptr, false, false, "a.bin");
    MVxmlRef* ref = new MVxmlRef(&doc, "a.bin", false, XML_REFERENCE_OBJECT);
    doc.references.AddTail(ref);
    EXPECT_EQ(ref->refType, XML_REFERENCE_OBJECT);
    // A null name keeps the URI given at construction. The second call passes a name and replaces
    // URI, digest value and algorithm together.
    ref->setDetachedReferenceHash(LV_HASH_DHF_ALGO_SHA256, "AAAA", nullptr);
    EXPECT_EQ(ref->uri, "a.bin");
    EXPECT_TRUE(ref->externalDigest);
    ref->setDetachedReferenceHash(LV_HASH_DHF_ALGO_SHA1, "BBBB", "other.bin");
    EXPECT_EQ(ref->uri, "other.bin");
    EXPECT_EQ(ref->digestValue, "BBBB");
    EXPECT_EQ(ref->digestAlgo, LV_HASH_DHF_ALGO_SHA1);
    DataObjectFormat* f = ref->getDataObjectFormat();
    // The second call must return the same object, so values set through the first pointer are not
    // lost.
    EXPECT_EQ(ref->getDataObjectFormat(), f);
    EXPECT_FALSE(f->hasMimeType);
    MVxmlRef none(&doc, nullptr, true, nullptr);
    EXPECT_TRUE(none.uri.empty());
    EXPECT_TRUE(none.enveloped);
}
